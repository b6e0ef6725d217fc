#pragma once

// AlatiPodsetniciStore: the reminder list of the workstation, shared by every process of the
// program. Each change reads the stored list, applies itself by reminder id and writes the result
// under a file lock, so two processes adding at once both keep their reminders. The same file holds
// which reminder was alerted in which minute (one alert across processes) and the snoozed copies
// (a snooze outlives a restart).

#include "tools/engine/alati_podsetnik.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace zuv {

class AlatiPodsetniciStore : public QObject
{
    Q_OBJECT
public:
    // The list's key within the store file.
    static QString key() { return QStringLiteral("alati_podsetnici_v1"); }
    // The store file: the program's settings folder, "ZUVWEB/podsetnici.json".
    static QString filePath();

    explicit AlatiPodsetniciStore(QObject* parent = nullptr);

    // Reads the list; a stored text that is no list is kept aside under its own key, never lost.
    void ucitaj();
    // Reads again only when the stored file changed since this store last read or wrote it.
    void osvezi();
    bool ucitano() const { return m_ucitano; }
    QList<AlatiPodsetnik> stavke() const { return m_items; }

    // Each change is applied to the list as stored now; AppError when the store cannot be written
    // (the stored list is then unchanged).
    void dodaj(const AlatiPodsetnik& reminder);
    void izmeni(const AlatiPodsetnik& reminder);
    void obrisi(const QString& id);
    void postaviAktivan(const QString& id, bool active);

    // True for the first process that asks for this reminder in this minute.
    bool zauzmiJavljanje(const QString& id, const QDateTime& minute);

    // Snoozed copies, stored until they are alerted or removed.
    QList<AlatiPodsetnik> odlozeni() const { return m_snoozed; }
    void odlozi(const AlatiPodsetnik& copy);
    void ukloniOdlozene(const QString& id);

signals:
    void changed();

private:
    struct Stored;
    // Runs change on the stored state under the lock and writes it when change returns true.
    void update(const std::function<bool(Stored&)>& change);
    void take(const Stored& stored);

    std::optional<std::pair<qint64, qint64>> m_seen; // the file's change time (ns) and size
    QList<AlatiPodsetnik> m_items;
    QList<AlatiPodsetnik> m_snoozed;
    bool m_ucitano = false;
};

} // namespace zuv
