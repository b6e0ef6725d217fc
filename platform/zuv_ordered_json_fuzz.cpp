// The ordered JSON reader (statements, documents read back from disk or the server): whatever it
// reads, written again and read once more, is the same document.

#include "platform/zuv_fuzz_input.h"
#include "platform/zuv_ordered_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    zuv::fuzz::expectRefusalsOnly([&] {
        const zuv::ZuvJsonValue value = zuv::zuvParseJson(zuv::fuzz::bytesOf(data, size));
        const QByteArray written = zuv::zuvCompactJson(value);
        if (zuv::zuvParseJson(written) != value || zuv::zuvCompactJson(zuv::zuvParseJson(written)) != written)
            std::terminate();
    });
    return 0;
}
