#pragma once

class QPropertyAnimation;
class QScrollBar;

namespace zuv {

// A list that glides to a row instead of jumping: the bar's value runs to its target over 120 ms,
// easing out. The bar keeps one glide of its own (a child named "zuvEasedScroll").
class ZuvEasedScroll
{
public:
    static constexpr int kDuration = 120;

    // The bar's glide, made on first use.
    static QPropertyAnimation* of(QScrollBar* bar);
    // Where the bar is heading: a running glide's end, else its value.
    static int destination(QScrollBar* bar);
    // Scrolls so that the span [top, top + extent) shows in a view `view` high: its top to the view's
    // top when above, its bottom to the view's bottom when below, else nothing moves. The target is
    // clamped to the bar's range and measured from where the bar is heading, so quick presses go on
    // from the last target. Glides when `eased`, else jumps (and ends any glide under way).
    static void reveal(QScrollBar* bar, int top, int extent, int view, bool eased = true);
};

} // namespace zuv
