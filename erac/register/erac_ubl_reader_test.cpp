// The register's UBL readers over documents they did not write: the standard's own example
// invoices, exact amounts, what posting refuses shown as not readable, and the references of a
// credit note that are not advances.
#include "erac/register/erac_ubl.h"

#include "testing/zuv_server_tool_checks.h"
#include "testing/zuv_test_support.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <QDir>
#include <QFile>

using namespace zuv;

namespace {

// Gives an empty array when the file can't be opened, so a missing file reaches the caller as an
// empty document. The tests below notice it through their own checks on the content, not through
// an error raised here.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// `name` is the file name without ".xml". The path starts at the source directory, so the result
// doesn't depend on where the test is run from.
QByteArray fixture(const char* name)
{
    return readAll(test::sourceDir() + QStringLiteral("/appserver/resources/sef/%1.xml").arg(QLatin1String(name)));
}

// What the document says itself, read with pugixml by local names (no register code).
struct Stated
{
    QString id;
    // Kept as text exactly as the document writes it, apart from trimmed spaces, because the tests
    // also search the XML for this text in order to replace it.
    QString payable;
    // Counts invoice lines and credit note lines alike, since a document has one kind or the
    // other.
    int lines = 0;
};

QString local(const char* name)
{
    const QString n = QString::fromUtf8(name);
    // Without a colon `lastIndexOf` gives -1, so `mid(0)` keeps the whole name. With "cbc:ID" the
    // colon is at 3 and `mid(4)` gives "ID".
    return n.mid(n.lastIndexOf(QLatin1Char(':')) + 1);
}

// Expects the invoice to be the root element itself; for a wrapped one the fields stay empty. This
// keeps the expected values independent of the readers under test, so an error in those can't hide
// in both sides of a comparison.
Stated stated(const QByteArray& xml)
{
    pugi::xml_document document;
    // The parse result is not looked at: a text without a root element leaves `root` null, the
    // loop runs zero times and the fields stay empty, which the callers check.
    document.load_buffer(xml.constData(), size_t(xml.size()));
    Stated s;
    const pugi::xml_node root = document.document_element();
    // Goes through the direct children of the root, since ID occurs deeper as well (parties, tax
    // categories, references) and a search of the whole tree would pick up those too.
    for (pugi::xml_node child : root.children()) {
        const QString name = local(child.name());
        if (name == QLatin1String("ID"))
            s.id = QString::fromUtf8(child.child_value()).trimmed();
        if (name == QLatin1String("InvoiceLine") || name == QLatin1String("CreditNoteLine"))
            ++s.lines;
        // PayableAmount is taken from inside the document's own totals element, one level further
        // down, and from nowhere else.
        if (name == QLatin1String("LegalMonetaryTotal"))
            for (pugi::xml_node total : child.children())
                if (local(total.name()) == QLatin1String("PayableAmount"))
                    s.payable = QString::fromUtf8(total.child_value()).trimmed();
    }
    return s;
}

} // namespace

TEST(EracUblReader, ReadsEveryExampleInvoiceOfTheStandard)
{
    // The expected values come from each example file itself, so the test needs no table of
    // figures: `stated` reads the file one way, the register's readers another, and the two must
    // agree.
    const QDir examples(test::tools::en16931Dir() + QStringLiteral("/examples"));
    const QStringList names = examples.entryList(QDir::Files, QDir::Name);
    // A missing directory gives an empty list, and the loop below would then pass without checking
    // a single file. The fixed count stops that, and has to be changed together with the set of
    // examples.
    ASSERT_EQ(names.size(), 19) << examples.path().toStdString();
    for (const QString& name : names) {
        const QByteArray xml = readAll(examples.filePath(name));
        const Stated own = stated(xml);
        // Also catches a file that could not be read. It must hold before the comparisons below,
        // which parse this text as a number.
        ASSERT_FALSE(own.payable.isEmpty()) << name.toStdString();
        // Posting reads every one of them, so the list shows each with its total.
        EXPECT_EQ(ubl::unreadable(xml), QString()) << name.toStdString();
        const QVariantMap summary = ubl::summary(xml, QStringLiteral("IN"));
        ASSERT_FALSE(summary.isEmpty()) << name.toStdString();
        EXPECT_EQ(summary.value("invoiceNo").toString(), own.id) << name.toStdString();
        // The summary carries the total as text, so it is read back into a decimal and compared by
        // value with the stated figure.
        const std::optional<ZuvDecimal> total = ubl::amountOf(summary.value("totalAmount").toString());
        ASSERT_TRUE(total) << name.toStdString();
        EXPECT_EQ(total->compareTo(ZuvDecimal::parse(own.payable)), 0) << name.toStdString();
        // EUR is merely the fallback currency handed to the reader; the currency it ends up with
        // is not checked here.
        const EracAmounts amounts = ubl::amounts(xml, QStringLiteral("EUR"));
        ASSERT_TRUE(amounts.payableAmount) << name.toStdString();
        EXPECT_EQ(amounts.payableAmount->compareTo(ZuvDecimal::parse(own.payable)), 0) << name.toStdString();
        EXPECT_TRUE(amounts.taxInclusiveAmount) << name.toStdString();
        // The readers may return fewer lines without any error, so the number of lines is compared
        // with an independent count.
        EXPECT_EQ(ubl::lines(xml).size(), own.lines) << name.toStdString();
    }
}

TEST(EracUblReader, AmountsAreExactDecimals)
{
    QByteArray xml = fixture("invoice_380");
    const Stated own = stated(xml);
    // The search text includes the ">" before the amount and the end tag after it, so the same
    // figure elsewhere in the invoice stays as it was. If the fixture wrote spaces around the
    // amount nothing would be replaced, and the expectations below would fail.
    xml.replace(QByteArray(">") + own.payable.toUtf8() + "</cbc:PayableAmount>", ">12345678901234567.89</cbc:PayableAmount>");
    // A double has no such figure: it would be 12345678901234568.
    EXPECT_EQ(ubl::summary(xml, QStringLiteral("OUT")).value("totalAmount").toString(), QStringLiteral("12345678901234567.89"));
    // The second path to the same figure: the amounts reader, then the formatting with grouping
    // points and a decimal comma. All 19 digits have to survive both.
    EXPECT_EQ(ubl::money(ubl::amounts(xml, QStringLiteral("RSD")).payableAmount, QStringLiteral("RSD")),
        QStringLiteral("12.345.678.901.234.567,89 RSD"));
}

TEST(EracUblReader, WhatPostingRefusesIsNotReadableInTheList)
{
    const QByteArray good = fixture("invoice_380");
    const QString payable = stated(good).payable;
    const QByteArray payableElement = QByteArray(">") + payable.toUtf8() + "</cbc:PayableAmount>";
    // The decimal comma and missing amount cases are made by replacing this text. If it weren't in
    // the fixture, the replacements would silently do nothing.
    ASSERT_TRUE(good.contains(payableElement));
    QByteArray comma = good;
    // `replace` changes a QString in place, so it works on a copy; `payable` is still needed
    // unchanged further down.
    comma.replace(payableElement, QByteArray(">") + QString(payable).replace(u'.', u',').toUtf8() + "</cbc:PayableAmount>");
    QByteArray latin1 = good;
    // In UTF-8 the byte E9 opens a three-byte sequence, and the space after it can't continue one,
    // so the text is invalid UTF-8 although it would be a valid Latin-1 "é".
    latin1.replace("Maloprodaja Sunce", "Maloprodaja \xE9 Sunce");
    // An XML declaration may stand only at the very start. It is therefore cut off here and
    // written once before the wrapper, so the document with two invoices stays well-formed and is
    // refused for their number alone.
    const qsizetype declarationEnd = good.indexOf("?>") + 2;
    const QByteArray body = good.mid(declarationEnd);
    const QByteArray two = good.left(declarationEnd) + "<Paket>" + body + body + "</Paket>";
    // The start and end tags are both renamed. Renaming one of them would leave mismatched tags,
    // and the refusal would be about the XML instead of the missing amount.
    QByteArray noPayable = good;
    noPayable.replace(payableElement, ">" + payable.toUtf8() + "</cbc:PayableRoundingAmount>");
    noPayable.replace("<cbc:PayableAmount ", "<cbc:PayableRoundingAmount ");

    struct Case
    {
        const char* name;
        QByteArray xml;
        QString refusal;
    };
    // The wording of a refusal also sorts the cases: the texts that begin with "XML" concern the
    // whole document and expect an empty summary, the other two concern the amount and expect the
    // reason under "amountUnreadable".
    const Case cases[] = {
        {"decimal comma", comma, QStringLiteral("Neispravan broj: ") + QString(payable).replace(u'.', u',')},
        {"Latin-1", latin1, QStringLiteral("XML nije ispravan UTF-8 tekst.")},
        {"two invoices", two, QStringLiteral("XML ne sadrži jedan UBL račun.")},
        {"no PayableAmount", noPayable, QStringLiteral("U izvoru nedostaje PayableAmount")},
    };
    // The control: the unchanged fixture is readable, so each refusal below comes from the one
    // change made to it.
    ASSERT_EQ(ubl::unreadable(good), QString());
    for (const Case& c : cases) {
        EXPECT_EQ(ubl::unreadable(c.xml), c.refusal) << c.name;
        const QVariantMap summary = ubl::summary(c.xml, QStringLiteral("OUT"));
        EXPECT_FALSE(summary.contains(QStringLiteral("totalAmount"))) << c.name;
        // Only a refused amount leaves the rest of the document readable.
        if (c.refusal.startsWith(QLatin1String("XML")))
            EXPECT_TRUE(summary.isEmpty()) << c.name;
        else
            EXPECT_EQ(summary.value(QStringLiteral("amountUnreadable")).toString(), c.refusal) << c.name;
    }
}

TEST(EracUblReader, AnUnreadableAmountKeepsTheRestOfTheSummaryAndExactAmountsStayExact)
{
    const QByteArray good = fixture("invoice_380");
    const QString payable = stated(good).payable;
    const QVariantMap header = ubl::summary(good, QStringLiteral("IN"));
    const QStringList kept{QStringLiteral("partner"), QStringLiteral("pib"), QStringLiteral("invoiceNo"), QStringLiteral("issueDate"),
                           QStringLiteral("dueDate"), QStringLiteral("currency")};
    // Without this the comparison in the loop below could match two empty values and prove
    // nothing.
    for (const QString& key : kept)
        ASSERT_FALSE(header.value(key).toString().isEmpty()) << key.toStdString();

    struct Case
    {
        const char* stated;
        QString total; // the exact total, or empty when the amount is unreadable
        QString listed; // the list's amount column
    };
    const QString currency = header.value(QStringLiteral("currency")).toString();
    // The total stays exact while the listed text is rounded to two decimals.
    // 99999999999999999999.999 carries through every digit to 100.000.000.000.000.000.000,00, and
    // 0.005 becomes 0,01, so a half is rounded up and not to the even digit. The refused texts
    // include forms that common floating-point parsers accept, such as NaN, -inf and an exponent.
    const Case cases[] = {
        {"1e400", {}, QStringLiteral("Nečitljiv iznos (Neispravan broj: 1e400)")},
        {"1.234,56", {}, QStringLiteral("Nečitljiv iznos (Neispravan broj: 1.234,56)")},
        {"NaN", {}, QStringLiteral("Nečitljiv iznos (Neispravan broj: NaN)")},
        {"-inf", {}, QStringLiteral("Nečitljiv iznos (Neispravan broj: -inf)")},
        {"99999999999999999999.999", QStringLiteral("99999999999999999999.999"), QStringLiteral("100.000.000.000.000.000.000,00 ") + currency},
        {"12345678901234567.89", QStringLiteral("12345678901234567.89"), QStringLiteral("12.345.678.901.234.567,89 ") + currency},
        {"0.005", QStringLiteral("0.005"), QStringLiteral("0,01 ") + currency},
    };
    for (const Case& c : cases) {
        QByteArray xml = good;
        xml.replace(QByteArray(">") + payable.toUtf8() + "</cbc:PayableAmount>", QByteArray(">") + c.stated + "</cbc:PayableAmount>");
        const QVariantMap summary = ubl::summary(xml, QStringLiteral("IN"));
        for (const QString& key : kept)
            EXPECT_EQ(summary.value(key), header.value(key)) << c.stated << " " << key.toStdString();
        // A key that isn't in the map gives empty text, so for a refused amount this checks that
        // no total is reported. Together with the next check, exactly one of the two keys must be
        // present.
        EXPECT_EQ(summary.value(QStringLiteral("totalAmount")).toString(), c.total) << c.stated;
        EXPECT_EQ(summary.contains(QStringLiteral("amountUnreadable")), c.total.isEmpty()) << c.stated;

        // The list row: filled from the document, its amount column marked or exact.
        const EracRow listed = ubl::withSummary(EracRow{}, summary);
        EXPECT_EQ(listed.partnerName, header.value(QStringLiteral("partner")).toString()) << c.stated;
        // Starts from an empty row, so what it holds afterwards came from the summary. A row that
        // already has values is not covered here.
        const EracRow detail = ubl::mergeSummary(EracRow{}, summary);
        EXPECT_EQ(detail.invoiceNo, header.value(QStringLiteral("invoiceNo")).toString()) << c.stated;
        EXPECT_EQ(detail.issueDate, header.value(QStringLiteral("issueDate")).toString()) << c.stated;
        EXPECT_EQ(detail.dueDate, header.value(QStringLiteral("dueDate")).toString()) << c.stated;
        // For a refused amount the row shows the reason inside "Nečitljiv iznos (...)", so the
        // list tells an unreadable amount from an absent one.
        EXPECT_EQ(detail.amountText(), c.listed) << c.stated;
        EXPECT_EQ(detail.totalAmount ? detail.totalAmount->toString() : QString(), c.total) << c.stated;

        // This reader takes a decimal comma as a point, yet "1.234,56" still gives nothing: the
        // comma turns it into "1.234.56", which has two points and is no number.
        const EracAmounts amounts = ubl::amounts(xml, QStringLiteral("RSD"));
        EXPECT_EQ(amounts.payableAmount ? amounts.payableAmount->toString() : QString(), c.total) << c.stated;
        EXPECT_EQ(ubl::money(amounts.payableAmount, QStringLiteral("RSD")).isEmpty(), c.total.isEmpty()) << c.stated;
    }
}

TEST(EracUblReader, OnlyReferencesToAdvanceInvoicesAreAdvances)
{
    // The credit note refers to the invoice it corrects: no advance.
    const QByteArray credit = fixture("credit_note_381");
    // The fixture must really hold a reference. With none in it, the empty result below would say
    // nothing about how references are told apart.
    ASSERT_TRUE(credit.contains("BillingReference"));
    EXPECT_TRUE(ubl::advances(credit).isEmpty());

    // The final invoice refers to its advance (386), with the advance's exact figures.
    const QList<EracAdvance> used = ubl::advances(fixture("final_with_advance"));
    // Has to stop the test on a mismatch, because the lines below index the list.
    ASSERT_EQ(used.size(), 1);
    EXPECT_EQ(used[0].number, QStringLiteral("AV-1/2026"));
    ASSERT_TRUE(used[0].grossAmount);
    EXPECT_EQ(used[0].grossAmount->toFixed(2), QStringLiteral("480.00"));
    ASSERT_EQ(used[0].taxes.size(), 1);
    EXPECT_EQ(used[0].taxes[0].taxableAmount.toFixed(2), QStringLiteral("400.00"));

    // A reference typed as an invoice (380) on a final invoice is no advance either.
    QByteArray typed = fixture("final_with_advance");
    // Changes the type code alone, so the empty result can only come from the code. If the text
    // weren't found, the advance would still be listed and the test would fail.
    typed.replace("<cbc:DocumentTypeCode>386</cbc:DocumentTypeCode>", "<cbc:DocumentTypeCode>380</cbc:DocumentTypeCode>");
    EXPECT_TRUE(ubl::advances(typed).isEmpty());
}

namespace {

struct SummaryCase
{
    const char* what;
    const char* root;      // Invoice or CreditNote
    const char* direction;
    const char* body;      // what stands between the header and the parties
    // One summary key is checked per case, so a failure names a single fact.
    const char* key;
    // Empty text stands for a key that is missing as well as for one that is blank; the test
    // doesn't tell them apart.
    const char* expected;
};

// The seller has an address and the buyer has none, and the two differ in name and number, so a
// mix-up of the parties shows in the result. The seller's AddressLine repeats the StreetName on
// purpose.
QByteArray summaryDocument(const SummaryCase& c)
{
    const QString root = QString::fromLatin1(c.root);
    // `%1` is replaced everywhere it stands: in the start tag, the namespace and the end tag. Both
    // values go into one `arg` call, so a percent sign followed by a digit in the body would not
    // be taken for a placeholder.
    const QString xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<%1 xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:%1-2\""
        " xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2\""
        " xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\">"
        "<cbc:ID>F-1</cbc:ID><cbc:IssueDate>2026-03-02</cbc:IssueDate>%2"
        "<cac:AccountingSupplierParty><cac:Party><cac:PartyLegalEntity><cbc:RegistrationName>Dobavljač doo"
        "</cbc:RegistrationName><cbc:CompanyID>101</cbc:CompanyID></cac:PartyLegalEntity>"
        "<cac:PostalAddress><cbc:StreetName>Glavna 1</cbc:StreetName><cbc:CityName>Beograd</cbc:CityName>"
        "<cbc:PostalZone>11000</cbc:PostalZone><cac:AddressLine><cbc:Line>Glavna 1</cbc:Line></cac:AddressLine>"
        "</cac:PostalAddress></cac:Party></cac:AccountingSupplierParty>"
        "<cac:AccountingCustomerParty><cac:Party><cac:PartyLegalEntity><cbc:RegistrationName>Kupac doo"
        "</cbc:RegistrationName><cbc:CompanyID>202</cbc:CompanyID></cac:PartyLegalEntity>"
        "</cac:Party></cac:AccountingCustomerParty>"
        "<cac:LegalMonetaryTotal><cbc:PayableAmount currencyID=\"RSD\">1234.50</cbc:PayableAmount>"
        "</cac:LegalMonetaryTotal></%1>")
                            .arg(root, QString::fromUtf8(c.body));
    return xml.toUtf8();
}

} // namespace

// The list's header facts as a document states them: the partner by direction, the subject and due
// date of a credit note, the tax obligation date by its code and an address line that repeats the
// street.
TEST(EracUblReader, TheListSummaryReadsTheHeaderAsTheDocumentStatesIt)
{
    // The delivery date element is there but empty, which has to count as no date. The reader then
    // falls back to the tax point, 2026-03-05, listed as 05.03.2026.
    const char* period35 = "<cbc:DueDate>2026-04-01</cbc:DueDate><cbc:TaxPointDate>2026-03-05</cbc:TaxPointDate>"
                           "<cac:InvoicePeriod><cbc:DescriptionCode>35</cbc:DescriptionCode></cac:InvoicePeriod>"
                           "<cac:Delivery><cbc:ActualDeliveryDate></cbc:ActualDeliveryDate></cac:Delivery>";
    // The tax point date is present here too, so the empty result expected for code 0 comes from
    // the code and not from a missing date.
    const char* period0 = "<cbc:TaxPointDate>2026-03-05</cbc:TaxPointDate>"
                          "<cac:InvoicePeriod><cbc:DescriptionCode>0</cbc:DescriptionCode></cac:InvoicePeriod>";
    const char* invoiceType = "<cbc:InvoiceTypeCode>380</cbc:InvoiceTypeCode>";
    // The due date stands in the payment means and there is no DueDate in the header, so
    // 10.05.2026 can come from one place only.
    const char* creditDue = "<cbc:CreditNoteTypeCode>381</cbc:CreditNoteTypeCode>"
                            "<cac:PaymentMeans><cbc:PaymentDueDate>2026-05-10</cbc:PaymentDueDate>"
                            "<cbc:PaymentID>97 123</cbc:PaymentID></cac:PaymentMeans>";
    // The direction " in ", with spaces and in lower case, must work like "IN". The subject of an
    // invoice is its type code, 380, while the credit note's 381 gives none.
    const SummaryCase cases[] = {
        {"a sent invoice names its buyer", "Invoice", "OUT", invoiceType, "partner", "Kupac doo"},
        {"a received invoice names its seller", "Invoice", " in ", invoiceType, "partner", "Dobavljač doo"},
        {"the seller's PIB", "Invoice", "IN", invoiceType, "pib", "101"},
        {"an invoice's subject", "Invoice", "IN", invoiceType, "subject", "380"},
        {"a credit note has no subject", "CreditNote", "IN", creditDue, "subject", ""},
        {"a credit note's due date from its payment", "CreditNote", "IN", creditDue, "dueDate", "10.05.2026"},
        {"the payment reference", "CreditNote", "IN", creditDue, "payment_reference", "97 123"},
        {"no payment means, no reference", "Invoice", "IN", invoiceType, "payment_reference", ""},
        {"code 35 without a delivery date takes the tax point", "Invoice", "IN", period35, "taxObligationDate", "05.03.2026"},
        {"code 35 as written", "Invoice", "IN", period35, "taxPointCode", "35"},
        {"code 0 gives no tax obligation date", "Invoice", "IN", period0, "taxObligationDate", ""},
        {"a line that repeats the street is listed once", "Invoice", "IN", invoiceType, "partnerAddress",
         "11000 Beograd, Glavna 1"},
        {"the street", "Invoice", "IN", invoiceType, "partnerStreet", "Glavna 1"},
        {"the place", "Invoice", "IN", invoiceType, "partnerPlace", "11000 Beograd"},
        {"a sent invoice's buyer has no address", "Invoice", "OUT", invoiceType, "partnerAddress", ""},
    };
    for (const SummaryCase& c : cases) {
        const QVariantMap summary = ubl::summary(summaryDocument(c), QString::fromLatin1(c.direction));
        // Several cases expect empty text, which an empty summary would also give, so the document
        // must first be shown to be readable.
        ASSERT_FALSE(summary.isEmpty()) << c.what;
        EXPECT_EQ(summary.value(QString::fromLatin1(c.key)).toString(), QString::fromUtf8(c.expected)) << c.what;
    }
}

namespace {

// A wrapped credit note with the given lines and header references.
QByteArray wrappedCreditNote(const QString& lines, const QString& references = {})
{
    // The credit note sits two foreign elements below the root and has no LegalMonetaryTotal:
    // lines and references must be found at that depth and without a payable amount. `%2` stands
    // before `%1`, so the references, the second argument, come ahead of the lines.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Omotnica><Sadrzaj>"
               "<CreditNote xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2\""
               " xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2\""
               " xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\">"
               "<cbc:ID>K-1</cbc:ID>%2%1</CreditNote></Sadrzaj></Omotnica>")
        .arg(lines, references)
        .toUtf8();
}

// An empty `id` leaves out the line's ID element altogether, whereas an empty `amount` leaves an
// empty element. The tax category's own ID, "S", remains in the line, so a reader that searched
// too deep would take it for the line number.
QString creditLine(const char* id, const char* amount, const char* percent, const char* more = "")
{
    return QStringLiteral("<cac:CreditNoteLine>%1<cbc:CreditedQuantity unitCode=\"H87\">2</cbc:CreditedQuantity>"
                          "<cbc:LineExtensionAmount currencyID=\"RSD\">%2</cbc:LineExtensionAmount>%4"
                          "<cac:Item><cbc:Name>Stavka</cbc:Name><cac:ClassifiedTaxCategory><cbc:ID>S</cbc:ID>"
                          "<cbc:Percent>%3</cbc:Percent></cac:ClassifiedTaxCategory>"
                          "<cac:AdditionalItemProperty><cbc:Name>Boja</cbc:Name><cbc:Value></cbc:Value>"
                          "</cac:AdditionalItemProperty></cac:Item></cac:CreditNoteLine>")
        .arg(*id ? QStringLiteral("<cbc:ID>%1</cbc:ID>").arg(QLatin1String(id)) : QString(), QLatin1String(amount),
             QLatin1String(percent), QLatin1String(more));
}

QString allowance(bool charge, const char* amount)
{
    // The indicator alone separates the two kinds: true is a charge added to the line, false an
    // allowance taken off it.
    return QStringLiteral("<cac:AllowanceCharge><cbc:ChargeIndicator>%1</cbc:ChargeIndicator>"
                          "<cbc:Amount currencyID=\"RSD\">%2</cbc:Amount></cac:AllowanceCharge>")
        .arg(charge ? QStringLiteral("true") : QStringLiteral("false"), QLatin1String(amount));
}

} // namespace

// The detail's lines of a wrapped credit note: the credited quantity, the ordinal for a line without
// an ID, the tax and total of each line (empty where zero), allowances and charges apart, and a
// property without a value; its references once each, and an attachment is no object code.
TEST(EracUblReader, TheDetailReadsTheLinesAndReferencesOfAWrappedCreditNote)
{
    const QString discounts = allowance(false, "10") + allowance(false, "2") + allowance(true, "5");
    // The first line gives 20% of 100,00 = 20.00 tax and 120.00 in total; its allowances and
    // charge leave these figures alone. The second has 0%, so its tax is empty and its total
    // 100.00. The third has no amount, so both are empty despite its 20%. The buffer made by
    // `toUtf8()` lives until this whole statement ends, by which time `creditLine` has copied it.
    const QByteArray xml = wrappedCreditNote(creditLine("", "100,00", "20", discounts.toUtf8().constData())
                                                 + creditLine("7", "100,00", "0") + creditLine("", "", "20"),
        QStringLiteral("<cac:ContractDocumentReference><cbc:ID>UG-1</cbc:ID></cac:ContractDocumentReference>"
                       "<cac:ContractDocumentReference><cbc:ID>UG-1</cbc:ID></cac:ContractDocumentReference>"
                       "<cac:AdditionalDocumentReference><cbc:ID>OBJ-9</cbc:ID><cbc:DocumentTypeCode>130</cbc:DocumentTypeCode>"
                       "</cac:AdditionalDocumentReference>"
                       "<cac:AdditionalDocumentReference><cbc:ID>PRILOG</cbc:ID><cbc:DocumentTypeCode>130</cbc:DocumentTypeCode>"
                       "<cac:Attachment><cbc:EmbeddedDocumentBinaryObject mimeCode=\"application/pdf\" filename=\"a.pdf\">"
                       "JVBERg==</cbc:EmbeddedDocumentBinaryObject></cac:Attachment></cac:AdditionalDocumentReference>"));
    const QList<EracLine> lines = ubl::lines(xml);
    ASSERT_EQ(lines.size(), 3);
    const struct
    {
        // Index into the list, from 0, while "rbr" counts from 1: the third line, index 2, gets
        // "3". The second keeps its own ID, "7", instead of its position.
        int line;
        const char* key;
        const char* expected;
    } cells[] = {
        {0, "rbr", "1"},          {0, "kolicina", "2"},        {0, "jm", "H87"},
        {0, "pdv_iznos", "20.00"}, {0, "ukupno_sa_pdv", "120.00"}, {0, "popust", "10; 2"},
        {0, "dodatak", "5"},       {0, "dodatna_svojstva", "Boja"},
        {1, "rbr", "7"},          {1, "pdv_iznos", ""},         {1, "ukupno_sa_pdv", "100.00"},
        {2, "rbr", "3"},          {2, "pdv_iznos", ""},         {2, "ukupno_sa_pdv", ""},
    };
    for (const auto& c : cells)
        EXPECT_EQ(lines[c.line].value(QString::fromLatin1(c.key)), QString::fromUtf8(c.expected)) << c.line << " " << c.key;

    const QList<QPair<QString, QString>> references = ubl::references(xml);
    // The contract stated twice is listed once. Both additional references have type 130, so it is
    // the embedded file that keeps PRILOG out. The extra parentheses are needed because the macro
    // would otherwise split the list at its commas.
    EXPECT_EQ(references, (QList<QPair<QString, QString>>{{QStringLiteral("Broj ugovora"), QStringLiteral("UG-1")},
                                                          {QStringLiteral("Šifra objekta"), QStringLiteral("OBJ-9")}}));
    // A tag that never ends is not XML, and the reader answers with an empty list instead of an
    // error.
    EXPECT_TRUE(ubl::references("<nije xml").isEmpty());
}
