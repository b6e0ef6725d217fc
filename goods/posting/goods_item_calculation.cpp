// The goods item calculation of RobKontiranjeEngine: item values, taxes by the firm's formulas,
// their distribution over the tariff's rate rows, and the cost components of the item.

#include "goods/posting/rob_kontiranje_engine.h"

#include "legacy/interpreter/zuv_error.h"

#include <algorithm>

namespace zuv {

namespace {

const ZuvNumber kHundred = ZuvNumber::fromInt(100);
const ZuvNumber kHalf = ZuvNumber::fromInt(5, 1);

ZuvNumber rounded(const ZuvNumber& value)
{
    return value.round(2);
}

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
    if (mode == u"T")
        return rounded(value);
    if (mode == u"%")
        return rounded(base * value / kHundred);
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
    ZuvRecord best;
    for (const ZuvRecord& r : rows) {
        if (!best || RobKontiranjeEngine::field(r, u"DATUM").julianDay() > RobKontiranjeEngine::field(best, u"DATUM").julianDay())
            best = r;
    }
    return best;
}

bool notAfter(const ZuvValue& date, const ZuvValue& limit)
{
    return date.isDate() && limit.isDate() && date.julianDay() <= limit.julianDay();
}

} // namespace

// ---- the item calculation

QString RobKontiranjeEngine::partnerWarehouse() const
{
    const QString partner = s(field(doc, u"SIFPP"));
    if (partner.size() < 4)
        throw ZuvError(QStringLiteral("Šifra partnera \"%1\" ima manje od četiri znaka: očekuje se šifra magacina "
                                      "u prva četiri znaka (dokument %2 %3/%4).")
                           .arg(partner, s(field(doc, u"VRSTA")), s(field(doc, u"SIFOJ")).trimmed(),
                                s(field(doc, u"BROJ")).trimmed()));
    return partner.left(4);
}

QChar RobKontiranjeEngine::warehouseKind(const QString& warehouse) const
{
    const QString account = s(field(row(QStringLiteral("S_MAG"), QStringLiteral("SIFRA"), warehouse), u"KONTO_K"));
    return account.isEmpty() ? QChar(u' ') : account.at(0);
}

void RobKontiranjeEngine::calculate()
{
    const ZuvRecord& it = item;
    const ZuvNumber q = n(field(it, u"KOLICINA"));
    const ZuvNumber m = q.isZero() ? ZuvNumber::fromInt(1) : q;
    const ZuvNumber p1 = n(field(it, u"CENA"));
    const ZuvNumber p2 = n(field(it, u"CENA2"));
    ZuvNumber r = n(field(it, u"RAZLIKA"));
    const QString tipCen = s(field(it, u"TIP_CEN"));
    const QString tipCen2 = s(field(it, u"TIP_CEN2"));
    const QChar taxMode = us(13);
    const bool taxBack = taxMode == u'5' || taxMode == u'6';
    auto modeValue = [&](QStringView valueField, QStringView modeField, const ZuvNumber& base,
                         const ZuvNumber& quantity) {
        return valueByMode(n(field(it, valueField)), s(field(it, modeField)), base, quantity);
    };

    const QString tipMag = mag(1) == u' ' ? QStringLiteral(" ") : QString(warehouseKind(s(field(doc, u"SIFOJ"))));
    const QString tipMag2 = mag(4) == u'M' ? QString(warehouseKind(partnerWarehouse())) : QStringLiteral(" ");

    // 1. Item lists start empty.
    itemCosts.clear();
    publishCosts();
    for (int rate = 1; rate <= 3; ++rate)
        publishTax({}, rate);

    ZuvNumber ncena = rounded(tipCen == u"T" ? p1 : m * p1);
    ZuvNumber rabat, rabat2, cena, cena1, cena2, ztros, otros, oldmar, marza, porez, porez2, porez3;
    auto publish = [&] {
        vars({{QStringLiteral("I_NCENA"), ncena},
              {QStringLiteral("I_RABAT"), rabat},
              {QStringLiteral("I_RABAT2"), rabat2},
              {QStringLiteral("I_CENA"), cena},
              {QStringLiteral("I_CENA1"), cena1},
              {QStringLiteral("I_CENA2"), cena2},
              {QStringLiteral("I_ZTROS"), ztros},
              {QStringLiteral("I_OTROS"), otros},
              {QStringLiteral("I_OLDMAR"), oldmar},
              {QStringLiteral("I_MARZA"), marza},
              {QStringLiteral("I_POREZ"), porez},
              {QStringLiteral("I_2POREZ"), porez2},
              {QStringLiteral("I_3POREZ"), porez3},
              {QStringLiteral("TIP_MAG"), tipMag},
              {QStringLiteral("TIP_MAG2"), tipMag2},
              {QStringLiteral("L_PDV"), flag(field(it, u"PP_PDV"))},
              {QStringLiteral("M_KOL"), m},
              {QStringLiteral("VRDOK"), field(doc, u"VRSTA")}});
    };

    // 3. Discount.
    if (s(field(doc, u"VRSTA")) == u"N") {
        cena = ncena;
        rabat = modeValue(u"RABAT", u"TIP_RAB", m * n(field(it, u"CENA_PRE")) + ncena, m);
    } else if (us(27) != u'2') {
        rabat = modeValue(u"RABAT", u"TIP_RAB", ncena, m);
        cena = mag(10) == u'N' ? ncena - rabat : ncena;
    }

    // 4. Second discount, on the quantity as entered (a zero quantity gives zero per-unit values).
    if (us(28) == u'1' || us(28) == u'2') {
        const ZuvNumber b1 = rounded(tipCen == u"T" ? p1 : q * p1);
        const ZuvNumber b2 = rounded(tipCen2 == u"T" ? p2 : q * p2);
        QChar kind = us(30);
        if (kind == u' ')
            kind = u'1';
        ZuvNumber base = kind == u'2' || kind == u'4' ? b2 : b1;
        if (kind == u'3' || kind == u'4') {
            if (kind == u'3' && mag(4) == u'P' && us(21) != u'N' && mag(1) == u'I')
                base = b2;
            base = base - modeValue(u"RABAT", u"TIP_RAB", base, q);
        }
        if (oneOf(kind, "1234"))
            rabat2 = modeValue(u"RABAT2", u"TIP_RAB2", base, q);
    }
    if (rabat2.sign() > 0 && mag(10) == u'N')
        cena = cena - rabat2;

    // 6. A rounding difference above half a unit per piece is not a rounding difference.
    if (r / m > kHalf)
        r = ZuvNumber();

    // 7. Value-only documents: no costs, margins or taxes.
    if (oneOf(us(21), "AODP") && oneOf(us(6), "AODP")) {
        cena2 = rounded(tipCen2 == u"T" ? p2 : m * p2);
        cena1 = cena;
        marza = marza + r;
        if (!p2.isZero())
            cena2 = cena2 + r;
        publish();
        return;
    }

    ztros = modeValue(u"ZTROS", u"TIP_TRO", cena, m);
    var(QStringLiteral("I_MCR"), cena);
    oldmar = modeValue(u"OLDMAR", u"TIP_OLDMAR", cena, m);
    if (us(9) != u'F')
        cena = cena + ztros;
    if (us(15) == u'3')
        cena = cena - oldmar;
    marza = modeValue(u"MARZA", u"TIP_MAR", cena, m);
    cena1 = taxBack ? cena : cena + marza;
    cena2 = rounded(tipCen2 == u"T" ? p2 : m * p2);
    if (us(27) == u'2')
        rabat = modeValue(u"RABAT", u"TIP_RAB", cena2, m);
    publish();

    // 17. Taxes by the firm's formulas; each later formula sees the taxes before it.
    if (!oneOf(taxMode, "N ") && taxMode != QChar(0xFF)) {
        porez = taxByFormulas(QStringLiteral("P"), taxMode);
        publish();
        porez3 = taxByFormulas(QStringLiteral("3"), taxMode);
        publish();
        porez2 = taxByFormulas(QStringLiteral("2"), taxMode);
        publish();
    }

    if (s(field(it, u"TIP_OLDMAR")) == u"%" && taxBack) {
        const ZuvNumber o = n(field(it, u"OLDMAR"));
        ZuvNumber x;
        if (flag(field(m_global, u"UKALK_RUCI")))
            x = ncena * o / kHundred;
        else if (o != -kHundred)
            x = (ncena - porez) * o / (kHundred + o);
        oldmar = rounded(x);
    }
    if (taxBack) {
        cena = cena - porez;
        marza = modeValue(u"MARZA", u"TIP_MAR", cena, m);
        cena1 = cena + marza;
    } else if (mag(4) == u'M') {
        cena1 = ncena + marza;
        if (us(9) == u'D')
            cena1 = cena1 + (ztros - (us(15) == u'3' ? oldmar : ZuvNumber()));
    }
    if (us(27) == u'2')
        cena1 = cena2 - rabat;
    else if (us(15) == u'3')
        cena2 = cena1 - (taxBack ? ZuvNumber() : oldmar);
    else
        cena2 = cena1;
    if (taxBack)
        porez = -porez;
    if (taxMode == u'1' || taxMode == u'2')
        cena2 = cena2 + porez;
    marza = marza + r;
    if (us(21) != u' ' && us(21) != u'N' && !p2.isZero())
        cena2 = cena2 + r;

    otros = prepareCosts(ztros, n(m_rt->context().get(QStringLiteral("I_MCR"))));
    publish();

    // 26. Each rate's tax over the tariff's rate rows, and the document totals.
    const QString warehouse = us(23) == u'D' ? partnerWarehouse() : s(field(doc, u"SIFOJ"));
    const ZuvNumber taxes[] = {porez, porez2, porez3};
    for (int rate = 1; rate <= 3; ++rate) {
        const std::vector<ZuvRecord> rows = taxDistribution(taxes[rate - 1], warehouse, rate);
        publishTax(rows, rate);
        std::vector<ZuvRecord>& totals = taxTotals[rate];
        mergeTax(totals, rows, rate);
        publishTax(totals, rate, true);
    }

    for (const char* name : {"NCENA", "RABAT", "RABAT2", "ZTROS", "OTROS", "MARZA", "CENA", "CENA1", "CENA2", "OLDMAR"}) {
        const QString suffix = QString::fromLatin1(name);
        var(QStringLiteral("J_") + suffix, rounded(n(m_rt->context().get(QStringLiteral("I_") + suffix)) / m));
    }
    vars({{QStringLiteral("J_POREZ"), n(field(it, u"POREZ"))}, {QStringLiteral("J_TBR"), s(field(it, u"TBR"))}});
}

ZuvNumber RobKontiranjeEngine::taxByFormulas(const QString& kind, QChar taxMode)
{
    const ZuvValue& date = field(doc, u"DATUM");
    const std::vector<ZuvRecord>& formulas = m_data->rows(QStringLiteral("S_PO"));
    std::vector<ZuvRecord> headers;
    for (const ZuvRecord& r : formulas) {
        if (s(field(r, u"TIP")) == kind && empty(field(r, u"STATUS")) && notAfter(field(r, u"DATUM"), date))
            headers.push_back(r);
    }
    ZuvNumber base;
    QString formula;
    if (const ZuvRecord header = latestDated(headers)) {
        const std::int64_t day = field(header, u"DATUM").julianDay();
        std::vector<ZuvRecord> lines;
        for (const ZuvRecord& r : formulas) {
            const ZuvValue& d = field(r, u"DATUM");
            if (s(field(r, u"TIP")) == kind && s(field(r, u"STATUS")) == u"*" && d.isDate() && d.julianDay() == day)
                lines.push_back(r);
        }
        sortByNumber(lines, u"RBR");
        for (const ZuvRecord& line : lines) {
            const ZuvValue& condition = field(line, u"NAZIV");
            if (!empty(condition) && !ZuvRuntime::truth(expr(s(condition))))
                continue;
            const QString address = s(field(line, u"ADRESA"));
            base = amount(address.isEmpty() ? QStringLiteral("0") : address);
            formula = s(field(line, u"POSTA"));
        }
    }
    var(QStringLiteral("X_IZNOS"), base);

    ZuvNumber tax;
    if (empty(formula)) {
        const ZuvNumber t = n(field(item, u"POREZ"));
        if (oneOf(taxMode, "135"))
            tax = base * t / kHundred;
        else if (oneOf(taxMode, "246") && t != -kHundred)
            tax = base * t / (kHundred + t);
    } else {
        tax = base * amount(formula);
    }
    return rounded(tax);
}

// ---- tax distribution

ZuvRecord RobKontiranjeEngine::tariffHeader(const QString& warehouse, const ZuvValue& date)
{
    const QString tariff = s(field(item, u"TBR"));
    const ZuvValue& limit = date.isNil() ? field(doc, u"DATUM") : date;
    const std::vector<ZuvRecord>& table = m_data->rows(QStringLiteral("S_TBR"));
    bool own = false;
    for (const ZuvRecord& r : table) {
        if (s(field(r, u"TIP")) == u"*" && s(field(r, u"SIFRA")) == tariff && s(field(r, u"SIFOJ")) == warehouse) {
            own = true;
            break;
        }
    }
    std::vector<ZuvRecord> candidates;
    for (const ZuvRecord& r : table) {
        if (s(field(r, u"TIP")) != u"*" || s(field(r, u"SIFRA")) != tariff || !notAfter(field(r, u"DATUM"), limit))
            continue;
        if (own ? s(field(r, u"SIFOJ")) == warehouse : empty(field(r, u"SIFOJ")))
            candidates.push_back(r);
    }
    const ZuvRecord header = latestDated(candidates);
    return header ? header : zuvNewRecord();
}

std::vector<ZuvRecord> RobKontiranjeEngine::tariffRates(const QString& warehouse, const ZuvValue& date)
{
    const ZuvRecord header = tariffHeader(warehouse, date);
    std::vector<ZuvRecord> rates;
    if (header->size() == 0)
        return rates;
    for (const ZuvRecord& r : m_data->rows(QStringLiteral("S_TBR"))) {
        if (s(field(r, u"TIP")) == u"P" && s(field(r, u"SIFRA")) == s(field(header, u"SIFRA"))
            && s(field(r, u"SIFOJ")) == s(field(header, u"SIFOJ")) && postingEquals(field(r, u"DATUM"), field(header, u"DATUM"))
            && n(field(r, u"STOPA")).sign() > 0)
            rates.push_back(r);
    }
    sortByNumber(rates, u"RBR");
    return rates;
}

std::vector<ZuvRecord> RobKontiranjeEngine::taxDistribution(const ZuvNumber& amount, const QString& warehouse,
                                                            int rate, const ZuvValue& date)
{
    const ZuvRecord header = tariffHeader(warehouse, date);
    vars({{QStringLiteral("KN_TBR1"), s(field(header, u"KONTO_U1"))},
          {QStringLiteral("KN_TBR2"), s(field(header, u"KONTO_I1"))}});
    const ZuvNumber quantity = n(field(item, u"KOLICINA"));
    for (int k = 1; k <= 3; ++k) {
        const QString nkp = QStringLiteral("NKP_%1").arg(k);
        var(QStringLiteral("NKP_T%1").arg(k), n(field(header, nkp)));
        var(QStringLiteral("INKP_T%1").arg(k), rounded(n(field(item, nkp)) * quantity));
    }
    std::vector<ZuvRecord> rows;
    for (const ZuvRecord& r : tariffRates(warehouse, date)) {
        if (std::none_of(rows.begin(), rows.end(), [&](const ZuvRecord& taken) { return sameTax(taken, r, rate); })) {
            auto copy = zuvNewRecord(r->fields());
            copy->set(QStringLiteral("AMOUNT"), ZuvNumber());
            rows.push_back(std::move(copy));
        }
    }
    if (rows.empty())
        return rows;
    const std::vector<ZuvNumber> shares = distribute(amount, rows);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i]->set(QStringLiteral("AMOUNT"), shares[i]);
    return rows;
}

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
        shares.push_back(rounded(amount * n(field(r, u"STOPA")) / total));
        sum = sum + shares.back();
    }
    if (!shares.empty())
        shares.front() = shares.front() + (amount - sum);
    return shares;
}

const QStringList& RobKontiranjeEngine::taxFields(int rate)
{
    static const QStringList first{"KONTO_U1", "KONTO_I1", "KONTO_U2", "KONTO_I2", "KONTO_U3", "KONTO_I3"};
    static const QStringList second{"KONTO_U2", "KONTO_I2"};
    static const QStringList third{"KONTO_U3", "KONTO_I3"};
    return rate == 1 ? first : (rate == 2 ? second : third);
}

bool RobKontiranjeEngine::sameTax(const ZuvRecord& a, const ZuvRecord& b, int rate)
{
    if (n(field(a, u"STOPA")) != n(field(b, u"STOPA")))
        return false;
    for (const QString& f : taxFields(rate)) {
        if (s(field(a, f)) != s(field(b, f)))
            return false;
    }
    return true;
}

void RobKontiranjeEngine::mergeTax(std::vector<ZuvRecord>& totals, const std::vector<ZuvRecord>& rows, int rate)
{
    for (const ZuvRecord& r : rows) {
        auto same = std::find_if(totals.begin(), totals.end(), [&](const ZuvRecord& t) { return sameTax(t, r, rate); });
        if (same != totals.end())
            (*same)->set(QStringLiteral("AMOUNT"), n(field(*same, u"AMOUNT")) + n(field(r, u"AMOUNT")));
        else
            totals.push_back(zuvNewRecord(r->fields()));
    }
}

void RobKontiranjeEngine::publishTax(const std::vector<ZuvRecord>& rows, int rate, bool total)
{
    ZuvList amounts;
    ZuvList rates;
    for (const ZuvRecord& r : rows) {
        amounts.emplace_back(n(field(r, u"AMOUNT")));
        QString text = n(field(r, u"STOPA")).fixed(2).rightJustified(6, u' ');
        for (const QString& f : taxFields(rate))
            text += s(field(r, f));
        rates.emplace_back(std::move(text));
    }
    const QString prefix = QString(total ? u'T' : u'I') + QStringLiteral("_A") + (rate == 1 ? QString() : QString::number(rate));
    if (rate == 1 && !total)
        var(QStringLiteral("I_ASTOPE2"), zuvNewArray(rates));
    var(prefix + QStringLiteral("POREZ"), zuvNewArray(std::move(amounts)));
    var(prefix + QStringLiteral("STOPE"), zuvNewArray(std::move(rates)));
}

// ---- cost components

ZuvNumber RobKontiranjeEngine::component(const ZuvValue& value, const ZuvValue& mode, const ZuvNumber& base) const
{
    const ZuvNumber q = n(field(item, u"KOLICINA"));
    return valueByMode(n(value), s(mode), base, q.isZero() ? ZuvNumber::fromInt(1) : q);
}

bool RobKontiranjeEngine::sameCost(const PostingCost& a, const PostingCost& b)
{
    return a.kontoT == b.kontoT && a.subanal == b.subanal && a.brdok == b.brdok && a.kontoP == b.kontoP
           && a.other == b.other;
}

ZuvNumber RobKontiranjeEngine::prepareCosts(const ZuvNumber& dependentCosts, const ZuvNumber& base)
{
    if (us(9) == u' ' || us(9) == u'N')
        return ZuvNumber();
    std::vector<ZuvRecord> rows;
    for (const ZuvRecord& r : m_data->rows(QStringLiteral("UNOS_Z"))) {
        if (sameDocument(r, doc) && postingEquals(field(r, u"RBR"), field(item, u"RBR")))
            rows.push_back(r);
    }
    sortByNumber(rows, u"PRBR");
    for (const ZuvRecord& r : rows) {
        PostingCost c{s(field(r, u"KONTO_T")), s(field(r, u"SUBANAL")), s(field(r, u"BRDOK")), s(field(r, u"KONTO_P")),
                      flag(field(r, u"LKP_1")), {}, {}};
        c.base = component(field(r, u"ZTROS"), field(r, u"TIP_TRO"), base);
        // A percentage tax on a cost entered as an amount is already the tax amount in hundredths.
        if (s(field(r, u"TIP_CEN")) == u"%" && s(field(r, u"TIP_TRO")) == u"T")
            c.tax = rounded(n(field(r, u"CENA")) / kHundred);
        else
            c.tax = component(field(r, u"CENA"), field(r, u"TIP_CEN"), c.base);
        auto same = std::find_if(itemCosts.begin(), itemCosts.end(), [&](const PostingCost& x) { return sameCost(x, c); });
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
    if (first)
        first->base = first->base + dependentCosts - dependent;

    ZuvNumber others;
    for (const PostingCost& c : itemCosts) {
        auto same = std::find_if(documentCosts.begin(), documentCosts.end(), [&](const PostingCost& x) { return sameCost(x, c); });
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
    auto publishList = [this](const std::vector<PostingCost>& list, QChar scope) {
        for (const bool other : {false, true}) {
            const QChar kind = other ? u'O' : u'Z';
            ZuvList bases, taxes, keys;
            ZuvNumber taxSum;
            for (const PostingCost& c : list) {
                if (c.other != other)
                    continue;
                bases.emplace_back(c.base);
                taxes.emplace_back(c.tax);
                keys.emplace_back(c.kontoT + c.subanal + c.brdok + c.kontoP);
                taxSum = taxSum + c.tax;
            }
            const QString head = QString(scope) + QStringLiteral("_A");
            const QString tros = QString(kind) + QStringLiteral("TROS");
            var(head + tros, zuvNewArray(std::move(bases)));
            var(head + tros + u'P', zuvNewArray(std::move(taxes)));
            var(head + u'K' + tros, zuvNewArray(std::move(keys)));
            var(QString(scope) + QStringLiteral("_POREZ") + kind, taxSum);
        }
    };
    publishList(itemCosts, u'I');
    publishList(documentCosts, u'T');
}

} // namespace zuv
