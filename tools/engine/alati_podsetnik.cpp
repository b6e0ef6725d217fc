/*
 * Converts reminders to and from JSON, decides whether one is due or missed at a given moment, and
 * builds their Serbian display texts. Stored text enters through AlatiPodsetnikList::decode, which
 * hands each object to fromJson and keeps the raw value when that yields nothing; encode walks the
 * same entries back in order through toJson. Edits to the list find reminders by id and pass over
 * unreadable entries. The due and missed checks take the moment as an argument and read no clock,
 * so the caller decides how often they run.
 */
#include "tools/engine/alati_podsetnik.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace zuv {

namespace {

// Indexed by the enum value, so the order must match PodsetnikPonavljanje. These names are also
// the stored form: after a renaming, entries saved under the old name would read as jednom.
constexpr const char* kKinds[] = {"jednom", "dnevno", "nedeljno", "mesecno", "godisnje"};

// A whole number from a JSON number (truncated), nothing from null or a missing key, and a failure
// (false) from anything else.
bool readNumber(const QJsonObject& object, const char* key, std::optional<int>& out)
{
    const QJsonValue v = object.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) {
        out.reset();
        return true;
    }
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        return false;
    const double t = std::trunc(v.toDouble());
    // Clamped before the cast, because converting a double outside the range of int is undefined.
    // 9.9 gives 9, -9.9 gives -9 and 5e12 gives 1000000000.
    out = t > 1e9 ? 1000000000 : (t < -1e9 ? -1000000000 : int(t));
    return true;
}

// Lets an id stored as the number 17 read as "17". Null, a missing key, an array or an object
// gives an empty text.
QString textOf(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

QString dateText(const QDateTime& t)
{
    // No offset is written, so fromJson reads the text back as local time. The milliseconds are
    // kept so that datum still compares equal after a save and a load.
    QString text = t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    return text;
}

QJsonValue optionalNumber(const std::optional<int>& v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

} // namespace

QString podsetnikPonavljanjeName(PodsetnikPonavljanje kind)
{
    return QString::fromLatin1(kKinds[int(kind)]);
}

std::optional<AlatiPodsetnik> AlatiPodsetnik::fromJson(const QJsonObject& o)
{
    AlatiPodsetnik r;
    r.id = textOf(o.value(QLatin1String("id")));
    r.poruka = textOf(o.value(QLatin1String("poruka")));
    std::optional<int> hour, minute;
    if (!readNumber(o, "sat", hour) || !readNumber(o, "minut", minute))
        return std::nullopt;
    // Values are not range-checked when read; an impossible time keeps the minute apart so that it
    // never falls due rather than turning into midnight.
    const int h = hour.value_or(0), m = minute.value_or(0);
    r.vreme = QTime(h, m);
    if (!r.vreme.isValid())
        r.vreme = QTime();
    // The match is case-sensitive. A missing or unknown name leaves the default, so "Dnevno" reads
    // as jednom.
    const QString kind = o.value(QLatin1String("ponavljanje")).toString();
    for (int i = 0; i < 5; ++i)
        if (kind == QLatin1String(kKinds[i]))
            r.ponavljanje = PodsetnikPonavljanje(i);
    // Only the JSON literal false switches a reminder off; 0, "false", null and a missing key all
    // leave it active.
    r.aktivan = o.value(QLatin1String("aktivan")) != QJsonValue(false);
    const QJsonValue datum = o.value(QLatin1String("datum"));
    if (!datum.isUndefined() && !datum.isNull()) {
        // When the whole text is no ISO date and time, its first ten characters are tried as a
        // date at midnight: "2027-12-31Tx" gives 31 December 2027, 00:00. If that fails too, datum
        // stays empty but the entry still counts as readable.
        QDateTime parsed = QDateTime::fromString(textOf(datum), Qt::ISODateWithMs);
        if (!parsed.isValid())
            parsed = QDateTime(QDate::fromString(textOf(datum).left(10), Qt::ISODate), QTime(0, 0));
        if (parsed.isValid())
            r.datum = parsed;
    }
    // Ranges are not checked here: a danUMesecu of 40 is kept and simply matches no day in
    // dospeva.
    if (!readNumber(o, "danUNedelji", r.danUNedelji) || !readNumber(o, "danUMesecu", r.danUMesecu)
        || !readNumber(o, "mesecUGodini", r.mesecUGodini))
        return std::nullopt;
    return r;
}

QJsonObject AlatiPodsetnik::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("poruka"), poruka);
    o.insert(QStringLiteral("sat"), vreme.isValid() ? vreme.hour() : 0);
    o.insert(QStringLiteral("minut"), vreme.isValid() ? vreme.minute() : 0);
    o.insert(QStringLiteral("ponavljanje"), podsetnikPonavljanjeName(ponavljanje));
    o.insert(QStringLiteral("aktivan"), aktivan);
    o.insert(QStringLiteral("datum"), datum ? QJsonValue(dateText(*datum)) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("danUNedelji"), optionalNumber(danUNedelji));
    o.insert(QStringLiteral("danUMesecu"), optionalNumber(danUMesecu));
    o.insert(QStringLiteral("mesecUGodini"), optionalNumber(mesecUGodini));
    return o;
}

AlatiPodsetnik AlatiPodsetnik::copyWith(bool active) const
{
    AlatiPodsetnik copy = *this;
    copy.aktivan = active;
    return copy;
}

bool AlatiPodsetnik::dospeva(QDate d, QTime t) const
{
    if (!aktivan || !vreme.isValid())
        return false;
    // True for the whole minute, so a caller that checks several times within it gets true each
    // time, and one that skips the minute gets no second chance here.
    if (vreme.hour() != t.hour() || vreme.minute() != t.minute())
        return false;
    switch (ponavljanje) {
    case PodsetnikPonavljanje::jednom:
        return datum && datum->date() == d;
    case PodsetnikPonavljanje::dnevno:
        return true;
    case PodsetnikPonavljanje::nedeljno:
        return danUNedelji && *danUNedelji == d.dayOfWeek();
    case PodsetnikPonavljanje::mesecno:
        // No shift to the end of a short month: 31 passes over April, and a yearly 29 February
        // comes only in leap years.
        return danUMesecu && *danUMesecu == d.day();
    case PodsetnikPonavljanje::godisnje:
        return danUMesecu && mesecUGodini && *mesecUGodini == d.month() && *danUMesecu == d.day();
    }
    return false;
}

bool AlatiPodsetnik::jePropustenJednokratan(const QDateTime& now) const
{
    if (!aktivan || ponavljanje != PodsetnikPonavljanje::jednom || !datum || !vreme.isValid())
        return false;
    // Built from the start of the minute, so at 10:05:30 a 10:05 reminder is both missed here and
    // due in dospeva. At exactly 10:05:00.000 it is not yet missed.
    const QDateTime moment(datum->date(), QTime(vreme.hour(), vreme.minute()));
    return moment < now;
}

QString podsetnikVremeTekst(const QTime& time)
{
    return time.isValid() ? time.toString(QStringLiteral("HH:mm")) : QStringLiteral("--:--");
}

QString podsetnikDatumTekst(const QDate& date)
{
    return QStringLiteral("%1.%2.%3.").arg(date.day(), 2, 10, QLatin1Char('0')).arg(date.month(), 2, 10, QLatin1Char('0')).arg(date.year());
}

QString podsetnikTipTekst(const AlatiPodsetnik& r)
{
    static const char* const days[] = {"Ponedeljak", "Utorak", "Sreda", "Četvrtak", "Petak", "Subota", "Nedelja"};
    switch (r.ponavljanje) {
    case PodsetnikPonavljanje::jednom:
        return r.datum ? QStringLiteral("Jednom, ") + podsetnikDatumTekst(r.datum->date()) : QStringLiteral("Jednom");
    case PodsetnikPonavljanje::dnevno:
        return QStringLiteral("Svakog dana");
    case PodsetnikPonavljanje::nedeljno:
        // Clamped for display only, to stay inside the array: a missing day shows as Ponedeljak
        // and 9 as Nedelja, while dospeva matches neither.
        return QStringLiteral("Svake nedelje – ") + QString::fromUtf8(days[std::clamp(r.danUNedelji.value_or(1), 1, 7) - 1]);
    case PodsetnikPonavljanje::mesecno:
        return QStringLiteral("Svakog meseca – %1. dan").arg(r.danUMesecu.value_or(1));
    case PodsetnikPonavljanje::godisnje:
        return QStringLiteral("Svake godine – %1.%2.")
            .arg(r.danUMesecu.value_or(1), 2, 10, QLatin1Char('0'))
            .arg(r.mesecUGodini.value_or(1), 2, 10, QLatin1Char('0'));
    }
    return {};
}

AlatiPodsetnik podsetnikOdlozenaKopija(const AlatiPodsetnik& reminder, const QDateTime& at)
{
    AlatiPodsetnik copy;
    // The milliseconds keep two snoozes of one reminder apart. Snoozing a snooze puts a second
    // prefix in front of the first.
    copy.id = QStringLiteral("snooze_") + reminder.id + u'_' + QString::number(at.toMSecsSinceEpoch());
    copy.poruka = reminder.poruka;
    copy.vreme = QTime(at.time().hour(), at.time().minute());
    copy.ponavljanje = PodsetnikPonavljanje::jednom;
    copy.aktivan = true;
    copy.datum = at;
    return copy;
}

bool AlatiPodsetnikList::decode(const QString& text)
{
    // Cleared before parsing, so a failed decode leaves no entries from an earlier text.
    m_entries.clear();
    if (text.trimmed().isEmpty())
        return true;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return false;
    for (const QJsonValue& v : doc.array()) {
        Entry e;
        if (v.isObject())
            e.reminder = AlatiPodsetnik::fromJson(v.toObject());
        // Reached both for a value that is no object, such as 7, and for an object that fromJson
        // refused.
        if (!e.reminder)
            e.raw = v;
        m_entries.append(e);
    }
    return true;
}

QString AlatiPodsetnikList::encode() const
{
    QJsonArray array;
    // An unreadable entry goes back as the same JSON value, not the same bytes, since spacing is
    // not kept. An empty list gives "[]".
    for (const Entry& e : m_entries)
        array.append(e.reminder ? QJsonValue(e.reminder->toJson()) : e.raw);
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QList<AlatiPodsetnik> AlatiPodsetnikList::stavke() const
{
    QList<AlatiPodsetnik> out;
    for (const Entry& e : m_entries)
        if (e.reminder)
            out.append(*e.reminder);
    return out;
}

qsizetype AlatiPodsetnikList::unreadableCount() const
{
    qsizetype n = 0;
    for (const Entry& e : m_entries)
        n += e.reminder ? 0 : 1;
    return n;
}

void AlatiPodsetnikList::dodaj(const AlatiPodsetnik& reminder)
{
    // Ids are not compared here. With duplicates, izmeni and postaviAktivan change the first
    // match, while obrisi removes them all.
    m_entries.append(Entry{reminder, {}});
}

bool AlatiPodsetnikList::izmeni(const AlatiPodsetnik& reminder)
{
    for (Entry& e : m_entries)
        if (e.reminder && e.reminder->id == reminder.id) {
            e.reminder = reminder;
            return true;
        }
    return false;
}

int AlatiPodsetnikList::obrisi(const QString& id)
{
    // An unreadable entry stays even if its raw object carries this id.
    return int(m_entries.removeIf([&](const Entry& e) { return e.reminder && e.reminder->id == id; }));
}

bool AlatiPodsetnikList::postaviAktivan(const QString& id, bool active)
{
    for (Entry& e : m_entries)
        if (e.reminder && e.reminder->id == id) {
            e.reminder = e.reminder->copyWith(active);
            return true;
        }
    return false;
}

} // namespace zuv
