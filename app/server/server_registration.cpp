/*
 * Keeps a device's server registrations and their tokens in a store reached through three
 * callbacks, and derives each registration's id from its normalised address, user and operator.
 * Operations that change the list take the mutex, reload and check the stored text, then write the
 * new list, read it back and only then update memory. Tokens lie under separate keys, so saving
 * and removing have to keep the two in step. The id also names the registration's folder on disk.
 */
#include "app/server/server_registration.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>

namespace zuv::server {

namespace {

// Keys that fromJson requires, each with a string value; other keys in the record are ignored.
const char* const kKeys[] = {"server_url", "user_id", "oper_id", "user_name", "pib", "email", "device_id", "ini_path"};

QString trimSlashes(QString s)
{
    while (s.endsWith(u'/'))
        s.chop(1);
    return s;
}

// Writes the members in the order given, because QJsonObject keeps its keys sorted. Each key and
// value is serialised as a one-element array and loses its brackets, which leaves the escaping to
// Qt: ["pib"] becomes "pib" with its quotes.
QByteArray compactJson(const QJsonObject& o, const QStringList& order)
{
    QByteArray out = "{";
    for (int i = 0; i < order.size(); ++i) {
        if (i)
            out += ',';
        const QByteArray k = QJsonDocument(QJsonArray{order[i]}).toJson(QJsonDocument::Compact);
        const QByteArray v = QJsonDocument(QJsonArray{o.value(order[i])}).toJson(QJsonDocument::Compact);
        out += k.mid(1, k.size() - 2) + ':' + v.mid(1, v.size() - 2);
    }
    return out + '}';
}

} // namespace

QString registrationServerUrl(const QString& text)
{
    const QString trimmedText = trimSlashes(text.trimmed());
    QUrl u(trimmedText, QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    if (!u.isValid() || (scheme != u"https" && scheme != u"http") || u.host().isEmpty() || !u.userInfo().isEmpty()
        || u.hasQuery() || u.hasFragment())
        throw RegistrationFormatError(QStringLiteral("Neispravna adresa registracije."));
    u.setScheme(scheme);
    u.setHost(u.host().toLower());
    // port() is -1 when the address names none, so only an explicit default is dropped: 443 for
    // https, 80 for http. Port 443 on an http address stays.
    if (u.port() == (scheme == u"https" ? 443 : 80))
        u.setPort(-1);
    u = u.adjusted(QUrl::NormalizePathSegments);
    // Trimmed a second time because removing dot segments can leave a new trailing slash: "/a/.."
    // becomes "/".
    return trimSlashes(u.toString(QUrl::FullyEncoded));
}

// Hashes the address exactly as given, so it has to be normalised already; id() does that first.
// Any change in the serialisation would change the ids, and with them the token keys and folder
// names.
QString ServerRegistration::idOf(const QString& normalisedUrl, const QString& userId, const QString& operId)
{
    // Compact JSON: only '"', '\' and control characters escaped; '/' and non-ASCII as they are.
    const QByteArray json = QJsonDocument(QJsonArray{normalisedUrl, userId, operId}).toJson(QJsonDocument::Compact);
    return QString::fromLatin1(QCryptographicHash::hash(json, QCryptographicHash::Sha256).toHex());
}

QString ServerRegistration::id() const
{
    return idOf(registrationServerUrl(serverUrl), userId, operId);
}

bool ServerRegistration::central(const QString& centralUrl) const
{
    // Only trailing slashes are taken off `centralUrl`, so the caller passes it otherwise
    // normalised; the comparison is exact.
    return registrationServerUrl(serverUrl) == trimSlashes(centralUrl);
}

QString ServerRegistration::serverName(const QString& centralUrl) const
{
    if (central(centralUrl))
        return QStringLiteral("ZUV WEB");
    return userName.isEmpty() ? QStringLiteral("Server ") + userId : userName;
}

QString ServerRegistration::label() const
{
    return userId + QStringLiteral(" — ") + (userName.isEmpty() ? QStringLiteral("Korisnik") : userName);
}

QJsonObject ServerRegistration::toJson() const
{
    return {{"server_url", serverUrl}, {"user_id", userId}, {"oper_id", operId}, {"user_name", userName},
            {"pib", pib},             {"email", email},     {"device_id", deviceId}, {"ini_path", iniPath}};
}

// Checks as well as reads: the address is normalised, and a record with a missing key or a bad
// identity throws, so no partly filled registration is returned.
ServerRegistration ServerRegistration::fromJson(const QJsonObject& json)
{
    for (const char* key : kKeys) {
        if (!json.value(QLatin1StringView(key)).isString())
            throw RegistrationFormatError(QStringLiteral("Neispravna sačuvana registracija."));
    }
    ServerRegistration r;
    r.serverUrl = registrationServerUrl(json.value(QStringLiteral("server_url")).toString());
    r.userId = json.value(QStringLiteral("user_id")).toString();
    r.operId = json.value(QStringLiteral("oper_id")).toString();
    r.userName = json.value(QStringLiteral("user_name")).toString();
    r.pib = json.value(QStringLiteral("pib")).toString();
    r.email = json.value(QStringLiteral("email")).toString();
    r.deviceId = json.value(QStringLiteral("device_id")).toString();
    r.iniPath = json.value(QStringLiteral("ini_path")).toString();
    static const QRegularExpression five(QStringLiteral("^[0-9]{5}$"));
    static const QRegularExpression two(QStringLiteral("^[0-9]{2}$"));
    // Ids are compared as text because leading zeros count: "01234" passes, "1234" does not. The
    // name, pib and email may be empty; the ini path and device id may not.
    if (!five.match(r.userId).hasMatch() || !two.match(r.operId).hasMatch() || r.iniPath.isEmpty() || r.deviceId.isEmpty())
        throw RegistrationFormatError(QStringLiteral("Nedostaje identitet sačuvane registracije."));
    return r;
}

ServerRegistrationStore::ServerRegistrationStore(Read read, Write write, Delete remove)
    : m_read(std::move(read))
    , m_write(std::move(write))
    , m_delete(std::move(remove))
{
}

QString ServerRegistrationStore::tokenKey(const QString& id)
{
    return QStringLiteral("zuv_registration_token_") + id;
}

// The caller holds m_mutex. The members are assigned only after all checks have passed, so a throw
// leaves the list in memory as it was.
void ServerRegistrationStore::loadLocked()
{
    const auto text = m_read(QString::fromLatin1(kStoreKey));
    // No stored value is a normal first start and gives an empty list; it is not an error.
    if (!text) {
        m_stored = false;
        m_items.clear();
        m_active.clear();
        return;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw RegistrationFormatError(QStringLiteral("Sačuvane registracije nisu čitljive: ") + error.errorString());
    const QJsonObject o = doc.object();
    const QString broken = QStringLiteral("Sačuvane registracije nisu ispravne. Prethodni podaci nisu promenjeni.");
    // toInt(-1) gives -1 for a missing or fractional version, so those are refused along with
    // other numbers than 1.
    if (!doc.isObject() || o.value(QStringLiteral("version")).toInt(-1) != 1 || !o.value(QStringLiteral("version")).isDouble()
        || !o.value(QStringLiteral("items")).isArray() || !o.value(QStringLiteral("active")).isString())
        throw RegistrationFormatError(broken);
    QList<ServerRegistration> items;
    for (const QJsonValue& v : o.value(QStringLiteral("items")).toArray()) {
        if (!v.isObject())
            throw RegistrationFormatError(broken);
        items.append(ServerRegistration::fromJson(v.toObject()));
    }
    const QString active = o.value(QStringLiteral("active")).toString();
    QStringList ids;
    for (const ServerRegistration& r : items)
        ids.append(r.id());
    // Ids come from normalised addresses, so two records that differ only in the host's letter
    // case or a trailing slash count as duplicates.
    const bool duplicate = QSet<QString>(ids.begin(), ids.end()).size() != ids.size();
    // The active id is empty exactly when the list is empty; otherwise it has to name one of the
    // items.
    if (duplicate || (!active.isEmpty() && !ids.contains(active)) || (!items.isEmpty() && active.isEmpty()))
        throw RegistrationFormatError(QStringLiteral("Izbor sačuvane registracije nije ispravan."));
    m_stored = true;
    m_items = items;
    m_active = active;
}

// Called with m_mutex held. Writes the list and the active id as one value, confirms it by reading
// it back, and changes the members last, so memory never runs ahead of the store.
void ServerRegistrationStore::commitLocked(const QList<ServerRegistration>& list, const QString& activeId)
{
    const auto previous = m_read(QString::fromLatin1(kStoreKey));
    QJsonArray items;
    for (const ServerRegistration& r : list)
        items.append(r.toJson());
    QByteArray text = "{\"version\":1,\"active\":";
    // Serialised as ["id"], then the first and last characters are cut, which leaves the quoted
    // id.
    text += QJsonDocument(QJsonArray{activeId}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    text += ",\"items\":[";
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i)
            text += ',';
        text += compactJson(list[i].toJson(), {"server_url", "user_id", "oper_id", "user_name", "pib", "email", "device_id", "ini_path"});
    }
    text += "]}";
    const QString written = QString::fromUtf8(text);
    try {
        m_write(QString::fromLatin1(kStoreKey), written);
        // A write may fail without throwing; a missing or different value read back is treated as
        // a failure too.
        if (m_read(QString::fromLatin1(kStoreKey)) != written)
            throw AppError(QStringLiteral("Čuvanje registracija nije potvrđeno."));
    } catch (...) {
        // With no earlier value the key is deleted, so a failed first save leaves the store
        // without an entry, as before.
        if (previous)
            m_write(QString::fromLatin1(kStoreKey), *previous);
        else
            m_delete(QString::fromLatin1(kStoreKey));
        throw;
    }
    m_items = list;
    m_active = activeId;
    m_stored = true;
}

void ServerRegistrationStore::load()
{
    QMutexLocker lock(&m_mutex);
    loadLocked();
}

// Writes the token before the list, so the list does not name a new registration whose token was
// not confirmed. The saved registration becomes the active one.
void ServerRegistrationStore::save(const ServerRegistration& registration, const QString& token)
{
    QMutexLocker lock(&m_mutex);
    // The round trip through JSON applies fromJson's checks and normalises the address before
    // anything is written.
    const ServerRegistration checked = ServerRegistration::fromJson(registration.toJson());
    if (token.isEmpty())
        throw AppError(QStringLiteral("Nedostaje registracioni token."));
    // Builds on what the store holds now, and a broken stored value throws here before the token
    // or the list is touched.
    loadLocked();
    const QString id = checked.id();
    const QString key = tokenKey(id);
    const auto previousToken = m_read(key);
    try {
        m_write(key, token);
        if (m_read(key) != token)
            throw AppError(QStringLiteral("Zaštićeni token nije potvrđen."));
        QList<ServerRegistration> list;
        for (const ServerRegistration& r : m_items) {
            // An earlier record with the same id is left out and the new one appended, so saving
            // again replaces it and moves it to the end.
            if (r.id() != id)
                list.append(r);
        }
        list.append(checked);
        commitLocked(list, id);
    } catch (...) {
        // Also reached when commitLocked throws after restoring the list; the token then goes back
        // to its previous value, or away if there was none.
        if (previousToken)
            m_write(key, *previousToken);
        else
            m_delete(key);
        throw;
    }
}

// Rewrites the same list with another active id; the order of the items does not change.
void ServerRegistrationStore::select(const QString& id)
{
    QMutexLocker lock(&m_mutex);
    loadLocked();
    for (const ServerRegistration& r : m_items) {
        if (r.id() == id) {
            commitLocked(m_items, id);
            return;
        }
    }
    throw AppError(QStringLiteral("Registracija više ne postoji."));
}

void ServerRegistrationStore::remove(const QString& id)
{
    QMutexLocker lock(&m_mutex);
    loadLocked();
    QList<ServerRegistration> list;
    for (const ServerRegistration& r : m_items) {
        if (r.id() != id)
            list.append(r);
    }
    QString active = m_active;
    // Another item has to take over as active, since loadLocked refuses a list that has items but
    // no active id.
    if (active == id)
        active = list.isEmpty() ? QString() : list.first().id();
    commitLocked(list, active);
    // The token goes last: if the commit throws, the registration is still listed and still has
    // its token.
    m_delete(tokenKey(id));
}

QString ServerRegistrationStore::token(const QString& id) const
{
    QMutexLocker lock(&m_mutex);
    // An empty id means the active registration. The token is read from the store at each call and
    // is not kept in memory; an empty result means there is no active registration or no token
    // under its key.
    const QString which = id.isEmpty() ? m_active : id;
    if (which.isEmpty())
        return {};
    return m_read(tokenKey(which)).value_or(QString());
}

QList<ServerRegistration> ServerRegistrationStore::items() const
{
    QMutexLocker lock(&m_mutex);
    return m_items;
}

std::optional<ServerRegistration> ServerRegistrationStore::active() const
{
    QMutexLocker lock(&m_mutex);
    for (const ServerRegistration& r : m_items) {
        if (r.id() == m_active)
            return r;
    }
    return std::nullopt;
}

QString ServerRegistrationStore::activeId() const
{
    QMutexLocker lock(&m_mutex);
    return m_active;
}

// Tells a store without an entry from one with an empty list: after the last registration is
// removed this stays true, because the empty list is written too.
bool ServerRegistrationStore::stored() const
{
    QMutexLocker lock(&m_mutex);
    return m_stored;
}

QString ServerRegistrationStore::directory()
{
    // The same ZUVWEB folder the local databases use, so a registration's files and databases
    // stay together also where LOCALAPPDATA is not set.
    const QString local = qEnvironmentVariable("LOCALAPPDATA").trimmed();
    const QString base = QDir(local.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : local)
                             .filePath(QStringLiteral("ZUVWEB"));
    const QString dir = QDir(base).filePath(QStringLiteral("registrations"));
    QDir().mkpath(dir);
    return dir;
}

QString ServerRegistrationStore::iniFile(const QString& id)
{
    static const QRegularExpression pattern(QStringLiteral("^[a-f0-9]{64}$"));
    // Checked before the id becomes a folder name: the pattern admits no "/" or "..", so the path
    // stays under directory().
    if (!pattern.match(id).hasMatch())
        throw AppError(QStringLiteral("Neispravna registracija."));
    const QString dir = QDir(directory()).filePath(id);
    QDir().mkpath(dir);
    return QDir(dir).filePath(QStringLiteral("ROZERAD.INI"));
}

} // namespace zuv::server
