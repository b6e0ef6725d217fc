#include "legacy/layout/zuv_pdf_face.h"

#include "platform/app_error.h"

#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QMutex>
#include <QRawFont>

#include <atomic>

namespace zuv {

// A face as the registry holds it: the bytes and the number are fixed when the face is first
// asked for; the rest is Qt's answer, filled in once under the registry's lock (`registered`
// published last, so a reader that sees it set reads the rest without the lock).
struct ZuvPdfFaceData
{
    QByteArray bytes;
    int id = 0;
    QString family;
    QString style;
    bool bold = false;
    bool italic = false;
    std::atomic<bool> registered{false};
};

namespace {

// Faces are registered once per distinct file content, keyed by the bytes themselves (a shared
// buffer, compared only on a hash match: a digest of every font file cost far more than a report);
// the PDF worker thread may be the one that registers a standard face first.
QMutex g_registryMutex;
QHash<QByteArray, std::shared_ptr<ZuvPdfFaceData>> g_registry;

const char* const kStandardDir = "/usr/share/fonts/truetype/liberation2/";

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Font nije pronađen: ") + path);
    return file.readAll();
}

// Tells Qt about the face; the caller holds g_registryMutex. A failure leaves the face unregistered.
void registerLocked(ZuvPdfFaceData& face)
{
    if (face.registered.load(std::memory_order_relaxed))
        return;
    const int appId = QFontDatabase::addApplicationFontFromData(face.bytes);
    const QStringList families = QFontDatabase::applicationFontFamilies(appId);
    if (appId < 0 || families.isEmpty())
        throw AppError(QStringLiteral("Neispravan TrueType font"));
    QRawFont raw(face.bytes, 12);
    face.family = families.first();
    face.style = raw.styleName();
    // The face draws as the file is: a fallback file that has no italic stays upright, whatever
    // the caller asked for.
    face.bold = raw.weight() >= QFont::DemiBold;
    face.italic = raw.style() != QFont::StyleNormal;
    face.registered.store(true, std::memory_order_release);
}

// The registry's face of these bytes, made (and numbered) on first need; `now` registers it with Qt
// before it is numbered, so that bytes Qt refuses take no number.
std::shared_ptr<ZuvPdfFaceData> faceOf(const QByteArray& bytes, bool now)
{
    QMutexLocker lock(&g_registryMutex);
    if (auto it = g_registry.constFind(bytes); it != g_registry.constEnd()) {
        if (now)
            registerLocked(**it);
        return *it;
    }
    auto face = std::make_shared<ZuvPdfFaceData>();
    face->bytes = bytes;
    if (now)
        registerLocked(*face);
    face->id = int(g_registry.size()) + 1;
    g_registry.insert(bytes, face);
    return face;
}

const ZuvPdfFaceData& nullFace()
{
    static const ZuvPdfFaceData kNull;
    return kNull;
}

} // namespace

ZuvPdfFace ZuvPdfFace::fromBytes(const QByteArray& bytes, bool bold, bool italic)
{
    Q_UNUSED(bold);
    Q_UNUSED(italic);
    ZuvPdfFace face;
    face.m_face = faceOf(bytes, true);
    face.m_bytes = bytes;
    return face;
}

const ZuvPdfFaceData& ZuvPdfFace::data() const
{
    if (!m_face)
        return nullFace();
    if (!m_face->registered.load(std::memory_order_acquire)) {
        QMutexLocker lock(&g_registryMutex);
        registerLocked(*m_face);
    }
    return *m_face;
}

const QString& ZuvPdfFace::family() const
{
    return data().family;
}

bool ZuvPdfFace::bold() const
{
    return data().bold;
}

bool ZuvPdfFace::italic() const
{
    return data().italic;
}

int ZuvPdfFace::id() const
{
    return m_face ? m_face->id : 0;
}

bool ZuvPdfFace::registered() const
{
    return m_face && m_face->registered.load(std::memory_order_acquire);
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
    ZuvPdfFace face;
    face.m_bytes = readFile(QLatin1String(kStandardDir) + file);
    face.m_face = faceOf(face.m_bytes, false);
    cache.insert(name, face);
    return face;
}

QFont ZuvPdfFace::font(qreal sizePoints) const
{
    const ZuvPdfFaceData& face = data();
    QFont font(face.family);
    if (!face.style.isEmpty())
        font.setStyleName(face.style);
    font.setBold(face.bold);
    font.setItalic(face.italic);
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
