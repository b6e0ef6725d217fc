#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>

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
    // POST of a save or reset (body: operation, revision, values, documents); the new document.
    // Every firm of the owner shares the document, so the whole cache is emptied and the new
    // document kept for this context; then the change counter grows and the listeners are told
    // (on the application's thread). A failed save changes nothing.
    static QJsonObject save(const QString& authorization, const QString& serverUrl, const QString& firmId, const QString& year,
                            const QJsonObject& body);
    static int changes();
    // A listener of saves; the id takes it away again.
    static int listen(std::function<void()> listener);
    static void unlisten(int id);
    static void clear();
};

} // namespace zuv
