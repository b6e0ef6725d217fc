#pragma once

#include "app/session/app_session.h"
#include "platform/zuv_scoped_override.h"
#include "ui/widgets/zuv_icon.h"

#include <QList>
#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace zuv {

// One module the selector can offer.
struct AppModuleInfo
{
    QString code;
    QString title;
    QString subtitle;
    // The picture of its card and of its desktop entry.
    ZuvIcon icon = ZuvIcon::Description;
};

// Module pages register themselves here; the selector offers a module only when the operator's
// letters allow it and its page exists in this build. It sits below the modules and the shell,
// so that a module joins the selector without knowing it.
class ZuvModuleRegistry
{
public:
    using PageBuilder = std::function<QWidget*(const AppSession& session, bool exitOnBack)>;
    static void registerPage(const QString& code, PageBuilder builder);
    static PageBuilder page(const QString& code);
    // Tests: no page registered, or the pages as they are, and those before it back when the
    // override goes, whatever the test registered meanwhile.
    static ZuvScopedOverride freshForTests();
    static ZuvScopedOverride keepForTests();

    // Every module the letters allow, in the fixed order, whether or not its page exists.
    static QList<AppModuleInfo> allowedModules(const AppSession& session);
    // Those of allowedModules whose page is registered.
    static QList<AppModuleInfo> offeredModules(const AppSession& session);

    // How a "dictionary:" window is built (name, session, title): the code-list pages' builder,
    // which the shell gives every window (ZuvModuleServices).
    using DictionaryPageBuilder =
        std::function<QWidget*(const QString& name, const AppSession& session, const QString& title, QWidget* parent)>;

    // The VAT screen's page of the finance menu's "fin.pdv", which the shell gives every window
    // (ZuvModuleServices, zuvModulePdvPage).
    using PdvPageBuilder = std::function<QWidget*(const AppSession& session, QWidget* parent)>;

    // The e-invoice window's strip that warns when the firm's state service API key (service
    // "ERAC" or "ZEVA") belongs to another company (ZuvModuleServices, zuvServiceKeyBanner).
    using ServiceKeyBannerBuilder = std::function<QWidget*(const AppSession& session, const QString& service, QWidget* parent)>;

    // The shell keeps the main window maximised while a wide view runs and puts it back after
    // (ZuvModuleServices, zuvRunMaximized).
    using MaximizedRunner = std::function<QCoro::Task<void>(std::function<QCoro::Task<void>()> view)>;
};

} // namespace zuv
