/*
 * Drives the code field, and the selector built around it, with key presses in a shown window,
 * over code lists put in place for each test. The base fixture works on a bare field whose picker
 * is a mere counter; the derived one works on a whole selector, records every reported code and
 * meets the real picker dialogs. Checks end asynchronously, so a test types, presses a key and
 * waits for a state before it reads the text, the focus or the message.
 */
#include "code_lists/common/zuv_code_list_field.h"

#include "code_lists/common/code_lists_test_support.h"
#include "code_lists/common/zuv_row_picker.h"
#include "testing/zuv_wait_state.h"
#include "ui/widgets/zuv_icon.h"

#include <algorithm>

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::test;

namespace {

class CodeListFieldTest : public ::testing::Test
{
protected:
    // The window and its layout must exist before makeField or makeSelector runs, as both parent
    // their widgets to the one and add them to the other.
    void SetUp() override
    {
        lists.allowEverything();
        // The codes are stored padded with blanks to five characters. Typing 12 and reading back
        // "12   " therefore proves that the stored form was written over the typed one.
        lists.put(QStringLiteral("s_gr"), {row("12   ", "Dvanaest"), row("A    ", "Grupa A"), row("B    ", "Grupa B")});
        window = shownWindow();
        layout = new QVBoxLayout(window.get());
    }

    // Leaves the focus in the field, so that a test can press keys at once. The window owns both
    // widgets; the fixture's pointers only refer to them.
    ZuvCodeListField* makeField(ZuvCodeListFieldOptions options)
    {
        // This callback opens nothing and only counts, so the focus stays where it was and picks
        // tells how often a picker was asked for.
        field = ZuvSifarnik::field(QStringLiteral("Grupa"), [this] { ++picks; }, options, window.get());
        // Created after the field, so it comes next in Qt's default tab order and shows whether
        // the focus moved on.
        next = new QLineEdit(window.get());
        layout->addWidget(field);
        layout->addWidget(next);
        settle();
        field->edit()->setFocus();
        settle();
        return field;
    }

    // Selecting all first makes the keys replace the old text. With an empty text no key is sent
    // and the old text stays, so a test that needs an empty field must clear it itself.
    void typeInto(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        settle();
    }
    // Enter, and the check's lookups to their end.
    void enter()
    {
        press(Qt::Key_Return);
        EXPECT_TRUE(test::waitForState([this] {
            // Searches the window instead of using the field pointer, which stays null in the
            // selector tests, where the field sits inside the selector.
            const QList<ZuvCodeListField*> fields = window->findChildren<ZuvCodeListField*>();
            return std::none_of(fields.begin(), fields.end(), [](const ZuvCodeListField* f) { return f->checking(); });
        })) << "the check of Enter did not end";
    }
    QString message() const
    {
        auto* bar = window->findChild<QLabel*>(QStringLiteral("zuvTransientMessage"));
        // A hidden bar may still hold its last text, so only a visible one counts as a message.
        return bar && bar->isVisible() ? bar->text() : QString();
    }

    // Declared before the window, so destroyed after it: the widgets go while the lists they were
    // built from still exist.
    LocalCodeLists lists;
    std::unique_ptr<QWidget> window;
    QVBoxLayout* layout = nullptr;
    ZuvCodeListField* field = nullptr;
    QLineEdit* next = nullptr;
    int picks = 0;
};

} // namespace

TEST_F(CodeListFieldTest, EnterWritesTheStoredCodeAndMovesOn)
{
    makeField({.repository = lists.repo(), .table = QStringLiteral("s_gr")});
    EXPECT_EQ(field->button()->toolTip(), QStringLiteral("Izbor iz šifarnika (F2)"));
    // A button that takes no focus can be clicked without leaving the edit, so a click on it does
    // not count as leaving the typed code.
    EXPECT_EQ(field->button()->focusPolicy(), Qt::NoFocus);
    typeInto(field->edit(), QStringLiteral("12"));
    enter();
    EXPECT_EQ(field->text(), QStringLiteral("12   "));
    EXPECT_EQ(QApplication::focusWidget(), next);
    // Enter either moves on or asks for the picker. Checking the focus and the count together
    // shows that just the first happened.
    EXPECT_EQ(picks, 0);
}

// The search button beside the code shows the icon set's magnifier; Tab passes it by, and a
// disabled field disables it too.
TEST_F(CodeListFieldTest, TabPassesTheSearchButtonByAndDisablingTheFieldDisablesIt)
{
    makeField({.repository = lists.repo(), .table = QStringLiteral("s_gr")});
    EXPECT_EQ(zuvIconGlyph(field->button()->icon()), ZuvIcon::Search);
    ASSERT_EQ(QApplication::focusWidget(), field->edit());
    QTest::keyClick(field->edit(), Qt::Key_Tab);
    ASSERT_TRUE(test::waitForState([this] { return QApplication::focusWidget() != field->edit(); }));
    EXPECT_EQ(QApplication::focusWidget(), next);
    // In a form with height to spare the field stays one dense line under its label.
    ASSERT_TRUE(test::waitForState([this] { return window->height() > 3 * field->sizeHint().height(); }));
    EXPECT_EQ(field->height(), field->sizeHint().height());
    saveScreenshot(window.get(), QStringLiteral("code_list_field"));
    field->setFieldEnabled(false);
    EXPECT_FALSE(field->edit()->isEnabled());
    EXPECT_FALSE(field->button()->isEnabled());
}

// No row has the code 77, so the check ends with a plain refusal, which asks for the picker,
// unlike a failed check, which only shows a message.
TEST_F(CodeListFieldTest, UnknownCodeOpensThePickerAndKeepsTheText)
{
    makeField({.repository = lists.repo(), .table = QStringLiteral("s_gr")});
    typeInto(field->edit(), QStringLiteral("77"));
    enter();
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(field->text(), QStringLiteral("77"));
    // The first request came from Enter. The focus is still in the field, so F2 reaches it and
    // raises the count from 1 to 2.
    press(Qt::Key_F2);
    EXPECT_EQ(picks, 2);
}

TEST_F(CodeListFieldTest, FailureShowsAsAMessageAndTheFocusStays)
{
    makeField({.repository = lists.repo(), .table = QStringLiteral("s_gr")});
    // Seven characters exceed the five that the message allows, so the look-up fails rather than
    // answering no. That is why a message is expected below and no picker.
    typeInto(field->edit(), QStringLiteral("1234567"));
    enter();
    EXPECT_EQ(message(), QStringLiteral("Sifra je duza od dozvoljenih 5 znakova."));
    // The short message stands on one line, whole.
    auto* bar = window->findChild<QLabel*>(QStringLiteral("zuvTransientMessage"));
    ASSERT_NE(bar, nullptr);
    EXPECT_GE(bar->contentsRect().width(), bar->fontMetrics().horizontalAdvance(bar->text())) << bar->width();
    // A wrapped text would need at least two lines. With a line spacing of 16, for example, the
    // bar has to stay below 52 pixels.
    EXPECT_LT(bar->height(), 2 * bar->fontMetrics().lineSpacing() + 20) << bar->height();
    EXPECT_EQ(field->text(), QStringLiteral("1234567"));
    EXPECT_EQ(QApplication::focusWidget(), field->edit());
    EXPECT_EQ(picks, 0);
}

TEST_F(CodeListFieldTest, OwnCheckDecidesAndNeverChangesTheText)
{
    // No repository or table is given, so the answer comes from this function alone. It captures
    // nothing and takes the text by value, so the coroutine holds all it needs if it outlives the
    // call.
    makeField({.onCheck = [](QString text) -> QCoro::Task<bool> { co_return text == u"ok"; }});
    typeInto(field->edit(), QStringLiteral("no"));
    enter();
    EXPECT_EQ(picks, 1);
    typeInto(field->edit(), QStringLiteral("ok"));
    enter();
    EXPECT_EQ(field->text(), QStringLiteral("ok"));
    EXPECT_EQ(QApplication::focusWidget(), next);
}

TEST_F(CodeListFieldTest, DisabledFieldTakesNoF2)
{
    // The state given at construction has to reach both the line and its button, just as a later
    // setFieldEnabled does.
    makeField({.enabled = false});
    EXPECT_FALSE(field->edit()->isEnabled());
    EXPECT_FALSE(field->button()->isEnabled());
}

// ---- the self-contained selector ----

namespace {

// Shares the window, the lists, next and the typing helpers with the base fixture. The field
// pointer stays null and picks stays 0 here, so tests reach the field through selector->field().
class DictionarySelectorTest : public CodeListFieldTest
{
protected:
    ZuvDictionarySelector* makeSelector(std::optional<QSet<QString>> allowed = std::nullopt, QString value = {})
    {
        ZuvDictionarySelectorOptions options;
        options.session = lists.session;
        options.table = QStringLiteral("s_gr");
        options.label = QStringLiteral("Grupa");
        options.value = value;
        options.allowedCodes = allowed;
        // Appending keeps each report, so comparing the whole list also catches a code that is
        // reported twice.
        options.onChanged = [this](const QString& code) { changes.append(code); };
        selector = new ZuvDictionarySelector(options, window.get());
        next = new QLineEdit(window.get());
        layout->addWidget(selector);
        layout->addWidget(next);
        settle();
        selector->field()->edit()->setFocus();
        settle();
        return selector;
    }
    ZuvSifarnikRowsDialog* picker() const
    {
        // Null both when no dialog is open and when the topmost one holds no rows dialog, so a
        // test can wait on it or assert that no picker came.
        ZuvDialogSurface* surface = ZuvDialogSurface::topmost(window.get());
        return surface ? surface->findChild<ZuvSifarnikRowsDialog*>() : nullptr;
    }
    bool waitForPicker()
    {
        const bool shown = test::waitForState([this] { return picker() != nullptr; });
        settle();
        // Looked up again because settling runs pending events, which could have closed the picker
        // seen before.
        return shown && picker() != nullptr;
    }

    ZuvDictionarySelector* selector = nullptr;
    QStringList changes;
};

} // namespace

TEST_F(DictionarySelectorTest, AcceptedCodeIsReportedInItsStoredForm)
{
    makeSelector();
    typeInto(selector->field()->edit(), QStringLiteral("12"));
    enter();
    EXPECT_EQ(changes, QStringList{QStringLiteral("12   ")});
    EXPECT_EQ(selector->field()->text(), QStringLiteral("12   "));
    EXPECT_EQ(QApplication::focusWidget(), next);
}

TEST_F(DictionarySelectorTest, ClearedFieldReportsTheEmptyCode)
{
    makeSelector({}, QStringLiteral("A    "));
    typeInto(selector->field()->edit(), QString());
    // The call above sends no keys for an empty text, so the old code is removed here.
    selector->field()->edit()->clear();
    selector->field()->edit()->setFocus();
    enter();
    // One report of an empty code is expected. An empty list would mean that nothing was reported
    // at all.
    EXPECT_EQ(changes, QStringList{QString()});
    EXPECT_EQ(QApplication::focusWidget(), next);
}

TEST_F(DictionarySelectorTest, AllowedCodesAreTakenExactlyAsTyped)
{
    makeSelector(QSet<QString>{QStringLiteral("A    "), QStringLiteral("B    ")});
    // The lower-case letter does not match the allowed "A    ", so the code is refused and Enter
    // opens the picker.
    typeInto(selector->field()->edit(), QStringLiteral("a"));
    enter();
    ASSERT_TRUE(waitForPicker());
    // Only the allowed codes are offered.
    EXPECT_EQ(picker()->visibleCount(), 2);
    // End goes to the last of the two offered rows, which is B, and Return chooses it.
    press(Qt::Key_End);
    press(Qt::Key_Return);
    settle();
    EXPECT_EQ(changes, QStringList{QStringLiteral("B    ")});
    EXPECT_EQ(selector->field()->text(), QStringLiteral("B    "));
    EXPECT_FALSE(selector->choosing());
}

TEST_F(DictionarySelectorTest, F2TwiceOpensOnePicker)
{
    makeSelector();
    press(Qt::Key_F2);
    // A QCoro task starts running when it is called, so dropping the result still makes the second
    // request, while the first is under way.
    selector->choose();
    ASSERT_TRUE(waitForPicker());
    EXPECT_EQ(ZuvDialogSurface::openOn(window.get()).size(), 1);
    press(Qt::Key_Escape);
    settle();
    EXPECT_FALSE(selector->choosing());
    // Closing the picker with Escape chooses nothing, so no code may be reported.
    EXPECT_TRUE(changes.isEmpty());
}

TEST_F(DictionarySelectorTest, RebuildWithTheSameValueKeepsTypedText)
{
    makeSelector({}, QStringLiteral("A    "));
    typeInto(selector->field()->edit(), QStringLiteral("B"));
    ZuvDictionarySelectorOptions same;
    same.session = lists.session;
    same.table = QStringLiteral("s_gr");
    same.value = QStringLiteral("A    ");
    // The value equals the one from construction, so this rebuild must not wipe out what the user
    // is typing. The next one brings a different value, which does replace the text.
    selector->update(same);
    EXPECT_EQ(selector->field()->text(), QStringLiteral("B"));
    same.value = QStringLiteral("12   ");
    selector->update(same);
    EXPECT_EQ(selector->field()->text(), QStringLiteral("12   "));
}

// Each kind of list opens its own picker on F2, and the keys choose a row in it.
TEST_F(DictionarySelectorTest, F2OpensThePickerOfEachListAndKeysChooseARow)
{
    lists.put(QStringLiteral("s_pp_posl"), {row("001", "Centrala", {{"auto", 1}}), row("002", "Magacin", {{"auto", 2}})});
    lists.put(QStringLiteral("s_cen"), {row("MP", "Maloprodaja"), row("VP", "Veleprodaja")});
    // The last case asks for s_pp with account 2040 and expects a row of s_sub. The account's amg
    // and the rows' tip are both 2, the number expected in the title.
    lists.put(QStringLiteral("s_kp"), {row("2040", "Zaposleni", {{"amg", "2"}})});
    lists.put(QStringLiteral("s_sub"), {row("  1", "Radnik jedan", {{"tip", "2"}}), row("  2", "Radnik dva", {{"tip", "2"}})});
    lists.put(QStringLiteral("s_gr"), {row("A    ", "Grupa A"), row("B    ", "Grupa B")});
    struct Case
    {
        const char* table;
        const char* account;
        const char* title;
        const char* chosen;
    };
    const Case cases[] = {
        {"s_pp_posl", "", "S_PP_POSL", "002"},
        {"s_gr", "", "Grupe robe", "B    "},
        {"s_cen", "", "Cenovnik", "VP"},
        {"s_pp", "2040", "Subanalitika — 2", "  2"},
    };
    for (const Case& c : cases) {
        changes.clear();
        ZuvDictionarySelectorOptions options;
        options.session = lists.session;
        options.table = QString::fromLatin1(c.table);
        options.accountCode = QString::fromLatin1(c.account);
        options.label = QStringLiteral("Šifra");
        options.onChanged = [this](const QString& code) { changes.append(code); };
        auto* own = new ZuvDictionarySelector(options, window.get());
        layout->addWidget(own);
        settle();
        own->field()->edit()->setFocus();
        settle();
        press(Qt::Key_F2);
        ASSERT_TRUE(waitForPicker()) << c.table;
        QString title;
        // Empty title labels are passed over, and the last one with a text gives the title.
        for (const QLabel* label : ZuvDialogSurface::topmost(window.get())->findChildren<QLabel*>(QStringLiteral("zuvDialogTitle")))
            if (!label->text().isEmpty())
                title = label->text();
        // Read as UTF-8 because one title holds a long dash; the tables and codes are plain ASCII,
        // for which Latin-1 is enough.
        EXPECT_EQ(title, QString::fromUtf8(c.title)) << c.table;
        press(Qt::Key_End);
        press(Qt::Key_Return);
        EXPECT_TRUE(test::waitForState([&] { return !changes.isEmpty(); })) << c.table;
        EXPECT_EQ(changes, QStringList{QString::fromLatin1(c.chosen)}) << c.table;
        EXPECT_EQ(own->field()->text(), QString::fromLatin1(c.chosen)) << c.table;
        // Removed once its report has come, so that the next round has one selector in the window
        // and starts from its own field.
        delete own;
    }
}

// A code typed and left by Tab counts as one confirmed by Enter; one that is not in the list says so
// and stays for the user to mend, with no picker over the next field.
TEST_F(DictionarySelectorTest, ACodeLeftByTabIsTakenOrRefusedAsOnEnter)
{
    struct Case
    {
        const char* typed;
        // Without a set the code is looked up in the table; with one it has to match an allowed
        // code.
        std::optional<QSet<QString>> allowed;
        QStringList changes;
        QString text;
        QString message;
    };
    const QString refused = QStringLiteral("Šifra ne postoji u odgovarajućem šifarniku. Izbor: F2.");
    const Case cases[] = {
        {"12", std::nullopt, {QStringLiteral("12   ")}, QStringLiteral("12   "), QString()},
        {"A    ", QSet<QString>{QStringLiteral("A    ")}, {QStringLiteral("A    ")}, QStringLiteral("A    "), QString()},
        // Typed without the blanks it is stored with.
        {"12", QSet<QString>{QStringLiteral("A    "), QStringLiteral("   12")}, {QStringLiteral("   12")}, QStringLiteral("   12"), QString()},
        {"99", std::nullopt, {}, QStringLiteral("99"), refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        changes.clear();
        // Both pointers are null in the first round, where delete does nothing. Later it clears
        // away the previous pair, so that Tab leads from the new selector to the new next.
        delete selector;
        delete next;
        makeSelector(c.allowed);
        typeInto(selector->field()->edit(), QString::fromUtf8(c.typed));
        press(Qt::Key_Tab);
        // Waits for reports and message together, since a refusal changes only the message. The
        // refused case stands last, so its message cannot linger into a round that expects none.
        ASSERT_TRUE(QTest::qWaitFor([&] { return changes == c.changes && message() == c.message; }, 3000))
            << changes.join(u'|').toStdString() << " / " << message().toStdString();
        EXPECT_EQ(selector->field()->text(), c.text);
        EXPECT_EQ(QApplication::focusWidget(), next);
        EXPECT_FALSE(picker());
        // Leaving again with the same text asks nothing more.
        selector->field()->edit()->setFocus();
        press(Qt::Key_Tab);
        settle();
        // A repeated report would add a second entry, and for the refused 99 the list has to stay
        // empty.
        EXPECT_EQ(changes, c.changes);
    }
}
