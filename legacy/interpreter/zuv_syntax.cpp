/*
 * Turns program text into numbered statements, and the text of an expression into a tree of nodes
 * for evaluation. zuvLines runs the directive pass and then the comment pass, both of which keep
 * the line breaks, so that the statement numbers it hands out are those of the source; then it
 * joins continued lines and splits at semicolons. ZuvParser cuts its whole text into tokens in the
 * constructor, and parse() then climbs the operator levels over them with a single read position.
 * A node expr builds is sealed after its children are complete, because its height, form and chain
 * are derived from theirs.
 */
#include "legacy/interpreter/zuv_syntax.h"

#include "legacy/interpreter/zuv_error.h"

#include <QRegularExpression>

#include <algorithm>

namespace zuv {

namespace {

// Plain ASCII on purpose of the token rules: a letter such as Š outside a quoted text starts no
// name and matches no operator, so the parser's constructor rejects it.
bool isAsciiLetter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The word must end where it matches: for VARIABLE, both "variable x" and a bare "VARIABLE" pass,
// while "VARIABLES" and "VARIABLE_1" do not.
bool startsWithWordCi(const QString& text, QLatin1StringView word)
{
    if (!text.startsWith(word, Qt::CaseInsensitive))
        return false;
    if (text.size() == word.size())
        return true;
    QChar next = text[word.size()];
    return !(next.isLetterOrNumber() || next == u'_');
}

// Pass 1: NUVEX directives and legacy sections; keeps the count of lines.
QString applyDirectives(const QString& text)
{
    // Anchored at the line's start and asking for a blank after the keyword: a directive written
    // after code on the same line does not match and is left to the comment pass.
    static const QRegularExpression directive(QStringLiteral("^\\s*//NUVEX\\s+(.*)$"),
                                              QRegularExpression::CaseInsensitiveOption);
    // Most programs have no directive: their text stays as it is.
    if (!text.contains(QLatin1String("//NUVEX"), Qt::CaseInsensitive))
        return text;
    // Lines are blanked or rewritten in place below, not removed, so joining them again gives the
    // same number of lines.
    QStringList lines = text.split(QLatin1Char('\n'));
    bool inLegacy = false;
    for (QString& line : lines) {
        if (!line.contains(QLatin1String("//NUVEX"), Qt::CaseInsensitive)) {
            if (inLegacy)
                line.clear();
            continue;
        }
        // Trailing blanks go first, so "//NUVEX" followed by nothing but blanks fails the \s+ of
        // the pattern and counts as an ordinary comment instead of an unknown directive.
        qsizetype end = line.size();
        while (end > 0 && line[end - 1].isSpace())
            --end;
        const QString trimmedRight = line.left(end);
        const QRegularExpressionMatch m = directive.match(trimmedRight);
        // Outside a legacy section the line stays untouched here; as a comment it goes out in the
        // next pass.
        if (!m.hasMatch()) {
            if (inLegacy)
                line.clear();
            continue;
        }
        const QString word = m.captured(1).trimmed();
        if (word.compare(QLatin1String("LEGACY_BEGIN"), Qt::CaseInsensitive) == 0) {
            if (inLegacy)
                throw ZuvError(QStringLiteral("Ugnježden NUVEX LEGACY_BEGIN"));
            inLegacy = true;
            line.clear();
        } else if (word.compare(QLatin1String("LEGACY_END"), Qt::CaseInsensitive) == 0) {
            if (!inLegacy)
                throw ZuvError(QStringLiteral("NUVEX LEGACY_END bez početka"));
            inLegacy = false;
            line.clear();
        } else if (inLegacy) {
            // Between LEGACY_BEGIN and LEGACY_END the sole directive accepted is the end itself;
            // even CODE fails here.
            throw ZuvError(QStringLiteral("NUVEX komanda unutar legacy dela"));
        } else if (word.startsWith(QLatin1String("CODE "), Qt::CaseInsensitive)) {
            // Drops the five characters of "CODE ": "//NUVEX CODE x := 1" becomes the statement "x
            // := 1" on the same line.
            line = word.mid(5);
        } else if (startsWithWordCi(word, QLatin1String("VARIABLE")) || startsWithWordCi(word, QLatin1String("VARIJABLE"))) {
            // Here the keyword stays, since it is part of the statement: "//NUVEX VARIABLE x"
            // becomes "VARIABLE x".
            line = word;
        } else {
            throw ZuvError(QStringLiteral("Nepoznata NUVEX direktiva"));
        }
    }
    if (inLegacy)
        throw ZuvError(QStringLiteral("Nezatvoren NUVEX legacy deo"));
    return lines.join(QLatin1Char('\n'));
}

// Pass 2: comments out, quoted text kept, line breaks kept. Plain runs and quoted texts are
// copied whole: a program is mostly text with nothing to take out.
QString stripComments(const QString& text)
{
    // The result can't be longer than the input, as characters are copied or left out but none are
    // added; one reservation is enough.
    QString out;
    out.reserve(text.size());
    const QChar* s = text.constData();
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        qsizetype run = i;
        while (run < n) {
            // Just these four characters can open a quoted text or a comment, so a run without
            // them is copied in one step. A new comment or quote form needs its first character
            // added here.
            const char16_t c = s[run].unicode();
            if (c == u'\'' || c == u'"' || c == u'/' || c == u'&')
                break;
            ++run;
        }
        out.append(s + i, run - i);
        i = run;
        if (i >= n)
            break;
        const QChar c = s[i];
        if (c == u'\'' || c == u'"') {
            // To its closing quote (a doubled one stays inside), or to the end of an unclosed one.
            qsizetype k = i + 1;
            // The search does not stop at a line break, so comment marks inside a quoted text that
            // spans lines are kept as text. A doubled quote moves k past both characters and the
            // search goes on.
            for (;;) {
                while (k < n && s[k] != c)
                    ++k;
                if (k + 1 < n && s[k + 1] == c) {
                    k += 2;
                    continue;
                }
                break;
            }
            // For an unclosed text k stands at n, and k + 1 would reach one past the end.
            const qsizetype end = std::min(k + 1, n);
            out.append(s + i, end - i);
            i = end;
            continue;
        }
        if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
            qsizetype k = i + 2;
            for (;;) {
                if (k >= n)
                    throw ZuvError(QStringLiteral("Nezatvoren komentar"));
                if (s[k] == u'*' && k + 1 < n && s[k + 1] == u'/')
                    break;
                if (s[k] == u'\n')
                    out.append(u'\n');
                ++k;
            }
            i = k + 2;
            continue;
        }
        if ((c == u'/' && i + 1 < n && s[i + 1] == u'/') || (c == u'&' && i + 1 < n && s[i + 1] == u'&')) {
            // Stops in front of the line break, which the next plain run copies.
            while (i < n && s[i] != u'\n')
                ++i;
            continue;
        }
        // A single slash or ampersand that opens no comment: a division or the macro operator.
        out.append(c);
        ++i;
    }
    return out;
}

} // namespace

// A number is the line, counted from 1, where the statement begins; several statements on one line
// share it, and the pieces of a continued statement take the number of its first line.
QList<ZuvLine> zuvLines(const QString& text)
{
    const QString stripped = stripComments(applyDirectives(text));
    QList<ZuvLine> result;
    QString pending;
    int pendingLine = 0;
    int number = 0;
    qsizetype start = 0;
    const qsizetype n = stripped.size();
    // The bound includes n, so a last line without a line break is read too; its end is set to n,
    // and start then becomes n + 1 and ends the loop. Empty text is one empty line and gives no
    // statement.
    while (start <= n) {
        qsizetype end = stripped.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = n;
        ++number;
        const QStringView line = QStringView(stripped).mid(start, end - start).trimmed();
        start = end + 1;
        // This comes before the look at pending, so an empty or comment line within a continuation
        // is passed over and the join goes on with the line after it.
        if (line.isEmpty() || line.startsWith(QLatin1Char('*')) || line.startsWith(QLatin1String("REM "), Qt::CaseInsensitive))
            continue;
        if (pending.isEmpty() && !line.contains(QLatin1Char(';'))) {
            // One whole statement on its line, the usual case: nothing to join or split.
            result.append(ZuvLine{number, line.toString()});
            continue;
        }
        if (pending.isEmpty())
            pendingLine = number;
        // Joined without adding a blank: "x := a +;" followed by "b" gives "x := a +b".
        pending += line;
        if (pending.endsWith(QLatin1Char(';'))) {
            pending.chop(1);
            continue;
        }
        // Splitting waits until the join is complete, since quotes and brackets may open on one
        // line and close on a later one. Empty pieces, as between two semicolons in a row, give no
        // statement.
        for (const QString& piece : zuvSplit(pending, QLatin1Char(';'))) {
            if (!piece.isEmpty())
                result.append(ZuvLine{pendingLine, piece});
        }
        pending.clear();
    }
    // Text still pending here ended on a continuation with no line to follow; the error names the
    // line where the statement began.
    if (!pending.isEmpty() || (pendingLine && false))
        throw ZuvError(QStringLiteral("Red %1: nezavršen nastavak reda").arg(pendingLine));
    return result;
}

// Splits where the separator stands outside quotes and brackets: "f(a,b), 'x,y'" at a comma gives
// "f(a,b)" and "'x,y'". Pieces are trimmed but empty ones are kept, so the result has at least one
// piece, even for empty text.
QStringList zuvSplit(const QString& text, QChar separator)
{
    QStringList pieces;
    int depth = 0;
    QChar quote;
    bool inQuote = false;
    qsizetype pieceStart = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (inQuote) {
            if (c == quote) {
                // A doubled quote stands for a quote character within the text: skipping the
                // second one keeps the text open.
                if (i + 1 < n && text[i + 1] == quote)
                    ++i;
                else
                    inQuote = false;
            }
            continue;
        }
        if (c == u'\'' || c == u'"') {
            inQuote = true;
            quote = c;
        } else if (c == u'(' || c == u'[' || c == u'{') {
            // One counter serves the three bracket kinds; whether they pair up is left to the
            // parser.
            ++depth;
        } else if (c == u')' || c == u']' || c == u'}') {
            --depth;
        } else if (c == separator && depth == 0) {
            pieces.append(text.mid(pieceStart, i - pieceStart).trimmed());
            pieceStart = i + 1;
        }
    }
    pieces.append(text.mid(pieceStart).trimmed());
    return pieces;
}

QString ZuvNode::kindName() const
{
    // Without a default label, a compiler's switch warning can point here when a kind is added.
    switch (kind) {
    case ZuvNodeKind::Lit: return QStringLiteral("lit");
    case ZuvNodeKind::Var: return QStringLiteral("var");
    case ZuvNodeKind::Array: return QStringLiteral("array");
    case ZuvNodeKind::Block: return QStringLiteral("block");
    case ZuvNodeKind::Sequence: return QStringLiteral("sequence");
    case ZuvNodeKind::Call: return QStringLiteral("call");
    case ZuvNodeKind::Index: return QStringLiteral("index");
    case ZuvNodeKind::Field: return QStringLiteral("field");
    case ZuvNodeKind::Property: return QStringLiteral("property");
    case ZuvNodeKind::Method: return QStringLiteral("method");
    case ZuvNodeKind::Unary: return QStringLiteral("unary");
    case ZuvNodeKind::Increment: return QStringLiteral("increment");
    case ZuvNodeKind::Binary: return QStringLiteral("binary");
    }
    return {};
}

// The text does not identify the operator alone: Sub and Neg both give "-", Add and Plus both give
// "+". The node's kind tells the binary from the unary use.
QString ZuvNode::opText() const
{
    switch (op) {
    case ZuvOp::None: return {};
    case ZuvOp::Assign: return QStringLiteral(":=");
    case ZuvOp::AddAssign: return QStringLiteral("+=");
    case ZuvOp::SubAssign: return QStringLiteral("-=");
    case ZuvOp::Or: return QStringLiteral(".OR.");
    case ZuvOp::And: return QStringLiteral(".AND.");
    case ZuvOp::Eq: return QStringLiteral("=");
    case ZuvOp::ExactEq: return QStringLiteral("==");
    case ZuvOp::Ne: return QStringLiteral("!=");
    case ZuvOp::Lt: return QStringLiteral("<");
    case ZuvOp::Gt: return QStringLiteral(">");
    case ZuvOp::Le: return QStringLiteral("<=");
    case ZuvOp::Ge: return QStringLiteral(">=");
    case ZuvOp::Contains: return QStringLiteral("$");
    case ZuvOp::Add: return QStringLiteral("+");
    case ZuvOp::Sub: return QStringLiteral("-");
    case ZuvOp::Mul: return QStringLiteral("*");
    case ZuvOp::Div: return QStringLiteral("/");
    case ZuvOp::Mod: return QStringLiteral("%");
    case ZuvOp::Neg: return QStringLiteral("-");
    case ZuvOp::Plus: return QStringLiteral("+");
    case ZuvOp::Not: return QStringLiteral("!");
    case ZuvOp::Macro: return QStringLiteral("&");
    case ZuvOp::Ref: return QStringLiteral("@");
    case ZuvOp::Inc: return QStringLiteral("++");
    case ZuvOp::Dec: return QStringLiteral("--");
    }
    return {};
}

namespace {

// Token kinds: the first six, then one per operator text of kOperators.
enum : int { TLit, TName, TAnd, TOr, TNot, TEof, TOp = 16 };

// An operator's UTF-16 text and its length without the terminator. The tokeniser compares at most
// two characters, so a longer operator needs a change there as well.
struct OperatorText
{
    const char16_t* text;
    qsizetype size;
};

// The empty u"" in front makes the joined literal UTF-16. For "->" it holds three units with the
// terminator, so the size comes to 2.
#define ZUV_OP(t) OperatorText{u"" t, sizeof(u"" t) / sizeof(char16_t) - 1}
// Longest forms first.
constexpr OperatorText kOperators[] = {
    ZUV_OP("->"), ZUV_OP(":="), ZUV_OP("++"), ZUV_OP("--"), ZUV_OP("+="), ZUV_OP("-="), ZUV_OP("*="), ZUV_OP("/="), ZUV_OP("%="), ZUV_OP("=="), ZUV_OP("!="),
    ZUV_OP("<>"), ZUV_OP("<="), ZUV_OP(">="), ZUV_OP("+"),  ZUV_OP("*"),  ZUV_OP("/"),  ZUV_OP("%"),  ZUV_OP("$"),
    ZUV_OP("="),  ZUV_OP("<"),  ZUV_OP(">"),  ZUV_OP("!"),  ZUV_OP(","),  ZUV_OP(":"),  ZUV_OP("("),  ZUV_OP(")"),
    ZUV_OP("{"),  ZUV_OP("}"),  ZUV_OP("["),  ZUV_OP("]"),  ZUV_OP("|"),  ZUV_OP("&"),  ZUV_OP("@"),  ZUV_OP("-"),
};
#undef ZUV_OP

// In the exact order of kOperators: the tokeniser forms a kind as TOp plus the table index, and
// kindText goes the other way. TAssign, for example, is TOp + 1 and ":=" stands at index 1. An
// operator added to one list must go to the same place in the other.
enum : int {
    TArrow = TOp, TAssign, TInc, TDec, TAddAssign, TSubAssign, TMulAssign, TDivAssign, TModAssign, TExactEq, TNe, TNe2, TLe, TGe, TPlus, TStar, TSlash,
    TPercent, TDollar, TEq, TLt, TGt, TBang, TComma, TColon, TLParen, TRParen, TLBrace, TRBrace, TLBracket, TRBracket,
    TPipe, TAmp, TAt, TMinus
};

QString kindText(int kind)
{
    switch (kind) {
    case TLit: return QStringLiteral("lit");
    case TName: return QStringLiteral("name");
    case TAnd: return QStringLiteral(".AND.");
    case TOr: return QStringLiteral(".OR.");
    case TNot: return QStringLiteral(".NOT.");
    case TEof: return QStringLiteral("eof");
    default: return QString::fromUtf16(kOperators[kind - TOp].text, kOperators[kind - TOp].size);
    }
}

// A higher level binds tighter; `right` makes operators of the same level group from the right.
struct BinaryInfo
{
    ZuvOp op;
    int level;
    bool right;
};

// Binary operator of a token kind, or level 0 for none.
BinaryInfo binaryInfo(int kind)
{
    // The *=, /= and %= kinds fall to the default: expr rewrites them into an operation and a
    // store before it asks here.
    switch (kind) {
    case TAssign: return {ZuvOp::Assign, 5, true};
    case TAddAssign: return {ZuvOp::AddAssign, 5, true};
    case TSubAssign: return {ZuvOp::SubAssign, 5, true};
    case TOr: return {ZuvOp::Or, 10, false};
    case TAnd: return {ZuvOp::And, 20, false};
    case TEq: return {ZuvOp::Eq, 30, false};
    case TExactEq: return {ZuvOp::ExactEq, 30, false};
    case TNe:
    case TNe2: return {ZuvOp::Ne, 30, false};
    case TLt: return {ZuvOp::Lt, 30, false};
    case TGt: return {ZuvOp::Gt, 30, false};
    case TLe: return {ZuvOp::Le, 30, false};
    case TGe: return {ZuvOp::Ge, 30, false};
    case TDollar: return {ZuvOp::Contains, 30, false};
    case TPlus: return {ZuvOp::Add, 40, false};
    case TMinus: return {ZuvOp::Sub, 40, false};
    case TStar: return {ZuvOp::Mul, 50, false};
    case TSlash: return {ZuvOp::Div, 50, false};
    case TPercent: return {ZuvOp::Mod, 50, false};
    default: return {ZuvOp::None, 0, false};
    }
}

std::shared_ptr<ZuvNode> makeNode(ZuvNodeKind kind)
{
    auto node = std::make_shared<ZuvNode>();
    node->kind = kind;
    return node;
}

// Raised from two places, the recursion guard in expr and the height check in seal, so both limits
// report the same error.
[[noreturn]] void tooDeep()
{
    throw ZuvError::budget(QStringLiteral("Prevelika dubina izraza"));
}

// Records the height of a node whose children are complete.
ZuvBinaryForm binaryForm(const ZuvNode& node)
{
    // Sorts a binary node by the shape of its operands and reads their own form, so they must be
    // sealed first. Thus x * 2 is NameAndNumber, x + y LeafOperation, y + x * 2 NameAndOperation,
    // x * 2 > 10 OperationVsNumber and f(x) = 0 CallVsNumber.
    if (node.children.size() != 2)
        return ZuvBinaryForm::Other;
    const ZuvNode& left = *node.children[0];
    const ZuvNode& right = *node.children[1];
    const auto leaf = [](const ZuvNode& n) { return n.kind == ZuvNodeKind::Lit || n.kind == ZuvNodeKind::Var; };
    // Accepts the two forms whose operands are both leaves, so the forms built on it reach exactly
    // one operation deep.
    const auto simpleOperation = [](const ZuvNode& n) {
        return n.kind == ZuvNodeKind::Binary && (n.form == ZuvBinaryForm::NameAndNumber || n.form == ZuvBinaryForm::LeafOperation);
    };
    const bool number = right.kind == ZuvNodeKind::Lit && right.literal.isNumber();
    // A call with one argument that is a plain name; IF, IIF and TYPE have a call form of their
    // own and stay out.
    const bool callOfName = left.kind == ZuvNodeKind::Call && left.callForm == ZuvCallForm::Plain
        && left.children.size() == 1 && left.children[0]->kind == ZuvNodeKind::Var;
    switch (node.op) {
    case ZuvOp::Add: case ZuvOp::Sub: case ZuvOp::Mul: case ZuvOp::Div: case ZuvOp::Mod:
        if (callOfName && leaf(right))
            return ZuvBinaryForm::CallAndLeaf;
        if (node.addChain || !leaf(left))
            return ZuvBinaryForm::Other;
        if (!leaf(right))
            return simpleOperation(right) ? ZuvBinaryForm::NameAndOperation : ZuvBinaryForm::Other;
        return left.kind == ZuvNodeKind::Var && number ? ZuvBinaryForm::NameAndNumber : ZuvBinaryForm::LeafOperation;
    case ZuvOp::Eq: case ZuvOp::ExactEq: case ZuvOp::Ne: case ZuvOp::Lt: case ZuvOp::Gt: case ZuvOp::Le: case ZuvOp::Ge:
        // The number must be on the right: x * 2 > 10 can get a form, 10 < x * 2 stays Other.
        if (!number)
            return ZuvBinaryForm::Other;
        if (simpleOperation(left))
            return ZuvBinaryForm::OperationVsNumber;
        if (callOfName)
            return ZuvBinaryForm::CallVsNumber;
        return ZuvBinaryForm::Other;
    default:
        return ZuvBinaryForm::Other;
    }
}

ZuvChainForm chainForm(const ZuvNode& node)
{
    switch (node.kind) {
    case ZuvNodeKind::Lit:
        return node.literal.isText() ? ZuvChainForm::TextLiteral : ZuvChainForm::OtherLiteral;
    case ZuvNodeKind::Var:
        return ZuvChainForm::Name;
    case ZuvNodeKind::Call:
        // A call of more than eight arguments is put under Other, as are IF, IIF and TYPE.
        return node.callForm == ZuvCallForm::Plain && node.children.size() <= 8 ? ZuvChainForm::PlainCall
                                                                                 : ZuvChainForm::Other;
    default:
        return ZuvChainForm::Other;
    }
}

// The pointer slots the forms of a chain of `parts` additions take after its operands.
constexpr size_t chainFormSlots(size_t parts)
{
    // A chain of `parts` additions has parts + 1 operands. The division rounds up and counts one
    // byte per form, so ZuvChainForm must stay one byte wide. With pointers of 8 bytes, 8
    // additions have 9 forms and take (9 + 7) / 8 = 2 slots.
    return (parts + 1 + sizeof(const ZuvNode*) - 1) / sizeof(const ZuvNode*);
}

// A chain's operands and their forms, noted once: the evaluator reads them at each evaluation
// instead of waiting on a load per level of the tree.
void noteChain(ZuvNode& node)
{
    // Walks down the left operands, so spine runs from the outermost addition to the innermost and
    // is read backwards below. For a + b + c it holds the outer and then the inner addition, and
    // the operands come out as a, b, c.
    const ZuvNode* spine[kZuvMaxChain];
    size_t additions = 0;
    const ZuvNode* leaf = &node;
    // At kZuvMaxChain the walk stops early; the first operand is then itself an addition, holding
    // the rest of the chain, and its form is Other.
    while (leaf->kind == ZuvNodeKind::Binary && leaf->op == ZuvOp::Add && additions < kZuvMaxChain) {
        spine[additions++] = leaf;
        leaf = leaf->children[0].get();
    }
    // One allocation holds the operand pointers and, behind them, the forms. The pointers own
    // nothing: they stay valid because the node's children keep the operands alive, so children
    // must not be exchanged once the chain is noted.
    auto operands = std::make_unique<const ZuvNode*[]>(additions + 1 + chainFormSlots(additions));
    operands[0] = leaf;
    for (size_t i = 0; i < additions; ++i)
        operands[i + 1] = spine[additions - 1 - i]->children[1].get();
    auto* forms = reinterpret_cast<ZuvChainForm*>(operands.get() + additions + 1);
    for (size_t i = 0; i <= additions; ++i)
        forms[i] = chainForm(*operands[i]);
    // Counts the additions, one less than the operands; the field takes 8 bits, which kZuvMaxChain
    // must not exceed.
    node.chainParts = static_cast<std::uint8_t>(additions);
    node.chain = std::move(operands);
}

// Call it when the children are in place and sealed: the height is one more than the highest
// child's, and a leaf gets 1.
void seal(ZuvNode& node)
{
    std::uint32_t below = 0;
    for (const ZuvNodePtr& child : node.children)
        below = std::max(below, child->height);
    node.height = below + 1;
    // Catches what the guard in expr can't: a long a + a + a + ... is built by a loop, so the
    // recursion stays shallow while the tree grows one level with each addition.
    if (node.height > kZuvMaxExpressionDepth)
        tooDeep();
    if (node.kind != ZuvNodeKind::Binary)
        return;
    node.form = binaryForm(node);
    // The chains the evaluator joins, and the additions an append to a name may take; a bracketed
    // node comes here twice.
    if (node.op == ZuvOp::Add && !node.chain && node.children.size() == 2
        && (node.addChain || node.children[0]->kind == ZuvNodeKind::Var))
        noteChain(node);
}

QString tokenDisplay(int kind, const ZuvValue& value)
{
    // Literals and names show their value; the end token also goes this way, with the nil value it
    // carries.
    if (kind >= TAnd && kind != TEof)
        return kindText(kind);
    return zuvDisplayText(value);
}

} // namespace

// The value is nil for operators, for .AND., .OR. and .NOT., and for the end of the text.
struct ZuvParser::Token
{
    int kind;
    ZuvValue value; // literal, or the upper-case name
};

// Defined here because Token is complete only in this source, and destroying m_tokens needs the
// complete type.
ZuvParser::~ZuvParser() = default;

// Cuts the whole text at once, so an unknown character or an unclosed quote fails before any
// parsing starts.
ZuvParser::ZuvParser(const QString& text)
{
    const qsizetype n = text.size();
    // An estimate of one token per three characters, to spare regrowth; more tokens still fit.
    m_tokens.reserve(static_cast<size_t>(n / 3 + 2));
    qsizetype i = 0;
    while (true) {
        // Taken before the blanks are skipped; the error messages quote the text from here to its
        // end.
        qsizetype start = i;
        while (i < n && text[i].isSpace())
            ++i;
        if (i >= n)
            break;
        const QChar c = text[i];
        // number: digits [. digits] | . digits
        if (isAsciiDigit(c) || (c == u'.' && i + 1 < n && isAsciiDigit(text[i + 1]))) {
            qsizetype j = i;
            while (j < n && isAsciiDigit(text[j]))
                ++j;
            // The point belongs to the number only with a digit behind it: "1.AND.x" reads as 1,
            // .AND. and x, while "1.5" is one number. A sign is a token of its own.
            if (j < n && text[j] == u'.' && j + 1 < n && isAsciiDigit(text[j + 1])) {
                ++j;
                while (j < n && isAsciiDigit(text[j]))
                    ++j;
            }
            m_tokens.push_back({TLit, ZuvValue(ZuvNumber::parse(QStringView(text).mid(i, j - i)))});
            i = j;
            continue;
        }
        if (c == u'\'' || c == u'"') {
            // The doubled quotes that the earlier passes kept are folded here: 'it''s' gives the
            // text it's.
            QString content;
            qsizetype j = i + 1;
            bool closed = false;
            while (j < n) {
                if (text[j] == c) {
                    if (j + 1 < n && text[j + 1] == c) {
                        content.append(c);
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                content.append(text[j]);
                ++j;
            }
            if (closed) {
                m_tokens.push_back({TLit, ZuvValue(content)});
                i = j + 1;
                continue;
            }
            throw ZuvError(QStringLiteral("Nepodržan izraz: ") + text.mid(start));
        }
        if (c == u'.') {
            // The words between points are matched with both their points; a point that starts
            // neither a number nor one of these words is an error.
            const QStringView rest = QStringView(text).mid(i);
            if (rest.startsWith(u".T.", Qt::CaseInsensitive) || rest.startsWith(u".F.", Qt::CaseInsensitive)) {
                m_tokens.push_back({TLit, ZuvValue(rest[1].toUpper() == u'T')});
                i += 3;
                continue;
            }
            if (rest.startsWith(u".AND.", Qt::CaseInsensitive)) {
                m_tokens.push_back({TAnd, ZuvValue()});
                i += 5;
                continue;
            }
            if (rest.startsWith(u".OR.", Qt::CaseInsensitive)) {
                m_tokens.push_back({TOr, ZuvValue()});
                i += 4;
                continue;
            }
            if (rest.startsWith(u".NOT.", Qt::CaseInsensitive)) {
                m_tokens.push_back({TNot, ZuvValue()});
                i += 5;
                continue;
            }
            throw ZuvError(QStringLiteral("Nepodržan izraz: ") + text.mid(start));
        }
        if (isAsciiLetter(c) || c == u'_') {
            qsizetype j = i + 1;
            while (j < n && (isAsciiLetter(text[j]) || isAsciiDigit(text[j]) || text[j] == u'_'))
                ++j;
            // Names are upper-cased here once, which is why NIL, IF, IIF and TYPE can be compared
            // by their capitals and why names do not depend on case.
            QString name = text.mid(i, j - i).toUpper();
            if (name == u"NIL")
                m_tokens.push_back({TLit, ZuvValue()});
            else
                m_tokens.push_back({TName, ZuvValue(std::move(name))});
            i = j;
            continue;
        }
        // The first match wins, so the table's order decides: "<=" is found before "<" is tried,
        // and "a--b" gives a, -- and b.
        int matched = -1;
        for (size_t k = 0; k < std::size(kOperators); ++k) {
            const OperatorText& op = kOperators[k];
            if (i + op.size <= n && text[i] == QChar(op.text[0]) && (op.size == 1 || text[i + 1] == QChar(op.text[1]))) {
                matched = TOp + static_cast<int>(k);
                i += op.size;
                break;
            }
        }
        if (matched < 0)
            throw ZuvError(QStringLiteral("Nepodržan izraz: ") + text.mid(start));
        m_tokens.push_back({matched, ZuvValue()});
    }
    // The end token closes the list, so there is a token to peek at even for empty text.
    m_tokens.push_back({TEof, ZuvValue()});
}

const ZuvParser::Token& ZuvParser::peek() const
{
    return m_tokens[m_position];
}

bool ZuvParser::peekIs(int kind) const
{
    return m_tokens[m_position].kind == kind;
}

// A negative `expected` accepts whatever comes. The reference points into m_tokens, which does not
// change after the constructor, so it outlives further calls of take.
const ZuvParser::Token& ZuvParser::take(int expected)
{
    const Token& token = m_tokens[m_position];
    if (expected >= 0 && token.kind != expected)
        throw ZuvError::argument(QStringLiteral("Očekivano ") + kindText(expected) + QStringLiteral(", dobijeno ")
                       + tokenDisplay(token.kind, token.value));
    // The position stays on the end token, so m_position remains a valid index however often this
    // is called.
    if (m_position + 1 < m_tokens.size())
        ++m_position;
    return token;
}

ZuvNodePtr ZuvParser::parse()
{
    // The text must be one whole expression: for "a b" expr stops after a, and the check for the
    // end token throws.
    ZuvNodePtr node = expr(0);
    take(TEof);
    return node;
}

// Expects the opening bracket to be taken already, and takes the closing one itself.
std::vector<ZuvNodePtr> ZuvParser::args(int closing)
{
    std::vector<ZuvNodePtr> list;
    if (peekIs(closing)) {
        take();
        return list;
    }
    while (true) {
        // An omitted argument becomes a nil literal to keep the places of the others: f(a,,b) has
        // three arguments and f(a,) two, while f() returned above with none.
        if (peekIs(TComma) || peekIs(closing))
            list.push_back(makeNode(ZuvNodeKind::Lit));
        else
            list.push_back(expr(0));
        if (peekIs(closing))
            break;
        take(TComma);
    }
    take(closing);
    return list;
}

// Reads one operand with what follows it, taking binary operators of at least minLevel. Level 0
// takes them all; the 70 passed for the operand of a prefix operator is above every binary level,
// so -a * b is (-a) * b, while calls, indexes and fields still attach first: -a[1] negates the
// element.
ZuvNodePtr ZuvParser::expr(int minLevel)
{
    // Bounds the recursion while it happens. The height check in seal would come too late: it runs
    // when the children are done, and brackets around a single expression add no node and so no
    // height.
    struct Nesting
    {
        int& depth;
        explicit Nesting(int& d)
            : depth(d)
        {
            if (++depth > static_cast<int>(kZuvMaxExpressionDepth))
                tooDeep();
        }
        ~Nesting() { --depth; }
    } nesting(m_depth);
    std::shared_ptr<ZuvNode> node;
    const Token& first = take();
    const int kind = first.kind;
    if (kind == TLit) {
        node = makeNode(ZuvNodeKind::Lit);
        node->literal = first.value;
    } else if (kind == TName) {
        node = makeNode(ZuvNodeKind::Var);
        node->name = first.value.text();
    } else if (kind == TInc || kind == TDec) {
        node = makeNode(ZuvNodeKind::Increment);
        node->op = kind == TInc ? ZuvOp::Inc : ZuvOp::Dec;
        node->children.push_back(expr(70));
    } else if (kind == TMinus || kind == TPlus || kind == TBang || kind == TNot || kind == TAmp || kind == TAt) {
        node = makeNode(ZuvNodeKind::Unary);
        node->op = kind == TMinus ? ZuvOp::Neg
                 : kind == TPlus  ? ZuvOp::Plus
                 : kind == TAmp   ? ZuvOp::Macro
                 : kind == TAt    ? ZuvOp::Ref
                                  : ZuvOp::Not;
        node->children.push_back(expr(70));
    } else if (kind == TLParen) {
        std::vector<ZuvNodePtr> items;
        items.push_back(expr(0));
        while (peekIs(TComma)) {
            take();
            items.push_back(expr(0));
        }
        take(TRParen);
        // Brackets around one expression leave no trace in the tree: the inner node itself goes
        // on, already sealed, and is sealed once more below. Hence (f)(x) is a call like f(x). Two
        // or more expressions make a Sequence.
        if (items.size() == 1) {
            node = std::const_pointer_cast<ZuvNode>(items.front());
        } else {
            node = makeNode(ZuvNodeKind::Sequence);
            node->children = std::move(items);
        }
    } else if (kind == TLBrace && peekIs(TPipe)) {
        take();
        node = makeNode(ZuvNodeKind::Block);
        // "||" is not an operator, so an empty parameter list arrives as two separate bars.
        if (!peekIs(TPipe)) {
            while (true) {
                node->params.append(take(TName).value.text());
                if (peekIs(TPipe))
                    break;
                take(TComma);
            }
        }
        take(TPipe);
        // A block needs at least one expression in its body; after the bars, a closing brace at
        // once is an error.
        node->children.push_back(expr(0));
        while (peekIs(TComma)) {
            take();
            node->children.push_back(expr(0));
        }
        take(TRBrace);
    } else if (kind == TLBrace) {
        node = makeNode(ZuvNodeKind::Array);
        node->children = args(TRBrace);
    } else {
        throw ZuvError::argument(QStringLiteral("Neočekivan token: ") + tokenDisplay(kind, first.value));
    }
    seal(*node);

    // The suffix forms come without a look at minLevel, as they bind tighter than any binary
    // operator. Each turn wraps the node built so far as the first child of the new one, so a[1]:b
    // is a property of an indexed value. A call is the exception: it keeps just the name.
    while (true) {
        const int next = peek().kind;
        if (next == TLParen) {
            // Calls go by name, so the result of a call or an index can't be called in turn.
            if (node->kind != ZuvNodeKind::Var)
                throw ZuvError(QStringLiteral("Poziv zahteva naziv funkcije"));
            take();
            auto call = makeNode(ZuvNodeKind::Call);
            call->name = node->name;
            if (call->name == u"IF" || call->name == u"IIF")
                call->callForm = ZuvCallForm::If;
            else if (call->name == u"TYPE")
                call->callForm = ZuvCallForm::Type;
            call->children = args(TRParen);
            seal(*call);
            node = call;
        } else if (next == TLBracket) {
            take();
            auto index = makeNode(ZuvNodeKind::Index);
            // The indexed value is child 0 and the indexes follow: a[i, j] has three children.
            index->children.push_back(node);
            for (ZuvNodePtr& child : args(TRBracket))
                index->children.push_back(std::move(child));
            seal(*index);
            node = index;
        } else if (next == TArrow) {
            take();
            auto field = makeNode(ZuvNodeKind::Field);
            field->name = take(TName).value.text();
            field->children.push_back(node);
            seal(*field);
            node = field;
        } else if (next == TColon) {
            take();
            const QString name = take(TName).value.text();
            // An opening bracket after the name makes it a method, with the receiver as child 0
            // before its arguments; without one it is a property, so o:x() and o:x differ.
            if (peekIs(TLParen)) {
                take();
                auto method = makeNode(ZuvNodeKind::Method);
                method->name = name;
                method->children.push_back(node);
                for (ZuvNodePtr& child : args(TRParen))
                    method->children.push_back(std::move(child));
                seal(*method);
                node = method;
            } else {
                auto property = makeNode(ZuvNodeKind::Property);
                property->name = name;
                property->children.push_back(node);
                seal(*property);
                node = property;
            }
        } else if (next == TInc || next == TDec) {
            take();
            auto inc = makeNode(ZuvNodeKind::Increment);
            inc->op = next == TInc ? ZuvOp::Inc : ZuvOp::Dec;
            inc->postfix = true;
            inc->children.push_back(node);
            seal(*inc);
            node = inc;
        } else if ((next == TMulAssign || next == TDivAssign || next == TModAssign) && minLevel <= 5) {
            // X *= e stores X * (e) in X, the whole right side first, as X := X * (e): the
            // destination is read through a node of its own (its lookup caches are not the store's).
            take();
            // Copies what the parser set and shares the children; height, form and chain are left
            // for seal to work out anew.
            auto current = makeNode(node->kind);
            current->op = node->op;
            current->postfix = node->postfix;
            current->callForm = node->callForm;
            current->children = node->children;
            current->literal = node->literal;
            current->name = node->name;
            current->params = node->params;
            seal(*current);
            auto operation = makeNode(ZuvNodeKind::Binary);
            operation->op = next == TMulAssign ? ZuvOp::Mul : next == TDivAssign ? ZuvOp::Div : ZuvOp::Mod;
            operation->children.push_back(current);
            // Level 5 lets the right side take everything down to a further assignment: x *= 2 + 3
            // becomes x := x * (2 + 3).
            operation->children.push_back(expr(5));
            seal(*operation);
            auto store = makeNode(ZuvNodeKind::Binary);
            store->op = ZuvOp::Assign;
            store->children.push_back(node);
            store->children.push_back(operation);
            seal(*store);
            node = store;
        } else if (const BinaryInfo info = binaryInfo(next); info.level > 0 && info.level >= minLevel) {
            take();
            auto binary = makeNode(ZuvNodeKind::Binary);
            binary->op = info.op;
            // True when the left operand is itself an addition, bracketed or not, since (a + b) +
            // c and a + b + c build the same tree. It must be set before seal, which reads it to
            // pick the form and to note the chain.
            binary->addChain = info.op == ZuvOp::Add && node->kind == ZuvNodeKind::Binary && node->op == ZuvOp::Add;
            binary->children.push_back(node);
            // One level more on the right makes equal operators group from the left: in a - b - c
            // the first right side stops at the second minus, giving (a - b) - c. Assignments pass
            // their own level, so x := y := 1 stores 1 in y first.
            binary->children.push_back(expr(info.right ? info.level : info.level + 1));
            seal(*binary);
            node = binary;
        } else {
            // The token that ends the expression is only peeked at and stays for the caller, which
            // checks for its comma, its closing bracket or the end.
            break;
        }
    }
    return node;
}

} // namespace zuv
