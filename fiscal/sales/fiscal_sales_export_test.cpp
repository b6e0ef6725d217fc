/*
 * Feeds generated export texts to the reader and compares the records, messages and limits it
 * gives back. Two helpers reduce a read to one string, which lets a table of single changes be
 * checked in both strict and reviewing mode. Further tests cover whole-file refusals, size, count
 * and depth limits, and the worker form. The last part has external Python scripts produce an
 * export and judge it independently, then compares their verdict with the reader's.
 */
#include "fiscal/sales/fiscal_sales_export.h"
#include "fiscal/sales/fiscal_sales_test_support.h"
#include "legacy/interpreter/zuv_number.h"
#include "testing/zuv_test_support.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using testing::exportXml;
using testing::LineSpec;
using testing::ReceiptSpec;
using testing::TaxSpec;

// Gives the message of a refused read, or "(read)" when it succeeded, so an unexpected success
// shows up as a plain text mismatch. Other exception types are not caught and fail the test.
QString failureOf(const QString& xml, bool reviewing = false)
{
    try {
        FiscalSalesExport::read(xml, reviewing);
    } catch (const FiscalSalesFormatError& error) {
        return error.message();
    }
    return QStringLiteral("(read)");
}

// What a reviewing read says of one receipt: its reason, or "ok".
QString verdictOf(const ReceiptSpec& receipt)
{
    const FiscalSalesExport e = FiscalSalesExport::readReviewed(exportXml({receipt}));
    // The export holds one receipt, so the first issue is also the only possible one.
    return e.issues.isEmpty() ? QStringLiteral("ok") : e.issues.constFirst().reason;
}

TEST(FiscalSalesExport, ReadsAReceiptIntoItsRecord)
{
    ReceiptSpec r;
    // Chosen to need rounding: 2 times 49.9975 is 99.995, which must become 100.00 in the line and
    // the total alike, and the tax of 16.666 becomes 16.67.
    r.total = "99.995";
    r.lines[0].quantity = "2.000";
    r.lines[0].total = "99.995";
    r.lines[0].unitPrice = "49.9975";
    r.taxes[0].amount = "16.666";
    // Left empty so that the payments are not compared; the spec's own payment does not add up to
    // 100.00, as a case in the table below shows.
    r.paymentsAmount = "";
    r.buyerTin = "10:123456789";
    r.extra = "<VerificationUrl>https://suf.example.invalid/v/?vl=A1</VerificationUrl>";
    const QString xml = exportXml({r});
    const FiscalSalesExport e = FiscalSalesExport::read(xml);
    ASSERT_EQ(e.invoices.size(), 1);
    const FiscalReceipt& got = e.invoices[0];
    EXPECT_EQ(got.pfr, "AB12CD34-EF56GH78-100");
    EXPECT_EQ(got.cashPrefix, "AB12CD34");
    EXPECT_EQ(got.signedBy, "EF56GH78");
    EXPECT_EQ(got.dateTime, "2024-03-05T07:05:09.000");
    EXPECT_EQ(got.date, "2024-03-05");
    EXPECT_EQ(got.invoiceType, "PROMET");
    EXPECT_EQ(got.transactionType, "PRODAJA");
    EXPECT_EQ(got.gross, "100.00");
    EXPECT_EQ(got.buyerId, "10:123456789");
    ASSERT_EQ(got.lines.size(), 1);
    EXPECT_EQ(got.lines[0].quantity, "2");
    EXPECT_EQ(got.lines[0].gross, "100.00");
    EXPECT_EQ(got.lines[0].rate, "20");
    EXPECT_EQ(got.lines[0].category, "ECAL");
    EXPECT_EQ(got.taxes[0].tax, "16.67");
    EXPECT_EQ(got.verificationUrl, "https://suf.example.invalid/v/?vl=A1");
    EXPECT_FALSE(got.verificationQrCode.has_value());
    // The receipt's XML must start directly with its first field: printing may not add line breaks
    // or indentation.
    EXPECT_TRUE(got.sourceXml.startsWith("<Invoice><InvoiceNumber>AB12CD34-EF56GH78-100</InvoiceNumber>"));
    EXPECT_TRUE(got.sourceXml.endsWith("</Invoice>"));
    EXPECT_EQ(e.xmlHash, QString::fromLatin1(QCryptographicHash::hash(xml.toUtf8(), QCryptographicHash::Sha256).toHex()));
    // The wire form keeps the record's key order.
    EXPECT_EQ(got.toJson().keys().mid(0, 4), QStringList({"pfr", "cash_prefix", "signed_by", "tin"}));
    // The receipts have no comparison of their own, so the round trip is judged on the JSON: a key
    // that fromJson forgets would come back empty and differ.
    EXPECT_EQ(FiscalReceipt::fromJson(got.toJson()).toJson(), got.toJson());
}

TEST(FiscalSalesExport, ChecksEveryReceiptWithItsOwnMessage)
{
    // Starts from a default receipt and applies one change, so a case's message can be put down to
    // that change alone.
    const auto with = [](auto change) {
        ReceiptSpec r;
        change(r);
        return r;
    };
    const QString p = "AB12CD34-EF56GH78-100";
    // The unchanged receipt comes first and must pass; without that, the failures below would
    // prove little. Pairs around a limit, such as a rate of 100 and one of 100.01, fix on which
    // side the limit itself falls.
    const std::vector<std::pair<ReceiptSpec, QString>> cases = {
        {with([](ReceiptSpec&) {}), "ok"},
        {with([](ReceiptSpec& r) { r.pfr = "AB12CD3-EF56GH78-100"; }), "Neispravan PFR broj: AB12CD3-EF56GH78-100"},
        {with([](ReceiptSpec& r) { r.pfr = "AB12CD34-EF56GH78-10A"; }), "Neispravan PFR broj: AB12CD34-EF56GH78-10A"},
        {with([](ReceiptSpec& r) { r.pfr = ""; }), "Neispravan PFR broj: "},
        {with([](ReceiptSpec& r) { r.requestedBy = "XXXXXXXX"; }), "PFR broj i identifikatori nisu usaglašeni: " + p},
        {with([](ReceiptSpec& r) { r.signedBy = "EF56GH78"; r.requestedBy = "AB12CD34"; }), "ok"},
        {with([](ReceiptSpec& r) { r.tin = "12345678"; }), "Nedostaje ispravan PIB prodavca za " + p + "."},
        {with([](ReceiptSpec& r) { r.time = "5.3.2024. 07:05:09"; }), "Neispravno PFR vreme: " + p},
        {with([](ReceiptSpec& r) { r.time = "05.03.2024 07:05:09"; }), "Neispravno PFR vreme: " + p},
        {with([](ReceiptSpec& r) { r.time = "29.02.2023. 10:00:00"; }), "Neispravno vreme: " + p},
        {with([](ReceiptSpec& r) { r.time = "29.02.2024. 10:00:00"; }), "ok"},
        {with([](ReceiptSpec& r) { r.time = "05.03.2024. 24:00:00"; }), "Neispravno vreme: " + p},
        {with([](ReceiptSpec& r) { r.time = "00.03.2024. 10:00:00"; }), "Neispravno vreme: " + p},
        // A time the summer-time change skips is still the time the register printed.
        {with([](ReceiptSpec& r) { r.time = "31.03.2024. 2:30:00"; }), "ok"},
        {with([](ReceiptSpec& r) { r.taxes[0].rate = "100"; }), "ok"},
        {with([](ReceiptSpec& r) { r.taxes[0].rate = "100.01"; }), "Neispravan porez: " + p},
        {with([](ReceiptSpec& r) { r.taxes[0].rate = "-1"; }), "Neispravan porez: " + p},
        {with([](ReceiptSpec& r) { r.taxes[0].amount = "-0.01"; }), "Neispravan porez: " + p},
        {with([](ReceiptSpec& r) { r.lines[0].labels = {}; }), "Stavka ima više ili nema poreskih oznaka: " + p + ". Potreban je izbor."},
        {with([](ReceiptSpec& r) { r.lines[0].labels = {"Ђ", "Е"}; }), "Stavka ima više ili nema poreskih oznaka: " + p + ". Potreban je izbor."},
        {with([](ReceiptSpec& r) { r.lines[0].labels = {"Е"}; }), "Poreska oznaka stavke nije jednoznačna: " + p},
        {with([](ReceiptSpec& r) { r.taxes.push_back(TaxSpec{}); }), "Poreska oznaka stavke nije jednoznačna: " + p},
        {with([](ReceiptSpec& r) { r.lines[0].quantity = "-1"; }), "Negativna količina, cena ili iznos: " + p},
        {with([](ReceiptSpec& r) { r.lines[0].quantity = "0"; r.lines[0].unitPrice = "0"; }), "ok"},
        {with([](ReceiptSpec& r) { r.lines.clear(); }), "Račun nema stavke: " + p},
        {with([](ReceiptSpec& r) {
             // Three lines of 33.33 add up to 99.99, one hundredth below the stated total; no
             // tolerance is granted.
             r.lines = {LineSpec{}, LineSpec{}, LineSpec{}};
             for (LineSpec& l : r.lines) l.total = "33.33";
             r.total = "100.00";
         }),
         "Zbir stavki ne odgovara računu: " + p},
        {with([](ReceiptSpec& r) { r.paymentsAmount = "100.00"; }), "Plaćanja nisu usaglašena: " + p},
        {with([](ReceiptSpec& r) { r.paymentsAmount = ""; r.payments[0].amount = "1.00"; }), "ok"},
        {with([](ReceiptSpec& r) { r.payments[0].amount = "120,00"; }), "Neispravan broj: 120,00"},
    };
    for (const auto& [receipt, expected] : cases) {
        // Names the case in the output, since the checks in the loop share the same source lines.
        SCOPED_TRACE(expected.toStdString());
        EXPECT_EQ(verdictOf(receipt), expected);
        // A strict read fails with the same message.
        if (expected != "ok") {
            // Passing cases are left out here because failureOf would answer "(read)" for them,
            // not "ok".
            EXPECT_EQ(failureOf(exportXml({receipt})), expected);
        }
    }
}

TEST(FiscalSalesExport, RepeatedNumbersAreLeftOutWhenReviewingAndFailAStrictRead)
{
    ReceiptSpec a;
    ReceiptSpec b;
    b.pfr = "AB12CD34-EF56GH78-101";
    // The first two receipts share the default number and the third has its own.
    const QString xml = exportXml({a, a, b});
    const FiscalSalesExport e = FiscalSalesExport::readReviewed(xml);
    // Both holders of the repeated number are left out, the first as well, because reviewing
    // counts the numbers before it checks any receipt.
    ASSERT_EQ(e.invoices.size(), 1);
    EXPECT_EQ(e.invoices[0].pfr, b.pfr);
    ASSERT_EQ(e.issues.size(), 2);
    EXPECT_EQ(e.issues[0].reason, "Ponovljen PFR broj u XML-u: AB12CD34-EF56GH78-100");
    // Issues carry the field texts of the XML, here as written in the receipt.
    EXPECT_EQ(e.issues[0].gross, "120.00");
    EXPECT_EQ(e.issues[0].tin, "100000001");
    // A strict read has accepted the first receipt by then and fails on the second.
    EXPECT_EQ(failureOf(xml), "Ponovljen PFR broj u XML-u: AB12CD34-EF56GH78-100");
}

TEST(FiscalSalesExport, RefusesWholeFilesItCannotTake)
{
    ReceiptSpec r;
    const QString one = testing::receiptXml(r);
    EXPECT_EQ(failureOf("<!doctype x><ArrayOfInvoice>" + one + "</ArrayOfInvoice>"), "XML sa spoljnim definicijama nije dozvoljen.");
    // The scan works on the raw text before parsing, so a declaration inside a comment is refused
    // too.
    EXPECT_EQ(failureOf("<ArrayOfInvoice><!-- <!ENTITY x 'y'> -->" + one + "</ArrayOfInvoice>"), "XML sa spoljnim definicijama nije dozvoljen.");
    EXPECT_EQ(failureOf("<ArrayOfInvoices>" + one + "</ArrayOfInvoices>"), "Nije prepoznat poreski izvoz ArrayOfInvoice.");
    EXPECT_EQ(failureOf("<ArrayOfInvoice></ArrayOfInvoice>"), "XML mora sadržati 1–100000 računa.");
    // Reviewing is switched on to show that a foreign element ends the read in that mode as well
    // and is not listed as an issue.
    EXPECT_EQ(failureOf("<ArrayOfInvoice>" + one + "<Note/></ArrayOfInvoice>", true), "Nepoznat zapis u poreskom izvozu.");
    // The closing tag is missing. Only the start of the message is compared, as the rest holds the
    // byte position and the parser's own wording.
    EXPECT_TRUE(failureOf("<ArrayOfInvoice>" + one).startsWith("Neispravan XML"));
    // A prefixed root and prefixed receipts are the same export.
    QString prefixed = "<a:ArrayOfInvoice xmlns:a=\"urn:x\">" + one + "</a:ArrayOfInvoice>";
    // The closing bracket in the pattern keeps InvoiceNumber and other longer names untouched;
    // just the receipt element gets the prefix, its fields do not.
    prefixed.replace("<Invoice>", "<a:Invoice>").replace("</Invoice>", "</a:Invoice>");
    EXPECT_EQ(FiscalSalesExport::read(prefixed).invoices.size(), 1);
    EXPECT_TRUE(FiscalSalesExport::recognizes(prefixed));
    // Every receipt failing: reviewing gives an empty export, strict the first message.
    ReceiptSpec bad;
    // One invalid tax number is enough to leave the reviewing read without any accepted receipt.
    bad.tin = "x";
    const FiscalSalesExport none = FiscalSalesExport::readReviewed(exportXml({bad}));
    EXPECT_TRUE(none.invoices.isEmpty());
    EXPECT_EQ(none.issues.size(), 1);
}

TEST(FiscalSalesExport, TakesExactlyThirtyMillionBytes)
{
    ReceiptSpec r;
    const QString head = "<ArrayOfInvoice>" + testing::receiptXml(r) + "<!--";
    const QString tail = "--></ArrayOfInvoice>";
    // Head and tail are measured in UTF-8 because the limit counts bytes. Each filler 'x' is one
    // byte, so the text lands exactly on the limit, and as the filler sits in a comment it does
    // not affect the receipt.
    const qsizetype fill = kFiscalSalesMaxBytes - head.toUtf8().size() - tail.toUtf8().size();
    const QString exact = head + QString(fill, u'x') + tail;
    ASSERT_EQ(exact.toUtf8().size(), kFiscalSalesMaxBytes);
    EXPECT_EQ(FiscalSalesExport::read(exact).invoices.size(), 1);
    // A single byte more is refused, so the limit itself still belongs to the accepted range.
    EXPECT_EQ(failureOf(head + QString(fill + 1, u'x') + tail), "XML fiskalne prodaje je prevelik (30 MB).");
    // 20,000,000 Cyrillic characters are recognised but too large to read.
    const QString cyrillic = "<ArrayOfInvoice><!--" + QString(20'000'000, QChar(0x0416)) + "--></ArrayOfInvoice>";
    // Each of these letters takes one UTF-16 unit but two bytes in UTF-8: about 20 million units
    // stay within the bound of recognizes, while about 40 million bytes exceed that of read.
    EXPECT_TRUE(FiscalSalesExport::recognizes(cyrillic));
    EXPECT_EQ(failureOf(cyrillic), "XML fiskalne prodaje je prevelik (30 MB).");
}

TEST(FiscalSalesExport, RefusesMoreThanAHundredThousandReceiptsBeforeReadingAny)
{
    // Bare elements: the count is checked before any receipt is looked at.
    QString xml = "<ArrayOfInvoice>";
    // Each "<Invoice/>" has 10 characters and the two root tags 33 together, so the text grows
    // without being reallocated.
    xml.reserve(100'001 * 10 + 40);
    for (int i = 0; i < 100'001; ++i)
        xml += "<Invoice/>";
    xml += "</ArrayOfInvoice>";
    // Reviewing makes the order visible: if the receipts were checked first, each would become an
    // issue for its missing number and the read would return normally.
    EXPECT_EQ(failureOf(xml, true), "XML mora sadržati 1–100000 računa.");
}

TEST(FiscalSalesExport, RefusesDeepNestingQuicklyAndRecognisesNoSuchExport)
{
    // A field's joined text once recursed per level and ran off the stack from 180,000 levels on.
    const QString deep = QString::fromUtf8(test::nestedXml(400000, "x", "<ArrayOfInvoice><Invoice><InvoiceNumber>",
                                                           "</InvoiceNumber></Invoice></ArrayOfInvoice>"));
    // Both modes run the same counting pass, which already reads InvoiceNumber, so in both the
    // depth has to be refused before it.
    for (const bool reviewing : {false, true}) {
        // Created anew in each round, so the time and memory of one mode are not charged to the
        // other.
        const test::CostProbe probe;
        EXPECT_EQ(failureOf(deep, reviewing), "Neispravan XML: previše ugnježdenih elemenata (najviše 256).");
        EXPECT_LT(probe.elapsedMs(), 1000);
        // 100 << 20 is 104,857,600 bytes, or 100 MiB.
        EXPECT_LT(probe.peakGrowthBytes(), 100 << 20);
    }
    EXPECT_FALSE(FiscalSalesExport::recognizes(deep));
}

TEST(FiscalSalesExport, TakesTheVerificationLinkFromAQrFieldAndKeepsOtherQrText)
{
    ReceiptSpec link;
    // The address element is present but empty, so the link in the QR field has to take its place.
    link.extra = "<VerificationUrl></VerificationUrl><QRCode>https://suf.example.invalid/v/?vl=B2</QRCode>";
    ReceiptSpec text;
    // A second number is needed, as a strict read would refuse the repeat.
    text.pfr = "AB12CD34-EF56GH78-101";
    text.extra = "<QRCode>QR-TEXT-123</QRCode>";
    const FiscalSalesExport e = FiscalSalesExport::read(exportXml({link, text}));
    EXPECT_EQ(e.invoices[0].verificationUrl, "https://suf.example.invalid/v/?vl=B2");
    // A link is stored once, as the address, and not repeated as QR text.
    EXPECT_FALSE(e.invoices[0].verificationQrCode.has_value());
    EXPECT_EQ(e.invoices[1].verificationUrl, "");
    EXPECT_EQ(e.invoices[1].verificationQrCode.value_or(""), "QR-TEXT-123");
    // Two receipts of one register give a single prefix.
    EXPECT_EQ(e.cashPrefixes(), QStringList({"AB12CD34"}));
}

TEST(FiscalSalesExport, RecognisesOnlyAnExport)
{
    // No receipts are needed to be recognised, though a read of the same text fails on the count.
    EXPECT_TRUE(FiscalSalesExport::recognizes("<ArrayOfInvoice/>"));
    EXPECT_FALSE(FiscalSalesExport::recognizes("<Invoice/>"));
    EXPECT_FALSE(FiscalSalesExport::recognizes("not xml"));
    EXPECT_FALSE(FiscalSalesExport::recognizes("<!DOCTYPE a><ArrayOfInvoice/>"));
}

TEST(FiscalSalesExport, ReadsOnAWorkerAndDeliversItsFailure)
{
    ReceiptSpec r;
    QFuture<FiscalSalesRead> good = FiscalSalesExport::readAsync(exportXml({r}));
    good.waitForFinished();
    ASSERT_TRUE(good.result().result.has_value());
    EXPECT_EQ(good.result().result->invoices.size(), 1);
    // The refusal arrives as a value in the future, so taking the result does not throw.
    QFuture<FiscalSalesRead> bad = FiscalSalesExport::readAsync("<Other/>");
    bad.waitForFinished();
    EXPECT_FALSE(bad.result().result.has_value());
    EXPECT_EQ(bad.result().error, "Nije prepoznat poreski izvoz ArrayOfInvoice.");
}

} // namespace
} // namespace zuv

namespace zuv {
namespace {

QString fixtureScript(const char* name)
{
    return test::sourceDir() + QStringLiteral("/testdata/fiscal_sales/") + QString::fromLatin1(name);
}

// Generates an export with the fixture generator, reads it, and has the independent oracle say
// what it accepts and leaves out.
void expectOracleAgrees(const QStringList& generatorArguments)
{
    // The directory and the export in it are removed when the function returns, also after a
    // failed ASSERT. Such a failure leaves this helper alone; the calling test goes on with its
    // next call.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("export.xml"));
    QProcess generator;
    generator.start(QStringLiteral("python3"), QStringList{fixtureScript("make_export.py"), file} + generatorArguments);
    // Waits up to 120,000 ms, two minutes. The answer is also false if python3 could not be
    // started.
    ASSERT_TRUE(generator.waitForFinished(120000));
    // The script's error output is attached, since the exit code alone would not explain the
    // failure.
    ASSERT_EQ(generator.exitCode(), 0) << generator.readAllStandardError().toStdString();
    QProcess oracle;
    oracle.start(QStringLiteral("python3"), {fixtureScript("oracle.py"), file});
    ASSERT_TRUE(oracle.waitForFinished(120000));
    ASSERT_EQ(oracle.exitCode(), 0) << oracle.readAllStandardError().toStdString();
    // Output that is not a JSON object gives an empty one here, and the comparisons below then
    // fail on the missing gross.
    const QJsonObject expected = QJsonDocument::fromJson(oracle.readAllStandardOutput()).object();

    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // Read in reviewing mode, because a strict read would stop at the first bad receipt and leave
    // nothing to compare.
    const FiscalSalesExport e = FiscalSalesExport::readReviewed(QString::fromUtf8(in.readAll()));
    QJsonArray accepted;
    ZuvNumber gross;
    for (const FiscalReceipt& r : e.invoices) {
        accepted.append(r.pfr);
        gross = gross + ZuvNumber::parse(r.gross);
    }
    QJsonArray excluded;
    for (const FiscalExcludedReceipt& x : e.issues)
        excluded.append(QJsonArray{x.pfr, x.reason});
    // Array comparison includes the order, so the reader and the oracle must list the receipts in
    // the same sequence, with the same message for each one left out.
    EXPECT_EQ(accepted, expected.value("accepted").toArray());
    EXPECT_EQ(excluded, expected.value("excluded").toArray());
    // The sum covers the accepted receipts and is compared as text with two decimals.
    EXPECT_EQ(gross.fixed(2), expected.value("gross").toString());
}

TEST(FiscalSalesExport, AgreesWithTheOracleOnEveryFixture)
{
    // The first run includes receipts that have to be refused, the second uses prefixed element
    // names and another seed; both go through the same comparison.
    expectOracleAgrees({"--receipts", "800", "--faults"});
    expectOracleAgrees({"--receipts", "300", "--prefixed", "--seed", "2"});
}

} // namespace
} // namespace zuv
