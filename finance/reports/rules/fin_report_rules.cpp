/*
 * Turns loose report input into exact decimals, and a list of numbered rows into net amounts,
 * together with the grammar, JSON form and row edits such a list needs. Typed and stored formulas
 * pass through squeezed, splitTerms and readTerm, so the check on entry and the evaluation accept
 * the same text. A "$" term names a row by its 1-based place, which is why insert and delete
 * rewrite the texts as well as the numbers. Evaluation follows these terms from row to row and
 * asks the caller's function for account sums. Text checks answer with an empty optional;
 * evaluation throws AppError.
 */
#include "finance/reports/rules/fin_report_rules.h"

#include "platform/app_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <set>

namespace zuv::finance {

namespace {

// Gives scalar JSON values one text form, so a field may arrive as 5 or as "5". Null, undefined,
// arrays and objects give an empty text, which the amount reader then takes as no amount.
QString jsonText(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double: {
        // The shortest text that reads back as the same number.
        const double d = v.toDouble();
        // Fifteen digits are tried first because they bring 0.1 back as "0.1" and not with the
        // binary remainder; 17 digits identify any double, so the last return needs no check.
        // Large or tiny values may come out with an exponent, which finReadAmount accepts.
        for (int precision = 15; precision < 17; ++precision) {
            const QString s = QString::number(d, 'g', precision);
            if (s.toDouble() == d)
                return s;
        }
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return {};
    }
}

// Lower case is refused here, so callers must pass text that went through squeezed first.
bool isAccountChar(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || c == u'.' || c == u'_';
}

// The terms of a text already upper case without spaces: each an optional sign and one or more
// characters that are no sign.
std::optional<QList<std::pair<int, QString>>> splitTerms(const QString& text)
{
    QList<std::pair<int, QString>> terms;
    qsizetype i = 0;
    while (i < text.size()) {
        int sign = 1;
        if (text.at(i) == u'+' || text.at(i) == u'-') {
            sign = text.at(i) == u'-' ? -1 : 1;
            ++i;
        }
        const qsizetype start = i;
        while (i < text.size() && text.at(i) != u'+' && text.at(i) != u'-')
            ++i;
        // A sign with nothing behind it ends the parse: both "6#--5#" and "6#-" stop here. An
        // empty text skips the loop and gives an empty list, which is a valid result.
        if (i == start)
            return std::nullopt;
        terms.append({sign, text.mid(start, i - start)});
    }
    return terms;
}

// Reads one term without its sign; the last character decides the kind. "12$" is row 12, "2040%" a
// prefix, "6#" a level and "2040" an exact account. With rowsOnly, as conditions use it, anything
// but a "$" term is refused.
std::optional<FinFormulaTerm> readTerm(int sign, const QString& body, bool rowsOnly)
{
    FinFormulaTerm t;
    t.sign = sign;
    if (body.endsWith(u'$')) {
        bool ok = false;
        const QString digits = body.chopped(1);
        for (QChar c : digits)
            if (!c.isDigit() || c.unicode() > 127)
                return std::nullopt;
        const int n = digits.toInt(&ok);
        // A lone "$" leaves no digits and fails the conversion, as does a number too large for
        // int; row numbers start at 1, so "0$" is refused too.
        if (!ok || n < 1)
            return std::nullopt;
        t.kind = FinFormulaTerm::Kind::Row;
        t.row = n;
        return t;
    }
    if (rowsOnly)
        return std::nullopt;
    QString code = body;
    if (code.endsWith(u'%')) {
        t.kind = FinFormulaTerm::Kind::Prefix;
        code.chop(1);
    } else if (code.endsWith(u'#')) {
        t.kind = FinFormulaTerm::Kind::Level;
        code.chop(1);
    }
    // The limit of 8 characters applies after the suffix is cut off. Just one suffix is cut, so
    // "2040%#" still holds a "%" here and is refused, and so is "6$7" for its inner "$".
    if (code.isEmpty() || code.size() > 8 || !std::all_of(code.begin(), code.end(), isAccountChar))
        return std::nullopt;
    t.code = code;
    return t;
}

// Removes plain spaces anywhere in the text; other white space goes only at the ends, and inside a
// term it makes readTerm refuse the text.
QString squeezed(const QString& text)
{
    QString s = text.trimmed().toUpper();
    s.remove(u' ');
    return s;
}

// A missing or null key means shown, so rows stored without the flag keep their columns. Any other
// value that is not a JSON true, even the text "true", means hidden.
bool readShown(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1StringView(key));
    return v.isUndefined() || v.isNull() || (v.isBool() && v.toBool());
}

ZuvDecimal amountOrZero(const QString& text)
{
    return finReadAmount(text).value_or(ZuvDecimal());
}

} // namespace

std::optional<ZuvDecimal> finReadAmount(const QString& text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // The plain form a server sends ("1234.56") needs no pattern.
    if (!t.contains(u',') && !t.contains(u'e') && !t.contains(u'E') && !t.startsWith(u'+') && !t.startsWith(u'.') && !t.endsWith(u'.')) {
        try {
            return ZuvDecimal::parse(t);
        } catch (const AppError&) {
            return std::nullopt;
        }
    }
    // Once a comma is present the points are dropped before the comma becomes the point; the other
    // order would lose the decimal mark. "1,2,3" turns into "1.2.3" and fails the pattern below.
    if (t.contains(u',')) {
        t.remove(u'.');
        t.replace(u',', u'.');
    }
    // At most three exponent digits are allowed, which keeps the multiplication loop below under
    // 1000 rounds.
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d{1,3})?$"));
    if (!number.match(t).hasMatch())
        return std::nullopt;
    if (t.startsWith(u'+'))
        t.remove(0, 1);
    try {
        const qsizetype e = t.indexOf(QRegularExpression(QStringLiteral("[eE]")));
        if (e < 0)
            return ZuvDecimal::parse(t);
        // An exponent moves the point: the mantissa times ten to it, exactly.
        ZuvDecimal mantissa = ZuvDecimal::parse(t.left(e));
        const int exponent = t.mid(e + 1).toInt();
        const ZuvDecimal ten = ZuvDecimal::fromInteger(10);
        if (exponent >= 0) {
            for (int i = 0; i < exponent; ++i)
                mantissa = mantissa * ten;
            return mantissa;
        }
        // The divisor is a 1 followed by as many zeros as the exponent says. For "12.5e-2" that is
        // 12.5 / 100 with 1 + 2 = 3 places, giving 0.125; the places asked for stop at kMaxPlaces.
        return mantissa.divide(ZuvDecimal::parse(QStringLiteral("1") + QString(-exponent, u'0')), std::min(ZuvDecimal::kMaxPlaces, mantissa.scale() - exponent));
    } catch (const AppError&) {
        return std::nullopt;
    }
}

// Unreadable and missing values count as zero here; a caller that must tell them from a real zero
// needs finReadAmount.
ZuvDecimal finAmountOf(const QJsonValue& value)
{
    return amountOrZero(jsonText(value));
}

QJsonObject FinPosebnoKonto::toJson() const
{
    // QJsonObject orders its keys; the file writer below keeps the stored order itself.
    return QJsonObject{{"rbr", rbr},           {"konto", konto},         {"opis", opis},
                       {"uslov", uslov},       {"show_ps", showPs},       {"show_promet", showPromet},
                       {"show_ukupno", showUkupno}, {"text_color", textColor}, {"bold", bold},
                       {"italic", italic}};
}

// Never fails: a field that cannot be used falls back to a default. An element that is neither
// text nor object becomes an empty row, so it still takes up its place in the list.
FinPosebnoKonto FinPosebnoKonto::fromJson(const QJsonValue& element, int position)
{
    FinPosebnoKonto row;
    row.rbr = position;
    if (element.isString()) {
        row.konto = element.toString();
        return row;
    }
    if (!element.isObject())
        return row;
    const QJsonObject o = element.toObject();
    bool ok = false;
    // The number may be stored as 3 or "3". Anything that is no whole number, such as 2.5, leaves
    // the row at its position in the array.
    const int n = jsonText(o.value(QStringLiteral("rbr"))).trimmed().toInt(&ok);
    if (ok)
        row.rbr = n;
    // The account is taken over as stored, without trimming or upper case; finParseFormula
    // squeezes it when the row is evaluated.
    row.konto = jsonText(o.value(QStringLiteral("konto")));
    row.opis = jsonText(o.value(QStringLiteral("opis"))).trimmed();
    row.uslov = jsonText(o.value(QStringLiteral("uslov"))).trimmed().toUpper();
    row.showPs = readShown(o, "show_ps");
    row.showPromet = readShown(o, "show_promet");
    row.showUkupno = readShown(o, "show_ukupno");
    row.textColor = jsonText(o.value(QStringLiteral("text_color"))).trimmed().toUpper();
    // Only a JSON true switches the style on; the text "true" does not.
    row.bold = o.value(QStringLiteral("bold")).toBool(false) && o.value(QStringLiteral("bold")).isBool();
    row.italic = o.value(QStringLiteral("italic")).toBool(false) && o.value(QStringLiteral("italic")).isBool();
    return row;
}

std::optional<FinPosebnaKontaFile> finReadPosebnaKonta(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    FinPosebnaKontaFile file;
    const QJsonArray array = doc.array();
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue element = array.at(i);
        // Elements of other types, such as a bare number, become blank rows without asking for a
        // write back.
        if (element.isString() || (element.isObject() && !element.toObject().contains(QStringLiteral("rbr"))))
            file.needsWriteBack = true;
        file.rows.append(FinPosebnoKonto::fromJson(element, int(i + 1)));
    }
    // The sort is stable, so rows with equal numbers keep their file order. Renumbering then
    // closes gaps: stored numbers 2, 3 and 5 become 1, 2 and 3.
    std::stable_sort(file.rows.begin(), file.rows.end(), [](const auto& a, const auto& b) { return a.rbr < b.rbr; });
    finRenumber(file.rows);
    return file;
}

// Builds the text by hand because QJsonObject would sort the keys. Numbers are written as the rows
// hold them, so the list should be renumbered beforehand.
QByteArray finWritePosebnaKonta(const FinPosebnaKonta& rows)
{
    const auto str = [](const QString& s) {
        // Qt does the quoting and escaping: the text is written as a one-element array and the
        // outer brackets are cut off.
        return QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    };
    const auto flag = [](bool b) { return b ? QByteArray("true") : QByteArray("false"); };
    QByteArray out("[");
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const FinPosebnoKonto& r = rows[i];
        if (i)
            out += ',';
        out += "{\"rbr\":" + QByteArray::number(r.rbr) + ",\"konto\":" + str(r.konto) + ",\"opis\":" + str(r.opis)
               + ",\"uslov\":" + str(r.uslov) + ",\"show_ps\":" + flag(r.showPs) + ",\"show_promet\":" + flag(r.showPromet)
               + ",\"show_ukupno\":" + flag(r.showUkupno) + ",\"text_color\":" + str(r.textColor) + ",\"bold\":" + flag(r.bold)
               + ",\"italic\":" + flag(r.italic) + '}';
    }
    out += ']';
    return out;
}

QString finPosebnaKontaFileName(const QString& firmId, const QString& year)
{
    // Replaces character by character, so the length stays the same and no path separator from the
    // id gets into the name.
    const auto clean = [](QString s) {
        for (QChar& c : s)
            if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u'-'))
                c = u'_';
        return s;
    };
    QString name = QStringLiteral("bruto_bilans_posebna_konta_") + clean(firmId);
    if (!year.isEmpty())
        name += u'_' + clean(year);
    return name + QStringLiteral(".json");
}

std::optional<QString> finNormalizeKonto(const QString& text)
{
    const QString s = squeezed(text);
    // Empty input is valid and stands for a blank row, so it returns an empty text, not an empty
    // optional.
    if (s.isEmpty())
        return QString();
    const auto terms = splitTerms(s);
    if (!terms)
        return std::nullopt;
    QString out;
    for (qsizetype i = 0; i < terms->size(); ++i) {
        const auto& [sign, body] = terms->at(i);
        // The parsed term serves only as a check; the output is built from the squeezed text.
        if (!readTerm(sign, body, false))
            return std::nullopt;
        // A leading minus is kept because it changes the result, while a leading plus is dropped:
        // "+6#-5#" is stored as "6#-5#".
        if (sign < 0)
            out += u'-';
        else if (i > 0)
            out += u'+';
        out += body;
    }
    return out;
}

// Tries each operator at each place it occurs and accepts the first split whose two sides both
// parse. "6$>0>1" fails at both places: first the right side "0>1" is no number, then the left
// side "6$>0" is no row term. An empty condition also gives none, so callers test for it
// beforehand.
std::optional<FinCondition> finParseCondition(const QString& uslov)
{
    const QString s = squeezed(uslov);
    if (s.isEmpty())
        return std::nullopt;
    static const QRegularExpression numberRe(QStringLiteral("^[+-]?\\d+([.,]\\d+)?$"));
    // Two-character operators come first, so "6$>=0" is split at ">=" before ">" or "=" is tried.
    static const char* const ops[] = {">=", "<=", "<>", "!=", "=", ">", "<"};
    for (const char* op : ops) {
        const QString o = QString::fromLatin1(op);
        // The shortest left side for which the rest is one number.
        for (qsizetype at = s.indexOf(o, 1); at > 0; at = s.indexOf(o, at + 1)) {
            const QString left = s.left(at);
            const QString right = s.mid(at + o.size());
            if (!numberRe.match(right).hasMatch())
                continue;
            const auto terms = splitTerms(left);
            if (!terms)
                continue;
            FinCondition c;
            bool valid = true;
            for (const auto& [sign, body] : *terms) {
                const auto t = readTerm(sign, body, true);
                if (!t) {
                    valid = false;
                    break;
                }
                c.left.append(*t);
            }
            if (!valid || c.left.isEmpty())
                continue;
            // With "!=" folded into "<>" the evaluation has six operators to tell apart.
            c.op = o == u"!=" ? QStringLiteral("<>") : o;
            c.number = amountOrZero(QString(right).replace(u',', u'.'));
            return c;
        }
    }
    return std::nullopt;
}

std::optional<QString> finNormalizeCondition(const QString& text)
{
    const QString s = squeezed(text);
    if (s.isEmpty())
        return QString();
    if (!finParseCondition(s))
        return std::nullopt;
    // The parse has proved that the operator is the only place "!=" can occur, so a plain replace
    // is enough. A decimal comma in the number stays as typed.
    return QString(s).replace(QStringLiteral("!="), QStringLiteral("<>"));
}

// Expects normalised text, and the order of the tests matters: a formula that mixes "$" with
// accounts is described by its "$".
QString finKontoExplanation(const QString& konto)
{
    if (konto.isEmpty())
        return QStringLiteral("Prazan red ili komentar");
    if (konto.contains(u'$'))
        return QStringLiteral("Formula po Rbr iz ove liste");
    // The search for a minus starts at index 1, so the sign in "-2040" does not make a formula of
    // a single account.
    if (konto.contains(u'+') || konto.indexOf(u'-', 1) > 0)
        return QStringLiteral("Formula sa sabiranjem i oduzimanjem konta");
    if (konto.endsWith(u'#'))
        return QStringLiteral("Zbir na nivou ") + konto.chopped(1);
    if (konto.endsWith(u'%'))
        return QStringLiteral("Sva konta koja počinju sa ") + konto.chopped(1);
    return QStringLiteral("Samo tačno konto");
}

namespace {

// Every "n$" rewritten by map(n); an n that does not fit stays.
QString rewriteDollar(const QString& text, const std::function<int(int)>& map)
{
    static const QRegularExpression ref(QStringLiteral("(\\d+)\\$"));
    QString out;
    qsizetype last = 0;
    auto it = ref.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        bool ok = false;
        const int n = m.captured(1).toInt(&ok);
        out += text.mid(last, m.capturedStart() - last);
        // A number too large for int is copied unchanged and map is not called for it. Other
        // numbers are written anew, which also drops leading zeros.
        out += ok ? QString::number(map(n)) + u'$' : m.captured(0);
        last = m.capturedEnd();
    }
    out += text.mid(last);
    return out;
}

// Account and condition must move together, or a row would be shown according to the amount of a
// different row than the one it sums.
void rewriteAll(FinPosebnaKonta& rows, const std::function<int(int)>& map)
{
    for (FinPosebnoKonto& r : rows) {
        r.konto = rewriteDollar(r.konto, map);
        r.uslov = rewriteDollar(r.uslov, map);
    }
}

} // namespace

QString finShiftDollar(const QString& text, int threshold, int delta)
{
    // With threshold 5 and delta 1, "4$-5$" becomes "4$-6$".
    return rewriteDollar(text, [=](int n) { return n >= threshold ? std::clamp(n + delta, 1, 999999) : n; });
}

QList<int> finDollarReferences(const QString& text)
{
    QList<int> out;
    // Uses the rewriter just to visit the numbers and discards its text. They come in order of
    // appearance with repeats kept, so "6$+6$" gives 6 twice.
    rewriteDollar(text, [&out](int n) {
        out.append(n);
        return n;
    });
    return out;
}

// Sets the numbers alone; the "$" texts are the business of insert and delete.
void finRenumber(FinPosebnaKonta& rows)
{
    for (qsizetype i = 0; i < rows.size(); ++i)
        rows[i].rbr = int(i + 1);
}

void finInsertRow(FinPosebnaKonta& rows, int position)
{
    // A position outside the list is pulled to its nearest end, so an insert always takes place.
    position = std::clamp(position, 0, int(rows.size()));
    // t is the 1-based number of the row that gives way. At position 2 it is 3, so "6$+7$" becomes
    // "7$+8$" while "2$" stays.
    const int t = position + 1;
    rewriteAll(rows, [t](int n) { return n >= t ? std::clamp(n + 1, 1, 999999) : n; });
    rows.insert(position, FinPosebnoKonto{});
    finRenumber(rows);
}

bool finDeleteRow(FinPosebnaKonta& rows, int position)
{
    // Checked before anything changes, so a refused call leaves rows and references as they were.
    if (position < 0 || position >= rows.size())
        return false;
    rows.removeAt(position);
    // A reference to the deleted row itself now names the row above it (row 1 stays 1).
    const int t = position + 1;
    rewriteAll(rows, [t](int n) { return n >= t ? std::clamp(n - 1, 1, 999999) : n; });
    finRenumber(rows);
    return true;
}

bool finMoveRow(FinPosebnaKonta& rows, int position, int delta)
{
    const int to = position + delta;
    // Both ends are checked first because QList::move needs valid indexes.
    if (position < 0 || position >= rows.size() || to < 0 || to >= rows.size() || delta == 0)
        return false;
    // "$" references name positions, not rows: a move renumbers and leaves every formula as typed.
    rows.move(position, to);
    finRenumber(rows);
    return true;
}

// The "$" numbers count the rows of this table from 1: 6$ and 7$ are Prihodi and Rashodi, 11$ and
// 12$ the two PDV rows. Adding or removing a line above them means changing these numbers too.
FinPosebnaKonta finPosebnaKontaSuggestion()
{
    struct S
    {
        const char* konto;
        const char* opis;
        const char* uslov;
        bool all;
        const char* color;
        bool bold;
    };
    // Nets are debit minus credit, so a surplus of revenue is negative and DOBIT carries "<0". The
    // paired rows share a formula under opposite conditions; at exactly zero neither is shown.
    static const S s[] = {{"2410%", "Bankovni računi", "", true, "", false},
                          {"", "", "", true, "", false},
                          {"2040", "Kupci", "", true, "", false},
                          {"4350", "Dobavljači", "", true, "", false},
                          {"", "", "", true, "", false},
                          {"6#", "Prihodi", "", true, "", false},
                          {"5#", "Rashodi", "", true, "", false},
                          {"6$+7$", "DOBIT", "6$+7$<0", false, "#1F4E79", true},
                          {"6$+7$", "GUBITAK", "6$+7$>0", false, "#D32F2F", true},
                          {"", "", "", true, "", false},
                          {"47#-479#", "Izlazni PDV", "", true, "", false},
                          {"27#-279#", "Ulazni PDV", "", true, "", false},
                          {"11$+12$", "PDV za plaćanje", "11$+12$<0", false, "", true},
                          {"11$+12$", "PDV pretplata", "11$+12$>0", false, "", true}};
    FinPosebnaKonta rows;
    for (const S& x : s) {
        FinPosebnoKonto r;
        r.konto = QString::fromUtf8(x.konto);
        r.opis = QString::fromUtf8(x.opis);
        r.uslov = QString::fromUtf8(x.uslov);
        r.showPs = r.showPromet = r.showUkupno = x.all;
        r.textColor = QString::fromUtf8(x.color);
        r.bold = x.bold;
        rows.append(r);
    }
    finRenumber(rows);
    return rows;
}

std::optional<QList<FinFormulaTerm>> finParseFormula(const QString& konto)
{
    const QString s = squeezed(konto);
    QList<FinFormulaTerm> out;
    // An empty list means a blank row and an empty optional a faulty formula; the evaluation
    // treats the two differently.
    if (s.isEmpty())
        return out;
    const auto terms = splitTerms(s);
    if (!terms)
        return std::nullopt;
    for (const auto& [sign, body] : *terms) {
        const auto t = readTerm(sign, body, false);
        if (!t)
            return std::nullopt;
        out.append(*t);
    }
    return out;
}

FinBalance& FinBalance::operator+=(const FinBalance& o)
{
    psDug = psDug + o.psDug;
    psPot = psPot + o.psPot;
    prDug = prDug + o.prDug;
    prPot = prPot + o.prPot;
    return *this;
}

// Evaluates depth first and computes each row once, so a row may refer to rows below it. The
// result's item pointers lead into the caller's list, which must outlive the result unchanged.
QList<FinPosebniRed> finEvaluatePosebnaKonta(const FinPosebnaKonta& rows,
                                             const std::function<FinAccountSum(const FinFormulaTerm&)>& accountSum)
{
    // Sized once and not resized afterwards, so references to entries stay valid through the
    // recursion.
    QList<FinPosebniRed> out(rows.size());
    std::vector<int> state(size_t(rows.size()), 0); // 0 new, 1 under way, 2 done
    std::function<void(int, QList<int>&)> evaluate = [&](int i, QList<int>& path) {
        if (state[size_t(i)] == 2)
            return;
        // Reaching a row still under way means a cycle. The message lists the whole path from the
        // row where evaluation began, which may include rows that only lead into the cycle.
        if (state[size_t(i)] == 1) {
            QStringList names;
            for (int p : path)
                names << QString::number(p + 1);
            names << QString::number(i + 1);
            throw AppError(QStringLiteral("Posebna konta: redovi se kružno pozivaju preko $ (%1).").arg(names.join(QStringLiteral(" → "))));
        }
        state[size_t(i)] = 1;
        path.append(i);
        const FinPosebnoKonto& item = rows[i];
        FinPosebniRed& red = out[i];
        red.item = &item;
        const auto terms = finParseFormula(item.konto);
        if (!terms)
            throw AppError(QStringLiteral("Posebna konta: red %1 ima neispravan konto \"%2\".").arg(i + 1).arg(item.konto));
        red.blank = terms->isEmpty();
        const auto rowRef = [&](const FinFormulaTerm& t) -> const FinPosebniRed& {
            if (t.row < 1 || t.row > rows.size())
                throw AppError(QStringLiteral("Posebna konta: red %1 poziva red %2$, koga nema u listi.").arg(i + 1).arg(t.row));
            // The named row is finished before its values are read. Conditions come through here
            // too, so a row whose condition names itself is reported as a cycle.
            evaluate(t.row - 1, path);
            return out[t.row - 1];
        };
        for (const FinFormulaTerm& t : *terms) {
            const ZuvDecimal sign = ZuvDecimal::fromInteger(t.sign);
            if (t.kind == FinFormulaTerm::Kind::Row) {
                // Whether the other row is shown plays no part: a hidden row still passes on its
                // amounts.
                const FinPosebniRed& other = rowRef(t);
                red.psNet = red.psNet + sign * other.psNet;
                red.prNet = red.prNet + sign * other.prNet;
                red.tNet = red.tNet + sign * other.tNet;
                // Item counts add up regardless of the term's sign, since a subtracted account has
                // its items as well.
                red.brojac += other.brojac;
            } else {
                const FinAccountSum sum = accountSum(t);
                red.psNet = red.psNet + sign * (sum.balance.psDug - sum.balance.psPot);
                red.prNet = red.prNet + sign * (sum.balance.prDug - sum.balance.prPot);
                red.tNet = red.tNet + sign * sum.balance.saldo();
                red.brojac += sum.brojac;
            }
        }
        if (!item.uslov.isEmpty()) {
            const auto c = finParseCondition(item.uslov);
            if (!c)
                throw AppError(QStringLiteral("Posebna konta: red %1 ima neispravan uslov \"%2\".").arg(i + 1).arg(item.uslov));
            // The condition compares the total nets of the named rows, not this row's own amount.
            // With 6$ at -1000 and 7$ at 600, "6$+7$<0" tests -400 and holds.
            ZuvDecimal left;
            for (const FinFormulaTerm& t : c->left)
                left = left + ZuvDecimal::fromInteger(t.sign) * rowRef(t).tNet;
            const int cmp = left.compareTo(c->number);
            red.shown = c->op == u">=" ? cmp >= 0
                        : c->op == u"<=" ? cmp <= 0
                        : c->op == u"<>" ? cmp != 0
                        : c->op == u"=" ? cmp == 0
                        : c->op == u">" ? cmp > 0
                                         : cmp < 0;
        }
        // Leaves the path as it was on entry, so a cycle found later names just the rows of its
        // own chain.
        path.removeLast();
        state[size_t(i)] = 2;
    };
    for (int i = 0; i < rows.size(); ++i) {
        QList<int> path;
        evaluate(i, path);
    }
    return out;
}

} // namespace zuv::finance
