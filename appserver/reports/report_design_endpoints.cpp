// The section view's side of the report editor: how menus and report layouts divide into
// sections, the moves of menu options and the parameter definitions as records. The route itself
// is registered with the other editor routes (reports_service_endpoints.cpp).

#include "appserver/reports/report_design.h"

#include "appserver/http/endpoint_support.h"
#include "appserver/reports/program_words.h"
#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_syntax.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <limits>
#include <optional>

namespace zuv::appserver {

namespace {

// Divides ICH, MNU and FRP texts into definitions with exact offsets, and builds the editor's
// sections and the menu changes from that one division. scan() turns a text into entries;
// programSections() groups them into sections with fields, while blocksOf() cuts the same text
// into whole option blocks that designMenu() rearranges and textOf() joins again. Both count
// options through startsOption(), so the menu index given out with a section names the same block
// when it comes back. Apart from that, decodeParameters() and encodeParameters() turn a parameter
// list into records and back, the encoder reading its own result again before returning it. The
// remaining functions report expressions the parser refuses and re-indent texts by their blocks.
QString extensionOf(const QString& file)
{
    return QFileInfo(file).suffix().toUpper();
}

// One definition of a file: a keyword with its value (continued over lines ending in ";"), or a
// comment or blank line (no keyword).
struct Entry
{
    // First and last line, both counted from 0 and inclusive; they differ only when the value is
    // continued over several lines.
    int first = 0;
    int last = 0;
    QString keyword;
    // Set when the line's first visible character is "#". The keyword behind the mark is still
    // read, so a hidden definition keeps its key, value and offsets.
    bool hidden = false;
    bool hasValue = false;
    // The value is the range from start to end, end excluded, without the last line's carriage
    // return. A continued value contains its inner line breaks and semicolons as they stand in the
    // text. Both offsets mean something only when there is a keyword.
    qsizetype valueStart = 0; // UTF-16 offsets in the whole text
    qsizetype valueEnd = 0;
};

struct Scanned
{
    // The lines keep their carriage returns, so joining them with line feeds gives the very text
    // back and the offsets stay true.
    QStringList lines;
    QList<qsizetype> lineStarts;
    QList<Entry> entries;
};

// Takes off at most one carriage return, at the end only, so offsets counted from the start of the
// line are the same in the shortened line.
QString withoutCarriageReturn(const QString& line)
{
    return line.endsWith(u'\r') ? line.chopped(1) : line;
}

// Reads the text once, line by line, and makes one entry for each definition, comment or blank
// line. Nothing is refused here: a line that does not read as a definition simply becomes an entry
// without a keyword.
Scanned scan(const QString& text)
{
    Scanned s;
    s.lines = text.split(u'\n');
    qsizetype at = 0;
    for (const QString& line : s.lines) {
        s.lineStarts.append(at);
        // The one added is the line feed that split() took out; a carriage return is still part of
        // the line's size. For "A=1\r\nB=2" the starts are 0 and 5, so the value of B runs from 7
        // to 8.
        at += line.size() + 1;
    }
    // The name may stand in square brackets, and the blanks after "=" belong to the match, not to
    // the value. "PAPER = A4" thus has the value "A4", and "TITLE=" followed by blanks has an
    // empty one.
    static const QRegularExpression keyword(QStringLiteral("^\\[?([A-Za-z_][A-Za-z0-9_]*)\\]?\\s*(=\\s*)?"));
    for (int i = 0; i < s.lines.size(); ++i) {
        const QString line = withoutCarriageReturn(s.lines[i]);
        Entry e;
        e.first = e.last = i;
        qsizetype pos = 0;
        while (pos < line.size() && line[pos].isSpace())
            ++pos;
        // One "#" is taken as the hiding mark, with blanks allowed on both sides of it; pos moves
        // on so that the value's offset still counts from the start of the real line.
        if (pos < line.size() && line[pos] == u'#') {
            e.hidden = true;
            ++pos;
            while (pos < line.size() && line[pos].isSpace())
                ++pos;
        }
        const QString rest = line.mid(pos);
        const auto m = keyword.match(rest);
        const bool comment = rest.isEmpty() || rest.startsWith(u"//") || rest.startsWith(u'*') || rest.startsWith(u"&&");
        // A name counts as a keyword when "=" follows it or when it stands alone on its line.
        // "DATA" and "[DATA]" are accepted, while "PRINT x" is not, because something other than
        // "=" follows the name.
        if (!comment && m.hasMatch() && (m.capturedLength(2) > 0 || rest.trimmed().size() == m.capturedLength(0)
                                         || rest.trimmed() == m.captured(0).trimmed())) {
            e.keyword = m.captured(1).toUpper();
            e.hasValue = m.capturedLength(2) > 0;
            e.valueStart = s.lineStarts[i] + pos + m.capturedLength(0);
            int last = i;
            // A value goes on as long as its line ends in ";", blanks after it ignored. The check
            // for a next line comes before the step, so a semicolon on the last line of the text
            // ends the value there instead of running past the list.
            while (e.hasValue && withoutCarriageReturn(s.lines[last]).trimmed().endsWith(u';') && last + 1 < s.lines.size())
                ++last;
            e.last = last;
            e.valueEnd = s.lineStarts[last] + withoutCarriageReturn(s.lines[last]).size();
            // Skips the lines taken into the value; otherwise a continuation line that looks like
            // "NAME=..." would be read a second time as a definition of its own.
            i = last;
        }
        s.entries.append(e);
    }
    return s;
}

// The keyword that opens an option depends on the kind of file: PROMPT in a menu, FAJL or FILE in
// an ICH. Other extensions have no options. The hiding mark plays no part, so hidden options are
// counted too.
bool startsOption(const QString& extension, const Entry& e)
{
    if (extension == u"MNU")
        return e.keyword == u"PROMPT";
    if (extension == u"ICH")
        return e.keyword == u"FAJL" || e.keyword == u"FILE";
    return false;
}

bool startsBand(const Entry& e)
{
    static const QStringList bands{QStringLiteral("TITLE"), QStringLiteral("HEADER"), QStringLiteral("FOOTER"), QStringLiteral("BFOOTER")};
    // The same words also serve as ordinary definitions: "TITLE" or "TITLE=" opens a band, whereas
    // "TITLE=Promet" is a field with a value.
    return bands.contains(e.keyword) && (!e.hasValue || e.valueEnd == e.valueStart);
}

QString labelOf(const QString& keyword)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("TITLE"), QStringLiteral("Naslov")},       {QStringLiteral("PROMPT"), QStringLiteral("Naziv u meniju")},
        {QStringLiteral("CALL"), QStringLiteral("Poziv")},         {QStringLiteral("IF"), QStringLiteral("Uslov")},
        {QStringLiteral("FAJL"), QStringLiteral("Fajl")},          {QStringLiteral("FILE"), QStringLiteral("Fajl")},
        {QStringLiteral("OPIS"), QStringLiteral("Opis")},          {QStringLiteral("TEXT"), QStringLiteral("Tekst")},
        {QStringLiteral("PARAM"), QStringLiteral("Parametri")},    {QStringLiteral("PARM"), QStringLiteral("Parametri")},
        {QStringLiteral("PAPER"), QStringLiteral("Papir")},        {QStringLiteral("FONTS"), QStringLiteral("Fontovi")},
        {QStringLiteral("COLUMNS"), QStringLiteral("Kolone")},     {QStringLiteral("FIELDS"), QStringLiteral("Polja")},
        {QStringLiteral("TRANS"), QStringLiteral("Prikaz polja")}, {QStringLiteral("TOTAL"), QStringLiteral("Zbirovi")},
        {QStringLiteral("BODY"), QStringLiteral("Telo")},          {QStringLiteral("DATA"), QStringLiteral("Podaci")}};
    // A keyword without an entry is its own label, so a definition not listed here still gets a
    // readable field.
    return labels.value(keyword, keyword);
}

QString bandTitle(const QString& keyword)
{
    static const QHash<QString, QString> titles{{QStringLiteral("TITLE"), QStringLiteral("Naslov izveštaja (TITLE)")},
                                                {QStringLiteral("HEADER"), QStringLiteral("Zaglavlje strane (HEADER)")},
                                                {QStringLiteral("FOOTER"), QStringLiteral("Podnožje strane (FOOTER)")},
                                                {QStringLiteral("BFOOTER"), QStringLiteral("Podnožje tela (BFOOTER)")}};
    return titles.value(keyword, keyword);
}

// The option blocks of a menu: prelude lines, then each option's lines up to the next option.
struct Blocks
{
    QStringList prelude;
    QList<QStringList> options;
    // Runs parallel to the options as they were read: the entry at an index tells whether that
    // option's first line carried the hiding mark. It is not kept in step once options are added,
    // removed or moved, so it must be read before such a change.
    QList<bool> hidden;
    // Whether the text ended in a line feed; textOf() needs it, because the empty last piece of
    // the split is dropped.
    bool finalBreak = false;
};

Blocks blocksOf(const QString& extension, const QString& text)
{
    Scanned s = scan(text);
    Blocks b;
    QStringList lines = s.lines;
    b.finalBreak = text.endsWith(u'\n');
    // Splitting "a\n" gives "a" and an empty piece. Left in, that piece would become a line of the
    // last option and travel with it when the option is moved.
    if (b.finalBreak)
        lines.removeLast();
    // Splitting an empty text still gives one empty line; without this the first option added
    // would come after a blank line.
    if (text.isEmpty())
        lines.clear();
    QList<int> starts;
    for (const Entry& e : s.entries)
        if (startsOption(extension, e)) {
            starts.append(e.first);
            b.hidden.append(e.hidden);
        }
    // Without options the whole text is the prelude, so nothing is lost when it is written back.
    b.prelude = lines.mid(0, starts.isEmpty() ? lines.size() : starts.first());
    for (int k = 0; k < starts.size(); ++k) {
        // An option reaches up to the line before the next one starts. Comments and blank lines
        // between two options therefore belong to the upper one and are moved, hidden or deleted
        // with it.
        const int end = k + 1 < starts.size() ? starts[k + 1] : int(lines.size());
        b.options.append(lines.mid(starts[k], end - starts[k]));
    }
    return b;
}

QString textOf(const Blocks& b)
{
    QStringList lines = b.prelude;
    for (const QStringList& option : b.options)
        lines += option;
    QString text = lines.join(u'\n');
    // When the last lines have been deleted the result is an empty text, not a single line feed.
    if (b.finalBreak && !lines.isEmpty())
        text += u'\n';
    return text;
}

// The string literal of the legacy language at the start of `text`: its length, or 0.
qsizetype literalLength(const QString& text)
{
    // Single and double quotes both open a literal, and only the same kind closes it. The length
    // returned includes both quotes: for 'it''s' followed by other text it is 7. An unclosed
    // literal gives 0, the same as no literal at all.
    if (text.isEmpty() || (text[0] != u'\'' && text[0] != u'"'))
        return 0;
    const QChar quote = text[0];
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text[i] != quote)
            continue;
        if (i + 1 < text.size() && text[i + 1] == quote) {
            ++i; // a doubled quote stands for itself
            continue;
        }
        return i + 1;
    }
    return 0;
}

std::optional<QString> literalValue(const QString& element)
{
    const QString t = element.trimmed();
    // The literal must fill the whole element: in 'a' + 'b' it ends after 3 characters, so this is
    // an expression and not a value. The size test is needed for an empty element, whose length 0
    // would otherwise equal its size.
    if (literalLength(t) != t.size() || t.size() < 2)
        return std::nullopt;
    const QString quote = t.left(1);
    // Only the literal's own quote was doubled inside it, so only that pair is reduced: 'it''s'
    // gives it's.
    return t.mid(1, t.size() - 2).replace(quote + quote, quote);
}

// The elements of an array literal's inside, split at the commas outside strings and brackets.
QStringList elementsOf(const QString& inside)
{
    QStringList elements;
    int depth = 0;
    qsizetype from = 0;
    for (qsizetype i = 0; i < inside.size(); ++i) {
        const QChar c = inside[i];
        if (c == u'\'' || c == u'"') {
            const qsizetype n = literalLength(inside.mid(i));
            // Jumps to the closing quote, and the loop's own step goes past it, so commas and
            // brackets inside strings are not seen. An unclosed string ends the loop, and the rest
            // of the text becomes part of the last element.
            i += n > 0 ? n - 1 : inside.size();
        } else if (c == u'{' || c == u'(' || c == u'[') {
            ++depth;
        } else if (c == u'}' || c == u')' || c == u']') {
            --depth;
        } else if (c == u',' && depth == 0) {
            // Elements are cut out with their blanks; the callers trim them. The inside
            // a,'b,c',{d,e} gives three elements: a, 'b,c' and {d,e}.
            elements.append(inside.mid(from, i - from));
            from = i + 1;
        }
    }
    // The last element has no comma after it. An empty inside therefore gives one empty element
    // and not an empty list, which decodeParameters() passes over.
    elements.append(inside.mid(from));
    return elements;
}

std::optional<QString> arrayInside(const QString& text)
{
    const QString t = text.trimmed();
    if (t.size() < 2 || !t.startsWith(u'{') || !t.endsWith(u'}'))
        return std::nullopt;
    return t.mid(1, t.size() - 2);
}

QString quoted(const QString& value, QChar quote)
{
    // The inverse of literalValue(): the surrounding quote is doubled inside the value, so it's in
    // single quotes is written as 'it''s'. The other kind of quote stays as it is.
    return quote + QString(value).replace(quote, QString(quote) + quote) + quote;
}

// The order is the written format: a custom parameter's parts are matched to these names by
// position when read and written in this order. Reordering the list would change the meaning of
// definitions already saved.
const QStringList kCustomKeys{QStringLiteral("type"),  QStringLiteral("variable"), QStringLiteral("label"),
                              QStringLiteral("valid"), QStringLiteral("picture"),  QStringLiteral("transform")};

// The mark a written parameter names: before ":", upper-cased, without the optional ending and
// without "*" marks.
QString derivedCode(const QString& value)
{
    // For "k2-n:x" the part before the colon is "K2-N", the ending goes and "K2" is left, which
    // the catalog knows. The ending is matched only at the very end and before the stars are
    // removed; a star is removed together with the character after it.
    QString code = value.section(u':', 0, 0).toUpper();
    static const QRegularExpression ending(QStringLiteral("-(Y1|Y|N)$"));
    static const QRegularExpression star(QStringLiteral("\\*."));
    code.remove(ending);
    code.remove(star);
    for (const QJsonValue& entry : parameterCatalog())
        if (entry.toObject().value(QStringLiteral("code")).toString() == code)
            return code;
    // A mark the catalog does not know gives an empty code; the record still carries the value as
    // written, so nothing is lost.
    return {};
}

// Lines a task reads at the least, and the most tasks one program is read in.
constexpr qsizetype kLinesPerRun = 4000;
// Together these give size / 4000 tasks, held between 1 and 8: 7999 lines are read in one, 8000 in
// two, and 40000 in eight of 5000 lines each.
constexpr qsizetype kMostRuns = 8;

// The lines from `from` to `to` whose expressions the parser refuses, each {line, message}.
QJsonArray unreadableLines(const QList<ZuvLine>& lines, qsizetype from, qsizetype to)
{
    QJsonArray errors;
    // Programs repeat their lines ("nBroj := nBroj + 1"): each distinct expression is parsed once.
    QHash<QString, std::optional<QString>> parsed;
    // Returns the parser's message, or none when the expression is readable. The good results are
    // stored as well, so a repeated correct line costs one lookup.
    const auto unreadable = [&parsed](const QString& expression) -> std::optional<QString> {
        if (const auto known = parsed.constFind(expression); known != parsed.cend())
            return *known;
        std::optional<QString> failed;
        try {
            ZuvParser(expression).parse();
        } catch (const ZuvError& e) {
            failed = e.message();
        }
        parsed.insert(expression, failed);
        return failed;
    };
    for (qsizetype i = from; i < to; ++i) {
        const ZuvLine& line = lines[i];
        QString statement = line.text.trimmed();
        // A line with "&" is passed over whole, since its expression is complete only when the
        // program runs.
        if (statement.isEmpty() || statement.contains(u'&'))
            continue;
        // Both spellings of the loop are brought to the one-word form, so the condition test below
        // has a single keyword to measure.
        if (const qsizetype doWhile = programDoWhileLength(statement); doWhile > 0)
            statement = QStringLiteral("WHILE") + statement.sliced(doWhile);
        std::optional<QString> failed;
        if (const qsizetype word = programConditionLength(statement); word > 0) {
            const QString rest = QStringView(statement).sliced(word).trimmed().toString();
            // A keyword with nothing after it has no expression to parse, so no message is given
            // here.
            if (rest.isEmpty())
                continue;
            failed = unreadable(rest);
            // IF(a, b, c) standing alone is an expression of its own.
            if (failed && !unreadable(statement))
                failed.reset();
        } else if (programAssignment(statement)) {
            failed = unreadable(statement);
        }
        // Lines that are neither a condition nor an assignment never reach the parser and give no
        // message.
        if (failed)
            errors.append(QJsonObject{{"line", line.line}, {"message", *failed}});
    }
    return errors;
}

} // namespace

bool isStructuredProgram(const QString& file)
{
    const QString ext = extensionOf(file);
    // The extension is compared in upper case, so "a.frp" and "A.FRP" are treated alike.
    return ext == u"ICH" || ext == u"MNU" || ext == u"FRP";
}

QJsonArray programExpressionErrors(const QString& text)
{
    QJsonArray errors;
    QList<ZuvLine> lines;
    try {
        // The division into lines comes first, and when it fails there are no lines to parse: the
        // result is then that one error alone.
        lines = zuvLines(text);
    } catch (const ZuvError& e) {
        static const QRegularExpression numbered(QStringLiteral("^Red (\\d+): (.*)$"));
        const QRegularExpressionMatch m = numbered.match(e.message());
        // The line used when neither the message nor an open comment tells a better one.
        int line = 1;
        QString message = e.message();
        if (m.hasMatch()) {
            line = m.captured(1).toInt();
            message = m.captured(2);
        } else if (const qsizetype open = text.lastIndexOf(QStringLiteral("/*")); open >= 0 && text.indexOf(QStringLiteral("*/"), open) < 0) {
            // The comment left open is the last one begun.
            line = int(text.left(open).count(u'\n')) + 1;
        }
        errors.append(QJsonObject{{"line", line}, {"message", message}});
        return errors;
    }
    // A large program's lines are read in runs on the pool's threads (the calling one among them),
    // each run's findings in line order and the runs joined in theirs.
    const qsizetype runs = std::clamp<qsizetype>(lines.size() / kLinesPerRun, 1, kMostRuns);
    if (runs == 1)
        return unreadableLines(lines, 0, lines.size());
    QList<std::pair<qsizetype, qsizetype>> ranges;
    // Each range ends where the next begins, since both use the same formula: 9001 lines in two
    // runs give 0 to 4500 and 4500 to 9001, without a gap or a line read twice.
    for (qsizetype r = 0; r < runs; ++r)
        ranges.append({lines.size() * r / runs, lines.size() * (r + 1) / runs});
    // The call waits until every run is finished, which is why the lambda may hold the lines by
    // reference. Each run keeps its own store of parsed expressions, so the threads share no
    // changing state here.
    const QList<QJsonArray> found = QtConcurrent::blockingMapped(
        ranges, [&lines](const std::pair<qsizetype, qsizetype>& range) { return unreadableLines(lines, range.first, range.second); });
    for (const QJsonArray& part : found)
        for (const QJsonValue& e : part)
            errors.append(e);
    return errors;
}

namespace {

// The lines that open a block, close one, and stand one level out inside one.
struct BlockWords
{
    // Held by reference: the expressions must outlive the call. Both callers pass function-local
    // statics, which do.
    const QRegularExpression& opener;
    const QRegularExpression& closer;
    // A pointer because it may be null: layouts have no words that stand one level out.
    const QRegularExpression* between;
};

// Declared ahead because the public functions below call it before its body.
std::optional<QString> indentBlocksWithin(const QString& text, qsizetype maxLength, const BlockWords& words);

} // namespace

QString formatProgram(const QString& text)
{
    // With the largest possible limit the length test cannot fail, so the optional always holds a
    // text and may be dereferenced.
    return *formatProgramWithin(text, std::numeric_limits<qsizetype>::max());
}

std::optional<QString> formatProgramWithin(const QString& text, qsizetype maxLength)
{
    // The word boundary keeps names that merely begin with a keyword, such as FORMA, from opening
    // a block. The words are matched against the trimmed line, so the old indentation has no
    // influence.
    static const QRegularExpression opener(QStringLiteral("^(IF|DO\\s+WHILE|WHILE|FOR|DO\\s+CASE)\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression closer(QStringLiteral("^(ENDIF|ENDDO|NEXT|ENDCASE)\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression between(QStringLiteral("^(ELSE|ELSEIF|CASE|OTHERWISE)\\b"), QRegularExpression::CaseInsensitiveOption);
    return indentBlocksWithin(text, maxLength, {opener, closer, &between});
}

std::optional<QString> formatLayoutWithin(const QString& text, qsizetype maxLength)
{
    // As the layout reader pairs them: FOR at the start (not FONT or FORMAT), NEXT alone or with a
    // name (not NEXT_REP), and the keywords IF and ENDIF (not ROW_IF).
    static const QRegularExpression opener(QStringLiteral("^(FOR\\b|IF\\s*(=|$))"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression closer(QStringLiteral("^(NEXT(\\s+\\w+)?$|ENDIF\\s*(=|$))"), QRegularExpression::CaseInsensitiveOption);
    return indentBlocksWithin(text, maxLength, {opener, closer, nullptr});
}

namespace {

std::optional<QString> indentBlocksWithin(const QString& text, qsizetype maxLength, const BlockWords& words)
{
    // A negative depth counts as 0, so an ELSE outside any block stands at the margin.
    const auto indent = [](int depth) { return QString(3 * std::max(0, depth), u' '); };
    QStringList lines = text.split(u'\n');
    int depth = 0;
    bool inComment = false;
    bool continued = false;
    // Each level adds three blanks to every line inside it: thousands of nested blocks would make
    // a small text hundreds of megabytes, so the length is counted as the lines are made.
    qsizetype length = 0;
    for (QString& raw : lines) {
        const bool cr = raw.endsWith(u'\r');
        QString line = cr ? raw.chopped(1) : raw;
        const QString body = line.trimmed();
        if (inComment || continued) {
            // The line that ends a comment or a continuation is itself left alone; the new state
            // applies from the line after it. Such lines are not tested for block words either, so
            // an IF inside a comment does not shift what follows.
            inComment = inComment && !line.contains(QStringLiteral("*/"));
            continued = continued && body.endsWith(u';');
            continue;
        }
        QString shown = line;
        // Only the leading blanks change: trailing ones may belong to a text.
        qsizetype first = 0;
        while (first < line.size() && line[first].isSpace())
            ++first;
        const QString content = line.mid(first);
        if (body.isEmpty()) {
            // Only the blanks go; a carriage return is put back further down, so the kind of line
            // ending stays the same.
            shown.clear();
        } else if (words.closer.match(body).hasMatch()) {
            // The depth falls before the line is written, so an end stands under its opening line.
            // It stops at 0, so a surplus end does not push the following blocks out of place.
            depth = std::max(0, depth - 1);
            shown = indent(depth) + content;
        } else if (words.between && words.between->match(body).hasMatch()) {
            // The depth itself stays. With DO CASE at the margin the depth is 1: CASE is written
            // at the margin and the statements below it at three blanks.
            shown = indent(depth - 1) + content;
        } else {
            shown = indent(depth) + content;
            // Raised only after the line has been written, so the opening line keeps the outer
            // level and the next line is the first to move in.
            if (words.opener.match(body).hasMatch())
                ++depth;
        }
        const bool commentLine = body.startsWith(u'*') || body.startsWith(QStringLiteral("//")) || body.startsWith(QStringLiteral("&&"));
        inComment = body.lastIndexOf(QStringLiteral("/*")) > body.lastIndexOf(QStringLiteral("*/"));
        // A semicolon at the end of a comment line continues nothing; without this test the
        // statement after it would keep its old indentation and its block word would be missed.
        continued = !commentLine && !inComment && body.endsWith(u';');
        raw = cr ? shown + u'\r' : shown;
        // Each line but the last is followed by its line feed.
        length += raw.size() + 1;
        if (length - 1 > maxLength)
            return std::nullopt;
    }
    return lines.join(u'\n');
}

} // namespace

QJsonArray programSections(const QString& file, const QString& text)
{
    const QString ext = extensionOf(file);
    if (!isStructuredProgram(file))
        return {};
    const Scanned s = scan(text);
    // Code points before each UTF-16 offset, for the editor's offsets.
    QList<qsizetype> codePoints(text.size() + 1, 0);
    for (qsizetype i = 0, cp = 0; i <= text.size(); ++i) {
        codePoints[i] = cp;
        // The count goes up after the second half of a surrogate pair, not after the first. For
        // "a", an emoji and "b" the table is 0, 1, 1, 2, 3; a lone surrogate counts as one code
        // point.
        if (i < text.size() && !(text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()))
            ++cp;
    }
    const auto valueOf = [&text](const Entry& e) { return text.mid(e.valueStart, e.valueEnd - e.valueStart); };

    QJsonArray sections;
    QJsonObject current;
    QJsonArray fields;
    bool open = false;
    int menuIndex = 0;
    QString titleFromFields;
    // Closes the section being built: settles its title, attaches its fields and appends it if it
    // is worth showing. It clears the shared state, and a second call without a new section does
    // nothing.
    const auto finish = [&] {
        if (!open)
            return;
        if (current.value(QStringLiteral("title")).toString().isEmpty())
            current.insert(QStringLiteral("title"), titleFromFields.isEmpty() ? QStringLiteral("(bez naziva)") : titleFromFields);
        current.insert(QStringLiteral("fields"), fields);
        // A prelude without any definition is no card.
        if (current.value(QStringLiteral("menu")).toBool() || !fields.isEmpty() || current.value(QStringLiteral("band")).toBool()) {
            // The band flag serves only the test above and is not part of what the editor
            // receives.
            current.remove(QStringLiteral("band"));
            sections.append(current);
        }
        fields = {};
        titleFromFields.clear();
        open = false;
    };
    const auto begin = [&](const QString& title, int line, bool menu, bool hidden, bool band) {
        finish();
        // Options are numbered from 0 in file order, hidden ones included, which is the index
        // designMenu() expects back. Other sections carry -1.
        current = QJsonObject{{"title", title}, {"line", line + 1}, {"menu", menu}, {"menu_index", menu ? menuIndex : -1},
                              {"hidden", hidden}, {"band", band}};
        if (menu)
            ++menuIndex;
        open = true;
    };
    // Everything before the first option or band is gathered in this prelude; finish() drops it
    // again if it got no field.
    begin(QString(), 0, false, false, false);
    for (const Entry& e : s.entries) {
        if (e.keyword.isEmpty())
            continue;
        if (startsOption(ext, e)) {
            begin(QString(), e.first, true, e.hidden, false);
            // The line that opens an option goes on to the code below as well, so PROMPT is both
            // the section's title and its first editable field. A band line has no value and is
            // therefore left at once.
            if (ext == u"MNU")
                current.insert(QStringLiteral("title"), valueOf(e).trimmed());
        } else if (ext == u"FRP" && startsBand(e)) {
            begin(bandTitle(e.keyword), e.first, false, false, true);
            continue;
        }
        if (!e.hasValue)
            continue;
        // In a hidden option every field is marked hidden, even one whose own line has no "#".
        const bool hidden = e.hidden || current.value(QStringLiteral("hidden")).toBool();
        fields.append(QJsonObject{{"key", e.keyword},
                                  {"label", labelOf(e.keyword)},
                                  {"value", valueOf(e)},
                                  {"start", codePoints[e.valueStart]},
                                  {"end", codePoints[e.valueEnd]},
                                  {"line", e.first + 1},
                                  {"hidden", hidden}});
        if (!current.value(QStringLiteral("menu")).toBool() && e.keyword == u"TITLE" && titleFromFields.isEmpty())
            titleFromFields = valueOf(e).trimmed();
        if (current.value(QStringLiteral("menu")).toBool() && ext == u"ICH") {
            // The description names an ICH option, and a later OPIS or TEXT replaces an earlier
            // one. The file's name is kept aside and becomes the title only if no description gave
            // one.
            if (e.keyword == u"OPIS" || e.keyword == u"TEXT")
                current.insert(QStringLiteral("title"), valueOf(e).trimmed());
            else if ((e.keyword == u"FAJL" || e.keyword == u"FILE") && titleFromFields.isEmpty())
                titleFromFields = valueOf(e).trimmed();
        }
    }
    // Reached with the prelude still open only when no option or band followed it. A prelude
    // closed earlier got the general title in finish() and is renamed in the loop below.
    if (open && !current.value(QStringLiteral("menu")).toBool() && current.value(QStringLiteral("title")).toString().isEmpty()
        && titleFromFields.isEmpty())
        titleFromFields = ext == u"FRP" ? QStringLiteral("Podešavanja") : QStringLiteral("Zaglavlje");
    finish();
    // The prelude is named after its title when it has one, else by what it is.
    for (qsizetype i = 0; i < sections.size(); ++i) {
        QJsonObject section = sections[i].toObject();
        if (section.value(QStringLiteral("title")).toString() == u"(bez naziva)" && !section.value(QStringLiteral("menu")).toBool()) {
            section.insert(QStringLiteral("title"), ext == u"FRP" ? QStringLiteral("Podešavanja") : QStringLiteral("Zaglavlje"));
            sections[i] = section;
        }
    }
    return sections;
}

ZuvDesignResult designMenu(const QString& file, const QString& text, const QString& action, const QJsonValue& index)
{
    const QString ext = extensionOf(file);
    if (ext != u"MNU" && ext != u"ICH")
        throw HttpError(422, QStringLiteral("Ovaj fajl nema opcije menija."));
    // All changes are made on whole blocks of lines, so the text of untouched options comes back
    // exactly as it was.
    Blocks b = blocksOf(ext, text);
    const int count = int(b.options.size());
    // Handled before the index is checked, since a new option goes to the end and needs none. Its
    // index is the old count, which is the focus returned.
    if (action == u"add") {
        if (ext == u"MNU")
            b.options.append({QStringLiteral("PROMPT=Nova opcija"), QStringLiteral("CALL=")});
        else
            b.options.append({QStringLiteral("FAJL="), QStringLiteral("OPIS=Nova opcija"), QStringLiteral("PARAM={}")});
        b.finalBreak = true;
        return {textOf(b), count};
    }
    static const QStringList actions{QStringLiteral("delete"), QStringLiteral("toggle"), QStringLiteral("up"),
                                     QStringLiteral("down"),   QStringLiteral("top"),    QStringLiteral("bottom")};
    if (!actions.contains(action))
        throw HttpError(400, QStringLiteral("Nepoznata izmena menija: ") + action);
    // The index comes from JSON and must be a whole number: for 1.5 toInt() gives 0, which differs
    // from 1.5, so it is refused and does not change option 0.
    if (!index.isDouble() || index.toDouble() != double(index.toInt()) || index.toInt() < 0 || index.toInt() >= count)
        throw HttpError(422, QStringLiteral("Opcija menija ne postoji."));
    const int i = index.toInt();
    int focus = i;
    if (action == u"delete") {
        b.options.removeAt(i);
        // Stays at the same place, which now holds the following option. After deleting the last
        // of three, min(2, 1) gives 1; after deleting the only one, min(0, -1) gives -1, raised to
        // 0.
        focus = std::max(0, std::min(i, count - 2));
    } else if (action == u"toggle") {
        QStringList& lines = b.options[i];
        static const QRegularExpression mark(QStringLiteral("^(\\s*)#"));
        // Hiding puts one "#" before each line that is not blank, and showing takes one away. A
        // line already marked when its option is hidden carries two marks meanwhile and gets its
        // single one back.
        for (QString& line : lines) {
            if (b.hidden[i])
                line.replace(mark, QStringLiteral("\\1"));
            else if (!line.trimmed().isEmpty())
                line.prepend(u'#');
        }
    } else {
        // The target is held inside the list, so "up" on the first option and "down" on the last
        // leave the text as it was. The action has been checked against the list, so the final
        // branch can only be "bottom".
        const int to = action == u"up" ? std::max(0, i - 1) : action == u"down" ? std::min(count - 1, i + 1) : action == u"top" ? 0 : count - 1;
        b.options.move(i, to);
        focus = to;
    }
    return {textOf(b), focus};
}

QJsonArray parameterCatalog()
{
    // Built once, at the first call, and shared afterwards; derivedCode() goes through it for each
    // mark it reads.
    static const QJsonArray catalog = [] {
        static const char* const entries[][2] = {
            {"R", "Šifra robe"}, {"R2", "Šifra robe od-do"}, {"O2", "Šifra osnovnog sredstva od-do"}, {"K", "Konto"},
            {"K2", "Konto od-do"}, {"P", "Poslovni partner"}, {"P2", "Poslovni partner od-do"}, {"S2", "Poslovni partner od-do (S)"},
            {"M", "Magacin"}, {"M2", "Magacin od-do"}, {"GS", "Grupa subanalitike"}, {"SD", "Standardni dokument"},
            {"KL", "Kursna lista"}, {"KS", "Kamatna lista"}, {"ZR", "Tekući račun"}, {"AOP", "AOP izveštaj"},
            {"NR", "Robni nalozi od-do"}, {"NR1", "Robni nalog"}, {"NR1T", "Robni nalog (nezvanični)"},
            {"NF", "Finansijski nalozi od-do"}, {"NF1", "Finansijski nalog"}, {"NF1T", "Finansijski nalog (nezvanični)"},
            {"D2", "Period od-do"}, {"D", "Datum preseka"}, {"DN", "Pregled po datumu naloga"}, {"NN", "Redni broj od-do"},
            {"N1", "Broj (1)"}, {"N2", "Broj (2)"}, {"N3", "Broj (3)"}, {"N4", "Broj (4)"}, {"N5", "Broj (5)"},
            {"O1", "Opis (1)"}, {"O3", "Opis (3)"}, {"BD", "Broj dokumenta"}, {"BD2", "Vezni dokument"},
            {"SN", "Sintetički pregled"}, {"ND", "Neproknjiženi dokumenti"}, {"PT", "Presek stanja"}, {"K0", "Stavke sa nulom"},
            {"PS", "Početno stanje"}};
        QJsonArray all;
        for (const auto& e : entries)
            all.append(QJsonObject{{"code", QString::fromUtf8(e[0])}, {"label", QString::fromUtf8(e[1])}});
        return all;
    }();
    return catalog;
}

QJsonArray decodeParameters(const QString& definition)
{
    static const QRegularExpression continuation(QStringLiteral(";[ \\t]*\\r?\\n"));
    // The semicolon and its line break are both removed, so a definition continued over several
    // lines is read as one. The blanks that indent the next line remain and are trimmed with the
    // elements.
    const QString text = QString(definition).replace(continuation, QString()).trimmed();
    QJsonArray items;
    if (text.isEmpty())
        return items;
    const std::optional<QString> inside = arrayInside(text);
    // A definition that is not a list (a function's or a variable's value) is one record of the
    // whole, written back alone as it was.
    if (!inside)
        return {QJsonObject{{"kind", "raw"}, {"raw", text}, {"whole", true}}};
    for (const QString& element : elementsOf(*inside)) {
        const QString written = element.trimmed();
        // Passes over empty elements, so "{}" gives no records and a comma at the end adds none.
        if (written.isEmpty())
            continue;
        const std::optional<QString> value = literalValue(written);
        if (!value) {
            items.append(QJsonObject{{"kind", "raw"}, {"raw", written}});
            continue;
        }
        // The string has been unquoted by now, so this looks at its content: a list written inside
        // a string is a custom parameter, any other string is a mark.
        if (const std::optional<QString> custom = arrayInside(*value)) {
            const QStringList parts = elementsOf(*custom);
            QJsonObject record{{"kind", "custom"}};
            bool literal = parts.size() >= 3 && parts.size() <= 6;
            for (int k = 0; literal && k < kCustomKeys.size(); ++k) {
                // Parts left out at the end are read as empty strings. {'C','cKonto','Konto'}
                // gives type, variable and label, with the other three keys empty, so the record
                // has the same six keys however short it was written.
                const std::optional<QString> part = k < parts.size() ? literalValue(parts[k]) : QString();
                literal = part.has_value();
                record.insert(kCustomKeys[k], part.value_or(QString()));
            }
            // If one part is an expression or the number of parts does not fit, the half-filled
            // record is dropped and the element is kept raw, exactly as written.
            items.append(literal ? record : QJsonObject{{"kind", "raw"}, {"raw", written}});
            continue;
        }
        items.append(QJsonObject{{"kind", "code"}, {"value", *value}, {"code", derivedCode(*value)}});
    }
    return items;
}

QString encodeParameters(const QJsonArray& items)
{
    if (items.size() > 100)
        throw HttpError(422, QStringLiteral("Najviše 100 parametara."));
    QStringList elements;
    QJsonArray expected; // each record as the saved text must read back
    bool whole = false;
    for (qsizetype n = 0; n < items.size(); ++n) {
        if (!items[n].isObject())
            throw HttpError(400, QStringLiteral("Neispravan parametar %1.").arg(n + 1));
        const QJsonObject item = items[n].toObject();
        const QString kind = item.value(QStringLiteral("kind")).toString();
        if (kind == u"raw") {
            const QString raw = item.value(QStringLiteral("raw")).toString().trimmed();
            if (raw.isEmpty())
                throw HttpError(422, QStringLiteral("Parametar %1: unesite izraz.").arg(n + 1));
            // A record for the whole definition is accepted only alone, so when the loop ends this
            // flag speaks for the single element there is.
            whole = item.value(QStringLiteral("whole")).toBool();
            if (whole && items.size() > 1)
                throw HttpError(422, QStringLiteral("Parametar %1: izraz cele definicije ne može stajati uz druge parametre.").arg(n + 1));
            elements.append(raw);
            expected.append(whole ? QJsonObject{{"kind", "raw"}, {"raw", raw}, {"whole", true}} : QJsonObject{{"kind", "raw"}, {"raw", raw}});
        } else if (kind == u"custom") {
            if (item.value(QStringLiteral("variable")).toString().trimmed().isEmpty())
                throw HttpError(422, QStringLiteral("Parametar %1: unesite promenljivu.").arg(n + 1));
            QStringList parts;
            QJsonObject record{{"kind", "custom"}};
            for (const QString& key : kCustomKeys) {
                // Two levels of quoting: each part in single quotes, then the whole list in double
                // ones. A double quote in a label is doubled by the outer level, and reading
                // undoes the levels from the outside in.
                parts.append(quoted(item.value(key).toString(), u'\''));
                record.insert(key, item.value(key).toString());
            }
            elements.append(quoted(u'{' + parts.join(u',') + u'}', u'"'));
            expected.append(record);
        } else {
            const QString value = item.value(QStringLiteral("value")).toString().trimmed();
            if (value.isEmpty())
                throw HttpError(422, QStringLiteral("Parametar %1: unesite oznaku.").arg(n + 1));
            elements.append(quoted(value, u'\''));
            // The code is worked out anew and not taken from the caller, because
            // decodeParameters() does the same and the two records are compared below.
            expected.append(QJsonObject{{"kind", "code"}, {"value", value}, {"code", derivedCode(value)}});
        }
        // The definition is one line of its file: a line break would end it there.
        if (elements.last().contains(u'\n') || elements.last().contains(u'\r'))
            throw HttpError(422, QStringLiteral("Parametar %1: prelom reda nije dozvoljen.").arg(n + 1));
    }
    // A whole definition is written without braces; in them it would read back as one element of a
    // list. No records at all give "{}".
    const QString text = whole ? elements.first() : u'{' + elements.join(u',') + u'}';
    // What is saved is what the editor showed: a record that would read back as another (a comma
    // in an expression, a mark written as a list) is refused with its number.
    const QJsonArray back = decodeParameters(text);
    for (qsizetype n = 0; n < expected.size(); ++n)
        if (n >= back.size() || back[n] != expected[n])
            throw HttpError(422, QStringLiteral("Parametar %1 se ne bi pročitao isto kako je upisan; proverite izraz.").arg(n + 1));
    // Records beyond those expected are not seen by the loop above; the error then names the last
    // parameter.
    if (back.size() != expected.size())
        throw HttpError(422, QStringLiteral("Parametar %1 se ne bi pročitao isto kako je upisan; proverite izraz.").arg(expected.size()));
    return text;
}

} // namespace zuv::appserver
