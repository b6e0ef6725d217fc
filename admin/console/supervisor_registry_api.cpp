/*
 * Performs one blocking HTTP call of the registry protocol and turns the answer into either a JSON
 * object or a RegistryApiError. registryCall builds the request and hands status and body to
 * registryReply, which treats 200 with an object as the single success. Separate helpers read row
 * values as text and work out which codes are still free.
 */
#include "admin/console/supervisor_registry_api.h"
#include "platform/zuv_json_number.h"

#include "app/server/http_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QStringDecoder>

namespace zuv::admin {

namespace {

const QString kInvalidReply =
    QStringLiteral("Server je vratio neispravan odgovor. Osvežite podatke i proverite da li je snimanje izvršeno.");

// A body that is not UTF-8 or not JSON counts as no body.
QJsonValue decodeBody(const QByteArray& body)
{
    // Stateless makes a sequence cut off at the end of the body an error instead of a remainder
    // kept for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() is lazy: the conversion to QString does the work, so hasError() means something
    // only after this line.
    const QString text = utf8.decode(body);
    if (utf8.hasError())
        return QJsonValue::Undefined;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return QJsonValue::Undefined;
    if (doc.isObject())
        return doc.object();
    if (doc.isArray())
        return doc.array();
    return QJsonValue::Undefined;
}

} // namespace

QByteArray registryAuthorization(const QString& token)
{
    // Trimming comes first so that leading spaces do not hide the prefix: "  bearer abc " becomes
    // "Bearer abc".
    QString t = token.trimmed();
    if (t.startsWith(QLatin1StringView("Bearer "), Qt::CaseInsensitive))
        t = t.mid(7).trimmed();
    return QByteArray("Bearer ") + t.toUtf8();
}

QJsonObject registryReply(int status, const QByteArray& body)
{
    const QJsonValue decoded = decodeBody(body);
    if (status == 200) {
        if (decoded.isObject())
            return decoded.toObject();
        // The request may already have taken effect on the server, hence a text that asks the user
        // to refresh and check.
        throw RegistryApiError(kInvalidReply);
    }
    // A refusal carries its reason in "detail", either as plain text or as an object with
    // "message" and "fields". Other 2xx codes such as 204 come this way too and throw.
    const QJsonValue detail = decoded.isObject() ? decoded.toObject().value(QStringLiteral("detail")) : QJsonValue::Undefined;
    QList<QPair<QString, QString>> fields;
    if (detail.isObject() && detail.toObject().value(QStringLiteral("fields")).isObject()) {
        const QJsonObject f = detail.toObject().value(QStringLiteral("fields")).toObject();
        for (auto it = f.begin(); it != f.end(); ++it) {
            if (it.value().isString())
                fields.append({it.key(), it.value().toString()});
        }
    }
    QString message;
    if (detail.isString())
        message = detail.toString();
    else if (detail.isObject() && detail.toObject().value(QStringLiteral("message")).isString())
        message = detail.toObject().value(QStringLiteral("message")).toString();
    // Without a usable text the status is named, so the error message is not empty.
    if (message.isEmpty())
        message = QStringLiteral("Server nije izvršio zahtev (HTTP ") + QString::number(status) + QStringLiteral("). Pokušajte ponovo.");
    throw RegistryApiError(message, fields);
}

QJsonObject registryCall(const QString& server, const QString& token, const QString& operation, const std::optional<QJsonObject>& body)
{
    server::HttpRequest r;
    // An empty object still counts as a body and is sent with POST; only nullopt gives GET.
    r.method = body ? "POST" : "GET";
    r.url = QUrl(server + QStringLiteral("/customer-server/local-admin/") + operation);
    r.timeoutMs = 60000;
    r.streamed = true; // the limit ends with the status; the body is read to its end
    // A 302 therefore arrives as its own status and ends as an error in registryReply.
    r.followRedirects = false;
    r.headers.append(qMakePair(QByteArray("Authorization"), registryAuthorization(token)));
    if (body) {
        r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        r.body = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    }
    const server::HttpResponse reply = server::HttpClient::perform(r);
    return registryReply(reply.status, reply.body);
}

QString registryText(const QJsonObject& row, const QString& key)
{
    return zuvJsonScalarText(row.value(key));
}

namespace {

// Codes are compared as zero-padded text: with "00" and "02" taken and width 2, the result starts
// "01", "03". Values outside the range have no effect, and a full range gives an empty list.
QStringList freeCodes(const QList<QJsonObject>& rows, const QString& key, int from, int to, int width)
{
    QSet<QString> used;
    for (const QJsonObject& r : rows)
        used.insert(registryText(r, key));
    QStringList out;
    for (int i = from; i <= to; ++i) {
        const QString code = QString::number(i).rightJustified(width, u'0');
        if (!used.contains(code))
            out.append(code);
    }
    return out;
}

} // namespace

QStringList registryFreeOperatorCodes(const QList<QJsonObject>& operators)
{
    return freeCodes(operators, QStringLiteral("oper_id"), 0, 99, 2);
}

QStringList registryFreeFirmCodes(const QList<QJsonObject>& firms)
{
    return freeCodes(firms, QStringLiteral("local_number"), 1, 999, 3);
}

} // namespace zuv::admin
