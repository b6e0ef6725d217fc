#include "legacy/layout/zuv_pdf_face.h"

#include "platform/app_error.h"

#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QMutex>
#include <QRawFont>

namespace zuv {

namespace {

struct Registered
{
    QString family;
    QString style;
    bool bold = false;
    bool italic = false;
    int id = 0;
};

// Faces are registered once per distinct file content, keyed by the bytes themselves (a shared
// buffer, compared only on a hash match: a digest of every font file cost far more than a report);
// the PDF worker thread only reads this map.
QMutex g_registryMutex;
QHash<QByteArray, Registered> g_registry;

const char* const kStandardDir = "/usr/share/fonts/truetype/liberation2/";

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Font nije pronađen: ") + path);
    return file.readAll();
}

} // namespace

ZuvPdfFace ZuvPdfFace::fromBytes(const QByteArray& bytes, bool bold, bool italic)
{
    const QByteArray& key = bytes;
    Registered reg;
    {
        QMutexLocker lock(&g_registryMutex);
        auto it = g_registry.constFind(key);
        if (it != g_registry.constEnd()) {
            reg = *it;
        } else {
            const int appId = QFontDatabase::addApplicationFontFromData(bytes);
            const QStringList families = QFontDatabase::applicationFontFamilies(appId);
            if (appId < 0 || families.isEmpty())
                throw AppError(QStringLiteral("Neispravan TrueType font"));
            QRawFont raw(bytes, 12);
            reg.family = families.first();
            reg.style = raw.styleName();
            reg.bold = raw.weight() >= QFont::DemiBold;
            reg.italic = raw.style() != QFont::StyleNormal;
            reg.id = g_registry.size() + 1;
            g_registry.insert(key, reg);
        }
    }
    ZuvPdfFace face;
    face.m_family = reg.family;
    face.m_style = reg.style;
    // The face draws as the file is: a fallback file that has no italic stays upright, whatever
    // the caller asked for.
    face.m_bold = reg.bold;
    face.m_italic = reg.italic;
    face.m_bytes = bytes;
    face.m_id = reg.id;
    Q_UNUSED(bold);
    Q_UNUSED(italic);
    return face;
}

ZuvPdfFace ZuvPdfFace::standard(const QString& name)
{
    static const QHash<QString, QString> kFiles = {
        {QStringLiteral("Helvetica"), QStringLiteral("LiberationSans-Regular.ttf")},
        {QStringLiteral("Helvetica-Bold"), QStringLiteral("LiberationSans-Bold.ttf")},
        {QStringLiteral("Helvetica-Oblique"), QStringLiteral("LiberationSans-Italic.ttf")},
        {QStringLiteral("Helvetica-BoldOblique"), QStringLiteral("LiberationSans-BoldItalic.ttf")},
        {QStringLiteral("Times-Roman"), QStringLiteral("LiberationSerif-Regular.ttf")},
        {QStringLiteral("Times-Bold"), QStringLiteral("LiberationSerif-Bold.ttf")},
        {QStringLiteral("Times-Italic"), QStringLiteral("LiberationSerif-Italic.ttf")},
        {QStringLiteral("Times-BoldItalic"), QStringLiteral("LiberationSerif-BoldItalic.ttf")},
    };
    const QString file = kFiles.value(name);
    if (file.isEmpty())
        throw AppError(QStringLiteral("Nepoznat standardni font: ") + name);
    static QMutex mutex;
    static QHash<QString, ZuvPdfFace> cache;
    QMutexLocker lock(&mutex);
    auto it = cache.constFind(name);
    if (it != cache.constEnd())
        return *it;
    ZuvPdfFace face = fromBytes(readFile(QLatin1String(kStandardDir) + file), name.contains(QLatin1String("Bold")),
                                name.contains(QLatin1String("Oblique")) || name.contains(QLatin1String("Italic")));
    cache.insert(name, face);
    return face;
}

QFont ZuvPdfFace::font(qreal sizePoints) const
{
    QFont font(m_family);
    if (!m_style.isEmpty())
        font.setStyleName(m_style);
    font.setBold(m_bold);
    font.setItalic(m_italic);
    font.setPointSizeF(sizePoints);
    // Unhinted outlines give the design advances at every size, so a width measured here is the
    // width the PDF viewer shows.
    font.setHintingPreference(QFont::PreferNoHinting);
    // No shaping: every character is its glyph at its own advance (no ligatures, no kerning), so
    // the widths measured from single characters are the widths drawn.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::ForceOutline | QFont::PreferNoShaping));
    font.setKerning(false);
    return font;
}

} // namespace zuv
