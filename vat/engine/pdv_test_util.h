#pragma once

// Helpers shared by this folder's tests.

#include "legacy/interpreter/zuv_error.h"

#include <QString>

#include <functional>
#include <string>

namespace zuv::pdv_test {

inline QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// The text of the ZuvError the call raises, or "(no failure)".
inline std::string failure(const std::function<void()>& run)
{
    try {
        run();
    } catch (const ZuvError& e) {
        return e.message().toStdString();
    }
    return "(no failure)";
}

} // namespace zuv::pdv_test
