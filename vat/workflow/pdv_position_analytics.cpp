/*
 * Turns received analytics into compact rows and writes rows back as CSV. The bytes are unpacked
 * if they are a ZIP, each text is decoded to a QString, and a streaming CSV reader passes its rows
 * to a callback in decode. That callback checks them against the first header and appends the
 * cells to one long string, with a parallel list of end offsets. Cells are cut out of that string
 * again when rows are asked for, and maps are built at that point. Refusals raised here are thrown
 * as AppError, so a caller of decode gets a complete object or none.
 */
#include "vat/workflow/pdv_position_analytics.h"

#include "platform/app_error.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <zip.h>

#include <memory>

namespace zuv {

namespace {

const QString kPositionKey = QStringLiteral("_POS");

// Since this throws, whatever has no owning object must be released before the call, as the ZIP
// reader does with its open member.
[[noreturn]] void fail(const char* message)
{
    throw AppError(QString::fromUtf8(message));
}

QString decodeText(const QByteArray& bytes)
{
    QString text;
    if (bytes.startsWith("\xff\xfe")) {
        if (bytes.size() % 2 != 0)
            fail("Nepotpuna UTF-16 analitika.");
        // The odd-length test above makes this division exact. Bytes FF FE 41 00 give (4 - 2) / 2
        // = 1 character, 0x41 | 0x00 << 8, the letter A.
        text.resize((bytes.size() - 2) / 2);
        const auto* data = reinterpret_cast<const uchar*>(bytes.constData()) + 2;
        for (qsizetype i = 0; i < text.size(); ++i)
            text[i] = QChar(char16_t(data[2 * i] | (data[2 * i + 1] << 8)));
    } else if (bytes.startsWith("\xfe\xff")) {
        // Big-endian UTF-16 would otherwise fail as malformed UTF-8 without saying why.
        fail("Analitika je zapisana kao UTF-16 big-endian; podržani su UTF-8 i UTF-16 little-endian.");
    } else {
        // Stateless makes a sequence cut off at the end of the bytes an error, instead of holding
        // it back for a next call that never comes.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8.decode(bytes);
        if (utf8.hasError())
            fail("Analitika nije ispravan UTF-8 tekst.");
    }
    // Catches a second mark, as in FF FE FF FE. Left in, it would become part of the first title,
    // and a quote after it would be refused as standing inside a field.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

// The archive is only read, so it is discarded without writing anything back; this also releases
// the source it took over.
struct ZipCloser
{
    void operator()(zip_t* z) const { zip_discard(z); }
};

// The CSV members in the archive's order, inflated within the limit: the sizes the archive
// declares are summed before each member, and the bytes really inflated are counted too.
QList<QByteArray> zipMembers(const QByteArray& bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    // The zero leaves ownership of the memory with the caller: the source refers to bytes without
    // copying, so bytes must outlive the archive.
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    zip_t* opened = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    zip_error_fini(&error);
    if (!opened) {
        // The archive takes over the source only when opening succeeds; after a failure it is
        // still ours to free.
        if (source)
            zip_source_free(source);
        fail("Analitika nije ispravna ZIP arhiva.");
    }
    std::unique_ptr<zip_t, ZipCloser> archive(opened);
    QList<QByteArray> members;
    // Both totals run across all CSV members, so several members that each fit can still exceed
    // the limit together. Skipped members are not counted.
    qint64 declared = 0;
    qint64 inflated = 0;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), zip_uint64_t(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME))
            fail("Analitika nije ispravna ZIP arhiva.");
        const QString name = QString::fromUtf8(stat.name);
        if (name.endsWith(u'/') || !name.toLower().endsWith(QLatin1String(".csv")))
            continue;
        // A member without a stated size adds nothing here; the count of inflated bytes below
        // still bounds it.
        declared += (stat.valid & ZIP_STAT_SIZE) ? qint64(stat.size) : 0;
        if (declared > PdvPositionAnalytics::kLimit)
            fail("Raspakovana analitika je prevelika.");
        zip_file_t* file = zip_fopen_index(archive.get(), zip_uint64_t(i), 0);
        if (!file)
            fail("Analitika nije ispravna ZIP arhiva.");
        QByteArray member;
        char chunk[65536];
        for (;;) {
            const zip_int64_t n = zip_fread(file, chunk, sizeof chunk);
            if (n < 0) {
                zip_fclose(file);
                fail("Analitika nije ispravna ZIP arhiva.");
            }
            if (n == 0)
                break;
            inflated += n;
            // Checked before the chunk is appended, so the collected members never hold more than
            // the limit.
            if (inflated > PdvPositionAnalytics::kLimit) {
                zip_fclose(file);
                fail("Raspakovana analitika je prevelika.");
            }
            member.append(chunk, qsizetype(n));
        }
        zip_fclose(file);
        members.append(member);
    }
    return members;
}

// Counts candidates outside quotes up to the first line break. Ties go to the comma, then the
// semicolon: "a,b;c,d;e" has two of each and splits into "a", "b;c" and "d;e". With none at all
// the comma is used. A doubled quote flips the flag twice and so leaves it unchanged.
QChar separatorOf(const QString& text)
{
    int comma = 0, semicolon = 0, tab = 0;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && (c == u'\r' || c == u'\n'))
            break;
        else if (!quoted && c == u',')
            ++comma;
        else if (!quoted && c == u';')
            ++semicolon;
        else if (!quoted && c == u'\t')
            ++tab;
    }
    if (comma >= semicolon && comma >= tab)
        return u',';
    return semicolon >= tab ? u';' : u'\t';
}

// The CSV rows one by one to `take`, so that a reader of millions of rows never holds them twice.
template <typename Take>
void readAnalyticsCsv(const QString& text, Take&& take)
{
    const QChar separator = separatorOf(text);
    QStringList row;
    QString field;
    bool quoted = false;      // inside a quoted field
    bool closed = false;      // a quoted field just ended
    bool fieldStarted = false; // the current field has begun (a character or its opening quote)
    const auto endRow = [&] {
        row.append(field);
        // A line with nothing on it yields one empty field and is dropped. A line holding just ""
        // looks the same except for closed, and is kept as a real empty cell.
        if (!(row.size() == 1 && row.first().isEmpty() && !closed))
            take(row);
        row.clear();
        field.clear();
        closed = false;
        fieldStarted = false;
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        // Must come before the separator and line break tests, because inside quotes both are
        // plain data.
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < n && text[i + 1] == u'"') {
                    field.append(u'"');
                    ++i;
                } else {
                    quoted = false;
                    closed = true;
                }
            } else {
                field.append(c);
            }
            continue;
        }
        if (c == separator) {
            row.append(field);
            field.clear();
            closed = false;
            fieldStarted = false;
            continue;
        }
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            endRow();
            continue;
        }
        // Separators and line ends have been handled by now, so anything else after a closing
        // quote is refused, even a space.
        if (closed)
            fail(c == u'"' ? "Neispravni navodnici CSV analitike." : "Neočekivan tekst posle CSV polja.");
        if (c == u'"') {
            if (fieldStarted)
                fail("Neispravni navodnici CSV analitike.");
            quoted = true;
            fieldStarted = true;
            continue;
        }
        field.append(c);
        fieldStarted = true;
    }
    if (quoted)
        fail("Nepotpuna CSV analitika.");
    // Delivers a last row that has no line break. For "1," the row holds "1" and the empty field
    // becomes its second cell; after a final line break everything is empty and nothing is added.
    if (!row.isEmpty() || !field.isEmpty() || closed) {
        row.append(field);
        if (!(row.size() == 1 && row.first().isEmpty() && !closed))
            take(row);
    }
}

} // namespace

QList<QStringList> pdvAnalyticsCsv(const QString& text)
{
    QList<QStringList> rows;
    readAnalyticsCsv(text, [&rows](const QStringList& row) { rows.append(row); });
    return rows;
}

PdvPositionAnalytics PdvPositionAnalytics::decode(const QString& id, const QByteArray& bytes)
{
    if (bytes.size() > kLimit)
        fail("Analitika prelazi dozvoljenu veličinu.");
    QStringList texts;
    if (bytes.size() >= 2 && bytes.startsWith("PK")) {
        for (const QByteArray& member : zipMembers(bytes))
            texts.append(decodeText(member));
        if (texts.isEmpty())
            fail("Paket nema CSV analitiku.");
    } else {
        texts.append(decodeText(bytes));
    }
    PdvPositionAnalytics out;
    out.m_id = id;
    out.m_source = bytes;
    for (const QString& text : texts) {
        bool header = true;
        readAnalyticsCsv(text, [&](const QStringList& cells) {
            if (header) {
                header = false;
                int column = -1;
                for (int c = 0; c < cells.size() && column < 0; ++c) {
                    const QString lower = cells[c].toLower();
                    if (lower.contains(QLatin1String("pozicija")) || lower.contains(QLatin1String("position")))
                        column = c;
                }
                if (column < 0)
                    fail("Analitika nema kolonu Pozicija. Izvor nije tretiran kao prazan rezultat.");
                // A negative m_position means no header has been accepted yet. The first text sets
                // the layout, and later ones must repeat it cell for cell, including order and
                // letter case.
                if (out.m_position < 0) {
                    out.m_header = cells;
                    out.m_position = column;
                } else if (cells != out.m_header) {
                    fail("CSV datoteke nemaju isti raspored kolona.");
                }
                return;
            }
            // Equal width keeps m_ends a multiple of the header's size, which rowCount and cell
            // rely on for their arithmetic.
            if (cells.size() != out.m_header.size())
                fail("Nepotpun red CSV analitike.");
            for (const QString& cell : cells) {
                out.m_cells += cell;
                out.m_ends.push_back(out.m_cells.size());
            }
        });
        // The callback never ran, so the text was empty or had nothing but blank lines.
        if (header)
            fail("CSV analitika nema zaglavlje.");
    }
    out.m_cells.squeeze();
    out.m_ends.shrink_to_fit();
    return out;
}

QString PdvPositionAnalytics::sourceExtension() const
{
    // The same test as in decode; the two must change together, or the extension would disagree
    // with how the source was read.
    return m_source.size() >= 2 && m_source.startsWith("PK") ? QStringLiteral("zip") : QStringLiteral("csv");
}

// With two columns, rows "1.1;A" and "2.1;B" are stored as "1.1A2.1B" with ends 3, 4, 7, 8. Row 1,
// column 0 is entry 2: it starts at the previous end, 4, and stops at 7, giving "2.1". Row and
// column must be in range. The view points into m_cells and must not outlive this object.
QStringView PdvPositionAnalytics::cell(qsizetype row, qsizetype column) const
{
    const size_t at = size_t(row * m_header.size() + column);
    const qsizetype start = at == 0 ? 0 : m_ends[at - 1];
    return QStringView(m_cells).sliced(start, m_ends[at] - start);
}

// The position cell appears twice, as _POS and under its own column number, so a map has one entry
// more than the header.
ZuvJsonMap PdvPositionAnalytics::rowMap(qsizetype row) const
{
    ZuvJsonMap map;
    map.reserve(int(m_header.size()) + 1);
    map.set(kPositionKey, cell(row, m_position).toString());
    for (qsizetype c = 0; c < m_header.size(); ++c)
        map.set(QStringLiteral("C") + QString::number(c), cell(row, c).toString());
    return map;
}

QList<ZuvJsonMap> PdvPositionAnalytics::rows() const
{
    return forPosition(std::nullopt);
}

QList<ZuvJsonMap> PdvPositionAnalytics::forPosition(const std::optional<QString>& position) const
{
    QList<ZuvJsonMap> out;
    // The comparison uses the stored characters, so a map is built for matching rows alone.
    for (qsizetype r = 0; r < rowCount(); ++r)
        if (!position || cell(r, m_position) == *position)
            out.append(rowMap(r));
    return out;
}

QByteArray pdvAnalyticsCsvExport(const QStringList& header, const QList<ZuvJsonMap>& rows)
{
    const auto quote = [](QString cell) { return u'"' + cell.replace(u'"', QStringLiteral("\"\"")) + u'"'; };
    QStringList lines;
    QStringList cells;
    for (const QString& h : header)
        cells.append(quote(h));
    lines.append(cells.join(u','));
    for (const ZuvJsonMap& row : rows) {
        cells.clear();
        for (qsizetype c = 0; c < header.size(); ++c) {
            // Cells are fetched by key in header order, so a missing or null one becomes an empty
            // quoted cell and the row keeps its width.
            const ZuvJsonValue* v = row.find(QStringLiteral("C") + QString::number(c));
            cells.append(quote(!v || v->isNull() ? QString()
                               : v->isText()     ? v->text()
                               : v->isInteger()  ? QString::number(v->toInteger())
                                                 : QString::fromUtf8(zuvCompactJson(*v))));
        }
        lines.append(cells.join(u','));
    }
    return QByteArray("\xef\xbb\xbf") + lines.join(QStringLiteral("\r\n")).toUtf8();
}

bool pdvAnalyticsAmountColumn(const QString& title)
{
    // Matches anywhere in the title: "Iznos PDV 20 %" qualifies through "pdv 20", while "PDV 8"
    // does not.
    static const QRegularExpression amount(QStringLiteral("osnovica|pdv (20|10)|naknada|base|vat (20|10)"),
                                           QRegularExpression::CaseInsensitiveOption);
    return amount.match(title).hasMatch();
}

} // namespace zuv
