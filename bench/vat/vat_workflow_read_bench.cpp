// The recapitulation pass PDV_RKPA.CMD in READ mode over synthetic periods, native routines
// against the interpreter: the pass's steps against the budget the workflow gives a
// recapitulation of that many book rows, the time of each program it calls by RUNCMD or
// PDV_FASTCMD (inclusive: PDV_RKGR, PDV_PPGD, PDV_RKLC, PDV_RKUN, PDV_TPEV, the member pass ...),
// the longest gap between two progress calls (PDV_RKPUL.CMD, PDV_RKSTEP.CMD, PDV_PULSE) and the
// process's peak resident memory after the run. The passes run with an execution control
// attached, as under the recapitulation dialog: no budget stops them, so a pass over budget is
// still measured, and the line says whether it would have been stopped.
//
// A period of N book rows is N/2 documents of two rows each (output IR and PA, input UR, IO):
// N book members, one SEF analytic item per document that SEF knows (0.5N: 80 % of the documents
// pair with it by SEF ID, 10 % by number and PIB, 10 % stand alone, and one SEF item in 20 has no
// book document), 1.5N members in all; N register (ERAC) records; 2N trace rows (two per book
// row, EPP side for input rows, summary side for output rows) over the 24 groups the EPP and
// summary rules give, with the final proposals they sum to. The book row's projection PDV_PRDJ
// is a stand-in (interpreted on both paths). ZUV_READ_SIZES sets the sizes ("1000" by default, so
// bench/run ends in reasonable time; the pass is quadratic: 10000 takes over an hour on both paths,
// 50000 most of a day), ZUV_READ_PATHS the paths ("native,interpreted").

#include "vat/generated/workflow/pdv_workflow_test_harness.h"
#include "vat/workflow/pdv_workflow_models.h"
#include "vat/workflow/pdv_workflow_test_support.h"

#include "legacy/interpreter/zuv_execution_control.h"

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
#include <utility>

using namespace zuv;
using namespace zuv::pdv_workflow_test;

namespace {

ZuvValue list(ZuvList values)
{
    return ZuvValue(zuvNewArray(std::move(values)));
}

ZuvValue money(std::int64_t cents)
{
    return ZuvValue(ZuvNumber::fromInt(cents, 2));
}

// The EPP composition positions of the input side and the summary record's source positions of
// the output side: every group the two rules can form (16 EPP, 8 summary fields).
const char* const kEpPositions[] = {"1.1.2", "1.1.3", "1.2.2", "1.2.3", "1.3.2", "1.3.3", "1.4.2", "1.4.3",
                                    "1.4.4", "1.5.2", "1.5.3", "1.6.2", "1.6.3", "1.6.4", "2.4.4", "2.6.4"};
const char* const kZePositions[] = {"2.a", "2.b", "3.a.1", "3.a.2", "4.a", "4.b.1", "4.b.2", "5.a", "5.b.1", "5.b.2"};

enum class Pairing { ById, ByNumber, Alone };

struct Document
{
    int number = 0;
    const char* tip = "IR";
    Pairing pairing = Pairing::ById;
    QString partner;
    QString position; // the Appendix 1 position of its rows
    const char* trace = nullptr;
    bool inputSide = false;
};

Document document(int d)
{
    Document doc;
    doc.number = d;
    const int kind = d % 20;
    doc.tip = kind < 9 ? "IR" : kind < 18 ? "UR" : kind == 18 ? "IO" : "PA";
    doc.pairing = d % 10 < 8 ? Pairing::ById : d % 10 == 8 ? Pairing::ByNumber : Pairing::Alone;
    doc.partner = QStringLiteral("1%1").arg(d % 200, 8, 10, QLatin1Char('0'));
    doc.inputSide = kind >= 9 && kind < 19;
    doc.position = kind < 9 || kind == 19 ? QStringLiteral("3.2") : kind < 18 ? QStringLiteral("6a.1") : QStringLiteral("8a.5");
    doc.trace = doc.inputSide ? kEpPositions[d % 16] : kZePositions[d % 10];
    return doc;
}

// The SEF side's kind of a document: an electronic invoice UR or IR by its position's first
// digit, a single VAT record PE.
const char* sefDescription(const Document& doc)
{
    return std::string_view(doc.tip) == "IO" ? "Pojedinacna PDV evidencija" : "Elektronska faktura";
}

struct Period
{
    int rows = 0;
    std::shared_ptr<const PdvCalculationResult> books;
    QByteArray snapshot;
    PdvReturnBinding binding;
    int sefItems = 0;
    int registerRows = 0;
    int traceRows = 0;
    // The trace rows and final proposals, made anew for every run (the programs share arrays).
    std::function<ZuvValue()> epTrace, zeTrace, epProposal, zeProposal;
};

std::shared_ptr<const PdvCalculationResult> bookTable(int n)
{
    // The recapitulation tests' book table, with a partner and amounts of each row's own.
    const QList<ZuvField> fields = passBooks({}, true)->fields();
    std::vector<ZuvRecord> records;
    records.reserve(size_t(n));
    for (int i = 1; i <= n; ++i) {
        const Document doc = document((i + 1) / 2);
        const std::int64_t base = 100000 + 100 * i;
        std::vector<ZuvRecordData::Field> values{
            {s("TIP"), ZuvValue(s(doc.tip))},
            {s("NALOG"), ZuvValue(QString::number(10 + doc.number / 50))},
            {s("RBR_U_NAL"), ZuvValue(i % 100 + 1)},
            {s("BRDOK"), ZuvValue(QStringLiteral("D-%1").arg(doc.number))},
            {s("PIB"), ZuvValue(doc.partner)},
            {s("SEF_BOX"), ZuvValue(QString())},
            {s("SEF_ID"), ZuvValue(doc.pairing == Pairing::ById ? QStringLiteral("SEF-%1").arg(doc.number) : QString())},
            {s("DAT_DOK"), ZuvValue(QDate(2026, 3, 1 + doc.number % 28))},
            {s("POPDV_STAV"), ZuvValue(doc.position)},
            {s("OZNDOK"), ZuvValue(s("R"))},
            {s("VK"), ZuvValue(s("01"))},
            {s("SEF_VEZE"), ZuvValue(QString())}};
        for (int k = 1; k <= 9; ++k) {
            values.emplace_back(QStringLiteral("PDV_STP_%1").arg(k), ZuvValue(k == 1 ? doc.position : QString()));
            values.emplace_back(QStringLiteral("PDV_STI_%1").arg(k), money(k == 1 ? base : 0));
        }
        const std::int64_t amounts[] = {base, base / 5, 0, 0, base + base / 5, base / 5, 0};
        int k = 0;
        for (const char* amount : {"UOSN_O", "UPOR_O", "UOSN_P", "UPOR_P", "UIZNOS", "OSN18", "OSN8"})
            values.emplace_back(s(amount), money(amounts[k++]));
        values.emplace_back(s("USTAT"), ZuvValue(s("V")));
        records.push_back(zuvNewRecord(std::move(values)));
    }
    return std::make_shared<const PdvCalculationResult>(fields, records, std::vector<ZuvRecord>{}, QStringList{},
                                                        QMap<QString, QString>{});
}

QByteArray eracRecord(const char* box, const char* status, const QString& id, const QString& number, const QString& pib,
                      const QString& file)
{
    return QStringLiteral(R"j({"ESERV": "D", "BOX": "%1", "STATUS": "%2", "ID": "%3", "BRDOK": "%4", "PIB": "%5", "CODE": "380", "PATH": "\\dok\\", "FILE": "%6"},)j")
        .arg(QLatin1String(box), QLatin1String(status), id, number, pib, file)
        .toUtf8();
}

std::unique_ptr<Period> period(int n)
{
    auto p = std::make_unique<Period>();
    p->rows = n;
    p->books = bookTable(n);
    for (int i = 0; i < 13; ++i)
        p->binding.header.append(QStringLiteral("K%1").arg(i));
    QByteArray erac;
    QByteArray ledger;
    QByteArray headers;
    erac.reserve(n * 200);
    ledger.reserve(n * 200);
    auto sefItem = [p = p.get()](const QString& position, const QString& number, const QString& id, const char* description,
                                 const QString& pib, std::int64_t base) {
        const QString cells[] = {position, number, id, QString::fromLatin1(description), QStringLiteral("ulaz/izlaz"), pib,
                                 QString(), QString(), ZuvNumber::fromInt(base, 2).toString(),
                                 ZuvNumber::fromInt(base / 5, 2).toString(), QString(), QString(), QString()};
        QHash<QString, QString> row;
        for (int c = 0; c < 13; ++c)
            row.insert(QStringLiteral("C%1").arg(c), cells[c]);
        p->binding.rows.push_back(std::move(row));
        ++p->sefItems;
    };
    const int documents = (n + 1) / 2;
    for (int d = 1; d <= documents; ++d) {
        const Document doc = document(d);
        const QString number = QStringLiteral("D-%1").arg(d);
        const QString id = QStringLiteral("SEF-%1").arg(d);
        // The document's two rows, as the books sum them.
        std::int64_t base = 0;
        for (int i = 2 * d - 1; i <= std::min(2 * d, n); ++i)
            base += 100000 + 100 * i;
        if (doc.pairing != Pairing::Alone) {
            sefItem(doc.position, number, id, sefDescription(doc), doc.partner, base);
            const char* box = std::string_view(doc.tip) == "IO" ? "S" : doc.inputSide ? "I" : "O";
            erac += eracRecord(box, "30", id, number, doc.partner, QStringLiteral("e%1.xml").arg(d));
            ++p->registerRows;
        }
        // SEF knows a document the books have not.
        if (d % 20 == 7) {
            sefItem(QStringLiteral("3.2"), QStringLiteral("X-%1").arg(d), QStringLiteral("SEF-X-%1").arg(d), "Elektronska faktura",
                    doc.partner, 50000);
            erac += eracRecord("O", "30", QStringLiteral("SEF-X-%1").arg(d), QStringLiteral("X-%1").arg(d), doc.partner,
                               QStringLiteral("x%1.xml").arg(d));
            ++p->registerRows;
        }
    }
    // The sent EPP and summary record of the period, then the register's other records (other
    // periods, rejected and cancelled invoices) up to one record a book row.
    erac += eracRecord("T", "10", QStringLiteral("EPP-2026-03"), QStringLiteral("EPP 03"), QString(), QStringLiteral("epp.json"));
    erac += eracRecord("Z", "10", QStringLiteral("ZE-2026-03"), QStringLiteral("ZE 03"), QString(), QStringLiteral("ze.json"));
    p->registerRows += 2;
    for (int k = 1; p->registerRows < n; ++k, ++p->registerRows)
        erac += eracRecord(k % 2 ? "I" : "O", k % 3 ? "40" : "30", QStringLiteral("R-%1").arg(k), QStringLiteral("R/%1").arg(k),
                           QStringLiteral("2%1").arg(k % 300, 8, 10, QLatin1Char('0')), QStringLiteral("r%1.xml").arg(k));
    for (int i = 1; i <= n; ++i) {
        const QString nalog = QString::number(10 + ((i + 1) / 2) / 50);
        for (int k = 1; k <= 2; ++k)
            ledger += QStringLiteral(R"j({"VNAL": "10", "NALOG": "%1", "RBR": %2, "KONTO": "%3", "DUG": "%4", "POT": "%5"},)j")
                          .arg(nalog)
                          .arg(i * 2 + k)
                          .arg(k == 1 ? QStringLiteral("2700") : QStringLiteral("4700"))
                          .arg(k == 1 ? QStringLiteral("%1.00").arg(1200 + i) : QStringLiteral("0"))
                          .arg(k == 1 ? QStringLiteral("0") : QStringLiteral("%1.00").arg(200 + i))
                          .toUtf8();
    }
    for (int o = 0; o <= documents / 50; ++o)
        headers += QStringLiteral(R"j({"VNAL": "10", "NALOG": "%1", "DATUM": "2026-03-10", "STATUS": "K"},)j").arg(10 + o).toUtf8();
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
    // The sent records' documents, so that the period has one recorded EPP and one summary record.
    reply.replace(R"j("documents": {)j", R"j("documents": {"EPP:03": {"path": "\\dok\\epp.json", "document": {"Status": "Recorded"}},
                    "ZE:03": {"path": "\\dok\\ze.json", "document": {"Status": "Recorded"}},)j");
    p->snapshot = reply;
    p->binding.id = QStringLiteral("1017");
    p->binding.service = QStringLiteral("SEFD");
    p->binding.appendixJson = QByteArray("{\"PPP\": {\"3.2\": 1000}}");

    // Two trace rows a book row (its base and its VAT), on the EPP side for input rows, on the
    // summary side for output rows; the final proposals are their sums by position.
    p->traceRows = 2 * n;
    auto trace = [n](bool inputSide) {
        ZuvList rows;
        for (int i = 1; i <= n; ++i) {
            const Document doc = document((i + 1) / 2);
            if (doc.inputSide != inputSide)
                continue;
            const std::int64_t base = 100000 + 100 * i;
            for (int k = 0; k < 2; ++k)
                rows.push_back(list({ZuvValue(QString::fromLatin1(doc.trace)), ZuvValue(QString::number(10 + doc.number / 50)),
                                     ZuvValue(i % 100 + 1), ZuvValue(QStringLiteral("D-%1").arg(doc.number)), ZuvValue(s(doc.tip)),
                                     ZuvValue(QString()), ZuvValue(QString()), ZuvValue(i), ZuvValue(QString()), ZuvValue(QString()),
                                     list({ZuvValue(s(k == 0 ? "O20" : "P20"))}), list({money(k == 0 ? base : base / 5)}),
                                     ZuvValue(QString())}));
        }
        return list(std::move(rows));
    };
    auto proposal = [n](bool inputSide) {
        std::map<std::string, std::pair<std::int64_t, std::int64_t>> sums;
        for (int i = 1; i <= n; ++i) {
            const Document doc = document((i + 1) / 2);
            if (doc.inputSide != inputSide)
                continue;
            const std::int64_t base = 100000 + 100 * i;
            sums[doc.trace].first += base;
            sums[doc.trace].second += base / 5;
        }
        ZuvList rows;
        for (const auto& [key, sum] : sums)
            rows.push_back(list({ZuvValue(QString::fromStdString(key)), money(sum.first), money(sum.second), money(0), money(0)}));
        return list(std::move(rows));
    };
    p->epTrace = [trace] { return trace(true); };
    p->zeTrace = [trace] { return trace(false); };
    p->epProposal = [proposal] { return proposal(true); };
    p->zeProposal = [proposal] { return proposal(false); };
    return p;
}

struct Timed
{
    double seconds = 0;
    std::int64_t calls = 0;
    std::int64_t steps = 0; // with the steps of the timed programs it calls
};

struct Outcome
{
    double seconds = 0;
    std::int64_t steps = 0;
    std::int64_t budget = 0;
    std::int64_t expressions = 0;
    std::int64_t expressionBudget = 0;
    double longestGap = 0;
    double longestYieldGap = 0;
    std::int64_t yields = 0;
    QString gapFrom;
    QString gapTo;
    QString gapIn;
    long peakKb = 0;
    QString failure;
    std::int64_t compiledCalls = 0;
    std::map<QString, Timed> programs;
    qsizetype resultItems = 0;
    // The link check's verdicts (state of each book row) by state, as the user meets them.
    std::map<QString, std::pair<int, QString>> states; // count, the first row's reason
    // The result's text, the time of the pass (element 11) left out.
    QString resultText;
};

// The run's yields to its owner (the interpreter's and the compiled code's checkpoints, where the
// screen gets its turn and a stop takes effect): the longest time without one.
class YieldProbe : public ZuvHost
{
public:
    void start()
    {
        m_clock.start();
        m_last = 0;
    }
    void yieldPoint(ZuvRuntime&) override
    {
        mark();
        ++count;
    }
    ZuvValue askUi(ZuvRuntime&, const std::function<ZuvValue()>& request) override { return request(); }
    // The end of the pass closes the last gap.
    void finish() { mark(); }

    qint64 longest = 0;
    std::int64_t count = 0;

private:
    void mark()
    {
        if (!m_clock.isValid())
            return;
        const qint64 now = m_clock.nsecsElapsed();
        longest = std::max(longest, now - m_last);
        m_last = now;
    }

    QElapsedTimer m_clock;
    qint64 m_last = 0;
};

// The programs timed on their own, the member pass as "PDV_RKPA.CMD MEMBERS".
const char* const kTimed[] = {"PDV_RKGR.CMD", "PDV_PPGD.CMD", "PDV_RKLC.CMD", "PDV_RKUN.CMD", "PDV_TPEV.CMD",
                              "PDV_PRDM.CMD", "PDV_PRDR.CMD", "PDV_RKLB.CMD", "PDV_RKPA.CMD"};

// The upper-case name of a RUNCMD call when it is one the probe looks at (progress or timed),
// else empty; cheap for every other call (the run makes some hundred million).
std::string_view probed(const ZuvArgs& a, char (&buffer)[16])
{
    if (a.size() == 0 || !a.arg(0).isText())
        return {};
    const QString& name = a.arg(0).text();
    if (name.size() < 12 || name.size() > 14)
        return {};
    // The probed names are ASCII: upper-cased by hand, a letter of any other script matches none.
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        buffer[i] = c >= u'a' && c <= u'z' ? char(c - (u'a' - u'A')) : c < 0x80 ? char(c) : '\0';
    }
    return std::string_view(buffer, size_t(name.size()));
}

Outcome readPass(const Period& p, bool compiled)
{
    Firm firm;
    for (auto it = pdvWorkflowPrograms().constBegin(); it != pdvWorkflowPrograms().constEnd(); ++it)
        firm.programs->files.insert(it.key(), it.value());
    QFile map(QStringLiteral(ZUV_SOURCE_DIR "/appserver/resources/demo_vat/APL/PDV_PRMP.CMD"));
    if (map.open(QIODevice::ReadOnly))
        firm.programs->files.insert(QStringLiteral("PDV_PRMP.CMD"), QString::fromUtf8(map.readAll()));
    // The book row's projection needs the firm's whole rule schema, which the synthetic firm has
    // not: a stand-in of the same result shape (interpreted on both paths) takes its place, one
    // projection row a position slot, at the slot's own position, with the row's base and VAT.
    firm.programs->files.insert(QStringLiteral("PDV_PRDJ.CMD"),
                                QStringLiteral("PARAMETERS aRaw, aMap, aSchema, aDefs, aGuards, aSeed, aEvents, aInput\n"
                                               "LOCAL aOut := {}, i\n"
                                               "FOR i := 1 TO Len(aRaw[9])\n"
                                               "  AADD(aOut, {aRaw[9, i, 1], {aRaw[14, 1], aRaw[14, 2], 0, 0, 0}, {.T., .T., .F., .F., .F.}, ''})\n"
                                               "NEXT\n"
                                               "RETURN aOut\n"));
    PdvWorkflowSetup setup = firm.setup();
    setup.result = p.books;
    setup.snapshot = std::make_shared<PdvReportSnapshot>(zuvParseJson(p.snapshot).map(), QStringLiteral("2026-03-01"),
                                                         QStringLiteral("2026-03-31"));
    setup.compiledWorkflow = compiled;
    // The test firm keeps every progress line it is shown; the dialog shows the last one only, and
    // a pass sends some hundred million.
    setup.onStatus = [](const QString&) {};
    YieldProbe yields;
    setup.host = &yields;
    PdvWorkflowRuntime run(std::move(setup));
    run.initialize();
    PdvWorkflowModels(run).bindSelected(p.binding);
    ZuvRuntime& rt = run.rt();
    // As under the recapitulation dialog's pause and stop: the budgets are not enforced. The run
    // attaches its control for the command's time (a control set on the interpreter beforehand
    // is replaced then).
    run.setControl(std::make_shared<ZuvExecutionControl>());

    Outcome out;
    QElapsedTimer clock;
    struct Probe
    {
        qint64 last = 0;
        qint64 longest = 0;
        QString lastLabel = QStringLiteral("start");
        const char* current = "PDV_RKPA.CMD";
    };
    auto probe = std::make_shared<Probe>();
    auto checkpoint = [&clock, probe, &out](const ZuvValue& label) {
        const qint64 now = clock.nsecsElapsed();
        if (now - probe->last > probe->longest) {
            probe->longest = now - probe->last;
            out.gapFrom = probe->lastLabel;
            out.gapTo = (label.isText() ? label.text() : QString());
            out.gapIn = QString::fromLatin1(probe->current);
        }
        probe->last = now;
        // A loop pulses with one literal: the same text where it was is the same label.
        if (!label.isText() || (label.text().constData() != probe->lastLabel.constData() && label.text() != probe->lastLabel)
            || label.text().size() != probe->lastLabel.size())
            probe->lastLabel = (label.isText() ? label.text() : QString());
    };
    const ZuvFunction runcmd = rt.function(QStringLiteral("RUNCMD"));
    // The name of the last call the probe passed on, held so that its text stays where it is: the
    // pass calls one program by one literal many times in a row (PDV_PRDE.CMD from every scan).
    auto passed = std::make_shared<QString>();
    rt.registerFunction(QStringLiteral("RUNCMD"), [runcmd, &out, &clock, checkpoint, probe, passed](ZuvRuntime& r, const ZuvArgs& a) -> ZuvValue {
        if (a.size() > 0 && a.arg(0).isText() && a.arg(0).text().constData() == passed->constData()
            && a.arg(0).text().size() == passed->size())
            return runcmd(r, a);
        char buffer[16];
        const std::string_view name = probed(a, buffer);
        if (name.empty()) {
            if (a.size() > 0 && a.arg(0).isText())
                *passed = a.arg(0).text();
            return runcmd(r, a);
        }
        if (name == "PDV_RKPUL.CMD" || name == "PDV_RKSTEP.CMD") {
            checkpoint(a.arg(2));
            return runcmd(r, a);
        }
        const char* const* timed = std::find_if(std::begin(kTimed), std::end(kTimed), [name](const char* t) { return name == t; });
        const bool members = name == "PDV_RKPA.CMD" && a.arg(1).isText() && a.arg(1).text() == QLatin1String("MEMBERS");
        if (timed == std::end(kTimed) || (name == "PDV_RKPA.CMD" && !members)) {
            // PDV_RKPA.CMD's other calls are looked at again: the next may be the member pass.
            if (name != "PDV_RKPA.CMD")
                *passed = a.arg(0).text();
            return runcmd(r, a);
        }
        const char* outer = probe->current;
        if (std::string_view(outer) == "PDV_RKPA.CMD")
            probe->current = *timed;
        const qint64 start = clock.nsecsElapsed();
        const std::int64_t stepsBefore = r.stepCount;
        struct Restore
        {
            Probe& probe;
            const char* outer;
            ~Restore() { probe.current = outer; }
        } restore{*probe, outer};
        ZuvValue answer = runcmd(r, a);
        Timed& t = out.programs[members ? QStringLiteral("PDV_RKPA.CMD MEMBERS") : QString::fromLatin1(*timed)];
        t.seconds += (clock.nsecsElapsed() - start) / 1e9;
        t.steps += r.stepCount - stepsBefore;
        ++t.calls;
        return answer;
    });
    const ZuvFunction pulse = rt.function(QStringLiteral("PDV_PULSE"));
    rt.registerFunction(QStringLiteral("PDV_PULSE"), [pulse, checkpoint](ZuvRuntime& r, const ZuvArgs& a) -> ZuvValue {
        static const ZuvValue none;
        checkpoint(a.has(0) ? a.at(0) : none);
        return pulse(r, a);
    });

    const ZuvList arguments = {ZuvValue(QStringLiteral("READ")), ZuvValue(QStringLiteral("PDV_FLOW")), ZuvValue(QStringLiteral("/pdv/period")),
                               ZuvValue(QStringLiteral("M03")), list({}), p.epTrace(), p.zeTrace(), ZuvValue(ZuvNumber::fromInt(1, 0)),
                               ZuvValue(QStringLiteral("SIG")), list({}), p.epProposal(), p.zeProposal(), ZuvValue(), ZuvValue()};
    const std::int64_t before = rt.stepCount;
    const std::int64_t expressionsBefore = rt.expressionCount;
    // The pass ends when the command answers (or fails): reading its result back is no part of it.
    bool over = false;
    auto ended = [&] {
        if (std::exchange(over, true))
            return;
        out.seconds = clock.nsecsElapsed() / 1e9;
        checkpoint(ZuvValue(QStringLiteral("end")));
        yields.finish();
    };
    clock.start();
    yields.start();
    try {
        const ZuvValue result = run.command(QStringLiteral("PDV_RKPA.CMD"), arguments);
        ended();
        out.resultItems = result.isArray() ? qsizetype(result.array()->items.size()) : -1;
        if (out.resultItems >= 11)
            result.array()->items[10] = ZuvValue();
        out.resultText = pdvWorkflowText(result);
        if (out.resultItems >= 12 && result.array()->items[11].isArray() && result.array()->items[11].array()->items.size() >= 10
            && result.array()->items[11].array()->items[9].isArray()) {
            for (const ZuvValue& row : result.array()->items[11].array()->items[9].array()->items) {
                if (row.isArray() && row.array()->items.size() >= 14 && row.array()->items[11].isText()) {
                    auto& [count, reason] = out.states[row.array()->items[11].text()];
                    if (count++ == 0)
                        reason = pdvWorkflowText(row.array()->items[13]);
                }
            }
        }
    } catch (const ZuvError& e) {
        out.failure = e.message();
    }
    ended();
    out.longestYieldGap = yields.longest / 1e9;
    out.yields = yields.count;
    out.longestGap = probe->longest / 1e9;
    out.steps = rt.stepCount - before;
    // The budget the workflow gives a recapitulation of this many book rows (twice a command's).
    out.budget = (std::int64_t(p.rows) * 20'000 + 8'000'000) * 2;
    out.expressions = rt.expressionCount - expressionsBefore;
    out.expressionBudget = std::int64_t(p.rows) * 200'000 + 16'000'000;
    out.compiledCalls = run.compiledWorkflowCalls();
    rt.executionControl.reset();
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
    for (const QString& part : QString::fromLatin1(env ? env : "1000").split(QLatin1Char(',')))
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
    std::printf("%6d rows %-11s %8.2f s  steps %11lld of %11lld (%5.1f%%, %s)  peak RSS %7ld MB  compiled calls %lld%s%s\n",
                n, path, o.seconds, static_cast<long long>(o.steps), static_cast<long long>(o.budget),
                100.0 * double(o.steps) / double(o.budget), o.steps > o.budget ? "OVER BUDGET: stopped without the control" : "within budget",
                o.peakKb / 1024, static_cast<long long>(o.compiledCalls), o.failure.isEmpty() ? "" : "  FAILED: ",
                o.failure.toUtf8().constData());
    std::printf("      longest gap between progress calls %.3f s, in %s, after \"%s\" until \"%s\"\n", o.longestGap,
                o.gapIn.toUtf8().constData(), o.gapFrom.toUtf8().constData(), o.gapTo.toUtf8().constData());
    std::printf("      expressions %lld of %lld (%5.1f%%)\n", static_cast<long long>(o.expressions),
                static_cast<long long>(o.expressionBudget), 100.0 * double(o.expressions) / double(o.expressionBudget));
    std::printf("      longest gap between yields to the screen %.3f s (%lld yields)\n", o.longestYieldGap,
                static_cast<long long>(o.yields));
    for (const char* name : {"PDV_RKPA.CMD MEMBERS", "PDV_RKLB.CMD", "PDV_RKGR.CMD", "PDV_PPGD.CMD", "PDV_RKLC.CMD", "PDV_PRDM.CMD",
                             "PDV_PRDR.CMD", "PDV_RKUN.CMD", "PDV_TPEV.CMD"}) {
        const auto it = o.programs.find(QString::fromLatin1(name));
        if (it == o.programs.end())
            std::printf("      %-21s not called\n", name);
        else
            std::printf("      %-21s %8.3f s in %lld calls, %11lld steps\n", name, it->second.seconds,
                        static_cast<long long>(it->second.calls), static_cast<long long>(it->second.steps));
    }
}

void BM_RecapReadPass(benchmark::State& state)
{
    for (auto _ : state) {
        for (int n : sizes()) {
            const std::unique_ptr<Period> p = period(n);
            std::printf("%6d book rows: %d SEF analytic items, %d register records, %d trace rows\n", n, p->sefItems,
                        p->registerRows, p->traceRows);
            Outcome native;
            Outcome interpreted;
            if (wanted("native"))
                print(n, "native", native = readPass(*p, true));
            if (wanted("interpreted"))
                print(n, "interpreted", interpreted = readPass(*p, false));
            for (const auto& [state, seen] : wanted("native") ? native.states : interpreted.states)
                std::printf("      %6d book rows \"%s\" (the first: %s)\n", seen.first, state.toUtf8().constData(),
                            seen.second.left(160).toUtf8().constData());
            if (wanted("native") && wanted("interpreted"))
                std::printf("      both paths: result %s (%lld characters, %lld items), steps %s, native %.2fx faster\n",
                            native.resultText == interpreted.resultText ? "equal" : "DIFFERENT",
                            static_cast<long long>(native.resultText.size()), static_cast<long long>(native.resultItems),
                            native.steps == interpreted.steps ? "equal" : "DIFFERENT", interpreted.seconds / native.seconds);
            std::fflush(stdout);
        }
    }
}

} // namespace

BENCHMARK(BM_RecapReadPass)->Unit(benchmark::kSecond)->Iterations(1);
