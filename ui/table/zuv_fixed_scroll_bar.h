#pragma once

// A thin vertical scrollbar that is always shown beside a grid whose rows scroll inside an area
// that also scrolls sideways. It stands in a fixed strip of the grid's host, follows the grid's own
// vertical scroll bar (which stays hidden) and moves it; every move is an immediate jump.

#include <QPointer>
#include <QWidget>

#include <QScrollBar>

namespace zuv {

class ZuvFixedScrollBar : public QWidget
{
    Q_OBJECT
public:
    enum class Style {
        // The e-dispatch list and the e-invoice home page: a faint track, a thumb of at least 36
        // that a press centres on the pointer and a drag moves along.
        List,
        // The goods items of the e-dispatch note: a grey track as wide as the bar, a dark thumb of
        // at least 28 (longer than a short track, then), moved only by dragging.
        Editor,
    };

    // Where the thumb stands on a track `track` long, for `viewport` shown of `viewport + maximum`
    // and the view `offset` into its `maximum`.
    struct Thumb
    {
        bool scrollable = false;
        bool shown = false; // the thumb is drawn
        double length = 0;
        double travel = 1;  // the thumb's free run, at least 1
        double top = 0;
    };
    static Thumb thumb(Style style, double track, double viewport, double maximum, double offset);
    // The offset a press at `pointer` gives (the thumb's middle under it) and the one a drag of
    // `distance` gives from `offset`, each within 0..maximum.
    static double pressTarget(const Thumb& thumb, double maximum, double pointer);
    static double dragTarget(const Thumb& thumb, double maximum, double offset, double distance);

    ZuvFixedScrollBar(Style style, QScrollBar* position, QWidget* parent = nullptr);

    // A new position to follow; the list style shows it after the next frame.
    void setPosition(QScrollBar* position);
    QScrollBar* position() const { return m_position; }
    Style style() const { return m_style; }
    // Keeps the bar in its strip of `host` (its parent): `top` below the host's top, `bottom`
    // above its bottom and `right` from its right edge, as the host is resized.
    void placeIn(QWidget* host, int top, int bottom, int right);
    Thumb thumbNow() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void follow(QScrollBar* position);
    void place();
    void jumpTo(double offset);
    void startDrag(double y);
    void dragTo(double y);

    Style m_style;
    QPointer<QScrollBar> m_position;
    QMetaObject::Connection m_valueConnection;
    QMetaObject::Connection m_rangeConnection;
    QPointer<QWidget> m_host;
    int m_top = 0;
    int m_bottom = 0;
    int m_right = 0;
    bool m_dragging = false;
    double m_lastY = 0;
    double m_dragOffset = 0;
};

} // namespace zuv
