/*
 * Declares a frame that runs a firm's database operations as coroutines and exposes their state to
 * its host and to tests through getters. The host passes the firm as JSON, the allowed letters and
 * a callback taking a bool. Loading the years and running an operation are separate states:
 * loading() reads one flag, while busy() combines four. The year list, the selected year and the
 * deletion choices are shared by the operations and the widgets.
 */
#pragma once

// "Baza podataka" of the supervisor's firm dialog: the firm's business years on the server, the
// archive and transfer tools, a new business year, the previous year's code lists, the opening
// balance transfers and the deletions. Every operation is a server call that the panel awaits; the
// panel keeps nothing on the workstation.

#include "admin/databases/selected_business_year.h"
#include "app/server/api_client.h"

#include <QFrame>
#include <QJsonObject>
#include <QPointer>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace zuv {
class ZuvBusyIndicator;
}

namespace zuv::admin {

class SupervisorFirmDatabasePanel : public QFrame
{
    Q_OBJECT
public:
    SupervisorFirmDatabasePanel(server::ApiClient api, QString baseUrl, QString token, QJsonObject firm, QString allowedApl,
                                std::function<void(bool)> onBusyChanged, QWidget* parent = nullptr);

    QCoro::Task<> loadDatabaseInfo();
    QCoro::Task<> openNewBusinessYearDialog();
    QCoro::Task<> copyPreviousYearDictionaries();
    QCoro::Task<> openPsDialog(bool goods);
    QCoro::Task<> runDatabaseDelete();
    QCoro::Task<> openDatabaseTool(bool archive, bool restore);

    // Returns a reference to the panel's own list, so a caller that compares the years before and
    // after an operation has to take a copy first.
    const QStringList& years() const { return m_years; }
    QString selectedYear() const { return m_selectedYear; }
    void selectYear(const QString& year);
    bool hasYearDatabase() const { return m_hasYearDatabase; }
    bool loading() const { return m_loading; }
    // True while a deletion, a copy, a year creation or a database tool is under way. A running
    // load is not included, so code that needs an idle panel checks loading() as well.
    bool busy() const { return m_deleting || m_copying || m_creating || m_databaseToolOpen; }
    QString errorText() const { return m_errorText; }
    const DatabaseDeleteChoices& deleteChoices() const { return m_choices; }
    void setDeleteChoice(DatabaseDeleteChoice which, bool on);

private:
    void refresh();
    std::optional<QString> previousDatabaseYear() const;
    // Trims on every call, so m_firmId itself may hold surrounding spaces.
    QString firmId() const { return m_firmId.trimmed(); }
    QString firmName() const;

    server::ApiClient m_api;
    QString m_baseUrl;
    QString m_token;
    QJsonObject m_firm;
    QString m_allowedApl;
    std::function<void(bool)> m_onBusyChanged;

    QString m_firmId;
    QStringList m_years;
    bool m_hasYearDatabase = true;
    QString m_selectedYear;
    bool m_loading = false;
    bool m_deleting = false;
    bool m_copying = false;
    bool m_creating = false;
    bool m_databaseToolOpen = false;
    QString m_errorText;
    DatabaseDeleteChoices m_choices;
    bool m_lastReportedBusy = false;
    int m_loadSeq = 0;

    ZuvBusyIndicator* m_loadingMark = nullptr;
    QWidget* m_yearRow = nullptr;
    QComboBox* m_yearCombo = nullptr;
    QWidget* m_baseRow = nullptr;
    QLineEdit* m_baseField = nullptr;
    QList<QPushButton*> m_archiveButtons;
    QWidget* m_openingCard = nullptr;
    QPushButton* m_newYear = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_psGoods = nullptr;
    QPushButton* m_psFinance = nullptr;
    QPushButton* m_deleteToggle = nullptr;
    QWidget* m_deleteSection = nullptr;
    QHash<int, QCheckBox*> m_choiceBoxes;
    QHash<int, QWidget*> m_choiceCards;
    QLabel* m_deleteError = nullptr;
    QPushButton* m_deleteButton = nullptr;
    bool m_refreshing = false;
};

} // namespace zuv::admin
