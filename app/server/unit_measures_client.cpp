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

struct HeldCopy
{
    QDate day;
    QString version;
    QMap<QString, QString> labels;
};

// Process-wide: the copies of the day and the requests in flight, keyed by server and firm.
struct Store
{
    QMutex mutex;
    QHash<QString, HeldCopy> held;
    QHash<QString, QFuture<QMap<QString, QString>>> running;
};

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

std::optional<HeldCopy> readPreferences(const QString& key)
{
    const QJsonObject o = QJsonDocument::fromJson(QSettings().value(key).toByteArray()).object();
    const QJsonObject units = o.value(QStringLiteral("units")).toObject();
    if (units.isEmpty())
        return std::nullopt;
    HeldCopy copy{QDate::fromString(o.value(QStringLiteral("day")).toString(), Qt::ISODate),
                  o.value(QStringLiteral("version")).toString(), {}};
    for (auto it = units.constBegin(); it != units.constEnd(); ++it)
        copy.labels.insert(it.key(), it.value().toString());
    return copy;
}

void writePreferences(const QString& key, const HeldCopy& copy)
{
    const QJsonObject o{{"day", copy.day.toString(Qt::ISODate)}, {"version", copy.version}, {"units", labelsJson(copy.labels)}};
    QSettings().setValue(key, QJsonDocument(o).toJson(QJsonDocument::Compact));
}

QMap<QString, QString> unitsOf(const QJsonValue& list)
{
    QMap<QString, QString> labels;
    for (const QJsonValue& v : list.toArray()) {
        const QJsonObject u = v.toObject();
        const QString code = u.value(QStringLiteral("code")).toString().trimmed().toUpper();
        if (!code.isEmpty())
            labels.insert(code, u.value(QStringLiteral("label")).toString());
    }
    return labels;
}

} // namespace

UnitMeasuresClient::UnitMeasuresClient(UnitMeasureTarget target)
    : ApiClient(target.workServerUrl)
    , m_target(std::move(target))
{}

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

QMap<QString, QString> UnitMeasuresClient::builtinLabels()
{
    QMap<QString, QString> labels;
    for (const auto& u : builtinUnits())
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

void UnitMeasuresClient::forgetHeldCopies()
{
    QMutexLocker lock(&store().mutex);
    store().held.clear();
}

QFuture<QMap<QString, QString>> UnitMeasuresClient::unitMeasureLabels(bool refresh) const
{
    const QString key = cacheKey(m_target.workServerUrl, m_target.firmId);
    const QString runKey = key + (refresh ? u'R' : u'-');
    Store& s = store();
    QMutexLocker lock(&s.mutex);
    if (!refresh) {
        const auto held = s.held.constFind(key);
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
    const UnitMeasuresClient self = *this;
    // The run removes itself under the same lock, so it cannot end before it is listed.
    QFuture<QMap<QString, QString>> future = runAsync([self, refresh, runKey] {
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
    s.running.insert(runKey, future);
    return future;
}

QMap<QString, QString> UnitMeasuresClient::load(bool refresh) const
{
    const QString key = cacheKey(m_target.workServerUrl, m_target.firmId);
    const QDate today = QDate::currentDate();
    std::optional<HeldCopy> held;
    {
        QMutexLocker lock(&store().mutex);
        if (const auto it = store().held.constFind(key); it != store().held.cend())
            held = *it;
    }
    if (!held)
        held = readPreferences(key);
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
                                       A, m_target.token, std::nullopt, 20);
        const QJsonObject reply = fixedTextCheck(r, QString::fromLatin1(kPath), QStringLiteral("Učitavanje jedinica mere nije uspelo."));
        const QString version = reply.value(QStringLiteral("version")).toString();
        if (reply.value(QStringLiteral("changed")).toBool(true)) {
            const QMap<QString, QString> labels = unitsOf(reply.value(QStringLiteral("units")));
            if (!labels.isEmpty())
                fresh = HeldCopy{today, version, labels};
        } else if (held) {
            fresh = HeldCopy{today, version.isEmpty() ? held->version : version, held->labels};
        }
    } catch (const std::exception&) {
        // Unreachable or refusing: fall back below, and ask again next time.
    }
    if (!fresh)
        return held ? held->labels : builtinLabels();
    writePreferences(key, *fresh);
    QMutexLocker lock(&store().mutex);
    store().held.insert(key, *fresh);
    return fresh->labels;
}

} // namespace zuv::server
