/*
 * Checks that parsing and writing back agree: how a line splits into key, value and remark, how
 * continued values join, and which lines survive a change. The write test feeds the parsed entries
 * back through a helper, first untouched and then edited.
 */
#include "legacy/data/ini_text.h"

#include <gtest/gtest.h>

namespace zuv {
namespace {

// Entries as a program would hold them right after reading. The origin is the index among all
// items, not among entries, so non-entry lines leave gaps in it.
QList<ZuvIniText::Current> unchanged(const ZuvIniText& text)
{
    QList<ZuvIniText::Current> entries;
    for (qsizetype i = 0; i < text.items().size(); ++i) {
        const auto& item = text.items()[i];
        if (item.isEntry)
            entries.append({i, item.key, item.value, item.comment});
    }
    return entries;
}

TEST(ZuvIniText, SplitsKeyValueAndCommentKeepingBlanks)
{
    const auto text = ZuvIniText::parse(QStringLiteral("KEY = 'abc' &= remark  \r\n"));
    ASSERT_TRUE(text.has_value());
    ASSERT_EQ(text->items().size(), 1);
    const auto& e = text->items()[0];
    EXPECT_EQ(e.key, QStringLiteral("KEY"));
    EXPECT_EQ(e.value, QStringLiteral(" 'abc' "));
    EXPECT_EQ(e.comment, QStringLiteral(" remark"));
    EXPECT_EQ(ZuvIniText::formatEntry(e.key, e.value, e.comment), QStringLiteral("KEY= 'abc' &= remark"));
    EXPECT_EQ(ZuvIniText::formatEntry(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("x")),
              QStringLiteral("A=1 &=x"));
}

// In the first case the last line adds only "3}", the text after its "=". The third value is
// closed on its own line, so B stays a separate entry, and the last case has a lone CR as line
// break.
TEST(ZuvIniText, JoinsContinuedValues)
{
    struct Case { const char* text; const char* value; };
    const Case cases[] = {
        {"A={1,\n  2,\nB=3}\n", "{1,2,3}"},
        {"A=x;\nOTHER=y;\nz\n", "xyz"},
        {"A= {1}\nB=2\n", " {1}"},
        {"A=1\rB=2\r\n", "1"},
    };
    for (const Case& c : cases) {
        const auto text = ZuvIniText::parse(QString::fromUtf8(c.text));
        ASSERT_TRUE(text.has_value()) << c.text;
        EXPECT_EQ(text->items()[0].value, QString::fromUtf8(c.value)) << c.text;
    }
}

TEST(ZuvIniText, UnendedContinuationIsRefused)
{
    EXPECT_FALSE(ZuvIniText::parse(QStringLiteral("A={1,\n2\n")).has_value());
    EXPECT_FALSE(ZuvIniText::parse(QStringLiteral("A=1;")).has_value());
}

TEST(ZuvIniText, WritingBackKeepsCommentsBlankLinesAndSections)
{
    // Every line ends in CR LF because write emits that break; other breaks would make the
    // comparison fail.
    const QString original = QStringLiteral("; zaglavlje\r\n[FIRMA]\r\n// napomena\r\n\r\nNAZIV='Firma'\r\n"
                                            "LISTA={1,\r\n2}\r\n* kraj\r\nPIB='1' &= poreski\r\n");
    const auto text = ZuvIniText::parse(original);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->write(unchanged(*text)), original);

    QList<ZuvIniText::Current> entries = unchanged(*text);
    // NAZIV is changed and must stay in place, LISTA is dropped with both its lines, and NOVI with
    // origin -1 goes to the end.
    entries[0].value = QStringLiteral("'Nova'");
    entries.removeAt(1);
    entries.append({-1, QStringLiteral("NOVI"), QStringLiteral(".T."), QString()});
    EXPECT_EQ(text->write(entries), QStringLiteral("; zaglavlje\r\n[FIRMA]\r\n// napomena\r\n\r\nNAZIV='Nova'\r\n"
                                                   "* kraj\r\nPIB='1' &= poreski\r\nNOVI=.T.\r\n"));
}

} // namespace
} // namespace zuv
