/*
 * Lets the user choose which warehouses, document marks and order kinds a customer key may send
 * to, and reports the choice to its host. The choice lives in m_selected and m_auto, and the
 * widgets are rebuilt or redrawn from these. load() reads the available codes and the readiness
 * from the server, and until it succeeds the reported value says it is not ready. The box never
 * switches sending on or off by itself: it emits sendingChanged, and m_sending changes when the
 * host calls setSendingEnabled.
 */
#include "admin/company/customer_document_policy.h"

#include "admin/company/company_settings_data.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_icon.h"

#include <QCheckBox>
#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zuv::admin {

namespace {

// The first text of a pair is the member name in the stored policy, in the server's options and in
// value(), and it is also part of the widgets' object names. The second is the title shown. The
// order here is the order of the sections.
const QList<QPair<QString, QString>>& policyLists()
{
    static const QList<QPair<QString, QString>> lists{
        {"magacini", "Magacini"}, {"vrste_dokumenata", "Oznake dokumenata"}, {"vrste_naloga", "Vrste naloga"}};
    return lists;
}

// Shown when the server reports that it isn't ready but gives no reason.
const QString kNotReady = QStringLiteral("Baza još nije pripremljena za slanje. Potrebna je odobrena SQL priprema.");

// Which sections stand open, kept while the program runs so that a new box opens them as they were.
QSet<QString>& openSections()
{
    // One set for the whole program, keyed by list and not by firm, so a section opened for one
    // firm is also open in the box of another.
    static QSet<QString> open;
    return open;
}

QString choiceText(const QJsonValue& v) { return firmRawText(v); }

} // namespace

CustomerDocumentPolicyBox::CustomerDocumentPolicyBox(FirmCustomerApiClient client, QString firmId, bool sendingEnabled,
                                                     const std::optional<QJsonObject>& writePolicy, QWidget* parent)
    : QGroupBox(QStringLiteral("Slanje robnih dokumenata iz eksterne aplikacije"), parent)
    , m_client(std::move(client))
    , m_firmId(std::move(firmId))
    , m_sending(sendingEnabled)
{
    setObjectName(QStringLiteral("customerDocumentPolicy"));
    for (const auto& [key, title] : policyLists()) {
        QStringList codes;
        // Without a stored policy the three lists start empty, which permits nothing. Repeated
        // codes are dropped and the first position kept, so the count shown is one of distinct
        // codes.
        if (writePolicy) {
            for (const QJsonValue& v : writePolicy->value(key).toArray()) {
                const QString code = choiceText(v);
                if (!codes.contains(code))
                    codes.append(code);
            }
        }
        m_selected.insert(key, codes);
    }
    // Only a JSON true switches this on; a text such as "1" or "da" does not. A permission is not
    // inferred from a loose value.
    m_auto = writePolicy && writePolicy->value(QStringLiteral("automatsko_ozvanicenje")) == QJsonValue(true);

    auto* column = new QVBoxLayout(this);
    m_allowed = new QCheckBox(QStringLiteral("Dozvoljeno slanje robnih dokumenata"), this);
    m_allowed->setObjectName(QStringLiteral("policySending"));
    column->addWidget(m_allowed);
    m_refresh = new QPushButton(zuvIcon(ZuvIcon::Refresh), QStringLiteral("Selekcija dozvoljenih: magacina / dokumenata / naloga"), this);
    m_refresh->setObjectName(QStringLiteral("policyRefresh"));
    column->addWidget(m_refresh, 0, Qt::AlignLeft);
    m_progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
    column->addWidget(m_progress);
    m_problemLine = new QLabel(this);
    m_problemLine->setObjectName(QStringLiteral("policyProblem"));
    m_problemLine->setStyleSheet(QStringLiteral("color: #b3261e;"));
    m_problemLine->setWordWrap(true);
    column->addWidget(m_problemLine);
    m_lists = new QWidget(this);
    auto* listsOuter = new QVBoxLayout(m_lists);
    listsOuter->setContentsMargins(0, 8, 0, 0);
    auto* holder = new QWidget(m_lists);
    m_listsColumn = new QVBoxLayout(holder);
    m_listsColumn->setContentsMargins(0, 0, 0, 0);
    listsOuter->addWidget(holder);
    m_autoSwitch = new QCheckBox(QStringLiteral("Dozvoljeno automatsko ozvaničenje dokumenata"), m_lists);
    m_autoSwitch->setObjectName(QStringLiteral("policyAutomatic"));
    listsOuter->addWidget(m_autoSwitch);
    auto* note = new QLabel(QStringLiteral("Prazan izbor ne dozvoljava ništa. Za postojeći ključ primenite izbor dugmetom „Sačuvaj dozvole“, "
                                           "a za novi dugmetom „Izdaj ključ“."),
                            m_lists);
    note->setWordWrap(true);
    listsOuter->addWidget(note);
    column->addWidget(m_lists);

    // clicked comes from the user and not from setChecked, so redraw() can set the box without
    // starting a load. Switching off is passed to the host at once, with no question to the
    // server.
    connect(m_allowed, &QCheckBox::clicked, this, [this](bool on) {
        if (on) {
            // On only once the server says the database is ready for it.
            const QSignalBlocker quiet(m_allowed);
            // The click has already ticked the box, so it is put back to the host's state. The
            // tick returns when load(true) finds the database ready, emits sendingChanged(true)
            // and the host answers with setSendingEnabled(true).
            m_allowed->setChecked(m_sending);
            // A QCoro task starts running at once and goes on after its Task object is destroyed,
            // so dropping it here doesn't stop the load.
            QCoro::Task<> loading = load(true);
            Q_UNUSED(loading);
        } else {
            emit sendingChanged(false);
        }
    });
    connect(m_refresh, &QPushButton::clicked, this, [this] {
        QCoro::Task<> loading = load(false);
        Q_UNUSED(loading);
    });
    connect(m_autoSwitch, &QCheckBox::toggled, this, [this](bool on) {
        m_auto = on;
        emitValue();
    });
    // No options are loaded yet, so redraw() hides the lists. Otherwise the stored codes would
    // show up as no longer existing.
    rebuildLists();
    redraw();
}

const QStringList& CustomerDocumentPolicyBox::selected(const QString& list) const
{
    // Gives an unknown list name something lasting to refer to, as the method returns a reference.
    static const QStringList none;
    const auto it = m_selected.constFind(list);
    return it == m_selected.constEnd() ? none : *it;
}

void CustomerDocumentPolicyBox::showEvent(QShowEvent* event)
{
    QGroupBox::showEvent(event);
    // A widget gets a show event each time it reappears, but just the first one may load. If
    // sending is off at that time, later loads come from the check box or the refresh button.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    if (!m_sending)
        return;
    QPointer<CustomerDocumentPolicyBox> self(this);
    // Waits until the show event is done and the event loop runs again. A box hidden in the
    // meantime doesn't ask the server.
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible()) {
            QCoro::Task<> loading = self->load(false);
            Q_UNUSED(loading);
        }
    });
}

void CustomerDocumentPolicyBox::setHostBusy(bool busy)
{
    m_hostBusy = busy;
    redraw();
}

void CustomerDocumentPolicyBox::setSendingEnabled(bool on)
{
    m_sending = on;
    redraw();
}

QJsonObject CustomerDocumentPolicyBox::value() const
{
    // The three lists are always present, an empty one as [], so an empty choice can be told from
    // a missing one. "ready" tells the host whether the last load confirmed that sending is
    // possible.
    QJsonObject policy;
    for (const auto& [key, title] : policyLists())
        policy.insert(key, QJsonArray::fromStringList(m_selected.value(key)));
    policy.insert(QStringLiteral("automatsko_ozvanicenje"), m_auto);
    return {{"ready", m_ready}, {"policy", policy}};
}

void CustomerDocumentPolicyBox::emitValue() { emit valueChanged(value()); }

QCoro::Task<> CustomerDocumentPolicyBox::load(bool enable)
{
    // A second call during a load does nothing, so two answers can't overtake each other.
    if (m_loading)
        co_return;
    QPointer<CustomerDocumentPolicyBox> self(this);
    m_loading = true;
    // Cleared before the request, so the value emitted below already tells the host not to rely on
    // the old readiness. That is also why the error branches need not emit a value again.
    m_ready = false;
    m_problem.clear();
    redraw();
    emitValue();
    emit loadingChanged(true);
    try {
        QFuture<QJsonObject> reading = m_client.documentOptions(m_firmId);
        const QJsonObject options = co_await reading;
        // The box may be destroyed while the request runs. The check has to come before any member
        // is touched, in the error branches too.
        if (!self)
            co_return;
        m_options = options;
        m_ready = options.value(QStringLiteral("write_ready")) == QJsonValue(true);
        // Runs while m_loading is still set, so a redraw caused by the host's answer leaves the
        // controls disabled.
        if (m_ready && enable)
            emit sendingChanged(true);
        if (!m_ready) {
            const QJsonValue problem = options.value(QStringLiteral("write_problem"));
            m_problem = problem.isUndefined() || problem.isNull() ? kNotReady : choiceText(problem);
        }
        // Also done when the server isn't ready: the codes can be looked at and chosen, while
        // redraw() keeps the automatic switch disabled.
        rebuildLists();
        emitValue();
    } catch (const FirmCustomerApiError& e) {
        if (!self)
            co_return;
        // m_options is left alone on failure, so lists from an earlier load stay on screen beside
        // the message.
        m_problem = e.connection ? QStringLiteral("Veza sa serverom je prekinuta.") : e.text;
        m_ready = false;
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        m_problem = QString::fromUtf8(e.what());
        m_ready = false;
    }
    if (!self)
        co_return;
    m_loading = false;
    redraw();
    emit loadingChanged(false);
}

void CustomerDocumentPolicyBox::rebuildLists()
{
    // Emptied first because the widgets it points to are deleted next, and redraw() walks this
    // list.
    m_listControls.clear();
    // takeAt hands over the layout item but not the widget in it, so both are deleted. Deleting a
    // section takes its child widgets along.
    while (QLayoutItem* item = m_listsColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& [key, title] : policyLists()) {
        QList<QPair<QString, QString>> options;
        for (const QJsonValue& v : m_options.value(key).toArray()) {
            if (!v.isObject())
                continue;
            options.append({choiceText(v.toObject().value(QStringLiteral("code"))), choiceText(v.toObject().value(QStringLiteral("name")))});
        }
        QStringList available;
        for (const auto& o : options)
            available.append(o.first);
        // Chosen codes the server no longer offers. With "1" and "3" chosen and "1" and "2"
        // offered, "3" is stale. It stays in m_selected, and so in value() and in the count, until
        // the user removes it.
        QStringList stale;
        for (const QString& code : m_selected.value(key)) {
            if (!available.contains(code))
                stale.append(code);
        }
        auto* section = new QWidget;
        section->setObjectName(QStringLiteral("policyList_") + key);
        auto* sectionColumn = new QVBoxLayout(section);
        sectionColumn->setContentsMargins(0, 0, 0, 0);
        auto* head = new QToolButton(section);
        head->setObjectName(QStringLiteral("policyListToggle_") + key);
        head->setCheckable(true);
        head->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        QFont bold = head->font();
        bold.setBold(true);
        head->setFont(bold);
        head->setText(title);
        // The count stands beside the bold title in the text's own weight.
        auto* count = new QLabel(QStringLiteral("Izabrano: %1 / %2").arg(m_selected.value(key).size()).arg(options.size()), section);
        count->setObjectName(QStringLiteral("policyListCount_") + key);
        auto* headRow = new QHBoxLayout;
        headRow->addWidget(head);
        headRow->addWidget(count);
        headRow->addStretch(1);
        sectionColumn->addLayout(headRow);
        auto* body = new QWidget(section);
        auto* bodyColumn = new QVBoxLayout(body);
        // A rebuild deletes the very button or check box whose signal is being handled, so doing
        // it directly would destroy the sender in the middle of its own call. m_selected is
        // changed before this runs; the new value is emitted after the rebuild.
        const auto changed = [this] {
            // Rebuilt after the signal that asked for it has returned.
            QTimer::singleShot(0, this, [this] {
                rebuildLists();
                redraw();
                emitValue();
            });
        };
        if (options.size() > 2) {
            auto* row = new QHBoxLayout;
            auto* all = new QPushButton(QStringLiteral("Selektuj sve"), body);
            all->setObjectName(QStringLiteral("policyAll_") + key);
            auto* none = new QPushButton(QStringLiteral("Deselektuj sve"), body);
            none->setObjectName(QStringLiteral("policyNone_") + key);
            row->addWidget(all);
            row->addWidget(none);
            row->addStretch(1);
            bodyColumn->addLayout(row);
            connect(all, &QPushButton::clicked, this, [this, key, available, changed] {
                // Replaces the choice instead of adding to it, so stale codes disappear and the
                // codes take the server's order.
                m_selected[key] = available;
                changed();
            });
            connect(none, &QPushButton::clicked, this, [this, key, changed] {
                m_selected[key].clear();
                changed();
            });
            m_listControls << all << none;
        }
        if (!stale.isEmpty()) {
            auto* line = new QLabel(QStringLiteral("Izbor više ne postoji: ") + stale.join(QStringLiteral(", ")) + QStringLiteral(". Očistite izbor."),
                                    body);
            line->setObjectName(QStringLiteral("policyStale_") + key);
            line->setStyleSheet(QStringLiteral("color: #b3261e;"));
            line->setWordWrap(true);
            bodyColumn->addWidget(line);
            auto* clean = new QPushButton(QStringLiteral("Ukloni nepostojeće izbore"), body);
            clean->setObjectName(QStringLiteral("policyClean_") + key);
            bodyColumn->addWidget(clean, 0, Qt::AlignLeft);
            connect(clean, &QPushButton::clicked, this, [this, key, stale, changed] {
                for (const QString& code : stale)
                    m_selected[key].removeAll(code);
                changed();
            });
            m_listControls << clean;
        }
        for (const auto& [code, name] : options) {
            auto* check = new QCheckBox(code + QStringLiteral(" — ") + name, body);
            check->setObjectName(QStringLiteral("policyChoice_") + key + u'_' + code);
            // Set before toggled is connected. The other way round, building a ticked box would
            // ask for another rebuild, and so on without end.
            check->setChecked(m_selected.value(key).contains(code));
            bodyColumn->addWidget(check);
            connect(check, &QCheckBox::toggled, this, [this, key, code, changed](bool on) {
                // Removing first means a code can't be in the list twice. A newly ticked code goes
                // to the end, so the order follows the clicks.
                m_selected[key].removeAll(code);
                if (on)
                    m_selected[key].append(code);
                changed();
            });
            m_listControls << check;
        }
        sectionColumn->addWidget(body);
        const QString memory = QStringLiteral("api-policy-") + key;
        // The section widgets are new after each rebuild, so the open state is read back from the
        // set; without it a tick in an open section would close that section.
        head->setChecked(openSections().contains(memory));
        head->setArrowType(head->isChecked() ? Qt::DownArrow : Qt::RightArrow);
        body->setVisible(head->isChecked());
        connect(head, &QToolButton::toggled, this, [head, body, memory](bool open) {
            if (open)
                openSections().insert(memory);
            else
                openSections().remove(memory);
            head->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
            body->setVisible(open);
        });
        m_listsColumn->addWidget(section);
    }
}

void CustomerDocumentPolicyBox::redraw()
{
    const bool idle = !m_hostBusy && !m_loading;
    {
        const QSignalBlocker quiet(m_allowed);
        m_allowed->setChecked(m_sending);
    }
    m_allowed->setEnabled(idle);
    m_refresh->setEnabled(idle);
    m_progress->setRunning(m_loading);
    m_problemLine->setText(m_problem);
    m_problemLine->setVisible(!m_problem.isEmpty());
    // The lists appear once an options object with members has been received, whether ready or
    // not.
    m_lists->setVisible(!m_options.isEmpty());
    for (QWidget* w : m_listControls)
        w->setEnabled(idle);
    {
        // Without the blocker, setChecked could fire toggled, whose handler emits valueChanged,
        // and a mere redraw would look like a change by the user.
        const QSignalBlocker quiet(m_autoSwitch);
        m_autoSwitch->setChecked(m_auto);
    }
    // Stricter than the list controls: automatic processing also needs the server's confirmation
    // that sending is ready.
    m_autoSwitch->setEnabled(idle && m_ready);
}

} // namespace zuv::admin
