/*
 * Moves one firm's yearly database between the server, an archive file and a local Access or
 * PostgreSQL database. Server work is a job: a request starts it, m_jobId remembers it, waitJob
 * polls it to its end, and download or a chunked upload carries the archive. Local work is done by
 * a helper program that gets one JSON line and answers in lines, with LocalRun holding what it has
 * said. transfer joins two such halves through the archive. ZuvDatabaseProgress is shared by all
 * steps: text and percent go out to the window, and a cancel comes back through whichever onCancel
 * hook the current step has installed.
 */
#include "admin/data/zuv_database_transfer.h"
#include "platform/server_reason.h"

#include "admin/data/zuv_file_replace.h"

#include "app/server/http_client.h"
#include "platform/zuv_async.h"
#include "platform/zuv_awaited.h"

#include <QCoro/QCoroProcess>
#include <QCoro/QCoroTimer>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QStringDecoder>
#include <QUrlQuery>

#include <atomic>
#include <chrono>
#include <memory>

namespace zuv::admin {

namespace {

// Milliseconds: 25 seconds to connect and 120 seconds for a reply.
constexpr int kConnectMs = 25'000;
constexpr int kReplyMs = 120'000;
// A JSON reply of the job calls is small; more is not read.
constexpr qint64 kMaxReplyBytes = 16 * 1024 * 1024;
// A download that brings nothing for this long is given up.
constexpr qint64 kDownloadStallMs = 120'000;

// The clock steps in milliseconds, so the last three digits are 0: 1234 ms gives 1234000. Names
// made in one step are therefore kept apart by their prefix or ending, such as "schema-" and
// "cancel-", and not by the number alone.
QString microsNow()
{
    return QString::number(QDateTime::currentMSecsSinceEpoch() * 1000);
}

// The percent of a part done, rounded to what a progress bar shows.
double percentOf(qint64 done, qint64 total)
{
    // An unknown or zero total gives 0 instead of a division by zero. 50 of 200 gives 25; the
    // range is not limited here, update does that.
    return total > 0 ? double(done) * 100.0 / double(total) : 0.0;
}

// A line of the program is at most this long; more is no line of the exchange.
constexpr qint64 kMaxProgramLineBytes = 1024 * 1024;
// Counted in bytes of UTF-8 and without the closing line break, so a request of exactly 8192 bytes
// still passes.
constexpr qint64 kMaxRequestLineBytes = 8192;

} // namespace

// The server's MySQL database is one end of each allowed transfer: Access and PostgreSQL cannot be
// paired directly. transfer checks its direction against this list.
QStringList zuvDatabaseTargets(const QString& sourceKind)
{
    if (sourceKind == u"MySQL")
        return {QStringLiteral("Access"), QStringLiteral("PostgreSQL")};
    if (sourceKind == u"Access" || sourceKind == u"PostgreSQL")
        return {QStringLiteral("MySQL")};
    // An unknown source has no targets, so transfer refuses it whatever the target is.
    return {};
}

QString zuvTransferProgram()
{
    // A path set in the environment wins over the program beside the application and is taken as
    // it stands; local checks that it can be executed.
    const QString chosen = qEnvironmentVariable("ZUV_TRANSFER_PROGRAM");
    if (!chosen.isEmpty())
        return chosen;
#ifdef Q_OS_WIN
    return QCoreApplication::applicationDirPath() + QStringLiteral("/zuv_transfer.exe");
#else
    return QCoreApplication::applicationDirPath() + QStringLiteral("/zuv_transfer");
#endif
}

// Replaces each occurrence of the password in a text meant for the user, since a database's own
// error message may repeat the settings it was given.
QString zuvMaskedPassword(const QString& text, const QJsonObject& settings)
{
    const QString password = settings.value(QStringLiteral("password")).toVariant().toString();
    // An empty search text would match between all characters and scatter asterisks through the
    // message.
    if (password.isEmpty())
        return text;
    return QString(text).replace(password, QStringLiteral("*****"));
}

void ZuvDatabaseProgress::update(const QString& message, std::optional<double> percent)
{
    m_message = message;
    // No percent means that the share is unknown, which differs from 0. A known one is held to the
    // range of the bar: 104.2 becomes 100.
    m_percent = percent ? std::optional<double>(qBound(0.0, *percent, 100.0)) : std::nullopt;
    notify();
}

QCoro::Task<void> ZuvDatabaseProgress::cancel()
{
    // A second press while the first is pending does nothing. A new attempt is possible once
    // setCancelRequested(false) has taken the first one back.
    if (!m_canCancel || m_cancelRequested)
        co_return;
    // The flag is set before the hook is awaited, because the running step reads it between its
    // own awaits and can stop without waiting for the hook to finish.
    m_cancelRequested = true;
    update(QStringLiteral("Prekidanje — sačekajte završetak…"), m_percent);
    if (onCancel) {
        // The copy keeps the function alive while its coroutine is suspended. Steps replace
        // onCancel as they begin and end, and a coroutine lambda reads its captures from the
        // function object, not from its own frame.
        CancelHook hook = onCancel;
        co_await hook();
    }
}

void ZuvDatabaseProgress::dispose()
{
    // After this, steps that still hold the object may go on calling update: the values change,
    // but no signal is sent and the former listeners are disconnected.
    m_disposed = true;
    disconnect(this, nullptr, nullptr, nullptr);
}

void ZuvDatabaseProgress::setCanCancel(bool on)
{
    // waitJob sets this on each poll, so listeners are told only when the value changes.
    if (m_canCancel == on)
        return;
    m_canCancel = on;
    notify();
}

void ZuvDatabaseProgress::setCancelRequested(bool on)
{
    if (m_cancelRequested == on)
        return;
    // Set back to false when a cancel was refused or came too late, which lets the job's texts
    // appear again and cancel be called anew.
    m_cancelRequested = on;
    notify();
}

void ZuvDatabaseProgress::offerForceEnd(std::function<void()> end)
{
    // An empty function withdraws the offer; local does so once its program's run is over.
    m_forceEnd = std::move(end);
    notify();
}

void ZuvDatabaseProgress::forceEnd()
{
    // The function is taken out before it runs, so a second call finds nothing to end. A
    // moved-from std::function has no defined content, hence the explicit clearing that follows.
    std::function<void()> end = std::move(m_forceEnd);
    m_forceEnd = {};
    if (end)
        end();
    notify();
}

void ZuvDatabaseProgress::notify()
{
    if (!m_disposed)
        emit changed();
}

// QJsonObject sorts its members by name, so a fixed order has to be written by hand. A name
// missing from the object is skipped, and a member not named in the order is not written at all.
QByteArray zuvOrderedJson(const QJsonObject& object, const QStringList& order)
{
    QByteArray out = "{";
    for (const QString& name : order) {
        if (!object.contains(name))
            continue;
        // More than the opening brace means that a member already stands before this one.
        if (out.size() > 1)
            out += ',';
        // Writing a one-member object leaves the escaping of name and value to Qt. Its outer
        // braces are then cut off: {"kind":"Access"} adds "kind":"Access".
        const QByteArray pair = QJsonDocument(QJsonObject{{name, object.value(name)}}).toJson(QJsonDocument::Compact);
        out += pair.mid(1, pair.size() - 2);
    }
    return out + '}';
}

// Reads the file to its end on the calling thread, so the services run it through runAsync. The
// digits come out in lower case, which the comparison after a download depends on.
QString zuvFileSha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Fajl nije moguće pročitati: ") + path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        throw AppError(QStringLiteral("Fajl nije moguće pročitati: ") + path);
    return QString::fromLatin1(hash.result().toHex());
}

ZuvDatabaseService::ZuvDatabaseService(QString serverUrl, QString token, QString firmId, QString year, ZuvLocalStepTimings timings)
    : m_serverUrl(std::move(serverUrl))
    , m_token(std::move(token))
    , m_firmId(std::move(firmId))
    , m_year(std::move(year))
    , m_timings(timings)
{
    // The paths of the calls begin with a slash, so slashes at the end of the address are taken
    // off, however many there are. An empty address, as localAlone passes, stays empty.
    while (m_serverUrl.endsWith(u'/'))
        m_serverUrl.chop(1);
}

QByteArray ZuvDatabaseService::authorization() const
{
    // A token that already carries the scheme, in upper or lower case, is sent as it is, so the
    // word is not put there twice.
    if (m_token.toLower().startsWith(QStringLiteral("bearer ")))
        return m_token.toUtf8();
    return "Bearer " + m_token.toUtf8();
}

QString ZuvDatabaseService::uri(const QString& path, const QList<QPair<QString, QString>>& query) const
{
    QString address = m_serverUrl + path;
    if (!query.isEmpty()) {
        QUrlQuery q;
        // Values are percent-encoded before they are added, because QUrlQuery would leave
        // characters such as + as they are, and they may be read differently at the other end.
        // Keys are not encoded, so they have to be plain names.
        for (const auto& [key, value] : query)
            q.addQueryItem(key, QString::fromUtf8(QUrl::toPercentEncoding(value)));
        address += u'?' + q.toString(QUrl::FullyEncoded);
    }
    return address;
}

// The two members by which the server's calls are told which database is meant.
QJsonObject ZuvDatabaseService::firmYear() const
{
    return {{QStringLiteral("firm_id"), m_firmId}, {QStringLiteral("pos_god"), m_year}};
}

// Makes one call and returns its JSON object; whatever else comes back becomes an AppError. The
// call is taken by value because the coroutine outlives the expression that made it.
QCoro::Task<QJsonObject> ZuvDatabaseService::request(Call call)
{
    server::HttpRequest r;
    r.method = call.method;
    r.url = QUrl(uri(call.path, call.query));
    r.headers.append({"Authorization", authorization()});
    // Raw bytes take precedence over a JSON body. With neither, the request goes out without a
    // body or content type.
    if (call.bytes) {
        r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/octet-stream")));
        r.body = *call.bytes;
    } else if (call.body) {
        r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")));
        r.body = QJsonDocument(*call.body).toJson(QJsonDocument::Compact);
    }
    r.connectTimeoutMs = kConnectMs;
    // The answer and its whole body within the limit: a reply that never ends holds nobody.
    r.timeoutMs = kReplyMs;
    r.maxBodyBytes = kMaxReplyBytes;
    QFuture<server::HttpResponse> sending = server::HttpClient::send(std::move(r));
    const server::HttpResponse response = co_await zuvAwaited(std::move(sending));
    // The body is decoded and parsed before the status is looked at, so text that is not UTF-8 or
    // not JSON is reported as such whatever the status was.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(response.body);
    if (utf8.hasError())
        throw AppError(QStringLiteral("Odgovor servera nije ispravan UTF-8 tekst."));
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw AppError(QStringLiteral("Odgovor servera nije ispravan JSON: ") + parseError.errorString());
    if (response.status >= 400) {
        // The server's own words become the message. The status and the reason travel with them,
        // and cancelJob tells its refusals apart by that reason.
        if (doc.isObject())
            throw AppError(doc.object().value(QStringLiteral("detail")).toVariant().toString(), response.status,
                           doc.object().value(QStringLiteral("reason")).toString());
        throw AppError(QStringLiteral("HTTP ") + QString::number(response.status));
    }
    if (!doc.isObject())
        throw AppError(QStringLiteral("Odgovor servera nije JSON objekat."));
    co_return doc.object();
}

ZuvDatabaseProgress::CancelHook ZuvDatabaseService::cancelHook(ZuvDatabaseProgress* progress) const
{
    // The service is copied with the job id it has now, so the hook has to be made after m_jobId
    // is set. The lambda only calls cancelJob, which takes its arguments by value, so nothing
    // depends on the lambda once the call is running.
    return [service = *this, guard = QPointer<ZuvDatabaseProgress>(progress)]() { return cancelJob(service, guard); };
}

QCoro::Task<void> ZuvDatabaseService::cancelJob(ZuvDatabaseService service, QPointer<ZuvDatabaseProgress> progress)
{
    // Before the server has given an id there is nothing to cancel by name. The request stays
    // noted in the progress, and the starting step deals with it.
    if (service.m_jobId.isEmpty())
        co_return;
    try {
        QCoro::Task<QJsonObject> calling = service.request({"POST", QStringLiteral("/admin/database-job/cancel"), std::nullopt,
                                                            std::nullopt, {{QStringLiteral("job_id"), service.m_jobId}}});
        co_await calling;
    } catch (const std::exception& e) {
        // The window may have closed while the call was under way; the guarded pointer is null
        // then.
        if (!progress)
            co_return;
        // The cancel did not take effect, so the request is withdrawn: waitJob shows the job's
        // state again, and the user may press once more.
        progress->setCancelRequested(false);
        const auto* refusal = dynamic_cast<const AppError*>(&e);
        if (refusal && refusal->hasReason(kReasonFinalSwap)) {
            // The server is already exchanging the databases and can no longer stop, so the button
            // is switched off too.
            progress->setCanCancel(false);
            progress->update(QStringLiteral("Završna zamena je u toku — sačekajte…"), progress->percent());
        } else {
            // A failed call does not tell whether the cancel arrived. The next polls of the job
            // show what became of it.
            progress->update(QStringLiteral("Prekid nije potvrđen. Pokušajte ponovo; proveravam status procesa…"),
                             progress->percent());
        }
    }
}

QCoro::Task<QJsonObject> ZuvDatabaseService::backup(QString archivePath, ZuvDatabaseProgress* progress, bool portable)
{
    // Both ways end in an archive fetched by download; portable picks the export that transfer
    // hands on to a local database, the other the server's plain backup.
    QCoro::Task<QJsonObject> starting = request({"POST",
                                                 portable ? QStringLiteral("/admin/database-transfer/export")
                                                          : QStringLiteral("/admin/database-backup/start"),
                                                 firmYear()});
    const QJsonObject started = co_await starting;
    m_jobId = started.value(QStringLiteral("job_id")).toVariant().toString();
    // A cancel pressed while the start was on its way had no job id to send, so it is sent now. If
    // the server refuses it, the flag is cleared and the job goes on.
    if (progress->cancelRequested()) {
        QCoro::Task<void> cancelling = cancelJob(*this, progress);
        co_await cancelling;
    }
    QCoro::Task<QJsonObject> waiting = waitJob(progress);
    const QJsonObject result = co_await waiting;
    // Covers a cancel that came too late for the job itself: the job is finished, but the archive
    // is not fetched.
    if (progress->cancelRequested())
        throw ZuvDatabaseCancelled();
    QCoro::Task<void> downloading = download(archivePath, result, progress);
    co_await downloading;
    co_return result;
}

// Uploads the archive in pieces, closes the upload with its SHA-256 and then waits for the job.
// Cancel is checked between the steps, because a request under way is not broken off.
QCoro::Task<QJsonObject> ZuvDatabaseService::restore(QString archivePath, ZuvDatabaseProgress* progress, bool portable)
{
    if (progress->cancelRequested())
        throw ZuvDatabaseCancelled();
    auto file = std::make_unique<QFile>(archivePath);
    if (!file->open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Fajl nije moguće pročitati: ") + archivePath);
    const qint64 size = file->size();
    QJsonObject body = firmYear();
    // JSON numbers are doubles, which hold file sizes exactly up to 2^53 bytes.
    body.insert(QStringLiteral("size"), double(size));
    body.insert(QStringLiteral("portable"), portable);
    QCoro::Task<QJsonObject> starting = request({"POST", QStringLiteral("/admin/database-transfer/upload/start"), body});
    const QJsonObject started = co_await starting;
    m_jobId = started.value(QStringLiteral("job_id")).toVariant().toString();
    // Installed as soon as the id is known, so a cancel during the upload reaches the server as
    // well; waitJob installs its own only afterwards.
    progress->onCancel = cancelHook(progress);

    qint64 sent = 0;
    // Each piece names its offset. With pieces of 4 bytes, a file of 10 would go at offsets 0, 4
    // and 8, the last with 2 bytes. An empty file skips the loop and goes straight to the finish.
    while (sent < size) {
        if (progress->cancelRequested())
            throw ZuvDatabaseCancelled();
        const QByteArray chunk = file->read(kChunkBytes);
        // Nothing read before the stated size is reached means a read error or a file that has
        // become shorter. Without this check sent would stay where it is and the loop would not
        // end.
        if (chunk.isEmpty())
            throw AppError(QStringLiteral("Fajl nije moguće pročitati: ") + archivePath);
        QCoro::Task<QJsonObject> putting = request({"PUT", QStringLiteral("/admin/database-transfer/upload/chunk"), std::nullopt,
                                                    chunk,
                                                    {{QStringLiteral("job_id"), m_jobId}, {QStringLiteral("offset"), QString::number(sent)}}});
        co_await putting;
        sent += chunk.size();
        progress->update(QStringLiteral("Slanje arhive: %1/%2 bajtova").arg(sent).arg(size), percentOf(sent, size));
    }
    // Closes the file before it is opened again for the digest.
    file.reset();
    if (progress->cancelRequested())
        throw ZuvDatabaseCancelled();
    progress->update(QStringLiteral("Provera poslate arhive…"));
    // Hashing a large archive takes time, so it runs on a worker and the window stays responsive.
    // The path is captured by value for that thread.
    QCoro::Task<QString> hashing = zuvAwaited(runAsync([archivePath] { return zuvFileSha256(archivePath); }));
    const QString digest = co_await hashing;
    if (progress->cancelRequested())
        throw ZuvDatabaseCancelled();
    QCoro::Task<QJsonObject> finishing = request(
        {"POST", QStringLiteral("/admin/database-transfer/upload/finish"), QJsonObject{{QStringLiteral("job_id"), m_jobId}, {QStringLiteral("sha256"), digest}}});
    co_await finishing;
    QCoro::Task<QJsonObject> waiting = waitJob(progress);
    const QJsonObject result = co_await waiting;
    co_return result;
}

// Asks for the job's state until it says done, and turns its end into a result, an AppError or
// ZuvDatabaseCancelled. m_jobId must already be set.
QCoro::Task<QJsonObject> ZuvDatabaseService::waitJob(ZuvDatabaseProgress* progress)
{
    progress->onCancel = cancelHook(progress);
    QJsonObject state;
    for (;;) {
        QCoro::Task<QJsonObject> polling =
            request({"GET", QStringLiteral("/admin/database-job/progress"), std::nullopt, std::nullopt, {{QStringLiteral("job_id"), m_jobId}}});
        state = co_await polling;
        const bool commitStarted = state.value(QStringLiteral("commit_started")).toBool();
        // Once the server has begun to commit, the job can no longer be called off, and the button
        // follows that on each poll.
        progress->setCanCancel(!commitStarted);
        // While a cancel is pending, its own message stays on the screen instead of being
        // overwritten by the job's phase.
        if (!progress->cancelRequested()) {
            QString text = state.contains(QStringLiteral("phase_text")) ? state.value(QStringLiteral("phase_text")).toString()
                                                                         : QStringLiteral("Obrada");
            if (state.contains(QStringLiteral("rows_total")))
                text += QStringLiteral("\nRedova: ") + QString::number(qint64(state.value(QStringLiteral("rows_done")).toDouble(0)))
                        + u'/' + QString::number(qint64(state.value(QStringLiteral("rows_total")).toDouble()));
            const QJsonValue percent = state.value(QStringLiteral("percent"));
            // A missing or null percent is passed on as unknown, not as 0.
            progress->update(text, percent.isDouble() ? std::optional<double>(percent.toDouble()) : std::nullopt);
        }
        // A cancel that came too late is dropped, so that callers checking the flag afterwards
        // take the finished result instead of reporting a cancel.
        if (commitStarted)
            progress->setCancelRequested(false);
        // Tested after the display and before the pause, so the last state is shown and a finished
        // job is not waited for any longer.
        if (state.value(QStringLiteral("done")).toBool())
            break;
        QCoro::Task<> sleeping = QCoro::sleepFor(std::chrono::milliseconds(kPollMs));
        co_await sleeping;
    }
    // Looked at before the error, so a job stopped on request ends as cancelled even if it also
    // gives an error text.
    if (state.value(QStringLiteral("cancelled")).toBool())
        throw ZuvDatabaseCancelled();
    const QString error = state.value(QStringLiteral("error")).toVariant().toString();
    if (!error.isEmpty())
        throw AppError(error);
    QJsonObject result = state.value(QStringLiteral("result")).toObject();
    co_return result;
}

// Writes into a partial file, checks its digest and only then puts it in the archive's place, so a
// broken download leaves the earlier archive as it was.
QCoro::Task<void> ZuvDatabaseService::download(QString archivePath, QJsonObject jobResult, ZuvDatabaseProgress* progress)
{
    // Beside the target, so that the final rename stays within one folder.
    const QString partial = archivePath + u'.' + microsNow() + QStringLiteral(".part");
    // The earlier hook asks the server to cancel a job that is already finished. During the
    // download a local abort takes its place, and the earlier hook is put back at the end.
    const ZuvDatabaseProgress::CancelHook kept = progress->onCancel;
    // Atomic and shared, because the screen's thread sets it and the worker that receives the data
    // reads it.
    auto abort = std::make_shared<std::atomic_bool>(false);
    progress->onCancel = [abort]() -> QCoro::Task<void> {
        abort->store(true);
        co_return;
    };
    // waitJob may have switched cancelling off when the job committed; breaking off a download is
    // possible again.
    progress->setCanCancel(true);
    std::exception_ptr failure;
    try {
        if (progress->cancelRequested())
            throw ZuvDatabaseCancelled();
        auto file = std::make_shared<QFile>(partial);
        if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw AppError(QStringLiteral("Fajl nije moguće upisati: ") + partial);
        // The worker counts what came; the screen hears of it on its own thread.
        QPointer<ZuvDatabaseProgress> shown(progress);
        auto received = std::make_shared<std::atomic<qint64>>(0);
        // -1 until the server states a length; as long as it is unknown, no percent is shown.
        auto length = std::make_shared<std::atomic<qint64>>(-1);
        server::HttpRequest r;
        r.method = "GET";
        r.url = QUrl(uri(QStringLiteral("/admin/database-backup/download"), {{QStringLiteral("job_id"), m_jobId}}));
        r.headers.append({"Authorization", authorization()});
        r.streamed = true;
        r.connectTimeoutMs = kConnectMs;
        r.timeoutMs = kReplyMs;
        r.abort = abort;
        // Left unstarted on purpose: an invalid timer makes the first piece appear on the screen
        // at once.
        auto lastShown = std::make_shared<QElapsedTimer>();
        auto lastData = std::make_shared<QElapsedTimer>();
        lastData->start();
        r.bodySink = [file, received, length, shown, lastShown, abort](QByteArrayView piece) {
            // Returning false stops the transfer, so an abort takes effect at the next piece.
            if (abort->load())
                return false;
            if (file->write(piece.data(), piece.size()) != piece.size())
                throw AppError(QStringLiteral("Fajl nije moguće upisati: ") + file->fileName());
            // fetch_add returns the count before the addition, so the piece is added once more:
            // 100 received and 50 new gives 150.
            const qint64 now = received->fetch_add(piece.size()) + piece.size();
            // At most about ten updates a second, or many small pieces would flood the screen's
            // event queue.
            if (!lastShown->isValid() || lastShown->elapsed() >= 100) {
                lastShown->start();
                const qint64 total = length->load();
                QMetaObject::invokeMethod(shown, [shown, now, total] {
                    if (shown)
                        shown->update(QStringLiteral("Preuzimanje arhive: %1 bajtova").arg(now),
                                      total > 0 ? std::optional<double>(percentOf(now, total)) : std::nullopt);
                });
            }
            return true;
        };
        r.progress = [length, received, lastData, lastCount = std::make_shared<qint64>(-1)](qint64, qint64 total) {
            if (total > 0)
                length->store(total);
            const qint64 now = received->load();
            // The count starts from -1, so the first call already differs and restarts the clock.
            // After that only new bytes do, and 120 seconds without them stop the download.
            if (now != *lastCount) {
                *lastCount = now;
                lastData->start();
            }
            // Nothing for a long time: the download is not going on.
            return lastData->elapsed() < kDownloadStallMs;
        };
        QFuture<server::HttpResponse> fetching = server::HttpClient::send(std::move(r));
        const server::HttpResponse response = co_await zuvAwaited(std::move(fetching));
        // Writes out what is still buffered; the digest is taken from the file on disk.
        file->close();
        // The sink also stores the body of an error answer, so the status decides before anything
        // is compared. The partial file is removed below.
        if (response.status != 200)
            throw AppError(QStringLiteral("Preuzimanje: HTTP ") + QString::number(response.status));
        if (progress->cancelRequested())
            throw ZuvDatabaseCancelled();
        progress->update(QStringLiteral("Preuzimanje arhive: %1 bajtova").arg(received->load()),
                         length->load() > 0 ? std::optional<double>(100.0) : std::nullopt);
        progress->update(QStringLiteral("Provera preuzete arhive…"));
        QCoro::Task<QString> hashing = zuvAwaited(runAsync([partial] { return zuvFileSha256(partial); }));
        const QString digest = co_await hashing;
        // The server states the digest in lower-case hexadecimal digits: any other text is not it.
        if (digest != jobResult.value(QStringLiteral("sha256")).toVariant().toString())
            throw AppError(QStringLiteral("SHA256 preuzete arhive se ne podudara."));
        if (progress->cancelRequested())
            throw ZuvDatabaseCancelled();
        // The earlier archive is copied, not renamed, so it stays in place until the new one takes
        // over. If the copy cannot be made, the new archive is not put there.
        if (QFile::exists(archivePath)) {
            const QString keptCopy = archivePath + u'.' + microsNow() + QStringLiteral(".bak");
            if (!QFile::copy(archivePath, keptCopy))
                throw AppError(QStringLiteral("Postojeći fajl nije moguće sačuvati kao rezervnu kopiju: ") + archivePath);
        }
        if (!zuvRenameOver(partial, archivePath))
            throw AppError(QStringLiteral("Fajl nije moguće upisati: ") + archivePath);
    } catch (...) {
        // Held until the hook is back and the partial file is gone, which has to happen on success
        // and failure alike. After a successful rename there is no partial file left to remove.
        failure = std::current_exception();
    }
    progress->onCancel = kept;
    QFile::remove(partial);
    if (failure) {
        // Aborting makes the request or a later check fail in its own way; the user asked for it,
        // so it is reported as a cancel and not as an error.
        if (progress->cancelRequested())
            throw ZuvDatabaseCancelled();
        std::rethrow_exception(failure);
    }
}

// The definition of the tables, which local writes to a file for the helper program.
QCoro::Task<QJsonObject> ZuvDatabaseService::schema()
{
    QCoro::Task<QJsonObject> asking = request({"POST", QStringLiteral("/admin/database-transfer/schema"), firmYear()});
    QJsonObject definition = co_await asking;
    co_return definition;
}

// Source to archive, then archive to target. Either half runs on the server if its kind is MySQL,
// otherwise in the helper program. From Access to MySQL, for instance, local exports and restore
// uploads.
QCoro::Task<QJsonObject> ZuvDatabaseService::transfer(QString archivePath, ZuvDatabaseProgress* progress, QString sourceKind,
                                                      QJsonObject sourceSettings, QString targetKind, QJsonObject targetSettings,
                                                      QString workFolder, std::optional<QJsonObject> definition,
                                                      std::function<QCoro::Task<void>()> prepareTarget)
{
    if (!zuvDatabaseTargets(sourceKind).contains(targetKind))
        throw AppError(QStringLiteral("Nedozvoljen smer prenosa: ") + sourceKind + QStringLiteral(" → ") + targetKind + u'.');
    progress->update(QStringLiteral("Preuzimanje strukture tabela…"));
    QJsonObject tables;
    // A caller that already has the definition passes it and saves the call to the server.
    if (definition) {
        tables = *definition;
    } else {
        QCoro::Task<QJsonObject> fetching = schema();
        tables = co_await fetching;
    }
    if (progress->cancelRequested())
        throw ZuvDatabaseCancelled();
    QJsonObject source;
    if (sourceKind == u"MySQL") {
        QCoro::Task<QJsonObject> exporting = backup(archivePath, progress, true);
        source = co_await exporting;
    } else {
        QCoro::Task<QJsonObject> reading = local(QStringLiteral("export"), archivePath, sourceSettings, sourceKind, progress, tables, workFolder);
        source = co_await reading;
    }
    // Present but null counts as nothing filled.
    if (source.contains(QStringLiteral("filled_fields")) && !source.value(QStringLiteral("filled_fields")).isNull())
        progress->update(QStringLiteral("Nova polja izvora popunjena su početnim vrednostima prema BASE_SQL.INI."));
    if (progress->cancelRequested())
        throw ZuvDatabaseCancelled();
    // Runs only after the source has been read in full, so a source that fails or is cancelled
    // causes no work on the target.
    if (prepareTarget) {
        QCoro::Task<void> preparing = prepareTarget();
        co_await preparing;
        if (progress->cancelRequested())
            throw ZuvDatabaseCancelled();
    }
    progress->update(QStringLiteral("Izvor je pripremljen. Priprema odredišta…"));
    QJsonObject result;
    if (targetKind == u"MySQL") {
        // Portable again, like the export: the archive came from the helper program and not from a
        // plain server backup.
        QCoro::Task<QJsonObject> restoring = restore(archivePath, progress, true);
        result = co_await restoring;
    } else {
        QCoro::Task<QJsonObject> writing = local(QStringLiteral("import"), archivePath, targetSettings, targetKind, progress, tables, workFolder);
        result = co_await writing;
    }
    // What the server's export left out is said with the result the user sees, which is the target's.
    for (const QString& key : {QStringLiteral("left_tables"), QStringLiteral("left_note")})
        if (source.contains(key) && !result.contains(key))
            result.insert(key, source.value(key));
    co_return result;
}

namespace {

// What the running program has said so far, and how its step stands.
struct LocalRun
{
    // Owned together with its timers through a shared pointer, while the callbacks hold weak ones
    // and do nothing once the run is gone.
    QProcess process;
    // Output that has not yet been closed by a line break.
    QByteArray pending;
    // True until the program reports another phase. While it holds, the program may be killed by a
    // timer; afterwards only the user can end it.
    bool preparing = true;
    bool timedOut = false;
    bool killTimerStarted = false;
    bool finalCancelled = false;
    // Stays empty until a final line brings a result; an exit without one counts as a failure.
    std::optional<QJsonObject> result;
    QString error;
    QString decodeFailure;
    QTimer prepareTimer;
    QTimer killTimer;
    QTimer graceTimer;
    bool forcedEnd = false;
    QString cancelFile;
};

void writeLocalSchema(const QString& schemaFile, const QJsonObject& definition)
{
    QFile file(schemaFile);
    // The flush brings a full disk to light here, before the program would read half a definition.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(QJsonDocument(definition).toJson(QJsonDocument::Compact)) < 0
        || !file.flush())
        throw AppError(QStringLiteral("Fajl nije moguće upisati: ") + schemaFile);
}

// Cancelling asks the program to stop through its cancel file; it is killed while it still
// prepares, and past the grace the user may end it.
ZuvDatabaseProgress::CancelHook localCancel(std::weak_ptr<LocalRun> weak, int killMs, int graceMs)
{
    // The hook is stored in the progress object, so it holds the run weakly and does not keep a
    // finished program's state alive.
    return [weak, killMs, graceMs]() -> QCoro::Task<void> {
        if (auto r = weak.lock()) {
            QFile file(r->cancelFile);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                file.write("cancel");
                file.flush();
            }
            // Started once only: pressing cancel again must not push the kill further away.
            if (r->preparing && !r->killTimerStarted) {
                r->killTimerStarted = true;
                r->killTimer.start(killMs);
            } else if (!r->preparing && !r->graceTimer.isActive()) {
                // No window waits for ever: after the grace the user may end the program.
                r->graceTimer.start(graceMs);
            }
        }
        co_return;
    };
}

// The one request line the program reads: the settings reach it here only, never as arguments
// or environment.
QByteArray localRequest(const QString& action, const QString& kind, const QJsonObject& settings, const QString& schemaFile,
                        const QString& cancelFile, const QString& archivePath)
{
    QJsonObject line{{QStringLiteral("action"), action},
                     {QStringLiteral("kind"), kind},
                     {QStringLiteral("config"), settings},
                     {QStringLiteral("schema_file"), schemaFile},
                     {QStringLiteral("cancel_file"), cancelFile}};
    // An action other than these two, such as "probe", carries no archive path.
    if (action == u"export")
        line.insert(QStringLiteral("output"), archivePath);
    else if (action == u"import")
        line.insert(QStringLiteral("input"), archivePath);
    // The request line keeps its members in the order of the exchange.
    const QByteArray request = zuvOrderedJson(line, {QStringLiteral("action"), QStringLiteral("kind"), QStringLiteral("config"),
                                                     QStringLiteral("schema_file"), QStringLiteral("cancel_file"),
                                                     QStringLiteral("output"), QStringLiteral("input")});
    // Refused before the program is started, since it is given the whole request as a single line.
    if (request.size() > kMaxRequestLineBytes)
        throw AppError(QStringLiteral("Podešavanja lokalnog prenosa su prevelika."));
    return request;
}

// The program's three clocks: the end of its preparing, the kill after a cancel while it
// prepares, and the grace after which the user may end it.
void connectLocalTimers(const std::shared_ptr<LocalRun>& run, ZuvDatabaseProgress* progress)
{
    // The timers belong to the run, so a shared pointer in their callbacks would make the run hold
    // itself and never be freed.
    std::weak_ptr<LocalRun> weak = run;
    run->prepareTimer.setSingleShot(true);
    run->killTimer.setSingleShot(true);
    run->graceTimer.setSingleShot(true);
    QPointer<ZuvDatabaseProgress> offered(progress);
    QObject::connect(&run->graceTimer, &QTimer::timeout, &run->process, [weak, offered] {
        auto r = weak.lock();
        if (!r || !offered || r->process.state() == QProcess::NotRunning)
            return;
        offered->update(QStringLiteral("Pomoćni program se još nije zaustavio. Možete ga završiti; odredište neće biti zamenjeno."),
                        offered->percent());
        // Offered, not done: past its preparing the program may be writing the target, so ending
        // it is left to the user. The state is checked again at the press, because it may have
        // ended meanwhile.
        offered->offerForceEnd([weak] {
            if (auto run = weak.lock(); run && run->process.state() != QProcess::NotRunning) {
                run->forcedEnd = true;
                run->process.kill();
            }
        });
    });
    QObject::connect(&run->prepareTimer, &QTimer::timeout, &run->process, [weak] {
        if (auto r = weak.lock(); r && r->preparing && r->process.state() != QProcess::NotRunning) {
            // Noted before the kill, so that checkLocalOutcome reports the exceeded time and not
            // just an exit code.
            r->timedOut = true;
            r->process.kill();
        }
    });
    QObject::connect(&run->killTimer, &QTimer::timeout, &run->process, [weak] {
        if (auto r = weak.lock(); r && r->preparing && r->process.state() != QProcess::NotRunning)
            r->process.kill();
    });
}

// One line the program wrote: its progress, or its final answer.
void takeLocalLine(const std::weak_ptr<LocalRun>& weak, const QPointer<ZuvDatabaseProgress>& shown, const QByteArray& bytes)
{
    auto r = weak.lock();
    if (!r || bytes.trimmed().isEmpty())
        return;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (utf8.hasError() || parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        // The first bad line is kept and reported at the end; reading goes on so that the program
        // is not blocked by a full pipe.
        if (r->decodeFailure.isEmpty())
            r->decodeFailure = QStringLiteral("Lokalni pomoćni program je poslao neispravan red: ") + text.left(200);
        return;
    }
    const QJsonObject o = doc.object();
    // Only a JSON true counts; "true" as text or the number 1 is taken as a progress line.
    if (o.value(QStringLiteral("done")) == QJsonValue(true)) {
        // The last final line counts.
        r->result = o.contains(QStringLiteral("result")) ? std::optional<QJsonObject>(o.value(QStringLiteral("result")).toObject())
                                                         : std::nullopt;
        r->error = o.value(QStringLiteral("error")).toVariant().toString();
        r->finalCancelled = o.value(QStringLiteral("cancelled")) == QJsonValue(true);
        return;
    }
    const QJsonValue total = o.value(QStringLiteral("total"));
    const QJsonValue done = o.value(QStringLiteral("done"));
    // The counts may be missing, but if present they must be numbers; even null is refused.
    if ((!total.isUndefined() && !total.isDouble()) || (!done.isUndefined() && !done.isDouble())) {
        if (r->decodeFailure.isEmpty())
            r->decodeFailure = QStringLiteral("Lokalni pomoćni program je poslao neispravan broj redova.");
        return;
    }
    // A line without a phase also ends the preparing, and with it the time limit and the right to
    // kill on cancel.
    if (o.value(QStringLiteral("phase")).toString() != u"prepare") {
        r->preparing = false;
        r->prepareTimer.stop();
    }
    if (!shown)
        return;
    // Cancelling stays possible unless the program expressly says false.
    shown->setCanCancel(o.value(QStringLiteral("can_cancel")) != QJsonValue(false));
    QString message = o.value(QStringLiteral("message")).toString();
    const qint64 all = qint64(total.toDouble(0));
    if (all > 0) {
        const qint64 did = qint64(done.toDouble(0));
        message += QStringLiteral("\nRedova: ") + QString::number(did) + u'/' + QString::number(all);
        shown->update(message, percentOf(did, all));
    } else {
        shown->update(message);
    }
}

// What the program wrote since, line by line; a line past the limit is refused.
void readLocalOutput(const std::weak_ptr<LocalRun>& weak, const QPointer<ZuvDatabaseProgress>& shown)
{
    auto r = weak.lock();
    if (!r)
        return;
    r->pending += r->process.readAllStandardOutput();
    qsizetype end;
    // A read may end in the middle of a line. Of one whole line and half of the next, the first is
    // handed over and the half waits in pending for the rest.
    while ((end = r->pending.indexOf('\n')) >= 0) {
        const QByteArray one = r->pending.left(end);
        r->pending.remove(0, end + 1);
        takeLocalLine(weak, shown, one);
    }
    if (r->pending.size() > kMaxProgramLineBytes) {
        if (r->decodeFailure.isEmpty())
            r->decodeFailure = QStringLiteral("Lokalni pomoćni program je poslao predugačak red.");
        // Dropping the bytes bounds the memory used; the failure is already noted and decides the
        // outcome.
        r->pending.clear();
    }
}

// The finished program's run as a failure of its kind, when it did not give its answer.
void checkLocalOutcome(const LocalRun& run, int exitCode, const QJsonObject& settings, ZuvDatabaseProgress* progress, int prepareMs)
{
    // The order matters: a killed program also has a failing exit code and no result, so cancel
    // and timeout are told apart before those are looked at.
    if (run.finalCancelled || run.forcedEnd || progress->cancelRequested())
        throw ZuvDatabaseCancelled();
    if (run.timedOut)
        throw AppError(QStringLiteral("Lokalni pomoćni program nije završio pripremu u roku od %1 sekundi. Odredište nije menjano.")
                           .arg(prepareMs / 1000));
    if (!run.decodeFailure.isEmpty())
        throw AppError(run.decodeFailure);
    if (exitCode != 0 || !run.error.isEmpty() || !run.result) {
        // The program's own message is preferred to the bare code, with the password taken out of
        // it.
        if (!run.error.isEmpty())
            throw AppError(zuvMaskedPassword(run.error, settings));
        throw AppError(QStringLiteral("Lokalni prenos nije završen (kod ") + QString::number(exitCode) + QStringLiteral(")."));
    }
}

} // namespace

// Runs the helper program once: schema file, start, one request line, reading until it exits, then
// judging the outcome. The clean-up follows on success and failure alike, and the earlier cancel
// hook is put back.
QCoro::Task<QJsonObject> ZuvDatabaseService::local(QString action, QString archivePath, QJsonObject settings, QString kind,
                                                   ZuvDatabaseProgress* progress, QJsonObject definition, QString workFolder)
{
    const QString program = zuvTransferProgram();
    if (!QFileInfo(program).isExecutable())
        throw AppError(QStringLiteral("Nedostaje pomoćni program za lokalni prenos (") + QFileInfo(program).fileName()
                       + QStringLiteral(") uz aplikaciju."));
    progress->update(QStringLiteral("Priprema strukture za lokalni prenos…"));
    const QString schemaFile = QDir(workFolder).filePath(QStringLiteral("schema-") + microsNow() + QStringLiteral(".json"));
    writeLocalSchema(schemaFile, definition);
    auto run = std::make_shared<LocalRun>();
    run->cancelFile = QDir(workFolder).filePath(QStringLiteral("cancel-") + microsNow());
    const ZuvDatabaseProgress::CancelHook kept = progress->onCancel;
    std::weak_ptr<LocalRun> weak = run;
    const int prepareMs = m_timings.prepareMs;
    const int killMs = m_timings.killMs;
    const int graceMs = m_timings.graceMs;
    progress->onCancel = localCancel(weak, killMs, graceMs);
    progress->setCanCancel(true);
    std::exception_ptr failure;
    // Stands for a program that did not exit normally.
    int exitCode = -1;
    bool started = false;
    try {
        if (progress->cancelRequested())
            throw ZuvDatabaseCancelled();
        progress->update(QStringLiteral("Pokretanje lokalnog pomoćnog programa…"));
        const QByteArray request = localRequest(action, kind, settings, schemaFile, run->cancelFile, archivePath);
        run->process.setWorkingDirectory(workFolder);
        run->process.setProgram(program);
        // The exchange uses standard output alone; error output is discarded and can neither mix
        // with it nor fill a pipe that nobody reads.
        run->process.setStandardErrorFile(QProcess::nullDevice());
        connectLocalTimers(run, progress);
        QPointer<ZuvDatabaseProgress> shown(progress);
        QObject::connect(&run->process, &QProcess::readyReadStandardOutput, &run->process, [weak, shown] { readLocalOutput(weak, shown); });
        run->process.start(QIODevice::ReadWrite);
        QCoro::Task<bool> starting = qCoro(run->process).waitForStarted(30'000);
        if (!co_await starting)
            throw AppError(QStringLiteral("Lokalni pomoćni program nije moguće pokrenuti: ") + run->process.errorString());
        started = true;
        run->prepareTimer.start(prepareMs);
        const bool written = run->process.write(request + '\n') == request.size() + 1;
        // Ends the program's input after the one line, so it does not wait for more.
        run->process.closeWriteChannel();
        if (!written && !progress->cancelRequested() && !run->timedOut)
            throw AppError(QStringLiteral("Zahtev nije moguće predati lokalnom pomoćnom programu."));
        // A cancel that came during the start is passed on again now that the program is running.
        if (progress->cancelRequested() && progress->onCancel) {
            ZuvDatabaseProgress::CancelHook hook = progress->onCancel;
            QCoro::Task<void> cancelling = hook();
            co_await cancelling;
        }
        // The 60 seconds only divide the waiting. What ends it is the program's own exit, one of
        // the timers or the user's decision.
        while (run->process.state() != QProcess::NotRunning) {
            QCoro::Task<bool> waiting = qCoro(run->process).waitForFinished(std::chrono::milliseconds(60'000));
            co_await waiting;
        }
        // Takes up what arrived after the last signal, including a final line without a line
        // break.
        run->pending += run->process.readAllStandardOutput();
        if (!run->pending.isEmpty())
            takeLocalLine(weak, shown, run->pending);
        exitCode = run->process.exitStatus() == QProcess::NormalExit ? run->process.exitCode() : -1;
        checkLocalOutcome(*run, exitCode, settings, progress, prepareMs);
    } catch (...) {
        // A handler may not contain co_await, and the clean-up below waits for the process, so the
        // failure is carried out of it.
        failure = std::current_exception();
    }
    run->prepareTimer.stop();
    run->killTimer.stop();
    run->graceTimer.stop();
    if (progress->canForceEnd())
        progress->offerForceEnd({});
    progress->onCancel = kept;
    // Reached with a live program when, for instance, the request could not be written. It is
    // killed only if it is still preparing, and given 5 seconds to go.
    if (started && run->preparing && run->process.state() != QProcess::NotRunning) {
        run->process.kill();
        QCoro::Task<bool> ending = qCoro(run->process).waitForFinished(5'000);
        co_await ending;
    }
    // A program that still runs may yet read its schema, so the file is left in the work folder
    // for it.
    if (!started || run->process.state() == QProcess::NotRunning)
        QFile::remove(schemaFile);
    if (failure)
        std::rethrow_exception(failure);
    // A result is present here: checkLocalOutcome has thrown if there was none.
    QJsonObject result = *run->result;
    co_return result;
}

namespace {

// Runs an action that needs no server and no archive, with a progress nobody watches. The
// temporary folder takes the schema and cancel files with it when the function ends.
QCoro::Task<QJsonObject> localAlone(QString action, QJsonObject settings, QString folderPrefix)
{
    QTemporaryDir folder(QDir::tempPath() + u'/' + folderPrefix + QStringLiteral("XXXXXX"));
    ZuvDatabaseProgress progress;
    // The empty address, token, firm and year are enough, since local sends nothing to the server.
    ZuvDatabaseService service({}, {}, {}, {});
    std::exception_ptr failure;
    QJsonObject result;
    try {
        QCoro::Task<QJsonObject> running =
            service.local(action, {}, settings, QStringLiteral("PostgreSQL"), &progress, QJsonObject{}, folder.path());
        result = co_await running;
    } catch (...) {
        failure = std::current_exception();
    }
    progress.dispose();
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

} // namespace

QCoro::Task<void> testZuvPostgres(QJsonObject settings)
{
    QCoro::Task<QJsonObject> probing = localAlone(QStringLiteral("probe"), settings, QStringLiteral("zuv-postgres-test-"));
    const QJsonObject result = co_await probing;
    // An answer without this member, or with another value, counts as not connected, even if the
    // program itself ended well.
    if (result.value(QStringLiteral("connected")) != QJsonValue(true))
        throw AppError(QStringLiteral("Baza nije dostupna."));
}

QCoro::Task<QStringList> listZuvPostgresDatabases(QJsonObject settings)
{
    // PostgreSQL needs some database to connect to, and the chosen one may not exist yet, so its
    // customary "postgres" is used. The settings are a copy; the caller's stay as they were.
    settings.insert(QStringLiteral("database"), QStringLiteral("postgres"));
    QCoro::Task<QJsonObject> listing = localAlone(QStringLiteral("databases"), settings, QStringLiteral("zuv-postgres-databases-"));
    const QJsonObject result = co_await listing;
    const QJsonValue names = result.value(QStringLiteral("databases"));
    QStringList out;
    // An empty list is a valid answer. A missing list, or a single entry that is not text, makes
    // the whole answer invalid.
    bool texts = names.isArray();
    for (const QJsonValue& v : names.toArray()) {
        texts = texts && v.isString();
        out.append(v.toString());
    }
    if (!texts)
        throw AppError(QStringLiteral("Pomoćni program nije vratio listu baza. Potreban je ažuriran pomoćni program."));
    co_return out;
}

} // namespace zuv::admin
