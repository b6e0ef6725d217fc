// A legacy program's text (a CMD or IO file from a firm's APL folder): it is cut into its logical
// lines, each read as an expression, or refused with the interpreter's message, and line numbers
// only grow.

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_syntax.h"
#include "platform/zuv_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    zuv::fuzz::expectRefusalsOnly<zuv::ZuvError>([&] {
        int previous = 0;
        for (const zuv::ZuvLine& line : zuv::zuvLines(QString::fromUtf8(zuv::fuzz::bytesOf(data, size)))) {
            if (line.line < previous)
                std::terminate();
            previous = line.line;
            try {
                (void)zuv::ZuvParser(line.text).parse();
            } catch (const zuv::ZuvError&) {
                // a statement, not an expression, or one the parser refuses
            }
        }
    });
    return 0;
}
