/*
 * Turns a path and a list of values into one HTTP exchange with the work server and gives back the
 * reply object or an exception. request() drives it: it merges the session's fields with the
 * caller's, picks the time-out, runs the exchange through runAsync(), lets acceptedReply() judge
 * the result and only then touches the local order lookups. The client holds its own session and
 * changes nothing in it, so calls do not depend on each other's order. The row readers at the end
 * share jsonText() with the query and the failure messages, so a value reads the same in all of
 * them.
 */
#include "finance/orders/fin_nalozi_api.h"

#include "app/local_db/sifarnik_repository.h"
#include "bank/bank_statement_repository.h"
#include "platform/zuv_ordered_json.h"
#include "app/server/http_client.h"
#include "platform/app_error.h"
#include "platform/zuv_async.h"
#include "platform/zuv_awaited.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrlQuery>

namespace zuv {

namespace {

// Null and undefined fall to the default and give an empty text. A whole number keeps no decimals
// (12 gives "12"), and a list or map comes out as compact JSON, so a structured `detail` is still
// readable in a message.
QString jsonText(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double:
        return v.toVariant().toString();
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    default:
        return {};
    }
}

// A code fits the field when the field is the code, or the code followed by spaces only.
bool fits(const QString& field, const QString& code)
{
    // The order matters: once startsWith() holds and the sizes differ, the field is longer than
    // the code, so at() stays in range. "IR  " fits "IR", "URX" does not fit "UR". The last
    // condition also refuses a tab right after the code, which trimmed() alone would let through.
    return field.startsWith(code) && field.mid(code.size()).trimmed().isEmpty() && (field.size() == code.size() || field.at(code.size()) == u' ');
}

} // namespace

FinNaloziApi::FinNaloziApi(AppSession session)
    : m_session(std::move(session))
{
}

QString FinNaloziApi::url(const QString& path) const
{
    QString base = m_session.workServerUrl;
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + QStringLiteral("/fin/nalozi") + path;
}

server::HttpHeaderList FinNaloziApi::headers() const
{
    return {{"Authorization", m_session.bearerToken().toUtf8()}, {"Content-Type", "application/json"}};
}

server::JsonFields FinNaloziApi::requestFields(const server::JsonFields& values) const
{
    // The session's pair goes in first and a replaced value keeps its place, so firm_id and
    // pos_god lead whatever the caller passes. Values vnal=20, firm_id=00125 give firm_id=00125,
    // pos_god, vnal. A key repeated within values ends as one field with the last value.
    server::JsonFields fields{{QStringLiteral("firm_id"), m_session.firmId()}, {QStringLiteral("pos_god"), m_session.posGod}};
    for (const auto& [key, value] : values) {
        auto it = std::find_if(fields.begin(), fields.end(), [&key](const auto& f) { return f.first == key; });
        if (it != fields.end())
            it->second = value;
        else
            fields.append({key, value});
    }
    return fields;
}

int FinNaloziApi::timeoutSeconds(const QString& path, bool post) const
{
    // The path counts for a POST only; a GET of "/ai/ask" still gets the GET limit.
    if (!post)
        return kGetSeconds;
    return path == u"/ai/ask" ? kAskSeconds : kPostSeconds;
}

QJsonObject FinNaloziApi::acceptedReply(int status, const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // Checked before the status, so an HTML error page from a gateway is reported as an unreadable
    // reply, and a 409 without a JSON map is a plain AppError, not a FinConflictError.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw AppError(QStringLiteral("Server nije vratio ispravan odgovor (HTTP %1).").arg(status));
    const QJsonObject reply = doc.object();
    const QJsonValue ok = reply.value(QStringLiteral("ok"));
    // Only a JSON false refuses; a reply without `ok`, or with one that is no boolean, is taken on
    // its status alone.
    if (status >= 200 && status < 300 && !(ok.isBool() && !ok.toBool()))
        return reply;
    const QJsonValue detail = reply.value(QStringLiteral("detail"));
    const QString text = detail.isUndefined() || detail.isNull() ? QStringLiteral("HTTP %1").arg(status) : jsonText(detail);
    if (status == 409)
        throw FinConflictError(text);
    throw AppError(text);
}

// The parameters come by value because the coroutine outlives the caller's arguments. m_session is
// read again after the first co_await, so this object must stay alive until the task ends.
QCoro::Task<QJsonObject> FinNaloziApi::request(QString path, bool post, server::JsonFields values) const
{
    server::HttpRequest r;
    r.method = post ? "POST" : "GET";
    r.headers = headers();
    r.timeoutMs = timeoutSeconds(path, post) * 1000;
    const server::JsonFields fields = requestFields(values);
    QUrl target(url(path));
    if (post) {
        r.body = server::orderedJson(fields);
    } else {
        QUrlQuery query;
        // Values are percent-encoded before they go in because QUrlQuery leaves "+" alone, and
        // servers commonly read a bare "+" as a space: "a+b" travels as "a%2Bb".
        for (const auto& [key, value] : fields)
            query.addQueryItem(key, QString::fromUtf8(QUrl::toPercentEncoding(jsonText(value))));
        target.setQuery(query.toString(QUrl::FullyEncoded), QUrl::StrictMode);
    }
    r.url = target;
    QFuture<server::HttpResponse> exchange = runAsync([r] { return server::HttpClient::perform(r); });
    const server::HttpResponse response = co_await zuvAwaited(std::move(exchange));
    // Throws on a refusal, so the steps below run only for a write the server has accepted.
    QJsonObject reply = acceptedReply(response.status, response.body);
    if (post && !path.startsWith(u"/ai/"))
        SifarnikRepository::invalidateOrderHeaders();
    if (post && (path == u"/vrste/save" || path == u"/vrste/delete")) {
        // Awaited before the reply goes back, so the caller finds the local kinds already
        // refreshed. The server has stored the change by now, so a warning travels inside the
        // reply instead of failing the call.
        QFuture<QString> refresh = SifarnikRepository(m_session).refreshOrderTypesAfterWrite(QStringLiteral("f_vnal"));
        const QString warning = co_await zuvAwaited(std::move(refresh));
        if (!warning.isEmpty())
            reply.insert(QStringLiteral("local_sync_warning"), warning);
    }
    co_return reply;
}

QFuture<QByteArray> FinNaloziApi::bankStatementPdf(const QString& id, const QJsonObject& descriptor) const
{
    QJsonObject reference = descriptor;
    // Replaces an `id` the descriptor may already carry.
    reference.insert(QStringLiteral("id"), id);
    const ZuvJsonMap map = zuvParseJson(QJsonDocument(reference).toJson(QJsonDocument::Compact)).map();
    return BankStatementRepository(m_session).pdfBytes(map);
}

QList<QJsonObject> finRows(const QJsonValue& value)
{
    QList<QJsonObject> rows;
    if (value.isNull() || value.isUndefined())
        return rows;
    if (!value.isArray())
        throw AppError(QStringLiteral("Server je vratio neispravne redove."));
    for (const QJsonValue& element : value.toArray()) {
        // All or nothing: one element that is no map fails the whole list, and the rows gathered
        // so far are dropped.
        if (!element.isObject())
            throw AppError(QStringLiteral("Server je vratio neispravne redove."));
        rows.append(element.toObject());
    }
    return rows;
}

QString finText(const std::optional<QJsonObject>& row, const QString& field)
{
    if (!row)
        return {};
    return jsonText(row->value(field));
}

// ESERV picks the rule. "UF" needs both VK and BRDOK in their exact forms; the other known codes
// take the first usable id of SEF_ID and ERAC.
std::optional<std::pair<QString, QString>> finReturnableSource(const QJsonObject& row)
{
    const QString e = finText(row, QStringLiteral("ESERV"));
    if (fits(e, QStringLiteral("UF"))) {
        static const QRegularExpression fiscal(QStringLiteral("^\\$F (?:\\$[OZ] )?([A-Z0-9]{8})-([A-Z0-9]{8}) *$"));
        static const QRegularExpression number(QStringLiteral("^[0-9]{1,7} *$"));
        const QString v = finText(row, QStringLiteral("VK"));
        QString b = finText(row, QStringLiteral("BRDOK"));
        const QRegularExpressionMatch m = fiscal.match(v);
        if (!m.hasMatch())
            return std::nullopt;
        // The pattern fixes the second group at 8 characters, so with the hyphen the prefix is 9
        // long: "EF56GH78-15" becomes "15". A BRDOK without the prefix is tested as it stands.
        if (b.startsWith(m.captured(2) + u'-'))
            b = b.mid(9);
        if (!number.match(b).hasMatch())
            return std::nullopt;
        return std::pair{QStringLiteral("FISK:") + v, b};
    }
    QString kind;
    if (fits(e, QStringLiteral("D")))
        kind = QStringLiteral("D");
    else if (fits(e, QStringLiteral("IR")))
        kind = QStringLiteral("M-OUT");
    else if (fits(e, QStringLiteral("M")) || fits(e, QStringLiteral("UR")))
        kind = QStringLiteral("M-IN");
    else
        return std::nullopt;
    // SEF_ID goes before ERAC. A blank text or one starting with "PE:" is passed over and the next
    // field gets its turn; the text taken is returned untrimmed, so " 9 " stays " 9 ".
    for (const char* field : {"SEF_ID", "ERAC"}) {
        const QString text = finText(row, QLatin1StringView(field));
        if (text.trimmed().isEmpty())
            continue;
        if (!text.startsWith(u"PE:"))
            return std::pair{kind, text};
    }
    return std::nullopt;
}

} // namespace zuv
