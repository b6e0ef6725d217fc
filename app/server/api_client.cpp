/*
 * Builds the HTTP requests to the server, sends them and turns the replies into JSON values or
 * exceptions. request and multipartRequest put together address, headers and body and block until
 * HttpClient answers, so the calls made here run them inside runAsync on a copy of the client. The
 * check functions look at the status first and read the body as JSON only when the status is a
 * success. Failures leave as ApiRequestError, while a body that cannot be read as JSON gives
 * ReplyFormatError. The administration and tools calls are handed to short-lived AdminApiClient
 * and ToolsApiClient objects built from the same base URL.
 */
#include "app/server/api_client.h"

#include "app/server/admin_api_client.h"
#include "app/server/tools_api_client.h"

#include "platform/server_reason.h"
#include "platform/zuv_async.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>
#include <QUrlQuery>
#include <QUuid>

namespace zuv::server {

namespace {

// Encodes one query name or value in form style. Blanks are left alone by the percent encoding and
// then become plus signs; a real plus is already %2B by then, so the two stay distinct: "a b+c"
// gives "a+b%2Bc".
QString formEncode(const QString& text)
{
    QByteArray encoded = QUrl::toPercentEncoding(text, " ");
    encoded.replace(' ', '+');
    return QString::fromLatin1(encoded);
}

// Lets callers look up columns by lower-case name whatever case the server used. Only the names of
// the row itself change; objects nested in its values keep theirs.
QJsonObject lowerCaseKeys(const QJsonObject& o)
{
    // A row whose names are all lower case already (as zuv_server sends them) is taken as it is.
    bool lower = true;
    // Stops at the first name that changes when lowered, so one such name is enough to cause the
    // copy below.
    for (auto it = o.begin(); lower && it != o.end(); ++it) {
        const QString key = it.key();
        lower = key.toLower() == key;
    }
    if (lower)
        return o;
    QJsonObject out;
    // Two names that differ only in case fall together here, and the one inserted later replaces
    // the earlier.
    for (auto it = o.begin(); it != o.end(); ++it)
        out.insert(it.key().toLower(), it.value());
    return out;
}


} // namespace

// Writes the object by hand because QJsonObject sorts its names, while this text keeps the order
// of the fields: slot 2 followed by device_id "x" gives {"slot":2,"device_id":"x"}. No fields give
// {}. A name listed twice is written twice.
QByteArray orderedJson(const JsonFields& fields)
{
    QByteArray out = "{";
    bool first = true;
    for (const auto& [key, value] : fields) {
        if (!first)
            out += ',';
        first = false;
        // A one-element array gives the exact JSON text of any value.
        const QByteArray keyText = QJsonDocument(QJsonArray{key}).toJson(QJsonDocument::Compact);
        const QByteArray valueJson = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        // Cuts the array's own brackets off both texts: ["slot"] becomes "slot" and [2] becomes 2,
        // with quotes and escapes already right.
        out += keyText.mid(1, keyText.size() - 2) + ':' + valueJson.mid(1, valueJson.size() - 2);
    }
    out += '}';
    return out;
}

// Gives a value as display or form text: a string without quotes, an array or object as compact
// JSON, and null or a missing value as the word null. Callers that want an empty text for null
// must test for it before calling.
QString ApiClient::valueText(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        // The shortest form that reads back as the same number, so 3.0 gives "3" and 0.1 gives
        // "0.1".
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    }
    return {};
}

// Only a JSON true counts as confirmation. A missing ok, the number 1 or the string "true" is read
// as a refusal.
bool ApiClient::okIsTrue(const QJsonObject& o)
{
    const QJsonValue ok = o.value(QStringLiteral("ok"));
    return ok.isBool() && ok.toBool();
}

ApiClient::ApiClient(QString baseUrl)
    : m_baseUrl(std::move(baseUrl))
{
}

// Reads a list of rows leniently: a value that is not an array gives an empty list, and entries
// that are not objects are dropped without an error. A caller that must tell a bad reply from an
// empty table has to check the value first.
QList<QJsonObject> ApiClient::lowerCaseRows(const QJsonValue& rows)
{
    QList<QJsonObject> out;
    for (const QJsonValue& row : rows.toArray()) {
        if (row.isObject())
            out.append(lowerCaseKeys(row.toObject()));
    }
    return out;
}

// Joins base address, path and query. The path is added as it is, so it must start with a slash
// and any special characters in it must already be encoded.
QUrl ApiClient::uri(const QString& path, const ApiQuery& query) const
{
    QString base = m_baseUrl;
    // Paths bring their own leading slash, so one at the end of the base is removed to avoid a
    // double one.
    if (base.endsWith(u'/'))
        base.chop(1);
    QStringList parts;
    for (const auto& [key, value] : query) {
        // A parameter without a value or with blanks only is left out altogether, so the server
        // sees it as absent, not empty. The trimming is for this test alone; a value that is sent
        // keeps its blanks.
        if (value && !value->trimmed().isEmpty())
            parts.append(formEncode(key) + u'=' + formEncode(*value));
    }
    QString text = base + path;
    if (!parts.isEmpty())
        text += u'?' + parts.join(u'&');
    // Strict mode gives an invalid QUrl for malformed text, where the tolerant mode would try to
    // repair it.
    return QUrl(text, QUrl::StrictMode);
}

// Accepts a bare token or a complete header value. "abc" becomes "Bearer abc", while "bearer abc"
// in any letter case passes unchanged, so the prefix is not doubled.
QString ApiClient::authorization(const QString& token)
{
    if (token.startsWith(QLatin1StringView("bearer "), Qt::CaseInsensitive))
        return token;
    return QStringLiteral("Bearer ") + token;
}

// Turns the body into text by the charset the reply names, then by the usual one for its type. It
// does not throw for bytes that do not fit, which suits it to building error messages.
QString ApiClient::bodyText(const HttpResponse& response)
{
    const QByteArray type = response.contentType().toLower();
    const qsizetype at = type.indexOf("charset=");
    if (at >= 0) {
        // Skips the eight characters of "charset=" and keeps the name up to the next parameter:
        // from charset="utf-8"; x=1 the steps below leave utf-8.
        QByteArray name = type.mid(at + 8);
        const qsizetype end = name.indexOf(';');
        if (end >= 0)
            name = name.left(end);
        name = name.trimmed();
        if (name.startsWith('"'))
            name = name.mid(1, name.size() - 2);
        // A charset name Qt does not know gives an invalid decoder, and the choice falls through
        // to the defaults below.
        QStringDecoder decoder(name.constData());
        if (decoder.isValid())
            return decoder.decode(response.body);
    }
    if (type.startsWith("application/json"))
        return QString::fromUtf8(response.body);
    // Latin-1 maps every byte to a character, so this last choice cannot fail.
    return QString::fromLatin1(response.body);
}

// Parses a whole reply and throws ReplyFormatError when it is not JSON, which includes an empty
// body. The result may be an object or an array, so callers test the kind before using it.
QJsonValue ApiClient::decode(const QByteArray& body)
{
    // The JSON reader itself refuses malformed UTF-8, so a body is read only once.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error == QJsonParseError::IllegalUTF8String)
        throw ReplyFormatError(QStringLiteral("Odgovor servera nije ispravan UTF-8 tekst."));
    if (error.error != QJsonParseError::NoError) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        utf8.decode(body);
        if (utf8.hasError())
            throw ReplyFormatError(QStringLiteral("Odgovor servera nije ispravan UTF-8 tekst."));
        throw ReplyFormatError(QStringLiteral("Odgovor servera nije ispravan JSON: ") + error.errorString()
                               + QStringLiteral(" (pozicija %1).").arg(error.offset));
    }
    if (doc.isObject())
        return doc.object();
    if (doc.isArray())
        return doc.array();
    return QJsonValue();
}

// Finds the most useful text in a failed reply: detail, then message, then the whole body. A field
// that is null or blank is passed over, so an empty detail with the message "Nema prava" gives
// "Nema prava". A JSON body with neither field is shown in full.
QString ApiClient::responseErrorText(const HttpResponse& response)
{
    try {
        const QJsonValue v = decode(response.body);
        if (v.isObject()) {
            const QJsonObject o = v.toObject();
            for (const char* key : {"detail", "message"}) {
                if (o.contains(QLatin1StringView(key))) {
                    const QJsonValue value = o.value(QLatin1StringView(key));
                    const QString text = value.isNull() ? QString() : valueText(value);
                    if (!text.trimmed().isEmpty())
                        return text;
                }
            }
        }
    } catch (const ReplyFormatError&) {
        // Not JSON: the body itself is the text.
    }
    // JSON without a named charset is taken as UTF-8 and checked strictly. Broken bytes throw
    // ReplyFormatError from here, so a caller building a status error may see that exception in
    // place of its own.
    if (response.contentType().toLower().startsWith("application/json") && !response.contentType().toLower().contains("charset")) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8.decode(response.body);
        if (utf8.hasError())
            throw ReplyFormatError(QStringLiteral("Odgovor servera nije ispravan UTF-8 tekst."));
        return text;
    }
    return bodyText(response);
}

// Puts the call's label and the status before the server's text, as in "Upis HTTP 404: Nema reda"
// for the label "Upis".
QString ApiClient::statusText(const QString& label, const HttpResponse& response)
{
    return label + QStringLiteral(" HTTP ") + QString::number(response.status) + QStringLiteral(": ")
           + responseErrorText(response);
}

// Builds the exception without throwing it. It carries the status and the reason code beside the
// text, so a handler can decide by those and need not parse the message.
ApiRequestError ApiClient::statusFailure(const QString& label, const HttpResponse& response)
{
    return ApiRequestError(statusText(label, response), response.status, replyReason(response.body));
}

// Extracts the machine-readable reason from a failed reply, or an empty string when there is none.
// It parses on its own and does not throw, because it runs while another error is being built.
QString ApiClient::replyReason(const QByteArray& body)
{
    // Text before the first brace is skipped: a body like error {"reason":"x"} still gives x. Text
    // after the object makes the parse fail and gives no reason.
    const qsizetype brace = body.indexOf('{');
    if (brace < 0)
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(body.mid(brace).trimmed());
    if (!doc.isObject())
        return {};
    const QJsonObject object = doc.object();
    const QString reason = object.value(QLatin1String("reason")).toString();
    // A reply without a reason code is recognised by its exact detail sentence and given the
    // matching code. The comparison is literal, so a change of one character in either place loses
    // the code.
    if (reason.isEmpty() && object.value(QLatin1String("detail")).toString() == u"Firma nije pripremljena na lokalnom serveru.")
        return QString::fromLatin1(kReasonLocalFirmUnprepared);
    return reason;
}

// For calls whose refusal is reported with the caller's own sentence: whatever detail the server
// adds to a successful status without ok=true is not shown. The full object is returned for
// further reading.
QJsonObject ApiClient::fixedTextCheck(const HttpResponse& r, const QString& label, const QString& fixedText)
{
    if (!isSuccess(r.status))
        throw ApiClient::statusFailure(label, r);
    const QJsonValue v = decode(r.body);
    if (v.isObject() && okIsTrue(v.toObject()))
        return v.toObject();
    throw ApiRequestError(fixedText);
}

// For calls where the server explains a refusal itself, even under a successful status. Here label
// serves both the status error and the fallback sentences.
QJsonObject ApiClient::serverTextCheck(const HttpResponse& r, const QString& label)
{
    if (!isSuccess(r.status))
        throw ApiClient::statusFailure(label, r);
    const QJsonValue v = decode(r.body);
    if (!v.isObject())
        throw ApiRequestError(label + QStringLiteral(" nije vratio JSON objekat."));
    const QJsonObject o = v.toObject();
    if (okIsTrue(o))
        return o;
    // The presence of the field decides, not its content: a null detail gives an empty text and
    // message is not consulted. This differs from responseErrorText, which moves on to the next
    // field.
    if (o.contains(QStringLiteral("detail")))
        throw ApiRequestError(o.value(QStringLiteral("detail")).isNull() ? QString() : valueText(o.value(QStringLiteral("detail"))));
    if (o.contains(QStringLiteral("message")))
        throw ApiRequestError(o.value(QStringLiteral("message")).isNull() ? QString() : valueText(o.value(QStringLiteral("message"))));
    throw ApiRequestError(label + QStringLiteral(" ok=false"));
}

// For replies whose body does not matter; it is read only to word the error when the status is a
// failure.
void ApiClient::statusOnlyCheck(const HttpResponse& r, const QString& label)
{
    if (!isSuccess(r.status))
        throw ApiClient::statusFailure(label, r);
}

// Accepts any JSON object and does not look at ok, so the caller has to judge the content.
QJsonObject ApiClient::objectCheck(const HttpResponse& r, const QString& label, const QString& fixedText)
{
    if (!isSuccess(r.status))
        throw ApiClient::statusFailure(label, r);
    const QJsonValue v = decode(r.body);
    if (v.isObject())
        return v.toObject();
    throw ApiRequestError(fixedText);
}

// Like serverTextCheck, but it knows only detail, falls back to the caller's sentence, and reports
// a reply that is not an object through its own exception type, ApiInvalidReply, which a handler
// can catch apart from a refusal.
QJsonObject ApiClient::detailOrTextCheck(const HttpResponse& r, const QString& label, const QString& fixedText,
                                         const QString& invalidReplyText)
{
    if (!isSuccess(r.status))
        throw ApiClient::statusFailure(label, r);
    const QJsonValue v = decode(r.body);
    if (!v.isObject())
        throw ApiInvalidReply(invalidReplyText);
    const QJsonObject o = v.toObject();
    if (okIsTrue(o))
        return o;
    if (o.contains(QStringLiteral("detail")))
        throw ApiRequestError(valueText(o.value(QStringLiteral("detail"))));
    throw ApiRequestError(fixedText);
}

// Sends one request and returns the reply whatever its status, leaving the judgement to the
// caller's check. It blocks until the answer is there, so it belongs inside a runAsync task and
// not on the user interface thread.
HttpResponse ApiClient::request(const QByteArray& method, const QString& path, const ApiQuery& query, unsigned headers,
                                const QString& token, const std::optional<QByteArray>& jsonBody, int timeoutSeconds,
                                bool streamed) const
{
    HttpRequest req;
    req.method = method;
    req.url = uri(path, query);
    // Callers give seconds and the transport takes milliseconds: 20 becomes 20000.
    req.timeoutMs = timeoutSeconds * 1000;
    req.streamed = streamed;
    // headers is a set of bits, each tested separately. The token is used only when the bit for
    // authorization is set; otherwise it is ignored.
    if (headers & A)
        req.headers.append(qMakePair(QByteArray("Authorization"), authorization(token).toUtf8()));
    // A JSON body always goes out as UTF-8 and says so.
    if (headers & U || (headers & J && jsonBody))
        req.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")));
    else if (headers & J)
        req.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    if (headers & K)
        req.headers.append(qMakePair(QByteArray("Accept"), QByteArray("application/json")));
    if (jsonBody)
        req.body = *jsonBody;
    return HttpClient::perform(req);
}

// ---- session and devices ----

QFuture<void> ApiClient::heartbeat(const QString& deviceId, const QString& deviceName, const QString& devicePlatform,
                                   const QString& token) const
{
    // The task works on its own copy, since the client this was called on may be destroyed before
    // the task has run.
    ApiClient self = *this;
    return runAsync([self, deviceId, deviceName, devicePlatform, token] {
        // Without a token or device there is no session to report, so the task ends normally with
        // no request sent. The caller cannot tell this from a successful heartbeat.
        if (token.trimmed().isEmpty() || deviceId.trimmed().isEmpty())
            return;
        const HttpResponse r = self.request("POST", QStringLiteral("/session/heartbeat"), {}, J | A, token,
                                            orderedJson({{"device_id", deviceId}, {"device_name", deviceName},
                                                         {"device_platform", devicePlatform}}),
                                            20);
        // Only the status counts; the body is read just for the error text, and unparsed.
        if (!isSuccess(r.status))
            throw ApiRequestError(QStringLiteral("Heartbeat HTTP ") + QString::number(r.status) + QStringLiteral(": ")
                                  + bodyText(r));
    });
}

// Ends the session of one device. Unlike heartbeat it wants proof: a successful status, ok=true
// and released=true are all needed, otherwise it throws. A blank token or device id again ends
// quietly.
QFuture<void> ApiClient::releaseSession(const QString& deviceId, const QString& token) const
{
    ApiClient self = *this;
    return runAsync([self, deviceId, token] {
        if (token.trimmed().isEmpty() || deviceId.trimmed().isEmpty())
            return;
        const HttpResponse r = self.request("POST", QStringLiteral("/session/release"), {}, J | A, token,
                                            orderedJson({{"device_id", deviceId}}), 20);
        if (!isSuccess(r.status))
            throw ApiRequestError(QStringLiteral("Release HTTP ") + QString::number(r.status) + QStringLiteral(": ")
                                  + bodyText(r));
        const QJsonValue v = decode(r.body);
        // toObject gives an empty object for any other kind of value, so the kind is still checked
        // on v in the next line.
        const QJsonObject o = v.toObject();
        if (!v.isObject() || !ApiClient::okIsTrue(o))
            throw ApiRequestError(QStringLiteral("Server nije potvrdio odjavu sesije."));
        // ok=true says only that the request was handled; released tells whether a session was
        // really closed. When it was not, the server's message is preferred to the fixed sentence.
        const QJsonValue released = o.value(QStringLiteral("released"));
        if (released.isBool() && released.toBool())
            return;
        if (o.contains(QStringLiteral("message")))
            throw ApiRequestError(valueText(o.value(QStringLiteral("message"))));
        throw ApiRequestError(QStringLiteral("Server nije pronašao aktivnu sesiju ovog uređaja."));
    });
}

namespace {
// The check shared by both device calls. On a failed status it passes on the server's text alone,
// without label, status or reason, unlike statusFailure.
QJsonObject devicesRequest(const ApiClient& self, const HttpResponse& r)
{
    if (!ApiClient::isSuccess(r.status))
        throw ApiRequestError(ApiClient::responseErrorText(r));
    const QJsonValue v = ApiClient::decode(r.body);
    if (v.isObject() && ApiClient::okIsTrue(v.toObject()))
        return v.toObject();
    Q_UNUSED(self);
    throw ApiRequestError(QStringLiteral("Server nije potvrdio podatke o uređajima."));
}
} // namespace

// Returns the devices as the server names their fields, with no lowering of names. Reading is all
// or nothing: one entry that is not an object fails the whole list, so a damaged reply is not
// mistaken for a shorter list.
QFuture<QList<QJsonObject>> ApiClient::ownRegisteredDevices(const QString& token) const
{
    ApiClient self = *this;
    return runAsync([self, token] {
        const QJsonObject o = devicesRequest(self, self.request("GET", QStringLiteral("/operator/devices"), {}, A | J,
                                                                token, std::nullopt, 30));
        const QJsonValue devices = o.value(QStringLiteral("devices"));
        // An empty array is a valid answer and gives an empty list; a missing devices field is an
        // error.
        if (!devices.isArray())
            throw ApiRequestError(QStringLiteral("Server nije vratio listu uređaja."));
        QList<QJsonObject> out;
        for (const QJsonValue& d : devices.toArray()) {
            if (!d.isObject())
                throw ApiRequestError(QStringLiteral("Server nije vratio listu uređaja."));
            out.append(d.toObject());
        }
        return out;
    });
}

QFuture<void> ApiClient::unregisterOwnDevice(const QString& deviceId, int slot, const QString& token) const
{
    ApiClient self = *this;
    return runAsync([self, deviceId, slot, token] {
        // The returned object is not needed: the check throws on refusal, so reaching the end
        // means the server confirmed. Slot and device id go together in the one request.
        devicesRequest(self, self.request("POST", QStringLiteral("/operator/devices/unregister"), {}, A | J, token,
                                          orderedJson({{"slot", slot}, {"device_id", deviceId}}), 30));
    });
}

// Posts the fields and returns the confirmed object. It blocks like request, and it decodes the
// body before judging the status, so that the server's own explanation is found for failed
// statuses too.
QJsonObject ApiClient::postJsonReply(const QString& path, const QString& token, const JsonFields& body) const
{
    const HttpResponse r = request("POST", path, {}, A | J, token, orderedJson(body), 60);
    QJsonObject o;
    // An empty body is skipped because decode would throw on it; the object then stays empty and
    // the last error below reports the status. A body that is not JSON throws ReplyFormatError
    // whatever the status.
    if (!r.body.isEmpty())
        o = decode(r.body).toObject();
    if (isSuccess(r.status) && okIsTrue(o))
        return o;
    // The first field present wins, even when it is null, and a null gives an empty text.
    for (const char* key : {"detail", "message"}) {
        if (o.contains(QLatin1StringView(key))) {
            const QJsonValue value = o.value(QLatin1StringView(key));
            throw ApiRequestError(value.isNull() ? QString() : valueText(value));
        }
    }
    // Reached when the reply explains nothing: an empty body with status 502 gives the path
    // followed by " HTTP 502". A successful status without ok=true ends here too.
    throw ApiRequestError(path + QStringLiteral(" HTTP ") + QString::number(r.status));
}

// Uploads one file with form fields before it. The body is made of three pieces: the text parts in
// memory, the file read from disk while sending, and the closing boundary. Blocks until the reply
// is there and leaves its status to the caller.
HttpResponse ApiClient::multipartRequest(const QString& path, const ApiQuery& query, unsigned headers, const QString& token,
                                         const JsonFields& fields, const QString& localFilePath, int timeoutSeconds) const
{
    // Checked before anything is built, so a missing file or a directory is reported without
    // contacting the server.
    if (!QFileInfo(localFilePath).isFile())
        throw ApiRequestError(QStringLiteral("Fajl nije moguće pročitati: ") + localFilePath);
    // A fresh random identifier for each upload makes it practically impossible for the file's
    // content to contain the boundary and end its part early.
    const QByteArray boundary = "zuv-" + QUuid::createUuid().toByteArray(QUuid::Id128);
    const auto quoted = [](QString text) {
        // A quote would end the quoted name and a line break would end the header line, so neither
        // may stay: a"b.xml is sent as a%22b.xml.
        text.replace(u'"', QStringLiteral("%22")).replace(u'\r', u' ').replace(u'\n', u' ');
        return text.toUtf8();
    };
    QByteArray head;
    for (const auto& [name, value] : fields) {
        // The empty line after the header separates it from the value, and the final line break
        // belongs to the next boundary, not to the value.
        head += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + quoted(name) + "\"\r\n\r\n"
                + (value.isString() ? value.toString() : valueText(value)).toUtf8() + "\r\n";
    }
    // The file part has to come last, because its bytes follow directly after this header. Only
    // the file name is sent, not the local folder.
    head += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\""
            + quoted(QFileInfo(localFilePath).fileName()) + "\"\r\nContent-Type: application/octet-stream\r\n\r\n";

    HttpRequest req;
    req.method = "POST";
    req.url = uri(path, query);
    req.timeoutMs = timeoutSeconds * 1000;
    req.streamed = true;
    if (headers & A)
        req.headers.append(qMakePair(QByteArray("Authorization"), authorization(token).toUtf8()));
    if (headers & K)
        req.headers.append(qMakePair(QByteArray("Accept"), QByteArray("application/json")));
    // The header must name the same boundary as the body, otherwise the server cannot split the
    // parts. The JSON content type bits have no effect in this method.
    req.headers.append(qMakePair(QByteArray("Content-Type"), "multipart/form-data; boundary=" + boundary));
    // The file goes from disk straight onto the connection.
    req.body = std::move(head);
    req.bodyFile = localFilePath;
    // The leading line break ends the file's content without becoming part of it, and the two
    // dashes after the boundary mark the end of the form.
    req.bodySuffix = "\r\n--" + boundary + "--\r\n";
    try {
        return HttpClient::perform(req);
    } catch (const HttpError& e) {
        // The file can still fail after the check above, for example when it is removed meanwhile.
        // That is reported like any refused call, while other transport errors go on unchanged
        // with their own type.
        if (e.kind() == HttpError::Kind::LocalFile)
            throw ApiRequestError(e.message());
        throw;
    }
}

// ---- administration tables and firm databases ----

QFuture<QList<QJsonObject>> ApiClient::adminTableList(const QString& table, const QString& token, const QString& firmId,
                                                      const QString& userId) const
{
    // The temporary client is destroyed as soon as the future is returned, long before the reply
    // may arrive, so the method called must copy what its task needs. The same holds for every
    // forwarding call below.
    return AdminApiClient(m_baseUrl).adminTableList(table, token, firmId, userId);
}

QFuture<QJsonObject> ApiClient::adminTableSave(const QJsonObject& key, const QJsonObject& row, const QString& table,
                                               const QString& token) const
{
    // Key and row have the same type; keep the order, since a swap would compile and send the
    // wrong object as the key.
    return AdminApiClient(m_baseUrl).adminTableSave(key, row, table, token);
}

QFuture<QJsonObject> ApiClient::adminTableDelete(const QJsonObject& key, const QString& token) const
{
    return AdminApiClient(m_baseUrl).adminTableDelete(key, token);
}

QFuture<QJsonObject> ApiClient::firmDatabaseInfo(const QString& firmId, const QString& token) const
{
    return AdminApiClient(m_baseUrl).firmDatabaseInfo(firmId, token);
}

QFuture<QJsonObject> ApiClient::adminCreateFirmDatabase(const QString& businessYear, const QString& firmId,
                                                        const QString& token) const
{
    // Year before firm, in the same order as the target; both are strings, so only the order keeps
    // them apart.
    return AdminApiClient(m_baseUrl).adminCreateFirmDatabase(businessYear, firmId, token);
}

QFuture<QJsonObject> ApiClient::adminDeleteFirmWebData(const FirmWebDataDeletion& what, const QString& firmId,
                                                       const QString& businessYear, const QString& token) const
{
    return AdminApiClient(m_baseUrl).adminDeleteFirmWebData(what, firmId, businessYear, token);
}

QFuture<QJsonObject> ApiClient::adminDeleteBusinessYearData(const BusinessYearDeletion& what, const QString& firmId,
                                                            const QString& businessYear, const QString& token) const
{
    return AdminApiClient(m_baseUrl).adminDeleteBusinessYearData(what, firmId, businessYear, token);
}

QFuture<QJsonObject> ApiClient::adminCopyPreviousYearDictionaries(const QString& firmId, const QString& businessYear,
                                                                  const QString& token, bool checkOnly) const
{
    return AdminApiClient(m_baseUrl).adminCopyPreviousYearDictionaries(firmId, businessYear, token, checkOnly);
}

QFuture<QJsonObject> ApiClient::prenesiPocetnoStanje(const QJsonObject& options, bool goods, const QString& token) const
{
    return AdminApiClient(m_baseUrl).prenesiPocetnoStanje(options, goods, token);
}

QFuture<QJsonObject> ApiClient::psOpcije(const QString& firmId, const QString& sourceYear, const QString& targetYear,
                                         bool goods, const QString& token) const
{
    // The source year comes before the target year. Exchanged, they would compile and ask about a
    // transfer in the opposite direction.
    return AdminApiClient(m_baseUrl).psOpcije(firmId, sourceYear, targetYear, goods, token);
}

QFuture<QJsonObject> ApiClient::copyDocumentRights(const QString& operId, const QJsonObject& rights,
                                                   const QString& sourceFirmId, const QString& token,
                                                   const QString& userId, const std::optional<QString>& snapshot) const
{
    // The optional is passed on as it came, so an absent snapshot stays different from an empty
    // one.
    return AdminApiClient(m_baseUrl).copyDocumentRights(operId, rights, sourceFirmId, token, userId, snapshot);
}

QFuture<QJsonObject> ApiClient::zuvImportStatus(const QString& firmId, const QString& businessYear,
                                                const QString& token) const
{
    return AdminApiClient(m_baseUrl).zuvImportStatus(firmId, businessYear, token);
}

QFuture<QJsonObject> ApiClient::zuvImportFile(const QString& localFilePath, const QString& firmId, const QString& module,
                                              const QString& businessYear, const QString& token,
                                              const QString& relativePath) const
{
    return AdminApiClient(m_baseUrl).zuvImportFile(localFilePath, firmId, module, businessYear, token, relativePath);
}

QFuture<QJsonObject> ApiClient::zuvImportStart(bool zeva, bool erac, const QString& firmId, const QString& businessYear,
                                               const QString& token) const
{
    // zeva goes first and erac second in both signatures; two booleans give the compiler nothing
    // to check.
    return AdminApiClient(m_baseUrl).zuvImportStart(zeva, erac, firmId, businessYear, token);
}

QFuture<QJsonObject> ApiClient::zuvImportProgress(const QString& jobId, const QString& token) const
{
    return AdminApiClient(m_baseUrl).zuvImportProgress(jobId, token);
}

// ---- fiscal receipts, shared documents, settings and tools ----

QFuture<QList<QJsonObject>> ApiClient::fiskList(const QString& firmId, const QString& pfr, const QString& businessYear,
                                                const QString& token) const
{
    // From here on the work goes to ToolsApiClient, with the same short-lived object for each
    // call.
    return ToolsApiClient(m_baseUrl).fiskList(firmId, pfr, businessYear, token);
}

QFuture<QJsonObject> ApiClient::fiskSave(const QJsonObject& data, const QString& firmId, const QString& businessYear,
                                         const QString& token) const
{
    return ToolsApiClient(m_baseUrl).fiskSave(data, firmId, businessYear, token);
}

QFuture<QJsonObject> ApiClient::fiskDelete(const QString& firmId, const QString& pfr, const QString& businessYear,
                                           const QString& token) const
{
    return ToolsApiClient(m_baseUrl).fiskDelete(firmId, pfr, businessYear, token);
}

QFuture<QJsonObject> ApiClient::fiskFile(const QString& firmId, const QString& pfr, const QString& businessYear,
                                         bool preferXml, const QString& token) const
{
    return ToolsApiClient(m_baseUrl).fiskFile(firmId, pfr, businessYear, preferXml, token);
}

QFuture<QJsonArray> ApiClient::fiskSchema(const QString& firmId, const QString& token) const
{
    return ToolsApiClient(m_baseUrl).fiskSchema(firmId, token);
}

QFuture<QJsonObject> ApiClient::fiskEracState(const QString& firmId, const QString& businessYear,
                                              const QString& token) const
{
    return ToolsApiClient(m_baseUrl).fiskEracState(firmId, businessYear, token);
}

QFuture<QJsonObject> ApiClient::fiskVerify(const QString& verificationLink, const QString& prefix,
                                           const QString& token) const
{
    return ToolsApiClient(m_baseUrl).fiskVerify(verificationLink, prefix, token);
}

QFuture<QList<QJsonObject>> ApiClient::containerFirms(const QString& token) const
{
    return ToolsApiClient(m_baseUrl).containerFirms(token);
}

QFuture<QList<QJsonObject>> ApiClient::containerList(const QString& firmId, const QString& token) const
{
    return ToolsApiClient(m_baseUrl).containerList(firmId, token);
}

QFuture<QJsonObject> ApiClient::containerUpload(const QString& localFilePath, const QString& firmId,
                                                const QString& token) const
{
    return ToolsApiClient(m_baseUrl).containerUpload(localFilePath, firmId, token);
}

QFuture<QByteArray> ApiClient::containerDownload(const QString& firmId, const QString& fileName,
                                                 const QString& token) const
{
    return ToolsApiClient(m_baseUrl).containerDownload(firmId, fileName, token);
}

QFuture<qint64> ApiClient::containerDownloadToFile(const QString& firmId, const QString& fileName, const QString& token,
                                                   const QString& targetPath, AbortFlag abort,
                                                   std::function<void(qint64 written)> written) const
{
    // The abort flag and the callback are taken by value and moved on, so they must not be used
    // here afterwards. The callback can outlive this method, so what it refers to has to live
    // until the download ends.
    return ToolsApiClient(m_baseUrl).containerDownloadToFile(firmId, fileName, token, targetPath, std::move(abort),
                                                             std::move(written));
}

QFuture<void> ApiClient::containerDelete(const QString& firmId, const QString& fileName, const QString& token) const
{
    return ToolsApiClient(m_baseUrl).containerDelete(firmId, fileName, token);
}

QFuture<void> ApiClient::containerRename(const QString& firmId, const QString& newName, const QString& oldName,
                                         const QString& token) const
{
    // The new name stands before the old one, the reverse of what a reader may expect; callers
    // must follow that order.
    return ToolsApiClient(m_baseUrl).containerRename(firmId, newName, oldName, token);
}

QFuture<QJsonObject> ApiClient::getSetting(const QString& firmId, const QString& businessYear,
                                           const QString& token) const
{
    return ToolsApiClient(m_baseUrl).getSetting(firmId, businessYear, token);
}

QFuture<QJsonObject> ApiClient::setSetting(const QString& firmId, const QString& businessYear, const QString& token,
                                           const QJsonValue& value) const
{
    // The value is any JSON value, not only an object, and follows the token in the argument list.
    return ToolsApiClient(m_baseUrl).setSetting(firmId, businessYear, token, value);
}

QFuture<QJsonObject> ApiClient::emailEffectiveSettings(const QString& token) const
{
    return ToolsApiClient(m_baseUrl).emailEffectiveSettings(token);
}

QFuture<QJsonObject> ApiClient::nbsCompany(const QString& token, const NbsCompanyQuery& query) const
{
    return ToolsApiClient(m_baseUrl).nbsCompany(token, query);
}

QFuture<QJsonObject> ApiClient::cenovnikRequest(const QString& action, const QString& firmId,
                                                const QString& businessYear, const QString& token,
                                                const JsonFields& fields) const
{
    // JsonFields is an ordered list, not a QJsonObject, so the caller's field order is still
    // intact when it is handed over.
    return ToolsApiClient(m_baseUrl).cenovnikRequest(action, firmId, businessYear, token, fields);
}

} // namespace zuv::server
