// The firms tab of the console: the firms the search shows, the firm's dialog and the removal of a
// link to another owner's firm.

#include "admin/console/supervisor_apps_firms.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_check_cell.h"
#include "ui/widgets/zuv_button_style.h"
#include "ui/widgets/zuv_clear_action.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_icon.h"

#include "admin/console/supervisor_apps_dialog_internal.h"
#include "admin/console/supervisor_console.h"
#include "app/server/customer_server_connection.h"
#include "app/server/sifarnici_api_client.h"

#include <QCoro/QCoroFuture>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zuv::admin {

using apps_detail::exceptionText;

// Shows the firms the host holds for one user as a searchable grid, and lets the supervisor open a
// firm or drop the user's link to a firm owned by someone else. The constructor only lays out and
// connects widgets; rows appear once fill() runs, which rebuilds the whole grid from the host's
// current list. The host, held by reference and so needed for the tab's whole life, keeps the
// firms, users and the loading and saving state. Opening and unlinking are coroutines that recheck
// the tab after waiting and ask the host to reload when something changed.
SupervisorFirmsTab::SupervisorFirmsTab(SupervisorFirmsHost& host, SupervisorFirmsAccess access, QWidget* console, QWidget* parent)
    : QWidget(parent)
    , m_host(host)
    , m_access(std::move(access))
    , m_console(console)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The gaps are set where they stand: 12 under the header, 10 under the search.
    const int gap = layout->spacing();
    // The layout's default spacing is read before this call zeroes it, because that value is put
    // back once, above the bottom buttons.
    layout->setSpacing(0);
    // The title at the left and the action at the right, the action on a line of its own when narrow.
    ZuvFlowLayout* top = ZuvFlowLayout::inNewBox(this, 8);
    auto* header = new QLabel(QStringLiteral("Firme kojima ovaj korisnik ima pristup"), this);
    QFont bold = header->font();
    bold.setWeight(QFont::DemiBold);
    header->setFont(bold);
    top->addWidget(header);
    // Linking an external operator comes with the external links' own dialog.
    // White on the filled button, as its text.
    m_linkExternal = new QPushButton(zuvIcon(ZuvIcon::AddLink, Qt::white), QStringLiteral("Poveži eksternog operatera"), this);
    m_linkExternal->setObjectName(QStringLiteral("supervisorLinkExternal"));
    zuvStyleButton(m_linkExternal, ZuvActionLook::Filled);
    connect(m_linkExternal, &QPushButton::clicked, this, &SupervisorFirmsTab::externalLinksRequested);
    top->addWidget(m_linkExternal);
    top->setPushedToLineEnd(m_linkExternal);
    layout->addWidget(top->parentWidget());
    layout->addSpacing(12);
    m_searchBox = new QLineEdit(this);
    m_searchBox->setObjectName(QStringLiteral("firm-search"));
    m_searchBox->setPlaceholderText(QStringLiteral("Pretraga"));
    zuvAddClearAction(m_searchBox);
    m_searchBox->addAction(zuvIcon(ZuvIcon::Search), QLineEdit::LeadingPosition);
    connect(m_searchBox, &QLineEdit::textEdited, this, &SupervisorFirmsTab::setFirmSearch);
    // The search and the gap under it come and go together.
    m_searchHolder = new QWidget(this);
    auto* searchLine = new QVBoxLayout(m_searchHolder);
    searchLine->setContentsMargins(0, 0, 0, 10);
    m_searchBox->setParent(m_searchHolder);
    searchLine->addWidget(m_searchBox);
    layout->addWidget(m_searchHolder);
    m_grid = new ZuvTable(this);
    m_grid->setObjectName(QStringLiteral("supervisor-firms-table"));
    // The name column takes what the grid's width leaves, also as the console is resized.
    m_grid->viewport()->installEventFilter(this);
    layout->addWidget(m_grid, 1);
    // Shares the stretch factor of the grid. fill() shows one of the two and hides the other, so
    // the visible one takes the free height.
    m_noFirms = new QLabel(QStringLiteral("Korisnik nema povezane firme."), this);
    m_noFirms->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_noFirms, 1);
    layout->addSpacing(gap);
    auto* bar = new QHBoxLayout;
    m_refresh = new QPushButton(QStringLiteral("Osveži"), this);
    m_exit = new QPushButton(QStringLiteral("Izlaz"), this);
    m_exit->setObjectName(QStringLiteral("supervisorFirmsExit"));
    zuvStyleButton(m_exit, ZuvActionLook::Filled);
    bar->addWidget(m_refresh);
    bar->addStretch();
    bar->addWidget(m_exit);
    layout->addLayout(bar);
    connect(m_refresh, &QPushButton::clicked, this, [this] {
        // The coroutine starts at the call and goes on after this local task object is gone, so
        // the click handler does not wait for the load.
        QCoro::Task<> loading = m_host.loadData();
        Q_UNUSED(loading);
    });
    connect(m_exit, &QPushButton::clicked, this, &SupervisorFirmsTab::exitRequested);
}

// Returns the matching firms in the host's order. A blank search matches every firm, since any
// text contains the empty string.
QList<QJsonObject> SupervisorFirmsTab::visibleFirms() const
{
    const QString needle = m_firmSearch.trimmed().toLower();
    QList<QJsonObject> out;
    for (const QJsonObject& f : m_host.firms()) {
        // Both the stored id and the id as displayed can be searched. The fields are joined with
        // spaces into one text, so a search may also run across two neighbours, such as the end of
        // the name and the start of the PIB.
        const QString hay = (rowValue(f, QStringLiteral("firm_id")) + u' ' + server::CustomerServerConnection::shownFirmId(f) + u' '
                             + rowValue(f, QStringLiteral("naziv")) + u' ' + rowValue(f, QStringLiteral("pib")))
                                .toLower();
        if (hay.contains(needle))
            out.append(f);
    }
    return out;
}

// Selects the first match before refilling. The selection is an index into the host's full list,
// not into the matches: if the search leaves firms 4 and 7, the index becomes 4 and fill() turns
// that into grid row 0. Without a match it falls back to 0.
void SupervisorFirmsTab::setFirmSearch(const QString& text)
{
    m_firmSearch = text;
    const QList<QJsonObject> visible = visibleFirms();
    m_selectedFirmIndex = visible.isEmpty() ? 0 : static_cast<int>(m_host.firms().indexOf(visible.first()));
    fill();
}

// Looks at all firms of the host rather than the filtered ones, so the owner column does not come
// and go while the user types. One firm with a different owner is enough.
bool SupervisorFirmsTab::showOwnerColumn() const
{
    const QList<QJsonObject>& firms = m_host.firms();
    return std::any_of(firms.begin(), firms.end(), [this](const QJsonObject& f) { return firmOwnerId(f) != m_access.userId.trimmed(); });
}

int SupervisorFirmsTab::nameWidth() const
{
    const int available = m_grid->viewport()->width();
    // 480 is the sum of the fixed columns, 120 + 180 + 180, and 680 adds the 200 of the owner
    // column; these must follow the widths in fill(). A viewport of 1000 leaves 320 with owners
    // and 520 without, while 800 with owners would leave 120 and is raised to 220.
    return std::max(220, available - (showOwnerColumn() ? 680 : 480));
}

bool SupervisorFirmsTab::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_grid->viewport() && event->type() == QEvent::Resize && !m_filling) {
        // Column 1 is the name column, and the size test covers a grid that has no columns yet.
        // Rebuilding only when the width differs keeps a resize from causing refills without end.
        // The refill waits for the event loop, so the table is not rebuilt inside its own
        // viewport's resize event, and it is dropped if the tab is destroyed first.
        const QList<ZuvTableColumn>& columns = m_grid->config().columns;
        if (columns.size() > 1 && int(columns[1].width) != nameWidth())
            QTimer::singleShot(0, this, [this] { fill(); });
    }
    return QWidget::eventFilter(watched, event);
}

void SupervisorFirmsTab::fill()
{
    // While this is set, resize events and selection changes caused by the rebuild are ignored;
    // otherwise they could schedule another fill or overwrite the selected index.
    m_filling = true;
    // A reload may have shortened the list, so the index is pulled back into range: 5 with three
    // firms left becomes 2. The empty case is separate because clamp needs an upper bound that is
    // not below the lower one.
    if (m_host.firms().isEmpty())
        m_selectedFirmIndex = 0;
    else
        m_selectedFirmIndex = std::clamp(m_selectedFirmIndex, 0, static_cast<int>(m_host.firms().size()) - 1);
    const bool owners = showOwnerColumn();
    const QString userId = m_access.userId.trimmed();
    ZuvTableConfig config;
    const auto column = apps_detail::viewColumn;
    config.columns = {column("display_id", "FIRM_ID", 120), column("display_name", "Naziv", nameWidth()), column("pib", "PIB", 180)};
    if (owners)
        config.columns.append(column("owner_label", "Vlasnik", 200));
    ZuvTableColumn action = column("action", "Akcija", 180);
    // The table keeps the callbacks after fill() returns, so they capture a guarded pointer and a
    // copy of the user id instead of locals by reference.
    QPointer<SupervisorFirmsTab> self(this);
    action.cellPainter = zuvButtonCell(m_grid, {ZuvIcon::LinkOff, QColor(0xb3, 0x26, 0x1e), QStringLiteral("Ukloni vezu"),
                                                [userId](const ZuvTableRow& row) { return row.value(QStringLiteral("owner")).toString() != userId; },
                                                [self](const ZuvTableRow&) { return self && !self->m_host.saving(); }, QStringLiteral("-")});
    action.display = [userId](const ZuvTableRow& row) -> std::optional<QString> {
        return row.value(QStringLiteral("owner")).toString() == userId ? QStringLiteral("-") : QStringLiteral("Ukloni vezu");
    };
    action.onTap = [self, userId](const ZuvTableRow& row) {
        // Repeats the conditions given to the button's painter, so a tap on one's own firm or
        // during a save does nothing however the cell was drawn.
        if (!self || self->m_host.saving() || row.value(QStringLiteral("owner")).toString() == userId)
            return;
        // The tap receives the row's data and not its position, so the index stored in the row
        // leads back to the full firm object.
        const int at = row.value(QStringLiteral("shown_index")).toInt();
        if (at >= 0 && at < self->m_shownFirms.size()) {
            QCoro::Task<> removing = self->unlinkOtherUserFirm(self->m_shownFirms[at]);
            Q_UNUSED(removing);
        }
    };
    config.columns.append(action);
    // A view of the firms: nothing is added, changed or removed in the grid itself.
    config.rowActions = {};
    config.rowEditable = [](const ZuvTableRow&) { return std::optional<bool>(false); };
    config.rowDeletable = [](const ZuvTableRow&) { return std::optional<bool>(false); };
    config.readOnlyMessage = QStringLiteral("Pregled nije editor.");
    // Kept as a member because the callbacks look firms up in it later. It has to be replaced
    // together with the rows, as row i is built from entry i.
    m_shownFirms = visibleFirms();
    QList<ZuvTableRow> rows;
    for (int i = 0; i < m_shownFirms.size(); ++i) {
        const QJsonObject& f = m_shownFirms[i];
        const QString owner = firmOwnerId(f);
        ZuvTableRow row;
        row.insert(QStringLiteral("shown_index"), i);
        row.insert(QStringLiteral("firm_id"), rowValue(f, QStringLiteral("firm_id")));
        row.insert(QStringLiteral("owner"), owner);
        row.insert(QStringLiteral("display_id"), server::CustomerServerConnection::shownFirmId(f));
        row.insert(QStringLiteral("display_name"), server::ApiClient::valueText(f.value(QStringLiteral("naziv"))));
        row.insert(QStringLiteral("pib"), rowValue(f, QStringLiteral("pib")));
        if (owners) {
            const QString name = supervisorText(m_host.usersById().value(owner), {QStringLiteral("naziv"), QStringLiteral("name"), QStringLiteral("fullname"),
                                                                    QStringLiteral("user_name")});
            QStringList label{owner, name};
            // Empty parts are removed before joining, so owner 17 named Primer gives "17 - Primer"
            // and an owner without a name gives just "17".
            label.removeAll(QString());
            row.insert(QStringLiteral("owner_label"), label.join(QStringLiteral(" - ")));
        }
        rows.append(row);
    }
    ZuvTableParams params;
    params.editable = false;
    // Translates the index in the full list into a grid row. It becomes -1, no selection, when the
    // search hides the selected firm, and the empty list is tested first because it has no element
    // to read.
    params.selectedIndex = m_host.firms().isEmpty() ? -1 : static_cast<int>(m_shownFirms.indexOf(m_host.firms()[m_selectedFirmIndex]));
    params.onSelectionChanged = [self](int row) {
        if (!self || self->m_filling || row < 0 || row >= self->m_shownFirms.size())
            return;
        self->m_selectedFirmIndex = static_cast<int>(self->m_host.firms().indexOf(self->m_shownFirms[row]));
    };
    // Enter and a double click outside the action cell open the firm's dialog, once.
    params.onActivate = [self](int row) {
        if (!self || row < 0 || row >= self->m_shownFirms.size())
            return;
        self->m_selectedFirmIndex = static_cast<int>(self->m_host.firms().indexOf(self->m_shownFirms[row]));
        QCoro::Task<> opening = self->openFirmDialog(self->m_shownFirms[row]);
        Q_UNUSED(opening);
    };
    m_grid->build(rows, config, params);
    // Counts all firms, not the matches, so the search box does not vanish as typing narrows the
    // list. For the same reason a search without matches leaves an empty grid instead of the "no
    // firms" label.
    m_searchHolder->setVisible(m_host.firms().size() >= 8);
    m_grid->setVisible(!m_host.firms().isEmpty());
    m_noFirms->setVisible(m_host.firms().isEmpty());
    m_filling = false;
}

// Takes the firm by value because the coroutine outlives the call, and a refill during the wait
// may replace the list the firm came from.
QCoro::Task<> SupervisorFirmsTab::openFirmDialog(QJsonObject firm)
{
    if (m_host.loading() || m_host.saving())
        co_return;
    QPointer<SupervisorFirmsTab> self(this);
    const QJsonObject ownerRow = m_host.usersById().value(firmOwnerId(firm));
    // The host's own value stands in when the owner is not among the known users or has no "apl"
    // entry. An entry that is present is used even if its text is empty.
    const QString ownerApl = ownerRow.contains(QStringLiteral("apl")) ? server::ApiClient::valueText(ownerRow.value(QStringLiteral("apl")))
                                                                      : m_host.allowedApl();
    QCoro::Task<bool> showing = showSupervisorFirmDialog(m_console, m_access.api, m_access.token, m_access.userId, firm, m_host.operators(), m_host.links(), m_host.allowedApl(), ownerApl,
                                                          m_access.firmTabs);
    const bool changed = co_await showing;
    if (!self)
        co_return;
    if (changed) {
        QCoro::Task<> reloading = m_host.loadData();
        co_await reloading;
    }
    // Runs whether or not the dialog changed anything, but only while the host is still on tab 1,
    // so focus is not pulled away from another tab.
    if (self && self->m_host.tab() == 1)
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->m_grid->setFocus(Qt::OtherFocusReason);
        });
}

QCoro::Task<> SupervisorFirmsTab::unlinkOtherUserFirm(QJsonObject firm)
{
    QPointer<SupervisorFirmsTab> self(this);
    const QString firmId = rowValue(firm, QStringLiteral("firm_id"));
    const QString name = rowValue(firm, QStringLiteral("naziv"));
    const QString text = QStringLiteral("Ukloniti vezu sa firmom ") + firmId + (name.isEmpty() ? QString() : QStringLiteral(" - ") + name)
                         + QStringLiteral("?\n\nFirma i njeni podaci neće biti obrisani.");
    QCoro::Task<bool> asking = supervisorConfirm(m_console, QStringLiteral("unlinkFirmQuestion"), QStringLiteral("Ukloni vezu"), text,
                                                 QStringLiteral("Odustani"), QStringLiteral("Ukloni vezu"), true);
    const bool yes = co_await asking;
    // The tab may have been destroyed while the question was open, so this comes before any use of
    // the host, which is reached through a member.
    if (!self || !yes)
        co_return;
    m_host.setSaving(true);
    m_host.updateChrome();
    std::exception_ptr failure;
    try {
        const server::SifarniciApiClient api(m_access.serverUrl);
        QFuture<QJsonObject> removing = api.unlinkFirmAccess(firmId, m_access.token);
        co_await removing;
    } catch (...) {
        // The exception is stored so that success and failure both pass the same check of the tab
        // below before the saving state is cleared. On failure the host gets the text and the list
        // is not reloaded.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_host.setSaving(false);
    if (failure) {
        m_host.setError(exceptionText(failure));
        co_return;
    }
    QCoro::Task<> reloading = m_host.loadData();
    co_await reloading;
}

// Locking the grid also blocks opening and unlinking. The search box stays usable, so the grid can
// be refilled during a save; the running removal is unaffected, as it works on its own copy of the
// firm.
void SupervisorFirmsTab::showSaving(bool saving)
{
    m_refresh->setEnabled(!saving);
    m_linkExternal->setEnabled(!saving);
    m_grid->setEnabled(!saving);
    m_exit->setEnabled(!saving);
}

} // namespace zuv::admin
