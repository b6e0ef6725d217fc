/*
 * Drives T_INI through script expressions evaluated by a ZuvRuntime, with a map standing in for
 * the disk. The fixture registers the functions, then creates one object O that a test opens,
 * changes and writes back. Assertions look at results, at lModify and at the exact text left in
 * the map, line ends included. Only the last test also builds an object directly in C++.
 */
#include "legacy/data/ini_runtime.h"

#include "legacy/data/data_test_support.h"

#include <QMap>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using test::errorOf;

// Files in memory, with the refusal a real writer makes when the file changed under it.
struct Files
{
    QMap<QString, QString> content;
    int writes = 0;
    ZuvIniRead reader()
    {
        return [this](const QString& path) -> std::optional<QString> {
            // A missing path must differ from an empty file, which value alone would not show.
            if (!content.contains(path))
                return std::nullopt;
            return content.value(path);
        };
    }
    ZuvIniWrite writer()
    {
        return [this](const QString& path, const QString& text, const std::optional<QString>& asRead) {
            const std::optional<QString> now = content.contains(path) ? std::optional<QString>(content.value(path)) : std::nullopt;
            // The message differs from the one Destroy throws, so a test can tell which of the two
            // checks refused.
            if (now != asRead)
                throw ZuvError(QStringLiteral("promenjen"));
            content.insert(path, text);
            ++writes;
        };
    }
};

class IniTest : public ::testing::Test
{
protected:
    IniTest()
    {
        // T_INI has to be registered before the last line here can create O. Get calls VAL by name
        // for type N, so the runtime must have one.
        registerZuvIniRuntime(rt, files.reader(), files.writer());
        rt.registerFunction(QStringLiteral("VAL"), [](ZuvRuntime&, const ZuvArgs& a) {
            return ZuvValue(ZuvNumber::parse(a.text(0).trimmed()));
        });
        rt.registerFunction(QStringLiteral("D2C"), [](ZuvRuntime&, const ZuvArgs& a) {
            return ZuvValue(a[0].date().toString(QStringLiteral("dd.MM.yyyy")));
        });
        rt.expression(QStringLiteral("O := T_INI():New()"));
    }
    ZuvValue eval(const QString& e) { return rt.expression(e); }
    ZuvValue eval(const char* e) { return rt.expression(QString::fromUtf8(e)); }

    // Declared before rt and so destroyed after it: the callbacks registered in rt hold a pointer
    // to files.
    Files files;
    ZuvRuntime rt;
};

TEST_F(IniTest, MissingFileThenSetAndDestroyCreatesIt)
{
    eval("O:Open('ZUV', 'C:/APL/')");
    EXPECT_EQ(eval("LEN(O:aText)").number(), ZuvNumber::fromInt(0));
    eval("O:Set('FIRMA', 'Moja')");
    EXPECT_TRUE(eval("O:lModify").logical());
    eval("O:Destroy()");
    EXPECT_EQ(files.content.value(QStringLiteral("C:/APL/ZUV.INI")), QStringLiteral("FIRMA='Moja'\r\n"));
    EXPECT_FALSE(eval("O:lModify").logical());
}

// The same key has a different value in each file, so the number returned shows which path was
// read. The third path holds a slash, and its folder argument is dropped.
TEST_F(IniTest, NamesAndFolders)
{
    files.content.insert(QStringLiteral("dirX.INI"), QStringLiteral("A=1\n"));
    files.content.insert(QStringLiteral("d.ir/X"), QStringLiteral("A=2\n"));
    files.content.insert(QStringLiteral("a/b.txt"), QStringLiteral("A=3\n"));
    EXPECT_EQ(eval("O:Open('X', 'dir'):Get('A')").text(), QStringLiteral("1"));
    EXPECT_EQ(eval("O:Open('X', 'd.ir/'):Get('A')").text(), QStringLiteral("2"));
    EXPECT_EQ(eval("O:Open('a/b.txt', 'ignored'):Get('A')").text(), QStringLiteral("3"));
}

TEST_F(IniTest, GetAndSetFindKeysWithoutRegardToCase)
{
    files.content.insert(QStringLiteral("F.INI"), QStringLiteral("Naziv='Prva'\r\nAKT=.T.\r\nBROJ= 5\r\nPRAZNO=\r\n"));
    eval("O:Open('F.INI')");
    EXPECT_EQ(eval("O:Get('NAZIV')").text(), QStringLiteral("'Prva'"));
    EXPECT_EQ(eval("O:Get('naziv', NIL, NIL, 'C')").text(), QStringLiteral("'Prva'"));
    EXPECT_TRUE(eval("O:Get('akt', NIL, NIL, 'L')").logical());
    EXPECT_FALSE(eval("O:Get('PRAZNO', NIL, NIL, 'L')").logical());
    // BROJ evaluates to a number, which type L turns into false rather than an error.
    EXPECT_FALSE(eval("O:Get('BROJ', NIL, NIL, 'L')").logical());
    EXPECT_EQ(eval("O:Get('BROJ', NIL, NIL, 'N')").number(), ZuvNumber::fromInt(5));
    EXPECT_EQ(eval("O:Get('NEMA')").text(), QString());
    // The Get of NEMA had no fallback and so added nothing; the Get of NOVI below has one and does
    // modify.
    EXPECT_FALSE(eval("O:lModify").logical());
    EXPECT_EQ(eval("O:Get('NOVI', 'x', 'napomena')").text(), QStringLiteral("x"));
    EXPECT_TRUE(eval("O:lModify").logical());
    eval("O:Set('NAZIV', \"O'Hara\")");
    // Set replaces the value only: the key keeps the spelling from the file.
    EXPECT_EQ(eval("O:aText[1][1]").text(), QStringLiteral("Naziv"));
    EXPECT_EQ(eval("O:aText[1][2]").text(), QStringLiteral("\"O'Hara\""));
}

TEST_F(IniTest, WritingBackKeepsCommentsSectionsAndUnchangedLines)
{
    // LISTA spans two lines but is one entry, while the header, comment and blank line are not
    // entries.
    files.content.insert(QStringLiteral("P.INI"),
                         QStringLiteral("[FIRMA]\r\n// komentar\r\n\r\nKEY = 'abc' &= remark\r\nLISTA={1,\r\n2}\r\nOSTALO=1\r\n"));
    eval("O:Open('P.INI')");
    eval("O:Set('ostalo', 2)");
    eval("O:Set('NOVO', .F., 'dodato')");
    eval("O:Destroy()");
    // KEY was not changed, so its spacing stays. The new entry goes to the end with its comment
    // after &=.
    EXPECT_EQ(files.content.value(QStringLiteral("P.INI")),
              QStringLiteral("[FIRMA]\r\n// komentar\r\n\r\nKEY = 'abc' &= remark\r\nLISTA={1,\r\n2}\r\nOSTALO=2\r\n"
                             "NOVO=.F. &=dodato\r\n"));
    // A second change after the write still knows where each entry stands.
    eval("O:Set('KEY', 'x')");
    eval("O:Destroy()");
    // A changed line is written afresh: the blanks around = are gone, but the remark stays because
    // Set got no comment.
    EXPECT_EQ(files.content.value(QStringLiteral("P.INI")),
              QStringLiteral("[FIRMA]\r\n// komentar\r\n\r\nKEY='x' &= remark\r\nLISTA={1,\r\n2}\r\nOSTALO=2\r\n"
                             "NOVO=.F. &=dodato\r\n"));
}

TEST_F(IniTest, DestroyRefusesAChangedFileAndNonTextValues)
{
    files.content.insert(QStringLiteral("P.INI"), QStringLiteral("A=1\r\n"));
    eval("O:Open('P.INI')");
    eval("O:Set('A', 2)");
    // Stands for another program writing between Open and Destroy.
    files.content.insert(QStringLiteral("P.INI"), QStringLiteral("A=9\r\n"));
    EXPECT_EQ(errorOf([&] { eval("O:Destroy()"); }), QStringLiteral("T_INI fajl je promenjen tokom unosa"));
    EXPECT_EQ(files.content.value(QStringLiteral("P.INI")), QStringLiteral("A=9\r\n"));
    EXPECT_TRUE(eval("O:lModify").logical());

    eval("O:Open('P.INI')");
    // The fallback 5 is stored as a number, and Destroy refuses it before it reads or writes the
    // file.
    eval("O:Get('B', 5)");
    EXPECT_EQ(errorOf([&] { eval("O:Destroy()"); }), QStringLiteral("T_INI Destroy zahteva tekst"));
    EXPECT_EQ(files.writes, 0);
}

TEST_F(IniTest, ClearWritesAnEmptyFile)
{
    files.content.insert(QStringLiteral("P.INI"), QStringLiteral("; x\r\nA=1\r\n"));
    eval("O:Open('P.INI')");
    eval("O:Clear()");
    eval("O:Destroy()");
    EXPECT_EQ(files.content.value(QStringLiteral("P.INI")), QString());
}

TEST_F(IniTest, Refusals)
{
    // The brace is never closed, so the continuation has no end and parsing fails.
    files.content.insert(QStringLiteral("BAD.INI"), QStringLiteral("A={1,\r\n2\r\n"));
    struct Case { const char* expression; const char* message; };
    const Case cases[] = {
        {"O:Open('BAD.INI')", "Nezavršen T_INI nastavak reda"},
        {"O:Open()", "T_INI Open zahteva putanju"},
        {"O:Open(5)", "T_INI Open zahteva tekst"},
        {"O:Get()", "T_INI Get zahteva ključ"},
        {"O:Set('A')", "T_INI Set zahteva ključ i vrednost"},
        {"O:Set('A', .T., NIL, NIL, 'X')", "Nepodržan T_INI Set tip X"},
        {"O:Set('A', 5, NIL, NIL, 'L')", "T_INI Set L zahteva logičku vrednost"},
        {"O:Set('A', DATA)", "Nepodržan T_INI Set tip "},
        {"O:Clear(1)", "T_INI Clear ne prima argumente"},
        {"O:Destroy(.T.)", "T_INI Destroy: formatiranje niza nije podržano"},
        {"O:Nesto()", "Nepodržana T_INI metoda NESTO"},
        {"O:Xyz", "Nepodržano T_INI svojstvo XYZ"},
        {"T_INI(1)", "T_INI ne prima argumente"},
        {"T_INI():Old()", "Nepodržana T_INI konstrukcija"},
    };
    // A date has no default Set type, so the expected message ends with an empty type name.
    rt.context().setPublic(QStringLiteral("DATA"), QDate(2025, 1, 1));
    for (const Case& c : cases)
        EXPECT_EQ(errorOf([&] { eval(c.expression); }), QString::fromUtf8(c.message)) << c.expression;
    eval("O:Set('A', 1)");
    ZuvRuntime other;
    auto object = std::make_shared<ZuvIniObject>(other, files.reader(), files.writer());
    // Forcing the flag gets past the early return for unmodified objects and reaches the check for
    // a path.
    object->setProperty(QStringLiteral("LMODIFY"), true);
    EXPECT_EQ(errorOf([&] { object->call(QStringLiteral("DESTROY"), {}); }), QStringLiteral("T_INI nije otvoren"));
}

} // namespace
} // namespace zuv
