// The finance window's waits, against the real zuv_server on loopback: an item saved into an
// order of 5,000 items and the order read again silently into the window's grid, one page of that
// grid painted, the open items of an account and partner with 10,000 documents positioned on a
// typed number and searched by one key, and the server's preview of closing class 6 over 200,000
// items; the finance reports over that year: the trial balance with class totals and subtotals,
// a card of 50,000 postings read from the server, its running balances, and the card as XLSX and
// as PDF.

#include "finance/finansijsko_app.h"
#include "finance/fin_item_rules.h"
#include "finance/fin_open_items_dialog.h"
#include "finance/orders/fin_nalozi_api.h"
#include "finance/orders/fin_periodic_api.h"
#include "finance/report_output/fin_report_output.h"
#include "finance/reports/api/fin_api.h"

#include "../server/zuv_server_bench_support.h"
#include "bench/bench_memory.h"
#include "bench/zuv_bench_main.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_session_test_support.h"
#include "ui/desktop/zuv_posting_refresh.h"
#include "app/desktop/zuv_native_preview.h"
#include "ui/table/zuv_table.h"
#include "finance/finansijsko_services.h"
#include "ui/desktop/zuv_services.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <functional>
#include <optional>
#include <stdexcept>

using namespace zuv;

namespace {

constexpr int kOrderItems = 5000;
constexpr int kOpenDocuments = 10000;
constexpr int kClassItems = 200000;
constexpr int kCardItems = 50000;
const QString kKind = QStringLiteral("70");
const QString kBigOrder = QStringLiteral("90");
const QString kEmptyOrder = QStringLiteral("99");
// The partner of the open documents: none of the demo's documents are his.
const QString kPartner = QStringLiteral("  300");

// Runs the event loop until the condition holds (at most ten seconds).
bool waitFor(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// Runs a call to its end on the event loop, which the window's own loads share; its failure is
// rethrown.
template<typename T>
T wait(std::function<QCoro::Task<T>()> call)
{
    std::optional<T> value;
    std::exception_ptr failure;
    bool done = false;
    // The lambda stays while its coroutine runs: the frame reaches the captures through it.
    const auto body = [&]() -> QCoro::Task<void> {
        try {
            auto task = call();
            value = co_await task;
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    };
    auto running = body();
    waitFor([&done] { return done; });
    if (failure)
        std::rethrow_exception(failure);
    if (!value)
        throw std::runtime_error("the call did not end in ten seconds");
    return std::move(*value);
}

void waitVoid(std::function<QCoro::Task<void>()> call)
{
    bool done = false;
    const auto body = [&]() -> QCoro::Task<void> {
        auto task = call();
        co_await task;
        done = true;
    };
    auto running = body();
    waitFor([&done] { return done; });
    if (!done)
        throw std::runtime_error("the call did not end in ten seconds");
}

// One server for the program: the demo firm with an order of 5,000 items, 10,000 open invoices
// of one customer and 200,000 class 6 items in the year, and an empty order to close them into.
struct Server
{
    Server()
    {
        if (!server.isRunning())
            return;
        token = bench::demoLogin(server);
        session = test::demoAppSession(server, token);
        sql::Database db(QDir(server.dataDir()).filePath(QStringLiteral("firms/00123/2026.db")));
        sql::Transaction tx(db);
        auto header = [&db](const QString& nalog, const QString& opis) {
            const qint64 next = db.scalar(QStringLiteral("SELECT COALESCE(MAX(CAST(auto AS INTEGER)), 0) + 1 FROM f_nalog")).toLongLong();
            db.execute(QStringLiteral("INSERT INTO f_nalog(auto, vnal, brnal, nalog, datum, opis, status, has_items, _rev) "
                                      "VALUES(?,?,?,?,'2026-12-31',?,'','T',1)"),
                       {QString::number(next), kKind, nalog, nalog.rightJustified(5, u' '), opis});
        };
        header(kBigOrder, QStringLiteral("Veliki nalog"));
        header(QStringLiteral("91"), QStringLiteral("Otvorene stavke"));
        header(QStringLiteral("92"), QStringLiteral("Prihodi"));
        header(kEmptyOrder, QStringLiteral("Zatvaranje klase 6"));
        header(QStringLiteral("93"), QStringLiteral("Izvodi"));
        sql::Statement line(db, QStringLiteral("INSERT INTO fin_glk(priprema, vnal, nalog, rbr, konto, sifoj, subanal, brdok, vk, datum, datval, "
                                               "dug, pot, status) VALUES('bench', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '')"));
        for (int i = 1; i <= kOrderItems; ++i) {
            const bool debit = i % 2;
            line.bindAll({kKind, kBigOrder, i, debit ? QStringLiteral("2040") : QStringLiteral("6040"), debit ? QString() : QStringLiteral("   1"),
                          debit ? QStringLiteral("%1").arg(50 + i % 250, 5) : QString(), QStringLiteral("IF-%1/26").arg((i + 1) / 2),
                          QStringLiteral("Faktura %1").arg((i + 1) / 2), QStringLiteral("2026-11-30"), QStringLiteral("2026-12-15"),
                          debit ? QStringLiteral("1200.00") : QStringLiteral("0.00"), debit ? QStringLiteral("0.00") : QStringLiteral("1200.00")});
            line.exec();
        }
        for (int i = 1; i <= kOpenDocuments; ++i) {
            line.bindAll({kKind, QStringLiteral("91"), i, QStringLiteral("2040"), QString(), kPartner, QStringLiteral("UR-%1/26").arg(i),
                          QString(), QStringLiteral("2026-%1-%2").arg(i % 12 + 1, 2, 10, QChar(u'0')).arg(i % 28 + 1, 2, 10, QChar(u'0')),
                          QString(), QStringLiteral("%1.%2").arg(100 + i).arg(i % 100, 2, 10, QChar(u'0')), QStringLiteral("0.00")});
            line.exec();
        }
        for (int i = 1; i <= kClassItems; ++i) {
            line.bindAll({kKind, QStringLiteral("92"), i, i % 3 ? QStringLiteral("6040") : QStringLiteral("6120"),
                          i % 2 ? QStringLiteral("   1") : QStringLiteral("   2"), QString(), QStringLiteral("P-%1").arg(i), QString(),
                          QStringLiteral("2026-06-30"), QString(), QStringLiteral("0.00"), QStringLiteral("%1.%2").arg(i % 5000).arg(i % 100, 2, 10, QChar(u'0'))});
            line.exec();
        }
        for (int i = 1; i <= kCardItems; ++i) {
            line.bindAll({kKind, QStringLiteral("93"), i, QStringLiteral("2410"), QString(), QString(), QStringLiteral("IZ-%1").arg(i % 700),
                          QStringLiteral("Izvod %1").arg(i % 700),
                          QStringLiteral("2026-%1-%2").arg(i % 12 + 1, 2, 10, QChar(u'0')).arg(i % 28 + 1, 2, 10, QChar(u'0')), QString(),
                          i % 2 ? QStringLiteral("%1.25").arg(i % 9000) : QStringLiteral("0.00"), i % 2 ? QStringLiteral("0.00") : QStringLiteral("%1.75").arg(i % 7000)});
            line.exec();
        }
        db.execute(QStringLiteral("INSERT OR IGNORE INTO s_kp(sifra, naziv, fax, _rev) VALUES('6120', 'Prihodi od usluga', '1', 1)"));
        tx.commit();
        // The server's writes then start from a checkpointed file, as a firm's database is.
        db.query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        ready = true;
    }

    test::ZuvServerProcess server;
    QString token;
    AppSession session;
    bool ready = false;
};

Server& server()
{
    return bench::benchFixture<Server>();
}

// The finance window on the order of 5,000 items, as a posting event lands it there.
struct Window
{
    Window()
    {
        (new ZuvServices(&host))->provide(FinansijskoServices{.prepareWindow = [](FinansijskoApp*) {}});
        host.resize(1400, 900);
        app = new FinansijskoApp(server().session, false, &host);
        app->resize(host.size());
        host.show();
        waitFor([this] { return !app->loading() && !app->types().isEmpty(); });
        ZuvPostingRefresh::committed(zuvDesktopSession(server().session), kKind, kBigOrder);
        waitFor([this] { return !app->busy() && !app->loading() && app->items().size() == kOrderItems; });
        image = QImage(app->table(FinansijskoApp::Items)->size(), QImage::Format_ARGB32_Premultiplied);
    }

    QWidget host;
    FinansijskoApp* app = nullptr;
    QImage image;
};

Window& window()
{
    return bench::benchFixture<Window>();
}

// An edit of the item at `rbr` as the window names it: by its ID, over the order's revision; the
// revision each save answers stands for the next one.
struct ItemEdit
{
    ItemEdit(const FinNaloziApi& api, int rbr)
        : rbr(rbr)
    {
        const QJsonObject read = wait<QJsonObject>(
            [&] { return api.request(QStringLiteral("/stavke"), false, {{QStringLiteral("vnal"), kKind}, {QStringLiteral("nalog"), kBigOrder}}); });
        revision = read.value(QStringLiteral("revision"));
        for (const QJsonValue& r : read.value(QStringLiteral("rows")).toArray()) {
            if (r.toObject().value(QStringLiteral("RBR")).toInt() == rbr)
                id = r.toObject().value(QStringLiteral("ID"));
        }
    }
    void save(const FinNaloziApi& api, const QString& vk)
    {
        const server::JsonFields values{{"vnal", kKind}, {"nalog", kBigOrder}, {"mode", "edit"}, {"rbr", rbr}, {"id", id},
                                        {"revision", revision}, {"values", QJsonObject{{"VK", vk}}}};
        revision = wait<QJsonObject>([&] { return api.request(QStringLiteral("/stavka/save"), true, values); }).value(QStringLiteral("revision"));
    }
    int rbr;
    QJsonValue id;
    QJsonValue revision;
};

void BM_SaveAnItemAndReloadA5000ItemOrderIntoTheGrid(benchmark::State& state)
{
    if (!server().ready)
        return state.SkipWithError("zuv_server did not start");
    Window& w = window();
    if (w.app->items().size() != kOrderItems)
        return state.SkipWithError(qPrintable(QStringLiteral("the window did not land on the order: ") + w.app->notice()));
    const FinNaloziApi api(server().session);
    int round = 0;
    ItemEdit edit(api, 2500);
    for (auto _ : state) {
        edit.save(api, QStringLiteral("Izmena %1").arg(++round));
        waitVoid([&] { return w.app->loadItems(2500, true); });
        if (w.app->items().size() != kOrderItems || w.app->selected(FinansijskoApp::Items) != 2499)
            return state.SkipWithError("the reload lost the item");
    }
    state.SetLabel("5,000 items, loopback, window's grid");
}
BENCHMARK(BM_SaveAnItemAndReloadA5000ItemOrderIntoTheGrid)->Unit(benchmark::kMillisecond);

// The two halves of the wait above, each on its own: the save on the server, and the order read
// back and taken apart into rows without a window.
void BM_SaveOneItemOfA5000ItemOrder(benchmark::State& state)
{
    if (!server().ready)
        return state.SkipWithError("zuv_server did not start");
    const FinNaloziApi api(server().session);
    int round = 0;
    ItemEdit edit(api, 2501);
    for (auto _ : state)
        edit.save(api, QStringLiteral("Samo snimanje %1").arg(++round));
}
BENCHMARK(BM_SaveOneItemOfA5000ItemOrder)->Unit(benchmark::kMillisecond);

void BM_ReadA5000ItemOrder(benchmark::State& state)
{
    if (!server().ready)
        return state.SkipWithError("zuv_server did not start");
    const FinNaloziApi api(server().session);
    for (auto _ : state) {
        const QJsonObject reply = wait<QJsonObject>([&] {
            return api.request(QStringLiteral("/stavke"), false, {{"vnal", kKind}, {"nalog", kBigOrder}});
        });
        if (finRows(reply.value(QStringLiteral("rows"))).size() != kOrderItems)
            return state.SkipWithError("the order lost items");
    }
}
BENCHMARK(BM_ReadA5000ItemOrder)->Unit(benchmark::kMillisecond);

void BM_ItemsGridPagePaint(benchmark::State& state)
{
    if (!server().ready)
        return state.SkipWithError("zuv_server did not start");
    Window& w = window();
    ZuvTable* grid = w.app->table(FinansijskoApp::Items);
    for (auto _ : state) {
        grid->render(&w.image);
        benchmark::DoNotOptimize(w.image.bits());
    }
    state.SetLabel("one page of 5,000 items");
}
BENCHMARK(BM_ItemsGridPagePaint)->Unit(benchmark::kMillisecond);

// 10,000 open documents as the server gives them, for the positioning.
QList<QJsonObject> openDocuments()
{
    const FinNaloziApi api(server().session);
    const QJsonObject reply = wait<QJsonObject>([&] {
        return api.request(QStringLiteral("/stavka/otvorene-stavke"), true,
                           {{"vnal", kKind}, {"nalog", kBigOrder}, {"konto", "2040"}, {"subanal", kPartner}, {"sifoj", ""}, {"filter_oj", false}});
    });
    return finRows(reply.value(QStringLiteral("rows")));
}

void BM_OpenItemPositioningIn10000(benchmark::State& state)
{
    if (!server().ready)
        return state.SkipWithError("zuv_server did not start");
    const QList<QJsonObject> rows = openDocuments();
    if (rows.size() != kOpenDocuments)
        return state.SkipWithError("the open documents did not come");
    // A number no document has in any form: every row is compared by its distance.
    const QString typed = QStringLiteral("UR-99999/26");
    for (auto _ : state)
        benchmark::DoNotOptimize(finOpenItemIndex(rows, typed));
    state.SetLabel("10,000 documents, similar number");
}
BENCHMARK(BM_OpenItemPositioningIn10000)->Unit(benchmark::kMillisecond);

// The open items dialog over 10,000 documents: one typed key filters, sorts and shows them again.
void BM_OpenItemsSearchKey(benchmark::State& state)
{
    if (!server().ready)
        return state.SkipWithError("zuv_server did not start");
    QWidget host;
    host.resize(1100, 700);
    const QJsonObject row{{"KONTO", "2040"}, {"SUBANAL", kPartner}, {"SIFOJ", ""}, {"DUG", 0}, {"POT", 0}};
    auto* dialog = new FinOpenItemsDialog(FinNaloziApi(server().session), kKind, kBigOrder, row, QStringLiteral("UR-5000/26"), &host);
    dialog->resize(host.size());
    host.show();
    if (!waitFor([dialog] { return !dialog->loading(); }) || dialog->shownRows().size() != kOpenDocuments)
        return state.SkipWithError(qPrintable(QStringLiteral("the dialog did not load: ") + dialog->errorText()));
    QLineEdit* search = dialog->searchField();
    int round = 0;
    for (auto _ : state) {
        // One key more, then back: "UR-1" narrows to a ninth of the rows, "UR-" shows them all.
        const bool narrow = ++round % 2;
        search->setText(narrow ? QStringLiteral("UR-1") : QStringLiteral("UR-"));
        // UR1, UR10-UR19, UR100-UR199, UR1000-UR1999 and UR10000.
        if (dialog->shownRows().size() != (narrow ? 1112 : kOpenDocuments))
            return state.SkipWithError("the search showed other rows");
    }
    state.SetLabel("10,000 documents");
}
BENCHMARK(BM_OpenItemsSearchKey)->Unit(benchmark::kMillisecond);

void BM_ClassSixPreviewOver200000Items(benchmark::State& state)
{
    if (!server().ready)
        return state.SkipWithError("zuv_server did not start");
    const FinPeriodicApi api(server().session);
    const QJsonObject parameters{{"mode", "closing"}, {"account_from", "6"},          {"account_to", "6120"}, {"transfer_account", "6990"},
                                 {"reference", "ZK-6"}, {"description", "Zatvaranje klase 6"}, {"vnal", kKind}, {"nalog", kEmptyOrder},
                                 {"date", "2026-12-31"}, {"order_date", true}};
    for (auto _ : state) {
        QJsonObject reply;
        try {
            reply = wait<QJsonObject>([&] { return api.request(QStringLiteral("preview"), {{"parameters", parameters}}); });
        } catch (const std::exception& e) {
            return state.SkipWithError(e.what());
        }
        benchmark::DoNotOptimize(reply);
    }
    state.SetLabel("200,000 class 6 items besides the demo year");
}
BENCHMARK(BM_ClassSixPreviewOver200000Items)->Unit(benchmark::kMillisecond);

server::JsonFields cardRequest()
{
    return {{"izvestaj", "ANALITICKA_KARTICA"}, {"firm_id", server().session.firmId()}, {"pos_god", "2026"}, {"konto", "2410"},
            {"datum_od", "01.01.2026"},         {"datum_do", "31.12.2026"},          {"ps_kao_saldo", true}};
}

void BM_TrialBalanceWithClassTotalsAndSubtotals(benchmark::State& state)
{
    if (!server().ready)
        return state.SkipWithError("zuv_server did not start");
    const FinApi api(server().session.workServerUrl, ZuvCodeRulesSource::fixed(ZuvCodeRules()));
    const server::JsonFields request{{"izvestaj", "BRUTO_BILANS"},       {"firm_id", server().session.firmId()}, {"pos_god", "2026"},
                                     {"datum_od", "01.01.2026"},         {"datum_do", "31.12.2026"},            {"prikaz_totala_po_klasama", true},
                                     {"prikaz_podtotala_po_grupama", true}, {"prikaz_podtotala_po_sintetici", true}};
    for (auto _ : state) {
        FinBrutoBilansResult result;
        try {
            result = wait<FinBrutoBilansResult>([&] { return api.brutoBilans(request, server().token); });
        } catch (const std::exception& e) {
            return state.SkipWithError(e.what());
        }
        benchmark::DoNotOptimize(result);
    }
    state.SetLabel("265,000 items and the demo year, on the server and read");
}
BENCHMARK(BM_TrialBalanceWithClassTotalsAndSubtotals)->Unit(benchmark::kMillisecond);

void BM_CardOf50000PostingsReadWithItsBalances(benchmark::State& state)
{
    if (!server().ready)
        return state.SkipWithError("zuv_server did not start");
    const FinApi api(server().session.workServerUrl, ZuvCodeRulesSource::fixed(ZuvCodeRules()));
    for (auto _ : state) {
        FinAnalitickaKarticaResult result;
        try {
            result = wait<FinAnalitickaKarticaResult>([&] { return api.analitickaKartica(cardRequest(), server().token); });
        } catch (const std::exception& e) {
            return state.SkipWithError(e.what());
        }
        // The running balance, once per result, as the card computes it.
        ZuvDecimal balance;
        std::vector<ZuvDecimal> balances;
        balances.reserve(size_t(result.rows.size()));
        for (const FinAnalitickaKarticaRow& r : result.rows) {
            balance = balance + r.dug - r.pot;
            balances.push_back(balance);
        }
        if (result.rows.size() < kCardItems)
            return state.SkipWithError("the card is short");
        benchmark::DoNotOptimize(balances);
    }
    state.SetLabel("50,000 postings and the opening balance");
}
BENCHMARK(BM_CardOf50000PostingsReadWithItsBalances)->Unit(benchmark::kMillisecond);

// The card as the page hands it to its PDF and XLSX output.
FinLedgerReport cardReport()
{
    static const FinLedgerReport report = [] {
        const FinAnalitickaKarticaResult result =
            wait<FinAnalitickaKarticaResult>([] {
                const FinApi api(server().session.workServerUrl, ZuvCodeRulesSource::fixed(ZuvCodeRules()));
                return api.analitickaKartica(cardRequest(), server().token);
            });
        FinLedgerReport r;
        r.title = QStringLiteral("Analitička kartica");
        r.headerLines = {QStringLiteral("Konto: 2410"), QStringLiteral("Period: 01.01.2026 — 31.12.2026")};
        for (const char* c : {"Datum", "Nalog", "Opis knjiženja", "Broj dokumenta", "Datum valute"})
            r.columns.append({QString::fromUtf8(c), 120, false});
        for (const char* c : {"Duguje", "Potražuje", "Saldo"})
            r.columns.append({QString::fromUtf8(c), 125, true});
        ZuvDecimal balance;
        for (const FinAnalitickaKarticaRow& k : result.rows) {
            balance = balance + k.dug - k.pot;
            r.rows.append({{k.datum, k.nalogText(), k.vk, k.brdok, k.datval, zuvAmountText(k.dug), zuvAmountText(k.pot), zuvAmountText(balance)},
                           {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, k.dug, k.pot, balance},
                           k.sortRank < 0});
        }
        return r;
    }();
    return report;
}

void BM_CardOf50000PostingsAsXlsx(benchmark::State& state)
{
    if (!server().ready)
        return state.SkipWithError("zuv_server did not start");
    const FinLedgerReport report = cardReport();
    bench::resetPeak();
    for (auto _ : state)
        benchmark::DoNotOptimize(finLedgerXlsx(report));
    state.counters["peak_MB"] = bench::peakMegabytes();
    state.SetLabel("50,000 rows");
}
BENCHMARK(BM_CardOf50000PostingsAsXlsx)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_CardOf50000PostingsAsPdf(benchmark::State& state)
{
    if (!server().ready)
        return state.SkipWithError("zuv_server did not start");
    const FinLedgerReport report = cardReport();
    bench::resetPeak();
    for (auto _ : state)
        benchmark::DoNotOptimize(finLedgerPdf(report));
    state.counters["peak_MB"] = bench::peakMegabytes();
    state.SetLabel("50,000 rows, laid out twice for \"Strana x/y\"");
}
BENCHMARK(BM_CardOf50000PostingsAsPdf)->Unit(benchmark::kMillisecond)->Iterations(1);

// "Izvezi" of the card as the page runs it: the file built and written off the event loop, whose
// longest gap between two timer ticks is what the user would feel as a frozen screen.
void BM_CardOf50000PostingsExportedLongestScreenGap(benchmark::State& state)
{
    if (!server().ready)
        return state.SkipWithError("zuv_server did not start");
    const FinLedgerReport report = cardReport();
    QTemporaryDir dir;
    // The files land in the folder instead of the save dialog's choice.
    QWidget host;
    (new ZuvServices(&host))->provide(FinReportFiles{[&dir](const QString& name, FinReportFileFormat) { return dir.filePath(name); }});
    qint64 longest = 0;
    for (auto _ : state) {
        for (const FinReportFileFormat format : {FinReportFileFormat::Pdf, FinReportFileFormat::Excel}) {
            QElapsedTimer gap;
            gap.start();
            QTimer tick;
            QObject::connect(&tick, &QTimer::timeout, [&] {
                longest = std::max(longest, gap.restart());
            });
            tick.start(5);
            const std::function<QByteArray()> make = [&report, format] {
                return format == FinReportFileFormat::Pdf ? finLedgerPdf(report) : finLedgerXlsx(report);
            };
            const std::optional<QString> path =
                wait<std::optional<QString>>([&] { return saveFinReportFile(&host, make, format, QStringLiteral("kartica")); });
            benchmark::DoNotOptimize(path);
        }
    }
    state.counters["longest_gap_ms"] = double(longest);
    state.SetLabel("PDF and XLSX of 50,000 rows; the screen's longest gap (target 50 ms)");
}
BENCHMARK(BM_CardOf50000PostingsExportedLongestScreenGap)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
