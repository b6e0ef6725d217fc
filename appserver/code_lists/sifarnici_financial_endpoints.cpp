// The financial code lists' service (POST /sifarnici/financial/...): the six lists the finance
// screens pick codes from, page by page ("list"), and the AOP statements: the snapshot a
// workstation calculates a form from ("aop/snapshot"), the commit of its result ("aop/commit"),
// which the server calculates again and compares before anything is written, and the notes to the
// statements ("aop/notes"). Values reach SQL only as bound parameters; the form code and file names
// of the firm's folder are checked before they make a path.

#include "appserver/http/code_list_tables.h"
#include "appserver/http/endpoint_support.h"
#include "appserver/http/password_hash.h"
#include "appserver/http/request_context.h"
#include "finance/aop/zuv_aop_calculation.h"
#include "finance/code_lists/zuv_financial_dictionary_specs.h"
#include "legacy/interpreter/zuv_error.h"
#include "platform/sql/sifarnik_schema.h"
#include "platform/zuv_json_number.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <optional>

using namespace zuv::appserver;
using zuv::FieldDef;
using zuv::TableDef;

namespace {

// Page size of the plain lists, and of the entity lists when the caller names no limit. The
// queries ask for one row more than a page to learn whether another page follows.
constexpr int kPageRows = 100;
// The right that every AOP route checks, for reading as well as for editing.
const QString kAopRight = QStringLiteral("s_aop");

// A JSON value as the text a code-list field holds.
QString aopTextOf(const QJsonValue& v)
{
    // Numbers go through the shared formatter and not through QString::number, whose default form
    // would write 1000000 as 1e+06.
    if (v.isDouble())
        return zuv::zuvJsonNumberText(v.toDouble());
    if (v.isBool())
        return v.toBool() ? QStringLiteral("T") : QStringLiteral("F");
    // Null, a missing field, an array and an object all come out as empty text. checkedRow relies
    // on this to see a field that was not sent as empty.
    return v.toString();
}

// ---- list

// The financial code lists by the names the finance screens use, and by their table names.
QString financialTable(const QString& entity)
{
    static const QHash<QString, QString> names{{QStringLiteral("konto"), QStringLiteral("s_kp")},
                                               {QStringLiteral("partner"), QStringLiteral("s_pp")},
                                               {QStringLiteral("aop"), QStringLiteral("s_aop")},
                                               {QStringLiteral("subanalitika"), QStringLiteral("s_sub")},
                                               {QStringLiteral("radni_nalog"), QStringLiteral("s_rn")},
                                               {QStringLiteral("sd"), QStringLiteral("s_sd")}};
    // Upper case and surrounding blanks do not matter, so " Konto " finds s_kp.
    const QString e = entity.trimmed().toLower();
    if (names.contains(e))
        return names.value(e);
    // A table name is accepted only when it is one of the six above. For any other text the result
    // is empty, and financialList answers 400.
    return names.values().contains(e) ? e : QString();
}

// ---- the 30 entities of the built-in table

struct Entity
{
    // One list as the code below works with it: its key in the built-in table, its JSON
    // description, and what the open firm year really has of it. Made only by entityOf.
    QString key;
    // The description drives everything here: columns and their checks, key fields, the parent
    // mapping, the child entity, sorting, numbering and the right needed.
    QJsonObject spec;
    // Not always the table named in spec, since entityOf redirects some entities to the tariff
    // items table. SQL must use this field.
    QString table;
    QStringList have; // the table's columns on this server
};

// The code lists of the goods and finance screens that name a row by its stored code.
const QHash<QString, QString>& lookupTablesOfColumns()
{
    // Maps the word in a column's "lookup" to the table its codes must exist in. A word that is
    // not here gives an empty name, and checkedRow then makes no lookup.
    static const QHash<QString, QString> tables{{QStringLiteral("konta"), QStringLiteral("s_kp")},
                                                {QStringLiteral("magacini"), QStringLiteral("s_mag")},
                                                {QStringLiteral("partneri"), QStringLiteral("s_pp")},
                                                {QStringLiteral("roba"), QStringLiteral("s_roba")}};
    return tables;
}

// Holds the rows of every entity described on s_tbr other than the tariffs themselves.
const QString kTariffItems = tariffItemsTable();

void ensureTariffItems(zuv::sql::Database& db)
{
    ensureTariffItemsTable(db);
}

// Gives nullopt for a key the built-in table does not know, so a caller can try something else or
// refuse it. For a known key it also fixes the real table and reads its columns.
std::optional<Entity> entityOf(RequestContext& ctx, const QString& key)
{
    const std::optional<QJsonObject> spec = zuv::zuvFinancialEntity(key);
    if (!spec)
        return std::nullopt;
    Entity e{key, *spec, spec->value(QStringLiteral("table")).toString(), {}};
    // The tariff items table is created on first use. That has to happen before its columns are
    // read below, or have would be empty and the list would look as if it were not kept.
    if (e.table == u"s_tbr" && key != u"tarife") {
        e.table = kTariffItems;
        ensureTariffItems(ctx.firmDb());
    }
    // Table names are put into the SQL text, where no parameter can stand, so the name is checked
    // once here for all later statements.
    if (!zuv::sifarnik::isSafeName(e.table))
        throw HttpError(400, QStringLiteral("Nepoznat šifarnik: ") + e.table);
    e.have = ctx.firmDb().columns(e.table);
    return e;
}

// Whether this server keeps the entity's table at all.
bool keptTable(RequestContext& ctx, const Entity& e)
{
    // The tariff items table is made on demand and so is accepted by name. Any other table must be
    // in the server's schema.
    return e.table == kTariffItems || ctx.server.schema().find(e.table) != nullptr;
}

// Keeps the order of the description, which selectedFields then carries into the SELECT.
QStringList specColumns(const Entity& e)
{
    QStringList out;
    for (const QJsonValue& c : e.spec.value(QStringLiteral("columns")).toArray())
        out.append(c[QStringLiteral("field")].toString());
    return out;
}

// The fields that together identify a row for storedRow and keyTaken. They may include auto and
// tip, which those two treat separately.
QStringList keyFields(const Entity& e)
{
    QStringList out;
    for (const QJsonValue& k : e.spec.value(QStringLiteral("key")).toArray())
        out.append(k.toString());
    return out;
}

// Which kind of row of the table this entity's rows are: the field and the value (trimmed).
std::optional<std::pair<QString, QString>> kindOf(const Entity& e)
{
    // Several entities can share a table and differ by this field, which is tip unless the
    // description names another.
    const QString field = e.spec.contains(QStringLiteral("discriminator")) ? e.spec.value(QStringLiteral("discriminator")).toString()
                                                                             : QStringLiteral("tip");
    // Without the column there are no kinds to tell apart, and callers add no condition for it.
    if (!e.have.contains(field))
        return std::nullopt;
    // A description without a text tip gives an empty value, which entityFilter turns into rows
    // whose field is blank, and not into rows of every kind.
    const QJsonValue tip = e.spec.value(QStringLiteral("tip"));
    return std::pair{field, tip.isString() ? tip.toString().trimmed() : QString()};
}

// The LIKE pattern of the codes that begin with a prefix, its own wildcards taken literally. No
// code is this long; a longer prefix would only make SQLite refuse the pattern.
constexpr qsizetype kMaxPrefix = 100;

QString prefixPattern(const QString& prefix)
{
    // The limit counts the prefix without its outer blanks. The statement that uses the result
    // must say ESCAPE '\', as the escaped wildcards depend on it.
    if (prefix.trimmed().size() > kMaxPrefix)
        throw HttpError(400, QStringLiteral("Nadređena šifra je predugačka (najviše %1 znakova).").arg(kMaxPrefix));
    return support::likeText(prefix) + u'%';
}

// The where clause that selects the entity's rows under a parent row.
void entityFilter(const Entity& e, const QJsonObject& parent, QStringList& where, QVariantList& args)
{
    // Adds conditions and their values in step, since the placeholders are filled by position.
    // Callers append values of their own, such as the offset, only after these.
    if (const auto kind = kindOf(e)) {
        where.append(QStringLiteral("TRIM(%1) = ?").arg(kind->first));
        args.append(kind->second);
    }
    // The mapping goes from a column of this entity to the field of the parent row that holds its
    // value.
    const QJsonObject mapping = e.spec.value(QStringLiteral("parent")).toObject();
    for (auto it = mapping.begin(); it != mapping.end(); ++it) {
        const QString field = it.key();
        // A missing column or parent field is refused. Leaving the condition out would return the
        // rows of every parent.
        if (!e.have.contains(field) || !parent.contains(it.value().toString()))
            throw HttpError(400, QStringLiteral("Nedostaje nadređeni red za ") + e.key);
        where.append(QStringLiteral("TRIM(%1) = TRIM(?)").arg(field));
        // Both sides are trimmed in the SQL, so codes padded with blanks still meet their parent.
        args.append(aopTextOf(parent.value(it.value().toString())));
    }
    // An AOP form's positions carry its code in front of theirs.
    if (e.spec.value(QStringLiteral("prefix")).toBool() && parent.contains(QStringLiteral("sifra"))) {
        where.append(QStringLiteral("sifra LIKE ? ESCAPE '\\'"));
        // Under form AB the pattern is AB%, so a position AB001 is selected and AC001 is not.
        args.append(prefixPattern(aopTextOf(parent.value(QStringLiteral("sifra")))));
    }
}

// Gives nullopt when the description names no child, which ends the walk down the chain in
// deleteWithDependents.
std::optional<Entity> childOf(RequestContext& ctx, const Entity& e)
{
    const QString child = e.spec.value(QStringLiteral("child")).toString();
    return child.isEmpty() ? std::nullopt : entityOf(ctx, child);
}

// Whether a row has rows of the child entity under it.
bool hasDependents(RequestContext& ctx, const Entity& e, const QJsonObject& row)
{
    // Used to lock rows in the list, to ask for the cascade flag on delete and to protect the key
    // on edit. Without a child entity, or without its table in this year, the answer is no.
    const std::optional<Entity> child = childOf(ctx, e);
    if (!child || !ctx.firmDb().tableExists(child->table))
        return false;
    QStringList where;
    QVariantList args;
    try {
        entityFilter(*child, row, where, args);
    } catch (const HttpError&) {
        // Reached when the row lacks a field the child is mapped by. The list can then still be
        // shown, with the row counted as having nothing under it.
        return false;
    }
    // One match settles the question, so the rows are not counted.
    const QString sql = QStringLiteral("SELECT 1 FROM %1%2 LIMIT 1")
                            .arg(child->table, where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")));
    return !ctx.firmDb().query(sql, args).isEmpty();
}

// Tries each action against the same checks financialWrite makes and turns a refusal into false,
// so that the screen can show in advance what a write would be allowed to do.
QJsonObject permissionsOf(RequestContext& ctx, const Entity& e)
{
    QJsonObject out;
    for (const char* action : {"add", "edit", "delete"}) {
        bool allowed = true;
        try {
            ctx.requireCodeListWrite(e.spec.value(QStringLiteral("right")).toString(), QLatin1String(action));
            ctx.requireWritable();
        } catch (const HttpError&) {
            allowed = false;
        }
        // Even with the right, an action is offered only when the server keeps the table, matching
        // the 409 of financialWrite.
        out.insert(QLatin1String(action), allowed && keptTable(ctx, e));
    }
    return out;
}

// Builds the starting values of a new row. Later steps overwrite earlier ones for the same column:
// kind, column defaults, values from the parent, then the next number.
QJsonObject defaultsOf(RequestContext& ctx, const Entity& e, const QJsonObject& parent)
{
    QJsonObject out;
    if (const auto kind = kindOf(e))
        out.insert(kind->first, e.spec.value(QStringLiteral("tip")).toString());
    for (const QJsonValue& c : e.spec.value(QStringLiteral("columns")).toArray()) {
        if (c[QStringLiteral("default")].isString())
            out.insert(c[QStringLiteral("field")].toString(), c[QStringLiteral("default")]);
    }
    const QJsonObject mapping = e.spec.value(QStringLiteral("parent")).toObject();
    // A child starts with its parent's values already filled in, as checkedRow will demand the
    // same ones on save.
    for (auto it = mapping.begin(); it != mapping.end(); ++it)
        out.insert(it.key(), parent.value(it.value().toString()));
    const QString number = e.spec.value(QStringLiteral("autoNumber")).toString();
    // The number runs within the rows entityFilter selects, so each parent has a sequence of its
    // own. It is only a proposal, since financialWrite works it out again on insert.
    if (!number.isEmpty() && e.have.contains(number)) {
        QStringList where;
        QVariantList args;
        entityFilter(e, parent, where, args);
        // The cast makes the maximum numeric: of 9 and 10 the text order would pick 9, while this
        // gives 10 and so 11 as the next. With no rows COALESCE gives 0, and numbering starts at
        // 1.
        const qint64 last = ctx.firmDb()
                                .scalar(QStringLiteral("SELECT COALESCE(MAX(CAST(%1 AS INTEGER)), 0) FROM %2%3")
                                            .arg(number, e.table,
                                                 where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "))),
                                        args)
                                .toLongLong();
        out.insert(number, QString::number(last + 1));
    }
    return out;
}

// Pairs names and values by position, so fields must be the same list the SELECT was built from.
// Names beginning with two underscores are marks for the screen and not columns.
QJsonObject rowOfTable(const Entity& e, const QStringList& fields, const QStringList& values)
{
    QJsonObject row;
    for (qsizetype i = 0; i < fields.size(); ++i)
        row.insert(fields[i], values.value(i));
    if (e.key == u"aop") {
        static const QRegularExpression form(QStringLiteral("^[A-Z0-9]{2}$"));
        // A form with such a code is still listed, only marked. The AOP routes would refuse it, as
        // aopForm accepts the same two-character shape alone.
        if (!form.match(row.value(QStringLiteral("sifra")).toString().trimmed()).hasMatch())
            row.insert(QStringLiteral("__invalid"), QStringLiteral("Oznaka AOP obrasca mora imati dva znaka (slova ili cifre)"));
    }
    if (e.key == u"porez_usluge") {
        bool number = false;
        // The number is added only when the whole code converts, so 007 gives 7 and a code with
        // letters gives no reference.
        const qint64 reference = row.value(QStringLiteral("sifra")).toString().trimmed().toLongLong(&number);
        if (number)
            row.insert(QStringLiteral("__reference"), reference);
    }
    return row;
}

// Limits the query to columns this year's table has, each named once. auto and tip come first when
// present, because later steps find a row by auto and tell its kind by tip.
QStringList selectedFields(const Entity& e)
{
    QStringList fields;
    for (const QString& f : QStringList{QStringLiteral("auto"), QStringLiteral("tip")} + keyFields(e) + specColumns(e)) {
        if (e.have.contains(f) && !fields.contains(f))
            fields.append(f);
    }
    return fields;
}

// Answers one page together with what the screen needs to edit it: permissions, defaults for a new
// row and a lock mark on rows that have others below them.
Reply entityList(RequestContext& ctx, const Entity& e)
{
    ctx.requireCodeListRead(e.spec.value(QStringLiteral("right")).toString());
    const QJsonValue parentValue = ctx.body().value(QStringLiteral("parent"));
    const QJsonObject parent = parentValue.toObject();
    // A negative or missing offset starts at the first row.
    const qint64 offset = qMax<qint64>(0, ctx.body().value(QStringLiteral("offset")).toInteger());
    // Without a limit the page has 100 rows. A request for 0 gives 1, and one for 5000 gives 1000.
    const qint64 limit = std::clamp<qint64>(ctx.body().value(QStringLiteral("limit")).toInteger(kPageRows), 1, 1000);
    QJsonObject reply{{"permissions", permissionsOf(ctx, e)}, {"defaults", defaultsOf(ctx, e, parent)},
                      {"display", QJsonObject{{"barkod", e.have.contains(QStringLiteral("barkod"))}}}, {"offset", offset}};
    if (e.have.isEmpty()) {
        // A list this firm year does not keep yet: empty, not an error.
        reply.insert(QStringLiteral("data"), QJsonArray());
        reply.insert(QStringLiteral("more"), false);
        return Reply::ok(reply);
    }
    const QStringList fields = selectedFields(e);
    QStringList where;
    QVariantList args;
    entityFilter(e, parent, where, args);
    QString order = e.spec.value(QStringLiteral("sort")).toString();
    static const QRegularExpression safeOrder(QStringLiteral("^[a-z_0-9]+( DESC)?$"));
    // The sort text becomes part of the SQL, so it must be one column name with an optional DESC,
    // and the column must exist: "naziv DESC" passes if the table has naziv. Otherwise the list is
    // ordered by sifra, or by the first selected field.
    if (!safeOrder.match(order).hasMatch() || !e.have.contains(order.section(u' ', 0, 0)))
        order = e.have.contains(QStringLiteral("sifra")) ? QStringLiteral("sifra") : fields.value(0);
    // Rows equal in the sort column need a fixed order among themselves, or a row could show up on
    // two pages or on none. The cast puts 9 before 10.
    if (e.have.contains(QStringLiteral("auto")))
        order += QStringLiteral(", CAST(auto AS INTEGER)");
    // Asks for limit + 1 rows. With a limit of 100, a 101st row means there is a next page; it is
    // not sent, only reported in "more".
    const QString sql = QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4 LIMIT %5 OFFSET ?")
                            .arg(fields.join(u','), e.table,
                                 where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")), order)
                            .arg(limit + 1);
    // The offset's placeholder is the last one in the statement, so its value goes after those of
    // the filter.
    args.append(offset);
    const auto rows = ctx.firmDb().query(sql, args);
    QJsonArray data;
    for (qsizetype i = 0; i < rows.size() && i < limit; ++i) {
        QJsonObject row = rowOfTable(e, fields, rows[i]);
        // Costs one more query for each row that has a child entity, at most limit times a page.
        if (hasDependents(ctx, e, row))
            row.insert(QStringLiteral("__locked"), true);
        data.append(row);
    }
    reply.insert(QStringLiteral("data"), data);
    reply.insert(QStringLiteral("more"), rows.size() > limit);
    return Reply::ok(reply);
}

// Tries the entity table first and falls back to the six plain lists, so a name known to both is
// answered as an entity.
Reply financialList(RequestContext& ctx)
{
    const QString entity = ctx.body().value(QStringLiteral("entity")).toString();
    if (const std::optional<Entity> e = entityOf(ctx, entity.trimmed()))
        return entityList(ctx, *e);
    const QString table = financialTable(entity);
    if (table.isEmpty())
        throw HttpError(400, QStringLiteral("Nepoznat finansijski šifarnik: ") + entity);
    // The list must also be in the server's schema, which tells below what its code and name
    // columns are called.
    const TableDef* def = ctx.server.schema().find(table);
    if (def == nullptr || !zuv::sifarnik::isSafeName(table))
        throw HttpError(400, QStringLiteral("Nepoznat šifarnik: ") + table);
    // A table without sifra is listed by its first field, and one without naziv shows its second
    // as the name.
    const QString code = zuv::sifarnik::safeName(def->field(QStringLiteral("sifra")) ? QStringLiteral("sifra")
                                                                                    : def->fields.value(0).name.toLower());
    const QString name = zuv::sifarnik::safeName(def->field(QStringLiteral("naziv")) ? QStringLiteral("naziv")
                                                                                    : def->fields.value(1).name.toLower());
    const qint64 offset = qMax<qint64>(0, ctx.body().value(QStringLiteral("offset")).toInteger());
    // Here the parent is plain text and not a row: codes that begin with it are listed, so 20
    // gives 20 and 2040 but not 120.
    const QString parent = ctx.body().value(QStringLiteral("parent")).toString().trimmed();
    QString sql = QStringLiteral("SELECT %1, %2 FROM %3").arg(code, name, zuv::sifarnik::safeName(def->name));
    QVariantList args;
    QStringList where;
    // The AOP list of this route is its forms and the work orders without their finished products;
    // positions, lines and products are the other routes' own.
    if (table == u"s_aop" || table == u"s_rn")
        where.append(QStringLiteral("TRIM(tip) = ''"));
    if (!parent.isEmpty()) {
        where.append(QStringLiteral("%1 LIKE ? ESCAPE '\\'").arg(code));
        args << prefixPattern(parent);
    }
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    // The same one-row look-ahead as in entityList, here with the fixed page size.
    sql += QStringLiteral(" ORDER BY %1 LIMIT %2 OFFSET ?").arg(code).arg(kPageRows + 1);
    args << offset;
    const auto rows = ctx.firmDb().query(sql, args);
    QJsonArray data;
    // The extra row is left out of the data, and the stored padding is trimmed from code and name.
    for (qsizetype i = 0; i < rows.size() && i < kPageRows; ++i)
        data.append(QJsonObject{{"sifra", rows[i][0].trimmed()}, {"naziv", rows[i][1].trimmed()}});
    return Reply::ok({{"data", data}, {"more", rows.size() > kPageRows}, {"offset", offset}});
}


// ---- write

bool decimalText(const QString& text)
{
    // Takes up to 20 digits, a point and up to 8 decimals: 12.50 and -3 pass, while 1,5 and .5 and
    // 1e5 do not.
    static const QRegularExpression decimal(QStringLiteral("^-?[0-9]{1,20}(\\.[0-9]{1,8})?$"));
    return decimal.match(text).hasMatch();
}

// The row's values as they will be stored: only the entity's own fields, each checked by its column.
QJsonObject checkedRow(RequestContext& ctx, const Entity& e, const QJsonObject& given, const QJsonObject& parent)
{
    // Builds the row from the description and not from what was sent, so unknown fields are
    // dropped and column names never come from the caller. Any failed check throws before
    // financialWrite has changed a row.
    QJsonObject row;
    const QStringList keys = keyFields(e);
    for (const QJsonValue& cv : e.spec.value(QStringLiteral("columns")).toArray()) {
        const QJsonObject c = cv.toObject();
        const QString field = c.value(QStringLiteral("field")).toString();
        // Columns the table lacks and read-only ones are passed over, whatever value was sent for
        // them.
        if (!e.have.contains(field) || c.value(QStringLiteral("readonly")).toBool())
            continue;
        const QString title = c.value(QStringLiteral("title")).toString();
        // A field that was not sent becomes empty text and is stored so. An edit must therefore
        // send the whole row, or the columns left out of it are emptied.
        QString value = aopTextOf(given.value(field));
        if (c.value(QStringLiteral("required")).toBool() && value.trimmed().isEmpty())
            throw HttpError(400, QStringLiteral("Obavezan unos: ") + title);
        // An empty optional value skips the checks below. Only "required" speaks about emptiness.
        if (!value.trimmed().isEmpty()) {
            if (c.value(QStringLiteral("numeric")).toBool()) {
                // Numbers are stored without outer blanks, while other texts keep theirs.
                value = value.trimmed();
                if (!decimalText(value))
                    throw HttpError(400, QStringLiteral("Neispravan broj: ") + title);
                // The minimum itself is allowed, as only a smaller value is refused.
                if (c.contains(QStringLiteral("minimum")) && zuv::ZuvNumber::parse(value) < zuv::ZuvNumber::fromInt(c.value(QStringLiteral("minimum")).toInt()))
                    throw HttpError(400, QStringLiteral("Vrednost je manja od dozvoljene: ") + title);
            }
            // Checks the first ten characters as a real calendar date: 2026-02-30 is refused, and
            // a time after the date is not looked at.
            if (c.value(QStringLiteral("date")).toBool() && !QDate::fromString(value.left(10), Qt::ISODate).isValid())
                throw HttpError(400, QStringLiteral("Neispravan datum: ") + title);
            // The value is tried both as sent and trimmed, because the keys of the choices may
            // themselves contain blanks.
            if (c.contains(QStringLiteral("choices")) && !c.value(QStringLiteral("choices")).toObject().contains(value)
                && !c.value(QStringLiteral("choices")).toObject().contains(value.trimmed()))
                throw HttpError(400, QStringLiteral("Neispravan izbor: ") + title);
            const QString lookup = lookupTablesOfColumns().value(c.value(QStringLiteral("lookup")).toString());
            // The code must exist in the other list, compared without padding. If this year does
            // not have that table, the check is left out.
            if (!lookup.isEmpty() && ctx.firmDb().tableExists(lookup)
                && ctx.firmDb().query(QStringLiteral("SELECT 1 FROM %1 WHERE TRIM(sifra) = TRIM(?) LIMIT 1").arg(lookup), {value}).isEmpty())
                throw HttpError(400, QStringLiteral("Šifra ne postoji. Izbor: F2. (") + title + u')');
        }
        row.insert(field, value);
    }
    for (const QString& k : keys) {
        // Key fields that are not among the columns are still taken from the request, except auto
        // and tip, which the caller may not set this way.
        if (k != u"auto" && k != u"tip" && e.have.contains(k) && !row.contains(k))
            row.insert(k, aopTextOf(given.value(k)));
    }
    // The kind always comes from the description, so a row cannot be saved into another entity
    // that shares the table.
    if (const auto kind = kindOf(e))
        row.insert(kind->first, e.spec.value(QStringLiteral("tip")).toString());
    // A row belongs to the parent the panel shows: its mapped fields come from that row, and a
    // row sent without one would belong to nothing.
    const QJsonObject mapping = e.spec.value(QStringLiteral("parent")).toObject();
    // The message names the parent list by its title, which is why the parent entity is looked up
    // here.
    if (!mapping.isEmpty() && parent.isEmpty()) {
        const std::optional<QJsonObject> above = zuv::zuvFinancialEntity(e.spec.value(QStringLiteral("parentEntity")).toString());
        throw HttpError(400, QStringLiteral("Prvo unesite i izaberite red u „") + (above ? above->value(QStringLiteral("title")).toString() : QString())
                                 + QStringLiteral("“: ovaj red pripada njemu."));
    }
    for (auto it = mapping.begin(); it != mapping.end(); ++it) {
        const QString fromParent = aopTextOf(parent.value(it.value().toString()));
        const QJsonValue sent = given.value(it.key());
        // A value sent for a mapped field must agree with the parent. One left out or null is
        // simply filled in from it.
        if (!sent.isUndefined() && !sent.isNull() && aopTextOf(sent).trimmed() != fromParent.trimmed())
            throw HttpError(400, QStringLiteral("Red ne pripada izabranom nadređenom redu"));
        row.insert(it.key(), fromParent);
    }
    if (e.spec.value(QStringLiteral("prefix")).toBool()) {
        // The parent's code is the form. With form AB, position AB010 passes and AC010 is refused,
        // since the list could not find it again under its form.
        const QString form = aopTextOf(parent.value(QStringLiteral("sifra"))).trimmed();
        if (form.isEmpty() || !row.value(QStringLiteral("sifra")).toString().startsWith(form))
            throw HttpError(400, QStringLiteral("Šifra pozicije počinje oznakom obrasca ") + form);
    }
    // A width of 0 or none means no limit. Positions that carry their form's code are exempt.
    const int width = e.spec.value(QStringLiteral("codeWidth")).toInt();
    if (width > 0 && !e.spec.value(QStringLiteral("prefix")).toBool() && row.value(QStringLiteral("sifra")).toString().trimmed().size() > width)
        throw HttpError(400, QStringLiteral("Šifra je duža od ") + QString::number(width) + QStringLiteral(" znakova"));
    return row;
}

// The stored row a key names: by `auto` when the key has it, else by the entity's key fields.
std::optional<QJsonObject> storedRow(RequestContext& ctx, const Entity& e, const QJsonObject& key)
{
    QStringList where;
    QVariantList args;
    // auto alone is enough to name a row, so when it is given the other key fields are not looked
    // at.
    if (e.have.contains(QStringLiteral("auto")) && !aopTextOf(key.value(QStringLiteral("auto"))).trimmed().isEmpty()) {
        where.append(QStringLiteral("auto = ?"));
        args.append(aopTextOf(key.value(QStringLiteral("auto"))).trimmed());
    } else {
        for (const QString& k : keyFields(e)) {
            if (k == u"auto" || !e.have.contains(k))
                continue;
            where.append(QStringLiteral("TRIM(%1) = TRIM(?)").arg(k));
            // The kind is taken from the description and not from the key that was sent.
            args.append(k == u"tip" ? e.spec.value(QStringLiteral("tip")).toString() : aopTextOf(key.value(k)));
        }
    }
    // A key that names nothing finds nothing. Without this the statement would have no condition
    // to pick a row by.
    if (where.isEmpty())
        return std::nullopt;
    const QStringList fields = selectedFields(e);
    const auto rows = ctx.firmDb().query(
        QStringLiteral("SELECT %1 FROM %2 WHERE %3 LIMIT 1").arg(fields.join(u','), e.table, where.join(QStringLiteral(" AND "))), args);
    if (rows.isEmpty())
        return std::nullopt;
    return rowOfTable(e, fields, rows[0]);
}

// Another row of the entity with the same key fields.
bool keyTaken(RequestContext& ctx, const Entity& e, const QJsonObject& row, const QString& exceptAuto)
{
    // Codes are compared trimmed, so a code that differs only in padding counts as taken.
    QStringList where;
    QVariantList args;
    for (const QString& k : keyFields(e)) {
        if (k == u"auto" || !e.have.contains(k))
            continue;
        where.append(QStringLiteral("TRIM(%1) = TRIM(?)").arg(k));
        args.append(aopTextOf(row.value(k)));
    }
    // When auto is the only key there is nothing a new row could repeat.
    if (where.isEmpty())
        return false;
    // Leaves a numbered row that is being edited out of the search for its own duplicates.
    if (!exceptAuto.isEmpty()) {
        where.append(QStringLiteral("auto <> ?"));
        args.append(exceptAuto);
    }
    return !ctx.firmDb().query(QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1").arg(e.table, where.join(QStringLiteral(" AND "))), args).isEmpty();
}

// A deleted row can no longer show a changed _rev, so its table, revision and key are recorded
// here, for example {"auto":"12"}. aopRevision reads these records to notice deletions from s_aop.
void noteDeleted(RequestContext& ctx, const Entity& e, const QJsonObject& row, qint64 rev)
{
    const QString keyField = e.have.contains(QStringLiteral("auto")) ? QStringLiteral("auto") : QStringLiteral("sifra");
    ctx.firmDb().execute(QStringLiteral("INSERT INTO _zuv_deleted(tab, rev, key_json) VALUES(?,?,?)"),
                         {e.table, rev, QString::fromUtf8(QJsonDocument(QJsonObject{{keyField, row.value(keyField)}}).toJson(QJsonDocument::Compact))});
}

// Deletes a row and, first, every row below it down the chain of children.
void deleteWithDependents(RequestContext& ctx, const Entity& e, const QJsonObject& row, qint64 rev)
{
    // Goes to the bottom of the chain first, so parents are removed after their children. The
    // caller holds the transaction and all the rows share its revision.
    if (const std::optional<Entity> child = childOf(ctx, e); child && ctx.firmDb().tableExists(child->table)) {
        QStringList where;
        QVariantList args;
        entityFilter(*child, row, where, args);
        const QStringList fields = selectedFields(*child);
        const auto rows = ctx.firmDb().query(QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                                 .arg(fields.join(u','), child->table, where.join(QStringLiteral(" AND "))),
                                             args);
        // The children were read in full before this loop, so deleting them does not disturb the
        // query that found them.
        for (const QStringList& r : rows)
            deleteWithDependents(ctx, *child, rowOfTable(*child, fields, r), rev);
    }
    QStringList where;
    QVariantList args;
    // With auto the statement hits exactly one numbered row. Without it the row is named by its
    // key fields, trimmed on both sides.
    if (e.have.contains(QStringLiteral("auto"))) {
        where.append(QStringLiteral("auto = ?"));
        args.append(row.value(QStringLiteral("auto")).toString());
    } else {
        for (const QString& k : keyFields(e)) {
            if (!e.have.contains(k))
                continue;
            where.append(QStringLiteral("TRIM(%1) = TRIM(?)").arg(k));
            args.append(aopTextOf(row.value(k)));
        }
    }
    ctx.firmDb().execute(QStringLiteral("DELETE FROM %1 WHERE %2").arg(e.table, where.join(QStringLiteral(" AND "))), args);
    // Each deleted row gets its own record, the children's included.
    noteDeleted(ctx, e, row, rev);
}

// A validity date's total rate is the sum of its rate items: kept after every change of them.
void updateTariffTotal(RequestContext& ctx, const Entity& e, const QJsonObject& parent, qint64 rev)
{
    // Does nothing for other entities, so financialWrite can call it after any change.
    if (e.key != u"tarife_stope")
        return;
    // The parent is the validity date's row. Its code, sifoj and date identify both the rate items
    // (P) and the total row (*) that is updated.
    const QVariantList key{aopTextOf(parent.value(QStringLiteral("sifra"))), aopTextOf(parent.value(QStringLiteral("sifoj"))),
                           aopTextOf(parent.value(QStringLiteral("datum")))};
    // Added up from scratch in decimal arithmetic on every change, so the total cannot drift as
    // one kept by adding differences could. Items 10 and 8.5 give 18.5.
    zuv::ZuvNumber total = zuv::ZuvNumber::fromInt(0);
    for (const QStringList& r : ctx.firmDb().query(QStringLiteral("SELECT stopa FROM %1 WHERE TRIM(tip) = 'P' AND TRIM(sifra) = TRIM(?) "
                                                                  "AND TRIM(sifoj) = TRIM(?) AND TRIM(datum) = TRIM(?)")
                                                       .arg(kTariffItems),
                                                   key)) {
        // An item whose rate is empty or not a plain decimal adds nothing to the total.
        if (decimalText(r.value(0).trimmed()))
            total = total + zuv::ZuvNumber::parse(r.value(0).trimmed());
    }
    QVariantList args{total.fixed(2), rev};
    // Adds the three key values one by one, after the total and the revision, in the order of the
    // placeholders.
    args.append(key);
    ctx.firmDb().execute(QStringLiteral("UPDATE %1 SET stopa = ?, _rev = ? WHERE TRIM(tip) = '*' AND TRIM(sifra) = TRIM(?) "
                                        "AND TRIM(sifoj) = TRIM(?) AND TRIM(datum) = TRIM(?)")
                             .arg(kTariffItems),
                         args);
}

// Serves add, edit and delete for all entities. Right, table and kind of key are checked first,
// then everything from the new revision to the last update runs in one transaction, and a thrown
// error leaves before the commit.
Reply financialWrite(RequestContext& ctx)
{
    ctx.requireWritable();
    const QString key = ctx.bodyString(QStringLiteral("entity")).trimmed();
    const std::optional<Entity> found = entityOf(ctx, key);
    if (!found)
        throw HttpError(400, QStringLiteral("Nepoznat finansijski šifarnik: ") + key.left(40));
    const Entity& e = *found;
    const QString action = ctx.bodyString(QStringLiteral("action"));
    if (action != u"add" && action != u"edit" && action != u"delete")
        throw HttpError(400, QStringLiteral("Nepoznata izmena šifarnika: ") + action.left(20));
    // The action itself is part of the right asked for, so someone may be allowed to add but not
    // to delete.
    ctx.requireCodeListWrite(e.spec.value(QStringLiteral("right")).toString(), action);
    if (e.have.isEmpty() || !keptTable(ctx, e))
        throw HttpError(409, QStringLiteral("Šifarnik ") + e.spec.value(QStringLiteral("title")).toString()
                                 + QStringLiteral(" se ne vodi u ovoj bazi."));
    // Rows of kinds that share a code are known by their number only where the table numbers them;
    // a table of one kind without numbers (the tariffs) knows a row by its code.
    const bool numbered = e.have.contains(QStringLiteral("auto"))
                          && (numberedCodeListTables().contains(e.table) || e.table == kTariffItems);
    // Recognises a table whose rows can be told apart by code: the key is sifra alone, or tip with
    // sifra where there is no auto.
    const bool singleKey = keyFields(e) == QStringList{QStringLiteral("sifra")}
                           || (!e.have.contains(QStringLiteral("auto"))
                               && keyFields(e) == QStringList{QStringLiteral("tip"), QStringLiteral("sifra")});
    if (!numbered && !singleKey)
        throw HttpError(409, QStringLiteral("Izmene šifarnika ") + e.spec.value(QStringLiteral("title")).toString()
                                 + QStringLiteral(" još nisu dostupne na ovom serveru."));
    const QJsonObject parent = ctx.bodyObject(QStringLiteral("parent"));
    zuv::sql::Database& db = ctx.firmDb();
    zuv::sql::Transaction tx(db);
    // One revision covers the whole write, so a cascade and the recalculated tariff total carry
    // the same number as the row itself.
    const qint64 rev = ServerState::nextRevision(db);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (action == u"delete") {
        const std::optional<QJsonObject> row = storedRow(ctx, e, ctx.bodyObject(QStringLiteral("key")));
        if (!row)
            throw HttpError(404, QStringLiteral("Red više ne postoji"));
        // Without the cascade flag nothing below the row is touched, and the caller learns that
        // there are rows under it.
        if (hasDependents(ctx, e, *row) && !ctx.bodyBool(QStringLiteral("cascade")))
            throw HttpError(409, QStringLiteral("Red ima povezane podređene redove"));
        // An article holds its tariff code in fax. While any article names this one the delete is
        // refused, with or without cascade.
        if (e.key == u"tarife" && db.tableExists(QStringLiteral("s_roba"))
            && !db.query(QStringLiteral("SELECT 1 FROM s_roba WHERE TRIM(fax) = TRIM(?) LIMIT 1"), {row->value(QStringLiteral("sifra")).toString()})
                    .isEmpty())
            throw HttpError(409, QStringLiteral("Tarifni broj koriste artikli i ne može da se obriše."));
        deleteWithDependents(ctx, e, *row, rev);
        // Must come after the delete, so the sum no longer counts the removed item.
        updateTariffTotal(ctx, e, parent, rev);
        tx.commit();
        return Reply::ok();
    }
    QJsonObject row = checkedRow(ctx, e, ctx.bodyObject(QStringLiteral("row")), parent);
    // Set after checkedRow, so the time is the server's and not one sent with the row.
    if (e.have.contains(QStringLiteral("dt_last")))
        row.insert(QStringLiteral("dt_last"), stamp);
    QString autoId;
    if (action == u"edit") {
        // Found by the key the screen loaded, so the code itself may be changed in the same edit.
        const std::optional<QJsonObject> before = storedRow(ctx, e, ctx.bodyObject(QStringLiteral("key")));
        if (!before)
            throw HttpError(404, QStringLiteral("Red više ne postoji"));
        autoId = before->value(QStringLiteral("auto")).toString();
        if (hasDependents(ctx, e, *before)) {
            for (const QString& k : keyFields(e)) {
                // Rows below are found by this row's values. A changed key would leave them
                // without a parent, so it is refused while any exist. Padding alone is no change.
                if (row.contains(k) && row.value(k).toString().trimmed() != before->value(k).toString().trimmed())
                    throw HttpError(409, QStringLiteral("Ključ reda sa podređenim redovima ne može da se menja"));
            }
        }
        if (keyTaken(ctx, e, row, autoId))
            throw HttpError(409, QStringLiteral("Šifra već postoji"));
        // Column names and values are collected in one pass, so each placeholder meets its value.
        // The revision and the row's identity follow in that same order.
        QStringList sets;
        QVariantList args;
        for (auto it = row.begin(); it != row.end(); ++it) {
            sets.append(it.key() + QStringLiteral(" = ?"));
            args.append(it.value().toString());
        }
        sets.append(QStringLiteral("_rev = ?"));
        args.append(rev);
        QStringList where;
        if (numbered) {
            where.append(QStringLiteral("auto = ?"));
            args.append(autoId);
        } else {
            where.append(QStringLiteral("TRIM(sifra) = TRIM(?)"));
            args.append(before->value(QStringLiteral("sifra")).toString());
        }
        db.execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(e.table, sets.join(QStringLiteral(", ")), where.join(QStringLiteral(" AND "))), args);
    } else {
        // Rows numbered within their parent get the next number here, whatever the grid proposed.
        const QString number = e.spec.value(QStringLiteral("autoNumber")).toString();
        if (!number.isEmpty() && e.have.contains(number)) {
            QStringList where;
            QVariantList args;
            entityFilter(e, parent, where, args);
            const qint64 last = db.scalar(QStringLiteral("SELECT COALESCE(MAX(CAST(%1 AS INTEGER)), 0) FROM %2 WHERE %3")
                                              .arg(number, e.table, where.join(QStringLiteral(" AND "))),
                                          args)
                                    .toLongLong();
            row.insert(number, QString::number(last + 1));
        }
        // Runs after the number is assigned, since the number may be part of the key.
        if (keyTaken(ctx, e, row, {}))
            throw HttpError(409, QStringLiteral("Šifra već postoji"));
        QStringList names;
        QVariantList args;
        for (auto it = row.begin(); it != row.end(); ++it) {
            names.append(it.key());
            args.append(it.value().toString());
        }
        names.append(QStringLiteral("_rev"));
        args.append(rev);
        // There are as many question marks as names, with _rev last in both lists.
        db.execute(QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                       .arg(e.table, names.join(u','), QStringList(names.size(), QStringLiteral("?")).join(u',')),
                   args);
        // Reads back the number the new row received. It has to run before any other insert on
        // this connection, which would change the last row id.
        if (numbered)
            autoId = db.scalar(QStringLiteral("SELECT auto FROM %1 WHERE rowid = ?").arg(e.table), {db.lastInsertRowId()});
    }
    QJsonObject stored = row;
    // With the number in it, storedRow below finds exactly this row and does not search by key
    // fields.
    if (numbered)
        stored.insert(QStringLiteral("auto"), autoId);
    updateTariffTotal(ctx, e, parent, rev);
    // The answer shows the row as the table holds it, read before the commit. The checked values
    // are sent only if it cannot be found.
    const std::optional<QJsonObject> after = storedRow(ctx, e, stored);
    tx.commit();
    return Reply::ok({{"row", after ? *after : stored}});
}

// ---- AOP

void ensureAopTables(zuv::sql::Database& db)
{
    // Called at the start of each AOP route, as a firm year may not have these tables yet. A
    // snapshot's result stays empty until its commit, backup keeps the figures a commit replaces,
    // and the CHECK limits the notes to one row.
    db.execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS _zuv_aop_snapshots(id TEXT PRIMARY KEY, form TEXT NOT NULL, rev INTEGER NOT NULL, "
        " parameters TEXT NOT NULL, oper TEXT NOT NULL, created INTEGER NOT NULL, result TEXT NOT NULL DEFAULT '');"
        "CREATE TABLE IF NOT EXISTS _zuv_aop_backup(snapshot TEXT NOT NULL, auto TEXT NOT NULL, cena1 TEXT NOT NULL, "
        " lkp_1 TEXT NOT NULL, saved INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS _zuv_aop_notes(id INTEGER PRIMARY KEY CHECK (id = 1), text TEXT NOT NULL, "
        " revision INTEGER NOT NULL);"));
}

// Turns the refusals of both checks into a plain answer. The snapshot reports it to the
// workstation, and commit and notes use it to refuse.
bool canEditAop(RequestContext& ctx)
{
    try {
        ctx.requireCodeListWrite(kAopRight, QStringLiteral("edit"));
        ctx.requireWritable();
        return true;
    } catch (const HttpError&) {
        return false;
    }
}

QString aopForm(RequestContext& ctx)
{
    // The form becomes part of a file name and of a LIKE pattern. Two capital letters or digits
    // leave no room for a path separator or a wildcard.
    const QString form = ctx.bodyString(QStringLiteral("form")).trimmed();
    static const QRegularExpression code(QStringLiteral("^[A-Z0-9]{2}$"));
    if (!code.match(form).hasMatch())
        throw HttpError(400, QStringLiteral("Neispravan AOP obrazac: ") + form.left(20));
    return form;
}

// Every change of the list moves it: a row written (its _rev) or deleted.
qint64 aopRevision(zuv::sql::Database& db)
{
    // Both sources are needed: with 41 as the highest _rev among the rows and a deletion recorded
    // at 44 the result is 44, which the rows alone would not show.
    const qint64 rows = db.scalar(QStringLiteral("SELECT COALESCE(MAX(_rev), 0) FROM s_aop")).toLongLong();
    const qint64 deleted =
        db.scalar(QStringLiteral("SELECT COALESCE(MAX(rev), 0) FROM _zuv_deleted WHERE tab = 's_aop'")).toLongLong();
    return qMax(rows, deleted);
}

const QStringList& aopColumns()
{
    // The SELECT in aopRows and the reading of its result both follow this order.
    static const QStringList columns{"auto", "tip",   "sifra",   "naziv", "rbr",   "tel",   "fax",  "regbr",
                                     "matbr", "adresa", "zirorac", "cena1", "cenap", "cena2", "lkp_1"};
    return columns;
}

// Returns the rows of all forms, not just the requested one, in numeric order of auto. Types are
// what the calculation reads: auto a number, lkp_1 a boolean, the rest text.
QJsonArray aopRows(zuv::sql::Database& db)
{
    QJsonArray out;
    for (const QStringList& r :
         db.query(QStringLiteral("SELECT %1 FROM s_aop ORDER BY CAST(auto AS INTEGER)").arg(aopColumns().join(u',')))) {
        QJsonObject row;
        for (qsizetype i = 0; i < aopColumns().size(); ++i) {
            const QString& name = aopColumns()[i];
            const QString value = r.value(i);
            if (name == u"auto")
                row.insert(name, value.toLongLong());
            else if (name == u"lkp_1")
                row.insert(name, value.trimmed().toUpper() == u"T");
            else if ((name.startsWith(u"cena") || name == u"rbr") && value.trimmed().isEmpty())
                row.insert(name, QStringLiteral("0"));
            else
                row.insert(name, value);
        }
        out.append(row);
    }
    return out;
}

// A text file of the firm's APL folder, empty when there is none.
QString firmFile(RequestContext& ctx, const QString& name)
{
    // The name is either fixed or built from a form that aopForm has checked, so it stays within
    // the folder.
    QFile file(QDir(ctx.server.config().dataDir).filePath(QStringLiteral("firms/") + ctx.firmId + QStringLiteral("/APL/") + name));
    // A firm without the file gets an empty text and the snapshot goes on.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Reads the single row with id * and leaves out the id and columns that begin with an underscore.
// A missing table or row gives an empty object.
QJsonObject firmGlobals(zuv::sql::Database& db)
{
    QJsonObject globals;
    if (!db.tableExists(QStringLiteral("fglobal")))
        return globals;
    const QStringList columns = db.columns(QStringLiteral("fglobal"));
    const QList<QStringList> rows = db.query(QStringLiteral("SELECT * FROM fglobal WHERE TRIM(id) = '*' LIMIT 1"));
    if (rows.isEmpty())
        return globals;
    // Names and values are paired by position, so the column list has to follow the order of
    // SELECT *.
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (!columns[i].startsWith(u'_') && columns[i] != u"id")
            globals.insert(columns[i], rows[0].value(i).trimmed());
    }
    return globals;
}

// Every line of the firm year's one ledger, whatever module posted it, with its order's date.
QJsonArray aopJournal(zuv::sql::Database& db)
{
    // Order dates are read once into a hash, so the ledger lines below need no query each.
    QHash<QString, QString> orderDates;
    if (db.tableExists(QStringLiteral("f_nalog"))) {
        // The separator between the two parts keeps type 1 with number 23 apart from type 12 with
        // number 3. An order whose nalog is blank is known by its brnal.
        for (const QStringList& r : db.query(QStringLiteral(
                 "SELECT TRIM(vnal), TRIM(CASE WHEN TRIM(nalog) <> '' THEN nalog ELSE brnal END), datum FROM f_nalog")))
            orderDates.insert(r[0] + u'\x1f' + r[1], r[2]);
    }
    QJsonArray out;
    if (!db.tableExists(QStringLiteral("fin_glk")))
        return out;
    // The last two columns repeat the order's type and number in trimmed form, only to look up its
    // date. The id order keeps the lines the same from one reading to the next.
    for (const QStringList& r : db.query(QStringLiteral("SELECT konto, sifoj, subanal, vnal, dug, pot, datum, datval, vdug, vpot, "
                                                        "TRIM(vnal), TRIM(nalog) FROM fin_glk ORDER BY id"))) {
        // Blank amounts go out as "0", so the calculation gets a number in each of the four. A
        // line whose order is not found has an empty aop_datnal.
        out.append(QJsonObject{{"konto", r[0].trimmed()}, {"sifoj", r[1]}, {"subanal", r[2]}, {"vnal", r[3]},
                               {"dug", r[4].trimmed().isEmpty() ? QStringLiteral("0") : r[4].trimmed()},
                               {"pot", r[5].trimmed().isEmpty() ? QStringLiteral("0") : r[5].trimmed()},
                               {"datum", r[6]}, {"datval", r[7]},
                               {"vdug", r[8].trimmed().isEmpty() ? QStringLiteral("0") : r[8].trimmed()},
                               {"vpot", r[9].trimmed().isEmpty() ? QStringLiteral("0") : r[9].trimmed()},
                               {"aop_datnal", orderDates.value(r[10] + u'\x1f' + r[11])}});
    }
    return out;
}

// The calculation parameters as the workstation sent them, checked: the period's dates and a
// scale the decimal arithmetic can carry.
QJsonObject aopParameters(const QJsonObject& given, const QString& form)
{
    // Other parameters pass through as sent, but the form is replaced by the checked one, so the
    // two cannot differ.
    QJsonObject p = given;
    p.insert(QStringLiteral("form"), form);
    for (const char* key : {"datum_od", "datum_do"}) {
        const QString text = p.value(QLatin1String(key)).toString();
        // Both dates are required. The length test also refuses a shorter text that might still
        // read as a date.
        if (!QDate::fromString(text.left(10), Qt::ISODate).isValid() || text.size() < 10)
            throw HttpError(400, QStringLiteral("Neispravan datum perioda: ") + text.left(20));
    }
    // Checks one optional whole number. A missing, null or blank parameter passes, and the
    // calculation gets it as it was sent.
    auto whole = [&](const char* key, int low, int high) {
        const QJsonValue v = p.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull() || (v.isString() && v.toString().trimmed().isEmpty()))
            return;
        bool ok = false;
        int n = -1;
        if (const std::optional<qint64> whole = zuv::zuvJsonInteger(v)) {
            // The size is tested on the 64-bit value, because a large one cut down to int could
            // land inside the range.
            ok = std::abs(*whole) < 1000;
            n = int(*whole);
        } else if (v.isString()) {
            n = v.toString().trimmed().toInt(&ok);
        }
        if (!ok || n < low || n > high)
            throw HttpError(400, QStringLiteral("Neispravan parametar AOP obračuna: ") + QLatin1String(key));
    };
    // These limits are inclusive: 6 decimals are accepted and 7 are refused.
    whole("digits", 0, 12);
    whole("decimals", 0, 6);
    return p;
}

// The firm's organisational wholes (`s_oc`: a whole's own row, then its "*" rows, one per unit),
// where it has them.
QJsonArray aopCenters(zuv::sql::Database& db)
{
    QJsonArray out;
    if (!db.tableExists(QStringLiteral("s_oc")))
        return out;
    // Row order carries the meaning here, as a whole's unit rows are recognised by following it.
    // Sorting by code would break that.
    for (const QStringList& r : db.query(QStringLiteral("SELECT tip, sifra, sifoj FROM s_oc ORDER BY rowid")))
        out.append(QJsonObject{{"tip", r[0]}, {"sifra", r[1]}, {"sifoj", r[2]}});
    return out;
}

// Collects all the input of a calculation. Both the snapshot and the commit use it, so with
// unchanged data the workstation and the server start from the same rows, journal and parameters.
QJsonObject calculationSnapshot(RequestContext& ctx, const QJsonObject& parameters)
{
    zuv::sql::Database& db = ctx.firmDb();
    return {{"rows", aopRows(db)},
            {"journal", aopJournal(db)},
            {"centers", aopCenters(db)},
            {"parameters", parameters},
            {"globals", QJsonObject{{"*", firmGlobals(db)}}}};
}

// Without "calculate" it gives rows, configuration and globals for viewing only. With it, the
// journal and centers are added and the snapshot is stored for a later commit.
Reply aopSnapshot(RequestContext& ctx)
{
    ctx.requireCodeListRead(kAopRight);
    const QString form = aopForm(ctx);
    const bool calculate = ctx.bodyBool(QStringLiteral("calculate"));
    zuv::sql::Database& db = ctx.firmDb();
    ensureAopTables(db);
    // The id is returned in both cases but stored only for a calculation. A commit under an id
    // that was not stored gets 409.
    const QString id = randomToken(24);
    QJsonObject reply{{"rows", aopRows(db)},
                      {"configs", QJsonObject{{"mapping", firmFile(ctx, QStringLiteral("AOP.INI"))},
                                              {"control", firmFile(ctx, QStringLiteral("AOP_") + form + QStringLiteral(".KTR"))}}},
                      {"globals", QJsonObject{{"*", firmGlobals(db)}}},
                      {"can_edit", canEditAop(ctx)},
                      {"snapshot", id}};
    if (calculate) {
        const QJsonObject parameters = aopParameters(ctx.bodyObject(QStringLiteral("parameters")), form);
        const QJsonObject data = calculationSnapshot(ctx, parameters);
        // Replaces the rows read earlier, so that rows and journal in the answer come from the
        // same collection of data.
        reply.insert(QStringLiteral("rows"), data.value(QStringLiteral("rows")));
        reply.insert(QStringLiteral("journal"), data.value(QStringLiteral("journal")));
        reply.insert(QStringLiteral("centers"), data.value(QStringLiteral("centers")));
        reply.insert(QStringLiteral("parameters"), parameters);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        zuv::sql::Transaction tx(db);
        // A snapshot serves one calculation; those of past days are of no use to anyone.
        db.execute(QStringLiteral("DELETE FROM _zuv_aop_snapshots WHERE created < ?"), {now - 86400});
        // Keeps the revision to notice later changes of the list, and the parameters so that the
        // commit calculates with these and not with newly sent ones.
        db.execute(QStringLiteral("INSERT INTO _zuv_aop_snapshots(id, form, rev, parameters, oper, created) VALUES(?,?,?,?,?,?)"),
                   {id, form, aopRevision(db), QString::fromUtf8(QJsonDocument(parameters).toJson(QJsonDocument::Compact)),
                    ctx.operId, now});
        tx.commit();
    }
    return Reply::ok(reply);
}

// Brings a row number to one form whether it comes as a number or as text, so 12 and " 12 " are
// the same key in own, marks and seen.
QString autoText(const QJsonValue& v)
{
    if (v.isDouble())
        return QString::number(v.toInteger());
    return v.toString().trimmed();
}

// Finds the snapshot, answers a repeated commit, checks that the list has not changed, calculates
// again, compares every row, and only then saves the old figures and writes the new.
Reply aopCommit(RequestContext& ctx)
{
    ctx.requireWritable();
    if (!canEditAop(ctx))
        throw HttpError(403, QStringLiteral("Nemate pravo obračuna u ovoj bazi"));
    const QString id = ctx.bodyString(QStringLiteral("snapshot"));
    const QJsonArray changes = ctx.bodyArray(QStringLiteral("changes"));
    zuv::sql::Database& db = ctx.firmDb();
    ensureAopTables(db);
    // Opened before the snapshot is read, so the checks, the backup, the figures and the stored
    // result belong to one transaction.
    zuv::sql::Transaction tx(db);
    const auto found = db.query(QStringLiteral("SELECT form, rev, parameters, result FROM _zuv_aop_snapshots WHERE id = ?"), {id});
    if (found.isEmpty())
        throw HttpError(409, QStringLiteral("AOP obračun ne pripada ovoj firmi i godini; ponovite obračun."));
    // The same commit again (a retry after a lost answer) gets the first one's answer.
    if (!found[0][3].isEmpty())
        return Reply::ok(QJsonDocument::fromJson(found[0][3].toUtf8()).object());
    // Must come after the answer to a repeat: a successful commit raises the revision itself, so
    // its own retry would fail this test.
    if (found[0][1].toLongLong() != aopRevision(db))
        throw HttpError(409, QStringLiteral("AOP podaci su promenjeni posle pripreme obračuna; ponovite obračun."));
    const QString form = found[0][0];
    const QJsonObject parameters = QJsonDocument::fromJson(found[0][2].toUtf8()).object();

    // The server's own figures, from the same data the snapshot gave.
    QHash<QString, QString> own;
    // The lkp_1 marks by row number. They are read after run(), so they are as the calculation
    // left them.
    QHash<QString, bool> marks;
    try {
        zuv::aop::ZuvAopCalculation calculation(calculationSnapshot(ctx, parameters));
        for (const QJsonValue& c : calculation.run())
            own.insert(autoText(c[QStringLiteral("auto")]), c[QStringLiteral("cena1")].toString());
        for (const QJsonObject& r : calculation.rows())
            marks.insert(autoText(r.value(QStringLiteral("auto"))), r.value(QStringLiteral("lkp_1")).toBool());
    } catch (const zuv::ZuvError& e) {
        // A failure inside the calculation, from an expression or from a number, becomes a 400
        // with its message instead of escaping the route.
        throw HttpError(400, QStringLiteral("Obračun AOP nije uspeo: ") + e.message());
    } catch (const zuv::ZuvNumberError& e) {
        throw HttpError(400, QStringLiteral("Obračun AOP nije uspeo: ") + e.message());
    }

    static const QRegularExpression decimal(QStringLiteral("^-?[0-9]{1,20}(\\.[0-9]{1,8})?$"));
    QSet<QString> seen;
    for (const QJsonValue& v : changes) {
        const QJsonObject change = v.toObject();
        const QString key = autoText(change.value(QStringLiteral("auto")));
        const QJsonValue value = change.value(QStringLiteral("cena1"));
        // Only rows this form's calculation produced may be sent, so a commit cannot touch other
        // forms.
        if (!own.contains(key))
            throw HttpError(400, QStringLiteral("AOP red ") + key.left(20) + QStringLiteral(" nije u obrascu ") + form);
        // The value must be text in plain decimal form. A JSON number is refused, as it could
        // already have lost digits.
        if (!value.isString() || !decimal.match(value.toString()).hasMatch())
            throw HttpError(400, QStringLiteral("Neispravna vrednost AOP obračuna za red ") + key);
        // Compared as numbers and not as texts, so the way a figure is written does not matter.
        // One differing row stops the whole commit.
        if (zuv::ZuvNumber::parse(value.toString()) != zuv::ZuvNumber::parse(own.value(key)))
            throw HttpError(409, QStringLiteral("Obračun AOP reda ") + key
                                     + QStringLiteral(" se ne slaže sa obračunom servera; ponovite obračun."));
        seen.insert(key);
    }
    // Every key in seen is also in own, so equal sizes mean complete. A row sent twice counts
    // once: for a form of three rows, two distinct ones are not enough.
    if (seen.size() != own.size())
        throw HttpError(409, QStringLiteral("Obračun AOP ne sadrži sve redove obrasca; ponovite obračun."));

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Has to run before the updates, because it copies the current figures from s_aop under the
    // snapshot's id.
    db.execute(QStringLiteral("INSERT INTO _zuv_aop_backup(snapshot, auto, cena1, lkp_1, saved) "
                              "SELECT ?, auto, cena1, lkp_1, ? FROM s_aop WHERE TRIM(tip) IN ('*', 'Z') AND sifra LIKE ? ESCAPE '\\'"),
               {id, now, form + u'%'});
    // The new revision makes every other snapshot taken before this commit out of date, so two
    // calculations cannot overwrite each other unnoticed.
    const qint64 rev = ServerState::nextRevision(db);
    // Writes the server's own figures and marks. What the workstation sent served only for the
    // comparison.
    for (auto it = own.constBegin(); it != own.constEnd(); ++it)
        db.execute(QStringLiteral("UPDATE s_aop SET cena1 = ?, lkp_1 = ?, _rev = ? WHERE auto = ?"),
                   {it.value(), marks.value(it.key()) ? QStringLiteral("T") : QStringLiteral("F"), rev, it.key()});
    const QJsonObject result{{"written", static_cast<qint64>(own.size())}, {"revision", rev}};
    // Stored in the same transaction as the figures: either both are there and a retry gets this
    // answer, or neither is.
    db.execute(QStringLiteral("UPDATE _zuv_aop_snapshots SET result = ? WHERE id = ?"),
               {QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact)), id});
    tx.commit();
    return Reply::ok(result);
}

Reply aopNotes(RequestContext& ctx)
{
    ctx.requireCodeListRead(kAopRight);
    zuv::sql::Database& db = ctx.firmDb();
    ensureAopTables(db);
    // Any action other than "write" is treated as a read.
    const bool write = ctx.bodyString(QStringLiteral("action")) == u"write";
    if (!write) {
        // Before the first save there is no row, and the answer is an empty text with revision 0,
        // which is also what that first save must send back.
        const auto rows = db.query(QStringLiteral("SELECT text, revision FROM _zuv_aop_notes WHERE id = 1"));
        return Reply::ok({{"text", rows.isEmpty() ? QString() : rows[0][0]},
                          {"revision", rows.isEmpty() ? 0 : rows[0][1].toLongLong()}});
    }
    ctx.requireWritable();
    if (!canEditAop(ctx))
        throw HttpError(403, QStringLiteral("Nemate pravo izmene AOP napomena u ovoj bazi"));
    // The revision comes back as the workstation got it: a number, or the text of one.
    const QJsonValue revisionValue = ctx.body().value(QStringLiteral("revision"));
    bool numeric = revisionValue.isDouble();
    qint64 revision = revisionValue.toInteger();
    // toLongLong sets numeric to false for text that is no whole number, which the next check then
    // refuses.
    if (revisionValue.isString())
        revision = revisionValue.toString().trimmed().toLongLong(&numeric);
    if (!numeric)
        throw HttpError(400, QStringLiteral("Nedostaje verzija napomena"));
    const QString text = ctx.bodyString(QStringLiteral("text"));
    zuv::sql::Transaction tx(db);
    // Read inside the transaction that also writes, so the comparison and the update work on the
    // same revision.
    const qint64 current = db.scalar(QStringLiteral("SELECT COALESCE(MAX(revision), 0) FROM _zuv_aop_notes")).toLongLong();
    // Two people who both loaded revision 3 cannot both save: the first save makes it 4, and the
    // second is told to load the notes again.
    if (revision != current)
        throw HttpError(409, QStringLiteral("Napomene su u međuvremenu izmenjene; učitajte ih ponovo."));
    // Inserts the single row the first time and replaces it afterwards, so no separate test for
    // its existence is needed.
    db.execute(QStringLiteral("INSERT INTO _zuv_aop_notes(id, text, revision) VALUES(1, ?, ?) "
                              "ON CONFLICT(id) DO UPDATE SET text = excluded.text, revision = excluded.revision"),
               {text, current + 1});
    tx.commit();
    return Reply::ok({{"text", text}, {"revision", current + 1}});
}

} // namespace

// All five take their input from a JSON body and work on the firm's database of the request. Finer
// rights, such as the AOP right, are checked inside the handlers.
ZUV_SERVER_ROUTES(sifarnici_financial)
{
    routes.post(QStringLiteral("/sifarnici/financial/list"), Access::Firm, financialList);
    routes.post(QStringLiteral("/sifarnici/financial/write"), Access::Firm, financialWrite);
    routes.post(QStringLiteral("/sifarnici/financial/aop/snapshot"), Access::Firm, aopSnapshot);
    routes.post(QStringLiteral("/sifarnici/financial/aop/commit"), Access::Firm, aopCommit);
    routes.post(QStringLiteral("/sifarnici/financial/aop/notes"), Access::Firm, aopNotes);
}
