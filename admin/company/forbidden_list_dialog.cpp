/*
 * Shows one operator's order kinds or warehouses as a tickable list, where a tick means access is
 * forbidden, and writes the ticked codes back to the server. The entries read by a load stay as
 * they came, while the edits go into a separate list of forbidden codes, and that list is what a
 * save sends. Each action changes the state members first and then calls refresh(), which sets
 * every control and rebuilds the rows from them. The loading, loaded and saving flags decide which
 * actions are open, so they must be set before that call. Loads and saves are coroutines that
 * check the dialog is still alive after they wait.
 */
#include "admin/company/forbidden_list_dialog.h"

#include "admin/company/company_settings_data.h"
#include "admin/console/supervisor_console.h"
#include "app/server/sifarnici_api_client.h"
#include "app/session/login_http.h"
#include "ui/desktop/zuv_dialog_size.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_busy_page.h"
#include "ui/widgets/zuv_button_busy.h"
#include "ui/widgets/zuv_icon.h"
#include "ui/widgets/zuv_ruled_item_delegate.h"

#include <QCheckBox>
#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zuv::admin {

namespace {

// The one place where the kind is tested: any value other than OrderKinds is handled as
// warehouses.
bool orderKinds(ForbiddenListKind kind) { return kind == ForbiddenListKind::OrderKinds; }

} // namespace

// Builds the entries in the order of the reply, with no removal of repeated codes; load() takes
// care of those when it fills the forbidden list.
QList<ForbiddenEntry> forbiddenEntries(ForbiddenListKind kind, const QJsonValue& data)
{
    QList<ForbiddenEntry> entries;
    // Order kinds carry their code under "vnal", warehouses under "sifra". A row without the key
    // for its kind is still listed, with an empty code.
    const QString codeKey = orderKinds(kind) ? QStringLiteral("vnal") : QStringLiteral("sifra");
    for (const QJsonValue& element : data.toArray()) {
        if (!element.isObject())
            continue;
        QJsonObject lower;
        const QJsonObject row = element.toObject();
        // The keys are lowered into a copy so that "VNAL", "Vnal" and "vnal" are all found by one
        // lookup. If a row holds the same key in two cases, the later one in key order wins.
        for (auto it = row.begin(); it != row.end(); ++it)
            lower.insert(it.key().toLower(), it.value());
        // The name is trimmed for display, but the code is not: it goes back to the server in a
        // save and must match what was sent, so " 30" stays " 30".
        entries.append({firmRawText(lower.value(codeKey)), firmRawText(lower.value(QStringLiteral("naziv"))).trimmed(),
                        firmAsBool(lower.value(QStringLiteral("zabranjen")))});
    }
    return entries;
}

// Builds the controls and their connections, then leaves visibility and enabling to refresh(). The
// loading flag starts as true, so the first refresh() already shows the busy page, before load()
// has run.
ForbiddenListDialog::ForbiddenListDialog(AppSession session, ForbiddenListKind kind, QString operId, QString operName,
                                         ZuvDialogSurface* surface)
    : QFrame(surface) // measured with a dialog's margins, not a window's
    , m_session(std::move(session))
    , m_kind(kind)
    , m_operId(std::move(operId))
    , m_surface(surface)
{
    setObjectName(QStringLiteral("forbiddenListDialog"));
    setProperty("zuvDialogCard", true);
    setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(this);
    // The operator's name is optional: "01" with a name gives "... - 01 - name", and a blank name
    // leaves out the second dash.
    auto* title = new QLabel((orderKinds(kind) ? QStringLiteral("Zabrane pristupa vrstama naloga - ") : QStringLiteral("Zabrane pristupa magacinima - "))
                                 + m_operId + (operName.trimmed().isEmpty() ? QString() : QStringLiteral(" - ") + operName),
                             this);
    title->setObjectName(QStringLiteral("forbiddenTitle"));
    title->setStyleSheet(QStringLiteral("font-weight: bold;"));
    column->addWidget(title);
    column->addWidget(new QLabel(QStringLiteral("Firma ") + m_session.shownFirmId() + QStringLiteral(" - ") + m_session.displayFirmName(), this));
    m_filter = new QCheckBox(orderKinds(kind) ? QStringLiteral("Prikaži samo dozvoljene vrste naloga") : QStringLiteral("Prikaži samo dozvoljene magacine"), this);
    m_filter->setObjectName(QStringLiteral("forbiddenOnlyAllowed"));
    column->addWidget(m_filter);
    auto* bulk = new QHBoxLayout;
    m_forbidAll = new QPushButton(zuvIcon(ZuvIcon::Block), QStringLiteral("Zabrani sve"), this);
    m_forbidAll->setObjectName(QStringLiteral("forbiddenForbidAll"));
    m_allowAll = new QPushButton(zuvIcon(ZuvIcon::CheckCircle), QStringLiteral("Dozvoli sve"), this);
    m_allowAll->setObjectName(QStringLiteral("forbiddenAllowAll"));
    m_counter = new QLabel(this);
    m_counter->setObjectName(QStringLiteral("forbiddenCounter"));
    bulk->addWidget(m_forbidAll);
    bulk->addWidget(m_allowAll);
    bulk->addStretch(1);
    bulk->addWidget(m_counter);
    column->addLayout(bulk);
    auto* errorRow = new QHBoxLayout;
    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("forbiddenError"));
    m_errorLabel->setStyleSheet(QStringLiteral("color: #b3261e;"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_retry = new QPushButton(QStringLiteral("Učitaj ponovo"), this);
    m_retry->setObjectName(QStringLiteral("forbiddenRetry"));
    errorRow->addWidget(m_errorLabel, 1);
    errorRow->addWidget(m_retry);
    column->addLayout(errorRow);
    // While the list loads, a turning circle stands in the middle of its place.
    auto* loadingPage = new ZuvBusyPage(this);
    m_loadingPage = loadingPage;
    m_progress = loadingPage->indicator();
    m_progress->setObjectName(QStringLiteral("forbiddenLoading"));
    // The busy page, the list and the empty note all have stretch 1 in this column. refresh()
    // shows one of them at a time, so they take turns in the same space.
    column->addWidget(m_loadingPage, 1);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("forbiddenList"));
    // A thin rule between the entries.
    m_list->setItemDelegate(new ZuvRuledItemDelegate(m_list));
    column->addWidget(m_list, 1);
    m_empty = new QLabel(QStringLiteral("Nema magacina."), this);
    m_empty->setAlignment(Qt::AlignCenter);
    column->addWidget(m_empty, 1);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Odustani"), this);
    m_cancel->setObjectName(QStringLiteral("forbiddenCancel"));
    m_save = new QPushButton(QStringLiteral("Sačuvaj"), this);
    m_save->setObjectName(QStringLiteral("forbiddenSave"));
    // While it saves, a ring of 18 takes the label's place in a button of the same width.
    m_save->setIconSize(QSize(18, 18));
    // The width is measured while the label is still there and kept as the minimum, otherwise the
    // button would shrink when the label is hidden during a save.
    m_save->setMinimumWidth(m_save->sizeHint().width());
    actions->addWidget(m_cancel);
    actions->addWidget(m_save);
    column->addLayout(actions);
    zuvFitDialogColumn(this, QSizeF(responsiveDialogWidth(surface, 680), responsiveDialogHeight(surface, 520)));

    connect(m_filter, &QCheckBox::toggled, this, [this](bool on) { setOnlyAllowed(on); });
    connect(m_forbidAll, &QPushButton::clicked, this, [this] { forbidAll(); });
    connect(m_allowAll, &QPushButton::clicked, this, [this] { allowAll(); });
    // The task handle is dropped at once here and in the other handlers; the coroutine runs on by
    // itself to its end.
    connect(m_retry, &QPushButton::clicked, this, [this] {
        QCoro::Task<> loading = load();
        Q_UNUSED(loading);
    });
    // Cancel works during a load but not during a save, so the dialog is not closed with a write
    // under way.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (!m_saving && m_surface)
            m_surface->finish();
    });
    connect(m_save, &QPushButton::clicked, this, [this] {
        QCoro::Task<> saving = save();
        Q_UNUSED(saving);
    });
    // A checked row means forbidden. refresh() also sets off this signal while it fills the rows,
    // and without the m_filling test each rebuild would be taken for edits by the user.
    connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (!m_filling)
            setForbidden(item->data(Qt::UserRole).toString(), item->checkState() == Qt::Checked);
    });
    refresh();
    // The load starts once the dialog is on the screen.
    QTimer::singleShot(0, this, [this] {
        QCoro::Task<> loading = load();
        Q_UNUSED(loading);
    });
}

// Reads the list and replaces both the entries and the forbidden codes, so unsaved ticks are lost.
// It does not test the loading flag, because that is already true before the first call and the
// test would block it.
QCoro::Task<> ForbiddenListDialog::load()
{
    // The dialog can be destroyed while the request is out. This pointer lives in the coroutine
    // and turns null then, so it must be checked before any member is touched after the wait.
    QPointer<ForbiddenListDialog> self(this);
    if (m_saving)
        co_return;
    m_loading = true;
    m_error.clear();
    refresh();
    const server::SifarniciApiClient api(m_session.masterServerUrl);
    QFuture<QJsonObject> reading = orderKinds(m_kind)
        ? api.vrsteNalogaZabraneList(m_session.firmId(), m_operId, m_session.displayPosGod(), m_session.bearerToken())
        : api.magaciniZabraneList(m_session.firmId(), m_operId, m_session.displayPosGod(), m_session.bearerToken());
    QString failure;
    QJsonObject reply;
    try {
        co_await reading;
        // A failed request throws here or at the wait above; both lie inside the try, so the
        // failure ends up as text.
        reply = reading.result();
    } catch (...) {
        failure = cleanErrorMessage(std::current_exception()).trimmed();
    }
    if (!self)
        co_return;
    if (failure.isEmpty()) {
        // A reply whose "data" is missing or not a list counts as a successful load with no
        // entries.
        m_entries = forbiddenEntries(m_kind, reply.value(QStringLiteral("data")));
        m_forbidden.clear();
        // Each code is kept once, even if the reply repeats it, so that one removal or one tick
        // settles it.
        for (const ForbiddenEntry& e : m_entries)
            if (e.forbidden && !m_forbidden.contains(e.code))
                m_forbidden.append(e.code);
        m_loaded = true;
    } else {
        m_error = firmCleanError(failure);
    }
    m_loading = false;
    refresh();
    // Focus goes where the next key is useful: to the list after a load, so Space and the arrows
    // work, or to the retry button after a failure, so Enter tries again.
    if (m_loaded)
        m_list->setFocus(Qt::OtherFocusReason);
    else
        m_retry->setFocus(Qt::OtherFocusReason);
}

// Writes the complete forbidden set and closes the dialog on success. On failure the dialog stays
// open with the ticks kept, so the same set can be sent again.
QCoro::Task<> ForbiddenListDialog::save()
{
    QPointer<ForbiddenListDialog> self(this);
    // Only a list that was read may be written: a failed load never sends an empty set.
    if (!m_loaded || m_loading || m_saving)
        co_return;
    m_saving = true;
    m_error.clear();
    refresh();
    const server::SifarniciApiClient api(m_session.masterServerUrl);
    // Taken from the forbidden list and not from the visible rows, so codes hidden by the filter
    // are sent too.
    const QJsonArray codes = QJsonArray::fromStringList(m_forbidden);
    QFuture<void> writing = orderKinds(m_kind)
        ? api.vrsteNalogaZabraneSave(m_session.firmId(), m_operId, m_session.displayPosGod(), m_session.bearerToken(), codes)
        : api.magaciniZabraneSave(m_session.firmId(), m_operId, m_session.displayPosGod(), m_session.bearerToken(), codes);
    QString failure;
    try {
        co_await writing;
        writing.waitForFinished(); // rethrows the call's failure
    } catch (...) {
        failure = cleanErrorMessage(std::current_exception()).trimmed();
    }
    if (!self)
        co_return;
    if (failure.isEmpty()) {
        // The saving flag stays true on this path, which keeps the controls off and blocks a
        // second save while the dialog closes.
        if (m_surface)
            m_surface->finish(QVariant(true));
        co_return;
    }
    m_error = firmCleanError(failure);
    m_saving = false;
    refresh();
}

// Works on all entries, including those the filter hides. The old list is cleared first, so the
// codes end up in entry order and without repeats.
void ForbiddenListDialog::forbidAll()
{
    if (m_loading || m_saving)
        return;
    m_forbidden.clear();
    for (const ForbiddenEntry& e : m_entries)
        if (!m_forbidden.contains(e.code))
            m_forbidden.append(e.code);
    refresh();
}

void ForbiddenListDialog::allowAll()
{
    if (m_loading || m_saving)
        return;
    m_forbidden.clear();
    refresh();
}

// Changes only which rows are shown; the forbidden codes and the counter stay the same.
void ForbiddenListDialog::setOnlyAllowed(bool on)
{
    m_onlyAllowed = on;
    refresh();
}

// Adds or removes one code, with no effect if it is already in the wanted state. The rebuild has
// to wait for the event loop, because it deletes the list items, among them the one whose change
// signal is still being handled.
void ForbiddenListDialog::setForbidden(const QString& code, bool on)
{
    if (m_saving)
        return;
    if (on && !m_forbidden.contains(code))
        m_forbidden.append(code);
    if (!on)
        m_forbidden.removeAll(code);
    // Refreshed after the signal that brought the change has returned.
    QTimer::singleShot(0, this, [this] { refresh(); });
}

// Counts all entries, not the visible rows: 1 forbidden code among 3 entries gives "Zabranjeno: 1
// / 3" with the filter on or off.
QString ForbiddenListDialog::counterText() const
{
    return QStringLiteral("Zabranjeno: %1 / %2").arg(m_forbidden.size()).arg(m_entries.size());
}

// Brings every control in line with the state members and rebuilds the rows. It can be called at
// any time after the controls exist.
void ForbiddenListDialog::refresh()
{
    const bool busy = m_loading || m_saving;
    m_filter->setEnabled(!busy);
    m_forbidAll->setEnabled(!busy && m_loaded);
    m_allowAll->setEnabled(!busy && m_loaded);
    m_counter->setText(counterText());
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
    // Offered only when no load has succeeded yet, so a failed save shows its error without a
    // retry button.
    m_retry->setVisible(!m_loading && !m_loaded);
    m_loadingPage->setVisible(m_loading);
    m_progress->setRunning(m_loading);
    // The note speaks of warehouses, so it is used for that kind only; order kinds with no entries
    // show an empty list.
    m_empty->setVisible(!m_loading && m_loaded && m_entries.isEmpty() && !orderKinds(m_kind));
    m_list->setVisible(!m_loading && !m_empty->isVisible());
    m_list->setEnabled(!m_saving);
    m_cancel->setEnabled(!m_saving);
    ZuvButtonBusy::set(m_save, m_saving, ZuvButtonBusy::Label::Hidden);
    m_save->setEnabled(m_loaded && !busy);

    // Clearing the list loses the current row, so its code is remembered and looked up again
    // below. If that row is gone, for example just ticked with the filter on, the first row
    // becomes current.
    const QString current = m_list->currentItem() ? m_list->currentItem()->data(Qt::UserRole).toString() : QString();
    m_filling = true;
    m_list->clear();
    for (const ForbiddenEntry& e : m_entries) {
        const bool ticked = m_forbidden.contains(e.code);
        if (m_onlyAllowed && ticked)
            continue;
        auto* item = new QListWidgetItem(e.code + QStringLiteral(" - ") + e.name + u'\n'
                                             + (ticked ? QStringLiteral("Zabranjen pristup") : QStringLiteral("Dozvoljen pristup")),
                                         m_list);
        item->setData(Qt::UserRole, e.code);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
        if (e.code == current)
            m_list->setCurrentItem(item);
    }
    if (!m_list->currentItem() && m_list->count() > 0)
        m_list->setCurrentRow(0);
    m_filling = false;
}

// Handles the keys that the focused control has not used up itself. Escape is swallowed during a
// save, so it cannot close the dialog then.
void ForbiddenListDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        if (!m_saving && m_surface)
            m_surface->finish();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter clicks a focused, enabled button, so on Cancel it cancels. Elsewhere it saves,
        // except on the filter box, where it does nothing; save() itself refuses if no list was
        // loaded.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button && button->isEnabled())
            button->click();
        else if (focusWidget() != m_filter) {
            QCoro::Task<> saving = save();
            Q_UNUSED(saving);
        }
        return;
    }
    QFrame::keyPressEvent(event);
}

// The result of the surface is awaited but not passed on, so the caller learns that the dialog
// closed, not whether anything was saved.
QCoro::Task<> showForbiddenListDialog(QWidget* context, AppSession session, ForbiddenListKind kind, QString operId, QString operName)
{
    ZuvDialogSurface* surface = showSupervisorDialog(context, [=](ZuvDialogSurface* s) {
        return new ForbiddenListDialog(session, kind, operId, operName, s);
    }, false);
    QCoro::Task<QVariant> closed = zuvDialogResult(surface);
    co_await closed;
}

} // namespace zuv::admin
