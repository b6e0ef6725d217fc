#pragma once

// The server's data folder as it starts: readable by the server's own user alone, and without the
// database of a business year whose opening was cut short.

#include <QString>

namespace zuv::sql {
class Database;
}

namespace zuv::appserver {

// Takes every permission of the group and of others from the folder, its subfolders and files
// (what an older server or a shell redirect made wider); the owner's own stay.
void restrictDataFolder(const QString& dataDir);

// Removes firms/<firm>/<year>.db (with its journal files) of every year of a firm the central
// database knows but does not list whose opening never finished: a file without the mark an
// opening writes last (no tables, some tables, or no database at all). A complete but unlisted
// year stays for the opening request to list it; a folder of a firm the server does not know stays.
void removeUnfinishedYears(const QString& dataDir, sql::Database& central);

} // namespace zuv::appserver
