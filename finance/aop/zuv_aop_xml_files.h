#pragma once

// Writes the state form XML documents into a folder the user chose. Each target that exists is
// first copied to target.<stamp>.bak (kept afterwards); each document goes to target.<stamp>.tmp,
// is synced to disk and then renamed onto the target. A failure on any file puts back every target
// already replaced, removes the new ones and the temporary files, and raises ZuvError: the folder
// is then as it was, but for the backups of files that could not be restored.

#include <QString>
#include <QStringList>

#include <filesystem>
#include <utility>
#include <vector>

namespace zuv::aop {

// The names among `documents` whose target already exists in the folder.
QStringList aopExistingXmlFiles(const std::filesystem::path& folder,
                                const std::vector<std::pair<QString, QString>>& documents);

// `stamp`: one text for the whole export (microseconds since 1970 as the actions take it).
// ZuvError "Neispravno ime XML fajla: " for a name that is not a plain file name.
void aopWriteXmlFiles(const std::filesystem::path& folder, const std::vector<std::pair<QString, QString>>& documents,
                      const QString& stamp);

} // namespace zuv::aop
