#include "fiscal/sales/fiscal_sales_transport.h"
#include "fiscal/sales/fiscal_sales_test_support.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace zuv {
namespace {

TEST(FiscalSalesTransport, SendsSmallExportsAsTheyAreAndLargeOnesGzipped)
{
    const QString exact = QString(kFiscalSalesPlainXmlLimit - 2, u'x') + QChar(0x0416); // two UTF-8 bytes
    ASSERT_EQ(exact.toUtf8().size(), kFiscalSalesPlainXmlLimit);
    const QJsonObject small{{"xml", exact}, {"id", 7}};
    EXPECT_EQ(fiscalSalesTransport(small), small);
    EXPECT_EQ(fiscalSalesTransport(QJsonObject{{"id", 7}}), QJsonObject({{"id", 7}}));

    const QString larger = exact + u'y';
    const QJsonObject sent = fiscalSalesTransport(QJsonObject{{"xml", larger}, {"id", 7}});
    EXPECT_FALSE(sent.contains("xml"));
    EXPECT_EQ(sent.value("id").toInt(), 7);
    // Python's gzip and hashlib read it back to the same text.
    QString error;
    const QByteArray answer = testing::runPython(QStringLiteral(R"(
import base64, gzip, hashlib, json, sys
sent = json.loads(sys.stdin.read())
plain = gzip.decompress(base64.b64decode(sent['xml_gzip'], validate=True))
print(hashlib.sha256(plain).hexdigest() == sent['xml_sha256'], len(plain), plain.decode('utf-8').endswith('\u0416y'))
)"),
                                                 QJsonDocument(sent).toJson(QJsonDocument::Compact), &error);
    ASSERT_FALSE(answer.isEmpty()) << error.toStdString();
    EXPECT_EQ(answer.trimmed(), QByteArray("True ") + QByteArray::number(kFiscalSalesPlainXmlLimit + 1) + " True");
}

} // namespace
} // namespace zuv
