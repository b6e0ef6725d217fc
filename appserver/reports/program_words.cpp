#include "appserver/reports/program_words.h"

#include <QRegularExpression>

#include <initializer_list>

namespace zuv::appserver {

namespace {

// A word read in plain ASCII. Outside ASCII a letter may match caselessly (the long s matches
// "S") and the patterns' word ends and blanks are ASCII ones, so a line whose words touch such a
// letter is left to the pattern (Unsure) rather than guessed at.
enum class Read { No, Yes, Unsure };

bool isWordChar(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// The pattern's blanks: tab, line feed, vertical tab, form feed, carriage return and space.
bool isBlank(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// Upper-case ASCII `word` at `at`, without regard to case; its end in `end`.
Read letters(QStringView line, qsizetype at, const char* word, qsizetype* end)
{
    qsizetype i = at;
    for (const char* w = word; *w; ++w, ++i) {
        if (i >= line.size())
            return Read::No;
        const char16_t c = line[i].unicode();
        if (c >= 0x80)
            return Read::Unsure;
        // Clearing bit 5 turns exactly the lower-case letters into their capitals.
        if ((c & ~0x20) != char16_t(*w))
            return Read::No;
    }
    *end = i;
    return Read::Yes;
}

// A word's end at `at`: the line's end or a character that is no ASCII letter, digit or "_".
Read wordEnd(QStringView line, qsizetype at)
{
    if (at >= line.size())
        return Read::Yes;
    const char16_t c = line[at].unicode();
    if (c >= 0x80)
        return Read::Unsure;
    return isWordChar(c) ? Read::No : Read::Yes;
}

// `first`, one blank or more and `second` (with its end), or `first` alone (second null) at the
// line's start; the length read in `end`.
Read words(QStringView line, const char* first, const char* second, qsizetype* end)
{
    qsizetype i = 0;
    if (const Read r = letters(line, 0, first, &i); r != Read::Yes)
        return r;
    if (second) {
        const qsizetype blanks = i;
        while (i < line.size() && isBlank(line[i].unicode()))
            ++i;
        if (i == blanks)
            return i < line.size() && line[i].unicode() >= 0x80 ? Read::Unsure : Read::No;
        if (const Read r = letters(line, i, second, &i); r != Read::Yes)
            return r;
    }
    if (const Read r = wordEnd(line, i); r != Read::Yes)
        return r;
    *end = i;
    return Read::Yes;
}

// The patterns read no line with a UTF-16 half in it (such a subject is refused whole, even a
// well-paired one is left to them here), so those lines go to the pattern wherever the half is.
bool hasSurrogate(QStringView line)
{
    for (const QChar c : line)
        if (c.isSurrogate())
            return true;
    return false;
}

struct Alternative
{
    const char* first;
    const char* second;
    const char* name;
};

// The first alternative the line begins with (its name and length), nothing when none does;
// Unsure when any of them could not be read in ASCII.
Read firstOf(QStringView line, std::initializer_list<Alternative> alternatives, const char** name, qsizetype* length)
{
    if (hasSurrogate(line))
        return Read::Unsure;
    bool unsure = false;
    for (const Alternative& a : alternatives) {
        qsizetype end = 0;
        const Read r = words(line, a.first, a.second, &end);
        if (r == Read::Yes && !unsure) {
            *name = a.name;
            *length = end;
            return Read::Yes;
        }
        unsure = unsure || r != Read::No;
    }
    return unsure ? Read::Unsure : Read::No;
}

// The word a line begins with among `alternatives` and its length (0 for none); when the scan is
// unsure, the first group of `pattern`, which reads the same alternatives.
struct Begun
{
    QString word;
    qsizetype length = 0;
};

Begun begun(QStringView line, std::initializer_list<Alternative> alternatives, const QRegularExpression& pattern)
{
    const char* name = nullptr;
    qsizetype length = 0;
    switch (firstOf(line, alternatives, &name, &length)) {
    case Read::Yes:
        return {QString::fromLatin1(name), length};
    case Read::No:
        return {};
    case Read::Unsure:
        break;
    }
    const QRegularExpressionMatch m = pattern.match(line.toString());
    return m.hasMatch() ? Begun{m.captured(1), m.capturedLength(1)} : Begun{};
}

} // namespace

QString programBlockOpener(QStringView line)
{
    static const QRegularExpression pattern(QStringLiteral("^(IF|DO\\s+WHILE|WHILE|FOR|DO\\s+CASE)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    const Begun b = begun(line, {{"IF", nullptr, "IF"}, {"DO", "WHILE", "DO WHILE"}, {"WHILE", nullptr, "WHILE"}, {"FOR", nullptr, "FOR"},
                                 {"DO", "CASE", "DO CASE"}},
                          pattern);
    return b.length > 0 ? b.word.toUpper().simplified() : QString();
}

QString programBlockCloser(QStringView line)
{
    static const QRegularExpression pattern(QStringLiteral("^(ENDIF|ENDDO|NEXT|ENDCASE)\\b"), QRegularExpression::CaseInsensitiveOption);
    const Begun b = begun(line, {{"ENDIF", nullptr, "ENDIF"}, {"ENDDO", nullptr, "ENDDO"}, {"NEXT", nullptr, "NEXT"}, {"ENDCASE", nullptr, "ENDCASE"}},
                          pattern);
    return b.length > 0 ? b.word.toUpper() : QString();
}

qsizetype programDoWhileLength(QStringView line)
{
    static const QRegularExpression pattern(QStringLiteral("^(DO\\s+WHILE)\\b"), QRegularExpression::CaseInsensitiveOption);
    return begun(line, {{"DO", "WHILE", "DO WHILE"}}, pattern).length;
}

qsizetype programConditionLength(QStringView line)
{
    static const QRegularExpression pattern(QStringLiteral("^(IF|ELSEIF|WHILE|CASE)\\b"), QRegularExpression::CaseInsensitiveOption);
    return begun(line, {{"IF", nullptr, "IF"}, {"ELSEIF", nullptr, "ELSEIF"}, {"WHILE", nullptr, "WHILE"}, {"CASE", nullptr, "CASE"}}, pattern)
        .length;
}

bool programAssignment(QStringView line)
{
    if (hasSurrogate(line)) {
        static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*\\s*:="));
        return pattern.match(line.toString()).hasMatch();
    }
    // Only ASCII letters make a name here: the pattern has no case folding to reach past them.
    if (line.isEmpty() || !isWordChar(line[0].unicode()) || (line[0] >= u'0' && line[0] <= u'9'))
        return false;
    qsizetype i = 1;
    while (i < line.size() && isWordChar(line[i].unicode()))
        ++i;
    while (i < line.size() && isBlank(line[i].unicode()))
        ++i;
    return line.sliced(i).startsWith(u":=");
}

} // namespace zuv::appserver
