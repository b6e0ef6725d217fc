#include "vat/translator/pdv_translation.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_syntax.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace zuv {

namespace {

// The functions the routines call at once; every other one goes through ZuvRuntime::call. The list
// decides the error texts (a missing or pending one of these is named as a VAT function).
const QStringList& synchronousFunctions()
{
    static const QStringList names = {
        QStringLiteral("ABS"),      QStringLiteral("ALIAS"),  QStringLiteral("ALLTRIM"), QStringLiteral("AT"),
        QStringLiteral("DTOC"),     QStringLiteral("DTOS"),   QStringLiteral("EMPTY"),   QStringLiteral("EOF"),
        QStringLiteral("INT"),      QStringLiteral("LEFT"),   QStringLiteral("LEN"),     QStringLiteral("LOWER"),
        QStringLiteral("LTRIM"),    QStringLiteral("PADR"),   QStringLiteral("RECCOUNT"), QStringLiteral("RECNO"),
        QStringLiteral("RIGHT"),    QStringLiteral("ROUND"),  QStringLiteral("RTRIM"),   QStringLiteral("STR"),
        QStringLiteral("STRTRAN"),  QStringLiteral("SUBSTR"), QStringLiteral("UPPER"),   QStringLiteral("VAL"),
    };
    return names;
}

[[noreturn]] void unsupported(const QString& what)
{
    throw std::runtime_error(("the routines do not translate " + what).toStdString());
}

// A C++ string literal of the text, for QStringLiteral: ASCII as it is, the rest as \u escapes.
QString cppText(const QString& text)
{
    QString out = QStringLiteral("QStringLiteral(\"");
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u == u'\\' || u == u'"') {
            out += QLatin1Char('\\');
            out += ch;
        } else if (u == u'?') {
            out += QStringLiteral("\\?"); // no trigraphs
        } else if (u < 0x20 || u == 0x7f) {
            out += QStringLiteral("\\%1").arg(u, 3, 8, QLatin1Char('0'));
        } else if (u < 0x80) {
            out += ch;
        } else {
            out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
        }
    }
    out += QStringLiteral("\")");
    return out;
}

// The literal's text as ZuvNumber writes it, without trailing zeros after the point: "0.50" and
// ".5" are both "0.5".
QString canonicalNumber(const ZuvNumber& number)
{
    QString text = number.toString();
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    if (text == u"-0")
        text = QStringLiteral("0");
    return text;
}

const char* opName(ZuvOp op)
{
    switch (op) {
    case ZuvOp::Eq: return "Eq";
    case ZuvOp::ExactEq: return "ExactEq";
    case ZuvOp::Ne: return "Ne";
    case ZuvOp::Lt: return "Lt";
    case ZuvOp::Gt: return "Gt";
    case ZuvOp::Le: return "Le";
    case ZuvOp::Ge: return "Ge";
    case ZuvOp::Contains: return "Contains";
    case ZuvOp::Add: return "Add";
    case ZuvOp::Sub: return "Sub";
    case ZuvOp::Mul: return "Mul";
    case ZuvOp::Div: return "Div";
    case ZuvOp::Mod: return "Mod";
    default: return nullptr;
    }
}

bool isComparison(ZuvOp op)
{
    return op == ZuvOp::Lt || op == ZuvOp::Gt || op == ZuvOp::Le || op == ZuvOp::Ge || op == ZuvOp::ExactEq || op == ZuvOp::Ne;
}

bool mentions(const ZuvNode& node, const QString& name)
{
    if (node.kind == ZuvNodeKind::Var && node.name == name)
        return true;
    if (node.kind == ZuvNodeKind::Block && node.params.contains(name))
        return false;
    for (const ZuvNodePtr& child : node.children) {
        if (mentions(*child, name))
            return true;
    }
    return false;
}

using BlockRoutines = PdvBlockRoutines;

class Emitter
{
public:
    Emitter(BlockRoutines& blocks, int& counter, const PdvExpressionForm* form = nullptr)
        : m_blocks(blocks)
        , m_counter(counter)
        , m_form(form)
    {
    }

    QString body;
    bool usesContext = false;

    // The C++ expression of the node's value, after the statements that compute it.
    QString value(const ZuvNode& n)
    {
        switch (n.kind) {
        case ZuvNodeKind::Lit:
            return literal(n.literal);
        case ZuvNodeKind::Var: {
            const QString place = site(n.name);
            if (readsOnce())
                return let(QStringLiteral("c.v(%1, %2)").arg(place, reads()), true);
            return let(QStringLiteral("c.v(%1)").arg(place), true);
        }
        case ZuvNodeKind::Array: {
            if (m_form && m_form->compact)
                return arrayLiteral(n);
            const QString list = fresh(QStringLiteral("l"));
            line(QStringLiteral("ZuvList %1;").arg(list));
            line(QStringLiteral("%1.reserve(%2);").arg(list).arg(n.children.size()));
            // In the in-place form a variable element is copied in where it is held: nothing runs
            // between its read and its push.
            // A computed element is made in the list itself rather than copied from its temporary.
            for (const ZuvNodePtr& child : n.children) {
                const bool inPlace = m_form && m_form->inPlace && child->kind == ZuvNodeKind::Var;
                line(QStringLiteral("%1.push_back(%2);").arg(list, inPlace ? operand(*child) : inlined(value(*child))));
            }
            return let(QStringLiteral("ZuvValue(zuvNewArray(std::move(%1)))").arg(list), false);
        }
        case ZuvNodeKind::Sequence: {
            QString last = QStringLiteral("ZuvValue()");
            for (const ZuvNodePtr& child : n.children)
                last = stored(value(*child));
            return last;
        }
        case ZuvNodeKind::Index:
            if (m_form && m_form->inPlace)
                return let(item(n), true);
            return let(QStringLiteral("c.index(%1).read()").arg(element(n)), true);
        case ZuvNodeKind::Binary:
            return binary(n);
        case ZuvNodeKind::Unary:
            return unary(n);
        case ZuvNodeKind::Call:
            return call(n);
        case ZuvNodeKind::Block:
            return ended(let(block(n), true));
        case ZuvNodeKind::Property:
            if (m_form && m_form->objects && n.name.compare(QLatin1String("LSTOP"), Qt::CaseInsensitive) == 0)
                return ended(let(QStringLiteral("c.property(%1).read()").arg(value(*n.children[0])), true));
            break;
        case ZuvNodeKind::Method: {
            if (!m_form || !m_form->objects)
                break;
            const QString target = stored(value(*n.children[0]));
            // The object is checked before the arguments are computed, as the interpreter does.
            line(QStringLiteral("(void)c.property(%1);").arg(target));
            const QString list = fresh(QStringLiteral("l"));
            line(QStringLiteral("ZuvList %1;").arg(list));
            for (size_t i = 1; i < n.children.size(); ++i)
                line(QStringLiteral("%1.push_back(%2);").arg(list, value(*n.children[i])));
            return ended(let(QStringLiteral("c.method(%1, %2, %3)").arg(target, cppText(n.name), list), true));
        }
        case ZuvNodeKind::Field:
        case ZuvNodeKind::Increment:
            break;
        }
        unsupported(QStringLiteral("the form ") + n.kindName());
    }

    // An array literal through a PdvArrayMaker: each element added as it is computed (a variable
    // copied in where it is held), an inner literal's maker added as its array.
    QString arrayLiteral(const ZuvNode& n)
    {
        static const QRegularExpression inner(QStringLiteral(R"(^(l\d+)\.made\(\)$)"));
        const QString list = fresh(QStringLiteral("l"));
        line(QStringLiteral("PdvArrayMaker %1(%2);").arg(list).arg(n.children.size()));
        for (const ZuvNodePtr& child : n.children) {
            QString item = child->kind == ZuvNodeKind::Var ? operand(*child) : inlined(value(*child));
            if (const QRegularExpressionMatch m = inner.match(item); m.hasMatch())
                item = m.captured(1);
            line(QStringLiteral("%1.add(%2);").arg(list, item));
        }
        return let(QStringLiteral("%1.made()").arg(list), false);
    }

    // A statement's expression, its value dropped. A ":=" to a variable stores through the
    // context's set: the value computed as assign's operand is, then moved into the variable
    // when it is a temporary of its own.
    void statement(const ZuvNode& n)
    {
        if (n.kind != ZuvNodeKind::Binary || n.op != ZuvOp::Assign || n.children[0]->kind != ZuvNodeKind::Var) {
            line(QStringLiteral("(void)%1;").arg(value(n)));
            return;
        }
        const ZuvNode& right = *n.children[1];
        const QString place = site(n.children[0]->name);
        const QString stored = right.kind == ZuvNodeKind::Index ? value(right) : operand(right);
        usesContext = true;
        line(QStringLiteral("c.set(%1, %2);").arg(place, moved(inlined(stored))));
        endReads();
    }

private:
    // The line that makes the temporary at the current depth: "const ZuvValue tN = ".
    QString madeLine(const QString& temporary) const
    {
        return QString(m_indent * 4, QLatin1Char(' ')) + QStringLiteral("const ZuvValue ") + temporary + QStringLiteral(" = ");
    }
    // A temporary whose own line is the last one written, used at once: its expression instead,
    // the line dropped (nothing runs between the two). Anything else as it is.
    QString inlined(const QString& temporary)
    {
        const QString made = madeLine(temporary);
        const qsizetype at = body.lastIndexOf(made);
        if (at < 0 || (at != 0 && body[at - 1] != QLatin1Char('\n')) || body.indexOf(QLatin1Char('\n'), at) != body.size() - 1
            || !body.endsWith(QLatin1String(";\n")))
            return temporary;
        const QString expression = body.mid(at + made.size(), body.size() - 2 - (at + made.size()));
        body.truncate(at);
        return expression;
    }
    // A temporary of this depth that only a call's list or a store reads: moved in rather than
    // copied (its line made non-const). Anything else as it is.
    QString moved(const QString& temporary)
    {
        static const QRegularExpression name(QStringLiteral(R"(^t\d+$)"));
        if (!name.match(temporary).hasMatch())
            return temporary;
        // A conditional's result, declared before its branches, is already non-const.
        const QString declared = QString(m_indent * 4, QLatin1Char(' ')) + QStringLiteral("ZuvValue ") + temporary + QStringLiteral(";\n");
        if (body.startsWith(declared) || body.contains(QLatin1Char('\n') + declared))
            return QStringLiteral("std::move(%1)").arg(temporary);
        const QString made = madeLine(temporary);
        qsizetype at = body.startsWith(made) ? 0 : body.lastIndexOf(QLatin1Char('\n') + made);
        if (at < 0)
            return temporary;
        if (body[at] == QLatin1Char('\n'))
            ++at;
        body.remove(at + m_indent * 4, 6); // "const "
        return QStringLiteral("std::move(%1)").arg(temporary);
    }
    void line(const QString& text) { body += QString(m_indent * 4, QLatin1Char(' ')) + text + QLatin1Char('\n'); }
    QString fresh(const QString& prefix) { return prefix + QString::number(++m_counter); }
    bool readsOnce() const { return m_form && m_form->readsOnce; }
    // The stretch's view of the reads, made at its first read.
    QString reads()
    {
        if (m_reads.isEmpty()) {
            usesContext = true;
            m_reads = fresh(QStringLiteral("w"));
            m_readsAt = m_indent;
            line(QStringLiteral("const PdvReads %1 = c.reads();").arg(m_reads));
        }
        return m_reads;
    }
    // After anything that may change what a read finds: the next read starts a stretch.
    void endReads() { m_reads.clear(); }
    QString ended(const QString& value)
    {
        endReads();
        return value;
    }
    // A brace closed: a view made inside it is out of scope.
    void closeScope()
    {
        --m_indent;
        if (m_readsAt > m_indent)
            m_reads.clear();
    }
    QString m_reads;
    int m_readsAt = 0;
    // A name's site, the process's one for the name as written (found once per routine): the
    // context keeps its slot or handler for every routine that names it.
    QString site(const QString& name)
    {
        const QString made = fresh(QStringLiteral("s"));
        line(QStringLiteral("static const PdvSite& %1 = pdvSite(%2);").arg(made, cppText(name)));
        return made;
    }
    // A literal number, parsed once per process rather than looked up by its text at every use.
    QString constant(const ZuvNumber& number)
    {
        const QString made = fresh(QStringLiteral("n"));
        line(QStringLiteral("static const ZuvNumber %1 = ZuvNumber::parse(%2);").arg(made, cppText(canonicalNumber(number))));
        return made;
    }

    // An operand used at once, by the operation that follows its computation: a variable or
    // field is read where it is held (nothing runs between the read and the use).
    QString operand(const ZuvNode& n)
    {
        if (n.kind == ZuvNodeKind::Index && m_form && m_form->inPlace)
            return item(n);
        if (n.kind != ZuvNodeKind::Var)
            return value(n);
        usesContext = true;
        const QString place = site(n.name);
        if (readsOnce())
            return QStringLiteral("c.r(%1, %2)").arg(place, reads());
        return QStringLiteral("c.r(%1)").arg(place);
    }
    static bool isLiteral(const ZuvNode& n) { return n.kind == ZuvNodeKind::Lit; }

    // A flag holding a condition's truth, and the logical made of it where a value is wanted.
    QString flag(const QString& expression)
    {
        const QString name = fresh(QStringLiteral("b"));
        line(QStringLiteral("const bool %1 = %2;").arg(name, expression));
        return QStringLiteral("ZuvValue(%1)").arg(name);
    }
    // A temporary holding the expression's value.
    QString let(const QString& expression, bool context)
    {
        usesContext = usesContext || context;
        const QString name = fresh(QStringLiteral("t"));
        line(QStringLiteral("const ZuvValue %1 = %2;").arg(name, expression));
        return name;
    }
    // The value in a temporary, so that what follows cannot change it (literals are constants).
    QString stored(const QString& expression)
    {
        if (expression.startsWith(QLatin1Char('t')) && !expression.contains(QLatin1Char('(')))
            return expression;
        return let(expression, false);
    }

    QString literal(const ZuvValue& v)
    {
        if (v.isNil())
            return QStringLiteral("ZuvValue()");
        if (v.isLogical())
            return v.logical() ? QStringLiteral("ZuvValue(true)") : QStringLiteral("ZuvValue(false)");
        if (v.isNumber() && m_form && m_form->literalText) {
            // The context's literal cache, under the number's own text (its decimals kept).
            usesContext = true;
            return QStringLiteral("ZuvValue(c.number(%1))").arg(cppText(v.number().fixed(v.number().decimals())));
        }
        if (v.isNumber())
            return QStringLiteral("ZuvValue(%1)").arg(constant(v.number()));
        if (v.isText())
            return QStringLiteral("ZuvValue(%1)").arg(cppText(v.text()));
        unsupported(QStringLiteral("a literal of type ") + zuvType(v));
    }

    // "base, {i, j}" of an element: the array, then every subscript, in order.
    QString element(const ZuvNode& n)
    {
        if (n.children.size() < 2)
            unsupported(QStringLiteral("an element without a subscript"));
        const QString base = stored(value(*n.children[0]));
        QStringList indices;
        for (size_t k = 1; k < n.children.size(); ++k)
            indices << stored(value(*n.children[k]));
        return QStringLiteral("%1, {%2}").arg(base, indices.join(QStringLiteral(", ")));
    }

    static bool isPlain(const ZuvNode& n) { return n.kind == ZuvNodeKind::Lit || n.kind == ZuvNodeKind::Var; }
    // An element of a variable by whole-number literal subscripts, which item() reads through
    // itemAt with nothing written before it: reads only.
    static bool isConstantElement(const ZuvNode& n)
    {
        if (n.kind != ZuvNodeKind::Index || n.children.size() < 2 || n.children[0]->kind != ZuvNodeKind::Var)
            return false;
        return std::all_of(n.children.begin() + 1, n.children.end(), [](const ZuvNodePtr& child) {
            const ZuvValue& subscript = child->literal;
            return child->kind == ZuvNodeKind::Lit && subscript.isNumber() && subscript.number().decimals() == 0
                && subscript.number().fitsInt64() && subscript.number().smallMantissa() >= 1
                && subscript.number().smallMantissa() <= kMostWholeSubscript;
        });
    }
    // The largest literal subscript written as a number in generated code.
    static constexpr std::int64_t kMostWholeSubscript = 1000000000;

    // An element read in place, "c.item(base, {i, j})", the array and then every subscript read
    // in order as element() reads them. A variable array is read where it is held when only
    // literals follow it; subscripts that are all variables and literals are read inside the
    // list, each copied in before the next is read.
    QString item(const ZuvNode& n)
    {
        if (n.children.size() < 2)
            unsupported(QStringLiteral("an element without a subscript"));
        usesContext = true;
        bool literals = true;
        bool plain = true;
        for (size_t k = 1; k < n.children.size(); ++k) {
            literals = literals && isLiteral(*n.children[k]);
            plain = plain && isPlain(*n.children[k]);
        }
        const ZuvNode& array = *n.children[0];
        if (literals) {
            // Whole-number subscripts are given as numbers: nothing to make or convert per read.
            QStringList positions;
            for (size_t k = 1; k < n.children.size(); ++k) {
                const ZuvValue& subscript = n.children[k]->literal;
                if (!subscript.isNumber() || subscript.number().decimals() != 0 || !subscript.number().fitsInt64()
                    || subscript.number().smallMantissa() < 1 || subscript.number().smallMantissa() > kMostWholeSubscript)
                    break;
                positions << QString::number(subscript.number().smallMantissa());
            }
            if (size_t(positions.size()) + 1 == n.children.size()) {
                const QString base = array.kind == ZuvNodeKind::Var ? operand(array) : stored(value(array));
                return QStringLiteral("c.itemAt(%1, {%2})").arg(base, positions.join(QStringLiteral(", ")));
            }
        }
        const QString base = array.kind == ZuvNodeKind::Var && literals ? operand(array)
                           : plain                                       ? heldBase(array)
                                                                         : stored(value(array));
        QStringList indices;
        for (size_t k = 1; k < n.children.size(); ++k)
            indices << (plain ? operand(*n.children[k]) : stored(value(*n.children[k])));
        return QStringLiteral("c.item(%1, {%2})").arg(base, indices.join(QStringLiteral(", ")));
    }

    // A variable array followed by variable and literal subscripts only: read where it is held,
    // before the subscripts (reads change no value, so the array stays where it was read).
    QString heldBase(const ZuvNode& array)
    {
        if (array.kind != ZuvNodeKind::Var || !m_form || !m_form->inPlace)
            return stored(value(array));
        const QString held = fresh(QStringLiteral("a"));
        line(QStringLiteral("const ZuvValue& %1 = %2;").arg(held, operand(array)));
        return held;
    }

    // element()'s "base, {i, j}" with the array read where it is held and each subscript read in
    // the list, in the same order.
    QString heldElement(const ZuvNode& n)
    {
        const QString base = heldBase(*n.children[0]);
        QStringList indices;
        for (size_t k = 1; k < n.children.size(); ++k)
            indices << operand(*n.children[k]);
        return QStringLiteral("%1, {%2}").arg(base, indices.join(QStringLiteral(", ")));
    }

    QString destination(const ZuvNode& target)
    {
        usesContext = true;
        const QString name = fresh(QStringLiteral("d"));
        if (target.kind == ZuvNodeKind::Var) {
            line(QStringLiteral("const PdvDestination %1 = c.variable(%2);").arg(name, site(target.name)));
            return name;
        }
        if (target.kind == ZuvNodeKind::Index) {
            // The destination holds the array itself: a variable array is read where it is held
            // when its subscripts are variables and literals only.
            const bool plain = m_form && m_form->inPlace && target.children.size() >= 2
                            && std::all_of(target.children.begin() + 1, target.children.end(), [](const ZuvNodePtr& child) { return isPlain(*child); });
            const QString place = plain ? heldElement(target) : element(target);
            line(QStringLiteral("const PdvDestination %1 = c.index(%2);").arg(name, place));
            return name;
        }
        unsupported(QStringLiteral("an assignment to ") + target.kindName());
    }

    QString binary(const ZuvNode& n)
    {
        const ZuvNode& left = *n.children[0];
        const ZuvNode& right = *n.children[1];
        if (n.op == ZuvOp::Assign || n.op == ZuvOp::AddAssign || n.op == ZuvOp::SubAssign) {
            // A variable's place is its site: making it computes nothing.
            const QString place = left.kind == ZuvNodeKind::Var ? site(left.name) : destination(left);
            // An element is copied before it is stored: the store may drop the array holding it.
            const QString stored = right.kind == ZuvNodeKind::Index ? value(right) : operand(right);
            usesContext = true;
            return ended(let(QStringLiteral("c.assign(%1, %2, u\"%3\")").arg(place, stored, n.opText()), true));
        }
        if (n.op == ZuvOp::And || n.op == ZuvOp::Or) {
            const QString result = fresh(QStringLiteral("b"));
            line(QStringLiteral("bool %1 = %2;").arg(result, truth(operand(left))));
            line((n.op == ZuvOp::And ? QStringLiteral("if (%1) {") : QStringLiteral("if (!%1) {")).arg(result));
            ++m_indent;
            line(QStringLiteral("%1 = %2;").arg(result, truth(operand(right))));
            closeScope();
            line(QStringLiteral("}"));
            return QStringLiteral("ZuvValue(%1)").arg(result);
        }
        const char* op = opName(n.op);
        if (!op)
            unsupported(QStringLiteral("the operator ") + n.opText());
        const bool compact = m_form && m_form->compact;
        const bool flagged = compact && (isComparison(n.op) || n.op == ZuvOp::Eq || n.op == ZuvOp::Contains);
        // A comparison with a number literal compares with the parsed number itself.
        if (flagged && isComparison(n.op) && !m_form->literalText && isLiteral(right) && right.literal.isNumber()) {
            const QString l = operand(left);
            return flag(QStringLiteral("pdvIsNumber<ZuvOp::%1>(%2, %3)").arg(QLatin1String(op), l, constant(right.literal.number())));
        }
        // The left operand is kept before the right one is computed, unless the right one is a
        // literal, which changes nothing.
        const QString l = isLiteral(right) ? operand(left) : stored(value(left));
        const QString r = operand(right);
        if (flagged)
            return flag(QStringLiteral("pdvIs<ZuvOp::%1>(%2, %3)").arg(QLatin1String(op), l, r));
        if (m_form && m_form->comparisons && isComparison(n.op))
            return let(QStringLiteral("pdvCompare<ZuvOp::%1>(%2, %3)").arg(QLatin1String(op), l, r), false);
        const bool arithmetic = n.op == ZuvOp::Add || n.op == ZuvOp::Sub || n.op == ZuvOp::Mul || n.op == ZuvOp::Div || n.op == ZuvOp::Mod;
        if (compact && arithmetic)
            return let(QStringLiteral("pdvArithmetic<ZuvOp::%1>(%2, %3)").arg(QLatin1String(op), l, r), false);
        return let(QStringLiteral("ZuvRuntime::binary(ZuvOp::%1, %2, %3)").arg(QLatin1String(op), l, r), false);
    }

    // The operand's truth; in the workflow's form a logical made of a C++ flag is the flag itself.
    QString truth(const QString& operand) const
    {
        static const QRegularExpression flag(QStringLiteral(R"(^ZuvValue\((b\d+)\)$)"));
        if (m_form) {
            const QRegularExpressionMatch m = flag.match(operand);
            if (m.hasMatch())
                return m.captured(1);
        }
        return QStringLiteral("pdvTruth(%1)").arg(operand);
    }

    QString unary(const ZuvNode& n)
    {
        const ZuvNode& operand = *n.children[0];
        switch (n.op) {
        case ZuvOp::Not:
            if (m_form && m_form->compact)
                return flag(QStringLiteral("!") + truth(this->operand(operand)));
            return let(QStringLiteral("ZuvValue(!%1)").arg(truth(this->operand(operand))), false);
        case ZuvOp::Neg:
            if (operand.kind == ZuvNodeKind::Lit && operand.literal.isNumber() && !(m_form && m_form->literalText))
                return let(QStringLiteral("ZuvValue(-%1)").arg(constant(operand.literal.number())), false);
            return let(QStringLiteral("ZuvValue(-ZuvRuntime::number(%1))").arg(this->operand(operand)), false);
        case ZuvOp::Plus:
            return let(QStringLiteral("ZuvValue(ZuvRuntime::number(%1))").arg(this->operand(operand)), false);
        case ZuvOp::Macro: {
            if (operand.kind == ZuvNodeKind::Field)
                unsupported(QStringLiteral("a macro of a field"));
            const QString text = stored(value(operand));
            // The interpreter's own text, so that both paths report a macro of a non-text alike.
            line(QStringLiteral("if (!%1.isText())").arg(text));
            line(QStringLiteral("    throw ZuvError::argument(%1);").arg(cppText(QStringLiteral("Makro mora biti tekst"))));
            return ended(let(QStringLiteral("c.runtime.expression(%1.text())").arg(text), true));
        }
        default:
            break;
        }
        unsupported(QStringLiteral("the operator ") + n.opText());
    }

    QString arguments(const ZuvNode& n)
    {
        if (n.children.empty())
            return QStringLiteral("ZuvArgs(nullptr, 0)");
        // Variables, literals and elements of a variable by whole-number literal subscripts only:
        // each read in the list, copied in before the next is read.
        const bool plain = m_form && m_form->inPlace
                        && std::all_of(n.children.begin(), n.children.end(),
                                       [](const ZuvNodePtr& child) { return isPlain(*child) || isConstantElement(*child); });
        QStringList values;
        for (const ZuvNodePtr& child : n.children)
            values << (plain ? operand(*child) : stored(value(*child)));
        // Each value is the list's alone: the last made in place, the others moved in.
        if (!plain) {
            for (qsizetype k = 0; k + 1 < values.size(); ++k)
                values[k] = moved(values[k]);
            values.last() = inlined(values.last());
        }
        return QStringLiteral("{%1}").arg(values.join(QStringLiteral(", ")));
    }

    QString call(const ZuvNode& n)
    {
        usesContext = true;
        if (n.callForm == ZuvCallForm::If) {
            if (n.children.size() != 3)
                unsupported(QStringLiteral("IF without three arguments"));
            const QString result = fresh(QStringLiteral("t"));
            line(QStringLiteral("ZuvValue %1;").arg(result));
            line(QStringLiteral("if (pdvTruth(%1)) {").arg(operand(*n.children[0])));
            ++m_indent;
            line(QStringLiteral("%1 = %2;").arg(result, inlined(value(*n.children[1]))));
            closeScope();
            line(QStringLiteral("} else {"));
            ++m_indent;
            line(QStringLiteral("%1 = %2;").arg(result, inlined(value(*n.children[2]))));
            closeScope();
            line(QStringLiteral("}"));
            return result;
        }
        if (n.callForm == ZuvCallForm::Type)
            unsupported(QStringLiteral("TYPE"));
        if (n.name == u"ASCAN" && n.children.size() == 2 && n.children[1]->kind == ZuvNodeKind::Block)
            return scan(n);
        if (n.name == u"AEVAL" && n.children.size() == 2 && n.children[1]->kind == ZuvNodeKind::Block) {
            // The block is AEVAL's alone: it is made only should the runtime's AEVAL run it.
            const QString array = stored(value(*n.children[0]));
            const auto [parameters, name] = blockParts(*n.children[1]);
            return ended(let(QStringLiteral("c.each(%1, %2, &%3)").arg(array, parameters, name), true));
        }
        const bool synchronous = m_form ? m_form->synchronous.contains(n.name) : synchronousFunctions().contains(n.name);
        if (synchronous && m_form && m_form->plainCalls) {
            // The handler only reads its arguments, and nothing runs between the read and the
            // call: a lone variable is not copied.
            const QString args = n.children.size() == 1 && n.children[0]->kind == ZuvNodeKind::Var
                                   ? QStringLiteral("ZuvArgs(&%1, 1)").arg(operand(*n.children[0]))
                                   : arguments(n);
            const QString name = site(n.name);
            const QString handler = fresh(QStringLiteral("f"));
            line(QStringLiteral("static thread_local ZuvCallSite %1(%2);").arg(handler, pdvCppText(n.name)));
            return ended(let(QStringLiteral("pdvFast(c, %1, %2, %3)").arg(handler, name, args), true));
        }
        // A lone variable is given where it is held: the handler only reads it, and nothing runs
        // between the read and the call.
        const bool held = synchronous && m_form && m_form->compact && n.children.size() == 1 && n.children[0]->kind == ZuvNodeKind::Var;
        const QString args = held ? QStringLiteral("ZuvArgs(&%1, 1)").arg(operand(*n.children[0])) : arguments(n);
        const QString name = site(n.name);
        if (synchronous)
            return ended(let(QStringLiteral("c.fast(%1, %2)").arg(name, args), true));
        return ended(let(QStringLiteral("c.call(%1, %2)").arg(name, args), true));
    }

    static bool isEqualityBlock(const ZuvNode& block)
    {
        if (block.params.size() != 1 || block.params.front() != u"X" || block.children.size() != 1)
            return false;
        const ZuvNode& body = *block.children.front();
        return body.kind == ZuvNodeKind::Binary && body.op == ZuvOp::ExactEq
            && body.children[0]->kind == ZuvNodeKind::Var && body.children[0]->name == u"X"
            && !mentions(*body.children[1], QStringLiteral("X"));
    }

    static bool isPlainCall(const ZuvNode& node, const char16_t* name, size_t count)
    {
        return node.kind == ZuvNodeKind::Call && node.callForm == ZuvCallForm::Plain && node.name == name && node.children.size() == count;
    }

    // P[1], the parameter's first item.
    static bool isFirstItem(const ZuvNode& node, const QString& param)
    {
        return node.kind == ZuvNodeKind::Index && node.children.size() == 2 && node.children[0]->kind == ZuvNodeKind::Var
            && node.children[0]->name == param && node.children[1]->kind == ZuvNodeKind::Lit && node.children[1]->literal.isNumber()
            && node.children[1]->literal.number().compareTo(ZuvNumber::fromInt(1)) == 0;
    }

    // The name E of a block {|P| AllTrim(P[1]) == AllTrim(E)} or {|P| AllTrim(E) == AllTrim(P[1])},
    // E another plain name: the scan for the first element whose first item trimmed is E trimmed
    // (empty: another block).
    static QString trimName(const ZuvNode& block)
    {
        if (block.params.size() != 1 || block.children.size() != 1)
            return {};
        const QString& param = block.params.front();
        const ZuvNode& body = *block.children.front();
        if (body.kind != ZuvNodeKind::Binary || body.op != ZuvOp::ExactEq || body.children.size() != 2
            || !isPlainCall(*body.children[0], u"ALLTRIM", 1) || !isPlainCall(*body.children[1], u"ALLTRIM", 1))
            return {};
        const ZuvNode* item = body.children[0]->children[0].get();
        const ZuvNode* text = body.children[1]->children[0].get();
        if (!isFirstItem(*item, param))
            std::swap(item, text);
        if (!isFirstItem(*item, param) || text->kind != ZuvNodeKind::Var || text->name == param)
            return {};
        return text->name;
    }

    // The block {|P| Left(A, B) == V} or {|P| V == Left(A, B)} of one parameter P: its LEFT
    // call and the other side V (no call: another block).
    struct LeftComparison
    {
        const QString* param = nullptr;
        const ZuvNode* call = nullptr;
        const ZuvNode* other = nullptr;
    };
    static LeftComparison leftComparison(const ZuvNode& block)
    {
        if (block.params.size() != 1 || block.children.size() != 1)
            return {};
        const ZuvNode& body = *block.children.front();
        if (body.kind != ZuvNodeKind::Binary || body.op != ZuvOp::ExactEq || body.children.size() != 2)
            return {};
        const ZuvNode* call = body.children[0].get();
        const ZuvNode* other = body.children[1].get();
        if (!isPlainCall(*call, u"LEFT", 2))
            std::swap(call, other);
        if (!isPlainCall(*call, u"LEFT", 2))
            return {};
        return {&block.params.front(), call, other};
    }

    // The name E of a block {|P| Left(E, Len(P)) == P} or {|P| P == Left(E, Len(P))}, E another
    // plain name: the scan for the first element that E starts with (empty: another block).
    static QString prefixName(const ZuvNode& block)
    {
        const LeftComparison compared = leftComparison(block);
        if (!compared.call)
            return {};
        const QString& param = *compared.param;
        const auto isParam = [&](const ZuvNode& node) { return node.kind == ZuvNodeKind::Var && node.name == param; };
        if (!isParam(*compared.other))
            return {};
        const ZuvNode& text = *compared.call->children[0];
        const ZuvNode& length = *compared.call->children[1];
        if (text.kind != ZuvNodeKind::Var || text.name == param || !isPlainCall(length, u"LEN", 1) || !isParam(*length.children[0]))
            return {};
        return text.name;
    }

    // The name E of a block {|P| Left(P[1], Len(E)) == E} or {|P| E == Left(P[1], Len(E))}, E
    // another plain name: the scan for the first element whose first item starts with E (empty:
    // another block).
    static QString headName(const ZuvNode& block)
    {
        const LeftComparison compared = leftComparison(block);
        if (!compared.call)
            return {};
        const QString& param = *compared.param;
        const ZuvNode& text = *compared.other;
        if (text.kind != ZuvNodeKind::Var || text.name == param)
            return {};
        const ZuvNode& length = *compared.call->children[1];
        if (!isFirstItem(*compared.call->children[0], param) || !isPlainCall(length, u"LEN", 1) || length.children[0]->kind != ZuvNodeKind::Var
            || length.children[0]->name != text.name)
            return {};
        return text.name;
    }

    QString scan(const ZuvNode& n)
    {
        const ZuvNode& blockNode = *n.children[1];
        const QString array = stored(value(*n.children[0]));
        // A scan the context answers without its block for the text E the block names.
        QString text;
        QString routine;
        if (text = prefixName(blockNode); !text.isEmpty())
            routine = QStringLiteral("c.prefixScan");
        else if (text = headName(blockNode); !text.isEmpty())
            routine = QStringLiteral("c.headScan");
        else if (text = trimName(blockNode); !text.isEmpty())
            routine = QStringLiteral("c.trimScan");
        if (!routine.isEmpty()) {
            const QString textSite = site(text);
            const QString paramSite = site(blockNode.params.front());
            const auto [parameters, name] = blockParts(blockNode);
            return ended(let(QStringLiteral("%1(%2, %3, %4, %5, &%6)").arg(routine, array, textSite, paramSite, parameters, name), true));
        }
        if (isEqualityBlock(blockNode)) {
            // The compared value as a routine of its own, run at most once by the scan.
            const QString routine = fresh(QStringLiteral("v"));
            Emitter inner(m_blocks, m_counter, m_form);
            inner.m_indent = m_indent + 1;
            const QString result = inner.value(*blockNode.children.front()->children[1]);
            line(QStringLiteral("auto %1 = [&]() -> ZuvValue {").arg(routine));
            body += inner.body;
            line(QStringLiteral("    return %1;").arg(result));
            line(QStringLiteral("};"));
            const auto [parameters, name] = blockParts(blockNode);
            return ended(let(QStringLiteral("c.equalScan(%1, %2, %3, &%4)").arg(array, routine, parameters, name), true));
        }
        // The block is the scan's alone: the scan makes it only should the runtime's ASCAN run it.
        const auto [parameters, name] = blockParts(blockNode);
        return ended(let(QStringLiteral("c.scan(%1, %2, &%3)").arg(array, parameters, name), true));
    }

    // c.block(...) of the node, its routine written once per unit for each distinct body.
    QString block(const ZuvNode& n)
    {
        const QStringList params = blockParameters(n);
        return QStringLiteral("c.block(QStringList{%1}, &%2)").arg(params.join(QStringLiteral(", ")), blockRoutine(n));
    }

    // A static list of the block's parameters, made once, and its routine's name.
    std::pair<QString, QString> blockParts(const ZuvNode& n)
    {
        const QString name = blockRoutine(n);
        const QString parameters = fresh(QStringLiteral("p"));
        line(QStringLiteral("static const QStringList %1{%2};").arg(parameters, blockParameters(n).join(QStringLiteral(", "))));
        return {parameters, name};
    }

    static QStringList blockParameters(const ZuvNode& n)
    {
        QStringList params;
        for (const QString& p : n.params)
            params << cppText(p);
        return params;
    }

    // The block's routine, written once per unit for each distinct body.
    QString blockRoutine(const ZuvNode& n)
    {
        usesContext = true;
        int counter = 0;
        Emitter inner(m_blocks, counter, m_form);
        QString last = QStringLiteral("ZuvValue()");
        for (const ZuvNodePtr& child : n.children)
            last = inner.value(*child);
        QString text = inner.usesContext ? QStringLiteral("    PdvNativeContext& c = pdvContextOf(rt);\n") : QString();
        text += inner.body + QStringLiteral("    return %1;\n").arg(last);
        auto found = m_blocks.byBody.find(text);
        QString name;
        if (found != m_blocks.byBody.end()) {
            name = found->second;
        } else {
            name = m_blocks.prefix + QStringLiteral("block%1").arg(m_blocks.byBody.size());
            m_blocks.byBody.emplace(text, name);
            m_blocks.text += QStringLiteral("ZuvValue %1(ZuvRuntime&%2)\n{\n%3}\n\n")
                                 .arg(name, inner.usesContext ? QStringLiteral(" rt") : QString(), text);
        }
        return name;
    }

    BlockRoutines& m_blocks;
    int& m_counter;
    const PdvExpressionForm* m_form = nullptr;

public:
    int m_indent = 1;
};

struct Routine
{
    QString body;       // the statements and the return, without the context line
    bool usesContext = false;
};

// The keys' form: the functions called at once through the context's fast, the others through
// the runtime's call, element reads and a call's arguments of variables and literals only read
// where they are held (each copied in before anything else runs), and two numbers compared
// where they stand.
const PdvExpressionForm& keyForm()
{
    static const PdvExpressionForm form = [] {
        PdvExpressionForm made;
        const QStringList& names = synchronousFunctions();
        made.synchronous = QSet<QString>(names.begin(), names.end());
        made.inPlace = true;
        made.readsOnce = true;
        made.comparisons = true;
        made.compact = true;
        return made;
    }();
    return form;
}

Routine translate(const QString& key, BlockRoutines& blocks)
{
    ZuvNodePtr tree;
    try {
        tree = ZuvParser(key).parse();
    } catch (const ZuvError& e) {
        throw std::runtime_error(("does not parse: " + e.message()).toStdString());
    }
    int counter = 0;
    Emitter emitter(blocks, counter, &keyForm());
    const QString result = emitter.value(*tree);
    Routine r;
    r.usesContext = emitter.usesContext;
    r.body = emitter.body + QStringLiteral("    return %1;\n").arg(result);
    return r;
}

// What a unit's routines make once for the whole process, at namespace scope: each site, parsed
// number and block parameter list a routine would keep in a static of its own (a guard checked at
// every use) is one constant of the unit, shared by every routine of the unit that writes it.
class UnitConstants
{
public:
    // The routine's text with its statics taken out and its uses renamed to the unit's constants.
    QString hoist(const QString& routine)
    {
        static const QRegularExpression made(QStringLiteral(R"(^ *static const (PdvSite&|ZuvNumber|QStringList) ([a-z]\d+)((?: = |\{).*;)\n)"),
                                             QRegularExpression::MultilineOption);
        QHash<QString, QString> renamed;
        const QString text = replaced(routine, made, [&](const QRegularExpressionMatch& m) {
            const QString type = m.captured(1);
            QString& name = m_byDeclaration[type + QLatin1Char(' ') + m.captured(3)];
            if (name.isEmpty()) {
                const QString kind = type == u"ZuvNumber" ? QStringLiteral("number") : type == u"QStringList" ? QStringLiteral("names") : QStringLiteral("site");
                name = kind + QString::number(m_byDeclaration.size());
                m_text += QStringLiteral("const ") + type + QLatin1Char(' ') + name + m.captured(3) + QLatin1Char('\n');
            }
            renamed.insert(m.captured(2), name);
            return QString();
        });
        return outOfLineArguments(constantCopies(constantValues(renamedIdentifiers(text, renamed))));
    }
    const QString& text() const { return m_text; }

private:
    // Every value made of a literal text or number (negated or not) as a constant of the unit:
    // an operand read where the constant is held, an argument or element copied from it, with no
    // value made and destroyed at each use.
    QString constantValues(const QString& code)
    {
        static const QRegularExpression literal(QStringLiteral(R"(ZuvValue\((QStringLiteral\("(?:[^"\\]|\\.)*"\)|-?number\d+)\))"));
        return replaced(code, literal, [&](const QRegularExpressionMatch& m) {
            QString& name = m_byDeclaration[QStringLiteral("ZuvValue ") + m.captured(1)];
            if (name.isEmpty()) {
                name = QStringLiteral("value") + QString::number(m_byDeclaration.size());
                m_text += QStringLiteral("const ZuvValue ") + name + QStringLiteral(" = ZuvValue(") + m.captured(1) + QStringLiteral(");\n");
            }
            return name;
        });
    }
    // A temporary that only holds a copy of a constant is the constant itself: neither changes.
    static QString constantCopies(const QString& code)
    {
        static const QRegularExpression copy(QStringLiteral(R"(^ *const ZuvValue (t\d+) = (value\d+);\n)"), QRegularExpression::MultilineOption);
        QHash<QString, QString> renamed;
        const QString out = replaced(code, copy, [&](const QRegularExpressionMatch& m) {
            renamed.insert(m.captured(1), m.captured(2));
            return QString();
        });
        return renamedIdentifiers(out, renamed);
    }
    // A call's list of arguments through PdvArgs where every argument but one at most is a value
    // already made (a constant, a temporary or one moved) and that one a read or an element read
    // in place: nothing runs between that read and its copy, and no value is made and destroyed
    // around the call.
    static QString outOfLineArguments(const QString& code)
    {
        static const QRegularExpression call(QStringLiteral(R"(c\.(?:fast|call)\(site\d+, \{)"));
        static const QRegularExpression made(QStringLiteral(R"(^(?:value\d+|t\d+|std::move\(t\d+\))$)"));
        static const QRegularExpression read(QStringLiteral(R"(^c\.(?:r\(site\d+, w\d+\)|itemAt\(c\.r\(site\d+, w\d+\), \{[\d, ]+\}\))$)"));
        QString out;
        qsizetype from = 0;
        for (QRegularExpressionMatchIterator it = call.globalMatch(code); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const qsizetype open = m.capturedEnd(0) - 1;
            const qsizetype close = closing(code, open);
            if (close < 0 || close + 1 >= code.size() || code[close + 1] != u')')
                continue;
            const QStringList items = topLevelItems(QStringView(code).mid(open + 1, close - open - 1));
            int reads = 0;
            bool plain = !items.isEmpty();
            for (const QString& item : items) {
                if (read.match(item).hasMatch())
                    ++reads;
                else if (!made.match(item).hasMatch())
                    plain = false;
            }
            if (!plain || reads > 1)
                continue;
            out += QStringView(code).mid(from, open - from);
            out += QStringLiteral("PdvArgs");
            from = open;
        }
        out += QStringView(code).mid(from);
        return out;
    }
    // The position of the brace or parenthesis that closes the one at `open` (-1: none), string
    // literals skipped.
    static qsizetype closing(const QString& code, qsizetype open)
    {
        int depth = 0;
        for (qsizetype i = open; i < code.size(); ++i) {
            const QChar ch = code[i];
            if (ch == u'"') {
                for (++i; i < code.size() && code[i] != u'"'; ++i) {
                    if (code[i] == u'\\')
                        ++i;
                }
            } else if (ch == u'(' || ch == u'{') {
                ++depth;
            } else if (ch == u')' || ch == u'}') {
                if (--depth == 0)
                    return i;
            }
        }
        return -1;
    }
    // The items of a list's text split at its top-level ", ".
    static QStringList topLevelItems(QStringView list)
    {
        QStringList items;
        const QString text = list.toString();
        qsizetype start = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar ch = text[i];
            if (ch == u'"' || ch == u'(' || ch == u'{') {
                i = ch == u'"' ? closingQuote(text, i) : closing(text, i);
                if (i < 0)
                    return {};
            } else if (ch == u',') {
                items << text.mid(start, i - start).trimmed();
                start = i + 1;
            }
        }
        if (!text.trimmed().isEmpty())
            items << text.mid(start).trimmed();
        return items;
    }
    static qsizetype closingQuote(const QString& text, qsizetype open)
    {
        for (qsizetype i = open + 1; i < text.size(); ++i) {
            if (text[i] == u'\\')
                ++i;
            else if (text[i] == u'"')
                return i;
        }
        return -1;
    }
    // The code with every match of the pattern replaced by what `by` makes of it, in order.
    template<typename By>
    static QString replaced(const QString& code, const QRegularExpression& pattern, By&& by)
    {
        QString out;
        qsizetype from = 0;
        for (QRegularExpressionMatchIterator it = pattern.globalMatch(code); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            out += QStringView(code).mid(from, m.capturedStart(0) - from);
            from = m.capturedEnd(0);
            out += by(m);
        }
        out += QStringView(code).mid(from);
        return out;
    }
    // Every identifier of the code that the table names replaced, string literals left as written.
    static QString renamedIdentifiers(const QString& code, const QHash<QString, QString>& renamed)
    {
        if (renamed.isEmpty())
            return code;
        QString out;
        out.reserve(code.size());
        const auto isWord = [](QChar ch) { return ch.isLetterOrNumber() || ch == u'_'; };
        for (qsizetype i = 0; i < code.size();) {
            const QChar ch = code[i];
            if (ch == u'"') {
                qsizetype end = i + 1;
                while (end < code.size() && code[end] != u'"')
                    end += code[end] == u'\\' ? 2 : 1;
                out += QStringView(code).mid(i, end + 1 - i);
                i = end + 1;
            } else if (isWord(ch)) {
                qsizetype end = i;
                while (end < code.size() && isWord(code[end]))
                    ++end;
                const QString word = code.mid(i, end - i);
                out += renamed.value(word, word);
                i = end;
            } else {
                out += ch;
                ++i;
            }
        }
        return out;
    }
    std::map<QString, QString> m_byDeclaration;
    QString m_text;
};

QString header()
{
    return QStringLiteral(
        "// Written by zuv_pdv_translator from vat/generated/pdv_expression_keys.txt: edit the keys or\n"
        "// the translator, never this file.\n\n"
        "#include \"vat/engine/pdv_native_expressions.h\"\n\n");
}

} // namespace

std::vector<PdvKey> pdvReadKeys(const QString& text, QString* error)
{
    std::vector<PdvKey> keys;
    QSet<QString> seen;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line.isEmpty() && i + 1 == lines.size())
            break;
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        bool ok = false;
        const int number = tab > 0 ? line.left(tab).toInt(&ok) : -1;
        const QString key = tab > 0 ? line.mid(tab + 1) : QString();
        QString problem;
        if (!ok || number != static_cast<int>(keys.size()))
            problem = QStringLiteral("entry number %1 expected").arg(keys.size());
        else if (key.isEmpty() || key != key.trimmed())
            problem = QStringLiteral("an empty or untrimmed key");
        else if (seen.contains(key))
            problem = QStringLiteral("a key given twice");
        if (!problem.isEmpty()) {
            if (error)
                *error = QStringLiteral("line %1: %2").arg(i + 1).arg(problem);
            return keys;
        }
        seen.insert(key);
        keys.push_back({number, key});
    }
    return keys;
}

QString pdvCppText(const QString& text)
{
    return cppText(text);
}

QString pdvWriteExpression(const ZuvNode& tree, const PdvExpressionForm& form, PdvBlockRoutines& blocks, int& counter, int indent,
                           QString& body)
{
    Emitter emitter(blocks, counter, &form);
    emitter.m_indent = indent;
    const QString result = emitter.value(tree);
    body += emitter.body;
    return result;
}

void pdvWriteStatement(const ZuvNode& tree, const PdvExpressionForm& form, PdvBlockRoutines& blocks, int& counter, int indent,
                       QString& body)
{
    Emitter emitter(blocks, counter, &form);
    emitter.m_indent = indent;
    emitter.statement(tree);
    body += emitter.body;
}

QString pdvTranslateStore(const QString& key)
{
    if (key.contains(QLatin1String("{|")))
        return QString();
    ZuvNodePtr tree;
    try {
        tree = ZuvParser(key).parse();
    } catch (const ZuvError&) {
        return QString();
    }
    if (tree->kind != ZuvNodeKind::Binary || tree->op != ZuvOp::Assign || tree->children[0]->kind != ZuvNodeKind::Var)
        return QString();
    BlockRoutines blocks;
    int counter = 0;
    Emitter emitter(blocks, counter, &keyForm());
    emitter.statement(*tree);
    return emitter.body + QStringLiteral("    return ZuvValue();\n");
}

struct PdvUnitConstants::State
{
    UnitConstants constants;
};

PdvUnitConstants::PdvUnitConstants()
    : m_state(std::make_unique<State>())
{
}

PdvUnitConstants::~PdvUnitConstants() = default;

QString PdvUnitConstants::hoist(const QString& routine)
{
    return m_state->constants.hoist(routine);
}

const QString& PdvUnitConstants::text() const
{
    return m_state->constants.text();
}

QString pdvTranslateKey(const QString& key)
{
    BlockRoutines blocks;
    const Routine r = translate(key, blocks);
    return blocks.text + r.body;
}

PdvTranslation pdvTranslate(const std::vector<PdvKey>& keys, int units)
{
    if (units < 1)
        throw std::runtime_error("at least one unit");
    PdvTranslation out;
    out.units.assign(static_cast<size_t>(units), QString());
    // Translate first: equal translations share the routine of the first such key.
    std::vector<int> routineOf(keys.size(), -1);
    std::vector<Routine> routines;
    std::vector<BlockRoutines> routineBlocks;
    std::map<QString, int> byText;
    for (size_t i = 0; i < keys.size(); ++i) {
        BlockRoutines blocks;
        Routine r;
        try {
            r = translate(keys[i].text, blocks);
        } catch (const std::exception& e) {
            throw std::runtime_error(QStringLiteral("key %1 \"%2\": %3")
                                         .arg(keys[i].number)
                                         .arg(keys[i].text, QString::fromStdString(e.what()))
                                         .toStdString());
        }
        // Blocks are numbered per routine here; the same body gives the same text.
        const QString whole = blocks.text + QStringLiteral("\x01") + r.body;
        auto found = byText.find(whole);
        if (found != byText.end()) {
            routineOf[i] = found->second;
            continue;
        }
        const int index = static_cast<int>(routines.size());
        byText.emplace(whole, index);
        routineOf[i] = index;
        routines.push_back(r);
        routineBlocks.push_back(std::move(blocks));
    }
    out.routines = static_cast<int>(routines.size());
    out.routineOf = routineOf;
    const size_t per = (routines.size() + static_cast<size_t>(units) - 1) / static_cast<size_t>(units);
    for (int u = 0; u < units; ++u) {
        QString text = header() + QStringLiteral("namespace zuv::pdv_generated {\n\nnamespace {\n\n");
        QString functions;
        QString blockText;
        UnitConstants constants;
        const size_t from = static_cast<size_t>(u) * per;
        const size_t to = std::min(routines.size(), from + per);
        for (size_t k = from; k < to; ++k) {
            // Block routines get names unique in the unit.
            QString blocks = routineBlocks[k].text;
            QString body = routines[k].body;
            for (const auto& [blockBody, name] : routineBlocks[k].byBody) {
                const QString unique = QStringLiteral("r%1_%2").arg(k).arg(name);
                blocks.replace(QStringLiteral("ZuvValue %1(").arg(name), QStringLiteral("ZuvValue %1(").arg(unique));
                body.replace(QStringLiteral("&%1)").arg(name), QStringLiteral("&%1)").arg(unique));
                blocks.replace(QStringLiteral("&%1)").arg(name), QStringLiteral("&%1)").arg(unique));
            }
            blockText += constants.hoist(blocks);
            functions += QStringLiteral("ZuvValue r%1(ZuvRuntime&%2)\n{\n%3%4}\n\n")
                             .arg(k)
                             .arg(routines[k].usesContext ? QStringLiteral(" rt") : QString())
                             .arg(routines[k].usesContext ? QStringLiteral("    PdvNativeContext& c = pdvContextOf(rt);\n") : QString())
                             .arg(constants.hoist(body));
        }
        // The unit's keys, each with its routine.
        QString inserts;
        for (size_t i = 0; i < keys.size(); ++i) {
            const size_t k = static_cast<size_t>(routineOf[i]);
            if (k >= from && k < to)
                inserts += QStringLiteral("    map.insert(%1, &r%2);\n").arg(cppText(keys[i].text)).arg(k);
        }
        functions += QStringLiteral("void addExpressions%1(PdvExpressionMap& map)\n{\n%2}\n\n").arg(u).arg(inserts);
        text += constants.text() + QStringLiteral("\n") + blockText + QStringLiteral("} // namespace\n\n") + functions + QStringLiteral("} // namespace zuv::pdv_generated\n");
        out.units[static_cast<size_t>(u)] = text;
    }
    // The table: every unit adds its keys.
    QString table = header() + QStringLiteral("namespace zuv::pdv_generated {\n\n");
    for (int u = 0; u < units; ++u)
        table += QStringLiteral("void addExpressions%1(PdvExpressionMap& map);\n").arg(u);
    table += QStringLiteral(
        "\n} // namespace zuv::pdv_generated\n\n"
        "namespace zuv {\n\n"
        "std::shared_ptr<const PdvExpressionMap> pdvGeneratedExpressions()\n"
        "{\n"
        "    static const std::shared_ptr<const PdvExpressionMap> map = [] {\n"
        "        auto made = std::make_shared<PdvExpressionMap>();\n");
    table += QStringLiteral("        made->reserve(%1);\n").arg(keys.size());
    for (int u = 0; u < units; ++u)
        table += QStringLiteral("        pdv_generated::addExpressions%1(*made);\n").arg(u);
    table += QStringLiteral(
        "        return std::shared_ptr<const PdvExpressionMap>(std::move(made));\n"
        "    }();\n"
        "    return map;\n"
        "}\n\n");
    table += QStringLiteral("int pdvGeneratedExpressionCount()\n{\n    return %1;\n}\n\n").arg(keys.size());
    table += QStringLiteral("int pdvGeneratedRoutineCount()\n{\n    return %1;\n}\n\n} // namespace zuv\n").arg(routines.size());
    out.table = table;
    return out;
}

} // namespace zuv
