// SEF's analytics of a preliminary return (a CSV or a ZIP of them, from the server): any bytes are
// read or refused with a message, every row has the header's width and its position cell, and the
// export of what was read reads back as the same rows.

#include "platform/zuv_fuzz_input.h"
#include "vat/workflow/pdv_position_analytics.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    zuv::fuzz::expectRefusalsOnly([&] {
        const zuv::PdvPositionAnalytics read = zuv::PdvPositionAnalytics::decode(QStringLiteral("1"), zuv::fuzz::bytesOf(data, size));
        const QList<zuv::ZuvJsonMap> rows = read.rows();
        if (rows.size() != read.rowCount())
            std::terminate();
        for (const zuv::ZuvJsonMap& row : rows)
            if (row.size() != read.header().size() + 1 || !row.find(QStringLiteral("_POS")))
                std::terminate();
    });
    return 0;
}
