#pragma once

// A work area of the runtime: its rows, made from their source as they are first asked for, and
// the area open under an alias.

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_value.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

namespace zuv {

// The rows of a work area, used as a vector of records. Rows of a row source (a table file) may
// wait unmade: such a row is made, as the source's row at its place, the first time it is asked
// for, and the area's owner may let an unchanged one go again (forget) while nothing else holds it.
// A large table so holds one empty pointer per row until its rows are used. Reading rows from
// several threads at once is safe (a row is made once, under the source's mutex); every change
// is the owner's, with no reader at the same time.
class ZuvAreaRows
{
public:
    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = ZuvRecord;
        using difference_type = std::ptrdiff_t;
        using pointer = const ZuvRecord*;
        using reference = const ZuvRecord&;
        const_iterator() = default;
        const_iterator(const ZuvAreaRows* rows, size_t at)
            : m_rows(rows)
            , m_at(at)
        {}
        const ZuvRecord& operator*() const { return (*m_rows)[m_at]; }
        const ZuvRecord* operator->() const { return &(*m_rows)[m_at]; }
        const_iterator& operator++()
        {
            ++m_at;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++m_at;
            return before;
        }
        bool operator==(const const_iterator& other) const { return m_at == other.m_at; }

    private:
        const ZuvAreaRows* m_rows = nullptr;
        size_t m_at = 0;
    };
    using iterator = const_iterator;

    ZuvAreaRows() = default;
    ZuvAreaRows(std::vector<ZuvRecord> rows) { *this = std::move(rows); }
    ZuvAreaRows(const ZuvAreaRows& other) { *this = other; }
    // A copy holds the same records; rows that wait still wait.
    ZuvAreaRows& operator=(const ZuvAreaRows& other);
    ZuvAreaRows(ZuvAreaRows&&) noexcept = default;
    ZuvAreaRows& operator=(ZuvAreaRows&&) noexcept = default;
    ZuvAreaRows& operator=(std::vector<ZuvRecord> rows);

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const ZuvRecord& operator[](size_t i) const
    {
        if (waits(i)) [[unlikely]]
            return make(i);
        return m_chunks[i / kChunk][i % kChunk];
    }
    ZuvRecord& operator[](size_t i)
    {
        if (waits(i)) [[unlikely]]
            make(i);
        return m_chunks[i / kChunk][i % kChunk];
    }
    const ZuvRecord& back() const { return (*this)[m_size - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, m_size}; }

    void reserve(size_t n) { m_chunks.reserve((n + kChunk - 1) / kChunk); }
    void push_back(ZuvRecord row);
    void pop_back();
    void assign(size_t n, const ZuvRecord& row) { *this = std::vector<ZuvRecord>(n, row); }
    template <class It>
    void insert(const_iterator at, It first, It last)
    {
        if (at != end())
            throw ZuvError(QStringLiteral("Redovi se dodaju samo na kraj"));
        for (; first != last; ++first)
            push_back(*first);
    }
    void clear() { *this = std::vector<ZuvRecord>(); }
    // Every row, made.
    std::vector<ZuvRecord> toVector() const { return {begin(), end()}; }

    // Where unmade rows are made from; set before any is added.
    void setSource(std::shared_ptr<ZuvRowSource> source) { m_source = std::move(source); }
    const std::shared_ptr<ZuvRowSource>& source() const { return m_source; }
    // The row if it is made, null while it waits.
    const ZuvRecord& peek(size_t i) const { return waits(i) ? m_none : m_chunks[i / kChunk][i % kChunk]; }
    bool isUnmade(size_t i) const { return waits(i); }
    // n rows more, each the source's row at its place, made on use.
    void appendUnmade(size_t n);
    // The row at i waits again; the caller knows it is the source's row at i as it was made, and
    // that nothing else holds it.
    void forget(size_t i);
    // The rows room is held for now (made or not), in chunks of rows.
    size_t rowsHeld() const
    {
        return size_t(std::count_if(m_chunks.begin(), m_chunks.end(), [](const Chunk& c) { return c != nullptr; })) * kChunk;
    }

private:
    // Rows are kept in chunks; a chunk all of whose rows wait is not held at all.
    static constexpr size_t kChunk = 16;
    using Chunk = std::unique_ptr<ZuvRecord[]>;

    bool waits(size_t i) const
    {
        return std::atomic_ref<size_t>(m_unmadeCount).load(std::memory_order_acquire) != 0
            && std::atomic_ref<std::uint8_t>(m_unmade[i]).load(std::memory_order_acquire) != 0;
    }
    const ZuvRecord& make(size_t i) const;
    // The chunk of row i, made when it is not held.
    ZuvRecord* chunkOf(size_t i) const;

    mutable std::vector<Chunk> m_chunks;
    mutable std::vector<std::uint16_t> m_waitingIn; // per chunk, its rows that wait
    size_t m_size = 0;
    // Per row 1 while it waits, sized as the rows once a row waited; read and cleared atomically.
    mutable std::vector<std::uint8_t> m_unmade;
    mutable size_t m_unmadeCount = 0;
    std::shared_ptr<ZuvRowSource> m_source;
    static inline const ZuvRecord m_none;
};

// One open work area.
struct ZuvArea
{
    int areaNumber = 0;
    ZuvAreaRows rows;
    ZuvRecord defaults;
    std::int64_t recno = 1; // 1-based; rows + 1 is past the end
    bool bof = false;

    std::int64_t rowCount() const { return static_cast<std::int64_t>(rows.size()); }
    bool eof() const { return recno > rowCount(); }
    // The row at recno, or the empty record outside the rows.
    const ZuvRecord& currentRecord() const
    {
        if (recno >= 1 && recno <= rowCount())
            return rows[static_cast<size_t>(recno - 1)];
        return defaults;
    }
    // The field of that name of currentRecord() (null: none), read as a const find reads it; a row
    // that waits is not made for a name its source has no field of (a program's variables).
    const ZuvValue* currentField(QStringView name) const;
    // The field of that name of a current row that waits, read from its source without making the
    // row, the first time the field is read on this row: a walk that reads each field once makes
    // no row at all. False, with `out` untouched, when it does not apply (currentField then reads).
    bool readWaitingField(QStringView name, ZuvValue& out) const;
    // The same for the field at place f of the waiting current row's source, which reads field by
    // field (the caller has checked both).
    bool readWaitingFieldAt(int f, ZuvValue& out) const;

private:
    mutable std::int64_t m_waitingRead = -1;  // the row whose fields were read so
    mutable std::uint64_t m_waitingFields = 0; // bit f: field f of it was
};
using ZuvAreaPtr = std::shared_ptr<ZuvArea>;
using ZuvAreaLoader = std::function<std::vector<ZuvRecord>()>;

} // namespace zuv
