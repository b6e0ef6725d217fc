// Text recognition of a scanned page for the scanner's OCR: the picture in a multipart form, read
// by the system's `tesseract` in Serbian Latin or Cyrillic. Internal users only (the scanner's own
// rule); the picture goes to a private temporary folder and the program gets an argument list.

#include "appserver/http/endpoint_support.h"
#include "platform/zuv_text_reader_environment.h"
#include "tools/engine/alati_ocr.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace zuv;
using namespace zuv::appserver;
using namespace zuv::appserver::support;

namespace {

constexpr qsizetype kMaxPicture = 25 * 1024 * 1024;
constexpr int kRecognitionMs = 100000;

// The picture kinds the reader takes, by their first bytes; anything else is refused before it
// reaches the program.
bool knownPicture(const QByteArray& bytes)
{
    return bytes.startsWith("\x89PNG\r\n\x1a\n") || bytes.startsWith("\xff\xd8\xff") || bytes.startsWith("II*\0")
           || bytes.startsWith(QByteArray("MM\0*", 4)) || bytes.startsWith("BM") || bytes.startsWith("GIF8");
}

Reply recognize(RequestContext& ctx)
{
    if (!alatiInternalUser(ctx.userId))
        throw HttpError(403, QStringLiteral("Prepoznavanje teksta nije dostupno ovom korisniku."));
    const MultipartForm form = parseMultipart(ctx);
    const QString language = form.fields.value(QStringLiteral("language"), QStringLiteral("srp_latn")).trimmed();
    if (language != u"srp" && language != u"srp_latn")
        throw HttpError(400, QStringLiteral("Nepoznat jezik prepoznavanja: ") + language.left(20));
    if (form.file.size() > kMaxPicture)
        throw HttpError(413, QStringLiteral("Slika je veća od 25 MB."));
    if (form.file.isEmpty() || !knownPicture(form.file))
        return Reply::json({{"ok", false}, {"error", QStringLiteral("Fajl nije slika (PNG, JPEG, TIFF, BMP ili GIF).")}});
    const QString program = QStandardPaths::findExecutable(QStringLiteral("tesseract"));
    if (program.isEmpty())
        return Reply::json({{"ok", false}, {"error", QStringLiteral("Program za prepoznavanje teksta nije instaliran na serveru.")}});

    QTemporaryDir work;
    if (!work.isValid())
        throw HttpError(500, QStringLiteral("Privremeni folder za OCR nije napravljen."));
    QFile::setPermissions(work.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString picture = work.filePath(QStringLiteral("strana"));
    {
        QFile out(picture);
        if (!out.open(QIODevice::WriteOnly) || out.write(form.file) != form.file.size())
            throw HttpError(500, QStringLiteral("Slika nije sačuvana za OCR."));
    }
    QProcess reader;
    reader.setProcessEnvironment(zuvTextReaderEnvironment());
    QStringList arguments{picture, QStringLiteral("stdout"), QStringLiteral("-l"), language};
    // The preprocessing asked for: the page is read as one block of text.
    if (form.fields.value(QStringLiteral("preprocess")).trimmed().toLower() == u"true")
        arguments << QStringLiteral("--psm") << QStringLiteral("3");
    reader.start(program, arguments);
    if (!reader.waitForFinished(kRecognitionMs)) {
        reader.kill();
        reader.waitForFinished(2000);
        return Reply::json({{"ok", false}, {"error", QStringLiteral("Prepoznavanje teksta je trajalo predugo.")}});
    }
    if (reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0)
        return Reply::json({{"ok", false}, {"error", QStringLiteral("Slika nije pročitana.")}});
    const QString text = QString::fromUtf8(reader.readAllStandardOutput()).trimmed();
    if (text.isEmpty())
        return Reply::json({{"ok", false}, {"error", QStringLiteral("Na slici nije pronađen tekst.")}});
    return Reply::ok({{"ok", true}, {"text", text}, {"language", language}});
}

} // namespace

ZUV_SERVER_ROUTES(ocr)
{
    routes.post(QStringLiteral("/utility/ocr/recognize-file"), Access::Authenticated, recognize);
}
