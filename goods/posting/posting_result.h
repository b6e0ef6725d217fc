#pragma once

// What a posting run hands back: the prepared ledger lines, the changes to the goods documents,
// and the run's story by document and by goods order, for the review and the acceptance.

#include "legacy/interpreter/zuv_value.h"

#include <QJsonArray>
#include <QStringList>

#include <optional>
#include <vector>

namespace zuv {

struct PostingDocument
{
    QString order; // the goods order of the document, "" when it has none
    QString title; // Dokument "<name>" <kind>-<warehouse>/<number>
    std::vector<ZuvRecord> lines;
    QStringList messages;
    QStringList errors;

    ZuvNumber dug() const;
    ZuvNumber pot() const;
    // Out of balance or with errors: the review marks it.
    bool hasProblem() const { return dug() != pot() || !errors.isEmpty(); }

private:
    mutable std::optional<std::pair<ZuvNumber, ZuvNumber>> m_sums;
    const std::pair<ZuvNumber, ZuvNumber>& sums() const;
};

struct PostingOrder
{
    QString vnal;
    QString nalog;
    QString summary;
    QStringList messages;
    ZuvNumber dug;
    ZuvNumber pot;
};

struct PostingResult
{
    std::vector<ZuvRecord> entries;
    std::vector<ZuvRecord> documentUpdates;
    std::vector<PostingDocument> documents;
    std::vector<PostingOrder> orders;
    QStringList messages;
    QStringList errors;

    bool canAccept() const { return errors.isEmpty() && !entries.empty(); }
    // The lines as the server takes them: plain decimal and date texts, RBR a whole number, the
    // advance date (which only kept lines apart) left out.
    QJsonArray payload() const;
    QJsonArray updatesPayload() const;
};

} // namespace zuv
