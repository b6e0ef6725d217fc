/*
 * Downloads a document's PDF, XML and attachments from the server and shows, prints, saves or
 * hands them to another program. The methods that open a PDF build a path and a query from the
 * host's params and meet in openPdfFrom, which downloads through fetchPdf, queues an archive copy
 * and opens the viewer; printing, XML and other attachments follow their own paths. These are
 * coroutines, and the object can be destroyed while one waits, so a method that needs its members
 * after a wait tests a QPointer to itself first. Download and file errors travel as exceptions to
 * a catch in the same method and end as one message through the host.
 */
#include "zeva/zeva_detail_documents.h"

#include "app/session/zuv_storage_archive.h"
#include "erac/window/erac_xml_preview.h"
#include "platform/app_error.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_separate_dialog.h"
#include "zeva/detail/zeva_detail_files.h"
#include "zeva/zeva_async.h"
#include "zeva/zeva_detail_api.h"
#include "zeva/zeva_detail_dialog.h"
#include "zeva/zeva_detail_host.h"
#include "zeva/zeva_detail_values.h"

#include <QDesktopServices>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUrl>

namespace zuv {

using namespace zevaDetailUi;

namespace {

// The private folder the document files opened from the server are written into; it holds the
// files of this run only and goes when the program ends.
QString privateOpenFolder()
{
    // Created on the first call and reused by later ones. QTemporaryDir replaces the XXXXXX with
    // random characters, so two running programs get separate folders, while within one run a file
    // of the same name replaces the earlier one.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/zuv-zeva-XXXXXX"));
    // An empty result means the folder could not be created; openXmlDocument turns it into its own
    // error.
    return dir.isValid() ? dir.path() : QString();
}

} // namespace

// The host is kept by reference and not owned, so it has to outlive this object.
ZevaDetailDocuments::ZevaDetailDocuments(ZevaDetailHost& host, QObject* parent)
    : QObject(parent)
    , m_host(host)
{
}

// Returns the bytes of a 2xx reply and throws AppError for everything else, so a caller needs one
// catch for all failures. No member is touched after the wait: the caller has to check that the
// object still exists, not this method.
QCoro::Task<QByteArray> ZevaDetailDocuments::fetchPdf(QString path, server::ApiQuery query)
{
    const ZevaDetailApi api(m_host.params().server, m_host.session().bearerToken());
    auto getReply = zeva::awaited(api.get(path, query));
    const ZevaHttpReply answer = co_await getReply;
    if (answer.status >= 200 && answer.status <= 299) {
        // A 2xx reply without a body counts as a failure too, so neither the archive nor the
        // viewer receives zero bytes.
        if (answer.body.isEmpty())
            throw AppError(QStringLiteral("Server je vratio prazan PDF dokument."));
        co_return answer.body;
    }
    QString text = QStringLiteral("Preuzimanje PDF-a nije uspelo.");
    // A JSON object with a string under "detail" replaces the general text. A body that is not
    // JSON gives a null document, and then the general text stays, as it does when "detail" is not
    // a string.
    const QJsonDocument doc = QJsonDocument::fromJson(answer.body);
    if (doc.isObject() && doc.object().value(QStringLiteral("detail")).isString())
        text = doc.object().value(QStringLiteral("detail")).toString();
    // Keeps the message short: 800 characters become the first 500 and an ellipsis.
    if (text.size() > 500)
        text = text.left(500) + QStringLiteral("…");
    // A 404 with the detail "Nema dokumenta" becomes "HTTP 404: Nema dokumenta". The server's text
    // is joined after arg() has run, so a "%1" inside it is not taken for a placeholder.
    throw AppError(QStringLiteral("HTTP %1: ").arg(answer.status) + text);
}

QCoro::Task<void> ZevaDetailDocuments::openPdfFrom(QString path, server::ApiQuery query, QString title, QString fileName)
{
    QPointer<ZevaDetailDocuments> self(this);
    // C++ does not allow co_await inside a catch handler, so the handler only records the text and
    // the message is awaited after it. The other methods with a catch do the same.
    QString failure;
    try {
        const QByteArray pdf = co_await fetchPdf(path, query);
        if (!self)
            co_return;
        // Every document shown or printed is archived for the firm; the archive's outcome is its own.
        ZuvStorageArchive::enqueue(m_host.session(), pdf, ZuvPdfDialog::safeFileName(fileName));
        if (ZevaXmlDetailDialog::dialogs().showPdf)
            co_await ZevaXmlDetailDialog::dialogs().showPdf(m_host.hostWidget(), pdf, title, fileName);
        else
            co_await ZuvPdfDialog::open(pdf, m_host.hostWidget(), fileName, title);
        // Success has to leave here; falling out of the try block would show the failure message
        // with an empty reason.
        co_return;
    } catch (const std::exception& e) {
        failure = zeva::failureText(e);
    }
    if (self) {
        const QString text = QStringLiteral("Ne mogu da otvorim PDF:\n") + failure;
        co_await m_host.message(text, QStringLiteral("Greška"));
    }
}

QCoro::Task<void> ZevaDetailDocuments::openPdfDocument()
{
    // The host's noun also decides the kind of document: only the exact form "prijemnicu" passes
    // true to pdfDocumentName. Rewording the noun in the host therefore affects this call and the
    // one in printPdfDocument.
    const QString name = zevaDetailFiles::pdfDocumentName(m_host.detail(), m_host.documentNoun() == u"prijemnicu", m_host.params().autoNo);
    const server::ApiQuery query = zevaDocumentQuery(m_host.params());
    const QString title = QStringLiteral("PDF ") + m_host.documentNoun();
    co_await openPdfFrom(QStringLiteral("/zeva/xml-pdf"), query, title, name);
}

QCoro::Task<void> ZevaDetailDocuments::printPdfDocument()
{
    QPointer<ZevaDetailDocuments> self(this);
    // Worked out before the download, so the name belongs to the detail as it was when printing
    // was asked for.
    const QString name = zevaDetailFiles::pdfDocumentName(m_host.detail(), m_host.documentNoun() == u"prijemnicu", m_host.params().autoNo);
    QString failure;
    try {
        const server::ApiQuery query = zevaDocumentQuery(m_host.params());
        const QByteArray pdf = co_await fetchPdf(QStringLiteral("/zeva/xml-pdf"), query);
        if (!self)
            co_return;
        // Queued before printing starts, so the archive gets its copy even if the print is
        // cancelled or fails.
        ZuvStorageArchive::enqueue(m_host.session(), pdf, ZuvPdfDialog::safeFileName(name));
        if (ZevaXmlDetailDialog::dialogs().printPdf) {
            co_await ZevaXmlDetailDialog::dialogs().printPdf(m_host.hostWidget(), pdf, name);
        } else {
            // The viewer page prints the PDF as it came, through the platform's print dialog.
            ZuvPdfPage page(pdf, name, std::nullopt, name, {});
            page.print();
        }
        co_return;
    } catch (const std::exception& e) {
        failure = zeva::failureText(e);
    }
    if (self) {
        const QString text = QStringLiteral("Ne mogu da odštampam PDF:\n") + failure;
        co_await m_host.message(text, QStringLiteral("Greška"));
    }
}

// With save, the user picks a folder, the file is written there and its path is reported. Without
// it, the file goes to the private folder and to the program registered for XML, with the built-in
// preview as the last resort. The folder is asked for before the download, so cancelling costs no
// request.
QCoro::Task<void> ZevaDetailDocuments::openXmlDocument(bool save)
{
    QPointer<ZevaDetailDocuments> self(this);
    std::optional<QString> folder;
    if (save) {
        if (ZevaXmlDetailDialog::dialogs().pickFolder)
            folder = co_await ZevaXmlDetailDialog::dialogs().pickFolder(m_host.hostWidget());
        else
            folder = zuvAskExistingFolder(m_host.hostWidget(), QStringLiteral("Izaberite folder za snimanje XML fajla"));
        // A cancelled question or a blank path ends quietly, without a message. The object is
        // tested first because it can disappear while the question is open.
        if (!self || !folder || folder->trimmed().isEmpty())
            co_return;
    }
    QString failure;
    // These three carry the document out of the try block to the preview; they are filled only
    // when no program took the file.
    QByteArray xmlBytes;
    QString xmlPath;
    QString xmlName;
    try {
        const ZevaDetailApi api(m_host.params().server, m_host.session().bearerToken());
        const server::ApiQuery query = zevaDocumentQuery(m_host.params());
        auto getReply = zeva::awaited(api.get(QStringLiteral("/zeva/xml-source"), query));
        const ZevaHttpReply answer = co_await getReply;
        if (answer.status < 200 || answer.status > 299)
            throw AppError(QStringLiteral("HTTP %1: ").arg(answer.status) + QString::fromUtf8(answer.body));
        const QString name = zevaDetailFiles::suggestXmlFileName(m_host.detail(), m_host.params().autoNo);
        // Opened: written with the token's rights into this run's private folder, then handed to
        // the program registered for XML, which never sees the token.
        QString dir = save ? *folder : privateOpenFolder();
        // A chosen folder was already found not blank, so only the private folder can be empty
        // here.
        if (dir.isEmpty())
            throw AppError(QStringLiteral("Privremeni folder nije dostupan."));
        // Leaves one separator between folder and name: "/home/a//" becomes "/home/a", and "C:\"
        // becomes "C:", which the added "/" completes again. The size test keeps a lone "/" from
        // being emptied.
        while (dir.size() > 1 && (dir.endsWith(u'/') || dir.endsWith(u'\\')))
            dir.chop(1);
        const QString path = dir + u'/' + name;
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // save leaves an existing file of that name as it was.
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            throw AppError(QStringLiteral("Fajl nije moguće upisati: ") + path);
        f.write(answer.body);
        // The result of write() needs no test of its own: commit() returns false if an earlier
        // write failed.
        if (!f.commit())
            throw AppError(QStringLiteral("Fajl nije moguće upisati: ") + path);
        // The file is already complete on disk; without the object there is just nobody left to
        // report to.
        if (!self)
            co_return;
        if (save) {
            const QString text = QStringLiteral("XML fajl je snimljen:\n") + QDir::toNativeSeparators(path);
            co_await m_host.message(text, QStringLiteral("XML snimljen"));
            co_return;
        }
        const bool opened = ZevaXmlDetailDialog::dialogs().openLocalFile ? ZevaXmlDetailDialog::dialogs().openLocalFile(path) : QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        if (opened)
            co_return;
        // No program on this computer opens XML: the note is shown here, as the e-invoices are.
        xmlBytes = answer.body;
        xmlPath = QDir::toNativeSeparators(path);
        xmlName = name;
    } catch (const std::exception& e) {
        failure = zeva::failureText(e);
    }
    // The try block is left without a return or an error only when the file was written but
    // nothing opened it.
    if (self && failure.isEmpty()) {
        EracXmlPreview preview{xmlBytes, {}, xmlPath, xmlName, {}};
        QCoro::Task<void> shown = showEracXmlPreview(m_host.hostWidget(), std::move(preview));
        co_await shown;
        co_return;
    }
    if (self) {
        // Named: this compiler destroys a conditional's temporary inside a co_await twice.
        const QString text = (save ? QStringLiteral("Ne mogu da snimim XML fajl:\n") : QStringLiteral("Ne mogu da otvorim XML fajl:\n")) + failure;
        co_await m_host.message(text, QStringLiteral("Greška"));
    }
}

QCoro::Task<void> ZevaDetailDocuments::openStartDrivePdf()
{
    // This route is asked with an action name beside the document's keys; openPhysicalReceivePdf
    // uses the same route with "physical_receive".
    const server::ApiQuery q{{QStringLiteral("firm_id"), m_host.params().firmId},
                             {QStringLiteral("pos_god"), m_host.params().posGod},
                             {QStringLiteral("auto"), m_host.params().autoNo},
                             {QStringLiteral("action"), QStringLiteral("start_drive")},
                             {QStringLiteral("force_get"), QStringLiteral("true")}};
    const QString fileName = QStringLiteral("pocetak_voznje_") + m_host.params().autoNo + QStringLiteral(".pdf");
    co_await openPdfFrom(QStringLiteral("/zeva/workflow-pdf"), q, QStringLiteral("PDF početak vožnje"), fileName);
}

// Tries three sources in order and stops at the first that applies: the XML attachment named by
// the workflow, the attachment the rules point to, and last the PDF from the workflow route.
QCoro::Task<void> ZevaDetailDocuments::openPhysicalReceivePdf()
{
    const ZevaWorkflowRules r = m_host.rules();
    const std::optional<int> index = r.workflowInt({QStringLiteral("physical_receive_attachment_index"), QStringLiteral("physical_received_attachment_index")});
    const QString source = r.workflowText({QStringLiteral("physical_receive_pdf_source"), QStringLiteral("physical_received_pdf_source")}).toLower();
    QString name = r.physicalReceivePdfName();
    if (name.isEmpty())
        name = QStringLiteral("fizicki_prijem_") + m_host.params().autoNo + QStringLiteral(".pdf");
    // The source was lower-cased above, so "XML_Attachment" matches as well. Without an index the
    // attachment cannot be asked for, and the next source is tried.
    if (source == u"xml_attachment" && index) {
        server::ApiQuery q = zevaDocumentQuery(m_host.params());
        q.append({QStringLiteral("index"), QString::number(*index)});
        // The server gets the name as the rules give it, even when empty; the "fizicki_prijem_"
        // fallback serves only the viewer and the archive.
        q.append({QStringLiteral("filename"), r.physicalReceivePdfName()});
        co_await openPdfFrom(QStringLiteral("/zeva/xml-attachment"), q, QStringLiteral("PDF fizički prijem"), name);
        co_return;
    }
    if (const auto at = r.physicalReceivePrilogIndex(); at) {
        const auto prilog = r.physicalReceivePrilog();
        // Without a description the map is empty, and openAttachment works from the position
        // alone: for 2 it asks for index 2 and shows the reply as a PDF titled "Prilog".
        const QVariantMap attachment = prilog.value_or(QVariantMap());
        co_await openAttachment(*at, attachment);
        co_return;
    }
    const server::ApiQuery q{{QStringLiteral("firm_id"), m_host.params().firmId},
                             {QStringLiteral("pos_god"), m_host.params().posGod},
                             {QStringLiteral("auto"), m_host.params().autoNo},
                             {QStringLiteral("action"), QStringLiteral("physical_receive")}};
    co_await openPdfFrom(QStringLiteral("/zeva/workflow-pdf"), q, QStringLiteral("PDF fizički prijem"), name);
}

QCoro::Task<void> ZevaDetailDocuments::openLinkedDespatchPdf()
{
    const server::ApiQuery query = zevaDocumentQuery(m_host.params());
    const QString fileName = QStringLiteral("povezana_otpremnica_") + m_host.params().autoNo + QStringLiteral(".pdf");
    co_await openPdfFrom(QStringLiteral("/zeva/linked-despatch-pdf"), query, QStringLiteral("PDF otpremnica"), fileName);
}

// PDFs go to the viewer through openPdfFrom, which also archives them; other files are written to
// the private folder and opened by their program, without an archive copy.
QCoro::Task<void> ZevaDetailDocuments::openAttachment(int position, QVariantMap attachment)
{
    QPointer<ZevaDetailDocuments> self(this);
    const QString name = rowText(attachment, {"naziv", "name", "filename", "file_name"});
    const QString indexText = rowText(attachment, {"index", "idx"});
    server::ApiQuery q = zevaDocumentQuery(m_host.params());
    // The attachment's own index wins over its place in the list: position 0 with idx "3" asks for
    // index 3.
    q.append({QStringLiteral("index"), indexText.isEmpty() ? QString::number(position) : indexText});
    q.append({QStringLiteral("filename"), name});
    const QString mime = rowText(attachment, {"mime", "mime_type"}).toLower();
    // A missing type counts as PDF, and a .pdf name wins over another type: "Plan.PDF" sent as
    // application/octet-stream still goes to the viewer.
    if (mime.isEmpty() || mime.contains(QStringLiteral("pdf")) || name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
        // Named: this compiler destroys a conditional's temporary inside a co_await twice.
        const QString title = name.isEmpty() ? QStringLiteral("Prilog") : name;
        const QString fileName = name.isEmpty() ? QStringLiteral("prilog.pdf") : name;
        co_await openPdfFrom(QStringLiteral("/zeva/xml-attachment"), q, title, fileName);
        co_return;
    }
    // Other files go through a private copy downloaded with the token, opened by their program.
    QString failure;
    try {
        const ZevaDetailApi api(m_host.params().server, m_host.session().bearerToken());
        auto getReply = zeva::awaited(api.get(QStringLiteral("/zeva/xml-attachment"), q));
        const ZevaHttpReply answer = co_await getReply;
        if (answer.status < 200 || answer.status > 299)
            throw AppError(QStringLiteral("HTTP %1: ").arg(answer.status) + QString::fromUtf8(answer.body));
        // The name comes with the document's data, so it passes through safePart before it becomes
        // part of a local path. If nothing is left of it, the position counted from 1 names the
        // file: position 0 gives "prilog_1".
        QString file = zevaDetailFiles::safePart(name);
        if (file.isEmpty())
            file = QStringLiteral("prilog_%1").arg(position + 1);
        const QString path = privateOpenFolder() + u'/' + file;
        QSaveFile f(path);
        // The tests run in order and stop at the first failure, so commit() is reached only after
        // a successful open and write.
        if (!f.open(QIODevice::WriteOnly) || f.write(answer.body) < 0 || !f.commit())
            throw AppError(QStringLiteral("Fajl nije moguće upisati: ") + path);
        if (!self)
            co_return;
        const bool opened = ZevaXmlDetailDialog::dialogs().openLocalFile ? ZevaXmlDetailDialog::dialogs().openLocalFile(path) : QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        // Unlike XML, these files have no built-in preview to fall back on, so a refusal is thrown
        // to the catch below and shown with the path of the written copy.
        if (!opened)
            throw AppError(QStringLiteral("Nijedan program ne otvara prilog: ") + path);
        co_return;
    } catch (const std::exception& e) {
        failure = zeva::failureText(e);
    }
    if (self) {
        const QString text = QStringLiteral("Ne mogu da otvorim prilog:\n") + failure;
        co_await m_host.message(text, QStringLiteral("Greška"));
    }
}

} // namespace zuv
