#pragma once

// An Access (Jet 4) file written from the portable archive: every table of the archive with its
// rows, no indexes and no queries. Texts as UCS-2 (compressed where every character fits a byte),
// numbers as Jet decimals of exact digits, dates as Access serials, logicals in the null mask and
// long texts as memos, kept in the row while it has room, else on pages of their own.

#include "admin/archive/zuv_portable_archive.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace zuv::admin {

struct MdbWritten
{
    QStringList tables; // in the archive's order, as named in the file
    qint64 rows = 0;
};

// Called every `kMdbProgressRows` rows and once before each table; may throw to stop the write.
using MdbProgress = std::function<void(const QString& table, qint64 done, qint64 total)>;
constexpr int kMdbProgressRows = 500;

// Writes the archive's tables into a new file at `path` (which must not be the target itself: the
// caller puts it in place). A value the file cannot hold as it is (a number that is not one, a
// date that is none) is refused with its table and field, never written in another form.
MdbWritten writeZuvMdb(PortableArchiveReader& archive, const QString& path, const MdbProgress& progress);

} // namespace zuv::admin
