#pragma once

#include "legacy/data/zuv_route.h"
#include "legacy/interpreter/zuv_runtime.h"

#include <QHash>
#include <QString>

#include <optional>

namespace zuv {

// LOAD_FARR and SAVE_FARR: arrays kept per firm or user through the run's "farr" route. The
// store remembers the revision of every array it has seen and sends it back with each save.
class ZuvFArrayStore
{
public:
    explicit ZuvFArrayStore(ZuvRouteRequest request);

    void install(ZuvRuntime& runtime);
    ZuvValue load(const ZuvArgs& a);
    void save(const ZuvArgs& a);

    // Completes a loaded array from the default: missing places and places of another type
    // letter take a copy of the default's element.
    static ZuvArray reconcile(const ZuvArray& loaded, const ZuvArray& fallback);
    // A deep copy through the value codec, as stored values travel.
    static ZuvValue clone(const ZuvValue& value);

private:
    struct Key
    {
        QString name;
        QString mode;
        QString text;
    };
    static Key key(const ZuvArgs& a);
    QJsonObject loadRequest(const Key& k);

    ZuvRouteRequest m_request;
    QHash<QString, std::optional<QString>> m_revisions;
};

} // namespace zuv
