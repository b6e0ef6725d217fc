// The tools INI file's [EMAIL] section (read, normal form, rewritten between other sections) and
// the mail link's encoding.

#include "tools/engine/alati_ini.h"

#include <gtest/gtest.h>

#include <QUrl>
#include <QUrlQuery>

using namespace zuv;

// An empty file yields the section alone, with no blank line in front, and the flag is stored as
// 1.
TEST(AlatiIni, DefaultsWriteTheSixLines)
{
    const QString text = alati_ini::replaceSection(QString(), alati_ini::sectionLines(AlatiEmailSettings{}));
    EXPECT_EQ(text, QStringLiteral("[EMAIL]\nemail_mode=default_client\ndefault_to=\ndefault_subject=PDF dokument\n"
                                   "default_body=U prilogu šaljem PDF dokument.\nopen_folder_after_email=1\n"));
    const AlatiEmailSettings back = alati_ini::settingsFromText(text);
    EXPECT_EQ(back.defaultBody, QStringLiteral("U prilogu šaljem PDF dokument."));
    EXPECT_TRUE(back.openFolderAfterEmail);
}

// The input mixes forms the reader must accept: a byte-order mark, CRLF and lone CR line ends, a
// section name and keys in other cases, spaces around the equals sign, and lines with no key or no
// equals sign.
TEST(AlatiIni, OnlyTheEmailSectionIsRewritten)
{
    const QString file = QStringLiteral("\uFEFF[Other]\r\nx = 1\r\n; komentar\r\n[email]\r\nEMAIL_MODE = default_client\r\n"
                                        "Default_To= knjigovodja@example.invalid \r\n=ignorisano\r\nbez jednakosti\r\n"
                                        "default_subject=Stari\rdefault_subject=Novi\r\nopen_folder_after_email=ne\r\n# kraj\r\n[More]\r\ny=2\r\n\r\n");
    const AlatiEmailSettings s = alati_ini::settingsFromText(file);
    EXPECT_EQ(s.defaultTo, QStringLiteral("knjigovodja@example.invalid"));
    // The lone CR between Stari and Novi must count as a line end; the key then occurs twice and
    // the later value wins.
    EXPECT_EQ(s.defaultSubject, QStringLiteral("Novi"));
    EXPECT_FALSE(s.openFolderAfterEmail);
    EXPECT_FALSE(alati_ini::readSection(file, QStringLiteral("EMAIL")).contains(QString()));

    // The whole old section goes, its "# kraj" comment included, while "; komentar" before it
    // stays. The file had no body, so the default one is written out.
    const QString rewritten = alati_ini::replaceSection(file, alati_ini::sectionLines(s));
    // Written without the byte-order mark it was read with.
    EXPECT_EQ(rewritten, QStringLiteral("[Other]\nx = 1\n; komentar\n[EMAIL]\nemail_mode=default_client\n"
                                        "default_to=knjigovodja@example.invalid\ndefault_subject=Novi\n"
                                        "default_body=U prilogu šaljem PDF dokument.\nopen_folder_after_email=0\n[More]\ny=2\n"));

    // The run of line ends after x=1 shrinks to a single blank line before the appended section.
    const QString appended = alati_ini::replaceSection(QStringLiteral("[Other]\nx=1\n\n\n"), {QStringLiteral("[EMAIL]")});
    EXPECT_EQ(appended, QStringLiteral("[Other]\nx=1\n\n[EMAIL]\n"));
}

TEST(AlatiIni, ValuesAndTruth)
{
    // CRLF, LF and lone CR are all stored as \n, so decoding gives LF for each of them.
    const QString body = QStringLiteral("Poštovani,\r\nu prilogu C:\\izvod.\nPozdrav\r");
    const QString stored = alati_ini::encodeValue(body);
    EXPECT_EQ(stored, QStringLiteral("Poštovani,\\nu prilogu C:\\\\izvod.\\nPozdrav\\n"));
    EXPECT_EQ(alati_ini::decodeValue(stored), QStringLiteral("Poštovani,\nu prilogu C:\\izvod.\nPozdrav\n"));
    // The backslash before t is dropped and the t kept; one at the very end has nothing to escape
    // and stays.
    EXPECT_EQ(alati_ini::decodeValue(QStringLiteral("a\\tb\\")), QStringLiteral("atb\\"));

    const struct
    {
        const char* value;
        bool truth;
    } cases[] = {{"", true}, {"1", true}, {" TRUE ", true}, {"yes", true}, {"Da", true}, {"0", false}, {"no", false}, {"ne", false}, {"2", false}};
    for (const auto& c : cases)
        EXPECT_EQ(alati_ini::parseBool(QString::fromLatin1(c.value)), c.truth) << c.value;
    // A missing flag and a blank body both fall back to the defaults.
    const AlatiEmailSettings noKey = alati_ini::settingsFromText(QStringLiteral("[EMAIL]\ndefault_body=  \n"));
    EXPECT_TRUE(noKey.openFolderAfterEmail);
    EXPECT_EQ(noKey.defaultBody, QStringLiteral("U prilogu šaljem PDF dokument."));
}

TEST(AlatiMailto, EveryOtherByteIsEncoded)
{
    // Blank parts are left out, and with none remaining there is no question mark.
    EXPECT_EQ(alatiMailtoLink(QString(), QStringLiteral("  "), QString()), QStringLiteral("mailto:"));
    // The @ stays bare while the signs around it are encoded; š becomes its two UTF-8 bytes,
    // %C5%A1.
    const QString link = alatiMailtoLink(QStringLiteral(" a;b$(c)'\"@example.invalid "), QStringLiteral(" Izveštaj za maj "),
                                         QStringLiteral("Red 1\nčćšžđ ~-._"));
    EXPECT_EQ(link, QStringLiteral("mailto:a%3Bb%24%28c%29%27%22@example.invalid?subject=Izve%C5%A1taj%20za%20maj"
                                   "&body=Red%201%0A%C4%8D%C4%87%C5%A1%C5%BE%C4%91%20~-._"));
    const QUrl url(link);
    EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), QStringLiteral("Red 1\nčćšžđ ~-._"));
}
