#pragma once

#include <QString>
#include <algorithm>
#include <optional>

namespace zuv {

// The name of a prepared e-invoice XML in a path or draft name: its last segment ("/" or "\\"
// separated) when that ends in ".xml" in any letter case and holds no "<", ">" or NUL; none
// otherwise. The eRačuni window and a legacy run's prompts read names by this one rule.
inline std::optional<QString> preparedXmlName(const QString& value)
{
    const qsizetype cut = std::max(value.lastIndexOf(u'/'), value.lastIndexOf(u'\\'));
    const QString name = cut >= 0 ? value.mid(cut + 1) : value;
    if (!name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive) || name.contains(u'<') || name.contains(u'>')
        || name.contains(QChar(u'\0')))
        return std::nullopt;
    return name;
}

} // namespace zuv
