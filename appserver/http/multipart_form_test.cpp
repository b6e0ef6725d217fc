// The reading of an upload's multipart body, apart from any route.

#include "appserver/http/multipart_form.h"
#include "appserver/http/zuv_server_routes.h"

#include <gtest/gtest.h>

using namespace zuv::appserver;
using support::parseMultipartBody;

namespace {

const QByteArray kType = "multipart/form-data; boundary=\"zuv\"";

// A part whose headers end right at the next delimiter is empty; it once took the rest of the
// body, the next parts and their delimiters with it, as its content.
TEST(MultipartForm, APartWhoseHeadersEndAtTheDelimiterIsEmpty)
{
    const support::MultipartForm form =
        parseMultipartBody(kType,
                           "--zuv\r\nContent-Disposition: form-data; name=\"file\"; filename=\"prazan.xml\"\r\n\r\n"
                           "--zuv\r\nContent-Disposition: form-data; name=\"firm\"\r\n\r\n00123\r\n"
                           "--zuv\r\nContent-Disposition: form-data; name=\"file\"; filename=\"izvod.xml\"\r\n\r\n<a>1</a>\r\n--zuv--\r\n",
                           true);
    ASSERT_EQ(form.files.size(), 2);
    EXPECT_EQ(form.files[0], (QPair<QString, QByteArray>{QStringLiteral("prazan.xml"), QByteArray()}));
    EXPECT_EQ(form.files[1], (QPair<QString, QByteArray>{QStringLiteral("izvod.xml"), QByteArray("<a>1</a>")}));
    EXPECT_EQ(form.fields.value(QStringLiteral("firm")), QStringLiteral("00123"));
}

TEST(MultipartForm, ABodyThatIsNoFormIsRefusedWithItsText)
{
    const struct
    {
        QByteArray type;
        QByteArray body;
        QString message;
    } cases[] = {
        {"application/json", "{}", QStringLiteral("Zahtev nije multipart obrazac.")},
        {kType, "--zuv\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nbez kraja", QStringLiteral("Multipart obrazac nije ispravan.")},
        {kType, "--zuv\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--zuv--\r\n", QStringLiteral("Zahtev ne sadrži fajl.")},
    };
    for (const auto& c : cases) {
        try {
            parseMultipartBody(c.type, c.body, true);
            ADD_FAILURE() << c.body.toStdString();
        } catch (const HttpError& error) {
            EXPECT_EQ(error.status(), 400);
            EXPECT_EQ(error.detail(), c.message) << c.body.toStdString();
        }
    }
}

} // namespace
