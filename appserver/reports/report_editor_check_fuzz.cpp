// The server side of the report editor (a program text from a workstation): the check of a CMD
// program, a menu or a layout lists its findings without running anything, "Formatiraj" stays
// within its bound, and a parameter definition saved from its records reads back as the same ones.
// The first byte chooses the kind of file.

#include "appserver/http/zuv_server_routes.h"
#include "appserver/reports/report_design.h"
#include "platform/zuv_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const char* const kFiles[] = {"P.CMD", "P.IO", "M.MNU", "C.ICH", "L.FRP"};
    const QString file = QString::fromLatin1(kFiles[data[0] % 5]);
    const QString text = QString::fromUtf8(zuv::fuzz::bytesOf(data + 1, size - 1));
    zuv::fuzz::expectRefusalsOnly<zuv::appserver::HttpError>([&] {
        const QJsonObject check = zuv::appserver::programCheck(file, text);
        if (!check.value(QStringLiteral("has_errors")).isBool())
            std::terminate();
        const qsizetype bound = 2 * text.size() + (1 << 20);
        if (const std::optional<QString> formatted = zuv::appserver::formatProgramWithin(text, bound); formatted && formatted->size() > bound)
            std::terminate();
        const QJsonArray items = zuv::appserver::decodeParameters(text);
        try {
            if (zuv::appserver::decodeParameters(zuv::appserver::encodeParameters(items)) != items)
                std::terminate();
        } catch (const zuv::appserver::HttpError&) {
            // a record the definition cannot hold as it reads (refused with its number)
        }
    });
    return 0;
}
