// The golden preparation requests of testdata/erac/: each is answered, its Base64 and SHA-256 are
// checked with python3's, its XML is validated against the UBL 2.1 schemas and every figure worked
// out by hand beside it is found in the XML.
#include "erac/erac_encoding.h"
#include "erac/erac_test_support.h"
#include "erac/zuv_invoice_generation.h"
#include "testing/zuv_test_support.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace zuv;
using namespace zuv::erac_test;

namespace {

class ZuvInvoiceGolden : public testing::TestWithParam<const char*>
{};

} // namespace

TEST_P(ZuvInvoiceGolden, AnswersValidUblWithTheWorkedFigures)
{
    const QJsonObject fixture =
        readFixture(test::sourceDir() + QStringLiteral("/testdata/erac/%1.json").arg(QLatin1String(GetParam())));
    ASSERT_FALSE(fixture.isEmpty()) << GetParam();
    const QJsonObject answer = ZuvInvoiceGeneration::handle(request(fixture));
    ASSERT_TRUE(answer.value("ok").toBool()) << answer.value("error").toString().toStdString();
    const auto bytes = erac::fromBase64(answer.value("xml").toString().toLatin1());
    ASSERT_TRUE(bytes);

    QTemporaryDir dir;
    const QString xmlPath = dir.filePath(QStringLiteral("invoice.xml"));
    {
        QFile file(xmlPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*bytes);
    }

    // python3's Base64 and SHA-256 of the same bytes.
    QProcess python;
    python.start(QStringLiteral("python3"),
        {QStringLiteral("-c"),
            QStringLiteral("import sys,base64,hashlib; b=open(sys.argv[1],'rb').read(); "
                           "print(base64.b64encode(b).decode()); print(hashlib.sha256(b).hexdigest())"),
            xmlPath});
    ASSERT_TRUE(python.waitForFinished(30000));
    const QStringList lines = QString::fromLatin1(python.readAllStandardOutput()).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(answer.value("xml").toString(), lines[0]);
    EXPECT_EQ(answer.value("sha256").toString(), lines[1]);

    pugi::xml_document document;
    ASSERT_TRUE(document.load_buffer(bytes->constData(), size_t(bytes->size())));
    EXPECT_EQ(ublSchemaErrors(*bytes), QString());

    const QJsonObject expect = fixture.value("expect").toObject();
    ASSERT_FALSE(expect.isEmpty());
    for (auto it = expect.begin(); it != expect.end(); ++it)
        EXPECT_EQ(textAt(document, it.key()), it.value().toString()) << GetParam() << ": " << it.key().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ZuvInvoiceGolden,
    testing::Values("invoice_380", "credit_note_381", "debit_note_383", "advance_386", "final_with_advance",
        "euro_with_rsd_tax", "with_attachment"));
