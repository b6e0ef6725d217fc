#pragma once

// PostingLookups: the look-ups a posting run makes again and again, made once while the tables
// stay as they are: the items of every document (in table order), the posting relations by kind
// and key (in RBR order), the warehouse accounts by number and the chart of accounts' rows. Every
// item walks the same relations and every line looks its accounts up again.

#include "goods/posting/posting_data.h"
#include "legacy/interpreter/zuv_context.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace zuv {

class PostingLookups
{
public:
    explicit PostingLookups(const PostingData& data) : m_data(data) {}

    // The document's items, in table order.
    const std::vector<ZuvRecord>& itemsOf(const ZuvRecord& document);
    // The relation rows (S_MAG_D) of a TIP whose SIFRA is the key, in RBR order.
    const std::vector<ZuvRecord>& relations(const QString& tip, const QString& key);
    // The account (KONTO_K) of a warehouse's numbered account row; empty when there is none.
    QString warehouseAccount(const QString& warehouse, int number);
    // The chart of accounts' row (S_KP) of an account; an empty record when there is none.
    ZuvRecord chartRow(const QString& account);
    // Rows in RBR order; rows of equal RBR keep their table order.
    static void sortByRbr(std::vector<ZuvRecord>& rows);

private:
    void checkCaches();

    const PostingData& m_data;
    std::unordered_map<QString, std::vector<ZuvRecord>, ZuvQStringHash> m_itemsByDocument;
    std::uint64_t m_itemsGeneration = ~std::uint64_t(0);
    std::unordered_map<QString, std::vector<ZuvRecord>, ZuvQStringHash> m_relations;
    std::unordered_map<QString, QString, ZuvQStringHash> m_warehouseAccounts;
    std::unordered_map<QString, ZuvRecord, ZuvQStringHash> m_chartRows;
    std::uint64_t m_cachesGeneration = ~std::uint64_t(0);
};

} // namespace zuv
