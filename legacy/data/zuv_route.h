#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>

namespace zuv {

// The request channel of a report run: a route name ("data", "file", "farr", "document-vars",
// "local-data") and a payload in, the reply object out. Called on the run's worker thread and
// blocks until the answer is there; a transport or server failure is a ZuvError with the run's
// message.
using ZuvRouteRequest = std::function<QJsonObject(const QString& route, const QJsonObject& payload)>;

} // namespace zuv
