/*
 * Parses the SELECT statements of the VAT sequence and decides, record by record, whether a row
 * and its header satisfy the condition. PdvSelection::parse cuts the statement apart and
 * PdvWhereParser builds a PdvExpr tree, which read evaluates to a value and test to a PdvTruth.
 * PdvChain lays the conditions of an AND out as steps that answer common comparisons directly and
 * hand the rest back to the tree, so these ways must agree on NULL, missing fields and comparison.
 * Trees and steps write caches from const methods without a lock, and chains point into the tree.
 */
#include "vat/engine/pdv_selection.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_number.h"

#include <QHash>

#include <algorithm>
#include <iterator>
#include <limits>
#include <tuple>

namespace zuv {

namespace {

using Op = PdvExpr::Op;

bool isBlank(QChar c)
{
    return c.isSpace();
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}

bool isAscii(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The binding strength of a token in upper case; 0 for none.
int strength(const QString& upper)
{
    // A higher number binds tighter. The parser leans on the gaps between the levels: it calls
    // expr with 25 after a leading NOT and with 60 after a sign. NOT stands here as the first word
    // of NOT LIKE and NOT IN.
    static const QHash<QString, int> table = {
        {QStringLiteral("OR"), 10},   {QStringLiteral("AND"), 20},  {QStringLiteral("="), 30},
        {QStringLiteral("<>"), 30},   {QStringLiteral("!="), 30},   {QStringLiteral(">"), 30},
        {QStringLiteral("<"), 30},    {QStringLiteral(">="), 30},   {QStringLiteral("<="), 30},
        {QStringLiteral("LIKE"), 30}, {QStringLiteral("NOT"), 30},  {QStringLiteral("IN"), 30},
        {QStringLiteral("IS"), 30},   {QStringLiteral("+"), 40},    {QStringLiteral("-"), 40},
        {QStringLiteral("*"), 50},    {QStringLiteral("/"), 50},
    };
    return table.value(upper, 0);
}

Op opOf(const QString& upper)
{
    static const QHash<QString, Op> table = {
        {QStringLiteral("OR"), Op::Or},     {QStringLiteral("AND"), Op::And},       {QStringLiteral("="), Op::Eq},
        {QStringLiteral("<>"), Op::Ne},     {QStringLiteral("!="), Op::Ne},         {QStringLiteral(">"), Op::Gt},
        {QStringLiteral("<"), Op::Lt},      {QStringLiteral(">="), Op::Ge},         {QStringLiteral("<="), Op::Le},
        {QStringLiteral("LIKE"), Op::Like}, {QStringLiteral("NOT LIKE"), Op::NotLike}, {QStringLiteral("IS"), Op::Is},
        {QStringLiteral("IS NOT"), Op::IsNot}, {QStringLiteral("+"), Op::Add},      {QStringLiteral("-"), Op::Sub},
        {QStringLiteral("*"), Op::Mul},     {QStringLiteral("/"), Op::Div},
    };
    return table.value(upper, Op::None);
}

std::unique_ptr<PdvExpr> literal(ZuvValue value)
{
    auto node = std::make_unique<PdvExpr>();
    node->kind = PdvExpr::Kind::Lit;
    node->literal = std::move(value);
    return node;
}

// The text form where a function or LIKE needs one.
QString textForm(const ZuvValue& v)
{
    if (v.isText())
        return v.text();
    if (v.isNumber())
        return v.number().toString();
    if (v.isNil() || v.isEmptyDate())
        return QString();
    if (v.isDate())
        return v.date().toString(QStringLiteral("yyyy-MM-dd"));
    if (v.isLogical())
        return v.logical() ? QStringLiteral(".T.") : QStringLiteral(".F.");
    return zuvDisplayText(v);
}

// What Qt's "yyyy-MM-dd" gives, written directly for four-digit years (false for others): a
// selection compares a date with a text in every row it reads, and the locale's formatting costs
// far more than the row.
bool isoDateText(const QDate& d, QChar (&text)[10])
{
    // One conversion from the day number for all three parts.
    int y = 0;
    int m = 0;
    int day = 0;
    d.getDate(&y, &m, &day);
    if (y < 1000 || y > 9999)
        return false;
    const QChar digits[10] = {QChar(u'0' + y / 1000), QChar(u'0' + y / 100 % 10), QChar(u'0' + y / 10 % 10), QChar(u'0' + y % 10), QChar(u'-'),
                              QChar(u'0' + m / 10), QChar(u'0' + m % 10), QChar(u'-'), QChar(u'0' + day / 10), QChar(u'0' + day % 10)};
    std::copy(std::begin(digits), std::end(digits), std::begin(text));
    return true;
}

QString isoDate(const QDate& d)
{
    QChar text[10];
    return isoDateText(d, text) ? QString(text, 10) : d.toString(QStringLiteral("yyyy-MM-dd"));
}

// Where a LIKE pattern's core begins and ends: after its leading and before its trailing "%".
std::pair<qsizetype, qsizetype> percentEnds(const QString& pattern)
{
    // The second loop stops at `from`, so a pattern of nothing but percent signs has an empty
    // core: "%%" yields {2, 2}. Callers then see a leading sign and no trailing one, and every
    // text ends with an empty core. "%43%" yields {1, 3}.
    qsizetype from = 0;
    qsizetype to = pattern.size();
    while (from < to && pattern[from] == u'%')
        ++from;
    while (to > from && pattern[to - 1] == u'%')
        --to;
    return {from, to};
}

ZuvValue normalised(const ZuvValue& v)
{
    if (v.isEmptyDate())
        return ZuvValue(QString());
    if (v.isDate())
        return ZuvValue(isoDate(v.date()));
    if (v.isLogical())
        return ZuvValue(ZuvNumber::fromInt(v.logical() ? 1 : 0));
    return v;
}

// Only a logical can be true. A number or a text is neither true nor false, so isFalse is not the
// negation of this one, and the AND rules depend on the difference.
bool isTrue(const ZuvValue& v)
{
    return v.isLogical() && v.logical();
}

bool isFalse(const ZuvValue& v)
{
    return v.isLogical() && !v.logical();
}

// An absent field is an error, not a NULL; as a NULL it would make comparisons NULL and rows would
// drop out unnoticed.
[[noreturn]] void missingField(const QString& name)
{
    throw ZuvError(QStringLiteral("Nedostaje polje PDV izbora ") + name);
}

} // namespace

// ---------------------------------------------------------------- comparison

int pdvCompare(const ZuvValue& a, const ZuvValue& b)
{
    // The usual pairs first, without the copies of normalising.
    if (a.isNumber() && b.isNumber())
        return a.number().compareTo(b.number());
    if (a.isText() && b.isText()) {
        const int c = a.text().compare(b.text());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // NULL sorts before every value and equals another NULL. The evaluators here settle NULL
    // before they call, so this order never decides a condition of theirs.
    if (a.isNil() || b.isNil())
        return a.isNil() && b.isNil() ? 0 : (a.isNil() ? -1 : 1);
    // A date against a text (a header's date against the period's bounds) as its yyyy-MM-dd
    // text, written in place.
    if ((a.isDate() && b.isText()) || (a.isText() && b.isDate())) {
        QChar text[10];
        if (isoDateText(a.isDate() ? a.date() : b.date(), text)) {
            const QStringView date(text, 10);
            const int c = a.isDate() ? date.compare(QStringView(b.text())) : QStringView(a.text()).compare(date);
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
    }
    // What is left includes mixed pairs, logicals and dates outside the years 1000 to 9999. A
    // number on either side makes the comparison numeric, and a logical counts as 1 or 0, so true
    // against the number 1 is equal. Only without a number do the text forms decide.
    const ZuvValue x = normalised(a);
    const ZuvValue y = normalised(b);
    if (x.isNumber() || y.isNumber())
        return zuvNumber(x).compareTo(zuvNumber(y));
    const int c = textForm(x).compare(textForm(y));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// ---------------------------------------------------------------- evaluation

QString PdvExpr::opText(Op op)
{
    switch (op) {
    case Op::Or: return QStringLiteral("OR");
    case Op::And: return QStringLiteral("AND");
    case Op::Eq: return QStringLiteral("=");
    case Op::Ne: return QStringLiteral("<>");
    case Op::Gt: return QStringLiteral(">");
    case Op::Lt: return QStringLiteral("<");
    case Op::Ge: return QStringLiteral(">=");
    case Op::Le: return QStringLiteral("<=");
    case Op::Like: return QStringLiteral("LIKE");
    case Op::NotLike: return QStringLiteral("NOT LIKE");
    case Op::Is: return QStringLiteral("IS");
    case Op::IsNot: return QStringLiteral("IS NOT");
    case Op::Add: return QStringLiteral("+");
    case Op::Sub: return QStringLiteral("-");
    case Op::Mul: return QStringLiteral("*");
    case Op::Div: return QStringLiteral("/");
    case Op::In: return QStringLiteral("IN");
    case Op::NotIn: return QStringLiteral("NOT IN");
    case Op::None: break;
    }
    return QString();
}

// Evaluates the node by recursion into its arguments, in three-valued logic where a nil value
// stands for NULL. `header` is the record behind names that begin with "N." and may be null as
// long as no such field is read. test must give the same truth for every node.
ZuvValue PdvExpr::read(const ZuvRecordData& row, const ZuvRecordData* header) const
{
    switch (kind) {
    case Kind::Lit:
        return literal;
    case Kind::Field: {
        const ZuvValue* value = field(row, header);
        if (!value)
            missingField(name);
        return *value;
    }
    case Kind::Call:
        return readCall(row, header);
    // NOT of NULL stays NULL; anything else that is not true, a number included, turns true.
    case Kind::Not: {
        const ZuvValue v = args.at(0)->read(row, header);
        if (v.isNil())
            return v;
        return ZuvValue(!isTrue(v));
    }
    case Kind::Op:
        return readOp(row, header);
    // args[0] is the value sought, the rest is the list. A match wins wherever it stands, so a
    // NULL item is only remembered: 5 IN (NULL, 5) is true, while 7 IN (5, NULL) and 7 NOT IN (5,
    // NULL) are both NULL.
    case Kind::In: {
        const ZuvValue tested = args.at(0)->read(row, header);
        if (tested.isNil())
            return tested;
        bool sawNull = false;
        for (size_t i = 1; i < args.size(); ++i) {
            const ZuvValue item = args[i]->read(row, header);
            if (item.isNil()) {
                sawNull = true;
                continue;
            }
            if (pdvCompare(tested, item) == 0)
                return ZuvValue(op == Op::In);
        }
        if (sawNull)
            return ZuvValue();
        return ZuvValue(op == Op::NotIn);
    }
    }
    return {};
}

// The order of the tests matters: AND and OR come first because they may leave the right side
// unread, IS and IS NOT next because they answer for NULL too. Only then does a NULL on either
// side make arithmetic, LIKE and comparisons NULL.
ZuvValue PdvExpr::readOp(const ZuvRecordData& row, const ZuvRecordData* header) const
{
    const ZuvValue left = args.at(0)->read(row, header);
    if (op == Op::And)
        return andOf(left, *args.at(1), row, header);
    if (op == Op::Or) {
        // A true left side settles OR and the right one is not read, so a field missing there
        // raises nothing. NULL OR true is true, NULL OR false is NULL; two sides that are neither
        // NULL nor true give false.
        if (isTrue(left))
            return ZuvValue(true);
        const ZuvValue right = args.at(1)->read(row, header);
        if (isTrue(right))
            return ZuvValue(true);
        if (!left.isNil() && !right.isNil())
            return ZuvValue(false);
        return ZuvValue();
    }
    const ZuvValue right = args.at(1)->read(row, header);
    if (op == Op::Is)
        return ZuvValue(left == right);
    if (op == Op::IsNot)
        return ZuvValue(!(left == right));
    if (left.isNil() || right.isNil())
        return ZuvValue();
    switch (op) {
    case Op::Like:
        return ZuvValue(like(left, right));
    case Op::NotLike:
        return ZuvValue(!like(left, right));
    case Op::Add:
    case Op::Sub:
    case Op::Mul: {
        const ZuvNumber a = zuvNumber(left);
        const ZuvNumber b = zuvNumber(right);
        return ZuvValue(op == Op::Add ? a + b : op == Op::Sub ? a + -b : a * b);
    }
    case Op::Div: {
        const ZuvNumber dividend = zuvNumber(left);
        const ZuvNumber divisor = zuvNumber(right);
        return ZuvValue(dividend / divisor); // "Deljenje nulom"
    }
    default:
        break;
    }
    const int c = pdvCompare(left, right);
    switch (op) {
    case Op::Eq: return ZuvValue(c == 0);
    case Op::Ne: return ZuvValue(c != 0);
    case Op::Gt: return ZuvValue(c > 0);
    case Op::Lt: return ZuvValue(c < 0);
    case Op::Ge: return ZuvValue(c >= 0);
    case Op::Le: return ZuvValue(c <= 0);
    default: break;
    }
    return {};
}

// False wins over NULL from either side, so after a NULL left side the right one must still be
// read: NULL AND false is false, NULL AND true is NULL. A number beside a true gives false,
// because it is not true itself.
ZuvValue PdvExpr::andOf(const ZuvValue& left, const PdvExpr& right, const ZuvRecordData& row, const ZuvRecordData* header)
{
    if (isFalse(left))
        return ZuvValue(false);
    const ZuvValue value = right.read(row, header);
    if (isFalse(value))
        return ZuvValue(false);
    if (left.isNil() || value.isNil())
        return ZuvValue();
    return ZuvValue(isTrue(left) && isTrue(value));
}

// Gives a comparison its operand by reference, so that fields and literals are not copied for each
// row. The reference points into the tree, the record or `scratch`, which must all live until the
// comparison is done. An IIF is followed to its chosen branch, a NULL condition taking the third
// argument as in readCall.
const ZuvValue& PdvExpr::operand(const ZuvRecordData& row, const ZuvRecordData* header, ZuvValue& scratch) const
{
    if (kind == Kind::Lit)
        return literal;
    if (kind == Kind::Field) {
        const ZuvValue* value = field(row, header);
        if (!value)
            missingField(name);
        return *value;
    }
    if (kind == Kind::Call && args.size() >= 3 && (name == u"IIF" || name == u"IF"))
        return args[0]->test(row, header) == PdvTruth::True ? args[1]->operand(row, header, scratch) : args[2]->operand(row, header, scratch);
    scratch = read(row, header);
    return scratch;
}

// The twin of read for conditions: the same answer as a truth, without a ZuvValue for each inner
// node. Calls and IN lists have no short way and go through read. A change of meaning in one of
// the two must be made in the other.
PdvTruth PdvExpr::test(const ZuvRecordData& row, const ZuvRecordData* header) const
{
    switch (kind) {
    case Kind::Lit:
        return truthOf(literal);
    case Kind::Field: {
        const ZuvValue* value = field(row, header);
        if (!value)
            missingField(name);
        return truthOf(*value);
    }
    case Kind::Not: {
        const PdvTruth t = args.at(0)->test(row, header);
        if (t == PdvTruth::Null)
            return t;
        return t == PdvTruth::True ? PdvTruth::False : PdvTruth::True;
    }
    case Kind::Op:
        return testOp(row, header);
    case Kind::Call:
    case Kind::In:
        break;
    }
    return truthOf(read(row, header));
}

PdvTruth PdvExpr::testOp(const ZuvRecordData& row, const ZuvRecordData* header) const
{
    switch (op) {
    case Op::And: {
        const PdvTruth left = args.at(0)->test(row, header);
        if (left == PdvTruth::False)
            return left;
        return andOf(left, args.at(1)->test(row, header));
    }
    case Op::Or: {
        // Looked for once, at the first test of this OR, and a negative answer is kept too, so
        // that the walk is not repeated for each row. A set reads its field once for all patterns
        // instead of once for each LIKE.
        if (!m_likeSetKnown) {
            // The chain ((a OR b) OR c)... of LIKEs of one field against literals.
            auto set = std::make_unique<LikeSet>();
            std::vector<const PdvExpr*> pending{this};
            bool fits = true;
            while (fits && !pending.empty()) {
                const PdvExpr* node = pending.back();
                pending.pop_back();
                if (node->kind == Kind::Op && node->op == Op::Or && node->args.size() == 2) {
                    pending.push_back(node->args[1].get());
                    pending.push_back(node->args[0].get());
                } else if (node->kind == Kind::Op && node->op == Op::Like && node->args.size() == 2
                           && node->args[0]->kind == Kind::Field && node->args[1]->kind == Kind::Lit
                           && (set->likes.empty() || node->args[0]->name == set->likes.front()->args[0]->name)) {
                    set->likes.push_back(node);
                } else {
                    // One foreign condition, say a LIKE on another field, and this OR is tested
                    // the ordinary way; an OR nested in it may still find a set of its own.
                    fits = false;
                }
            }
            if (fits && set->likes.size() > 1)
                m_likeSet = std::move(set);
            m_likeSetKnown = true;
        }
        if (m_likeSet)
            return testLikeSet(*m_likeSet, row, header);
        const PdvTruth left = args.at(0)->test(row, header);
        if (left == PdvTruth::True)
            return left;
        const PdvTruth right = args.at(1)->test(row, header);
        if (right == PdvTruth::True)
            return right;
        if (left != PdvTruth::Null && right != PdvTruth::Null)
            return PdvTruth::False;
        return PdvTruth::Null;
    }
    case Op::Eq:
    case Op::Ne:
    case Op::Gt:
    case Op::Lt:
    case Op::Ge:
    case Op::Le:
    case Op::Like:
    case Op::NotLike:
    case Op::Is:
    case Op::IsNot:
        break;
    default:
        return truthOf(readOp(row, header));
    }
    // One scratch for each side, because a computed left value must survive while the right one is
    // computed.
    ZuvValue leftScratch;
    ZuvValue rightScratch;
    const ZuvValue& left = args.at(0)->operand(row, header, leftScratch);
    const ZuvValue& right = args.at(1)->operand(row, header, rightScratch);
    if (op == Op::Is)
        return left == right ? PdvTruth::True : PdvTruth::False;
    if (op == Op::IsNot)
        return left == right ? PdvTruth::False : PdvTruth::True;
    if (left.isNil() || right.isNil())
        return PdvTruth::Null;
    bool yes = false;
    switch (op) {
    case Op::Like: yes = like(left, right); break;
    case Op::NotLike: yes = !like(left, right); break;
    default: {
        const int c = pdvCompare(left, right);
        yes = op == Op::Eq ? c == 0 : op == Op::Ne ? c != 0 : op == Op::Gt ? c > 0 : op == Op::Lt ? c < 0 : op == Op::Ge ? c >= 0 : c <= 0;
        break;
    }
    }
    return yes ? PdvTruth::True : PdvTruth::False;
}

namespace {

char16_t asciiUpper(char16_t c)
{
    return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
}

// Whether `text` (ASCII) holds `core` (ASCII upper case, "_" any one character) at `from`.
bool matchesAt(QStringView text, qsizetype from, QStringView core)
{
    for (qsizetype i = 0; i < core.size(); ++i) {
        const char16_t p = core[i].unicode();
        if (p != u'_' && asciiUpper(text[from + i].unicode()) != p)
            return false;
    }
    return true;
}

} // namespace

// Meant for direct patterns, which never have percent signs on both ends, so testing `leading`
// first loses nothing. "43%" needs at least two characters and looks at the first two, "%43" at
// the last two, and a pattern without a percent sign needs the exact length.
bool PdvExpr::LikeSet::Pattern::matches(QStringView tested) const
{
    const qsizetype n = core.size();
    if (leading)
        return tested.size() >= n && matchesAt(tested, tested.size() - n, core);
    if (trailing)
        return tested.size() >= n && matchesAt(tested, 0, core);
    return tested.size() == n && matchesAt(tested, 0, core);
}

// Gives the character that every text matched by a prefix pattern must begin with, 0 where none is
// certain. "43%" gives '4' and "k%" gives 'K', since the core is in upper case; "%43", "43" and
// "_3%" give 0. The result is below 0x80 and so fits the table of first characters.
char16_t PdvExpr::LikeSet::Pattern::prefixStart() const
{
    const char16_t first = core.isEmpty() ? 0 : core[0].unicode();
    const bool prefix = direct && !leading && trailing && first < 0x80
                        && ((first >= u'A' && first <= u'Z') || (first >= u'0' && first <= u'9'));
    return prefix ? first : 0;
}

// Gives the truth of the whole OR chain with a single read of the field. An ASCII text goes
// through the table of first characters and the prepared patterns, any other through each LIKE's
// own matching. The patterns are checked against their literals at each use, so that a literal
// given another text counts at once.
PdvTruth PdvExpr::testLikeSet(const LikeSet& set, const ZuvRecordData& row, const ZuvRecordData* header) const
{
    // Every LIKE of the chain reads the same field, which must be there; a NULL field makes each
    // of them NULL, a NULL pattern its own.
    const ZuvValue* value = set.likes.front()->args[0]->field(row, header);
    if (!value)
        missingField(set.likes.front()->args[0]->name);
    if (value->isNil())
        return PdvTruth::Null;
    auto& patterns = const_cast<std::vector<LikeSet::Pattern>&>(set.patterns);
    if (patterns.size() != set.likes.size())
        patterns.resize(set.likes.size());
    const QString tested = value->isText() ? value->text() : textForm(*value);
    const bool ascii = isAscii(tested);
    // An account list of prefixes: a text whose first character begins none of them is refused
    // at once, while every literal still holds the very text its pattern was prepared from.
    LikeSet& summary = const_cast<LikeSet&>(set);
    if (ascii) {
        if (!summary.prefixesKnown)
            summarisePrefixes(summary);
        bool same = summary.prefixesOnly;
        for (size_t i = 0; same && i < set.likes.size(); ++i) {
            const ZuvValue& pattern = set.likes[i]->args[1]->literal;
            // Shared character data is a cheap proof of equality: QString copies on write and the
            // pattern holds on to the data, so the same data means an unchanged text. Equal texts
            // in different buffers fail here, which costs a new summary but changes no result.
            same = pattern.isText() && patterns[i].text.isSharedWith(pattern.text());
        }
        if (same) {
            // An empty text is refused as well, because each prefix has at least one character
            // before its percent sign. The letter is folded first, since the table is built from
            // upper-case cores.
            const char16_t first = tested.isEmpty() ? 0 : asciiUpper(tested[0].unicode());
            if (first == 0 || !(summary.firstCharacters[first >> 6] & (std::uint64_t(1) << (first & 63))))
                return PdvTruth::False;
        } else if (summary.prefixesOnly) {
            // A literal holds another text now: the patterns are looked at again next time.
            summary.prefixesKnown = false;
        }
    }
    bool sawNull = false;
    for (size_t i = 0; i < set.likes.size(); ++i) {
        const ZuvValue& pattern = set.likes[i]->args[1]->literal;
        // Only remembered, for a later pattern may still match and true wins over NULL.
        if (pattern.isNil()) {
            sawNull = true;
            continue;
        }
        if (!ascii || !pattern.isText()) {
            if (set.likes[i]->like(*value, pattern))
                return PdvTruth::True;
            continue;
        }
        LikeSet::Pattern& prepared = patterns[i];
        if (prepared.text.isNull() || (!prepared.text.isSharedWith(pattern.text()) && prepared.text != pattern.text()))
            preparePattern(prepared, pattern.text());
        // Patterns that are not direct, such as "4%2" or "%43%", are left to the LIKE node, which
        // keeps its own form of the pattern.
        if (prepared.direct ? prepared.matches(tested) : set.likes[i]->like(*value, pattern))
            return PdvTruth::True;
    }
    return sawNull ? PdvTruth::Null : PdvTruth::False;
}

// Cuts a pattern into its core and the percent signs around it, and folds the core once so that
// matching has to fold only the text. "43_%" gives the core "43_" with `trailing` set and is
// direct. A percent sign inside the core, signs on both ends or a character beyond ASCII make it
// not direct.
void PdvExpr::preparePattern(LikeSet::Pattern& prepared, const QString& text)
{
    const auto [from, to] = percentEnds(text);
    prepared.text = text;
    prepared.core = text.mid(from, to - from);
    prepared.leading = from > 0;
    prepared.trailing = to < text.size();
    prepared.direct = !prepared.core.contains(u'%') && isAscii(prepared.core) && !(prepared.leading && prepared.trailing);
    for (QChar& c : prepared.core)
        c = QChar(asciiUpper(c.unicode()));
}

// prefixesOnly is assumed and taken back at the first pattern that is no usable prefix. The table
// is then incomplete and testLikeSet does not consult it; the patterns behind that one stay
// unprepared until the loop there reaches them.
void PdvExpr::summarisePrefixes(LikeSet& set)
{
    set.prefixesKnown = true;
    set.prefixesOnly = true;
    set.firstCharacters[0] = set.firstCharacters[1] = 0;
    if (set.patterns.size() != set.likes.size())
        set.patterns.resize(set.likes.size());
    for (size_t i = 0; i < set.likes.size(); ++i) {
        const ZuvValue& pattern = set.likes[i]->args[1]->literal;
        if (!pattern.isText()) {
            set.prefixesOnly = false;
            return;
        }
        LikeSet::Pattern& prepared = set.patterns[i];
        if (prepared.text.isNull() || prepared.text != pattern.text())
            preparePattern(prepared, pattern.text());
        else
            prepared.text = pattern.text(); // equal: held as the very text, so that sharing shows it unchanged
        const char16_t first = prepared.prefixStart();
        if (first == 0) {
            set.prefixesOnly = false;
            return;
        }
        // Two 64-bit words cover the 128 ASCII characters: '4' is 52, so word 0, bit 52; 'K' is
        // 75, so word 1, bit 75 - 64 = 11.
        set.firstCharacters[first >> 6] |= std::uint64_t(1) << (first & 63);
    }
}

// True when every field in the tree is a header's, and so also for a tree without fields. Such a
// condition can be worked out once for a header instead of once for each row. The prefix is tested
// in upper case, as the parser stores names.
bool PdvExpr::readsHeaderOnly() const
{
    if (kind == Kind::Field)
        return name.startsWith(u"N.");
    for (const std::unique_ptr<PdvExpr>& arg : args) {
        if (!arg->readsHeaderOnly())
            return false;
    }
    return true;
}

PdvHeaderSplit PdvHeaderSplit::of(const PdvExpr& condition)
{
    // The chain ((c1 AND c2) AND c3)...: its nodes from the top down, each one's right side.
    std::vector<const PdvExpr*> chain;
    const PdvExpr* node = &condition;
    while (node->kind == PdvExpr::Kind::Op && node->op == PdvExpr::Op::And && node->args.size() == 2) {
        chain.push_back(node);
        node = node->args[0].get();
    }
    PdvHeaderSplit split;
    if (!node->readsHeaderOnly())
        return split;
    split.headerPart = node;
    // Upwards in the tree is left to right in the text, and each AND node taken over covers all
    // conditions to its left.
    auto up = chain.rbegin();
    for (; up != chain.rend() && (*up)->args[1]->readsHeaderOnly(); ++up)
        split.headerPart = *up;
    for (; up != chain.rend(); ++up)
        split.rest.push_back((*up)->args[1].get());
    return split;
}

// Names are compared in upper case, as the parser stores them. IIF comes before the others because
// only its chosen branch may be evaluated; the other functions read all their arguments first,
// surplus ones included.
ZuvValue PdvExpr::readCall(const ZuvRecordData& row, const ZuvRecordData* header) const
{
    auto argument = [&](size_t i) {
        if (i >= args.size())
            throw ZuvError(QStringLiteral("Nedostaje argument funkcije PDV izbora ") + name);
        return args[i]->read(row, header);
    };
    if (name == u"IIF" || name == u"IF")
        return isTrue(argument(0)) ? argument(1) : argument(2);
    ZuvList values;
    values.reserve(args.size());
    for (size_t i = 0; i < args.size(); ++i)
        values.push_back(args[i]->read(row, header));
    auto value = [&](size_t i) -> const ZuvValue& {
        if (i >= values.size())
            throw ZuvError(QStringLiteral("Nedostaje argument funkcije PDV izbora ") + name);
        return values[i];
    };
    if (name == u"TRIM")
        return ZuvValue(textForm(value(0)).trimmed());
    if (name == u"RTRIM")
        return ZuvValue(zuvTrimRight(textForm(value(0))));
    if (name == u"LTRIM")
        return ZuvValue(zuvTrimLeft(textForm(value(0))));
    if (name == u"UPPER")
        return ZuvValue(textForm(value(0)).toUpper());
    if (name == u"LEFT") {
        const QString text = textForm(value(0));
        // Clamped so that a negative count gives an empty text and one beyond the end the whole
        // text.
        const std::int64_t count = std::clamp<std::int64_t>(zuvInteger(value(1)), 0, text.size());
        return ZuvValue(text.left(static_cast<qsizetype>(count)));
    }
    if (name == u"ABS") {
        const ZuvNumber number = zuvNumber(value(0));
        return ZuvValue(number.compareTo(ZuvNumber::fromInt(0)) < 0 ? -number : number);
    }
    throw ZuvError(QStringLiteral("Nepodržana funkcija PDV izbora ") + name);
}

// Gives the bare field name and whether the header holds it. The name is what follows the last
// dot, the owner what precedes the first: N.X gives X of the header, while GLK.X and plain X both
// give X of the row.
std::pair<QString, bool> PdvExpr::fieldKey(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return {dot < 0 ? name : name.mid(dot + 1), dot >= 0 && QStringView(name).left(name.indexOf(QLatin1Char('.'))) == u"N"};
}

// Finds the field by its place instead of its name while records share one shape. The place is
// kept for the last shape seen, a negative one if the shape lacks the field. Holding on to the
// shape keeps its address from passing to another one. Records without a shape are searched by
// name each time. Null means no such field, or a header's field without a header.
const ZuvValue* PdvExpr::fieldElsewhere(const ZuvRecordData& row, const ZuvRecordData* header) const
{
    if (!m_fieldKnown) {
        std::tie(m_fieldKey, m_fromHeader) = fieldKey(name);
        m_fieldKnown = true;
    }
    const ZuvRecordData* record = m_fromHeader ? header : &row;
    if (!record)
        return nullptr;
    const ZuvRecordShape* shape = record->shape();
    if (shape && shape == m_fieldShape.get())
        return m_fieldPlace < 0 ? nullptr : &record->fields()[size_t(m_fieldPlace)].second;
    if (shape) {
        m_fieldShape = record->sharedShape();
        m_fieldPlace = shape->indexOf(m_fieldKey);
        return m_fieldPlace < 0 ? nullptr : &record->fields()[size_t(m_fieldPlace)].second;
    }
    return record->find(m_fieldKey);
}

// Matches without regard to case, "%" standing for any run of characters and "_" for a single one.
// The last pattern is kept in ready form, so a literal is taken apart once, while a pattern read
// from a field is prepared again whenever it changes.
bool PdvExpr::like(const ZuvValue& text, const ZuvValue& pattern) const
{
    const QString patternText = textForm(pattern);
    if (!m_likeText || *m_likeText != patternText) {
        const auto [from, to] = percentEnds(patternText);
        m_likeCore = patternText.mid(from, to - from);
        const bool leading = from > 0;
        const bool trailing = to < patternText.size();
        if (m_likeCore.contains(u'%') || m_likeCore.contains(u'_') || !isAscii(m_likeCore))
            m_likeForm = LikeForm::Pattern;
        else if (leading && trailing)
            m_likeForm = LikeForm::Contains;
        else if (leading)
            m_likeForm = LikeForm::Suffix;
        else if (trailing)
            m_likeForm = LikeForm::Prefix;
        else
            m_likeForm = LikeForm::Exact;
        // Built for the plain forms too, since a tested text beyond ASCII falls back to it.
        // Ordinary characters are escaped, so the dot in "4.1%" matches a dot only. The anchored
        // expression must cover the whole text, line breaks included.
        QString expression;
        for (QChar c : patternText) {
            if (c == u'%')
                expression += QStringLiteral(".*");
            else if (c == u'_')
                expression += QLatin1Char('.');
            else
                expression += QRegularExpression::escape(QString(c));
        }
        m_likePattern = QRegularExpression(QRegularExpression::anchoredPattern(expression),
                                           QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::DotMatchesEverythingOption);
        m_likeText = patternText;
    }
    const QString tested = textForm(text);
    // ASCII letters on both sides: the pattern's case-blind match is the plain one.
    if (m_likeForm != LikeForm::Pattern && isAscii(tested)) {
        switch (m_likeForm) {
        case LikeForm::Exact:
            return tested.compare(m_likeCore, Qt::CaseInsensitive) == 0;
        case LikeForm::Prefix:
            return tested.startsWith(m_likeCore, Qt::CaseInsensitive);
        case LikeForm::Suffix:
            return tested.endsWith(m_likeCore, Qt::CaseInsensitive);
        case LikeForm::Contains:
            return tested.contains(m_likeCore, Qt::CaseInsensitive);
        case LikeForm::Pattern:
            break;
        }
    }
    return m_likePattern.match(tested).hasMatch();
}

// Collects the comparisons of a field with a literal that must hold for the whole condition to be
// true. So only ANDs are followed: an equality under OR or NOT promises nothing. Keys keep the
// full name, as in N.X. A literal on the left, as in 1 = X, is not collected. Of two equalities on
// one field the one further right stays.
QMap<QString, ZuvValue> PdvExpr::equalities() const
{
    QMap<QString, ZuvValue> found;
    if (kind != Kind::Op)
        return found;
    if (op == Op::And) {
        found = args[0]->equalities();
        const QMap<QString, ZuvValue> right = args[1]->equalities();
        for (auto it = right.begin(); it != right.end(); ++it)
            found.insert(it.key(), it.value());
    } else if (op == Op::Eq && args[0]->kind == Kind::Field && args[1]->kind == Kind::Lit) {
        found.insert(args[0]->name, args[1]->literal);
    }
    return found;
}

// ---------------------------------------------------------------- the condition parser

PdvWhereParser::PdvWhereParser(const QString& text)
{
    // Splits the condition into tokens and refuses the text at the first character that begins
    // none. Tokens keep their spelling, and a quoted text keeps its quotes, by which primary tells
    // it from a name or a keyword.
    const qsizetype n = text.size();
    qsizetype pos = 0;
    while (true) {
        const qsizetype restStart = pos;
        while (pos < n && isBlank(text[pos]))
            ++pos;
        if (pos >= n)
            break;
        const qsizetype start = pos;
        const QChar c = text[pos];
        if (c == u'\'') {
            ++pos;
            bool closed = false;
            while (pos < n) {
                if (text[pos] == u'\'') {
                    // A doubled quote is a quote inside the text: 'a''b' is one token, from which
                    // primary makes a'b.
                    if (pos + 1 < n && text[pos + 1] == u'\'') {
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    closed = true;
                    break;
                }
                ++pos;
            }
            // Back to the start, which the check below takes for no token at all.
            if (!closed)
                pos = start;
        } else if (isDigit(c)) {
            while (pos < n && isDigit(text[pos]))
                ++pos;
            if (pos + 1 < n && text[pos] == u'.' && isDigit(text[pos + 1])) {
                ++pos;
                while (pos < n && isDigit(text[pos]))
                    ++pos;
            }
        } else if (isAsciiLetter(c)) {
            while (pos < n && (isAsciiLetter(text[pos]) || isDigit(text[pos]) || text[pos] == u'.'))
                ++pos;
        } else if (pos + 1 < n
                   && (QStringView(text).mid(pos, 2) == u">=" || QStringView(text).mid(pos, 2) == u"<="
                       || QStringView(text).mid(pos, 2) == u"<>" || QStringView(text).mid(pos, 2) == u"!=")) {
            // Tried before the single characters, or ">=" would fall apart into ">" and "=".
            pos += 2;
        } else if (QStringView(u"=><(),+*/-").contains(c)) {
            ++pos;
        }
        if (pos == start)
            throw ZuvError(QStringLiteral("Nepodržan PDV uslov: ") + text.mid(restStart));
        m_tokens.append(text.mid(start, pos - start));
    }
}

// Looks ahead without moving on, in upper case for the keywords. Past the end it gives an empty
// text, which has no strength and equals no expected token, so the loops that ask for one end.
QString PdvWhereParser::next() const
{
    return m_cursor < m_tokens.size() ? m_tokens[m_cursor].toUpper() : QString();
}

// Gives the token as it was written, because the letters of a quoted text must keep their case.
QString PdvWhereParser::take()
{
    if (m_cursor >= m_tokens.size())
        throw ZuvError(QStringLiteral("Nepotpun PDV uslov"));
    return m_tokens[m_cursor++];
}

void PdvWhereParser::expect(const QString& token)
{
    if (next() != token)
        throw ZuvError::argument(QStringLiteral("PDV izbor: očekivano ") + token);
    ++m_cursor;
}

// Strength 0 admits every operator. expr stops at the first token it cannot continue with, so a
// stray ")" or a second condition without AND is found here.
std::unique_ptr<PdvExpr> PdvWhereParser::parse()
{
    std::unique_ptr<PdvExpr> root = expr(0);
    if (m_cursor < m_tokens.size())
        throw ZuvError(QStringLiteral("PDV uslov nije pročitan do kraja: ") + next());
    return root;
}

std::unique_ptr<PdvExpr> PdvWhereParser::primary()
{
    if (m_cursor >= m_tokens.size())
        throw ZuvError(QStringLiteral("Nepotpun PDV uslov"));
    const QString t = take();
    const QString upper = t.toUpper();
    if (t == u"(") {
        std::unique_ptr<PdvExpr> inner = expr(0);
        expect(QStringLiteral(")"));
        return inner;
    }
    if (t == u"-" || t == u"+") {
        // A sign becomes an operation on 0. 60 lies above every operator's strength, so expr takes
        // just the next primary: -2 * 3 is read as (0 - 2) * 3.
        auto node = std::make_unique<PdvExpr>();
        node->kind = PdvExpr::Kind::Op;
        node->op = t == u"-" ? Op::Sub : Op::Add;
        node->args.push_back(literal(ZuvValue(ZuvNumber::fromInt(0))));
        node->args.push_back(expr(60));
        return node;
    }
    if (upper == u"NOT") {
        // 25 lies between AND (20) and the comparisons (30): NOT A = 1 AND B = 2 negates A = 1 and
        // leaves the AND outside.
        auto node = std::make_unique<PdvExpr>();
        node->kind = PdvExpr::Kind::Not;
        node->args.push_back(expr(25));
        return node;
    }
    if (t.startsWith(QLatin1Char('\'')))
        return literal(ZuvValue(t.mid(1, t.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"))));
    if (isDigit(t[0]))
        return literal(ZuvValue(ZuvNumber::parse(t)));
    if (upper == u"NULL")
        return literal(ZuvValue());
    // A name is stored in upper case, which readCall, fieldKey and readsHeaderOnly count on. An
    // opening bracket behind it makes it a call, with or without arguments.
    auto node = std::make_unique<PdvExpr>();
    node->name = upper;
    if (next() == u"(") {
        ++m_cursor;
        node->kind = PdvExpr::Kind::Call;
        if (next() != u")") {
            node->args.push_back(expr(0));
            while (next() == u",") {
                ++m_cursor;
                node->args.push_back(expr(0));
            }
        }
        expect(QStringLiteral(")"));
        return node;
    }
    node->kind = PdvExpr::Kind::Field;
    return node;
}

// Climbs by strength: operators of at least `minimum` are taken into this expression, weaker ones
// are left to the caller. The right operand is read with the operator's strength plus one, so
// equal operators group to the left: in A - B - C the second minus (40) is below 41, which gives
// (A - B) - C. AND chains thus hang down their left side, the form that PdvHeaderSplit::of and
// PdvChain::ofAnd walk.
std::unique_ptr<PdvExpr> PdvWhereParser::expr(int minimum)
{
    std::unique_ptr<PdvExpr> left = primary();
    while (true) {
        const int s = strength(next());
        if (s == 0 || s < minimum)
            return left;
        QString o = take().toUpper();
        if (o == u"NOT") {
            const QString after = next();
            if (after != u"LIKE" && after != u"IN")
                throw ZuvError::argument(QStringLiteral("PDV izbor: očekivano LIKE ili IN"));
            ++m_cursor;
            o = QStringLiteral("NOT ") + after;
        }
        if (o == u"IN" || o == u"NOT IN") {
            if (next() != u"(")
                throw ZuvError::argument(QStringLiteral("PDV izbor: očekivano ("));
            ++m_cursor;
            auto node = std::make_unique<PdvExpr>();
            node->kind = PdvExpr::Kind::In;
            node->op = o == u"IN" ? Op::In : Op::NotIn;
            node->args.push_back(std::move(left));
            node->args.push_back(expr(0));
            while (next() == u",") {
                ++m_cursor;
                node->args.push_back(expr(0));
            }
            if (next() != u")")
                throw ZuvError::argument(QStringLiteral("PDV izbor: očekivano )"));
            ++m_cursor;
            left = std::move(node);
            continue;
        }
        // Taken here, or primary would read the NOT of IS NOT NULL as a negation of NULL.
        if (o == u"IS" && next() == u"NOT") {
            ++m_cursor;
            o = QStringLiteral("IS NOT");
        }
        auto node = std::make_unique<PdvExpr>();
        node->kind = PdvExpr::Kind::Op;
        node->op = opOf(o);
        node->args.push_back(std::move(left));
        // The first word gives the strength of a two-word operator: NOT LIKE counts as NOT and IS
        // NOT as IS, both 30, so the right side is read from 31.
        node->args.push_back(expr(strength(o.section(QLatin1Char(' '), 0, 0)) + 1));
        left = std::move(node);
    }
}

// ---------------------------------------------------------------- the statement

PdvSelection PdvSelection::parse(const QString& text)
{
    // The one statement form accepted: all columns of one table, optionally joined with F_NALOG as
    // N, then WHERE and ORDER BY. Groups 1 to 4 are the table, the join, the condition and the
    // order. The condition is matched as short as possible, so that it does not swallow an ORDER
    // BY behind it.
    static const QRegularExpression form(
        QStringLiteral("^\\s*SELECT\\s+(?:\\*|GLK\\.\\*)\\s+FROM\\s+[\"`]?([A-Za-z_][A-Za-z0-9_]*)[\"`]?"
                       "(\\s*,\\s*F_NALOG\\s+AS\\s+N)?(?:\\s+WHERE\\s+(.+?))?(?:\\s+ORDER\\s+BY\\s+(.+?))?\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = text.contains(QLatin1Char(';')) ? QRegularExpressionMatch() : form.match(text);
    if (!m.hasMatch())
        throw ZuvError(QStringLiteral("Nepodržan izbor u PDV nizu: ") + text);
    PdvSelection s;
    s.table = m.captured(1).toUpper();
    s.joinHeaders = m.capturedLength(2) > 0;
    if (m.capturedStart(3) >= 0)
        s.condition = PdvWhereParser(m.captured(3)).parse();
    if (m.capturedStart(4) >= 0) {
        static const QRegularExpression descending(QStringLiteral("\\sDESC\\s*$"),
                                                   QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        for (const QString& piece : m.captured(4).split(QLatin1Char(','))) {
            const QString item = piece.trimmed();
            if (item.isEmpty())
                continue;
            // The first word is the column, and DESC counts only as the last word: "DATUM desc"
            // gives DATUM and true, "DATUM ASC" and "DATUM" give false.
            s.orderBy.push_back(OrderItem{item.section(blanks, 0, 0).toUpper(), descending.match(item).hasMatch()});
        }
    }
    return s;
}

// ---------------------------------------------------------------- prepared chains

PdvChain::PdvChain(const std::vector<const PdvExpr*>& conditions, const std::vector<bool>& joinKeys, bool fixedLiterals)
{
    // Each step points into its condition, so the expression trees must outlive the chain. Where
    // joinKeys is shorter than the conditions, or empty as from ofAnd, the remaining steps are no
    // keys. fixedLiterals is the caller's promise that the literals keep their values; without it
    // no LIKE pattern is prepared here.
    m_steps.reserve(conditions.size());
    for (size_t i = 0; i < conditions.size(); ++i) {
        Step step = stepOf(*conditions[i], fixedLiterals);
        step.joinKey = i < joinKeys.size() && joinKeys[i];
        m_steps.push_back(std::move(step));
    }
}

// Walking down the left side meets the conditions from last to first, hence the reversal: ((c1 AND
// c2) AND c3) is collected as c3, c2, c1 and tested as c1, c2, c3. A node that is no AND gives a
// chain of one step.
PdvChain PdvChain::ofAnd(const PdvExpr& node, bool fixedLiterals)
{
    std::vector<const PdvExpr*> conditions;
    const PdvExpr* at = &node;
    while (at->kind == PdvExpr::Kind::Op && at->op == Op::And && at->args.size() == 2) {
        conditions.push_back(at->args[1].get());
        at = at->args[0].get();
    }
    conditions.push_back(at);
    std::reverse(conditions.begin(), conditions.end());
    return PdvChain(conditions, {}, fixedLiterals);
}

// Chooses the quickest form a condition allows. The step starts in the general form, whose read
// asks the tree node itself, and its kind changes only once all parts fit. Each early return
// therefore leaves a step that is slower but gives the same truth.
PdvChain::Step PdvChain::stepOf(const PdvExpr& node, bool fixedLiterals)
{
    using Kind = PdvExpr::Kind;
    Step step;
    step.node = &node;
    step.headerOnly = node.readsHeaderOnly();
    if (node.kind != Kind::Op || node.args.size() != 2)
        return step;
    const PdvExpr& left = *node.args[0];
    const PdvExpr& right = *node.args[1];
    switch (node.op) {
    case Op::Eq:
    case Op::Ne:
    case Op::Gt:
    case Op::Lt:
    case Op::Ge:
    case Op::Le:
        // The literal is kept by address, so a value set later is seen even without fixedLiterals.
        // With the literal on the left the condition stays general.
        if (left.kind == Kind::Field && right.kind == Kind::Lit) {
            step.kind = Step::Kind::Compare;
            step.op = node.op;
            step.field = &left;
            step.literal = &right.literal;
        } else if (left.kind == Kind::Call && left.args.size() >= 3 && (left.name == u"IIF" || left.name == u"IF")
                   && right.kind == Kind::Lit) {
            // The value compared is one of two fields or literals, as the condition's own test
            // chooses it.
            auto plain = [](const PdvExpr& e) { return e.kind == Kind::Field || e.kind == Kind::Lit; };
            if (plain(*left.args[1]) && plain(*left.args[2])) {
                step.kind = Step::Kind::Compare;
                step.op = node.op;
                step.choice = std::make_shared<const Step>(stepOf(*left.args[0], fixedLiterals));
                step.whenTrue = left.args[1].get();
                step.whenFalse = left.args[2].get();
                step.literal = &right.literal;
            }
        }
        return step;
    case Op::Like:
    case Op::Or:
        // Prepared patterns would go stale if a literal changed, so without the promise the node
        // does the test and checks its patterns each time.
        if (fixedLiterals)
            break;
        return step;
    default:
        return step;
    }
    // A LIKE or an OR chain of LIKEs of one field against texts, each pattern direct (as the
    // chain's own test would find them).
    std::vector<const PdvExpr*> likes;
    std::vector<const PdvExpr*> pending{&node};
    while (!pending.empty()) {
        const PdvExpr* at = pending.back();
        pending.pop_back();
        if (at->kind == Kind::Op && at->op == Op::Or && at->args.size() == 2) {
            pending.push_back(at->args[1].get());
            pending.push_back(at->args[0].get());
        } else if (at->kind == Kind::Op && at->op == Op::Like && at->args.size() == 2 && at->args[0]->kind == Kind::Field
                   && at->args[1]->kind == Kind::Lit && at->args[1]->literal.isText()
                   && (likes.empty() || at->args[0]->name == likes.front()->args[0]->name)) {
            likes.push_back(at);
        } else {
            return step;
        }
    }
    if (node.op == Op::Or && likes.size() < 2)
        return step;
    std::vector<PdvExpr::LikeSet::Pattern> patterns(likes.size());
    bool prefixes = true;
    std::uint64_t first[2] = {};
    for (size_t i = 0; i < likes.size(); ++i) {
        PdvExpr::preparePattern(patterns[i], likes[i]->args[1]->literal.text());
        const PdvExpr::LikeSet::Pattern& p = patterns[i];
        if (!p.direct)
            return step;
        // The same table of first characters as in PdvExpr::summarisePrefixes. One pattern without
        // a certain first character, such as "%9" beside "2%", makes the table useless for
        // refusing a text.
        if (const char16_t c = p.prefixStart())
            first[c >> 6] |= std::uint64_t(1) << (c & 63);
        else
            prefixes = false;
    }
    step.kind = node.op == Op::Or ? Step::Kind::LikeSet : Step::Kind::Like;
    step.field = likes.front()->args[0].get();
    step.patterns = std::move(patterns);
    step.prefixesOnly = prefixes;
    step.firstCharacters[0] = first[0];
    step.firstCharacters[1] = first[1];
    return step;
}

namespace {

// The truth of a comparison from its three-way result.
[[gnu::always_inline]] inline PdvTruth compared(PdvExpr::Op op, int c)
{
    // The last branch stands for Le without asking, so only the six comparison operators may be
    // passed.
    const bool yes = op == Op::Eq   ? c == 0
                     : op == Op::Ne ? c != 0
                     : op == Op::Gt ? c > 0
                     : op == Op::Lt ? c < 0
                     : op == Op::Ge ? c >= 0
                                    : c <= 0;
    return yes ? PdvTruth::True : PdvTruth::False;
}

// pdvSameText, always in place: the equality of a field's text with a literal is most of what a
// scan tests, and the call was left out of line in the step's reading.
[[gnu::always_inline]] inline bool sameText(const QString& a, const QString& b)
{
    return a.size() == b.size()
           && (a.constData() == b.constData()
               || std::char_traits<char16_t>::compare(reinterpret_cast<const char16_t*>(a.constData()),
                                                      reinterpret_cast<const char16_t*>(b.constData()), size_t(a.size()))
                      == 0);
}

// A number against a number; against zero (an amount <> 0, the most common test) the value's
// sign, whatever its places.
[[gnu::always_inline]] inline int compareNumbers(const ZuvNumber& number, const ZuvNumber& against)
{
    return against.isZero() ? (number.fitsInt64() ? (number.smallMantissa() > 0) - (number.smallMantissa() < 0) : number.sign())
                            : number.compareTo(against);
}

} // namespace

PdvTruth PdvChain::Step::read(const ZuvRecordData& row, const ZuvRecordData* header) const
{
    // A field against a literal, two numbers or two texts, is decided here; every other
    // comparison apart.
    if (kind == Kind::Compare) {
        if (!choice) {
            const ZuvValue* value = field->field(row, header);
            const ZuvValue& other = *literal;
            if (value && value->isNumber() && other.isNumber())
                return compared(op, compareNumbers(value->number(), other.number()));
            if (value && value->isText() && other.isText()) {
                if (op == Op::Eq || op == Op::Ne)
                    return sameText(value->text(), other.text()) == (op == Op::Eq) ? PdvTruth::True : PdvTruth::False;
                return compared(op, value->text().compare(other.text()));
            }
        }
        // Also the way for a missing field, which is reported there, for a NULL, for mixed types
        // and for an IIF.
        return readCompare(row, header);
    }
    if (kind == Kind::Like || kind == Kind::LikeSet) {
        const ZuvValue* value = field->field(row, header);
        if (!value)
            missingField(field->name);
        if (value->isNil())
            return PdvTruth::Null;
        if (!value->isText())
            return node->test(row, header);
        const QString& tested = value->text();
        // A text whose first character is ASCII and begins none of the prefixes matches none of
        // them, whatever characters follow.
        if (prefixesOnly && !tested.isEmpty() && tested[0].unicode() < 0x80) {
            const char16_t c = asciiUpper(tested[0].unicode());
            if (!(firstCharacters[c >> 6] & (std::uint64_t(1) << (c & 63))))
                return PdvTruth::False;
        }
        // Only an ASCII text is matched here: the node's own patterns take the rest.
        if (!isAscii(tested))
            return node->test(row, header);
        // Of the texts that come this far only an empty one is still undecided: c is 0 and it is
        // refused, as each prefix has at least one character. From here on tested[0] exists.
        if (prefixesOnly) {
            const char16_t c = tested.isEmpty() ? 0 : asciiUpper(tested[0].unicode());
            if (c == 0 || !(firstCharacters[c >> 6] & (std::uint64_t(1) << (c & 63))))
                return PdvTruth::False;
        }
        // Among prefixes only those of the text's first character can match it.
        const char16_t first = prefixesOnly ? asciiUpper(tested[0].unicode()) : 0;
        if (prefixesOnly) {
            // Each a plain prefix: its core ("_" any one character) at the text's start.
            const char16_t* text = reinterpret_cast<const char16_t*>(tested.constData());
            const qsizetype size = tested.size();
            for (const PdvExpr::LikeSet::Pattern& p : patterns) {
                const char16_t* core = reinterpret_cast<const char16_t*>(p.core.constData());
                const qsizetype n = p.core.size();
                // core[0] is a letter or a digit, never "_", or prefixesOnly would not hold. So
                // the first characters can be compared directly and the loop begins at 1.
                if (core[0] != first || size < n)
                    continue;
                qsizetype i = 1;
                while (i < n && (core[i] == u'_' || asciiUpper(text[i]) == core[i]))
                    ++i;
                if (i == n)
                    return PdvTruth::True;
            }
            return PdvTruth::False;
        }
        for (const PdvExpr::LikeSet::Pattern& p : patterns) {
            if (p.matches(tested))
                return PdvTruth::True;
        }
        return PdvTruth::False;
    }
    return node->test(row, header);
}

namespace {

// A date against a text that is no day of its own, as pdvCompare compares them, with the text of
// the date read last kept for every comparison (a header's date is compared with both ends of the
// period).
int compareDateWithText(const ZuvValue& date, const ZuvValue& text)
{
    struct DayText
    {
        qint64 day = std::numeric_limits<qint64>::min();
        bool written = false;
        QChar text[10] = {};
    };
    // One buffer for each thread, rewritten only when the day changes. A date that isoDateText
    // cannot write leaves `written` false and goes to pdvCompare.
    thread_local DayText last;
    const qint64 jd = date.date().toJulianDay();
    if (jd != last.day) {
        last.day = jd;
        last.written = isoDateText(date.date(), last.text);
    }
    if (!last.written)
        return pdvCompare(date, text);
    const int d = QStringView(last.text, 10).compare(QStringView(text.text()));
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

} // namespace

// Compares two day numbers instead of two texts; the literal's text is parsed once and its day
// kept. kNoOrder means that the days cannot answer, for a text that is no date or a date outside
// these years, and the caller then compares texts.
int PdvChain::Step::compareDay(const QDate& date, const QString& text) const
{
    // Both texts yyyy-MM-dd of a year 1000 to 9999: their order is the order of their days.
    static const qint64 kFirst = QDate(1000, 1, 1).toJulianDay();
    static const qint64 kLast = QDate(9999, 12, 31).toJulianDay();
    // dayText shares the text's data and so keeps the buffer alive; the same address and length
    // thus mean the same text.
    if (!dayText.isSharedWith(text) || dayText.constData() != text.constData() || dayText.size() != text.size()) {
        dayText = text;
        day = kNoDay;
        const QChar* t = text.constData();
        auto digit = [t](int i) { return t[i].unicode() >= u'0' && t[i].unicode() <= u'9' ? int(t[i].unicode() - u'0') : -1; };
        // The length is tested first, so that no character beyond a shorter text is read; the loop
        // below likewise calls digit() only while `digits` holds.
        bool digits = text.size() == 10 && t[4] == u'-' && t[7] == u'-';
        for (const int i : {0, 1, 2, 3, 5, 6, 8, 9})
            digits = digits && digit(i) >= 0;
        // A first digit above 0 means the year 1000 or later. 2026-02-30 has the right form but is
        // no valid date, so `day` stays kNoDay.
        if (digits && digit(0) > 0) {
            const QDate parsed(digit(0) * 1000 + digit(1) * 100 + digit(2) * 10 + digit(3), digit(5) * 10 + digit(6), digit(8) * 10 + digit(9));
            if (parsed.isValid())
                day = parsed.toJulianDay();
        }
    }
    const qint64 jd = date.toJulianDay();
    if (day == kNoDay || jd < kFirst || jd > kLast)
        return kNoOrder;
    return (jd > day) - (jd < day);
}

// Takes the comparisons that Step::read does not settle at once. Each branch must give the result
// pdvCompare has for its pair of types, since the tree decides the same condition through that
// function. An IIF whose condition is NULL picks whenFalse, as PdvExpr::operand does.
PdvTruth PdvChain::Step::readCompare(const ZuvRecordData& row, const ZuvRecordData* header) const
{
    const PdvExpr* operand = field;
    if (choice)
        operand = choice->test(row, header) == PdvTruth::True ? whenTrue : whenFalse;
    const ZuvValue* value = operand->kind == PdvExpr::Kind::Lit ? &operand->literal : operand->field(row, header);
    if (!value)
        missingField(operand->name);
    const ZuvValue& other = *literal;
    if (value->isNil() || other.isNil())
        return PdvTruth::Null;
    int c = 0;
    if (value->isText() && other.isText()) {
        if (op == Op::Eq || op == Op::Ne)
            return sameText(value->text(), other.text()) == (op == Op::Eq) ? PdvTruth::True : PdvTruth::False;
        c = value->text().compare(other.text());
    } else if (value->isNumber() && other.isNumber()) {
        c = compareNumbers(value->number(), other.number());
    } else if (value->isDate() && other.isText()) {
        c = compareDay(value->date(), other.text());
        if (c == kNoOrder)
            c = compareDateWithText(*value, other);
    } else {
        c = pdvCompare(*value, other);
    }
    return compared(op, c);
}

PdvTruth PdvChain::Step::test(const ZuvRecordData& row, const ZuvRecordData* header) const
{
    // A condition on the header alone has one value a header: the items of an order follow one
    // another, so the last header's is kept.
    if (!headerOnly)
        return read(row, header);
    // The header is recognised by its address, so its fields must not change while an answer is
    // kept. `kept` tells an answer stored for a null header from none stored yet.
    if (kept && keptHeader == header)
        return keptTruth;
    const PdvTruth truth = read(row, header);
    kept = true;
    keptHeader = header;
    keptTruth = truth;
    return truth;
}

namespace {

// PdvExpr::andOf of two truths, as a table.
constexpr PdvTruth kAnd[4][4] = {{PdvTruth::False, PdvTruth::False, PdvTruth::False, PdvTruth::False},
                                 {PdvTruth::False, PdvTruth::True, PdvTruth::Null, PdvTruth::False},
                                 {PdvTruth::False, PdvTruth::Null, PdvTruth::Null, PdvTruth::Null},
                                 {PdvTruth::False, PdvTruth::False, PdvTruth::Null, PdvTruth::False}};

} // namespace

// Needs at least one step, which ofAnd supplies. A NULL does not end the loop, because a later
// false still turns it into false. A false does end it, and the steps behind it are not read, nor
// are their missing fields reported.
PdvTruth PdvChain::all(const ZuvRecordData& row, const ZuvRecordData* header) const
{
    PdvTruth value = m_steps.front().test(row, header);
    for (const Step* step = m_steps.data() + 1, *end = m_steps.data() + m_steps.size(); step != end && value != PdvTruth::False; ++step)
        value = kAnd[size_t(value)][size_t(step->test(row, header))];
    return value;
}

// Continues from a truth found earlier, so with no steps the result is `start`. With keysHold the
// caller vouches that the join keys match, and those steps count as true without being read.
PdvTruth PdvChain::after(PdvTruth start, const ZuvRecordData& row, const ZuvRecordData* header, bool keysHold) const
{
    PdvTruth value = start;
    for (const Step* step = m_steps.data(), *end = step + m_steps.size(); step != end && value != PdvTruth::False; ++step)
        value = kAnd[size_t(value)][size_t(keysHold && step->joinKey ? PdvTruth::True : step->test(row, header))];
    return value;
}

// Finds the first condition that can narrow the rows by how a field's text begins. Each pattern is
// cut at its first "_", so "43_5%" gives "43". Such a start is necessary but not sufficient, and
// the step must still be tested on the rows found. The starts are in upper case and never empty,
// since a usable prefix begins with a letter or a digit. Without fixedLiterals no step qualifies.
std::optional<PdvChain::Prefixes> PdvChain::firstPrefixes() const
{
    for (size_t i = 0; i < m_steps.size(); ++i) {
        const Step& step = m_steps[i];
        if ((step.kind != Step::Kind::Like && step.kind != Step::Kind::LikeSet) || !step.prefixesOnly)
            continue;
        Prefixes found{i, step.field, {}};
        for (const PdvExpr::LikeSet::Pattern& p : step.patterns) {
            const qsizetype any = p.core.indexOf(u'_');
            found.starts.push_back(any < 0 ? p.core : p.core.left(any));
        }
        return found;
    }
    return std::nullopt;
}

void PdvChain::forgetHeaders() const
{
    for (const Step& step : m_steps) {
        step.kept = false;
        step.keptHeader = nullptr;
    }
}

} // namespace zuv
