#pragma once

#include "app/session/app_session.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class QTimer;

namespace zuv {

// A remote-support process: the maker's support operator works in a customer's firm through a
// support token the central server issued. Every request goes to the central server under /support.

struct SupportLaunch
{
    QString server;
    QString token;
};

// The one launch line of standard input: {"server": https URL, "token": ...}. Fails with
// "Podrška zahteva HTTPS server." for any other scheme.
SupportLaunch parseSupportLaunch(const QByteArray& line);

// Opens the local database of a support session: sets its namespace ("support_" and the support
// session's id, so the customer's own local files stay apart), opens it for the firm and year and
// empties the code-list memory. A support token that names no firm yet (before the firm choice)
// gives an empty firm id: then only the namespace is set. The process entry, which owns the local
// database, hands it to every load; its failure stops the support session from loading, and a load
// given none fails at once with AppSessionMissingService.
using SupportDatabaseOpener = std::function<QCoro::Task<>(QString sessionNamespace, QString firmId, QString year)>;

// Reads the launch line (by default the first line of standard input) within `wait`, then loads
// the support session. No line in time fails with "Zahtev za podršku nije primljen.".
QCoro::Task<AppSession> readSupportLaunch(SupportDatabaseOpener openDatabase, std::function<QByteArray()> readLine = {},
                                          std::chrono::milliseconds wait = std::chrono::seconds(8));
// The same from a file descriptor (standard input by default), read without any thread: when the
// wait runs out nothing is left reading it.
QCoro::Task<AppSession> readSupportLaunchFrom(int fd, std::chrono::milliseconds wait, SupportDatabaseOpener openDatabase);
QCoro::Task<QByteArray> readFirstLine(int fd, std::chrono::milliseconds wait);

// One support request (15 s): GET without a body, POST with one. A status outside 2xx fails with
// the server's detail, else "Server je vratio N.".
QCoro::Task<QJsonObject> supportApi(QString server, QString token, QString path, std::optional<QJsonObject> body = std::nullopt);

// The session record of a bootstrap reply: user "00000", the support operator, the one firm.
AppSession supportSessionFromBootstrap(const QJsonObject& reply, const QString& server, const QString& token);
// What a chosen firm needs before its local database opens (its signed files, as a sign-in brings
// them), given the session the bootstrap described.
using SupportFirmPreparation = std::function<QCoro::Task<>(AppSession session)>;
// Bootstrap, the firm's preparation (when given), the support session's own local database, then
// the support status program, then the session.
QCoro::Task<AppSession> loadSupportSession(QString server, QString token, SupportDatabaseOpener openDatabase,
                                           SupportFirmPreparation prepareFirm = {});
// Starts NVX_Support_Status beside the executable and hands it the session line on its standard input.
QCoro::Task<> openSupportStatus(QString server, QString sessionId, QString token);
// Where the status program is looked for (the executable's folder; tests point elsewhere).
void setSupportStatusFolder(const QString& folder);

// Ends the support session on the server; whatever the answer, the application closes.
QCoro::Task<> finishSupportSession(QString server, QString token, QString sessionId);
QCoro::Task<> finishSupportSessionForToken(QString server, QString token);
// Ends the token's own support session, or every active one of the user; never fails.
QCoro::Task<> endSupportSessions(QString server, QString token);
QString supportSessionIdOf(const QString& token);

// Watches the support session every 5 s and closes the application once the server says it has
// ended. A single refusal (401/403) is asked again at once before anything closes: one refused
// request is not proof that the session is over.
class SupportBusinessGuard : public QObject
{
    Q_OBJECT
public:
    enum class Verdict { Running, Ended, Refused, Unknown };

    explicit SupportBusinessGuard(QObject* parent = nullptr);
    void start();
    void stop();
    // One check now (the timer runs them every 5 s).
    QCoro::Task<> check();
    bool ended() const { return m_ended; }
    int requestsSent() const { return m_requests; }
    // What happens when the session has ended; by default the lifecycle's end of a support process
    // (AppSessionLifecycle::supportSessionEndedOnServer).
    void setEndedHandler(std::function<void()> handler) { m_onEnded = std::move(handler); }
    // The server asked when no session is active (the pending release's server).
    void setFallbackServer(const QString& server) { m_fallbackServer = server; }

    static constexpr std::chrono::seconds kInterval{5};

private:
    QCoro::Task<Verdict> ask(QString server, QString sessionId, QString token);

    QTimer* m_timer;
    bool m_checking = false;
    bool m_ended = false;
    int m_requests = 0;
    QString m_lastToken;
    QString m_fallbackServer;
    std::function<void()> m_onEnded;
};

} // namespace zuv
