/*
 * Replaces a group of files so that a failure part-way can be undone. Names are checked first,
 * then backups and temporary files are written and synced, and only then are the temporaries
 * renamed onto their targets. The flags kept for each target record how far it got, and the
 * failure path reads them to decide what to put back or remove. The order matters: a target must
 * not change before the whole group is prepared.
 */
#include "finance/aop/zuv_aop_xml_files.h"

#include "legacy/interpreter/zuv_error.h"

#include <QByteArray>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace zuv::aop {

namespace {

QString pathText(const fs::path& p)
{
    return QString::fromStdString(p.string());
}

[[noreturn]] void fail(const fs::path& p, const QString& reason)
{
    throw ZuvError(QStringLiteral("Upis XML fajla nije uspeo: ") + pathText(p) + QStringLiteral(": ") + reason);
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The name comes from form codes and the year: it must stay a file of the chosen folder.
fs::path plainName(const QString& name)
{
    // A null character is refused because the system calls would end the name there. The
    // comparison with filename() catches whatever else the library sees as more than a single
    // name.
    const fs::path p(name.toStdString());
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.contains(QChar(0)) || name == u"."
        || name == u".." || p.filename() != p)
        throw ZuvError(QStringLiteral("Neispravno ime XML fajla: ") + name);
    return p;
}

// Returns only once the bytes are synced, so the later rename does not put a name on content that
// is still only in memory.
void writeSynced(const fs::path& path, const QByteArray& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        fail(path, errnoText(errno));
    // write() may take fewer bytes than asked, so the loop goes on from the count done so far; an
    // interrupted call is simply repeated.
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // The error number is kept before close(), which may overwrite it.
            const int error = errno;
            ::close(fd);
            fail(path, errnoText(error));
        }
        done += n;
    }
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        fail(path, errnoText(error));
    }
    // Some file systems report a write error only at close, so this result counts as well.
    if (::close(fd) != 0)
        fail(path, errnoText(errno));
}

// A copy made with the standard library reaches the disk before the original is replaced.
void syncFile(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail(path, errnoText(errno));
    const int rc = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (rc != 0)
        fail(path, errnoText(error));
}

// A rename lives in the folder's own data, which needs its own sync. Failures are ignored, so this
// step neither starts a rollback nor hides the error that caused one.
void syncFolder(const fs::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The progress of one document. The flags are set step by step, and the rollback relies on them
// alone: backedUp means a complete copy exists, written that a temporary file may exist, replaced
// that the target already has the new content.
struct Target
{
    fs::path target;
    fs::path temporary;
    fs::path backup;
    bool existed = false;
    bool backedUp = false;
    bool written = false;
    bool replaced = false;
};

} // namespace

QStringList aopExistingXmlFiles(const fs::path& folder, const std::vector<std::pair<QString, QString>>& documents)
{
    QStringList out;
    for (const auto& [name, text] : documents) {
        std::error_code ec;
        if (fs::exists(folder / plainName(name), ec))
            out.append(name);
    }
    return out;
}

void aopWriteXmlFiles(const fs::path& folder, const std::vector<std::pair<QString, QString>>& documents,
                      const QString& stamp)
{
    // All three names are built and checked before anything is touched. BS_2026.XML with stamp 200
    // gives BS_2026.XML.200.tmp and BS_2026.XML.200.bak.
    std::vector<Target> targets;
    targets.reserve(documents.size());
    for (const auto& [name, text] : documents) {
        Target t;
        t.target = folder / plainName(name);
        t.temporary = folder / plainName(name + u'.' + stamp + QStringLiteral(".tmp"));
        t.backup = folder / plainName(name + u'.' + stamp + QStringLiteral(".bak"));
        targets.push_back(std::move(t));
    }
    try {
        // Everything is prepared before the first target changes.
        for (size_t i = 0; i < targets.size(); ++i) {
            Target& t = targets[i];
            std::error_code ec;
            t.existed = fs::exists(t.target, ec);
            // A folder of the same name exists but is no regular file: it gets no backup, and the
            // rename onto it fails later.
            if (t.existed && fs::is_regular_file(t.target, ec)) {
                if (!fs::copy_file(t.target, t.backup, fs::copy_options::overwrite_existing, ec) || ec)
                    fail(t.backup, QString::fromStdString(ec.message()));
                t.backedUp = true;
                syncFile(t.backup);
            }
            // Set before the write, so a half-written temporary file is removed too.
            t.written = true;
            writeSynced(t.temporary, documents[i].second.toUtf8());
        }
        // Both names are in one folder, so each rename swaps the file in a single step. The group
        // as a whole is not atomic, which is why the rollback below exists.
        for (Target& t : targets) {
            std::error_code ec;
            fs::rename(t.temporary, t.target, ec);
            if (ec)
                fail(t.target, QString::fromStdString(ec.message()));
            t.replaced = true;
            // The rename used up the temporary name, so there is nothing left to remove under it.
            t.written = false;
        }
        syncFolder(folder);
    } catch (...) {
        for (Target& t : targets) {
            std::error_code ec;
            bool restored = true;
            if (t.replaced) {
                // A replaced target gets its old content back from the backup, or is removed if it
                // did not exist before. If copying back fails, restored turns false and the backup
                // stays, as it then holds the old content.
                if (t.backedUp)
                    restored = fs::copy_file(t.backup, t.target, fs::copy_options::overwrite_existing, ec) && !ec;
                else if (!t.existed)
                    fs::remove(t.target, ec);
            }
            if (t.written)
                fs::remove(t.temporary, ec);
            // The backup of a file that is back as it was says nothing new.
            if (t.backedUp && restored)
                fs::remove(t.backup, ec);
        }
        syncFolder(folder);
        throw;
    }
}

} // namespace zuv::aop
