#pragma once

// The small SELECT language that the VAT programs send to the working copy of a local VAT run
// (PdvMemoryData): the statement form, the WHERE condition with SQL's three-valued logic, the
// comparison that conditions and ORDER BY share, and the key equalities the working copy picks
// candidate rows with. Pure: nothing here touches storage (the pattern cache of a LIKE node aside).
//
//   auto s = PdvSelection::parse(u"SELECT * FROM GLK WHERE VNAL = '10' ORDER BY RBR"_s);
//   bool keep = pdvSelected(s.condition->read(row, nullptr));     // exactly .T. keeps a row
//
// Every failure is a ZuvError with its fixed text ("Nepodržan izbor u PDV nizu: ...").

#include "legacy/interpreter/zuv_value.h"

#include <QMap>
#include <QRegularExpression>
#include <QStringList>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zuv {

// What a condition gives over one row, in the terms of SQL's three-valued logic: .T., .F., NULL,
// or some other value (a number, a text), which keeps no row and is not NULL.
enum class PdvTruth : std::uint8_t { False, True, Null, Other };

// One node of a parsed condition. A none value (NULL) is the nil ZuvValue.
class PdvExpr
{
public:
    enum class Kind : std::uint8_t { Lit, Field, Call, Not, Op, In };
    enum class Op : std::uint8_t {
        Or, And, Eq, Ne, Gt, Lt, Ge, Le, Like, NotLike, Is, IsNot, Add, Sub, Mul, Div, In, NotIn, None
    };

    Kind kind = Kind::Lit;
    Op op = Op::None;
    ZuvValue literal;       // Lit
    QString name;           // Field: upper case with its qualifier (GLK.VNAL, N.DATUM); Call: the function
    std::vector<std::unique_ptr<PdvExpr>> args;

    // The node's value over one row and, for a statement with the join, the row's order header
    // (null without one).
    ZuvValue read(const ZuvRecordData& row, const ZuvRecordData* header) const;
    // read() as a truth, reading the same nodes in the same order with the same failures, without
    // the copies of the values compared: the form a selection tests each of its rows with. An OR
    // of LIKEs of one field against texts reads the field once and tests its prepared patterns.
    PdvTruth test(const ZuvRecordData& row, const ZuvRecordData* header) const;
    static PdvTruth truthOf(const ZuvValue& value)
    {
        return value.isLogical() ? (value.logical() ? PdvTruth::True : PdvTruth::False)
                                 : (value.isNil() ? PdvTruth::Null : PdvTruth::Other);
    }
    // `left AND right` over truths, as andOf() combines the values.
    static PdvTruth andOf(PdvTruth left, PdvTruth right)
    {
        if (left == PdvTruth::False || right == PdvTruth::False)
            return PdvTruth::False;
        if (left == PdvTruth::Null || right == PdvTruth::Null)
            return PdvTruth::Null;
        return left == PdvTruth::True && right == PdvTruth::True ? PdvTruth::True : PdvTruth::False;
    }
    // A field's name without its qualifier, and whether it names the order header's field ("N.").
    static std::pair<QString, bool> fieldKey(const QString& name);
    // The field = literal equalities of the AND chain at the top (the right one wins on a name).
    QMap<QString, ZuvValue> equalities() const;
    // The operator's text as written in the language ("NOT LIKE", "<>"...).
    static QString opText(Op op);
    // `left AND right` as an AND node reads it, with the left side's value already known: right is
    // not read when left is .F.
    static ZuvValue andOf(const ZuvValue& left, const PdvExpr& right, const ZuvRecordData& row, const ZuvRecordData* header);
    // Whether the node reads no field but the order header's ("N.").
    bool readsHeaderOnly() const;

private:
    friend class PdvChain;
    ZuvValue readOp(const ZuvRecordData& row, const ZuvRecordData* header) const;
    ZuvValue readCall(const ZuvRecordData& row, const ZuvRecordData* header) const;
    bool like(const ZuvValue& text, const ZuvValue& pattern) const;
    // A row of the shape read last is read here, at every row a scan tests; the rest apart.
    const ZuvValue* field(const ZuvRecordData& row, const ZuvRecordData* header) const
    {
        const ZuvRecordData* record = m_fromHeader ? header : &row;
        if (m_fieldKnown && record) {
            const ZuvRecordShape* shape = record->shape();
            if (shape && shape == m_fieldShape.get())
                return m_fieldPlace < 0 ? nullptr : &record->fields()[size_t(m_fieldPlace)].second;
        }
        return fieldElsewhere(row, header);
    }
    const ZuvValue* fieldElsewhere(const ZuvRecordData& row, const ZuvRecordData* header) const;
    // The value of a field or literal node in place; any other node's value in `scratch`.
    const ZuvValue& operand(const ZuvRecordData& row, const ZuvRecordData* header, ZuvValue& scratch) const;
    PdvTruth testOp(const ZuvRecordData& row, const ZuvRecordData* header) const;
    // An OR chain of `FIELD LIKE 'text'` on one field, found once per node: its LIKE nodes in the
    // order they are read, and their patterns prepared while the texts stay the same.
    struct LikeSet
    {
        struct Pattern
        {
            QString text;  // the pattern as it was prepared
            QString core;  // without its leading and trailing "%", in ASCII upper case
            bool leading = false;
            bool trailing = false;
            bool direct = false; // ASCII with "%" only at its ends: compared here, "_" any one character

            // Whether an ASCII text matches this direct pattern.
            bool matches(QStringView tested) const;
            // The letter or digit a plain prefix ("27%") begins with; 0 for any other pattern.
            char16_t prefixStart() const;
        };
        std::vector<const PdvExpr*> likes;
        std::vector<Pattern> patterns;
        // Whether every pattern was prepared from its literal's own text (shared, not only equal)
        // and is a plain prefix ("27%": ASCII, no "%" or "_" inside, the first character a
        // letter or digit): then a text whose first character begins none of them matches none.
        bool prefixesKnown = false;
        bool prefixesOnly = false;
        std::uint64_t firstCharacters[2] = {}; // ASCII upper case, by code
    };
    // prefixesKnown and the rest, all patterns prepared.
    static void summarisePrefixes(LikeSet& set);
    static void preparePattern(LikeSet::Pattern& prepared, const QString& text);
    PdvTruth testLikeSet(const LikeSet& set, const ZuvRecordData& row, const ZuvRecordData* header) const;
    mutable bool m_likeSetKnown = false;
    mutable std::unique_ptr<LikeSet> m_likeSet;
    // The compiled LIKE pattern, kept while its text stays the same; a pattern of ASCII letters with
    // "%" only at its ends is compared directly (an ASCII text only: the rest goes to the pattern).
    enum class LikeForm : std::uint8_t { Pattern, Exact, Prefix, Suffix, Contains };
    mutable std::optional<QString> m_likeText;
    mutable QRegularExpression m_likePattern;
    mutable LikeForm m_likeForm = LikeForm::Pattern;
    mutable QString m_likeCore;
    // A field's name without its qualifier and whether it is the header's, worked out once; its
    // place in the rows of the last shape read (the shape held, so that its address stays its own).
    mutable bool m_fieldKnown = false;
    mutable bool m_fromHeader = false;
    mutable QString m_fieldKey;
    mutable std::shared_ptr<const ZuvRecordShape> m_fieldShape;
    mutable int m_fieldPlace = -1;
};

// One parse of one condition text.
class PdvWhereParser
{
public:
    explicit PdvWhereParser(const QString& text);
    std::unique_ptr<PdvExpr> parse();

    const QStringList& tokens() const { return m_tokens; }
    // The next token in upper case, "" at the end; does not advance.
    QString next() const;
    QString take();
    void expect(const QString& token);
    std::unique_ptr<PdvExpr> expr(int minimum = 0);

private:
    std::unique_ptr<PdvExpr> primary();
    QStringList m_tokens;
    qsizetype m_cursor = 0;
};

// One parsed statement, made once per distinct text.
struct PdvSelection
{
    struct OrderItem
    {
        QString field; // upper case, qualifier included
        bool descending = false;
        bool operator==(const OrderItem&) const = default;
    };

    QString table;            // upper case
    bool joinHeaders = false; // ", F_NALOG AS N"
    std::shared_ptr<const PdvExpr> condition; // null without WHERE
    std::vector<OrderItem> orderBy;

    static PdvSelection parse(const QString& text);
};

// The AND chain at the top of a condition split after its leading conditions that read only the
// order header: `headerPart` is the node of those (null: the first one reads the row), `rest` the
// conditions after them in order. The condition's value over a row is headerPart's value followed
// through PdvExpr::andOf with each of `rest`, so one header's part is read once for all its rows.
struct PdvHeaderSplit
{
    const PdvExpr* headerPart = nullptr;
    std::vector<const PdvExpr*> rest;

    static PdvHeaderSplit of(const PdvExpr& condition);
};

// The conditions of an AND chain prepared once, for a statement whose literals stay as parsed:
// each one tested as PdvExpr::test does, with the same truths, reads and failures, but a field
// against a literal compared without the node's dispatch, a LIKE of one field against plain texts
// (or an OR chain of them) matched against patterns made once, and a condition on the order header
// alone kept for the header read last. The rest is the node's own test.
class PdvChain
{
public:
    PdvChain() = default;
    // `joinKeys` (empty, or one per condition) marks the join's own equalities, taken as .T. where
    // the caller says the keys hold. Literals that may be given other values later (a template's)
    // are read where they are held and never prepared as patterns.
    PdvChain(const std::vector<const PdvExpr*>& conditions, const std::vector<bool>& joinKeys, bool fixedLiterals);
    // The left-deep AND chain at the top of `node`, split into its conditions.
    static PdvChain ofAnd(const PdvExpr& node, bool fixedLiterals);

    // The chain's value: its first condition's, followed through PdvExpr::andOf with the rest, the
    // rest left unread once it is .F. (as the AND nodes read it).
    PdvTruth all(const ZuvRecordData& row, const ZuvRecordData* header) const;
    // `start` followed through PdvExpr::andOf with every condition, unread once it is .F.
    PdvTruth after(PdvTruth start, const ZuvRecordData& row, const ZuvRecordData* header, bool keysHold) const;
    // Forgets the values kept for a header: once an answer, as the headers may change between them.
    void forgetHeaders() const;
    bool empty() const { return m_steps.empty(); }
    // Condition `step` as parsed.
    const PdvExpr& condition(size_t step) const { return *m_steps[step].node; }
    // The first condition that is a LIKE, or an OR chain of LIKEs, of one field against plain
    // prefixes only ("27%"): its place, its field and what each prefix fixes (ASCII upper case, up
    // to its first "_"). A row whose field is an ASCII text that begins with none of them makes
    // that condition .F.; nullopt for a chain without one.
    struct Prefixes
    {
        size_t step = 0;
        const PdvExpr* field = nullptr;
        std::vector<QString> starts;
    };
    std::optional<Prefixes> firstPrefixes() const;

private:
    struct Step
    {
        enum class Kind : std::uint8_t { Node, Compare, Like, LikeSet };
        Kind kind = Kind::Node;
        bool joinKey = false;
        bool headerOnly = false;
        PdvExpr::Op op = PdvExpr::Op::None;
        const PdvExpr* node = nullptr;
        const PdvExpr* field = nullptr;   // Compare, Like, LikeSet: the field read
        const ZuvValue* literal = nullptr; // Compare: the literal compared with
        // Compare of IIF(choice, whenTrue, whenFalse) (each a field or a literal) instead of a field.
        std::shared_ptr<const Step> choice;
        const PdvExpr* whenTrue = nullptr;
        const PdvExpr* whenFalse = nullptr;
        std::vector<PdvExpr::LikeSet::Pattern> patterns; // Like, LikeSet: all of them direct
        bool prefixesOnly = false;
        std::uint64_t firstCharacters[2] = {};
        mutable bool kept = false;
        mutable const ZuvRecordData* keptHeader = nullptr;
        mutable PdvTruth keptTruth = PdvTruth::Null;
        // The literal text a date is compared with, as its day when it is a yyyy-MM-dd of a year
        // 1000 to 9999 (kNoDay otherwise): the text held, so that its buffer stays its own.
        static constexpr qint64 kNoDay = std::numeric_limits<qint64>::min();
        mutable QString dayText;
        mutable qint64 day = kNoDay;

        PdvTruth test(const ZuvRecordData& row, const ZuvRecordData* header) const;
        PdvTruth read(const ZuvRecordData& row, const ZuvRecordData* header) const;
        // read() of a comparison that is not a number's against a number.
        [[gnu::noinline]] PdvTruth readCompare(const ZuvRecordData& row, const ZuvRecordData* header) const;
        // A date against a text as pdvCompare orders them, by their days where the text is a
        // date's own; kNoOrder for any other.
        static constexpr int kNoOrder = 2;
        int compareDay(const QDate& date, const QString& text) const;
    };
    static Step stepOf(const PdvExpr& node, bool fixedLiterals);
    std::vector<Step> m_steps;
};

// Negative, zero or positive: NULL first, dates as yyyy-MM-dd texts, logicals as 1 and 0, numbers
// by value against numbers ("Očekivan broj, dobijeno ..." against a text), texts by code units.
int pdvCompare(const ZuvValue& a, const ZuvValue& b);

// Whether two texts hold the same code units, as QString's == says, without its call: the short
// keys and codes compared for every row read.
inline bool pdvSameText(const QString& a, const QString& b)
{
    return a.size() == b.size()
           && (a.constData() == b.constData()
               || std::char_traits<char16_t>::compare(reinterpret_cast<const char16_t*>(a.constData()),
                                                      reinterpret_cast<const char16_t*>(b.constData()), size_t(a.size()))
                      == 0);
}

// A condition keeps a row only for exactly .T.: NULL, .F. and every other value leave it out.
inline bool pdvSelected(const ZuvValue& value)
{
    return value.isLogical() && value.logical();
}

} // namespace zuv
