#pragma once

// "Firme i operateri": the registry of the user's own server (else of the central server) as its
// main operator edits it: the firms with their marks and legacy links, the operators, the add and
// edit dialog, the deletion of an operator, the preparation for the legacy link and its folder.

#include <QFrame>
#include <QJsonObject>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QCheckBox;

namespace zuv {
class ZuvBusyIndicator;
class ZuvDialogSurface;
class ZuvTable;
}

namespace zuv::admin {

class SupervisorRegistryPanel : public QFrame
{
    Q_OBJECT
public:
    SupervisorRegistryPanel(QString serverUrl, QString authorization, QString userId, ZuvDialogSurface* surface,
                            QWidget* parent = nullptr);

    // Once at the start: the supervisor connection, the preferences, the first load.
    QCoro::Task<> connectRegistry();
    // Fetches "state" and rebuilds rows, selection and marks; a failure goes to the caller.
    QCoro::Task<> reload();
    // An action with `busy` set, then a reload; a failure shows in the error line.
    QCoro::Task<> run(std::function<QCoro::Task<>()> action);
    QCoro::Task<> prepare();
    QCoro::Task<> chooseRoot();
    // The folder chosen by chooseRoot (an outside chooser); tests give it directly.
    QCoro::Task<> useRoot(QString folder);
    QCoro::Task<> setLegacyLink(bool on);
    QCoro::Task<> edit(bool firm, std::optional<QJsonObject> row);
    QCoro::Task<> deleteOperator(QJsonObject row);
    QCoro::Task<> copyZuvCodes();
    // "Prenesi baze označenih firmi": the year, the checks, the confirmation, the firms one by one.
    QCoro::Task<> transfer();
    const QString& lastBatchResult() const { return m_lastBatchResult; }
    void toggleMark(const QString& firmId);
    void setAllMarked(bool on);

    // One protocol call on the server in use.
    QCoro::Task<QJsonObject> api(QString operation, std::optional<QJsonObject> body = std::nullopt);

    const QString& server() const { return m_server; }
    bool busy() const { return m_busy; }
    bool local() const;
    bool prepared() const;
    bool legacyLink() const { return m_legacyLink; }
    const QString& legacyRoot() const { return m_legacyRoot; }
    const QString& error() const { return m_error; }
    const QList<QJsonObject>& firms() const { return m_firms; }
    const QList<QJsonObject>& operators() const { return m_operators; }
    const QStringList& markedFirmIds() const { return m_marked; }
    std::optional<QString> selectedFirmId() const { return m_selectedFirm; }
    std::optional<QString> selectedOperId() const { return m_selectedOper; }
    QString pref() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The tables' column widths for their present width.
    struct RegistryColumnWidths
    {
        int name = 0;
        int half = 0;
        int firmActions = 0;
        int operActions = 0;
    };
    RegistryColumnWidths columnWidths() const;

private:
    void buildFrame();
    void updateChrome();
    void fillTables();
    void giveKeysBack(QPointer<QWidget> holder);
    // `markNo`: a question that deletes or replaces marks "Otkaži" first, so a quick Enter keeps.
    QCoro::Task<bool> confirm(QString title, QString message, bool markNo = false);

    QString m_centralUrl;
    QString m_authorization;
    QString m_userId;
    QPointer<ZuvDialogSurface> m_surface;

    QString m_server;
    QString m_token;
    QJsonObject m_registry;
    QList<QJsonObject> m_firms;
    QList<QJsonObject> m_operators;
    QStringList m_marked; // in the order of marking
    std::optional<QString> m_selectedFirm;
    std::optional<QString> m_selectedOper;
    int m_pendingOperIndex = -1;
    bool m_editing = false;
    bool m_busy = true;
    bool m_legacyLink = false;
    QString m_error;
    QString m_legacyRoot;
    bool m_filling = false;
    QString m_lastBatchResult;

    QLabel* m_title = nullptr;
    QStackedWidget* m_pages = nullptr;
    QLabel* m_errorLabel = nullptr;
    QPushButton* m_prepare = nullptr;
    QPushButton* m_addFirm = nullptr;
    QPushButton* m_addOperator = nullptr;
    QPushButton* m_root = nullptr;
    QPushButton* m_link = nullptr;
    QLabel* m_rootLine = nullptr;
    QPushButton* m_copyCodes = nullptr;
    QPushButton* m_transfer = nullptr;
    ZuvBusyIndicator* m_spinner = nullptr;
    ZuvTable* m_firmsTable = nullptr;
    ZuvTable* m_operatorsTable = nullptr;
    QCheckBox* m_markAll = nullptr;
    QPoint m_lastPress;
    QPushButton* m_close = nullptr;
};

// Shows the panel (a press beside it does not close it) and completes when it has closed.
QCoro::Task<> showSupervisorRegistry(QWidget* context, QString serverUrl, QString authorization, QString userId);

} // namespace zuv::admin
