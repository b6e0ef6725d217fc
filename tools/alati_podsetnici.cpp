/*
 * Sends reads and writes of the reminder file through update(): lock, parse, run the caller's
 * function on the parsed state, write if needed, then copy the result into the members and emit
 * changed(). The public methods that touch the file differ in the function they hand over, and
 * none edits the cached lists directly. The getters therefore answer from the last pass, and
 * osvezi() compares the file's stamp to decide whether a new one is due. Trouble with the folder,
 * the lock or the write leaves as AppError, which ucitaj() alone turns into a warning.
 */
#include "tools/alati_podsetnici.h"

#include "platform/app_error.h"
#include "platform/zuv_standard_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>

#include <chrono>
#include <filesystem>

namespace zuv {

namespace {

const QString kAlerted = QStringLiteral("alati_podsetnici_javljeni_v1");
const QString kSnoozed = QStringLiteral("alati_podsetnici_odlozeni_v1");
const QString kUnreadable = QStringLiteral("alati_podsetnici_v1_neispravno");

// The file's last change and size; none when it is missing.
std::optional<std::pair<qint64, qint64>> stamp(const QString& path)
{
    // The error_code overloads report a missing file through error instead of throwing.
    std::error_code error;
    const std::filesystem::path file(path.toStdString());
    const auto changed = std::filesystem::last_write_time(file, error);
    if (error)
        return std::nullopt;
    const auto size = std::filesystem::file_size(file, error);
    if (error)
        return std::nullopt;
    return std::pair<qint64, qint64>(std::chrono::duration_cast<std::chrono::nanoseconds>(changed.time_since_epoch()).count(), qint64(size));
}

QString minuteText(const QDateTime& t)
{
    // Dropping the seconds makes 08:30:05 and 08:30:50 the same text, so zauzmiJavljanje() can
    // compare minutes as strings.
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm"));
}

} // namespace

struct AlatiPodsetniciStore::Stored
{
    QJsonObject file; // every key as read, written back whole
    AlatiPodsetnikList items;
    AlatiPodsetnikList snoozed;
};

QString AlatiPodsetniciStore::filePath()
{
    return paths::appData() + QStringLiteral("/ZUVWEB/podsetnici.json");
}

AlatiPodsetniciStore::AlatiPodsetniciStore(QObject* parent)
    : QObject(parent)
{
}

void AlatiPodsetniciStore::update(const std::function<bool(Stored&)>& change)
{
    // change runs with the lock held, so it must not call a store method that ends here again: the
    // second lock on the same file would wait out its 5 s and throw.
    const QString path = filePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw AppError(QStringLiteral("Podsetnici nisu sačuvani: folder ") + QFileInfo(path).absolutePath() + QStringLiteral(" nije napravljen."));
    QLockFile lock(path + QStringLiteral(".lock"));
    // A lock left by a crashed process is taken over after 10 s; a live one is waited for 5 s.
    lock.setStaleLockTime(10000);
    if (!lock.tryLock(5000))
        throw AppError(QStringLiteral("Podsetnici su zauzeti u drugom prozoru programa; pokušajte ponovo."));

    Stored stored;
    QFile in(path);
    if (in.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = in.readAll();
        in.close();
        const QJsonDocument doc = QJsonDocument::fromJson(bytes);
        if (doc.isObject()) {
            stored.file = doc.object();
        } else if (!bytes.trimmed().isEmpty()) {
            // A damaged file is kept beside the new one rather than written over.
            QFile::remove(path + QStringLiteral(".neispravno"));
            QFile::copy(path, path + QStringLiteral(".neispravno"));
        }
    }
    const QString text = stored.file.value(key()).toString();
    bool writeNeeded = false;
    if (!stored.items.decode(text)) {
        stored.file.insert(kUnreadable, text);
        writeNeeded = true;
    }
    (void)stored.snoozed.decode(stored.file.value(kSnoozed).toString());

    // change stands first in the condition so that it runs even when writeNeeded is already true.
    if (change(stored) || writeNeeded) {
        stored.file.insert(key(), stored.items.encode());
        stored.file.insert(kSnoozed, stored.snoozed.encode());
        // QSaveFile fills a temporary file and replaces the target only in commit(), so a failed
        // write leaves the old content in place.
        QSaveFile out(path);
        const QByteArray bytes = QJsonDocument(stored.file).toJson(QJsonDocument::Indented);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
            throw AppError(QStringLiteral("Podsetnici nisu sačuvani: ") + path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // Taken after the write and still under the lock, so osvezi() doesn't take this store's own
    // write for a foreign change.
    m_seen = stamp(path);
    // changed() goes out from here while the lock is still held; a slot may read the getters but
    // must not start another update().
    take(stored);
}

void AlatiPodsetniciStore::take(const Stored& stored)
{
    m_items = stored.items.stavke();
    m_snoozed = stored.snoozed.stavke();
    m_ucitano = true;
    emit changed();
}

void AlatiPodsetniciStore::ucitaj()
{
    try {
        update([](Stored&) { return false; });
    } catch (const AppError& e) {
        // Loading ends whatever its outcome; the list stays as it was read last.
        qWarning("%s", e.what());
        m_ucitano = true;
        emit changed();
    }
}

void AlatiPodsetniciStore::osvezi()
{
    // With no stamp, as when the file did not exist at the last pass, the list is loaded again.
    if (m_ucitano && m_seen && stamp(filePath()) == m_seen)
        return;
    ucitaj();
}

void AlatiPodsetniciStore::dodaj(const AlatiPodsetnik& reminder)
{
    update([&](Stored& s) {
        s.items.dodaj(reminder);
        return true;
    });
}

void AlatiPodsetniciStore::izmeni(const AlatiPodsetnik& reminder)
{
    update([&](Stored& s) { return s.items.izmeni(reminder); });
}

void AlatiPodsetniciStore::obrisi(const QString& id)
{
    update([&](Stored& s) {
        s.items.obrisi(id);
        return true;
    });
}

void AlatiPodsetniciStore::postaviAktivan(const QString& id, bool active)
{
    update([&](Stored& s) { return s.items.postaviAktivan(id, active); });
}

bool AlatiPodsetniciStore::zauzmiJavljanje(const QString& id, const QDateTime& minute)
{
    bool mine = false;
    update([&](Stored& s) {
        QJsonObject alerted = s.file.value(kAlerted).toObject();
        const QString when = minuteText(minute);
        if (alerted.value(id).toString() == when)
            return false;
        // Only the last minute per reminder is needed; ids gone from both lists are dropped.
        for (auto it = alerted.begin(); it != alerted.end();) {
            const QString known = it.key();
            bool present = false;
            for (const AlatiPodsetnik& r : s.items.stavke())
                present = present || r.id == known;
            for (const AlatiPodsetnik& r : s.snoozed.stavke())
                present = present || r.id == known;
            it = present ? it + 1 : alerted.erase(it);
        }
        // Inserted after the clean-up, so the entry for id stays even when neither list holds it.
        alerted.insert(id, when);
        s.file.insert(kAlerted, alerted);
        mine = true;
        return true;
    });
    return mine;
}

void AlatiPodsetniciStore::odlozi(const AlatiPodsetnik& copy)
{
    update([&](Stored& s) {
        // Replacing first keeps one copy per id when a reminder is snoozed repeatedly.
        if (!s.snoozed.izmeni(copy))
            s.snoozed.dodaj(copy);
        return true;
    });
}

void AlatiPodsetniciStore::ukloniOdlozene(const QString& id)
{
    update([&](Stored& s) { return s.snoozed.obrisi(id) > 0; });
}

} // namespace zuv
