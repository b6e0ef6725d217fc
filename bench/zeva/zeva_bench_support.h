#pragma once

// What the e-dispatch benchmarks share: the server's table definitions for the local database.

#include <QFile>
#include <QString>

namespace zuv::bench::zeva {

inline QString baseSql()
{
    QFile f(QStringLiteral(ZUV_SOURCE_DIR "/appserver/resources/BASE_SQL.INI"));
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

} // namespace zuv::bench::zeva
