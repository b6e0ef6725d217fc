#include "auto_posting/engine/auto_posting_schema_probe.h"

#include "legacy/interpreter/zuv_error.h"

#include <QSet>

namespace zuv {

namespace {

using Engine = AutoPostingLocalEngine;

struct Combination
{
    QString category;
    ZuvValue rate;
};

// Builds one tax line whose amounts all carry the sign, so a negative document is a full mirror of
// the positive one. With rate 20, sign -1 and discount 13 the base is -1000, the tax -200, the
// discount -13 and before_discount -1013. The base is the amount after the discount, so the
// discount never changes the tax.
ZuvRecord taxItem(const Combination& combination, int sign, int discount)
{
    const ZuvNumber rate = Engine::n(combination.rate);
    const ZuvNumber base = ZuvNumber::fromInt(1000 * sign);
    const ZuvNumber lineDiscount = ZuvNumber::fromInt(discount * sign);
    return apMap({{"base", base},
                  {"tax", (base * rate / Engine::hundred()).round(2)},
                  {"rate", rate},
                  {"rate_text", Engine::s(combination.rate)},
                  {"category", combination.category},
                  {"quantity", ZuvNumber::fromInt(2 * sign)},
                  {"discount", lineDiscount},
                  {"before_discount", base + lineDiscount},
                  {"discount_base", base},
                  {"description", "Proba"}});
}

// Wraps one item as a whole document whose totals agree with it. With an advance, half is prepaid:
// base 1000 and tax 200 give gross 1200, prepaid 600 and payable 600, and the advance item carries
// base 500 and tax 100.
ZuvRecord document(const ZuvRecord& rule, const ZuvRecord& item, bool advance)
{
    const ZuvNumber base = Engine::n(apGet(item, u"base"));
    const ZuvNumber tax = Engine::n(apGet(item, u"tax"));
    const ZuvNumber gross = base + tax;
    const ZuvNumber prepaid = advance ? gross / ZuvNumber::fromInt(2) : Engine::zero();
    ZuvList advances;
    if (advance) {
        // The halves are set on a copy because the full item still goes into both taxes and lines
        // below.
        ZuvRecord advanceItem = apCopy(item);
        advanceItem->set(QStringLiteral("base"), base / ZuvNumber::fromInt(2));
        advanceItem->set(QStringLiteral("tax"), tax / ZuvNumber::fromInt(2));
        advanceItem->set(QStringLiteral("advance_id"), QStringLiteral("PROBA"));
        advances.emplace_back(std::move(advanceItem));
    }
    QString code = Engine::s(apGet(rule, u"document_type"));
    if (code.isEmpty())
        code = QStringLiteral("380");
    return apMap({{"code", code},
                  {"number", "PROBA"},
                  {"partner", Engine::s(apGet(rule, u"partner"))},
                  {"currency", "RSD"},
                  {"net", base},
                  {"gross", gross},
                  {"prepaid", prepaid},
                  {"payable", gross - prepaid},
                  {"rounding", Engine::zero()},
                  {"taxes", apList({ZuvValue(item)})},
                  {"lines", apList({ZuvValue(item)})},
                  {"advances", apList(std::move(advances))}});
}

} // namespace

QString probeAutoPostingSchema(const ZuvRecord& rule)
{
    const ZuvList entries = Engine::maps(apGet(rule, u"entries"));
    if (entries.empty())
        return QStringLiteral("Nema stavova za proveru.");
    // 256 entries still pass. Together with the limit of 24 combinations this bounds the work: at
    // most 24 * 2 signs * 2 discounts * 2 advance variants = 192 calculations.
    if (entries.size() > 256)
        return QStringLiteral("Previše stavova za probnu proveru.");
    bool advances = false;
    for (const ZuvValue& entry : entries) {
        const QString mode = Engine::s(apGet(entry, u"mode"));
        const QString side = Engine::s(apGet(entry, u"side"));
        // The form check stops at the first bad entry and comes before any calculation, so the
        // later steps can rely on a known mode, a known side and a non-empty amount.
        if ((mode != u"S" && mode != u"L" && mode != u"A") || (side != u"D" && side != u"P")
            || Engine::s(apGet(entry, u"amount")).isEmpty())
            return QStringLiteral("Proverite tip, D/P i izraz u svim stavovima.");
        advances = advances || mode == u"A";
    }

    // Insertion-ordered: a later pair with the same key replaces the value and keeps its place.
    std::vector<std::pair<QString, Combination>> combinations{{QStringLiteral("S:20"), {QStringLiteral("S"), ZuvValue("20")}},
                                                              {QStringLiteral("S:10"), {QStringLiteral("S"), ZuvValue("10")}},
                                                              {QStringLiteral("E:0"), {QStringLiteral("E"), ZuvValue("0")}}};
    for (const ZuvValue& entry : entries) {
        const QString category = Engine::s(apGet(entry, u"category"));
        const ZuvValue& rate = apGet(entry, u"rate");
        // An entry that names neither category nor rate adds nothing; the three starting
        // combinations serve it.
        if (category.isEmpty() && Engine::s(rate).isEmpty())
            continue;
        // The missing half is filled in: a category K1 alone becomes K1:20, a rate 10 alone
        // becomes S:10, which is already in the list.
        const Combination combination{category.isEmpty() ? QStringLiteral("S") : category,
                                      Engine::s(rate).isEmpty() ? ZuvValue("20") : rate};
        const QString key = combination.category + u':' + Engine::s(combination.rate);
        auto found = std::find_if(combinations.begin(), combinations.end(), [&](const auto& c) { return c.first == key; });
        if (found != combinations.end())
            found->second = combination;
        else
            combinations.emplace_back(key, combination);
        // The three starting pairs count too, so a schema can add 21 new ones; the 22nd makes 25
        // and ends the probe.
        if (combinations.size() > 24)
            return QStringLiteral("Previše kombinacija stopa za probnu proveru.");
    }

    // The chart of accounts and the list of order types are made from the schema's own values, so
    // the answer says nothing about whether those accounts exist in the real chart.
    ZuvList chart;
    for (const ZuvValue& entry : entries)
        chart.emplace_back(apMap({{"SIFRA", apGet(entry, u"account")}}));
    const ZuvRecord tables = apMap({{"S_KP", apList(std::move(chart))},
                                    {"F_VNAL", apList({ZuvValue(apMap({{"VNAL", apGet(rule, u"vnal")}}))})}});
    const ZuvRecord settings = apMap({{"apl", "F"}});
    bool blocked = false;
    bool unbalanced = false;
    bool counted = false;
    QSet<qint64> reached;
    try {
        for (const auto& [key, combination] : combinations) {
            for (const int sign : {1, -1}) {
                for (const int discount : {0, 13}) {
                    for (const bool advance : {false, true}) {
                        // Without an A entry the advance variant is skipped, which leaves four
                        // runs for each combination.
                        if (advance && !advances)
                            continue;
                        const ZuvRecord item = taxItem(combination, sign, discount);
                        const ZuvRecord body = Engine::financial(settings, document(rule, item, advance), rule, tables);
                        for (const ZuvValue& finding : apItems(apGet(body, u"findings"))) {
                            const QString text = Engine::s(finding);
                            // Findings are recognised by their wording, and others are ignored.
                            // Changing these texts where the calculation writes them would make a
                            // blocked schema pass unnoticed here.
                            blocked = blocked || text.startsWith(QLatin1String("Stav ")) || text.contains(QLatin1String("kontekst"))
                                || text.contains(QLatin1String("anuliranje"));
                        }
                        const ZuvList& rows = apItems(apGet(body, u"rows"));
                        for (const ZuvValue& row : rows) {
                            // A row gives its entry number itself or through the rows listed in
                            // source_rows, so both places are read; otherwise an entry present
                            // only as a source row would seem never to have been reached.
                            if (apGet(row, u"rule_line").isNumber())
                                reached.insert(apGet(row, u"rule_line").number().toInt());
                            for (const ZuvValue& member : apItems(apGet(row, u"source_rows"))) {
                                if (apGet(member, u"rule_line").isNumber())
                                    reached.insert(apGet(member, u"rule_line").number().toInt());
                            }
                        }
                        // A run without rows has no balance to judge. Its findings have been taken
                        // over by now, but it does not count as a completed run.
                        if (rows.empty())
                            continue;
                        counted = true;
                        const ZuvValue& balanced = apGet(body, u"balanced");
                        // One unbalanced run is enough for the whole schema, and a missing or
                        // non-logical flag is taken as unbalanced.
                        unbalanced = unbalanced || !(balanced.isLogical() && balanced.logical());
                    }
                }
            }
        }
    } catch (const ZuvNumberError& e) {
        // Callers get the calculation's number errors, such as an unreadable rate, as the module's
        // own error type with the message kept.
        throw AutoPostingError(e.message());
    }
    // The order of the answers is a ranking: a blocked run outweighs a missing balance, and both
    // outweigh incomplete coverage.
    if (blocked)
        return QStringLiteral("Provera nije moguća.");
    if (unbalanced)
        return QStringLiteral("Šema nije u ravnoteži.");
    // Entry numbers start at 1. Each entry must have been reached in at least one run, not in
    // every run, and a schema that produced no rows at all is incomplete from the start.
    bool complete = counted;
    for (qint64 position = 1; complete && position <= qint64(entries.size()); ++position)
        complete = reached.contains(position);
    return complete ? QStringLiteral("Šema je u ravnoteži.")
                    : QStringLiteral("Provera nije potpuna: probni podaci nisu aktivirali sve stavove šeme.");
}

} // namespace zuv
