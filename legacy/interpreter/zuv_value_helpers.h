#pragma once

#include "legacy/interpreter/zuv_helpers.h"

namespace zuv {

// The value function library: conversions to and from text, times and ISO time stamps, array
// edits, typed empty values, safe evaluation, progress text and amounts in words. Building it
// installs the core library first (ZuvHelpers), then its own 21 functions.
class ZuvValueHelpers
{
public:
    explicit ZuvValueHelpers(ZuvRuntime& runtime);

    static QString x2c(ZuvRuntime& runtime, const ZuvArgs& args);
    static QString secTime(const ZuvNumber& seconds);
    static ZuvValue conv2a(const QString& text);
    static QString arrtoc(ZuvRuntime& runtime, const ZuvValue& array);
    // Amount in Serbian words: "hiljadudvestatridesetčetridinarai56/100".
    static QString brsl(const ZuvArgs& args);
    // Words of one group of up to three digits: "dvesta petnaest".
    static QString fnBrsl(const QString& digits);
    // {date, "HH:MM:SS"} of an ISO time stamp, an offset converted to the runtime's local time.
    static ZuvValue adatetime(ZuvRuntime& runtime, const QString& stamp);

private:
    ZuvHelpers m_helpers;
};

} // namespace zuv
