// The rich document's JSON reader (documents read back from their RTF, pasted pieces): whatever it
// reads, written again and read once more, is the same document.

#include "platform/zuv_fuzz_input.h"
#include "ui/help/document/zuv_help_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    zuv::fuzz::expectRefusalsOnly([&] {
        const zuv::ZuvDocValue value = zuv::zuvParseDocJson(zuv::fuzz::bytesOf(data, size));
        const QByteArray written = zuv::zuvDocJson(value);
        if (zuv::zuvDocJson(zuv::zuvParseDocJson(written)) != written)
            std::terminate();
    });
    return 0;
}
