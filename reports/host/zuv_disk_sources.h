#pragma once

#include "legacy/interpreter/zuv_sources.h"
#include "reports/host/zuv_legacy_path.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace zuv {

// The program files of a local APL folder tree: the firm's folder (FIRMA_00007) and the user's
// folder (USER_00042) are searched before the shared files in the root. Names match segment by
// segment without regard to letter case; links, names that climb out of the tree and other
// tenants' folders are refused. Each folder is listed once until invalidate.
class ZuvDiskSources : public ZuvSources
{
public:
    // A signed asset store's look-up (name to local file) and read, used instead of the tree.
    using Lookup = std::function<std::optional<QString>(const QString& name)>;
    using Reader = std::function<QByteArray(const QString& name)>;

    // ZuvError "Neispravan ID firme/korisnika" for an id that is not 1 to 5 digits.
    ZuvDiskSources(QString root, const QString& firmId, const QString& userId, Lookup lookup = {}, Reader reader = {});

    // The local file whose relative path matches the name, or nothing.
    std::optional<QString> exact(const QString& name);
    // The canonical relative name ("/"-separated, the tenant folder in front), or nothing.
    std::optional<QString> resolve(const QString& name) override;
    // The text of an exact name: UTF-8 without a byte-order mark, else code page 852; at most 2 MiB.
    QString read(const QString& name) override;
    QByteArray readBytes(const QString& name);
    void invalidate() { m_paths.invalidate(); }

    const QString& firmFolder() const { return m_firmFolder; }
    const QString& userFolder() const { return m_userFolder; }

private:
    QString m_root;
    QString m_firmFolder;
    QString m_userFolder;
    Lookup m_lookup;
    Reader m_reader;
    ZuvLegacyPath m_paths;
};

} // namespace zuv
