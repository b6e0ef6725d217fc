/*
 * Keeps rows in a JSON file whose name follows the current database. pathFor() takes the name from
 * LocalDb, while read() and write() work on the given path alone. Their failures are thrown as
 * AppError, so a damaged file is never mistaken for an empty list.
 */
#include "app/local_db/sifarnik_device_vehicles.h"

#include "app/local_db/local_db.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace zuv::sifarnik_device_vehicles {

QString pathFor(const AppSession& session)
{
    const QFileInfo database(LocalDb::instance().databasePath());
    QString stem = database.completeBaseName();
    // The prefix is nine characters long: tarn_app_00123_2025 gives
    // lokalna_vozila_00123_2025.json.
    if (stem.startsWith(QLatin1StringView("tarn_app_")))
        stem = stem.mid(9);
    QDir folder = database.absoluteDir();
    // Above the registration's databases folder, where removing or rebuilding a database file
    // never reaches.
    if (!session.registrationId.isEmpty() && folder.dirName() == u"databases")
        folder.cdUp();
    return folder.filePath(QStringLiteral("lokalna_vozila_") + stem + QStringLiteral(".json"));
}

QList<QVariantMap> read(const QString& path)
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
        // toString() gives an empty text for a value that is not a JSON string, so rows hold text
        // only.
        for (auto it = o.begin(); it != o.end(); ++it)
            row.insert(it.key(), it.value().toString());
        rows.append(row);
    }
    return rows;
}

void write(const QString& path, const QList<QVariantMap>& rows)
{
    QJsonArray array;
    for (const QVariantMap& r : rows)
        array.append(QJsonObject::fromVariantMap(r));
    // QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed
    // write leaves the earlier rows as they were.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(array).toJson(QJsonDocument::Indented)) < 0 ||
        !file.commit())
        throw AppError(QStringLiteral("Lokalna vozila i vozači ne mogu da se sačuvaju: ") + file.errorString());
}

} // namespace zuv::sifarnik_device_vehicles
