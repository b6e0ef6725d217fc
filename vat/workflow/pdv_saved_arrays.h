#pragma once

// PdvSavedArrays: the file space of one recapitulation run. Everything the run writes (arrays
// saved by SAVE_FARR, MEMOWRIT texts, FCREATE/FWRITE files, the run's own hub and PDF) stays in
// memory under "/PDV/"; any other name is read from the run's originals (snapshot documents and
// the firm's program folder), which are never changed.
//
//   PdvSavedArrays files([&](const QString& name) { return originals.read(name); });
//   files.save(u"/pdv/x.var"_s, array);            // encoded as a legacy binary array
//   ZuvArray back = files.load(u"/PDV/X.VAR"_s);   // keys ignore case and "\" against "/"
// The legacy file functions over it: registerPdvOriginalFiles (pdv_original_file_runtime.h).
//
// Failures are ZuvError with the texts the programs expect. Used on the run's worker only.

#include "legacy/interpreter/zuv_value.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace zuv {


class PdvSavedArrays
{
public:
    using OriginalReader = std::function<std::optional<QByteArray>(const QString& name)>;

    explicit PdvSavedArrays(OriginalReader readOriginal = {});

    // "\" read as "/", upper case; "Neispravna putanja PDV niza." for a "." or ".." segment or a
    // character 0.
    static QString key(const QString& name);
    // The name inside the file space: "\" read as "/", a drive ("C:") dropped, so that a path a
    // program built from the workstation's base name finds the run's own file.
    static QString storeName(const QString& name);
    // A UNC name ("\\host\share\..."): never read, never written.
    static bool isNetworkName(const QString& name);

    // No array (nil) removes the file. "Štampanje ne sme menjati izvorni PDV niz." outside /PDV/.
    void save(const QString& name, const ZuvValue& array);
    // The decoded array, or a copy of the defaults (empty without) when there is no file; with
    // defaults, missing places and places of another type letter take the default's element.
    ZuvArray load(const QString& name, const std::optional<ZuvArray>& defaults = std::nullopt) const;
    // A stored array; a trailing end-of-file byte 26 is forgiven.
    static ZuvArray decode(const QByteArray& bytes);
    // The legacy binary bytes of an array at the file space's limits (the tree copied first, so a
    // shared sub-array is written twice).
    static QByteArray encode(const ZuvValue& array);

    // The generated file, else the original, else nothing.
    std::optional<QByteArray> bytes(const QString& name) const;
    bool isGenerated(const QString& name) const;
    // "Izveštaj ne sme menjati izvorne fajlove." outside /PDV/.
    void writeBytes(const QString& name, const QByteArray& bytes);
    // "Izveštaj ne sme brisati izvorne fajlove." outside /PDV/; true when a file was there.
    bool remove(const QString& name);

    struct File
    {
        QString key;
        QByteArray bytes;
    };
    // Every generated file in generation order.
    std::vector<File> generated() const;

private:
    std::vector<File>::iterator find(const QString& key);
    std::vector<File>::const_iterator find(const QString& key) const;
    static void requireWritable(const QString& key, const char* text);

    OriginalReader m_readOriginal;
    std::vector<File> m_entries;
};

} // namespace zuv
