/*
 * Checks the code page conversion against an outside converter, by a full round trip, with known
 * letters and with characters that cannot be encoded. The first test needs an iconv program that
 * can be started by name.
 */
#include "legacy/interpreter/zuv_cp852.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace zuv {
namespace {

// The reference is the system's own converter, so a typo in our table cannot hide in a test
// written from the same table.
TEST(Cp852, EveryByteDecodesAsIconvDoes)
{
    QByteArray all(256, '\0');
    for (int b = 0; b < 256; ++b)
        all[b] = char(b);
    QProcess iconv;
    iconv.start(QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("CP852"), QStringLiteral("-t"),
                                          QStringLiteral("UTF-16LE")});
    ASSERT_TRUE(iconv.waitForStarted());
    iconv.write(all);
    iconv.closeWriteChannel();
    ASSERT_TRUE(iconv.waitForFinished());
    ASSERT_EQ(iconv.exitCode(), 0);
    const QByteArray utf16 = iconv.readAllStandardOutput();
    // Two bytes for each of the 256 characters, so the output must carry no byte order mark.
    // Reading it as QChar below relies on a little-endian host.
    ASSERT_EQ(utf16.size(), 512);
    const QString expected(reinterpret_cast<const QChar*>(utf16.constData()), 256);
    const QString decoded = decode852(all);
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(decoded[b].unicode(), expected[b].unicode()) << "byte " << b;
}

TEST(Cp852, EncodeReversesDecodeForEveryByte)
{
    QByteArray all(256, '\0');
    for (int b = 0; b < 256; ++b)
        all[b] = char(b);
    QByteArray back;
    ASSERT_TRUE(tryEncode852(decode852(all), back));
    EXPECT_EQ(back, all);
}

TEST(Cp852, SerbianLettersAreSingleBytes)
{
    QByteArray out;
    ASSERT_TRUE(tryEncode852(QStringLiteral("čćšžđČĆŠŽĐ"), out));
    EXPECT_EQ(out, QByteArray("\x9f\x86\xe7\xa7\xd0\xac\x8f\xe6\xa6\xd1"));
}

TEST(Cp852, MissingCharacterLeavesOutputAndNamesIt)
{
    struct Case { QString text; QString missing; };
    // The first case fails after two characters were already encoded, so it proves the rollback.
    // The second needs two UTF-16 units, which must be reported together.
    const Case cases[] = {
        {QStringLiteral("ab€c"), QStringLiteral("€")},
        {QStringLiteral("x") + QString::fromUcs4(U"\U0001F600"), QString::fromUcs4(U"\U0001F600")},
    };
    for (const Case& c : cases) {
        QByteArray out("keep");
        QString missing;
        EXPECT_FALSE(tryEncode852(c.text, out, &missing));
        EXPECT_EQ(out, QByteArray("keep"));
        EXPECT_EQ(missing, c.missing);
    }
}

} // namespace
} // namespace zuv
