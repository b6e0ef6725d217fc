#include "legacy/data/zuv_dbf.h"

#include "legacy/interpreter/zuv_cp852.h"
#include "legacy/interpreter/zuv_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <numeric>
#include <unordered_map>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zuv {

namespace {

constexpr int kMaxFields = 255;

ZuvError dbfError(const char* text)
{
    return ZuvError(QString::fromUtf8(text));
}

bool isLink(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

QString systemError(const QString& what, const QString& path)
{
    return QStringLiteral("DBF: ") + what + QStringLiteral(" (") + path + QStringLiteral("): ")
           + QString::fromLocal8Bit(std::strerror(errno));
}

// Key expressions may read but never change anything.
void checkKeyExpression(const ZuvNode& node)
{
    static const QSet<QString> allowed{
        QStringLiteral("RECNO"), QStringLiteral("STR"),   QStringLiteral("STRZERO"), QStringLiteral("DTOS"),
        QStringLiteral("DTOC"),  QStringLiteral("YEAR"),  QStringLiteral("MONTH"),   QStringLiteral("DAY"),
        QStringLiteral("UPPER"), QStringLiteral("LOWER"), QStringLiteral("LEFT"),    QStringLiteral("RIGHT"),
        QStringLiteral("SUBSTR"), QStringLiteral("ALLTRIM"), QStringLiteral("RTRIM"), QStringLiteral("LTRIM"),
        QStringLiteral("PADL"),  QStringLiteral("PADR"),  QStringLiteral("SPACE"),   QStringLiteral("VAL"),
        QStringLiteral("INT"),   QStringLiteral("ABS"),   QStringLiteral("ROUND"),   QStringLiteral("IF"),
        QStringLiteral("IIF"),   QStringLiteral("CHR"),   QStringLiteral("ASC"),     QStringLiteral("LEN")};
    bool ok = false;
    switch (node.kind) {
    case ZuvNodeKind::Lit:
    case ZuvNodeKind::Var:
        ok = true;
        break;
    case ZuvNodeKind::Binary:
        ok = node.op != ZuvOp::Assign && node.op != ZuvOp::AddAssign && node.op != ZuvOp::SubAssign;
        break;
    case ZuvNodeKind::Unary:
        ok = node.op != ZuvOp::Macro;
        break;
    case ZuvNodeKind::Call:
        ok = allowed.contains(node.name.toUpper());
        break;
    default:
        break;
    }
    if (!ok)
        throw ZuvError(QStringLiteral("DBF_INDEX: izraz mora biti bez izmene podataka"));
    for (const ZuvNodePtr& child : node.children) {
        if (child)
            checkKeyExpression(*child);
    }
}

QByteArray keyBytes(const ZuvValue& v)
{
    return encode852(v.text());
}

int compareBytes(QByteArrayView a, QByteArrayView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    const int c = n > 0 ? std::memcmp(a.constData(), b.constData(), size_t(n)) : 0;
    if (c != 0)
        return c < 0 ? -1 : 1;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// A key's first eight bytes as one big-endian number (zero-filled), with its record.
struct KeyEntry
{
    quint64 prefix;
    std::int64_t recno;
};

// Stable byte-by-byte radix sort on the prefixes: equal prefixes keep the order they came in, and
// bytes every key shares (a common leading "20", the zeros of short keys) cost no pass.
void sortByPrefix(std::vector<KeyEntry>& entries)
{
    const size_t n = entries.size();
    if (n < 2)
        return;
    std::array<std::array<size_t, 256>, 8> counts{};
    for (const KeyEntry& e : entries) {
        for (int b = 0; b < 8; ++b)
            ++counts[size_t(b)][(e.prefix >> (8 * b)) & 0xFF];
    }
    std::vector<KeyEntry> buffer(n);
    KeyEntry* from = entries.data();
    KeyEntry* to = buffer.data();
    for (int b = 0; b < 8; ++b) {
        std::array<size_t, 256>& at = counts[size_t(b)];
        if (at[(from[0].prefix >> (8 * b)) & 0xFF] == n)
            continue;
        size_t sum = 0;
        for (size_t& c : at)
            sum += std::exchange(c, sum);
        for (size_t i = 0; i < n; ++i)
            to[at[(from[i].prefix >> (8 * b)) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    if (from != entries.data())
        std::copy(from, from + n, entries.data());
}

// Whether a text given for a field is the one given last time (null: none yet). Numbered texts
// (codes, "Artikal 12") mostly differ in their last letter, which is looked at first.
bool sameText(const QString& given, const QString& last)
{
    if (last.isNull() || given.size() != last.size())
        return false;
    if (given.constData() == last.constData())
        return true;
    return given.isEmpty() || (given.back() == last.back() && given == last);
}

bool sameRecord(const ZuvRecord& row, const std::weak_ptr<ZuvRecordData>& stored)
{
    // By owner, so that a record made later at the address of a dropped one never counts as it.
    return !row.owner_before(stored) && !stored.owner_before(row);
}

// The pairs of DBF_REPL, DBF_ADDREC and _REPL: one {field, value} or an array of them.
const ZuvList& pairList(const ZuvValue& pairs, ZuvList& single)
{
    if (pairs.isArray() && !pairs.array()->items.empty() && pairs.array()->items[0].isText()) {
        single = {pairs};
        return single;
    }
    if (!pairs.isArray())
        throw dbfError("DBF: očekivan par polje/vrednost");
    return pairs.array()->items;
}

} // namespace

// The rows of one table file: its records, read through pages, and the records appended since it
// was opened, which wait as their bytes in an unnamed scratch file beside the table (the newest
// part in memory). A row's fields are decoded when it is first used; the driver lets the rows read
// longest ago go again (keepRowsBounded), so a table of any size is held in a bounded room.
class ZuvDbfRows : public ZuvRowSource
{
public:
    // Rows held read at most, beyond those something else holds.
    static constexpr size_t kKeptRows = 2048;
    // A file up to this size keeps all its pages once read: walks in key order read it only once.
    static constexpr qint64 kWholeFileBytes = 8 * 1024 * 1024;
    static constexpr qint64 kSpillPartBytes = 256 * 1024;

    ZuvDbfRows(const QList<ZuvField>& fields, std::unique_ptr<ZuvDbfPagedFile> file, QString folder)
        : m_fields(fields)
        , m_reader(m_fields)
        , m_writer(m_fields)
        , m_file(std::move(file))
        , m_folder(std::move(folder))
        , m_recordLength(ZuvDbfFile::recordLength(m_fields))
        , m_fileCount(m_file ? m_file->layout().count : 0)
    {
        keepSmallFileWhole();
        for (const ZuvField& f : m_fields)
            m_nameLengths |= f.name().size() < 64 ? std::uint64_t(1) << f.name().size() : 0;
    }
    ~ZuvDbfRows() override
    {
        m_spill.reset();
        if (m_spillFd >= 0)
            ::close(m_spillFd);
    }
    ZuvDbfRows(const ZuvDbfRows&) = delete;
    ZuvDbfRows& operator=(const ZuvDbfRows&) = delete;

    std::int64_t fileCount() const { return m_fileCount; }

    // Every record of the file as fields() would read it: a table that cannot be read fails when
    // it is opened, not at the first use of a bad row.
    void checkFile()
    {
        const std::lock_guard lock(mutex);
        for (std::int64_t r = 0; r < m_fileCount; ++r)
            m_reader.check(m_file->record(r));
    }

    std::vector<ZuvRecordData::Field> read(std::int64_t index) override
    {
        std::vector<ZuvRecordData::Field> fields = m_reader.fields(bytes(index));
        noteRead(index);
        return fields;
    }

    bool hasField(QStringView key) const override { return fieldIndex(key) >= 0; }

    // A program that sums one column of a wide table decodes that column only.
    bool readsFieldByField() const override { return m_fields.size() <= 64; }
    int fieldIndex(QStringView key) const override
    {
        // Every variable a program reads while the table is selected asks first: a name of a
        // length no field has (i, n, nTotal) is answered at once.
        if (key.size() < 64 && !(m_nameLengths >> key.size() & 1))
            return -1;
        for (qsizetype f = 0; f < m_fields.size(); ++f) {
            if (zuvSameName(m_fields[f].name(), key))
                return int(f);
        }
        return -1;
    }
    std::vector<ZuvRecordData::Field> shape(std::int64_t index) override
    {
        if (bytes(index)[0] != ' ')
            throw ZuvError(QStringLiteral("DBF: obrisani red nije podržan"));
        std::vector<ZuvRecordData::Field> fields;
        fields.reserve(size_t(m_fields.size()));
        for (const ZuvField& field : m_fields)
            fields.emplace_back(field.name(), ZuvValue());
        noteRead(index);
        return fields;
    }
    ZuvValue readField(std::int64_t index, int field) override { return m_reader.value(bytes(index), field); }

    // One field of a row not read yet (a key), without reading the row.
    ZuvValue fieldValue(std::int64_t index, qsizetype field)
    {
        const std::lock_guard lock(mutex);
        return m_reader.value(bytes(index), field);
    }

    // The bytes of one field as the table holds them (a text's CP852 bytes).
    void copyField(std::int64_t index, qsizetype field, int length, char* out)
    {
        const std::lock_guard lock(mutex);
        std::memcpy(out, m_reader.slot(bytes(index), field), size_t(length));
    }

    void copyRecord(std::int64_t index, char* out)
    {
        const std::lock_guard lock(mutex);
        std::memcpy(out, bytes(index), size_t(m_recordLength));
    }

    // A new row, read already, whose bytes are kept aside; null, with `fields` untouched, when
    // they cannot be (no scratch file), and the row is then held as any other.
    ZuvRecord append(std::vector<ZuvRecordData::Field>& fields, const std::shared_ptr<ZuvDbfRows>& self,
                     std::int64_t position)
    {
        const std::lock_guard lock(mutex);
        const std::int64_t index = position;
        if (!roomAt(position))
            return nullptr;
        auto row = std::make_shared<ZuvRecordData>(self, index, std::move(fields), true);
        const qsizetype at = m_tail.size();
        m_tail.resize(at + m_recordLength);
        try {
            m_writer.write(row, m_tail.data() + at);
        } catch (...) {
            m_tail.resize(at);
            fields = std::move(row->fields());
            throw;
        }
        keepTail();
        // A row let go is read back from its bytes: only one that reads back exactly the same
        // (numbers with the column's decimals, not a blank 0 in a column with decimals) may go;
        // any other stays held as given.
        const auto& given = std::as_const(*row).fields();
        for (qsizetype f = 0; f < m_fields.size() && size_t(f) < given.size(); ++f) {
            const ZuvValue& v = given[size_t(f)].second;
            if (m_fields[f].isNumeric() && (!v.isNumber() || v.number().decimals() != m_fields[f].decimals())) {
                fields = std::move(row->fields());
                return nullptr;
            }
        }
        noteRead(index);
        return row;
    }

    // A new row made of record bytes already checked, read from them on use; null when the bytes
    // cannot be kept aside (no scratch file, rows added behind the driver's back).
    ZuvRecord appendRecord(const char* record, const std::shared_ptr<ZuvDbfRows>& self, std::int64_t position)
    {
        const std::lock_guard lock(mutex);
        if (!roomAt(position))
            return nullptr;
        m_tail.append(record, m_recordLength);
        keepTail();
        return std::make_shared<ZuvRecordData>(self, position, std::vector<ZuvRecordData::Field>(), false);
    }

    // A record replaced through the driver: its bytes stand in for the record's from now on, and
    // the row made of them is read from them on use.
    ZuvRecord replaceRecord(const char* record, const std::shared_ptr<ZuvDbfRows>& self, std::int64_t index)
    {
        const std::lock_guard lock(mutex);
        m_replaced.insert_or_assign(index, QByteArray(record, m_recordLength));
        return std::make_shared<ZuvRecordData>(self, index, std::vector<ZuvRecordData::Field>(), false);
    }

    // A table with no records of its own yet keeps its appended records where a table file has
    // them, after room for the header: written back unchanged, the scratch file itself becomes the
    // table. With the mutex held: whether every row of the area is one of these, in order.
    bool holdsAllAsAppended(const std::vector<ZuvRecord>& rows) const
    {
        if (m_spillBase == 0 || m_spillFailed || m_spillFd < 0 || m_fileCount != 0 || !m_replaced.empty()
            || qint64(rows.size()) * m_recordLength != m_spilled * m_recordLength + m_tail.size())
            return false;
        for (size_t i = 0; i < rows.size(); ++i) {
            const ZuvRecordData* row = rows[i].get();
            if (row == nullptr || row->source() != this || !row->isSourceRow() || row->sourceIndex() != std::int64_t(i))
                return false;
        }
        return true;
    }

    // The scratch file completed with `header`, on disk, with the mode `mode`, and linked as
    // `fresh`; false, the rows untouched, where it cannot be (the rows are then written as
    // usual). The caller renames `fresh` over the table and calls tookPlace().
    bool linkAsTable(const std::vector<ZuvRecord>& rows, const QByteArray& header, mode_t mode, const QString& fresh)
    {
        const std::lock_guard lock(mutex);
        if (!holdsAllAsAppended(rows) || header.size() != m_spillBase || (!m_tail.isEmpty() && !flushTail()))
            return false;
        const qint64 end = m_spillBase + m_spilled * m_recordLength;
        const char eof = 0x1A;
        if (!writeAt(header.constData(), header.size(), 0) || !writeAt(&eof, 1, end) || ::ftruncate(m_spillFd, end + 1) != 0
            || ::fchmod(m_spillFd, mode) != 0 || ::fsync(m_spillFd) != 0)
            return false;
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_spillFd);
        return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, QFile::encodeName(fresh).constData(), AT_SYMLINK_FOLLOW) == 0;
    }

    // The scratch file is the table `file` now: its records are read as the file's, and the rows
    // appended from here on go to a scratch file of their own.
    void tookPlace(const QString& file)
    {
        const std::lock_guard lock(mutex);
        std::unique_ptr<ZuvDbfPagedFile> table;
        try {
            table = std::make_unique<ZuvDbfPagedFile>(file);
        } catch (const ZuvError&) {
        }
        if (!table || table->layout().count != m_spilled) {
            // Still read through the scratch descriptor, which is the table's; nothing more is
            // written to it.
            m_spillFailed = true;
            return;
        }
        m_file = std::move(table);
        m_fileCount = m_spilled;
        keepSmallFileWhole();
        m_spill.reset();
        ::close(m_spillFd);
        m_spillFd = -1;
        m_spilled = 0;
        m_spillBase = 0;
    }

    bool overBound() const { return m_readCount.load(std::memory_order_relaxed) > kKeptRows; }
    // The rows read longest ago, all but the newest half of the bound, taken off the list.
    std::vector<std::int64_t> takeOldest()
    {
        const std::lock_guard lock(mutex);
        const size_t keep = kKeptRows / 2;
        if (m_read.size() <= keep)
            return {};
        std::vector<std::int64_t> oldest(m_read.begin(), m_read.end() - std::ptrdiff_t(keep));
        m_read.erase(m_read.begin(), m_read.end() - std::ptrdiff_t(keep));
        m_readCount.store(m_read.size(), std::memory_order_relaxed);
        return oldest;
    }

private:
    // Whether the bytes of a row appended at `position` can be kept aside (the mutex held). Every
    // row appended through the driver has its bytes here, so that row n of the area is record n;
    // rows added behind the driver's back put them out of step, and no more are kept.
    bool roomAt(std::int64_t position)
    {
        const std::int64_t index = m_fileCount + m_spilled + std::int64_t(m_tail.size() / m_recordLength);
        if (m_spillFailed || index != position)
            return false;
        if (m_spillFd < 0)
            openSpill();
        return m_spillFd >= 0;
    }
    // Should the scratch file refuse them, the bytes stay in memory and no more are set aside.
    void keepTail()
    {
        if (m_tail.size() >= kSpillPartBytes && !flushTail())
            m_spillFailed = true;
    }

    void noteRead(std::int64_t index)
    {
        m_read.push_back(index);
        m_readCount.store(m_read.size(), std::memory_order_relaxed);
    }

    const char* bytes(std::int64_t index)
    {
        if (!m_replaced.empty()) {
            if (const auto it = m_replaced.find(index); it != m_replaced.end())
                return it->second.constData();
        }
        if (index < m_fileCount)
            return m_file->record(index);
        const std::int64_t k = index - m_fileCount;
        if (k < m_spilled)
            return m_spill->record(k);
        return m_tail.constData() + (k - m_spilled) * m_recordLength;
    }

    void keepSmallFileWhole()
    {
        if (m_file && m_fileCount * m_recordLength <= kWholeFileBytes)
            m_file->setMaxPages(int(m_fileCount * m_recordLength / ZuvDbfPagedFile::kPageBytes) + 1);
    }

    bool writeAt(const char* data, qint64 size, qint64 offset)
    {
        qint64 done = 0;
        while (done < size) {
            const ssize_t n = ::pwrite(m_spillFd, data + done, size_t(size - done), offset + done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

    void openSpill()
    {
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
        if (!m_file && m_fileCount == 0)
            m_spillBase = ZuvDbfFile::header(m_fields, 0).size();
        m_spill = std::make_unique<ZuvDbfPagedFile>(fd, m_recordLength, m_folder, m_spillBase);
    }

    // The waiting records go into the scratch file; false (and the rows stay where they are) when
    // it cannot take them.
    bool flushTail()
    {
        const qint64 offset = m_spillBase + m_spilled * m_recordLength;
        if (!writeAt(m_tail.constData(), m_tail.size(), offset))
            return false;
#ifdef SYNC_FILE_RANGE_WRITE
        // Records that may become the table go to the disk while the program goes on.
        if (m_spillBase > 0)
            ::sync_file_range(m_spillFd, offset, m_tail.size(), SYNC_FILE_RANGE_WRITE);
#endif
        m_spilled += std::int64_t(m_tail.size() / m_recordLength);
        m_tail.resize(0);
        m_spill->setCount(m_spilled);
        return true;
    }

    const QList<ZuvField> m_fields;
    std::uint64_t m_nameLengths = 0; // bit n: a field's name has n letters
    ZuvDbfRecordReader m_reader;
    ZuvDbfRecordWriter m_writer;
    std::unique_ptr<ZuvDbfPagedFile> m_file;
    QString m_folder;
    qint64 m_recordLength;
    std::int64_t m_fileCount;
    int m_spillFd = -1;
    bool m_spillFailed = false;
    std::unique_ptr<ZuvDbfPagedFile> m_spill;
    std::int64_t m_spilled = 0; // records in the scratch file
    qint64 m_spillBase = 0;     // bytes before them: a header's room, or none
    QByteArray m_tail;          // the appended records after those
    std::unordered_map<std::int64_t, QByteArray> m_replaced; // records replaced through the driver
    std::vector<std::int64_t> m_read;
    std::atomic<size_t> m_readCount{0};
};

void ZuvDbf::keepRowsBounded(Meta& meta, ZuvArea& area)
{
    ZuvDbfRows* source = meta.source.get();
    if (source == nullptr || !source->overBound())
        return;
    const ZuvRecordData* current = area.currentRecord().get();
    for (const std::int64_t i : source->takeOldest()) {
        if (i >= area.rowCount())
            continue;
        const ZuvRecord& row = area.rows[size_t(i)];
        // Only a row nobody else holds, still the source's own at its place, lets its fields go.
        if (row.get() != current && row.use_count() == 1 && row->source() == source && row->sourceIndex() == i)
            row->release();
    }
}

ZuvDbf::ZuvDbf(ZuvRuntime& runtime, QString folder)
    : m_rt(runtime)
    , m_folder(std::move(folder))
{
    m_nextHook = m_rt.statementHook;
    m_rt.statementHook = [this](const QString& keyword, const QString& rest) { return statement(keyword, rest); };
    installFunctions();
}

ZuvDbf::~ZuvDbf()
{
    // The owner closes (and writes) its tables; what is left open here only gives up its lock.
    for (auto& [alias, meta] : m_tables)
        releaseLock(*meta);
    m_rt.statementHook = m_nextHook;
    for (auto it = m_replaced.begin(); it != m_replaced.end(); ++it)
        m_rt.registerFunction(it.key(), it.value());
    for (const char* name : {"DBSEEK", "FOUND", "ORDSETFOCUS", "DBSETORDER", "DBCOMMIT"}) {
        if (!m_replaced.contains(QString::fromLatin1(name)))
            m_rt.unregisterFunction(QString::fromLatin1(name));
    }
}

ZuvDbf::Meta* ZuvDbf::table(const QString& alias)
{
    for (auto& [name, meta] : m_tables) {
        if (name.compare(alias, Qt::CaseInsensitive) == 0)
            return meta.get();
    }
    return nullptr;
}

ZuvDbf::Meta& ZuvDbf::selectedMeta()
{
    Meta* meta = selected ? table(*selected) : nullptr;
    if (meta == nullptr)
        throw dbfError("DBF: nije izabrana tabela");
    return *meta;
}

ZuvDbf::Meta* ZuvDbf::runtimeSelectedMeta(ZuvArea** selectedArea)
{
    // Called for every DBSKIP and DBSEEK: the runtime's aliases are upper case already.
    const auto& alias = m_rt.selectedAlias();
    if (!alias)
        return nullptr;
    for (auto& [name, meta] : m_tables) {
        // The area must still be the one opened for the table (not a later area of that name).
        if (name == *alias) {
            ZuvArea& area = m_rt.area();
            if (&area != meta->area)
                return nullptr;
            if (selectedArea != nullptr)
                *selectedArea = &area;
            return meta.get();
        }
    }
    return nullptr;
}

ZuvDbf::Meta& ZuvDbf::driverTableSelected(ZuvArea*& area)
{
    Meta* meta = runtimeSelectedMeta(&area);
    if (meta == nullptr)
        throw dbfError("DBF: aktivan alias nije privremena tabela");
    return *meta;
}

void ZuvDbf::releaseLock(Meta& meta)
{
    if (meta.lock >= 0) {
        ::close(meta.lock); // closing the descriptor releases the lock; the lock file stays
        meta.lock = -1;
    }
}

QString ZuvDbf::checkedFile(const QString& relativePath)
{
    QDir().mkpath(m_folder);
    const QString root = QFileInfo(m_folder).canonicalFilePath();
    const QStringList parts = relativePath.split(u'/');
    if (relativePath.isEmpty())
        throw dbfError("DBF: prazna putanja");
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

void ZuvDbf::open(const ZuvValue& nameOrParameters)
{
    ZuvList params;
    if (nameOrParameters.isArray())
        params = nameOrParameters.array()->items;
    else
        params = {nameOrParameters, false};
    if (params.empty() || params.size() > 7)
        throw dbfError("DBF_OPEN: do 7 parametara");
    params.resize(7);
    if (!params[6].isNil() && !(params[6].isLogical() && !params[6].logical()))
        throw dbfError("DBF: deljeni upis nije podržan");
    if (!params[0].isText())
        throw ZuvError(QStringLiteral("DBF_OPEN: očekivan naziv tabele"));
    const QString givenName = params[0].text();
    QString name = givenName;
    name.replace(u'\\', u'/');
    if (name.startsWith(u'/') || name.split(u'/').contains(QStringLiteral("..")) || name.contains(u':'))
        throw dbfError("DBF: očekivana relativna putanja");
    const bool isFile = name.endsWith(QLatin1StringView(".dbf"), Qt::CaseInsensitive);
    const bool create = params[1].isNil() || zuvTruth(params[1]);

    QString lastPart = name.section(u'/', -1);
    if (isFile)
        lastPart.chop(4);
    const QString alias = (params[5].isNil() ? lastPart : zuvDisplayText(params[5])).toUpper();
    static const QRegularExpression aliasRule(QStringLiteral("^[A-Z_]\\w*$"));
    if (!aliasRule.match(alias).hasMatch() || m_rt.hasArea(alias) || table(alias) != nullptr)
        throw dbfError("DBF: neispravan ili zauzet alias");

    auto meta = std::make_unique<Meta>();
    meta->alias = alias;
    meta->name = name.toUpper();
    if (isFile) {
        meta->file = checkedFile(name);
        const QByteArray lockPath = QFile::encodeName(meta->file + QStringLiteral(".zuvlock"));
        const int fd = ::open(lockPath.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0)
            throw ZuvError(systemError(QStringLiteral("zaključavanje nije uspelo"), meta->file));
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            throw ZuvError(QStringLiteral("DBF: tabela je zauzeta (") + meta->file + QStringLiteral(")"));
        }
        meta->lock = fd;
    }

    const std::optional<QString> before = m_rt.selectedAlias();
    bool recorded = false;
    try {
        std::vector<ZuvRecord> rows;
        if (create) {
            if (!params[2].isArray())
                throw dbfError("DBF: neispravna struktura");
            QSet<QString> names;
            for (const ZuvValue& f : params[2].array()->items) {
                meta->fields.append(ZuvField::from(f));
                names.insert(meta->fields.back().name());
            }
            if (meta->fields.isEmpty() || meta->fields.size() > kMaxFields || names.size() != meta->fields.size())
                throw dbfError("DBF: neispravna struktura");
        } else if (!isFile) {
            const auto it = virtualTables.constFind(meta->name);
            if (it == virtualTables.constEnd())
                throw ZuvError(QStringLiteral("Virtuelna tabela ne postoji: ") + givenName);
            meta->fields = it->fields;
            for (const ZuvRecord& r : it->rows)
                rows.push_back(zuvNewRecord(r->fields()));
        } else {
            // Page by page: the file itself is never held whole, and its rows are read on use.
            auto file = std::make_unique<ZuvDbfPagedFile>(meta->file);
            meta->fields = file->layout().fields;
            const qint64 count = file->layout().count;
            meta->source = std::make_shared<ZuvDbfRows>(meta->fields, std::move(file), QFileInfo(meta->file).absolutePath());
            meta->source->checkFile();
            rows.reserve(size_t(count));
            for (qint64 r = 0; r < count; ++r)
                rows.push_back(std::make_shared<ZuvRecordData>(meta->source, r, std::vector<ZuvRecordData::Field>(), false));
            meta->stored.assign(rows.begin(), rows.end());
        }
        if (create && isFile)
            meta->source = std::make_shared<ZuvDbfRows>(meta->fields, nullptr, QFileInfo(meta->file).absolutePath());
        meta->changed = create;

        std::vector<ZuvRecordData::Field> defaults;
        meta->lastText.resize(size_t(meta->fields.size()));
        qsizetype offset = 1;
        for (const ZuvField& f : std::as_const(meta->fields)) {
            meta->emptyValues.push_back(f.empty());
            defaults.emplace_back(f.name(), meta->emptyValues.back());
            if (f.isNumeric() && f.decimals() > 0 && meta->slotOffsets.size() < 64)
                meta->decimalColumns |= std::uint64_t(1) << meta->slotOffsets.size();
            meta->slotOffsets.push_back(offset);
            offset += f.length();
        }
        meta->appendsRecords = meta->source && meta->fields.size() <= 64;
        meta->replacesRecords = meta->appendsRecords;
        meta->record = QByteArray(offset, ' ');
        meta->lastSlots = QByteArray(offset, ' ');
        meta->lastSlotText.resize(size_t(meta->fields.size()));
        m_rt.openArea(alias, {}, zuvNewRecord(std::move(defaults)));
        // The rows are this driver's own fresh records with upper-case names: no second copy.
        ZuvArea& area = m_rt.area(ZuvValue(alias));
        meta->area = &area;
        area.rows = std::move(rows);
        area.recno = 1;
        area.bof = area.rows.empty();
        m_rt.select(ZuvValue(alias));
        selected = alias;
        meta->previousAlias = before;
        m_tables.emplace_back(alias, std::move(meta));
        recorded = true;
        if (!params[3].isNil())
            index(params[3]);
        if (create && isFile)
            commit(alias);
        if (params[4].isLogical() && !params[4].logical() && before && m_rt.hasArea(*before))
            m_rt.select(ZuvValue(*before));
    } catch (...) {
        if (recorded) {
            for (auto it = m_tables.begin(); it != m_tables.end(); ++it) {
                if (it->first == alias) {
                    releaseLock(*it->second);
                    m_tables.erase(it);
                    break;
                }
            }
        } else if (meta) {
            releaseLock(*meta);
        }
        if (m_rt.hasArea(alias))
            m_rt.close(ZuvValue(alias));
        selected = m_tables.empty() ? std::nullopt : std::optional<QString>(m_tables.back().first);
        if (before && m_rt.hasArea(*before))
            m_rt.select(ZuvValue(*before));
        throw;
    }
}

void ZuvDbf::select(const QString& alias)
{
    const QString upper = alias.toUpper();
    if (table(upper) == nullptr || !m_rt.hasArea(upper))
        throw dbfError("DBF: alias nije otvoren");
    selected = upper;
    m_rt.select(ZuvValue(upper));
}

void ZuvDbf::index(const ZuvValue& keys)
{
    Meta& meta = selectedMeta();
    const ZuvList list = keys.isArray() ? keys.array()->items : ZuvList{keys};
    QStringList texts;
    for (const ZuvValue& k : list) {
        if (!k.isText())
            throw ZuvError(QStringLiteral("DBF_INDEX: očekivan tekst izraza"));
        checkKeyExpression(*ZuvParser(k.text()).parse());
        texts.append(k.text());
    }
    meta.keys = texts;
    meta.activeKey = texts.isEmpty() ? 0 : 1;
    meta.dropOrder();
}

ZuvNumber ZuvDbf::order(const ZuvValue& n)
{
    Meta* meta = runtimeSelectedMeta();
    if (meta == nullptr)
        throw dbfError("DBF: aktivan alias nije privremena tabela");
    const int previous = meta->activeKey;
    if (!n.isNil()) {
        const std::int64_t k = zuvInteger(n);
        if (k < 0 || k > meta->keys.size())
            throw ZuvError(QStringLiteral("DBF: nepostojeći indeks"));
        meta->activeKey = int(k);
        meta->dropOrder();
    }
    return ZuvNumber::fromInt(previous);
}

const ZuvDbf::Meta::Order& ZuvDbf::orderOf(Meta& meta, ZuvArea& area)
{
    const std::int64_t count = area.rowCount();
    if (meta.cachedOrder && meta.cachedOrder->rowCount == count)
        return *meta.cachedOrder;

    auto order = std::make_shared<Meta::Order>();
    order->rowCount = count;
    order->sequence.resize(size_t(count));
    std::iota(order->sequence.begin(), order->sequence.end(), std::int64_t(1));
    if (meta.activeKey > 0) {
        const ZuvNodePtr key = ZuvParser(meta.keys[meta.activeKey - 1]).parse();
        // A key that is one field of the table is read straight from the rows: the evaluator
        // would find the same field, with the current row set aside.
        qsizetype direct = -1;
        if (key->kind == ZuvNodeKind::Var) {
            for (qsizetype i = 0; i < meta.fields.size(); ++i) {
                if (meta.fields[i].name() == key->name)
                    direct = i;
            }
        }
        ZuvDbfRows* source = meta.source.get();
        auto unread = [&](std::int64_t r) {
            const ZuvRecord& row = area.rows[size_t(r - 1)];
            return direct >= 0 && source != nullptr && !row->isRead() && row->source() == source
                && row->sourceIndex() == r - 1;
        };
        auto keyOf = [&](std::int64_t r) {
            const ZuvRecord& row = area.rows[size_t(r - 1)];
            // A row not read yet gives its key alone.
            if (unread(r))
                return source->fieldValue(r - 1, direct);
            const auto& own = std::as_const(*row).fields();
            if (direct >= 0 && size_t(direct) < own.size() && own[size_t(direct)].first == key->name)
                return own[size_t(direct)].second;
            area.recno = r;
            return m_rt.evaluate(key);
        };
        // Text keys go straight into one buffer as their CP852 bytes (key of record r is
        // arena[start[r - 1] .. start[r])); the values are kept only once a key is not a text.
        std::vector<ZuvValue> values;
        QByteArray arena;
        std::vector<qsizetype> start(size_t(count) + 1, 0);
        bool allText = true;
        std::optional<QString> unsupported;
        const std::int64_t recno = area.recno;
        const ZuvRecord currentRow = m_rt.currentRow();
        m_rt.setCurrentRow(nullptr);
        // A text field of a row not read yet: its bytes are already the key's CP852 bytes.
        const int rawLength = direct >= 0 && meta.fields[direct].type() == u'C' ? meta.fields[direct].length() : -1;
        try {
            for (std::int64_t r = 1; r <= count; ++r) {
                if (allText && rawLength >= 0 && unread(r)) {
                    if (arena.capacity() == 0)
                        arena.reserve(qsizetype(count) * rawLength);
                    const qsizetype at = arena.size();
                    arena.resize(at + rawLength);
                    source->copyField(r - 1, direct, rawLength, arena.data() + at);
                    start[size_t(r)] = arena.size();
                    continue;
                }
                ZuvValue v = keyOf(r);
                if (allText && v.isText()) {
                    const QString& text = v.text();
                    if (arena.capacity() == 0)
                        arena.reserve(qsizetype(count) * text.size());
                    const qsizetype at = arena.size();
                    arena.resize(at + text.size());
                    QString missing;
                    if (encode852Into(text, arena.data() + at, text.size(), &missing) < 0 && !unsupported)
                        unsupported = missing;
                    start[size_t(r)] = arena.size();
                    continue;
                }
                if (allText) {
                    allText = false;
                    arena = QByteArray();
                    values.resize(size_t(count));
                    for (std::int64_t q = 1; q < r; ++q)
                        values[size_t(q - 1)] = keyOf(q);
                }
                values[size_t(r - 1)] = std::move(v);
            }
        } catch (...) {
            area.recno = recno;
            m_rt.setCurrentRow(currentRow);
            throw;
        }
        area.recno = recno;
        m_rt.setCurrentRow(currentRow);

        order->allText = allText;
        if (order->allText) {
            if (unsupported)
                throw ZuvError(QStringLiteral("Znak nije podržan u CP852: ") + *unsupported);
            // All keys in one buffer, compared as unsigned bytes; equal keys keep record order.
            const qsizetype total = arena.size();
            const char* data = arena.constData();
            auto slice = [&](std::int64_t r) {
                return QByteArrayView(data + start[size_t(r - 1)], start[size_t(r)] - start[size_t(r - 1)]);
            };
            // The leading bytes every key shares (zeros of codes, a common "20") order nothing:
            // the eight bytes after them decide most comparisons at once, and where they differ,
            // they order the keys as the bytes do. Keys all of one length with at most eight bytes
            // after the shared ones are wholly in them.
            qsizetype shared = count > 0 ? slice(1).size() : 0;
            for (std::int64_t r = 2; r <= count && shared > 0; ++r) {
                const QByteArrayView k = slice(r);
                const QByteArrayView first = slice(1);
                shared = std::min(shared, k.size());
                qsizetype same = 0;
                while (same < shared && k[same] == first[same])
                    ++same;
                shared = same;
            }
            std::vector<KeyEntry> entries(order->sequence.size());
            bool prefixDecides = true;
            for (size_t i = 0; i < entries.size(); ++i) {
                const std::int64_t r = order->sequence[i];
                const QByteArrayView k = slice(r);
                quint64 prefix = 0;
                for (qsizetype b = shared; b < shared + 8; ++b)
                    prefix = prefix << 8 | (b < k.size() ? quint8(k[b]) : 0u);
                entries[i] = {prefix, r};
                prefixDecides = prefixDecides && k.size() <= shared + 8 && k.size() == slice(order->sequence[0]).size();
            }
            // Stable, from record order: equal keys stay in record order, and tables with few
            // distinct keys (accounts, tariffs) sort no slower than others.
            sortByPrefix(entries);
            for (size_t i = 0; !prefixDecides && i < entries.size();) {
                size_t end = i + 1;
                while (end < entries.size() && entries[end].prefix == entries[i].prefix)
                    ++end;
                const auto less = [&](const KeyEntry& a, const KeyEntry& b) {
                    return compareBytes(slice(a.recno), slice(b.recno)) < 0;
                };
                // Records mostly come in key order already (codes numbered as they were added).
                const auto from = entries.begin() + qsizetype(i);
                const auto to = entries.begin() + qsizetype(end);
                if (end - i > 1 && !std::is_sorted(from, to, less))
                    std::stable_sort(from, to, less);
                i = end;
            }
            for (size_t i = 0; i < entries.size(); ++i)
                order->sequence[i] = entries[i].recno;
            order->arena.resize(total);
            order->keyStart.assign(size_t(count) + 1, 0);
            char* out = order->arena.data();
            for (size_t i = 0; i < order->sequence.size(); ++i) {
                const QByteArrayView k = slice(order->sequence[i]);
                std::memcpy(out + order->keyStart[i], k.data(), size_t(k.size()));
                order->keyStart[i + 1] = order->keyStart[i] + k.size();
            }
        } else {
            std::stable_sort(order->sequence.begin(), order->sequence.end(), [&](std::int64_t a, std::int64_t b) {
                return compare(values[size_t(a - 1)], values[size_t(b - 1)]) < 0;
            });
        }
        if (!order->allText) {
            order->keyValues.reserve(values.size());
            for (std::int64_t r : order->sequence)
                order->keyValues.push_back(values[size_t(r - 1)]);
        }
    }
    order->position.assign(size_t(count + 1), -1);
    for (size_t i = 0; i < order->sequence.size(); ++i)
        order->position[size_t(order->sequence[i])] = std::int64_t(i);
    meta.cachedOrder = order;
    return *order;
}

std::vector<std::int64_t> ZuvDbf::sequence()
{
    ZuvArea* area = nullptr;
    Meta& meta = driverTableSelected(area);
    return orderOf(meta, *area).sequence;
}

void ZuvDbf::top(bool last)
{
    ZuvArea* area = nullptr;
    Meta& meta = driverTableSelected(area);
    topIn(meta, *area, last);
}

void ZuvDbf::topIn(Meta& meta, ZuvArea& area, bool last)
{
    keepRowsBounded(meta, area);
    if (meta.activeKey == 0) {
        // Record order needs no list: the n-th record is record n.
        const std::int64_t count = area.rowCount();
        area.recno = count == 0 || !last ? 1 : count;
        area.bof = count == 0;
        return;
    }
    const Meta::Order& order = orderOf(meta, area);
    if (order.sequence.empty())
        area.recno = 1;
    else
        area.recno = last ? order.sequence.back() : order.sequence.front();
    area.bof = order.sequence.empty();
}

void ZuvDbf::skip(std::int64_t n)
{
    ZuvArea* area = nullptr;
    Meta& meta = driverTableSelected(area);
    skipIn(meta, *area, n);
}

void ZuvDbf::skipIn(Meta& meta, ZuvArea& area, std::int64_t n)
{
    keepRowsBounded(meta, area);
    if (meta.activeKey == 0) {
        const std::int64_t count = area.rowCount();
        const std::int64_t p = area.recno >= 1 && area.recno <= count ? area.recno - 1 : count;
        const std::int64_t q = p + n;
        area.recno = count > 0 && q < count ? (q < 0 ? 1 : q + 1) : count + 1;
        area.bof = q < 0 || count == 0;
        return;
    }
    const Meta::Order& order = orderOf(meta, area);
    const std::int64_t count = std::int64_t(order.sequence.size());
    const std::int64_t p = area.recno >= 1 && area.recno <= count ? order.position[size_t(area.recno)] : count;
    const std::int64_t q = p + n;
    if (count > 0 && q < count)
        area.recno = q < 0 ? order.sequence.front() : order.sequence[size_t(q)];
    else
        area.recno = count + 1;
    area.bof = q < 0 || count == 0;
}

bool ZuvDbf::seek(const ZuvValue& key, bool soft, bool last)
{
    ZuvArea* selectedArea = nullptr;
    Meta* meta = runtimeSelectedMeta(&selectedArea);
    if (meta == nullptr || meta->activeKey <= 0)
        throw ZuvError(QStringLiteral("DbSeek zahteva indeks"));
    ZuvArea& area = *selectedArea;
    keepRowsBounded(*meta, area);
    const Meta::Order& orderRef = orderOf(*meta, area);
    const Meta::Order* order = &orderRef;
    const std::int64_t count = std::int64_t(order->sequence.size());

    std::int64_t first = -1;
    std::int64_t lastMatch = -1;
    std::int64_t softPosition = -1;
    if (order->allText && key.isText()) {
        // Keys in CP852 byte order: the keys that begin with the sought text form one run that
        // starts at its lower bound.
        const QByteArray sought = keyBytes(key);
        const char* data = order->arena.constData();
        auto keyAt = [&](std::int64_t i) {
            return QByteArrayView(data + order->keyStart[size_t(i)], order->keyStart[size_t(i + 1)] - order->keyStart[size_t(i)]);
        };
        std::int64_t lo = 0;
        std::int64_t hi = count;
        while (lo < hi) {
            const std::int64_t mid = lo + (hi - lo) / 2;
            if (compareBytes(keyAt(mid), sought) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo < count)
            softPosition = lo;
        std::int64_t end = lo;
        while (end < count && keyAt(end).startsWith(sought))
            ++end;
        if (end != lo) {
            first = lo;
            lastMatch = end - 1;
        }
    } else {
        for (std::int64_t i = 0; i < count; ++i) {
            // Text keys are kept as their bytes only.
            const ZuvValue v = order->allText ? ZuvValue(decode852(QByteArrayView(
                                                    order->arena.constData() + order->keyStart[size_t(i)],
                                                    order->keyStart[size_t(i + 1)] - order->keyStart[size_t(i)])))
                                              : order->keyValues[size_t(i)];
            const bool match = v.isText() && key.isText() ? v.text().startsWith(key.text()) : v == key;
            if (match) {
                if (first < 0)
                    first = i;
                lastMatch = i;
            }
            if (softPosition < 0 && compare(v, key) >= 0)
                softPosition = i;
        }
    }
    const bool found = first >= 0;
    meta->found = found;
    if (found)
        area.recno = order->sequence[size_t(last ? lastMatch : first)];
    else if (soft && softPosition >= 0)
        area.recno = order->sequence[size_t(softPosition)];
    else
        area.recno = count + 1;
    area.bof = count == 0;
    return found;
}

void ZuvDbf::modify(const ZuvValue& pairs, bool append)
{
    ZuvList single;
    const ZuvList& list = pairList(pairs, single);
    std::vector<Pair> refs = std::exchange(m_pairs, {});
    refs.clear();
    for (const ZuvValue& pair : list) {
        if (pair.isArray() && pair.array()->items.size() == 2)
            refs.push_back({&pair.array()->items[0], &pair.array()->items[1]});
        else
            refs.push_back({});
    }
    modify(refs, append);
    m_pairs = std::move(refs);
}

qsizetype ZuvDbf::fieldOf(Meta& meta, size_t k, const ZuvValue& name)
{
    qsizetype f = -1;
    if (name.isText()) {
        // A program names the fields with the same literals on every call: the very string
        // seen at this place last time names the same field.
        if (meta.pairNames.size() <= k)
            meta.pairNames.resize(k + 1);
        auto& [seen, field] = meta.pairNames[k];
        const bool known = !seen.isNull() && name.text().constData() == seen.constData() && name.text().size() == seen.size();
        if (known)
            f = field;
        // Programs mostly write the names as they are; the case-blind comparison comes second.
        for (qsizetype i = 0; i < meta.fields.size() && f < 0; ++i) {
            if (meta.fields[i].name() == name.text())
                f = i;
        }
        for (qsizetype i = 0; i < meta.fields.size() && f < 0; ++i) {
            if (meta.fields[i].name().compare(name.text(), Qt::CaseInsensitive) == 0)
                f = i;
        }
        if (f >= 0 && !known) {
            seen = name.text();
            field = f;
        }
    }
    return f;
}

bool ZuvDbf::namePairs(Meta& meta, const std::vector<Pair>& list, std::uint64_t& given)
{
    given = 0;
    for (size_t k = 0; k < list.size(); ++k) {
        const qsizetype f = list[k].name != nullptr ? fieldOf(meta, k, *list[k].name) : -1;
        if (f < 0)
            return false;
        given |= std::uint64_t(1) << f;
    }
    return true;
}

bool ZuvDbf::writePairs(Meta& meta, const std::vector<Pair>& list, char* record)
{
    // The slots are written in the order the pairs come, so the first bad value is the one
    // reported, and nothing of the table changes before all are written.
    bool readsBack = true;
    for (size_t k = 0; k < list.size(); ++k) {
        const qsizetype f = meta.pairNames[k].second; // as namePairs found it just now
        const ZuvField& field = meta.fields[f];
        const ZuvValue& offered = *list[k].value;
        char* slot = record + meta.slotOffsets[size_t(f)];
        QString& last = meta.lastSlotText[size_t(f)];
        char* lastSlot = meta.lastSlots.data() + meta.slotOffsets[size_t(f)];
        if (offered.isText() && field.type() == u'C' && sameText(offered.text(), last)) {
            // The same text as last time: its slot is at hand.
            std::memcpy(slot, lastSlot, size_t(field.length()));
            continue;
        }
        field.writeSlot(offered, slot, &readsBack);
        if (offered.isText() && field.type() == u'C') {
            last = offered.text();
            std::memcpy(lastSlot, slot, size_t(field.length()));
        }
    }
    return readsBack;
}

bool ZuvDbf::replaceRecord(Meta& meta, ZuvArea& area, const std::vector<Pair>& list)
{
    // A row that is still the table's own record becomes that record with the given slots
    // written in; its other fields keep their bytes. Only a row nothing else holds: a holder of
    // the old row would read the new bytes.
    const std::int64_t i = area.recno - 1;
    ZuvDbfRows* source = meta.source.get();
    const ZuvRecord& current = area.rows[size_t(i)];
    std::uint64_t given = 0;
    if (!current || current.use_count() != 1 || current->source() != source || !current->isSourceRow()
        || current->sourceIndex() != i || !namePairs(meta, list, given))
        return false;
    char* record = meta.record.data();
    source->copyRecord(i, record);
    if (!writePairs(meta, list, record)) {
        meta.replacesRecords = false;
        return false;
    }
    area.rows[size_t(i)] = source->replaceRecord(record, meta.source, i);
    meta.changed = true;
    meta.dropOrder();
    return true;
}

bool ZuvDbf::appendRecord(Meta& meta, ZuvArea& area, const std::vector<Pair>& list)
{
    // Only a row that reads back from its bytes exactly as it would be held may be made of them:
    // a numeric column with decimals left blank holds a plain 0. A pair that is not one, or names
    // no field, is reported by the general way, in its turn among the values.
    std::uint64_t given = 0;
    if (!namePairs(meta, list, given) || (meta.decimalColumns & ~given) != 0)
        return false;
    char* record = meta.record.data();
    const bool readsBack = writePairs(meta, list, record);
    // Values that would not read back are held as given from now on: trying both ways would
    // check every value twice.
    if (!readsBack) {
        meta.appendsRecords = false;
        return false;
    }
    for (qsizetype f = 0; f < meta.fields.size(); ++f) {
        if (!(given >> f & 1))
            meta.fields[f].writeSlot(meta.emptyValues[size_t(f)], record + meta.slotOffsets[size_t(f)]);
    }
    if (area.rowCount() >= ZuvDbfFile::kMaxRecords)
        throw ZuvError(QStringLiteral("DBF: prekoračeno 100000 redova"));
    ZuvRecord row = meta.source->appendRecord(record, meta.source, area.rowCount());
    if (!row) {
        meta.appendsRecords = false;
        return false;
    }
    area.rows.push_back(std::move(row));
    area.recno = area.rowCount();
    area.bof = false;
    keepRowsBounded(meta, area);
    meta.changed = true;
    meta.dropOrder();
    return true;
}

void ZuvDbf::modify(const std::vector<Pair>& list, bool append)
{
    Meta& meta = selectedMeta();
    // Mostly the driver's table is also the runtime's selected area, found without a name lookup.
    ZuvArea& area = m_rt.selectedAlias() == selected ? m_rt.area() : m_rt.area(ZuvValue(*selected));
    if (!append && area.eof())
        throw dbfError("DBF: nema reda");
    if (append && meta.source && meta.appendsRecords && appendRecord(meta, area, list))
        return;
    if (!append && meta.source && meta.replacesRecords && replaceRecord(meta, area, list))
        return;
    // The new record in column order, built aside: nothing of the table changes before every pair
    // is checked. The values given are gathered first, so no field is filled twice.
    const size_t n = size_t(meta.fields.size());
    std::vector<ZuvValue>& values = meta.givenValues;
    std::vector<char>& given = meta.givenFlags;
    values.resize(n);
    given.assign(n, 0);
    if (meta.pairNames.size() < list.size())
        meta.pairNames.resize(list.size());
    for (size_t k = 0; k < list.size(); ++k) {
        const Pair& pair = list[k];
        if (pair.name == nullptr)
            throw dbfError("DBF: očekivan par polje/vrednost");
        const qsizetype f = fieldOf(meta, k, *pair.name);
        if (f < 0)
            throw ZuvError(QStringLiteral("DBF: nepoznato polje ") + zuvDisplayText(*pair.name));
        const ZuvValue& offered = *pair.value;
        ZuvValue& slot = values[size_t(f)];
        given[size_t(f)] = 1;
        auto& [lastIn, lastOut] = meta.lastText[size_t(f)];
        if (offered.isText() && sameText(offered.text(), lastIn)) {
            // The same text as last time: its checked, padded form is already at hand, and every
            // record that repeats it shares that one string.
            slot = lastOut;
        } else {
            slot = meta.fields[f].value(offered);
            if (offered.isText()) {
                lastIn = offered.text();
                lastOut = slot;
            }
        }
    }
    std::vector<ZuvRecordData::Field> fields;
    fields.reserve(n);
    const ZuvRecord& current = area.currentRecord();
    std::uint64_t givenMask = 0;
    for (size_t i = 0; i < n; ++i) {
        const QString& name = meta.fields[qsizetype(i)].name();
        if (given[i]) {
            fields.emplace_back(name, std::move(values[i]));
            givenMask |= i < 64 ? std::uint64_t(1) << i : 0;
        } else if (append) {
            fields.emplace_back(name, meta.emptyValues[i]);
        } else {
            // The driver's own records keep the column order.
            const ZuvRecordData& currentData = *current;
            const auto& own = currentData.fields();
            const ZuvValue* old = i < own.size() && meta.fields[qsizetype(i)].isNamed(own[i].first) ? &own[i].second : currentData.find(name);
            fields.emplace_back(name, old != nullptr ? *old : meta.emptyValues[i]);
        }
    }
    if (append) {
        if (area.rowCount() >= ZuvDbfFile::kMaxRecords)
            throw ZuvError(QStringLiteral("DBF: prekoračeno 100000 redova"));
        ZuvRecord row = meta.source ? meta.source->append(fields, meta.source, area.rowCount()) : nullptr;
        area.rows.push_back(row ? std::move(row) : zuvNewRecord(std::move(fields)));
        area.recno = area.rowCount();
        area.bof = false;
        keepRowsBounded(meta, area);
    } else {
        const size_t i = size_t(area.recno - 1);
        ZuvRecord record = zuvNewRecord(std::move(fields));
        if (i < meta.stored.size()) {
            // Which fields of the file's record were assigned since it was read: the others still
            // hold the file's values and keep its bytes. When the row was replaced behind the
            // driver's back first, nothing of it is known.
            if (meta.assigned.size() < meta.stored.size())
                meta.assigned.resize(meta.stored.size());
            Meta::Assigned& a = meta.assigned[i];
            const bool original = sameRecord(area.rows[i], meta.stored[i]);
            const bool ours = !original && sameRecord(area.rows[i], a.record);
            a.mask = original ? givenMask : (ours && a.known ? a.mask | givenMask : ~std::uint64_t(0));
            a.known = original || (ours && a.known);
            a.record = record;
        }
        area.rows[i] = std::move(record);
    }
    meta.changed = true;
    meta.dropOrder();
}

bool ZuvDbf::needsWrite(Meta& meta)
{
    if (meta.changed)
        return true;
    // Rows replaced or dropped behind the driver's back (a ZAP, a VAT engine) count as well.
    const std::vector<ZuvRecord>& rows = m_rt.area(ZuvValue(meta.alias)).rows;
    if (rows.size() != meta.stored.size())
        return true;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!sameRecord(rows[i], meta.stored[i]))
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

void ZuvDbf::writeTable(Meta& meta)
{
    const QString relative = QDir(QFileInfo(m_folder).canonicalFilePath()).relativeFilePath(meta.file);
    const QString file = checkedFile(relative);
    const std::vector<ZuvRecord>& rows = m_rt.area(ZuvValue(meta.alias)).rows;
    // Refused before anything is written when the table passes the format's limits.
    const QByteArray header = ZuvDbfFile::header(meta.fields, qint64(rows.size()));
    const qint64 length = ZuvDbfFile::recordLength(meta.fields);

    // Records that were not changed are copied from the file as it stands, byte for byte.
    // Should the file be gone or no longer the one read, every record is written from its values.
    std::unique_ptr<ZuvDbfPagedFile> original;
    size_t storedCount = 0;
    if (!meta.stored.empty()) {
        try {
            original = std::make_unique<ZuvDbfPagedFile>(file);
            if (original->layout().fields == meta.fields && original->layout().count == qint64(meta.stored.size()))
                storedCount = meta.stored.size();
        } catch (const ZuvError&) {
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
        if (beforeReplace)
            beforeReplace(fresh);
        if (::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(file).constData()) != 0)
            throw ZuvError(systemError(QStringLiteral("zamena tabele nije uspela"), file));
        const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd >= 0) {
            ::fsync(dirFd);
            ::close(dirFd);
        }
        meta.stored.assign(rows.begin(), rows.end());
        meta.assigned.clear();
        meta.changed = false;
    };
    // A new table whose rows were all appended since and not changed: the scratch file that holds
    // their records is completed into the table itself, with the old file's mode.
    struct stat old {};
    if (meta.stored.empty() && meta.source && ::stat(QFile::encodeName(file).constData(), &old) == 0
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
        part.reserve(kWritePartBytes + length + header.size() + 1);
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
            if (afterWritePart)
                afterWritePart(fresh, written);
        };
        ZuvDbfRecordWriter writer(meta.fields);
        for (size_t i = 0; i < rows.size(); ++i) {
            const qsizetype at = part.size();
            part.resize(at + length);
            char* record = part.data() + at;
            const ZuvRecord& row = rows[i];
            if (i < storedCount && sameRecord(row, meta.stored[i])) {
                std::memcpy(record, original->record(qint64(i)), size_t(length));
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
            if (part.size() >= kWritePartBytes)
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

void ZuvDbf::commit(const std::optional<QString>& alias)
{
    std::vector<Meta*> metas;
    if (alias) {
        Meta* meta = table(*alias);
        if (meta == nullptr)
            throw dbfError("DBF: nije izabrana tabela");
        metas.push_back(meta);
    } else {
        for (auto& [name, meta] : m_tables)
            metas.push_back(meta.get());
    }
    // Every table is tried; one that fails does not keep the others from being written.
    std::optional<ZuvError> failure;
    for (Meta* meta : metas) {
        // A table that was only read keeps its file as it is, header and time included.
        if (meta->file.isEmpty())
            continue;
        try {
            if (needsWrite(*meta))
                writeTable(*meta);
        } catch (const ZuvError& e) {
            if (!failure)
                failure = e;
        }
    }
    if (failure)
        throw *failure;
}

void ZuvDbf::close(const ZuvValue& which)
{
    std::vector<QString> aliases;
    if (which.isNil()) {
        for (auto it = m_tables.rbegin(); it != m_tables.rend(); ++it)
            aliases.push_back(it->first);
    } else if (which.isNumber()) {
        const std::int64_t n = zuvInteger(which);
        if (n >= 1 && n <= std::int64_t(m_tables.size()))
            aliases.push_back(m_tables[size_t(n - 1)].first);
    } else {
        const QString upper = zuvDisplayText(which).toUpper();
        if (table(upper) != nullptr)
            aliases.push_back(upper);
    }
    std::optional<ZuvError> failure;
    for (const QString& alias : aliases) {
        Meta* meta = table(alias);
        try {
            commit(alias);
        } catch (const ZuvError& e) {
            if (!failure)
                failure = e;
        }
        if (m_rt.hasArea(alias)) {
            if (meta->file.isEmpty()) {
                ZuvDbfTable kept{meta->fields, m_rt.area(ZuvValue(alias)).rows};
                virtualTables.insert(meta->name, kept);
            }
            m_rt.close(ZuvValue(alias));
        }
        const std::optional<QString> previous = meta->previousAlias;
        releaseLock(*meta);
        for (auto it = m_tables.begin(); it != m_tables.end(); ++it) {
            if (it->first == alias) {
                m_tables.erase(it);
                break;
            }
        }
        if (!m_rt.selectedAlias() && previous && m_rt.hasArea(*previous)) {
            m_rt.select(ZuvValue(*previous));
            m_rt.setCurrentRow(nullptr);
        }
    }
    selected = m_tables.empty() ? std::nullopt : std::optional<QString>(m_tables.back().first);
    if (failure)
        throw *failure;
}

int ZuvDbf::compare(const ZuvValue& a, const ZuvValue& b)
{
    if (a.isText() && b.isText())
        return compareBytes(keyBytes(a), keyBytes(b));
    if (a.isDate() && b.isDate())
        return a.julianDay() < b.julianDay() ? -1 : (a.julianDay() > b.julianDay() ? 1 : 0);
    return zuvNumber(a).compareTo(zuvNumber(b));
}

bool ZuvDbf::statement(const QString& keyword, const QString& rest)
{
    // Every statement of a run comes here: the first letter turns most of them away cheaply.
    if (keyword.size() < 4 || keyword.front() != u'D' || !zuvSameName(QStringView(keyword).first(4), u"DBF_"))
        return m_nextHook ? m_nextHook(keyword, rest) : false;
    const bool blank = std::all_of(rest.begin(), rest.end(), [](QChar c) { return c.isSpace(); });
    const bool addrec = zuvSameName(keyword, u"DBF_ADDREC");
    if ((addrec || zuvSameName(keyword, u"DBF_REPL")) && !blank) {
        // A literal list of pairs, as programs mostly write it: its values evaluated and handed
        // over as they are, without building the list's arrays on every record.
        std::vector<ZuvValue> values = std::exchange(m_pairValues, {});
        if (const ZuvNodePtr node = m_rt.literalPairs(rest, values)) {
            std::vector<Pair> refs = std::exchange(m_pairs, {});
            refs.clear();
            for (size_t k = 0; k < values.size(); ++k)
                refs.push_back({&node->children[k]->children[0]->literal, &values[k]});
            modify(refs, addrec);
            m_pairs = std::move(refs);
            m_pairValues = std::move(values);
            return true;
        }
        m_pairValues = std::move(values);
    }
    const ZuvValue value = blank ? ZuvValue() : m_rt.expression(rest);
    if (keyword == u"DBF_OPEN") {
        open(value);
    } else if (keyword == u"DBF_ADDREC") {
        modify(value.isNil() ? ZuvValue(zuvNewArray()) : value, true);
    } else if (keyword == u"DBF_REPL") {
        modify(value, false);
    } else if (keyword == u"DBF_SELECT") {
        if (!value.isText())
            throw dbfError("DBF: alias nije otvoren");
        select(value.text());
    } else if (keyword == u"DBF_CLOSE") {
        close(value);
    } else if (keyword == u"DBF_INDEX") {
        index(value);
    } else {
        return m_nextHook ? m_nextHook(keyword, rest) : false;
    }
    return true;
}

void ZuvDbf::installFunctions()
{
    for (const char* name : {"DBGOTOP", "DBGOBOTTOM", "DBSKIP", "_REPL", "DBSEEK", "FOUND", "ORDSETFOCUS", "DBSETORDER",
                             "DBCOMMIT"}) {
        const QString upper = QString::fromLatin1(name);
        if (ZuvFunction old = m_rt.function(upper))
            m_replaced.insert(upper, old);
    }
    auto passOn = [this](const char* name, ZuvRuntime& rt, const ZuvArgs& a) {
        const ZuvFunction old = m_replaced.value(QString::fromLatin1(name));
        if (!old)
            throw ZuvError(QStringLiteral("Nepoznata funkcija: ") + QString::fromLatin1(name));
        return old(rt, a);
    };
    m_rt.registerFunction(QStringLiteral("DBGOTOP"), [this, passOn](ZuvRuntime& rt, const ZuvArgs& a) {
        ZuvArea* area = nullptr;
        Meta* meta = runtimeSelectedMeta(&area);
        if (meta == nullptr)
            return passOn("DBGOTOP", rt, a);
        topIn(*meta, *area, false);
        return ZuvValue();
    });
    m_rt.registerFunction(QStringLiteral("DBGOBOTTOM"), [this, passOn](ZuvRuntime& rt, const ZuvArgs& a) {
        ZuvArea* area = nullptr;
        Meta* meta = runtimeSelectedMeta(&area);
        if (meta == nullptr)
            return passOn("DBGOBOTTOM", rt, a);
        topIn(*meta, *area, true);
        return ZuvValue();
    });
    m_rt.registerFunction(QStringLiteral("DBSKIP"), [this, passOn](ZuvRuntime& rt, const ZuvArgs& a) {
        ZuvArea* area = nullptr;
        Meta* meta = runtimeSelectedMeta(&area);
        if (meta == nullptr)
            return passOn("DBSKIP", rt, a);
        skipIn(*meta, *area, a.has(0) ? a.integer(0) : 1);
        return ZuvValue();
    });
    m_rt.registerFunction(QStringLiteral("_REPL"), [this, passOn](ZuvRuntime& rt, const ZuvArgs& a) {
        if (!runtimeSelectedMeta())
            return passOn("_REPL", rt, a);
        ZuvList pairs;
        if (a.size() > 0 && a[0].isText()) {
            pairs.push_back(zuvNewArray({a[0], a.arg(1)}));
        } else if (a.size() > 0 && a[0].isArray()) {
            for (const ZuvValue& p : a[0].array()->items)
                pairs.push_back(p.isArray() ? ZuvValue(zuvNewArray(p.array()->items)) : p);
        } else {
            throw dbfError("DBF: očekivan par polje/vrednost");
        }
        for (ZuvValue& p : pairs) {
            if (p.isArray() && p.array()->items.size() == 2 && p.array()->items[1].isBlock())
                p.array()->items[1] = rt.evalBlock(p.array()->items[1]);
        }
        const std::optional<QString> driverSelected = selected;
        selected = rt.selectedAlias();
        try {
            modify(zuvNewArray(std::move(pairs)), false);
        } catch (...) {
            selected = driverSelected;
            throw;
        }
        selected = driverSelected;
        return ZuvValue(true);
    });
    m_rt.registerFunction(QStringLiteral("DBSEEK"), [this](ZuvRuntime&, const ZuvArgs& a) {
        return ZuvValue(seek(a.arg(0), a.arg(1).isLogical() && a.arg(1).logical(), a.arg(2).isLogical() && a.arg(2).logical()));
    });
    m_rt.registerFunction(QStringLiteral("FOUND"), [this](ZuvRuntime&, const ZuvArgs&) {
        Meta* meta = runtimeSelectedMeta();
        return ZuvValue(meta != nullptr && meta->found);
    });
    auto orderFunction = [this](ZuvRuntime&, const ZuvArgs& a) { return ZuvValue(order(a.size() > 0 ? a[0] : ZuvValue())); };
    m_rt.registerFunction(QStringLiteral("ORDSETFOCUS"), orderFunction);
    m_rt.registerFunction(QStringLiteral("DBSETORDER"), orderFunction);
    m_rt.registerFunction(QStringLiteral("DBCOMMIT"), [this](ZuvRuntime&, const ZuvArgs&) {
        commit();
        return ZuvValue();
    });
}

} // namespace zuv
