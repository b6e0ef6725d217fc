// A paste into the help editor from another program (its HTML, as the clipboard gives it): any
// HTML is read into a piece of the document, or only its text when it nests too deep, and the
// piece is a document that its JSON reads back.

#include "platform/zuv_fuzz_input.h"
#include "ui/help/document/zuv_help_json.h"
#include "ui/help/document/zuv_pasted_html.h"

#include <QGuiApplication>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Qt's reading of HTML measures fonts, which needs the application of a screen.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString html = QString::fromUtf8(zuv::fuzz::bytesOf(data, size));
    const zuv::ZuvPastedPiece pasted = zuv::zuvPastedPiece(html, std::nullopt);
    const zuv::ZuvDocValue document(pasted.piece.toDocument());
    if (zuv::zuvParseDocJson(zuv::zuvDocJson(document)) != document)
        std::terminate();
    return 0;
}
