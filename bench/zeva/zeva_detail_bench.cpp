// The detail of one e-dispatch document: opening a note of 2,000 goods rows from its offline
// copy (the copy parsed, the tabs and the goods grid filled), and the status history of one
// document over a local replica of 100,000 rows.

#include "app/local_db/local_db.h"
#include "app/session/app_session.h"
#include "bench/zeva/zeva_bench_support.h"
#include "bench/zuv_bench_main.h"
#include "platform/sql/sqlite_db.h"
#include "zeva/detail/zeva_detail_files.h"
#include "zeva/zeva_detail_dialog.h"

#include <benchmark/benchmark.h>

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTableView>
#include <QTemporaryDir>

using namespace zuv;

namespace {

// Times the detail dialog and the status history without a server, from data the benchmarks
// prepare themselves. The first writes an offline copy to disk, then repeatedly opens a dialog and
// drives the Qt event loop until its goods grid is full. The second fills zeva_cache and asks for
// the history of one document in it. Both rely on the Fixture for the temporary folder, the
// session and an initialised LocalDb.
constexpr int kGoodsRows = 2000;
constexpr int kReplicaRows = 100000;

using bench::zeva::baseSql;

struct Fixture
{
    Fixture()
    {
        // Set before LocalDb is first used, so that its files land in the temporary folder.
        qputenv("LOCALAPPDATA", local.path().toUtf8());
        session.userId = QStringLiteral("10001");
        session.operId = QStringLiteral("00");
        session.token = QStringLiteral("t");
        // Nothing answers here: the dialog shows its offline copy and its load fails later.
        session.workServerUrl = QStringLiteral("http://127.0.0.1:1");
        session.storedFirmId = QStringLiteral("00123");
        session.posGod = QStringLiteral("2026");
        session.hasYearDatabase = true;
        // The offline copies live under the temporary folder too, and this same path goes into the
        // identity the copy is written with.
        session.zevaXmlDir = local.filePath(QStringLiteral("xml"));
        LocalDb::instance().rememberServerSchema(session.firmId(), baseSql());
        // Blocks until the local database is ready, since both benchmarks go on to use it at once.
        LocalDb::instance().initForSession(session).waitForFinished();
    }
    QTemporaryDir local;
    AppSession session;
};

Fixture& fixture()
{
    return bench::benchFixture<Fixture>();
}

// Firm and year repeat the session's values; a change to one needs the same change in the other.
ZevaDetailParams params(const QString& id, const QString& box)
{
    return {QStringLiteral("http://127.0.0.1:1"), QStringLiteral("00123"), QStringLiteral("2026"), QStringLiteral("7"), id, box,
            QStringLiteral("D"), QStringLiteral("2"), QStringLiteral("Uspešno")};
}

void BM_DetailOf2000GoodsFromTheOfflineCopy(benchmark::State& state)
{
    Fixture& f = fixture();
    const ZevaDetailParams p = params(QStringLiteral("D-IO-2026-009999"), QStringLiteral("IO"));
    QVariantList goods;
    // Row numbers start at 1 and quantities cycle from 1 to 40: i = 45 gives rbr 46, kolicina 6
    // and barkod 8600000000045.
    for (int i = 0; i < kGoodsRows; ++i)
        goods.append(QVariantMap{{"rbr", i + 1},
                                 {"sifra", QStringLiteral("ART-%1").arg(i)},
                                 {"naziv", QStringLiteral("Artikal broj %1, pakovanje 12 x 500 g").arg(i)},
                                 {"jm", "kom"},
                                 {"kolicina", QString::number(i % 40 + 1)},
                                 {"barkod", QStringLiteral("860%1").arg(i, 10, 10, QChar(u'0'))}});
    const QVariantMap reply{{"ok", true},
                            {"box", "IO"},
                            {"zeva", QVariantMap{{"ESERV", "D"}, {"auto", "7"}, {"o_id", p.id}, {"o_brdok", "01/09999-2026"}, {"o_stat", "2"}}},
                            {"osnovno", QVariantMap{{"broj_dokumenta", "01/09999-2026"}, {"datum_izdavanja", "2026-05-05 10:00:00"}}},
                            {"posiljalac", QVariantMap{{"naziv", "Demo Trgovina d.o.o."}}},
                            {"primalac", QVariantMap{{"naziv", "Kupac d.o.o."}, {"adresa", "Nemanjina 4-6"}}},
                            {"roba", goods}};
    // Built from the same session and p that the dialog receives, so that the copy is filed under
    // the document being opened. A field that differed could leave the dialog without its copy and
    // the wait below running to its limit.
    const ZevaDetailIdentity who{f.session.zevaXmlDir, f.session.userId, p.firmId, p.posGod, p.eserv, p.box, p.id, p.autoNo};
    // Written once, before the timed loop: the iterations measure opening the copy, not saving it.
    zevaDetailFiles::writeDetailCache(who, reply);
    int rows = 0;
    for (auto _ : state) {
        auto dialog = std::make_unique<ZevaXmlDetailDialog>(f.session, p);
        // The copy shows once the local warehouse list has come, as the user sees it.
        const auto shownRows = [&dialog] {
            // The view or its model may not exist yet while the dialog is loading; that counts as
            // 0 rows and the wait goes on.
            const QAbstractItemModel* model = dialog->goodsView() ? dialog->goodsView()->model() : nullptr;
            return model ? model->rowCount() : 0;
        };
        QElapsedTimer waited;
        // The 30-second limit turns a copy that never shows into a reported error instead of an
        // endless loop.
        waited.start();
        while (shownRows() < kGoodsRows && waited.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        rows = shownRows();
        // The loop above ends on either condition, so the row count decides whether it was success
        // or timeout.
        if (rows < kGoodsRows) {
            // The library requires leaving the loop after this call. FailureWatch in the shared
            // main then makes the program exit non-zero.
            state.SkipWithError("the offline copy did not show");
            break;
        }
        // Closing the dialog is kept out of the figure. Events still queued after it are handled
        // here as well, so that they don't fall into the next iteration's time.
        state.PauseTiming();
        dialog.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["goods_rows"] = rows;
}
BENCHMARK(BM_DetailOf2000GoodsFromTheOfflineCopy)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

// 100,000 replica rows; the document has a receipt advice linked to it.
void BM_StatusHistoryOver100kReplica(benchmark::State& state)
{
    // Called for its effect alone: it makes sure LocalDb is initialised for the firm and year used
    // below.
    fixture();
    LocalDb::instance()
        .run([](sql::Database& db) {
            sql::Transaction tx(db);
            // Keeps the table at 100,000 rows if the function runs again in the same process, as
            // with repetitions.
            db.execute(QStringLiteral("DELETE FROM zeva_cache"));
            sql::Statement insert(db, QStringLiteral("INSERT INTO zeva_cache(firm_id, pos_god, auto, box, ei, broj, sef_id, status_raw,"
                                                     " dt_last, dtime, raw_json) VALUES('00123','2026',?,?,'E',?,?,?,?,?,?)"));
            static const char* const boxes[] = {"IO", "UO", "IP", "UP"};
            for (int i = 0; i < kReplicaRows; ++i) {
                const QString box = QString::fromLatin1(boxes[i % 4]);
                const bool receipt = box.endsWith(u'P');
                // A receipt advice answers the note just before it.
                const int note = receipt ? i - 1 : i;
                const QString dtime = QStringLiteral("2026-%1-%2 10:%3:00")
                                          .arg(i % 12 + 1, 2, 10, QChar(u'0'))
                                          .arg(i % 28 + 1, 2, 10, QChar(u'0'))
                                          .arg(i % 60, 2, 10, QChar(u'0'));
                // For a receipt, the link to its note is held in this JSON alone: row 50002 has
                // sef_id P-50002 and broj 01/50002-2026 in its columns, but o_id D-50001 and
                // o_brdok 01/50001-2026 in here.
                QJsonObject raw{{"auto", i}, {"eserv", "D"}, {"box", box}, {"o_id", QStringLiteral("D-%1").arg(note)},
                                {"o_brdok", QStringLiteral("01/%1-2026").arg(note)}, {"o_stat", QString::number(i % 8 + 1)},
                                {"tip", receipt ? "ReceiptAdvice.ReceiptAdviceCreated" : "DespatchAdvice.DespatchAdviceCreated"},
                                {"dtime", dtime}};
                if (receipt) {
                    raw.insert(QStringLiteral("p_id"), QStringLiteral("P-%1").arg(i));
                    raw.insert(QStringLiteral("p_brdok"), QStringLiteral("PR-%1").arg(i));
                }
                insert.bindAll({QString::number(i), box, QStringLiteral("01/%1-2026").arg(i),
                                receipt ? QStringLiteral("P-%1").arg(i) : QStringLiteral("D-%1").arg(i), QString::number(i % 8 + 1),
                                QStringLiteral("20260505100000"), dtime, QString::fromUtf8(QJsonDocument(raw).toJson(QJsonDocument::Compact))});
                insert.exec();
            }
            tx.commit();
            return 0;
        })
        .waitForFinished();
    // Two replica rows carry o_id D-50001: the note in row 50001 and the receipt in row 50002. The
    // o_stat of 2 agrees with row 50001, as 50001 % 8 + 1 is 2.
    const QVariantMap detail{{"box", "IO"}, {"zeva", QVariantMap{{"o_id", "D-50001"}, {"o_brdok", "01/50001-2026"}, {"o_stat", "2"}}}};
    qsizetype lines = 0;
    for (auto _ : state) {
        // Firm and year must equal the constants in the INSERT above. result() waits for the
        // history, so the whole lookup is timed.
        const QList<ZevaLocalStatus> history = loadZevaLocalStatusHistory(detail, QStringLiteral("00123"), QStringLiteral("2026"),
                                                                          QStringLiteral("D-50001"), false, QStringLiteral("2"))
                                                   .result();
        lines = history.size();
        benchmark::DoNotOptimize(lines);
    }
    // Shows how many entries the last lookup returned, a quick check that the time was not spent
    // on finding nothing.
    state.counters["lines"] = double(lines);
}
// Wall time is reported because the lookup returns a future, and work done on another thread would
// be absent from this thread's CPU time.
BENCHMARK(BM_StatusHistoryOver100kReplica)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace
