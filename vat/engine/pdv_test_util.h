#pragma once

// Helpers shared by this folder's tests.

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_runtime.h"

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

// DTOS as the calculation has it, for tests of the parts that run without the calculation's
// functions (the key of the document order uses it).
inline void registerDtos(ZuvRuntime& runtime)
{
    runtime.registerFunction(QStringLiteral("DTOS"), [](ZuvRuntime&, const ZuvArgs& a) {
        const ZuvValue date = a.arg(0);
        return ZuvValue(date.isDate() ? date.date().toString(QStringLiteral("yyyyMMdd")) : QStringLiteral("        "));
    });
}

} // namespace zuv::pdv_test
