/*
 * Checks how the setup's draft is chosen, replaced and changed, and how one field of it is drawn.
 * The state tests fill settings by hand instead of loading them, so they need no server reply, and
 * they name each rule list after its source to show which one won. The last test builds the real
 * field control on a shown page and looks at its layout and its painted pixels.
 */
#include "auto_posting/auto_posting_setup_state.h"

#include "auto_posting/auto_posting_setup_fields.h"
#include "testing/zuv_test_support.h"
#include "testing/zuv_wait_state.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWidget>

using namespace zuv;

namespace {

// One level of a settings document, shaped as autoPostingSetupOverrides() reads it: a revision and
// a single rule that holds the section's values.
QVariantMap level(const QString& section, const QVariantMap& values)
{
    return {{"revision", 1}, {"rules", QVariantList{QVariantMap{{"section", section}, {"values", values}}}}};
}

// A list of one rule whose match text says where it came from, so a comparison shows which source
// was used.
QVariantList rules(const QString& match)
{
    return {QVariantMap{{"match", match}}};
}

} // namespace

// Each case takes away the strongest source of the one before it, which walks through the whole
// order of precedence in startDraft().
TEST(AutoPostingSetupStateTest, ABankDraftEditsTheFirmsOwnRulesAndStartsClean)
{
    struct Case
    {
        const char* name;
        QVariantMap settings;
        QVariantList expected;
    };
    // The three sources carry different texts; with equal ones a wrong choice would go unnoticed.
    const QVariantMap firm = level("BANK", {{"recognition", rules("firm values")}});
    const QVariantMap user = level("BANK", {{"recognition", rules("user values")}});
    const QVariantMap effective{{"BANK", QVariantMap{{"recognition", rules("merged")}}}};
    const Case cases[] = {
        {"the bank store's firm rules decide",
         {{"bank_recognition", QVariantMap{{"FIRM", rules("store firm")}, {"USER", rules("store user")}}}, {"firm", firm},
          {"user", user}, {"effective", effective}},
         rules("store firm")},
        {"else the firm's stored values", {{"firm", firm}, {"user", user}, {"effective", effective}}, rules("firm values")},
        {"else what the draft starts with", {{"user", user}, {"effective", effective}}, rules("merged")},
        {"else none", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AutoPostingSetupState state(AppSession(), "BANK", {}, {}, nullptr);
        state.settings = c.settings;
        // Both flags are raised beforehand, since they start as false and the checks below would
        // otherwise prove nothing.
        state.dirty = true;
        state.userRulesDirty = true;
        const int revision = state.draftRevision;
        state.startDraft();
        EXPECT_EQ(state.draft.value("recognition").toList(), c.expected);
        // A missing key also reads as an empty list, so only this check shows in the last case
        // that the draft really got one.
        EXPECT_TRUE(state.draft.contains("recognition"));
        EXPECT_FALSE(state.dirty);
        EXPECT_FALSE(state.userRulesDirty);
        EXPECT_EQ(state.draftRevision, revision + 1);
    }
}

// The SEF part shows that values are replaced, the BANK part that the recognition rules are not.
TEST(AutoPostingSetupStateTest, TheUsersStandardReplacesTheDraftAndBankKeepsTheFirmsRules)
{
    AutoPostingSetupState sef(AppSession(), "SEF", {}, {}, nullptr);
    sef.settings = {{"firm", level("SEF", {{"goods_20", "F20"}})}, {"user", level("SEF", {{"goods_10", "OLD"}})}};
    // Without effective values the draft is built from the levels, so goods_20 starts as the
    // firm's "F20" and the standard has something to push out.
    sef.startDraft();
    sef.userRulesDirty = true;
    sef.takeUserStandard({{"user", level("SEF", {{"goods_10", "U10"}})}});
    EXPECT_EQ(sef.draft.value("goods_10"), QStringLiteral("U10"));
    EXPECT_EQ(sef.draft.value("goods_20"), QStringLiteral("20")); // the firm's own value gives way to the default
    // The reply must reach settings as well as the draft: "OLD" is gone from the user's level.
    EXPECT_EQ(autoPostingSetupOverrides(sef.settings, "USER", "SEF").value("goods_10"), QStringLiteral("U10"));
    EXPECT_TRUE(sef.dirty);
    EXPECT_FALSE(sef.userRulesDirty);

    AutoPostingSetupState bank(AppSession(), "BANK", {}, {}, nullptr);
    bank.settings = {{"firm", level("BANK", {{"recognition", rules("firm values")}})}};
    // No startDraft() comes first, as the call builds the draft from settings and the reply alone.
    // The user's rules in the reply must not show up in it.
    bank.takeUserStandard({{"user", level("BANK", {{"recognition", rules("user values")}})},
                           {"bank_recognition", QVariantMap{{"FIRM", rules("store firm")}}}});
    EXPECT_EQ(bank.draft.value("recognition").toList(), rules("store firm"));
    // This reply brings no bank_recognition either, so nothing puts the store's list back and the
    // firm's stored values have to serve.
    bank.settings.remove("bank_recognition");
    bank.takeUserStandard({{"user", level("BANK", {{"recognition", rules("user values")}})}});
    EXPECT_EQ(bank.draft.value("recognition").toList(), rules("firm values"));
}

TEST(AutoPostingSetupStateTest, AChangeIsANewRevisionOfAChangedDraftAndTheRightsWaitForTheLoad)
{
    AutoPostingSetupState state(AppSession(), "SEF", {}, {}, nullptr);
    // Both rights are granted at once, so the refusals below can only come from loading, which
    // starts as true.
    state.settings = {{"can_save_firm", true}, {"can_save_user", true}};
    EXPECT_FALSE(state.canSave());
    EXPECT_FALSE(state.canSaveUser());
    state.loading = false;
    EXPECT_TRUE(state.canSave());
    EXPECT_TRUE(state.canSaveUser());

    QSignalSpy changed(&state, &AutoPostingSetupState::changed);
    // The revision is compared with its earlier value, not with a fixed number, so the test does
    // not depend on where counting starts.
    const int revision = state.draftRevision;
    state.change("goods_20", "X20");
    EXPECT_EQ(state.draftRevision, revision + 1);
    EXPECT_TRUE(state.dirty);
    EXPECT_EQ(state.values().value("goods_20"), QStringLiteral("X20"));
    EXPECT_EQ(state.values().value("goods_10"), QStringLiteral("10")); // the defaults under the draft
    // Exactly one signal per change; the count is asserted first because the lines below index
    // into the list.
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), QStringLiteral("goods_20"));
    EXPECT_EQ(changed.at(0).at(1).toString(), QStringLiteral("X20"));
}

// In the outgoing section the SEF link box carries the hint that the link is kept anyway, as a
// second line under its caption; no other box, and not the same box of the incoming section, has one.
TEST(AutoPostingSetupFieldsTest, TheOutgoingSefLinkBoxSaysTheLinkIsAlwaysKept)
{
    const QString hintText = QString::fromUtf8("Veza sa SEF dokumentom čuva se obavezno radi zaštite od dvostrukog knjiženja.");
    struct Case
    {
        const char* section;
        const char* key;
        bool hinted;
    };
    // One box with the hint, another box of the same section, and the same box in another section:
    // the hint has to depend on section and key together.
    const Case cases[] = {{"OUT", "copy_sef_id", true}, {"OUT", "ask_add_partner", false}, {"SEF", "copy_sef_id", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + " " + c.key);
        AutoPostingSetupState state(AppSession(), c.section, {}, {}, nullptr);
        QWidget page;
        AutoPostingSetupFields fields(state, &page);
        const AutoPostingSetupField* field = autoPostingSetupSection(c.section).field(c.key);
        ASSERT_TRUE(field);
        auto* column = new QVBoxLayout(&page);
        column->addWidget(fields.control(*field, &page));
        column->addStretch(1);
        page.resize(640, 120);
        // A widget is visible only when its window is shown, so the waits below need this call.
        page.show();
        // Controls are found by object name, "field_" or "hint_" followed by the key, so these
        // names are part of what the test relies on.
        auto* box = page.findChild<QCheckBox*>(QStringLiteral("field_") + c.key);
        ASSERT_TRUE(box);
        ASSERT_TRUE(zuv::test::waitForState([&] { return box->isVisible(); }));
        auto* hint = page.findChild<QLabel*>(QStringLiteral("hint_") + c.key);
        // The box is already visible here, so a hint that is missing now is truly absent and not
        // just late.
        if (!c.hinted) {
            EXPECT_FALSE(hint);
            continue;
        }
        ASSERT_TRUE(hint);
        ASSERT_TRUE(zuv::test::waitForState([&] { return hint->isVisible(); }));
        EXPECT_EQ(hint->text(), hintText);
        // Box and hint may have different parents, so both are mapped to the page before the
        // hint's top edge is compared with the box's bottom edge.
        EXPECT_GE(hint->mapTo(&page, QPoint(0, 0)).y(), box->mapTo(&page, QPoint(0, box->height())).y()) << "under the box";
        // The whole sentence stands on the page at 640.
        EXPECT_LE(hint->fontMetrics().horizontalAdvance(hintText), hint->width());
        // Every second pixel of the middle row is read and the darkest grey kept. A blank white
        // row leaves 255 and fails; letters must bring it below 128.
        const QImage drawn = hint->grab().toImage();
        int darkest = 255;
        for (int x = 0; x < drawn.width(); x += 2)
            darkest = qMin(darkest, qGray(drawn.pixel(x, drawn.height() / 2)));
        EXPECT_LT(darkest, 128) << "the hint's letters are painted";
        zuv::test::saveScreenshot(&page, QStringLiteral("auto_posting_out_sef_link_hint"));
    }
}
