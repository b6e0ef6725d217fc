#pragma once

// AlatiScanPage, "PDF skener dokumenata" of the tools window: pages from the scanner (SANE's
// scanimage, pages written as pictures into a private temporary folder) or pictures chosen on disk
// or found on the clipboard become one image PDF "SCAN_<time>.pdf" in the scanner's folder; for
// internal users the pictures go to the server's text recognition instead (a text PDF or a .doc).
// Below, the folder's saved documents with open, rename, print, e-mail and delete.

#include "tools/alati_ocr_document.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTimer;

namespace zuv {

// yyyy-MM-dd_HHmmss of the time.
QString alatiScanStamp(const QDateTime& time);
// dd.MM.yyyy HH:mm of the time.
QString alatiScanDateTime(const QDateTime& time);
// The path, trimmed, ends (in any case) with .jpg, .jpeg, .png, .bmp or .webp.
bool alatiIsSupportedImagePath(const QString& path);
// The plain text of an HTML .doc: styles and scripts dropped, breaks and block ends as line feeds,
// tags removed, the five references decoded in one pass, blank runs reduced, trimmed.
QString alatiHtmlDocToPlainText(const QString& html);

// One A4 page per picture found (18-point margins, the picture centred and fitted, proportions
// kept); JPEGs are embedded as they are, other pictures losslessly. Missing files are skipped.
struct AlatiImagePdf
{
    QByteArray pdf;
    int pages = 0;
};
// Throws AppError "Nema slika za PDF." without supported paths, "Nijedna izabrana slika nije
// pronađena." when none exists, and the decoding failure of a picture that cannot be read.
AlatiImagePdf alatiImagePdf(const QStringList& paths);
// A title in bold 14 points and the text in 11 points on A4 with 36-point margins (a .doc printed).
QByteArray alatiPrintableTextPdf(const QString& text, const QString& title);

class AlatiScanPage : public QWidget
{
    Q_OBJECT
public:
    struct SavedDocument
    {
        QString path;
        QString name;
        QString ext; // "PDF" or "DOC"
        QDateTime modified;
    };

    // `folder` empty: the scanner's folder in the user's documents.
    AlatiScanPage(QString serverUrl, QString authorization, QString userId, QString folder = {}, QWidget* parent = nullptr);
    ~AlatiScanPage() override;

    bool internalUser() const { return m_internal; }
    bool busy() const { return m_busy; }
    QString statusText() const { return m_statusText; }
    // The last transient message at the foot of the page.
    QString lastMessage() const { return m_lastMessage; }
    QList<SavedDocument> documents() const { return m_documents; }
    QString folder() const;

    void setOcr(bool on);
    void scan();
    void selectImagesFromFile();
    void loadDocuments();
    void openFolder();
    void openDocument(const QString& path);
    void renameDocument(const QString& path);
    void deleteDocument(const QString& path);
    void printDocument(const QString& path);
    void sendEmail(const QString& path);
    void sendToContainer(const QString& path);
    // At least one firm offered a shared-documents container when the page opened.
    bool containerAvailable() const { return m_containerAvailable; }

    // The scanner program looked up on PATH (tests put a stand-in first).
    static QString scannerProgram();

signals:
    void documentsLoaded();
    void containerChecked();
    void messageShown(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void redraw();
    void redrawList();
    static void showRowAsCurrent(QWidget* row, bool current);
    void setBusy(bool busy);
    void setStatus(const QString& text);
    void showMessage(const QString& text);
    AlatiOcrOptions ocrOptions() const;
    QString currentPath() const;

    QString m_serverUrl;
    QString m_authorization;
    bool m_internal = false;
    QString m_folder;

    bool m_ocr = false;
    bool m_cyrillic = false;
    bool m_convert = false;
    bool m_busy = false;
    bool m_containerAvailable = false;
    AlatiScanExportType m_export = AlatiScanExportType::Pdf;
    QString m_statusText;
    QString m_lastMessage;
    QList<SavedDocument> m_documents;

    QRadioButton* m_pdf = nullptr;
    QRadioButton* m_doc = nullptr;
    QLabel* m_docNote = nullptr;
    QCheckBox* m_ocrBox = nullptr;
    QWidget* m_scriptBox = nullptr;
    QRadioButton* m_latin = nullptr;
    QRadioButton* m_cyrillicChoice = nullptr;
    QCheckBox* m_convertBox = nullptr;
    QLabel* m_convertNote = nullptr;
    QPushButton* m_file = nullptr;
    QPushButton* m_scan = nullptr;
    QLabel* m_status = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_empty = nullptr;
    QLabel* m_message = nullptr;
    QTimer* m_messageTimer = nullptr;
};

} // namespace zuv
