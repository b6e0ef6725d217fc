/*
 * Overlays the built-in limits with numbers from an optional JSON file in the data folder. A table
 * maps each accepted key to a small setter, and a loop over the file's entries looks up the
 * setter, checks the value and applies it. Entries are judged one by one, so a bad entry keeps its
 * default while the rest still take effect. Problems go out only as text through the error
 * pointer, and the caller gets a complete set of values in every case.
 */
#include "appserver/http/server_settings.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <map>

namespace zuv::appserver {

// The error pointer may be null. It is written only when something is wrong and not cleared on
// success, so a caller that tests it must pass in an empty string.
ServerSettings ServerSettings::load(const QString& dataDir, QString* error)
{
    ServerSettings s;
    QFile file(QDir(dataDir).filePath(QStringLiteral("server_settings.json")));
    // A file that cannot be opened counts as no file: the defaults come back and no error text is
    // set.
    if (!file.open(QIODevice::ReadOnly))
        return s;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    // Broken JSON, an empty file and a top-level array all end here, because none of them yields
    // an object. Nothing is applied in that case.
    if (!doc.isObject()) {
        if (error)
            *error = QStringLiteral("server_settings.json is not a JSON object");
        return s;
    }
    // The setters hold a reference to the local s and write straight into the object that is
    // returned, so this table must not outlive the call. A new setting needs its line here,
    // otherwise its key is reported as unknown.
    const std::map<QString, std::function<void(qint64)>> keys{
        {QStringLiteral("max_body_bytes"), [&](qint64 v) { s.maxBodyBytes = v; }},
        {QStringLiteral("max_document_body_bytes"), [&](qint64 v) { s.maxDocumentBodyBytes = v; }},
        {QStringLiteral("max_buffered_body_bytes"), [&](qint64 v) { s.maxBufferedBodyBytes = v; }},
        {QStringLiteral("max_address_body_bytes"), [&](qint64 v) { s.maxAddressBodyBytes = v; }},
        {QStringLiteral("max_anonymous_body_bytes"), [&](qint64 v) { s.maxAnonymousBodyBytes = v; }},
        {QStringLiteral("min_body_bytes_per_second"), [&](qint64 v) { s.minBodyBytesPerSecond = v; }},
        {QStringLiteral("max_header_bytes"), [&](qint64 v) { s.maxHeaderBytes = int(v); }},
        {QStringLiteral("idle_timeout_ms"), [&](qint64 v) { s.idleTimeoutMs = int(v); }},
        {QStringLiteral("stall_timeout_ms"), [&](qint64 v) { s.stallTimeoutMs = int(v); }},
        {QStringLiteral("header_timeout_ms"), [&](qint64 v) { s.headerTimeoutMs = int(v); }},
        {QStringLiteral("request_timeout_ms"), [&](qint64 v) { s.requestTimeoutMs = int(v); }},
        {QStringLiteral("max_connections"), [&](qint64 v) { s.maxConnections = int(v); }},
        {QStringLiteral("max_connections_per_address"), [&](qint64 v) { s.maxConnectionsPerAddress = int(v); }},
        {QStringLiteral("io_threads"), [&](qint64 v) { s.ioThreads = int(v); }},
        {QStringLiteral("workers"), [&](qint64 v) { s.workers = int(v); }},
        {QStringLiteral("long_workers"), [&](qint64 v) { s.longWorkers = int(v); }},
        {QStringLiteral("password_workers"), [&](qint64 v) { s.passwordWorkers = int(v); }},
        {QStringLiteral("session_workers"), [&](qint64 v) { s.sessionWorkers = int(v); }},
        {QStringLiteral("sql_workers"), [&](qint64 v) { s.sqlWorkers = int(v); }},
        {QStringLiteral("sql_per_operator"), [&](qint64 v) { s.sqlPerOperator = int(v); }},
        {QStringLiteral("sql_max_value_bytes"), [&](qint64 v) { s.sqlMaxValueBytes = v; }},
        {QStringLiteral("sql_time_limit_ms"), [&](qint64 v) { s.sqlTimeLimitMs = int(v); }},
        {QStringLiteral("sql_row_limit"), [&](qint64 v) { s.sqlRowLimit = int(v); }},
        {QStringLiteral("sql_reply_max_bytes"), [&](qint64 v) { s.sqlReplyMaxBytes = v; }},
        {QStringLiteral("throttle_free_attempts"), [&](qint64 v) { s.throttleFreeAttempts = int(v); }},
        {QStringLiteral("throttle_delay_ms"), [&](qint64 v) { s.throttleDelayMs = int(v); }},
        {QStringLiteral("throttle_max_delay_ms"), [&](qint64 v) { s.throttleMaxDelayMs = int(v); }},
        {QStringLiteral("throttle_lock_after"), [&](qint64 v) { s.throttleLockAfter = int(v); }},
        {QStringLiteral("throttle_lock_seconds"), [&](qint64 v) { s.throttleLockSeconds = int(v); }},
        {QStringLiteral("throttle_address_factor"), [&](qint64 v) { s.throttleAddressFactor = int(v); }},
        {QStringLiteral("session_sweep_seconds"), [&](qint64 v) { s.sessionSweepSeconds = int(v); }},
    };
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it) {
        const auto key = keys.find(it.key());
        // JSON has one number type, so isDouble accepts whole numbers too, while "8" in quotes is
        // refused. Zero passes, since some settings use it for "choose by yourself". With
        // {"workers": 2, "wrkers": 3} the first entry sets workers to 2 and the second is only
        // reported.
        if (key == keys.end() || !it.value().isDouble() || it.value().toDouble() < 0) {
            // A later bad entry overwrites the text of an earlier one, so the caller learns of one
            // bad key at a time.
            if (error)
                *error = QStringLiteral("server_settings.json: unknown key or wrong value: ") + it.key();
            continue;
        }
        key->second(it.value().toInteger());
    }
    return s;
}

} // namespace zuv::appserver
