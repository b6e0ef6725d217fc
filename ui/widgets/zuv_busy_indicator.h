#pragma once

#include <QBasicTimer>
#include <QColor>
#include <QPixmap>
#include <QWidget>

namespace zuv {

// The one busy indicator of the screens: the small spinning circle or the thin indeterminate bar.
// It shows while the work runs (start / stop), and its timer ticks only while it is running and
// visible, so a hidden indicator costs nothing. Hidden while stopped unless keepSpace is set, so
// that a row keeps its height.
class ZuvBusyIndicator : public QWidget
{
    Q_OBJECT

public:
    enum class Shape { Circle, Bar };
    // About 25 frames a second: smooth enough for a small mark, light on a loaded machine; one turn
    // (or sweep) takes 40 ticks.
    static constexpr int kTickMs = 40;
    static constexpr qreal kStep = 0.025;

    // A circle of 24 x 24 or a bar 3 px high, stretching as wide as its layout gives it.
    explicit ZuvBusyIndicator(Shape shape = Shape::Circle, QWidget* parent = nullptr);

    Shape shape() const { return m_shape; }
    // The circle's side (18, 24, ...) or the bar's height.
    void setIndicatorSize(int size);
    int indicatorSize() const { return m_size; }
    // The colour of the moving part; unset: the palette's highlight.
    void setColour(const QColor& colour);
    // A stopped indicator stays in the layout (invisible) instead of hiding.
    void setKeepSpace(bool keep);

    void start();
    void stop();
    void setRunning(bool running);
    bool isRunning() const { return m_running; }
    // True while its timer ticks: running and shown on the screen.
    bool isAnimating() const { return m_timer.isActive(); }
    // The moving part's position, 0 to 1, advancing each tick.
    qreal phase() const { return m_phase; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // One frame of the circle: what a busy button shows in place of its icon.
    static QPixmap circleFrame(int size, qreal phase, const QColor& colour, qreal devicePixelRatio);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void updateTimer();
    QColor movingColour() const;

    Shape m_shape;
    int m_size;
    QColor m_colour;
    bool m_keepSpace = false;
    bool m_running = false;
    qreal m_phase = 0;
    QBasicTimer m_timer;
};

} // namespace zuv
