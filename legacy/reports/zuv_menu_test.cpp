/*
 * Runs whole menu files and IZV_MNU expressions through a ZuvLocalEngine and checks what the user
 * would be asked and what comes out. The fixture plays the user: a test sets the answer, builds
 * the engine, runs a menu, then compares the recorded titles and items with the expected ones.
 * Successful file runs are checked by the text of the PDF they produce. The error tests feed small
 * menus written in place and compare the message, with its file and line where one is expected.
 */
#include "legacy/reports/zuv_menu.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/layout/zuv_pdf_test_tools.h"
#include "legacy/layout/zuv_report_fonts.h"
#include "legacy/reports/zuv_local_engine.h"
#include "legacy/reports/zuv_reports_test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zuv {
namespace {

class Menus : public ::testing::Test
{
protected:
    // The menu callback captures this fixture and reads the answer when it is asked, so the engine
    // must not outlive the fixture. The tests hold it in a local variable, which is gone before
    // the members below.
    std::unique_ptr<ZuvLocalEngine> engine()
    {
        for (const char* name : {"IZVESTAJI.MNU", "IZBOR.ICH", "OTPREMN.CMD", "ZALIHE.IO"})
            sources.addFixture(QLatin1String(name));
        return std::make_unique<ZuvLocalEngine>(
            [this](const QString& title, const QStringList& items) {
                // Titles pile up while the items are overwritten, so asked also tells how many
                // menus were put to the user and shown holds the last one.
                asked.append(title);
                shown = items;
                return answer;
            },
            nullptr, dir.path(), createZuvReportPdf(), sources, std::vector<std::pair<QString, ZuvValue>>{{QStringLiteral("I_MAG"), ZuvValue("0001")}});
    }

    QTemporaryDir dir;
    test::MapSources sources;
    QStringList asked, shown;
    int answer = 0;
};

TEST_F(Menus, MnuShowsVisiblePromptsAndRunsTheChoice)
{
    // Answers count from 1 over the visible items: 2 is the second label shown, Otpremnica, whose
    // document text is then looked for in the PDF.
    answer = 2;
    auto e = engine();
    const test::PdfFile pdf(e->execute(QStringLiteral("IZVESTAJI.MNU")));
    EXPECT_EQ(asked, QStringList({"Izveštaji magacina"}));
    EXPECT_EQ(shown, QStringList({"Promet artikala po nazivu", "Otpremnica"}));
    EXPECT_TRUE(pdf.text().contains(QStringLiteral("Otpremnica br. 17")));
}

TEST_F(Menus, NoChoiceEndsTheRunAsCancelled)
{
    // Zero stands for no choice and has to surface as ZuvCancelled, not as an empty document.
    answer = 0;
    auto e = engine();
    EXPECT_THROW(e->execute(QStringLiteral("IZVESTAJI.MNU")), ZuvCancelled);
}

TEST_F(Menus, IchChoiceFileRunsThePickedProgram)
{
    answer = 1;
    auto e = engine();
    const test::PdfFile pdf(e->execute(QStringLiteral("IZBOR.ICH")));
    EXPECT_EQ(asked, QStringList({"Izbor za 0001"}));
    EXPECT_EQ(shown, QStringList({"Pregled zaliha", "OTPREMN.CMD"}));
    EXPECT_TRUE(pdf.text().contains(QStringLiteral("Zalihe na dan")));
}

TEST_F(Menus, ArrayMenusBlocksChoiceVariableAndRunFlag)
{
    auto e = engine();
    ZuvRuntime& rt = e->runtime();
    // A menu with a single item is run without asking: its block gets the two values 2 and 3 and
    // gives 5, and asked stays empty.
    EXPECT_EQ(rt.expression(QStringLiteral("IZV_MNU({{'Jedan', {|a, b| a + b}}}, 2, 3)")).number(), ZuvNumber::fromInt(5));
    EXPECT_TRUE(asked.isEmpty());
    // MNU_CHOICE answers in place of the user, also counting from 1. With the run flag .F. the
    // call of the second item comes back as text instead of being run, and that item counts
    // although its label is NIL.
    rt.context().setPublic(QStringLiteral("MNU_CHOICE"), ZuvValue(2));
    EXPECT_EQ(rt.expression(QStringLiteral("IZV_MNU({{'a', 'A.CMD'}, {NIL, 'B.CMD'}, {'c', 'C.CMD'}}, , , , .F.)")).text(),
              QStringLiteral("B.CMD"));
    EXPECT_TRUE(asked.isEmpty());
    // A preset choice of 7 against two items has to fail and not fall back to asking.
    rt.context().setPublic(QStringLiteral("MNU_CHOICE"), ZuvValue(7));
    try {
        rt.expression(QStringLiteral("IZV_MNU({{'a', 'A'}, {'b', 'B'}})"));
        ADD_FAILURE();
    } catch (const ZuvError& err) {
        // Just the end of the message is compared, which leaves room for a position in front of
        // it.
        EXPECT_TRUE(err.message().endsWith(QStringLiteral("Izv_Mnu: izbor van opsega")));
    }
    try {
        rt.expression(QStringLiteral("IZV_MNU({{}})"));
        ADD_FAILURE();
    } catch (const ZuvError& err) {
        EXPECT_TRUE(err.message().endsWith(QStringLiteral("Izv_Mnu: očekivan niz {opis,poziv,parametri,uslov}")));
    }
    EXPECT_EQ(rt.expression(QStringLiteral("IZV_MNU('NEPOSTOJI.MNU')")).text(), QString());
}

TEST_F(Menus, UnfinishedContinuationFails)
{
    // The semicolon promises another line, but the text ends there.
    sources.add(QStringLiteral("LOS.MNU"), QStringLiteral("PROMPT=a;"));
    auto e = engine();
    try {
        e->dispatch(QStringLiteral("LOS.MNU"));
        ADD_FAILURE();
    } catch (const ZuvError& err) {
        EXPECT_EQ(err.message(), QStringLiteral("Nedovršen nastavak reda u meniju"));
    }
}

// A label, a condition or a call of a menu file whose value has the wrong type is the menu's own
// error on the line its item starts on, as a program's is (it once escaped as the interpreter's
// bare failure, which the run told only as an unexpected error).
TEST_F(Menus, AWrongValueInAMenuIsTheMenusErrorOnItsLine)
{
    const struct
    {
        QString text;
        QString message;
    } cases[] = {
        {QStringLiteral("TITLE=&'a' $ 2\nPROMPT=a\nCALL=A.CMD"), QStringLiteral("LOS.MNU:1: Neispravan tip operanda za $")},
        {QStringLiteral("TITLE=Izbor\n\nPROMPT=a\nCALL=A.CMD\nIF=1 $ ;\n'x'"), QStringLiteral("LOS.MNU:5: Neispravan tip operanda za $")},
        {QStringLiteral("PROMPT=a\nCALL=&'x' $ 1"), QStringLiteral("LOS.MNU:1: Neispravan tip operanda za $")},
    };
    for (const auto& c : cases) {
        sources.add(QStringLiteral("LOS.MNU"), c.text);
        auto e = engine();
        try {
            e->dispatch(QStringLiteral("LOS.MNU"));
            ADD_FAILURE() << c.text.toStdString();
        } catch (const ZuvError& err) {
            EXPECT_EQ(err.message(), c.message) << c.text.toStdString();
        }
    }
}

// The parameters of a choice file's item are evaluated when the item is chosen; a
// value of the wrong type there is the file's error on the parameters' line too.
TEST_F(Menus, WrongParametersOfAChosenItemAreTheFilesErrorOnTheirLine)
{
    answer = 1;
    const struct
    {
        const char* name;
        const char* text;
        const char* message;
    } cases[] = {
        {"LOS.ICH", "TITLE=Izbor\nFAJL=OTPREMN.CMD\nOPIS=Prva\nPARAM='x' $ 1", "LOS.ICH:4: Neispravan tip operanda za $"},
        {"LOS.ICH", "FILE=OTPREMN.CMD\n\nPARM=1 $ ;\n{'P2'}", "LOS.ICH:3: Neispravan tip operanda za $"},
    };
    for (const auto& c : cases) {
        sources.add(QString::fromLatin1(c.name), QString::fromLatin1(c.text));
        auto e = engine();
        try {
            e->dispatch(QString::fromLatin1(c.name));
            ADD_FAILURE() << c.text;
        } catch (const ZuvError& err) {
            EXPECT_EQ(err.message(), QString::fromLatin1(c.message)) << c.text;
        }
    }
}

} // namespace
} // namespace zuv
