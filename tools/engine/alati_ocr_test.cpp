/*
 * Checks the recognition helpers by exact text, since their results are sent to a server, shown in
 * place of a page or saved to a file. Script conversion is tested in each direction separately
 * because a round trip does not restore every spelling. The document test writes pages and reads
 * them back, which ties the writer and the reader together.
 */
#include "tools/engine/alati_ocr.h"

#include <gtest/gtest.h>

using namespace zuv;

TEST(AlatiOcr, OnlyUsersUnderTenAreInternal)
{
    // The id counts as a number, so leading zeros and outer spaces make no difference.
    for (const char* id : {"7", "00003", " 00003 ", "00000", "0"})
        EXPECT_TRUE(alatiInternalUser(QString::fromUtf8(id))) << id;
    // These include the first number past the limit, blank ids, signs that a number parser might
    // accept, and a run of digits too long for 64 bits.
    for (const char* id : {"10", "00010", "10001", "", "  ", "abc", "-1", "+3", "3a", "99999999999999999999999"})
        EXPECT_FALSE(alatiInternalUser(QString::fromUtf8(id))) << id;
}

TEST(AlatiOcr, TheServerIsTriedAtItsRoutesWithoutTrailingSlashes)
{
    const QStringList plain{QStringLiteral("http://s:8/utility/ocr/recognize-file"), QStringLiteral("http://s:8/api/utility/ocr/recognize-file")};
    // One slash, several slashes and outer spaces must all lead to the same two addresses.
    for (const char* url : {"http://s:8", "http://s:8/", " http://s:8// "})
        EXPECT_EQ(alatiOcrApiFileUrls(QString::fromUtf8(url)), plain) << url;
    // The ending is recognised in any case, while the address keeps its capital U. The extra route
    // comes after the two usual ones.
    EXPECT_EQ(alatiOcrApiFileUrls(QStringLiteral("http://s/Utility/")),
              (QStringList{QStringLiteral("http://s/Utility/utility/ocr/recognize-file"), QStringLiteral("http://s/Utility/api/utility/ocr/recognize-file"),
                           QStringLiteral("http://s/Utility/ocr/recognize-file")}));
    EXPECT_EQ(alatiOcrLanguage(true), QStringLiteral("srp"));
    EXPECT_EQ(alatiOcrLanguage(false), QStringLiteral("srp_latn"));
}

TEST(AlatiOcr, SerbianLettersConvertBothWays)
{
    const struct
    {
        const char* latin;
        const char* cyrillic;
    } cases[] = {
        {"Njegoš", "Његош"}, {"DŽEP džep Džep", "ЏЕП џеп Џеп"}, {"LJUBAV ljubav", "ЉУБАВ љубав"},
        {"Đurđevdan, Ćuprija, Čačak, Šabac, Žabalj", "Ђурђевдан, Ћуприја, Чачак, Шабац, Жабаљ"},
        {"QWXY 2026 [Strana 1]", "QWXY 2026 [Страна 1]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(alatiLatinToCyrillic(QString::fromUtf8(c.latin)), QString::fromUtf8(c.cyrillic)) << c.latin;
    // Mixed forms are no digraphs: letter by letter.
    EXPECT_EQ(alatiLatinToCyrillic(QStringLiteral("dŽ lJ nJ")), QStringLiteral("дЖ лЈ нЈ"));
    // Lj, Nj and Dž come back with a capital first letter only.
    EXPECT_EQ(alatiCyrillicToLatin(QStringLiteral("ЉУБАВ Његош ЏЕП")), QStringLiteral("LjUBAV Njegoš DžEP"));
    // The emoji takes two UTF-16 units and must come through whole.
    EXPECT_EQ(alatiCyrillicToLatin(QStringLiteral("Ђурђевдан, Ћуприја 😀")), QStringLiteral("Đurđevdan, Ćuprija 😀"));
}

TEST(AlatiOcr, TheDocHoldsEachPageEscapedAndReadsBack)
{
    // The pages cover all five escaped characters, a line break, an empty page and Cyrillic text.
    const QStringList pages{QStringLiteral("A & B <d.o.o.> \"x\" 'y'\ndrugi red"), QString(), QStringLiteral("Трећа")};
    const QString html = alatiOcrHtmlDoc(pages);
    EXPECT_TRUE(html.startsWith(QStringLiteral("<html><head><meta charset=\"utf-8\">\n<title></title>\n<style>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<pre>A &amp; B &lt;d.o.o.&gt; &quot;x&quot; &#39;y&#39;\ndrugi red</pre>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<pre>[OCR nije pronašao tekst na ovoj strani]</pre>")));
    EXPECT_EQ(html.count(QStringLiteral("<div class=\"page\">\n")), 3);
    EXPECT_TRUE(html.endsWith(QStringLiteral("</div>\n</body></html>\n")));
    // The empty page reads back as its notice, not as an empty string, so the reader returns as
    // many pages as were written.
    EXPECT_EQ(alatiOcrHtmlDocPages(html), (QStringList{pages[0], kAlatiOcrEmptyPage, pages[2]}));
}

TEST(AlatiOcr, NoticesNameThePageAndWhatFailed)
{
    EXPECT_EQ(alatiOcrMissingPicture(2, QStringLiteral("/tmp/a.png")), QStringLiteral("[Strana 2] Slika nije pronađena: /tmp/a.png"));
    EXPECT_EQ(alatiOcrNoServer(), QStringLiteral("[OCR nije izvršen: nije podešen server_url.]"));
    EXPECT_EQ(alatiOcrServerReason(3, QStringLiteral("Slika je prazna.")), QStringLiteral("[Server OCR nije vratio tekst za stranu 3. Slika je prazna.]"));
    // Failures appear in the order given, parted by a bar, and the closing hint about the route
    // follows the last one.
    EXPECT_EQ(alatiOcrAllFailed(1, {QStringLiteral("HTTP 404: u1"), QStringLiteral("u2 -> isteklo vreme")}),
              QStringLiteral("[OCR nije izvršen preko servera za stranu 1. HTTP 404: u1 | u2 -> isteklo vreme. Proverite rutu /utility/ocr/recognize-file.]"));
}
