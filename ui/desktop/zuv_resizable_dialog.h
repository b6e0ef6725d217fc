#pragma once

#include "ui/desktop/zuv_desktop_session.h"
#include "ui/desktop/zuv_dialog_size.h"

#include <QMargins>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QWidget>
#include <functional>
#include <optional>

class QFrame;
class QLabel;

namespace zuv {

class ZuvConfirmDialog;
class ZuvDialogSurface;
class ZuvDragHandle;

struct ZuvResizableDialogConfig
{
    ZuvDesktopSession session;
    // The id the geometry is remembered under; also the dialog's help topic.
    QString geometryId;
    QSizeF initialSize{720, 430};
    QSizeF minimumSize{320, 240};
    // Keys of an older storage, read when no remembered size exists and removed on reset.
    QString legacyWidthKey;
    QString legacyHeightKey;
    bool showGeometryHint = true;
    bool edgeResize = false;
    // A "Zatvori" button at the end of the bar (pages that have no close of their own).
    bool closeButton = false;
    // The width by the window (until the user or a remembered size gives another) and the height
    // cap, over the area the dialog covers and its screen.
    std::optional<ZuvDialogSizeRule> sizeRule;
    // The content scrolls vertically inside the box, its bar shown once it does not fit.
    bool scrollContent = false;
};

// The movable, resizable frame of the larger dialogs, shown as the content of a parent-anchored
// dialog (it fills the dialog's area). Closing with Ctrl held at the last key or click remembers its
// size (and, without a parent, its position) under the geometry id; Ctrl and Shift forget them.
// The content finds the frame through ZuvDialogScope (rememberGeometry, move).
class ZuvResizableDialog : public QWidget
{
    Q_OBJECT

public:
    // The builder makes the content as a child of the given widget; the frame keeps it sized to the
    // box less the 24-pixel bar.
    ZuvResizableDialog(ZuvDialogSurface* surface, const ZuvResizableDialogConfig& config,
                       const std::function<QWidget*(QWidget* parent)>& builder);
    ~ZuvResizableDialog() override;

    QWidget* content() const { return m_content; }
    QFrame* box() const { return m_box; }
    QSizeF requestedSize() const { return m_size; }
    std::optional<QSizeF> laidOutSize() const { return m_laidOut; }
    QPointF offsetInUse() const { return m_offsetInUse; }
    bool hasParent() const { return m_hasParent; }
    QString geometryHint() const;

    void moveBy(const QPointF& delta);
    // The grip: the box grows about its centre, so both sides change by twice the drag.
    void resizeByGrip(const QPointF& delta);
    // An edge handle with side signs (sx, sy) in {-1, 0, 1}: the opposite edge stays in place.
    void resizeByEdge(int sx, int sy, const QPointF& delta);
    // Saves (or, with a reset asked, forgets) the geometry now; false when the store refused.
    bool save();
    // The widget of the content that takes the keys when the dialog shows (zuvSetInitialFocus).
    void setInitialFocus(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    QSizeF available() const;
    QPointF fitOffset(const QPointF& offset, const QSizeF& box, const QSizeF& available) const;
    void recordInput(Qt::KeyboardModifiers held);
    void saveAfterClose();

    ZuvResizableDialogConfig m_config;
    QPointer<ZuvDialogSurface> m_surface;
    bool m_hasParent = false;
    QFrame* m_box = nullptr;
    QWidget* m_content = nullptr;
    bool m_sizeFromStore = false;
    bool m_sizedByUser = false;
    QWidget* m_bar = nullptr;
    QLabel* m_hint = nullptr;
    QSizeF m_size;
    std::optional<QSizeF> m_laidOut;
    QPointF m_requestedOffset;
    QPointF m_offsetInUse;
    bool m_changedByUser = false;
    bool m_ctrlAtLastInput = false;
    bool m_resetAtLastInput = false;
    QPointer<QWidget> m_previousFocus;
};

struct ZuvResizableAlertConfig
{
    ZuvDesktopSession session;
    QString geometryId;
    QString title;
    // Unset: the content's fixed size plus 40 by 164, else 720 by 430.
    std::optional<QSizeF> size;
    QSizeF minimumSize{320, 240};
    QMargins contentPadding{20, 12, 20, 12};
    bool showGeometryHint = true;
    bool keyboardActions = false;
    Qt::Alignment actionsAlignment = Qt::AlignRight;
    std::function<void()> onEscape;
    // The frame's own close control in its bar; it closes through the surface's close guard.
    bool closeButton = false;
};

// What the alert frame below adds to its content: the bar, the title and the paddings, and the row
// of actions where the dialog has one. A content with buttons of its own asks without the row, else
// it stands over an empty band where the actions would be.
QSizeF zuvAlertFrameAllowance(bool actionsRow);

// The everyday title, content and actions dialog on the resizable frame. Add the actions to
// confirmDialog(); the title moves the dialog.
class ZuvResizableAlertDialog : public ZuvResizableDialog
{
    Q_OBJECT

public:
    ZuvResizableAlertDialog(ZuvDialogSurface* surface, const ZuvResizableAlertConfig& config, QWidget* content);

    ZuvConfirmDialog* confirmDialog() const { return m_dialog; }
    // A title that follows what the dialog shows, and a widget at the title's right end (a date).
    void setTitle(const QString& title);
    void setTitleEnd(QWidget* widget);

private:
    ZuvConfirmDialog* m_dialog = nullptr;
    QLabel* m_titleText = nullptr;
};

} // namespace zuv
