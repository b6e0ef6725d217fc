/*
 * Builds the frame of an inner window: a title bar with the title, help button and controls, a
 * navigator filling the rest, and eight drag handles along the edges and corners. The frame does
 * not move, resize, maximize or close itself; clicks and drags leave it as signals, and setActive,
 * setMaximized and setControlsEnabled bring its look in line with the outcome. The resize handles
 * carry their direction in their object names, which layoutHandles reads back whenever the size or
 * the maximized state changes.
 */
#include "ui/desktop/zuv_inner_window_frame.h"

#include "ui/desktop/zuv_desktop_workspace.h"
#include "ui/desktop/zuv_drag_handle.h"
#include "ui/desktop/zuv_help_button.h"
#include "ui/desktop/zuv_window_shadow.h"
#include "ui/widgets/zuv_elided_label.h"
#include "ui/desktop/zuv_window_navigator.h"
#include "ui/widgets/zuv_icon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zuv {

ZuvInnerWindowFrame::ZuvInnerWindowFrame(const QString& id, const QString& title, bool canMaximize,
                                         const ZuvDesktopSession& session, QWidget* parent)
    : QFrame(parent)
    , m_id(id)
{
    setObjectName(QStringLiteral("workspace-window:") + id);
    setProperty("zuvHelpTopic", id);
    setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(this);
    // Leaves the 1 px border from setActive's style sheet uncovered by the bar and the navigator.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    auto* bar = new ZuvDragHandle(Qt::ArrowCursor, this);
    bar->setObjectName(QStringLiteral("title:") + id);
    bar->setFixedHeight(ZuvDesktopWorkspace::kTitleBarHeight);
    bar->setAttribute(Qt::WA_StyledBackground);
    // The style sheet in setActive picks the bar by this property; the resize handles are of the
    // same class and must not get its background.
    bar->setProperty("zuvTitleBar", true);
    m_titleBar = bar;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 2, 6, 2);
    row->setSpacing(0);
    // One line, cut with an ellipsis where the controls begin.
    m_title = new ZuvElidedLabel(title, bar);
    m_title->setObjectName(QStringLiteral("zuvWindowTitle"));
    row->addWidget(m_title, 1);
    // Adds the button to the row at once, so the order of the calls is the order on screen. The id
    // in the object name tells the controls of different windows apart.
    const auto control = [&](const QString& name, const QString& tooltip, ZuvIcon glyph) {
        auto* button = new QPushButton(zuvIcon(glyph), QString(), bar);
        button->setAccessibleName(tooltip);
        button->setObjectName(name + id);
        button->setToolTip(tooltip);
        button->setFixedSize(36, 32);
        button->setIconSize(QSize(18, 18));
        button->setFocusPolicy(Qt::NoFocus);
        button->setFlat(true);
        // The program's button padding (16 px a side) would leave a 36-px button 4 px for its
        // glyph, drawn as a dot: these take none. No width in the sheet: a sheet's width replaces
        // the fixed one when the button is polished, and the layout then squeezed the three
        // buttons together around their glyphs.
        button->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; }"));
        row->addWidget(button);
        return button;
    };
    row->addWidget(new ZuvHelpButton(id, title, session, bar));
    m_min = control(QStringLiteral("min:"), QStringLiteral("Minimizuj"), ZuvIcon::Minimize);
    // A window that cannot be maximized has no such button, and the rest of the class takes m_max
    // as the sign of it: a double click on the bar then does nothing special either.
    if (canMaximize)
        m_max = control(QStringLiteral("max:"), QStringLiteral("Maksimizuj"), ZuvIcon::CropSquare);
    m_close = control(QStringLiteral("close:"), QStringLiteral("Zatvori"), ZuvIcon::Close);
    connect(m_min, &QPushButton::clicked, this, &ZuvInnerWindowFrame::minimizeRequested);
    if (m_max)
        connect(m_max, &QPushButton::clicked, this, &ZuvInnerWindowFrame::maximizeRequested);
    connect(m_close, &QPushButton::clicked, this, &ZuvInnerWindowFrame::closeRequested);
    connect(bar, &ZuvDragHandle::dragged, this, &ZuvInnerWindowFrame::moveRequested);
    bar->installEventFilter(this);
    column->addWidget(bar);

    m_navigator = new ZuvWindowNavigator(this);
    column->addWidget(m_navigator, 1);

    // Goes through the eight directions around the centre: sx is -1 for left and 1 for right, sy
    // is -1 for top and 1 for bottom, and 0 leaves that axis alone. Equal signs share the "\"
    // diagonal cursor, opposite ones the "/" cursor.
    for (int sy = -1; sy <= 1; ++sy) {
        for (int sx = -1; sx <= 1; ++sx) {
            if (sx == 0 && sy == 0)
                continue;
            Qt::CursorShape cursor = Qt::SizeFDiagCursor;
            if (sy == 0)
                cursor = Qt::SizeHorCursor;
            else if (sx == 0)
                cursor = Qt::SizeVerCursor;
            else if (sx != sy)
                cursor = Qt::SizeBDiagCursor;
            auto* handle = new ZuvDragHandle(cursor, this);
            handle->setObjectName(QStringLiteral("resize:%1:%2:%3").arg(id).arg(sx).arg(sy));
            // The bottom-right corner shows where to grip: a small arrow 1 px in from the corner.
            if (sx == 1 && sy == 1)
                handle->setIcon(ZuvIcon::SouthEast, 12, Qt::AlignRight | Qt::AlignBottom, 1);
            connect(handle, &ZuvDragHandle::dragged, this,
                    [this, sx, sy](const QPointF& delta) { emit resizeRequested(delta, sx, sy); });
        }
    }
    m_shadow = new ZuvWindowShadow(this);
    // Set to the opposite first, so that setActive(false) sees a change and applies the style and
    // the shadow's elevation.
    m_active = true;
    setActive(false);
}

ZuvInnerWindowFrame::~ZuvInnerWindowFrame()
{
    delete m_shadow;
}

// Does nothing when the state is unchanged and a style sheet is already set, which spares Qt from
// styling the frame and its children again.
void ZuvInnerWindowFrame::setActive(bool active)
{
    if (m_active == active && !styleSheet().isEmpty())
        return;
    m_active = active;
    if (m_shadow)
        m_shadow->setElevation(active ? 12 : 3);
    // Selectors by property, since window ids are no valid style-sheet names.
    setStyleSheet(QStringLiteral("zuv--ZuvInnerWindowFrame { background: #fbfcff; border: 1px solid %1; border-radius: 6px; }"
                                 "zuv--ZuvDragHandle[zuvTitleBar=\"true\"] { background: %2; border-top-left-radius: 6px;"
                                 " border-top-right-radius: 6px; }")
                      .arg(active ? QStringLiteral("#1f5fa8") : QStringLiteral("#c4c7cf"),
                           active ? QStringLiteral("#d3e3fd") : QStringLiteral("#eceef3")));
}

// Changes only the look: the shadow, the button's icon and tooltip, and the handles. The flag is
// stored first because layoutHandles reads it, and that call is needed here since a resize event
// need not follow.
void ZuvInnerWindowFrame::setMaximized(bool maximized)
{
    m_maximized = maximized;
    if (m_shadow)
        m_shadow->setSuppressed(maximized);
    if (m_max) {
        m_max->setToolTip(maximized ? QStringLiteral("Vrati veličinu") : QStringLiteral("Maksimizuj"));
        m_max->setIcon(zuvIcon(maximized ? ZuvIcon::FilterNone : ZuvIcon::CropSquare));
    }
    layoutHandles();
}

void ZuvInnerWindowFrame::setControlsEnabled(bool enabled)
{
    for (QPushButton* button : {m_min, m_max, m_close}) {
        if (button)
            button->setEnabled(enabled);
    }
}

// Sees the title bar's events before the bar does. A double click that asks for maximizing is
// consumed; everything else goes on as usual.
bool ZuvInnerWindowFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_titleBar && event->type() == QEvent::MouseButtonDblClick && m_max) {
        emit maximizeRequested();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void ZuvInnerWindowFrame::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    layoutHandles();
}

// Places the handles over the frame's outer rim. The title bar is a ZuvDragHandle and a direct
// child too, so the name's "resize" prefix is what keeps it out.
void ZuvInnerWindowFrame::layoutHandles()
{
    const int w = width();
    const int h = height();
    for (auto* handle : findChildren<ZuvDragHandle*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QStringList parts = handle->objectName().split(QLatin1Char(':'));
        if (parts.size() < 4 || parts.first() != QLatin1String("resize"))
            continue;
        // Counted from the end, because the window id may itself contain colons:
        // "resize:dictionary:roba:1:-1" splits into five parts, and the last two still give 1 and
        // -1.
        const int sx = parts[parts.size() - 2].toInt();
        const int sy = parts[parts.size() - 1].toInt();
        QRect r;
        // Corners are 16 × 16 and edges 6 px thick, running between the corners: in an 800 × 300
        // frame the right edge is at x = 794, from y = 16, 268 high. Below 32 px the edge length
        // stops at 0 instead of going negative.
        if (sx != 0 && sy != 0)
            r = QRect(sx < 0 ? 0 : w - 16, sy < 0 ? 0 : h - 16, 16, 16);
        else if (sx != 0)
            r = QRect(sx < 0 ? 0 : w - 6, 16, 6, std::max(0, h - 32));
        else
            r = QRect(16, sy < 0 ? 0 : h - 6, std::max(0, w - 32), 6);
        handle->setGeometry(r);
        handle->setVisible(!m_maximized);
        // The handles overlap the title bar and the navigator and must lie above them to receive
        // the mouse.
        handle->raise();
    }
}

} // namespace zuv
