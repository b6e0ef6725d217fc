#include "admin/data/zuv_database_transfer.h"

#include "app/server/http_client.h"
#include "platform/zuv_async.h"
#include "platform/zuv_awaited.h"

#include <QCoro/QCoroTimer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QPointer>
#include <QStringDecoder>
#include <QUrlQuery>

#include <atomic>
#include <chrono>
#include <memory>

namespace zuv::admin {

namespace {

constexpr int kConnectMs = 25'000;
constexpr int kReplyMs = 120'000;
// A JSON reply of the job calls is small; more is not read.
constexpr qint64 kMaxReplyBytes = 16 * 1024 * 1024;
// A download that brings nothing for this long is given up.
constexpr qint64 kDownloadStallMs = 120'000;

QString microsNow()
{
    return QString::number(QDateTime::currentMSecsSinceEpoch() * 1000);
}

// The percent of a part done, rounded to what a progress bar shows.
double percentOf(qint64 done, qint64 total)
{
    return total > 0 ? double(done) * 100.0 / double(total) : 0.0;
}

} // namespace

void ZuvDatabaseProgress::update(const QString& message, std::optional<double> percent)
{
    m_message = message;
    m_percent = percent ? std::optional<double>(qBound(0.0, *percent, 100.0)) : std::nullopt;
    notify();
}

QCoro::Task<void> ZuvDatabaseProgress::cancel()
{
    if (!m_canCancel || m_cancelRequested)
        co_return;
    m_cancelRequested = true;
    update(QStringLiteral("Prekidanje — sačekajte završetak…"), m_percent);
    if (onCancel) {
        CancelHook hook = onCancel;
        co_await hook();
    }
}

void ZuvDatabaseProgress::dispose()
{
    m_disposed = true;
    disconnect(this, nullptr, nullptr, nullptr);
}

void ZuvDatabaseProgress::setCanCancel(bool on)
{
    if (m_canCancel == on)
        return;
    m_canCancel = on;
    notify();
}

void ZuvDatabaseProgress::setCancelRequested(bool on)
{
    if (m_cancelRequested == on)
        return;
    m_cancelRequested = on;
    notify();
}

void ZuvDatabaseProgress::notify()
{
    if (!m_disposed)
        emit changed();
}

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

ZuvDatabaseService::ZuvDatabaseService(QString serverUrl, QString token, QString firmId, QString year)
    : m_serverUrl(std::move(serverUrl))
    , m_token(std::move(token))
    , m_firmId(std::move(firmId))
    , m_year(std::move(year))
{
    while (m_serverUrl.endsWith(u'/'))
        m_serverUrl.chop(1);
}

QByteArray ZuvDatabaseService::authorization() const
{
    if (m_token.toLower().startsWith(QStringLiteral("bearer ")))
        return m_token.toUtf8();
    return "Bearer " + m_token.toUtf8();
}

QString ZuvDatabaseService::uri(const QString& path, const QList<QPair<QString, QString>>& query) const
{
    QString address = m_serverUrl + path;
    if (!query.isEmpty()) {
        QUrlQuery q;
        for (const auto& [key, value] : query)
            q.addQueryItem(key, QString::fromUtf8(QUrl::toPercentEncoding(value)));
        address += u'?' + q.toString(QUrl::FullyEncoded);
    }
    return address;
}

QJsonObject ZuvDatabaseService::firmYear() const
{
    return {{QStringLiteral("firm_id"), m_firmId}, {QStringLiteral("pos_god"), m_year}};
}

QCoro::Task<QJsonObject> ZuvDatabaseService::request(Call call)
{
    server::HttpRequest r;
    r.method = call.method;
    r.url = QUrl(uri(call.path, call.query));
    r.headers.append({"Authorization", authorization()});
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
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(response.body);
    if (utf8.hasError())
        throw AppError(QStringLiteral("Odgovor servera nije ispravan UTF-8 tekst."));
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw AppError(QStringLiteral("Odgovor servera nije ispravan JSON: ") + parseError.errorString());
    if (response.status >= 400) {
        if (doc.isObject())
            throw AppError(doc.object().value(QStringLiteral("detail")).toVariant().toString());
        throw AppError(QStringLiteral("HTTP ") + QString::number(response.status));
    }
    if (!doc.isObject())
        throw AppError(QStringLiteral("Odgovor servera nije JSON objekat."));
    co_return doc.object();
}

ZuvDatabaseProgress::CancelHook ZuvDatabaseService::cancelHook(ZuvDatabaseProgress* progress) const
{
    return [service = *this, guard = QPointer<ZuvDatabaseProgress>(progress)]() { return cancelJob(service, guard); };
}

QCoro::Task<void> ZuvDatabaseService::cancelJob(ZuvDatabaseService service, QPointer<ZuvDatabaseProgress> progress)
{
    if (service.m_jobId.isEmpty())
        co_return;
    try {
        QCoro::Task<QJsonObject> calling = service.request({"POST", QStringLiteral("/admin/database-job/cancel"), std::nullopt,
                                                            std::nullopt, {{QStringLiteral("job_id"), service.m_jobId}}});
        co_await calling;
    } catch (const std::exception& e) {
        if (!progress)
            co_return;
        progress->setCancelRequested(false);
        if (zuvErrorText(e).contains(QStringLiteral("Završna zamena"))) {
            progress->setCanCancel(false);
            progress->update(QStringLiteral("Završna zamena je u toku — sačekajte…"), progress->percent());
        } else {
            progress->update(QStringLiteral("Prekid nije potvrđen. Pokušajte ponovo; proveravam status procesa…"),
                             progress->percent());
        }
    }
}

QCoro::Task<QJsonObject> ZuvDatabaseService::backup(QString archivePath, ZuvDatabaseProgress* progress, bool portable)
{
    QCoro::Task<QJsonObject> starting = request({"POST",
                                                 portable ? QStringLiteral("/admin/database-transfer/export")
                                                          : QStringLiteral("/admin/database-backup/start"),
                                                 firmYear()});
    const QJsonObject started = co_await starting;
    m_jobId = started.value(QStringLiteral("job_id")).toVariant().toString();
    if (progress->cancelRequested()) {
        QCoro::Task<void> cancelling = cancelJob(*this, progress);
        co_await cancelling;
    }
    QCoro::Task<QJsonObject> waiting = waitJob(progress);
    const QJsonObject result = co_await waiting;
    if (progress->cancelRequested())
        throw ZuvDatabaseCancelled();
    QCoro::Task<void> downloading = download(archivePath, result, progress);
    co_await downloading;
    co_return result;
}

QCoro::Task<QJsonObject> ZuvDatabaseService::restore(QString archivePath, ZuvDatabaseProgress* progress, bool portable)
{
    if (progress->cancelRequested())
        throw ZuvDatabaseCancelled();
    auto file = std::make_unique<QFile>(archivePath);
    if (!file->open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Fajl nije moguće pročitati: ") + archivePath);
    const qint64 size = file->size();
    QJsonObject body = firmYear();
    body.insert(QStringLiteral("size"), double(size));
    body.insert(QStringLiteral("portable"), portable);
    QCoro::Task<QJsonObject> starting = request({"POST", QStringLiteral("/admin/database-transfer/upload/start"), body});
    const QJsonObject started = co_await starting;
    m_jobId = started.value(QStringLiteral("job_id")).toVariant().toString();
    progress->onCancel = cancelHook(progress);

    qint64 sent = 0;
    while (sent < size) {
        if (progress->cancelRequested())
            throw ZuvDatabaseCancelled();
        const QByteArray chunk = file->read(kChunkBytes);
        if (chunk.isEmpty())
            throw AppError(QStringLiteral("Fajl nije moguće pročitati: ") + archivePath);
        QCoro::Task<QJsonObject> putting = request({"PUT", QStringLiteral("/admin/database-transfer/upload/chunk"), std::nullopt,
                                                    chunk,
                                                    {{QStringLiteral("job_id"), m_jobId}, {QStringLiteral("offset"), QString::number(sent)}}});
        co_await putting;
        sent += chunk.size();
        progress->update(QStringLiteral("Slanje arhive: %1/%2 bajtova").arg(sent).arg(size), percentOf(sent, size));
    }
    file.reset();
    if (progress->cancelRequested())
        throw ZuvDatabaseCancelled();
    progress->update(QStringLiteral("Provera poslate arhive…"));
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

QCoro::Task<QJsonObject> ZuvDatabaseService::waitJob(ZuvDatabaseProgress* progress)
{
    progress->onCancel = cancelHook(progress);
    QJsonObject state;
    for (;;) {
        QCoro::Task<QJsonObject> polling =
            request({"GET", QStringLiteral("/admin/database-job/progress"), std::nullopt, std::nullopt, {{QStringLiteral("job_id"), m_jobId}}});
        state = co_await polling;
        const bool commitStarted = state.value(QStringLiteral("commit_started")).toBool();
        progress->setCanCancel(!commitStarted);
        if (!progress->cancelRequested()) {
            QString text = state.contains(QStringLiteral("phase_text")) ? state.value(QStringLiteral("phase_text")).toString()
                                                                         : QStringLiteral("Obrada");
            if (state.contains(QStringLiteral("rows_total")))
                text += QStringLiteral("\nRedova: ") + QString::number(qint64(state.value(QStringLiteral("rows_done")).toDouble(0)))
                        + u'/' + QString::number(qint64(state.value(QStringLiteral("rows_total")).toDouble()));
            const QJsonValue percent = state.value(QStringLiteral("percent"));
            progress->update(text, percent.isDouble() ? std::optional<double>(percent.toDouble()) : std::nullopt);
        }
        if (commitStarted)
            progress->setCancelRequested(false);
        if (state.value(QStringLiteral("done")).toBool())
            break;
        QCoro::Task<> sleeping = QCoro::sleepFor(std::chrono::milliseconds(kPollMs));
        co_await sleeping;
    }
    if (state.value(QStringLiteral("cancelled")).toBool())
        throw ZuvDatabaseCancelled();
    const QString error = state.value(QStringLiteral("error")).toVariant().toString();
    if (!error.isEmpty())
        throw AppError(error);
    QJsonObject result = state.value(QStringLiteral("result")).toObject();
    co_return result;
}

QCoro::Task<void> ZuvDatabaseService::download(QString archivePath, QJsonObject jobResult, ZuvDatabaseProgress* progress)
{
    const QString partial = archivePath + u'.' + microsNow() + QStringLiteral(".part");
    const ZuvDatabaseProgress::CancelHook kept = progress->onCancel;
    auto abort = std::make_shared<std::atomic_bool>(false);
    progress->onCancel = [abort]() -> QCoro::Task<void> {
        abort->store(true);
        co_return;
    };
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
        auto length = std::make_shared<std::atomic<qint64>>(-1);
        server::HttpRequest r;
        r.method = "GET";
        r.url = QUrl(uri(QStringLiteral("/admin/database-backup/download"), {{QStringLiteral("job_id"), m_jobId}}));
        r.headers.append({"Authorization", authorization()});
        r.streamed = true;
        r.connectTimeoutMs = kConnectMs;
        r.timeoutMs = kReplyMs;
        r.abort = abort;
        auto lastShown = std::make_shared<QElapsedTimer>();
        auto lastData = std::make_shared<QElapsedTimer>();
        lastData->start();
        r.bodySink = [file, received, length, shown, lastShown, abort](QByteArrayView piece) {
            if (abort->load())
                return false;
            if (file->write(piece.data(), piece.size()) != piece.size())
                throw AppError(QStringLiteral("Fajl nije moguće upisati: ") + file->fileName());
            const qint64 now = received->fetch_add(piece.size()) + piece.size();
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
            if (now != *lastCount) {
                *lastCount = now;
                lastData->start();
            }
            // Nothing for a long time: the download is not going on.
            return lastData->elapsed() < kDownloadStallMs;
        };
        QFuture<server::HttpResponse> fetching = server::HttpClient::send(std::move(r));
        const server::HttpResponse response = co_await zuvAwaited(std::move(fetching));
        file->close();
        if (response.status != 200)
            throw AppError(QStringLiteral("Preuzimanje: HTTP ") + QString::number(response.status));
        if (progress->cancelRequested())
            throw ZuvDatabaseCancelled();
        progress->update(QStringLiteral("Preuzimanje arhive: %1 bajtova").arg(received->load()),
                         length->load() > 0 ? std::optional<double>(100.0) : std::nullopt);
        progress->update(QStringLiteral("Provera preuzete arhive…"));
        QCoro::Task<QString> hashing = zuvAwaited(runAsync([partial] { return zuvFileSha256(partial); }));
        const QString digest = co_await hashing;
        // Hexadecimal digits, whatever their letter case.
        if (digest.compare(jobResult.value(QStringLiteral("sha256")).toVariant().toString(), Qt::CaseInsensitive) != 0)
            throw AppError(QStringLiteral("SHA256 preuzete arhive se ne podudara."));
        if (progress->cancelRequested())
            throw ZuvDatabaseCancelled();
        if (QFile::exists(archivePath)) {
            const QString keptCopy = archivePath + u'.' + microsNow() + QStringLiteral(".bak");
            if (!QFile::copy(archivePath, keptCopy))
                throw AppError(QStringLiteral("Postojeći fajl nije moguće sačuvati kao rezervnu kopiju: ") + archivePath);
            QFile::remove(archivePath);
        }
        if (!QFile::rename(partial, archivePath))
            throw AppError(QStringLiteral("Fajl nije moguće upisati: ") + archivePath);
    } catch (...) {
        failure = std::current_exception();
    }
    progress->onCancel = kept;
    QFile::remove(partial);
    if (failure) {
        if (progress->cancelRequested())
            throw ZuvDatabaseCancelled();
        std::rethrow_exception(failure);
    }
}

} // namespace zuv::admin
