/*
 * Checks the layout store and its on/off switch, the rectangle JSON and the fitting of saved
 * bounds onto displays. The store tests open a TempFolders before their first read or write and go
 * through a demo session. Without an operator, writes must throw AppError with the exact text the
 * desktop shows, while reads give no document and a switch that is off. The fitting tests pass
 * their display lists in, so their results don't depend on the machine's own screens.
 */
#include "ui/desktop/zuv_workspace_layout.h"

#include "platform/app_error.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_preferences.h"

#include <QFile>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using namespace zuv::test;

TEST(WorkspaceLayoutTest, RectAcceptsOnlyFourFiniteNumbersWithAPositiveSize)
{
    struct Case
    {
        const char* json;
        std::optional<QRectF> expected;
    };
    const Case cases[] = {
        {"[10, 20, 30, 40]", QRectF(10, 20, 30, 40)},
        {"[10, 20, 0, 5]", std::nullopt},
        {"[10, 20, 30]", std::nullopt},
        {"[10, 20, \"30\", 40]", std::nullopt},
        {"[10, 20, 30, -1]", std::nullopt},
        {"{}", std::nullopt},
    };
    for (const Case& c : cases) {
        // The text is wrapped in an object, so a case of any JSON type, the {} one too, comes out
        // as a plain QJsonValue.
        const QJsonValue value = QJsonDocument::fromJson(QByteArray("{\"v\":") + c.json + "}").object().value("v");
        EXPECT_EQ(ZuvWorkspaceLayout::rect(value), c.expected) << c.json;
    }
    EXPECT_EQ(ZuvWorkspaceLayout::rectJson(QRectF(1, 2, 3, 4)), (QJsonArray{1, 2, 3, 4}));
}

TEST(WorkspaceLayoutTest, SaveStoresTheDocumentAndSwitchesRestoringOn)
{
    TempFolders folders;
    const ZuvDesktopSession session = demoSession();
    EXPECT_FALSE(ZuvWorkspaceLayout::enabled(session));
    const QJsonObject document{{"version", 1}, {"windows", QJsonArray{}}, {"selected", QJsonValue()}};
    ZuvWorkspaceLayout::save(session, document);
    EXPECT_TRUE(ZuvWorkspaceLayout::enabled(session));
    EXPECT_EQ(ZuvWorkspaceLayout::load(session), document);
    ZuvWorkspaceLayout::setEnabled(session, false);
    EXPECT_FALSE(ZuvWorkspaceLayout::enabled(session));
}

TEST(WorkspaceLayoutTest, LoadRefusesDocumentsOfAnotherShape)
{
    TempFolders folders;
    const ZuvDesktopSession session = demoSession();
    for (const char* text : {"not json", "{\"version\":2,\"windows\":[]}", "{\"version\":1}", "[1]"}) {
        // Written through ZuvPreferences, because save() takes a QJsonObject and could not store
        // "not json" or "[1]".
        ASSERT_TRUE(ZuvPreferences::setValue(*ZuvWorkspaceLayout::key(session), QString::fromLatin1(text)));
        EXPECT_EQ(ZuvWorkspaceLayout::load(session), std::nullopt) << text;
    }
}

TEST(WorkspaceLayoutTest, WritesWithoutAnOperatorFailWithTheIdentityText)
{
    TempFolders folders;
    const ZuvDesktopSession session = demoSession(QString());
    try {
        ZuvWorkspaceLayout::save(session, QJsonObject{{"version", 1}, {"windows", QJsonArray{}}});
        FAIL() << "saved without an identity";
    } catch (const AppError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Nedostaje identitet korisnika ili uređaja."));
    }
    EXPECT_THROW(ZuvWorkspaceLayout::setEnabled(session, true), AppError);
    EXPECT_EQ(ZuvWorkspaceLayout::load(session), std::nullopt);
    EXPECT_FALSE(ZuvWorkspaceLayout::enabled(session));
}

TEST(WorkspaceLayoutTest, RefusedStoreFailsWithTheSaveText)
{
    TempFolders folders;
    // A plain file now holds the appdata path, so no folder can be created there and the save has
    // to fail.
    QFile blocker(folders.path() + QStringLiteral("/appdata"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        ZuvWorkspaceLayout::save(demoSession(), QJsonObject{{"version", 1}, {"windows", QJsonArray{}}});
        FAIL();
    } catch (const AppError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Radno okruženje nije sačuvano."));
    }
}

TEST(WorkspaceLayoutTest, FitNativeKeepsTheTitleBarReachable)
{
    const QList<QRectF> displays{QRectF(0, 0, 1920, 1080), QRectF(1920, 0, 1280, 1024)};
    EXPECT_EQ(ZuvWorkspaceLayout::fitNative(QRectF(100, 100, 800, 700), displays), QRectF(100, 100, 800, 700));
    // Below the least size, so 300 by 200 grows to 640 by 600.
    EXPECT_EQ(ZuvWorkspaceLayout::fitNative(QRectF(100, 100, 300, 200), displays).size(), QSizeF(640, 600));
    // A short second monitor: the clamped window's title corner falls below it, on no display.
    const QList<QRectF> uneven{QRectF(0, 0, 1920, 1080), QRectF(1920, 0, 1280, 400)};
    // The height grows from 400 to 600, the width of 800 is kept, and the window lands at the
    // first display's corner.
    EXPECT_EQ(ZuvWorkspaceLayout::fitNative(QRectF(2500, 600, 800, 400), uneven), QRectF(0, 0, 800, 600));
    // With no display to fit onto, even a size below the minimum comes back unchanged.
    EXPECT_EQ(ZuvWorkspaceLayout::fitNative(QRectF(5, 5, 10, 10), {}), QRectF(5, 5, 10, 10));
}

} // namespace
} // namespace zuv
