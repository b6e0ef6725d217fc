// The golden preparation requests of testdata/erac/: each is answered, its Base64 and SHA-256 are
// checked with python3's, its XML is validated against the UBL 2.1 schemas and every figure worked
// out by hand beside it is found in the XML. They and the invoices below that once went wrong are
// then held to the EN 16931 business rules (Saxon over the compiled rules), beyond the schemas.
#include "erac/erac_encoding.h"
#include "erac/erac_test_support.h"
#include "erac/sef_invoice_figures.h"
#include "erac/zuv_invoice_generation.h"
#include "testing/zuv_server_tool_checks.h"
#include "testing/zuv_test_support.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>

using namespace zuv;
using namespace zuv::erac_test;

namespace {

class ZuvInvoiceGolden : public testing::TestWithParam<const char*>
{};

const char* const kGolden[] = {"invoice_380", "credit_note_381", "debit_note_383", "advance_386", "final_with_advance",
    "euro_with_rsd_tax", "with_attachment"};

QJsonObject golden(const char* name)
{
    return readFixture(test::sourceDir() + QStringLiteral("/testdata/erac/%1.json").arg(QLatin1String(name)));
}

QJsonObject edited(QJsonObject compact, const std::function<void(QJsonObject& fields)>& edit)
{
    QJsonObject fields = compact.value("fields").toObject();
    edit(fields);
    compact.insert("fields", fields);
    return compact;
}

// The XML of an accepted request, or the refusal without its "XML nije pripremljen: " beginning.
struct Answer
{
    QByteArray xml;
    QString refusal;
};

Answer answer(const QJsonObject& compact)
{
    const QJsonObject reply = ZuvInvoiceGeneration::handle(request(compact));
    if (!reply.value("ok").toBool())
        return {{}, reply.value("error").toString().mid(22)};
    return {erac::fromBase64(reply.value("xml").toString().toLatin1()).value_or(QByteArray()), {}};
}

// What a reader of the XML alone finds wrong with its figures; empty when they add up.
QString figureProblem(const QByteArray& xml)
{
    pugi::xml_document document;
    if (!document.load_buffer(xml.constData(), size_t(xml.size())))
        return QStringLiteral("(no xml)");
    return SefInvoiceFigures::problem(document.document_element()).value_or(QString());
}

QString at(const QByteArray& xml, const QString& path)
{
    pugi::xml_document document;
    if (!document.load_buffer(xml.constData(), size_t(xml.size())))
        return QStringLiteral("(no xml)");
    return textAt(document, path);
}

// The domestic invoice with these lines at 20 % and one S 20 row of the net and VAT given.
QJsonObject atTwentyPercent(const QJsonArray& rows, const char* net, const char* vat, const char* gross)
{
    return edited(domesticInvoice(), [&](QJsonObject& f) {
        f.insert("AROBA", rows);
        f.insert("APOREZ", QJsonArray{QJsonValue(QJsonArray{n("20"), n(vat), n(net), "PDV", "S"})});
        f.insert("NTOTAL_NETO", n(net));
        f.insert("NTOTAL_RABAT", n("0"));
        f.insert("NTOTAL_POREZ", n(vat));
        f.insert("NTOTAL_BRUTO", n(gross));
        f.insert("NTOTAL_ZAUPL", n(gross));
    });
}

// 30 lines of 0.333 kg at 10.00 and 20 %: each line 3.33 with 0.67 VAT, the category 99.90 with
// its own 19.98 (the lines' rounded VAT adds up to 20.10).
QJsonObject thirtySmallLines()
{
    QJsonArray rows;
    for (int i = 0; i < 30; ++i)
        rows.append(line("A1", "Začin", "kg", "0.333", "3.33", "20", "0.67"));
    return atTwentyPercent(rows, "99.90", "19.98", "119.88");
}

// 1000 at 20 % with 220 VAT.
QJsonObject vatAboveTheRate()
{
    return atTwentyPercent(QJsonArray{QJsonValue(line("A1", "Usluga", "kom", "1", "1000", "20", "220"))}, "1000", "220", "1220");
}

// The final invoice of 1000 + 200 after two advances, 300 + 60 and 100 + 20: 600 + 120 remain.
QJsonObject finalWithTwoAdvances()
{
    return edited(golden("final_with_advance"), [](QJsonObject& f) {
        f.insert("AAVANS", QJsonArray{QJsonArray{"AV-1/2026", d("2026-02-20"), QJsonArray{QJsonValue(QJsonArray{n("300"), n("20"), n("60"), "S"})}},
                               QJsonArray{"AV-2/2026", d("2026-02-25"), QJsonArray{QJsonValue(QJsonArray{n("100"), n("20"), n("20"), "S"})}}});
        f.insert("CID_PARENT", QJsonArray{QJsonArray{"AV-1/2026", d("2026-02-20"), "386"}, QJsonArray{"AV-2/2026", d("2026-02-25"), "386"}});
    });
}

// The EUR invoice of three lines of 100 RSD whose recapitulation has two rows at 20 %.
QJsonObject euroWithTwoRowsOfOneRate()
{
    return edited(golden("euro_with_rsd_tax"), [](QJsonObject& f) {
        f.insert("APOREZ", QJsonArray{QJsonArray{n("20"), n("20"), n("100"), "PDV", "S"}, QJsonArray{n("20"), n("40"), n("200"), "PDV", "S"}});
    });
}

// The EUR invoice whose RSD recapitulation (330 + 66) is not its RSD lines' (300 + 60), though it
// agrees with its own VAT total.
QJsonObject euroWithAnRsdRecapitulationOfItsOwn()
{
    return edited(golden("euro_with_rsd_tax"), [](QJsonObject& f) {
        f.insert("APOREZ", QJsonArray{QJsonValue(QJsonArray{n("20"), n("66"), n("330"), "PDV", "S"})});
        f.insert("NTOTAL_POREZ", n("66"));
        f.insert("NTOTAL_BRUTO", n("366"));
        f.insert("NTOTAL_ZAUPL", n("366"));
    });
}

QJsonObject withTaxPoint(const char* code)
{
    return edited(domesticInvoice(), [code](QJsonObject& f) { f.insert("CPOR_OBAVEZA", code); });
}

// Seven lines of 100 RSD for EUR at 117.2345. Each line is 0.85 EUR, 5.95 in all, though 700 RSD
// is 5.97 EUR: the lines carry two decimals (BR-DEC-23), so the two cents go to the first two
// lines and the breakdown, their sum (BR-CO-10, BR-S-08), is 5.97; the RSD VAT stays the RSD
// invoice's own.
QJsonObject sevenEuroLines()
{
    return edited(golden("euro_with_rsd_tax"), [](QJsonObject& f) {
        const QJsonArray one = f.value("AROBA").toArray().at(0).toArray();
        QJsonArray rows;
        for (int i = 0; i < 7; ++i)
            rows.append(one);
        f.insert("AROBA", rows);
        f.insert("APOREZ", QJsonArray{QJsonValue(QJsonArray{n("20"), n("140"), n("700"), "PDV", "S"})});
        f.insert("NTOTAL_NETO", n("700"));
        f.insert("NTOTAL_POREZ", n("140"));
        f.insert("NTOTAL_BRUTO", n("840"));
        f.insert("NTOTAL_ZAUPL", n("840"));
    });
}

// The EN 16931 rules the SEF profile itself breaks, where only a case that needs it may break
// them (the shared list of tools::sefDepartures holds those that may fire in any invoice).
struct SefOwnDeparture
{
    const char* rule;
    const char* reason;
};

const SefOwnDeparture kSefOwnDepartures[] = {
    {"BR-E-01", "SEF wants every exemption with its own reason code, so exempt supplies on two reasons are two breakdowns of "
                "category E, where EN 16931 allows one"},
    {"BR-E-08", "with two exempt breakdowns each holds the base of its own reason, not of every exempt line"},
    {"UBL-SR-03", "an invoice for the goods of several despatch notes names each, as SEF links it to each e-dispatch note"},
    {"BR-O-11", "SEF takes supplies outside the VAT system on the same invoice as taxed ones, each in its own breakdown"},
    {"BR-O-12", "SEF takes supplies outside the VAT system on the same invoice as taxed ones, each line in its own category"},
};

// The failures of a case that neither the shared departures nor the case's own explain.
QStringList unexplained(const QList<test::tools::En16931Failure>& failures, const QStringList& allowed)
{
    QStringList left;
    for (const QString& failure : test::tools::unexpectedEn16931Failures(failures)) {
        const QString rule = failure.section(QLatin1Char(' '), 0, 0);
        const bool listed = std::any_of(std::begin(kSefOwnDepartures), std::end(kSefOwnDepartures),
            [&](const SefOwnDeparture& d) { return rule == QLatin1String(d.rule); });
        if (!(listed && allowed.contains(rule)))
            left.append(failure);
    }
    return left;
}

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
    EXPECT_EQ(figureProblem(*bytes), QString());

    const QJsonObject expect = fixture.value("expect").toObject();
    ASSERT_FALSE(expect.isEmpty());
    for (auto it = expect.begin(); it != expect.end(); ++it)
        EXPECT_EQ(textAt(document, it.key()), it.value().toString()) << GetParam() << ": " << it.key().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ZuvInvoiceGolden, testing::ValuesIn(kGolden));

TEST(ZuvInvoiceBusinessRules, RefusesWhatTheRulesOfSefRefuse)
{
    struct Case
    {
        const char* name;
        QJsonObject compact;
        const char* refusal;
    };
    const Case cases[] = {
        {"220 VAT on 1000 at 20 %", vatAboveTheRate(), "PDV kategorije S 20.00 % iznosi 220.00, a osnovica 1000.00 × stopa daje 200.00"},
        {"tax point code 5", withTaxPoint("5"),
            "Neispravna oznaka datuma nastanka poreske obaveze (CPOR_OBAVEZA): 5; dozvoljene su 3, 35 i 432"},
        {"RSD recapitulation not of its lines", euroWithAnRsdRecapitulationOfItsOwn(),
            "RSD poreska rekapitulacija nije usaglašena sa RSD stavkama: Osnovica stavki nije usaglašena po poreskoj kategoriji"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(answer(c.compact).refusal, QString::fromUtf8(c.refusal)) << c.name;
}

TEST(ZuvInvoiceBusinessRules, WritesWhatTheRulesOfSefRead)
{
    const Answer euro = answer(golden("euro_with_rsd_tax"));
    ASSERT_EQ(euro.refusal, QString());
    // The RSD total carries its amount alone; the breakdown is the invoice currency's.
    EXPECT_EQ(at(euro.xml, "TaxTotal[1]/TaxAmount"), QStringLiteral("60.00"));
    EXPECT_EQ(at(euro.xml, "TaxTotal[1]/TaxSubtotal"), QStringLiteral("(missing TaxSubtotal)"));

    const Answer small = answer(thirtySmallLines());
    ASSERT_EQ(small.refusal, QString());
    EXPECT_EQ(at(small.xml, "TaxTotal/TaxSubtotal/TaxAmount"), QStringLiteral("19.98"));

    const Answer twoRows = answer(euroWithTwoRowsOfOneRate());
    ASSERT_EQ(twoRows.refusal, QString());
    // One breakdown for the category and rate, its base the sum of the lines (300 RSD, 2.56 EUR).
    EXPECT_EQ(at(twoRows.xml, "TaxTotal[0]/TaxSubtotal[0]/TaxableAmount"), QStringLiteral("2.56"));
    EXPECT_EQ(at(twoRows.xml, "TaxTotal[0]/TaxSubtotal[0]/TaxAmount"), QStringLiteral("0.51"));
    EXPECT_EQ(at(twoRows.xml, "TaxTotal[0]/TaxSubtotal[1]"), QStringLiteral("(missing TaxSubtotal[1])"));
    EXPECT_EQ(at(twoRows.xml, "LegalMonetaryTotal/TaxExclusiveAmount"), QStringLiteral("2.56"));

    const Answer advances = answer(finalWithTwoAdvances());
    ASSERT_EQ(advances.refusal, QString());
    const QString reduced = QStringLiteral("UBLExtensions/UBLExtension/ExtensionContent/SrbDtExt/ReducedTotals/");
    EXPECT_EQ(at(advances.xml, reduced + "LegalMonetaryTotal/TaxExclusiveAmount"), QStringLiteral("600.00"));
    EXPECT_EQ(at(advances.xml, reduced + "TaxTotal/TaxAmount"), QStringLiteral("120.00"));
    EXPECT_EQ(at(advances.xml, reduced + "LegalMonetaryTotal/TaxInclusiveAmount"), QStringLiteral("720.00"));
    EXPECT_EQ(at(advances.xml, reduced + "LegalMonetaryTotal/PayableAmount"), QStringLiteral("720.00"));
    EXPECT_EQ(at(advances.xml, "UBLExtensions/UBLExtension/ExtensionContent/SrbDtExt/InvoicedPrepaymentAmmount[1]/ID"),
        QStringLiteral("AV-2/2026"));
    EXPECT_TRUE(advances.xml.contains("<xsd:InvoicedPrepaymentAmmount>"));
    EXPECT_TRUE(advances.xml.contains("xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""));
}

TEST(ZuvInvoiceBusinessRules, EachCaseIsWrittenOrRefusedAsTheRulesSay)
{
    for (const InvoiceCase& c : invoiceCases()) {
        const Answer written = answer(c.compact);
        EXPECT_EQ(written.refusal, QString::fromUtf8(c.refusal)) << c.name;
        if (written.refusal.isEmpty()) {
            EXPECT_EQ(ublSchemaErrors(written.xml), QString()) << c.name;
            EXPECT_EQ(figureProblem(written.xml), QString()) << c.name;
        }
    }
    const auto xmlOf = [](const char* name) {
        for (const InvoiceCase& c : invoiceCases())
            if (QLatin1String(c.name) == QLatin1String(name))
                return answer(c.compact).xml;
        return QByteArray();
    };
    EXPECT_EQ(at(xmlOf("300 lines of 0.333, VAT 199.80 of the base"), "TaxTotal/TaxSubtotal/TaxAmount"), QStringLiteral("199.80"));
    EXPECT_EQ(at(xmlOf("30 lines of 0.333, VAT 20.10 of the lines"), "TaxTotal/TaxSubtotal/TaxAmount"), QStringLiteral("20.10"));
    const QByteArray exempt = xmlOf("two exempt reasons");
    EXPECT_EQ(at(exempt, "TaxTotal/TaxSubtotal[0]/TaxCategory/TaxExemptionReasonCode"), QStringLiteral("PDV-RS-24-1-16"));
    EXPECT_EQ(at(exempt, "TaxTotal/TaxSubtotal[1]/TaxCategory/TaxExemptionReasonCode"), QStringLiteral("PDV-RS-25-2-3"));
    const QByteArray despatch = xmlOf("two despatch notes");
    EXPECT_EQ(at(despatch, "DespatchDocumentReference[0]/ID"), QStringLiteral("OT-1/2026"));
    EXPECT_EQ(at(despatch, "DespatchDocumentReference[1]/ID"), QStringLiteral("OT-2/2026"));
    EXPECT_TRUE(xmlOf("item with a GTIN").contains("<cbc:ID schemeID=\"0160\">8600000000031</cbc:ID>"));
    EXPECT_TRUE(xmlOf("delivery to a GLN").contains("<cbc:ID schemeID=\"0088\" schemeAgencyID=\"9\">8600000000024</cbc:ID>"));

    const Answer euro = answer(sevenEuroLines());
    ASSERT_EQ(euro.refusal, QString());
    EXPECT_EQ(at(euro.xml, "TaxTotal[0]/TaxSubtotal/TaxableAmount"), QStringLiteral("5.97"));
    EXPECT_EQ(at(euro.xml, "InvoiceLine[1]/LineExtensionAmount"), QStringLiteral("0.86"));
    EXPECT_EQ(at(euro.xml, "InvoiceLine[2]/LineExtensionAmount"), QStringLiteral("0.85"));
    EXPECT_EQ(at(euro.xml, "TaxTotal[1]/TaxAmount"), QStringLiteral("140.00"));
    EXPECT_EQ(figureProblem(euro.xml), QString());
}

// Every golden invoice and every accepted case above meets the EN 16931 rules but for the
// departures of the SEF profile (tools::sefDepartures, and kSefOwnDepartures for the cases that
// need them, each with its reason), and the schemas.
TEST(ZuvInvoiceBusinessRules, GoldenInvoicesAndTheCasesPassTheEn16931Rules)
{
    QList<QPair<QString, QByteArray>> documents;
    QHash<QString, QStringList> allowed;
    for (const InvoiceCase& c : invoiceCases())
        if (QLatin1String(c.refusal).isEmpty()) {
            documents.append({QLatin1String(c.name), answer(c.compact).xml});
            allowed.insert(QLatin1String(c.name), c.departures);
        }
    documents.append({QStringLiteral("7 lines of 100 RSD in EUR"), answer(sevenEuroLines()).xml});
    for (const char* name : kGolden)
        documents.append({QLatin1String(name), answer(golden(name)).xml});
    documents.append({QStringLiteral("30 lines of 0.333 with 19.98 VAT"), answer(thirtySmallLines()).xml});
    documents.append({QStringLiteral("EUR, two rows at 20 %"), answer(euroWithTwoRowsOfOneRate()).xml});
    documents.append({QStringLiteral("final invoice after two advances"), answer(finalWithTwoAdvances()).xml});
    documents.append({QStringLiteral("tax point code 35"), answer(withTaxPoint("35")).xml});
    for (const auto& [name, xml] : documents) {
        ASSERT_FALSE(xml.isEmpty()) << name.toStdString();
        EXPECT_EQ(ublSchemaErrors(xml), QString()) << name.toStdString();
    }
    QString problem;
    const auto failures = test::tools::en16931Failures(documents, &problem);
    ASSERT_EQ(problem, QString());
    for (const auto& [name, xml] : documents) {
        ASSERT_TRUE(failures.contains(name)) << name.toStdString();
        EXPECT_EQ(unexplained(failures.value(name), allowed.value(name)).join(QLatin1Char('\n')).toStdString(), "")
            << name.toStdString();
    }
    // Each case's own departures are real: its XML breaks the rule it is allowed to.
    for (auto it = allowed.cbegin(); it != allowed.cend(); ++it)
        for (const QString& rule : it.value())
            EXPECT_TRUE(std::any_of(failures.value(it.key()).cbegin(), failures.value(it.key()).cend(),
                [&](const test::tools::En16931Failure& f) { return f.rule == rule; }))
                << it.key().toStdString() << ": " << rule.toStdString();
    // The departures are real: the exemption of the golden invoice is SEF's own code.
    bool exemption = false;
    for (const test::tools::En16931Failure& failure : failures.value(QStringLiteral("invoice_380")))
        exemption = exemption || failure.rule == QLatin1String("BR-CL-22");
    EXPECT_TRUE(exemption);
}
