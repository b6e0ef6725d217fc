// The detail's documents: the PDF shown, printed and archived, the XML opened, saved or shown here,
// the workflow PDFs and the attachments.

#include "zeva/zeva_detail_dialog.h"
#include "zeva/zeva_detail_parts.h"
#include "erac/window/erac_xml_preview.h"



#include "app/local_db/local_db.h"
#include "app/session/zuv_storage_archive.h"
#include "platform/app_error.h"
#include "platform/sql/sqlite_db.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_separate_dialog.h"
#include "zeva/detail/zeva_status_history.h"
#include "zeva/detail/zeva_workflow_reply.h"
#include "zeva/zeva_async.h"
#include "zeva/zeva_detail_api.h"
#include "zeva/zeva_dialogs.h"
#include "zeva/zeva_broj_mask.h"
#include "zeva/zeva_repository.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSaveFile>
#include <QSet>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <QCoro/QCoroTimer>

#include <cmath>


namespace zuv {

using namespace zevaDetailUi;

// ---- files ----

QCoro::Task<QByteArray> ZevaXmlDetailDialog::fetchPdf(QString path, server::ApiQuery query)
{
    const ZevaDetailApi api(m_params.server, m_session.bearerToken());
    auto getReply = zeva::awaited(api.get(path, query));
    const ZevaHttpReply answer = co_await getReply;
    if (answer.status >= 200 && answer.status <= 299) {
        if (answer.body.isEmpty())
            throw AppError(QStringLiteral("Server je vratio prazan PDF dokument."));
        co_return answer.body;
    }
    QString text = QStringLiteral("Preuzimanje PDF-a nije uspelo.");
    const QJsonDocument doc = QJsonDocument::fromJson(answer.body);
    if (doc.isObject() && doc.object().value(QStringLiteral("detail")).isString())
        text = doc.object().value(QStringLiteral("detail")).toString();
    if (text.size() > 500)
        text = text.left(500) + QStringLiteral("…");
    throw AppError(QStringLiteral("HTTP %1: ").arg(answer.status) + text);
}

QCoro::Task<void> ZevaXmlDetailDialog::openPdfFrom(QString path, server::ApiQuery query, QString title, QString fileName)
{
    QPointer<ZevaXmlDetailDialog> self(this);
    QString failure;
    try {
        const QByteArray pdf = co_await fetchPdf(path, query);
        if (!self)
            co_return;
        // Every document shown or printed is archived for the firm; the archive's outcome is its own.
        ZuvStorageArchive::enqueue(m_session, pdf, ZuvPdfDialog::safeFileName(fileName));
        if (dialogs().showPdf)
            co_await dialogs().showPdf(this, pdf, title, fileName);
        else
            co_await ZuvPdfDialog::open(pdf, this, fileName, title);
        co_return;
    } catch (const std::exception& e) {
        failure = zeva::failureText(e);
    }
    if (self) {
        const QString text = QStringLiteral("Ne mogu da otvorim PDF:\n") + failure;
        co_await message(text, QStringLiteral("Greška"));
    }
}

QCoro::Task<void> ZevaXmlDetailDialog::openPdfDocument()
{
    const QString name = zevaDetailFiles::pdfDocumentName(m_detail, documentNoun() == u"prijemnicu", m_params.autoNo);
    const server::ApiQuery query = documentQuery();
    const QString title = QStringLiteral("PDF ") + documentNoun();
    co_await openPdfFrom(QStringLiteral("/zeva/xml-pdf"), query, title, name);
}

QCoro::Task<void> ZevaXmlDetailDialog::printPdfDocument()
{
    QPointer<ZevaXmlDetailDialog> self(this);
    const QString name = zevaDetailFiles::pdfDocumentName(m_detail, documentNoun() == u"prijemnicu", m_params.autoNo);
    QString failure;
    try {
        const server::ApiQuery query = documentQuery();
        const QByteArray pdf = co_await fetchPdf(QStringLiteral("/zeva/xml-pdf"), query);
        if (!self)
            co_return;
        ZuvStorageArchive::enqueue(m_session, pdf, ZuvPdfDialog::safeFileName(name));
        if (dialogs().printPdf) {
            co_await dialogs().printPdf(this, pdf, name);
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
        co_await message(text, QStringLiteral("Greška"));
    }
}

QCoro::Task<void> ZevaXmlDetailDialog::openXmlDocument(bool save)
{
    QPointer<ZevaXmlDetailDialog> self(this);
    std::optional<QString> folder;
    if (save) {
        if (dialogs().pickFolder)
            folder = co_await dialogs().pickFolder(this);
        else
            folder = zuvAskExistingFolder(this, QStringLiteral("Izaberite folder za snimanje XML fajla"));
        if (!self || !folder || folder->trimmed().isEmpty())
            co_return;
    }
    QString failure;
    QByteArray xmlBytes;
    QString xmlPath;
    QString xmlName;
    try {
        const ZevaDetailApi api(m_params.server, m_session.bearerToken());
        const server::ApiQuery query = documentQuery();
        auto getReply = zeva::awaited(api.get(QStringLiteral("/zeva/xml-source"), query));
        const ZevaHttpReply answer = co_await getReply;
        if (answer.status < 200 || answer.status > 299)
            throw AppError(QStringLiteral("HTTP %1: ").arg(answer.status) + QString::fromUtf8(answer.body));
        const QString name = zevaDetailFiles::suggestXmlFileName(m_detail, m_params.autoNo);
        // Opened: written with the token's rights into this run's private folder, then handed to
        // the program registered for XML, which never sees the token.
        QString dir = save ? *folder : privateOpenFolder();
        if (dir.isEmpty())
            throw AppError(QStringLiteral("Privremeni folder nije dostupan."));
        while (dir.size() > 1 && (dir.endsWith(u'/') || dir.endsWith(u'\\')))
            dir.chop(1);
        const QString path = dir + u'/' + name;
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            throw AppError(QStringLiteral("Fajl nije moguće upisati: ") + path);
        f.write(answer.body);
        if (!f.commit())
            throw AppError(QStringLiteral("Fajl nije moguće upisati: ") + path);
        if (!self)
            co_return;
        if (save) {
            const QString text = QStringLiteral("XML fajl je snimljen:\n") + QDir::toNativeSeparators(path);
            co_await message(text, QStringLiteral("XML snimljen"));
            co_return;
        }
        const bool opened = dialogs().openLocalFile ? dialogs().openLocalFile(path) : QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        if (opened)
            co_return;
        // No program on this computer opens XML: the note is shown here, as the e-invoices are.
        xmlBytes = answer.body;
        xmlPath = QDir::toNativeSeparators(path);
        xmlName = name;
    } catch (const std::exception& e) {
        failure = zeva::failureText(e);
    }
    if (self && failure.isEmpty()) {
        EracXmlPreview preview{xmlBytes, {}, xmlPath, xmlName, {}};
        QCoro::Task<void> shown = showEracXmlPreview(this, std::move(preview));
        co_await shown;
        co_return;
    }
    if (self) {
        // Named: this compiler destroys a conditional's temporary inside a co_await twice.
        const QString text = (save ? QStringLiteral("Ne mogu da snimim XML fajl:\n") : QStringLiteral("Ne mogu da otvorim XML fajl:\n")) + failure;
        co_await message(text, QStringLiteral("Greška"));
    }
}

QCoro::Task<void> ZevaXmlDetailDialog::openStartDrivePdf()
{
    const server::ApiQuery q{{QStringLiteral("firm_id"), m_params.firmId},
                             {QStringLiteral("pos_god"), m_params.posGod},
                             {QStringLiteral("auto"), m_params.autoNo},
                             {QStringLiteral("action"), QStringLiteral("start_drive")},
                             {QStringLiteral("force_get"), QStringLiteral("true")}};
    const QString fileName = QStringLiteral("pocetak_voznje_") + m_params.autoNo + QStringLiteral(".pdf");
    co_await openPdfFrom(QStringLiteral("/zeva/workflow-pdf"), q, QStringLiteral("PDF početak vožnje"), fileName);
}

QCoro::Task<void> ZevaXmlDetailDialog::openPhysicalReceivePdf()
{
    const ZevaWorkflowRules r = rules();
    const std::optional<int> index = r.workflowInt({QStringLiteral("physical_receive_attachment_index"), QStringLiteral("physical_received_attachment_index")});
    const QString source = r.workflowText({QStringLiteral("physical_receive_pdf_source"), QStringLiteral("physical_received_pdf_source")}).toLower();
    QString name = r.physicalReceivePdfName();
    if (name.isEmpty())
        name = QStringLiteral("fizicki_prijem_") + m_params.autoNo + QStringLiteral(".pdf");
    if (source == u"xml_attachment" && index) {
        server::ApiQuery q = documentQuery();
        q.append({QStringLiteral("index"), QString::number(*index)});
        q.append({QStringLiteral("filename"), r.physicalReceivePdfName()});
        co_await openPdfFrom(QStringLiteral("/zeva/xml-attachment"), q, QStringLiteral("PDF fizički prijem"), name);
        co_return;
    }
    if (const auto at = r.physicalReceivePrilogIndex(); at) {
        const auto prilog = r.physicalReceivePrilog();
        const QVariantMap attachment = prilog.value_or(QVariantMap());
        co_await openAttachment(*at, attachment);
        co_return;
    }
    const server::ApiQuery q{{QStringLiteral("firm_id"), m_params.firmId},
                             {QStringLiteral("pos_god"), m_params.posGod},
                             {QStringLiteral("auto"), m_params.autoNo},
                             {QStringLiteral("action"), QStringLiteral("physical_receive")}};
    co_await openPdfFrom(QStringLiteral("/zeva/workflow-pdf"), q, QStringLiteral("PDF fizički prijem"), name);
}

QCoro::Task<void> ZevaXmlDetailDialog::openLinkedDespatchPdf()
{
    const server::ApiQuery query = documentQuery();
    const QString fileName = QStringLiteral("povezana_otpremnica_") + m_params.autoNo + QStringLiteral(".pdf");
    co_await openPdfFrom(QStringLiteral("/zeva/linked-despatch-pdf"), query, QStringLiteral("PDF otpremnica"), fileName);
}

QCoro::Task<void> ZevaXmlDetailDialog::openAttachment(int position, QVariantMap attachment)
{
    QPointer<ZevaXmlDetailDialog> self(this);
    const QString name = rowText(attachment, {"naziv", "name", "filename", "file_name"});
    const QString indexText = rowText(attachment, {"index", "idx"});
    server::ApiQuery q = documentQuery();
    q.append({QStringLiteral("index"), indexText.isEmpty() ? QString::number(position) : indexText});
    q.append({QStringLiteral("filename"), name});
    const QString mime = rowText(attachment, {"mime", "mime_type"}).toLower();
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
        const ZevaDetailApi api(m_params.server, m_session.bearerToken());
        auto getReply = zeva::awaited(api.get(QStringLiteral("/zeva/xml-attachment"), q));
        const ZevaHttpReply answer = co_await getReply;
        if (answer.status < 200 || answer.status > 299)
            throw AppError(QStringLiteral("HTTP %1: ").arg(answer.status) + QString::fromUtf8(answer.body));
        QString file = zevaDetailFiles::safePart(name);
        if (file.isEmpty())
            file = QStringLiteral("prilog_%1").arg(position + 1);
        const QString path = privateOpenFolder() + u'/' + file;
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(answer.body) < 0 || !f.commit())
            throw AppError(QStringLiteral("Fajl nije moguće upisati: ") + path);
        if (!self)
            co_return;
        const bool opened = dialogs().openLocalFile ? dialogs().openLocalFile(path) : QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        if (!opened)
            throw AppError(QStringLiteral("Nijedan program ne otvara prilog: ") + path);
        co_return;
    } catch (const std::exception& e) {
        failure = zeva::failureText(e);
    }
    if (self) {
        const QString text = QStringLiteral("Ne mogu da otvorim prilog:\n") + failure;
        co_await message(text, QStringLiteral("Greška"));
    }
}

} // namespace zuv
