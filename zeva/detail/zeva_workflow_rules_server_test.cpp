// The workflow rules over the details the real zuv_server gives for the demo firm's documents:
// what each document of the fixture offers once the server has confirmed it.

#include "zeva/detail/zeva_workflow_rules.h"

#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

using namespace zuv;
using zuv::test::ZuvServerProcess;

namespace {

class ZevaWorkflowRulesOnServer : public zuv::test::ZuvServerSuite
{
};

QString offered(const ZevaWorkflowActions& a)
{
    QString s;
    const std::pair<bool, char16_t> marks[] = {{a.startDrive, u'S'},      {a.cancelDespatch, u'X'},
                                               {a.physicalReceive, u'F'}, {a.createReceipt, u'R'},
                                               {a.acceptReceipt, u'A'},   {a.rejectReceipt, u'J'},
                                               {a.copyDespatch, u'K'},    {a.outgoingReceiptReturn, u'O'},
                                               {a.internalReturn, u'I'}};
    for (const auto& [on, mark] : marks) {
        if (on)
            s += QChar(mark);
    }
    return s;
}

} // namespace

TEST_F(ZevaWorkflowRulesOnServer, FixtureDocumentsOfferTheirSteps)
{
    const QString token = login();
    struct Case
    {
        const char* id;
        const char* box;
        const char* offered;
    };
    // S start drive, X cancel, F physical receipt, R receipt advice, A accept, J reject, K copy,
    // O outgoing receipt return, I internal return.
    const Case cases[] = {
        {"D-IO-2026-000031", "IO", "SXK"}, {"D-IO-2026-000036", "IO", "K"}, {"D-IO-2026-000037", "IO", "K"},
        {"D-UO-2026-000501", "UO", "F"},   {"D-UO-2026-000502", "UO", ""},  {"D-UO-2026-000505", "UO", "R"},
        {"D-UP-2026-000091", "UP", ""},    {"D-UP-2026-000093", "UP", "AJI"}, {"D-IP-2026-000071", "IP", "O"},
    };
    for (const Case& c : cases) {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("firm_id"), ZuvServerProcess::demoFirmId());
        q.addQueryItem(QStringLiteral("pos_god"), QStringLiteral("2026"));
        q.addQueryItem(QStringLiteral("id"), QString::fromLatin1(c.id));
        q.addQueryItem(QStringLiteral("box"), QString::fromLatin1(c.box));
        const auto answer = test::call(s_server->url(), "GET", QStringLiteral("/zeva/xml-detail?") + q.toString(), {}, token);
        ASSERT_EQ(answer.status, 200) << c.id << ' ' << answer.detail().toStdString();
        const ZevaWorkflowRules rules(answer.body.toVariantMap());
        EXPECT_EQ(offered(rules.actions(false, true)), QString::fromLatin1(c.offered)) << c.id;
        EXPECT_EQ(offered(rules.actions(true, true)), QString()) << c.id << " read-only firm";
    }
}
