#pragma once

#include <QPointer>
#include <QWidget>

class QPainter;
class QRectF;
class QScrollArea;
class QScrollBar;

namespace zuv {

// Where the gutter draws its thumb for a scroll position.
struct ZuvGutterGeometry
{
    bool scrollable = false;
    double thumbLength = 0;
    double travel = 0;
    double thumbTop = 0;
    double maxExtent = 0;
    double viewport = 0;

    // height: the gutter's height; maxExtent < 0 when the position is not attached yet. The thumb
    // is at least minimumThumb long, and never longer than the gutter.
    static ZuvGutterGeometry compute(double height, double maxExtent, double viewport, double offset, double minimumThumb = 32);
};

// The program's own scrollbar look: a faint track and a rounded thumb along it, `thumbStart` from
// the track's start and `thumbLength` long, dark where it scrolls and faded where nothing does.
// Vertical when the track is taller than wide.
void zuvPaintScrollThumb(QPainter& p, const QRectF& track, double thumbStart, double thumbLength, bool scrollable);

// The scrollbar of a scroll pane or grid drawn in a gutter of fixed width: clicks page by a
// viewport, the thumb drags, the wheel scrolls. It follows and drives the given scroll bar, which
// stays hidden.
class ZuvScrollGutter : public QWidget
{
    Q_OBJECT
public:
    ZuvScrollGutter(QScrollBar* position, QWidget* parent = nullptr);

    void setThumbWidth(int width);
    void setAlwaysShow(bool on);
    ZuvGutterGeometry geometryNow() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void jumpTo(double offset);
    double pageFrom(double offset, double y) const;

    QPointer<QScrollBar> m_position;
    int m_thumbWidth = 12;
    bool m_alwaysShow = false;
    double m_dragStartY = 0;
    double m_dragStartPixels = 0;
    bool m_dragging = false;
    bool m_pressInThumb = false;
};

// A vertical scroll area for parameter panels and settings, with its scrollbar in a gutter at the
// right edge that is reserved even when nothing scrolls.
class ZuvParameterScrollPane : public QWidget
{
    Q_OBJECT
public:
    explicit ZuvParameterScrollPane(QWidget* content, int gutterWidth = 24, int thumbWidth = 12,
                                    bool alwaysShow = false, QWidget* parent = nullptr);

    QScrollArea* scrollArea() const { return m_area; }
    ZuvScrollGutter* gutter() const { return m_gutter; }
    int gutterWidth() const { return m_gutterWidth; }

    // Whether a global position lies in the gutter strip of a pane or grid (its right edge,
    // gutterWidth wide, between the top and bottom insets).
    static bool containsGutter(const QWidget* element, const QPoint& globalPosition, int gutterWidth, int insetTop = 0,
                               int insetBottom = 0);

    // As large as its scroll area would be in the same layout, with the gutter beside it.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QScrollArea* m_area = nullptr;
    ZuvScrollGutter* m_gutter = nullptr;
    int m_gutterWidth = 24;
};

} // namespace zuv
