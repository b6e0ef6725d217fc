// The goods item calculation of RobKontiranjeEngine: item values, taxes by the firm's formulas,
// their distribution over the tariff's rate rows, and the cost components of the item.

#include "goods/posting/rob_kontiranje_engine.h"

#include "legacy/interpreter/zuv_error.h"

#include <QDate>

#include <algorithm>
#include <array>

namespace zuv {

namespace {

// Both constants are built once for the whole translation unit. The second argument of fromInt
// counts decimal places, so fromInt(5, 1) is 0.5, the limit calculate() applies per piece to a
// rounding difference.
const ZuvNumber kHundred = ZuvNumber::fromInt(100);
const ZuvNumber kHalf = ZuvNumber::fromInt(5, 1);

ZuvNumber rounded(const ZuvNumber& value)
{
    return value.round(2);
}

// x / 100: exact, so the same as the division's 28-place quotient while the places fit; the
// division itself only for the rest.
ZuvNumber hundredth(const ZuvNumber& x)
{
    // Dividing by 100 only moves the decimal point: 12.5 is mantissa 125 with 1 decimal and
    // becomes 125 with 3 decimals, 0.125. The limit of 26 leaves room for the two extra places
    // within 28.
    if (x.fitsInt64() && x.decimals() <= 26)
        return ZuvNumber::fromInt(x.smallMantissa(), x.decimals() + 2);
    return x / kHundred;
}

// Each character of the set stands for itself, a blank included, so "N " matches both 'N' and a
// blank. The set must be null-terminated.
bool oneOf(QChar c, const char* set)
{
    for (const char* p = set; *p; ++p) {
        if (c == QLatin1Char(*p))
            return true;
    }
    return false;
}

// Amount of a field by its mode: "T" the amount itself, "%" a percentage of the base, anything else
// per unit times the quantity; rounded to 2 decimals.
ZuvNumber valueByMode(const ZuvNumber& value, const QString& mode, const ZuvNumber& base, const ZuvNumber& quantity)
{
    // With value 10, base 250 and quantity 4 the result is 10.00 for "T", 25.00 for "%" and 40.00
    // for any other mode. An empty mode therefore counts as per unit.
    if (mode == u"T")
        return rounded(value);
    if (mode == u"%")
        return rounded(hundredth(base * value));
    return rounded(value * quantity);
}

// Rows sorted by a numeric field; equal numbers keep their table order, so the row that decides
// (the first rate row, the last formula row, the component taking the difference) is always the same.
void sortByNumber(std::vector<ZuvRecord>& rows, QStringView fieldName)
{
    std::stable_sort(rows.begin(), rows.end(), [fieldName](const ZuvRecord& a, const ZuvRecord& b) {
        return RobKontiranjeEngine::n(RobKontiranjeEngine::field(a, fieldName))
               < RobKontiranjeEngine::n(RobKontiranjeEngine::field(b, fieldName));
    });
}

// The latest dated row; of rows with the same latest date the first in table order.
ZuvRecord latestDated(const std::vector<ZuvRecord>& rows)
{
    // The day is read without checking that the field holds a date, so callers pass only rows that
    // came through notAfter(). Without rows the result is a null record, which callers test for.
    ZuvRecord best;
    for (const ZuvRecord& r : rows) {
        if (!best
            || RobKontiranjeEngine::field(r, u"DATUM").julianDay()
                   > RobKontiranjeEngine::field(best, u"DATUM").julianDay())
            best = r;
    }
    return best;
}

// An undated side makes the answer false. An undated row can thus not become a header, and a
// document without a date finds neither dated tariffs nor formulas.
bool notAfter(const ZuvValue& date, const ZuvValue& limit)
{
    return date.isDate() && limit.isDate() && date.julianDay() <= limit.julianDay();
}

// A tariff kept without dated headers carries its accounts on its own row (blank TIP), for its
// warehouse or for all of them. That row's date, when it has one (typed or as the code lists send
// it, as text), is the date it is valid from.
ZuvRecord undatedTariff(const std::vector<ZuvRecord>& table, const QString& code, const QString& warehouse, const ZuvValue& limit)
{
    // The warehouse's own row replaces whatever was found, while a row for all warehouses is taken
    // only when nothing was found yet. With rows blank, "0001", blank for warehouse "0001", the
    // second is returned; of several own rows the last one wins.
    ZuvRecord found;
    for (const ZuvRecord& r : table) {
        if (!RobKontiranjeEngine::empty(RobKontiranjeEngine::field(r, u"TIP"))
            || RobKontiranjeEngine::s(RobKontiranjeEngine::field(r, u"SIFRA")) != code)
            continue;
        const ZuvValue& sifoj = RobKontiranjeEngine::field(r, u"SIFOJ");
        if (!RobKontiranjeEngine::empty(sifoj) && RobKontiranjeEngine::s(sifoj) != warehouse)
            continue;
        const ZuvValue& datum = RobKontiranjeEngine::field(r, u"DATUM");
        // Text that is not an ISO date gives an invalid QDate, and the row then counts as having
        // no start date. A row with a valid start date is passed over when the limit is not a
        // date, because it cannot be shown to be in force.
        const QDate from = datum.isDate() ? QDate::fromJulianDay(datum.julianDay())
                                          : QDate::fromString(RobKontiranjeEngine::s(datum).trimmed(), Qt::ISODate);
        if (from.isValid() && (!limit.isDate() || from.toJulianDay() > limit.julianDay()))
            continue;
        // The warehouse's own row stands before the one for all warehouses.
        if (!found || !RobKontiranjeEngine::empty(sifoj))
            found = r;
    }
    return found;
}

} // namespace

// ---- the item calculation

QString RobKontiranjeEngine::partnerWarehouse() const
{
    const QString partner = s(field(doc, u"SIFPP"));
    // The length is checked before the cut so that a short code stops the calculation instead of
    // being looked up as a warehouse. For partner "0012345" the warehouse is "0012". The
    // four-argument arg() replaces all places in one pass, so a percent sign in a value is not
    // taken for a place marker.
    if (partner.size() < 4)
        throw ZuvError(QStringLiteral("Šifra partnera \"%1\" ima manje od četiri znaka: očekuje se šifra magacina "
                                      "u prva četiri znaka (dokument %2 %3/%4).")
                           .arg(partner, s(field(doc, u"VRSTA")), s(field(doc, u"SIFOJ")).trimmed(),
                                s(field(doc, u"BROJ")).trimmed()));
    return partner.left(4);
}

QChar RobKontiranjeEngine::warehouseKind(const QString& warehouse) const
{
    // The method is const for its callers but fills a cache, hence the cast. It does not compare
    // the data generation itself; calculate() runs checkCaches() before asking for a kind.
    auto& kinds = const_cast<RobKontiranjeEngine*>(this)->m_warehouseKinds;
    auto found = kinds.find(warehouse);
    if (found != kinds.end())
        return found->second;
    const QString account = s(field(row(QStringLiteral("S_MAG"), QStringLiteral("SIFRA"), warehouse), u"KONTO_K"));
    // A warehouse without an account is stored as a blank, so it too is looked up only once per
    // data generation.
    return kinds.emplace(warehouse, account.isEmpty() ? QChar(u' ') : account.at(0)).first->second;
}

// Everything kept from the tables is dropped together when the data generation changes. References
// handed out by tariff() and formulas() point into these caches, so none may be held across a call
// that can clear them.
void RobKontiranjeEngine::checkCaches()
{
    if (m_data->generation() == m_cacheGeneration)
        return;
    m_cacheGeneration = m_data->generation();
    m_tariffs.clear();
    m_formulas.clear();
    m_warehouseKinds.clear();
    m_costRows.clear();
    // The flag has to fall with the rows; otherwise indexCostRows() would take the emptied index
    // for a finished one and items would find no costs.
    m_costRowsBuilt = false;
}

namespace {

// The item fields the calculation reads, read once per item.
enum ItemField {
    // The order must match the name list in itemFields(), which pairs names and enumerators by
    // position. ItemFieldCount stays last because it sizes the value array and bounds the loop
    // over the names.
    Kolicina, Cena, TipCen, Cena2, TipCen2, Rabat, TipRab, Rabat2, TipRab2, CenaPre, Razlika, Ztros, TipTro,
    Oldmar, TipOldmar, Marza, TipMar, Porez, Tbr, PpPdv, ItemFieldCount
};

std::array<ZuvValue, ItemFieldCount> itemFields(const ZuvRecord& item)
{
    // The name table is built on the first call and shared by later ones, so an item costs one
    // pass over its fields instead of a search per field. A new field needs its name here at the
    // same position as its enumerator.
    static const QHash<QString, int> names = [] {
        const char* const list[] = {"KOLICINA",   "CENA",     "TIP_CEN",  "CENA2",   "TIP_CEN2", "RABAT",   "TIP_RAB",
                                    "RABAT2",     "TIP_RAB2", "CENA_PRE", "RAZLIKA", "ZTROS",    "TIP_TRO", "OLDMAR",
                                    "TIP_OLDMAR", "MARZA",    "TIP_MAR",  "POREZ",   "TBR",      "PP_PDV"};
        QHash<QString, int> h;
        for (int i = 0; i < ItemFieldCount; ++i)
            h.insert(QString::fromLatin1(list[i]), i);
        return h;
    }();
    std::array<ZuvValue, ItemFieldCount> values;
    // Without an item all values stay nil, and the fields are not touched.
    if (!item)
        return values;
    for (const auto& [name, value] : item->fields()) {
        const auto it = names.constFind(name);
        if (it != names.constEnd() && values[size_t(*it)].isNil())
            values[size_t(*it)] = value; // the first field of a name, as ZuvRecordData::find reads it
    }
    return values;
}

QChar optionAt(const QString& text, int position)
{
    // Positions count from 1, and one past the end reads as a blank. A short option text therefore
    // behaves as if padded: position 3 of "AB" is ' '.
    return position >= 1 && position <= text.size() ? text.at(position - 1) : QChar(u' ');
}

} // namespace

// What one item's calculation reads once and the values its steps work out, in the order the
// document's definition makes them.
struct RobKontiranjeEngine::ItemRun
{
    // The two option texts are held by reference, so the definition must outlive the run. The
    // item's fields are copied into the array.
    ItemRun(const ZuvRecord& item, const Definition& definition)
        : f(itemFields(item)), fax(definition.fax), tel(definition.tel)
    {
    }
    QChar mag(int p) const { return optionAt(fax, p); }
    QChar us(int p) const { return optionAt(tel, p); }
    ZuvNumber modeValue(ItemField valueField, ItemField modeField, const ZuvNumber& base, const ZuvNumber& quantity) const
    {
        return valueByMode(n(f[valueField]), s(f[modeField]), base, quantity);
    }

    // Members are initialized in the order of declaration. The field array and the option texts
    // must stay above the members that read them, such as the quantity, the prices and the tax
    // mode.
    const std::array<ZuvValue, ItemFieldCount> f;
    const QString& fax;
    const QString& tel;
    const ZuvNumber q = n(f[Kolicina]);
    // A zero quantity counts as one here, which keeps the divisions by this member defined. The
    // quantity as entered stays in q, for the second discount.
    const ZuvNumber m = q.isZero() ? ZuvNumber::fromInt(1) : q;
    const ZuvNumber p1 = n(f[Cena]);
    const ZuvNumber p2 = n(f[Cena2]);
    ZuvNumber r = n(f[Razlika]);
    const QString tipCen = s(f[TipCen]);
    const QString tipCen2 = s(f[TipCen2]);
    const QChar taxMode = us(13);
    // With modes 5 and 6 the tax is contained in the price and is taken out of it:
    // applySalePrices() deducts it and then turns its sign.
    const bool taxBack = taxMode == u'5' || taxMode == u'6';
    QString tipMag;
    QString tipMag2;
    ZuvValue vrdok;
    bool vatPayer = false;

    // These start at zero, so a step that an option skips leaves a zero to be published and not a
    // value of the previous item.
    ZuvNumber ncena, rabat, rabat2, cena, cena1, cena2, ztros, otros, oldmar, marza, porez, porez2, porez3;
};

// The steps depend on their order: each reads values the earlier ones left in the run, and the
// formulas read them from the published variables. The run lives for one item, while taxTotals and
// documentCosts keep adding up across items.
void RobKontiranjeEngine::calculate()
{
    checkCaches();
    ItemRun run(item, currentDefinition());
    run.tipMag = run.mag(1) == u' ' ? QStringLiteral(" ") : QString(warehouseKind(s(field(doc, u"SIFOJ"))));
    // The partner's code is needed only with option 'M'. Asking for it in other cases would throw
    // for documents whose partner code is shorter than four characters.
    run.tipMag2 = run.mag(4) == u'M' ? QString(warehouseKind(partnerWarehouse())) : QStringLiteral(" ");
    run.vrdok = field(doc, u"VRSTA");
    run.vatPayer = flag(run.f[PpPdv]);

    // 1. Item lists start empty.
    itemCosts.clear();
    // This must happen before the early return for value-only documents, which would otherwise
    // leave the previous item's costs published. Only the item's list was cleared, so the
    // document's totals are published unchanged.
    publishCosts();
    for (int rate = 1; rate <= 3; ++rate)
        publishTax({}, rate);

    // With "T" the entered price is the amount of the whole line. Otherwise quantity 3 at 12.50
    // gives 37.50, and a zero quantity gives 12.50.
    run.ncena = rounded(run.tipCen == u"T" ? run.p1 : run.m * run.p1);
    applyDiscounts(run);

    // 6. A rounding difference above half a unit per piece is not a rounding difference.
    if (!run.r.isZero() && run.r / run.m > kHalf)
        run.r = ZuvNumber();

    // 7. Value-only documents: no costs, margins or taxes.
    if (oneOf(run.us(21), "AODP") && oneOf(run.us(6), "AODP")) {
        priceValueOnly(run);
        publishItem(run);
        return;
    }

    applyCostsAndMargin(run);
    applyTaxFormulas(run);
    applySalePrices(run);
    // The base comes back from I_MCR because run.cena has changed since: costs, the old margin or
    // a contained tax may have moved it. The variable keeps the price from before the costs.
    run.otros = prepareCosts(run.ztros, n(m_rt->context().get(QStringLiteral("I_MCR"))));
    // This publish must follow prepareCosts(), which yields I_OTROS, and precede publishPerUnit(),
    // which reads the published variables and not the run.
    publishItem(run);
    distributeItemTaxes(run);
    publishPerUnit(run);
}

// The item values, published together; their slots looked up once while the variables stay put.
void RobKontiranjeEngine::publishItem(const ItemRun& run)
{
    // The names are matched to the values below by position alone: thirteen numbers, then the five
    // remaining values. The assertion guards only the count, so a changed order in one place must
    // be repeated in the other.
    static const QString kPublished[] = {
        QStringLiteral("I_NCENA"), QStringLiteral("I_RABAT"),  QStringLiteral("I_RABAT2"), QStringLiteral("I_CENA"),
        QStringLiteral("I_CENA1"), QStringLiteral("I_CENA2"),  QStringLiteral("I_ZTROS"),  QStringLiteral("I_OTROS"),
        QStringLiteral("I_OLDMAR"), QStringLiteral("I_MARZA"), QStringLiteral("I_POREZ"),  QStringLiteral("I_2POREZ"),
        QStringLiteral("I_3POREZ"), QStringLiteral("TIP_MAG"), QStringLiteral("TIP_MAG2"), QStringLiteral("L_PDV"),
        QStringLiteral("M_KOL"),   QStringLiteral("VRDOK")};
    static_assert(std::size(kPublished) == std::tuple_size_v<decltype(m_publishSlots)>);
    ZuvContext& context = m_rt->context();
    // The stored addresses hold only for the context version they were taken at. A new version, or
    // the first call with no address yet, looks all of them up again.
    if (m_publishVersion != context.version() || !m_publishSlots[0]) {
        for (size_t i = 0; i < m_publishSlots.size(); ++i)
            m_publishSlots[i] = &slot(kPublished[i]);
        m_publishVersion = context.version();
    }
    ZuvValue* const* at = m_publishSlots.data();
    for (const ZuvNumber* v : {&run.ncena, &run.rabat, &run.rabat2, &run.cena, &run.cena1, &run.cena2, &run.ztros,
                               &run.otros, &run.oldmar, &run.marza, &run.porez, &run.porez2, &run.porez3})
        **at++ = *v;
    **at++ = run.tipMag;
    **at++ = run.tipMag2;
    **at++ = run.vatPayer;
    **at++ = run.m;
    **at = run.vrdok;
}

// 3.-5. The discount and the second discount.
void RobKontiranjeEngine::applyDiscounts(ItemRun& run)
{
    // For this document type the discount's base also includes CENA_PRE times the quantity, and
    // the price is not reduced by the discount. With quantity 2, CENA_PRE 30, a line value of 40
    // and 10 %, the base is 100, the discount 10.00 and the price stays 40.
    if (s(run.vrdok) == u"N") {
        run.cena = run.ncena;
        run.rabat = run.modeValue(Rabat, TipRab, run.m * n(run.f[CenaPre]) + run.ncena, run.m);
    } else if (run.us(27) != u'2') {
        run.rabat = run.modeValue(Rabat, TipRab, run.ncena, run.m);
        run.cena = run.mag(10) == u'N' ? run.ncena - run.rabat : run.ncena;
    }

    // The second discount is on the quantity as entered (a zero quantity gives zero per-unit values).
    if (run.us(28) == u'1' || run.us(28) == u'2') {
        const ZuvNumber b1 = rounded(run.tipCen == u"T" ? run.p1 : run.q * run.p1);
        const ZuvNumber b2 = rounded(run.tipCen2 == u"T" ? run.p2 : run.q * run.p2);
        // Kinds 1 and 2 take the first and the second price as the base; 3 and 4 take the same
        // bases less the first discount. A blank means 1. For kind 3, base 200, a first discount
        // of 10 % and a second of 5 %, the base becomes 180 and the second discount 9.00.
        QChar kind = run.us(30);
        if (kind == u' ')
            kind = u'1';
        ZuvNumber base = kind == u'2' || kind == u'4' ? b2 : b1;
        if (kind == u'3' || kind == u'4') {
            // One combination of options makes kind 3 start from the second price. The switch has
            // to come before the first discount is deducted, since a percentage discount depends
            // on the base.
            if (kind == u'3' && run.mag(4) == u'P' && run.us(21) != u'N' && run.mag(1) == u'I')
                base = b2;
            base = base - run.modeValue(Rabat, TipRab, base, run.q);
        }
        // An unknown kind leaves the second discount at zero, although a base was chosen for it
        // above.
        if (oneOf(kind, "1234"))
            run.rabat2 = run.modeValue(Rabat2, TipRab2, base, run.q);
    }
    if (run.rabat2.sign() > 0 && run.mag(10) == u'N')
        run.cena = run.cena - run.rabat2;
}

// Here the rounding difference goes into the margin, which is still zero at this point. It goes
// into the second price only when one was entered, so a missing second price stays zero.
void RobKontiranjeEngine::priceValueOnly(ItemRun& run)
{
    run.cena2 = rounded(run.tipCen2 == u"T" ? run.p2 : run.m * run.p2);
    run.cena1 = run.cena;
    run.marza = run.marza + run.r;
    if (!run.p2.isZero())
        run.cena2 = run.cena2 + run.r;
}

// 8.-16. Dependent costs, the old margin, the margin and the prices before taxes.
void RobKontiranjeEngine::applyCostsAndMargin(ItemRun& run)
{
    run.ztros = run.modeValue(Ztros, TipTro, run.cena, run.m);
    // The price is stored before the costs are added because it is the base of the single cost
    // components in prepareCosts(). Moving this below the addition would make percentage costs
    // count on themselves.
    var(QStringLiteral("I_MCR"), run.cena);
    run.oldmar = run.modeValue(Oldmar, TipOldmar, run.cena, run.m);
    // Option 'F' keeps the costs out of the price. They are still calculated, published and split
    // into components.
    if (run.us(9) != u'F')
        run.cena = run.cena + run.ztros;
    if (run.us(15) == u'3')
        run.cena = run.cena - run.oldmar;
    run.marza = run.modeValue(Marza, TipMar, run.cena, run.m);
    // When the tax has to be taken out of the price it is not known yet, so the margin is left off
    // here. applySalePrices() recalculates both the margin and this price after the tax.
    run.cena1 = run.taxBack ? run.cena : run.cena + run.marza;
    run.cena2 = rounded(run.tipCen2 == u"T" ? run.p2 : run.m * run.p2);
    if (run.us(27) == u'2')
        run.rabat = run.modeValue(Rabat, TipRab, run.cena2, run.m);
}

// 17. Taxes by the firm's formulas; each later formula sees the values and taxes before it.
// Nothing but a formula reads the variables before the publish after the costs, so a publish
// with no formula row after it is left out: every formula sees the same values.
void RobKontiranjeEngine::applyTaxFormulas(ItemRun& run)
{
    // A mode of 'N', a blank or the character 0xFF means no taxes. The set pointers then stay
    // null, no variables are published here and the three taxes remain zero.
    const bool taxes = !oneOf(run.taxMode, "N ") && run.taxMode != QChar(0xFF);
    const ZuvValue& date = field(doc, u"DATUM");
    // The pointers lead into the formula cache and are used until the last of the three taxes is
    // worked out, so the cache must not be cleared in between. The order is P, 3, 2, the order of
    // calculation and not of the numbers.
    const FormulaSet* sets[3] = {};
    if (taxes) {
        sets[0] = &formulas(QStringLiteral("P"), date);
        sets[1] = &formulas(QStringLiteral("3"), date);
        sets[2] = &formulas(QStringLiteral("2"), date);
    }
    auto formulasFrom = [&sets](int first) {
        for (int i = first; i < 3; ++i) {
            if (sets[i] && !sets[i]->lines.empty())
                return true;
        }
        return false;
    };
    if (formulasFrom(0))
        publishItem(run);
    if (taxes) {
        run.porez = taxByFormulas(*sets[0], run.taxMode);
        // Formulas of kind 3 or 2 may read the first tax, so it is published before them. The look
        // ahead covers both kinds, because an empty set 3 may still be followed by lines in set 2.
        if (formulasFrom(1))
            publishItem(run);
        run.porez3 = taxByFormulas(*sets[1], run.taxMode);
        if (formulasFrom(2))
            publishItem(run);
        // No publish follows here. The third result reaches the variables with the publish after
        // the costs in calculate().
        run.porez2 = taxByFormulas(*sets[2], run.taxMode);
    }
}

// 18.-25. The old margin of a tax taken back, the purchase and sale prices after the taxes.
void RobKontiranjeEngine::applySalePrices(ItemRun& run)
{
    // The percentage old margin is recalculated here because the tax is now known. With the flag
    // set it is a plain percentage of the line value. Otherwise it is extracted from the value
    // without tax: 120 less tax 20 at 25 % gives 100 * 25 / 125 = 20.00.
    if (s(run.f[TipOldmar]) == u"%" && run.taxBack) {
        const ZuvNumber o = n(run.f[Oldmar]);
        ZuvNumber x;
        if (flag(field(m_global, u"UKALK_RUCI")))
            x = hundredth(run.ncena * o);
        else if (o != -kHundred)
            x = (run.ncena - run.porez) * o / (kHundred + o);
        run.oldmar = rounded(x);
    }
    if (run.taxBack) {
        // The tax must still be positive here, so its sign is turned only further down. With price
        // 120, tax 20 and a margin of 10 %, the price becomes 100, the margin 10.00 and the sale
        // price 110.00.
        run.cena = run.cena - run.porez;
        run.marza = run.modeValue(Marza, TipMar, run.cena, run.m);
        run.cena1 = run.cena + run.marza;
    } else if (run.mag(4) == u'M') {
        // The price is rebuilt from the line value before discounts and costs, replacing what
        // applyCostsAndMargin() set. Option 'D' brings the costs back in, less the old margin
        // where option 15 deducts it.
        run.cena1 = run.ncena + run.marza;
        if (run.us(9) == u'D')
            run.cena1 = run.cena1 + (run.ztros - (run.us(15) == u'3' ? run.oldmar : ZuvNumber()));
    }
    // With option 27 set to '2' the second price is the given one and the first follows from it:
    // 150 less a discount of 15 is 135. In the other two cases the second price is derived from
    // the first and replaces the value entered.
    if (run.us(27) == u'2')
        run.cena1 = run.cena2 - run.rabat;
    else if (run.us(15) == u'3')
        run.cena2 = run.cena1 - (run.taxBack ? ZuvNumber() : run.oldmar);
    else
        run.cena2 = run.cena1;
    // From here on the tax is negative, and it is published and distributed with that sign. The
    // steps above that deduct it have to run first.
    if (run.taxBack)
        run.porez = -run.porez;
    // Only the first tax is added to the second price, and only in modes 1 and 2; the second and
    // third taxes do not enter any price.
    if (run.taxMode == u'1' || run.taxMode == u'2')
        run.cena2 = run.cena2 + run.porez;
    // The rounding difference joins the margin after the first price was derived from it, so that
    // price stays free of the difference.
    run.marza = run.marza + run.r;
    if (run.us(21) != u' ' && run.us(21) != u'N' && !run.p2.isZero())
        run.cena2 = run.cena2 + run.r;
}

// 26. Each rate's tax over the tariff's rate rows, and the document totals.
void RobKontiranjeEngine::distributeItemTaxes(const ItemRun& run)
{
    const QString warehouse = run.us(23) == u'D' ? partnerWarehouse() : s(field(doc, u"SIFOJ"));
    const ZuvNumber rateTaxes[] = {run.porez, run.porez2, run.porez3};
    // The empty date makes tariff() use the document's date. The reference stays in use for all
    // three rates, so nothing in the loop may clear the tariff cache.
    const Tariff& itemTariff = tariff(warehouse, {});
    for (int rate = 1; rate <= 3; ++rate) {
        // The header's values are the same for every rate: published once.
        std::vector<TaxRowInfo> infos;
        // A tax of zero is distributed as well. The item then still publishes its rate rows, with
        // zero amounts.
        const std::vector<ZuvRecord> rows = distributeOver(itemTariff, rateTaxes[rate - 1], rate, rate == 1, &infos);
        publishItemTax(rows, infos, rate);
    }
}

// The per-unit values (J_) of the item values.
void RobKontiranjeEngine::publishPerUnit(const ItemRun& run)
{
    static const std::pair<QString, QString> perUnit[] = {{QStringLiteral("I_NCENA"), QStringLiteral("J_NCENA")},
                                                          {QStringLiteral("I_RABAT"), QStringLiteral("J_RABAT")},
                                                          {QStringLiteral("I_RABAT2"), QStringLiteral("J_RABAT2")},
                                                          {QStringLiteral("I_ZTROS"), QStringLiteral("J_ZTROS")},
                                                          {QStringLiteral("I_OTROS"), QStringLiteral("J_OTROS")},
                                                          {QStringLiteral("I_MARZA"), QStringLiteral("J_MARZA")},
                                                          {QStringLiteral("I_CENA"), QStringLiteral("J_CENA")},
                                                          {QStringLiteral("I_CENA1"), QStringLiteral("J_CENA1")},
                                                          {QStringLiteral("I_CENA2"), QStringLiteral("J_CENA2")},
                                                          {QStringLiteral("I_OLDMAR"), QStringLiteral("J_OLDMAR")}};
    // The divisor is the quantity with zero replaced by one. An item value of 100.00 for quantity
    // 3 gives 33.33; the results are rounded singly, so multiplying back need not give the item
    // value.
    for (const auto& [itemName, unitName] : perUnit)
        var(unitName, rounded(n(slot(itemName)) / run.m));
    // These two are not divided: the item's tax rate and tariff code are passed on as entered.
    vars({{QStringLiteral("J_POREZ"), n(run.f[Porez])}, {QStringLiteral("J_TBR"), s(run.f[Tbr])}});
}

const RobKontiranjeEngine::FormulaSet& RobKontiranjeEngine::formulas(const QString& kind, const ZuvValue& date)
{
    checkCaches();
    // Undated documents share one entry per kind under the smallest number. That entry has no
    // lines, because notAfter() accepts no header without a date to compare with.
    const std::pair<QString, std::int64_t> cacheKey{kind, date.isDate() ? date.julianDay() : INT64_MIN};
    auto found = m_formulas.find(cacheKey);
    if (found != m_formulas.end())
        return found->second;
    const std::vector<ZuvRecord>& table = m_data->rows(QStringLiteral("S_PO"));
    std::vector<ZuvRecord> headers;
    for (const ZuvRecord& r : table) {
        // A blank STATUS marks a header and "*" a formula line. The two are tied together only by
        // their kind and day, so the header's date decides which lines apply.
        if (s(field(r, u"TIP")) == kind && empty(field(r, u"STATUS")) && notAfter(field(r, u"DATUM"), date))
            headers.push_back(r);
    }
    FormulaSet set;
    if (const ZuvRecord header = latestDated(headers)) {
        const std::int64_t day = field(header, u"DATUM").julianDay();
        for (const ZuvRecord& r : table) {
            const ZuvValue& d = field(r, u"DATUM");
            if (s(field(r, u"TIP")) == kind && s(field(r, u"STATUS")) == u"*" && d.isDate() && d.julianDay() == day)
                set.lines.push_back(r);
        }
        sortByNumber(set.lines, u"RBR");
    }
    // A set without lines is stored too, which saves the passes over the table for the next item.
    // The caller gets a reference into the cache.
    return m_formulas.emplace(cacheKey, std::move(set)).first->second;
}

// The last line whose condition holds decides, as each match overwrites the base and formula of
// the one before. A line without a condition always matches. With no matching line the base is
// zero and so is the tax.
ZuvNumber RobKontiranjeEngine::taxByFormulas(const FormulaSet& set, QChar taxMode)
{
    ZuvNumber base;
    QString formula;
    for (const ZuvRecord& line : set.lines) {
        const ZuvValue& condition = field(line, u"NAZIV");
        if (!empty(condition) && !ZuvRuntime::truth(expr(s(condition))))
            continue;
        const QString address = s(field(line, u"ADRESA"));
        base = amount(address.isEmpty() ? QStringLiteral("0") : address);
        formula = s(field(line, u"POSTA"));
    }
    // The base has to be published before the formula is evaluated below, so that the formula can
    // read it.
    var(QStringLiteral("X_IZNOS"), base);

    ZuvNumber tax;
    if (empty(formula)) {
        const ZuvNumber t = n(field(item, u"POREZ"));
        // Modes 1, 3 and 5 put the tax on top of the base: 100 at 20 % gives 20.00. Modes 2, 4 and
        // 6 extract it from a base that contains it: 120 * 20 / 120 is also 20.00. A rate of -100
        // is kept from dividing by zero, and the tax stays zero.
        if (oneOf(taxMode, "135"))
            tax = hundredth(base * t);
        else if (oneOf(taxMode, "246") && t != -kHundred)
            tax = base * t / (kHundred + t);
    } else {
        // The formula's result is a factor and not a percentage: a base of 100 needs 0.2 to give a
        // tax of 20.00.
        tax = base * amount(formula);
    }
    return rounded(tax);
}

// ---- tax distribution


// What makes two tax rows the same tax of a rate: the rate by value (ZuvNumber::toString is the
// same for 10 and 10.00) and the texts of the rate's tax fields; and the row's rate text.
RobKontiranjeEngine::TaxRowInfo RobKontiranjeEngine::taxInfo(const ZuvRecord& row, int rate)
{
    const ZuvNumber stopa = n(field(row, u"STOPA"));
    // The key compares and the text is shown: the text has the rate with two decimals, padded to
    // six characters, as in " 20.00". The raw pointer serves to recognize the row and does not
    // keep it alive.
    TaxRowInfo info{row.get(), stopa.toString(), stopa.fixed(2).rightJustified(6, u' ')};
    for (const QString& f : taxFields(rate)) {
        const QString value = s(field(row, f));
        // The zero character separates the parts, so accounts "12" and "3" do not give the same
        // key as "1" and "23".
        info.key += QChar(0);
        info.key += value;
        info.text += value;
    }
    return info;
}

void RobKontiranjeEngine::publishItemTax(const std::vector<ZuvRecord>& rows, const std::vector<TaxRowInfo>& infos,
                                         int rate)
{
    publishTaxLists(rows, infos, rate, false);
    std::vector<ZuvRecord>& totals = taxTotals[rate];
    // This list runs parallel to the totals, one entry per row at the same index. mergeInto()
    // relies on that to get from a matching key to its total.
    std::vector<TaxRowInfo>& totalInfo = m_totalInfo[size_t(std::clamp(rate, 1, 3) - 1)];
    // The run empties or replaces the totals between documents: read them again when they changed.
    bool same = totalInfo.size() == totals.size();
    // Equal sizes are not enough, since the totals may have been replaced by as many other rows.
    // The row addresses are compared too, and one difference rebuilds the whole list.
    for (size_t i = 0; same && i < totals.size(); ++i)
        same = totalInfo[i].row == totals[i].get();
    if (!same) {
        totalInfo.clear();
        for (const ZuvRecord& t : totals)
            totalInfo.push_back(taxInfo(t, rate));
    }
    mergeInto(totals, totalInfo, rows, infos);
    publishTaxLists(totals, totalInfo, rate, true);
}

// The result is cached by code, warehouse and day, also when nothing was found. A dated header
// comes first, and an undated tariff is used only for a code without any dated header.
const RobKontiranjeEngine::Tariff& RobKontiranjeEngine::tariff(const QString& warehouse, const ZuvValue& date)
{
    checkCaches();
    const QString code = s(field(item, u"TBR"));
    const ZuvValue limit = date.isNil() ? field(doc, u"DATUM") : date;
    const std::tuple<QString, QString, std::int64_t> cacheKey{code, warehouse,
                                                              limit.isDate() ? limit.julianDay() : INT64_MIN};
    auto found = m_tariffs.find(cacheKey);
    if (found != m_tariffs.end())
        return found->second;

    const std::vector<ZuvRecord>& table = m_data->rows(QStringLiteral("S_TBR"));
    bool own = false;
    bool dated = false;
    for (const ZuvRecord& r : table) {
        if (s(field(r, u"TIP")) == u"*" && s(field(r, u"SIFRA")) == code) {
            dated = true;
            // A dated header of the warehouse counts whatever its date is. If the warehouse's only
            // header starts after the document, the rows for all warehouses are still not used and
            // the tariff stays empty.
            own = own || s(field(r, u"SIFOJ")) == warehouse;
        }
    }
    std::vector<ZuvRecord> candidates;
    for (const ZuvRecord& r : table) {
        if (s(field(r, u"TIP")) != u"*" || s(field(r, u"SIFRA")) != code || !notAfter(field(r, u"DATUM"), limit))
            continue;
        if (own ? s(field(r, u"SIFOJ")) == warehouse : empty(field(r, u"SIFOJ")))
            candidates.push_back(r);
    }
    Tariff t;
    t.header = latestDated(candidates);
    if (!t.header && !dated)
        t.header = undatedTariff(table, code, warehouse, limit);
    if (t.header) {
        for (const ZuvRecord& r : table) {
            // A rate row belongs to the header when code, warehouse and date all agree. Only
            // positive rates are taken, so the sum that distribute() divides by cannot be zero for
            // these rows.
            if (s(field(r, u"TIP")) == u"P" && s(field(r, u"SIFRA")) == s(field(t.header, u"SIFRA"))
                && s(field(r, u"SIFOJ")) == s(field(t.header, u"SIFOJ"))
                && postingEquals(field(r, u"DATUM"), field(t.header, u"DATUM")) && n(field(r, u"STOPA")).sign() > 0)
                t.rates.push_back(r);
        }
        sortByNumber(t.rates, u"RBR");
        for (int rate = 1; rate <= 3; ++rate) {
            // The comparison keys are prepared for all three rates, in the order of the sorted
            // rows. Sorting must come first, because distributeOver() reads both lists by the same
            // index.
            for (const ZuvRecord& r : t.rates)
                t.info[size_t(rate - 1)].push_back(taxInfo(r, rate));
        }
    } else {
        // An empty record stands in for a missing tariff, so the header can be handed out and read
        // like any other. Its list of rates is empty, and nothing is distributed.
        t.header = zuvNewRecord();
    }
    return m_tariffs.emplace(cacheKey, std::move(t)).first->second;
}

ZuvRecord RobKontiranjeEngine::tariffHeader(const QString& warehouse, const ZuvValue& date)
{
    return tariff(warehouse, date).header;
}

// The vector is copied, but its records are the cached ones. A caller that wants to change a row
// must copy it first, as distributeOver() does.
std::vector<ZuvRecord> RobKontiranjeEngine::tariffRates(const QString& warehouse, const ZuvValue& date)
{
    return tariff(warehouse, date).rates;
}

std::vector<ZuvRecord> RobKontiranjeEngine::taxDistribution(const ZuvNumber& amount, const QString& warehouse, int rate,
                                                            const ZuvValue& date)
{
    return distributeOver(tariff(warehouse, date), amount, rate, true);
}

std::vector<ZuvRecord> RobKontiranjeEngine::distributeOver(const Tariff& t, const ZuvNumber& amount, int rate,
                                                           bool publishHeader, std::vector<TaxRowInfo>* infos)
{
    // The header's values go out as they are, while the item's are multiplied by the quantity as
    // entered. A zero quantity therefore gives zero here and is not replaced by one.
    if (publishHeader) {
        static const QString names[3][3]
            = {{QStringLiteral("NKP_1"), QStringLiteral("NKP_T1"), QStringLiteral("INKP_T1")},
               {QStringLiteral("NKP_2"), QStringLiteral("NKP_T2"), QStringLiteral("INKP_T2")},
               {QStringLiteral("NKP_3"), QStringLiteral("NKP_T3"), QStringLiteral("INKP_T3")}};
        vars({{QStringLiteral("KN_TBR1"), s(field(t.header, u"KONTO_U1"))},
              {QStringLiteral("KN_TBR2"), s(field(t.header, u"KONTO_I1"))}});
        const ZuvNumber quantity = n(field(item, u"KOLICINA"));
        for (const auto& [nkp, headerName, itemName] : names) {
            var(headerName, n(field(t.header, nkp)));
            var(itemName, rounded(n(field(item, nkp)) * quantity));
        }
    }
    std::vector<ZuvRecord> rows;
    std::vector<TaxRowInfo> taken;
    const std::vector<TaxRowInfo>& info = t.info[size_t(std::clamp(rate, 1, 3) - 1)];
    for (size_t i = 0; i < t.rates.size(); ++i) {
        const QString& key = info[i].key;
        // Rows with the same key are one tax, and only the first takes part. For rate 2 the key
        // holds just the KONTO_U2 and KONTO_I2 accounts besides the rate, so rows that differ
        // elsewhere fall together and their rate counts once.
        if (std::none_of(taken.begin(), taken.end(), [&key](const TaxRowInfo& x) { return x.key == key; })) {
            // The amount is written into a copy, because the cached tariff row is shared by later
            // items.
            auto copy = zuvNewRecord(t.rates[i]->fields());
            copy->set(QStringLiteral("AMOUNT"), ZuvNumber());
            // The address is taken before the record is moved into the list below; after the move
            // the local variable no longer holds it.
            taken.push_back({copy.get(), key, info[i].text});
            rows.push_back(std::move(copy));
        }
    }
    if (infos)
        *infos = taken;
    // A tariff without rates ends here with no rows. Going on would make distribute() throw over a
    // sum of zero.
    if (rows.empty())
        return rows;
    const std::vector<ZuvNumber> shares = distribute(amount, rows);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i]->set(QStringLiteral("AMOUNT"), shares[i]);
    return rows;
}

// The shares add up to the amount exactly. For 100.00 over three rows of 10 each share is 33.33,
// together 99.99, and the first row takes the missing 0.01 and becomes 33.34. An empty list
// throws, just as rates that add up to zero do.
std::vector<ZuvNumber> RobKontiranjeEngine::distribute(const ZuvNumber& amount, const std::vector<ZuvRecord>& rows)
{
    ZuvNumber total;
    for (const ZuvRecord& r : rows)
        total = total + n(field(r, u"STOPA"));
    if (total.isZero())
        throw ZuvError(QStringLiteral("Zbir stopa raspodele je nula."));
    std::vector<ZuvNumber> shares;
    ZuvNumber sum;
    for (const ZuvRecord& r : rows) {
        // Multiplying before dividing leaves the rounding to the end; a quotient of the rates
        // taken first would bring its own rounding into the share.
        shares.push_back(rounded(amount * n(field(r, u"STOPA")) / total));
        sum = sum + shares.back();
    }
    if (!shares.empty())
        shares.front() = shares.front() + (amount - sum);
    return shares;
}

// For rate 1 all six accounts separate one tax from another; for the others only their own pair
// does. Any rate besides 1 and 2 gets the third list.
const QStringList& RobKontiranjeEngine::taxFields(int rate)
{
    static const QStringList first{"KONTO_U1", "KONTO_I1", "KONTO_U2", "KONTO_I2", "KONTO_U3", "KONTO_I3"};
    static const QStringList second{"KONTO_U2", "KONTO_I2"};
    static const QStringList third{"KONTO_U3", "KONTO_I3"};
    return rate == 1 ? first : (rate == 2 ? second : third);
}

bool RobKontiranjeEngine::sameTax(const ZuvRecord& a, const ZuvRecord& b, int rate)
{
    return taxInfo(a, rate).key == taxInfo(b, rate).key;
}

void RobKontiranjeEngine::mergeInto(std::vector<ZuvRecord>& totals, std::vector<TaxRowInfo>& totalInfo,
                                    const std::vector<ZuvRecord>& rows, const std::vector<TaxRowInfo>& infos)
{
    // A known key adds its amount to the existing total. A new one is appended to both lists so
    // that their indexes keep matching, with a copy of the row, so that later additions do not
    // change the item's own row.
    for (size_t i = 0; i < rows.size(); ++i) {
        const QString& key = infos[i].key;
        const auto found =
            std::find_if(totalInfo.begin(), totalInfo.end(), [&key](const TaxRowInfo& x) { return x.key == key; });
        if (found != totalInfo.end()) {
            const ZuvRecord& total = totals[size_t(found - totalInfo.begin())];
            total->set(QStringLiteral("AMOUNT"), n(field(total, u"AMOUNT")) + n(field(rows[i], u"AMOUNT")));
        } else {
            totals.push_back(zuvNewRecord(rows[i]->fields()));
            totalInfo.push_back({totals.back().get(), key, infos[i].text});
        }
    }
}

void RobKontiranjeEngine::mergeTax(std::vector<ZuvRecord>& totals, const std::vector<ZuvRecord>& rows, int rate)
{
    // The keys are worked out from the rows each time, for callers that do not keep them.
    // publishItemTax() uses its stored list and calls mergeInto() directly.
    std::vector<TaxRowInfo> totalInfo, infos;
    for (const ZuvRecord& t : totals)
        totalInfo.push_back(taxInfo(t, rate));
    for (const ZuvRecord& r : rows)
        infos.push_back(taxInfo(r, rate));
    mergeInto(totals, totalInfo, rows, infos);
}

void RobKontiranjeEngine::publishTax(const std::vector<ZuvRecord>& rows, int rate, bool total)
{
    std::vector<TaxRowInfo> infos;
    for (const ZuvRecord& r : rows)
        infos.push_back(taxInfo(r, rate));
    publishTaxLists(rows, infos, rate, total);
}

void RobKontiranjeEngine::publishTaxLists(const std::vector<ZuvRecord>& rows, const std::vector<TaxRowInfo>& infos,
                                          int rate, bool total)
{
    ZuvList amounts;
    ZuvList rates;
    for (size_t i = 0; i < rows.size(); ++i) {
        amounts.emplace_back(n(field(rows[i], u"AMOUNT")));
        rates.emplace_back(infos[i].text);
    }
    // [total][rate - 1]: the names of the amounts and of the rate texts.
    static const QString names[2][3][2] = {{{QStringLiteral("I_APOREZ"), QStringLiteral("I_ASTOPE")},
                                            {QStringLiteral("I_A2POREZ"), QStringLiteral("I_A2STOPE")},
                                            {QStringLiteral("I_A3POREZ"), QStringLiteral("I_A3STOPE")}},
                                           {{QStringLiteral("T_APOREZ"), QStringLiteral("T_ASTOPE")},
                                            {QStringLiteral("T_A2POREZ"), QStringLiteral("T_A2STOPE")},
                                            {QStringLiteral("T_A3POREZ"), QStringLiteral("T_A3STOPE")}}};
    const auto& [amountName, rateName] = names[total ? 1 : 0][std::clamp(rate, 1, 3) - 1];
    // The rate texts of the first tax go out a second time in an array of their own. It must be
    // made before the list is moved into the last array below.
    if (rate == 1 && !total)
        var(QStringLiteral("I_ASTOPE2"), zuvNewArray(rates));
    var(amountName, zuvNewArray(std::move(amounts)));
    var(rateName, zuvNewArray(std::move(rates)));
}

// ---- cost components

ZuvNumber RobKontiranjeEngine::component(const ZuvValue& value, const ZuvValue& mode, const ZuvNumber& base) const
{
    // As in the item calculation, a zero quantity counts as one, so a cost entered per unit is not
    // lost.
    const ZuvNumber q = n(field(item, u"KOLICINA"));
    return valueByMode(n(value), s(mode), base, q.isZero() ? ZuvNumber::fromInt(1) : q);
}

namespace {

// The document (VRSTA, SIFOJ, BROJ) and item (RBR) of a cost row, equal exactly where sameDocument
// and the RBR comparison are: the kind of each value is part of the key.
QString costKey(const ZuvRecord& document, const ZuvRecord& item)
{
    QString key;
    key.reserve(32);
    auto add = [&key](const ZuvValue& v) {
        // The kind in front keeps values of different kinds apart even when their text is the
        // same, such as a number 5 and a text "5".
        key += QChar(u'0' + int(v.kind()));
        key += postingText(v);
        key += QChar(0);
    };
    for (const char16_t* f : {u"VRSTA", u"SIFOJ", u"BROJ"})
        add(RobKontiranjeEngine::field(document, f));
    add(RobKontiranjeEngine::field(item, u"RBR"));
    return key;
}

} // namespace

void RobKontiranjeEngine::indexCostRows()
{
    checkCaches();
    if (m_costRowsBuilt)
        return;
    // One pass over the cost rows of the run instead of one per item.
    for (const ZuvRecord& r : m_data->rows(QStringLiteral("UNOS_Z")))
        m_costRows[costKey(r, r)].push_back(r);
    for (auto& [key, rows] : m_costRows)
        sortByNumber(rows, u"PRBR");
    m_costRowsBuilt = true;
}

// The amounts and the joined text take no part in the comparison. Costs that agree in these five
// members are added together, in the item as well as in the document.
bool RobKontiranjeEngine::sameCost(const PostingCost& a, const PostingCost& b)
{
    return a.kontoT == b.kontoT && a.subanal == b.subanal && a.brdok == b.brdok && a.kontoP == b.kontoP
           && a.other == b.other;
}

// The item's list must be empty on entry, as calculate() leaves it; older entries would be added
// to the document's costs again. The result is the sum of the costs marked as other, which becomes
// I_OTROS.
ZuvNumber RobKontiranjeEngine::prepareCosts(const ZuvNumber& dependentCosts, const ZuvNumber& base)
{
    // This return skips the publish at the end. The item's cost variables keep the empty lists
    // published at the start of calculate().
    if (us(9) == u' ' || us(9) == u'N')
        return ZuvNumber();
    indexCostRows();
    static const std::vector<ZuvRecord> none;
    const auto found = m_costRows.find(costKey(doc, item));
    for (const ZuvRecord& r : found == m_costRows.end() ? none : found->second) {
        PostingCost c{s(field(r, u"KONTO_T")),
                      s(field(r, u"SUBANAL")),
                      s(field(r, u"BRDOK")),
                      s(field(r, u"KONTO_P")),
                      flag(field(r, u"LKP_1")),
                      {},
                      {},
                      {}};
        c.joined = c.kontoT + c.subanal + c.brdok + c.kontoP;
        c.base = component(field(r, u"ZTROS"), field(r, u"TIP_TRO"), base);
        // A percentage tax on a cost entered as an amount is already the tax amount in hundredths.
        if (s(field(r, u"TIP_CEN")) == u"%" && s(field(r, u"TIP_TRO")) == u"T")
            c.tax = rounded(hundredth(n(field(r, u"CENA"))));
        else
            c.tax = component(field(r, u"CENA"), field(r, u"TIP_CEN"), c.base);
        auto same
            = std::find_if(itemCosts.begin(), itemCosts.end(), [&](const PostingCost& x) { return sameCost(x, c); });
        // Equal costs are joined before the rounding difference is settled, so the difference goes
        // to a joined component and is settled once per item.
        if (same != itemCosts.end()) {
            same->base = same->base + c.base;
            same->tax = same->tax + c.tax;
        } else {
            itemCosts.push_back(std::move(c));
        }
    }
    // The dependent-cost components add up to the item's dependent costs exactly: the first takes
    // whatever the rounding of the single components or the amounts entered left over.
    ZuvNumber dependent;
    PostingCost* first = nullptr;
    for (PostingCost& c : itemCosts) {
        if (c.other)
            continue;
        dependent = dependent + c.base;
        if (!first)
            first = &c;
    }
    // With dependent costs of 100.00 and three components of 33.33 the first becomes 33.34. Its
    // tax stays as calculated, and an item without such components is left as it is.
    if (first)
        first->base = first->base + dependentCosts - dependent;

    ZuvNumber others;
    // The document's costs take over the bases after the correction above. Done earlier, the
    // document's sum would differ from the items' dependent costs by the rounding.
    for (const PostingCost& c : itemCosts) {
        auto same = std::find_if(documentCosts.begin(), documentCosts.end(),
                                 [&](const PostingCost& x) { return sameCost(x, c); });
        if (same != documentCosts.end()) {
            same->base = same->base + c.base;
            same->tax = same->tax + c.tax;
        } else {
            documentCosts.push_back(c);
        }
        if (c.other)
            others = others + c.base;
    }
    publishCosts();
    return others;
}

void RobKontiranjeEngine::publishCosts()
{
    // [item or document][dependent or other costs]: the names of the four published values.
    static const QString names[2][2][4] = {{{QStringLiteral("I_AZTROS"), QStringLiteral("I_AZTROSP"),
                                             QStringLiteral("I_AKZTROS"), QStringLiteral("I_POREZZ")},
                                            {QStringLiteral("I_AOTROS"), QStringLiteral("I_AOTROSP"),
                                             QStringLiteral("I_AKOTROS"), QStringLiteral("I_POREZO")}},
                                           {{QStringLiteral("T_AZTROS"), QStringLiteral("T_AZTROSP"),
                                             QStringLiteral("T_AKZTROS"), QStringLiteral("T_POREZZ")},
                                            {QStringLiteral("T_AOTROS"), QStringLiteral("T_AOTROSP"),
                                             QStringLiteral("T_AKOTROS"), QStringLiteral("T_POREZO")}}};
    auto publishList = [this](const std::vector<PostingCost>& list, int scope) {
        for (const bool other : {false, true}) {
            const QString(&name)[4] = names[scope][other ? 1 : 0];
            ZuvList bases, taxes, keys;
            ZuvNumber taxSum;
            // The three lists are filled side by side, so the same index means the same cost in
            // each. Without costs of a kind, empty lists and a tax sum of zero are published,
            // which clears what an earlier item left.
            for (const PostingCost& c : list) {
                if (c.other != other)
                    continue;
                bases.emplace_back(c.base);
                taxes.emplace_back(c.tax);
                keys.emplace_back(c.joined);
                taxSum = taxSum + c.tax;
            }
            var(name[0], zuvNewArray(std::move(bases)));
            var(name[1], zuvNewArray(std::move(taxes)));
            var(name[2], zuvNewArray(std::move(keys)));
            var(name[3], taxSum);
        }
    };
    publishList(itemCosts, 0);
    publishList(documentCosts, 1);
}

} // namespace zuv
