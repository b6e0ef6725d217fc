/*
 * Turns a blank page in the rich-document editor into PDF bytes for the caller. The editor's PDF
 * builder and its save handler share zuvAttachmentPdf, so the question's lines and the size limit
 * hold for both. The save handler leaves the bytes in a shared slot, which is read once the editor
 * closes with a confirmation.
 */
#include "ui/help/zuv_attachment_editor.h"

#include "platform/app_error.h"
#include "ui/help/document/zuv_help_pdf.h"
#include "ui/help/zuv_help_editor.h"

namespace zuv {

namespace {

QStringList lines(const QVariantMap& question, const char* key)
{
    // A key the question lacks yields an empty list, not an error.
    QStringList out;
    for (const QVariant& line : question.value(QString::fromLatin1(key)).toList())
        out.append(line.toString());
    return out;
}

} // namespace

void zuvCheckAttachmentSize(const QByteArray& pdf)
{
    // The limit itself passes: 8,388,608 bytes are accepted, one more throws.
    if (pdf.size() > kZuvAttachmentLimit)
        throw AppError(QStringLiteral("Prilog mora biti PDF do 8 MB"));
}

QByteArray zuvAttachmentPdf(const ZuvDocValue& snapshot, const QVariantMap& question)
{
    ZuvHelpPdf::Options options;
    options.showTitle = false;
    options.header = lines(question, "header");
    options.recipientHeader = lines(question, "recipient");
    options.headerBold = true;
    options.footer = lines(question, "footer");
    QByteArray pdf = ZuvHelpPdf::build(snapshot, options);
    // Checked before the editor closes, so the user keeps the text and can shorten it.
    zuvCheckAttachmentSize(pdf);
    return pdf;
}

QCoro::Task<std::optional<QByteArray>> showZuvAttachmentEditor(QWidget* context, QVariantMap question)
{
    // Shared by this coroutine and the save handler, which moves into the editor with the
    // settings, so the slot lives as long as either holds it.
    auto result = std::make_shared<std::optional<QByteArray>>();
    ZuvHelpEditorSettings settings;
    settings.topic = ZuvHelpTopic(QStringLiteral("document.attachment"), QStringLiteral("Prilog eRačunu"));
    settings.source.open = [](ZuvHelpTopic topic) -> QCoro::Task<ZuvHelpRepository::Opened> {
        ZuvDocMap document;
        document.set(QStringLiteral("protocol"), 1);
        document.set(QStringLiteral("id"), topic.id());
        document.set(QStringLiteral("title"), QStringLiteral("Prilog eRačunu"));
        ZuvDocMap lineBreak;
        lineBreak.set(QStringLiteral("insert"), QStringLiteral("\n"));
        document.set(QStringLiteral("delta"), ZuvDocList{ZuvDocValue(lineBreak)});
        ZuvHelpRepository::Opened opened{ZuvDocValue(std::move(document)), std::nullopt};
        co_return opened;
    };
    settings.source.save = [](ZuvDocValue, std::optional<QString>) -> QCoro::Task<ZuvHelpRepository::Saved> {
        throw AppError(QStringLiteral("Prilog se ne čuva kao RTF ili Help dokument"));
        // Never reached, but it makes the lambda a coroutine: the error is then raised where the
        // task is awaited, not where save is called.
        co_return ZuvHelpRepository::Saved{};
    };
    settings.paged = true;
    settings.heightShare = 0.9;
    settings.title = QStringLiteral("Novi prilog eRačunu");
    settings.statusText = QStringLiteral("Dokument je privremen. Potvrdom se PDF dodaje među priloge eRačuna.");
    settings.pdfBuilder = [question](ZuvDocValue snapshot) { return zuvAttachmentPdf(snapshot, question); };
    // Builds before it assigns: an oversized PDF throws and leaves the slot as it was.
    settings.onSave = [question, result](ZuvDocValue snapshot) -> QCoro::Task<void> {
        *result = zuvAttachmentPdf(snapshot, question);
        co_return;
    };
    QCoro::Task<bool> editing = showZuvHelpEditor(context, std::move(settings));
    const bool confirmed = co_await std::move(editing);
    // Without a confirmation the slot is ignored, even if it was filled.
    std::optional<QByteArray> bytes = confirmed ? *result : std::nullopt;
    co_return bytes;
}

} // namespace zuv
