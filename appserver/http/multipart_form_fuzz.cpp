// The server's reading of an upload (what any client may send): the input's first line is the
// Content-Type, the rest the body. Every body is read into parts that lie inside it, or refused
// with the server's message.

#include "appserver/http/multipart_form.h"
#include "appserver/http/zuv_server_routes.h"
#include "platform/zuv_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input = zuv::fuzz::bytesOf(data, size);
    const qsizetype line = input.indexOf('\n');
    const QByteArray type = line < 0 ? input : input.left(line);
    const QByteArray body = line < 0 ? QByteArray() : input.mid(line + 1);
    zuv::fuzz::expectRefusalsOnly<zuv::appserver::HttpError>([&] {
        const zuv::appserver::support::MultipartForm form = zuv::appserver::support::parseMultipartBody(type, body, size % 2 == 0);
        qsizetype bytes = 0;
        for (const auto& [name, content] : form.files)
            bytes += content.size();
        if (bytes > body.size() || form.hasFile != !form.files.isEmpty())
            std::terminate();
    });
    return 0;
}
