/*
 * Turns a path given by a program into one file under a root folder, and guards a table file with
 * an flock() on a companion file. The path is checked as text first, then walked from the root
 * part by part, each part matched against the folder's entries whatever its case. The object holds
 * only the root: the caller keeps the lock's descriptor and hands it back to be closed.
 */
#include "legacy/data/zuv_dbf_folder.h"

#include "legacy/data/zuv_dbf_internal.h"
#include "legacy/interpreter/zuv_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zuv {

using dbf_detail::dbfError;
using dbf_detail::systemError;

namespace {

// lstat() looks at the link itself, so a link to nothing counts too; a path that does not exist
// gives false.
bool isLink(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

} // namespace

ZuvDbfFolder::ZuvDbfFolder(QString root)
    : m_root(std::move(root))
{
}

QString ZuvDbfFolder::checkedFile(const QString& relativePath) const
{
    // Made first, as canonicalFilePath() is empty for a folder that does not exist.
    QDir().mkpath(m_root);
    const QString root = QFileInfo(m_root).canonicalFilePath();
    const QStringList parts = relativePath.split(u'/');
    if (relativePath.isEmpty())
        throw dbfError("DBF: prazna putanja");
    // An empty part stands for a leading, doubled or trailing slash: "/x.dbf" splits into "" and
    // "x.dbf". All parts are checked before any folder below the root is made.
    for (const QString& part : parts) {
        if (part.isEmpty() || part == u"." || part == u".." || part.contains(u':'))
            throw dbfError("DBF: nedozvoljena putanja");
    }
    QString current = root;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const bool last = i == parts.size() - 1;
        const QString wanted = parts[i].toUpper();
        QString match;
        int matches = 0;
        // System also lists broken links, which would otherwise pass for missing names.
        const QFileInfoList entries =
            QDir(current).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo& e : entries) {
            if (e.fileName().toUpper() == wanted) {
                ++matches;
                match = e.fileName();
            }
        }
        if (matches > 1)
            throw dbfError("DBF: dupli nazivi fajlova");
        // The spelling on disk wins; a name not there yet keeps the one given.
        const QString path = QDir(current).filePath(matches == 1 ? match : parts[i]);
        if (matches == 1) {
            if (isLink(path))
                throw dbfError("DBF: simbolički link nije dozvoljen");
            const QFileInfo info(path);
            if (!last && !info.isDir())
                throw dbfError("DBF: putanja nije folder");
            if (last && !info.isFile())
                throw dbfError("DBF: putanja nije fajl");
        } else if (!last && !QDir().mkdir(path)) {
            throw ZuvError(systemError(QStringLiteral("folder se ne može napraviti"), path));
        }
        current = path;
    }
    if (isLink(current + QStringLiteral(".zuvlock")))
        throw dbfError("DBF: simbolički link nije dozvoljen");
    return current;
}

int ZuvDbfFolder::lock(const QString& file) const
{
    const QByteArray lockPath = QFile::encodeName(file + QStringLiteral(".zuvlock"));
    const int fd = ::open(lockPath.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        throw ZuvError(systemError(QStringLiteral("zaključavanje nije uspelo"), file));
    // The lock belongs to this open of the file, so a second open is refused even within the same
    // process.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // close() may change errno, so flock()'s own reason is put back after it.
        const int error = errno;
        ::close(fd);
        errno = error;
        throw ZuvError(QStringLiteral("DBF: tabela je zauzeta (") + file + QStringLiteral(")"));
    }
    return fd;
}

void ZuvDbfFolder::unlock(int& lock)
{
    // The -1 makes a second call do nothing, rather than close a descriptor that has since been
    // given the same number.
    if (lock >= 0) {
        ::close(lock); // closing the descriptor releases the lock; the lock file stays
        lock = -1;
    }
}

} // namespace zuv
