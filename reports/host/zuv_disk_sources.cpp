/*
 * Turns the loose names that programs use into files of a folder tree and returns their text. A
 * name goes through resolve, which tries extensions and tenant folders in a fixed order and hands
 * each guess to exact; read and readBytes then take the full name and go through exact again. A
 * look-up given at construction answers for the tree in exact, and a reader does so in readBytes.
 */
#include "reports/host/zuv_disk_sources.h"

#include "legacy/data/zuv_local_files.h"
#include "legacy/interpreter/zuv_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace zuv {

namespace {

constexpr qint64 kMaxDefinition = 2097152;

// Pads so that a tenant folder has one spelling: id 7 gives FIRMA_00007, the form exact compares
// segments with.
QString tenantFolder(const char* prefix, const QString& id)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    if (!digits.match(id).hasMatch())
        throw ZuvError(QStringLiteral("Neispravan ID firme/korisnika"));
    return QLatin1String(prefix) + id.rightJustified(5, QLatin1Char('0'));
}

bool isTenantSegment(const QString& segment)
{
    return segment.startsWith(QLatin1String("FIRMA_"), Qt::CaseInsensitive) || segment.startsWith(QLatin1String("USER_"), Qt::CaseInsensitive);
}

[[noreturn]] void badPath()
{
    throw ZuvError(QStringLiteral("Neispravna APL putanja"));
}

} // namespace

// A bad id throws inside the initializer list, before an object exists. m_paths is built from
// m_root because root has been moved from by then, so m_root must stay declared ahead of m_paths.
ZuvDiskSources::ZuvDiskSources(QString root, const QString& firmId, const QString& userId, Lookup lookup, Reader reader)
    : m_root(std::move(root))
    , m_firmFolder(tenantFolder("FIRMA_", firmId))
    , m_userFolder(tenantFolder("USER_", userId))
    , m_lookup(std::move(lookup))
    , m_reader(std::move(reader))
    , m_paths(m_root)
{}

std::optional<QString> ZuvDiskSources::exact(const QString& name)
{
    if (m_lookup)
        return m_lookup(name);
    // Tenant folders are checked at any depth, and against the padded name: FIRMA_7 is refused
    // even for firm 7.
    for (const QString& segment : ZuvLegacyPath::segments(name))
        if (isTenantSegment(segment) && segment.toUpper() != m_firmFolder && segment.toUpper() != m_userFolder)
            throw ZuvError(QStringLiteral("Nedozvoljen folder firme/korisnika"));
    QString normal = name;
    normal.replace(u'\\', u'/');
    const ZuvLegacyPath::Found found = m_paths.find(normal);
    if (found.error != ZuvLegacyPath::Ok || found.folder)
        return std::nullopt;
    return found.path;
}

std::optional<QString> ZuvDiskSources::resolve(const QString& given)
{
    QString name = given.trimmed();
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.contains(QLatin1Char(':')))
        badPath();
    for (const QString& segment : name.split(QLatin1Char('/')))
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
            badPath();
    if (isTenantSegment(name))
        return exact(name) ? std::optional<QString>(name) : std::nullopt;
    static const QRegularExpression extensionRule(QStringLiteral("\\.[^./]+$"));
    const QRegularExpressionMatch m = extensionRule.match(name);
    const QString extension = m.hasMatch() ? m.captured(0).toUpper() : QString();
    QStringList candidates;
    if (extension.isEmpty()) {
        for (const char* program : {".MNU", ".ICH", ".CMD", ".IO", ".FRP", ".IZV"})
            candidates.append(name + QLatin1String(program));
    } else if (extension == QLatin1String(".IZV")) {
        // 4 is the length of ".IZV": novi.izv is tried as novi.FRP first, then as novi.izv.
        candidates = {name.left(name.size() - 4) + QStringLiteral(".FRP"), name};
    } else {
        candidates = {name};
    }
    // Extensions outside, folders inside: an .MNU in the shared root is found before a .CMD in the
    // firm's folder. A name without an extension takes up to 6 x 3 = 18 look-ups.
    for (const QString& candidate : candidates)
        for (const QString& tenant : {m_firmFolder, m_userFolder, QString()}) {
            const QString path = tenant.isEmpty() ? candidate : tenant + QLatin1Char('/') + candidate;
            if (exact(path))
                return path;
        }
    return std::nullopt;
}

QString ZuvDiskSources::read(const QString& name)
{
    const std::optional<QString> file = exact(name);
    if (!file)
        throw ZuvError(QStringLiteral("Nije pronađen izveštaj: ") + name);
    // Refuses an oversized file before loading it. With a reader the size is known only from the
    // bytes, which the second check covers; exactly 2097152 bytes pass both.
    if (!m_reader && QFileInfo(*file).size() > kMaxDefinition)
        throw ZuvError(QStringLiteral("Definicija je veća od 2 MB"));
    const QByteArray bytes = readBytes(name);
    if (bytes.size() > kMaxDefinition)
        throw ZuvError(QStringLiteral("Definicija je veća od 2 MB"));
    return ZuvLocalFiles::decodeText(bytes);
}

QByteArray ZuvDiskSources::readBytes(const QString& name)
{
    if (m_reader)
        return m_reader(name);
    const std::optional<QString> path = exact(name);
    QFile file(path.value_or(QString()));
    if (!path || !file.open(QIODevice::ReadOnly))
        throw ZuvError(QStringLiteral("Fajl nije pronađen: ") + name);
    return file.readAll();
}

} // namespace zuv
