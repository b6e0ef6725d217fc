/*
 * Starts the shared servers once for a whole suite and hands tests a session that points at them.
 * When a start fails, SetUpTestSuite() stores the reason in s_skip and returns early, and SetUp()
 * then skips each test with that text. Otherwise both operators are logged in once and their
 * tokens are reused.
 */
#pragma once

// One real zuv_server and the loopback SMTP sink for a suite of the sending screens, with
// operators 01 (an own account) and 05 (the user's account).
#include "mail/mail_test_servers.h"

#include "app/server/server_test_support.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"
#include "ui/desktop/desktop_test_support.h"

#include <gtest/gtest.h>

namespace zuv::mail::test {

using namespace ::zuv::test;

class SmtpScreensSuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_servers = new MailTestServers(false, true);
        s_skip = s_servers->skip;
        // Borrowed from s_servers, which owns the sink.
        s_sink = s_servers->sink.get();
        if (!s_skip.empty())
            return;
        s_server = new ZuvServerProcess;
        if (!s_server->isRunning()) {
            s_skip = "zuv_server did not start: " + s_server->error().toStdString();
            return;
        }
        s_token01 = server::test::login(*s_server, QStringLiteral("01"));
        s_token05 = server::test::login(*s_server, QStringLiteral("05"));
    }
    static void TearDownTestSuite()
    {
        // Deleting a null pointer does nothing, so this also works after an early return above.
        delete s_server;
        delete s_servers;
        s_server = nullptr;
        s_servers = nullptr;
    }
    void SetUp() override
    {
        if (!s_skip.empty())
            GTEST_SKIP() << s_skip;
    }
    static ZuvDesktopSession session(const QString& token, const QString& oper = QStringLiteral("01"))
    {
        // Only the server address and the token are replaced; oper should name the operator the
        // token was issued for.
        ZuvDesktopSession s = demoSession(oper);
        s.masterServerUrl = s_server->url();
        s.token = token;
        return s;
    }

    static inline MailTestServers* s_servers = nullptr;
    static inline SmtpSink* s_sink = nullptr;
    static inline ZuvServerProcess* s_server = nullptr;
    static inline QString s_token01;
    static inline QString s_token05;
    static inline std::string s_skip;
};

} // namespace zuv::mail::test
