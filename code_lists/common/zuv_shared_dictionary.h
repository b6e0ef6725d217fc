#pragma once

#include "app/local_db/sifarnik_repository.h"

#include <QString>

namespace zuv {

// The process-wide read view of the code-list rows the repository holds in memory, for code that
// has no repository of its own. It is valid for one context only: the repository binds it to the
// key of its session at every context check, and it always shows the repository's own tables
// (no rows are copied).
class ZuvSharedDictionary
{
public:
    using Tables = SifarnikRepository::RamTables;

    // The context key: the token's digest (without a leading "Bearer "), the server URL without
    // trailing "/", the firm id and the business year, joined by "|".
    static QString key(const QString& token, const QString& serverUrl, const QString& firmId, const QString& year);
    // The bound tables when the context is the bound one, else an empty map. The map is a copy; the
    // tables are shared and never change.
    static Tables snapshot(const QString& token, const QString& serverUrl, const QString& firmId, const QString& year);
    // Unbinds the view until the repository checks its context again.
    static void reset();
};

} // namespace zuv
