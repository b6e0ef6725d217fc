#pragma once

#include "ui/desktop/zuv_dialog_size.h" // the dialog size caps, kept where every screen reaches them

#include <QObject>
#include <QSize>
#include <QString>

#include <optional>

class QWidget;

namespace zuv {

// The display scale the user chose (0.7 to 1.35), kept per workstation user; until one is chosen
// the automatic scale applies. Qt draws a whole process at one scale factor that is fixed when the
// process starts: the automatic scale of the first window applies from the start
// (zuvApplyStartupDisplayScale), a newly chosen scale from the next start.
class AppDisplayScaleController : public QObject
{
    Q_OBJECT
public:
    static constexpr double kMinScale = 0.7;
    static constexpr double kMaxScale = 1.35;
    static const char* const kPreferenceKey; // "arven_app_display_scale"

    explicit AppDisplayScaleController(QObject* parent = nullptr);

    void load();
    // Tells the listeners first, then stores; a store that cannot be written raises AppError and
    // the new scale stays in force for this run.
    void setScale(double value);

    double scale() const { return m_scale; }
    bool hasUserScale() const { return m_hasUserScale; }
    // The chosen scale, else the automatic one for the current design size.
    double scaleInForce() const;

    static double clampScale(double value);

signals:
    void changed();

private:
    double m_scale = 1.0;
    bool m_hasUserScale = false;
};

// The size the current screen is designed for (logical pixels): the login window, the device
// activation window, the selector or a child window. Starts at 480 x 680.
class ZuvDesiredWindowSize : public QObject
{
    Q_OBJECT
public:
    static ZuvDesiredWindowSize& instance();
    QSize value() const { return m_value; }
    void setValue(const QSize& size);

signals:
    void changed();

private:
    QSize m_value{480, 680};
};
inline ZuvDesiredWindowSize& zuvDesiredDesktopWindowSize() { return ZuvDesiredWindowSize::instance(); }

// The first display's logical size less the frame and taskbar (24 x 72), at least 320 x 350;
// 800 x 600 without a display.
QSize zuvAvailableDesktopSize();
QSize zuvAvailableDesktopSizeFor(std::optional<QSize> physicalSize, double pixelRatio);
// Each side the smaller of the request and the available side (at least 320 x 350); never enlarges.
QSize zuvFitWindow(const QSize& size);
QSize zuvFitWindowInto(const QSize& size, const QSize& available);
// Shrinks a design size that does not fit the desktop, down to 0.7; never enlarges.
double zuvAutoDesktopDisplayScale();
double zuvAutoDesktopDisplayScaleFor(const QSize& desired, const QSize& available);

// The stored scale for Qt's scale factor, read before the application object exists; none when the
// user has not chosen one.
std::optional<double> zuvStartupDisplayScale();
// The design size of a process's first window: the login (480 x 680) or a child window (1100 x 760).
QSize zuvStartupDesignSize(bool childWindow);
// The scale a process starts with: the chosen one, else the automatic scale of its first window on
// the first display (physical pixels and pixel ratio; none without a display).
double zuvStartupScaleFactor(std::optional<double> chosen, std::optional<QSize> physicalScreen, double pixelRatio,
                             bool childWindow);
// Sets QT_SCALE_FACTOR to the start scale unless the environment already sets one; called before
// the application object exists, since Qt fixes a process's scale then.
void zuvApplyStartupDisplayScale(std::optional<QSize> physicalScreen, double pixelRatio, bool childWindow);

// What the display setting says about when its value takes effect.
QString zuvDisplayScaleRestartNote();

} // namespace zuv
