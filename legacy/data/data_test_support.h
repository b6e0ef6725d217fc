#pragma once

#include "legacy/interpreter/zuv_error.h"

#include <QString>

#include <functional>
#include <ostream>

QT_BEGIN_NAMESPACE
// Readable QString values in failure messages of this folder's tests.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace zuv::test {

// The message of the ZuvError (or number error) that f raises, or "<no error>".
inline QString errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ZuvError& e) {
        return e.message();
    } catch (const ZuvNumberError& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

} // namespace zuv::test
