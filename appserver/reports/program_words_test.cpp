// The block words and assignments of a program line read by the plain scan exactly as the
// case-insensitive patterns read them, outside ASCII too.

#include "appserver/reports/program_words.h"

#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

using namespace zuv::appserver;

namespace {

const QRegularExpression kOpener(QStringLiteral("^(IF|DO\\s+WHILE|WHILE|FOR|DO\\s+CASE)\\b"), QRegularExpression::CaseInsensitiveOption);
const QRegularExpression kCloser(QStringLiteral("^(ENDIF|ENDDO|NEXT|ENDCASE)\\b"), QRegularExpression::CaseInsensitiveOption);
const QRegularExpression kDoWhile(QStringLiteral("^DO\\s+WHILE\\b"), QRegularExpression::CaseInsensitiveOption);
const QRegularExpression kCondition(QStringLiteral("^(IF|ELSEIF|WHILE|CASE)\\b(.*)$"),
                                    QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
const QRegularExpression kAssignment(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*\\s*:="));

// Every ASCII character and the letters, blanks and halves outside it that a caseless pattern
// might read otherwise: the long s, the Kelvin and Angstrom signs, dotted and dotless i, sharp s,
// no-break space, line separator, a lone surrogate, Greek iota, full-width I.
QList<QChar> probes()
{
    QList<QChar> chars;
    for (char16_t c = 1; c < 0x80; ++c)
        chars.append(QChar(c));
    for (char16_t c : {0xA0, 0xC5, 0xDF, 0xE9, 0x17E, 0x17F, 0x130, 0x131, 0x399, 0x3B9, 0x1E9E, 0x2028, 0x212A, 0x212B, 0xD800,
                       0xDC00, 0xFF29})
        chars.append(QChar(c));
    return chars;
}

// Lines made of each word with each of its characters in turn replaced by every probe, with every
// probe right after it and at the line's end.
QStringList lines()
{
    const QStringList words{QStringLiteral("IF"),       QStringLiteral("ELSEIF"),   QStringLiteral("WHILE"),   QStringLiteral("FOR"),
                            QStringLiteral("CASE"),     QStringLiteral("DO WHILE"), QStringLiteral("do  while"), QStringLiteral("Do\tCase"),
                            QStringLiteral("DO CASE"),  QStringLiteral("ENDIF"),    QStringLiteral("enddo"),   QStringLiteral("Next"),
                            QStringLiteral("ENDCASE"),  QStringLiteral("DOWHILE"),  QStringLiteral("nIznos := 1"), QStringLiteral("_x:=2"),
                            QStringLiteral("x \t:= 3"), QStringLiteral("x = 4"),    QStringLiteral("x :")};
    QStringList made;
    const QList<QChar> chars = probes();
    for (const QString& word : words) {
        made.append(word);
        for (const QChar c : chars) {
            made.append(word + c);
            made.append(word + c + QStringLiteral("x := 1"));
            made.append(word + QStringLiteral(" x") + c);
            for (qsizetype i = 0; i < word.size(); ++i) {
                QString changed = word;
                changed[i] = c;
                made.append(changed);
                made.append(changed + u' ');
            }
        }
    }
    return made;
}

} // namespace

TEST(ProgramWords, ThePlainScanReadsEveryLineAsThePatternsDo)
{
    for (const QString& line : lines()) {
        const std::string shown = line.toStdString();
        const QRegularExpressionMatch opener = kOpener.match(line);
        EXPECT_EQ(programBlockOpener(line), opener.hasMatch() ? opener.captured(1).toUpper().simplified() : QString()) << shown;
        const QRegularExpressionMatch closer = kCloser.match(line);
        EXPECT_EQ(programBlockCloser(line), closer.hasMatch() ? closer.captured(1).toUpper() : QString()) << shown;
        const QRegularExpressionMatch doWhile = kDoWhile.match(line);
        EXPECT_EQ(programDoWhileLength(line), doWhile.hasMatch() ? doWhile.capturedLength() : 0) << shown;
        const QRegularExpressionMatch condition = kCondition.match(line);
        EXPECT_EQ(programConditionLength(line), condition.hasMatch() ? condition.capturedLength(1) : 0) << shown;
        if (condition.hasMatch())
            EXPECT_EQ(line.mid(programConditionLength(line)), condition.captured(2)) << shown;
        EXPECT_EQ(programAssignment(line), kAssignment.match(line).hasMatch()) << shown;
    }
}

TEST(ProgramWords, BlockWordsComeInCapitalsWithOneBlankBetweenWords)
{
    const std::pair<const char*, const char*> opened[] = {
        {"if x", "IF"}, {"Do \t While x", "DO WHILE"}, {"while(x)", "WHILE"}, {"FOR i := 1 TO 3", "FOR"}, {"do case", "DO CASE"},
        {"IFX := 1", ""}, {"DO WHILEX", ""}, {"DO", ""}, {"", ""}, {"FORž := 1", "FOR"}, {"DO CAſE", "DO CASE"},
    };
    for (const auto& [line, word] : opened)
        EXPECT_EQ(programBlockOpener(QString::fromUtf8(line)), QString::fromUtf8(word)) << line;
    const std::pair<const char*, const char*> closed[] = {
        {"endif", "ENDIF"}, {"EndDo // kraj", "ENDDO"}, {"next i", "NEXT"}, {"ENDCASE", "ENDCASE"}, {"ENDIF2 := 3", ""},
        {"NEXTX := 2", ""}, {"ENDCAſE", "ENDCASE"},
    };
    for (const auto& [line, word] : closed)
        EXPECT_EQ(programBlockCloser(QString::fromUtf8(line)), QString::fromUtf8(word)) << line;
}
