/*
 * Turns a list of messages into a PDF report with a heading per message and a small table per
 * document. Messages without a document are left out of the list but still counted in the header.
 * The layout runs twice over the same data, because the footer shows the total number of pages,
 * which is known only after a full pass. Texts of open length are cut into pieces before they
 * become paragraphs. The asynchronous entry runs the same function on a pool thread.
 */
#include "mail/email_reading_report.h"

#include "app/export/zuv_export_font.h"
#include "app/export/zuv_pdf_table_writer.h"
#include "mail/email_error_text.h"
#include "mail/email_fiscal_links.h"
#include "mail/email_messages.h"
#include "platform/zuv_awaited.h"

#include <QtConcurrent/QtConcurrentRun>

namespace zuv::mail {

namespace {

constexpr qreal kMargin = 28;
constexpr qreal kParagraphSpace = 14.17;
// The page header ends 8 points under its last line; the report wants 12 there.
constexpr qreal kBelowHeader = 4;
constexpr qreal kAfterMessage = 12;

// A missing key gives an empty text, so callers need no check of their own.
QString text(const QVariantMap& row, const char* key) { return row.value(QLatin1StringView(key)).toString(); }

// The recognised kind wins; without one the candidate kind decides, where "FISK" means a receipt
// link and everything else a possible statement. Bank name and receipt type are appended even when
// empty, which leaves only blanks.
QString kindText(const QVariantMap& item)
{
    QString kind = emailKind(item.value(QStringLiteral("kind")));
    if (kind.isEmpty())
        kind = text(item, "candidate_kind") == u"FISK" ? QStringLiteral("FISK — link") : QStringLiteral("Kandidat za izvod");
    return kind + u' ' + text(item, "bank_name") + u' ' + text(item, "fiscal_type");
}

// Runs once for counting and once for the result, so it must draw the same for the same input. All
// messages are passed just for their number; only the listed ones are drawn.
void write(ZuvPdfTableWriter& pdf, const QList<QVariantMap>& messages, const QList<QVariantMap>& listed, const QString& period)
{
    pdf.startSection({{QStringLiteral("Email — izveštaj obrade dokumenata"), 16, true},
                      {QStringLiteral("Period: %1 · Poruka: %2 · Sa dokumentima/kandidatima: %3").arg(period).arg(messages.size()).arg(listed.size()), 9}});
    if (listed.isEmpty()) {
        pdf.addText(QStringLiteral("Nema prepoznatih dokumenata ni utvrđenih kandidata za izvod/fiskalni račun."), 10, kBelowHeader);
        return;
    }
    const qreal w = pdf.contentWidth();
    ZuvPdfRowStyle header;
    header.widths = zuvPdfScaledWidths({3, 2.4, 1, 1.6}, w);
    header.bold = true;
    header.size = 8;
    header.fill = QColor(0xEE, 0xEE, 0xEE);
    // Copied from the header row so that the column widths and the text size of both stay equal.
    ZuvPdfRowStyle body = header;
    body.bold = false;
    body.fill.reset();
    // The space above the next paragraph: 4 points under the page header, 12 after a message, and
    // 0 between the pieces of one heading, so that a cut heading still reads as one text.
    qreal before = kBelowHeader;
    for (const QVariantMap& message : listed) {
        const QString heading = emailDisplayDate(text(message, "received_at")) + QStringLiteral(" · ") + text(message, "sender") + u'\n'
                                + text(message, "subject");
        for (const QString& piece : emailReportChunks(heading)) {
            pdf.addParagraph(piece, 10, before, kParagraphSpace, true);
            before = 0;
        }
        for (const QVariantMap& item : emailReportDocuments(message)) {
            // Each document gets a table of its own with the column titles repeated, because its
            // details follow as paragraphs under the table and not as a cell.
            pdf.startTable({{header, {QStringLiteral("Dokument / prilog"), QStringLiteral("Vrsta / banka"), QStringLiteral("Firma"),
                                      QStringLiteral("Rezultat")}}},
                           body);
            pdf.addRow({text(item, "document_number") + u' ' + text(item, "filename"), kindText(item), text(item, "firm_id"),
                        emailStatus(item.value(QStringLiteral("status")))});
            pdf.endTable();
            const QString below = emailFiscalContext(item) + u'\n' + emailErrorText(text(item, "detail"));
            for (const QString& piece : emailReportChunks(below))
                pdf.addParagraph(piece, 9, 0, kParagraphSpace);
        }
        before = kAfterMessage;
    }
}

} // namespace

// A message without children gives an empty list, and that is how the report decides to leave it
// out.
QList<QVariantMap> emailReportDocuments(const QVariantMap& message)
{
    QList<QVariantMap> out;
    for (const QVariant& child : message.value(QStringLiteral("children")).toList()) {
        const QVariantMap item = child.toMap();
        if (item.value(QStringLiteral("is_document")).toInt() == 1 && text(item, "candidate_kind") != u"COMPANION")
            out.append(item);
    }
    return out;
}

QStringList emailReportChunks(const QString& value)
{
    QStringList pieces;
    QString rest = value;
    while (rest.size() > 1200) {
        // The search goes backwards from index 1200. Without a blank it gives -1, which falls
        // under 600 and leads to a hard cut at 1200, so each cut takes at least 600 characters and
        // the loop ends. The blank stays at the start of the next piece and no character is lost:
        // 3000 characters with one blank at 900 give pieces of 900, 1200 and 900.
        qsizetype cut = rest.lastIndexOf(u' ', 1200);
        if (cut < 600)
            cut = 1200;
        pieces.append(rest.left(cut));
        rest = rest.mid(cut);
    }
    if (!rest.isEmpty())
        pieces.append(rest);
    return pieces;
}

QByteArray emailReadingReport(const QList<QVariantMap>& messages, const QString& period)
{
    QList<QVariantMap> listed;
    for (const QVariantMap& message : messages)
        if (!emailReportDocuments(message).isEmpty())
            listed.append(message);
    const auto [regular, bold] = zuvNotoSansFaces();
    // Both passes get their writer from here, so that font, margins and title agree and the pages
    // break at the same places.
    const auto make = [&] {
        auto pdf = std::make_unique<ZuvPdfTableWriter>(regular, zuvA4Portrait(), kMargin, 9);
        pdf->setBoldFace(bold);
        pdf->setDocumentTitle(QStringLiteral("Email — izveštaj obrade dokumenata"));
        return pdf;
    };
    // Written once to count the pages, then with "N / M" in every footer.
    int total = 0;
    {
        auto counting = make();
        write(*counting, messages, listed, period);
        // The counting pass has no footer, as its total is not known yet; its bytes are dropped
        // and only the page count is kept.
        counting->finish();
        total = counting->pageCount();
    }
    auto pdf = make();
    pdf->setFooter([total](int page) { return QStringLiteral("%1 / %2").arg(page).arg(total); });
    write(*pdf, messages, listed, period);
    return pdf->finish();
}

QCoro::Task<QByteArray> buildEmailReadingReport(QList<QVariantMap> messages, QString period)
{
    // The lambda holds copies of both arguments, so the pool thread does not depend on the
    // caller's data.
    QCoro::Task<QByteArray> building = zuvAwaited(QtConcurrent::run([messages, period] { return emailReadingReport(messages, period); }));
    co_return co_await std::move(building);
}

} // namespace zuv::mail
