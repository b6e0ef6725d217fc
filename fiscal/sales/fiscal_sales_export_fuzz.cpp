// The tax portal's export of fiscal sales, read strictly and reviewing, and recognised.

#include "fiscal/sales/fiscal_sales_export.h"
#include "legacy/interpreter/zuv_error.h"
#include "platform/zuv_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString xml = QString::fromUtf8(zuv::fuzz::bytesOf(data, size));
    (void)zuv::FiscalSalesExport::recognizes(xml);
    for (const bool reviewing : {false, true}) {
        zuv::fuzz::expectRefusalsOnly<zuv::ZuvError, zuv::ZuvNumberError>([&] {
            const zuv::FiscalSalesExport read = zuv::FiscalSalesExport::read(xml, reviewing);
            (void)read.cashPrefixes();
        });
    }
    return 0;
}
