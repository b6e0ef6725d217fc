#pragma once

#include <QJsonObject>
#include <QString>

namespace zuv {

// The firm's legacy ZUV.INI settings as the work server gives them (GET /rob/ui/zuv-ini), cached
// per work server, token, firm and business year for the whole process. Blocking: call it off the
// UI thread.
class ZuvIniRepository
{
public:
    // The settings reply: the cached one unless refresh is set. A reply whose "ok" is true is kept;
    // a status outside 200-299 fails with the reply's "detail", else "HTTP " and the status.
    static QJsonObject load(const QString& authorization, const QString& serverUrl, const QString& firmId,
                            const QString& year, bool refresh = false);
    static void clear();
};

} // namespace zuv
