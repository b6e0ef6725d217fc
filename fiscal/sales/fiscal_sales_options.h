#pragma once

#include "platform/zuv_ordered_json.h"

#include <QString>
#include <memory>

namespace zuv {

// The import options of the fiscal sales import: one ordered map over its defaults. The order
// matters: every planned document carries a copy, and the document's id is a digest of it.
class FiscalSalesOptions
{
public:
    // The defaults, with every entry of the stored map copied over them (a stored map value such
    // as document_kinds replaces the default as a whole; unknown keys travel on). Without grouping
    // by tax rate, articles are always recognised by name.
    FiscalSalesOptions();
    explicit FiscalSalesOptions(const ZuvJsonMap& stored);

    const ZuvJsonMap& values() const { return *m_values; }
    // Set only when the value is exactly true.
    bool flag(const QString& key) const;
    // The value as text; a whole number is written in decimal, anything else is empty.
    QString text(const QString& key) const;
    // The value of the key, or nullptr.
    const ZuvJsonValue* value(const QString& key) const { return m_values->find(key); }
    void set(const QString& key, ZuvJsonValue value);

private:
    // Shared between copies until one is changed: every planned document carries the options,
    // and a plan can hold 100,000 documents.
    std::shared_ptr<ZuvJsonMap> m_values;
};

} // namespace zuv
