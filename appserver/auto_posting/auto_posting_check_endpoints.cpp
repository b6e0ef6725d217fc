// The server's own reading of what an automatic posting writes (auto_posting_check.h): the partner a
// document goes to, and a goods document's items and advances from the stored source. No routes.

#include "appserver/auto_posting/auto_posting_check.h"
#include "appserver/goods/rob_support.h"
#include "appserver/goods/rob_tariff_rates.h"

#include "auto_posting/engine/auto_posting_numbering.h"
#include "auto_posting/engine/auto_posting_prerequisites.h"
#include "legacy/interpreter/zuv_error.h"
#include "platform/sql/sqlite_db.h"

#include <QDate>

namespace zuv::appserver {

namespace {

using Engine = AutoPostingLocalEngine;

// Begins with a colon because it is joined to the item's name, giving "Stavka 3: iznosi ...".
const QString kGoodsAmountsChanged =
    QStringLiteral(": iznosi ne odgovaraju sačuvanom dokumentu. Ponovite pripremu knjiženja.");

// The figures of one goods item as the stored source line gives them.
struct GoodsFigures
{
    // The figures from quantity to tax carry the schema's stock sign; rate never does.
    ZuvNumber quantity;
    ZuvNumber beforeDiscount;
    ZuvNumber discount;
    ZuvNumber base;
    ZuvNumber tax;
    ZuvNumber rate;
};

// Compares without a tolerance, so a difference of one cent refuses the row. Text that is not a
// number throws here and is answered by the catches of autoPostingGoodsProblem.
bool sameNumber(const ZuvValue& sent, const ZuvNumber& expected)
{
    return Engine::n(sent) == expected;
}

} // namespace

// Candidates are narrowed in three steps: by PIB in the query, by matchingPostingPartners, then by
// the operator's choice. Only when exactly one code is left is it returned; *problem is written on
// the refusing paths alone.
QString autoPostingPartnerCode(sql::Database& db, const ZuvValue& documentPartner, const QString& chosen, bool ignoreJbkjs,
                               QString* problem)
{
    const QString key = postingPartnerKey(documentPartner);
    // The key holds the PIB before its first colon: "100000001:12345" gives "100000001".
    const QString pib = key.section(u':', 0, 0).trimmed();
    ZuvList partners;
    // Without a PIB the query is skipped, since it would otherwise match the partners whose own
    // pib is blank; the empty list then ends in a refusal below.
    if (!pib.isEmpty()) {
        for (const QStringList& r : db.query(QStringLiteral("SELECT sifra, TRIM(pib), TRIM(COALESCE(id, '')) FROM s_pp "
                                                            "WHERE TRIM(pib) = ? OR TRIM(pib) = ? ORDER BY sifra"),
                                             {pib, QStringLiteral("RS") + pib}))
            partners.emplace_back(apMap({{"SIFRA", r[0]}, {"PIB", r[1]}, {"ID", r[2]}}));
    }
    const ZuvList matches = matchingPostingPartners(partners, ZuvValue(key), ignoreJbkjs);
    QStringList codes;
    for (const ZuvValue& partner : matches) {
        // Codes are compared trimmed but kept as s_pp stores them, because the caller books the
        // returned text.
        const QString code = Engine::s(apGet(partner, u"SIFRA"));
        if (chosen.trimmed().isEmpty() || code.trimmed() == chosen.trimmed())
            codes << code;
    }
    // Tested before the general empty case, so a wrong choice is reported as such and not as a
    // partner missing from the code list.
    if (!chosen.trimmed().isEmpty() && codes.isEmpty()) {
        *problem = QStringLiteral("Izabrani partner ne odgovara PIB/JBKJS dokumenta. Ponovite izbor.");
        return {};
    }
    if (codes.isEmpty()) {
        *problem = QStringLiteral("Partner ne postoji u šifarniku firme: ") + key;
        return {};
    }
    // Several matches are refused rather than settled by the query's order, which would book the
    // document on whichever code sorts first.
    if (codes.size() > 1) {
        *problem = QStringLiteral("Više partnera ima PIB ") + pib + QStringLiteral(". Izaberite partnera.");
        return {};
    }
    return codes.first();
}

// A named partner is returned as it stands, with no lookup here; proposalProblem checks it against
// the firm's partners.
QString autoPostingRowPartner(sql::Database& db, const ZuvValue& row, const QString& partnerCode)
{
    const QString named = Engine::s(apGet(row, u"subanal"));
    if (!named.trimmed().isEmpty())
        return named;
    const QString account = Engine::s(apGet(row, u"account")).trimmed();
    // The kind is the first character of the account's fax column. An account that is not found
    // gives empty text, and so no partner.
    const QString kind = db.scalar(QStringLiteral("SELECT TRIM(fax) FROM s_kp WHERE TRIM(sifra) = ? LIMIT 1"), {account}).left(1);
    return kind == u"2" || kind == u"4" ? partnerCode : QString();
}

// Works in two phases: every row and the advances are checked while new rows gather in `checked`,
// and the proposal is changed only after the last check. A refusal therefore leaves the proposal
// as it was sent.
QString autoPostingGoodsProblem(sql::Database& db, const ZuvRecord& stored, const ZuvRecord& rule, ZuvRecord& proposal)
{
    const ZuvList& lines = apItems(apGet(stored, u"lines"));
    const ZuvList& rows = apItems(apGet(proposal, u"rows"));
    // Equal counts are also what lets the loop below read lines[i] for every row.
    if (rows.size() != lines.size())
        return QStringLiteral("Broj stavki predloga ne odgovara sačuvanom dokumentu. Ponovite pripremu knjiženja.");
    // A schema with no stock_sign counts as 1. Anything but 1 or -1 is refused below, as it would
    // scale the quantities and amounts, not just turn their direction.
    ZuvNumber sign = ZuvNumber::fromInt(1);
    const ZuvValue& signValue = apGet(rule, u"stock_sign");
    try {
        if (!Engine::s(signValue).trimmed().isEmpty())
            sign = ZuvNumber::parse(Engine::s(signValue).trimmed());
    } catch (const ZuvNumberError&) {
        return QStringLiteral("Neispravan znak robne količine.");
    }
    if (sign != ZuvNumber::fromInt(1) && sign != ZuvNumber::fromInt(-1))
        return QStringLiteral("Neispravan znak robne količine.");
    const bool noInputVat = apGet(rule, u"no_input_vat").isLogical() && apGet(rule, u"no_input_vat").logical();
    const QString warehouse = Engine::s(apGet(proposal, u"warehouse"));
    const QDate date = QDate::fromString(Engine::s(apGet(stored, u"date")), QStringLiteral("yyyy-MM-dd"));
    RobTariffRates tariffs(db);
    ZuvList checked;
    try {
        for (size_t i = 0; i < rows.size(); ++i) {
            const QString where = QStringLiteral("Stavka ") + QString::number(i + 1);
            const ZuvValue& row = rows[i];
            const ZuvValue& line = lines[i];
            // Each row stands for the source line of its place, named by its index and id.
            const ZuvValue& index = apGet(row, u"index");
            if ((!index.isNil() && Engine::s(index) != QString::number(i + 1))
                || Engine::s(apGet(row, u"source_id")) != Engine::s(apGet(line, u"id")))
                return where + kGoodsAmountsChanged;
            // The packing factor is the operator's choice of the article; all else is the line's.
            const ZuvNumber factor = apGet(row, u"factor").isNil() ? ZuvNumber::fromInt(1) : Engine::n(apGet(row, u"factor"));
            // A missing factor was taken as 1 above. A negative one would turn the quantity
            // against the amounts, which are not multiplied by it.
            if (factor <= Engine::zero())
                return where + QStringLiteral(": faktor pakovanja mora biti pozitivan.");
            const auto money = [&](QStringView key) { return (Engine::n(apGet(line, key)) * sign).round(2); };
            // With 5 on the line, a factor of 12 and sign -1 the quantity is -60, while a base of
            // 100.00 becomes -100.00: the factor changes units, not money.
            GoodsFigures f{Engine::n(apGet(line, u"quantity")) * factor * sign, money(u"before_discount"), money(u"discount"),
                           money(u"base"), money(u"tax"), Engine::n(apGet(line, u"rate"))};
            // VAT that cannot be deducted becomes part of the cost. Before discount 110, discount
            // 10, base 100 and tax 20 become 130, 10, 120 and 0, so before discount less discount
            // still equals the base. This must precede the comparison, as the sent row is expected
            // in the same form.
            if (noInputVat) {
                f.base = f.base + f.tax;
                f.beforeDiscount = f.beforeDiscount + f.tax;
                f.tax = Engine::zero();
                f.rate = Engine::zero();
            }
            const QString sifra = Engine::s(apGet(row, u"sifra"));
            const std::optional<QString> article = storedCode(db, QStringLiteral("s_roba"), sifra);
            if (!article)
                return where + QStringLiteral(": roba ") + sifra.trimmed() + QStringLiteral(" ne postoji u šifarniku firme.");
            // The item takes the rate of its article's tariff in the warehouse on the document's
            // day, the warehouse's tariff adjustment applied, as the goods ledger and the
            // workstation's proposal do: a source of another rate cannot be booked under it.
            if (!noInputVat) {
                // Looked up by the stored spelling of the code, not the sent one; s_roba keeps the
                // article's tariff in fax.
                const QString fax = db.scalar(QStringLiteral("SELECT fax FROM s_roba WHERE sifra = ?"), {*article});
                const ZuvNumber articleRate = tariffs.rate(fax, warehouse, date);
                if (articleRate != f.rate)
                    return where + QStringLiteral(": stopa robe ") + sifra.trimmed() + QStringLiteral(" (") + articleRate.toString()
                           + QStringLiteral("%) nije stopa izvora ") + f.rate.toString() + QStringLiteral("%.");
            }
            if (!sameNumber(apGet(row, u"quantity"), f.quantity) || !sameNumber(apGet(row, u"before_discount"), f.beforeDiscount)
                || !sameNumber(apGet(row, u"discount"), f.discount) || !sameNumber(apGet(row, u"base"), f.base)
                || !sameNumber(apGet(row, u"tax"), f.tax) || !sameNumber(apGet(row, u"rate"), f.rate))
                return where + kGoodsAmountsChanged;
            // Works on a copy, since the proposal must stay untouched until all rows pass. Fields
            // not set below, such as sifra and source_id, stay as sent and are read again by
            // writeGoodsDocument.
            ZuvRecord own = apCopy(row.record());
            own->set(QStringLiteral("quantity"), Engine::canonical(f.quantity));
            own->set(QStringLiteral("before_discount"), Engine::canonical(f.beforeDiscount));
            own->set(QStringLiteral("discount"), Engine::canonical(f.discount));
            own->set(QStringLiteral("base"), Engine::canonical(f.base));
            own->set(QStringLiteral("tax"), Engine::canonical(f.tax));
            own->set(QStringLiteral("rate"), Engine::canonical(f.rate));
            checked.emplace_back(std::move(own));
        }
        // The advances the document settles, as its own rows give them.
        ZuvNumber advanceGross = Engine::zero();
        ZuvNumber advanceTax = Engine::zero();
        const ZuvList advanceRows = Engine::stockAdvanceRows(stored);
        // When the engine makes no advance rows of the document, both totals stay zero. Otherwise
        // an advance of base 100 and tax 20 adds 120 to the gross and 20 to the tax.
        if (!advanceRows.empty()) {
            for (const ZuvValue& advance : apItems(apGet(stored, u"advances"))) {
                advanceGross = advanceGross + Engine::n(apGet(advance, u"base")) + Engine::n(apGet(advance, u"tax"));
                advanceTax = advanceTax + Engine::n(apGet(advance, u"tax"));
            }
        }
        const ZuvList& sentAdvances = apItems(apGet(proposal, u"advance_rows"));
        // A total that was not sent counts as zero, so it passes only where the document's own
        // total is zero.
        const auto sentTotal = [&](QStringView key) {
            return apGet(proposal, key).isNil() ? Engine::zero() : Engine::n(apGet(proposal, key));
        };
        // The count must agree in every case, the totals only when there are advances. The
        // contents of the sent rows are not compared, because the engine's rows replace them
        // below.
        if (sentAdvances.size() != advanceRows.size()
            || (!advanceRows.empty() && (sentTotal(u"advance_gross") != advanceGross || sentTotal(u"advance_tax") != advanceTax)))
            return QStringLiteral("Avansi predloga ne odgovaraju sačuvanom dokumentu. Ponovite pripremu knjiženja.");
        // From here nothing is refused: the write takes its figures from these values.
        proposal->set(QStringLiteral("rows"), apList(std::move(checked)));
        proposal->set(QStringLiteral("advance_rows"), apList(advanceRows));
        proposal->set(QStringLiteral("advance_gross"), Engine::canonical(advanceGross));
        proposal->set(QStringLiteral("advance_tax"), Engine::canonical(advanceTax));
    } catch (const AppError& e) {
        // An AppError brings its own text for the operator; number and engine errors get one
        // general message instead.
        return e.message();
    } catch (const ZuvNumberError&) {
        return QStringLiteral("Iznosi predloga nisu ispravni. Ponovite pripremu knjiženja.");
    } catch (const ZuvError&) {
        return QStringLiteral("Iznosi predloga nisu ispravni. Ponovite pripremu knjiženja.");
    }
    return {};
}

} // namespace zuv::appserver
