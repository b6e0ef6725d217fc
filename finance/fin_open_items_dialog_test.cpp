// The open items dialog as the user meets it over the real zuv_server: the demo firm's open
// invoices of a supplier, sorted by a press on a column's title.

#include "finance/fin_open_items_dialog.h"

#include "code_lists/code_list_test_support.h"
#include "finance/fin_item_rules.h"
#include "platform/decimal/zuv_decimal.h"
#include "testing/zuv_session_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/table/zuv_table.h"

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zuv;

namespace {

using test::waitUntil;

// Each test opens the dialog through showFinOpenItems, as the finance window does, and holds the
// running task in m_showing to see at the end that closing finished it.
class FinOpenItemsDialogTest : public test::DemoServerSuite
{
protected:
    void SetUp() override
    {
        m_session = demoSession({.firmName = test::kDemoFirmName});
        m_window = test::shownWindow(QSize(1400, 900));
        new QVBoxLayout(m_window.get());
    }
    void TearDown() override { m_window.reset(); }

    // The open items of the demo supplier 2 on account 4350, the typed number given.
    FinOpenItemsDialog* open(const QString& typed)
    {
        // Without an RBR the request names no current item, and without a SIFOJ the unit goes out
        // empty.
        const QJsonObject row{{"KONTO", "4350"}, {"SUBANAL", "2"}, {"DUG", 0}, {"POT", 0}};
        // The task is kept in a member, so it stays at hand after this method returns.
        m_showing.emplace(showFinOpenItems(m_window.get(), FinNaloziApi(m_session), typed, QStringLiteral("20"), QStringLiteral("901"), row));
        FinOpenItemsDialog* dialog = nullptr;
        // The dialog is looked up anew in each round, as it appears only once the surface is
        // shown. If the time runs out the result can be null or a dialog still loading, so callers
        // check it.
        EXPECT_TRUE(waitUntil([&] {
            ZuvDialogSurface* surface = ZuvDialogSurface::topmost(m_window.get());
            dialog = surface ? surface->findChild<FinOpenItemsDialog*>() : nullptr;
            return dialog && !dialog->loading() && dialog->table()->isVisible();
        }));
        return dialog;
    }
    // Reads the values from the shown rows and not from the painted cells, so the decimals can be
    // compared as the server sent them.
    static QStringList column(FinOpenItemsDialog* dialog, const char* key)
    {
        QStringList values;
        for (const QJsonObject& r : dialog->shownRows())
            values << finText(r, QLatin1StringView(key));
        return values;
    }
    // A press on the title of the column with the key, where the user sees it.
    static void pressTitle(FinOpenItemsDialog* dialog, const char* key)
    {
        // The click goes to the viewport, which the dialog's event filter watches. Half the
        // header's height falls inside the strip that counts as a title, and the cell of row 0
        // gives the column's middle.
        ZuvTable* table = dialog->table();
        const QList<ZuvTableColumn>& columns = table->config().columns;
        for (int c = 0; c < columns.size(); ++c) {
            if (columns[c].key == QLatin1StringView(key)) {
                const QRect cell = table->cellRect(0, c);
                QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(cell.center().x(), table->headerHeight() / 2));
                return;
            }
        }
        ADD_FAILURE() << "no column " << key;
    }
    static int columnIndex(FinOpenItemsDialog* dialog, const char* key)
    {
        const QList<ZuvTableColumn>& columns = dialog->table()->config().columns;
        for (int c = 0; c < columns.size(); ++c)
            if (columns[c].key == QLatin1StringView(key))
                return c;
        return -1;
    }
    // Gives nothing both for a column without a mark and for a key that no column has.
    static std::optional<ZuvIcon> markOf(FinOpenItemsDialog* dialog, const char* key)
    {
        for (const ZuvTableColumn& c : dialog->table()->config().columns)
            if (c.key == QLatin1StringView(key))
                return c.headerMark;
        return std::nullopt;
    }
    // Compares neighbours as decimals, so 9 comes before 10 and equal amounts pass in both
    // directions. A list of one or none is always in order, which is why the test asks for two
    // rows.
    static bool ordered(const QStringList& amounts, bool ascending)
    {
        for (int i = 1; i < amounts.size(); ++i) {
            const int cmp = ZuvDecimal::parse(amounts[i - 1]).compareTo(ZuvDecimal::parse(amounts[i]));
            if (ascending ? cmp > 0 : cmp < 0)
                return false;
        }
        return true;
    }

    AppSession m_session;
    std::unique_ptr<QWidget> m_window;
    std::optional<QCoro::Task<std::optional<QJsonObject>>> m_showing;
};

// Follows the mark through three states: on DATUM at first, then up and down on SALDO. The table
// is rebuilt after a press, so the mark is waited for before the rows are read.
TEST_F(FinOpenItemsDialogTest, APressOnAColumnsTitleSortsByItAndASecondTurnsTheDirection)
{
    FinOpenItemsDialog* dialog = open(QString());
    ASSERT_NE(dialog, nullptr);
    // A failed load leaves no rows, so the error text is printed to tell that apart from missing
    // demo data.
    ASSERT_GE(dialog->shownRows().size(), 2) << dialog->errorText().toStdString();
    EXPECT_EQ(markOf(dialog, "DATUM"), ZuvIcon::ArrowUp) << "the dates sort the list at first";
    EXPECT_EQ(markOf(dialog, "SALDO"), std::nullopt);
    // Every amount as shown: two decimals after a point, the thousands parted by blanks.
    const QRegularExpression money(QStringLiteral("^-?\\d{1,3}( \\d{3})*\\.\\d{2}$"));
    for (const char* key : {"RACUN", "UPLATA", "SALDO"}) {
        const int c = columnIndex(dialog, key);
        for (int r = 0; r < dialog->shownRows().size(); ++r) {
            const QString shown = dialog->table()->cellText(r, c);
            EXPECT_TRUE(money.match(shown).hasMatch()) << key << " " << shown.toStdString();
            // With the blanks removed the cell must equal the row's amount in value, so 1 500.00
            // matches a plain 1500.
            EXPECT_EQ(ZuvDecimal::parse(QString(shown).remove(u' ')).compareTo(ZuvDecimal::parse(finText(dialog->shownRows()[r], QLatin1StringView(key)))), 0)
                << key << " " << shown.toStdString();
        }
    }

    pressTitle(dialog, "SALDO");
    ASSERT_TRUE(waitUntil([&] { return markOf(dialog, "SALDO") == ZuvIcon::ArrowUp; }));
    // The mark is derived from the one sort key, so the former column has to lose it.
    EXPECT_EQ(markOf(dialog, "DATUM"), std::nullopt) << "one column says the order";
    EXPECT_TRUE(ordered(column(dialog, "SALDO"), true)) << column(dialog, "SALDO").join(u' ').toStdString();
    EXPECT_TRUE(dialog->table()->hasFocus()) << "the keys stay with the list";
    test::saveScreenshot(m_window.get(), QStringLiteral("fin_open_items_sorted"));

    // The same title again keeps the column and only turns the direction.
    pressTitle(dialog, "SALDO");
    ASSERT_TRUE(waitUntil([&] { return markOf(dialog, "SALDO") == ZuvIcon::ArrowDown; }));
    EXPECT_TRUE(ordered(column(dialog, "SALDO"), false)) << column(dialog, "SALDO").join(u' ').toStdString();
    // Sent to the table, so it closes through the table's key handler; the task is ready once the
    // dialog has reported its result.
    QTest::keyClick(dialog->table(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([this] { return m_showing->isReady(); }));
}

// The note lies in no layout, so this checks that it follows the table when the frame is resized
// with no new search or load.
TEST_F(FinOpenItemsDialogTest, TheNoteOfAnEmptyListStaysWholeInTheMiddleOfTheTableAsTheDialogShrinks)
{
    FinOpenItemsDialog* dialog = open(QString());
    ASSERT_NE(dialog, nullptr);
    // Reduced to NEMATAKVOG99, which no document number is expected to contain, so the search and
    // not the server empties the list.
    QTest::keyClicks(dialog->searchField(), QStringLiteral("NEMA-TAKVOG-99"));
    QLabel* note = dialog->emptyNote();
    ASSERT_TRUE(waitUntil([&] { return dialog->shownRows().isEmpty() && note->isVisible(); }));
    EXPECT_EQ(note->text(), QStringLiteral("Nema otvorenih stavki za zadate uslove."));

    // The resizable frame can be some levels above the dialog, so the parents are climbed until
    // one of that type is found.
    auto* frame = qobject_cast<ZuvResizableDialog*>(dialog->parentWidget());
    for (QWidget* w = dialog->parentWidget(); w && !frame; w = w->parentWidget())
        frame = qobject_cast<ZuvResizableDialog*>(w);
    ASSERT_NE(frame, nullptr);
    const int before = dialog->table()->width();
    // Above the 600 by 360 minimum the dialog is shown with and well below its first width of
    // 1020, so the table must lose more than 100 pixels.
    frame->resize(640, 420);
    ASSERT_TRUE(waitUntil([&] { return dialog->table()->width() < before - 100; })) << dialog->table()->width();
    // Both are in the table's own coordinates, since the note is its child, so they can be
    // compared directly.
    ASSERT_TRUE(waitUntil([&] { return note->geometry() == dialog->table()->rect(); }))
        << note->width() << " in " << dialog->table()->width();
    // Equal geometry alone would not show cut text, so the width of the sentence in the note's
    // font is measured as well.
    const int textWidth = note->fontMetrics().horizontalAdvance(note->text());
    EXPECT_LE(textWidth, note->width()) << "the whole note is shown";
    test::saveScreenshot(m_window.get(), QStringLiteral("fin_open_items_empty_narrow"));
    QTest::keyClick(dialog->table(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([this] { return m_showing->isReady(); }));
}

} // namespace
