#include "ui/desktop/table_window_preferences.h"

#include "ui/desktop/zuv_keyboard_state.h"
#include "ui/desktop/zuv_preferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cmath>

namespace zuv {

namespace {

bool validSize(double width, double height)
{
    return std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0;
}

std::optional<QSizeF> sizeFrom(const QString& widthKey, const QString& heightKey)
{
    const auto width = ZuvPreferences::number(widthKey);
    const auto height = ZuvPreferences::number(heightKey);
    if (!width || !height || !validSize(*width, *height))
        return std::nullopt;
    return QSizeF(*width, *height);
}

const QStringList kMembers = {
    QStringLiteral(".width"), QStringLiteral(".height"), QStringLiteral(".maximized"),
    QStringLiteral(".offsetX"), QStringLiteral(".offsetY"), QStringLiteral(".left"), QStringLiteral(".top"),
    QStringLiteral(".viewportWidth"), QStringLiteral(".viewportHeight"), QStringLiteral(".pdfZoom"),
    QStringLiteral(".pdfFitWholePage")};

} // namespace

std::optional<QString> TableWindowPreferences::scopedKey(const ZuvDesktopSession& session, const QString& id,
                                                         const QString& surface)
{
    const QString user = session.userId.trimmed();
    const QString oper = session.operId.trimmed();
    const QString device = session.deviceId.trimmed();
    if (user.isEmpty() || oper.isEmpty() || device.isEmpty())
        return std::nullopt;
    const QJsonArray scope{zuvWithoutTrailingSlashes(session.masterServerUrl.trimmed()), user,
                           oper.rightJustified(2, QLatin1Char('0')), device, surface, id};
    const QByteArray json = QJsonDocument(scope).toJson(QJsonDocument::Compact);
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
    if (!key || !validSize(size.width(), size.height()))
        return true;
    return ZuvPreferences::setValue(*key + QStringLiteral(".width"), size.width())
           && ZuvPreferences::setValue(*key + QStringLiteral(".height"), size.height())
           && ZuvPreferences::setValue(*key + QStringLiteral(".maximized"), maximized);
}

bool TableWindowPreferences::saveDialogOffset(const ZuvDesktopSession& session, const QString& id,
                                              const QPointF& offset)
{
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

} // namespace zuv
