/*
 * Turns a receipt's text, link and stored QR record into an A4 PDF in memory and sends it to a
 * printer. The text is cut in two at its last closing line, each part is drawn in blocks of lines,
 * and the QR code goes between them. The finished bytes go to the function held in a shared slot
 * or, when that is empty, to the system dialog. Errors travel up as exceptions to the outermost
 * coroutine, which turns them into a message dialog.
 */
#include "fiscal/receipts_ui/fisk_receipt_print.h"

#include "legacy/layout/zuv_pdf_barcode.h"
#include "legacy/layout/zuv_pdf_face.h"
#include "platform/app_error.h"
#include "platform/zuv_awaited.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_printer.h"
#include "ui/desktop/zuv_separate_dialog.h"

#include <QBuffer>
#include <QDialog>
#include <QFile>
#include <QFontMetricsF>
#include <QImageReader>
#include <QLabel>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>

namespace zuv {

namespace {

// Leading blanks are kept, unlike with QString::trimmed, because they position the text in a
// monospaced receipt.
QString rightTrimmed(QString t)
{
    while (!t.isEmpty() && t.back().isSpace())
        t.chop(1);
    return t;
}

// Each font file is read from the resources once and then kept under its path. The path alone is
// the key, so bold matters only on the first load of a file. A file that cannot be opened throws
// before anything is stored, and the next call tries again.
const ZuvPdfFace& face(const char* file, bool bold)
{
    static QHash<QString, ZuvPdfFace> faces;
    const QString path = QStringLiteral(":/zuv/fisk/fonts/") + QString::fromLatin1(file);
    auto it = faces.find(path);
    if (it == faces.end()) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw AppError(QStringLiteral("Font nije pronađen: ") + QString::fromLatin1(file));
        it = faces.insert(path, ZuvPdfFace::fromBytes(f.readAll(), bold, false));
    }
    return *it;
}

// An empty function is the normal state and means the system dialog. FiskPdfPrinter::set swaps the
// content and print reads it.
FiskPdfPrinter::Printer& printerSlot()
{
    static FiskPdfPrinter::Printer printer;
    return printer;
}

// The system's print dialog; the document is drawn page by page onto what the user chose.
QCoro::Task<void> systemPrint(QWidget* context, QByteArray pdf, QString documentName)
{
    // The dialog gets only a raw pointer to this printer, so the printer is owned here for the
    // whole call.
    const std::unique_ptr<QPagedPaintDevice> printer = zuvNewPrinter(documentName, true);
    if (!printer)
        throw AppError(zuvPrintMissingMessage());
    // A heap dialog, deleted once even when its owner closes while it is open.
    QDialog* dialog = zuvNewPrintDialog(printer.get(), context);
    dialog->setWindowTitle(documentName);
    // Cancelling is not a failure: returning without an exception keeps the error message from
    // appearing.
    if (zuvExecSeparateDialog(dialog) != QDialog::Accepted)
        co_return;
    // To a PDF file the receipt stays the document it is, with its text; to paper page by page.
    if (!zuvPrintPdf(printer.get(), pdf))
        throw AppError(QStringLiteral("Dokument za štampu nije ispravan."));
}

} // namespace

bool fiskIsReceiptEndLine(const QString& line)
{
    // Upper case comes first, so only capital accented letters need replacing: "kraj fiskalnog
    // računa" becomes "KRAJ FISKALNOG RACUNA". The three words are then looked for separately,
    // which allows any order and any decoration around them.
    QString u = line.toUpper();
    u.replace(u'Č', u'C').replace(u'Ć', u'C').replace(u'Š', u'S').replace(u'Ž', u'Z').replace(QStringLiteral("Đ"), QStringLiteral("DJ"));
    return u.contains(u"KRAJ") && u.contains(u"FISKALNOG") && u.contains(u"RACUNA");
}

FiskReceiptQrParts fiskSplitReceiptForQr(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t = rightTrimmed(t);
    const QStringList lines = t.split(u'\n');
    // Searching from the end leaves an earlier closing line inside the first part. If the match is
    // the very first line, beforeQr is empty.
    for (qsizetype i = lines.size() - 1; i >= 0; --i)
        if (fiskIsReceiptEndLine(lines[i]))
            return {rightTrimmed(lines.mid(0, i).join(u'\n')), rightTrimmed(lines.mid(i).join(u'\n'))};
    return {t, QString::fromUtf8(kFiskReceiptEndLine)};
}

std::optional<QByteArray> fiskSourceQrBytes(const QString& record)
{
    QString r = record.trimmed();
    if (r.startsWith(QStringLiteral("data:"))) {
        // A data URI without a comma has no payload. It becomes empty text and is rejected by the
        // check below.
        const qsizetype comma = r.indexOf(u',');
        r = comma < 0 ? QString() : r.mid(comma + 1);
    }
    if (r.isEmpty())
        return std::nullopt;
    // By default the Qt decoder skips illegal characters and would make bytes out of arbitrary
    // text. The abort option turns such a record into none.
    const auto decoded = QByteArray::fromBase64Encoding(r.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    // The image is decoded only as a test. The caller gets the original bytes and has to load them
    // again.
    QImage image;
    if (!image.loadFromData(decoded.decoded))
        return std::nullopt;
    return decoded.decoded;
}

QImage fiskQrImageFromUrl(const QString& link)
{
    // The QR code of a 220 pt page with an 8 pt margin, rasterised at 144 dpi: a 440 px square.
    QImage image(440, 440, QImage::Format_RGB32);
    // A new QImage has undefined pixels, and the area around the code must be light for scanners
    // to find its edges.
    image.fill(Qt::white);
    QPainter painter(&image);
    const qreal scale = 2.0;
    // The code is 380 px wide, which leaves (440 - 380) / 2 = 30 px of white on each side.
    const qreal side = 190 * scale;
    zuvPaintBarcode(painter, QRectF((440 - side) / 2, (440 - side) / 2, side, side), ZuvBarcodeKind::Qr, link, false, ZuvPdfFace());
    return image;
}

QStringList fiskReceiptTextBlocks(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = t.split(u'\n');
    QStringList blocks;
    // For 100 lines the starts are 0, 42 and 84, and mid() shortens the last run to 16. Empty text
    // still gives one block with one empty line, because split() returns one empty part.
    for (qsizetype at = 0; at < lines.size(); at += 42)
        blocks.append(lines.mid(at, 42).join(u'\n'));
    return blocks;
}

QFont fiskMonospaceFont(qreal pointSize)
{
    // Showing a receipt must not fail over a font, so a load error falls back to a system
    // monospaced face. fiskReceiptPdf calls face() directly and lets the same error out.
    try {
        return face("NotoSansMono-Regular.ttf", false).font(pointSize);
    } catch (const std::exception&) {
        QFont f(QStringLiteral("monospace"));
        f.setStyleHint(QFont::Monospace);
        f.setPointSizeF(pointSize);
        return f;
    }
}

// Supplies the printed heading, the PDF's title and the document name, so a blank title prints as
// "Fiskalni racun.pdf".
QString fiskPrintTitle(const QString& title)
{
    const QString t = title.trimmed();
    return t.isEmpty() ? QStringLiteral("Fiskalni racun") : t;
}

QByteArray fiskReceiptPdf(const QString& qrRecord, const QString& link, const QString& text, const QString& title)
{
    const FiskReceiptQrParts parts = fiskSplitReceiptForQr(text);
    const QString url = link.trimmed();
    const std::optional<QByteArray> stored = fiskSourceQrBytes(qrRecord);
    const ZuvPdfFace& mono = face("NotoSansMono-Regular.ttf", false);
    const ZuvPdfFace& bold = face("NotoSans-Bold.ttf", true);

    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dpi one painter unit is one point, which lets all positions below be given in points
    // on a 595.28 by 841.89 sheet. The page margins are zero because the code keeps its own 28 pt
    // margin.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    writer.setTitle(fiskPrintTitle(title));
    writer.setCreator(QStringLiteral("ZUV WEB"));
    QPainter p(&writer);
    const qreal margin = 28;
    const qreal pageHeight = 841.89;
    const qreal width = 595.28 - 2 * margin;
    const qreal bottom = pageHeight - margin;
    qreal y = margin;
    // Starts a new page when the height no longer fits. The test y > margin stops a piece taller
    // than a page from leaving an empty page before it. With 785.89 pt between the margins, a
    // 42-line block fits as long as its line spacing is at most 18.7 pt.
    const auto room = [&](qreal height) {
        if (y + height > bottom && y > margin) {
            writer.newPage();
            y = margin;
        }
    };

    const QFont titleFont = bold.font(14);
    p.setFont(titleFont);
    // Measuring against the writer gives sizes at its 72 dpi, not at the screen's resolution.
    const QFontMetricsF tm(titleFont, &writer);
    p.drawText(QRectF(margin, y, width, tm.height()), Qt::AlignLeft | Qt::AlignTop, fiskPrintTitle(title));
    y += tm.height() + 10;
    p.setPen(QPen(Qt::black, 0.5));
    p.drawLine(QPointF(margin, y), QPointF(margin + width, y));
    y += 8;

    const QFont textFont = mono.font(8.5);
    const QFontMetricsF m(textFont, &writer);
    const auto drawBlocks = [&](const QString& part) {
        const QStringList blocks = fiskReceiptTextBlocks(part);
        for (qsizetype i = 0; i < blocks.size(); ++i) {
            const QStringList lines = blocks[i].split(u'\n');
            const qreal height = lines.size() * m.lineSpacing();
            // Must come before the baseline is computed, since it may move y to the top of a new
            // page.
            room(height);
            p.setFont(textFont);
            // drawText at a point takes the baseline, not the top of the line, so the ascent is
            // added once.
            qreal line = y + m.ascent();
            for (const QString& l : lines) {
                p.drawText(QPointF(margin, line), l);
                line += m.lineSpacing();
            }
            y += height;
            if (i + 1 < blocks.size())
                y += 2;
        }
    };
    drawBlocks(parts.beforeQr);
    const qreal qr = 150;
    // A stored picture wins over the link. With neither, no space is taken and the closing part
    // follows the text directly.
    if (stored || !url.isEmpty()) {
        y += 10;
        room(qr);
        const QRectF square(margin, y, qr, qr);
        QImage image;
        if (stored)
            image.loadFromData(*stored);
        if (!image.isNull()) {
            // Keeps the picture's proportions inside the 150 pt square: 200 by 100 px becomes 150
            // by 75 pt, centred with 37.5 pt free above and below.
            const QSizeF fitted = QSizeF(image.size()).scaled(square.size(), Qt::KeepAspectRatio);
            p.drawImage(QRectF(square.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), image);
        } else {
            zuvPaintBarcode(p, square, ZuvBarcodeKind::Qr, url, false, ZuvPdfFace());
        }
        y += qr + 10;
    }
    drawBlocks(parts.afterQr);
    // Ending the painter makes the writer finish the file, so this must happen before the buffer
    // is closed and the bytes are returned.
    p.end();
    buffer.close();
    return pdf;
}

ZuvScopedOverride FiskPdfPrinter::set(Printer printer)
{
    return ZuvScopedOverride::replace(printerSlot(), std::move(printer));
}

QCoro::Task<void> FiskPdfPrinter::print(QWidget* context, QByteArray pdf, QString documentName)
{
    const FiskPdfPrinter::Printer& printer = printerSlot();
    if (printer) {
        QCoro::Task<void> printing = printer(context, std::move(pdf), std::move(documentName));
        co_await printing;
    } else {
        co_await systemPrint(context, std::move(pdf), std::move(documentName));
    }

}

// The arguments are taken by value because the coroutine can outlive the caller's own strings
// while it waits.
QCoro::Task<void> fiskPrintReceiptWithFeedback(QWidget* context, QString link, QString text, QString title, QString qrRecord)
{
    // The widget may be destroyed while printing is suspended, so only this guard is consulted
    // afterwards.
    QPointer<QWidget> guard(context);
    QString failure;
    try {
        const QByteArray pdf = fiskReceiptPdf(qrRecord, link, text, title);
        const QString documentName = fiskPrintTitle(title) + QStringLiteral(".pdf");
        co_await FiskPdfPrinter::print(context, pdf, documentName);

        co_return;
    } catch (const std::exception& e) {
        // C++ does not allow co_await inside a catch block, so the message is carried out in a
        // string and the dialog is shown after it.
        failure = zuvErrorText(e);
    }
    if (!guard || !guard->isVisible())
        co_return;
    // The message is captured by value, so the builder does not depend on this coroutine's
    // variables. Awaiting the result below keeps the task unfinished until the dialog gives one.
    QPointer<ZuvDialogSurface> surface = showZuvDialog(guard, [failure](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setTitle(QStringLiteral("PDF / štampa nije uspela"));
        auto* text = new QLabel(failure);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setMinimumWidth(560);
        dialog->setContent(text);
        dialog->setKeyboardActions(true);
        dialog->addCloseAction(QStringLiteral("U redu"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        return dialog;
    });
    co_await zuvDialogResult(surface);
}

} // namespace zuv
