#pragma once

// Checks and look-ups the goods endpoint families share: the operator's goods rights, the order
// kinds his privileges allow, and the stored forms of warehouse and partner codes.

#include "appserver/goods/rob_schema.h"
#include "appserver/http/endpoint_support.h"
#include "appserver/http/request_context.h"
#include "legacy/interpreter/zuv_number.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <optional>

namespace zuv::appserver {

// Reading the goods lists: the goods application ("R") or the goods reports ("r").
inline void requireGoodsRead(const RequestContext& ctx)
{
    if (!ctx.access.apl.contains(u'R') && !ctx.access.apl.contains(u'r'))
        throw HttpError(403, QStringLiteral("Nemate pravo na robno poslovanje."));
}

// Changing goods data: the goods application itself.
inline void requireGoodsApp(const RequestContext& ctx)
{
    if (!ctx.access.apl.contains(u'R'))
        throw HttpError(403, QStringLiteral("Nemate pravo na robno poslovanje."));
}

// The goods order kinds the operator may use, or nothing when he is not restricted.
inline std::optional<QStringList> allowedKinds(RequestContext& ctx)
{
    return support::vnalPrivileges(ctx, QStringLiteral("rob"));
}

// Refuses an order kind the operator's privileges do not allow.
inline void requireKind(RequestContext& ctx, const QString& vnal)
{
    if (vnal.trimmed().isEmpty())
        throw HttpError(400, QStringLiteral("Nedostaje vrsta naloga."));
    const std::optional<QStringList> allowed = allowedKinds(ctx);
    if (allowed && !allowed->contains(vnal.trimmed()))
        throw HttpError(403, QStringLiteral("Nemate pravo na vrstu naloga ") + vnal.trimmed() + u'.');
}

// The firm year's database with the goods tables in place.
inline sql::Database& goodsDb(RequestContext& ctx)
{
    sql::Database& db = ctx.firmDb();
    ensureRobTables(db);
    return db;
}

// The order a request names (`vnal`, `nalog` of its query or body), once the operator may use its kind.
struct RobOrderRef
{
    QString vnal;
    QString nalog;
};
inline RobOrderRef requestedOrder(RequestContext& ctx, bool fromBody)
{
    RobOrderRef o;
    o.vnal = (fromBody ? ctx.bodyString(QStringLiteral("vnal")) : ctx.query(QStringLiteral("vnal"))).trimmed();
    o.nalog = (fromBody ? ctx.bodyString(QStringLiteral("nalog")) : ctx.query(QStringLiteral("nalog"))).trimmed();
    requireKind(ctx, o.vnal);
    return o;
}

using support::likeText;

// A stored amount or quantity as an exact decimal; blank or unreadable text counts as 0.
inline ZuvNumber robDecimal(const QString& text)
{
    try {
        return ZuvNumber::parse(text.trimmed().isEmpty() ? QStringLiteral("0") : text.trimmed());
    } catch (...) {
        return ZuvNumber::fromInt(0);
    }
}

// A decimal typed with "," or "." as its mark, as the stored text; nothing when it is none.
inline std::optional<QString> robDecimalText(QString text)
{
    text = text.trimmed().replace(u',', u'.');
    static const QRegularExpression pattern(QStringLiteral("^-?\\d{1,13}(\\.\\d{1,4})?$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    return text;
}

inline QString robStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A removal of a code-list row, for the clients' delta synchronisation.
inline void logDeleted(sql::Database& db, const QString& table, qint64 rev, const QJsonObject& key)
{
    db.execute(QStringLiteral("INSERT INTO _zuv_deleted(tab, rev, key_json) VALUES(?,?,?)"),
               {table, rev, QString::fromUtf8(QJsonDocument(key).toJson(QJsonDocument::Compact))});
}

// A code as the code list stores it (codes keep their leading blanks): the exact code, else the
// one equal to it without blanks; nothing when the list has no such code.
inline std::optional<QString> storedCode(sql::Database& db, const QString& table, const QString& typed)
{
    if (typed.trimmed().isEmpty())
        return std::nullopt;
    // The table name comes from the callers' fixed names below.
    auto rows = db.query(QStringLiteral("SELECT sifra FROM %1 WHERE sifra = ?").arg(table), {typed});
    if (rows.isEmpty())
        rows = db.query(QStringLiteral("SELECT sifra FROM %1 WHERE TRIM(sifra) = ? LIMIT 1").arg(table), {typed.trimmed()});
    if (rows.isEmpty())
        return std::nullopt;
    return rows[0][0];
}

inline std::optional<QString> storedWarehouse(sql::Database& db, const QString& typed)
{
    return storedCode(db, QStringLiteral("s_mag"), typed);
}

inline std::optional<QString> storedPartner(sql::Database& db, const QString& typed)
{
    return storedCode(db, QStringLiteral("s_pp"), typed);
}

// The number a new document of this kind in this warehouse gets: the largest whole number used
// so far plus one.
inline QString nextNumber(sql::Database& db, const QString& vrsta, const QString& sifoj)
{
    const qint64 last = db.scalar(QStringLiteral("SELECT COALESCE(MAX(CAST(broj AS INTEGER)), 0) FROM rob_dokumenti "
                                                 "WHERE vrsta = ? AND sifoj = ?"),
                                  {vrsta, sifoj})
                            .toLongLong();
    return QString::number(last + 1);
}

// Whether the operator is banned from a warehouse: the warehouse's `privileg` holds "*" at the
// operator's place (operator 00 the first character, 01 the second ...).
inline bool warehouseBanned(const RequestContext& ctx, sql::Database& db, const QString& sifoj)
{
    bool numeric = false;
    const int oper = ctx.operId.trimmed().toInt(&numeric);
    if (!numeric || oper < 0 || oper > 99)
        return false;
    const QString privileg = db.scalar(QStringLiteral("SELECT COALESCE(privileg, '') FROM s_mag WHERE sifra = ?"), {sifoj});
    return privileg.size() > oper && privileg[oper] == u'*';
}

inline void requireWarehouse(const RequestContext& ctx, sql::Database& db, const QString& sifoj)
{
    if (warehouseBanned(ctx, db, sifoj))
        throw HttpError(403, QStringLiteral("Nemate pravo na magacin ") + sifoj.trimmed() + u'.');
}

// A report's date of the body (ISO or dd.MM.yyyy); unreadable text is refused with the text.
inline QDate robBodyDate(RequestContext& ctx, const char* key)
{
    const QString text = ctx.bodyString(QLatin1StringView(key));
    const QDate date = robParseDate(text);
    if (!date.isValid())
        throw HttpError(400, QStringLiteral("Neispravan datum: ") + text.trimmed());
    return date;
}

// The document a request names (`vrsta`, `sifoj`, `broj` of its query or body), the warehouse
// in its stored form.
struct RobDocumentKey
{
    QString vrsta;
    QString sifoj;
    QString broj;
};

inline RobDocumentKey requestedDocument(RequestContext& ctx, sql::Database& db, bool fromBody)
{
    const auto get = [&](const char* key) {
        return fromBody ? ctx.bodyString(QLatin1StringView(key)) : ctx.query(QLatin1StringView(key));
    };
    const QString typed = get("sifoj");
    return {get("vrsta").trimmed().toUpper(), storedWarehouse(db, typed).value_or(typed), get("broj").trimmed()};
}

// The answer to a save that read the document before another session changed it.
inline HttpError staleDocument()
{
    return HttpError(409, QStringLiteral("Dokument je u međuvremenu promenjen. Osvežite ga i ponovite izmenu."));
}

// A save goes on only over the document revision it read; once the document moved on it is
// refused. The caller decides first what a save that names no revision gets.
inline void requireRevision(RequestContext& ctx, sql::Database& db, const RobDocumentKey& k)
{
    const QJsonValue seen = ctx.body().value(QStringLiteral("revision"));
    const QString current =
        db.scalar(QStringLiteral("SELECT revision FROM rob_dokumenti WHERE vrsta = ? AND sifoj = ? AND broj = ?"), {k.vrsta, k.sifoj, k.broj});
    if (seen.isUndefined() || seen.isNull() || seen.toVariant().toString().trimmed() != current.trimmed())
        throw staleDocument();
}

// A document number or code as typed. Control and format characters (NUL, zero-width and direction
// marks) and digits other than 0-9 (full-width, Arabic) make a code that looks like another one or
// like none, so they are refused rather than stored.
inline QString robCleanCode(const QString& text, const QString& label)
{
    for (const uint c : text.toUcs4()) {
        const QChar::Category category = QChar::category(char32_t(c));
        const bool foreignDigit = c > 0x7f
                                  && (category == QChar::Number_DecimalDigit || category == QChar::Number_Letter
                                      || category == QChar::Number_Other);
        if (category == QChar::Other_Control || category == QChar::Other_Format || category == QChar::Other_Surrogate || foreignDigit)
            throw HttpError(400, label + QStringLiteral(" sadrži nedozvoljen znak (kontrolni ili nevidljivi znak, ili cifru koja nije 0–9)."));
    }
    return text;
}

// The SQL condition under which a stored code (the column) is the typed one, with its arguments
// appended: the same text without its alignment blanks, and for codes of digits alone the same
// number ("01" is "1"), so that no second code can stand beside one that reads the same.
inline QString robSameCodeCondition(const QString& column, const QString& typed, QVariantList& args)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    const QString t = typed.trimmed();
    args << t << (digits.match(t).hasMatch() ? 1 : 0) << t;
    return QStringLiteral("(TRIM(%1) = ? OR (? AND TRIM(%1) <> '' AND TRIM(%1) NOT GLOB '*[^0-9]*' AND LTRIM(TRIM(%1), '0') = LTRIM(?, '0')))")
        .arg(column);
}

// The most places an item's discount percentage may carry: enough for a share of a cent to come
// back from a value of the largest amount an item holds (15 whole places).
inline constexpr int kRobDiscountMostPlaces = 18;

// The discount percentage of an item of that value that gives back exactly `share` as the document
// computes a discount (value x percentage / 100, to the cent), with the fewest places from
// `leastPlaces` up. A value of any size finds one: each place more makes the step of the amount ten
// times smaller, down to less than a cent.
inline QString robDiscountPercent(const ZuvNumber& value, const ZuvNumber& share, int leastPlaces)
{
    const ZuvNumber hundred = ZuvNumber::fromInt(100);
    if (value.isZero())
        return ZuvNumber::fromInt(0).fixed(leastPlaces);
    const ZuvNumber exact = share * hundred / value;
    int places = leastPlaces;
    while (places < kRobDiscountMostPlaces && (value * exact.round(places) / hundred).round(2) != share)
        ++places;
    return exact.round(places).fixed(places);
}

// A name column as the code-list page searches it: lower case, č, ć, š, ž without their marks and
// đ spelt `dj` (or `d`). SQLite lower-cases only ASCII, so the marked capitals are replaced by name.
inline QString robFoldedColumn(const QString& column, const char* dj)
{
    QString expr = column;
    const char* const pairs[][2] = {{"Č", "c"}, {"č", "c"}, {"Ć", "c"}, {"ć", "c"}, {"Š", "s"},
                                    {"š", "s"}, {"Ž", "z"}, {"ž", "z"}, {"Đ", dj},  {"đ", dj}};
    for (const auto& p : pairs)
        expr = QStringLiteral("replace(%1, '%2', '%3')").arg(expr, QString::fromUtf8(p[0]), QString::fromUtf8(p[1]));
    return QStringLiteral("lower(") + expr + u')';
}

// A text folded the same way, đ as `dj` (the search text) or as the given spelling.
inline QString robFoldedText(const QString& text, QStringView dj = u"dj")
{
    QString out;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'č': case u'Č': case u'ć': case u'Ć': out += u'c'; break;
        case u'š': case u'Š': out += u's'; break;
        case u'ž': case u'Ž': out += u'z'; break;
        case u'đ': case u'Đ': out += dj; break;
        default: out += c.toLower();
        }
    }
    return out;
}

// Whether the kind and warehouse already hold this document number. Numbers compare by their value:
// "01" and "1" name the same document.
inline bool documentNumberTaken(sql::Database& db, const QString& vrsta, const QString& sifoj, const QString& broj)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    const QString t = broj.trimmed();
    return !db.query(QStringLiteral("SELECT 1 FROM rob_dokumenti WHERE vrsta = ?1 AND sifoj = ?2 AND (TRIM(broj) = ?3 OR (?4 AND "
                                    "TRIM(broj) <> '' AND TRIM(broj) NOT GLOB '*[^0-9]*' AND LTRIM(TRIM(broj), '0') = LTRIM(?3, '0'))) "
                                    "LIMIT 1"),
                     {vrsta, sifoj, t, digits.match(t).hasMatch() ? 1 : 0})
                .isEmpty();
}

// A document's date lies in the business year and not after the date of the order that holds it;
// every path that places a document in an order keeps this rule.
inline void requireDocumentDate(const QDate& datum, const QString& orderDatum, const QString& posGod)
{
    const QDate orderDate = robParseDate(orderDatum);
    if (!datum.isValid() || (orderDate.isValid() && datum > orderDate) || QString::number(datum.year()) != posGod)
        throw HttpError(400, QStringLiteral("Datum dokumenta nije ispravan ili je noviji od datuma naloga."));
}

// The document's (status, vnal, nalog) as stored; 404 when there is none; the operator must be allowed its kind.
inline QStringList documentState(RequestContext& ctx, sql::Database& db, const RobDocumentKey& k)
{
    const auto rows = db.query(QStringLiteral("SELECT status, vnal, nalog FROM rob_dokumenti WHERE vrsta = ? AND sifoj = ? AND broj = ?"),
                               {k.vrsta, k.sifoj, k.broj});
    if (rows.isEmpty())
        throw HttpError(404, QStringLiteral("Dokument ne postoji."));
    requireKind(ctx, rows[0][1]);
    return rows[0];
}

} // namespace zuv::appserver
