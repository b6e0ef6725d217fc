/*
 * Runs the readiness check in the background and turns its outcome into one panel state, sent out
 * whole through stateChanged. A tick or the retry button enters check(); the worker's result
 * returns through a QFutureWatcher and goes to apply() or, for an exception, to applyFailure().
 * Both fill m_state, and the finished handler publishes it while the panel is shown. m_disposed
 * and m_state.closing are tested at the start of a check and again when it ends, as either may
 * change in between.
 */
#include "app/server/database_schema_monitor.h"

#include "app/server/api_client.h"
#include "platform/zuv_async.h"

#include <QFutureWatcher>
#include <QPointer>

namespace zuv::server {

namespace {
// Used for a reply that announces a restart and for the failed checks that follow while the server
// is down.
const QString kRestarting = QStringLiteral("Server se restartuje. Sačekajte njegovo ponovno pokretanje.");

// Only a JSON true counts: a missing key, null, 1 or "true" all give false.
bool isTrue(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1StringView(key)).isBool() && o.value(QLatin1StringView(key)).toBool();
}

// The texts of the readiness client that the panel shows as they stand.
bool isStateError(const QString& text)
{
    // Texts that end in an HTTP status are matched by their start, since the number varies. The
    // others must match in full, or applyFailure() puts its general text in their place.
    return text.startsWith(QLatin1StringView("Provera strukture baze nije uspela (HTTP "))
           || text == u"Server nije potvrdio spremnost baze."
           || text.startsWith(QLatin1StringView("Provera servera nije potvrđena (HTTP "))
           || text == u"Neispravan status nadogradnje servera." || text == u"Oporavak nije dozvoljen ili nije pokrenut.";
}
} // namespace

DatabaseSchemaMonitor::DatabaseSchemaMonitor(SchemaTarget target, QString operId, QObject* parent,
                                             std::chrono::milliseconds interval, std::chrono::milliseconds requestTimeout)
    : QObject(parent)
    , m_client(std::move(target), requestTimeout)
    , m_operId(std::move(operId))
{
    m_timer.setInterval(interval);
    // A tick never asks for recovery; only a caller of check(true) does.
    connect(&m_timer, &QTimer::timeout, this, [this] { check(false); });
}

DatabaseSchemaMonitor::~DatabaseSchemaMonitor()
{
    // The QObject base is still whole here, so connected receivers get the last, hidden state.
    dispose();
}

// A second call leaves the running interval alone, as QTimer::start() would begin it anew.
void DatabaseSchemaMonitor::start()
{
    // The first check comes one interval after the start.
    if (!m_disposed && !m_timer.isActive())
        m_timer.start();
}

void DatabaseSchemaMonitor::dispose()
{
    // Set before publish(), so a slot that calls start() or check() in answer to the signal does
    // nothing.
    m_disposed = true;
    m_timer.stop();
    if (m_state.shown) {
        m_state.shown = false;
        publish();
    }
}

void DatabaseSchemaMonitor::askClose()
{
    if (m_disposed || !m_state.shown || m_state.closing || m_state.confirmingClose)
        return;
    m_state.confirmingClose = true;
    publish();
}

void DatabaseSchemaMonitor::cancelClose()
{
    if (m_disposed || m_state.closing || !m_state.confirmingClose)
        return;
    m_state.confirmingClose = false;
    publish();
}

// A check already running is not cancelled; its result is dropped when it arrives.
void DatabaseSchemaMonitor::beginClosing()
{
    if (m_disposed || m_state.closing)
        return;
    m_state.closing = true;
    m_timer.stop();
    publish();
}

void DatabaseSchemaMonitor::closingFailed()
{
    if (m_disposed)
        return;
    // The message stays until the next outcome is applied; shown is left as it was.
    m_state.closing = false;
    m_state.confirmingClose = false;
    m_state.message = QStringLiteral("Aplikacija nije zatvorena. Pokušajte ponovo.");
    publish();
    start();
}

void DatabaseSchemaMonitor::check(bool retry)
{
    if (m_disposed || m_checking || m_state.closing)
        return;
    m_checking = true;
    m_state.checking = true;
    if (m_state.shown)
        publish();
    // The worker gets its own copy and never touches this object, which may be destroyed while the
    // request runs.
    const DatabaseSchemaClient client = m_client;
    auto* watcher = new QFutureWatcher<QJsonObject>(this);
    QPointer<DatabaseSchemaMonitor> self(this);
    connect(watcher, &QFutureWatcher<QJsonObject>::finished, this, [this, watcher, self] {
        watcher->deleteLater();
        if (!self || m_disposed)
            return;
        // Cleared before the closing test: if the close then fails, a flag left set would make
        // each later check() return at once.
        m_checking = false;
        m_state.checking = false;
        // A close under way keeps the panel as it stands until the process ends.
        if (m_state.closing)
            return;
        try {
            // result() rethrows here what the check threw on the worker.
            apply(watcher->future().result());
        } catch (const HttpError& e) {
            // Waiting does not mend a refused http address, so Insecure is told apart; a Timeout
            // or Tls error counts as a lost connection.
            const bool connection = e.kind() != HttpError::Kind::Insecure;
            applyFailure(e.message(), connection);
        } catch (const std::exception& e) {
            applyFailure(QString::fromUtf8(e.what()), false);
        }
        if (m_state.shown)
            publish();
    });
    // Set after the connect, so that a check that ends at once is not missed.
    watcher->setFuture(runAsync([client, retry] { return client.check(retry); }));
}

void DatabaseSchemaMonitor::apply(const QJsonObject& reply)
{
    // Remembered between checks: failures leave it alone, and only a later reply can clear it. It
    // also goes before "ready", so a reply with both true keeps the panel up.
    m_serverRestarting = isTrue(reply, "server_restarting");
    const bool failed = isTrue(reply, "failed");
    m_state.progress = !failed;
    // After a failed upgrade only operator "00" gets the button; an empty label means none for the
    // others.
    m_state.retryLabel = failed && m_operId == u"00" ? QStringLiteral("Ponovi proveru nakon otklanjanja uzroka") : QString();
    m_state.retryRecovers = failed;
    if (m_serverRestarting) {
        m_state.shown = true;
        m_state.title = QStringLiteral("Čekanje servera");
        m_state.message = kRestarting;
    } else if (isTrue(reply, "ready")) {
        m_state.shown = false;
        m_state.confirmingClose = false;
        // The finished handler publishes only while shown is true, so the hiding has to be sent
        // from here.
        publish();
    } else {
        QString text = reply.value(QStringLiteral("message")).toString();
        if (text.isEmpty())
            text = QStringLiteral("Sačekajte završetak nadogradnje.");
        const QString diagnostic = reply.value(QStringLiteral("diagnostic")).toString();
        if (!diagnostic.isEmpty())
            text += u'\n' + diagnostic;
        m_state.shown = true;
        m_state.title = QStringLiteral("Nadogradnja strukture baze");
        m_state.message = text;
    }
}

void DatabaseSchemaMonitor::applyFailure(const QString& text, bool connection)
{
    m_state.shown = true;
    m_state.progress = true;
    m_state.retryLabel = QStringLiteral("Proveri vezu ponovo");
    m_state.retryRecovers = false;
    if (m_serverRestarting) {
        m_state.title = QStringLiteral("Čekanje servera");
        m_state.message = kRestarting;
    } else if (connection) {
        m_state.title = QStringLiteral("Čekanje servera");
        m_state.message = QStringLiteral("Provera veze nije uspela ni nakon ponovnog pokušaja. Čeka se ponovno povezivanje.");
    } else {
        m_state.title = QStringLiteral("Provera servera");
        // An unknown text, such as a parser's what(), is replaced by a general one.
        m_state.message = isStateError(text) ? text
                                             : QStringLiteral("Server nije vratio ispravnu potvrdu spremnosti. Ponovite proveru.");
    }
}

void DatabaseSchemaMonitor::publish()
{
    emit stateChanged(m_state);
}

} // namespace zuv::server
