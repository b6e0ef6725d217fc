#pragma once

#include "ui/desktop/zuv_desktop_images.h"
#include "ui/desktop/zuv_desktop_session.h"

#include <QFutureWatcher>
#include <QImage>
#include <QJsonObject>
#include <QObject>
#include <QWidget>
#include <optional>

namespace zuv {

enum class DesktopImageMode { tile, contain, cover };

struct DesktopBackgroundSettings
{
    QString texture = QStringLiteral("paper001"); // a built-in id, "custom", or empty for no image
    std::optional<QString> customPath;
    DesktopImageMode mode = DesktopImageMode::tile;
    bool showLogo = true;
    std::optional<QString> customerLogoPath;
    bool showCustomerLogo = false;
    bool customerTransparent = false;
    qint64 customerKeyColor = 0xFFFFFFFF;
    int customerKeyTolerance = 20;

    // Field by field: a value of the wrong type takes its fallback; earlier texture ids are translated.
    static DesktopBackgroundSettings fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
    // The same without a customer picture (and so without showing one).
    DesktopBackgroundSettings withoutCustomerLogo() const;
    bool operator==(const DesktopBackgroundSettings&) const = default;

    // The built-in textures: id and the label the picker shows.
    static QList<std::pair<QString, QString>> textures();
};

// The background of each user on each workstation, per central server and operator.
class DesktopBackgroundStore : public QObject
{
    Q_OBJECT

public:
    static DesktopBackgroundStore& instance();
    static QString key(const std::optional<ZuvDesktopSession>& session);
    // Never fails: anything unreadable gives the default record.
    static DesktopBackgroundSettings load(const std::optional<ZuvDesktopSession>& session);
    // Throws AppError("Podešavanje pozadine nije sačuvano.") when the store refuses.
    static void save(const std::optional<ZuvDesktopSession>& session, const DesktopBackgroundSettings& settings);
    // Keeps a picked picture under desktop_backgrounds/<sha256>.png; returns its path.
    static QString saveImage(const QByteArray& png);
    int changed() const { return m_changed; }

signals:
    void changedSignal(int changed);

private:
    int m_changed = 0;
};

// The background as layers over a plain fill: the picture (a texture, the user's own or none) laid
// out by its mode, the customer picture in the middle and the product logo in the bottom-right
// corner. Pictures picked but not saved yet take precedence over the stored paths. Whatever cannot
// be loaded is left out; the rest still draws.
class DesktopBackgroundPreview : public QWidget
{
    Q_OBJECT

public:
    explicit DesktopBackgroundPreview(int logoWidth, QWidget* parent = nullptr);

    void setBackground(const DesktopBackgroundSettings& settings, const std::optional<DesktopPickedImage>& pickedBackground = {},
                       const std::optional<DesktopPickedImage>& pickedCustomer = {});
    const DesktopBackgroundSettings& settings() const { return m_settings; }
    int logoWidth() const { return m_logoWidth; }

    // Where the last paint put the customer picture and the logo; empty when it drew none.
    QRect customerRect() const { return m_customerRect; }
    QRect logoRect() const { return m_logoRect; }
    // The customer picture as it is drawn (after the transparency, once that is ready).
    QImage customerImage() const { return m_customer; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage backgroundPicture();
    void refreshCustomer();

    int m_logoWidth;
    DesktopBackgroundSettings m_settings;
    std::optional<DesktopPickedImage> m_pickedBackground;
    std::optional<DesktopPickedImage> m_pickedCustomer;
    QString m_backgroundKey; // what m_background was decoded from
    QImage m_background;
    QImage m_customer;
    QImage m_logo;
    QFutureWatcher<QByteArray> m_customerWatcher;
    QRect m_customerRect;
    QRect m_logoRect;
};

// The free desktop behind the inner windows. It reloads whenever a background is saved, and
// Ctrl+double-click on it opens the background picker.
class ZuvDesktopBackground : public DesktopBackgroundPreview
{
    Q_OBJECT

public:
    explicit ZuvDesktopBackground(const ZuvDesktopSession& session, QWidget* parent = nullptr);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void reload();

    ZuvDesktopSession m_session;
};

} // namespace zuv
