#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <optional>

class QWidget;

namespace zuv {

// When a tooltip wakes, how long it stays and how wide it may grow before its text wraps.
struct ZuvToolTipTiming
{
    int wakeUpMs = 700;
    int stayMs = 10000;
    // 0: as wide as its text (or the screen).
    int maxWidth = 0;
};

// The program's tooltips: an application-wide timing (the shell installs kApplication), and a
// timing of its own for a widget and everything inside it. The wake-up delay is the style's answer
// for the widget under the mouse; the stay time and the width apply to the tooltip of a widget's
// own text (QWidget::toolTip), and the width to every tooltip shown while that widget's timing
// holds.
class ZuvToolTips : public QObject
{
    Q_OBJECT

public:
    // Wake after 450 ms, stay 8 s, at most 245 px wide.
    static constexpr ZuvToolTipTiming kApplication{450, 8000, 245};

    // Every widget without a timing of its own follows `timing` from now on.
    static void install(const ZuvToolTipTiming& timing = kApplication);
    // The widget and its children follow `timing` (a child's own timing wins).
    static void setTiming(QWidget* widget, const ZuvToolTipTiming& timing);
    // The timing that holds for a widget: its own or its nearest parent's, else the application's
    // (Qt's own when none was installed).
    static ZuvToolTipTiming timingFor(const QWidget* widget);
    // The widget's own timing or its nearest parent's; none where only the application's holds.
    static std::optional<ZuvToolTipTiming> widgetTimingFor(const QWidget* widget);
    // A tooltip the widget's own code shows (the text of a grid's cell under the pointer), with
    // the stay and the width of the timing that holds for the widget.
    static void showText(const QPoint& globalPos, const QString& text, QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ZuvToolTips();
    static ZuvToolTips* ensure();
    void limitWidth(QWidget* label);
    void placeAbovePointer(QWidget* tip);

    // Room between the pointer's tip and the tooltip's lower edge.
    static constexpr int kPointerGap = 4;
    QPointer<QWidget> m_current;
    QPoint m_pointer;
    bool m_limiting = false;
};

} // namespace zuv
