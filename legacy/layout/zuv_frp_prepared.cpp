/*
 * Looks up the settings of a compiled report, turns values into printable text and makes deep
 * copies that another thread can use. Lookups all come down to the free zuvSetting functions,
 * which answer an absent key with nil or a fallback and leave the map unchanged. Copying goes
 * through zuvDetachedValue, which calls itself for the contents of arrays and records.
 */
#include "legacy/layout/zuv_frp_prepared.h"

namespace zuv {

const QStringList& ZuvFrpPrepared::sectionNames()
{
    static const QStringList kNames = {QStringLiteral("TITLE"), QStringLiteral("HEADER"), QStringLiteral("FOOTER"),
                                       QStringLiteral("BFOOTER")};
    return kNames;
}

const ZuvValue& zuvSetting(const QMap<QString, ZuvValue>& settings, const QString& key)
{
    // The function returns a reference, so the nil for an absent key must outlive the call. A
    // reference to a stored value is valid only while its map entry exists.
    static const ZuvValue kNil;
    auto it = settings.constFind(key);
    return it == settings.constEnd() ? kNil : *it;
}

ZuvValue zuvSetting(const QMap<QString, ZuvValue>& settings, const QString& key, const ZuvValue& fallback)
{
    auto it = settings.constFind(key);
    return it == settings.constEnd() ? fallback : *it;
}

const ZuvValue& ZuvFrpPrepared::setting(const QString& key) const
{
    return zuvSetting(settings, key);
}

std::optional<QString> ZuvFrpPrepared::nextReport() const
{
    const ZuvValue& next = setting(QStringLiteral("_NEXT"));
    // An empty text or a value of another kind counts as no next report, which ends the chain.
    if (next.isText() && !next.text().isEmpty())
        return next.text();
    return std::nullopt;
}

QString zuvValueText(const ZuvValue& value)
{
    if (value.isText())
        return value.text();
    if (value.isNil())
        return QString();
    return zuvDisplayText(value);
}

ZuvValue zuvDetachedValue(const ZuvValue& value)
{
    switch (value.kind()) {
    case ZuvKind::Array: {
        ZuvList items;
        items.reserve(value.array()->items.size());
        for (const ZuvValue& item : value.array()->items)
            items.push_back(zuvDetachedValue(item));
        return ZuvValue(zuvNewArray(std::move(items)));
    }
    case ZuvKind::Record: {
        std::vector<ZuvRecordData::Field> fields;
        fields.reserve(value.record()->fields().size());
        // The key is rebuilt from its characters, because a plain QString copy would share its
        // data with the original.
        for (const auto& [key, item] : value.record()->fields())
            fields.emplace_back(QString(key.data(), key.size()), zuvDetachedValue(item));
        return ZuvValue(zuvNewRecord(std::move(fields)));
    }
    case ZuvKind::Block:
    case ZuvKind::Reference:
    case ZuvKind::Object:
        return ZuvValue();
    case ZuvKind::Number: {
        // Large mantissas are shared between copies; the copy gets its own.
        const ZuvNumber& n = value.number();
        // A number that fits 64 bits has no shared mantissa, so a plain copy is enough.
        if (n.fitsInt64())
            return value;
        return ZuvValue(ZuvNumber::fromMantissaText(n.mantissaText(), n.decimals()));
    }
    case ZuvKind::Text:
        // A fresh string: implicit sharing is thread-safe, but the copy keeps nothing in common.
        return ZuvValue(QString(value.text().data(), value.text().size()));
    default:
        return value;
    }
}

ZuvFrpPrepared ZuvFrpPrepared::detached() const
{
    ZuvFrpPrepared copy;
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        copy.settings.insert(it.key(), zuvDetachedValue(it.value()));
    for (auto it = sections.cbegin(); it != sections.cend(); ++it) {
        ZuvList entries;
        entries.reserve(it.value().size());
        for (const ZuvValue& entry : it.value())
            entries.push_back(zuvDetachedValue(entry));
        copy.sections.insert(it.key(), std::move(entries));
    }
    // Rows and total texts are Qt strings, not legacy values, so they are shared implicitly; Qt
    // counts such references atomically across threads.
    copy.rows = rows;
    for (const ZuvValue& total : totals)
        copy.totals.push_back(zuvDetachedValue(total));
    copy.totalTexts = totalTexts;
    return copy;
}

} // namespace zuv
