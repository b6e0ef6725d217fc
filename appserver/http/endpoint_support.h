#pragma once

// Small checks shared by the administration, fiscal, shared-document, settings and tools families.

#include "appserver/http/identifier_check_digits.h"
#include "appserver/http/multipart_form.h"
#include "appserver/http/request_context.h"

#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QRegularExpression>

#include <optional>

namespace zuv::appserver::support {

// A search text for LIKE ... ESCAPE '\\': its own wildcards taken literally.
inline QString likeText(const QString& q)
{
    QString escaped = q.trimmed();
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("\\%")).replace(u'_', QStringLiteral("\\_"));
    return escaped;
}

// The stored variables of a business document ({vrsta, sifoj, broj}) in the caller's firm and
// year: {rows, revision}, revision null before the first save.
QJsonObject documentVariables(RequestContext& ctx, const QJsonValue& document);

// For a route whose firm is named inside the request (a key, a form field) rather than by its
// `firm_id` parameter: fills ctx.firmId, ctx.access and, with a year, ctx.posGod, with the same
// refusals as the firm routes.
inline void selectFirmOf(RequestContext& ctx, const QString& firmId, const std::optional<QString>& posGod = std::nullopt)
{
    const QString firm = firmId.trimmed();
    if (firm.isEmpty())
        throw HttpError(400, QStringLiteral("Nedostaje firm_id."));
    ctx.requireSupportReach(firm);
    const auto rows = ctx.server.central().query(
        QStringLiteral("SELECT apl, readonly, rights, local_number FROM firm_access WHERE user_id = ? AND oper_id = ? "
                       "AND firm_id = ?"),
        {ctx.userId, ctx.operId, firm});
    if (rows.isEmpty())
        throw HttpError(403, QStringLiteral("Nemate pristup firmi ") + firm + u'.');
    ctx.firmId = firm;
    ctx.access.apl = rows[0][0];
    ctx.access.readonly = rows[0][1] == u"1";
    ctx.access.rights = QJsonDocument::fromJson(rows[0][2].toUtf8()).object();
    ctx.access.localNumber = rows[0][3];
    if (!posGod)
        return;
    const QString year = posGod->trimmed();
    if (!ServerState::validYear(year)
        || ctx.server.central().scalar(QStringLiteral("SELECT year FROM firm_years WHERE firm_id = ? AND year = ?"), {firm, year})
               .isNull())
        throw HttpError(404, QStringLiteral("Poslovna godina ") + year + QStringLiteral(" ne postoji za firmu ") + firm + u'.');
    ctx.posGod = year;
}

// One file name inside a firm's folder: no path, no control characters, no hidden names.
inline QString checkedFileName(const QString& name)
{
    static const QRegularExpression bad(QStringLiteral("[/\\\\:*?\"<>|\\x00-\\x1f]"));
    const QString n = name.trimmed();
    if (n.isEmpty() || n.size() > 200 || n.startsWith(u'.') || n.contains(bad))
        throw HttpError(400, QStringLiteral("Naziv fajla nije ispravan."));
    return n;
}

inline bool validPib(const QString& pib)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{9}$"));
    return digits.match(pib).hasMatch() && pibWithCheckDigit(pib.left(8)) == pib;
}

inline bool validMaticniBroj(const QString& mb)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{8}$"));
    return digits.match(mb).hasMatch() && maticniWithCheckDigit(mb.left(7)) == mb;
}

inline MultipartForm parseMultipart(const RequestContext& ctx, bool fileRequired = true)
{
    return parseMultipartBody(ctx.request.value("Content-Type"), ctx.request.body(), fileRequired);
}

// A one-page PDF of text lines in Noto Sans, embedded, so that every Serbian letter is drawn
// and can be searched and copied.
QByteArray onePageTextPdf(const QStringList& lines);

// The order kinds the operator's journal-type privileges list for a module ("rob", "fin"), or
// nothing when he has no entry there.
inline std::optional<QStringList> vnalPrivileges(RequestContext& ctx, const QString& module)
{
    sql::Database& central = ctx.server.central();
    if (central.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'vnal_privileges'")).toInt() == 0)
        return std::nullopt;
    const auto rows = central.query(QStringLiteral("SELECT allowed FROM vnal_privileges WHERE user_id = ? AND firm_id = ? "
                                                   "AND module = ? AND oper_id = ?"),
                                    {ctx.userId, ctx.firmId, module, ctx.operId});
    if (rows.isEmpty())
        return std::nullopt;
    QStringList kinds;
    for (const QJsonValue& v : QJsonDocument::fromJson(rows[0][0].toUtf8()).array())
        kinds.append(v.toString().trimmed());
    return kinds;
}

// The sales representative an operator's rights tie him to ("komer"), "" for the main operator
// and for one who is not tied: his reports cover that representative's partners only.
inline QString operatorKomer(const RequestContext& ctx)
{
    return ctx.isMainOperator() ? QString() : ctx.access.rights.value(QStringLiteral("komer")).toString().trimmed();
}

// An operator's enrolled devices in slot order, at most three: token hash, device id, name,
// platform, enrolment time and last session (seconds since the epoch). The devices routes keep it.
QList<QStringList> operatorDevices(ServerState& server, const QString& userId, const QString& operId);
// The same for every operator of the user at once, by operator id (one with no device is absent).
QHash<QString, QList<QStringList>> operatorDevicesOfUser(ServerState& server, const QString& userId);
// The email_* columns of the caller's user (nvx_user) or one of its operators (nvx_oper), the
// password only for the supervisor; and their save, the supervisor's alone (false: the row names
// none of them). An empty password keeps the stored one.
QJsonObject emailColumnsOf(RequestContext& ctx, const QString& table, const QString& operId);
// The same for every operator of the caller's user at once, by operator id.
QHash<QString, QJsonObject> operatorsEmailColumns(RequestContext& ctx);
bool saveEmailColumns(RequestContext& ctx, const QString& table, const QString& operId, const QJsonObject& row);
// The SMTP account the operator's sending uses, as /email/effective-settings answers it.
QJsonObject effectiveEmailSettings(ServerState& server, const QString& userId, const QString& operId);

} // namespace zuv::appserver::support
