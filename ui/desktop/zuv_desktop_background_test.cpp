#include "ui/desktop/zuv_desktop_background.h"

#include "platform/app_error.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_preferences.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using namespace zuv::test;

TEST(DesktopBackgroundTest, RecordsAreRepairedFieldByField)
{
    const auto read = [](const char* json) { return DesktopBackgroundSettings::fromJson(QJsonDocument::fromJson(json).object()); };
    EXPECT_EQ(read(R"({"texture":"red_brick"})").texture, QStringLiteral("marble005"));
    EXPECT_EQ(read(R"({"texture":"nope"})").texture, QString());
    EXPECT_EQ(read(R"({})").texture, QString()) << "a stored record without texture has no image";
    EXPECT_EQ(read(R"({"texture":"custom","customPath":5})").customPath, std::nullopt);
    EXPECT_EQ(read(R"({"mode":"cover"})").mode, DesktopImageMode::cover);
    EXPECT_EQ(read(R"({"mode":"stretch"})").mode, DesktopImageMode::tile);
    EXPECT_TRUE(read(R"({"showLogo":"false"})").showLogo);
    EXPECT_FALSE(read(R"({"showLogo":false})").showLogo);
    EXPECT_FALSE(read(R"({"showCustomerLogo":1})").showCustomerLogo);
    EXPECT_EQ(read(R"({"customerKeyTolerance":250})").customerKeyTolerance, 100);
    EXPECT_EQ(read(R"({"customerKeyTolerance":2.5})").customerKeyTolerance, 20);
    EXPECT_EQ(read(R"({"customerKeyColor":"white"})").customerKeyColor, 0xFFFFFFFF);
    const DesktopBackgroundSettings custom = read(R"({"texture":"custom","customPath":"/a.png","mode":"contain"})");
    EXPECT_EQ(DesktopBackgroundSettings::fromJson(custom.toJson()), custom);
    EXPECT_EQ(DesktopBackgroundSettings::textures().size(), 20);
}

TEST(DesktopBackgroundTest, KeyScopesByServerUserOperatorAndDevice)
{
    const QString key = DesktopBackgroundStore::key(demoSession());
    ASSERT_TRUE(key.startsWith(QStringLiteral("zuv.desktop.background.v1.")));
    const QByteArray json = QByteArray::fromBase64(key.mid(26).toLatin1(), QByteArray::Base64UrlEncoding);
    EXPECT_EQ(json, QByteArray(R"(["https://central.example/","00042","01","DEV-1"])"));
    EXPECT_EQ(QByteArray::fromBase64(DesktopBackgroundStore::key(std::nullopt).mid(26).toLatin1(), QByteArray::Base64UrlEncoding),
              QByteArray("[null,null,null,null]"));
}

TEST(DesktopBackgroundTest, SavedBackgroundReachesTheShownDesktop)
{
    TempFolders folders;
    ZuvDesktopBackground background(demoSession());
    EXPECT_EQ(background.settings().texture, QStringLiteral("paper001")) << "nothing stored: the default";
    DesktopBackgroundSettings settings;
    settings.texture = QStringLiteral("mint_paper");
    settings.showLogo = false;
    const int before = DesktopBackgroundStore::instance().changed();
    DesktopBackgroundStore::save(demoSession(), settings);
    EXPECT_EQ(DesktopBackgroundStore::instance().changed(), before + 1);
    EXPECT_EQ(background.settings(), settings);
    ASSERT_TRUE(ZuvPreferences::setValue(DesktopBackgroundStore::key(demoSession()), QStringLiteral("[1]")));
    EXPECT_EQ(DesktopBackgroundStore::load(demoSession()), DesktopBackgroundSettings());
}

TEST(DesktopBackgroundTest, PicturesAreKeptByTheirDigestAndRefusedStoresSaySo)
{
    TempFolders folders;
    const QString path = DesktopBackgroundStore::saveImage(QByteArray("png bytes"));
    EXPECT_TRUE(path.endsWith(QString::fromLatin1(QCryptographicHash::hash("png bytes", QCryptographicHash::Sha256).toHex()) + ".png"));
    EXPECT_EQ(DesktopBackgroundStore::saveImage(QByteArray("png bytes")), path);
    QFile::remove(folders.path() + QStringLiteral("/appdata/ZUVWEB/preferences.ini"));
    QDir(folders.path() + QStringLiteral("/appdata")).removeRecursively();
    QFile blocker(folders.path() + QStringLiteral("/appdata"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const int before = DesktopBackgroundStore::instance().changed();
    try {
        DesktopBackgroundStore::save(demoSession(), {});
        FAIL();
    } catch (const AppError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Podešavanje pozadine nije sačuvano."));
    }
    EXPECT_EQ(DesktopBackgroundStore::instance().changed(), before);
}

} // namespace
} // namespace zuv
