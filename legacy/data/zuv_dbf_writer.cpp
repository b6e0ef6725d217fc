#include "legacy/data/zuv_dbf_writer.h"

#include "legacy/data/zuv_dbf_internal.h"
#include "legacy/data/zuv_dbf_rows.h"
#include "legacy/interpreter/zuv_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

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
    if (meta.changed)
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

void ZuvDbfWriter::writeTable(Meta& meta)
{
    const QString relative = QDir(QFileInfo(m_folder.root()).canonicalFilePath()).relativeFilePath(meta.file);
    const QString file = m_folder.checkedFile(relative);
    const ZuvAreaRows& rows = m_rt.area(ZuvValue(meta.alias)).rows;
    // Refused before anything is written when the table passes the format's limits.
    const QByteArray header = ZuvDbfFile::header(meta.fields, qint64(rows.size()));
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
            // an original that cannot be read is written whole again
        }
    }

    const QString folder = QFileInfo(file).absolutePath();
    // The new table is complete and on disk before it replaces the old one in a single rename.
    QTemporaryDir temp(QDir(folder).filePath(QStringLiteral(".zuv-write-XXXXXX")));
    if (!temp.isValid())
        throw ZuvError(systemError(QStringLiteral("privremeni folder se ne može napraviti"), folder));
    const QString fresh = temp.filePath(QStringLiteral("data.dbf"));
    // The new table replaces the old one in a single rename, which reaches the disk with the folder.
    auto putInPlace = [&] {
        if (m_beforeReplace)
            m_beforeReplace(fresh);
        if (::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(file).constData()) != 0)
            throw ZuvError(systemError(QStringLiteral("zamena tabele nije uspela"), file));
        const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd >= 0) {
            ::fsync(dirFd);
            ::close(dirFd);
        }
        storeRows(meta, rows);
        meta.changed = false;
    };
    // A new table whose rows were all appended since and not changed: the scratch file that holds
    // their records is completed into the table itself, with the old file's mode.
    struct stat old {};
    if (meta.storedCount == 0 && meta.source && ::stat(QFile::encodeName(file).constData(), &old) == 0
        && meta.source->linkAsTable(rows, header, old.st_mode & 07777, fresh)) {
        putInPlace();
        meta.source->tookPlace(file);
        return;
    }
    const int fd = ::open(QFile::encodeName(fresh).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
                m_afterWritePart(fresh, written);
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
    original.reset();
    putInPlace();
}

void ZuvDbfWriter::writeIfChanged(Meta& meta)
{
    if (needsWrite(meta))
        writeTable(meta);
}

} // namespace zuv
