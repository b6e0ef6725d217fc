#include "app/desktop/zuv_report_focus.h"

#include "ui/desktop/zuv_desktop_workspace.h"
#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/table/zuv_table.h"

#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>

namespace zuv {

struct ZuvReportFocusLease::State
{
    std::shared_ptr<const ZuvWorkTarget> target;
    std::shared_ptr<const ZuvWorkTarget> rememberedAtCapture;
    bool preview = false;
    bool restored = false;
};

namespace {

struct FocusState
{
    std::shared_ptr<const ZuvWorkTarget> remembered;
    QList<QPointer<QWidget>> modals;
};

FocusState& state()
{
    static FocusState st;
    return st;
}

bool isPdfWindow(const QString& windowId)
{
    return windowId.startsWith(QLatin1String("pdf:"));
}

std::function<bool()> activateOf(ZuvWorkspaceScope* scope)
{
    if (!scope || !scope->activate)
        return {};
    return [guard = QPointer<ZuvWorkspaceScope>(scope)] {
        // A window that has gone cannot come to the front.
        if (!guard || !guard->activate)
            return false;
        guard->activate();
        return true;
    };
}

// A node is still mounted while it exists and sits in a shown window.
bool mounted(const QWidget* node)
{
    return node && node->window() && node->window()->isVisible();
}

void dropDeadModals()
{
    state().modals.removeIf([](const QPointer<QWidget>& node) { return node.isNull(); });
}

// Shows a preview page and gives the focus back once, after the page has gone.
class PreviewReturn : public QWidget
{
public:
    PreviewReturn(ZuvReportFocusLease lease, const std::function<QWidget*(QWidget*)>& builder, QWidget* parent)
        : QWidget(parent)
        , m_lease(std::move(lease))
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        if (builder)
            layout->addWidget(builder(this));
    }
    ~PreviewReturn() override
    {
        QTimer::singleShot(0, qApp, [lease = m_lease] { lease.restore(); });
    }

private:
    ZuvReportFocusLease m_lease;
};

} // namespace

void ZuvReportFocusLease::restore() const
{
    if (!m_state || m_state->restored)
        return;
    m_state->restored = true;
    if (ZuvReportFocus::restoreModal())
        return;
    // When the user moved to another table meanwhile, the focus goes there instead.
    std::shared_ptr<const ZuvWorkTarget> target = state().remembered;
    if (!target || target == m_state->rememberedAtCapture)
        target = m_state->target;
    if (target->activate && !target->activate())
        return;
    if (!mounted(target->node))
        return;
    const std::shared_ptr<const ZuvWorkTarget> expected = state().remembered;
    QPointer<QWidget> node = target->node;
    // After the frame, so that the closing dialog has left the tree first.
    QTimer::singleShot(0, qApp, [node, expected] {
        if (state().remembered != expected || !mounted(node) || node->focusPolicy() == Qt::NoFocus || !node->isEnabled())
            return;
        node->setFocus(Qt::OtherFocusReason);
    });
}

QWidget* ZuvReportFocusLease::preview(const std::function<QWidget*(QWidget*)>& builder, QWidget* parent) const
{
    handToPreview();
    return new PreviewReturn(*this, builder, parent);
}

void ZuvReportFocusLease::handToPreview() const
{
    if (m_state)
        m_state->preview = true;
}

bool ZuvReportFocusLease::handedToPreview() const { return m_state && m_state->preview; }
bool ZuvReportFocusLease::restored() const { return m_state && m_state->restored; }
std::shared_ptr<const ZuvWorkTarget> ZuvReportFocusLease::target() const { return m_state ? m_state->target : nullptr; }

ZuvReportFocusLease ZuvReportFocus::capture(QWidget* context)
{
    ZuvReportFocusLease lease;
    lease.m_state = std::make_shared<ZuvReportFocusLease::State>();
    ZuvWorkspaceScope* scope = ZuvWorkspaceScope::maybeOf(context);
    const std::shared_ptr<const ZuvWorkTarget>& remembered = state().remembered;
    if (remembered && (!scope || remembered->windowId == scope->windowId)) {
        lease.m_state->target = remembered;
    } else {
        auto target = std::make_shared<ZuvWorkTarget>();
        target->node = QApplication::focusWidget();
        if (scope) {
            target->windowId = scope->windowId;
            target->activate = activateOf(scope);
        }
        lease.m_state->target = std::move(target);
    }
    lease.m_state->rememberedAtCapture = remembered;
    return lease;
}

std::function<void()> ZuvReportFocus::holdModal(QWidget* node)
{
    state().modals.append(node);
    return [node] {
        // Removed by identity; a destroyed node has already left.
        state().modals.removeIf([node](const QPointer<QWidget>& held) { return held.data() == node || held.isNull(); });
    };
}

bool ZuvReportFocus::restoreModal()
{
    dropDeadModals();
    if (state().modals.isEmpty())
        return false;
    QPointer<QWidget> node = state().modals.last();
    QTimer::singleShot(0, qApp, [node] {
        if (!node || !state().modals.contains(node) || !mounted(node) || !node->isVisible())
            return;
        // The dialog's inner window comes back to the front: the focus must not sit in a dialog
        // that another window covers.
        if (ZuvWorkspaceScope* scope = ZuvWorkspaceScope::maybeOf(node); scope && scope->activate && !scope->windowActive())
            scope->activate();
        // A dialog gets back the field the user was in; Qt keeps it as the node's focus child.
        QWidget* field = node->focusWidget();
        if (!field || !node->isAncestorOf(field) || !field->isVisible() || !field->isEnabled())
            field = node;
        field->setFocus(Qt::OtherFocusReason);
    });
    return true;
}

bool ZuvReportFocus::tableBlocked(const QWidget* context)
{
    dropDeadModals();
    if (state().modals.isEmpty())
        return false;
    // A table inside the newest report dialog works, and so does one in a dialog that is the
    // topmost of its navigator (a choice opened from the report dialog); every other table waits.
    QWidget* newest = state().modals.last();
    QWidget* dialog = ZuvDialogSurface::of(newest);
    if (!dialog)
        dialog = newest->window();
    if (context && (dialog == context || dialog->isAncestorOf(context)))
        return false;
    const ZuvDialogSurface* popup = context ? ZuvDialogSurface::of(context) : nullptr;
    return !(popup && popup->isCurrent());
}

void ZuvReportFocus::tableFocused(QWidget* node, QWidget* context)
{
    if (tableBlocked(context)) {
        restoreModal();
        return;
    }
    ZuvWorkspaceScope* scope = ZuvWorkspaceScope::maybeOf(context);
    if (scope && isPdfWindow(scope->windowId))
        return;
    auto target = std::make_shared<ZuvWorkTarget>();
    target->node = node;
    if (scope) {
        target->windowId = scope->windowId;
        target->activate = activateOf(scope);
    }
    state().remembered = std::move(target);
}

void ZuvReportFocus::windowActivated(const QString& windowId, std::function<bool()> activate)
{
    if (isPdfWindow(windowId))
        return;
    const auto& remembered = state().remembered;
    if (remembered && remembered->windowId == windowId)
        return;
    auto target = std::make_shared<ZuvWorkTarget>();
    target->windowId = windowId;
    target->activate = std::move(activate);
    state().remembered = std::move(target);
}

void ZuvReportFocus::forgetWindow(const QString& windowId)
{
    if (state().remembered && state().remembered->windowId == windowId)
        state().remembered.reset();
}

// The grids and the desktop cannot see the report focus; they report through their hooks. The
// report dialogs reach it through the main window's ZuvReportFocusServices.
void ZuvReportFocus::installIntoScreens()
{
    ZuvTable::ReportFocus& table = ZuvTable::reportFocus();
    table.tableBlocked = [](const QWidget* context) { return tableBlocked(context); };
    table.restoreModal = [] { restoreModal(); };
    table.tableFocused = [](QWidget* grid) { tableFocused(grid, grid); };

    ZuvDesktopWorkspace::FocusReport& desktop = ZuvDesktopWorkspace::focusReport();
    desktop.windowActivated = [](const QString& id, std::function<bool()> activate) {
        windowActivated(id, std::move(activate));
    };
    desktop.windowClosed = [](const QString& id) { forgetWindow(id); };
}

std::shared_ptr<const ZuvWorkTarget> ZuvReportFocus::remembered() { return state().remembered; }

int ZuvReportFocus::modalCount()
{
    dropDeadModals();
    return int(state().modals.size());
}

ZuvScopedOverride ZuvReportFocus::freshForTests()
{
    const auto forget = [] { state() = FocusState(); };
    forget();
    return ZuvScopedOverride(forget);
}

} // namespace zuv
