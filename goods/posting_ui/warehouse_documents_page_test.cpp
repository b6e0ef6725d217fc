// The warehouse document definitions page against the real zuv_server and its demo firm.

#include "app/local_db/local_db.h"
#include "app/local_db/sifarnik_repository.h"
#include "app/server/server_test_support.h"
#include "code_lists/sifarnici_home.h"
#include "code_lists/sifarnik_list_page.h"
#include "goods/posting_ui/posting_ui_test_support.h"
#include "goods/posting_ui/warehouse_documents_page.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/table/zuv_table.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zuv;
using posting_ui::test::findShown;
using posting_ui::test::waitUntil;
using zuv::test::ZuvServerProcess;

namespace {

int countKeyed(const QJsonArray& rows, const QString& prefix, const QStringList& types = {"D", "F", "G"})
{
    int n = 0;
    for (const QJsonValue& r : rows)
        n += r.toObject()["sifra"].toString().startsWith(prefix) && types.contains(r.toObject()["tip"].toString()) ? 1 : 0;
    return n;
}

class WarehouseDocumentsPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
        const AppSession s = posting_ui::test::demoSession(m_server);
        // The local code lists the page resynchronises after every write.
        m_folders = std::make_unique<test::TempFolders>();
        SifarnikRepository::resetRam();
        LocalDb::instance().close().waitForFinished();
        QFile schema(test::sourceDir() + QStringLiteral("/appserver/resources/BASE_SQL.INI"));
        ASSERT_TRUE(schema.open(QIODevice::ReadOnly));
        LocalDb::instance().rememberServerSchema(ZuvServerProcess::demoFirmId(), QString::fromUtf8(schema.readAll()));
        LocalDb::instance().initForSession(s).waitForFinished();
        m_window = test::shownWindow(QSize(1280, 760));
        new QVBoxLayout(m_window.get());
        m_page = new WarehouseDocumentsPage(s, {{"sifra", "   1"}, {"naziv", "Centralni magacin"}});
        m_window->layout()->addWidget(m_page);
        m_page->show(); // shown now, not on the layout's later turn
        ASSERT_TRUE(waitUntil([&] { return !m_page->rows().isEmpty(); })) << m_page->errorText().toStdString();
    }
    void TearDown() override
    {
        delete m_page;
        LocalDb::instance().close().waitForFinished();
    }

    int catalogIndex(const QString& code) const
    {
        const QJsonArray c = m_page->data()["catalog"].toArray();
        for (int i = 0; i < c.size(); ++i) {
            if (c[i].toObject()["code"].toString() == code)
                return i;
        }
        return -1;
    }
    QVariantMap catalogRow(const QString& code) const
    {
        return m_page->data()["catalog"].toArray()[catalogIndex(code)].toObject().toVariantMap();
    }
    // Walks the documents list with the arrow keys to the document.
    void chooseByKeys(const QString& code)
    {
        ZuvTable* grid = m_page->documentsGrid();
        grid->setFocus();
        const int target = catalogIndex(code);
        ASSERT_GE(target, 0);
        while (grid->selectedIndex() != target)
            QTest::keyClick(grid, grid->selectedIndex() < target ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_TRUE(waitUntil([&] { return m_page->documentCode() == code; }));
    }
    // Picks an option's entry with the arrow keys, as a user does in a closed drop-down.
    void pickByKeys(const QString& kind, int position, const QString& value)
    {
        QComboBox* field = m_page->optionField(kind, position);
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(field->isEnabled()) << kind.toStdString() << position;
        const int target = field->findData(value);
        ASSERT_GE(target, 0);
        field->setFocus();
        while (field->currentIndex() != target)
            QTest::keyClick(field, field->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_TRUE(waitUntil([&] { return m_page->currentValue(kind, position) == value; }));
    }
    QJsonObject definitionOf(const QString& key) const
    {
        for (const QJsonValue& r : m_page->rows()) {
            if (r.toObject()["tip"] == "D" && r.toObject()["sifra"] == key)
                return r.toObject();
        }
        return {};
    }
    bool idle() const { return !m_page->busy(); }
    // The warehouse accounts dialog while it is shown.
    static QWidget* shownAccounts()
    {
        for (QWidget* w : QApplication::allWidgets()) {
            if (w->objectName() == "warehouse-accounts" && w->isVisible())
                return w;
        }
        return nullptr;
    }

    ZuvServerProcess m_server;
    std::unique_ptr<test::TempFolders> m_folders;
    std::unique_ptr<QWidget> m_window;
    WarehouseDocumentsPage* m_page = nullptr;
};

} // namespace

TEST_F(WarehouseDocumentsPageTest, OptionsAreChosenByKeysAndSavedWithoutTheOnesTheirOptionDisabled)
{
    chooseByKeys("PRI");
    EXPECT_EQ(m_page->panelTitle()->text(), "Prijemnica — oznaka PRI");
    EXPECT_EQ(m_page->statusLabel()->text(), "Podešavanja izabranog magacina i dokumenta");
    EXPECT_FALSE(m_page->saveSettingsButton()->isEnabled());
    // " +NP   N ND": the goods go in from a partner, so the second warehouse's options are off.
    EXPECT_EQ(m_page->optionField("fax", 4)->currentText(), "P — Poslovni partner");
    EXPECT_FALSE(m_page->optionField("fax", 5)->isEnabled());
    test::saveScreenshot(m_window.get(), "warehouse_documents_page");
    // The linked codes of this warehouse open in their own tab.
    auto* outer = m_page->findChild<QTabWidget*>();
    ASSERT_NE(outer, nullptr);
    outer->setCurrentIndex(1);
    EXPECT_NE(outer->widget(1)->findChild<SifarnikListPage*>(), nullptr);
    outer->setCurrentIndex(0);

    pickByKeys("fax", 4, "M");
    EXPECT_EQ(m_page->statusLabel()->text(), "Postoje nesnimljene izmene");
    EXPECT_TRUE(m_page->optionField("fax", 5)->isEnabled());
    pickByKeys("fax", 5, "U");
    // Back to a partner: the change of option 5 goes with its option.
    pickByKeys("fax", 4, "P");
    EXPECT_EQ(m_page->currentValue("fax", 5), " ");
    EXPECT_FALSE(m_page->dirty());
    pickByKeys("fax", 4, "M");
    pickByKeys("fax", 5, "I");

    m_page->documentTabs()->setCurrentIndex(1);
    pickByKeys("tel", 11, "D");
    EXPECT_TRUE(m_page->optionField("tel", 12)->isEnabled());
    m_page->documentTabs()->setCurrentIndex(2);
    QCheckBox* second = m_page->headerSwitch(2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->text(), "2. Datum prijema");
    EXPECT_EQ(m_page->headerSwitch(9)->text(), "9. Neimenovano polje");
    second->setFocus();
    QTest::keyClick(second, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return m_page->currentValue("posta", 2) == "*"; }));
    test::saveScreenshot(m_window.get(), "warehouse_documents_header_fields");

    ASSERT_TRUE(m_page->saveSettingsButton()->isEnabled());
    m_page->saveSettingsButton()->click();
    ASSERT_TRUE(waitUntil([&] { return idle() && !m_page->dirty(); })) << m_page->errorText().toStdString();
    EXPECT_EQ(m_page->errorText(), "");
    const QJsonObject saved = definitionOf("   1PRI");
    EXPECT_EQ(saved["fax"].toString(), " +NMI  N ND");
    EXPECT_EQ(saved["tel"].toString(), "          D");
    EXPECT_EQ(saved["posta"].toString(), " *");
    EXPECT_TRUE(m_page->headerSwitch(2)->isChecked());
}

TEST_F(WarehouseDocumentsPageTest, PostingLinesAreEditedInPlaceAndStatementsPickedAndKept)
{
    chooseByKeys("PRI");
    m_page->documentTabs()->setCurrentIndex(3);
    ASSERT_EQ(m_page->positionsGrid()->rows().size(), 1);
    ZuvTable* lines = m_page->linesGrid();
    ASSERT_EQ(lines->rows().size(), 5);
    EXPECT_EQ(lines->cellText(0, 2), "PP1");
    EXPECT_EQ(lines->cellText(2, 2), "1. 1320");
    EXPECT_EQ(lines->cellText(2, 1), "1 — Prvi magacin");
    // The positions take the height of their row, 32, and 102 for the heading and buttons; the
    // lines start 4 below them.
    ZuvTable* positions = m_page->positionsGrid();
    const auto linesTop = [&] { return lines->mapTo(m_page, QPoint()).y() - positions->mapTo(m_page, QPoint()).y(); };
    ASSERT_TRUE(waitUntil([&] { return positions->isVisible() && positions->height() == 134 && linesTop() == 134 + 4; }))
        << positions->height() << " " << linesTop();
    test::saveScreenshot(m_window.get(), "warehouse_documents_posting");
    // On a short screen the lines keep 202 of the tab and the positions at least 110.
    const QSize full = m_window->size();
    m_window->resize(full.width(), 480);
    const auto fitted = [&] { return std::max(110, std::min(134, positions->parentWidget()->height() - 202)); };
    ASSERT_TRUE(waitUntil([&] {
        return positions->parentWidget()->height() < 336 && positions->height() == fitted() && linesTop() == fitted() + 4;
    })) << positions->height() << " in " << positions->parentWidget()->height() << ", lines at " << linesTop();
    test::saveScreenshot(m_window.get(), "warehouse_documents_posting_short");
    m_window->resize(full);
    ASSERT_TRUE(waitUntil([&] { return positions->height() == 134; }));

    // Right arrow from the positions goes to the lines; Enter edits the first line in place.
    m_page->positionsGrid()->setFocus();
    QTest::keyClick(m_page->positionsGrid(), Qt::Key_Right);
    ASSERT_TRUE(waitUntil([&] { return lines->hasFocus(); }));
    QTest::keyClick(lines, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return lines->isRowEditing(); }));
    while (lines->editColumn() < 4 && lines->isRowEditing())
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(lines->editColumn(), 4);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), "I_NCENA");
    for (int i = 0; i < 6 && lines->isRowEditing(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return idle() && !lines->isRowEditing() && lines->rows()[0].value("adresa") == "I_NCENA"; }))
        << lines->errorText().toStdString() << m_page->errorText().toStdString();

    // A statement that does not exist is refused at the cell.
    // The grid settles its selection on the saved line a frame after the save.
    test::runQueuedWork();
    ASSERT_TRUE(waitUntil([&] { return lines->selectedIndex() == 0; })) << lines->selectedIndex();
    lines->setFocus();
    QTest::keyClick(lines, Qt::Key_Down);
    QTest::keyClick(lines, Qt::Key_Down);
    ASSERT_EQ(lines->selectedIndex(), 2);
    QTest::keyClick(lines, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return lines->isRowEditing(); }))
        << lines->selectedIndex() << " busy " << lines->isBusy() << " focus " << lines->hasFocus() << " "
        << lines->errorText().toStdString() << " editable " << lines->params().editable;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(lines->editColumn(), 2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), "9");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(waitUntil([&] { return !lines->errorText().isEmpty(); }));
    EXPECT_EQ(lines->errorText(), "Stav konta 9 ne postoji u Kontima magacina. Izaberite postojeći stav (F2).");
    // The grid offers the statements to pick from; "Zatvori" picks none and the cell stays.
    QWidget* offered = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (offered = shownAccounts()) != nullptr; }));
    QPushButton* close = nullptr;
    for (QPushButton* b : offered->findChildren<QPushButton*>())
        close = b->text() == "Zatvori" ? b : close;
    ASSERT_NE(close, nullptr);
    close->click();
    ASSERT_TRUE(waitUntil([&] { return shownAccounts() == nullptr; }));
    // Esc asks whether to go back to the stored values; "Da" does.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ZuvConfirmDialog* back = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (back = findShown<ZuvConfirmDialog>()) != nullptr; }));
    QTest::keyClick(back, Qt::Key_D);
    ASSERT_TRUE(waitUntil([&] { return !lines->isRowEditing(); })) << lines->errorText().toStdString();
    EXPECT_EQ(lines->rows()[2].value("porez").toInt(), 1); // the refused value was not kept

    // The sign of the first line's amount turned.
    QCoro::Task<bool> turning = m_page->changeAmountSign({lines->rows()[0]});
    EXPECT_TRUE(test::runTask(std::move(turning))) << m_page->errorText().toStdString();
    EXPECT_EQ(m_page->linesGrid()->rows()[0].value("adresa").toString(), "- I_NCENA");

    // The accounts in pick mode open on the statement asked for; Enter picks it.
    std::optional<std::optional<int>> picked;
    auto pick = [&]() -> QCoro::Task<> {
        QCoro::Task<std::optional<int>> dialog = m_page->accountMap(true, 3);
        picked = co_await dialog;
    };
    pick();
    ZuvTable* accounts = nullptr;
    ASSERT_TRUE(waitUntil([&] { return shownAccounts() != nullptr; }));
    accounts = shownAccounts()->findChild<ZuvTable*>();
    ASSERT_TRUE(waitUntil([&] { return accounts->hasFocus(); }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    // Warehouse 1's statements: goods, input tax and supplier, then customer, revenue and output tax.
    EXPECT_EQ(accounts->rows().size(), 6);
    EXPECT_EQ(accounts->selectedIndex(), 2);
    EXPECT_EQ(accounts->cellText(0, 1), "1320");
    test::settle();
    EXPECT_EQ(shownAccounts()->size(), QSize(850, 520));
    test::saveScreenshot(accounts->window(), "warehouse_accounts");
    QTest::keyClick(accounts, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return picked.has_value(); }));
    EXPECT_EQ(*picked, std::optional<int>(3));

    // Statement 1 is used by posting lines: the refusal shows and the statement stays.
    QVariantMap first;
    for (const QJsonValue& r : m_page->rows()) {
        if (r.toObject()["tip"] == "K" && first.isEmpty())
            first = r.toObject().toVariantMap();
    }
    QCoro::Task<bool> deleting = m_page->deleteRule("K", first);
    EXPECT_FALSE(test::runTask(std::move(deleting)));
    EXPECT_TRUE(m_page->errorText().startsWith("Stav 1 koriste stavovi kontiranja")) << m_page->errorText().toStdString();
    EXPECT_EQ(countKeyed(m_page->rows(), "   1", {"K"}), 6);
}

TEST_F(WarehouseDocumentsPageTest, ADocumentsSchemaIsCopiedAndPastedOverAnotherAfterConsent)
{
    chooseByKeys("PRI");
    m_page->copySchema("document", catalogRow("PRI"));
    const QJsonObject schema = QJsonDocument::fromJson(QGuiApplication::clipboard()->text().toUtf8()).object();
    EXPECT_EQ(schema["format"].toString(), "zuv-warehouse-schema");
    EXPECT_EQ(schema["version"].toInt(), 1);
    EXPECT_EQ(schema["scope"].toString(), "document");
    EXPECT_EQ(schema["key"].toString(), "   1PRI");
    // The receipt's rows and the three statements its lines name.
    EXPECT_EQ(countKeyed(schema["rows"].toArray(), "   1", {"K"}), 3);
    EXPECT_EQ(countKeyed(schema["rows"].toArray(), "   1PRI"), countKeyed(m_page->rows(), "   1PRI"));

    // A document's schema is no position's.
    QCoro::Task<bool> wrongScope = m_page->pasteSchema("position", m_page->positionsGrid()->rows()[0]);
    EXPECT_FALSE(test::runTask(std::move(wrongScope)));
    EXPECT_EQ(m_page->errorText(), "Clipboard sadrži drugu vrstu šeme.");

    std::optional<bool> pasted;
    auto paste = [&]() -> QCoro::Task<> {
        QCoro::Task<bool> pasting = m_page->pasteSchema("document", catalogRow("FAK"));
        pasted = co_await pasting;
    };
    paste();
    ZuvConfirmDialog* question = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (question = findShown<ZuvConfirmDialog>()) != nullptr; }));
    test::saveScreenshot(question->window(), "warehouse_schema_paste");
    QTest::keyClick(question, Qt::Key_D);
    ASSERT_TRUE(waitUntil([&] { return pasted.has_value(); }));
    EXPECT_TRUE(*pasted) << m_page->errorText().toStdString();
    EXPECT_EQ(countKeyed(m_page->rows(), "   1FAK"), countKeyed(m_page->rows(), "   1PRI"));
    // The paste brought no statement: the warehouse keeps its six.
    EXPECT_EQ(countKeyed(m_page->rows(), "   1", {"K"}), 6);

    // Pending option changes stop a copy.
    pickByKeys("fax", 1, "U");
    m_page->copySchema("document", catalogRow("PRI"));
    EXPECT_EQ(m_page->errorText(), "Prvo snimite ili odbacite podešavanja.");
    m_page->discard();
}

// A warehouse row of the real code-list page opens its definitions as a full page in the list's
// place, both where the list is stacked in the code-list module and where it sits in a window's
// layout; the page's way back shows the list again.
TEST_F(WarehouseDocumentsPageTest, AWarehouseRowOfTheCodeListOpensItsDefinitionsAsAFullPage)
{
    const AppSession s = posting_ui::test::demoSession(m_server);
    SifarnikRepository(s).syncTable(QStringLiteral("s_mag"), true).waitForFinished();
    // The window's code lists open this page as the program gives it.
    (new ZuvServices(m_window.get()))->provide(SifarnikServices{warehouseDocumentsPageBuilder()});
    for (const bool stacked : {true, false}) {
        SCOPED_TRACE(stacked ? "stacked" : "in a layout");
        SifarniciPage* module = nullptr;
        SifarnikListPage* list = nullptr;
        if (stacked) {
            module = new SifarniciPage(s, false);
            m_window->layout()->addWidget(module);
            module->show(); // shown now, not on the layout's later turn
            list = module->open("magacini", "Magacini");
        } else {
            list = new SifarnikListPage(s, "magacini", "Magacini");
            m_window->layout()->addWidget(list);
            list->show(); // shown now, not on the layout's later turn
        }
        m_page->hide();
        ASSERT_TRUE(waitUntil([&] { return list->isVisible() && !list->isLoading() && !list->rows().isEmpty(); }))
            << list->message().toStdString();
        list->setSelected(0);
        const QString code = list->rows().first().value("sifra").toString();
        list->table()->setFocus();
        QTest::keyClick(list->table(), Qt::Key_Return, Qt::ControlModifier);
        WarehouseDocumentsPage* opened = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            for (auto* p : m_window->findChildren<WarehouseDocumentsPage*>())
                if (p != m_page && p->isVisible())
                    opened = p;
            return opened != nullptr;
        }));
        EXPECT_FALSE(list->isVisible()) << "the page takes the list's place";
        ASSERT_TRUE(waitUntil([&] { return !opened->rows().isEmpty(); })) << opened->errorText().toStdString();
        EXPECT_EQ(opened->warehouseCode(), code);
        if (stacked)
            test::saveScreenshot(m_window.get(), "warehouse_documents_from_code_list");

        QPointer<WarehouseDocumentsPage> gone(opened);
        QPushButton* back = nullptr;
        for (QPushButton* b : opened->findChildren<QPushButton*>())
            if (b->accessibleName() == QStringLiteral("Nazad"))
                back = b;
        ASSERT_NE(back, nullptr);
        back->click();
        ASSERT_TRUE(waitUntil([&] { return gone.isNull() && list->isVisible(); }));
        delete (stacked ? static_cast<QWidget*>(module) : list);
    }
}

// In a window narrower and lower than the accounts dialog it keeps inside the window, "Zatvori" in
// sight. (The page holds the window at its own least width, wider than 640.)
TEST_F(WarehouseDocumentsPageTest, TheAccountsFitANarrowWindow)
{
    m_window->resize(640, 500);
    test::settle();
    std::optional<std::optional<int>> closed;
    auto open = [&]() -> QCoro::Task<> {
        QCoro::Task<std::optional<int>> dialog = m_page->accountMap(false, std::nullopt);
        closed = co_await dialog;
    };
    open();
    ASSERT_TRUE(waitUntil([&] { return shownAccounts() != nullptr; }));
    QWidget* box = shownAccounts();
    test::settle();
    test::saveScreenshot(m_window.get(), "warehouse_accounts_narrow");
    EXPECT_LT(m_window->width(), 850 + 80);
    const QRect inWindow(box->mapTo(m_window.get(), QPoint(0, 0)), box->size());
    EXPECT_TRUE(m_window->rect().contains(inWindow)) << inWindow.x() << "," << inWindow.y() << " " << inWindow.width() << "x" << inWindow.height();
    QPushButton* close = nullptr;
    for (QPushButton* b : box->findChildren<QPushButton*>())
        if (b->text() == "Zatvori")
            close = b;
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(box->rect().contains(QRect(close->mapTo(box, QPoint(0, 0)), close->size())));
    close->click();
    ASSERT_TRUE(waitUntil([&] { return closed.has_value(); }));
}
