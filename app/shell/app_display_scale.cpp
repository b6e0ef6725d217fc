/*
 * Works out at what scale the program is drawn and how large its windows may be. A user's scale
 * comes from the preferences through load() or setScale(), is clamped, and then wins over the
 * automatic one, which shrinks a design size until it fits the usable desktop. The functions
 * ending in For, Into and Factor take their measurements as arguments, and the others feed them
 * the real screen. At startup zuvApplyStartupDisplayScale() combines the two sources and passes
 * the result to Qt through the environment.
 */
#include "app/shell/app_display_scale.h"

#include "platform/app_error.h"
#include "ui/desktop/zuv_preferences.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace zuv {

const char* const AppDisplayScaleController::kPreferenceKey = "arven_app_display_scale";

namespace {
// Two scales closer than this count as one: after 1.0, a value of 1.0004 is neither announced nor
// stored.
constexpr double kSameScale = 0.001;
} // namespace

AppDisplayScaleController::AppDisplayScaleController(QObject* parent)
    : QObject(parent)
{}

double AppDisplayScaleController::clampScale(double value)
{
    // NaN would pass through std::clamp unchanged, and an infinite value would land on a limit;
    // both become 1.0 instead.
    if (!std::isfinite(value))
        return 1.0;
    return std::clamp(value, kMinScale, kMaxScale);
}

void AppDisplayScaleController::load()
{
    const std::optional<double> stored = ZuvPreferences::number(QString::fromLatin1(kPreferenceKey));
    if (!stored)
        return;
    const double v = clampScale(*stored);
    // The first stored scale must get through even when it equals the initial m_scale of 1.0, so
    // m_hasUserScale is tested first.
    if (m_hasUserScale && std::abs(v - m_scale) < kSameScale)
        return;
    m_scale = v;
    m_hasUserScale = true;
    emit changed();
}

void AppDisplayScaleController::setScale(double value)
{
    const double v = clampScale(value);
    if (m_hasUserScale && std::abs(v - m_scale) < kSameScale)
        return;
    m_scale = v;
    m_hasUserScale = true;
    emit changed();
    if (!ZuvPreferences::setValue(QString::fromLatin1(kPreferenceKey), v))
        throw AppError(QStringLiteral("Veličina prikaza nije sačuvana."));
}

double AppDisplayScaleController::scaleInForce() const
{
    return m_hasUserScale ? m_scale : zuvAutoDesktopDisplayScale();
}

ZuvDesiredWindowSize& ZuvDesiredWindowSize::instance()
{
    static ZuvDesiredWindowSize* size = new ZuvDesiredWindowSize; // lives as long as the process
    return *size;
}

void ZuvDesiredWindowSize::setValue(const QSize& size)
{
    if (size == m_value)
        return;
    // Assigned before the signal, so a listener that reads value() gets the new size.
    m_value = size;
    emit changed();
}

QSize zuvAvailableDesktopSizeFor(std::optional<QSize> physicalSize, double pixelRatio)
{
    if (!physicalSize)
        return {800, 600};
    // A ratio of zero or less would break the division and counts as 1. At ratio 2, 2732 x 1536
    // becomes 1366 x 768, less the margins 1342 x 696.
    const double ratio = pixelRatio > 0 ? pixelRatio : 1.0;
    const int w = int(physicalSize->width() / ratio) - 24;
    const int h = int(physicalSize->height() / ratio) - 72;
    return {qMax(320, w), qMax(350, h)};
}

QSize zuvAvailableDesktopSize()
{
    // The cast gives null without an application object or with one that has no GUI; the 800 x 600
    // fallback then applies.
    const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
    if (!screen)
        return zuvAvailableDesktopSizeFor(std::nullopt, 1);
    // Qt reports logical pixels; physical / ratio is the same size.
    const double ratio = screen->devicePixelRatio();
    return zuvAvailableDesktopSizeFor(QSize(int(std::lround(screen->size().width() * ratio)),
                                            int(std::lround(screen->size().height() * ratio))),
                                      ratio);
}

QSize zuvFitWindowInto(const QSize& size, const QSize& available)
{
    return {qMin(size.width(), qMax(320, available.width())), qMin(size.height(), qMax(350, available.height()))};
}

QSize zuvFitWindow(const QSize& size)
{
    return zuvFitWindowInto(size, zuvAvailableDesktopSize());
}

double zuvAutoDesktopDisplayScaleFor(const QSize& desired, const QSize& available)
{
    if (desired.width() <= 0 || desired.height() <= 0)
        return 1.0;
    // The tighter side decides: 1100 x 760 in 1342 x 696 gives 1.22 and 0.916, so 0.916.
    const double s = std::min({double(available.width()) / desired.width(), double(available.height()) / desired.height(), 1.0});
    return std::clamp(s, AppDisplayScaleController::kMinScale, 1.0);
}

double zuvAutoDesktopDisplayScale()
{
    return zuvAutoDesktopDisplayScaleFor(zuvDesiredDesktopWindowSize().value(), zuvAvailableDesktopSize());
}

std::optional<double> zuvStartupDisplayScale()
{
    const std::optional<double> stored = ZuvPreferences::number(QString::fromLatin1(AppDisplayScaleController::kPreferenceKey));
    if (!stored)
        return std::nullopt;
    return AppDisplayScaleController::clampScale(*stored);
}

QSize zuvStartupDesignSize(bool childWindow)
{
    return childWindow ? QSize(1100, 760) : QSize(480, 680);
}

double zuvStartupScaleFactor(std::optional<double> chosen, std::optional<QSize> physicalScreen, double pixelRatio,
                             bool childWindow)
{
    if (chosen)
        return AppDisplayScaleController::clampScale(*chosen);
    return zuvAutoDesktopDisplayScaleFor(zuvStartupDesignSize(childWindow), zuvAvailableDesktopSizeFor(physicalScreen, pixelRatio));
}

void zuvApplyStartupDisplayScale(std::optional<QSize> physicalScreen, double pixelRatio, bool childWindow)
{
    // An explicit scale in the environment (a test, a support session) wins over the stored one.
    if (!qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR"))
        return;
    const double scale = zuvStartupScaleFactor(zuvStartupDisplayScale(), physicalScreen, pixelRatio, childWindow);
    // A scale of practically 1 leaves the variable unset. Otherwise three decimals are written,
    // 628 / 680 as 0.924.
    if (std::abs(scale - 1.0) >= kSameScale)
        qputenv("QT_SCALE_FACTOR", QByteArray::number(scale, 'f', 3));
}

QString zuvDisplayScaleRestartNote()
{
    return QStringLiteral("Nova veličina prikaza primenjuje se pri sledećem pokretanju programa.");
}

} // namespace zuv
