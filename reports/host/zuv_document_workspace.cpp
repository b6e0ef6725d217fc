/*
 * Answers a document program's work file and variable requests locally and passes the others to
 * the transport. initialize loads files and variables, settles them against the local VAR file and
 * only then sets m_ready; until that moment request forwards all it gets. key reduces work file
 * paths to one spelling, under which m_files stores them and fileRequest finds them. A variable
 * save goes to the local file as pending, then to the server, then to the local file as confirmed,
 * and recovery in the next run depends on that order.
 */
#include "reports/host/zuv_document_workspace.h"

#include "legacy/data/zuv_codec.h"
#include "legacy/interpreter/zuv_error.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>

namespace zuv {

namespace {

// Makes revisions comparable whatever JSON type they came as: the number 5 and the string "5" give
// the same text, and null equals a missing revision, both being empty.
QString revisionText(const QJsonValue& v)
{
    if (v.isDouble())
        return QString::number(v.toInteger());
    return v.toVariant().toString();
}

QString lastSegment(const QString& key)
{
    return key.section(u'/', -1);
}

} // namespace

ZuvDocumentWorkspace::ZuvDocumentWorkspace(ZuvRouteRequest transport, QString userFolder, Notice notice)
    : m_transport(std::move(transport))
    , m_userFolder(std::move(userFolder))
    , m_notice(std::move(notice))
{}

// Refuses ".." instead of resolving it and drops empty and "." segments: @TMP\a//./b becomes
// @TMP/a/b. Letter case is kept, so @TMP/A and @TMP/a are two files. A key put through it again
// stays the same, which lets fileRequest hand one to put.
QString ZuvDocumentWorkspace::key(const QString& path)
{
    QString text = path;
    text.replace(u'\\', u'/');
    if (!text.startsWith(u"@TMP/") && !text.startsWith(u"@TXT/"))
        throw ZuvError(QStringLiteral("Nedozvoljena radna putanja"));
    QStringList kept;
    for (const QString& segment : text.mid(5).split(u'/')) {
        if (segment == u".." || segment.contains(u':') || segment.contains(QChar(0)))
            throw ZuvError(QStringLiteral("Nedozvoljena radna putanja"));
        if (!segment.isEmpty() && segment != u".")
            kept.append(segment);
    }
    return text.left(5) + kept.join(u'/');
}

// Looks at the prefix only, to decide who handles a request. @TMP/../x counts as owned and is then
// refused by key, so it is not forwarded once the workspace is ready.
bool ZuvDocumentWorkspace::owns(const QJsonValue& value)
{
    if (!value.isString())
        return false;
    QString text = value.toString();
    text.replace(u'\\', u'/');
    return text.startsWith(u"@TMP/") || text.startsWith(u"@TXT/");
}

// Letter case counts only without wildcards: @TMP/A.xml does not match @TMP/a.xml, but @TMP/A.*
// does. Neither wildcard crosses a slash.
bool ZuvDocumentWorkspace::matches(const QString& pattern, const QString& key)
{
    if (!pattern.contains(u'*') && !pattern.contains(u'?'))
        return pattern == key;
    QString rx;
    for (const QChar c : pattern)
        rx += c == u'*' ? QStringLiteral("[^/]*") : c == u'?' ? QStringLiteral("[^/]") : QRegularExpression::escape(QString(c));
    return QRegularExpression(QStringLiteral("^") + rx + QStringLiteral("$"), QRegularExpression::CaseInsensitiveOption)
        .match(key)
        .hasMatch();
}

std::optional<qsizetype> ZuvDocumentWorkspace::indexOf(const QString& k) const
{
    for (qsizetype i = 0; i < m_files.size(); ++i)
        if (m_files[i].first == k)
            return i;
    return std::nullopt;
}

// Replaces in place, so a key occurs once in m_files and a rewritten file keeps its position in
// listings.
QByteArray ZuvDocumentWorkspace::put(const QString& path, const QByteArray& bytes)
{
    const QString k = key(path);
    if (const auto i = indexOf(k))
        m_files[*i].second = bytes;
    else
        m_files.append({k, bytes});
    return bytes;
}

void ZuvDocumentWorkspace::remove(const QString& path)
{
    if (const auto i = indexOf(key(path)))
        m_files.removeAt(*i);
}

void ZuvDocumentWorkspace::initialize(const QJsonObject& workspace)
{
    for (const QJsonValue& file : workspace.value(QStringLiteral("files")).toArray())
        put(file[QStringLiteral("name")].toString(), QByteArray::fromBase64(file[QStringLiteral("bytes")].toString().toLatin1()));
    if (!workspace.value(QStringLiteral("variables")).isObject())
        throw ZuvError(QStringLiteral("Neispravno stanje promenljivih dokumenta"));
    m_state = workspace.value(QStringLiteral("variables")).toObject();
    // Admits no slash, dot or colon, so the name cannot lead out of the user folder.
    static const QRegularExpression basename(QStringLiteral("^[A-Za-z0-9_-]{1,19}$"));
    const QJsonValue name = workspace.value(QStringLiteral("basename"));
    if (!name.isString() || !basename.match(name.toString()).hasMatch())
        throw ZuvError(QStringLiteral("Neispravan naziv dokumentnog VAR fajla"));
    if (!QDir().mkpath(m_userFolder))
        throw ZuvError(QStringLiteral("Folder korisnika nije napravljen: ") + m_userFolder);
    m_variableFile = QDir(m_userFolder).filePath(name.toString() + QStringLiteral(".VAR"));

    bool pending = false;
    QFile file(m_variableFile);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            throw ZuvError(QStringLiteral("VAR fajl dokumenta nije pročitan: ") + m_variableFile);
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
        const QJsonObject stored = doc.object();
        // A damaged file stops the run instead of being overwritten, since it may hold the only
        // copy of an unconfirmed save.
        if (!doc.isObject() || (stored.value(QStringLiteral("pending")).toBool() && !stored.value(QStringLiteral("state")).isObject()))
            throw ZuvError(QStringLiteral("VAR fajl dokumenta nije ispravan: ") + m_variableFile);
        if (stored.value(QStringLiteral("pending")).toBool()) {
            const QJsonObject local = stored.value(QStringLiteral("state")).toObject();
            // The unconfirmed save was made over a revision; when the server has moved on since,
            // the local rows would overwrite somebody else's change.
            if (revisionText(local.value(QStringLiteral("revision"))) == revisionText(m_state.value(QStringLiteral("revision")))) {
                m_state = local;
                pending = true;
            } else if (m_notice) {
                m_notice(kStaleLocalState);
            }
        }
    }
    // Rewrites the file in every case that gets here. A state taken over stays pending until the
    // server confirms a save; after a revision mismatch the server's state replaces the local
    // rows, so the next run has nothing to report.
    saveLocal(pending);
    m_ready = true;
}

void ZuvDocumentWorkspace::saveLocal(bool pending)
{
    if (m_variableFile.isEmpty())
        return;
    QSaveFile out(m_variableFile);
    const QByteArray text = QJsonDocument(QJsonObject{{QStringLiteral("state"), m_state}, {QStringLiteral("pending"), pending}})
                                .toJson(QJsonDocument::Compact);
    // The rename happens in commit and can fail on its own, so its result counts as much as that
    // of the write.
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
        throw ZuvError(QStringLiteral("VAR fajl dokumenta nije upisan: ") + m_variableFile);
}

QJsonObject ZuvDocumentWorkspace::request(const QString& route, const QJsonObject& body)
{
    if (!m_ready)
        return m_transport(route, body);
    const QString operation = body.value(QStringLiteral("operation")).toString();
    if (route == u"document-vars" && operation == u"read")
        return m_state;
    if (route == u"document-vars" && operation == u"save") {
        const QJsonObject before = m_state;
        m_state.insert(QStringLiteral("rows"), body.value(QStringLiteral("rows")));
        // Kept over the revision the program read, the one the server is asked to replace.
        m_state.insert(QStringLiteral("revision"), body.contains(QStringLiteral("revision")) ? body.value(QStringLiteral("revision"))
                                                                                           : before.value(QStringLiteral("revision")));
        // Written before the server is asked: if the transport throws, the file still says pending
        // and m_state keeps the new rows, which later reads in this run return.
        saveLocal(true);
        const QJsonObject reply = m_transport(route, body);
        m_state = reply;
        saveLocal(false);
        return reply;
    }
    if (route == u"file" && (owns(body.value(QStringLiteral("name"))) ||
                             (operation == u"copy" && owns(body.value(QStringLiteral("target"))))))
        return fileRequest(body);
    return m_transport(route, body);
}

QJsonObject ZuvDocumentWorkspace::fileRequest(const QJsonObject& body)
{
    const QString operation = body.value(QStringLiteral("operation")).toString();
    auto reply = [](const QJsonValue& value, int error = 0) { return QJsonObject{{"value", value}, {"error", error}}; };
    if (operation == u"copy" && owns(body.value(QStringLiteral("target")))) {
        // Goes through request so that the source can be a work file or one that the transport
        // fetches.
        const QJsonObject source = request(QStringLiteral("file"), {{"operation", "read"}, {"name", body.value(QStringLiteral("name"))}});
        if (!source.value(QStringLiteral("found")).toBool())
            return reply(-1, 2);
        put(body.value(QStringLiteral("target")).toString(), QByteArray::fromBase64(source.value(QStringLiteral("bytes")).toString().toLatin1()));
        return reply(0);
    }
    const QString k = key(body.value(QStringLiteral("name")).toString());
    const auto index = indexOf(k);
    // Folders exist only as parts of keys, so there is nothing to create or look up.
    if (operation == u"isdir" || operation == u"mkdir")
        return reply(true);
    if (operation == u"read")
        return {{"found", index.has_value()},
                {"bytes", index ? QString::fromLatin1(m_files[*index].second.toBase64()) : QString()},
                {"error", index ? 0 : 2}};
    if (operation == u"write") {
        // Guards against overwriting a changed file. The field holds the old content as base64, or
        // null when the file must not exist yet; without the field the write is unconditional. The
        // isString test matters because null also converts to an empty string, which equals the
        // base64 of an empty file.
        if (body.contains(QStringLiteral("expected_bytes"))) {
            const QJsonValue expected = body.value(QStringLiteral("expected_bytes"));
            const bool same = index ? expected.toString() == QString::fromLatin1(m_files[*index].second.toBase64()) && expected.isString()
                                    : expected.isNull();
            if (!same)
                throw ZuvError(QStringLiteral("Radni fajl je promenjen"));
        }
        put(k, QByteArray::fromBase64(body.value(QStringLiteral("bytes")).toString().toLatin1()));
        return reply(true);
    }
    if (operation == u"erase") {
        if (!index)
            return reply(-1, 2);
        m_files.removeAt(*index);
        return reply(0);
    }
    if (operation == u"exists")
        return reply(std::any_of(m_files.begin(), m_files.end(), [&](const auto& f) { return matches(k, f.first); }));
    if (operation == u"dirlist") {
        // key strips the last slash of @TMP/a/ but keeps that of a bare @TMP/, hence the test. The
        // default mask *.* demands a dot, so it leaves out a file named just ulaz.
        const QString pattern = k + (k.endsWith(u'/') ? QString() : QStringLiteral("/")) +
                                body.value(QStringLiteral("mask")).toString(QStringLiteral("*.*"));
        QJsonArray names;
        for (const auto& [fileKey, bytes] : m_files)
            if (matches(pattern, fileKey))
                names.append(body.value(QStringLiteral("full")).toBool() ? fileKey : lastSegment(fileKey));
        return reply(names);
    }
    if (operation == u"directory" || operation == u"dirfull") {
        QStringList keys;
        for (const auto& [fileKey, bytes] : m_files)
            if (matches(k, fileKey))
                keys.append(fileKey);
        // Sorted by key, unlike dirlist, which keeps the order of entry. Work files carry no time,
        // so the rows get today's date and midnight.
        std::sort(keys.begin(), keys.end());
        ZuvList entries;
        for (const QString& fileKey : keys)
            entries.push_back(zuvNewArray({lastSegment(fileKey), ZuvValue(std::int64_t(m_files[*indexOf(fileKey)].second.size())),
                                           QDate::currentDate(), QStringLiteral("00:00:00"), QStringLiteral("A")}));
        return reply(zuvEncode(zuvNewArray(std::move(entries))));
    }
    // A copy from a work file to a target outside the workspace ends here too.
    throw ZuvError(QStringLiteral("Nepodržana lokalna radna operacija: ") + operation);
}

} // namespace zuv
