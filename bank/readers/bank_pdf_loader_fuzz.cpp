// A statement PDF: its pages with their words, then the statement of whichever layout they show.

#include "bank/readers/bank_pdf_loader.h"
#include "bank/readers/bank_pdf_reader.h"
#include "platform/zuv_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    zuv::fuzz::expectRefusalsOnly([&] {
        // The bytes are copied: the engine reads from them for as long as the document is open.
        const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
        const QList<zuv::BankPdfPage> pages = zuv::loadBankPdfBytes(bytes, QStringLiteral("izvod.pdf"));
        zuv::BankPdfReader::read(pages).validateArithmetic();
    });
    return 0;
}
