/*
 * Reads code lists from the local copies and downloads a list first where it has never been
 * fetched. Most reads end in rows(), which checks that the database is the session's and runs one
 * SELECT on the LocalDb thread while the caller waits. The RAM lists serve partners() and decide
 * whether a table still has to be loaded. A recorded cache state marks a table that was already
 * synced, so one that is rightly empty is not downloaded again at every read.
 */
#include "app/local_db/sifarnik_local_reads.h"

#include "app/local_db/local_db.h"
#include "app/local_db/sifarnik_context.h"
#include "app/local_db/sifarnik_device_vehicles.h"
#include "app/local_db/sifarnik_ram_cache.h"
#include "app/local_db/sifarnik_repository_internal.h"
#include "app/local_db/sifarnik_sync.h"

#include <QSet>

#include <algorithm>
#include <optional>

namespace zuv {

using sifarnik_detail::normalizeTable;

namespace {

// "(a LIKE ? OR b LIKE ? ...)" with "%text%" appended to args once per field.
QString anyFieldLike(const QStringList& fields, const QString& text, QVariantList& args)
{
    // Placeholders are positional, so args must already hold the values for the conditions that
    // stand before this one. For the fields sifra and naziv and the text 12 it returns (sifra LIKE
    // ? OR naziv LIKE ?) and appends %12% twice.
    QStringList any;
    for (const QString& f : fields) {
        any.append(f + QStringLiteral(" LIKE ?"));
        args.append(u'%' + text + u'%');
    }
    return u'(' + any.join(QStringLiteral(" OR ")) + u')';
}

constexpr int kZevaVozLimit = 500;

} // namespace

SifarnikLocalReads::SifarnikLocalReads(const SifarnikContext& context, const SifarnikRamCache& ram, const SifarnikSync& sync)
    : m_context(context)
    , m_ram(ram)
    , m_sync(sync)
{}

QList<QVariantMap> SifarnikLocalReads::rows(const QString& table, const QString& where, const QVariantList& whereArgs,
                                            const QString& orderBy, int limit) const
{
    const QString t = normalizeTable(table);
    m_context.checkDb();
    // The lambda copies its inputs because it runs on another thread; result() waits for it and
    // rethrows its error here.
    return LocalDb::instance()
        .run([=](sql::Database& db) {
            QString text = QStringLiteral("SELECT * FROM ") + t;
            QVariantList args;
            // Arguments are taken only together with a condition, so the number of bound values
            // matches the placeholders.
            if (!where.trimmed().isEmpty()) {
                text += QStringLiteral(" WHERE ") + where;
                args = whereArgs;
            }
            if (!orderBy.trimmed().isEmpty())
                text += QStringLiteral(" ORDER BY ") + orderBy;
            // A negative limit means all rows, while 0 gives none.
            if (limit >= 0)
                text += QStringLiteral(" LIMIT ") + QString::number(limit);
            sql::Statement st(db, text);
            st.bindAll(args);
            QList<QVariantMap> rows;
            while (st.step()) {
                QVariantMap row;
                // Every value is read as text and every column name lowered, so callers look
                // fields up by lower-case names.
                for (int c = 0; c < st.columnCount(); ++c)
                    row.insert(st.columnName(c).toLower(), st.text(c));
                rows.append(row);
            }
            return rows;
        })
        .result();
}

QList<QVariantMap> SifarnikLocalReads::partners() const
{
    // The first download needs all three signs: nothing in RAM, nothing in the table and no
    // recorded sync.
    if (m_ram.table(QStringLiteral("s_pp"))->size() == 0 && m_context.localCount(QStringLiteral("s_pp")) == 0
        && !m_sync.cacheState().contains(QStringLiteral("s_pp")))
        m_sync.syncTable(QStringLiteral("s_pp"), true, {});
    if (m_ram.contains(QStringLiteral("s_pp"))) {
        QList<QVariantMap> out;
        for (const SifarnikRow& r : m_ram.find(QStringLiteral("s_pp"), QString(),
                                               {QStringLiteral("naziv"), QStringLiteral("sifra"), QStringLiteral("pib"),
                                                QStringLiteral("id")},
                                               QStringLiteral("naziv")))
            out.append(r.toMap());
        return out;
    }
    return rows(QStringLiteral("s_pp"), {}, {}, QStringLiteral("naziv"), -1);
}

std::optional<QVariantMap> SifarnikLocalReads::partnerByPib(const QString& pib) const
{
    const QString p = pib.trimmed();
    if (p.isEmpty())
        return std::nullopt;
    const auto found = rows(QStringLiteral("s_pp"), QStringLiteral("pib = ?"), {p}, QStringLiteral("naziv"), 1);
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

std::optional<QVariantMap> SifarnikLocalReads::partnerByPibOrJbkjs(const QString& jbkjs, const QString& pib) const
{
    const QString j = jbkjs.trimmed();
    const QString p = pib.trimmed();
    if (j.isEmpty() && p.isEmpty())
        return std::nullopt;
    // The tries go from strict to loose: both numbers, then pib alone, then id alone, where the
    // jbkjs is stored. If a partner has the pib but another id, the first try finds nothing and
    // the second returns it.
    QList<QPair<QString, QVariantList>> tries;
    if (!p.isEmpty() && !j.isEmpty())
        tries.append({QStringLiteral("pib = ? AND id = ?"), {p, j}});
    if (!p.isEmpty())
        tries.append({QStringLiteral("pib = ?"), {p}});
    if (!j.isEmpty())
        tries.append({QStringLiteral("id = ?"), {j}});
    for (const auto& [where, args] : tries) {
        const auto found = rows(QStringLiteral("s_pp"), where, args, QStringLiteral("naziv"), 1);
        if (!found.isEmpty())
            return found.first();
    }
    return std::nullopt;
}

QList<QVariantMap> SifarnikLocalReads::magacini(bool autoSyncIfEmpty) const
{
    if (autoSyncIfEmpty && !m_ram.contains(QStringLiteral("s_mag")) && m_context.localCount(QStringLiteral("s_mag")) == 0
        && !m_sync.cacheState().contains(QStringLiteral("s_mag")))
        m_sync.syncTable(QStringLiteral("s_mag"), true, {});
    bool numeric = false;
    const int oper = m_context.session().effectiveOperId().trimmed().toInt(&numeric);
    // SUBSTR counts from 1, so operator 7 looks at the 8th character of privileg, and a star there
    // leaves the row out. Past the end of the text SUBSTR gives an empty string, so a short or
    // missing privileg keeps the row. An operator that is not a number from 0 to 99 gets every
    // row.
    if (numeric && oper >= 0 && oper <= 99)
        return rows(QStringLiteral("s_mag"), QStringLiteral("SUBSTR(COALESCE(privileg, ''), ?, 1) <> '*'"), {oper + 1},
                    QStringLiteral("sifra"), -1);
    return rows(QStringLiteral("s_mag"), {}, {}, QStringLiteral("sifra"), -1);
}

void SifarnikLocalReads::ensureDictionaryLoaded(const QString& table) const
{
    const auto ram = m_ram.table(table);
    const bool inRam = m_ram.contains(table);
    if (inRam && ram->size() > 0)
        return;
    // A table already in RAM is known to be empty at this point, so the SQL count is needed only
    // for one that is not loaded.
    const int count = inRam ? int(ram->size()) : m_context.localCount(table);
    if (count == 0 && !m_sync.cacheState().contains(table)) {
        m_sync.syncTable(table, true, {});
        return;
    }
    // Rows exist locally but not in RAM; only the startup tables are brought into memory here, the
    // others are read by SQL.
    if (!inRam && SifarnikRamCache::startupTables().contains(table))
        m_ram.load(table);
}

QList<QVariantMap> SifarnikLocalReads::poslovnice(const QString& search, const QString& partnerCode) const
{
    m_context.checkDb();
    const QString table = QStringLiteral("s_pp_posl");
    ensureDictionaryLoaded(table);
    const QString s = search.trimmed();
    if (s.isEmpty())
        return rows(table, QStringLiteral("sifpp = ?"), {partnerCode}, QStringLiteral("sifra"), 500);
    // The partner code goes in first, because its placeholder stands ahead of the search
    // conditions.
    QVariantList args{partnerCode};
    const QString any = anyFieldLike({"sifra", "naziv", "posta", "adresa", "gln", "tel", "ime", "sifpar", "intbrr"}, s, args);
    return rows(table, QStringLiteral("sifpp = ? AND ") + any, args, QStringLiteral("sifra"), 500);
}

QList<QVariantMap> SifarnikLocalReads::zevaVoz(const QString& type, const QString& search) const
{
    m_context.checkDb();
    const QString table = QStringLiteral("zeva_voz");
    // Unlike the other lists, this one ignores the recorded sync, so an empty table is requested
    // again at each call.
    if (m_context.localCount(table) == 0)
        m_sync.syncTable(table, true, {});
    const QStringList order{QStringLiteral("naziv"), QStringLiteral("ime"), QStringLiteral("prezime"), QStringLiteral("sifra")};
    const QStringList searched{"naziv", "ime", "prezime", "reg_broj", "telefon", "email", "jmbg", "lk"};
    const QString tip = type.trimmed();
    const QString s = search.trimmed();
    QList<QVariantMap> found;
    if (s.isEmpty()) {
        found = rows(table, QStringLiteral("tip = ?"), {tip}, order.join(QStringLiteral(", ")), kZevaVozLimit);
    } else {
        QVariantList args{tip};
        const QString any = anyFieldLike(searched, s, args);
        found = rows(table, QStringLiteral("tip = ? AND ") + any, args, order.join(QStringLiteral(", ")), kZevaVozLimit);
    }
    const QString localPath = sifarnik_device_vehicles::pathFor(m_context.session());
    const QList<QVariantMap> local = LocalDb::instance()
                                         .run([localPath](sql::Database&) { return sifarnik_device_vehicles::read(localPath); })
                                         .result();
    QList<QVariantMap> mine;
    QSet<QString> mineAutos;
    for (const QVariantMap& row : local) {
        if (row.value(QStringLiteral("tip")).toString() != tip)
            continue;
        // Applies to the device's own rows the same test the SQL applied to the received ones: the
        // text anywhere in one of the same fields.
        const bool hit = s.isEmpty() || std::any_of(searched.begin(), searched.end(), [&](const QString& f) {
                             return row.value(f).toString().contains(s, Qt::CaseInsensitive);
                         });
        if (!hit)
            continue;
        mine.append(row);
        // A row without auto replaces nothing and is simply added to the list.
        if (const QString a = row.value(QStringLiteral("auto")).toString().trimmed(); !a.isEmpty())
            mineAutos.insert(a);
    }
    if (mine.isEmpty())
        return found;
    // A local row saved over a received one (same auto) is what this device shows.
    found.removeIf([&](const QVariantMap& r) { return mineAutos.contains(r.value(QStringLiteral("auto")).toString().trimmed()); });
    found.append(mine);
    // The received rows were sorted by SQL, but the appended ones were not, so the joined list is
    // sorted again by the same fields. On equal fields the stable sort keeps received rows ahead
    // of the device's own.
    std::stable_sort(found.begin(), found.end(), [&order](const QVariantMap& a, const QVariantMap& b) {
        for (const QString& f : order) {
            const int c = QString::compare(a.value(f).toString(), b.value(f).toString(), Qt::CaseSensitive);
            if (c != 0)
                return c < 0;
        }
        return false;
    });
    // Cut only after sorting: 500 received rows and 3 local ones make 503, and the last three in
    // order drop out, whichever source they came from.
    if (found.size() > kZevaVozLimit)
        found.resize(kZevaVozLimit);
    return found;
}

SifarnikSyncResult SifarnikLocalReads::syncPartneriForEracKomer() const
{
    m_context.checkDb();
    const QString table = QStringLiteral("s_pp");
    // A full load is asked for only when the table is empty and was never synced.
    const bool full = m_context.localCount(table) == 0 && !m_sync.cacheState().contains(table);
    return m_sync.syncTable(table, full, {});
}

void SifarnikLocalReads::prepareLookup(const QString& table) const
{
    const QString t = normalizeTable(table);
    const QString context = m_context.bind();
    if (m_ram.contains(t))
        return;
    if (LocalDb::lookupOnlyTables().contains(t)) {
        // Waited for because the sync that follows needs the table this call ensures.
        LocalDb::instance().ensureLookupDictionary(t).waitForFinished();
        if (m_context.bind() != context)
            throw AppError(QStringLiteral("Promenjena firma ili godina pri otvaranju šifarnika."));
        m_sync.syncTable(t, true, {});
        return;
    }
    m_ram.load(t);
}

} // namespace zuv
