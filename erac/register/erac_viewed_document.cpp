/*
 * Turns a booked e-invoice into bytes with a title and a file name, ready for a viewer or for
 * saving. The choice list puts SEF's PDF at index 0 and the attachments after it, and the fetch
 * takes an index into that same list, so both need the attachments in the same order. Whatever
 * bytes arrive pass the PDF check before a document is returned.
 */
#include "erac/register/erac_viewed_document.h"

#include "erac/register/erac_repository.h"
#include "platform/app_error.h"

#include <algorithm>

namespace zuv {

QStringList eracDocumentChoices(const QList<EracAttachment>& attachments)
{
    QStringList choices{QStringLiteral("Račun sa SEF-a")};
    for (qsizetype i = 0; i < attachments.size(); ++i) {
        const QString name = attachments[i].name.trimmed();
        choices << QStringLiteral("Prilog %1").arg(i + 1) + (name.isEmpty() ? QString() : QStringLiteral(" — ") + name);
    }
    return choices;
}

QString eracDocumentFileName(const QString& name, const QString& fallback)
{
    // A name from an invoice never names a folder nor carries control characters.
    QString last = name;
    // Both separators count on every platform, and cut is negative only when neither occurs. A
    // name ending in one leaves nothing here and so ends as the fallback.
    const qsizetype cut = std::max(last.lastIndexOf(u'/'), last.lastIndexOf(u'\\'));
    if (cut >= 0)
        last = last.mid(cut + 1);
    QString clean;
    for (const QChar c : std::as_const(last))
        if (c.category() != QChar::Other_Control && c != u':')
            clean += c;
    clean = clean.trimmed();
    while (clean.startsWith(u'.'))
        clean.remove(0, 1);
    return clean.isEmpty() ? fallback : clean;
}

void eracRequirePdf(const QByteArray& bytes, const QString& fileName)
{
    // An attachment may be anything; only a PDF goes to the PDF viewer.
    if (!bytes.startsWith("%PDF"))
        throw AppError(QStringLiteral("dokument nije PDF (") + fileName + u')');
}

QCoro::Task<EracViewedDocument> eracFetchViewedDocument(AppSession session, EracRow row, QList<EracAttachment> attachments,
                                                        int choice, QString documentNumber)
{
    // The upper bound is inclusive because 0 is taken by SEF's PDF: with two attachments, 0, 1 and
    // 2 pass.
    if (choice < 0 || choice > attachments.size())
        throw AppError(QStringLiteral("nepoznat prilog eRačuna"));
    const EracRepository repository(std::move(session));
    EracViewedDocument document;
    if (choice == 0) {
        QCoro::Task<QByteArray> pdf = repository.pdfBytes(row);
        document.bytes = co_await std::move(pdf);
        document.title = QStringLiteral("PDF sa SEF-a — ") + documentNumber;
        document.fileName = eracDocumentFileName(documentNumber, QStringLiteral("eracun")) + QStringLiteral(".pdf");
    } else {
        const EracAttachment attachment = attachments.at(choice - 1);
        QCoro::Task<QByteArray> read = repository.attachmentBytes(row, attachment);
        document.bytes = co_await std::move(read);
        document.title = QStringLiteral("Prilog %1 — ").arg(choice) + documentNumber;
        document.fileName = eracDocumentFileName(attachment.name, QStringLiteral("prilog_%1.pdf").arg(choice));
    }
    // Needs fileName already set, since the error message quotes it. On failure the exception
    // leaves the coroutine and the fetched bytes are dropped.
    eracRequirePdf(document.bytes, document.fileName);
    co_return document;
}

} // namespace zuv
