// The reader of prepared e-dispatch drafts kept on the server: any file gives a form or none,
// and a form always has the members the editor reads as texts or lists.

#include "platform/zuv_fuzz_input.h"
#include "zeva/zeva_draft_payload.h"

#include <QJsonObject>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    zuv::fuzz::expectRefusalsOnly([&] {
        const std::optional<QJsonObject> form = zuv::zevaDraftPayload(zuv::fuzz::bytesOf(data, size));
        if (form && form->contains(QStringLiteral("roba")) && !form->value(QStringLiteral("roba")).isArray())
            std::terminate();
    });
    return 0;
}
