#include "tools/cenovnik_export.h"

#include "app/export/zuv_export_font.h"
#include "app/export/zuv_pdf_table_writer.h"
#include "app/export/zuv_xlsx_writer.h"
#include "fiscal/sales_money/fiscal_sales_money.h"
#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_number.h"
#include "platform/app_error.h"

#include <QSaveFile>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace zuv {

namespace {

const char* const kSuffixes[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};

bool isPrice(const QString& field)
{
    return field.startsWith(QLatin1String("CENA"));
}

QString textOf(const QVariantMap& row, const QString& field)
{
    return row.value(field).toString();
}

QString csvCell(QString text, bool price)
{
    const bool plainNumber = price && !zuvXlsxStrictDecimal(text).isEmpty();
    if (!plainNumber && !text.isEmpty() && QStringLiteral("=+-@").contains(text.front()))
        text.prepend(u'\'');
    text.replace(u'"', QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

} // namespace

QStringList cenovnikOutputFields(const QVariantMap& definition)
{
    const QString kind = definition.value(QStringLiteral("VRSTA")).toString();
    QStringList out{QStringLiteral("SIFRA"), QStringLiteral("NAZIV")};
    if (kind != u"1")
        out << QStringLiteral("OPIS");
    if (kind == u"2")
        out << QStringLiteral("DATUM");
    for (const char* s : kSuffixes) {
        if (!definition.value(QStringLiteral("NAZ_CEN") + QLatin1String(s)).toString().trimmed().isEmpty())
            out << QStringLiteral("CENA") + QLatin1String(s);
    }
    return out;
}

QStringList cenovnikOutputHeaders(const QVariantMap& definition)
{
    QStringList out;
    for (const QString& f : cenovnikOutputFields(definition)) {
        if (f == u"SIFRA")
            out << QStringLiteral("Šifra robe");
        else if (f == u"NAZIV")
            out << QStringLiteral("Naziv robe");
        else if (f == u"OPIS")
            out << QStringLiteral("Opis");
        else if (f == u"DATUM")
            out << QStringLiteral("Datum");
        else
            out << definition.value(QStringLiteral("NAZ_CEN") + f.mid(4)).toString();
    }
    return out;
}

QString cenovnikOutputTitle(const QVariantMap& definition)
{
    return QStringLiteral("Cenovnik (") + definition.value(QStringLiteral("SIFRA")).toString().trimmed() + QStringLiteral(") - ")
           + definition.value(QStringLiteral("NAZIV")).toString();
}

QList<QStringList> cenovnikOutputRows(const QStringList& fields, const QList<QVariantMap>& rows)
{
    QList<QStringList> out(rows.size());
    QList<bool> prices;
    for (const QString& f : fields)
        prices << isPrice(f);
    // Tens of thousands of rows: formatted in blocks on the pool, each block into its own slots.
    // One task a block on Qt Core's pool (a wait takes over a task not started yet): a map over the
    // blocks would load Qt Concurrent's library at every start for this one use.
    constexpr qsizetype kBlock = 2048;
    QStringList* filled = out.data();
    const auto formatBlock = [&](qsizetype first) {
        for (qsizetype i = first; i < std::min(rows.size(), first + kBlock); ++i) {
            const QVariantMap& row = rows[i];
            QStringList line;
            line.reserve(fields.size());
            for (qsizetype c = 0; c < fields.size(); ++c)
                line << (prices[c] ? salesDisplayMoney(row.value(fields[c])) : textOf(row, fields[c]));
            filled[i] = std::move(line);
        }
    };
    QList<QFuture<void>> blocks;
    for (qsizetype first = 0; first < rows.size(); first += kBlock)
        blocks << QtConcurrent::run(formatBlock, first);
    for (QFuture<void>& block : blocks)
        block.waitForFinished();
    return out;
}

QByteArray buildCenovnikCsv(const QStringList& headers, const QStringList& fields, const QList<QVariantMap>& rows)
{
    QString text;
    auto line = [&](const QStringList& cells, bool header) {
        for (int i = 0; i < cells.size(); ++i) {
            if (i > 0)
                text += u';';
            text += csvCell(cells[i], !header && isPrice(fields.value(i)));
        }
        text += QStringLiteral("\r\n");
    };
    line(headers, true);
    for (const QVariantMap& row : rows) {
        QStringList cells;
        cells.reserve(fields.size());
        for (const QString& f : fields)
            cells << textOf(row, f);
        line(cells, false);
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

QByteArray buildCenovnikXlsx(const QStringList& headers, const QStringList& fields, const QList<QVariantMap>& rows)
{
    QList<QStringList> table;
    QList<QStringList> prices; // the price cells as fixed text, by row and field
    table.reserve(rows.size());
    prices.reserve(rows.size());
    for (const QVariantMap& row : rows) {
        QStringList line;
        QStringList numbers;
        for (const QString& f : fields) {
            const QString value = textOf(row, f);
            line << value;
            if (!isPrice(f)) {
                numbers << QString();
                continue;
            }
            try {
                numbers << ZuvNumber::parse(value.trimmed().isEmpty() ? QStringLiteral("0") : value.trimmed()).fixed(2);
            } catch (const ZuvNumberError&) {
                throw AppError(QStringLiteral("Cena ") + value + QStringLiteral(" artikla ") + textOf(row, QStringLiteral("SIFRA"))
                               + QStringLiteral(" nije broj."));
            }
        }
        table << line;
        prices << numbers;
    }
    ZuvXlsxLayout layout;
    layout.sheetName = QStringLiteral("Cenovnik");
    layout.frozenHeader = true;
    layout.autoFilter = true;
    layout.styleSet = ZuvXlsxStyleSet::Numbers;
    layout.headerXf = ZuvXlsxXf::Header;
    layout.keepBlanks = true;
    layout.cell = [&](qsizetype row, int column) {
        ZuvXlsxCell cell;
        cell.xf = ZuvXlsxXf::Plain;
        if (isPrice(fields.value(column))) {
            cell.number = prices[row][column];
            cell.xf = zuvXlsxDecimalsXf(2);
        }
        return cell;
    };
    return buildZuvXlsx(headers, ZuvExportListRows(table), layout);
}

QList<QList<int>> cenovnikPdfGroups(int columns)
{
    QList<QList<int>> groups;
    for (int first = 2; first < columns || groups.isEmpty(); first += 6) {
        QList<int> group{0, 1};
        for (int c = first; c < std::min(columns, first + 6); ++c)
            group << c;
        groups << group;
    }
    return groups;
}

QByteArray buildCenovnikPdf(const QString& title, const QStringList& fields, const QStringList& headers,
                            const QList<QStringList>& printedRows)
{
    constexpr qreal kMargin = 24;
    constexpr qreal kSize = 8;
    constexpr qreal kInset = 3;
    const ZuvPdfFace face = zuvExportFace();
    ZuvPdfTableWriter pdf(face, zuvA4Landscape(), kMargin, 8);
    pdf.setDocumentTitle(title);
    const auto row = [&](qsizetype i) { return printedRows[i]; };
    const QList<qreal> weights = zuvPdfMeasuredWeights(face, kSize, kInset, headers, row, printedRows.size());
    const QList<qreal> minima = zuvPdfWordMinima(face, kSize, kInset, row, printedRows.size(), headers.size());
    for (const QList<int>& group : cenovnikPdfGroups(int(std::min(headers.size(), fields.size())))) {
        pdf.startSection({{title, 10}});
        QList<qreal> groupWeights, groupMinima;
        QStringList titles;
        QList<ZuvAlign> alignments;
        for (int c : group) {
            groupWeights << weights[c];
            groupMinima << minima[c];
            titles << headers[c];
            alignments << (isPrice(fields[c]) ? ZuvAlign::Right : ZuvAlign::Left);
        }
        ZuvPdfRowStyle head;
        head.widths = zuvPdfFittedWidths(groupWeights, groupMinima, pdf.contentWidth());
        head.alignments = alignments;
        head.size = kSize;
        head.inset = kInset;
        head.fill = QColor(224, 224, 224);
        ZuvPdfRowStyle body = head;
        body.fill.reset();
        pdf.startTable({{head, titles}}, body);
        QStringList cells;
        for (const QStringList& r : printedRows) {
            cells.clear();
            for (int c : group)
                cells << r.value(c);
            pdf.addRow(cells);
        }
        pdf.endTable();
    }
    return pdf.finish();
}

QString cenovnikExportPath(const QString& chosen, const QString& extension)
{
    const QString suffix = u'.' + extension;
    return chosen.endsWith(suffix, Qt::CaseInsensitive) ? chosen : chosen + suffix;
}

QString writeCenovnikExport(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

} // namespace zuv
