// Goods and finance orders as data packages (the routes are the data transfer's). An export takes
// the chosen orders out in the legacy table shapes, with the partners, articles and accounts they
// refer to. An import adds them as new, un-officialised orders from the first destination number
// on, numbers already taken skipped; code-list rows the firm lacks are added and those it has are
// kept. Nothing the package names that this firm cannot hold (a document kind, a warehouse, a date
// outside the year) is added: the preview refuses the package with its reason.

#include "appserver/admin_data/order_packages.h"

#include "appserver/finance/fin_support.h"
#include "appserver/goods/rob_support.h"
#include "platform/zuv_json_number.h"
#include "appserver/http/server_state.h"
#include "appserver/ledger/ledger.h"
#include "legacy/interpreter/zuv_number.h"

#include <QCryptographicHash>
#include <QHash>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <map>

namespace zuv::appserver::orderpkg {

namespace {

// The legacy table shapes: a field, its column in this server's table, type, length, decimals.
struct PackageField
{
    // The upper-case name goes into the field list; the rows use the same name in lower case as
    // their key.
    const char* name;
    // The key under which packageRow finds the value in a stored row. For most tables it is also
    // the column in the SELECT.
    const char* column;
    // C is text, N a number and D a date. The type decides what an empty value becomes and whether
    // the length is enforced.
    char type;
    // Enforced for text only, in characters and without trailing spaces.
    int length;
    int decimals;
};

// The value for BRNAL is found under "nalog", the name chosenOrders gives to the number it works
// out. It is not a plain copy of the table's nalog column.
constexpr PackageField kGoodsOrderFields[] = {
    {"VNAL", "vnal", 'C', 3, 0}, {"BRNAL", "nalog", 'C', 8, 0}, {"DATUM", "datum", 'D', 8, 0}, {"OPIS", "opis", 'C', 60, 0}};
constexpr PackageField kFinanceOrderFields[] = {
    {"VNAL", "vnal", 'C', 2, 0}, {"BRNAL", "nalog", 'C', 8, 0}, {"DATUM", "datum", 'D', 8, 0}, {"OPIS", "opis", 'C', 60, 0}};
// exportGoods builds its SELECT from this list, so each column named here has to exist in
// rob_dokumenti. A new entry is exported at once, but reaches the destination only if applyGoods
// writes it too.
constexpr PackageField kDocumentFields[] = {
    {"VRSTA", "vrsta", 'C', 3, 0},     {"SIFOJ", "sifoj", 'C', 5, 0},     {"BROJ", "broj", 'C', 10, 0},
    {"VNAL", "vnal", 'C', 3, 0},       {"NALOG", "nalog", 'C', 8, 0},     {"SIFPP", "sifpp", 'C', 5, 0},
    {"DATUM", "datum", 'D', 8, 0},     {"DATVAL", "datval", 'D', 8, 0},   {"DATPRIJ", "datprij", 'D', 8, 0},
    {"BRDOK", "brdok", 'C', 30, 0},    {"MESTOPR", "mestopr", 'C', 60, 0}, {"FAK_YN", "fak_yn", 'C', 1, 0},
    {"NKP_2", "nkp_2", 'C', 60, 0},    {"NKP_3", "nkp_3", 'C', 60, 0},    {"TEXT_M", "text_m", 'C', 254, 0},
    {"TEXT_M2", "text_m2", 'C', 254, 0}};
// Works for rob_stavke as the list above does for documents. On import kolicina, cena, rabat and
// porez pass through amount(), and rbr is given anew.
constexpr PackageField kItemFields[] = {
    {"VRSTA", "vrsta", 'C', 3, 0},       {"SIFOJ", "sifoj", 'C', 5, 0},     {"BROJ", "broj", 'C', 10, 0},
    {"RBR", "rbr", 'N', 6, 0},           {"SIFRA", "sifra", 'C', 13, 0},    {"NAZIV", "naziv", 'C', 60, 0},
    {"JM", "jm", 'C', 3, 0},             {"KOLICINA", "kolicina", 'N', 19, 4}, {"CENA", "cena", 'N', 19, 4},
    {"RABAT", "rabat", 'N', 9, 4},       {"POREZ", "porez", 'N', 9, 4},     {"TBR", "tbr", 'C', 4, 0},
    {"EXTRA", "extra", 'C', 254, 0}};
// Feeds both the SELECT on fin_glk and the field list of glk. On import the columns that are not
// set one by one in applyFinance travel as details, if ledgerDetailColumns names them.
constexpr PackageField kLedgerFields[] = {
    {"VNAL", "vnal", 'C', 2, 0},        {"NALOG", "nalog", 'C', 8, 0},      {"RBR", "rbr", 'N', 6, 0},
    {"KONTO", "konto", 'C', 10, 0},     {"SIFOJ", "sifoj", 'C', 5, 0},      {"SUBANAL", "subanal", 'C', 20, 0},
    {"BRDOK", "brdok", 'C', 30, 0},     {"VK", "vk", 'C', 128, 0},           {"DATUM", "datum", 'D', 8, 0},
    {"DATVAL", "datval", 'D', 8, 0},    {"DATPRIJ", "datprij", 'D', 8, 0},  {"VD_ROB", "vd_rob", 'C', 18, 0},
    {"DUG", "dug", 'N', 19, 4},         {"POT", "pot", 'N', 19, 4},         {"VDUG", "vdug", 'N', 19, 4},
    {"VPOT", "vpot", 'N', 19, 4},       {"POPDV_STAV", "popdv_stav", 'C', 20, 0}, {"OPIS", "opis", 'C', 60, 0},
    {"SIFPP", "sifpp", 'C', 5, 0},      {"OBJ", "obj", 'C', 20, 0},         {"BRDOK2", "brdok2", 'C', 30, 0},
    {"SIF_1", "sif_1", 'C', 20, 0},     {"SIF_2", "sif_2", 'C', 20, 0},     {"SIF_3", "sif_3", 'C', 20, 0},
    {"OSN_POR", "osn_por", 'C', 20, 0}, {"OSN_PORP", "osn_porp", 'C', 20, 0}, {"NE_U_PDV", "ne_u_pdv", 'C', 1, 0},
    {"DATPL", "datpl", 'D', 8, 0}};

// One package table can hold at most this many rows (the workstation's table writer).
constexpr qsizetype kMaxTableRows = 100000;
// Goods and finance order numbers of the destination.
constexpr int kMaxGoodsOrder = 99999999;
// Five digits, matching the width to which applyFinance pads the stored number.
constexpr int kMaxFinanceOrder = 99999;

// The names a package may contain; fullPlan refuses any other. Being listed does not mean being
// imported: unos_z, s_roba_s and s_roba_pp are accepted and then counted as skipped. Any kind
// other than "fin" is treated as goods.
const QStringList& allowedTables(const QString& kind)
{
    static const QStringList fin{QStringLiteral("glk"), QStringLiteral("f_vnal"), QStringLiteral("f_nalog"), QStringLiteral("s_pp"),
                                 QStringLiteral("s_kp")};
    static const QStringList rob{QStringLiteral("unos"),    QStringLiteral("unos_s"), QStringLiteral("unos_z"),
                                 QStringLiteral("r_vnal"),  QStringLiteral("r_nalog"), QStringLiteral("s_pp"),
                                 QStringLiteral("s_rn"),    QStringLiteral("s_roba"), QStringLiteral("s_roba_s"),
                                 QStringLiteral("s_roba_pp")};
    return kind == u"fin" ? fin : rob;
}

// The code lists an import adds rows of, by their code: rows the firm has are kept as they are.
const QStringList& codeListTables(const QString& kind)
{
    // The order is also the order of planning, of the digest and of insertion. These fixed names
    // are put into SQL text, so nothing from a package may be added to them.
    static const QStringList fin{QStringLiteral("s_pp"), QStringLiteral("s_kp")};
    static const QStringList rob{QStringLiteral("s_pp"), QStringLiteral("s_roba"), QStringLiteral("s_rn")};
    return kind == u"fin" ? fin : rob;
}

// Builds the header that goes with a table's rows. An item amount, for example, becomes the entry
// KOLICINA, N, 19, 4.
template <std::size_t N>
QJsonArray fieldList(const PackageField (&fields)[N])
{
    QJsonArray list;
    for (const PackageField& f : fields)
        list.append(QJsonArray{QLatin1StringView(f.name), QString(QChar::fromLatin1(f.type)), f.length, f.decimals});
    return list;
}

// The numeric columns of the code lists that travel (partners, articles and accounts hold text
// otherwise).
bool numberColumn(const QString& column)
{
    // These columns are declared as N, and an empty value in them is sent as null instead of an
    // empty text.
    return column == u"auto" || column == u"cena" || column == u"porez" || column == u"os_rezi";
}

// A code-list table's fields as the firm's table has them (BASE_SQL.INI keeps their lengths on the
// workstation; here every column goes as text wide enough for it, numbers as numbers).
QJsonArray codeListFields(sql::Database& db, const QString& table, QStringList& columns)
{
    // The caller gets the column names in the same order as the returned fields and uses them for
    // its SELECT, so both lists have to grow together.
    columns.clear();
    QJsonArray list;
    for (const QString& c : db.columns(table)) {
        // Names with a leading underscore, such as _rev, belong to this server and are set anew on
        // import. A column name over ten characters is not carried either.
        if (c.startsWith(u'_') || c.size() > 10)
            continue;
        columns.append(c);
        list.append(numberColumn(c) ? QJsonArray{c.toUpper(), "N", 19, 4} : QJsonArray{c.toUpper(), "C", 254, 0});
    }
    return list;
}

// Removes trailing spaces only, since leading ones can be part of a padded code: "  5  " becomes "
// 5".
QString cut(const QString& text)
{
    QString t = text;
    while (!t.isEmpty() && t.back() == u' ')
        t.chop(1);
    return t;
}

// One stored row as a package row; a text too long for its field stops the export, as the
// package would lose its end.
template <std::size_t N>
QJsonObject packageRow(const PackageField (&fields)[N], const QHash<QString, QString>& stored, const QString& what)
{
    QJsonObject row;
    for (const PackageField& f : fields) {
        // A column missing from the stored row reads as an empty text and goes on like any other
        // empty value. Padding is removed before the length is measured, so a text padded beyond
        // its field does not stop the export.
        const QString value = cut(stored.value(QLatin1StringView(f.column)));
        if (f.type == 'C' && value.size() > f.length)
            throw HttpError(400, QStringLiteral("Polje %1 (%2) je duže od %3 znakova; paket ga ne može preneti.")
                                     .arg(QLatin1StringView(f.name), what)
                                     .arg(f.length));
        // An empty number is the table writer's zero, an empty date its blank date.
        if ((f.type == 'N' || f.type == 'D') && value.trimmed().isEmpty())
            row.insert(QString::fromLatin1(f.name).toLower(), QJsonValue::Null);
        else
            row.insert(QString::fromLatin1(f.name).toLower(), f.type == 'D' ? value.left(10) : value);
    }
    return row;
}

// Pairs each value with a name by position. The names have to follow the order of the SELECT list
// but need not be real columns, which lets chosenOrders name a computed expression.
QList<QHash<QString, QString>> rowsOf(sql::Database& db, const QString& select, const QStringList& columns, const QVariantList& args)
{
    QList<QHash<QString, QString>> out;
    for (const QStringList& r : db.query(select, args)) {
        QHash<QString, QString> row;
        for (qsizetype i = 0; i < columns.size() && i < r.size(); ++i)
            row.insert(columns[i], r[i]);
        out.append(row);
    }
    return out;
}

// Order numbers compare by value when both are whole numbers, else as text.
bool numberBefore(const QString& a, const QString& b)
{
    // The order has to be strict and consistent, as it serves both std::sort and the map of a
    // plan. By value "9" comes before "10", and "7" and "007" are equal, so in that map they are
    // one and the same order.
    bool na = false;
    bool nb = false;
    const qlonglong ia = a.trimmed().toLongLong(&na);
    const qlonglong ib = b.trimmed().toLongLong(&nb);
    if (na && nb)
        return ia < ib;
    // When just one of the two is a whole number, it comes first: "12" stands before "A1". Without
    // this rule, numbers and texts mixed together would have no consistent order.
    if (na != nb)
        return na;
    return a.trimmed() < b.trimmed();
}

// Both ends belong to the range and an empty end is open. With from "2" and to "10" the value "9"
// is inside, although as text it would come after "10".
bool inRange(const QString& value, const QString& from, const QString& to)
{
    const QString v = value.trimmed();
    if (!from.trimmed().isEmpty() && numberBefore(v, from))
        return false;
    if (!to.trimmed().isEmpty() && numberBefore(to, v))
        return false;
    return true;
}

// Accepts a number or a text, so 12 and "12" give the same result. A missing parameter becomes an
// empty text, which the callers read as not given.
QString parameter(const QJsonObject& parameters, const char* key)
{
    const QJsonValue v = parameters.value(QLatin1StringView(key));
    return v.isDouble() ? QString::number(v.toInteger()) : v.toString();
}

// Gives one text form for whatever type the package reader left in the field. Null and a missing
// key both become empty, so callers test for emptiness only.
QString text(const QJsonObject& row, const char* key)
{
    const QJsonValue v = row.value(QLatin1StringView(key));
    if (v.isNull() || v.isUndefined())
        return {};
    if (v.isDouble())
        return zuvJsonNumberText(v.toDouble());
    return v.toVariant().toString();
}

// A package amount: the table reader's exact decimal text; anything else is refused.
QString amount(const QJsonObject& row, const char* key, const QString& what)
{
    // An empty amount counts as zero. Otherwise up to 15 digits before the point and 6 after it
    // are taken: "-12.5" passes, while "1,5", "1e3" and "+4" are refused with the field and the
    // row named.
    const QString t = text(row, key).trimmed();
    if (t.isEmpty())
        return QStringLiteral("0");
    static const QRegularExpression pattern(QStringLiteral("^-?\\d{1,15}(\\.\\d{1,6})?$"));
    if (!pattern.match(t).hasMatch())
        throw HttpError(400, QStringLiteral("Neispravan iznos \"%1\" u polju %2 (%3).").arg(t.left(30), QLatin1StringView(key).toString().toUpper(), what));
    // Parsing and printing again gives equal amounts one spelling, and this text is used both for
    // the digest and for the insert.
    return ZuvNumber::parse(t).toString();
}

// Only the first ten characters are read, so a time after the date is dropped. A missing date and
// an impossible one such as 2026-02-30 both give an empty text, which requireYear refuses wherever
// a date is required.
QString isoDate(const QJsonObject& row, const char* key)
{
    const QString t = text(row, key).trimmed();
    if (t.isEmpty())
        return {};
    const QDate d = QDate::fromString(t.left(10), Qt::ISODate);
    return d.isValid() ? d.toString(Qt::ISODate) : QString();
}

// A missing table, or one without rows, gives an empty array, so callers can loop over it without
// a check.
QJsonArray rowsOfTable(const QJsonObject& tables, const QString& name)
{
    return tables.value(name).toObject().value(QStringLiteral("rows")).toArray();
}

// ---------------------------------------------------------------- export

void addCodeListRows(sql::Database& db, QJsonObject& tables, const QString& table, const QSet<QString>& codes)
{
    // The table is put in the package even when no code was collected or found, so its field list
    // is there in any case. A code the firm's table does not hold simply yields no row.
    QStringList columns;
    const QJsonArray fields = codeListFields(db, table, columns);
    QJsonArray rows;
    if (!codes.isEmpty() && columns.contains(u"sifra")) {
        // A set has no fixed order, so the codes are sorted to give the same choice the same
        // sequence of rows.
        QStringList sorted(codes.begin(), codes.end());
        std::sort(sorted.begin(), sorted.end());
        // Only the table's own column names and a fixed table name enter the SQL text; the code is
        // bound as a value.
        const QString select = QStringLiteral("SELECT %1 FROM %2 WHERE TRIM(sifra) = ?").arg(columns.join(u", "), table);
        for (const QString& code : sorted) {
            for (const auto& stored : rowsOf(db, select, columns, {code})) {
                QJsonObject row;
                for (const QString& c : columns) {
                    // An empty number is sent as null and an empty text as an empty text, in step
                    // with the types codeListFields declared.
                    const QString value = cut(stored.value(c));
                    row.insert(c, value.isEmpty() && numberColumn(c) ? QJsonValue(QJsonValue::Null) : QJsonValue(value));
                }
                rows.append(row);
            }
        }
    }
    tables.insert(table, QJsonObject{{"fields", fields}, {"rows", rows}});
}

// Exactly 100,000 rows still pass. The item and ledger counts are checked inside the export loops,
// so a choice that is too wide stops there and does not collect everything first.
void requireRowCount(qsizetype rows)
{
    if (rows > kMaxTableRows)
        throw HttpError(413, QStringLiteral("Izabrano je više od 100.000 redova jedne tabele; suzite opseg naloga."));
}

// The order headers of a kind between two numbers (empty: open), as vnal, nalog, datum, opis, in
// the order of their numbers. The table is r_nalog or f_nalog.
QList<QHash<QString, QString>> chosenOrders(sql::Database& db, const QString& table, const QString& vnal, const QString& from, const QString& to)
{
    // These names label the SELECT by position. The second is the order's number: nalog where it
    // is filled, else brnal. The fallback matters for goods orders added by applyGoods, which
    // writes the number to brnal only.
    static const QStringList columns{QStringLiteral("vnal"), QStringLiteral("nalog"), QStringLiteral("datum"), QStringLiteral("opis")};
    QList<QHash<QString, QString>> orders;
    const QString select = QStringLiteral("SELECT TRIM(vnal), TRIM(CASE WHEN TRIM(COALESCE(nalog, '')) <> '' THEN nalog ELSE brnal END), datum, "
                                          "COALESCE(opis, '') FROM %1 WHERE TRIM(vnal) = ?")
                               .arg(table);
    // The range is tested here and not in SQL because it compares numbers by value, with texts as
    // a separate case.
    for (auto& o : rowsOf(db, select, columns, {vnal}))
        if (inRange(o.value(QStringLiteral("nalog")), from, to))
            orders.append(o);
    std::sort(orders.begin(), orders.end(),
              [](const auto& a, const auto& b) { return numberBefore(a.value(QStringLiteral("nalog")), b.value(QStringLiteral("nalog"))); });
    return orders;
}

// Rights and kind are checked first, then the orders of the range are read, each with its
// documents and their items. Partner and article codes are gathered along the way, so the code
// lists at the end hold just what the exported rows refer to.
QJsonObject exportGoods(RequestContext& ctx, const QJsonObject& parameters)
{
    requireGoodsRead(ctx);
    const QString vnal = parameter(parameters, "vnal").trimmed();
    requireKind(ctx, vnal);
    sql::Database& db = goodsDb(ctx);
    // Besides proving that the kind exists, this row becomes the only row of r_vnal in the
    // package.
    const auto kind = db.query(QStringLiteral("SELECT vnal, naziv, COALESCE(vrdok, '') FROM r_vnal WHERE TRIM(vnal) = ?"), {vnal});
    if (kind.isEmpty())
        throw HttpError(404, QStringLiteral("Vrsta naloga ") + vnal + QStringLiteral(" ne postoji."));
    const QString from = parameter(parameters, "from");
    const QString to = parameter(parameters, "to");
    const QString magFrom = parameter(parameters, "mag_from").trimmed();
    const QString magTo = parameter(parameters, "mag_to").trimmed();
    // One filled end is enough to switch the filter on. The flag also changes how an order without
    // documents is treated.
    const bool warehouses = !magFrom.isEmpty() || !magTo.isEmpty();

    const QList<QHash<QString, QString>> orders = chosenOrders(db, QStringLiteral("r_nalog"), vnal, from, to);

    QStringList documentColumns;
    for (const PackageField& f : kDocumentFields)
        documentColumns.append(QLatin1StringView(f.column));
    QStringList itemColumns;
    for (const PackageField& f : kItemFields)
        itemColumns.append(QLatin1StringView(f.column));
    // Ordering by the number's value first puts document 9 before 10; the text after it settles
    // numbers of equal value.
    const QString documentSelect = QStringLiteral("SELECT %1 FROM rob_dokumenti WHERE vnal = ? AND nalog = ? ORDER BY vrsta, sifoj, CAST(broj AS INTEGER), broj")
                                       .arg(documentColumns.join(u", "));
    const QString itemSelect = QStringLiteral("SELECT %1 FROM rob_stavke WHERE vrsta = ? AND sifoj = ? AND broj = ? ORDER BY rbr").arg(itemColumns.join(u", "));

    QJsonArray orderRows;
    QJsonArray documentRows;
    QJsonArray itemRows;
    QSet<QString> partners;
    QSet<QString> articles;
    for (const auto& order : orders) {
        QList<QHash<QString, QString>> documents;
        for (const auto& d : rowsOf(db, documentSelect, documentColumns, {vnal, order.value(QStringLiteral("nalog"))})) {
            const QString sifoj = d.value(QStringLiteral("sifoj"));
            if (warehouses && !inRange(sifoj, magFrom, magTo))
                continue;
            // Documents of a warehouse closed to this operator are left out without an error, so
            // the export can hold fewer documents than the order has.
            if (warehouseBanned(ctx, db, sifoj))
                continue;
            documents.append(d);
        }
        // With a warehouse range, an order that has nothing in it is dropped. Without one, the
        // order travels even if only its header is left.
        if (warehouses && documents.isEmpty())
            continue;
        orderRows.append(packageRow(kGoodsOrderFields, order, vnal + u'/' + order.value(QStringLiteral("nalog"))));
        for (const auto& d : documents) {
            // Names the document in the message if a text of the document or of one of its items
            // is too long for its field.
            const QString what = d.value(QStringLiteral("vrsta")).trimmed() + u' ' + d.value(QStringLiteral("sifoj")).trimmed() + u'/'
                                 + d.value(QStringLiteral("broj")).trimmed();
            documentRows.append(packageRow(kDocumentFields, d, what));
            // A set keeps each partner once, however many documents name it, and an empty code is
            // not looked up.
            if (!d.value(QStringLiteral("sifpp")).trimmed().isEmpty())
                partners.insert(d.value(QStringLiteral("sifpp")).trimmed());
            for (const auto& item : rowsOf(db, itemSelect, itemColumns, {d.value(QStringLiteral("vrsta")), d.value(QStringLiteral("sifoj")),
                                                                           d.value(QStringLiteral("broj"))})) {
                itemRows.append(packageRow(kItemFields, item, what));
                if (!item.value(QStringLiteral("sifra")).trimmed().isEmpty())
                    articles.insert(item.value(QStringLiteral("sifra")).trimmed());
            }
            requireRowCount(itemRows.size());
        }
    }
    requireRowCount(documentRows.size());

    QJsonObject tables;
    // Tells the receiver which kind the orders had. The import does not add it: planGoods counts
    // the row as skipped and uses the kind chosen at the destination.
    tables.insert(QStringLiteral("r_vnal"),
                  QJsonObject{{"fields", QJsonArray{QJsonArray{"VNAL", "C", 3, 0}, QJsonArray{"NAZIV", "C", 40, 0}, QJsonArray{"VRDOK", "C", 3, 0}}},
                              {"rows", QJsonArray{QJsonObject{{"vnal", kind[0][0].trimmed()}, {"naziv", kind[0][1].trimmed()}, {"vrdok", kind[0][2].trimmed()}}}}});
    tables.insert(QStringLiteral("r_nalog"), QJsonObject{{"fields", fieldList(kGoodsOrderFields)}, {"rows", orderRows}});
    tables.insert(QStringLiteral("unos"), QJsonObject{{"fields", fieldList(kDocumentFields)}, {"rows", documentRows}});
    tables.insert(QStringLiteral("unos_s"), QJsonObject{{"fields", fieldList(kItemFields)}, {"rows", itemRows}});
    addCodeListRows(db, tables, QStringLiteral("s_pp"), partners);
    addCodeListRows(db, tables, QStringLiteral("s_roba"), articles);
    return tables;
}

// Follows the same path as exportGoods with ledger lines in place of documents. The lines name the
// accounts and partners to take along.
QJsonObject exportFinance(RequestContext& ctx, const QJsonObject& parameters)
{
    requireFinance(ctx);
    const QString vnal = parameter(parameters, "vnal").trimmed();
    finRequireKind(ctx, vnal);
    sql::Database& db = financeDb(ctx);
    const auto kind = db.query(QStringLiteral("SELECT vnal, naziv FROM f_vnal WHERE TRIM(vnal) = ?"), {vnal});
    if (kind.isEmpty())
        throw HttpError(404, QStringLiteral("Vrsta naloga ") + vnal + QStringLiteral(" ne postoji."));
    const QString from = parameter(parameters, "from");
    const QString to = parameter(parameters, "to");
    // The parameters have the same names as in the goods export, but here they are compared with
    // the sifoj of each ledger line.
    const QString ojFrom = parameter(parameters, "mag_from").trimmed();
    const QString ojTo = parameter(parameters, "mag_to").trimmed();
    const bool units = !ojFrom.isEmpty() || !ojTo.isEmpty();

    const QList<QHash<QString, QString>> orders = chosenOrders(db, QStringLiteral("f_nalog"), vnal, from, to);

    QStringList lineColumns;
    for (const PackageField& f : kLedgerFields)
        lineColumns.append(QLatin1StringView(f.column));
    // Lines with the same rbr are put in order by id, so the sequence does not vary from one
    // export to the next.
    const QString lineSelect = QStringLiteral("SELECT %1 FROM fin_glk WHERE TRIM(vnal) = ? AND TRIM(nalog) = ? ORDER BY rbr, id").arg(lineColumns.join(u", "));
    QJsonArray orderRows;
    QJsonArray lineRows;
    QSet<QString> partners;
    QSet<QString> accounts;
    for (const auto& order : orders) {
        QList<QHash<QString, QString>> lines;
        // The filter works on single lines, so an order can be exported with only a part of them.
        // The sums of such a part need not balance.
        for (const auto& l : rowsOf(db, lineSelect, lineColumns, {vnal, order.value(QStringLiteral("nalog"))}))
            if (!units || inRange(l.value(QStringLiteral("sifoj")), ojFrom, ojTo))
                lines.append(l);
        if (units && lines.isEmpty())
            continue;
        const QString what = vnal + u'/' + order.value(QStringLiteral("nalog"));
        orderRows.append(packageRow(kFinanceOrderFields, order, what));
        for (const auto& l : lines) {
            lineRows.append(packageRow(kLedgerFields, l, what));
            accounts.insert(l.value(QStringLiteral("konto")).trimmed());
            // Either column can hold a partner's code, so both are collected.
            for (const char* partner : {"subanal", "sifpp"})
                if (!l.value(QLatin1StringView(partner)).trimmed().isEmpty())
                    partners.insert(l.value(QLatin1StringView(partner)).trimmed());
        }
        requireRowCount(lineRows.size());
    }
    QJsonObject tables;
    tables.insert(QStringLiteral("f_vnal"), QJsonObject{{"fields", QJsonArray{QJsonArray{"VNAL", "C", 2, 0}, QJsonArray{"NAZIV", "C", 40, 0}}},
                                                        {"rows", QJsonArray{QJsonObject{{"vnal", kind[0][0].trimmed()}, {"naziv", kind[0][1].trimmed()}}}}});
    tables.insert(QStringLiteral("f_nalog"), QJsonObject{{"fields", fieldList(kFinanceOrderFields)}, {"rows", orderRows}});
    tables.insert(QStringLiteral("glk"), QJsonObject{{"fields", fieldList(kLedgerFields)}, {"rows", lineRows}});
    // Only partners the firm keeps travel: a subanalytic code of another list is not one.
    addCodeListRows(db, tables, QStringLiteral("s_pp"), partners);
    addCodeListRows(db, tables, QStringLiteral("s_kp"), accounts);
    return tables;
}

// ---------------------------------------------------------------- plan

struct CodeListPlan
{
    QString table;
    QList<QJsonObject> rows; // to add
    // Counts rows without a code, repeated codes, codes the firm already has, and every row when
    // the firm has no usable table of that name.
    int skipped = 0;
};

// A document as it will be stored, next to the package row it came from. The key keeps the
// package's identity, so items can still find the document after its warehouse form or its number
// has changed.
struct DocumentPlan
{
    QJsonObject row;
    QString sourceKey; // vrsta \x1f sifoj \x1f broj as the package has them
    QString vrsta;
    QString sifoj;     // stored form
    QString broj;      // destination number
    QString sifpp;     // stored form, or the package's
    // Copies of the package's items with their amounts already normalised, in the package's order.
    QList<QJsonObject> items;
};

// One order of the package, filled either with documents or with ledger lines. It may start from a
// header row or, where the package has no header for it, from the first document or line that
// names it.
struct SourceOrder
{
    QString number;
    QString datum;
    QString opis;
    // The destination number, empty until numberOrders has run.
    QString to;
    QList<DocumentPlan> documents;   // goods
    QList<QJsonObject> lines;        // finance
    // How many documents could not keep their own number; shown in the preview's status text.
    int renumbered = 0;
};

// The full result of the checks, made afresh for the preview and again for the import. The digest
// is computed from it, so a decision that changes what is written has to be part of it.
struct FullPlan
{
    QList<CodeListPlan> codeLists;
    // Ordering by numberBefore means that destination numbers are given out by value: source order
    // 9 gets its number before source order 10. The comparison function has to be passed in,
    // because a default function pointer would be null.
    std::map<QString, SourceOrder, decltype(&numberBefore)> orders{&numberBefore};
    QString vnal;
    // Row counts by table for the preview: what will be added and, in the next member, what will
    // not.
    QJsonObject add;
    QJsonObject skip;
};

// The control character between the parts keeps different keys apart: "1" with "23" and "12" with
// "3" would otherwise both read "123". Documents and items build the key from the same three
// fields, which is how an item finds its document.
QString sourceKey(const QJsonObject& row)
{
    return text(row, "vrsta").trimmed() + u'\x1f' + text(row, "sifoj").trimmed() + u'\x1f' + text(row, "broj").trimmed();
}

// Has to run before documents and ledger lines are checked, because those accept a code that is
// missing in the firm only if it is found among the rows planned here.
void planCodeLists(sql::Database& db, const QString& kind, const QJsonObject& tables, FullPlan& plan)
{
    for (const QString& table : codeListTables(kind)) {
        if (!tables.contains(table))
            continue;
        CodeListPlan list{table, {}, 0};
        // A firm without this table, or with one that has no sifra column, cannot take the rows.
        // They are counted as skipped and the import goes on.
        const bool held = db.tableExists(table) && db.columns(table).contains(u"sifra");
        QSet<QString> seen;
        for (const QJsonValue& v : rowsOfTable(tables, table)) {
            const QJsonObject row = v.toObject();
            const QString code = text(row, "sifra").trimmed();
            // The first row with a new code wins and later ones with the same code are skipped, so
            // a code is inserted at most once.
            if (!held || code.isEmpty() || seen.contains(code)
                || !db.query(QStringLiteral("SELECT 1 FROM %1 WHERE TRIM(sifra) = ? LIMIT 1").arg(table), {code}).isEmpty()) {
                ++list.skipped;
                continue;
            }
            seen.insert(code);
            list.rows.append(row);
        }
        plan.codeLists.append(list);
    }
}

// Looks only at rows that will be added. Codes the firm already has are not among them, so callers
// ask the database first and come here second.
bool packageHas(const FullPlan& plan, const QString& table, const QString& code)
{
    for (const CodeListPlan& list : plan.codeLists)
        if (list.table == table)
            for (const QJsonObject& row : list.rows)
                if (text(row, "sifra").trimmed() == code)
                    return true;
    return false;
}

// The destination numbers: from `start` on, each number the kind already holds passed over.
void numberOrders(FullPlan& plan, const QString& start, int maxNumber, const std::function<bool(const QString&)>& taken)
{
    // Numbers are given in the map's order and next moves on after each, so no two orders of the
    // plan share one. With start 5 and 6 already taken, three orders get 5, 7 and 8.
    qlonglong next = start.trimmed().toLongLong();
    for (auto& [number, order] : plan.orders) {
        while (next <= maxNumber && taken(QString::number(next)))
            ++next;
        // Tested after the taken numbers are passed over, so it catches both a start beyond the
        // limit and a series that runs out on the way.
        if (next > maxNumber)
            throw HttpError(400, QStringLiteral("Nema slobodnog broja naloga od %1 naviše.").arg(start.trimmed()));
        order.to = QString::number(next++);
    }
}

void requireStart(const QJsonObject& parameters)
{
    // The start may have spaces around it but has to be digits only, since numberOrders converts
    // it without a further check.
    static const QRegularExpression digits(QStringLiteral("^ *\\d+ *$"));
    if (parameter(parameters, "vnal").trimmed().isEmpty() || !digits.match(parameter(parameters, "start")).hasMatch())
        throw HttpError(400, QStringLiteral("Odaberite vrstu i unesite početni broj naloga"));
}

void requireYear(const QString& isoDate, const QString& what, const QString& year)
{
    // ISO dates begin with the year, so four characters are enough. An empty date differs from the
    // year as well and is refused here.
    if (isoDate.left(4) != year)
        throw HttpError(400, QStringLiteral("%1 nije datiran u poslovnoj godini %2.").arg(what, year));
}

// The package's order headers, by their numbers; a number given twice counts once.
void readSourceOrders(const QJsonObject& tables, const QString& table, FullPlan& plan)
{
    for (const QJsonValue& v : rowsOfTable(tables, table)) {
        const QJsonObject row = v.toObject();
        // Takes brnal first and nalog only when brnal is empty, so headers filled in either way
        // are understood.
        const QString number = (text(row, "brnal").trimmed().isEmpty() ? text(row, "nalog") : text(row, "brnal")).trimmed();
        // The lookup uses the map's own comparison, so after "7" a header numbered "007" counts as
        // a repeat and the first one stays.
        if (number.isEmpty() || plan.orders.count(number))
            continue;
        SourceOrder& o = plan.orders[number];
        o.number = number;
        o.datum = isoDate(row, "datum");
        // The description is shortened to the field's 60 characters and does not cause a refusal.
        o.opis = text(row, "opis").trimmed().left(60);
    }
}

// The kinds table is one of the two fixed names.
void requireOrderKind(sql::Database& db, const QString& kindsTable, const QString& vnal)
{
    // The kind is the one chosen at the destination and has to exist there already; the package's
    // own kind is never added.
    if (db.query(QStringLiteral("SELECT 1 FROM %1 WHERE TRIM(vnal) = ?").arg(kindsTable), {vnal}).isEmpty())
        throw HttpError(404, QStringLiteral("Vrsta naloga ") + vnal + QStringLiteral(" ne postoji."));
}

// Checks go from the outside in: rights, kind, code lists, headers, documents, items, and numbers
// last. The first thing that does not fit throws and so refuses the whole package. The preview and
// the import both run this, so the same package on the same data has to give the same plan.
FullPlan planGoods(RequestContext& ctx, const QJsonObject& parameters, const QJsonObject& tables)
{
    requireGoodsApp(ctx);
    ctx.requireWritable(QStringLiteral("R"));
    requireStart(parameters);
    FullPlan plan;
    plan.vnal = parameter(parameters, "vnal").trimmed();
    requireKind(ctx, plan.vnal);
    sql::Database& db = goodsDb(ctx);
    requireOrderKind(db, QStringLiteral("r_vnal"), plan.vnal);
    planCodeLists(db, QStringLiteral("rob"), tables, plan);

    readSourceOrders(tables, QStringLiteral("r_nalog"), plan);
    QHash<QString, QString> orderOfDocument;
    QHash<QString, DocumentPlan*> documents;
    for (const QJsonValue& v : rowsOfTable(tables, QStringLiteral("unos"))) {
        const QJsonObject row = v.toObject();
        const QString number = text(row, "nalog").trimmed();
        const QString key = sourceKey(row);
        const QString what = QStringLiteral("Dokument ") + text(row, "vrsta").trimmed() + u' ' + text(row, "sifoj").trimmed() + u'/'
                             + text(row, "broj").trimmed();
        if (number.isEmpty() || documents.contains(key))
            throw HttpError(400, what + QStringLiteral(" nema nalog ili se ponavlja u paketu."));
        // A document whose order has no header row creates the order itself. Such an order takes
        // its first document's date and has no description.
        SourceOrder& o = plan.orders[number];
        if (o.number.isEmpty()) {
            o.number = number;
            o.datum = isoDate(row, "datum");
        }
        DocumentPlan d;
        d.row = row;
        d.sourceKey = key;
        d.vrsta = text(row, "vrsta").trimmed();
        if (db.query(QStringLiteral("SELECT 1 FROM rob_vrste_dok WHERE TRIM(vrsta) = ?"), {d.vrsta}).isEmpty())
            throw HttpError(400, QStringLiteral("Vrsta dokumenta %1 ne postoji u ovoj firmi.").arg(d.vrsta));
        // The lookup returns the code in the form the firm stores, and that form is used for
        // numbering and for the insert. The operator's right to the warehouse is checked on it as
        // well.
        const std::optional<QString> warehouse = storedWarehouse(db, text(row, "sifoj"));
        if (!warehouse)
            throw HttpError(400, QStringLiteral("Magacin %1 ne postoji u ovoj firmi.").arg(text(row, "sifoj").trimmed()));
        requireWarehouse(ctx, db, *warehouse);
        d.sifoj = *warehouse;
        const QString partner = text(row, "sifpp").trimmed();
        // A document may have no partner. A code that is given has to exist in the firm or come
        // with the package; the firm's stored form is preferred.
        if (!partner.isEmpty()) {
            const std::optional<QString> stored = storedPartner(db, partner);
            if (!stored && !packageHas(plan, QStringLiteral("s_pp"), partner))
                throw HttpError(400, QStringLiteral("Partner %1 ne postoji ni u firmi ni u paketu.").arg(partner));
            d.sifpp = stored.value_or(partner);
        }
        const QString datum = isoDate(row, "datum");
        requireYear(datum, what, ctx.posGod);
        o.documents.append(d);
        orderOfDocument.insert(key, number);
    }
    // A header without a date takes the latest date of its documents, since ISO dates compare
    // correctly as text. An order with neither has an empty date and is refused by the year check.
    for (auto& [number, order] : plan.orders) {
        if (order.datum.isEmpty())
            for (const DocumentPlan& d : order.documents)
                order.datum = std::max(order.datum, isoDate(d.row, "datum"));
        requireYear(order.datum, QStringLiteral("Nalog ") + number, ctx.posGod);
        // Document dates are compared with the order's date only now, when that date is final.
        for (const DocumentPlan& d : order.documents)
            requireDocumentDate(QDate::fromString(isoDate(d.row, "datum"), Qt::ISODate), order.datum, ctx.posGod);
        // The pointers are taken once all documents are in place. Taken earlier, they could be
        // left dangling when a list grows and moves its elements.
        for (DocumentPlan& d : order.documents)
            documents.insert(d.sourceKey, &d);
    }
    int itemsSkipped = 0;
    int items = 0;
    for (const QJsonValue& v : rowsOfTable(tables, QStringLiteral("unos_s"))) {
        const QJsonObject row = v.toObject();
        DocumentPlan* d = documents.value(sourceKey(row));
        // An item whose document is not in the package is counted as skipped and does not refuse
        // the package.
        if (!d) {
            ++itemsSkipped;
            continue;
        }
        const QString what = QStringLiteral("stavka dokumenta ") + d->vrsta + u' ' + text(row, "sifoj").trimmed() + u'/' + text(row, "broj").trimmed();
        const QString article = text(row, "sifra").trimmed();
        if (article.isEmpty()
            || (db.query(QStringLiteral("SELECT 1 FROM s_roba WHERE TRIM(sifra) = ? LIMIT 1"), {article}).isEmpty()
                && !packageHas(plan, QStringLiteral("s_roba"), article)))
            throw HttpError(400, QStringLiteral("Artikal %1 ne postoji ni u firmi ni u paketu.").arg(article));
        // The amounts are replaced in a copy, so the digest and the insert both see the normalised
        // text while the package itself stays as given.
        QJsonObject item = row;
        for (const char* key : {"kolicina", "cena", "rabat", "porez"})
            item.insert(QLatin1StringView(key), amount(row, key, what));
        // Only a JSON object is kept here. An empty text, an array or a text cut off in the middle
        // is replaced by an empty object.
        const QString extra = text(row, "extra").trimmed();
        item.insert(QStringLiteral("extra"), QJsonDocument::fromJson(extra.toUtf8()).isObject() ? extra : QStringLiteral("{}"));
        d->items.append(item);
        ++items;
    }

    numberOrders(plan, parameter(parameters, "start"), kMaxGoodsOrder, [&](const QString& n) {
        // Stored numbers are compared by value, so "007" makes 7 taken. The GLOB test leaves out
        // numbers with other characters, because CAST would read "7A" as 7 and block a free
        // number.
        return !db.query(QStringLiteral("SELECT 1 FROM r_nalog WHERE TRIM(vnal) = ? AND TRIM(CASE WHEN TRIM(COALESCE(nalog, '')) <> '' THEN nalog ELSE brnal END) "
                                        "NOT GLOB '*[^0-9]*' AND CAST(TRIM(CASE WHEN TRIM(COALESCE(nalog, '')) <> '' THEN nalog ELSE brnal END) AS INTEGER) = ? LIMIT 1"),
                         {plan.vnal, n.toLongLong()})
                    .isEmpty();
    });
    // Document numbers: kept where free, else the next free one of the kind and warehouse.
    QHash<QString, qlonglong> last;
    // The numbers this plan has already given out. The database does not know them yet, so each
    // candidate has to be checked against both.
    QSet<QString> used;
    int documentCount = 0;
    for (auto& [number, order] : plan.orders) {
        for (DocumentPlan& d : order.documents) {
            const QString wanted = text(d.row, "broj").trimmed();
            const QString place = d.vrsta + u'\x1f' + d.sifoj;
            // A document keeps its number if neither the firm nor an earlier document of this plan
            // has it for the same kind and warehouse.
            if (!wanted.isEmpty() && !used.contains(place + u'\x1f' + wanted) && !documentNumberTaken(db, d.vrsta, d.sifoj, wanted)) {
                d.broj = wanted;
            } else {
                // The firm's next number is asked for once per kind and warehouse. One is
                // subtracted because the loop below adds one before its first try: with 12 as the
                // next number, 11 is stored and 12 is tried first.
                if (!last.contains(place))
                    last.insert(place, nextNumber(db, d.vrsta, d.sifoj).toLongLong() - 1);
                qlonglong n = last.value(place);
                // Steps over numbers that documents of this plan kept. If 12 was kept by an
                // earlier document, this one gets 13.
                do {
                    ++n;
                } while (used.contains(place + u'\x1f' + QString::number(n)));
                last.insert(place, n);
                d.broj = QString::number(n);
                ++order.renumbered;
            }
            used.insert(place + u'\x1f' + d.broj);
            ++documentCount;
        }
    }
    plan.add.insert(QStringLiteral("r_nalog"), int(plan.orders.size()));
    plan.add.insert(QStringLiteral("unos"), documentCount);
    plan.add.insert(QStringLiteral("unos_s"), items);
    if (itemsSkipped)
        plan.skip.insert(QStringLiteral("unos_s"), itemsSkipped);
    // These tables may be in a package but are not imported. Their row counts are reported so that
    // the preview shows what stays behind.
    for (const QString& table : {QStringLiteral("r_vnal"), QStringLiteral("unos_z"), QStringLiteral("s_roba_s"), QStringLiteral("s_roba_pp")})
        if (const qsizetype n = rowsOfTable(tables, table).size())
            plan.skip.insert(table, int(n));
    return plan;
}

// The finance counterpart of planGoods. Lines take the place of documents, and there is no
// numbering beyond that of the orders.
FullPlan planFinance(RequestContext& ctx, const QJsonObject& parameters, const QJsonObject& tables)
{
    requireFinance(ctx);
    ctx.requireWritable(QStringLiteral("F"));
    requireStart(parameters);
    FullPlan plan;
    plan.vnal = parameter(parameters, "vnal").trimmed();
    finRequireKind(ctx, plan.vnal);
    sql::Database& db = financeDb(ctx);
    requireOrderKind(db, QStringLiteral("f_vnal"), plan.vnal);
    planCodeLists(db, QStringLiteral("fin"), tables, plan);
    readSourceOrders(tables, QStringLiteral("f_nalog"), plan);
    int lines = 0;
    for (const QJsonValue& v : rowsOfTable(tables, QStringLiteral("glk"))) {
        QJsonObject row = v.toObject();
        const QString number = text(row, "nalog").trimmed();
        if (number.isEmpty())
            throw HttpError(400, QStringLiteral("Stav paketa nema broj naloga."));
        // A number without a header row creates its order here, with the date built up from its
        // lines and an empty description.
        SourceOrder& o = plan.orders[number];
        o.number = number;
        const QString rbr = text(row, "rbr").trimmed();
        const QString what = rbr.isEmpty() ? QStringLiteral("Stav naloga %1").arg(number) : QStringLiteral("Stav %1 naloga %2").arg(rbr, number);
        const QString account = text(row, "konto").trimmed();
        // The account has to exist in the firm or be among the accounts the package adds; an empty
        // one is refused with the same message.
        if (account.isEmpty()
            || (db.query(QStringLiteral("SELECT 1 FROM s_kp WHERE TRIM(sifra) = ? LIMIT 1"), {account}).isEmpty()
                && !packageHas(plan, QStringLiteral("s_kp"), account)))
            throw HttpError(400, QStringLiteral("Konto %1 ne postoji ni u firmi ni u paketu.").arg(account));
        // Normalised in the row itself, which is the planner's own copy, so the digest and the
        // posting use the same text.
        for (const char* key : {"dug", "pot", "vdug", "vpot"})
            row.insert(QLatin1StringView(key), amount(row, key, what));
        const QString datum = isoDate(row, "datum");
        requireYear(datum, what, ctx.posGod);
        // The order ends up with the latest date among its header and lines: a header of
        // 2026-03-01 and a line of 2026-03-15 give 2026-03-15. In the goods plan a date in the
        // header is kept as it is.
        o.datum = std::max(o.datum, datum);
        o.lines.append(row);
        ++lines;
    }
    requireLedgerLineCount(lines);
    // Line dates were checked one by one; this catches an order that has only a header, with a
    // date missing or from another year.
    for (auto& [number, order] : plan.orders)
        requireYear(order.datum, QStringLiteral("Nalog ") + number, ctx.posGod);
    numberOrders(plan, parameter(parameters, "start"), kMaxFinanceOrder, [&](const QString& n) {
        // A number counts as taken if a header or any ledger line of the kind has it, so new lines
        // cannot join an old order that has lines but no header.
        return !db.query(QStringLiteral("SELECT 1 FROM f_nalog WHERE TRIM(vnal) = ? AND %1 NOT GLOB '*[^0-9]*' AND CAST(%1 AS INTEGER) = ? LIMIT 1")
                             .arg(finHeaderNumber()),
                         {plan.vnal, n.toLongLong()})
                    .isEmpty()
               || !db.query(QStringLiteral("SELECT 1 FROM fin_glk WHERE TRIM(vnal) = ? AND TRIM(nalog) NOT GLOB '*[^0-9]*' AND CAST(TRIM(nalog) AS INTEGER) = ? LIMIT 1"),
                            {plan.vnal, n.toLongLong()})
                       .isEmpty();
    });
    plan.add.insert(QStringLiteral("f_nalog"), int(plan.orders.size()));
    plan.add.insert(QStringLiteral("glk"), lines);
    if (const qsizetype n = rowsOfTable(tables, QStringLiteral("f_vnal")).size())
        plan.skip.insert(QStringLiteral("f_vnal"), int(n));
    return plan;
}

FullPlan fullPlan(RequestContext& ctx, const QString& kind, const QJsonObject& parameters, const QJsonObject& tables)
{
    // Table names are checked before any planning, so a package with a foreign table is refused
    // whole and not read in part.
    for (auto it = tables.begin(); it != tables.end(); ++it)
        if (!allowedTables(kind).contains(it.key()))
            throw HttpError(400, QStringLiteral("Nedozvoljena tabela ") + it.key());
    FullPlan plan = kind == u"fin" ? planFinance(ctx, parameters, tables) : planGoods(ctx, parameters, tables);
    // The planners report the order tables; the code lists are added to the same totals here for
    // both kinds, and only where the count is not zero.
    for (const CodeListPlan& list : plan.codeLists) {
        if (!list.rows.isEmpty())
            plan.add.insert(list.table, int(list.rows.size()));
        if (list.skipped)
            plan.skip.insert(list.table, list.skipped);
    }
    return plan;
}

QString statusOf(const SourceOrder& order)
{
    QString status = QStringLiteral("Dodaje se kao neozvaničen nalog");
    if (order.renumbered)
        status += QStringLiteral("; dokumenata sa novim brojem: %1").arg(order.renumbered);
    return status;
}

// A fingerprint of the input rows together with what was decided about them. If another order
// takes a destination number after the preview, order.to changes and so does the digest, although
// the package is the same.
QString digestOf(const QString& kind, const FullPlan& plan)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    // The mark after each part keeps the boundaries visible: "ab" with "c" and "a" with "bc" give
    // different input to the hash.
    const auto add = [&](const QString& part) { h.addData((part + u'\x1e').toUtf8()); };
    // A JSON object keeps its keys sorted, so equal rows give equal bytes whatever the order in
    // which their fields were filled.
    const auto addRow = [&](const QJsonObject& row) { h.addData(QJsonDocument(row).toJson(QJsonDocument::Compact)); add({}); };
    add(kind);
    add(plan.vnal);
    for (const CodeListPlan& list : plan.codeLists) {
        // The skipped count is part of the digest, so a change in which code-list rows are taken
        // shows even where an added row alone would not tell it.
        add(list.table + u'=' + QString::number(list.skipped));
        for (const QJsonObject& row : list.rows)
            addRow(row);
    }
    for (const auto& [number, order] : plan.orders) {
        add(number + u'>' + order.to + u'|' + order.datum + u'|' + order.opis);
        for (const DocumentPlan& d : order.documents) {
            // Source key and final place go in together, so a new document number or another
            // stored form of the warehouse or partner changes the digest.
            add(d.sourceKey + u'>' + d.vrsta + u'\x1f' + d.sifoj + u'\x1f' + d.broj + u'\x1f' + d.sifpp);
            addRow(d.row);
            for (const QJsonObject& item : d.items)
                addRow(item);
        }
        for (const QJsonObject& line : order.lines)
            addRow(line);
    }
    return QString::fromLatin1(h.result().toHex());
}

// ---------------------------------------------------------------- apply

void insertCodeListRows(sql::Database& db, const CodeListPlan& list, qint64 rev, const QString& stamp)
{
    // The firm's table decides what is written. A package field it has no column for is dropped,
    // and a column the package does not bring is left to its default.
    const QStringList columns = db.columns(list.table);
    for (const QJsonObject& row : list.rows) {
        QStringList names;
        QVariantList values;
        for (const QString& c : columns) {
            if (c == u"_rev") {
                names.append(c);
                values.append(rev);
            } else if (c == u"dt_last") {
                names.append(c);
                values.append(stamp);
            } else if (c == u"auto") {
                names.append(c);
                // Read again for each row, because the insert just before it has raised the
                // maximum. A number for this column in the package is not used.
                values.append(db.scalar(QStringLiteral("SELECT COALESCE(MAX(CAST(auto AS INTEGER)), 0) + 1 FROM %1").arg(list.table)).toLongLong());
            } else if (!c.startsWith(u'_') && row.contains(c)) {
                // Column names come from the table itself, never from the package.
                names.append(c);
                values.append(cut(text(row, c.toLatin1().constData())));
            }
        }
        db.execute(QStringLiteral("INSERT INTO %1(%2) VALUES(%3)").arg(list.table, names.join(u", "), QStringList(names.size(), QStringLiteral("?")).join(u", ")),
                   values);
    }
}

// Writes each order from the top down: header, documents, items. It relies on the plan for all
// checks and numbers, and returns how many rows it inserted.
int applyGoods(sql::Database& db, const FullPlan& plan, qint64 rev)
{
    int added = 0;
    for (const auto& [number, order] : plan.orders) {
        const qint64 next = db.scalar(QStringLiteral("SELECT COALESCE(MAX(CAST(auto AS INTEGER)), 0) + 1 FROM r_nalog")).toLongLong();
        // The destination number goes into brnal and nalog is not set, which is why readers of
        // r_nalog fall back to brnal when nalog is empty.
        db.execute(QStringLiteral("INSERT INTO r_nalog(auto, vnal, brnal, datum, opis, _rev) VALUES(?,?,?,?,?,?)"),
                   {QString::number(next), plan.vnal, order.to, order.datum, order.opis, rev});
        ++added;
        for (const DocumentPlan& d : order.documents) {
            const QJsonObject& r = d.row;
            // The document gets the destination's kind and order number and an empty status. Code,
            // warehouse and partner come from the plan, the remaining texts and dates from the
            // package row.
            db.execute(QStringLiteral("INSERT INTO rob_dokumenti(vrsta, sifoj, broj, vnal, nalog, sifpp, datum, brdok, datval, datprij, mestopr, "
                                      "fak_yn, nkp_2, nkp_3, text_m, text_m2, status) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,'')"),
                       {d.vrsta, d.sifoj, d.broj, plan.vnal, order.to, d.sifpp, isoDate(r, "datum"), cut(text(r, "brdok")), isoDate(r, "datval"),
                        isoDate(r, "datprij"), cut(text(r, "mestopr")), cut(text(r, "fak_yn")), cut(text(r, "nkp_2")), cut(text(r, "nkp_3")),
                        cut(text(r, "text_m")), cut(text(r, "text_m2"))});
            ++added;
            // Items are numbered 1, 2, 3 in the package's order, so gaps or repeats in the
            // package's own rbr do not reach the table.
            int rbr = 0;
            for (const QJsonObject& item : d.items) {
                db.execute(QStringLiteral("INSERT INTO rob_stavke(vrsta, sifoj, broj, rbr, sifra, naziv, jm, kolicina, cena, rabat, porez, tbr, extra) "
                                          "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                           {d.vrsta, d.sifoj, d.broj, ++rbr, cut(text(item, "sifra")), cut(text(item, "naziv")), cut(text(item, "jm")),
                            text(item, "kolicina"), text(item, "cena"), text(item, "rabat"), text(item, "porez"), cut(text(item, "tbr")),
                            text(item, "extra")});
                ++added;
            }
        }
    }
    return added;
}

// Headers are inserted order by order, while the lines of all orders are gathered into one posting
// that is written once at the end.
int applyFinance(sql::Database& db, const FullPlan& plan, const QString& digest, qint64 rev)
{
    int added = 0;
    LedgerPosting posting;
    // The id is the prefix and the first 16 hexadecimal digits of the digest, so it depends on the
    // package and on the numbers it was given.
    posting.id = QStringLiteral("paket:") + digest.left(16);
    posting.requireBalance = false; // an un-officialised order is checked when it is officialised
    // The column is not in every firm's table, so it is named in the INSERT, with an empty value,
    // only where it exists.
    const bool processed = db.columns(QStringLiteral("f_nalog")).contains(u"datobr");
    for (const auto& [number, order] : plan.orders) {
        const qint64 next = db.scalar(QStringLiteral("SELECT COALESCE(MAX(CAST(auto AS INTEGER)), 0) + 1 FROM f_nalog")).toLongLong();
        // The number is stored twice: plain in brnal and padded on the left to five characters in
        // nalog, so 42 also becomes "   42". Status and datobr stay empty, which leaves the order
        // un-officialised.
        db.execute(QStringLiteral("INSERT INTO f_nalog(auto, vnal, brnal, nalog, datum, opis, status, has_items%1, _rev) VALUES(?,?,?,?,?,?,'','F'%2,?)")
                       .arg(processed ? QStringLiteral(", datobr") : QString(), processed ? QStringLiteral(",''") : QString()),
                   {QString::number(next), plan.vnal, order.to, order.to.rightJustified(5, u' '), order.datum, order.opis, rev});
        ++added;
        for (const QJsonObject& r : order.lines) {
            LedgerLine line;
            line.vnal = plan.vnal;
            // Lines carry the plain number without padding. The package's rbr is not handed over;
            // the lines keep the package's order.
            line.nalog = order.to;
            line.konto = cut(text(r, "konto")).trimmed();
            line.sifoj = cut(text(r, "sifoj"));
            line.subanal = cut(text(r, "subanal"));
            line.brdok = cut(text(r, "brdok"));
            line.vk = cut(text(r, "vk"));
            line.datum = isoDate(r, "datum");
            line.datval = isoDate(r, "datval");
            line.datprij = isoDate(r, "datprij");
            line.vdRob = cut(text(r, "vd_rob"));
            line.dug = text(r, "dug");
            line.pot = text(r, "pot");
            line.vdug = text(r, "vdug");
            line.vpot = text(r, "vpot");
            line.popdvStav = cut(text(r, "popdv_stav"));
            line.izvor = QStringLiteral("paket");
            // A detail the package lacks is left out of the map and not set to empty. Only datpl
            // is read as a date, the others as text without trailing spaces.
            for (const QString& c : ledgerDetailColumns())
                if (r.contains(c))
                    line.details.insert(c, c == u"datpl" ? isoDate(r, "datpl") : cut(text(r, c.toLatin1().constData())));
            posting.lines.push_back(line);
        }
    }
    added += int(writeLedgerPosting(db, posting));
    return added;
}

} // namespace

// The functions below treat anything that is not "fin" as goods, so an unknown kind has to be
// turned away with this check before they are called.
bool isOrderKind(const QString& kind)
{
    return kind == u"rob" || kind == u"fin";
}

// Lists the kinds this operator may choose. No value in the allowed list means there is no
// restriction, while an empty list would permit none.
QJsonArray orderTypes(RequestContext& ctx, const QString& kind)
{
    QJsonArray types;
    if (kind == u"fin") {
        requireFinance(ctx);
        const std::optional<QStringList> allowed = finAllowedKinds(ctx);
        for (const QStringList& r : financeDb(ctx).query(QStringLiteral("SELECT TRIM(vnal), TRIM(naziv) FROM f_vnal ORDER BY vnal")))
            if (!allowed || allowed->contains(r[0]))
                types.append(QJsonObject{{"vnal", r[0]}, {"naziv", r[1]}});
        return types;
    }
    requireGoodsRead(ctx);
    const std::optional<QStringList> allowed = allowedKinds(ctx);
    for (const QStringList& r : goodsDb(ctx).query(QStringLiteral("SELECT TRIM(vnal), TRIM(naziv) FROM r_vnal ORDER BY vnal")))
        if (!allowed || allowed->contains(r[0]))
            types.append(QJsonObject{{"vnal", r[0]}, {"naziv", r[1]}});
    return types;
}

QJsonObject exportOrders(RequestContext& ctx, const QString& kind, const QJsonObject& parameters)
{
    return kind == u"fin" ? exportFinance(ctx, parameters) : exportGoods(ctx, parameters);
}

// The preview: it makes the whole plan and keeps only its summary, its digest and the input needed
// to make it again. The destination numbers shown are not reserved.
OrderPlan planOrders(RequestContext& ctx, const QString& kind, const QJsonObject& parameters, const QJsonObject& tables)
{
    const FullPlan plan = fullPlan(ctx, kind, parameters, tables);
    if (plan.orders.empty())
        throw HttpError(400, QStringLiteral("Paket nema naloga za dodavanje."));
    OrderPlan out;
    out.kind = kind;
    // Both planners read just these two parameters, so they are enough to repeat the plan at
    // import.
    out.parameters = QJsonObject{{"vnal", parameter(parameters, "vnal")}, {"start", parameter(parameters, "start")}};
    out.tables = tables;
    out.add = plan.add;
    out.skip = plan.skip;
    for (const auto& [number, order] : plan.orders)
        out.mapping.append(QJsonObject{{"from", number}, {"to", order.to}, {"status", statusOf(order)}});
    // Ties the later import to exactly what is shown here.
    out.digest = digestOf(kind, plan);
    return out;
}

// Makes the plan again against the present data and writes it only if it matches the preview. The
// rights are checked again on the way, since the planners begin with them.
int applyOrders(RequestContext& ctx, const OrderPlan& given)
{
    const FullPlan plan = fullPlan(ctx, given.kind, given.parameters, given.tables);
    const QString digest = digestOf(given.kind, plan);
    // Any difference, such as a number taken or a partner added in the meantime, stops the import
    // before the first row is written.
    if (digest != given.digest)
        throw HttpError(409, QStringLiteral("Podaci su se u međuvremenu promenili. Ponovite pregled."));
    sql::Database& db = ctx.firmDb();
    // One revision is shared by the added code-list rows and order headers, so they appear as a
    // single change.
    const qint64 rev = ServerState::nextRevision(db);
    const QString stamp = robStamp();
    int added = 0;
    // Partners, articles and accounts go in first, so the orders that follow refer to codes the
    // firm already holds.
    for (const CodeListPlan& list : plan.codeLists) {
        insertCodeListRows(db, list, rev, stamp);
        added += int(list.rows.size());
    }
    added += given.kind == u"fin" ? applyFinance(db, plan, digest, rev) : applyGoods(db, plan, rev);
    return added;
}

} // namespace zuv::appserver::orderpkg
