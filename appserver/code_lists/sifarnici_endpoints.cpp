// Code lists: full and incremental reads, the delta protocol, versions, rights, and the code-list
// operations of the screens. Table and field names that clients send are checked against the
// server's own BASE_SQL.INI; values only ever reach SQL as parameters.

#include "platform/sql/sifarnik_schema.h"
#include "appserver/http/request_context.h"
#include "appserver/goods/rob_support.h"
#include "appserver/zeva/zeva_schema.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>

using namespace zuv::appserver;
using zuv::FieldDef;
using zuv::TableDef;
using zuv::ZuvNumber;
namespace sql = zuv::sql;
namespace sifarnik = zuv::sifarnik;

namespace {

// Right key of a code-list table (its `sif_prava` entry); tables without one need only can_open.
QString rightKeyOfTable(const QString& table)
{
    // The result is handed to the right checks as it is; an empty string means the table has no
    // right of its own. The journal types in f_vnal, for example, give an empty key.
    static const QStringList keyed{"s_pp", "s_roba", "s_mag", "s_kp", "s_tbr", "s_gr", "s_pp_posl", "s_kom", "s_pp_voz"};
    // The firm's vehicle list and the partners' lists share one right, so a grant for one covers
    // the other.
    if (table == u"zeva_voz")
        return QStringLiteral("s_pp_voz");
    if (table == u"s_mag_d")
        return QStringLiteral("s_mag");
    return keyed.contains(table) ? table : QString();
}

// Maps the public name a client sends to a table. Where `parentField` is set, codes are numbered
// and checked for duplicates within one parent, not over the whole table.
struct Entity
{
    const char* entity;
    const char* table;
    const char* parentField; // filter by `parent`, or nullptr
};
// The lookup returns the first match, so entity names must stay unique here. The partner variant
// of "vozila_vozaci" is therefore kept outside the array.
const Entity kEntities[] = {
    {"partneri", "s_pp", nullptr},      {"roba", "s_roba", nullptr},          {"magacini", "s_mag", nullptr},
    {"magacini_d", "s_mag_d", "sifmag"}, {"konta", "s_kp", nullptr},           {"tarife", "s_tbr", nullptr},
    {"grupe", "s_gr", nullptr},          {"poslovnice", "s_pp_posl", "sifpp"}, {"komercijalisti", "s_kom", nullptr},
    {"vozila_vozaci", "zeva_voz", nullptr}, {"roba_pp", "roba_pp", "sifpp"},
};
// A partner's own vehicles and drivers: the same entity once a partner is named, kept apart from
// the firm's list so that the firm's list never fills with every carrier's trucks.
const Entity kPartnerVehicles{"vozila_vozaci", "s_pp_voz", "sifpp"};

// Turns a client's table name into the server's definition, or throws 400. Callers paste
// `def.name`, not the text they were sent, into SQL, so a name the schema does not know never gets
// that far.
const TableDef& codeListTable(RequestContext& ctx, const QString& name)
{
    const QString table = name.trimmed().toLower();
    // An unsafe name is not even looked up; it ends in the same refusal as an unknown one. The
    // table erac is in the same way closed to these routes.
    const TableDef* def = sifarnik::isSafeName(table) ? ctx.server.schema().find(table) : nullptr;
    if (!def || table == u"erac")
        throw HttpError(400, QStringLiteral("Nepoznata tabela šifarnika: ") + name);
    return *def;
}

// Blanks around the name and its case do not matter: " Partneri " finds "partneri". An unknown
// name throws, so callers can use the reference without a test.
const Entity& entityOf(const QString& name)
{
    const QString wanted = name.trimmed().toLower();
    for (const Entity& e : kEntities) {
        if (wanted == QLatin1StringView(e.entity))
            return e;
    }
    throw HttpError(400, QStringLiteral("Nepoznat šifarnik: ") + name);
}

// The entity, with "vozila_vozaci" of a named partner (a `parent`, or `sifpp` in the row or key)
// resolved to the partner's list.
const Entity& entityOf(const QString& name, const QString& partner)
{
    const Entity& e = entityOf(name);
    // Only this one entity depends on the partner; for the others the argument changes nothing. A
    // partner made of blanks counts as none.
    if (QLatin1StringView(e.table) == u"zeva_voz" && !partner.trimmed().isEmpty())
        return kPartnerVehicles;
    return e;
}

// Finds the field in any case, so "SIFPP" works too. Only text counts: a number under that name is
// passed over and the result is empty.
QString partnerNamed(const QJsonObject& object)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key().compare(u"sifpp", Qt::CaseInsensitive) == 0 && it.value().isString())
            return it.value().toString();
    }
    return {};
}

// The parts run from year to second at fixed width, so comparing two stamps as text, as the
// `dt_last` filter does, also orders them in time. The time is the server's local time.
QString nowStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Appends one quoted JSON string from UTF-8 bytes. Quotes, backslashes and control characters are
// escaped; bytes from 0x80 up pass unchanged, so multi-byte letters stay whole.
void appendJsonString(QByteArray& out, QByteArrayView utf8)
{
    out += '"';
    for (const char c : utf8) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // The cast matters where plain char is signed: the first byte of "š", 0xC5, would be
            // negative there and be taken for a control character.
            if (static_cast<unsigned char>(c) < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(static_cast<unsigned char>(c)));
                out += buf;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// The rows of a table as JSON array text, written directly: large code lists go out fast.
QByteArray selectRowsJson(sql::Database& db, const TableDef& def, const QString& where = {}, const QVariantList& args = {})
{
    // One list of names builds both the SELECT and the JSON keys, so column i of the statement
    // always belongs to key i.
    QStringList names;
    for (const FieldDef& f : def.fields)
        names.append(f.name);
    QString text = QStringLiteral("SELECT ") + names.join(u',') + QStringLiteral(" FROM ") + def.name;
    if (!where.isEmpty())
        text += QStringLiteral(" WHERE ") + where;
    sql::Statement st(db, text);
    st.bindAll(args);
    // The keys are escaped once, before the loop, because they repeat in every row.
    QList<QByteArray> keys;
    for (const QString& n : names) {
        QByteArray k;
        appendJsonString(k, n.toUtf8());
        keys.append(k + ':');
    }
    // The comma is written before each row but the first, so no rows give "[]" and the text never
    // ends in a stray comma.
    QByteArray out = "[";
    bool first = true;
    while (st.step()) {
        out += first ? "{" : ",{";
        first = false;
        for (int i = 0; i < names.size(); ++i) {
            if (i > 0)
                out += ',';
            out += keys[i];
            if (names[i] == u"auto")
                out += QByteArray::number(st.integer(i)); // the record key goes out as the number it is
            else
                appendJsonString(out, st.utf8(i));
        }
        out += '}';
    }
    out += ']';
    return out;
}

// {ok: true, ...small} with a large array written as text under key.
Reply okWithArray(const QJsonObject& small, const char* key, const QByteArray& arrayJson)
{
    // Joins a small object and ready array text without parsing the array again. `key` is written
    // unescaped, so it must be a plain literal.
    QJsonObject head = small;
    head.insert(QStringLiteral("ok"), true);
    QByteArray body = QJsonDocument(head).toJson(QJsonDocument::Compact);
    // Removes the closing brace so that one more member can follow: {"ok":true} becomes
    // {"ok":true,"data":[...]}. Since "ok" is always there, the comma never follows an empty
    // object.
    body.chop(1);
    body += ",\"";
    body += key;
    body += "\":";
    body += arrayJson;
    body += '}';
    return Reply::raw(200, body, "application/json");
}

// All rows of a table (optionally filtered by SQL over its own columns with parameters) as JSON.
QJsonArray selectRows(sql::Database& db, const TableDef& def, const QString& where = {}, const QVariantList& args = {},
                      const QString& order = {}, int limit = 0)
{
    // `where` and `order` enter the SQL as text, so callers must build them from the server's own
    // names and pass values through `args`. Here the rows become JSON objects that callers can
    // still read and change, unlike the text of selectRowsJson.
    QStringList names;
    for (const FieldDef& f : def.fields)
        names.append(f.name);
    QString text = QStringLiteral("SELECT ") + names.join(u',') + QStringLiteral(" FROM ") + def.name;
    if (!where.isEmpty())
        text += QStringLiteral(" WHERE ") + where;
    if (!order.isEmpty())
        text += QStringLiteral(" ORDER BY ") + order;
    // A limit of 0, the default, means no limit.
    if (limit > 0)
        text += QStringLiteral(" LIMIT %1").arg(limit);
    sql::Statement st(db, text);
    st.bindAll(args);
    QJsonArray rows;
    // Apart from `auto`, every column goes out as text, whatever it holds.
    const bool autoKey = def.field(QStringLiteral("auto")) != nullptr;
    while (st.step()) {
        QJsonObject row;
        for (int i = 0; i < names.size(); ++i) {
            if (autoKey && names[i] == u"auto")
                row.insert(names[i], st.integer(i)); // the record key goes out as the number it is
            else
                row.insert(names[i], st.text(i));
        }
        rows.append(row);
    }
    return rows;
}

// The version is the higher of the newest row and the newest deletion. With rows at 5 and 9,
// deleting the second at revision 10 leaves 5 as the row maximum; only the deletion record lifts
// the version to 10 and shows that something changed.
QString tableVersion(sql::Database& db, const QString& table)
{
    const QString rows = db.scalar(QStringLiteral("SELECT COALESCE(MAX(_rev), 0) FROM ") + table);
    const QString deleted = db.scalar(QStringLiteral("SELECT COALESCE(MAX(rev), 0) FROM _zuv_deleted WHERE tab = ?"), {table});
    return QString::number(std::max(rows.toLongLong(), deleted.toLongLong()));
}

// The tables that pass are read by `_rev`, so each one that is let in here must carry that column.
bool isDeltaTable(const QString& table)
{
    return table.startsWith(u"s_") || table == u"f_vnal" || table == u"r_vnal";
}

// Conditions "a = ? AND b = ?" over the table's own fields; unknown keys are refused.
QString keyCondition(const TableDef& def, const QJsonObject& key, QVariantList& args)
{
    // Placeholders and `args` grow together, so the values must be bound in this order. The key
    // {"sifpp": ..., "sifra": ...} gives "sifpp = ? AND sifra = ?". An empty key gives an empty
    // condition, which callers must rule out before they use it in a WHERE.
    QStringList parts;
    for (auto it = key.begin(); it != key.end(); ++it) {
        const QString field = it.key().toLower();
        if (!def.field(field))
            throw HttpError(400, QStringLiteral("Nepoznato polje ključa: ") + it.key());
        if (it.value().isObject() || it.value().isArray())
            throw HttpError(400, QStringLiteral("Neispravna vrednost polja ključa: ") + it.key());
        parts.append(field + QStringLiteral(" = ?"));
        // The value goes through the same conversion as in a save, so that a key compares with
        // what was stored.
        args.append(sifarnik::fieldValue(def.name, field, it.value()));
    }
    return parts.join(QStringLiteral(" AND "));
}

// One more than the highest whole number in the column, read row by row because codes are text.
// From "1", "  7" and "A3" comes "8": blanks are trimmed, other text is skipped and gaps are not
// filled. An empty table gives "1". With a parent field only that parent's rows count.
QString nextNumber(sql::Database& db, const QString& table, const QString& field, const QString& parentField = {},
                   const QString& parent = {})
{
    QString text = QStringLiteral("SELECT %1 FROM %2").arg(field, table);
    QVariantList args;
    if (!parentField.isEmpty()) {
        text += QStringLiteral(" WHERE %1 = ?").arg(parentField);
        args.append(parent);
    }
    qint64 best = 0;
    for (const QStringList& r : db.query(text, args)) {
        bool ok = false;
        const qint64 n = r[0].trimmed().toLongLong(&ok);
        if (ok)
            best = std::max(best, n);
    }
    return QString::number(best + 1);
}

// With a width of 5, "12" becomes "   12". A code longer than the field is left whole, and codes
// of other tables come back untouched.
QString fitCode(const TableDef& def, const QString& code)
{
    // Partner and warehouse codes are right-aligned numbers on this server.
    const FieldDef* f = def.field(QStringLiteral("sifra"));
    if (!f || f->width <= 0 || (def.name != u"s_pp" && def.name != u"s_mag"))
        return code;
    return code.trimmed().rightJustified(f->width, u' ');
}

// Writes one record for each deleted key, under the revision of the deletion. The changes route
// sends these records to clients whose delete cursor is older. A table without a record key leaves
// no trace here.
void recordDeletion(sql::Database& db, const TableDef& def, const QStringList& keys, qint64 rev)
{
    const QString keyField = sifarnik::recordKeyField(def);
    if (keyField.isEmpty())
        return;
    for (const QString& value : keys) {
        const QJsonObject key{{keyField, value}};
        db.execute(QStringLiteral("INSERT INTO _zuv_deleted(tab, rev, key_json) VALUES(?,?,?)"),
                   {def.name, rev, QString::fromUtf8(QJsonDocument(key).toJson(QJsonDocument::Compact))});
    }
}

// A goods article with its extra details and the revision a later save must name.
// The article editor keeps the unit of measure under "tel", the name of the older article layout;
// the goods documents read it from "jm", so both names mean the one column.
QString storedGoodsField(const QString& field)
{
    // The reply makes the opposite step and copies "jm" to "tel", so the two must be changed
    // together.
    return field == u"tel" ? QStringLiteral("jm") : field;
}

// The editor's "porez" is the article's minimum quantity, as in the older article layout; this
// server keeps the article's tax rate in s_roba.porez, so the quantity has a column of its own.
bool isMinimumQuantity(const QString& field)
{
    return field == u"porez";
}

// Both the read and the save answer through here, so a save returns just what a fresh read would.
// The code is matched exactly, alignment blanks included.
Reply goodsDetailsReply(sql::Database& db, const TableDef& def, const QString& code)
{
    QVariantList args{code};
    const QJsonArray rows = selectRows(db, def, QStringLiteral("sifra = ?"), args);
    if (rows.isEmpty())
        throw HttpError(404, QStringLiteral("Artikal nije pronađen: ") + code.trimmed());
    QJsonObject row = rows.first().toObject();
    row.insert(QStringLiteral("tel"), row.value(QStringLiteral("jm")));
    const auto extra = db.query(QStringLiteral("SELECT normativ, regbr, min_kol FROM _zuv_roba_details WHERE sifra = ?"), {code});
    // Replaces the tax rate that the row brought from s_roba with the minimum quantity. An article
    // without a details row gets empty text.
    row.insert(QStringLiteral("porez"), extra.isEmpty() ? QString() : extra[0][2]);
    const QString revision = db.scalar(QStringLiteral("SELECT _rev FROM s_roba WHERE sifra = ?"), {code});
    // Components are stored by code; their names and units are the articles' current ones.
    QJsonArray normativ;
    // Without a details row the list is empty, and so is the batch text below.
    for (const QJsonValue& v : extra.isEmpty() ? QJsonArray() : QJsonDocument::fromJson(extra[0][0].toUtf8()).array()) {
        QJsonObject component = v.toObject();
        // In a stored component "naziv" holds the article's code; the readable name is added as
        // "naziv_artikla".
        const auto article = db.query(QStringLiteral("SELECT naziv, jm FROM s_roba WHERE sifra = ?"),
                                      {sifarnik::jsonText(component.value(QStringLiteral("naziv")))});
        // A component whose article is not found stays in the list, with a blank name and unit.
        component.insert(QStringLiteral("naziv_artikla"), article.isEmpty() ? QString() : article[0][0]);
        component.insert(QStringLiteral("jm"), article.isEmpty() ? QString() : article[0][1]);
        normativ.append(component);
    }
    return Reply::ok({{"row", row},
                      {"normativ", normativ},
                      {"regbr", extra.isEmpty() ? QString() : extra[0][1]},
                      {"revision", revision.toLongLong()}});
}

// An article field value as the server stores it, refused when the editor's own checks would
// have refused it: groups that exist and dates that are days.
QString checkedGoodsValue(sql::Database& db, const QString& field, const QString& value)
{
    // A group that was filled in must be found, and the code found replaces the typed one. A blank
    // value skips the check and so clears the group.
    if ((field == u"amg" || field == u"rvg") && !value.trimmed().isEmpty()) {
        const std::optional<QString> code = storedCode(db, field == u"amg" ? QStringLiteral("s_amg") : QStringLiteral("s_rvg"), value);
        if (!code)
            throw HttpError(400, QStringLiteral("Izaberite postojeću grupu: ")
                                     + (field == u"amg" ? QStringLiteral("Amortizaciona grupa") : QStringLiteral("Poreska grupa")) + u'.');
        return *code;
    }
    if ((field == u"datum" || field == u"datum2") && !value.trimmed().isEmpty()) {
        const QString t = value.trimmed();
        // Takes 05.03.2024 as well as 2024-03-05, while 31.02.2024 is refused as no real day. The
        // value is stored as it was sent, not turned into one format.
        if (!QDate::fromString(t, QStringLiteral("dd.MM.yyyy")).isValid() && !QDate::fromString(t, Qt::ISODate).isValid())
            throw HttpError(400, QStringLiteral("Neispravan datum: ")
                                     + (field == u"datum" ? QStringLiteral("Datum nabavke OS") : QStringLiteral("Datum aktiviranja OS")) + u'.');
    }
    return value;
}

// The bill of materials as it may be stored: numbered rows 1 to 999, existing components and
// quantities the editor accepts. Rows keep only the keys the editor sends.
QJsonArray checkedNormativ(sql::Database& db, const QJsonArray& rows)
{
    // One to eight digits with an optional fraction, or a bare fraction such as ".5". There is no
    // place for a sign, which is how negative quantities are refused; empty text fails too.
    static const QRegularExpression quantity(QStringLiteral("^(\\d{1,8}(\\.\\d*)?|\\.\\d+)$"));
    QJsonArray out;
    QSet<int> numbers;
    // The first bad row throws, and the caller has not committed by then, so a bill of materials
    // is stored whole or not at all.
    for (const QJsonValue& v : rows) {
        if (!v.isObject())
            throw HttpError(400, QStringLiteral("Normativ artikla nije ispravan."));
        const QJsonObject r = v.toObject();
        bool ok = false;
        const int rbr = sifarnik::jsonText(r.value(QStringLiteral("rbr"))).trimmed().toInt(&ok);
        // Text that is no number gets the same refusal as a number above 999.
        if (!ok || rbr > 999)
            throw HttpError(400, QStringLiteral("Najviše 999 redova sastavnice."));
        // Numbers must be positive and unique but need not follow one another: 1, 3, 7 passes.
        if (rbr < 1 || numbers.contains(rbr))
            throw HttpError(400, QStringLiteral("Redni broj sastavnice nije ispravan: ") + QString::number(rbr));
        numbers.insert(rbr);
        const QString typed = sifarnik::jsonText(r.value(QStringLiteral("naziv")));
        if (typed.trimmed().isEmpty())
            throw HttpError(400, QStringLiteral("Izaberite komponentu."));
        // The component must be an existing article, and the code found, not the typed one, is
        // what gets stored.
        const std::optional<QString> component = storedCode(db, QStringLiteral("s_roba"), typed);
        if (!component)
            throw HttpError(400, QStringLiteral("Šifra robe ne postoji."));
        QString amount = sifarnik::jsonText(r.value(QStringLiteral("kolicina")));
        // Typed forms are evened out before the test: "1 250,5" becomes "1250.5".
        amount.remove(u' ');
        amount.replace(u',', u'.');
        if (!quantity.match(amount).hasMatch())
            throw HttpError(400, QStringLiteral("Unesite nenegativnu količinu."));
        const QString kind = sifarnik::jsonText(r.value(QStringLiteral("tip_kol")));
        if (kind != u"" && kind != u" " && kind != u"%")
            throw HttpError(400, QStringLiteral("Neispravan tip količine sastavnice."));
        const QString mark = sifarnik::jsonText(r.value(QStringLiteral("mark")));
        if (mark.size() > 1)
            throw HttpError(400, QStringLiteral("Dozvoljeno je najviše 1 znakova."));
        // The row is built anew, so other keys the client sent are dropped. "rbr" becomes a real
        // number here, which normativRights relies on when it reads it with toInt().
        out.append(QJsonObject{{"rbr", rbr}, {"naziv", *component}, {"kolicina", amount}, {"tip_kol", kind}, {"mark", mark}});
    }
    return out;
}

// The number of finished products a bill of materials is for: the leading number of the stored
// text, at least 1, so that "", "0" and "1" are the same batch.
ZuvNumber batchNumber(const QString& text)
{
    // Takes the number at the start and ignores what follows: "12 kom" is 12. Text without a
    // leading number counts as 0, and the lower bound then makes it 1, as it does with "-3".
    static const QRegularExpression lead(QStringLiteral("^\\s*([+-]?(?:\\d+(?:\\.\\d*)?|\\.\\d+))"));
    const QRegularExpressionMatch m = lead.match(text);
    const ZuvNumber n = m.hasMatch() ? robDecimal(m.captured(1)) : ZuvNumber::fromInt(0);
    return n < ZuvNumber::fromInt(1) ? ZuvNumber::fromInt(1) : n;
}

// Which code-list rights a change of the bill of materials needs: new rows "add", removed rows
// "delete", changed rows "edit".
QSet<QString> normativRights(const QJsonArray& stored, const QJsonArray& wanted)
{
    // Rows are matched by number. With 1 and 2 stored, a save of 2 with another quantity and a new
    // 3 needs "edit" for row 2, "add" for row 3 and "delete" for row 1.
    QHash<int, QJsonObject> before;
    for (const QJsonValue& v : stored)
        before.insert(sifarnik::jsonText(v.toObject().value(QStringLiteral("rbr"))).toInt(), v.toObject());
    QSet<QString> needed;
    QSet<int> kept;
    for (const QJsonValue& v : wanted) {
        const QJsonObject r = v.toObject();
        const int rbr = r.value(QStringLiteral("rbr")).toInt();
        kept.insert(rbr);
        const auto it = before.constFind(rbr);
        // A row moved to another number is therefore an addition and a removal, not an edit.
        if (it == before.cend()) {
            needed.insert(QStringLiteral("add"));
            continue;
        }
        for (const char* key : {"naziv", "kolicina", "tip_kol", "mark"}) {
            // Compared as text, so a quantity changed from "1" to "1.0" already counts as an edit.
            if (sifarnik::jsonText(it->value(QLatin1StringView(key))) != sifarnik::jsonText(r.value(QLatin1StringView(key))))
                needed.insert(QStringLiteral("edit"));
        }
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!kept.contains(it.key()))
            needed.insert(QStringLiteral("delete"));
    }
    return needed;
}

// Codes other code lists, documents and ledger lines still point at: deleting them would leave
// those rows without their partner, article, tariff, salesperson, group or warehouse. `ownField`
// is the column of the deleted row the reference holds (the partner's PIB for e-invoices), and
// `onlyWhere` narrows the referencing rows (ledger lines name a partner only on accounts whose
// subanalytics are partners, that is accounts without an AMG group).
struct CodeReference
{
    // `table` is where the row is being deleted, `usedIn` and `field` say where its code may still
    // stand, and `refusal` is the text the client gets.
    const char* table;
    const char* usedIn;
    const char* field;
    const char* refusal;
    const char* ownField = "sifra";
    // This goes into the SQL as text, so it must be a literal, and the columns it names must be
    // checked before use.
    const char* onlyWhere = nullptr;
};
// A new reference is guarded by adding a row here. The rows are tried in order and the first hit
// gives the message: a partner with both branches and documents is refused because of the
// branches.
const CodeReference kCodeReferences[] = {
    {"s_pp", "s_pp_posl", "sifpp", "Partner ima poslovnice i ne može da se obriše."},
    {"s_pp", "roba_pp", "sifpp", "Partner ima uporedni šifarnik robe i ne može da se obriše."},
    {"s_pp", "rob_dokumenti", "sifpp", "Partnera koriste robni dokumenti i ne može da se obriše."},
    {"s_pp", "erac", "pib", "Partnera koriste eFakture i ne može da se obriše.", "pib"},
    {"s_pp", "pos_receipts", "sifpp", "Partnera koriste računi kase i ne može da se obriše."},
    {"s_pp", "fin_glk", "subanal", "Partnera koriste finansijski nalozi i ne može da se obriše.", "sifra",
     "NOT EXISTS (SELECT 1 FROM s_kp WHERE trim(s_kp.sifra) = trim(fin_glk.konto) AND trim(s_kp.amg) <> '')"},
    {"s_roba", "rob_stavke", "sifra", "Artikal koriste robni dokumenti i ne može da se obriše."},
    {"s_roba", "_zuv_erac_links", "zuv_sifra", "Artikal je povezan sa artiklima eFaktura i ne može da se obriše."},
    {"s_roba", "pos_lines", "sifra", "Artikal koriste računi kase i ne može da se obriše."},
    {"s_tbr", "s_roba", "fax", "Tarifni broj koriste artikli i ne može da se obriše."},
    {"s_gr", "s_roba", "grupa", "Grupu koriste artikli i ne može da se obriše."},
    {"s_kom", "s_pp", "komer", "Komercijalista je dodeljen partnerima i ne može da se obriše."},
    {"s_mag", "s_mag_d", "sifmag", "Magacin ima definicije dokumenata i ne može da se obriše."},
};

// Whether the table exists in this database and carries every one of the columns.
bool hasColumns(sql::Database& db, const QString& table, std::initializer_list<const char*> columns)
{
    // A missing table ends the check here, before its columns are asked for.
    if (!db.tableExists(table))
        return false;
    const QStringList present = db.columns(table);
    return std::all_of(columns.begin(), columns.end(), [&](const char* c) { return present.contains(QLatin1StringView(c)); });
}

// Must run before the DELETE, because it finds the row's own value with the same condition;
// afterwards there would be no row left to read. Returning normally means that no listed reference
// was found.
void refuseDeletingWhatIsInUse(sql::Database& db, const TableDef& def, const QString& cond, const QVariantList& args)
{
    for (const CodeReference& r : kCodeReferences) {
        // Only a table of this database that carries the field can point at the row; a year
        // that never held documents, receipts or e-invoices has none of their tables.
        if (def.name != QLatin1StringView(r.table) || !def.field(QLatin1StringView(r.ownField))
            || !hasColumns(db, QLatin1StringView(r.usedIn), {r.field}))
            continue;
        const auto found = db.query(QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(QLatin1StringView(r.ownField), def.name, cond), args);
        // An empty value points at nothing. Without this test a partner with no PIB would match
        // every e-invoice whose PIB is blank and could not be deleted.
        if (found.size() != 1 || found[0][0].trimmed().isEmpty())
            continue;
        // Both sides are trimmed, so an aligned "   12" is also found where a document holds "12".
        QString where = QStringLiteral("trim(%1) = ?").arg(QLatin1StringView(r.field));
        // The extra condition is used only if every column it names exists. Otherwise it is left
        // out and the check becomes stricter: each row holding the code blocks the deletion.
        if (r.onlyWhere && hasColumns(db, QLatin1StringView(r.usedIn), {"konto"})
            && hasColumns(db, QStringLiteral("s_kp"), {"sifra", "amg"}))
            where += QStringLiteral(" AND ") + QLatin1StringView(r.onlyWhere);
        const QString used = db.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1").arg(QLatin1StringView(r.usedIn), where),
                                       {found[0][0].trimmed()});
        if (!used.isEmpty())
            throw HttpError(409, QString::fromUtf8(r.refusal));
    }
}

// The optional request id of a save, as the workstation makes it (a version 4 UUID); empty when
// the caller sent none, as older workstations do.
QString saveRequestId(RequestContext& ctx)
{
    // Only lower-case hexadecimal digits pass, so the same id in capitals is refused.
    static const QRegularExpression uuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    const QJsonValue sent = ctx.body().value(QStringLiteral("request_id"));
    // An absent or null id gives an empty string, which switches off the replay of earlier answers
    // in the save. Anything else that is not a proper id is an error and is not ignored.
    if (sent.isUndefined() || sent.isNull())
        return {};
    if (!sent.isString() || !uuid.match(sent.toString()).hasMatch())
        throw HttpError(400, QStringLiteral("Neispravan identifikator zahteva."));
    return sent.toString();
}

// The first answer of every code-list save that named a request id, in the firm year it wrote to.
void ensureSaveRequestTable(sql::Database& db)
{
    // Only saves that name a request id call this, before they open their transaction. The primary
    // key lets an id be stored once.
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS _zuv_code_list_requests(request_id TEXT PRIMARY KEY, reply TEXT NOT NULL)"));
}

} // namespace


ZUV_SERVER_ROUTES(sifarnici)
{
    // Sends the rows of one table, narrowed by whichever conditions apply. These are joined with
    // AND, and with none of them the whole table goes out.
    routes.get(QStringLiteral("/sifarnici"), Access::Firm, [](RequestContext& ctx) {
        const TableDef& def = codeListTable(ctx, ctx.query(QStringLiteral("table")));
        ctx.requireCodeListRead(rightKeyOfTable(def.name));
        QStringList where;
        QVariantList args;
        const QString filter = ctx.query(QStringLiteral("where")).trimmed();
        if (!filter.isEmpty()) {
            // The one filter clients send, for the firm's parameter row; never free SQL.
            if (filter != u"ID='*'" || !def.field(QStringLiteral("id")))
                throw HttpError(400, QStringLiteral("Filter nije dozvoljen: ") + filter);
            where.append(QStringLiteral("id = ?"));
            args.append(QStringLiteral("*"));
        }
        const QString dtLast = ctx.query(QStringLiteral("dt_last")).trimmed();
        // A stamp sent for a table without `dt_last` is ignored, and the client then gets all
        // rows.
        if (!dtLast.isEmpty() && def.hasDtLast()) {
            where.append(QStringLiteral("dt_last > ?"));
            args.append(dtLast);
        }
        QJsonObject extra;
        if (def.name == u"f_nalog" || def.name == u"r_nalog")
            extra.insert(QStringLiteral("order_headers_version"), 1);
        if (def.name == u"zeva") {
            // The register goes out for its environment only, and names it, so that a client
            // never mixes the two.
            if (!ctx.access.apl.contains(u'o'))
                throw HttpError(403, QStringLiteral("Nemate pravo na eOtpremnice."));
            const QString eserv = zuv::appserver::zevaEnvironment(ctx.firmDb());
            extra.insert(QStringLiteral("eserv"), eserv);
            where.append(QStringLiteral("eserv = ?"));
            args.append(eserv);
        }
        return okWithArray(extra, "data", selectRowsJson(ctx.firmDb(), def, where.join(QStringLiteral(" AND ")), args));
    });

    routes.get(QStringLiteral("/sifarnici/changes"), Access::Firm, [](RequestContext& ctx) {
        const TableDef& def = codeListTable(ctx, ctx.query(QStringLiteral("table")));
        if (!isDeltaTable(def.name))
            throw HttpError(400, QStringLiteral("Tabela nema delta protokol: ") + def.name);
        ctx.requireCodeListRead(rightKeyOfTable(def.name));
        sql::Database& db = ctx.firmDb();
        static const QRegularExpression rowCursor(QStringLiteral("^r:([0-9]+)$"));
        static const QRegularExpression deleteCursor(QStringLiteral("^d:([0-9]+)$"));
        // Both cursors must have the server's form, such as "r:15" and "d:15". If either fails,
        // the reply is a full one, because half a change set could leave deleted rows in the
        // client's copy.
        const auto rm = rowCursor.match(ctx.query(QStringLiteral("row_cursor")));
        const auto dm = deleteCursor.match(ctx.query(QStringLiteral("delete_cursor")));
        // Without our own cursors (first transfer, or a change stamp in their place) the whole
        // table goes out and replaces the client's copy.
        const bool full = ctx.query(QStringLiteral("full")) == u"true" || !rm.hasMatch() || !dm.hasMatch();
        // Read before the rows on purpose. A change arriving in between has a higher revision and
        // is sent again next time; with the order reversed, the cursor could run past a row that
        // was never sent.
        const qint64 current = ServerState::currentRevision(db);
        QByteArray data;
        QJsonArray deleted;
        if (full) {
            data = selectRowsJson(db, def);
        } else {
            // A cursor of "r:15" brings the rows from revision 16 on.
            data = selectRowsJson(db, def, QStringLiteral("_rev > ?"), {rm.captured(1).toLongLong()});
            // Deletions are collected only for a partial reply; after a full one the client's copy
            // is replaced, so `deleted` stays empty.
            for (const QStringList& r : db.query(QStringLiteral("SELECT key_json FROM _zuv_deleted WHERE tab = ? AND rev > ? "
                                                                "ORDER BY rev"),
                                                 {def.name, dm.captured(1).toLongLong()}))
                deleted.append(QJsonDocument::fromJson(r[0].toUtf8()).object());
        }
        // Both cursors move to the same revision, since rows and deletions are numbered from one
        // sequence. `full` tells the client whether to replace its copy or merge into it.
        return okWithArray({{"delta_protocol", 1}, {"full", full}, {"deleted", deleted},
                            {"row_cursor", QStringLiteral("r:%1").arg(current)},
                            {"delete_cursor", QStringLiteral("d:%1").arg(current)}, {"settled", true},
                            {"version", tableVersion(db, def.name)}},
                           "data", data);
    });

    routes.get(QStringLiteral("/sifarnici/versions"), Access::Firm, [](RequestContext& ctx) {
        // No table is named here, so the general code-list right is enough. Each version equals
        // the one that the changes route returns, so a client can compare them and fetch only the
        // tables that differ.
        ctx.requireCodeListRead(QString());
        sql::Database& db = ctx.firmDb();
        QJsonObject versions;
        for (const TableDef& def : ctx.server.schema()) {
            if (isDeltaTable(def.name))
                versions.insert(def.name, tableVersion(db, def.name));
        }
        return Reply::ok({{"versions", versions}, {"delta_protocol", 1}, {"revalidate_access", false}});
    });

    routes.get(QStringLiteral("/sifarnici/permissions"), Access::Firm, [](RequestContext& ctx) {
        QJsonObject o = ctx.access.rights;
        o.insert(QStringLiteral("apl"), ctx.access.apl);
        // A read-only operator gets these four as false, whatever is stored; the other rights go
        // out as they are.
        if (ctx.access.readonly) {
            for (const char* key : {"can_add", "can_edit", "can_delete", "direct_zuv"})
                o.insert(QLatin1StringView(key), false);
        }
        return Reply::ok(o);
    });

    routes.get(QStringLiteral("/sifarnici/list"), Access::Firm, [](RequestContext& ctx) {
        // The parent does two jobs: for vehicles it selects the partner's table, and below it
        // filters the rows. "vozila_vozaci" with a parent reads s_pp_voz for that partner, and
        // without one the firm's whole zeva_voz.
        const Entity& e = entityOf(ctx.query(QStringLiteral("entity")), ctx.query(QStringLiteral("parent")));
        const TableDef& def = codeListTable(ctx, QLatin1StringView(e.table));
        ctx.requireCodeListRead(rightKeyOfTable(def.name));
        QStringList where;
        QVariantList args;
        const QString parent = ctx.query(QStringLiteral("parent"));
        // A blank parent sets no filter, so the branches of all partners, for example, come back
        // together.
        if (e.parentField && !parent.trimmed().isEmpty()) {
            where.append(QLatin1StringView(e.parentField) + QStringLiteral(" = ?"));
            args.append(parent);
        }
        const QString search = ctx.query(QStringLiteral("search")).trimmed();
        if (!search.isEmpty()) {
            // Names are searched as the operator types them: without diacritics, đ as "dj" or "d".
            where.append(QStringLiteral("(sifra LIKE ? ESCAPE '\\' OR ") + robFoldedColumn(QStringLiteral("naziv"), "dj")
                         + QStringLiteral(" LIKE ? ESCAPE '\\' OR ") + robFoldedColumn(QStringLiteral("naziv"), "d")
                         + QStringLiteral(" LIKE ? ESCAPE '\\')"));
            const auto pattern = [](QString text) {
                // The backslash must be doubled first, or it would also double those just put
                // before % and _. A search for "50%" becomes "%50\%%" and finds the percent sign
                // itself.
                text.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("\\%")).replace(u'_', QStringLiteral("\\_"));
                return u'%' + text + u'%';
            };
            // Three values for the three placeholders above, in the same order: the code is
            // searched as typed, the name in its folded form for both spellings of đ.
            args.append(pattern(search));
            args.append(pattern(robFoldedText(search)));
            args.append(pattern(robFoldedText(search)));
        }
        // The order is by text. For right-aligned codes that is also the order of the numbers.
        const QString order = def.field(QStringLiteral("sifra")) ? QStringLiteral("sifra") : QString();
        // The table tells a client which of the operator's code-list rights govern these rows.
        return Reply::ok({{"entity", QLatin1StringView(e.entity)},
                          {"table", def.name},
                          {"data", selectRows(ctx.firmDb(), def, where.join(QStringLiteral(" AND ")), args, order)}});
    });

    routes.post(QStringLiteral("/sifarnici/save"), Access::Firm, [](RequestContext& ctx) {
        ctx.requireWritable();
        const QJsonObject row = ctx.bodyObject(QStringLiteral("row"));
        const QJsonObject key = ctx.bodyObject(QStringLiteral("key"));
        // The row is asked first and the key second, so an edit that sends only the changed fields
        // still reaches the partner's list.
        const QString partner = partnerNamed(row).isEmpty() ? partnerNamed(key) : partnerNamed(row);
        const Entity& e = entityOf(ctx.bodyString(QStringLiteral("entity")), partner);
        const TableDef& def = codeListTable(ctx, QLatin1StringView(e.table));
        if (row.isEmpty())
            throw HttpError(400, QStringLiteral("Nedostaju podaci zapisa."));
        // An empty key means a new record. The same flag decides which right is needed and whether
        // a row is inserted or updated.
        const bool creating = key.isEmpty();
        ctx.requireCodeListWrite(rightKeyOfTable(def.name), creating ? QStringLiteral("add") : QStringLiteral("edit"));
        QHash<QString, QString> values;
        for (auto it = row.begin(); it != row.end(); ++it) {
            const QString field = it.key().toLower();
            // Names with this prefix are skipped without an error; any other name the table lacks
            // refuses the save.
            if (field.startsWith(u"__zuv_"))
                continue;
            if (!def.field(field))
                throw HttpError(400, QStringLiteral("Nepoznato polje: ") + it.key());
            if (it.value().isObject() || it.value().isArray())
                throw HttpError(400, QStringLiteral("Neispravna vrednost polja: ") + it.key());
            values.insert(field, sifarnik::fieldValue(def.name, field, it.value()));
        }
        // A malformed id is refused before anything is written.
        const QString requestId = saveRequestId(ctx);
        sql::Database& db = ctx.firmDb();
        if (!requestId.isEmpty())
            ensureSaveRequestTable(db);
        sql::Transaction tx(db);
        if (!requestId.isEmpty()) {
            // A retry after a lost answer gets the first answer and writes nothing.
            const QString earlier =
                db.scalar(QStringLiteral("SELECT reply FROM _zuv_code_list_requests WHERE request_id = ?"), {requestId});
            // A null result means the id is new. The stored answer is returned without comparing
            // the rows, so a client must take a fresh id for each different save.
            if (!earlier.isNull()) {
                tx.commit();
                return Reply::raw(200, earlier.toUtf8(), "application/json");
            }
        }
        // Taken inside the transaction, so the number and the row that carries it are committed
        // together.
        const qint64 rev = ServerState::nextRevision(db);
        // Replaces any stamp the client sent.
        if (def.hasDtLast())
            values.insert(QStringLiteral("dt_last"), nowStamp());
        const QString keyField = sifarnik::recordKeyField(def);
        if (creating) {
            // A code is generated when the client asks for one, even beside a typed code, or when
            // none is given. Where the entity has a parent the count runs within it: a partner
            // with branches 1 and 2 gets 3, and a partner with none gets 1.
            if (def.field(QStringLiteral("sifra"))
                && (ctx.bodyBool(QStringLiteral("next_partner_code")) || values.value(QStringLiteral("sifra")).trimmed().isEmpty()))
                values.insert(QStringLiteral("sifra"),
                              fitCode(def, nextNumber(db, def.name, QStringLiteral("sifra"),
                                                      e.parentField ? QLatin1StringView(e.parentField) : QString(),
                                                      values.value(e.parentField ? QLatin1StringView(e.parentField) : QString()))));
            else if (def.field(QStringLiteral("sifra")))
                // A typed code is stored as generated ones are, so that "7" and "    7" are one code;
                // one with an invisible mark or a foreign digit would look like another or like none.
                values.insert(QStringLiteral("sifra"),
                              fitCode(def, robCleanCode(values.value(QStringLiteral("sifra")), QStringLiteral("Šifra"))));
            // The record key runs over the whole table, even for lists numbered per parent, and
            // overrides any `auto` in the row.
            if (keyField == u"auto")
                values.insert(QStringLiteral("auto"), nextNumber(db, def.name, QStringLiteral("auto"), QString()));
            if (def.field(QStringLiteral("sifra"))) {
                // "01" beside "1" would be two codes that read the same.
                QVariantList args;
                QString cond = robSameCodeCondition(QStringLiteral("sifra"), values.value(QStringLiteral("sifra")), args);
                // The same code may exist under different parents, so two partners can each have a
                // branch 1. The parent's value is added after those of the code condition,
                // matching the placeholders.
                if (e.parentField) {
                    cond += QStringLiteral(" AND %1 = ?").arg(QLatin1StringView(e.parentField));
                    args.append(values.value(QLatin1StringView(e.parentField)));
                }
                if (!db.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE %2").arg(def.name, cond), args).isNull())
                    throw HttpError(409, QStringLiteral("Zapis sa šifrom ") + values.value(QStringLiteral("sifra")).trimmed()
                                             + QStringLiteral(" već postoji."));
            }
            // Names and values are taken in one order, and `_rev` joins both lists at the end. The
            // placeholders are counted from the finished list: two fields and `_rev` give "?,?,?".
            QStringList names = values.keys();
            QVariantList args;
            for (const QString& n : names)
                args.append(values.value(n));
            names.append(QStringLiteral("_rev"));
            args.append(rev);
            db.execute(QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                           .arg(def.name, names.join(u','), QStringList(names.size(), QStringLiteral("?")).join(u',')),
                       args);
        } else {
            // The key may consist of any fields of the table, so it is first checked to name
            // exactly one row. None and several are both refused.
            QVariantList whereArgs;
            const QString cond = keyCondition(def, key, whereArgs);
            const auto found = db.query(QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                            .arg(keyField.isEmpty() ? QStringLiteral("rowid") : keyField, def.name, cond),
                                        whereArgs);
            if (found.size() != 1)
                throw HttpError(404, QStringLiteral("Zapis za izmenu nije pronađen."));
            // The record key is what clients and deletion records know the row by. Sending it
            // unchanged is allowed.
            if (!keyField.isEmpty() && values.contains(keyField) && values.value(keyField) != found[0][0])
                throw HttpError(400, QStringLiteral("Šifra postojećeg zapisa ne može da se menja."));
            QStringList sets;
            QVariantList args;
            // Only the fields that were sent are set; the others keep their stored values.
            for (auto it = values.begin(); it != values.end(); ++it) {
                sets.append(it.key() + QStringLiteral(" = ?"));
                args.append(it.value());
            }
            sets.append(QStringLiteral("_rev = ?"));
            args.append(rev);
            // The key's values come last because the WHERE placeholders follow those of SET.
            args.append(whereArgs);
            db.execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(def.name, sets.join(u','), cond), args);
            // Key fields missing from the row are filled in from the key, while those in the row
            // win. Without this the reread below would look for an empty key whenever the client
            // sent only changed fields.
            for (auto it = key.begin(); it != key.end(); ++it)
                values.insert(it.key().toLower(), values.value(it.key().toLower(), sifarnik::fieldValue(def.name, it.key(), it.value())));
        }
        QVariantList args;
        QJsonObject savedKey;
        if (!keyField.isEmpty())
            savedKey.insert(keyField, values.value(keyField));
        const QString cond = keyField.isEmpty() ? QString() : keyCondition(def, savedKey, args);
        // The row is read back, so the client gets it as stored, with its generated code and
        // stamp. A table without a record key answers with an empty row.
        const QJsonArray saved = cond.isEmpty() ? QJsonArray() : selectRows(db, def, cond, args);
        const QJsonObject reply{{"ok", true}, {"row", saved.isEmpty() ? QJsonObject() : saved.first().toObject()}};
        // The answer is kept in the save's own transaction: a request id is remembered exactly
        // when its row was written.
        if (!requestId.isEmpty())
            db.execute(QStringLiteral("INSERT INTO _zuv_code_list_requests(request_id, reply) VALUES(?,?)"),
                       {requestId, QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact))});
        tx.commit();
        return Reply::json(reply);
    });

    routes.del(QStringLiteral("/sifarnici/delete"), Access::Firm, [](RequestContext& ctx) {
        ctx.requireWritable();
        const QJsonObject key = ctx.bodyObject(QStringLiteral("key"));
        // The entity comes in the query and the key in the body; a partner named in the key leads
        // to that partner's vehicle list.
        const Entity& e = entityOf(ctx.query(QStringLiteral("entity")), partnerNamed(key));
        const TableDef& def = codeListTable(ctx, QLatin1StringView(e.table));
        ctx.requireCodeListWrite(rightKeyOfTable(def.name), QStringLiteral("delete"));
        // An empty key would make an empty condition, so it stops here.
        if (key.isEmpty())
            throw HttpError(400, QStringLiteral("Nedostaje ključ zapisa za brisanje."));
        sql::Database& db = ctx.firmDb();
        QVariantList args;
        const QString cond = keyCondition(def, key, args);
        const QString keyField = sifarnik::recordKeyField(def);
        sql::Transaction tx(db);
        QStringList keys;
        // The record keys are read before the DELETE, both to count the rows and because the
        // deletion record needs them afterwards.
        for (const QStringList& r : db.query(QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                                 .arg(keyField.isEmpty() ? QStringLiteral("rowid") : keyField, def.name, cond),
                                             args))
            keys.append(r[0]);
        if (keys.isEmpty())
            throw HttpError(404, QStringLiteral("Zapis za brisanje nije pronađen."));
        // One call deletes one row; a key that fits several is refused rather than clearing them
        // all.
        if (keys.size() > 1)
            throw HttpError(409, QStringLiteral("Ključ ne određuje jedan zapis."));
        refuseDeletingWhatIsInUse(db, def, cond, args);
        const qint64 rev = ServerState::nextRevision(db);
        db.execute(QStringLiteral("DELETE FROM %1 WHERE %2").arg(def.name, cond), args);
        // Shares the transaction with the DELETE: a row removed without this record would stay for
        // good in the copy of a client that fetches only changes.
        recordDeletion(db, def, keys, rev);
        tx.commit();
        return Reply::ok({{"deleted", 1}});
    });

    routes.get(QStringLiteral("/sifarnici/check-code"), Access::Firm, [](RequestContext& ctx) {
        const Entity& e = entityOf(ctx.query(QStringLiteral("entity")));
        const TableDef& def = codeListTable(ctx, QLatin1StringView(e.table));
        ctx.requireCodeListRead(rightKeyOfTable(def.name));
        // Codes are compared without their alignment blanks, as the save compares them.
        QString cond = QStringLiteral("trim(sifra) = ?");
        QVariantList args{ctx.query(QStringLiteral("sifra")).trimmed()};
        // A parent counts only for entities that have a parent field; otherwise the code is looked
        // for in the whole table.
        if (e.parentField && !ctx.query(QStringLiteral("parent")).trimmed().isEmpty()) {
            cond += QStringLiteral(" AND %1 = ?").arg(QLatin1StringView(e.parentField));
            args.append(ctx.query(QStringLiteral("parent")));
        }
        const bool exists = !ctx.firmDb().scalar(QStringLiteral("SELECT 1 FROM %1 WHERE %2").arg(def.name, cond), args).isNull();
        return Reply::ok({{"exists", exists}});
    });

    routes.get(QStringLiteral("/sifarnici/partner-exists"), Access::Firm, [](RequestContext& ctx) {
        const TableDef& def = codeListTable(ctx, QStringLiteral("s_pp"));
        ctx.requireCodeListRead(rightKeyOfTable(def.name));
        const QString pib = ctx.query(QStringLiteral("pib")).trimmed();
        const QString matbr = ctx.query(QStringLiteral("matbr")).trimmed();
        const QString racun = ctx.query(QStringLiteral("racun")).trimmed();
        QStringList any;
        QVariantList args;
        if (!pib.isEmpty()) {
            any.append(QStringLiteral("trim(pib) = ?"));
            args.append(pib);
        }
        if (!matbr.isEmpty()) {
            any.append(QStringLiteral("trim(matbr) = ?"));
            args.append(matbr);
        }
        // The account is a search term only when neither of the other two numbers was given.
        // Beside them it merely helps to choose among the partners found, so a different account
        // does not hide a partner with the same PIB.
        if (any.isEmpty() && !racun.isEmpty()) {
            any.append(QStringLiteral("trim(zirorac) = ?"));
            args.append(racun);
        }
        if (any.isEmpty())
            throw HttpError(400, QStringLiteral("Nedostaje PIB, matični broj ili račun partnera."));
        // Ordered by code, so the partner taken when no account decides is the same one each time.
        const QJsonArray found = selectRows(ctx.firmDb(), def, u'(' + any.join(QStringLiteral(" OR ")) + u')', args,
                                            QStringLiteral("sifra"));
        if (found.isEmpty())
            return Reply::ok({{"exists", false}});
        // Of several partners with the same numbers, the one with the given account is meant.
        QJsonObject partner = found.first().toObject();
        for (const QJsonValue& v : found) {
            // If no partner has the account, the first one found stays chosen; `count` tells the
            // client that there were others.
            if (!racun.isEmpty() && v.toObject().value(QStringLiteral("zirorac")).toString().trimmed() == racun) {
                partner = v.toObject();
                break;
            }
        }
        return Reply::ok({{"exists", true}, {"partner", partner}, {"count", int(found.size())}});
    });

    routes.get(QStringLiteral("/sifarnici/roba/details"), Access::Firm, [](RequestContext& ctx) {
        const TableDef& def = codeListTable(ctx, QStringLiteral("s_roba"));
        ctx.requireCodeListRead(rightKeyOfTable(def.name));
        return goodsDetailsReply(ctx.firmDb(), def, ctx.query(QStringLiteral("code")));
    });

    routes.post(QStringLiteral("/sifarnici/roba/details"), Access::Firm, [](RequestContext& ctx) {
        ctx.requireWritable();
        const TableDef& def = codeListTable(ctx, QStringLiteral("s_roba"));
        const QString rightKey = rightKeyOfTable(def.name);
        // Refused before anything is read when the operator may not change the list at all; which
        // of the rights the save needs is known once it is compared with what is stored.
        std::optional<HttpError> noRight;
        // Any one of the three rights is enough to go on, and a success clears the refusals before
        // it. With only "add", the edit check throws, the add check passes and the loop ends. If
        // all fail, the first refusal, the one for "edit", is reported.
        for (const char* action : {"edit", "add", "delete"}) {
            try {
                ctx.requireCodeListWrite(rightKey, QLatin1StringView(action));
                noRight.reset();
                break;
            } catch (const HttpError& e) {
                if (!noRight)
                    noRight = e;
            }
        }
        if (noRight)
            throw *noRight;
        const QJsonObject& b = ctx.body();
        const QString code = ctx.bodyString(QStringLiteral("code"));
        sql::Database& db = ctx.firmDb();
        // Opened before the revision is read, so that the comparison and the write belong to one
        // transaction.
        sql::Transaction tx(db);
        const auto current = db.query(QStringLiteral("SELECT _rev FROM s_roba WHERE sifra = ?"), {code});
        if (current.size() != 1)
            throw HttpError(404, QStringLiteral("Artikal nije pronađen: ") + code.trimmed());
        // A dialog that read an older revision would overwrite someone else's change, and a save
        // that names no revision could not tell.
        const QJsonValue revision = b.value(QStringLiteral("revision"));
        if (revision.isUndefined() || revision.isNull())
            throw HttpError(409, QStringLiteral("Nedostaje revizija artikla. Učitajte ga ponovo."));
        // Compared as text, so 12 and "12" both match a stored 12.
        if (revision.toVariant().toString() != current[0][0])
            throw HttpError(409, QStringLiteral("Artikal je u međuvremenu izmenjen. Učitajte ga ponovo."));
        QStringList sets;
        QVariantList args;
        std::optional<QString> minimumQuantity;
        const QJsonObject row = ctx.bodyObject(QStringLiteral("row"));
        for (auto it = row.begin(); it != row.end(); ++it) {
            // "tel" is turned into "jm" first, so all later tests see the name of the stored
            // column.
            const QString field = storedGoodsField(it.key().toLower());
            // Skipped without an error, so an editor can send back the whole row it has read.
            if (field == u"sifra" || field == u"auto" || field == u"dt_last")
                continue;
            // Must come before the field lookup: s_roba has a "porez" of its own, and the minimum
            // quantity would otherwise overwrite the tax rate.
            if (isMinimumQuantity(field)) {
                if (it.value().isObject() || it.value().isArray())
                    throw HttpError(400, QStringLiteral("Neispravna vrednost polja: ") + it.key());
                minimumQuantity = sifarnik::jsonText(it.value());
                continue;
            }
            if (!def.field(field))
                throw HttpError(400, QStringLiteral("Nepoznato polje: ") + it.key());
            sets.append(field + QStringLiteral(" = ?"));
            args.append(checkedGoodsValue(db, field, sifarnik::fieldValue(def.name, field, it.value())));
        }
        const QJsonValue normativ = b.value(QStringLiteral("normativ"));
        // An absent bill of materials is left alone, while null is refused like any other value
        // that is no array.
        if (!normativ.isUndefined() && !normativ.isArray())
            throw HttpError(400, QStringLiteral("Normativ artikla nije ispravan."));
        // "batch" is a second name for the same value and is looked at only when "regbr" is
        // absent.
        QJsonValue batch = b.value(QStringLiteral("regbr"));
        if (batch.isUndefined())
            batch = b.value(QStringLiteral("batch"));
        const auto stored = db.query(QStringLiteral("SELECT normativ, regbr FROM _zuv_roba_details WHERE sifra = ?"), {code});
        const QJsonArray storedRows = stored.isEmpty() ? QJsonArray() : QJsonDocument::fromJson(stored[0][0].toUtf8()).array();
        // An empty array sent by the client is a real change: it removes all rows and so needs the
        // "delete" right if there were some.
        const QJsonArray rows = normativ.isArray() ? checkedNormativ(db, normativ.toArray()) : QJsonArray();
        // Fields and the batch are edits; the bill of materials also takes rows added or removed
        // by an operator who may only add or delete.
        QSet<QString> needed = normativ.isArray() ? normativRights(storedRows, rows) : QSet<QString>();
        // Compared as numbers, so going from "" to "1" is no change and needs no "edit" right.
        const bool batchChanged = !batch.isUndefined()
                                  && batchNumber(sifarnik::jsonText(batch)) != batchNumber(stored.isEmpty() ? QString() : stored[0][1]);
        if (!sets.isEmpty() || batchChanged || minimumQuantity)
            needed.insert(QStringLiteral("edit"));
        // Every right found must be held. An operator who may only add can send new components,
        // but one article field beside them refuses the whole save.
        for (const QString& action : needed)
            ctx.requireCodeListWrite(rightKey, action);
        const qint64 rev = ServerState::nextRevision(db);
        if (def.hasDtLast()) {
            sets.append(QStringLiteral("dt_last = ?"));
            args.append(nowStamp());
        }
        // The article's revision moves even when only the details change, since it is the one
        // number that guards both tables.
        sets.append(QStringLiteral("_rev = ?"));
        args.append(rev);
        args.append(code);
        db.execute(QStringLiteral("UPDATE s_roba SET %1 WHERE sifra = ?").arg(sets.join(u',')), args);
        // Creates the details row on the first save and leaves an existing one alone. The updates
        // below then touch only the parts that were sent.
        db.execute(QStringLiteral("INSERT OR IGNORE INTO _zuv_roba_details(sifra) VALUES(?)"), {code});
        if (normativ.isArray())
            db.execute(QStringLiteral("UPDATE _zuv_roba_details SET normativ = ? WHERE sifra = ?"),
                       {QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact)), code});
        if (!batch.isUndefined())
            db.execute(QStringLiteral("UPDATE _zuv_roba_details SET regbr = ? WHERE sifra = ?"), {sifarnik::jsonText(batch), code});
        if (minimumQuantity)
            db.execute(QStringLiteral("UPDATE _zuv_roba_details SET min_kol = ? WHERE sifra = ?"), {*minimumQuantity, code});
        tx.commit();
        // Read again after the commit, so the reply carries the new revision and the editor can
        // save once more without reloading.
        return goodsDetailsReply(db, def, code);
    });

    routes.get(QStringLiteral("/sifarnici/next-code"), Access::Firm, [](RequestContext& ctx) {
        const Entity& e = entityOf(ctx.query(QStringLiteral("entity")));
        const TableDef& def = codeListTable(ctx, QLatin1StringView(e.table));
        ctx.requireCodeListRead(rightKeyOfTable(def.name));
        if (!def.field(QStringLiteral("sifra")))
            throw HttpError(400, QStringLiteral("Šifarnik nema polje šifre."));
        const QString parent = ctx.query(QStringLiteral("parent"));
        // This only suggests a number and reserves nothing, so two operators may see the same one.
        // A save that leaves the code blank counts again, and one that names a code taken
        // meanwhile gets 409.
        const QString code = nextNumber(ctx.firmDb(), def.name, QStringLiteral("sifra"),
                                        e.parentField && !parent.trimmed().isEmpty() ? QLatin1StringView(e.parentField) : QString(),
                                        parent);
        return Reply::ok({{"sifra", fitCode(def, code)}});
    });
}
