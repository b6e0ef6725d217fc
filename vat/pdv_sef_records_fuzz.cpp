// SEF's records of returns as the server hands them on (JSON from outside): any document is
// flattened into path and value rows, and a record's positions into their rows, or refused with a
// message; every flattened row has its path and its value.

#include "platform/zuv_fuzz_input.h"
#include "vat/pdv_sef_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    zuv::fuzz::expectRefusalsOnly([&] {
        const zuv::ZuvJsonValue value = zuv::zuvParseJson(zuv::fuzz::bytesOf(data, size));
        for (const zuv::ZuvJsonMap& row : zuv::pdvFlatten(value))
            if (!row.find(QStringLiteral("FIELD")) || !row.find(QStringLiteral("VALUE")))
                std::terminate();
        if (value.isMap()) {
            (void)zuv::pdvSavedPositionRows(value.map());
            (void)zuv::pdvRecordId(QStringLiteral("return"), value.map());
        }
    });
    return 0;
}
