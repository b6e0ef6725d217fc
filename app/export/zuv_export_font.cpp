#include "app/export/zuv_export_font.h"

#include "platform/app_error.h"
#include "platform/zuv_standard_paths.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>

namespace zuv {

namespace {

const QString kFileName = QStringLiteral("DejaVuSans.ttf");

} // namespace

QStringList zuvExportFontCandidates()
{
    QStringList paths;
    if (QCoreApplication::instance())
        paths << QCoreApplication::applicationDirPath() + QStringLiteral("/assets/zuv_fonts/") + kFileName;
    paths << QStringLiteral(":/assets/zuv_fonts/") + kFileName;
    paths << paths::windowsFonts() + u'/' + kFileName;
    paths << QStringLiteral("/usr/share/fonts/truetype/dejavu/") + kFileName
          << QStringLiteral("/usr/share/fonts/dejavu/") + kFileName
          << QStringLiteral("/usr/local/share/fonts/") + kFileName;
    return paths;
}

QString zuvExportFontPath()
{
    for (const QString& path : zuvExportFontCandidates()) {
        if (QFile::exists(path))
            return path;
    }
    return {};
}

QByteArray zuvExportFontBytes()
{
    const QString path = zuvExportFontPath();
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Font DejaVu Sans nije pronađen."));
    return file.readAll();
}

ZuvPdfFace zuvExportFace()
{
    static QMutex mutex;
    static ZuvPdfFace face;
    QMutexLocker lock(&mutex);
    if (face.isNull())
        face = ZuvPdfFace::fromBytes(zuvExportFontBytes(), false, false);
    return face;
}

} // namespace zuv
