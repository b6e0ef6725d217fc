/*
 * Forwards requests from windows and pages to the function set registered for the window that
 * holds `from`. Each function looks the set up anew, then calls its one entry if that is filled
 * in. A set that was given but has that entry empty counts as missing, just like no set at all.
 * The widget builders then answer with a label carrying the logged failure, so their callers get a
 * widget to lay out either way, while the two coroutines return the failure's text or go on
 * without the service.
 */
#include "app/desktop/zuv_module_services.h"

#include "ui/desktop/zuv_services.h"

#include <QLabel>
#include <QPointer>

namespace zuv {

namespace {

// What stands where a missing service's widget would: its failure, logged and shown.
QLabel* missingServiceLabel(const QObject* from, const QString& service, QWidget* parent)
{
    auto* label = new QLabel(ZuvServices::missing(from, service).message(), parent);
    label->setObjectName(QStringLiteral("zuvMissingService"));
    label->setWordWrap(true);
    return label;
}

} // namespace

QWidget* zuvModuleDictionaryPage(const QObject* from, const QString& name, const AppSession& session, const QString& title,
                                 QWidget* parent)
{
    const ZuvModuleServices* services = ZuvServices::find<ZuvModuleServices>(from);
    if (services && services->dictionaryPage)
        return services->dictionaryPage(name, session, title, parent);
    QLabel* page = missingServiceLabel(from, QStringLiteral("Šifarnici"), parent);
    page->setAlignment(Qt::AlignCenter);
    return page;
}

QWidget* zuvModulePdvPage(const QObject* from, const AppSession& session, QWidget* parent)
{
    const ZuvModuleServices* services = ZuvServices::find<ZuvModuleServices>(from);
    if (services && services->pdvPage)
        return services->pdvPage(session, parent);
    QLabel* page = missingServiceLabel(from, QStringLiteral("Obračun PDV-a"), parent);
    page->setAlignment(Qt::AlignCenter);
    return page;
}

QWidget* zuvServiceKeyBanner(const QObject* from, const AppSession& session, const QString& service, QWidget* parent)
{
    const ZuvModuleServices* services = ZuvServices::find<ZuvModuleServices>(from);
    if (services && services->serviceKeyBanner)
        return services->serviceKeyBanner(session, service, parent);
    QLabel* strip = missingServiceLabel(from, QStringLiteral("Upozorenje o API ključu"), parent);
    strip->setStyleSheet(QStringLiteral("background: #fdecea; color: #b71c1c; padding: 6px;"));
    return strip;
}

QWidget* zuvEmailSettingsGroup(const QObject* from, const ZuvDesktopSession& session, QWidget* parent)
{
    const ZuvModuleServices* services = ZuvServices::find<ZuvModuleServices>(from);
    if (services && services->emailSettings) {
        // This builder takes no parent, unlike the others, so ownership is handed over here.
        // QWidget::setParent also leaves the widget hidden until it is shown again.
        QWidget* group = services->emailSettings(session);
        group->setParent(parent);
        return group;
    }
    return missingServiceLabel(from, QStringLiteral("EMail podešavanja"), parent);
}

QCoro::Task<QString> zuvCloseApplication(const QObject* from)
{
    const ZuvModuleServices* services = ZuvServices::find<ZuvModuleServices>(from);
    if (!services || !services->closeApplication) {
        const QString failure = ZuvServices::missing(from, QStringLiteral("Izlaz iz programa")).message();
        co_return failure;
    }
    // Copied into the coroutine's frame, because a coroutine lambda reads its captures from the
    // function object while it runs, and closing the program may take the window and its service
    // set away before the await ends.
    const std::function<QCoro::Task<void>()> close = services->closeApplication;
    QCoro::Task<void> closing = close();
    co_await closing;
    co_return QString();
}

QCoro::Task<void> zuvRunMaximized(const QObject* from, std::function<QCoro::Task<void>()> view)
{
    const ZuvModuleServices* services = ZuvServices::find<ZuvModuleServices>(from);
    const ZuvModuleRegistry::MaximizedRunner runner = services ? services->runMaximized : ZuvModuleRegistry::MaximizedRunner();
    if (!runner)
        (void)ZuvServices::missing(from, QStringLiteral("Uvećan glavni prozor"));
    // Without a runner `view` is called in place and stays in this frame until the await is over,
    // so its captures outlive a view that suspends.
    QCoro::Task<void> running = runner ? runner(std::move(view)) : view();
    co_await running;
}

} // namespace zuv
