#pragma once

// PdvDraftStore: every finished local VAT calculation kept on the workstation as a draft file of
// its scope (local database, firm, year, user, operator, period), written once through a
// temporary file, owner-only, and verified by its SHA-256, its scope and its snapshot's period when
// read. Only added, never rewritten: the newest valid draft of a scope is the one offered, and a
// damaged or oversized newer file is reported and passed over.
//
//   PdvDraftStore drafts;                                   // <user data>/ZUVWEB/pdv_drafts
//   drafts.save(scope, result, snapshot, sources, supersedes, ranWith);
//   PdvDraftStore::Loaded found = drafts.load(scope);       // found.draft, found.skipped

#include "platform/zuv_ordered_json.h"
#include "vat/engine/pdv_calculation_result.h"
#include "vat/engine/pdv_input.h"
#include "vat/workflow/pdv_workflow_store.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace zuv {

struct AppSession;

// What a calculation ran with: the page's options and each question its run asked with the
// operator's answer ({question, answer}, in order), so that its approval is run alike on the server.
struct PdvRunChoices
{
    QMap<QString, bool> options;
    ZuvJsonList answers;
};

struct PdvDraft
{
    PdvCalculationResult result;
    PdvSnapshot snapshot;
    QMap<QString, QString> sources;
    std::optional<QString> supersedes;
    // None for a draft kept before drafts kept them.
    std::optional<PdvRunChoices> ranWith;
};

class PdvDraftStore
{
public:
    static constexpr qint64 kLimit = 134217728;

    PdvDraftStore();
    explicit PdvDraftStore(QString folder);
    const QString& folder() const { return m_folder; }

    // The scope of the session's work on a period (ISO dates).
    static PdvScope scope(const AppSession& session, const QString& from, const QString& to);
    static QString identity(const AppSession& session);
    static QString key(const PdvScope& scope);
    static QByteArray scopeJson(const PdvScope& scope);

    // The path written. "Lokalni PDV paket je veći od 128 MB.", "Folder lokalnog PDV obračuna ne
    // sme biti simbolička veza."; a draft that load would refuse is not written.
    QString save(const PdvScope& scope, const PdvCalculationResult& result, const PdvSnapshot& snapshot,
                 const QMap<QString, QString>& sources, const std::optional<QString>& supersedes,
                 const std::optional<PdvRunChoices>& ranWith = std::nullopt) const;

    struct Loaded
    {
        std::optional<PdvDraft> draft;
        // One line per newer file passed over: its name and why.
        QStringList skipped;
    };
    Loaded load(const PdvScope& scope) const;

    // One file, with the checks of load (the messages of the draft format).
    static PdvDraft read(const QString& path, const PdvScope& scope);

private:
    QString m_folder;
};

} // namespace zuv
