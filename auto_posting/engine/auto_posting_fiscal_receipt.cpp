// The received fiscal receipt reader: the receipt XML checked field by field against its row of the
// receipt list and against its own arithmetic, then read as an invoice (380) or a credit note (381).

#include "auto_posting/engine/auto_posting_fiscal_receipt.h"

#include "auto_posting/engine/auto_posting_local_engine.h"

#include "legacy/interpreter/zuv_error.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace zuv {

namespace {

using Engine = AutoPostingLocalEngine;

// A failed check ends the read here by exception, so a receipt with a defect never yields a partly
// filled document.
[[noreturn]] void fail(const QString& message)
{
    throw AutoPostingError(message);
}

// Compared as numbers, so the way the rate is written in the XML plays no part. A new tax rate has
// to be added here first, or both the items and the recapitulation refuse it.
bool supportedRate(const ZuvNumber& rate)
{
    return rate.isZero() || rate == ZuvNumber::fromInt(10) || rate == ZuvNumber::fromInt(20);
}

// Items and recapitulation rows both take their category from here, which keeps the two
// comparable. Taxed labels collapse into "S", while a zero rate keeps its label: label "A" at 0
// gives "FISK:A", at 20 gives "S".
QString categoryOf(const ZuvNumber& rate, const QString& label)
{
    return rate.isZero() ? QStringLiteral("FISK:") + label : QStringLiteral("S");
}

// A required amount of a receipt element, by its element name.
ZuvNumber required(const pugi::xml_node& item, const char* name)
{
    return Engine::number(item, name);
}

bool within(const ZuvNumber& a, const ZuvNumber& b, const ZuvNumber& tolerance)
{
    // The limit itself still passes: with a tolerance of 0.05, a difference of exactly 0.05 is
    // accepted.
    return (a - b).abs() <= tolerance;
}

// What the steps of one receipt read from its list row and its header, checked.
struct Receipt
{
    // A reference into the caller's input, so the input map must outlive the Receipt.
    const ZuvRecord& row;
    QString pfr;
    QString cashPrefix;
    QString seller;
    bool refund = false;
    // 1 or -1. The readers below multiply the amounts they take from the XML by it, so a refund
    // written with minus signs becomes a document with positive amounts.
    ZuvNumber sign;
    ZuvNumber toPay;
    ZuvNumber tolerance;

    // A missing field reads as empty text, the same as one that is present but empty.
    QString field(const char* name) const { return Engine::s(apGet(row, QString::fromLatin1(name))); }
};

// Returns a reference into `input`, not a copy. A missing field, a value that is not a record and
// a null record are all refused, so the code after this can read the row without checking it
// again.
const ZuvRecord& receiptRow(const ZuvRecord& input)
{
    const ZuvValue& rowValue = apGet(input, u"fiscal_row");
    if (!rowValue.isRecord() || !rowValue.record())
        fail(QStringLiteral("Nedostaje red fiskalnog računa."));
    return rowValue.record();
}

// The receipt's header against its list row: the PFR, the seller, the buyer, the kind and the total.
void checkHeader(Receipt& r, const pugi::xml_node& meta, const pugi::xml_node& data, const ZuvRecord& input)
{
    // Two groups of eight characters and a counter of one to seven digits. Group 1 covers both
    // leading groups: "ABCD1234-EFGH5678-57" gives the cash prefix "ABCD1234-EFGH5678".
    static const QRegularExpression kPfr(QStringLiteral("^([A-Z0-9]{8}-[A-Z0-9]{8})-([0-9]{1,7})$"));
    r.pfr = r.field("pfr");
    const QRegularExpressionMatch pfrMatch = kPfr.match(r.pfr);
    if (!pfrMatch.hasMatch())
        fail(QStringLiteral("Nepodržan pun PFR."));
    r.cashPrefix = pfrMatch.captured(1);

    // Identity fields must match as exact text and may not be empty, otherwise two missing values
    // would count as agreement.
    for (const char* name : {"pfr", "firm_id", "fpib", "tip", "datum"}) {
        const QString value = r.field(name);
        if (value.isEmpty() || value != Engine::text(meta, name))
            fail(QStringLiteral("Fiskalni XML i tabela se razlikuju: ") + QString::fromLatin1(name));
    }
    r.seller = r.field("fpib");
    static const QRegularExpression kPib(QStringLiteral("^[0-9]{9,13}$"));
    if (Engine::text(data, "pib_prodavca") != r.seller || !kPib.match(r.seller).hasMatch())
        fail(QStringLiteral("Nepouzdan PIB dobavljača."));
    const QString buyerPib = r.field("pib");
    const QString buyerJbkjs = r.field("jbkjs");
    // The buyer is compared only on the identifiers the list row carries; an empty field in the
    // row skips its own comparison.
    if ((!buyerPib.isEmpty() && Engine::text(data, "buyer_pib") != buyerPib)
        || (!buyerJbkjs.isEmpty() && Engine::text(data, "buyer_jbkjs") != buyerJbkjs))
        fail(QStringLiteral("Kupac nije usaglašen."));
    const QString kind = r.field("tip");
    if (kind != QLatin1String("PP") && kind != QLatin1String("PR"))
        fail(QStringLiteral("Podržani su Promet Prodaja i Promet Refundacija."));
    r.refund = kind == QLatin1String("PR");

    ZuvNumber toPay = Engine::number(data, "za_uplatu");
    const ZuvNumber metaTotal = Engine::number(meta, "iznos");
    const ZuvNumber rowTotal = Engine::n(apGet(r.row, u"iznos"));
    // The tolerance is not used here: the three totals must be equal to the cent. They are
    // compared before the sign is applied, so the row and the XML must also agree on whether the
    // total is negative.
    if (toPay.round(2) != rowTotal.round(2) || toPay.round(2) != metaTotal.round(2))
        fail(QStringLiteral("Bruto iznos nije usaglašen."));
    // A refund may state its total as negative or as positive. A refund of -120 gets sign -1 and a
    // toPay of 120; one written as 120 keeps sign 1. A sale is never flipped.
    r.sign = r.refund && toPay.sign() < 0 ? ZuvNumber::fromInt(-1) : ZuvNumber::fromInt(1);
    r.toPay = toPay * r.sign;
    r.tolerance = Engine::tolerance(input);
}

// The receipt's items as source lines, each tax checked against its rate.
ZuvList receiptLines(const Receipt& r, const pugi::xml_node& data)
{
    ZuvList lines;
    for (const pugi::xml_node& item : Engine::children(Engine::at(data, "stavke"), "item")) {
        const ZuvNumber rate = required(item, "stopa");
        const QString label = Engine::text(item, "poreska_kategorija");
        if (label.isEmpty() || !supportedRate(rate))
            fail(QStringLiteral("Nedostaje podržana poreska oznaka/stopa."));
        const ZuvNumber quantity = required(item, "kolicina") * r.sign;
        const ZuvNumber amount = required(item, "iznos") * r.sign;
        const ZuvNumber tax = required(item, "porez") * r.sign;
        // The item amount includes tax, so the base is what remains: 120 with a tax of 20 gives
        // 100.
        const ZuvNumber base = (amount - tax).round(2);
        // After the sign is applied, a refund's items must all point the same way as its total. An
        // item of 30 inside a refund totalling -120 becomes -30 and is refused.
        if (r.refund && (quantity.sign() < 0 || amount.sign() < 0 || tax.sign() < 0))
            fail(QStringLiteral("Refundacija ima mešovite znakove."));
        // The tax is recomputed from the rounded base: 100 at 20 gives 20.00, which may differ
        // from the stated tax by the tolerance at most.
        if (!within((base * rate / Engine::hundred()).round(2), tax, r.tolerance))
            fail(QStringLiteral("PDV nije usaglašen sa stopom."));
        ZuvRecord line = zuvNewRecord();
        line->editFields().reserve(19);
        const pugi::xml_node number = Engine::at(item, "rbr");
        // An item without its own number takes its position, counted from 1 because the line is
        // appended only at the end of the loop.
        line->set(QStringLiteral("id"), number ? Engine::text(item, "rbr") : QString::number(lines.size() + 1));
        line->set(QStringLiteral("base"), base);
        // The reader takes no discount from the item, so the base before discount and the discount
        // base equal the net base, and discount and charges are zero.
        line->set(QStringLiteral("before_discount"), base);
        line->set(QStringLiteral("discount_base"), base);
        line->set(QStringLiteral("tax"), tax);
        line->set(QStringLiteral("rate"), rate);
        line->set(QStringLiteral("rate_text"), Engine::text(item, "stopa"));
        line->set(QStringLiteral("category"), categoryOf(rate, label));
        line->set(QStringLiteral("quantity"), quantity);
        line->set(QStringLiteral("description"), Engine::text(item, "naziv"));
        line->set(QStringLiteral("discount"), Engine::zero());
        line->set(QStringLiteral("seller_code"), QString());
        line->set(QStringLiteral("barcode"), QString());
        line->set(QStringLiteral("unit"), Engine::text(item, "jm"));
        // The unit price is net of tax: a base of 100 for a quantity of 4 gives 25. A zero
        // quantity gives a zero price instead of a division by zero.
        line->set(QStringLiteral("unit_price"), quantity.isZero() ? Engine::zero() : base / quantity);
        line->set(QStringLiteral("price_quantity"), ZuvNumber::fromInt(1));
        line->set(QStringLiteral("price_unit"), Engine::text(item, "jm"));
        line->set(QStringLiteral("charges"), Engine::zero());
        // The original label has to stay on the line, since the category "S" no longer tells taxed
        // labels apart and the recapitulation is matched by label and rate.
        line->set(QStringLiteral("fiscal_label"), label);
        lines.emplace_back(std::move(line));
    }
    // This also catches a missing "stavke" element, because looking up children of an absent node
    // gives an empty list.
    if (lines.empty())
        fail(QStringLiteral("Nedostaju fiskalne stavke."));
    return lines;
}

// Identifies a recapitulation row by label and rate together, so the same label at two rates
// counts as two rows.
QString pairKey(const QString& label, const ZuvNumber& rate)
{
    return label + u'/' + Engine::canonical(rate);
}

// The rows are still one per label and rate here; mergedTaxes joins them afterwards.
struct Recapitulation
{
    ZuvList rows;
    ZuvNumber linesGross; // the lines' base and tax
};

// The receipt's tax recapitulation, each label and rate once and agreeing with its lines; every
// line's label and rate recapitulated.
Recapitulation recapitulation(const Receipt& r, const pugi::xml_node& data, const ZuvList& lines)
{
    QSet<QString> recapitulated;
    ZuvList rows;
    for (const pugi::xml_node& item : Engine::children(Engine::at(data, "porezi"), "item")) {
        const ZuvNumber rate = required(item, "stopa");
        const QString label = Engine::text(item, "oznaka");
        const QString key = pairKey(label, rate);
        // A repeated label and rate is refused, because its lines would otherwise be matched in
        // full against both rows.
        if (label.isEmpty() || !supportedRate(rate) || recapitulated.contains(key))
            fail(QStringLiteral("Nepouzdana poreska rekapitulacija."));
        recapitulated.insert(key);
        const ZuvNumber total = required(item, "ukupno_iznos") * r.sign;
        const ZuvNumber tax = required(item, "ukupno_porez") * r.sign;
        bool any = false;
        ZuvNumber linesTotal = Engine::zero();
        ZuvNumber linesTax = Engine::zero();
        for (const ZuvValue& line : lines) {
            if (Engine::s(apGet(line, u"fiscal_label")) == label && Engine::n(apGet(line, u"rate")) == rate) {
                any = true;
                // The line total is rebuilt as base plus tax, since the recapitulation states its
                // total with tax included.
                linesTotal = linesTotal + Engine::n(apGet(line, u"base")) + Engine::n(apGet(line, u"tax"));
                linesTax = linesTax + Engine::n(apGet(line, u"tax"));
            }
        }
        // A recapitulated pair without a single line is refused even when its amounts are zero.
        // Total and tax are tested separately, so an error in the tax cannot hide behind a correct
        // total.
        if (!any || !within(linesTotal, total, r.tolerance) || !within(linesTax, tax, r.tolerance))
            fail(QStringLiteral("Stavke i poreska rekapitulacija se razlikuju."));
        ZuvRecord taxRow = zuvNewRecord();
        taxRow->set(QStringLiteral("base"), (total - tax).round(2));
        taxRow->set(QStringLiteral("tax"), tax);
        taxRow->set(QStringLiteral("rate"), rate);
        taxRow->set(QStringLiteral("rate_text"), Engine::text(item, "stopa"));
        taxRow->set(QStringLiteral("category"), categoryOf(rate, label));
        rows.emplace_back(std::move(taxRow));
    }
    ZuvNumber linesGross = Engine::zero();
    for (const ZuvValue& line : lines) {
        // The loop above starts from the recapitulation and cannot notice a line whose pair is
        // absent from it; this pass covers that direction.
        if (!recapitulated.contains(pairKey(Engine::s(apGet(line, u"fiscal_label")), Engine::n(apGet(line, u"rate")))))
            fail(QStringLiteral("Nepotpuna poreska rekapitulacija."));
        linesGross = linesGross + Engine::n(apGet(line, u"base")) + Engine::n(apGet(line, u"tax"));
    }
    return {std::move(rows), linesGross};
}

// All labels at one non-zero rate merge into one "S" row; each zero-rate label keeps its own.
ZuvList mergedTaxes(const ZuvList& recapitulation, ZuvNumber& net)
{
    ZuvList merged;
    QHash<QString, qsizetype> mergedIndex;
    net = Engine::zero();
    for (const ZuvValue& taxRow : recapitulation) {
        net = net + Engine::n(apGet(taxRow, u"base"));
        const QString key = Engine::s(apGet(taxRow, u"category")) + u'/' + Engine::canonical(Engine::n(apGet(taxRow, u"rate")));
        const auto found = mergedIndex.constFind(key);
        if (found == mergedIndex.constEnd()) {
            mergedIndex.insert(key, merged.size());
            // The copy matters because later rows are added into this record; without it the sums
            // would be written into the recapitulation's own row.
            merged.emplace_back(apCopy(taxRow.record()));
            continue;
        }
        const ZuvRecord& target = merged[size_t(*found)].record();
        target->set(QStringLiteral("base"), Engine::n(apGet(target, u"base")) + Engine::n(apGet(taxRow, u"base")));
        target->set(QStringLiteral("tax"), Engine::n(apGet(target, u"tax")) + Engine::n(apGet(taxRow, u"tax")));
    }
    return merged;
}

} // namespace

ZuvRecord AutoPostingFiscalReceipt::read(const pugi::xml_node& root, const ZuvRecord& input, const QString& hash)
{
    if (Engine::localName(root) != QLatin1String("FiskalniRacun") || QString::fromUtf8(root.attribute("version").value()) != u"1")
        fail(QStringLiteral("Nepodržan fiskalni XML format."));
    Receipt r{receiptRow(input)};
    const pugi::xml_node meta = Engine::at(root, "Meta");
    const pugi::xml_node data = Engine::at(root, "Data");
    checkHeader(r, meta, data, input);
    ZuvList lines = receiptLines(r, data);
    const Recapitulation recapitulated = recapitulation(r, data, lines);
    ZuvNumber net;
    ZuvList merged = mergedTaxes(recapitulated.rows, net);
    // With the header total already agreed with the list row, this ties the items to it as well,
    // so lines, recapitulation and total describe one amount.
    if (!within(recapitulated.linesGross, r.toPay, r.tolerance))
        fail(QStringLiteral("Zbir stavki nije jednak računu."));
    const QString date = r.field("datum");
    static const QRegularExpression kDate(QStringLiteral("^[0-9]{8}$"));
    if (!kDate.match(date).hasMatch())
        fail(QStringLiteral("Neispravan datum."));
    // Eight digits are cut into year, month and day: "20240131" becomes "2024-01-31".
    const QString isoDate = date.left(4) + u'-' + date.mid(4, 2) + u'-' + date.mid(6, 2);

    ZuvRecord doc = zuvNewRecord();
    doc->editFields().reserve(18);
    doc->set(QStringLiteral("source"), QStringLiteral("FISK"));
    doc->set(QStringLiteral("pfr"), r.pfr);
    doc->set(QStringLiteral("cash_prefix"), r.cashPrefix);
    // The text after the first dash, so "ABCD1234-EFGH5678-57" gets the number "EFGH5678-57".
    doc->set(QStringLiteral("number"), r.pfr.mid(r.pfr.indexOf(u'-') + 1));
    doc->set(QStringLiteral("date"), isoDate);
    doc->set(QStringLiteral("due_date"), isoDate);
    doc->set(QStringLiteral("partner"), r.seller);
    doc->set(QStringLiteral("code"), r.refund ? QStringLiteral("381") : QStringLiteral("380"));
    doc->set(QStringLiteral("currency"), QStringLiteral("RSD"));
    doc->set(QStringLiteral("gross"), r.toPay);
    doc->set(QStringLiteral("net"), net);
    doc->set(QStringLiteral("prepaid"), Engine::zero());
    // Payable equals gross, with prepaid and rounding at zero, so the payment equation in
    // AutoPostingLocalEngine::controls balances for a receipt.
    doc->set(QStringLiteral("payable"), r.toPay);
    doc->set(QStringLiteral("rounding"), Engine::zero());
    doc->set(QStringLiteral("taxes"), apList(std::move(merged)));
    doc->set(QStringLiteral("lines"), apList(std::move(lines)));
    doc->set(QStringLiteral("advances"), apList());
    doc->set(QStringLiteral("hash"), hash);
    return doc;
}

} // namespace zuv
