#pragma once

// One run of a firm year's database job on the application server (backup, restore) with its
// progress shown by a screen and cancelled through it. The service talks to the server through
// its own small calls and keeps nothing between jobs.

#include "platform/app_error.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace zuv::admin {

// What a running job shows and how the user stops it; shared by the job and its screen.
class ZuvDatabaseProgress : public QObject
{
    Q_OBJECT

public:
    using CancelHook = std::function<QCoro::Task<void>()>;

    QString message() const { return m_message; }
    std::optional<double> percent() const { return m_percent; }
    bool cancelRequested() const { return m_cancelRequested; }
    bool canCancel() const { return m_canCancel; }
    bool disposed() const { return m_disposed; }

    // Every change of the text or percent passes here; a subclass may rewrite both first.
    virtual void update(const QString& message, std::optional<double> percent = std::nullopt);
    // Asks the running step to stop: only while cancelling is offered and not already asked.
    QCoro::Task<void> cancel();
    // No listener hears of anything afterwards.
    void dispose();

    void setCanCancel(bool on);
    void setCancelRequested(bool on);

    // A program that goes on long after a cancel may be ended by the user: the step offers it
    // (a hook), the screen shows the offer, forceEnd() runs it once.
    bool canForceEnd() const { return bool(m_forceEnd); }
    void offerForceEnd(std::function<void()> end);
    void forceEnd();
    // What the running step does at once when the user cancels; steps install and remove it.
    CancelHook onCancel;

signals:
    void changed();

private:
    void notify();

    QString m_message = QStringLiteral("Priprema…");
    std::optional<double> m_percent;
    bool m_cancelRequested = false;
    bool m_canCancel = true;
    bool m_disposed = false;
    std::function<void()> m_forceEnd;
};

// The failure of a job that ended because it was cancelled.
class ZuvDatabaseCancelled : public AppError
{
public:
    ZuvDatabaseCancelled()
        : AppError(QStringLiteral("Proces je prekinut; odredište nije zamenjeno."))
    {}
};

// The kinds of database and where a transfer may go.
QStringList zuvDatabaseTargets(const QString& sourceKind);

// How long the local program may prepare, and how long it is given to stop when cancelled then;
// tests shorten them.
struct ZuvLocalStepTimings
{
    int prepareMs = 30'000;
    int killMs = 2'000;
    // After a cancel in the work phase: how long the program is waited for before the user is
    // offered to end it.
    int graceMs = 30'000;
};

class ZuvDatabaseService
{
public:
    ZuvDatabaseService(QString serverUrl, QString token, QString firmId, QString year, ZuvLocalStepTimings timings = {});

    // Between the server's database ("MySQL") and one on the workstation ("Access", "PostgreSQL"):
    // the source side into the archive, then the target side from it; the last step's result.
    QCoro::Task<QJsonObject> transfer(QString archivePath, ZuvDatabaseProgress* progress, QString sourceKind,
                                      QJsonObject sourceSettings, QString targetKind, QJsonObject targetSettings,
                                      QString workFolder, std::optional<QJsonObject> definition = std::nullopt,
                                      std::function<QCoro::Task<void>()> prepareTarget = {});
    // The table definition of the firm and year, as the server has it.
    QCoro::Task<QJsonObject> schema();
    // One run of the local transfer program: the request line in, its progress lines shown, its
    // final line's result out.
    QCoro::Task<QJsonObject> local(QString action, QString archivePath, QJsonObject settings, QString kind,
                                   ZuvDatabaseProgress* progress, QJsonObject definition, QString workFolder);

    // A server backup (or, portable, an export) downloaded into archivePath; the job's result.
    QCoro::Task<QJsonObject> backup(QString archivePath, ZuvDatabaseProgress* progress, bool portable = false);
    // The archive uploaded in 1 MiB chunks and the server's restore job awaited; its result.
    QCoro::Task<QJsonObject> restore(QString archivePath, ZuvDatabaseProgress* progress, bool portable = false);
    // Polls job jobId every 650 ms until it is done; its result, or its error or cancel.
    QCoro::Task<QJsonObject> waitJob(ZuvDatabaseProgress* progress);
    // Streams the archive of job jobId into archivePath, checked against the result's sha256.
    QCoro::Task<void> download(QString archivePath, QJsonObject jobResult, ZuvDatabaseProgress* progress);

    struct Call
    {
        QByteArray method = "POST";
        QString path;
        std::optional<QJsonObject> body;
        std::optional<QByteArray> bytes;
        QList<QPair<QString, QString>> query;
    };
    // One call to the server: its reply object, or the reply's detail ("HTTP N") as the failure.
    QCoro::Task<QJsonObject> request(Call call);
    QByteArray authorization() const;
    QString uri(const QString& path, const QList<QPair<QString, QString>>& query = {}) const;

    const QString& jobId() const { return m_jobId; }

    static constexpr qint64 kChunkBytes = 1024 * 1024;
    static constexpr int kPollMs = 650;

private:
    // Carries a cancel to the server job; its own copy of the service and a guarded progress, so
    // that a cancel still on its way outlives the job it stops.
    static QCoro::Task<void> cancelJob(ZuvDatabaseService service, QPointer<ZuvDatabaseProgress> progress);
    ZuvDatabaseProgress::CancelHook cancelHook(ZuvDatabaseProgress* progress) const;
    QJsonObject firmYear() const;

    QString m_serverUrl;
    QString m_token;
    QString m_firmId;
    QString m_year;
    ZuvLocalStepTimings m_timings;
    QString m_jobId;
};

// The local transfer program beside the application (ZUV_TRANSFER_PROGRAM names another one).
QString zuvTransferProgram();


// Whether the PostgreSQL database of the settings can be reached; fails with the reason.
QCoro::Task<void> testZuvPostgres(QJsonObject settings);
// The database names of the PostgreSQL server of the settings.
QCoro::Task<QStringList> listZuvPostgresDatabases(QJsonObject settings);
// A text for the user with the PostgreSQL password of the settings masked.
QString zuvMaskedPassword(const QString& text, const QJsonObject& settings);

// The compact JSON text of an object with its members in the given order (QJsonObject sorts
// them); members not named are left out.
QByteArray zuvOrderedJson(const QJsonObject& object, const QStringList& order);

// The SHA-256 of a file, streamed, as 64 lower-case hexadecimal digits.
QString zuvFileSha256(const QString& path);

} // namespace zuv::admin
