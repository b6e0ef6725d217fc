#pragma once

#include <QElapsedTimer>
#include <QFrame>
#include <QFuture>
#include <QMap>
#include <QPointer>
#include <QVariantMap>
#include <QList>
#include <QObject>
#include <QString>

#include "app/session/app_session.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace zuv {

struct ZuvStartupStep
{
    QString title;
    bool requiredForWork = false;
    QElapsedTimer clock;
    qint64 elapsedMs = 0;
    bool done = false;
    std::optional<QString> error;
};

// The checks of one start-up run, in the order they ran.
class ZuvStartupStatus : public QObject
{
    Q_OBJECT
public:
    QCoro::Task<bool> phase(QString title, std::function<QCoro::Task<>()> step, bool requiredForWork = false);
    void update(const QString& message, std::optional<double> fraction = std::nullopt);
    void finish();
    void dispose();

    const QList<ZuvStartupStep>& steps() const { return m_steps; }
    const QString& message() const { return m_message; }
    std::optional<double> fraction() const { return m_fraction; }
    bool finished() const { return m_finished; }
    bool disposed() const { return m_disposed; }
    bool hasErrors() const;
    bool hasBlockingErrors() const;
    // The operator stopped the run; steps that wait check it and end.
    bool cancelled() const { return m_cancelled; }
    void cancel();
    // Whether the running steps still heed "Prekini"; a run whose later steps end by their own
    // time-outs takes the button away for them.
    bool cancellable() const { return m_cancellable; }
    void setCancellable(bool cancellable);

    // The session has other business years: when a required step fails, the dialog offers
    // "Druga poslovna godina" beside the way back; choosing it calls `chosen` and ends the run as
    // a failure, so the operator picks another year instead of opening this one again.
    void offerOtherYear(std::function<void()> chosen);
    bool offersOtherYear() const { return bool(m_otherYear); }
    void chooseOtherYear();

signals:
    void changed();

private:
    std::function<void()> m_otherYear;
    QList<ZuvStartupStep> m_steps;
    QString m_message = QStringLiteral("Pokretanje provere...");
    std::optional<double> m_fraction;
    bool m_finished = false;
    bool m_disposed = false;
    bool m_cancelled = false;
    bool m_cancellable = true;
};

// The modal dialog around a start-up run. While a step runs it offers "Prekini", so a server that
// answers neither ready nor failed never holds the operator in the dialog.
class ZuvStartupDialog : public QFrame
{
    Q_OBJECT
public:
    ZuvStartupDialog(const QString& title, QWidget* parent = nullptr);
    // The model outlives the dialog while a routine still holds it: a dialog that goes (its window
    // replaced) disposes the model, whose later phases then yield false at once.
    ~ZuvStartupDialog() override;
    ZuvStartupStatus* status() { return m_status.get(); }
    std::shared_ptr<ZuvStartupStatus> statusHandle() const { return m_status; }
    QPushButton* button() const { return m_button; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* otherYearButton() const { return m_otherYear; }
    // Where the keys go once the run has ended: another year when one is offered after a required
    // step failed (the way back would open the same year again), else the button.
    QPushButton* focusTarget() const;
    void rebuild();

signals:
    void closedWith(bool result);

protected:
    void keyPressEvent(class QKeyEvent* event) override;

private:
    std::shared_ptr<ZuvStartupStatus> m_status = std::make_shared<ZuvStartupStatus>();
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_button = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_otherYear = nullptr;
    QTimer* m_tick = nullptr;
};

// Shows the dialog, runs the routine in it and yields whether the operator may go on.
QCoro::Task<bool> showZuvStartupStatus(QWidget* context, std::function<QCoro::Task<>(ZuvStartupStatus*)> routine,
                                       QString title = QStringLiteral("Početna provera i sinhronizacija"));

// The module selector's start-up checks, in order: the server's database structure (required),
// the firm's basic data (only when loadIdentity is given, i.e. not after a year switch), the firm
// parameters FGLOBAL (required), the local code lists in memory, and the code-list versions on the
// server. Each step runs only while the selector is mounted and its predecessors allow it.
struct ZuvSelectorStartupChecks
{
    std::function<QCoro::Task<>()> schema;
    std::function<QCoro::Task<>()> loadIdentity;
    std::function<QFuture<QVariantMap>(bool forceRefresh)> loadFglobal;
    std::function<QFuture<QMap<QString, QString>>(std::function<void(const QString&, const QString&)> progress)> ensureStartupCaches;
    std::function<QFuture<void>(std::function<bool()> mayApply, std::function<void(const QString&)> onTableRefreshed)>
        checkVersionsAndRefresh;
    QPointer<QWidget> mounted;
};
QCoro::Task<> runZuvSelectorStartupChecks(ZuvStartupStatus* status, ZuvSelectorStartupChecks checks);

// The firm's basic data from the work server's "nvx_firme" row of the session's firm, kept as the
// firm identity that the session's firm getters read.
QCoro::Task<> zuvLoadFirmIdentity(AppSession session);

// The login's wait for a work server whose database structure is being upgraded: returns at once
// when the server is not blocked; otherwise shows the start-up dialog with the step "Nadogradnja
// strukture baze" until the upgrade ends, offering a recovery after a failed one. Fails with the
// step's text when the operator cannot go on. The login screen calls it through its schema hook,
// which this file installs.
QCoro::Task<> waitForSchemaServerAtLogin(QWidget* context, QString workServerUrl, QString token);

// Waits on the process timer source (tests move a fake clock).
QCoro::Task<> zuvSleep(std::chrono::milliseconds delay);

} // namespace zuv
