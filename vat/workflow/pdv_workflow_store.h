#pragma once

// PdvWorkflowStore: the finished results of recapitulation runs kept on the workstation, so that
// opening the recapitulation again over the same books, sources, rules and input-invoice list
// brings the result back at once. A result is found only under a key that digests all of these;
// when anything changes the key changes and the old result is simply not found.
//
//   PdvWorkflowStore store(scope);          // the draft scope of the session and period
//   store.save(run);                        // after a recapitulation: one new file
//   bool back = store.restore(run);         // when the run's input list is installed
//
// Files live in <user data>/ZUVWEB/pdv_workflow (owner only), each written whole under a new name
// and never deleted. A damaged, oversized or edited newest file is passed over: restore answers
// false and says why in the run's messages. Failures are AppError with the Serbian texts.

#include "legacy/interpreter/zuv_value.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace zuv {

class PdvSavedArrays;

// The draft scope: "database", "firm", "year", "user", "operator", "from", "to", in this order.
using PdvScope = std::vector<std::pair<QString, QString>>;

// What the store reads from a run and puts back into it.
class PdvWorkflowStoreRun
{
public:
    virtual ~PdvWorkflowStoreRun() = default;
    virtual QString sourceHash() const = 0;
    virtual QString calculationHash() const = 0;
    virtual QString contextKey() const = 0;
    virtual QString rulesHash() const = 0;
    virtual QString helperHash() const = 0;
    virtual QString inputDigest() const = 0;
    // Every legacy source read so far, path and SHA-256 of its UTF-8 text.
    virtual std::vector<std::pair<QString, QString>> sourceFingerprints() = 0;
    // Every program-folder file read so far, name and SHA-256.
    virtual std::vector<std::pair<QString, QString>> binaryDigests() const = 0;
    // The text a recorded source path resolves to now, or nothing.
    virtual std::optional<QString> currentSource(const QString& path) = 0;
    virtual std::optional<QByteArray> binarySource(const QString& name) = 0;
    virtual PdvSavedArrays& files() = 0;
    // A finished recapitulation came back: its done marker and its PDF when there is one.
    virtual void restoreRecapitulation(const ZuvArray& done, const std::optional<QByteArray>& pdf) = 0;
    virtual void addMessage(const QString& line) = 0;
};

class PdvWorkflowStore
{
public:
    static constexpr qsizetype kPayloadLimit = 67108864;
    // The wrapper escapes the payload's quotes and backslashes: at most twice its length.
    static constexpr qsizetype kFileLimit = 2 * kPayloadLimit + 4096;

    // The folder is <user data>/ZUVWEB/pdv_workflow.
    explicit PdvWorkflowStore(PdvScope scope);
    PdvWorkflowStore(PdvScope scope, QString folder);

    const QString& folder() const { return m_folder; }
    QString key(PdvWorkflowStoreRun& run) const;
    // "Lokalni PDV rezultat prelazi 64 MB.", "Neispravan folder PDV rezultata."; the path written.
    QString save(PdvWorkflowStoreRun& run) const;
    // True when a stored result was put back into the run.
    bool restore(PdvWorkflowStoreRun& run) const;

private:
    PdvScope m_scope;
    QString m_folder;
};

} // namespace zuv
