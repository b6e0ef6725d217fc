#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zuv {

// Legacy file names on a file system that tells letter case apart: a name written with "/" or "\"
// is found below a root segment by segment without regard to case. Each folder is listed once
// (without following links) until invalidate. Two entries that differ only in case and links on the
// way are refused, and nothing outside the root's real path is ever named.
class ZuvLegacyPath
{
public:
    // The DOS error numbers the legacy file functions report.
    enum Error { Ok = 0, FileNotFound = 2, PathNotFound = 3, AccessDenied = 5 };

    struct Found
    {
        QString path;       // the file or folder with the letter case it has on disk; empty when missing
        bool folder = false;
        Error error = Ok;   // FileNotFound: the last segment is missing; PathNotFound: a folder on the way
    };

    explicit ZuvLegacyPath(QString root);

    // The segments of a relative name; ZuvError "Neispravna APL putanja" for an absolute name, an
    // empty, "." or ".." segment, ":" or NUL.
    static QStringList segments(const QString& name);

    // The entry the name denotes. ZuvError "APL sadrži duple nazive: " + name for entries that
    // differ only in case, "APL simboličke veze nisu podržane" for a link on the way.
    Found find(const QString& name);
    // The path a file of that name is written at: the existing entries in their case on disk, the
    // rest as written. PathNotFound when a folder on the way is missing and AccessDenied when one is
    // a file; the same refusals as find.
    Found target(const QString& name);

    const QString& root() const { return m_root; }
    void invalidate() { m_listings.clear(); }

private:
    struct Entry
    {
        QString path;
        bool folder = false;
        bool file = false;
        bool link = false;
    };
    const QHash<QString, QList<Entry>>& listing(const QString& folder);
    // The one entry of the folder whose name matches the segment, or none.
    std::optional<Entry> entry(const QString& folder, const QString& segment, const QString& name);
    QString realRoot() const;
    Found walk(const QString& name, bool forWriting);

    QString m_root;
    QHash<QString, QHash<QString, QList<Entry>>> m_listings;
};

} // namespace zuv
