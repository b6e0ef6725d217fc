/*
 * Carries out what a run or the report editor asks of the local program folder: looking names up,
 * listing, reading, writing, copying and erasing, and guarding saves by revision. A request enters
 * through fileOperation, which cleans the name, refuses changes to a view-only operator and passes
 * on to listing, folderOperation or write. Look-ups go through the shared m_sources, so each
 * change that succeeds must invalidate it before the next look-up. Expected failures come back as
 * a value with an error number, while bad paths, refused rights and failed writes are thrown as
 * ZuvError.
 */
#include "reports/host/zuv_apl_local.h"

#include "legacy/interpreter/zuv_error.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zuv {

namespace {

// Counts the entries that match the mask, not everything in the folder.
constexpr qsizetype kMaxListing = 10000;

[[noreturn]] void badPath()
{
    throw ZuvError(QStringLiteral("Neispravna APL putanja"));
}

QJsonObject reply(const QJsonValue& value, int error)
{
    return {{QStringLiteral("value"), value}, {QStringLiteral("error"), error}};
}

// Uses lstat because stat would follow the link and describe its target. A path that does not
// exist yields false, so parts of a path still to be created pass.
bool isLink(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A legacy mask as an anchored expression: "*" any run, "?" one character, "*.*" everything.
QRegularExpression maskExpression(const QString& mask)
{
    // "*.*" is replaced because a literal reading would demand a dot and miss a name such as
    // README. Other characters are escaped, so the dot in "?.TXT" matches just a dot.
    const QString pattern = mask == u"*.*" ? QStringLiteral("*") : mask;
    QString rx;
    for (const QChar c : pattern)
        rx += c == u'*' ? QStringLiteral(".*") : c == u'?' ? QStringLiteral(".") : QRegularExpression::escape(QString(c));
    return QRegularExpression(QStringLiteral("^(?:") + rx + QStringLiteral(")$"),
                              QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
}

// Recognizes the folder of any firm or user; the caller decides whether it is the one of this run.
bool isTenantSegment(const QString& segment)
{
    return segment.startsWith(u"FIRMA_", Qt::CaseInsensitive) || segment.startsWith(u"USER_", Qt::CaseInsensitive);
}

} // namespace

std::optional<QByteArray> zuvFileBytes(const QString& path)
{
    // An empty file gives an empty array, not none, and callers rely on the difference between an
    // empty and a missing file.
    QFile f(path);
    if (path.isEmpty() || !f.exists() || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

// An empty file has the revision "", a missing one null, so the two do not compare equal.
QJsonValue zuvFileRevision(const std::optional<QByteArray>& bytes)
{
    return bytes ? QJsonValue(QString::fromLatin1(bytes->toBase64())) : QJsonValue();
}

QJsonValue zuvFileDigestRevision(const std::optional<QByteArray>& bytes)
{
    return bytes ? QJsonValue(QStringLiteral("sha256:") + QString::fromLatin1(QCryptographicHash::hash(*bytes, QCryptographicHash::Sha256).toHex()))
                 : QJsonValue();
}

bool zuvSameRevision(const std::optional<QByteArray>& bytes, const QJsonValue& sent)
{
    // For a missing file the matching revision is null or no value at all: the sender saw no file
    // either.
    if (!bytes)
        return sent.isNull() || sent.isUndefined();
    if (!sent.isString())
        return false;
    // The prefix tells the two forms apart without doubt, since ":" does not occur in Base64.
    return sent.toString().startsWith(u"sha256:") ? sent == zuvFileDigestRevision(bytes) : sent == zuvFileRevision(bytes);
}

void zuvReplaceFile(const QString& path, const QByteArray& bytes, const QString& failure)
{
    // Bytes reach the target's name only in commit. If opening or writing fails, the condition
    // stops before it and the temporary file is discarded with the object.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw ZuvError(failure + path);
}

QString ZuvAplLocal::publicPath() const
{
    const QString path = QDir::cleanPath(QFileInfo(m_folder).absoluteFilePath());
    // The cleaned path ends in a slash only when it is the file system's root, and a second one
    // there would break the prefix tests in clean and ownsPath.
    return path.endsWith(u'/') ? path : path + u'/';
}

// Removes one prefix and does not judge the rest: ".." or a foreign absolute path passes through,
// to be dealt with by the look-up that follows. Backslashes become slashes even when no prefix is
// found.
QString ZuvAplLocal::clean(const QString& given) const
{
    QString name = given;
    name.replace(u'\\', u'/');
    // 9 is the length of "PATH_APL/", so "path_apl\USER\X.VAR" becomes "USER/X.VAR".
    if (name.startsWith(u"PATH_APL/", Qt::CaseInsensitive))
        return name.mid(9);
    const QString pub = publicPath();
    if (name.startsWith(pub, Qt::CaseInsensitive))
        return name.mid(pub.size());
    return name;
}

bool ZuvAplLocal::ownsPath(const QString& given) const
{
    QString name = given;
    name.replace(u'\\', u'/');
    return name.startsWith(u"PATH_APL/", Qt::CaseInsensitive) || name.startsWith(publicPath(), Qt::CaseInsensitive);
}

QString ZuvAplLocal::relative(const QString& file) const
{
    const QString root = QDir::cleanPath(QFileInfo(m_folder).absoluteFilePath());
    const QString path = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    if (path.startsWith(root + u'/'))
        return path.mid(root.size() + 1);
    // The folder may be named through a link: compare with its real path as well.
    const QString real = QFileInfo(m_folder).canonicalFilePath();
    // The real path is taken of the file's folder, not of the file, because canonicalFilePath is
    // empty for a file that does not exist yet. If the folder is a link /srv/apl to /data/apl,
    // /data/apl/USER/X.CMD gives USER/X.CMD.
    const QString realFile = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath() + u'/' + QFileInfo(path).fileName();
    if (!real.isEmpty() && realFile.startsWith(real + u'/'))
        return realFile.mid(real.size() + 1);
    badPath();
}

std::optional<QString> ZuvAplLocal::entry(const QJsonArray& candidates)
{
    // The order of the candidates decides, and the first hit ends the search. Numbers are turned
    // into text, so 12 is looked up as "12".
    for (const QJsonValue& candidate : candidates)
        if (auto resolved = m_sources.resolve(candidate.isString() ? candidate.toString() : candidate.toVariant().toString()))
            return resolved;
    return std::nullopt;
}

QJsonObject ZuvAplLocal::source(const QString& file)
{
    const std::optional<QString> resolved = m_sources.resolve(clean(file));
    if (!resolved)
        return {{QStringLiteral("found"), false}};
    return {{QStringLiteral("found"), true}, {QStringLiteral("file"), *resolved}, {QStringLiteral("text"), m_sources.read(*resolved)}};
}

QJsonObject ZuvAplLocal::resolveMany(const QJsonArray& files)
{
    QJsonObject resolved;
    for (const QJsonValue& item : files) {
        const QString name = item.isString() ? item.toString() : item.toVariant().toString();
        const std::optional<QString> file = m_sources.resolve(clean(name));
        // Keyed by the name before cleaning, so the caller finds its answer under the very text it
        // sent.
        resolved.insert(name, file ? QJsonValue(*file) : QJsonValue());
    }
    return {{QStringLiteral("files"), resolved}};
}

void ZuvAplLocal::checkRevision(const QJsonObject& body)
{
    const std::optional<QString> file = exactEditor(body.value(QStringLiteral("file")).toVariant().toString());
    const std::optional<QByteArray> bytes = file ? zuvFileBytes(*file) : std::nullopt;
    // The test for missing bytes comes first because zuvSameRevision would accept a null revision
    // for a missing file, whereas here a file that is gone counts as changed.
    if (!bytes || !zuvSameRevision(bytes, body.value(QStringLiteral("revision"))))
        throw ZuvError(QStringLiteral("Lokalni fajl je promenjen. Ponovo ga učitajte."));
}

// Returns the path on disk, where entry and source give the canonical name. A program name with a
// folder is looked up in that place alone, without falling back to another level.
std::optional<QString> ZuvAplLocal::exactEditor(const QString& given)
{
    static const QRegularExpression program(QStringLiteral("\\.(CMD|IO|ICH|MNU|FRP|IZV)$"), QRegularExpression::CaseInsensitiveOption);
    const QString name = clean(given);
    if (program.match(name).hasMatch()) {
        if (name.contains(u'/'))
            return m_sources.exact(name);
        // The empty entry stands for the shared level, where the name is used without a folder.
        for (const QString& tenant : {m_sources.firmFolder(), m_sources.userFolder(), QString()})
            if (auto found = m_sources.exact(tenant.isEmpty() ? name : tenant + u'/' + name))
                return found;
        return std::nullopt;
    }
    // Two steps: resolve finds which file the name means, and exact turns that canonical name into
    // its path on disk.
    const std::optional<QString> resolved = m_sources.resolve(name);
    return resolved ? m_sources.exact(*resolved) : std::nullopt;
}

QString ZuvAplLocal::target(const QString& given, const QString& level)
{
    // ASCII only: \w alone would admit letters that the legacy programs cannot name.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_ .()+-]+\\.(cmd|io|ich|mnu|frp|izv)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    // Only the last part of the name counts and the level chooses the folder, so "USER/X.CMD"
    // saved as "shared" goes to X.CMD in the root.
    const QString segment = clean(given).section(u'/', -1);
    // The pattern's character set includes the dot, so a name such as ".X.CMD" needs the second
    // test.
    if (!pattern.match(segment).hasMatch() || segment.startsWith(u'.'))
        throw ZuvError(QStringLiteral("Neispravno ime fajla"));
    QString folder;
    if (level == u"firm")
        folder = m_sources.firmFolder();
    else if (level == u"user")
        folder = m_sources.userFolder();
    else if (level != u"shared")
        throw ZuvError(QStringLiteral("Nedozvoljen nivo čuvanja"));
    return destination(folder.isEmpty() ? segment : folder + u'/' + segment);
}

// The file a write of the name lands in: the existing file in its case on disk, else the path
// below the configured root, existing folders in their case on disk and the rest as written.
QString ZuvAplLocal::destination(const QString& name)
{
    if (auto existing = m_sources.exact(name))
        return *existing;
    const QStringList segments = ZuvLegacyPath::segments(name);
    ZuvLegacyPath paths(m_folder);
    QString path = QDir::cleanPath(m_folder);
    // Looks up ever longer beginnings of the name until one is not found. For "a/B/Z.INI" with
    // just a folder A on disk, "a" gives the path of A, "a/B" fails, and "/B/Z.INI" is appended as
    // written.
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const ZuvLegacyPath::Found found = paths.find(segments.mid(0, i + 1).join(u'/'));
        if (found.error != ZuvLegacyPath::Ok || found.path.isEmpty()) {
            path += u'/' + segments.mid(i).join(u'/');
            break;
        }
        path = found.path;
    }
    // Every entry below the root on the way to the file, the root itself aside.
    const QString real = QFileInfo(m_folder).canonicalFilePath();
    // A path taken from a look-up may lie under the real root, while one with nothing found starts
    // at the configured root. The walk below must stop at the root the path was built on.
    const QString root = !real.isEmpty() && path.startsWith(real + u'/') ? real : QDir::cleanPath(m_folder);
    for (QString step = path; step.startsWith(root + u'/'); step = QFileInfo(step).path())
        if (isLink(step))
            throw ZuvError(QStringLiteral("Simboličke veze nisu dozvoljene"));
    return path;
}

QJsonObject ZuvAplLocal::folderOperation(const QString& given, bool make, bool parents)
{
    QString name = given;
    while (name.endsWith(u'/'))
        name.chop(1);
    // Splitting the empty text would give one empty segment and so a bad path. The empty name must
    // instead mean the root, which gives no segments and skips the loop.
    const QStringList segments = name.isEmpty() ? QStringList() : name.split(u'/');
    for (const QString& segment : segments) {
        if (segment.isEmpty() || segment == u"." || segment == u".." || segment.contains(u':') || segment.contains(QChar(0)))
            badPath();
        // Every segment is tested, so another firm's folder is refused at any depth, and for a
        // mere "isdir" as well.
        if (isTenantSegment(segment) && segment.toUpper() != m_sources.firmFolder() && segment.toUpper() != m_sources.userFolder())
            throw ZuvError(QStringLiteral("Nedozvoljen folder firme/korisnika"));
    }
    // Gives the system's error number, or 5 when the failed call left none.
    const auto failed = [] { return reply(false, errno != 0 ? errno : 5); };
    // Cleared so that a number left by some earlier call is not reported as this one's.
    errno = 0;
    if (!QFileInfo(m_folder).isDir()) {
        if (!make)
            return reply(false, 0);
        if (!QDir().mkpath(m_folder))
            return failed();
    }
    // Listed anew for this operation, and again after each folder it makes.
    ZuvLegacyPath paths(m_folder);
    // The root exists by now, made above if need be, so its real path is not empty.
    QString current = QFileInfo(m_folder).canonicalFilePath();
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const ZuvLegacyPath::Found found = paths.find(segments.mid(0, i + 1).join(u'/'));
        if (found.error == ZuvLegacyPath::Ok) {
            // A file stands where a folder is asked for: plain "no" for isdir, error 5 for mkdir.
            if (!found.folder)
                return reply(false, make ? 5 : 0);
            current = found.path;
            continue;
        }
        if (!make)
            return reply(false, 0);
        // Without parents only the last segment may be made. For A/B/C with B missing the loop
        // stops at B with error 3 and makes nothing.
        if (!parents && i != segments.size() - 1)
            return reply(false, 3);
        current += u'/' + segments[i];
        errno = 0;
        if (::mkdir(QFile::encodeName(current).constData(), 0777) != 0)
            return failed();
        paths.invalidate();
    }
    // The sources' look-ups must take the new folders into account.
    if (make)
        m_sources.invalidate();
    return reply(true, 0);
}

QJsonObject ZuvAplLocal::listing(const QString& operation, const QString& name, const QJsonObject& body)
{
    const qsizetype slash = name.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QString() : name.left(slash);
    // "dirlist" takes its mask from the body and ignores what follows the last slash of the name.
    // The other two take that last part as the mask, or the whole name when it has no slash.
    const QString mask = operation == u"dirlist" ? body.value(QStringLiteral("mask")).toString(QStringLiteral("*.*"))
                                                 : name.mid(slash + 1);
    // Also checks the folder's segments, so a bad path or a foreign tenant folder throws here,
    // while a missing folder gives an empty list without an error.
    if (folderOperation(folder, false, false).value(QStringLiteral("value")) != QJsonValue(true))
        return reply(QJsonArray(), 0);
    const QString root = QFileInfo(m_folder).canonicalFilePath();
    QString current = root;
    QString trimmedFolder = folder;
    while (trimmedFolder.endsWith(u'/'))
        trimmedFolder.chop(1);
    if (!trimmedFolder.isEmpty())
        current = ZuvLegacyPath(m_folder).find(trimmedFolder).path;
    // The configured root, then the folders as they are named on disk.
    const QString shown = QDir::cleanPath(m_folder) + current.mid(root.size());
    const QRegularExpression pattern = maskExpression(mask);
    const bool folders = body.value(QStringLiteral("attributes")).toString().toUpper().contains(u'D');
    const bool full = body.value(QStringLiteral("full")).toBool();
    QJsonArray entries;
    const QFileInfoList all =
        QDir(current).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& info : all) {
        if (info.isSymLink() || !pattern.match(info.fileName()).hasMatch() || (info.isDir() && !folders))
            continue;
        // Leaves out what is neither folder nor file, such as sockets and devices.
        if (!info.isDir() && !info.isFile())
            continue;
        // Tested before appending, so exactly 10000 entries still fit and the next match throws
        // instead of giving a cut list.
        if (entries.size() >= kMaxListing)
            throw ZuvError(QStringLiteral("Previše fajlova u pregledu foldera"));
        if (operation == u"directory") {
            // A row holds name, size, date, time and kind. Folders report size 0 and kind "D",
            // files "A".
            const QDateTime modified = info.lastModified().toLocalTime();
            entries.append(QJsonArray{info.fileName(), info.isDir() ? 0 : info.size(),
                                      QJsonObject{{QStringLiteral("$date"), modified.date().toString(QStringLiteral("yyyy-MM-dd"))}},
                                      modified.time().toString(QStringLiteral("HH:mm:ss")),
                                      info.isDir() ? QStringLiteral("D") : QStringLiteral("A")});
        } else {
            // The "full" flag of the body decides about the path, not the operation's name.
            entries.append(full ? shown + u'/' + info.fileName() : info.fileName());
        }
    }
    return reply(entries, 0);
}

QJsonObject ZuvAplLocal::write(const QString& name, const QJsonObject& body)
{
    // Settled before anything is created, so a refused name leaves no new folders behind.
    const QString path = destination(name);
    const QByteArray bytes = QByteArray::fromBase64(body.value(QStringLiteral("bytes")).toString().toLatin1());
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw ZuvError(QStringLiteral("Folder nije napravljen: ") + QFileInfo(path).absolutePath());
    // Tests for the key, not its value: null is a valid expectation and means that the file must
    // not exist yet.
    if (body.contains(QStringLiteral("expected_bytes"))) {
        // A settings file edited in a dialog: the companion lock serializes writers (also of
        // other processes), and the content must still be the one the dialog read.
        const QByteArray lockName = QFile::encodeName(path + QStringLiteral(".report-lock"));
        // The lock is a file of its own because zuvReplaceFile renames a new file over the target,
        // and a lock on the old one would not hold back a writer who opens the new. It stays on
        // disk afterwards.
        const int lock = ::open(lockName.constData(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (lock < 0)
            throw ZuvError(QStringLiteral("Fajl nije zaključan: ") + path);
        int locked;
        // A signal may interrupt the wait for the lock; that is no failure, so the wait starts
        // again.
        do
            locked = ::flock(lock, LOCK_EX);
        while (locked != 0 && errno == EINTR);
        try {
            if (locked != 0)
                throw ZuvError(QStringLiteral("Fajl nije zaključan: ") + path);
            // Compared while the lock is held, so no other writer using this lock can slip in
            // between the comparison and the replacement. The expectation must be in Base64, as a
            // digest would not match.
            if (zuvFileRevision(zuvFileBytes(path)) != body.value(QStringLiteral("expected_bytes")))
                throw ZuvError(QStringLiteral("T_INI fajl je promenjen tokom unosa"));
            zuvReplaceFile(path, bytes, QStringLiteral("Fajl nije upisan: "));
        } catch (...) {
            ::close(lock);
            // Closing the descriptor releases the lock, so an error must pass through here before
            // it travels on.
            throw;
        }
        ::close(lock);
    } else {
        zuvReplaceFile(path, bytes, QStringLiteral("Fajl nije upisan: "));
    }
    m_sources.invalidate();
    return reply(true, 0);
}

QJsonObject ZuvAplLocal::fileOperation(const QJsonObject& body, bool viewOnly)
{
    const QString name = clean(body.value(QStringLiteral("name")).toVariant().toString());
    const QString operation = body.value(QStringLiteral("operation")).toString();
    if (operation == u"directory" || operation == u"dirlist" || operation == u"dirfull")
        return listing(operation, name, body);
    if (operation == u"isdir" || operation == u"mkdir") {
        if (operation == u"mkdir" && viewOnly)
            throw ZuvError(QStringLiteral("Operater ima samo pravo pregleda"));
        return folderOperation(name, operation == u"mkdir", body.value(QStringLiteral("parents")).toBool());
    }
    // Looked up once for all the file operations below; none means that the file does not exist.
    const std::optional<QString> file = m_sources.exact(name);
    if (operation == u"read")
        return {{QStringLiteral("found"), file.has_value()},
                {QStringLiteral("bytes"), file ? QString::fromLatin1(m_sources.readBytes(name).toBase64()) : QString()},
                {QStringLiteral("error"), file ? 0 : 2}};
    if (operation == u"exists")
        return {{QStringLiteral("value"), file.has_value()}};
    // Everything below is refused to a view-only operator, including an unknown operation, so a
    // new operation that reads belongs above this line.
    if (viewOnly)
        throw ZuvError(QStringLiteral("Operater ima samo pravo pregleda"));
    if (operation == u"erase") {
        // Erase answers with numbers, 0 for done and -1 for a missing file, where the other
        // changes answer true or false.
        if (!file)
            return reply(-1, 2);
        if (!QFile::remove(*file))
            throw ZuvError(QStringLiteral("Fajl nije obrisan: ") + name);
        m_sources.invalidate();
        return reply(0, 0);
    }
    if (operation == u"copy") {
        const QString target = clean(body.value(QStringLiteral("target")).toVariant().toString());
        // Called for its checks alone: a bad target is reported even when the source is missing.
        destination(target);
        if (!file)
            return reply(false, 2);
        // The new body carries no "expected_bytes", so a copy replaces an existing target without
        // comparing its content.
        return write(target, {{QStringLiteral("bytes"), QString::fromLatin1(m_sources.readBytes(name).toBase64())}});
    }
    if (operation == u"write")
        return write(name, body);
    throw ZuvError(QStringLiteral("Nepodržana lokalna APL operacija: ") + operation);
}

} // namespace zuv
