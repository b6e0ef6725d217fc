/*
 * Evaluates legacy expressions such as INFO, CHOICEYN, VMENU and XBROWSE in a test run and checks
 * both ends of the exchange: the question map the job receives and the value the expression
 * returns. The fixture answers a question while it is being asked, taking the scripted answers in
 * order, so an answer must be queued before the expression that needs it. With none queued the
 * question gets an invalid QVariant. Refused arguments are checked by the error text, often
 * together with an unchanged count of questions. Message windows ask nothing and are read from the
 * control's progress instead.
 */
#include "legacy/reports/zuv_run_interactions.h"

#include "legacy/reports/zuv_run_interactions_test_support.h"

namespace zuv {
namespace {

// Gives the suite its name and, through the fixture's default argument, runs without a debug map.
class Interactions : public test::InteractionsTest
{};

// No answer is queued, so the question is answered with an invalid QVariant and INFO still returns
// NIL. The arguments become one line each, in their display form.
TEST_F(Interactions, InfoJoinsItsArguments)
{
    EXPECT_TRUE(eval(QStringLiteral("INFO('Ukupno:', 12.5, .T., NIL, 'Ni{')")).isNil());
    EXPECT_EQ(last().value(QStringLiteral("kind")).toString(), QStringLiteral("info"));
    // No letter conversion in messages of INFO.
    EXPECT_EQ(last().value(QStringLiteral("message")).toString(), QStringLiteral("Ukupno:\n12.5\n.T.\nNIL\nNi{"));
}

TEST_F(Interactions, ChoiceWithAMessageAlone)
{
    answer(true);
    // Unlike INFO, CHOICEYN converts the legacy letters: '{' in the source text arrives as 'š'.
    EXPECT_TRUE(eval(QStringLiteral("CHOICEYN('Obri{i?')")).logical());
    EXPECT_EQ(last().value(QStringLiteral("kind")).toString(), QStringLiteral("choice"));
    EXPECT_EQ(last().value(QStringLiteral("message")).toString(), QStringLiteral("Obriši?"));
    EXPECT_TRUE(last().value(QStringLiteral("default")).toBool());
    // A plain 1 does not count as yes, so the result is false. An array as message is joined with
    // line breaks, its number turned into text.
    answer(1);
    EXPECT_FALSE(eval(QStringLiteral("CHOICEYN({'Prvi', 2}, .F.)")).logical());
    EXPECT_EQ(last().value(QStringLiteral("message")).toString(), QStringLiteral("Prvi\n2"));
    EXPECT_FALSE(last().value(QStringLiteral("default")).toBool());
}

TEST_F(Interactions, ChoiceWithButtons)
{
    // Selection 0 stands for leaving by Escape: the call returns 0 and EXIT_ESC becomes true.
    // Buttons count from 1, which is also the initial choice when none is given.
    answer(QVariantMap{{QStringLiteral("selected"), 0}});
    EXPECT_EQ(eval(QStringLiteral("WCHOICEYN('Dalje?', {'Da', 'Ne'})")).number(), ZuvNumber::fromInt(0));
    EXPECT_TRUE(eval(QStringLiteral("EXIT_ESC")).logical());
    EXPECT_EQ(last().value(QStringLiteral("kind")).toString(), QStringLiteral("choice_options"));
    EXPECT_EQ(last().value(QStringLiteral("items")).toStringList(), (QStringList{"Da", "Ne"}));
    EXPECT_EQ(last().value(QStringLiteral("initial")).toInt(), 1);
    EXPECT_TRUE(last().value(QStringLiteral("allow_escape")).toBool());
    // A bare number is accepted like a map with "selected", and a real choice sets EXIT_ESC back
    // to false.
    answer(2);
    EXPECT_EQ(eval(QStringLiteral("CHOICEYN('Dalje?', {'Da', 'Ne'}, NIL, NIL, NIL, .F.)")).number(), ZuvNumber::fromInt(2));
    EXPECT_FALSE(eval(QStringLiteral("EXIT_ESC")).logical());
    EXPECT_FALSE(last().value(QStringLiteral("allow_escape")).toBool());
    // Escape is turned off by a logical .F. in the sixth argument, as above; 0 and the text 'ne'
    // leave it allowed.
    for (const char* escape : {"0", "'ne'"}) {
        answer(1);
        eval(QStringLiteral("CHOICEYN('x', {'Da'}, NIL, NIL, NIL, %1)").arg(QString::fromLatin1(escape)));
        EXPECT_TRUE(last().value(QStringLiteral("allow_escape")).toBool()) << escape;
    }
    // The answer is checked too: 3 is past the two buttons, and 1.5 fails as not being a whole
    // number, with a message that carries no ChoiceYN prefix.
    answer(QVariantMap{{QStringLiteral("selected"), 3}});
    EXPECT_EQ(error(QStringLiteral("CHOICEYN('x', {'Da', 'Ne'})")), QStringLiteral("ChoiceYN: neispravan broj izbora"));
    answer(QVariantMap{{QStringLiteral("selected"), 1.5}});
    EXPECT_EQ(error(QStringLiteral("CHOICEYN('x', {'Da', 'Ne'})")), QStringLiteral("Očekivan ceo broj"));
    // Counted here because the two calls above did ask. The next three must fail on their
    // arguments before a question is published: an empty array, a button that is not text, and a
    // second argument that is neither logical nor array.
    const size_t before = asked.size();
    EXPECT_EQ(error(QStringLiteral("CHOICEYN('x', {})")), QStringLiteral("ChoiceYN: očekivan je neprazan niz tekstova dugmadi"));
    EXPECT_EQ(error(QStringLiteral("CHOICEYN('x', {'Da', 2})")), QStringLiteral("ChoiceYN: očekivan je neprazan niz tekstova dugmadi"));
    EXPECT_EQ(error(QStringLiteral("CHOICEYN('x', 2)")), QStringLiteral("ChoiceYN: drugi parametar mora biti logički ili niz"));
    EXPECT_EQ(asked.size(), before);
}

// These functions answer from the run's own state, so `asked` stays empty. SP_BRKPRINT set to .T.
// makes TESTPRINTER return false until STARTPRN resets that state.
TEST_F(Interactions, PrinterQuestions)
{
    EXPECT_TRUE(eval(QStringLiteral("TESTPRINTER()")).logical());
    eval(QStringLiteral("SP_BRKPRINT := .T."));
    EXPECT_FALSE(eval(QStringLiteral("TESTPRINTER()")).logical());
    EXPECT_TRUE(eval(QStringLiteral("STARTPRN()")).isNil());
    EXPECT_TRUE(eval(QStringLiteral("TESTPRINTER()")).logical());
    EXPECT_TRUE(asked.empty());
    // TESTPRINTER asks nothing, yet a cancelled job must still stop there, so it has to notice the
    // cancel without a question.
    control.cancel();
    EXPECT_THROW(eval(QStringLiteral("TESTPRINTER()")), ZuvCancelled);
}

TEST_F(Interactions, KeyboardState)
{
    answer(QVariantMap{{QStringLiteral("ctrl"), true}, {QStringLiteral("shift"), false}});
    EXPECT_TRUE(eval(QStringLiteral("CTRL_PRESSED()")).logical());
    EXPECT_EQ(last().value(QStringLiteral("kind")).toString(), QStringLiteral("keyboard"));
    // The flag must be a real boolean: 1 for shift reads as not pressed.
    answer(QVariantMap{{QStringLiteral("ctrl"), true}, {QStringLiteral("shift"), 1}});
    EXPECT_FALSE(eval(QStringLiteral("SHIFT_PRESSED()")).logical());
    // An answer that is no map raises an error. The test fixes no text for it; "(no error)" is
    // what the helper returns when nothing was thrown.
    answer(true);
    EXPECT_NE(error(QStringLiteral("SHIFT_PRESSED()")), QStringLiteral("(no error)"));
}

TEST_F(Interactions, VerticalMenu)
{
    // The chosen number is handed back as it came: 7 is returned although the menu has two items.
    // The third argument gives visible_rows, the sixth the initial item and the eighth the title,
    // whose array is joined with line breaks.
    answer(QVariantMap{{QStringLiteral("selected"), 7}});
    EXPECT_EQ(eval(QStringLiteral("VMENU(1, 2, 5, NIL, {'Prodaja', 'Ra~uni'}, 2, NIL, {'Izve{taji', 'mesec'})")).number(),
              ZuvNumber::fromInt(7));
    EXPECT_EQ(last().value(QStringLiteral("kind")).toString(), QStringLiteral("vmenu"));
    EXPECT_EQ(last().value(QStringLiteral("items")).toStringList(), (QStringList{"Prodaja", "Računi"}));
    EXPECT_EQ(last().value(QStringLiteral("initial")).toInt(), 2);
    EXPECT_EQ(last().value(QStringLiteral("visible_rows")).toInt(), 5);
    EXPECT_EQ(last().value(QStringLiteral("title")).toString(), QStringLiteral("Izveštaji\nmesec"));
    // An answer without a selection gives 0 rather than an error. Left out arguments fall back to
    // the title "Izbor" and initial item 1.
    answer(true);
    EXPECT_EQ(eval(QStringLiteral("VMENU(NIL, NIL, NIL, NIL, {'a'})")).number(), ZuvNumber::fromInt(0));
    EXPECT_EQ(last().value(QStringLiteral("title")).toString(), QStringLiteral("Izbor"));
    EXPECT_EQ(last().value(QStringLiteral("initial")).toInt(), 1);
    // An empty menu returns 0 at once and must not trouble the user with a question.
    const size_t before = asked.size();
    EXPECT_EQ(eval(QStringLiteral("VMENU(NIL, NIL, NIL, NIL, {})")).number(), ZuvNumber::fromInt(0));
    EXPECT_EQ(asked.size(), before);
    // The runtime adds the function's usage line after the message.
    EXPECT_TRUE(error(QStringLiteral("VMENU(NIL, NIL, NIL, NIL, 'a')")).startsWith(QStringLiteral("vMenu: aTxt mora biti niz")));
}

TEST_F(Interactions, BrowsePagesThroughAnArea)
{
    std::vector<ZuvRecord> rows;
    for (int i = 1; i <= 450; ++i)
        rows.push_back(zuvNewRecord({{QStringLiteral("SIFRA"), ZuvValue(QStringLiteral("S%1").arg(i))},
                                     {QStringLiteral("KOL"), ZuvValue(i)},
                                     {QStringLiteral("_SKRIVENO"), ZuvValue(true)}}));
    rt().openArea(QStringLiteral("ART"), rows);
    // The first page is the one holding the current record: 250 lies in rows 201 to 300, so the
    // offset is 200 and the first row shown has recno 201.
    rt().area().recno = 250;
    // Runs inside the XBROWSE call below, once for its first question. The field whose name starts
    // with an underscore must be missing from both fields and values. The returned offset 10000
    // asks for another page.
    answer([](const QVariantMap& q) {
        EXPECT_EQ(q.value(QStringLiteral("kind")).toString(), QStringLiteral("browse"));
        EXPECT_EQ(q.value(QStringLiteral("title")).toString(), QStringLiteral("ART"));
        EXPECT_EQ(q.value(QStringLiteral("offset")).toInt(), 200);
        EXPECT_EQ(q.value(QStringLiteral("total")).toInt(), 450);
        EXPECT_EQ(q.value(QStringLiteral("recno")).toInt(), 250);
        EXPECT_EQ(q.value(QStringLiteral("fields")).toStringList(), (QStringList{"SIFRA", "KOL"}));
        const QVariantList page = q.value(QStringLiteral("rows")).toList();
        EXPECT_EQ(page.size(), 100);
        EXPECT_EQ(page.first().toMap().value(QStringLiteral("recno")).toInt(), 201);
        EXPECT_EQ(page.first().toMap().value(QStringLiteral("values")).toStringList(), (QStringList{"S201", "201"}));
        return QVariant(QVariantMap{{QStringLiteral("offset"), 10000}});
    });
    // Offset 10000 is clamped to the start of the last page, 400, which leaves 50 of the 450 rows.
    // "close" then ends the loop after two questions.
    answer([](const QVariantMap& q) {
        EXPECT_EQ(q.value(QStringLiteral("offset")).toInt(), 400);
        EXPECT_EQ(q.value(QStringLiteral("rows")).toList().size(), 50);
        return QVariant(QVariantMap{{QStringLiteral("close"), true}});
    });
    EXPECT_TRUE(eval(QStringLiteral("XBROWSE()")).isNil());
    EXPECT_EQ(asked.size(), 2u);
    // An invalid answer closes the browse as well, so one question is enough here.
    answer(QVariant());
    eval(QStringLiteral("XBROWSE('Artikli')"));
    EXPECT_EQ(last().value(QStringLiteral("title")).toString(), QStringLiteral("Artikli"));
    const size_t before = asked.size();
    // A second argument of .T. is refused before anything is asked, since browsing is read-only.
    EXPECT_EQ(error(QStringLiteral("XBROWSE('x', .T.)")), QStringLiteral("XBrowse: podržan je pregled bez izmena"));
    EXPECT_EQ(asked.size(), before);
}

// With no rows the field names come from the template record passed to openArea, again without the
// underscore name. Offset 300 is clamped to 0.
TEST_F(Interactions, AreaPageOfAnEmptyArea)
{
    rt().openArea(QStringLiteral("PRAZNA"), {}, zuvNewRecord({{QStringLiteral("A"), ZuvValue(QString())}, {QStringLiteral("_B"), ZuvValue(1)}}));
    const QVariantMap page = zuvAreaPage(rt(), QStringLiteral("PRAZNA"), 300);
    EXPECT_EQ(page.value(QStringLiteral("offset")).toInt(), 0);
    EXPECT_EQ(page.value(QStringLiteral("fields")).toStringList(), QStringList{QStringLiteral("A")});
    EXPECT_TRUE(page.value(QStringLiteral("rows")).toList().isEmpty());
}

TEST(ZuvPreview, ShortTexts)
{
    // Five elements more than the preview shows, to see the cut after 20.
    ZuvList many;
    for (int i = 1; i <= 25; ++i)
        many.push_back(ZuvValue(i));
    // Nested arrays are shown three deep; the fourth keeps its braces around an ellipsis. The
    // number 1250 with two decimals is 12.50 and loses its trailing zero. A quote inside text is
    // not escaped, and a long array is cut without any mark.
    const struct
    {
        ZuvValue value;
        const char* text;
    } cases[] = {
        {ZuvValue(), "NIL"},
        {ZuvValue(true), ".T."},
        {ZuvValue(QDate(2024, 3, 5)), "05.03.2024"},
        {ZuvValue(ZuvNumber::fromInt(1250, 2)), "12.5"},
        {ZuvValue("a'b"), "'a'b'"},
        {ZuvValue(zuvNewArray({ZuvValue(1), ZuvValue(zuvNewArray({ZuvValue(2), ZuvValue(zuvNewArray({ZuvValue(3), ZuvValue(zuvNewArray({ZuvValue(4)}))}))}))})),
         "{1, {2, {3, {…}}}}"},
        {ZuvValue(zuvNewArray(many)), "{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}"},
    };
    // The expected texts are read as UTF-8 because the ellipsis takes more than one byte.
    for (const auto& c : cases)
        EXPECT_EQ(zuvPreview(c.value), QString::fromUtf8(c.text)) << c.text;
    // Text is cut to 1500 characters inside the quotes, so the preview is 1502 long.
    const QString longText(2000, QLatin1Char('x'));
    EXPECT_EQ(zuvPreview(ZuvValue(longText)), QLatin1Char('\'') + longText.left(1500) + QLatin1Char('\''));
}

TEST_F(Interactions, FallbackMessageWindows)
{
    // MSG_ON returns the number of windows now open, and a new window starts with one empty line.
    EXPECT_EQ(eval(QStringLiteral("MSG_ON()")).number(), ZuvNumber::fromInt(1));
    QVariantList windows = control.progress()->value(QStringLiteral("windows")).toList();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows[0].toMap().value(QStringLiteral("title")).toString(), QStringLiteral("Sačekajte ..."));
    EXPECT_EQ(windows[0].toMap().value(QStringLiteral("lines")).toList(), QVariantList{QString()});
    EXPECT_EQ(eval(QStringLiteral("MSG_ON('Ra~unam')")).number(), ZuvNumber::fromInt(2));
    // The row and column 3 and 4 do not place the text: it is appended as the next line of the
    // newest window, with '~' converted to 'č'.
    eval(QStringLiteral("MSG_SAY(3, 4, 'stavka ~')"));
    eval(QStringLiteral("SAYWND(12)"));
    windows = control.progress()->value(QStringLiteral("windows")).toList();
    EXPECT_EQ(windows[1].toMap().value(QStringLiteral("title")).toString(), QStringLiteral("Računam"));
    EXPECT_EQ(windows[1].toMap().value(QStringLiteral("lines")).toList(), (QVariantList{QString(), QStringLiteral("stavka č"), QStringLiteral("12")}));
    // Each MSG_OFF closes one window. After the second none is left, and the progress must be
    // empty rather than hold an empty list.
    eval(QStringLiteral("MSG_OFF()"));
    eval(QStringLiteral("MSG_OFF()"));
    EXPECT_FALSE(control.progress().has_value());
    // With no window open, the first line opens one titled "Obrada". A window keeps its last 100
    // lines: of red 0 to red 104 the first five drop out, leaving red 5 on top.
    for (int i = 0; i < 105; ++i)
        interactions->progress(QStringLiteral("red %1").arg(i));
    windows = control.progress()->value(QStringLiteral("windows")).toList();
    EXPECT_EQ(windows[0].toMap().value(QStringLiteral("title")).toString(), QStringLiteral("Obrada"));
    EXPECT_EQ(windows[0].toMap().value(QStringLiteral("lines")).toList().size(), 100);
    EXPECT_EQ(windows[0].toMap().value(QStringLiteral("lines")).toList().first().toString(), QStringLiteral("red 5"));
}

TEST_F(Interactions, CancelledJobStopsTheQuestion)
{
    // Replaces the fixture's handler, so nobody answers this question; the cancel alone has to end
    // INFO.
    control.onQuestion = [this](const QVariantMap&) { control.cancel(); };
    EXPECT_THROW(eval(QStringLiteral("INFO('x')")), ZuvCancelled);
    EXPECT_EQ(control.state(), QStringLiteral("cancelled"));
}

} // namespace
} // namespace zuv
