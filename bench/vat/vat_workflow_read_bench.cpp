// The recapitulation pass PDV_RKPA.CMD in READ mode over synthetic periods, native routines
// against the interpreter: the pass's steps against the command's step budget, the time of each
// program it calls by RUNCMD (inclusive: PDV_RKGR, PDV_PPGD, PDV_RKLC, PDV_RKUN, PDV_TPEV ...),
// the longest gap between two progress calls (PDV_RKPUL.CMD, PDV_RKSTEP.CMD, PDV_PULSE) and the
// process's peak resident memory after the run.
//
// A period of N book rows has N register records (input and output invoices the rows pair with,
// each also a row of the chosen return's analytics), 2N ledger rows, and 50 groups (25 sent EPP
// and 25 summary records); the book row's projection PDV_PRDJ is a stand-in. ZUV_READ_SIZES sets the sizes ("1000,10000,50000"), ZUV_READ_PATHS
// the paths ("native,interpreted").

#include "vat/generated/workflow/pdv_workflow_test_harness.h"
#include "vat/workflow/pdv_workflow_models.h"
#include "vat/workflow/pdv_workflow_test_support.h"

#include <QElapsedTimer>
#include <QFile>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

using namespace zuv;
using namespace zuv::pdv_workflow_test;

namespace {

ZuvValue list(ZuvList values)
{
    return ZuvValue(zuvNewArray(std::move(values)));
}

// The synthetic period's book rows: per 10 rows 4 output (IR), 4 input (UR) invoices paired with
// the register by SEF ID, one IO and one PA row.
struct Period
{
    std::vector<std::string> texts; // the rows' texts, kept for BookRow's pointers
    std::vector<BookRow> rows;
    QByteArray snapshot;
    PdvReturnBinding binding;
};

std::unique_ptr<Period> period(int n)
{
    auto p = std::make_unique<Period>();
    p->texts.reserve(size_t(n) * 3);
    QByteArray erac;
    QByteArray ledger;
    QByteArray headers;
    erac.reserve(n * 200);
    ledger.reserve(n * 200);
    for (int i = 0; i < 10; ++i)
        p->binding.header.append(QStringLiteral("K%1").arg(i));
    for (int i = 0; i < 13 - 10; ++i)
        p->binding.header.append(QStringLiteral("K%1").arg(10 + i));
    for (int i = 1; i <= n; ++i) {
        const int kind = i % 10;
        const char* tip = kind < 4 ? "IR" : kind < 8 ? "UR" : kind == 8 ? "IO" : "PA";
        const char* position = kind < 4 ? " 3.2 " : kind < 8 ? "8a.2" : kind == 8 ? "8A.5" : "";
        const QString nalog = QString::number(10 + i / 100);
        p->texts.push_back(nalog.toStdString());
        const size_t nalogAt = p->texts.size() - 1;
        p->texts.push_back(QStringLiteral("D-%1").arg(i).toStdString());
        const size_t docAt = p->texts.size() - 1;
        p->texts.push_back(kind < 8 ? QStringLiteral("SEF-%1").arg(i).toStdString() : std::string());
        const size_t sefAt = p->texts.size() - 1;
        p->rows.push_back({tip, nullptr, i % 100 + 1, nullptr, kind >= 4 && kind < 8 ? "UR" : "", nullptr, position, 1000 + i, "V"});
        p->rows.back().nalog = p->texts[nalogAt].c_str();
        p->rows.back().brdok = p->texts[docAt].c_str();
        p->rows.back().sefId = p->texts[sefAt].c_str();
        if (kind < 8) {
            erac += QStringLiteral(R"j({"ESERV": "D", "BOX": "%1", "STATUS": "30", "ID": "SEF-%2", "BRDOK": "D-%2", "PIB": "101134702", "CODE": "380", "PATH": "\\dok\\", "FILE": "u%2.xml"},)j")
                        .arg(kind < 4 ? QStringLiteral("O") : QStringLiteral("I"))
                        .arg(i)
                        .toUtf8();
            QHash<QString, QString> row;
            const QString cells[] = {kind < 4 ? QStringLiteral("3.2") : QStringLiteral("8a.2"), QStringLiteral("D-%1").arg(i),
                                     QStringLiteral("SEF-%1").arg(i), QStringLiteral("Elektronska faktura"),
                                     kind < 4 ? QStringLiteral("izlaz") : QStringLiteral("ulaz"), QStringLiteral("101134702"),
                                     QString(), QString(), QStringLiteral("%1.00").arg(1000 + i), QStringLiteral("%1.00").arg((1000 + i) / 5),
                                     QString(), QString(), QString()};
            for (int c = 0; c < 13; ++c)
                row.insert(QStringLiteral("C%1").arg(c), cells[c]);
            p->binding.rows.push_back(std::move(row));
        }
        for (int k = 1; k <= 2; ++k)
            ledger += QStringLiteral(R"j({"VNAL": "10", "NALOG": "%1", "RBR": %2, "KONTO": "%3", "DUG": "%4", "POT": "%5"},)j")
                          .arg(nalog)
                          .arg(i * 2 + k)
                          .arg(k == 1 ? QStringLiteral("2040") : QStringLiteral("4700"))
                          .arg(k == 1 ? QStringLiteral("%1.00").arg(1200 + i) : QStringLiteral("0"))
                          .arg(k == 1 ? QStringLiteral("0") : QStringLiteral("%1.00").arg(200 + i))
                          .toUtf8();
        if (i % 100 == 1)
            headers += QStringLiteral(R"j({"VNAL": "10", "NALOG": "%1", "DATUM": "2026-03-10", "STATUS": "K"},)j").arg(nalog).toUtf8();
    }
    for (int g = 1; g <= 50; ++g)
        erac += QStringLiteral(R"j({"ESERV": "D", "BOX": "%1", "STATUS": "10", "ID": "G-%2", "BRDOK": "G %2", "PIB": "", "CODE": "", "PATH": "\\dok\\", "FILE": "g%2.json"},)j")
                    .arg(g % 2 ? QStringLiteral("T") : QStringLiteral("Z"))
                    .arg(g)
                    .toUtf8();
    erac.chop(1);
    ledger.chop(1);
    headers.chop(1);
    QByteArray reply = snapshotReply();
    reply.replace(R"j("F_NALOG": {)j", R"j("ERAC": {"ESERV": {"Type": "varchar(1)"}, "BOX": {"Type": "varchar(1)"},
                  "STATUS": {"Type": "varchar(2)"}, "ID": {"Type": "varchar(40)"}, "BRDOK": {"Type": "varchar(20)"},
                  "PIB": {"Type": "varchar(13)"}, "CODE": {"Type": "varchar(3)"}, "PATH": {"Type": "varchar(60)"},
                  "FILE": {"Type": "varchar(60)"}},
          "F_NALOG": {)j");
    reply.replace(R"j("dictionaries": {})j", R"j("dictionaries": {"ERAC": [)j" + erac + "]}");
    const qsizetype ledgerAt = reply.indexOf(R"j("ledger": [)j");
    const qsizetype ledgerEnd = reply.indexOf("],", ledgerAt);
    reply.replace(ledgerAt, ledgerEnd - ledgerAt + 1, R"j("ledger": [)j" + ledger + "]");
    const qsizetype headersAt = reply.indexOf(R"j("headers": [)j");
    const qsizetype headersEnd = reply.indexOf("],", headersAt);
    reply.replace(headersAt, headersEnd - headersAt + 1, R"j("headers": [)j" + headers + "]");
    p->snapshot = reply;
    p->binding.id = QStringLiteral("1017");
    p->binding.service = QStringLiteral("SEFD");
    p->binding.appendixJson = QByteArray("{\"PPP\": {\"3.2\": 1000}}");
    return p;
}

struct Timed
{
    double seconds = 0;
    std::int64_t calls = 0;
};

struct Outcome
{
    double seconds = 0;
    std::int64_t steps = 0;
    std::int64_t budget = 0;
    double longestGap = 0;
    long peakKb = 0;
    QString failure;
    std::int64_t compiledCalls = 0;
    std::map<QString, Timed> programs;
    qsizetype resultItems = 0;
    // The result's text, the time of the pass (element 11) left out.
    QString resultText;
};

Outcome readPass(const Period& p, bool compiled)
{
    Firm firm;
    for (auto it = pdvWorkflowPrograms().constBegin(); it != pdvWorkflowPrograms().constEnd(); ++it)
        firm.programs->files.insert(it.key(), it.value());
    QFile map(QStringLiteral(ZUV_SOURCE_DIR "/appserver/resources/demo_vat/APL/PDV_PRMP.CMD"));
    if (map.open(QIODevice::ReadOnly))
        firm.programs->files.insert(QStringLiteral("PDV_PRMP.CMD"), QString::fromUtf8(map.readAll()));
    // The book row's projection needs the firm's whole rule schema, which the synthetic firm has
    // not: a stand-in of the same result shape (interpreted on both paths) takes its place.
    firm.programs->files.insert(QStringLiteral("PDV_PRDJ.CMD"),
                                QStringLiteral("PARAMETERS aRaw, aMap, aSchema, aDefs, aGuards, aSeed, aEvents, aInput\n"
                                               "LOCAL aOut := {}, i\n"
                                               "FOR i := 1 TO Len(aRaw[9])\n"
                                               "  AADD(aOut, {'P' + aRaw[9, i, 1], {aRaw[9, i, 2], 0, 0, 0, 0}, {.T., .F., .F., .F., .F.}, ''})\n"
                                               "  IF aRaw[1] == 'IO'\n"
                                               "    AADD(aOut, {'P2', {0, aRaw[9, i, 2], 0, 0, 0}, {.F., .T., .F., .F., .F.}, 'drugi'})\n"
                                               "  ENDIF\n"
                                               "NEXT\n"
                                               "RETURN aOut\n"));
    PdvWorkflowSetup setup = firm.setup();
    setup.result = passBooks(p.rows, true);
    setup.snapshot = std::make_shared<PdvReportSnapshot>(zuvParseJson(p.snapshot).map(), QStringLiteral("2026-03-01"),
                                                         QStringLiteral("2026-03-31"));
    setup.compiledWorkflow = compiled;
    PdvWorkflowRuntime run(std::move(setup));
    run.initialize();
    PdvWorkflowModels(run).bindSelected(p.binding);
    ZuvRuntime& rt = run.rt();

    Outcome out;
    QElapsedTimer clock;
    auto lastCheckpoint = std::make_shared<qint64>(0);
    auto longest = std::make_shared<qint64>(0);
    auto checkpoint = [&clock, lastCheckpoint, longest] {
        const qint64 now = clock.nsecsElapsed();
        *longest = std::max(*longest, now - *lastCheckpoint);
        *lastCheckpoint = now;
    };
    const ZuvFunction runcmd = rt.function(QStringLiteral("RUNCMD"));
    rt.registerFunction(QStringLiteral("RUNCMD"), [runcmd, &out, &clock, checkpoint](ZuvRuntime& r, const ZuvArgs& a) -> ZuvValue {
        const QString name = a.size() > 0 && a.arg(0).isText() ? a.arg(0).text().toUpper() : QString();
        if (name == QLatin1String("PDV_RKPUL.CMD") || name == QLatin1String("PDV_RKSTEP.CMD"))
            checkpoint();
        const qint64 start = clock.nsecsElapsed();
        ZuvValue answer = runcmd(r, a);
        Timed& t = out.programs[name];
        t.seconds += (clock.nsecsElapsed() - start) / 1e9;
        ++t.calls;
        return answer;
    });
    const ZuvFunction pulse = rt.function(QStringLiteral("PDV_PULSE"));
    rt.registerFunction(QStringLiteral("PDV_PULSE"), [pulse, checkpoint](ZuvRuntime& r, const ZuvArgs& a) -> ZuvValue {
        checkpoint();
        return pulse(r, a);
    });

    const ZuvList arguments = {ZuvValue(QStringLiteral("READ")), ZuvValue(QStringLiteral("PDV_FLOW")), ZuvValue(QStringLiteral("/pdv/period")),
                               ZuvValue(QStringLiteral("M03")), list({}), list({}), list({}), ZuvValue(ZuvNumber::fromInt(1, 0)),
                               ZuvValue(QStringLiteral("SIG")), list({}), list({}), list({}), ZuvValue(), ZuvValue()};
    const std::int64_t before = rt.stepCount;
    clock.start();
    try {
        const ZuvValue result = run.command(QStringLiteral("PDV_RKPA.CMD"), arguments);
        out.resultItems = result.isArray() ? qsizetype(result.array()->items.size()) : -1;
        if (out.resultItems >= 11)
            result.array()->items[10] = ZuvValue();
        out.resultText = pdvWorkflowText(result);
    } catch (const ZuvError& e) {
        out.failure = e.message();
    }
    out.seconds = clock.nsecsElapsed() / 1e9;
    checkpoint();
    out.longestGap = *longest / 1e9;
    out.steps = rt.stepCount - before;
    // The budget the command gave the pass (a workflow command's, for this many book rows).
    out.budget = rt.stepLimit - before;
    out.compiledCalls = run.compiledWorkflowCalls();
    run.dispose();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    out.peakKb = usage.ru_maxrss;
    return out;
}

QList<int> sizes()
{
    const char* env = std::getenv("ZUV_READ_SIZES");
    QList<int> out;
    for (const QString& part : QString::fromLatin1(env ? env : "1000,10000,50000").split(QLatin1Char(',')))
        out.append(part.trimmed().toInt());
    return out;
}

bool wanted(const char* path)
{
    const char* env = std::getenv("ZUV_READ_PATHS");
    return !env || QString::fromLatin1(env).contains(QLatin1String(path));
}

void print(int n, const char* path, const Outcome& o)
{
    std::printf("%6d rows %-11s %8.2f s  steps %11lld of %11lld (%5.1f%%)  longest gap %6.3f s  peak RSS %7ld MB  compiled calls %lld%s%s\n",
                n, path, o.seconds, static_cast<long long>(o.steps), static_cast<long long>(o.budget),
                100.0 * double(o.steps) / double(o.budget), o.longestGap, o.peakKb / 1024, static_cast<long long>(o.compiledCalls),
                o.failure.isEmpty() ? "" : "  FAILED: ", o.failure.toUtf8().constData());
    for (const char* name : {"PDV_RKGR.CMD", "PDV_PPGD.CMD", "PDV_RKLC.CMD", "PDV_RKUN.CMD", "PDV_TPEV.CMD"}) {
        const auto it = o.programs.find(QString::fromLatin1(name));
        if (it == o.programs.end())
            std::printf("      %-14s not called\n", name);
        else
            std::printf("      %-14s %8.3f s in %lld calls\n", name, it->second.seconds, static_cast<long long>(it->second.calls));
    }
}

void BM_RecapReadPass(benchmark::State& state)
{
    for (auto _ : state) {
        for (int n : sizes()) {
            const std::unique_ptr<Period> p = period(n);
            Outcome native;
            Outcome interpreted;
            if (wanted("native"))
                print(n, "native", native = readPass(*p, true));
            if (wanted("interpreted"))
                print(n, "interpreted", interpreted = readPass(*p, false));
            if (wanted("native") && wanted("interpreted"))
                std::printf("      both paths: result %s (%lld characters, %lld items), steps %s\n",
                            native.resultText == interpreted.resultText ? "equal" : "DIFFERENT",
                            static_cast<long long>(native.resultText.size()), static_cast<long long>(native.resultItems),
                            native.steps == interpreted.steps ? "equal" : "DIFFERENT");
            std::fflush(stdout);
        }
    }
}

} // namespace

BENCHMARK(BM_RecapReadPass)->Unit(benchmark::kSecond)->Iterations(1);
