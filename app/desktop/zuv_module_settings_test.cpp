/*
 * Tests the settings screens from their smallest rules up to whole dialogs driven by keys. The
 * first tests need no server: they check how a logical value is encoded, how a key finds its
 * section, and how a pane lays out a reply handed straight to it. The fixture tests log in to a
 * test server, load a pane, change a field, save, and often load a second pane to see what the
 * server kept. Dialog tests start a coroutine task and treat its completion as the closing of the
 * dialog. Server work is asynchronous, so they wait for a state with a time limit before checking
 * results.
 */
#include "app/desktop/zuv_module_settings.h"

#include "app/server/zuv_global_variables.h"

#include "platform/app_error.h"
#include "testing/desktop_server_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_operator_preferences.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "app/desktop/zuv_module_services.h"
#include "testing/zuv_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using namespace zuv::test;

// The written value must look like the stored one: its spacing, letter case and word form are kept
// and only the meaning changes. The column type can overrule the text, as the integer cases show.
TEST(LogicalSettingTest, ReadsAndWritesTheStoredForm)
{
    struct Case
    {
        const char* stored;
        const char* type;
        bool wanted;
        const char* expected;
    };
    // " d" turned off gives " n", with the leading space and lower case kept. "D" in an int(1)
    // column gives "0", because an integer column takes a digit whatever the text was. "T" wanted
    // true stays "T", so encoding the present value changes nothing.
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
    // A word outside the known forms, an empty text and a blank one have no logical value. value()
    // reports that quietly with nullopt, while encode() throws, since there is no stored form to
    // imitate.
    for (const char* word : {"yes", "", "  "}) {
        EXPECT_EQ(ZuvLogicalSetting(QString::fromLatin1(word), QStringLiteral("char(1)")).value(), std::nullopt) << word;
        EXPECT_THROW(ZuvLogicalSetting(QString::fromLatin1(word), QStringLiteral("char(1)")).encode(true), AppError);
    }
}

// The match is by prefix and is case-sensitive, and there are two different fallbacks, one for
// user fields and one for the remaining settings.
TEST(SettingsSectionTest, KeysFallIntoTheirSections)
{
    // After SW_LKP_ or SW_NKP_ the next letter picks the section: R, D, S and T have their own,
    // while X or no letter at all falls to "Ostala polja". The lower-case "sw_lkp_r1" does not
    // count as such a key and lands in "Ostala podešavanja", as GZ_BR_PPP does.
    const std::pair<const char*, const char*> cases[] = {
        {"SW_LKP_R12", "Šifarnik robe"},       {"SW_NKP_D1", "Zaglavlje dokumenta"}, {"SW_LKP_S7", "Stavke dokumenta"},
        {"SW_NKP_T2", "Tarifni brojevi"},      {"SW_LKP_X1", "Ostala polja"},        {"SW_LKP_", "Ostala polja"},
        {"GSW_NUM_RO", "Numeričke šifre"},     {"GSW_M11_PP", "Provera po modulu 11"}, {"GSW_VNAL", "Kontiranje"},
        {"GSW_NIV_NL", "Kontiranje"},          {"sw_lkp_r1", "Ostala podešavanja"},  {"GZ_BR_PPP", "Ostala podešavanja"}};
    for (const auto& [key, section] : cases)
        EXPECT_EQ(zuvSettingsSection(QString::fromUtf8(key)), QString::fromUtf8(section)) << key;
}

// The headings of a pane in order, each with the titles of the boxes under it.
QList<std::pair<QString, QStringList>> sectionsShown(ZuvModuleSettings* pane)
{
    // Stays empty when the pane has no content widget yet, so a comparison with the expected list
    // fails instead of crashing.
    QList<std::pair<QString, QStringList>> out;
    auto* content = pane->findChild<QWidget*>(QStringLiteral("zuvModuleSettingsContent"));
    if (!content)
        return out;
    // Headings and boxes are siblings in one flat layout, so only their order says which box
    // belongs to which heading.
    QLayout* list = content->layout();
    for (int i = 0; i < list->count(); ++i) {
        // A layout item that holds no widget yields null here; both casts below then give null and
        // the item is skipped.
        QWidget* w = list->itemAt(i)->widget();
        // The object name tells a section heading from other labels in the list. Each heading
        // opens a new entry and a later box joins the newest one; a box that comes before the
        // first heading is left out.
        if (auto* heading = qobject_cast<QLabel*>(w); heading && heading->objectName() == u"zuvModuleSettingsSection")
            out.append({heading->text(), {}});
        else if (auto* box = qobject_cast<QGroupBox*>(w); box && !out.isEmpty())
            out.last().second.append(box->title());
    }
    return out;
}

// Gives the title of the box that directly holds the field, or an empty string when the key has no
// field or its parent is no group box.
QString boxOf(ZuvModuleSettings* pane, const QString& key)
{
    QWidget* field = pane->field(key);
    auto* box = field ? qobject_cast<QGroupBox*>(field->parentWidget()) : nullptr;
    return box ? box->title() : QString();
}

// Feeds a prepared reply to applyLoaded(), so layout, captions and the Enter order are checked
// without a server or a login.
TEST(ModuleSettingsFieldsTest, UserFieldsStandInTheirSectionsUnderLogicalAndNumericBoxes)
{
    std::unique_ptr<QWidget> window = shownWindow();
    window->resize(640, 900);
    auto* pane = new ZuvModuleSettings(demoSession(QStringLiteral("00")), QStringLiteral("fields"), QStringLiteral("Korisnička polja"),
                                       window.get());
    pane->setGeometry(window->rect());
    pane->show();
    // The keys are mixed on purpose: R12 and R13 stand far apart yet must meet in one box, and two
    // keys belong to no user-field box and must not appear.
    QJsonArray fields;
    for (const char* key : {"SW_LKP_R12", "SW_NKP_R3", "SW_NKP_S2", "SW_LKP_D1", "SW_LKP_T5", "GSW_M11_OJ", "SW_LKP_X1",
                            "SW_NKP_D4", "ZAPOSLENI", "SW_LKP_R13"})
        fields.append(QJsonObject{{"key", key}, {"label", QStringLiteral("Polje ") + key}, {"value", QString()}, {"type", "varchar(20)"}});
    // A pane starts out read-only, so the reply has to say "readonly" false before the typing
    // below can change a field.
    pane->applyLoaded(QJsonObject{{"fields", fields}, {"readonly", false}});
    settle();

    // SW_LKP_ keys go to the logical box and SW_NKP_ keys to the numeric one, and a box with no
    // fields is not shown. "Stavke dokumenta" has only SW_NKP_S2 and therefore only the numeric
    // box.
    const QList<std::pair<QString, QStringList>> expected = {
        {QStringLiteral("Šifarnik robe"), {QStringLiteral("Logičke promenljive"), QStringLiteral("Numeričke promenljive")}},
        {QStringLiteral("Stavke dokumenta"), {QStringLiteral("Numeričke promenljive")}},
        {QStringLiteral("Zaglavlje dokumenta"), {QStringLiteral("Logičke promenljive"), QStringLiteral("Numeričke promenljive")}},
        {QStringLiteral("Tarifni brojevi"), {QStringLiteral("Logičke promenljive")}},
        {QStringLiteral("Ostala polja"), {QStringLiteral("Logičke promenljive")}}};
    EXPECT_EQ(sectionsShown(pane), expected);
    EXPECT_EQ(boxOf(pane, QStringLiteral("SW_LKP_R12")), QStringLiteral("Logičke promenljive"));
    EXPECT_EQ(boxOf(pane, QStringLiteral("SW_NKP_R3")), QStringLiteral("Numeričke promenljive"));
    EXPECT_EQ(pane->field(QStringLiteral("GSW_M11_OJ")), nullptr) << "only the logical and numeric user fields are shown";
    EXPECT_EQ(pane->field(QStringLiteral("ZAPOSLENI")), nullptr);

    // A user field is captioned with its number, above its text.
    QLabel* caption = nullptr;
    // The caption is found through its buddy, the widget a QLabel is tied to, because its text is
    // what is being tested. The reply's label was "Polje SW_LKP_R12", yet the caption must read
    // "12.", taken from the key.
    for (QLabel* label : pane->findChildren<QLabel*>()) {
        if (label->buddy() == pane->field(QStringLiteral("SW_LKP_R12")))
            caption = label;
    }
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), QStringLiteral("12."));
    EXPECT_LT(caption->geometry().bottom(), pane->field(QStringLiteral("SW_LKP_R12"))->geometry().top());

    // Enter walks from field to field, across the boxes.
    auto* first = qobject_cast<QLineEdit*>(pane->field(QStringLiteral("SW_LKP_R12")));
    // Key events are sent to the field itself, but the focus must really be on it so that the move
    // to the next field can be seen.
    first->setFocus();
    QTest::keyClicks(first, QStringLiteral("Boja"));
    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_TRUE(pane->field(QStringLiteral("SW_LKP_R13"))->hasFocus());
    // Sent to whichever widget holds the focus now, so this step depends on the first Enter having
    // moved it. The order is R12, R13, then R3: the logical box is finished before the numeric
    // one, although R3 came before R13 in the reply.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(pane->field(QStringLiteral("SW_NKP_R3"))->hasFocus());
    EXPECT_EQ(pane->text(QStringLiteral("SW_LKP_R12")), QStringLiteral("Boja"));
    EXPECT_TRUE(pane->dirty());
    // The scroll bar is permanent, so the width left for the fields does not depend on how many
    // there are.
    EXPECT_EQ(pane->findChild<QScrollArea*>()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    saveScreenshot(pane, QStringLiteral("module_settings_fields"));
}

class ModuleSettingsTest : public DesktopServerTest
{
};

// Covers the full round for a supervisor: load, switch on, save, and read again through a pane
// that shares nothing with the first but the server.
TEST_F(ModuleSettingsTest, SupervisorTurnsASwitchAndTheServerKeepsIt)
{
    auto* pane = new ZuvModuleSettings(loginDesktopSession(*server, QStringLiteral("00")), QStringLiteral("switches"),
                                       QStringLiteral("Prekidači"), window.get());
    pane->show();
    // Fields exist only after the reply has been applied, so the load has to finish before field()
    // is asked for a switch.
    runTask(pane->load());
    ASSERT_EQ(pane->error(), QString());
    EXPECT_FALSE(pane->readonly());
    auto* ro = qobject_cast<QCheckBox*>(pane->field(QStringLiteral("GSW_NUM_RO")));
    ASSERT_NE(ro, nullptr);
    EXPECT_EQ(ro->text(), QStringLiteral("Isključeno"));
    // The switch starts off, as its caption says, so one click turns it on and the pane then holds
    // the encoded text "T", not a bool.
    ro->click();
    EXPECT_EQ(pane->text(QStringLiteral("GSW_NUM_RO")), QStringLiteral("T"));
    EXPECT_TRUE(pane->dirty());
    // The task is kept in a variable and polled, which lets the event loop run while the request
    // is on its way.
    auto saved = pane->save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved.isReady(); }, 15000));
    EXPECT_EQ(pane->error(), QString());
    // dirty() is false again because the saved values have become the ones that later changes are
    // compared with.
    EXPECT_FALSE(pane->dirty());

    // A new login and a new pane have only the server to read from, so the "T" found here cannot
    // be left over from the first pane.
    auto* again = new ZuvModuleSettings(loginDesktopSession(*server, QStringLiteral("00")), QStringLiteral("switches"),
                                        QStringLiteral("Prekidači"), window.get());
    runTask(again->load());
    EXPECT_EQ(again->text(QStringLiteral("GSW_NUM_RO")), QStringLiteral("T"));
}

// The firm's opening-balance kind, which the partner recapitulation reads as its opening.
TEST_F(ModuleSettingsTest, TheOpeningBalanceKindIsChosenAmongTheOrderKinds)
{
    auto* pane = new ZuvModuleSettings(loginDesktopSession(*server, QStringLiteral("00")), QStringLiteral("switches"),
                                       QStringLiteral("Prekidači"), window.get());
    pane->show();
    runTask(pane->load());
    ASSERT_EQ(pane->error(), QString());
    auto* kind = qobject_cast<QComboBox*>(pane->field(QStringLiteral("GSW_PSNAL")));
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->currentData().toString(), QStringLiteral("90")) << "the demo's opening kind";
    // findData() gives -1 when no order kind has this code, and that must stop the test before the
    // index is used.
    const int general = kind->findData(QStringLiteral("70"));
    ASSERT_GE(general, 0);
    kind->setCurrentIndex(general);
    // QComboBox emits activated() only for a user's choice, not for setCurrentIndex(), so the
    // signal is sent by hand to stand for the operator picking the entry.
    emit kind->activated(general);
    EXPECT_EQ(pane->text(QStringLiteral("GSW_PSNAL")), QStringLiteral("70"));
    auto saved = pane->save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved.isReady(); }, 15000));
    EXPECT_EQ(pane->error(), QString());
    auto* again = new ZuvModuleSettings(loginDesktopSession(*server, QStringLiteral("00")), QStringLiteral("switches"),
                                        QStringLiteral("Prekidači"), window.get());
    runTask(again->load());
    // Compared without surrounding blanks, so padding of the stored code does not matter.
    EXPECT_EQ(again->text(QStringLiteral("GSW_PSNAL")).trimmed(), QStringLiteral("70"));
}

// A successful save must also update the cached copy of the global settings for this session: the
// changed key alone is replaced, and the change counter grows.
TEST_F(ModuleSettingsTest, ASavedValueReachesTheSessionsCachedGlobalSettings)
{
    const ZuvDesktopSession session = loginDesktopSession(*server, QStringLiteral("00"));
    const QString key = zuvGlobalVariablesKey(session);
    // The cache is filled by hand under the session's own key. The pane below is given the same
    // session, so that its save finds this entry.
    ZuvGlobalVariables::replace(key, {{QStringLiteral("id"), QStringLiteral("*")}, {QStringLiteral("GSW_NUM_RO"), QStringLiteral("F")},
                                      {QStringLiteral("GZ_BR_PPP"), QStringLiteral("1")}});
    auto* pane = new ZuvModuleSettings(session, QStringLiteral("switches"), QStringLiteral("Prekidači"), window.get());
    runTask(pane->load());
    qobject_cast<QCheckBox*>(pane->field(QStringLiteral("GSW_NUM_RO")))->click();
    // Read from the pane rather than assumed, because the value after the click depends on what
    // the server held before.
    const QString turned = pane->text(QStringLiteral("GSW_NUM_RO"));
    // The counter is read after the cache was filled and just before the save, so that only the
    // save can account for its growth.
    const int before = ZuvGlobalVariables::changeCounter();
    auto saved = pane->save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved.isReady(); }, 15000));
    ASSERT_EQ(pane->error(), QString());
    EXPECT_GT(ZuvGlobalVariables::changeCounter(), before) << "listeners of the global settings hear of it";
    const std::optional<QVariantMap> cached = ZuvGlobalVariables::read(key);
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(cached->value(QStringLiteral("GSW_NUM_RO")).toString(), turned);
    EXPECT_EQ(cached->value(QStringLiteral("GZ_BR_PPP")).toString(), QStringLiteral("1")) << "other values stay";

    // Without a cached copy for the session there is nothing to follow.
    ZuvGlobalVariables::clear();
    // The switch is looked up again instead of being kept from before, since a pane can draw its
    // fields anew and an older pointer may then be stale.
    qobject_cast<QCheckBox*>(pane->field(QStringLiteral("GSW_NUM_RO")))->click();
    auto again = pane->save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return again.isReady(); }, 15000));
    // A save follows an existing entry but must not create one: an entry made from the saved keys
    // alone would lack the rest of the global settings.
    EXPECT_FALSE(ZuvGlobalVariables::read(key).has_value());
}

// Each section of the switches has a single box that repeats its title, unlike the user fields,
// where logical and numeric boxes share a heading.
TEST_F(ModuleSettingsTest, SwitchesStandUnderTheHeadingsOfTheirSections)
{
    auto* pane = new ZuvModuleSettings(loginDesktopSession(*server, QStringLiteral("00")), QStringLiteral("switches"),
                                       QStringLiteral("Prekidači"), window.get());
    pane->show();
    runTask(pane->load());
    const QList<std::pair<QString, QStringList>> expected = {
        {QStringLiteral("Numeričke šifre"), {QStringLiteral("Numeričke šifre")}},
        {QStringLiteral("Provera po modulu 11"), {QStringLiteral("Provera po modulu 11")}},
        {QStringLiteral("Kontiranje"), {QStringLiteral("Kontiranje")}}};
    EXPECT_EQ(sectionsShown(pane), expected);
    EXPECT_TRUE(pane->field(QStringLiteral("GSW_GLK_OJ"))) << "posting by organisational unit";
    EXPECT_EQ(boxOf(pane, QStringLiteral("GSW_M11_PP")), QStringLiteral("Provera po modulu 11"));
}

// Operator "01" is no supervisor. The values are still loaded and shown, but the fields are
// disabled.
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

// While the settings load the body shows the turning circle, not a text; the boxes take its place.
TEST_F(ModuleSettingsTest, LoadingShowsTheBusyCircle)
{
    auto* pane = new ZuvModuleSettings(loginDesktopSession(*server, QStringLiteral("00")), QStringLiteral("switches"),
                                       QStringLiteral("Prekidači"), window.get());
    pane->show();
    // A new pane is busy until its first load has answered.
    ASSERT_TRUE(pane->busy());
    auto* busy = pane->findChild<ZuvBusyIndicator*>(QStringLiteral("zuvModuleSettingsBusy"));
    ASSERT_NE(busy, nullptr);
    EXPECT_TRUE(busy->isRunning());
    for (QLabel* label : pane->findChildren<QLabel*>())
        EXPECT_NE(label->text(), QStringLiteral("Učitavanje…"));
    // busy() is false as soon as the load has finished, while the indicator widget may go a little
    // later; that is why its removal is waited for and not checked at once.
    runTask(pane->load());
    EXPECT_FALSE(pane->busy());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->findChild<ZuvBusyIndicator*>(QStringLiteral("zuvModuleSettingsBusy")); }, 30000));
}

// Here nothing is changed, so Esc closes the dialog without a question; the test below covers the
// case with an unsaved change.
TEST_F(ModuleSettingsTest, DialogAsksBeforeDroppingChanges)
{
    auto shown = showZuvModuleSettings(window.get(), loginDesktopSession(*server, QStringLiteral("00")),
                                       QStringLiteral("global"), QStringLiteral("Osnovni podaci"));
    auto* pane = window->findChild<ZuvModuleSettings*>();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->busy(); }, 15000));
    // The firm's identity is not edited here; its VAT participation is.
    EXPECT_EQ(pane->keys(), QStringList{QStringLiteral("GZ_BR_PPP")});
    // The help topic carries the group's name, so "global" gives "settings.global.editor".
    EXPECT_EQ(window->findChild<ZuvResizableDialog*>()->property("zuvHelpTopic").toString(), QStringLiteral("settings.global.editor"));
    press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.isReady(); }, 15000)) << "nothing changed: no question";
}

// Esc with an unsaved change asks "Odbaciti nezapamćene izmene?": "Ne" keeps the dialog and the
// change, "Da" closes it; while a save runs, Esc waits.
TEST_F(ModuleSettingsTest, EscWithAnUnsavedChangeAsksAndNeKeepsTheDialog)
{
    auto shown = showZuvModuleSettings(window.get(), loginDesktopSession(*server, QStringLiteral("00")),
                                       QStringLiteral("switches"), QStringLiteral("Prekidači"));
    // The pane, the end of its loading and the switch are all awaited together, because the dialog
    // builds them one after another.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto* pane = window->findChild<ZuvModuleSettings*>();
        return pane && !pane->busy() && pane->field(QStringLiteral("GSW_NUM_RO"));
    }, 15000));
    auto* pane = window->findChild<ZuvModuleSettings*>();
    // Returns the text only while the question can be seen. A dismissed question may still be
    // among the window's children, so finding the label would not prove that it is being asked.
    const auto question = [&]() -> QString {
        for (QLabel* label : window->findChildren<QLabel*>(QStringLiteral("zuvDialogText"))) {
            if (label->isVisible() && label->text() == QStringLiteral("Odbaciti nezapamćene izmene?"))
                return label->text();
        }
        return {};
    };
    auto* ro = qobject_cast<QCheckBox*>(pane->field(QStringLiteral("GSW_NUM_RO")));
    ASSERT_NE(ro, nullptr);
    ro->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ro->hasFocus(); }, 15000));
    press(Qt::Key_Space);
    ASSERT_TRUE(pane->dirty());
    // The switch is drawn anew with the keys still on it.
    const auto switchFocused = [&] {
        QWidget* now = pane->field(QStringLiteral("GSW_NUM_RO"));
        return now && now->hasFocus();
    };
    ASSERT_TRUE(switchFocused());

    press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !question().isEmpty(); }, 15000));
    settle();
    saveScreenshot(window.get(), QStringLiteral("module_settings_discard_question"));
    // The letter keys answer the question: N for "Ne" here, D for "Da" further down. After "Ne"
    // the focus has to return to the switch, so the operator can go on by keys.
    press(Qt::Key_N);
    ASSERT_TRUE(QTest::qWaitFor([&] { return question().isEmpty() && switchFocused(); }, 15000));
    settle();
    EXPECT_FALSE(shown.isReady());
    EXPECT_TRUE(pane->dirty()) << "the change stays";

    // While the change is saved, Esc neither asks nor closes.
    auto* save = window->findChild<QPushButton*>(QStringLiteral("zuvModuleSettingsSave"));
    ASSERT_NE(save, nullptr);
    save->click();
    // Checked with no waiting in between: the save must be marked as running by the time click()
    // returns, or an Esc pressed right after it could still close the dialog.
    ASSERT_TRUE(pane->saving());
    press(Qt::Key_Escape);
    EXPECT_TRUE(question().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->saving(); }, 15000));
    // Gives events still queued a chance to run, so that an Esc merely put off until the end of
    // the save would show up as a closed dialog.
    settle();
    EXPECT_FALSE(shown.isReady());
    ASSERT_FALSE(pane->dirty());

    // Changed again: "Da" closes without saving.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->field(QStringLiteral("GSW_NUM_RO")) != nullptr; }, 15000));
    // Fetched anew once the field is present again, since the body may have been rebuilt after the
    // save.
    ro = qobject_cast<QCheckBox*>(pane->field(QStringLiteral("GSW_NUM_RO")));
    ro->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ro->hasFocus(); }, 15000));
    press(Qt::Key_Space);
    ASSERT_TRUE(pane->dirty());
    press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !question().isEmpty(); }, 15000));
    press(Qt::Key_D);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.isReady(); }, 15000));
}

} // namespace
} // namespace zuv

namespace zuv {
namespace {

using namespace zuv::test;

// Shared steps for the combined settings: reaching the third page and leaving the dialog when
// nothing has changed.
class UnifiedSettingsTest : public DesktopServerTest
{
protected:
    // The "Ostalo" page of the combined settings shown for `session`: its "EMail" group.
    QToolButton* showOtherPage()
    {
        // A missing tab bar is reported with EXPECT and a null return, because the ASSERT macros
        // work only in functions that return void. Callers must check the result.
        auto* tabs = window->findChild<QTabBar*>(QStringLiteral("zuvUnifiedSettingsTabs"));
        EXPECT_NE(tabs, nullptr);
        if (!tabs)
            return nullptr;
        tabs->setCurrentIndex(2);
        settle();
        return window->findChild<QToolButton*>(QStringLiteral("zuvEmailSettingsGroup"));
    }
    // Escape closes the combined settings.
    void closeSettings(const QCoro::Task<void>& shown)
    {
        // The dialog takes the focus first, so Esc reaches it and not a field or group that was
        // last in use. It suits only an unchanged dialog, for with changes Esc would ask and the
        // wait would time out.
        window->findChild<ZuvConfirmDialog*>()->setFocus();
        press(Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown.isReady(); }, 15000));
    }
};

// Pages are built on demand, and the operator's own switch counts as a change just as a firm
// setting does: Esc asks, and D saves it before the dialog completes.
TEST_F(UnifiedSettingsTest, GroupsLoadWhenShownAndClosingAsksToSaveThePersonalSwitch)
{
    // Declared first, so it is destroyed last, after the session and the task that use the
    // folders.
    TempFolders folders;
    const ZuvDesktopSession session = loginDesktopSession(*server, QStringLiteral("00"));
    auto shown = showZuvUnifiedSettings(window.get(), session);
    settle();
    EXPECT_EQ(window->findChildren<ZuvModuleSettings*>().size(), 1) << "only the first group is built";
    auto* tabs = window->findChild<QTabBar*>(QStringLiteral("zuvUnifiedSettingsTabs"));
    ASSERT_NE(tabs, nullptr);
    tabs->setCurrentIndex(1);
    settle();
    // Showing the second tab adds exactly one pane; the remaining groups stay unbuilt until their
    // own tab is shown.
    EXPECT_EQ(window->findChildren<ZuvModuleSettings*>().size(), 2);
    tabs->setCurrentIndex(2);
    window->findChild<QCheckBox*>(QStringLiteral("zuvReturnReportMenu"))->click();
    window->findChild<ZuvConfirmDialog*>()->setFocus();
    press(Qt::Key_Escape);
    settle();
    press(Qt::Key_D);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.isReady(); }, 15000));
    // Read back through the preferences by session, after the dialog is gone, so the value was
    // really stored.
    EXPECT_TRUE(ZuvOperatorPreferences::returnReportMenu(session));
}

// The page area stands 12 below the tabs, and the tabs start where the frame's insets end.
TEST_F(UnifiedSettingsTest, ThePagesStandTwelveBelowTheTabs)
{
    TempFolders folders;
    const ZuvDesktopSession session = loginDesktopSession(*server, QStringLiteral("01"));
    auto shown = showZuvUnifiedSettings(window.get(), session);
    settle();
    auto* sub = window->findChild<QTabBar*>(QStringLiteral("zuvUnifiedSettingsSubTabs"));
    auto* pages = window->findChild<QWidget*>(QStringLiteral("zuvUnifiedSettingsPages"));
    ASSERT_TRUE(sub && pages);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sub->isVisible() && pages->isVisible(); }));
    // Both edges are brought into window coordinates because the two widgets may have different
    // parents. With the tabs ending at 70 and the pages starting at 82 the gap is 12; up to 14 is
    // accepted.
    const int gap = pages->mapTo(window.get(), QPoint()).y() - sub->mapTo(window.get(), QPoint(0, sub->height())).y();
    EXPECT_GE(gap, 12);
    EXPECT_LE(gap, 14);
    saveScreenshot(window.get(), QStringLiteral("unified_settings_pages"));
    closeSettings(shown);
}

// While the close saves, the content ignores the pointer and "Podešavanja firme", "Podesi ZUV.INI"
// and "Zatvori" wait; a group that does not save comes to the front and the dialog stays open.
TEST_F(UnifiedSettingsTest, WhileTheCloseSavesTheButtonsWaitAndAGroupThatFailsComesToTheFront)
{
    TempFolders folders;
    const ZuvDesktopSession session = loginDesktopSession(*server, QStringLiteral("00"));
    auto shown = showZuvUnifiedSettings(window.get(), session);
    settle();
    auto* tabs = window->findChild<QTabBar*>(QStringLiteral("zuvUnifiedSettingsTabs"));
    ASSERT_NE(tabs, nullptr);
    tabs->setCurrentIndex(1);
    ZuvModuleSettings* switches = nullptr;
    // The pane is recognised by a field that only the switches have. Since fields appear with the
    // reply, this also waits for the load.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (ZuvModuleSettings* pane : window->findChildren<ZuvModuleSettings*>()) {
            if (pane->field(QStringLiteral("GSW_NUM_RO")))
                switches = pane;
        }
        return switches && !switches->busy();
    }, 15000));
    auto* ro = qobject_cast<QCheckBox*>(switches->field(QStringLiteral("GSW_NUM_RO")));
    ASSERT_NE(ro, nullptr);
    ro->click();
    ASSERT_TRUE(switches->dirty());
    // Back to the first tab before closing, so that the later jump to the switches can be told
    // from having stayed on them.
    tabs->setCurrentIndex(0);
    settle();
    // The server answers the save late, and refuses it.
    call("POST", QUrl(server->url() + QStringLiteral("/__faults/set")),
         {{"method", "POST"}, {"path", "/rob/ui/settings"}, {"status", 500},
          {"body_base64", QString::fromLatin1(QByteArray(R"({"detail":"Baza nije dostupna."})").toBase64())},
          {"content_type", "application/json"}, {"delay_ms", 1500}, {"times", 1}});
    QPushButton* firm = nullptr;
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
        if (b->text() == QStringLiteral("Podešavanja firme"))
            firm = b;
    }
    auto* close = window->findChild<QPushButton*>(QStringLiteral("zuvUnifiedSettingsClose"));
    ASSERT_TRUE(firm && close);
    // The attribute is set on the widget that holds the tabs; Qt then lets pointer events pass by
    // it and its children without drawing them as disabled.
    QWidget* body = tabs->parentWidget();
    window->findChild<ZuvConfirmDialog*>()->setFocus();
    press(Qt::Key_Escape);
    settle();
    press(Qt::Key_D);
    // Waiting for the disabled button marks the start of the save; the wait for it to be enabled
    // again further down marks its end, here with a failure.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !close->isEnabled(); }, 5000));
    EXPECT_FALSE(firm->isEnabled());
    EXPECT_FALSE(window->findChild<QCheckBox*>(QStringLiteral("zuvReturnReportMenu"))->isEnabled());
    EXPECT_TRUE(body->testAttribute(Qt::WA_TransparentForMouseEvents));
    ASSERT_TRUE(QTest::qWaitFor([&] { return close->isEnabled(); }, 15000));
    EXPECT_FALSE(shown.isReady()) << "a group that did not save keeps the dialog open";
    EXPECT_EQ(tabs->currentIndex(), 1) << "the switches come to the front";
    EXPECT_TRUE(firm->isEnabled());
    EXPECT_FALSE(body->testAttribute(Qt::WA_TransparentForMouseEvents));
    auto* error = window->findChild<QLabel*>(QStringLiteral("zuvUnifiedSettingsError"));
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisible());
    EXPECT_FALSE(error->text().isEmpty());
    // Leaving without saving now closes it.
    window->findChild<ZuvConfirmDialog*>()->setFocus();
    // The refused change is still unsaved, so Esc asks again. N drops it and the dialog can close
    // without another request.
    press(Qt::Key_Escape);
    settle();
    press(Qt::Key_N);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.isReady(); }, 15000));
}

// "Ostalo" holds the operator's "EMail" group, closed at first and opened by keys.
TEST_F(UnifiedSettingsTest, TheOtherPageOpensTheOperatorsEmailGroupByKeys)
{
    TempFolders folders;
    const ZuvDesktopSession session = loginDesktopSession(*server, QStringLiteral("01"));
    // Filled by the factory below, which captures it by reference, to show which session the page
    // hands over. It is declared before the dialog's task and so outlives it.
    std::optional<ZuvDesktopSession> given;
    ZuvModuleServices modules;
    // The services must be on the window before the settings are shown, because the dialog looks
    // for them from there upwards.
    modules.emailSettings = [&given](const ZuvDesktopSession& s) -> QWidget* {
        given = s;
        auto* entries = new QLabel(QStringLiteral("Slanje — SMTP"));
        entries->setObjectName(QStringLiteral("emailEntries"));
        return entries;
    };
    (new ZuvServices(window.get()))->provide(modules);
    auto shown = showZuvUnifiedSettings(window.get(), session);
    settle();
    QToolButton* group = showOtherPage();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->text(), QStringLiteral("EMail"));
    // The mail icon stays on the group (an arrow would take its place); the chevron beside it turns.
    EXPECT_EQ(group->arrowType(), Qt::NoArrow);
    EXPECT_FALSE(group->icon().isNull());
    auto* state = window->findChild<QLabel*>(QStringLiteral("zuvEmailSettingsGroupState"));
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state->isVisible());
    // A pixmap's cache key changes with its content, so comparing keys shows that the chevron was
    // redrawn without judging the picture itself.
    const qint64 closedLook = state->pixmap().cacheKey();
    // The factory has already run although the group is still closed: the entries are created with
    // the page and merely hidden, and opening the group shows them.
    ASSERT_TRUE(given.has_value());
    EXPECT_EQ(*given, session);
    auto* entries = window->findChild<QLabel*>(QStringLiteral("emailEntries"));
    ASSERT_NE(entries, nullptr);
    EXPECT_FALSE(entries->isVisible());
    group->setFocus();
    QTest::keyClick(group, Qt::Key_Space);
    EXPECT_TRUE(entries->isVisible());
    EXPECT_NE(state->pixmap().cacheKey(), closedLook);
    saveScreenshot(window.get(), QStringLiteral("settings_email_group_open"));
    // The same key closes the group again; the entries are hidden, not deleted, so the pointer
    // stays valid for the check.
    QTest::keyClick(group, Qt::Key_Space);
    EXPECT_FALSE(entries->isVisible());
    closeSettings(shown);
}

// A window that was not given the e-mail settings: the opened group says what is missing.
TEST_F(UnifiedSettingsTest, TheEmailGroupOfAWindowWithoutItsServicesSaysWhatIsMissing)
{
    TempFolders folders;
    const ZuvDesktopSession session = loginDesktopSession(*server, QStringLiteral("01"));
    auto shown = showZuvUnifiedSettings(window.get(), session);
    settle();
    QToolButton* group = showOtherPage();
    ASSERT_NE(group, nullptr);
    // The notice takes the place of the entries and follows the same rule: it exists from the
    // start but is seen only once the group is opened.
    auto* missing = window->findChild<QLabel*>(QStringLiteral("zuvMissingService"));
    ASSERT_NE(missing, nullptr);
    EXPECT_FALSE(missing->isVisible());
    group->setFocus();
    QTest::keyClick(group, Qt::Key_Space);
    EXPECT_TRUE(missing->isVisible());
    // The expected text is built by the same class that reports a missing service, so the test
    // checks which service is named and does not repeat the wording.
    EXPECT_EQ(missing->text(), ZuvMissingService(QStringLiteral("EMail podešavanja")).message());
    closeSettings(shown);
}

} // namespace
} // namespace zuv
