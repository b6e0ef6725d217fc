// The two-phase goods operation as the workstation runs it against the real zuv_server: the
// request it sends, the failures it reports, and the operator's question between the phases.

#include "goods/operations/zuv_business_request.h"

#include "goods/operations/operations_test_support.h"
#include "app/server/api_client.h"
#include "testing/zuv_server_test_call.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "testing/zuv_test_support.h"
#include "testing/zuv_wait.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QUrlQuery>

using namespace zuv;
using zuv::test::ZuvServerProcess;

namespace {

// Fixture for the runs against the test server. Its helpers are static and build on the base
// fixture's server and token, so a test can prepare a fault or count documents without touching
// the window.
class BusinessRequest : public test::OperationsTest
{
protected:
    // A work server address with trailing slashes: they are dropped before the path.
    static AppSession session()
    {
        // Two slashes are appended to the base session's address, so every request made with this
        // session also checks that the joined URL has none left before the path.
        AppSession s = OperationsTest::session();
        s.workServerUrl += QStringLiteral("//");
        return s;
    }
    static void fault(const QString& path, int status, const QString& body)
    {
        // The server is told to answer a POST to this path with the given status and body, which
        // lets a test produce replies that the real operation would not give.
        test::call(s_server->url(), "POST", QStringLiteral("/__faults/set"),
                   {{"method", "POST"}, {"path", path}, {"status", status}, {"body", body}});
    }
    static QString failureOf(const QJsonObject& body, const QString& path = QStringLiteral("/rob/nalozi/storno"))
    {
        // The task is run to its end and the text of its exception becomes the result. A run that
        // succeeds gives a marker text, so a failure that did not happen shows up readably in the
        // comparison.
        try {
            test::runTask(zuvBusinessRequest(session(), path, body));
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return QStringLiteral("(no failure)");
    }
    static int documentCount(const QString& vnal, const QString& nalog)
    {
        // The count covers one order of the demo firm in 2026. Tests compare it before and after a
        // run. A reply without `rows` counts as 0.
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("firm_id"), ZuvServerProcess::demoFirmId());
        q.addQueryItem(QStringLiteral("pos_god"), QStringLiteral("2026"));
        q.addQueryItem(QStringLiteral("vnal"), vnal);
        q.addQueryItem(QStringLiteral("nalog"), nalog);
        return test::call(s_server->url(), "GET", QStringLiteral("/rob/nalozi/dokumenti?") + q.toString(QUrl::FullyEncoded), {}, s_token)
            .body.value(QStringLiteral("rows"))
            .toArray()
            .size();
    }
    // The question between the phases, once the preview has come back.
    ZuvConfirmDialog* question() const { return shownDialog<ZuvConfirmDialog>(); }
    static QJsonObject storno()
    {
        // The source is document FAK 1/1 and the target is order OTP 2. SIFOJ keeps its leading
        // spaces here, while the question shows it trimmed.
        return {{"source", QJsonObject{{"SIFOJ", "   1"}, {"VRSTA", "FAK"}, {"BROJ", "1"}}},
                {"target", QJsonObject{{"VNAL", "OTP"}, {"NALOG", "2"}}}};
    }
    template <typename T>
    static T finish(QCoro::Task<T>& task)
    {
        // A helper that returns a value cannot use ASSERT, so a timeout is recorded with EXPECT.
        // The task is taken by reference because the test started it before answering the
        // question.
        EXPECT_TRUE(waitFor([&] { return task.isReady(); }));
        return ZUV_WAIT(task);
    }
};

TEST(BusinessEnvelope, FirmAndYearComeFirstAndTheOperationMayReplaceThem)
{
    AppSession s;
    s.storedFirmId = QStringLiteral("00123");
    s.posGod = QStringLiteral("2026");
    // QJsonObject keeps its members sorted by name, so `action` comes out before `preview`
    // although it was given second. A plain sorted object would also put `action` before
    // `firm_id`, so this order proves that the session's values are written first.
    EXPECT_EQ(zuvBusinessEnvelope(s, {{"preview", true}, {"action", "order_rename"}}),
              QByteArray(R"({"firm_id":"00123","pos_god":"2026","action":"order_rename","preview":true})"));
    // The replaced year stays in second place and appears once: 2025 stands where the session's
    // 2026 would have been.
    EXPECT_EQ(zuvBusinessEnvelope(s, {{"pos_god", "2025"}, {"action", "x"}}),
              QByteArray(R"({"firm_id":"00123","pos_god":"2025","action":"x"})"));
}

TEST(BusinessQuestions, QuoteThePreviewsNumbers)
{
    EXPECT_EQ(zuvStornoQuestion({{"document", QJsonObject{{"SIFOJ", "   1"}, {"BROJ", "3"}}}, {"count", 6}, {"reference", "FAK 1/1"}}),
              QStringLiteral("Formirati Storno (I) 1/3 u tekućem nalogu?\nStavki: 6\nVezni dokument: FAK 1/1"));
    EXPECT_EQ(zuvOperationQuestion(QStringLiteral("Promena broja naloga"), {{"count", 4}}),
              QStringLiteral("Promena broja naloga\nBroj povezanih stavki/dokumenata: 4.\nPotvrdite izvršenje."));
}

TEST_F(BusinessRequest, RefusalsCarryTheServersDetailOrTheStatus)
{
    // A real refusal of the server, with its Serbian detail.
    QJsonObject unofficial = storno();
    // Inserting under an existing name replaces the source and keeps the target, so only the
    // document asked for differs from `storno()`.
    unofficial.insert(QStringLiteral("source"), QJsonObject{{"SIFOJ", "1"}, {"VRSTA", "FAK"}, {"BROJ", "2"}});
    unofficial.insert(QStringLiteral("preview"), true);
    EXPECT_EQ(failureOf(unofficial), QStringLiteral("Storno se formira samo od ozvaničenog dokumenta FAK 1/2."));

    const QString path = QStringLiteral("/rob/nalozi/operation");
    struct Case
    {
        int status;
        QString body;
        QString expected;
    };
    // An object without a usable `detail` falls back to the status. The body's shape is judged
    // before the status: an array fails even with 200, and a 404 with HTML reports the unreadable
    // JSON instead of "HTTP 404".
    const Case cases[] = {
        {409, QStringLiteral("{}"), QStringLiteral("HTTP 409")},
        {500, QStringLiteral(R"({"detail":null})"), QStringLiteral("HTTP 500")},
        {400, QStringLiteral(R"({"detail":"Nije dozvoljeno."})"), QStringLiteral("Nije dozvoljeno.")},
        {200, QStringLiteral("[1,2]"), QStringLiteral("Odgovor servera nije JSON objekat.")},
        {404, QStringLiteral("<html>"), QStringLiteral("Odgovor servera nije ispravan JSON")},
    };
    for (const Case& c : cases) {
        fault(path, c.status, c.body);
        // Only the beginning is compared, since the message may go on after it. The streamed text,
        // with its second request, is evaluated only when the expectation fails.
        EXPECT_TRUE(failureOf({{"preview", true}}, path).startsWith(c.expected)) << c.status << ' ' << c.body.toStdString() << ": "
                                                                                 << failureOf({{"preview", true}}, path).toStdString();
    }
    // A 3xx with an object is a success.
    fault(path, 302, QStringLiteral(R"({"count":1})"));
    EXPECT_EQ(test::runTask(zuvBusinessRequest(session(), path, {})).value(QStringLiteral("count")).toInt(), 1);
}

TEST_F(BusinessRequest, NeAtTheQuestionSendsNoApply)
{
    const int before = documentCount(QStringLiteral("OTP"), QStringLiteral("2"));
    auto task = zuvTwoPhaseOperation(button, session(), QStringLiteral("/rob/nalozi/storno"), storno(), zuvStornoQuestion, false);
    ZuvConfirmDialog* asked = question();
    ASSERT_NE(asked, nullptr);
    // Return acts on the focused button, so the key is pressed only once the focus has settled on
    // Ne, the default that the `false` above asks for.
    ASSERT_TRUE(waitFor([&] { return focusedButtonText() == QStringLiteral("Ne"); })) << focusedButtonText().toStdString();
    test::press(Qt::Key_Return);
    EXPECT_FALSE(finish(task).has_value());
    EXPECT_EQ(documentCount(QStringLiteral("OTP"), QStringLiteral("2")), before);
}

TEST_F(BusinessRequest, DaAtTheQuestionAppliesWhatThePreviewShowed)
{
    const int before = documentCount(QStringLiteral("OTP"), QStringLiteral("2"));
    auto task = zuvTwoPhaseOperation(button, session(), QStringLiteral("/rob/nalozi/storno"), storno(), zuvStornoQuestion, false);
    ZuvConfirmDialog* asked = question();
    ASSERT_NE(asked, nullptr);
    // The new document's number is left open in the check, because it depends on what the target
    // order already holds. The six items and the reference to FAK 1/1 are fixed by the source.
    const QString text = asked->findChild<QLabel*>(QStringLiteral("zuvDialogText"))->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Formirati Storno (I) 1/"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nStavki: 6\nVezni dokument: FAK 1/1"))) << text.toStdString();
    test::saveScreenshot(window.get(), QStringLiteral("goods_operation_preview_question"));
    // The D key answers Da although the question was opened with Ne as its default.
    test::press(Qt::Key_D);
    const std::optional<QJsonObject> done = finish(task);
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(done->value(QStringLiteral("document")).toObject().value(QStringLiteral("VRSTA")).toString(), QStringLiteral("FAK"));
    EXPECT_EQ(documentCount(QStringLiteral("OTP"), QStringLiteral("2")), before + 1);
}

} // namespace
