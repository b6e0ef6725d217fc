// The demo firm's recapitulation: its own programs and rules from the signed tree that
// `--init-demo` writes, run by the workstation's recapitulation over the period's context from the
// server, end "READY" with a PDF; a listing longer than a page starts each page with its title.

#include "legacy/data/dbf.h"
#include "platform/pdf/zuv_pdf_engine.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"
#include "vat/engine/pdv_calculation_result.h"
#include "vat/engine/pdv_sources.h"
#include "vat/workflow/pdv_report_snapshot.h"
#include "vat/workflow/pdv_saved_arrays.h"
#include "vat/workflow/pdv_workflow_runtime.h"
#include "vat/workflow/pdv_workflow_test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <algorithm>

#include <gtest/gtest.h>

using namespace zuv;

namespace {

// Runs the workstation's VAT programs from the demo tree of a live test server against the report
// context which that server returns. Each test posts the period, builds a PdvWorkflowSetup from
// the reply, the tree and a few hand-made book rows, and moves it into a PdvWorkflowRuntime that
// is initialized before any program runs. The first test judges the printed PDFs through
// overlappingLines and the page text; the second calls one program directly and checks the array
// it returns. TreeSources finds programs in the tree, and TreeWithStandIns adds short replacements
// for those the tree lacks.
QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// The demo tree's programs by file name (the firm's folder first).
class TreeSources : public ZuvSources
{
public:
    explicit TreeSources(QString root)
        : m_root(std::move(root))
    {}
    QString read(const QString& name) override
    {
        const std::optional<QString> path = resolve(name);
        // A name that resolves nowhere raises an error carrying the requested name, so a missing
        // program is not mistaken for an empty one.
        if (!path)
            throw ZuvError(s("Nije pronađen izveštaj: ") + name);
        QFile f(m_root + u'/' + *path);
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }
    std::optional<QString> resolve(const QString& name) override
    {
        // Only the file name counts, in upper case and whatever the folder or slash style:
        // "\apl\pdv_reks.var" becomes "PDV_REKS.VAR".
        const QString file = QString(name).replace(u'\\', u'/').section(u'/', -1).toUpper();
        // The order decides which copy wins: a file in FIRMA_00123 hides one of the same name in
        // the root. The path returned is relative to m_root, which read puts back in front.
        for (const QString& folder : {s("FIRMA_00123/"), QString()})
            if (QFile::exists(m_root + u'/' + folder + file))
                return folder + file;
        return std::nullopt;
    }

private:
    QString m_root;
};

// The first two lines of a page that a reader sees drawn over each other (pdftotext's boxes), or
// nothing when every line stands clear of the one above it.
QString overlappingLines(const QByteArray& pdf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(s("document.pdf"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(pdf);
    // Closing flushes the buffered bytes; the external tool opens the file by path and could
    // otherwise see it incomplete.
    file.close();
    QProcess tool;
    tool.start(s("pdftotext"), {s("-bbox-layout"), path, s("-")});
    // A tool that cannot start, runs past 30 seconds or exits with an error yields a text, so
    // callers expecting an empty result fail instead of passing unchecked.
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0)
        return s("pdftotext failed");
    QXmlStreamReader xml(tool.readAllStandardOutput());
    QList<std::pair<double, double>> lines; // yMin, yMax of the page's lines
    QString problem;
    // Sorts one page's lines by top edge and compares each with the one before, allowing half a
    // point of overlap. After a line from 100 to 112, one starting at 111.8 is clear and one at
    // 110 is reported. Only heights are compared, so two lines side by side count as overlapping.
    // Once a problem is found, later pages do not replace it.
    const auto check = [&] {
        std::sort(lines.begin(), lines.end());
        for (qsizetype i = 1; i < lines.size() && problem.isEmpty(); ++i)
            if (lines[i].first < lines[i - 1].second - 0.5)
                problem = s("lines at %1 and %2 overlap").arg(lines[i - 1].first).arg(lines[i].first);
        lines.clear();
    };
    while (!xml.atEnd()) {
        xml.readNext();
        // Heights start again on each page, so the lines gathered so far are checked and dropped
        // before the new page adds its own.
        if (xml.isStartElement() && xml.name() == u"page")
            check();
        if (xml.isStartElement() && xml.name() == u"line")
            lines.append({xml.attributes().value(QStringLiteral("yMin")).toDouble(), xml.attributes().value(QStringLiteral("yMax")).toDouble()});
    }
    // No further page element follows the last page, so its lines are checked here.
    check();
    return problem;
}

class FinPdvDemo : public zuv::test::ZuvServerOperatorsSuite
{};

TEST_F(FinPdvDemo, RecapitulationOfTheDemoFirmEndsReady)
{
    const QString apl = QDir(s_server->dataDir()).filePath(s("assets/APL"));
    ASSERT_TRUE(QFile::exists(apl + s("/PDV_REKS.VAR")));
    ASSERT_TRUE(QFile::exists(apl + s("/PDV_PRSC.VAR")));
    QJsonObject period{{"date_from", "2026-01-01"}, {"date_to", "2026-03-31"}};
    const auto context = post(s("/fin/pdv/report-context"), period);
    ASSERT_EQ(context.status, 200) << context.detail().toStdString();

    PdvWorkflowSetup setup;
    QList<ZuvField> fields{ZuvField::from(s("TIP"), s("C"), 2, 0), ZuvField::from(s("OSN18"), s("N"), 15, 2),
                           ZuvField::from(s("SEF_VEZE"), s("C"), 40, 0)};
    std::vector<ZuvRecord> rows;
    for (const auto& [tip, osn] : {std::pair{"IR", 100000}, {"IR", 5000}, {"UR", 20000}})
        rows.push_back(zuvNewRecord({{s("TIP"), ZuvValue(s(tip))},
                                     {s("OSN18"), ZuvValue(ZuvNumber::fromInt(osn, 2))},
                                     {s("SEF_VEZE"), ZuvValue(QString())}}));
    setup.result = std::make_shared<const PdvCalculationResult>(fields, rows, std::vector<ZuvRecord>{}, QStringList{},
                                                                QMap<QString, QString>{});
    // The reply is written back to JSON text so that it passes through zuvParseJson and reaches
    // the snapshot as the runtime's own values. The dates repeat those posted above.
    setup.snapshot = std::make_shared<PdvReportSnapshot>(
        zuvParseJson(QJsonDocument(context.body).toJson(QJsonDocument::Compact)).map(), s("2026-01-01"), s("2026-03-31"));
    setup.sources = std::make_shared<PdvProgramSources>(std::make_shared<TreeSources>(apl), false);
    // A file that cannot be opened gives no value rather than an error, unlike readSystem below,
    // which raises for every name.
    setup.readBinary = [apl](const QString& name) -> std::optional<QByteArray> {
        QFile f(apl + u'/' + name);
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        return f.readAll();
    };
    setup.readSystem = [](const QString& name) -> QString { throw ZuvError(s("Nedostaje SYS/") + name); };
    // G_PIB is taken from the snapshot, which must therefore be built first. The period's dates go
    // in as date values here, while the snapshot took them as texts.
    setup.variables = {{s("I_DOD"), ZuvValue(QDate(2026, 1, 1))}, {s("I_DDO"), ZuvValue(QDate(2026, 3, 31))},
                       {s("G_PIB"), ZuvValue(setup.snapshot->pib)}, {s("POS_GOD"), ZuvValue(s("2026"))}};
    // The setup is moved from here on; later checks go through run.
    PdvWorkflowRuntime run(std::move(setup));
    run.initialize();
    EXPECT_EQ(run.files().load(s("/pdv/period_RKUP.VAR"))->items.at(0), ZuvValue(5));
    // Of the seven switches only the sixth is on.
    const QByteArray pdf = run.recap({ZuvValue(false), ZuvValue(false), ZuvValue(false), ZuvValue(false), ZuvValue(false),
                                      ZuvValue(true), ZuvValue(false)});
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_EQ(overlappingLines(pdf), QString()) << "the recapitulation's lines stand clear of each other";
    // Stops the test before the lines below dereference an empty optional.
    ASSERT_TRUE(run.recapDone.has_value());
    // These indexes count from zero while the programs count from one, so items[9] is a program's
    // element 10 and items[1] its element 2.
    EXPECT_EQ((*run.recapDone)->items[9], ZuvValue(s("READY")));
    EXPECT_EQ((*run.recapDone)->items[1], ZuvValue(2));
    // January to March 2026 is expected as the quarter code K01.
    EXPECT_EQ(run.period(), s("K01"));
    // Its rules print.
    const ZuvArray rules = run.files().load(s("/pdv/rules/PDV_REKS.VAR"));
    const QByteArray printed = run.report(s("PDV_RKRP.CMD"), {ZuvValue(rules), ZuvValue(), ZuvValue(true)});
    EXPECT_TRUE(printed.startsWith("%PDF"));
    EXPECT_EQ(overlappingLines(printed), QString()) << "the rules' lines stand clear of each other";
    // A list longer than a page goes on over pages that each begin with its title.
    ZuvList many;
    // The third element runs from 1 to 150, giving enough distinct entries to fill more than one
    // page.
    for (int i = 1; i <= 150; ++i)
        many.push_back(ZuvValue(zuvNewArray({ZuvValue(s("EP")), ZuvValue(s("UR")), ZuvValue(ZuvNumber::fromInt(i))})));
    const std::unique_ptr<ZuvPdfEngine> listing =
        ZuvPdfEngine::open(run.report(s("PDV_RKRP.CMD"), {ZuvValue(zuvNewArray(many)), ZuvValue(), ZuvValue(true)}), s("rules.pdf"));
    // With a single page the title check below would prove nothing about continuation, so the test
    // stops here.
    ASSERT_GT(listing->pageCount(), 1);
    int listed = 0;
    for (int page = 0; page < listing->pageCount(); ++page) {
        QStringList lines;
        // Blank lines are dropped and inner spaces collapsed, so lines.first() is the first text
        // visible on the page, whatever spacing the extraction yields.
        for (const QString& line : listing->pageText(page).text.split(QRegularExpression(s("[\\r\\n]+"))))
            if (const QString shown = line.simplified(); !shown.isEmpty())
                lines.append(shown);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.first().toStdString(), "Pravila EPP i ZE") << page + 1;
        // Counts the lines holding an entry, summed over the pages; one entry lost at a page break
        // would leave 149.
        listed += int(lines.filter(s("EP / UR / kolona ")).size());
    }
    EXPECT_EQ(listed, 150);
}

// The demo tree's programs, with small stand-ins for the compiled workflow programs the tree does
// not carry yet.
class TreeWithStandIns : public TreeSources
{
public:
    using TreeSources::TreeSources;
    QString read(const QString& name) override
    {
        if (!TreeSources::resolve(name))
            if (const auto it = standIns.constFind(key(name)); it != standIns.constEnd())
                return *it;
        return TreeSources::read(name);
    }
    std::optional<QString> resolve(const QString& name) override
    {
        if (const std::optional<QString> found = TreeSources::resolve(name))
            return found;
        if (standIns.contains(key(name)))
            return key(name);
        return std::nullopt;
    }
    // Must reduce names just as TreeSources::resolve does, and the keys of standIns must be in
    // this form, or a lookup misses.
    static QString key(const QString& name) { return QString(name).replace(u'\\', u'/').section(u'/', -1).toUpper(); }
    // Each text is a whole program whose result keeps the shape its caller indexes. PDV_PRDE.CMD
    // ignores trailing spaces, so "AB " equals "AB", and returns false if either value is not
    // text. PDV_RKLC.CMD turns each raw row into twenty elements, the raw row itself last.
    QHash<QString, QString> standIns{
        {s("PDV_PRDE.CMD"), s("PARAMETERS a, b\nIF VALTYPE(a) != 'C' .OR. VALTYPE(b) != 'C'\n  RETURN .F.\nENDIF\nRETURN RTRIM(a) == RTRIM(b)\n")},
        {s("PDV_PEAD.CMD"), s("PARAMETERS aRaw, aEvents\nRETURN {0, 0, 0, '', {}}\n")},
        {s("PDV_PRDJ.CMD"), s("PARAMETERS aRaw\nLOCAL aOut := {}, i\nFOR i := 1 TO Len(aRaw[9])\n"
                              "  AADD(aOut, {aRaw[9, i, 1], {aRaw[9, i, 2], 0, 0, 0, 0}, {.T., .F., .F., .F., .F.}, ''})\nNEXT\nRETURN aOut\n")},
        {s("PDV_RKGR.CMD"), s("RETURN {}\n")},
        {s("PDV_PPGD.CMD"), s("RETURN {}\n")},
        {s("PDV_RKLC.CMD"), s("PARAMETERS aRaw\nLOCAL aOut := {}, i\nFOR i := 1 TO Len(aRaw)\n"
                              "  AADD(aOut, {aRaw[i, 11], aRaw[i, 1], aRaw[i, 4], aRaw[i, 5], aRaw[i, 6], aRaw[i, 7], aRaw[i, 12], '', aRaw[i, 2], aRaw[i, 3],"
                              " aRaw[i, 14], 'NIJE PRONADJENO U EVIDENCIJAMA', {}, '', '', .F., .F., .F., '', aRaw[i]})\nNEXT\nRETURN aOut\n")}};
};

TEST_F(FinPdvDemo, TheRecapitulationPassReadsTheDemoPeriod)
{
    const QString apl = QDir(s_server->dataDir()).filePath(s("assets/APL"));
    ASSERT_TRUE(QFile::exists(apl + s("/PDV_RKPA.CMD"))) << "the pass is in the signed tree";
    QJsonObject period{{"date_from", "2026-01-01"}, {"date_to", "2026-03-31"}};
    const auto context = post(s("/fin/pdv/report-context"), period);
    ASSERT_EQ(context.status, 200) << context.detail().toStdString();

    PdvWorkflowSetup setup;
    using pdv_workflow_test::BookRow;
    // One issued and one received row; the received one has a zero amount and must still be among
    // the two linked rows checked at the end.
    setup.result = pdv_workflow_test::passBooks({{"IR", "1", 1, "IR-1/26", "", "", "3.2", 100000, "V"},
                                                 {"UR", "2", 1, "UR-7", "", "", "", 0, "V"}});
    setup.snapshot = std::make_shared<PdvReportSnapshot>(
        zuvParseJson(QJsonDocument(context.body).toJson(QJsonDocument::Compact)).map(), s("2026-01-01"), s("2026-03-31"));
    setup.sources = std::make_shared<PdvProgramSources>(std::make_shared<TreeWithStandIns>(apl), false);
    setup.readBinary = [apl](const QString& name) -> std::optional<QByteArray> {
        QFile f(apl + u'/' + name);
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        return f.readAll();
    };
    setup.readSystem = [](const QString& name) -> QString { throw ZuvError(s("Nedostaje SYS/") + name); };
    setup.variables = {{s("I_DOD"), ZuvValue(QDate(2026, 1, 1))}, {s("I_DDO"), ZuvValue(QDate(2026, 3, 31))},
                       {s("G_PIB"), ZuvValue(setup.snapshot->pib)}, {s("POS_GOD"), ZuvValue(s("2026"))}};
    PdvWorkflowRuntime run(std::move(setup));
    run.initialize();
    // Registered only when the runtime has no such function, so an existing one is not replaced,
    // and before the command that may call it.
    if (!run.rt().hasFunction(s("X2CCC")))
        run.rt().registerFunction(s("X2CCC"), [](ZuvRuntime&, const ZuvArgs& a) -> ZuvValue {
            return ZuvValue(QString::fromStdString(pdv_workflow_test::legacyText(a.arg(0))));
        });
    auto list = [](ZuvList values) { return ZuvValue(zuvNewArray(std::move(values))); };
    const ZuvValue result = run.command(
        s("PDV_RKPA.CMD"), {ZuvValue(s("READ")), ZuvValue(s("PDV_FLOW")), ZuvValue(s("/pdv/period")), ZuvValue(run.period()),
                            list({}), list({}), list({}), ZuvValue(1), ZuvValue(s("SIG")), list({}), list({}), list({})});
    // On failure the message shows what the program returned instead of an array.
    ASSERT_TRUE(result.isArray()) << pdv_workflow_test::legacyText(result);
    const ZuvList& r = result.array()->items;
    // The size is asserted before r[8] and r[11] are read, since indexing past the end would be
    // undefined.
    ASSERT_EQ(r.size(), 12u);
    EXPECT_EQ(r[0], ZuvValue(s("RK_P1_LINKS_1")));
    EXPECT_EQ(r[1], ZuvValue(run.snapshot().pib));
    const ZuvList& sources = r[11].array()->items;
    // Any service other than D is expected to appear as M.
    EXPECT_EQ(sources[3], ZuvValue(run.snapshot().service == s("D") ? s("D") : s("M")));
    EXPECT_EQ(sources[9].array()->items.size(), 2u) << "both book rows linked";
    EXPECT_EQ(sources[10], ZuvValue(s("/apl/PDV_PRSC.VAR")));
    ASSERT_TRUE(r[8].isArray());
    EXPECT_TRUE(r[8].array()->items[0].isArray()) << "the control rows";
}

} // namespace
