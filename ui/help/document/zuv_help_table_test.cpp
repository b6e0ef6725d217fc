/*
 * Checks table editing, the text of a table cell, the copying of an image layout and the progress
 * object of a long document run. Tables are built with empty() or from JSON and compared as JSON
 * text, cell by cell, so attributes and line breaks count as well as letters. The progress test
 * runs a small coroutine against the Qt event loop and steers it from outside, so its checks
 * depend on when the loop gets its turn.
 */
#include "ui/help/document/zuv_help_table.h"
#include "ui/help/document/zuv_help_document.h"

#include <QTest>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

// gtest finds PrintTo by argument-dependent lookup, so it stands in the global namespace, where
// QString is declared, and not in zuv. With it a failed comparison shows readable text instead of
// a list of characters.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace zuv {
namespace {

// The indexes are not checked here: row and column must exist in the table.
QByteArray cellJson(const ZuvHelpTable& table, int row, int column)
{
    return zuvDocJson(ZuvDocValue(table.rows[row][column]));
}

TEST(ZuvHelpTableEditing, EmptyTablesGetTheHeaderGreyOnlyThroughTheHeaderSwitch)
{
    ZuvHelpTable table = ZuvHelpTable::empty(3, 4);
    EXPECT_EQ(table.widths, (QList<double>{1.0, 1.0, 1.0, 1.0}));
    EXPECT_EQ(cellJson(table, 2, 3), QByteArray(R"([{"insert":"\n"}])"));
    table.setHeader(true);
    EXPECT_TRUE(table.hasHeader());
    EXPECT_EQ(cellJson(table, 0, 1), QByteArray(R"([{"insert":"\n","attributes":{"background":"#E0E0E0"}}])"));
    // A grey in other letters counts as the header's; any other colour stays.
    table.setCellBackground(0, 0, QStringLiteral("#e0e0e0"));
    // Cell (0, 0) now holds the grey in small letters and (0, 3) a colour of its own, so the one
    // setHeader(false) below meets both cases.
    table.setCellBackground(0, 3, QStringLiteral("#FDD835"));
    table.setHeader(false);
    EXPECT_EQ(cellJson(table, 0, 0), QByteArray(R"([{"insert":"\n"}])"));
    EXPECT_EQ(table.cellBackground(0, 3), QStringLiteral("#FDD835"));
}

TEST(ZuvHelpTableEditing, RowAndColumnChangesKeepEveryBackgroundTheUserSet)
{
    // The grey is put both in row 0, by the header switch, and in body cell (1, 1), by hand. The
    // steps below then follow the two through each change of rows and columns.
    ZuvHelpTable table = ZuvHelpTable::empty(2, 2);
    table.setHeader(true);
    // A user's own grey in the body, the same text as the header's.
    table.setCellBackground(1, 1, QStringLiteral("#E0E0E0"));
    ASSERT_TRUE(table.insertRow(0));
    EXPECT_EQ(table.rows.size(), 3u);
    // The former header row moved down and kept its grey; the new first row has none.
    EXPECT_EQ(table.cellBackground(1, 0), QStringLiteral("#E0E0E0"));
    EXPECT_EQ(table.cellBackground(0, 0), std::nullopt);
    EXPECT_EQ(table.cellBackground(2, 1), QStringLiteral("#E0E0E0"));
    // Taking the new row out again makes the grey header row the first one. Removing column 0 then
    // moves the body's grey from (1, 1) to (1, 0).
    ASSERT_TRUE(table.removeRow(0));
    ASSERT_TRUE(table.removeColumn(0));
    EXPECT_EQ(table.widths.size(), 1);
    EXPECT_EQ(table.cellBackground(0, 0), QStringLiteral("#E0E0E0"));
    EXPECT_EQ(table.cellBackground(1, 0), QStringLiteral("#E0E0E0"));
    // An index equal to the column count appends: the table has one column here, so the new one
    // becomes column 1 and column 0 stays where it was.
    ASSERT_TRUE(table.insertColumn(1));
    EXPECT_EQ(table.cellBackground(1, 0), QStringLiteral("#E0E0E0"));
    EXPECT_EQ(table.cellBackground(1, 1), std::nullopt);
    // The format's limits.
    EXPECT_FALSE(ZuvHelpTable::empty(1, 1).removeRow(0));
    EXPECT_FALSE(ZuvHelpTable::empty(1, 1).removeColumn(0));
    EXPECT_FALSE(ZuvHelpTable::empty(1000, 1).insertRow(0));
    EXPECT_FALSE(ZuvHelpTable::empty(1, 20).insertColumn(20));
    // The last step that is still allowed: 19 columns become 20, which is kMaxColumns.
    EXPECT_TRUE(ZuvHelpTable::empty(1, 19).insertColumn(19));
}

TEST(ZuvHelpTableEditing, ResizeScalesToTwipsWithinAFifthAndTheWholeWidth)
{
    struct Case
    {
        double fraction;
        // The expected total in twips: 0.7 × 9000 = 6300, while 0.1 is raised to 0.2 and gives
        // 1800, and 1.5 is lowered to 1 and gives 9000.
        double sum;
    };
    for (const Case c : {Case{0.7, 6300}, Case{0.1, 1800}, Case{1.5, 9000}, Case{0.2, 1800}}) {
        ZuvHelpTable table = ZuvHelpTable::empty(1, 3);
        table.widths = {1.0, 2.0, 1.0};
        table.resize(c.fraction);
        EXPECT_NEAR(table.widths[0] + table.widths[1] + table.widths[2], c.sum, 1e-9) << c.fraction;
        // Widths of 1, 2 and 1 keep their proportions: at 0.7 they become 1575, 3150 and 1575.
        EXPECT_NEAR(table.widths[1], 2 * table.widths[0], 1e-9);
        EXPECT_NEAR(table.widthFraction(), c.sum / 9000, 1e-9);
    }
}

TEST(ZuvHelpCellSpan, ACellShowsItsInlineStylesWithoutItsLastLineBreak)
{
    // Inside the raw strings \n is a JSON escape, which the parser turns into a line break. Sizes
    // come as text ("14"), as a name ("large") and as a number (9).
    const ZuvDocValue cell = zuvParseDocJson(QByteArray(
        R"([{"insert":"Cena","attributes":{"bold":true,"color":"#C62828","size":"14"}},)"
        R"({"insert":" i\nrok","attributes":{"italic":true,"underline":true,"font":"Georgia","size":"large"}},)"
        R"({"insert":" plaćanja","attributes":{"color":"red","strike":true,"background":"#E0E0E0","size":9}},)"
        R"({"insert":"\n"}])"));
    const ZuvHelpCellText shown = zuvHelpCellSpan(cell.list());
    EXPECT_EQ(shown.text, QStringLiteral("Cena i\nrok plaćanja"));
    // Four operations give three runs, since the last one holds nothing but the final line break.
    // The count is asserted because the runs are indexed below.
    ASSERT_EQ(shown.formats.size(), 3);
    const QTextCharFormat first = shown.formats[0].format;
    EXPECT_EQ(shown.formats[0].start, 0);
    EXPECT_EQ(shown.formats[0].length, 4);
    EXPECT_EQ(first.fontWeight(), QFont::Bold);
    EXPECT_EQ(first.fontPointSize(), 14);
    EXPECT_EQ(first.foreground().color(), QColor(0xC6, 0x28, 0x28));
    const QTextCharFormat second = shown.formats[1].format;
    EXPECT_TRUE(second.fontItalic());
    EXPECT_TRUE(second.fontUnderline());
    EXPECT_EQ(second.fontFamilies().toStringList(), QStringList{"Georgia"});
    EXPECT_FALSE(second.hasProperty(QTextFormat::FontPointSize)) << "a named size keeps the default";
    const QTextCharFormat third = shown.formats[2].format;
    EXPECT_EQ(third.fontPointSize(), 9);
    EXPECT_FALSE(third.hasProperty(QTextFormat::ForegroundBrush)) << "only #rrggbb colours";
    EXPECT_FALSE(third.fontStrikeOut());
    EXPECT_FALSE(third.hasProperty(QTextFormat::BackgroundBrush));

    // A colour is exactly "#rrggbb": one with a line break after it is none.
    const ZuvHelpCellText broken = zuvHelpCellSpan(zuvParseDocJson(QByteArray(
        R"([{"insert":"x","attributes":{"color":"#C62828\n"}},{"insert":"\n"}])")).list());
    // The run itself is still there; it just carries no colour.
    ASSERT_EQ(broken.formats.size(), 1);
    EXPECT_FALSE(broken.formats[0].format.hasProperty(QTextFormat::ForegroundBrush));

    // One letter and the final line break: the letter without an empty line after it.
    const ZuvHelpCellText letter = zuvHelpCellSpan(zuvParseDocJson(QByteArray(R"([{"insert":"A\n"}])")).list());
    EXPECT_EQ(letter.text, QStringLiteral("A"));
    EXPECT_TRUE(zuvHelpCellSpan(ZuvHelpTable::empty(1, 1).rows[0][0]).text.isEmpty());
}

TEST(ZuvHelpImageLayout, CopyWithReplacesOnlyWhatIsGivenAndResetXWins)
{
    ZuvHelpImageLayout layout;
    layout.width = 40;
    layout.text = QStringLiteral("left");
    layout.left = QStringLiteral("Levo");
    layout.x = 20;
    // Members left out of the braces count as not given, so the copy takes them from the layout.
    // Designated initialisers must follow the order in which the members are declared.
    const ZuvHelpImageLayout wider = layout.copyWith({.width = 60.0});
    EXPECT_EQ(wider.width, 60);
    EXPECT_EQ(wider.x, 20) << "an x not given stays";
    EXPECT_EQ(wider.left, "Levo");
    EXPECT_EQ(layout.width, 40) << "the original is unchanged";
    const ZuvHelpImageLayout centred = layout.copyWith({.align = QStringLiteral("center"), .x = 30.0, .resetX = true});
    EXPECT_EQ(centred.align, "center");
    EXPECT_EQ(centred.x, std::nullopt) << "resetX wins over a given x";
    const ZuvHelpImageLayout moved = layout.copyWith({.right = QStringLiteral("Desno"), .text = QStringLiteral("both"), .x = 30.0, .y = 5.0});
    EXPECT_EQ(moved.x, 30);
    EXPECT_EQ(moved.y, 5);
    EXPECT_EQ(moved.text, "both");
    EXPECT_EQ(moved.right, "Desno");
}

// The work of one run: three steps reported, each letting the event loop turn once.
QCoro::Task<> steps(ZuvDocumentProcessing* progress, int* reached, bool* stopped)
{
    // A cancel reaches the work as an exception out of the awaited update, which ends the loop
    // from inside a step. The pointers must stay valid until then.
    try {
        for (int step = 1; step <= 3; ++step) {
            QCoro::Task<> reporting = progress->update(QStringLiteral("Obrada teksta i ćelija tabela…"), step, 3);
            co_await std::move(reporting);
            *reached = step;
        }
    } catch (const ZuvDocumentProcessingCancelled&) {
        *stopped = true;
    }
}

TEST(ZuvDocumentProcessing, StepsAreReportedAndACancelStopsTheWorkAtItsNextStep)
{
    ZuvDocumentProcessing progress;
    EXPECT_EQ(progress.message(), QStringLiteral("Priprema dokumenta…"));
    EXPECT_EQ(progress.done(), 0);
    EXPECT_EQ(progress.count(), 0);
    EXPECT_FALSE(progress.cancelled());
    // Collects the message at each change signal, so the order and the number of the signals can
    // be checked at the end.
    QStringList seen;
    QObject::connect(&progress, &ZuvDocumentProcessing::changed, [&] { seen.append(progress.message()); });
    int reached = 0;
    bool stopped = false;
    QCoro::Task<> running = steps(&progress, &reached, &stopped);
    // The first report came at once; the work waits for the event loop before it goes on.
    EXPECT_EQ(progress.done(), 1);
    EXPECT_EQ(progress.count(), 3);
    EXPECT_EQ(reached, 0);
    // qWaitFor runs the event loop, without which the coroutine could not go on. Once resumed it
    // sets reached to 1 and goes straight on to its next report, so done is one ahead of reached.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reached == 1; }, 2000));
    // The second step has been reported and waits for its turn of the loop.
    EXPECT_EQ(progress.done(), 2);
    progress.cancel();
    EXPECT_EQ(progress.message(), QStringLiteral("Prekid obrade…"));
    EXPECT_TRUE(progress.cancelled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return stopped; }, 2000));
    EXPECT_EQ(reached, 1) << "the step under way when the cancel came does not finish";
    EXPECT_EQ(progress.done(), 2);
    // Two step messages and the cancel's own: a third step was not reported.
    EXPECT_EQ(seen.join(u'|'), QStringLiteral("Obrada teksta i ćelija tabela…|Obrada teksta i ćelija tabela…|Prekid obrade…"));
    EXPECT_TRUE(progress.cancelled()) << "never reset";
}

} // namespace
} // namespace zuv
