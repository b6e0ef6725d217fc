/*
 * Keeps a window's services in a QObject child of that window and finds them by walking up the
 * parent chain from the asking object. The type a service was provided under is its key, so a
 * lookup needs the same type.
 */
#include "ui/desktop/zuv_services.h"

#include <QDebug>

namespace zuv {

ZuvMissingService::ZuvMissingService(const QString& service)
    : AppError(QStringLiteral("Ova radnja nije dostupna u ovom prozoru (nedostaje: ") + service + QStringLiteral(")."))
    , m_service(service)
{}

ZuvServices::ZuvServices(QObject* window)
    : QObject(window)
{
    setObjectName(QStringLiteral("zuvServices"));
}

const void* ZuvServices::findType(const QObject* from, std::type_index type)
{
    for (const QObject* at = from; at; at = at->parent()) {
        // Only direct children of each ancestor are examined, starting with the object asked from.
        // A ZuvServices lacking the type does not end the search: the walk goes on outward, so an
        // inner window hides just the types it provides itself.
        for (const QObject* child : at->children()) {
            const auto* services = qobject_cast<const ZuvServices*>(child);
            if (!services)
                continue;
            if (const auto found = services->m_services.find(type); found != services->m_services.end())
                return found->second.get();
        }
    }
    return nullptr;
}

ZuvMissingService ZuvServices::missing(const QObject* from, const QString& service)
{
    const QString asker = from ? QString::fromLatin1(from->metaObject()->className()) : QStringLiteral("(none)");
    qCritical().noquote() << "Missing service" << service << "asked by" << asker;
    return ZuvMissingService(service);
}

} // namespace zuv
