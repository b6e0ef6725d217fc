/*
 * Turns data source calls into requests on the run's "data" route and the JSON replies into legacy
 * records. Rows of tables are decoded and then converted by the schema; SQL results and an empty
 * record sent by the server are only decoded. select() and dictionary() store each outcome, rows
 * or error text, under their request, and lookup() stores its indexes. Nothing here clears these
 * stores, so they last as long as the object and later changes to the data are not seen through
 * them. Preloaded tables are found by lower-case name.
 */
#include "legacy/data/zuv_remote_data.h"

#include "legacy/data/zuv_codec.h"
#include "legacy/interpreter/zuv_error.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace zuv {

namespace {

// The array is needed because a JSON document holds an object or an array at its top level. Object
// members are written in sorted order, so equal payloads give equal text.
QString compact(const QJsonValue& v)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact));
}

ZuvError badReply(const char* member)
{
    return ZuvError(QStringLiteral("Neispravan odgovor servera: ") + QLatin1StringView(member));
}

// A value that does not decode to a record, such as a plain number, raises an error naming the
// given reply member.
ZuvRecord decodedRow(const QJsonValue& v, const char* member)
{
    const ZuvValue decoded = zuvDecode(v);
    if (!decoded.isRecord())
        throw badReply(member);
    return zuvNewRecord(decoded.record()->fields());
}

} // namespace

// The order of the conditions is kept, so the same conditions in another order make a different
// select() key and a new request.
QJsonValue zuvEncodeConditions(const std::vector<ZuvCondition>& conditions)
{
    QJsonArray list;
    for (const ZuvCondition& c : conditions)
        list.append(QJsonArray{c.field, zuvEncode(c.value)});
    return list;
}

// JSON quoting keeps neighbouring values apart: "a", "bc" and "ab", "c" give different texts. NIL
// is written as null, and an empty list gives "[]".
QString zuvKeyText(const std::vector<ZuvValue>& values)
{
    QJsonArray pairs;
    for (const ZuvValue& v : values)
        pairs.append(QJsonArray{zuvType(v), v.isNil() ? QJsonValue(QJsonValue::Null) : QJsonValue(zuvDisplayText(v))});
    return QString::fromUtf8(QJsonDocument(pairs).toJson(QJsonDocument::Compact));
}

// A missing schema or preloaded set is replaced by an empty one, so the other methods use both
// pointers without a null check. A given preloaded set stays shared with the caller.
ZuvRemoteData::ZuvRemoteData(ZuvRouteRequest request, std::shared_ptr<const ZuvSchema> schema,
                             std::shared_ptr<ZuvPreloadedTables> preloaded)
    : m_request(std::move(request))
    , m_schema(schema ? std::move(schema) : std::make_shared<const ZuvSchema>())
    , m_preloaded(preloaded ? std::move(preloaded) : std::make_shared<ZuvPreloadedTables>())
{}

QJsonObject ZuvRemoteData::ask(const QJsonObject& payload)
{
    return m_request(QStringLiteral("data"), payload);
}

// An empty "rows" array is a valid answer with no records; an absent one is an error. One bad row
// fails the whole reply, so no partial list gets out.
std::vector<ZuvRecord> ZuvRemoteData::rowsOf(const QString& table, const QJsonObject& reply)
{
    const QJsonValue rows = reply.value(QStringLiteral("rows"));
    if (!rows.isArray())
        throw badReply("rows");
    std::vector<ZuvRecord> result;
    result.reserve(size_t(rows.toArray().size()));
    for (const QJsonValue& r : rows.toArray())
        result.push_back(m_schema->row(table, decodedRow(r, "rows")));
    return result;
}

std::vector<ZuvRecord> ZuvRemoteData::select(const QString& table, const std::vector<ZuvCondition>& conditions,
                                             const QStringList& order)
{
    // The payload is both the request and, as text, the cache key. The table name goes in as
    // spelled, so S_ROBA and s_roba are asked for separately.
    const QJsonObject payload{{QStringLiteral("operation"), QStringLiteral("select")},
                              {QStringLiteral("table"), table},
                              {QStringLiteral("where"), zuvEncodeConditions(conditions)},
                              {QStringLiteral("order"), order.join(u',')}};
    const QString key = compact(payload);
    auto it = m_selects.find(key);
    if (it == m_selects.end()) {
        Cached entry;
        try {
            entry.rows = rowsOf(table, ask(payload));
        } catch (const ZuvCancelled&) {
            // Leaves before the insert below, so a cancelled request is not remembered and can be
            // asked again.
            throw;
        } catch (const ZuvError& e) {
            // Only the message is kept; this call and later ones raise a new ZuvError from it.
            entry.error = e.message();
        }
        it = m_selects.insert(key, entry);
    }
    if (it->error)
        throw ZuvError(*it->error);
    return it->rows;
}

std::vector<ZuvRecord> ZuvRemoteData::dictionary(const QString& table)
{
    // Cached by the name as spelled, since that spelling is also handed to the schema; the
    // preloaded rows are shared by all spellings.
    auto it = m_dictionaries.find(table);
    if (it == m_dictionaries.end()) {
        Cached entry;
        try {
            // A preloaded table without rows counts as an answer here and gives an empty list,
            // whereas lookup() asks the server in that case.
            if (const auto pre = m_preloaded->constFind(table.toLower()); pre != m_preloaded->constEnd()) {
                for (const ZuvRecord& r : *pre)
                    entry.rows.push_back(m_schema->row(table, r));
            } else {
                entry.rows = rowsOf(table, ask({{QStringLiteral("operation"), QStringLiteral("dictionary")},
                                                {QStringLiteral("table"), table}}));
            }
        } catch (const ZuvCancelled&) {
            throw;
        } catch (const ZuvError& e) {
            entry.error = e.message();
        }
        it = m_dictionaries.insert(table, entry);
    }
    if (it->error)
        throw ZuvError(*it->error);
    return it->rows;
}

ZuvRecord ZuvRemoteData::emptyRecord(const QString& table)
{
    // A table the schema describes needs no request. For others the server is asked on each call,
    // as the reply is not stored.
    if (const auto empty = m_schema->empty(table))
        return *empty;
    const QJsonObject reply =
        ask({{QStringLiteral("operation"), QStringLiteral("empty")}, {QStringLiteral("table"), table}});
    return decodedRow(reply.value(QStringLiteral("row")), "row");
}

// Nothing is cached: each call sends the statement again. The field description is checked before
// the rows, so a reply without it fails even if its rows are fine.
ZuvSqlResult ZuvRemoteData::executeSql(const QString& statement)
{
    const QJsonObject reply = ask({{QStringLiteral("operation"), QStringLiteral("sql")}, {QStringLiteral("sql"), statement}});
    const ZuvValue defaults = zuvDecode(reply.value(QStringLiteral("defaults")));
    const QJsonValue columns = reply.value(QStringLiteral("columns"));
    if (!defaults.isRecord() || !columns.isArray())
        throw ZuvError(QStringLiteral("USE_SQL: server nije vratio opis polja rezultata"));
    ZuvSqlResult result;
    const QJsonValue table = reply.value(QStringLiteral("table"));
    // The table name is optional; when it is absent or null, result.table keeps its initial value.
    if (!table.isUndefined() && !table.isNull())
        result.table = table.isString() ? table.toString() : zuvDisplayText(zuvDecode(table));
    const QJsonValue rows = reply.value(QStringLiteral("rows"));
    if (!rows.isArray())
        throw badReply("rows");
    for (const QJsonValue& r : rows.toArray())
        result.rows.push_back(decodedRow(r, "rows"));
    // JSON objects carry no member order; the column list gives the result's field order.
    ZuvRecord ordered = zuvNewRecord();
    for (const QJsonValue& c : columns.toArray()) {
        const QString name = c.toObject().value(QStringLiteral("name")).toString();
        // A column without a default is skipped here, and the loop below appends defaults that no
        // column named. With columns B, A and defaults A, B, C the order becomes B, A, C.
        if (const ZuvValue* v = defaults.record()->find(name))
            ordered->set(name, *v);
    }
    for (const auto& [name, v] : defaults.record()->fields()) {
        if (!ordered->contains(name))
            ordered->set(name, v);
    }
    result.defaults = ordered;
    return result;
}

ZuvRecord ZuvRemoteData::lookup(const QString& table, const std::vector<ZuvCondition>& conditions)
{
    const QString lower = table.toLower();
    const auto pre = m_preloaded->constFind(lower);
    // Without preloaded rows the server finds the row, and the answer is not stored, so the same
    // key is asked for again next time.
    if (pre == m_preloaded->constEnd() || pre->empty()) {
        const QJsonObject reply = ask({{QStringLiteral("operation"), QStringLiteral("lookup")},
                                       {QStringLiteral("table"), table},
                                       {QStringLiteral("where"), zuvEncodeConditions(conditions)}});
        const QJsonValue row = reply.value(QStringLiteral("row"));
        if (row.isNull() || row.isUndefined())
            return nullptr;
        return m_schema->row(table, decodedRow(row, "row"));
    }

    QStringList fields;
    // The signature names one index by table, key fields and their schema types. S_KOL searched by
    // KOL, numeric 6,0, gives ["S_KOL",["KOL","N:6:0"]]. Fields in another order make another
    // index.
    QJsonArray signature{table.toUpper()};
    const ZuvSchema::Table* described = m_schema->table(table);
    for (const ZuvCondition& c : conditions) {
        const QString field = c.field.toUpper();
        fields.append(field);
        const ZuvSchema::Field* f = described ? described->field(field) : nullptr;
        signature.append(QJsonArray{field, f ? QStringLiteral("%1:%2:%3").arg(f->type).arg(f->width).arg(f->places)
                                             : QStringLiteral("null")});
    }
    const QString sig = QString::fromUtf8(QJsonDocument(signature).toJson(QJsonDocument::Compact));
    auto index = m_indexes.find(sig);
    if (index == m_indexes.end()) {
        QHash<QString, ZuvRecord> built;
        built.reserve(qsizetype(pre->size()));
        for (const ZuvRecord& raw : *pre) {
            std::vector<ZuvValue> key;
            key.reserve(size_t(fields.size()));
            for (const QString& field : std::as_const(fields)) {
                // Raw rows may spell their fields in lower or upper case. If neither is present
                // the error leaves before the index is stored, so a later call builds it again and
                // fails the same way.
                const ZuvValue* v = raw->find(field.toLower());
                if (v == nullptr)
                    v = raw->find(field);
                if (v == nullptr)
                    throw ZuvError(table + QStringLiteral(": nedostaje ") + field);
                // Raw values are converted to the field's type before they become a key: the text
                // "5" in a numeric field is then found by the number 5.
                key.push_back(zuvNormalize(m_schema->convert(table, field, *v)));
            }
            const QString text = zuvKeyText(key);
            if (!built.contains(text)) // the first row of a key wins
                built.insert(text, raw);
        }
        index = m_indexes.insert(sig, built);
    }
    // The wanted values are taken in the order of the conditions, as the fields were, but are not
    // converted. A number therefore does not find a text field. With no conditions each key is
    // "[]" and the first row is returned.
    std::vector<ZuvValue> wanted;
    for (const ZuvCondition& c : conditions)
        wanted.push_back(c.value);
    const auto found = index->constFind(zuvKeyText(wanted));
    // The index holds raw rows; only the row found is converted.
    return found == index->constEnd() ? nullptr : m_schema->row(table, *found);
}

} // namespace zuv
