// The MIME reading of a downloaded message: any bytes a mailbox holds are read without failing, as
// the reader promises (what does not read stays empty), and the sender is told from them.

#include "mail/email_mime.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const zuv::mail::MimeMessage message = zuv::mail::parseMimeMessage(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    (void)message.senderAddresses();
    return 0;
}
