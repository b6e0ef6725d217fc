#include "auto_posting/engine/auto_posting_local_engine.h"
#include "testing/auto_posting_test_support.h"
#include "testing/zuv_server_tool_checks.h"

#include "legacy/interpreter/zuv_error.h"

#include <QCryptographicHash>
#include <QProcess>

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::test;
using Engine = AutoPostingLocalEngine;

namespace {

// Reads the fixture afresh on each call, so a test may edit its copy freely. The edits match the
// fixture character by character, including attribute order and decimals, so reformatting that
// file breaks them.
QString invoiceText()
{
    return QString::fromUtf8(fixtureBytes(QStringLiteral("invoice_380.xml")));
}

// The source picks which party becomes the partner: "SEF" takes the supplier, "OUT" the customer.
// The text goes back to UTF-8 first because the engine reads bytes.
ZuvRecord parseText(const QString& text, const QString& source = QStringLiteral("SEF"))
{
    return Engine::parse(xmlInput(text.toUtf8(), source));
}

// Gives the message of the failed parse, or "OK" when parsing succeeds. It uses the default
// source, so tests of outgoing invoices call failureOf themselves.
std::string parseFailure(const QString& text)
{
    return failureOf([&] { parseText(text); });
}

} // namespace

// Holds the fixtures to the official schemas, so that the reader tests below rest on documents a
// real sender could produce. It needs xmllint on the path and the schema directory in place;
// without either it fails rather than skips.
TEST(AutoPostingReaderTest, FixturesAreValidUbl)
{
    const QString schemas = test::tools::schemaDir() + QStringLiteral("/maindoc/");
    const QString root = sourceDir() + QStringLiteral("/testdata/auto_posting/");
    for (const auto& [file, schema] : {std::pair{"invoice_380.xml", "UBL-Invoice-2.1.xsd"},
                                       std::pair{"final_with_advance.xml", "UBL-Invoice-2.1.xsd"},
                                       std::pair{"credit_note_381.xml", "UBL-CreditNote-2.1.xsd"}}) {
        const QString xsd = schemas + QString::fromLatin1(schema);
        ASSERT_TRUE(QFile::exists(xsd)) << "UBL 2.1 schemas not found: " << xsd.toStdString();
        QProcess xmllint;
        // xmllint writes its validation errors to standard error; merging the channels lets the
        // single readAll() below show them.
        xmllint.setProcessChannelMode(QProcess::MergedChannels);
        xmllint.start(QStringLiteral("xmllint"),
                      {QStringLiteral("--noout"), QStringLiteral("--schema"), xsd, root + QString::fromLatin1(file)});
        // Returns false both when the program could not start and when it runs past 60 seconds.
        // Stopping here matters because the exit code means nothing for a process that did not
        // finish.
        ASSERT_TRUE(xmllint.waitForFinished(60000));
        EXPECT_EQ(xmllint.exitCode(), 0) << file << ": " << xmllint.readAll().toStdString();
    }
}

TEST(AutoPostingReaderTest, ReadsAnInvoiceIntoTheNormalisedDocument)
{
    const QByteArray bytes = fixtureBytes(QStringLiteral("invoice_380.xml"));
    const ZuvRecord doc = Engine::parse(xmlInput(bytes));
    QStringList keys;
    for (const auto& [key, value] : doc->fields())
        keys << key;
    // Pins the order of the keys as well as their names. "advances" is in the list although this
    // invoice has none: the list is there but empty.
    EXPECT_EQ(keys.join(u','), QStringLiteral("number,date,due_date,payment_reference,partner,partner_name,code,currency,"
                                              "net,gross,prepaid,payable,rounding,taxes,lines,advances,hash"));
    const std::pair<const char*, const char*> expected[] = {
        {"number", "UF-2026-0117"},
        {"date", "2026-03-02"},
        {"due_date", "2026-04-01"},
        {"payment_reference", "97 12-345"},
        // The last qualifying identification wins: the schemeID one after the "JBKJS:" one.
        {"partner", "101234567:22222"},
        {"partner_name", "Dobavljač d.o.o. Beograd"},
        {"code", "380"},
        {"currency", "RSD"},
        {"net", "1100"},
        {"gross", "1310"},
        {"prepaid", "0"},
        {"payable", "1310"},
        {"rounding", "0"},
        // The second total in EUR adds no rows.
        {"taxes/2", "<none>"},
        {"taxes/0/base", "1000"},
        {"taxes/0/rate_text", "20"},
        {"taxes/1/tax", "10"},
        {"taxes/1/category", "S"},
        {"lines/0/base", "1000"},
        {"lines/0/discount", "100"},
        {"lines/0/before_discount", "1100"},
        {"lines/0/discount_base", "1100"},
        {"lines/0/tax", "200"},
        {"lines/0/quantity", "10"},
        {"lines/0/unit", "H87"},
        {"lines/0/seller_code", "PAP-A4"},
        {"lines/0/barcode", "8600000000017"},
        {"lines/0/unit_price", "110"},
        {"lines/0/price_quantity", "1"},
        {"lines/0/price_unit", ""},
        {"lines/0/charges", "0"},
        {"lines/1/quantity", "2.5"},
        {"lines/1/tax", "10"},
        {"lines/1/price_unit", "KGM"},
        {"lines/1/discount_base", "100"},
        {"advances/0", "<none>"},
    };
    // Numbers are compared without trailing zeros: the source's 1000.00 reads as "1000". That is
    // why the number of decimals gets a check of its own after the loop.
    for (const auto& [path, value] : expected)
        EXPECT_EQ(textAt(doc, path), value) << path;
    // Decimals keep the places written in the source.
    EXPECT_EQ(apGet(apItems(apGet(doc, u"lines"))[0], u"base").number().decimals(), 2);
    // The hash is taken over the file's raw bytes and written as lower-case hex, so even a change
    // of white space in the XML gives another value.
    EXPECT_EQ(textAt(doc, "hash"),
              QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString());
}

TEST(AutoPostingReaderTest, OutgoingInvoicesTakeTheCustomer)
{
    // The same invoice that gives the supplier under "SEF" gives the customer here; only the
    // source differs.
    const ZuvRecord doc = parseText(invoiceText(), QStringLiteral("OUT"));
    EXPECT_EQ(textAt(doc, "partner"), "109876543");
    EXPECT_EQ(textAt(doc, "partner_name"), "Kupac a.d. Novi Sad");
}

TEST(AutoPostingReaderTest, ReadsACreditNote)
{
    // UBL credit notes have their own root, line and quantity elements (CreditNoteLine,
    // CreditedQuantity), so the quantity and unit checked below show that these are read into the
    // same keys as an invoice's.
    const ZuvRecord doc = Engine::parse(xmlInput(fixtureBytes(QStringLiteral("credit_note_381.xml"))));
    EXPECT_EQ(textAt(doc, "code"), "381");
    // No EndpointID text: the company id without its "RS".
    EXPECT_EQ(textAt(doc, "partner"), "101234567");
    EXPECT_EQ(textAt(doc, "partner_name"), "Dobavljač");
    EXPECT_EQ(textAt(doc, "lines/0/quantity"), "1");
    EXPECT_EQ(textAt(doc, "lines/0/unit"), "H87");
    EXPECT_EQ(textAt(doc, "payment_reference"), "");
}

TEST(AutoPostingReaderTest, ReadsClosedAdvancesOfTheSerbianExtension)
{
    const QString text = QString::fromUtf8(fixtureBytes(QStringLiteral("final_with_advance.xml")));
    const ZuvRecord doc = parseText(text);
    // The prepaid amount equals the closed advance with its VAT: 500 + 100 = 600.
    EXPECT_EQ(textAt(doc, "prepaid"), "600");
    EXPECT_EQ(textAt(doc, "advances/0/advance_id"), "AV-2026-3");
    // No IssueDate of its own: the one date of the billing reference with the same number.
    EXPECT_EQ(textAt(doc, "advances/0/advance_date"), "2026-02-20");
    EXPECT_EQ(textAt(doc, "advances/0/base"), "500");
    EXPECT_EQ(textAt(doc, "advances/0/tax"), "100");

    // Adds a second billing reference with the same number but another date. With 2026-02-20 and
    // 2026-02-21 both on offer neither is chosen, and the date stays empty instead of being
    // guessed.
    QString twoDates = text;
    twoDates.replace(QStringLiteral("</cac:BillingReference>"),
                     QStringLiteral("</cac:BillingReference><cac:BillingReference><cac:InvoiceDocumentReference>"
                                    "<cbc:ID>AV-2026-3</cbc:ID><cbc:IssueDate>2026-02-21</cbc:IssueDate>"
                                    "</cac:InvoiceDocumentReference></cac:BillingReference>"));
    EXPECT_EQ(textAt(parseText(twoDates), "advances/0/advance_date"), "");

    // The same element outside any SrbDtExt is ignored; in the extension namespace it counts anywhere.
    QString outside = text;
    // Only the wrapper is renamed, opening and closing tag alike so that the XML stays
    // well-formed; the advance inside it is untouched.
    outside.replace(QStringLiteral("<sbt:SrbDtExt>"), QStringLiteral("<sbt:Other>"));
    outside.replace(QStringLiteral("</sbt:SrbDtExt>"), QStringLiteral("</sbt:Other>"));
    EXPECT_EQ(textAt(parseText(outside), "advances/0"), "<none>");
    QString extension = outside;
    // Starts from the text whose wrapper is already renamed, so only the namespace can make the
    // element count. The pattern has no angle bracket and so catches both tags. The spelling
    // changes along with the prefix, from "Ammount" to "Amount", and the element is still
    // recognised.
    extension.replace(QStringLiteral("xsd:InvoicedPrepaymentAmmount"), QStringLiteral("sbt:InvoicedPrepaymentAmount"));
    EXPECT_EQ(textAt(parseText(extension), "advances/0/advance_id"), "AV-2026-3");
}

TEST(AutoPostingReaderTest, LineEdgeCases)
{
    QString text = invoiceText();
    // Rate 10 on a base of 0.05: 0.005 rounds half away from zero.
    text.replace(QStringLiteral("<cbc:LineExtensionAmount currencyID=\"RSD\">100.00</cbc:LineExtensionAmount>"),
                 QStringLiteral("<cbc:LineExtensionAmount currencyID=\"RSD\">0.05</cbc:LineExtensionAmount>"));
    // A line without a quantity is read as quantity 0 with an empty unit, whereas a line without
    // its amount is refused. A replace() that finds nothing changes nothing and gives no error;
    // here the expectations below would reveal it, since the fixture has 2.5 and KGM.
    text.replace(QStringLiteral("<cbc:InvoicedQuantity unitCode=\"KGM\">2.5</cbc:InvoicedQuantity>"), QString());
    const ZuvRecord doc = parseText(text);
    EXPECT_EQ(textAt(doc, "lines/1/tax"), "0.01");
    EXPECT_EQ(textAt(doc, "lines/1/quantity"), "0");
    EXPECT_EQ(textAt(doc, "lines/1/unit"), "");

    // An indicator other than exactly "true" or "false" enters neither sum; "true" is a charge.
    QString charge = invoiceText();
    // Turning the allowance into a charge moves its 100 from the discount to the charges, so each
    // sum is checked both for what it takes and for what it leaves out.
    charge.replace(QStringLiteral("<cbc:ChargeIndicator>false</cbc:ChargeIndicator>"),
                   QStringLiteral("<cbc:ChargeIndicator>true</cbc:ChargeIndicator>"));
    EXPECT_EQ(textAt(parseText(charge), "lines/0/charges"), "100");
    EXPECT_EQ(textAt(parseText(charge), "lines/0/discount"), "0");
    QString other = invoiceText();
    // The comparison is case-sensitive: "FALSE" is not taken for "false", and the 100 appears in
    // neither sum.
    other.replace(QStringLiteral("<cbc:ChargeIndicator>false</cbc:ChargeIndicator>"),
                  QStringLiteral("<cbc:ChargeIndicator>FALSE</cbc:ChargeIndicator>"));
    EXPECT_EQ(textAt(parseText(other), "lines/0/charges"), "0");
    EXPECT_EQ(textAt(parseText(other), "lines/0/discount"), "0");
}

TEST(AutoPostingReaderTest, EnvelopesAndNamespaces)
{
    // Cuts off whatever precedes the root element. An XML declaration is allowed only at the very
    // start of a document, so the text could not be put inside an envelope with it.
    const QString body = invoiceText().mid(invoiceText().indexOf(QStringLiteral("<Invoice")));
    // A bare Invoice root without a namespace is taken by its local name.
    QString bare = body;
    // Drops only the default namespace. The prefixed children keep theirs, so just the root's own
    // name is left without one.
    bare.replace(QStringLiteral("xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\""), QString());
    EXPECT_EQ(textAt(parseText(bare), "number"), "UF-2026-0117");
    // Below an envelope only in a UBL namespace.
    EXPECT_EQ(textAt(parseText(QStringLiteral("<Omot>") + body + QStringLiteral("</Omot>")), "number"), "UF-2026-0117");
    // No invoice found and more than one found give the same message; this is the case of none, as
    // the inner root has lost its namespace.
    EXPECT_EQ(parseFailure(QStringLiteral("<Omot>") + bare + QStringLiteral("</Omot>")), "XML ne sadrži jedan UBL račun.");
    // An Invoice root holding a second UBL invoice.
    QString nested = body;
    // replace() does not search the text it has just inserted, so the closing tag inside the
    // copied body does not set off further insertions.
    nested.replace(QStringLiteral("</Invoice>"), QStringLiteral("<Prilog>") + body + QStringLiteral("</Prilog></Invoice>"));
    EXPECT_EQ(parseFailure(nested), "XML ne sadrži jedan UBL račun.");
}

// One edit of the invoice fixture and the outcome expected from it. The edit should break a single
// thing, since only the first error is reported.
struct ReaderFailureCase
{
    const char* what;
    // Must occur in the fixture. When it occurs more than once, only the first occurrence is
    // replaced.
    const char* from;
    const char* to;
    // Compared as the beginning of the actual message, so text that varies, such as a byte
    // position, can be left off the end. "OK" means that the changed invoice must still parse.
    const char* message;
};

// Adds nothing to the base class; it exists to give the cases their parameter type and the tests
// their suite name.
class AutoPostingReaderFailureTest : public ::testing::TestWithParam<ReaderFailureCase>
{};

TEST_P(AutoPostingReaderFailureTest, FailsWithItsMessage)
{
    QString text = invoiceText();
    const QString from = QString::fromUtf8(GetParam().from);
    // Without this check a fixture that no longer holds the text would go through unchanged, and a
    // case that expects "OK" would pass without testing anything.
    ASSERT_TRUE(text.contains(from)) << GetParam().what;
    // Replaces by position, because replace(from, to) would change every occurrence, and with it
    // elements the case does not mean.
    text.replace(text.indexOf(from), from.size(), QString::fromUtf8(GetParam().to));
    const std::string failure = parseFailure(text);
    EXPECT_EQ(failure.substr(0, std::strlen(GetParam().message)), GetParam().message) << failure;
}

// Three cases show that "<!DOCTYPE" and "<!ENTITY" are refused wherever they stand, in any letter
// case, even inside a comment or CDATA where XML gives them no meaning. The number cases show that
// the offending text is quoted as written: for " 1310.00" the message has two blanks after the
// colon. Generated test names end in the position in this list, so a case inserted in the middle
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, AutoPostingReaderFailureTest,
    ::testing::Values(
        ReaderFailureCase{"doctype", "<Invoice ", "<!DOCTYPE x><Invoice ", "XML entiteti nisu podržani."},
        ReaderFailureCase{"lower-case doctype in a comment", "<Invoice ", "<!-- <!doctype x> --><Invoice ",
                          "XML entiteti nisu podržani."},
        ReaderFailureCase{"entity in CDATA", "<cbc:Name>Kafa</cbc:Name>",
                          "<cbc:Name><![CDATA[<!Entity a>]]></cbc:Name>", "XML entiteti nisu podržani."},
        ReaderFailureCase{"malformed", "</Invoice>", "</Racun>", "XML nije ispravan: završna oznaka elementa ne odgovara početnoj (bajt "},
        ReaderFailureCase{"type code", "<cbc:InvoiceTypeCode>380", "<cbc:InvoiceTypeCode>999",
                          "Nepodržan tip računa: 999"},
        ReaderFailureCase{"empty endpoint, company id instead", "<cbc:EndpointID schemeID=\"9948\">101234567</cbc:EndpointID>",
                          "<cbc:EndpointID schemeID=\"9948\"/>", "OK"},
        ReaderFailureCase{"no currency", "<cbc:DocumentCurrencyCode>RSD</cbc:DocumentCurrencyCode>",
                          "<cbc:DocumentCurrencyCode></cbc:DocumentCurrencyCode>", "Nedostaje valuta."},
        ReaderFailureCase{"line amount",
                          "<cbc:LineExtensionAmount currencyID=\"RSD\">1000.00</cbc:LineExtensionAmount>",
                          "<cbc:LineExtensionAmount currencyID=\"RSD\"></cbc:LineExtensionAmount>",
                          "U izvoru nedostaje LineExtensionAmount"},
        ReaderFailureCase{"allowance amount", "<cbc:Amount currencyID=\"RSD\">100</cbc:Amount>", "",
                          "U izvoru nedostaje Amount"},
        ReaderFailureCase{"taxable amount",
                          "<cbc:TaxableAmount currencyID=\"RSD\">1000.00</cbc:TaxableAmount>", "",
                          "U izvoru nedostaje TaxableAmount"},
        ReaderFailureCase{"subtotal tax", "<cbc:TaxAmount currencyID=\"RSD\">200.00</cbc:TaxAmount>",
                          "<cbc:TaxAmount currencyID=\"RSD\"></cbc:TaxAmount>", "U izvoru nedostaje TaxAmount"},
        ReaderFailureCase{"net", "<cbc:TaxExclusiveAmount currencyID=\"RSD\">1100.00</cbc:TaxExclusiveAmount>", "",
                          "U izvoru nedostaje TaxExclusiveAmount"},
        ReaderFailureCase{"gross", "<cbc:TaxInclusiveAmount currencyID=\"RSD\">1310.00</cbc:TaxInclusiveAmount>", "",
                          "U izvoru nedostaje TaxInclusiveAmount"},
        ReaderFailureCase{"payable", "<cbc:PayableAmount currencyID=\"RSD\">1310.00</cbc:PayableAmount>", "",
                          "U izvoru nedostaje PayableAmount"},
        ReaderFailureCase{"decimal comma", ">1100.00</cbc:TaxExclusiveAmount>", ">1100,00</cbc:TaxExclusiveAmount>",
                          "Neispravan broj: 1100,00"},
        ReaderFailureCase{"leading blank", ">1310.00</cbc:TaxInclusiveAmount>", "> 1310.00</cbc:TaxInclusiveAmount>",
                          "Neispravan broj:  1310.00"}));

TEST(AutoPostingReaderTest, MissingPibFailsForEitherParty)
{
    QString text = invoiceText();
    text.replace(QStringLiteral("<cbc:EndpointID schemeID=\"9948\">101234567</cbc:EndpointID>"), QString());
    // Both sources of the number have to go: with only the EndpointID removed the company id takes
    // its place. The supplier's other identification, 22222, is still there and is not enough by
    // itself.
    text.replace(QStringLiteral("<cbc:CompanyID>RS101234567</cbc:CompanyID>"), QString());
    EXPECT_EQ(parseFailure(text), "Nedostaje PIB dobavljača.");
    QString customer = invoiceText();
    customer.replace(QStringLiteral("<cbc:EndpointID schemeID=\"9948\">109876543</cbc:EndpointID>"), QString());
    // The customer is the party without a number here, and the message is the same as for the
    // supplier.
    EXPECT_EQ(failureOf([&] { parseText(customer, QStringLiteral("OUT")); }), "Nedostaje PIB dobavljača.");
    // A company id without "RS" is taken whole.
    QString plain = invoiceText();
    // The endpoint has to be removed, since it comes before the company id and would hide how that
    // one is read.
    plain.replace(QStringLiteral("<cbc:EndpointID schemeID=\"9948\">101234567</cbc:EndpointID>"), QString());
    plain.replace(QStringLiteral("RS101234567"), QStringLiteral("101234567"));
    EXPECT_EQ(textAt(parseText(plain), "partner"), "101234567:22222");
}

// The input carries the XML as Base64, which is about a third longer than the bytes it encodes. A
// document of exactly the limit would therefore be refused if the encoded text were measured.
TEST(AutoPostingReaderTest, SizeLimitCountsDecodedBytes)
{
    QByteArray bytes = invoiceText().toUtf8();
    // Padding inside a trailing comment brings the file to exactly the limit.
    const QByteArray open = "\n<!--";
    const QByteArray close = "-->";
    // The right side is worked out before anything is appended, so bytes.size() is still the
    // original length. Limit − size − 4 − 3, taking away the comment's opening characters and its
    // "-->" end as open and close measure them, is what the padding must fill.
    bytes += open + QByteArray(Engine::kMaxXmlBytes - bytes.size() - open.size() - close.size(), 'x') + close;
    ASSERT_EQ(bytes.size(), Engine::kMaxXmlBytes);
    EXPECT_EQ(failureOf([&] { Engine::parse(xmlInput(bytes)); }), "OK");
    // Puts the extra byte in front of the closing "-->", so the document stays well-formed and its
    // length, one over the limit, is the only reason to refuse it.
    bytes.insert(bytes.size() - 3, 'x');
    EXPECT_EQ(failureOf([&] { Engine::parse(xmlInput(bytes)); }), "XML je prevelik.");
}

TEST(AutoPostingReaderTest, ByteOrderMarkAndEncodingErrors)
{
    // The three bytes are the UTF-8 byte order mark. The reader must step over them to find the
    // root element.
    const QByteArray bom = QByteArray("\xEF\xBB\xBF") + invoiceText().toUtf8();
    const ZuvRecord doc = Engine::parse(xmlInput(bom));
    // The hash covers the bytes as they came, the mark included.
    EXPECT_EQ(textAt(doc, "hash"), QCryptographicHash::hash(bom, QCryptographicHash::Sha256).toHex().toStdString());
    // 0xC3 opens a two-byte sequence, but 0x28 is a plain "(" and cannot continue it, so decoding
    // has to fail before any XML is read.
    EXPECT_EQ(failureOf([&] { Engine::parse(xmlInput(QByteArray("<Invoice>\xC3\x28</Invoice>"))); }),
              "XML nije ispravan UTF-8 tekst.");
    // "@" is not in the Base64 alphabet. Four of them make a length that is otherwise valid, so
    // the characters themselves are what is refused.
    ZuvRecord bad = apMap({{"xml_base64", "@@@@"}});
    EXPECT_EQ(failureOf([&] { Engine::parse(bad); }), "XML nije ispravno Base64 kodiran.");
    EXPECT_EQ(failureOf([&] { Engine::parse(apMap()); }).substr(0, 17), "XML nije ispravan");
}

TEST(AutoPostingReaderTest, DocumentSummaryKeepsOnlyPresentKeysAsText)
{
    const ZuvRecord doc = parseText(invoiceText());
    // The summary has an order of its own, with payment_reference last, after the hash. It leaves
    // out partner_name, rounding and the three lists.
    const ZuvRecord summary = Engine::document(doc);
    QStringList keys;
    for (const auto& [key, value] : summary->fields()) {
        keys << key;
        EXPECT_TRUE(value.isText()) << key.toStdString();
    }
    EXPECT_EQ(keys.join(u','),
              QStringLiteral("number,date,due_date,partner,code,currency,net,gross,prepaid,payable,hash,payment_reference"));
    EXPECT_EQ(textAt(summary, "gross"), "1310");
}

// ---- value conversions

TEST(AutoPostingValuesTest, Conversions)
{
    // Null converts to empty text and, further down, to the number zero. Text from numbers loses
    // trailing zeros and the sign of a zero, so equal amounts give equal text however they were
    // written.
    EXPECT_EQ(Engine::s(ZuvValue()), QString());
    EXPECT_EQ(Engine::s(num("12.50")), QStringLiteral("12.5"));
    EXPECT_EQ(Engine::s(num("100.00")), QStringLiteral("100"));
    EXPECT_EQ(Engine::s(num("-0.00")), QStringLiteral("0"));
    EXPECT_TRUE(Engine::n(ZuvValue()).isZero());
    EXPECT_EQ(Engine::n(ZuvValue("1e3")), ZuvNumber::fromInt(1000));
    // Text is not trimmed before conversion: a leading blank is an error, while the exponent form
    // "1e3" is a valid 1000.
    EXPECT_EQ(failureOf([] { Engine::n(ZuvValue(" 5")); }), "Neispravan broj:  5");
    // substr() counts bytes, not letters. The 15 characters of the prefix take 16 bytes because
    // "č" needs two in UTF-8.
    EXPECT_EQ(failureOf([] { Engine::n(ZuvValue(true)); }).substr(0, 16), "Očekivan broj: ");
    // Halves go away from zero on both sides. The arithmetic has to be decimal: as a binary double
    // 2.675 lies slightly below the half and would round to 2.67.
    EXPECT_EQ(Engine::s(Engine::money(num("2.675"))), QStringLiteral("2.68"));
    EXPECT_EQ(Engine::s(Engine::money(num("-2.675"))), QStringLiteral("-2.68"));
    EXPECT_TRUE(Engine::sum({}).isZero());
    // A sum may mix numbers with numeric text, so values can come straight from a record.
    EXPECT_EQ(Engine::s(Engine::sum({num("1.5"), ZuvValue("2.25")})), QStringLiteral("3.75"));
    // A single record is not treated as a list of one; it gives nothing. From a list only the
    // records are kept, so 2 and "x" are dropped without an error.
    EXPECT_TRUE(Engine::maps(ZuvValue(apMap({{"a", 1}}))).empty());
    EXPECT_EQ(Engine::maps(apList({ZuvValue(apMap({{"a", 1}})), ZuvValue(2), ZuvValue("x")})).size(), 1u);
    EXPECT_EQ(ZuvNumber::parse(u"-0.50").abs().decimals(), 2);
    // Comparison goes by value and ignores the number of decimals, although abs() above preserves
    // that number.
    EXPECT_TRUE(ZuvNumber::parse(u"1.50") <= ZuvNumber::parse(u"1.5"));
    EXPECT_FALSE(ZuvNumber::parse(u"1.50") < ZuvNumber::parse(u"1.5"));
}

// ---- document controls

namespace {

// Builds just the fields the controls are tested on. Rounding is fixed at 0, so gross less prepaid
// has to match payable directly.
ZuvRecord controlDocument(const char* currency, const char* net, const char* gross, const char* prepaid,
                          const char* payable, ZuvList taxes)
{
    return apMap({{"currency", currency}, {"net", num(net)}, {"gross", num(gross)}, {"prepaid", num(prepaid)},
                  {"rounding", num("0")}, {"payable", num(payable)}, {"taxes", apList(std::move(taxes))}});
}

ZuvValue taxRow(const char* base, const char* tax)
{
    return ZuvValue(apMap({{"base", num(base)}, {"tax", num(tax)}}));
}

} // namespace

// Inconsistencies come back as a list, empty for a sound document, and several can be reported at
// once. Only a tolerance out of range makes the call fail.
TEST(AutoPostingControlsTest, Findings)
{
    // The tolerance of 0.05 is inclusive. With net 1000 a tax base of 1000.05 passes and 1000.06
    // does not, and gross 1200.06 is likewise 0.06 away from net 1000 plus VAT 200. In the last
    // case 1200 − 500 leaves 700, not the stated 800.
    struct Case
    {
        ZuvRecord document;
        QStringList findings;
    } cases[] = {
        {controlDocument("RSD", "1000", "1200", "0", "1200", {taxRow("1000", "200")}), {}},
        {controlDocument("EUR", "1000", "1200", "0", "1200", {taxRow("1000", "200")}),
         {QStringLiteral("Devizni dokument zahteva preračunavanje.")}},
        {controlDocument("RSD", "0", "0", "0", "0", {}), {QStringLiteral("Nedostaje poreska rekapitulacija.")}},
        {controlDocument("RSD", "1000", "1200.05", "0", "1200.05", {taxRow("1000.05", "200")}), {}},
        {controlDocument("RSD", "1000", "1200.06", "0", "1200.06", {taxRow("1000.06", "200")}),
         {QStringLiteral("Zbir osnovica nije jednak neto iznosu."), QStringLiteral("Osnovice + PDV nisu jednaki bruto iznosu.")}},
        {controlDocument("RSD", "1000", "1200", "500", "800", {taxRow("1000", "200")}),
         {QStringLiteral("Bruto, avansi i plaćanje nisu usaglašeni.")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Engine::controls(c.document, ZuvNumber::parse(u"0.05")), c.findings) << c.findings.join(u'|').toStdString();
    // Reuses the consistent document, so that only the tolerance varies. Both ends of the range, 0
    // and 1, are accepted.
    const ZuvRecord ok = cases[0].document;
    EXPECT_EQ(failureOf([&] { Engine::controls(ok, ZuvNumber::fromInt(1)); }), "OK");
    EXPECT_EQ(failureOf([&] { Engine::controls(ok, ZuvNumber::fromInt(0)); }), "OK");
    EXPECT_EQ(failureOf([&] { Engine::controls(ok, ZuvNumber::parse(u"1.01")); }), "Tolerancija mora biti od 0 do 1.");
}

namespace {

// The reason is empty by default, which suits taxed rows. A row of category "E" needs one, or
// building the goods rows fails.
ZuvValue advanceRow(const char* id, const char* date, const char* category, const char* rate, const char* base,
                    const char* tax, const char* reason = "")
{
    return ZuvValue(apMap({{"base", num(base)}, {"tax", num(tax)}, {"rate", num(rate)}, {"category", category},
                           {"reason", reason}, {"advance_id", id}, {"advance_date", date}}));
}

// Prepaid is a fixed 1 and does not match the sum of the rows passed in; the tests using it show
// that the two are not compared here.
ZuvRecord advanceDocument(ZuvList rows)
{
    return apMap({{"code", "380"}, {"prepaid", num("1")}, {"advances", apList(std::move(rows))}});
}

} // namespace

TEST(AutoPostingControlsTest, GoodsAdvanceRows)
{
    // Rows are grouped by advance number and date. The first two share both and become one row,
    // with the 20 % amounts in OSN_O and PDV_O and the 10 % amounts in OSN_P and PDV_P. The third
    // has the same number but a later date and gets a row of its own, with its untaxed base in
    // BEZPOR.
    const ZuvList rows = Engine::stockAdvanceRows(advanceDocument(
        {advanceRow("AV-1", "2026-02-01", "S", "20", "1000", "200"), advanceRow("AV-1", "2026-02-01", "S", "10", "100", "10"),
         advanceRow("AV-1", "2026-02-02", "E", "0", "500", "0", "PDV-RS-24")}));
    // Stops the test on a wrong count, since the lines below index both rows.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(textAt(rows[0], QStringLiteral("OSN_O")), "1000");
    EXPECT_EQ(textAt(rows[0], QStringLiteral("PDV_O")), "200");
    EXPECT_EQ(textAt(rows[0], QStringLiteral("OSN_P")), "100");
    EXPECT_EQ(textAt(rows[0], QStringLiteral("PDV_P")), "10");
    EXPECT_EQ(textAt(rows[0], QStringLiteral("BEZPOR")), "0");
    EXPECT_EQ(textAt(rows[1], QStringLiteral("DATUM")), "2026-02-02");
    EXPECT_EQ(textAt(rows[1], QStringLiteral("BEZPOR")), "500");
    EXPECT_EQ(textAt(rows[1], QStringLiteral("REASON_CODE")), "PDV-RS-24");

    // This record has a prepaid amount but no list of advances at all, and still gives an empty
    // result rather than an error.
    EXPECT_TRUE(Engine::stockAdvanceRows(apMap({{"code", "386"}, {"prepaid", num("5")}})).empty());
    // The date must exist and be written with dashes: 2026-02-30 is no calendar day, and 20260201
    // has the wrong form. The two rows with reasons A and B share number and date, so they would
    // land in one row, which can hold only one reason. In the last case 0.125 has three decimals.
    const std::pair<ZuvList, const char*> failures[] = {
        {{advanceRow("  ", "2026-02-01", "S", "20", "1", "0.2")}, "Avans nema ispravan izvorni broj za UNOS_A."},
        {{advanceRow("AV-2", "2026-02-30", "S", "20", "1", "0.2")}, "Avans AV-2: nedostaje jednoznačan datum iz izvornog računa."},
        {{advanceRow("AV-2", "20260201", "S", "20", "1", "0.2")}, "Avans AV-2: nedostaje jednoznačan datum iz izvornog računa."},
        {{advanceRow("AV-2", "2026-02-01", "S", "8", "1", "0.08")}, "Avans AV-2: nepodržana poreska kategorija ili stopa za UNOS_A."},
        {{advanceRow("AV-2", "2026-02-01", "E", "0", "500", "0")}, "Avans AV-2: nedostaje rezon oslobođenja."},
        {{advanceRow("AV-2", "2026-02-01", "E", "0", "500", "0", "A"), advanceRow("AV-2", "2026-02-01", "E", "0", "5", "0", "B")},
         "Avans AV-2 ima više različitih rezona."},
        {{advanceRow("AV-2", "2026-02-01", "S", "20", "0.125", "0.03")}, "Iznos avansa ne staje u UNOS_A."},
    };
    for (const auto& [advances, message] : failures)
        EXPECT_EQ(failureOf([&] { Engine::stockAdvanceRows(advanceDocument(advances)); }), message);
}

// ---- received fiscal receipts

namespace {

// Serves both for a sold item and for a row of the tax recapitulation. The tests fill it by
// position, so the order of the members matters.
struct ReceiptItem
{
    // Left empty in recapitulation rows, whose XML has no quantity.
    QString kolicina;
    // Includes VAT: 1200.00 with 200.00 of VAT gives a base of 1000.
    QString iznos;
    QString porez;
    QString stopa = QStringLiteral("20");
    QString oznaka = QStringLiteral("Ђ");
};

// A consistent sale by default, so that a test changes one thing and gets the error belonging to
// it. The XML and the table row are both made from these members, which keeps them in agreement
// until a test edits the row itself.
struct Receipt
{
    QString version = QStringLiteral("1");
    QString pfr = QStringLiteral("AB12CD34-EF56GH78-1234");
    QString tip = QStringLiteral("PP");
    QString datum = QStringLiteral("20260305");
    // Has to equal the sum of the items and of the recapitulation. Tests that add an item or
    // change a price must adjust all three.
    QString total = QStringLiteral("1200.00");
    QString buyerPib;
    std::vector<ReceiptItem> items{{QStringLiteral("2"), QStringLiteral("1200.00"), QStringLiteral("200.00")}};
    std::vector<ReceiptItem> taxes{{QString(), QStringLiteral("1200.00"), QStringLiteral("200.00")}};

    QByteArray xml() const
    {
        // Passing all values in one arg() call fills the markers in a single pass, so a value
        // containing a percent sign and digit is not replaced again. %5 is used twice, for both
        // totals. The seller's number and firm_id are literals that input() repeats, so they must
        // be changed in both places.
        QString text = QStringLiteral("<FiskalniRacun version=\"%1\"><Meta><pfr>%2</pfr><firm_id>7</firm_id>"
                                      "<fpib>101234567</fpib><tip>%3</tip><datum>%4</datum><iznos>%5</iznos></Meta>"
                                      "<Data><pib_prodavca>101234567</pib_prodavca><buyer_pib>%6</buyer_pib>"
                                      "<za_uplatu>%5</za_uplatu><stavke>")
                           .arg(version, pfr, tip, datum, total, buyerPib);
        int number = 0;
        for (const ReceiptItem& item : items) {
            // arg() fills the lowest marker first: the running number takes %1 and leaves %2 to %6
            // for the second call, in order.
            text += QStringLiteral("<item><rbr>%1</rbr><naziv>Hleb</naziv><jm>kom</jm><kolicina>%2</kolicina>"
                                   "<iznos>%3</iznos><porez>%4</porez><stopa>%5</stopa>"
                                   "<poreska_kategorija>%6</poreska_kategorija></item>")
                        .arg(++number)
                        .arg(item.kolicina, item.iznos, item.porez, item.stopa, item.oznaka);
        }
        text += QStringLiteral("</stavke><porezi>");
        for (const ReceiptItem& tax : taxes) {
            text += QStringLiteral("<item><oznaka>%1</oznaka><stopa>%2</stopa><ukupno_iznos>%3</ukupno_iznos>"
                                   "<ukupno_porez>%4</ukupno_porez></item>")
                        .arg(tax.oznaka, tax.stopa, tax.iznos, tax.porez);
        }
        return (text + QStringLiteral("</porezi></Data></FiskalniRacun>")).toUtf8();
    }

    ZuvRecord input(const char* tolerance = nullptr) const
    {
        ZuvRecord in = xmlInput(xml(), QStringLiteral("FISK"));
        // Stands for the table row the engine compares with the XML. It takes the current member
        // values, so a changed receipt has to call input() again.
        in->set(QStringLiteral("fiscal_row"),
                ZuvValue(apMap({{"pfr", pfr}, {"firm_id", "7"}, {"fpib", "101234567"}, {"tip", tip}, {"datum", datum},
                                {"pib", buyerPib}, {"jbkjs", ""}, {"iznos", total}})));
        if (tolerance)
            in->set(QStringLiteral("tolerance"), tolerance);
        return in;
    }
};

} // namespace

TEST(AutoPostingFiscalTest, ReadsASaleReceipt)
{
    Receipt receipt;
    // A second item with quantity 0 and amount 0 checks that the unit price becomes 0 instead of a
    // division by zero. It carries another label, so the recapitulation needs a matching row as
    // well.
    receipt.items.push_back({QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                             QStringLiteral("Г")});
    receipt.taxes.push_back({QString(), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("Г")});
    const ZuvRecord doc = Engine::parse(receipt.input());
    // The number is the part of the pfr after its first dash, and the prefix the part before its
    // last. Net amounts come from the gross ones: 1200 − 200 = 1000, and 1000 / 2 gives a unit
    // price of 500. Label and rate lead to the category: "Ђ" at 20 % becomes "S", while "Г" at 0 %
    // keeps its label as "FISK:Г".
    const std::pair<const char*, const char*> expected[] = {
        {"source", "FISK"},
        {"pfr", "AB12CD34-EF56GH78-1234"},
        {"cash_prefix", "AB12CD34-EF56GH78"},
        {"number", "EF56GH78-1234"},
        {"date", "2026-03-05"},
        {"due_date", "2026-03-05"},
        {"partner", "101234567"},
        {"code", "380"},
        {"currency", "RSD"},
        {"gross", "1200"},
        {"net", "1000"},
        {"payable", "1200"},
        {"lines/0/base", "1000"},
        {"lines/0/tax", "200"},
        {"lines/0/category", "S"},
        {"lines/0/unit_price", "500"},
        {"lines/0/fiscal_label", "Ђ"},
        {"lines/1/unit_price", "0"},
        {"lines/1/category", "FISK:Г"},
        {"taxes/0/category", "S"},
        {"taxes/1/category", "FISK:Г"},
        {"advances/0", "<none>"},
    };
    for (const auto& [path, value] : expected)
        EXPECT_EQ(textAt(doc, path), value) << path;
}

TEST(AutoPostingFiscalTest, ReadsARefundAsACreditNote)
{
    // In the receipt all amounts and the quantity are negative. The normalised document has them
    // positive, and code 381 alone tells that it is a return.
    Receipt refund;
    refund.tip = QStringLiteral("PR");
    refund.total = QStringLiteral("-1200.00");
    refund.items = {{QStringLiteral("-1"), QStringLiteral("-1200.00"), QStringLiteral("-200.00")}};
    refund.taxes = {{QString(), QStringLiteral("-1200.00"), QStringLiteral("-200.00")}};
    const ZuvRecord doc = Engine::parse(refund.input());
    EXPECT_EQ(textAt(doc, "code"), "381");
    EXPECT_EQ(textAt(doc, "gross"), "1200");
    EXPECT_EQ(textAt(doc, "payable"), "1200");
    EXPECT_EQ(textAt(doc, "lines/0/quantity"), "1");
    EXPECT_EQ(textAt(doc, "lines/0/base"), "1000");
    EXPECT_EQ(textAt(doc, "lines/0/tax"), "200");
    EXPECT_EQ(textAt(doc, "lines/0/category"), "S");

    // A positive quantity beside negative amounts must be refused, because turning every sign
    // around would leave the quantity negative.
    refund.items[0].kolicina = QStringLiteral("1");
    EXPECT_EQ(failureOf([&] { Engine::parse(refund.input()); }), "Refundacija ima mešovite znakove.");
}

TEST(AutoPostingFiscalTest, MergesRecapitulationByCategoryAndRate)
{
    Receipt receipt;
    receipt.total = QStringLiteral("2400.00");
    // Labels "Ђ" and "Е" at 20 % fall into the same category, so their two rows become one: base
    // 1000 + 1000 and tax 200 + 200. The item says "20.00" and its recapitulation row "20", which
    // must count as the same rate.
    receipt.items.push_back({QStringLiteral("1"), QStringLiteral("1200.00"), QStringLiteral("200.00"),
                             QStringLiteral("20.00"), QStringLiteral("Е")});
    receipt.taxes.push_back({QString(), QStringLiteral("1200.00"), QStringLiteral("200.00"), QStringLiteral("20"),
                             QStringLiteral("Е")});
    const ZuvRecord doc = Engine::parse(receipt.input());
    EXPECT_EQ(textAt(doc, "taxes/0/base"), "2000");
    EXPECT_EQ(textAt(doc, "taxes/0/tax"), "400");
    EXPECT_EQ(textAt(doc, "taxes/1"), "<none>");
    EXPECT_EQ(textAt(doc, "net"), "2000");
}

TEST(AutoPostingFiscalTest, Failures)
{
    struct Case
    {
        // Edits a default receipt before the XML and the row are built from it. Both then carry
        // the new value, so the message comes from the check on that value and not from a
        // difference between the two.
        std::function<void(Receipt&)> change;
        const char* message;
    } cases[] = {
        {[](Receipt& r) { r.version = QStringLiteral("1.0"); }, "Nepodržan fiskalni XML format."},
        {[](Receipt& r) { r.pfr = QStringLiteral("ab12CD34-EF56GH78-1234"); }, "Nepodržan pun PFR."},
        {[](Receipt& r) { r.pfr = QStringLiteral("AB12CD34-EF56GH78-12345678"); }, "Nepodržan pun PFR."},
        {[](Receipt& r) { r.buyerPib = QStringLiteral("100000001"); }, "OK"},
        {[](Receipt& r) { r.tip = QStringLiteral("AP"); }, "Podržani su Promet Prodaja i Promet Refundacija."},
        {[](Receipt& r) { r.items[0].stopa = QStringLiteral("8"); }, "Nedostaje podržana poreska oznaka/stopa."},
        {[](Receipt& r) { r.items[0].oznaka.clear(); }, "Nedostaje podržana poreska oznaka/stopa."},
        {[](Receipt& r) { r.items[0].stopa.clear(); }, "U izvoru nedostaje stopa"},
        {[](Receipt& r) { r.items[0].kolicina.clear(); }, "U izvoru nedostaje kolicina"},
        {[](Receipt& r) { r.items[0].porez = QStringLiteral("210.00"); }, "PDV nije usaglašen sa stopom."},
        {[](Receipt& r) { r.items.clear(); }, "Nedostaju fiskalne stavke."},
        {[](Receipt& r) { r.taxes[0].oznaka = QStringLiteral("A"); }, "Stavke i poreska rekapitulacija se razlikuju."},
        {[](Receipt& r) { r.taxes.clear(); }, "Nepotpuna poreska rekapitulacija."},
        {[](Receipt& r) { r.taxes.push_back({QString(), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("20.00")}); },
         "Nepouzdana poreska rekapitulacija."},
        {[](Receipt& r) { r.taxes[0].porez.clear(); }, "U izvoru nedostaje ukupno_porez"},
        {[](Receipt& r) { r.total = QStringLiteral("1300.00"); r.taxes[0].iznos = QStringLiteral("1300.00"); },
         "Stavke i poreska rekapitulacija se razlikuju."},
        {[](Receipt& r) { r.total = QStringLiteral("1,200.00"); }, "Neispravan broj: 1,200.00"},
        {[](Receipt& r) { r.datum = QStringLiteral("2026-03-05"); }, "Neispravan datum."},
    };
    // Every case gets a fresh receipt, and the whole message must match. Among the less obvious
    // ones, a second zero row at "20.00" is refused because it repeats label and rate of the "20"
    // row, and a total of 1300.00 repeated in the recapitulation is caught only because the items
    // still add up to 1200.00.
    for (const Case& c : cases) {
        Receipt receipt;
        c.change(receipt);
        EXPECT_EQ(failureOf([&] { Engine::parse(receipt.input()); }), c.message) << c.message;
    }
    // VAT within the tolerance of its rate: 110.00 at 10 % is 10.00 of VAT.
    Receipt reduced;
    reduced.total = QStringLiteral("110.00");
    // The input sets no tolerance, so this pair fixes the engine's own margin: 0.04 away from
    // 10.00 passes, 0.06 does not.
    reduced.items = {{QStringLiteral("1"), QStringLiteral("110.00"), QStringLiteral("10.04"), QStringLiteral("10")}};
    reduced.taxes = {{QString(), QStringLiteral("110.00"), QStringLiteral("10.04"), QStringLiteral("10")}};
    EXPECT_EQ(failureOf([&] { Engine::parse(reduced.input()); }), "OK");
    // Item and recapitulation change together. They go on agreeing with each other, and only the
    // check against the rate can fail.
    reduced.items[0].porez = reduced.taxes[0].porez = QStringLiteral("10.06");
    EXPECT_EQ(failureOf([&] { Engine::parse(reduced.input()); }), "PDV nije usaglašen sa stopom.");

    // Row against XML: an empty row field differs even when Meta is empty too.
    Receipt receipt;
    ZuvRecord input = receipt.input();
    apGet(input, u"fiscal_row").record()->set(QStringLiteral("firm_id"), QString());
    EXPECT_EQ(failureOf([&] { Engine::parse(input); }), "Fiskalni XML i tabela se razlikuju: firm_id");
    // Built anew for each check, because setting a field of the row changes the record inside the
    // input, and the earlier difference would be reported first.
    input = receipt.input();
    apGet(input, u"fiscal_row").record()->set(QStringLiteral("pib"), QStringLiteral("100000002"));
    EXPECT_EQ(failureOf([&] { Engine::parse(input); }), "Kupac nije usaglašen.");
    input = receipt.input();
    // The row's 1200.10 against 1200.00 in the XML gets the message about the gross amount, not
    // the general one that names the differing field.
    apGet(input, u"fiscal_row").record()->set(QStringLiteral("iznos"), QStringLiteral("1200.10"));
    EXPECT_EQ(failureOf([&] { Engine::parse(input); }), "Bruto iznos nije usaglašen.");
}

TEST(AutoPostingReaderTest, RefusesDeepNestingQuicklyForInvoicesAndReceipts)
{
    // Each walk of the tree (the invoice search, the joined text of a field) once recursed per level
    // and ran off the stack from 60,000 levels on.
    const std::string refused = "XML nije ispravan: previše ugnježdenih elemenata (najviše 256).";
    // Used for the refused invoice and for the shallower one at the end. That one has no invoice
    // content and may fail for another reason, so it is only checked not to fail for its depth.
    const QByteArray ubl = "<Invoice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\">";
    // The receipt case has the root "Racun" and not the real one, yet the expected error is the
    // depth: nesting is refused before the format is looked at.
    const struct
    {
        QByteArray xml;
        const char* source;
    } cases[] = {
        {nestedXml(400000, "x", ubl, "</Invoice>"), "SEF"},
        {nestedXml(400000, "x", "<Racun><Data><stavke><item><naziv>", "</naziv></item></stavke></Data></Racun>"), "FISK"},
    };
    for (const auto& c : cases) {
        // Created inside the loop, after the XML was built, so each case is measured by itself and
        // making the big text is not counted. Wrapping it by xmlInput is.
        const CostProbe probe;
        EXPECT_EQ(failureOf([&] { Engine::parse(xmlInput(c.xml, QString::fromLatin1(c.source))); }), refused) << c.source;
        EXPECT_LT(probe.elapsedMs(), 1000) << c.source;
        // The shift makes this 100 MiB, 104,857,600 bytes. A limit on memory besides the one on
        // time catches a reader that builds the whole tree before refusing it.
        EXPECT_LT(probe.peakGrowthBytes(), 100 << 20) << c.source;
    }
    // The deepest document still read is far beyond any real one.
    EXPECT_NE(failureOf([&] { Engine::parse(xmlInput(nestedXml(200, "x", ubl, "</Invoice>"))); }), refused);
}
