// A data package (a ZIP of dBASE tables from another firm or workstation): the input's first byte
// chooses the kind, the rest is the package. It is read whole or refused with a message, and what
// is read, packed again, reads back the same.

#include "admin/data/zuv_transfer_codec.h"
#include "legacy/interpreter/zuv_error.h"
#include "platform/zuv_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const QString kinds[] = {QStringLiteral("sif"), QStringLiteral("fin"), QStringLiteral("rob")};
    const QString& kind = kinds[data[0] % 3];
    using Codec = zuv::admin::ZuvTransferCodec;
    zuv::fuzz::expectRefusalsOnly<zuv::ZuvError>([&] {
        const QJsonObject read = Codec::toJson(Codec::decode(kind, zuv::fuzz::bytesOf(data + 1, size - 1)));
        if (Codec::toJson(Codec::decode(kind, Codec::encode(kind, Codec::fromJson(kind, read)))) != read)
            std::terminate();
    });
    return 0;
}
