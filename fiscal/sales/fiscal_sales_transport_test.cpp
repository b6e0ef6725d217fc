/*
 * Checks the size limit from both sides and has Python unpack the compressed form, so that an
 * independent implementation confirms the gzip, Base64 and digest.
 */
#include "fiscal/sales/fiscal_sales_transport.h"
#include "fiscal/sales/fiscal_sales_test_support.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace zuv {
namespace {

TEST(FiscalSalesTransport, SendsSmallExportsAsTheyAreAndLargeOnesGzipped)
{
    // The last letter takes two bytes, so this text has one character fewer than the limit but
    // exactly the limit in bytes. It must still go out plain.
    const QString exact = QString(kFiscalSalesPlainXmlLimit - 2, u'x') + QChar(0x0416); // two UTF-8 bytes
    ASSERT_EQ(exact.toUtf8().size(), kFiscalSalesPlainXmlLimit);
    const ZuvJsonMap small = ZuvJsonMap().set("xml", exact).set("id", 7);
    EXPECT_EQ(fiscalSalesTransport(small), small);
    EXPECT_EQ(fiscalSalesTransport(ZuvJsonMap().set("id", 7)), ZuvJsonMap().set("id", 7));
    EXPECT_EQ(fiscalSalesTransport(ZuvJsonMap().set("xml", 5)), ZuvJsonMap().set("xml", 5));

    // One byte over the limit is enough to switch to gzip.
    const QString larger = exact + u'y';
    const ZuvJsonMap sent = fiscalSalesTransport(ZuvJsonMap().set("xml", larger).set("id", 7).set("groups", ZuvJsonList{}));
    // The other arguments keep their order; the two new keys come last.
    EXPECT_EQ(sent.keys(), QStringList({"id", "groups", "xml_gzip", "xml_sha256"}));
    EXPECT_EQ(sent.find("id")->toInteger(), 7);
    // Python's gzip and hashlib read it back to the same text.
    QString error;
    // The raw string leaves the escape in the last line for Python to decode. Strict Base64
    // validation makes stray characters fail the script.
    const QByteArray answer = testing::runPython(QStringLiteral(R"(
import base64, gzip, hashlib, json, sys
sent = json.loads(sys.stdin.read())
plain = gzip.decompress(base64.b64decode(sent['xml_gzip'], validate=True))
print(hashlib.sha256(plain).hexdigest() == sent['xml_sha256'], len(plain), plain.decode('utf-8').endswith('\u0416y'))
)"),
                                                 zuvCompactJson(sent), &error);
    // An empty answer means that Python failed to start or stopped with an error, which is then
    // printed.
    ASSERT_FALSE(answer.isEmpty()) << error.toStdString();
    EXPECT_EQ(answer.trimmed(), QByteArray("True ") + QByteArray::number(kFiscalSalesPlainXmlLimit + 1) + " True");
}

} // namespace
} // namespace zuv
