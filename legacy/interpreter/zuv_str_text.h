#pragma once

#include "legacy/interpreter/zuv_number_text.h"
#include "legacy/interpreter/zuv_runtime.h"

#include <cstdint>

namespace zuv {

// STR's text, STRZERO's of it (zeros for the blanks) or the text without its blanks: the same
// checks and failures.
enum class ZuvStrForm { Padded, Zeroed, Trimmed };

// The text of STR(value, width, places), inline where it is written: width and places are null
// where the call has none, and a nil one is omitted as well.
template<ZuvStrForm form>
[[gnu::always_inline]] inline ZuvValue zuvStrText(const ZuvValue& value, const ZuvValue* widthArg, const ZuvValue* placesArg)
{
    const std::int64_t width = widthArg && !widthArg->isNil() ? ZuvArgs(widthArg, 1).integer(0) : 10;
    const std::int64_t decimals = placesArg && !placesArg->isNil() ? ZuvArgs(placesArg, 1).integer(0) : 0;
    if (width < 1 || width > 1024 || decimals < 0 || decimals > 30)
        throw ZuvError::argument(QStringLiteral("STR: širina/decimale van opsega"));
    // The number read where it is: a copy of a quotient's big mantissa costs two atomic counts.
    const auto text = [&](const ZuvNumber& n) __attribute__((always_inline)) {
        return zuvFixedInWidth<form == ZuvStrForm::Zeroed, form == ZuvStrForm::Trimmed>(n, static_cast<int>(decimals), static_cast<qsizetype>(width));
    };
    if (!value.isNumber())
        return ZuvValue(text(zuvNumber(value)));
    return ZuvValue(text(value.number()));
}

// zuvStrText of a call's arguments.
template<ZuvStrForm form>
[[gnu::always_inline]] inline ZuvValue zuvStrText(const ZuvArgs& a)
{
    const size_t size = a.size();
    return zuvStrText<form>(a.at(0), size > 1 ? a.begin() + 1 : nullptr, size > 2 ? a.begin() + 2 : nullptr);
}

} // namespace zuv
