/*
 * Tests the layers a VAT run reads its programs through, over an in-memory folder that records
 * each request. The usual stack is a PdvProgramSources over a PdvSources over that folder: the
 * returned text or path shows the preparation and the variant lookup, and the folder's counters
 * show which requests got past the stored answers. Both layers remember what they were asked, so
 * cases with different content build a new folder and new layers. Failures are compared by
 * message, which makes the wording of those messages part of what is fixed here.
 */
#include "vat/engine/pdv_sources.h"

#include "legacy/interpreter/zuv_error.h"
#include "vat/engine/pdv_test_util.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QRegularExpression>

using namespace zuv;
using zuv::pdv_test::failure;
using zuv::pdv_test::s;

namespace {

// A program folder in memory that counts what it was asked.
class FolderSources : public ZuvSources
{
public:
    QString read(const QString& name) override
    {
        // Counted before the lookup, so a read that ends in the exception below counts too; the
        // check that a failure is not retried depends on it.
        ++reads[name];
        const auto it = files.constFind(name);
        // An absent text is an exception, while an absent path in resolve is an empty optional, so
        // the layer above has two kinds of "not there" to remember.
        if (it == files.constEnd())
            throw ZuvError(QStringLiteral("Nije pronađen izveštaj: ") + name);
        return *it;
    }
    std::optional<QString> resolve(const QString& name) override
    {
        ++resolves[name];
        const auto it = paths.constFind(name);
        return it == paths.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    // files and paths are independent and looked up by the exact name, case and slashes included:
    // a name may resolve without having a text, and the other way round.
    QMap<QString, QString> files;
    QMap<QString, QString> paths;
    QMap<QString, int> reads;
    QMap<QString, int> resolves;
};

// The calculation program's skeleton: the five anchors, the initial preparation and the four
// option questions.
QString calculationProgram()
{
    // The questions stand before the first anchor because that part is kept whole. The three
    // "izostavljeno" lines lie in the stretches that are cut out: between anchors one and two,
    // between three and four, and after five. "priprema" lies in the replaced preparation. Each
    // anchor occurs exactly once, as pdvCalculationProgram demands, and the line ends are "\r\n"
    // so that their conversion is exercised too.
    return s("<FN> = lTestP := ChoiceYN('Test P?', .F.)\r\n"
             "<FN> = lTestUP := ChoiceYN('Test UP?', .F.)\r\n"
             "<FN> = lSayNeuPDV := ChoiceYN('Prikaz?', .T.)\r\n"
             "<FN> = lBrisiPOPDV := ChoiceYN('Brisanje?', .F.)\r\n"
             "<FN> = Fn_IO('PDV_GET.IO')\r\n"
             "<FN> = izostavljeno1\r\n"
             "<FN> = s18 := pStopa\r\n"
             "// Za sva konta koja se proveravaju polje IOS_DUG\r\n"
             "<FN> = priprema\r\n"
             "<IF> = lTestP\r\n"
             "<FN> = obracun\r\n"
             "<IF> = ! l_Obrada\r\n"
             "<FN> = izostavljeno2\r\n"
             "// Kod internog obracuna\r\n"
             "<FN> = interni\r\n"
             "<FN> = _nMax := Len(aOpcije)\r\n"
             "<FN> = izostavljeno3\r\n");
}

} // namespace

TEST(PdvSources, ReadsAndResolvesEachNameOnceAndFingerprintsInReadOrder)
{
    auto folder = std::make_shared<FolderSources>();
    folder->files = {{s("B.CMD"), s("abc")}, {s("A.IO"), s("x")}};
    folder->paths = {{s("A.IO"), s("APL/A.IO")}};
    PdvSources sources(folder);
    EXPECT_EQ(sources.read(s("B.CMD")), s("abc"));
    EXPECT_EQ(sources.read(s("A.IO")), s("x"));
    // Answered from the stored text; the name must not enter the read order a second time, or
    // three fingerprints would come out below.
    EXPECT_EQ(sources.read(s("B.CMD")), s("abc"));
    EXPECT_EQ(folder->reads.value(s("B.CMD")), 1);
    EXPECT_EQ(sources.resolve(s("A.IO")), s("APL/A.IO"));
    EXPECT_EQ(sources.resolve(s("NEMA.IO")), std::nullopt);
    // An empty answer is stored like a found one: the second request finds the entry and returns
    // its empty path without reaching the folder.
    sources.resolve(s("NEMA.IO"));
    EXPECT_EQ(folder->resolves.value(s("NEMA.IO")), 1);

    const auto prints = sources.fingerprints();
    ASSERT_EQ(prints.size(), 2u);
    EXPECT_EQ(prints[0].first, s("B.CMD"));
    // The well-known SHA-256 example digest of "abc", so the hash is checked against a value that
    // does not come from the code under test.
    EXPECT_EQ(prints[0].second, s("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_EQ(prints[1].first, s("A.IO"));
    EXPECT_EQ(prints[1].second.size(), 64);

    // A failed read is kept: not retried, and the fingerprints fail with it.
    EXPECT_EQ(failure([&] { sources.read(s("X.CMD")); }), "Nije pronađen izveštaj: X.CMD");
    EXPECT_EQ(failure([&] { sources.read(s("X.CMD")); }), "Nije pronađen izveštaj: X.CMD");
    EXPECT_EQ(folder->reads.value(s("X.CMD")), 1);
    // A failed name joins the read order as well, so fingerprints() meets it after B.CMD and A.IO
    // and rethrows instead of returning a partial list.
    EXPECT_EQ(failure([&] { sources.fingerprints(); }), "Nije pronađen izveštaj: X.CMD");
}

TEST(PdvProgramSources, NormalisesLineEndsDropsDisabledTagsAndNeutralisesUnboundLoopControl)
{
    auto folder = std::make_shared<FolderSources>();
    folder->files = {
        {s("A.IO"), s("<FN> = a\r\n   <xIF> = b\r<IF> = c\r\n<XFN> = d\nEXIT")},
        {s("P.CMD"), s("EXIT\nFOR I := 1 TO 3\n  EXIT\nNEXT\nLOOP\nDO WHILE .T.\n  loop\nENDDO\n"
                       "DO CASE\nEXIT\nENDCASE\nFOR\nEXIT\nEXITCODE := 1\nNEXT\nNEXT\nEXIT")},
    };
    PdvProgramSources sources(std::make_shared<PdvSources>(folder), false);
    // "\r\n" has to be converted before a lone "\r", or each "\r\n" would become two line ends and
    // leave empty lines here. Both spellings, <xIF> after blanks and <XFN>, are dropped together
    // with their lines.
    EXPECT_EQ(sources.read(s("A.IO")), s("<FN> = a\n<IF> = c\nEXIT")) << "loop control is a CMD matter";
    const QString u = s("// Legacy unbound loop control");
    // The first EXIT, the LOOP after NEXT and the EXIT inside DO CASE are met at depth 0 and
    // replaced; DO CASE opens no loop. A bare FOR does not either, since a blank must follow the
    // word, so the EXIT after it is replaced too. EXITCODE stays because a letter follows EXIT.
    EXPECT_EQ(sources.read(s("P.CMD")),
              u + s("\nFOR I := 1 TO 3\n  EXIT\nNEXT\n") + u + s("\nDO WHILE .T.\n  loop\nENDDO\nDO CASE\n") + u
                  + s("\nENDCASE\nFOR\n") + u + s("\nEXITCODE := 1\nNEXT\nNEXT\nEXIT"));
    // Both layers keep the text, so the count of 1 shows only that the folder was spared, not
    // which layer answered.
    sources.read(s("P.CMD"));
    EXPECT_EQ(folder->reads.value(s("P.CMD")), 1);
}

TEST(PdvProgramSources, ResolvesTheFirmsAndUsersVariantsFirst)
{
    auto folder = std::make_shared<FolderSources>();
    folder->paths = {{s("PDV_ZBIR.CMD"), s("FIRMA_00123/PDV_ZBIR.CMD")},
                     {s("PDV_SPOP.CMD"), s("APL/PDV_SPOP.CMD")},
                     {s("FIRME/PDV_SPOP.CMD"), s("FIRME/PDV_SPOP.CMD")},
                     {s("USER/PDV_UBAL.CMD"), s("USER/PDV_UBAL.CMD")},
                     {s("APL/X.CMD"), s("APL/X.CMD")}};
    PdvProgramSources sources(std::make_shared<PdvSources>(folder), false);
    // The prefix is cleaned off first; the plain name then already resolves into a FIRMA_ folder,
    // which is returned at once, without trying USER/ or FIRME/.
    EXPECT_EQ(sources.resolve(s("FIRME\\PDV_ZBIR.CMD")), s("FIRMA_00123/PDV_ZBIR.CMD"));
    // The plain name gives APL/PDV_SPOP.CMD, which is only the fallback: USER/ is tried next and
    // is absent, then FIRME/ is found and wins.
    EXPECT_EQ(sources.resolve(s("PDV_SPOP.CMD")), s("FIRME/PDV_SPOP.CMD"));
    EXPECT_EQ(sources.resolve(s("PDV_UBAL.CMD")), s("USER/PDV_UBAL.CMD"));
    // A name that still holds a slash after cleaning gets no variant lookup.
    EXPECT_EQ(sources.resolve(s("APL/X.CMD")), s("APL/X.CMD"));
    EXPECT_EQ(sources.resolve(s("NEMA.CMD")), std::nullopt);

    // Prefixes are removed once each in a fixed order: "/apl/", then "USER/", then "FIRME/".
    EXPECT_EQ(PdvProgramSources::clean(s("/apl/USER/FIRME/A.CMD")), s("A.CMD"));
    // "/apl/" is matched with its case, unlike the other two prefixes, so this name stays whole.
    EXPECT_EQ(PdvProgramSources::clean(s("/APL/A.CMD")), s("/APL/A.CMD"));
    EXPECT_EQ(PdvProgramSources::clean(s("user\\a.cmd")), s("a.cmd"));
}

// A sub-program is resolved at each of its calls: over a run's sources the answer is the same
// every time, variants first; over a folder of its own a file added meanwhile is found.
TEST(PdvProgramSources, ResolvesANameAgainAsAtFirstOverTheRunsSourcesOnly)
{
    auto folder = std::make_shared<FolderSources>();
    folder->paths = {{s("PDV_UBAL.CMD"), s("APL/PDV_UBAL.CMD")}, {s("USER/PDV_UBAL.CMD"), s("USER/PDV_UBAL.CMD")}};
    PdvProgramSources run(std::make_shared<PdvSources>(folder), false);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(run.resolve(s("PDV_UBAL.CMD")), s("USER/PDV_UBAL.CMD"));
        EXPECT_EQ(run.resolve(s("/apl/PDV_UBAL.CMD")), s("USER/PDV_UBAL.CMD"));
        EXPECT_EQ(run.resolve(s("NEMA.CMD")), std::nullopt);
    }
    // The two spellings are separate entries in PdvProgramSources, but both clean to the same
    // name, so PdvSources passes it to the folder only once.
    EXPECT_EQ(folder->resolves.value(s("PDV_UBAL.CMD")), 1);

    // Directly over the folder nothing is kept: the constructor turns keeping on only when its
    // inner sources are a PdvSources.
    PdvProgramSources own(folder, false);
    EXPECT_EQ(own.resolve(s("NEMA.CMD")), std::nullopt);
    folder->paths.insert(s("NEMA.CMD"), s("APL/NEMA.CMD"));
    EXPECT_EQ(own.resolve(s("NEMA.CMD")), s("APL/NEMA.CMD"));
    EXPECT_EQ(run.resolve(s("NEMA.CMD")), std::nullopt);
}

TEST(PdvProgramSources, TheParameterFilesAndTheHookNeverComeFromAUsersFolder)
{
    const struct
    {
        const char* label;
        std::vector<std::pair<const char*, const char*>> paths;
        const char* asked;
        // Empty means the lookup must refuse the name, even where the folder has a path for it.
        std::optional<const char*> found;
    } cases[] = {
        {"the shared hook", {{"PDV_STSU.CMD", "PDV_STSU.CMD"}}, "USER\\PDV_STSU.CMD", "PDV_STSU.CMD"},
        {"the firm's hook first", {{"PDV_STSU.CMD", "PDV_STSU.CMD"}, {"FIRME/PDV_STSU.CMD", "FIRMA_00123/PDV_STSU.CMD"}},
         "/apl/USER/PDV_STSU.CMD", "FIRMA_00123/PDV_STSU.CMD"},
        {"a user's hook", {{"USER/PDV_STSU.CMD", "USER/PDV_STSU.CMD"}}, "USER\\PDV_STSU.CMD", std::nullopt},
        {"a user's folder found first", {{"PDV_STSU.CMD", "USER_00042/PDV_STSU.CMD"}}, "PDV_STSU.CMD", std::nullopt},
        {"a user's folder by its path", {{"USER_00042/PPPDV.INI", "USER_00042/PPPDV.INI"}}, "USER_00042/PPPDV.INI", std::nullopt},
        // The firm's hook as the lookup gave it, when the calculation runs it; no other firm's.
        {"the firm's hook by its path", {{"PDV_STSU.CMD", "PDV_STSU.CMD"}, {"FIRME/PDV_STSU.CMD", "FIRMA_00123/PDV_STSU.CMD"}},
         "FIRMA_00123/PDV_STSU.CMD", "FIRMA_00123/PDV_STSU.CMD"},
        {"another firm's hook by its path", {{"FIRME/PDV_STSU.CMD", "FIRMA_00123/PDV_STSU.CMD"}}, "FIRMA_00999/PDV_STSU.CMD", std::nullopt},
        {"a user's parameters", {{"USER/PDV.INI", "USER/PDV.INI"}, {"PDV.INI", "PDV.INI"}}, "User\\PDV.INI", "PDV.INI"},
        {"a user's POPDV", {{"USER/POPDV.INI", "USER/POPDV.INI"}}, "POPDV.INI", std::nullopt},
        // Other programs keep their user's variants.
        {"another program", {{"USER/PDV_UBAL.CMD", "USER/PDV_UBAL.CMD"}}, "PDV_UBAL.CMD", "USER/PDV_UBAL.CMD"},
    };
    for (const auto& c : cases) {
        // New layers for each case: several ask for the same names, and a stored answer would
        // carry over from one to the next.
        auto folder = std::make_shared<FolderSources>();
        for (const auto& [name, path] : c.paths)
            folder->paths.insert(s(name), s(path));
        PdvProgramSources sources(std::make_shared<PdvSources>(folder), false);
        const std::optional<QString> expected = c.found ? std::optional<QString>(s(*c.found)) : std::nullopt;
        EXPECT_EQ(sources.resolve(s(c.asked)), expected) << c.label;
    }
    // Only the last part of the name counts, in any case.
    EXPECT_TRUE(pdvOnlyFromTheTree(s("/SYS/pppdv.ini")));
    EXPECT_FALSE(pdvOnlyFromTheTree(s("PDV_STSG.CMD")));
}

TEST(PdvProgramSources, PdvObrBecomesTheCalculationFormWithPresetOptions)
{
    auto folder = std::make_shared<FolderSources>();
    // Keyed with a backslash because read passes the name on unchanged; only the test for
    // PDV_OBR.IO turns it into "/" and takes the last part.
    folder->files = {{s("APL\\PDV_OBR.IO"), calculationProgram()}};
    PdvProgramSources preset(std::make_shared<PdvSources>(folder), true);
    // The empty line before "// Kod internog obracuna" comes from joining: the kept part ends with
    // the line end after "obracun", and one more is added. The second, third and fifth anchors
    // bound a stretch: "s18" starts one and is kept, "! l_Obrada" and "_nMax" end one and are left
    // out.
    EXPECT_EQ(preset.read(s("APL\\PDV_OBR.IO")),
              s("<FN> = lTestP := NVX_PDV_LTESTP\n"
                "<FN> = lTestUP := NVX_PDV_LTESTUP\n"
                "<FN> = lSayNeuPDV := NVX_PDV_LSAYNEUPDV\n"
                "<FN> = lBrisiPOPDV := NVX_PDV_LBRISIPOPDV\n"
                "<FN> = Fn_IO('PDV_GET.IO')\n"
                "<FN> = l_Obrada := .T.\n"
                "<FN> = s18 := pStopa\n"
                "<FN> = PDV_INIT_WORK(aKn_PP,aKn_PDV,_aVNAL_NE,lBrisiPOPDV)\n"
                "<IF> = lTestP\n"
                "<FN> = obracun\n"
                "\n"
                "// Kod internog obracuna\n"
                "<FN> = interni\n"));
    PdvProgramSources asked(std::make_shared<PdvSources>(folder), false);
    EXPECT_TRUE(asked.read(s("APL\\PDV_OBR.IO")).startsWith(s("<FN> = lTestP := ChoiceYN('Test P?', .F.)\n")));
}

TEST(PdvProgramSources, RefusesAPdvObrOfAnotherShape)
{
    const QString program = calculationProgram();
    // Removes every occurrence of the part from a fresh copy, so the cases don't affect each
    // other.
    auto without = [&](const char* part) { return QString(program).replace(s(part), s("")); };
    struct Case
    {
        QString text;
        const char* expected;
    } cases[] = {
        {program + s("<FN> = s18 := pStopa\n"), "PDV_OBR.IO: nedostaje jedinstvena granica <FN> = s18 := pStopa"},
        {without("<FN> = Fn_IO('PDV_GET.IO')"), "PDV_OBR.IO: nedostaje jedinstvena granica <FN> = Fn_IO('PDV_GET.IO')"},
        {without("// Kod internog obracuna\r\n") + s("// Kod internog obracuna\n"),
         "PDV_OBR.IO: neočekivan redosled obračuna"},
        {QString(program).replace(s("// Kod internog obracuna\r\n"), s("")).replace(s("<IF> = ! l_Obrada"),
                                                                                    s("// Kod internog obracuna\n<IF> = ! l_Obrada")),
         "PDV_OBR.IO: neočekivan redosled obračuna"},
        {without("// Za sva konta koja se proveravaju polje IOS_DUG"), "PDV_OBR.IO: nepoznata inicijalna priprema"},
        {without("<IF> = lTestP\r\n"), "PDV_OBR.IO: nepoznata inicijalna priprema"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failure([&] { pdvCalculationProgram(c.text); }), c.expected) << c.text.toStdString();

    auto folder = std::make_shared<FolderSources>();
    // The extra question stands before the first anchor and so survives the cutting. Two matches
    // are refused with the same message as none, because presetOptions accepts exactly one.
    folder->files = {{s("PDV_OBR.IO"), s("<FN> = lTestUP := ChoiceYN('Opet?', .F.)\n") + program},
                     {s("FIRME/PDV_OBR.IO"), without("<FN> = lSayNeuPDV := ChoiceYN('Prikaz?', .T.)\r\n")}};
    PdvProgramSources preset(std::make_shared<PdvSources>(folder), true);
    EXPECT_EQ(failure([&] { preset.read(s("PDV_OBR.IO")); }), "PDV: nedostaje početni parametar lTestUP");
    EXPECT_EQ(failure([&] { preset.read(s("FIRME/PDV_OBR.IO")); }), "PDV: nedostaje početni parametar lSayNeuPDV");
}

TEST(PdvProgramSources, FindsEachOptionQuestionWhereThePatternOfItsFormFindsIt)
{
    // The options' questions as the pattern of their form takes them: blanks and line ends around
    // "=" and ":=", the rest of the line replaced, matches from the left and none inside another.
    // The prepared text, or the name of the first option whose question is not found once.
    auto byPattern = [](QString text) -> std::pair<QString, QString> {
        for (const char* option : {"lTestP", "lTestUP", "lSayNeuPDV", "lBrisiPOPDV"}) {
            const QString name = QString::fromLatin1(option);
            // The option names are plain letters, so they can go into the pattern unescaped. The
            // group keeps the text before the name, with its own blanks, for the replacement.
            const QRegularExpression question(s("(<FN>\\s*=\\s*)") + name + s("\\s*:=\\s*ChoiceYN[^\\n]*"));
            QRegularExpressionMatchIterator matches = question.globalMatch(text);
            QRegularExpressionMatch only;
            int count = 0;
            while (matches.hasNext()) {
                only = matches.next();
                ++count;
            }
            if (count != 1)
                return {QString(), name};
            // The next option is searched in the text already changed here, in the same order as
            // presetOptions, so both name the same option when one fails.
            text.replace(only.capturedStart(), only.capturedLength(), only.captured(1) + name + s(" := NVX_PDV_") + name.toUpper());
        }
        return {text, QString()};
    };
    const QString first = s("<FN> = lTestP := ChoiceYN('Test P?', .F.)\r\n");
    // The third entry counts as one question: the first match runs to the line's end and swallows
    // the second. The last two have no line end, so the lTestUP question that follows joins their
    // line and is replaced with it; the option reported missing is then lTestUP, not lTestP.
    const char* const questions[] = {
        "<FN>=lTestP:=ChoiceYN('x', .F.) // ostalo\n",
        "<FN>\n=\tlTestP  :=\n\v ChoiceYN('x')\n",
        "<FN> = lTestP := ChoiceYN('a') <FN> = lTestP := ChoiceYN('b')\n",
        "<FN> = lTestP := ChoiceYN('a')\n<FN> = lTestP := ChoiceYN('b')\n",
        "<FN> = lTestP := choiceyn('a')\n",
        "<FN> = xlTestP := ChoiceYN('a')\n<FN> = lTestPX := ChoiceYN('a')\n",
        "<fn> = lTestP := ChoiceYN('a')\n",
        "<FN> == lTestP := ChoiceYN('a')\n",
        "<FN> = lTestP lTestP := ChoiceYN('a')\n",
        "x<FN> = = lTestP := ChoiceYN('a')\n<FN>  =  lTestP := ChoiceYN",
        "<FN> = lTestP := ChoiceYN('a')",
    };
    for (const char* question : questions) {
        const QString program = QString(calculationProgram()).replace(first, s(question));
        auto folder = std::make_shared<FolderSources>();
        folder->files = {{s("PDV_OBR.IO"), program}};
        PdvProgramSources preset(std::make_shared<PdvSources>(folder), true);
        // The pattern runs on the calculation form because prepare cuts the program before it
        // presets the options.
        const auto [expected, missing] = byPattern(pdvCalculationProgram(program));
        if (missing.isEmpty())
            EXPECT_EQ(preset.read(s("PDV_OBR.IO")), expected) << question;
        else
            EXPECT_EQ(failure([&] { preset.read(s("PDV_OBR.IO")); }), "PDV: nedostaje početni parametar " + missing.toStdString())
                << question;
    }
}

TEST(PdvProgramSources, DropsOnlyTheLinesThatStartWithADisabledTag)
{
    // A tag needs at least one letter or "_" between "x" and ">", so "<x>" stays and "<x_>" goes,
    // while the digit in "<XIF_2>" and the blank in "<Xa b>" break the match. Empty lines and a
    // final line end survive, as only matching lines are left out when the text is joined again.
    struct Case
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"<FN> = a\n<x = 1\n  <Xa b>\n<xIF> = b", "<FN> = a\n<x = 1\n  <Xa b>"},
        {"\t<xFN> = a\n<FN> = b\n", "<FN> = b\n"},
        {"<FN> = a <xIF>\n<XIF_2>\n<x_>", "<FN> = a <xIF>\n<XIF_2>"},
        {"<FN> = a\n\n<FN> = b\n", "<FN> = a\n\n<FN> = b\n"},
        {"<x\n<x>\n<", "<x\n<x>\n<"},
        {"", ""},
    };
    for (const Case& c : cases) {
        auto folder = std::make_shared<FolderSources>();
        folder->files = {{s("A.IO"), s(c.text)}};
        PdvProgramSources sources(std::make_shared<PdvSources>(folder), false);
        EXPECT_EQ(sources.read(s("A.IO")), s(c.expected)) << c.text;
    }
    // A line that starts with a non-breaking space is not one that starts with blanks.
    auto folder = std::make_shared<FolderSources>();
    // mayBeDisabled lets this line through, since it skips Unicode blanks too, but the pattern's
    // "\s" covers only ASCII blanks here, so the pattern decides and the line stays.
    folder->files = {{s("A.IO"), QString(QChar(0x00A0)) + s("<xFN> = a\n<FN> = b")}};
    PdvProgramSources sources(std::make_shared<PdvSources>(folder), false);
    EXPECT_EQ(sources.read(s("A.IO")), QString(QChar(0x00A0)) + s("<xFN> = a\n<FN> = b"));
}
