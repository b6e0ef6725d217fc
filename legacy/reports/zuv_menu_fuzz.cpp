// A report menu (an MNU file, or with the first byte odd an ICH choice file, from a firm's APL
// folder): it is read into its items or refused with the interpreter's message, and every item
// shown has a call.

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/reports/zuv_menu.h"
#include "platform/zuv_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QString text = QString::fromUtf8(zuv::fuzz::bytesOf(data + 1, size - 1));
    // Without the helpers: a menu's labels and conditions reach no file, only the interpreter's own
    // functions.
    zuv::ZuvRuntime runtime;
    zuv::ZuvMenu menu(
        runtime, [](const QString&, const QStringList&) { return -1; }, [&](const QString&) { return std::optional<QString>(text); },
        [](int) {});
    zuv::fuzz::expectRefusalsOnly<zuv::ZuvError>([&] {
        for (const zuv::ZuvMenuItem& item : menu.parse(zuv::ZuvValue(QStringLiteral("FUZZ.MNU")), data[0] % 2 == 1).entries)
            if (item.call.isNil())
                std::terminate();
    });
    return 0;
}
