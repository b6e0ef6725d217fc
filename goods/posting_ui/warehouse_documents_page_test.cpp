// The warehouse document definitions page against the real zuv_server and its demo firm.

#include "app/server/server_test_support.h"
#include "goods/posting_ui/warehouse_documents_page.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/table/zuv_table.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zuv;
using zuv::test::ZuvServerProcess;

namespace {

template <typename T>
T await(QCoro::Task<T> task)
{
    std::optional<T> value;
    QCoro::waitFor([&]() -> QCoro::Task<> {
        QCoro::Task<T> running = std::move(task);
        value = co_await running;
    }());
    return *value;
}

void await(QCoro::Task<void> task)
{
    QCoro::waitFor([&]() -> QCoro::Task<> {
        QCoro::Task<void> running = std::move(task);
        co_await running;
    }());
}

int countKeyed(const QJsonArray& rows, const QString& prefix)
{
    int n = 0;
    for (const QJsonValue& r : rows)
        n += r.toObject()["sifra"].toString().startsWith(prefix) ? 1 : 0;
    return n;
}

} // namespace

TEST(WarehouseDocumentsPage, EditsALinePastesASchemaAndKeepsAStatementInUse)
{
    ZuvServerProcess server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    AppSession s;
    s.userId = ZuvServerProcess::demoUserId();
    s.operId = QStringLiteral("00");
    s.token = server::test::login(server);
    s.masterServerUrl = server.url();
    s.workServerUrl = server.url();
    s.storedFirmId = ZuvServerProcess::demoFirmId();
    s.posGod = QStringLiteral("2026");
    s.hasYearDatabase = true;
    s.operApl = QStringLiteral("RFKZrfeox");

    auto window = test::shownWindow(QSize(1100, 700));
    new QVBoxLayout(window.get());
    auto* page = new WarehouseDocumentsPage(s, {{"sifra", "   1"}, {"naziv", "Centralni magacin"}});
    window->layout()->addWidget(page);
    page->documentEdit()->setText("PRI");
    await(page->load());
    ASSERT_TRUE(page->errorText().isEmpty()) << page->errorText().toStdString();
    EXPECT_EQ(page->positionsGrid()->rows().size(), 1);
    ASSERT_EQ(page->linesGrid()->rows().size(), 5);
    EXPECT_EQ(page->accountsGrid()->rows().size(), 3);
    // Only debit and credit are offered as the side.
    EXPECT_EQ(page->sideBox()->count(), 2);

    // The first line's formula changed and saved: the fresh read shows it.
    EXPECT_EQ(page->formulaEdit()->text(), "I_NCENA - I_RABAT");
    page->formulaEdit()->setText("I_NCENA");
    ASSERT_TRUE(await(page->saveLine())) << page->errorText().toStdString();
    EXPECT_EQ(page->linesGrid()->rows()[0].value("adresa").toString(), "I_NCENA");
    test::saveScreenshot(window.get(), "warehouse_documents_page");

    // The receipt's schema copied and pasted over the calculation.
    page->copySchema();
    page->documentEdit()->setText("KAL");
    ASSERT_TRUE(await(page->pasteSchema())) << page->errorText().toStdString();
    EXPECT_EQ(countKeyed(page->rows(), "   1KAL"), countKeyed(page->rows(), "   1PRI"));
    EXPECT_GT(countKeyed(page->rows(), "   1KAL"), 0);

    // Statement 1 is used by posting lines: the refusal is shown and the statement stays.
    EXPECT_FALSE(await(page->deleteAccount()));
    EXPECT_TRUE(page->errorText().startsWith("Stav 1 koriste stavovi kontiranja")) << page->errorText().toStdString();
    EXPECT_EQ(page->accountsGrid()->rows().size(), 3);
    delete page;
}
