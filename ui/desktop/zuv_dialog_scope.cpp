/*
 * Finds the scope an element lives in by climbing its parent widgets and checking the direct
 * children of each, so the innermost provider wins. isCurrent combines the window's active flag
 * with the route callback.
 */
#include "ui/desktop/zuv_dialog_scope.h"

#include <QWidget>

namespace zuv {

namespace {

template<typename Scope>
Scope* nearest(const QWidget* context)
{
    // The climb starts at context itself, so a provider finds its own scope.
    for (const QWidget* widget = context; widget; widget = widget->parentWidget()) {
        if (auto* scope = widget->findChild<Scope*>(QString(), Qt::FindDirectChildrenOnly))
            return scope;
    }
    return nullptr;
}

} // namespace

ZuvWorkspaceScope::ZuvWorkspaceScope(QWidget* provider)
    : QObject(provider)
    , navigator(provider)
{}

void ZuvWorkspaceScope::setWindowActive(bool active)
{
    if (m_windowActive == active)
        return;
    m_windowActive = active;
    emit windowActiveChanged(active);
}

ZuvWorkspaceScope* ZuvWorkspaceScope::maybeOf(const QWidget* context)
{
    return nearest<ZuvWorkspaceScope>(context);
}

bool ZuvWorkspaceScope::isCurrent(const QWidget* context)
{
    const ZuvWorkspaceScope* scope = maybeOf(context);
    if (!scope)
        return true;
    if (!scope->windowActive())
        return false;
    return scope->isCurrentRoute ? scope->isCurrentRoute() : true;
}

ZuvDialogScope::ZuvDialogScope(QWidget* provider)
    : QObject(provider)
{}

ZuvDialogScope* ZuvDialogScope::maybeOf(const QWidget* context)
{
    return nearest<ZuvDialogScope>(context);
}

} // namespace zuv
