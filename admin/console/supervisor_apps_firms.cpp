// The firms tab of the console: the firms the search shows, the firm's dialog, the removal of a
// link to another owner's firm, operators added to every firm, and the report.

#include "admin/console/supervisor_apps_dialog.h"

#include "admin/console/supervisor_apps_dialog_internal.h"
#include "admin/console/supervisor_console.h"
#include "admin/console/supervisor_firm_dialog.h"
#include "admin/console/supervisor_report.h"
#include "app/server/sifarnici_api_client.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "app/server/customer_server_connection.h"
#include "app/session/login_http.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_services.h"

#include <QCheckBox>
#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zuv::admin {

using apps_detail::exceptionText;
using apps_detail::plainItem;

QCoro::Task<> SupervisorAppsDialog::openExternalLinks()
{
    if (m_saving)
        co_return;
    QPointer<SupervisorAppsDialog> self(this);
    if (m_local) {
        ZuvDialogSurface* note = showSupervisorDialog(this, [](ZuvDialogSurface*) {
            auto* dialog = new ZuvConfirmDialog;
            dialog->setObjectName(QStringLiteral("externalLinksLocal"));
            dialog->setKeyboardActions(true);
            dialog->setTitle(QStringLiteral("Eksterni operateri — lokalni server"));
            dialog->setText(QStringLiteral("Povezivanje eksternog operatera trenutno radi za firme na centralnom serveru. Za lokalne firme još "
                                           "nije podržano. Operateri ove lokalne instalacije dodaju se kroz „Uređivanje firmi, operatera i "
                                           "prenos iz ZUV-a“."));
            dialog->setMaximumDialogWidth(500);
            dialog->addCloseAction(QStringLiteral("Zatvori"), QVariant(), ZuvConfirmDialog::ActionStyle::Filled, true);
            return dialog;
        });
        QCoro::Task<QVariant> closing = zuvDialogResult(note);
        co_await closing;
        co_return;
    }
    if (!m_services.externalLinks) {
        setError(ZuvServices::missing(this, QStringLiteral("SupervisorConsoleServices.externalLinks")).message());
        co_return;
    }
    QCoro::Task<bool> showing = m_services.externalLinks(this, m_serverUrl, m_token, m_userId);
    const bool changed = co_await showing;
    if (changed && self) {
        QCoro::Task<> reloading = loadData();
        co_await reloading;
    }
}

QWidget* SupervisorAppsDialog::buildFirmsPage()
{
    auto* page = new QWidget(m_pages);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    auto* header = new QLabel(QStringLiteral("Firme kojima ovaj korisnik ima pristup"), page);
    QFont bold = header->font();
    bold.setWeight(QFont::DemiBold);
    header->setFont(bold);
    top->addWidget(header);
    top->addStretch();
    // Linking an external operator comes with the external links' own dialog.
    m_linkExternal = new QPushButton(QStringLiteral("Poveži eksternog operatera"), page);
    m_linkExternal->setObjectName(QStringLiteral("supervisorLinkExternal"));
    connect(m_linkExternal, &QPushButton::clicked, this, [this] {
        QCoro::Task<> opening = openExternalLinks();
        Q_UNUSED(opening);
    });
    top->addWidget(m_linkExternal);
    layout->addLayout(top);
    m_firmSearchBox = new QLineEdit(page);
    m_firmSearchBox->setObjectName(QStringLiteral("firm-search"));
    m_firmSearchBox->setPlaceholderText(QStringLiteral("Pretraga"));
    m_firmSearchBox->setClearButtonEnabled(true);
    connect(m_firmSearchBox, &QLineEdit::textEdited, this, &SupervisorAppsDialog::setFirmSearch);
    layout->addWidget(m_firmSearchBox);
    m_firmsGrid = new QTableWidget(page);
    m_firmsGrid->setTabKeyNavigation(false);
    m_firmsGrid->setObjectName(QStringLiteral("supervisor-firms-table"));
    m_firmsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_firmsGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_firmsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_firmsGrid->verticalHeader()->hide();
    m_firmsGrid->horizontalHeader()->setStretchLastSection(false);
    layout->addWidget(m_firmsGrid, 1);
    m_noFirms = new QLabel(QStringLiteral("Korisnik nema povezane firme."), page);
    m_noFirms->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_noFirms, 1);
    connect(m_firmsGrid, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        if (m_filling || row < 0 || row >= m_shownFirms.size())
            return;
        m_selectedFirmIndex = static_cast<int>(m_firms.indexOf(m_shownFirms[row]));
    });
    const auto open = [this](int row, int column) {
        if (row < 0 || row >= m_shownFirms.size())
            return;
        const bool action = column == m_firmsGrid->columnCount() - 1;
        if (action) {
            if (firmOwnerId(m_shownFirms[row]) != m_userId.trimmed() && !m_saving) {
                QCoro::Task<> removing = unlinkOtherUserFirm(m_shownFirms[row]);
                Q_UNUSED(removing);
            }
            return;
        }
        QCoro::Task<> opening = openFirmDialog(m_shownFirms[row]);
        Q_UNUSED(opening);
    };
    connect(m_firmsGrid, &QTableWidget::cellDoubleClicked, this, open);
    connect(m_firmsGrid, &QTableWidget::cellClicked, this, [this, open](int row, int column) {
        if (column == m_firmsGrid->columnCount() - 1)
            open(row, column);
    });
    connect(m_firmsGrid, &QTableWidget::cellActivated, this, [open](int row, int) { open(row, 0); });
    auto* bar = new QHBoxLayout;
    m_firmsRefresh = new QPushButton(QStringLiteral("Osveži"), page);
    m_firmsExit = new QPushButton(QStringLiteral("Izlaz"), page);
    m_firmsExit->setObjectName(QStringLiteral("supervisorFirmsExit"));
    bar->addWidget(m_firmsRefresh);
    bar->addStretch();
    bar->addWidget(m_firmsExit);
    layout->addLayout(bar);
    connect(m_firmsRefresh, &QPushButton::clicked, this, [this] {
        QCoro::Task<> loading = loadData();
        Q_UNUSED(loading);
    });
    connect(m_firmsExit, &QPushButton::clicked, this, [this] {
        if (m_surface)
            m_surface->finish(false);
    });
    return page;
}

QList<QJsonObject> SupervisorAppsDialog::visibleFirms() const
{
    const QString needle = m_firmSearch.trimmed().toLower();
    QList<QJsonObject> out;
    for (const QJsonObject& f : m_firms) {
        const QString hay = (rowValue(f, QStringLiteral("firm_id")) + u' ' + server::CustomerServerConnection::shownFirmId(f) + u' '
                             + rowValue(f, QStringLiteral("naziv")) + u' ' + rowValue(f, QStringLiteral("pib")))
                                .toLower();
        if (hay.contains(needle))
            out.append(f);
    }
    return out;
}

void SupervisorAppsDialog::setFirmSearch(const QString& text)
{
    m_firmSearch = text;
    const QList<QJsonObject> visible = visibleFirms();
    m_selectedFirmIndex = visible.isEmpty() ? 0 : static_cast<int>(m_firms.indexOf(visible.first()));
    fillFirmsGrid();
}

bool SupervisorAppsDialog::showFirmOwnerColumn() const
{
    return std::any_of(m_firms.begin(), m_firms.end(), [this](const QJsonObject& f) { return firmOwnerId(f) != m_userId.trimmed(); });
}

void SupervisorAppsDialog::fillFirmsGrid()
{
    m_filling = true;
    if (m_firms.isEmpty())
        m_selectedFirmIndex = 0;
    else
        m_selectedFirmIndex = std::clamp(m_selectedFirmIndex, 0, static_cast<int>(m_firms.size()) - 1);
    const bool owners = showFirmOwnerColumn();
    QStringList headers{QStringLiteral("FIRM_ID"), QStringLiteral("Naziv"), QStringLiteral("PIB")};
    if (owners)
        headers.append(QStringLiteral("Vlasnik"));
    headers.append(QStringLiteral("Akcija"));
    m_firmsGrid->clear();
    m_firmsGrid->setColumnCount(static_cast<int>(headers.size()));
    m_firmsGrid->setHorizontalHeaderLabels(headers);
    m_shownFirms = visibleFirms();
    m_firmsGrid->setRowCount(static_cast<int>(m_shownFirms.size()));
    for (int i = 0; i < m_shownFirms.size(); ++i) {
        const QJsonObject& f = m_shownFirms[i];
        const QString owner = firmOwnerId(f);
        int c = 0;
        m_firmsGrid->setItem(i, c++, plainItem(server::CustomerServerConnection::shownFirmId(f)));
        m_firmsGrid->setItem(i, c++, plainItem(server::ApiClient::valueText(f.value(QStringLiteral("naziv")))));
        m_firmsGrid->setItem(i, c++, plainItem(rowValue(f, QStringLiteral("pib"))));
        if (owners) {
            const QString name = textOf(m_usersById.value(owner), {QStringLiteral("naziv"), QStringLiteral("name"), QStringLiteral("fullname"),
                                                                    QStringLiteral("user_name")});
            QStringList label{owner, name};
            label.removeAll(QString());
            m_firmsGrid->setItem(i, c++, plainItem(label.join(QStringLiteral(" - "))));
        }
        m_firmsGrid->setItem(i, c, plainItem(owner == m_userId.trimmed() ? QStringLiteral("-") : QStringLiteral("Ukloni vezu")));
    }
    const int width = std::max(220, m_firmsGrid->viewport()->width() - (owners ? 680 : 480));
    m_firmsGrid->setColumnWidth(0, 120);
    m_firmsGrid->setColumnWidth(1, width);
    m_firmsGrid->setColumnWidth(2, 180);
    if (owners)
        m_firmsGrid->setColumnWidth(3, 200);
    m_firmsGrid->setColumnWidth(static_cast<int>(headers.size()) - 1, 180);
    const int at = m_firms.isEmpty() ? -1 : static_cast<int>(m_shownFirms.indexOf(m_firms[m_selectedFirmIndex]));
    if (at >= 0)
        m_firmsGrid->setCurrentCell(at, 0);
    else
        m_firmsGrid->clearSelection();
    m_firmSearchBox->setVisible(m_firms.size() >= 8);
    m_firmsGrid->setVisible(!m_firms.isEmpty());
    m_noFirms->setVisible(m_firms.isEmpty());
    m_filling = false;
}

QCoro::Task<> SupervisorAppsDialog::openFirmDialog(QJsonObject firm)
{
    if (m_loading || m_saving)
        co_return;
    QPointer<SupervisorAppsDialog> self(this);
    const QJsonObject ownerRow = m_usersById.value(firmOwnerId(firm));
    const QString ownerApl = ownerRow.contains(QStringLiteral("apl")) ? server::ApiClient::valueText(ownerRow.value(QStringLiteral("apl")))
                                                                      : m_allowedApl;
    QCoro::Task<bool> showing = showSupervisorFirmDialog(this, m_api, m_token, m_userId, firm, m_operators, m_links, m_allowedApl, ownerApl,
                                                          m_services.firmTabs);
    const bool changed = co_await showing;
    if (!self)
        co_return;
    if (changed) {
        QCoro::Task<> reloading = loadData();
        co_await reloading;
    }
    if (self && self->m_tab == 1)
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->m_firmsGrid->setFocus(Qt::OtherFocusReason);
        });
}

QCoro::Task<> SupervisorAppsDialog::unlinkOtherUserFirm(QJsonObject firm)
{
    QPointer<SupervisorAppsDialog> self(this);
    const QString firmId = rowValue(firm, QStringLiteral("firm_id"));
    const QString name = rowValue(firm, QStringLiteral("naziv"));
    const QString text = QStringLiteral("Ukloniti vezu sa firmom ") + firmId + (name.isEmpty() ? QString() : QStringLiteral(" - ") + name)
                         + QStringLiteral("?\n\nFirma i njeni podaci neće biti obrisani.");
    QCoro::Task<bool> asking = supervisorConfirm(this, QStringLiteral("unlinkFirmQuestion"), QStringLiteral("Ukloni vezu"), text,
                                                 QStringLiteral("Odustani"), QStringLiteral("Ukloni vezu"));
    const bool yes = co_await asking;
    if (!self || !yes)
        co_return;
    m_saving = true;
    updateChrome();
    std::exception_ptr failure;
    try {
        const server::SifarniciApiClient api(m_serverUrl);
        QFuture<QJsonObject> removing = api.unlinkFirmAccess(firmId, m_token);
        co_await removing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_saving = false;
    if (failure) {
        m_error = exceptionText(failure);
        refresh();
        co_return;
    }
    QCoro::Task<> reloading = loadData();
    co_await reloading;
}

QCoro::Task<> SupervisorAppsDialog::addOperatorsToAllFirms()
{
    if (m_loading || m_saving)
        co_return;
    QPointer<SupervisorAppsDialog> self(this);
    QList<QJsonObject> firms = m_firms;
    std::stable_sort(firms.begin(), firms.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return server::ApiClient::valueText(a.value(QStringLiteral("firm_id"))) < server::ApiClient::valueText(b.value(QStringLiteral("firm_id")));
    });
    if (firms.isEmpty()) {
        setError(QStringLiteral("Korisnik nema evidentiranih firmi."));
        co_return;
    }
    if (m_operators.isEmpty()) {
        setError(QStringLiteral("Korisnik nema evidentiranih operatera."));
        co_return;
    }
    const QString userId = m_userId.trimmed();
    const auto selected = [&firms, userId](bool others) {
        QList<QJsonObject> out;
        for (const QJsonObject& f : firms) {
            const QString owner = firmOwnerId(f);
            if (!owner.isEmpty() && (owner == userId || others))
                out.append(f);
        }
        return out;
    };
    // The options: change the letters of existing links, and visit the firms of other owners too.
    auto* options = new ZuvConfirmDialog;
    options->setObjectName(QStringLiteral("addAllFirmsOptions"));
    options->setTitle(QStringLiteral("Dodaj operatere svim firmama"));
    options->setMaximumDialogWidth(620);
    auto* content = new QWidget(options);
    auto* layout = new QVBoxLayout(content);
    auto* changeApl = new QCheckBox(QStringLiteral("Promeni aplikacije postojećim operaterima"), content);
    auto* others = new QCheckBox(QStringLiteral("Proveri operatere i kod firmi koje imaju drugog vlasnika"), content);
    changeApl->setObjectName(QStringLiteral("addAllChangeApl"));
    others->setObjectName(QStringLiteral("addAllOtherOwners"));
    auto* count = new QLabel(content);
    count->setObjectName(QStringLiteral("addAllCount"));
    auto* onlyNew = new QLabel(QStringLiteral("Operater će biti dodat samo firmi sa kojom još nije povezan."), content);
    auto* aplNote = new QLabel(content);
    for (QLabel* l : {count, onlyNew, aplNote})
        l->setWordWrap(true);
    layout->addWidget(changeApl);
    layout->addWidget(others);
    layout->addSpacing(12);
    layout->addWidget(count);
    layout->addSpacing(8);
    layout->addWidget(onlyNew);
    layout->addSpacing(8);
    layout->addWidget(aplNote);
    options->setContent(content);
    options->addCloseAction(QStringLiteral("Odustani"), false);
    QPushButton* go = options->addCloseAction(QStringLiteral("Nastavi"), true, ZuvConfirmDialog::ActionStyle::Filled);
    const int operatorCount = static_cast<int>(m_operators.size());
    const auto redraw = [=] {
        const qsizetype n = selected(others->isChecked()).size();
        count->setText(QStringLiteral("Za ") + QString::number(n) + QStringLiteral(" firmi biće provereno svih ") + QString::number(operatorCount)
                       + QStringLiteral(" operatera."));
        aplNote->setText(changeApl->isChecked()
                             ? QStringLiteral("Postojećim operaterima biće promenjene aplikacije prema trenutno čekiranim aplikacijama sa ovog ekrana.")
                             : QStringLiteral("Postojeće aplikacije i ostale dozvole operatera na firmama neće biti menjane."));
        go->setEnabled(n > 0);
    };
    connect(changeApl, &QCheckBox::toggled, options, redraw);
    connect(others, &QCheckBox::toggled, options, redraw);
    redraw();
    ZuvDialogSurface* asking = showSupervisorDialog(this, [options](ZuvDialogSurface*) { return options; }, false);
    QPointer<QCheckBox> changeAplBox(changeApl);
    QPointer<QCheckBox> othersBox(others);
    bool change = false;
    bool includeOthers = false;
    connect(asking, &ZuvDialogSurface::aboutToClose, this, [&change, &includeOthers, changeAplBox, othersBox] {
        change = changeAplBox && changeAplBox->isChecked();
        includeOthers = othersBox && othersBox->isChecked();
    });
    QCoro::Task<QVariant> answering = zuvDialogResult(asking);
    const QVariant answer = co_await answering;
    if (!self || !answer.toBool())
        co_return;
    QCoro::Task<bool> savingFirst = saveChanges(false, false);
    const bool savedFirst = co_await savingFirst;
    if (!self || !savedFirst)
        co_return;
    const QList<QJsonObject> visit = selected(includeOthers);
    m_saving = true;
    m_error.clear();
    refresh();
    int added = 0;
    int changedApl = 0;
    int existing = 0;
    bool wrote = false;
    std::exception_ptr failure;
    const server::ApiClient api = m_api;
    const QString token = m_token;
    const QString allowed = m_allowedApl;
    QList<QPointer<SupervisorOperRow>> operators(m_operators.begin(), m_operators.end());
    try {
        for (const QJsonObject& firm : visit) {
            const QString firmId = rowValue(firm, QStringLiteral("firm_id"));
            if (firmId.isEmpty())
                continue;
            QFuture<QList<QJsonObject>> listing = api.adminTableList(QStringLiteral("nvx_olink"), token, firmId, userId);
            const QList<QJsonObject> links = co_await listing;
            QMap<QString, QJsonObject> byOper;
            for (const QJsonObject& l : links) {
                if (!rowValue(l, QStringLiteral("oper_id")).isEmpty())
                    byOper.insert(rowValue(l, QStringLiteral("oper_id")), l);
            }
            const bool hasYear = boolFromValue(firm.value(QStringLiteral("db_has_year")));
            for (const QPointer<SupervisorOperRow>& row : operators) {
                if (!row)
                    continue;
                const QString letters = filterAllowedApl(row->apl, allowed);
                const QString operId = row->operId;
                if (!byOper.contains(operId)) {
                    const QJsonObject link = newOperatorLinkRow(userId, firmId, operId, letters, row->readonly, hasYear);
                    QFuture<QJsonObject> inserting = api.adminTableSave({}, link, QStringLiteral("nvx_olink"), token);
                    co_await inserting;
                    wrote = true;
                    byOper.insert(operId, QJsonObject{{"user_id", userId}, {"firm_id", firmId}, {"oper_id", operId}, {"apl", letters}});
                    ++added;
                } else {
                    ++existing;
                    if (change && normalizeApl(byOper.value(operId).value(QStringLiteral("apl"))) != letters) {
                        QFuture<QJsonObject> updating = api.adminTableSave(
                            QJsonObject{{"user_id", userId}, {"firm_id", firmId}, {"oper_id", operId}}, QJsonObject{{"apl", letters}},
                            QStringLiteral("nvx_olink"), token);
                        co_await updating;
                        wrote = true;
                        ++changedApl;
                    }
                }
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_saving = false;
    if (failure) {
        const QString text = QStringLiteral("Dodavanje operatera svim firmama nije uspelo: ") + exceptionText(failure);
        // What was written stays written: the console shows it as the server holds it.
        if (wrote) {
            QCoro::Task<> reloading = loadData();
            co_await reloading;
            if (!self)
                co_return;
        }
        setError(text);
        co_return;
    }
    refresh();
    const QString summary = QStringLiteral("Dodato veza operater–firma: ") + QString::number(added) + QStringLiteral(".\n")
                            + QStringLiteral("Promenjene aplikacije postojećim operaterima: ") + QString::number(changedApl) + QStringLiteral(".\n")
                            + QStringLiteral("Već postojeće veze: ") + QString::number(existing) + u'.';
    ZuvDialogSurface* done = showSupervisorDialog(this, [summary](ZuvDialogSurface*) {
        auto* dialog = new ZuvConfirmDialog;
        dialog->setObjectName(QStringLiteral("addAllFirmsDone"));
        dialog->setTitle(QStringLiteral("Dodavanje završeno"));
        dialog->setText(summary);
        dialog->addCloseAction(QStringLiteral("U redu"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        return dialog;
    });
    QCoro::Task<QVariant> closing = zuvDialogResult(done);
    co_await closing;
    if (self && wrote) {
        QCoro::Task<> reloading = loadData();
        co_await reloading;
    }
}

SupervisorReportData SupervisorAppsDialog::reportData() const
{
    SupervisorReportData data;
    data.userId = m_userId;
    data.userRow = m_userRow;
    data.firms = m_firms;
    for (const SupervisorOperRow* r : m_operators)
        data.operators.append({r->operId, r->fullName.isEmpty() ? r->userName : r->fullName, r->email});
    data.links = m_links;
    data.usersById = m_usersById;
    data.allowedApl = m_allowedApl;
    return data;
}

QCoro::Task<> SupervisorAppsDialog::previewReport()
{
    if (m_loading || m_saving)
        co_return;
    m_error.clear();
    updateChrome();
    QCoro::Task<> showing = showSupervisorReportPreview(this, reportData());
    co_await showing;
}

} // namespace zuv::admin
