#pragma once

#include <QPointer>
#include <QRectF>
#include <QTime>
#include <QVariant>
#include <QWidget>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace zuv {

// Every modal dialog of the program opens through showZuvDialog: it is shown on a surface that
// covers its navigator (the inner window's own navigator inside the desktop, else the top-level
// window), modal to that navigator only, centred over the dialog or inner window it was opened
// from, and moved once onto the monitor that holds most of it when it would straddle two.
//
// Coordinates: "view coordinates" are logical pixels relative to the top-level window's client
// area, the space of the host's monitor work areas.

struct ZuvDialogOptions
{
    // A press on the barrier beside the dialog closes it with no result.
    bool barrierDismissible = true;
    // False: the dialog is centred in the whole navigator, not over its parent.
    bool constrainToParent = true;
    std::optional<QString> helpId;
    bool showHelp = true;
    // Unset: the root navigator outside the desktop, the inner window's navigator inside it.
    std::optional<bool> useRootNavigator;
    // The dialog closes with no result when the widget that asked for it goes: a page's own
    // question never stays over the module the user went to next.
    bool goesWithContext = false;
};

// The parent of a dialog, captured once when the dialog is requested.
struct ZuvDialogTarget
{
    // The parent dialog's box or the parent inner window's frame, in view coordinates.
    std::optional<QRectF> parentBounds;
    QPointer<QWidget> navigator;
    bool showHelp = true;
    QString helpId;
    bool unconstrained = false;

    static ZuvDialogTarget capture(const QWidget* context, bool useRootNavigator,
                                   const std::optional<QString>& helpId = std::nullopt, bool showHelp = true);
};

// The page of one parent-anchored dialog: a barrier over its navigator with the dialog's content
// in the area computed from the parent. Content that wants the whole area (a resizable dialog) sets
// the property "zuvFillsArea"; any other content is centred at its size hint. The dialog's visible
// box is the first widget of the content carrying the property "zuvDialogCard" (else the content).
// Centred content carrying the real property "zuvShiftX" stands that many logical pixels right of
// centre (left when negative); a change takes effect at the next LayoutRequest to the surface.
// Centred content carrying the integer property "zuvDialogInset" keeps that margin to the area's
// edges on every side instead of the standard 40 x 24.
class ZuvDialogSurface : public QWidget
{
    Q_OBJECT

public:
    ZuvDialogSurface(const ZuvDialogTarget& target, bool barrierDismissible);
    ~ZuvDialogSurface() override;

    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    // The content as its maker gave it, under the automatic help button's surface where the
    // window has help.
    QWidget* ownContent() const { return m_ownContent; }
    const ZuvDialogTarget& target() const { return m_target; }
    // Whether a press on the shade beside the content closes the dialog.
    bool barrierDismissible() const { return m_barrierDismissible; }
    bool hasParent() const { return m_target.parentBounds.has_value(); }

    // The area the content is laid out in, in the surface's coordinates.
    QRectF areaInUse() const;
    // The largest box centred content gets in that area (the area less its margins).
    QSize contentRoom() const;
    // The dialog's visible box in view coordinates, else the last laid-out area; none before the
    // first layout.
    std::optional<QRectF> dialogBounds() const;
    // Topmost open dialog of its navigator.
    bool isCurrent() const;

    // The widget that takes the keys when the dialog shows, in place of the first control a user
    // can reach (zuvSetInitialFocus, for content that names it before it has its surface).
    void setInitialFocus(QWidget* widget);
    // The widget named to take the keys that can take them now (shown and enabled); none otherwise.
    QWidget* initialFocus() const;

    // Closes the dialog with a result (an invalid QVariant is "no result"). Only the first call counts.
    void finish(const QVariant& result = {});
    bool isFinished() const { return m_finished; }
    QVariant result() const { return m_result; }

    // What a dialog with something to lose answers before its inner window closes it: true lets
    // the dialog close. Content installs it; without one the dialog may always close.
    using CloseGuard = std::function<QCoro::Task<bool>()>;
    void setCloseGuard(CloseGuard guard) { m_closeGuard = std::move(guard); }
    bool hasCloseGuard() const { return bool(m_closeGuard); }
    QCoro::Task<bool> mayClose();
    // Closes with no result once the close guard agrees (at once without one): Esc and a close
    // button of content that may have something to lose.
    void requestClose();
    // Esc that the content leaves alone closes the dialog even when a press beside it does not.
    void setEscapeCloses(bool on) { m_escapeCloses = on; }

    // The surface that holds a widget, or none.
    static ZuvDialogSurface* of(const QWidget* widget);
    // The open dialogs of a navigator, bottom first.
    static QList<ZuvDialogSurface*> openOn(const QWidget* navigator);
    static ZuvDialogSurface* topmost(const QWidget* navigator);

    // What a coroutine awaiting the result holds; it is resumed after the frame in which the dialog
    // closed, or went away with its navigator.
    struct ResultWaiter
    {
        bool done = false;
        QVariant result;
        std::coroutine_handle<> handle;
    };
    std::shared_ptr<ResultWaiter> addWaiter();

    // For tests and for hosts that learn the monitors late: replaces the work areas (view coordinates).
    void setWorkAreas(const QList<QRectF>& areas);

signals:
    void aboutToClose();
    void finished(const QVariant& result);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    friend void zuvSetInitialFocus(QWidget* widget);
    // The named widget gets the keys now and again after the frame, once the layout has settled
    // and the content's own first choice has run.
    void applyInitialFocus();
    void giveInitialFocus();
    // Where the keyboard goes when the dialog closes and the widget it came from is gone.
    void handBackKeyboard();
    static void placeKeysLeftNowhere(QWidget* navigator);
    QRectF computedArea() const;
    void relayout();
    void placeOnMonitor(const QRectF& fullArea);
    void requestWorkAreas();

    ZuvDialogTarget m_target;
    bool m_barrierDismissible = true;
    bool m_escapeCloses = false;
    bool m_closeAsked = false;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_ownContent;
    QPointer<QWidget> m_previousFocus;
    // The control inside the dialog that last had the keyboard.
    QPointer<QWidget> m_lastOwnFocus;
    bool m_initialFocusScheduled = false;
    bool m_placed = false;
    bool m_placementScheduled = false;
    std::optional<QList<QRectF>> m_workAreas;
    std::optional<QRectF> m_placedArea;
    std::optional<QRectF> m_lastGlobalArea;
    void releaseWaiters();

    bool m_finished = false;
    QVariant m_result;
    CloseGuard m_closeGuard;
    std::vector<std::shared_ptr<ResultWaiter>> m_waiters;
};

using ZuvDialogBuilder = std::function<QWidget*(ZuvDialogSurface* surface)>;

// Shows a dialog and returns its surface at once; the surface's finished signal carries the result.
ZuvDialogSurface* showZuvDialog(QWidget* context, const ZuvDialogBuilder& builder,
                                const ZuvDialogOptions& options = {});

// The result of a dialog, awaited; an invalid QVariant when it was dismissed or went away.
QCoro::Task<QVariant> zuvDialogResult(QPointer<ZuvDialogSurface> surface);

// A dialog page the caller pushes and removes itself (progress and waiting dialogs): pushed at
// once onto the root navigator or the nearest one; the caller calls finish() to remove it.
ZuvDialogSurface* zuvParentDialogRoute(QWidget* context, const ZuvDialogBuilder& builder,
                                       bool barrierDismissible = true, bool useRootNavigator = false);

// Names the widget that takes the keys when its dialog shows, in place of the first control a user
// can reach there; content calls it as it builds itself, with or without its surface yet. The
// surface gives it the keys as it shows, again once the layout has settled (after the content's
// own first choice) and whenever the content is shown anew. Of the widgets named inside a dialog,
// the one named last that is shown and enabled then takes them.
void zuvSetInitialFocus(QWidget* widget);
// The widget named inside `root` that can take the keys now; none when nothing named can.
QWidget* zuvInitialFocusIn(const QWidget* root);

// True inside a dialog that was anchored to a parent dialog or inner window.
bool zuvDialogHasParent(const QWidget* context);

// Tab and Shift+Tab kept inside `root`: the keyboard goes to the next (previous) control of root a
// user can reach, round from the last to the first; always true (the key is taken).
bool zuvCycleFocusWithin(QWidget* root, bool next);

// The time of day chosen in the time picker, centred over the caller's window or dialog; none when
// it was cancelled.
QCoro::Task<std::optional<QTime>> showZuvTimePicker(QWidget* context, QTime initial);

} // namespace zuv
