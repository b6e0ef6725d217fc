/*
 * Answers which label belongs to each unit code of a firm, from the nearest source that is good
 * for today: memory, then the preferences, then the server. A call first looks in a process-wide
 * store under its mutex, joins a matching run if one is listed, and otherwise starts load on
 * another thread. What load obtains goes back to the preferences and the store, where later calls
 * find it whichever client object they use. Server failures never reach the caller: an older copy
 * or the built-in labels stand in, and these are not saved.
 */
#include "app/server/unit_measures_client.h"

#include "platform/zuv_async.h"

#include <QCryptographicHash>
#include <QDate>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QSettings>

namespace zuv::server {

namespace {

constexpr auto kPath = "/sef/codes/unit-measures";

// One firm's list as it lies in memory and, turned into JSON, in the preferences.
struct HeldCopy
{
    // The day of the server answer behind the copy; any other day, or an invalid date, makes load
    // ask again.
    QDate day;
    // Sent back as known_version, so that the server can answer without repeating the list.
    QString version;
    QMap<QString, QString> labels;
};

// Process-wide: the copies of the day and the requests in flight, keyed by server and firm.
struct Store
{
    // Guards both maps. It is not held during a request, so other calls can look up copies
    // meanwhile.
    QMutex mutex;
    QHash<QString, HeldCopy> held;
    // The key here is the cache key plus one character for the refresh flag, unlike in held.
    QHash<QString, QFuture<QMap<QString, QString>>> running;
};

// A function-local static is built on first use, and C++ makes that safe when several threads
// arrive at once.
Store& store()
{
    static Store s;
    return s;
}

QJsonObject labelsJson(const QMap<QString, QString>& labels)
{
    QJsonObject o;
    for (auto it = labels.cbegin(); it != labels.cend(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

// The first of the keys present in an item, as trimmed text.
QString firstPresent(const QJsonObject& item, std::initializer_list<const char*> keys)
{
    // The order of the keys decides, and a value that is present but empty also ends the search.
    for (const char* key : keys) {
        // Going through a variant lets a code sent as a number come out as text: 5 gives "5".
        const QJsonValue v = item.value(QLatin1String(key));
        if (!v.isUndefined() && !v.isNull())
            return v.toVariant().toString().trimmed();
    }
    return {};
}

// The labels of a list of items added to the built-in ones: a code already there keeps its label
// (the built-in and earlier items win), and an item without a label of its own shows its code.
QMap<QString, QString> unitsOf(const QJsonValue& list)
{
    QMap<QString, QString> labels = UnitMeasuresClient::builtinLabels();
    // A value that is not an array reads as an empty one, leaving just the built-in labels.
    for (const QJsonValue& v : list.toArray()) {
        const QJsonObject u = v.toObject();
        const QString code = firstPresent(u, {"code", "Code", "unitCode", "UnitCode"});
        if (code.isEmpty())
            continue;
        // Codes are compared in upper case, the way the built-in table writes them: "h87" finds
        // H87 and is skipped.
        const QString key = code.toUpper();
        if (labels.contains(key))
            continue;
        const QString label = firstPresent(u, {"label", "Label", "name", "Name", "description", "Description"});
        // A label that only repeats the code gives way to the code as the server wrote it: code
        // "zzb" with label "ZZB" is stored as ZZB to "zzb".
        labels.insert(key, label.isEmpty() || label.compare(key, Qt::CaseInsensitive) == 0 ? code : label);
    }
    return labels;
}

// Gives nothing when the key is missing, the text is not JSON or the units are empty, since each
// of these ends as an empty object. An unreadable day still gives a copy, usable for its version
// and as a fallback.
std::optional<HeldCopy> readPreferences(const QString& key)
{
    const QJsonObject o = QJsonDocument::fromJson(QSettings().value(key).toByteArray()).object();
    const QJsonObject units = o.value(QStringLiteral("units")).toObject();
    if (units.isEmpty())
        return std::nullopt;
    HeldCopy copy{QDate::fromString(o.value(QStringLiteral("day")).toString(), Qt::ISODate),
                  o.value(QStringLiteral("version")).toString(), {}};
    // Over the built-in labels, as a server's list is taken: a copy written before they changed
    // reads as one written now.
    copy.labels = UnitMeasuresClient::builtinLabels();
    for (auto it = units.constBegin(); it != units.constEnd(); ++it)
        if (!copy.labels.contains(it.key()))
            copy.labels.insert(it.key(), it.value().toString());
    return copy;
}

// The names and the ISO date format must match what readPreferences expects.
void writePreferences(const QString& key, const HeldCopy& copy)
{
    const QJsonObject o{{"day", copy.day.toString(Qt::ISODate)}, {"version", copy.version}, {"units", labelsJson(copy.labels)}};
    QSettings().setValue(key, QJsonDocument(o).toJson(QJsonDocument::Compact));
}

} // namespace

// The base is initialised before m_target, so the address is read before target is moved from.
UnitMeasuresClient::UnitMeasuresClient(UnitMeasureTarget target)
    : ApiClient(target.workServerUrl)
    , m_target(std::move(target))
{}

// These do not enter the label maps, which builtinLabels fills from sefUnits. MLT, listed here but
// not there, gets into a map only from a server's list or a saved copy.
const QList<QPair<QString, QString>>& UnitMeasuresClient::builtinUnits()
{
    static const QList<QPair<QString, QString>> units{
        {"H87", "kom"}, {"KGM", "kg"},  {"GRM", "g"},   {"LTR", "l"},    {"MLT", "ml"},  {"MTR", "m"},
        {"MTK", "m2"},  {"MTQ", "m3"},  {"KMT", "km"},  {"TNE", "t"},    {"PR", "par"},  {"SET", "set"},
        {"XBX", "kut"}, {"XPK", "pak"}, {"HUR", "h"},   {"DAY", "dan"},  {"MON", "mes"}, {"KWH", "kWh"},
        {"XBO", "fl"},  {"XRO", "rol"}, {"CMT", "cm"},  {"DMT", "dm"},  {"E51", "usl"},
    };
    return units;
}

// Codes must stay in upper case and unique, because unitsOf looks them up in upper case and a map
// keeps one label per code.
const QList<QPair<QString, QString>>& UnitMeasuresClient::sefUnits()
{
    static const QList<QPair<QString, QString>> units{
        {"H87", "Kom"},    {"KGM", "Kg"},        {"GRM", "g"},         {"LTR", "L"},      {"MTR", "m"},   {"KMT", "km"},
        {"MTK", "m²"},     {"MTQ", "m³"},        {"TNE", "t"},         {"HUR", "h"},      {"MIN", "min"}, {"DAY", "dan"},
        {"MON", "mesec"},  {"ANN", "god"},       {"KWH", "kWh"},       {"SEC", "sekund"}, {"ACT", "aktivnost"},
        {"H18", "ha"},     {"H16", "ar (dam²)"}, {"CMK", "cm²"},       {"XKI", "XKI"},    {"KT", "komplet"},
        {"PR", "par"},     {"KWT", "kW"},
    };
    return units;
}

// Returns a new map each time, which callers extend with further codes. It is sorted by code, so
// the order of sefUnits is lost.
QMap<QString, QString> UnitMeasuresClient::builtinLabels()
{
    QMap<QString, QString> labels;
    for (const auto& u : sefUnits())
        labels.insert(u.first, u.second);
    return labels;
}

QString UnitMeasuresClient::cacheKey(const QString& serverUrl, const QString& firmId)
{
    QString server = serverUrl.trimmed();
    while (server.endsWith(u'/'))
        server.chop(1);
    const QByteArray hash = QCryptographicHash::hash((server + u'\n' + firmId.trimmed()).toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("sef_unit_measures_cache_v2_") + QString::fromLatin1(hash.toHex());
}

// Runs in flight stay listed, and one that ends later can put its copy back.
void UnitMeasuresClient::forgetHeldCopies()
{
    QMutexLocker lock(&store().mutex);
    store().held.clear();
}

QFuture<QMap<QString, QString>> UnitMeasuresClient::unitMeasureLabels(bool refresh) const
{
    const QString key = cacheKey(m_target.workServerUrl, m_target.firmId);
    // A refresh must not join a plain run, which may be answered from the preferences without
    // asking the server.
    const QString runKey = key + (refresh ? u'R' : u'-');
    Store& s = store();
    QMutexLocker lock(&s.mutex);
    if (!refresh) {
        const auto held = s.held.constFind(key);
        // After midnight yesterday's copy no longer matches and the call goes on to load.
        if (held != s.held.cend() && held->day == QDate::currentDate()) {
            QPromise<QMap<QString, QString>> done;
            done.start();
            done.addResult(held->labels);
            done.finish();
            return done.future();
        }
    }
    if (const auto running = s.running.constFind(runKey); running != s.running.cend())
        return *running;
    // The run works on its own copy, so the client may be destroyed before the future finishes.
    const UnitMeasuresClient self = *this;
    // The run removes itself under the same lock, so it cannot end before it is listed.
    QFuture<QMap<QString, QString>> future = runAsync([self, refresh, runKey] {
        // A destructor unlists the run even if load throws. It runs after load has stored its
        // copy, so a plain call that no longer finds the run finds the copy.
        struct Unlist
        {
            QString key;
            ~Unlist()
            {
                QMutexLocker l(&store().mutex);
                store().running.remove(key);
            }
        } unlist{runKey};
        return self.load(refresh);
    });
    // Still under the lock taken above. The work has to be on another thread, since it locks the
    // same mutex.
    s.running.insert(runKey, future);
    return future;
}

QMap<QString, QString> UnitMeasuresClient::load(bool refresh) const
{
    const QString key = cacheKey(m_target.workServerUrl, m_target.firmId);
    // Read once, so a run that crosses midnight stamps its copy with the day it began.
    const QDate today = QDate::currentDate();
    std::optional<HeldCopy> held;
    {
        QMutexLocker lock(&store().mutex);
        if (const auto it = store().held.constFind(key); it != store().held.cend())
            held = *it;
    }
    if (!held)
        held = readPreferences(key);
    // A copy of another day is not returned here but stays in held, for its version and as the
    // fallback.
    if (!refresh && held && held->day == today) {
        QMutexLocker lock(&store().mutex);
        store().held.insert(key, *held);
        return held->labels;
    }

    std::optional<HeldCopy> fresh;
    try {
        const HttpResponse r = request("GET", QString::fromLatin1(kPath),
                                       {{"firm_id", m_target.firmId}, {"pos_god", m_target.posGod},
                                        {"known_version", held ? std::optional<QString>(held->version) : std::nullopt}},
                                       A, m_target.token, std::nullopt, 120);
        const QJsonObject reply = fixedTextCheck(r, QString::fromLatin1(kPath), QStringLiteral("Učitavanje jedinica mere nije uspelo."));
        const QString version = reply.value(QStringLiteral("version")).toVariant().toString();
        // The list comes as "items" ("unchanged" when the known version is current), from this
        // program's own server as "units" ("changed" false).
        const bool unchanged = reply.value(QStringLiteral("unchanged")).toBool(false) || !reply.value(QStringLiteral("changed")).toBool(true);
        // Either flag is enough: {"changed":false} counts as unchanged, while a reply with neither
        // flag is read as a list.
        if (!unchanged) {
            const QJsonValue items = reply.contains(QStringLiteral("items")) ? reply.value(QStringLiteral("items")) : reply.value(QStringLiteral("units"));
            fresh = HeldCopy{today, version, unitsOf(items)};
        } else {
            // The held labels are kept and dated today, so the server is not asked again until
            // tomorrow. An empty version in the reply does not wipe out the known one.
            fresh = HeldCopy{today, version.isEmpty() && held ? held->version : version, held ? held->labels : builtinLabels()};
        }
    } catch (const std::exception&) {
        // Unreachable or refusing: fall back below, and ask again next time.
    }
    // Returns before anything is stored, which is what makes the next call ask again.
    if (!fresh)
        return held ? held->labels : builtinLabels();
    writePreferences(key, *fresh);
    QMutexLocker lock(&store().mutex);
    store().held.insert(key, *fresh);
    return fresh->labels;
}

} // namespace zuv::server
