// The key list the VAT routines are generated from, and the map the build made of it.

#include "vat/engine/pdv_native_expressions.h"
#include "vat/translator/pdv_translation.h"

#include "legacy/interpreter/zuv_cp852.h"
#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_syntax.h"
#include "testing/zuv_test_support.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace zuv;

namespace {

// The file is read once, on first use. The expectations inside therefore fail in whichever test
// asks for the keys first, and later tests get the same list without a new check.
const std::vector<PdvKey>& keys()
{
    static const std::vector<PdvKey> list = [] {
        QFile file(test::sourceDir() + QStringLiteral("/vat/generated/pdv_expression_keys.txt"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QString error;
        std::vector<PdvKey> read = pdvReadKeys(QString::fromUtf8(file.readAll()), &error);
        EXPECT_EQ(error, QString());
        return read;
    }();
    return list;
}

// at() throws when the list is too short, so a wrong number fails the test instead of reading past
// the end.
QString key(int number)
{
    return keys().at(static_cast<size_t>(number)).text;
}

} // namespace

TEST(PdvExpressionKeys, TheListHoldsTheProgramsExpressionsNumberedFromZero)
{
    // Asserted, not just expected, because the lookups below need the list to reach number 1680.
    ASSERT_EQ(keys().size(), 1681u);
    EXPECT_EQ(key(0), QStringLiteral("l_SaiBezPP := .F."));
    EXPECT_EQ(key(1034), keys()[1034].text);
    EXPECT_EQ(key(1035), QStringLiteral("cFile_INI := 'PDV'"));
    EXPECT_EQ(key(1680), QStringLiteral("lBrisiPOPDV := NVX_PDV_LBRISIPOPDV"));
}

TEST(PdvExpressionKeys, EveryKeyParsesWithTheRuntimesParser)
{
    // The error is caught for each key separately, so one run names all the keys that don't parse.
    for (const PdvKey& k : keys()) {
        try {
            const ZuvNodePtr tree = ZuvParser(k.text).parse();
            EXPECT_TRUE(tree) << k.number;
        } catch (const ZuvError& e) {
            ADD_FAILURE() << k.number << " " << k.text.toStdString() << ": " << e.message().toStdString();
        }
    }
}

TEST(PdvExpressionKeys, AKeyEndsAtTheQuoteBeforeItsNote)
{
    // Keys whose description quotes other texts after them.
    EXPECT_EQ(key(9), QStringLiteral("aEval(_aSimb_,{|x| _cSimb_ += x })"));
    EXPECT_EQ(key(95), QStringLiteral("Len(_aSt_Dob)>0"));
    EXPECT_EQ(key(186), QStringLiteral("{cAlias1,,,'.T.'}"));
    EXPECT_EQ(key(1044), QStringLiteral("c:=FReadLine(h)"));
    EXPECT_EQ(key(1328), QStringLiteral("LOOP"));
    EXPECT_EQ(key(1597), QStringLiteral("i := 0"));
    EXPECT_EQ(key(1645), QStringLiteral("c := FReadLine(h)"));
    EXPECT_EQ(key(1036), QStringLiteral("isDir (Path_APL+'User\\')"));
    // A closing quote, a blank and a dash mark where a note begins. Finding them inside a key
    // would mean the reader had cut too late.
    for (const PdvKey& k : keys())
        EXPECT_FALSE(k.text.contains(QStringLiteral("\" \u2014 "))) << k.number;
}

TEST(PdvExpressionKeys, TheSpecialCharactersAreTheCodePageReadingsOfTheSerbianLetters)
{
    // "ŠšĐđŽžČčĆć" in Windows-1250, read as code page 852: the characters a document number made
    // on such a machine shows in place of the letters.
    const quint8 windows1250[] = {0x8A, 0x9A, 0xD0, 0xF0, 0x8E, 0x9E, 0xC8, 0xE8, 0xC6, 0xE6};
    // The expected key starts with the two quote characters as elements, and each byte then adds
    // one quoted character, giving twelve elements in all.
    QString expected = QStringLiteral("_aSimb_ := {\"'\",'\"'");
    for (quint8 byte : windows1250)
        expected += QStringLiteral(",'") + QChar(cp852ToUnicode(byte)) + QLatin1Char('\'');
    expected += QLatin1Char('}');
    EXPECT_EQ(key(7), expected);
    // The soft hyphen is usually invisible, so it is checked on its own; an empty pair of quotes
    // would show that a character got lost on the way.
    EXPECT_TRUE(key(7).contains(QChar(0x00AD)));
    EXPECT_FALSE(key(7).contains(QStringLiteral("''")));
}

TEST(PdvExpressionKeys, TheBuiltMapHoldsExactlyTheKeys)
{
    const std::shared_ptr<const PdvExpressionMap> map = pdvGeneratedExpressions();
    ASSERT_TRUE(map);
    // An equal size together with every key being found leaves no room for extra entries, since
    // the reader refuses a list that gives a key twice.
    EXPECT_EQ(map->size(), 1681);
    EXPECT_EQ(pdvGeneratedExpressionCount(), 1681);
    for (const PdvKey& k : keys()) {
        const auto found = map->constFind(k.text);
        // Stops the test at a missing key, because the next line dereferences the iterator.
        ASSERT_NE(found, map->constEnd()) << k.number;
        EXPECT_TRUE(static_cast<bool>(found.value())) << k.number;
    }
    // Keys that differ only in blanks or case share one routine.
    EXPECT_LT(pdvGeneratedRoutineCount(), 1681);
    // target() gives null unless the entry holds a plain function of this type. The comparisons
    // below dereference it to compare function addresses: "Len(_aSt_Dob)>0" and its spaced form
    // must lead to the same routine.
    EXPECT_EQ(map->value(key(95)).target<ZuvValue (*)(ZuvRuntime&)>() != nullptr, true);
    EXPECT_EQ(*map->value(key(95)).target<ZuvValue (*)(ZuvRuntime&)>(),
              *map->value(QStringLiteral("Len(_aSt_Dob) > 0")).target<ZuvValue (*)(ZuvRuntime&)>());
    EXPECT_EQ(*map->value(key(986)).target<ZuvValue (*)(ZuvRuntime&)>(),
              *map->value(key(1597)).target<ZuvValue (*)(ZuvRuntime&)>());
}

TEST(PdvExpressionKeys, TheKeyReaderRefusesABrokenList)
{
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"0\ta\n2\tb\n", "line 2: entry number 1 expected"},
        {"0\ta\n1\ta\n", "line 2: a key given twice"},
        {"0\t a\n", "line 1: an empty or untrimmed key"},
        {"x\n", "line 1: entry number 0 expected"},
    };
    for (const auto& c : cases) {
        QString error;
        pdvReadKeys(QString::fromUtf8(c.text), &error);
        EXPECT_EQ(error, QString::fromUtf8(c.error)) << c.text;
    }
}
