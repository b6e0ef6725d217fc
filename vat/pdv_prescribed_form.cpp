/*
 * Fills the constant schema of one form kind with a saved return's values and prints the result as
 * a PDF. The constructor indexes the saved rows by position; value() looks a schema row's cell up
 * there, display() turns it into text, and pdvPrescribedPdf() sets that text block by block. The
 * schema decides what is printed: a saved row whose position no schema row names does not appear.
 * pdvReturnIdentity() prepares the header texts from the record, under the keys that
 * identityLines() and the PDF ask for, so a renamed key must change on both sides.
 */
#include "vat/pdv_prescribed_form.h"

#include "app/export/zuv_pdf_table_writer.h"
#include "fiscal/sales_money/fiscal_sales_money.h"
#include "platform/zuv_date_display.h"
#include "vat/pdv_sef_records.h"

#include <QFile>

namespace zuv {

namespace {

const char* const kFootnote = "¹) Код промета уз накнаду за који постоји обавеза обрачунавања ПДВ, износ накнаде исказује се без ПДВ.";

} // namespace

PdvPrescribedForm::PdvPrescribedForm(QString kind, const QList<ZuvJsonMap>& rows, QHash<QString, QString> identity)
    : m_kind(std::move(kind))
    , m_identity(std::move(identity))
{
    // The key is the plain position, such as "6b.1", not the printed "6б.1". A row whose POS is
    // spelled otherwise raises no error here; its cells just stay blank.
    for (const ZuvJsonMap& r : rows)
        m_values.insert(pdvValueText(r.find(QStringLiteral("POS"))), r);
}

QList<PdvFormRow> PdvPrescribedForm::positions() const
{
    QList<PdvFormRow> out;
    for (const PdvFormBlock& b : schema().blocks)
        out += b.rows;
    return out;
}

// An unknown position, a column absent from its row and a JSON null all give nullptr, while a
// stored 0 counts as a value. The caller does not own the pointer and must not keep it longer than
// the form.
const ZuvJsonValue* PdvPrescribedForm::value(const PdvFormRow& row, const QString& column) const
{
    const auto it = m_values.constFind(row.position);
    if (it == m_values.constEnd())
        return nullptr;
    const ZuvJsonValue* v = it->find(column);
    return v && !v->isNull() ? v : nullptr;
}

QString PdvPrescribedForm::display(const PdvFormRow& row, const QString& column) const
{
    const ZuvJsonValue* v = value(row, column);
    return v ? salesDisplayMoney(pdvValueText(v)) : QString();
}

// For PPP the order matters: pdvPrescribedPdf() takes lines[0] and lines[4] as its section
// headings, so a line added or removed before them puts the wrong text there. P2 falls through to
// an empty list.
QStringList PdvPrescribedForm::identityLines() const
{
    if (m_kind == u"PPP")
        return {QString::fromUtf8("I. ПОДАЦИ О ПРЕЛИМИНАРНОЈ ПОРЕСКОЈ ПРИЈАВИ"),
                QString::fromUtf8("1.1 Порески период: ") + identity(QStringLiteral("period")),
                QString::fromUtf8("1.2 Идентификациони број прелиминарне пореске пријаве: ") + identity(QStringLiteral("id")),
                QString::fromUtf8("1.3 Датум сачињавања: ") + identity(QStringLiteral("created")),
                QString::fromUtf8("II. ПОДАЦИ О ОБВЕЗНИКУ ПДВ ЗА КОЈЕГ СЕ САЧИЊАВА ПРЕЛИМИНАРНА ПОРЕСКА ПРИЈАВА"),
                QString::fromUtf8("2.1 ПИБ/ЈМБГ/ЕБС: ") + identity(QStringLiteral("taxId")),
                QString::fromUtf8("2.2 Назив/име и презиме и адреса: ") + identity(QStringLiteral("company"))};
    if (m_kind == u"P1")
        return {QString::fromUtf8("Датум података: ") + identity(QStringLiteral("dataDate"))};
    return {};
}

QHash<QString, QString> pdvReturnIdentity(const ZuvJsonMap& record, const QString& id)
{
    const auto date = [&](const char* key) { return zuvD2c(QVariant(pdvValueText(pdvField(record, QLatin1String(key))))); };
    // The record's own DataDate comes first; when it gives nothing, the one inside Appendix1 is
    // used. isMap() is tested before map(), since the saved value may be of another type.
    QString data = date("DataDate");
    if (data.isEmpty())
        if (const std::optional<ZuvJsonValue> a1 = pdvSavedValue(record, {QStringLiteral("Appendix1")}); a1 && a1->isMap())
            data = zuvD2c(QVariant(pdvValueText(pdvField(a1->map(), QStringLiteral("DataDate")))));
    // The id is the caller's and not read from the record. The period keeps its dash even when
    // both dates are empty.
    return {{QStringLiteral("id"), id},
            {QStringLiteral("taxId"), pdvValueText(pdvField(record, QStringLiteral("TaxId")))},
            {QStringLiteral("company"), pdvValueText(pdvField(record, QStringLiteral("CompanyDetails")))},
            {QStringLiteral("period"), date("VatPeriodStart") + QString::fromUtf8(" — ") + date("VatPeriodEnd")},
            {QStringLiteral("created"), date("CreationDate")},
            {QStringLiteral("dataDate"), data}};
}

QByteArray pdvPrescribedPdf(const PdvPrescribedForm& form)
{
    // An unknown kind, such as "PP", throws AppError here, before a font is read.
    const PdvFormSchema& schema = form.schema();
    const auto font = [](const char* name) {
        QFile f(QStringLiteral(":/zuv/fonts/") + QLatin1String(name));
        if (!f.open(QIODevice::ReadOnly))
            throw AppError(QStringLiteral("Font ") + QLatin1String(name) + QStringLiteral(" nije dostupan."));
        return f.readAll();
    };
    const ZuvPdfFace regular = ZuvPdfFace::fromBytes(font("DejaVuSerif.ttf"), false, false);
    const ZuvPdfFace bold = ZuvPdfFace::fromBytes(font("DejaVuSerif-Bold.ttf"), true, false);
    // A4 in points: 210 mm / 25.4 * 72 = 595.2756 and 297 mm / 25.4 * 72 = 841.8898.
    const QSizeF page(595.2756, 841.8898);
    constexpr qreal margin = 26;
    const QColor shade(224, 224, 224);
    const QString id = form.identity(QStringLiteral("id"));
    const bool p2 = form.kind() == u"P2";
    const auto make = [&] {
        auto writer = std::make_unique<ZuvPdfTableWriter>(regular, page, margin, 7);
        writer->setBoldFace(bold);
        writer->setDocumentTitle(schema.name);
        return writer;
    };
    // Draws on whatever writer it is handed and keeps nothing between calls, so running it again
    // on a new writer from make gives the same form.
    const auto write = [&](ZuvPdfTableWriter& w) {
        const qreal width = w.contentWidth();
        // Weights are shares of the content width; the lists below each add up to 100, so a column
        // made wider needs another made narrower.
        const auto scaled = [&](QList<qreal> weights) { return zuvPdfScaledWidths(weights, width); };
        w.startSection({});
        // The ministry at the left end of the first line, the form's name at the right end.
        w.addColumns({p2 ? QString() : QString::fromUtf8("МИНИСТАРСТВО ФИНАНСИЈА"), schema.name}, {ZuvAlign::Left, ZuvAlign::Right}, 10, 0, 0, true);
        // The first title line is recognised by its text, so a later line with the same words
        // would get the 18 as well.
        for (const QString& line : schema.title.split(u'\n'))
            w.addText(line, 13, line == schema.title.section(u'\n', 0, 0) ? 18 : 0, 0, true, ZuvAlign::Center);
        w.addText(QString(), 2, 0, 18);
        ZuvPdfRowStyle cell;
        cell.size = 8;
        cell.inset = 3;
        cell.shrinkRight = true;
        // PPP sets its identity as two tables and takes just the headings from identityLines().
        // The labels 1.1 to 2.2 are written out again here, so a change of wording belongs in both
        // places.
        if (form.kind() == u"PPP") {
            const QStringList lines = form.identityLines();
            w.addText(lines[0], 9, 0, 6, true);
            ZuvPdfRowStyle head = cell;
            head.widths = scaled({44, 29, 27});
            head.bold = true;
            ZuvPdfRowStyle body = cell;
            body.widths = head.widths;
            w.startTable({{head,
                           {QString::fromUtf8("1.1 Порески период"), QString::fromUtf8("1.2 Идентификациони број прелиминарне пореске пријаве"),
                            QString::fromUtf8("1.3 Датум сачињавања")}}},
                         body);
            w.addRow({form.identity(QStringLiteral("period")), id, form.identity(QStringLiteral("created"))});
            w.endTable();
            w.addText(lines[4], 9, 10, 6, true);
            ZuvPdfRowStyle pair = cell;
            pair.widths = scaled({36, 64});
            pair.cellFills = {shade, std::nullopt};
            w.startTable({}, pair);
            w.addRow({QString::fromUtf8("2.1 ПИБ/ЈМБГ/ЕБС"), form.identity(QStringLiteral("taxId"))});
            w.addRow({QString::fromUtf8("2.2 Назив/име и презиме и адреса"), form.identity(QStringLiteral("company"))});
            w.endTable();
        } else {
            for (const QString& line : form.identityLines())
                w.addText(line, 9);
        }
        for (const PdvFormBlock& b : schema.blocks) {
            if (b.heading) {
                w.addText(b.title, 9, 10, 10, true);
                continue;
            }
            w.addText(QString(), 1, 7, 0);
            ZuvPdfRowStyle head = cell;
            head.bold = true;
            ZuvPdfRowStyle body = cell;
            QList<std::pair<ZuvPdfRowStyle, QStringList>> header;
            // A block whose single row has no printed number needs no body: the row loop below is
            // skipped, and an amount block outside P2 shows the amount in a second header line.
            const bool inHeader = b.rows.size() == 1 && b.rows.first().printed.isEmpty();
            if (b.rates) {
                // Number, label, then base and VAT for two rates: 6+52+10+11+10+11 = 100. The
                // header's spans of 2+2+2 cover the same six columns, so widths, spans and cells
                // must change together.
                body.widths = scaled({6, 52, 10, 11, 10, 11});
                body.alignments = {ZuvAlign::Left, ZuvAlign::Left, ZuvAlign::Right, ZuvAlign::Right, ZuvAlign::Right, ZuvAlign::Right};
                head.widths = body.widths;
                header = zuvPdfTwoLevelHeader(head, {{b.title, 2}, {QString::fromUtf8("Општа стопа"), 2}, {QString::fromUtf8("Посебна стопа"), 2}},
                                              {QString(), QString(), QString::fromUtf8("Основица"), QString::fromUtf8("ПДВ"),
                                               QString::fromUtf8("Основица"), QString::fromUtf8("ПДВ")});
            } else {
                body.widths = p2 ? scaled({6, 68, 26}) : scaled({6, 73, 21});
                body.alignments = {ZuvAlign::Left, ZuvAlign::Left, ZuvAlign::Right};
                // Number and label share one header cell, so its width is their sum, 6+73 = 79
                // beside 21, and the amount column lines up with the body's.
                head.widths = p2 ? scaled({74, 26}) : scaled({79, 21});
                if (p2) {
                    // P2 titles the number and the label separately, so its header takes the
                    // body's three widths.
                    head.widths = body.widths;
                    header = {{head, {QString::fromUtf8("Ред. број"), QString::fromUtf8("Врста добра, односно услуге"), b.amountTitle}}};
                } else {
                    header = {{head, {b.title, b.amountTitle}}};
                    if (inHeader) {
                        ZuvPdfRowStyle amount = head;
                        amount.bold = false;
                        amount.alignments = {ZuvAlign::Left, ZuvAlign::Right};
                        header.append({amount, {QString(), form.display(b.rows.first(), QStringLiteral("AMOUNT"))}});
                    }
                }
            }
            w.startTable(header, body);
            if (!inHeader)
                for (const PdvFormRow& r : b.rows) {
                    ZuvPdfRowStyle style = body;
                    style.bold = r.bold;
                    QStringList cells{r.printed, r.label};
                    // The order must match the rate header: base and VAT at the general rate, then
                    // base and VAT at the special one.
                    const QStringList columns = b.rates ? QStringList{"O20", "P20", "O10", "P10"} : QStringList{"AMOUNT"};
                    style.cellFills = {std::nullopt, std::nullopt};
                    for (const QString& c : columns) {
                        cells.append(form.display(r, c));
                        // Fills run in step with the cells, one each. Position 1.3 disables P20
                        // and P10, so its fourth and sixth cells are shaded; shading does not hold
                        // back a stored value.
                        style.cellFills.append(r.disabled.contains(c) ? std::optional<QColor>(shade) : std::nullopt);
                    }
                    w.addRow(cells, style);
                }
            w.endTable();
        }
        if (p2)
            w.addText(QString::fromUtf8(kFootnote), 8, 5, 0);
    };
    // The label needs the number of pages, known once the form is laid out; the second page of
    // three for return 1017 reads "1017 · 2 / 3".
    return ZuvPdfTableWriter::withPageTotal(make, write, [id](int pageNumber, int total) {
        return id + QStringLiteral(" · ") + QString::number(pageNumber) + QStringLiteral(" / ") + QString::number(total);
    });
}

} // namespace zuv
