// The portable archive a restore or a local transfer reads (a ZIP from anywhere): any file is read
// or refused with a message, every row handed over has its table's width, within the limits.

#include "admin/archive/zuv_portable_archive.h"
#include "platform/zuv_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = zuv::fuzz::inputFile(data, size, QStringLiteral("a.zip"));
    zuv::fuzz::expectRefusalsOnly([&] {
        const zuv::admin::PortableArchiveLimits limits{.maxEntryBytes = 64 << 20, .maxTotalBytes = 128 << 20, .maxLineBytes = 1 << 20};
        zuv::admin::PortableArchiveReader reader(path, limits);
        for (const QString& name : reader.tables().names()) {
            const qsizetype width = reader.tables().find(name)->fields.size();
            reader.readRows(name, [width](const QStringList& values) {
                if (values.size() != width)
                    std::terminate();
                return true;
            });
        }
    });
    return 0;
}
