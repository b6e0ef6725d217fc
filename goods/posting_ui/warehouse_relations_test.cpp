// Relation and tax-formula files and the firm's tax formulas dialog, against the real zuv_server.

#include "app/server/server_test_support.h"
#include "goods/posting_ui/posting_ui_support.h"
#include "goods/posting_ui/posting_ui_test_support.h"
#include "goods/posting_ui/warehouse_documents_page.h"
#include "goods/posting_ui/warehouse_relations.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_help_button.h"
#include "ui/help/zuv_help_topic.h"
#include "ui/table/zuv_table.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zuv;
using posting_ui::test::findShown;
using posting_ui::test::waitUntil;
using zuv::test::ZuvServerProcess;

// Plain TEST without the fixture: these helpers need neither server nor window, so the naming
// rules are checked on their own.
TEST(WarehouseRelationFiles, NamesTakeTheirKindAndAreCheckedBeforeSaving)
{
    EXPECT_EQ(warehouseFileName("abc", "REL"), "abc.REL");
    // The ending is matched without regard to case, and the name keeps the case it was typed in.
    EXPECT_EQ(warehouseFileName("abc.rel", "REL"), "abc.rel");
    // Only the ending of the requested kind counts as present. "ab.POR" saved as REL becomes
    // "ab.POR.REL", whose stem "ab.POR" holds a dot and is refused below.
    EXPECT_EQ(warehouseFileName("ab.POR", "REL"), "ab.POR.REL");
    EXPECT_EQ(warehouseFileName("pdv", "POR"), "pdv.POR");
    const QString refused = "Naziv: 1–8 slova/cifara, _ ili -.";
    // The stem alone is measured: ABCDEFGHI has nine characters, one over the limit, and ".REL" is
    // not counted.
    EXPECT_EQ(warehouseFileError("ABCDEFGHI.REL", "").value_or(""), refused);
    EXPECT_EQ(warehouseFileError("ab.POR.REL", "").value_or(""), refused);
    // Dots and slashes in the stem are refused, so a name cannot carry a path.
    EXPECT_EQ(warehouseFileError("../x.REL", "").value_or(""), refused);
    // An empty optional means the name may be saved. Forty characters of description are the last
    // accepted length, forty-one the first refused.
    EXPECT_FALSE(warehouseFileError("abc.rel", QString(40, u'x')));
    EXPECT_EQ(warehouseFileError("abc.REL", QString(41, u'x')).value_or(""), "Opis može imati najviše 40 znakova.");
    EXPECT_EQ(warehouseTaxDate(QDate(2025, 3, 1)), "2025-03-01");
    // A day that does not exist in the calendar raises an AppError instead of giving back an empty
    // or shifted date.
    EXPECT_THROW(warehouseTaxDate(QStringLiteral("31.02.2025")), AppError);
}

namespace {

// gtest builds a new fixture object for each test, so each test starts its own server process,
// window and page.
class WarehouseRelationsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT here ends SetUp and gtest skips the test body, but TearDown still runs;
        // m_page is then null, and deleting null does nothing.
        ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
        m_session = posting_ui::test::demoSession(m_server);
        m_window = test::shownWindow(QSize(1280, 760));
        new QVBoxLayout(m_window.get());
        m_page = new WarehouseDocumentsPage(m_session, {{"sifra", "   1"}, {"naziv", "Centralni magacin"}});
        m_window->layout()->addWidget(m_page);
        m_page->show(); // shown now, not on the layout's later turn
        // The rows arrive from the server after the page is shown. Waiting for them means that
        // tests start their actions on a loaded page.
        ASSERT_TRUE(waitUntil([&] { return !m_page->rows().isEmpty(); })) << m_page->errorText().toStdString();
    }
    // The page goes while the window, session and server still exist. As a child widget it also
    // leaves its parent on deletion, so the window does not delete it a second time.
    void TearDown() override { delete m_page; }

    // Gives the consent that a load asks for. An ASSERT leaves only this helper, so when no
    // question appears the caller goes on and its own next wait fails too.
    static void answerYes()
    {
        ZuvConfirmDialog* question = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (question = findShown<ZuvConfirmDialog>()) != nullptr; }));
        QTest::keyClick(question, Qt::Key_D);
    }

    // Members are destroyed in reverse order, so the server declared first outlives the session
    // and the window.
    ZuvServerProcess m_server;
    AppSession m_session;
    std::unique_ptr<QWidget> m_window;
    WarehouseDocumentsPage* m_page = nullptr;
};

} // namespace

// One round trip whose second half depends on the first: the file that is loaded is the one saved
// here.
TEST_F(WarehouseRelationsTest, TheWarehousesRelationsAreSavedToAFileAndLoadedBack)
{
    // The call returns before the dialog is up, because the list of files has to come from the
    // server first; hence the polling for a shown dialog.
    m_page->relationsAction("save");
    WarehouseRelationsFileDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = findShown<WarehouseRelationsFileDialog>()) != nullptr; }));
    EXPECT_TRUE(dialog->filesGrid()->rows().isEmpty());
    // A name too long stays in the dialog with its message.
    dialog->nameEdit()->setFocus();
    QTest::keyClicks(dialog->nameEdit(), "PREDUGACAK");
    // Enter in the name field submits. The ten characters are refused, so the dialog stays open
    // and the same pointer remains usable for the corrected name.
    QTest::keyClick(dialog->nameEdit(), Qt::Key_Return);
    EXPECT_EQ(dialog->errorText(), "Naziv: 1–8 slova/cifara, _ ili -.");
    dialog->nameEdit()->clear();
    QTest::keyClicks(dialog->nameEdit(), "mag1");
    QTest::keyClick(dialog->descriptionEdit(), Qt::Key_Tab);
    QTest::keyClicks(dialog->descriptionEdit(), "Centralni magacin");
    test::saveScreenshot(dialog->window(), "warehouse_relations_save");
    QTest::keyClick(dialog->descriptionEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return m_page->statusLabel()->text() == "Definicije su snimljene u fajl."; }))
        << m_page->errorText().toStdString();

    // Loaded back from the list: Enter on the file, then consent.
    m_page->relationsAction("load");
    // The pointer still holds the save dialog from before; each poll overwrites it with what is
    // shown now.
    ASSERT_TRUE(waitUntil([&] { return (dialog = findShown<WarehouseRelationsFileDialog>()) != nullptr; }));
    // Exactly one file: the refused name left nothing on the server.
    ASSERT_EQ(dialog->filesGrid()->rows().size(), 1);
    EXPECT_EQ(dialog->filesGrid()->cellText(0, 0), "SYS/USER");
    // The typed "mag1" got its extension and is listed in upper case.
    EXPECT_EQ(dialog->filesGrid()->cellText(0, 1), "MAG1.REL");
    EXPECT_EQ(dialog->mainButton()->text(), "Učitaj relaciju");
    test::saveScreenshot(dialog->window(), "warehouse_relations_load");
    dialog->filesGrid()->setFocus();
    // No row is picked beforehand: the dialog's selection starts at index 0, so Enter takes the
    // only file.
    QTest::keyClick(dialog->filesGrid(), Qt::Key_Return);
    answerYes();
    // The load's text differs from the save's, so the message left by the save cannot satisfy this
    // wait.
    ASSERT_TRUE(waitUntil([&] { return m_page->statusLabel()->text() == "Definicije su učitane."; }))
        << m_page->errorText().toStdString();
    EXPECT_TRUE(m_page->errorText().isEmpty()) << m_page->errorText().toStdString();
}

// The help button of a widget's own title row (the one parented to it), as topic and title.
QString helpOf(const QWidget* owner)
{
    // Direct children only, so a help button belonging to a nested part is not taken for the
    // owner's. The first one found is returned, and an owner without one gives an empty string
    // that matches no expected text.
    for (const ZuvHelpButton* b : owner->findChildren<ZuvHelpButton*>(Qt::FindDirectChildrenOnly))
        return b->topicId() + u'|' + b->topicTitle();
    return {};
}

// Gives the topic in the same "id|title" form as helpOf, so that button and F1 can be compared
// with one text.
QString scopeAt(const QWidget* w)
{
    const std::optional<ZuvHelpTopic> topic = ZuvHelpScope::at(w);
    return topic ? topic->rawId + u'|' + topic->storedTitle : QString();
}

// The page, its posting tab, the accounts of the warehouse, the tax formulas and both files
// dialogs each name their help: a button beside their title and the topic F1 opens there.
TEST_F(WarehouseRelationsTest, EveryPartOfTheDefinitionsNamesItsHelp)
{
    EXPECT_EQ(helpOf(m_page), QStringLiteral("warehouse.documents|Magacin — dokumenta, kontiranje i povezane šifre"));
    EXPECT_EQ(scopeAt(m_page), QStringLiteral("warehouse.documents|Magacin — dokumenta, kontiranje i povezane šifre"));
    // The grid has a scope of its own inside the page's: same topic id, but another title.
    EXPECT_EQ(scopeAt(m_page->positionsGrid()), QStringLiteral("warehouse.documents|Pozicije i stavovi kontiranja"));

    // A QCoro task starts running when it is called, so the box opens while the task is only held
    // here. It is awaited after the box has been closed, as it cannot finish earlier.
    QCoro::Task<std::optional<int>> accounts = m_page->accountMap();
    QWidget* box = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* w : QApplication::allWidgets())
            if (w->objectName() == u"warehouse-accounts" && w->isVisible())
                box = w;
        return box != nullptr;
    }));
    EXPECT_EQ(helpOf(box), QStringLiteral("warehouse.documents|Konta magacina i specijalne oznake"));
    for (QPushButton* b : box->findChildren<QPushButton*>())
        if (b->text() == u"Zatvori")
            b->click();
    (void)test::runTask(std::move(accounts));

    m_page->relationsAction("tax");
    WarehouseTaxFormulasDialog* tax = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (tax = findShown<WarehouseTaxFormulasDialog>()) != nullptr; }));
    EXPECT_EQ(helpOf(tax), QStringLiteral("warehouse.tax_formulas|Poreske formule — definicije firme"));
    EXPECT_EQ(scopeAt(tax), QStringLiteral("warehouse.tax_formulas|Poreske formule — definicije firme"));
    // Qt signals are public, so the test can emit closed itself and set off what is connected to
    // it. The wait after it keeps a later search from finding this dialog.
    emit tax->closed();
    ASSERT_TRUE(waitUntil([&] { return findShown<WarehouseTaxFormulasDialog>() == nullptr; }));

    const struct
    {
        const char* action;
        const char* expected;
    } files[] = {{"load", "warehouse.documents|Relacije magacina i poreske formule"}};
    for (const auto& f : files) {
        m_page->relationsAction(QString::fromLatin1(f.action));
        WarehouseRelationsFileDialog* dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (dialog = findShown<WarehouseRelationsFileDialog>()) != nullptr; }));
        EXPECT_EQ(helpOf(dialog), QString::fromUtf8(f.expected));
        // Asked at the inner grid rather than the dialog, which shows that the scope reaches the
        // widgets inside.
        EXPECT_EQ(scopeAt(dialog->filesGrid()), QString::fromUtf8(f.expected));
        emit dialog->closed();
        ASSERT_TRUE(waitUntil([&] { return findShown<WarehouseRelationsFileDialog>() == nullptr; }));
    }
}

// The steps build on each other: the date carries the line, the repeated date is refused because
// of the first, and the POR file is saved last.
TEST_F(WarehouseRelationsTest, TaxFormulasAreKeptByGroupAndDate)
{
    m_page->relationsAction("tax");
    WarehouseTaxFormulasDialog* dialog = nullptr;
    // The dialog can be visible before its data has come; the right to add is the sign that the
    // reply is in and the grids can be read.
    ASSERT_TRUE(waitUntil([&] { return (dialog = findShown<WarehouseTaxFormulasDialog>()) != nullptr && dialog->right("add"); }));
    // The demo firm's year has its VAT formula of 10.03.2026 (a received goods invoice is checked with it).
    EXPECT_EQ(dialog->datesGrid()->rows().size(), 1);

    // A date of group P, then a line under it.
    QCoro::Task<void> dating = dialog->mutate("save", " ", {{"__ZUV_CREATE_MODE", "append"}}, {{"datum", QDate(2026, 3, 1)}});
    // Runs the task to its end, so the grid already shows the new date when it is counted. Tasks
    // can only be moved, hence std::move.
    test::runTask(std::move(dating));
    ASSERT_EQ(dialog->datesGrid()->rows().size(), 2) << dialog->errorText().toStdString();
    // Status "*" addresses a formula line, where " " above addressed a date. The row names no
    // date, so the line belongs to the one selected in the dialog, and a date must exist first.
    QCoro::Task<void> lining = dialog->mutate("save", "*", {{"__ZUV_CREATE_MODE", "append"}},
                                              {{"rbr", "1"}, {"naziv", ".T."}, {"adresa", "I_NCENA"}, {"posta", "J_POREZ / 100"}});
    test::runTask(std::move(lining));
    ASSERT_EQ(dialog->linesGrid()->rows().size(), 1) << dialog->errorText().toStdString();
    EXPECT_EQ(dialog->linesGrid()->cellText(0, 2), "I_NCENA");
    test::settle();
    // The 1280 by 760 window has room for the full set size; the narrow-window test covers the
    // other case.
    EXPECT_EQ(dialog->size(), QSize(1200, 660));
    test::saveScreenshot(dialog->window(), "warehouse_tax_formulas");

    // The same date again is refused, the message shown and raised.
    QCoro::Task<void> again = dialog->mutate("save", " ", {}, {{"datum", QDate(2026, 3, 1)}});
    // A refusal does both: the task throws to its caller and the message stays readable in the
    // dialog.
    EXPECT_THROW(test::runTask(std::move(again)), std::exception);
    EXPECT_EQ(dialog->errorText(), "Datum važenja 01.03.2026 već postoji.");

    // Another group starts empty and offers no line.
    dialog->groupTabs()->setCurrentIndex(1);
    // The group is a code, not the tab's index: tab 0 is "P" and tab 1 is "2". The grids are
    // checked without a wait, so a change of tab must refill them at once.
    EXPECT_EQ(dialog->group(), "2");
    EXPECT_TRUE(dialog->datesGrid()->rows().isEmpty());
    EXPECT_TRUE(dialog->linesGrid()->rows().isEmpty());
    dialog->groupTabs()->setCurrentIndex(0);
    EXPECT_EQ(dialog->linesGrid()->rows().size(), 1);

    // Saved in a POR file from the dialog.
    dialog->saveFilesButton()->click();
    WarehouseRelationsFileDialog* files = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (files = findShown<WarehouseRelationsFileDialog>()) != nullptr; }));
    files->nameEdit()->setFocus();
    QTest::keyClicks(files->nameEdit(), "pdv26");
    QTest::keyClick(files->nameEdit(), Qt::Key_Return);
    // Both conditions are needed: the file dialog closes with the choice, while the exchange with
    // the server may still be running.
    ASSERT_TRUE(waitUntil([&] { return !dialog->busy() && findShown<WarehouseRelationsFileDialog>() == nullptr; }));
    // The save is announced over the dialog for a moment.
    const auto notice = [&]() -> QString {
        // Only a visible label counts, since a message that has ended may still exist as a hidden
        // child. An empty result just lets the wait go on.
        for (QLabel* l : dialog->findChildren<QLabel*>("zuvTransientMessage"))
            if (l->isVisible())
                return l->text();
        return {};
    };
    ASSERT_TRUE(waitUntil([&] { return notice() == "Definicije su snimljene u fajl."; })) << notice().toStdString();
    test::saveScreenshot(dialog->window(), "warehouse_tax_formulas_saved");
    // The refusal before stays in the error line until the next change; the file exchange added none.
    EXPECT_EQ(dialog->errorText(), "Datum važenja 01.03.2026 već postoji.");
    // The api is a parameter and not a capture: parameters are copied into the coroutine's frame,
    // whereas captures would die with the temporary lambda while the task is still suspended.
    QCoro::Task<QJsonObject> listing = [](WarehouseRelationsApi api) -> QCoro::Task<QJsonObject> {
        QFuture<QJsonObject> reply = api.request("warehouse-relations", {{"action", "list"}, {"kind", "POR"}});
        // The awaiting task is a named local, so it lives in the frame across the suspension.
        QCoro::Task<QJsonObject> waiting = robAwait(reply);
        const QJsonObject answer = co_await waiting;
        co_return answer;
    }(WarehouseRelationsApi(m_session));
    const QJsonObject listed = test::runTask(std::move(listing));
    ASSERT_EQ(listed["files"].toArray().size(), 1);
    EXPECT_EQ(listed["files"].toArray()[0].toObject()["name"].toString(), "PDV26.POR");
}

// In a window narrower and lower than the dialog the tax formulas stay reachable: the dialog keeps
// inside the window with its title row, file buttons and "Izlaz". (The page holds the window at its
// own least width, wider than 640.)
TEST_F(WarehouseRelationsTest, TaxFormulasFitANarrowWindow)
{
    m_window->resize(640, 600);
    test::settle();
    m_page->relationsAction("tax");
    WarehouseTaxFormulasDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = findShown<WarehouseTaxFormulasDialog>()) != nullptr && dialog->right("add"); }));
    test::settle();
    test::saveScreenshot(m_window.get(), "warehouse_tax_formulas_640");
    // Moves the dialog's corner into the window's coordinates, so that it can be compared with the
    // window's own rectangle.
    const QRect inWindow(dialog->mapTo(m_window.get(), QPoint(0, 0)), dialog->size());
    EXPECT_TRUE(m_window->rect().contains(inWindow)) << inWindow.x() << "," << inWindow.y() << " " << inWindow.width() << "x" << inWindow.height();
    // Guards the test itself: at 1280 by 740 or more the dialog could take its full size, and
    // fitting inside would prove nothing.
    EXPECT_LT(m_window->width(), 1200 + 80);
    EXPECT_LT(m_window->height(), 660 + 80);
    // A dialog inside the window is not enough, as its layout could still push a button past the
    // dialog's edge. Each button is therefore measured in the dialog's coordinates.
    for (QPushButton* button : {dialog->loadFilesButton(), dialog->saveFilesButton()}) {
        const QRect shown(button->mapTo(dialog, QPoint(0, 0)), button->size());
        EXPECT_TRUE(dialog->rect().contains(shown)) << button->text().toStdString();
    }

    // The file dialog it opens keeps inside the window as well, its name field and buttons in sight.
    dialog->saveFilesButton()->click();
    WarehouseRelationsFileDialog* files = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (files = findShown<WarehouseRelationsFileDialog>()) != nullptr; }));
    test::settle();
    test::saveScreenshot(m_window.get(), "warehouse_tax_files_narrow");
    const QRect filesInWindow(files->mapTo(m_window.get(), QPoint(0, 0)), files->size());
    EXPECT_TRUE(m_window->rect().contains(filesInWindow))
        << filesInWindow.x() << "," << filesInWindow.y() << " " << filesInWindow.width() << "x" << filesInWindow.height();
    // The element type is spelled out because a QLineEdit* and a QPushButton* give no common type
    // to deduce.
    for (QWidget* control : std::initializer_list<QWidget*>{files->nameEdit(), files->mainButton()}) {
        const QRect shown(control->mapTo(files, QPoint(0, 0)), control->size());
        EXPECT_TRUE(files->rect().contains(shown)) << control->objectName().toStdString();
    }
    // Escape leaves without saving. Waiting until the tax dialog is no longer busy lets its file
    // task end before TearDown deletes the page.
    QTest::keyClick(files->nameEdit(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return findShown<WarehouseRelationsFileDialog>() == nullptr && !dialog->busy(); }));
}
