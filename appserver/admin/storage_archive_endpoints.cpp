// The archive of the documents a workstation produced (a PDF it showed or printed), kept in the
// firm's storage group DOCUMENTS under <first two digits of the SHA-256>/<SHA-256>-<name>. The
// workstation sends one multipart part "file" named "<SHA-256>-<name>"; a document is named by
// its content, so the same bytes sent again are stored once and answered as repeated.

#include "appserver/http/endpoint_support.h"
#include "appserver/http/request_context.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

using namespace zuv::appserver;

namespace {

constexpr qint64 kMaxArchivedBytes = 32 * 1024 * 1024;

// The file name without folders, with only letters, digits, ".", "-" and "_", at most 120
// characters; "dokument" when nothing is left.
QString safeArchiveName(const QString& name)
{
    QString base = name.trimmed().section(QRegularExpression(QStringLiteral("[\\\\/]")), -1);
    static const QRegularExpression unsafe(QStringLiteral("[^\\w.\\-]+"), QRegularExpression::UseUnicodePropertiesOption);
    base.replace(unsafe, QStringLiteral("_"));
    while (base.startsWith(u'.'))
        base.remove(0, 1);
    base = base.left(120);
    return base.isEmpty() ? QStringLiteral("dokument") : base;
}

Reply archiveDocument(RequestContext& ctx)
{
    ctx.requireWritable();
    if (ctx.request.body().size() > kMaxArchivedBytes + 64 * 1024)
        throw HttpError(413, QStringLiteral("Dokument je veći od 32 MB i ne može da se arhivira."));
    const support::MultipartForm form = support::parseMultipart(ctx, false);
    if (form.files.size() != 1 || form.fields.size() > 0)
        throw HttpError(400, QStringLiteral("Zahtev treba da sadrži samo dokument (deo \"file\")."));
    // The name begins with the content's digest; letter case does not matter.
    static const QRegularExpression named(QStringLiteral("^([0-9A-Fa-f]{64})-(.*)$"));
    const QRegularExpressionMatch m = named.match(form.fileName);
    if (!m.hasMatch())
        throw HttpError(400, QStringLiteral("SHA-256 dokumenta nije ispravan."));
    const QString digest = m.captured(1).toLower();
    const QByteArray& bytes = form.file;
    if (bytes.isEmpty())
        throw HttpError(400, QStringLiteral("Dokument za arhivu je prazan."));
    if (bytes.size() > kMaxArchivedBytes)
        throw HttpError(413, QStringLiteral("Dokument je veći od 32 MB i ne može da se arhivira."));
    if (QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() != digest.toLatin1())
        throw HttpError(400, QStringLiteral("Sadržaj dokumenta ne odgovara njegovom SHA-256."));

    const QString folder = QDir(ctx.server.config().dataDir)
                               .filePath(QStringLiteral("storage/%1/DOCUMENTS/%2").arg(ctx.firmId, digest.left(2)));
    if (!QDir().mkpath(folder))
        throw HttpError(500, QStringLiteral("Arhiva firme nije dostupna."));
    const QFileInfoList existing = QDir(folder).entryInfoList({digest + QStringLiteral("-*")}, QDir::Files | QDir::NoSymLinks);
    if (!existing.isEmpty())
        return Reply::ok({{"sha256", digest}, {"name", existing.first().fileName()}, {"repeated", true}});
    const QString name = digest + u'-' + safeArchiveName(m.captured(2));
    QSaveFile file(QDir(folder).filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw HttpError(500, QStringLiteral("Dokument nije upisan u arhivu firme."));
    return Reply::ok({{"sha256", digest}, {"name", name}, {"repeated", false}});
}

} // namespace

ZUV_SERVER_ROUTES(storage_archive)
{
    routes.post(QStringLiteral("/storage/archive-document"), Access::FirmAnyYear, archiveDocument, RouteOptions{.maxBody = BodySize(kMaxArchivedBytes + 64 * 1024)});
}
