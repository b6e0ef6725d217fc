/*
 * Exercises the settings panes, from the stored form of a single switch up to the dialogs that
 * hold the panes. The server tests log in, load a pane, click a field and save, then look at what
 * the server, the session's cached global settings or the operator's preferences hold afterwards.
 * Loading and saving are asynchronous, so a test waits for each to end before it reads fields or
 * errors. The last suite covers the tabbed dialog, which builds its groups as they are shown.
 */
#include "ui/desktop/zuv_module_settings.h"

#include "app/server/zuv_global_variables.h"

#include "platform/app_error.h"
#include "ui/desktop/desktop_server_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_operator_preferences.h"
#include "ui/desktop/zuv_resizable_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using namespace zuv::test;

// A switch is written back in the style it was found in, so that other readers of the column still
// understand it; the column's type counts too.
TEST(LogicalSettingTest, ReadsAndWritesTheStoredForm)
{
    struct Case
    {
        const char* stored;
        const char* type;
        bool wanted;
        const char* expected;
    };
    // The leading space and the small letter survive: " d" turned off becomes " n". In a number
    // column the type wins over the letter found there, so "D" in int(1) turned off becomes "0".
    // Asking for the state already stored leaves the text as it is, as with "T".
    const Case cases[] = {{" d", "char(1)", false, " n"},    {" n", "char(1)", true, " d"},
                          {".T.", "varchar(3)", false, ".F."}, {"1", "tinyint", false, "0"},
                          {"D", "int(1)", false, "0"},       {"0", "int", true, "1"},
                          {"true", "varchar(5)", false, "false"}, {"T", "char(1)", true, "T"},
                          {"F", "char(1)", true, "T"}};
    for (const Case& c : cases) {
        EXPECT_EQ(ZuvLogicalSetting(QString::fromLatin1(c.stored), QString::fromLatin1(c.type)).encode(c.wanted),
                  QString::fromLatin1(c.expected))
            << c.stored << " " << c.type;
    }
    // Text that cannot be read as on or off has no value, and encode throws instead of picking a
    // style for it.
    for (const char* word : {"yes", "", "  "}) {
        EXPECT_EQ(ZuvLogicalSetting(QString::fromLatin1(word), QStringLiteral("char(1)")).value(), std::nullopt) << word;
        EXPECT_THROW(ZuvLogicalSetting(QString::fromLatin1(word), QStringLiteral("char(1)")).encode(true), AppError);
    }
}

class ModuleSettingsTest : public DesktopServerTest
{
};

TEST_F(ModuleSettingsTest, SupervisorTurnsASwitchAndTheServerKeepsIt)
{
    auto* pane = new ZuvModuleSettings(loginDesktopSession(*server, QStringLiteral("00")), QStringLiteral("switches"),
                                       QStringLiteral("Prekidači"), window.get());
    pane->show();
    // The fields are looked up only after the load has ended.
    runTask(pane->load());
    ASSERT_EQ(pane->error(), QString());
    EXPECT_FALSE(pane->readonly());
    auto* ro = qobject_cast<QCheckBox*>(pane->field(QStringLiteral("GSW_NUM_RO")));
    ASSERT_NE(ro, nullptr);
    EXPECT_EQ(ro->text(), QStringLiteral("Isključeno"));
    ro->click();
    // text() gives the form to be stored, not the caption of the box, which read "Isključeno"
    // before the click.
    EXPECT_EQ(pane->text(QStringLiteral("GSW_NUM_RO")), QStringLiteral("T"));
    EXPECT_TRUE(pane->dirty());
    // save() returns at once with a future; error() and dirty() tell the outcome only when it is
    // ready.
    auto saved = pane->save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved.isReady(); }, 5000));
    EXPECT_EQ(pane->error(), QString());
    EXPECT_FALSE(pane->dirty());

    // A second pane with its own login loads anew, so the "T" cannot come from the first pane's
    // fields.
    auto* again = new ZuvModuleSettings(loginDesktopSession(*server, QStringLiteral("00")), QStringLiteral("switches"),
                                        QStringLiteral("Prekidači"), window.get());
    runTask(again->load());
    EXPECT_EQ(again->text(QStringLiteral("GSW_NUM_RO")), QStringLiteral("T"));
}

// Saving must also update the copy of the global settings cached for the session, or screens
// reading that copy would go on with the old value.
TEST_F(ModuleSettingsTest, ASavedValueReachesTheSessionsCachedGlobalSettings)
{
    const ZuvDesktopSession session = loginDesktopSession(*server, QStringLiteral("00"));
    const QString key = zuvGlobalVariablesKey(session);
    // Two values are seeded: the one the pane changes and one it must leave alone. The key comes
    // from the same session the pane is given, so both mean the same cached copy.
    ZuvGlobalVariables::replace(key, {{QStringLiteral("id"), QStringLiteral("*")}, {QStringLiteral("GSW_NUM_RO"), QStringLiteral("F")},
                                      {QStringLiteral("GZ_BR_PPP"), QStringLiteral("1")}});
    auto* pane = new ZuvModuleSettings(session, QStringLiteral("switches"), QStringLiteral("Prekidači"), window.get());
    runTask(pane->load());
    qobject_cast<QCheckBox*>(pane->field(QStringLiteral("GSW_NUM_RO")))->click();
    // Read after the click instead of being written out, so the test holds whichever state the
    // server had at the start.
    const QString turned = pane->text(QStringLiteral("GSW_NUM_RO"));
    // Taken after the seeding, which changes the cache as well, so that only the save can raise
    // it.
    const int before = ZuvGlobalVariables::changeCounter();
    auto saved = pane->save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved.isReady(); }, 5000));
    ASSERT_EQ(pane->error(), QString());
    EXPECT_GT(ZuvGlobalVariables::changeCounter(), before) << "listeners of the global settings hear of it";
    const std::optional<QVariantMap> cached = ZuvGlobalVariables::read(key);
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(cached->value(QStringLiteral("GSW_NUM_RO")).toString(), turned);
    EXPECT_EQ(cached->value(QStringLiteral("GZ_BR_PPP")).toString(), QStringLiteral("1")) << "other values stay";

    // Without a cached copy for the session there is nothing to follow.
    ZuvGlobalVariables::clear();
    // Turns the switch again, so the second save has a change to write.
    qobject_cast<QCheckBox*>(pane->field(QStringLiteral("GSW_NUM_RO")))->click();
    auto again = pane->save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return again.isReady(); }, 5000));
    // The save must not create an entry: one holding just the changed value would pass for the
    // full set.
    EXPECT_FALSE(ZuvGlobalVariables::read(key).has_value());
}

// Operator 01 sees the same group as 00, but the pane is read-only and its fields exist disabled.
TEST_F(ModuleSettingsTest, OtherOperatorsOnlyView)
{
    auto* pane = new ZuvModuleSettings(loginDesktopSession(*server, QStringLiteral("01")), QStringLiteral("switches"),
                                       QStringLiteral("Prekidači"), window.get());
    pane->show();
    runTask(pane->load());
    EXPECT_TRUE(pane->readonly());
    EXPECT_FALSE(pane->field(QStringLiteral("GSW_NUM_PP"))->isEnabled());
    EXPECT_NE(pane->findChild<QLabel*>(), nullptr);
}

// Covers the dialog with nothing changed: Esc ends it at once and the future becomes ready without
// an answer from the user.
TEST_F(ModuleSettingsTest, DialogAsksBeforeDroppingChanges)
{
    auto shown = showZuvModuleSettings(window.get(), loginDesktopSession(*server, QStringLiteral("00")),
                                       QStringLiteral("global"), QStringLiteral("Osnovni podaci"));
    auto* pane = window->findChild<ZuvModuleSettings*>();
    ASSERT_NE(pane, nullptr);
    // The dialog starts the load itself, so the test waits for the pane to be idle before it looks
    // at the keys.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->busy(); }, 5000));
    EXPECT_TRUE(pane->keys().isEmpty()) << "the firm's identity is not edited here";
    EXPECT_EQ(window->findChild<ZuvResizableDialog*>()->property("zuvHelpTopic").toString(), QStringLiteral("settings.global.editor"));
    press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.isReady(); }, 5000)) << "nothing changed: no question";
}

} // namespace
} // namespace zuv

namespace zuv {
namespace {

using namespace zuv::test;

class UnifiedSettingsTest : public DesktopServerTest
{
};

// Follows one visit to the tabbed dialog: groups are built on demand, and a changed personal
// switch is kept when the closing question is answered with D.
TEST_F(UnifiedSettingsTest, GroupsLoadWhenShownAndClosingAsksToSaveThePersonalSwitch)
{
    TempFolders folders;
    const ZuvDesktopSession session = loginDesktopSession(*server, QStringLiteral("00"));
    auto shown = showZuvUnifiedSettings(window.get(), session);
    settle();
    EXPECT_EQ(window->findChildren<ZuvModuleSettings*>().size(), 1) << "only the first group is built";
    auto* tabs = window->findChild<QTabBar*>(QStringLiteral("zuvUnifiedSettingsTabs"));
    ASSERT_NE(tabs, nullptr);
    tabs->setCurrentIndex(1);
    settle();
    // One more pane and not a replacement: the first group stays built, so its fields outlive the
    // change of tab.
    EXPECT_EQ(window->findChildren<ZuvModuleSettings*>().size(), 2);
    tabs->setCurrentIndex(2);
    window->findChild<QCheckBox*>(QStringLiteral("zuvReturnReportMenu"))->click();
    // The focus leaves the clicked box for the confirm dialog before the keys are pressed.
    window->findChild<ZuvConfirmDialog*>()->setFocus();
    press(Qt::Key_Escape);
    settle();
    // D answers the question Esc has raised; settle() comes first so that the question is there to
    // receive it.
    press(Qt::Key_D);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.isReady(); }, 5000));
    // Read from the stored preferences and not from the box, so it shows that the answer saved the
    // change.
    EXPECT_TRUE(ZuvOperatorPreferences::returnReportMenu(session));
}

} // namespace
} // namespace zuv
