#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace zuv::pos {

// Verified copies of article pictures on this workstation, one folder per firm: a copy is used
// only when its SHA-256 equals the digest the server names for the article; otherwise the picture
// is fetched, checked and stored through a temporary file renamed over the old copy.
class PosPictureCache
{
public:
    using Fetch = std::function<QCoro::Task<QJsonObject>()>;

    // No folder: nothing is read or stored, every picture is fetched.
    explicit PosPictureCache(std::optional<QString> folder);

    // The picture bytes, or none for a name or digest that cannot be one (nothing is read or
    // fetched then) and for a reply without an image. A fetched picture that is too large or
    // fails its digest raises "Slika nije potvrđena. Ponovo otvorite stranicu.".
    QCoro::Task<std::optional<QByteArray>> load(QString fileName, QString sha256, Fetch fetch) const;

    // The kept copy alone, when its name, size, place and digest hold; none otherwise. Reads only
    // the disk, so it may run on a worker thread.
    std::optional<QByteArray> kept(const QString& fileName, const QString& sha256) const;

    // A stored picture and a fetched one are at most 4 MiB.
    static constexpr qint64 kLimit = 4 * 1024 * 1024;

private:
    std::optional<QByteArray> stored(const QString& path, const QString& sha256) const;
    void store(const QString& path, const QByteArray& bytes) const;
    bool inside(const QString& path) const;

    std::optional<QString> m_folder;
};

// The picture folder of a firm beside a legacy program folder: <parent of APL>/SLIKE_ROB/<firm>.
QString posPictureFolder(const QString& aplFolder, const QString& firmId);

} // namespace zuv::pos
