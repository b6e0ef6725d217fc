/*
 * Turns the server's firm list into UserFirm records, and those into the AppFirmAccess entries of
 * a session. parseFirmList unwraps the reply and builds each firm through fromJson, which accepts
 * several spellings of a field. The firms can then be named, searched and told apart by effective
 * URL and number together. Once one is chosen, firmAccessList converts the whole list and applies
 * the confirmed connection to that firm. A reply that cannot be used ends in an AppError carrying
 * the text to show.
 */
#include "app/session/user_firm.h"

#include "platform/app_error.h"
#include "platform/server_reason.h"
#include "platform/zuv_json_number.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace zuv {
namespace {

QString textOf(const QJsonValue& v) { return zuvJsonScalarText(v); }

// The order of keys is their priority. Only a missing or null value is passed over: with "firm_id"
// an empty string and "id" 7, the empty string wins.
QJsonValue first(const QJsonObject& json, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const QJsonValue v = json.value(QLatin1String(key));
        if (!v.isUndefined() && !v.isNull())
            return v;
    }
    return {};
}

QString text(const QJsonObject& json, std::initializer_list<const char*> keys)
{
    return textOf(first(json, keys));
}

} // namespace

// Compares the value as text, ignoring case and outer spaces, so " DA " is true. Whatever is not
// in the list counts as false.
bool truthValue(const QJsonValue& value)
{
    static const QStringList kTrue = {"1", "true", "t", "y", "yes", "da"};
    return kTrue.contains(textOf(value).trimmed().toLower());
}

// Keeps the known letters in the order they came, each once. Case matters, as R and r are
// different letters: " RxRq " becomes "Rx".
QString normalizeOperApl(const QString& letters)
{
    static const QString kLetters = QStringLiteral("RFKZrfeox");
    QString out;
    for (const QChar c : letters.trimmed()) {
        if (kLetters.contains(c) && !out.contains(c))
            out.append(c);
    }
    return out;
}

UserFirm UserFirm::fromJson(const QJsonObject& j)
{
    UserFirm f;
    f.firmId = text(j, {"firm_id", "FIRM_ID", "firmId", "id"}).trimmed();
    f.name = text(j, {"name", "firm_name", "FIRM_NAME", "naziv", "NAZIV", "firma", "FIRMA"});
    f.url = text(j, {"url", "URL", "server_url"}).trimmed();
    f.pib = text(j, {"pib", "PIB"});
    f.mb = text(j, {"mb", "MB", "matbr", "MATBR", "maticni", "MATICNI", "maticni_broj", "MATICNI_BROJ"});
    f.jbkjs = text(j, {"jbkjs", "JBKJS", "jbbkjs", "JBBKJS", "p_ime", "P_IME"});
    f.adresa = text(j, {"adresa", "ADRESA"});
    f.mesto = text(j, {"mesto", "MESTO"});
    f.tel = text(j, {"tel", "TEL"});
    f.email = text(j, {"email", "EMAIL"});
    f.web = text(j, {"web", "WEB"});
    f.apl = text(j, {"apl", "oper_apl", "olink_apl", "APL"}).trimmed();
    f.readOnly = truthValue(first(j, {"readonly", "read_only", "olink_readonly", "READONLY"}));
    f.externalAccess = truthValue(j.value(QLatin1String("external_access")));
    f.effectiveOperId = text(j, {"effective_oper_id"});
    f.externalLinkId = text(j, {"external_link_id"});
    f.ownerId = text(j, {"owner_id", "vlasnik_id", "VLASNIK_ID"}).trimmed();
    f.ownerName = text(j, {"owner_name"});
    const QJsonValue route = j.value(QLatin1String("server_route"));
    // A route that is not an object becomes an empty map, which makes effectiveUrl fall back to
    // the firm's own url.
    f.serverRoute = route.isObject() ? route.toObject().toVariantMap() : QVariantMap();
    f.localNumber = text(j, {"local_number"});
    return f;
}

QString UserFirm::displayName() const
{
    if (!name.trimmed().isEmpty())
        return name.trimmed();
    return firmId.trimmed().isEmpty() ? QStringLiteral("-") : firmId.trimmed();
}

QString UserFirm::shownNumber() const { return localNumber.isEmpty() ? firmId : localNumber; }

QString UserFirm::effectiveUrl(const QString& centralUrl) const
{
    // The presence of the key decides, not its content, so an effective_url in the route wins over
    // both other addresses even when it is empty.
    if (serverRoute.contains(QStringLiteral("effective_url")))
        return serverRoute.value(QStringLiteral("effective_url")).toString();
    return url.isEmpty() ? centralUrl : url;
}

QString UserFirm::choiceKey(const QString& centralUrl) const
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{effectiveUrl(centralUrl), firmId}).toJson(QJsonDocument::Compact));
}

QString UserFirm::routeSource() const { return serverRoute.value(QStringLiteral("source")).toString(); }

bool UserFirm::matches(const QString& query) const
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return true;
    // The fields form one text, so a query may run across neighbours: "trgovina 001" finds the
    // firm "Demo Trgovina" with the number 00123.
    const QString haystack = QStringList{displayName(), shownNumber(), firmId, pib, mb, jbkjs, url, adresa, mesto}
                                 .join(QLatin1Char(' '))
                                 .toLower();
    return haystack.contains(q);
}

// A known owner settles the question alone. The external marks and the source of the route count
// only when the reply named no owner.
bool UserFirm::foreignFor(const QString& userId) const
{
    if (!ownerId.isEmpty())
        return ownerId != userId.trimmed();
    if (externalAccess || !externalLinkId.isEmpty())
        return true;
    return routeSource() == QLatin1String("registered-central");
}

QList<UserFirm> parseFirmList(const QByteArray& body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    QJsonValue list;
    if (doc.isArray()) {
        list = doc.array();
    } else if (doc.isObject()) {
        const QJsonObject o = doc.object();
        // An "ok" that is present must be the boolean true; 1 or "true" is treated as a refusal. A
        // reply without "ok" is accepted.
        if (o.contains(QLatin1String("ok")) && o.value(QLatin1String("ok")) != QJsonValue(true)) {
            QString detail = textOf(o.value(QLatin1String("detail")));
            if (detail.isEmpty())
                detail = textOf(o.value(QLatin1String("message")));
            throw AppError(detail.isEmpty() ? QStringLiteral("Neuspešno učitavanje firmi.") : detail);
        }
        // The first key with a value is taken whatever its type, so an object under "firms" hides
        // a good list under "data" and fails the check below.
        list = first(o, {"firms", "FIRMS", "data", "items", "assigned_firms"});
    }
    // Also reached by a body that is not JSON, as list is then still null.
    if (!list.isArray())
        throw AppError(QStringLiteral("Server nije vratio listu firmi. Očekujem polje firms ili data."));
    QList<UserFirm> firms;
    for (const QJsonValue& v : list.toArray()) {
        // Entries that are not objects, or have no firm number, are dropped silently, so the
        // result can be empty without an error.
        if (!v.isObject())
            continue;
        UserFirm f = UserFirm::fromJson(v.toObject());
        if (!f.firmId.isEmpty())
            firms.append(f);
    }
    return firms;
}

QList<AppFirmAccess> firmAccessList(const QList<UserFirm>& firms, const UserFirm& chosen,
                                    const WorkServerConnection& connection, const QString& centralUrl)
{
    QList<AppFirmAccess> out;
    for (const UserFirm& f : firms) {
        if (f.firmId.trimmed().isEmpty())
            continue;
        AppFirmAccess a;
        a.serverRoute = f.serverRoute;
        // Replaces a local_number the route may already hold.
        a.serverRoute.insert(QStringLiteral("local_number"), f.localNumber);
        a.firmId = f.firmId.trimmed();
        a.naziv = f.name.trimmed();
        a.pib = f.pib.trimmed();
        a.url = f.effectiveUrl(centralUrl);
        a.apl = normalizeOperApl(f.apl);
        a.readOnly = f.readOnly;
        a.externalAccess = f.externalAccess;
        a.effectiveOperId = f.effectiveOperId;
        a.externalLinkId = f.externalLinkId;
        a.ownerId = f.ownerId;
        a.eracAcceptReject = a.eracStorno = a.eracPoveziArtikle = a.eracKontiraj = true;
        a.eracKnjiziRobno = a.eracUlazniPdv = a.eracSaglasnostUmanjenje = true;
        // Only the chosen firm has a confirmed connection. When that connection brings no letters,
        // nullopt is passed on instead of an empty set, so the two cases stay distinct.
        if (f.choiceKey(centralUrl) == chosen.choiceKey(centralUrl))
            a = a.atConfirmedServer(connection.baseUrl, connection.apl ? std::optional(normalizeOperApl(*connection.apl)) : std::nullopt,
                                    connection.readOnly);
        out.append(a);
    }
    return out;
}

// Picks the latest year that is not after currentYear, or the earliest one when all lie ahead. For
// 2026, the list 2025, 2026, 2027 gives 2026, and 2027, 2028 gives 2027.
QString initialBusinessYear(const QStringList& years, int currentYear)
{
    if (years.isEmpty())
        return {};
    QList<int> sorted;
    for (const QString& y : years)
        sorted.append(y.toInt());
    std::sort(sorted.begin(), sorted.end());
    // Zero stands for "no such year yet", and the return below relies on that.
    int best = 0;
    for (int y : sorted) {
        if (y <= currentYear)
            best = y;
    }
    return QString::number(best ? best : sorted.first());
}

// An exception_ptr can be examined only by throwing it again, so failure must not be null.
// Exceptions other than AppError give false and do not escape.
bool isUnpreparedLocalFirm(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const AppError& e) {
        return e.hasReason(kReasonLocalFirmUnprepared);
    } catch (...) {
        return false;
    }
}

} // namespace zuv
