#include "legacy/data/zuv_dbf_writer.h"

#include "legacy/data/zuv_dbf_internal.h"
#include "legacy/data/zuv_dbf_rows.h"
#include "legacy/interpreter/zuv_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zuv {

using dbf_detail::dbfError;
using dbf_detail::sameRecord;
using dbf_detail::systemError;

namespace {

using Meta = ZuvDbfOpenTable;

} // namespace

ZuvDbfWriter::ZuvDbfWriter(ZuvRuntime& runtime, const ZuvDbfFolder& folder,
                           const std::function<void(const QString& newFile)>& beforeReplace,
                           const std::function<void(const QString& newFile, qint64 written)>& afterWritePart)
    : m_rt(runtime)
    , m_folder(folder)
    , m_beforeReplace(beforeReplace)
    , m_afterWritePart(afterWritePart)
{
}

bool ZuvDbfWriter::isStored(const Meta& meta, const ZuvAreaRows& rows, std::int64_t i)
{
    if (i >= meta.storedCount)
        return false;
    const ZuvRecord& row = rows.peek(size_t(i));
    if (!meta.storedHeld.empty()) {
        if (const auto it = meta.storedHeld.find(i); it != meta.storedHeld.end())
            return sameRecord(row, it->second);
    }
    if (size_t(i) < meta.replacedSince.size() && meta.replacedSince[size_t(i)])
        return false;
    if (!row)
        return rows.isUnmade(size_t(i)) && rows.source() == meta.source;
    return meta.source && row->source() == meta.source.get() && row->sourceIndex() == i;
}

void ZuvDbfWriter::storeRows(Meta& meta, const ZuvAreaRows& rows)
{
    meta.storedCount = std::int64_t(rows.size());
    meta.storedHeld.clear();
    meta.replacedSince.clear();
    meta.assigned.clear();
    for (size_t i = 0; i < rows.size(); ++i) {
        // The source's rows at their places (made or waiting) need no note.
        const ZuvRecord& row = rows.peek(i);
        if (rows.isUnmade(i) && rows.source() == meta.source)
            continue;
        if (!row || !meta.source || row->source() != meta.source.get() || row->sourceIndex() != std::int64_t(i))
            meta.storedHeld.emplace(std::int64_t(i), row);
    }
}

bool ZuvDbfWriter::needsWrite(Meta& meta)
{
    if (meta.changed || meta.unflushed)
        return true;
    // Rows replaced or dropped behind the driver's back (a ZAP, a VAT engine) count as well.
    const ZuvAreaRows& rows = m_rt.area(ZuvValue(meta.alias)).rows;
    if (std::int64_t(rows.size()) != meta.storedCount)
        return true;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!isStored(meta, rows, std::int64_t(i)))
            return true;
    }
    return false;
}

namespace {

// In a record changed from outside the driver, a field whose value is still the one the file
// holds keeps the file's bytes (a number written as 12.5, a logical Y, a date that rolled over).
void keepUnchangedSlots(const QList<ZuvField>& fields, const ZuvRecord& row, const char* original, char* record)
{
    qsizetype offset = 1;
    for (qsizetype f = 0; f < fields.size(); ++f) {
        const ZuvField& field = fields[f];
        const size_t width = size_t(field.length());
        if (std::memcmp(original + offset, record + offset, width) != 0) {
            const ZuvValue* now = row ? std::as_const(*row).find(field.name()) : nullptr;
            if (now != nullptr && ZuvDbfFile::slotValue(field, original + offset) == *now)
                std::memcpy(record + offset, original + offset, width);
        }
        offset += field.length();
    }
}

void writeAllOf(int fd, const char* data, qint64 size, const QString& file)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw ZuvError(systemError(QStringLiteral("upis nije uspeo"), file));
        data += n;
        size -= n;
    }
}

} // namespace

// A new table file beside the one it is to replace, named ".zuv-write-" and random letters, so
// that the rename that puts it in place stays within one folder. Removed again unless it took the
// table's place; a name some other file already has is never removed.
class ZuvDbfWriter::FreshFile
{
public:
    explicit FreshFile(const QString& folder)
        : m_folder(folder)
    {
        rename();
    }
    FreshFile(const FreshFile&) = delete;
    FreshFile& operator=(const FreshFile&) = delete;
    ~FreshFile()
    {
        if (m_owned)
            ::unlink(m_encoded.constData());
    }

    const QString& path() const { return m_path; }
    const QByteArray& encoded() const { return m_encoded; }

    // Makes the file, open for writing; -1 when it cannot be made.
    int create()
    {
        for (int attempt = 0; attempt < 16; ++attempt) {
            const int fd = ::open(m_encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                m_owned = true;
                return fd;
            }
            if (errno != EEXIST)
                return -1;
            rename();
        }
        return -1;
    }
    // The file was made under this name by someone else's hand (a link of ours): it is ours.
    void made() { m_owned = true; }
    // It is the table now.
    void placed() { m_owned = false; }

private:
    void rename()
    {
        static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        QString name = QStringLiteral(".zuv-write-");
        for (int i = 0; i < 8; ++i)
            name += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)]);
        m_path = QDir(m_folder).filePath(name);
        m_encoded = QFile::encodeName(m_path);
    }

    QString m_folder;
    QString m_path;
    QByteArray m_encoded;
    bool m_owned = false;
};

namespace {

void syncFolder(const QString& folder)
{
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        // A folder that cannot be flushed (a file system without it) still has the rename made.
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

} // namespace

QString ZuvDbfWriter::tableFile(const Meta& meta) const
{
    const QString relative = QDir(QFileInfo(m_folder.root()).canonicalFilePath()).relativeFilePath(meta.file);
    return m_folder.checkedFile(relative);
}

void ZuvDbfWriter::replaceWith(FreshFile& fresh, const QString& file, bool durable)
{
    if (durable && m_beforeReplace)
        m_beforeReplace(fresh.path());
    if (::rename(fresh.encoded().constData(), QFile::encodeName(file).constData()) != 0)
        throw ZuvError(systemError(QStringLiteral("zamena tabele nije uspela"), file));
    fresh.placed();
    // The rename reaches the disk with the folder; a later durable write's flush takes an earlier
    // one's rename along.
    if (durable)
        syncFolder(QFileInfo(file).absolutePath());
}

void ZuvDbfWriter::writeCreated(Meta& meta)
{
    const QString file = tableFile(meta);
    const QByteArray header = ZuvDbfFile::header(meta.fields, 0);
    // The empty table is whole in its place at once, as a created table must be; it is not
    // flushed, since the table's first commit or its close writes it durably (unflushed) and
    // flushes the folder, this rename with it: a created table costs one durable write.
    FreshFile fresh(QFileInfo(file).absolutePath());
    const int fd = fresh.create();
    if (fd < 0)
        throw ZuvError(systemError(QStringLiteral("upis nije uspeo"), file));
    try {
        QByteArray bytes = header;
        bytes.append(char(0x1A));
        writeAllOf(fd, bytes.constData(), bytes.size(), file);
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0)
        throw ZuvError(systemError(QStringLiteral("upis nije uspeo"), file));
    replaceWith(fresh, file, false);
    const ZuvAreaRows& rows = m_rt.area(ZuvValue(meta.alias)).rows;
    storeRows(meta, rows);
    meta.changed = false;
    meta.unflushed = true;
}

void ZuvDbfWriter::writeTable(Meta& meta)
{
    const QString file = tableFile(meta);
    const ZuvAreaRows& rows = m_rt.area(ZuvValue(meta.alias)).rows;
    // Refused before anything is written when the table passes the format's limits.
    const QByteArray header = ZuvDbfFile::header(meta.fields, qint64(rows.size()));

    // The new table is complete and on disk before it replaces the old one in a single rename.
    FreshFile fresh(QFileInfo(file).absolutePath());
    const auto stored = [&] {
        storeRows(meta, rows);
        meta.changed = false;
        meta.unflushed = false;
    };
    // A new table whose rows were all appended since and not changed: the scratch file that holds
    // their records is completed into the table itself, with the old file's mode.
    struct stat old {};
    if (meta.storedCount == 0 && meta.source && ::stat(QFile::encodeName(file).constData(), &old) == 0
        && meta.source->linkAsTable(rows, header, old.st_mode & 07777, fresh.path())) {
        fresh.made();
        replaceWith(fresh, file, true);
        stored();
        meta.source->tookPlace(file);
        return;
    }
    writeRecords(meta, rows, header, fresh, file);
    replaceWith(fresh, file, true);
    stored();
}

void ZuvDbfWriter::writeRecords(Meta& meta, const ZuvAreaRows& rows, const QByteArray& header, FreshFile& fresh,
                                const QString& file)
{
    const qint64 length = ZuvDbfFile::recordLength(meta.fields);
    // Records that were not changed are copied from the file as it stands, byte for byte.
    // Should the file be gone or no longer the one read, every record is written from its values.
    std::unique_ptr<ZuvDbfPagedFile> original;
    size_t storedCount = 0;
    if (meta.storedCount > 0) {
        try {
            original = std::make_unique<ZuvDbfPagedFile>(file);
            if (original->layout().fields == meta.fields && original->layout().count == qint64(meta.storedCount))
                storedCount = size_t(meta.storedCount);
        } catch (const ZuvError&) {
            // Not the file that was read: every record is written from its values (above).
        }
    }
    const int fd = fresh.create();
    if (fd < 0)
        throw ZuvError(systemError(QStringLiteral("upis nije uspeo"), file));
    try {
        QByteArray part;
        part.reserve(kPartBytes + length + header.size() + 1);
        part.append(header);
        qint64 written = 0;
        auto sendPart = [&] {
            writeAllOf(fd, part.constData(), part.size(), file);
#ifdef SYNC_FILE_RANGE_WRITE
            // The disk starts on each part at once, while the next is made: the sync at the end
            // then mostly finds it done.
            ::sync_file_range(fd, written, part.size(), SYNC_FILE_RANGE_WRITE);
#endif
            written += part.size();
            part.resize(0);
            if (m_afterWritePart)
                m_afterWritePart(fresh.path(), written);
        };
        ZuvDbfRecordWriter writer(meta.fields);
        for (size_t i = 0; i < rows.size(); ++i) {
            const qsizetype at = part.size();
            part.resize(at + length);
            char* record = part.data() + at;
            const ZuvRecord& row = rows.peek(i);
            if (i < storedCount && isStored(meta, rows, std::int64_t(i))) {
                std::memcpy(record, original->record(qint64(i)), size_t(length));
            } else if (rows.isUnmade(i) && meta.source && rows.source() == meta.source) {
                // A row never made since it was appended or replaced: its bytes as they were made.
                meta.source->copyRecord(std::int64_t(i), record);
            } else if (meta.source && row && row->source() == meta.source.get() && row->isSourceRow()) {
                // A row that is still a record of the driver's (appended, replaced through it, or
                // read): its bytes as they were made.
                meta.source->copyRecord(row->sourceIndex(), record);
            } else {
                const Meta::Assigned* a = i < storedCount && i < meta.assigned.size() ? &meta.assigned[i] : nullptr;
                if (a != nullptr && a->known && sameRecord(rows[i], a->record)) {
                    // Replaced only through the driver: the file's record with the fields assigned.
                    std::memcpy(record, original->record(qint64(i)), size_t(length));
                    writer.writeFields(rows[i], record, a->mask);
                } else {
                    writer.write(rows[i], record);
                    if (i < storedCount)
                        keepUnchangedSlots(meta.fields, rows[i], original->record(qint64(i)), record);
                }
            }
            if (part.size() >= kPartBytes)
                sendPart();
        }
        part.append(char(0x1A));
        sendPart();
        if (::fsync(fd) != 0)
            throw ZuvError(systemError(QStringLiteral("upis nije uspeo"), file));
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0)
        throw ZuvError(systemError(QStringLiteral("upis nije uspeo"), file));
}

void ZuvDbfWriter::writeIfChanged(Meta& meta)
{
    if (needsWrite(meta))
        writeTable(meta);
}

} // namespace zuv
