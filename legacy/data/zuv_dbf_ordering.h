#pragma once

#include "legacy/data/zuv_dbf_table.h"
#include "legacy/interpreter/zuv_runtime.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace zuv {

// The index keys of the DBF driver's tables and the walks in their order: the key order of a
// table, built once and kept until the rows change, going to the top, skipping and seeking in it.
class ZuvDbfOrdering
{
public:
    explicit ZuvDbfOrdering(ZuvRuntime& runtime);

    // The keys' expressions (checked to change nothing); the first becomes the active key.
    void index(ZuvDbfOpenTable& table, const ZuvValue& keys);
    // Makes key n active (0: record order; nil: none changed) and gives the one active before.
    ZuvNumber order(ZuvDbfOpenTable& table, const ZuvValue& n);
    // The walk order; it stays valid until the next change of keys, active key or rows.
    const ZuvDbfOpenTable::Order& orderOf(ZuvDbfOpenTable& table, ZuvArea& area);
    void top(ZuvDbfOpenTable& table, ZuvArea& area, bool last);
    void skip(ZuvDbfOpenTable& table, ZuvArea& area, std::int64_t n);
    // In the active key (which the table has).
    bool seek(ZuvDbfOpenTable& table, ZuvArea& area, const ZuvValue& key, bool soft, bool last);
    // Texts by their CP852 bytes (shorter prefix first), dates in time, anything else as numbers.
    static int compare(const ZuvValue& a, const ZuvValue& b);

private:
    // The steps of orderOf for a table with an active key: the keys of every record read, and the
    // sequence sorted by them.
    void sortByKey(ZuvDbfOpenTable& table, ZuvArea& area, ZuvDbfOpenTable::Order& order);
    // Text keys into the order's arena as their CP852 bytes (the first text CP852 lacks noted in
    // `unsupported`), or, once a key is not a text, every key into `values` by record.
    void readKeys(ZuvDbfOpenTable& table, ZuvArea& area, ZuvDbfOpenTable::Order& order, std::vector<ZuvValue>& values,
                  std::optional<QString>& unsupported);

    ZuvRuntime& m_rt;
};

} // namespace zuv
