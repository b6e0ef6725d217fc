// The acceptance of a goods posting counts its lines over the raw body before it parses it: a body
// beyond the ledger's line cap is refused at once, whatever else it holds, and what other lists
// and the texts inside the lines hold does not count.

#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

namespace zuv::test {
namespace {

using PostingAcceptanceCap = ZuvServerOperatorsSuite;

// A body with `lines` lines, each with a text that looks like the ends of objects and arrays, and
// `updates` document updates.
QByteArray acceptance(int lines, int updates)
{
    QByteArray body = R"({"firm_id":")" + ZuvServerProcess::demoFirmId().toUtf8() + R"(","pos_god":"2026","preparation":"nema",)";
    body += R"("document_updates":[)";
    for (int i = 0; i < updates; ++i)
        body += i ? ",{}" : "{}";
    body += R"(],"lines":[)";
    for (int i = 0; i < lines; ++i)
        body += QByteArray(i ? "," : "") + R"({"VK":"a\"],[{,\\","DUG":"1.00"})";
    body += "]}";
    return body;
}

TEST_F(PostingAcceptanceCap, MoreLinesThanTheCapAreRefusedBeforeTheBodyIsRead)
{
    const QString cap = QStringLiteral("Knjiženje ima više od 50000 stavova. Knjižite manji opseg naloga.");
    const ServerAnswer over = answerOf(send(s_server->url(), "POST", QStringLiteral("/rob/kontiranje/prihvati"), acceptance(50001, 0), s_token));
    EXPECT_EQ(over.status, 413);
    EXPECT_EQ(over.detail(), cap);
    // At the cap, and with many more other entries than lines, the request goes on to its preparation.
    for (const auto& [lines, updates] : {std::pair{50000, 0}, std::pair{3, 60000}}) {
        const ServerAnswer a = answerOf(send(s_server->url(), "POST", QStringLiteral("/rob/kontiranje/prihvati"), acceptance(lines, updates), s_token));
        EXPECT_EQ(a.status, 404) << lines;
        EXPECT_EQ(a.detail(), QStringLiteral("Priprema kontiranja nije pronađena. Ponovite pripremu.")) << lines;
    }
}

} // namespace
} // namespace zuv::test
