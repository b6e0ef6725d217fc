#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QTimer>

#include <optional>

class QWidget;

namespace zuv {

class ZuvToolTipWindow;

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
// holds. A widget's own text and what showText is given show in the program's tooltip window
// (ZuvToolTipWindow: its shadow and line height), above the pointer, until the pointer leaves, a
// click, a key or the stay's end; so do the tooltips Qt's widgets keep per part (a view's item, a
// header's section, a tab, a menu's action).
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
    // the width of the timing that holds for the widget and its stay (`stayMs` when above 0). An
    // empty text hides the one shown.
    static void showText(const QPoint& globalPos, const QString& text, QWidget* widget, int stayMs = 0);
    static void hideText();
    // What the program's tooltip window shows now (for tests and for code that must know).
    static bool isShown();
    static QString shownText();
    // The box of the shown tooltip on the screen, its shadow left out; empty while none shows.
    static QRect shownBox();
    static ZuvToolTipWindow* shownWindow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ZuvToolTips();
    ~ZuvToolTips() override;
    static ZuvToolTips* ensure();
    void show(const QPoint& globalPos, const QString& text, QWidget* widget, int stayMs);
    void hide();
    // Whether the event ends the shown tip (Qt's own tooltip ends on the same ones).
    bool endsTip(QObject* watched, QEvent* event) const;
    void placeTip(const QPoint& pointer);
    void limitWidth(QWidget* label);
    void placeAbovePointer(QWidget* tip);
    // The tip window while it stands whole; none before it is made and while it is destroyed.
    ZuvToolTipWindow* tipWindow() const;

    // Room between the pointer's tip and the tooltip's lower edge.
    static constexpr int kPointerGap = 4;
    // Below the pointer (no room above), clear of the arrow's height.
    static constexpr int kBelowPointer = 16;
    // After the pointer leaves, the tip lingers this long, so a neighbour's tip takes its place
    // without a flicker.
    static constexpr int kLeaveLingerMs = 300;
    QPointer<QWidget> m_current;
    QPoint m_pointer;
    bool m_limiting = false;
    // Held as a plain widget: Qt still sends it events while its QWidget part is being destroyed,
    // when it is no tip window any more; tipWindow() is the checked cast for its own calls.
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_tipWidget;
    QTimer m_stay;
    QTimer m_linger;
};

} // namespace zuv
