#pragma once

// "Operateri, firme i baze podataka": the main operator's console over the central admin tables.
// The operators tab edits the operators' e-mail, application letters and read-only flag in one
// grid and saves the changed rows; the firms tab lists the user's firms.

#include "admin/console/supervisor_apps_data.h"
#include "admin/console/supervisor_apps_firms.h"
#include "admin/console/supervisor_console.h"
#include "admin/console/supervisor_firm_dialog.h"
#include "admin/console/supervisor_report.h"
#include "app/server/api_client.h"

#include <QFrame>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QFuture>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QTableWidgetItem;

namespace zuv {
class ZuvBusyIndicator;
class ZuvDialogSurface;
}

namespace zuv::admin {

class SupervisorOperatorsGrid;

// What the console opens that other subsystems build, handed in by whoever opens it; a part it was
// not given says so where the user asks for it.
struct SupervisorConsoleServices
{
    // "Eksterni operateri i pristupi": true when the dialog changed anything (the console then
    // reloads).
    std::function<QCoro::Task<bool>(QWidget* context, QString serverUrl, QString token, QString userId)> externalLinks;
    // The firm dialog's tabs "API - za druge aplikacije" and "Osnovni podaci".
    SupervisorFirmTabs firmTabs;
};

class SupervisorAppsDialog : public QFrame, private SupervisorFirmsHost
{
    Q_OBJECT
public:
    SupervisorAppsDialog(QString serverUrl, QString token, QString userId, SupervisorConsoleServices services,
                         ZuvDialogSurface* surface, QWidget* parent = nullptr);
    ~SupervisorAppsDialog() override;

    // Reloads everything; a load that a newer one overtook appends nothing.
    QCoro::Task<> loadData() override;
    // "Uređivanje firmi, operatera i prenos iz ZUV-a": the registry panel, then a reload.
    QCoro::Task<> openRegistry();
    // True when there was nothing to save or every changed row was saved.
    QCoro::Task<bool> saveChanges(bool showNoChangesMessage = true, bool showSuccessMessage = true);

    bool loading() const override { return m_loading; }
    bool saving() const override { return m_saving; }
    QString error() const { return m_error; }
    QString transientMessage() const;
    const QList<SupervisorOperRow*>& operators() const override { return m_operators; }
    const QList<QJsonObject>& firms() const override { return m_firms; }
    const QList<QJsonObject>& links() const override { return m_links; }
    QString allowedApl() const override { return m_allowedApl; }
    bool allowedAplDefaulted() const { return m_allowedAplDefaulted; }
    QString selectedOperId() const { return m_selectedOperId; }
    int tab() const override { return m_tab; }
    QString titleText() const;
    QList<SupervisorOperRow*> visibleOperators() const;
    SupervisorOperRow* operatorById(const QString& operId) const;
    QTableWidget* operatorsGrid() const;
    // The rows linked to a firm, sorted by operator id; the first link of a firm and an operator.
    QList<SupervisorOperRow*> operatorsForFirm(const QString& firmId) const;
    std::optional<QJsonObject> linkFor(const QString& firmId, const QString& operId) const;

    void setTab(int tab);
    void selectOperator(const QString& operId);
    void moveOperatorSelection(int delta);
    void toggleApp(SupervisorOperRow* row, QChar letter, bool on);
    void toggleApplicationColumn(QChar letter, bool on);
    void toggleReadonly(SupervisorOperRow* row, bool value);
    void toggleReadonlyColumn(bool value);
    void checkAllApplications();
    void uncheckAllApplications();
    Qt::CheckState applicationColumnValue(QChar letter) const;
    Qt::CheckState readonlyColumnValue() const;
    // The operator details dialog of the row (nothing while loading or saving).
    QCoro::Task<> openOperatorDetails(SupervisorOperRow* row);
    // The operator's pending activation code ("Proveri"; nothing while loading or saving).
    QCoro::Task<> openActivationCodeCheck(SupervisorOperRow* row);
    // The operator's registered devices ("Uređaji"; nothing while loading or saving).
    QCoro::Task<> openOperatorDevices(SupervisorOperRow* row);

    // The firms tab's (its firm dialog, and whether its owner column shows).
    QCoro::Task<> openFirmDialog(QJsonObject firm);
    bool showFirmOwnerColumn() const;
    // "Izveštaj": the preview of "Firme i operateri" over a copy of the loaded data.
    QCoro::Task<> previewReport();
    SupervisorReportData reportData() const;
    // The external operators' dialog (on a local server only a note); a reload when it changed anything.
    QCoro::Task<> openExternalLinks();
    // "Dodaj operatere svim firmama": links every operator to every selected firm.
    QCoro::Task<> addOperatorsToAllFirms();

    // The first of the keys whose trimmed value is not empty.
    static QString textOf(const QJsonObject& row, const QStringList& keys);

signals:
    void loaded();
    void saved(bool ok);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const QMap<QString, QJsonObject>& usersById() const override { return m_usersById; }
    void setSaving(bool saving) override { m_saving = saving; }
    void buildFrame();
    void followMainWindow();
    QWidget* buildOperatorsPage();
    void refresh();
    void placeEmailGrants();
    void fillOperatorsGrid();
    void updateOperatorRow(SupervisorOperRow* row);
    void updateSummaryRow();
    void updateChrome() override;
    void showTransient(const QString& text);
    void setError(const QString& text) override;
    // "Dodaj operatere svim firmama": the options asked; nothing when cancelled.
    struct AddAllOptions
    {
        bool changeApl = false;
        bool otherOwners = false;
    };
    QCoro::Task<std::optional<AddAllOptions>> askAddAllOptions(QList<QJsonObject> firms);
    void onCellChanged(int row, int column);
    void onCellClicked(int row, int column);
    int appColumn(QChar letter) const;
    QString appLettersShown() const;

    QString m_serverUrl;
    bool m_grantsFollowScrolling = false;
    QString m_token;
    QString m_userId;
    SupervisorConsoleServices m_services;
    QPointer<ZuvDialogSurface> m_surface;
    server::ApiClient m_api;

    QList<SupervisorOperRow*> m_operators;
    QList<QJsonObject> m_firms;
    QList<QJsonObject> m_links;
    QMap<QString, QJsonObject> m_usersById;
    QJsonObject m_userRow;
    QString m_allowedApl = QString::fromUtf16(kDefaultAllowedApl);
    bool m_allowedAplDefaulted = false;
    bool m_local = false;
    bool m_loading = true;
    bool m_saving = false;
    bool m_filling = false;
    quint64 m_generation = 0;
    int m_tab = 0;
    QString m_error;
    QString m_selectedOperId;
    QString m_operatorSearch;
    QString m_transient;

    QLabel* m_title = nullptr;
    QPushButton* m_operatorsTab = nullptr;
    QPushButton* m_firmsTab = nullptr;
    QPushButton* m_external = nullptr;
    QPushButton* m_registry = nullptr;
    QStackedWidget* m_pages = nullptr;
    ZuvBusyIndicator* m_loadingIndicator = nullptr;
    QLabel* m_info = nullptr;
    QLabel* m_errorLabel = nullptr;
    QLineEdit* m_search = nullptr;
    QStackedWidget* m_gridOrEmpty = nullptr;
    SupervisorOperatorsGrid* m_grid = nullptr;
    QLabel* m_changedLabel = nullptr;
    QLabel* m_transientLabel = nullptr;
    QPushButton* m_report = nullptr;
    QPushButton* m_addAll = nullptr;
    QPushButton* m_refresh = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_exit = nullptr;
    SupervisorFirmsTab* m_firmsPage = nullptr;
    QList<SupervisorOperRow*> m_shown; // the grid's rows, in order, before the summary row
};

// Opens the console; true after "Sačuvaj promene" succeeded, false after "Izlaz" or Esc, none when
// it went away otherwise.
QCoro::Task<std::optional<bool>> showSupervisorAppsDialog(QWidget* context, QString serverUrl, QString token, QString userId,
                                                          SupervisorConsoleServices services);

} // namespace zuv::admin
