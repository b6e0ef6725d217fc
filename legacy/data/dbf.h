#pragma once

#include "legacy/interpreter/zuv_value.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <algorithm>
#include <vector>

namespace zuv {

// One column of a dBASE III table. Immutable once built; from() is the only checked way in.
class ZuvField
{
public:
    ZuvField() = default;

    // {name, type, length, decimals}: "DBF: neispravna struktura" for another shape,
    // "DBF: neispravno polje " + name for a description that breaks the column rules.
    static ZuvField from(const ZuvValue& description);
    static ZuvField from(const QString& name, const QString& type, std::int64_t length, std::int64_t decimals);

    const QString& name() const { return m_name; }
    // Rows of the driver share the field's own name string, which settles most comparisons at once.
    bool isNamed(const QString& name) const
    {
        return (m_name.constData() == name.constData() && m_name.size() == name.size()) || m_name == name;
    }
    QChar type() const { return m_type; }
    int length() const { return m_length; }
    int decimals() const { return m_decimals; }
    bool isNumeric() const { return m_type == u'N' || m_type == u'F'; }

    // The value of a blank record: blanks, zero, false or the empty date.
    ZuvValue empty() const;
    // Checks and converts a value before it is stored: texts are cut to the column and padded,
    // numbers rounded to the decimals and refused when they do not fit.
    ZuvValue value(const ZuvValue& v) const;
    // The value as it stands in the record, exactly length() characters; value() must have
    // accepted it.
    QString slotText(const ZuvValue& stored) const;
    // Checks the value as value() does and writes its slot form straight into the record. With
    // `readsBack`, it is cleared when reading the slot would not give what value() gives (a
    // number that keeps other decimals, a date outside the four-digit years).
    void writeSlot(const ZuvValue& v, char* slot, bool* readsBack = nullptr) const;
    // {name, type, length, decimals} as a legacy array.
    ZuvValue description() const;

    bool operator==(const ZuvField&) const = default;

private:
    QString m_name;
    QChar m_type;
    int m_length = 0;
    int m_decimals = 0;
};

// A table in memory: its columns and its rows (records keyed by the upper-case field names).
struct ZuvDbfTable
{
    QList<ZuvField> fields;
    std::vector<ZuvRecord> rows;
};

// What the header of a table file says: its columns, record count and lengths.
struct ZuvDbfLayout
{
    QList<ZuvField> fields;
    qint64 count = 0;
    qint64 headerLength = 0;
    qint64 recordLength = 0;
};

// The byte format of dBASE III tables without memo files. Both directions are all-or-nothing:
// a failure returns nothing and changes nothing of the caller's.
class ZuvDbfFile
{
public:
    static constexpr int kMaxRecords = 100000;
    static constexpr qsizetype kMaxBytes = 64 * 1024 * 1024;
    // A header is never longer than its 16-bit length word allows.
    static constexpr qsizetype kMaxHeaderBytes = 0xFFFF;

    static ZuvDbfTable decode(const QByteArray& bytes);
    static QByteArray encode(const QList<ZuvField>& fields, const std::vector<ZuvRecord>& rows);

    // Checks the header of a file of `size` bytes, of which `data` holds at least the first
    // min(size, kMaxHeaderBytes).
    static ZuvDbfLayout layout(const char* data, qint64 size);
    // The value in one slot of a record.
    static ZuvValue slotValue(const ZuvField& field, const char* slot);
    // Throws what slotValue throws for the slot, without building the value where the bytes alone
    // tell that it reads.
    static void checkSlot(const ZuvField& field, const char* slot);
    // Header, descriptors and terminator of a file with these columns and `count` records, dated
    // today; "DBF: prevelika tabela" when the file would pass the format's limits.
    static QByteArray header(const QList<ZuvField>& fields, qint64 count);
    static qint64 recordLength(const QList<ZuvField>& fields);
};

// Turns record bytes into rows, one record after another. A text slot holding the same bytes as
// in the record before shares that record's string, and so does one holding a text the column
// has shown before while the column has few distinct texts (codes, accounts, tariffs), so repeated
// texts are held once.
class ZuvDbfRecordReader
{
public:
    static constexpr int kKnownTexts = 1024; // per column
    explicit ZuvDbfRecordReader(const QList<ZuvField>& fields);
    // "DBF: obrisani red nije podržan" for a record that is not flagged live.
    ZuvRecord read(const char* record);
    std::vector<ZuvRecordData::Field> fields(const char* record);
    // Raises what fields() would raise for the record, without keeping anything of it.
    void check(const char* record) const;
    // One field of a record, its texts shared as read() shares them.
    ZuvValue value(const char* record, qsizetype field);
    // Where the field's bytes lie in the record.
    const char* slot(const char* record, qsizetype field) const;

private:
    // The texts a column has shown, by their slot bytes (open addressing, never more than
    // kKnownTexts); given up for a column whose texts hardly repeat.
    struct KnownTexts
    {
        std::vector<std::pair<QByteArray, QString>> entries;
        int count = 0;
        int lookups = 0;
        int hits = 0;
        bool off = false;
    };
    QString text(qsizetype field, const char* slot, int n);

    const QList<ZuvField>& m_fields;
    QByteArray m_previous;
    std::vector<QString> m_texts;
    std::vector<KnownTexts> m_known;
    std::vector<std::pair<qsizetype, qsizetype>> m_checked; // the fields check() reads: place, offset
    std::vector<qsizetype> m_offsets; // where each field's slot starts in a record
};

// Turns rows into record bytes (flag byte first), checking every value as ZuvField::value does.
// A text that is the very same string as in the record before copies that record's slot.
class ZuvDbfRecordWriter
{
public:
    explicit ZuvDbfRecordWriter(const QList<ZuvField>& fields);
    void write(const ZuvRecord& row, char* record);
    // Only the slots of the fields in `fields` (bit f for field f; those from 64 on always); the
    // rest of the record stays as it is.
    void writeFields(const ZuvRecord& row, char* record, std::uint64_t fields) const;

private:
    const QList<ZuvField>& m_fields;
    std::vector<QString> m_lastText;
    std::vector<const char*> m_lastSlot;
    QByteArray m_previous;
};

// A table file read on demand: the header is checked at once, records come in pages through a
// cache of at most kMaxPages pages, so a table of any size is read with a few hundred KB.
class ZuvDbfPagedFile
{
public:
    static constexpr qint64 kPageBytes = 64 * 1024;
    static constexpr int kMaxPages = 4;

    // Fails with the format's errors, or "DBF: tabela ne postoji (" + path + ")..." when the file
    // cannot be read.
    explicit ZuvDbfPagedFile(const QString& path);
    // A file of bare records of `recordLength` bytes after `offset` bytes (room for a header),
    // `count` of them so far; the descriptor stays the caller's.
    ZuvDbfPagedFile(int fd, qint64 recordLength, const QString& path, qint64 offset = 0);
    ~ZuvDbfPagedFile();
    ZuvDbfPagedFile(const ZuvDbfPagedFile&) = delete;
    ZuvDbfPagedFile& operator=(const ZuvDbfPagedFile&) = delete;

    const ZuvDbfLayout& layout() const { return m_layout; }
    // The bytes of record `index` (from 0), flag byte first; valid until the next call.
    const char* record(qint64 index)
    {
        // A walk reads the records of one page one after another: that page is at hand. It is
        // the page used last, so skipping its use time keeps the order pages are let go in.
        const quint64 within = quint64(index - m_lastFirst);
        if (within < quint64(m_lastCount))
            return m_lastBytes + qint64(within) * m_layout.recordLength;
        return pagedRecord(index);
    }
    // The same for a pass over the records in their order: read through a page of its own, so
    // that the pass leaves the pages held as they were.
    const char* streamed(qint64 index);
    // Records come in pages of this many: those of one page lie one after another.
    qint64 recordsPerPage() const { return m_recordsPerPage; }
    int pagesHeld() const { return int(m_pages.size()); }
    int mostPagesHeld() const { return m_mostPages; }
    // More pages for a file read out of order (a key-order walk); at least one.
    void setMaxPages(int pages) { m_maxPages = std::max(1, pages); }
    // A file of bare records that grew to `count` records; pages read before are read again.
    void setCount(qint64 count);

private:
    struct Page
    {
        qint64 number = -1;
        std::uint64_t lastUse = 0;
        QByteArray bytes;
    };

    void readPage(qint64 number, QByteArray& bytes);
    const char* pagedRecord(qint64 index);

    QString m_path;
    int m_fd = -1;
    bool m_ownsFd = true;
    int m_maxPages = kMaxPages;
    ZuvDbfLayout m_layout;
    qint64 m_recordsPerPage = 1;
    std::vector<Page> m_pages;
    std::vector<int> m_slotOf; // page number -> its place in m_pages, or -1
    std::uint64_t m_clock = 0;
    int m_mostPages = 0;
    QByteArray m_stream;
    qint64 m_streamNumber = -1;
    // The page record() returned last: its first record, its records and their bytes (a page's
    // bytes stay where they are while it is held).
    qint64 m_lastFirst = 0;
    qint64 m_lastCount = 0;
    const char* m_lastBytes = nullptr;
};

} // namespace zuv
