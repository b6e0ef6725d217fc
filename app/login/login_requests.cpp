// The login's own requests and the small texts its pages share.
#include "app/login/login_requests.h"

#include "app/session/app_session.h"
#include "ui/desktop/zuv_desktop_textures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace zuv::login {

HttpHeaders bearer(const QString& token)
{
    return {qMakePair(QByteArray("Authorization"), bearerForm(token).toUtf8())};
}

QString httpFailure(const HttpResult& reply)
{
    return QStringLiteral("HTTP ") + QString::number(reply.status) + QStringLiteral(": ") + QString::fromUtf8(reply.body);
}

// A body that is not a JSON object leaves the reason empty; the status and the full text are kept
// all the same, and refusalStatus() reads the status back.
AppError refusal(const HttpResult& reply)
{
    const std::optional<QJsonObject> object = reply.object();
    const QString reason = object ? object->value(QLatin1String("reason")).toString() : QString();
    return AppError(httpFailure(reply), reply.status, reason);
}

// The status is judged before the body, then the object, then its ok flag. An answer with ok false
// shows its detail, else its message, else the caller's text: {"ok": false, "message": "X"} gives
// "X".
QJsonObject acceptedReply(const HttpResult& reply, const QString& refused)
{
    if (!reply.ok())
        throw refusal(reply);
    const auto object = reply.object();
    if (!object)
        throw AppError(QStringLiteral("Server nije vratio JSON objekat."));
    if (object->value(QLatin1String("ok")) != QJsonValue(true)) {
        QString detail = replyText(*object, {"detail"});
        if (detail.isEmpty())
            detail = replyText(*object, {"message"});
        throw AppError(detail.isEmpty() ? refused : detail);
    }
    return *object;
}

// Parses the body itself so that broken JSON is reported with the parser's own text, and looks at
// no other field than detail for the server's reason.
QJsonObject acceptedResetReply(const HttpResult& reply)
{
    if (!reply.ok())
        throw refusal(reply);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(reply.body, &error);
    if (error.error != QJsonParseError::NoError)
        throw AppError(error.errorString());
    if (!document.isObject())
        throw AppError(QStringLiteral("Server nije vratio ispravan odgovor."));
    const QJsonObject object = document.object();
    if (object.value(QLatin1String("ok")) != QJsonValue(true)) {
        const QString detail = replyText(object, {"detail"});
        throw AppError(detail.isEmpty() ? QStringLiteral("Zahtev nije uspeo.") : detail);
    }
    return object;
}

// Requires one @ with text before it, no white space inside, and a dot in the domain that is
// neither its first nor its last character. For the domain "b.c" the dot is at 1, below the last
// index 2, and passes; ".c" and "b." fail.
bool validEmail(const QString& text)
{
    const QString t = text.trimmed();
    const qsizetype at = t.indexOf(QLatin1Char('@'));
    if (t.isEmpty() || at < 1 || t.count(QLatin1Char('@')) != 1 || t.contains(QRegularExpression(QStringLiteral("\\s"))))
        return false;
    const QString domain = t.mid(at + 1);
    const qsizetype dot = domain.indexOf(QLatin1Char('.'), 1);
    return dot > 0 && dot < domain.size() - 1;
}

QLabel* heading(const QString& text, QWidget* parent, double scale)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    // With a 10 point font and the scale 1.8 the line is 18 points. The font has to be sized in
    // points, since pointSizeF() is -1 for one sized in pixels.
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setBold(true);
    label->setFont(font);
    return label;
}

QLabel* logo(QSize box, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("zuvLogo"));
    label->setAccessibleName(QStringLiteral("ZUV"));
    label->setFixedSize(box);
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(desktopProductLogoFitted(box, parent->devicePixelRatioF()));
    return label;
}

// An address that registrationServerUrl refuses with an AppError is returned as it stands, so
// callers still get a value to compare.
QString centralRegistrationUrl()
{
    try {
        return server::registrationServerUrl(centralServerUrl());
    } catch (const AppError&) {
        return centralServerUrl();
    }
}

// A failure of the first naming is answered by a second one without the central address; an error
// of that one reaches the caller.
QString registrationName(const server::ServerRegistration& registration)
{
    try {
        return registration.serverName(centralRegistrationUrl());
    } catch (const AppError&) {
        return registration.serverName(QString());
    }
}

// The pointer must hold an exception, because rethrowing a null one is undefined. What is thrown
// without being an AppError or a std::exception gives an empty text.
QString failureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const AppError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return {};
    }
}

int refusalStatus(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const AppError& e) {
        return e.status();
    } catch (...) {
        return 0;
    }
}

QString quoted(const QString& value)
{
    return QLatin1Char('"') + (value.isEmpty() ? QStringLiteral("-") : value) + QLatin1Char('"');
}

// An empty version leaves "ver." without the trailing blank.
QString versionLine(const QString& version) { return (QStringLiteral("ver. ") + version).trimmed(); }

QCoro::Task<QList<UserFirm>> loadUserFirms(QString serverUrl, QString token, QString userId)
{
    QUrl url(serverUrl + QStringLiteral("/user/firms"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("user_id"), userId);
    url.setQuery(query);
    auto getWithDiagnosticsTask = getWithDiagnostics(url.toString(), bearer(token));
    const HttpResult reply = co_await getWithDiagnosticsTask;
    if (!reply.ok())
        throw refusal(reply);
    co_return parseFirmList(reply.body);
}

namespace {

// The rows of an admin table list, under whichever key the server gives them.
QJsonValue listedRows(const QJsonObject& object)
{
    // The first key with a value that is not null wins, whatever its type: {"rows": null, "data":
    // []} gives the empty array of data. With no such key the result is undefined or null, which
    // the caller refuses as not an array.
    QJsonValue rows;
    for (const char* key : {"rows", "data", "items"}) {
        rows = object.value(QLatin1String(key));
        if (!rows.isUndefined() && !rows.isNull())
            break;
    }
    return rows;
}

} // namespace

// Searches the operator table for the first row that matches by id or by name and returns its
// rights; no match gives an empty text, not an error. The parameters are values because the
// coroutine uses them after its wait.
QCoro::Task<QString> loadOperApl(QString operId, QString serverUrl, QString token, QString userId, QString userName)
{
    QUrl url(serverUrl + QStringLiteral("/admin/table/list"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("table"), QStringLiteral("nvx_oper"));
    query.addQueryItem(QStringLiteral("user_id"), userId);
    query.addQueryItem(QStringLiteral("db"), QStringLiteral("zuvweb"));
    url.setQuery(query);
    auto getWithDiagnosticsTask = getWithDiagnostics(url.toString(), bearer(token));
    const HttpResult reply = co_await getWithDiagnosticsTask;
    if (!reply.ok())
        throw refusal(reply);
    const auto object = reply.object();
    if (!object)
        throw AppError(QStringLiteral("Server nije vratio JSON objekat za NVX_OPER.APL."));
    const QJsonValue rows = listedRows(*object);
    if (!rows.isArray())
        throw AppError(QStringLiteral("Server nije vratio listu NVX_OPER redova."));
    for (const QJsonValue& v : rows.toArray()) {
        if (!v.isObject())
            continue;
        QJsonObject row;
        const QJsonObject raw = v.toObject();
        // Column names are lowered once, so OPER_ID and oper_id are found alike.
        for (auto it = raw.begin(); it != raw.end(); ++it)
            row.insert(it.key().toLower(), it.value());
        // Either match is enough, and a blank id or name matches nothing; otherwise a row without
        // an oper_id would fit an operator without one.
        const bool byOper = !operId.trimmed().isEmpty() && replyText(row, {"oper_id"}) == operId.trimmed();
        const bool byName = !userName.trimmed().isEmpty()
            && replyText(row, {"user_name"}).compare(userName.trimmed(), Qt::CaseInsensitive) == 0;
        if (byOper || byName)
            co_return normalizeOperApl(replyText(row, {"apl"}));
    }
    co_return QString();
}

} // namespace zuv::login
