#pragma once

#include "ui/desktop/zuv_desktop_session.h"
#include "ui/desktop/zuv_movable_tools_box.h"

#include <QColor>
#include <QLabel>
#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>


class QTimer;
class QWidget;

namespace zuv {

class AppDisplayScaleController;
class AlatiPodsetniciStore;
class AlatiPodsetnikChecker;

// Whether the floating tools box is offered: the module selector and the firm choice turn it on,
// the login turns it off.
class AlatiGlobalController : public QObject
{
    Q_OBJECT
public:
    // The firm choice's part in a tool's opening: before it (the login window takes the main
    // window's size) and after it (the login size and title come back).
    struct FirmChoiceTools
    {
        std::function<QCoro::Task<>()> beforeTool;
        std::function<QCoro::Task<>()> afterTool;
    };

    static AlatiGlobalController& instance();
    // Normal mode, for the open firm; forgets any firm-choice registration.
    static void show();
    static void hide();
    // The bar over the firm choice: no session, a fresh centred box. The returned release hides
    // the bar only while this registration is still the current one.
    static std::function<void()> showForFirmChoice(std::function<QCoro::Task<>()> beforeTool,
                                                   std::function<QCoro::Task<>()> afterTool);
    static bool enabled();
    static std::shared_ptr<const FirmChoiceTools> firmChoice();

signals:
    void changed();

private:
    void set(bool enabled, std::shared_ptr<const FirmChoiceTools> registration);

    bool m_enabled = false;
    std::shared_ptr<const FirmChoiceTools> m_firmChoice;
};

// The layer over every page that holds the floating tools box: the clock, the calendar (F7), the
// display settings, remote support and the calculator (F8). The box lies along the top edge of
// `host`; only the box itself takes the pointer. The clock opens "Podsetnici"; reminders are checked
// on the one-second tick whether the bar is shown or not (child windows alert too), from the host's
// first frame on. F7 and F8 reach it only when the focused widget did not use the key; opened by key,
// a tool writes its result into the focused field. The box is built when it is first turned on or
// asked for: a window that never offers it (the login) never lays it out.
class AlatiGlobalOverlay : public QObject
{
    Q_OBJECT
public:
    AlatiGlobalOverlay(QWidget* host, AppDisplayScaleController* scale);
    ~AlatiGlobalOverlay() override;

    // A new session: its remembered box position.
    void setSession(std::optional<ZuvDesktopSession> session);
    ZuvMovableToolsBox* box();
    // True while a tool the bar opened is on screen; the bar is hidden and further launches wait.
    bool toolOpen() const { return m_toolOpen; }
    AlatiPodsetniciStore* reminders() const { return m_reminders; }
    AlatiPodsetnikChecker* reminderChecker() const { return m_checker; }
    // The help bubble under the bar: the help text of the item under the pointer. A new text, or
    // none, cross-fades: the old bubble is left as a picture ("alatiPomocOdlazi") that fades out
    // while the new one fades in.
    QLabel* helpBubble() const { return m_bubble; }
    static constexpr int kBubbleFadeMs = 120;
    // The bar's surface blends into a new tools-box colour over this time.
    static constexpr int kSurfaceAnimationMs = 200;
    // The colours the bar's own icons keep whatever the bar's colour.
    static constexpr QRgb kCalendarBlue = 0xff1565c0;
    static constexpr QRgb kCalendarRed = 0xffd32f2f;
    static constexpr QRgb kDisplayPurple = 0xff7b1fa2;
    static constexpr QRgb kCalculatorGreen = 0xff2e7d32;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void place();
    void follow();
    void openTool(bool calendar, bool fromField);
    void openReminders();
    // Runs a tool to its end with the bar hidden, the firm choice's window sizing around it.
    void runTool(std::function<QCoro::Task<>()> open);
    void restyle();
    void setHover(const QString& text);
    void clearHover();
    void fadeOutBubble();
    bool takesKey(QObject* watched, QEvent* event) const;

    QPointer<QWidget> m_host;
    AppDisplayScaleController* m_scale = nullptr;
    std::optional<ZuvDesktopSession> m_session;
    QPointer<ZuvMovableToolsBox> m_box;
    QLabel* m_clock = nullptr;
    QPointer<QLabel> m_bubble;
    QPointer<QLabel> m_leavingBubble;
    QTimer* m_tick = nullptr;
    bool m_toolOpen = false;
    bool m_builtForFirmChoice = false;
    AlatiPodsetniciStore* m_reminders = nullptr;
    AlatiPodsetnikChecker* m_checker = nullptr;
};

} // namespace zuv
