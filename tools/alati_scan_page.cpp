/*
 * Turns pictures from a scanner, the clipboard or the disk into PDF files or OCR documents, and
 * lists the saved ones with actions to open, rename, print, mail, upload and delete them. Pictures
 * travel as file paths: a scan or clipboard image lands in a temporary folder, then either OCR or
 * the small PDF writer here produces the document. The page's members hold the settings and the
 * busy flag, and redraw() copies them to the widgets. Scanning, importing and uploading are
 * coroutines that hold the busy flag while they work, check through a QPointer that the page still
 * exists, then reload the list and report.
 */
#include "tools/alati_scan_page.h"

#include "app/export/zuv_export_font.h"
#include "app/export/zuv_pdf_table_writer.h"
#include "app/server/api_client.h"
#include "platform/app_error.h"
#include "platform/zuv_clipboard_image.h"
#include "platform/zuv_desktop_services.h"
#include "tools/alati_email_service.h"
#include "tools/engine/alati_ocr.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_printer.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_elided_label.h"
#include "ui/widgets/zuv_icon.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QJsonObject>
#include <QJsonValue>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPromise>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <optional>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcoroprocess.h>

namespace zuv {

namespace {

// The glyph a row's icon or button shows, kept to paint it again in the current row's ink.
const char* const kGlyphProperty = "skenerGlyph";

// The two page limits cap both the scanner batch and the pictures taken from disk or clipboard.
// Pictures beyond the limit are dropped, not reported as an error.
constexpr int kMaxPdfPictures = 100;
constexpr int kMaxOcrPictures = 10;
// 900000 ms. The timeout message in scanPictures() spells out 15 minutes, so the two have to
// change together.
constexpr int kScanTimeLimitMs = 15 * 60 * 1000;
// A4 in PDF points of 1/72 inch: 210 mm / 25.4 * 72 = 595.28. The /MediaBox text in
// alatiImagePdf() repeats both numbers, and placement is computed from these constants, so a
// change here needs the same change there.
constexpr qreal kA4Width = 595.28;
constexpr qreal kA4Height = 841.89;
// In points, on each side. It leaves 559.28 by 805.89 points for a picture.
constexpr qreal kPictureMargin = 18;

// The text shown to the user for a caught exception. An AppError carries its own QString message;
// for other exceptions what() is read as UTF-8.
QString errorText(const std::exception& e)
{
    if (const auto* app = dynamic_cast<const AppError*>(&e))
        return app->message();
    return QString::fromUtf8(e.what());
}

// One picture as a PDF image object: its dictionary entries and its stream.
struct PdfPicture
{
    // Size in pixels. It goes into the image object's /Width and /Height and also gives the aspect
    // ratio used to place the picture on the page.
    int width = 0;
    int height = 0;
    // Only the entries that depend on the kind of picture: colour space, bit depth and filter.
    // alatiImagePdf() adds type, size and /Length around them.
    QByteArray dictionary;
    // The stream exactly as /Filter expects it: a whole JPEG file for /DCTDecode, a zlib stream
    // for /FlateDecode.
    QByteArray data;
};

// Width, height and components of a baseline or progressive JPEG, from its frame header.
std::optional<PdfPicture> jpegFrame(const QByteArray& bytes)
{
    // Unsigned bytes matter here: with a signed char, a comparison such as b[0] != 0xFF would hold
    // for the byte FF as well.
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    if (n < 4 || b[0] != 0xFF || b[1] != 0xD8)
        return std::nullopt;
    // Skips the two-byte start marker FF D8. From here `at` stands on the FF that opens a segment.
    qsizetype at = 2;
    // The loop condition covers the marker and the two length bytes read below, so a file cut
    // short ends the walk and yields no frame.
    while (at + 4 <= n) {
        if (b[at] != 0xFF)
            return std::nullopt;
        const unsigned char marker = b[at + 1];
        // A marker may be preceded by extra FF fill bytes. Moving on by one byte keeps the last FF
        // as the start of the marker.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        // Big-endian, and the length counts its own two bytes but not the marker. A segment at
        // offset 2 with length 16 is therefore followed by one at 2 + 2 + 16 = 20.
        const int length = (b[at + 2] << 8) | b[at + 3];
        // Frame headers use C0 to CF, except C4, C8 and CC, which lie in that range but are other
        // kinds of segment.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // The fields sit at fixed distances from the marker: precision at 4, height at 5,
            // width at 7, components at 9. Reading up to index at + 9 needs ten bytes. Precisions
            // other than 8 bits are left to decodedPicture(), because the dictionary below states
            // 8 bits per component.
            if (at + 10 > n || b[at + 4] != 8)
                return std::nullopt;
            PdfPicture p;
            p.height = (b[at + 5] << 8) | b[at + 6];
            p.width = (b[at + 7] << 8) | b[at + 8];
            const int components = b[at + 9];
            if (p.width <= 0 || p.height <= 0)
                return std::nullopt;
            // The component count selects the colour space. Counts other than 1, 3 and 4 return no
            // frame, and the caller then decodes the picture instead.
            if (components == 1)
                p.dictionary = "/ColorSpace /DeviceGray";
            else if (components == 3)
                p.dictionary = "/ColorSpace /DeviceRGB";
            else if (components == 4) // Adobe's inverted CMYK, as cameras and scanners write it
                p.dictionary = "/ColorSpace /DeviceCMYK /Decode [1 0 1 0 1 0 1 0]";
            else
                return std::nullopt;
            // The file is embedded unchanged, so a JPEG loses no quality and needs no decoding;
            // only its header has been read.
            p.dictionary += " /BitsPerComponent 8 /Filter /DCTDecode";
            p.data = bytes;
            return p;
        }
        // Image data (DA) or the end of the image (D9) before any frame header means there is
        // nothing usable. A length below 2 cannot be valid, since it includes its own two bytes.
        if (marker == 0xD9 || marker == 0xDA || length < 2)
            return std::nullopt;
        at += 2 + length;
    }
    return std::nullopt;
}

// Any other picture: decoded, set on white, written losslessly (grey when it is grey).
PdfPicture decodedPicture(const QString& path, const QByteArray& bytes)
{
    // QImage recognises the format from the bytes, so the file's extension does not decide how it
    // is read. The path serves only the error message.
    QImage image;
    if (!image.loadFromData(bytes) || image.isNull())
        throw AppError(QStringLiteral("Slika nije mogla da se pročita: ") + path);
    // The image object is written without a transparency mask, so transparent areas have to be
    // blended with white before the alpha channel is dropped.
    if (image.hasAlphaChannel()) {
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        image = flat;
    }
    // Checked on the decoded pixels, so a colour file that holds only grey values is also stored
    // with one byte per pixel instead of three.
    const bool grey = image.isGrayscale();
    image = image.convertToFormat(grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    const int rowBytes = image.width() * (grey ? 1 : 3);
    QByteArray raw;
    raw.reserve(qsizetype(rowBytes) * image.height());
    // Copied row by row because QImage pads its lines to a multiple of four bytes, while PDF
    // expects them packed. An RGB picture 5 pixels wide has 15 bytes of data in a 16-byte line;
    // the padding would shift each following row.
    for (int y = 0; y < image.height(); ++y)
        raw.append(reinterpret_cast<const char*>(image.constScanLine(y)), rowBytes);
    PdfPicture p;
    p.width = image.width();
    p.height = image.height();
    p.dictionary = QByteArray(grey ? "/ColorSpace /DeviceGray" : "/ColorSpace /DeviceRGB") + " /BitsPerComponent 8 /Filter /FlateDecode";
    p.data = qCompress(raw, 6).mid(4); // qCompress puts the length before the zlib stream
    return p;
}

// A number for PDF syntax: a point as decimal separator whatever the locale, two decimals and no
// exponent, which PDF does not accept. 234.518 becomes "234.52".
QByteArray number(qreal v)
{
    return QByteArray::number(v, 'f', 2);
}

// The outcome of buildAndSavePdf(), handed from the worker thread to the page. An empty error
// means success, and then path and pages are set.
struct SavedPdf
{
    QString path;
    int pages = 0;
    QString error;
};

// Built and written away from the screen: a hundred photographs take a moment.
SavedPdf buildAndSavePdf(const QStringList& pictures, const QString& folder)
{
    SavedPdf saved;
    try {
        const AlatiImagePdf pdf = alatiImagePdf(pictures);
        saved.path = alatiWriteNewDocument(folder, QStringLiteral("SCAN_"), QStringLiteral("pdf"), pdf.pdf);
        saved.pages = pdf.pages;
    } catch (const std::exception& e) {
        saved.error = errorText(e);
    }
    return saved;
}

// The scanner's pages as pictures in `folder`: scanimage in batch mode, at most `limit` pages.
QCoro::Task<QStringList> scanPictures(int limit, QString folder)
{
    // The folder parameter is taken by value because the coroutine outlives the call that started
    // it; a reference could dangle after the first wait. The program is looked up for each scan,
    // so installing it does not require a restart.
    const QString program = AlatiScanPage::scannerProgram();
    if (program.isEmpty())
        throw AppError(QStringLiteral("Program za skeniranje (scanimage) nije instaliran."));
    QProcess process;
    process.setProgram(program);
    // The scanner program itself fills in %03d: strana_001.png, strana_002.png and so on. The zero
    // padding makes the name order used below equal to the page order.
    process.setArguments({QStringLiteral("--format=png"), QStringLiteral("--resolution=300"),
                          QStringLiteral("--batch=") + QDir(folder).filePath(QStringLiteral("strana_%03d.png")),
                          QStringLiteral("--batch-count=%1").arg(limit)});
    // Keeps the error output apart, because its last line becomes the message when the scan fails.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start();
    if (!co_await qCoro(process).waitForStarted(10000))
        throw AppError(QStringLiteral("Skener nije pokrenut: ") + process.errorString());
    // After a timeout the process is killed and given up to five seconds to end, so that the
    // QProcess is normally no longer running when the coroutine's frame destroys it. Pages scanned
    // so far are not used in this case.
    if (!co_await qCoro(process).waitForFinished(kScanTimeLimitMs)) {
        process.kill();
        co_await qCoro(process).waitForFinished(5000);
        throw AppError(QStringLiteral("Skeniranje nije završeno ni posle 15 minuta."));
    }
    // The result is taken from the files on disk and not from the program's output. Files of zero
    // length are left out.
    QStringList pages;
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("strana_*.png")}, QDir::Files, QDir::Name);
    for (const QFileInfo& f : files)
        if (f.size() > 0)
            pages << f.absoluteFilePath();
    // A feeder that runs out of paper ends the batch with an error after its pages: those count.
    if (pages.isEmpty() && (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)) {
        // The last non-empty line of the error output is taken as the reason. If there is none,
        // the message falls back to the exit code.
        QStringList lines = QString::fromLocal8Bit(process.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
        const QString last = lines.isEmpty() ? QString() : lines.last().trimmed();
        throw AppError(last.isEmpty() ? QStringLiteral("Skeniranje nije uspelo (kod %1).").arg(process.exitCode()) : last);
    }
    // Holds the limit even if the folder has more files than were asked for.
    co_return pages.mid(0, limit);
}

// Pictures on the clipboard: copied picture files that exist, in order; else its image, written as
// "clipboard_scan_<time>.png" in the private folder.
QStringList clipboardPictures(const QString& folder)
{
    // The returned paths may lie inside `folder`, so the caller has to keep that folder until the
    // pictures have been read.
    QStringList paths;
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    // When the clipboard holds URLs they decide the result alone. Copied files without a supported
    // picture give an empty list, even if the clipboard also offers an image.
    if (mime && mime->hasUrls() && !mime->urls().isEmpty()) {
        for (const QUrl& url : mime->urls()) {
            // A web address becomes an empty path, which fails the extension test below.
            const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
            if (alatiIsSupportedImagePath(path) && QFileInfo(path).isFile())
                paths << path;
        }
        return paths;
    }
    const ZuvClipboardImage image = zuvClipboardImageFromMime(mime);
    if (image.kind != ZuvClipboardImage::Kind::Image)
        return paths;
    const QString path = QDir(folder).filePath(QStringLiteral("clipboard_scan_") + alatiScanStamp(QDateTime::currentDateTime()) + QStringLiteral(".png"));
    QImage picture;
    // Loading and saving again gives a real PNG whatever format the clipboard bytes had. If either
    // step fails the list stays empty, and the page reports that there is no picture.
    if (!picture.loadFromData(image.bytes) || !picture.save(path, "PNG"))
        return paths;
    paths << path;
    return paths;
}

// A private folder for the pictures of one scan or clipboard read, removed with it.
std::shared_ptr<QTemporaryDir> privateFolder()
{
    // QTemporaryDir replaces XXXXXX with random characters and deletes the folder when the last
    // shared pointer goes. Callers hold the pointer across their waits, until the document has
    // been written.
    auto folder = std::make_shared<QTemporaryDir>(QDir(QDir::tempPath()).filePath(QStringLiteral("zuv-skener-XXXXXX")));
    if (!folder->isValid())
        throw AppError(QStringLiteral("Privremeni folder nije napravljen: ") + folder->errorString());
    return folder;
}

// Runs buildAndSavePdf() on a worker thread and waits without blocking the interface. `pages` must
// point to a string that lives until the task ends, and it is written only on success. If the
// pictures lie in a temporary folder, the caller must keep that folder alive as well.
QCoro::Task<QString> saveImagePdf(QStringList pictures, QString folder, QString* pages)
{
    QFuture<SavedPdf> building = QtConcurrent::run(buildAndSavePdf, pictures, folder);
    const SavedPdf saved = co_await building;
    if (!saved.error.isEmpty())
        throw AppError(saved.error);
    *pages = QString::number(saved.pages);
    co_return saved.path;
}

// A small grey hint that wraps. The object name is optional and is passed where the label has to
// be found again.
QLabel* note(const QString& text, QWidget* parent, const QString& name = {})
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #666;"));
    zuvSetDesignFont(label, 13);
    return label;
}

// Options shared by the picture source, rename and upload confirmation dialogs. The document
// preview and the firm list use the defaults instead.
ZuvDialogOptions dialogOptions()
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    return options;
}

// A page over the scanner with "Nazad", the title, "Otvori spolja" and the document's text.
QWidget* docPreview(ZuvDialogSurface* surface, const QString& path)
{
    auto* page = new QWidget(surface);
    page->setObjectName(QStringLiteral("alatiDocPregled"));
    // Tells the dialog surface's code, through a dynamic property, how to treat this page; the
    // property is only set here.
    page->setProperty("zuvFillsArea", true);
    page->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(page);
    auto* bar = new QHBoxLayout;
    auto* back = new QToolButton(page);
    back->setObjectName(QStringLiteral("alatiDocNazad"));
    zuvSetIconOnly(back, ZuvIcon::Back, QStringLiteral("Nazad"));
    // Finishing the surface closes the preview, since the page was created as the surface's child.
    QObject::connect(back, &QToolButton::clicked, surface, [surface] { surface->finish(); });
    bar->addWidget(back);
    // The bold tags make the label rich text, so the file name has to be escaped: "A&B.doc" goes
    // in as "A&amp;B.doc" and is shown as typed.
    auto* title = new QLabel(QStringLiteral("<b>") + QFileInfo(path).fileName().toHtmlEscaped() + QStringLiteral("</b>"), page);
    zuvSetDesignFont(title, 22);
    bar->addWidget(title, 1);
    auto* outside = new QPushButton(QStringLiteral("Otvori spolja"), page);
    QObject::connect(outside, &QPushButton::clicked, page, [path] { desktop::openFile(path); });
    bar->addWidget(outside);
    column->addLayout(bar);
    auto* text = new QPlainTextEdit(page);
    text->setObjectName(QStringLiteral("alatiDocTekst"));
    text->setReadOnly(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    zuvSetDesignFont(text, 22);
    // Read at once while the page is built. A read error or a document without text is shown in
    // the text field itself, so the preview still opens.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        text->setPlainText(QStringLiteral("Greška pri čitanju DOC fajla:\n") + file.errorString());
    } else {
        const QString plain = alatiHtmlDocToPlainText(QString::fromUtf8(file.readAll()));
        text->setPlainText(plain.isEmpty() ? QStringLiteral("Tekst nije pronađen u DOC fajlu.") : plain);
    }
    column->addWidget(text, 1);
    return page;
}

} // namespace

// Year first and zero padded, so names carrying the stamp sort by time, and without colons, which
// some file systems refuse. 5 March 2024, 14:07:09 gives "2024-03-05_140709". Two calls within the
// same second give the same stamp.
QString alatiScanStamp(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd_HHmmss"));
}

// For display only, to the minute: "05.03.2024 14:07". Sorting uses the QDateTime itself.
QString alatiScanDateTime(const QDateTime& time)
{
    return time.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

// Looks at the name alone, ignoring case and surrounding spaces; it does not open the file or
// check that it exists. " Slika.JPG " passes, "slika.tiff" and an empty path do not.
bool alatiIsSupportedImagePath(const QString& path)
{
    const QString p = path.trimmed().toLower();
    for (const char* ext : {".jpg", ".jpeg", ".png", ".bmp", ".webp"})
        if (p.endsWith(QLatin1String(ext)))
            return true;
    return false;
}

// Reduces HTML to readable text in an order that matters: unwanted blocks, line breaks, remaining
// tags, character references, blank lines. "<p>A &lt; B</p><p>C</p>" becomes "A &lt; B\nC\n" once
// the tags are gone and "A < B\nC" at the end.
QString alatiHtmlDocToPlainText(const QString& html)
{
    using RE = QRegularExpression;
    QString t = html;
    // Style and script blocks go first, together with their content. The general tag removal below
    // deletes only the tags and would leave the CSS and code behind as text.
    t.remove(RE(QStringLiteral("<style[^>]*>.*?</style>"), RE::CaseInsensitiveOption | RE::DotMatchesEverythingOption));
    t.remove(RE(QStringLiteral("<script[^>]*>.*?</script>"), RE::CaseInsensitiveOption | RE::DotMatchesEverythingOption));
    // Line breaks have to be made before the remaining tags are removed, because afterwards
    // nothing shows where a paragraph ended.
    t.replace(RE(QStringLiteral("<br\\s*/?\\s*>"), RE::CaseInsensitiveOption), QStringLiteral("\n"));
    t.replace(RE(QStringLiteral("</(p|div|h[1-6])\\s*>"), RE::CaseInsensitiveOption), QStringLiteral("\n"));
    // Must precede the decoding of references. Otherwise an escaped "&lt;b&gt;" in the text would
    // turn into "<b>" and be deleted as a tag.
    t.remove(RE(QStringLiteral("<[^>]+>")));
    // One pass over the references, so "&amp;lt;" stays "&lt;".
    static const RE reference(QStringLiteral("&(amp|lt|gt|quot|#39);"));
    QString decoded;
    // `at` marks the end of the last reference copied. Each round appends the untouched text
    // before the match and then the single decoded character.
    qsizetype at = 0;
    for (auto it = reference.globalMatch(t); it.hasNext();) {
        const auto m = it.next();
        decoded += t.mid(at, m.capturedStart() - at);
        const QString name = m.captured(1);
        // The last branch is the apostrophe, the only name the pattern allows that is not tested.
        // References outside the pattern stay in the text as written.
        decoded += name == u"amp" ? u'&' : name == u"lt" ? u'<' : name == u"gt" ? u'>' : name == u"quot" ? u'"' : u'\'';
        at = m.capturedEnd();
    }
    // The text after the last reference, or the whole text when there was none.
    decoded += t.mid(at);
    // Three or more line ends, with or without spaces between them, shrink to two, so at most one
    // blank line remains: "A\n\n\n\nB" becomes "A\n\nB".
    decoded.replace(RE(QStringLiteral("\n(\\s*\n){2,}")), QStringLiteral("\n\n"));
    return decoded.trimmed();
}

// Writes a complete PDF in memory, one A4 page per picture, in the order given. Unsupported names
// and missing files are skipped, but a file that exists and cannot be read or decoded stops the
// whole document with an AppError. So does a list that yields no page, which means the returned
// page count is at least 1 and may be lower than the number of paths.
AlatiImagePdf alatiImagePdf(const QStringList& paths)
{
    QStringList pictures;
    for (const QString& p : paths) {
        const QString path = alatiCleanPath(p);
        if (alatiIsSupportedImagePath(path) && pictures.size() < kMaxPdfPictures)
            pictures << path;
    }
    if (pictures.isEmpty())
        throw AppError(QStringLiteral("Nema slika za PDF."));

    // The second line is a comment with four bytes above 127, the customary sign that the file is
    // binary and must not be altered as text in transfer.
    QByteArray out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    // The index in this list is the object number. Entry 0 stands for the free entry that a
    // cross-reference table begins with, and the first call of object() gets number 3.
    QList<qsizetype> offsets{0, 0, 0}; // objects 1 (catalog) and 2 (pages) are written last
    QByteArray kids;
    // Appends one object and returns its number. Its offset is noted before anything is written,
    // because the cross-reference table must point at the first byte of "N 0 obj". The line end
    // before "endstream" is not part of the stream, so /Length is the stream's own size.
    const auto object = [&](const QByteArray& head, const QByteArray* stream = nullptr) {
        offsets << out.size();
        out += QByteArray::number(offsets.size() - 1) + " 0 obj\n" + head;
        if (stream) {
            out += "\nstream\n";
            out += *stream;
            out += "\nendstream";
        }
        out += "\nendobj\n";
        return offsets.size() - 1;
    };
    int pages = 0;
    for (const QString& path : std::as_const(pictures)) {
        QFile file(path);
        if (!file.exists())
            continue;
        if (!file.open(QIODevice::ReadOnly))
            throw AppError(QStringLiteral("Slika nije mogla da se pročita: ") + path);
        const QByteArray bytes = file.readAll();
        // The content decides, not the extension: a JPEG saved under another supported name is
        // still embedded as it is. Whatever jpegFrame() does not accept is decoded.
        const std::optional<PdfPicture> jpeg = jpegFrame(bytes);
        const PdfPicture picture = jpeg ? *jpeg : decodedPicture(path, bytes);
        // The smaller ratio makes the picture fit both ways without distortion; small pictures are
        // enlarged too. For 3000 x 2000 pixels the ratios are 559.28 / 3000 = 0.186 and 805.89 /
        // 2000 = 0.403. The first gives 559.28 x 372.85 points, placed at x = 18 and y = 234.52.
        const qreal room = std::min((kA4Width - 2 * kPictureMargin) / picture.width, (kA4Height - 2 * kPictureMargin) / picture.height);
        const qreal w = picture.width * room;
        const qreal h = picture.height * room;
        const qreal x = (kA4Width - w) / 2;
        const qreal y = (kA4Height - h) / 2;
        // Each picture adds three objects: image, page content, page. The first picture gets 3, 4
        // and 5, the second 6, 7 and 8, so the page list reads "5 0 R 8 0 R".
        const qsizetype image = object("<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(picture.width) + " /Height "
                                           + QByteArray::number(picture.height) + ' ' + picture.dictionary + " /Length "
                                           + QByteArray::number(picture.data.size()) + " >>",
                                       &picture.data);
        // A PDF image fills a square of one by one unit. The matrix before "cm" stretches it to w
        // by h and moves it to x, y, counted from the lower left corner; q and Q limit the change
        // to this drawing.
        const QByteArray draw = "q " + number(w) + " 0 0 " + number(h) + ' ' + number(x) + ' ' + number(y) + " cm /P0 Do Q";
        const qsizetype content = object("<< /Length " + QByteArray::number(draw.size()) + " >>", &draw);
        const qsizetype page = object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Resources << /XObject << /P0 "
                                      + QByteArray::number(image) + " 0 R >> >> /Contents " + QByteArray::number(content) + " 0 R >>");
        kids += QByteArray::number(page) + " 0 R ";
        ++pages;
    }
    if (pages == 0)
        throw AppError(QStringLiteral("Nijedna izabrana slika nije pronađena."));
    // Objects 1 and 2 can be written only now, because the page list needs the numbers of all
    // pages. Their places in `offsets` were reserved, and PDF allows objects in any order as long
    // as the table points to them.
    offsets[1] = out.size();
    out += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    offsets[2] = out.size();
    out += "2 0 obj\n<< /Type /Pages /Kids [" + kids.trimmed() + "] /Count " + QByteArray::number(pages) + " >>\nendobj\n";
    const qsizetype xref = out.size();
    // Each table entry must be exactly 20 bytes, including the space before the line end, since
    // readers compute an entry's position from its number. The header above is 15 bytes long, so
    // object 3 is listed as "0000000015 00000 n ".
    out += "xref\n0 " + QByteArray::number(offsets.size()) + "\n0000000000 65535 f \n";
    for (qsizetype i = 1; i < offsets.size(); ++i)
        out += QByteArray::number(offsets[i]).rightJustified(10, '0') + " 00000 n \n";
    // /Size is the highest object number plus one, which equals the length of `offsets` because
    // entry 0 is counted. Readers start at the end of the file and follow startxref to the table.
    out += "trailer\n<< /Size " + QByteArray::number(offsets.size()) + " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return {out, pages};
}

// Lays out plain text under a bold title, so that a DOC can be printed through the same path as a
// PDF. The title also becomes the document title.
QByteArray alatiPrintableTextPdf(const QString& text, const QString& title)
{
    const auto [regular, bold] = zuvNotoSansFaces();
    ZuvPdfTableWriter writer(regular, zuvA4Portrait(), 36);
    writer.setBoldFace(bold);
    writer.setDocumentTitle(title);
    writer.startSection({});
    writer.addText(title, 14, 0, 12, true);
    writer.addText(text, 11);
    return writer.finish();
}

// The full path of the program found on PATH, or an empty string when it is not installed.
QString AlatiScanPage::scannerProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("scanimage"));
}

// Builds the widgets, then fills them through redraw() and loadDocuments(). The DOC, OCR and
// script controls are created only for an internal user, so code that touches them must first test
// m_internal, as redraw() does.
AlatiScanPage::AlatiScanPage(QString serverUrl, QString authorization, QString userId, QString folder, QWidget* parent)
    : QWidget(parent)
    , m_serverUrl(std::move(serverUrl))
    , m_authorization(std::move(authorization))
    , m_internal(alatiInternalUser(userId))
    , m_folder(std::move(folder))
{
    setObjectName(QStringLiteral("alatiSkener"));
    setMaximumWidth(980);
    auto* column = new QVBoxLayout(this);

    auto* options = new QFrame(this);
    options->setObjectName(QStringLiteral("skenerOpcije"));
    options->setFrameShape(QFrame::StyledPanel);
    auto* optionsRow = new QHBoxLayout(options);
    auto* choices = new QVBoxLayout;
    choices->addWidget(new QLabel(QStringLiteral("<b>Export</b>"), options));
    auto* exportGroup = new QButtonGroup(this);
    m_pdf = new QRadioButton(QStringLiteral("PDF"), options);
    m_pdf->setObjectName(QStringLiteral("skenerPdf"));
    exportGroup->addButton(m_pdf);
    choices->addWidget(m_pdf);
    // toggled also fires when a button is switched off. Reacting only to `on` leaves each change
    // to the button that was chosen.
    connect(m_pdf, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            m_export = AlatiScanExportType::Pdf;
            redraw();
        }
    });
    if (m_internal) {
        m_doc = new QRadioButton(QStringLiteral("DOC - samo kada je uključen OCR"), options);
        m_doc->setObjectName(QStringLiteral("skenerDoc"));
        exportGroup->addButton(m_doc);
        choices->addWidget(m_doc);
        m_docNote = note(QStringLiteral("Bez OCR-a dokument se čuva samo kao PDF slika."), options, QStringLiteral("skenerDocNapomena"));
        choices->addWidget(m_docNote);
        // DOC counts only while OCR is on. redraw() disables the button otherwise, and this test
        // keeps m_export from becoming Doc by another way.
        connect(m_doc, &QRadioButton::toggled, this, [this](bool on) {
            if (on && m_ocr) {
                m_export = AlatiScanExportType::Doc;
                redraw();
            }
        });
    }
    auto* line = new QFrame(options);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    choices->addWidget(line);
    if (m_internal) {
        m_ocrBox = new QCheckBox(QStringLiteral("Uključen OCR"), options);
        m_ocrBox->setObjectName(QStringLiteral("skenerOcr"));
        choices->addWidget(m_ocrBox);
        choices->addWidget(note(QStringLiteral("OCR je ograničen na 10 strana. Koristi se server OCR; lokalni Android OCR je isključen zbog lošeg kvaliteta."),
                                options));
        connect(m_ocrBox, &QCheckBox::toggled, this, &AlatiScanPage::setOcr);

        m_scriptBox = new QWidget(options);
        m_scriptBox->setObjectName(QStringLiteral("skenerPismo"));
        auto* script = new QVBoxLayout(m_scriptBox);
        script->setContentsMargins(24, 0, 0, 0);
        script->addWidget(new QLabel(QStringLiteral("<b>Izvorni tekst</b>"), m_scriptBox));
        auto* scriptGroup = new QButtonGroup(this);
        m_latin = new QRadioButton(QStringLiteral("Latinica"), m_scriptBox);
        m_latin->setObjectName(QStringLiteral("skenerLatinica"));
        scriptGroup->addButton(m_latin);
        script->addWidget(m_latin);
        script->addWidget(note(QStringLiteral("OCR koristi srpsku latinicu."), m_scriptBox));
        m_cyrillicChoice = new QRadioButton(QStringLiteral("Ćirilica"), m_scriptBox);
        m_cyrillicChoice->setObjectName(QStringLiteral("skenerCirilica"));
        scriptGroup->addButton(m_cyrillicChoice);
        script->addWidget(m_cyrillicChoice);
        script->addWidget(note(QStringLiteral("OCR koristi srpsku ćirilicu."), m_scriptBox));
        m_convertBox = new QCheckBox(m_scriptBox);
        m_convertBox->setObjectName(QStringLiteral("skenerKonverzija"));
        script->addWidget(m_convertBox);
        m_convertNote = note(QString(), m_scriptBox, QStringLiteral("skenerKonverzijaNapomena"));
        script->addWidget(m_convertNote);
        choices->addWidget(m_scriptBox);
        // The conversion always goes to the other script, so choosing a new source script clears
        // it; otherwise a ticked box would silently change direction.
        const auto chooseScript = [this](bool cyrillic) {
            m_cyrillic = cyrillic;
            m_convert = false;
            redraw();
        };
        connect(m_latin, &QRadioButton::toggled, this, [chooseScript](bool on) {
            if (on)
                chooseScript(false);
        });
        connect(m_cyrillicChoice, &QRadioButton::toggled, this, [chooseScript](bool on) {
            if (on)
                chooseScript(true);
        });
        connect(m_convertBox, &QCheckBox::toggled, this, [this](bool on) {
            m_convert = on;
            redraw();
        });
    } else {
        choices->addWidget(new QLabel(QStringLiteral("Za ovog korisnika dostupno je samo skeniranje u PDF bez OCR-a."), options));
    }
    m_status = new QLabel(options);
    m_status->setObjectName(QStringLiteral("skenerStatus"));
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Small type: 12 where the program's text is 14, following its font size.
    zuvSetDesignFont(m_status, 12);
    choices->addWidget(m_status);
    choices->addStretch(1);
    optionsRow->addLayout(choices, 1);
    auto* actions = new QVBoxLayout;
    m_file = new QPushButton(QStringLiteral("Fajl"), options);
    m_file->setObjectName(QStringLiteral("skenerFajl"));
    m_scan = new QPushButton(QStringLiteral("Skeniraj"), options);
    m_scan->setObjectName(QStringLiteral("skenerSkeniraj"));
    connect(m_file, &QPushButton::clicked, this, &AlatiScanPage::selectImagesFromFile);
    connect(m_scan, &QPushButton::clicked, this, &AlatiScanPage::scan);
    actions->addWidget(m_file);
    actions->addWidget(m_scan);
    actions->addStretch(1);
    optionsRow->addLayout(actions);
    options->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    column->addWidget(options);

    auto* heading = new QHBoxLayout;
    heading->addWidget(new QLabel(QStringLiteral("<b>Sačuvani dokumenti</b>"), this), 1);
    auto* refresh = new QPushButton(QStringLiteral("Osveži"), this);
    refresh->setObjectName(QStringLiteral("skenerOsvezi"));
    connect(refresh, &QPushButton::clicked, this, &AlatiScanPage::loadDocuments);
    heading->addWidget(refresh);
    auto* browse = new QPushButton(QStringLiteral("Pregled foldera"), this);
    browse->setObjectName(QStringLiteral("skenerFolder"));
    connect(browse, &QPushButton::clicked, this, &AlatiScanPage::openFolder);
    heading->addWidget(browse);
    column->addLayout(heading);

    m_empty = new QLabel(QStringLiteral("Nema sačuvanih dokumenata."), this);
    m_empty->setObjectName(QStringLiteral("skenerPrazno"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setMinimumHeight(120);
    column->addWidget(m_empty, 1);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("skenerDokumenti"));
    m_list->setMinimumHeight(260);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Lets eventFilter() see Return, F2 and Delete before the list handles them itself.
    m_list->installEventFilter(this);
    // A single click opens the document. The path was stored in the item by redrawList().
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { openDocument(item->data(Qt::UserRole).toString()); });
    // Either item can be null: there is no previous one at the first selection and no current one
    // when the list is emptied.
    connect(m_list, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* now, QListWidgetItem* before) {
        if (before)
            showRowAsCurrent(m_list->itemWidget(before), false);
        if (now)
            showRowAsCurrent(m_list->itemWidget(now), true);
    });
    column->addWidget(m_list, 1);

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("skenerPoruka"));
    m_message->setWordWrap(true);
    m_message->setStyleSheet(QStringLiteral("background: #323232; color: white; padding: 10px; border-radius: 4px;"));
    m_message->hide();
    column->addWidget(m_message);
    // One timer serves all messages; starting it again for a new message gives that message its
    // full six seconds.
    m_messageTimer = new QTimer(this);
    m_messageTimer->setSingleShot(true);
    m_messageTimer->setInterval(6000);
    connect(m_messageTimer, &QTimer::timeout, m_message, &QLabel::hide);

    redraw();
    loadDocuments();
    // Delayed until the event loop runs, when the page has been put into its window. With the
    // button as context, the call is dropped if the button is destroyed first.
    QTimer::singleShot(0, m_scan, [this] { m_scan->setFocus(); });
    // Once, when the page opens: firms that appear later do not add the button.
    [](QPointer<AlatiScanPage> self, QString url, QString token) -> QCoro::Task<> {
        // The lambda takes all it needs as parameters and captures nothing. Parameters are copied
        // into the coroutine's frame, whereas captures would die with the temporary lambda at the
        // first wait. The other coroutines on this page are written in the same way.
        bool available = false;
        try {
            QFuture<QList<QJsonObject>> asking = server::ApiClient(url).containerFirms(token);
            available = !(co_await asking).isEmpty();
        } catch (const std::exception&) {
            // A failed request counts as having no firms: the upload button stays away and no
            // message appears.
            available = false;
        }
        // The page may have been closed during the request, so its members are touched only after
        // this test.
        if (!self)
            co_return;
        self->m_containerAvailable = available;
        // The rows were already built without the upload button, so they have to be built again.
        self->redrawList();
        emit self->containerChecked();
    }(this, m_serverUrl, m_authorization);
}

AlatiScanPage::~AlatiScanPage() = default;

// Where documents are saved and listed. A folder given to the constructor is created on demand at
// each call, so it comes back if it was deleted meanwhile; without one the common scanner folder
// applies.
QString AlatiScanPage::folder() const
{
    if (m_folder.isEmpty())
        return alatiScannerFolder();
    QDir().mkpath(m_folder);
    return m_folder;
}

// A copy of the settings at this moment. Coroutines take it before their first long wait, so they
// can go on without the page. The values are matched by position and must follow the order of the
// struct's fields.
AlatiOcrOptions AlatiScanPage::ocrOptions() const
{
    return {m_serverUrl, m_authorization, m_cyrillic, m_convert, m_export, folder()};
}

// The one place that brings the widgets in line with the members. Handlers change a member and
// then call this, which keeps dependent controls, such as DOC and the script choice, consistent
// with each other.
void AlatiScanPage::redraw()
{
    // Setting a button by code would fire its toggled handler, which changes members and calls
    // redraw() again. The blockers prevent that until they go out of scope.
    const QSignalBlocker b1(m_pdf);
    m_pdf->setChecked(m_export == AlatiScanExportType::Pdf);
    m_pdf->setEnabled(!m_busy);
    if (m_internal) {
        const QSignalBlocker b2(m_doc);
        const QSignalBlocker b3(m_ocrBox);
        const QSignalBlocker b4(m_latin);
        const QSignalBlocker b5(m_cyrillicChoice);
        const QSignalBlocker b6(m_convertBox);
        m_doc->setChecked(m_export == AlatiScanExportType::Doc);
        m_doc->setEnabled(!m_busy && m_ocr);
        m_docNote->setVisible(!m_ocr);
        m_ocrBox->setChecked(m_ocr);
        m_ocrBox->setEnabled(!m_busy);
        m_scriptBox->setVisible(m_ocr);
        m_latin->setChecked(!m_cyrillic);
        m_cyrillicChoice->setChecked(m_cyrillic);
        m_convertBox->setChecked(m_convert);
        // The label names the target script, so it is the opposite of the chosen source.
        m_convertBox->setText(m_cyrillic ? QStringLiteral("Konvertuj u latinicu") : QStringLiteral("Konvertuj u ćirilicu"));
        m_convertNote->setText(m_cyrillic ? QStringLiteral("Posle OCR-a prebaci ćirilicu u latinicu.")
                                          : QStringLiteral("Posle OCR-a prebaci latinicu u ćirilicu."));
        for (QWidget* w : {static_cast<QWidget*>(m_latin), static_cast<QWidget*>(m_cyrillicChoice), static_cast<QWidget*>(m_convertBox)})
            w->setEnabled(!m_busy);
    }
    m_scan->setText(m_busy ? QStringLiteral("Obrada...") : QStringLiteral("Skeniraj"));
    m_scan->setEnabled(!m_busy);
    m_file->setEnabled(!m_busy);
    m_status->setText(m_statusText);
    m_status->setVisible(!m_statusText.isEmpty());
}

// Switching OCR off also resets what depends on it: DOC with Cyrillic and conversion goes back to
// PDF, Latin and no conversion. Switching it on has no effect for a user who is not internal.
void AlatiScanPage::setOcr(bool on)
{
    m_ocr = on && m_internal;
    if (!m_ocr) {
        m_export = AlatiScanExportType::Pdf;
        m_cyrillic = false;
        m_convert = false;
    }
    redraw();
}

// Locks or unlocks the controls that start work. Upload buttons sit in the list rows, which
// redraw() does not reach, so they are switched here. When work ends, focus moves to the scan
// button only if the list has it and is empty; with rows present the list keeps the keys.
void AlatiScanPage::setBusy(bool busy)
{
    // Has to be read before redraw(), because disabling the focused button moves the focus away.
    const bool hadFocus = m_scan->hasFocus() || m_file->hasFocus();
    m_busy = busy;
    redraw();
    for (QToolButton* send : m_list->findChildren<QToolButton*>(QStringLiteral("skenerKontejner")))
        send->setEnabled(!busy);
    // The disabled button gave its focus away; the list keeps the keys meanwhile, the button gets it back.
    if (busy && hadFocus)
        m_list->setFocus();
    else if (!busy && m_list->hasFocus() && m_list->count() == 0)
        m_scan->setFocus();
}

// The line under the options. Unlike showMessage() it has no timer and stays until the next text;
// an empty text hides the line.
void AlatiScanPage::setStatus(const QString& text)
{
    m_statusText = text;
    redraw();
}

// Shows a passing message at the bottom of the page. The text remains in m_lastMessage after the
// label is hidden, and the signal reports it to listeners.
void AlatiScanPage::showMessage(const QString& text)
{
    m_lastMessage = text;
    m_message->setText(text);
    m_message->show();
    m_messageTimer->start();
    emit messageShown(text);
}

// Reads the folder afresh and replaces the whole list, so it is called after each operation that
// may have added, renamed or removed a file. Only PDF files are shown, and DOC files as well for
// an internal user.
void AlatiScanPage::loadDocuments()
{
    QList<SavedDocument> documents;
    const QFileInfoList files = QDir(folder()).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& f : files) {
        const QString lower = f.absoluteFilePath().toLower();
        if (!lower.endsWith(QStringLiteral(".pdf")) && !(m_internal && lower.endsWith(QStringLiteral(".doc"))))
            continue;
        documents.append({f.absoluteFilePath(), f.fileName(), f.fileName().toLower().endsWith(QStringLiteral(".pdf")) ? QStringLiteral("PDF") : QStringLiteral("DOC"),
                          f.lastModified()});
    }
    // Newest first. Files with the same time are ordered by name downwards, so "B.pdf" stands
    // before "A.pdf" and the order does not depend on how the folder was read.
    std::stable_sort(documents.begin(), documents.end(), [](const SavedDocument& a, const SavedDocument& b) {
        return a.modified != b.modified ? a.modified > b.modified : a.name > b.name;
    });
    m_documents = documents;
    redrawList();
    emit documentsLoaded();
}

// Builds all rows again from m_documents and keeps the selection by path, since the old items are
// deleted. If that path is gone, after a delete or a rename for instance, the first row becomes
// current.
void AlatiScanPage::redrawList()
{
    const QString current = currentPath();
    m_list->clear();
    m_empty->setVisible(m_documents.isEmpty());
    m_list->setVisible(!m_documents.isEmpty());
    // as_const keeps the loop from detaching the list. The test for the last row below compares
    // element addresses, so the elements must not be copied elsewhere.
    for (const SavedDocument& d : std::as_const(m_documents)) {
        auto* item = new QListWidgetItem(m_list);
        item->setData(Qt::UserRole, d.path);
        // Created without a parent; setItemWidget() below hands it over to the list, which deletes
        // it with the item.
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("skenerRed"));
        // A thin line parts each row from the next.
        if (&d != &m_documents.constLast()) {
            row->setAttribute(Qt::WA_StyledBackground);
            row->setStyleSheet(QStringLiteral("#skenerRed { border-bottom: 1px solid rgba(0, 0, 0, 40); }"));
        }
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(6, 4, 6, 4);
        auto* icon = new QLabel(row);
        icon->setObjectName(QStringLiteral("skenerIkona"));
        // The glyph's number is kept as a property because showRowAsCurrent() paints the icon
        // again whenever the row gains or loses the selection.
        icon->setProperty(kGlyphProperty, int(d.ext == u"PDF" ? ZuvIcon::Pdf : ZuvIcon::Description));
        layout->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        // A long name takes at most three lines, the last cut with an ellipsis: the row's buttons stay.
        auto* name = new ZuvElidedLabel(d.name, row);
        name->setObjectName(QStringLiteral("skenerNaziv"));
        // Semi-bold 16 where the program's text is 14.
        zuvSetDesignFont(name, 16, QFont::DemiBold);
        name->setMaximumLines(3);
        texts->addWidget(name);
        auto* meta = new QLabel(d.ext + QStringLiteral("  |  ") + alatiScanDateTime(d.modified), row);
        meta->setObjectName(QStringLiteral("skenerOpis"));
        texts->addWidget(meta);
        layout->addLayout(texts, 1);
        const QString path = d.path;
        // Adds one button that calls the given method with this row's path. The path is captured
        // by value, because `d` refers to a list that the next loadDocuments() replaces. The key
        // is part of the object name by which other code finds the button.
        const auto action = [&](const QString& tip, const QString& key, ZuvIcon glyph, void (AlatiScanPage::*run)(const QString&)) {
            auto* b = new QToolButton(row);
            b->setObjectName(QStringLiteral("skener") + key);
            b->setToolTip(tip);
            b->setProperty(kGlyphProperty, int(glyph));
            b->setAutoRaise(true);
            connect(b, &QToolButton::clicked, this, [this, run, path] { (this->*run)(path); });
            layout->addWidget(b);
        };
        action(QStringLiteral("Otvori"), QStringLiteral("Otvori"), ZuvIcon::FolderOpen, &AlatiScanPage::openDocument);
        action(QStringLiteral("Preimenuj"), QStringLiteral("Preimenuj"), ZuvIcon::Edit, &AlatiScanPage::renameDocument);
        action(QStringLiteral("Štampaj"), QStringLiteral("Stampaj"), ZuvIcon::Print, &AlatiScanPage::printDocument);
        action(QStringLiteral("Email"), QStringLiteral("Email"), ZuvIcon::Email, &AlatiScanPage::sendEmail);
        if (m_containerAvailable)
            action(QStringLiteral("Pošalji u Zajednička dokumenta"), QStringLiteral("Kontejner"), ZuvIcon::Upload, &AlatiScanPage::sendToContainer);
        action(QStringLiteral("Obriši"), QStringLiteral("Obrisi"), ZuvIcon::Delete, &AlatiScanPage::deleteDocument);
        // Rows can be rebuilt while work is running, after setBusy() has already gone through the
        // old buttons, so a new upload button takes the current state here.
        if (auto* send = row->findChild<QToolButton*>(QStringLiteral("skenerKontejner")))
            send->setEnabled(!m_busy);
        // Gives the icons their first picture; until now only the glyph numbers are set. It has to
        // come before sizeHint(), which depends on the icons.
        showRowAsCurrent(row, false);
        item->setSizeHint(row->sizeHint());
        m_list->setItemWidget(item, row);
        // Only after setItemWidget(): making the item current fires currentItemChanged, whose
        // handler looks up the row widget to colour it.
        if (path == current)
            m_list->setCurrentItem(item);
    }
    if (!m_list->currentItem() && m_list->count() > 0)
        m_list->setCurrentRow(0);
}

// The current row stands on the selection colour: its name, second line and icons turn white
// there (the second line at 70 %), so none of them stays dark or grey on blue.
void AlatiScanPage::showRowAsCurrent(QWidget* row, bool current)
{
    // itemWidget() returns null for an item that has no row widget, so the callers pass the result
    // on unchecked.
    if (!row)
        return;
    const QColor ink = current ? QColor(Qt::white) : QColor();
    if (auto* icon = row->findChild<QLabel*>(QStringLiteral("skenerIkona")))
        icon->setPixmap(zuvIcon(ZuvIcon(icon->property(kGlyphProperty).toInt()), ink).pixmap(28, 28));
    for (QToolButton* b : row->findChildren<QToolButton*>())
        b->setIcon(zuvIcon(ZuvIcon(b->property(kGlyphProperty).toInt()), ink));
    if (auto* name = row->findChild<QLabel*>(QStringLiteral("skenerNaziv")))
        name->setStyleSheet(current ? QStringLiteral("color: white;") : QString());
    // An alpha of 178 out of 255 is the 70 % mentioned above.
    if (auto* meta = row->findChild<QLabel*>(QStringLiteral("skenerOpis")))
        meta->setStyleSheet(current ? QStringLiteral("color: rgba(255, 255, 255, 178);") : QStringLiteral("color: #666;"));
}

// The path of the current row, or an empty string when there is none. eventFilter() relies on the
// empty string to leave the keys alone.
QString AlatiScanPage::currentPath() const
{
    const QListWidgetItem* item = m_list ? m_list->currentItem() : nullptr;
    return item ? item->data(Qt::UserRole).toString() : QString();
}

// Receives keys that the focused child did not use. Outside a dialog surface, or with a modifier
// held, Esc is passed on like any other key.
void AlatiScanPage::keyPressEvent(QKeyEvent* event)
{
    // Esc leaves the page as its back arrow does; a running scan finishes its file unseen.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (auto* surface = ZuvDialogSurface::of(this)) {
            surface->finish();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

// Returning true stops the key here, so the list does not act on it a second time. Keys with a
// modifier and keys pressed without a current row go on to the list.
bool AlatiScanPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString path = currentPath();
        if (!path.isEmpty() && key->modifiers() == Qt::NoModifier) {
            switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                openDocument(path);
                return true;
            case Qt::Key_F2:
                renameDocument(path);
                return true;
            case Qt::Key_Delete:
                deleteDocument(path);
                return true;
            default:
                break;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AlatiScanPage::openFolder()
{
    desktop::openFile(folder());
}

// Scans and saves one document with the current settings. The method returns at the first wait and
// the rest continues from the event loop; the busy flag is set before that, so a second click ends
// at the first test.
void AlatiScanPage::scan()
{
    if (m_busy)
        return;
    // Without OCR rights the settings are brought back to plain PDF before they are read.
    if (!m_internal && (m_ocr || m_export == AlatiScanExportType::Doc))
        setOcr(false);
    [](QPointer<AlatiScanPage> self) -> QCoro::Task<> {
        self->setBusy(true);
        self->setStatus(QStringLiteral("Skeniranje je pokrenuto..."));
        const bool ocr = self->m_ocr;
        // Taken before the first wait, together with `ocr`. From here until the check at the end
        // the page is used only through `status`, which tests the pointer itself, so the document
        // is finished even if the page is closed.
        const AlatiOcrOptions options = self->ocrOptions();
        const std::function<void(QString)> status = [self](QString text) {
            if (self)
                self->setStatus(text);
        };
        QString message;
        try {
            // Holds the temporary folder until the end of the try block. It must outlive OCR and
            // saving, which read the pictures from it.
            const std::shared_ptr<QTemporaryDir> pictures = privateFolder();
            auto scanning = scanPictures(ocr ? kMaxOcrPictures : kMaxPdfPictures, pictures->path());
            const QStringList pages = co_await scanning;
            if (ocr) {
                // A scan can end without an error and still deliver no page; neither OCR nor the
                // PDF writer is started then.
                if (pages.isEmpty())
                    throw AppError(QStringLiteral("Skener nije vratio slike za OCR."));
                auto recognizing = alatiProcessOcrImages(pages, QStringLiteral("skenera"), options, status);
                co_await recognizing;
                message = options.exportType == AlatiScanExportType::Pdf ? QStringLiteral("OCR PDF je sačuvan.") : QStringLiteral("OCR DOC je sačuvan.");
            } else {
                if (pages.isEmpty())
                    throw AppError(QStringLiteral("Skener nije vratio PDF fajl."));
                status(QStringLiteral("Pravljenje PDF-a od %1 strana/slika iz skenera...").arg(pages.size()));
                QString count;
                auto saving = saveImagePdf(pages, options.folder, &count);
                const QString saved = co_await saving;
                status(QStringLiteral("Sačuvan PDF: ") + saved);
                message = QStringLiteral("PDF je sačuvan.");
            }
        } catch (const std::exception& e) {
            message = QStringLiteral("Greška: ") + errorText(e);
        }
        if (!self)
            co_return;
        // The list is reloaded before the busy flag is cleared, because setBusy() looks at the
        // number of rows to decide where the focus goes.
        self->loadDocuments();
        self->setBusy(false);
        self->showMessage(message);
    }(this);
}

// Asks for the source, collects the pictures and then follows the same path as scan(). The page is
// not busy while the question is open, so the state is tested again after the answer.
void AlatiScanPage::selectImagesFromFile()
{
    if (m_busy)
        return;
    [](QPointer<AlatiScanPage> self) -> QCoro::Task<> {
        // Only for the wording of the dialog. The value that decides is read again after the
        // answer.
        const bool ocrAtStart = self->m_ocr;
        QPointer<ZuvDialogSurface> surface = showZuvDialog(
            self,
            [ocrAtStart](ZuvDialogSurface* parent) {
                auto* dialog = new ZuvConfirmDialog(parent);
                dialog->setObjectName(QStringLiteral("skenerDodajStranice"));
                dialog->setTitle(QStringLiteral("Dodaj stranice u dokument"));
                dialog->setText(ocrAtStart ? QStringLiteral("Izaberite više slika sa diska ili ih nalepite iz clipboard-a. Svaka slika postaje jedna OCR strana.")
                                           : QStringLiteral("Izaberite više slika sa diska ili ih nalepite iz clipboard-a. Svaka slika postaje jedna PDF strana."));
                dialog->setKeyboardActions(true);
                dialog->addCloseAction(QStringLiteral("Odustani"), QVariant());
                dialog->addCloseAction(QStringLiteral("Clipboard"), QStringLiteral("clipboard"));
                dialog->addCloseAction(QStringLiteral("Fajlovi"), QStringLiteral("files"), ZuvConfirmDialog::ActionStyle::Filled, true);
                return dialog;
            },
            dialogOptions());
        auto choosing = zuvDialogResult(surface);
        const QVariant choice = co_await choosing;
        // An invalid QVariant is the answer of the cancel button; the two other buttons answer
        // with a text.
        if (!self || !choice.isValid() || self->m_busy)
            co_return;
        const bool clipboard = choice.toString() == u"clipboard";
        const bool ocr = self->m_ocr;
        const AlatiOcrOptions options = self->ocrOptions();
        const std::function<void(QString)> status = [self](QString text) {
            if (self)
                self->setStatus(text);
        };
        self->setBusy(true);
        self->setStatus(clipboard ? QStringLiteral("Čitanje slika iz clipboard-a...") : QStringLiteral("Izbor slika..."));
        QString message;
        // Set to false when there was no picture to process: no file can have been added, so the
        // folder is not read again.
        bool reload = true;
        try {
            // Declared outside the clipboard branch so that the folder, and the clipboard image in
            // it, still exist while OCR or the PDF writer works below.
            std::shared_ptr<QTemporaryDir> temporary;
            QStringList paths;
            QString source;
            if (clipboard) {
                temporary = privateFolder();
                paths = clipboardPictures(temporary->path());
                source = QStringLiteral("clipboard-a");
                if (paths.isEmpty())
                    message = QStringLiteral("Clipboard ne sadrži sliku niti listu fajlova slika.");
            } else {
                QPointer<QFileDialog> files = new QFileDialog(self, QStringLiteral("Slike"), QDir::homePath(),
                                                              QStringLiteral("Slike (*.jpg *.jpeg *.png *.bmp *.webp)"));
                files->setObjectName(QStringLiteral("skenerIzborSlika"));
                files->setAttribute(Qt::WA_DeleteOnClose);
                files->setFileMode(QFileDialog::ExistingFiles);
                files->setOption(QFileDialog::DontUseNativeDialog);
                files->setWindowModality(Qt::WindowModal);
                // Turns the dialog's finished signal into something the coroutine can wait for.
                // The promise is shared with the handler, has to be started before the future is
                // used, and gets exactly one result: the chosen files, or an empty list on cancel.
                auto answer = std::make_shared<QPromise<QStringList>>();
                answer->start();
                QFuture<QStringList> choosingFiles = answer->future();
                QObject::connect(files, &QFileDialog::finished, files, [answer, files](int result) {
                    answer->addResult(result == QDialog::Accepted ? files->selectedFiles() : QStringList());
                    answer->finish();
                });
                files->open();
                const QStringList chosen = co_await choosingFiles;
                // The extensions are tested again on the result, so the outcome does not rest on
                // the dialog's name filter.
                for (const QString& p : std::as_const(chosen))
                    if (alatiIsSupportedImagePath(p))
                        paths << p;
                source = QStringLiteral("fajla");
                if (paths.isEmpty())
                    message = QStringLiteral("Nije izabran nijedan fajl slike.");
            }
            if (paths.isEmpty()) {
                reload = false;
            } else if (ocr) {
                // Of 14 chosen pictures, the first 10 are recognised; the plain PDF below takes up
                // to 100.
                paths = paths.mid(0, kMaxOcrPictures);
                auto recognizing = alatiProcessOcrImages(paths, source, options, status);
                co_await recognizing;
                message = options.exportType == AlatiScanExportType::Pdf ? QStringLiteral("OCR PDF je sačuvan.") : QStringLiteral("OCR DOC je sačuvan.");
            } else {
                paths = paths.mid(0, kMaxPdfPictures);
                status(QStringLiteral("Pravljenje PDF-a od %1 strana/slika iz ").arg(paths.size()) + source + QStringLiteral("..."));
                QString count;
                auto saving = saveImagePdf(paths, options.folder, &count);
                const QString saved = co_await saving;
                status(QStringLiteral("Sačuvan PDF: ") + saved);
                // The count comes from the finished document. It can be lower than the number in
                // the status line, because files that have disappeared meanwhile are skipped.
                message = QStringLiteral("PDF je sačuvan. Broj strana: ") + count + u'.';
            }
        } catch (const std::exception& e) {
            message = QStringLiteral("Greška: ") + errorText(e);
        }
        if (!self)
            co_return;
        if (reload)
            self->loadDocuments();
        self->setBusy(false);
        self->showMessage(message);
    }(this);
}

// Chooses the viewer by extension: DOC opens in the text preview, PDF in the PDF dialog, anything
// else in the desktop's own program. ".docx" does not end in ".doc" and so counts as anything
// else.
void AlatiScanPage::openDocument(const QString& path)
{
    const QString lower = path.toLower();
    if (lower.endsWith(QStringLiteral(".doc"))) {
        ZuvDialogOptions options; // Esc closes the preview
        QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [path](ZuvDialogSurface* s) { return docPreview(s, path); }, options);
        (void)surface;
        return;
    }
    if (!lower.endsWith(QStringLiteral(".pdf"))) {
        desktop::openFile(path);
        return;
    }
    [](QPointer<AlatiScanPage> self, QString path) -> QCoro::Task<> {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            self->showMessage(QStringLiteral("Greška: ") + file.errorString());
            co_return;
        }
        // The file is read completely before the dialog opens. The dialog may outlast the page, so
        // the error branch tests the pointer before it shows a message.
        try {
            auto opening = ZuvPdfDialog::open(file.readAll(), self, QFileInfo(path).fileName(), QFileInfo(path).fileName());
            co_await opening;
        } catch (const std::exception& e) {
            if (self)
                self->showMessage(QStringLiteral("Greška: ") + errorText(e));
        }
    }(this, path);
}

// Asks for a new name without its extension and renames the file within its folder. The coroutine
// takes the path by value, because the caller's string may belong to a row button that is
// destroyed when the list is rebuilt.
void AlatiScanPage::renameDocument(const QString& path)
{
    [](QPointer<AlatiScanPage> self, QString path) -> QCoro::Task<> {
        const QFileInfo info(path);
        const QString name = info.fileName();
        // Only the part after the last dot is the extension: "Racun.v2.PDF" gives "Racun.v2" and
        // ".pdf", in lower case. A dot at position 0 does not count, so ".pdf" is all name and has
        // no extension.
        const qsizetype dot = name.lastIndexOf(u'.');
        const QString stem = dot > 0 ? name.left(dot) : name;
        const QString extension = dot > 0 ? name.mid(dot).toLower() : QString();
        QPointer<ZuvDialogSurface> surface = showZuvDialog(
            self,
            [stem, extension](ZuvDialogSurface* parent) {
                auto* dialog = new ZuvConfirmDialog(parent);
                dialog->setObjectName(QStringLiteral("skenerPreimenovanje"));
                dialog->setTitle(QStringLiteral("Promena naziva fajla"));
                auto* content = new QWidget(dialog);
                auto* column = new QVBoxLayout(content);
                column->addWidget(new QLabel(QStringLiteral("Novi naziv"), content));
                auto* row = new QHBoxLayout;
                auto* input = new QLineEdit(stem, content);
                input->setObjectName(QStringLiteral("skenerNoviNaziv"));
                input->setMinimumWidth(320);
                row->addWidget(input, 1);
                row->addWidget(new QLabel(extension, content));
                column->addLayout(row);
                column->addWidget(note(QStringLiteral("Ekstenzija se zadržava automatski."), content));
                dialog->setContent(content);
                dialog->setKeyboardActions(true);
                dialog->addCloseAction(QStringLiteral("Odustani"), QVariant());
                QPushButton* save = dialog->addAction(QStringLiteral("Snimi"), ZuvConfirmDialog::ActionStyle::Filled);
                // Closes with the trimmed text, even when it is empty. An empty string is still a
                // valid QVariant, so the code below can tell it from a cancelled dialog and
                // explain the problem.
                const auto finish = [dialog, input] { dialog->closeWith(input->text().trimmed()); };
                QObject::connect(save, &QPushButton::clicked, dialog, finish);
                QObject::connect(input, &QLineEdit::returnPressed, dialog, finish);
                dialog->setOnEscape([dialog] { dialog->closeWith(QVariant()); });
                // Delayed until the dialog is shown. The old name is selected, so typing replaces
                // it.
                QTimer::singleShot(0, input, [input] {
                    input->setFocus();
                    input->selectAll();
                });
                return dialog;
            },
            dialogOptions());
        auto asking = zuvDialogResult(surface);
        const QVariant answer = co_await asking;
        if (!self || !answer.isValid())
            co_return;
        const QString input = answer.toString();
        if (input.isEmpty()) {
            self->showMessage(QStringLiteral("Naziv fajla ne sme biti prazan."));
            co_return;
        }
        // Refusing both slashes also keeps the new name inside the same folder; the other
        // characters are not allowed in Windows file names.
        static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
        for (const QChar c : forbidden) {
            if (input.contains(c)) {
                QStringList listed;
                for (const QChar f : forbidden)
                    listed << QString(f);
                self->showMessage(QStringLiteral("Naziv fajla ne sme sadržati znakove: ") + listed.join(u' '));
                co_return;
            }
        }
        // ".." alone would name the folder above; it is refused like a taken name.
        const QString target = info.dir().filePath(input + extension);
        // Confirming the name unchanged can end here as well, since the file itself already holds
        // it.
        if (QFileInfo::exists(target) || input == u"." || input == u"..") {
            self->showMessage(QStringLiteral("Fajl sa tim nazivom već postoji."));
            co_return;
        }
        if (!QFile::rename(path, target)) {
            self->showMessage(QStringLiteral("Greška: naziv fajla nije promenjen."));
            co_return;
        }
        self->loadDocuments();
        self->showMessage(QStringLiteral("Naziv fajla je promenjen."));
    }(this, path);
}

// Asks first, then deletes the file and reloads the list.
void AlatiScanPage::deleteDocument(const QString& path)
{
    [](QPointer<AlatiScanPage> self, QString path) -> QCoro::Task<> {
        auto asking = ZuvConfirmDialog::askTitled(self, QStringLiteral("skenerBrisanje"), QStringLiteral("Brisanje dokumenta"),
                                                  QStringLiteral("Da li želite da obrišete dokument?\n\n") + QFileInfo(path).fileName());
        const bool yes = co_await asking;
        if (!self || !yes)
            co_return;
        // A file that had already disappeared is not an error, as the wish is fulfilled. The list
        // is reloaded in either case, so it shows what is really in the folder.
        if (!QFile::remove(path) && QFileInfo::exists(path))
            self->showMessage(QStringLiteral("Greška: dokument nije obrisan."));
        self->loadDocuments();
    }(this, path);
}

// Brings the document into PDF form and prints it once the print dialog is accepted. A PDF is used
// as it is; a DOC is reduced to its text and laid out by alatiPrintableTextPdf().
void AlatiScanPage::printDocument(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    QByteArray pdf;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        showMessage(QStringLiteral("Greška: ") + file.errorString());
        return;
    }
    if (name.toLower().endsWith(QStringLiteral(".pdf"))) {
        pdf = file.readAll();
    } else if (name.toLower().endsWith(QStringLiteral(".doc"))) {
        QString text = alatiHtmlDocToPlainText(QString::fromUtf8(file.readAll()));
        if (text.isEmpty())
            text = QStringLiteral("Tekst nije pronađen u DOC fajlu.");
        try {
            pdf = alatiPrintableTextPdf(text, name);
        } catch (const std::exception& e) {
            showMessage(QStringLiteral("Greška: ") + errorText(e));
            return;
        }
    } else {
        showMessage(QStringLiteral("Štampa nije podržana za ovaj tip fajla."));
        return;
    }
    // Shared because dialog->open() returns at once, while the device is needed until the user
    // decides. The handler below holds a copy of the pointer and of the PDF bytes, and both are
    // released with the dialog.
    std::shared_ptr<QPagedPaintDevice> printer = zuvNewPrinter(name);
    if (!printer) {
        showMessage(zuvPrintMissingMessage());
        return;
    }
    QDialog* dialog = zuvNewPrintDialog(printer.get(), this);
    dialog->setObjectName(QStringLiteral("skenerStampa"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, printer, pdf] {
        if (!zuvPrintPdf(printer.get(), pdf))
            showMessage(QStringLiteral("Greška: dokument nije odštampan."));
    });
    dialog->open();
}

// The success text is prepared first and replaced only if the mail service throws. If the page is
// closed meanwhile, only the message is lost.
void AlatiScanPage::sendEmail(const QString& path)
{
    [](QPointer<AlatiScanPage> self, QString path) -> QCoro::Task<> {
        const QString subject = path.toLower().endsWith(QStringLiteral(".pdf")) ? QStringLiteral("PDF dokument") : QStringLiteral("Skenirani dokument");
        QString message = QStringLiteral("Otvoren je default email klijent. Ako je uključeno podešavanje, otvoren je i folder sa PDF dokumentom.");
        try {
            auto sending = AlatiEmailService::sendPdfByEmail(path, subject);
            co_await sending;
        } catch (const std::exception& e) {
            message = QStringLiteral("Greška: ") + errorText(e);
        }
        if (self)
            self->showMessage(message);
    }(this, path);
}

// Goes through four steps, each able to end the upload: fetch the firms, choose one, confirm,
// send. The busy flag is set only for the sending, so it is tested here and again after the
// dialogs.
void AlatiScanPage::sendToContainer(const QString& path)
{
    if (m_busy)
        return;
    [](QPointer<AlatiScanPage> self, QString path) -> QCoro::Task<> {
        // Copied out of the page, because the upload further down still needs them after several
        // waits.
        const QString url = self->m_serverUrl;
        const QString token = self->m_authorization;
        QList<QJsonObject> firms;
        try {
            QFuture<QList<QJsonObject>> asking = server::ApiClient(url).containerFirms(token);
            firms = co_await asking;
        } catch (const std::exception&) {
            co_return; // the firm list failed: nothing to choose from, nothing said
        }
        if (!self)
            co_return;
        if (firms.isEmpty()) {
            self->showMessage(QStringLiteral("Nema firme sa WEB/S3 storage-om za Zajednička dokumenta."));
            co_return;
        }
        // A field's text whether the server sends a string or a number: "12" and 12 both give
        // "12". Other types and missing fields give an empty string.
        const auto text = [](const QJsonObject& o, const char* key) {
            const QJsonValue v = o.value(QLatin1String(key));
            return v.isString() ? v.toString() : v.isDouble() ? QString::number(v.toDouble(), 'g', 15) : QString();
        };
        QPointer<ZuvDialogSurface> choosing = showZuvDialog(
            self,
            [&](ZuvDialogSurface* parent) {
                auto* dialog = new ZuvConfirmDialog(parent);
                dialog->setObjectName(QStringLiteral("skenerIzborFirme"));
                dialog->setTitle(QStringLiteral("Izaberite firmu za slanje"));
                dialog->setMaximumDialogWidth(440);
                auto* list = new QListWidget(dialog);
                list->setObjectName(QStringLiteral("skenerFirme"));
                for (const QJsonObject& firm : std::as_const(firms)) {
                    const QString id = text(firm, "firm_id");
                    const QString name = text(firm, "naziv");
                    // Passing the list as parent also appends the item, so row numbers equal
                    // positions in `firms`. The dialog answers with such a row number.
                    new QListWidgetItem(id + (name.isEmpty() ? QString() : QStringLiteral(" - ") + name) + QStringLiteral("\nStorage: ")
                                            + text(firm, "storage_type"),
                                        list);
                }
                list->setCurrentRow(0);
                dialog->setContent(list);
                // The list keeps the keys (arrows, Enter); Esc dismisses the dialog.
                dialog->addCloseAction(QStringLiteral("Odustani"), QVariant());
                QObject::connect(list, &QListWidget::itemActivated, dialog, [dialog, list](QListWidgetItem* item) { dialog->closeWith(list->row(item)); });
                QObject::connect(list, &QListWidget::itemClicked, dialog, [dialog, list](QListWidgetItem* item) { dialog->closeWith(list->row(item)); });
                dialog->setInitialFocus(list);
                return dialog;
            });
        auto chosen = zuvDialogResult(choosing);
        const QVariant index = co_await chosen;
        // Covers a cancelled dialog and a row outside the list, which would be an invalid index
        // below.
        if (!self || !index.isValid() || index.toInt() < 0 || index.toInt() >= firms.size())
            co_return;
        const QString firmId = text(firms[index.toInt()], "firm_id").trimmed();
        const QString firmName = text(firms[index.toInt()], "naziv").trimmed();
        if (firmId.isEmpty())
            co_return;
        QPointer<ZuvDialogSurface> confirming = showZuvDialog(
            self,
            [&](ZuvDialogSurface* parent) {
                auto* dialog = new ZuvConfirmDialog(parent);
                dialog->setObjectName(QStringLiteral("skenerSlanje"));
                dialog->setTitle(QStringLiteral("Pošalji u Zajednička dokumenta"));
                auto* content = new QWidget(dialog);
                auto* column = new QVBoxLayout(content);
                column->addWidget(new QLabel(QStringLiteral("Firma: ") + firmId + (firmName.isEmpty() ? QString() : QStringLiteral(" - ") + firmName), content));
                column->addWidget(new QLabel(QFileInfo(path).fileName(), content));
                auto* remove = new QCheckBox(QStringLiteral("Ukloni lokalnu kopiju posle slanja"), content);
                remove->setObjectName(QStringLiteral("skenerUkloniKopiju"));
                remove->setChecked(true);
                column->addWidget(remove);
                dialog->setContent(content);
                dialog->setKeyboardActions(true);
                dialog->addCloseAction(QStringLiteral("Odustani"), QVariant());
                QPushButton* send = dialog->addAction(QStringLiteral("Pošalji"), ZuvConfirmDialog::ActionStyle::Filled, true);
                // The answer is the state of the box. An unticked box gives false, which is still
                // valid and means send but keep the file; only cancelling gives an invalid value.
                QObject::connect(send, &QPushButton::clicked, dialog, [dialog, remove] { dialog->closeWith(remove->isChecked()); });
                return dialog;
            },
            dialogOptions());
        auto confirmed = zuvDialogResult(confirming);
        const QVariant removeLocal = co_await confirmed;
        if (!self || !removeLocal.isValid() || self->m_busy)
            co_return;
        self->setBusy(true);
        self->setStatus(QStringLiteral("Slanje u Zajednička dokumenta..."));
        QString message;
        try {
            QFuture<QJsonObject> uploading = server::ApiClient(url).containerUpload(path, firmId, token);
            co_await uploading;
            // Reached only when the upload has ended without an exception, so a failed upload
            // leaves the local file in place. A file that is already gone is accepted.
            if (removeLocal.toBool() && QFileInfo::exists(path) && !QFile::remove(path))
                throw AppError(QStringLiteral("lokalna kopija nije obrisana."));
            message = removeLocal.toBool() ? QStringLiteral("Dokument je poslat i lokalna kopija je obrisana.")
                                           : QStringLiteral("Dokument je poslat u Zajednička dokumenta.");
        } catch (const std::exception& e) {
            message = QStringLiteral("Slanje u kontejner nije uspelo: ") + errorText(e);
        }
        if (!self)
            co_return;
        // The file may have been removed, so the list is read again, before setBusy(false) as at
        // the end of scan().
        self->loadDocuments();
        self->setBusy(false);
        self->showMessage(message);
    }(this, path);
}

} // namespace zuv
