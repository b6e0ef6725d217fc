// The e-dispatch register: the replica download of 50,000 rows from a running zuv_server into
// LocalDb, and a filtered load of the four boxes over 100,000 stored rows.

#include "app/local_db/local_db.h"
#include "app/session/app_session.h"
#include "bench/bench_memory.h"
#include "bench/zeva/zeva_bench_support.h"
#include "bench/server/zuv_server_bench_support.h"
#include "bench/zuv_bench_main.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "zeva/zeva_edit_dialog.h"
#include "zeva/zeva_repository.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <string>

using namespace zuv;

namespace {

// Times three e-dispatch paths over one shared Fixture: a live server, a temporary local profile
// and a logged-in session. The first benchmark pulls the server's rows through ZevaRepository into
// LocalDb, the second swaps the contents of zeva_cache for its own rows and queries them, and the
// third needs just the session to turn files into an editor payload. Setup stays outside the timed
// loops, while futures are waited for inside them, so a figure covers finished work. Firm 00123
// and year 2026 must agree between the server's file, the session and the inserted rows.
constexpr int kServerRows = 50000;
constexpr int kLocalRows = 100000;

using bench::peakRssKb;

using bench::zeva::baseSql;

// Row i takes box i % 4 and status i % 8, which ties the two together: a box meets two of the
// eight statuses. IO, for example, gets rows 0, 4, 8, 12 and with them statuses 1 and 5.
const char* const kBoxes[] = {"IO", "UO", "IP", "UP"};
const char* const kStatuses[] = {"1", "2", "3", "4", "5", "6", "7", "8"};

struct Fixture
{
    Fixture()
    {
        // Must come before the first use of LocalDb here, so that the local data goes to the
        // temporary folder.
        qputenv("LOCALAPPDATA", local.path().toUtf8());
        server = std::make_unique<test::ZuvServerProcess>();
        {
            // The server's register grows to 50,000 documents.
            sql::Database db(server->dataDir() + QStringLiteral("/firms/00123/2026.db"));
            // One transaction around all the inserts spares SQLite a commit per row. The enclosing
            // block ends the statement, the transaction and the connection before the login below.
            sql::Transaction tx(db);
            sql::Statement insert(db, QStringLiteral("INSERT INTO zeva(auto, eserv, box, ei, o_id, p_id, o_brdok, naziv, pib, dt_izd,"
                                                     " dt_sot, o_stat, p_stat, sifoj, dt_last, dtime) "
                                                     "VALUES(?,'D',?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
            for (int i = 0; i < kServerRows; ++i) {
                const QString box = QString::fromLatin1(kBoxes[i % 4]);
                // The day stops at 28 so that every month, February included, gets a valid date:
                // row 13 gives 2026-02-14.
                const QString day = QStringLiteral("2026-%1-%2 10:00:00").arg(i % 12 + 1, 2, 10, QChar(u'0')).arg(i % 28 + 1, 2, 10, QChar(u'0'));
                // Bound by position to the 15 placeholders; eserv is fixed in the SQL. Row 14 is
                // box IP, so it has p_id P-14; 14 % 7 is 0, so ei is I; the number is
                // 01/00014-2026, the pib 100000014 and the statuses 7 and 2.
                insert.bindAll({QString::number(1000 + i), box, i % 7 ? "E" : "I", QStringLiteral("B-%1").arg(i),
                                box.endsWith(u'P') ? QStringLiteral("P-%1").arg(i) : QString(), QStringLiteral("01/%1-2026").arg(i, 5, 10, QChar(u'0')),
                                QStringLiteral("Partner %1 d.o.o.").arg(i % 900), QStringLiteral("1%1").arg(i % 900, 8, 10, QChar(u'0')), day, day,
                                QString::fromLatin1(kStatuses[i % 8]), QString::fromLatin1(kStatuses[(i + 3) % 8]),
                                i % 3 ? QStringLiteral("1") : QString(), day, day});
                insert.exec();
            }
            tx.commit();
        }
        session.userId = QStringLiteral("10001");
        session.operId = QStringLiteral("00");
        session.token = bench::demoLogin(*server);
        session.workServerUrl = server->url();
        session.masterServerUrl = server->url();
        session.storedFirmId = QStringLiteral("00123");
        session.posGod = QStringLiteral("2026");
        session.hasYearDatabase = true;
        session.operApl = QStringLiteral("RFKZrfeox");
        // The table definitions are handed over before initForSession, and the wait keeps a
        // benchmark from starting on a half-prepared database.
        LocalDb::instance().rememberServerSchema(session.firmId(), baseSql());
        LocalDb::instance().initForSession(session).waitForFinished();
    }
    // Declared first and so destroyed last: the server process object goes before this folder is
    // removed.
    QTemporaryDir local;
    std::unique_ptr<test::ZuvServerProcess> server;
    AppSession session;
};

// Built by whichever benchmark asks first, so even a filtered run of one benchmark pays for the
// server and its 50,000 rows, outside the timing.
Fixture& fixture()
{
    return bench::benchFixture<Fixture>();
}

void BM_ReplicaDownload50k(benchmark::State& state)
{
    Fixture& f = fixture();
    ZevaRepository repo(f.session);
    repo.setEserv(QStringLiteral("D"));
    ZevaSyncResult r;
    for (auto _ : state) {
        // result() blocks until the sync is done. Nothing empties the replica between iterations,
        // so the second and third start from what the first left.
        r = repo.syncFromServer().result();
        benchmark::DoNotOptimize(r.localCount);
    }
    state.counters["rows"] = r.received;
    state.counters["peak_rss_mb"] = double(peakRssKb()) / 1024.0;
}
BENCHMARK(BM_ReplicaDownload50k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The replica holds 100,000 rows; the four boxes load with a status, a type and a party filter.
void BM_FilteredFourBoxes100k(benchmark::State& state)
{
    Fixture& f = fixture();
    LocalDb::instance()
        .run([](sql::Database& db) {
            sql::Transaction tx(db);
            // Rows left by the download benchmark would otherwise add to the 100,000.
            db.execute(QStringLiteral("DELETE FROM zeva_cache"));
            sql::Statement insert(db, QStringLiteral("INSERT INTO zeva_cache(firm_id, pos_god, auto, box, ei, broj, partner, pib,"
                                                     " datum_izdavanja, status_text, sifoj, dt_last, dtime, raw_json) "
                                                     "VALUES('00123','2026',?,?,?,?,?,?,?,?,?,?,?,?)"));
            // Indexed by i % 8, in step with o_stat in raw_json: row 1 has Uspešno and o_stat 2.
            // The letters outside Latin-1 are why fromUtf8 reads them.
            static const char* const texts[] = {"Poslato", "Uspešno", "Prihvaćeno", "Primljeno", "Otkazano", "Odbijeno", "Isporučeno", "Realizovano"};
            for (int i = 0; i < kLocalRows; ++i) {
                const QString box = QString::fromLatin1(kBoxes[i % 4]);
                const QString partner = QStringLiteral("Partner %1 d.o.o.").arg(i % 900);
                const QString status = QString::fromUtf8(texts[i % 8]);
                const QJsonObject raw{{"auto", i}, {"eserv", "D"}, {"box", box}, {"ei", "E"}, {"o_id", QStringLiteral("B-%1").arg(i)},
                                      {"p_id", ""}, {"o_brdok", QStringLiteral("01/%1-2026").arg(i)}, {"naziv", partner},
                                      {"o_stat", QString::number(i % 8 + 1)}, {"dt_izd", "2026-05-05 10:00:00"}};
                insert.bindAll({QString::number(i), box, i % 7 ? "E" : "I", QStringLiteral("01/%1-2026").arg(i), partner,
                                QStringLiteral("1%1").arg(i % 900, 8, 10, QChar(u'0')), QStringLiteral("05.05.2026 10:00"), status,
                                i % 3 ? QStringLiteral("1") : QString(), QStringLiteral("20260505100000"), QStringLiteral("2026-05-05 10:00:00"),
                                QString::fromUtf8(QJsonDocument(raw).toJson(QJsonDocument::Compact))});
                insert.exec();
            }
            tx.commit();
            return 0;
        })
        .waitForFinished();
    ZevaRepository repo(f.session);
    repo.setEserv(QStringLiteral("D"));
    qsizetype shown = 0;
    for (auto _ : state) {
        // Reset each time, so that rows_shown is the count of one load and not the sum of ten.
        shown = 0;
        // As the window loads them: the four boxes at once.
        QList<QFuture<QList<ZevaRow>>> boxes;
        for (const char* box : kBoxes) {
            ZevaListQuery q;
            q.box = QString::fromLatin1(box);
            q.ei = QStringLiteral("E");
            // These texts belong to rows with i % 8 equal to 1 or 2, which lie in boxes UO and IP;
            // the IO and UP rows carry other statuses.
            q.statuses = {QStringLiteral("Uspešno"), QStringLiteral("Prihvaćeno")};
            // Stored names begin with a capital P, so a match depends on a comparison that ignores
            // case. Taken as a prefix it covers 1, 10 to 19 and 100 to 199, 111 of the 900 names.
            q.partner = QStringLiteral("partner 1");
            boxes.append(repo.loadLocalRows(q));
        }
        // Waiting starts after all four loads have been requested; calling result() in the loop
        // above would run them one after another.
        for (auto& b : boxes)
            shown += b.result().size();
        benchmark::DoNotOptimize(shown);
    }
    state.counters["rows_shown"] = double(shown);
}
BENCHMARK(BM_FilteredFourBoxes100k)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

// A note with five attachments of 5 MB each: reading them and building the payload the server gets.
void BM_PayloadWithFiveAttachments(benchmark::State& state)
{
    Fixture& f = fixture();
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < 5; ++i) {
        QFile file(dir.filePath(QStringLiteral("prilog%1.pdf").arg(i)));
        file.open(QIODevice::WriteOnly);
        QByteArray content("%PDF-1.4\n");
        // The size is read before the append, while content holds just the 9 header bytes, so each
        // file is exactly 5,242,880 bytes long.
        content.append(QByteArray(5 * 1024 * 1024 - content.size(), char('a' + i)));
        file.write(content);
        paths.append(file.fileName());
    }
    qsizetype bytes = 0;
    for (auto _ : state) {
        // A new editor per iteration; a reused one would be given the same five files again on
        // every pass.
        ZevaEditor editor(f.session, {});
        for (const QString& p : paths)
            editor.addAttachment(p);
        const QByteArray body = QJsonDocument(editor.payload()).toJson(QJsonDocument::Compact);
        bytes = body.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["payload_mb"] = double(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_PayloadWithFiveAttachments)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace
