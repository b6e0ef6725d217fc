// The demo period as the VAT page calculates it, against the running zuv_server: its ledger
// (fin_glk) downloaded as the snapshot, the firm's programs, PDV.INI and SYS texts as the signed
// asset tree serves them, the calculation run with every expression parsed, with the compiled
// expressions and with the native programs: each run gives the kept result table, diagnostics,
// result INI and ledger marks (testdata/vat/demo_period).

#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"
#include "testing/zuv_test_support.h"
#include "vat/engine/pdv_calculation.h"
#include "vat/engine/pdv_calculation_test_support.h"
#include "vat/engine/pdv_input.h"
#include "vat/engine/pdv_sources.h"
#include "vat/generated/pdv_differential.h"
#include "vat/generated/pdv_native_programs.h"
#include "vat/pdv_api.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zuv;
using zuv::test::ZuvServerProcess;

namespace {

QString s(const char* text)
{
    // The kept files and the Serbian texts are UTF-8, so literals are read the same way on each
    // platform.
    return QString::fromUtf8(text);
}

// These two dates go to the snapshot request as ISO text and to each run as I_DOD and I_DDO, so
// the ledger and the calculation speak of the same days. The year 2025 is written apart from them,
// in the API scope and in POS_GOD, and has to move with them.
const QDate kFrom(2025, 10, 1);
const QDate kTo(2025, 10, 31);

// This list drives both the download into the memory sources and the digest check against the
// native routines. The names are bare here; the server's path puts APL/ before them.
const char* const kPrograms[] = {"PDV_OBR.IO", "PDV_GET.IO", "PDV_STSG.CMD", "PDV_USRC.CMD", "PDV_UTOT.CMD",
                                 "PDV_UBAL.CMD", "PDV_PPST.CMD", "PDV_SPOP.CMD", "PDV_ZBIR.CMD"};

QString goldenPath(const char* name)
{
    return test::sourceDir() + s("/testdata/vat/demo_period/") + s(name);
}

// A file that can't be opened gives one line saying so instead of a failure, and the comparison
// then reports it as a difference. The text "a\nb\n" splits into "a", "b" and an empty piece; that
// last piece is dropped, so the closing line end does not count as a line.
QStringList golden(const char* name)
{
    QFile file(goldenPath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {s("(no file ") + s(name) + u')'};
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// ZUV_UPDATE_GOLDEN=1 writes what the run gave as the kept files (to be read before committing).
void keep(const char* name, const QStringList& lines)
{
    // Without the variable set to 1 nothing is written. With it, the compiled run is compared with
    // files it has just written, so the later parsed and native runs are the ones really tested
    // then.
    if (qEnvironmentVariableIntValue("ZUV_UPDATE_GOLDEN") != 1)
        return;
    QDir().mkpath(QFileInfo(goldenPath(name)).path());
    QFile file(goldenPath(name));
    // A failed assertion leaves this helper alone: the test is marked failed, but its caller goes
    // on to the next part.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write((lines.join(u'\n') + u'\n').toUtf8());
}

// The server, the snapshot and the served texts are fetched once for the suite and held in
// statics; a test builds its own inputs from them through input(). Nothing in a test may alter the
// statics, since the next test reads them too.
class PdvDemoPeriod : public zuv::test::ZuvServerOperatorsSuite
{
protected:
    // A file of the signed tree as the workstation's asset sync receives it, checked against the
    // manifest's digest.
    static QByteArray served(const QString& path)
    {
        // Filled by the first call and reused afterwards, so the manifests are not asked for again
        // with every file. The common list goes in first and the firm's second, so a path in both
        // keeps the firm's digest.
        static QHash<QString, QString> listed;
        if (listed.isEmpty())
            for (const QJsonObject& ask : {QJsonObject{{"distribution", "common"}}, QJsonObject{{"distribution", "firm"}, {"asset_firm", "00123"}}}) {
                const test::ServerAnswer manifest = test::call(s_server->url(), "POST", s("/rob/reports/local/assets/manifest"), ask, s_token);
                EXPECT_EQ(manifest.status, 200) << manifest.detail().toStdString();
                // The manifest's payload is base64 around a JSON text, whose "files" array carries
                // a path and a sha256 for each file.
                const QByteArray payload = QByteArray::fromBase64(manifest.body.value("payload").toString().toLatin1());
                for (const QJsonValue& f : QJsonDocument::fromJson(payload).object().value("files").toArray())
                    listed.insert(f.toObject().value("path").toString(), f.toObject().value("sha256").toString());
            }
        EXPECT_TRUE(listed.contains(path)) << path.toStdString();
        const auto file = test::send(s_server->url(), "POST", s("/rob/reports/local/assets/file"),
                                     QJsonDocument(QJsonObject{{"path", path}}).toJson(QJsonDocument::Compact), s_token);
        EXPECT_EQ(file.status, 200) << path.toStdString();
        // toHex gives lower-case digits and the comparison is exact, so the manifest has to list
        // its digests in lower case as well.
        EXPECT_EQ(QString::fromLatin1(QCryptographicHash::hash(file.body, QCryptographicHash::Sha256).toHex()), listed.value(path))
            << path.toStdString();
        return file.body;
    }

    static void SetUpTestSuite()
    {
        // The base set-up comes first because s_server and s_token are used below. A fatal failure
        // in it only returns from that function, hence the check before going on.
        ZuvServerOperatorsSuite::SetUpTestSuite();
        if (HasFatalFailure())
            return;
        const PdvApi::Scope scope{ZuvServerProcess::demoFirmId(), s("2025"), s_server->url(), s_token};
        PdvApi api([scope] { return scope; });
        ZuvJsonMap period;
        period.set(s("date_from"), kFrom.toString(Qt::ISODate));
        period.set(s("date_to"), kTo.toString(Qt::ISODate));
        PdvCancellation token;
        s_snapshot = std::make_shared<PdvSnapshot>(api.downloadSnapshot(period, token, {}));
        ZuvJsonMap read;
        read.set(s("action"), s("read"));
        const ZuvJsonMap config = api.request(s("config"), read);
        s_configFile = config.find(s("file"))->text();
        s_configText = config.find(s("text"))->text();
        s_sources = std::make_shared<pdv_test::MemorySources>();
        // The sources are keyed by the bare program name, without APL/, which is also how the
        // digest test looks them up.
        for (const char* name : kPrograms)
            s_sources->files.insert(s(name), QString::fromUtf8(served(s("APL/") + s(name))));
        s_popdv = QString::fromUtf8(served(s("SYS/POPDV.INI")));
        s_pppdv = QString::fromUtf8(served(s("SYS/PPPDV.INI")));
    }
    static void TearDownTestSuite()
    {
        // The suite's own objects are let go before the base class takes down what it set up.
        s_snapshot.reset();
        s_sources.reset();
        ZuvServerOperatorsSuite::TearDownTestSuite();
    }

    // A fresh input for every run (the ledger's rows take the run's marks), as the page makes it.
    PdvCalculationInput input()
    {
        const PdvInput from(*s_snapshot);
        PdvCalculationInput in;
        in.tables = from.tables;
        in.emptyRecords = from.emptyRecords;
        in.variables = {{s("I_DOD"), ZuvValue(kFrom)},    {s("I_DDO"), ZuvValue(kTo)},     {s("POS_GOD"), ZuvValue(s("2025"))},
                        {s("A_FNAL"), ZuvValue(s("F_NALOG"))}, {s("G_BRPPP"), ZuvValue(s("1"))}, {s("GLK_PSNAL"), ZuvValue(s("90"))}};
        in.configFile = s_configFile;
        in.configText = s_configText;
        in.popdvIni = s_popdv;
        // PPPDV.INI is handed over under its bare name among the system files, while the POPDV.INI
        // text has a member of its own.
        in.systemFiles.insert(s("PPPDV.INI"), s_pppdv);
        // Each run gets its own PdvSources, but all of them read the one set of program texts
        // downloaded for the suite.
        in.sources = std::make_shared<PdvSources>(s_sources);
        in.tempFolder = m_temp.path();
        // The demo run is expected to ask nothing. A question fails the test and is answered with
        // false, so the run can still come to an end and show its other differences.
        in.onQuestion = [](const QString& question, bool) {
            ADD_FAILURE() << "asked: " << question.toStdString();
            return false;
        };
        return in;
    }

    static void expectGolden(const PdvCalculationOutcome& run, const char* how)
    {
        // A run that failed is reported with its diagnostics and not compared further. The
        // assertion ends only this helper, so the calling test continues.
        ASSERT_TRUE(run.failure.isEmpty()) << how << ": " << run.failure.toStdString() << "\n" << run.diagnostics.join(u'\n').toStdString();
        const std::pair<const char*, const QStringList*> parts[] = {{"pdv_result.txt", &run.rows},
                                                                     {"diagnostics.txt", &run.diagnostics},
                                                                     {"result_ini.txt", &run.companions},
                                                                     {"ledger_marks.txt", &run.ledger}};
        for (const auto& [name, lines] : parts) {
            QStringList given;
            // One entry may hold several lines, as "a\nb" does; splitting it makes the numbering
            // agree with the kept file's lines.
            for (const QString& line : *lines)
                given << line.split(u'\n');
            const QStringList kept = golden(name);
            // The loop runs to the longer of the two lists, so a missing or surplus line is a
            // difference too: with 3 kept and 2 given, the third compares against "(none)".
            for (qsizetype i = 0; i < std::max(kept.size(), given.size()); ++i)
                if (kept.value(i, s("(none)")) != given.value(i, s("(none)"))) {
                    ADD_FAILURE() << how << ", " << name << " line " << i + 1 << ":\n  kept:  " << kept.value(i, s("(none)")).toStdString()
                                  << "\n  given: " << given.value(i, s("(none)")).toStdString();
                    // Only the first difference of each part is reported, since one inserted line
                    // would shift all those after it.
                    break;
                }
        }
    }

    // Each test has a fixture object of its own, and so a new temporary folder; the runs inside
    // one test share it.
    QTemporaryDir m_temp;
    static inline std::shared_ptr<PdvSnapshot> s_snapshot;
    static inline std::shared_ptr<pdv_test::MemorySources> s_sources;
    static inline QString s_configFile, s_configText, s_popdv, s_pppdv;
};

// The served month reaches every book the demo's documents give, with the firm's own PDV.INI, and
// the calculation over it is the kept one whichever way its expressions run.
TEST_F(PdvDemoPeriod, TheServedProgramsCalculateTheKeptResultParsedAndCompiled)
{
    EXPECT_EQ(s_configFile, s("SYS/FIRMA_00123/PDV.INI"));
    const PdvCalculationOutcome compiled = pdvRunCalculationCase([this] { return input(); }, true);
    for (const auto& [name, lines] : std::initializer_list<std::pair<const char*, const QStringList*>>{
             {"pdv_result.txt", &compiled.rows}, {"diagnostics.txt", &compiled.diagnostics}, {"ledger_marks.txt", &compiled.ledger}}) {
        QStringList given;
        for (const QString& line : *lines)
            given << line.split(u'\n');
        keep(name, given);
    }
    {
        QStringList given;
        for (const QString& line : compiled.companions)
            given << line.split(u'\n');
        keep("result_ini.txt", given);
    }
    // Equal results alone would not show that compiled expressions were used; the hit count does,
    // and the parsed run below must have none.
    EXPECT_GT(compiled.compiledHits, 0);
    expectGolden(compiled, "compiled");
    // Checked apart from the kept files, which would accept a book without rows once they had been
    // rewritten from such a run.
    for (const char* book : {"IR", "UR", "U0", "DA", "PA", "IO", "UV", "IZ", "MP", "PO", "TT", "XX", "**"})
        EXPECT_FALSE(pdvBookRows(compiled, s(book)).isEmpty()) << book;
    // This has to stop the test, because front() below needs an element.
    ASSERT_EQ(compiled.companions.size(), 1);
    EXPECT_EQ(compiled.companions.front().split(u'\n').size() - 1, 44) << "the result INI's 43 lines under its name";

    const PdvCalculationOutcome parsed = pdvRunCalculationCase([this] { return input(); }, false);
    EXPECT_EQ(parsed.compiledHits, 0);
    expectGolden(parsed, "parsed");
}

// The served programs are the texts the native routines were made from: the run's statistics
// show every sub-program and both IO programs native, and the result is the kept one.
TEST_F(PdvDemoPeriod, TheServedProgramsRunNativelyToTheKeptResult)
{
    // A differing digest names the program whose served text is no longer the one its native
    // routine was made from, which explains any later difference in the results.
    const QHash<QString, QString> digests = pdvNativeDigests();
    for (const char* name : kPrograms)
        EXPECT_EQ(PdvCalculation::sourceDigest(s_sources->files.value(s(name))), digests.value(s(name))) << name;
    const PdvNativeOutcome native = pdvRunNativeCase([this] { return input(); }, true);
    expectGolden(native.calculation, "native");
    EXPECT_GT(native.nativeCalls, 0);
    const PdvNativeOutcome interpreted = pdvRunNativeCase([this] { return input(); }, false);
    EXPECT_EQ(interpreted.nativeCalls, 0);
    expectGolden(interpreted.calculation, "interpreted");
    // Native and interpreted runs must also agree on their steps and programs, not just on the
    // result.
    EXPECT_EQ(native.steps, interpreted.steps);
    EXPECT_EQ(native.programs, interpreted.programs);

    // As the page runs it: the statistics name every sub-program's calls as native.
    PdvCalculationInput in = input();
    // The native routines go into the input before it is moved into the calculation; afterwards
    // "in" is no longer ours to change.
    pdvInstallNativePrograms(in.native);
    PdvCalculation calculation(std::move(in));
    ASSERT_NO_THROW(calculation.run()) << calculation.diagnostics().join(u'\n').toStdString();
    for (const char* name : {"PDV_STSG.CMD", "PDV_USRC.CMD", "PDV_UTOT.CMD", "PDV_UBAL.CMD", "PDV_PPST.CMD", "PDV_SPOP.CMD", "PDV_ZBIR.CMD"}) {
        const PdvCalculation::ProgramStats stats = calculation.programStats().value(s(name));
        // Without this check a program that never ran could pass the next one, since zero native
        // calls equal zero calls.
        EXPECT_GT(stats.calls, 0) << name;
        EXPECT_EQ(stats.nativeCalls, stats.calls) << name;
        EXPECT_TRUE(calculation.diagnostics().filter(s(name) + s(": ")).join(u' ').contains(s("prevedeno"))) << name;
    }
}

} // namespace
