#pragma once

// AutoPostingLocalStock: the goods proposal of a source document, the warehouse document posting
// it into the goods ledger would write: every line tied to an article (by the operator's choice,
// replacement articles, partner prefixes, barcodes, comparative links or names), quantities and
// prices converted, and each item calculated by the goods posting engine exactly as the goods
// ledger will. Static operations on maps; nothing is written.

#include "auto_posting/engine/auto_posting_local_engine.h"

namespace zuv {

class AutoPostingLocalStock
{
public:
    AutoPostingLocalStock() = delete;

    static ZuvRecord prepare(const ZuvRecord& input, const ZuvRecord& document, const ZuvRecord& rule,
                             const ZuvRecord& tables, const ZuvRecord& choices);
    // The local partner code of the document's partner; fails unless exactly one partner matches.
    static QString partner(const ZuvRecord& document, const ZuvRecord& tables, bool ignoreJbkjs);
    // The VAT rate the goods ledger applies to the article in the warehouse on the date.
    static ZuvNumber tariff(const ZuvRecord& article, const QString& warehouse, const QDate& date, const ZuvRecord& tables);
    // The firm's tariff list as the server keeps it has one current rate per tariff number (SIFRA,
    // STOPA), where tariff() reads rates by date (a "*" header and "P" components). A row without
    // a TIP is such a current rate: it reads as a header and one component valid from the
    // beginning, for the whole firm, unless its tariff has validity headers of its own. Dated rows
    // stay as they are.
    static ZuvValue datedTariffs(const ZuvValue& rows);
    // Equal once trailing blanks are removed from both texts.
    static bool same(const ZuvValue& a, const ZuvValue& b);
};

} // namespace zuv
