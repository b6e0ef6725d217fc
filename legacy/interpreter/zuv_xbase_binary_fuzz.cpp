// The binary form of legacy values (.VAR files and BIN2VAR): every decoded value encodes again to
// a text that decodes to the same value.

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_xbase_binary.h"
#include "platform/zuv_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    zuv::fuzz::expectRefusalsOnly<zuv::ZuvError, zuv::ZuvNumberError>([&] {
        const zuv::ZuvXbaseBinary codec;
        const zuv::ZuvValue value = codec.decode(QString::fromLatin1(zuv::fuzz::bytesOf(data, size)));
        const QString again = codec.encode(value);
        if (codec.encode(codec.decode(again)) != again)
            std::terminate();
    });
    return 0;
}
