/*
 * Checks the files a VAT calculation is sealed with against the server's own table. The sent DBF
 * is tested for being readable and then compared with the made one, from field layout through
 * record count and records to the remaining bytes. PDFs in the archive are tested for their form
 * and, when prepared from a calculation, for the hashes that tie them to it. The recapitulation
 * print is read back as text and its books are matched with sums taken from the DBF. dbfProblem
 * and recapProblem turn read errors into text, while dbfDifference and recapBookLines let them
 * reach the caller.
 */
#include "appserver/vat/fin_pdv_sealed_files.h"

#include "legacy/data/dbf.h"
#include "legacy/interpreter/zuv_cp852.h"
#include "legacy/interpreter/zuv_error.h"
#include "platform/pdf/zuv_pdf_engine.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace zuv::appserver::pdv {

namespace {

// Bytes 1 to 3 of a table's header: the date it was written, the one part that may differ.
constexpr qsizetype kDateFrom = 1;
// One past the last date byte: offsets 1, 2 and 3 are skipped and comparison resumes at 4.
constexpr qsizetype kDateTo = 4;

QString fieldNames(const QList<ZuvField>& fields)
{
    QStringList names;
    // A field reads as name, type, length and decimals, for example "IZNOS N(12,2)".
    for (const ZuvField& f : fields)
        names.append(QStringLiteral("%1 %2(%3,%4)").arg(f.name(), QString(f.type())).arg(f.length()).arg(f.decimals()));
    return names.join(QStringLiteral(", "));
}

QString differs(const QString& what)
{
    return QStringLiteral("DBF obračuna se ne slaže sa obračunom servera: ") + what;
}

// The first field of two records that differs, named with both values; the mark of a deleted
// record counts as its own field.
QString recordDifference(const QList<ZuvField>& fields, qint64 record, QByteArrayView mine, QByteArrayView theirs)
{
    // The index counts from 0, the message from 1: index 0 is "zapis 1".
    const QString row = QStringLiteral("zapis ") + QString::number(record + 1);
    if (mine[0] != theirs[0])
        return row + QStringLiteral(": oznaka brisanja");
    // Byte 0 is the deletion mark, so fields start at 1; with lengths 10 and 8 the second starts
    // at 11. One field list serves both records because dbfDifference has already found the
    // layouts equal.
    qsizetype at = 1;
    for (const ZuvField& f : fields) {
        const QByteArrayView a = mine.sliced(at, f.length());
        const QByteArrayView b = theirs.sliced(at, f.length());
        // The raw bytes decide; decoding and trimming serve only the message.
        if (a != b)
            return row + u' ' + f.name() + QStringLiteral(": poslato ") + decode852(b).trimmed() + QStringLiteral(", obračun servera ")
                   + decode852(a).trimmed();
        at += f.length();
    }
    // Reached when the records differ in bytes that no field covers, so only the record can be
    // named.
    return row;
}

// One book of the recapitulation: its kind as the table holds it (trimmed), its records and base.
struct Book
{
    // Count and base are kept as texts because recapProblem compares them with what the print
    // shows; the base has two decimals.
    QString tip;
    QString count;
    QString base;
    // The same shape that recapProblem looks for in the print, such as "A: 3 stavki, osnovica
    // 1200.50".
    QString line() const { return tip + QStringLiteral(": ") + count + QStringLiteral(" stavki, osnovica ") + base; }
};

// As REKAPITULACIJA adds them up: every record, a base that is no number as 0, the kinds in the
// order they first appear.
QList<Book> booksOf(const QByteArray& dbf)
{
    const ZuvDbfTable table = ZuvDbfFile::decode(dbf);
    QStringList order;
    QHash<QString, std::pair<qint64, ZuvNumber>> sums;
    for (const ZuvRecord& row : table.rows) {
        const ZuvValue* tip = row->find(u"TIP");
        const ZuvValue* base = row->find(u"OSN18");
        // A record without a text TIP is still counted, under the empty kind.
        const QString kind = tip && tip->isText() ? tip->text().trimmed() : QString();
        if (!sums.contains(kind)) {
            order.append(kind);
            sums.insert(kind, {0, ZuvNumber::fromInt(0, 2)});
        }
        // Records A 100.00, B 50.00 and A with no number give A 2 records and 100.00, B 1 record
        // and 50.00.
        auto& [count, sum] = sums[kind];
        ++count;
        if (base && base->isNumber())
            sum = sum + base->number();
    }
    QList<Book> books;
    // The hash has no stable order, so the separate list restores the order of first appearance.
    for (const QString& kind : order)
        books.append({kind, QString::number(sums[kind].first), sums[kind].second.fixed(2)});
    return books;
}

QString notShown(const QString& name, const QString& what)
{
    return name + QStringLiteral(" ne prikazuje obračun koji se zaključava: ") + what;
}

} // namespace

std::optional<QString> dbfProblem(const QByteArray& sent)
{
    try {
        // The decoded table is dropped; only whether decoding succeeds matters here.
        ZuvDbfFile::decode(sent);
    } catch (const ZuvError& e) {
        return QStringLiteral("DBF obračuna nije ispravan: ") + e.message();
    }
    return std::nullopt;
}

std::optional<QString> dbfDifference(const QByteArray& made, const QByteArray& sent)
{
    const ZuvDbfLayout mine = ZuvDbfFile::layout(made.constData(), made.size());
    const ZuvDbfLayout theirs = ZuvDbfFile::layout(sent.constData(), sent.size());
    // Comes first because the record comparison below cuts both records by the server's field
    // list.
    if (mine.fields != theirs.fields)
        return differs(QStringLiteral("polja ") + fieldNames(theirs.fields) + QStringLiteral(" umesto ") + fieldNames(mine.fields));
    // The loop below runs to the server's count in both buffers, so the counts must agree before
    // it starts.
    if (mine.count != theirs.count)
        return differs(QStringLiteral("broj zapisa: poslato %1, obračun servera %2").arg(theirs.count).arg(mine.count));
    for (qint64 i = 0; i < mine.count; ++i) {
        // Each table uses its own header length. With a header of 97 bytes and records of 20, the
        // record at index 2 starts at 97 + 2 * 20 = 137.
        const QByteArrayView a = QByteArrayView(made).sliced(mine.headerLength + i * mine.recordLength, mine.recordLength);
        const QByteArrayView b = QByteArrayView(sent).sliced(theirs.headerLength + i * theirs.recordLength, theirs.recordLength);
        if (a != b)
            return differs(recordDifference(mine.fields, i, a, b));
    }
    // The rest of the header and what follows the records are the writer's own bytes.
    const QByteArrayView a(made);
    const QByteArrayView b(sent);
    // The records are already equal here. This compares the total size, byte 0, the header from
    // byte 4 and whatever follows the records, so tables that differ only in the date bytes pass.
    if (a.size() != b.size() || a.first(kDateFrom) != b.first(kDateFrom)
        || a.sliced(kDateTo, mine.headerLength - kDateTo) != b.sliced(kDateTo, theirs.headerLength - kDateTo)
        || a.sliced(mine.headerLength + mine.count * mine.recordLength) != b.sliced(theirs.headerLength + theirs.count * theirs.recordLength))
        return differs(QStringLiteral("zaglavlje tabele"));
    return std::nullopt;
}

// Looks only at the start, the end and the place the end points to; the pages are not read.
bool isPdf(const QByteArray& bytes)
{
    static const QRegularExpression header(QStringLiteral("^%PDF-[0-9]\\.[0-9]"));
    // The pattern is exactly eight characters long, as in "%PDF-1.7", and must begin at the first
    // byte. Latin-1 turns each byte into one character, so binary data cannot shift positions.
    if (!header.match(QString::fromLatin1(bytes.left(8))).hasMatch())
        return false;
    // The end names where the cross-reference starts: a table ("xref") or a stream ("n g obj").
    static const QRegularExpression end(QStringLiteral("startxref\\s+([0-9]{1,12})\\s+%%EOF\\s*$"));
    // The closing startxref has to lie within the last 1024 bytes, with nothing but white space
    // after %%EOF.
    const QByteArray tail = bytes.right(1024);
    const QRegularExpressionMatch m = end.match(QString::fromLatin1(tail));
    if (!m.hasMatch())
        return false;
    const qint64 at = m.captured(1).toLongLong();
    // Offset 0 is the file's own header and cannot hold a cross-reference; an offset at or past
    // the end points at nothing.
    if (at <= 0 || at >= bytes.size())
        return false;
    static const QRegularExpression xref(QStringLiteral("^(xref|[0-9]+\\s+[0-9]+\\s+obj)"));
    return xref.match(QString::fromLatin1(bytes.mid(at, 32))).hasMatch();
}

std::optional<QString> archiveProblem(const PdvBundleEntries& entries, const QString& calculationSha256)
{
    for (const auto& [name, bytes] : entries) {
        if (!name.toLower().endsWith(QLatin1String(".pdf")))
            continue;
        if (!isPdf(bytes))
            return name + QStringLiteral(" u arhivi obračuna nije PDF.");
        // Other PDFs need only have the right form; those under this folder must also prove which
        // calculation they came from.
        if (!name.startsWith(QLatin1String("pripremljeni/")))
            continue;
        // The companion's name keeps the whole PDF name: "pripremljeni/a.pdf" goes with
        // "pripremljeni/a.pdf.json".
        const QString sideName = name + QStringLiteral(".json");
        const auto side = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == sideName; });
        const QJsonObject tie = side == entries.end() ? QJsonObject() : QJsonDocument::fromJson(side->second).object();
        // The first hash ties the print to this calculation, the second to these exact bytes. A
        // missing or unparsable companion leaves an empty object without the PDF's hash, so it is
        // refused here as well.
        if (tie.value(QStringLiteral("calculation_sha256")).toString() != calculationSha256
            || tie.value(QStringLiteral("sha256")).toString() != pdvSha256(bytes))
            return name + QStringLiteral(" u arhivi nije pripremljen iz ovog obračuna.");
    }
    return std::nullopt;
}

QStringList recapBookLines(const QByteArray& dbf)
{
    QStringList lines;
    for (const Book& b : booksOf(dbf))
        lines.append(b.line());
    return lines;
}

// Gives the text of all pages as one list, with runs of white space reduced to one space and blank
// lines dropped, so spacing in the PDF does not affect matching. A ZuvPdfError is left to the
// caller.
QStringList printedLines(const QString& name, const QByteArray& pdf)
{
    // The print may be the sender's file: read it with the limits of any untrusted PDF.
    ZuvPdfEngineOptions options;
    options.memoryLimit = qint64(256) << 20;
    const std::unique_ptr<ZuvPdfEngine> engine = ZuvPdfEngine::open(pdf, name, options);
    QStringList lines;
    for (int page = 0; page < engine->pageCount(); ++page)
        for (const QString& line : engine->pageText(page).text.split(QRegularExpression(QStringLiteral("[\\r\\n]+"))))
            if (const QString shown = line.simplified(); !shown.isEmpty())
                lines.append(shown);
    return lines;
}

std::optional<QString> recapProblem(const QString& name, const QByteArray& pdf, const QByteArray& dbf)
{
    QStringList lines;
    try {
        lines = printedLines(name, pdf);
    } catch (const ZuvPdfError& e) {
        return name + QStringLiteral(" se ne može pročitati: ") + e.message();
    }
    // The title must be a whole line by itself; a longer line that contains it does not count.
    if (!lines.contains(QStringLiteral("REKAPITULACIJA PDV")))
        return notShown(name, QStringLiteral("nema naslova REKAPITULACIJA PDV."));
    // Every line of a book's shape, by its kind.
    static const QRegularExpression bookLine(QStringLiteral("^(.*?) ?: (\\S+) stavki, osnovica (\\S+)$"));
    QHash<QString, Book> shown;
    QStringList shownOrder;
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = bookLine.match(line);
        if (!m.hasMatch())
            continue;
        // "A : 3 stavki, osnovica 1200.50" gives the kind "A", the count "3" and the base
        // "1200.50"; the space before the colon is optional.
        const Book b{m.captured(1), m.captured(2), m.captured(3)};
        // The hash keeps one book per kind, so a second line would replace the first and leave it
        // unchecked.
        if (shown.contains(b.tip))
            return notShown(name, QStringLiteral("knjiga %1 je prikazana dva puta.").arg(b.tip));
        shown.insert(b.tip, b);
        shownOrder.append(b.tip);
    }
    const QList<Book> sealed = booksOf(dbf);
    // Each book of the DBF must be printed with the same count and base. They are compared as
    // text, so "1200.5" does not match "1200.50".
    for (const Book& mine : sealed) {
        const auto it = shown.constFind(mine.tip);
        if (it == shown.constEnd())
            return notShown(name, QStringLiteral("nedostaje red \"%1\".").arg(mine.line()));
        if (it->count != mine.count)
            return notShown(name, QStringLiteral("%1 broj stavki: u PDF-u %2, obračun servera %3.").arg(mine.tip, it->count, mine.count));
        if (it->base != mine.base)
            return notShown(name, QStringLiteral("%1 osnovica: u PDF-u %2, obračun servera %3.").arg(mine.tip, it->base, mine.base));
    }
    // The opposite direction: a printed book that the DBF does not have is refused, the first one
    // in print order being named.
    for (const QString& tip : shownOrder)
        if (std::none_of(sealed.begin(), sealed.end(), [&](const Book& b) { return b.tip == tip; }))
            return notShown(name, QStringLiteral("knjiga %1 nije u obračunu servera (\"%2\").").arg(tip, shown.value(tip).line()));
    return std::nullopt;
}

} // namespace zuv::appserver::pdv
