#include "appserver/http/request_context.h"
#include "platform/server_reason.h"

#include "platform/sql/sifarnik_schema.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QUrl>

#include <limits>

namespace zuv::appserver {

namespace {
QHash<QString, QString> parseQuery(const QByteArray& encoded)
{
    QHash<QString, QString> out;
    for (const QByteArray& pair : encoded.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf('=');
        QByteArray key = eq < 0 ? pair : pair.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        key.replace('+', ' ');
        value.replace('+', ' ');
        const QString k = QUrl::fromPercentEncoding(key);
        if (!out.contains(k))
            out.insert(k, QUrl::fromPercentEncoding(value));
    }
    return out;
}

// The value of the last top-level `key` of the JSON object body, read from the raw bytes.
QJsonValue topLevelBodyValue(const QByteArray& raw, const QString& key);
} // namespace

RequestContext::RequestContext(ServerState& s, const HttpRequest& r)
    : server(s)
    , request(r)
    , m_query(parseQuery(r.url().query(QUrl::FullyEncoded).toLatin1()))
{
}

QString RequestContext::method() const
{
    return QString::fromLatin1(request.method);
}

QString RequestContext::path() const
{
    return request.url().path();
}

QString RequestContext::peerAddress() const
{
    return request.peer.toString();
}

QString RequestContext::query(const QString& key) const
{
    return m_query.value(key);
}

bool RequestContext::hasQuery(const QString& key) const
{
    return m_query.contains(key);
}

const QJsonObject& RequestContext::body()
{
    if (!m_bodyRead) {
        m_bodyRead = true;
        const QByteArray raw = request.body();
        if (!raw.trimmed().isEmpty()) {
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(raw, &error);
            if (error.error != QJsonParseError::NoError || !doc.isObject())
                throw HttpError(400, QStringLiteral("Zahtev nije ispravan JSON objekat."));
            m_body = doc.object();
        }
    }
    return m_body;
}

QString RequestContext::param(const QString& key)
{
    if (m_query.contains(key))
        return m_query.value(key);
    if (m_bodyRead)
        return sifarnik::jsonText(m_body.value(key));
    // The firm and year of the access check come before the handler, and so before the limits it
    // puts on the body (a list's length): they are taken from the raw bytes, never by parsing
    // what may be tens of megabytes of JSON into ten times as much.
    return sifarnik::jsonText(topLevelBodyValue(request.body(), key));
}

QJsonValue RequestContext::typedBodyValue(const QString& key, QJsonValue::Type type, const char* expected)
{
    const QJsonValue v = body().value(key);
    if (v.isUndefined() || v.isNull())
        return QJsonValue(QJsonValue::Undefined);
    if (v.type() != type)
        throw HttpError(400, QStringLiteral("Neispravan zahtev: polje %1 mora biti %2.").arg(key, QString::fromUtf8(expected)));
    return v;
}

QString RequestContext::bodyString(const QString& key)
{
    return typedBodyValue(key, QJsonValue::String, "tekst").toString();
}

QJsonObject RequestContext::bodyObject(const QString& key)
{
    return typedBodyValue(key, QJsonValue::Object, "objekat").toObject();
}

QJsonArray RequestContext::bodyArray(const QString& key)
{
    return typedBodyValue(key, QJsonValue::Array, "niz").toArray();
}

bool RequestContext::bodyBool(const QString& key, bool fallback)
{
    return typedBodyValue(key, QJsonValue::Bool, "logička vrednost").toBool(fallback);
}

namespace {

// The end of the JSON string that starts at `at` (its opening quote): the index after its
// closing quote, or -1.
qsizetype stringEnd(const QByteArray& raw, qsizetype at)
{
    for (qsizetype i = at + 1; i < raw.size(); ++i) {
        if (raw[i] == '\\')
            ++i;
        else if (raw[i] == '"')
            return i + 1;
    }
    return -1;
}

QString stringText(const QByteArray& quoted)
{
    if (!quoted.contains('\\'))
        return QString::fromUtf8(quoted.mid(1, quoted.size() - 2));
    return QJsonDocument::fromJson("[" + quoted + "]").array().at(0).toString();
}

// Steps over the JSON string that starts at `i` (its opening quote), leaving `i` on its closing
// quote; for a key (`matches` given) tells whether it is `key`. False when the string never closes.
bool skipString(const QByteArray& raw, qsizetype& i, bool* matches, const QString& key)
{
    const qsizetype end = stringEnd(raw, i);
    if (end < 0)
        return false;
    if (matches)
        *matches = stringText(raw.mid(i, end - i)) == key;
    i = end - 1;
    return true;
}

// Where the value of the last top-level `key` lies in a JSON object's bytes, [from, to) with both
// -1 when there is none (the last, as the parser keeps the last of repeated keys). False when the
// bytes are not one object of closed strings and brackets.
bool topLevelValueSpan(const QByteArray& raw, const QString& key, qsizetype* from, qsizetype* to)
{
    *from = *to = -1;
    qsizetype depth = 0;
    bool opened = false;
    bool expectKey = false;
    bool wanted = false;
    qsizetype start = -1;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        if (depth == 0) {
            if (opened || c != '{')
                return false;
            opened = true;
            depth = 1;
            expectKey = true;
            continue;
        }
        if (depth == 1 && wanted && start < 0 && c != ':')
            start = i;
        switch (c) {
        case '"': {
            const bool isKey = depth == 1 && expectKey;
            if (!skipString(raw, i, isKey ? &wanted : nullptr, key))
                return false;
            expectKey = expectKey && !isKey;
            break;
        }
        case '{':
        case '[':
            ++depth;
            break;
        case '}':
        case ']':
            if (--depth == 0 && wanted && start >= 0) {
                *from = start;
                *to = i;
            }
            break;
        case ',':
            if (depth == 1) {
                if (wanted && start >= 0) {
                    *from = start;
                    *to = i;
                }
                expectKey = true;
                wanted = false;
                start = -1;
            }
            break;
        default:
            break;
        }
    }
    return opened && depth == 0;
}

QJsonValue topLevelBodyValue(const QByteArray& raw, const QString& key)
{
    if (raw.trimmed().isEmpty())
        return QJsonValue(QJsonValue::Undefined);
    qsizetype from = -1;
    qsizetype to = -1;
    if (!topLevelValueSpan(raw, key, &from, &to))
        throw HttpError(400, QStringLiteral("Zahtev nije ispravan JSON objekat."));
    if (from < 0)
        return QJsonValue(QJsonValue::Undefined);
    QJsonParseError error;
    const QJsonDocument value = QJsonDocument::fromJson("[" + raw.mid(from, to - from) + "]", &error);
    if (error.error != QJsonParseError::NoError)
        throw HttpError(400, QStringLiteral("Zahtev nije ispravan JSON objekat."));
    return value.array().at(0);
}

// What a body holds, counted over its raw bytes without parsing it: the objects and arrays it
// opens, and every value in all (objects, arrays, texts, keys among them, numbers, true, false and
// null), which is what a parsed document spends its memory on. Stops past either bound.
struct JsonCounts
{
    qsizetype containers = 0;
    qsizetype values = 0;
};

// The most values a route's body may hold: for a route that bounds its objects, a generous number
// per object (a statement item with its keys and fields takes some 25, a ledger change fewer); for
// any other, one per 8 bytes of the largest
// body it takes, which no document of short fields comes near while an array of bare numbers does.
constexpr qsizetype kValuesPerObject = 32;
constexpr qsizetype kBytesPerValue = 8;

qsizetype mostBodyValues(const ServerSettings& s, const RouteOptions& options)
{
    if (options.maxBodyObjects > 0)
        return kValuesPerObject * options.maxBodyObjects;
    return qMax(s.maxBodyBytes, qMin(options.maxBody.bytes, s.maxDocumentBodyBytes)) / kBytesPerValue;
}

// Whether the bytes are parsed into values: a JSON document, or a form whose parts a handler
// parses; the raw bytes of an upload (an archive's chunk) are kept as they came.
bool parsedIntoValues(const HttpRequest& request)
{
    if (request.value("Content-Type").trimmed().toLower().startsWith("multipart/"))
        return true;
    const QByteArray& raw = request.body();
    const char* first = raw.constData();
    const char* const end = first + raw.size();
    if (end - first >= 3 && first[0] == '\xEF' && first[1] == '\xBB' && first[2] == '\xBF')
        first += 3; // the parser reads past a byte order mark too
    while (first < end && (*first == ' ' || *first == '\t' || *first == '\r' || *first == '\n'))
        ++first;
    return first < end && (*first == '{' || *first == '[');
}

JsonCounts jsonCounts(const QByteArray& raw, qsizetype mostContainers, qsizetype mostValues)
{
    JsonCounts n;
    const char* p = raw.constData();
    const char* const end = p + raw.size();
    while (p < end && n.containers <= mostContainers && n.values <= mostValues) {
        const char c = *p++;
        if (c == '{' || c == '[') {
            ++n.containers;
            ++n.values;
        } else if (c == '"') {
            while (p < end && *p != '"')
                p += *p == '\\' ? 2 : 1;
            ++p;
            ++n.values;
        } else if (c == '-' || (c >= '0' && c <= '9') || c == 't' || c == 'f' || c == 'n') {
            // One number or literal, however long: the rest of its characters are part of it.
            while (p < end && *p != ',' && *p != ']' && *p != '}' && *p != ' ' && *p != '\n' && *p != '\r' && *p != '\t' && *p != ':')
                ++p;
            ++n.values;
        }
    }
    return n;
}

} // namespace

qsizetype RequestContext::bodyArrayLength(const QString& key) const
{
    const QByteArray& raw = request.body();
    qsizetype depth = 0;
    bool expectKey = false;   // at depth 1, the next string is a key
    bool wanted = false;      // the value being read at depth 1 is the key's
    qsizetype counting = -1;  // the depth of the array being counted
    bool element = false;     // the counted array has an element begun
    qsizetype count = 0, most = 0;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        if (counting > 0 && depth == counting && c != ']' && c != ',' && !element) {
            element = true;
            ++count;
        }
        switch (c) {
        case '"': {
            const bool isKey = depth == 1 && expectKey;
            if (!skipString(raw, i, isKey ? &wanted : nullptr, key))
                return most;
            expectKey = expectKey && !isKey;
            break;
        }
        case '{':
        case '[':
            ++depth;
            if (depth == 1)
                expectKey = c == '{';
            else if (depth == 2 && wanted && c == '[') {
                counting = depth;
                element = false;
                count = 0;
            }
            break;
        case '}':
        case ']':
            if (counting > 0 && depth == counting) {
                most = qMax(most, count);
                counting = -1;
            }
            --depth;
            break;
        case ',':
            if (depth == 1) {
                expectKey = true;
                wanted = false;
            } else if (counting > 0 && depth == counting) {
                element = false;
            }
            break;
        default:
            break;
        }
    }
    return qMax(most, count);
}

QString bearerToken(const HttpRequest& request)
{
    const QByteArray header = request.value("Authorization").trimmed();
    if (!header.toLower().startsWith("bearer "))
        return {};
    return QString::fromUtf8(header.mid(7)).trimmed();
}

void RequestContext::authenticate()
{
    token = bearerToken(request);
    if (token.isEmpty())
        throw HttpError(401, QStringLiteral("Nedostaje token prijave."));
    const auto session = server.session(token);
    if (!session) {
        if (authenticateSupport())
            return;
        throw HttpError(401, QStringLiteral("Token prijave nije važeći."));
    }
    if (session->expires < QDateTime::currentSecsSinceEpoch())
        throw HttpError(401, QStringLiteral("Sesija je istekla. Prijavite se ponovo."));
    userId = session->userId;
    operId = session->operId;
    deviceId = session->deviceId;
}

bool RequestContext::authenticateSupport()
{
    sql::Database& c = server.central();
    // The tables are made with the first support session; a server that never had one has no tokens.
    if (!c.tableExists(QStringLiteral("support_tokens")) || !c.tableExists(QStringLiteral("support_sessions")))
        return false;
    const auto rows = c.query(
        QStringLiteral("SELECT t.session_id, t.firm_id, s.target_user_id, s.target_oper_id, s.state, s.expires FROM support_tokens t "
                       "JOIN support_sessions s ON s.session_id = t.session_id WHERE t.token_hash = ?"),
        {hashToken(token)});
    if (rows.isEmpty())
        return false;
    const QStringList& r = rows.first();
    // Every token of a session ends with it, whoever ended it.
    if (r[4] != u"ACTIVE" || r[5].toLongLong() <= QDateTime::currentSecsSinceEpoch())
        throw HttpError(401, QStringLiteral("Sesija podrške je završena."));
    supportSessionId = r[0];
    supportFirmId = r[1];
    userId = r[2];
    operId = r[3];
    deviceId.clear();
    return true;
}

void RequestContext::requireSupportReach(const QString& firm) const
{
    // The maker's support works in a customer's firm only through a session the customer granted,
    // whatever links its own user may have (a session's token carries the grantor's identity).
    if (userId == u"00000")
        throw HttpError(403, QStringLiteral("Podrška proizvođača radi u firmi samo kroz aktivnu sesiju podrške."));
    if (supportSessionId.isEmpty())
        return;
    // A session's token works in the one firm it was issued for, and only while that firm is the
    // grantor's user's own: another owner's firm he merely reaches was never his to open to support.
    if (firm != supportFirmId || firmOwnerOf(server.central(), firm) != userId)
        throw HttpError(403, QStringLiteral("Nemate pristup firmi ") + firm + u'.');
}

bool RequestContext::isMakerSupport() const
{
    // Exactly the support's id: "0" or "000" filled out with zeros is somebody else.
    return !supportSessionId.isEmpty() || userId == u"00000";
}

void RequestContext::selectFirm(bool needYear)
{
    firmId = param(QStringLiteral("firm_id")).trimmed();
    if (firmId.isEmpty())
        throw HttpError(400, QStringLiteral("Nedostaje firm_id."));
    requireSupportReach(firmId);
    const auto rows = server.central().query(
        QStringLiteral("SELECT apl, readonly, rights, local_number FROM firm_access WHERE user_id = ? AND oper_id = ? "
                       "AND firm_id = ?"),
        {userId, operId, firmId});
    if (rows.isEmpty())
        throw HttpError(403, QStringLiteral("Nemate pristup firmi ") + firmId + u'.');
    access.apl = rows[0][0];
    access.readonly = rows[0][1] == u"1";
    access.rights = QJsonDocument::fromJson(rows[0][2].toUtf8()).object();
    access.localNumber = rows[0][3];
    if (!needYear)
        return;
    posGod = param(QStringLiteral("pos_god")).trimmed();
    if (!ServerState::validYear(posGod))
        throw HttpError(400, QStringLiteral("Nedostaje ili nije ispravna poslovna godina (pos_god)."));
    if (server.central().scalar(QStringLiteral("SELECT year FROM firm_years WHERE firm_id = ? AND year = ?"),
                                {firmId, posGod}).isNull())
        throw HttpError(404, QStringLiteral("Poslovna godina ") + posGod + QStringLiteral(" ne postoji za firmu ")
                                 + firmId + u'.', kReasonNoBusinessYear);
    // While the firm's database structure is being upgraded, no work goes on there.
    const auto state = server.central().query(
        QStringLiteral("SELECT blocked, failed FROM schema_state WHERE firm_id IN (?, '*') AND (blocked = 1 OR failed = 1)"),
        {firmId});
    if (!state.isEmpty())
        throw HttpError(503, QStringLiteral("Nadogradnja strukture baze je u toku. Rad je privremeno blokiran."));
    if (server.yearHeld(firmId, posGod))
        throw HttpError(503, QStringLiteral("Baza podataka se upravo vraća iz arhive. Rad je privremeno blokiran."));
}

sql::Database& RequestContext::firmDb()
{
    return server.firmDb(firmId, posGod);
}

QString firmOwnerOf(sql::Database& central, const QString& firmId)
{
    return central.scalar(QStringLiteral("SELECT coalesce(nullif(f.vlasnik_id, ''), (SELECT o.user_id FROM firm_access o "
                                         "WHERE o.firm_id = f.firm_id AND o.oper_id = '00' ORDER BY o.rowid LIMIT 1), '') "
                                         "FROM firms f WHERE f.firm_id = ?"),
                          {firmId});
}

bool RequestContext::isMainOperator() const
{
    const QString id = operId.trimmed();
    if (id.isEmpty() || id.rightJustified(2, u'0') != u"00")
        return false;
    // Outside a firm a "00" is its own user's main operator; the maker's support has no firms and
    // no registry of its own, so on its own sign-in (or a session's token) it is nobody's.
    if (firmId.isEmpty())
        return !isMakerSupport();
    if (m_ownerCheckedFirm != firmId) {
        // Whoever else reaches the firm (an external link, a plain link of another user) has a "00"
        // of his own user, which is nobody's main operator here.
        m_ownsFirm = firmOwnerOf(server.central(), firmId) == userId;
        m_ownerCheckedFirm = firmId;
    }
    return m_ownsFirm;
}

void RequestContext::requireMainOperator() const
{
    // The support on its own sign-in is told where it may work, as in a firm.
    if (firmId.isEmpty() && userId == u"00000")
        requireSupportReach(firmId);
    if (!isMainOperator())
        throw HttpError(403, QStringLiteral("Samo glavni operater (00) sme ovu radnju."));
}

void RequestContext::requireUsersMainOperator() const
{
    const QString id = operId.trimmed();
    if (id.isEmpty() || id.rightJustified(2, u'0') != u"00")
        throw HttpError(403, QStringLiteral("Samo glavni operater (00) sme ovu radnju."));
}

void RequestContext::requireCodeListRead(const QString& rightKey) const
{
    if (!access.rights.value(QStringLiteral("can_open")).toBool())
        throw HttpError(403, QStringLiteral("Nemate pravo pristupa šifarnicima ove firme."));
    if (rightKey.isEmpty())
        return;
    const QJsonObject entry = access.rights.value(QStringLiteral("sif_prava")).toObject().value(rightKey).toObject();
    if (!entry.value(QStringLiteral("active")).toBool())
        throw HttpError(403, QStringLiteral("Nemate pravo pristupa šifarniku ") + rightKey + u'.');
}

void RequestContext::requireCodeListWrite(const QString& rightKey, const QString& action) const
{
    requireCodeListRead(rightKey);
    if (access.readonly)
        throw HttpError(403, QStringLiteral("Firma je otvorena samo za pregled."));
    if (!access.rights.value(QStringLiteral("direct_zuv")).toBool())
        throw HttpError(403, QStringLiteral("Izmene šifarnika ove firme nisu dozvoljene."));
    if (!access.rights.value(QStringLiteral("can_") + action).toBool())
        throw HttpError(403, QStringLiteral("Nemate pravo izmene šifarnika."));
    if (rightKey.isEmpty())
        return;
    const QJsonObject entry = access.rights.value(QStringLiteral("sif_prava")).toObject().value(rightKey).toObject();
    if (!entry.value(action).toBool())
        throw HttpError(403, QStringLiteral("Nemate pravo izmene šifarnika ") + rightKey + u'.');
}

void RequestContext::requireWritable(const QString& anyOfApl) const
{
    if (access.readonly)
        throw HttpError(403, QStringLiteral("Firma je otvorena samo za pregled."));
    if (anyOfApl.isEmpty())
        return;
    for (const QChar letter : anyOfApl) {
        if (access.apl.contains(letter))
            return;
    }
    throw HttpError(403, QStringLiteral("Nemate pravo na ovu radnju."));
}

bool reachableInSupportSession(const Route& route)
{
    if (route.access == Access::Firm || route.access == Access::FirmAnyYear)
        return true;
    static const QSet<QString> paths{
        // Help is the maker's support's own right.
        QStringLiteral("/rob/reports/local/help/open"), QStringLiteral("/rob/reports/local/help/save"),
        QStringLiteral("/rob/reports/local/help/preview"),
        // What opening the firm and working in it read: its signed files, the structure state, the
        // session kept alive, what a document may be printed as, the sync's progress.
        QStringLiteral("/rob/reports/local/assets/manifest"), QStringLiteral("/rob/reports/local/assets/file"),
        QStringLiteral("/database-schema/status"), QStringLiteral("/session/heartbeat"),
        // The basic data of the firm it works in (the route itself holds it to that firm's row).
        QStringLiteral("/admin/table/list"),
        QStringLiteral("/rob/reports/local/document-capability"), QStringLiteral("/zeva/sync-progress"),
        // Look-ups that read public registers.
        QStringLiteral("/tools/nbs-company"), QStringLiteral("/utility/fisk/parse-html"), QStringLiteral("/utility/fisk/verify")};
    return paths.contains(route.path);
}

Reply dispatch(ServerState& server, const Route& route, const HttpRequest& request)
{
    RequestContext ctx(server, request);
    try {
        // Handlers ask databases and may take long: never on a thread that serves connections.
        if (HttpServer::onIoThread())
            throw std::logic_error("a handler was called on an I/O thread");
        if (route.access != Access::Public)
            ctx.authenticate();
        if (!ctx.supportSessionId.isEmpty() && !reachableInSupportSession(route))
            throw HttpError(403, QStringLiteral("U sesiji podrške ova radnja nije dostupna; obavlja je korisnik sa svojom prijavom."));
        if (route.access == Access::Firm)
            ctx.selectFirm(true);
        else if (route.access == Access::FirmAnyYear)
            ctx.selectFirm(false);
        // Before anything parses the body: a parsed value costs many times its bytes, so a body of
        // many small ones (objects, or one long array of numbers) is refused while it is still bytes.
        const qsizetype mostObjects = route.options.maxBodyObjects > 0 ? route.options.maxBodyObjects : std::numeric_limits<qsizetype>::max();
        const qsizetype mostValues = mostBodyValues(server.settings(), route.options);
        const JsonCounts counted = parsedIntoValues(request) ? jsonCounts(request.body(), mostObjects, mostValues) : JsonCounts{};
        if (counted.containers > mostObjects)
            throw HttpError(413, QStringLiteral("Zahtev ima previše elemenata (najviše %1).").arg(mostObjects));
        if (counted.values > mostValues)
            throw HttpError(413, QStringLiteral("Zahtev ima previše vrednosti (najviše %1).").arg(mostValues));
        return route.handler(ctx);
    } catch (const HttpError& e) {
        return Reply::error(e.status(), e.detail(), e.reason());
    } catch (const std::exception& e) {
        // The detail of an unexpected failure stays in the server's log, not in the reply.
        qWarning("zuv_server: %s %s failed: %s", route.method.constData(), qPrintable(route.path), e.what());
        return Reply::error(500, QStringLiteral("Greška servera."));
    }
}

} // namespace zuv::appserver
