#pragma once

// The console grid's own scrollbars: always shown, 12 wide, a thumb as long as the visible share
// of the content (at least 28 along a vertical bar, 40 along a horizontal one), and a press or a
// drag anywhere on the bar puts the thumb's middle under the pointer at once.

#include <QScrollBar>

namespace zuv::admin {

// Where the thumb of a bar `length` long stands: `viewport` of `viewport + maximum` shows and the
// view is `offset` into its `maximum`.
struct FixedScrollThumb
{
    bool scrollable = false;
    double length = 0;
    double top = 0;
};
FixedScrollThumb fixedScrollThumb(double length, double viewport, double maximum, double offset, double minimumThumb);
// The offset that puts the thumb's middle at `pointer` along the bar.
double fixedScrollTarget(const FixedScrollThumb& thumb, double length, double maximum, double pointer);

class SupervisorFixedScrollBar : public QScrollBar
{
public:
    explicit SupervisorFixedScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    static constexpr int kThickness = 12;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    FixedScrollThumb thumb() const;
    double along() const;
    void jumpTo(double pointer);
};

} // namespace zuv::admin
