/*
 * Builds test invoices as compact JSON, turns them into typed generator requests and inspects the
 * XML of an invoice. One domestic invoice is the base: the variants replace some of its fields
 * through domesticWith, and those on a tariff also add a preparation section, while invoiceCases
 * pairs such invoices with the expected refusal and departures. A compact description becomes a
 * request only in request(), which passes its fields and preparation through typed(). The amounts
 * are literals that have to agree across lines, VAT rows and totals, since almost nothing is
 * calculated here. The functions share no state; each returns a new value, except addReason, which
 * changes the object it is given.
 */
#pragma once

// Requests for the invoice generator written the short way: a string is a text, null is nil,
// an array is an array, {"n": "1.50"} a number, {"d": "2026-01-05"} a date ({"d": null} the empty
// date) and {"b": true} a bool. The golden requests under testdata/erac/ use the same form.

#include <pugixml.hpp>

#include "platform/decimal/zuv_decimal.h"
#include "testing/zuv_server_tool_checks.h"
#include "testing/zuv_test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace zuv::erac_test {

// Recursive over arrays, so a table of rows is typed down to its cells. A bare JSON number or bool
// has no form here: toObject() would make it an empty object and lose the value, so write {"n":
// "10"} or {"b": true} instead.
inline QJsonObject typed(const QJsonValue& compact)
{
    if (compact.isNull())
        return {{"type", "nil"}};
    if (compact.isString())
        return {{"type", "text"}, {"value", compact}};
    if (compact.isArray()) {
        QJsonArray items;
        for (const QJsonValue& item : compact.toArray())
            items.append(typed(item));
        return {{"type", "array"}, {"value", items}};
    }
    const QJsonObject object = compact.toObject();
    if (object.contains("n"))
        return {{"type", "number"}, {"value", object.value("n")}};
    // Tests for the key and not for its value, so {"d": null} still becomes a date, with null as
    // its value, and is not mistaken for nil.
    if (object.contains("d"))
        return {{"type", "date"}, {"value", object.value("d")}};
    if (object.contains("b"))
        return {{"type", "bool"}, {"value", object.value("b")}};
    // An object with none of the three short keys passes through untouched, and its members are
    // not converted. This lets a request mix the short form with values already written as
    // {"type", "value"}.
    return object; // already typed
}

// Keys stay as they are and only the values are typed. It serves the top level of fields and
// preparation; an object nested deeper goes through typed(), which doesn't treat it as a map.
inline QJsonObject typedMap(const QJsonObject& compact)
{
    QJsonObject map;
    for (auto it = compact.begin(); it != compact.end(); ++it)
        map.insert(it.key(), typed(it.value()));
    return map;
}

// The number stays a string, so its digits reach the request exactly as written: "199.80" keeps
// its last zero and never passes through a double.
inline QJsonValue n(const char* text)
{
    return QJsonObject{{"n", text}};
}

inline QJsonValue d(const char* text)
{
    return QJsonObject{{"d", text}};
}

// The request of a compact description {"service", "target", "fields", "preparation", "artifacts"}.
inline QJsonObject request(const QJsonObject& compact)
{
    // toString() falls back to its argument when the key is absent or not a string, so a
    // description holding only fields is enough for a request to SEF with the target racun.xml.
    QJsonObject request{{"type", "invoice_generate"}, {"schema", "zuv.invoice.prepare/1"},
        {"service", compact.value("service").toString("SEF")}, {"target", compact.value("target").toString("racun.xml")},
        {"fields", typedMap(compact.value("fields").toObject())}};
    // Preparation is left out of the request when the description has none, rather than sent as an
    // empty map.
    if (compact.contains("preparation"))
        request.insert("preparation", typedMap(compact.value("preparation").toObject()));
    // Artifacts are copied as given, without typed(), so they must already have the form the
    // request needs.
    if (compact.contains("artifacts"))
        request.insert("artifacts", compact.value("artifacts"));
    return request;
}

// A line row: code, name, unit, standard id, quantity, (5), (6), gross, rate, VAT, discount %,
// discount amount, discount base.
inline QJsonArray line(const char* code, const char* name, const char* unit, const char* quantity, const char* gross,
    const char* rate, const char* vat, const char* discountPercent = "0", const char* discount = "0")
{
    // Thirteen cells, read by position: 3 is the standard id, left empty, 4 the quantity, 7 the
    // gross, 10 to 12 the discount. The gross is repeated as the discount base, so 10 % of a gross
    // of 1000 is a discount of 100. Callers that need a tariff append cells 13 to 15, so a cell
    // added here would shift theirs.
    return QJsonArray{code, name, unit, "", n(quantity), n("0"), n("0"), n(gross), n(rate), n(vat),
        n(discountPercent), n(discount), n(gross)};
}

// A small, valid RSD invoice: one line of 10 kg at 100 with 10 % off, S 20.
inline QJsonObject domesticInvoice()
{
    // The amounts hang together: 10 × 100 = 1000 net, less 100 discount = 900 base, 20 % of it =
    // 180 VAT, 1080 to pay. A VAT row holds rate, VAT, base, label and category, with VAT before
    // the base. A lone row is wrapped in QJsonValue because a brace list of one QJsonArray can be
    // taken as a copy of it, which would lose a level of nesting.
    QJsonObject fields{{"CRACUN", "F-1/2026"}, {"CCCODE", "380"}, {"CVALUTA", "RSD"},
        {"DDATUM_IZD", d("2026-03-02")}, {"DATUM_PROMETA", d("2026-03-02")}, {"CPLACANJE_DATUM", d("2026-03-17")},
        {"CDOB_PIB", "101234567"}, {"CDOB_NAZIV", "Zuv Demo d.o.o."}, {"CDOB_ZEMLJA", "RS"}, {"CDOB_MATBR", "07654321"},
        {"CDOB_ADRESA", "Bulevar 1"}, {"CDOB_MESTO", "Beograd"}, {"CDOB_POSTA", "11000"}, {"CDOB_SIF", "0001"},
        {"CKUP_PIB", "100200300"}, {"CKUP_NAZIV", "Kupac a.d."}, {"CKUP_ZEMLJA", "RS"}, {"CKUP_MATBR", "12345678"},
        {"CKUP_ADRESA", "Glavna 5"}, {"CKUP_MESTO", "Novi Sad"}, {"CKUP_POSTA", "21000"},
        {"CPLACANJE_SIFRA", "30"}, {"CPLACANJE_TEKUCI", QJsonArray{QJsonValue(QJsonArray{"160-0000000012345-67", "Banka"})}},
        {"CPLACANJE_BROJ", "97 12-2026"},
        {"AROBA", QJsonArray{QJsonValue(line("A1", "Brašno T-400", "kg", "10", "1000", "20", "180", "10", "100"))}},
        {"APOREZ", QJsonArray{QJsonValue(QJsonArray{n("20"), n("180"), n("900"), "PDV", "S"})}},
        {"NTOTAL_NETO", n("1000")}, {"NTOTAL_RABAT", n("100")}, {"NTOTAL_TROS", n("0")}, {"NTOTAL_POREZ", n("180")},
        {"NTOTAL_BRUTO", n("1080")}, {"NTOTAL_AVANS", n("0")}, {"NTOTAL_PDV_AVANS", n("0")}, {"NTOTAL_ZAUPL", n("1080")}};
    return QJsonObject{{"fields", fields}};
}

// The domestic invoice with `fields` replaced or added.
inline QJsonObject domesticWith(const QJsonObject& changed)
{
    QJsonObject compact = domesticInvoice();
    QJsonObject fields = compact.value("fields").toObject();
    // insert() replaces the whole value of a key that exists, so a changed AROBA drops the base
    // invoice's line instead of adding to it. Totals not named in the change keep their old
    // values: whoever changes the lines must also restate the VAT rows and totals that no longer
    // fit.
    for (auto it = changed.begin(); it != changed.end(); ++it)
        fields.insert(it.key(), it.value());
    // value() gave a copy, so the changed fields have to be put back.
    compact.insert("fields", fields);
    return compact;
}

// `count` lines of `quantity` at 10.00 and 20 %, each with its own net and VAT, under one S 20 row
// of the base and VAT given.
inline QJsonObject linesAtTwentyPercent(int count, const char* quantity, const char* lineNet, const char* lineVat,
    const char* net, const char* vat, const char* gross)
{
    // The line VAT and the VAT of the S row are separate arguments so that they can disagree. 300
    // lines of 0.333 at 10.00 are 3.33 each with 0.67 VAT: the lines add up to 201.00, while 20 %
    // of the 999.00 base is 199.80.
    QJsonArray rows;
    for (int i = 0; i < count; ++i)
        rows.append(line("A1", "Začin", "kg", quantity, lineNet, "20", lineVat));
    return domesticWith({{"AROBA", rows}, {"APOREZ", QJsonArray{QJsonValue(QJsonArray{n("20"), n(vat), n(net), "PDV", "S"})}},
        {"NTOTAL_NETO", n(net)}, {"NTOTAL_RABAT", n("0")}, {"NTOTAL_POREZ", n(vat)}, {"NTOTAL_BRUTO", n(gross)},
        {"NTOTAL_ZAUPL", n(gross)}});
}

// Books (1000) and a credit service (500), both exempt, each on its own reason: two tariffs.
inline QJsonObject twoExemptReasons()
{
    // Appends two nil cells to reach position 15, where the tariff stands.
    const auto exempt = [](const char* code, const char* name, const char* gross, const char* tariff) {
        QJsonArray row = line(code, name, "kom", "1", gross, "0", "0");
        row.append(QJsonValue::Null);
        row.append(QJsonValue::Null);
        row.append(tariff);
        return row;
    };
    QJsonObject compact = domesticWith({{"AROBA", QJsonArray{exempt("K1", "Knjiga", "1000", "T1"), exempt("U2", "Kredit", "500", "T2")}},
        {"APOREZ", QJsonArray{QJsonArray{n("0"), n("0"), n("1000"), "PDVT1", "E"}, QJsonArray{n("0"), n("0"), n("500"), "PDVT2", "E"}}},
        {"NTOTAL_NETO", n("1500")}, {"NTOTAL_RABAT", n("0")}, {"NTOTAL_POREZ", n("0")}, {"NTOTAL_BRUTO", n("1500")},
        {"NTOTAL_ZAUPL", n("1500")}});
    // The tariff ties the parts together: T1 is in the line's last cell, in the VAT row's label
    // PDVT1 and in APORKAT, which gives it the reason PDV-RS-24-1-16, and that code leads to its
    // row in _ARES_. Renaming a tariff or a reason means changing it in each of these places.
    compact.insert("preparation",
        QJsonObject{{"APORKAT", QJsonArray{QJsonArray{"T1", "PDV-RS-24-1-16", "E", "Promet knjiga"},
                                   QJsonArray{"T2", "PDV-RS-25-2-3", "E", "Promet usluga kredita"}}},
            {"_ARES_", QJsonArray{QJsonArray{"11", "PDV-RS-24-1-16", "Član 24", "Promet knjiga", "E", QJsonValue::Null, QJsonValue::Null},
                           QJsonArray{"12", "PDV-RS-25-2-3", "Član 25", "Promet usluga kredita", "E", QJsonValue::Null, QJsonValue::Null}}}});
    return compact;
}

// SEF's reason of a category as the preparation carries it: the tariff `tariff` and its row of
// the reason list.
inline void addReason(QJsonObject& compact, const char* tariff, const char* category, const char* reason, const char* text)
{
    // A missing preparation or list reads as empty, so this works on a plain domesticWith() result
    // as well as on one that already has reasons. Rows are only appended: a second call with the
    // same tariff adds a second row and doesn't replace the first.
    QJsonObject preparation = compact.value("preparation").toObject();
    QJsonArray tariffs = preparation.value("APORKAT").toArray();
    QJsonArray reasons = preparation.value("_ARES_").toArray();
    tariffs.append(QJsonArray{tariff, reason, category, text});
    // Row ids run on from 11 by the length of the list: the first reason gets "11", the next "12",
    // as in twoExemptReasons.
    reasons.append(QJsonArray{QString::number(reasons.size() + 11), reason, "Član", text, category, QJsonValue::Null, QJsonValue::Null});
    preparation.insert("APORKAT", tariffs);
    preparation.insert("_ARES_", reasons);
    compact.insert("preparation", preparation);
}

// A line of `net` on the tariff given, at `rate` with `vat`.
inline QJsonArray tariffLine(const char* name, const char* net, const char* rate, const char* vat, const char* tariff)
{
    // The quantity is 1, so the net is also the unit price, and the discount stays at line()'s
    // default of zero.
    QJsonArray row = line("R1", name, "kom", "1", net, rate, vat);
    row.append(QJsonValue::Null);
    row.append(QJsonValue::Null);
    row.append(tariff);
    return row;
}

// One line of 1000 in `category` on SEF's reason `reason`, at `rate` with `vat`.
inline QJsonObject inOneCategory(const char* category, const char* reason, const char* rate, const char* vat)
{
    // The gross is calculated here, so rate and VAT can be any pair, including one the category
    // forbids: a VAT of "200" gives "1200.00", "0" gives "1000.00". It is a QString, which n()
    // doesn't take, hence the {"n": ...} objects written out below.
    const QString gross = (ZuvDecimal::fromInteger(1000) + ZuvDecimal::parse(QLatin1String(vat))).toFixed(2);
    QJsonObject compact = domesticWith({{"AROBA", QJsonArray{QJsonValue(tariffLine("Roba", "1000", rate, vat, "T1"))}},
        {"APOREZ", QJsonArray{QJsonValue(QJsonArray{n(rate), n(vat), n("1000"), "PDVT1", category})}},
        {"NTOTAL_NETO", n("1000")}, {"NTOTAL_RABAT", n("0")}, {"NTOTAL_POREZ", n(vat)},
        {"NTOTAL_BRUTO", QJsonObject{{"n", gross}}}, {"NTOTAL_ZAUPL", QJsonObject{{"n", gross}}}});
    addReason(compact, "T1", category, reason, "Razlog");
    return compact;
}

// Goods at 20 % (1000 + 200) and a fee outside VAT (100) on one invoice.
inline QJsonObject taxedAndOutsideVat()
{
    // Only the fee carries a tariff; the goods line ends at cell 12. The totals cover both: 1000 +
    // 100 = 1100 net, 200 VAT, 1300 gross.
    QJsonObject compact = domesticWith({{"AROBA", QJsonArray{line("A1", "Roba", "kom", "1", "1000", "20", "200"),
                                                      tariffLine("Taksa", "100", "0", "0", "T9")}},
        {"APOREZ", QJsonArray{QJsonArray{n("20"), n("200"), n("1000"), "PDV", "S"}, QJsonArray{n("0"), n("0"), n("100"), "PDVT9", "O"}}},
        {"NTOTAL_NETO", n("1100")}, {"NTOTAL_RABAT", n("0")}, {"NTOTAL_POREZ", n("200")}, {"NTOTAL_BRUTO", n("1300")},
        {"NTOTAL_ZAUPL", n("1300")}});
    // The reason must name the same tariff as the fee line and its PDVT9 row.
    addReason(compact, "T9", "O", "PDV-RS-O", "Promet van sistema PDV");
    return compact;
}

// A credit note that takes back 2.5 kg of 100 as negative amounts: -250 and -50 VAT.
inline QJsonObject negativeCreditNote()
{
    // The sign sits on the quantity and on each amount that follows from it, while the rate stays
    // positive: -2.5 × 100 = -250, 20 % of it -50, together -300. CID_PARENT names the invoice
    // being credited by number, date and type code 380.
    return domesticWith({{"CCCODE", "381"}, {"AROBA", QJsonArray{QJsonValue(line("A1", "Brašno T-400", "kg", "-2.5", "-250", "20", "-50"))}},
        {"APOREZ", QJsonArray{QJsonValue(QJsonArray{n("20"), n("-50"), n("-250"), "PDV", "S"})}}, {"NTOTAL_NETO", n("-250")},
        {"NTOTAL_RABAT", n("0")}, {"NTOTAL_POREZ", n("-50")}, {"NTOTAL_BRUTO", n("-300")}, {"NTOTAL_ZAUPL", n("-300")},
        {"CID_PARENT", QJsonArray{QJsonValue(QJsonArray{"F-101/2026", d("2026-02-20"), "380"})}}});
}

// The invoice's cases of arithmetic and of the EN 16931 code lists: what the generator answers,
// and which of the SEF profile's own departures (`kSefOwnDepartures` of the golden test) its XML
// may show. An empty refusal means the invoice is written.
struct InvoiceCase
{
    // Tells the cases apart; it states the amounts or the condition that matters.
    const char* name;
    // Still in the short form, to be passed through request().
    QJsonObject compact;
    const char* refusal;
    QStringList departures;
};

// One line of 10 kg at 100 (1000.00) in category S at `rate`, its VAT `vat`.
inline QJsonObject linesAtRate(const char* rate, const char* vat)
{
    // NTOTAL_NETO isn't restated below because the line's 1000 equals the base invoice's net. At
    // "10" with a VAT of "100" the gross comes to "1100.00".
    const QString gross = (ZuvDecimal::fromInteger(1000) + ZuvDecimal::parse(QLatin1String(vat))).toFixed(2);
    return domesticWith({{"AROBA", QJsonArray{QJsonValue(line("A1", "Brašno T-400", "kg", "10", "1000", rate, vat))}},
        {"APOREZ", QJsonArray{QJsonValue(QJsonArray{n(rate), n(vat), n("1000"), "PDV", "S"})}}, {"NTOTAL_RABAT", n("0")},
        {"NTOTAL_POREZ", n(vat)}, {"NTOTAL_BRUTO", QJsonObject{{"n", gross}}}, {"NTOTAL_ZAUPL", QJsonObject{{"n", gross}}}});
}

// The domestic invoice's line with its 10 % discount of 1000.00 stated as `discount`, and the
// net, VAT and gross that follow from it.
inline QJsonObject tenPercentOffAs(const char* discount, const char* net, const char* vat, const char* gross)
{
    // The percentage stays at 10 whatever amount is stated, which is the point of the cases using
    // it. The net here is the VAT base after discount; NTOTAL_NETO remains 1000, before discount.
    // Stated as 50: base 950, VAT 190, gross 1140.
    return domesticWith({{"AROBA", QJsonArray{QJsonValue(line("A1", "Brašno T-400", "kg", "10", "1000", "20", vat, "10", discount))}},
        {"APOREZ", QJsonArray{QJsonValue(QJsonArray{n("20"), n(vat), n(net), "PDV", "S"})}}, {"NTOTAL_RABAT", n(discount)},
        {"NTOTAL_POREZ", n(vat)}, {"NTOTAL_BRUTO", n(gross)}, {"NTOTAL_ZAUPL", n(gross)}});
}

inline QList<InvoiceCase> invoiceCases()
{
    QJsonArray gtinLine = line("A1", "Brašno T-400", "kg", "10", "1000", "20", "180", "10", "100");
    // Cell 3 is the standard id that line() leaves empty; the amounts remain those of the domestic
    // invoice.
    gtinLine[3] = "8600000000031";
    QJsonObject gtin = domesticWith({{"AROBA", QJsonArray{QJsonValue(gtinLine)}}});
    return {
        {"100 lines of 10.00, VAT 200.00", linesAtTwentyPercent(100, "1", "10", "2", "1000", "200", "1200"), "", {}},
        {"100 lines of 10.00, VAT 200.99", linesAtTwentyPercent(100, "1", "10", "2", "1000", "200.99", "1200.99"),
            "PDV stavki nije usaglašen po poreskoj kategoriji", {}},
        {"300 lines of 0.333, VAT 199.80 of the base", linesAtTwentyPercent(300, "0.333", "3.33", "0.67", "999", "199.80", "1198.80"),
            "", {}},
        {"300 lines of 0.333, VAT 201.00 of the lines", linesAtTwentyPercent(300, "0.333", "3.33", "0.67", "999", "201", "1200"),
            "PDV kategorije S 20.00 % iznosi 201.00, a osnovica 999.00 × stopa daje 199.80", {}},
        {"30 lines of 0.333, VAT 20.10 of the lines", linesAtTwentyPercent(30, "0.333", "3.33", "0.67", "99.90", "20.10", "120"), "", {}},
        {"300 lines of 0.333, VAT 200.40 in between", linesAtTwentyPercent(300, "0.333", "3.33", "0.67", "999", "200.40", "1199.40"),
            "PDV stavki nije usaglašen po poreskoj kategoriji", {}},
        {"1000 at 20 % with 220 VAT", linesAtTwentyPercent(1, "1", "1000", "220", "1000", "220", "1220"),
            "PDV kategorije S 20.00 % iznosi 220.00, a osnovica 1000.00 × stopa daje 200.00", {}},
        {"two exempt reasons", twoExemptReasons(), "", {"BR-E-01", "BR-E-08"}},
        {"two despatch notes", domesticWith({{"COZNAKA_OTPREM", "OT-1/2026;OT-2/2026"}, {"DDATUM_OTPREM", d("2026-03-01")}}), "",
            {"UBL-SR-03"}},
        {"item with a GTIN", gtin, "", {}},
        {"delivery to a GLN", domesticWith({{"CISPORUKA_GLN", "8600000000024"}, {"CISPORUKA_NAZIV", "Magacin Zemun"}}), "", {}},
        {"exempt at 20 % with VAT", inOneCategory("E", "PDV-RS-24-1-16", "20", "200"),
            "Stavka 1 (Roba): kategorija E ne nosi PDV, a data je stopa 20.00 % i PDV 200.00", {}},
        {"exempt with VAT at 0 %", inOneCategory("E", "PDV-RS-24-1-16", "0", "10"),
            "Stavka 1 (Roba): kategorija E ne nosi PDV, a data je stopa 0.00 % i PDV 10.00", {}},
        {"zero-rated at 10 % with VAT", inOneCategory("Z", "PDV-RS-24-1-2", "10", "100"),
            "Stavka 1 (Roba): kategorija Z ne nosi PDV, a data je stopa 10.00 % i PDV 100.00", {}},
        {"reverse charge at 20 % with VAT", inOneCategory("AE", "PDV-RS-10-2-3", "20", "200"),
            "Stavka 1 (Roba): kategorija AE ne nosi PDV, a data je stopa 20.00 % i PDV 200.00", {}},
        {"exempt", inOneCategory("E", "PDV-RS-24-1-16", "0", "0"), "", {}},
        {"zero-rated export", inOneCategory("Z", "PDV-RS-24-1-2", "0", "0"), "", {}},
        {"reverse charge", inOneCategory("AE", "PDV-RS-10-2-3", "0", "0"), "", {}},
        {"outside VAT", inOneCategory("O", "PDV-RS-O", "0", "0"), "", {}},
        {"taxed and outside VAT", taxedAndOutsideVat(), "", {"BR-O-11", "BR-O-12"}},
        {"credit note of negative amounts", negativeCreditNote(), "", {}},
        {"a buyer's PIB of 8 digits", domesticWith({{"CKUP_PIB", "10020030"}}), "PIB kupca mora imati 9 cifara: 10020030", {}},
        {"a buyer's PIB with a letter", domesticWith({{"CKUP_PIB", "10020030A"}}), "PIB kupca mora imati 9 cifara: 10020030A", {}},
        {"a buyer's registration number of 7 digits", domesticWith({{"CKUP_MATBR", "1234567"}}),
            "Matični broj kupca mora imati 8 cifara: 1234567", {}},
        {"standard rate at 8 %", linesAtRate("8", "80"), "Kategorija S nosi stopu PDV-a od 20 % ili 10 %, a data je 8.00 %", {}},
        {"reduced rate at 10 %", linesAtRate("10", "100"), "", {}},
        {"10 % off 1000.00 stated as 50.00", tenPercentOffAs("50", "950", "190", "1140"),
            "Stavka 1 (Brašno T-400): popust 50.00 nije 10.00 % od 1000.00 (100.00)", {}},
        {"10 % off 1000.00 stated a cent apart", tenPercentOffAs("100.01", "899.99", "180", "1079.99"), "", {}},
    };
}

// A file that can't be opened, broken JSON and a top-level array all come back as an empty object,
// so a caller that must tell them from an empty fixture has to check for that.
inline QJsonObject readFixture(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The text at a path of local names, prefixes ignored ("TaxTotal[1]/TaxAmount").
inline QString textAt(const pugi::xml_document& document, const QString& path)
{
    // The search starts at the root element, so the path leaves the root's own name out. Each step
    // looks at direct children only.
    pugi::xml_node node = document.document_element();
    for (const QString& step : path.split(QLatin1Char('/'))) {
        QString name = step;
        int index = 0;
        // The index counts from 0, unlike XPath: "TaxTotal[1]" is the second TaxTotal, and a step
        // without brackets takes the first. chopped(1) drops the closing bracket.
        if (const qsizetype open = step.indexOf(QLatin1Char('[')); open > 0) {
            name = step.left(open);
            index = step.mid(open + 1).chopped(1).toInt();
        }
        pugi::xml_node found;
        int seen = 0;
        for (pugi::xml_node child : node.children()) {
            QString local = QString::fromUtf8(child.name());
            // Without a prefix indexOf() gives -1, so mid(0) keeps the whole name.
            local = local.mid(local.indexOf(QLatin1Char(':')) + 1);
            // seen grows only when the name matches, so other elements in between don't shift the
            // index.
            if (local == name && seen++ == index) {
                found = child;
                break;
            }
        }
        // The marker names the step that failed, which keeps an absent element distinct from one
        // that is present but empty.
        if (!found)
            return QStringLiteral("(missing %1)").arg(step);
        node = found;
    }
    return QString::fromUtf8(node.child_value());
}

// The directory must hold the maindoc folder, whose schemas ublSchemaErrors picks by name.
inline QString ublSchemaDir()
{
    return test::tools::schemaDir();
}

// What xmllint says of an invoice or credit note against its UBL 2.1 schema: empty when valid.
inline QString ublSchemaErrors(const QByteArray& xml)
{
    pugi::xml_document document;
    // Every failure on the way returns a text of its own, because an empty string means valid: a
    // missing schema or tool must not pass as a good invoice.
    if (!document.load_buffer(xml.constData(), size_t(xml.size())))
        return QStringLiteral("not XML");
    // Compares the end of the root's name, so a namespace prefix doesn't matter. Any root other
    // than a credit note is checked against the invoice schema.
    const bool credit = QString::fromUtf8(document.document_element().name()).endsWith(QLatin1String("CreditNote"));
    const QString schema = ublSchemaDir()
        + (credit ? QStringLiteral("/maindoc/UBL-CreditNote-2.1.xsd") : QStringLiteral("/maindoc/UBL-Invoice-2.1.xsd"));
    if (!QFile::exists(schema))
        return QStringLiteral("UBL 2.1 schemas not found at ") + schema;
    // xmllint reads from disk here; the folder and the copy in it are removed when the function
    // returns.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("invoice.xml"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size())
        return QStringLiteral("not written");
    // Closing flushes the buffered bytes, so that xmllint sees the whole file.
    file.close();
    QProcess xmllint;
    // xmllint reports validation errors on standard error; merging the channels lets readAll()
    // below pick them up.
    xmllint.setProcessChannelMode(QProcess::MergedChannels);
    xmllint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"), schema, path});
    // Also false when xmllint couldn't be started, so a machine without it gets this message too.
    // The limit is 60 seconds.
    if (!xmllint.waitForFinished(60000))
        return QStringLiteral("xmllint did not finish");
    return xmllint.exitCode() == 0 ? QString() : QString::fromUtf8(xmllint.readAll());
}

} // namespace zuv::erac_test
