// The depreciation dialog as an operator meets it, over the real zuv_server: parameters typed,
// the buttons pressed from the keyboard, the server's rows recomputed and compared, and the items
// written once; a doctored server row keeps the write shut.

#include "goods/reports/rob_amortization_dialog.h"

#include "goods/reports/rob_report_test_support.h"
#include "goods/rob_test_support.h"
#include "platform/app_error.h"
#include "testing/rob_fixed_assets.h"
#include "testing/zuv_server_test_call.h"
#include "testing/zuv_session_test_support.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/desktop/zuv_widget_rules.h"
#include "ui/table/zuv_table.h"

#include "ui/table/zuv_date_picker_dialog.h"
#include "code_lists/common/zuv_code_list_field.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace zuv;

namespace {

using test::waitUntil;

// The tests run against one server, whose database keeps what an earlier test wrote, while the
// window and `m_closedWith` are new for every test. A dialog is made with `new` and the window as
// its parent, so the window owns it unless the test deletes it first.
class RobAmortizationDialogTest : public test::DemoServerSuite
{
protected:
    static void SetUpTestSuite()
    {
        // The base comes first because `dbPath` and `preview` both read `s_server`.
        DemoServerSuite::SetUpTestSuite();
        // A fatal assertion inside the base's setup ends that function and not this one, so
        // without this return the lines below would run with no server behind them.
        if (HasFatalFailure())
            return;
        sql::Database db(dbPath());
        test::addOrderForFixedAssets(db);
        ASSERT_EQ(preview().status, 200); // lays out the server's own tables
        test::addFixedAssets(db);
    }

    void SetUp() override
    {
        // The widget rules go in before the window is made, so the widgets of a test are built
        // with them in place.
        ZuvWidgetRules::ensureInstalled();
        m_window = test::shownWindow(QSize(1300, 800));
    }
    void TearDown() override
    {
        // Deleting the window also deletes a dialog still parented to it, so a test that stops at
        // a failed assertion leaves none behind. This goes before the lists are closed, because
        // the dialog checks its codes against them.
        m_window.reset();
        test::closeFirmLocalLists();
    }

    // The demo firm's database file for 2026. The tests open it beside the running server, to
    // plant assets and count rows without going through the dialog.
    static QString dbPath()
    {
        return s_server->dataDir() + QStringLiteral("/firms/") + test::ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db");
    }

    // Asks the server directly, without the dialog, for the same order, day and asset range that
    // `open` sets up. The first test compares the table with this answer, and the doctored reply
    // is built from its body. The date is written yyyy-MM-dd here, while the dialog is given
    // dd.MM.yyyy.
    static test::ServerAnswer preview()
    {
        const QJsonObject parameters{{"vnal", "KAL"},   {"nalog", "950"},     {"date", "2026-06-30"},  {"basis", "purchase"},
                                     {"group", "amg"},  {"daily", true},      {"deduct_previous", true}, {"include_zero", false},
                                     {"year_days", 365}, {"warehouse", ""},   {"sifra_od", "OS-1"},    {"sifra_do", "OS-2"},
                                     {"activation_from", ""}, {"activation_to", ""}};
        return test::firmPost(s_server->url(), QStringLiteral("/rob/amortization/preview"), {{"parameters", parameters}}, s_token);
    }

    // Counts the "AMO" items of the whole table and not those of one order. An exact expected
    // count therefore holds only while no earlier test has written any; a test that may run after
    // a write compares with a count taken at its start.
    static qint64 written()
    {
        sql::Database db(dbPath());
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM rob_stavke WHERE vrsta = 'AMO'")).toLongLong();
    }

    // The typed codes are checked against the workstation's lists of goods and warehouses.
    RobAmortizationDialog* open()
    {
        // The lists must be open before a code is typed, since leaving a code field or pressing
        // the preview looks the code up in them.
        test::openFirmLocalLists(demoSession(), {"s_roba", "s_mag"});
        auto* dialog = new RobAmortizationDialog(demoSession(), QStringLiteral("KAL"), QStringLiteral("950"), QStringLiteral("30.06.2026"),
                                                 m_window.get());
        dialog->resize(1200, 700);
        dialog->show();
        test::settle();
        // `m_closedWith` stays empty until the dialog closes, so a test can tell "still open" from
        // "closed without writing", which is false.
        dialog->onClose = [this](bool done) { m_closedWith = done; };
        // The range OS-1 to OS-2 is the one `preview` asks for, so the dialog and the direct call
        // should give the same two rows.
        type(dialog->field(QStringLiteral("sifra_od")), QStringLiteral("OS-1"));
        type(dialog->field(QStringLiteral("sifra_do")), QStringLiteral("OS-2"));
        return dialog;
    }

    // Sends the text key by key, so that masks and validators act as they do for an operator. It
    // does not clear the field: a caller whose field may already hold text clears it first, or the
    // keys are added to what is there.
    void type(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        QTest::keyClicks(edit, text);
        test::settle();
    }

    // The focused button takes Enter, as everywhere in the program.
    void pressByKey(QPushButton* button)
    {
        button->setFocus();
        test::settle();
        QTest::keyClick(button, Qt::Key_Return);
        test::settle();
    }

    std::unique_ptr<QWidget> m_window;
    std::optional<bool> m_closedWith;
};

// One dialog is taken through the whole course: preview, discarding it by three kinds of touch, a
// declined write and a confirmed one. The steps build on each other, and the counts of 0 and then
// 2 written items need a database without earlier "AMO" items.
TEST_F(RobAmortizationDialogTest, ThePreviewAgreesWithTheServerAndTheApplyWritesOnce)
{
    RobAmortizationDialog* dialog = open();
    EXPECT_FALSE(dialog->applyButton()->isEnabled());
    pressByKey(dialog->previewButton());
    // A dialog that has not begun its request is not busy either, so the wait also asks for a
    // message, which shows that an outcome has arrived.
    ASSERT_TRUE(waitUntil([&] { return !dialog->busy() && !dialog->message().isEmpty(); })) << dialog->message().toStdString();
    ASSERT_EQ(dialog->message(), QStringLiteral("Proverite obračun pre upisa dokumenata."));
    ZuvTable* table = dialog->table();
    ASSERT_EQ(table->displayedCount(), 2);
    // The server's own amounts, as the table shows them: 12,000 x 20 % x 181/365 and
    // 2,000 x 20 % x 108/365.
    const QJsonArray server = preview().body["rows"].toArray();
    // 12,000 x 20 % is 2,400, and 2,400 x 181/365 is 1,190.137, rounded to 1,190.14; 181 is the
    // number of days from 1 January to 30 June. The table sets a space between the thousands,
    // while the server's text has none, so the two are compared with different strings.
    EXPECT_EQ(table->cellText(0, 9), QStringLiteral("1 190.14"));
    EXPECT_EQ(server[0].toObject()["amount"].toString(), QStringLiteral("1190.14"));
    // 2,000 x 20 % is 400, and 400 x 108/365 is 118.356, rounded to 118.36.
    EXPECT_EQ(table->cellText(1, 9), QStringLiteral("118.36"));
    EXPECT_EQ(table->cellText(1, 8), QStringLiteral("108"));
    EXPECT_EQ(table->cellText(0, 4), QStringLiteral("12 000.00"));
    EXPECT_TRUE(dialog->applyButton()->isEnabled());
    test::saveScreenshot(dialog, QStringLiteral("rob_amortization_preview"));

    // Any touch of a parameter discards the preview: a click into a field (its cursor moves),
    // Tab into a field, a check box; the message stays.
    QLineEdit* from = dialog->field(QStringLiteral("sifra_od"));
    // Each entry is one way of touching a parameter, with a name that is printed when its checks
    // fail. The functions capture locals by reference, which works because they run inside this
    // test body.
    const struct
    {
        const char* way;
        std::function<void()> touch;
    } touches[] = {
        {"a click into a field", [&] { QTest::mouseClick(from, Qt::LeftButton, Qt::NoModifier, QPoint(3, from->height() / 2)); }},
        {"Tab into a field",
         [&] {
             // The walk starts at a check box, so some controls that are not text fields must be
             // passed before the first line edit is reached. The bound of 12 steps ends the loop
             // if Tab never gets to one.
             dialog->dailyBox()->setFocus();
             test::settle();
             for (int i = 0; i < 12 && !qobject_cast<QLineEdit*>(QApplication::focusWidget()); ++i) {
                 // An assertion that fails in here leaves just this lambda; the loop below still
                 // goes on to its own checks.
                 ASSERT_NE(QApplication::focusWidget(), nullptr);
                 QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                 // Focus on a check box, a button or a combo box must leave the preview alone; it
                 // is the arrival in a text field that discards it.
                 if (!qobject_cast<QLineEdit*>(QApplication::focusWidget()))
                     EXPECT_TRUE(dialog->previewHeld()) << "passing a box keeps it";
             }
             ASSERT_TRUE(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
         }},
        {"a check box", [&] { QTest::keyClick(dialog->dailyBox(), Qt::Key_Space); }},
    };
    for (const auto& t : touches) {
        // The first round uses the preview made above. Every touch discards it, so the later
        // rounds must ask for a new one, or their checks would pass without proving anything.
        if (!dialog->previewHeld()) {
            pressByKey(dialog->previewButton());
            ASSERT_TRUE(waitUntil([&] { return !dialog->busy() && dialog->previewHeld(); })) << t.way;
        }
        t.touch();
        test::settle();
        EXPECT_FALSE(dialog->previewHeld()) << t.way;
        EXPECT_EQ(table->displayedCount(), 0) << t.way;
        EXPECT_FALSE(dialog->applyButton()->isEnabled()) << t.way;
        EXPECT_EQ(dialog->message(), QStringLiteral("Proverite obračun pre upisa dokumenata.")) << t.way;
    }
    // The last touch left the daily box switched over. This second Space puts it back, so the
    // write below goes out with the parameters whose amounts were checked above.
    QTest::keyClick(dialog->dailyBox(), Qt::Key_Space);
    pressByKey(dialog->previewButton());
    ASSERT_TRUE(waitUntil([&] { return !dialog->busy() && dialog->previewHeld(); }));

    // "Odustani" sends nothing and keeps the preview.
    QString asked;
    // Replaces the question on screen with an answer from the test and keeps the text it was asked
    // with. `asked` is captured by reference and must outlive the dialog's use of this function,
    // which is replaced further down.
    dialog->confirm = [&asked](QWidget*, QString text) -> QCoro::Task<bool> {
        asked = text;
        co_return false;
    };
    pressByKey(dialog->applyButton());
    ASSERT_TRUE(waitUntil([&] { return !dialog->busy(); }));
    // The question names the number of rows held and the order as "vnal/nalog", here 2 and
    // KAL/950.
    EXPECT_EQ(asked, QStringLiteral("Upisati 2 stavki amortizacije u nalog KAL/950?"));
    EXPECT_EQ(written(), 0);
    EXPECT_TRUE(dialog->previewHeld());

    dialog->confirm = [](QWidget*, QString) -> QCoro::Task<bool> { co_return true; };
    pressByKey(dialog->applyButton());
    // The wait is for the close and not for the end of the busy state, because `onClose` is what
    // carries the answer that the items were written.
    ASSERT_TRUE(waitUntil([&] { return m_closedWith.has_value(); })) << dialog->message().toStdString();
    EXPECT_TRUE(*m_closedWith);
    EXPECT_TRUE(dialog->applied());
    EXPECT_EQ(written(), 2);
    // After a write the preview button stays off, so this dialog cannot make a new preview to
    // write a second time.
    EXPECT_FALSE(dialog->previewButton()->isEnabled());
}

// The dialog in its frame: the title bar ends with the close mark "Izlaz", which, like Esc,
// leaves without writing.
TEST_F(RobAmortizationDialogTest, TheTitleBarClosesTheDialogByItsMark)
{
    // The first pass leaves by a click on the mark, the second by Esc; both must give false.
    for (const bool byKey : {false, true}) {
        std::optional<bool> result;
        // `body` is a named variable because a coroutine lambda reads its captures through the
        // closure object, which has to live until the coroutine ends. Note the order of arguments
        // in the call below: date, nalog, vnal, while the dialog's constructor takes vnal, nalog,
        // date. All three are strings, so the compiler would not notice a swap.
        auto body = [&]() -> QCoro::Task<void> {
            QCoro::Task<bool> showing =
                showRobAmortization(m_window.get(), demoSession(), QStringLiteral("30.06.2026"), QStringLiteral("950"), QStringLiteral("KAL"));
            result = co_await std::move(showing);
        };
        // The task is kept while the dialog is open; `result` gets its value once the dialog has
        // closed and the coroutine goes on.
        auto running = body();
        QToolButton* close = nullptr;
        // The mark is looked up again at every try and must be visible, since the frame may not be
        // on screen when the call returns.
        ASSERT_TRUE(waitUntil([&] {
            close = m_window->findChild<QToolButton*>(QStringLiteral("robAmortizationClose"));
            return close && close->isVisible();
        }));
        test::settle();
        auto* frame = m_window->findChild<ZuvResizableDialog*>();
        ASSERT_NE(frame, nullptr);
        auto* title = close->parentWidget()->findChild<QLabel*>(QStringLiteral("zuvDialogTitle"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), QStringLiteral("Obračun amortizacije"));
        EXPECT_EQ(close->toolTip(), QStringLiteral("Izlaz"));
        EXPECT_TRUE(close->text().isEmpty());
        EXPECT_FALSE(close->icon().isNull());
        EXPECT_TRUE(close->isEnabled());
        // On the title's line, at its right end, in the frame's box.
        const QRect mark(close->mapTo(frame, QPoint(0, 0)), close->size());
        // Both rectangles are mapped to the frame, because positions taken from different parents
        // could not be compared.
        const QRect heading(title->mapTo(frame, QPoint(0, 0)), title->size());
        // Two spans overlap when each begins before the other ends; that is what "on the same
        // line" means in these two checks, whatever the heights of the title and the mark.
        EXPECT_LT(mark.top(), heading.bottom());
        EXPECT_GT(mark.bottom(), heading.top());
        // `QRect::right()` is the last pixel inside the rectangle, so the mark may begin on the
        // title's last pixel but no further to the left.
        EXPECT_GT(mark.left(), heading.right() - 1);
        EXPECT_LE(mark.right(), frame->box()->geometry().right());
        if (!byKey)
            test::saveScreenshot(m_window.get(), QStringLiteral("rob_amortization_frame"));
        // Esc goes to the widget that has the focus, as a real key press would, and to the window
        // when nothing has it.
        if (byKey)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_window.get(), Qt::Key_Escape);
        else
            QTest::mouseClick(close, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); })) << byKey;
        EXPECT_FALSE(*result);
    }
}

// The activation dates take digits into the mask "dd.MM.yyyy" and refuse an impossible day as it
// is typed; the calendar beside them opens on the order's day and writes the day chosen.
// The asset codes pick from the articles, the warehouse from the warehouses: each by F2 and by
// its search button, the chosen code written into that field.
// At the dialog's least width the parameters wrap, left to right, and every control stands whole
// inside it at its own width.
TEST_F(RobAmortizationDialogTest, AtItsLeastWidthTheParametersWrapWhole)
{
    // No lists are opened and nothing is typed here, as the test looks at the layout alone.
    auto* dialog = new RobAmortizationDialog(demoSession(), QStringLiteral("KAL"), QStringLiteral("950"), QStringLiteral("30.06.2026"),
                                             m_window.get());
    dialog->resize(650, 450);
    dialog->show();
    test::settle();
    EXPECT_EQ(dialog->width(), 650);
    QList<QWidget*> controls;
    // Gathers the visible input controls of the parameter area. Those inside the table are left
    // out, because the table may scroll its content and need not fit the width.
    for (QWidget* w : dialog->findChildren<QWidget*>())
        if ((qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QCheckBox*>(w) || qobject_cast<QPushButton*>(w)
             || qobject_cast<QToolButton*>(w))
            && w->isVisible() && !dialog->table()->isAncestorOf(w))
            controls << w;
    // Without this lower bound an empty or half-built dialog would pass the loop below with
    // nothing to check.
    ASSERT_GE(controls.size(), 14);
    for (QWidget* w : std::as_const(controls)) {
        const QRect r(w->mapTo(dialog, QPoint(0, 0)), w->size());
        EXPECT_GE(r.left(), 0) << w->objectName().toStdString();
        // `right()` is inclusive, so in a dialog 650 wide the last column a control may reach is
        // 649.
        EXPECT_LE(r.right(), dialog->width() - 1) << w->objectName().toStdString() << " ends at " << r.right();
    }
    // Each labelled control keeps its width: a code field's box 225, the three options 280.
    EXPECT_EQ(dialog->codeField(QStringLiteral("sifra_od"))->parentWidget()->width(), 225);
    EXPECT_EQ(dialog->dailyBox()->width(), 280);
    test::saveScreenshot(dialog, QStringLiteral("rob_amortization_650"));
    // Deleting the dialog takes it out of the window's children, so the window does not delete it
    // again in `TearDown`.
    delete dialog;
}

TEST_F(RobAmortizationDialogTest, EachCodeFieldOpensItsCodeListByF2AndByItsSearchButton)
{
    const AppSession session = demoSession();
    // The macro ends the test here if opening the lists failed fatally; a plain call would let it
    // run on without them.
    ASSERT_NO_FATAL_FAILURE(test::openFirmLocalLists(session, {"s_roba", "s_mag"}));
    auto* dialog = new RobAmortizationDialog(session, QStringLiteral("KAL"), QStringLiteral("950"), QStringLiteral("30.06.2026"), m_window.get());
    dialog->resize(1200, 700);
    dialog->show();
    test::settle();
    sql::Database db(dbPath());
    // Pairs each code field with the table its codes must come from. Both ends of the asset range
    // share the goods table.
    const QList<std::pair<const char*, const char*>> fields{{"sifra_od", "s_roba"}, {"sifra_do", "s_roba"}, {"warehouse", "s_mag"}};
    for (const auto& [key, table] : fields)
        for (const bool byButton : {false, true}) {
            // The same assertions run six times, three fields by two ways, so the trace names the
            // field and the way in a failure.
            SCOPED_TRACE(std::string(key) + (byButton ? " button" : " F2"));
            ZuvCodeListField* lookup = dialog->codeField(QLatin1StringView(key));
            ASSERT_NE(lookup, nullptr);
            QLineEdit* field = lookup->edit();
            EXPECT_TRUE(lookup->button()->isVisible());
            EXPECT_EQ(lookup->button()->toolTip(), QStringLiteral("Izbor iz šifarnika (F2)"));
            // The field starts empty, so that text found in it after the picker closes must have
            // come from the choice.
            field->clear();
            field->setFocus();
            if (byButton)
                QTest::mouseClick(lookup->button(), Qt::LeftButton);
            else
                QTest::keyClick(field, Qt::Key_F2);
            // The picker alone is not enough: Enter needs a row to choose, so the wait goes on
            // until at least one is listed.
            ASSERT_TRUE(waitUntil([&] { return test::shownCodePicker() != nullptr && test::shownCodePicker()->visibleCount() > 0; }));
            test::settle();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            // The field must also have the focus again, so the operator can go on from where the
            // list was opened.
            ASSERT_TRUE(waitUntil([&] { return test::shownCodePicker() == nullptr && !field->text().isEmpty() && field->hasFocus(); }));
            // A table name cannot be bound as a parameter, so it is put into the text, from the
            // fixed pairs above; the code itself is bound. Both sides are trimmed because stored
            // codes may be padded with spaces.
            const QString sql = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE TRIM(sifra) = ?").arg(QLatin1StringView(table));
            EXPECT_EQ(db.scalar(sql, {field->text().trimmed()}).toInt(), 1) << field->text().toStdString();
        }
    delete dialog;
    test::closeFirmLocalLists();
}

// Enter in a code field checks the typed code against its list: a known one takes its stored
// form and the keyboard moves on to the next control; one the list lacks opens the list.
TEST_F(RobAmortizationDialogTest, EnterInACodeFieldChecksTheCodeAndMovesOnOrOpensTheList)
{
    const AppSession session = demoSession();
    ASSERT_NO_FATAL_FAILURE(test::openFirmLocalLists(session, {"s_roba", "s_mag"}));
    sql::Database db(dbPath());
    // Picks a warehouse stored with outer spaces, so that its stored form differs from what is
    // typed. Without such a code the check that the field takes the stored form would prove
    // nothing.
    const QString storedWarehouse = db.scalar(QStringLiteral("SELECT sifra FROM s_mag WHERE sifra <> TRIM(sifra) ORDER BY sifra LIMIT 1"));
    ASSERT_FALSE(storedWarehouse.isEmpty());
    // One typed code and what Enter must do with it. A case with an empty `shown` expects the list
    // to open and has no `next`.
    struct Case
    {
        const char* key;
        QString typed;
        QString shown; // empty: the list opens instead
        const char* next;
    };
    // Two known codes come first and two unknown ones after them. The warehouse field is used
    // twice in the same dialog, which is why the loop clears the field before typing.
    const QList<Case> cases{{"sifra_od", QStringLiteral("OS-1"), QStringLiteral("OS-1"), "robAmortization_sifra_do"},
                            {"warehouse", storedWarehouse.trimmed(), storedWarehouse, "robAmortization_basis"},
                            {"sifra_do", QStringLiteral("NEMA-TAKVE"), QString(), nullptr},
                            {"warehouse", QStringLiteral("99"), QString(), nullptr}};
    auto* dialog = new RobAmortizationDialog(session, QStringLiteral("KAL"), QStringLiteral("950"), QStringLiteral("30.06.2026"), m_window.get());
    dialog->resize(1200, 700);
    dialog->show();
    test::settle();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.typed.toStdString());
        QLineEdit* field = dialog->field(QLatin1StringView(c.key));
        field->clear();
        type(field, c.typed);
        QTest::keyClick(field, Qt::Key_Return);
        if (c.shown.isEmpty()) {
            ASSERT_TRUE(waitUntil([&] { return test::shownCodePicker() != nullptr; }));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            ASSERT_TRUE(waitUntil([&] { return test::shownCodePicker() == nullptr; }));
            // Leaving the list by Esc must keep the unknown code in the field, so the user can
            // correct it.
            EXPECT_EQ(field->text(), c.typed);
        } else {
            // The wait is on the focus, since its move to the next control is the sign that the
            // code was accepted; the text is read after that.
            ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == QLatin1StringView(c.next); }));
            EXPECT_EQ(field->text(), c.shown);
            EXPECT_EQ(test::shownCodePicker(), nullptr);
        }
    }
    delete dialog;
    test::closeFirmLocalLists();
}

// Tab walks the parameters in the order drawn: the three code fields first, then the choices,
// the activation dates, the days of the year, the three options and the preview button.
TEST_F(RobAmortizationDialogTest, TabWalksTheParametersInTheOrderDrawn)
{
    auto* dialog = new RobAmortizationDialog(demoSession(), QStringLiteral("KAL"), QStringLiteral("950"), QStringLiteral("30.06.2026"),
                                             m_window.get());
    dialog->resize(1200, 700);
    dialog->show();
    test::settle();
    dialog->field(QStringLiteral("sifra_od"))->setFocus();
    ASSERT_TRUE(waitUntil([&] { return dialog->field(QStringLiteral("sifra_od"))->hasFocus(); }));
    // Twenty steps are more than the fourteen controls expected, so the road covers the whole
    // parameter area and what follows it is cut off below.
    const QStringList road = test::tabRoad(dialog, 20);
    // The three check boxes appear by their captions and the other controls by their object names.
    // The calendars stand in the road, while the search buttons of the code fields do not.
    const QStringList drawn{QStringLiteral("robAmortization_sifra_od"),
                            QStringLiteral("robAmortization_sifra_do"),
                            QStringLiteral("robAmortization_warehouse"),
                            QStringLiteral("robAmortization_basis"),
                            QStringLiteral("robAmortization_group"),
                            QStringLiteral("robAmortization_activation_from"),
                            QStringLiteral("robAmortization_activation_from_calendar"),
                            QStringLiteral("robAmortization_activation_to"),
                            QStringLiteral("robAmortization_activation_to_calendar"),
                            QStringLiteral("robAmortization_days"),
                            QStringLiteral("Umanjiti za prethodne amortizacije"),
                            QStringLiteral("Proporcionalno po danima (od 2019)"),
                            QStringLiteral("Uključiti iznose zaokružene na nulu"),
                            QStringLiteral("robAmortizationPreview")};
    ASSERT_GE(road.size(), drawn.size()) << road.join(u',').toStdString();
    // The roads are compared as joined text, so a failure prints both in full and the misplaced
    // control can be seen.
    EXPECT_EQ(road.mid(0, drawn.size()).join(u',').toStdString(), drawn.join(u',').toStdString());
    delete dialog;
}

TEST_F(RobAmortizationDialogTest, TheActivationDatesTakeTheMaskAndTheCalendar)
{
    RobAmortizationDialog* dialog = open();
    QLineEdit* from = dialog->field(QStringLiteral("activation_from"));
    EXPECT_EQ(from->placeholderText(), QStringLiteral("dd.MM.yyyy"));
    from->setFocus();
    // The mask supplies the dots: four digits fill the day and the month, and the year stays as
    // four blanks.
    QTest::keyClicks(from, QStringLiteral("0103"));
    EXPECT_EQ(from->text(), QStringLiteral("01.03.    "));
    QTest::keyClicks(from, QStringLiteral("2026"));
    EXPECT_EQ(from->text(), QStringLiteral("01.03.2026"));
    QLineEdit* to = dialog->field(QStringLiteral("activation_to"));
    to->setFocus();
    // The 3 is taken as the first digit of a day, the 2 is refused because it would make 32, and
    // the field is left unfinished.
    QTest::keyClicks(to, QStringLiteral("32"));
    EXPECT_EQ(to->text(), QStringLiteral("3 .  .    ")) << "no month has a 32nd";

    QToolButton* calendar = dialog->calendarButton(QStringLiteral("activation_to"));
    ASSERT_TRUE(calendar);
    calendar->setFocus();
    QTest::keyClick(calendar, Qt::Key_Space);
    // The picker is searched for among all widgets of the application, since the test does not
    // rely on whose child it is.
    ZuvDatePickerDialog* picker = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* p = qobject_cast<ZuvDatePickerDialog*>(w); p && p->isVisible())
                picker = p;
        return picker != nullptr;
    }));
    test::settle();
    // The order's day, not what the field holds.
    EXPECT_EQ(picker->selectedDate(), std::optional<QDate>(QDate(2026, 6, 30)));
    // The button is found by its caption and pressed without choosing another day, so the day the
    // picker opened on is the one written.
    QPushButton* confirm = nullptr;
    for (QPushButton* b : picker->findChildren<QPushButton*>())
        if (b->text() == u"U redu")
            confirm = b;
    ASSERT_TRUE(confirm);
    confirm->setFocus();
    QTest::keyClick(confirm, Qt::Key_Space);
    // The full date has replaced the unfinished "3" that the field held.
    ASSERT_TRUE(waitUntil([&] { return to->text() == u"30.06.2026"; })) << to->text().toStdString();
}

TEST_F(RobAmortizationDialogTest, ADoctoredServerRowKeepsTheWriteShut)
{
    // An earlier test in this suite may have written its items to the same database, so the check
    // below compares with this count and not with 0.
    const qint64 before = written();
    // The server's reply with one row its inputs do not give.
    QJsonObject reply = preview().body;
    // The genuine reply gets one more row while the rest of it stays as the server sent it. The
    // dialog works out its rows from the reply's inputs and gets no OS-9, so the two lists differ
    // in length and the agreement fails.
    QJsonArray rows = reply["rows"].toArray();
    rows.append(QJsonObject{{"warehouse", "   1"}, {"sifra", "OS-9"}, {"amount", "10.00"}, {"days", 0}});
    reply.insert("rows", rows);
    // Sets this body as the answer to the preview's path. It has to come after the genuine reply
    // was fetched, or that call could be answered by the planted one.
    ASSERT_EQ(test::call(s_server->url(), "POST", QStringLiteral("/__faults/set"),
                         {{"method", "POST"}, {"path", "/rob/amortization/preview"}, {"status", 200},
                          {"body", QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact))}})
                  .status,
              200);
    RobAmortizationDialog* dialog = open();
    pressByKey(dialog->previewButton());
    ASSERT_TRUE(waitUntil([&] { return !dialog->busy() && !dialog->message().isEmpty(); }));
    EXPECT_EQ(dialog->message(), QStringLiteral("Bad state: Obračun se razlikuje od serverske provere. Upis nije dozvoljen."));
    EXPECT_FALSE(dialog->previewHeld());
    EXPECT_FALSE(dialog->applyButton()->isEnabled());
    EXPECT_EQ(written(), before);
    test::saveScreenshot(dialog, QStringLiteral("rob_amortization_refused"));

    // A warehouse the list lacks is refused, its text left for the user to mend.
    QLineEdit* warehouse = dialog->field(QStringLiteral("warehouse"));
    type(warehouse, QStringLiteral("99"));
    pressByKey(dialog->previewButton());
    // The earlier message stays on screen while a parameter is edited, so waiting for just any
    // text could stop at the old one. The wait looks for a word of the new message; the check of
    // the period further down does the same.
    ASSERT_TRUE(waitUntil([&] { return !dialog->busy() && dialog->message().contains(u"postojeću"); }));
    EXPECT_EQ(dialog->message(), QStringLiteral("Bad state: Izaberite postojeću šifru."));
    EXPECT_EQ(warehouse->text(), QStringLiteral("99"));
    // An activation bound that is no date is refused before anything is sent; a warehouse typed
    // short is checked first and shows its stored form.
    sql::Database db(dbPath());
    // A code stored with outer spaces is needed here too, so that the typed and the stored form
    // can be told apart.
    const QString stored = db.scalar(QStringLiteral("SELECT sifra FROM s_mag WHERE sifra <> TRIM(sifra) ORDER BY sifra LIMIT 1"));
    ASSERT_FALSE(stored.isEmpty());
    warehouse->clear();
    type(warehouse, stored.trimmed());
    type(dialog->field(QStringLiteral("activation_from")), QStringLiteral("31.02.2026"));
    pressByKey(dialog->previewButton());
    ASSERT_TRUE(waitUntil([&] { return !dialog->busy() && dialog->message().contains(u"period"); }));
    EXPECT_EQ(dialog->message(), QStringLiteral("Bad state: Neispravan period aktiviranja."));
    // The stored form in the field, next to the message about the period, shows that the warehouse
    // was checked before the dates.
    EXPECT_EQ(warehouse->text(), stored);
}

// These functions need no server and no window, so the test stands outside the fixture.
TEST(RobAmortizationAgreement, RowsAgreeOnlyWithTheSameKeysValuesAndTypes)
{
    // `naziv` differs between the two rows and they still agree, because the comparison looks at
    // the four agreed keys and no others.
    const QList<QJsonObject> local{{{"sifra", "OS-1"}, {"warehouse", "1"}, {"amount", "100.00"}, {"days", 0}, {"naziv", "A"}}};
    const QJsonObject same{{"sifra", "OS-1"}, {"warehouse", "1"}, {"amount", "100.00"}, {"days", 0}, {"naziv", "B"}};
    EXPECT_TRUE(robAmortizationAgrees(local, QJsonArray{same}));
    // Gives a server result of one row that matches in everything except `key`; inserting an
    // existing key replaces its value.
    const auto with = [&same](const char* key, const QJsonValue& v) {
        QJsonObject o = same;
        o.insert(QLatin1StringView(key), v);
        return QJsonArray{o};
    };
    // 100.0 and 100.00 are the same number, but amounts are compared as text. The next two cases
    // change the JSON type: a number where text is expected, and text where a number is.
    EXPECT_FALSE(robAmortizationAgrees(local, with("amount", "100.0")));
    EXPECT_FALSE(robAmortizationAgrees(local, with("amount", 100.0)));
    EXPECT_FALSE(robAmortizationAgrees(local, with("days", "0")));
    EXPECT_FALSE(robAmortizationAgrees(local, with("warehouse", "2")));
    // A repeated row and a missing one both fail on the length, even though the row itself
    // matches.
    EXPECT_FALSE(robAmortizationAgrees(local, QJsonArray{same, same}));
    EXPECT_FALSE(robAmortizationAgrees(local, QJsonArray{}));
    EXPECT_EQ(robAmortizationApiDate(QStringLiteral("30.06.2026")), "2026-06-30");
    EXPECT_EQ(robAmortizationApiDate(QStringLiteral("2026-06-30")), "2026-06-30");
    // June has 30 days, so the text has the right form but names no day.
    EXPECT_THROW(robAmortizationApiDate(QStringLiteral("31.06.2026")), AppError);
}

} // namespace
