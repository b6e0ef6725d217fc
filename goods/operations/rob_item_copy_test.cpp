// Copying item fields as the operator meets it: the warehouse's definition of the document kind
// allows the discount per item, the server's document detail carries that definition, the items
// page offers the copy, and the discount of one item reaches the others on the server.

#include "appserver/goods/rob_operations_test_fixture.h"
#include "goods/operations/operations_test_support.h"
#include "goods/operations/zuv_business_operations.h"
#include "goods/robno_document_page.h"
#include "testing/zuv_server_test_call.h"
#include "testing/zuv_test_support.h"
#include "ui/table/zuv_table.h"
#include "testing/zuv_wait.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QUrlQuery>
#include <QVBoxLayout>

using namespace zuv;

namespace {

class ItemCopy : public test::OperationsTest
{
protected:
    // The "Unos stavki" option at `position` of warehouse 2's definition of KAL, stored as the
    // definitions page stores it.
    static void setItemOption(int position, const QString& value)
    {
        QUrlQuery q;
        q.addQueryItem("firm_id", test::ZuvServerProcess::demoFirmId());
        q.addQueryItem("pos_god", "2026");
        q.addQueryItem("sifra", "2");
        const test::ServerAnswer read
            = test::call(s_server->url(), "GET", "/sifarnici/warehouse-documents?" + q.toString(QUrl::FullyEncoded), {}, s_token);
        ASSERT_EQ(read.status, 200) << read.detail().toStdString();
        const test::ServerAnswer saved = test::call(s_server->url(), "POST", "/sifarnici/warehouse-documents",
                                                    {{"firm_id", test::ZuvServerProcess::demoFirmId()},
                                                     {"pos_god", "2026"},
                                                     {"sifra", "2"},
                                                     {"action", "definition"},
                                                     {"revision", read.body["revision"]},
                                                     {"document", "KAL"},
                                                     {"tel", QJsonObject{{QString::number(position), value}}}},
                                                    s_token);
        ASSERT_EQ(saved.status, 200) << saved.detail().toStdString();
    }
    RobnoDocumentPage* openPage()
    {
        RobDokument doc;
        doc.vrsta = QStringLiteral("KAL");
        doc.sifoj = QStringLiteral("   2");
        doc.broj = QStringLiteral("1");
        doc.vnal = QStringLiteral("KAL");
        doc.nalog = QStringLiteral("3");
        auto* page = new RobnoDocumentPage(session(), doc, window.get());
        window->layout()->addWidget(page);
        page->show();
        EXPECT_TRUE(waitFor([&] { return !page->loading() && page->detail().has_value(); })) << page->errorText().toStdString();
        return page;
    }
    static bool offered(const RobnoDocumentPage* page)
    {
        for (const auto& [text, on] : page->itemsMenu())
            if (text == QStringLiteral("Kopiranje po svim pozicijama"))
                return on;
        return false;
    }
};

TEST_F(ItemCopy, TheDocumentKindsDefinitionOffersTheCopyAndTheDiscountReachesEveryItem)
{
    giveItemOperations();
    new QVBoxLayout(window.get());
    test::setFixtureItems(*s_server, {{"2", "10.05", "0"}, {"1.5", "3.33", "5"}, {"3", "0.10", "0"}});

    // Without a definition of the kind in this warehouse the items have no discount to copy.
    RobnoDocumentPage* page = openPage();
    ASSERT_TRUE(page->detail().has_value());
    EXPECT_TRUE(page->detail()->defUs.trimmed().isEmpty());
    EXPECT_FALSE(offered(page));
    delete page;

    // The discount is entered per item (option 11 "D"): the detail carries the definition text.
    setItemOption(11, QStringLiteral("D"));
    page = openPage();
    ASSERT_TRUE(page->detail().has_value());
    const QString defUs = page->detail()->defUs;
    ASSERT_GE(defUs.size(), 11);
    EXPECT_EQ(defUs.at(10), u'D');
    EXPECT_TRUE(offered(page));

    // Item 2's discount of 5 % goes to the two others after the preview's question.
    page->table()->setFocus();
    ASSERT_TRUE(waitFor([&] { return page->selected() == 0; }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    ASSERT_TRUE(waitFor([&] { return page->selected() == 1; }));
    auto running = page->itemOperation(QStringLiteral("copy_fields"), QStringLiteral("Kopiranje po svim pozicijama"));
    ZuvReportParameters* form = shownDialog<ZuvReportParameters>();
    ASSERT_NE(form, nullptr);
    auto* rabat = qobject_cast<QAbstractButton*>(form->input(QStringLiteral("RABAT")));
    ASSERT_NE(rabat, nullptr);
    rabat->setChecked(true);
    test::settle();
    ZUV_WAIT(form->accept());
    ZuvConfirmDialog* asked = shownDialog<ZuvConfirmDialog>();
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(textOf(asked), QStringLiteral("Preneti odabrane vrednosti i njihove tipove sa stavke 2 na 2 ostalih stavki?"));
    test::press(Qt::Key_D);
    ASSERT_TRUE(waitFor([&] { return running.isReady() && !page->busy() && !page->loading(); }));
    QStringList discounts;
    for (const QStringList& r : test::fixtureItems(*s_server))
        discounts.append(r[2]);
    EXPECT_EQ(discounts, (QStringList{"5", "5", "5"}));
    EXPECT_EQ(page->selected(), 1) << "the copied item stays selected";
}

} // namespace
