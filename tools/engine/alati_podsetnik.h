#pragma once

// Reminders: the value, its repetition kinds, when it falls due and when a one-time reminder has
// been missed, and the stored list. The stored list keeps an entry it cannot read as it was, so a
// newer program's entry or a hand-edited one is never dropped by the next save.

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QTime>

#include <optional>

namespace zuv {

enum class PodsetnikPonavljanje { jednom, dnevno, nedeljno, mesecno, godisnje };

QString podsetnikPonavljanjeName(PodsetnikPonavljanje kind);

struct AlatiPodsetnik
{
    QString id;
    QString poruka;
    QTime vreme{0, 0};
    PodsetnikPonavljanje ponavljanje = PodsetnikPonavljanje::jednom;
    bool aktivan = true;
    std::optional<QDateTime> datum;
    std::optional<int> danUNedelji; // 1 Monday ... 7 Sunday
    std::optional<int> danUMesecu;
    std::optional<int> mesecUGodini;

    // Nothing when a number key holds neither a number nor null (the entry is then unreadable).
    static std::optional<AlatiPodsetnik> fromJson(const QJsonObject& object);
    QJsonObject toJson() const;
    AlatiPodsetnik copyWith(bool active) const;

    // Falls due in the minute of now (seconds are not looked at).
    bool dospeva(const QDateTime& now) const { return dospeva(now.date(), now.time()); }
    // The same for a date and time read once (a check of many reminders).
    bool dospeva(QDate day, QTime time) const;
    // An active one-time reminder whose moment lies strictly before now.
    bool jePropustenJednokratan(const QDateTime& now) const;

    bool operator==(const AlatiPodsetnik&) const = default;
};

// "09:05"
QString podsetnikVremeTekst(const QTime& time);
// "07.03.2025."
QString podsetnikDatumTekst(const QDate& date);
// The repetition as the list shows it: "Jednom, 07.03.2025.", "Svake nedelje – Petak", ...
QString podsetnikTipTekst(const AlatiPodsetnik& reminder);
// The copy a snooze leaves for the moment at (now + 300 s): one-time, active, keyed
// "snooze_<id>_<ms since the epoch>".
AlatiPodsetnik podsetnikOdlozenaKopija(const AlatiPodsetnik& reminder, const QDateTime& at);

// The stored list in its order: readable reminders, and unreadable entries kept as they were read.
class AlatiPodsetnikList
{
public:
    // The stored text; an empty text is an empty list. False when the text is no JSON array (the
    // list is then empty and the caller keeps the text aside before writing over it).
    bool decode(const QString& text);
    QString encode() const;

    QList<AlatiPodsetnik> stavke() const;
    qsizetype unreadableCount() const;

    void dodaj(const AlatiPodsetnik& reminder);
    // The first reminder with its id replaced; false when there is none.
    bool izmeni(const AlatiPodsetnik& reminder);
    // Every reminder with the id removed; the number removed.
    int obrisi(const QString& id);
    // The first reminder with the id set (in)active; false when there is none.
    bool postaviAktivan(const QString& id, bool active);

private:
    struct Entry
    {
        std::optional<AlatiPodsetnik> reminder;
        QJsonValue raw; // as read, for an entry that is no readable reminder
    };
    QList<Entry> m_entries;
};

} // namespace zuv
