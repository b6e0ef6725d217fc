/*
 * Finds the font files for the exports and turns them into PDF faces. The program's own assets
 * come before the system's folders, so a shipped font wins over an installed one. Each face is
 * built on first use and kept for the life of the process behind a mutex. When loading throws, the
 * face stays null and the next call tries again.
 */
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
    // Without an application object Qt has no program folder to give, and the path would wrongly
    // start at the root.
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
    // A file that exists but cannot be opened ends in the same error; later candidates are not
    // tried.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Font DejaVu Sans nije pronađen."));
    return file.readAll();
}

ZuvPdfFace zuvExportFace()
{
    static QMutex mutex;
    static ZuvPdfFace face;
    // Held during loading too, so threads that arrive together wait for one load instead of each
    // reading the file.
    QMutexLocker lock(&mutex);
    if (face.isNull())
        face = ZuvPdfFace::fromBytes(zuvExportFontBytes(), false, false);
    return face;
}

namespace {

// A font file of the program's assets, else of the system's folders; AppError naming the family.
QByteArray assetFontBytes(const QString& file, const QStringList& systemFolders, const QString& family)
{
    QStringList paths;
    if (QCoreApplication::instance())
        paths << QCoreApplication::applicationDirPath() + QStringLiteral("/assets/zuv_fonts/") + file;
    paths << QStringLiteral(":/assets/zuv_fonts/") + file << paths::windowsFonts() + u'/' + file;
    // The folders must end with a slash, since the file name is appended directly.
    for (const QString& folder : systemFolders)
        paths << folder + file;
    // Opening is the test here, so an unreadable file is passed over for the next place.
    for (const QString& path : paths) {
        QFile font(path);
        if (font.open(QIODevice::ReadOnly))
            return font.readAll();
    }
    throw AppError(QStringLiteral("Font ") + family + QStringLiteral(" nije pronađen."));
}

} // namespace

ZuvPdfFace zuvExportBoldFace()
{
    static QMutex mutex;
    static ZuvPdfFace face;
    QMutexLocker lock(&mutex);
    if (face.isNull())
        face = ZuvPdfFace::fromBytes(assetFontBytes(QStringLiteral("DejaVuSans-Bold.ttf"),
                                                    {QStringLiteral("/usr/share/fonts/truetype/dejavu/"), QStringLiteral("/usr/share/fonts/dejavu/")},
                                                    QStringLiteral("DejaVu Sans Bold")),
                                     true, false);
    return face;
}

std::pair<ZuvPdfFace, ZuvPdfFace> zuvNotoSansFaces()
{
    static QMutex mutex;
    static ZuvPdfFace regular;
    static ZuvPdfFace bold;
    QMutexLocker lock(&mutex);
    const QStringList folders{QStringLiteral("/usr/share/fonts/truetype/noto/"), QStringLiteral("/usr/share/fonts/noto/")};
    if (regular.isNull())
        regular = ZuvPdfFace::fromBytes(assetFontBytes(QStringLiteral("NotoSans-Regular.ttf"), folders, QStringLiteral("Noto Sans")), false, false);
    // Checked apart from the regular face: if the bold file is missing, the regular one stays
    // loaded and a later call looks for bold alone.
    if (bold.isNull())
        bold = ZuvPdfFace::fromBytes(assetFontBytes(QStringLiteral("NotoSans-Bold.ttf"), folders, QStringLiteral("Noto Sans")), true, false);
    return {regular, bold};
}

} // namespace zuv
