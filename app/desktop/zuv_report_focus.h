#pragma once

#include "platform/zuv_scoped_override.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace zuv {

// Where the user works: a table's focus widget, the desktop inner window that holds it, and how to
// bring that window to the front (yields whether it did). Immutable once made.
struct ZuvWorkTarget
{
    QPointer<QWidget> node;
    QString windowId;
    std::function<bool()> activate;
};

// What an opener takes before it shows a report dialog or preview, and gives back afterwards so
// that the keyboard focus lands on the table the user is working in. Copies share one lease, which
// is restored at most once.
class ZuvReportFocusLease
{
public:
    // Gives the focus back (unless a modal report dialog still holds it).
    void restore() const;
    // Hands the lease to a preview page: the opener no longer restores; the returned wrapper shows
    // the page and restores once when it goes away.
    QWidget* preview(const std::function<QWidget*(QWidget* parent)>& builder, QWidget* parent = nullptr) const;
    // The same hand-over for a preview in a window of its own; restore() runs when it has closed.
    void handToPreview() const;
    bool handedToPreview() const;
    bool restored() const;
    std::shared_ptr<const ZuvWorkTarget> target() const;

private:
    friend class ZuvReportFocus;
    struct State;
    std::shared_ptr<State> m_state;
};

// The one remembered work target of the process and the stack of open modal report dialogs. All
// members are static and run on the UI thread.
class ZuvReportFocus
{
public:
    static ZuvReportFocusLease capture(QWidget* context);

    // A modal report dialog registers its focus widget while it is open; call the result to release.
    static std::function<void()> holdModal(QWidget* node);
    // Puts the focus back into the newest modal report dialog after the next frame; false without one.
    static bool restoreModal();

    // Every table reports that it got the focus.
    static void tableFocused(QWidget* node, QWidget* context);
    // Asked by a table on every key: true while a modal report dialog other than its own is open.
    static bool tableBlocked(const QWidget* context);
    // The desktop reports inner windows that come to the front and windows that close.
    static void windowActivated(const QString& windowId, std::function<bool()> activate);
    static void forgetWindow(const QString& windowId);

    // Wires the grids and the desktop's inner windows to the above; the root view calls it, more
    // calls change nothing. The report dialogs hold the focus through their window's services.
    static void installIntoScreens();

    static std::shared_ptr<const ZuvWorkTarget> remembered();
    static int modalCount();
    // Forgets the remembered targets and modals (tests), now and again when the override goes.
    static ZuvScopedOverride freshForTests();
};

} // namespace zuv
