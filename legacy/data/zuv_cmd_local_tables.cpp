/*
 * Serves CMD programs rows of two local register tables and turns an ERAC row into its 20 status
 * texts. read checks that the database is still the one captured at construction, fetches the
 * stored rows, merges each row's raw_json with its columns in registerRow, and hands the result to
 * filterLocalDocumentRows for conditions and order. Field names are upper-cased on both sides,
 * which lets conditions find the merged fields. localEracStatus works on a single row and needs no
 * database.
 */
#include "legacy/data/zuv_cmd_local_tables.h"

#include "legacy/data/zuv_codec.h"
#include "legacy/interpreter/zuv_error.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace zuv {

namespace {

// Nil becomes empty text, so a missing field and a nil one sort and report alike.
QString textOf(const ZuvValue& v)
{
    return v.isNil() ? QString() : zuvDisplayText(v);
}

// Takes a whole trimmed text such as "-3.5", ".5" or "1e3"; empty text or "1,5" gives nullopt.
std::optional<ZuvNumber> numberOf(const QString& text)
{
    static const QRegularExpression plain(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    if (!plain.match(text.trimmed()).hasMatch())
        return std::nullopt;
    try {
        return ZuvNumber::parse(text.trimmed());
    } catch (const ZuvNumberError&) {
        return std::nullopt; // an exponent out of range: compared as text
    }
}

// raw_json members first (names upper-cased); then the columns. For ERAC every column wins over
// the JSON member of its name; for ZEVA only a missing member or one of the register's own columns.
ZuvRecord registerRow(const ZuvRecord& stored, bool zeva)
{
    // For these ZEVA columns the table wins: a column box "B" replaces a JSON "J", while a JSON id
    // "json" stays in place over a column id "1".
    static const QStringList zevaOwn{QStringLiteral("AUTO"), QStringLiteral("BOX"), QStringLiteral("EI"),
                                     QStringLiteral("DT_LAST"), QStringLiteral("SIFOJ")};
    ZuvRecord row = zuvNewRecord();
    // This pass must come first, because the second one looks at which names the JSON has already
    // filled.
    for (const auto& [key, value] : stored->fields()) {
        if (key.toUpper() != u"RAW_JSON" || !value.isText() || value.text().isEmpty())
            continue;
        // Text that is not a JSON object adds nothing and leaves the columns alone; a malformed
        // tagged value inside an object makes zuvDecode throw, and the whole read fails.
        const QJsonDocument doc = QJsonDocument::fromJson(value.text().toUtf8());
        if (doc.isObject()) {
            const QJsonObject object = doc.object();
            for (auto it = object.begin(); it != object.end(); ++it)
                row->set(it.key().toUpper(), zuvDecode(it.value()));
        }
    }
    for (const auto& [key, value] : stored->fields()) {
        const QString name = key.toUpper();
        if (name == u"RAW_JSON")
            continue;
        if (zeva && row->contains(name) && !zevaOwn.contains(name))
            continue;
        row->set(name, value);
    }
    return row;
}

} // namespace

// Keeps a reference to db, which must outlive this object.
ZuvCmdLocalTables::ZuvCmdLocalTables(ZuvLocalDatabase& db, QString firmId, QString year)
    : m_db(db)
    , m_firmId(std::move(firmId))
    , m_year(std::move(year))
    , m_identity(db.openIdentity())
{}

std::vector<ZuvRecord> ZuvCmdLocalTables::read(const QString& table, const ZuvValue& conditions, const ZuvValue& order)
{
    // The identity catches a database reopened since construction, isOpenFor one that belongs to
    // another firm or year; either way no query runs.
    if (m_db.openIdentity() != m_identity || !m_db.isOpenFor(m_firmId, m_year))
        throw ZuvError(QStringLiteral("Lokalna baza nije otvorena za firmu i godinu dokumenta"));
    if (table != u"ERAC" && table != u"ZEVA")
        throw ZuvError(QStringLiteral("Nepodržana lokalna CMD tabela"));
    if (!m_db.hasHandle())
        throw ZuvError(QStringLiteral("LocalDb nije inicijalizovan"));
    const bool zeva = table == u"ZEVA";
    // zeva_cache is narrowed by firm and year in SQL; erac is read whole and left to the
    // conditions.
    const std::vector<ZuvRecord> stored =
        zeva ? m_db.query(QStringLiteral("SELECT * FROM zeva_cache WHERE firm_id = ? AND pos_god = ?"), {m_firmId, m_year})
             : m_db.query(QStringLiteral("SELECT * FROM erac"), {});
    std::vector<ZuvRecord> rows;
    rows.reserve(stored.size());
    for (const ZuvRecord& r : stored)
        rows.push_back(registerRow(r, zeva));
    return filterLocalDocumentRows(rows, conditions, order);
}

// Keeps the rows that meet the conditions, then sorts them if an order is given. A malformed
// condition or order throws even when rows is empty, because both are checked apart from the rows.
std::vector<ZuvRecord> filterLocalDocumentRows(const std::vector<ZuvRecord>& rows, const ZuvValue& conditions,
                                               const ZuvValue& order)
{
    static const QRegularExpression fieldName(QStringLiteral("^[A-Z][A-Z0-9_]*$"));
    std::vector<std::pair<QString, ZuvValue>> wanted;
    // A field named twice keeps its last value: {ID, 1} followed by {ID, 2} asks for ID 2.
    auto want = [&](const QString& field, const ZuvValue& value) {
        for (auto& w : wanted) {
            if (w.first == field) {
                w.second = value;
                return;
            }
        }
        wanted.emplace_back(field, value);
    };
    // Nil is a single value too and asks for a nil or missing ID; an empty array is what asks for
    // all rows.
    if (!conditions.isArray()) {
        want(QStringLiteral("ID"), conditions);
    } else {
        for (const ZuvValue& c : conditions.array()->items) {
            // Compares a field with itself, so it restricts nothing and is dropped.
            if (c.isText() && c.text() == u"ESERV=ESERV")
                continue;
            const bool pair = c.isArray() && c.array()->items.size() == 2 && c.array()->items[0].isText()
                              && fieldName.match(c.array()->items[0].text().toUpper()).hasMatch();
            if (!pair)
                throw ZuvError(QStringLiteral("Neispravan uslov lokalne CMD tabele"));
            want(c.array()->items[0].text().toUpper(), c.array()->items[1]);
        }
    }

    std::vector<ZuvRecord> kept;
    const ZuvValue nil;
    for (const ZuvRecord& row : rows) {
        // A field the row lacks is compared as nil.
        const bool all = std::all_of(wanted.begin(), wanted.end(), [&](const auto& w) {
            const ZuvValue* v = row->find(w.first);
            return (v != nullptr ? *v : nil) == w.second;
        });
        if (all)
            kept.push_back(row);
    }

    if (order.isNil() || (order.isText() && order.text().trimmed().isEmpty()))
        return kept;
    // One blank is allowed before the direction: "auto desc" passes, "AUTO  DESC" with two blanks
    // does not, nor does a list of fields.
    static const QRegularExpression orderRule(QStringLiteral("^([A-Za-z][A-Za-z0-9_]*)(?: (ASC|DESC))?$"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = order.isText() ? orderRule.match(order.text().trimmed()) : QRegularExpressionMatch();
    if (!m.hasMatch())
        throw ZuvError(QStringLiteral("Nepodržan lokalni redosled"));
    const QString field = m.captured(1).toUpper();
    // Without a direction the second capture is empty and the sort is ascending.
    const int direction = m.captured(2).compare(QLatin1StringView("DESC"), Qt::CaseInsensitive) == 0 ? -1 : 1;
    auto keyOf = [&](const ZuvRecord& r) {
        const ZuvValue* v = r->find(field);
        return v != nullptr ? textOf(*v) : QString();
    };
    std::stable_sort(kept.begin(), kept.end(), [&](const ZuvRecord& a, const ZuvRecord& b) {
        const QString ta = keyOf(a);
        const QString tb = keyOf(b);
        const auto na = numberOf(ta);
        const auto nb = numberOf(tb);
        const int c = na && nb ? na->compareTo(*nb) : QString::compare(ta, tb, Qt::CaseSensitive);
        // A comparison of 0 is not less in either direction, so rows with equal keys keep the
        // order they came in, for DESC too.
        return direction * c < 0;
    });
    return kept;
}

ZuvValue localEracStatus(const ZuvRecord& row)
{
    // Callers read the texts by position. Slot 4 takes the status code and slot 16 its text, both
    // worked out below, so they name no column.
    static const char* const kColumns[20] = {"BOX",  "ID",  "ID_PARENT", "BRDOK", nullptr, "VRSTA",   "SIFOJ",
                                             "BROJ", "ST_30", "ST_40",   "ST_45", "CODE",  "TIP",     "PIB",
                                             "EMAIL", "USER_ID", nullptr, "PREDMET", "FILE", "ESERV"};
    ZuvList items;
    items.reserve(20);
    if (!row) {
        for (int i = 0; i < 20; ++i)
            items.emplace_back(QString());
        return zuvNewArray(std::move(items));
    }
    auto member = [&](const QString& name) {
        const ZuvValue* v = row->find(name);
        return v != nullptr ? textOf(*v) : QString();
    };
    // The code whose stamp is latest wins; on equal stamps the one visited later.
    QString code = member(QStringLiteral("STATUS"));
    // Without a stamp the row's STATUS stays the code: "50" alone gives "50" and "Odobren".
    QString latest;
    // This order settles ties: with ST_50 and ST_60 both "2024-01-07", 60 is visited later and
    // wins.
    for (const char* c : {"30", "40", "45", "50", "90", "60", "70"}) {
        const QString stamp = member(QStringLiteral("ST_") + QLatin1StringView(c));
        // Stamps are compared as text, which follows time only while they are written year first
        // in one fixed form, as 2024-01-05.
        if (!stamp.isEmpty() && !(stamp < latest)) {
            latest = stamp;
            code = QLatin1StringView(c);
        }
    }
    // A code not listed here, an empty one included, reads "U pripremi".
    static const QHash<QString, QString> kTexts{
        {QStringLiteral("30"), QStringLiteral("Poslat")},  {QStringLiteral("40"), QStringLiteral("Slanje")},
        {QStringLiteral("45"), QStringLiteral("Opozvan")}, {QStringLiteral("50"), QStringLiteral("Odobren")},
        {QStringLiteral("60"), QStringLiteral("Storno")},  {QStringLiteral("70"), QStringLiteral("Greška")},
        {QStringLiteral("90"), QStringLiteral("Odbijen")}};
    for (int i = 0; i < 20; ++i) {
        if (i == 4)
            items.emplace_back(code);
        else if (i == 16)
            items.emplace_back(kTexts.value(code, QStringLiteral("U pripremi")));
        else
            items.emplace_back(member(QString::fromLatin1(kColumns[i])));
    }
    return zuvNewArray(std::move(items));
}

} // namespace zuv
