/*
 * Copies local tables into immutable RAM snapshots and answers lookups from them. A load reads the
 * table on the LocalDb thread and hands the snapshot to the shared store together with the context
 * it was read for. Lookups bind the context, take the current snapshot from the store and work on
 * that one, even if a newer one is installed meanwhile. A list that is not loaded reads as empty.
 */
#include "app/local_db/sifarnik_ram_cache.h"

#include "app/local_db/local_db.h"
#include "app/local_db/sifarnik_context.h"
#include "app/local_db/sifarnik_repository_internal.h"
#include "app/local_db/sifarnik_snapshot_store.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace zuv {

using sifarnik_detail::keyColumnOf;

namespace {

std::shared_ptr<const SifarnikRamTable> emptyTable()
{
    // One shared empty table stands in for a missing list, so callers of table() can use the
    // pointer without a null check.
    static const auto empty = std::make_shared<const SifarnikRamTable>(QStringList(), QVector<QStringList>(), QString());
    return empty;
}

// Reads a whole local table as a RAM snapshot.
std::shared_ptr<const SifarnikRamTable> readTable(sql::Database& db, const QString& table)
{
    sql::Statement st(db, QStringLiteral("SELECT * FROM ") + table);
    QStringList columns;
    for (int c = 0; c < st.columnCount(); ++c)
        columns.append(st.columnName(c).toLower());
    QVector<QStringList> rows;
    const int n = int(columns.size());
    // The column is looked for in s_roba only; -1 switches the JSON step below off for other
    // tables.
    const int fax = table == u"s_roba" ? int(columns.indexOf(QStringLiteral("fax"))) : -1;
    const int raw = int(columns.indexOf(QStringLiteral("raw_json")));
    while (st.step()) {
        QStringList cells;
        cells.reserve(n);
        const qsizetype start = 0;
        for (int c = 0; c < n; ++c)
            cells.append(st.text(c));
        if (fax >= 0 && raw >= 0) {
            // RAM keeps the tariff number as the server sent it (a number stays a number's text).
            const QString& json = cells[start + raw];
            // A plain text test comes first, so that rows without the field are not parsed as
            // JSON.
            if (json.contains(QLatin1StringView("\"fax\":")) || json.contains(QLatin1StringView("\"FAX\":"))) {
                const QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
                for (auto it = o.begin(); it != o.end(); ++it) {
                    if (it.key().toLower() == u"fax") {
                        cells[start + fax] = sifarnik::jsonText(it.value());
                        break;
                    }
                }
            }
        }
        rows.append(std::move(cells));
    }
    return std::make_shared<const SifarnikRamTable>(columns, std::move(rows), keyColumnOf(table));
}

} // namespace

SifarnikRamCache::SifarnikRamCache(const SifarnikContext& context)
    : m_context(context)
{}

const QStringList& SifarnikRamCache::startupTables()
{
    static const QStringList list{"s_pp",  "s_sub", "s_rn",  "s_amg", "s_rvg", "s_roba", "s_mag", "s_kp",
                                  "s_tbr", "s_mag_d", "s_sd", "s_obj", "s_s1",  "s_s2",  "s_s3",  "f_vnal",
                                  "r_vnal", "s_gr", "s_cen", "s_gs",  "s_kl",  "s_ks",  "s_zr",  "s_aop"};
    // The names are lower case, the form in which contains() and table() look lists up.
    return list;
}

void SifarnikRamCache::load(const QString& table) const
{
    // The context is taken before the read and passed to install, which ties the snapshot to the
    // context it was read for. The outcome of install is not returned; contains() tells whether
    // the list is there.
    const QString context = m_context.bind();
    m_context.checkDb();
    auto snapshot = LocalDb::instance().run([table](sql::Database& db) { return readTable(db, table); }).result();
    SifarnikSnapshotStore::instance().install(context, table, std::move(snapshot));
}

bool SifarnikRamCache::contains(const QString& table) const
{
    m_context.bind();
    return SifarnikSnapshotStore::instance().contains(table.trimmed().toLower());
}

std::shared_ptr<const SifarnikRamTable> SifarnikRamCache::table(const QString& table) const
{
    m_context.bind();
    auto snapshot = SifarnikSnapshotStore::instance().find(table.trimmed().toLower());
    return snapshot ? snapshot : emptyTable();
}

SifarnikRow SifarnikRamCache::row(const QString& table, const QString& code) const
{
    // An unknown code, or a list that is not loaded, gives a row that tests false and reads as
    // empty texts.
    const auto t = this->table(table);
    const auto index = t->findCode(code);
    return index ? SifarnikRow(t, *index) : SifarnikRow();
}

QList<SifarnikRow> SifarnikRamCache::find(const QString& table, const QString& search, const QStringList& fields,
                                          const QString& orderBy) const
{
    const auto t = this->table(table);
    QList<SifarnikRow> out;
    // Each hit shares ownership of the snapshot, so the rows stay readable after the list is
    // replaced.
    for (qsizetype i : t->search(search, fields, orderBy))
        out.append(SifarnikRow(t, i));
    return out;
}

} // namespace zuv
