#include "ui/desktop/zuv_desktop_background.h"

#include "platform/app_error.h"
#include "platform/zuv_standard_paths.h"
#include "ui/desktop/zuv_preferences.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QSaveFile>

namespace zuv {

namespace {

const QList<std::pair<QString, QString>> kTextures = {
    {"paper001", "Beli papir"},          {"paper003", "Meki beli papir"},      {"plaster001", "Krem malter"},
    {"plaster002", "Fini beli malter"},  {"plaster003", "Beli reljef"},        {"marble001", "Krem mermer"},
    {"marble003", "Svetli sivi mermer"}, {"marble005", "Beli mermer"},         {"marble019", "Mermer sa žilicama"},
    {"fabric001", "Krem tkanina"},       {"beige_bricks", "Bež cigla"},        {"cream_bricks", "Krem cigla"},
    {"sky_plaster", "Nebeskoplavi malter"}, {"green_plaster", "Svetlozeleni malter"}, {"sky_paper", "Nebeskoplavi papir"},
    {"mint_paper", "Mint papir"},        {"blue_soft_paper", "Blago plavi papir"}, {"green_soft_paper", "Blago zeleni papir"},
    {"blue_fabric", "Svetloplava tkanina"}, {"green_fabric", "Svetlozelena tkanina"}};

const QHash<QString, QString> kEarlierIds = {
    {"beige_wall_001", "plaster001"}, {"blue_plaster_wall", "paper003"}, {"grey_plaster", "plaster002"},
    {"marble_01", "marble001"},       {"red_brick", "marble005"},        {"rough_plaster_03", "plaster003"},
    {"white_plaster_rough_02", "paper001"}, {"yellow_plaster", "fabric001"}, {"leather_white", "paper001"},
    {"rock_01", "marble019"}};

const char* const kModes[] = {"tile", "contain", "cover"};

std::optional<QString> textOrNull(const QJsonValue& value)
{
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

bool isInteger(const QJsonValue& value)
{
    return value.isDouble() && value.toDouble() == double(value.toInteger());
}

// The tint of a built-in texture; the pictures themselves belong to the asset tree.
QColor tintOf(const QString& texture)
{
    if (texture.contains(QLatin1String("sky")) || texture.contains(QLatin1String("blue")))
        return QColor(0xdc, 0xe8, 0xf5);
    if (texture.contains(QLatin1String("green")) || texture.contains(QLatin1String("mint")))
        return QColor(0xde, 0xef, 0xe2);
    if (texture.contains(QLatin1String("beige")) || texture.contains(QLatin1String("cream")) || texture == QLatin1String("fabric001")
        || texture == QLatin1String("plaster001") || texture == QLatin1String("marble001"))
        return QColor(0xf1, 0xea, 0xdc);
    return QColor(0xf4, 0xf4, 0xf2);
}

} // namespace

DesktopBackgroundSettings DesktopBackgroundSettings::fromJson(const QJsonObject& json)
{
    DesktopBackgroundSettings s;
    QString texture = json.value(QLatin1String("texture")).toString();
    texture = kEarlierIds.value(texture, texture);
    const bool known = std::any_of(kTextures.begin(), kTextures.end(), [&](const auto& t) { return t.first == texture; });
    s.texture = json.value(QLatin1String("texture")).isString() && (texture.isEmpty() || texture == QLatin1String("custom") || known)
                    ? texture
                    : QString();
    s.customPath = textOrNull(json.value(QLatin1String("customPath")));
    s.mode = DesktopImageMode::tile;
    for (int i = 0; i < 3; ++i) {
        if (json.value(QLatin1String("mode")).toString() == QLatin1String(kModes[i]))
            s.mode = DesktopImageMode(i);
    }
    s.showLogo = json.value(QLatin1String("showLogo")) != QJsonValue(false);
    s.customerLogoPath = textOrNull(json.value(QLatin1String("customerLogoPath")));
    s.showCustomerLogo = json.value(QLatin1String("showCustomerLogo")) == QJsonValue(true);
    s.customerTransparent = json.value(QLatin1String("customerTransparent")) == QJsonValue(true);
    const QJsonValue key = json.value(QLatin1String("customerKeyColor"));
    s.customerKeyColor = isInteger(key) ? key.toInteger() : 0xFFFFFFFF;
    const QJsonValue tolerance = json.value(QLatin1String("customerKeyTolerance"));
    s.customerKeyTolerance = isInteger(tolerance) ? int(std::clamp<qint64>(tolerance.toInteger(), 0, 100)) : 20;
    return s;
}

QJsonObject DesktopBackgroundSettings::toJson() const
{
    return {{"texture", texture},
            {"customPath", customPath ? QJsonValue(*customPath) : QJsonValue()},
            {"mode", QLatin1String(kModes[int(mode)])},
            {"showLogo", showLogo},
            {"customerLogoPath", customerLogoPath ? QJsonValue(*customerLogoPath) : QJsonValue()},
            {"showCustomerLogo", showCustomerLogo},
            {"customerTransparent", customerTransparent},
            {"customerKeyColor", customerKeyColor},
            {"customerKeyTolerance", customerKeyTolerance}};
}

QList<std::pair<QString, QString>> DesktopBackgroundSettings::textures()
{
    return kTextures;
}

DesktopBackgroundStore& DesktopBackgroundStore::instance()
{
    static DesktopBackgroundStore store;
    return store;
}

QString DesktopBackgroundStore::key(const std::optional<ZuvDesktopSession>& session)
{
    const auto value = [&](const QString ZuvDesktopSession::*field) {
        return session ? QJsonValue((*session).*field) : QJsonValue();
    };
    const QJsonArray scope{value(&ZuvDesktopSession::masterServerUrl), value(&ZuvDesktopSession::userId),
                           value(&ZuvDesktopSession::operId), value(&ZuvDesktopSession::deviceId)};
    return QStringLiteral("zuv.desktop.background.v1.")
           + QString::fromLatin1(QJsonDocument(scope).toJson(QJsonDocument::Compact).toBase64(QByteArray::Base64UrlEncoding));
}

DesktopBackgroundSettings DesktopBackgroundStore::load(const std::optional<ZuvDesktopSession>& session)
{
    const QVariant stored = ZuvPreferences::value(key(session));
    if (!stored.isValid())
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(stored.toString().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qDebug().noquote() << QStringLiteral("Desktop background load: ") + (error.error != QJsonParseError::NoError
                                                                                   ? error.errorString()
                                                                                   : QStringLiteral("not an object"));
        return {};
    }
    return DesktopBackgroundSettings::fromJson(document.object());
}

void DesktopBackgroundStore::save(const std::optional<ZuvDesktopSession>& session, const DesktopBackgroundSettings& settings)
{
    if (!ZuvPreferences::setValue(key(session), QString::fromUtf8(QJsonDocument(settings.toJson()).toJson(QJsonDocument::Compact))))
        throw AppError(QStringLiteral("Podešavanje pozadine nije sačuvano."));
    DesktopBackgroundStore& store = instance();
    emit store.changedSignal(++store.m_changed);
}

QString DesktopBackgroundStore::saveImage(const QByteArray& png)
{
    const QString folder = paths::appData() + QStringLiteral("/ZUVWEB/desktop_backgrounds");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/')
                         + QString::fromLatin1(QCryptographicHash::hash(png, QCryptographicHash::Sha256).toHex())
                         + QStringLiteral(".png");
    if (!QFileInfo::exists(path)) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit())
            throw AppError(QStringLiteral("Slika pozadine nije sačuvana."));
    }
    return path;
}

ZuvDesktopBackground::ZuvDesktopBackground(const ZuvDesktopSession& session, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("desktop-free-background"));
    connect(&DesktopBackgroundStore::instance(), &DesktopBackgroundStore::changedSignal, this, [this] { reload(); });
    reload();
}

void ZuvDesktopBackground::reload()
{
    m_settings = DesktopBackgroundStore::load(m_session);
    update();
}

void ZuvDesktopBackground::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(0xFFE8EAF0));
    const DesktopBackgroundSettings& s = m_settings;
    if (s.texture == QLatin1String("custom") && s.customPath) {
        const QImage image(*s.customPath);
        if (!image.isNull()) {
            if (s.mode == DesktopImageMode::tile) {
                painter.fillRect(rect(), QBrush(image));
            } else {
                const QSize scaled = image.size().scaled(size(), s.mode == DesktopImageMode::contain ? Qt::KeepAspectRatio
                                                                                                    : Qt::KeepAspectRatioByExpanding);
                painter.drawImage(QRect(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled), image);
            }
        }
    } else if (!s.texture.isEmpty()) {
        painter.fillRect(rect(), tintOf(s.texture));
    }
    if (s.showCustomerLogo && s.customerLogoPath) {
        QImage logo(*s.customerLogoPath);
        if (!logo.isNull()) {
            const QSize area = size() - QSize(24, 24);
            const QSize shown = logo.width() > area.width() || logo.height() > area.height()
                                    ? logo.size().scaled(area, Qt::KeepAspectRatio)
                                    : logo.size();
            painter.drawImage(QRect(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown), logo);
        }
    }
    if (s.showLogo) {
        // The product mark, 20 from the right and 18 from the bottom.
        QFont font = painter.font();
        font.setPointSize(16);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(QColor(0x9a, 0xa4, 0xb5));
        painter.drawText(rect().adjusted(0, 0, -20, -18), Qt::AlignRight | Qt::AlignBottom, QStringLiteral("ZUV WEB"));
    }
}

} // namespace zuv
