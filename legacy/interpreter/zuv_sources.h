#pragma once

#include <QString>
#include <optional>

namespace zuv {

// Where a run finds its program files (the report host, the local asset tree). Calls come from the
// run's worker thread and may block until the text is there.
class ZuvSources
{
public:
    virtual ~ZuvSources() = default;
    // The program text; a ZuvError "Nije pronađen izveštaj: " + name when no source holds it.
    virtual QString read(const QString& name) = 0;
    // The canonical file name, or nothing when no file answers the name.
    virtual std::optional<QString> resolve(const QString& name) = 0;
};

} // namespace zuv
