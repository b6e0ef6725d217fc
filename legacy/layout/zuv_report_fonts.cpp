#include "legacy/layout/zuv_report_fonts.h"

#include "platform/app_error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>

namespace zuv {

namespace {

struct FaceFiles
{
    const char* windows;
    // Packaged fallbacks in order of preference: the metric-compatible face, then DejaVu.
    const char* metric;
    const char* dejavu;
    bool bold;
    bool italic;
};

constexpr FaceFiles kFaces[] = {
    {"arial", "LiberationSans-Regular", "DejaVuSans", false, false},
    {"arialbd", "LiberationSans-Bold", "DejaVuSans-Bold", true, false},
    {"times", "LiberationSerif-Regular", "DejaVuSerif", false, false},
    {"timesbd", "LiberationSerif-Bold", "DejaVuSerif-Bold", true, false},
    {"ariali", "LiberationSans-Italic", "DejaVuSans", false, true},
    {"arialbi", "LiberationSans-BoldItalic", "DejaVuSans-Bold", true, true},
    {"timesi", "LiberationSerif-Italic", "DejaVuSerif", false, true},
    {"timesbi", "LiberationSerif-BoldItalic", "DejaVuSerif-Bold", true, true},
};

QMutex g_mutex;
QHash<QString, QByteArray> g_reportFontBytes;

std::optional<QByteArray> readIfPresent(const QString& path)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

std::optional<QByteArray> windowsFont(const QString& name)
{
    const QString windir = qEnvironmentVariableIsSet("WINDIR") ? qEnvironmentVariable("WINDIR") : QStringLiteral("C:\\Windows");
    const QString path = windir + QStringLiteral("\\Fonts\\") + name + QStringLiteral(".ttf");
    if (auto bytes = readIfPresent(path))
        return bytes;
    // On this system the folder separator is "/": the same file under WINDIR/Fonts, in either case.
    const QString dir = QDir::fromNativeSeparators(windir) + QStringLiteral("/Fonts/");
    for (const QString& candidate : {name + QStringLiteral(".ttf"), name.toUpper() + QStringLiteral(".TTF")})
        if (auto bytes = readIfPresent(dir + candidate))
            return bytes;
    return std::nullopt;
}

std::optional<QByteArray> packagedFont(const FaceFiles& files)
{
    for (const char* name : {files.metric, files.dejavu})
        for (const QString& folder : zuvReportFontFolders())
            if (auto bytes = readIfPresent(folder + QLatin1String(name) + QStringLiteral(".ttf")))
                return bytes;
    return std::nullopt;
}

const FaceFiles& filesOf(const QString& windowsName)
{
    for (const FaceFiles& files : kFaces)
        if (windowsName == QLatin1String(files.windows))
            return files;
    throw AppError(QStringLiteral("Nepoznat font izveštaja: ") + windowsName);
}

} // namespace

QStringList zuvReportFontFolders()
{
    QStringList folders;
    if (QCoreApplication::instance())
        folders.append(QCoreApplication::applicationDirPath() + QStringLiteral("/assets/zuv_fonts/"));
    folders.append(QStringLiteral("/usr/share/fonts/truetype/liberation2/"));
    folders.append(QStringLiteral("/usr/share/fonts/truetype/dejavu/"));
    // The DejaVu faces built into the program, for a machine that has none of the above.
    folders.append(QStringLiteral(":/zuv/fonts/"));
    return folders;
}

bool zuvReportFontCached(const QString& windowsName)
{
    QMutexLocker lock(&g_mutex);
    return g_reportFontBytes.contains(windowsName);
}

void zuvForgetReportFonts()
{
    QMutexLocker lock(&g_mutex);
    g_reportFontBytes.clear();
}

QByteArray zuvReportFontBytes(const QString& windowsName)
{
    {
        QMutexLocker lock(&g_mutex);
        if (auto it = g_reportFontBytes.constFind(windowsName); it != g_reportFontBytes.constEnd())
            return *it;
    }
    const FaceFiles& files = filesOf(windowsName);
    std::optional<QByteArray> bytes = windowsFont(windowsName);
    if (!bytes)
        bytes = packagedFont(files);
    if (!bytes)
        throw AppError(QStringLiteral("Font izveštaja nije pronađen: ") + QLatin1String(files.dejavu) + QStringLiteral(".ttf"));
    QMutexLocker lock(&g_mutex);
    g_reportFontBytes.insert(windowsName, *bytes);
    return *bytes;
}

ZuvFrpPdf createZuvReportPdf(bool menu)
{
    ZuvFrpPdf pdf;
    if (menu) {
        const ZuvPdfFace regular = ZuvPdfFace::standard(QStringLiteral("Helvetica"));
        const ZuvPdfFace bold = ZuvPdfFace::standard(QStringLiteral("Helvetica-Bold"));
        pdf.sans = pdf.serif = regular;
        pdf.sansBold = pdf.serifBold = bold;
        pdf.sansItalic = pdf.serifItalic = regular;
        pdf.sansBoldItalic = pdf.serifBoldItalic = bold;
        return pdf;
    }
    // The faces made from the bytes read once per process: fromBytes hashes the whole file, far
    // more than the rest of a renderer costs. A kept face is good while the bytes it holds are the
    // very buffer the process reads the font from (the face keeps that buffer alive, so the same
    // place is the same contents); zuvForgetReportFonts makes the next read a new buffer.
    static QMutex facesMutex;
    static ZuvPdfFace kept[8];
    ZuvPdfFace faces[8];
    for (int i = 0; i < 8; ++i) {
        const FaceFiles& files = kFaces[i];
        const QByteArray bytes = zuvReportFontBytes(QLatin1String(files.windows));
        {
            QMutexLocker lock(&facesMutex);
            if (!kept[i].isNull() && kept[i].bytes().isSharedWith(bytes)) {
                faces[i] = kept[i];
                continue;
            }
        }
        faces[i] = ZuvPdfFace::fromBytes(bytes, files.bold, files.italic);
        QMutexLocker lock(&facesMutex);
        kept[i] = faces[i];
    }
    pdf.sans = faces[0];
    pdf.sansBold = faces[1];
    pdf.serif = faces[2];
    pdf.serifBold = faces[3];
    pdf.sansItalic = faces[4];
    pdf.sansBoldItalic = faces[5];
    pdf.serifItalic = faces[6];
    pdf.serifBoldItalic = faces[7];
    return pdf;
}

} // namespace zuv
