/*
 * Turns a list of parameter definitions into form fields, asks for their values and stores the
 * answers as variables of the runtime's context. The constructor registers SETPARAM_I, whose
 * handler setParam first resets the variables, then has fields build the descriptions, and then
 * loops over question, decoding and checks until the answer passes or is cancelled. A description
 * is a QVariantMap that travels through the whole path: the builders fill it, the question carries
 * it out, and decode and the checks read their rules back from it. The order matters, because a
 * field takes its initial value, and often its type and width, from the variable's current
 * content.
 */
#include "legacy/reports/zuv_parameters.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/layout/zuv_display.h"
#include "legacy/layout/zuv_frp_prepared.h"
#include "legacy/reports/zuv_local_control.h"

#include <QRegularExpression>

#include <optional>

namespace zuv {

namespace {

// Key of the variable name in a field description. Answers and errors are keyed by the same name,
// and the stored variable carries it too.
const QString kName = QStringLiteral("name");

// Gives the initial text of a form field. A bool has no text here because field sends a real true
// or false for it instead.
QString showValue(const ZuvValue& value, const QString& type)
{
    if (type == QLatin1String("bool"))
        return QString();
    if (value.isDate())
        return value.date().toString(QStringLiteral("dd.MM.yyyy"));
    // A missing value and an empty date both show as a blank field, which decode turns back into
    // an empty date when the field is a date.
    if (value.isNil() || value.isEmptyDate())
        return QString();
    return zuvValueText(value);
}

// The digits of a whole number without its leading zeros, and its sign; none for any other text.
std::optional<std::pair<bool, QStringView>> wholeNumber(QStringView text)
{
    // The result is a view into the caller's string, so that string must outlive it. Traced: "
    // +007 " gives {false, "7"}, "-12" gives {true, "12"}, and "1.5" gives nothing because the
    // point is no digit.
    text = text.trimmed();
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'-' || text.front() == u'+')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    // Catches blank text as well as a lone sign, neither of which is a number.
    if (text.isEmpty())
        return std::nullopt;
    // The digits stay text and are never converted, so a number of any length can be compared
    // without overflow.
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    // Stops at the last digit, so "000" becomes "0" and not an empty text.
    while (text.size() > 1 && text.front() == u'0')
        text = text.mid(1);
    // -0 and 0 are one number.
    return std::pair{negative && text != u"0", text};
}

// The code lists a one-letter definition (or a TEST_F2.. check) chooses from.
const QHash<QString, QString>& lookupCodes()
{
    // Maps a definition code to the name of its code list. Several codes may share one list, as M
    // and O do. The keys are upper case, so callers convert the code first.
    static const QHash<QString, QString> codes = {
        {QStringLiteral("R"), QStringLiteral("S_ROBA")}, {QStringLiteral("M"), QStringLiteral("S_MAG")},
        {QStringLiteral("O"), QStringLiteral("S_MAG")},  {QStringLiteral("P"), QStringLiteral("S_PP")},
        {QStringLiteral("K"), QStringLiteral("S_KP")},   {QStringLiteral("GS"), QStringLiteral("S_GS")},
        {QStringLiteral("SD"), QStringLiteral("S_SD")},  {QStringLiteral("KL"), QStringLiteral("S_KL")},
        {QStringLiteral("KS"), QStringLiteral("S_KS")},  {QStringLiteral("ZR"), QStringLiteral("S_ZR")},
        {QStringLiteral("AOP"), QStringLiteral("S_AOP")}};
    return codes;
}

// A field checked by TEST_F2GS(...) and the like chooses from that check's code list.
void insertLookupOfValidation(QVariantMap& f, const QString& validation)
{
    // The first check found decides the list, in the order written here. The word boundary and the
    // bracket make sure a call is matched and not part of a longer name; a condition without such
    // a call leaves the field without a lookup.
    for (const char* test : {"GS", "SD", "KL", "KS", "ZR", "AOP"}) {
        const QRegularExpression call(QStringLiteral("\\bTEST_F2%1\\s*\\(").arg(QLatin1String(test)), QRegularExpression::CaseInsensitiveOption);
        if (call.match(validation).hasMatch()) {
            f.insert(QStringLiteral("lookup"), lookupCodes().value(QLatin1String(test)));
            return;
        }
    }
}

// Names must be distinct because answers, errors and stored variables are keyed by them. Different
// codes can collide: P2 and S2 both produce I_PP and I_PP2, so using them together is refused.
void requireDistinctNames(const QList<QVariantMap>& result)
{
    QSet<QString> names;
    for (const QVariantMap& f : result) {
        const QString name = f.value(kName).toString();
        if (names.contains(name))
            throw ZuvError(QStringLiteral("SetParam_I: ponovljeno polje"));
        names.insert(name);
    }
}

// A partner field follows the first group of subanalytics and the first account of the form.
void linkPartnerFields(QList<QVariantMap>& result)
{
    // Returns the name of the first field that chooses from the given list, or an empty text when
    // the form has none.
    auto firstWith = [&result](const char* lookup) -> QString {
        for (const QVariantMap& f : result)
            if (f.value(QStringLiteral("lookup")).toString() == QLatin1String(lookup))
                return f.value(kName).toString();
        return {};
    };
    const QString group = firstWith("S_GS");
    const QString account = firstWith("S_KP");
    for (QVariantMap& f : result) {
        if (f.value(QStringLiteral("lookup")).toString() != QLatin1String("S_PP"))
            continue;
        if (!group.isEmpty()) {
            f.insert(QStringLiteral("group_from"), group);
            f.insert(QStringLiteral("depends_on"), group);
        }
        // Runs after the group so that the account wins: insert replaces an existing depends_on.
        // With I_GS and I_KN both on the form, a partner field keeps group_from I_GS and
        // account_from I_KN, but depends_on ends as I_KN.
        if (!account.isEmpty()) {
            f.insert(QStringLiteral("account_from"), account);
            f.insert(QStringLiteral("depends_on"), account);
        }
    }
}

} // namespace

bool zuvRangeEndBelowStart(const QString& to, const QString& from)
{
    const auto a = wholeNumber(to);
    const auto b = wholeNumber(from);
    // One text that is no whole number is enough to compare both as plain text: "10A" lies below
    // "7" because the character 1 comes before 7.
    if (!a || !b)
        return to < from;
    // With different signs the end is below the start exactly when the end is the negative one.
    if (a->first != b->first)
        return a->first;
    // Digits without leading zeros: the shorter is the smaller, else the first differing digit.
    const bool magnitudeBelow = a->second.size() != b->second.size() ? a->second.size() < b->second.size()
                                                                     : a->second.compare(b->second) < 0;
    // Equality is tested separately because negating the magnitude comparison for negative numbers
    // would otherwise call -5 below -5. For -5 and -3 the magnitude 5 is not below 3, so the
    // result is true: -5 lies below -3.
    const bool equal = a->second == b->second;
    return !equal && (a->first ? !magnitudeBelow : magnitudeBelow);
}

ZuvParameters::ZuvParameters(ZuvRuntime& runtime, ZuvLocalControl* control,
                             std::vector<std::pair<QString, ZuvValue>> parameterDefaults, std::function<void()> onReset, Ask ask)
    : m_runtime(runtime)
    , m_control(control)
    , m_defaults(std::move(parameterDefaults))
    , m_onReset(std::move(onReset))
    , m_ask(std::move(ask))
{
    // The handlers registered here capture this object, so it must stay alive for as long as the
    // runtime can call them.
    runtime.registerFunction(QStringLiteral("SETPARAM_I"), [this](ZuvRuntime&, const ZuvArgs& a) { return setParam(a.list()); });
    const struct { const char* name; const char* table; bool tip; } tests[] = {
        {"TEST_F2GS", "S_GS", false}, {"TEST_F2SD", "S_SD", false}, {"TEST_F2KL", "S_KL", true},
        {"TEST_F2KS", "S_KS", true},  {"TEST_F2ZR", "S_ZR", true},  {"TEST_F2AOP", "S_AOP", true}};
    for (const auto& t : tests) {
        const QString name = QLatin1String(t.name);
        // A function the runtime already has under this name is kept, so the generic check is only
        // a fallback.
        if (runtime.hasFunction(name))
            continue;
        const QString table = QLatin1String(t.table);
        const bool tip = t.tip;
        runtime.registerFunction(name, [this, table, tip](ZuvRuntime& rt, const ZuvArgs& a) {
            // The check receives the name of a variable as text, not its value, and looks the
            // value up itself.
            if (a.size() < 1 || !a.at(0).isText())
                throw ZuvError(QStringLiteral("Nedostaje ime promenljive"));
            // A variable that is absent or nil is searched as an empty text.
            const ZuvValue value = get(a.at(0).text().toUpper(), ZuvValue(QString()));
            auto search = [&](const std::optional<QString>& tipValue) {
                // The search key is an array of {column, value} pairs: SIFRA alone, or SIFRA
                // together with TIP for the tables marked with tip.
                ZuvList key{ZuvValue(zuvNewArray({ZuvValue("SIFRA"), value}))};
                if (tipValue)
                    key.push_back(ZuvValue(zuvNewArray({ZuvValue("TIP"), ZuvValue(*tipValue)})));
                return rt.call(QStringLiteral("SRCH_FLD"), {ZuvValue(table), ZuvValue(zuvNewArray(key)), ZuvValue(".T."), ZuvValue(),
                                                            ZuvValue(), ZuvValue(false)});
            };
            // Tables with a TIP column are searched first with a single blank as TIP and, if that
            // finds nothing, again with an empty text. The other tables are searched once, without
            // TIP.
            ZuvValue found = search(tip ? std::optional<QString>(QStringLiteral(" ")) : std::nullopt);
            if (tip && !ZuvRuntime::truth(found))
                found = search(QString());
            return ZuvValue(ZuvRuntime::truth(found));
        });
    }
}

// Treats a variable that holds nil like one that does not exist; both give the fallback. This
// matters to setParam, which restores a formerly absent variable as nil.
ZuvValue ZuvParameters::get(const QString& name, const ZuvValue& fallback) const
{
    if (!m_runtime.context().contains(name))
        return fallback;
    const ZuvValue value = m_runtime.context().get(name);
    return value.isNil() ? fallback : value;
}

QVariantMap ZuvParameters::field(const QString& name, const QString& label, const std::optional<QString>& type, bool required,
                                 const QString& validation, const QString& picture)
{
    // The current value supplies the shown value and the width, and also the type when the caller
    // names none. A variable without a value then has no type to offer and is refused, so it must
    // be set before its definition is read.
    const ZuvValue current = get(name);
    QString kind;
    if (type) {
        kind = *type;
    } else {
        switch (current.kind()) {
        case ZuvKind::Text: kind = QStringLiteral("text"); break;
        case ZuvKind::Number: kind = QStringLiteral("number"); break;
        case ZuvKind::Logical: kind = QStringLiteral("bool"); break;
        case ZuvKind::Date:
        case ZuvKind::EmptyDate: kind = QStringLiteral("date"); break;
        default: throw ZuvError(QStringLiteral("SetParam_I: nepoznat tip ") + name);
        }
    }
    QVariantMap f;
    f.insert(kName, name);
    f.insert(QStringLiteral("label"), zuvDisplay(label));
    f.insert(QStringLiteral("type"), kind);
    f.insert(QStringLiteral("required"), required);
    // A bool field gets a real boolean, false when the variable holds something that is not
    // logical.
    if (kind == QLatin1String("bool"))
        f.insert(QStringLiteral("value"), current.isLogical() && current.logical());
    else
        f.insert(QStringLiteral("value"), showValue(current, kind));
    // The length of the current text becomes the width of the answer: a variable holding five
    // blanks gives a field of 5, to which decode pads. 0 means no limit.
    f.insert(QStringLiteral("width"), current.isText() ? int(current.text().size()) : 0);
    // The picture is read for two marks: a picture that is exactly "." locks the field, and a "!"
    // anywhere in it asks for upper case.
    f.insert(QStringLiteral("readonly"), picture == QLatin1String("."));
    f.insert(QStringLiteral("uppercase"), picture.contains(QLatin1Char('!')));
    f.insert(QStringLiteral("validation"), validation);
    f.insert(QStringLiteral("picture"), picture);
    return f;
}

// One short definition ("R2", "K-Y:Konto troška", "NR1T"): its code, the label that replaces the
// standard one, and whether the field may stay empty.
struct ZuvParameters::ShortDefinition
{
    // The definition exactly as given, with its case and blanks. The N labels are cut from it and
    // the error for an unknown code quotes it.
    QString written;
    QString code;
    // Empty when the definition has no label of its own; the standard label is then used.
    QString replacing;
    bool optional = false;
    // Width of an account field, read from the variable LENKONTO, with 8 when that has no value.
    int lenKonto = 8;
};

// A definition written as an array {code, name, label, validation, picture}.
QVariantMap ZuvParameters::expressionField(const QString& text)
{
    // The text is evaluated as an expression, which must yield an array of three to six items.
    // Code, name and label are thus always present.
    const ZuvValue v = m_runtime.expression(text);
    if (!v.isArray() || v.array()->items.size() < 3 || v.array()->items.size() > 6)
        throw ZuvError(QStringLiteral("SetParam_I: neispravna definicija"));
    ZuvList e = v.array()->items;
    // Filling up to six items lets validation and picture be read below even when the definition
    // leaves them out.
    e.resize(6);
    const QString code = zuvValueText(e[0]).toUpper();
    // An empty code is allowed and means that the type follows from the variable's current value.
    // D means a date, and a code from the lookup table means text.
    if (!code.isEmpty() && code != QLatin1String("D") && !lookupCodes().contains(code))
        throw ZuvError(QStringLiteral("SetParam_I: nepodržan tip ") + code);
    const QString name = zuvValueText(e[1]).toUpper();
    const QString validation = zuvValueText(e[3]);
    std::optional<QString> type;
    if (code == QLatin1String("D"))
        type = QStringLiteral("date");
    else if (!code.isEmpty())
        type = QStringLiteral("text");
    QVariantMap f = field(name, zuvValueText(e[2]), type, false, validation, zuvValueText(e[4]));
    // The list named by the code takes precedence; the validation is searched for one only when
    // the code names none.
    if (lookupCodes().contains(code))
        f.insert(QStringLiteral("lookup"), lookupCodes().value(code));
    else
        insertLookupOfValidation(f, validation);
    return f;
}

void ZuvParameters::appendShortFields(const QString& written, QList<QVariantMap>& result)
{
    const QString text = written.trimmed();
    ShortDefinition d;
    d.written = written;
    // Traced for "K-Y:Konto troška": the part before the first colon is K-Y, the label is "Konto
    // troška", and removing the suffix leaves the code K with optional set. Later colons stay in
    // the label, whose case is kept.
    d.code = text.section(QLatin1Char(':'), 0, 0).toUpper();
    d.replacing = text.contains(QLatin1Char(':')) ? text.section(QLatin1Char(':'), 1) : QString();
    if (d.code.endsWith(QLatin1String("-Y"))) {
        d.code.chop(2);
        d.optional = true;
    }
    const ZuvValue lenKontoValue = get(QStringLiteral("LENKONTO"), ZuvValue(8));
    d.lenKonto = int(zuvInteger(lenKontoValue));
    // The order decides codes that fit twice: O2 is a lookup code here, while the O pattern in
    // appendNamedFields would also accept it as a description. The first two methods add nothing
    // when they return false, so the next can try.
    if (appendLookupFields(d, result) || appendOrderFields(d, result))
        return;
    appendNamedFields(d, result);
}

// A code list field, or a from-to pair of them; false when the code is no code list's.
bool ZuvParameters::appendLookupFields(const ShortDefinition& d, QList<QVariantMap>& result)
{
    // A null second name means a single field; otherwise first and second are the two ends of a
    // range. A width of -1 stands for the account length carried by the definition.
    struct Lookup { const char* table; const char* first; const char* second; const char* label; int width; };
    static const QHash<QString, Lookup> kLookups = {
        {QStringLiteral("R"), {"S_ROBA", "I_SOD", nullptr, "Šifra robe", 13}},
        {QStringLiteral("R2"), {"S_ROBA", "I_SOD", "I_SDO", "Šifra robe", 13}},
        {QStringLiteral("O2"), {"S_ROBA", "I_SOD", "I_SDO", "Šifra osnovnog sredstva", 13}},
        {QStringLiteral("K"), {"S_KP", "I_KN", nullptr, "Konto", -1}},
        {QStringLiteral("K2"), {"S_KP", "I_KN", "I_KN2", "Konto", -1}},
        {QStringLiteral("P"), {"S_PP", "I_PP", nullptr, "Poslovni partner", 5}},
        {QStringLiteral("P2"), {"S_PP", "I_PP", "I_PP2", "Poslovni partner", 5}},
        {QStringLiteral("S2"), {"S_PP", "I_PP", "I_PP2", "Poslovni partner", 5}},
        {QStringLiteral("M"), {"S_MAG", "I_MAG", nullptr, "Magacin", 4}},
        {QStringLiteral("M2"), {"S_MAG", "I_MAG", "I_MAG2", "Magacin", 4}},
        {QStringLiteral("GS"), {"S_GS", "I_GS", nullptr, "Grupa subanalitike", 1}},
        {QStringLiteral("SD"), {"S_SD", "I_SD", nullptr, "Standardni dokument", 2}},
        {QStringLiteral("KL"), {"S_KL", "I_KL", nullptr, "Kursna lista", 4}},
        {QStringLiteral("KS"), {"S_KS", "I_KS", nullptr, "Kamatna lista", 2}},
        {QStringLiteral("ZR"), {"S_ZR", "I_ZR", nullptr, "Tekući račun", 2}},
        {QStringLiteral("AOP"), {"S_AOP", "I_AOP", nullptr, "AOP izveštaj", 2}}};
    const auto it = kLookups.constFind(d.code);
    if (it == kLookups.constEnd())
        return false;
    const Lookup& l = *it;
    const QString base = d.replacing.isEmpty() ? QString::fromUtf8(l.label) : d.replacing;
    // GS may stay empty even without the -Y suffix; the other lookup codes are required unless it
    // is given.
    const bool required = !d.optional && d.code != QLatin1String("GS");
    // Builds one end of the pair or the single field. The table's width replaces the one field
    // took from the current value, so it does not depend on what the variable holds.
    auto make = [&](const char* name, const QString& label) {
        QVariantMap f = field(QLatin1String(name), label, QStringLiteral("text"), required);
        f.insert(QStringLiteral("lookup"), QLatin1String(l.table));
        f.insert(QStringLiteral("width"), l.width < 0 ? d.lenKonto : l.width);
        return f;
    };
    // For P2 this gives I_PP labelled "Poslovni partner od" and I_PP2 labelled "Poslovni partner
    // do". The upper field's range_from names I_PP, which is how setParam finds the two values to
    // compare.
    if (l.second) {
        result.append(make(l.first, base + QStringLiteral(" od")));
        QVariantMap upper = make(l.second, base + QStringLiteral(" do"));
        upper.insert(QStringLiteral("range_from"), QLatin1String(l.first));
        result.append(upper);
    } else {
        result.append(make(l.first, base));
    }
    return true;
}

// The kind of a goods or ledger order and its number, or a range of numbers; false for any other code.
bool ZuvParameters::appendOrderFields(const ShortDefinition& d, QList<QVariantMap>& result)
{
    static const QStringList kOrders = {QStringLiteral("NR"), QStringLiteral("NR1"), QStringLiteral("NR1T"),
                                        QStringLiteral("NF"), QStringLiteral("NF1"), QStringLiteral("NF1T")};
    if (!kOrders.contains(d.code))
        return false;
    const bool goods = d.code.startsWith(QLatin1String("NR"));
    const QString prefix = goods ? QStringLiteral("I_R") : QStringLiteral("I_F");
    const QString kindField = prefix + QStringLiteral("VNAL");
    // An order field is locked when the run's defaults contain a value for its variable. The
    // default's name is converted to upper case before comparing, as setParam does when it stores
    // it.
    auto readonly = [this](const QString& name) {
        return std::any_of(m_defaults.begin(), m_defaults.end(), [&name](const auto& p) { return p.first.toUpper() == name; });
    };
    QVariantMap kind = field(kindField, QStringLiteral("Vrsta ") + (goods ? QStringLiteral("robnog") : QStringLiteral("finansijskog"))
                                            + QStringLiteral(" naloga"),
                             QStringLiteral("text"), !d.optional);
    kind.insert(QStringLiteral("width"), 2);
    kind.insert(QStringLiteral("lookup"), goods ? QStringLiteral("R_VNAL") : QStringLiteral("F_VNAL"));
    kind.insert(QStringLiteral("readonly"), readonly(kindField));
    result.append(kind);
    // The number depends on the kind chosen in the field before it, which is why depends_on names
    // that field. A code ending in T sets unofficial_only.
    auto number = [&](const QString& name, const QString& label) {
        QVariantMap f = field(name, label, QStringLiteral("text"), !d.optional);
        f.insert(QStringLiteral("width"), 5);
        f.insert(QStringLiteral("lookup"), goods ? QStringLiteral("R_NALOG") : QStringLiteral("F_NALOG"));
        f.insert(QStringLiteral("depends_on"), kindField);
        f.insert(QStringLiteral("numeric_fallback"), true);
        f.insert(QStringLiteral("unofficial_only"), d.code.endsWith(QLatin1Char('T')));
        f.insert(QStringLiteral("readonly"), readonly(name));
        return f;
    };
    // The two-letter codes NR and NF ask for a range of numbers; the longer ones ask for one
    // number, stored in the variable that is the lower end of the range. NR gives I_RVNAL,
    // I_RNALOD and I_RNALDO, while NR1 gives just the first two.
    if (d.code.size() == 2) {
        QVariantMap lower = number(prefix + QStringLiteral("NALOD"), QStringLiteral("Počev od broja"));
        // The two ends name each other: fill_range points from the lower field to the upper,
        // range_from from the upper back to the lower.
        lower.insert(QStringLiteral("fill_range"), prefix + QStringLiteral("NALDO"));
        QVariantMap upper = number(prefix + QStringLiteral("NALDO"), QStringLiteral("Zaključno sa brojem"));
        upper.insert(QStringLiteral("range_from"), prefix + QStringLiteral("NALOD"));
        result.append(lower);
        result.append(upper);
    } else {
        result.append(number(prefix + QStringLiteral("NALOD"), QStringLiteral("Broj naloga")));
    }
    return true;
}

// The dates, numbers, descriptions and switches of the remaining codes; an unknown code is refused.
void ZuvParameters::appendNamedFields(const ShortDefinition& d, QList<QVariantMap>& result)
{
    const QString& code = d.code;
    auto own = [&](const QString& standard) { return d.replacing.isEmpty() ? standard : d.replacing; };
    // Just the start of the code is matched, so text may follow the digit directly, as in "N3
    // Količina".
    static const QRegularExpression kN(QStringLiteral("^N([1-5])"));
    static const QRegularExpression kO(QStringLiteral("^O([1-3])"));
    const auto n = kN.match(code);
    const auto o = kO.match(code);
    // Both dates of a period are required whatever the suffix says, while the other fields built
    // in this method may stay empty.
    if (code == QLatin1String("D2")) {
        result.append(field(QStringLiteral("I_DOD"), own(QStringLiteral("Period od")), QStringLiteral("date"), true));
        result.append(field(QStringLiteral("I_DDO"), own(QStringLiteral("Period do")), QStringLiteral("date"), true));
    } else if (code == QLatin1String("D")) {
        result.append(field(QStringLiteral("I_DPR"), own(QStringLiteral("Datum preseka")), QStringLiteral("date")));
    } else if (code == QLatin1String("DN")) {
        result.append(field(QStringLiteral("SW_DTNAL"), own(QStringLiteral("Pregled po datumu naloga")), QStringLiteral("bool")));
    } else if (code.startsWith(QLatin1String("NN"))) {
        result.append(field(QStringLiteral("I_N1"), QStringLiteral("Redni broj od"), QStringLiteral("number")));
        result.append(field(QStringLiteral("I_N2"), QStringLiteral("Redni broj do"), QStringLiteral("number")));
    } else if (n.hasMatch()) {
        // The label comes from the definition as written because the code has been converted to
        // upper case. "N3 Količina" gives the variable I_N3 and the label " Količina" with its
        // leading blank; a bare "N3" gives "Broj".
        const QString label = d.written.size() <= 2 ? QStringLiteral("Broj") : d.written.mid(2);
        result.append(field(QStringLiteral("I_N") + n.captured(1), label, QStringLiteral("number")));
    } else if (o.hasMatch()) {
        result.append(field(QStringLiteral("I_O") + o.captured(1), own(QStringLiteral("Opis (%1)").arg(o.captured(1))), QStringLiteral("text")));
    } else {
        static const QHash<QString, std::pair<const char*, const char*>> kOthers = {
            {QStringLiteral("BD"), {"I_BD", "Broj dokumenta"}},      {QStringLiteral("BD2"), {"I_BD2", "Vezni dokument"}},
            {QStringLiteral("SN"), {"I_SINTY", "Sintetički pregled"}}, {QStringLiteral("ND"), {"I_NDY", "Neproknjiženi dokumenti"}},
            {QStringLiteral("PT"), {"PRESEK_ST", "Presek stanja"}},   {QStringLiteral("K0"), {"SW_R_LK0", "Stavke sa nulom"}},
            {QStringLiteral("PS"), {"SALDO_PS", "Početno stanje"}}};
        auto it = kOthers.constFind(code);
        if (it == kOthers.constEnd())
            throw ZuvError(QStringLiteral("SetParam_I: parametar nije podržan: ") + d.written);
        // Of these remaining codes, BD and BD2 are texts and the others are switches.
        const bool isText = code.startsWith(QLatin1String("BD"));
        result.append(field(QLatin1String(it->first), own(QString::fromUtf8(it->second)), isText ? QStringLiteral("text") : QStringLiteral("bool")));
    }
}

QList<QVariantMap> ZuvParameters::fields(const ZuvValue& definitions)
{
    // The list is checked before its elements, so a wrong argument or more than 100 items fails
    // without any definition being evaluated.
    if (!definitions.isArray() || definitions.array()->items.size() > 100)
        throw ZuvError::argument(QStringLiteral("SetParam_I očekuje niz do 100 parametara"));
    QList<QVariantMap> result;
    for (const ZuvValue& element : definitions.array()->items) {
        if (!element.isText())
            throw ZuvError::argument(QStringLiteral("SetParam_I: oznaka mora biti tekst"));
        const QString written = element.text();
        // An opening brace marks a definition that is itself an array expression; other text is a
        // short code, which may add several fields.
        if (written.trimmed().startsWith(QLatin1Char('{')))
            result.append(expressionField(written.trimmed()));
        else
            appendShortFields(written, result);
    }
    // Both steps need the finished list: a duplicate can come from two definitions, and a partner
    // field is linked even when the account or group follows it.
    requireDistinctNames(result);
    linkPartnerFields(result);
    return result;
}

ZuvValue ZuvParameters::decode(const QVariantMap& field, const QVariant& value) const
{
    const QString type = field.value(QStringLiteral("type")).toString();
    // Just a real boolean is accepted. A missing answer arrives as an invalid variant and is
    // refused here, as it is for the text types below.
    if (type == QLatin1String("bool")) {
        if (value.typeId() != QMetaType::Bool)
            throw ZuvError::argument(QStringLiteral("Očekivan odgovor Da/Ne"));
        return ZuvValue(value.toBool());
    }
    if (value.typeId() != QMetaType::QString || value.toString().size() > 10000)
        throw ZuvError(QStringLiteral("Neispravna vrednost"));
    const QString text = value.toString();
    // Blanks alone do not satisfy a required field.
    if (field.value(QStringLiteral("required")).toBool() && text.trimmed().isEmpty())
        throw ZuvError(QStringLiteral("Obavezan unos"));
    if (type == QLatin1String("number")) {
        QString t = text.trimmed();
        // A decimal comma is accepted: "1,5" is parsed as 1.5.
        t.replace(QLatin1Char(','), QLatin1Char('.'));
        try {
            return ZuvValue(ZuvNumber::parse(t));
        } catch (const ZuvNumberError& e) {
            // Turned into a ZuvError so that setParam reports it beside the field like other bad
            // input instead of ending the question.
            throw ZuvError(e.message());
        }
    }
    if (type == QLatin1String("date")) {
        if (text.trimmed().isEmpty())
            return ZuvValue(kZuvEmptyDate);
        // Day and month need two digits and the year four; the final point is optional.
        // "01.02.2024." passes, "1.2.2024" does not.
        static const QRegularExpression kDate(QStringLiteral("^(\\d{2})\\.(\\d{2})\\.(\\d{4})\\.?$"));
        const auto m = kDate.match(text.trimmed());
        if (!m.hasMatch())
            throw ZuvError(QStringLiteral("Unesite datum dd.mm.gggg."));
        const QDate date(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
        // The pattern checks digits alone, so a date such as 30.02.2024 is caught here.
        if (!date.isValid())
            throw ZuvError(QStringLiteral("Neispravan datum"));
        return ZuvValue(date);
    }
    // Values chosen from a list are returned exactly as answered, without trimming, padding or a
    // width check.
    if (field.contains(QStringLiteral("lookup")) || field.contains(QStringLiteral("choices")))
        return ZuvValue(text);
    QString t = text;
    // Trailing blanks are dropped before the length is checked, so a value already padded to its
    // width, or beyond it, still fits. Leading blanks count as content.
    while (!t.isEmpty() && t.back() == QLatin1Char(' '))
        t.chop(1);
    if (field.value(QStringLiteral("uppercase")).toBool())
        t = t.toUpper();
    const int width = field.value(QStringLiteral("width")).toInt();
    if (width < 1)
        return ZuvValue(t);
    if (t.size() > width)
        throw ZuvError(QStringLiteral("Najviše %1 znakova").arg(width));
    // Fixed-width variables keep their length: "ab" in a field of width 3 is stored as "ab ".
    return ZuvValue(t.leftJustified(width, QLatin1Char(' ')));
}

ZuvValue ZuvParameters::setParam(const ZuvList& args)
{
    // Arguments the caller left out read as nil, so the optional ones below need no check of the
    // argument count.
    auto arg = [&args](size_t i) { return i < args.size() ? args[i] : ZuvValue(); };
    ZuvContext& context = m_runtime.context();
    if (!arg(6).isNil())
        throw ZuvError(QStringLiteral("SetParam_I: završni poziv nije podržan"));
    // The reset happens unless the sixth argument is explicitly false; leaving it out resets too.
    if (!(arg(5).isLogical() && !arg(5).logical())) {
        // The names are collected first so that the public variables are not changed while they
        // are being walked.
        QStringList names;
        for (const auto& [name, value] : context.publics())
            if (name.startsWith(QLatin1String("I_")))
                names.append(name);
        for (const QString& name : names)
            context.removePublic(name);
        // The callback runs after the removal and before the defaults. In the other order the
        // removal would delete the values it sets; as it stands, a default overrides a value from
        // the callback.
        if (m_onReset)
            m_onReset();
        for (const auto& [name, value] : m_defaults)
            context.put(name.toUpper(), value);
    }
    if (arg(3).isArray()) {
        for (const ZuvValue& pair : arg(3).array()->items) {
            if (!pair.isArray() || pair.array()->items.size() != 2)
                throw ZuvError(QStringLiteral("Neispravan aDef"));
            // A nil value in a pair leaves the variable as it is.
            if (!pair.array()->items[1].isNil())
                context.put(zuvValueText(pair.array()->items[0]).toUpper(), pair.array()->items[1]);
        }
    }
    // The definitions come from the third argument, or from the first when the third is nil. They
    // are read after the reset and the preset pairs because the fields take their initial values
    // from these variables.
    QList<QVariantMap> descriptions = fields(arg(2).isNil() ? arg(0) : arg(2));
    if (arg(7).isRecord()) {
        for (QVariantMap& f : descriptions) {
            // Entries recorded under a field's name are added to its description and replace those
            // with the same key, so a caller can override what the definition gave.
            const ZuvValue* extra = arg(7).record()->find(f.value(kName).toString());
            if (extra && extra->isRecord())
                for (const auto& [key, value] : extra->record()->fields())
                    f.insert(key, value.toVariant());
        }
    }
    const QString title = arg(4).isNil() ? QStringLiteral("Parametri izveštaja") : zuvDisplay(zuvValueText(arg(4)));
    QVariantMap errors;
    // Each round sends the fields with the errors of the round before. The loop ends on a
    // cancelled question, a passed answer or an exception.
    for (;;) {
        QVariantList fieldList;
        for (const QVariantMap& f : descriptions)
            fieldList.append(f);
        const QVariantMap question{{QStringLiteral("kind"), QStringLiteral("parameters")},
                                   {QStringLiteral("title"), title},
                                   {QStringLiteral("fields"), fieldList},
                                   {QStringLiteral("errors"), errors}};
        // The control is used only when no ask function was given, so it may be null when there is
        // one.
        const QVariant answer = m_ask ? m_ask(question) : m_control->ask(question);
        const QVariantMap map = answer.toMap();
        // Anything but a map, such as an invalid variant, counts as cancelled. The answers are
        // then not stored; EXIT_ESC tells the program why it got false.
        if (answer.typeId() != QMetaType::QVariantMap || map.value(QStringLiteral("cancel")).toBool()) {
            context.put(QStringLiteral("EXIT_ESC"), ZuvValue(true));
            return ZuvValue(false);
        }
        const QVariantMap values = map.value(QStringLiteral("values")).toMap();
        errors.clear();
        std::vector<std::pair<QString, ZuvValue>> decoded;
        // Decoding goes on after a bad field, so that one round reports the errors of the whole
        // form.
        for (QVariantMap& f : descriptions) {
            const QString name = f.value(kName).toString();
            try {
                const ZuvValue v = decode(f, values.value(name));
                // A locked field must come back with its current value. Texts are additionally
                // compared by their content, so two equal texts never count as a change.
                if (f.value(QStringLiteral("readonly")).toBool() && v != get(name) && !(v.isText() && get(name).isText() && v.text() == get(name).text()))
                    errors.insert(name, QStringLiteral("Polje se ne može menjati"));
                decoded.emplace_back(name, v);
            } catch (const ZuvCancelled&) {
                // A cancelled run must leave this method and not become an error beside a field,
                // so it is passed on before the general handler.
                throw;
            } catch (const ZuvError& e) {
                errors.insert(name, e.message());
            }
            // The raw answer becomes the shown value, so a repeated question keeps what was typed,
            // including bad input.
            if (!f.value(QStringLiteral("readonly")).toBool() && values.contains(name))
                f.insert(QStringLiteral("value"), values.value(name));
        }
        auto decodedValue = [&decoded](const QString& name) -> std::optional<ZuvValue> {
            for (const auto& [n, v] : decoded)
                if (n == name)
                    return v;
            return std::nullopt;
        };
        for (const QVariantMap& f : descriptions) {
            const QString lower = f.value(QStringLiteral("range_from")).toString();
            if (lower.isEmpty())
                continue;
            // A field that failed to decode has no value here and already carries its error, so
            // its range is skipped. A blank end leaves the range open on that side.
            const auto up = decodedValue(f.value(kName).toString());
            const auto low = decodedValue(lower);
            if (up && low && up->isText() && low->isText() && !up->text().trimmed().isEmpty() && !low->text().trimmed().isEmpty()
                && zuvRangeEndBelowStart(up->text(), low->text()))
                errors.insert(f.value(kName).toString(), QStringLiteral("Šifra do mora biti veća ili jednaka šifri od"));
        }
        // The two period dates carry no range_from, so they are found by name and compared as
        // dates.
        const auto from = decodedValue(QStringLiteral("I_DOD"));
        const auto to = decodedValue(QStringLiteral("I_DDO"));
        if (from && to && from->isDate() && to->isDate() && to->date() < from->date())
            errors.insert(QStringLiteral("I_DDO"), QStringLiteral("Datum do ne može biti pre datuma od"));
        // Remembers what the variables held before the answers were stored, with nothing for a
        // variable that did not exist; restore then sets that one to nil.
        std::vector<std::pair<QString, std::optional<ZuvValue>>> saved;
        auto restore = [&] {
            for (const auto& [name, value] : saved)
                context.put(name, value.value_or(ZuvValue()));
        };
        // Conditions are expressions that read the variables, so they run only on answers without
        // errors. The answers are stored before the first condition is evaluated, which lets one
        // field's condition refer to another field.
        if (errors.isEmpty()) {
            for (const auto& [name, value] : decoded) {
                saved.emplace_back(name, context.contains(name) ? std::optional<ZuvValue>(context.get(name)) : std::nullopt);
                context.put(name, value);
            }
            try {
                for (const QVariantMap& f : descriptions) {
                    const QString validation = f.value(QStringLiteral("validation")).toString();
                    if (!validation.trimmed().isEmpty() && !ZuvRuntime::truth(m_runtime.expression(validation)))
                        errors.insert(f.value(kName).toString(), QStringLiteral("Vrednost ne zadovoljava uslov"));
                }
            } catch (...) {
                // A condition that throws ends the call, but the variables first get their old
                // values back.
                restore();
                throw;
            }
        }
        if (errors.isEmpty()) {
            // Date variables are registered with the runtime only once the answer has passed.
            for (const QVariantMap& f : descriptions)
                if (f.value(QStringLiteral("type")).toString() == QLatin1String("date"))
                    m_runtime.dateVariables.insert(f.value(kName).toString().toUpper());
            context.put(QStringLiteral("EXIT_ESC"), ZuvValue(false));
            return ZuvValue(true);
        }
        // Takes back the answers when a condition failed, before the question is repeated. After
        // earlier errors nothing was stored and this does nothing.
        restore();
    }
}

} // namespace zuv
