#pragma once

#include <QLabel>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zuv::zevaDetailUi {

// A PDF path chosen from a dropped or picked file list: the first one ending in ".pdf".
std::optional<QString> firstPdf(const QStringList& paths);

// The drop zone of the PDF choosers: takes the dropped files and hands them on.
class PdfDropZone : public QLabel
{
public:
    std::function<void(QStringList)> onDropped;
    PdfDropZone();

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent*) override;
    void dropEvent(QDropEvent* e) override;
};

} // namespace zuv::zevaDetailUi
