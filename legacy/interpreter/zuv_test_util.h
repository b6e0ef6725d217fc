/*
 * Turns values and failures into short strings, so a test can compare any outcome with plain text.
 * eval() runs an expression through attempt(), which passes a result to show() and maps the four
 * exception types it knows to text; n() and row() build input values.
 */
#pragma once

// Helpers shared by this folder's tests.

#include "legacy/interpreter/zuv_runtime.h"

#include <functional>
#include <string>

namespace zuv::test {

// "N:3", "C:ab", "L:true", "D:2024-01-31", "U:null" or "ERR:<message>" for a failure.
inline std::string show(const ZuvValue& v)
{
    QString text = zuvType(v) + QLatin1Char(':');
    if (v.isDate())
        text += v.date().toString(Qt::ISODate);
    else
        text += zuvDisplayText(v);
    return text.toStdString();
}

// ZuvTypeFailure and ZuvRangeFailure give the bare words TYPE and RANGE, without the ERR: prefix.
// Other exceptions pass through to the test.
inline std::string attempt(const std::function<ZuvValue()>& run)
{
    try {
        return show(run());
    } catch (const ZuvError& e) {
        return "ERR:" + e.message().toStdString();
    } catch (const ZuvNumberError& e) {
        return "ERR:" + e.message().toStdString();
    } catch (const ZuvTypeFailure&) {
        return "TYPE";
    } catch (const ZuvRangeFailure&) {
        return "RANGE";
    }
}

inline std::string eval(ZuvRuntime& rt, const char* text)
{
    return attempt([&] { return rt.expression(QString::fromUtf8(text)); });
}

inline ZuvValue n(const char* text)
{
    return ZuvValue(ZuvNumber::parse(QString::fromLatin1(text)));
}

inline ZuvRecord row(std::initializer_list<std::pair<const char*, ZuvValue>> fields)
{
    ZuvRecord r = zuvNewRecord();
    for (const auto& [key, value] : fields)
        r->set(QString::fromUtf8(key), value);
    return r;
}

struct ExprCase
{
    const char* text;
    const char* expected;
};

} // namespace zuv::test
