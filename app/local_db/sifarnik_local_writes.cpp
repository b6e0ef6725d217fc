/*
 * Keeps two kinds of local change. A vehicle or driver row goes through the same normalising as a
 * server reply, then gets its numbers and is merged into the device file in one job on the LocalDb
 * thread. A confirmed goods edit is matched against the RAM snapshot, written to the local table,
 * and only then put into a new snapshot that replaces the old one. SQL comes before RAM, and the
 * announcement last.
 */
#include "app/local_db/sifarnik_local_writes.h"

#include "app/local_db/local_db.h"
#include "app/local_db/sifarnik_context.h"
#include "app/local_db/sifarnik_device_vehicles.h"
#include "app/local_db/sifarnik_ram_cache.h"
#include "app/local_db/sifarnik_refresh_notifier.h"
#include "app/local_db/sifarnik_reply_rows.h"
#include "app/local_db/sifarnik_repository_internal.h"
#include "app/local_db/sifarnik_snapshot_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace zuv {

using sifarnik_detail::keyColumnOf;
using sifarnik_reply::PreparedRows;
using sifarnik_reply::prepareRows;

namespace {

// The largest integer among the trimmed texts of a column (0 for none).
qint64 largestTextNumber(sql::Database& db, const QString& table, const QString& field, const QString& where = {},
                         const QVariantList& whereArgs = {})
{
    // The table, field and condition go into the SQL text as they are and only whereArgs are
    // bound, so callers must pass fixed names, not input.
    QString text = QStringLiteral("SELECT %1 AS value FROM %2").arg(field, table);
    if (!where.trimmed().isEmpty())
        text += QStringLiteral(" WHERE ") + where;
    // Starting at 0 means texts that are no number and negative numbers have no effect: "A5", "-3"
    // and " 12 " give 12.
    qint64 best = 0;
    // With a blank condition there is no placeholder to bind, so the arguments are dropped too.
    for (const QStringList& r : db.query(text, where.trimmed().isEmpty() ? QVariantList() : whereArgs)) {
        bool ok = false;
        const qint64 n = r[0].trimmed().toLongLong(&ok);
        if (ok)
            best = std::max(best, n);
    }
    return best;
}

QString variantText(const QVariant& v)
{
    // A null value becomes a null QString, which compares equal to an empty one; a null key value
    // thus matches a blank RAM cell.
    return v.isNull() ? QString() : v.toString();
}

QVariantMap lowerKeys(const QVariantMap& map)
{
    // Keys that differ only in case or outer blanks fall together, and the last in map order
    // stays: of "SIFRA" and "sifra" it is the value of "sifra".
    QVariantMap out;
    for (auto it = map.begin(); it != map.end(); ++it)
        out.insert(it.key().trimmed().toLower(), it.value());
    return out;
}

} // namespace

// Both objects are held by reference and must outlive this one.
SifarnikLocalWrites::SifarnikLocalWrites(const SifarnikContext& context, const SifarnikRamCache& ram)
    : m_context(context)
    , m_ram(ram)
{}

void SifarnikLocalWrites::saveLocalRow(const QVariantMap& row) const
{
    m_context.bind();
    m_context.checkDb();
    const QString table = QStringLiteral("zeva_voz");
    const auto def = m_context.tableDef(table);
    // skipBlankKey is false because a new row has no auto yet and would otherwise be dropped
    // before it gets its number.
    const PreparedRows prepared = prepareRows(*def, QJsonArray{QJsonObject::fromVariantMap(row)}, false, true);
    QVariantMap stored;
    // One row was passed in, so the cell index equals the column index.
    for (qsizetype c = 0; c < prepared.columns.size(); ++c)
        stored.insert(prepared.columns[c], prepared.cells[c]);
    const bool hasAuto = def->field(QStringLiteral("auto")) != nullptr;
    const bool hasSifra = def->field(QStringLiteral("sifra")) != nullptr;
    const QString localPath = sifarnik_device_vehicles::pathFor(m_context.session());
    LocalDb::instance()
        .run([table, hasAuto, hasSifra, localPath, stored](sql::Database& db) mutable {
            // Reading, numbering and writing stay in one job, so that two saves cannot take the
            // same number from the same old list.
            QList<QVariantMap> local = sifarnik_device_vehicles::read(localPath);
            const auto text = [](const QVariantMap& r, const char* name) {
                return r.value(QLatin1StringView(name)).toString().trimmed();
            };
            // Local rows are numbered below zero: the server numbers its own from one up, so a
            // delta or a full refresh can never meet one of them.
            if (hasAuto && text(stored, "auto").isEmpty()) {
                // The first local row gets -1; with -1 and -4 in the list the next gets -5.
                qint64 lowest = 0;
                for (const QVariantMap& r : local) {
                    bool ok = false;
                    const qint64 n = text(r, "auto").toLongLong(&ok);
                    if (ok)
                        lowest = std::min(lowest, n);
                }
                stored.insert(QStringLiteral("auto"), QString::number(lowest - 1));
            }
            if (hasSifra && text(stored, "sifra").isEmpty()) {
                const QString tip = stored.value(QStringLiteral("tip")).toString();
                // The next code must be above both the table's rows and the device's rows of this
                // tip: 17 in the table and 21 on the device give 22, and no numbers at all give 1.
                qint64 best = largestTextNumber(db, table, QStringLiteral("sifra"), QStringLiteral("tip = ?"), {tip});
                for (const QVariantMap& r : local) {
                    bool ok = false;
                    const qint64 n = text(r, "sifra").toLongLong(&ok);
                    if (ok && r.value(QStringLiteral("tip")).toString() == tip)
                        best = std::max(best, n);
                }
                stored.insert(QStringLiteral("sifra"), QString::number(best + 1));
            }
            const QString key = text(stored, "auto");
            // A row whose auto is already in the list replaces that entry; a number just given
            // above is lower than the others and so is appended.
            const auto same = std::find_if(local.begin(), local.end(), [&](const QVariantMap& r) {
                return hasAuto && !key.isEmpty() && text(r, "auto") == key;
            });
            if (same != local.end())
                *same = stored;
            else
                local.append(stored);
            sifarnik_device_vehicles::write(localPath, local);
        })
        .waitForFinished();
}

void SifarnikLocalWrites::acceptConfirmedEdit(const QVariantMap& keyIn, const QVariantMap& valuesIn) const
{
    const QString table = QStringLiteral("s_roba");
    const QString context = m_context.bind();
    // The snapshot is held to the end, so the row index found below stays valid even if a newer
    // load replaces the list meanwhile.
    const auto ram = m_ram.table(table);
    const QVariantMap key = lowerKeys(keyIn);
    const QVariantMap values = lowerKeys(valuesIn);
    // RAM keeps the stored texts, so key values are compared as text.
    qsizetype match = -1;
    int matches = 0;
    // An empty key would match every row, so the loop is skipped and the count stays 0. The search
    // goes on after a hit, because a second match must be refused as well.
    for (qsizetype r = 0; r < ram->size() && !key.isEmpty(); ++r) {
        bool all = true;
        for (auto it = key.begin(); it != key.end() && all; ++it)
            all = ram->value(r, it.key()) == variantText(it.value());
        if (all) {
            match = r;
            ++matches;
        }
    }
    if (matches != 1)
        throw AppError(QStringLiteral("Potvrđeni red nije jednoznačan u lokalnom kešu."));
    // Columns that the edit does not name keep their old values.
    QVariantMap updated = ram->rowMap(match);
    for (auto it = values.begin(); it != values.end(); ++it)
        updated.insert(it.key(), it.value());
    // The edit may repeat the key but not alter it: for key sifra 12, a value "12" passes and "13"
    // throws. This happens before anything is written.
    for (auto it = key.begin(); it != key.end(); ++it) {
        if (variantText(updated.value(it.key())) != variantText(it.value()))
            throw AppError(QStringLiteral("Ključ potvrđenog reda ne može da se menja."));
    }
    QVariantMap plain = updated;
    // The new JSON is made from the merged row without its own raw_json, or the old text would be
    // nested inside the new one.
    plain.remove(QStringLiteral("raw_json"));
    const QString plainJson = QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(plain)).toJson(QJsonDocument::Compact));
    if (updated.contains(QStringLiteral("raw_json")))
        updated.insert(QStringLiteral("raw_json"), plainJson);

    // When LocalDb is not on this session's firm and year the SQL is left out, so that no other
    // database gets the edit.
    if (LocalDb::instance().matchesContext(m_context.session().firmId(), m_context.session().displayPosGod())) {
        LocalDb::instance()
            .run([table, updated, key, plainJson](sql::Database& db) {
                sql::Transaction tx(db);
                const QStringList columns = db.columns(table);
                // Only real column names reach the statement; every value is a parameter.
                QStringList sets;
                // The arguments follow the placeholders: first the SET values, then those of the
                // condition.
                QVariantList args;
                for (auto it = updated.begin(); it != updated.end(); ++it) {
                    if (!columns.contains(it.key()))
                        continue;
                    sets.append(it.key() + QStringLiteral(" = ?"));
                    args.append(it.key() == u"raw_json" ? plainJson : variantText(it.value()));
                }
                QStringList conditions;
                for (auto it = key.begin(); it != key.end(); ++it) {
                    if (!columns.contains(it.key()))
                        continue;
                    conditions.append(it.key() + QStringLiteral(" = ?"));
                    args.append(variantText(it.value()));
                }
                // Without one real key column there would be nothing to put after WHERE.
                if (conditions.isEmpty())
                    throw AppError(QStringLiteral("Nedostaje lokalni ključ potvrđenog reda."));
                const int changed = db.execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                                   .arg(table, sets.join(u','), conditions.join(QStringLiteral(" AND "))),
                                               args);
                // No row or several rows changed both throw, and the commit is not reached.
                if (changed != 1)
                    throw AppError(QStringLiteral("Potvrđeni red nije pronađen u lokalnoj bazi."));
                tx.commit();
            })
            .waitForFinished();
    }
    {
        SifarnikSnapshotStore& store = SifarnikSnapshotStore::instance();
        const auto changedContext = [] { return AppError(QStringLiteral("Promenjen je kontekst potvrđene izmene.")); };
        if (!store.isContext(context))
            throw changedContext();
        // The rows are copied on write: changing one detaches it, while readers of the old
        // snapshot keep seeing the old texts.
        QVector<QStringList> rows = ram->rows();
        QStringList& row = rows[match];
        const QStringList& columns = ram->columns();
        for (int c = 0; c < columns.size(); ++c) {
            if (updated.contains(columns[c]))
                row[c] = columns[c] == u"raw_json" ? plainJson : variantText(updated.value(columns[c]));
        }
        // Installed only while the context is still the one checked above.
        if (!store.install(context, table, std::make_shared<const SifarnikRamTable>(columns, std::move(rows), keyColumnOf(table))))
            throw changedContext();
    }
    // Announced after the install, so that a screen reading again on the signal finds the new row.
    SifarnikRefreshNotifier::announceFor(m_context.session(), table);
}

} // namespace zuv
