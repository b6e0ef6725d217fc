#pragma once

// A member of a JSON map as the VAT code reads it: a text as it is, a whole number in digits, null
// or missing empty, anything else its compact JSON.

#include "platform/zuv_ordered_json.h"

namespace zuv {

inline QString pdvJsonText(const ZuvJsonMap& map, const char* key)
{
    const ZuvJsonValue* v = map.find(QLatin1String(key));
    if (!v || v->isNull())
        return {};
    if (v->isInteger())
        return QString::number(v->toInteger());
    return v->isText() ? v->text() : QString::fromUtf8(zuvCompactJson(*v));
}

} // namespace zuv
