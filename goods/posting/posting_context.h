#pragma once

// PostingContext: what the parts of one posting run see of it: the tables, the runtime's side the
// parts work through, the firm's settings, the texts the preparation delivered, the current
// document and item, and the ledger lines and document changes made so far. The engine owns all
// of it; a part keeps the context, never the engine.

#include "goods/posting/posting_data.h"

#include <QHash>
#include <QString>

#include <vector>

namespace zuv {

class PostingScript;

struct PostingContext
{
    PostingData& data;
    PostingScript& script;
    const ZuvRecord& global;
    const QHash<QString, QString>& sources; // upper-case, "/"-separated names to texts
    ZuvRecord& doc;
    ZuvRecord& item;
    std::vector<ZuvRecord>& entries;
    std::vector<ZuvRecord>& documentEntries;
    std::vector<ZuvRecord>& documentUpdates;
};

} // namespace zuv
