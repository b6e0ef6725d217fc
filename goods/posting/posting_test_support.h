#pragma once

#include "legacy/interpreter/zuv_error.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

namespace zuv::posting_test {

// Posting tables of a test, written as the server's JSON.
inline QJsonObject tables(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

// The message of the ZuvError the call raises, or "(no error)".
inline QString errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const ZuvError& e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

} // namespace zuv::posting_test
