/*
 * Reads one firm's row from the server, shows it in a FirmBasicDataForm and writes it back on
 * request. The constructor builds the widgets and queues load(); load() and save() are coroutines
 * that change m_loading, m_saving, m_error and m_row, and redraw() turns those into what is
 * visible and editable. m_row holds the row as last read or saved, with the revision the next
 * write must carry. The last function supplies the factories that place this panel and the
 * customer API panel in the supervisor's firm dialog.
 */
#include "admin/company/firm_basic_data_panel.h"

#include "admin/company/company_settings_data.h"
#include "admin/company/firm_basic_data_form.h"
#include "admin/company/firm_customer_api.h"
#include "admin/console/supervisor_firm_dialog.h"
#include "app/session/zuv_firm_identity.h"
#include "ui/table/zuv_parameter_scroll_pane.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_busy_page.h"

#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zuv::admin {

FirmBasicDataPanel::FirmBasicDataPanel(server::ApiClient api, QString token, QString firmId, bool canEdit, bool showErac, bool showZeva,
                                       QWidget* parent)
    : QFrame(parent)
    , m_api(std::move(api))
    , m_token(std::move(token))
    , m_firmId(std::move(firmId))
    , m_canEdit(canEdit)
{
    setObjectName(QStringLiteral("firmBasicDataPanel"));
    m_form = new FirmBasicDataForm(this);
    m_form->setServiceBoxes(showErac, showZeva);
    auto* column = new QVBoxLayout(this);
    // While the row loads the panel is one turning circle in its middle.
    auto* loadingPage = new ZuvBusyPage(this);
    m_loadingPage = loadingPage;
    m_loadingIndicator = loadingPage->indicator();
    m_loadingIndicator->setObjectName(QStringLiteral("firmBasicLoading"));
    column->addWidget(m_loadingPage, 1);
    m_body = new QWidget(this);
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    m_notice = new QLabel(QStringLiteral("Podaci su dostupni za pregled. Izmenu radi vlasnik firme."), m_body);
    m_notice->setObjectName(QStringLiteral("firmBasicNotice"));
    m_notice->setVisible(!m_canEdit);
    body->addWidget(m_notice);
    m_savingBar = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, m_body);
    m_savingBar->setIndicatorSize(4);
    body->addWidget(m_savingBar);
    m_savedLabel = new QLabel(QStringLiteral("Osnovni podaci su sačuvani."), m_body);
    m_savedLabel->setObjectName(QStringLiteral("firmBasicSaved"));
    m_savedLabel->hide();
    body->addWidget(m_savedLabel);
    auto* parts = new QWidget;
    auto* partsColumn = new QVBoxLayout(parts);
    // The error heads the form it speaks of, in the error colour.
    m_errorLabel = new QLabel(parts);
    m_errorLabel->setObjectName(QStringLiteral("firmBasicError"));
    m_errorLabel->setStyleSheet(QStringLiteral("color: #b3261e;"));
    m_errorLabel->setWordWrap(true);
    partsColumn->addWidget(m_errorLabel);
    // The form made its two parts without a parent; adding them to this layout makes them children
    // of the widget named parts.
    partsColumn->addWidget(m_form->basicPart());
    partsColumn->addWidget(m_form->keysPart());
    // The form scrolls with its own bar in a gutter at the right, as the program's settings panels do.
    auto* scroll = new ZuvParameterScrollPane(parts, 24, 12, false, m_body);
    scroll->setObjectName(QStringLiteral("firmBasicScroll"));
    // Tab stops at the fields inside, which the area scrolls into sight, not at the area itself.
    scroll->scrollArea()->setFocusPolicy(Qt::NoFocus);
    body->addWidget(scroll, 1);
    if (m_canEdit) {
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        m_save = new QPushButton(QStringLiteral("Sačuvaj"), m_body);
        m_save->setObjectName(QStringLiteral("firmBasicSave"));
        row->addWidget(m_save);
        row->addStretch(1);
        body->addLayout(row);
        connect(m_save, &QPushButton::clicked, this, [this] {
            // The coroutine starts at the call and goes on by itself after the Task is dropped, so
            // the click handler returns at the first wait.
            QCoro::Task<> saving = save();
            Q_UNUSED(saving);
        });
    }
    column->addWidget(m_body, 1);
    // Must follow the creation of the widgets, since redraw() uses all of them without a check
    // except m_save, which exists only when editing is allowed.
    redraw();
    QPointer<FirmBasicDataPanel> self(this);
    // The read starts on the next turn of the event loop, after the constructor has returned and
    // its caller has had the chance to connect signals.
    QTimer::singleShot(0, this, [self] {
        if (self) {
            QCoro::Task<> loading = self->load();
            Q_UNUSED(loading);
        }
    });
}

void FirmBasicDataPanel::redraw()
{
    m_loadingPage->setVisible(m_loading);
    m_loadingIndicator->setRunning(m_loading);
    m_body->setVisible(!m_loading);
    m_savingBar->setRunning(m_saving);
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
    // Typing needs permission, a loaded row and no write under way. An owner with a loaded row
    // gets !(true && true && true), so an editable form; during a save the last term is false and
    // the form locks.
    m_form->setReadOnly(!(m_canEdit && m_row && !m_saving));
    if (m_save)
        m_save->setEnabled(!m_saving && m_row.has_value());
}

void FirmBasicDataPanel::keyPressEvent(QKeyEvent* event)
{
    // Enter in a field goes on to the next one, as in the firm's own settings; only "Sačuvaj"
    // writes, so a half-typed row never goes out by a stray Enter. A focused button presses itself.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the numeric pad carries the keypad modifier; dropping it makes both Enter keys act
    // alike, while Shift+Enter and the like still go to the base class.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    QWidget* focused = focusWidget();
    const bool button = qobject_cast<QPushButton*>(focused) || qobject_cast<QToolButton*>(focused);
    if (enter && mods == Qt::NoModifier && !button && isAncestorOf(focused)) {
        // A held Enter moves one field only: its repeats are swallowed here, not passed on.
        if (!event->isAutoRepeat())
            focusNextPrevChild(true);
        return;
    }
    QFrame::keyPressEvent(event);
}

// Emits on a later turn of the event loop, so listeners do not run in the middle of save(). The
// value is captured at the call, so a later change of m_saving does not alter it.
void FirmBasicDataPanel::notifyBusy(bool busy)
{
    QPointer<FirmBasicDataPanel> self(this);
    QTimer::singleShot(0, this, [self, busy] {
        if (self)
            emit self->busyChanged(busy);
    });
}

QCoro::Task<> FirmBasicDataPanel::load()
{
    QPointer<FirmBasicDataPanel> self(this);
    try {
        QFuture<QList<QJsonObject>> reading = m_api.adminTableList(QStringLiteral("nvx_firme"), m_token, m_firmId);
        const QList<QJsonObject> rows = co_await reading;
        std::optional<QJsonObject> found;
        // The reply is checked again for the firm's id and the first match wins; a reply without
        // it is treated as an error, so another firm's row is not shown.
        for (const QJsonObject& r : rows)
            if (!found && firmRawText(r.value(QStringLiteral("firm_id"))) == m_firmId)
                found = r;
        if (!found)
            throw AppError(QStringLiteral("Izabrana firma nije pronađena."));
        if (!self)
            co_return;
        // Set only after a successful read. When the read fails, m_row stays empty, and redraw()
        // therefore keeps the form read-only and the save button disabled beside the error.
        m_row = *found;
        m_form->apply(*found);
        m_error.clear();
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        m_error = QStringLiteral("Podaci nisu učitani: ") + firmCleanError(QString::fromUtf8(e.what()));
    }
    // Reached after success and failure alike, so the loading page gives way to the form or to the
    // form with its error.
    m_loading = false;
    redraw();
}

QCoro::Task<> FirmBasicDataPanel::save()
{
    // m_saving is set before the first wait, so a second click during a write ends here.
    if (m_saving || m_loading || !m_canEdit || !m_row)
        co_return;
    QPointer<FirmBasicDataPanel> self(this);
    m_saving = true;
    m_error.clear();
    // Locks the form before its values are read, so what is on screen stays equal to what was sent
    // until the reply comes.
    redraw();
    notifyBusy(true);
    // Every field goes, as typed: the panel compares nothing with what it loaded.
    QJsonObject changes;
    for (const auto& [name, value] : firmBasicChanges(m_form->texts(), m_form->flags()))
        changes.insert(name, value);
    // With the revision the row was read at: the server refuses a write over someone else's.
    QJsonObject sent = changes;
    // Goes into the copy only, so the revision stays out of changes, which is later merged into
    // m_row and handed to listeners. If the row has no _rev, inserting the undefined value adds no
    // key.
    sent.insert(QStringLiteral("_rev"), m_row->value(QStringLiteral("_rev")));
    // Carries the message out of the try block, so that success and failure share the check on the
    // panel below.
    QString failure;
    QJsonObject reply;
    try {
        QFuture<QJsonObject> writing = m_api.adminTableSave(QJsonObject{{"firm_id", m_firmId}}, sent, QStringLiteral("nvx_firme"), m_token);
        reply = co_await writing;
        writing.waitForFinished(); // rethrows the write's failure
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // The panel may have been closed during the write; from here on members are used, so this test
    // must come first.
    if (!self)
        co_return;
    if (failure.isEmpty()) {
        // Merges only the fields that were sent; the row's other columns keep the values they were
        // read with.
        for (auto it = changes.begin(); it != changes.end(); ++it)
            m_row->insert(it.key(), it.value());
        // The next save goes with the revision this one made.
        const QJsonValue rev = reply.value(QStringLiteral("key")).toObject().value(QStringLiteral("_rev"));
        // A reply without key or _rev yields an undefined value here, and the row then keeps its
        // old revision.
        if (!rev.isUndefined() && !rev.isNull())
            m_row->insert(QStringLiteral("_rev"), rev);
        // Takes the whole row, so it has to follow the merge and the new revision, and it runs
        // before listeners hear of the save.
        ZuvFirmIdentity::update(m_token, m_firmId, m_row->toVariantMap());
        emit saved(changes);
        m_savedLabel->show();
        // The label is the timer's context object: if it is destroyed within the four seconds, the
        // callback does not run.
        QTimer::singleShot(4000, m_savedLabel, [label = m_savedLabel] { label->hide(); });
    } else {
        // m_row and the typed text are left as they were, so the user can press the button again
        // without retyping.
        m_error = QStringLiteral("Snimanje nije uspelo: ") + firmCleanError(failure);
    }
    m_saving = false;
    redraw();
    notifyBusy(false);
}

// Builds no panel itself: each entry is a factory that runs when called with a parent, the firm's
// context and two callbacks, one for the busy state and one for changed data.
SupervisorFirmTabs supervisorFirmTabs()
{
    SupervisorFirmTabs tabs;
    tabs.insert(SupervisorFirmTab::Api, [](QWidget* parent, const SupervisorFirmContext& firm, std::function<void(bool)> busy,
                                                         std::function<void(const QJsonObject&)> changed) -> QWidget* {
        auto* panel = new FirmCustomerApiPanel(FirmCustomerApiClient(firm.api.baseUrl(), firm.token),
                                               firm.firm.value(QStringLiteral("firm_id")).toString().trimmed(), firm.owner, parent);
        QObject::connect(panel, &FirmCustomerApiPanel::busyChanged, panel, busy);
        // A changed key brings no field values along, so the callback gets an empty object,
        // whereas the basic-data panel passes on the fields it saved.
        QObject::connect(panel, &FirmCustomerApiPanel::keyChanged, panel, [changed] { changed({}); });
        return panel;
    });
    tabs.insert(SupervisorFirmTab::BasicData, [](QWidget* parent, const SupervisorFirmContext& firm, std::function<void(bool)> busy,
                                                               std::function<void(const QJsonObject&)> changed) -> QWidget* {
        // Only an owner may edit. The letters in ownerApl choose the service boxes: "e" alone
        // shows eRačuni and its article linking but hides eOtpremnice, and "eo" shows them all.
        auto* panel = new FirmBasicDataPanel(firm.api, firm.token, firmRawText(firm.firm.value(QStringLiteral("firm_id"))), firm.owner,
                                             firm.ownerApl.contains(u'e'), firm.ownerApl.contains(u'o'), parent);
        QObject::connect(panel, &FirmBasicDataPanel::busyChanged, panel, busy);
        QObject::connect(panel, &FirmBasicDataPanel::saved, panel, changed);
        return panel;
    });
    return tabs;
}

} // namespace zuv::admin
