// Whole calculations with and without the compiled expressions: the same books, diagnostics,
// result files and ledger marks.

#include "vat/generated/pdv_differential.h"
#include "vat/generated/pdv_firm_year.h"

#include "testing/zuv_test_support.h"
#include "vat/engine/pdv_calculation_test_support.h"

#include <QFile>

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::pdv_test;

namespace {

// Runs calculation programs through pdvCompareCalculations, which takes a callable that builds the
// input, so that a run need not start from rows another has already marked. Each test first puts
// its program under PDV_OBR.IO in sources->files, along with any sub-programs it calls, and only
// then compares. An empty difference shows that the two runs agree. The further checks on row
// counts, messages, ledger marks and compiledHits pin what they agree on, so that two runs that
// are alike but empty do not pass.
struct CalculationCasesTest : ::testing::Test, CalculationFixture
{
    // Members are built before the constructor body runs, so temp already has its path here. The
    // folder is removed with the fixture.
    CalculationCasesTest() { dir = temp.path(); }
    QTemporaryDir temp;
};

} // namespace

TEST_F(CalculationCasesTest, TheSmallFirmCalculatesAlikeWithAndWithoutTheMap)
{
    // Statements whose texts are keys of the map, beside ones that are not.
    sources->files.insert(s("PDV_OBR.IO"),
                          calculationProgram(s("<FN> = _aErr := {}\n"
                                               "<FN> = i := 0\n"
                                               "<OPEN_BASE> = {DBNAME, .T., {'KONTO','C',10,0}, {'IZNOS','N',15,2}, {'STOPA','N',6,2}}\n"
                                               "<FN> = Use_SQL('GLK', {{'VNAL', '10'}}, 'NALOG,RBR')\n"
                                               "<DO> = {'GLK', 0}\n"
                                               "<FN> = _cLn := KONTO\n"
                                               "<FN> = aAdd (_aErr,_cLn)\n"
                                               "<FN> = _nToler := 0.50\n"
                                               "<ADD_REC> = {{'KONTO', KONTO}, {'IZNOS', DUG - POT + _nToler}, {'STOPA', s18}}\n"
                                               "<FN> = _Repl('POPDV_STAV', '3.2')\n"
                                               "<ENDDO>\n"
                                               "<CLOSE_BASE>\n"
                                               "<FN> = Info('stavki ' + Str(Len(_aErr), 2))\n")));
    const PdvCalculationComparison r = pdvCompareCalculations([this] { return input(); });
    EXPECT_EQ(r.difference, QString());
    EXPECT_EQ(r.interpreted.failure, QString()) << r.interpreted.failure.toStdString();
    // Zero hits prove that the baseline really was interpreted; otherwise the comparison could set
    // the compiled expressions against themselves.
    EXPECT_EQ(r.interpreted.compiledHits, 0);
    EXPECT_GT(r.compiled.compiledHits, 3);
    EXPECT_EQ(r.compiled.rows.size(), 3);
    // Str(3, 2) pads to two characters, so 'stavki ' + ' 3' has two spaces. On the list, contains
    // matches a whole entry, not a part of one.
    EXPECT_TRUE(r.compiled.diagnostics.contains(s("stavki  3"))) << r.compiled.diagnostics.join(u'\n').toStdString();
    EXPECT_TRUE(r.compiled.ledger[0].contains(s("C:'3.2'")));
}

TEST_F(CalculationCasesTest, AFailingCalculationFailsAlikeWithAndWithoutTheMap)
{
    // The subscript n8e2 is a name that nothing assigns, so the second statement has to fail when
    // it is evaluated.
    sources->files.insert(s("PDV_OBR.IO"), calculationProgram(s("<FN> = _aZbir_PDV := {}\n<FN> = _aZbir_PDV [n8e2,2] += Abs(i)\n")));
    const PdvCalculationComparison r = pdvCompareCalculations([this] { return input(); });
    EXPECT_EQ(r.difference, QString());
    // Pins the cause of the failure, which an empty difference does not show. The message gives
    // the name in upper case.
    EXPECT_NE(r.compiled.failure.indexOf(s("Nepoznata promenljiva: N8E2")), -1) << r.compiled.failure.toStdString();
}

TEST_F(CalculationCasesTest, ASyntheticFirmYearThroughTheSubProgramsCalculatesAlikeWithAndWithoutTheMap)
{
    for (const char* name : {"PDV_USRC.CMD", "PDV_UTOT.CMD", "PDV_UBAL.CMD", "PDV_STSG.CMD", "PDV_PPST.CMD", "PDV_ZBIR.CMD"}) {
        QFile file(test::sourceDir() + u"/vat/legacy/"_qs + QString::fromLatin1(name));
        // ASSERT leaves the test at once, so a missing sub-program is reported by name and not as
        // a later calculation failure.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        sources->files.insert(QString::fromLatin1(name), QString::fromUtf8(file.readAll()));
    }
    sources->files.insert(s("PDV_OBR.IO"), calculationProgram(pdvFirmYearProgram(), s("Info('kraj')")));
    // Used only for its item count; the runs get rows of their own.
    const PdvFirmYear year = pdvSyntheticFirmYear(400);
    const PdvCalculationComparison r = pdvCompareCalculations([&] {
        PdvCalculationInput in = input();
        // Fresh rows for every run: the calculation marks them in place.
        pdvUseFirmYear(in, pdvSyntheticFirmYear(400));
        return in;
    });
    EXPECT_EQ(r.difference, QString());
    EXPECT_EQ(r.compiled.failure, QString()) << r.compiled.failure.toStdString();
    EXPECT_EQ(r.compiled.rows.size(), static_cast<qsizetype>(year.items.size()));
    // For 400 items this means more than 25 compiled evaluations per item on average, so a map
    // that is hardly used fails here.
    EXPECT_GT(r.compiled.compiledHits, 10000);
    // Positions chosen and written back, statement items summed, the return's fields appended.
    EXPECT_TRUE(r.compiled.ledger.join(u'\n').contains(u"C:'8a.2'"_qs));
    EXPECT_TRUE(r.compiled.ledger.join(u'\n').contains(u"C:'8a.3'"_qs));
    // The closing quote is left off so that whatever follows 3.2:1 in the field, such as padding,
    // does not matter.
    EXPECT_TRUE(r.compiled.rows.join(u'\n').contains(u"PDV_STP_1=C:'3.2:1"_qs));
    EXPECT_TRUE(r.compiled.diagnostics.contains(u"stavovi 8a.2 8b.2 3.2 3.6 6.2.1 8a.7 3a.3 001 003"_qs)) << r.compiled.diagnostics.join(u'\n').toStdString();
}

TEST_F(CalculationCasesTest, ASmallSyntheticYearWhereSomePositionsHaveNoDocumentTotalsThemAsZero)
{
    for (const char* name : {"PDV_USRC.CMD", "PDV_UTOT.CMD", "PDV_UBAL.CMD", "PDV_STSG.CMD", "PDV_PPST.CMD", "PDV_ZBIR.CMD"}) {
        QFile file(test::sourceDir() + u"/vat/legacy/"_qs + QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        sources->files.insert(QString::fromLatin1(name), QString::fromUtf8(file.readAll()));
    }
    sources->files.insert(s("PDV_OBR.IO"), calculationProgram(pdvFirmYearProgram(), s("Info('kraj')")));
    // 200 items reach no 3.6 (a return field's formula names it), 20 items only a few positions.
    for (const int items : {20, 200}) {
        const PdvFirmYear year = pdvSyntheticFirmYear(items);
        const PdvCalculationComparison r = pdvCompareCalculations([&] {
            PdvCalculationInput in = input();
            pdvUseFirmYear(in, pdvSyntheticFirmYear(items));
            return in;
        });
        const std::string shown = r.compiled.diagnostics.join(u'\n').toStdString();
        // EXPECT lets the loop go on after a failure, so each message carries the item count it
        // belongs to.
        EXPECT_EQ(r.difference, QString()) << items;
        EXPECT_EQ(r.compiled.failure, QString()) << items << ": " << r.compiled.failure.toStdString();
        EXPECT_EQ(r.compiled.rows.size(), static_cast<qsizetype>(year.items.size())) << items;
        // Joined first so that contains searches inside the entries; on the list it would miss a
        // message with more text around these words.
        EXPECT_FALSE(r.compiled.diagnostics.join(u'\n').contains(u"Ne postoji zbirna pozicija"_qs)) << items << shown;
        // The same entry is expected for both sizes: 3.6 stays in the list even when no document
        // reaches it.
        EXPECT_TRUE(r.compiled.diagnostics.contains(u"stavovi 8a.2 8b.2 3.2 3.6 6.2.1 8a.7 3a.3 001 003"_qs)) << items << shown;
    }
}
