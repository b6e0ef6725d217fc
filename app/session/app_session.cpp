/*
 * Answers for a signed-in session which firm and server it works on and what its operator may do,
 * and turns it into window JSON and back. Firm details go through identityValue, where the
 * ZuvFirmIdentity row for the token and firm outranks the stored copy. currentFirmAccess picks the
 * access entry of the stored firm on the work server, and the operator, support and local database
 * answers build on it. The JSON readers throw an AppError naming the bad key, so callers never get
 * a half-read session; a required key has to be added to writer and reader together.
 */
#include "app/session/app_session.h"

#include "app/session/zuv_firm_identity.h"
#include "platform/app_error.h"
#include "platform/zuv_json_number.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>

#include <limits>

namespace zuv {
namespace {

const QString kBadWindowJson = QStringLiteral("Neispravni podaci sesije prozora: ");

QString trimOneSlashRun(const QString& url)
{
    QString out = url;
    while (out.endsWith(QLatin1Char('/')))
        out.chop(1);
    return out;
}

// Gives the first value that isn't blank, trimmed. The fallback is returned as it stands, so "-"
// appears when all the values are blank.
QString firstNonEmpty(std::initializer_list<QString> values, const QString& fallback)
{
    for (const QString& v : values) {
        const QString t = v.trimmed();
        if (!t.isEmpty())
            return t;
    }
    return fallback;
}

// Strict readers for the window JSON: a missing or mistyped key fails the whole read.
struct Reader
{
    // A reference, not a copy: the object read must outlive the Reader.
    const QJsonObject& json;

    // Only a missing key fails here. A JSON null passes, and the typed readers below then refuse
    // it because it has the wrong type.
    QJsonValue need(const char* key) const
    {
        const QJsonValue v = json.value(QLatin1String(key));
        if (v.isUndefined())
            throw AppError(kBadWindowJson + QLatin1String(key));
        return v;
    }
    QString text(const char* key) const
    {
        const QJsonValue v = need(key);
        if (!v.isString())
            throw AppError(kBadWindowJson + QLatin1String(key));
        return v.toString();
    }
    // Missing and null both give an empty string, but a value of another type still fails.
    QString optionalText(const char* key) const
    {
        const QJsonValue v = json.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return {};
        if (!v.isString())
            throw AppError(kBadWindowJson + QLatin1String(key));
        return v.toString();
    }
    bool flag(const char* key) const
    {
        const QJsonValue v = need(key);
        if (!v.isBool())
            throw AppError(kBadWindowJson + QLatin1String(key));
        return v.toBool();
    }
    int integer(const char* key) const
    {
        const std::optional<qint64> v = zuvJsonInteger(need(key));
        // The range is checked before the cast, so 2147483648 is refused instead of wrapping to a
        // negative number.
        if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())
            throw AppError(kBadWindowJson + QLatin1String(key));
        return int(*v);
    }
    QJsonArray array(const char* key) const
    {
        const QJsonValue v = need(key);
        if (!v.isArray())
            throw AppError(kBadWindowJson + QLatin1String(key));
        return v.toArray();
    }
    QStringList texts(const char* key) const { return textList(array(key), key); }

    // The key serves only to name the failing field. One element that isn't a string fails the
    // whole list, so no shortened list gets through.
    static QStringList textList(const QJsonArray& array, const char* key)
    {
        QStringList out;
        for (const QJsonValue& v : array) {
            if (!v.isString())
                throw AppError(kBadWindowJson + QLatin1String(key));
            out.append(v.toString());
        }
        return out;
    }
};

// Keeps the first of equal texts and the order of the rest: b, a, b gives b, a.
QStringList uniqueInOrder(const QStringList& list)
{
    QStringList out;
    for (const QString& s : list) {
        if (!out.contains(s))
            out.append(s);
    }
    return out;
}

// The row is looked up at every call, so a session shows a changed name without being rebuilt.
QString identityValue(const AppSession& s, const char* key, const QString& stored)
{
    const QHash<QString, QString> row = ZuvFirmIdentity::row(s.token, s.storedFirmId);
    const auto it = row.constFind(QLatin1String(key));
    // A key present in the row wins even when its value is empty; the stored value stands in only
    // when the key is absent.
    return it == row.constEnd() ? stored : *it;
}

// The common gate of the seven e-invoice rights: the operator needs the letter "e", the firm must
// not be read-only, and the right's own flag must be set.
bool rightWith(const AppSession& s, bool field)
{
    return s.operApl.contains(QLatin1Char('e')) && !s.firmReadOnly && field;
}

} // namespace

// The prefix is recognised in any letter case and then kept as it was, so "bearer abc" comes back
// unchanged and "abc" becomes "Bearer abc".
QString bearerForm(const QString& token)
{
    return token.toLower().startsWith(QLatin1String("bearer ")) ? token : QStringLiteral("Bearer ") + token;
}

// Returns the claims, the second dot-separated piece of the token, as an object. A token of
// another shape, bad base64 or JSON that isn't an object gives nullopt rather than an exception,
// so callers need a fallback.
std::optional<QJsonObject> tokenPayload(const QString& token)
{
    static const QRegularExpression prefix(QStringLiteral("^bearer\\s+"), QRegularExpression::CaseInsensitiveOption);
    QString bare = token;
    bare.remove(prefix);
    const QStringList pieces = bare.split(QLatin1Char('.'));
    if (pieces.size() < 2)
        return std::nullopt;
    QByteArray payload = pieces[1].toLatin1();
    // Tokens leave out the base64 padding. A piece of 10 characters gets two "=" to reach 12.
    while (payload.size() % 4 != 0)
        payload.append('=');
    // Aborting on errors matters: by default Qt skips invalid characters and would decode a
    // damaged piece to other bytes.
    auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(decoded.decoded);
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

// The environment variable replaces the built-in address; unset or blank means the built-in one.
// The result has no trailing slash, which the comparison in localDataIdentity counts on.
QString centralServerUrl()
{
    const QString configured = qEnvironmentVariable("ZUV_CENTRAL_SERVER_URL").trimmed();
    return trimOneSlashRun(configured.isEmpty() ? QStringLiteral("https://api.zuvweb.rs") : configured);
}

// Names the firm's local data. On the central server the firm id is enough; on any other server
// the owner is put in front, so owner "00123" with local number "004" gives "00123_004" and can't
// collide with another owner's "004". Ids of the wrong form throw, so no data is filed under a
// doubtful name.
QString localDataIdentity(const QString& firmId, const QString& localNumber, const QString& ownerId,
                          const QString& serverUrl)
{
    static const QRegularExpression fiveDigits(QStringLiteral("^\\d{5}$"));
    static const QRegularExpression threeDigits(QStringLiteral("^\\d{3}$"));
    const QUrl url(serverUrl.trimmed());
    const QUrl central(centralServerUrl());
    // Either the addresses are equal apart from trailing slashes, or it is https on the central
    // host and port 443. An address without a port counts as 443, and a path after the host makes
    // no difference in the second test.
    const bool onCentral = trimOneSlashRun(serverUrl.trimmed()) == centralServerUrl()
        || (url.scheme() == QLatin1String("https") && url.host() == central.host() && url.port(443) == 443);
    if (onCentral) {
        if (!fiveDigits.match(firmId).hasMatch())
            throw AppError(QStringLiteral("Neispravna centralna oznaka firme."));
        return firmId;
    }
    // The number "000" has the right form but is refused as a local number.
    if (!fiveDigits.match(ownerId).hasMatch() || !threeDigits.match(localNumber).hasMatch()
        || localNumber == QLatin1String("000"))
        throw AppError(QStringLiteral("Server nije potvrdio vlasnika i lokalnu oznaku firme."));
    return ownerId + QLatin1Char('_') + localNumber;
}

// AppFirmAccess

QString AppFirmAccess::shownFirmId() const
{
    // The route's local number is preferred for display; a missing one reads as an empty string
    // and leaves the firm id.
    const QString local = serverRoute.value(QStringLiteral("local_number")).toString();
    return local.isEmpty() ? firmId : local;
}

// Gives a copy bound to the confirmed address and leaves this entry as it was. An omitted apl or
// read-only flag keeps its present value.
AppFirmAccess AppFirmAccess::atConfirmedServer(const QString& confirmedUrl, const std::optional<QString>& newApl,
                                               std::optional<bool> newReadOnly) const
{
    // Called for its exception only, the result isn't used: an entry that could have no local data
    // identity on that server is refused before the copy is made.
    localDataIdentity(firmId, serverRoute.value(QStringLiteral("local_number")).toString(), ownerId, confirmedUrl);
    AppFirmAccess copy = *this;
    copy.url = confirmedUrl;
    if (newApl)
        copy.apl = *newApl;
    if (newReadOnly)
        copy.readOnly = *newReadOnly;
    // The address is kept in two places, url and the route, and both must say the same.
    copy.serverRoute.insert(QStringLiteral("effective_url"), confirmedUrl);
    return copy;
}

QJsonObject AppFirmAccess::toWindowJson() const
{
    return QJsonObject{{"serverRoute", QJsonObject::fromVariantMap(serverRoute)},
                       {"firmId", firmId},
                       {"externalAccess", externalAccess},
                       {"effectiveOperId", effectiveOperId},
                       {"externalLinkId", externalLinkId},
                       {"ownerId", ownerId},
                       {"naziv", naziv},
                       {"pib", pib},
                       {"url", url},
                       {"apl", apl},
                       {"readOnly", readOnly},
                       {"eracAcceptReject", eracAcceptReject},
                       {"eracStorno", eracStorno},
                       {"eracPoveziArtikle", eracPoveziArtikle},
                       {"eracKontiraj", eracKontiraj},
                       {"eracKnjiziRobno", eracKnjiziRobno},
                       {"eracUlazniPdv", eracUlazniPdv},
                       {"eracSaglasnostUmanjenje", eracSaglasnostUmanjenje}};
}

// Reads back what toWindowJson writes. The rest of the fields are required with their exact type;
// an entry without them fails as a whole.
AppFirmAccess AppFirmAccess::fromWindowJson(const QJsonObject& json)
{
    const Reader r{json};
    AppFirmAccess a;
    // The one lenient field: a missing route, or one that isn't an object, becomes an empty map,
    // and shownFirmId then falls back to the firm id.
    const QJsonValue route = json.value(QLatin1String("serverRoute"));
    a.serverRoute = route.isObject() ? route.toObject().toVariantMap() : QVariantMap();
    a.firmId = r.text("firmId");
    a.externalAccess = r.flag("externalAccess");
    a.effectiveOperId = r.text("effectiveOperId");
    a.externalLinkId = r.text("externalLinkId");
    a.ownerId = r.text("ownerId");
    a.naziv = r.text("naziv");
    a.pib = r.text("pib");
    a.url = r.text("url");
    a.apl = r.text("apl");
    a.readOnly = r.flag("readOnly");
    a.eracAcceptReject = r.flag("eracAcceptReject");
    a.eracStorno = r.flag("eracStorno");
    a.eracPoveziArtikle = r.flag("eracPoveziArtikle");
    a.eracKontiraj = r.flag("eracKontiraj");
    a.eracKnjiziRobno = r.flag("eracKnjiziRobno");
    a.eracUlazniPdv = r.flag("eracUlazniPdv");
    a.eracSaglasnostUmanjenje = r.flag("eracSaglasnostUmanjenje");
    return a;
}

// AppSession: derived values

QString AppSession::bearerToken() const { return bearerForm(token); }

// For display only: with neither address set it gives "-", which isn't an address to connect to.
QString AppSession::displayWorkServerUrl() const
{
    return firstNonEmpty({workServerUrl, masterServerUrl}, QStringLiteral("-"));
}

// A session without a business year shows the current calendar year; posGod itself stays empty.
QString AppSession::displayPosGod() const
{
    return firstNonEmpty({posGod}, QString::number(QDate::currentDate().year()));
}

// Code that needs the firm's details should use these accessors and not the stored fields, which
// may be older than the identity row.
QString AppSession::firmName() const { return identityValue(*this, "naziv", storedFirmName); }
QString AppSession::firmPib() const { return identityValue(*this, "pib", storedFirmPib); }
QString AppSession::firmMb() const { return identityValue(*this, "mb", storedFirmMb); }
QString AppSession::firmJbkjs() const { return identityValue(*this, "jbkjs", storedFirmJbkjs); }
QString AppSession::firmAdresa() const { return identityValue(*this, "adresa", storedFirmAdresa); }
QString AppSession::firmMesto() const { return identityValue(*this, "mesto", storedFirmMesto); }
QString AppSession::firmTel() const { return identityValue(*this, "tel", storedFirmTel); }
QString AppSession::firmEmail() const { return identityValue(*this, "email", storedFirmEmail); }
QString AppSession::firmWeb() const { return identityValue(*this, "web", storedFirmWeb); }

// The name is tried first, then the firm id, so a nameless firm can still be told apart in the
// display.
QString AppSession::displayFirmName() const { return firstNonEmpty({firmName(), storedFirmId}, QStringLiteral("-")); }
QString AppSession::displayFirmPib() const { return firstNonEmpty({firmPib()}, QStringLiteral("-")); }
QString AppSession::displayUserName() const
{
    return firstNonEmpty({userNaziv, iniUserName, userName}, QStringLiteral("-"));
}
QString AppSession::displayUserPib() const { return firstNonEmpty({userPib}, QStringLiteral("-")); }
QString AppSession::displayOperName() const { return firstNonEmpty({operNaziv, operId}, QStringLiteral("-")); }
QString AppSession::displayOperEmail() const { return firstNonEmpty({operEmail}, QStringLiteral("-")); }

// Finds the entry by firm and server together, since the same firm id may be listed for more than
// one server. The first match wins; nullopt means the session's firm isn't in the list for this
// server.
std::optional<AppFirmAccess> AppSession::currentFirmAccess() const
{
    const QString work = trimOneSlashRun(workServerUrl);
    for (const AppFirmAccess& a : accessibleFirms) {
        // An entry without an address of its own belongs to the master server.
        const QString url = trimOneSlashRun(a.url.isEmpty() ? masterServerUrl : a.url);
        if (a.firmId == storedFirmId && url == work)
            return a;
    }
    return std::nullopt;
}

bool AppSession::externalAccess() const
{
    const auto current = currentFirmAccess();
    return current && current->externalAccess;
}

// Work for a linked firm may run under another operator's id. Without a matching entry, or with a
// blank id in it, the session's own operator stands.
QString AppSession::effectiveOperId() const
{
    const auto current = currentFirmAccess();
    const QString effective = current ? current->effectiveOperId.trimmed() : QString();
    return effective.isEmpty() ? operId : effective;
}

// Three things must hold together: the user id "00000", a matching access entry, and a link id
// that starts with "support:". Without an entry the answer is no.
bool AppSession::supportAccess() const
{
    const auto current = currentFirmAccess();
    return userId == QLatin1String("00000") && current && current->externalLinkId.startsWith(QLatin1String("support:"));
}

// Under support access the permissions are those of the operator who granted it, named by a claim
// in the token. Ordinary sessions never look at the claim, and a support token without it falls
// back to the effective operator.
QString AppSession::permissionOperId() const
{
    if (!supportAccess())
        return effectiveOperId();
    const auto payload = tokenPayload(token);
    if (!payload || !payload->contains(QLatin1String("support_grantor_oper_id")))
        return effectiveOperId();
    const QJsonValue v = payload->value(QLatin1String("support_grantor_oper_id"));
    // The claim may be text or a number; a number such as 17 becomes "17", because operator ids
    // are handled as text here.
    return v.isString() ? v.toString() : QString::number(v.toInteger());
}

// The matching entry gives its local number, or its firm id when the route has none. With no match
// the stored firm id is shown.
QString AppSession::shownFirmId() const
{
    const QString work = trimOneSlashRun(workServerUrl);
    for (const AppFirmAccess& a : accessibleFirms) {
        if (a.firmId == storedFirmId && trimOneSlashRun(a.url) == work)
            return a.shownFirmId();
    }
    return storedFirmId;
}

// Without a matching entry the owner is empty, which the central server's rule doesn't need, but
// on any other server localDataIdentity then throws. Callers must be ready for that.
QString AppSession::localDatabaseIdentity() const
{
    const auto current = currentFirmAccess();
    return localDataIdentity(storedFirmId, current ? current->shownFirmId() : storedFirmId,
                             current ? current->ownerId : QString(), workServerUrl);
}

// Gives a list for choosing a firm: blank ids are dropped, of equal ids the first stays, and the
// session's own firm is added at the end when it isn't listed.
QList<AppFirmAccess> AppSession::accessibleFirmsWithCurrent() const
{
    QList<AppFirmAccess> out;
    QStringList taken;
    for (const AppFirmAccess& a : accessibleFirms) {
        // Ids are compared trimmed, but the entry goes out as it came, so "00123 " and "00123"
        // count as one firm and the first keeps its spelling.
        const QString id = a.firmId.trimmed();
        if (id.isEmpty() || taken.contains(id))
            continue;
        taken.append(id);
        out.append(a);
    }
    const QString own = storedFirmId.trimmed();
    if (own.isEmpty() || taken.contains(own))
        return out;
    const auto current = currentFirmAccess();
    AppFirmAccess a;
    // The missing entry is built from the session's own rights, so choosing it keeps the same
    // operator letters, read-only state and e-invoice flags.
    a.firmId = storedFirmId;
    a.externalAccess = externalAccess();
    a.effectiveOperId = effectiveOperId();
    a.externalLinkId = current ? current->externalLinkId : QString();
    a.ownerId = current ? current->ownerId : QString();
    a.naziv = firmName();
    a.pib = firmPib();
    a.url = workServerUrl;
    a.apl = operApl;
    a.readOnly = firmReadOnly;
    a.eracAcceptReject = eracCanAcceptReject;
    a.eracStorno = eracCanStorno;
    a.eracPoveziArtikle = eracCanPoveziArtikle;
    a.eracKontiraj = eracCanKontiraj;
    a.eracKnjiziRobno = eracCanKnjiziRobno;
    a.eracUlazniPdv = eracCanUlazniPdv;
    a.eracSaglasnostUmanjenje = eracCanSaglasnostUmanjenje;
    out.append(a);
    return out;
}

// Letter case matters: "R" and "r" are separate rights, as are "F" and "f".
bool AppSession::allowsApplication(const QString& letter) const
{
    // The list also turns away an empty text, which contains() would find in any operApl, and
    // longer texts such as "RF".
    static const QStringList kLetters = {"R", "F", "K", "Z", "r", "f", "e", "o", "x"};
    return kLetters.contains(letter) && operApl.contains(letter);
}

bool AppSession::canWriteApplication() const { return allowsApplication(QStringLiteral("K")) && !firmReadOnly; }
// The four applications, and the two lower-case rights "r" and "f" below, also need a year
// database; the letters alone aren't enough.
bool AppSession::canUseRobnoApp() const { return hasYearDatabase && operApl.contains(QLatin1Char('R')); }
bool AppSession::canUseFinansijskoApp() const { return hasYearDatabase && operApl.contains(QLatin1Char('F')); }
bool AppSession::canUseKasaApp() const { return hasYearDatabase && allowsApplication(QStringLiteral("K")); }
bool AppSession::canUseZaradeApp() const { return hasYearDatabase && allowsApplication(QStringLiteral("Z")); }
bool AppSession::canUseRobno() const { return hasYearDatabase && operApl.contains(QLatin1Char('r')); }
bool AppSession::canUseFinansijsko() const { return hasYearDatabase && operApl.contains(QLatin1Char('f')); }
// The rights "e", "o" and "x" don't depend on the year database, so they hold in a year that has
// none.
bool AppSession::canUseEracuni() const { return operApl.contains(QLatin1Char('e')); }
bool AppSession::canUseEotpremnice() const { return operApl.contains(QLatin1Char('o')); }
bool AppSession::canUseFiskalni() const { return operApl.contains(QLatin1Char('x')); }
bool AppSession::canAcceptRejectErac() const { return rightWith(*this, eracCanAcceptReject); }
bool AppSession::canStornoErac() const { return rightWith(*this, eracCanStorno); }
bool AppSession::canPoveziArtikleErac() const { return rightWith(*this, eracCanPoveziArtikle); }
bool AppSession::canKontirajErac() const { return rightWith(*this, eracCanKontiraj); }
bool AppSession::canKnjiziRobnoErac() const { return rightWith(*this, eracCanKnjiziRobno); }
bool AppSession::canObracunUlazniPdvErac() const { return rightWith(*this, eracCanUlazniPdv); }
bool AppSession::canSaglasnostUmanjenjeErac() const { return rightWith(*this, eracCanSaglasnostUmanjenje); }

// Builds the session for another year and, if given, another firm or server. Omitted changes keep
// the present values; fields not named here, such as the access list and the e-invoice flags, come
// over with the plain copy.
AppSession AppSession::copyWith(const QString& year, const Changes& c) const
{
    AppSession s = *this;
    s.posGod = year;
    s.storedFirmId = c.firmId.value_or(storedFirmId);
    s.firmReadOnly = c.firmReadOnly.value_or(firmReadOnly);
    s.operApl = c.operApl.value_or(operApl);
    s.workServerUrl = c.workServerUrl.value_or(workServerUrl);
    // The accessors run on this session, not on s, so they look up the identity row under the old
    // firm id. Their results become the copy's stored values, which count when ZuvFirmIdentity has
    // no value under the new id.
    s.storedFirmName = c.firmName.value_or(firmName());
    s.storedFirmPib = c.firmPib.value_or(firmPib());
    s.storedFirmMb = firmMb();
    s.storedFirmJbkjs = firmJbkjs();
    s.storedFirmAdresa = firmAdresa();
    s.storedFirmMesto = firmMesto();
    s.storedFirmTel = firmTel();
    s.storedFirmEmail = firmEmail();
    s.storedFirmWeb = firmWeb();
    return s;
}

// Puts the firm's details into the identity store under the token and firm. The values come from
// the accessors, so what a row already holds is passed back unchanged and only its missing keys
// are filled from the stored copy.
void AppSession::registerFirmIdentity() const
{
    ZuvFirmIdentity::update(token, storedFirmId,
                            QVariantMap{{"naziv", firmName()}, {"pib", firmPib()}, {"mb", firmMb()},
                                        {"jbkjs", firmJbkjs()}, {"adresa", firmAdresa()}, {"mesto", firmMesto()},
                                        {"tel", firmTel()}, {"email", firmEmail()}, {"web", firmWeb()}});
}

// Writes the state that fromWindowJson needs. Keys must match that reader exactly, for most of
// them are required there.
QJsonObject AppSession::toWindowJson() const
{
    QJsonObject packages;
    for (auto it = zevaTipoviPakovanjaByAkciza.constBegin(); it != zevaTipoviPakovanjaByAkciza.constEnd(); ++it)
        packages.insert(it.key(), QJsonArray::fromStringList(it.value()));
    QJsonArray firms;
    for (const AppFirmAccess& a : accessibleFirms)
        firms.append(a.toWindowJson());
    // Firm details are written through the accessors, so the reader's stored copy starts with the
    // values in force now. The keys say "firmId" and "firmName" while the fields are storedFirmId
    // and storedFirmName.
    return QJsonObject{
        {"registrationId", registrationId},
        {"userName", userName},
        {"userId", userId},
        {"operId", operId},
        {"token", token},
        {"masterToken", masterToken ? QJsonValue(*masterToken) : QJsonValue(QJsonValue::Null)},
        {"apiNvx", apiNvx},
        {"deviceId", deviceId},
        {"deviceName", deviceName},
        {"devicePlatform", devicePlatform},
        {"userNaziv", userNaziv},
        {"userPib", userPib},
        {"operNaziv", operNaziv},
        {"operEmail", operEmail},
        {"operApl", operApl},
        {"firmReadOnly", firmReadOnly},
        {"eracCanAcceptReject", eracCanAcceptReject},
        {"eracCanStorno", eracCanStorno},
        {"eracCanPoveziArtikle", eracCanPoveziArtikle},
        {"eracCanKontiraj", eracCanKontiraj},
        {"eracCanKnjiziRobno", eracCanKnjiziRobno},
        {"eracCanUlazniPdv", eracCanUlazniPdv},
        {"eracCanSaglasnostUmanjenje", eracCanSaglasnostUmanjenje},
        {"masterServerUrl", masterServerUrl},
        {"workServerUrl", workServerUrl},
        {"serverName", serverName},
        {"iniUserName", iniUserName},
        {"zevaXmlDir", zevaXmlDir},
        {"eracXmlDir", eracXmlDir},
        {"zuvEracDir", zuvEracDir},
        {"zevaDraftXmlDir", zevaDraftXmlDir},
        {"eracDraftXmlDir", eracDraftXmlDir},
        {"zevaAutoSyncSeconds", zevaAutoSyncSeconds},
        {"sifSyncSeconds", sifSyncSeconds},
        {"zevaJediniceMere", QJsonArray::fromStringList(zevaJediniceMere)},
        {"zevaAkcizneKategorije", QJsonArray::fromStringList(zevaAkcizneKategorije)},
        {"zevaTipoviPakovanjaByAkciza", packages},
        {"zevaAkcizeSaSifromRobneMarke", QJsonArray::fromStringList(zevaAkcizeSaSifromRobneMarke)},
        {"firmId", storedFirmId},
        {"firmName", firmName()},
        {"firmPib", firmPib()},
        {"firmMb", firmMb()},
        {"firmJbkjs", firmJbkjs()},
        {"firmAdresa", firmAdresa()},
        {"firmMesto", firmMesto()},
        {"firmTel", firmTel()},
        {"firmEmail", firmEmail()},
        {"firmWeb", firmWeb()},
        {"accessibleFirms", firms},
        {"posGod", posGod},
        {"hasYearDatabase", hasYearDatabase},
        {"availableYears", QJsonArray::fromStringList(availableYears)},
    };
}

// Rebuilds a session from window JSON. It fills a local object and returns it only at the end, so
// a bad key anywhere throws and leaves the caller nothing partial. The identity store isn't
// touched; registerFirmIdentity is a separate step.
AppSession AppSession::fromWindowJson(const QJsonObject& json)
{
    const Reader r{json};
    AppSession s;
    // May be absent, unlike the keys after it; an empty text then stands for it.
    s.registrationId = r.optionalText("registrationId");
    s.userName = r.text("userName");
    s.userId = r.text("userId");
    s.operId = r.text("operId");
    s.token = r.text("token");
    // Missing and null both leave the optional unset, which is kept apart from an empty token; any
    // type other than a string fails.
    const QJsonValue master = json.value(QLatin1String("masterToken"));
    if (master.isString())
        s.masterToken = master.toString();
    else if (!master.isUndefined() && !master.isNull())
        throw AppError(kBadWindowJson + QLatin1String("masterToken"));
    s.apiNvx = r.text("apiNvx");
    s.deviceId = r.text("deviceId");
    s.deviceName = r.text("deviceName");
    s.devicePlatform = r.text("devicePlatform");
    s.userNaziv = r.text("userNaziv");
    s.userPib = r.text("userPib");
    s.operNaziv = r.text("operNaziv");
    s.operEmail = r.text("operEmail");
    s.operApl = r.text("operApl");
    s.firmReadOnly = r.flag("firmReadOnly");
    s.eracCanAcceptReject = r.flag("eracCanAcceptReject");
    s.eracCanStorno = r.flag("eracCanStorno");
    s.eracCanPoveziArtikle = r.flag("eracCanPoveziArtikle");
    s.eracCanKontiraj = r.flag("eracCanKontiraj");
    s.eracCanKnjiziRobno = r.flag("eracCanKnjiziRobno");
    s.eracCanUlazniPdv = r.flag("eracCanUlazniPdv");
    s.eracCanSaglasnostUmanjenje = r.flag("eracCanSaglasnostUmanjenje");
    s.masterServerUrl = r.text("masterServerUrl");
    s.workServerUrl = r.text("workServerUrl");
    s.serverName = r.text("serverName");
    s.iniUserName = r.text("iniUserName");
    s.zevaXmlDir = r.text("zevaXmlDir");
    s.eracXmlDir = r.text("eracXmlDir");
    s.zuvEracDir = r.text("zuvEracDir");
    s.zevaDraftXmlDir = r.text("zevaDraftXmlDir");
    s.eracDraftXmlDir = r.text("eracDraftXmlDir");
    s.zevaAutoSyncSeconds = r.integer("zevaAutoSyncSeconds");
    s.sifSyncSeconds = r.integer("sifSyncSeconds");
    s.zevaJediniceMere = r.texts("zevaJediniceMere");
    s.zevaAkcizneKategorije = r.texts("zevaAkcizneKategorije");
    // Must be present as an object, though it may be empty. Its values must be lists of texts, and
    // a bad one is reported under the outer key, not under its own.
    const QJsonValue packages = r.need("zevaTipoviPakovanjaByAkciza");
    if (!packages.isObject())
        throw AppError(kBadWindowJson + QLatin1String("zevaTipoviPakovanjaByAkciza"));
    const QJsonObject packageObject = packages.toObject();
    for (auto it = packageObject.constBegin(); it != packageObject.constEnd(); ++it) {
        if (!it->isArray())
            throw AppError(kBadWindowJson + QLatin1String("zevaTipoviPakovanjaByAkciza"));
        s.zevaTipoviPakovanjaByAkciza.insert(it.key(), Reader::textList(it->toArray(), "zevaTipoviPakovanjaByAkciza"));
    }
    // Repeats are dropped here, while the other lists are taken as they come.
    s.zevaAkcizeSaSifromRobneMarke = uniqueInOrder(r.texts("zevaAkcizeSaSifromRobneMarke"));
    s.storedFirmId = r.text("firmId");
    s.storedFirmName = r.text("firmName");
    s.storedFirmPib = r.text("firmPib");
    s.storedFirmMb = r.text("firmMb");
    s.storedFirmJbkjs = r.text("firmJbkjs");
    s.storedFirmAdresa = r.text("firmAdresa");
    s.storedFirmMesto = r.text("firmMesto");
    s.storedFirmTel = r.text("firmTel");
    s.storedFirmEmail = r.text("firmEmail");
    // The only firm detail that may be missing or null; the others fail the read.
    s.storedFirmWeb = r.optionalText("firmWeb");
    // An empty list is accepted, but one bad entry fails the whole session, with the message
    // naming either this key or the entry's own.
    for (const QJsonValue& v : r.array("accessibleFirms")) {
        if (!v.isObject())
            throw AppError(kBadWindowJson + QLatin1String("accessibleFirms"));
        s.accessibleFirms.append(AppFirmAccess::fromWindowJson(v.toObject()));
    }
    s.posGod = r.text("posGod");
    s.hasYearDatabase = r.flag("hasYearDatabase");
    s.availableYears = r.texts("availableYears");
    return s;
}

} // namespace zuv
