// The goods grid as drawn: where each column puts its text.

#include "code_lists/code_list_test_support.h"
#include "code_lists/sifarnik_dialogs.h"
#include "code_lists/sifarnik_list_page.h"
#include "ui/table/zuv_table.h"

#include <QApplication>
#include <QImage>
#include <QTest>

using namespace zuv;
using namespace zuv::test;

namespace {

class GoodsGridTest : public CodeListSuite
{
protected:
    // The goods list as a page of the window, loaded and laid out; its grid.
    ZuvTable* openGoods()
    {
        auto* page = new SifarnikListPage(m_session, QStringLiteral("roba"), QStringLiteral("Roba"), {}, m_window.get());
        page->resize(m_window->size());
        page->show();
        EXPECT_TRUE(waitUntil([page] { return !page->isLoading() && page->rows().size() > 2; }));
        ZuvTable* table = page->table();
        EXPECT_TRUE(waitUntil([table] { return table->isVisible() && table->viewport()->width() > 0; }));
        settle();
        return table;
    }
};

// The first column, from the left, in which a pixel of `cell` is darker than the row's own
// background: where the painted text begins.
int inkStart(const QImage& image, const QRect& cell)
{
    const QRgb background = image.pixel(cell.left() + 2, cell.center().y());
    for (int x = cell.left() + 1; x < cell.right() - 1; ++x) {
        for (int y = cell.top() + 2; y < cell.bottom() - 2; ++y) {
            if (qGray(image.pixel(x, y)) + 60 < qGray(background))
                return x - cell.left();
        }
    }
    return -1;
}

} // namespace

// The goods code stands at the left of its cell, as the name does; the tariff number at the right.
TEST_F(GoodsGridTest, TheCodeStandsLeftAndTheTariffRight)
{
    ZuvTable* table = openGoods();
    ASSERT_FALSE(HasFailure());
    int code = -1;
    int tariff = -1;
    for (int c = 0; c < table->config().columns.size(); ++c) {
        if (table->config().columns[c].key == u"sifra")
            code = c;
        if (table->config().columns[c].key == u"fax")
            tariff = c;
    }
    ASSERT_GE(code, 0);
    ASSERT_GE(tariff, 0);
    const QImage image = table->viewport()->grab().toImage();
    // Row 1: not the selected row, whose colours are the selection's.
    const QRect codeCell = table->cellRect(1, code);
    const QRect tariffCell = table->cellRect(1, tariff);
    const int codeInk = inkStart(image, codeCell);
    const int tariffInk = inkStart(image, tariffCell);
    ASSERT_GE(codeInk, 0) << "the code is painted";
    ASSERT_GE(tariffInk, 0) << "the tariff is painted";
    EXPECT_LT(codeInk, 12) << "the code begins at the left of its " << codeCell.width() << " px cell";
    EXPECT_GT(tariffInk, tariffCell.width() / 2) << "the tariff stands at the right of its cell";
    saveScreenshot(m_window.get(), QStringLiteral("code_lists_goods_grid_alignment"));
}

// A double click on the unit or on the finished-product mark opens that column's own choice, as F2
// does: the SEF units beside the cell, and the Da/Ne list.
TEST_F(GoodsGridTest, ADoubleClickOnTheUnitOrTheFinishedProductMarkOpensItsChoice)
{
    ZuvTable* table = openGoods();
    ASSERT_FALSE(HasFailure());
    const auto column = [table](const QString& key) {
        for (int c = 0; c < table->config().columns.size(); ++c) {
            if (table->config().columns[c].key == key)
                return c;
        }
        return -1;
    };
    const auto shown = [this](const char* className, const QString& name) {
        for (QWidget* w : QApplication::topLevelWidgets() + m_window->findChildren<QWidget*>()) {
            if (w->isVisible() && w->inherits(className) && (name.isEmpty() || w->objectName() == name))
                return w;
        }
        return static_cast<QWidget*>(nullptr);
    };
    const struct
    {
        QString key;
        const char* className;
        QString name;
    } cases[] = {{sifarnikGoodsUnitField(m_session), "QWidget", QStringLiteral("sefUnitPicker")},
                 {QStringLiteral("zirorac"), "zuv::ZuvTableMenu", QString()}};
    for (const auto& c : cases) {
        const int col = column(c.key);
        ASSERT_GE(col, 0) << c.key.toStdString();
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, table->cellRect(1, col).center());
        QWidget* opened = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (opened = shown(c.className, c.name)) != nullptr; })) << c.key.toStdString();
        saveScreenshot(m_window.get(), QStringLiteral("code_lists_goods_double_click_") + c.key);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : opened, Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return shown(c.className, c.name) == nullptr; })) << c.key.toStdString();
        QTest::keyClick(table, Qt::Key_Escape); // leaves the row's edit
        settle();
    }
}
