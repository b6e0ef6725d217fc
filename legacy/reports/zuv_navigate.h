#pragma once

#include "legacy/interpreter/zuv_value.h"

#include <QList>
#include <QStringList>

namespace zuv {

class ZuvRuntime;
class ZuvSources;

// Sources that can resolve many program names in one request; later resolves of those names,
// also of the ones no file answers, come from their cache.
class ZuvBatchResolve
{
public:
    virtual ~ZuvBatchResolve() = default;
    virtual void resolveMany(const QStringList& names) = 0;
};

// Walks the report menus from the entry file along the chosen item ids (one per level) and
// answers either the menu at that depth ({ok, kind "menu", title, file, chain, entries}) or the
// chosen report ({ok, kind "report", file, chain, parameters, pdf_available, message}).
// Conditions, macros and labels are evaluated in the runtime. An item whose label, condition or
// target fails is listed disabled with the reason. In ICH menus a per-operator variant of a file
// ("<operator>_<file>") is preferred when the sources know it.
ZuvValue zuvNavigate(ZuvRuntime& runtime, ZuvSources& sources, const QString& entry, const QList<qint64>& choices,
                     const QString& operatorCode);

} // namespace zuv
