// The firms tab of the console: the firms the search shows, the firm's dialog and the removal of a
// link to another owner's firm.

#include "admin/console/supervisor_apps_firms.h"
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
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zuv::admin {

using apps_detail::exceptionText;
using apps_detail::plainItem;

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
    m_grid = new QTableWidget(this);
    m_grid->setTabKeyNavigation(false);
    m_grid->setObjectName(QStringLiteral("supervisor-firms-table"));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(false);
    m_grid->viewport()->installEventFilter(this);
    layout->addWidget(m_grid, 1);
    m_noFirms = new QLabel(QStringLiteral("Korisnik nema povezane firme."), this);
    m_noFirms->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_noFirms, 1);
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        if (m_filling || row < 0 || row >= m_shownFirms.size())
            return;
        m_selectedFirmIndex = static_cast<int>(m_host.firms().indexOf(m_shownFirms[row]));
    });
    const auto open = [this](int row, int column) {
        if (row < 0 || row >= m_shownFirms.size())
            return;
        const bool action = column == m_grid->columnCount() - 1;
        if (action) {
            if (firmOwnerId(m_shownFirms[row]) != m_access.userId.trimmed() && !m_host.saving()) {
                QCoro::Task<> removing = unlinkOtherUserFirm(m_shownFirms[row]);
                Q_UNUSED(removing);
            }
            return;
        }
        QCoro::Task<> opening = openFirmDialog(m_shownFirms[row]);
        Q_UNUSED(opening);
    };
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, open);
    connect(m_grid, &QTableWidget::cellClicked, this, [this, open](int row, int column) {
        if (column == m_grid->columnCount() - 1)
            open(row, column);
    });
    connect(m_grid, &QTableWidget::cellActivated, this, [open](int row, int) { open(row, 0); });
    layout->addSpacing(gap);
    auto* bar = new QHBoxLayout;
    m_refresh = new QPushButton(QStringLiteral("Osveži"), this);
    m_exit = new QPushButton(QStringLiteral("Izlaz"), this);
    m_exit->setObjectName(QStringLiteral("supervisorFirmsExit"));
    bar->addWidget(m_refresh);
    bar->addStretch();
    bar->addWidget(m_exit);
    layout->addLayout(bar);
    connect(m_refresh, &QPushButton::clicked, this, [this] {
        QCoro::Task<> loading = m_host.loadData();
        Q_UNUSED(loading);
    });
    connect(m_exit, &QPushButton::clicked, this, &SupervisorFirmsTab::exitRequested);
}

QList<QJsonObject> SupervisorFirmsTab::visibleFirms() const
{
    const QString needle = m_firmSearch.trimmed().toLower();
    QList<QJsonObject> out;
    for (const QJsonObject& f : m_host.firms()) {
        const QString hay = (rowValue(f, QStringLiteral("firm_id")) + u' ' + server::CustomerServerConnection::shownFirmId(f) + u' '
                             + rowValue(f, QStringLiteral("naziv")) + u' ' + rowValue(f, QStringLiteral("pib")))
                                .toLower();
        if (hay.contains(needle))
            out.append(f);
    }
    return out;
}

void SupervisorFirmsTab::setFirmSearch(const QString& text)
{
    m_firmSearch = text;
    const QList<QJsonObject> visible = visibleFirms();
    m_selectedFirmIndex = visible.isEmpty() ? 0 : static_cast<int>(m_host.firms().indexOf(visible.first()));
    fill();
}

bool SupervisorFirmsTab::showOwnerColumn() const
{
    const QList<QJsonObject>& firms = m_host.firms();
    return std::any_of(firms.begin(), firms.end(), [this](const QJsonObject& f) { return firmOwnerId(f) != m_access.userId.trimmed(); });
}

QPushButton* SupervisorFirmsTab::unlinkButton(const QJsonObject& firm)
{
    auto* button = new QPushButton(zuvIcon(ZuvIcon::LinkOff, QColor(0xb3, 0x26, 0x1e)), QStringLiteral("Ukloni vezu"), m_grid);
    button->setObjectName(QStringLiteral("supervisorUnlink_") + rowValue(firm, QStringLiteral("firm_id")).trimmed());
    button->setFocusPolicy(Qt::NoFocus);
    zuvStyleButton(button, ZuvActionLook::Outlined);
    button->setEnabled(!m_host.saving());
    connect(button, &QPushButton::clicked, this, [this, firm] {
        if (m_host.saving())
            return;
        QCoro::Task<> removing = unlinkOtherUserFirm(firm);
        Q_UNUSED(removing);
    });
    return button;
}

void SupervisorFirmsTab::fitColumns()
{
    const bool owners = m_grid->columnCount() == 5;
    m_grid->setColumnWidth(0, 120);
    m_grid->setColumnWidth(1, std::max(220, m_grid->viewport()->width() - (owners ? 680 : 480)));
    m_grid->setColumnWidth(2, 180);
    if (owners)
        m_grid->setColumnWidth(3, 200);
    m_grid->setColumnWidth(m_grid->columnCount() - 1, 180);
}

bool SupervisorFirmsTab::eventFilter(QObject* watched, QEvent* event)
{
    // The name column takes what the grid's width leaves, also as the console is resized.
    if (watched == m_grid->viewport() && event->type() == QEvent::Resize)
        fitColumns();
    return QWidget::eventFilter(watched, event);
}

void SupervisorFirmsTab::fill()
{
    m_filling = true;
    if (m_host.firms().isEmpty())
        m_selectedFirmIndex = 0;
    else
        m_selectedFirmIndex = std::clamp(m_selectedFirmIndex, 0, static_cast<int>(m_host.firms().size()) - 1);
    const bool owners = showOwnerColumn();
    QStringList headers{QStringLiteral("FIRM_ID"), QStringLiteral("Naziv"), QStringLiteral("PIB")};
    if (owners)
        headers.append(QStringLiteral("Vlasnik"));
    headers.append(QStringLiteral("Akcija"));
    m_grid->clear();
    m_grid->setColumnCount(static_cast<int>(headers.size()));
    m_grid->setHorizontalHeaderLabels(headers);
    m_shownFirms = visibleFirms();
    m_grid->setRowCount(static_cast<int>(m_shownFirms.size()));
    for (int i = 0; i < m_shownFirms.size(); ++i) {
        const QJsonObject& f = m_shownFirms[i];
        const QString owner = firmOwnerId(f);
        int c = 0;
        m_grid->setItem(i, c++, plainItem(server::CustomerServerConnection::shownFirmId(f)));
        m_grid->setItem(i, c++, plainItem(server::ApiClient::valueText(f.value(QStringLiteral("naziv")))));
        m_grid->setItem(i, c++, plainItem(rowValue(f, QStringLiteral("pib"))));
        if (owners) {
            const QString name = supervisorText(m_host.usersById().value(owner), {QStringLiteral("naziv"), QStringLiteral("name"), QStringLiteral("fullname"),
                                                                    QStringLiteral("user_name")});
            QStringList label{owner, name};
            label.removeAll(QString());
            m_grid->setItem(i, c++, plainItem(label.join(QStringLiteral(" - "))));
        }
        if (owner == m_access.userId.trimmed()) {
            m_grid->setItem(i, c, plainItem(QStringLiteral("-")));
        } else {
            // The cell holds the button; its item keeps the name for a reader of the grid.
            QTableWidgetItem* item = plainItem(QString());
            item->setData(Qt::AccessibleTextRole, QStringLiteral("Ukloni vezu"));
            m_grid->setItem(i, c, item);
            m_grid->setCellWidget(i, c, unlinkButton(f));
        }
    }
    fitColumns();
    const int at = m_host.firms().isEmpty() ? -1 : static_cast<int>(m_shownFirms.indexOf(m_host.firms()[m_selectedFirmIndex]));
    if (at >= 0)
        m_grid->setCurrentCell(at, 0);
    else
        m_grid->clearSelection();
    m_searchHolder->setVisible(m_host.firms().size() >= 8);
    m_grid->setVisible(!m_host.firms().isEmpty());
    m_noFirms->setVisible(m_host.firms().isEmpty());
    m_filling = false;
}

QCoro::Task<> SupervisorFirmsTab::openFirmDialog(QJsonObject firm)
{
    if (m_host.loading() || m_host.saving())
        co_return;
    QPointer<SupervisorFirmsTab> self(this);
    const QJsonObject ownerRow = m_host.usersById().value(firmOwnerId(firm));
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

void SupervisorFirmsTab::showSaving(bool saving)
{
    m_refresh->setEnabled(!saving);
    m_linkExternal->setEnabled(!saving);
    m_grid->setEnabled(!saving);
    m_exit->setEnabled(!saving);
}

} // namespace zuv::admin
