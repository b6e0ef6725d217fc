/*
 * Drives the unit picker and the unit field with key presses and focus moves in a test window,
 * their units coming from loaders set up here. A picker test starts the opening task, waits until
 * the dialog is on the window, acts on it and closes it with Enter or Escape; the task is run to
 * its end after that, as it has no answer while the dialog is open. The field tests hold no task
 * and wait for the busy state or the failure signal. Orders, counts and search results rest on one
 * fixed set of labels, so changing it affects several tests.
 */
#include "code_lists/common/sef_unit_picker.h"

#include "code_lists/common/code_lists_test_support.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/table/zuv_table.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include "platform/zuv_async.h"

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::test;

namespace {

// What a work server answers: SEF codes with its labels; one code outside the dispatch units with
// a real label, one whose label only repeats the code.
QMap<QString, QString> serverLabels()
{
    // QMap sorts by code, so the order written here carries no meaning. Dispatch mode leaves seven
    // of these nine.
    return {{"H87", "kom"}, {"KGM", "kg"}, {"KMT", "km"}, {"KWH", "kWh"}, {"KWT", "kW"}, {"MTK", "m2"},
        {"MIN", "min"}, {"XBX", "Kutija"}, {"ZZZ", "zzz"}};
}

// Waits, handling events, until the condition holds or 15 seconds pass; says whether it holds.
template<typename Condition>
bool waitFor(Condition condition)
{
    // The condition is asked before the clock, so one that already holds returns without handling
    // events. Events must run here because the coroutines and the dialog go on in this thread's
    // event loop.
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < 15000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked again, since the loop may have ended on the clock; the condition has to bear repeated
    // calls.
    return condition();
}

// The labels are captured by value at both levels: the loader outlives the caller's map, and the
// worker reads a copy of its own.
SefUnitsLoader loaderOf(QMap<QString, QString> labels)
{
    return [labels] { return runAsync([labels] { return labels; }); };
}

class SefUnitPickerTest : public ::testing::Test
{
protected:
    // Not a coroutine itself: it hands back the task still pending, with the dialog up. A test has
    // to close the dialog before it runs the task for the answer.
    QCoro::Task<std::optional<QString>> open(QString current, bool returnsZuvUnit, bool dispatch = false)
    {
        QString text = current;
        ZuvDesktopSession session = demoSession();
        SefUnitPickerOptions options{dispatch, loaderOf(serverLabels())};
        auto task = openSefUnitPicker(at.anchor, std::move(text), returnsZuvUnit, std::move(session), std::move(options));
        // A timeout is not reported here; the tests find it out by asserting that picker() is not
        // null.
        waitFor([this] { return picker() != nullptr; });
        settle();
        return task;
    }
    SefUnitPickerDialog* picker() const
    {
        // Looked up anew on each call, so it turns null once no dialog with a picker is on top.
        // Tests use that null as proof that nothing opened.
        ZuvDialogSurface* surface = ZuvDialogSurface::topmost(at.window.get());
        return surface ? surface->findChild<SefUnitPickerDialog*>() : nullptr;
    }
    QStringList shownCodes() const
    {
        // Needs an open picker. The codes come in the order of the filtered rows, not of the full
        // list.
        QStringList codes;
        for (int i = 0; i < picker()->visibleCount(); ++i)
            codes << picker()->visibleRow(i).code;
        return codes;
    }

    DialogAnchor at;
};

} // namespace

TEST_F(SefUnitPickerTest, ListsEveryServerUnitWithItsGoodsLabelAndDescription)
{
    // rowsFor is static, so rows and sorting are checked without opening a dialog.
    const QList<SefUnitPickerDialog::Row> rows = SefUnitPickerDialog::rowsFor(serverLabels(), false);
    QStringList zuv;
    for (const auto& row : rows)
        zuv << row.zuv;
    // Capitals come before small letters, which puts ZZZ ahead of kg. KWH appears under its goods'
    // label, not under the server's kWh.
    EXPECT_EQ(zuv, (QStringList{"KWH", "KWT", "MIN", "XBX", "ZZZ", "kg", "km", "kom", "m2"})); // character-code order
    const auto byCode = [&rows](const char* code) {
        for (const auto& row : rows)
            if (row.code == QLatin1String(code))
                return row;
        // An empty row for a missing code makes the comparisons below fail with a readable value.
        return SefUnitPickerDialog::Row{};
    };
    // The three sources of a description: KGM has one of its own although the server says kg, XBX
    // takes the server's label, and ZZZ, whose label merely repeats the code, gets the fixed text.
    EXPECT_EQ(byCode("KGM").name, QStringLiteral("Kilogram"));
    EXPECT_EQ(byCode("XBX").name, QStringLiteral("Kutija"));
    EXPECT_EQ(byCode("ZZZ").name, QStringLiteral("Opis nije dostupan"));
    EXPECT_EQ(byCode("MIN").zuv, QStringLiteral("MIN"));

    const QList<SefUnitPickerDialog::Row> dispatch = SefUnitPickerDialog::rowsFor(serverLabels(), true);
    EXPECT_EQ(dispatch.size(), 7); // XBX and ZZZ are no dispatch units
}

TEST_F(SefUnitPickerTest, OpensOnTheTypedUnitAndFiltersAsTheUserTypes)
{
    // The blanks around kg show that the current text is matched without them.
    auto task = open(QStringLiteral(" kg "), true);
    ASSERT_NE(picker(), nullptr);
    EXPECT_EQ(picker()->visibleRow(picker()->selectedIndex()).code, QStringLiteral("KGM"));
    EXPECT_EQ(QApplication::focusWidget(), picker()->grid());
    saveScreenshot(ZuvDialogSurface::topmost(at.window.get()), QStringLiteral("sef_unit_picker"));

    picker()->searchField()->setText(QStringLiteral("kil"));
    settle();
    // None of these codes or labels contains "kil", so the hits come from the descriptions,
    // whatever the case of the letters. They keep the label order: KWH, KWT, kg, km.
    EXPECT_EQ(shownCodes(), (QStringList{"KWH", "KWT", "KGM", "KMT"}));
    // KGM was highlighted at index 5 of the full list; a new filter result starts again at its
    // first row.
    EXPECT_EQ(picker()->selectedIndex(), 0);
    picker()->searchField()->setText(QStringLiteral("nema toga"));
    settle();
    EXPECT_EQ(picker()->visibleCount(), 0);
    EXPECT_FALSE(picker()->chooseButton()->isEnabled());
    press(Qt::Key_Escape);
    EXPECT_EQ(runTask(std::move(task)), std::nullopt);
}

// A name typed over the list goes into its search: Enter leaves the search for the rows it found and
// the next Enter takes the highlighted unit; where nothing matches, nothing is taken.
TEST_F(SefUnitPickerTest, ANameTypedOverTheListIsItsSearchAndEnterTakesTheMatch)
{
    auto task = open(QString(), true);
    ASSERT_NE(picker(), nullptr);
    ASSERT_EQ(QApplication::focusWidget(), picker()->grid());
    const auto typeOverTheList = [&](const QString& name) {
        picker()->searchField()->clear();
        picker()->grid()->setFocus();
        settle();
        // Each key goes to the widget that has the focus at that moment, because typing over the
        // list moves the focus into the search.
        for (const QChar c : name)
            QTest::keyClicks(QApplication::focusWidget(), QString(c));
        settle();
        EXPECT_EQ(picker()->searchField()->text(), name);
        press(Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), picker()->grid());
    };

    ASSERT_NO_FATAL_FAILURE(typeOverTheList(QStringLiteral("nema toga")));
    EXPECT_EQ(picker()->visibleCount(), 0);
    // Enter on an empty list has to leave the dialog open, and the second half of the test goes on
    // with the same task.
    press(Qt::Key_Return);
    ASSERT_NE(picker(), nullptr) << "nothing is taken where nothing was found";

    ASSERT_NO_FATAL_FAILURE(typeOverTheList(QStringLiteral("kilogram")));
    EXPECT_EQ(shownCodes(), QStringList{QStringLiteral("KGM")});
    saveScreenshot(ZuvDialogSurface::topmost(at.window.get()), QStringLiteral("sef_unit_picker_typed_name"));
    press(Qt::Key_Return);
    EXPECT_EQ(runTask(std::move(task)), std::optional<QString>(QStringLiteral("kg")));
}

// The picker opens at 650 by 520 under its own remembered size, titled for its list, with the three
// columns in their proportions; dragging its grip stops at 320 by 240.
TEST_F(SefUnitPickerTest, OpensAtItsSizeWithItsTitleAndColumns)
{
    struct Case { bool dispatch; const char* title; };
    for (const Case& c : {Case{false, "Jedinice mere — SEF"}, Case{true, "Jedinice mere — eOtpremnice"}}) {
        auto task = open(QStringLiteral("kom"), true, c.dispatch);
        ASSERT_NE(picker(), nullptr);
        auto* frame = ZuvDialogSurface::topmost(at.window.get())->findChild<ZuvResizableDialog*>();
        ASSERT_TRUE(frame);
        // The size is waited for, as it need not be final when the dialog first appears.
        ASSERT_TRUE(waitFor([&] { return frame->box()->size() == QSize(650, 520); })) << frame->box()->size().width();
        const QString title = QString::fromUtf8(c.title);
        bool titled = false;
        bool hinted = false;
        // Hidden labels do not count, so a title that is set but not shown fails the test.
        for (const QLabel* label : frame->findChildren<QLabel*>()) {
            titled = titled || (label->isVisible() && label->text() == title);
            hinted = hinted || (label->isVisible() && label->text() == frame->geometryHint());
        }
        EXPECT_TRUE(titled) << c.title;
        EXPECT_TRUE(hinted) << "the size-memory hint is shown";
        // The grid spreads its spare width over the columns, keeping their 130 : 330 : 130.
        const QList<double> widths = picker()->grid()->columnWidths();
        ASSERT_EQ(widths.size(), 3);
        EXPECT_GE(widths[0], 130);
        // The ratio is compared, about 2.54, because the widths themselves depend on the spare
        // room.
        EXPECT_NEAR(widths[1] / widths[0], 330.0 / 130.0, 0.01);
        EXPECT_DOUBLE_EQ(widths[2], widths[0]);
        EXPECT_EQ(picker()->searchField()->placeholderText(), QStringLiteral("Pretraga šifre ili naziva"));
        // A drag far beyond the dialog's size: 650 by 520 less 1000 each way would be negative, so
        // the result shows the lower limit.
        frame->resizeByGrip(QPointF(-1000, -1000));
        ASSERT_TRUE(waitFor([&] { return frame->box()->size() == QSize(320, 240); })) << frame->box()->size().width();
        if (!c.dispatch)
            saveScreenshot(ZuvDialogSurface::topmost(at.window.get()), QStringLiteral("sef_unit_picker_smallest"));
        press(Qt::Key_Escape);
        EXPECT_EQ(runTask(std::move(task)), std::nullopt);
        // Lets the closed dialog leave the window; open() waits for any picker and could take the
        // old one for the next.
        settle();
    }
}

TEST_F(SefUnitPickerTest, GoodsEditorsGetTheLabelAndEDispatchTheCode)
{
    struct Case { bool returnsZuvUnit; const char* current; const char* expected; };
    // Enter follows straight after opening, so each case also proves that the row of the current
    // text is highlighted. With m2 the same row yields m2 or MTK, depending on the flag.
    const Case cases[] = {{true, "m2", "m2"}, {false, "m2", "MTK"}, {true, "MIN", "MIN"}};
    for (const Case& c : cases) {
        auto task = open(QString::fromLatin1(c.current), c.returnsZuvUnit);
        ASSERT_NE(picker(), nullptr);
        press(Qt::Key_Return);
        EXPECT_EQ(runTask(std::move(task)), std::optional<QString>(QString::fromLatin1(c.expected))) << c.current;
        settle();
    }
}

TEST_F(SefUnitPickerTest, UnknownTextOpensOnTheFirstRow)
{
    // Dispatch mode with a text that matches no unit: the highlight falls back to index 0.
    auto task = open(QStringLiteral("kutija nepoznata"), true, true);
    ASSERT_NE(picker(), nullptr);
    EXPECT_EQ(picker()->selectedIndex(), 0);
    EXPECT_FALSE(shownCodes().contains(QStringLiteral("XBX")));
    press(Qt::Key_Escape);
    runTask(std::move(task));
}

TEST_F(SefUnitPickerTest, TheFieldOpensThePickerByF2AndInDispatchModeTestsTheUnitOnEnter)
{
    auto* field = new SefUnitField(demoSession(), QStringLiteral("kom"), true, true, false, at.window.get());
    // Created after the field under the same parent, so it comes later in the focus chain and is
    // where Enter should lead.
    auto* next = new QLineEdit(at.window.get());
    field->setUnitsLoader(loaderOf(serverLabels()));
    field->show();
    next->show();
    field->lineEdit()->setFocus();
    settle();

    press(Qt::Key_Return); // kom is H87: on to the next field
    EXPECT_EQ(QApplication::focusWidget(), next);
    EXPECT_EQ(picker(), nullptr);

    field->lineEdit()->setFocus();
    field->lineEdit()->setText(QStringLiteral("kutija"));
    settle();
    press(Qt::Key_Return); // no dispatch unit: the picker opens
    waitFor([this] { return picker() != nullptr; });
    ASSERT_NE(picker(), nullptr);
    EXPECT_TRUE(field->busy());
    EXPECT_FALSE(field->pickButton()->isEnabled());
    // Sent to the field's line directly, since the open picker holds the keyboard.
    QTest::keyClick(field->lineEdit(), Qt::Key_F2); // already open: nothing more
    settle();
    picker()->searchField()->setText(QStringLiteral("kvadrat"));
    settle();
    // Enter in the search would just move to the rows, so the focus is put there first and one
    // Enter takes the unit.
    picker()->grid()->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([field] { return !field->busy(); }));
    EXPECT_EQ(field->lineEdit()->text(), QStringLiteral("MTK"));
}

TEST_F(SefUnitPickerTest, ALoadingFailureIsShownAndTheFieldStaysUsable)
{
    auto* field = new SefUnitField(demoSession(), QStringLiteral("kom"), true, false, true, at.window.get());
    field->setUnitsLoader([] {
        // The return type is spelled out because a body that only throws would be deduced as void,
        // and the loader has to yield a map.
        return runAsync([]() -> QMap<QString, QString> { throw zuv::AppError(QStringLiteral("Server nije dostupan.")); });
    });
    field->show();
    QString failure;
    // Connected before F2 is pressed, so the signal cannot be missed.
    QObject::connect(field, &SefUnitField::failed, [&failure](const QString& message) { failure = message; });
    QTest::keyClick(field->lineEdit(), Qt::Key_F2);
    ASSERT_TRUE(waitFor([&failure] { return !failure.isEmpty(); }));
    EXPECT_EQ(failure, QStringLiteral("Učitavanje jedinica mere: Server nije dostupan."));
    // The failure must also end the busy state, or the picker could not be opened again.
    EXPECT_FALSE(field->busy());
    EXPECT_TRUE(field->lineEdit()->isEnabled());
}
