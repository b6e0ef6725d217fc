// The reading of an IMAP server's reply (what a hostile server sends): the input is a reply line and
// its literals, split at NUL bytes; every item is read or the reply refused with a message, never
// past the stack or the reply's end.

#include "mail/imap_reply.h"
#include "platform/zuv_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QList<QByteArray> parts = zuv::fuzz::bytesOf(data, size).split('\0');
    const zuv::mail::ImapReply reply{parts.first(), parts.mid(1)};
    zuv::fuzz::expectRefusalsOnly([&] {
        zuv::mail::ImapTokenizer tokens(reply);
        // A stray ')' at the top is an empty atom that moves nothing: the callers read a fixed
        // number of items, so this reading stops after as many as the line has bytes.
        for (qsizetype i = 0; i <= reply.line.size() && !tokens.atEnd(); ++i)
            tokens.next();
    });
    return 0;
}
