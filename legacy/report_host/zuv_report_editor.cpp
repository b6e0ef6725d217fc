/*
 * Opens, creates and saves program files in the local folder at three levels: firm, user and
 * shared. An open returns the text with a revision of the file and of each possible target; a save
 * must send these back, and is refused when either file has changed since. Syntax is checked
 * through the server callback, while the files themselves are read and written here. A save passes
 * through the checks, a backup of the old content, a lock and a last comparison before it writes,
 * and it answers with the same full reply as an open.
 */
#include "legacy/report_host/zuv_report_editor.h"

#include "legacy/interpreter/zuv_cp852.h"
#include "legacy/interpreter/zuv_error.h"
#include "legacy/report_host/zuv_legacy_path.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>

#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace zuv {

namespace {

const QStringList kLevels{QStringLiteral("firm"), QStringLiteral("user"), QStringLiteral("shared")};

bool isProgram(const QString& name)
{
    static const QRegularExpression ext(QStringLiteral("\\.(CMD|IO|ICH|MNU|FRP|IZV)$"), QRegularExpression::CaseInsensitiveOption);
    return ext.match(name).hasMatch();
}

QString publicPath(const ZuvAplLocal& apl)
{
    QString path = QDir::cleanPath(QFileInfo(apl.folder()).absoluteFilePath());
    // The closing slash keeps a neighbour such as ".../APL2/X.CMD" from matching the prefix
    // ".../APL".
    return path.endsWith(u'/') ? path : path + u'/';
}

// Brings the spellings of a name down to one relative to the program folder: "PATH_APL\RACUN.CMD"
// and the full path of that file both become "RACUN.CMD". Other names change in their slashes
// alone.
QString clean(const ZuvAplLocal& apl, const QString& name)
{
    QString n = name;
    n.replace(u'\\', u'/');
    if (n.startsWith(u"PATH_APL/", Qt::CaseInsensitive))
        return n.mid(9);
    const QString pub = publicPath(apl);
    if (n.toLower().startsWith(pub.toLower()))
        return n.mid(pub.size());
    return n;
}

std::optional<QByteArray> bytesOf(const QString& path)
{
    // No value means absent or unreadable. An empty file gives an empty array instead, and the
    // revisions depend on that difference.
    QFile f(path);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

QJsonValue revisionOf(const std::optional<QByteArray>& bytes)
{
    // The revision is the whole content in base64, not a digest or a time: "abc" gives "YWJj". A
    // file that does not exist has the revision null, so its later appearance counts as a change.
    return bytes ? QJsonValue(QString::fromLatin1(bytes->toBase64())) : QJsonValue();
}

bool validUtf8(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end of the data an error, where the decoder would
    // otherwise wait for more. Pure ASCII passes, so such a file counts as UTF-8.
    QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString text = d.decode(bytes);
    return !d.hasError();
}

// The existing program file a name denotes: with a folder in it, exactly; a bare program name
// firm, user, then shared; any other name as the sources resolve it.
std::optional<QString> exactEditor(ZuvAplLocal& apl, const QString& given)
{
    ZuvDiskSources& sources = apl.sources();
    const QString name = clean(apl, given);
    if (isProgram(name)) {
        if (name.contains(u'/'))
            return sources.exact(name);
        for (const QString& tenant : {sources.firmFolder(), sources.userFolder(), QString()})
            if (auto found = sources.exact(tenant.isEmpty() ? name : tenant + u'/' + name))
                return found;
        return std::nullopt;
    }
    const auto resolved = sources.resolve(name);
    // resolve() returns a relative name, so exact() is needed once more to get the path on disk.
    return resolved ? sources.exact(*resolved) : std::nullopt;
}

// The file that saving the name at the level writes, existing or not.
QString target(ZuvAplLocal& apl, const QString& given, const QString& level)
{
    static const QRegularExpression pattern(QStringLiteral("^[\\w .()+-]+\\.(cmd|io|ich|mnu|frp|izv)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    // Just the last segment is kept, since the level decides the folder: "FIRMA_00007/X.CMD" saved
    // as shared goes to "X.CMD".
    const QString segment = clean(apl, given).section(u'/', -1);
    if (!pattern.match(segment).hasMatch() || segment.startsWith(u'.') || segment.contains(QRegularExpression(QStringLiteral("[^\\x00-\\x7F]"))))
        throw ZuvError(QStringLiteral("Neispravno ime fajla"));
    QString folder;
    if (level == u"firm")
        folder = apl.sources().firmFolder();
    else if (level == u"user")
        folder = apl.sources().userFolder();
    else if (level != u"shared")
        throw ZuvError(QStringLiteral("Nedozvoljen nivo čuvanja"));
    const QString relative = folder.isEmpty() ? segment : folder + u'/' + segment;
    // The search ignores case and returns the spelling on disk. Saving "racun.cmd" over an
    // existing RACUN.CMD thus reuses that file; a second one would make exact() fail on duplicate
    // names.
    if (auto existing = apl.sources().exact(relative))
        return *existing;
    // The folder has to exist before canonicalFilePath() below, which returns an empty text for a
    // missing path.
    QDir().mkpath(apl.folder());
    ZuvLegacyPath paths(apl.folder());
    const ZuvLegacyPath::Found found = paths.target(relative);
    // A path not found is accepted here: the name is put together by hand, and saveOrCreate()
    // makes its folder before writing.
    if (found.error == ZuvLegacyPath::PathNotFound)
        return QFileInfo(apl.folder()).canonicalFilePath() + u'/' + relative;
    if (found.error != ZuvLegacyPath::Ok)
        throw ZuvError(QStringLiteral("Neispravno ime fajla"));
    return found.path;
}

QString relativeName(const ZuvAplLocal& apl, const QString& file)
{
    const QString root = QFileInfo(apl.folder()).canonicalFilePath();
    const QString path = QFileInfo(file).absoluteFilePath();
    // The root is canonical but the file may have been reached through a linked folder. So a
    // second form is tried, with the parent folder resolved and the file name left as it is.
    const QString real = QFileInfo(QFileInfo(file).absolutePath()).canonicalFilePath() + u'/' + QFileInfo(file).fileName();
    for (const QString& p : {path, real})
        if (p.startsWith(root + u'/'))
            return p.mid(root.size() + 1);
    throw ZuvError(QStringLiteral("Neispravna APL putanja"));
}

QJsonObject fullReply(ZuvAplLocal& apl, const QString& file, const ZuvEditorCall& server, const QJsonObject& access)
{
    const QByteArray bytes = bytesOf(file).value_or(QByteArray());
    const QString relative = relativeName(apl, file);
    // After a save the cached listing may not yet hold the new file, and read() would then report
    // it as missing.
    apl.sources().invalidate();
    const QString text = apl.sources().read(relative);
    QJsonObject targets;
    for (const QString& level : kLevels) {
        const QString t = target(apl, relative, level);
        // The client returns the revision of its chosen level as target_revision; null here
        // records that nothing exists at that level yet.
        targets.insert(level, QJsonObject{{"file", relativeName(apl, t)}, {"revision", revisionOf(bytesOf(t))}});
    }
    // The server's check result is the base of the reply. The inserts that follow replace fields
    // of the same name, so the local values win.
    QJsonObject reply = server(QStringLiteral("check"), {{"file", relative}, {"text", text}});
    reply.insert(QStringLiteral("ok"), true);
    reply.insert(QStringLiteral("file"), relative);
    reply.insert(QStringLiteral("name"), QFileInfo(file).fileName());
    reply.insert(QStringLiteral("text"), text);
    reply.insert(QStringLiteral("encoding"), validUtf8(bytes) ? QStringLiteral("utf-8") : QStringLiteral("cp852"));
    reply.insert(QStringLiteral("revision"), revisionOf(bytes));
    reply.insert(QStringLiteral("targets"), targets);
    reply.insert(QStringLiteral("readonly"), access.value(QStringLiteral("readonly")).toBool());
    return reply;
}

// Keeps the newest backups of the file; older ones go.
void pruneBackups(const QString& destination)
{
    const QFileInfo info(destination);
    QDir folder(info.absolutePath());
    // The file name is escaped because its dots and brackets would otherwise act as pattern signs.
    // For X.CMD this matches "X.CMD.123.bak" but not the backups of another file.
    const QRegularExpression backup(QStringLiteral("^") + QRegularExpression::escape(info.fileName()) + QStringLiteral("\\.(\\d+)\\.bak$"));
    QList<std::pair<qint64, QString>> found;
    for (const QString& name : folder.entryList(QDir::Files)) {
        const auto m = backup.match(name);
        if (m.hasMatch())
            found.append({m.captured(1).toLongLong(), name});
    }
    // The stamps are compared as numbers, newest first, so everything from index kZuvEditorBackups
    // on is surplus.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (qsizetype i = kZuvEditorBackups; i < found.size(); ++i)
        folder.remove(found[i].second);
}

void writeThrough(const QString& path, const QByteArray& bytes, const QString& failure)
{
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failed write
    // leaves the previous content whole.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw ZuvError(failure + path);
}

QJsonObject saveOrCreate(ZuvAplLocal& apl, bool create, const QJsonObject& body, const ZuvEditorCall& server, const QJsonObject& access)
{
    if (access.value(QStringLiteral("readonly")).toBool())
        throw ZuvError(QStringLiteral("Operater ima samo pravo pregleda"));
    const QString name = body.value(QStringLiteral("file")).toString();
    const QString destination = target(apl, name, body.value(QStringLiteral("scope")).toVariant().toString());
    // These bytes stand for the target during the whole save: they are compared with the client's
    // revision, stored as the backup and compared again under the lock.
    const std::optional<QByteArray> old = bytesOf(destination);
    // Creating ignores any text sent along and makes an empty file.
    const QString text = create ? QString() : body.value(QStringLiteral("text")).toString();
    if (server(QStringLiteral("check"), {{"file", name}, {"text", text}}).value(QStringLiteral("has_errors")).toBool())
        throw ZuvError(QStringLiteral("Ispravite označene sintaksne greške pre čuvanja"));
    // The file opened need not be the one written: a shared program may be opened and saved at the
    // firm level, so both revisions are checked below.
    const std::optional<QString> opened = exactEditor(apl, name);
    if (create) {
        if (old)
            throw ZuvError(QStringLiteral("Lokalni fajl već postoji"));
    } else {
        if (!opened || revisionOf(bytesOf(*opened)) != body.value(QStringLiteral("revision")))
            throw ZuvError(QStringLiteral("Lokalni fajl je promenjen. Ponovo ga učitajte."));
        if (!body.contains(QStringLiteral("target_revision")) || body.value(QStringLiteral("target_revision")) != revisionOf(old))
            throw ZuvError(QStringLiteral("Ciljni fajl je promenjen. Ponovo ga učitajte."));
    }
    // The encoding follows the target if it exists, else the file opened, else it is UTF-8. A
    // shared CP852 program saved for the first time at the firm level therefore stays CP852.
    const std::optional<QByteArray> reference = old ? old : opened ? bytesOf(*opened) : std::nullopt;
    QByteArray encoded;
    if (!reference || validUtf8(*reference)) {
        // A byte order mark is carried over from the old file, since encoding the text does not
        // add one.
        if (reference && reference->startsWith("\xEF\xBB\xBF"))
            encoded = "\xEF\xBB\xBF";
        encoded += text.toUtf8();
    } else {
        encoded = encode852(text);
    }
    QDir().mkpath(QFileInfo(destination).absolutePath());
    if (old) {
        // Microseconds since the epoch keep the backup names of quick successive saves apart and
        // give pruneBackups() its order.
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
        writeThrough(destination + QStringLiteral(".%1.bak").arg(qint64(micros)), *old, QStringLiteral("Rezervna kopija nije upisana: "));
        pruneBackups(destination);
    }
    // The lock is held on a file beside the target because commit replaces the target itself, and
    // a lock on the replaced file would not cover the new one.
    const QByteArray lockName = QFile::encodeName(destination + QStringLiteral(".lock"));
    const int lock = ::open(lockName.constData(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    // LOCK_NB makes a second saver fail at once instead of waiting. The descriptor may be open
    // although the lock was refused, hence the close before the throw.
    if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        if (lock >= 0)
            ::close(lock);
        throw ZuvError(QStringLiteral("Fajl čuva neko drugi: ") + relativeName(apl, destination));
    }
    try {
        // Catches a change made between the first read of the target and taking the lock, for
        // instance while the server was checking the syntax.
        if (revisionOf(bytesOf(destination)) != revisionOf(old))
            throw ZuvError(QStringLiteral("Ciljni fajl je promenjen tokom čuvanja"));
        writeThrough(destination, encoded, QStringLiteral("Fajl nije upisan: "));
    } catch (...) {
        ::close(lock);
        // Closing the descriptor releases the lock, so it is done on this path too before the
        // error goes on.
        throw;
    }
    ::close(lock);
    apl.sources().invalidate();
    return fullReply(apl, destination, server, access);
}

} // namespace

QJsonObject zuvReportEditor(ZuvAplLocal& apl, const QString& action, const QJsonObject& body, const ZuvEditorCall& server,
                            const QJsonObject& access)
{
    const QString name = body.value(QStringLiteral("file")).toString();
    if (action == u"open") {
        // This variant returns the resolved name alone, without text or revisions; the client
        // needs a further open to get the content.
        if (body.value(QStringLiteral("resolve_call")).toString() == u"SP_IZV") {
            const auto resolved = apl.sources().resolve(name);
            if (!resolved)
                throw ZuvError(QStringLiteral("Lokalni fajl nije pronađen: ") + name);
            return {{"ok", true}, {"file", *resolved}};
        }
        const std::optional<QString> file = exactEditor(apl, name);
        if (!file) {
            for (const QString& level : kLevels)
                target(apl, name, level);
            return {{"ok", true}, {"missing", true}, {"file", name}, {"readonly", access.value(QStringLiteral("readonly")).toBool()},
                    {"scopes", QJsonArray{"firm", "user", "shared"}}};
        }
        return fullReply(apl, *file, server, access);
    }
    if (action == u"save" || action == u"create")
        return saveOrCreate(apl, action == u"create", body, server, access);
    throw ZuvError(QStringLiteral("Nepodržana operacija editora: ") + action);
}

} // namespace zuv
