#include "legacy/data/zuv_dbf_table.h"

#include "legacy/data/zuv_dbf_rows.h"

namespace zuv {

void ZuvDbfOpenTable::dropOrder()
{
    if (cachedOrder && source)
        source->setKeyOrder(nullptr);
    cachedOrder.reset();
}

void ZuvDbfOpenTable::changedFields(std::uint64_t changed)
{
    // A walk in key order that replaces an amount on every record keeps its order: rebuilding it
    // at each skip made the walk take time by the square of the rows.
    if (cachedOrder && (cachedOrder->keyFields & changed) == 0)
        return;
    dropOrder();
}

} // namespace zuv
