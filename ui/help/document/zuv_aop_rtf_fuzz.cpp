// A rich document's RTF (a topic's file, an imported or received RTF, from anywhere): it is read
// into a delta or refused with a message, and the delta written as RTF again reads back the same.

#include "platform/zuv_fuzz_input.h"
#include "ui/help/document/zuv_aop_rtf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    zuv::fuzz::expectRefusalsOnly([&] {
        const zuv::ZuvDocList delta = zuv::ZuvAopRtf::decode(QString::fromLatin1(zuv::fuzz::bytesOf(data, size)));
        if (zuv::ZuvAopRtf::decode(zuv::ZuvAopRtf::encode(delta)) != delta)
            std::terminate();
    });
    return 0;
}
