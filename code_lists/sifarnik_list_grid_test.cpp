// The goods grid as drawn: where each column puts its text.

#include "code_lists/code_list_test_support.h"
#include "code_lists/sifarnik_dialogs.h"
#include "code_lists/sifarnik_list_page.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_menu_item.h"

#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QLineEdit>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QPointer>
#include <QTest>

using namespace zuv;
using namespace zuv::test;

namespace {

// Shared start of the goods tests. gtest's ASSERT macros need a void function, so openGoods, which
// returns the table, can only use EXPECT and carries on after a failure; its callers check
// HasFailure before they touch the table.
class GoodsGridTest : public CodeListSuite
{
protected:
    // The goods list as a page of the window, loaded and laid out; its grid.
    ZuvTable* openGoods()
    {
        // The window is the page's parent and so owns it; the tests keep plain pointers and delete
        // nothing.
        auto* page = new SifarnikListPage(m_session, QStringLiteral("roba"), QStringLiteral("Roba"), {}, m_window.get());
        page->resize(m_window->size());
        page->show();
        // The tests read and click row 1, so waiting for the load alone is not enough: the rows
        // must be there too.
        EXPECT_TRUE(waitUntil([page] { return !page->isLoading() && page->rows().size() > 2; }));
        ZuvTable* table = page->table();
        // Cell rectangles and the grabbed image mean something only once the viewport has a width.
        EXPECT_TRUE(waitUntil([table] { return table->isVisible() && table->viewport()->width() > 0; }));
        settle();
        return table;
    }
};

// The first column, from the left, in which a pixel of `cell` is darker than the row's own
// background: where the painted text begins.
int inkStart(const QImage& image, const QRect& cell)
{
    // The background is sampled inside the cell itself, 2 px from its left edge at mid-height, so
    // a row with its own shade is measured against that shade. The sample must fall on a spot
    // without text.
    const QRgb background = image.pixel(cell.left() + 2, cell.center().y());
    // Columns run on the outside and pixels down the column on the inside, so the first hit is the
    // leftmost ink. The margins keep the cell's border lines out of the scan.
    for (int x = cell.left() + 1; x < cell.right() - 1; ++x) {
        for (int y = cell.top() + 2; y < cell.bottom() - 2; ++y) {
            // Grey runs from 0 to 255. On a white background (255) a pixel counts from 194 down,
            // since 194 + 60 = 254 is below 255 while 195 + 60 is not; faint smoothing at the
            // edges of letters is passed over.
            if (qGray(image.pixel(x, y)) + 60 < qGray(background))
                return x - cell.left();
        }
    }
    // A blank cell gives -1. Callers must rule that out first, because -1 would also satisfy a
    // check such as "less than 12".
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
    // Columns are found by key, not by a fixed position, so moving a column does not break the
    // test.
    for (int c = 0; c < table->config().columns.size(); ++c) {
        if (table->config().columns[c].key == u"sifra")
            code = c;
        if (table->config().columns[c].key == u"fax")
            tariff = c;
    }
    ASSERT_GE(code, 0);
    ASSERT_GE(tariff, 0);
    // The viewport is grabbed, not the whole table, because the cell rectangles are used as
    // viewport positions; a header in the picture would shift them.
    const QImage image = table->viewport()->grab().toImage();
    // Row 1: not the selected row, whose colours are the selection's.
    const QRect codeCell = table->cellRect(1, code);
    const QRect tariffCell = table->cellRect(1, tariff);
    const int codeInk = inkStart(image, codeCell);
    const int tariffInk = inkStart(image, tariffCell);
    ASSERT_GE(codeInk, 0) << "the code is painted";
    ASSERT_GE(tariffInk, 0) << "the tariff is painted";
    EXPECT_LT(codeInk, 12) << "the code begins at the left of its " << codeCell.width() << " px cell";
    // In a cell 100 px wide the first ink must lie beyond pixel 50. This holds for right-aligned
    // text as long as the number itself fills less than half of the cell.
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
    // What opens may be a window of its own or a child of the main window, so both sets are
    // searched. Hidden widgets are skipped, which lets the same lambda tell that the choice has
    // closed. An empty name accepts any object of the class.
    const auto shown = [this](const char* className, const QString& name) {
        for (QWidget* w : QApplication::topLevelWidgets() + m_window->findChildren<QWidget*>()) {
            if (w->isVisible() && w->inherits(className) && (name.isEmpty() || w->objectName() == name))
                return w;
        }
        // The cast gives both returns the type QWidget*, which the lambda needs to deduce one
        // return type.
        return static_cast<QWidget*>(nullptr);
    };
    // The unit picker is matched by its object name, as "QWidget" alone would fit any widget; the
    // Da/Ne list is matched by class, written with its namespace because inherits compares the
    // full name.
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
        // The predicate also stores the widget it finds, so `opened` is set once the wait
        // succeeds.
        ASSERT_TRUE(waitUntil([&] { return (opened = shown(c.className, c.name)) != nullptr; })) << c.key.toStdString();
        saveScreenshot(m_window.get(), QStringLiteral("code_lists_goods_double_click_") + c.key);
        // The key goes to whatever holds the focus, which may be a child of the opened widget; the
        // widget itself is the fallback when nothing is focused.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : opened, Qt::Key_Escape);
        // The choice must be gone before the next Escape, which is meant for the row; the second
        // case then starts from a table at rest.
        ASSERT_TRUE(waitUntil([&] { return shown(c.className, c.name) == nullptr; })) << c.key.toStdString();
        QTest::keyClick(table, Qt::Key_Escape); // leaves the row's edit
        settle();
    }
}

namespace {

class StandardGridTest : public CodeListSuite
{
protected:
    // `entity` picks the list and is the same name serverRow takes; `title` is just the caption.
    // At least one row is awaited, so a list without rows fails here.
    SifarnikListPage* open(const QString& entity, const QString& title)
    {
        auto* page = new SifarnikListPage(m_session, entity, title, {}, m_window.get());
        page->resize(m_window->size());
        page->show();
        EXPECT_TRUE(waitUntil([page] { return !page->isLoading() && !page->rows().isEmpty(); })) << entity.toStdString();
        settle();
        return page;
    }

    static int column(const ZuvTable* table, const QString& key)
    {
        for (int c = 0; c < table->config().columns.size(); ++c) {
            if (table->config().columns[c].key == key)
                return c;
        }
        return -1;
    }

    // Tabs from the row's first cell to the column of `key`.
    void tabTo(ZuvTable* table, const QString& key)
    {
        const int target = column(table, key);
        // With the cursor already on the target no key is sent. The limit of 8 turns a cell that
        // refuses to be left, or a missing column (-1), into a failed assertion instead of an
        // endless loop.
        for (int i = 0; i < 8 && table->editColumn() != target; ++i) {
            // `this->` is needed because the parameter `key` hides the helper of the same name.
            this->key(table->cellEditor(), Qt::Key_Tab);
            // Leaving a cell can start a check that ends later; the next Tab has to wait for it.
            waitUntil([table] { return !table->isBusy(); });
        }
        // A failed ASSERT leaves just this helper, not the test, hence the HasFailure checks after
        // the calls.
        ASSERT_EQ(table->editColumn(), target) << table->errorText().toStdString();
    }

    // Asks the server directly instead of reading the page's rows, so it proves what was stored.
    // The server's code is trimmed before comparing, so `code` must come trimmed too; an unknown
    // code gives nullopt.
    static std::optional<QJsonObject> serverRow(const QString& entity, const QString& code)
    {
        const QJsonArray rows =
            api().sifarniciList(entity, ZuvServerProcess::demoFirmId(), "2026", s_token).result().value("data").toArray();
        for (const QJsonValue& v : rows) {
            if (v.toObject().value("sifra").toString().trimmed() == code)
                return v.toObject();
        }
        return std::nullopt;
    }
};

} // namespace

// A warehouse's name is changed by walking its row with Enter, as any list's is; where the firm's
// warehouse table keeps no type, the grid shows no Tip the server would refuse. Warehouses are never
// added here.
TEST_F(StandardGridTest, AWarehousesNameIsSavedByWalkingItsRow)
{
    SifarnikListPage* page = open(QStringLiteral("magacini"), QStringLiteral("Magacini"));
    ZuvTable* table = page->table();
    EXPECT_EQ(column(table, QStringLiteral("konto_k")), -1);
    const QString code = page->rows().at(0).value("sifra").toString().trimmed();
    table->setFocus();
    key(table, Qt::Key_Insert);
    // Time for a new row to appear, without which the check for its absence would pass too early.
    settle();
    EXPECT_FALSE(table->hasNewRow()) << "no new warehouse";
    key(table, Qt::Key_Return, Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([table] { return table->isRowEditing() && table->cellEditor(); }));
    ASSERT_EQ(table->editColumn(), column(table, QStringLiteral("naziv")));
    // Selects the old name so that the typed text replaces it instead of joining it.
    key(table->cellEditor(), Qt::Key_A, Qt::ControlModifier);
    type(table->cellEditor(), QStringLiteral("Glavni magacin"));
    // Enter is pressed until the row leaves editing, so the test does not depend on the exact
    // number of columns; 6 is the upper limit.
    for (int i = 0; i < 6 && table->isRowEditing(); ++i) {
        key(table->cellEditor(), Qt::Key_Return);
        waitUntil([table] { return !table->isBusy(); });
    }
    // The last Enter starts the save, so both the end of editing and the end of the work are
    // awaited before the server is asked.
    ASSERT_TRUE(waitUntil([table] { return !table->isRowEditing() && !table->isBusy(); })) << table->errorText().toStdString();
    const auto saved = serverRow(QStringLiteral("magacini"), code);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->value("naziv").toString().trimmed(), QStringLiteral("Glavni magacin"));
}

// A change the server took stays as saved when the refresh after it fails, and the page says so.
TEST_F(StandardGridTest, ASavedChangeWhoseRefreshFailsStaysAndSaysSo)
{
    SifarnikListPage* page = open(QStringLiteral("partneri"), QStringLiteral("Poslovni partneri"));
    ZuvTable* table = page->table();
    // Set after the page has loaded, and for the GET of the changes alone: the opening, the save
    // and serverRow's own request are not hit, so just the refresh after the save fails.
    server::test::setFault(s_server->url(), "GET", "/sifarnici/changes", 503, R"({"detail":"Server se održava."})");
    table->setFocus();
    key(table, Qt::Key_Return, Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([table] { return table->isRowEditing() && table->cellEditor(); }));
    // Kept untrimmed, as the page's rows hold it, for the comparison at the end; it is trimmed for
    // serverRow.
    const QString code = table->workingRow()->value("sifra").toString();
    key(table->cellEditor(), Qt::Key_A, Qt::ControlModifier);
    type(table->cellEditor(), QStringLiteral("Ime posle izmene"));
    for (int i = 0; i < 6 && table->isRowEditing(); ++i) {
        key(table->cellEditor(), Qt::Key_Return);
        waitUntil([table] { return !table->isBusy(); });
    }
    // The notice is awaited, not the end of editing, because it depends on the refresh that
    // follows the save.
    ASSERT_TRUE(waitUntil([page] { return !page->message().isEmpty() && !page->isBusy(); })) << table->errorText().toStdString();
    EXPECT_TRUE(page->message().startsWith(QStringLiteral("Podatak je sačuvan. Osvežavanje nije uspelo: "))) << page->message().toStdString();
    EXPECT_TRUE(page->message().contains(QStringLiteral("Server se održava."))) << page->message().toStdString();
    EXPECT_EQ(serverRow(QStringLiteral("partneri"), code.trimmed())->value("naziv").toString(), QStringLiteral("Ime posle izmene"));
    bool shown = false;
    for (const ZuvTableRow& r : page->rows())
        shown = shown || (r.value("sifra").toString() == code && r.value("naziv").toString() == u"Ime posle izmene");
    EXPECT_TRUE(shown) << "the row stays as saved";
    saveScreenshot(m_window.get(), QStringLiteral("code_lists_saved_refresh_failed"));
}

// A new salesperson's code comes from the server and the commission starts at 0; letters are refused
// with "Unesite broj." and 12,5 is stored as the number 12.5.
TEST_F(StandardGridTest, ASalespersonsCommissionIsANumberTypedWithADecimalComma)
{
    SifarnikListPage* page = open(QStringLiteral("komercijalisti"), QStringLiteral("Komercijalisti"));
    ZuvTable* table = page->table();
    table->setFocus();
    key(table, Qt::Key_End);
    key(table, Qt::Key_Insert);
    // The row's starting values come through the server, so the row is read once the table is no
    // longer busy.
    ASSERT_TRUE(waitUntil([table] { return table->hasNewRow() && !table->isBusy(); })) << table->errorText().toStdString();
    const QString code = table->workingRow()->value("sifra").toString().trimmed();
    EXPECT_FALSE(code.isEmpty()) << "the server's next code";
    EXPECT_EQ(table->workingRow()->value("proviz"), QVariant(0));
    tabTo(table, QStringLiteral("naziv"));
    ASSERT_FALSE(HasFailure());
    type(table->cellEditor(), QStringLiteral("Nova Komercijalistkinja"));
    tabTo(table, QStringLiteral("proviz"));
    ASSERT_FALSE(HasFailure());
    key(table->cellEditor(), Qt::Key_A, Qt::ControlModifier);
    type(table->cellEditor(), QStringLiteral("ab"));
    key(table->cellEditor(), Qt::Key_Return);
    // Waits for the error text as well, since a table that is merely idle could be one that has
    // not yet begun the check. The editor stays open after the refusal, and the next keys correct
    // the value in it.
    ASSERT_TRUE(waitUntil([table] { return !table->isBusy() && !table->errorText().isEmpty(); }));
    EXPECT_EQ(table->errorText(), QStringLiteral("Unesite broj."));
    key(table->cellEditor(), Qt::Key_A, Qt::ControlModifier);
    type(table->cellEditor(), QStringLiteral("12,5"));
    for (int i = 0; i < 3 && table->hasNewRow(); ++i) {
        key(table->cellEditor(), Qt::Key_Return);
        waitUntil([table] { return !table->isBusy(); });
    }
    ASSERT_TRUE(waitUntil([table] { return !table->hasNewRow() && !table->isBusy(); })) << table->errorText().toStdString();
    const auto saved = serverRow(QStringLiteral("komercijalisti"), code);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->value("naziv").toString(), QStringLiteral("Nova Komercijalistkinja"));
    // Going through a variant reads both a JSON number and the text "12.5" as 12.5; a stored text
    // "12,5" would give 0 and fail.
    EXPECT_DOUBLE_EQ(saved->value("proviz").toVariant().toDouble(), 12.5);
}

namespace {

// The demo firm with a warehouse table that keeps its type ("konto_k"), as older firms' tables do.
class TypedWarehouseTest : public StandardGridTest
{
protected:
    // Builds the wider schema from the server's own file, so the rest of the tables stay as they
    // are there. The server and the local copy are both given this text and so agree on the
    // columns.
    static QString widenedSchema()
    {
        QFile f(sourceDir() + QStringLiteral("/appserver/resources/BASE_SQL.INI"));
        f.open(QIODevice::ReadOnly);
        QString text = QString::fromUtf8(f.readAll());
        const QString plain = QStringLiteral(R"({"TEL","C",100,0},{"DT_LAST","C",19,0}})");
        // The table's heading is found first and the column ending is searched from there, as
        // other tables may end alike. The line break in the heading keeps out tables whose names
        // merely begin with S_MAG.
        const qsizetype at = text.indexOf(QStringLiteral("TABLE=S_MAG\n"));
        const qsizetype end = text.indexOf(plain, at);
        // If either piece is not found the text comes back unchanged, and the test then stops at
        // its check that the Tip column is shown.
        if (at >= 0 && end > at)
            text.replace(end, plain.size(), QStringLiteral(R"({"TEL","C",100,0},{"DT_LAST","C",19,0},{"KONTO_K","C",8,0}})"));
        return text;
    }
    // Runs once for the suite, in place of the base's own setup. The widened schema has to be
    // written and closed in the data folder before the demo firm is created there, and the server
    // started on it last.
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        const QString data = s_dir->filePath(QStringLiteral("server"));
        QDir().mkpath(data);
        QFile ini(data + QStringLiteral("/BASE_SQL.INI"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(widenedSchema().toUtf8());
        ini.close();
        QString error;
        ASSERT_TRUE(ZuvServerProcess::initDemo(data, 0, &error)) << error.toStdString();
        ZuvServerProcess::Options options;
        options.dataDir = data;
        serveFrom(new ZuvServerProcess(options));
    }
    static void TearDownTestSuite()
    {
        // The server goes before the folder it works in, since deleting the QTemporaryDir removes
        // the files. The pointers are cleared so that nothing later uses a deleted object.
        delete s_server;
        s_server = nullptr;
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        StandardGridTest::SetUp();
        // The local copy follows the server's wider table.
        LocalDb::instance().close().waitForFinished();
        SifarnikRepository::resetRam();
        // The order counts: the local database is closed before the new schema is set, then opened
        // again for the session, and s_mag is filled last. Each step is waited for, so none runs
        // over the one before it.
        LocalDb::instance().rememberServerSchema(ZuvServerProcess::demoFirmId(), widenedSchema());
        LocalDb::instance().initForSession(m_session).waitForFinished();
        SifarnikRepository(m_session).syncTable(QStringLiteral("s_mag"), true).waitForFinished();
    }

    static inline QTemporaryDir* s_dir = nullptr;
};

} // namespace

// A warehouse's type takes one of the eight letters, typed in any case: a lower-case v is saved as
// "V"; a warehouse of older data without a type is still saved by walking its row.
TEST_F(TypedWarehouseTest, AWarehouseTypeIsOneOfTheEightLettersTypedInAnyCase)
{
    SifarnikListPage* page = open(QStringLiteral("magacini"), QStringLiteral("Magacini"));
    ZuvTable* table = page->table();
    const int typeColumn = column(table, QStringLiteral("konto_k"));
    ASSERT_GE(typeColumn, 0) << "the Tip column is shown";
    EXPECT_EQ(table->config().columns[typeColumn].title, QStringLiteral("Tip"));
    const QString code = page->rows().at(0).value("sifra").toString().trimmed();
    // One full pass over the row: open it, go to the type, do what `atType` asks, then Enter until
    // it is saved. It is run once without typing and once with "v". Its assertions leave the
    // lambda alone, so the test checks HasFailure after each run.
    const auto walkRow = [&](const std::function<void()>& atType) {
        table->setFocus();
        key(table, Qt::Key_Return, Qt::ShiftModifier);
        ASSERT_TRUE(waitUntil([table] { return table->isRowEditing() && table->cellEditor(); }));
        tabTo(table, QStringLiteral("konto_k"));
        ASSERT_FALSE(HasFailure());
        atType();
        for (int i = 0; i < 3 && table->isRowEditing(); ++i) {
            key(table->cellEditor(), Qt::Key_Return);
            waitUntil([table] { return !table->isBusy(); });
        }
        ASSERT_TRUE(waitUntil([table] { return !table->isRowEditing() && !table->isBusy(); }))
            << table->errorText().toStdString();
    };
    walkRow([] {});
    ASSERT_FALSE(HasFailure()) << "an empty type does not hold the row";

    // F2 on the type opens the eight types beside the cell, 280 wide.
    table->setFocus();
    key(table, Qt::Key_Return, Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([table] { return table->isRowEditing() && table->cellEditor(); }));
    tabTo(table, QStringLiteral("konto_k"));
    ASSERT_FALSE(HasFailure());
    key(table->cellEditor(), Qt::Key_F2);
    ZuvTableMenu* menu = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (ZuvTableMenu* m : m_window->findChildren<ZuvTableMenu*>())
            if (m->isVisible())
                menu = m;
        return menu != nullptr;
    }));
    settle();
    EXPECT_EQ(menu->width(), 280);
    // Both rectangles are turned into screen coordinates, as the cell is measured in the viewport
    // and the list in its own widget.
    const QRect cell(table->viewport()->mapToGlobal(table->cellRect(0, typeColumn).topLeft()), table->cellRect(0, typeColumn).size());
    const QRect shown(menu->mapToGlobal(QPoint()), menu->size());
    // Below the cell, and as far towards it as the screen lets the whole list show.
    const QRect screen = table->screen()->availableGeometry();
    // QRect's bottom() is the last pixel inside: a cell from 100 with height 24 has bottom 123, so
    // the list should start at 124, give or take 4.
    EXPECT_NEAR(shown.top(), cell.bottom() + 1, 4) << shown.y() << " under " << cell.bottom();
    // On a screen whose right() is 1919 a list 280 wide can start at 1640 at most: a cell at 500
    // gives 500, a cell at 1700 gives 1640.
    EXPECT_NEAR(shown.left(), std::min(cell.left(), screen.right() + 1 - 280), 4) << shown.x() << " by " << cell.x();
    saveScreenshot(menu, QStringLiteral("code_lists_warehouse_type_choice"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // The list may go as it closes.
    const QPointer<ZuvTableMenu> closing = menu;
    ASSERT_TRUE(waitUntil([&] { return !closing || !closing->isVisible(); }));
    // Leaves the row's edit before the next walk, which opens the row afresh. If no cell editor is
    // open, the table gets the key.
    key(table->cellEditor() ? table->cellEditor() : static_cast<QWidget*>(table), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([table] { return !table->isRowEditing() && !table->isBusy(); }));

    walkRow([&] { type(table->cellEditor(), QStringLiteral("v")); });
    ASSERT_FALSE(HasFailure());
    auto saved = serverRow(QStringLiteral("magacini"), code);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->value("konto_k").toString().trimmed(), QStringLiteral("V"));
    // `selected` is an optional and must hold a row before it is dereferenced. The page's row is
    // then checked too, so the capital letter is proved on screen data as well as on the server.
    ASSERT_TRUE(waitUntil([page] { return page->selected().has_value(); }));
    EXPECT_EQ(page->rows().at(*page->selected()).value("konto_k").toString().trimmed(), QStringLiteral("V"));
    saveScreenshot(m_window.get(), QStringLiteral("code_lists_warehouse_type"));
}
