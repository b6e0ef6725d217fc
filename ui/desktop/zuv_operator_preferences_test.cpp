/*
 * Checks the keys, the defaults, the JSON forms and the failure texts of the operator preferences.
 * Tests that touch the store create TempFolders before their first read or write. Some write raw
 * text through ZuvPreferences, to present entries that the setters would not produce, and then
 * read them through the typed getters.
 */
#include "ui/desktop/zuv_operator_preferences.h"

#include "platform/app_error.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_preferences.h"

#include <QFile>
#include <cmath>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using namespace zuv::test;

// Pins the exact text of two keys, since a changed format would lose the choices already stored.
// The second half shows that the separate keys really keep two operators of the same user apart.
TEST(OperatorPreferencesTest, KeysAreScopedByServerUserAndOperator)
{
    ZuvDesktopSession a = demoSession(QStringLiteral("01"));
    ZuvDesktopSession b = demoSession(QStringLiteral("02"));
    // The server address without a closing slash must lead to the same key as the session it was
    // copied from.
    ZuvDesktopSession slashless = a;
    slashless.masterServerUrl = QStringLiteral("https://central.example");
    ZuvDesktopSession other = a;
    other.masterServerUrl = QStringLiteral("https://other.example");
    EXPECT_EQ(ZuvOperatorPreferences::reportMenuKey(a),
              QStringLiteral("zuv.operator.https%3A%2F%2Fcentral.example.00042.01.returnReportMenu"));
    EXPECT_EQ(ZuvOperatorPreferences::reportMenuKey(slashless), ZuvOperatorPreferences::reportMenuKey(a));
    EXPECT_NE(ZuvOperatorPreferences::reportMenuKey(b), ZuvOperatorPreferences::reportMenuKey(a));
    EXPECT_NE(ZuvOperatorPreferences::reportMenuKey(other), ZuvOperatorPreferences::reportMenuKey(a));
    EXPECT_EQ(ZuvOperatorPreferences::pdfViewKey(a),
              QStringLiteral("zuv.operator.https%3A%2F%2Fcentral.example.00042.01.pdfView"));

    TempFolders folders;
    // Each operator switches on a different option, so a value leaking from one to the other would
    // show in either direction.
    ZuvOperatorPreferences::setDetachedDocumentPreview(a, true);
    EXPECT_TRUE(ZuvOperatorPreferences::detachedDocumentPreview(a));
    EXPECT_FALSE(ZuvOperatorPreferences::detachedDocumentPreview(b));
    ZuvOperatorPreferences::setReturnReportMenu(b, true);
    EXPECT_TRUE(ZuvOperatorPreferences::returnReportMenu(b));
    EXPECT_FALSE(ZuvOperatorPreferences::returnReportMenu(a));
}

TEST(OperatorPreferencesTest, OlderApplicationsEntryReadsAsDesktopModeUntilReplaced)
{
    TempFolders folders;
    const ZuvDesktopSession session = demoSession();
    // Written past the setter, because setWindowOptions writes only the "desktop" name and could
    // not produce this older form.
    ASSERT_TRUE(ZuvPreferences::setValue(ZuvOperatorPreferences::windowsKey(session), QStringLiteral("{\"applications\":true}")));
    EXPECT_TRUE(ZuvOperatorPreferences::windowOptions(session).value(QStringLiteral("applications")));
    EXPECT_FALSE(ZuvOperatorPreferences::windowOptions(session).value(QStringLiteral("reports")));
    // The counter belongs to the whole process and other tests may have raised it, so only the
    // difference is checked.
    const int before = ZuvOperatorPreferences::instance().changes();
    ZuvOperatorPreferences::setWindowOptions(session, false);
    EXPECT_EQ(ZuvOperatorPreferences::instance().changes(), before + 1);
    // Comparing the whole text proves that the older "applications" name is gone, not merely
    // overruled by "desktop".
    EXPECT_EQ(ZuvPreferences::value(ZuvOperatorPreferences::windowsKey(session)).toString(), QStringLiteral("{\"desktop\":false}"));
    EXPECT_FALSE(ZuvOperatorPreferences::windowOptions(session).value(QStringLiteral("applications")));
}

// Covers both sides of the range rule: the getter rejects a bad stored zoom, while the setter
// corrects one before it is stored.
TEST(OperatorPreferencesTest, PdfViewAcceptsZoomFromOneToFive)
{
    TempFolders folders;
    const ZuvDesktopSession session = demoSession();
    struct Case
    {
        const char* stored;
        // nullopt means that the whole entry is refused.
        std::optional<double> zoom;
    };
    // 0.5 and 7 lie outside the range, while 1 and 5 show that both ends belong to it. The quoted
    // "2" is a string and not a number, and "nonsense" is not JSON at all.
    const Case cases[] = {{"{\"zoom\":0.5}", std::nullopt}, {"{\"zoom\":7}", std::nullopt},
                          {"{\"zoom\":\"2\"}", std::nullopt}, {"{\"zoom\":1}", 1.0},
                          {"{\"zoom\":5,\"fitWholePage\":true}", 5.0}, {"nonsense", std::nullopt}};
    for (const Case& c : cases) {
        ASSERT_TRUE(ZuvPreferences::setValue(ZuvOperatorPreferences::pdfViewKey(session), QString::fromLatin1(c.stored)));
        const auto view = ZuvOperatorPreferences::pdfView(session);
        EXPECT_EQ(view ? std::optional<double>(view->zoom) : std::nullopt, c.zoom) << c.stored;
    }
    // The setter brings 9 down to 5, so the entry stays readable; the same excess written raw,
    // like the 7 above, would give no view.
    ZuvOperatorPreferences::setPdfView(session, true, 9);
    EXPECT_EQ(ZuvOperatorPreferences::pdfView(session)->zoom, 5);
    EXPECT_TRUE(ZuvOperatorPreferences::pdfView(session)->fitWholePage);
    // NaN cannot be clamped by comparison, so the setter replaces it with 1.
    ZuvOperatorPreferences::setPdfView(session, false, std::nan(""));
    EXPECT_EQ(ZuvOperatorPreferences::pdfView(session)->zoom, 1);
}

// Each setter has its own text, which callers show to the operator, so the wording is compared in
// full.
TEST(OperatorPreferencesTest, RefusedWritesCarryTheirTexts)
{
    TempFolders folders;
    // A plain file takes the name of the folder the store needs, which makes every write below
    // fail. It is closed at once, since its existence is enough.
    QFile blocker(folders.path() + QStringLiteral("/appdata"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const ZuvDesktopSession session = demoSession();
    // The calls are wrapped in lambdas so that each one runs inside the try block and not while
    // the table is built. They capture the session by reference, so it must outlive the table.
    const std::pair<std::function<void()>, QString> cases[] = {
        {[&] { ZuvOperatorPreferences::setReturnReportMenu(session, true); }, QStringLiteral("Podešavanje nije sačuvano. Pokušajte ponovo.")},
        {[&] { ZuvOperatorPreferences::setDetachedDocumentPreview(session, true); }, QStringLiteral("Način pregleda dokumenta nije sačuvan.")},
        {[&] { ZuvOperatorPreferences::setWindowOptions(session, true); }, QStringLiteral("Podešavanje prozora nije sačuvano.")},
        {[&] { ZuvOperatorPreferences::setPdfView(session, true, 2); }, QStringLiteral("Podešavanje PDF prikaza nije sačuvano.")},
    };
    for (const auto& [call, text] : cases) {
        try {
            call();
            // Reached only if the setter did not throw. ADD_FAILURE records the failure and lets
            // the loop go on, so the remaining setters are still tried.
            ADD_FAILURE() << "no failure for " << text.toStdString();
        } catch (const AppError& error) {
            EXPECT_EQ(error.message(), text);
        }
    }
}

} // namespace
} // namespace zuv
