/*
 * Works out where a preview window opens, with which PDF zoom, and stores both again when the
 * window reports back. In the main process, open() reads the stored placement, adds it to the
 * payload and gives ZuvNativeWindows callbacks that write later reports to the preferences. In the
 * child, captureCloseModifiers() and setCurrentPdfView() fill one process-wide state, which
 * saveOnExit() turns into a message to the parent. The modifiers therefore have to be captured or
 * set before saveOnExit() runs. Session, namespace and surface together name the stored entry.
 */
#include "app/desktop/zuv_native_preview.h"

#include "app/desktop/zuv_native_windows.h"
#include "app/desktop/zuv_app_desktop_session.h"
#include "platform/app_error.h"
#include "platform/zuv_method_channel.h"
#include "ui/desktop/table_window_preferences.h"
#include "ui/desktop/zuv_keyboard_state.h"
#include "ui/desktop/zuv_preferences.h"
#include "ui/desktop/zuv_workspace_layout.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonValue>
#include <QWidget>

#include <cmath>

namespace zuv {

namespace {

const QString kNativeWindowsChannel = QStringLiteral("nuvex/native_windows");

// What a child knows about its own window while closing. The reset flag counts only together with
// remember, because saveOnExit() returns early when remember is off.
struct PreviewState
{
    bool remember = false;
    bool reset = false;
    // None means that no PDF is shown. saveOnExit() then leaves out both PDF values and the parent
    // keeps the ones it stored earlier.
    std::optional<double> zoom;
    bool fitWholePage = false;
};

// A function-local static, so the reference saveOnExit() holds stays valid while that coroutine is
// suspended.
PreviewState& state()
{
    static PreviewState st;
    return st;
}

// Decides two things in open(): whether the payload gets a pdf_view and whether the child is owned
// by the main window. A payload without a kind counts as no document.
bool isDocument(const QVariantMap& payload)
{
    const QString kind = payload.value(QStringLiteral("kind")).toString();
    return kind == QLatin1String("pdf") || kind == QLatin1String("document");
}

// The fallback when open() is given no main window. Dialogs and tool windows have another window
// type and are passed over. With null, placement() turns to the displays.
QWidget* firstVisibleWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->windowType() == Qt::Window && !widget->parentWidget())
            return widget;
    }
    return nullptr;
}

// A channel call of the host; an error reply is a failure with the host's text.
QVariant callHost(const QString& method, qint64 pid)
{
    const ZuvChannelReply reply =
        ZuvChannelMessenger::instance().invoke(kNativeWindowsChannel, method, QVariantMap{{QStringLiteral("pid"), pid}});
    switch (reply.kind) {
    case ZuvChannelReply::Kind::Success:
        return reply.value;
    case ZuvChannelReply::Kind::Error:
        throw AppError(reply.message);
    // In both cases there is no answer to pass on, so they share the fixed message below instead
    // of a text from the host.
    case ZuvChannelReply::Kind::NotImplemented:
    case ZuvChannelReply::Kind::NoChannel:
        break;
    }
    throw AppError(QStringLiteral("Prozor pregleda nije povezan sa glavnim prozorom."));
}

// All four numbers are needed: one missing key makes the whole rectangle absent. The order left,
// top, width, height is also the one used for the lists in open() and saveOnExit().
std::optional<QRectF> storedRect(const QString& base)
{
    QJsonArray numbers;
    for (const QString& suffix : {QStringLiteral(".left"), QStringLiteral(".top"), QStringLiteral(".width"),
                                  QStringLiteral(".height")}) {
        const auto number = ZuvPreferences::number(base + suffix);
        if (!number)
            return std::nullopt;
        numbers.append(*number);
    }
    return ZuvWorkspaceLayout::rect(numbers);
}

// Displays that do not overlap the main window all count as 0 here, so they tie and the distance
// between centres decides.
double area(const QRectF& rect)
{
    return rect.isValid() ? rect.width() * rect.height() : 0;
}

} // namespace

ZuvDesktopSession zuvDesktopSession(const AppSession& session)
{
    return zuvReportDesktopSession(session);
}

// Looks at the session, which a child has once its boot answer is decoded. isChild(), used in
// saveOnExit(), is true earlier, from the moment the parent's address is stored.
bool ZuvNativePreview::enabled()
{
    return !ZuvNativeWindows::childSession().has_value();
}

// Callers treat a missing key as having no store: placement() and pdfDefaults() return defaults,
// and saveSnapshot() writes nothing.
std::optional<QString> ZuvNativePreview::key(const ZuvDesktopSession& session, const QString& windowNamespace)
{
    return TableWindowPreferences::scopedKey(session, windowNamespace, kSurface);
}

// Out-of-range values are replaced, not clamped: 2.5 stays 2.5, while 7 and 0.5 both become 1. A
// string such as "2" is refused by its type and also gives 1.
double ZuvNativePreview::validPdfZoom(const QVariant& value)
{
    const int type = value.typeId();
    if (type != QMetaType::Double && type != QMetaType::Float && type != QMetaType::Int && type != QMetaType::LongLong
        && type != QMetaType::UInt && type != QMetaType::ULongLong)
        return 1;
    const double zoom = value.toDouble();
    return std::isfinite(zoom) && zoom >= 1 && zoom <= 5 ? zoom : 1;
}

// Saved bounds win. Without them the default size is centred on the main window, else on the first
// display, else on the fixed area. In that last case 1100 by 760 starts at left 50, top 20 before
// fitNative() adjusts it.
ZuvPreviewPlacement ZuvNativePreview::placement(const ZuvDesktopSession& session, const QString& windowNamespace,
                                                const QList<QRectF>& displays, bool keepOnParentMonitor,
                                                const std::optional<QRectF>& parentBounds)
{
    const std::optional<QString> base = key(session, windowNamespace);
    const std::optional<QRectF> saved = base ? storedRect(*base) : std::nullopt;
    QRectF reference(0, 0, 1200, 800);
    if (parentBounds)
        reference = *parentBounds;
    else if (!displays.isEmpty())
        reference = displays.first();
    QRectF rect = saved.value_or(QRectF(0, 0, kDefaultWidth, kDefaultHeight));
    if (!saved)
        rect.moveCenter(reference.center());

    // Narrowed to one display only for a window without saved bounds, so a position the user
    // stored on another monitor is kept.
    QList<QRectF> usable = displays;
    if (keepOnParentMonitor && !saved && parentBounds && !displays.isEmpty()) {
        // The display that holds most of the main window; on a tie the nearer centre, then the earlier.
        qsizetype best = 0;
        // Starts below any area, so the first display is taken even without overlap. A main window
        // from x 1000 to 2200 across two displays 1920 wide shares 920 with the first and 280 with
        // the second, so the first wins.
        double bestArea = -1;
        double bestDistance = 0;
        for (qsizetype i = 0; i < displays.size(); ++i) {
            const double shared = area(displays.at(i).intersected(*parentBounds));
            const QPointF d = displays.at(i).center() - parentBounds->center();
            const double distance = d.x() * d.x() + d.y() * d.y();
            if (shared > bestArea || (shared == bestArea && distance < bestDistance)) {
                best = i;
                bestArea = shared;
                bestDistance = distance;
            }
        }
        usable = {displays.at(best)};
    }
    ZuvPreviewPlacement result;
    result.bounds = ZuvWorkspaceLayout::fitNative(rect, usable);
    // Saved bounds exist only when there is a key, so the key can be dereferenced after this test.
    result.maximized = saved && TableWindowPreferences::flag(*base + QStringLiteral(".maximized"));
    return result;
}

ZuvPdfViewDefaults ZuvNativePreview::pdfDefaults(const ZuvDesktopSession& session, const QString& windowNamespace)
{
    ZuvPdfViewDefaults defaults;
    const std::optional<QString> base = key(session, windowNamespace);
    if (!base)
        return defaults;
    const auto zoom = ZuvPreferences::number(*base + QStringLiteral(".pdfZoom"));
    // The stored zoom is checked again on reading, so an out-of-range number in the store opens at
    // 1.
    defaults.zoom = zoom ? validPdfZoom(*zoom) : 1;
    defaults.fitWholePage = TableWindowPreferences::flag(*base + QStringLiteral(".pdfFitWholePage"));
    return defaults;
}

bool ZuvNativePreview::saveSnapshot(const ZuvDesktopSession& session, const QString& windowNamespace,
                                    const QRectF& bounds, bool maximized, bool fitWholePage, std::optional<double> zoom)
{
    const std::optional<QString> base = key(session, windowNamespace);
    // Having nothing usable to write counts as success: the caller raises no error and the values
    // stored earlier remain.
    if (!base || !std::isfinite(bounds.left()) || !std::isfinite(bounds.top())
        || !std::isfinite(bounds.width()) || !std::isfinite(bounds.height()) || bounds.width() <= 0
        || bounds.height() <= 0)
        return true;
    // The chain stops at the first refused write, so keys before it may already hold the new
    // values when false is returned.
    bool ok = ZuvPreferences::setValue(*base + QStringLiteral(".left"), bounds.left())
              && ZuvPreferences::setValue(*base + QStringLiteral(".top"), bounds.top())
              && ZuvPreferences::setValue(*base + QStringLiteral(".width"), bounds.width())
              && ZuvPreferences::setValue(*base + QStringLiteral(".height"), bounds.height())
              && ZuvPreferences::setValue(*base + QStringLiteral(".maximized"), maximized);
    if (ok && zoom) {
        ok = ZuvPreferences::setValue(*base + QStringLiteral(".pdfZoom"), validPdfZoom(*zoom))
             && ZuvPreferences::setValue(*base + QStringLiteral(".pdfFitWholePage"), fitWholePage);
    }
    return ok;
}

QCoro::Task<> ZuvNativePreview::open(AppSession session, QVariantMap payload, QString windowNamespace,
                                     bool keepOnParentMonitor, std::function<void()> onClosed, QWidget* mainWindow)
{
    zuvPreviewTiming(QStringLiteral("placement_start"), 0);
    QElapsedTimer stopwatch;
    stopwatch.start();
    const ZuvDesktopSession desktop = zuvDesktopSession(session);
    std::optional<QRectF> parentBounds;
    // The main window is read here, before the first suspension, and not used afterwards, so it
    // need not outlive the opening.
    if (QWidget* main = mainWindow ? mainWindow : firstVisibleWindow())
        parentBounds = QRectF(main->frameGeometry());
    const ZuvPreviewPlacement place =
        placement(desktop, windowNamespace, ZuvWorkspaceLayout::displays(), keepOnParentMonitor, parentBounds);
    zuvPreviewTiming(QStringLiteral("placement_ready"), stopwatch.elapsed());
    const ZuvPdfViewDefaults defaults = pdfDefaults(desktop, windowNamespace);

    const bool document = isDocument(payload);
    payload.insert(QStringLiteral("geometry"), windowNamespace);
    payload.insert(QStringLiteral("initial_bounds"),
                   QVariantList{place.bounds.left(), place.bounds.top(), place.bounds.width(), place.bounds.height()});
    payload.insert(QStringLiteral("initial_maximized"), place.maximized);
    if (document) {
        payload.insert(QStringLiteral("pdf_view"), QVariantMap{{QStringLiteral("zoom"), defaults.zoom},
                                                               {QStringLiteral("fitWholePage"), defaults.fitWholePage}});
    }

    ZuvChildWindowCallbacks callbacks;
    callbacks.onClosed = std::move(onClosed);
    // Called once the child is ready and again when the child asks for focus. An AppError from
    // callHost() makes the opening fail in the first case and is answered with 503 in the second.
    callbacks.activate = [document](qint64 pid) -> QCoro::Task<bool> {
        // A document preview stays above the main window without a task-bar button of its own; help
        // windows are free windows.
        if (document)
            callHost(QStringLiteral("ownChild"), pid);
        co_return callHost(QStringLiteral("activateChild"), pid).toBool();
    };
    // Session and namespace are captured as copies, because reports arrive after open() has
    // returned. What is thrown here reaches the child as a 400.
    callbacks.onGeometry = [desktop, windowNamespace](QVariantMap geometry) -> QCoro::Task<> {
        // A reset message carries no bounds, so it has to be handled before the check that
        // requires them.
        if (geometry.value(QStringLiteral("reset")).toBool()) {
            if (!TableWindowPreferences::clear(desktop, windowNamespace, {}, kSurface))
                throw AppError(QStringLiteral("Položaj pregleda nije sačuvan."));
            co_return;
        }
        const std::optional<QRectF> bounds =
            ZuvWorkspaceLayout::rect(QJsonValue::fromVariant(geometry.value(QStringLiteral("bounds"))));
        if (!bounds)
            throw AppError(QStringLiteral("Neispravan položaj pregleda."));
        const QVariant zoomValue = geometry.value(QStringLiteral("pdfZoom"));
        // Tested before validPdfZoom(), which turns a missing value into 1. Without this test a
        // report that has no zoom would overwrite the stored one.
        const bool isNumber = zoomValue.typeId() == QMetaType::Double || zoomValue.typeId() == QMetaType::LongLong
                              || zoomValue.typeId() == QMetaType::Int;
        const std::optional<double> zoom = isNumber ? std::optional<double>(validPdfZoom(zoomValue)) : std::nullopt;
        if (!saveSnapshot(desktop, windowNamespace, *bounds, geometry.value(QStringLiteral("maximized")).toBool(),
                          geometry.value(QStringLiteral("pdfFitWholePage")).toBool(), zoom))
            throw AppError(QStringLiteral("Položaj pregleda nije sačuvan."));
        co_return;
    };
    QCoro::Task<> opening = ZuvNativeWindows::open(std::move(session), std::move(payload), windowNamespace, std::move(callbacks));
    co_await opening;
}

QCoro::Task<> ZuvNativePreview::saveOnExit(QWidget* own)
{
    PreviewState& st = state();
    if (!ZuvNativeWindows::isChild() || !st.remember)
        co_return;
    if (st.reset) {
        QCoro::Task<> sending = ZuvNativeWindows::saveGeometry({{QStringLiteral("reset"), true}});
        co_await sending;
        // Cleared after the parent has confirmed. If sending throws, both flags survive and the
        // same choice can be sent again.
        st.remember = false;
        st.reset = false;
        co_return;
    }
    QVariantMap geometry;
    // The widget is read completely before the request is awaited, so it may disappear while the
    // answer is pending.
    if (own) {
        // The normal bounds, so that a maximised window opens back where it was before.
        const QRect frame = own->isMaximized() ? own->normalGeometry() : own->frameGeometry();
        geometry.insert(QStringLiteral("bounds"), QVariantList{frame.left(), frame.top(), frame.width(), frame.height()});
        geometry.insert(QStringLiteral("maximized"), own->isMaximized());
    }
    if (st.zoom) {
        geometry.insert(QStringLiteral("pdfZoom"), *st.zoom);
        geometry.insert(QStringLiteral("pdfFitWholePage"), st.fitWholePage);
    }
    QCoro::Task<> sending = ZuvNativeWindows::saveGeometry(std::move(geometry));
    co_await sending;
    st.remember = false;
}

// Reads the keyboard at the moment of the call, so it belongs at the start of closing, while the
// keys are still down. It overwrites an earlier setRememberPlacement().
void ZuvNativePreview::captureCloseModifiers()
{
    PreviewState& st = state();
    st.remember = ZuvKeyboardState::ctrlHeld();
    st.reset = TableWindowPreferences::resetRequested();
}

bool ZuvNativePreview::rememberPlacement() { return state().remember; }
bool ZuvNativePreview::resetPlacement() { return state().reset; }
void ZuvNativePreview::setRememberPlacement(bool remember) { state().remember = remember; }

void ZuvNativePreview::setCurrentPdfView(std::optional<double> zoom, bool fitWholePage)
{
    state().zoom = zoom ? std::optional<double>(validPdfZoom(*zoom)) : std::nullopt;
    // Without a zoom the fit flag is dropped too, so no leftover of an earlier PDF stays in the
    // state.
    state().fitWholePage = zoom && fitWholePage;
}

std::optional<double> ZuvNativePreview::currentPdfZoom() { return state().zoom; }

ZuvScopedOverride ZuvNativePreview::freshForTests()
{
    const auto forget = [] { state() = PreviewState(); };
    forget();
    return ZuvScopedOverride(forget);
}

} // namespace zuv
