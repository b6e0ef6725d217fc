#pragma once

#include "legacy/interpreter/zuv_value.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace zuv {

// One logical line of a program: the physical line it starts on (from 1) and its statement text.
struct ZuvLine
{
    int line = 0;
    QString text;
    bool operator==(const ZuvLine& other) const { return line == other.line && text == other.text; }
};

enum class ZuvNodeKind : std::uint8_t {
    Lit, Var, Array, Block, Sequence, Call, Index, Field, Property, Method, Unary, Increment, Binary
};

enum class ZuvOp : std::uint8_t {
    None,
    Assign, AddAssign, SubAssign,
    Or, And,
    Eq, ExactEq, Ne, Lt, Gt, Le, Ge, Contains,
    Add, Sub, Mul, Div, Mod,
    Neg, Plus, Not, Macro, Ref,
    Inc, Dec
};

// Call nodes the evaluator treats itself instead of dispatching by name.
enum class ZuvCallForm : std::uint8_t { Plain, If, Type };

// Calls of built-ins the evaluator works out itself once they are resolved (see ZuvNode::callShape).
enum class ZuvCallShape : std::uint8_t
{
    Plain,
    LengthOfName,  // LEN(name)
    TrimmedNumber, // LTRIM(STR(...)) or ALLTRIM(STR(...))
    LeftOfName,    // LEFT(name, count): a statement name := LEFT(name, count) cuts the text in place
    RightOfName,   // RIGHT(name, count); both read in place as a chain's parts
};

// The form of a binary node noted when it is parsed, so the evaluator goes straight to the way it
// works the node out instead of looking at its operands' kinds each time. What the operands hold
// is still checked at every evaluation; a node of any other form (or one made elsewhere) is Other.
enum class ZuvBinaryForm : std::uint8_t
{
    Other,
    NameAndNumber,  // name + - * / % a number literal (i % 60), itself no chain of additions
    LeafOperation,  // + - * / % of two other names or literals (2 * i, a - b), itself no chain
    NameAndOperation, // + - * / % of a name or a literal and one of the two above (t + i * 1.17)
    CallAndLeaf,    // + - * / % of a plain call of one name and a name or a literal (LEN(c) - 3)
    OperationVsNumber, // a comparison of one of the two above with a number literal (i % 60 == 0)
    CallVsNumber,   // a comparison of a plain call of one name with a number literal (LEN(c) > 3)
};

// What an operand of a chain of additions is, of what the parse fixed (a call's resolution and
// kept value are looked at where it is evaluated): noted beside the chain's operands, one byte
// each, so the evaluator tells the parts apart without reading their nodes.
enum class ZuvChainForm : std::uint8_t
{
    TextLiteral,
    OtherLiteral,
    Name,
    PlainCall, // a call of the plain form with at most eight arguments
    Other,
};

// The most additions one chain's note holds: a longer chain's leftmost operand is a chain itself.
inline constexpr std::size_t kZuvMaxChain = 16;

// One node of a parsed expression. Immutable once built except for the evaluator's lookup caches,
// so a tree is evaluated by one runtime at a time.
struct ZuvNode
{
    // What the evaluator reads of nearly every node it visits comes first, in one cache line with
    // the children: a node spread over four lines costs a wait on each of them.
    ZuvNodeKind kind = ZuvNodeKind::Lit;
    ZuvOp op = ZuvOp::None;
    bool postfix = false;
    ZuvCallForm callForm = ZuvCallForm::Plain;
    bool addChain = false; // an addition whose left operand is an addition too
    mutable std::int8_t shape = 0; // the evaluator's note on the node's form: 0 not yet looked at
    // Of a chain of additions (addChain) and of an addition to a name (the form an append takes):
    // its additions, at most kZuvMaxChain, whose operands chain holds (see zuvChainForms).
    std::uint8_t chainParts = 0;
    // Of a call of a constant function on constants, valid with cacheVersion (see evalCall): 0 for
    // other calls, 1 before its value is kept, then 1 + the calls it nests; its value (below) and
    // the expressions its arguments count.
    mutable std::uint8_t constantState = 0;
    mutable std::uint32_t constantCounts = 0;
    ZuvBinaryForm form = ZuvBinaryForm::Other; // of a binary node, noted by the parser
    // Of a call resolved (with cacheVersion) to a constant function: bit i is set when argument i
    // may be handed over where its variable holds it, not copied (see ZuvEvaluator::call).
    mutable std::uint8_t borrowable = 0;
    // Of a call resolved (with cacheVersion) to a built-in whose common form the evaluator works
    // out itself (see ZuvRuntime::evalCall): LEN of one name reads its length where the variable
    // holds the text; LTRIM or ALLTRIM of a STR call writes the number's text without its blanks.
    mutable ZuvCallShape callShape = ZuvCallShape::Plain;
    // Resolution caches of the evaluator: valid while their version matches the runtime's.
    mutable std::uint64_t cacheVersion = 0;
    mutable void* cacheSlot = nullptr;
    mutable void (*cacheDirect)() = nullptr; // of a call: the plain function cacheSlot holds, if it is one
    std::vector<std::shared_ptr<const ZuvNode>> children;
    ZuvValue literal;
    // Noted by the parser as the binary form is: the chainParts + 1 operands, the leftmost first,
    // then their forms; null for every other node (a node made elsewhere is no chain: its
    // addChain is false, and an assignment of it is no append).
    std::unique_ptr<const ZuvNode*[]> chain;
    QString name;        // var, call, field, property and method names, upper case
    std::uint32_t height = 1; // levels of the tree below and including this node
    QStringList params;  // block parameters, upper case
    mutable ZuvValue constant;
    // Of a call resolved (with cacheVersion) to a FUNCTION or PROCEDURE of a running program: its
    // entry in the function table, called without the table's function object around it.
    mutable const void* cacheProcedure = nullptr;

    QString kindName() const;
    QString opText() const;
};

using ZuvNodePtr = std::shared_ptr<const ZuvNode>;

// The forms of a chain's operands (ZuvNode::chain, of `parts` additions), the leftmost's first.
inline const ZuvChainForm* zuvChainForms(const ZuvNode* const* operands, std::size_t parts)
{
    return reinterpret_cast<const ZuvChainForm*>(operands + parts + 1);
}

// Cuts program text into numbered logical lines: NUVEX directives, comments, continuations and
// ";" separators. ZuvError on an unclosed comment, section or continuation.
QList<ZuvLine> zuvLines(const QString& text);

// Splits at a separator outside quotes and brackets; pieces are trimmed, empty ones kept.
QStringList zuvSplit(const QString& text, QChar separator = QLatin1Char(','));

// The deepest expression tree the parser builds: evaluating and freeing a tree recurse over it.
inline constexpr std::uint32_t kZuvMaxExpressionDepth = 1000;

// Parses one legacy expression into a tree.
class ZuvParser
{
public:
    explicit ZuvParser(const QString& text); // ZuvError "Nepodržan izraz: " on text it cannot cut
    ZuvNodePtr parse();

private:
    struct Token;
    ZuvNodePtr expr(int minLevel = 0);
    std::vector<ZuvNodePtr> args(int closing);
    const Token& take(int expected = -1);
    const Token& peek() const;
    bool peekIs(int kind) const;

    std::vector<Token> m_tokens;
    size_t m_position = 0;
    int m_depth = 0;

public:
    ~ZuvParser();
};

} // namespace zuv
