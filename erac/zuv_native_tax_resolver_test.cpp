/*
 * Runs the resolver on small made-up tax setups and compares the outcome as one string. Each setup
 * is merged into the domestic invoice, passed through the real payload decoding, and its
 * preparation tables are parsed into a resolver. The row tests then resolve a recapitulation row
 * or an invoice line, while the last test stops after the parsing. Refusals come back as their
 * sentence, so good and bad cases share the same comparison.
 */
#include "erac/erac_test_support.h"
#include "erac/zuv_native_tax_resolver.h"

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::erac_test;

namespace {

// A catalogue row: ReasonId, Key, Law, Text, Category, ActiveFrom, ActiveTo.
QJsonArray reason(const char* key, const char* category, const QJsonValue& from = QJsonValue::Null,
    const QJsonValue& to = QJsonValue::Null)
{
    // Only the key, the category and the bounds vary, as these decide the match. Null bounds leave
    // the reason without a time limit.
    return QJsonArray{"1", key, "Zakon", "Oslobođeno", category, from, to};
}

// The parts of the request that decide a category, in compact form. The tests fill it by position,
// so the order of the members matters; those left out at the end mean no note, tariffs or reasons.
struct TaxSetup
{
    QJsonArray recapitulation;
    QJsonValue note = QJsonValue::Null;
    QJsonArray tariffs;  // APORKAT
    QJsonArray reasons;  // _ARES_
};

ZuvInvoicePayload payloadOf(const TaxSetup& setup)
{
    // The changes are made before request() turns the whole invoice into its typed form, which is
    // why the setups hold bare strings and n() or d() values.
    QJsonObject compact = domesticInvoice();
    QJsonObject fields = compact.value("fields").toObject();
    fields.insert("APOREZ", setup.recapitulation);
    // A null note leaves the field as the domestic invoice has it.
    if (!setup.note.isNull())
        fields.insert("CNAPOMENA_PDV0", setup.note);
    compact.insert("fields", fields);
    compact.insert("preparation", QJsonObject{{"APORKAT", setup.tariffs}, {"_ARES_", setup.reasons}});
    return ZuvInvoicePayload::fromJson(request(compact));
}

ZuvNativeTaxResolver resolverOf(const ZuvInvoicePayload& payload)
{
    // Malformed rows are refused here, before anything is resolved. C++ does not fix which of the
    // two arguments is evaluated first, so a setup should have a fault in only one table to expect
    // a certain sentence.
    return ZuvNativeTaxResolver(ZuvNativeTaxResolver::nativeReasons(payload.preparation("_ARES_")),
        ZuvNativeTaxResolver::nativeTariffs(payload.preparation("APORKAT")));
}

// "ID percent reasonCode" of the recapitulation row, or the refusal.
QString resolveRow(const TaxSetup& setup, int row = 0)
{
    try {
        const ZuvInvoicePayload payload = payloadOf(setup);
        const SefTaxCategory category =
            resolverOf(payload)(payload, payload.field("APOREZ").at(row).items(), false);
        // Without a reason code the string ends in a space, as in "S 20.00 ".
        return category.id() + QLatin1Char(' ') + category.percent().toFixed(2) + QLatin1Char(' ') + category.reasonCode();
    } catch (const ZuvInvoiceFormatError& error) {
        return error.message();
    }
}

QString resolveLine(const TaxSetup& setup, const QJsonArray& lineRow)
{
    try {
        const ZuvInvoicePayload payload = payloadOf(setup);
        // The line is decoded on its own and handed over directly, not added to AROBA. The value
        // is kept in a variable because items() returns a reference into it.
        const ZuvInvoiceValue row = ZuvInvoiceValue::decode(typed(lineRow));
        const SefTaxCategory category = resolverOf(payload)(payload, row.items(), true);
        return category.id() + QLatin1Char(' ') + category.percent().toFixed(2) + QLatin1Char(' ') + category.reasonCode();
    } catch (const ZuvInvoiceFormatError& error) {
        return error.message();
    }
}

const QJsonArray kExemptNote{"PDV-RS-24-1-16", "E", "Promet knjiga"};

} // namespace

TEST(ZuvNativeTaxResolver, RecapitulationRowsTakeTheirCategoryAndReason)
{
    const QJsonArray s20{n("20"), n("200"), n("1000"), "PDV", "S"};
    const QJsonArray zeroEmpty{n("0"), n("0"), n("500"), "PDV", ""};
    struct Case { const char* name; TaxSetup setup; const char* expected; };
    // A single row is wrapped in QJsonValue so that the outer braces make an array holding it; a
    // lone QJsonArray in braces could be taken as a copy of the row. The two bound cases sit
    // around the invoice date, 2026-03-02: from the next day is refused, until that day is
    // accepted. The refusal for O names no item because no line of the domestic invoice has rate
    // 0. For "S at 0" the resolver passes the values on, and the refusal expected is that of
    // SefTaxCategory.
    const Case cases[] = {
        {"S 20", {{QJsonValue(s20)}}, "S 20.00 "},
        {"E from the note", {{QJsonValue(zeroEmpty)}, kExemptNote, {}, {QJsonValue(reason("PDV-RS-24-1-16", "E"))}}, "E 0.00 PDV-RS-24-1-16"},
        {"E without catalogue", {{QJsonValue(zeroEmpty)}, kExemptNote}, "Poreski razlog nije potvrđen u SEF šifarniku"},
        {"O without reason", {{QJsonValue(QJsonArray{n("0"), n("0"), n("500"), "PDV", "O"})}}, "Poreski razlog nije usaglašen sa kategorijom: stopa 0 %, kategorija O. Stavci dodelite tarifu oslobođenja koja nosi poresku kategoriju (E, O, Z...) i razlog oslobođenja iz SEF šifarnika, ili u napomeni o PDV 0 % navedite razlog i njegovu kategoriju."},
        {"tariff AE against S", {{QJsonValue(QJsonArray{n("0"), n("0"), n("500"), "PDV0120", "S"})}, QJsonValue::Null,
             {QJsonValue(QJsonArray{"0120", "PDV-RS-10-2-3", "AE", "Obrnuto"})}, {QJsonValue(reason("PDV-RS-10-2-3", "AE"))}},
            "Native tarifa i rekapitulacija imaju različite kategorije"},
        {"tariff AE, empty category", {{QJsonValue(QJsonArray{n("0"), n("0"), n("500"), "PDV0120", ""})}, QJsonValue::Null,
             {QJsonValue(QJsonArray{"0120", "PDV-RS-10-2-3", "AE", "Obrnuto"})}, {QJsonValue(reason("PDV-RS-10-2-3", "AE"))}},
            "AE 0.00 PDV-RS-10-2-3"},
        {"valid from the next day", {{QJsonValue(zeroEmpty)}, kExemptNote, {}, {QJsonValue(reason("PDV-RS-24-1-16", "E", d("2026-03-03")))}},
            "Poreski razlog ne važi na datum računa"},
        {"valid until the invoice day", {{QJsonValue(zeroEmpty)}, kExemptNote, {}, {QJsonValue(reason("PDV-RS-24-1-16", "E", QJsonValue::Null, d("2026-03-02")))}},
            "E 0.00 PDV-RS-24-1-16"},
        {"two catalogue rows", {{QJsonValue(zeroEmpty)}, kExemptNote, {}, {reason("PDV-RS-24-1-16", "E"), reason("PDV-RS-24-1-16", "E")}},
            "Poreski razlog nije potvrđen u SEF šifarniku"},
        {"row of 4", {{QJsonValue(QJsonArray{n("20"), n("200"), n("1000"), "PDV"})}}, "Nedostaje izvorna poreska kategorija"},
        {"rate as text", {{QJsonValue(QJsonArray{"20", n("200"), n("1000"), "PDV", "S"})}}, "Nedostaje poreska stopa"},
        {"S at 0", {{QJsonValue(QJsonArray{n("0"), n("0"), n("1000"), "PDV", "S"})}}, "Neispravna ili nerazrešena poreska kategorija"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolveRow(c.setup), QString::fromUtf8(c.expected)) << c.name;
}

TEST(ZuvNativeTaxResolver, ALineTakesTheOneCategoryOfItsRate)
{
    const QJsonArray s10{n("10"), n("100"), n("1000"), "PDV", "S"};
    const QJsonArray exempt10{n("10"), n("0"), n("300"), "PDV0200", ""};
    const QJsonArray tariff{"0200", "PDV-RS-OBJ", "E", "Prenos"};
    // Two rows share the rate 10: one is plain S, the other becomes E through tariff 0200.
    const TaxSetup twoAtTen{{s10, exempt10}, QJsonValue::Null, {QJsonValue(tariff)}, {QJsonValue(reason("PDV-RS-OBJ", "E"))}};
    QJsonArray line10 = line("A1", "Stan", "kom", "1", "300", "10", "0");
    // Without a tariff code both S and E fit the line, so the choice is refused.
    EXPECT_EQ(resolveLine(twoAtTen, line10), QStringLiteral("Stopa stavke nema jednoznačnu poresku kategoriju"));
    // Two empty cells bring the code to index 15, where the resolver looks for a line's tariff. It
    // then drops the S row and leaves E.
    line10.append(QJsonValue::Null);
    line10.append(QJsonValue::Null);
    line10.append("0200");
    EXPECT_EQ(resolveLine(twoAtTen, line10), QStringLiteral("E 10.00 PDV-RS-OBJ"));
    // No recapitulation row has rate 18, so there are no candidates; the sentence is the same as
    // for too many.
    EXPECT_EQ(resolveLine({{QJsonValue(s10)}}, line("A1", "X", "kom", "1", "100", "18", "18")),
        QStringLiteral("Stopa stavke nema jednoznačnu poresku kategoriju"));
    // "10.00" finds the row with "10" because rates are compared by value.
    EXPECT_EQ(resolveLine({{QJsonValue(s10)}}, line("A1", "X", "kom", "1", "100", "10.00", "10")), QStringLiteral("S 10.00 "));
}

TEST(ZuvNativeTaxResolver, RefusesMalformedTariffsAndReasons)
{
    // Only builds the resolver, so the setups can leave the recapitulation empty. An empty string
    // means that nothing was refused.
    const auto refusal = [](const TaxSetup& setup) {
        try {
            resolverOf(payloadOf(setup));
        } catch (const ZuvInvoiceFormatError& error) {
            return error.message();
        }
        return QString();
    };
    EXPECT_EQ(refusal({{}, QJsonValue::Null, {QJsonValue(QJsonArray{"0120", "K", "AE"})}}), QStringLiteral("Neispravan native aPorKat kontekst"));
    // Both rows are well formed on their own; the repeated code 0120 is what is refused.
    EXPECT_EQ(refusal({{}, QJsonValue::Null, {QJsonArray{"0120", "K", "AE", "x"}, QJsonArray{"0120", "L", "E", "y"}}}),
        QStringLiteral("Dupla ili prazna native tarifa"));
    EXPECT_EQ(refusal({{}, QJsonValue::Null, {}, {QJsonValue(QJsonArray{"1", "K", "Z", "T", "E", QJsonValue::Null})}}),
        QStringLiteral("Neispravan native niz poreskih razloga"));
    // The bound is a bare string and so decodes as text; only d() makes it a date.
    EXPECT_EQ(refusal({{}, QJsonValue::Null, {}, {QJsonValue(QJsonArray{"1", "K", "Z", "T", "E", "2026-01-01", QJsonValue::Null})}}),
        QStringLiteral("Neispravan datum native poreskog razloga"));
}
