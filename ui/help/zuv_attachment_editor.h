#pragma once

// A free-form e-invoice attachment written in the rich-document editor and given back as a PDF
// (the report host's question "attachment_editor" with its header, recipient and footer lines).

#include "ui/help/document/zuv_help_json.h"

#include <QByteArray>
#include <QVariantMap>
#include <optional>
#include <qcoro/qcorotask.h>

class QWidget;

namespace zuv {

// The host takes attachments up to this size.
constexpr qint64 kZuvAttachmentLimit = 8 * 1024 * 1024;

// The PDF of an attachment document with the question's lines; AppError "Prilog mora biti PDF do
// 8 MB" when it is larger than the host takes.
void zuvCheckAttachmentSize(const QByteArray& pdf);
QByteArray zuvAttachmentPdf(const ZuvDocValue& snapshot, const QVariantMap& question);

// The attachment's PDF bytes, or none when the user did not confirm.
QCoro::Task<std::optional<QByteArray>> showZuvAttachmentEditor(QWidget* context, QVariantMap question);

} // namespace zuv
