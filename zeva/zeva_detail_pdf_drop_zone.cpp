/*
 * A label that takes dragged files, changes its hint while they hover, and passes their paths to
 * onDropped, with firstPdf() to pick the PDF among them.
 */
#include "zeva/zeva_detail_pdf_drop_zone.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace zuv::zevaDetailUi {

std::optional<QString> firstPdf(const QStringList& paths)
{
    for (const QString& p : paths) {
        if (p.trimmed().endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
            return p.trimmed();
    }
    return std::nullopt;
}

PdfDropZone::PdfDropZone()
    : QLabel(QStringLiteral("Prevucite PDF prilog ovde"))
{
    setAcceptDrops(true);
    setAlignment(Qt::AlignCenter);
    setFixedHeight(110);
    setStyleSheet(QStringLiteral("background: white; border: 1px solid #9e9e9e;"));
}

void PdfDropZone::dragEnterEvent(QDragEnterEvent* e)
{
    // Without acceptance here Qt sends this widget no drop, so dragged plain text never reaches
    // dropEvent().
    if (e->mimeData()->hasUrls()) {
        setText(QStringLiteral("Pustite PDF ovde"));
        e->acceptProposedAction();
    }
}

void PdfDropZone::dragLeaveEvent(QDragLeaveEvent*)
{
    setText(QStringLiteral("Prevucite PDF prilog ovde"));
}

void PdfDropZone::dropEvent(QDropEvent* e)
{
    setText(QStringLiteral("Prevucite PDF prilog ovde"));
    QStringList paths;
    // A URL that is no local file gives an empty path, which firstPdf() passes over.
    for (const QUrl& u : e->mimeData()->urls())
        paths.append(u.toLocalFile());
    if (onDropped)
        onDropped(paths);
    e->acceptProposedAction();
}

} // namespace zuv::zevaDetailUi
