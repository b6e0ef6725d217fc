/*
 * Answers USE_LSQL reads from rows held in memory. select filters and sorts what dictionary
 * returns; dictionary checks the database identity, then serves its own cache or calls load once
 * per table. load takes raw rows from the shared map or from the database, puts database rows into
 * that map, and shapes them by the schema. Rows are thus cached twice: raw for the whole run in
 * the shared map, and shaped in this one object. Filter and sort share lsqlCompare, so both order
 * values alike.
 */
#include "legacy/data/lsql_data.h"

#include "legacy/data/zuv_cmd_local_tables.h"
#include "legacy/interpreter/zuv_error.h"

#include <QRegularExpression>

#include <algorithm>

namespace zuv {

namespace {

enum class Op { Eq, Ne, Gt, Lt, Ge, Le, Like };

struct ParsedCondition
{
    QString field;
    Op op = Op::Eq;
    ZuvValue value;
    QRegularExpression like;
};

QString textForm(const ZuvValue& v)
{
    return zuvDisplayText(v);
}

// Numbers go through their text form too, so both sides of a comparison are built by the same
// parser. Its error becomes a ZuvError, the type that dictionary and the callers deal with.
ZuvNumber decimalOf(const ZuvValue& v)
{
    try {
        return ZuvNumber::parse(v.isNumber() ? v.number().toString() : textForm(v));
    } catch (const ZuvNumberError& e) {
        throw ZuvError(e.message());
    }
}

// "%" is any run of characters (line breaks too), "_" any one; everything else stands for itself.
QRegularExpression likePattern(const QString& text)
{
    // Escaping goes character by character so that the two wildcards can be picked out first:
    // "a.%" becomes "a\.[\s\S]*". The anchored pattern must cover the whole text, and case counts.
    QString pattern;
    for (const QChar c : text) {
        if (c == u'%')
            pattern += QStringLiteral("[\\s\\S]*");
        else if (c == u'_')
            pattern += QStringLiteral("[\\s\\S]");
        else
            pattern += QRegularExpression::escape(QString(c));
    }
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern));
}

ParsedCondition parseCondition(const ZuvCondition& c)
{
    // The name is matched greedily, so LIKE needs a blank before it: "NAZIV LIKE" has an operator,
    // while "NAZIVLIKE" is one field name compared for equality. "A B" matches nothing and is
    // refused.
    static const QRegularExpression rule(QStringLiteral("^([A-Za-z_][A-Za-z0-9_]*)\\s*(>=|<=|<>|!=|=|>|<|LIKE)?$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = rule.match(c.field.trimmed());
    if (!m.hasMatch())
        throw ZuvError(QStringLiteral("USE_LSQL: nepodržan uslov"));
    ParsedCondition p;
    p.field = m.captured(1).toUpper();
    p.value = c.value;
    const QString op = m.captured(2).toUpper();
    if (op.isEmpty() || op == u"=")
        p.op = Op::Eq;
    else if (op == u"!=" || op == u"<>")
        p.op = Op::Ne;
    else if (op == u">")
        p.op = Op::Gt;
    else if (op == u"<")
        p.op = Op::Lt;
    else if (op == u">=")
        p.op = Op::Ge;
    else if (op == u"<=")
        p.op = Op::Le;
    else {
        // The pattern is built once per condition here, not once per row in holds.
        p.op = Op::Like;
        p.like = likePattern(textForm(c.value));
    }
    return p;
}

bool holds(const ParsedCondition& c, const ZuvValue& v)
{
    // LIKE works on the display text whatever the type of the value, so it must branch off before
    // lsqlCompare, which would order the values instead.
    if (c.op == Op::Like)
        return c.like.match(textForm(v)).hasMatch();
    // Nil sorts below everything, so unlike in SQL a nil field meets "<", "<=" and "<>" against a
    // value that is not nil.
    const int r = lsqlCompare(v, c.value);
    switch (c.op) {
    case Op::Eq:
        return r == 0;
    case Op::Ne:
        return r != 0;
    case Op::Gt:
        return r > 0;
    case Op::Lt:
        return r < 0;
    case Op::Ge:
        return r >= 0;
    default:
        return r <= 0;
    }
}

// A new record with the same fields, so setting a field in a filter result does not change the
// source row.
ZuvRecord copied(const ZuvRecord& r)
{
    return zuvNewRecord(r->fields());
}

} // namespace

int lsqlCompare(const ZuvValue& a, const ZuvValue& b)
{
    if (a.isNil() || b.isNil())
        return a.isNil() == b.isNil() ? 0 : (a.isNil() ? -1 : 1);
    // One number is enough to make the comparison numeric. The other side is then parsed as a
    // number, and text such as "Alfa" makes it throw.
    if (a.isNumber() || b.isNumber())
        return decimalOf(a).compareTo(decimalOf(b));
    if (a.isDateOrEmpty() && b.isDateOrEmpty()) {
        // The empty date stands before every date.
        const qint64 da = a.isDate() ? a.julianDay() : std::numeric_limits<qint64>::min();
        const qint64 db = b.isDate() ? b.julianDay() : std::numeric_limits<qint64>::min();
        return da < db ? -1 : (da > db ? 1 : 0);
    }
    // Compares by character code, so as text "10" < "100" < "9" and capital letters come before
    // small ones.
    return QString::compare(textForm(a), textForm(b), Qt::CaseSensitive);
}

std::vector<ZuvRecord> filterLsqlRows(const std::vector<ZuvRecord>& rows, const std::vector<ZuvCondition>& conditions,
                                      const QStringList& order)
{
    std::vector<ParsedCondition> parsed;
    parsed.reserve(conditions.size());
    // Conditions are parsed before the rows are looked at, so a malformed one is refused even when
    // there are no rows.
    for (const ZuvCondition& c : conditions)
        parsed.push_back(parseCondition(c));

    std::vector<ZuvRecord> kept;
    for (const ZuvRecord& row : rows) {
        bool all = true;
        for (const ParsedCondition& c : parsed) {
            const ZuvValue* v = row->find(c.field);
            // A missing field shows up only when a row reaches this condition: no rows, or an
            // earlier condition that already failed, means no error.
            if (v == nullptr)
                throw ZuvError(QStringLiteral("USE_LSQL: nedostaje polje ") + c.field);
            if (!holds(c, *v)) {
                all = false;
                break;
            }
        }
        if (all)
            kept.push_back(copied(row));
    }

    static const QRegularExpression rule(QStringLiteral("^\\s*([A-Za-z_][A-Za-z0-9_]*)(?:\\s+(ASC|DESC))?\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    std::vector<std::pair<QString, int>> items;
    for (const QString& item : order) {
        const QRegularExpressionMatch m = rule.match(item);
        if (!m.hasMatch())
            throw ZuvError(QStringLiteral("USE_LSQL: nepodržan redosled"));
        // Without a direction the second capture is empty, which compares unequal to DESC and
        // gives 1, ascending.
        items.emplace_back(m.captured(1).toUpper(),
                           m.captured(2).compare(QLatin1StringView("DESC"), Qt::CaseInsensitive) == 0 ? -1 : 1);
    }
    if (!items.empty()) {
        const ZuvValue nil;
        // The first order item that differs decides. Rows equal in all items keep their incoming
        // order because the sort is stable. A field missing from a row counts as nil here and is
        // no error, unlike in a condition.
        std::stable_sort(kept.begin(), kept.end(), [&](const ZuvRecord& a, const ZuvRecord& b) {
            for (const auto& [field, direction] : items) {
                const ZuvValue* va = a->find(field);
                const ZuvValue* vb = b->find(field);
                const int c = lsqlCompare(va ? *va : nil, vb ? *vb : nil) * direction;
                if (c != 0)
                    return c < 0;
            }
            return false;
        });
    }
    return kept;
}

// The database is held by reference and must outlive this object. A null schema or map is replaced
// by an empty one, so later code can use both pointers unchecked. The identity is taken now and
// compared on each read.
ZuvLsqlData::ZuvLsqlData(ZuvLocalDatabase& db, QString firmId, QString year, std::shared_ptr<const ZuvSchema> schema,
                         std::shared_ptr<ZuvPreloadedTables> preloaded)
    : m_db(db)
    , m_firmId(std::move(firmId))
    , m_year(std::move(year))
    , m_schema(schema ? std::move(schema) : std::make_shared<const ZuvSchema>())
    , m_preloaded(preloaded ? std::move(preloaded) : std::make_shared<ZuvPreloadedTables>())
    , m_identity(db.openIdentity())
{}

std::vector<ZuvRecord> ZuvLsqlData::select(const QString& table, const std::vector<ZuvCondition>& conditions,
                                           const QStringList& order)
{
    return filterLsqlRows(dictionary(table), conditions, order);
}

std::vector<ZuvRecord> ZuvLsqlData::dictionary(const QString& table)
{
    // Checked before the cache, so rows already loaded are refused too once the identity differs.
    if (m_db.openIdentity() != m_identity)
        throw ZuvError(QStringLiteral("USE_LSQL: promenjena registracija, firma ili godina"));
    const QString upper = table.toUpper();
    auto it = m_rows.find(upper);
    if (it == m_rows.end()) {
        Cached entry;
        // A ZuvError is stored with the table, and later calls throw its message again without
        // another load. Other exceptions pass through and leave no cache entry.
        try {
            entry.rows = load(upper);
        } catch (const ZuvError& e) {
            entry.error = e.message();
        }
        it = m_rows.insert(upper, entry);
    }
    if (it->error)
        throw ZuvError(*it->error);
    return it->rows;
}

std::vector<ZuvRecord> ZuvLsqlData::load(const QString& upper)
{
    const QString lower = upper.toLower();
    std::vector<ZuvRecord> raw;
    // The shared map comes before the checks below, so a table held there needs neither an open
    // database nor an entry in the schema's list of tables.
    if (const auto pre = m_preloaded->constFind(lower); pre != m_preloaded->constEnd()) {
        raw = *pre;
    } else {
        if (!m_db.isOpenFor(m_firmId, m_year))
            throw ZuvError(QStringLiteral("USE_LSQL: lokalna baza nije otvorena za firmu/godinu"));
        static const QRegularExpression plainName(QStringLiteral("^[a-z_][a-z0-9_]*$"));
        // A table name cannot be bound as a parameter and ends up in the SQL text, so it has to be
        // known to the schema and be a plain identifier.
        if (!m_schema->knows(upper) || !plainName.match(lower).hasMatch())
            throw ZuvError(QStringLiteral("USE_LSQL: nepoznata lokalna tabela ") + upper);
        if (upper == u"ERAC" || upper == u"ZEVA") {
            raw = ZuvCmdLocalTables(m_db, m_firmId, m_year).read(upper, zuvNewArray(), ZuvValue());
        } else {
            if (!m_db.hasHandle())
                throw ZuvError(QStringLiteral("LocalDb nije inicijalizovan"));
            // Asking the catalogue first gives a table that was never synchronised its own message
            // instead of an SQL error.
            const auto found = m_db.query(
                QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table','view') AND lower(name)=?"), {lower});
            if (found.empty())
                throw ZuvError(QStringLiteral("USE_LSQL: tabela ") + upper + QStringLiteral(" nije lokalno sinhronizovana"));
            // The name is a checked identifier that the catalogue holds; quoting keeps it a name.
            raw = m_db.query(QStringLiteral("SELECT * FROM \"") + lower + u'"', {});
        }
        // The raw rows are stored, not the shaped ones, because load shapes whatever it takes from
        // this map. A failed read has thrown before this point and leaves the map unchanged.
        m_preloaded->insert(lower, raw);
    }
    std::vector<ZuvRecord> rows;
    rows.reserve(raw.size());
    for (const ZuvRecord& r : raw)
        rows.push_back(m_schema->row(upper, r));
    return rows;
}

// Needs the schema alone: no rows are loaded and the identity is not checked.
ZuvRecord ZuvLsqlData::emptyRecord(const QString& table)
{
    const auto empty = m_schema->empty(table);
    if (!empty)
        throw ZuvError(QStringLiteral("USE_LSQL: nedostaje opis polja ") + table);
    return *empty;
}

} // namespace zuv
