/*
 * Exercises the input-list loader against a fake service whose replies, failures and timing each
 * test chooses, then checks how installed rows reach a real runtime. The fake tells a read of the
 * stored list from a download by the "optional" key in the request body and counts the two
 * separately, so a test can prove how many downloads took place. The callbacks hold a pointer to
 * the fake, so it must outlive the inputs object made from it. Installs and texts are collected
 * under one mutex because one test calls ensure() from two threads.
 */
#include "vat/workflow/pdv_workflow_inputs.h"

#include "platform/app_error.h"
#include "vat/engine/pdv_input.h"
#include "vat/workflow/pdv_workflow_test_support.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace zuv;
using namespace zuv::pdv_workflow_test;

namespace {

ZuvJsonMap json(const QByteArray& text)
{
    return zuvParseJson(text).map();
}

// The PIB has blanks around it while the run asks for "123456789", so accepting this list also
// shows that the blanks do not count. Amounts are texts and must come back unchanged, "1200.00"
// and not 1200.
const QByteArray kList = R"j({"available": true, "pib": " 123456789 ", "service": "D",
    "period": {"date_from": "2026-03-01", "date_to": "2026-03-31"},
    "rows": [["F-1", "1200.00", 1], ["F-2", "5.00", 2]]})j";

struct Inputs
{
    std::atomic<int> optional{0}, refresh{0};
    QByteArray stored = R"j({"available": false})j";
    QByteArray fresh = kList;
    std::atomic<bool> failDownload{false};
    // Set by the test's other thread while the download runs; the download of a test that holds it
    // waits for it, so the cancellation lands during the download on any machine.
    std::atomic<bool> cancelled{false};
    std::atomic<bool> holdDownload{false}, downloading{false};
    std::vector<ZuvJsonList> installs;
    QStringList statuses, messages;
    std::mutex lock;

    // The period and service set here are the ones that the altered lists in the mismatch cases
    // contradict.
    PdvWorkflowInputs make(const char* service = "D")
    {
        PdvWorkflowInputs::Setup setup;
        setup.request = [this](const QString& action, const ZuvJsonMap& body) {
            EXPECT_EQ(action, s("sef-input-csv"));
            EXPECT_EQ(body.find(s("date_from"))->text(), s("2026-03-01"));
            if (body.contains(s("optional"))) {
                ++optional;
                return json(stored);
            }
            ++refresh;
            // wait(false) returns at once when cancelled is already true, so the two threads may
            // reach their waits in either order without hanging.
            if (holdDownload) {
                downloading = true;
                downloading.notify_all();
                cancelled.wait(false);
            }
            if (failDownload)
                throw AppError(s("SEF HTTP 502: gateway"));
            return json(fresh);
        };
        setup.dateFrom = s("2026-03-01");
        setup.dateTo = s("2026-03-31");
        setup.pib = s("123456789");
        setup.service = s(service);
        setup.install = [this](const ZuvJsonList& rows) {
            std::lock_guard g(lock);
            installs.push_back(rows);
        };
        setup.checkCancelled = [this] {
            if (cancelled)
                throw ZuvCancelled();
        };
        setup.onStatus = [this](const QString& t) {
            std::lock_guard g(lock);
            statuses.append(t);
        };
        setup.addMessage = [this](const QString& t) {
            std::lock_guard g(lock);
            messages.append(t);
        };
        // Ignores the exception it is given, which keeps the expected details the same whatever
        // text the download failed with.
        setup.safeDetails = [](const std::exception_ptr&) { return s("Server je odbio zahtev ili nije uspeo da ga obradi.\nHTTP 502"); };
        return PdvWorkflowInputs(std::move(setup));
    }
};

// Turns each outcome into one text, so that success, cancellation and both failure types can be
// compared in the same way. A download failure reads "message | details"; an exception of another
// type leaves the function and fails the test.
std::string failure(const std::function<void()>& run)
{
    try {
        run();
    } catch (const ZuvCancelled&) {
        return "CANCELLED";
    } catch (const AppError& e) {
        return e.message().toStdString();
    } catch (const PdvInputDownloadFailure& e) {
        return (e.message() + s(" | ") + e.details()).toStdString();
    }
    return "(no failure)";
}

TEST(PdvWorkflowInputsTest, NoStoredListThenOneDownloadForTwoSteps)
{
    Inputs fake;
    PdvWorkflowInputs inputs = fake.make();
    EXPECT_FALSE(inputs.loadCached());
    // Whichever thread comes first downloads, and the other must end up with the same list: one
    // refresh and one install of two rows, counted after the join.
    std::thread other([&] { inputs.ensure(); });
    inputs.ensure();
    other.join();
    EXPECT_TRUE(inputs.installed());
    EXPECT_EQ(fake.refresh.load(), 1);
    ASSERT_EQ(fake.installs.size(), 1u);
    EXPECT_EQ(fake.installs[0].size(), 2u);
    EXPECT_TRUE(fake.statuses.contains(s("Preuzimanje liste ulaznih računa sa SEF-a…")));
    inputs.ensure();
    EXPECT_EQ(fake.refresh.load(), 1);
}

TEST(PdvWorkflowInputsTest, StoredListIsCheckedAgainstTheRun)
{
    // Without the "available" key a list is still accepted; only the explicit false of the default
    // stored reply means that there is none. The last case shows that a single row which is no
    // list refuses the whole reply.
    const std::pair<QByteArray, const char*> cases[] = {
        {kList, "(no failure)"},
        {QByteArray(kList).replace(R"("available": true, )", ""), "(no failure)"},
        {QByteArray(kList).replace(R"("service": "D")", R"("service": "M")"),
         "Lista ulaznih računa ne odgovara izabranoj firmi, periodu ili SEF servisu."},
        {QByteArray(kList).replace("2026-03-31", "2026-04-30"),
         "Lista ulaznih računa ne odgovara izabranoj firmi, periodu ili SEF servisu."},
        {R"j({"rows": []})j", "Lista ulaznih računa ne odgovara izabranoj firmi, periodu ili SEF servisu."},
        {QByteArray(kList).replace(R"(["F-2", "5.00", 2])", R"("x")"),
         "Lista ulaznih računa ne odgovara izabranoj firmi, periodu ili SEF servisu."},
    };
    for (const auto& [reply, expected] : cases) {
        Inputs fake;
        fake.stored = reply;
        PdvWorkflowInputs inputs = fake.make();
        // The inner expectation is reached only when loadCached() returns, so accepted lists must
        // also yield true, while refused ones are judged by their text alone.
        EXPECT_EQ(failure([&] { EXPECT_TRUE(inputs.loadCached()); }), expected) << reply.toStdString();
    }
}

TEST(PdvWorkflowInputsTest, FailedDownloadIsReportedAndRetried)
{
    Inputs fake;
    fake.failDownload = true;
    PdvWorkflowInputs inputs = fake.make();
    EXPECT_EQ(failure([&] { inputs.ensure(); }),
              "Za ovaj pregled potrebna je lista ulaznih računa sa SEF-a. Preuzimanje nije uspelo. Pogledajte detalje "
              "greške. | Korak: preuzimanje liste ulaznih računa sa SEF-a.\nPoziv: /fin/pdv/sef-input-csv (čitanje).\n"
              "Server je odbio zahtev ili nije uspeo da ga obradi.\nHTTP 502");
    // The raw error text goes to the messages, while the thrown failure carries only the general
    // text and the prepared details.
    EXPECT_EQ(fake.messages, QStringList{s("SEF HTTP 502: gateway")});
    fake.failDownload = false;
    inputs.ensure();
    // One failed and one successful attempt make two: a failure is not remembered as an answer.
    EXPECT_EQ(fake.refresh.load(), 2);
    EXPECT_TRUE(inputs.installed());

    Inputs abandoned;
    abandoned.failDownload = true;
    PdvWorkflowInputs later = abandoned.make();
    abandoned.holdDownload = true;
    abandoned.stored = R"j({"available": false})j";
    // The step is cancelled while its download runs; the download then fails, and the step reports
    // the cancellation, not the download's failure.
    std::thread stop([&] {
        abandoned.downloading.wait(false);
        abandoned.cancelled = true;
        abandoned.cancelled.notify_all();
    });
    const std::string got = failure([&] { later.ensure(); });
    // Frees the other thread should the step have ended before its download began.
    abandoned.downloading = true;
    abandoned.downloading.notify_all();
    stop.join();
    EXPECT_TRUE(got == "CANCELLED") << got;
}

TEST(PdvWorkflowInputsTest, InstalledListFeedsTheRun)
{
    Firm firm;
    // This program answers with the length of the array it gets; the 2 expected further down
    // matches the two rows of kList.
    firm.programs->files.insert(s("PDV_EPCN.CMD"), s("PARAM aRows\nRETURN Len(aRows)\n"));
    firm.programs->files.insert(s("T_TCSV.CMD"), s("RETURN RunCMD('PDV_TCSV')\n"));
    PdvWorkflowRuntime run(firm.setup());
    run.initialize();
    EXPECT_EQ(run.inputDigest(), s("none"));
    const ZuvJsonMap list = json(kList);
    run.inputRows(list.find(s("rows"))->list());
    // The digest is the hex SHA-256 of the saved file's bytes, so it changes with the installed
    // rows; before an install it reads "none".
    EXPECT_EQ(run.inputDigest(),
              QString::fromLatin1(QCryptographicHash::hash(run.files().bytes(s("/pdv/PDV_period_CSV.VAR")).value(),
                                                           QCryptographicHash::Sha256)
                                      .toHex()));
    EXPECT_EQ(run.command(s("T_TCSV.CMD")), ZuvValue(2));
    const ZuvArray saved = run.files().load(s("/pdv/PDV_period_CSV.VAR"));
    EXPECT_EQ(saved->items[0], ZuvValue(s("SEF")));
    // C++ indexes count from 0: the second saved item holds the rows, and the second cell of its
    // first row is the amount of F-1, still a text.
    EXPECT_EQ(saved->items[1].array()->items[0].array()->items[1], ZuvValue(s("1200.00")));
}

} // namespace
