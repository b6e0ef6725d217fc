// A picture of a receipt's QR code (a file or the clipboard, from anywhere): any bytes are read as
// a picture or found to be none, and what is found is a verification link.

#include "fiscal/receipts/fisk_receipt.h"
#include "fiscal/receipts_ui/fisk_qr_decode.h"
#include "platform/zuv_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString link = zuv::fiskDecodeVerificationLinkFromBytes(zuv::fuzz::bytesOf(data, size));
    if (!link.isEmpty() && !zuv::isFiskVerificationLink(link))
        std::terminate();
    return 0;
}
