/*
 * Checks the safe failure details line by line, from messages of refused server calls to foreign
 * exceptions and a null pointer. Small helpers wrap a text into an exception pointer and turn the
 * result into a std::string, so that each case is an input beside its full expected output.
 */
#include "vat/pdv_workflow_text.h"

#include "app/server/api_client.h"
#include "app/server/http_client.h"
#include "legacy/interpreter/zuv_error.h"

#include <gtest/gtest.h>

using namespace zuv;

namespace {

// The literals hold Serbian letters in UTF-8, which a Latin-1 conversion would garble.
QString s(const char* text)
{
    return QString::fromUtf8(text);
}

std::string details(const std::exception_ptr& failure)
{
    return pdvSafeFailureDetails(failure).toStdString();
}

// Builds the one failure type for which known texts and JSON fields are looked at.
std::exception_ptr refused(const char* text)
{
    return std::make_exception_ptr(server::ApiRequestError(s(text)));
}

TEST(PdvSafeFailureDetailsTest, MessageFailures)
{
    // Comparing the whole output also proves what is left out: "Other", "tajna" and the password
    // message must not show up. The first case lists Year before TaxId but expects TaxId first,
    // since the code's own order counts.
    const std::pair<const char*, const char*> cases[] = {
        {R"(SEF HTTP 400: {"errors": {"Year": ["x"], "TaxId": ["y"], "Other": 1}})",
         "SEF prijavljuje neispravno polje: TaxId.\nSEF prijavljuje neispravno polje: Year.\nHTTP 400"},
        {"HTTP 502", "Server je odbio zahtev ili nije uspeo da ga obradi.\nHTTP 502"},
        {"Period mora pripadati izabranoj poslovnoj godini.", "Period mora pripadati izabranoj poslovnoj godini."},
        {"  API_ERAC nije popunjen  ", "API_ERAC nije popunjen"},
        {"Tajna poruka servera sa lozinkom", "Zahtev nije završen; tip greške: ApiRequestError."},
        {R"({"detail": "SEF okruženje mora biti M ili D.", "title": "SEF okruženje mora biti M ili D.", "message": "tajna"})",
         "SEF okruženje mora biti M ili D."},
        {R"(SEF HTTP 401: {"message": "API_ERAC nije ispravan", "detail": "x HTTP 401"})",
         "API_ERAC nije ispravan\nHTTP 401"},
        {"fin/pdv HTTP 500: HTTP 503 i opet HTTP 500", "Server je odbio zahtev ili nije uspeo da ga obradi.\nHTTP 500, HTTP 503"},
        {"{not json", "Zahtev nije završen; tip greške: ApiRequestError."},
        {"Connection closed before full header was received",
         "HTTPS veza je prekinuta pre prijema kompletnog HTTP zaglavlja."},
    };
    // The input is printed on a mismatch, to tell which row failed.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(details(refused(text)), expected) << text;
}

TEST(PdvSafeFailureDetailsTest, OtherFailures)
{
    const QUrl url(s("https://server/fin/pdv/settings"));
    // The kind picks the sentence, the message gives only the status, and "tajno" is dropped.
    EXPECT_EQ(details(std::make_exception_ptr(server::HttpError(server::HttpError::Kind::Timeout, s("HTTP 504 tajno"), url))),
              "Isteklo je vreme čekanja na odgovor.\nHTTP 504");
    EXPECT_EQ(details(std::make_exception_ptr(server::HttpError(server::HttpError::Kind::Connection, s("refused"), url))),
              "Greška mrežne/HTTPS veze.");
    // Aborted shares the network sentence with Connection.
    EXPECT_EQ(details(std::make_exception_ptr(server::HttpError(server::HttpError::Kind::Aborted, s("x"), url))),
              "Greška mrežne/HTTPS veze.");
    // Known server texts count only in a refused call.
    EXPECT_EQ(details(std::make_exception_ptr(ZuvError(s("API_ERAC nije popunjen")))),
              "Zahtev nije završen; tip greške: ZuvError.");
    // JSON that names a known field is ignored here, because this type does not count as a refused
    // call.
    EXPECT_EQ(details(std::make_exception_ptr(server::ApiInvalidReply(s("{\"errors\":{\"TaxId\":1}}")))),
              "Zahtev nije završen; tip greške: ApiInvalidReply.");
    // A plain standard exception still has its message searched for statuses.
    EXPECT_EQ(details(std::make_exception_ptr(std::runtime_error("HTTP 404"))),
              "Server je odbio zahtev ili nije uspeo da ga obradi.\nHTTP 404");
    // An int has no message and no class to name, so it ends in the same text as a null pointer.
    EXPECT_EQ(details(std::make_exception_ptr(42)), "Zahtev nije završen; tip greške: nepoznata.");
    EXPECT_EQ(details(nullptr), "Zahtev nije završen; tip greške: nepoznata.");
}

} // namespace
