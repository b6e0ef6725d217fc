/*
 * Runs the invoice generator through its JSON entry point and compares either the XML it yields or
 * the exact sentence it refuses with. Most cases start from one valid domestic invoice and change
 * a few fields through an Edit, which keeps the cause of a result visible. One helper unwraps the
 * refusal, another decodes the XML, and values are then looked up by element path. Absent elements
 * and unreadable XML come back as marker texts, so absence is tested with the same comparison as a
 * value.
 */
#include "erac/erac_encoding.h"
#include "erac/erac_test_support.h"
#include "erac/sef_invoice_model.h"
#include "erac/zuv_invoice_generation.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <functional>

using namespace zuv;
using namespace zuv::erac_test;

namespace {

using Edit = std::function<void(QJsonObject& fields, QJsonObject& preparation)>;

// QJsonObject::value returns copies, so the parts are edited apart and must be inserted back to
// take effect.
QJsonObject invoiceWith(const Edit& edit, QJsonObject compact = domesticInvoice())
{
    QJsonObject fields = compact.value("fields").toObject();
    QJsonObject preparation = compact.value("preparation").toObject();
    edit(fields, preparation);
    compact.insert("fields", fields);
    // An invoice without a preparation stays without the key unless the edit put something into
    // it.
    if (!preparation.isEmpty())
        compact.insert("preparation", preparation);
    return request(compact);
}

// The error of a refused invoice without its "XML nije pripremljen: " beginning; "" when it passed.
QString failure(const QJsonObject& request)
{
    const QJsonObject answer = ZuvInvoiceGeneration::handle(request);
    if (answer.value("ok").toBool())
        return {};
    const QString error = answer.value("error").toString();
    // A wrong beginning is reported but does not stop the test, so the shortened text still shows
    // up in the caller's comparison.
    EXPECT_TRUE(error.startsWith(QStringLiteral("XML nije pripremljen: "))) << error.toStdString();
    // The beginning is 22 characters long, counting the space after the colon.
    return error.mid(22);
}

// A refusal is reported with its sentence. If the Base64 cannot be read the result is empty, and
// `at` then answers "(no xml)".
QString xmlOf(const QJsonObject& request)
{
    const QJsonObject answer = ZuvInvoiceGeneration::handle(request);
    EXPECT_TRUE(answer.value("ok").toBool()) << answer.value("error").toString().toStdString();
    const auto bytes = erac::fromBase64(answer.value("xml").toString().toLatin1());
    return bytes ? QString::fromUtf8(*bytes) : QString();
}

// Returns a copy: a change to the row reaches the invoice only through setLine.
QJsonArray lineRow(const QJsonObject& fields, int index)
{
    return fields.value("AROBA").toArray().at(index).toArray();
}

// The line must already exist, since QJsonArray's operator[] does not grow the array.
void setLine(QJsonObject& fields, int index, const QJsonArray& row)
{
    QJsonArray lines = fields.value("AROBA").toArray();
    lines[index] = row;
    fields.insert("AROBA", lines);
}

// The text at a path of local names ("LegalMonetaryTotal/PayableAmount", "TaxTotal[1]/TaxAmount").
QString at(const QString& xml, const QString& path)
{
    pugi::xml_document document;
    const QByteArray bytes = xml.toUtf8();
    // The length is counted in UTF-8 bytes, not in characters, so names with š or ž are parsed to
    // their end.
    if (!document.load_buffer(bytes.constData(), size_t(bytes.size())))
        return QStringLiteral("(no xml)");
    return textAt(document, path);
}

} // namespace

// The fixture's line is 10 × 100 less a discount of 100, which leaves 900; VAT at 20 % adds 180
// and makes 1080.
TEST(ZuvInvoiceGeneration, AnswersAnRsdInvoiceWithItsXmlAndDigest)
{
    const QJsonObject answer = ZuvInvoiceGeneration::handle(request(domesticInvoice()));
    ASSERT_TRUE(answer.value("ok").toBool()) << answer.value("error").toString().toStdString();
    EXPECT_EQ(answer.value("target").toString(), QStringLiteral("racun.xml"));
    EXPECT_FALSE(answer.contains("projection"));
    const auto bytes = erac::fromBase64(answer.value("xml").toString().toLatin1());
    // Stops the test here, because the next lines dereference the optional.
    ASSERT_TRUE(bytes);
    // The digest is recomputed from the decoded bytes, which pins that it covers the XML and not
    // its Base64 text.
    EXPECT_EQ(answer.value("sha256").toString(), QString::fromLatin1(erac::sha256Hex(*bytes)));
    const QString xml = QString::fromUtf8(*bytes);
    // Pins the declaration and the line break after it; the next check pins the two-space
    // indentation. A change of layout changes the digest too.
    EXPECT_TRUE(xml.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Invoice xmlns=")));
    EXPECT_TRUE(xml.contains(QStringLiteral("\n  <cbc:ID>F-1/2026</cbc:ID>\n")));
    EXPECT_EQ(at(xml, "LegalMonetaryTotal/LineExtensionAmount"), QStringLiteral("900.00"));
    EXPECT_EQ(at(xml, "LegalMonetaryTotal/TaxInclusiveAmount"), QStringLiteral("1080.00"));
    // The discount of 100 belongs to the line, where its factor is 10.00 %, and is not repeated
    // among the document totals.
    EXPECT_EQ(at(xml, "LegalMonetaryTotal/AllowanceTotalAmount"), QStringLiteral("0.00"));
    // Without advances the element is left out and not written as zero.
    EXPECT_EQ(at(xml, "LegalMonetaryTotal/PrepaidAmount"), QStringLiteral("(missing PrepaidAmount)"));
    EXPECT_EQ(at(xml, "InvoiceLine/Price/PriceAmount"), QStringLiteral("100.000000000000"));
    EXPECT_EQ(at(xml, "InvoiceLine/InvoicedQuantity"), QStringLiteral("10"));
    EXPECT_EQ(at(xml, "InvoiceLine/Note"), QStringLiteral("P_VRSTA=CU"));
    EXPECT_EQ(at(xml, "InvoiceLine/AllowanceCharge/MultiplierFactorNumeric"), QStringLiteral("10.00"));
    EXPECT_EQ(at(xml, "DueDate"), QStringLiteral("2026-03-17"));
    EXPECT_EQ(at(xml, "AccountingSupplierParty/Party/PartyIdentification/ID"), QStringLiteral("0001"));
    EXPECT_EQ(at(xml, "AccountingCustomerParty/Party/PartyIdentification"), QStringLiteral("(missing PartyIdentification)"));
}

TEST(ZuvInvoiceGeneration, RefusesWhatSefWouldRefuseWithOneSentence)
{
    struct Case { const char* name; Edit edit; const char* message; };
    // Each row breaks one thing in the valid invoice and names the sentence of the check that
    // should meet it. Since the first failing check wins, moving a check in the generator can
    // change the sentence expected here.
    const Case cases[] = {
        {"service MER", [](QJsonObject&, QJsonObject&) {}, "Ovaj generator podržava samo SEF profil"},
        {"_LINO without rate", [](QJsonObject&, QJsonObject& p) { p.insert("_LINO", QJsonObject{{"b", true}}); },
            "Nedostaju izvorna valuta i kurs deviznog računa"},
        {"EUR without RSD context", [](QJsonObject& f, QJsonObject&) { f.insert("CVALUTA", "EUR"); },
            "Nedostaje odgovarajući RSD računovodstveni kontekst"},
        {"recapitulation of two", [](QJsonObject& f, QJsonObject&) {
             // Rate and VAT without a base make two cells, one short of the three that are
             // required. The QJsonValue wrapper keeps the single row nested, where plain braces
             // around one QJsonArray may be taken as a copy of it.
             f.insert("APOREZ", QJsonArray{QJsonValue(QJsonArray{n("20"), n("180")})}); }, "Neispravna poreska rekapitulacija"},
        {"empty AROBA", [](QJsonObject& f, QJsonObject&) { f.insert("AROBA", QJsonArray{}); },
            "Nedostaje izvorni CMD niz: AROBA"},
        {"type 384", [](QJsonObject& f, QJsonObject&) { f.insert("CCCODE", "384"); }, "Nepodržana oznaka SEF dokumenta"},
        {"line rate 10 on S 20", [](QJsonObject& f, QJsonObject&) {
             // Cell 8 is the line's rate. The recapitulation knows S at 20 % alone, so a line at
             // 10 % finds no category there.
             QJsonArray row = lineRow(f, 0); row[8] = n("10"); setLine(f, 0, row); },
            "Stopa stavke nema jednoznačnu poresku kategoriju"},
        {"blank name", [](QJsonObject& f, QJsonObject&) {
             QJsonArray row = lineRow(f, 0); row[1] = "  "; setLine(f, 0, row); }, "Nedostaje naziv stavke"},
        {"number as name", [](QJsonObject& f, QJsonObject&) {
             // A number in the name cell is a wrong type and gets another sentence than a blank
             // text.
             QJsonArray row = lineRow(f, 0); row[1] = n("1"); setLine(f, 0, row); }, "Očekivan tekst stavke eRačuna"},
        {"unit kutija", [](QJsonObject& f, QJsonObject&) {
             // Cell 2 is the unit. The row carries no number of its own, so the message counts its
             // position.
             QJsonArray row = lineRow(f, 0); row[2] = "kutija"; setLine(f, 0, row); }, "Nerazrešena jedinica mere: kutija (stavka 1)"},
        // Three capitals are no code of their own: SEF reads the UN/ECE list only.
        {"unit kpl", [](QJsonObject& f, QJsonObject&) {
             QJsonArray row = lineRow(f, 0); row[2] = "kpl"; setLine(f, 0, row); }, "Nerazrešena jedinica mere: kpl (stavka 1)"},
        {"unit pcs. on line 7", [](QJsonObject& f, QJsonObject&) {
             // The appended cell 13 is the line's own number, and the message names it in place of
             // the position.
             QJsonArray row = lineRow(f, 0); row[2] = "pcs."; row.append(n("7")); setLine(f, 0, row); },
            "Nerazrešena jedinica mere: pcs. (stavka 7)"},
        {"JBKJS of 4 digits", [](QJsonObject& f, QJsonObject&) { f.insert("CKUP_JBKJS", "1234"); },
            "JBKJS mora imati 5 cifara: 1234"},
        {"JBKJS of 6 digits", [](QJsonObject& f, QJsonObject&) { f.insert("CKUP_JBKJS", "123456"); },
            "JBKJS mora imati 5 cifara: 123456"},
        {"line number 3.5", [](QJsonObject& f, QJsonObject&) {
             // The number must be whole as well as numeric; the text "3" in the next case fails
             // earlier, on its type.
             QJsonArray row = lineRow(f, 0); row.append(n("3.5")); setLine(f, 0, row); },
            "Redni broj stavke mora biti pozitivan ceo broj"},
        {"line number text", [](QJsonObject& f, QJsonObject&) {
             QJsonArray row = lineRow(f, 0); row.append("3"); setLine(f, 0, row); }, "Neispravan redni broj stavke"},
        {"row of 12", [](QJsonObject& f, QJsonObject&) {
             // The fixture's row has 13 cells, the fewest that pass here; taking away the last
             // leaves 12.
             QJsonArray row = lineRow(f, 0); row.removeLast(); setLine(f, 0, row); }, "Nepotpuna stavka eRačuna"},
        {"foreign buyer", [](QJsonObject& f, QJsonObject&) { f.insert("CKUP_ZEMLJA", "rs"); },
            "Za drugu zemlju potrebno je izričito zadati poresku i elektronsku identifikaciju."},
        {"costs", [](QJsonObject& f, QJsonObject&) { f.insert("NTOTAL_TROS", n("5")); },
            "Troškovi zahtevaju razrešene dokumentne doplate i poreske kategorije"},
        {"net differs", [](QJsonObject& f, QJsonObject&) { f.insert("NTOTAL_NETO", n("1000.01")); },
            "Zbir stavki se ne slaže sa neto iznosom pripreme"},
        {"VAT total differs", [](QJsonObject& f, QJsonObject&) { f.insert("NTOTAL_POREZ", n("181")); },
            "Zbir poreskih međuzbirova se ne slaže sa ukupnim PDV-om"},
        {"gross differs", [](QJsonObject& f, QJsonObject&) { f.insert("NTOTAL_BRUTO", n("1081")); },
            "Bruto iznos se ne slaže sa osnovicom i PDV-om"},
        {"advance above gross", [](QJsonObject& f, QJsonObject&) { f.insert("NTOTAL_AVANS", n("2000")); },
            "Avans je negativan ili premašuje bruto iznos računa"},
        {"prepaid without advances", [](QJsonObject& f, QJsonObject&) { f.insert("NTOTAL_AVANS", n("80")); },
            "Nedostaje razrešena avansna ekstenzija"},
        {"line VAT differs", [](QJsonObject& f, QJsonObject&) {
             // The totals and the recapitulation still agree on 180, so only the sum of the lines
             // per category can notice the 181.
             QJsonArray row = lineRow(f, 0); row[9] = n("181"); setLine(f, 0, row); },
            "PDV stavki nije usaglašen po poreskoj kategoriji"},
        {"negative discount", [](QJsonObject& f, QJsonObject&) {
             // The other amounts follow the sign so that nothing else is refused: 1000 less -100
             // is 1100, VAT at 20 % is 220, and together they make 1320.
             QJsonArray row = lineRow(f, 0); row[11] = n("-100"); row[9] = n("220"); setLine(f, 0, row);
             f.insert("NTOTAL_RABAT", n("-100")); f.insert("NTOTAL_POREZ", n("220")); f.insert("NTOTAL_BRUTO", n("1320"));
             f.insert("APOREZ", QJsonArray{QJsonValue(QJsonArray{n("20"), n("220"), n("1100"), "PDV", "S"})}); },
            "Negativan popust zahteva eksplicitnu doplatu"},
        {"control character", [](QJsonObject& f, QJsonObject&) { f.insert("CNAPOMENA", QStringLiteral("a\x01" "b")); },
            "XML sadrži nedozvoljene znakove ili je prevelik"},
        {"empty-date delivery", [](QJsonObject& f, QJsonObject&) { f.insert("DATUM_PROMETA", QJsonObject{{"d", QJsonValue::Null}}); },
            "Neispravan datum prometa"},
        {"payment code blank", [](QJsonObject& f, QJsonObject&) { f.insert("CPLACANJE_SIFRA", " "); },
            "Nedostaje način plaćanja"},
        {"missing attachments", [](QJsonObject& f, QJsonObject&) { f.insert("AATTACH", QJsonArray{"a.pdf"}); },
            "Nisu dostavljeni svi autorizovani prilozi"},
        {"category O without reason", [](QJsonObject& f, QJsonObject&) {
             // Amounts and rate stay those of the fixture and only the category changes from S to
             // O, so the refusal concerns the missing reason and not a sum.
             f.insert("APOREZ", QJsonArray{QJsonValue(QJsonArray{n("20"), n("180"), n("900"), "PDV", "O"})}); },
            "Poreski razlog nije usaglašen sa kategorijom: stavka 1 (Brašno T-400), stopa 20 %, kategorija O. Stavci dodelite tarifu oslobođenja koja nosi poresku kategoriju (E, O, Z...) i razlog oslobođenja iz SEF šifarnika, ili u napomeni o PDV 0 % navedite razlog i njegovu kategoriju."},
    };
    for (const Case& c : cases) {
        QJsonObject r = invoiceWith(c.edit);
        // The service stands at the top of the request, outside the two objects an Edit receives,
        // so this case is recognised by its name.
        if (QLatin1String(c.name) == QLatin1String("service MER"))
            r.insert("service", "MER");
        EXPECT_EQ(failure(r), QString::fromUtf8(c.message)) << c.name;
    }
}

// The schema is checked while the request is parsed, before handle starts catching, so the
// exception reaches the caller and there is no error answer.
TEST(ZuvInvoiceGeneration, AnInvalidRequestIsNotAnswered)
{
    QJsonObject r = request(domesticInvoice());
    r.insert("schema", "zuv.invoice.prepare/2");
    EXPECT_THROW(ZuvInvoiceGeneration::handle(r), ZuvInvoiceFormatError);
}

TEST(ZuvInvoiceGeneration, LineDetailsFollowTheRow)
{
    const QString xml = xmlOf(invoiceWith([](QJsonObject& f, QJsonObject&) {
        // 3 × 100 without a discount; a packaging line; a buyer's code and a GTIN with its scheme.
        QJsonArray row = line("A2", "Povratna AMBALAŽA", "kom", "3", "100", "20", "20");
        // The part after "#ID:" becomes the schemeID attribute and is cut from the identifier
        // itself.
        row[3] = "8600000000001#ID:0160";
        // Appended cells are read by position: the line number first, then the buyer's code. The
        // code could not be given without a number before it.
        row.append(n("7.00"));
        row.append("KUP-9");
        setLine(f, 0, row);
        // The header has to follow the new line, 100 net with 20 VAT, or the sums would be refused
        // before the XML is written.
        f.insert("NTOTAL_NETO", n("100"));
        f.insert("NTOTAL_RABAT", n("0"));
        f.insert("NTOTAL_POREZ", n("20"));
        f.insert("NTOTAL_BRUTO", n("0"));
        f.insert("APOREZ", QJsonArray{QJsonValue(QJsonArray{n("20"), n("20"), n("100"), "PDV", "S"})});
    }));
    // The number given as 7.00 is written without its decimals.
    EXPECT_EQ(at(xml, "InvoiceLine/ID"), QStringLiteral("7"));
    // The fixture's own line gives CU; the packaging word in this name makes it RC.
    EXPECT_EQ(at(xml, "InvoiceLine/Note"), QStringLiteral("P_VRSTA=RC"));
    // The 100 is the amount for all 3 pieces, so the unit price is 100 / 3, written with twelve
    // decimals.
    EXPECT_EQ(at(xml, "InvoiceLine/Price/PriceAmount"), QStringLiteral("33.333333333333"));
    EXPECT_EQ(at(xml, "InvoiceLine/InvoicedQuantity"), QStringLiteral("3"));
    // A discount of zero writes no allowance at all, not one of 0.00.
    EXPECT_EQ(at(xml, "InvoiceLine/AllowanceCharge"), QStringLiteral("(missing AllowanceCharge)"));
    EXPECT_EQ(at(xml, "InvoiceLine/Item/StandardItemIdentification/ID"), QStringLiteral("8600000000001"));
    EXPECT_EQ(at(xml, "InvoiceLine/Item/BuyersItemIdentification/ID"), QStringLiteral("KUP-9"));
    EXPECT_TRUE(xml.contains(QStringLiteral("schemeID=\"0160\"")));
    EXPECT_EQ(at(xml, "LegalMonetaryTotal/TaxInclusiveAmount"), QStringLiteral("120.00")); // gross 0 is not compared
}

TEST(ZuvInvoiceGeneration, LocalUnitsAreWrittenAsTheirUnEceCodes)
{
    // Besides plain translations this covers a unit with spaces around it, one outside ASCII, and
    // an empty one, which counts as a piece, H87.
    const std::pair<const char*, const char*> units[] = {{"pak", "XPK"}, {"kut", "XBX"}, {"ml", "MLT"}, {"cm", "CMT"},
        {"tab", "U2"}, {"paleta", "XPX"}, {" kom ", "H87"}, {"m²", "MTK"}, {"", "H87"}};
    for (const auto& [local, code] : units) {
        // The init capture is needed because C++17 does not let a lambda capture a structured
        // binding by its plain name.
        const QString xml = xmlOf(invoiceWith([local = local](QJsonObject& f, QJsonObject&) {
            QJsonArray row = lineRow(f, 0);
            row[2] = QString::fromUtf8(local);
            setLine(f, 0, row);
        }));
        // The closing quote is part of the searched text, so a longer code that merely begins with
        // the expected one does not match.
        EXPECT_TRUE(xml.contains(QStringLiteral("unitCode=\"%1\" unitCodeListID").arg(QLatin1String(code)))) << local;
    }
}

TEST(ZuvInvoiceGeneration, HeaderReferencesFollowTheirFields)
{
    const QString xml = xmlOf(invoiceWith([](QJsonObject& f, QJsonObject&) {
        // The empty part between the two semicolons is dropped, which leaves two references and
        // not three.
        f.insert("COZNAKA_OTPREM", "OTP-1;;OTP-2");
        // The last day that counts as no date; 1902-01-01, used for the receipt below, is the
        // first that is written.
        f.insert("DDATUM_OTPREM", d("1901-12-31"));
        f.insert("COZNAKA_PRIJEM", "PR-1");
        f.insert("DDATUM_PRIJEM", d("1902-01-01"));
        // The five digits and the CINT_BRRUT value are joined into one BuyerReference, the digits
        // first.
        f.insert("CKUP_JBKJS2", "12345");
        f.insert("CINT_BRRUT", "UG-7");
        // With the value "0" the invoice gets no InvoicePeriod.
        f.insert("CPOR_OBAVEZA", "0");
        // A GLN has 13 digits. This shorter one is left out without a refusal, unlike a JBKJS of
        // the wrong length.
        f.insert("CKUP_GLN", "860000000000");
        // A parent given as a row of number, date and type becomes a BillingReference; two bare
        // dates in the same field mean a period, as in the credit note test.
        f.insert("CID_PARENT", QJsonArray{QJsonValue(QJsonArray{"F-0/2026", d("2026-01-10"), "380"})});
    }));
    EXPECT_EQ(at(xml, "DespatchDocumentReference[0]/ID"), QStringLiteral("OTP-1"));
    EXPECT_EQ(at(xml, "DespatchDocumentReference[1]/ID"), QStringLiteral("OTP-2"));
    EXPECT_EQ(at(xml, "DespatchDocumentReference[0]/IssueDate"), QStringLiteral("(missing IssueDate)"));
    EXPECT_EQ(at(xml, "ReceiptDocumentReference/IssueDate"), QStringLiteral("1902-01-01"));
    EXPECT_EQ(at(xml, "BuyerReference"), QStringLiteral("JN-JBKJS:12345-UG-7"));
    EXPECT_EQ(at(xml, "InvoicePeriod"), QStringLiteral("(missing InvoicePeriod)"));
    EXPECT_EQ(at(xml, "BillingReference/InvoiceDocumentReference/IssueDate"), QStringLiteral("2026-01-10"));
    EXPECT_FALSE(xml.contains(QStringLiteral("schemeID=\"GLN\""))); // 12 digits
}

TEST(ZuvInvoiceGeneration, AdvancesAreUsedUpOnTheFinalInvoice)
{
    // Invoice S 20: base 1000, VAT 200; advance A-1 of base 400, VAT 80 leaves 600 + 120 = 720.
    const Edit finalInvoice = [](QJsonObject& f, QJsonObject&) {
        setLine(f, 0, line("A1", "Usluga", "kom", "1", "1000", "20", "200"));
        f.insert("APOREZ", QJsonArray{QJsonValue(QJsonArray{n("20"), n("200"), n("1000"), "PDV", "S"})});
        f.insert("NTOTAL_NETO", n("1000"));
        f.insert("NTOTAL_RABAT", n("0"));
        f.insert("NTOTAL_POREZ", n("200"));
        f.insert("NTOTAL_BRUTO", n("1200"));
        // The prepaid amount must equal the advances with their VAT: 400 + 80.
        f.insert("NTOTAL_AVANS", n("480"));
        // An advance is its number, its date and a list of bases. A base row is ordered base,
        // rate, VAT, category, unlike an APOREZ row, which starts with rate and VAT.
        f.insert("AAVANS", QJsonArray{QJsonValue(QJsonArray{"A-1", d("2026-02-01"), QJsonArray{QJsonValue(QJsonArray{n("400"), n("20"), n("80"), "S"})}})});
        // The advance must also be named among the parents under the same number; the "no
        // reference" case removes just this.
        f.insert("CID_PARENT", QJsonArray{QJsonValue(QJsonArray{"A-1", d("2026-02-01"), "386"})});
    };
    const QString xml = xmlOf(invoiceWith(finalInvoice));
    EXPECT_EQ(at(xml, "UBLExtensions/UBLExtension/ExtensionContent/SrbDtExt/InvoicedPrepaymentAmmount/ID"), QStringLiteral("A-1"));
    EXPECT_EQ(at(xml, "UBLExtensions/UBLExtension/ExtensionContent/SrbDtExt/ReducedTotals/TaxTotal/TaxSubtotal/TaxableAmount"),
        QStringLiteral("600.00"));
    EXPECT_EQ(at(xml, "UBLExtensions/UBLExtension/ExtensionContent/SrbDtExt/ReducedTotals/LegalMonetaryTotal/PayableAmount"),
        QStringLiteral("720.00"));
    // What remains after the advance: 600 net and 120 VAT make the 720 to pay.
    EXPECT_EQ(at(xml, "UBLExtensions/UBLExtension/ExtensionContent/SrbDtExt/ReducedTotals/LegalMonetaryTotal/TaxExclusiveAmount"),
        QStringLiteral("600.00"));
    // The main totals keep the full invoice and deduct the advance once: 1200 less 480 leaves the
    // same 720 as the extension.
    EXPECT_EQ(at(xml, "LegalMonetaryTotal/PrepaidAmount"), QStringLiteral("480.00"));
    EXPECT_EQ(at(xml, "LegalMonetaryTotal/PayableAmount"), QStringLiteral("720.00"));

    struct Case { const char* name; Edit edit; const char* message; };
    const Case cases[] = {
        {"advance at S 10", [](QJsonObject& f, QJsonObject&) {
             // The invoice has S at 20 % alone, so an advance at 10 % has no category to be
             // deducted from, although the letter matches.
             f.insert("AAVANS", QJsonArray{QJsonValue(QJsonArray{"A-1", d("2026-02-01"), QJsonArray{QJsonValue(QJsonArray{n("400"), n("10"), n("40"), "S"})}})}); },
            "Avans nema odgovarajuću kategoriju na konačnom računu"},
        {"advance above base", [](QJsonObject& f, QJsonObject&) {
             // The base of 1200 exceeds the invoice's 1000 while the VAT of 80 stays below 200, so
             // exceeding one of the two is enough.
             f.insert("AAVANS", QJsonArray{QJsonValue(QJsonArray{"A-1", d("2026-02-01"), QJsonArray{QJsonValue(QJsonArray{n("1200"), n("20"), n("80"), "S"})}})}); },
            "Avans prelazi osnovicu/PDV konačnog računa"},
        {"no reference", [](QJsonObject& f, QJsonObject&) { f.remove("CID_PARENT"); },
            "Iskorišćeni avans nema odgovarajuću referencu na avansni račun"},
        {"twice", [](QJsonObject& f, QJsonObject&) {
             // Two advances of 200 + 40 still add up to the prepaid 480, so the sum gives no cause
             // for refusal. "A1" and "A1 " count as the same number because the spaces around it
             // are ignored.
             const QJsonArray bases{QJsonValue(QJsonArray{n("200"), n("20"), n("40"), "S"})};
             f.insert("AAVANS", QJsonArray{QJsonArray{"A1", d("2026-02-01"), bases}, QJsonArray{"A1 ", d("2026-02-01"), bases}}); },
            "Avansni račun je naveden više puta"},
        {"blank number", [](QJsonObject& f, QJsonObject&) {
             f.insert("AAVANS", QJsonArray{QJsonValue(QJsonArray{"  ", d("2026-02-01"), QJsonArray{QJsonValue(QJsonArray{n("400"), n("20"), n("80"), "S"})}})}); },
            "Neispravna referenca/datum avansa"},
        {"text date", [](QJsonObject& f, QJsonObject&) {
             // A date written as text is refused even when it is readable; it shares its sentence
             // with a blank number.
             f.insert("AAVANS", QJsonArray{QJsonValue(QJsonArray{"A-1", "1.2.2026", QJsonArray{QJsonValue(QJsonArray{n("400"), n("20"), n("80"), "S"})}})}); },
            "Neispravna referenca/datum avansa"},
        {"AAVANS text", [](QJsonObject& f, QJsonObject&) { f.insert("AAVANS", "A-1"); }, "Neispravan niz avansa"},
        {"prepaid differs", [](QJsonObject& f, QJsonObject&) { f.insert("NTOTAL_AVANS", n("470")); },
            "Iskorišćeni avansi se ne slažu sa plaćenim iznosom računa"},
    };
    // The final invoice is applied first and the case after it. The other way round it would
    // overwrite the field the case has just broken.
    for (const Case& c : cases)
        EXPECT_EQ(failure(invoiceWith([&](QJsonObject& f, QJsonObject& p) { finalInvoice(f, p); c.edit(f, p); })),
            QString::fromUtf8(c.message))
            << c.name;
}

TEST(ZuvInvoiceGeneration, AttachmentsTravelEmbeddedAndVerified)
{
    const QByteArray pdf = "%PDF-1.4 demo";
    // The index counts from 1, the filename repeats the entry in AATTACH, and the digest covers
    // the file's bytes, not their Base64.
    const QJsonObject descriptor{{"index", 1}, {"filename", "ugovor.pdf"}, {"mime", "application/pdf"},
        {"sha256", QString::fromLatin1(erac::sha256Hex(pdf))}, {"bytes", QString::fromLatin1(erac::base64(pdf))}};
    QJsonObject compact = domesticInvoice();
    QJsonObject fields = compact.value("fields").toObject();
    fields.insert("AATTACH", QJsonArray{"ugovor.pdf"});
    compact.insert("fields", fields);
    // The artifacts stand beside the fields in the request, out of an Edit's reach, so this
    // request is put together by hand.
    compact.insert("artifacts", QJsonArray{descriptor});
    const QString xml = xmlOf(request(compact));
    // Qt's own encoder gives the expected text below, which checks the embedded content
    // independently of erac::base64.
    EXPECT_EQ(at(xml, "AdditionalDocumentReference/ID"), QStringLiteral("1"));
    EXPECT_EQ(at(xml, "AdditionalDocumentReference/Attachment/EmbeddedDocumentBinaryObject"),
        QString::fromLatin1(pdf.toBase64()));

    // Swaps the one descriptor and leaves the declared filename in AATTACH as it was.
    const auto withDescriptor = [&](const QJsonObject& changed) {
        QJsonObject c = compact;
        c.insert("artifacts", QJsonArray{changed});
        return request(c);
    };
    // The same digest in capitals is refused: it is compared as lowercase hexadecimal text.
    QJsonObject upper = descriptor;
    upper.insert("sha256", descriptor.value("sha256").toString().toUpper());
    // The first attachment must have index 1, so a 3 in its place breaks the sequence.
    QJsonObject third = descriptor;
    third.insert("index", 3);
    QJsonObject xmlMime = descriptor;
    xmlMime.insert("mime", "application/xml");
    // A filename may not contain a path; the refusal is the same as for a type that is not
    // accepted.
    QJsonObject slash = descriptor;
    slash.insert("filename", "a/ugovor.pdf");
    // The digest is left unchanged, yet the sentence is about the encoding, because bytes that
    // cannot be decoded are never hashed.
    QJsonObject notBase64 = descriptor;
    notBase64.insert("bytes", "%%%");
    EXPECT_EQ(failure(withDescriptor(upper)), QStringLiteral("Otisak/veličina priloga nisu potvrđeni"));
    EXPECT_EQ(failure(withDescriptor(third)), QStringLiteral("Neispravan descriptor priloga"));
    EXPECT_EQ(failure(withDescriptor(xmlMime)), QStringLiteral("Neispravan prilog eRačuna"));
    EXPECT_EQ(failure(withDescriptor(slash)), QStringLiteral("Neispravan prilog eRačuna"));
    EXPECT_EQ(failure(withDescriptor(notBase64)), QStringLiteral("Neispravan zapis priloga"));
}

TEST(ZuvInvoiceGeneration, AttachmentSizeLimitsHoldAtTheirBounds)
{
    // Exactly kMaxAttachmentBytes. Its Base64 takes 11184812 characters, below the limit for the
    // encoded text, so the limit on bytes is the one under test.
    const QByteArray full(8388608, 'a');
    const QString fullSha = QString::fromLatin1(erac::sha256Hex(full));
    const QString fullBase64 = QString::fromLatin1(erac::base64(full));
    // Hashing and encoding 8 MiB is slow, so the results for `full` are reused. It is recognised
    // by its length alone: another content of the same length would get the wrong digest here.
    const auto descriptor = [&](int index, const QByteArray& bytes) {
        return QJsonObject{{"index", index}, {"filename", QStringLiteral("p%1.pdf").arg(index)}, {"mime", "application/pdf"},
            {"sha256", bytes.size() == full.size() ? fullSha : QString::fromLatin1(erac::sha256Hex(bytes))},
            {"bytes", bytes.size() == full.size() ? fullBase64 : QString::fromLatin1(erac::base64(bytes))}};
    };
    // Declares as many names as there are artifacts and by the same pattern, so a refusal comes
    // from the sizes and not from a missing attachment.
    const auto withArtifacts = [](const QJsonArray& artifacts) {
        QJsonObject compact = domesticInvoice();
        QJsonObject fields = compact.value("fields").toObject();
        QJsonArray names;
        for (int i = 0; i < artifacts.size(); ++i)
            names.append(QStringLiteral("p%1.pdf").arg(i + 1));
        fields.insert("AATTACH", names);
        compact.insert("fields", fields);
        compact.insert("artifacts", artifacts);
        return request(compact);
    };
    // Two full files make 16777216 bytes, exactly the allowed total, and pass.
    EXPECT_EQ(failure(withArtifacts({descriptor(1, full), descriptor(2, full)})), QString());
    // The third file has a single byte and lifts the total to 16777217.
    EXPECT_EQ(failure(withArtifacts({descriptor(1, full), descriptor(2, full), descriptor(3, "x")})),
        QStringLiteral("Otisak/veličina priloga nisu potvrđeni"));
    // One byte over the limit for a single file. Its Base64 is as long as that of the full file,
    // so the decoded size must be what refuses it.
    EXPECT_EQ(failure(withArtifacts({descriptor(1, full + "x")})), QStringLiteral("Otisak/veličina priloga nisu potvrđeni"));
}

TEST(ZuvInvoiceGeneration, CreditNoteHasItsOwnShape)
{
    const QString xml = xmlOf(invoiceWith([](QJsonObject& f, QJsonObject&) {
        f.insert("CCCODE", "381");
        f.insert("COZNAKA_TENDERA", "T-5");
        // Two dates in place of parent rows state the period the credit note covers, so an
        // InvoicePeriod is written and no BillingReference.
        f.insert("CID_PARENT", QJsonArray{d("2026-01-01"), d("2026-01-31")});
    }));
    EXPECT_TRUE(xml.contains(QStringLiteral("<CreditNote xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2\"")));
    EXPECT_EQ(at(xml, "DueDate"), QStringLiteral("(missing DueDate)"));
    // A credit note has no DueDate of its own, so the date that an invoice states there moves into
    // the payment means.
    EXPECT_EQ(at(xml, "PaymentMeans/PaymentDueDate"), QStringLiteral("2026-03-17"));
    EXPECT_EQ(at(xml, "CreditNoteLine/CreditedQuantity"), QStringLiteral("10"));
    EXPECT_EQ(at(xml, "InvoicePeriod/StartDate"), QStringLiteral("2026-01-01"));
    EXPECT_EQ(at(xml, "BillingReference"), QStringLiteral("(missing BillingReference)"));
    EXPECT_EQ(at(xml, "OriginatorDocumentReference/ID"), QStringLiteral("T-5"));
}
