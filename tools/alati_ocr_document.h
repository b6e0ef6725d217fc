#pragma once

// The scanner's text recognition of pictures through the server and the document it saves: each
// picture sent in turn to the server's routes until one answers, its text (or a notice in its
// place), the optional Latin–Cyrillic conversion, then "OCR_<time>.pdf" (Noto Sans text, a
// section per page) or "OCR_<time>.doc" in the scanner's folder, never over an earlier result.
//
//   AlatiOcrOptions o{session.masterServerUrl, session.token, false, true, AlatiScanExportType::Pdf};
//   const QString saved = co_await alatiProcessOcrImages(paths, "fajla", o, status);

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>

namespace zuv {

enum class AlatiScanExportType { Pdf, Doc };

struct AlatiOcrOptions
{
    QString serverUrl;
    QString authorization;
    bool cyrillicSource = false;
    bool convertScript = false;
    AlatiScanExportType exportType = AlatiScanExportType::Pdf;
    // Where the document goes; the scanner's folder in the documents when empty.
    QString folder;
};

// Documents/ZUVWEB/Alati/Skener, made when missing.
QString alatiScannerFolder();

// A picture's path as the scanner, a file list or the clipboard gives it: trimmed, a file URL made
// a local path, quotes dropped.
QString alatiCleanPath(const QString& text);
// "<prefix><yyyy-MM-dd_HHmmss>.<extension>" in the folder, "_2", "_3" … added when taken: an earlier
// file of the same second is never replaced. The written file's path; AppError when it cannot be
// written.
QString alatiWriteNewDocument(const QString& folder, const QString& prefix, const QString& extension, const QByteArray& bytes);

// One picture's text from the server, or the notice that takes its place.
QCoro::Task<QString> alatiRecognizeTextViaApi(QString file, int page, AlatiOcrOptions options, std::function<void(QString)> status = {});
// The pictures' texts in order (a missing picture gets its notice), converted when asked;
// `recognized` counts the pages the server read.
QCoro::Task<QStringList> alatiRecognizeText(QStringList paths, AlatiOcrOptions options, std::function<void(QString)> status = {},
                                            int* recognized = nullptr);

// A4 portrait, 36-point margins, Noto Sans 11 points, each page text on pages of its own.
QByteArray alatiOcrTextPdf(const QStringList& pages);

// At most ten pictures recognised and saved; the saved file's path. Throws AppError "Nema slika
// za OCR." without pictures, "Tekst nije prepoznat ni na jednoj strani." with every page's notice
// when no page was read (nothing is saved then), and the write's failure.
QCoro::Task<QString> alatiProcessOcrImages(QStringList paths, QString sourceWord, AlatiOcrOptions options,
                                           std::function<void(QString)> status = {});

} // namespace zuv
