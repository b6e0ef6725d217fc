#pragma once

// The firms tab of the console: the user's firms the search shows, the firm's dialog, and the
// removal of the user's link to a firm of another owner.

#include "admin/console/supervisor_apps_data.h"
#include "admin/console/supervisor_firm_dialog.h"
#include "app/server/api_client.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QWidget>

#include <QCoro/QCoroTask>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zuv {
class ZuvTable;
}

namespace zuv::admin {

// What the firms tab reads from the console that holds it, and what it asks of it.
class SupervisorFirmsHost
{
public:
    virtual bool loading() const = 0;
    virtual bool saving() const = 0;
    virtual int tab() const = 0;
    virtual const QList<QJsonObject>& firms() const = 0;
    virtual const QMap<QString, QJsonObject>& usersById() const = 0;
    virtual const QList<SupervisorOperRow*>& operators() const = 0;
    virtual const QList<QJsonObject>& links() const = 0;
    virtual QString allowedApl() const = 0;
    // Reloads everything.
    virtual QCoro::Task<> loadData() = 0;
    // Holds or frees the console's actions while the tab writes; the caller shows the change.
    virtual void setSaving(bool saving) = 0;
    virtual void updateChrome() = 0;
    // The console's error line, then the console shown again.
    virtual void setError(const QString& text) = 0;

protected:
    ~SupervisorFirmsHost() = default;
};

// Where the tab's writes go and what the firm dialog is given.
struct SupervisorFirmsAccess
{
    server::ApiClient api;
    QString serverUrl;
    QString token;
    QString userId;
    SupervisorFirmTabs firmTabs;
};

class SupervisorFirmsTab : public QWidget
{
    Q_OBJECT
public:
    // console: what the tab's dialogs open over.
    SupervisorFirmsTab(SupervisorFirmsHost& host, SupervisorFirmsAccess access, QWidget* console, QWidget* parent);

    ZuvTable* grid() const { return m_grid; }
    // The firms the search shows, in the console's order.
    QList<QJsonObject> visibleFirms() const;
    int selectedFirmIndex() const { return m_selectedFirmIndex; }
    void setFirmSearch(const QString& text);
    // The owner column shows while any firm has another owner than the user.
    bool showOwnerColumn() const;
    QCoro::Task<> openFirmDialog(QJsonObject firm);
    QCoro::Task<> unlinkOtherUserFirm(QJsonObject firm);

    // The grid from the console's firms, the selection kept.
    void fill();
    // The name column's width for the grid's present width: what the others leave, 220 at least.
    int nameWidth() const;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The tab's actions held while the console saves.
    void showSaving(bool saving);

signals:
    void externalLinksRequested();
    void exitRequested();

private:
    SupervisorFirmsHost& m_host;
    const SupervisorFirmsAccess m_access;
    QWidget* const m_console;
    QString m_firmSearch;
    int m_selectedFirmIndex = 0;
    QList<QJsonObject> m_shownFirms;
    bool m_filling = false;

    ZuvTable* m_grid = nullptr;
    QLineEdit* m_searchBox = nullptr;
    QWidget* m_searchHolder = nullptr;
    QPushButton* m_linkExternal = nullptr;
    QLabel* m_noFirms = nullptr;
    QPushButton* m_refresh = nullptr;
    QPushButton* m_exit = nullptr;
};

} // namespace zuv::admin
