/*
 * Runs whole legacy programs through ZuvLocalEngine and checks what comes out: the text and page
 * count of the PDF, the exact error messages, and the variables and functions left in the runtime.
 * Programs are put into an in-memory source map under their file names, while DBF tables are
 * written as real files into a temporary directory that the engine gets as its working directory.
 * Most tests then make an engine, execute an entry program and search the extracted PDF text. An
 * engine accepts one execute call, so a test that needs a second run makes another engine over the
 * same sources. The remaining tests call dispatch, withExtension, callFrp or the runtime directly,
 * without a full run.
 */
#include "legacy/reports/zuv_local_engine.h"

#include "legacy/data/dbf.h"
#include "legacy/data/zuv_dbf.h"
#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/interpreter/zuv_sources.h"
#include "legacy/layout/zuv_pdf_test_tools.h"
#include "legacy/layout/zuv_report_fonts.h"
#include "legacy/layout/zuv_xpr_session.h"
#include "legacy/reports/zuv_reports_test_support.h"
#include "platform/app_error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zuv {
namespace {

// The engine keeps a reference to the sources, so an engine made here must not outlive the
// fixture. Engines are locals of the test bodies, which end before these members are destroyed.
class LocalEngine : public ::testing::Test
{
protected:
    // Gives a fresh engine over the shared sources and directory. The menu callback answers 0,
    // which means no choice, and there is no data source, so programs used here have to work from
    // local files and sources.
    std::unique_ptr<ZuvLocalEngine> engine(const std::vector<std::pair<QString, ZuvValue>>& variables = {},
                                           ZuvLocalEngine::Options options = {})
    {
        return std::make_unique<ZuvLocalEngine>([](const QString&, const QStringList&) { return 0; }, nullptr, dir.path(),
                                                createZuvReportPdf(), sources, variables, std::move(options));
    }
    // Runs the entry and turns a ZuvError into its message for an exact comparison. An exception
    // of another type passes through and fails the test.
    QString error(ZuvLocalEngine& e, const QString& entry)
    {
        try {
            e.execute(entry);
        } catch (const ZuvError& err) {
            return err.message();
        }
        // A run that does not throw gives this marker, so a comparison with an expected message
        // fails visibly instead of passing on an empty text.
        return QStringLiteral("(no error)");
    }
    void writeArticles()
    {
        // The whole numbers below carry two decimals: fromInt(1000, 2) is 10.00. ULAZ therefore
        // runs 10.00, 20.00, 30.00, 40.00 and IZLAZ 2.50, 5.00, 7.50, 10.00, so the differences
        // are 7.50, 15.00, 22.50 and 30.00.
        QList<ZuvField> fields = {ZuvField::from(QStringLiteral("SIFRA"), QStringLiteral("C"), 6, 0),
                                  ZuvField::from(QStringLiteral("NAZIV"), QStringLiteral("C"), 20, 0),
                                  ZuvField::from(QStringLiteral("ULAZ"), QStringLiteral("N"), 10, 2),
                                  ZuvField::from(QStringLiteral("IZLAZ"), QStringLiteral("N"), 10, 2)};
        std::vector<ZuvRecord> rows;
        // The names are deliberately out of alphabetical order. Record order and index order
        // differ, so a report that ignored its index would list Jabuka before Breskva.
        const char* names[] = {"Šljiva", "Jabuka", "Kruška", "Breskva"};
        for (int i = 0; i < 4; ++i)
            rows.push_back(zuvNewRecord({{QStringLiteral("SIFRA"), ZuvValue(QStringLiteral("A%1").arg(i + 1))},
                                         {QStringLiteral("NAZIV"), ZuvValue(QString::fromUtf8(names[i]))},
                                         {QStringLiteral("ULAZ"), ZuvValue(ZuvNumber::fromInt(1000 * (i + 1), 2))},
                                         {QStringLiteral("IZLAZ"), ZuvValue(ZuvNumber::fromInt(250 * (i + 1), 2))}}));
        // The file object is local, and its destructor closes the file and flushes the bytes. The
        // table is complete on disk when this helper returns, which is why tests call it before
        // executing a program.
        QFile file(dir.path() + QStringLiteral("/ARTIKLI.DBF"));
        file.open(QIODevice::WriteOnly);
        file.write(ZuvDbfFile::encode(fields, rows));
    }

    QTemporaryDir dir;
    test::MapSources sources;
};

TEST_F(LocalEngine, FrpReportOverADbfTableBecomesThePdf)
{
    writeArticles();
    sources.addFixture(QStringLiteral("PROMET.CMD"));
    sources.addFixture(QStringLiteral("PROMET.FRP"));
    auto e = engine();
    const test::PdfFile pdf(e->execute(QStringLiteral("PROMET.CMD")));
    // An assertion rather than an expectation: reading text from a broken file would only add
    // misleading failures.
    ASSERT_TRUE(pdf.structureIsValid());
    EXPECT_TRUE(pdf.everyFontEmbedded());
    const QString text = pdf.text();
    EXPECT_TRUE(text.contains(QStringLiteral("Promet artikala"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Magacin: 0001")));
    EXPECT_TRUE(text.contains(QStringLiteral("Ђорђе и čiča Kovačević")));
    EXPECT_TRUE(text.contains(QStringLiteral("Ukupno:")));
    EXPECT_TRUE(text.contains(QStringLiteral("25,00")));
    // Rows follow the index on NAZIV.
    EXPECT_LT(text.indexOf(QStringLiteral("Breskva")), text.indexOf(QStringLiteral("Jabuka")));
    EXPECT_LT(text.indexOf(QStringLiteral("Kruška")), text.indexOf(QStringLiteral("Šljiva")));
    pdf.savePagePng(1, QStringLiteral("engine_frp_over_dbf"));
}

TEST_F(LocalEngine, GraphicPrintProgramBecomesThePdf)
{
    sources.addFixture(QStringLiteral("OTPREMN.CMD"));
    auto e = engine();
    const test::PdfFile pdf(e->execute(QStringLiteral("OTPREMN.CMD")));
    ASSERT_TRUE(pdf.structureIsValid());
    const QString text = pdf.text();
    EXPECT_TRUE(text.contains(QStringLiteral("Petrović d.o.o., Niš")));
    EXPECT_TRUE(text.contains(QStringLiteral("Kruška")));
    pdf.savePagePng(1, QStringLiteral("engine_xpr_program"));
}

TEST_F(LocalEngine, IoScriptWithWindowsLineEndsPrintsIntoThePdf)
{
    sources.addFixture(QStringLiteral("ZALIHE.IO"));
    auto e = engine();
    const test::PdfFile pdf(e->execute(QStringLiteral("ZALIHE.IO")));
    // Runs of blanks and line breaks collapse to one space, so the phrases below match whatever
    // gaps the page layout leaves between words.
    const QString text = pdf.text().simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("Zalihe na dan 31.12.2025"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Stavka 3 kolicina 30")));
    EXPECT_TRUE(text.contains(QStringLiteral("Ukupno: 60")));
    pdf.savePagePng(1, QStringLiteral("engine_io_script"));
}

TEST_F(LocalEngine, IoScriptSortsADbfTableThroughATemporaryTableIntoThePdf)
{
    writeArticles();
    // The program opens the table and hands "Magacin 1" to the script, which reads it as
    // IZV_PARAM[1]. The script works on the table that its caller left open.
    sources.add(QStringLiteral("LAGER.CMD"), QStringLiteral("DBF_OPEN \"ARTIKLI.DBF\"\nFN_IO(\"LAGER\", \"Magacin 1\")\n"));
    // The script copies each article into the temporary table STANJE with ULAZ - IZLAZ as its
    // stock, indexes that table by name and prints it from there. Šljiva has 10.00 - 2.50, hence
    // the 7.50 expected below.
    sources.add(QStringLiteral("LAGER.IO"),
                QStringLiteral("<PRINT>=\"Lager: \" + IZV_PARAM[1]\n"
                               "<OPEN_BASE>={\"STANJE\", .T., {{\"NAZIV\",\"C\",20,0}, {\"STANJE\",\"N\",12,2}}}\n"
                               "<DO>={\"ARTIKLI\", 0}\n<ADD_REC>={{\"NAZIV\", NAZIV}, {\"STANJE\", ULAZ - IZLAZ}}\n<ENDDO>\n"
                               "<INDEX>=NAZIV\n<DO>={\"STANJE\", 0}\n<PRINT>=Trim(NAZIV) + \" \" + STR(STANJE, 8, 2)\n<ENDDO>\n"
                               "<EJECT>\n<PRINT_YX>={\"Kraj liste\", 0, 5, 10}\n<IZV_END>\n"));
    auto e = engine();
    const test::PdfFile pdf(e->execute(QStringLiteral("LAGER.CMD")));
    ASSERT_TRUE(pdf.structureIsValid());
    EXPECT_TRUE(pdf.everyFontEmbedded());
    // The EJECT near the end of the script starts the second page, which holds the line placed by
    // PRINT_YX.
    EXPECT_EQ(pdf.pageCount(), 2);
    const QString text = pdf.text().simplified();
    // The line printed before any IZV_START lands in a report made on demand.
    EXPECT_TRUE(text.contains(QStringLiteral("Lager: Magacin 1"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Šljiva 7.50")));
    EXPECT_TRUE(text.contains(QStringLiteral("Kraj liste")));
    EXPECT_LT(text.indexOf(QStringLiteral("Breskva 30.00")), text.indexOf(QStringLiteral("Jabuka 15.00")));
    EXPECT_LT(text.indexOf(QStringLiteral("Kruška 22.50")), text.indexOf(QStringLiteral("Šljiva")));
    // Every table is closed with the run; the temporary one keeps its records by name.
    EXPECT_TRUE(e->dbf().tables().empty());
    EXPECT_TRUE(e->dbf().virtualTables.contains(QStringLiteral("STANJE")));
    pdf.savePagePng(1, QStringLiteral("engine_io_temporary_table"));
}

TEST_F(LocalEngine, PrintAtPositionChecksItsArray)
{
    // The first three scripts fail on the shape of the argument: none at all, a text instead of an
    // array, and three elements instead of four. The last has the right shape and gets as far as
    // the font index, where 1 is refused while the LAGER script above prints with 0. Each message
    // starts with the script name and the line number.
    const struct { const char* script; const char16_t* message; } cases[] = {
        {"<PRINT_YX>", u"POZ.IO:1: PRINT_YX zahteva {tekst,font,y,x}"},
        {"<PRINT_YX>='tekst'", u"POZ.IO:1: PRINT_YX zahteva {tekst,font,y,x}"},
        {"<PRINT_YX>={'tekst', 0, 1}", u"POZ.IO:1: PRINT_YX zahteva {tekst,font,y,x}"},
        {"<PRINT_YX>={'tekst', 1, 1, 1}", u"POZ.IO:1: PRINT_YX font indeks nije podržan"},
    };
    for (const auto& c : cases) {
        // The same name is added in every round, so the test relies on the new text replacing the
        // previous one, and each round needs its own engine.
        sources.add(QStringLiteral("POZ.IO"), QString::fromUtf8(c.script));
        auto e = engine();
        EXPECT_EQ(error(*e, QStringLiteral("POZ.IO")), QString::fromUtf16(c.message)) << c.script;
    }
}

TEST_F(LocalEngine, RunsOnceAndReportsMissingOutput)
{
    sources.add(QStringLiteral("PRAZAN.CMD"), QStringLiteral("x := 1"));
    auto e = engine();
    EXPECT_EQ(error(*e, QStringLiteral("PRAZAN.CMD")), QStringLiteral("Izveštaj je završen bez poziva PDF izveštaja"));
    // The first run failed, yet it still used the engine up. The second call is refused for that
    // reason before the missing output can be reported again.
    EXPECT_EQ(error(*e, QStringLiteral("PRAZAN.CMD")), QStringLiteral("Za svaki izveštaj napravite novu instancu ZuvLocalEngine"));
    // With allowNoOutput as the last argument, the same program ends normally with empty bytes.
    EXPECT_TRUE(engine()->execute(QStringLiteral("PRAZAN.CMD"), {}, {}, true, true).isEmpty());
    sources.add(QStringLiteral("IZV.FRP"), QStringLiteral("COLUMNS={'A'}\nFIELDS={'A'}\nTRANS={''}\nDATA={{1}}"));
    // This program does produce a report; the bytes are empty only because returnFinalPdf is
    // false. The next line runs it with the default and gets the PDF.
    EXPECT_TRUE(engine()->execute(QStringLiteral("IZV.FRP"), {}, {}, false).isEmpty());
    EXPECT_TRUE(engine()->execute(QStringLiteral("IZV.FRP")).startsWith("%PDF-"));
}

TEST_F(LocalEngine, EveryFailureOfARunReachesOnFailed)
{
    sources.add(QStringLiteral("ERAC_VAR.CMD"), QString());
    sources.add(QStringLiteral("GRESKA.CMD"), QStringLiteral("x := 1 +"));
    // One failing run: the program to execute, the function installed as documentVariables, and
    // the message onFailed must receive. An empty message means that only the call itself is
    // checked, not its wording.
    struct Case
    {
        const char* entry;
        std::function<ZuvValue(const ZuvList&)> variables;
        QString told;
    };
    // The cases cover a syntax error in the program and three kinds of exception thrown by
    // documentVariables: the application's own error, a standard exception, and a plain int. The
    // first two of those keep their text. An int carries none, so a general message is expected.
    const Case cases[] = {
        {"GRESKA.CMD", {}, QString()},
        {"ERAC_VAR.CMD", [](const ZuvList&) -> ZuvValue { throw AppError(QStringLiteral("Varijable dokumenta nisu dostupne.")); },
         QStringLiteral("Varijable dokumenta nisu dostupne.")},
        {"ERAC_VAR.CMD", [](const ZuvList&) -> ZuvValue { throw std::runtime_error("disk je pun"); }, QStringLiteral("disk je pun")},
        {"ERAC_VAR.CMD", [](const ZuvList&) -> ZuvValue { throw 7; },
         QStringLiteral("Izveštaj je prekinut neočekivanom greškom.")},
    };
    for (const Case& c : cases) {
        auto e = engine();
        e->documentVariables = c.variables;
        // Optional, so that a callback that was never called can be told from one called with an
        // empty message.
        std::optional<QString> told;
        e->onFailed = [&told](const ZuvError& error) { told = error.message(); };
        bool threw = false;
        try {
            e->execute(QString::fromLatin1(c.entry));
        } catch (...) {
            threw = true;
        }
        EXPECT_TRUE(threw) << c.entry;
        ASSERT_TRUE(told.has_value()) << c.entry;
        if (!c.told.isEmpty()) {
            EXPECT_EQ(*told, c.told);
        }
    }
}

TEST_F(LocalEngine, DispatchByExtension)
{
    sources.add(QStringLiteral("A.CMD"), QStringLiteral("PARAMETERS x\nRETURN x * 2"));
    sources.add(QStringLiteral("B.XYZ"), QStringLiteral(""));
    sources.add(QStringLiteral("POZIV.CMD"), QStringLiteral("PUBLIC r\nr := RUNCMD('A', 21)"));
    auto e = engine();
    // Unlike execute, dispatch may be called repeatedly on one engine, and it gives back the
    // program's own RETURN value, here 2 * 2.
    EXPECT_EQ(e->dispatch(QStringLiteral("A.CMD"), {ZuvValue(2)}).number(), ZuvNumber::fromInt(4));
    // The name has no extension and is found as POZIV.CMD. RUNCMD likewise finds A.CMD from 'A'
    // and returns 21 * 2 into r, which is public and so can still be read after the program ends,
    // under its upper-case name.
    e->dispatch(QStringLiteral("POZIV"));
    EXPECT_EQ(e->runtime().context().get(QStringLiteral("R")).number(), ZuvNumber::fromInt(42));
    try {
        // This source exists, so the lookup succeeds and the refusal comes from the unknown
        // extension. NEMA.CMD below is the opposite case: a known extension with no source.
        e->dispatch(QStringLiteral("B.XYZ"));
        ADD_FAILURE();
    } catch (const ZuvError& err) {
        EXPECT_EQ(err.message(), QStringLiteral("Lokalno izvršavanje formata .XYZ još nije povezano"));
    }
    try {
        e->dispatch(QStringLiteral("NEMA.CMD"));
        ADD_FAILURE();
    } catch (const ZuvError& err) {
        EXPECT_EQ(err.message(), QStringLiteral("Nije pronađen izveštaj: NEMA.CMD"));
    }
    EXPECT_EQ(ZuvLocalEngine::withExtension(QStringLiteral("DIR.X/PROG"), QStringLiteral(".CMD")), QStringLiteral("DIR.X/PROG.CMD"));
    EXPECT_EQ(ZuvLocalEngine::withExtension(QStringLiteral("PROG.IO"), QStringLiteral(".CMD")), QStringLiteral("PROG.IO"));
}

TEST(LocalEngineNames, AProgramNameGetsTheExtensionOnlyWhenItHasNone)
{
    // These names hold half of a surrogate pair, one after the extension and one before the dot.
    // Both count as having no extension although they contain .IO, while the complete pair after a
    // dot counts as one.
    QString loneHigh = QStringLiteral("PROG.IO");
    loneHigh.append(QChar(0xD800));
    QString loneLow = QStringLiteral("PR");
    loneLow.append(QChar(0xDC00));
    loneLow.append(QStringLiteral(".IO"));
    const QString pair = QStringLiteral("PROG.") + QString::fromUtf8("\xF0\x9F\x98\x80");
    // The rule behind the table: a name has an extension when the part after its last slash
    // contains a dot with at least one character behind it. A dot in a folder name does not count,
    // nor does a dot at the very end, but a blank or a line break after the dot is enough.
    const struct
    {
        QString name;
        bool hasOne;
    } cases[] = {
        {QStringLiteral("PROG"), false},
        {QStringLiteral("PROG.CMD"), true},
        {QStringLiteral("prog.cmd"), true},
        {QStringLiteral("PROG.IO"), true},
        {QStringLiteral("PROG.X"), true},
        {QStringLiteral("PROG.TAR.GZ"), true},
        {QStringLiteral("PROG."), false},
        {QStringLiteral("."), false},
        {QStringLiteral(".CMD"), true},
        {QString(), false},
        {QStringLiteral("DIR.X/PROG"), false},
        {QStringLiteral("DIR.X/PROG.IO"), true},
        {QStringLiteral("DIR/PROG"), false},
        {QStringLiteral("DIR/.CMD"), true},
        {QStringLiteral("PROG./"), false},
        {QStringLiteral("A/B.C/D"), false},
        {QStringLiteral("DIR.X\\PROG"), true},  // a backslash is not a folder mark here
        {QStringLiteral("SYS\\PROG"), false},
        {QStringLiteral("PROG. "), true},
        {QStringLiteral("MOJ PROG"), false},
        {QStringLiteral("MOJ PROG.CMD"), true},
        {QStringLiteral(" .CMD "), true},
        {QStringLiteral("PROG.\n"), true},
        {QStringLiteral("PROG\n"), false},
        {QStringLiteral("IZVEŠTAJ.ČŠ"), true},
        {pair, true},
        {loneHigh, false},
        {loneLow, false},
    };
    for (const auto& c : cases) {
        // Two extensions are tried to show that an existing one is kept rather than replaced:
        // PROG.CMD stays PROG.CMD when .IO is asked for, while DIR.X/PROG becomes DIR.X/PROG.IO.
        for (const QString& extension : {QStringLiteral(".CMD"), QStringLiteral(".IO")}) {
            const QString expected = c.hasOne ? c.name : c.name + extension;
            EXPECT_EQ(ZuvLocalEngine::withExtension(c.name, extension), expected) << c.name.toStdString();
        }
    }
}

TEST_F(LocalEngine, InstallsTheLegacyLibraries)
{
    // Nothing is executed here, so the constructor alone must have registered these functions.
    auto e = engine();
    for (const char* name : {"STR_Z", "REPLICATE", "DBSKIP", "USE_SQL", "SRCH_FLD", "XPR_REPORT", "T_REP3", "CALL_FRP",
                             "CALL_FRP2", "RUNCMD", "FN_IO", "SP_IZV", "FILE", "ISMODUL", "PRBUF"})
        EXPECT_TRUE(e->runtime().hasFunction(QLatin1String(name))) << name;
}

TEST_F(LocalEngine, InitialVariablesAndParameters)
{
    // Given variables win over the defaults. A_RUS and I_MAG keep the values passed in, whereas
    // A_RU and I_PP, which are not passed, get theirs from the engine.
    auto e = engine({{QStringLiteral("A_RUS"), ZuvValue("MOJ_S")}, {QStringLiteral("I_MAG"), ZuvValue("0007")},
                     {QStringLiteral("POS_GOD"), ZuvValue("2025")}});
    ZuvContext& c = e->runtime().context();
    EXPECT_EQ(c.get(QStringLiteral("A_RUS")).text(), QStringLiteral("MOJ_S"));
    EXPECT_EQ(c.get(QStringLiteral("A_RU")).text(), QStringLiteral("UNOS"));
    EXPECT_EQ(c.get(QStringLiteral("I_MAG")).text(), QStringLiteral("0007"));
    EXPECT_EQ(c.get(QStringLiteral("I_PP")).text(), QStringLiteral("     "));
    // The date range is derived from POS_GOD: 2025 gives the first and the last day of that year.
    // Without POS_GOD, as in the final check, I_DOD is not even created.
    EXPECT_EQ(c.get(QStringLiteral("I_DOD")).date(), QDate(2025, 1, 1));
    EXPECT_EQ(c.get(QStringLiteral("I_DDO")).date(), QDate(2025, 12, 31));
    EXPECT_EQ(c.get(QStringLiteral("I_KN")).text().size(), 8);
    EXPECT_FALSE(engine()->runtime().context().contains(QStringLiteral("I_DOD")));
}

TEST_F(LocalEngine, IsModulChecksTheOperatorsApplications)
{
    ZuvLocalEngine::Options options;
    // The rights are one text in the field apl, in which each application is a single letter.
    // Matching is case-sensitive, so 'e' is found in "abe" and 'E' is not.
    options.applicationRights = [] { return ZuvValue(zuvNewRecord({{QStringLiteral("apl"), ZuvValue("abe")}})); };
    auto e = engine({}, options);
    ZuvRuntime& rt = e->runtime();
    EXPECT_TRUE(rt.expression(QStringLiteral("ISMODUL('e')")).logical());
    EXPECT_FALSE(rt.expression(QStringLiteral("ISMODUL('E')")).logical());
    EXPECT_FALSE(rt.expression(QStringLiteral("ISMODUL('x', .F.)")).logical());
    try {
        // The second argument decides what a missing right does: .F. gives a false result, .T.
        // raises an error. Only the end of the message is compared, so text in front of it does
        // not matter.
        rt.expression(QStringLiteral("ISMODUL('x', .T.)"));
        ADD_FAILURE();
    } catch (const ZuvError& err) {
        EXPECT_TRUE(err.message().endsWith(QStringLiteral("Operater nema pravo na aplikaciju x"))) << err.message().toStdString();
    }
    // An engine without an applicationRights function grants nothing: the letter accepted above is
    // now refused.
    EXPECT_FALSE(engine()->runtime().expression(QStringLiteral("ISMODUL('e')")).logical());
}

TEST_F(LocalEngine, ReportGroupsChainsAndExport)
{
    // The first placeholder is the only data cell, which identifies the report in the PDF text,
    // and the second is an optional NEXT_REP line. R1 leads to R2, which ends the chain, while
    // CIKLUS names itself.
    const QString layout = QStringLiteral("COLUMNS={'A'}\nFIELDS={'A'}\nTRANS={''}\nDATA={{'%1'}}\n%2");
    sources.add(QStringLiteral("R1.FRP"), layout.arg(QStringLiteral("prvi"), QStringLiteral("NEXT_REP=R2")));
    sources.add(QStringLiteral("R2.FRP"), layout.arg(QStringLiteral("drugi"), QString()));
    sources.add(QStringLiteral("CIKLUS.FRP"), layout.arg(QStringLiteral("c"), QStringLiteral("NEXT_REP=CIKLUS")));
    sources.add(QStringLiteral("GRUPA.CMD"), QStringLiteral("PUBLIC FRP_EXPORT, LASTIZVFILE\nFRP_EXPORT := {'PDF', 'izlaz.pdf'}\nCALL_FRP('R1')"));
    auto e = engine();
    QStringList saved;
    // Targets are recorded only when real PDF bytes come with them, so the comparison of the list
    // below checks the content too.
    e->savePdf = [&saved](const QString& target, const QByteArray& bytes) {
        if (bytes.startsWith("%PDF-"))
            saved.append(target);
    };
    int shown = 0;
    e->showPdf = [&shown](const QByteArray&) { ++shown; };
    const test::PdfFile pdf(e->execute(QStringLiteral("GRUPA.CMD")));
    EXPECT_EQ(saved, QStringList({"izlaz.pdf"}));
    // One CALL_FRP produced two linked reports, but they form one group: it is shown once and
    // saved once, while the final list counts both.
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(e->reports.size(), 2);
    EXPECT_LT(pdf.text().indexOf(QStringLiteral("prvi")), pdf.text().indexOf(QStringLiteral("drugi")));
    EXPECT_EQ(e->runtime().context().get(QStringLiteral("LASTIZVFILE")).text(), QStringLiteral("izlaz.pdf"));

    auto cycle = engine();
    try {
        // Called directly, without execute. The chain has to be stopped by the engine itself, and
        // the check after it requires that the failed chain leaves no report pending.
        cycle->callFrp({ZuvValue("CIKLUS")});
        ADD_FAILURE();
    } catch (const ZuvError& err) {
        EXPECT_EQ(err.message(), QStringLiteral("Ciklus ili previše povezanih FRP izveštaja"));
    }
    EXPECT_TRUE(cycle->pendingReports.isEmpty());
    auto flags = engine();
    try {
        // The number 1 is not taken as true: the first/last report flags have to be logical
        // values.
        flags->callFrp2({ZuvValue("R2"), ZuvValue(1)});
        ADD_FAILURE();
    } catch (const ZuvError& err) {
        EXPECT_EQ(err.message(), QStringLiteral("Call_FRP: prvi/poslednji izveštaj mora biti logička vrednost"));
    }
}

TEST_F(LocalEngine, InlineFrpBlocksBecomeFunctions)
{
    // The two columns use different spellings on purpose: FIELD with and without an equals sign,
    // HEADER or TITLE, and END COLUMN or a plain END. HEADER holds the variable naslov, so finding
    // "Kolona" in the PDF proves that it was evaluated.
    sources.add(QStringLiteral("INLINE.CMD"), QStringLiteral("PUBLIC naslov\nnaslov := 'Kolona'\nFRP\nDATA={{'jedan',1},{'dva',2}}\n"
                                                            "ADD COLUMN\nFIELD 'B'\nHEADER naslov\nBODY ''\nEND COLUMN\n"
                                                            "ADD COLUMN\nFIELD='A'\nTITLE='Broj'\nTRANS='STR(A)'\nTRANS2=''\nEND\nEND FRP"));
    auto e = engine();
    const test::PdfFile pdf(e->execute(QStringLiteral("INLINE.CMD")));
    EXPECT_TRUE(pdf.text().contains(QStringLiteral("dva")));
    EXPECT_TRUE(pdf.text().contains(QStringLiteral("Kolona")));
    // The block was turned into a function of the runtime, and the numbering of such functions
    // starts at 1.
    EXPECT_TRUE(e->runtime().hasFunction(QStringLiteral("__CMD_INLINE_FRP_1")));
    // The block opens on the second line and is never closed. The error names the line where it
    // opened, not the end of the file.
    sources.add(QStringLiteral("LOSE.CMD"), QStringLiteral("x := 1\nFRP\nDATA={{1}}"));
    EXPECT_EQ(error(*engine(), QStringLiteral("LOSE.CMD")), QStringLiteral("FRP blok bez END FRP, red 2"));
}

TEST_F(LocalEngine, CancelEndsTheRun)
{
    sources.add(QStringLiteral("PETLJA.CMD"), QStringLiteral("DO WHILE .T.\nENDDO"));
    auto e = engine();
    // The request comes before the run starts and must not be lost when execute begins. The
    // program loops forever, so an engine that forgot it would hang here instead of failing.
    e->cancel();
    EXPECT_THROW(e->execute(QStringLiteral("PETLJA.CMD")), ZuvCancelled);
}

} // namespace
} // namespace zuv
