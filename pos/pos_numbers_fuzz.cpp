// What a cashier types: every text that is read is a number within the register's limits.

#include "legacy/interpreter/zuv_error.h"
#include "platform/zuv_fuzz_input.h"
#include "pos/pos_numbers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString typed = QString::fromUtf8(zuv::fuzz::bytesOf(data, size));
    zuv::fuzz::expectRefusalsOnly<zuv::ZuvError, zuv::ZuvNumberError>([&] {
        (void)zuv::pos::posNumberText(typed);
        const zuv::ZuvNumber number = zuv::pos::posParseNumber(typed);
        if (number.compareTo(zuv::ZuvNumber::fromInt(1'000'000'000'000LL)) >= 0
            || number.compareTo(zuv::ZuvNumber::fromInt(-1'000'000'000'000LL)) <= 0)
            std::terminate();
    });
    return 0;
}
