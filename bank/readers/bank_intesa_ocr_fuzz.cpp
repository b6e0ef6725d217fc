// The image-only Intesa statement's page analysis (the pixels a hostile PDF draws): the table's
// rules are found inside the page, top to bottom, and every band between two of them is cut out as
// a picture of exactly its size. The input is a width byte, a start byte and the pixels.

#include "bank/readers/bank_intesa_ocr.h"
#include "platform/zuv_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const int width = 1 + data[0];
    const double start = data[1] / 255.0;
    const std::uint8_t* pixels = data + 2;
    const int height = int((size - 2) / (4 * std::size_t(width)));
    if (height == 0)
        return 0;
    const QList<int> lines = zuv::BankIntesaOcr::tableLines(pixels, width, height, start);
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i] < 0 || lines[i] >= height || (i > 0 && lines[i] <= lines[i - 1]))
            std::terminate();
    zuv::fuzz::expectRefusalsOnly([&] {
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray bmp = zuv::BankIntesaOcr::cropBmp(pixels, width, height, 0, lines[i - 1], width, lines[i]);
            if (bmp.size() != 54 + qsizetype(4) * width * (lines[i] - lines[i - 1]))
                std::terminate();
        }
    });
    return 0;
}
