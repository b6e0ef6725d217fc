/*
 * Drives the row picker end to end: rows go in through pick(), key and mouse events are sent to
 * the live widgets, and the awaited task yields the chosen row or nothing. Each test opens the
 * dialog with open(), looks at it through picker(), closes it by key, click or button, and only
 * then collects the task with runTask(); before the close the task would still be waiting. The
 * fixture's anchor widget and its window are what the dialogs are opened over and looked up from.
 */
#include "code_lists/common/zuv_row_picker.h"

#include "code_lists/common/code_lists_test_support.h"
#include "ui/table/zuv_table.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::test;

namespace {

class RowPickerTest : public ::testing::Test
{
protected:
    // Opens the picker over the rows; the task ends with the chosen row.
    QCoro::Task<std::optional<QVariantMap>> open(QList<QVariantMap> rows, QString initialCode = {})
    {
        ZuvSifarnikRowsOptions options;
        options.title = QStringLiteral("S_TEST");
        options.session = demoSession();
        options.geometryId = QStringLiteral("sifarnik.s_test.picker");
        options.rows = std::move(rows);
        options.initialCode = initialCode;
        // A QCoro task starts running at the call, so the dialog can be examined while the
        // returned task is still pending. open() itself is a plain function that hands that task
        // on, not a coroutine.
        auto task = ZuvSifarnikRowsDialog::pick(anchor, std::move(options));
        settle();
        return task;
    }

    // Looked up afresh at every call, since the dialog comes and goes. Null when no dialog is up
    // or the topmost one holds no row picker.
    ZuvSifarnikRowsDialog* picker() const
    {
        ZuvDialogSurface* surface = ZuvDialogSurface::topmost(window.get());
        return surface ? surface->findChild<ZuvSifarnikRowsDialog*>() : nullptr;
    }
    // Needs an open picker.
    QString selectedLine() const { return picker()->lineOf(picker()->selectedIndex()); }

    void type(const QString& text)
    {
        for (const QChar c : text) {
            // The focus is read again for every letter, because a letter may move it: in a large
            // list the first one lands in the list and the others in the search field.
            QWidget* target = QApplication::focusWidget();
            // Key code 0 names no key, so the letter reaches the widget only as the event's text.
            QKeyEvent down(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(target, &down);
            QKeyEvent up(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(target, &up);
            settle();
        }
    }

    static QList<QVariantMap> numbered(int count)
    {
        QList<QVariantMap> rows;
        // Codes count from 1 and are padded to four digits, so a row's index is its code minus one
        // (index 122 is "0123", "Artikal 123") and text order equals number order.
        for (int i = 0; i < count; ++i)
            rows.append({{"sifra", QStringLiteral("%1").arg(i + 1, 4, 10, QLatin1Char('0'))},
                         {"naziv", QStringLiteral("Artikal %1").arg(i + 1)}});
        return rows;
    }

    // The two references below bind to members of this object, so it has to be declared before
    // them.
    DialogAnchor at;
    std::unique_ptr<QWidget>& window = at.window;
    QLineEdit*& anchor = at.anchor;
};

} // namespace

TEST_F(RowPickerTest, OpensWithTheListFocusedAtTheInitialCode)
{
    // " b2" has to find "B2 " although case and blanks differ, and the second row spells its field
    // names in capitals.
    auto task = open({{{"sifra", "A1"}, {"naziv", "Prvi"}}, {{"SIFRA", "B2 "}, {"NAZIV", "Drugi"}}}, QStringLiteral(" b2"));
    ASSERT_NE(picker(), nullptr);
    EXPECT_EQ(picker()->selectedIndex(), 1);
    EXPECT_EQ(selectedLine(), QStringLiteral("B2  Drugi"));
    EXPECT_EQ(picker()->countLabel()->text(), QStringLiteral("2 stavki"));
    EXPECT_EQ(QApplication::focusWidget(), picker()->list());
    saveScreenshot(ZuvDialogSurface::topmost(window.get()), QStringLiteral("code_lists_row_picker"));
    press(Qt::Key_Return);
    const auto chosen = runTask(std::move(task));
    ASSERT_TRUE(chosen.has_value());
    // The result keeps the caller's own field names: the map is case-sensitive, so "NAZIV" is
    // found only if the row came back unchanged.
    EXPECT_EQ(chosen->value(QStringLiteral("NAZIV")).toString(), QStringLiteral("Drugi"));
}

TEST_F(RowPickerTest, TheListStandsWithoutAHeaderAndTheChosenRowIsWhiteOnDarkBlue)
{
    auto task = open({{{"sifra", "A1"}, {"naziv", "Prvi"}}, {{"sifra", "B2"}, {"naziv", "Drugi"}}}, QStringLiteral("A1"));
    ASSERT_NE(picker(), nullptr);
    ZuvTable* list = picker()->list();
    settle();
    QImage image(list->viewport()->size(), QImage::Format_ARGB32);
    list->viewport()->render(&image);
    // The chosen first row begins at the list's top edge: no title band stands above it.
    const QColor dark(0x0D, 0x2B, 0x6B);
    EXPECT_EQ(list->headerHeight(), 0);
    // Near the right edge the short line has no text, so the bare background shows.
    EXPECT_EQ(image.pixelColor(image.width() - 4, 2), dark);
    const QRect firstRow(0, 0, image.width(), ZuvSifarnikRowsDialog::kRowHeight);
    EXPECT_TRUE(paintedSomewhere(image, firstRow, Qt::white));
    int darkAtTheTop = 0;
    for (int x = 0; x < image.width(); ++x)
        darkAtTheTop += image.pixelColor(x, 1) == dark ? 1 : 0;
    // The second pixel line has to be dark over the whole width, with two pixels of tolerance.
    EXPECT_GE(darkAtTheTop, image.width() - 2);
    press(Qt::Key_Escape);
    EXPECT_FALSE(runTask(std::move(task)).has_value());
}

TEST_F(RowPickerTest, UnknownInitialCodeSelectsTheFirstRow)
{
    // "9" belongs to neither row, so the selection falls back to index 0.
    auto task = open({{{"sifra", "1"}, {"naziv", "Jedan"}}, {{"sifra", "2"}, {"naziv", "Dva"}}}, QStringLiteral("9"));
    EXPECT_EQ(picker()->selectedIndex(), 0);
    press(Qt::Key_Escape);
    EXPECT_EQ(runTask(std::move(task)), std::nullopt);
}

TEST_F(RowPickerTest, FilterWithoutRowsDisablesChoosing)
{
    auto task = open({{{"sifra", "1"}, {"naziv", "Jedan"}}, {{"sifra", "2"}, {"naziv", "Dva"}}});
    press(Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), picker()->searchField());
    // "dv" leaves only "Dva", matched without regard to case; the later "x" makes it "dvx", which
    // no row contains.
    type(QStringLiteral("dv"));
    EXPECT_EQ(picker()->visibleCount(), 1);
    EXPECT_EQ(selectedLine(), QStringLiteral("2  Dva"));
    type(QStringLiteral("x"));
    EXPECT_EQ(picker()->countLabel()->text(), QStringLiteral("0 stavki"));
    EXPECT_FALSE(picker()->chooseButton()->isEnabled());
    press(Qt::Key_Return); // refreshes and moves to the list
    press(Qt::Key_Return); // nothing to choose
    EXPECT_NE(picker(), nullptr);
    press(Qt::Key_Escape);
    EXPECT_EQ(runTask(std::move(task)), std::nullopt);
}

TEST_F(RowPickerTest, CodesComeFromOtherFieldsAndNamesSortByCharacterCode)
{
    // None of the rows has a sifra, so the code is taken from konto. The list opens sorted by it,
    // which puts "1000" first.
    auto task = open({{{"konto", "2020"}, {"naziv", "Šećer"}},
                      {{"konto", "1000"}, {"naziv", "zec"}},
                      {{"konto", "3000"}, {"naziv", "Čaj"}},
                      {{"konto", "1500"}, {"naziv", "Amidon"}}});
    EXPECT_EQ(picker()->lineOf(0), QStringLiteral("1000  zec"));
    picker()->sortChoice()->setCurrentIndex(1);
    settle();
    EXPECT_EQ(picker()->sortField(), QStringLiteral("naziv"));
    QStringList order;
    for (int i = 0; i < picker()->visibleCount(); ++i)
        order.append(picker()->lineOf(i));
    // Character codes decide, not the alphabet: A is U+0041, z U+007A, Č U+010C and Š U+0160, so
    // "zec" stands before "Čaj".
    EXPECT_EQ(order, (QStringList{"1500  Amidon", "1000  zec", "3000  Čaj", "2020  Šećer"}));
    press(Qt::Key_Escape);
    runTask(std::move(task));
}

TEST_F(RowPickerTest, SmallListsJumpByTypedLettersLargeListsFilter)
{
    {
        // 400 rows are within the limit of 500, so typing moves the selection and hides nothing.
        auto task = open(numbered(400));
        type(QStringLiteral("0123"));
        EXPECT_EQ(QApplication::focusWidget(), picker()->list());
        EXPECT_EQ(selectedLine(), QStringLiteral("0123  Artikal 123"));
        EXPECT_EQ(picker()->visibleCount(), 400);
        // Leaving the list starts the typed prefix again.
        EXPECT_EQ(picker()->incrementalSearch().prefix(), QStringLiteral("0123"));
        press(Qt::Key_P, Qt::AltModifier);
        EXPECT_TRUE(picker()->incrementalSearch().prefix().isEmpty());
        press(Qt::Key_Escape);
        runTask(std::move(task));
    }
    {
        // 600 rows exceed the limit: the first letter carries the focus to the search field and
        // the text filters. Of the codes 0001 to 0600 only one contains "0123".
        auto task = open(numbered(600));
        type(QStringLiteral("0123"));
        EXPECT_EQ(QApplication::focusWidget(), picker()->searchField());
        EXPECT_EQ(picker()->searchField()->text(), QStringLiteral("0123"));
        EXPECT_EQ(picker()->visibleCount(), 1);
        press(Qt::Key_Escape);
        runTask(std::move(task));
    }
}

TEST_F(RowPickerTest, HomeInTheSearchFieldMovesTheCaretCtrlHomeSelectsTheFirstRow)
{
    auto task = open(numbered(30), QStringLiteral("0020"));
    EXPECT_EQ(picker()->selectedIndex(), 19);
    press(Qt::Key_P, Qt::AltModifier);
    // All thirty codes begin with "00", so the filter drops no row and the selection can stay at
    // index 19.
    type(QStringLiteral("00"));
    press(Qt::Key_Home);
    EXPECT_EQ(picker()->searchField()->cursorPosition(), 0);
    EXPECT_EQ(picker()->selectedIndex(), 19);
    press(Qt::Key_Down); // arrows move the list wherever the focus is
    EXPECT_EQ(picker()->selectedIndex(), 20);
    press(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(picker()->selectedIndex(), 0);
    press(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(picker()->selectedIndex(), 29);
    // From index 29 up to 28, which is the code "0029" expected at the end.
    press(Qt::Key_Up);
    press(Qt::Key_Return); // from the search field: refresh and back to the list
    EXPECT_EQ(QApplication::focusWidget(), picker()->list());
    press(Qt::Key_Return);
    const auto chosen = runTask(std::move(task));
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->value(QStringLiteral("sifra")).toString(), QStringLiteral("0029"));
}

TEST_F(RowPickerTest, CancelClosesWithoutARow)
{
    auto task = open(numbered(3));
    picker()->cancelButton()->click();
    settle();
    EXPECT_EQ(runTask(std::move(task)), std::nullopt);
}

TEST_F(RowPickerTest, DoubleClickChoosesTheRow)
{
    auto task = open(numbered(5));
    ZuvTable* list = picker()->list();
    const QPoint at = list->cellRect(2, 0).center();
    // A single click only selects; the dialog stays open until the double click chooses.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    settle();
    EXPECT_EQ(picker()->selectedIndex(), 2);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    settle();
    const auto chosen = runTask(std::move(task));
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->value(QStringLiteral("sifra")).toString(), QStringLiteral("0003"));
}

TEST_F(RowPickerTest, PageKeysMoveByTheVisibleRows)
{
    auto task = open(numbered(100));
    // Whole rows that fit the viewport, at least one: a height of 460 would give 460 / 48 = 9, the
    // partly shown tenth row not counted.
    const int page = std::max(1, picker()->list()->viewport()->height() / ZuvSifarnikRowsDialog::kRowHeight);
    press(Qt::Key_PageDown);
    EXPECT_EQ(picker()->selectedIndex(), page);
    press(Qt::Key_PageUp);
    EXPECT_EQ(picker()->selectedIndex(), 0);
    press(Qt::Key_Escape);
    runTask(std::move(task));
}

TEST_F(RowPickerTest, InALaptopWindowTheDialogFitsAndALongNameIsCut)
{
    // Shrunk before the dialog opens: its usual 760 x 624 does not fit into 640 x 480, so it has
    // to give way.
    window->resize(640, 480);
    settle();
    const QString longName = QStringLiteral("Veoma dugačak naziv artikla koji nikako ne staje u jedan red izbora šifre, "
                                            "ni u širem prozoru od ovoga");
    auto task = open({{{"sifra", "A1"}, {"naziv", longName}}, {{"sifra", "B2"}, {"naziv", "Drugi"}}});
    ASSERT_NE(picker(), nullptr);
    ZuvDialogSurface* surface = ZuvDialogSurface::topmost(window.get());
    saveScreenshot(surface, QStringLiteral("code_lists_row_picker_640"));
    const QRect inWindow(QPoint(0, 0), window->size());
    for (QWidget* shown : {static_cast<QWidget*>(picker()->chooseButton()), static_cast<QWidget*>(picker()->cancelButton()),
                           static_cast<QWidget*>(picker()->countLabel()), static_cast<QWidget*>(picker()->list())}) {
        ASSERT_TRUE(shown->isVisible()) << shown->objectName().toStdString();
        // Positions are mapped to the window's coordinates, because each widget's own position is
        // relative to its parent.
        const QRect where(shown->mapTo(window.get(), QPoint(0, 0)), shown->size());
        EXPECT_TRUE(inWindow.contains(where)) << shown->objectName().toStdString();
    }
    // The line fits the list and is cut there: the list never scrolls sideways to show its end.
    ZuvTable* list = picker()->list();
    // Makes sure the text really is wider than the list; otherwise the checks below would pass
    // without any cutting.
    ASSERT_LT(list->viewport()->width(), QFontMetrics(list->font()).horizontalAdvance(QStringLiteral("A1  ") + longName));
    ASSERT_EQ(list->columnWidths().size(), 1);
    EXPECT_LE(list->columnWidths().first(), list->viewport()->width());
    // A visible bar with nothing to scroll is accepted.
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible() && list->horizontalScrollBar()->maximum() > 0);
    press(Qt::Key_Escape);
    EXPECT_FALSE(runTask(std::move(task)).has_value());
}
