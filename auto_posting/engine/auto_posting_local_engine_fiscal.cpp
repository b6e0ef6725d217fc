// The received fiscal receipt reader: the receipt XML checked field by field against its row of the
// receipt list and against its own arithmetic, then read as an invoice (380) or a credit note (381).

#include "auto_posting/engine/auto_posting_local_engine.h"

#include "legacy/interpreter/zuv_error.h"

#include <QRegularExpression>

namespace zuv {

namespace {

using Engine = AutoPostingLocalEngine;

// Ends the reading at the first mismatch, so the caller gets either a complete document or an
// exception, never a partly filled record.
[[noreturn]] void fail(const QString& message)
{
    throw AutoPostingError(message);
}

bool supportedRate(const ZuvNumber& rate)
{
    return rate.isZero() || rate == ZuvNumber::fromInt(10) || rate == ZuvNumber::fromInt(20);
}

// Taxed items share "S" at both 10 and 20, so the category alone does not identify a rate.
// Zero-rated items keep their label, for example label "X" gives "FISK:X".
QString categoryOf(const ZuvNumber& rate, const QString& label)
{
    return rate.isZero() ? QStringLiteral("FISK:") + label : QStringLiteral("S");
}

// A required amount of a receipt element, by its element name.
ZuvNumber required(const pugi::xml_node& item, const char* name)
{
    return Engine::number(item, name);
}

// The limit is inclusive: with a tolerance of 0.01, amounts of 20.00 and 20.01 agree.
bool within(const ZuvNumber& a, const ZuvNumber& b, const ZuvNumber& tolerance)
{
    return (a - b).abs() <= tolerance;
}

} // namespace

// Checks run from identity to totals to lines to the tax recapitulation, and the document is built
// last, so the values copied into it have already been compared.
ZuvRecord AutoPostingLocalEngine::fiscal(const pugi::xml_node& root, const ZuvRecord& input, const QString& hash)
{
    if (localName(root) != QLatin1String("FiskalniRacun") || QString::fromUtf8(root.attribute("version").value()) != u"1")
        fail(QStringLiteral("Nepodržan fiskalni XML format."));
    const ZuvValue& rowValue = apGet(input, u"fiscal_row");
    // Both tests are needed, since a value can be of record type and still hold a null record,
    // which the field lookups below would dereference.
    if (!rowValue.isRecord() || !rowValue.record())
        fail(QStringLiteral("Nedostaje red fiskalnog računa."));
    const ZuvRecord& row = rowValue.record();
    auto field = [&](const char* name) { return s(apGet(row, QString::fromLatin1(name))); };

    // Two groups of eight characters followed by a counter of one to seven digits. The first
    // capture, both groups without the counter, later becomes cash_prefix.
    static const QRegularExpression kPfr(QStringLiteral("^([A-Z0-9]{8}-[A-Z0-9]{8})-([0-9]{1,7})$"));
    const QString pfr = field("pfr");
    const QRegularExpressionMatch pfrMatch = kPfr.match(pfr);
    if (!pfrMatch.hasMatch())
        fail(QStringLiteral("Nepodržan pun PFR."));

    const pugi::xml_node meta = at(root, "Meta");
    const pugi::xml_node data = at(root, "Data");
    // An empty value in the list row is refused even if the XML is empty too, so two missing
    // values never count as a match.
    for (const char* name : {"pfr", "firm_id", "fpib", "tip", "datum"}) {
        const QString value = field(name);
        if (value.isEmpty() || value != text(meta, name))
            fail(QStringLiteral("Fiskalni XML i tabela se razlikuju: ") + QString::fromLatin1(name));
    }
    const QString seller = field("fpib");
    static const QRegularExpression kPib(QStringLiteral("^[0-9]{9,13}$"));
    // fpib already equals its Meta counterpart, so this ties the seller in the receipt body to the
    // same number and requires 9 to 13 digits.
    if (text(data, "pib_prodavca") != seller || !kPib.match(seller).hasMatch())
        fail(QStringLiteral("Nepouzdan PIB dobavljača."));
    const QString buyerPib = field("pib");
    const QString buyerJbkjs = field("jbkjs");
    // A buyer identifier is compared only when the list row has one; a row with neither is
    // accepted.
    if ((!buyerPib.isEmpty() && text(data, "buyer_pib") != buyerPib)
        || (!buyerJbkjs.isEmpty() && text(data, "buyer_jbkjs") != buyerJbkjs))
        fail(QStringLiteral("Kupac nije usaglašen."));
    const QString kind = field("tip");
    if (kind != QLatin1String("PP") && kind != QLatin1String("PR"))
        fail(QStringLiteral("Podržani su Promet Prodaja i Promet Refundacija."));
    const bool refund = kind == QLatin1String("PR");

    ZuvNumber toPay = number(data, "za_uplatu");
    const ZuvNumber metaTotal = number(meta, "iznos");
    const ZuvNumber rowTotal = n(apGet(row, u"iznos"));
    // The three totals must agree to the cent after rounding; the tolerance is not applied here.
    if (toPay.round(2) != rowTotal.round(2) || toPay.round(2) != metaTotal.round(2))
        fail(QStringLiteral("Bruto iznos nije usaglašen."));
    // A refund may arrive with negative or positive amounts. A negative total sets the factor to
    // -1, so -120 is read as 120, and the same factor is applied to the lines and the
    // recapitulation. A sale keeps its signs.
    const ZuvNumber sign = refund && toPay.sign() < 0 ? ZuvNumber::fromInt(-1) : ZuvNumber::fromInt(1);
    toPay = toPay * sign;
    const ZuvNumber tolerance = Engine::tolerance(input);

    ZuvList lines;
    for (const pugi::xml_node& item : children(at(data, "stavke"), "item")) {
        const ZuvNumber rate = required(item, "stopa");
        const QString label = text(item, "poreska_kategorija");
        if (label.isEmpty() || !supportedRate(rate))
            fail(QStringLiteral("Nedostaje podržana poreska oznaka/stopa."));
        const ZuvNumber quantity = required(item, "kolicina") * sign;
        const ZuvNumber amount = required(item, "iznos") * sign;
        const ZuvNumber tax = required(item, "porez") * sign;
        // Item amounts include VAT, so the base is what remains: 120 - 20 = 100.
        const ZuvNumber base = (amount - tax).round(2);
        // Once the sign is applied, a refund should have no negative figure left. In a refund of
        // -120, an item of +10 becomes -10 here and is refused.
        if (refund && (quantity.sign() < 0 || amount.sign() < 0 || tax.sign() < 0))
            fail(QStringLiteral("Refundacija ima mešovite znakove."));
        // Recomputes VAT from the derived base, 100 * 20 / 100 = 20, and compares it with the
        // stated VAT within the tolerance.
        if (!within((base * rate / hundred()).round(2), tax, tolerance))
            fail(QStringLiteral("PDV nije usaglašen sa stopom."));
        ZuvRecord line = zuvNewRecord();
        line->editFields().reserve(19);
        const pugi::xml_node number = at(item, "rbr");
        // Items without a number take their position, counted from 1. The local node hides the
        // number() method for the rest of the loop body.
        line->set(QStringLiteral("id"), number ? text(item, "rbr") : QString::number(lines.size() + 1));
        line->set(QStringLiteral("base"), base);
        line->set(QStringLiteral("before_discount"), base);
        line->set(QStringLiteral("discount_base"), base);
        line->set(QStringLiteral("tax"), tax);
        line->set(QStringLiteral("rate"), rate);
        line->set(QStringLiteral("rate_text"), text(item, "stopa"));
        line->set(QStringLiteral("category"), categoryOf(rate, label));
        line->set(QStringLiteral("quantity"), quantity);
        line->set(QStringLiteral("description"), text(item, "naziv"));
        line->set(QStringLiteral("discount"), zero());
        line->set(QStringLiteral("seller_code"), QString());
        line->set(QStringLiteral("barcode"), QString());
        line->set(QStringLiteral("unit"), text(item, "jm"));
        // The price is net of VAT, so base 100 for quantity 4 gives 25. A zero quantity gets price
        // zero to avoid dividing by it.
        line->set(QStringLiteral("unit_price"), quantity.isZero() ? zero() : base / quantity);
        line->set(QStringLiteral("price_quantity"), ZuvNumber::fromInt(1));
        line->set(QStringLiteral("price_unit"), text(item, "jm"));
        line->set(QStringLiteral("charges"), zero());
        // Kept because category drops the label of taxed items, and the recapitulation below is
        // matched by label and rate.
        line->set(QStringLiteral("fiscal_label"), label);
        lines.emplace_back(std::move(line));
    }
    if (lines.empty())
        fail(QStringLiteral("Nedostaju fiskalne stavke."));

    auto pairKey = [](const QString& label, const ZuvNumber& rate) { return label + u'/' + canonical(rate); };
    QSet<QString> recapitulated;
    ZuvList recapitulation;
    for (const pugi::xml_node& item : children(at(data, "porezi"), "item")) {
        const ZuvNumber rate = required(item, "stopa");
        const QString label = text(item, "oznaka");
        const QString key = pairKey(label, rate);
        // A label and rate pair may occur once; a repeated row would be matched against the same
        // lines twice and double the net amount.
        if (label.isEmpty() || !supportedRate(rate) || recapitulated.contains(key))
            fail(QStringLiteral("Nepouzdana poreska rekapitulacija."));
        recapitulated.insert(key);
        const ZuvNumber total = required(item, "ukupno_iznos") * sign;
        const ZuvNumber tax = required(item, "ukupno_porez") * sign;
        bool any = false;
        ZuvNumber linesTotal = zero();
        ZuvNumber linesTax = zero();
        for (const ZuvValue& line : lines) {
            if (s(apGet(line, u"fiscal_label")) == label && n(apGet(line, u"rate")) == rate) {
                any = true;
                linesTotal = linesTotal + n(apGet(line, u"base")) + n(apGet(line, u"tax"));
                linesTax = linesTax + n(apGet(line, u"tax"));
            }
        }
        // The any flag catches a recapitulation row with no lines behind it, which would otherwise
        // pass when its totals are zero.
        if (!any || !within(linesTotal, total, tolerance) || !within(linesTax, tax, tolerance))
            fail(QStringLiteral("Stavke i poreska rekapitulacija se razlikuju."));
        ZuvRecord taxRow = zuvNewRecord();
        taxRow->set(QStringLiteral("base"), (total - tax).round(2));
        taxRow->set(QStringLiteral("tax"), tax);
        taxRow->set(QStringLiteral("rate"), rate);
        taxRow->set(QStringLiteral("rate_text"), text(item, "stopa"));
        taxRow->set(QStringLiteral("category"), categoryOf(rate, label));
        recapitulation.emplace_back(std::move(taxRow));
    }
    ZuvNumber linesGross = zero();
    for (const ZuvValue& line : lines) {
        // The reverse check: each line's pair must have been recapitulated, so lines cannot be
        // left out of the breakdown.
        if (!recapitulated.contains(pairKey(s(apGet(line, u"fiscal_label")), n(apGet(line, u"rate")))))
            fail(QStringLiteral("Nepotpuna poreska rekapitulacija."));
        linesGross = linesGross + n(apGet(line, u"base")) + n(apGet(line, u"tax"));
    }

    // All labels at one non-zero rate merge into one "S" row; each zero-rate label keeps its own.
    ZuvList merged;
    // Maps a key to a position in merged, which stays valid when the list grows, unlike a pointer
    // to an element.
    QHash<QString, qsizetype> mergedIndex;
    ZuvNumber net = zero();
    for (const ZuvValue& taxRow : recapitulation) {
        net = net + n(apGet(taxRow, u"base"));
        // The rate belongs in the key because 10 and 20 share "S". Two labels at 20 with bases 100
        // and 50 become one row of 150.
        const QString key = s(apGet(taxRow, u"category")) + u'/' + canonical(n(apGet(taxRow, u"rate")));
        const auto found = mergedIndex.constFind(key);
        if (found == mergedIndex.constEnd()) {
            mergedIndex.insert(key, merged.size());
            // Copied because later rows of the same key are added into this record, and the
            // recapitulation row should stay unchanged.
            merged.emplace_back(apCopy(taxRow.record()));
            continue;
        }
        const ZuvRecord& target = merged[size_t(*found)].record();
        target->set(QStringLiteral("base"), n(apGet(target, u"base")) + n(apGet(taxRow, u"base")));
        target->set(QStringLiteral("tax"), n(apGet(target, u"tax")) + n(apGet(taxRow, u"tax")));
    }
    // Ties the lines to the total to pay. Both sides have had the sign applied, so a negative
    // refund compares correctly.
    if (!within(linesGross, toPay, tolerance))
        fail(QStringLiteral("Zbir stavki nije jednak računu."));
    const QString date = field("datum");
    static const QRegularExpression kDate(QStringLiteral("^[0-9]{8}$"));
    if (!kDate.match(date).hasMatch())
        fail(QStringLiteral("Neispravan datum."));
    // The eight digits checked above make these fixed positions valid: 20260302 becomes
    // 2026-03-02.
    const QString isoDate = date.left(4) + u'-' + date.mid(4, 2) + u'-' + date.mid(6, 2);

    ZuvRecord doc = zuvNewRecord();
    doc->editFields().reserve(18);
    doc->set(QStringLiteral("source"), QStringLiteral("FISK"));
    doc->set(QStringLiteral("pfr"), pfr);
    doc->set(QStringLiteral("cash_prefix"), pfrMatch.captured(1));
    // Drops the first group and its dash, so AAAAAAAA-BBBBBBBB-12 becomes BBBBBBBB-12.
    doc->set(QStringLiteral("number"), pfr.mid(pfr.indexOf(u'-') + 1));
    doc->set(QStringLiteral("date"), isoDate);
    doc->set(QStringLiteral("due_date"), isoDate);
    doc->set(QStringLiteral("partner"), seller);
    // After the sign change the amounts of a negative refund are positive, so the code is what
    // marks the document as a credit note for posting.
    doc->set(QStringLiteral("code"), refund ? QStringLiteral("381") : QStringLiteral("380"));
    doc->set(QStringLiteral("currency"), QStringLiteral("RSD"));
    doc->set(QStringLiteral("gross"), toPay);
    doc->set(QStringLiteral("net"), net);
    doc->set(QStringLiteral("prepaid"), zero());
    doc->set(QStringLiteral("payable"), toPay);
    doc->set(QStringLiteral("rounding"), zero());
    // The lists are moved into the document, so nothing after this point may read merged or lines.
    doc->set(QStringLiteral("taxes"), apList(std::move(merged)));
    doc->set(QStringLiteral("lines"), apList(std::move(lines)));
    doc->set(QStringLiteral("advances"), apList());
    doc->set(QStringLiteral("hash"), hash);
    return doc;
}

} // namespace zuv
