/*
 * Turns a stored JSON record into background settings and paints them as layers on the desktop
 * widget. A save writes the record through ZuvPreferences under a key built from the session and
 * then emits changedSignal, on which each ZuvDesktopBackground loads its own record again and
 * passes it to setBackground. From there the two pictures take different paths: the customer
 * picture is prepared at once, or later through a future watcher, while the background picture is
 * decoded at the next paint and cached by its source. Picked pictures are kept under a hash of
 * their bytes, so a stored path stays tied to one content.
 */
#include "ui/desktop/zuv_desktop_background.h"

#include "platform/app_error.h"
#include "platform/zuv_standard_paths.h"
#include "ui/desktop/zuv_desktop_background_picker.h"
#include "ui/desktop/zuv_desktop_textures.h"
#include "ui/desktop/zuv_preferences.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMouseEvent>
#include <QPainter>
#include <QSaveFile>

namespace zuv {

namespace {

// The ids are what stored records contain and fromJson checks against, so an id taken out here
// makes records using it load with no image unless kEarlierIds translates it. The labels can
// change freely.
const QList<std::pair<QString, QString>> kTextures = {
    {"paper001", "Beli papir"},          {"paper003", "Meki beli papir"},      {"plaster001", "Krem malter"},
    {"plaster002", "Fini beli malter"},  {"plaster003", "Beli reljef"},        {"marble001", "Krem mermer"},
    {"marble003", "Svetli sivi mermer"}, {"marble005", "Beli mermer"},         {"marble019", "Mermer sa žilicama"},
    {"fabric001", "Krem tkanina"},       {"beige_bricks", "Bež cigla"},        {"cream_bricks", "Krem cigla"},
    {"sky_plaster", "Nebeskoplavi malter"}, {"green_plaster", "Svetlozeleni malter"}, {"sky_paper", "Nebeskoplavi papir"},
    {"mint_paper", "Mint papir"},        {"blue_soft_paper", "Blago plavi papir"}, {"green_soft_paper", "Blago zeleni papir"},
    {"blue_fabric", "Svetloplava tkanina"}, {"green_fabric", "Svetlozelena tkanina"}};

// Each target must itself be in kTextures, because fromJson translates once and then looks the
// result up there.
const QHash<QString, QString> kEarlierIds = {
    {"beige_wall_001", "plaster001"}, {"blue_plaster_wall", "paper003"}, {"grey_plaster", "plaster002"},
    {"marble_01", "marble001"},       {"red_brick", "marble005"},        {"rough_plaster_03", "plaster003"},
    {"white_plaster_rough_02", "paper001"}, {"yellow_plaster", "fabric001"}, {"leather_white", "paper001"},
    {"rock_01", "marble019"}};

// Indexed by the numeric value of DesktopImageMode, so the order must match the enum: "contain" is
// 1 in both. The loop in fromJson also relies on there being three entries.
const char* const kModes[] = {"tile", "contain", "cover"};

// An empty string counts as text and is kept; null, missing and non-string values give nullopt.
std::optional<QString> textOrNull(const QJsonValue& value)
{
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// toInteger() gives 0 for a number with a fraction, so 20.5 compares as 20.5 against 0 and is
// refused, while 20.0 passes.
bool isInteger(const QJsonValue& value)
{
    return value.isDouble() && value.toDouble() == double(value.toInteger());
}

} // namespace

DesktopBackgroundSettings DesktopBackgroundSettings::fromJson(const QJsonObject& json)
{
    DesktopBackgroundSettings s;
    QString texture = json.value(QLatin1String("texture")).toString();
    // An id without an entry passes through unchanged: "red_brick" becomes "marble005", "paper003"
    // stays as it is.
    texture = kEarlierIds.value(texture, texture);
    const bool known = std::any_of(kTextures.begin(), kTextures.end(), [&](const auto& t) { return t.first == texture; });
    // A missing or unknown texture ends as the empty text, meaning no image. That differs from a
    // default-constructed record, which starts with "paper001".
    s.texture = json.value(QLatin1String("texture")).isString() && (texture.isEmpty() || texture == QLatin1String("custom") || known)
                    ? texture
                    : QString();
    s.customPath = textOrNull(json.value(QLatin1String("customPath")));
    // Tile stays in force when the stored text matches none of the mode names.
    s.mode = DesktopImageMode::tile;
    for (int i = 0; i < 3; ++i) {
        if (json.value(QLatin1String("mode")).toString() == QLatin1String(kModes[i]))
            s.mode = DesktopImageMode(i);
    }
    // Shown unless the record holds a literal false, so a missing or mistyped value keeps the
    // logo. The two customer flags below work the other way round and need a literal true.
    s.showLogo = json.value(QLatin1String("showLogo")) != QJsonValue(false);
    s.customerLogoPath = textOrNull(json.value(QLatin1String("customerLogoPath")));
    s.showCustomerLogo = json.value(QLatin1String("showCustomerLogo")) == QJsonValue(true);
    s.customerTransparent = json.value(QLatin1String("customerTransparent")) == QJsonValue(true);
    const QJsonValue key = json.value(QLatin1String("customerKeyColor"));
    // The fallback is 4294967295, which does not fit a signed 32-bit int; that is why the field is
    // a qint64.
    s.customerKeyColor = isInteger(key) ? key.toInteger() : 0xFFFFFFFF;
    const QJsonValue tolerance = json.value(QLatin1String("customerKeyTolerance"));
    // Clamped while still 64-bit, so a huge number cannot wrap when narrowed to int. 150 gives
    // 100, -5 gives 0, and 20.5 or "30" gives the fallback 20.
    s.customerKeyTolerance = isInteger(tolerance) ? int(std::clamp<qint64>(tolerance.toInteger(), 0, 100)) : 20;
    return s;
}

QJsonObject DesktopBackgroundSettings::toJson() const
{
    // An absent path is written as null, which textOrNull reads back as absent, so it stays
    // distinct from an empty one.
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

DesktopBackgroundSettings DesktopBackgroundSettings::withoutCustomerLogo() const
{
    // The transparency flag, key colour and tolerance are carried over unchanged.
    DesktopBackgroundSettings s = *this;
    s.customerLogoPath.reset();
    s.showCustomerLogo = false;
    return s;
}

QList<std::pair<QString, QString>> DesktopBackgroundSettings::textures()
{
    return kTextures;
}

DesktopBackgroundStore& DesktopBackgroundStore::instance()
{
    // The instance holds just the change counter and the signal; the settings themselves are read
    // from ZuvPreferences on each load.
    static DesktopBackgroundStore store;
    return store;
}

// The four fields go into a JSON array before encoding, so "a","bc" and "ab","c" give different
// keys, and no session ([null,null,null,null]) differs from one with empty fields. Changing the
// field order, the prefix or the encoding would leave records saved earlier unreachable.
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
    // The write comes before the signal because listeners answer by calling load; when it fails,
    // the exception leaves the counter untouched and nobody is notified.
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
    // The name is the hash of the content, so an existing file already holds these bytes and
    // picking the same picture twice gives one file.
    if (!QFileInfo::exists(path)) {
        // The file system's own words say why a picture could not be kept.
        QSaveFile file(path);
        // QSaveFile writes to a temporary file and puts it under the final name at commit. A
        // failed open or a short write stops the chain before commit, so no half-written picture
        // appears under a name that the check above would accept.
        if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit())
            throw AppError(file.errorString().isEmpty() ? QStringLiteral("Slika pozadine nije sačuvana.") : file.errorString());
    }
    return path;
}

DesktopBackgroundPreview::DesktopBackgroundPreview(int logoWidth, QWidget* parent)
    : QWidget(parent)
    , m_logoWidth(logoWidth)
{
    // The handler does not read the finished future itself. It asks again through refreshCustomer
    // with the settings of that moment, so work finished for older settings is not shown by
    // mistake.
    connect(&m_customerWatcher, &QFutureWatcher<QByteArray>::finished, this, [this] {
        refreshCustomer();
        update();
    });
    refreshCustomer();
}

// Both picks are replaced on each call, so leaving them out drops earlier ones and the stored
// paths count again.
void DesktopBackgroundPreview::setBackground(const DesktopBackgroundSettings& settings,
                                             const std::optional<DesktopPickedImage>& pickedBackground,
                                             const std::optional<DesktopPickedImage>& pickedCustomer)
{
    m_settings = settings;
    m_pickedBackground = pickedBackground;
    m_pickedCustomer = pickedCustomer;
    refreshCustomer();
    update();
}

QImage DesktopBackgroundPreview::backgroundPicture()
{
    const DesktopBackgroundSettings& s = m_settings;
    if (s.texture != QLatin1String("custom"))
        return desktopTextureImage(s.texture); // none for the empty text and unknown ids
    // The "#" keeps a picked id apart from a path: pick 7 gives "#7". A pick is recognised by its
    // id alone, so different bytes need a different id to be decoded.
    QString key;
    if (m_pickedBackground)
        key = QStringLiteral("#") + QString::number(m_pickedBackground->id);
    else if (s.customPath)
        key = *s.customPath;
    if (key != m_backgroundKey) {
        // Recorded before decoding, so a picture that fails to load stays null and is not tried
        // again at each paint.
        m_backgroundKey = key;
        m_background = QImage();
        if (m_pickedBackground)
            m_background.loadFromData(m_pickedBackground->png);
        else if (s.customPath)
            m_background.load(*s.customPath);
    }
    return m_background;
}

void DesktopBackgroundPreview::refreshCustomer()
{
    const DesktopBackgroundSettings& s = m_settings;
    // Cleared first, so each early return below leaves no picture from the previous settings.
    m_customer = QImage();
    if (!s.showCustomerLogo || (!m_pickedCustomer && !s.customerLogoPath))
        return;
    if (!s.customerTransparent) {
        if (m_pickedCustomer)
            m_customer.loadFromData(m_pickedCustomer->png);
        else
            m_customer.load(*s.customerLogoPath);
        return;
    }
    // The transparent form once it is ready; nothing while it is worked on or when it failed.
    const QFuture<QByteArray> result = customerImageBytes(s, m_pickedCustomer);
    if (!result.isFinished()) {
        // Watching a new future replaces the one watched before; its finished signal leads back
        // into this method.
        m_customerWatcher.setFuture(result);
        return;
    }
    // result() rethrows an exception raised by the work, and one escaping here would reach the
    // event loop or the caller of setBackground.
    try {
        m_customer.loadFromData(result.result(), "PNG");
    } catch (...) {
        m_customer = QImage();
    }
}

// Layers are drawn back to front, so the order of the blocks decides what covers what: fill,
// picture, customer picture, logo.
void DesktopBackgroundPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setClipRect(rect());
    painter.fillRect(rect(), QColor::fromRgba(0xFFE8EAF0));
    const DesktopBackgroundSettings& s = m_settings;
    const QImage picture = backgroundPicture();
    if (!picture.isNull()) {
        if (s.mode == DesktopImageMode::tile) {
            painter.fillRect(rect(), QBrush(picture));
        } else {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // For a 400x400 picture on an 800x600 widget, contain gives 600x600 at (100, 0) with
            // the fill showing at the sides. Cover gives 800x800 at (0, -100), and the overhang is
            // clipped.
            const QSize scaled = picture.size().scaled(size(), s.mode == DesktopImageMode::contain
                                                                   ? Qt::KeepAspectRatio
                                                                   : Qt::KeepAspectRatioByExpanding);
            painter.drawImage(QRect(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled), picture);
        }
    }
    // Reset before drawing, as m_logoRect is below, so the accessors report an empty rectangle
    // when a layer is skipped.
    m_customerRect = QRect();
    if (!m_customer.isNull()) {
        // At its own size, only made smaller when it does not fit inside the 12-pixel margin.
        const QSize area = size() - QSize(24, 24);
        // On an 800x600 widget the area is 776x576: a 1000x500 picture shrinks to 776x388 and
        // lands at (12, 106), while a 300x200 one keeps its size.
        const QSize shown = m_customer.width() > area.width() || m_customer.height() > area.height()
                                ? m_customer.size().scaled(area, Qt::KeepAspectRatio)
                                : m_customer.size();
        m_customerRect = QRect(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(m_customerRect, m_customer);
    }
    m_logoRect = QRect();
    if (s.showLogo) {
        // A null image has width 0, so the first paint that shows the logo loads it, and later
        // paints reuse it while its width matches.
        if (m_logo.width() != m_logoWidth)
            m_logo = desktopProductLogo(m_logoWidth);
        if (!m_logo.isNull()) {
            // The logo sits 20 pixels from the right edge and 18 from the bottom: 168x40 on an
            // 800x600 widget starts at (612, 542).
            m_logoRect = QRect(QPoint(width() - 20 - m_logo.width(), height() - 18 - m_logo.height()), m_logo.size());
            painter.drawImage(m_logoRect.topLeft(), m_logo);
        }
    }
}

ZuvDesktopBackground::ZuvDesktopBackground(const ZuvDesktopSession& session, QWidget* parent)
    : DesktopBackgroundPreview(168, parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("desktop-free-background"));
    // The signal does not say whose record was saved, so a save for another session also causes a
    // reload, which reads this session's key again.
    connect(&DesktopBackgroundStore::instance(), &DesktopBackgroundStore::changedSignal, this, [this] { reload(); });
    reload();
}

void ZuvDesktopBackground::reload()
{
    setBackground(DesktopBackgroundStore::load(m_session));
}

void ZuvDesktopBackground::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Tests the Ctrl bit alone, so other modifiers may be held as well. Other double-clicks go on
    // to the base class.
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier)) {
        event->accept();
        showDesktopBackgroundPicker(this, m_session); // runs on by itself; a second one while it is open does nothing
        return;
    }
    DesktopBackgroundPreview::mouseDoubleClickEvent(event);
}

} // namespace zuv
