/*
 * Turns pictures into one saved text document. alatiProcessOcrImages cleans and limits the paths,
 * has the pages recognised one after another, renders the texts as PDF or DOC and writes the file.
 * A page that fails does not throw: it yields a notice in place of its text and a false flag, and
 * the flags are summed into the count of pages read. That count decides whether anything is saved.
 * No state is kept between calls, and progress goes out through an optional status callback.
 */
#include "tools/alati_ocr_document.h"

#include "app/export/zuv_export_font.h"
#include "app/export/zuv_pdf_table_writer.h"
#include "app/server/ocr_client.h"
#include "platform/app_error.h"
#include "tools/engine/alati_ocr.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QUrl>

#include <utility>

#include <qcoro/qcorofuture.h>

namespace zuv {

namespace {

constexpr int kMaxPictures = 10;

// Strings are trimmed and numbers written out, so 42 becomes "42". Booleans, null, objects and
// absent keys give an empty text, which lets callers test for emptiness alone.
QString jsonText(const QJsonValue& v)
{
    return v.isString() ? v.toString().trimmed() : v.isDouble() ? QString::number(v.toDouble()) : QString();
}

} // namespace

QString alatiScannerFolder()
{
    const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(QStringLiteral("ZUVWEB/Alati/Skener"));
    QDir().mkpath(folder);
    return folder;
}

namespace {

// A page's text and whether the server read it (else the text is the notice in its place).
QCoro::Task<std::pair<QString, bool>> recognizePage(QString file, int page, AlatiOcrOptions options, std::function<void(QString)> status)
{
    if (options.serverUrl.trimmed().isEmpty())
        co_return std::pair{alatiOcrNoServer(), false};
    // One line per route that gave no usable answer; it is shown only when the loop ends without a
    // text or a reason from the server.
    QStringList failures;
    for (const QString& url : alatiOcrApiFileUrls(options.serverUrl)) {
        if (status)
            status(QStringLiteral("Server OCR strana %1: ").arg(page) + url);
        try {
            QFuture<server::HttpResponse> sending = server::OcrClient::recognize(
                url, options.authorization, file, page, alatiOcrLanguage(options.cyrillicSource));
            const server::HttpResponse reply = co_await sending;
            // A 404 is taken as this route not existing here, so the next one is tried and the
            // body is left out of the failure line. Other statuses outside 200 to 299 also move
            // on, but keep the body.
            if (reply.status == 404) {
                failures << QStringLiteral("HTTP 404: ") + url;
                continue;
            }
            if (reply.status < 200 || reply.status > 299) {
                failures << QStringLiteral("HTTP %1: ").arg(reply.status) + url + u' ' + QString::fromUtf8(reply.body);
                continue;
            }
            // Stateless makes a character cut off at the end of the body an error instead of
            // something held back for a next call.
            auto strict = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            // The decoding happens during this conversion to QString, so hasError() means
            // something only after it.
            const QString body = strict(reply.body);
            if (strict.hasError())
                throw AppError(QStringLiteral("odgovor nije UTF-8"));
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8(), &error);
            if (error.error != QJsonParseError::NoError)
                throw AppError(QStringLiteral("odgovor nije JSON: ") + error.errorString());
            if (document.isObject()) {
                const QJsonObject o = document.object();
                // "ocr_text" is used only when "text" is absent or null: {"text": null,
                // "ocr_text": "Račun"} gives "Račun", while an empty "text" stays empty.
                const QJsonValue textValue = o.contains(QStringLiteral("text")) && !o.value(QStringLiteral("text")).isNull()
                                                 ? o.value(QStringLiteral("text"))
                                                 : o.value(QStringLiteral("ocr_text"));
                const QString text = jsonText(textValue);
                if (o.value(QStringLiteral("ok")).toBool() && !text.isEmpty())
                    co_return std::pair{text, true};
                // A reason given by the server ends the search, because the route did answer and
                // asking another would only hide that reason.
                if (const QString reason = jsonText(o.value(QStringLiteral("error"))); !reason.isEmpty())
                    co_return std::pair{alatiOcrServerReason(page, reason), false};
            }
            failures << QStringLiteral("Neispravan odgovor servera: ") + url;
        } catch (const std::exception& e) {
            // The errors thrown above for bad UTF-8 or JSON land here too, so a broken answer
            // costs one route and not the whole page.
            failures << url + QStringLiteral(" -> ") + QString::fromUtf8(e.what());
        }
    }
    co_return std::pair{alatiOcrAllFailed(page, failures), false};
}

} // namespace

QString alatiCleanPath(const QString& text)
{
    QString t = text.trimmed();
    if (t.startsWith(QStringLiteral("file://")))
        t = QUrl(t).toLocalFile();
    return t.remove(u'"');
}

QString alatiWriteNewDocument(const QString& folder, const QString& prefix, const QString& extension, const QByteArray& bytes)
{
    // The result is not tested here: a folder that cannot be made shows up as a failed open below,
    // with its error text.
    QDir().mkpath(folder);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HHmmss"));
    for (int n = 1; n < 1000; ++n) {
        const QString name = prefix + stamp + (n > 1 ? QStringLiteral("_%1").arg(n) : QString()) + u'.' + extension;
        QFile out(QDir(folder).filePath(name));
        // NewOnly joins the test for an existing file and the creation in one step, so two writers
        // cannot both get the same name. A failed open with the file present means the name is
        // taken, and the next number up to 999 is tried; other failures are reported.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (out.exists())
                continue;
            throw AppError(QStringLiteral("Dokument nije sačuvan: ") + out.errorString());
        }
        // A write may only reach the buffer, so a full disk can first show at flush. The error
        // text is taken before remove(), which may change it, and the partial file is deleted.
        if (out.write(bytes) != bytes.size() || !out.flush()) {
            const QString why = out.errorString();
            out.remove();
            throw AppError(QStringLiteral("Dokument nije sačuvan: ") + why);
        }
        return QFileInfo(out.fileName()).absoluteFilePath();
    }
    throw AppError(QStringLiteral("Dokument nije sačuvan: nema slobodnog naziva."));
}

QCoro::Task<QString> alatiRecognizeTextViaApi(QString file, int page, AlatiOcrOptions options, std::function<void(QString)> status)
{
    auto recognizing = recognizePage(std::move(file), page, std::move(options), std::move(status));
    const std::pair<QString, bool> result = co_await recognizing;
    co_return result.first;
}

// The result has one entry per path in the same order, so page numbers in notices match positions.
// `recognized` is written once after the last page and must stay valid until then.
QCoro::Task<QStringList> alatiRecognizeText(QStringList paths, AlatiOcrOptions options, std::function<void(QString)> status, int* recognized)
{
    QStringList pages;
    int read = 0;
    for (int i = 0; i < paths.size(); ++i) {
        const QString path = alatiCleanPath(paths[i]);
        if (!QFileInfo(path).isFile()) {
            pages << alatiOcrMissingPicture(i + 1, path);
            continue;
        }
        auto recognizing = recognizePage(path, i + 1, options, status);
        const std::pair<QString, bool> page = co_await recognizing;
        pages << page.first.trimmed();
        read += page.second ? 1 : 0;
    }
    if (recognized)
        *recognized = read;
    // cyrillicSource has two uses: it picks the language sent to the server and, here, the
    // direction of the conversion.
    if (options.convertScript) {
        for (QString& page : pages)
            page = options.cyrillicSource ? alatiCyrillicToLatin(page) : alatiLatinToCyrillic(page);
    }
    co_return pages;
}

QByteArray alatiOcrTextPdf(const QStringList& pages)
{
    const auto [regular, bold] = zuvNotoSansFaces();
    ZuvPdfTableWriter writer(regular, zuvA4Portrait(), 36);
    writer.setBoldFace(bold);
    writer.setDocumentTitle(QStringLiteral("OCR"));
    for (const QString& page : pages) {
        writer.startSection({});
        writer.addText(page.isEmpty() ? kAlatiOcrEmptyPage : page, 11);
    }
    return writer.finish();
}

QCoro::Task<QString> alatiProcessOcrImages(QStringList paths, QString sourceWord, AlatiOcrOptions options, std::function<void(QString)> status)
{
    QStringList pictures;
    for (const QString& p : std::as_const(paths)) {
        const QString path = alatiCleanPath(p);
        // Blank paths take no place in the limit: of 13 paths with two blank, eleven remain and
        // the first ten are used.
        if (!path.isEmpty() && pictures.size() < kMaxPictures)
            pictures << path;
    }
    if (pictures.isEmpty())
        throw AppError(QStringLiteral("Nema slika za OCR."));
    if (status)
        status(QStringLiteral("OCR obrada %1 strana/slika iz ").arg(pictures.size()) + sourceWord + QStringLiteral("..."));
    int recognized = 0;
    auto recognizing = alatiRecognizeText(pictures, options, status, &recognized);
    const QStringList pages = co_await recognizing;
    // A document of notices alone is no result: said as the failure it is, and nothing saved.
    if (recognized == 0)
        throw AppError(QStringLiteral("Tekst nije prepoznat ni na jednoj strani.\n") + pages.join(u'\n'));
    const QString folder = options.folder.isEmpty() ? alatiScannerFolder() : options.folder;
    QDir().mkpath(folder);
    const bool pdf = options.exportType == AlatiScanExportType::Pdf;
    const QString saved = pdf ? alatiWriteNewDocument(folder, QStringLiteral("OCR_"), QStringLiteral("pdf"), alatiOcrTextPdf(pages))
                              : alatiWriteNewDocument(folder, QStringLiteral("OCR_"), QStringLiteral("doc"), alatiOcrHtmlDoc(pages).toUtf8());
    if (status)
        status((pdf ? QStringLiteral("Sačuvan OCR PDF: ") : QStringLiteral("Sačuvan OCR DOC: ")) + saved);
    co_return saved;
}

} // namespace zuv
