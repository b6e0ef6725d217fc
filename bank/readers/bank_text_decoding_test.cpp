/*
 * Pins how raw statement bytes become text: which encoding is chosen, which note goes with it, and
 * which inputs are refused. Expected results come from tables written by hand and, for
 * Windows-1250 and the sample statements, from the external iconv tool, which must be runnable.
 * The file-reading path is tested separately, on a temporary file that is first too large, then
 * small, then missing.
 */
#include "bank/readers/bank_text_decoding.h"
#include "bank/readers/bank_document.h"
#include "testing/bank/bank_text_samples.h"
#include "testing/bank/bank_tools.h"

#include "testing/zuv_test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zuv {
namespace {

// Turns a refusal into its message, so a test can compare it directly; the marker text makes an
// unexpected success show up as a mismatch.
QString decodeError(const QByteArray& bytes)
{
    try {
        decodeBankText(bytes);
    } catch (const BankFormatError& error) {
        return error.message();
    }
    return QStringLiteral("<no error>");
}

TEST(BankTextDecoding, TellsEncodingsApartWithoutASetting)
{
    // Explicit lengths matter where the data holds a zero byte, because a QByteArray built from a
    // bare literal stops at the first one. "ab\x8A" is split from "cd" because c and d are hex
    // digits and would be read into the escape.
    const QList<std::pair<QByteArray, QString>> cases = {
        {QByteArray(), QString()},
        {QByteArray("A"), QStringLiteral("A")},
        {QByteArray("\xFF\xFE"), QString()},
        {QByteArray("\xFF\xFE\x60\x01", 4), QStringLiteral("Š")},
        {QByteArray("\xFE\xFF\x01\x60"), QStringLiteral("Š")},
        {QByteArray("\xFF\xFE\x3D\xD8\x00\xDE", 6), QStringLiteral("😀")},
        {QByteArray("\xC5\xA0"), QStringLiteral("Š")},
        {QByteArray("ab\x8A" "cd"), QStringLiteral("abŠcd")},
        {QByteArray("\xEF\xBB\xBFH325"), QStringLiteral("H325")},
        // A second mark is text, not another mark.
        {QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFx"), QString(QChar(0xFEFF)) + u'x'},
        // Not UTF-8 as a whole, so the mark is two Windows-1250 letters and a third.
        {QByteArray("\xEF\xBB\xBF\x8A"), QStringLiteral("ď»żŠ")},
        // The five bytes Windows-1250 leaves unassigned stand for themselves.
        {QByteArray("\x81\x83\x88\x90\x98"),
         QString(QChar(0x81)) + QChar(0x83) + QChar(0x88) + QChar(0x90) + QChar(0x98)},
        // Incomplete, overlong and surrogate UTF-8 fall back as whole files.
        {QByteArray("x\xC5"), QStringLiteral("xĹ")},
        {QByteArray("\xC0\xAF"), QStringLiteral("ŔŻ")},
        {QByteArray("\xED\xA0\x80"), QStringLiteral("í\u00A0€")},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(decodeBankText(bytes), text) << bytes.toHex().constData();
}

TEST(BankTextDecoding, KeepsLoneSurrogatesOfUtf16)
{
    // After the mark, four bytes give two units: D8 00 is a high surrogate with no partner, and 00
    // 41 is a plain A. The size is asserted first because the next lines index into the text.
    const QString text = decodeBankText(QByteArray("\xFE\xFF\xD8\x00\x00\x41", 6));
    ASSERT_EQ(text.size(), 2);
    EXPECT_EQ(text[0].unicode(), 0xD800);
    EXPECT_EQ(text[1], u'A');
}

TEST(BankTextDecoding, RefusesOddUtf16AndOversizedFiles)
{
    // Five bytes are the mark, one whole unit and half of another; the three bytes below are the
    // mark and half a unit. Neither may be silently cut to whole units.
    EXPECT_EQ(decodeError(QByteArray("\xFF\xFE\x41\x00\x42", 5)), QStringLiteral("Neispravan UTF-16 fajl."));
    EXPECT_EQ(decodeError(QByteArray("\xFE\xFF\x00", 3)), QStringLiteral("Neispravan UTF-16 fajl."));
    // The two sides of the limit: one byte over is refused, while exactly the limit still decodes,
    // giving one character per ASCII byte.
    EXPECT_EQ(decodeError(QByteArray(kBankTextMaxBytes + 1, 'a')), QStringLiteral("Fajl izvoda je prevelik (najviše 30 MB)."));
    EXPECT_EQ(decodeBankText(QByteArray(kBankTextMaxBytes, 'a')).size(), kBankTextMaxBytes);
}

// Every byte from 0x80 up decodes as iconv's Windows-1250 does, apart from the five bytes iconv
// refuses; the samples' encodings decode back to their text.
TEST(BankTextDecoding, SaysWhichEncodingItTookWhenItIsNotTheExpectedOne)
{
    // One stray byte in a UTF-8 file once made the whole of it Windows-1250 without a word.
    const struct
    {
        // Byte numbers in the notes count from 1 and include a leading mark. In the long sample 18
        // good bytes precede 9A, hence 19. In the last case FF is at offset 2 after the mark, plus
        // 3 for the mark, plus 1, hence 6. The case with E6 has no well-formed multi-byte sequence
        // before its first bad byte, so its note names no position.
        QByteArray bytes;
        const char* encoding;
        const char* note;
    } cases[] = {
        {QByteArray("Preduze\xC4\x87" "e \xC5\xA0ipak"), "UTF-8", ""},
        {QByteArray("\xEF\xBB\xBFPreduze\xC4\x87" "e"), "UTF-8", ""},
        {QByteArray("\xFF\xFE\x41\x00", 4), "UTF-16LE", ""},
        {QByteArray("\xFE\xFF\x00\x41", 4), "UTF-16BE", ""},
        {QByteArray("Preduze\xE6" "e \x8Aipak"), "Windows-1250", "Fajl izvoda je pročitan kao Windows-1250."},
        {QByteArray("Preduze\xC4\x87" "e \xC5\xA0ipak \x9A"), "Windows-1250",
         "Fajl izvoda nije ispravan UTF-8 tekst (bajt 19); pročitan je kao Windows-1250."},
        {QByteArray("\xEF\xBB\xBF\xC4\x87\xFF"), "Windows-1250",
         "Fajl izvoda nije ispravan UTF-8 tekst (bajt 6); pročitan je kao Windows-1250."},
    };
    for (const auto& c : cases) {
        const BankDecodedText decoded = decodeBankTextNoting(c.bytes);
        EXPECT_EQ(decoded.encoding, QString::fromLatin1(c.encoding)) << c.bytes.toStdString();
        EXPECT_EQ(decoded.note, QString::fromUtf8(c.note)) << c.bytes.toStdString();
        EXPECT_EQ(decoded.text, decodeBankText(c.bytes));
    }
}

TEST(BankTextDecoding, MeasuresACompanionFileBeforeReadingIt)
{
    QTemporaryDir dir;
    QFile big(dir.filePath(QStringLiteral("izvod.txt")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // Growing the file by resize gives it the size without the test having to build 30 MB in
    // memory, which would blur the measurement below.
    ASSERT_TRUE(big.resize(kBankTextMaxBytes + 1));
    big.close();
    const test::CostProbe probe;
    EXPECT_EQ(test::bankFormatError([&] { readBankTextFile(big.fileName()); }),
              QStringLiteral("Fajl izvoda je prevelik (najviše 30 MB)."));
    // Refused from its size alone: nothing of it was read.
    EXPECT_LT(probe.peakGrowthBytes(), 10 << 20);
    ASSERT_TRUE(big.resize(5));
    // The fallback "?" differs from five zero bytes, so a file that failed to open cannot pass
    // here.
    EXPECT_EQ(readBankTextFile(big.fileName()).value_or("?"), QByteArray(5, '\0'));
    // A file that cannot be opened is an empty optional, not an exception; only the size limit
    // throws.
    EXPECT_FALSE(readBankTextFile(dir.filePath(QStringLiteral("nema.txt"))).has_value());
}

TEST(BankTextDecoding, AgreesWithIconv)
{
    // The run starts with 0x80, which can neither begin a UTF-8 sequence nor be a UTF-16 mark, so
    // the whole array takes the Windows-1250 path.
    QByteArray high;
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        if (byte != 0x81 && byte != 0x83 && byte != 0x88 && byte != 0x90 && byte != 0x98)
            high.append(char(byte));
    }
    const test::BankToolRun run =
        test::runBankTool(QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("CP1250"), QStringLiteral("-t"),
                                                    QStringLiteral("UTF-8")}, high);
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(decodeBankText(high), QString::fromUtf8(run.out));

    // Shows why the unassigned bytes were left out above: iconv stops on them, so it has no answer
    // to compare with.
    const test::BankToolRun refused =
        test::runBankTool(QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("CP1250"), QStringLiteral("-t"),
                                                    QStringLiteral("UTF-8")}, QByteArray("\x81"));
    EXPECT_NE(refused.exitCode, 0);

    const QString text = test::bankSampleTxt(test::bankSampleStatement(6));
    // Both byte orders use the plain name UTF-16, which leaves iconv to find the order from the
    // mark, as the decoder does.
    const QList<std::pair<test::BankSampleEncoding, QString>> encodings = {
        {test::BankSampleEncoding::Utf8, QStringLiteral("UTF-8")},
        {test::BankSampleEncoding::Utf16Le, QStringLiteral("UTF-16")},
        {test::BankSampleEncoding::Utf16Be, QStringLiteral("UTF-16")},
        {test::BankSampleEncoding::Windows1250, QStringLiteral("CP1250")},
    };
    for (const auto& [encoding, iconvName] : encodings) {
        const QByteArray bytes = test::bankSampleEncode(text, encoding);
        const test::BankToolRun decoded = test::runBankTool(
            QStringLiteral("iconv"), {QStringLiteral("-f"), iconvName, QStringLiteral("-t"), QStringLiteral("UTF-8")}, bytes);
        ASSERT_EQ(decoded.exitCode, 0) << iconvName.toStdString() << decoded.err.constData();
        EXPECT_EQ(decodeBankText(bytes), QString::fromUtf8(decoded.out)) << iconvName.toStdString();
        EXPECT_EQ(decodeBankText(bytes), text) << iconvName.toStdString();
    }
    EXPECT_EQ(decodeBankText(test::bankSampleEncode(text, test::BankSampleEncoding::Utf8Bom)), text);
}

} // namespace
} // namespace zuv
