#pragma once

// The text a data screen shows for a failure: this system's own message (also of the legacy
// environment), else the failure's words.

#include "legacy/interpreter/zuv_error.h"
#include "platform/app_error.h"

#include <QString>

#include <exception>

namespace zuv::admin {

inline QString zuvFailureText(const std::exception& e)
{
    if (const auto* own = dynamic_cast<const AppError*>(&e); own && !own->message().isEmpty())
        return own->message();
    if (const auto* legacy = dynamic_cast<const ZuvError*>(&e))
        return legacy->message();
    return QString::fromUtf8(e.what());
}

} // namespace zuv::admin
