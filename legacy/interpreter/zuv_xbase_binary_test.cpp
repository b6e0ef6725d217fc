/*
 * Holds the binary format to exact bytes and exact error messages. Script expressions are
 * evaluated to values, encoded and compared as hex behind the 32-byte header, then decoded and
 * compared in display form. Failure tests either encode values the format refuses or take a valid
 * text and alter single characters, so their offsets depend on the node layout: the tag at 32 and
 * the payload from 33. The last tests go through the registered script functions and the array
 * copier.
 */
#include "legacy/interpreter/zuv_xbase_binary.h"

#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/interpreter/zuv_test_util.h"

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::test;

namespace {

// Two upper-case digits for each character with single spaces between them; from lets a test leave
// out the header.
QString hex(const QString& bytes, qsizetype from = 0)
{
    QStringList parts;
    for (qsizetype i = from; i < bytes.size(); ++i)
        parts.append(QStringLiteral("%1").arg(bytes[i].unicode(), 2, 16, QLatin1Char('0')).toUpper());
    return parts.join(QLatin1Char(' '));
}

// The helper turns a thrown error into text beginning with ERR:, so failures can be compared like
// results.
std::string decodeError(const QString& bytes, const ZuvXbaseBinary& codec = ZuvXbaseBinary())
{
    return attempt([&] { return codec.decode(bytes); });
}

// The expected bytes cover the node alone, without the header, and must match the format of hex to
// the letter.
struct NodeCase
{
    const char* expression;
    const char* nodeBytes;
};

class ZuvXbaseBinaryNodeTest : public ::testing::TestWithParam<NodeCase>
{};

TEST_P(ZuvXbaseBinaryNodeTest, WritesNodeAndReadsItBack)
{
    ZuvRuntime rt;
    const ZuvValue value = rt.expression(QString::fromUtf8(GetParam().expression));
    const QString bytes = ZuvXbaseBinary().encode(value);
    EXPECT_EQ(hex(bytes, 32).toStdString(), GetParam().nodeBytes);
    EXPECT_EQ(show(ZuvXbaseBinary().decode(bytes)), show(value));
}

// For {} the bytes are the tag 0B, four fixed bytes, the identifier 4097 as 01 10 00 00 and a
// count of zero. 2147483647 is the last whole number in the short form; one more switches to tag
// 02.
const NodeCase kNodes[] = {
    {"NIL", "00"},
    {".T.", "08 01 00 00 00"},
    {"1", "01 01 00 00 00 F8 B9 19 00 00 00 FF 00"},
    {"1.5", "02 00 00 00 00 00 00 F8 3F 02 00 FF 00"},
    {"'AB'", "04 02 00 00 00 41 42"},
    {"{}", "0B 04 00 00 00 01 10 00 00 00 00 00 00"},
    {"2147483647", "01 FF FF FF 7F F8 B9 19 00 00 00 FF 00"},
    // Whole numbers outside 32 bits go as doubles, which read back as the same whole numbers.
    {"2147483648", "02 00 00 00 00 00 00 E0 41 02 00 FF 00"},
    {"-2147483649", "02 00 00 20 00 00 00 E0 C1 02 00 FF 00"},
    {"3000000000", "02 00 00 00 C0 0B 5A E6 41 02 00 FF 00"},
    {"9007199254740992", "02 00 00 00 00 00 00 40 43 02 00 FF 00"},
};

INSTANTIATE_TEST_SUITE_P(Nodes, ZuvXbaseBinaryNodeTest, ::testing::ValuesIn(kNodes));

TEST(ZuvXbaseBinaryTest, HeaderCountsArrays)
{
    const QString nil = ZuvXbaseBinary().encode(ZuvValue());
    EXPECT_EQ(nil.size(), 33);
    // Each byte takes two digits and a space except the last, so 32 bytes make 95 characters.
    EXPECT_EQ(hex(nil).left(3 * 32 - 1).toStdString(),
              "58 42 2B 2B 02 00 00 00 00 46 01 00 01 00 00 00 00 10 00 00 01 00 00 00 03 01 26 60 47 40 00 00");
    const QString empty = ZuvXbaseBinary().encode(ZuvValue(zuvNewArray()));
    EXPECT_EQ(hex(empty.mid(12, 8)).toStdString(), "02 00 00 00 01 10 00 00");
}

TEST(ZuvXbaseBinaryTest, Dates)
{
    // 1721029 is 1A42C5 in hex, written low byte first; 1 January 2000 is day 2451545, or 256859.
    EXPECT_EQ(hex(ZuvXbaseBinary().encode(ZuvValue(kZuvEmptyDate)), 32).toStdString(), "03 C5 42 1A 00");
    const QString y2k = ZuvXbaseBinary().encode(ZuvValue(QDate(2000, 1, 1)));
    EXPECT_EQ(hex(y2k, 32).toStdString(), "03 59 68 25 00");
    EXPECT_EQ(show(ZuvXbaseBinary().decode(y2k)), "D:2000-01-01");
}

TEST(ZuvXbaseBinaryTest, EncodingFailures)
{
    ZuvRuntime rt;
    auto encode = [&](const char* expr) {
        return attempt([&] { return ZuvValue(ZuvXbaseBinary().encode(rt.expression(QString::fromUtf8(expr)))); });
    };
    // A whole number the double cannot hold exactly is refused like a fraction it cannot hold.
    EXPECT_EQ(encode("9007199254740993"), "ERR:Var2Bin: gubitak preciznosti");
    EXPECT_EQ(encode("1/3"), "ERR:Var2Bin: gubitak preciznosti");
    // Nothing is circular here: the same array merely stands in two places, which is enough for a
    // refusal.
    EXPECT_EQ(encode("(a := {1}, {a, a})"), "ERR:Var2Bin: deljen ili kruzan niz");
    EXPECT_EQ(encode("{|| 1}"), "ERR:Var2Bin: nepotvrdjen tip");
    EXPECT_EQ(encode("'€'"), "ERR:Znak nije podržan u CP852: €");
    EXPECT_EQ(attempt([&] { return ZuvValue(ZuvXbaseBinary(3).encode(rt.expression(QStringLiteral("{1, 2, 3}")))); }),
              "ERR:Var2Bin: prevelik niz");
    // The text needs 1 byte for the tag, 4 for the length and 8 for the letters; with the header
    // that makes 45, above the limit of 40.
    EXPECT_EQ(attempt([&] { return ZuvValue(ZuvXbaseBinary(100, 64, 40).encode(rt.expression(QStringLiteral("'abcdefgh'")))); }),
              "ERR:Var2Bin: prevelik zapis");
    EXPECT_EQ(show(ZuvXbaseBinary().decode(ZuvXbaseBinary().encode(rt.expression(QStringLiteral("0.1"))))), "N:0.1");
}

TEST(ZuvXbaseBinaryTest, DepthLimit)
{
    ZuvValue deep(zuvNewArray());
    ZuvValue innermost = deep;
    // Puts each new array inside the one before. The handles share their arrays, so deep grows
    // with every push to innermost.
    for (int level = 1; level < 64; ++level) {
        ZuvValue next(zuvNewArray());
        innermost.array()->items.push_back(next);
        innermost = next;
    }
    // innermost is at level 63: an empty array at 64 is fine, an element at 65 is not
    ZuvValue level64(zuvNewArray());
    innermost.array()->items.push_back(level64);
    const QString ok = ZuvXbaseBinary().encode(deep);
    EXPECT_TRUE(ZuvXbaseBinary().decode(ok).isArray());
    // This array lands at level 65, one beyond the limit, and deep sees it although only level64
    // is touched.
    level64.array()->items.push_back(ZuvValue(zuvNewArray()));
    EXPECT_EQ(attempt([&] { return ZuvValue(ZuvXbaseBinary().encode(deep)); }), "ERR:Var2Bin: prekoracena slozenost");
}

TEST(ZuvXbaseBinaryTest, DecodingFailures)
{
    const QString valid = ZuvXbaseBinary().encode(ZuvValue(true));
    EXPECT_EQ(decodeError(valid.left(32)), "ERR:Bin2Var: nepotvrdjeno zaglavlje");
    EXPECT_EQ(decodeError(valid + QChar(0)), "ERR:Bin2Var: visak podataka");
    // Leaves the tag and one of the four value bytes, so the read of the value runs out of input.
    EXPECT_EQ(decodeError(valid.left(34)), "ERR:Bin2Var: prekinut zapis");
    EXPECT_EQ(decodeError(valid + QChar(0x100)), "ERR:Bin2Var: neispravan binarni string");
    QString badLogical = valid;
    // Character 32 is the tag, so 33 is the low byte of the logical value, where only 0 and 1 are
    // valid.
    badLogical[33] = QChar(2);
    EXPECT_EQ(decodeError(badLogical), "ERR:Bin2Var: neispravna logicka vrednost");
    QString badTag = valid;
    badTag[32] = QChar(7);
    EXPECT_EQ(decodeError(badTag), "ERR:Bin2Var: nepotvrdjen tip");
    QString zeroDay = ZuvXbaseBinary().encode(ZuvValue(QDate(2000, 1, 1)));
    for (int i = 33; i < 37; ++i)
        zeroDay[i] = QChar(0);
    EXPECT_EQ(decodeError(zeroDay), "ERR:Bin2Var: prazan datum nije potvrdjen");
    QString hugeArray = ZuvXbaseBinary().encode(ZuvValue(zuvNewArray()));
    // The tag, the fixed bytes and the identifier fill 32 to 40, so the count starts at 41. Three
    // bytes of FF make it 16777215, far above the 99999 nodes left after the array itself.
    hugeArray[41] = QChar(0xFF);
    hugeArray[42] = QChar(0xFF);
    hugeArray[43] = QChar(0xFF);
    EXPECT_EQ(decodeError(hugeArray), "ERR:Bin2Var: prevelik niz");
    QString nan = ZuvXbaseBinary().encode(ZuvValue(ZuvNumber::parse(QStringLiteral("1.5"))));
    // Eight bytes of FF form a NaN, which the decoder can tell only after putting the bits
    // together.
    for (int i = 33; i < 41; ++i)
        nan[i] = QChar(0xFF);
    EXPECT_EQ(decodeError(nan), "ERR:Bin2Var: neispravan broj");
}

TEST(ZuvXbaseBinaryTest, IgnoresHeaderTailAndReadsTag19AsText)
{
    QString bytes = ZuvXbaseBinary().encode(ZuvValue(u"AB"));
    // Overwrites the header behind its first 12 characters, counts included; decoding must not
    // depend on them.
    for (int i = 12; i < 32; ++i)
        bytes[i] = QChar(0x55);
    bytes[32] = QChar(19);
    EXPECT_EQ(show(ZuvXbaseBinary().decode(bytes)), "C:AB");
}

TEST(ZuvXbaseBinaryTest, LegacyFunctions)
{
    ZuvRuntime rt;
    registerZuvXbaseBinary(rt);
    // The letter č is outside ASCII, so this also takes a converted character through both
    // directions, within a nested array.
    EXPECT_EQ(eval(rt, "BIN2VAR(VAR2BIN({1, 'č', {.F.}}))"), "A:[1, č, [false]]");
    EXPECT_EQ(eval(rt, "VAR2BIN()"), "ERR:Var2Bin zahteva jednu vrednost");
    EXPECT_EQ(eval(rt, "BIN2VAR(5)"), "ERR:Bin2Var zahteva binarni string");
}

TEST(ZuvXbaseBinaryTest, CloneCopiesArraysDeeply)
{
    ZuvValue inner(zuvNewArray({n("1")}));
    ZuvValue outer(zuvNewArray({inner, ZuvValue(u"x")}));
    ZuvValue copy = ZuvXbaseBinaryAdapter::clone(outer);
    // Changes the inner array through the copy; had only the outer array been copied, inner would
    // now have two items.
    copy.array()->items[0].array()->items.push_back(n("2"));
    EXPECT_EQ(inner.array()->items.size(), 1u);
    EXPECT_EQ(show(copy), "A:[[1, 2], x]");
}

} // namespace
