#include "admin/transfer/zuv_access_reader.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTime>
#include <QtEndian>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace zuv::admin {

namespace {

constexpr std::size_t kMemoLimit = std::size_t(4) * 1024 * 1024; // the longest text taken, in bytes

// libmdb walks the pages where a file's pointers lead, and a damaged file can lead it past a
// page's rows into a null pointer or round in a circle: the catalog's usage map, a table's. Such a
// walk is tried first in a child process (this program is single-threaded), where a crash or a
// hang is the file's damage instead of the end of the transfer: true when the walk ended, with its
// answer or with a refusal, which the reading here then gives. The child's two ends are codes of
// its own, and a crash in it ends it by the signal: a crash handler it inherited (a sanitizer's,
// which exits with 1) never passes for an answer.
// `waitMs` bounds the walk; `checkpoint`, called while it goes on, may throw to stop it (the
// child is ended first).
bool survivesInChild(const std::function<bool()>& walk, qint64 waitMs, const std::function<void()>& checkpoint = {})
{
    constexpr int kAnswered = 0;
    constexpr int kRefused = 3;
    const pid_t child = ::fork();
    if (child < 0)
        return true; // no child to try in: read as before
    if (child == 0) {
        for (const int crash : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
            ::signal(crash, SIG_DFL);
        bool answered = false;
        try {
            answered = walk();
        } catch (...) {
            // any failure of the walk in the child is its refusal, told by the exit code
        }
        ::_exit(answered ? kAnswered : kRefused);
    }
    int status = 0;
    const auto end = [&] {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    };
    for (qint64 waited = 0; ::waitpid(child, &status, WNOHANG) == 0; waited += 5) {
        if (waited >= waitMs) {
            end();
            return false;
        }
        if (checkpoint && waited % 100 == 0) {
            try {
                checkpoint();
            } catch (...) {
                end();
                throw;
            }
        }
        ::usleep(5000);
    }
    return WIFEXITED(status) && (WEXITSTATUS(status) == kAnswered || WEXITSTATUS(status) == kRefused);
}

// A Jet 4 text: UCS-2, or its compressed form (after FF FE, a zero byte switches between one byte
// and two bytes a character).
QString jetText(const unsigned char* bytes, int size)
{
    // An empty text is a text, not a missing one.
    QString text = QStringLiteral("");
    const auto wide = [&](int i) { return QChar(char16_t(bytes[i] | (bytes[i + 1] << 8))); };
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        bool compressed = true;
        for (int i = 2; i < size;) {
            if (bytes[i] == 0) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                text.append(QChar(char16_t(bytes[i++])));
            } else if (i + 1 < size) {
                text.append(wide(i));
                i += 2;
            } else {
                break;
            }
        }
        return text;
    }
    text.reserve(size / 2);
    for (int i = 0; i + 1 < size; i += 2)
        text.append(wide(i));
    return text;
}

// A Jet decimal holds up to 28 digits: beyond 64 bits.
__extension__ typedef unsigned __int128 Magnitude;

// An integer count of units of 10^-scale as its exact decimal text.
QString scaledText(Magnitude magnitude, bool negative, int scale)
{
    std::string digits;
    do {
        digits.insert(digits.begin(), char('0' + int(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    if (scale > 0) {
        if (digits.size() <= std::size_t(scale))
            digits.insert(0, std::size_t(scale) + 1 - digits.size(), '0');
        digits.insert(digits.size() - std::size_t(scale), 1, '.');
    }
    if (negative && digits.find_first_not_of("0.") != std::string::npos)
        digits.insert(0, 1, '-');
    return QString::fromLatin1(digits);
}

// The shortest text that reads back as the same binary value, never in exponent form.
template <typename T>
QString shortestText(T value)
{
    if (!std::isfinite(value))
        return {};
    char buffer[512];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return ec == std::errc() ? QString::fromLatin1(buffer, int(end - buffer)) : QString();
}

// A date and time of Access (days since 1899-12-30, the time of day as the fraction's magnitude) as
// the archive carries it: "yyyy-MM-dd" for a date field, else with the time to the second.
QString accessDateText(double serial, bool dateOnly)
{
    if (!std::isfinite(serial) || std::fabs(serial) > 3e6)
        return {};
    double whole = std::trunc(serial);
    qint64 seconds = std::llround(std::fabs(serial - whole) * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        whole += serial < 0 ? -1 : 1;
    }
    const QString day = QDate(1899, 12, 30).addDays(qint64(whole)).toString(u"yyyy-MM-dd");
    if (dateOnly)
        return day;
    return day + u' ' + QTime::fromMSecsSinceStartOfDay(int(seconds * 1000)).toString(u"HH:mm:ss");
}

template <typename T>
T littleEndian(const MdbField& field)
{
    T value;
    std::memcpy(&value, field.value, sizeof value);
    return qFromLittleEndian(value);
}

// An IEEE value kept little-endian, whatever the machine's order.
template <typename Float, typename Bits>
Float littleEndianFloat(const MdbField& field)
{
    const Bits bits = littleEndian<Bits>(field);
    Float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

[[noreturn]] void damagedRow(const QString& table)
{
    throw AppError(QStringLiteral("Red tabele ") + table + QStringLiteral(" u Access MDB fajlu je oštećen."));
}

// A text as libmdb converts it (to UTF-8), read from the page in the handle.
QString libmdbText(MdbHandle* mdb, const MdbField& field, int type)
{
    const std::unique_ptr<char, decltype(&g_free)> text(mdb_col_to_string(mdb, mdb->pg_buf, field.start, type, field.siz), &g_free);
    return text ? QString::fromUtf8(text.get()) : QString();
}

// A memo through libmdb once its header has been checked: libmdb cuts a text longer than its buffer
// without a word, and follows a chain of pages that leads back into itself for ever.
QString memoText(MdbHandle* mdb, const MdbField& field, const FieldDef& def, const QString& table)
{
    if (field.siz < MDB_MEMO_OVERHEAD)
        damagedRow(table);
    const auto* header = static_cast<const unsigned char*>(field.value);
    const quint32 word = qFromLittleEndian<quint32>(header);
    const quint32 length = word & 0x3FFFFFFF;
    if (length > kMemoLimit)
        throw AppError(QStringLiteral("Polje ") + table + u'.' + def.name
                       + QStringLiteral(" u Access MDB fajlu je duže od 4 MiB i ne prenosi se."));
    if ((word & 0xC0000000) == 0) { // the text in pieces over pages, each pointing to the next
        QSet<quint32> seen;
        quint64 collected = 0;
        for (quint32 pageRow = qFromLittleEndian<quint32>(header + 4); pageRow != 0 && collected < length;) {
            void* page = nullptr;
            int offset = 0;
            std::size_t size = 0;
            if (seen.contains(pageRow) || mdb_find_pg_row(mdb, int(pageRow), &page, &offset, &size) != 0 || size < 4
                || std::size_t(offset) + size > std::size_t(mdb->fmt->pg_size))
                damagedRow(table);
            seen.insert(pageRow);
            const auto* piece = static_cast<const unsigned char*>(page) + offset;
            collected += size - 4;
            pageRow = qFromLittleEndian<quint32>(piece);
        }
    }
    return libmdbText(mdb, field, MDB_MEMO);
}

// One value of the row just cracked, as text; null stays a null QString.
QString accessValue(MdbHandle* mdb, const MdbColumn& col, const MdbField& field, const FieldDef& def, const QString& table)
{
    // Kept in the null mask, a set bit is true. A logical field holds "T"/"F" as on the server;
    // elsewhere the text PostgreSQL gives a boolean.
    if (col.col_type == MDB_BOOL) {
        if (def.type == u"L")
            return field.is_null ? QStringLiteral("F") : QStringLiteral("T");
        return field.is_null ? QStringLiteral("false") : QStringLiteral("true");
    }
    if (field.is_null || !field.value)
        return {};
    // libmdb hands over what a damaged row's offsets say, a negative size or bytes past the page
    // included.
    if (field.siz < 0 || field.start < 0 || std::size_t(field.start) + std::size_t(field.siz) > std::size_t(mdb->fmt->pg_size))
        damagedRow(table);
    const auto fits = [&](int size) { return field.siz >= size; };
    switch (col.col_type) {
    case MDB_BYTE:
        return fits(1) ? QString::number(*static_cast<const unsigned char*>(field.value)) : QString();
    case MDB_INT:
        return fits(2) ? QString::number(littleEndian<qint16>(field)) : QString();
    case MDB_LONGINT:
        return fits(4) ? QString::number(littleEndian<qint32>(field)) : QString();
    case MDB_MONEY: { // a count of ten-thousandths
        if (!fits(8))
            return {};
        const qint64 units = littleEndian<qint64>(field);
        const Magnitude magnitude = units < 0 ? -static_cast<Magnitude>(units) : static_cast<Magnitude>(units);
        return scaledText(magnitude, units < 0, 4);
    }
    case MDB_NUMERIC: { // a sign byte, then four 32-bit words of the magnitude, the highest first
        if (!fits(17))
            return {};
        const auto* bytes = static_cast<const unsigned char*>(field.value);
        Magnitude magnitude = 0;
        for (int word = 0; word < 4; ++word) {
            quint32 part;
            std::memcpy(&part, bytes + 1 + 4 * word, 4);
            magnitude = (magnitude << 32) | qFromLittleEndian(part);
        }
        // libmdb's two names are crossed: the scale byte of the column lands in col_prec.
        return scaledText(magnitude, (bytes[0] & 0x80) != 0, qBound(0, col.col_prec, 38));
    }
    case MDB_FLOAT:
        return fits(4) ? shortestText(littleEndianFloat<float, quint32>(field)) : QString();
    case MDB_DOUBLE:
        return fits(8) ? shortestText(littleEndianFloat<double, quint64>(field)) : QString();
    case MDB_DATETIME:
        return fits(8) ? accessDateText(littleEndianFloat<double, quint64>(field), def.type == u"D") : QString();
    case MDB_TEXT:
        if (IS_JET3(mdb)) // a code page of the machine that wrote it: libmdb's conversion knows it
            return libmdbText(mdb, field, MDB_TEXT);
        return jetText(static_cast<const unsigned char*>(field.value), field.siz);
    case MDB_MEMO:
        return memoText(mdb, field, def, table);
    case MDB_BINARY:
    case MDB_REPID:
        return QStringLiteral("\\x") + QString::fromLatin1(QByteArray(static_cast<const char*>(field.value), field.siz).toHex());
    default:
        throw AppError(QStringLiteral("Polje ") + table + u'.' + def.name + QStringLiteral(" u Access MDB fajlu je vrste koja se ne prenosi (")
                       + (col.col_type == MDB_OLE ? QStringLiteral("OLE objekat") : QStringLiteral("vrsta ") + QString::number(col.col_type))
                       + u')');
    }
}

} // namespace

AccessFile::AccessFile(const QString& path)
    : m_path(path)
{
    const QString unopened = QStringLiteral("Access MDB fajl nije moguće otvoriti: ") + path;
    if (path.trimmed().isEmpty())
        throw AppError(QStringLiteral("Access MDB fajl nije zadat."));
    if (!QFileInfo(path).isFile() || !QFileInfo(path).isReadable())
        throw AppError(unopened);
    // An Access 97 file does not record the code page its texts were written in; the firms'
    // Windows wrote them in the Central European one, not libmdb's Western default.
    if (!qEnvironmentVariableIsSet("MDB_JET3_CHARSET"))
        qputenv("MDB_JET3_CHARSET", "CP1250");
    // libmdb opens and reads the catalog in one step: no handle means no MDB file.
    const QString damaged = unopened + QStringLiteral(" (nije Access MDB fajl ili je oštećen)");
    const QByteArray name = QFile::encodeName(path);
    // A real catalog is read in milliseconds.
    constexpr qint64 kCatalogWaitMs = 20000;
    if (!survivesInChild(
            [&] {
                MdbHandle* mdb = mdb_open(name.constData(), MDB_NOFLAGS);
                return mdb && mdb_read_catalog(mdb, MDB_TABLE);
            },
            kCatalogWaitMs))
        throw AppError(damaged);
    m_mdb.reset(mdb_open(name.constData(), MDB_NOFLAGS));
    if (!m_mdb || !mdb_read_catalog(m_mdb.get(), MDB_TABLE))
        throw AppError(damaged);
    // Long texts reach the archive whole, not cut at libmdb's default buffer; a longer one is
    // refused (memoText), never cut.
    mdb_set_bind_size(m_mdb.get(), 2 * kMemoLimit); // a letter takes at most twice its stored bytes in UTF-8
    for (unsigned i = 0; i < m_mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(m_mdb->catalog, i));
        if (entry->object_type == MDB_TABLE && !mdb_is_system_table(entry))
            m_tables.insert(QString::fromUtf8(entry->object_name).toLower(), entry);
    }
}

MdbTablePtr AccessFile::table(const QString& lowerName) const
{
    MdbCatalogEntry* entry = m_tables.value(lowerName);
    if (!entry)
        return {};
    MdbTablePtr table(mdb_read_table(entry));
    if (!table || !mdb_read_columns(table.get()) || table->num_cols > MDB_MAX_COLS)
        throw AppError(QStringLiteral("Tabelu ") + lowerName + QStringLiteral(" iz Access MDB fajla nije moguće pročitati: ") + m_path);
    return table;
}

std::vector<AccessTable> accessTables(const AccessFile& file, const TableDefs& tables)
{
    std::vector<AccessTable> found;
    for (const TableDef& def : tables) {
        MdbTablePtr table = file.table(def.name);
        if (!table)
            continue;
        QHash<QString, int> byName;
        for (unsigned i = 0; i < table->num_cols; ++i)
            byName.insert(QString::fromUtf8(static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i))->name).toLower(), int(i));
        std::vector<int> columns;
        for (const FieldDef& f : def.fields)
            columns.push_back(byName.value(f.name, -1));
        found.push_back({&def, std::move(table), std::move(columns)});
    }
    return found;
}

namespace {

qint64 readRows(const AccessFile& file, AccessTable& one, const std::function<void(const QStringList&)>& row)
{
    MdbHandle* mdb = file.handle();
    const TableDef& def = *one.def;
    MdbTableDef* table = one.table.get();
    std::vector<MdbField> fields(MDB_MAX_COLS);
    mdb_rewind_table(table);
    qint64 rows = 0;
    while (mdb_fetch_row(table)) {
        // The row just fetched is still on the page in the handle: cracked again here, its
        // values are read from their bytes, never through a rounding text form.
        int start = 0;
        std::size_t size = 0;
        if (mdb_find_row(mdb, int(table->cur_row) - 1, &start, &size) != 0 || size == 0
            || std::size_t(start & 0x1FFF) + size > std::size_t(mdb->fmt->pg_size))
            damagedRow(def.name);
        // A deleted row stays on its page, its offset flagged, until the file is compacted;
        // libmdb hands it over all the same.
        if (start & 0x8000)
            continue;
        if (mdb_crack_row(table, start & 0x1FFF, size, fields.data()) == 0)
            damagedRow(def.name);
        ++rows;
        QStringList values;
        values.reserve(def.fields.size());
        for (int i = 0; i < def.fields.size(); ++i) {
            const int c = one.columns[std::size_t(i)];
            if (c < 0) {
                values.append(QStringLiteral(""));
                continue;
            }
            const auto* col = static_cast<const MdbColumn*>(g_ptr_array_index(table->columns, unsigned(c)));
            values.append(accessValue(mdb, *col, fields[std::size_t(c)], def.fields[i], def.name));
        }
        row(values);
    }
    // libmdb passes over a row it cannot find or crack without a word: the table's own count
    // tells that one is missing.
    if (rows != qint64(table->num_rows))
        throw AppError(QStringLiteral("Tabela ") + def.name + QStringLiteral(" u Access MDB fajlu je oštećena: od ")
                       + QString::number(table->num_rows) + QStringLiteral(" redova pročitano je ") + QString::number(rows) + u'.');
    return rows;
}

} // namespace

qint64 readAccessRows(const AccessFile& file, AccessTable& one, const std::function<void(const QStringList&)>& row,
                      const std::function<void()>& checkpoint)
{
    // The table's own pointers (its usage map, its pages' rows) lead libmdb as the catalog's do. A
    // real table is read at well over ten rows a millisecond; however many rows it claims, the walk
    // ends within the hour, and sooner at the checkpoint's word.
    const qint64 waitMs = qBound<qint64>(20000, qint64(one.table->num_rows) / 10, qint64(3600) * 1000);
    if (!survivesInChild(
            [&] {
                readRows(file, one, [](const QStringList&) {});
                return true;
            },
            waitMs, checkpoint))
        throw AppError(QStringLiteral("Tabela ") + one.def->name + QStringLiteral(" u Access MDB fajlu je oštećena."));
    return readRows(file, one, row);
}

} // namespace zuv::admin
