#pragma once

#include "platform/zuv_scoped_override.h"

// A received receipt on A4: its journal in a monospaced face with the QR code just above the
// receipt's closing line, through the system's print dialog. The same split places the QR code on
// screen.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QFont>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace zuv {

struct FiskReceiptQrParts
{
    QString beforeQr;
    QString afterQr;
};

inline constexpr char kFiskReceiptEndLine[] = "======== KRAJ FISKALNOG RAČUNA ========";

bool fiskIsReceiptEndLine(const QString& line);
// Split above the last closing line; without one, the whole text and an added closing line.
FiskReceiptQrParts fiskSplitReceiptForQr(const QString& text);
// The image bytes of a stored QR record (Base64, optionally a data URI); none when it is no image.
std::optional<QByteArray> fiskSourceQrBytes(const QString& record);
// The QR code of a link as a 440 px square image; throws AppError when it cannot be encoded.
QImage fiskQrImageFromUrl(const QString& link);
// Runs of 42 lines, the blocks that are never split across pages.
QStringList fiskReceiptTextBlocks(const QString& text);
// The printed document: A4, title, rule, the text before the QR code, the QR code, the rest.
QByteArray fiskReceiptPdf(const QString& qrRecord, const QString& link, const QString& text, const QString& title);
// The bundled monospaced face the receipts are shown and printed in.
QFont fiskMonospaceFont(qreal pointSize);
// "Fiskalni racun" for a blank title.
QString fiskPrintTitle(const QString& title);

// What prints a document: the system's print dialog for the named PDF. Tests put one that keeps
// the bytes, until the returned override goes.
class FiskPdfPrinter
{
public:
    using Printer = std::function<QCoro::Task<void>(QWidget* context, QByteArray pdf, QString documentName)>;
    static ZuvScopedOverride set(Printer printer);
    static QCoro::Task<void> print(QWidget* context, QByteArray pdf, QString documentName);
};

// Builds and prints; a failure is shown in "PDF / štampa nije uspela" while the screen is shown.
QCoro::Task<void> fiskPrintReceiptWithFeedback(QWidget* context, QString link, QString text, QString title, QString qrRecord = {});

} // namespace zuv
