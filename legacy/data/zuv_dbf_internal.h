#pragma once

// Helpers the DBF driver's source files share; not part of the driver's interface.

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_value.h"

#include <QString>

#include <cerrno>
#include <cstring>
#include <memory>

namespace zuv::dbf_detail {

inline ZuvError dbfError(const char* text)
{
    return ZuvError(QString::fromUtf8(text));
}

// The message of a failed system call on `path`, with the reason errno gives.
inline QString systemError(const QString& what, const QString& path)
{
    return QStringLiteral("DBF: ") + what + QStringLiteral(" (") + path + QStringLiteral("): ")
           + QString::fromLocal8Bit(std::strerror(errno));
}

inline bool sameRecord(const ZuvRecord& row, const std::weak_ptr<ZuvRecordData>& stored)
{
    // By owner, so that a record made later at the address of a dropped one never counts as it.
    return !row.owner_before(stored) && !stored.owner_before(row);
}

} // namespace zuv::dbf_detail
