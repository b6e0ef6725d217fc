/*
 * Calls the server's /rob endpoints for orders, documents, items, reports and posting, and turns
 * the JSON replies into records. A typical call copies the api object into a closure, runs the
 * request there through runAsync, and passes the reply through acceptedObject, so a failed status
 * or a wrong shape reaches the caller as an exception in the future. Most writes go through
 * postOk, which also drops the cached order headers; processing, unposting and accepting a posting
 * do that themselves because they judge the reply differently. reportGet and reportPost stand
 * apart: they hand back the raw reply, and their caller must check the status.
 */
#include "goods/rob_api.h"

#include "goods/rob_report_decode.h"

#include "platform/app_error.h"

#include "app/local_db/sifarnik_repository.h"
#include "platform/zuv_async.h"
#include "app/server/zuv_code_rules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPromise>
#include <QUuid>

namespace zuv {

// Prefers the message of an AppError; the what() of another exception is read as UTF-8. The cast
// is tried on a pointer, so a different type gives null instead of a second exception.
QString robErrorText(const std::exception& e)
{
    QString text = dynamic_cast<const AppError*>(&e) ? static_cast<const AppError&>(e).message() : QString::fromUtf8(e.what());
    // The prefix is 11 characters long, space included: "Exception: Nema naloga" is shown as "Nema
    // naloga". It is cut once, and only at the start.
    if (text.startsWith(u"Exception: "))
        text = text.mid(11);
    return text;
}


using server::HttpClient;
using server::HttpRequest;
using server::HttpResponse;
using server::orderedJson;

namespace {

// Reads the reply's "rows" in the order the server sent them. Each row passes through
// lowerCaseRows first, so the fromJson functions can look up lower-case names.
template <typename Record>
QList<Record> recordsOf(const QJsonObject& reply)
{
    QList<Record> records;
    for (const QJsonObject& row : server::ApiClient::lowerCaseRows(reply.value(QStringLiteral("rows"))))
        records.append(Record::fromJson(row));
    return records;
}

// Puts the firm pair ahead of the call's own parameters. Unlike firmFields it does not merge: a
// firm_id repeated in rest would stand in the list twice.
ApiQuery withFirm(const QString& firmId, const QString& posGod, ApiQuery rest = {})
{
    ApiQuery q{{QStringLiteral("firm_id"), firmId}, {QStringLiteral("pos_god"), posGod}};
    q.append(rest);
    return q;
}

// A document is identified by these three values together. Deleting, processing and item calls all
// build on this key, so a change here reaches each of them.
JsonFields documentKeyFields(const RobDokument& d)
{
    return {{QStringLiteral("vrsta"), d.vrsta}, {QStringLiteral("sifoj"), d.sifoj}, {QStringLiteral("broj"), d.broj}};
}

} // namespace

// The rules source is kept for reportRequest, which prepares the body of the card and stock
// reports; the other calls do not consult it.
RobApi::RobApi(QString baseUrl, ZuvCodeRulesSource codeRules)
    : ApiClient(std::move(baseUrl))
    , m_codeRules(std::move(codeRules))
{}

// Looks for a "detail" in a JSON object and falls back to the raw body. {"detail":"Nalog je
// zatvoren"} gives just that sentence, a detail that is a list or an object goes through
// valueText, and {"detail":null} or a plain-text page comes back whole.
QString RobApi::errorText(const HttpResponse& reply)
{
    const QString body = QString::fromUtf8(reply.body);
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
    if (doc.isObject()) {
        const QJsonValue detail = doc.object().value(QStringLiteral("detail"));
        if (!detail.isUndefined() && !detail.isNull())
            return detail.isString() ? detail.toString() : valueText(detail);
    }
    return body;
}

// Does not look at the status. Callers pass the reply to acceptedObject, or check it first where
// they want a stricter rule.
HttpResponse RobApi::get(const QString& path, const ApiQuery& query, const QString& token, int seconds) const
{
    return request("GET", path, query, A | K, token, std::nullopt, seconds);
}

// Goes to HttpClient directly, so the caller gets a future it can abort through the flag. The
// timeout here is in milliseconds, while the calls built on request() count in seconds.
QFuture<HttpResponse> RobApi::reportGet(const QString& path, const QString& firmId, const QString& posGod, const QString& token,
                                        int timeoutMs, server::AbortFlag abort) const
{
    HttpRequest call;
    call.url = uri(path, {{QStringLiteral("firm_id"), firmId}, {QStringLiteral("pos_god"), posGod}});
    call.headers = {{"Authorization", authorization(token).toUtf8()}};
    call.timeoutMs = timeoutMs;
    call.abort = std::move(abort);
    return HttpClient::send(std::move(call));
}

// The body is sent byte for byte: no firm fields are added, so the caller must have put them in
// already. It must be JSON, as the content type declares.
QFuture<HttpResponse> RobApi::reportPost(const QString& path, const QByteArray& body, const QString& token, int timeoutMs,
                                         server::AbortFlag abort) const
{
    HttpRequest call;
    call.method = "POST";
    call.url = uri(path);
    call.headers = {{"Authorization", authorization(token).toUtf8()}, {"Content-Type", "application/json"}};
    call.body = body;
    call.timeoutMs = timeoutMs;
    call.abort = std::move(abort);
    return HttpClient::send(std::move(call));
}

// The gate between a raw reply and the record decoders.
QJsonObject RobApi::acceptedObject(const HttpResponse& reply)
{
    // The status is tested before the body is decoded, so an error page that is not JSON still
    // shows its own text instead of a complaint about the format.
    if (!isSuccess(reply.status))
        throw server::ApiRequestError(errorText(reply));
    const QJsonValue value = decode(reply.body);
    if (!value.isObject())
        throw server::ReplyFormatError(QStringLiteral("Server je vratio neispravan odgovor."));
    return value.toObject();
}

// Builds a write's body with unique keys, where a value from rest wins over the firm pair but
// keeps its place. With firm "1", pos_god "2026" and rest {mode: insert, pos_god: 2025} the result
// is firm_id 1, pos_god 2025, mode insert. A key given twice in rest ends with its last value.
JsonFields RobApi::firmFields(const QString& firmId, const QString& posGod, const JsonFields& rest)
{
    JsonFields fields{{QStringLiteral("firm_id"), firmId}, {QStringLiteral("pos_god"), posGod}};
    for (const auto& [key, value] : rest) {
        bool replaced = false;
        for (auto& field : fields) {
            if (field.first == key) {
                field.second = value;
                replaced = true;
            }
        }
        // Appending waits until the inner loop is over, because growing the list while iterating
        // it would invalidate the iterators.
        if (!replaced)
            fields.append({key, value});
    }
    return fields;
}

// The common path of the writes: it throws on a refusal, drops the cached order headers on success
// and returns the answer with its keys passed through robLowerKeys.
QJsonObject RobApi::postOk(const QString& path, const QString& token, const JsonFields& body, int seconds) const
{
    const HttpResponse reply = request("POST", path, {}, A | J | K, token, orderedJson(body), seconds);
    // A conflict has its own exception type, so callers can tell it from other refusals. It must
    // be tested before the general check, which would also catch 409.
    if (reply.status == 409)
        throw RobConflictError(errorText(reply));
    if (!isSuccess(reply.status))
        throw server::ApiRequestError(errorText(reply));
    // The server took the write: whatever the body says, the cached order headers are stale now.
    SifarnikRepository::invalidateOrderHeaders();
    const QJsonValue value = decode(reply.body);
    if (value.isObject())
        return robLowerKeys(value.toObject());
    // An accepted write whose body is valid but not an object, such as a bare true, still counts
    // as done, and callers get an object in every case.
    return {{QStringLiteral("ok"), true}};
}

QFuture<QList<RobVrstaNaloga>> RobApi::vrsteNaloga(const QString& firmId, const QString& posGod, const QString& token) const
{
    // The closure holds this copy and not the pointer to the object, so the request can outlast
    // the RobApi it was started from. The same pattern is repeated in the calls below.
    const RobApi self = *this;
    return runAsync([=] {
        return recordsOf<RobVrstaNaloga>(acceptedObject(self.get(QStringLiteral("/rob/nalozi/vrste"), withFirm(firmId, posGod), token,
                                                                 kListSeconds)));
    });
}

// The vnal goes into the query without a check, so an empty one is left for the server to
// interpret.
QFuture<QList<RobNalog>> RobApi::nalozi(const QString& firmId, const QString& posGod, const QString& token,
                                        const QString& vnal) const
{
    const RobApi self = *this;
    return runAsync([=] {
        return recordsOf<RobNalog>(acceptedObject(
            self.get(QStringLiteral("/rob/nalozi"), withFirm(firmId, posGod, {{QStringLiteral("vnal"), vnal}}), token, kListSeconds)));
    });
}

// Lists the documents of one order, which takes both vnal and nalog to name. It waits by
// kLongListSeconds instead of the kListSeconds of the order lists.
QFuture<QList<RobDokument>> RobApi::dokumentiNaloga(const QString& firmId, const QString& posGod, const QString& token,
                                                    const QString& vnal, const QString& nalog) const
{
    const RobApi self = *this;
    return runAsync([=] {
        return recordsOf<RobDokument>(acceptedObject(self.get(
            QStringLiteral("/rob/nalozi/dokumenti"),
            withFirm(firmId, posGod, {{QStringLiteral("vnal"), vnal}, {QStringLiteral("nalog"), nalog}}), token, kLongListSeconds)));
    });
}

// Returns the reply as a plain object, not as records, so callers read its fields by lower-case
// key.
QFuture<QJsonObject> RobApi::naloziMeta(const QString& firmId, const QString& posGod, const QString& token, const QString& sifoj,
                                        const QString& vrsta) const
{
    const RobApi self = *this;
    return runAsync([=] {
        return robLowerKeys(acceptedObject(self.get(QStringLiteral("/rob/nalozi/meta"),
                                                    withFirm(firmId, posGod, {{QStringLiteral("sifoj"), sifoj}, {QStringLiteral("vrsta"), vrsta}}),
                                                    token, kListSeconds)));
    });
}

// One endpoint serves several pick lists, chosen by kind. The text and the group travel as given,
// and nothing is filtered on this side.
QFuture<QList<RobLookupRow>> RobApi::lookup(const QString& firmId, const QString& posGod, const QString& token,
                                            const QString& kind, const QString& query, const QString& group) const
{
    const RobApi self = *this;
    return runAsync([=] {
        return recordsOf<RobLookupRow>(acceptedObject(self.get(
            QStringLiteral("/rob/nalozi/lookup"),
            withFirm(firmId, posGod, {{QStringLiteral("kind"), kind}, {QStringLiteral("q"), query}, {QStringLiteral("group"), group}}),
            token, kListSeconds)));
    });
}

// The whole reply forms one record here; there is no "rows" list to unpack.
QFuture<RobInitInfo> RobApi::init(const QString& firmId, const QString& posGod, const QString& token) const
{
    const RobApi self = *this;
    return runAsync([=] {
        return RobInitInfo::fromJson(acceptedObject(self.get(QStringLiteral("/rob/init"), withFirm(firmId, posGod), token, kListSeconds)));
    });
}

// Asks the same endpoint with the same parameter as robaLookup, but decodes the rows as RobArtikal
// and waits by kListSeconds. A change in that reply concerns both methods.
QFuture<QList<RobArtikal>> RobApi::searchRoba(const QString& firmId, const QString& posGod, const QString& token,
                                              const QString& q) const
{
    const RobApi self = *this;
    return runAsync([=] {
        return recordsOf<RobArtikal>(acceptedObject(
            self.get(QStringLiteral("/rob/roba"), withFirm(firmId, posGod, {{QStringLiteral("q"), q}}), token, kListSeconds)));
    });
}

QFuture<QList<RobDocumentType>> RobApi::documentTypes(const QString& firmId, const QString& posGod, const QString& token) const
{
    const RobApi self = *this;
    return runAsync([=] {
        return recordsOf<RobDocumentType>(
            acceptedObject(self.get(QStringLiteral("/rob/document-types"), withFirm(firmId, posGod), token, kListSeconds)));
    });
}

// Decodes the whole reply, not its "rows", into one detail record for the document named by vrsta,
// sifoj and broj.
QFuture<RobDocumentDetail> RobApi::dokumentDetalj(const QString& firmId, const QString& posGod, const QString& token,
                                                  const QString& vrsta, const QString& sifoj, const QString& broj) const
{
    const RobApi self = *this;
    return runAsync([=] {
        return RobDocumentDetail::fromJson(acceptedObject(self.get(
            QStringLiteral("/rob/dokument"),
            withFirm(firmId, posGod, {{QStringLiteral("vrsta"), vrsta}, {QStringLiteral("sifoj"), sifoj}, {QStringLiteral("broj"), broj}}),
            token, kLongListSeconds)));
    });
}

// Only asks, and changes nothing in the header cache. deleteNalog does not call it, so a caller
// who wants the answer first must ask for it and read the returned object.
QFuture<QJsonObject> RobApi::checkDeleteNalog(const QString& firmId, const QString& posGod, const QString& token,
                                              const QString& vnal, const QString& nalog) const
{
    const RobApi self = *this;
    return runAsync([=] {
        return robLowerKeys(acceptedObject(self.get(
            QStringLiteral("/rob/nalozi/delete-check"),
            withFirm(firmId, posGod, {{QStringLiteral("vnal"), vnal}, {QStringLiteral("nalog"), nalog}}), token, kListSeconds)));
    });
}

QFuture<bool> RobApi::dokumentExists(const QString& firmId, const QString& posGod, const QString& token, const QString& vrsta,
                                     const QString& sifoj, const QString& broj) const
{
    const RobApi self = *this;
    return runAsync([=] {
        const QJsonObject reply = acceptedObject(self.get(
            QStringLiteral("/rob/nalozi/dokument-exists"),
            withFirm(firmId, posGod, {{QStringLiteral("vrsta"), vrsta}, {QStringLiteral("sifoj"), sifoj}, {QStringLiteral("broj"), broj}}),
            token, kListSeconds));
        // Only the JSON value true counts as existing; a missing field, 1 or "true" gives false. A
        // failed request throws before this point, so false never stands for "could not ask".
        return reply.value(QStringLiteral("exists")) == QJsonValue(true);
    });
}

// Asks for the article's tax rate on a given date; the server picks the rate and this side only
// reads "stopa".
QFuture<ZuvNumber> RobApi::robaPorez(const QString& firmId, const QString& posGod, const QString& token, const QString& sifra,
                                     const QString& sifoj, const QString& datum, const QString& stbr) const
{
    const RobApi self = *this;
    return runAsync([=] {
        const QJsonObject reply = acceptedObject(self.get(QStringLiteral("/rob/roba/porez"),
                                                          withFirm(firmId, posGod,
                                                                   {{QStringLiteral("sifra"), sifra},
                                                                    {QStringLiteral("sifoj"), sifoj},
                                                                    {QStringLiteral("datum"), datum},
                                                                    {QStringLiteral("stbr"), stbr}}),
                                                          token, kLongListSeconds));
        // A null rate means zero here. A missing field is undefined, which isNull does not match,
        // so it goes to robNumber as it is.
        const QJsonValue rate = reply.value(QStringLiteral("stopa"));
        return robNumber(rate.isNull() ? QJsonValue(QStringLiteral("0")) : rate);
    });
}

// The lookup-row form of searchRoba, for places that work with RobLookupRow; it waits by
// kLongListSeconds.
QFuture<QList<RobLookupRow>> RobApi::robaLookup(const QString& firmId, const QString& posGod, const QString& token,
                                                const QString& q) const
{
    const RobApi self = *this;
    return runAsync([=] {
        return recordsOf<RobLookupRow>(acceptedObject(
            self.get(QStringLiteral("/rob/roba"), withFirm(firmId, posGod, {{QStringLiteral("q"), q}}), token, kLongListSeconds)));
    });
}

// The answer's content is dropped: success is a future that finishes without an exception, and a
// 409 arrives as RobConflictError. The same holds for the other void writes that use postOk.
QFuture<void> RobApi::saveVrstaNaloga(const QString& firmId, const QString& posGod, const QString& token, const QString& mode,
                                      const QString& vnal, const QString& naziv, const QString& vnalGlk) const
{
    const RobApi self = *this;
    return runAsync([=] {
        self.postOk(QStringLiteral("/rob/nalozi/vrste/save"), token,
                    firmFields(firmId, posGod,
                               {{QStringLiteral("mode"), mode},
                                {QStringLiteral("vnal"), vnal},
                                {QStringLiteral("naziv"), naziv},
                                {QStringLiteral("vnal_glk"), vnalGlk}}));
    });
}

QFuture<void> RobApi::deleteVrstaNaloga(const QString& firmId, const QString& posGod, const QString& token,
                                        const QString& vnal) const
{
    const RobApi self = *this;
    return runAsync([=] {
        self.postOk(QStringLiteral("/rob/nalozi/vrste/delete"), token, firmFields(firmId, posGod, {{QStringLiteral("vnal"), vnal}}));
    });
}

// Creates or changes an order according to mode, which is passed on unchecked.
QFuture<void> RobApi::saveNalog(const QString& firmId, const QString& posGod, const QString& token, const QString& mode,
                                const QString& vnal, const QString& nalog, const QString& datum,
                                std::optional<qint64> revision) const
{
    const RobApi self = *this;
    return runAsync([=] {
        JsonFields fields{{QStringLiteral("mode"), mode},
                          {QStringLiteral("vnal"), vnal},
                          {QStringLiteral("nalog"), nalog},
                          {QStringLiteral("datum"), datum}};
        // The field is left out entirely when no revision is known, not sent as null or 0, so the
        // server can tell "not given" from a number.
        if (revision)
            fields.append({QStringLiteral("revision"), *revision});
        self.postOk(QStringLiteral("/rob/nalozi/save"), token, firmFields(firmId, posGod, fields));
    });
}

// Unlike the void deletes, this one hands the server's answer back to the caller.
QFuture<QJsonObject> RobApi::deleteNalog(const QString& firmId, const QString& posGod, const QString& token, const QString& vnal,
                                         const QString& nalog) const
{
    const RobApi self = *this;
    return runAsync([=] {
        return self.postOk(QStringLiteral("/rob/nalozi/delete"), token,
                           firmFields(firmId, posGod, {{QStringLiteral("vnal"), vnal}, {QStringLiteral("nalog"), nalog}}));
    });
}

// The key comes from the server's answer, so callers should go on with it and not with the values
// they sent. If the body was not an object, postOk supplies {"ok": true} and the key is decoded
// from that, without any key fields.
QFuture<RobDokumentKey> RobApi::saveDokument(const QString& firmId, const QString& posGod, const QString& token,
                                             const JsonFields& fields) const
{
    const RobApi self = *this;
    return runAsync([=] {
        return RobDokumentKey::fromJson(self.postOk(QStringLiteral("/rob/nalozi/dokument/save"), token, firmFields(firmId, posGod, fields)));
    });
}

QFuture<void> RobApi::deleteDokument(const QString& firmId, const QString& posGod, const QString& token,
                                     const RobDokument& document, bool returnErac) const
{
    const RobApi self = *this;
    JsonFields fields = documentKeyFields(document);
    // Sent only when asked for; a plain delete carries no return_erac field at all.
    if (returnErac)
        fields.append({QStringLiteral("return_erac"), true});
    return runAsync([=] { self.postOk(QStringLiteral("/rob/nalozi/dokument/delete"), token, firmFields(firmId, posGod, fields)); });
}

// Uses the same delete path as deleteDokument. What sets it apart is the body: the order's vnal
// and nalog with all_documents, in place of a single document's key. Mixing up the two bodies
// would change how much one call affects.
QFuture<void> RobApi::returnDocuments(const QString& firmId, const QString& posGod, const QString& token, const QString& vnal,
                                      const QString& nalog) const
{
    const RobApi self = *this;
    return runAsync([=] {
        self.postOk(QStringLiteral("/rob/nalozi/dokument/delete"), token,
                    firmFields(firmId, posGod,
                               {{QStringLiteral("vnal"), vnal}, {QStringLiteral("nalog"), nalog}, {QStringLiteral("all_documents"), true}}));
    });
}

namespace {

// Names an item by its document's key and its rbr. The stavka_id and the revision join in only
// when the item has them, so an absent value is a missing field and not a null.
JsonFields itemFields(const RobDokument& document, const RobItemRef& item)
{
    JsonFields fields = documentKeyFields(document);
    fields.append({QStringLiteral("rbr"), item.rbr});
    if (item.stavkaId)
        fields.append({QStringLiteral("stavka_id"), *item.stavkaId});
    if (item.revision)
        fields.append({QStringLiteral("revision"), *item.revision});
    return fields;
}

} // namespace

// Saves one item, with its edited columns nested under "values" so that their names cannot collide
// with the key fields beside them.
QFuture<void> RobApi::saveStavka(const QString& firmId, const QString& posGod, const QString& token, const RobDokument& document,
                                 const QString& mode, const RobItemRef& item, const QString& sifra, const QJsonObject& values) const
{
    const RobApi self = *this;
    JsonFields fields = itemFields(document, item);
    fields.append({{QStringLiteral("mode"), mode}, {QStringLiteral("sifra"), sifra}, {QStringLiteral("values"), values}});
    // Each insert gets its own id, made here before the request starts, so it belongs to this one
    // call; calling saveStavka again makes a new id. Other modes carry none.
    if (mode == u"insert")
        fields.append({QStringLiteral("request_id"), QUuid::createUuid().toString(QUuid::WithoutBraces)});
    return runAsync([=] { self.postOk(QStringLiteral("/rob/dokument/stavka/save"), token, firmFields(firmId, posGod, fields)); });
}

// Sends the same item reference as saveStavka, so a known revision goes along with the delete too.
QFuture<void> RobApi::deleteStavka(const QString& firmId, const QString& posGod, const QString& token, const RobDokument& document,
                                   const RobItemRef& item) const
{
    const RobApi self = *this;
    const JsonFields fields = itemFields(document, item);
    return runAsync([=] { self.postOk(QStringLiteral("/rob/dokument/stavka/delete"), token, firmFields(firmId, posGod, fields)); });
}

// Does not use postOk, because a successful status is not enough here: the body must confirm the
// work. A 409 therefore comes as an ordinary ApiRequestError, not as RobConflictError.
QFuture<void> RobApi::processDocument(const QString& firmId, const QString& posGod, const QString& token,
                                      const RobDokument& document, const QString& mode,
                                      const std::optional<QJsonObject>& expectedOrder) const
{
    const RobApi self = *this;
    JsonFields fields{{QStringLiteral("mode"), mode}};
    fields.append(documentKeyFields(document));
    // The order the caller expects is sent only when given; without it the body has no
    // expected_order field.
    if (expectedOrder)
        fields.append({QStringLiteral("expected_order"), *expectedOrder});
    return runAsync([=] {
        // A long wait, but never an endless one: the window must get its controls back.
        const HttpResponse reply = self.request("POST", QStringLiteral("/rob/dokument/obrada"), {}, A | J | K, token,
                                                orderedJson(firmFields(firmId, posGod, fields)), kProcessSeconds);
        if (!isSuccess(reply.status))
            throw server::ApiRequestError(errorText(reply));
        // A body that is not an object becomes an empty one here, which then fails the check
        // below.
        const QJsonObject answer = decode(reply.body).toObject();
        // Accepts {"ok": true, "processed": 1} and refuses a count of 0 or 2. The isDouble test
        // demands a JSON number, so "1" in quotes is refused whatever robInteger makes of it.
        if (answer.value(QStringLiteral("ok")) != QJsonValue(true) || robInteger(answer.value(QStringLiteral("processed"))) != 1
            || !answer.value(QStringLiteral("processed")).isDouble())
            throw server::ApiInvalidReply(QStringLiteral("Obrada dokumenta nije završena. Osvežite prikaz i proverite status."));
        SifarnikRepository::invalidateOrderHeaders();
    });
}

QFuture<QJsonObject> RobApi::prepareZeva(const QString& firmId, const QString& posGod, const QString& token, const QString& vrsta,
                                         const QString& sifoj, const QString& broj) const
{
    const RobApi self = *this;
    return runAsync([=] {
        const HttpResponse reply = self.get(
            QStringLiteral("/rob/dokument/zeva-prepare"),
            withFirm(firmId, posGod, {{QStringLiteral("vrsta"), vrsta}, {QStringLiteral("sifoj"), sifoj}, {QStringLiteral("broj"), broj}}),
            token, kLongListSeconds);
        // Stricter than isSuccess: another 2xx status, such as 204, is refused as well.
        if (reply.status != 200)
            throw server::ApiRequestError(errorText(reply));
        // The caller gets only the inner "initial_data" object; a reply without it is a format
        // error, not an empty form.
        const QJsonValue data = acceptedObject(reply).value(QStringLiteral("initial_data"));
        if (!data.isObject())
            throw server::ReplyFormatError(QStringLiteral("Server je vratio neispravan odgovor."));
        return data.toObject();
    });
}

QFuture<QList<QJsonObject>> RobApi::advanceReasons(const QString& firmId, const QString& posGod, const QString& token) const
{
    const RobApi self = *this;
    return runAsync([=] {
        // The wait is written out as 75 seconds instead of one of the named limits.
        const HttpResponse reply = self.get(QStringLiteral("/rob/dokument/avans-reasons"), withFirm(firmId, posGod), token, 75);
        if (reply.status != 200)
            throw server::ApiRequestError(errorText(reply));
        const QJsonValue rows = acceptedObject(reply).value(QStringLiteral("rows"));
        // A missing "rows" is an error, while an empty array is a valid answer and gives an empty
        // list.
        if (!rows.isArray())
            throw server::ReplyFormatError(QStringLiteral("Server je vratio neispravan odgovor."));
        QList<QJsonObject> list;
        for (const QJsonValue& v : rows.toArray()) {
            // One bad row rejects the whole list, so the caller never works with a partial set of
            // reasons.
            if (!v.isObject())
                throw server::ReplyFormatError(QStringLiteral("Server je vratio neispravan odgovor."));
            list.append(v.toObject());
        }
        return list;
    });
}

// The reading side of trebovanje with templateSave, on the same path. The reply's keys are
// returned as the server wrote them.
QFuture<QJsonObject> RobApi::trebovanjeTemplate(const QString& firmId, const QString& posGod, const QString& token) const
{
    const RobApi self = *this;
    return runAsync([=] {
        return acceptedObject(self.get(QStringLiteral("/rob/trebovanje/template"), withFirm(firmId, posGod), token, kRequisitionSeconds));
    });
}

// Completes a report's body by the code rules that apply to its firm. The firm_id and pos_god are
// read from the request itself, so they must be set before the call.
QJsonObject RobApi::reportRequest(const QString& token, const QJsonObject& request) const
{
    return m_codeRules
        .rules(token, baseUrl(), robText(request.value(QStringLiteral("firm_id"))), robText(request.value(QStringLiteral("pos_god"))),
               QStringLiteral("/rob/izvestaj"))
        .report(request, true);
}

// Reads an article card in two ways: a direct decoder for the usual reply, and a general one that
// also handles failures, since acceptedObject throws the server's text for a bad status.
QFuture<QList<RobKarticaRow>> RobApi::karticaRobe(const QString& token, const QJsonObject& request) const
{
    const RobApi self = *this;
    return runAsync([=] {
        const QJsonObject body = self.reportRequest(token, request);
        const HttpResponse reply = self.request("POST", QStringLiteral("/rob/izvestaj"), {}, A | J | K, token,
                                                QJsonDocument(body).toJson(QJsonDocument::Compact), kReportSeconds);
        // A large card is read straight from its bytes; anything unusual the general way.
        if (isSuccess(reply.status))
            if (std::optional<QList<RobKarticaRow>> rows = robKarticaRowsFromReply(reply.body))
                return *std::move(rows);
        const QJsonObject answer = acceptedObject(reply);
        QJsonValue rows = answer.value(QStringLiteral("rows"));
        // The list is taken from "rows", then "data", then "result", the first that is neither
        // missing nor null. {"rows": null, "data": [...]} uses data, but an empty "rows" array
        // ends the search and gives an empty card.
        if (rows.isUndefined() || rows.isNull())
            rows = answer.value(QStringLiteral("data"));
        if (rows.isUndefined() || rows.isNull())
            rows = answer.value(QStringLiteral("result"));
        QList<RobKarticaRow> list;
        for (const QJsonObject& row : lowerCaseRows(rows))
            list.append(RobKarticaRow::fromJson(row));
        return list;
    });
}

// Follows karticaRobe: the direct decoder first, then the general one when that returns nothing.
// Here the whole object is decoded, because the report is more than a list of rows.
QFuture<RobLagerReport> RobApi::lagerReport(const QString& token, const QJsonObject& request) const
{
    const RobApi self = *this;
    return runAsync([=] {
        const QJsonObject body = self.reportRequest(token, request);
        const HttpResponse reply = self.request("POST", QStringLiteral("/rob/izvestaj"), {}, A | J | K, token,
                                                QJsonDocument(body).toJson(QJsonDocument::Compact), kReportSeconds);
        if (isSuccess(reply.status))
            if (std::optional<RobLagerReport> report = robLagerReportFromReply(reply.body))
                return *std::move(report);
        return RobLagerReport::fromJson(acceptedObject(reply));
    });
}

// Sends the request as given, with no firm fields added. The cached headers are dropped only after
// acceptedObject has passed the reply.
QFuture<QJsonObject> RobApi::unpostOrder(const QString& token, const QJsonObject& request) const
{
    const RobApi self = *this;
    return runAsync([=] {
        const HttpResponse reply = self.request("POST", QStringLiteral("/rob/nalozi/razvanicenje"), {}, A | J | K, token,
                                                QJsonDocument(request).toJson(QJsonDocument::Compact), kPostingSeconds);
        const QJsonObject answer = acceptedObject(reply);
        SifarnikRepository::invalidateOrderHeaders();
        return answer;
    });
}

QFuture<QJsonObject> RobApi::trebovanje(const QString& token, const QJsonObject& request, bool templateSave) const
{
    const RobApi self = *this;
    JsonFields body;
    // postOk takes a field list, so the object is unpacked into one. QJsonObject iterates by
    // sorted key, so the fields go out in that order and not in the order they were set.
    for (auto it = request.begin(); it != request.end(); ++it)
        body.append({it.key(), it.value()});
    return runAsync([=] {
        return self.postOk(templateSave ? QStringLiteral("/rob/trebovanje/template") : QStringLiteral("/rob/trebovanje"), token, body,
                           kRequisitionSeconds);
    });
}

// Runs one of the two posting steps, "priprema" or "prihvati". The name becomes part of the path,
// so any other is refused before a request is made.
QFuture<QJsonObject> RobApi::kontiranje(const QString& token, const QString& action, const QJsonObject& request) const
{
    if (action != u"priprema" && action != u"prihvati") {
        // The refusal is delivered through an already finished future instead of being thrown, so
        // callers handle it in the same place as a server error.
        QPromise<QJsonObject> refused;
        refused.start();
        refused.setException(std::make_exception_ptr(server::ApiInvalidArgument(QStringLiteral("Nepoznata radnja kontiranja: ") + action)));
        refused.finish();
        return refused.future();
    }
    const RobApi self = *this;
    return runAsync([=] {
        const HttpResponse reply = self.request("POST", QStringLiteral("/rob/kontiranje/") + action, {}, A | J | K, token,
                                                QJsonDocument(request).toJson(QJsonDocument::Compact), kPostingSeconds);
        // Must come before acceptedObject, which would show the server's own text for a 404
        // instead of this explanation.
        if (reply.status == 404)
            throw server::ApiRequestError(
                QStringLiteral("Na serveru još nije postavljen API za lokalno kontiranje. Potreban je odobren deploy."));
        const QJsonObject answer = acceptedObject(reply);
        // Only accepting drops the cached order headers; after "priprema" they stay in use.
        if (action == u"prihvati")
            SifarnikRepository::invalidateOrderHeaders();
        return answer;
    });
}

} // namespace zuv
