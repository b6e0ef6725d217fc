#include "admin/data/zuv_file_replace.h"

#include <QFile>

#include <cstdio>

namespace zuv {

bool zuvRenameOver(const QString& from, const QString& to)
{
    // POSIX rename replaces an existing target atomically; removing it first would leave nothing
    // at the path when the rename then fails.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace zuv
