/*
 * Checks the currency projection on its own and through the whole invoice generation. The tests
 * start from one RSD request built by rsdForEuro, change single fields with withField, and compare
 * the projected amounts, the XML or the refusal message. The expected numbers all follow from the
 * rate of 117.2345, so changing it means working them out again. The last test feeds a projection
 * back together with its RSD payload to show which differences between the two are accepted.
 */
#include "erac/erac_encoding.h"
#include "erac/erac_test_support.h"
#include "erac/zuv_currency_projection.h"
#include "erac/zuv_invoice_generation.h"

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::erac_test;

namespace {

const ZuvDecimal kRate = ZuvDecimal::parse(QStringLiteral("117.2345"));

// An RSD preparation of `lines` lines of 100 RSD + 20 % VAT, chosen for EUR at 117.2345.
QJsonObject rsdForEuro(int lines = 3)
{
    QJsonObject compact = domesticInvoice();
    QJsonObject fields = compact.value("fields").toObject();
    QJsonArray rows;
    for (int i = 0; i < lines; ++i)
        rows.append(line("U1", "Konsultacije", "h", "1", "100", "20", "20"));
    fields.insert("AROBA", rows);
    const QString net = QString::number(100 * lines);
    const QString vat = QString::number(20 * lines);
    const QString gross = QString::number(120 * lines);
    // The QJsonValue around the inner array keeps it a single element, where QJsonArray{array} can
    // be taken for a copy of it. The label is a plain "PDV", so this row names no tariff and takes
    // all lines of its rate.
    fields.insert("APOREZ", QJsonArray{QJsonValue(QJsonArray{n("20"), QJsonObject{{"n", vat}}, QJsonObject{{"n", net}}, "PDV", "S"})});
    fields.insert("NTOTAL_NETO", QJsonObject{{"n", net}});
    fields.insert("NTOTAL_RABAT", n("0"));
    fields.insert("NTOTAL_POREZ", QJsonObject{{"n", vat}});
    fields.insert("NTOTAL_BRUTO", QJsonObject{{"n", gross}});
    fields.insert("NTOTAL_ZAUPL", QJsonObject{{"n", gross}});
    compact.insert("fields", fields);
    // The spaces around EUR and the extra zero in the rate are deliberate: the projection has to
    // trim the one and compare the other by value.
    compact.insert("preparation",
        QJsonObject{{"_LINO", QJsonObject{{"b", true}}}, {"_CVAL", " EUR "}, {"_NKURS", n("117.23450")}});
    return request(compact);
}

// Gives the refusal's message, or an empty string when the projection succeeds. Another kind of
// exception is not caught and fails the test.
QString projectionRefusal(const QJsonObject& request, const QString& currency = QStringLiteral("EUR"),
    const ZuvDecimal& rate = kRate)
{
    try {
        ZuvCurrencyProjection::fromRsd(request, currency, rate);
    } catch (const ZuvInvoiceFormatError& error) {
        return error.message();
    }
    return {};
}

// Works on a finished request, so the compact value has to go through typed here. Undefined
// removes the field, which is how a test makes one missing.
QJsonObject withField(QJsonObject request, const char* name, const QJsonValue& compactValue)
{
    QJsonObject fields = request.value("fields").toObject();
    if (compactValue.isUndefined())
        fields.remove(name);
    else
        fields.insert(name, typed(compactValue));
    request.insert("fields", fields);
    return request;
}

} // namespace

TEST(ZuvCurrencyProjection, ProjectsEveryAmountAndKeepsTheRest)
{
    const QJsonObject rsd = rsdForEuro();
    const ZuvCurrencyProjection projection = ZuvCurrencyProjection::fromRsd(rsd, QStringLiteral("EUR"), kRate);
    const ZuvInvoicePayload payload = ZuvInvoicePayload::fromJson(projection.request());
    // 100 / 117.2345 = 0.853 -> 0.85 a line, VAT 0.17 a line; 300 RSD is 2.56 EUR, so the first
    // of the equal lines takes the cent the rounding left; the recapitulation and totals are the
    // sums of those lines, so the invoice adds up as SEF checks it.
    EXPECT_EQ(payload.field("AROBA").at(0).at(7).string(), QStringLiteral("0.86"));
    EXPECT_EQ(payload.field("AROBA").at(1).at(7).string(), QStringLiteral("0.85"));
    // 20 / 117.2345 is 0.17 a line, and three of them are 0.51, just what 60 RSD converts to, so
    // no line gets a cent here.
    EXPECT_EQ(payload.field("AROBA").at(0).at(9).string(), QStringLiteral("0.17"));
    // A quantity is not money and keeps its text, without the two places an amount would get.
    EXPECT_EQ(payload.field("AROBA").at(0).at(4).string(), QStringLiteral("1"));
    EXPECT_EQ(payload.field("APOREZ").at(0).at(2).string(), QStringLiteral("2.56"));
    EXPECT_EQ(payload.field("APOREZ").at(0).at(1).string(), QStringLiteral("0.51"));
    EXPECT_EQ(payload.number("NTOTAL_NETO"), QStringLiteral("2.56"));
    EXPECT_EQ(payload.number("NTOTAL_POREZ"), QStringLiteral("0.51"));
    EXPECT_EQ(payload.number("NTOTAL_BRUTO"), QStringLiteral("3.07"));
    EXPECT_EQ(payload.text("CVALUTA"), QStringLiteral("EUR"));
    EXPECT_EQ(payload.text("CPLACANJE_VALUTA"), QStringLiteral("EUR"));
    // The invoice number, the target and the preparation stand for all that must come through
    // unchanged.
    EXPECT_EQ(payload.text("CRACUN"), QStringLiteral("F-1/2026"));
    EXPECT_EQ(projection.request().value("target"), rsd.value("target"));
    EXPECT_EQ(projection.request().value("preparation"), rsd.value("preparation"));
    // The rate appears as the preparation wrote it, with its last zero, not as kRate has it.
    EXPECT_EQ(projection.summary(), (QJsonObject{{"sourceCurrency", "RSD"}, {"invoiceCurrency", "EUR"},
                                        {"rsdPerInvoiceUnit", "117.23450"}}));
}

// 9769.54 RSD is 83.33 EUR and 1953.91 RSD is 16.67 EUR, which add up to 100.00, the same as
// 11723.45 converted directly.
TEST(ZuvCurrencyProjection, TheWorkedExampleGivesOneHundred)
{
    QJsonObject rsd = rsdForEuro(1);
    QJsonObject fields = rsd.value("fields").toObject();
    fields.insert("AROBA", typed(QJsonArray{QJsonValue(line("U1", "Projekat", "kom", "1", "9769.54", "20", "1953.91"))}));
    fields.insert("APOREZ", typed(QJsonArray{QJsonValue(QJsonArray{n("20"), n("1953.91"), n("9769.54"), "PDV", "S"})}));
    fields.insert("NTOTAL_NETO", typed(n("9769.54")));
    fields.insert("NTOTAL_POREZ", typed(n("1953.91")));
    // NTOTAL_ZAUPL keeps the 120 of the fixture. The projection needs it only to be a number and
    // writes the new gross total in its place.
    fields.insert("NTOTAL_BRUTO", typed(n("11723.45")));
    rsd.insert("fields", fields);
    const ZuvInvoicePayload payload =
        ZuvInvoicePayload::fromJson(ZuvCurrencyProjection::fromRsd(rsd, QStringLiteral("EUR"), kRate).request());
    EXPECT_EQ(payload.number("NTOTAL_BRUTO"), QStringLiteral("100.00"));
}

// Runs the RSD request through the whole generation, which does the projection itself.
TEST(ZuvCurrencyProjection, ThreeLinesOfOneHundredDinarsMakeAValidEuroInvoice)
{
    const QJsonObject answer = ZuvInvoiceGeneration::handle(rsdForEuro());
    // Stops the test on failure, because the lines below read the XML that comes with a good
    // answer.
    ASSERT_TRUE(answer.value("ok").toBool()) << answer.value("error").toString().toStdString();
    EXPECT_EQ(answer.value("projection").toObject().value("invoiceCurrency"), QJsonValue("EUR"));
    const QString xml = QString::fromUtf8(*erac::fromBase64(answer.value("xml").toString().toLatin1()));
    EXPECT_TRUE(xml.contains(QStringLiteral("<cbc:TaxCurrencyCode>RSD</cbc:TaxCurrencyCode>")));
    // The tax stands in the XML twice: 3 × 20 = 60.00 from the RSD invoice, unconverted, and 0.51
    // from the projected lines.
    EXPECT_TRUE(xml.contains(QStringLiteral("<cbc:TaxAmount currencyID=\"RSD\">60.00</cbc:TaxAmount>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<cbc:TaxAmount currencyID=\"EUR\">0.51</cbc:TaxAmount>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<cbc:PayableAmount currencyID=\"EUR\">3.07</cbc:PayableAmount>")));
}

// Many small lines: each stays at two places, and together they are the converted totals, the
// cents rounding leaves going to the largest lines first.
TEST(ZuvCurrencyProjection, ManySmallLinesAddUpToTheConvertedTotals)
{
    // One set of lines and what it must come to in EUR. The first and last line show where the
    // spread cents went.
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, const char*>> lines; // RSD net and VAT of each line
        const char* net;
        const char* vat;
        const char* firstLine; // in EUR
        const char* lastLine;
    };
    const auto repeated = [](int count, const char* net, const char* vat) {
        return std::vector<std::pair<const char*, const char*>>(size_t(count), {net, vat});
    };
    // The largest line is put last, so the test fails if cents are handed out by position and not
    // by size.
    std::vector<std::pair<const char*, const char*>> mixed = repeated(49, "5", "1");
    mixed.push_back({"10", "2"});
    // 250 RSD is 2.13 EUR against 50 × 0.04 = 2.00, so the first 13 lines get a cent more and the
    // last stays at 0.04. Of the 500 lines, each rounds up to 0.01, 5.00 together against 4.26, so
    // the first 74 lose their cent and show 0.00. VAT goes both ways too: 50 × 0.01 is 0.50
    // against 0.43, while 500 × 0.00 has to gain 85 cents.
    const Case cases[] = {
        {"50 lines of 5.00 RSD", repeated(50, "5", "1"), "2.13", "0.43", "0.05", "0.04"},
        {"500 lines of 1.00 RSD at 20 %", repeated(500, "1", "0.20"), "4.26", "0.85", "0.00", "0.01"},
        // 255 RSD is 2.18 EUR: 49 × 0.04 + 0.09 is 2.05; the 10.00 line takes the first of the
        // 13 cents, the first twelve lines of 5.00 the others.
        {"49 lines of 5.00 and one of 10.00", mixed, "2.18", "0.44", "0.05", "0.10"},
    };
    for (const Case& c : cases) {
        QJsonArray rows;
        ZuvDecimal net;
        ZuvDecimal vat;
        // The RSD totals are summed from the same lines, so the request is consistent before it is
        // projected.
        for (const auto& [lineNet, lineVat] : c.lines) {
            rows.append(line("U1", "Konsultacije", "h", "1", lineNet, "20", lineVat));
            net = net + ZuvDecimal::parse(QLatin1String(lineNet));
            vat = vat + ZuvDecimal::parse(QLatin1String(lineVat));
        }
        const QString gross = (net + vat).toFixed(2);
        QJsonObject rsd = rsdForEuro(1);
        rsd = withField(rsd, "AROBA", rows);
        rsd = withField(rsd, "APOREZ", QJsonArray{QJsonValue(QJsonArray{n("20"), QJsonObject{{"n", vat.toFixed(2)}}, QJsonObject{{"n", net.toFixed(2)}}, "PDV", "S"})});
        rsd = withField(rsd, "NTOTAL_NETO", QJsonObject{{"n", net.toFixed(2)}});
        rsd = withField(rsd, "NTOTAL_POREZ", QJsonObject{{"n", vat.toFixed(2)}});
        rsd = withField(rsd, "NTOTAL_BRUTO", QJsonObject{{"n", gross}});
        rsd = withField(rsd, "NTOTAL_ZAUPL", QJsonObject{{"n", gross}});
        const ZuvInvoicePayload payload =
            ZuvInvoicePayload::fromJson(ZuvCurrencyProjection::fromRsd(rsd, QStringLiteral("EUR"), kRate).request());
        EXPECT_EQ(payload.number("NTOTAL_NETO"), QLatin1String(c.net)) << c.name;
        EXPECT_EQ(payload.number("NTOTAL_POREZ"), QLatin1String(c.vat)) << c.name;
        const ZuvInvoiceValue& lines = payload.field("AROBA");
        ZuvDecimal sum;
        for (const ZuvInvoiceValue& projected : lines.items()) {
            // The sum alone would also come out right with longer fractions in the lines; the
            // scale shows that each line really has two places.
            EXPECT_EQ(projected.at(7).decimal().scale(), 2) << c.name;
            sum = sum + projected.at(7).decimal();
        }
        EXPECT_EQ(sum.toFixed(2), QLatin1String(c.net)) << c.name;
        EXPECT_EQ(lines.at(0).at(7).string(), QLatin1String(c.firstLine)) << c.name;
        EXPECT_EQ(lines.at(lines.size() - 1).at(7).string(), QLatin1String(c.lastLine)) << c.name;

        // Takes the RSD request again, not the projected one, and shows that the generation
        // accepts the result with its lines of 0.00 as well.
        const QJsonObject answer = ZuvInvoiceGeneration::handle(rsd);
        EXPECT_TRUE(answer.value("ok").toBool()) << c.name << ": " << answer.value("error").toString().toStdString();
    }
}

TEST(ZuvCurrencyProjection, RefusesWhatCannotBeProjected)
{
    const QJsonObject rsd = rsdForEuro();
    QJsonObject euroAlready = withField(rsd, "CVALUTA", "EUR");
    // An advance with no date and no bases is enough, since the projection refuses on the presence
    // of a row and does not look inside it.
    QJsonObject withAdvance = withField(rsd, "AAVANS", QJsonArray{QJsonValue(QJsonArray{"A-1", QJsonValue::Null, QJsonArray{}})});
    // Here the list of advances is left alone and only the total says there is one.
    QJsonObject advanceTotal = withField(rsd, "NTOTAL_AVANS", n("500"));
    QJsonObject noCosts = withField(rsd, "NTOTAL_TROS", QJsonValue::Undefined);
    QJsonArray textAmount = line("U1", "X", "h", "1", "100", "20", "20");
    // Column 5 is one of the converted amounts, so text there is refused.
    textAmount[5] = "sto";
    QJsonObject textLine = withField(rsd, "AROBA", QJsonArray{QJsonValue(textAmount)});
    QJsonArray anythingAt6 = line("U1", "X", "h", "1", "100", "20", "20");
    // Column 6 is not converted, so even text there must not stop the projection.
    anythingAt6[6] = "bilo šta";
    QJsonObject otherRate = rsd;
    QJsonObject preparation = otherRate.value("preparation").toObject();
    preparation.insert("_NKURS", typed(n("117.3")));
    // The preparation now says 117.3 while the projection is still asked for at 117.2345.
    otherRate.insert("preparation", preparation);

    const QString basis = QStringLiteral("Nedostaje eksplicitna RSD osnova ili devizni kurs");
    EXPECT_EQ(projectionRefusal(rsd, QStringLiteral("eur")), basis);
    EXPECT_EQ(projectionRefusal(rsd, QStringLiteral("RSD")), basis);
    // A default ZuvDecimal is zero, which cannot be a rate.
    EXPECT_EQ(projectionRefusal(rsd, QStringLiteral("EUR"), ZuvDecimal()), basis);
    EXPECT_EQ(projectionRefusal(euroAlready), basis);
    EXPECT_EQ(projectionRefusal(otherRate), QStringLiteral("Devizna projekcija nije usaglašena sa CMD izborom valute i kursa"));
    EXPECT_EQ(projectionRefusal(withAdvance), QStringLiteral("Devizni avansi zahtevaju izvorne devizne i istorijske RSD iznose"));
    EXPECT_EQ(projectionRefusal(advanceTotal), QStringLiteral("Devizni avansi zahtevaju izvorne devizne i istorijske RSD iznose"));
    EXPECT_EQ(projectionRefusal(noCosts), QStringLiteral("Nedostaje izvorni RSD iznos"));
    EXPECT_EQ(projectionRefusal(textLine), QStringLiteral("Nedostaje izvorni RSD iznos"));
    // The empty string means that this one is accepted.
    EXPECT_EQ(projectionRefusal(withField(rsd, "AROBA", QJsonArray{QJsonValue(anythingAt6)})), QString());
}

TEST(ZuvCurrencyProjection, TheRsdContextMustBeTheSameInvoice)
{
    // The projected request is checked against the RSD one it came from: a changed quantity fails,
    // a changed amount does not.
    const QJsonObject rsd = rsdForEuro();
    const ZuvCurrencyProjection projection = ZuvCurrencyProjection::fromRsd(rsd, QStringLiteral("EUR"), kRate);
    // Gives the message of a refusal, or an empty string when the draft is prepared.
    const auto prepared = [&](const QJsonObject& euro) {
        try {
            prepareZuvInvoiceDraft(euro, &projection.rsdPayload());
        } catch (const ZuvInvoiceFormatError& error) {
            return error.message();
        }
        return QString();
    };
    QJsonObject euro = projection.request();
    // The amounts already differ between EUR and RSD here, and that alone is no reason to refuse.
    EXPECT_EQ(prepared(euro), QString());
    QJsonObject fields = euro.value("fields").toObject();
    // In the typed form an array is an object with "type" and "value", at each level. Qt's JSON
    // values are copies, so the changed cell has to be put back into its row, the row into the
    // list and the list into the fields.
    QJsonArray rows = fields.value("AROBA").toObject().value("value").toArray();
    QJsonObject second = rows[1].toObject();
    QJsonArray cells = second.value("value").toArray();
    // Column 4 is the quantity, changed from 1 to 2 in the second line only.
    cells[4] = typed(n("2"));
    second.insert("value", cells);
    rows[1] = second;
    fields.insert("AROBA", QJsonObject{{"type", "array"}, {"value", rows}});
    euro.insert("fields", fields);
    EXPECT_EQ(prepared(euro), QStringLiteral("RSD kontekst nema iste artikle/količine/kategorije"));
}
