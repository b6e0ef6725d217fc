/*
 * Checks the posting worker with real runs over a small set of tables, and the dictionary cache
 * with hand-written snapshots. The worker tests cover progress and result, the run's own failure,
 * and cancelling both before and during a run. The cache tests follow rows from decoding, through
 * the list of tables offered to the server, to the merge with its reply.
 */
#include "goods/posting/posting_dictionary_cache.h"
#include "goods/posting/posting_test_support.h"
#include "goods/posting/rob_kontiranje_worker.h"
#include "testing/zuv_wait.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::posting_test;

namespace {

// One receipt of two items and its posting relation.
const char* const kRun = R"({
  "UNOS": [{"VNAL": "10", "NALOG": "00001", "VRSTA": "U", "SIFOJ": "01", "BROJ": "1", "STATUS": "*",
            "DATUM": {"$date": "2024-05-10"}, "SIFPP": "P001 "},
           {"NALOG": "00001", "VRSTA": "U", "SIFOJ": "01", "BROJ": "2", "STATUS": "*",
            "DATUM": {"$date": "2024-05-10"}, "SIFPP": "P001 "}],
  "UNOS_S": [{"VRSTA": "U", "SIFOJ": "01", "BROJ": "1", "RBR": 1, "KOLICINA": 1, "CENA": 10},
             {"VRSTA": "U", "SIFOJ": "01", "BROJ": "2", "RBR": 1, "KOLICINA": 1, "CENA": 5}],
  "S_MAG_D": [{"TIP": "F", "SIFRA": "01U", "RBR": 1},
              {"TIP": "G", "SIFRA": "01U  1", "RBR": 1, "TEL": "1", "POREZ": 1, "FAX": "D", "ADRESA": "CENA"},
              {"TIP": "G", "SIFRA": "01U  1", "RBR": 2, "TEL": "1", "POREZ": 1, "FAX": "P", "ADRESA": "CENA"},
              {"TIP": "K", "SIFRA": "01", "RBR": 1, "KONTO_K": "1320"}],
  "S_KP": [{"SIFRA": "1320", "FAX": "1"}],
  "R_VNAL": [{"VNAL": "10", "VNAL_GLK": "20"}],
  "R_NALOG": [{"VNAL": "10", "NALOG": "00001"}]})";

// Waits for the task; its failure is thrown here (a failing task would leave waitFor waiting).
template <typename T>
T await(QCoro::Task<T> task)
{
    return ZUV_WAIT(task);
}

} // namespace

TEST(RobKontiranjeWorker, RunsThePostingAwayFromTheCallerWithProgress)
{
    RobKontiranjeWorker worker;
    QStringList progress;
    // The order kind passed here, "99", differs from the "10" in the tables, so the progress lines
    // show which of the two was used.
    const PostingPreparation p = await(worker.prepare(
        tables(kRun), false,
        [&](const PostingProgress& s) {
            progress << QStringLiteral("%1/%2 %3 %4 %5").arg(s.current).arg(s.total).arg(s.vnal, s.nalog, s.text);
        },
        {}, "99"));
    EXPECT_TRUE(p.result.errors.isEmpty()) << p.result.errors.join("\n").toStdString();
    // Two documents of one item each, posted by the two "G" rows (FAX "D" and "P"), make 2 x 2 = 4
    // entries.
    EXPECT_EQ(p.result.entries.size(), 4u);
    EXPECT_TRUE(p.showEntries);
    // The second document has no VNAL of its own: the dialog's order kind stands in.
    EXPECT_EQ(progress, QStringList({"0/2 10 00001 U 01/1", "1/2 99 00001 U 01/2", "2/2 99 00001 Priprema završena"}));

    // The started mark is not taken back when a run ends, so even a finished worker refuses. The
    // refusal comes through the task, as prepare() is a coroutine.
    EXPECT_EQ(errorOf([&] { await(worker.prepare(tables(kRun), false, {}, {}, "10")); }), "Priprema je već pokrenuta.");
}

TEST(RobKontiranjeWorker, TheRunsOwnFailureReachesTheCaller)
{
    QJsonObject t = tables(kRun);
    // Without this table order kind "10" has no counterpart. The error is raised on the run's
    // thread, and its text must arrive unchanged on this one.
    t.remove("R_VNAL");
    RobKontiranjeWorker worker;
    EXPECT_EQ(errorOf([&] { await(worker.prepare(t, false, {}, {}, "10")); }),
              "Vrsta robnog naloga nema definisanu vrstu u GLK.");
}

TEST(RobKontiranjeWorker, CancellingEndsTheWaitAtOnce)
{
    {
        RobKontiranjeWorker worker;
        // Cancelled before the start: prepare() throws before it creates a thread.
        worker.cancel();
        EXPECT_THROW(await(worker.prepare(tables(kRun), false, {}, {}, "10")), ZuvCancelled);
    }
    {
        // A program that never ends: only the cancellation ends the wait.
        QHash<QString, QString> sources{{"APL/R_KONTN.CMD", "DO WHILE .T.\nENDDO\n"}};
        QJsonObject t = tables(kRun);
        RobKontiranjeWorker worker;
        bool cancelledFromProgress = false;
        // The task is kept and not awaited at once, so that it can be moved into the check below;
        // the worker must outlive it.
        auto task = worker.prepare(
            t, false,
            [&](const PostingProgress&) {
                // Progress is delivered on this thread, so a plain bool needs no lock.
                cancelledFromProgress = true;
                worker.cancel();
            },
            sources, "10");
        EXPECT_THROW(await(std::move(task)), ZuvCancelled);
        EXPECT_TRUE(cancelledFromProgress);
        // The flag stays set after the wait has ended.
        EXPECT_TRUE(worker.cancelled());
    }
}

TEST(PostingDictionaryCache, DecodesTheSnapshotOnceAndMergesWhatTheServerAccepted)
{
    PostingDictionaryCache::Snapshot snapshot;
    // Table and column names go in as lower case and are expected back in upper case.
    snapshot["s_kp"] = {{{"raw_json", R"({"sifra": "1320", "datum": "2024-01-05", "dt": null, "od": ""})"}}};
    // Quoted names of macros and programs count, in single or double quotes. A quoted name with a
    // path ('a/b.MAC') and an unquoted one (R_X.MAC) do not, and the repeat in the second row is
    // listed once.
    snapshot["s_mag_d"] = {{{"raw_json", R"j({"naziv": "GETMACRO('R_VRDOK.MAC')", "adresa": "x(\"kn_a.cmd\") + 'a/b.MAC' + R_X.MAC"})j"}},
                           {{"raw_json", R"({"naziv": "\"R_VRDOK.MAC\""})"}}};
    // The second row is valid JSON but an array, not an object, which is enough to make the whole
    // table unreadable.
    snapshot["s_pp"] = {{{"raw_json", R"({"sifra": "1"})"}}, {{"raw_json", "[1]"}}};
    snapshot["s_roba_pp"] = {{{"raw_json", R"({"sifra": "1"})"}}};
    snapshot["other"] = {{{"raw_json", R"({"sifra": "1"})"}}};
    const PostingDictionaryCache cache
        = PostingDictionaryCache::decode(snapshot, {{"s_kp", {"DATUM", "DT", "OD"}}});

    // S_ROBA_PP is decoded and can be merged, as shown below, yet it is not among the tables
    // offered.
    EXPECT_EQ(cache.localPostingTables(), QStringList({"S_KP", "S_MAG_D"}));
    EXPECT_EQ(cache.macroDependencies(), QStringList({"R_VRDOK.MAC", "kn_a.cmd"}));
    const QJsonObject kp = cache.tables()["S_KP"][0].toObject();
    // A date column becomes an object with "$date", the form the tables of a run use; null stays
    // null.
    EXPECT_EQ(kp["DATUM"].toObject()["$date"].toString(), "2024-01-05");
    EXPECT_TRUE(kp["DT"].isNull());
    EXPECT_EQ(kp["OD"], QJsonValue("")); // a blank date is no date, never "Neispravan datum"
    EXPECT_FALSE(cache.tables().contains("S_PP")); // one unreadable row leaves out the table
    EXPECT_TRUE(cache.tables().contains("S_ROBA_PP"));

    // The reply's own S_KP is the number 1: the merged array shows that for an accepted table the
    // cached rows win. UNOS, which is not named as local, passes through from the reply.
    const QJsonObject merged = cache.merge(QJsonObject{{"tables", QJsonObject{{"UNOS", QJsonArray{}}, {"S_KP", 1}}},
                                                       {"local_tables", QJsonArray{"S_KP", "S_ROBA_PP"}}});
    EXPECT_EQ(merged["S_KP"].toArray().size(), 1);
    EXPECT_TRUE(merged.contains("UNOS"));
    EXPECT_TRUE(merged.contains("S_ROBA_PP"));
    // An accepted table that the cache does not hold is an error, so a run never starts with its
    // rows silently missing.
    EXPECT_EQ(errorOf([&] { PostingDictionaryCache().merge(QJsonObject{{"local_tables", QJsonArray{"S_KP"}}}); }),
              "Nedostaje potvrđeni keš S_KP. Ponovite pripremu.");
}

// The tariffs' dates and rate items are kept on the server only: a workstation's copy of the
// tariff rows lacks them, so it never offers the tariffs and the server's go to the run.
TEST(PostingDictionaryCache, LeavesTheTariffsToTheServer)
{
    PostingDictionaryCache::Snapshot snapshot;
    snapshot["s_tbr"] = {{{"raw_json", R"({"sifra": "1", "tip": " ", "konto_i1": "4700", "datum": "2025-01-01"})"}}};
    snapshot["s_ss"] = {{{"raw_json", R"({"sifra": "1", "tip": "*", "datum": "2025-01-01"})"}}};
    // Both tables are readable and have their date columns named, so S_TBR is missing from the
    // list because of its name, not its content.
    const PostingDictionaryCache cache = PostingDictionaryCache::decode(snapshot, {{"s_tbr", {"DATUM"}}, {"s_ss", {"DATUM"}}});
    EXPECT_EQ(cache.localPostingTables(), QStringList({"S_SS"}));
    const QJsonArray server{QJsonObject{{"TIP", "*"}, {"SIFRA", "1"}, {"DATUM", QJsonObject{{"$date", "2026-07-01"}}}}};
    const QJsonObject merged = cache.merge(QJsonObject{{"tables", QJsonObject{{"S_TBR", server}}}, {"local_tables", QJsonArray{"S_SS"}}});
    // The server's rows come through unchanged, although the snapshot had a row for the same
    // tariff.
    EXPECT_EQ(merged["S_TBR"].toArray(), server);
}
