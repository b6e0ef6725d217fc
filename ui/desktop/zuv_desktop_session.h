#pragma once

#include <QString>

namespace zuv {

// What the desktop and the dialogs read of the login session: the identity that scopes stored
// preferences and geometry, and the work server, firm and year their server calls go to. The shell
// fills it from its session record; nothing here outlives the session it was made from.
// A server address without its trailing slashes, the form every key and request URL uses.
inline QString zuvWithoutTrailingSlashes(QString url)
{
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

struct ZuvDesktopSession
{
    QString masterServerUrl;
    QString userId;
    QString operId;
    QString deviceId;
    QString workServerUrl;
    QString firmId;
    QString posGod;
    QString token;
    // The operator whose rights the firm's permissions were granted to ("00" is the supervisor).
    QString permissionOperator;

    // The stored token with "Bearer " in front unless it already starts with it, in any case.
    QString bearerToken() const
    {
        const QString trimmed = token.trimmed();
        if (trimmed.isEmpty())
            return {};
        if (trimmed.startsWith(QLatin1String("bearer "), Qt::CaseInsensitive))
            return trimmed;
        return QStringLiteral("Bearer ") + trimmed;
    }

    bool operator==(const ZuvDesktopSession&) const = default;
};

} // namespace zuv
