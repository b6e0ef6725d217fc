#pragma once

#include "legacy/interpreter/zuv_value.h"

#include <QList>
#include <QMap>
#include <QStringList>
#include <optional>

namespace zuv {

// One compiled report: an FRP layout compiled against the run's data, or the recorded pages of a
// graphic-print report (marked by the setting "_XPR"). Immutable once built; the renderer only
// reads it.
struct ZuvFrpPrepared
{
    // Section names in drawing order.
    static const QStringList& sectionNames();

    // Every setting under its upper-case keyword.
    QMap<QString, ZuvValue> settings;
    // TITLE, HEADER, FOOTER, BFOOTER: text entries (arrays of ten elements) and line breaks (nil).
    QMap<QString, ZuvList> sections;
    // One row per printed record, one text per column.
    QList<QStringList> rows;
    // Per TOTAL element: the exact sum, or nil where the column has no total.
    ZuvList totals;
    // Per column: the formatted total or empty text.
    QStringList totalTexts;

    // The setting, or nil when the layout has none.
    const ZuvValue& setting(const QString& key) const;
    bool isXpr() const { return settings.contains(QStringLiteral("_XPR")); }
    // The report to compile after this one ("_NEXT"), when the layout named one.
    std::optional<QString> nextReport() const;
    // A copy that shares no legacy array, record or object with this one, for another thread.
    // Code blocks and objects, which only the run's interpreter can use, become nil.
    ZuvFrpPrepared detached() const;
};

// A value of a settings map, or nil (or the fallback) when the key is absent.
const ZuvValue& zuvSetting(const QMap<QString, ZuvValue>& settings, const QString& key);
ZuvValue zuvSetting(const QMap<QString, ZuvValue>& settings, const QString& key, const ZuvValue& fallback);

// The text form of a value as reports print it: a text unchanged, nil as empty text, anything else
// as the runtime shows it.
QString zuvValueText(const ZuvValue& value);

// A deep copy of a legacy value that shares nothing with the original; blocks, references and
// objects become nil.
ZuvValue zuvDetachedValue(const ZuvValue& value);

} // namespace zuv
