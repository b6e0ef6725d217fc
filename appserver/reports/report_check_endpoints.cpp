// The editor's check of programs (CMD, IO), menus (MNU, ICH) and report layouts (FRP): what a run,
// the menu navigation and the layout compiler would refuse or skip, found by reading the text
// only. Expressions are parsed, never evaluated, so a check runs none of the firm's code; what
// only a run can tell (a macro's value, a condition's truth, the data a layout is given) is left
// to the run.

#include "appserver/reports/report_design.h"

#include "appserver/reports/program_words.h"
#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_syntax.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <optional>

namespace zuv::appserver {

namespace {

// The two severity words are a contract with programCheck, which counts an issue as an error by
// comparing this field with "error". Lines are 1-based.
QJsonObject issue(int line, const QString& message, bool error)
{
    return {{"line", line}, {"message", message}, {"severity", error ? QStringLiteral("error") : QStringLiteral("warning")}};
}

// The parser's complaint about an expression, or nothing. A macro ("&") gets its text only when it
// runs, so an expression with one is not judged here.
std::optional<QString> unreadable(const QString& expression)
{
    // The test is on the raw text, so an "&" inside a quoted string also leaves the expression
    // unjudged. Callers whose value begins with a macro sign cut that sign off first, or nothing
    // after it would be parsed.
    if (expression.contains(u'&'))
        return std::nullopt;
    // The parsed tree is dropped; what matters is whether parse() throws. Only ZuvError is turned
    // into a finding, and any other exception goes on to the caller.
    try {
        ZuvParser(expression).parse();
        return std::nullopt;
    } catch (const ZuvError& e) {
        return e.message();
    }
}

// The number of elements of an array literal, or nothing for any other value.
std::optional<qsizetype> arrayLength(const QString& expression)
{
    // A macro inside the braces may expand to several elements, so the count in the text says
    // nothing certain.
    if (expression.contains(u'&'))
        return std::nullopt;
    try {
        const ZuvNodePtr node = ZuvParser(expression).parse();
        // Only a literal at the top of the expression counts: {"A","B"} gives 2 and {} gives 0,
        // while a variable or a call that would return an array gives nothing.
        if (node && node->kind == ZuvNodeKind::Array)
            return qsizetype(node->children.size());
    } catch (const ZuvError&) {
        // an expression that does not parse has no known size (nullopt below)
    }
    return std::nullopt;
}

// Decides whether a PROMPT without CALL is a ruling line such as "------" and not a forgotten
// call. An empty label also passes, since all_of is true over no characters.
bool isSeparatorLabel(const QString& label)
{
    return std::all_of(label.begin(), label.end(), [](QChar c) { return c == u'-' || c == u' ' || c == u'=' || c == u'_'; });
}

} // namespace

// Joins continued lines into definitions, splits each into keyword and value, and keeps the option
// being read so that its parts can be judged together. Issues are added as they are found, not in
// line order; programCheck sorts them afterwards.
QJsonArray menuCheckIssues(const QString& file, const QString& text)
{
    const QString extension = QFileInfo(file).suffix().toUpper();
    const bool ich = extension == u"ICH";
    QJsonArray issues;
    // programCheck sends programs here too, so any other extension has to give an empty list and
    // not a complaint.
    if (!ich && extension != u"MNU")
        return issues;
    static const QSet<QString> kMenu{QStringLiteral("TITLE"), QStringLiteral("PROMPT"), QStringLiteral("CALL"), QStringLiteral("IF")};
    static const QSet<QString> kChoice{QStringLiteral("TITLE"), QStringLiteral("FAJL"), QStringLiteral("FILE"), QStringLiteral("OPIS"),
                                       QStringLiteral("TEXT"),  QStringLiteral("PARM"), QStringLiteral("PARAM"), QStringLiteral("IF")};
    // The same keyword can be right in one kind of menu and unknown in the other: PROMPT opens an
    // option in MNU but is reported as unknown in ICH.
    const QSet<QString>& known = ich ? kChoice : kMenu;
    // The navigation's form of a definition: a keyword, "=" and the value.
    static const QRegularExpression definition(QStringLiteral("^\\[?([A-Za-z]+)\\]?\\s*=\\s*(.*)$"),
                                               QRegularExpression::DotMatchesEverythingOption);

    // What has to be remembered of an option until the next one begins, because a missing CALL can
    // be known only then.
    struct Option
    {
        int line = 0;
        QString label;
        bool hasCall = false;
    };
    // Empty until the first PROMPT, FAJL or FILE. That emptiness is how a keyword written ahead of
    // the options is recognised.
    std::optional<Option> option;
    // Judges the option now ending. The warning carries the option's opening line, so it can land
    // in the list behind issues of later lines. Choice menus are exempt, as they name their file
    // in FAJL or FILE and have no CALL.
    const auto closeOption = [&] {
        if (option && !ich && !option->hasCall && !isSeparatorLabel(option->label))
            issues.append(issue(option->line, QStringLiteral("Opcija \"") + option->label.trimmed()
                                                  + QStringLiteral("\" nema CALL: u meniju se ne može izabrati"), false));
        option.reset();
    };
    const auto expression = [&](int line, const QString& keyword, const QString& value) {
        if (const auto failed = unreadable(value))
            issues.append(issue(line, keyword + QStringLiteral(": ") + *failed, true));
    };

    const QStringList lines = text.split(u'\n');
    // These three live across physical lines: the text joined so far, the line where it began, and
    // whether the last line read ended with ";".
    QString pending;
    int pendingLine = 0;
    bool continued = false;
    for (int i = 0; i < lines.size(); ++i) {
        // Trimming also removes the "\r" of CRLF text. A blank or comment line is skipped before
        // the continuation is looked at, so it may stand between the parts of a continued
        // definition without ending it.
        const QString line = lines[i].trimmed();
        // Hidden options ("#") and comments are not read by the navigation.
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u"//") || line.startsWith(u'*') || line.startsWith(u"&&"))
            continue;
        if (!continued)
            pendingLine = i + 1;
        pending += line;
        if (pending.endsWith(u';')) {
            // Only the ";" goes; a blank in front of it stays and separates the joined words.
            // Without that blank, "a;" and "b" become "ab".
            pending.chop(1);
            continued = true;
            continue;
        }
        continued = false;
        const QString joined = pending;
        // Emptied before the checks below, since several of them leave by continue and the next
        // definition must not start with this one's text.
        pending.clear();
        const int at = pendingLine;
        // The pattern takes the keyword bare or in square brackets, so "[PROMPT]=Prvi" reads like
        // "PROMPT=Prvi". Its dot also matches line ends, and the value is whatever follows the
        // first "=".
        const QRegularExpressionMatch m = definition.match(joined);
        if (!m.hasMatch()) {
            issues.append(issue(at, QStringLiteral("Red nije oblika NAREDBA=vrednost; meni ga preskače"), false));
            continue;
        }
        const QString keyword = m.captured(1).toUpper();
        const QString value = m.captured(2).trimmed();
        // A warning only, as the menu still works without the line. The open option is left as it
        // is and goes on collecting its CALL.
        if (!known.contains(keyword)) {
            issues.append(issue(at, QStringLiteral("Nepoznata naredba menija: ") + keyword + QStringLiteral(" (meni je preskače)"), false));
            continue;
        }
        const bool starts = ich ? (keyword == u"FAJL" || keyword == u"FILE") : keyword == u"PROMPT";
        // TITLE belongs to the menu and not to an option, so it is handled ahead of the option
        // checks: it may stand anywhere and does not close the option being read.
        if (keyword == u"TITLE") {
            // The leading "&" marks the rest as an expression. "&cNaslov +" is parsed as "cNaslov
            // +" and fails, while "&(&cIme)" becomes "(&cIme)", which still holds a macro and is
            // passed over.
            if (value.startsWith(u'&'))
                expression(at, keyword, value.mid(1));
            continue;
        }
        if (starts) {
            // Must come before the assignment below, which overwrites the previous option and with
            // it the knowledge that its CALL was missing.
            closeOption();
            // The label serves only the missing CALL warning, which choice menus never get, so
            // theirs stays empty.
            option = Option{at, ich ? QString() : value, false};
            if (ich && value.isEmpty())
                issues.append(issue(at, QStringLiteral("Nije naveden fajl opcije"), true));
            if (!ich && value.startsWith(u'&'))
                expression(at, keyword, value.mid(1));
            continue;
        }
        if (!option) {
            issues.append(issue(at, keyword + QStringLiteral(" pre prve opcije se ne koristi"), false));
            continue;
        }
        if (keyword == u"CALL") {
            // Assigned and not just set to true: an empty "CALL=" counts as no call, and of
            // several CALL lines the last one decides.
            option->hasCall = !value.isEmpty();
            if (value.startsWith(u'&'))
                expression(at, keyword, value.mid(1));
            else if (value.startsWith(u'{'))
                expression(at, keyword, value);
        } else if (keyword == u"IF") {
            if (value.isEmpty())
                issues.append(issue(at, QStringLiteral("IF bez uslova"), true));
            else
                expression(at, keyword, value);
        } else if (keyword == u"PARM" || keyword == u"PARAM") {
            expression(at, keyword, value);
        } else if ((keyword == u"OPIS" || keyword == u"TEXT") && value.startsWith(u'&')) {
            // A description without "&" is plain text and has no syntax to check. A FILE or FAJL
            // value is not parsed either.
            expression(at, keyword, value.mid(1));
        }
    }
    // The last option has no successor to close it, so it is judged here.
    closeOption();
    // The text ended right after a ";". The half definition never reached the checks above, so
    // this one error stands for it, at the line where it began.
    if (continued)
        issues.append(issue(pendingLine, QStringLiteral("Nedovršen nastavak reda u meniju"), true));
    return issues;
}

// Works in two stages. The loop checks each line by its keyword and gathers open blocks and table
// definitions; what needs the whole layout, such as unclosed blocks, missing definitions and
// column counts, is judged after it.
QJsonArray layoutCheckIssues(const QString& text)
{
    QJsonArray issues;
    // A layout being created has no text yet.
    if (text.trimmed().isEmpty())
        return issues;
    QList<ZuvLine> lines;
    try {
        // Either the text divides into lines or nothing more can be said about it: on failure the
        // errors of the program check are returned alone, without complaints about missing
        // definitions.
        lines = zuvLines(text);
    } catch (const ZuvError&) {
        // The program check names the line of an unclosed comment or continuation.
        for (const QJsonValue& e : programExpressionErrors(text))
            issues.append(issue(e[QStringLiteral("line")].toInt(), e[QStringLiteral("message")].toString(), true));
        return issues;
    }
    // A line's keyword has to be in one of the four sets from here to kOther, or it is reported as
    // unsupported. The set also chooses the branch that checks the value.
    static const QSet<QString> kBands{QStringLiteral("TITLE"), QStringLiteral("HEADER"), QStringLiteral("FOOTER"), QStringLiteral("BFOOTER")};
    // Values that are expressions. Those with a value are also recorded in table, which the
    // required and column count checks at the end read.
    static const QSet<QString> kExpressions{
        QStringLiteral("COLUMNS"),   QStringLiteral("COLUMNS2"),     QStringLiteral("FIELDS"),          QStringLiteral("TRANS"),
        QStringLiteral("ALIGN"),     QStringLiteral("AALIGN"),       QStringLiteral("SIZE"),            QStringLiteral("FONT_TABLE"),
        QStringLiteral("FONT_COLUMNS"), QStringLiteral("ROWHEIGHT"), QStringLiteral("LINE_SPACING"),    QStringLiteral("ROW2"),
        QStringLiteral("ROW2HEIGHT"), QStringLiteral("ROW2LINE"),    QStringLiteral("PROPER"),          QStringLiteral("BOTTOM_LINE_TABLE"),
        QStringLiteral("BOTTOM_LINE_PAGE"), QStringLiteral("TAB_HEADER_ALIGN"), QStringLiteral("TOTAL"), QStringLiteral("FONTS"),
        QStringLiteral("FONTMAXCOL"), QStringLiteral("DATA"),        QStringLiteral("ALIAS"),           QStringLiteral("SQL"),
        QStringLiteral("GRAPH"),     QStringLiteral("VAR"),          QStringLiteral("VARIABLE"),        QStringLiteral("START_FN"),
        QStringLiteral("ROW_FN"),    QStringLiteral("ROW_IF")};
    // Values taken as plain text unless they begin with "&", which makes the rest an expression.
    static const QSet<QString> kTexts{QStringLiteral("WIDTH_LINE"), QStringLiteral("STYLE"), QStringLiteral("TAB_HEADER_COLOR"),
                                      QStringLiteral("TAB_HEADER2_COLOR"), QStringLiteral("COLOR"), QStringLiteral("TOTAL_TITLE"),
                                      QStringLiteral("TOTAL_TYPE")};
    // Keywords with rules of their own in the branches below. One without a branch is accepted as
    // written.
    static const QSet<QString> kOther{QStringLiteral("TEXT"),     QStringLiteral("NEWLINE"),  QStringLiteral("NEW"),
                                      QStringLiteral("BODY"),     QStringLiteral("PAPER"),    QStringLiteral("LANDSCAPE"),
                                      QStringLiteral("FONT"),     QStringLiteral("NEXT_REP"), QStringLiteral("NEXT_IZV"),
                                      QStringLiteral("FN"),       QStringLiteral("@"),        QStringLiteral("START2_FN"),
                                      QStringLiteral("FILTER"),   QStringLiteral("BSTYLE"),   QStringLiteral("XTEXT"),
                                      QStringLiteral("IF"),       QStringLiteral("ENDIF")};
    // These get past the skip of empty values. NEWLINE and NEW need it, because they carry no
    // value and still have to be checked for standing in a band.
    static const QSet<QString> kEmptyAllowed{QStringLiteral("LANDSCAPE"), QStringLiteral("BODY"), QStringLiteral("BSTYLE"),
                                             QStringLiteral("XTEXT"),     QStringLiteral("NEWLINE"), QStringLiteral("NEW"),
                                             QStringLiteral("IF"),        QStringLiteral("ENDIF")};
    // FN and "@" may be written with or without "=", so they cannot be split at the first "=": in
    // "@ x = 1" that sign belongs to the expression. The lookahead keeps longer words that begin
    // with FN out.
    static const QRegularExpression fnLine(QStringLiteral("^(FN|@)(?=\\s|=|$)\\s*(?:=\\s*)?(.*)$"),
                                           QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression forLine(QStringLiteral("^FOR\\b"), QRegularExpression::CaseInsensitiveOption);
    // Groups 2, 3 and 4 are start, end and step. "FOR i := 1 TO 3" gives "1", "3" and an empty
    // step; "FOR i := 1 TO" has nothing after TO and does not match.
    static const QRegularExpression forParts(QStringLiteral("^FOR\\s+(\\w+)\\s*:?=\\s*(.*?)\\s+TO\\s+(.*?)(?:\\s+STEP\\s+(.*))?$"),
                                             QRegularExpression::CaseInsensitiveOption);
    // The pattern allows a loop variable after NEXT but nothing else, so NEXT_REP and NEXT_IZV
    // fall through to the keyword handling.
    static const QRegularExpression nextLine(QStringLiteral("^NEXT(?:\\s+\\w+)?$"), QRegularExpression::CaseInsensitiveOption);

    const auto expression = [&](int line, const QString& keyword, const QString& value) {
        if (const auto failed = unreadable(value))
            issues.append(issue(line, keyword + QStringLiteral(": ") + *failed, true));
    };
    // Stacks holding the lines of blocks still open. They are separate, so a closing word is
    // matched only against openers of its own kind.
    QList<int> ifs, fors;
    // Set by the first band and never cleared: from there on TEXT and NEWLINE are accepted.
    bool inBand = false;
    // The table's definitions: their lines and, for array literals, their element counts.
    QHash<QString, QList<std::pair<int, std::optional<qsizetype>>>> table;
    for (const ZuvLine& line : lines) {
        const QString text = line.text.trimmed();
        if (text.isEmpty() || text.startsWith(u'#'))
            continue;
        // FOR has to be recognised before the split at "=", which would make "FOR I :" the keyword
        // of "FOR i := 1 TO 3".
        if (forLine.match(text).hasMatch()) {
            // Pushed before the form is checked, so a malformed FOR still pairs with its NEXT and
            // gives one error, not two.
            fors.append(line.line);
            const QRegularExpressionMatch m = forParts.match(text);
            if (!m.hasMatch()) {
                issues.append(issue(line.line, QStringLiteral("FRP neispravan FOR"), true));
                continue;
            }
            // An absent STEP has length 0 and is not parsed.
            for (int part = 2; part <= 4; ++part)
                if (m.capturedLength(part) > 0)
                    expression(line.line, QStringLiteral("FOR"), m.captured(part));
            continue;
        }
        if (nextLine.match(text).hasMatch()) {
            if (fors.isEmpty())
                issues.append(issue(line.line, QStringLiteral("FRP NEXT bez FOR"), true));
            else
                fors.removeLast();
            continue;
        }
        QString keyword, value;
        if (const QRegularExpressionMatch fn = fnLine.match(text); fn.hasMatch()) {
            keyword = fn.captured(1).toUpper();
            value = fn.captured(2).trimmed();
        } else {
            // Split at the first "=" only, so later ones stay in the value: "ROW_IF=B == 0" gives
            // ROW_IF and "B == 0". A line without "=" is a keyword with an empty value, such as
            // LANDSCAPE.
            const qsizetype eq = text.indexOf(u'=');
            keyword = (eq < 0 ? text : text.left(eq)).trimmed().toUpper();
            value = eq < 0 ? QString() : text.mid(eq + 1).trimmed();
        }
        if (keyword == u"ENDIF") {
            if (ifs.isEmpty())
                issues.append(issue(line.line, QStringLiteral("ENDIF bez IF"), true));
            else
                ifs.removeLast();
            continue;
        }
        if (keyword == u"IF") {
            // Opened even when the condition is empty or unreadable, so that its ENDIF is not
            // reported as a stray one.
            ifs.append(line.line);
            if (value.isEmpty())
                issues.append(issue(line.line, QStringLiteral("IF bez uslova"), true));
            else
                expression(line.line, keyword, value);
            continue;
        }
        if (kBands.contains(keyword)) {
            // A band line takes no value except NONE, in any letter case. A band with a refused
            // value still counts as opened, which keeps its texts from being reported as well.
            if (!value.isEmpty() && value.compare(u"NONE", Qt::CaseInsensitive) != 0)
                issues.append(issue(line.line, QStringLiteral("Nepodržana opcija sekcije: ") + value, true));
            inBand = true;
            continue;
        }
        // Comes before the skip of empty values, so a misspelt keyword is reported even with
        // nothing after the "=".
        if (!kExpressions.contains(keyword) && !kTexts.contains(keyword) && !kOther.contains(keyword)) {
            issues.append(issue(line.line, QStringLiteral("Nepodržana FRP naredba: ") + keyword, true));
            continue;
        }
        // The compiler passes over a definition without a value.
        if (value.isEmpty() && !kEmptyAllowed.contains(keyword))
            continue;
        if (keyword == u"TEXT" || keyword == u"NEWLINE" || keyword == u"NEW") {
            if (!inBand)
                issues.append(issue(line.line, (keyword == u"TEXT" ? QStringLiteral("TEXT") : QStringLiteral("NEWLINE"))
                                                   + QStringLiteral(" van tekstualne sekcije"), true));
            if (keyword == u"TEXT" && value.startsWith(u'{')) {
                expression(line.line, keyword, value);
                if (const auto n = arrayLength(value); n && (*n < 1 || *n > 10))
                    issues.append(issue(line.line, QStringLiteral("TEXT očekuje niz sa 1 do 10 elemenata"), true));
            }
        } else if (kExpressions.contains(keyword)) {
            expression(line.line, keyword, value);
            // Recorded even when the expression was unreadable. The definition then does not also
            // count as missing, and having no element count it stays out of the column comparison.
            // An empty "TRANS=" was skipped above and does count as missing.
            table[keyword].append({line.line, arrayLength(value)});
        } else if (kTexts.contains(keyword)) {
            if (value.startsWith(u'&'))
                expression(line.line, keyword, value.mid(1));
            // Looks for PAGE anywhere in the value and in any letter case.
            if (keyword == u"TOTAL_TYPE" && value.toUpper().contains(u"PAGE"))
                issues.append(issue(line.line, QStringLiteral("TOTAL_TYPE=PAGE nije podržan"), true));
        } else if (keyword == u"PAPER") {
            // Only a quoted string or an array is read as an expression; a bare paper name such as
            // A4 is taken as written.
            if (value.startsWith(u'{') || value.startsWith(u'\'') || value.startsWith(u'"'))
                expression(line.line, keyword, value);
        } else if (keyword == u"LANDSCAPE") {
            if (!value.isEmpty() && value.compare(u"CHOICE", Qt::CaseInsensitive) != 0)
                expression(line.line, keyword, value);
        } else if (keyword == u"FN" || keyword == u"@") {
            // Each piece is parsed on its own, so one line can give several errors. Empty pieces
            // are passed over.
            for (const QString& piece : zuvSplit(value, u';'))
                if (!piece.isEmpty())
                    expression(line.line, keyword, piece);
        } else if (keyword == u"START2_FN" || keyword == u"FILTER") {
            if (value.startsWith(u'&'))
                expression(line.line, keyword, value.mid(1));
            else if (value.startsWith(u'{'))
                expression(line.line, keyword, value);
        }
        // BODY, BSTYLE, XTEXT, FONT (an expression or a font's name), NEXT_REP and NEXT_IZV are
        // taken as written.
    }
    // What is left on the stacks never met its closing word. Each is reported at the line that
    // opened it, which puts these behind issues of later lines.
    for (const int open : ifs)
        issues.append(issue(open, QStringLiteral("Nedostaje ENDIF"), true));
    for (const int open : fors)
        issues.append(issue(open, QStringLiteral("FRP FOR bez NEXT"), true));
    for (const char* required : {"COLUMNS", "FIELDS", "TRANS"})
        if (!table.contains(QLatin1String(required)))
            issues.append(issue(1, QStringLiteral("Nedostaje ") + QLatin1String(required), true));
    // Counts compared only where each is written once as an array literal: a layout that sets
    // them under conditions or from variables is judged by its run.
    const auto single = [&table](const char* keyword) -> std::optional<std::pair<int, qsizetype>> {
        const auto found = table.value(QLatin1String(keyword));
        // No entry, a second entry (as in two branches of an IF) or an unknown element count each
        // mean there is nothing to compare.
        if (found.size() != 1 || !found.first().second)
            return std::nullopt;
        return std::make_pair(found.first().first, *found.first().second);
    };
    const auto fields = single("FIELDS");
    const auto trans = single("TRANS");
    if (fields && trans && fields->second != trans->second)
        issues.append(issue(trans->first, QStringLiteral("Broj FIELDS i TRANS kolona se razlikuje"), true));
    // TOTAL is measured against TRANS. An empty array is accepted; three elements beside two TRANS
    // columns are not.
    if (const auto total = single("TOTAL"); total && trans && total->second > 0 && total->second != trans->second)
        issues.append(issue(total->first, QStringLiteral("TOTAL mora imati po jedan element za kolonu"), true));
    return issues;
}

// Characters from which a program's expressions are read beside its blocks.
constexpr qsizetype kReadAside = 64 * 1024;

// Gathers findings in two forms: errors, in the order found, and issues, sorted by line and with a
// severity. Warnings appear only in issues and do not set has_errors.
QJsonObject programCheck(const QString& file, const QString& text)
{
    QJsonArray errors;
    if (file.endsWith(u".CMD", Qt::CaseInsensitive) || file.endsWith(u".IO", Qt::CaseInsensitive)) {
        // The values must be spelt exactly as the openers pushed below, as they are compared with
        // them and also printed in the messages.
        static const QHash<QString, QString> closers{{QStringLiteral("ENDIF"), QStringLiteral("IF")},
                                                     {QStringLiteral("ENDDO"), QStringLiteral("DO WHILE")},
                                                     {QStringLiteral("NEXT"), QStringLiteral("FOR")},
                                                     {QStringLiteral("ENDCASE"), QStringLiteral("DO CASE")}};
        // A large program's expressions are read on the pool while its blocks are read here.
        std::optional<QFuture<QJsonArray>> expressions;
        // Both ways call the same function on the same text, so the size decides only where the
        // work is done. The call holds its own QString, which shares the text's data.
        if (text.size() >= kReadAside)
            expressions = QtConcurrent::run(programExpressionErrors, text);
        QList<std::pair<QString, int>> open;
        // Line by line as views: a large program's lines are neither copied nor matched by a pattern.
        const QStringView all(text);
        int number = 0;
        // The bound is "<=" so that the text after the last line end is read too. For "IF\n", 3
        // characters long, start goes 0, 3, 4: one line, then an empty one, then the loop ends.
        for (qsizetype start = 0; start <= all.size();) {
            qsizetype end = all.indexOf(u'\n', start);
            if (end < 0)
                end = all.size();
            const QStringView line = all.sliced(start, end - start).trimmed();
            // Moved on before the comment test below; its continue would otherwise read the same
            // line again without end.
            start = end + 1;
            ++number;
            if (line.startsWith(u"//") || line.startsWith(u'*'))
                continue;
            if (const QString word = programBlockOpener(line); !word.isEmpty()) {
                // ENDDO closes both WHILE and DO WHILE, so both are kept under one name.
                open.append({word == u"WHILE" ? QStringLiteral("DO WHILE") : word, number});
            } else if (const QString closer = programBlockCloser(line); !closer.isEmpty()) {
                const QString expected = closers.value(closer);
                // On a mismatch the open block stays on the stack, so its right closer can still
                // find it. With DO WHILE, FOR, ENDDO, NEXT, ENDDO only the first ENDDO is
                // reported; NEXT and the second ENDDO close their blocks.
                if (open.isEmpty() || open.last().first != expected)
                    errors.append(QJsonObject{{"line", number}, {"message", closer + QStringLiteral(" bez ") + expected}});
                else
                    open.removeLast();
            }
        }
        for (const auto& [word, line] : open)
            errors.append(QJsonObject{{"line", line}, {"message", word + QStringLiteral(" nije zatvoren")}});
        // result() waits for the pool to finish. These are added after the block errors whichever
        // way they were read, so the order of errors does not depend on the size of the text.
        for (const QJsonValue& e : expressions ? expressions->result() : programExpressionErrors(text))
            errors.append(e);
    }
    // The editor's issue list: each with its line, message and severity.
    QList<QJsonObject> listed;
    // Has to run before the menu and layout findings are added: they put their errors into both
    // lists themselves and would be listed twice.
    for (const QJsonValue& e : errors) {
        QJsonObject issue = e.toObject();
        issue.insert(QStringLiteral("severity"), QStringLiteral("error"));
        listed.append(issue);
    }
    // Menus and layouts: their grammar, read without running anything.
    QJsonArray structured;
    if (file.endsWith(u".FRP", Qt::CaseInsensitive))
        structured = layoutCheckIssues(text);
    else
        structured = menuCheckIssues(file, text);
    for (const QJsonValue& v : structured) {
        const QJsonObject issue = v.toObject();
        listed.append(issue);
        // Copied without the severity, so entries of errors have the same two fields whether they
        // come from a program, a menu or a layout.
        if (issue.value(QStringLiteral("severity")).toString() == u"error")
            errors.append(QJsonObject{{"line", issue.value(QStringLiteral("line"))}, {"message", issue.value(QStringLiteral("message"))}});
    }
    // The sort is stable so that findings on one line keep their order: a block error stays ahead
    // of the expression error of the same line.
    std::stable_sort(listed.begin(), listed.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return a.value(QStringLiteral("line")).toInt() < b.value(QStringLiteral("line")).toInt();
    });
    QJsonArray issues;
    for (const QJsonObject& issue : listed)
        issues.append(issue);
    QJsonObject analysis{{"has_errors", !errors.isEmpty()}, {"errors", errors}, {"issues", issues}};
    // The key is left out entirely for other files, not sent as an empty list.
    if (isStructuredProgram(file))
        analysis.insert(QStringLiteral("sections"), programSections(file, text));
    return analysis;
}

} // namespace zuv::appserver
