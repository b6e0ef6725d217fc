// The register's readers of received UBL invoices: every one of them on the same file.

#include "erac/register/erac_ubl.h"
#include "platform/zuv_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray xml = zuv::fuzz::bytesOf(data, size);
    zuv::fuzz::expectRefusalsOnly([&] {
        for (const char* direction : {"IN", "OUT"})
            (void)zuv::ubl::summary(xml, QString::fromLatin1(direction));
        (void)zuv::ubl::amounts(xml, QStringLiteral("RSD"));
        (void)zuv::ubl::advances(xml);
        (void)zuv::ubl::lines(xml);
        (void)zuv::ubl::references(xml);
        (void)zuv::ubl::hasEmbeddedAttachments(xml);
        (void)zuv::ubl::attachments(xml);
    });
    return 0;
}
