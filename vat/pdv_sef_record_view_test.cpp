// A record's paths and values as the user meets them: the keyboard grid of every screen, the first
// row highlighted, "Polje" and "Vrednost" whole, and Esc leaving the list.

#include "vat/pdv_sef_record_view.h"

#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/table/zuv_table.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace zuv;

namespace {

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// Runs the real dialog in a shown window and follows it from loading to closing. The document has
// one plain value, one nested in a list and one null, so the three expected rows cover each way a
// path or value is formed.
TEST(PdvSefRecordView, PathsAndValuesStandInTheGridWithTheFirstRowHighlighted)
{
    test::TempFolders folders;
    std::unique_ptr<QWidget> window = test::shownWindow(QSize(1400, 900));
    const ZuvJsonValue document = zuvParseJson(QByteArray(R"({"Id": 15, "Items": [{"Amount": 2}], "Note": null})"));
    bool closed = false;
    // The lambda captures nothing and takes what it needs as parameters: those live in the
    // coroutine's frame, while the lambda object itself is gone after this statement. `done`
    // refers to `closed`, which turns true only once the awaited dialog has ended.
    [](QWidget* context, ZuvJsonValue value, bool& done) -> QCoro::Task<void> {
        QCoro::Task<void> shown = showPdvRecord(context, test::demoSession(), QString::fromUtf8("Potvrda slanja — ID 77"), value);
        co_await std::move(shown);
        done = true;
    }(window.get(), document, closed);

    ZuvTable* grid = nullptr;
    // The dialog is built asynchronously, so the grid is looked up again on each poll. A viewport
    // wider than zero is part of the condition because the column widths are measured below.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        grid = window->findChild<ZuvTable*>(s("pdv-sef-record-fields"));
        return grid && grid->isVisible() && grid->displayedCount() == 3 && grid->viewport()->width() > 0;
    }, 30000));
    test::settle();

    const QStringList titles{grid->config().columns[0].title, grid->config().columns[1].title};
    EXPECT_EQ(titles, (QStringList{s("Polje"), s("Vrednost")}));
    const QList<double> widths = grid->columnWidths();
    ASSERT_EQ(widths.size(), 2);
    EXPECT_GE(widths[0], 560);
    EXPECT_GE(widths[1], 400);
    // Cells are read row by row, path then value. The null under Note must appear as "Nema
    // podatka", not as an empty cell.
    const QStringList cells{grid->cellText(0, 0), grid->cellText(0, 1), grid->cellText(1, 0), grid->cellText(1, 1), grid->cellText(2, 0),
                            grid->cellText(2, 1)};
    EXPECT_EQ(cells, (QStringList{s("Id"), s("15"), s("Items / 1 / Amount"), s("2"), s("Note"), s("Nema podatka")}));
    EXPECT_EQ(grid->selectedIndex(), 0);
    EXPECT_NE(grid->rowLookAt(0).background, grid->rowLookAt(1).background) << "the first row highlighted";

    auto* title = window->findChild<QLabel*>(s("pdv-sef-record-title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), s("Potvrda slanja — ID 77"));
    EXPECT_TRUE(title->font().bold());
    QStringList buttons;
    for (QPushButton* b : grid->parentWidget()->findChildren<QPushButton*>())
        if (b->isVisible())
            buttons.append(b->text());
    EXPECT_TRUE(buttons.contains(s("PDF")) && buttons.contains(s("Zatvori"))) << buttons.join(u',').toStdString();
    test::saveScreenshot(window.get(), s("vat_sef_record_paths"));

    // Down moves the highlight as in every grid; Esc leaves the list.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Down);
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->selectedIndex() == 1; }, 30000));
    // Esc goes to whichever widget holds the focus, as a real key press would, not to the grid by
    // name.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 30000));
}

} // namespace
