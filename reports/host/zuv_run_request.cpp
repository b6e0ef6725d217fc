/*
 * Answers the requests of a report run, from local sources where one of them is responsible and
 * from the server otherwise. ZuvRunRequest offers each request to its local sources in a fixed
 * order; the first that returns a value ends the search, and what none takes is posted with the
 * run's common fields. Every request is timed, failed ones included, and ZuvRunTiming groups the
 * times by the questions put to the user. ZuvTimingLog appends these records to a file and stays
 * silent when it can't.
 */
#include "reports/host/zuv_run_request.h"

#include "legacy/data/zuv_cmd_local_tables.h"
#include "legacy/data/zuv_codec.h"
#include "legacy/data/zuv_local_files.h"
#include "legacy/interpreter/zuv_error.h"
#include "reports/host/zuv_apl_local.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zuv {

// A LOCALAPPDATA that is unset or holds only blanks falls back to the application data folder Qt
// reports. With LOCALAPPDATA=/data the log is /data/ZUVWEB/logs/zuv_report_timing.log.
QString ZuvTimingLog::defaultPath()
{
    const QString local = qEnvironmentVariable("LOCALAPPDATA").trimmed();
    const QString base = local.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : local;
    return QDir(base).filePath(QStringLiteral("ZUVWEB/logs/zuv_report_timing.log"));
}

ZuvTimingLog::ZuvTimingLog(QString path)
    : m_path(std::move(path))
{}

// Logging must not disturb a run, so each failure just ends the call without an error, and the
// record is lost.
void ZuvTimingLog::append(const QJsonObject& record) const
{
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder))
        return;
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Compact JSON holds no line breaks, since those within strings are escaped. One record is
    // therefore exactly one line.
    const QByteArray line = QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() + ' '
                            + QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
    const QByteArray name = QFile::encodeName(m_path);
    // O_NOFOLLOW: a link planted under the log's name is refused, not written through.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    struct stat st {};
    // The checks are made on the open descriptor, not on the path, so they concern the very file
    // that is written. Only a regular file that belongs to the effective user gets the line.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
        // The size is tested before writing, so the file can exceed the limit by its last line.
        // The next call then empties it completely and starts over; older lines are not kept.
        if (st.st_size > kLimit && ::ftruncate(fd, 0) != 0) {
            ::close(fd);
            return;
        }
        // One write per line, so overlapping writers each append whole lines.
        [[maybe_unused]] const ssize_t written = ::write(fd, line.constData(), size_t(line.size()));
    }
    ::close(fd);
}

// The clock starts here, and all the times in the record are milliseconds from this moment.
ZuvRunTiming::ZuvRunTiming(QString operation, std::shared_ptr<const ZuvTimingLog> log)
    : m_log(std::move(log))
{
    m_clock.start();
    m_record.insert(QStringLiteral("operation"), operation);
}

void ZuvRunTiming::mark(const QString& field)
{
    set(field, elapsed());
}

void ZuvRunTiming::set(const QString& field, const QJsonValue& value)
{
    QMutexLocker lock(&m_mutex);
    m_record.insert(field, value);
}

void ZuvRunTiming::addRequest(const QJsonObject& entry)
{
    QMutexLocker lock(&m_mutex);
    m_requests.append(entry);
}

// Closes the phase of work that began with the last answer and writes the record. If the answer
// came at 400 ms, requests started at 450 and 500 and took 30 and 70 ms, and the question is ready
// at 600, the phase has active_ms 200, api_calls 2 and api_ms 100.
void ZuvRunTiming::questionAsked(const QString& kind)
{
    {
        // The lock ends with this block because write() takes the same mutex again, through set()
        // and record().
        QMutexLocker lock(&m_mutex);
        const qint64 now = m_clock.elapsed();
        int calls = 0;
        qint64 callMs = 0;
        for (const QJsonValue& r : m_requests) {
            // Compares start times, so a request begun before the last answer is left out even if
            // it finished later.
            if (r[QStringLiteral("started_ms")].toInteger() >= m_activeStart) {
                ++calls;
                callMs += r[QStringLiteral("elapsed_ms")].toInteger();
            }
        }
        m_phases.append(QJsonObject{{QStringLiteral("kind"), kind},
                                    {QStringLiteral("ready_ms"), now},
                                    {QStringLiteral("active_ms"), now - m_activeStart},
                                    {QStringLiteral("api_calls"), calls},
                                    {QStringLiteral("api_ms"), callMs}});
        // Kept from the first question only; later ones find the field present and leave it.
        if (!m_record.contains(QStringLiteral("first_question_ready_ms")))
            m_record.insert(QStringLiteral("first_question_ready_ms"), now);
        if ((kind == u"vmenu" || kind == u"choice_options") && !m_record.contains(QStringLiteral("first_menu_ready_ms")))
            m_record.insert(QStringLiteral("first_menu_ready_ms"), now);
    }
    write();
}

// Starts the next phase. The time the user took to answer lies between two phases and counts in
// neither.
void ZuvRunTiming::answered()
{
    QMutexLocker lock(&m_mutex);
    m_activeStart = m_clock.elapsed();
}

// Returns a copy taken under the lock. Requests and phases are kept apart from the other fields
// and are joined to them only here.
QJsonObject ZuvRunTiming::record() const
{
    QMutexLocker lock(&m_mutex);
    QJsonObject record = m_record;
    record.insert(QStringLiteral("requests"), m_requests);
    record.insert(QStringLiteral("question_phases"), m_phases);
    return record;
}

// Runs at every question too, so one run can leave several lines, each a fuller state of the same
// record with a newer total_ms. Don't call it with the mutex held.
void ZuvRunTiming::write()
{
    set(QStringLiteral("total_ms"), elapsed());
    if (m_log)
        m_log->append(record());
}

ZuvRunRequest::ZuvRunRequest(ZuvReportHost::Transport transport, QString base, ZuvReportHost::Headers headers,
                             QJsonObject common, std::shared_ptr<ZuvRunTiming> timing)
    : m_transport(std::move(transport))
    , m_base(std::move(base))
    , m_headers(std::move(headers))
    , m_common(std::move(common))
    , m_timing(std::move(timing))
{
    m_headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
}

// The order of the sources decides who answers: context rows come before the document tables, and
// workstation files come last, after the program folder has claimed its own names. The server is
// asked only when all of them pass.
QJsonObject ZuvRunRequest::operator()(const QString& route, const QJsonObject& fields) const
{
    const qint64 started = m_timing ? m_timing->elapsed() : 0;
    QJsonObject entry{{QStringLiteral("route"), route}, {QStringLiteral("started_ms"), started}};
    // Only the fields that identify the request go into the timing entry, not its data; absent and
    // null ones are left out.
    for (const char* key : {"operation", "table", "file"})
        if (fields.contains(QLatin1String(key)) && !fields.value(QLatin1String(key)).isNull())
            entry.insert(QLatin1String(key), fields.value(QLatin1String(key)));
    if (fields.value(QStringLiteral("function")).isString())
        entry.insert(QStringLiteral("function"), fields.value(QStringLiteral("function")));
    if (route == u"file" && fields.value(QStringLiteral("name")).isString())
        entry.insert(QStringLiteral("logical_file"), fields.value(QStringLiteral("name")));
    // Called on both ways out, so a request that throws is timed as well.
    auto record = [&] {
        if (m_timing) {
            entry.insert(QStringLiteral("elapsed_ms"), m_timing->elapsed() - started);
            m_timing->addRequest(entry);
        }
    };
    try {
        // A copy, because programFolder() may rewrite the names in it. The later sources and the
        // server see the rewritten names, the timing entry keeps the ones the program used.
        QJsonObject sent = fields;
        std::optional<QJsonObject> local = signedFile(route, sent);
        if (!local)
            local = programFolder(route, sent);
        if (!local)
            local = localTables(route, sent);
        if (!local)
            local = localRows(route, sent);
        if (!local)
            local = documentTable(route, sent);
        if (!local)
            local = workstationFile(route, sent);
        // An empty result, such as no rows, is still an answer; only a missing optional leads to
        // the server.
        const QJsonObject reply = local ? *local : send(route, sent);
        record();
        return reply;
    } catch (...) {
        record();
        throw;
    }
}

void ZuvRunRequest::setProgramFolder(std::shared_ptr<ZuvAplLocal> folder, bool readOnly)
{
    m_folder = std::move(folder);
    m_readOnly = readOnly;
}

// Takes names of the form PATH_SYS/... and PATH_DOC/... once synchronized assets are set. In
// "PATH_SYS/A/B.CMD" the three characters from position 5 give the root SYS, position 8 must be
// the slash, and "A/B.CMD" from position 9 is looked up.
std::optional<QJsonObject> ZuvRunRequest::signedFile(const QString& route, const QJsonObject& fields) const
{
    QString name = fields.value(QStringLiteral("name")).toString();
    name.replace(u'\\', u'/');
    if (!m_assets || route != u"file" || name.size() < 9 || !name.startsWith(u"PATH_", Qt::CaseInsensitive) || name[8] != u'/')
        return std::nullopt;
    const QString root = name.mid(5, 3).toUpper();
    if (root != u"SYS" && root != u"DOC")
        return std::nullopt;
    const QString rest = name.mid(9);
    const QString operation = fields.value(QStringLiteral("operation")).toString();
    const std::optional<QString> file = m_assets->resolve(root, rest);
    if (operation == u"exists")
        return QJsonObject{{QStringLiteral("value"), file.has_value()}};
    // A missing file is an ordinary reply with found false and error 2; it is not passed on to the
    // server.
    if (operation == u"read")
        return QJsonObject{{QStringLiteral("found"), file.has_value()},
                           {QStringLiteral("bytes"), file ? QString::fromLatin1(m_assets->read(root, rest).toBase64()) : QString()},
                           {QStringLiteral("error"), file ? 0 : 2}};
    // Any other operation under these roots ends here, whether or not the file exists, so that a
    // write never reaches a later source or the server.
    throw ZuvError(QStringLiteral("Sinhronizovani ") + root + QStringLiteral(" fajlovi su samo za čitanje"));
}

// Conditions and order arrive encoded and are decoded for the tables. The rows go back as one
// encoded array, the form in which the caller gets them from the server too.
std::optional<QJsonObject> ZuvRunRequest::localTables(const QString& route, const QJsonObject& fields) const
{
    if (!m_tables || route != u"local-data")
        return std::nullopt;
    ZuvList rows;
    for (const ZuvRecord& row : m_tables->read(fields.value(QStringLiteral("table")).toVariant().toString(),
                                               zuvDecode(fields.value(QStringLiteral("where"))), zuvDecode(fields.value(QStringLiteral("order")))))
        rows.push_back(ZuvValue(row));
    return QJsonObject{{QStringLiteral("rows"), zuvEncode(zuvNewArray(std::move(rows)))}};
}

std::optional<QJsonObject> ZuvRunRequest::documentTable(const QString& route, const QJsonObject& fields) const
{
    const QString table = fields.value(QStringLiteral("table")).toString().toUpper();
    // The callable behind m_documentTables may be unset, and then every request passes. Otherwise
    // only a select on one of these three tables is taken.
    if (!*m_documentTables || route != u"data" || fields.value(QStringLiteral("operation")).toString() != u"select"
        || (table != u"ZEVA" && table != u"ERAC" && table != u"S_GR"))
        return std::nullopt;
    const ZuvValue rows = (*m_documentTables)(table, zuvDecode(fields.value(QStringLiteral("where"))),
                                              zuvDecode(fields.value(QStringLiteral("order"))));
    return QJsonObject{{QStringLiteral("rows"), zuvEncode(rows)}};
}

// A file of this workstation that a program names by its full path (an import file, a picture):
// reading it is the program's job, so exists, read and isdir are answered here. Settings files and
// logical roots (PATH_..., @...) stay with the program folder and the server.
std::optional<QJsonObject> ZuvRunRequest::workstationFile(const QString& route, const QJsonObject& fields)
{
    static const QRegularExpression settings(QStringLiteral("^(?:USER[/\\\\][^/\\\\]+|(?:B_V|ERAC)[^/\\\\]*)\\.INI$"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression logical(QStringLiteral("^(?:PATH_[A-Z_]+/|@[A-Z]+/)"), QRegularExpression::CaseInsensitiveOption);
    const QString operation = fields.value(QStringLiteral("operation")).toString();
    const QJsonValue given = fields.value(QStringLiteral("name"));
    // Writing, erasing and the other operations are not answered here, even for a full path; they
    // go on to the server.
    if (route != u"file" || !given.isString() || (operation != u"exists" && operation != u"read" && operation != u"isdir"))
        return std::nullopt;
    QString name = given.toString();
    name.replace(u'\\', u'/');
    // The settings pattern is tried on the name as given, since it allows both slashes; the other
    // pattern needs the forward slashes made above. A relative name such as izv/a.txt is passed on
    // as well.
    if (settings.match(given.toString()).hasMatch() || logical.match(name).hasMatch() || !QDir::isAbsolutePath(name))
        return std::nullopt;
    const QFileInfo info(name);
    if (operation == u"exists")
        return QJsonObject{{QStringLiteral("value"), info.isFile()}};
    if (operation == u"isdir")
        return QJsonObject{{QStringLiteral("value"), info.isDir()}};
    if (!info.isFile())
        return QJsonObject{{QStringLiteral("found"), false}, {QStringLiteral("bytes"), QString()}, {QStringLiteral("error"), 2}};
    // Checked before reading, so a large file is never loaded. A file of exactly the limit is
    // still read; a larger one raises an error instead of being reported as not found.
    if (info.size() > ZuvLocalFiles::kLimit)
        throw ZuvError(QStringLiteral("Lokalni fajl prelazi ograničenje od 8 MiB"));
    QFile file(name);
    // Error 5 tells a file that exists but can't be opened from a missing one, which gives 2.
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject{{QStringLiteral("found"), false}, {QStringLiteral("bytes"), QString()}, {QStringLiteral("error"), 5}};
    return QJsonObject{{QStringLiteral("found"), true},
                       {QStringLiteral("bytes"), QString::fromLatin1(file.readAll().toBase64())},
                       {QStringLiteral("error"), 0}};
}

// Has three outcomes: a reply from the folder, an untouched request that goes on, or a request
// that goes on with its names rewritten in `fields`. The last is why `fields` is not const.
std::optional<QJsonObject> ZuvRunRequest::programFolder(const QString& route, QJsonObject& fields) const
{
    if (!m_folder)
        return std::nullopt;
    if (route == u"source")
        return m_folder->source(fields.value(QStringLiteral("file")).toVariant().toString());
    if (route == u"source-resolve")
        return m_folder->resolveMany(fields.value(QStringLiteral("files")).toArray());
    const QJsonValue name = fields.value(QStringLiteral("name"));
    if (route != u"file" || !name.isString() || !m_folder->ownsPath(name.toString()))
        return std::nullopt;
    static const QRegularExpression serverSettings(QStringLiteral("^(?:USER/[^/]+|(?:B_V|ERAC)[^/]*)\\.INI$"),
                                                   QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression variableFile(QStringLiteral("^(?:FIRMA_\\d+/|USER_\\d+/)?USER/[^/]+\\.VAR$"),
                                                 QRegularExpression::CaseInsensitiveOption);
    const QString clean = m_folder->clean(name.toString());
    // Settings files are kept by the server even though the folder owns their names. ERAC1.INI
    // goes on as PATH_APL/ERAC1.INI, a logical root that workstationFile() leaves alone.
    if (serverSettings.match(clean).hasMatch()) {
        fields.insert(QStringLiteral("name"), QStringLiteral("PATH_APL/") + clean);
        const QJsonValue target = fields.value(QStringLiteral("target"));
        // A copy has two names; the target gets the same root when the folder owns it, so both
        // ends are resolved in the same place.
        if (fields.value(QStringLiteral("operation")).toString() == u"copy" && target.isString() && m_folder->ownsPath(target.toString()))
            fields.insert(QStringLiteral("target"), QStringLiteral("PATH_APL/") + m_folder->clean(target.toString()));
        return std::nullopt;
    }
    // The flag is false only for a variable file in a folder that is not read-only.
    // FIRMA_123/USER/A.VAR gives false there, while A.CMD gives true in any folder.
    return m_folder->fileOperation(fields, m_readOnly || !variableFile.match(clean).hasMatch());
}

// Answers a select from the rows the context brought, but only when the conditions name the very
// document those rows belong to. Anything wider goes to the server, which may have more rows.
std::optional<QJsonObject> ZuvRunRequest::localRows(const QString& route, const QJsonObject& fields) const
{
    if (route != u"data" || fields.value(QStringLiteral("operation")).toString() != u"select")
        return std::nullopt;
    const QJsonArray area = m_areas.value(fields.value(QStringLiteral("table")).toString().toUpper());
    const QJsonValue where = fields.value(QStringLiteral("where"));
    if (area.isEmpty() || !where.isArray())
        return std::nullopt;
    // Plain values on both sides: the conditions travel encoded, the rows as the context gave them.
    auto plain = [](const QJsonValue& v) { return zuvEncode(zuvDecode(v)); };
    auto matches = [&](const QJsonObject& row) {
        for (const QJsonValue& condition : where.toArray()) {
            const QJsonArray pair = condition.toArray();
            if (!condition.isArray() || pair.size() != 2 || plain(row.value(pair.at(0).toString().toUpper())) != plain(pair.at(1)))
                return false;
        }
        return true;
    };
    const QJsonObject first = area.first().toObject();
    // All three key fields must be given with the values of the first row. If that row has BROJ 15
    // and the condition says 16, or BROJ is not mentioned, the request is passed on.
    for (const char* key : {"VRSTA", "SIFOJ", "BROJ"}) {
        bool named = false;
        for (const QJsonValue& condition : where.toArray()) {
            const QJsonArray pair = condition.toArray();
            named = named || (pair.size() == 2 && pair.at(0).toString().toUpper() == QLatin1String(key) &&
                              plain(pair.at(1)) == plain(first.value(QLatin1String(key))));
        }
        if (!named)
            return std::nullopt;
    }
    // Further conditions can filter out every row. The empty list is then the answer, since the
    // document itself is known here.
    QJsonArray rows;
    for (const QJsonValue& row : area)
        if (matches(row.toObject()))
            rows.append(plain(row));
    return QJsonObject{{QStringLiteral("rows"), rows}};
}

// Sends a body up to the limit as plain JSON and a larger one as a form with a single part that
// holds the same JSON. The limit counts UTF-8 bytes, not characters, and a body of exactly that
// size is still sent plain.
ZuvReportReply zuvPostDocumentRequest(const ZuvReportHost::Transport& transport, const QString& url,
                                      ZuvReportHost::Headers headers, const QJsonObject& body)
{
    const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
    if (json.size() <= kZuvDocumentJsonLimit) {
        headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json; charset=utf-8"));
        return transport("POST", url, headers, json);
    }
    // Type and length given by the caller describe the plain body and would be wrong for the form.
    // Names are compared without case, and erase() returns the next entry, so the loop must not
    // advance again.
    for (auto it = headers.begin(); it != headers.end();) {
        const QString name = it.key().toLower();
        it = name == u"content-type" || name == u"content-length" ? headers.erase(it) : std::next(it);
    }
    const QByteArray boundary = "zuv-document-" + QByteArray::number(QDateTime::currentMSecsSinceEpoch(), 36);
    headers.insert(QStringLiteral("Content-Type"), QStringLiteral("multipart/form-data; boundary=") + QString::fromLatin1(boundary));
    const QByteArray form = "--" + boundary + "\r\n"
                            "Content-Disposition: form-data; name=\"payload\"; filename=\"document-request.json\"\r\n\r\n"
                            + json + "\r\n--" + boundary + "--\r\n";
    // Firm and year are also put into the address, unless it already has them. For firm 00123 and
    // year 2025 that adds firm_id=00123&pos_god=2025; the payload keeps both as well.
    QUrl target(url);
    QUrlQuery query(target);
    for (const char* key : {"firm_id", "pos_god"})
        if (!query.hasQueryItem(QLatin1String(key)) && body.contains(QLatin1String(key)))
            query.addQueryItem(QLatin1String(key), body.value(QLatin1String(key)).toVariant().toString());
    target.setQuery(query);
    return transport("POST", target.toString(), headers, form);
}

// The request's own fields are inserted after the common ones and replace those of the same name.
QJsonObject ZuvRunRequest::send(const QString& route, const QJsonObject& fields) const
{
    QJsonObject body = m_common;
    for (auto it = fields.begin(); it != fields.end(); ++it)
        body.insert(it.key(), it.value());
    const QString url = m_base + QStringLiteral("/rob/reports/local/") + route;
    const ZuvReportReply reply = route == u"document-capability"
                                     ? zuvPostDocumentRequest(m_transport, url, m_headers, body)
                                     : m_transport("POST", url, m_headers, QJsonDocument(body).toJson(QJsonDocument::Compact));
    // Only host and port go into messages and the timing record, for example localhost:8080.
    // Without a port in the base address it is the host alone.
    const QUrl base(m_base);
    const QString server = base.host() + (base.port() >= 0 ? QStringLiteral(":%1").arg(base.port()) : QString());
    // Each failure replaces the one noted before, so the record shows the last.
    if (reply.status > 399 && m_timing)
        m_timing->set(QStringLiteral("http_error"), QJsonObject{{QStringLiteral("server"), server},
                                                                {QStringLiteral("route"), route},
                                                                {QStringLiteral("status"), reply.status}});
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body, &error);
    // The body is parsed before the status is judged. An HTML error page, for example, ends here
    // with route, status and server in the message, as does a reply of status 200 that is no JSON
    // object.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw ZuvError(QStringLiteral("API zahtev /rob/reports/local/%1 nije uspeo (HTTP %2, server %3).")
                           .arg(route)
                           .arg(reply.status)
                           .arg(server));
    // Everything but 200 is a failure. A `detail` that is not text, such as a list, reads as
    // empty, and the message is then for example "HTTP 422".
    if (reply.status != 200) {
        const QString detail = doc.object().value(QStringLiteral("detail")).toString();
        throw ZuvError(detail.isEmpty() ? QStringLiteral("HTTP %1").arg(reply.status) : detail);
    }
    return doc.object();
}

} // namespace zuv
