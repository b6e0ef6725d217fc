#include "admin/transfer/zuv_mdb_writer.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTime>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace zuv::admin {

namespace {

constexpr int kPage = 4096;
constexpr int kPageHeader = 14;            // data page: kind, free space, owner, row count
constexpr int kRowRoom = kPage - kPageHeader - 2; // the largest row a data page takes, with its offset
constexpr int kRowTarget = 4000;           // rows stay below this; Access itself refuses longer ones
constexpr int kLongPiece = 4000;           // a long text's piece on one page
constexpr int kBitmapPages = (kPage - 4) * 8; // pages one usage bitmap page covers
constexpr int kMaxColumns = 255;
constexpr int kMaxTextChars = 255;
constexpr int kMaxPrecision = 28;

enum JetType : quint8 { Bool = 0x01, Long = 0x04, DateTime = 0x08, Text = 0x0A, Ole = 0x0B, Memo = 0x0C, Numeric = 0x10, Int = 0x03 };

[[noreturn]] void fail(const QString& text)
{
    throw AppError(text);
}

void put16(QByteArray& b, int at, quint16 v)
{
    qToLittleEndian(v, b.data() + at);
}
void put32(QByteArray& b, int at, quint32 v)
{
    qToLittleEndian(v, b.data() + at);
}
void append16(QByteArray& b, quint16 v)
{
    b.append(char(v & 0xFF)).append(char(v >> 8));
}
void append32(QByteArray& b, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

// UCS-2, or its compressed form where that is shorter: FF FE, then characters below 256 as one
// byte and the others as two, a zero byte switching between the two (so no character may end in
// a zero byte).
QByteArray jetText(const QString& value)
{
    QByteArray plain;
    plain.reserve(value.size() * 2);
    bool compressible = !value.isEmpty();
    for (const QChar c : value) {
        append16(plain, c.unicode());
        compressible = compressible && (c.unicode() & 0xFF) != 0;
    }
    if (!compressible)
        return plain;
    QByteArray out("\xFF\xFE", 2);
    bool narrow = true;
    for (const QChar c : value) {
        const bool fits = c.unicode() < 256;
        if (fits != narrow) {
            out.append('\0');
            narrow = fits;
        }
        if (narrow)
            out.append(char(c.unicode()));
        else
            append16(out, c.unicode());
        if (out.size() >= plain.size())
            return plain;
    }
    return out;
}

// A decimal text as an integer count of 10^-scale; nothing when the text is no number.
struct Decimal
{
    unsigned __int128 magnitude = 0;
    bool negative = false;
    int scale = 0;
    int intDigits = 0;
};

std::optional<Decimal> parseDecimal(const QString& text)
{
    const QString t = text.trimmed();
    int i = 0;
    Decimal d;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
        d.negative = t[i++] == u'-';
    QString digits;
    int pointAt = -1;
    for (; i < t.size() && (t[i].isDigit() || t[i] == u'.'); ++i) {
        if (t[i] == u'.') {
            if (pointAt >= 0)
                return std::nullopt;
            pointAt = int(digits.size());
        } else {
            if (t[i].unicode() > '9')
                return std::nullopt;
            digits.append(t[i]);
        }
    }
    if (digits.isEmpty())
        return std::nullopt;
    int exponent = 0;
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        bool ok = false;
        exponent = t.mid(i + 1).toInt(&ok);
        if (!ok || exponent < -60 || exponent > 60)
            return std::nullopt;
        i = int(t.size());
    }
    if (i != t.size())
        return std::nullopt;
    int scale = (pointAt < 0 ? 0 : int(digits.size()) - pointAt) - exponent;
    if (scale < 0) {
        digits.append(QString(-scale, u'0'));
        scale = 0;
    }
    // Trailing zeros of the fraction carry nothing; leading zeros neither.
    while (scale > 0 && digits.endsWith(u'0')) {
        digits.chop(1);
        --scale;
    }
    while (digits.size() > 1 && digits.front() == u'0')
        digits.remove(0, 1);
    if (digits.size() > 38)
        return std::nullopt;
    for (const QChar c : digits)
        d.magnitude = d.magnitude * 10 + unsigned(c.unicode() - '0');
    d.scale = scale;
    d.intDigits = std::max(0, int(digits.size()) - scale);
    if (d.magnitude == 0)
        d.negative = false;
    return d;
}

// An Access serial: days since 1899-12-30, the time of day as the fraction's magnitude. The values
// are wall-clock readings without a zone: they are read as a date and a time, so an hour a clock
// change skips ("2026-03-29 02:30:00" in Belgrade) is still a time.
std::optional<double> accessSerial(const QString& text)
{
    const QString t = text.trimmed();
    QDate day;
    QTime time(0, 0);
    static const QRegularExpression stamp(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})([ T])(\\d{2}:\\d{2}(?::\\d{2}(?:\\.\\d{3})?)?)\\z"));
    if (const QRegularExpressionMatch m = stamp.match(t); m.hasMatch()) {
        const QString clock = m.captured(3);
        // The forms written: "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm".
        const bool separated = m.captured(2) == u" ";
        if (!separated && clock.size() != 8)
            return std::nullopt;
        day = QDate::fromString(m.captured(1), u"yyyy-MM-dd");
        time = QTime::fromString(clock, clock.size() == 5 ? u"HH:mm" : clock.size() == 8 ? u"HH:mm:ss" : u"HH:mm:ss.zzz");
        if (!day.isValid() || !time.isValid())
            return std::nullopt;
    } else {
        day = QDate::fromString(t, u"yyyy-MM-dd").isValid() ? QDate::fromString(t, u"yyyy-MM-dd") : QDate::fromString(t, u"yyyyMMdd");
        if (!day.isValid())
            return std::nullopt;
    }
    const qint64 days = QDate(1899, 12, 30).daysTo(day);
    const double fraction = time.msecsSinceStartOfDay() / 86400000.0;
    return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

bool legacyTrue(const QString& value)
{
    const QString t = value.trimmed().toUpper();
    return t == u"T" || t == u".T." || t == u"TRUE" || t == u"1" || t == u"Y" || t == u"D" || t == u"DA";
}

struct Column
{
    QString name;
    JetType type = Text;
    int size = 0; // bytes in the row for a fixed column; the declared length for a text
    int precision = 0;
    int scale = 0;
    bool fixed() const { return type == Bool || type == Long || type == Int || type == DateTime || type == Numeric; }
};

int fixedSize(JetType type)
{
    switch (type) {
    case Bool: return 0;
    case Int: return 2;
    case Long: return 4;
    case DateTime: return 8;
    case Numeric: return 17;
    default: return 0;
    }
}

Column fixedColumn(const QString& name, JetType type)
{
    return {name, type, fixedSize(type), 0, 0};
}

// ---- pages ----

// The file by page number; pages are written in any order, each once it is whole.
class PageFile
{
public:
    explicit PageFile(const QString& path)
        : m_file(path)
    {
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fail(QStringLiteral("Access MDB fajl nije moguće upisati: ") + path);
    }
    int reserve() { return m_next++; }
    int pageCount() const { return m_next; }
    void write(int page, const QByteArray& bytes)
    {
        Q_ASSERT(bytes.size() == kPage);
        if (!m_file.seek(qint64(page) * kPage) || m_file.write(bytes) != kPage)
            fail(QStringLiteral("Access MDB fajl nije moguće upisati: ") + m_file.fileName());
    }
    void finish()
    {
        if (!m_file.flush())
            fail(QStringLiteral("Access MDB fajl nije moguće upisati: ") + m_file.fileName());
        m_file.close();
    }

private:
    QFile m_file;
    int m_next = 0;
};

// A page of rows (table data, long texts, usage maps), filled from its end towards its header.
class RowPage
{
public:
    RowPage(int number, QByteArrayView owner)
        : m_number(number)
        , m_bytes(kPage, '\0')
    {
        m_bytes[0] = 0x01;
        m_bytes[1] = 0x01;
        std::memcpy(m_bytes.data() + 4, owner.data(), 4);
    }
    int number() const { return m_number; }
    int rows() const { return m_count; }
    bool fits(qsizetype size) const { return m_end - size >= kPageHeader + 2 * (m_count + 1); }
    // The row's pointer: page << 8 | its number on the page.
    quint32 add(const QByteArray& row)
    {
        Q_ASSERT(fits(row.size()));
        m_end -= int(row.size());
        std::memcpy(m_bytes.data() + m_end, row.constData(), size_t(row.size()));
        put16(m_bytes, kPageHeader + 2 * m_count, quint16(m_end));
        return (quint32(m_number) << 8) | quint32(m_count++);
    }
    QByteArray bytes()
    {
        put16(m_bytes, 12, quint16(m_count));
        put16(m_bytes, 2, quint16(m_end - (kPageHeader + 2 * m_count)));
        return m_bytes;
    }

private:
    int m_number;
    QByteArray m_bytes;
    int m_end = kPage;
    int m_count = 0;
};

QByteArray ownerOf(int tdefPage)
{
    QByteArray b(4, '\0');
    put32(b, 0, quint32(tdefPage));
    return b;
}

// Rows of one kind onto pages as they come: a full page is written and a new one reserved.
class RowStream
{
public:
    RowStream(PageFile& file, QByteArray owner)
        : m_file(file)
        , m_owner(std::move(owner))
    {}
    quint32 add(const QByteArray& row)
    {
        if (m_page && !m_page->fits(row.size()))
            flush();
        if (!m_page) {
            m_page.emplace(m_file.reserve(), m_owner);
            m_pages.push_back(m_page->number());
        }
        return m_page->add(row);
    }
    void flush()
    {
        if (m_page)
            m_file.write(m_page->number(), m_page->bytes());
        m_page.reset();
    }
    // An empty table still has its one data page.
    void ensurePage()
    {
        if (m_pages.empty()) {
            m_page.emplace(m_file.reserve(), m_owner);
            m_pages.push_back(m_page->number());
        }
    }
    const std::vector<int>& pages() const { return m_pages; }

private:
    PageFile& m_file;
    QByteArray m_owner;
    std::optional<RowPage> m_page;
    std::vector<int> m_pages;
};

// The long texts of the whole file, several to a page.
class LongValues
{
public:
    explicit LongValues(PageFile& file)
        : m_rows(file, QByteArray("LVAL", 4))
    {}
    // The 12 bytes a memo keeps in its row for a text stored here.
    QByteArray store(const QByteArray& text)
    {
        QByteArray header;
        if (text.size() <= kLongPiece) {
            append32(header, quint32(text.size()) | 0x40000000);
            append32(header, m_rows.add(text));
        } else {
            // In pieces, each after the pointer to the next: stored last first, so each knows its
            // successor.
            quint32 next = 0;
            for (qsizetype from = (text.size() - 1) / kLongPiece * kLongPiece; from >= 0; from -= kLongPiece) {
                QByteArray piece;
                append32(piece, next);
                piece += text.mid(from, kLongPiece);
                next = m_rows.add(piece);
            }
            append32(header, quint32(text.size()));
            append32(header, next);
        }
        append32(header, 0);
        return header;
    }
    void flush() { m_rows.flush(); }

private:
    RowStream m_rows;
};

// ---- rows ----

// A value of one column ready for its row: fixed bytes, or the variable bytes, or null.
struct Cell
{
    bool present = false;
    QByteArray bytes;     // fixed value, text, or a memo's text while it may stay in the row
    bool memoInRow = true;
};

QByteArray rowBytes(const std::vector<Column>& columns, const std::vector<Cell>& cells, LongValues* longs)
{
    QByteArray fixed;
    QByteArray variable;
    std::vector<quint16> offsets;
    QByteArray mask((qsizetype(columns.size()) + 7) / 8, '\0');
    int fixedLength = 0;
    for (const Column& c : columns)
        fixedLength += c.size * int(c.fixed());
    const int start = 2 + fixedLength;
    for (size_t i = 0; i < columns.size(); ++i) {
        const Column& c = columns[i];
        const Cell& cell = cells[i];
        if (cell.present)
            mask[qsizetype(i / 8)] = char(mask[qsizetype(i / 8)] | (1 << (i % 8)));
        if (c.fixed()) {
            fixed += cell.present && c.type != Bool ? cell.bytes : QByteArray(c.size, '\0');
            continue;
        }
        offsets.push_back(quint16(start + variable.size()));
        if (!cell.present)
            continue;
        if (c.type == Memo) {
            if (cell.memoInRow || !longs) {
                QByteArray header;
                append32(header, quint32(cell.bytes.size()) | 0x80000000);
                append32(header, 0);
                append32(header, 0);
                variable += header + cell.bytes;
            } else {
                variable += longs->store(cell.bytes);
            }
        } else {
            variable += cell.bytes;
        }
    }
    QByteArray row;
    append16(row, quint16(columns.size()));
    row += fixed + variable;
    if (!offsets.empty()) {
        append16(row, quint16(start + variable.size()));
        for (auto it = offsets.rbegin(); it != offsets.rend(); ++it)
            append16(row, *it);
        append16(row, quint16(offsets.size()));
    }
    return row + mask;
}

// What a row takes with memos of `cells` in the row or out of it, without writing anything.
int rowSize(const std::vector<Column>& columns, const std::vector<Cell>& cells)
{
    int size = 2 + int((columns.size() + 7) / 8);
    int variables = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
        const Column& c = columns[i];
        if (c.fixed()) {
            size += c.size;
            continue;
        }
        ++variables;
        if (cells[i].present)
            size += c.type == Memo ? 12 + (cells[i].memoInRow ? int(cells[i].bytes.size()) : 0) : int(cells[i].bytes.size());
    }
    return variables ? size + 2 * (variables + 2) : size;
}

// Memos leave the row, the longest first, until the row fits.
void placeMemos(const std::vector<Column>& columns, std::vector<Cell>& cells)
{
    while (rowSize(columns, cells) > kRowTarget) {
        Cell* longest = nullptr;
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i].type == Memo && cells[i].present && cells[i].memoInRow
                && (!longest || cells[i].bytes.size() > longest->bytes.size()))
                longest = &cells[i];
        if (!longest)
            return;
        longest->memoInRow = false;
    }
}

// ---- table definitions ----

// The definition's bytes from offset 8 of its first page on: header, columns, names, the end mark.
QByteArray definitionStream(const std::vector<Column>& columns, quint32 rowCount, quint32 usedMap, quint32 freeMap, bool system)
{
    QByteArray head(63, '\0');
    head[0] = 0x02;
    head[1] = 0x01;
    put32(head, 16, rowCount);
    head[40] = system ? 0x53 : 0x4E;
    int variables = 0;
    for (const Column& c : columns)
        variables += int(!c.fixed());
    put16(head, 41, quint16(columns.size()));
    put16(head, 43, quint16(variables));
    put16(head, 45, quint16(columns.size()));
    put32(head, 55, usedMap);
    put32(head, 59, freeMap);
    QByteArray body;
    int fixedOffset = 0;
    int variable = 0;
    for (size_t n = 0; n < columns.size(); ++n) {
        const Column& c = columns[n];
        QByteArray entry(25, '\0');
        entry[0] = char(c.type);
        put16(entry, 5, quint16(n));
        put16(entry, 7, quint16(c.fixed() ? 0 : variable));
        put16(entry, 9, quint16(n));
        if (c.type == Text || c.type == Memo) {
            put16(entry, 11, 0x0409); // sort order "General"
        } else {
            entry[11] = char(c.precision);
            entry[12] = char(c.scale);
        }
        entry[15] = char((c.fixed() ? 0x01 : 0) | 0x02);
        put16(entry, 21, quint16(c.fixed() ? fixedOffset : 0));
        put16(entry, 23, quint16(c.size));
        if (c.fixed())
            fixedOffset += c.size;
        else
            ++variable;
        body += entry;
    }
    for (const Column& c : columns) {
        QByteArray name;
        for (const QChar ch : c.name)
            append16(name, ch.unicode());
        append16(body, quint16(name.size()));
        body += name;
    }
    body += QByteArray("\xFF\xFF", 2);
    QByteArray stream = head.mid(8) + body;
    // The length counts the definition from offset 8 of its first page.
    put32(stream, 0, quint32(stream.size()));
    return stream;
}

// Pages a definition stream takes: each page holds 4,088 of its bytes after its own 8.
int definitionPages(qsizetype streamSize)
{
    return int((streamSize + (kPage - 8) - 1) / (kPage - 8));
}

void writeDefinition(PageFile& file, const std::vector<int>& pages, const QByteArray& stream)
{
    for (size_t k = 0; k < pages.size(); ++k) {
        QByteArray page(kPage, '\0');
        page[0] = 0x02;
        page[1] = 0x01;
        page[2] = 'V';
        page[3] = 'C';
        put32(page, 4, k + 1 < pages.size() ? quint32(pages[k + 1]) : 0);
        const QByteArray part = stream.mid(qsizetype(k) * (kPage - 8), kPage - 8);
        std::memcpy(page.data() + 8, part.constData(), size_t(part.size()));
        file.write(pages[k], page);
    }
}

// A usage map of type 1: the pages of the bitmaps that together mark `pages`.
QByteArray usageMap(PageFile& file, const std::vector<int>& pages)
{
    const int maxPage = pages.empty() ? 0 : *std::max_element(pages.begin(), pages.end());
    const int bitmaps = maxPage / kBitmapPages + 1;
    QByteArray map(1, '\x01');
    for (int k = 0; k < bitmaps; ++k) {
        QByteArray bitmap(kPage, '\0');
        bool any = false;
        for (const int p : pages) {
            if (p / kBitmapPages != k)
                continue;
            const int bit = p % kBitmapPages;
            bitmap[4 + bit / 8] = char(bitmap[4 + bit / 8] | (1 << (bit % 8)));
            any = true;
        }
        if (!any) {
            append32(map, 0);
            continue;
        }
        bitmap[0] = 0x05;
        bitmap[1] = 0x01;
        const int number = file.reserve();
        file.write(number, bitmap);
        append32(map, quint32(number));
    }
    return map;
}

// An empty map of type 0: the free pages of a table, none.
QByteArray emptyMap()
{
    return QByteArray(64, '\0');
}

QByteArray rc4(const QByteArray& key, QByteArray data)
{
    std::array<quint8, 256> s{};
    for (int i = 0; i < 256; ++i)
        s[size_t(i)] = quint8(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[size_t(i)] + quint8(key[i % key.size()])) & 0xFF;
        std::swap(s[size_t(i)], s[size_t(j)]);
    }
    for (int n = 0, i = 0, j = 0; n < data.size(); ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[size_t(i)]) & 0xFF;
        std::swap(s[size_t(i)], s[size_t(j)]);
        data[n] = char(quint8(data[n]) ^ s[size_t((s[size_t(i)] + s[size_t(j)]) & 0xFF)]);
    }
    return data;
}

QByteArray headerPage()
{
    QByteArray page(kPage, '\0');
    page[1] = 0x01;
    std::memcpy(page.data() + 4, "Standard Jet DB\0", 16);
    put32(page, 0x14, 1); // Jet 4
    // What readers see at 0x18 once the fixed key has been applied: the code page, database key 0
    // (pages stored plain) and the sort order.
    QByteArray plain(128, '\0');
    put16(plain, 0x3C - 0x18, 1252);
    put16(plain, 0x6E - 0x18, 0x0409);
    QByteArray key(4, '\0');
    put32(key, 0, 0x6B39DAC7);
    const QByteArray coded = rc4(key, plain);
    std::memcpy(page.data() + 0x18, coded.constData(), 128);
    return page;
}

// ---- the tables of the archive ----

struct Plan
{
    const TableDef* def = nullptr;
    QString name;
    std::vector<Column> columns;
    qint64 rows = 0;
};

QString where(const TableDef& def, const FieldDef& f)
{
    return def.name + u'.' + f.name;
}

// The columns a table needs for its values: read once through before anything is written.
Plan planTable(PortableArchiveReader& archive, const TableDef& def)
{
    if (def.fields.size() > kMaxColumns)
        fail(QStringLiteral("Tabela ") + def.name + QStringLiteral(" ima više od 255 polja i ne može u Access MDB fajl."));
    const qsizetype n = def.fields.size();
    std::vector<int> textChars(size_t(n), 0);
    std::vector<int> scales(size_t(n), 0);
    std::vector<int> intDigits(size_t(n), 0);
    int widestRow = 0;
    qint64 rows = 0;
    archive.readRows(def.name, [&](const QStringList& values) {
        ++rows;
        int row = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const FieldDef& f = def.fields[i];
            const QString& v = values[i];
            if (f.type == u"N") {
                if (v.trimmed().isEmpty())
                    continue;
                const std::optional<Decimal> d = parseDecimal(v);
                if (!d)
                    fail(QStringLiteral("Vrednost \"") + v + QStringLiteral("\" polja ") + where(def, f)
                         + QStringLiteral(" nije broj i ne može u Access MDB fajl."));
                scales[size_t(i)] = std::max(scales[size_t(i)], d->scale);
                intDigits[size_t(i)] = std::max(intDigits[size_t(i)], d->intDigits);
            } else if (f.type == u"D") {
                if (!v.trimmed().isEmpty() && !v.trimmed().startsWith(QStringLiteral("0000")) && !accessSerial(v))
                    fail(QStringLiteral("Vrednost \"") + v + QStringLiteral("\" polja ") + where(def, f)
                         + QStringLiteral(" nije datum i ne može u Access MDB fajl."));
            } else if (f.type != u"L" && !v.isNull()) {
                textChars[size_t(i)] = std::max(textChars[size_t(i)], int(v.size()));
                // A memo's text leaves the row: only what stays a text column counts toward it.
                if (f.type != u"M" && f.width <= kMaxTextChars && v.size() <= kMaxTextChars)
                    row += int(jetText(v).size()) + 2;
            }
        }
        widestRow = std::max(widestRow, row);
        return true;
    });
    Plan plan;
    plan.def = &def;
    plan.name = def.name.toUpper();
    plan.rows = rows;
    int fixed = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const FieldDef& f = def.fields[i];
        const QString name = f.name.toUpper();
        if (f.type == u"L") {
            plan.columns.push_back(fixedColumn(name, Bool));
        } else if (f.type == u"D") {
            plan.columns.push_back(fixedColumn(name, DateTime));
        } else if (f.type == u"N") {
            Column c = fixedColumn(name, Numeric);
            c.scale = std::max(f.decimals, scales[size_t(i)]);
            if (intDigits[size_t(i)] + c.scale > kMaxPrecision)
                fail(QStringLiteral("Brojevi polja ") + where(def, f) + QStringLiteral(" imaju više od 28 cifara i ne mogu u Access MDB fajl."));
            c.precision = std::clamp(std::max(intDigits[size_t(i)] + c.scale, f.width), std::max(c.scale, 1), kMaxPrecision);
            plan.columns.push_back(c);
        } else if (f.type == u"M" || textChars[size_t(i)] > kMaxTextChars || f.width > kMaxTextChars) {
            plan.columns.push_back({name, Memo, 0, 0, 0});
        } else {
            plan.columns.push_back({name, Text, 2 * std::clamp(std::max(f.width, textChars[size_t(i)]), 1, kMaxTextChars), 0, 0});
        }
        fixed += plan.columns.back().size;
    }
    // Texts that together would not leave a row room become memos, which leave the row when needed.
    if (fixed + widestRow + 2 * n + 8 > kRowTarget)
        for (Column& c : plan.columns)
            if (c.type == Text)
                c = {c.name, Memo, 0, 0, 0};
    return plan;
}

Cell cellOf(const Column& c, const QString& v)
{
    Cell cell;
    switch (c.type) {
    case Bool: cell.present = legacyTrue(v); return cell;
    case DateTime: {
        if (v.trimmed().isEmpty() || v.trimmed().startsWith(QStringLiteral("0000")))
            return cell;
        const double serial = *accessSerial(v);
        quint64 bits = 0;
        std::memcpy(&bits, &serial, sizeof bits);
        cell.bytes.resize(8);
        qToLittleEndian(bits, cell.bytes.data());
        cell.present = true;
        return cell;
    }
    case Numeric: {
        if (v.trimmed().isEmpty())
            return cell;
        Decimal d = *parseDecimal(v);
        for (int s = d.scale; s < c.scale; ++s)
            d.magnitude *= 10;
        // A sign byte, then the magnitude as four 32-bit words, the highest first.
        cell.bytes.append(char(d.negative ? 0x80 : 0));
        for (int word = 3; word >= 0; --word)
            append32(cell.bytes, quint32(d.magnitude >> (32 * word)));
        cell.present = true;
        return cell;
    }
    default:
        if (v.isNull())
            return cell;
        cell.bytes = jetText(v);
        cell.present = true;
        return cell;
    }
}

} // namespace

MdbWritten writeZuvMdb(PortableArchiveReader& archive, const QString& path, const MdbProgress& progress)
{
    qint64 total = 0;
    const QJsonObject counts = archive.manifest().value(QStringLiteral("rows")).toObject();
    for (auto it = counts.begin(); it != counts.end(); ++it)
        total += qint64(it.value().toDouble());

    PageFile file(path);
    for (int reserved = 0; reserved < 3; ++reserved)
        file.reserve(); // the header, the global usage map, the catalog's definition
    LongValues longs(file);
    struct Written
    {
        QString name;
        std::vector<int> definitionPages;
        QByteArray stream; // without its final row count and maps
        std::vector<Column> columns;
        std::vector<int> dataPages;
        qint64 rows = 0;
    };
    std::vector<Written> written;
    qint64 done = 0;
    for (const TableDef& def : archive.tables()) {
        progress(def.name, done, total);
        const Plan plan = planTable(archive, def);
        Written w;
        w.name = plan.name;
        w.columns = plan.columns;
        w.stream = definitionStream(plan.columns, 0, 0, 0, false);
        for (int k = definitionPages(w.stream.size()); k > 0; --k)
            w.definitionPages.push_back(file.reserve());
        RowStream data(file, ownerOf(w.definitionPages.front()));
        std::vector<Cell> cells(plan.columns.size());
        archive.readRows(def.name, [&](const QStringList& values) {
            for (size_t i = 0; i < plan.columns.size(); ++i)
                cells[i] = cellOf(plan.columns[i], values[qsizetype(i)]);
            placeMemos(plan.columns, cells);
            const QByteArray row = rowBytes(plan.columns, cells, &longs);
            if (row.size() > kRowRoom)
                fail(QStringLiteral("Red tabele ") + def.name + QStringLiteral(" je prevelik za Access MDB fajl (")
                     + QString::number(row.size()) + QStringLiteral(" bajtova)."));
            data.add(row);
            ++w.rows;
            if (++done % kMdbProgressRows == 0)
                progress(def.name, done, total);
            return true;
        });
        data.ensurePage();
        data.flush();
        w.dataPages = data.pages();
        written.push_back(std::move(w));
    }
    longs.flush();

    // The usage maps, two a table (its pages, its free pages: none), on pages of their own.
    RowStream maps(file, ownerOf(0));
    std::vector<std::pair<quint32, quint32>> mapRows;
    for (const Written& w : written) {
        const quint32 used = maps.add(usageMap(file, w.dataPages));
        mapRows.push_back({used, maps.add(emptyMap())});
    }

    // The catalog: itself first, then every table by its definition's page.
    const std::vector<Column> catalog{fixedColumn(QStringLiteral("Id"), Long),     fixedColumn(QStringLiteral("ParentId"), Long),
                                      {QStringLiteral("Name"), Text, 510, 0, 0},   fixedColumn(QStringLiteral("Type"), Int),
                                      fixedColumn(QStringLiteral("Flags"), Long),  {QStringLiteral("LvProp"), Ole, 0, 0, 0}};
    RowStream catalogRows(file, ownerOf(2));
    const auto catalogRow = [&](int page, const QString& name, quint32 flags) {
        std::vector<Cell> cells(catalog.size());
        const auto number = [](qint64 v, int size) {
            QByteArray b;
            for (int i = 0; i < size; ++i)
                b.append(char((v >> (8 * i)) & 0xFF));
            return Cell{true, b, true};
        };
        cells[0] = number(page, 4);
        cells[1] = number(0x0F000001, 4); // the container of tables
        cells[2] = Cell{true, jetText(name), true};
        cells[3] = number(1, 2);
        cells[4] = number(flags, 4);
        catalogRows.add(rowBytes(catalog, cells, nullptr));
    };
    catalogRow(2, QStringLiteral("MSysObjects"), 0x80000002);
    for (const Written& w : written)
        catalogRow(w.definitionPages.front(), w.name, 0);
    catalogRows.flush();
    const quint32 catalogUsed = maps.add(usageMap(file, catalogRows.pages()));
    const quint32 catalogFree = maps.add(emptyMap());
    maps.flush();

    // Definitions last: they carry the row counts and the maps.
    const QByteArray catalogStream = definitionStream(catalog, quint32(written.size() + 1), catalogUsed, catalogFree, true);
    if (definitionPages(catalogStream.size()) != 1)
        fail(QStringLiteral("Katalog Access MDB fajla nije moguće upisati."));
    writeDefinition(file, {2}, catalogStream);
    MdbWritten result;
    for (size_t i = 0; i < written.size(); ++i) {
        const Written& w = written[i];
        writeDefinition(file, w.definitionPages,
                        definitionStream(w.columns, quint32(w.rows), mapRows[i].first, mapRows[i].second, false));
        result.tables.append(w.name);
        result.rows += w.rows;
    }
    QByteArray global(kPage, '\0');
    global[0] = 0x05;
    global[1] = 0x01;
    for (int p = 0; p < std::min(file.pageCount(), kBitmapPages); ++p)
        global[4 + p / 8] = char(global[4 + p / 8] | (1 << (p % 8)));
    file.write(1, global);
    file.write(0, headerPage());
    file.finish();
    return result;
}

} // namespace zuv::admin
