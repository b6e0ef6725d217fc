// A report layout (an FRP file of a firm's APL folder) compiled against a small table: it compiles
// or is refused with the layout's message, and every row prepared has as many cells as the first.

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/layout/zuv_frp.h"
#include "legacy/layout/zuv_frp_prepared.h"
#include "platform/zuv_fuzz_input.h"

#include <QDate>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Without the helpers: a layout reaches no file, only the interpreter's own functions.
    zuv::ZuvRuntime runtime;
    std::vector<zuv::ZuvRecord> rows;
    for (int i = 0; i < 3; ++i)
        rows.push_back(zuv::zuvNewRecord({{QStringLiteral("SIFRA"), zuv::ZuvValue(QStringLiteral("A%1").arg(i + 1))},
                                          {QStringLiteral("KOL"), zuv::ZuvValue(zuv::ZuvNumber::fromInt(150 * (i + 1), 2))},
                                          {QStringLiteral("DATUM"), zuv::ZuvValue(QDate(2025, 1, 2 + i))}}));
    runtime.openArea(QStringLiteral("ART"), rows);
    runtime.select(zuv::ZuvValue("ART"));
    zuv::ZuvFrp frp(runtime);
    zuv::fuzz::expectRefusalsOnly<zuv::ZuvError>([&] {
        const zuv::ZuvFrpPrepared prepared =
            frp.prepare(zuv::ZuvValue(QString::fromUtf8(zuv::fuzz::bytesOf(data, size))), QStringLiteral("FUZZ.FRP"));
        for (const QStringList& row : prepared.rows)
            if (row.size() != prepared.rows.front().size())
                std::terminate();
    });
    return 0;
}
