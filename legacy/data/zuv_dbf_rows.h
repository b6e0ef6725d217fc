#pragma once

// The row source of the DBF driver's table files; private to the driver (zuv_dbf*.cpp). The
// accessors used for every record stay here, inline, beside their callers.

#include "legacy/data/dbf.h"
#include "legacy/data/zuv_dbf_table.h"
#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/interpreter/zuv_value.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <sys/types.h>

namespace zuv {

// The rows of one table file: its records, read through pages, and the records appended since it
// was opened, which wait as their bytes in an unnamed scratch file beside the table (the newest
// part in memory). A row's fields are decoded when it is first used; the driver lets the rows read
// longest ago go again (keepBounded), so a table of any size is held in a bounded room.
class ZuvDbfRows : public ZuvRowSource
{
public:
    // Rows held read at most, beyond those something else holds.
    static constexpr size_t kKeptRows = 2048;
    // A file up to this size keeps all its pages once read: walks in key order read it only once.
    static constexpr qint64 kWholeFileBytes = 8 * 1024 * 1024;
    static constexpr qint64 kSpillPartBytes = 256 * 1024;

    ZuvDbfRows(const QList<ZuvField>& fields, std::unique_ptr<ZuvDbfPagedFile> file, QString folder);
    ~ZuvDbfRows() override;
    ZuvDbfRows(const ZuvDbfRows&) = delete;
    ZuvDbfRows& operator=(const ZuvDbfRows&) = delete;

    std::int64_t fileCount() const { return m_fileCount; }

    // Every record of the file as fields() would read it: a table that cannot be read fails when
    // it is opened, not at the first use of a bad row.
    void checkFile();

    std::vector<ZuvRecordData::Field> read(std::int64_t index) override
    {
        return m_reader.fields(bytes(index));
    }

    bool hasField(QStringView key) const override { return fieldIndex(key) >= 0; }

    // The key order programs walk the rows in now (null: record order). A file too large for the
    // read-ahead room is then read ahead in that order: once a walk has gone a few records on in
    // key order, the records that follow in it are gathered in one pass over the file, so that a
    // walk in key order reads the file a few times in all instead of once per page it crosses.
    void setKeyOrder(std::shared_ptr<const ZuvDbfKeyOrder> order)
    {
        const std::lock_guard lock(mutex);
        m_order = std::move(order);
        m_windowCount = 0;
        m_lastPlace = -2;
        m_run = 0;
        if (!m_order)
            QByteArray().swap(m_window);
    }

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
        return fields;
    }
    ZuvValue readField(std::int64_t index, int field) override { return m_reader.value(bytes(index), field); }

    // The records an area made are let go again, the oldest first (keepBounded).
    void rowMade(std::int64_t index) override { noteRead(index); }

    // One field of a row not read yet (a key), without reading the row.
    ZuvValue fieldValue(std::int64_t index, qsizetype field)
    {
        const std::lock_guard lock(mutex);
        return m_reader.value(bytes(index), field);
    }

    // The bytes of one field as the table holds them (a text's CP852 bytes), for a pass over the
    // records in their order (the pages held stay as they were).
    void copyField(std::int64_t index, qsizetype field, int length, char* out)
    {
        const std::lock_guard lock(mutex);
        std::memcpy(out, m_reader.slot(bytes(index, true), field), size_t(length));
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
            fields = std::move(row->editFields());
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
                fields = std::move(row->editFields());
                return nullptr;
            }
        }
        noteRead(index);
        return row;
    }

    // A new row of record bytes already checked, whose record the area makes on use; false when
    // the bytes cannot be kept aside (no scratch file, rows added behind the driver's back).
    bool appendRecord(const char* record, std::int64_t position)
    {
        const std::lock_guard lock(mutex);
        if (!roomAt(position))
            return false;
        // Room for a whole part of the scratch file at once: records are appended one by one.
        const qsizetype at = m_tail.size();
        if (m_tail.capacity() < at + m_recordLength)
            m_tail.reserve(std::max<qsizetype>(kSpillPartBytes + m_recordLength, 2 * (at + m_recordLength)));
        // The size set and the terminating zero written as resize would, without its call: the
        // tail is this source's own buffer, and every buffer has room for the zero.
        QByteArray::DataPointer& d = m_tail.data_ptr();
        if (!m_tail.isDetached() || d.freeSpaceAtEnd() < m_recordLength) {
            m_tail.resize(at + m_recordLength);
        } else {
            d.size = at + m_recordLength;
            d.data()[d.size] = '\0';
        }
        std::memcpy(d.data() + at, record, size_t(m_recordLength));
        keepTail();
        return true;
    }

    // A record replaced through the driver: its bytes stand in for the record's from now on, and
    // the row made of them is read from them on use.
    ZuvRecord replaceRecord(const char* record, const std::shared_ptr<ZuvDbfRows>& self, std::int64_t index)
    {
        const std::lock_guard lock(mutex);
        m_replaced.insert_or_assign(index, QByteArray(record, m_recordLength));
        noteRead(index);
        return std::make_shared<ZuvRecordData>(self, index, std::vector<ZuvRecordData::Field>(), false);
    }

    // A table with no records of its own yet keeps its appended records where a table file has
    // them, after room for the header: written back unchanged, the scratch file itself becomes the
    // table. With the mutex held: whether every row of the area is one of these, in order.
    bool holdsAllAsAppended(const ZuvAreaRows& rows) const;

    // The scratch file completed with `header`, on disk, with the mode `mode`, and linked as
    // `fresh`; false, the rows untouched, where it cannot be (the rows are then written as
    // usual). The caller renames `fresh` over the table and calls tookPlace().
    bool linkAsTable(const ZuvAreaRows& rows, const QByteArray& header, mode_t mode, const QString& fresh);

    // The scratch file is the table `file` now: its records are read as the file's, and the rows
    // appended from here on go to a scratch file of their own.
    void tookPlace(const QString& file);

    bool overBound() const { return m_readCount.load(std::memory_order_relaxed) > kKeptRows; }
    // Lets the rows of `table`'s area read longest ago go again, so that only a bounded number is
    // held.
    static inline void keepBounded(ZuvDbfOpenTable& table, ZuvArea& area);
    void letOldestGo(ZuvArea& area);
    // The rows made longest ago, all but the newest half of the bound, taken off the list.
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

    const char* bytes(std::int64_t index, bool inRecordOrder = false)
    {
        // Mostly a record of the file, read in record order.
        if (m_replaced.empty() && index < m_fileCount && !inRecordOrder && !m_order)
            return m_file->record(index);
        return otherBytes(index, inRecordOrder);
    }
    const char* otherBytes(std::int64_t index, bool inRecordOrder)
    {
        if (!m_replaced.empty()) {
            if (const auto it = m_replaced.find(index); it != m_replaced.end())
                return it->second.constData();
        }
        if (index < m_fileCount) {
            if (inRecordOrder)
                return m_file->streamed(index);
            return m_order ? inKeyOrder(index) : m_file->record(index);
        }
        const std::int64_t k = index - m_fileCount;
        if (k < m_spilled)
            return m_spill->record(k);
        return m_tail.constData() + (k - m_spilled) * m_recordLength;
    }

    void keepSmallFileWhole();

    // Record `index` of the file while a key order is set (see setKeyOrder).
    const char* inKeyOrder(std::int64_t index);
    static constexpr qint64 kReadAheadBytes = 1024 * 1024;
    static constexpr int kWalkBeforeReadAhead = 32;

    bool writeAt(const char* data, qint64 size, qint64 offset);

    void openSpill();

    // The waiting records go into the scratch file; false (and the rows stay where they are) when
    // it cannot take them.
    bool flushTail();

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
    // The read-ahead: the file's records at places [m_windowStart, m_windowStart + m_windowCount)
    // of m_order, and how far the walk has gone on in it one place at a time (m_run).
    std::shared_ptr<const ZuvDbfKeyOrder> m_order;
    QByteArray m_window;
    std::int64_t m_windowStart = 0;
    std::int64_t m_windowCount = 0;
    std::int64_t m_lastPlace = -2;
    int m_run = 0;
};

// Called on every append and skip: mostly nothing is over the bound, which is seen without a call.
inline void ZuvDbfRows::keepBounded(ZuvDbfOpenTable& table, ZuvArea& area)
{
    if (ZuvDbfRows* source = table.source.get(); source != nullptr && source->overBound())
        source->letOldestGo(area);
}

} // namespace zuv
