/*
 * Checks the receipt readers against fixed examples: amounts, type texts, buyer identity, dates,
 * posting links, JSON layout and the verification prefix. Receipts are built both from JSON
 * objects and from local column values, since the two forms take different paths through
 * FiskReceipt and have to answer alike. Amounts are compared with Python's decimal arithmetic as
 * well as with written results, so that test needs a Python that runs. The last test writes to the
 * application's QSettings and removes its key again.
 */
#include "fiscal/receipts/fisk_receipt.h"
#include "fiscal/sales/fiscal_sales_test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>

#include <gtest/gtest.h>

namespace zuv {
namespace {

TEST(FiskReceipt, AmountsAreWrittenFromExactDecimals)
{
    // A comma makes the dots grouping marks, so "1.234,5" reads as 1234.5; without one a second
    // dot fails the number pattern and "1.234.567" comes back as it came. Letters are stripped
    // only when there is no comma: "RSD 12.5" gives 12.50, "RSD 12,5" stays. "-0.001" has three
    // decimals, so it takes the general reading, which keeps the sign of the unrounded amount.
    const struct
    {
        QJsonValue value;
        const char* expected;
    } cases[] = {
        {QJsonValue("1234567.891"), "1 234 567.89"},
        {QJsonValue("1.234,5"), "1 234.50"},
        {QJsonValue(-1000), "-1 000.00"},
        {QJsonValue("1.234.567"), "1.234.567"},
        {QJsonValue("RSD 12.5"), "12.50"},
        {QJsonValue("RSD 12,5"), "RSD 12,5"},
        {QJsonValue(0), "0.00"},
        {QJsonValue("-0.001"), "-0.00"},
        {QJsonValue("  "), ""},
        {QJsonValue(), ""},
        {QJsonValue("0.005"), "0.01"},
        // A double would make this ...2.01; the exact decimal rounds the half up.
        {QJsonValue("2.005"), "2.01"},
        {QJsonValue("99999999999999999.995"), "100 000 000 000 000 000.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatFiscalAmount(c.value), QString::fromUtf8(c.expected)) << c.value.toString().toStdString();
    // More digits than an amount can hold (a verification page may say anything): shown as written,
    // never an exception out of the receipt's view.
    for (const QString& huge : {QStringLiteral("2.") + QString(1200, u'5'), QStringLiteral("1 234,") + QString(1200, u'1'),
                                QStringLiteral("RSD 7.") + QString(1200, u'0') + u'1'})
        EXPECT_EQ(formatFiscalAmount(QJsonValue(huge)), huge.trimmed()) << huge.left(12).toStdString();
}

// An amount that arrives as a JSON number or as text is read as the decimal its sender wrote,
// never as the nearest double's 17 digits: the text and the two-decimal form are python's decimal
// of the same literal, halves away from zero.
TEST(FiskReceipt, AmountsFromJsonNumbersAndTextsAreThoseOfTheirLiterals)
{
    // The same strings serve as JSON here and as input lines for the script; the last two carry
    // their quotes, and both sides unwrap them before reading.
    const QStringList literals{QStringLiteral("12.3"),     QStringLiteral("2.675"),   QStringLiteral("0.1"),         QStringLiteral("1.005"),
                               QStringLiteral("-2.675"),   QStringLiteral("1234567.125"), QStringLiteral("0.3"),     QStringLiteral("100"),
                               QStringLiteral("-0.005"),   QStringLiteral("99999999.995"), QStringLiteral("\"2.675\""), QStringLiteral("\"12.30\"")};
    QStringList mine;
    for (const QString& literal : literals) {
        // A QJsonDocument holds an object or an array at its top, so the bare literal is wrapped
        // in an array and taken out again.
        const QJsonValue value = QJsonDocument::fromJson(("[" + literal + "]").toUtf8()).array().at(0);
        // Both forms go in one line, so 2.675 must give "2.675|2.68" and -0.005 must give
        // "-0.005|-0.01".
        mine.append(fiskValueText(value) + u'|' + formatFiscalAmount(value));
    }
    QString error;
    const QByteArray answer = zuv::testing::runPython(QStringLiteral(R"(
import json, sys
from decimal import Decimal, ROUND_HALF_UP
for literal in sys.stdin.read().split('\n'):
    text = json.loads(literal) if literal.startswith('"') else literal
    d = Decimal(text)
    q = d.quantize(Decimal('0.01'), rounding=ROUND_HALF_UP)
    sign = '-' if d < 0 else ''
    whole, frac = format(abs(q), 'f').split('.')
    groups = []
    while len(whole) > 3:
        groups.insert(0, whole[-3:])
        whole = whole[:-3]
    groups.insert(0, whole)
    print(text + '|' + sign + ' '.join(groups) + '.' + frac)
)"),
                                                      literals.join(u'\n').toUtf8(), &error);
    // Without this stop, a script that did not run would show up as a wrong list of amounts
    // instead of its own error.
    ASSERT_FALSE(answer.isEmpty()) << error.toStdString();
    // Trimming drops the line break after the last print, which would otherwise add an empty entry
    // to the split list.
    EXPECT_EQ(mine, QString::fromUtf8(answer).trimmed().split(u'\n'));
}

// Amounts as the server stores them are written without the general reading: the same text as
// that reading gives for the same amount with blanks around it.
TEST(FiskReceipt, PlainAmountsReadAsTheGeneralForm)
{
    // Leading zeros go, but one digit stays before the point: "007.5" gives "7.50" and "-000"
    // gives "0.00". A minus survives only when some digit is not zero, as in "-0.01".
    const struct
    {
        const char* value;
        const char* expected;
    } cases[] = {
        {"1234.50", "1 234.50"}, {"-1234567.8", "-1 234 567.80"}, {"007.5", "7.50"}, {"0", "0.00"},
        {"-0", "0.00"},          {"-0.00", "0.00"},             {"-0.01", "-0.01"}, {"999", "999.00"},
        {"1000", "1 000.00"},    {"123456", "123 456.00"},      {"0.10", "0.10"},   {"-000", "0.00"},
    };
    for (const auto& c : cases) {
        const QString value = QString::fromUtf8(c.value);
        const QString expected = QString::fromUtf8(c.expected);
        EXPECT_EQ(formatFiscalAmount(value), expected) << c.value;
        // The leading blank is neither a minus nor a digit, so plainAmount gives up at once and
        // the amount goes through ZuvNumber.
        EXPECT_EQ(formatFiscalAmount(u' ' + value + u' '), expected) << c.value;
    }
    // Neither plain nor a number: left to the general reading.
    for (const char* other : {"5.", ".5", "-", "1.234", "+5", "1e3", "12.3a"})
        EXPECT_EQ(formatFiscalAmount(QString::fromUtf8(other)), formatFiscalAmount(QStringLiteral(" ") + QString::fromUtf8(other)))
            << other;
}

// A receipt read from the local table answers as the same row made into JSON.
TEST(FiskReceipt, LocalRowsAnswerAsTheirJsonForm)
{
    const QStringList& columns = fiskLocalColumns();
    // The indexing by Column below, and in FiskReceipt itself, holds only while the enum and the
    // list of names have the same length.
    ASSERT_EQ(columns.size(), qsizetype(FiskReceipt::ColumnCount));
    QStringList values;
    // Each value carries its column's name, so a value read from the wrong place cannot pass for
    // the right one.
    for (const QString& c : columns)
        values.append(c + QStringLiteral("-value"));
    // A null text stands for a NULL column; row() turns it into an empty text, which the expected
    // object below repeats.
    values[FiskReceipt::Jbkjs] = QString();
    values[FiskReceipt::Datum] = QStringLiteral("20260314");
    values[FiskReceipt::Tip] = QStringLiteral("PR");
    values[FiskReceipt::Iznos] = QStringLiteral("-10.5");
    const FiskReceipt local = FiskReceipt::fromLocalValues(values);

    QJsonObject expectedRow;
    for (int i = 0; i < columns.size(); ++i)
        expectedRow.insert(columns[i], values[i].isNull() ? QStringLiteral("") : values[i]);
    EXPECT_EQ(local.row(), expectedRow);
    const FiskReceipt fromJson(expectedRow);
    // The local receipt searches the column list while the other looks in its JSON. For jbkjs one
    // gives a null text and the other an empty one, which QString compares as equal.
    for (const QString& c : columns)
        EXPECT_EQ(local.s(c.toLatin1().constData()), fromJson.s(c.toLatin1().constData())) << c.toStdString();
    // A local row knows no names beyond its columns, so posting links can reach it only inside
    // raw_json.
    EXPECT_EQ(local.s("posting_links"), QString());
    EXPECT_EQ(local.pfr(), QStringLiteral("pfr-value"));
    EXPECT_EQ(local.fpib(), fromJson.fpib());
    EXPECT_EQ(local.fnaziv(), fromJson.fnaziv());
    EXPECT_EQ(local.rawJson(), fromJson.rawJson());
    EXPECT_EQ(local.url(), fromJson.url());
    EXPECT_EQ(local.vreme(), fromJson.vreme());
    EXPECT_EQ(local.jbkjs(), QString());
    EXPECT_EQ(local.tipText(), QStringLiteral("Promet refundacija"));
    EXPECT_EQ(local.datumVreme(), QStringLiteral("14.03.2026 vreme-value"));
    EXPECT_EQ(formatFiscalAmount(local.iznos()), QStringLiteral("-10.50"));
    // Copies share the row.
    const FiskReceipt copy = local;
    // The addresses are compared, not the contents: row() returns a reference into the data both
    // copies hold, and the JSON form is made there once.
    EXPECT_EQ(&copy.row(), &local.row());
}

TEST(FiskReceipt, PostingLinksOfALocalRow)
{
    QStringList values(FiskReceipt::ColumnCount);
    // Only raw_json changes between calls; the other columns stay null. A receipt takes its own
    // copy of the list, so a later call does not alter an earlier receipt.
    const auto withRaw = [&](const char* raw) {
        values[FiskReceipt::RawJson] = QString::fromUtf8(raw);
        return FiskReceipt::fromLocalValues(values);
    };
    EXPECT_FALSE(withRaw("").posted());
    EXPECT_FALSE(withRaw(R"({"pfr":"A-B-1","za_uplatu":"1.00"})").posted());
    // With neither vnal nor nalog given, the "Nalog" part is left out together with its separator.
    EXPECT_EQ(withRaw(R"({"posting_links":[{"app":"R","vrsta":"KA","sifoj":"01","broj":"7"}]})").postingDescription(),
              QStringLiteral("Robno · Dokument: KA 01/7"));
    // The key written through escapes is the same key.
    EXPECT_TRUE(withRaw(R"({"posting\u005flinks":[{"app":"F"}]})").posted());
}

TEST(FiskReceipt, TypeTexts)
{
    // Blanks and case do not matter for a known code. An unknown one comes back trimmed but in its
    // own case, and a blank one gives "-".
    const char* const cases[][2] = {{" pp ", "Promet prodaja"}, {"KR", "Kopija refundacija"}, {"RR", "Predračun refundacija"},
                                    {" Xy ", "Xy"},             {"", "-"},                    {"   ", "-"}};
    for (const auto& c : cases)
        EXPECT_EQ(fiskTipText(QString::fromUtf8(c[0])), QString::fromUtf8(c[1])) << c[0];
    EXPECT_EQ(FiskReceipt(QJsonObject{{"tip", "op"}}).tipText(), QStringLiteral("Obuka prodaja"));
}

TEST(FiskReceipt, BuyerIdentity)
{
    // The columns are the input text, then the expected type code, PIB and JBKJS. Further parts
    // stay joined by a colon ("12345:9"), and a single leading digit does not count as a type
    // code: "1:101010101" gives "1" as the PIB.
    const char* const cases[][4] = {
        {"10:101010101", "10", "101010101", ""},
        {"ID: 12:101010101:12345", "12", "101010101", "12345"},
        {"id:12 : 101010101 : 12345 : 9", "12", "101010101", "12345:9"},
        {"101010101", "", "101010101", ""},
        {"1:101010101", "", "1", "101010101"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        const FiscalBuyerIdentity id = FiscalBuyerIdentity::read({{"id_kupca", QString::fromUtf8(c[0])}});
        EXPECT_EQ(id.typeCode, QString::fromUtf8(c[1])) << c[0];
        EXPECT_EQ(id.pib, QString::fromUtf8(c[2])) << c[0];
        EXPECT_EQ(id.jbkjs, QString::fromUtf8(c[3])) << c[0];
    }
    // An object without id_kupca must read as an empty identity.
    EXPECT_EQ(FiscalBuyerIdentity::read({}).pib, QString());
}

TEST(FiskReceipt, DateTimeAndSupplier)
{
    // Eight characters are cut up by position: "20260314" gives 14, 03 and 2026.
    EXPECT_EQ(FiskReceipt({{"datum", "20260314"}}).datumVreme(), QStringLiteral("14.03.2026"));
    EXPECT_EQ(FiskReceipt({{"datum", "20260314"}, {"vreme", "10:15:00"}}).datumVreme(), QStringLiteral("14.03.2026 10:15:00"));
    // Ten characters go through zuvDateTimeDisplay instead; the blank time is trimmed away, so no
    // separator is left at the end.
    EXPECT_EQ(FiskReceipt({{"datum", "2026-03-14"}, {"vreme", " "}}).datumVreme(), QStringLiteral("14.03.2026"));
    EXPECT_EQ(FiskReceipt({{"vreme", "08:00"}}).datumVreme(), QStringLiteral("08:00"));

    EXPECT_EQ(FiskReceipt({{"fnaziv", " Maxi "}}).dobavljac(), QStringLiteral("Maxi"));
    EXPECT_EQ(FiskReceipt({{"fpib", "100"}, {"fnaziv", "Maxi"}}).dobavljac(), QStringLiteral("100, Maxi"));
    // A JSON null reads as empty text, so the comma that joins number and name is left out.
    EXPECT_EQ(FiskReceipt({{"fpib", "100"}, {"fnaziv", QJsonValue::Null}}).dobavljac(), QStringLiteral("100"));
    EXPECT_EQ(FiskReceipt().dobavljac(), QString());
}

TEST(FiskReceipt, PostingLinksFromTheRowOrItsRawData)
{
    // The entry 5 is no object and is skipped. The second link has only blanks for its order, so
    // just its title remains, and the unknown app "Z" gets the general title.
    const QJsonArray links{QJsonObject{{"app", "R"}, {"vnal", "40"}, {"nalog", "12"}, {"vrsta", "KA"}, {"sifoj", "01"}, {"broj", "7"}},
                           5, QJsonObject{{"app", "F"}, {"vnal", ""}, {"nalog", " "}}, QJsonObject{{"app", "Z"}}};
    const FiskReceipt fromRow({{"posting_links", links}});
    EXPECT_TRUE(fromRow.posted());
    EXPECT_EQ(fromRow.postingDescription(),
              QStringLiteral("Robno · Nalog: 40/12 · Dokument: KA 01/7\nFinansijsko\nVeza knjiženja"));

    // The raw data carries the links when the row has none.
    const FiskReceipt fromRaw({{"raw_json", R"({"pfr":"A-B-1","posting_links":[{"app":"F","vnal":"10","nalog":"3"}]})"}});
    EXPECT_TRUE(fromRaw.posted());
    EXPECT_EQ(fromRaw.postingDescription(), QStringLiteral("Finansijsko · Nalog: 10/3"));

    // This text does not name the key, so it is not even parsed.
    EXPECT_FALSE(FiskReceipt({{"raw_json", "{broken"}}).posted());
    // Links must be a list: a single object in their place counts as none.
    EXPECT_FALSE(FiskReceipt({{"raw_json", R"({"posting_links":{"app":"R"}})"}}).posted());
    // An empty list in the row is an answer, so raw_json is not asked; it serves only when the row
    // has no such key.
    EXPECT_FALSE(FiskReceipt({{"posting_links", QJsonArray()}, {"raw_json", R"({"posting_links":[{"app":"R"}]})"}}).posted());
}

TEST(FiskReceipt, PrettyJsonIndentsByTwo)
{
    // Qt writes the 1 with eight blanks, which are halved to four; the line break that Qt puts at
    // the end must be gone.
    EXPECT_EQ(fiskPrettyJson(QJsonObject{{"a", QJsonArray{1}}}), QStringLiteral("{\n  \"a\": [\n    1\n  ]\n}"));
    EXPECT_EQ(fiskPrettyJson(QJsonValue("x")), QStringLiteral("x"));
}

TEST(FiskReceipt, VerificationLinksBeginWithTheConfiguredHost)
{
    QSettings settings;
    settings.setValue(QStringLiteral("fisk/verification_host"), QStringLiteral("Suf.Test.Example"));
    EXPECT_EQ(fiskVerificationPrefix(), QStringLiteral("https://suf.test.example/"));
    // The text is trimmed and lowered before it is compared, and the configured host is lowered
    // too, so case does not matter on either side.
    EXPECT_TRUE(isFiskVerificationLink(QStringLiteral("  HTTPS://SUF.test.example/v/?vl=A1 ")));
    // The slash that closes the prefix ends the host name, so a longer host with the same
    // beginning does not match.
    EXPECT_FALSE(isFiskVerificationLink(QStringLiteral("https://suf.test.example.evil/v/?vl=A1")));
    EXPECT_FALSE(isFiskVerificationLink(QStringLiteral("http://suf.test.example/v/?vl=A1")));
    // The setting outlives the test, so it is taken out to give other readers the default host
    // again. EXPECT does not leave the test on a failure, so this line is still reached.
    settings.remove(QStringLiteral("fisk/verification_host"));
}

} // namespace
} // namespace zuv
