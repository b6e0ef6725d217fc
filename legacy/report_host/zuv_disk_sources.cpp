/*
 * Finds and reads program files under one root folder on behalf of one firm and one user.
 * resolve() turns a loosely given name into a name relative to the root, exact() turns such a name
 * into a path by walking the folders without regard to case, and read() and readBytes() return the
 * content. Folder listings stay cached in m_listings, so a file added later is not seen until the
 * cache is dropped. A given lookup or reader takes the place of the disk for its step.
 */
#include "legacy/report_host/zuv_disk_sources.h"

#include "legacy/data/zuv_local_files.h"
#include "legacy/interpreter/zuv_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace zuv {

namespace {

// The limit is inclusive: 2 x 1024 x 1024 = 2097152 bytes still pass, one more is refused.
constexpr qint64 kMaxDefinition = 2097152;

QString tenantFolder(const char* prefix, const QString& id)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    if (!digits.match(id).hasMatch())
        throw ZuvError(QStringLiteral("Neispravan ID firme/korisnika"));
    // Padding to five digits makes "7" and "00007" the same folder, FIRMA_00007. An id of six
    // digits or with letters has already thrown.
    return QLatin1String(prefix) + id.rightJustified(5, QLatin1Char('0'));
}

bool isTenantSegment(const QString& segment)
{
    // Looks at the beginning alone, so resolve() can also pass a whole path such as
    // "FIRMA_00007/X.CMD".
    return segment.startsWith(QLatin1String("FIRMA_"), Qt::CaseInsensitive) || segment.startsWith(QLatin1String("USER_"), Qt::CaseInsensitive);
}

[[noreturn]] void badPath()
{
    throw ZuvError(QStringLiteral("Neispravna APL putanja"));
}

} // namespace

ZuvDiskSources::ZuvDiskSources(QString root, const QString& firmId, const QString& userId, Lookup lookup, Reader reader)
    : m_root(std::move(root))
    , m_firmFolder(tenantFolder("FIRMA_", firmId))
    , m_userFolder(tenantFolder("USER_", userId))
    , m_lookup(std::move(lookup))
    , m_reader(std::move(reader))
{}

const QHash<QString, QList<ZuvDiskSources::Entry>>& ZuvDiskSources::listing(const QString& folder)
{
    // The reference returned points into m_listings, and a later insert may move its contents.
    // exact() therefore copies the matches out with value() before it lists the next folder.
    auto it = m_listings.find(folder);
    if (it != m_listings.end())
        return *it;
    QHash<QString, QList<Entry>> entries;
    // Listed without following links, so that a link is seen as a link.
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        Entry entry;
        entry.path = info.filePath();
        entry.link = info.isSymLink();
        // A link is marked neither folder nor file, whatever it points to, so that exact() can
        // refuse it by its link flag.
        entry.folder = !entry.link && info.isDir();
        entry.file = !entry.link && info.isFile();
        // Names that differ just in case share one key: "a.cmd" and "A.CMD" give a list of two,
        // which exact() reports as a duplicate.
        entries[info.fileName().toUpper()].append(entry);
    }
    return *m_listings.insert(folder, entries);
}

std::optional<QString> ZuvDiskSources::exact(const QString& name)
{
    // A given lookup decides alone; the folder walk below is not used.
    if (m_lookup)
        return m_lookup(name);
    QString normal = name;
    normal.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList segments = normal.split(QLatin1Char('/'));
    for (const QString& segment : segments) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..") || segment.contains(QLatin1Char(':')))
            badPath();
        // For firm 7, a segment "firma_00007" passes in any case of letters, but "FIRMA_00008"
        // throws instead of counting as not found.
        if (isTenantSegment(segment) && segment.toUpper() != m_firmFolder && segment.toUpper() != m_userFolder)
            throw ZuvError(QStringLiteral("Nedozvoljen folder firme/korisnika"));
    }
    const QFileInfo root(m_root);
    if (!root.exists())
        return std::nullopt;
    // The root itself may be reached through a link, which is resolved here; links met below it
    // are refused.
    QString current = root.canonicalFilePath();
    for (int i = 0; i < segments.size(); ++i) {
        const QList<Entry> matches = listing(current).value(segments[i].toUpper());
        if (matches.isEmpty())
            return std::nullopt;
        if (matches.size() > 1)
            throw ZuvError(QStringLiteral("APL sadrži duple nazive: ") + normal);
        const Entry& entry = matches.first();
        if (entry.link)
            throw ZuvError(QStringLiteral("APL simboličke veze nisu podržane"));
        // The last segment has to be a file: a folder of that name counts as not found, not as an
        // error.
        if (i == segments.size() - 1)
            return entry.file ? std::optional<QString>(entry.path) : std::nullopt;
        if (!entry.folder)
            return std::nullopt;
        current = entry.path;
    }
    return std::nullopt;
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
    // A name that already starts with a tenant folder is taken literally: no extension is guessed
    // and no other folder is tried.
    if (isTenantSegment(name))
        return exact(name) ? std::optional<QString>(name) : std::nullopt;
    // The extension is what follows the last dot of the last segment; a dot in a folder name does
    // not count, because the pattern allows no slash.
    static const QRegularExpression extensionRule(QStringLiteral("\\.[^./]+$"));
    const QRegularExpressionMatch m = extensionRule.match(name);
    const QString extension = m.hasMatch() ? m.captured(0).toUpper() : QString();
    QStringList candidates;
    if (extension.isEmpty()) {
        for (const char* program : {".MNU", ".ICH", ".CMD", ".IO", ".FRP", ".IZV"})
            candidates.append(name + QLatin1String(program));
    } else if (extension == QLatin1String(".IZV")) {
        // An .IZV name prefers the .FRP file of the same stem: "LISTA.IZV" tries LISTA.FRP in all
        // three places before LISTA.IZV.
        candidates = {name.left(name.size() - 4) + QStringLiteral(".FRP"), name};
    } else {
        candidates = {name};
    }
    // The extension outranks the folder. For "RACUN" the order is firm, user and shared RACUN.MNU,
    // then the same three for .ICH, so a shared RACUN.MNU wins over the firm's RACUN.CMD.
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
    // A file on disk is measured before it is loaded, so an oversized one does not fill memory.
    // Bytes from a reader can be measured only once they have arrived, by the check below.
    if (!m_reader && QFileInfo(*file).size() > kMaxDefinition)
        throw ZuvError(QStringLiteral("Definicija je veća od 2 MB"));
    const QByteArray bytes = readBytes(name);
    if (bytes.size() > kMaxDefinition)
        throw ZuvError(QStringLiteral("Definicija je veća od 2 MB"));
    return ZuvLocalFiles::decodeText(bytes);
}

QByteArray ZuvDiskSources::readBytes(const QString& name)
{
    // The reader gets the name as given, not a path. This method has no size limit of its own;
    // read() adds one.
    if (m_reader)
        return m_reader(name);
    const std::optional<QString> path = exact(name);
    QFile file(path.value_or(QString()));
    if (!path || !file.open(QIODevice::ReadOnly))
        throw ZuvError(QStringLiteral("Fajl nije pronađen: ") + name);
    return file.readAll();
}

} // namespace zuv
