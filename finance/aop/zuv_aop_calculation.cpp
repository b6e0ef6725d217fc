/*
 * Turns a snapshot of definition rows and journal rows into the amounts of one form. run() clears
 * earlier results and asks calculate() for each position; calculate() feeds the position's
 * definition lines to evaluateLine(), which goes back to calculate() for another position, to
 * balance() for a journal total, or to the runtime for an expression. Expressions can re-enter the
 * same methods through the functions the constructor registers, so recursion may pass through the
 * runtime. The calls share m_rows, which holds amounts and their "done" marks, m_inProgress, which
 * detects cycles, and m_cache, which keeps finished balances. Vectors are not resized during a
 * run, so row indices stay valid across the recursion.
 */
#include "finance/aop/zuv_aop_calculation.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_helpers.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>

namespace zuv::aop {

namespace {

// The result is a view into the caller's text, so it must not outlive that text; rtrim() makes the
// owning copy. Only U+0020 is removed, which keeps tabs significant in codes.
QStringView trimSpacesRight(QStringView text)
{
    qsizetype n = text.size();
    while (n > 0 && text[n - 1] == u' ')
        --n;
    return text.left(n);
}

QString rtrim(const QString& text)
{
    return trimSpacesRight(text).toString();
}

// "yyyy-mm-dd", with anything after a "T" ignored; an invalid date for anything else.
QDate isoDate(QStringView text)
{
    const qsizetype t = text.indexOf(u'T');
    if (t >= 0)
        text = text.left(t);
    // The length is checked before text[4] and text[7] are read, so a short or empty text never
    // gets indexed out of range.
    if (text.size() != 10 || text[4] != u'-' || text[7] != u'-')
        return {};
    auto digits = [&](qsizetype from, qsizetype count, int& out) {
        out = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const QChar c = text[i];
            // The range test admits ASCII digits only, where QChar::isDigit() would also admit
            // digits of other scripts and break the subtraction below.
            if (c < u'0' || c > u'9')
                return false;
            out = out * 10 + (c.unicode() - u'0');
        }
        return true;
    };
    int y = 0, m = 0, d = 0;
    if (!digits(0, 4, y) || !digits(5, 2, m) || !digits(8, 2, d))
        return {};
    // QDate does the calendar check: "2023-02-30" passes the digit tests and still comes out
    // invalid. Callers therefore test isValid() rather than expect an error.
    return QDate(y, m, d);
}

// Gives the text of an argument passed from an expression. A value of another type, nil included,
// becomes an empty text, which balance() reads as "no filter" for the subanalytics and the
// condition.
QString valueText(const ZuvValue& v)
{
    if (v.isText())
        return v.text();
    if (v.isNumber())
        return v.number().toString();
    if (v.isLogical())
        return v.logical() ? QStringLiteral("T") : QStringLiteral("F");
    if (v.isDate())
        return v.date().toString(Qt::ISODate);
    return {};
}

ZuvNumber powerOfTen(int digits)
{
    // The power is built as text, so it is exact: 3 gives "1" followed by three zeros, 1000, and 0
    // gives "1", which makes the later division neutral.
    if (digits >= 0)
        return ZuvNumber::parse(QString(QLatin1Char('1')) + QString(digits, QLatin1Char('0')));
    return ZuvNumber::fromInt(1, -digits);
}

// An absent, null or blank parameter takes the fallback, while a present one must be whole: "3" is
// accepted, "3.5" raises the error.
int integerParameter(const QJsonObject& parameters, const char* key, int fallback)
{
    const QJsonValue v = parameters.value(QLatin1String(key));
    if (v.isNull() || v.isUndefined() || aopBlank(v))
        return fallback;
    const ZuvNumber n = aopNumber(v);
    if (!n.isInteger())
        throw ZuvError(QStringLiteral("Očekivan ceo broj"));
    return static_cast<int>(n.toInt());
}

const QRegularExpression& definitionPattern()
{
    // The operand is matched lazily so that the optional mark and the trailing spaces stay out of
    // it: "S-201 (A)" gives kind "S", operand "201" and mark "A", and "D-2040" gives "D", "2040"
    // and an empty mark.
    static const QRegularExpression re(QStringLiteral(R"(^([ADPS1-5])-(.*?)(?:\s*\(([AS ])\))?\s*$)"));
    return re;
}

} // namespace

bool aopSame(QStringView a, QStringView b)
{
    return trimSpacesRight(a) == trimSpacesRight(b);
}

QString aopText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return ZuvNumber::fromDouble(value.toDouble()).toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Null, arrays and objects all end up as an empty text, so aopBlank() treats a container as
    // blank too.
    default:
        return {};
    }
}

bool aopBlank(const QJsonValue& value)
{
    if (value.isNull() || value.isUndefined())
        return true;
    return trimSpacesRight(aopText(value)).isEmpty();
}

ZuvNumber aopNumber(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return ZuvNumber::fromInt(0);
    case QJsonValue::String:
        return ZuvNumber::parse(value.toString());
    case QJsonValue::Double:
        return ZuvNumber::fromDouble(value.toDouble());
    default:
        // Booleans and containers are refused rather than read as 0 or 1. The value is wrapped in
        // an array because QJsonDocument holds only an array or an object at its top level.
        throw ZuvNumberError(ZuvNumberError::Kind::Argument,
                             QStringLiteral("Očekivan broj: ")
                                 + QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)));
    }
}

bool aopMarked(const QJsonValue& value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() == 1;
    if (value.isString()) {
        const QString t = value.toString();
        // The text is compared untrimmed, so "T " does not count as a mark.
        return t == u"1" || t == u"T" || t == u"t";
    }
    return false;
}

void aopPrepareRuntime(ZuvRuntime& rt)
{
    // Registration comes first: removing RUNCMD before registerAll() would let the latter put it
    // back.
    ZuvHelpers(rt).registerAll();
    // Control rules, mappings and definitions are texts of the firm's files: they compute, they
    // never start a legacy program.
    rt.unregisterFunction(QStringLiteral("RUNCMD"));
}

// One ledger row as the scans read it: codes trimmed of trailing spaces, amounts and dates parsed
// once per run.
struct ZuvAopCalculation::Entry
{
    // Kept with its trailing spaces because the sort and the prefix search in balance() compare
    // this form; the trimmed twin serves the exact match.
    QString konto;
    QString kontoTrimmed;
    QString sifoj;
    QString subanal;
    QString vnal;
    ZuvNumber dug;
    ZuvNumber pot;
    // balance() picks one of these three dates per call. A missing or malformed one is stored as
    // an invalid date, and the row then drops out of any balance that uses that date.
    QDate datum;
    QDate datnal;
    QDate datval;
};

// The runtime's current row for the span of one evaluation, put back on every way out.
class ZuvAopCalculation::RowScope
{
public:
    // The old row is saved in the initializer list, before the new one is set. Scopes nest, a
    // journal row inside a definition line and a line inside the line that refers to it, and
    // unwind in reverse order, so each evaluation gets its own row back.
    RowScope(ZuvRuntime& rt, ZuvRecord row)
        : m_rt(rt)
        , m_saved(rt.currentRow())
    {
        m_rt.setCurrentRow(std::move(row));
    }
    ~RowScope() { m_rt.setCurrentRow(std::move(m_saved)); }
    // A copy would restore the saved row a second time, so copying is disabled.
    RowScope(const RowScope&) = delete;
    RowScope& operator=(const RowScope&) = delete;

private:
    ZuvRuntime& m_rt;
    ZuvRecord m_saved;
};

ZuvAopCalculation::ZuvAopCalculation(const QJsonObject& snapshot, Progress progress)
    : m_progress(std::move(progress))
    , m_rt([](const QString&) { return QString(); })
{
    // Copies a snapshot list into a vector whose element positions serve as row identifiers from
    // here on. A missing key is undefined and fails the isArray() test like a wrong type does.
    auto list = [&](const char* key) {
        const QJsonValue v = snapshot.value(QLatin1String(key));
        if (!v.isArray())
            throw ZuvError(QStringLiteral("AOP snapshot nema listu \"%1\"").arg(QLatin1String(key)));
        std::vector<QJsonObject> out;
        const QJsonArray array = v.toArray();
        out.reserve(static_cast<size_t>(array.size()));
        for (const QJsonValue& e : array) {
            if (!e.isObject())
                throw ZuvError(QStringLiteral("AOP snapshot: red liste \"%1\" nije mapa").arg(QLatin1String(key)));
            out.push_back(e.toObject());
        }
        return out;
    };
    auto map = [&](const char* key) {
        const QJsonValue v = snapshot.value(QLatin1String(key));
        if (!v.isObject())
            throw ZuvError(QStringLiteral("AOP snapshot nema mapu \"%1\"").arg(QLatin1String(key)));
        return v.toObject();
    };
    m_rows = list("rows");
    m_journalRows = list("journal");
    m_centers = list("centers");
    m_parameters = map("parameters");
    // Only the "*" entry of the globals is used; if it is absent or not a map, toObject() yields
    // an empty map and the defaults apply.
    m_globals = map("globals").value(QStringLiteral("*")).toObject();

    m_form = aopText(m_parameters.value(QStringLiteral("form")));
    auto date = [&](const char* key) {
        const QString text = aopText(m_parameters.value(QLatin1String(key)));
        const QDate d = isoDate(text);
        if (!d.isValid())
            throw ZuvError(QStringLiteral("Neispravan datum perioda: ") + text);
        return d;
    };
    m_from = date("datum_od");
    m_to = date("datum_do");
    // Only a JSON true switches this on; a text such as "1" or "T" leaves it false.
    m_byNalog = m_parameters.value(QStringLiteral("by_nalog")).toBool(false);
    m_digits = integerParameter(m_parameters, "digits", 3);
    m_decimals = integerParameter(m_parameters, "decimals", 0);
    m_divisor = powerOfTen(m_digits);
    const QJsonValue opening = m_globals.value(QStringLiteral("gsw_psnal"));
    // Journal rows whose vnal equals this text are summed apart as opening amounts in balance().
    m_opening = aopBlank(opening) ? QStringLiteral("PS") : aopText(opening);

    // Needs m_journalRows, filled above, and must run before any expression can reach balance().
    indexJournal();

    aopPrepareRuntime(m_rt);
    ZuvContext& cx = m_rt.context();
    cx.put(QStringLiteral("I_AOP"), ZuvValue(m_form));
    cx.put(QStringLiteral("I_DOD"), ZuvValue(m_from));
    cx.put(QStringLiteral("I_DDO"), ZuvValue(m_to));
    cx.put(QStringLiteral("SW_DTNAL"), ZuvValue(m_byNalog));
    cx.put(QStringLiteral("I_BRCIF"), ZuvValue(ZuvNumber::fromInt(m_digits)));
    cx.put(QStringLiteral("BR_DEC"), ZuvValue(ZuvNumber::fromInt(m_decimals)));
    cx.put(QStringLiteral("I_PP"), ZuvValue(aopText(m_parameters.value(QStringLiteral("subanal")))));
    cx.put(QStringLiteral("I_MAG"), ZuvValue(aopText(m_parameters.value(QStringLiteral("sifoj")))));
    for (auto it = m_globals.begin(); it != m_globals.end(); ++it)
        cx.put(it.key(), ZuvValue::fromVariant(it.value().toVariant()));

    // KN(account, kind, units, sub, by value date, condition) exposes balance() to expressions.
    // The result is unscaled; evaluateLine() divides it when the expression returns it as a
    // number. The kind defaults to "S", and an omitted subanalytics stays nullopt so that
    // balance() falls back to the run's parameter.
    m_rt.registerFunction(QStringLiteral("KN"), [this](ZuvRuntime&, const ZuvArgs& a) {
        const QString account = valueText(a.arg(0));
        const QString kind = a.has(1) ? valueText(a.arg(1)) : QStringLiteral("S");
        const ZuvValue units = a.arg(2);
        std::optional<QString> sub;
        if (a.has(3))
            sub = valueText(a.arg(3));
        const bool byVal = a.has(4) && a.arg(4).isLogical() && a.arg(4).logical();
        const QString condition = a.has(5) ? valueText(a.arg(5)) : QString();
        return ZuvValue(balance(account, kind, units, sub, byVal, condition));
    });
    // Reads arguments 0, 2 and 5 as reference, units and subanalytics and ignores the positions
    // between them. The result comes from calculate(), so it is already in the form's scale, and a
    // cycle that passes through an expression is caught by the same guard.
    ZuvFunction aopCall = [this](ZuvRuntime&, const ZuvArgs& a) {
        std::optional<QString> sub;
        if (a.has(5))
            sub = valueText(a.arg(5));
        return ZuvValue(calculate(valueText(a.arg(0)), a.arg(2), sub));
    };
    m_rt.registerFunction(QStringLiteral("RACUN_AOP"), aopCall);
    m_rt.registerFunction(QStringLiteral("R_AOP"), aopCall);
}

ZuvAopCalculation::~ZuvAopCalculation() = default;

// Parses the journal once and sorts indices instead of rows, so m_journal[i] keeps matching
// m_journalRows[i]; balance() relies on that to evaluate a condition on the raw row.
void ZuvAopCalculation::indexJournal()
{
    m_journal.clear();
    m_journal.reserve(m_journalRows.size());
    for (const QJsonObject& row : m_journalRows) {
        Entry e;
        e.konto = aopText(row.value(QStringLiteral("konto")));
        e.kontoTrimmed = rtrim(e.konto);
        e.sifoj = rtrim(aopText(row.value(QStringLiteral("sifoj"))));
        e.subanal = rtrim(aopText(row.value(QStringLiteral("subanal"))));
        e.vnal = rtrim(aopText(row.value(QStringLiteral("vnal"))));
        e.dug = aopNumber(row.value(QStringLiteral("dug")));
        e.pot = aopNumber(row.value(QStringLiteral("pot")));
        e.datum = isoDate(aopText(row.value(QStringLiteral("datum"))));
        e.datnal = isoDate(aopText(row.value(QStringLiteral("aop_datnal"))));
        e.datval = isoDate(aopText(row.value(QStringLiteral("datval"))));
        m_journal.push_back(std::move(e));
    }
    m_byAccount.resize(m_journal.size());
    for (size_t i = 0; i < m_journal.size(); ++i)
        m_byAccount[i] = static_cast<int>(i);
    // Sorting by the untrimmed account puts all accounts with a common prefix next to each other,
    // which lets balance() jump to the first one and stop at the first mismatch.
    std::stable_sort(m_byAccount.begin(), m_byAccount.end(),
                     [&](int a, int b) { return m_journal[size_t(a)].konto < m_journal[size_t(b)].konto; });
}

// Types a field by its name before looking at its JSON type, so an amount stored as the text
// "150.00" reaches expressions as a number while an account such as "2040" stays a text. A field
// starting with "dat" becomes a date, or an empty value when it does not parse.
ZuvValue ZuvAopCalculation::runtimeValue(const QString& field, const QJsonValue& value)
{
    static const QSet<QString> amounts{QStringLiteral("dug"),   QStringLiteral("pot"),   QStringLiteral("vdug"),
                                       QStringLiteral("vpot"),  QStringLiteral("rbr"),   QStringLiteral("cena1"),
                                       QStringLiteral("cena2"), QStringLiteral("cenap")};
    const QString name = field.toLower();
    if (amounts.contains(name))
        return ZuvValue(aopNumber(value));
    if (name.startsWith(u"dat") && !value.isNull() && !value.isUndefined()) {
        const QDate d = isoDate(aopText(value));
        return d.isValid() ? ZuvValue(d) : ZuvValue();
    }
    switch (value.type()) {
    case QJsonValue::String:
        return ZuvValue(value.toString());
    case QJsonValue::Bool:
        return ZuvValue(value.toBool());
    case QJsonValue::Double:
        return ZuvValue(ZuvNumber::fromDouble(value.toDouble()));
    case QJsonValue::Array:
    case QJsonValue::Object:
        return ZuvValue::fromVariant(value.toVariant());
    default:
        return ZuvValue();
    }
}

ZuvRecord ZuvAopCalculation::recordOf(const QJsonObject& row) const
{
    std::vector<ZuvRecordData::Field> fields;
    fields.reserve(static_cast<size_t>(row.size()));
    // Field names are put in upper case for the record; runtimeValue() folds case itself, so it
    // can take the original key.
    for (auto it = row.begin(); it != row.end(); ++it)
        fields.emplace_back(it.key().toUpper(), runtimeValue(it.key(), it.value()));
    return zuvNewRecord(std::move(fields));
}

// Resolves which units a calculation covers: an explicit array first, then the units of the chosen
// center, then a single code. An empty result means no restriction to balance(), except under a
// center, where it triggers the separate rule for a center without units.
QStringList ZuvAopCalculation::unitList(const ZuvValue& oj) const
{
    QStringList out;
    if (oj.isArray()) {
        for (const ZuvValue& v : oj.array()->items)
            out.append(valueText(v));
        return out;
    }
    const QString center = aopText(m_parameters.value(QStringLiteral("center")));
    if (oj.isNil() && !trimSpacesRight(center).isEmpty()) {
        for (const QJsonObject& c : m_centers) {
            if (aopText(c.value(QStringLiteral("tip"))) == u"*" && aopText(c.value(QStringLiteral("sifra"))) == center)
                out.append(aopText(c.value(QStringLiteral("sifoj"))));
        }
        return out;
    }
    const QString code = oj.isNil() ? aopText(m_parameters.value(QStringLiteral("sifoj"))) : valueText(oj);
    if (!trimSpacesRight(code).isEmpty())
        out.append(code);
    return out;
}

ZuvNumber ZuvAopCalculation::balance(const QString& accountText, const QString& kind, const ZuvValue& oj,
                                     const std::optional<QString>& subArg, bool byVal, const QString& condition)
{
    QStringList units = unitList(oj);
    for (QString& u : units)
        u = rtrim(u);
    const QString sub = rtrim(subArg ? *subArg : aopText(m_parameters.value(QStringLiteral("subanal"))));
    const QString center = aopText(m_parameters.value(QStringLiteral("center")));
    // An absent units argument under a whole without units selects other rows than an empty list.
    const bool wholeRule = oj.isNil() && !trimSpacesRight(center).isEmpty() && units.isEmpty();
    // Control characters separate the parts so that neighbouring texts cannot run together:
    // account "20" with kind "1" and account "2" with kind "01" get different keys. Each argument
    // that changes the result must be part of this key; the period and the journal stay fixed for
    // the object.
    const QChar sep(0x1f);
    const QString key = accountText + sep + kind + sep + (wholeRule ? u'W' : u'L') + units.join(QChar(0x1e)) + sep
                        + sub + sep + (byVal ? u'1' : u'0') + sep + condition;
    if (auto it = m_cache.constFind(key); it != m_cache.constEnd())
        return *it;

    QString account = accountText;
    // "201" takes in 201, 2010 and 2011, while "201#" takes only 201. In the exact case trailing
    // spaces are cut from the prefix as well, so that an account stored without them is still
    // found.
    const bool exact = account.endsWith(u'#');
    if (exact)
        account.chop(1);
    const QString prefix = exact ? rtrim(account) : account;
    const QString wanted = rtrim(account);

    // For a center without units, the rows wanted are those whose unit belongs to no center row
    // marked "*", so those units are gathered here for exclusion.
    QSet<QString> unitsInWholes;
    if (wholeRule) {
        for (const QJsonObject& c : m_centers) {
            if (aopText(c.value(QStringLiteral("tip"))) == u"*")
                unitsInWholes.insert(rtrim(aopText(c.value(QStringLiteral("sifoj")))));
        }
    }

    ZuvNumber openDebit = ZuvNumber::fromInt(0), openCredit = openDebit, debit = openDebit, credit = openDebit;
    // Binary search for the first account not below the prefix. An empty prefix starts at the
    // beginning and matches every row.
    auto first = std::lower_bound(m_byAccount.begin(), m_byAccount.end(), prefix,
                                  [&](int i, const QString& p) { return m_journal[size_t(i)].konto < p; });
    std::int64_t visited = 0;
    for (auto it = first; it != m_byAccount.end(); ++it) {
        const Entry& e = m_journal[size_t(*it)];
        if (!e.konto.startsWith(prefix))
            break;
        // A stop is noticed and the host breathes every slice of rows visited, whatever they pass.
        if (++visited % kScanSlice == 0)
            m_rt.yieldToHost();
        if (exact && e.kontoTrimmed != wanted)
            continue;
        if (!units.isEmpty() && !units.contains(e.sifoj))
            continue;
        if (wholeRule && unitsInWholes.contains(e.sifoj))
            continue;
        if (!sub.isEmpty() && sub != e.subanal)
            continue;
        // The value date, when asked for, takes precedence over the m_byNalog choice. Both ends of
        // the period are included.
        const QDate& d = byVal ? e.datval : (m_byNalog ? e.datnal : e.datum);
        if (!d.isValid() || d < m_from || d > m_to)
            continue;
        // The condition comes last because it builds a record and runs the interpreter for each
        // row that passed the cheaper filters.
        if (!condition.isEmpty()) {
            RowScope scope(m_rt, recordOf(m_journalRows[size_t(*it)]));
            if (!ZuvRuntime::truth(m_rt.expression(condition)))
                continue;
        }
        if (e.vnal == m_opening) {
            openDebit = openDebit + e.dug;
            openCredit = openCredit + e.pot;
        } else {
            debit = debit + e.dug;
            credit = credit + e.pot;
        }
    }
    m_rowsScanned += visited;

    const ZuvNumber zero = ZuvNumber::fromInt(0);
    // With opening 100 debit and 30 credit, and turnover 50 debit and 200 credit, the net is 100 -
    // 30 + 50 - 200 = -80. Kind "1" then gives 0, "2" gives 80, "S" gives -80, "D" 50, "P" 200,
    // "3" 70, "4" 100 and "5" 30.
    const ZuvNumber net = openDebit - openCredit + debit - credit;
    ZuvNumber result;
    if (kind == u"1")
        result = net > zero ? net : zero;
    else if (kind == u"2")
        result = net < zero ? -net : zero;
    else if (kind == u"S")
        result = net;
    else if (kind == u"D")
        result = debit;
    else if (kind == u"P")
        result = credit;
    else if (kind == u"3")
        result = (openDebit - openCredit).abs();
    else if (kind == u"4")
        result = openDebit;
    else if (kind == u"5")
        result = openCredit;
    else
        throw ZuvError(QStringLiteral("Nepoznat AOP tip ") + kind);
    // Reached only with a known kind and a completed scan, so an error or a stop leaves nothing in
    // the cache.
    m_cache.insert(key, result);
    return result;
}

// Brings references to one shape of at least six characters: "1001" becomes "1001- ", "12" becomes
// "12  - ", and "1001-2" is left as it is. Both sides of a comparison of references must go
// through it.
QString ZuvAopCalculation::aopReference(const QString& reference)
{
    QString r = reference;
    if (!r.contains(u'-')) {
        if (r.size() < 4)
            r += QString(4 - r.size(), QLatin1Char(' '));
        r += QStringLiteral("- ");
    }
    if (r.size() < 6)
        r += QString(6 - r.size(), QLatin1Char(' '));
    return r;
}

std::vector<int> ZuvAopCalculation::positions() const
{
    std::vector<int> out;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const QJsonObject& r = m_rows[i];
        if (aopText(r.value(QStringLiteral("tip"))) == u"*" && aopText(r.value(QStringLiteral("sifra"))).startsWith(m_form))
            out.push_back(static_cast<int>(i));
    }
    return out;
}

std::vector<int> ZuvAopCalculation::definitions(int positionIndex) const
{
    const QString code = aopText(m_rows[size_t(positionIndex)].value(QStringLiteral("sifra")));
    std::vector<std::pair<ZuvNumber, int>> lines;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const QJsonObject& r = m_rows[i];
        if (rtrim(aopText(r.value(QStringLiteral("tip")))) == u"Z" && aopSame(aopText(r.value(QStringLiteral("sifra"))), code))
            lines.emplace_back(aopNumber(r.value(QStringLiteral("rbr"))), static_cast<int>(i));
    }
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<int> out;
    out.reserve(lines.size());
    for (const auto& l : lines)
        out.push_back(l.second);
    return out;
}

ZuvNumber ZuvAopCalculation::scaled(const ZuvNumber& amount) const
{
    // Divides first and rounds once: 1234567 with 3 digits and 0 decimals becomes 1234.567 and
    // then 1235.
    return (amount / m_divisor).round(m_decimals);
}

// Returns a position's amount, calculating it on first use and reading it from its row afterwards.
// The mark does not record units or subanalytics, so a position already marked returns its stored
// amount whatever oj and sub are.
ZuvNumber ZuvAopCalculation::calculate(const QString& referenceText, const ZuvValue& oj, const std::optional<QString>& sub)
{
    QString reference = referenceText;
    const bool previous = reference.startsWith(u'P');
    if (previous)
        reference.remove(0, 1);
    const QString normalized = aopReference(reference);
    const QString code = m_form + normalized;

    int found = -1;
    for (int i : positions()) {
        if (aopSame(aopText(m_rows[size_t(i)].value(QStringLiteral("sifra"))), code)) {
            found = i;
            break;
        }
    }
    // The reference is not in this form, so rows of other forms are searched by the code after its
    // first two characters. Nothing is calculated there: a marked row gives its stored amount, and
    // an unmarked or unknown one counts as 0.
    if (found < 0) {
        for (const QJsonObject& r : m_rows) {
            if (aopText(r.value(QStringLiteral("tip"))) != u"*")
                continue;
            if (!aopSame(QStringView(aopText(r.value(QStringLiteral("sifra")))).mid(2), normalized))
                continue;
            if (!aopMarked(r.value(QStringLiteral("lkp_1"))))
                return ZuvNumber::fromInt(0);
            return aopNumber(r.value(previous ? QStringLiteral("cenap") : QStringLiteral("cena1")));
        }
        return ZuvNumber::fromInt(0);
    }
    QJsonObject& position = m_rows[size_t(found)];
    // The previous amount is read as stored, ahead of the cycle check, so a position may refer to
    // its own earlier value through "P".
    if (previous)
        return aopNumber(position.value(QStringLiteral("cenap")));
    const QJsonValue mark = position.value(QStringLiteral("lkp_1"));
    if (mark.isBool() && mark.toBool())
        return aopNumber(position.value(QStringLiteral("cena1")));

    const QString id = aopText(position.value(QStringLiteral("auto")));
    const QString sifra = aopText(position.value(QStringLiteral("sifra")));
    // If 1001 needs 1002 and 1002 needs 1001, the second request for 1001 finds it unmarked but in
    // progress and stops here instead of recursing without end.
    if (m_inProgress.contains(id))
        throw ZuvError(QStringLiteral("Kružna AOP definicija: ") + sifra);
    m_inProgress.insert(id);
    ZuvNumber sum = ZuvNumber::fromInt(0);
    try {
        bool ended = false;
        for (int line : definitions(found)) {
            evaluateLine(found, line, sum, ended, oj, sub);
            if (ended)
                break;
        }
    } catch (...) {
        // The id is removed on failure too, otherwise a later call for this position would be
        // reported as circular.
        m_inProgress.remove(id);
        throw;
    }
    // A negative sum is stored as 0, and every reader gets the stored value, the first caller too:
    // the figures never depend on which position happened to be reached first.
    const ZuvNumber stored = sum.sign() < 0 ? ZuvNumber::fromInt(0) : sum;
    QJsonObject& p = m_rows[size_t(found)];
    p.insert(QStringLiteral("cena1"), stored.toString());
    p.insert(QStringLiteral("lkp_1"), true);
    m_inProgress.remove(id);
    return stored;
}

void ZuvAopCalculation::evaluateLine(int position, int lineIndex, ZuvNumber& sum, bool& ended, const ZuvValue& oj,
                                     const std::optional<QString>& sub)
{
    const QString sifra = aopText(m_rows[size_t(position)].value(QStringLiteral("sifra")));
    // A copy, because store() and nested calculations write to m_rows while this line is being
    // read.
    const QJsonObject line = m_rows[size_t(lineIndex)];
    if (m_progress)
        m_progress(QStringLiteral("Obračun AOP ") + sifra + QStringLiteral(" / stavka ")
                   + aopText(line.value(QStringLiteral("rbr"))));
    // Every line is a point where the host breathes and a stop is noticed.
    m_rt.yieldToHost();
    // Writes to the live row, not to the copy. Lines that return without calling it keep the "0"
    // that run() set.
    auto store = [&](const QString& value) {
        QJsonObject& target = m_rows[size_t(lineIndex)];
        target.insert(QStringLiteral("cena1"), value);
        target.insert(QStringLiteral("lkp_1"), true);
    };
    const bool minus = aopText(line.value(QStringLiteral("tel"))).trimmed() == u"-";

    // Stays in force until the method returns, so both the condition and the expression see this
    // line's fields.
    RowScope scope(m_rt, recordOf(line));
    const QJsonValue condition = line.value(QStringLiteral("zirorac"));
    if (!aopBlank(condition) && !ZuvRuntime::truth(m_rt.expression(aopText(condition))))
        return;
    const QJsonValue expression = line.value(QStringLiteral("adresa"));
    if (!aopBlank(expression)) {
        const ZuvValue result = m_rt.expression(aopText(expression));
        if (result.isNumber()) {
            // An expression yields unscaled units and is rounded before and after the division:
            // 1234567.4 becomes 1234567, then 1234.567, then 1235.
            ZuvNumber value = (result.number().round(m_decimals) / m_divisor).round(m_decimals);
            if (minus)
                value = -value;
            sum = sum + value;
            store(value.toString());
            return;
        }
        // False drops the line. Any other result that is not a number, such as true, acts as a
        // passed test and lets the definition below supply the amount.
        if (result.isLogical() && !result.logical())
            return;
    }

    const QString definition = aopText(line.value(QStringLiteral("fax")));
    const QRegularExpressionMatch m = definitionPattern().match(definition);
    if (!m.hasMatch())
        throw ZuvError(QStringLiteral("Neispravna AOP definicija ") + definition);
    const QString kind = m.captured(1);
    const QString operand = m.captured(2);
    const QString mark = m.captured(3);

    ZuvValue lineOj = oj;
    const QJsonValue regbr = line.value(QStringLiteral("regbr"));
    if (!aopBlank(regbr)) {
        const QString unit = aopText(regbr);
        const QStringList report = unitList(oj);
        // A line bound to one unit counts only if the report covers that unit; an empty report
        // list covers all of them. From here on the line's own unit replaces the report's.
        if (!report.isEmpty()
            && std::none_of(report.begin(), report.end(), [&](const QString& u) { return aopSame(u, unit); })) {
            store(QStringLiteral("0"));
            return;
        }
        lineOj = ZuvValue(unit);
    }

    const QString reportSub = sub ? *sub : aopText(m_parameters.value(QStringLiteral("subanal")));
    // Deliberately an empty text and not nullopt: empty means no subanalytics filter, while
    // nullopt would make balance() fall back to the run's parameter.
    std::optional<QString> lineSub = QString();
    const QJsonValue matbr = line.value(QStringLiteral("matbr"));
    if (!aopBlank(matbr)) {
        const QString filter = aopText(matbr);
        const QString t = filter.trimmed();
        if (t == u"*") {
            // Three forms are told apart: "*" filters by the report's code, "*123" lets the line
            // count only when the report's code is blank or 123 but does not filter the amounts,
            // and "123" filters by that code.
            lineSub = reportSub;
        } else if (t.startsWith(u'*')) {
            const QString code = t.mid(1).trimmed();
            if (!trimSpacesRight(reportSub).isEmpty() && !aopSame(reportSub, code)) {
                store(QStringLiteral("0"));
                return;
            }
        } else {
            lineSub = filter;
        }
    }

    ZuvNumber value;
    if (kind == u"A") {
        const QString own = aopReference(sifra.mid(m_form.size()));
        // A line that refers to its own position ends the list: later lines are not evaluated and
        // the sum so far stands. "P1001" inside 1001 does not match here, because the prefix
        // survives normalization.
        if (aopSame(aopReference(operand), own)) {
            ended = true;
            return;
        }
        value = calculate(operand, lineOj, lineSub);
    } else {
        // Mark "A" asks for the exact account by adding "#"; any other mark leaves the operand a
        // prefix.
        ZuvNumber b = balance(mark == u"A" ? operand + u'#' : operand, kind, lineOj, lineSub);
        // Kind "S" enters as a magnitude, so the sign comes only from the line's own minus,
        // applied after scaling: a balance of -80 adds 80, or subtracts 80 on a minus line.
        if (kind == u"S" && b.sign() < 0)
            b = -b;
        value = scaled(b);
    }
    if (minus)
        value = -value;
    sum = sum + value;
    // An "A" line adds its amount to the sum but stores "0" in its own row.
    store(kind == u"A" ? QStringLiteral("0") : value.toString());
}

QJsonArray ZuvAopCalculation::run()
{
    auto ofForm = [&](const QJsonObject& r) {
        const QString tip = rtrim(aopText(r.value(QStringLiteral("tip"))));
        return (tip == u"*" || tip == u"Z") && aopText(r.value(QStringLiteral("sifra"))).startsWith(m_form);
    };
    // The mark is written as a boolean because calculate() accepts only a JSON true for rows of
    // this form; stale marks of other types are replaced here.
    auto reset = [&](QJsonObject& r) {
        r.insert(QStringLiteral("cena1"), QStringLiteral("0"));
        r.insert(QStringLiteral("lkp_1"), false);
    };
    for (QJsonObject& r : m_rows) {
        if (ofForm(r))
            reset(r);
    }
    std::vector<int> order = positions();
    // Fixes the calculation order by code, whatever the order of the snapshot. It matters because
    // the first calculation of a position sets its stored amount.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return aopText(m_rows[size_t(a)].value(QStringLiteral("sifra"))) < aopText(m_rows[size_t(b)].value(QStringLiteral("sifra")));
    });
    for (int p : order)
        calculate(aopText(m_rows[size_t(p)].value(QStringLiteral("sifra"))).mid(m_form.size()));
    // Positions built purely from other positions are cleared for a second pass. All are cleared
    // before any is recalculated, so none can pick up a first-pass total of another. A position
    // without lines qualifies too, since all_of is true on an empty list, and comes out as 0
    // again.
    for (int p : order) {
        const std::vector<int> lines = definitions(p);
        const bool onlyPositions = std::all_of(lines.begin(), lines.end(), [&](int l) {
            return aopText(m_rows[size_t(l)].value(QStringLiteral("fax"))).startsWith(u"A-");
        });
        if (onlyPositions)
            reset(m_rows[size_t(p)]);
    }
    for (int p : order) {
        const QJsonValue mark = m_rows[size_t(p)].value(QStringLiteral("lkp_1"));
        // Skips positions kept from the first pass and those already recalculated through a
        // reference from an earlier one.
        if (!(mark.isBool() && mark.toBool()))
            calculate(aopText(m_rows[size_t(p)].value(QStringLiteral("sifra"))).mid(m_form.size()));
    }
    QJsonArray changes;
    // Results follow the snapshot's row order, not the calculation order, and cover definition
    // lines as well as positions.
    for (const QJsonObject& r : m_rows) {
        if (!ofForm(r))
            continue;
        const QJsonValue c = r.value(QStringLiteral("cena1"));
        changes.append(QJsonObject{{QStringLiteral("auto"), r.value(QStringLiteral("auto"))},
                                   {QStringLiteral("cena1"), aopBlank(c) ? QStringLiteral("0") : aopText(c)}});
    }
    return changes;
}

} // namespace zuv::aop
