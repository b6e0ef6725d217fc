// Hostile bodies against zuv_server: the fiscal sales export nested four hundred thousand deep and a
// verification page with a hundred thousand ids, each answered quickly, the server still serving.

#include "fiscal/sales/fiscal_sales_transport.h"
#include "testing/fisk_verification_site.h"
#include "testing/zuv_server_test_call.h"
#include "testing/zuv_test_support.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QJsonArray>

using namespace zuv;
using zuv::test::ServerAnswer;

namespace {

class HostileInputEndpoints : public zuv::test::ZuvServerOperatorsSuite
{};

TEST_F(HostileInputEndpoints, ADeepGzippedExportIsRefusedAndTheServerGoesOn)
{
    // A few kilobytes gzipped once stopped the whole server: the reader recursed per level.
    const QByteArray xml = test::nestedXml(400000, "x", "<ArrayOfInvoice><Invoice><InvoiceNumber>",
                                           "</InvoiceNumber></Invoice></ArrayOfInvoice>");
    const QByteArray gzip = fiscalSalesGzip(xml);
    ASSERT_LT(gzip.size(), 64 * 1024);
    const QJsonObject body{{"source", "RIZUZ"},
                           {"xml_gzip", QString::fromLatin1(gzip.toBase64())},
                           {"xml_sha256", QString::fromLatin1(QCryptographicHash::hash(xml, QCryptographicHash::Sha256).toHex())},
                           {"groups", QJsonArray()}};
    for (const char* operation : {"overlap", "stage"}) {
        const test::CostProbe probe;
        const ServerAnswer refused = post(QStringLiteral("/auto-posting/fiscal-sales/") + QString::fromLatin1(operation), body);
        EXPECT_EQ(refused.status, 400) << operation;
        EXPECT_EQ(refused.detail(), "Neispravan XML: previše ugnježdenih elemenata (najviše 256).") << operation;
        EXPECT_LT(probe.elapsedMs(), 1000) << operation;
    }
    ASSERT_TRUE(s_server->isRunning());
    const ServerAnswer options = post(QStringLiteral("/auto-posting/fiscal-sales/options"), {{"source", "RIZUZ"}});
    EXPECT_EQ(options.status, 200) << options.detail().toStdString();
}

TEST_F(HostileInputEndpoints, AVerificationPageWithAHundredThousandIdsIsReadInOnePass)
{
    // Each id once went into an object that moved every later key: 95,000 ids took seconds.
    constexpr int kIds = 95000;
    QString html = QStringLiteral("<html><span id=\"pfr\">AB12CD34-EF56GH78-7</span>");
    html.reserve(2 * 1024 * 1024);
    for (int i = kIds; i > 0; --i)
        html += QStringLiteral("<i id=\"%1\">v</i>").arg(i);
    html += QStringLiteral("<i id=\"7\">last</i></html>");
    ASSERT_LE(html.size(), 2 * 1024 * 1024);
    // The server parses only the page it reads itself from the verification site.
    zuv::test::FiskVerificationSite site(s_server->dataDir());
    ASSERT_TRUE(site.ok()) << site.error().toStdString();
    ASSERT_TRUE(site.setPage(QStringLiteral("many-ids"), html));
    const QJsonObject body{{"url", site.link(QStringLiteral("many-ids"))}};
    const test::CostProbe probe;
    const ServerAnswer answer = test::call(s_server->url(), "POST", QStringLiteral("/utility/fisk/parse-html"), body, s_token);
    // A ceiling on a blow-up, not a measure of speed: moving every later key took several seconds,
    // one pass takes a fraction of one, also on a loaded machine.
    EXPECT_LT(probe.elapsedMs(), 3000);
    ASSERT_EQ(answer.status, 200) << answer.detail().toStdString();
    EXPECT_EQ(answer.body["pfr"].toString(), "AB12CD34-EF56GH78-7");
    const QJsonObject data = answer.body["data"].toObject();
    EXPECT_EQ(data.size(), kIds + 1);
    // A repeated id keeps the page's last text, as before.
    EXPECT_EQ(data["7"].toString(), "last");
    EXPECT_EQ(data["12345"].toString(), "v");
}

} // namespace
