#pragma once

#include "app/session/app_session.h"

#include <QList>
#include <QString>
#include <QVariantMap>

// Vehicles and drivers kept on this device only: a JSON array of stored rows (text values) in a
// file beside the firm-year database rather than in it, so that a refresh or a rebuilt database
// keeps them.
namespace zuv::sifarnik_device_vehicles {

// The file that goes with the open local database.
QString pathFor(const AppSession& session);
// A missing file is an empty list; an unreadable one stops the caller so that nothing is lost.
QList<QVariantMap> read(const QString& path);
void write(const QString& path, const QList<QVariantMap>& rows);

} // namespace zuv::sifarnik_device_vehicles
