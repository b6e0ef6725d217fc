/*
 * Pins down how receipt data is read and how a receipt is prepared for paper, with small JSON
 * values, XML strings and journal texts written out in the tests. The first group calls the lookup
 * functions directly or through fiskReceiptGeneralInfo, which fills several fields from one value.
 * The second checks the split around the QR code, the 42-line blocks and the decoding of stored
 * pictures, and does not start any printing. The tests share no state and can run in any order.
 */
#include "fiscal/receipts_ui/fisk_receipt_lookups.h"

#include "fiscal/receipts_ui/fisk_receipt_print.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace zuv {
namespace {

TEST(FiskReceiptLookups, ValuesAreFoundAtTheTopLevelBeforeDeeperAndNeverInAList)
{
    // QJsonObject keeps its keys sorted, so "inner" comes before "pib_prodavca" and a depth-first
    // walk would return "1". Getting "2" shows that the whole level is tried first, that the
    // "display" wrapper is opened and that its blanks are trimmed.
    const QJsonObject wrapped{{"pib_prodavca", QJsonObject{{"display", " 2 "}}}, {"inner", QJsonObject{{"pib_prodavca", "1"}}}};
    EXPECT_EQ(fiskMapScalar(wrapped, {"pib_prodavca"}), QStringLiteral("2"));
    // A list under the wanted key counts as no value: "3" is passed over and the search goes on
    // into "z".
    const QJsonObject listed{{"pib_prodavca", QJsonArray{"3"}}, {"z", QJsonObject{{"pib_prodavca", "4"}}}};
    EXPECT_EQ(fiskMapScalar(listed, {"pib_prodavca"}), QStringLiteral("4"));
    // An empty "display" and a null "raw" do not end the search inside a wrapper, so "value"
    // supplies the text.
    const QJsonObject pfr{{"pfr", QJsonObject{{"display", ""}, {"raw", QJsonValue()}, {"value", "X-1"}}}};
    EXPECT_EQ(fiskMapScalar(pfr, {"pfr"}), QStringLiteral("X-1"));
    // Blank text counts as missing, which gives the second key its turn.
    EXPECT_EQ(fiskFindStringKey(QJsonObject{{"journal", "   "}, {"Journal", "A"}}, {"journal", "Journal"}), QStringLiteral("A"));
}

// A receipt read from its link keeps its day and its time apart: the view shows both.
TEST(FiskReceiptLookups, TheDateAndTimeOfAReceiptShowTheDay)
{
    // The rows cover a compact day rewritten with dashes, a time filled up with seconds, a full
    // pfr_vreme that wins over datum and keeps its T, and a time without a day, which stands
    // alone.
    const struct
    {
        QJsonObject data;
        const char* shown;
    } cases[] = {
        {{{"datum", "20260305"}, {"vreme", "10:15:00"}}, "2026-03-05 10:15:00"},
        {{{"datum", "2026-03-05"}, {"vreme", "10:15"}}, "2026-03-05 10:15:00"},
        {{{"pfr_vreme", "2026-03-05T10:15:00"}, {"datum", "20260305"}}, "2026-03-05T10:15:00"},
        {{{"vreme", "10:15:00"}}, "10:15:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fiskReceiptGeneralInfo(c.data).dateTime, QString::fromLatin1(c.shown)) << c.shown;
}

TEST(FiskReceiptLookups, XmlElementsAreReadByTheirWrittenNames)
{
    // The pfr text sits in a child named value and is still found. The prefixed t:brojac does not
    // answer to brojac, and tip, whose only text is inside its child a, gives way to the next
    // name.
    const QString xml = QStringLiteral("<r><pfr><value>P-1</value></pfr><t:brojac>9</t:brojac><tip><a>x</a></tip><vrsta_racuna>AP</vrsta_racuna></r>");
    EXPECT_EQ(fiskXmlFirstText(xml, {"pfr"}), QStringLiteral("P-1"));
    EXPECT_EQ(fiskXmlFirstText(xml, {"brojac"}), QString());
    EXPECT_EQ(fiskXmlFirstText(xml, {"tip", "vrsta_racuna"}), QStringLiteral("AP"));
    EXPECT_EQ(fiskRawXmlForView(QStringLiteral("  <a><b>1</b></a>")), QStringLiteral("<a>\n  <b>1</b>\n</a>"));
    EXPECT_EQ(fiskRawXmlForView(QJsonObject{{"raw", "bez xml-a"}}), QString());
    // An XML receipt without a journal is shown as it came, not indented.
    EXPECT_EQ(fiskReceiptTextForView(QStringLiteral("<a><b>1</b></a>"), QStringLiteral("x")), QStringLiteral("<a><b>1</b></a>"));
    EXPECT_EQ(fiskReceiptTextForView(QJsonObject{{"journal", "a\r\nb\r\n\r\n"}}, {}), QStringLiteral("a\nb"));
    // The amount 1.234,5 has a dot for thousands and a decimal comma, and comes out with two
    // decimals. The single code PR yields both the kind and the transaction.
    const FiskGeneralInfo info = fiskReceiptGeneralInfo(QStringLiteral("<r><pfr>P-2</pfr><fnaziv>Maxi</fnaziv><za_uplatu>1.234,5</za_uplatu>"
                                                                       "<tip>PR</tip><url>https://x/v</url></r>"));
    EXPECT_EQ(info.number, QStringLiteral("P-2"));
    EXPECT_EQ(info.sellerName, QStringLiteral("Maxi"));
    EXPECT_EQ(info.amount, QStringLiteral("1 234.50"));
    EXPECT_EQ(info.kind, QStringLiteral("PROMET"));
    EXPECT_EQ(info.transaction, QStringLiteral("REFUNDACIJA"));
    EXPECT_EQ(info.sourceUrl, QStringLiteral("https://x/v"));
}

TEST(FiskReceiptLookups, KindsAndTypeTextsComeFromEveryFormTheDataUses)
{
    // In the row with Copy and PR the invoice type decides the kind, while the receipt type only
    // supplies the missing transaction. An unknown word such as Xyz is kept in upper case instead
    // of being dropped.
    const struct
    {
        const char* invoice;
        const char* transaction;
        const char* type;
        const char* kind;
        const char* trans;
    } cases[] = {
        {"", "", "PP", "PROMET", "PRODAJA"},         {"Normal", "Sale", "", "PROMET", "PRODAJA"},
        {"", "", "Avans — Refundacija", "AVANS", "REFUNDACIJA"}, {"", "", "Обука·Продаја", "OBUKA", "PRODAJA"},
        {"Copy", "", "PR", "KOPIJA", "REFUNDACIJA"}, {"Xyz", "", "", "XYZ", ""},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        // The table holds UTF-8 bytes, Cyrillic and a long dash among them, so reading them as
        // Latin-1 would garble the input.
        const auto kinds = fiscalReceiptKinds(QString::fromUtf8(c.invoice), QString::fromUtf8(c.transaction), QString::fromUtf8(c.type));
        EXPECT_EQ(kinds.first, QString::fromUtf8(c.kind)) << c.type;
        EXPECT_EQ(kinds.second, QString::fromUtf8(c.trans)) << c.type;
    }
    EXPECT_EQ(fiskReceiptTypeForHuman(QStringLiteral("Advance")), QStringLiteral("Avansni račun"));
    EXPECT_EQ(fiskReceiptTypeForHuman(QStringLiteral("KOPIJA REFUNDACIJA")), QStringLiteral("Promet refundacija"));
    EXPECT_EQ(fiskReceiptTypeForHuman(QStringLiteral(" pp ")), QStringLiteral("Promet prodaja"));
    EXPECT_EQ(fiskStringValue(QJsonValue(5)), QStringLiteral("5"));
    EXPECT_EQ(fiskStringValue(QStringLiteral("  ")), QString());
}

TEST(FiskReceiptPrint, TheQrCodeGoesAboveTheLastClosingLine)
{
    const FiskReceiptQrParts lower = fiskSplitReceiptForQr(QStringLiteral("a\r\nb\r\n== kraj fiskalnog računa ==\r\n\r\n"));
    EXPECT_EQ(lower.beforeQr, QStringLiteral("a\nb"));
    EXPECT_EQ(lower.afterQr, QStringLiteral("== kraj fiskalnog računa =="));
    // Both lines count as closing lines, with or without the accent and in any word order. The
    // last one decides, so the first stays above the code and y stays below it.
    const FiskReceiptQrParts two = fiskSplitReceiptForQr(QStringLiteral("KRAJ FISKALNOG RACUNA\nx\nRAČUNA FISKALNOG KRAJ\ny"));
    EXPECT_EQ(two.beforeQr, QStringLiteral("KRAJ FISKALNOG RACUNA\nx"));
    EXPECT_EQ(two.afterQr, QStringLiteral("RAČUNA FISKALNOG KRAJ\ny"));
    const FiskReceiptQrParts none = fiskSplitReceiptForQr(QStringLiteral("samo tekst"));
    EXPECT_EQ(none.beforeQr, QStringLiteral("samo tekst"));
    EXPECT_EQ(none.afterQr, QStringLiteral("======== KRAJ FISKALNOG RAČUNA ========"));
    EXPECT_EQ(fiskSplitReceiptForQr(QString()).afterQr, QStringLiteral("======== KRAJ FISKALNOG RAČUNA ========"));
}

TEST(FiskReceiptPrint, TextIsPrintedInBlocksOfFortyTwoLines)
{
    QStringList lines;
    for (int i = 0; i < 100; ++i)
        lines.append(QString::number(i));
    const QStringList blocks = fiskReceiptTextBlocks(lines.join(u'\n'));
    ASSERT_EQ(blocks.size(), 3);
    EXPECT_EQ(blocks[0].count(u'\n') + 1, 42);
    EXPECT_EQ(blocks[1].count(u'\n') + 1, 42);
    EXPECT_EQ(blocks[2].count(u'\n') + 1, 16);
    EXPECT_TRUE(blocks[2].startsWith(QStringLiteral("84\n")));
    EXPECT_EQ(fiskPrintTitle(QStringLiteral("  ")), QStringLiteral("Fiskalni racun"));
}

TEST(FiskReceiptPrint, AStoredQrRecordIsUsedOnlyWhenItIsAPicture)
{
    // A real PNG is encoded in memory, because the record is accepted only if its bytes load as an
    // image.
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::black);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    EXPECT_EQ(fiskSourceQrBytes(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64())), png);
    EXPECT_EQ(fiskSourceQrBytes(QString::fromLatin1(png.toBase64())), png);
    // Base64 of plain text passes the decoder and fails only as a picture, whereas %%% already
    // fails as Base64.
    EXPECT_FALSE(fiskSourceQrBytes(QString::fromLatin1(QByteArray("nije slika").toBase64())));
    EXPECT_FALSE(fiskSourceQrBytes(QStringLiteral("%%%")));
    EXPECT_FALSE(fiskSourceQrBytes(QString()));
}

} // namespace
} // namespace zuv
