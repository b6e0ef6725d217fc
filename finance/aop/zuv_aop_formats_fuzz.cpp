// The AOP.INI mapping of a firm's APL folder: any text is taken or refused with the file's own
// message, never with the interpreter's failure escaping, and a mapping taken has its columns.

#include "finance/aop/zuv_aop_formats.h"
#include "legacy/interpreter/zuv_error.h"
#include "platform/zuv_fuzz_input.h"

#include <QJsonArray>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    zuv::fuzz::expectRefusalsOnly([&] {
        zuv::aop::ZuvAopFormats formats(QJsonArray{}, QString::fromUtf8(zuv::fuzz::bytesOf(data, size)));
        try {
            formats.initialize();
        } catch (const zuv::ZuvError&) {
            return; // the file's own message
        }
        if (formats.mappings().empty())
            std::terminate();
    });
    return 0;
}
