#pragma once

#include "app/server/database_schema_client.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

namespace zuv::server {

// What the blocking panel over the main window shows; the screen draws it.
struct SchemaPanelState
{
    bool shown = false;
    QString title = QStringLiteral("Nadogradnja strukture baze");
    QString message = QStringLiteral("Provera strukture baze…");
    bool progress = true;     // no bar after a failed upgrade
    QString retryLabel;       // empty: no re-check button
    bool retryRecovers = false; // the button asks the server for recovery first
    bool checking = false;    // the button is disabled meanwhile
    bool confirmingClose = false; // the panel asks whether to close the application
    bool closing = false;     // the application is being closed: no checks, no buttons
};

// Asks the work server every 5 s whether work may go on, and says what the blocking panel shows
// while it may not. Checks run off the UI thread, one at a time; ticks during a check are dropped.
class DatabaseSchemaMonitor : public QObject
{
    Q_OBJECT
public:
    DatabaseSchemaMonitor(SchemaTarget target, QString operId, QObject* parent = nullptr,
                          std::chrono::milliseconds interval = std::chrono::seconds(5),
                          std::chrono::milliseconds requestTimeout = std::chrono::seconds(30));
    ~DatabaseSchemaMonitor() override;

    void start();
    void dispose();
    // The re-check button; also what every tick runs.
    void check(bool retry = false);
    // The panel's close question: opened by its button (or the window's close request), left by
    // "Odustani" or Escape; a ready reply removes it with the panel.
    void askClose();
    void cancelClose();
    // The application is being closed: the timer stops and checks do nothing. A close that failed
    // brings the panel back with its reason and the checks again.
    void beginClosing();
    void closingFailed();
    const SchemaPanelState& state() const { return m_state; }

signals:
    void stateChanged(const zuv::server::SchemaPanelState& state);

private:
    void apply(const QJsonObject& reply);
    void applyFailure(const QString& text, bool connection);
    void publish();

    DatabaseSchemaClient m_client;
    QString m_operId;
    QTimer m_timer;
    SchemaPanelState m_state;
    bool m_disposed = false;
    bool m_checking = false;
    bool m_serverRestarting = false;
};

} // namespace zuv::server
