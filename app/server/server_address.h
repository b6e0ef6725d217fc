#pragma once

#include <QString>

namespace zuv::server {

// A server's address without any trailing "/", for the endpoints whose callers drop them all.
inline QString withoutTrailingSlashes(QString url)
{
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

} // namespace zuv::server
