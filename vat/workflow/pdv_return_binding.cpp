/*
 * Looks up nested values in a saved JSON record and assembles the binding of a return. The
 * appendix comes from the record through that lookup, the header and rows from the analytics
 * alone.
 */
#include "vat/workflow/pdv_return_binding.h"

namespace zuv {

std::optional<ZuvJsonValue> pdvSavedValue(const ZuvJsonMap& record, const QStringList& path)
{
    ZuvJsonValue at(record);
    for (const QString& key : path) {
        if (!at.isMap())
            return std::nullopt;
        const ZuvJsonValue* found = nullptr;
        for (const ZuvJsonMapEntry& entry : at.map().entries()) {
            if (entry.key.compare(key, Qt::CaseInsensitive) != 0)
                continue;
            // A second match, such as "Iznos" beside "IZNOS", leaves no way to choose, so the
            // lookup ends without a value.
            if (found)
                return std::nullopt;
            found = &entry.value;
        }
        if (!found)
            return std::nullopt;
        // found points into the map that at holds, so the value is copied out before at is
        // overwritten.
        const ZuvJsonValue next = *found;
        at = next;
    }
    return at;
}

PdvReturnBinding pdvReturnBinding(const QString& id, const QString& service, const ZuvJsonMap& document,
                                  const PdvPositionAnalytics& analytics)
{
    PdvReturnBinding b;
    b.id = id;
    b.service = service;
    if (const std::optional<ZuvJsonValue> appendix = pdvSavedValue(document, {QStringLiteral("Appendix1")}); appendix && appendix->isMap())
        b.appendixJson = zuvCompactJson(*appendix);
    b.header = analytics.header();
    for (const ZuvJsonMap& row : analytics.rows()) {
        QHash<QString, QString> cells;
        for (const ZuvJsonMapEntry& e : row.entries())
            if (e.key != u"_POS")
                cells.insert(e.key, e.value.isText() ? e.value.text() : QString::fromUtf8(zuvCompactJson(e.value)));
        b.rows.push_back(std::move(cells));
    }
    return b;
}

} // namespace zuv
