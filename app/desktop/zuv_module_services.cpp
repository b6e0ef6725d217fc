#include "app/desktop/zuv_module_services.h"

#include "ui/desktop/zuv_services.h"

#include <QLabel>
#include <QPointer>

namespace zuv {

QWidget* zuvModuleDictionaryPage(const QObject* from, const QString& name, const AppSession& session, const QString& title,
                                 QWidget* parent)
{
    const ZuvModuleServices* services = ZuvServices::find<ZuvModuleServices>(from);
    if (services && services->dictionaryPage)
        return services->dictionaryPage(name, session, title, parent);
    auto* page = new QLabel(ZuvServices::missing(from, QStringLiteral("Šifarnici")).message(), parent);
    page->setObjectName(QStringLiteral("zuvMissingServicePage"));
    page->setAlignment(Qt::AlignCenter);
    page->setWordWrap(true);
    return page;
}

QCoro::Task<void> zuvRunMaximized(const QObject* from, std::function<QCoro::Task<void>()> view)
{
    const ZuvModuleServices* services = ZuvServices::find<ZuvModuleServices>(from);
    const ZuvModuleRegistry::MaximizedRunner runner = services ? services->runMaximized : ZuvModuleRegistry::MaximizedRunner();
    if (!runner)
        (void)ZuvServices::missing(from, QStringLiteral("Uvećan glavni prozor"));
    QCoro::Task<void> running = runner ? runner(std::move(view)) : view();
    co_await running;
}

} // namespace zuv
