#pragma once

#include "app/session/app_session.h"
#include "ui/desktop/zuv_desktop_session.h"

#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace zuv {

// One module the selector can offer.
struct AppModuleInfo
{
    QString code;
    QString title;
    QString subtitle;
};

// Module pages register themselves here; the selector offers a module only when the operator's
// letters allow it and its page exists in this build.
class ZuvModuleRegistry
{
public:
    using PageBuilder = std::function<QWidget*(const AppSession& session, bool exitOnBack)>;
    static void registerPage(const QString& code, PageBuilder builder);
    static PageBuilder page(const QString& code);
    static void clearForTests();
};

// "Izbor aplikacije": the modules of the open firm and year, the year switch and the way back to
// the firm choice.
class AppSelectorScreen : public QWidget
{
    Q_OBJECT
public:
    AppSelectorScreen(AppSession session, bool exitOnBack, QWidget* parent = nullptr);

    // Every module the letters allow, in the fixed order, whether or not its page exists.
    static QList<AppModuleInfo> allowedModules(const AppSession& session);
    // Those of allowedModules whose page is registered.
    static QList<AppModuleInfo> offeredModules(const AppSession& session);

    const AppSession& session() const { return m_session; }
    QString yearError() const;
    QCoro::Task<> setYear(QString year);
    // The start-up checks of the open firm and year in their status dialog; false sends the operator
    // back to the firm choice.
    QCoro::Task<bool> prepareStartup();
    bool startupRunning() const { return m_startupRunning; }
    QListWidget* moduleList() const { return m_modules; }
    // What the desktop and the operator's preferences read of the session.
    ZuvDesktopSession desktopSession() const;
    // "Podešavanje prikaza" over the selector; completes when it closes.
    QCoro::Task<> openDisplaySettings();

    // Asks before the year changes; tests answer it.
    using YearConfirmation = std::function<QCoro::Task<bool>(QWidget* context, QString year)>;
    static void setYearConfirmation(YearConfirmation confirmation);

signals:
    void returnToFirmChoice(const zuv::AppSession& session);
    void moduleOpened(const QString& code);

private:
    void rebuild();
    void openModule(const QString& code);

    AppSession m_session;
    bool m_exitOnBack;
    bool m_switching = false;
    bool m_leaving = false;
    bool m_startupRunning = false;
    QString m_yearError;
    QLabel* m_firm = nullptr;
    QLabel* m_operator = nullptr;
    QComboBox* m_year = nullptr;
    QLabel* m_yearErrorLabel = nullptr;
    QLabel* m_noYears = nullptr;
    QListWidget* m_modules = nullptr;
    QLabel* m_empty = nullptr;
};

} // namespace zuv
