#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

class QWidget;

namespace zuv {

// The "UBL / XML" preview inside the program: the document's lines as text, the local path above
// them, "Sačuvaj" writing the bytes where the user chooses and "Zatvori". Shown by the e-invoice
// detail and by any e-document screen that has no outside program for XML.
struct EracXmlPreview
{
    QByteArray bytes;
    // The lines to show (EracDetailDialog::xmlPreviewLines); the whole text when empty.
    QString text;
    // The local file's path or what stands for it; a note that none is known when empty.
    QString pathLine;
    QString suggestedName;
    // Where "Sačuvaj" writes; the platform's save chooser when unset.
    std::function<QString(QWidget* context, const QString& suggestedName, const QString& filter)> saveLocation;
};

QCoro::Task<void> showEracXmlPreview(QWidget* context, EracXmlPreview preview);

} // namespace zuv
