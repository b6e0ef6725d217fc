#include "vat/pdv_api.h"

#include "app/server/api_client.h"
#include "app/server/http_client.h"
#include "app/session/app_session.h"

#include <QUtf8StringView>

namespace zuv {

namespace {

// The client's request with the headers of one endpoint.
class Caller : public server::ApiClient
{
public:
    using ApiClient::ApiClient;
    server::HttpResponse post(const QString& path, const QString& token, const QByteArray& body) const
    {
        return request("POST", path, {}, A | J, token, body, 300);
    }
};

QString trimmedServer(QString url)
{
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

} // namespace

PdvApi::Scope PdvApi::Scope::of(const AppSession& session)
{
    return {session.firmId(), session.displayPosGod(), trimmedServer(session.displayWorkServerUrl()), session.bearerToken()};
}

PdvApi::PdvApi(std::function<Scope()> scope)
    : m_scope(std::move(scope))
{}

bool PdvApi::isReadOnly(const QString& action, const ZuvJsonMap& body)
{
    static const QStringList reads{QStringLiteral("archives"), QStringLiteral("report-context"), QStringLiteral("sef-input-csv"),
                                   QStringLiteral("sef-list"), QStringLiteral("sef-detail")};
    if (reads.contains(action))
        return true;
    if (action == QLatin1String("xml2027")) {
        const ZuvJsonValue* operation = body.find(QStringLiteral("operation"));
        return operation && operation->isText()
               && (operation->text() == QLatin1String("profile") || operation->text() == QLatin1String("prepare"));
    }
    return false;
}

ZuvJsonValue PdvApi::decodeResponse(int status, const QByteArray& body)
{
    try {
        if (!QUtf8StringView(body).isValidUtf8())
            throw ZuvJsonFormatError(0);
        return zuvParseJson(body);
    } catch (const ZuvJsonFormatError&) {
        if (status < 400)
            throw server::ReplyFormatError(QStringLiteral("PDV server nije vratio ispravan JSON odgovor (HTTP %1).").arg(status));
        throw server::ReplyFormatError(QStringLiteral("PDV server je vratio grešku HTTP %1. Obrada nije završena.").arg(status));
    }
}

ZuvJsonMap PdvApi::request(const QString& action, const ZuvJsonMap& body) const
{
    if (!isReadOnly(action, body))
        throw server::ApiInvalidArgument(QStringLiteral("Nepodržana PDV akcija: ") + action);
    const Scope scope = m_scope();
    ZuvJsonMap sent = body;
    sent.set(QStringLiteral("firm_id"), ZuvJsonValue(scope.firmId));
    sent.set(QStringLiteral("pos_god"), ZuvJsonValue(scope.posGod));
    const QByteArray text = zuvCompactJson(sent);
    auto checkScope = [&] {
        if (!(m_scope() == scope))
            throw server::ApiRequestError(QStringLiteral("Kontekst firme je promenjen tokom PDV obrade."));
    };
    server::HttpResponse response;
    for (bool retried = false;;) {
        checkScope();
        try {
            response = Caller(scope.server).post(QStringLiteral("/fin/pdv/") + action, scope.token, text);
            break;
        } catch (const server::HttpError& e) {
            checkScope();
            // A read that lost its connection before the reply began is asked once more.
            const QLatin1String closed("Connection closed before full header was received");
            if (retried || (!e.detail().contains(closed) && !e.message().contains(closed)))
                throw;
            retried = true;
        }
    }
    checkScope();
    const ZuvJsonValue decoded = decodeResponse(response.status, response.body);
    if (!decoded.isMap())
        throw server::ApiRequestError(QStringLiteral("HTTP %1").arg(response.status));
    const ZuvJsonValue* ok = decoded.map().find(QStringLiteral("ok"));
    if (response.status == 200 && ok && ok->isBool() && ok->toBool())
        return decoded.map();
    const ZuvJsonValue* detail = decoded.map().find(QStringLiteral("detail"));
    if (!detail || detail->isNull())
        throw server::ApiRequestError(QStringLiteral("PDV obrada nije uspela."));
    throw server::ApiRequestError(detail->isText() ? detail->text() : QString::fromUtf8(zuvCompactJson(*detail)));
}

} // namespace zuv
