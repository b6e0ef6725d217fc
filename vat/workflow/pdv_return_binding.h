#pragma once

// A saved preliminary return as the recapitulation binds it, made alike wherever the return is
// read: on the workstation from the server's "sef-detail" replies, on the server from the records
// it keeps.

#include "platform/zuv_ordered_json.h"
#include "vat/workflow/pdv_position_analytics.h"
#include "vat/workflow/pdv_workflow_models.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace zuv {

// The value at the end of the path (keys without regard to case), or none when a step is no
// object, misses the key or finds it twice.
std::optional<ZuvJsonValue> pdvSavedValue(const ZuvJsonMap& record, const QStringList& path);

// The binding of the return `id` of a SEF service: its record's Appendix 1 object as compact JSON
// (none without one) and its analytics' header and rows (cells C0, C1, ... as text).
PdvReturnBinding pdvReturnBinding(const QString& id, const QString& service, const ZuvJsonMap& document,
                                  const PdvPositionAnalytics& analytics);

} // namespace zuv
