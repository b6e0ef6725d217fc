/*
 * Stores, restores and resets the size of windows and dialogs, and the offset of dialogs,
 * separately for each server, user and device. scopedKey builds the common prefix under which the
 * load, save and clear methods address their values, and older unscoped keys serve only as a
 * fallback when reading. Opening a window goes through restoreOrSize, which tries restore first
 * and otherwise applies a default size. Closing goes through back, which saves only while Ctrl is
 * held. A reset request turns the save methods into clear.
 */
#include "ui/desktop/table_window_preferences.h"

#include "platform/app_error.h"
#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_keyboard_state.h"
#include "ui/desktop/zuv_preferences.h"
#include "ui/desktop/zuv_window_fit.h"
#include "ui/desktop/zuv_window_navigator.h"
#include "ui/widgets/zuv_icon.h"

#include <QApplication>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace zuv {

namespace {

// Stored numbers may be damaged, so NaN, infinity, zero and negative values all count as no size.
bool validSize(double width, double height)
{
    return std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0;
}

// A size needs both halves: one missing or invalid number makes the whole size absent.
std::optional<QSizeF> sizeFrom(const QString& widthKey, const QString& heightKey)
{
    const auto width = ZuvPreferences::number(widthKey);
    const auto height = ZuvPreferences::number(heightKey);
    if (!width || !height || !validSize(*width, *height))
        return std::nullopt;
    return QSizeF(*width, *height);
}

// A short message at the bottom of the page that goes by itself.
void showSnackBar(QWidget* context, const QString& text)
{
    // The label belongs to the window rather than to the widget passed in, so it is placed against
    // the whole page.
    QWidget* page = context->window();
    auto* bar = new QLabel(text, page);
    bar->setObjectName(QStringLiteral("zuvSnackBar"));
    bar->setWordWrap(true);
    bar->setMargin(10);
    bar->setStyleSheet(QStringLiteral("background: #323232; color: white; border-radius: 4px;"));
    const int width = std::min(page->width() - 32, 560);
    // The width is fixed before adjustSize so that the height fits the wrapped text. A page 1000
    // wide gives 560, and one 130 wide gives the minimum of 120.
    bar->setFixedWidth(std::max(width, 120));
    bar->adjustSize();
    bar->move((page->width() - bar->width()) / 2, page->height() - bar->height() - 16);
    bar->show();
    bar->raise();
    // The bar is also the timer's context, so if the page goes first and takes the bar with it,
    // the call is dropped.
    QTimer::singleShot(4000, bar, &QObject::deleteLater);
}

// The suffixes clear() removes under a scoped key. A newly stored suffix has to be added here, or
// it will survive a reset.
const QStringList kMembers = {
    QStringLiteral(".width"), QStringLiteral(".height"), QStringLiteral(".maximized"),
    QStringLiteral(".offsetX"), QStringLiteral(".offsetY"), QStringLiteral(".left"), QStringLiteral(".top"),
    QStringLiteral(".viewportWidth"), QStringLiteral(".viewportHeight"), QStringLiteral(".pdfZoom"),
    QStringLiteral(".pdfFitWholePage")};

} // namespace

// Gives no key when the user, operator or device id is blank, so geometry is never stored under a
// partial identity. Callers treat that as nothing stored.
std::optional<QString> TableWindowPreferences::scopedKey(const ZuvDesktopSession& session, const QString& id,
                                                         const QString& surface)
{
    const QString user = session.userId.trimmed();
    const QString oper = session.operId.trimmed();
    const QString device = session.deviceId.trimmed();
    if (user.isEmpty() || oper.isEmpty() || device.isEmpty())
        return std::nullopt;
    // A JSON array keeps the parts apart, so "ab" with "c" cannot give the same key as "a" with
    // "bc". The order and form of the parts belong to the key: any change makes geometry saved
    // earlier unreachable. An operator id of "7" becomes "07", so both spellings share one key.
    const QJsonArray scope{zuvWithoutTrailingSlashes(session.masterServerUrl.trimmed()), user,
                           oper.rightJustified(2, QLatin1Char('0')), device, surface, id};
    const QByteArray json = QJsonDocument(scope).toJson(QJsonDocument::Compact);
    // The URL form of Base64 uses "-" and "_" in place of "+" and "/", so the encoded part brings
    // no slash into the key.
    return QStringLiteral("zuv.geometry.v2.") + QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding));
}

std::optional<QSizeF> TableWindowPreferences::loadSize(const ZuvDesktopSession& session, const QString& id,
                                                       const QString& legacyWidthKey,
                                                       const QString& legacyHeightKey, const QString& surface)
{
    if (const auto key = scopedKey(session, id, surface)) {
        if (auto size = sizeFrom(*key + QStringLiteral(".width"), *key + QStringLiteral(".height")))
            return size;
    }
    // Reached without a scoped key and also when the scoped size is missing or invalid. Empty
    // legacy names switch the fallback off, which restore() uses.
    if (!legacyWidthKey.isEmpty() && !legacyHeightKey.isEmpty())
        return sizeFrom(legacyWidthKey, legacyHeightKey);
    return std::nullopt;
}

std::optional<QPointF> TableWindowPreferences::loadDialogOffset(const ZuvDesktopSession& session, const QString& id)
{
    const auto key = scopedKey(session, id, QStringLiteral("dialog"));
    if (!key)
        return std::nullopt;
    const auto x = ZuvPreferences::number(*key + QStringLiteral(".offsetX"));
    const auto y = ZuvPreferences::number(*key + QStringLiteral(".offsetY"));
    // Zero and negative offsets are valid positions, so only a missing number counts as no offset.
    if (!x || !y)
        return std::nullopt;
    return QPointF(*x, *y);
}

bool TableWindowPreferences::saveSize(const ZuvDesktopSession& session, const QString& id, const QSizeF& size,
                                      bool maximized, const QString& surface)
{
    if (resetRequested())
        return clear(session, id, {}, surface);
    const auto key = scopedKey(session, id, surface);
    // Nothing that could be stored is not a failure: true keeps callers from reporting an error.
    // False is left for a write that was refused.
    if (!key || !validSize(size.width(), size.height()))
        return true;
    return ZuvPreferences::setValue(*key + QStringLiteral(".width"), size.width())
           && ZuvPreferences::setValue(*key + QStringLiteral(".height"), size.height())
           && ZuvPreferences::setValue(*key + QStringLiteral(".maximized"), maximized);
}

bool TableWindowPreferences::saveDialogOffset(const ZuvDesktopSession& session, const QString& id,
                                              const QPointF& offset)
{
    // A reset drops all the suffixes under this id's key, the size included, not just the offset.
    if (resetRequested())
        return clear(session, id);
    const auto key = scopedKey(session, id, QStringLiteral("dialog"));
    if (!key || !std::isfinite(offset.x()) || !std::isfinite(offset.y()))
        return true;
    return ZuvPreferences::setValue(*key + QStringLiteral(".offsetX"), offset.x())
           && ZuvPreferences::setValue(*key + QStringLiteral(".offsetY"), offset.y());
}

bool TableWindowPreferences::clear(const ZuvDesktopSession& session, const QString& id,
                                   const QStringList& legacyKeys, const QString& surface)
{
    QStringList keys;
    if (const auto key = scopedKey(session, id, surface)) {
        for (const QString& member : kMembers)
            keys.append(*key + member);
    }
    // The legacy names are removed even when no scoped key can be built.
    for (const QString& legacy : legacyKeys) {
        if (!legacy.isEmpty())
            keys.append(legacy);
    }
    return ZuvPreferences::remove(keys);
}

bool TableWindowPreferences::resetRequested()
{
    return ZuvKeyboardState::resetRequested();
}

// Brings each side between the minimum and the available space. When the two conflict the space
// wins: a minimum of 640 in 500 available gives 500. Lowering the minimum first also keeps the
// bounds in the order std::clamp requires.
QSizeF TableWindowPreferences::fit(const QSizeF& size, const QSizeF& available, const QSizeF& minimum)
{
    const double availableWidth = std::max(available.width(), 1.0);
    const double availableHeight = std::max(available.height(), 1.0);
    const auto side = [](double value, double least, double most) {
        return std::clamp(value, std::min(least, most), most);
    };
    return {side(size.width(), minimum.width(), availableWidth),
            side(size.height(), minimum.height(), availableHeight)};
}

bool TableWindowPreferences::valid(const QSizeF& size)
{
    return validSize(size.width(), size.height());
}

// The value may come back as a boolean or as the text "true". Anything else, a missing value
// included, reads as false.
bool TableWindowPreferences::flag(const QString& key)
{
    const QVariant value = ZuvPreferences::value(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    return value.typeId() == QMetaType::QString && value.toString() == QLatin1String("true");
}

QSizeF TableWindowPreferences::desktopAvailableFor(std::optional<QSizeF> physicalSize, double pixelRatio)
{
    if (!physicalSize)
        return {800, 600};
    const double ratio = pixelRatio > 0 ? pixelRatio : 1;
    // Physical pixels become logical ones before the margins come off. A screen of 1920 by 1080 at
    // ratio 1.5 is 1280 by 720, which leaves 1256 by 648.
    return {std::max(physicalSize->width() / ratio - 24, 1.0), std::max(physicalSize->height() / ratio - 72, 1.0)};
}

QSizeF TableWindowPreferences::desktopAvailable()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return desktopAvailableFor(std::nullopt, 1);
    const double ratio = screen->devicePixelRatio();
    // Qt reports the screen size in logical pixels, so it is multiplied by the ratio to give the
    // physical size the helper expects.
    return desktopAvailableFor(QSizeF(screen->size()) * ratio, ratio);
}

QStringList TableWindowPreferences::legacyKeys(const QString& name)
{
    // restore() picks these by position, so the order width, height, maximized must stay.
    const QString base = QStringLiteral("table.window.") + name;
    return {base + QStringLiteral(".width"), base + QStringLiteral(".height"), base + QStringLiteral(".maximized")};
}

void TableWindowPreferences::expandReportWindow(QWidget* page, const QString& name, const ZuvDesktopSession& session,
                                                const QSizeF& minimum, const QSizeF& size)
{
    // A dialog or an inner window keeps its own geometry.
    if (ZuvDialogScope::active(page))
        return;
    restoreOrSize(page->window(), name, session, minimum, size);
}

// Returns false when there is nothing to restore, which tells restoreOrSize to apply its default.
// The size is looked up a second time without legacy names, only to learn whether it came from the
// scoped key, as that decides which maximized flag applies.
bool TableWindowPreferences::restore(QWidget* window, const QString& name, const ZuvDesktopSession& session)
{
    if (!supported() || !window)
        return false;
    const QStringList legacy = legacyKeys(name);
    const auto size = loadSize(session, name, legacy.at(0), legacy.at(1), QStringLiteral("window"));
    if (!size)
        return false;
    // The scoped flag belongs to the scoped size; legacy sizes keep their legacy flag.
    const auto scoped = loadSize(session, name, {}, {}, QStringLiteral("window"));
    const auto key = scopedKey(session, name, QStringLiteral("window"));
    const bool maximized = scoped && key ? flag(*key + QStringLiteral(".maximized")) : flag(legacy.at(2));
    const QSizeF available = desktopAvailable();
    // Limits left on the window could block the restored size, so both are replaced before it is
    // applied. The minimum is cut to the desktop so that it cannot force the window off a small
    // screen.
    window->setMaximumSize(10000, 10000);
    window->setMinimumSize(fit(QSizeF(640, 480), available).toSize());
    if (maximized) {
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
        return true;
    }
    window->setWindowState(window->windowState() & ~Qt::WindowMaximized);
    // The size the user left fitted inside the screen then: it is bounded by the screen's free area
    // less this window's own frame, not by the desktop's margins, which would take a wide window's
    // width back every time it opens.
    ZuvWindowFit::fitToScreen(window, size->toSize(), ZuvWindowFit::Placement::Centre);
    return true;
}

void TableWindowPreferences::restoreOrSize(QWidget* window, const QString& name, const ZuvDesktopSession& session,
                                           const QSizeF& minimum, const QSizeF& size)
{
    if (!window || restore(window, name, session))
        return;
    const QSizeF available = desktopAvailable();
    // A window still maximized would not take the size set below.
    window->setWindowState(window->windowState() & ~Qt::WindowMaximized);
    window->setMaximumSize(10000, 10000);
    window->setMinimumSize(fit(minimum, available).toSize());
    window->resize(fit(size, available).toSize());
    if (const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen()) {
        // The frame with its title bar is centred, not just the content, and move() takes the
        // frame's corner for a top-level window.
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    window->raise();
    window->activateWindow();
}

bool TableWindowPreferences::save(QWidget* window, const QString& name, const ZuvDesktopSession& session)
{
    // The legacy keys go as well, otherwise the next restore would fall back to them and bring the
    // old size back.
    if (resetRequested())
        return clear(session, name, legacyKeys(name), QStringLiteral("window"));
    if (!supported() || !window)
        return true;
    return saveSize(session, name, QSizeF(window->size()), window->isMaximized(), QStringLiteral("window"));
}

// Saves the geometry first when Ctrl is held, then closes the page. A failed save shows a message
// and leaves the page open, and a click without Ctrl still closes it. The name and session are
// taken by value, so the coroutine has its own copies.
QCoro::Task<> TableWindowPreferences::back(QWidget* context, QString name, ZuvDesktopSession session)
{
    // Saving and closing may destroy the page, so the pointer is checked again before each later
    // use.
    QPointer<QWidget> guard(context);
    if (ZuvKeyboardState::ctrlHeld() && context) {
        QString failure;
        try {
            // A dialog or inner window remembers itself; a page of the main window remembers that.
            if (ZuvDialogScope* scope = ZuvDialogScope::maybeOf(context); scope && scope->rememberGeometry)
                scope->rememberGeometry();
            else if (!save(context->window(), name, session))
                throw AppError(QStringLiteral("podešavanja nisu upisana."));
        } catch (const AppError& error) {
            failure = error.message();
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        if (!failure.isEmpty()) {
            if (guard)
                showSnackBar(guard, QStringLiteral("Veličina nije zapamćena: ") + failure);
            co_return;
        }
    }
    if (guard)
        zuvClosePage(guard);
}

TableWindowBackButton::TableWindowBackButton(QString name, ZuvDesktopSession session, QWidget* parent)
    : QToolButton(parent)
    , m_name(std::move(name))
    , m_session(std::move(session))
{
    setObjectName(QStringLiteral("tableWindowBackButton"));
    setIcon(zuvIcon(ZuvIcon::Back));
    setToolTip(QStringLiteral("Nazad (Ctrl + klik: zapamti veličinu)"));
    setAutoRaise(true);
    ZuvKeyboardState::ensureInstalled();
    connect(this, &QToolButton::clicked, this, [this] {
        // back() contains no co_await, so it has run to its end when the call returns and the task
        // can be dropped here.
        auto running = TableWindowPreferences::back(this, m_name, m_session);
    });
}

} // namespace zuv
