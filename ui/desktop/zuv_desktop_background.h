#pragma once

#include "ui/desktop/zuv_desktop_session.h"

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

// The free desktop behind the inner windows: the user's background, the customer's logo in the
// middle and the product mark in the bottom-right corner. It reloads whenever a background is saved.
class ZuvDesktopBackground : public QWidget
{
    Q_OBJECT

public:
    explicit ZuvDesktopBackground(const ZuvDesktopSession& session, QWidget* parent = nullptr);

    const DesktopBackgroundSettings& settings() const { return m_settings; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void reload();

    ZuvDesktopSession m_session;
    DesktopBackgroundSettings m_settings;
};

} // namespace zuv
