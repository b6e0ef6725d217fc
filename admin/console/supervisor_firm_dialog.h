#pragma once

// "Firma — Operateri, Baza podataka i API": one firm of the console with its linked operators, their
// applications and read-only flag per firm; operators are linked one by one or all at once and
// unlinked the same way.

#include "admin/console/supervisor_apps_data.h"
#include "admin/databases/supervisor_firm_database_panel.h"
#include "app/server/api_client.h"

#include <QFrame>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>

#include <functional>

#include <QCoro/QCoroTask>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace zuv {
class ZuvDialogSurface;
class ZuvTable;
}

namespace zuv::admin {

// The owner of a firm row: the first non-empty of vlasnik_id, vlasnik, owner_user_id, user_id.
QString firmOwnerId(const QJsonObject& firm);
// "id · name · address · city · PIB: pib" of a user row, empty parts left out.
QString ownerSummary(const QJsonObject& user);

// What a tab of the firm's dialog that another subsystem builds is given. `owner`: the firm row's
// vlasnik_id is the console's user; `ownerApl`: the owner's application letters.
struct SupervisorFirmContext
{
    server::ApiClient api;
    QString token;
    QString userId;
    QJsonObject firm;
    bool owner = false;
    QString ownerApl;
};
// The tabs "API - za druge aplikacije" and "Osnovni podaci", which other subsystems offer: the
// page for one firm, built the first time its tab is shown; it reports its work through `busy`
// (the dialog is locked meanwhile) and a write through `changed` (the fields written, if any).
// The console is handed them by whoever opens it; a tab it was not given says so on its page.
enum class SupervisorFirmTab { Api, BasicData };
using SupervisorFirmTabBuilder = std::function<QWidget*(QWidget* parent, const SupervisorFirmContext& firm, std::function<void(bool)> busy,
                                                        std::function<void(const QJsonObject&)> changed)>;
using SupervisorFirmTabs = QHash<SupervisorFirmTab, SupervisorFirmTabBuilder>;


class SupervisorFirmDialog : public QFrame
{
    Q_OBJECT
public:
    SupervisorFirmDialog(server::ApiClient api, QString token, QString userId, QJsonObject firm,
                         QList<SupervisorOperRow*> operators, const QList<QJsonObject>& links, QString allowedApl,
                         QString ownerApl, SupervisorFirmTabs tabs, ZuvDialogSurface* surface, QWidget* parent = nullptr);

    QCoro::Task<> addOperator(SupervisorOperRow* row);
    QCoro::Task<> chooseAndAddOperator();
    QCoro::Task<> addAllOperators();
    QCoro::Task<> deleteOperator(SupervisorOperRow* row);
    QCoro::Task<> deleteAllOperators();
    QCoro::Task<> editOperatorRights(QString operId);

    const QList<QJsonObject>& links() const { return m_links; }
    QList<SupervisorOperRow*> linkedOperators() const;
    QList<SupervisorOperRow*> remainingOperators() const;
    bool busy() const { return m_busy; }
    bool changed() const { return m_changed; }
    QString error() const { return m_error; }
    QString message() const { return m_message; }
    ZuvTable* grid() const { return m_grid; }
    // The tabs in the order of their pages: 0 operators, 1 database, 2 API, 3 basic data (shown first).
    // A page other than the operators' is built the first time its tab shows and then kept.
    void showTab(int tab);
    int tab() const { return m_tab; }
    // "Baza podataka".
    void showDatabaseTab() { showTab(1); }
    bool locked() const { return m_busy || m_databaseBusy || m_apiBusy || m_basicBusy; }
    SupervisorFirmDatabasePanel* databasePanel() const { return m_databasePanel; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followMainWindow();
    void refresh();
    void keepCloseAfter(QWidget* page);
    QString firmId() const;
    QString shownFirmId() const;
    QString firmName() const;
    std::optional<QJsonObject> linkOf(const QString& operId) const;
    void forgetLinksOf(const QString& operId);
    QCoro::Task<bool> confirm(QString title, QString text, QString yes);

    server::ApiClient m_api;
    QString m_token;
    QString m_userId;
    QJsonObject m_firm;
    QList<QPointer<SupervisorOperRow>> m_operators;
    QList<QJsonObject> m_links;
    QString m_allowedApl;
    QString m_ownerApl;
    SupervisorFirmTabs m_tabs;
    QPointer<ZuvDialogSurface> m_surface;
    bool m_busy = false;
    bool m_editing = false;
    bool m_changed = false;
    QString m_error;
    QString m_message;

    QLabel* m_errorLabel = nullptr;
    QLabel* m_messageLabel = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_addAll = nullptr;
    QPushButton* m_deleteAll = nullptr;
    QPushButton* m_close = nullptr;
    ZuvTable* m_grid = nullptr;
    QPushButton* m_tabOperators = nullptr;
    QPushButton* m_tabDatabase = nullptr;
    QPushButton* m_tabButtons[4] = {};
    QWidget* m_tabPages[4] = {};
    int m_tab = 3;
    QStackedWidget* m_pages = nullptr;
    QPointer<SupervisorFirmDatabasePanel> m_databasePanel;
    // While the panel reports busy the tabs, "Zatvori" and Esc keep the dialog open on it.
    bool m_databaseBusy = false;
    bool m_apiBusy = false;
    bool m_basicBusy = false;
};

// Shows the firm's dialog; true when something was written.
QCoro::Task<bool> showSupervisorFirmDialog(QWidget* context, server::ApiClient api, QString token, QString userId,
                                           QJsonObject firm, QList<SupervisorOperRow*> operators, QList<QJsonObject> links,
                                           QString allowedApl, QString ownerApl, SupervisorFirmTabs tabs);

} // namespace zuv::admin
