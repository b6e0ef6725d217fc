/*
 * Drives the parameters form and its pickers as a user does, with key presses and clicks, and
 * checks focus, messages, texts and the answer. A test builds a question map, starts a dialog as a
 * coroutine task, finds the dialog's content on the topmost surface, and then ends it, because the
 * task yields its result once the dialog is accepted or cancelled. Work in between is
 * asynchronous, so steps settle or wait on a condition before the next key. Tests on the server
 * fixture log in first; the local fixture fills code lists in memory, and the picker tests pass
 * their own loader lambdas.
 */
#include "reports/screens/zuv_report_parameters.h"

#include "reports/screens/zuv_parameter_lookup.h"
#include "ui/desktop/zuv_help_button.h"
#include "ui/table/zuv_table.h"
#include "app/desktop/zuv_app_desktop_session.h"
#include "code_lists/common/code_lists_test_support.h"
#include "code_lists/common/zuv_row_picker.h"
#include "testing/desktop_server_support.h"
#include "ui/table/zuv_date_picker_dialog.h"
#include "ui/table/zuv_parameter_choice.h"
#include "ui/table/zuv_parameter_scroll_pane.h"
#include "testing/zuv_wait_state.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using namespace zuv::test;

// Builds one field definition as the form receives it. The texts go through UTF-8 because labels
// hold letters such as š and č. The strings are copied into the map, so a caller may pass pointers
// into temporaries.
QVariantMap def(const char* name, const char* label, const char* type, QVariantMap extra = {})
{
    QVariantMap d{{QStringLiteral("name"), QString::fromUtf8(name)}, {QStringLiteral("label"), QString::fromUtf8(label)},
                  {QStringLiteral("type"), QString::fromUtf8(type)}, {QStringLiteral("required"), false},
                  {QStringLiteral("readonly"), false}, {QStringLiteral("width"), 0}, {QStringLiteral("value"), QString()}};
    // Inserting a map replaces the value of a key that is already there, so extra overrides the
    // defaults above: {"width", 3} turns the default 0 into 3, while a key such as "lookup" is
    // simply added.
    d.insert(extra);
    return d;
}

// Wraps field definitions into a question, with the same override rule as def(): an "errors" or
// "title" in extra wins over what is set here. Without extra the question carries no messages of
// its own.
QVariantMap question(const QVariantList& fields, QVariantMap extra = {})
{
    QVariantMap q{{QStringLiteral("id"), QStringLiteral("local-1")}, {QStringLiteral("kind"), QStringLiteral("parameters")},
                  {QStringLiteral("fields"), fields}, {QStringLiteral("errors"), QVariantMap()}};
    q.insert(extra);
    return q;
}

// The form on the topmost dialog of the window, or null when no dialog is open or the topmost one
// holds something else. Tests use both outcomes: null shows that the form has closed, and getting
// the same pointer back shows that a picker above it is gone.
ZuvReportParameters* form(QWidget* window)
{
    ZuvDialogSurface* surface = ZuvDialogSurface::topmost(window);
    return surface ? qobject_cast<ZuvReportParameters*>(surface->content()) : nullptr;
}

// The same look-up for the generic picker. It gives null until the picker is on top, so a wait
// must test the pointer before it asks loading().
ZuvParameterLookup* picker(QWidget* window)
{
    ZuvDialogSurface* surface = ZuvDialogSurface::topmost(window);
    return surface ? qobject_cast<ZuvParameterLookup*>(surface->content()) : nullptr;
}

// Sends the text key by key to whichever widget has the focus at that moment, asking again for
// each character. The target must therefore be focused first. toLatin1 gives 0 for a character
// outside Latin-1, so search texts such as "hleb" or "so" stay within plain letters.
void type(const QString& text)
{
    for (const QChar ch : text)
        QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
    settle();
}

// Waits for the asynchronous checks (look-ups on the server) to settle.
template<typename Predicate>
bool waitFor(Predicate done, int ms = zuv::test::kStateWaitMs)
{
    // Runs the event loop while it polls, and returns as soon as the condition holds or false when
    // the time is up. The condition is called many times, so it should read state and not change
    // what is being tested.
    return QTest::qWaitFor(done, ms);
}

using ReportParameters = DesktopServerTest;

// Opens a form in which nearly every field is a case of its own, and checks what stands on it
// before any key is pressed: trimmed text, ticked boxes, messages and the initial focus.
TEST_F(ReportParameters, OpensWithItsValuesAndShowsEveryMessageFromTheStart)
{
    ZuvDesktopSession session = loginDesktopSession(*server, QStringLiteral("00"));
    // The cases hang on the values: "ABC" with three trailing blanks shows as "ABC", "ABCD" is one
    // over the width of 3, the number 0 must show as "0" and not as blank, and "D" is a text where
    // a box wants true.
    const QVariantList fields{
        def("I_NAZIV", "Naziv", "text", {{QStringLiteral("value"), QStringLiteral("ABC   ")}}),
        def("I_OBAV", "Obavezno", "text", {{QStringLiteral("required"), true}}),
        def("I_KRATKO", "Kratko", "text", {{QStringLiteral("width"), 3}, {QStringLiteral("value"), QStringLiteral("ABCD")}}),
        def("I_IZNOS", "Iznos", "number", {{QStringLiteral("value"), 0}}),
        def("I_DOD", "Datum od", "date", {{QStringLiteral("value"), QStringLiteral("01.02.2026")}}),
        def("I_DDO", "Datum do", "date", {{QStringLiteral("value"), QStringLiteral("31.01.2026")}}),
        def("I_SVE", "Sve stavke", "bool", {{QStringLiteral("value"), QStringLiteral("D")}}),
        def("I_DA", "Zbirno", "bool", {{QStringLiteral("value"), true}}),
        def("I_GRESKA", "Greška", "text", {{QStringLiteral("value"), QStringLiteral("X")}}),
    };
    // The task is kept and not awaited: the dialog is open while the test goes on, and the result
    // is collected at the end. The errors map is keyed by field name and puts a message on
    // I_GRESKA, whose value "X" breaks none of the form's own rules.
    auto task = showZuvReportParameters(window.get(),
                                        question(fields, {{QStringLiteral("errors"), QVariantMap{{QStringLiteral("I_GRESKA"),
                                                                                                  QStringLiteral("Vrednost ne zadovoljava uslov")}}}}),
                                        session);
    settle();
    ZuvReportParameters* p = form(window.get());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->findChild<QLabel*>(QStringLiteral("zuvParametersTitle"))->text(), QStringLiteral("Parametri izveštaja"));
    EXPECT_EQ(p->acceptButton()->text(), QStringLiteral("Prihvati"));
    EXPECT_EQ(p->text(QStringLiteral("I_NAZIV")), QStringLiteral("ABC"));
    EXPECT_EQ(p->text(QStringLiteral("I_IZNOS")), QStringLiteral("0"));
    EXPECT_FALSE(qobject_cast<QCheckBox*>(p->input(QStringLiteral("I_SVE")))->isChecked()) << "only true checks the box";
    EXPECT_TRUE(qobject_cast<QCheckBox*>(p->input(QStringLiteral("I_DA")))->isChecked());
    EXPECT_EQ(p->message(QStringLiteral("I_OBAV")), QStringLiteral("Obavezan unos"));
    EXPECT_EQ(p->message(QStringLiteral("I_KRATKO")), QStringLiteral("Najviše 3 znakova"));
    // The end 31.01.2026 lies before the start 01.02.2026 although "31" sorts after "01" as text,
    // so this message appears only if the two are compared as dates. Neither definition names the
    // other field.
    EXPECT_EQ(p->message(QStringLiteral("I_DDO")), QStringLiteral("Datum do ne može biti pre datuma od"));
    EXPECT_EQ(p->message(QStringLiteral("I_GRESKA")), QStringLiteral("Vrednost ne zadovoljava uslov"));
    EXPECT_EQ(QApplication::focusWidget(), p->input(QStringLiteral("I_NAZIV")));
    saveScreenshot(p, QStringLiteral("report_parameters"));

    // Any edit drops the run's own messages.
    type(QStringLiteral("D"));
    // The key went into I_NAZIV, which has the focus, yet the message on I_GRESKA is gone: an edit
    // in one field clears the question's messages on the others too.
    EXPECT_EQ(p->message(QStringLiteral("I_GRESKA")), QString());
    press(Qt::Key_Escape);
    EXPECT_EQ(runTask(std::move(task)), std::nullopt);
}

// Gives the form more rows than fit on a screen and checks that the fields scroll while the dialog
// itself stays within its share of the height.
TEST_F(ReportParameters, ALongFormStaysWithin85PercentOfTheScreenAndShowsItsScrollbar)
{
    ZuvDesktopSession session = loginDesktopSession(*server, QStringLiteral("00"));
    QVariantList fields;
    for (int i = 1; i <= 80; ++i)
        fields.append(def(QStringLiteral("I_P%1").arg(i).toUtf8().constData(), QStringLiteral("Polje %1").arg(i).toUtf8().constData(), "text"));
    auto task = showZuvReportParameters(window.get(), question(fields), session);
    settle();
    ZuvReportParameters* p = form(window.get());
    ASSERT_TRUE(p);
    const int screenHeight = p->screen()->geometry().height();
    // The bound is cut to a whole number of pixels: a screen 1080 high allows 918.
    EXPECT_LE(p->height(), int(screenHeight * 0.85));
    auto* fieldsArea = p->findChild<QScrollArea*>(QStringLiteral("zuvParametersFields"));
    ASSERT_TRUE(fieldsArea);
    // The bar shows up only once the layout has given the area its size, so its visibility is
    // waited for before its range is read.
    ASSERT_TRUE(waitFor([&] { return fieldsArea->verticalScrollBar()->isVisible(); }));
    EXPECT_GT(fieldsArea->verticalScrollBar()->maximum(), 0);
    // The buttons stay in sight below the scrolling fields.
    EXPECT_TRUE(p->acceptButton()->isVisible());
    // Maps the button's lower edge into the form's coordinates. A button ending exactly at the
    // form's bottom gives a y equal to the height, hence less or equal.
    EXPECT_LE(p->acceptButton()->mapTo(p, QPoint(0, p->acceptButton()->height())).y(), p->height());
    saveScreenshot(window.get(), QStringLiteral("report_parameters_long"));
    press(Qt::Key_Escape);
    EXPECT_EQ(runTask(std::move(task)), std::nullopt);
}

// A choice row takes no blank line under itself, so it stands as close to the next row as any
// row of its form; a dense form draws the choice shorter, with 4 above and below its label, not 8.
TEST_F(ReportParameters, ChoiceRowsFollowEachOtherAtTheRowGapAndADenseFormDrawsThemShorter)
{
    ZuvDesktopSession session = loginDesktopSession(*server, QStringLiteral("00"));
    const QVariantMap choices{{QStringLiteral("A"), QStringLiteral("Analitika")}, {QStringLiteral("S"), QStringLiteral("Sintetika")}};
    struct Case
    {
        bool compact;
        int frame;
        int gap;
    };
    // Each case holds the expected height of a choice field and the distance to the next one. Both
    // heights leave 20 for the label: 36 is 20 and twice 8, 28 is 20 and twice 4.
    for (const Case c : {Case{false, 36, 4}, Case{true, 28, 2}}) {
        SCOPED_TRACE(c.compact ? "compact" : "plain");
        ZuvReportParametersOptions options;
        // The values follow the member order of ZuvParameterLayout. The first five repeat the
        // defaults, so the two rounds differ in compact alone, and the gutter width stays 0, which
        // gives the plain scroll bar.
        options.layout = ZuvParameterLayout{3, 2, false, 460, true, c.compact};
        // Built directly on the stack and not through showZuvReportParameters: there is no dialog
        // and no task to finish, and the form goes away at the end of the round.
        ZuvReportParameters p(question({def("I_A", "Prvi izbor", "text", {{QStringLiteral("choices"), choices}, {QStringLiteral("value"), QStringLiteral("A")}}),
                                        def("I_B", "Drugi izbor", "text", {{QStringLiteral("choices"), choices}}),
                                        def("I_T", "Tekst", "text")}),
                              session, options);
        p.resize(520, 360);
        p.show();
        auto* first = qobject_cast<ZuvParameterChoiceField*>(p.input(QStringLiteral("I_A")));
        auto* second = qobject_cast<ZuvParameterChoiceField*>(p.input(QStringLiteral("I_B")));
        ASSERT_TRUE(first && second);
        // Until the layout has run, both fields can sit at the same position. The second standing
        // lower than the first shows that the rows are placed and can be measured.
        ASSERT_TRUE(waitFor([&] { return second->isVisible() && second->mapTo(&p, QPoint(0, 0)).y() > first->mapTo(&p, QPoint(0, 0)).y(); }));
        EXPECT_EQ(first->height(), c.frame);
        // Its frame's lower line is drawn on the field's last row of pixels.
        const QImage drawn = first->grab().toImage();
        // Past the short label, before the arrow.
        const int x = (first->width() - 34) * drawn.width() / first->width();
        // qGray runs from 0 for black to 255 for white: the bottom row of pixels must be dark, the
        // inside a little above the middle light. The grabbed image may be larger than the widget
        // on a scaled screen, so x is converted: for a field 200 wide drawn 400 wide, (200 - 34) *
        // 400 / 200 gives 332.
        EXPECT_LT(qGray(drawn.pixel(x, drawn.height() - 1)), 100);
        EXPECT_GT(qGray(drawn.pixel(x, drawn.height() / 2 - 4)), 150);
        const int firstBottom = first->mapTo(&p, QPoint(0, first->height())).y();
        // Top of the second less bottom of the first is the bare gap. With the first field at y 40
        // and 36 high its bottom is 76, so the second has to start at 80 in the plain form.
        EXPECT_EQ(second->mapTo(&p, QPoint(0, 0)).y() - firstBottom, c.gap);
        // With nothing to scroll the bar goes once the area has its size, and the fields keep the
        // whole width; the picture is taken then, not while the form is still being laid out.
        auto* area = p.findChild<QScrollArea*>(QStringLiteral("zuvParametersFields"));
        ASSERT_TRUE(area);
        ASSERT_TRUE(waitFor([&] { return !area->verticalScrollBar()->isVisible() && area->widget()->width() == area->viewport()->width(); }));
        EXPECT_LE(first->mapTo(area->viewport(), QPoint(first->width(), 0)).x(), area->viewport()->width());
        saveScreenshot(&p, c.compact ? QStringLiteral("report_parameters_choices_dense") : QStringLiteral("report_parameters_choices"));
    }
}

// A caller that asks for a gutter gets its fields scrolling beside one of that width, its thumb as
// wide as asked, where a plain form has the plain bar.
TEST_F(ReportParameters, ALayoutWithAGutterScrollsItsFieldsInIt)
{
    ZuvDesktopSession session = loginDesktopSession(*server, QStringLiteral("00"));
    QVariantList fields;
    for (int i = 1; i <= 40; ++i)
        fields.append(def(QStringLiteral("I_P%1").arg(i).toUtf8().constData(), QStringLiteral("Polje %1").arg(i).toUtf8().constData(), "text"));
    ZuvReportParametersOptions options;
    // By position: at most 700 wide, with a title, compact, a gutter 26 wide and a thumb 14
    // across. A gutter width above 0 is what selects the scroll pane looked up below.
    options.layout = ZuvParameterLayout{3, 2, false, 700, true, true, 26, 14};
    ZuvReportParameters p(question(fields), session, options);
    p.resize(700, 400);
    p.show();
    auto* pane = p.findChild<ZuvParameterScrollPane*>();
    ASSERT_TRUE(pane);
    ZuvScrollGutter* gutter = pane->gutter();
    // Visible is not enough: the thumb's position and length are read below, so the wait also asks
    // that the geometry has something to scroll. Forty rows in a form 400 high see to that.
    ASSERT_TRUE(waitFor([&] { return gutter->isVisible() && gutter->geometryNow().scrollable; }));
    EXPECT_EQ(gutter->width(), 26);
    // The area's own bar must stay hidden, or the fields would have two controls for the same
    // scrolling.
    EXPECT_FALSE(pane->scrollArea()->verticalScrollBar()->isVisible());
    // The thumb is drawn 14 across, centred in the gutter.
    const QImage drawn = gutter->grab().toImage();
    // The row through the middle of the thumb, converted from the gutter's units to the pixels of
    // the image, which differ on a scaled screen.
    const int y = int(gutter->geometryNow().thumbTop + gutter->geometryNow().thumbLength / 2) * drawn.height() / gutter->height();
    // Counts the pixels of that row that are not transparent and differ from the leftmost one.
    // Column 0 works as background because a centred thumb of 14 in 26 leaves 6 on either side.
    int inked = 0;
    for (int x = 0; x < drawn.width(); ++x)
        inked += qAlpha(drawn.pixel(x, y)) > 0 && drawn.pixelColor(x, y) != drawn.pixelColor(0, y) ? 1 : 0;
    // Turns the count back into the gutter's units: on a screen scaled by 2 the image is 52 wide,
    // 28 pixels are counted, and 28 * 26 / 52 is 14. The tolerance leaves room for blended edge
    // pixels.
    EXPECT_NEAR(inked * gutter->width() / double(drawn.width()), 14, 1.5);
    saveScreenshot(&p, QStringLiteral("report_parameters_gutter"));
}

// Calls validate() directly with a definition and a text, without typing. The definition need not
// belong to a field of the form; just the range case reads another field, which is why the form
// holds I_DOD.
TEST_F(ReportParameters, EachFieldKindIsCheckedWithItsMessage)
{
    ZuvDesktopSession session = loginDesktopSession(*server, QStringLiteral("00"));
    ZuvReportParameters p(question({def("I_DOD", "Od", "date"), def("I_DDO", "Do", "date")}), session,
                          ZuvReportParametersOptions{});
    struct Case
    {
        QVariantMap definition;
        QString text;
        QString expected;
    };
    const QVariantMap number = def("I_N", "Broj", "number");
    const QVariantMap date = def("I_D", "Datum", "date");
    const QVariantMap choice = def("I_C", "Izbor", "text", {{QStringLiteral("choices"), QVariantMap{{QStringLiteral("A"), QStringLiteral("Analitika")}}}});
    const QVariantMap range = def("I_PP2", "Do", "text", {{QStringLiteral("range_from"), QStringLiteral("I_DOD")}});
    // An empty expected text stands for no message. The blank cases differ by type although none
    // of these fields is required: a blank number and a blank choice are refused, a blank date
    // passes. A number takes a decimal comma, and a date needs two digits for day and month.
    // Trailing blanks do not count against the width, so "ABC" and three blanks fit in 3.
    const std::vector<Case> cases{
        {number, QStringLiteral("1,5"), {}},
        {number, QStringLiteral("-2"), {}},
        {number, QStringLiteral("abc"), QStringLiteral("Unesite broj")},
        {number, QString(), QStringLiteral("Unesite broj")},
        {date, QStringLiteral("01.02.2024."), {}},
        {date, QStringLiteral("1.2.2024"), QStringLiteral("Unesite datum dd.mm.gggg.")},
        {date, QStringLiteral("30.02.2024"), QStringLiteral("Unesite datum dd.mm.gggg.")},
        {date, QString(), {}},
        {choice, QStringLiteral("B"), QStringLiteral("Izaberite ponuđenu vrednost")},
        {choice, QString(), QStringLiteral("Izaberite ponuđenu vrednost")},
        {choice, QStringLiteral("A"), {}},
        {def("I_T", "Tekst", "text", {{QStringLiteral("width"), 3}}), QStringLiteral("ABC   "), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(p.validate(c.definition, c.text).value_or(QString()), c.expected) << c.text.toStdString();
    // A range bound against its start (the start's text is the field I_DOD's, empty here).
    EXPECT_EQ(p.validate(range, QStringLiteral("00010")), std::nullopt);
}

// Checks how an upper bound is compared with the start it names in range_from. The form supplies
// the starts "7" and "B"; the bounds are passed to validate() by hand.
TEST_F(ReportParameters, AnOrderRangeComparesWholeNumbersAsNumbersAndTextsByCharacter)
{
    ZuvDesktopSession session = loginDesktopSession(*server, QStringLiteral("00"));
    ZuvReportParameters p(question({def("I_RNALOD", "Počev od broja", "text", {{QStringLiteral("value"), QStringLiteral("7")}}),
                                    def("I_PP", "Partner od", "text", {{QStringLiteral("value"), QStringLiteral("B")}})}),
                          session, ZuvReportParametersOptions{});
    const QVariantMap orders = def("I_RNALDO", "Zaključno sa brojem", "text", {{QStringLiteral("range_from"), QStringLiteral("I_RNALOD")}});
    const QVariantMap partners = def("I_PP2", "Partner do", "text", {{QStringLiteral("range_from"), QStringLiteral("I_PP")}});
    const QString refused = QStringLiteral("Broj do mora biti veći ili jednak broju od");
    // The first member is a reference to one of the two definitions above, which must therefore
    // outlive the array. The order 10 after 7 passes only as a number, since "1" sorts before "7"
    // as text, and leading blanks do not hinder that. "10A" is no whole number, so the comparison
    // falls back to text, where it lies below "7" and is refused.
    const struct
    {
        const QVariantMap& definition;
        QString text;
        QString expected;
    } cases[] = {
        {orders, QStringLiteral("10"), {}},       {orders, QStringLiteral("   10"), {}}, {orders, QStringLiteral("7"), {}},
        {orders, QStringLiteral("5"), refused},   {orders, QStringLiteral("10A"), refused},
        {partners, QStringLiteral("C"), {}},      {partners, QStringLiteral("B"), {}},   {partners, QStringLiteral("A"), refused},
        // A blank upper bound under a set start is below it.
        {orders, QString(), refused},             {partners, QString(), refused},        {partners, QStringLiteral("  "), refused},
    };
    for (const auto& c : cases)
        EXPECT_EQ(p.validate(c.definition, c.text).value_or(QString()), c.expected) << c.text.toStdString();
}

// Walks a form with the keys alone: forward with Enter and Down, back with Up, a box ticked with
// Space, and the answer given from the middle of the form with Ctrl+Enter.
TEST_F(ReportParameters, EnterMovesOnOnlyFromAValidFieldAndCtrlEnterAnswers)
{
    ZuvDesktopSession session = loginDesktopSession(*server, QStringLiteral("00"));
    const QVariantList fields{
        def("I_FIRMA", "Firma", "text", {{QStringLiteral("readonly"), true}, {QStringLiteral("value"), QStringLiteral("00123")}}),
        def("I_DOD", "Datum od", "date"),
        def("I_IZNOS", "Iznos", "number", {{QStringLiteral("value"), QStringLiteral("1")}}),
        def("I_ZBIR", "Zbirno", "bool"),
        def("I_OPIS", "Opis", "text", {{QStringLiteral("value"), QStringLiteral("x")}}),
    };
    auto task = showZuvReportParameters(window.get(), question(fields, {{QStringLiteral("title"), QStringLiteral("Kartica")}}), session);
    settle();
    ZuvReportParameters* p = form(window.get());
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == p->input(QStringLiteral("I_DOD")); }))
        << "the read-only first field is skipped";
    // Stands for 31 February 2026, a day the calendar does not have. Enter must then show the
    // message and leave the focus where it is.
    type(QStringLiteral("31022026"));
    press(Qt::Key_Return);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), p->input(QStringLiteral("I_DOD"))) << "an impossible date keeps the focus";
    EXPECT_EQ(p->message(QStringLiteral("I_DOD")), QStringLiteral("Unesite datum dd.mm.gggg."));
    // Empties the field without moving the focus, so the next typed text replaces the refused one
    // and does not follow it.
    qobject_cast<QLineEdit*>(p->input(QStringLiteral("I_DOD")))->clear();
    type(QStringLiteral("01.03.2026"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == p->input(QStringLiteral("I_IZNOS")); }));
    qobject_cast<QLineEdit*>(p->input(QStringLiteral("I_IZNOS")))->clear();
    type(QStringLiteral("12,50"));
    // Down leaves a field forwards as Enter does, so "12,50" is checked on the way out.
    press(Qt::Key_Down);
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == p->input(QStringLiteral("I_ZBIR")); }));
    // The box has the focus here. Space ticks it and Up goes back to the amount, which also shows
    // that Ctrl+Enter need not come from the last field.
    press(Qt::Key_Space);
    press(Qt::Key_Up);
    EXPECT_TRUE(waitFor([&] { return QApplication::focusWidget() == p->input(QStringLiteral("I_IZNOS")); }));
    press(Qt::Key_Return, Qt::ControlModifier);
    const std::optional<QVariantMap> answer = runTask(std::move(task));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->value(QStringLiteral("I_FIRMA")).toString(), QStringLiteral("00123")) << "read-only fields are answered";
    EXPECT_EQ(answer->value(QStringLiteral("I_DOD")).toString(), QStringLiteral("01.03.2026"));
    EXPECT_EQ(answer->value(QStringLiteral("I_IZNOS")).toString(), QStringLiteral("12,50"));
    // A yes/no field is answered with a real boolean. The amount comes back as the text typed,
    // "12,50", with its comma and its final zero.
    EXPECT_EQ(answer->value(QStringLiteral("I_ZBIR")), QVariant(true));
    EXPECT_EQ(answer->value(QStringLiteral("I_OPIS")).toString(), QStringLiteral("x"));
}

// F2 on a date opens the calendar on the typed date and a picked day is written and moves on; Up on
// the first field stays there, Enter on the last goes to the accept button, and Esc leaves without
// an answer.
TEST_F(ReportParameters, F2OnADateOpensTheCalendarAndTheOrderStopsAtItsEnds)
{
    ZuvDesktopSession session = loginDesktopSession(*server, QStringLiteral("00"));
    const QVariantList fields{
        def("I_DOD", "Datum od", "date", {{QStringLiteral("value"), QStringLiteral("15.03.2026")}}),
        def("I_OPIS", "Opis", "text"),
    };
    auto task = showZuvReportParameters(window.get(), question(fields), session);
    settle();
    ZuvReportParameters* p = form(window.get());
    ASSERT_TRUE(p);
    // The widget is kept because it is compared with the focus and read again after the calendar
    // has closed.
    QWidget* date = p->input(QStringLiteral("I_DOD"));
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == date; }));
    press(Qt::Key_Up);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), date) << "Up on the first field stays";

    press(Qt::Key_F2);
    ZuvDatePickerDialog* calendar = nullptr;
    // The calendar may be a window of its own or a child of the test window, so both places are
    // searched. The pointer is kept between polls, and the wait ends when the calendar found is
    // also visible.
    ASSERT_TRUE(waitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<ZuvDatePickerDialog*>(w); d && d->isVisible())
                calendar = d;
        if (!calendar)
            calendar = window->findChild<ZuvDatePickerDialog*>();
        return calendar && calendar->isVisible();
    }));
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 3, 15)) << "the calendar starts on the field's date";
    // Picks the day through the calendar's own calls, so the test does not depend on where a day
    // is drawn.
    calendar->dayChanged(QDate(2026, 3, 20));
    calendar->confirm();
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == p->input(QStringLiteral("I_OPIS")); }))
        << "a picked day moves on";
    EXPECT_EQ(qobject_cast<QLineEdit*>(date)->text(), QStringLiteral("20.03.2026"));

    // I_OPIS is blank and not required, so Enter may leave it, and with no field after it the
    // focus goes to the accept button. Esc pressed there still cancels the form.
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == p->acceptButton(); }))
        << "Enter on the last field goes to the accept button";
    press(Qt::Key_Escape);
    EXPECT_EQ(runTask(std::move(task)), std::nullopt);
}

// Two code fields of width 5 form a range: fill_range on the start names the field to fill, and
// range_from on the end names the field to compare with.
TEST_F(ReportParameters, ATypedPartnerFillsTheOpenEndOfTheRange)
{
    ZuvDesktopSession session = loginDesktopSession(*server, QStringLiteral("00"));
    const QVariantList fields{
        def("I_PP", "Partner od", "text", {{QStringLiteral("lookup"), QStringLiteral("S_PP")}, {QStringLiteral("width"), 5},
                                           {QStringLiteral("numeric_fallback"), true}, {QStringLiteral("fill_range"), QStringLiteral("I_PP2")}}),
        def("I_PP2", "Partner do", "text", {{QStringLiteral("lookup"), QStringLiteral("S_PP")}, {QStringLiteral("width"), 5},
                                            {QStringLiteral("numeric_fallback"), true}, {QStringLiteral("range_from"), QStringLiteral("I_PP")}}),
    };
    auto task = showZuvReportParameters(window.get(), question(fields), session);
    settle();
    ZuvReportParameters* p = form(window.get());
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == p->input(QStringLiteral("I_PP")); }));
    type(QStringLiteral("12"));
    press(Qt::Key_Return);
    // The typed "12" becomes the stored code, set to the right in 5 characters: three blanks and
    // 12. The check asks the server, so the text is waited for.
    ASSERT_TRUE(waitFor([&] { return p->text(QStringLiteral("I_PP")) == QStringLiteral("   12"); }));
    EXPECT_EQ(p->text(QStringLiteral("I_PP2")), QStringLiteral("   12")) << "the blank end of the range takes the code";
    EXPECT_TRUE(waitFor([&] { return QApplication::focusWidget() == p->input(QStringLiteral("I_PP2")); }));

    // A typed number is completed to the stored code; a bound below the start is refused.
    auto* to = qobject_cast<QLineEdit*>(p->input(QStringLiteral("I_PP2")));
    // Selecting first makes the typed 5 replace the code that was filled in. It is completed to
    // four blanks and 5, found as a code, and then refused because 5 is below 12.
    to->selectAll();
    type(QStringLiteral("5"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return p->text(QStringLiteral("I_PP2")) == QStringLiteral("    5"); }));
    EXPECT_EQ(p->message(QStringLiteral("I_PP2")), QStringLiteral("Broj do mora biti veći ili jednak broju od"));
    EXPECT_EQ(QApplication::focusWidget(), to);
    // A blank upper bound under a set start is below it.
    to->selectAll();
    QTest::keyClick(to, Qt::Key_Backspace);
    EXPECT_EQ(p->message(QStringLiteral("I_PP2")), QStringLiteral("Broj do mora biti veći ili jednak broju od"));
    // The message about the blank end is still standing, yet the form accepts: the start is looked
    // up first and fills the end, so the end holds a valid code when its own turn comes.
    press(Qt::Key_Return, Qt::ControlModifier);
    const std::optional<QVariantMap> answer = runTask(std::move(task));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->value(QStringLiteral("I_PP")).toString(), QStringLiteral("   12"));
    // Accepting checks the start again, and a blank end takes it once more.
    EXPECT_EQ(answer->value(QStringLiteral("I_PP2")).toString(), QStringLiteral("   12"));
}

// Covers a code field that depends on another one, and a code list the server does not know. Both
// refusals are read from lookupFailure() and not from the message under a field.
TEST_F(ReportParameters, OrderNumbersNeedTheirKindAndServerRefusalsShowTheirText)
{
    ZuvDesktopSession session = loginDesktopSession(*server, QStringLiteral("00"));
    const QVariantList fields{
        def("I_RVNAL", "Vrsta robnog naloga", "text", {{QStringLiteral("lookup"), QStringLiteral("R_VNAL")}, {QStringLiteral("width"), 3}}),
        def("I_RNALOD", "Počev od broja", "text", {{QStringLiteral("lookup"), QStringLiteral("R_NALOG")},
                                                  {QStringLiteral("depends_on"), QStringLiteral("I_RVNAL")}, {QStringLiteral("width"), 5},
                                                  {QStringLiteral("numeric_fallback"), true}, {QStringLiteral("required"), true}}),
        def("I_X", "Nepoznato", "text", {{QStringLiteral("lookup"), QStringLiteral("S_NEMA")}}),
    };
    auto task = showZuvReportParameters(window.get(), question(fields), session);
    settle();
    ZuvReportParameters* p = form(window.get());
    auto* order = qobject_cast<QLineEdit*>(p->input(QStringLiteral("I_RNALOD")));
    // Jumps past the kind, which is still empty. The order's depends_on names that field, so the
    // look-up is refused and the focus stays on the order number.
    order->setFocus();
    type(QStringLiteral("10"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !p->lookupFailure().isEmpty(); }));
    EXPECT_EQ(p->lookupFailure(), QStringLiteral("Najpre izaberite vrstu naloga."));
    EXPECT_EQ(QApplication::focusWidget(), order);

    // The kind is checked against the firm's order kinds; changing it empties the order number.
    auto* kind = qobject_cast<QLineEdit*>(p->input(QStringLiteral("I_RVNAL")));
    kind->setFocus();
    type(QStringLiteral("KAL"));
    // Checked before Enter is pressed: typing in the kind is enough to drop the "10" entered for
    // the order, since an order number belongs to its kind.
    EXPECT_EQ(p->text(QStringLiteral("I_RNALOD")), QString());
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == order; }));
    EXPECT_EQ(p->text(QStringLiteral("I_RVNAL")), QStringLiteral("KAL"));

    auto* unknown = qobject_cast<QLineEdit*>(p->input(QStringLiteral("I_X")));
    unknown->setFocus();
    type(QStringLiteral("1"));
    press(Qt::Key_Return);
    // Waits for this exact text and not for just any failure, because the form has already shown
    // another one in this test.
    ASSERT_TRUE(waitFor([&] { return p->lookupFailure() == QStringLiteral("Nepoznat šifarnik: S_NEMA"); }));
    press(Qt::Key_Escape);
    EXPECT_EQ(runTask(std::move(task)), std::nullopt);
}

// Uses the form as a widget inside a window, with no dialog around it. Answers arrive through
// onSubmit and there is no task to wait for.
TEST_F(ReportParameters, EmbeddedFormHandsItsAnswerToTheCaller)
{
    ZuvDesktopSession session = loginDesktopSession(*server, QStringLiteral("00"));
    std::vector<std::optional<QVariantMap>> answers;
    ZuvReportParametersOptions options;
    options.embedded = true;
    // Collects the answers in the order they come. The vector is captured by reference, so it has
    // to be declared before the form and stay alive while keys are sent.
    options.onSubmit = [&](std::optional<QVariantMap> a) { answers.push_back(std::move(a)); };
    auto* p = new ZuvReportParameters(question({def("I_N", "Broj", "number", {{QStringLiteral("value"), QStringLiteral("3")}})}),
                                      session, options, window.get());
    p->show();
    settle();
    // No dialog sets the focus for an embedded form, so the field gets it here. Cancelling does
    // not close the form either, which is why Esc and then Ctrl+Enter give two answers: none
    // first, then the values.
    p->input(QStringLiteral("I_N"))->setFocus();
    press(Qt::Key_Escape);
    press(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers[0], std::nullopt);
    EXPECT_EQ(answers[1]->value(QStringLiteral("I_N")).toString(), QStringLiteral("3"));
}

// A code field with the caller's own look-up: Enter asks `find` for the typed text and writes its
// code; a text `find` does not know opens the caller's `pick`, whose choice is written.
TEST_F(ReportParameters, ACallersOwnLookupFindsTypedCodesAndPicksTheRest)
{
    ZuvDesktopSession session = loginDesktopSession(*server, QStringLiteral("00"));
    ZuvReportParametersOptions options;
    // Logs the calls of both hooks in order, so the test can tell which one ran and also which one
    // did not.
    QStringList asked;
    ZuvParameterCodeHooks hooks;
    // The hooks are stored by field name and called later, while the form runs; the list they
    // capture by reference must outlive the task.
    hooks.find = [&asked](QString text) -> QCoro::Task<std::optional<QString>> {
        asked.append(QStringLiteral("find ") + text);
        // Matches the small letters as typed and returns the code in its stored spelling with
        // trailing blanks. The field takes the returned text as it is, blanks included.
        co_return text == u"rn-1" ? std::optional<QString>(QStringLiteral("RN-1        ")) : std::nullopt;
    };
    hooks.pick = [&asked](QString text) -> QCoro::Task<std::optional<QString>> {
        asked.append(QStringLiteral("pick ") + text);
        co_return QStringLiteral("RN-2        ");
    };
    options.codeHooks.insert(QStringLiteral("I_RN"), hooks);
    auto task = showZuvReportParameters(window.get(),
                                        question({def("I_RN", "Radni nalog", "text", {{QStringLiteral("lookup"), QStringLiteral("S_RN")}}),
                                                  def("I_OPIS", "Opis", "text")}),
                                        session, options);
    settle();
    ZuvReportParameters* p = form(window.get());
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == p->input(QStringLiteral("I_RN")); }));
    type(QStringLiteral("rn-1"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return p->text(QStringLiteral("I_RN")) == QStringLiteral("RN-1        "); }));
    // A single entry: once find has given a code, pick is not called.
    EXPECT_EQ(asked, QStringList{QStringLiteral("find rn-1")});
    EXPECT_TRUE(waitFor([&] { return QApplication::focusWidget() == p->input(QStringLiteral("I_OPIS")); }));

    // Empties the log so that the second round is judged alone. There find returns none for "x",
    // and pick is then called with that same text.
    asked.clear();
    auto* field = qobject_cast<QLineEdit*>(p->input(QStringLiteral("I_RN")));
    field->setFocus();
    field->selectAll();
    type(QStringLiteral("x"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return p->text(QStringLiteral("I_RN")) == QStringLiteral("RN-2        "); }));
    EXPECT_EQ(asked, (QStringList{QStringLiteral("find x"), QStringLiteral("pick x")}));
    press(Qt::Key_Escape);
    (void)runTask(std::move(task));
}

// The resolver runs once at opening and again when a field named in resolveOn is edited. It
// returns a patch for another field, and its failure blocks the answer.
TEST_F(ReportParameters, ResolverPatchesFieldsAndOnlyTheNewestRunCounts)
{
    ZuvDesktopSession session = loginDesktopSession(*server, QStringLiteral("00"));
    ZuvReportParametersOptions options;
    options.resolveOn = {QStringLiteral("I_VRSTA")};
    int runs = 0;
    options.resolve = [&](QVariantMap values, std::optional<QString> changed) -> QCoro::Task<QVariantMap> {
        ++runs;
        // Refuses just the value "X", and just when a changed field is given, so a run without one
        // always returns a patch.
        if (changed && values.value(QStringLiteral("I_VRSTA")).toString() == QStringLiteral("X"))
            throw AppError(QStringLiteral("Nepoznata vrsta"));
        // The patch is keyed by field name, and each entry holds the properties to replace, here
        // the value and the label of I_OPIS. Typing "A" in I_VRSTA thus writes "Vrsta A" into
        // I_OPIS.
        co_return QVariantMap{{QStringLiteral("I_OPIS"), QVariantMap{{QStringLiteral("value"), QStringLiteral("Vrsta ") + values.value(QStringLiteral("I_VRSTA")).toString()},
                                                                     {QStringLiteral("label"), QStringLiteral("Opis vrste")}}}};
    };
    auto task = showZuvReportParameters(window.get(), question({def("I_VRSTA", "Vrsta", "text"), def("I_OPIS", "Opis", "text")}), session,
                                        options);
    settle();
    ZuvReportParameters* p = form(window.get());
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == p->input(QStringLiteral("I_VRSTA")); }));
    EXPECT_EQ(runs, 1) << "one run when the form opens";
    type(QStringLiteral("A"));
    EXPECT_EQ(p->text(QStringLiteral("I_OPIS")), QStringLiteral("Vrsta A"));
    // This key makes the text "AX", which the resolver does not refuse. setText then puts in "X"
    // without a key press; QLineEdit reports that as textChanged but not as textEdited. Backspace
    // empties the field, and the last key makes exactly "X" as a real edit, for which the resolver
    // throws.
    type(QStringLiteral("X"));
    qobject_cast<QLineEdit*>(p->input(QStringLiteral("I_VRSTA")))->setText(QStringLiteral("X"));
    QTest::keyClick(p->input(QStringLiteral("I_VRSTA")), Qt::Key_Backspace);
    type(QStringLiteral("X"));
    EXPECT_EQ(p->resolveFailure(), QStringLiteral("Nepoznata vrsta"));
    // The fields themselves hold nothing wrong; the failed run alone keeps the accept button
    // disabled.
    EXPECT_FALSE(p->acceptButton()->isEnabled());
    press(Qt::Key_Escape);
    EXPECT_EQ(runTask(std::move(task)), std::nullopt);
}

// Talks to the server's look-up routes directly, without a form, and checks the statuses, texts
// and page limits the form relies on.
TEST_F(ReportParameters, ServerLookupsMatchByCodeOrNameAndRefuseUnknownTables)
{
    const ZuvDesktopSession session = loginDesktopSession(*server, QStringLiteral("00"));
    const QUrl lookup(server->url() + QStringLiteral("/rob/reports/parameter-lookup"));
    // Sends one look-up with the session's firm, pos_god and token. With exact set the search text
    // is the code itself, otherwise it is matched more loosely.
    auto ask = [&](const QString& table, const QString& search, bool exact) {
        return call("POST", lookup,
                    {{"firm_id", session.firmId}, {"pos_god", session.posGod}, {"table", table}, {"search", search}, {"exact", exact}},
                    session.token);
    };
    // The code is sent with its three leading blanks, as it is stored and as the form completes a
    // typed 12.
    Answer exact = ask(QStringLiteral("S_PP"), QStringLiteral("   12"), true);
    ASSERT_EQ(exact.status, 200);
    ASSERT_EQ(exact.body.value(QStringLiteral("rows")).toArray().size(), 1);
    EXPECT_EQ(exact.body.value(QStringLiteral("rows")).toArray().at(0).toObject().value(QStringLiteral("code")).toString(), QStringLiteral("   12"));
    EXPECT_FALSE(exact.body.value(QStringLiteral("more")).toBool());
    // The table name is accepted in small letters too. An empty search matches everything, but a
    // page ends at 100 rows and more tells that others remain.
    const Answer all = ask(QStringLiteral("s_pp"), QString(), false);
    EXPECT_EQ(all.body.value(QStringLiteral("rows")).toArray().size(), 100);
    EXPECT_TRUE(all.body.value(QStringLiteral("more")).toBool());
    // A search text is only ever a value: quotes find nothing and change nothing.
    const Answer quoted = ask(QStringLiteral("S_PP"), QStringLiteral("' OR 1=1 --"), false);
    EXPECT_EQ(quoted.status, 200);
    EXPECT_EQ(quoted.body.value(QStringLiteral("rows")).toArray().size(), 0);
    // A table name outside the known ones is answered with 400 and a text that repeats the name as
    // sent. The same text form reaches the user as the look-up failure in the form.
    const Answer table = ask(QStringLiteral("s_pp; DROP TABLE s_pp"), QString(), false);
    EXPECT_EQ(table.status, 400);
    EXPECT_EQ(table.body.value(QStringLiteral("detail")).toString(), QStringLiteral("Nepoznat šifarnik: s_pp; DROP TABLE s_pp"));
    // Reads the first code once more after the odd search and the refused table name: the row is
    // still there.
    EXPECT_EQ(ask(QStringLiteral("S_PP"), QStringLiteral("   12"), true).body.value(QStringLiteral("rows")).toArray().size(), 1);

    // The order kinds come from a route of their own. The first one is KAL, the kind typed in the
    // form test above.
    const Answer kinds = call("GET", QUrl(server->url() + QStringLiteral("/rob/nalozi/vrste?firm_id=%1&pos_god=%2").arg(session.firmId, session.posGod)),
                              {}, session.token);
    ASSERT_EQ(kinds.status, 200);
    EXPECT_EQ(kinds.body.value(QStringLiteral("rows")).toArray().at(0).toObject().value(QStringLiteral("vnal")).toString(), QStringLiteral("KAL"));
    // Orders are listed for one kind, so a request without a kind is refused with 400 and does not
    // return the orders of all kinds.
    const Answer noKind = call("GET", QUrl(server->url() + QStringLiteral("/fin/nalozi?firm_id=%1&pos_god=%2").arg(session.firmId, session.posGod)),
                               {}, session.token);
    EXPECT_EQ(noKind.status, 400);
    EXPECT_EQ(noKind.body.value(QStringLiteral("detail")).toString(), QStringLiteral("Nedostaje vrsta naloga."));
    EXPECT_EQ(call("POST", lookup, {{"firm_id", session.firmId}, {"pos_god", session.posGod}, {"table", "s_pp"}}).status, 401)
        << "no token, no look-up";
}

// A form over the firm's local code lists: its code-list pickers need no server.
class LocalReportParameters : public ::testing::Test
{
protected:
    void SetUp() override { lists.allowEverything(); }

    // Looks below the topmost surface for the code list's dialog. It gives null while the form
    // itself is on top, so a result also says that the picker is open.
    ZuvSifarnikRowsDialog* rowsPicker() const
    {
        ZuvDialogSurface* surface = ZuvDialogSurface::topmost(at.window.get());
        return surface ? surface->findChild<ZuvSifarnikRowsDialog*>() : nullptr;
    }
    // The first title label with a text, since a surface can hold labels of that name that are
    // empty. With no surface the loop runs over an empty list and the result is an empty string.
    QString pickerTitle() const
    {
        ZuvDialogSurface* surface = ZuvDialogSurface::topmost(at.window.get());
        for (const QLabel* title : surface ? surface->findChildren<QLabel*>(QStringLiteral("zuvDialogTitle")) : QList<QLabel*>())
            if (!title->text().isEmpty())
                return title->text();
        return {};
    }

    // Members are destroyed in reverse order, so the window with its dialogs goes before the lists
    // they read from. Keep the lists declared first.
    LocalCodeLists lists;
    DialogAnchor at;
};

// F2 on a code field opens the code list its lookup names; the search narrows the rows and Enter
// writes the chosen row's code into the field.
TEST_F(LocalReportParameters, F2OpensTheCodeListOfTheLookupAndEnterTakesTheFilteredRow)
{
    // The account 2040 has kind 2 in amg, while 2020 has none. The rows of s_sub carry their kind
    // in tip: two of kind 2 and one of kind 5, whose name also holds "dva" and would match the
    // first search if the kind were ignored.
    lists.put(QStringLiteral("s_kp"), {row("2040", "Zaposleni", {{"amg", "2"}}), row("2020", "Kupci", {{"amg", ""}})});
    lists.put(QStringLiteral("s_sub"), {row("  1", "Radnik jedan", {{"tip", "2"}}), row("  2", "Radnik dva", {{"tip", "2"}}),
                                        row("  3", "Drugi tip dva", {{"tip", "5"}})});
    lists.put(QStringLiteral("s_pp"), {row("    7", "Partner sedam"), row("    8", "Partner osam")});
    lists.put(QStringLiteral("s_gr"), {row("10", "Mleko"), row("20", "Hleb"), row("30", "Voće")});
    lists.put(QStringLiteral("s_roba"), {row("   12", "Šećer"), row("   13", "So")});
    const QVariantMap account = def("I_KONTO", "Konto", "text", {{QStringLiteral("value"), QStringLiteral("2040")}});
    const QVariantMap partners = def("I_KONTO", "Konto", "text", {{QStringLiteral("value"), QStringLiteral("2020")}});
    const QVariantMap group = def("I_GRUPA", "Vrsta", "text", {{QStringLiteral("value"), QStringLiteral("2")}});
    // One round per case: first is the field that decides which list opens and extra is what makes
    // I_SIF a code field. rows is the count before any search, and code is what the chosen row
    // must write.
    struct Case
    {
        const char* label;
        QVariantMap first;
        QVariantMap extra;
        const char* search;
        const char* title;
        int rows;
        const char* code;
    };
    const Case cases[] = {
        // The account's subanalytics: only the rows of its kind.
        {"account kind", account, {{"lookup", "S_PP"}, {"account_from", "I_KONTO"}}, "dva", "Subanalitika — 2", 2, "  2"},
        // An account without a kind takes partners.
        {"account partners", partners, {{"lookup", "S_PP"}, {"account_from", "I_KONTO"}}, "osam", "Poslovni partneri", 2, "    8"},
        // A group field names the subanalytic kind.
        {"group", group, {{"lookup", "S_PP"}, {"group_from", "I_GRUPA"}}, "jedan", "subanalitike", 2, "  1"},
        {"financial list", group, {{"lookup", "S_GR"}}, "hleb", "Grupe robe", 3, "20"},
        {"goods", group, {{"lookup", "S_ROBA"}}, "so", "Šifarnik robe", 2, "   13"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto task = showZuvReportParameters(at.window.get(), question({c.first, def("I_SIF", "Šifra", "text", c.extra)}),
                                            zuvReportDesktopSession(lists.session));
        settle();
        ZuvReportParameters* p = form(at.window.get());
        ASSERT_TRUE(p);
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == p->input(c.first.value(QStringLiteral("name")).toString()); }));
        // Leaves the first field so that F2 acts on I_SIF. The first field keeps its value, which
        // the list is chosen by.
        press(Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == p->input(QStringLiteral("I_SIF")); }));
        press(Qt::Key_F2);
        // The count is checked before searching: 2 of the 3 subanalytics for kind 2, but all 3
        // goods groups, whose look-up has nothing to do with the first field.
        ASSERT_TRUE(waitFor([&] { return rowsPicker() && rowsPicker()->visibleCount() == c.rows; }));
        settle();
        EXPECT_EQ(pickerTitle(), QString::fromUtf8(c.title));
        // Alt+P has to come before the text, because type() writes to whatever has the focus and
        // these letters are meant for the search.
        press(Qt::Key_P, Qt::AltModifier);
        type(QString::fromUtf8(c.search));
        // This Enter runs the search and the next one takes the row. Waiting for a single visible
        // row in between keeps the second from choosing out of the unfiltered list.
        press(Qt::Key_Return);
        ASSERT_TRUE(waitFor([&] { return rowsPicker() && rowsPicker()->visibleCount() == 1; }));
        if (QString::fromUtf8(c.label) == QLatin1String("account kind"))
            saveScreenshot(at.window.get(), QStringLiteral("report_parameter_subanalytics_picker"));
        press(Qt::Key_Return);
        // Getting the same form back as the topmost content shows that the picker has closed. The
        // code arrives with its leading blanks, for example two blanks and 2.
        ASSERT_TRUE(waitFor([&] { return form(at.window.get()) == p && p->text(QStringLiteral("I_SIF")) == QString::fromUtf8(c.code); }));
        press(Qt::Key_Escape);
        EXPECT_EQ(runTask(std::move(task)), std::nullopt);
    }
}

// Reads the list behind a code field through readLookup(), without opening a picker, for an
// account given by another field of the same form.
TEST_F(LocalReportParameters, AnAccountsListHoldsOnlyTheSubanalyticsOfItsKind)
{
    lists.put(QStringLiteral("s_kp"), {row("2040", "Zaposleni", {{"amg", "2"}})});
    lists.put(QStringLiteral("s_sub"), {row("  1", "Radnik jedan", {{"tip", "2"}}), row("  2", "Radnik dva", {{"tip", "2"}}),
                                        row("  3", "Drugi tip", {{"tip", "5"}})});
    const QVariantMap sub = def("I_SIF", "Šifra", "text", {{QStringLiteral("lookup"), QStringLiteral("S_PP")}});
    auto task = showZuvReportParameters(
        at.window.get(),
        question({def("I_KONTO", "Konto", "text", {{QStringLiteral("lookup"), QStringLiteral("S_KP")}, {QStringLiteral("value"), QStringLiteral("2040")}}),
                  sub}),
        zuvReportDesktopSession(lists.session));
    settle();
    ZuvReportParameters* p = form(at.window.get());
    ASSERT_TRUE(p);
    // Without account_from the first S_KP field is the account.
    const ZuvLookupPage all = runTask(p->readLookup(sub, QString()));
    // The account 2040 has kind 2, so the third row, of kind 5, is left out. The search below
    // ignores case, and an exact look-up of that third code finds nothing although the row exists.
    ASSERT_EQ(all.rows.size(), 2);
    EXPECT_EQ(all.rows.at(0).code, QStringLiteral("  1"));
    EXPECT_EQ(all.rows.at(1).name, QStringLiteral("Radnik dva"));
    EXPECT_FALSE(all.more);
    EXPECT_EQ(runTask(p->readLookup(sub, QStringLiteral("DVA"))).rows.size(), 1);
    EXPECT_EQ(runTask(p->readLookup(sub, QStringLiteral("  3"), true)).rows.size(), 0) << "another kind's row";
    auto* konto = qobject_cast<QLineEdit*>(p->input(QStringLiteral("I_KONTO")));
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == konto; }));
    // Replaces the account with one that is not in the list. The look-up reads the field's text at
    // the time of the call, so the next read fails without leaving the field.
    konto->selectAll();
    type(QStringLiteral("9999"));
    ASSERT_EQ(p->text(QStringLiteral("I_KONTO")), QStringLiteral("9999"));
    bool failed = false;
    // The exception thrown in the coroutine comes out of runTask. The flag is set just for the
    // expected text, so no exception and a different message both fail the test.
    try {
        runTask(p->readLookup(sub, QString()));
    } catch (const AppError& e) {
        failed = e.message() == QStringLiteral("Konto ne postoji u kontnom planu.");
    }
    EXPECT_TRUE(failed);
    press(Qt::Key_Escape);
    EXPECT_EQ(runTask(std::move(task)), std::nullopt);
}

// Runs the same question twice: once with a code the list has, once with one it lacks, accepting
// with Ctrl+Enter both times.
TEST_F(LocalReportParameters, AnUnknownCodeOpensThePickerAndCancellingKeepsTheText)
{
    lists.put(QStringLiteral("s_kp"), {row("2040", "Zaposleni", {{"amg", "2"}})});
    lists.put(QStringLiteral("s_sub"), {row("  1", "Radnik jedan", {{"tip", "2"}}), row("  2", "Radnik dva", {{"tip", "2"}})});
    const QVariantMap accountForm = question({def("I_KONTO", "Konto", "text", {{QStringLiteral("value"), QStringLiteral("2040")}}),
                                        def("I_SIF", "Šifra", "text",
                                            {{QStringLiteral("lookup"), QStringLiteral("S_PP")}, {QStringLiteral("account_from"), QStringLiteral("I_KONTO")},
                                             {QStringLiteral("required"), true}})});
    auto task = showZuvReportParameters(at.window.get(), accountForm, zuvReportDesktopSession(lists.session));
    settle();
    ZuvReportParameters* p = form(at.window.get());
    ASSERT_TRUE(p);
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == p->input(QStringLiteral("I_KONTO")); }));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == p->input(QStringLiteral("I_SIF")); }));
    // A code of the kind is found as typed, and the form answers without a picker.
    type(QStringLiteral("  1"));
    press(Qt::Key_Return, Qt::ControlModifier);
    // The topmost content is no longer the form. A picker on top would look the same here, but
    // then the task below would have no answer to give.
    ASSERT_TRUE(waitFor([&] { return form(at.window.get()) == nullptr; }));
    const std::optional<QVariantMap> answer = runTask(std::move(task));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->value(QStringLiteral("I_SIF")).toString(), QStringLiteral("  1"));

    // The first form is gone with its dialog, so the pointers are fetched again and the focus is
    // walked to I_SIF once more.
    auto again = showZuvReportParameters(at.window.get(), accountForm, zuvReportDesktopSession(lists.session));
    settle();
    p = form(at.window.get());
    ASSERT_TRUE(p);
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == p->input(QStringLiteral("I_KONTO")); }));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == p->input(QStringLiteral("I_SIF")); }));
    auto* field = qobject_cast<QLineEdit*>(p->input(QStringLiteral("I_SIF")));
    type(QStringLiteral("ZZ"));
    press(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return rowsPicker() != nullptr; })) << "no such code: the picker opens";
    settle();
    // Esc goes to the picker alone. The form comes back with "ZZ" still in the field and the focus
    // on it, and accepting has been called off; the second Esc then cancels the form.
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return form(at.window.get()) == p && QApplication::focusWidget() == field; }));
    EXPECT_EQ(p->text(QStringLiteral("I_SIF")), QStringLiteral("ZZ"));
    press(Qt::Key_Escape);
    EXPECT_EQ(runTask(std::move(again)), std::nullopt);
}

// Tests the generic picker with a loader that returns a full page and says there are more rows.
TEST(ParameterLookupPicker, AFullPageAsksToNarrowTheSearch)
{
    auto window = shownWindow();
    // The loader stands in for the server and ignores the search text. Its codes are set to the
    // right in 5 characters, so 7 becomes four blanks and 7. The true at the end is the flag for
    // more rows, which brings up the hint to narrow the search.
    auto task = showZuvParameterLookup(window.get(), QStringLiteral("Partner"), {}, [](QString) -> QCoro::Task<ZuvLookupPage> {
        QList<ZuvLookupRow> rows;
        for (int i = 1; i <= 100; ++i)
            rows.append({QString::number(i).rightJustified(5, QLatin1Char(' ')), QStringLiteral("Partner %1").arg(i), {}});
        co_return ZuvLookupPage{rows, true};
    });
    ASSERT_TRUE(waitFor([&] { return picker(window.get()) && !picker(window.get())->loading(); }));
    ZuvParameterLookup* lookup = picker(window.get());
    EXPECT_EQ(lookup->model().rowCount(), 100);
    EXPECT_EQ(lookup->moreText(), QStringLiteral("Prvih 100 stavki — suzite pretragu za ostale."));
    saveScreenshot(lookup, QStringLiteral("report_parameter_lookup"));
    press(Qt::Key_Escape);
    EXPECT_EQ(runTask(std::move(task)), std::nullopt);
}

// The rows stand in the suite's grid: code and name under their titles, the field's code marked,
// a double click takes a row.
TEST(ParameterLookupPicker, TheGridMarksTheFieldsCodeAndADoubleClickTakesARow)
{
    auto window = shownWindow();
    auto task = showZuvParameterLookup(window.get(), QStringLiteral("Partner"), QStringLiteral("5"), [](QString) -> QCoro::Task<ZuvLookupPage> {
        QList<ZuvLookupRow> rows;
        for (int i = 1; i <= 8; ++i)
            rows.append({QString::number(i), QStringLiteral("Partner %1").arg(i), {}});
        co_return ZuvLookupPage{rows, false};
    });
    ASSERT_TRUE(waitFor([&] { return picker(window.get()) && !picker(window.get())->loading(); }));
    ZuvParameterLookup* lookup = picker(window.get());
    ZuvTable* grid = lookup->grid();
    // The column indexes used further down rest on this order: 0 is the code, 1 the name.
    ASSERT_EQ(grid->config().columns.size(), 2);
    EXPECT_EQ(grid->config().columns[0].title, QStringLiteral("Oznaka / broj"));
    EXPECT_EQ(grid->config().columns[0].width, 160);
    EXPECT_EQ(grid->config().columns[1].title, QStringLiteral("Naziv / datum"));
    EXPECT_EQ(grid->config().columns[1].width, 480);
    EXPECT_EQ(grid->config().searchKey, QStringLiteral("code"));
    EXPECT_FALSE(grid->params().editable);
    // Indexes start at 0, so code "5" is row 4. Because that code was found among the rows, it is
    // marked and not used as a search text.
    EXPECT_EQ(lookup->selectedIndex(), 4) << "the fifth row holds the field's code";
    EXPECT_EQ(grid->cellText(4, 1), QStringLiteral("Partner 5"));
    EXPECT_EQ(lookup->searchField()->text(), QString()) << "the search starts empty";
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == grid; }));
    press(Qt::Key_Up);
    EXPECT_EQ(lookup->selectedIndex(), 3) << "the arrows walk the rows";
    // Row 1 is the second one and carries the code "2". The rectangle is used in the viewport's
    // coordinates, so the double click is sent to the viewport and not to the grid.
    const QPoint second = grid->cellRect(1, 1).center();
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, second);
    EXPECT_EQ(runTask(std::move(task)), std::optional<QString>(QStringLiteral("2")));
}

// Tests the picker of orders, whose second column is a date and whose loader takes no search text.
TEST(OrderPicker, FiltersByNumberOrDateAndNeedsAKind)
{
    auto window = shownWindow();
    int loads = 0;
    auto loadOrders = [&]() -> QCoro::Task<QList<ZuvLookupRow>> {
        ++loads;
        co_return QList<ZuvLookupRow>{{QStringLiteral("112"), QStringLiteral("05.01.2024"), {}},
                                      {QStringLiteral("35"), QStringLiteral("01.02.2024"), {}},
                                      {QStringLiteral("7"), QStringLiteral("12.03.2024"), QStringLiteral("K")}};
    };
    // The last argument is the kind. When it is empty the task ends with none by itself, so no key
    // is pressed here, and the counter shows that the loader was not called.
    EXPECT_EQ(runTask(showZuvOrderPicker(window.get(), {}, loadOrders, true, QString())), std::nullopt);
    EXPECT_EQ(loads, 0) << "no kind, nothing loaded";
    auto task = showZuvOrderPicker(window.get(), QStringLiteral("35"), loadOrders, true, QStringLiteral("KAL"));
    ASSERT_TRUE(waitFor([&] { return picker(window.get()) && !picker(window.get())->loading(); }));
    ZuvParameterLookup* lookup = picker(window.get());
    // The field's code "35" is the second of the loaded orders, hence index 1.
    EXPECT_EQ(lookup->selectedIndex(), 1) << "the field's order is preselected";
    // After a load the grid takes the focus; the user then goes back to the search field.
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == lookup->grid(); }));
    lookup->searchField()->setFocus();
    // "12" is contained in the number 112 and in the date 12.03.2024 of order 7. Order 35 with
    // 01.02.2024 has it in neither, so two rows remain, in their loaded order.
    type(QStringLiteral("12"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !lookup->loading() && lookup->model().rowCount() == 2; }));
    EXPECT_EQ(lookup->model().rows().at(0).code, QStringLiteral("112"));
    EXPECT_EQ(lookup->model().rows().at(1).code, QStringLiteral("7"));
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == lookup->grid(); }));
    // The wait above puts the focus in the grid first. Down then goes from 112 to 7, and Enter
    // takes it.
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    EXPECT_EQ(runTask(std::move(task)), std::optional<QString>(QStringLiteral("7")));
}

// Takes one picker from a failed load to a successful search, without closing it in between.
TEST(ParameterLookupPicker, EmptyListsFailuresAndTheNextSearch)
{
    auto window = shownWindow();
    bool fail = true;
    // Captures fail by reference, so switching it off later changes the outcome of the next load.
    // An empty search returns no rows, which leaves the single row to the search for "c".
    auto task = showZuvParameterLookup(window.get(), QStringLiteral("Magacin"), {}, [&](QString search) -> QCoro::Task<ZuvLookupPage> {
        if (fail)
            throw AppError(QStringLiteral("Server nije dostupan."));
        co_return ZuvLookupPage{search.isEmpty() ? QList<ZuvLookupRow>{} : QList<ZuvLookupRow>{{QStringLiteral("0001"), QStringLiteral("Centralni"), {}}}, false};
    });
    ASSERT_TRUE(waitFor([&] { return picker(window.get()) && !picker(window.get())->loading(); }));
    ZuvParameterLookup* lookup = picker(window.get());
    EXPECT_EQ(lookup->errorText(), QStringLiteral("Server nije dostupan."));
    EXPECT_FALSE(lookup->chooseButton()->isEnabled());
    // With no rows there is nothing to take: the dialog must stay open, or the rest of the test
    // would have no picker to search in.
    press(Qt::Key_Return);
    EXPECT_TRUE(ZuvDialogSurface::topmost(window.get())) << "Enter on an empty grid does nothing";
    fail = false;
    // After a load the grid takes the focus; the user then goes back to the search field.
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == lookup->grid(); }));
    lookup->searchField()->setFocus();
    type(QStringLiteral("c"));
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !lookup->loading() && lookup->model().rowCount() == 1; }));
    // A load that succeeds clears the earlier error and, having a row, enables the choose button,
    // which was disabled after the failure.
    EXPECT_EQ(lookup->errorText(), QString());
    EXPECT_TRUE(lookup->chooseButton()->isEnabled());
    click(lookup->chooseButton());
    EXPECT_EQ(runTask(std::move(task)), std::optional<QString>(QStringLiteral("0001")));
}

// Text typed in the field before F2 that names no code is searched for, and Tab leaves the rows
// for the search field and the buttons, whose Tab comes back round.
TEST(ParameterLookupPicker, TextTypedBeforeTheLookupIsSearchedAndTabReachesTheSearch)
{
    auto window = shownWindow();
    QStringList searches;
    auto task = showZuvParameterLookup(window.get(), QStringLiteral("Partner"), QStringLiteral("Agro"),
                                       [&](QString search) -> QCoro::Task<ZuvLookupPage> {
        searches.append(search);
        QList<ZuvLookupRow> rows{{QStringLiteral("1"), QStringLiteral("Agro Bačka"), {}}};
        // The second row comes back only for an empty search, so the number of rows tells whether
        // the search text was used.
        if (search.isEmpty())
            rows.append({QStringLiteral("2"), QStringLiteral("Pekara"), {}});
        co_return ZuvLookupPage{rows, false};
    });
    // Two loads are expected. The first, with an empty search, looks for a row whose code is
    // "Agro"; there is none, so the text goes into the search field and is searched for.
    ASSERT_TRUE(waitFor([&] { return picker(window.get()) && !picker(window.get())->loading() && searches.size() == 2; }));
    ZuvParameterLookup* lookup = picker(window.get());
    EXPECT_EQ(searches, (QStringList{QString(), QStringLiteral("Agro")}));
    EXPECT_EQ(lookup->searchField()->text(), QStringLiteral("Agro"));
    EXPECT_EQ(lookup->model().rowCount(), 1);
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == lookup->grid(); }));
    bool reached = false;
    // Presses Tab up to five times and stops at the search field, so the test does not fix how
    // many widgets come before it.
    for (int i = 0; i < 5 && !reached; ++i) {
        press(Qt::Key_Tab);
        reached = QApplication::focusWidget() == lookup->searchField();
    }
    EXPECT_TRUE(reached) << "Tab reaches the search field";
    press(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), lookup->grid());
    press(Qt::Key_Return);
    EXPECT_EQ(runTask(std::move(task)), std::optional<QString>(QStringLiteral("1")));
}

} // namespace
// F1 in the dialog finds its own help topic by the dialog's class, as the help's table names it.
TEST(ParameterLookupHelp, TheHelpKnowsTheDialogByItsClass)
{
    // The meta object gives the class name with its namespace, zuv::ZuvParameterLookup, and the
    // part after the last colon is kept. Without a colon lastIndexOf gives -1, and adding 1 keeps
    // the whole name. Renaming the class therefore breaks its link to the help topic.
    QString name = QString::fromLatin1(ZuvParameterLookup::staticMetaObject.className());
    name = name.mid(name.lastIndexOf(u':') + 1);
    const auto topic = ZuvHelpAutoSurface::typeTopic(name);
    ASSERT_TRUE(topic.has_value()) << name.toStdString();
    EXPECT_EQ(topic->first, QStringLiteral("table.parameter_lookup"));
}

} // namespace zuv
