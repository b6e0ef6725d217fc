/*
 * Turns each code-list, storage and firm-access operation into a request run through runAsync, and
 * its reply into a JSON object, or nothing for a save, with failures carried by the returned
 * future. Reads are mostly judged by fixedTextCheck, row saves and deletes by writeCheck, and
 * article details by their own method. Where a code must have the firm's form, the code rules are
 * consulted before the request, so an error there means that nothing was sent. The tasks work on
 * copies of the client and of the arguments and do not depend on the caller's objects.
 */
#include "app/server/sifarnici_api_client.h"

#include "platform/zuv_async.h"
#include "app/server/zuv_code_rules.h"
#include "app/server/zuv_permission_cache.h"

#include <QJsonDocument>
#include <QUuid>

namespace zuv::server {

namespace {

// Writes judged by status, plus the one refusal a server may send with 200: {ok: false}.
void writeCheck(const HttpResponse& r, const QString& label)
{
    // The status is judged before the body, so a 404 is reported with its number and the server's
    // detail and never reaches the `ok` test below.
    ApiClient::statusOnlyCheck(r, label);
    // A 2xx reply with no body, or only whitespace, counts as success.
    if (r.body.trimmed().isEmpty())
        return;
    QJsonValue v;
    try {
        v = ApiClient::decode(r.body);
    } catch (const ReplyFormatError&) {
        return; // a 2xx reply without JSON carries no refusal
    }
    // toObject() gives an empty object for an array or a plain value; those, and objects without
    // `ok`, count as success.
    const QJsonObject o = v.toObject();
    if (!v.isObject() || !o.contains(QStringLiteral("ok")))
        return;
    // Once `ok` is present only the boolean true confirms the write: false, null, 1 and "true" all
    // lead to the error below.
    const QJsonValue ok = o.value(QStringLiteral("ok"));
    if (ok.isBool() && ok.toBool())
        return;
    QString text;
    // `detail` wins over `message`, but a null or blank one is passed over: {"ok":false,"detail":"
    // ","message":"x"} reports "x".
    for (const char* key : {"detail", "message"}) {
        const QJsonValue value = o.value(QLatin1StringView(key));
        if (!value.isUndefined() && !value.isNull() && !ApiClient::valueText(value).trimmed().isEmpty()) {
            text = ApiClient::valueText(value);
            break;
        }
    }
    // A bare {"ok":false} still needs a text to show, so the label, which callers set to the
    // request path, names the operation that failed.
    if (text.isEmpty())
        text = label + QStringLiteral(": server nije potvrdio izmenu (ok=false).");
    throw ApiRequestError(text);
}

} // namespace

// The inherited constructor takes only the address and leaves the rules source
// default-constructed; operations that format no code work with either.
SifarniciApiClient::SifarniciApiClient(QString baseUrl, ZuvCodeRulesSource codeRules)
    : ApiClient(std::move(baseUrl))
    , m_codeRules(std::move(codeRules))
{}

QFuture<QJsonObject> SifarniciApiClient::postJson(const QString& path, const QString& token, const JsonFields& body) const
{
    // The task holds a copy of the client, so it stays valid if this object is destroyed first.
    // The methods below do the same; inside a [=] lambda non-static members must be called through
    // self, because an unqualified call would capture this.
    SifarniciApiClient self = *this;
    return runAsync([self, path, token, body] { return self.postJsonReply(path, token, body); });
}

QFuture<QJsonObject> SifarniciApiClient::sifarniciPermissions(const QString& firmId, const QString& posGod,
                                                              const QString& token) const
{
    SifarniciApiClient self = *this;
    // The key joins everything the rights depend on, so another token, firm or year never gets
    // these rights. Calls that overlap share one request, and a failed one is not kept, so the
    // next call asks again.
    return ZuvPermissionCache::load(ZuvPermissionCache::key(baseUrl(), token, firmId, posGod, QStringLiteral("sifarnici")),
                                    [self, firmId, posGod, token] { return self.fetchSifarniciPermissions(firmId, posGod, token); });
}

// Sends a request on each call and neither reads nor fills the cache; sifarniciPermissions passes
// it to the cache as the loader.
QFuture<QJsonObject> SifarniciApiClient::fetchSifarniciPermissions(const QString& firmId, const QString& posGod,
                                                                   const QString& token) const
{
    SifarniciApiClient self = *this;
    return runAsync([self, firmId, posGod, token] {
        return fixedTextCheck(self.request("GET", QStringLiteral("/sifarnici/permissions"),
                                           {{"firm_id", firmId}, {"pos_god", posGod}}, A, token, std::nullopt, 30),
                              QStringLiteral("/sifarnici/permissions"), QStringLiteral("Učitavanje prava šifarnika nije uspelo."));
    });
}

// The entity name goes out as the caller wrote it; only rowToSend and sifarniciCheckCode look it
// up, to learn which kind of code it has.
QFuture<QJsonObject> SifarniciApiClient::sifarniciList(const QString& entity, const QString& firmId, const QString& posGod,
                                                       const QString& token, const QString& parent, const QString& search) const
{
    SifarniciApiClient self = *this;
    return runAsync([=] {
        return fixedTextCheck(self.request("GET", QStringLiteral("/sifarnici/list"),
                                           {{"firm_id", firmId}, {"pos_god", posGod}, {"entity", entity},
                                            {"parent", parent}, {"search", search}},
                                           A, token, std::nullopt, 45),
                              QStringLiteral("/sifarnici/list"), QStringLiteral("Učitavanje šifarnika nije uspelo."));
    });
}

// Sends nothing of its own for the row and leaves the caller's object unchanged. With the default
// rules a new partner's "7" becomes "    7", while the same row with a key keeps "7".
QJsonObject SifarniciApiClient::rowToSend(const QString& entity, const QString& firmId, const QString& posGod,
                                          const QJsonObject& row, const QString& token, const SaveOptions& options) const
{
    QJsonObject copy = row;
    const auto kind = ZuvCodeRules::entityKind(entity);
    // The rules are asked for only when all four conditions hold, so a client without them can
    // still save a known row, an entity with no code kind, or a row whose `sifra` is missing or
    // not a string.
    if (!options.preserveSourceCode && kind && options.key.isEmpty() && row.value(QStringLiteral("sifra")).isString()) {
        // The path is passed as the asker, which ZuvCodeRulesMissing reports. A code that does not
        // fit the rules makes format() throw, and the save ends before its request.
        const ZuvCodeRules rules = m_codeRules.rules(token, baseUrl(), firmId, posGod, QStringLiteral("/sifarnici/save"));
        copy.insert(QStringLiteral("sifra"), rules.format(*kind, row.value(QStringLiteral("sifra")).toString()));
    }
    return copy;
}

QFuture<void> SifarniciApiClient::sifarniciSave(const QString& entity, const QString& firmId, const QString& posGod,
                                                const QJsonObject& row, const QString& token, const SaveOptions& options) const
{
    SifarniciApiClient self = *this;
    // The id is fixed once per call, before the task starts. Calling again without an id makes a
    // new one, which the server takes as a second save; a retry must therefore pass the first id
    // in the options.
    const QString requestId = options.requestId.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : options.requestId;
    return runAsync([=] {
        // rowToSend runs inside the task, so that an error from the code rules reaches the caller
        // through the future, like an error of the request.
        JsonFields body{{"entity", entity}, {"row", self.rowToSend(entity, firmId, posGod, row, token, options)},
                        {"key", options.key}, {"request_id", requestId}};
        // The two flags are sent only when set; otherwise the field is absent rather than false.
        if (options.nextPartnerCode)
            body.append({"next_partner_code", true});
        if (options.completePartnerJbkjs)
            body.append({"complete_partner_jbkjs", true});
        writeCheck(self.request("POST", QStringLiteral("/sifarnici/save"), {{"firm_id", firmId}, {"pos_god", posGod}},
                                J | A, token, orderedJson(body), 45),
                   QStringLiteral("/sifarnici/save"));
    });
}

// The key goes out exactly as given, with no formatting by the code rules, so a partner saved as
// "777" must be deleted by its stored code "  777".
QFuture<void> SifarniciApiClient::sifarniciDelete(const QString& entity, const QString& firmId, const QJsonObject& key,
                                                  const QString& posGod, const QString& token) const
{
    SifarniciApiClient self = *this;
    return runAsync([=] {
        writeCheck(self.request("DELETE", QStringLiteral("/sifarnici/delete"),
                                {{"firm_id", firmId}, {"pos_god", posGod}, {"entity", entity}}, J | A, token,
                                orderedJson({{"key", key}}), 45, true),
                   QStringLiteral("/sifarnici/delete"));
    });
}

// Formats the code as a save would before asking, so that a typed "777" is compared as the stored
// "  777". A code too long for its kind throws and no request is made.
QFuture<QJsonObject> SifarniciApiClient::sifarniciCheckCode(const QString& entity, const QString& firmId,
                                                            const QString& posGod, const QString& code,
                                                            const QString& token, const QString& parent) const
{
    SifarniciApiClient self = *this;
    return runAsync([=] {
        QString sent = code;
        // An entity without a code kind sends the code unchanged and needs no rules.
        if (const auto kind = ZuvCodeRules::entityKind(entity))
            sent = self.m_codeRules.rules(token, self.baseUrl(), firmId, posGod, QStringLiteral("/sifarnici/check-code"))
                       .format(*kind, code);
        return fixedTextCheck(self.request("GET", QStringLiteral("/sifarnici/check-code"),
                                           {{"firm_id", firmId}, {"pos_god", posGod}, {"entity", entity}, {"sifra", sent},
                                            {"parent", parent}},
                                           A, token, std::nullopt, 30),
                              QStringLiteral("/sifarnici/check-code"), QStringLiteral("Provera šifre nije uspela."));
    });
}

// The proposed code comes back in stored form, for instance "  301" for a partner.
QFuture<QJsonObject> SifarniciApiClient::sifarniciNextCode(const QString& entity, const QString& firmId,
                                                           const QString& posGod, const QString& token,
                                                           const QString& parent) const
{
    SifarniciApiClient self = *this;
    return runAsync([=] {
        return fixedTextCheck(self.request("GET", QStringLiteral("/sifarnici/next-code"),
                                           {{"firm_id", firmId}, {"pos_god", posGod}, {"entity", entity}, {"parent", parent}},
                                           A, token, std::nullopt, 30),
                              QStringLiteral("/sifarnici/next-code"), QStringLiteral("Predlog sledeće šifre nije uspeo."));
    });
}

// All arguments are strings, and `matbr` comes before `pib` while `racun` follows the year; a
// swapped pair compiles without a warning.
QFuture<QJsonObject> SifarniciApiClient::sifarniciPartnerExists(const QString& firmId, const QString& matbr,
                                                                const QString& pib, const QString& posGod,
                                                                const QString& racun, const QString& token) const
{
    SifarniciApiClient self = *this;
    return runAsync([=] {
        // Trimming turns a blank number into an empty one. The server needs at least one of the
        // three and answers 400 when all are empty.
        return fixedTextCheck(self.request("GET", QStringLiteral("/sifarnici/partner-exists"),
                                           {{"firm_id", firmId}, {"pos_god", posGod}, {"pib", pib.trimmed()},
                                            {"matbr", matbr.trimmed()}, {"racun", racun.trimmed()}},
                                           A, token, std::nullopt, 30),
                              QStringLiteral("/sifarnici/partner-exists"),
                              QStringLiteral("Provera postojećeg partnera nije uspela."));
    });
}

// The reply holds the firm's whole list of order kinds, each entry with a `zabranjen` flag for
// this operator, not just the forbidden ones.
QFuture<QJsonObject> SifarniciApiClient::vrsteNalogaZabraneList(const QString& firmId, const QString& operId,
                                                                const QString& posGod, const QString& token) const
{
    SifarniciApiClient self = *this;
    return runAsync([=] {
        return fixedTextCheck(self.request("GET", QStringLiteral("/sifarnici/vrste-naloga-zabrane"),
                                           {{"firm_id", firmId}, {"pos_god", posGod}, {"oper_id", operId}}, A, token,
                                           std::nullopt, 45),
                              QStringLiteral("/sifarnici/vrste-naloga-zabrane"),
                              QStringLiteral("Učitavanje zabrana vrsta naloga nije uspelo."));
    });
}

// The array is the operator's complete new set and replaces the stored one: an empty array lifts
// every ban.
QFuture<void> SifarniciApiClient::vrsteNalogaZabraneSave(const QString& firmId, const QString& operId,
                                                         const QString& posGod, const QString& token,
                                                         const QJsonArray& forbidden) const
{
    SifarniciApiClient self = *this;
    return runAsync([=] {
        // Called for its exception alone; the reply is dropped. Unlike writeCheck, this check also
        // fails a 2xx reply that lacks `ok`.
        fixedTextCheck(self.request("POST", QStringLiteral("/sifarnici/vrste-naloga-zabrane"),
                                    {{"firm_id", firmId}, {"pos_god", posGod}}, A | U, token,
                                    orderedJson({{"oper_id", operId}, {"zabranjeni", forbidden}}), 45),
                       QStringLiteral("/sifarnici/vrste-naloga-zabrane"),
                       QStringLiteral("Snimanje zabrana vrsta naloga nije uspelo."));
    });
}

// Works as vrsteNalogaZabraneList does, for warehouses; the save below uses the same path with
// POST.
QFuture<QJsonObject> SifarniciApiClient::magaciniZabraneList(const QString& firmId, const QString& operId,
                                                             const QString& posGod, const QString& token) const
{
    SifarniciApiClient self = *this;
    return runAsync([=] {
        return fixedTextCheck(self.request("GET", QStringLiteral("/sifarnici/magacini-zabrane"),
                                           {{"firm_id", firmId}, {"pos_god", posGod}, {"oper_id", operId}}, A, token,
                                           std::nullopt, 45),
                              QStringLiteral("/sifarnici/magacini-zabrane"),
                              QStringLiteral("Učitavanje zabrana magacina nije uspelo."));
    });
}

// Replaces the operator's whole set too. The codes are sent as given, without the code rules: the
// server takes "4" and keeps it as "   4".
QFuture<void> SifarniciApiClient::magaciniZabraneSave(const QString& firmId, const QString& operId,
                                                      const QString& posGod, const QString& token,
                                                      const QJsonArray& forbidden) const
{
    SifarniciApiClient self = *this;
    return runAsync([=] {
        fixedTextCheck(self.request("POST", QStringLiteral("/sifarnici/magacini-zabrane"),
                                    {{"firm_id", firmId}, {"pos_god", posGod}}, A | U, token,
                                    orderedJson({{"oper_id", operId}, {"zabranjeni", forbidden}}), 45),
                       QStringLiteral("/sifarnici/magacini-zabrane"), QStringLiteral("Snimanje zabrana magacina nije uspelo."));
    });
}

// An empty path lists the top of the group. Group and path are sent as they are, and the server
// answers 400 for a path such as "..".
QFuture<QJsonObject> SifarniciApiClient::storageList(const QString& firmId, const QString& group, const QString& path,
                                                     const QString& token) const
{
    SifarniciApiClient self = *this;
    return runAsync([=] {
        return fixedTextCheck(self.request("GET", QStringLiteral("/storage/list"),
                                           {{"firm_id", firmId}, {"group", group}, {"path", path}}, A, token,
                                           std::nullopt, 90),
                              QStringLiteral("/storage/list"), QStringLiteral("Sadržaj storage foldera nije moguće učitati."));
    });
}

QFuture<QJsonObject> SifarniciApiClient::storageUsage(const QString& firmId, const QString& token) const
{
    SifarniciApiClient self = *this;
    return runAsync([=] {
        return fixedTextCheck(self.request("GET", QStringLiteral("/storage/usage"), {{"firm_id", firmId}}, A, token,
                                           std::nullopt, 90),
                              QStringLiteral("/storage/usage"), QStringLiteral("Zauzeće prostora nije moguće učitati."));
    });
}

// Goes through postJson, so a refusal carries the server's text alone, without the path and status
// that the other calls put in front.
QFuture<QJsonObject> SifarniciApiClient::unlinkFirmAccess(const QString& firmId, const QString& token) const
{
    return postJson(QStringLiteral("/admin/firm-access/unlink"), token,
                    {{"firm_id", firmId.trimmed()}, {"comment", QString()}});
}

// One address serves both uses: without changes the details are read, with them they are saved. An
// empty object still counts as changes and is posted; only nullopt reads.
QFuture<QJsonObject> SifarniciApiClient::goodsDetails(const QString& code, const QString& firmId, const QString& posGod,
                                                      const QString& token, const std::optional<QJsonObject>& changes) const
{
    SifarniciApiClient self = *this;
    return runAsync([=] {
        HttpResponse r;
        if (changes) {
            // The insert overwrites any `code` inside the changes, so the article named in the
            // call is the one saved. The changes should carry the `revision` of the last read,
            // because the server refuses an outdated one.
            QJsonObject body = *changes;
            body.insert(QStringLiteral("code"), code);
            r = self.request("POST", QStringLiteral("/sifarnici/roba/details"), {{"firm_id", firmId}, {"pos_god", posGod}},
                             A | J, token, QJsonDocument(body).toJson(QJsonDocument::Compact), 45);
        } else {
            r = self.request("GET", QStringLiteral("/sifarnici/roba/details"),
                             {{"firm_id", firmId}, {"pos_god", posGod}, {"code", code}}, A | J, token, std::nullopt, 45);
        }
        // The error text is the server's own, without path or status, so it can be shown as it
        // stands.
        if (!isSuccess(r.status))
            throw ApiRequestError(responseErrorText(r));
        const QJsonValue v = decode(r.body);
        // For a reply that is not an object this lookup finds nothing, and a missing `ok` is no
        // boolean; both end in the fixed text below.
        const QJsonValue ok = v.toObject().value(QStringLiteral("ok"));
        if (v.isObject() && ok.isBool() && ok.toBool())
            return v.toObject();
        throw ApiRequestError(QStringLiteral("Podaci artikla nisu potvrđeni."));
    });
}

} // namespace zuv::server
