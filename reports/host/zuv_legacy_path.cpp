/*
 * Turns a legacy file name into the path of the entry that is on disk, whatever letter case the
 * name uses. The name is first split and checked as text, then followed one folder at a time from
 * the canonical root, with each segment looked up in a cached listing of its folder. Malformed
 * names, case twins and links end in a ZuvError, while a missing entry comes back as an error
 * number in the result.
 */
#include "reports/host/zuv_legacy_path.h"

#include "legacy/interpreter/zuv_error.h"

#include <QDir>
#include <QFileInfo>

namespace zuv {

ZuvLegacyPath::ZuvLegacyPath(QString root)
    : m_root(std::move(root))
{}

QStringList ZuvLegacyPath::segments(const QString& name)
{
    QString normal = name;
    normal.replace(u'\\', u'/');
    if (normal.startsWith(u'/'))
        throw ZuvError(QStringLiteral("Neispravna APL putanja"));
    // Empty parts are kept, so "A//B", "A/" and an empty name all give an empty segment and are
    // refused. The list returned thus has at least one segment, which walk relies on.
    const QStringList parts = normal.split(u'/');
    for (const QString& segment : parts)
        if (segment.isEmpty() || segment == u"." || segment == u".." || segment.contains(u':') || segment.contains(QChar(0)))
            throw ZuvError(QStringLiteral("Neispravna APL putanja"));
    return parts;
}

QString ZuvLegacyPath::realRoot() const
{
    // Empty when the root does not exist. A link in the root's own path is resolved here; the
    // refusal of links applies to the segments below it.
    return QFileInfo(m_root).canonicalFilePath();
}

const QHash<QString, QList<ZuvLegacyPath::Entry>>& ZuvLegacyPath::listing(const QString& folder)
{
    auto it = m_listings.find(folder);
    if (it != m_listings.end())
        return *it;
    QHash<QString, QList<Entry>> entries;
    // Listed without following links, so that a link is seen as a link.
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        Entry e;
        e.path = info.filePath();
        e.link = info.isSymLink();
        // isDir and isFile look through a link to what it points at, so the link test must come
        // first.
        e.folder = !e.link && info.isDir();
        e.file = !e.link && info.isFile();
        // The upper-cased key gathers case twins in one list: "ROBA.FRP" and "Roba.frp" both land
        // under "ROBA.FRP".
        entries[info.fileName().toUpper()].append(e);
    }
    return *m_listings.insert(folder, entries);
}

std::optional<ZuvLegacyPath::Entry> ZuvLegacyPath::entry(const QString& folder, const QString& segment, const QString& name)
{
    const QList<Entry> matches = listing(folder).value(segment.toUpper());
    if (matches.isEmpty())
        return std::nullopt;
    if (matches.size() > 1)
        throw ZuvError(QStringLiteral("APL sadrži duple nazive: ") + name);
    if (matches.first().link)
        throw ZuvError(QStringLiteral("APL simboličke veze nisu podržane"));
    return matches.first();
}

ZuvLegacyPath::Found ZuvLegacyPath::walk(const QString& name, bool forWriting)
{
    const QStringList parts = segments(name);
    QString current = realRoot();
    if (current.isEmpty())
        return {{}, false, PathNotFound};
    for (int i = 0;; ++i) {
        const auto e = entry(current, parts[i], name);
        if (i == parts.size() - 1) {
            // A missing last segment is fine for writing; an existing folder cannot be written as
            // a file.
            if (forWriting)
                return e ? Found{e->path, e->folder, e->folder ? AccessDenied : Ok} : Found{current + u'/' + parts[i], false, Ok};
            if (!e)
                return {{}, false, FileNotFound};
            return {e->path, e->folder, e->folder || e->file ? Ok : AccessDenied};
        }
        if (!e)
            return {{}, false, PathNotFound};
        if (!e->folder)
            return {{}, false, forWriting ? AccessDenied : PathNotFound};
        current = e->path;
    }
}

ZuvLegacyPath::Found ZuvLegacyPath::find(const QString& name)
{
    return walk(name, false);
}

ZuvLegacyPath::Found ZuvLegacyPath::target(const QString& name)
{
    return walk(name, true);
}

} // namespace zuv
