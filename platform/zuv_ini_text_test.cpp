/*
 * Checks the choice of encoding and the exact characters that come out, from a table of byte
 * strings.
 */
#include "platform/zuv_ini_text.h"

#include <gtest/gtest.h>

using namespace zuv;

TEST(ZuvIniText, DecodesUtf8WithoutItsMarkAndElseWindows1250)
{
    struct Case
    {
        QByteArray bytes;
        QString text;
    };
    // The lone bytes 8A, 9A and E8 are not valid UTF-8, so they take the Windows-1250 path. 81,
    // 83, 88, 90 and 98 have no character there.
    const Case cases[] = {
        {QByteArray("\xEF\xBB\xBF[A]"), QStringLiteral("[A]")},
        {QByteArray("[A]\n"), QStringLiteral("[A]\n")},
        {QByteArray("\x8A"), QStringLiteral("Š")},
        {QByteArray("\x9A"), QStringLiteral("š")},
        {QByteArray("\xE8"), QStringLiteral("č")},
        {QByteArray("\x81"), QString(QChar(0xFFFD))},
        {QByteArray("a\x83\x88\x90\x98z"), u'a' + QString(4, QChar(0xFFFD)) + u'z'},
        // The mark bytes stay when the rest is not UTF-8.
        {QByteArray("\xEF\xBB\xBF\x8A"), QStringLiteral("ď»żŠ")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zuvDecodeIni(c.bytes), c.text) << c.bytes.toHex().constData();
}
