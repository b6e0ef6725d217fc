#include "app/local_db/sifarnik_repository.h"

#include "app/local_db/local_db.h"
#include "app/local_db/sifarnik_reply_rows.h"
#include "app/local_db/sifarnik_repository_internal.h"
#include "app/local_db/sifarnik_snapshot_store.h"
#include "platform/zuv_async.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

// Writes of the local code-list copies: the vehicles and drivers kept on this device only, beside
// the firm-year database, and a goods edit the server confirmed, applied to the local row and RAM.

namespace zuv {

using sifarnik_detail::keyColumnOf;
using sifarnik_detail::readLocalVehicles;
using sifarnik_reply::PreparedRows;
using sifarnik_reply::prepareRows;

QList<QVariantMap> sifarnik_detail::readLocalVehicles(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Lokalna vozila i vozači ne mogu da se pročitaju: ") + path);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        throw AppError(QStringLiteral("Lokalna vozila i vozači nisu ispravno zapisani: ") + path);
    QList<QVariantMap> rows;
    for (const QJsonValue& v : doc.array()) {
        QVariantMap row;
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            row.insert(it.key(), it.value().toString());
        rows.append(row);
    }
    return rows;
}

namespace {

void writeLocalVehicles(const QString& path, const QList<QVariantMap>& rows)
{
    QJsonArray array;
    for (const QVariantMap& r : rows)
        array.append(QJsonObject::fromVariantMap(r));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(array).toJson(QJsonDocument::Indented)) < 0 ||
        !file.commit())
        throw AppError(QStringLiteral("Lokalna vozila i vozači ne mogu da se sačuvaju: ") + file.errorString());
}

// The largest integer among the trimmed texts of a column (0 for none).
qint64 largestTextNumber(sql::Database& db, const QString& table, const QString& field, const QString& where = {},
                         const QVariantList& whereArgs = {})
{
    QString text = QStringLiteral("SELECT %1 AS value FROM %2").arg(field, table);
    if (!where.trimmed().isEmpty())
        text += QStringLiteral(" WHERE ") + where;
    qint64 best = 0;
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
    return v.isNull() ? QString() : v.toString();
}

QVariantMap lowerKeys(const QVariantMap& map)
{
    QVariantMap out;
    for (auto it = map.begin(); it != map.end(); ++it)
        out.insert(it.key().trimmed().toLower(), it.value());
    return out;
}

} // namespace

QFuture<void> SifarnikRepository::saveLocalRow(const QVariantMap& row) const
{
    const SifarnikRepository self = *this;
    return runAsync([self, row] {
        self.checkContext();
        self.checkDb();
        const QString table = QStringLiteral("zeva_voz");
        const auto def = self.tableDef(table);
        const PreparedRows prepared = prepareRows(*def, QJsonArray{QJsonObject::fromVariantMap(row)}, false, true);
        QVariantMap stored;
        for (qsizetype c = 0; c < prepared.columns.size(); ++c)
            stored.insert(prepared.columns[c], prepared.cells[c]);
        const bool hasAuto = def->field(QStringLiteral("auto")) != nullptr;
        const bool hasSifra = def->field(QStringLiteral("sifra")) != nullptr;
        const QString localPath = self.localVehiclesPathNow();
        LocalDb::instance()
            .run([table, hasAuto, hasSifra, localPath, stored](sql::Database& db) mutable {
                QList<QVariantMap> local = readLocalVehicles(localPath);
                const auto text = [](const QVariantMap& r, const char* name) {
                    return r.value(QLatin1StringView(name)).toString().trimmed();
                };
                // Local rows are numbered below zero: the server numbers its own from one up, so a
                // delta or a full refresh can never meet one of them.
                if (hasAuto && text(stored, "auto").isEmpty()) {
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
                const auto same = std::find_if(local.begin(), local.end(), [&](const QVariantMap& r) {
                    return hasAuto && !key.isEmpty() && text(r, "auto") == key;
                });
                if (same != local.end())
                    *same = stored;
                else
                    local.append(stored);
                writeLocalVehicles(localPath, local);
            })
            .waitForFinished();
    });
}

QString SifarnikRepository::localVehiclesPathNow() const
{
    const QFileInfo database(LocalDb::instance().databasePath());
    QString stem = database.completeBaseName();
    if (stem.startsWith(QLatin1StringView("tarn_app_")))
        stem = stem.mid(9);
    QDir folder = database.absoluteDir();
    // Above the registration's databases folder, where removing or rebuilding a database file
    // never reaches.
    if (!m_session.registrationId.isEmpty() && folder.dirName() == u"databases")
        folder.cdUp();
    return folder.filePath(QStringLiteral("lokalna_vozila_") + stem + QStringLiteral(".json"));
}

QFuture<void> SifarnikRepository::acceptConfirmedEdit(const QVariantMap& keyIn, const QVariantMap& valuesIn) const
{
    const SifarnikRepository self = *this;
    return runAsync([self, keyIn, valuesIn] {
        const QString table = QStringLiteral("s_roba");
        const QString context = self.checkContext();
        const auto ram = self.ramAlias(table);
        const QVariantMap key = lowerKeys(keyIn);
        const QVariantMap values = lowerKeys(valuesIn);
        // RAM keeps the stored texts, so key values are compared as text.
        qsizetype match = -1;
        int matches = 0;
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
        QVariantMap updated = ram->rowMap(match);
        for (auto it = values.begin(); it != values.end(); ++it)
            updated.insert(it.key(), it.value());
        for (auto it = key.begin(); it != key.end(); ++it) {
            if (variantText(updated.value(it.key())) != variantText(it.value()))
                throw AppError(QStringLiteral("Ključ potvrđenog reda ne može da se menja."));
        }
        QVariantMap plain = updated;
        plain.remove(QStringLiteral("raw_json"));
        const QString plainJson = QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(plain)).toJson(QJsonDocument::Compact));
        if (updated.contains(QStringLiteral("raw_json")))
            updated.insert(QStringLiteral("raw_json"), plainJson);

        if (LocalDb::instance().matchesContext(self.m_session.firmId(), self.m_session.displayPosGod())) {
            LocalDb::instance()
                .run([table, updated, key, plainJson](sql::Database& db) {
                    sql::Transaction tx(db);
                    const QStringList columns = db.columns(table);
                    // Only real column names reach the statement; every value is a parameter.
                    QStringList sets;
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
                    if (conditions.isEmpty())
                        throw AppError(QStringLiteral("Nedostaje lokalni ključ potvrđenog reda."));
                    const int changed = db.execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                                       .arg(table, sets.join(u','), conditions.join(QStringLiteral(" AND "))),
                                                   args);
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
        notifyTableRefreshed(self.m_session, table);
    });
}

} // namespace zuv
