// The module menu bar and the module settings of the goods and finance windows: GET and POST
// /rob/ui/bar (the operator's shortcut bar of a module) and /rob/ui/settings (the firm's global
// settings record, in groups). Writes are refused unless the caller's rights allow them.

#include "appserver/http/request_context.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace zuv::appserver;
using zuv::FieldDef;
using zuv::TableDef;
namespace sql = zuv::sql;

namespace {

// Serves two things kept in the firm's database: an operator's shortcut bar for a module, and the
// single fglobal record whose id is '*'. Requests pass the small checks in the anonymous namespace
// first, and these throw HttpError before any row is written. The bar is stored whole under a
// revision number that the client sends back when saving. Settings have no such number: the client
// sends the values it loaded, and each is compared with the stored one. In both cases a mismatch
// ends in 409 before the commit.
constexpr int kMaxBarRows = 60;

// Both bar handlers call this before their first statement on ui_bar, so a firm database without
// the table gets it on first use. The primary key allows one row per user, operator and module,
// which is what makes the INSERT OR REPLACE of the save overwrite the old bar.
void ensureBarTable(sql::Database& db)
{
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS ui_bar(user_id TEXT NOT NULL, oper_id TEXT NOT NULL, "
                              "module TEXT NOT NULL, revision INTEGER NOT NULL, rows_json TEXT NOT NULL, "
                              "PRIMARY KEY(user_id, oper_id, module))"));
}

// The module of a request; its window needs the module's letter among the caller's applications.
QString requireModule(RequestContext& ctx)
{
    const QString module = ctx.param(QStringLiteral("module"));
    if (module != QLatin1String("rob") && module != QLatin1String("fin"))
        throw HttpError(400, QStringLiteral("Nepoznat modul."));
    const QChar letter = module == QLatin1String("rob") ? u'R' : u'F';
    if (!ctx.access.apl.contains(letter))
        throw HttpError(403, module == QLatin1String("rob") ? QStringLiteral("Nemate pravo na robno poslovanje.")
                                                           : QStringLiteral("Nemate pravo na finansijsko poslovanje."));
    return module;
}

// Builds new rows from the four known keys instead of passing the input on, so unknown keys are
// dropped and a missing text is stored as an empty string. One bad row refuses the whole bar.
QJsonArray checkedRows(const QJsonValue& value)
{
    if (!value.isArray())
        throw HttpError(400, QStringLiteral("Neispravna traka."));
    const QJsonArray rows = value.toArray();
    if (rows.size() > kMaxBarRows)
        throw HttpError(400, QStringLiteral("Traka može imati najviše %1 dugmadi.").arg(kMaxBarRows));
    const struct
    {
        const char* key;
        int limit;
    } limits[] = {{"action", 80}, {"label", 24}, {"icon", 32}, {"tooltip", 200}};
    QJsonArray clean;
    for (const QJsonValue& row : rows) {
        if (!row.isObject())
            throw HttpError(400, QStringLiteral("Neispravna traka."));
        QJsonObject out;
        for (const auto& limit : limits) {
            const QJsonValue field = row.toObject().value(QLatin1StringView(limit.key));
            // Undefined means the key is absent, which is allowed. An explicit JSON null is
            // neither undefined nor a string and is refused.
            if (!field.isUndefined() && !field.isString())
                throw HttpError(400, QStringLiteral("Neispravna traka."));
            // Lengths are in UTF-16 units, before trimming: a label of 24 passes, one of 25 is
            // refused.
            if (field.toString().size() > limit.limit)
                throw HttpError(400, QStringLiteral("Predugačak tekst na traci."));
            out.insert(QLatin1StringView(limit.key), field.toString());
        }
        // The one required text. A missing action has become an empty string by now, so this also
        // catches rows without the key.
        if (out.value(QStringLiteral("action")).toString().trimmed().isEmpty())
            throw HttpError(400, QStringLiteral("Dugme trake nema akciju."));
        clean.append(out);
    }
    return clean;
}

// The group a field of the global settings record belongs to.
QString groupOf(const QString& key)
{
    // The tests need upper case, so callers convert the name first. GSW_PSNAL falls under
    // switches, while a name starting with SW_ but with neither LKP_ nor NKP_ after it falls
    // through to global.
    if (key.startsWith(QLatin1String("GSW_")))
        return QStringLiteral("switches");
    if (key.startsWith(QLatin1String("SW_LKP_")) || key.startsWith(QLatin1String("SW_NKP_")))
        return QStringLiteral("fields");
    if (key.startsWith(QLatin1String("GH_")))
        return QStringLiteral("header");
    return QStringLiteral("global");
}

// Accepts exactly the four names groupOf can return. A group added there must be added here too,
// or its fields cannot be reached.
QString requireGroup(RequestContext& ctx)
{
    const QString group = ctx.param(QStringLiteral("group"));
    if (group != QLatin1String("global") && group != QLatin1String("fields") && group != QLatin1String("header")
        && group != QLatin1String("switches"))
        throw HttpError(400, QStringLiteral("Nepoznata grupa podešavanja."));
    return group;
}

const TableDef& globalTable(RequestContext& ctx)
{
    const TableDef* def = ctx.server.schema().find(QStringLiteral("fglobal"));
    if (!def)
        throw HttpError(500, QStringLiteral("Greška servera."));
    return *def;
}

// The fields of the group, in the order of the table definition (never the record key).
QList<const FieldDef*> groupFields(const TableDef& def, const QString& group)
{
    // The pointers refer into the table definition, not to copies, so the list must not outlive
    // def or a change of its fields.
    QList<const FieldDef*> fields;
    for (const FieldDef& field : def.fields) {
        if (field.name != QLatin1String("id") && groupOf(field.name.toUpper()) == group)
            fields.append(&field);
    }
    return fields;
}

// Type text for the client. An N field of width 12 with 2 decimals gives decimal(12,2), with 0
// decimals int(12); types other than N and L are described as varchar.
QString columnType(const FieldDef& field)
{
    if (field.type == QLatin1String("N"))
        return field.decimals > 0 ? QStringLiteral("decimal(%1,%2)").arg(field.width).arg(field.decimals)
                                  : QStringLiteral("int(%1)").arg(field.width);
    if (field.type == QLatin1String("L"))
        return QStringLiteral("char(1)");
    return QStringLiteral("varchar(%1)").arg(field.width);
}

// Only the supervisor of a writable firm changes the firm's settings.
bool settingsReadonly(const RequestContext& ctx)
{
    return !ctx.isMainOperator() || ctx.access.readonly;
}

} // namespace

ZUV_SERVER_ROUTES(ui)
{
    routes.get(QStringLiteral("/rob/ui/bar"), Access::Firm, [](RequestContext& ctx) {
        const QString module = requireModule(ctx);
        sql::Database& db = ctx.firmDb();
        ensureBarTable(db);
        const QList<QStringList> found = db.query(
            QStringLiteral("SELECT revision, rows_json FROM ui_bar WHERE user_id = ? AND oper_id = ? AND module = ?"),
            {ctx.userId, ctx.operId, module});
        // Without a stored bar the reply has no rows key, so the client can tell it from a bar
        // saved empty. Revision 0 is what the first save is expected to send back.
        if (found.isEmpty())
            return Reply::ok({{"revision", QStringLiteral("0")}});
        return Reply::ok({{"revision", found.first().at(0)},
                          {"rows", QJsonDocument::fromJson(found.first().at(1).toUtf8()).array()}});
    });

    routes.post(QStringLiteral("/rob/ui/bar"), Access::Firm, [](RequestContext& ctx) {
        ctx.requireWritable();
        const QString module = requireModule(ctx);
        const QJsonArray rows = checkedRows(ctx.body().value(QStringLiteral("rows")));
        const QJsonValue sentRevision = ctx.body().value(QStringLiteral("revision"));
        // The revision goes out as a string, but a client may return it as a number; both 3 and
        // "3" become the text 3 for the comparison.
        const QString sent = sentRevision.isDouble() ? QString::number(sentRevision.toInteger()) : sentRevision.toString();
        sql::Database& db = ctx.firmDb();
        ensureBarTable(db);
        // The revision is read and the new bar written in the same transaction, so the check and
        // the write belong together.
        sql::Transaction tx(db);
        const QString current = db.scalar(
            QStringLiteral("SELECT revision FROM ui_bar WHERE user_id = ? AND oper_id = ? AND module = ?"),
            {ctx.userId, ctx.operId, module});
        // A null scalar means no bar yet, which counts as revision 0. A first save may also leave
        // the revision out.
        const QString expected = current.isNull() ? QStringLiteral("0") : current;
        // A bar changed elsewhere since it was loaded is not overwritten silently.
        if (sent.trimmed() != expected && !(current.isNull() && sent.trimmed().isEmpty()))
            throw HttpError(409, QStringLiteral("Traka je u međuvremenu izmenjena. Osvežite traku."));
        // With revision 3 stored, a save sending 3 writes 4, and a second save still sending 3
        // gets 409.
        const qint64 next = expected.toLongLong() + 1;
        db.execute(QStringLiteral("INSERT OR REPLACE INTO ui_bar(user_id, oper_id, module, revision, rows_json) "
                                  "VALUES(?,?,?,?,?)"),
                   {ctx.userId, ctx.operId, module, next,
                    QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact))});
        tx.commit();
        return Reply::ok({{"revision", QString::number(next)}});
    });

    routes.get(QStringLiteral("/rob/ui/settings"), Access::Firm, [](RequestContext& ctx) {
        const QString group = requireGroup(ctx);
        const TableDef& def = globalTable(ctx);
        const QList<const FieldDef*> fields = groupFields(def, group);
        sql::Database& db = ctx.firmDb();
        QStringList columns;
        for (const FieldDef* field : fields)
            columns.append(field->name);
        QStringList values;
        // A group without fields would give a SELECT with no columns, which is invalid SQL.
        if (!columns.isEmpty()) {
            // Column names come from the table definition, never from the request.
            const QList<QStringList> found =
                db.query(QStringLiteral("SELECT %1 FROM fglobal WHERE id = '*'").arg(columns.join(QStringLiteral(", "))));
            if (!found.isEmpty())
                values = found.first();
        }
        QJsonArray out;
        // Columns were selected in the order of fields, so index i means the same field in both
        // lists. If the record does not exist, values is empty and every field is sent with an
        // empty value.
        for (qsizetype i = 0; i < fields.size(); ++i) {
            out.append(QJsonObject{{"key", fields[i]->name.toUpper()},
                                   {"label", fields[i]->name.toUpper()},
                                   {"value", i < values.size() && !values[i].isNull() ? values[i] : QString()},
                                   {"type", columnType(*fields[i])},
                                   {"length", fields[i]->width}});
        }
        // The order kinds a setting names: the ledger's, of which the opening-balance kind
        // (GSW_PSNAL) is one.
        QJsonArray kinds;
        for (const QStringList& row : db.query(QStringLiteral("SELECT TRIM(vnal), TRIM(naziv) FROM f_vnal ORDER BY vnal")))
            kinds.append(QJsonObject{{"code", row.value(0)}, {"name", row.value(1)}});
        return Reply::ok({{"fields", out}, {"readonly", settingsReadonly(ctx)}, {"nalog_types", kinds}});
    });

    routes.post(QStringLiteral("/rob/ui/settings"), Access::Firm, [](RequestContext& ctx) {
        ctx.requireWritable();
        const QString group = requireGroup(ctx);
        // The same test that sets the readonly flag in the GET reply, so the flag and the refusal
        // agree.
        if (settingsReadonly(ctx))
            throw HttpError(403, QStringLiteral("Izmena podešavanja zahteva pravo supervizora i upisa."));
        const QJsonObject values = ctx.bodyObject(QStringLiteral("values"));
        const QJsonObject before = ctx.bodyObject(QStringLiteral("before"));
        const TableDef& def = globalTable(ctx);
        const QList<const FieldDef*> fields = groupFields(def, group);
        // Holds the requested group's fields alone, so a setting of another group is refused as
        // unknown. Upper-case keys make the lookup independent of the client's spelling.
        QHash<QString, const FieldDef*> byKey;
        for (const FieldDef* field : fields)
            byKey.insert(field->name.toUpper(), field);
        // All values are checked before the transaction opens. The lookup also ensures that the
        // column names put into the SQL below come from the definition.
        for (auto it = values.begin(); it != values.end(); ++it) {
            const FieldDef* field = byKey.value(it.key().toUpper());
            if (!field)
                throw HttpError(400, QStringLiteral("Nepoznato podešavanje: ") + it.key());
            if (!it.value().isString())
                throw HttpError(400, QStringLiteral("Neispravna vrednost podešavanja ") + it.key() + u'.');
            // A width of 0 sets no limit.
            if (field->width > 0 && it.value().toString().size() > field->width)
                throw HttpError(400, QStringLiteral("Vrednost podešavanja ") + it.key() + QStringLiteral(" je preduga."));
        }
        sql::Database& db = ctx.firmDb();
        sql::Transaction tx(db);
        const qint64 rev = ServerState::nextRevision(db);
        // The updates below change an existing row; without this insert they would match nothing
        // and still appear to succeed.
        if (db.query(QStringLiteral("SELECT id FROM fglobal WHERE id = '*'")).isEmpty())
            db.execute(QStringLiteral("INSERT INTO fglobal(id, _rev) VALUES('*', ?)"), {rev});
        for (auto it = values.begin(); it != values.end(); ++it) {
            const FieldDef* field = byKey.value(it.key().toUpper());
            const QString column = field->name;
            // The comparison applies to keys present in before, spelled as in values; a key left
            // out there is written unconditionally. A stored NULL equals an empty string, since
            // the GET sends it that way. A conflict on a later key leaves before the commit, so
            // earlier updates of the same request are not kept.
            const QString current = db.scalar(QStringLiteral("SELECT %1 FROM fglobal WHERE id = '*'").arg(column));
            // A value changed by someone else since the dialog loaded it is not overwritten.
            if (before.contains(it.key()) && before.value(it.key()).toString() != (current.isNull() ? QString() : current))
                throw HttpError(409, QStringLiteral("Podešavanja su u međuvremenu izmenjena. Učitajte ih ponovo."));
            // All settings changed by one request carry the same _rev.
            db.execute(QStringLiteral("UPDATE fglobal SET %1 = ?, _rev = ? WHERE id = '*'").arg(column),
                       {it.value().toString(), rev});
        }
        tx.commit();
        return Reply::ok();
    });
}
