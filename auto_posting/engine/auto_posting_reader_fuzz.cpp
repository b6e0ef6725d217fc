// The automatic posting's reader of received e-invoices and fiscal receipts: the first byte picks
// the source (received, sent, fiscal), the rest is the file.

#include "auto_posting/engine/auto_posting_local_engine.h"
#include "legacy/interpreter/zuv_error.h"
#include "platform/zuv_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The source is read from the first byte, so an empty input has nothing to choose with.
    if (size == 0)
        return 0;
    static const char* const kSources[] = {"SEF", "OUT", "FISK"};
    // The remainder keeps the index within the three sources: byte 4 gives 1, which is OUT.
    const char* source = kSources[data[0] % 3];
    // The remaining bytes may be none at all, or not valid text. Base64 carries them unchanged
    // into the text field.
    const QByteArray xml = zuv::fuzz::bytesOf(data + 1, size - 1);
    zuv::fuzz::expectRefusalsOnly<zuv::ZuvError, zuv::ZuvNumberError>([&] {
        zuv::ZuvRecord input = zuv::apMap({{"xml_base64", zuv::ZuvValue(QString::fromLatin1(xml.toBase64()))},
                                           {"source", zuv::ZuvValue(QString::fromLatin1(source))}});
        if (source == QLatin1String("FISK")) {
            input->set(QStringLiteral("fiscal_row"),
                       zuv::ZuvValue(zuv::apMap({{"pfr", zuv::ZuvValue(QStringLiteral("AB12CD34-EF56GH78-1"))},
                                                 {"tip", zuv::ZuvValue(QStringLiteral("Normal"))},
                                                 {"iznos", zuv::ZuvValue(QStringLiteral("1200"))}})));
        }
        // The parsed record goes straight on to the next step, so both steps run on the same
        // input.
        const zuv::ZuvRecord document = zuv::AutoPostingLocalEngine::parse(input);
        (void)zuv::AutoPostingLocalEngine::document(document);
    });
    return 0;
}
