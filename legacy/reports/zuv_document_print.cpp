/*
 * Equips a report runtime with the functions and variables that document print expressions use.
 * zuvDocument runs first: it seeds the variables, copies the context record and registers the
 * functions, and several of these hold on to that copy, its header or the engine. During printing
 * RACUN takes the amounts prepared in a line's _CALC record and publishes them as I_ (this line),
 * T_ (running) and J_ (per unit) variables, with arrays for tax and cost groups. The recap
 * functions later read only the running T_ arrays, so RACUN has to run over the lines before them.
 * The functions share state through the runtime's context variables and reach one another by
 * registered name.
 */
#include "legacy/reports/zuv_document_print.h"

#include "legacy/data/zuv_remote_data.h"
#include "legacy/interpreter/zuv_data_source.h"
#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/layout/zuv_frp_prepared.h"
#include "legacy/reports/zuv_local_engine.h"

namespace zuv {

namespace {

// Gives empty text, not nil, for a missing record, an absent key or a nil value, so the callers
// can turn the result into text or test it with isRecord without a nil case.
ZuvValue contextValue(const ZuvRecord& context, const char* key)
{
    const ZuvValue* value = context ? context->find(QString::fromLatin1(key)) : nullptr;
    return value && !value->isNil() ? *value : ZuvValue(QString());
}

// The current record of an area: the row at the record number, or the blank record.
ZuvRecord currentRecord(ZuvRuntime& rt, const QString& alias)
{
    rt.ensureArea(ZuvValue(alias));
    return rt.area(ZuvValue(alias)).currentRecord();
}

// Unlike contextValue this keeps absence visible: a missing record or field comes back as nil,
// which callers test in order to fall back or refuse.
ZuvValue fieldOf(const ZuvRecord& record, const char* name)
{
    const ZuvValue* v = record ? record->find(QString::fromLatin1(name)) : nullptr;
    return v ? *v : ZuvValue();
}

// One field and value condition. Arrays of such pairs make up the composite keys passed to
// SRCH_FLD, for example SIFPP together with SIFRA.
ZuvValue pair(const char* field, const ZuvValue& value)
{
    return ZuvValue(zuvNewArray({ZuvValue(field), value}));
}

// A nil unit stands for the document's own: the SIFOJ of the current record in the area that A_RU
// names. An unknown area, a code that is not text or an unusable REGBR all answer false instead of
// raising an error.
bool unitPrintsDescriptions(ZuvRuntime& rt, const ZuvValue& unit)
{
    ZuvValue code = unit;
    if (code.isNil()) {
        const QString alias = zuvValueText(rt.context().get(QStringLiteral("A_RU"))).toUpper();
        if (!rt.hasArea(alias))
            return false;
        code = fieldOf(currentRecord(rt, alias), "SIFOJ");
        if (!code.isText())
            return false;
    }
    const ZuvValue regbr = rt.call(QStringLiteral("SRCH_FLD"), {rt.context().get(QStringLiteral("A_OJ_SIF")),
                                                                 ZuvValue(QStringLiteral("O ") + zuvValueText(code)), ZuvValue("REGBR")});
    // The mark is the eighth character, and it counts only in a REGBR of at least 16 characters. A
    // 15-character value with D in that place still gives false. The length test also keeps at(7)
    // within the text, so it must come first.
    return regbr.isText() && regbr.text().size() > 15 && regbr.text().at(7) == QLatin1Char('D');
}

// Builds the source text of an expression, not the name itself. With mode 2, code SIFRA and the
// default sizes the result is PADR(LEFT(SIFRA,13)+", "+RNS(SIFRA),30), where RNS is the function
// registered by zuvReportNames. unitAt is a parameter because the two callers take the unit at
// different argument positions.
QString nameExpression(ZuvRuntime& rt, const ZuvArgs& a, const QString& codeFallback, size_t unitAt)
{
    const std::int64_t mode = zuvInteger(a.arg(0, ZuvValue(1)));
    const std::int64_t length = zuvInteger(a.arg(1, ZuvValue(13)));
    const std::int64_t width = zuvInteger(a.arg(2, ZuvValue(30)));
    const QString code = zuvValueText(a.arg(3, ZuvValue(codeFallback)));
    const ZuvValue unit = a.arg(unitAt);
    // Only a unit that was actually passed can switch to the description text. The nil case inside
    // unitPrintsDescriptions is therefore reached through RETOJ_OPIS alone.
    if (!unit.isNil() && unitPrintsDescriptions(rt, unit))
        return QStringLiteral("PADR(LEFT(&a_RUS->OPIS,37),%1)").arg(width);
    switch (mode) {
    case 1: return QStringLiteral("LEFT(%1,%2)").arg(code).arg(length);
    case 2: return QStringLiteral("PADR(LEFT(%1,%2)+\", \"+RNS(%1),%3)").arg(code).arg(length).arg(width);
    case 3: return QStringLiteral("PADR(ALLTRIM(%1)+\", \"+RNS(%1),%2)").arg(code).arg(width);
    case 4: return QStringLiteral("PADR(RNS(%1),%2)").arg(code).arg(width);
    // An unknown mode yields an empty expression, not an error.
    default: return QString();
    }
}

} // namespace

namespace {

// One list drives the seeding in zuvDocument and both the reset and the publishing in RACUN. RACUN
// throws when a _CALC record lacks one of these names, so a name added here must also be supplied
// by whatever prepares _CALC.
const char* const kAmountFields[] = {"NCENA", "RABAT", "RABAT2", "ZTROS", "OTROS", "CENA", "OLDMAR", "MARZA",
                                     "POREZ", "POREZZ", "POREZO", "2POREZ", "3POREZ", "CENA1", "CENA2"};

// These five tax fields get no per-unit value by division. RACUN sets J_POREZ separately from the
// row and does not touch the J_ variables of the other four.
bool isUnitField(const QString& field)
{
    return !(field == QLatin1String("POREZ") || field == QLatin1String("POREZZ") || field == QLatin1String("POREZO")
             || field == QLatin1String("2POREZ") || field == QLatin1String("3POREZ"));
}

// A missing or non-array value counts as no groups. That lets zuvDocument pass an empty record to
// create the empty arrays.
ZuvList groupsOf(const ZuvRecord& calc, const char* key)
{
    const ZuvValue list = fieldOf(calc, key);
    return list.isArray() ? list.array()->items : ZuvList();
}

// Fetches the array held by a variable, first putting an empty one there when the variable is
// absent or holds something else. Callers rely on getting the very array the variable holds,
// because addToRunning changes the items through it and nothing puts the array back.
ZuvArray arrayVariable(ZuvRuntime& rt, const QString& name)
{
    const ZuvValue v = rt.context().contains(name) ? rt.context().get(name) : ZuvValue();
    if (v.isArray())
        return v.array();
    ZuvArray fresh = zuvNewArray();
    rt.context().put(name, ZuvValue(fresh));
    return fresh;
}

// Adds the amount at the key's first position in the running arrays, appending the key when new.
void addToRunning(const ZuvArray& keys, const std::vector<ZuvArray>& sums, const ZuvValue& key, const std::vector<ZuvNumber>& amounts)
{
    // The position is taken before any insertion, since push_back may invalidate the iterator. For
    // a new key find returns the end, so the position equals the old size: with two keys present
    // it is 2, exactly where the new key lands.
    auto it = std::find(keys->items.begin(), keys->items.end(), key);
    size_t at = size_t(it - keys->items.begin());
    if (it == keys->items.end()) {
        // The key array and all sum arrays grow together, which keeps one index valid for all of
        // them. The new sums start at zero and receive the amount in the loop below.
        keys->items.push_back(key);
        for (const ZuvArray& sum : sums)
            sum->items.emplace_back(0);
    }
    // amounts must have an entry for each array in sums, in the same order, as it is indexed
    // without a check.
    for (size_t k = 0; k < sums.size(); ++k)
        sums[k]->items[at] = ZuvValue(zuvNumber(sums[k]->items[at]) + amounts[k]);
}

} // namespace

// Sorts the line's tax groups by INDEX into three variable pairs; the first has no digit in its
// names, as in T_ASTOPE, T_A2STOPE and T_A3STOPE. Groups with another INDEX are passed over. If a
// line holds one key twice with 10 and 5, the I_ arrays keep both entries while the T_ arrays gain
// a single entry of 15.
void zuvPublishTaxes(ZuvRuntime& rt, const ZuvRecord& calc, bool reset)
{
    const ZuvList groups = groupsOf(calc, "_TAX_GROUPS");
    for (int n = 1; n <= 3; ++n) {
        const QString s = n == 1 ? QString() : QString::number(n);
        ZuvList keys, amounts;
        for (const ZuvValue& g : groups) {
            if (!g.isRecord() || zuvInteger(fieldOf(g.record(), "INDEX")) != n)
                continue;
            keys.push_back(fieldOf(g.record(), "KEY"));
            amounts.push_back(ZuvValue(zuvNumber(fieldOf(g.record(), "AMOUNT"))));
        }
        const QString stope = QStringLiteral("T_A%1STOPE").arg(s), porez = QStringLiteral("T_A%1POREZ").arg(s);
        // The reset has to come before the running arrays are fetched below, otherwise the line
        // would be added to the old arrays and lost from the new ones.
        if (reset) {
            rt.context().put(stope, ZuvValue(zuvNewArray()));
            rt.context().put(porez, ZuvValue(zuvNewArray()));
        }
        rt.context().put(QStringLiteral("I_A%1STOPE").arg(s), ZuvValue(zuvNewArray(keys)));
        rt.context().put(QStringLiteral("I_A%1POREZ").arg(s), ZuvValue(zuvNewArray(amounts)));
        const ZuvArray runningKeys = arrayVariable(rt, stope);
        const ZuvArray runningSums = arrayVariable(rt, porez);
        for (size_t i = 0; i < keys.size(); ++i)
            addToRunning(runningKeys, {runningSums}, keys[i], {amounts[i].number()});
    }
}

// Splits the cost groups by their OTHER flag: false goes to the Z variables, true to the O ones.
// For Z the running arrays are T_AKZTROS for keys, T_AZTROS for bases and T_AZTROSP for taxes, and
// equal positions belong together.
void zuvPublishCosts(ZuvRuntime& rt, const ZuvRecord& calc, bool reset)
{
    const ZuvList groups = groupsOf(calc, "_COST_GROUPS");
    for (const char* g : {"Z", "O"}) {
        const bool other = QLatin1String(g) == QLatin1String("O");
        ZuvList keys, bases, taxes;
        for (const ZuvValue& group : groups) {
            if (!group.isRecord())
                continue;
            const ZuvValue flag = fieldOf(group.record(), "OTHER");
            // A group whose OTHER is missing or not logical lands in neither set.
            if (!flag.isLogical() || flag.logical() != other)
                continue;
            keys.push_back(fieldOf(group.record(), "KEY"));
            bases.push_back(ZuvValue(zuvNumber(fieldOf(group.record(), "BASE"))));
            taxes.push_back(ZuvValue(zuvNumber(fieldOf(group.record(), "TAX"))));
        }
        const QString runKeys = QStringLiteral("T_AK%1TROS").arg(QLatin1String(g));
        const QString runBases = QStringLiteral("T_A%1TROS").arg(QLatin1String(g));
        const QString runTaxes = QStringLiteral("T_A%1TROSP").arg(QLatin1String(g));
        rt.context().put(QStringLiteral("I_AK%1TROS").arg(QLatin1String(g)), ZuvValue(zuvNewArray(keys)));
        if (reset)
            rt.context().put(runKeys, ZuvValue(zuvNewArray()));
        rt.context().put(QStringLiteral("I_A%1TROS").arg(QLatin1String(g)), ZuvValue(zuvNewArray(bases)));
        if (reset)
            rt.context().put(runBases, ZuvValue(zuvNewArray()));
        rt.context().put(QStringLiteral("I_A%1TROSP").arg(QLatin1String(g)), ZuvValue(zuvNewArray(taxes)));
        if (reset)
            rt.context().put(runTaxes, ZuvValue(zuvNewArray()));
        // Bases and taxes are summed in one call under a shared key position, so the three arrays
        // must have equal length on entry. printCostRecap refuses to print when they differ.
        const ZuvArray k = arrayVariable(rt, runKeys), b = arrayVariable(rt, runBases), t = arrayVariable(rt, runTaxes);
        for (size_t i = 0; i < keys.size(); ++i)
            addToRunning(k, {b, t}, keys[i], {bases[i].number(), taxes[i].number()});
    }
}

namespace {

// A print variable: innermost frame outward, then the publics; the default when absent or nil.
ZuvValue printOption(ZuvRuntime& rt, const QString& name, const ZuvValue& fallback)
{
    if (!rt.context().contains(name))
        return fallback;
    const ZuvValue v = rt.context().get(name);
    return v.isNil() ? fallback : v;
}

// Formatting is left to the runtime's STR_Z. Callers trim the result wherever they measure text or
// align it themselves.
QString money(ZuvRuntime& rt, const ZuvNumber& amount, int width = 16)
{
    return zuvValueText(rt.call(QStringLiteral("STR_Z"), {ZuvValue(amount), ZuvValue(width)}));
}

// Removes spaces at the left only; trimmed() would also take whitespace from the right end.
QString leftTrimmed(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    return text.mid(i);
}

// Prints the running tax arrays of one variant. The first six characters of each key are read as
// the rate, and the next eight are the code whose name may be looked up. With _LCALLFRP true the
// recap is returned as one text; otherwise it goes to PRBUF row by row and empty text is returned,
// so the caller has nothing further to print.
ZuvValue printTaxRecap(ZuvRuntime& rt, int variant, const ZuvArgs& a)
{
    const QString s = variant == 1 ? QString() : QString::number(variant);
    const ZuvValue amountsValue = rt.context().get(QStringLiteral("T_A%1POREZ").arg(s));
    const ZuvValue keysValue = rt.context().get(QStringLiteral("T_A%1STOPE").arg(s));
    const ZuvList amountItems = amountsValue.isArray() ? amountsValue.array()->items : ZuvList();
    const ZuvList keyItems = keysValue.isArray() ? keysValue.array()->items : ZuvList();
    std::vector<ZuvNumber> amounts;
    for (const ZuvValue& v : amountItems)
        amounts.push_back(zuvNumber(v));
    // Tested before the empty case, so keys without amounts raise an error and do not pass as a
    // blank recap. The loops below index both lists by one counter and depend on this.
    if (amounts.size() != keyItems.size())
        throw ZuvError(QStringLiteral("Pr_NizP: neusklađeni poreski nizovi"));
    if (amounts.empty())
        return ZuvValue(QString());
    ZuvNumber total = ZuvNumber::fromInt(0);
    for (const ZuvNumber& n : amounts)
        total = total + n;
    std::vector<ZuvNumber> rates;
    QStringList keys;
    for (const ZuvValue& k : keyItems) {
        keys.append(zuvValueText(k));
        rates.push_back(zuvNumber(rt.call(QStringLiteral("VAL"), {ZuvValue(keys.last().left(6))})));
    }
    const ZuvNumber distribute = zuvNumber(a.arg(2, ZuvValue(0)));
    // A non-zero argument 2 replaces the stored amounts with a split of that amount in proportion
    // to the rates: 30 over rates 20 and 10 gives shares of 20 and 10 before INT_MP.
    if (!distribute.isZero()) {
        ZuvNumber rateSum = ZuvNumber::fromInt(0);
        for (const ZuvNumber& r : rates)
            rateSum = rateSum + r;
        // The rate sum is the divisor of every share, so zero has to be refused here.
        if (rateSum.isZero())
            throw ZuvError(QStringLiteral("Pr_NizP: zbir stopa je nula"));
        ZuvNumber newSum = ZuvNumber::fromInt(0);
        for (size_t i = 0; i < amounts.size(); ++i) {
            amounts[i] = zuvNumber(rt.call(QStringLiteral("INT_MP"), {ZuvValue(rates[i] * distribute / rateSum)}));
            newSum = newSum + amounts[i];
        }
        // The first amount absorbs the rounding difference so that the parts add up to the
        // distributed amount. If INT_MP returned 33.33 for each of three equal shares of 100, the
        // first would become 33.34.
        amounts[0] = amounts[0] + (distribute - newSum);
    }
    int amountWidth = int(zuvInteger(a.arg(3, ZuvValue(0))));
    // The width argument is only a minimum; it grows until the formatted total fits.
    amountWidth = std::max<int>(amountWidth, int(leftTrimmed(money(rt, total)).size()));
    const bool withNames = a.arg(1).isLogical() && a.arg(1).logical();
    QStringList names, bases, rateTexts, amountTexts;
    for (size_t i = 0; i < amounts.size(); ++i) {
        QString name;
        if (withNames)
            name = zuvValueText(rt.call(QStringLiteral("SRCH_FLD"), {ZuvValue("S_KP"), ZuvValue(QStringLiteral("K ") + keys[int(i)].mid(6, 8)),
                                                                     ZuvValue("NAZIV")}))
                       .trimmed();
        names.append(name);
        // The base is worked back from the amount: an amount of 30 at rate 20 gives 150. A zero
        // rate has no such base and would divide by zero, so it shows 0.
        const ZuvNumber base = rates[i].isZero() ? ZuvNumber::fromInt(0) : ZuvNumber::fromInt(100) * amounts[i] / rates[i];
        bases.append(leftTrimmed(money(rt, base)));
        rateTexts.append(keys[int(i)].left(6).trimmed());
        amountTexts.append(money(rt, amounts[i]).trimmed());
    }
    const QString totalLine = zuvValueText(a.arg(0, ZuvValue(QString()))) + QLatin1Char(' ') + money(rt, total, amountWidth);
    // The total is left out only on an explicit false; a missing or non-logical argument keeps it.
    const bool withTotal = !(a.arg(5).isLogical() && !a.arg(5).logical());
    // In this mode no print position is read and no line is buffered. The parts are joined with
    // argument 6, or a comma and a space by default.
    if (ZuvRuntime::truth(printOption(rt, QStringLiteral("_LCALLFRP"), ZuvValue(false)))) {
        QStringList parts;
        if (withTotal)
            parts.append(totalLine);
        for (size_t i = 0; i < amounts.size(); ++i)
            parts.append(names[int(i)] + QStringLiteral(" ( Osn: ") + bases[int(i)] + QStringLiteral(", ") + rateTexts[int(i)]
                         + QStringLiteral("% = ") + amountTexts[int(i)] + QStringLiteral(" )"));
        return ZuvValue(parts.join(zuvValueText(a.arg(6, ZuvValue(", ")))));
    }
    QStringList labels;
    int labelWidth = 0;
    for (size_t i = 0; i < amounts.size(); ++i) {
        labels.append(names[int(i)] + (variant == 1 ? QStringLiteral(" Osn: ") : QStringLiteral("Osn: ")) + bases[int(i)]
                      + QStringLiteral(", (") + rateTexts[int(i)].rightJustified(6, QLatin1Char(' ')) + QStringLiteral("%)"));
        // The widest label sets the width for all rows, so the dotted leaders end in one column.
        labelWidth = std::max(labelWidth, int(labels.last().size()));
    }
    const ZuvValue font = printOption(rt, QStringLiteral("PR_F"), ZuvValue(1));
    std::int64_t row = zuvInteger(printOption(rt, QStringLiteral("PR_Y"), ZuvValue(1)));
    const std::int64_t x = zuvInteger(printOption(rt, QStringLiteral("PR_X"), ZuvValue(1)));
    // With a total, the rows are placed so that they end at the right limit PR_CCOL. The 2 is the
    // length of the colon and space between label and amount: limit 80, amount width 10 and label
    // width 30 give column 38. Long rows stop at column 2. Without a total the rows start at PR_X.
    std::int64_t column = withTotal ? std::max<std::int64_t>(zuvInteger(printOption(rt, QStringLiteral("PR_CCOL"), ZuvValue(80))) - amountWidth
                                                                  - labelWidth - 2,
                                                              2)
                                    : x;
    // This shift is applied after the lower limit of 2, and also when the rows start at PR_X.
    column += zuvInteger(a.arg(4, ZuvValue(0)));
    // The total uses row PR_Y and moves the counter on. Without it the first group takes PR_Y
    // itself.
    if (withTotal)
        rt.call(QStringLiteral("PRBUF"), {ZuvValue(totalLine), ZuvValue(row++), ZuvValue(x), font});
    for (size_t i = 0; i < amounts.size(); ++i)
        rt.call(QStringLiteral("PRBUF"), {ZuvValue(labels[int(i)].leftJustified(labelWidth, QLatin1Char('.')) + QStringLiteral(": ")
                                                   + amountTexts[int(i)].rightJustified(amountWidth, QLatin1Char(' '))),
                                          ZuvValue(row++), ZuvValue(column), font});
    return ZuvValue(QString());
}

// The lines are printed one row apart from PR_Y and PR_X, each with the font PR_F as it stands then.
void printLines(ZuvRuntime& rt, const QStringList& lines)
{
    std::int64_t row = zuvInteger(printOption(rt, QStringLiteral("PR_Y"), ZuvValue(1)));
    const ZuvValue column = printOption(rt, QStringLiteral("PR_X"), ZuvValue(1));
    for (const QString& line : lines)
        rt.call(QStringLiteral("PRBUF"), {ZuvValue(line), ZuvValue(row++), column, printOption(rt, QStringLiteral("PR_F"), ZuvValue(1))});
}

// A nil or non-logical value matches neither true nor false, which lets each caller choose which
// way a missing option falls.
bool exactly(const ZuvValue& v, bool value)
{
    return v.isLogical() && v.logical() == value;
}

// Treats anything that is not an array as empty, so a cost group with none of its variables set
// passes the size check and is skipped.
ZuvList arrayItems(const ZuvValue& v)
{
    return v.isArray() ? v.array()->items : ZuvList();
}

// Builds the complete list of lines first, the Z group and then the O group, and only then decides
// between returning text and printing. A size mismatch in either group therefore raises its error
// before a line has reached PRBUF.
ZuvValue printCostRecap(ZuvRuntime& rt, const ZuvArgs& a)
{
    // The defaults differ: names appear unless argument 1 is false, while tax and key appear only
    // when their arguments are true.
    const bool withNames = !exactly(a.arg(1), false);
    const bool withTax = exactly(a.arg(3), true);
    const bool withKey = exactly(a.arg(4), true);
    QStringList output;
    for (const char* group : {"Z", "O"}) {
        const bool dependent = QLatin1String(group) == QLatin1String("Z");
        const QString g = QLatin1String(group);
        const ZuvList amountItems = arrayItems(rt.context().get(QStringLiteral("T_A%1TROS").arg(g)));
        const ZuvList taxItems = arrayItems(rt.context().get(QStringLiteral("T_A%1TROSP").arg(g)));
        const ZuvList keyItems = arrayItems(rt.context().get(QStringLiteral("T_AK%1TROS").arg(g)));
        if (amountItems.size() != keyItems.size() || taxItems.size() != keyItems.size())
            throw ZuvError(QStringLiteral("Pr_NizZ: neusklađeni nizovi troškova"));
        if (keyItems.empty())
            continue;
        // The heading is added only for a group with entries. Z takes its heading from argument 0
        // and O from argument 2.
        output.append(zuvValueText(dependent ? a.arg(0, ZuvValue(QString())) : a.arg(2, ZuvValue("Ostali tro{kovi:"))));
        QStringList labels, amounts, suffixes;
        int labelWidth = 0, amountWidth = 0;
        for (size_t i = 0; i < keyItems.size(); ++i) {
            const QString stored = zuvValueText(keyItems[i]);
            // Keys are cut by fixed positions: 8 characters of account, 5 of partner and, further
            // on, 8 from position 32. Padding to 40 keeps the slices at full width for short keys;
            // an 8-character key gives a partner of five spaces. The unpadded form is kept for
            // printing the key as stored.
            const QString key = stored.leftJustified(40, QLatin1Char(' '));
            const QString account = key.left(8), partner = key.mid(8, 5);
            QString label;
            if (!withNames) {
                label = account + QStringLiteral(", ") + partner;
            } else {
                label = zuvValueText(rt.call(QStringLiteral("SRCH_FLD"), {ZuvValue("S_KP"), ZuvValue(QStringLiteral("K ") + account), ZuvValue("NAZIV")}))
                            .trimmed();
                // The result of GGS for the account is the first argument of the partner lookup,
                // so this order is needed. A blank partner name adds no comma to the label.
                const ZuvValue analytic = rt.call(QStringLiteral("GGS"), {ZuvValue(account)});
                const QString partnerName = zuvValueText(rt.call(QStringLiteral("GET_PP"), {analytic, ZuvValue(partner), ZuvValue("NAZIV")})).trimmed();
                if (!partnerName.isEmpty())
                    label += QStringLiteral(", ") + partnerName;
            }
            label += QLatin1Char(' ');
            const QString amount = money(rt, zuvNumber(amountItems[i])).trimmed();
            QString suffix;
            const ZuvNumber tax = withTax ? zuvNumber(taxItems[i]) : ZuvNumber::fromInt(0);
            // A zero tax is treated as if none had been asked for. With a tax of 20.00 a Z line
            // ends in " + PDV= 20.00" and an O line in " + PDV: 20.00", each followed by the key
            // in brackets when wanted.
            if (withTax && !tax.isZero()) {
                suffix = QStringLiteral(" + PDV") + (dependent ? QStringLiteral("= ") : QStringLiteral(": ")) + leftTrimmed(money(rt, tax));
                if (withKey)
                    suffix += QStringLiteral(" ( ")
                              + (dependent ? account.trimmed() + QStringLiteral(" / ") + key.mid(32, 8).trimmed() : stored)
                              + QStringLiteral(" )");
            } else if (dependent && withKey) {
                // Reached when no tax is shown. A Z line then still carries its account, while an
                // O line gets no suffix.
                suffix = QStringLiteral(" ( ") + account.trimmed() + QStringLiteral(" )");
            }
            labelWidth = std::max(labelWidth, int(label.size()));
            amountWidth = std::max(amountWidth, int(amount.size()));
            labels.append(label);
            amounts.append(amount);
            suffixes.append(suffix);
        }
        // Widths are measured separately for each group. The 3 extra places guarantee at least
        // three dots after the longest label, and suffixes stay outside the alignment.
        for (int i = 0; i < labels.size(); ++i)
            output.append(labels[i].leftJustified(labelWidth + 3, QLatin1Char('.')) + QStringLiteral(": ")
                          + amounts[i].rightJustified(amountWidth, QLatin1Char(' ')) + suffixes[i]);
    }
    if (ZuvRuntime::truth(printOption(rt, QStringLiteral("_LCALLFRP"), ZuvValue(false))))
        return ZuvValue(output.join(zuvValueText(a.arg(5, ZuvValue("\n")))));
    if (!output.isEmpty())
        printLines(rt, output);
    return ZuvValue(QString());
}

// The partner record of S_PP or S_SUB by its key ("P" + a filler + the code), with the block
// evaluated on it as the current row. Only this plain read is offered.
ZuvValue queryPartner(ZuvRuntime& rt, const ZuvArgs& a)
{
    const QString table = a.arg(0).isText() ? a.arg(0).text().trimmed().toUpper() : QString();
    // The accepted shape is table, key, three nil options, a block and an optional nil seventh
    // argument. An option given in one of those places raises an error and is not silently
    // ignored.
    const bool plain = (a.size() == 6 || a.size() == 7) && (table == QLatin1String("S_PP") || table == QLatin1String("S_SUB"))
                       && a.arg(1).isText() && a.arg(2).isNil() && a.arg(3).isNil() && a.arg(4).isNil() && a.arg(5).isBlock()
                       && a.arg(6).isNil();
    if (!plain)
        throw ZuvError(QStringLiteral("qSQL: podržano je čitanje partnera bez start/while/alias opcija"));
    const QString key = a.arg(1).text();
    // Short keys are refused before the code is cut out. The second character is skipped without
    // being checked, so "P 0012" gives the code 0012.
    if (key.size() <= 3 || !key.startsWith(QLatin1Char('P')))
        throw ZuvError(QStringLiteral("qSQL: neispravan ključ partnera"));
    const QString code = key.mid(2);
    ZuvDataSource* source = rt.dataSource.get();
    if (!source)
        throw ZuvError(QStringLiteral("qSQL: izveštaj nema izvor podataka"));
    ZuvRecord record;
    // A remote source can find the record by condition. Others are scanned row by row until the
    // first exact match, without trimming or changing case.
    if (auto* remote = dynamic_cast<ZuvRemoteData*>(source)) {
        record = remote->lookup(table, {ZuvCondition{QStringLiteral("SIFRA"), ZuvValue(code)}});
    } else {
        for (const ZuvRecord& row : source->dictionary(table)) {
            const ZuvValue* sifra = row ? row->find(QStringLiteral("SIFRA")) : nullptr;
            // Rows from such a source may carry the field name in lower case, so both spellings
            // are tried before zuvNormalize is applied.
            if (!sifra && row)
                sifra = row->find(QStringLiteral("sifra"));
            if (sifra && sifra->isText() && sifra->text() == code) {
                record = row;
                break;
            }
        }
    }
    // An unknown code is not an error: the block is evaluated on the table's empty record.
    if (!record)
        record = source->emptyRecord(table);
    const ZuvValue normal = zuvNormalize(ZuvValue(record ? record : zuvNewRecord()));
    // The block runs on a newly built record, not on the row object obtained from the source.
    const ZuvRecord row = normal.isRecord() ? zuvNewRecord(normal.record()->fields()) : zuvNewRecord();
    const ZuvRecord previousRow = rt.currentRow();
    const std::optional<QString> previousAlias = rt.selectedAlias();
    // Puts back what the block may have changed. The alias is selected first and the row set last,
    // so the previous row stands whatever the selection does to it. The hasArea test covers a
    // block that closed the earlier area.
    auto restore = [&]() {
        if (previousAlias && rt.selectedAlias() != previousAlias && rt.hasArea(*previousAlias))
            rt.select(ZuvValue(*previousAlias));
        rt.setCurrentRow(previousRow);
    };
    rt.setCurrentRow(row);
    try {
        const ZuvValue result = rt.evalBlock(a.arg(5));
        restore();
        return result;
    } catch (...) {
        // A failing block must not leave the partner as current row for the rest of the report, so
        // the state is restored before the error travels on.
        restore();
        throw;
    }
}

// ISFIELD: whether the selected area's row (or the named area's) has the field.
ZuvValue hasItemField(ZuvRuntime& r, const ZuvArgs& a)
{
    const QStringList parts = zuvValueText(a.arg(0)).toUpper().split(QStringLiteral("->"));
    if (parts.size() == 1) {
        // With no area selected the answer is false, so an expression can ask without risking an
        // error.
        if (!r.selectedAlias())
            return ZuvValue(false);
        const ZuvRecord row = r.area().currentRecord();
        return ZuvValue(row && row->contains(parts[0].trimmed()));
    }
    QString alias = parts[0].trimmed();
    // The part before the arrow may be a variable holding the alias. If A_RU holds UNOS, then
    // A_RU->SIFRA asks about SIFRA in area UNOS.
    if (r.context().contains(alias))
        alias = zuvValueText(r.context().get(alias)).toUpper();
    if (!r.hasArea(alias))
        return ZuvValue(false);
    const ZuvRecord row = currentRecord(r, alias);
    return ZuvValue(row && row->contains(parts[1].trimmed()));
}

// CSAY_NAZ: the article's name of the given width, after its code, catalogue number or the
// partner's own code when asked.
ZuvValue itemNameWithCode(ZuvRuntime& r, const ZuvArgs& a)
{
    const std::int64_t width = zuvInteger(a.arg(1, ZuvValue(40)));
    // Bounds the result before the width is narrowed to int for the padding.
    if (width < 1 || width > 100000)
        throw ZuvError(QStringLiteral("Neispravna dužina naziva"));
    const ZuvValue expression = a.arg(0, ZuvValue("SIFRA"));
    // Thirteen blanks stand for the code when the expression is not a field of the row; name and
    // catalogue number stay empty too, as the lookup is skipped.
    QString code(13, QLatin1Char(' '));
    QString name, catalogue;
    const ZuvValue isField = r.call(QStringLiteral("ISFIELD"), {expression});
    if (isField.isLogical() && isField.logical()) {
        const ZuvValue value = r.expression(zuvValueText(expression));
        if (!value.isText())
            throw ZuvError::argument(QStringLiteral("Očekivan tekst, dobijeno ") + zuvDisplayText(value));
        code = value.text();
        const ZuvValue found = r.call(QStringLiteral("SRCH_FLD"), {r.context().get(QStringLiteral("A_R_SIF")),
                                                                    ZuvValue(zuvNewArray({pair("SIFRA", ZuvValue(code))})),
                                                                    ZuvValue("{NAZIV,MATBR}")});
        // Both parts are needed. Any other answer leaves name and catalogue number empty, and the
        // item is then printed without a name.
        if (found.isArray() && found.array()->items.size() >= 2) {
            name = zuvValueText(found.array()->items[0]);
            catalogue = zuvValueText(found.array()->items[1]);
        }
    }
    QString prefix;
    // The prefix is chosen in order: a given partner leads to that partner's own code, then the
    // catalogue number if argument 3 asks for it and it is not empty, and finally the article
    // code.
    if (a.arg(2).isLogical() && a.arg(2).logical()) {
        const QString partner = zuvValueText(a.arg(4, ZuvValue(QString())));
        if (!partner.isEmpty()) {
            prefix = zuvValueText(r.call(QStringLiteral("SRCH_FLD"),
                                         {ZuvValue("S_ROBA_PP"),
                                          ZuvValue(zuvNewArray({pair("SIFPP", ZuvValue(partner)), pair("SIFRA", ZuvValue(code))})),
                                          ZuvValue("SIFRA2")}));
            while (prefix.endsWith(QLatin1Char(' ')))
                prefix.chop(1);
        } else if (a.arg(3).isLogical() && a.arg(3).logical() && !catalogue.isEmpty()) {
            prefix = catalogue;
        } else {
            prefix = code.trimmed();
        }
        prefix += QStringLiteral(", ");
    }
    // The last argument truncates as well, so the result has exactly the asked width. Prefix "100,
    // " and name "Bolt" at width 12 give nine characters and three spaces.
    return ZuvValue((prefix + name).leftJustified(int(width), QLatin1Char(' '), true));
}

// RACUN: the line's prepared amounts into the I_, T_ (running) and J_ (per unit) variables.
ZuvValue lineAmounts(ZuvRuntime& r, const ZuvArgs& a)
{
    const ZuvRecord row = r.currentRow() ? r.currentRow() : r.area().currentRecord();
    // A line without an article code publishes nothing, so the variables keep the values of the
    // line before.
    if (zuvValueText(fieldOf(row, "SIFRA")).trimmed().isEmpty())
        return ZuvValue();
    const ZuvValue mode = a.arg(3);
    if (ZuvRuntime::truth(a.arg(4)) || ZuvRuntime::truth(a.arg(6)) || !(mode.isNil() || (mode.isText() && mode.text() == QLatin1String("?"))))
        throw ZuvError(QStringLiteral("Racun: upis i posebne poreske opcije nisu podržani"));
    // The line amounts are not calculated here; they must already be in the row's _CALC record,
    // and a row without one is an error.
    const ZuvValue calcValue = fieldOf(row, "_CALC");
    if (!calcValue.isRecord())
        throw ZuvError(QStringLiteral("Racun: red nema pripremljen obračun"));
    const ZuvRecord calc = calcValue.record();
    // Argument 0 decides whether totals restart; without it record number 1 does. Without a
    // restart, a second pass over the lines would be added to the totals of the first.
    const bool first = a.has(0) ? ZuvRuntime::truth(a.at(0)) : r.area().recno == 1;
    if (first)
        for (const char* field : kAmountFields)
            r.context().put(QStringLiteral("T_") + QLatin1String(field), ZuvValue(0));
    ZuvNumber quantity = fieldOf(row, "KOLICINA").isNil() ? ZuvNumber::fromInt(0) : zuvNumber(fieldOf(row, "KOLICINA"));
    // A missing or zero quantity counts as 1, which avoids a division by zero. An amount of 300
    // with quantity 4 passes 75 to INT_MP for the J_ value; with quantity 0 it passes 300.
    if (quantity.isZero())
        quantity = ZuvNumber::fromInt(1);
    for (const char* name : kAmountFields) {
        const QString field = QLatin1String(name);
        const ZuvValue* value = calc->find(field);
        if (!value)
            throw ZuvError(QStringLiteral("Racun: nedostaje ") + field);
        const ZuvNumber amount = zuvNumber(*value);
        r.context().put(QStringLiteral("I_") + field, ZuvValue(amount));
        // Adds to the value already in the variable, which relies on the zeros from zuvDocument or
        // from the restart above.
        r.context().put(QStringLiteral("T_") + field, ZuvValue(zuvNumber(r.context().get(QStringLiteral("T_") + field)) + amount));
        if (isUnitField(field))
            r.context().put(QStringLiteral("J_") + field, r.call(QStringLiteral("INT_MP"), {ZuvValue(amount / quantity)}));
    }
    // The group arrays get the same restart flag as the plain totals, so both cover the same set
    // of lines.
    zuvPublishTaxes(r, calc, first);
    zuvPublishCosts(r, calc, first);
    // J_POREZ comes from the row itself and not from _CALC, with 0 in place of nil.
    const ZuvValue porez = fieldOf(row, "POREZ");
    r.context().put(QStringLiteral("J_POREZ"), porez.isNil() ? ZuvValue(0) : porez);
    return ZuvValue();
}

// CBDEXTRACT: the text without what stands between the start and the end markers.
ZuvValue withoutMarkedPart(ZuvRuntime&, const ZuvArgs& a)
{
    if (a.size() != 3 || !a.at(0).isText() || !a.at(1).isText() || !a.at(2).isText())
        throw ZuvError(QStringLiteral("cBDExtract zahteva tekstualne parametre"));
    const QString& text = a.at(0).text();
    const QString& start = a.at(1).text();
    const QString& end = a.at(2).text();
    const qsizetype from = text.indexOf(start);
    // With "[" and "]" as markers, "ab[x]cd" gives "ab" before and "cd" after. If neither marker
    // occurs, this part is empty and the part after is the whole text, so the text returns
    // unchanged.
    const QString before = from < 0 ? QString() : text.left(from);
    const qsizetype to = text.indexOf(end);
    // The rest begins after the whole end marker, so none of a longer marker is left over.
    const QString after = to < 0 ? text : text.mid(to + std::max<qsizetype>(end.size(), 1));
    return ZuvValue(before + after);
}

// CNT_TOKEN: how many parts the separator (a line break unless given) makes of the text.
ZuvValue tokenCount(ZuvRuntime&, const ZuvArgs& a)
{
    const QString text = a.has(0) ? zuvValueText(a.at(0)) : QString();
    // Empty text has no parts, although the count below would make it one.
    if (text.isEmpty())
        return ZuvValue(0);
    const QString separator = a.has(1) ? zuvValueText(a.at(1)) : QStringLiteral("\n");
    // An empty separator makes each character a part of its own.
    if (separator.isEmpty())
        return ZuvValue(qint64(text.size()));
    // Empty parts count too: "a,b," with a comma gives 3.
    return ZuvValue(qint64(text.count(separator) + 1));
}

// FIELD: an article's field of the document line being printed, else as before.
auto itemField(ZuvFunction earlierField)
{
    return [earlierField](ZuvRuntime& r, const ZuvArgs& a) {
        const QString alias = zuvValueText(a.arg(0)).toUpper();
        // While UNOS_S is open, the two article aliases are answered from the _ROBA record of its
        // current line. A field missing there is an error and does not fall through to the earlier
        // function.
        if ((alias == QLatin1String("S_ROBA") || alias == QLatin1String("A_R_SIF")) && r.hasArea(QStringLiteral("UNOS_S"))) {
            const QString field = zuvValueText(a.arg(1)).toUpper();
            const ZuvValue roba = fieldOf(currentRecord(r, QStringLiteral("UNOS_S")), "_ROBA");
            const ZuvValue* value = roba.isRecord() ? roba.record()->find(field) : nullptr;
            if (!value)
                throw ZuvError(QStringLiteral("Nedostaje polje ") + alias + QStringLiteral("->") + field);
            return *value;
        }
        if (!earlierField)
            throw ZuvError(QStringLiteral("Nepodržana funkcija: FIELD"));
        return earlierField(r, a);
    };
}

// CRNAZFULL: the article's full name with its address, text and the line's description as asked.
auto fullItemName(ZuvLocalEngine& engine)
{
    // The engine is captured by reference and its option is read on each call, so the engine must
    // outlive the registered function.
    return [&engine](ZuvRuntime& r, const ZuvArgs& a) {
        const ZuvRecord row = r.currentRow() ? r.currentRow() : r.area().currentRecord();
        const ZuvValue found = r.call(QStringLiteral("SRCH_FLD"), {r.context().get(QStringLiteral("A_R_SIF")),
                                                                    ZuvValue(zuvNewArray({pair("SIFRA", fieldOf(row, "SIFRA"))})),
                                                                    ZuvValue("{NAZIV,ADRESA,TEXT_M}")});
        const ZuvList parts = found.isArray() ? found.array()->items : ZuvList();
        // Positions beyond what the lookup returned read as empty text, so an article that was not
        // found goes on with an empty name.
        auto part = [&parts](size_t i) { return i < parts.size() ? zuvValueText(parts[i]) : QString(); };
        QString text = part(0);
        // The block sees the bare name only; address, text and description are appended after it
        // has run.
        if (a.has(3)) {
            const ZuvValue changed = r.evalBlock(a.at(3), {ZuvValue(text)});
            if (!changed.isText())
                throw ZuvError::argument(QStringLiteral("Očekivan tekst, dobijeno ") + zuvDisplayText(changed));
            text = changed.text();
        }
        if (ZuvRuntime::truth(engine.option(QStringLiteral("SW_ROWSIF2"), ZuvValue(false))) && !part(1).isEmpty())
            text += QLatin1Char(' ') + part(1);
        if (a.arg(0).isLogical() && a.arg(0).logical() && !part(2).isEmpty())
            text += QLatin1Char(' ') + part(2);
        if (a.arg(1).isLogical() && a.arg(1).logical()) {
            const QString opis = zuvValueText(fieldOf(row, "OPIS"));
            if (!opis.isEmpty())
                text += QLatin1Char(' ') + opis;
            // The presence of TEXT_M1 stands for all four pieces. One space precedes them, but
            // they are joined to each other without a separator.
            if (row && row->contains(u"TEXT_M1")) {
                text += QLatin1Char(' ');
                // The field name's Latin-1 buffer is a temporary that lives until the end of the
                // full expression, long enough for fieldOf to read it.
                for (int i = 1; i <= 4; ++i)
                    text += zuvValueText(fieldOf(row, QStringLiteral("TEXT_M%1").arg(i).toLatin1().constData()));
            }
        }
        const std::int64_t max = zuvInteger(a.arg(2, ZuvValue(2000)));
        if (max < 1 || max > 100000)
            throw ZuvError(QStringLiteral("Neispravna dužina naziva"));
        text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        // Whitespace is collapsed before the cut, so the limit counts final characters. The cut
        // may fall just after a word and leave a space, which the loop below removes.
        text = text.simplified().left(int(max));
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        return ZuvValue(text);
    };
}

// DEF_MAG and DEF_US: the warehouse's (or document kind's) setting at a position, the
// document's own unless another unit or kind is asked for.
auto documentSetting(ZuvRecord copy, ZuvRecord header, const char* contextKey, const char* dictionaryField, bool us)
{
    return [copy, header, contextKey, dictionaryField, us](ZuvRuntime& r, const ZuvArgs& a) {
        const ZuvRecord base = r.selectedAlias() ? r.area().currentRecord() : header;
        // The first source that has a value wins: the argument, then the selected area's record,
        // then the document header.
        auto pick = [&](size_t index, const char* field) {
            if (a.has(index))
                return zuvValueText(a.at(index));
            const ZuvValue own = fieldOf(base, field);
            if (!own.isNil())
                return zuvValueText(own);
            return zuvValueText(fieldOf(header, field));
        };
        const QString unit = pick(1, "SIFOJ");
        const QString kind = pick(2, "VRSTA");
        if ((unit + kind).trimmed().isEmpty())
            return ZuvValue(" ");
        // Unit codes are brought to exactly four characters, as the S_MAG_D key needs the kind at
        // a fixed place: unit "12" and kind "R1" give "12", two spaces and "R".
        const QString key = unit.leftJustified(4, QLatin1Char(' '), true);
        const QString headerKey = zuvValueText(fieldOf(header, "SIFOJ")).leftJustified(4, QLatin1Char(' '), true);
        QString text;
        // For the document's own unit and kind the setting comes from the context record, without
        // a lookup. Kinds are compared in full here, while the lookup key holds only their first
        // character.
        if (key == headerKey && kind == zuvValueText(fieldOf(header, "VRSTA"))) {
            text = zuvValueText(contextValue(copy, contextKey));
        } else {
            const ZuvValue found = r.call(QStringLiteral("SRCH_FLD"),
                                          {ZuvValue("S_MAG_D"),
                                           ZuvValue(zuvNewArray({pair("TIP", ZuvValue("D")), pair("SIFRA", ZuvValue(key + kind.left(1)))})),
                                           ZuvValue(dictionaryField)});
            text = zuvValueText(found);
        }
        const std::int64_t position = zuvInteger(a.arg(0, ZuvValue(0)));
        if (position < 1) {
            // Only DEF_US replaces a blank whole setting, with the character of code 255. A
            // request for a single position never gets it.
            if (us && text.trimmed().isEmpty())
                return ZuvValue(QString(QChar(255)));
            return ZuvValue(text);
        }
        // Positions count from 1. In "ABC" position 2 gives "B", and position 4 gives empty text.
        return ZuvValue(position <= text.size() ? QString(text.at(position - 1)) : QString());
    };
}

} // namespace

// Registers the functions that produce or look up article names. SET_NAZIV writes into the given
// array, which zuvDocument also puts into APRIKAZ; the new expressions reach the report only
// because both refer to one array.
void zuvReportNames(ZuvRuntime& runtime, const ZuvArray& names)
{
    runtime.registerFunction(QStringLiteral("RNS"), [](ZuvRuntime& rt, const ZuvArgs& a) {
        return rt.call(QStringLiteral("SRCH_FLD"), {rt.context().get(QStringLiteral("A_R_SIF")),
                                                    ZuvValue(QStringLiteral("R ") + zuvValueText(a.arg(0))), ZuvValue("NAZIV"), ZuvValue(1)});
    });
    runtime.registerFunction(QStringLiteral("RETOJ_OPIS"), [](ZuvRuntime& rt, const ZuvArgs& a) {
        return ZuvValue(unitPrintsDescriptions(rt, a.arg(0)));
    });
    runtime.registerFunction(QStringLiteral("RET_NAZIVI"), [](ZuvRuntime& rt, const ZuvArgs& a) {
        // The unit is argument 4 here. SET_NAZIV uses that place for the target position, so its
        // unit moves to argument 5.
        return ZuvValue(nameExpression(rt, a, QStringLiteral("SIFRA"), 4));
    });
    runtime.registerFunction(QStringLiteral("SET_NAZIV"), [names](ZuvRuntime& rt, const ZuvArgs& a) {
        const std::int64_t position = zuvInteger(a.arg(4, ZuvValue(2)));
        // Positions count from 1, with 2 as the default; the 20 slots made by zuvDocument allow 1
        // to 20. The check comes before the index is converted to an unsigned type.
        if (position < 1 || position > std::int64_t(names->items.size()))
            throw ZuvError::argument(QStringLiteral("Set_Naziv: pozicija van opsega"));
        names->items[size_t(position - 1)] = ZuvValue(nameExpression(rt, a, QStringLiteral("&a_RUS->SIFRA"), 5));
        return ZuvValue(0);
    });
}

// The function finds partner and branch in the document's current record and looks up one text
// field of that branch. A missing key or branch prints as nothing, whereas a wrong type is an
// error.
void registerZuvDocumentBranch(ZuvRuntime& runtime)
{
    runtime.registerFunction(QStringLiteral("DOCUMENTBRANCH"), [](ZuvRuntime& rt, const ZuvArgs& a) {
        if (a.size() > 1 || (a.size() == 1 && !a.at(0).isNil() && !a.at(0).isText()))
            throw ZuvError::argument(QStringLiteral("DocumentBranch: očekivan naziv polja"));
        const QString field = a.has(0) ? a.at(0).text().toUpper() : QStringLiteral("NAZIV");
        static const QStringList kFields = {QStringLiteral("NAZIV"), QStringLiteral("ADRESA"), QStringLiteral("POSTA"),
                                            QStringLiteral("GLN"),   QStringLiteral("SIFPAR"), QStringLiteral("INTBRR"),
                                            QStringLiteral("TEL"),   QStringLiteral("IME")};
        // Only the listed names reach the lookup, so a mistyped field raises an error and does not
        // print as a blank.
        if (!kFields.contains(field))
            throw ZuvError(QStringLiteral("DocumentBranch: nepodržano polje poslovnice"));
        // UNOS is the default document area; A_RU names another one when it is set.
        QString alias = QStringLiteral("UNOS");
        if (rt.context().contains(QStringLiteral("A_RU")))
            alias = zuvValueText(rt.context().get(QStringLiteral("A_RU"))).toUpper();
        const ZuvRecord row = currentRecord(rt, alias);
        const ZuvValue partner = fieldOf(row, "SIFPP");
        const ZuvValue branch = fieldOf(row, "SIF_POSL");
        auto blank = [](const ZuvValue& v) { return v.isNil() || (v.isText() && v.text().trimmed().isEmpty()); };
        // Blank keys are settled before the type check, so nil gives empty text while a number
        // goes on to the error below.
        if (blank(partner) || blank(branch))
            return ZuvValue(QString());
        if (!partner.isText() || !branch.isText())
            throw ZuvError(QStringLiteral("DocumentBranch: neispravan ključ poslovnice"));
        const ZuvValue found = rt.call(QStringLiteral("SRCH_FLD"), {ZuvValue("S_PP_POSL"),
                                                                     ZuvValue(zuvNewArray({pair("SIFPP", partner), pair("SIFRA", branch)})),
                                                                     ZuvValue(field)});
        if (found.isNil())
            return ZuvValue(QString());
        if (!found.isText())
            throw ZuvError::argument(QStringLiteral("DocumentBranch: očekivan tekst poslovnice"));
        QString text = found.text();
        while (!text.isEmpty() && text.back() == QLatin1Char(' '))
            text.chop(1);
        return ZuvValue(text);
    });
}

// Prepares the runtime for one document. The variables are created before an expression can read
// them, and the context copy and header must exist before the functions that capture them are
// registered.
void zuvDocument(ZuvLocalEngine& engine, const ZuvRecord& context)
{
    ZuvRuntime& rt = engine.runtime();
    registerZuvDocumentBranch(rt);
    // The registered functions hold this record, so they do not depend on the caller keeping its
    // own context record.
    const ZuvRecord copy = context ? zuvNewRecord(context->fields()) : zuvNewRecord();
    const ZuvArray names = zuvNewArray(ZuvList(20, ZuvValue(QString())));
    rt.context().put(QStringLiteral("APRIKAZ"), ZuvValue(names));
    zuvReportNames(rt, names);
    for (int i = 1; i <= 9; ++i)
        rt.context().put(QStringLiteral("MP%1").arg(i), ZuvValue(0));
    // Sets three variables for each of the 15 amount fields, so expressions evaluated before the
    // first RACUN read zero.
    for (const char* prefix : {"I_", "T_", "J_"})
        for (const char* field : kAmountFields)
            rt.context().put(QLatin1String(prefix) + QLatin1String(field), ZuvValue(0));
    // An empty record with reset creates the I_ and T_ group arrays without entries. A recap asked
    // for before the first line then comes out blank.
    zuvPublishCosts(rt, zuvNewRecord(), true);
    zuvPublishTaxes(rt, zuvNewRecord(), true);
    const ZuvValue headerValue = contextValue(copy, "header");
    // A context without a header record gives an empty one, so DEF_MAG and DEF_US find no own unit
    // or kind and have no null record to deal with.
    const ZuvRecord header = headerValue.isRecord() ? zuvNewRecord(headerValue.record()->fields()) : zuvNewRecord();
    // The earlier FIELD is fetched while the argument is evaluated, before the new one takes its
    // name. Fetched afterwards, the function would call itself without end.
    rt.registerFunction(QStringLiteral("FIELD"), itemField(rt.function(QStringLiteral("FIELD"))));
    rt.registerFunction(QStringLiteral("ISFIELD"), hasItemField);
    rt.registerFunction(QStringLiteral("CSAY_NAZ"), itemNameWithCode);
    rt.registerFunction(QStringLiteral("CRNAZFULL"), fullItemName(engine));
    // The variant number selects the arrays and also forms the name: PR_NIZP, PR_NIZP2 and
    // PR_NIZP3.
    for (int variant = 1; variant <= 3; ++variant) {
        const QString name = variant == 1 ? QStringLiteral("PR_NIZP") : QStringLiteral("PR_NIZP%1").arg(variant);
        rt.registerFunction(name, [variant](ZuvRuntime& r, const ZuvArgs& a) { return printTaxRecap(r, variant, a); });
    }
    rt.registerFunction(QStringLiteral("PR_NIZZ"), printCostRecap);
    rt.registerFunction(QStringLiteral("DEF_MAG"), documentSetting(copy, header, "def_mag", "FAX", false));
    rt.registerFunction(QStringLiteral("DEF_US"), documentSetting(copy, header, "def_us", "TEL", true));
    rt.registerFunction(QStringLiteral("RACUN"), lineAmounts);
    // An existing CNT_TOKEN is kept, whereas the other names here are registered without asking.
    if (!rt.hasFunction(QStringLiteral("CNT_TOKEN")))
        rt.registerFunction(QStringLiteral("CNT_TOKEN"), tokenCount);
    rt.registerFunction(QStringLiteral("QSQL"), queryPartner);
    rt.registerFunction(QStringLiteral("CBDEXTRACT"), withoutMarkedPart);
    rt.registerFunction(QStringLiteral("MEMO_TRAN"), [copy](ZuvRuntime&, const ZuvArgs&) { return contextValue(copy, "memo"); });
    rt.registerFunction(QStringLiteral("MEMO_LINE"), [copy](ZuvRuntime&, const ZuvArgs&) {
        const QString memo = zuvValueText(contextValue(copy, "memo"));
        // A blank memo has 0 lines; otherwise the count is the line breaks plus one, so two lines
        // with one break between them give 2.
        if (memo.trimmed().isEmpty())
            return ZuvValue(0);
        return ZuvValue(qint64(memo.count(QLatin1Char('\n')) + 1));
    });
    rt.registerFunction(QStringLiteral("GETZR"), [copy](ZuvRuntime&, const ZuvArgs&) { return contextValue(copy, "bank_text"); });
    rt.registerFunction(QStringLiteral("CDMPROM"), [copy](ZuvRuntime&, const ZuvArgs&) { return contextValue(copy, "promet_text"); });
    // The option is read at each call through the engine reference, so a later change shows and
    // the engine must still exist.
    rt.registerFunction(QStringLiteral("TIP_OJ"), [&engine](ZuvRuntime&, const ZuvArgs&) {
        return engine.option(QStringLiteral("TIP_OJ_LOCAL"), ZuvValue(QString()));
    });
}

} // namespace zuv
