#include "ui/desktop/zuv_module_page.h"

#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/desktop/zuv_window_navigator.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

namespace zuv {

namespace {

QSizeF dialogSize(const QString& id, const QSizeF& area)
{
    const double w = area.width() - 24;
    const double h = area.height() - 24;
    if (id == QLatin1String("fin.pvd.list") || id == QLatin1String("rob.search_documents.list"))
        return {900, 600};
    if (id == QLatin1String("rob.production.1.list"))
        return {0.7 * w, 0.9 * h};
    if (id == QLatin1String("rob.production.2.list") || id == QLatin1String("rob.production.5.list"))
        return {0.75 * w, 0.9 * h};
    if (id.startsWith(QLatin1String("fin.")) || id.startsWith(QLatin1String("rob.")))
        return {0.9 * w, 0.9 * h};
    return {w, h};
}

// A page that closes itself (its own "Izlaz", Esc it takes) takes its dialog with it, so no empty
// barrier is left over the module.
class PageCloseWatcher : public QObject
{
public:
    PageCloseWatcher(QWidget* page, ZuvDialogSurface* surface)
        : QObject(page)
        , m_surface(surface)
    {
        page->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && m_surface && !m_surface->isFinished()
            && static_cast<QWidget*>(watched)->isHidden())
            m_surface->finish();
        return false;
    }

private:
    QPointer<ZuvDialogSurface> m_surface;
};

} // namespace

void showZuvModulePage(QWidget* context, std::function<QWidget*(QWidget* parent)> page, const QString& id,
                       const ZuvDesktopSession& session, const ZuvModulePageOptions& options)
{
    if (ZuvWorkspaceScope* scope = ZuvWorkspaceScope::maybeOf(context)) {
        const QString windowId = options.workspaceId.isEmpty() ? id : options.workspaceId;
        // Every page closes by Esc, as it does in the dialog it opens in outside the desktop.
        ZuvPageBuilder escaping = [page](QWidget* parent) {
            QWidget* built = page(parent);
            if (built)
                ZuvWindowNavigator::setEscapeCloses(built);
            return built;
        };
        // With onClosed too, the window keeps the title it was given and the id it is found again by.
        if (options.onClosed && scope->openPageWithOnClosed)
            scope->openPageWithOnClosed(windowId, options.title, escaping, options.onClosed);
        else if (scope->openPage)
            scope->openPage(windowId, options.title, escaping);
        return;
    }
    const bool large = id.startsWith(QLatin1String("fin.")) || id.startsWith(QLatin1String("rob."));
    QPointer<QWidget> caller = context;
    QPointer<QWidget> focused = QApplication::focusWidget();
    ZuvDialogOptions dialogOptions;
    dialogOptions.barrierDismissible = false;
    ZuvDialogSurface* surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface* parent) {
            ZuvResizableDialogConfig config;
            config.session = session;
            config.geometryId = id;
            config.initialSize = dialogSize(id, parent->areaInUse().size());
            config.minimumSize = QSizeF(320, 240);
            config.showGeometryHint = true;
            config.edgeResize = large;
            // Every page closes by Esc and by a button, as it would as a window of the desktop.
            config.closeButton = true;
            auto* dialog = new ZuvResizableDialog(parent, config, page);
            if (QWidget* content = dialog->content())
                new PageCloseWatcher(content, parent);
            return dialog;
        },
        dialogOptions);
    surface->setEscapeCloses(true);
    const std::function<void()> onClosed = options.onClosed;
    QObject::connect(surface, &ZuvDialogSurface::finished, qApp, [caller, focused, onClosed](const QVariant&) {
        QTimer::singleShot(0, qApp, [caller, focused, onClosed] {
            if (!caller)
                return;
            if (focused && focused->isVisible())
                focused->setFocus(Qt::OtherFocusReason);
            if (onClosed)
                onClosed();
        });
    });
}

} // namespace zuv
