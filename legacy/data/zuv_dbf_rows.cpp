/*
 * Keeps the bytes behind a table's rows: one record index runs through the table file, then the
 * scratch file, then the tail in memory. Appended records collect in the tail, which flushTail
 * moves on in parts. A table without a file is saved by linkAsTable, a rename by the caller and
 * then tookPlace, which turns scratch records into file records. Those two and checkFile take the
 * mutex themselves; openSpill and flushTail run under their caller's lock.
 */
#include "legacy/data/zuv_dbf_rows.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zuv {

ZuvDbfRows::ZuvDbfRows(const QList<ZuvField>& fields, std::unique_ptr<ZuvDbfPagedFile> file, QString folder)
    : m_fields(fields)
    , m_reader(m_fields)
    , m_writer(m_fields)
    , m_file(std::move(file))
    , m_folder(std::move(folder))
    , m_recordLength(ZuvDbfFile::recordLength(m_fields))
    , m_fileCount(m_file ? m_file->layout().count : 0)
{
    keepSmallFileWhole();
    // A name of 7 letters sets bit 7. Names of 64 or more set none, as the shift would be
    // undefined, and fieldIndex does not ask the mask about keys that long.
    for (const ZuvField& f : m_fields)
        m_nameLengths |= f.name().size() < 64 ? std::uint64_t(1) << f.name().size() : 0;
}

ZuvDbfRows::~ZuvDbfRows()
{
    m_spill.reset();
    if (m_spillFd >= 0)
        ::close(m_spillFd);
}

void ZuvDbfRows::checkFile()
{
    const std::lock_guard lock(mutex);
    const std::int64_t perPage = m_file->recordsPerPage();
    // The pointer is stepped only within one page and fetched anew for the next: with 100 records
    // a page and 250 in the file, the passes end at 100, 200 and 250.
    for (std::int64_t r = 0; r < m_fileCount;) {
        const char* record = m_file->streamed(r);
        for (const std::int64_t end = std::min(m_fileCount, (r / perPage + 1) * perPage); r < end; ++r, record += m_recordLength)
            m_reader.check(record);
    }
}

const char* ZuvDbfRows::inKeyOrder(std::int64_t index)
{
    const std::vector<std::int32_t>& position = m_order->position;
    // Record numbers start at 1 in position; a record the order does not cover gets -1 and is read
    // directly.
    const std::int64_t place = size_t(index + 1) < position.size() ? position[size_t(index + 1)] : -1;
    if (place < 0 || m_fileCount * m_recordLength <= kReadAheadBytes)
        return m_file->record(index);
    // Several fields of one record come one after another: only a move counts.
    if (place == m_lastPlace + 1)
        ++m_run;
    else if (place != m_lastPlace)
        m_run = 0;
    m_lastPlace = place;
    if (place >= m_windowStart && place < m_windowStart + m_windowCount)
        return m_window.constData() + (place - m_windowStart) * m_recordLength;
    if (m_run < kWalkBeforeReadAhead)
        return m_file->record(index);
    // The records of the next places, gathered in one pass over the file in record order.
    const std::int64_t places = std::int64_t(m_order->sequence.size());
    const std::int64_t count = std::min<std::int64_t>(std::max<qint64>(1, kReadAheadBytes / m_recordLength), places - place);
    // Emptied first, so that an exception while filling does not leave half-gathered bytes to be
    // served as a valid window.
    m_windowCount = 0;
    m_window.resize(count * m_recordLength);
    char* out = m_window.data();
    for (std::int64_t r = 0; r < m_fileCount && size_t(r + 1) < position.size(); ++r) {
        const std::int64_t at = position[size_t(r + 1)] - place;
        if (at >= 0 && at < count)
            std::memcpy(out + at * m_recordLength, m_file->streamed(r), size_t(m_recordLength));
    }
    m_windowStart = place;
    m_windowCount = count;
    return m_window.constData();
}

bool ZuvDbfRows::holdsAllAsAppended(const ZuvAreaRows& rows) const
{
    if (m_spillBase == 0 || m_spillFailed || m_spillFd < 0 || m_fileCount != 0 || !m_replaced.empty()
        || qint64(rows.size()) * m_recordLength != m_spilled * m_recordLength + m_tail.size())
        return false;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows.isUnmade(i) && rows.source().get() == this)
            continue;
        const ZuvRecordData* row = rows.peek(i).get();
        if (row == nullptr || row->source() != this || !row->isSourceRow() || row->sourceIndex() != std::int64_t(i))
            return false;
    }
    return true;
}

bool ZuvDbfRows::linkAsTable(const ZuvAreaRows& rows, const QByteArray& header, mode_t mode, const QString& fresh)
{
    const std::lock_guard lock(mutex);
    if (!holdsAllAsAppended(rows) || header.size() != m_spillBase || (!m_tail.isEmpty() && !flushTail()))
        return false;
    // Taken after the flush, so that it counts the tail too. A header of 97 bytes and 10 records
    // of 20 give an end of 297 and a file of 298 bytes with its end mark.
    const qint64 end = m_spillBase + m_spilled * m_recordLength;
    const char eof = 0x1A;
    if (!writeAt(header.constData(), header.size(), 0) || !writeAt(&eof, 1, end) || ::ftruncate(m_spillFd, end + 1) != 0
        || ::fchmod(m_spillFd, mode) != 0 || ::fsync(m_spillFd) != 0)
        return false;
    // The file has no name, so it is linked through its descriptor, and only after the sync, so
    // that the name never stands for unsynced data. A file from openSpill's fallback has been
    // unlinked and cannot be linked again; the result is then false.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_spillFd);
    return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, QFile::encodeName(fresh).constData(), AT_SYMLINK_FOLLOW) == 0;
}

void ZuvDbfRows::tookPlace(const QString& file)
{
    const std::lock_guard lock(mutex);
    std::unique_ptr<ZuvDbfPagedFile> table;
    try {
        table = std::make_unique<ZuvDbfPagedFile>(file);
    } catch (const ZuvError&) {
        // a spilled file that cannot be read is written again below
    }
    if (!table || table->layout().count != m_spilled) {
        // Still read through the scratch descriptor, which is the table's; nothing more is
        // written to it.
        m_spillFailed = true;
        return;
    }
    m_file = std::move(table);
    // Record n keeps its index: it was scratch record n with no file before it. The count is set
    // before keepSmallFileWhole, which sizes by it, and before m_spilled is cleared.
    m_fileCount = m_spilled;
    m_windowCount = 0;
    keepSmallFileWhole();
    m_spill.reset();
    ::close(m_spillFd);
    m_spillFd = -1;
    m_spilled = 0;
    m_spillBase = 0;
}

void ZuvDbfRows::keepSmallFileWhole()
{
    if (m_file && m_fileCount * m_recordLength <= kWholeFileBytes)
        m_file->setMaxPages(int(m_fileCount * m_recordLength / ZuvDbfPagedFile::kPageBytes) + 1);
}

bool ZuvDbfRows::writeAt(const char* data, qint64 size, qint64 offset)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(m_spillFd, data + done, size_t(size - done), offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        // Writing nothing counts as failure too, or the loop might never end; a short write goes
        // on from where it stopped.
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

void ZuvDbfRows::openSpill()
{
    // The table's own folder, because a link cannot cross file systems.
    const QByteArray folder = QFile::encodeName(m_folder);
    int fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Where the file system has no unnamed files: a named one, removed at once.
        QByteArray path = folder + "/.zuv-rows-XXXXXX";
        fd = ::mkostemp(path.data(), O_CLOEXEC);
        if (fd >= 0)
            ::unlink(path.constData());
    }
    if (fd < 0) {
        m_spillFailed = true;
        return;
    }
    m_spillFd = fd;
    // Only a table without a file gets room for a header; linkAsTable refuses when the base is 0.
    if (!m_file && m_fileCount == 0)
        m_spillBase = ZuvDbfFile::header(m_fields, 0).size();
    m_spill = std::make_unique<ZuvDbfPagedFile>(fd, m_recordLength, m_folder, m_spillBase);
}

bool ZuvDbfRows::flushTail()
{
    const qint64 offset = m_spillBase + m_spilled * m_recordLength;
    if (!writeAt(m_tail.constData(), m_tail.size(), offset))
        return false;
#ifdef SYNC_FILE_RANGE_WRITE
    // Records that may become the table go to the disk while the program goes on.
    if (m_spillBase > 0)
        ::sync_file_range(m_spillFd, offset, m_tail.size(), SYNC_FILE_RANGE_WRITE);
#endif
    // The count and the tail change only after the whole write succeeded, so on failure the
    // records are still read from the tail.
    m_spilled += std::int64_t(m_tail.size() / m_recordLength);
    m_tail.resize(0);
    m_spill->setCount(m_spilled);
    return true;
}

// With 2049 rows noted, the 1025 oldest are looked at. One that has to stay is off the list now
// and comes up again only through another entry.
void ZuvDbfRows::letOldestGo(ZuvArea& area)
{
    const std::int64_t current = area.recno - 1;
    for (const std::int64_t i : takeOldest()) {
        if (i >= area.rowCount() || i == current)
            continue;
        const ZuvRecord& row = area.rows.peek(size_t(i));
        // Only a row nobody else holds, still the source's own at its place and unchanged, goes;
        // it is made again from the source when it is used.
        if (row && row.use_count() == 1 && row->source() == this && row->sourceIndex() == i && row->isSourceRow())
            area.rows.forget(size_t(i));
    }
}

} // namespace zuv
