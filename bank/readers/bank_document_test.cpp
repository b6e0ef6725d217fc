/*
 * Checks that bank documents keep their key order and integers through writing and parsing, and
 * that statement digests depend on exactly those bytes. One mixed sample feeds both the round-trip
 * test and the digest test. The digest test also takes two generated statements, writes all three
 * documents to temporary files and has a Python script hash them independently. The remaining
 * tests use small literals to pin down replacement, escaping, refused input and sensitivity to
 * order.
 */
#include "bank/readers/bank_document.h"
#include "bank/readers/bank_statement.h"
#include "testing/bank/bank_text_samples.h"
#include "testing/bank/bank_tools.h"

#include <QTemporaryDir>
#include <QFile>
#include <gtest/gtest.h>
#include <limits>

namespace zuv {
namespace {

// Gathers the cases most likely to break a round trip: both qint64 limits, empty containers,
// nesting, and characters that need escaping next to ones that must stay raw.
BankMap mixedDocument()
{
    BankMap inner;
    // The keys are deliberately out of alphabetical order, so a writer or parser that sorted them
    // would fail the comparisons.
    inner.set(QStringLiteral("z"), 1).set(QStringLiteral("a"), true).set(QStringLiteral("m"), BankValue());
    BankMap map;
    map.set(QStringLiteral("schema_version"), 1);
    map.set(QStringLiteral("text"), QStringLiteral("Šifra \"A\" \\ Đ\n\t\r\b\f") + QChar(0x01) + QChar(0x7F)
                                          + QChar(0x2028) + QStringLiteral(" € 😀 </x>"));
    map.set(QStringLiteral("big"), std::numeric_limits<qint64>::max());
    map.set(QStringLiteral("small"), std::numeric_limits<qint64>::min());
    map.set(QStringLiteral("negative"), qint64(-5));
    map.set(QStringLiteral("flag"), false);
    map.set(QStringLiteral("list"), BankList{BankValue(1), BankValue("x"), BankValue(BankList{}), BankValue(BankMap{})});
    map.set(QStringLiteral("inner"), inner);
    return map;
}

TEST(BankDocument, KeepsInsertionOrderAndReplacesInPlace)
{
    BankMap map;
    // Setting "b" again changes its value to 3 but leaves it first, so the keys stay b, a.
    map.set(QStringLiteral("b"), 1).set(QStringLiteral("a"), 2).set(QStringLiteral("b"), 3);
    EXPECT_EQ(map.keys(), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_EQ(map.find(QStringLiteral("b"))->toInteger(), 3);
    EXPECT_EQ(bankJson(map), QByteArray(R"({"b":3,"a":2})"));
}

TEST(BankDocument, WritesCompactJsonWithEscapes)
{
    struct Case
    {
        BankValue value;
        QByteArray json;
    };
    // Non-ASCII letters are expected as raw UTF-8 bytes and the slash unescaped. A lone surrogate
    // such as U+D800 has no UTF-8 form, so it is written as an escape.
    const QList<Case> cases = {
        {BankValue(), "null"},
        {BankValue(true), "true"},
        {BankValue(qint64(-123456)), "-123456"},
        {BankValue(QStringLiteral("a\"b\\c")), R"("a\"b\\c")"},
        {BankValue(QStringLiteral("\n\r\t\b\f")), R"("\n\r\t\b\f")"},
        {BankValue(QString(QChar(0x1F))), R"("\u001f")"},
        {BankValue(QStringLiteral("Š/đ")), "\"\xC5\xA0/\xC4\x91\""},
        {BankValue(QString(QChar(0xD800))), R"("\ud800")"},
        {BankValue(BankList{BankValue(1), BankValue(2)}), "[1,2]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bankJson(c.value), c.json);
}

TEST(BankDocument, ReadsBackWhatItWroteWithOrderAndIntegers)
{
    const BankMap map = mixedDocument();
    const BankValue back = parseBankJson(bankJson(map));
    ASSERT_TRUE(back.isMap());
    EXPECT_EQ(back.map(), map);
    // Key order is compared separately, so the check does not rest on how map equality treats
    // order.
    EXPECT_EQ(back.map().keys(), map.keys());
    EXPECT_EQ(bankJson(back), bankJson(map));
}

TEST(BankDocument, ReadsJsonWithBlanksAndEscapesOthersWrite)
{
    const BankValue value = parseBankJson(R"( { "b" : [ 1 , -2 ] ,
        "a" : "\u0160\/x\ud83d\ude00" , "b" : null } )");
    ASSERT_TRUE(value.isMap());
    EXPECT_EQ(value.map().keys(), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_TRUE(value.map().find(QStringLiteral("b"))->isNull());
    EXPECT_EQ(value.map().find(QStringLiteral("a"))->text(), QStringLiteral("Š/x😀"));
}

TEST(BankDocument, RefusesWhatIsNoDocumentJson)
{
    // Fractions and exponents are refused because numbers here are integers only. The two long
    // numbers lie one step outside the qint64 range, and the \xC5 byte starts a UTF-8 sequence
    // that is never completed.
    const QList<QByteArray> bad = {"", "{", "{\"a\":1,}", "[1 2]", "1.5", "1e3", "01", "-", "\"abc",
                                   "\"a\x01\"", "\"\\x\"", "{\"a\":1} x", "9223372036854775808",
                                   "-9223372036854775809", "tru", "\"\xC5\"", QByteArray(100, '[')};
    for (const QByteArray& json : bad)
        EXPECT_THROW(parseBankJson(json), BankFormatError) << json.constData();
    // The lowest qint64 must still be accepted, although its magnitude without the sign does not
    // fit the type.
    EXPECT_EQ(parseBankJson("-9223372036854775808").toInteger(), std::numeric_limits<qint64>::min());
}

// The digest must be what Python computes over json.dumps of the same ordered document, also
// after the document has been written as JSON and read back.
TEST(BankDocument, DigestEqualsPythonHashOfCompactJson)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QList<BankMap> documents = {mixedDocument(),
                                      test::bankSampleTxtDocument(test::bankSampleStatement(12)),
                                      test::bankSampleGenericDocument(test::bankSampleStatement(5, 160))};
    QStringList paths;
    QStringList digests;
    for (int i = 0; i < documents.size(); ++i) {
        const QString path = dir.filePath(QStringLiteral("d%1.json").arg(i));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bankJson(documents[i]));
        // Closing flushes the buffered bytes, so Python later reads the complete file.
        file.close();
        paths.append(path);
        const BankStatement statement(documents[i]);
        const BankStatement readBack(parseBankJson(bankJson(documents[i])).map());
        EXPECT_EQ(readBack.digest(), statement.digest());
        // Digests are collected in the same order as the paths, which is the order the script
        // prints its lines in.
        digests.append(statement.digest());
    }
    // The separators remove the blanks json.dumps adds by default, and json.load keeps the key
    // order of the file.
    const QString script = QStringLiteral(
        "import hashlib, json, sys\n"
        "for path in sys.argv[1:]:\n"
        "    with open(path, encoding='utf-8') as f:\n"
        "        d = json.load(f)\n"
        "    text = json.dumps(d, separators=(',', ':'), ensure_ascii=False)\n"
        "    print(hashlib.sha256(text.encode('utf-8')).hexdigest())\n");
    const test::BankToolRun run = test::runBankPython(script, paths);
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    // Skipping empty parts drops the piece after the last newline, which would otherwise make the
    // lists differ in length.
    EXPECT_EQ(QString::fromUtf8(run.out).split(u'\n', Qt::SkipEmptyParts), digests);
}

TEST(BankDocument, DigestChangesWithAValueOrTheKeyOrder)
{
    BankMap first;
    first.set(QStringLiteral("a"), 1).set(QStringLiteral("b"), QStringLiteral("x"));
    BankMap same;
    same.set(QStringLiteral("a"), 1).set(QStringLiteral("b"), QStringLiteral("x"));
    BankMap otherValue;
    otherValue.set(QStringLiteral("a"), 2).set(QStringLiteral("b"), QStringLiteral("x"));
    BankMap otherOrder;
    // Holds the same pairs as the first map, but serializes as {"b":"x","a":1} instead of
    // {"a":1,"b":"x"}, so the digest must differ.
    otherOrder.set(QStringLiteral("b"), QStringLiteral("x")).set(QStringLiteral("a"), 1);
    const QString digest = BankStatement(first).digest();
    // A SHA-256 hash has 32 bytes, hence 64 hex digits, in lower case as hexdigest prints them.
    EXPECT_EQ(digest.size(), 64);
    EXPECT_EQ(digest, digest.toLower());
    EXPECT_EQ(BankStatement(same).digest(), digest);
    EXPECT_NE(BankStatement(otherValue).digest(), digest);
    EXPECT_NE(BankStatement(otherOrder).digest(), digest);
}

} // namespace
} // namespace zuv
