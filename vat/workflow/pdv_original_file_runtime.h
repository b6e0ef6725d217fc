#pragma once

// The original files of a recapitulation run and the legacy file functions over its file space.
//
//   PdvOriginalFileReader originals{documents, programText, binarySource};
//   PdvSavedArrays files(originals);
//   registerPdvOriginalFiles(runtime, files);

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>

namespace zuv {

class PdvSavedArrays;
class ZuvRuntime;

// What a run may read but never write: the snapshot's documents by upper-case path ("\" read as
// "/"), and under "/APL/" one file of the program folder (optionally in USER/ or FIRME/): CMD and
// FRP programs as the UTF-8 text of the run's sources, any other file as its bytes. Every other
// name has no original.
struct PdvOriginalFileReader
{
    QHash<QString, QByteArray> documents;
    std::function<std::optional<QString>(const QString& name)> programText;
    std::function<std::optional<QByteArray>(const QString& name)> binarySource;
    // "/APL/USER/<file>": a file of the operator's own verified folder only; without it the user
    // folder holds nothing.
    std::function<std::optional<QByteArray>(const QString& name)> userSource;

    std::optional<QByteArray> operator()(const QString& name) const;
};

// GETFILEVAR, LOAD_FARR, SAVE_FARR, FILE, READFILE, FILE_READ, MEMOWRIT, WRITE_LOG, CCOPYFILE,
// FERASE, FCREATE, FWRITE and FCLOSE over the file space; the FCLOSE registered before keeps the
// handles that are not these functions'. The file space must outlive the runtime's use of them.
void registerPdvOriginalFiles(ZuvRuntime& runtime, PdvSavedArrays& files);

} // namespace zuv
