/*
 * Tolerant lookups over wire maps, so the record readers need no check per key, and the writer and
 * reader of an item's receipt references, which must agree on the keys "pfr" and "index".
 */
#pragma once

#include "fiscal/sales/fiscal_sales_plan.h"
#include "platform/zuv_ordered_json.h"

// Reading and writing the wire maps of the fiscal sales records: a missing key reads as empty.
namespace zuv::fiscal_json {

inline QString textOf(const ZuvJsonMap& map, const char* key)
{
    const ZuvJsonValue* value = map.find(QString::fromLatin1(key));
    if (!value)
        return {};
    // A whole number comes back in decimal, so a code stored as 5 reads the same as one stored as
    // "5".
    return value->isInteger() ? QString::number(value->toInteger()) : value->text();
}

inline int integerOf(const ZuvJsonMap& map, const char* key)
{
    const ZuvJsonValue* value = map.find(QString::fromLatin1(key));
    return value ? int(value->toInteger()) : 0;
}

inline const ZuvJsonList& listOf(const ZuvJsonMap& map, const char* key)
{
    // Static because the function returns a reference: a local empty list would be gone before the
    // caller's loop reads it.
    static const ZuvJsonList kEmpty;
    const ZuvJsonValue* value = map.find(QString::fromLatin1(key));
    return value && value->isList() ? value->list() : kEmpty;
}

inline ZuvJsonList sourceItemsJson(const QList<FiscalSourceItem>& items)
{
    ZuvJsonList list;
    list.reserve(size_t(items.size()));
    for (const FiscalSourceItem& item : items)
        list.push_back(ZuvJsonMap().set("pfr", item.pfr).set("index", item.index));
    return list;
}

inline QList<FiscalSourceItem> sourceItemsOf(const ZuvJsonMap& map)
{
    QList<FiscalSourceItem> items;
    for (const ZuvJsonValue& v : listOf(map, "source_items"))
        items.append({textOf(v.map(), "pfr"), integerOf(v.map(), "index")});
    return items;
}

} // namespace zuv::fiscal_json
