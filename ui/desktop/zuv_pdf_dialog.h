#pragma once

#include "ui/desktop/zuv_desktop_session.h"

#include <QByteArray>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QPagedPaintDevice;
class QPushButton;

namespace zuv {

class ZuvPdfZoomViewer;
class ZuvWorkspaceScope;

// Prints a PDF document to the printer the user chose (ui/desktop/zuv_printer.h): to a PDF file as
// the document itself (its text stays text), to paper page by page; false when it could not be
// written or read.
bool zuvPrintPdf(QPagedPaintDevice* printer, const QByteArray& pdf);

// Prints a PDF document through the platform's print dialog, the job named `documentName` and A4
// proposed (in landscape when asked); a window whose ZuvServices hold a ZuvPdfDevices printer (a
// test's) prints there without asking. False when the user cancelled the dialog; AppError when
// there is no printing or the document could not be printed.
bool zuvPrintPdfDocument(QWidget* context, const QByteArray& pdf, const QString& documentName, bool landscape);

struct ZuvPdfPageOptions
{
    bool allowShare = true;
    QString closeLabel;
    bool compactToolbar = false;
    // The recipient, asked when the e-mail action runs; else suggestedEmail.
    std::function<QString()> emailRecipient;
    QString emailSubject;
    bool embedded = false;
    QString suggestedEmail;
    // False where the host draws print and save itself: the page shows no toolbar of its own,
    // while its keys (Ctrl+P, Escape) still work.
    bool toolbar = true;
};

// The PDF viewer page: a toolbar (print, e-mail, save, close) above the zoom viewer. Ctrl+P (or
// Alt+P) prints and Escape closes the page the way a back action does.
class ZuvPdfPage : public QWidget
{
    Q_OBJECT

public:
    ZuvPdfPage(QByteArray pdf, QString fileName, std::optional<ZuvDesktopSession> session, QString title,
               ZuvPdfPageOptions options, QWidget* parent = nullptr);
    ~ZuvPdfPage() override;

    ZuvPdfZoomViewer* viewer() const { return m_viewer; }
    QString fileName() const { return m_fileName; }
    QString title() const { return m_title; }
    // The short message at the bottom of the page, empty when none is shown.
    QString notice() const;
    QPushButton* action(const QString& name) const;

    // Prints every page to the printer; false when the document could not be read.
    bool printTo(QPagedPaintDevice* printer);
    void print();
    void save();
    void email();
    void close();

    QSize sizeHint() const override;
    // The page takes the size its host gives it; the toolbar that wraps grows inside it, never
    // asking the host for a height of its own.
    bool hasHeightForWidth() const override { return false; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showNotice(const QString& text);
    bool isCurrent() const;

    QByteArray m_pdf;
    QString m_fileName;
    std::optional<ZuvDesktopSession> m_session;
    QString m_title;
    ZuvPdfPageOptions m_options;
    ZuvPdfZoomViewer* m_viewer = nullptr;
    QLabel* m_notice = nullptr;
    bool m_printing = false;
};

struct ZuvPdfOpenOptions
{
    QString closeLabel;
    bool documentStyle = false;
    std::function<QString()> emailRecipient;
    bool forceInline = false;
    std::function<void()> onDetached;
    ZuvWorkspaceScope* ownerWorkspace = nullptr;
    std::optional<ZuvDesktopSession> session;
    QString suggestedEmail;
    bool waitUntilClosed = false;
};

// Shows a PDF: in a separate window when the operator prefers detached previews (and this process
// can open one), as an inner window of the desktop when the caller lives there, else as a
// parent-anchored dialog.
class ZuvPdfDialog
{
public:
    // Throws AppError("PDF dokument je prazan.") for empty bytes, before anything is shown.
    static QCoro::Task<void> open(QByteArray pdf, QWidget* context, QString fileName, QString title,
                                  ZuvPdfOpenOptions options = {});
    // A name fit for a saved file, a mail attachment and the archive: no control characters, none of
    // the characters paths cannot hold, ending in ".pdf"; "dokument.pdf" when nothing is left.
    static QString safeFileName(const QString& name);

private:
    static QCoro::Task<void> show(QByteArray pdf, QWidget* context, QString fileName, QString title,
                                  ZuvPdfOpenOptions options);

public:
    // The window id the next PDF inner window of this file gets.
    static QString nextWindowId(const QString& fileName);

    // Opens the document in a separate window of its own; the payload names what it shows.
    using DetachedOpener = std::function<QCoro::Task<void>(const ZuvDesktopSession&, const QVariantMap& payload)>;
    using EmailHandler = std::function<void(QWidget* page, const ZuvDesktopSession&, const QString& fileName,
                                            const QByteArray& pdf, const QString& subject, const QString& recipient)>;
    // Told of every PDF opened with a session (its bytes and its safe file name), before it shows.
    using ArchiveHandler = std::function<void(const ZuvDesktopSession&, const QByteArray& pdf, const QString& fileName)>;
};

// What the viewer hands to modules it does not link; its window's ZuvServices holds it (the shell
// gives every window one). Without `email` the viewer says that e-mail is not available and the
// log names the missing service. `archive` keeps every PDF opened with a session in its firm's
// archive; the main window has it, a child window none (its documents are the main window's).
// `detached` opens a PDF in a window of its own when the operator prefers that; the main window
// has it, a child window none (it never opens children of its own and shows its PDFs inside). A
// window without these services at all cannot show a PDF the operator wants in a separate window:
// the viewer fails with the missing service.
struct ZuvPdfServices
{
    ZuvPdfDialog::EmailHandler email;       // "Pošalji email" (mail/dialogs)
    ZuvPdfDialog::ArchiveHandler archive;   // the firm's archive on its server (app/session)
    ZuvPdfDialog::DetachedOpener detached;  // separate document windows (app/shell)
};

// Where the viewer prints and saves without asking the platform's print and save dialogs: a window
// whose ZuvServices hold one (a test's) has the printer and the file's place from it; a member
// left empty, or no such service, means the platform's dialog. A printer of none prints nothing.
struct ZuvPdfDevices
{
    std::function<std::unique_ptr<QPagedPaintDevice>(const QString& documentName)> printer;
    std::function<QString(const QString& suggestedName)> saveLocation;
};

} // namespace zuv
