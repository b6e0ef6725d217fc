#pragma once

#include <QString>

#include <optional>

namespace zuv::pos {

// A typed cash register code as it is stored: one to four digits above 0, padded to four
// ("7" is "0007"); none for anything else.
std::optional<QString> posCashCode(const QString& typed);

// The device's answer time-out in seconds, 15 to 120; anything else gets "Dozvoljeno: 15–120.".
std::optional<QString> posDeviceTimeoutError(const QString& typed);

} // namespace zuv::pos
