// The general forms, out of the common cases' way: operators on any two values, expression texts
// and their trees, the destinations of assignments and references, fields, kept constant calls and
// a call's resolution, IIF, TYPE and calls of many arguments, and the node kinds other than the five
// every expression is made of.

#include "legacy/interpreter/zuv_runtime.h"

#include "legacy/interpreter/zuv_evaluator_parts.h"
#include "legacy/interpreter/zuv_helpers.h"

namespace zuv {

namespace {

// Builds a throwaway node only to borrow opText, so the operator in the message is spelled as the
// node itself would give it. Callers rely on it not returning: binary goes on to read both
// operands as text or date.
[[noreturn]] void operandTypeFailure(ZuvOp op)
{
    ZuvNode n;
    n.op = op;
    throw ZuvTypeFailure(QStringLiteral("Neispravan tip operanda za ") + n.opText());
}

QString opTextOf(ZuvOp op)
{
    ZuvNode n;
    n.op = op;
    return n.opText();
}

// Orders by UTF-16 code unit, with no locale and no case folding, so 'Z' (90) comes before 'a'
// (97). When one text is the start of the other, the shorter is less: 'AB' against 'ABC' gives -1.
int compareTexts(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return a[i].unicode() < b[i].unicode() ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Turns a three-way result into the answer of one relation: with c = 0, Lt is false and Le is
// true. Ge is the default, so only the four ordering operators may be passed.
bool compareResult(ZuvOp op, int c)
{
    switch (op) {
    case ZuvOp::Lt: return c < 0;
    case ZuvOp::Gt: return c > 0;
    case ZuvOp::Le: return c <= 0;
    default: return c >= 0;
    }
}

} // namespace

// ---------------------------------------------------------------- binary operators

ZuvValue ZuvRuntime::binary(const QString& op, const ZuvValue& left, const ZuvValue& right)
{
    // Built once, on the first call. "!=" and "<>" both lead to Ne; a text that is not in the
    // table throws instead of falling back to some operator.
    static const QHash<QString, ZuvOp> ops = {
        {QStringLiteral("$"), ZuvOp::Contains}, {QStringLiteral("+"), ZuvOp::Add},  {QStringLiteral("-"), ZuvOp::Sub},
        {QStringLiteral("*"), ZuvOp::Mul},      {QStringLiteral("/"), ZuvOp::Div},  {QStringLiteral("%"), ZuvOp::Mod},
        {QStringLiteral("="), ZuvOp::Eq},       {QStringLiteral("=="), ZuvOp::ExactEq}, {QStringLiteral("!="), ZuvOp::Ne},
        {QStringLiteral("<>"), ZuvOp::Ne},      {QStringLiteral("<"), ZuvOp::Lt},   {QStringLiteral(">"), ZuvOp::Gt},
        {QStringLiteral("<="), ZuvOp::Le},      {QStringLiteral(">="), ZuvOp::Ge},
    };
    auto it = ops.find(op);
    if (it == ops.end())
        throw ZuvError(QStringLiteral("Nepodržan operator ") + op);
    return binary(it.value(), left, right);
}

// Works in two passes. The first switch settles the pairs whose types decide the meaning; an Add
// or Sub that matches none of them breaks out to the second, where both operands are converted to
// numbers.
ZuvValue ZuvRuntime::binary(ZuvOp op, const ZuvValue& l, const ZuvValue& r)
{
    switch (op) {
    case ZuvOp::Contains:
        if (!l.isText() || !r.isText())
            operandTypeFailure(op);
        return ZuvValue(zuvTextIndex(r.text(), l.text()) >= 0);
    case ZuvOp::Add:
    case ZuvOp::Sub:
        if (l.isNumber() && r.isNumber())
            return op == ZuvOp::Add ? ZuvValue(l.number() + r.number()) : ZuvValue(l.number() - r.number());
        if (l.isText() && r.isText()) {
            if (op == ZuvOp::Add)
                return ZuvValue(joinTexts(l.text(), r.text()));
            const QString& left = l.text();
            qsizetype end = left.size();
            // Subtracting texts moves the trailing spaces of the left one to the end of the
            // result, so the total length is the sum of both: 'AB  ' - 'CD' gives 'ABCD  ', six
            // characters.
            while (end > 0 && left[end - 1].isSpace())
                --end;
            return ZuvValue(left.left(end) + r.text() + QString(left.size() - end, QLatin1Char(' ')));
        }
        // Only a date on the left shifts by days. A number plus a date does not match here and
        // goes on to the numeric conversion below.
        if (l.isDate() && r.isNumber()) {
            const std::int64_t days = zuvInteger(r);
            return ZuvValue(l.date().addDays(op == ZuvOp::Add ? days : -days));
        }
        if (op == ZuvOp::Sub && l.isDate() && r.isDate())
            return ZuvValue(static_cast<long long>(l.julianDay() - r.julianDay()));
        // Mixed operands have not failed yet: they get their chance, or their error message, from
        // zuvNumber in the second switch.
        break;
    case ZuvOp::Eq:
        return ZuvValue(zuvLooselyEqual(l, r));
    case ZuvOp::ExactEq:
        return ZuvValue(l == r);
    case ZuvOp::Ne:
        // Ne is the opposite of the strict ExactEq, not of the loose Eq.
        return ZuvValue(!(l == r));
    case ZuvOp::Lt:
    case ZuvOp::Gt:
    case ZuvOp::Le:
    case ZuvOp::Ge:
        // An empty date has no day to compare, so it is placed before every real date, and two
        // empty ones are equal. Empty against a real date gives c = -1, so < is true; two empty
        // ones give 0, so <= and >= are true.
        if (l.isDateOrEmpty() && r.isDateOrEmpty() && (l.isEmptyDate() || r.isEmptyDate())) {
            const int c = l.isEmptyDate() ? (r.isEmptyDate() ? 0 : -1) : 1;
            return ZuvValue(compareResult(op, c));
        }
        // From here the type of the left operand picks the comparison: a text demands a text on
        // the right, a date demands a date, and everything else is compared as numbers.
        if (l.isText()) {
            if (!r.isText())
                operandTypeFailure(op);
            return ZuvValue(compareResult(op, compareTexts(l.text(), r.text())));
        }
        if (!l.isDate())
            {
            const ZuvNumber a = zuvNumber(l);
            return ZuvValue(compareResult(op, a.compareTo(zuvNumber(r))));
        }
        if (!r.isDate())
            operandTypeFailure(op);
        return ZuvValue(compareResult(op, l.julianDay() < r.julianDay() ? -1 : (l.julianDay() > r.julianDay() ? 1 : 0)));
    default:
        break;
    }
    // Mul, Div and Mod come here directly, Add and Sub only when no typed pair matched. The
    // comparisons and Contains have already returned or thrown.
    switch (op) {
    case ZuvOp::Add:
    case ZuvOp::Sub:
    case ZuvOp::Mul:
    case ZuvOp::Div:
    case ZuvOp::Mod: {
        // The left operand is checked first: its message names it.
        const ZuvNumber a = zuvNumber(l);
        const ZuvNumber b = zuvNumber(r);
        switch (op) {
        case ZuvOp::Add: return ZuvValue(a + b);
        case ZuvOp::Sub: return ZuvValue(a - b);
        case ZuvOp::Mul: return ZuvValue(a * b);
        case ZuvOp::Div: return ZuvValue(a / b);
        default: return ZuvValue(a % b);
        }
    }
    default:
        break;
    }
    throw ZuvError(QStringLiteral("Nepodržan operator ") + opTextOf(op));
}

// ---------------------------------------------------------------- expressions

ZuvNodePtr ZuvRuntime::parsedExpression(const QString& text)
{
    // A statement's text given again (DBF_ADDREC in a loop) is the very string held here: a text
    // that shares the buffer of the one kept is that text, which nothing can change in place.
    if (text.constData() == m_lastExpressionText.constData() && text.size() == m_lastExpressionText.size()
        && m_lastExpression)
        return m_lastExpression;
    ZuvNodePtr node = cachedParse(text);
    // Keeping the text also keeps its buffer alive, so its address cannot be given to another text
    // while it is compared by pointer above.
    m_lastExpressionText = text;
    m_lastExpression = node;
    return node;
}

// Finds the tree by the value of its text, parsing on a miss. A text whose parse throws is not
// stored, so it is parsed again, and throws again, the next time.
ZuvNodePtr ZuvRuntime::cachedParse(const QString& text)
{
    auto cached = m_expressionCache.constFind(text);
    if (cached != m_expressionCache.constEnd())
        return cached.value(); // keeps the tree alive should the cache drop it meanwhile
    ZuvNodePtr node = ZuvParser(text).parse();
    m_expressionCache.insert(text, node);
    m_expressionOrder.push_back(text);
    // Texts leave in the order they were first parsed; a hit does not renew them. With 4096 held,
    // one more new text drops the oldest. The cache and the order list must change together, since
    // a text is queued once for each time it is inserted.
    while (m_expressionOrder.size() > 4096) {
        m_expressionCache.remove(m_expressionOrder.front());
        m_expressionOrder.pop_front();
    }
    return node;
}

ZuvValue ZuvRuntime::expression(const QString& text)
{
    return expressionWith(text, compiledRoutine(text));
}

// Evaluates a list such as {{'A', 1}, {'B', x}} without building its arrays. On success values[k]
// belongs to pair k, whose name is the literal in the returned tree. A null result comes before
// anything is evaluated, so the caller can still evaluate the text in the ordinary way without
// repeating side effects.
ZuvNodePtr ZuvRuntime::literalPairs(const QString& text, std::vector<ZuvValue>& values)
{
    values.clear();
    // A text that has a compiled form is declined before it is parsed. The lookup uses the trimmed
    // text, so surrounding spaces do not hide a match.
    if (compiledExpressions && !compiledExpressions->isEmpty() && compiledExpressions->contains(text.trimmed()))
        return nullptr;
    ZuvNodePtr node = parsedExpression(text);
    if (node->kind != ZuvNodeKind::Array || node->children.empty())
        return nullptr;
    // Whether the list is all {literal, value} pairs is noted on the tree, which does not change
    // once parsed, the first time it is given: 1 it is, 2 it is not.
    if (node->shape == 0) [[unlikely]] {
        // Starts from "it is" and one unfit pair turns it to 2. A first element that is a name or
        // a call makes the list unfit, because only a literal can be skipped without evaluating
        // it.
        node->shape = 1;
        for (const ZuvNodePtr& pair : node->children) {
            if (pair->kind != ZuvNodeKind::Array || pair->children.size() != 2 || pair->children[0]->kind != ZuvNodeKind::Lit)
                node->shape = 2;
        }
    }
    if (node->shape != 1)
        return nullptr;
    const ZuvArenaScope arena(&m_arena);
    // A statement of a running program goes on with the checks it has, as long as they still
    // stand (see budgetsHold): a loop of appends then checks its counts once per period, not at
    // every record.
    if (!budgetsHold())
        recheckBudgets();
    // Counted and evaluated in the order the arrays would be: the list, then each pair, its name
    // and its value.
    countExpression();
    values.reserve(node->children.size());
    for (const ZuvNodePtr& pair : node->children) {
        // These two counts stand for the pair and its literal, which are not evaluated here; the
        // value is left to eval. Two pairs make 1 + 2 * 2 = 5 counts in this method.
        countExpression();
        countExpression();
        values.push_back(eval(*pair->children[1]));
    }
    return node;
}

// Entry for a tree evaluated from outside: it opens the arena scope that eval, calling itself for
// subexpressions, does not open again here.
ZuvValue ZuvRuntime::evaluate(const ZuvNode& node)
{
    const ZuvArenaScope arena(&m_arena);
    return eval(node);
}

// Takes one of three ways: a variable, a single-subscript element under plain assignment, and a
// general one through Destination for the rest. Each returns the value stored, so an assignment
// can itself be used as a value.
ZuvValue ZuvRuntime::assign(const ZuvNode& n)
{
    const ZuvNode& left = *n.children[0];
    const ZuvNode& right = *n.children[1];
    if (left.kind == ZuvNodeKind::Var) {
        // Resolving a variable has no side effects, so the right side may go first.
        ZuvValue value = eval(right);
        if (n.op != ZuvOp::Assign) {
            // The slot is looked up after the right side has run, since that may declare
            // variables. A compound assignment needs an existing value: x += 2 with x = 5 stores
            // 7, and with no x it throws.
            ZuvValue* slot = varSlot(left);
            if (!slot)
                throw ZuvError::unknownName(QStringLiteral("Nepoznata promenljiva: ") + left.name);
            value = binary(n.op == ZuvOp::AddAssign ? ZuvOp::Add : ZuvOp::Sub, *slot, value);
            *slot = value;
            return value;
        }
        assignVar(left, value);
        noteDateVariable(left.name, value.isDateOrEmpty());
        return value;
    }
    // Several subscripts, and += or -= on an element, are left to the Destination way below.
    if (left.kind == ZuvNodeKind::Index && left.children.size() == 2 && n.op == ZuvOp::Assign) {
        if (ZuvValue stored; assignElementInPlace(n, &stored))
            return stored;
        // Holding the array in base fixes which one is written: if the right side gives the
        // variable another array, the store still goes to the one found first.
        ZuvValue base = eval(*left.children[0]);
        // Subscripts count from 1: 1 becomes 0, and 0 becomes -1 and is refused. This check comes
        // before the right side runs, so a bad subscript fails without its side effects.
        const std::int64_t i = wholeIndex(eval(*left.children[1])) - 1;
        if (!base.isArray() || i < 0 || i >= static_cast<std::int64_t>(base.array()->items.size()))
            throw ZuvError::argument(QStringLiteral("Indeks niza van opsega"));
        ZuvValue value = eval(right);
        // The right side may have shrunk the array meanwhile.
        if (i >= static_cast<std::int64_t>(base.array()->items.size()))
            throw ZuvError::argument(QStringLiteral("Indeks niza van opsega"));
        base.array()->items[static_cast<size_t>(i)] = value;
        return value;
    }
    // The destination is resolved once, before the right side, so a[f()] += 1 calls f a single
    // time.
    Destination d = destination(left);
    ZuvValue value = eval(right);
    // The old value is read only after the right side has run, so it includes any change made
    // there.
    if (n.op != ZuvOp::Assign)
        value = binary(n.op == ZuvOp::AddAssign ? ZuvOp::Add : ZuvOp::Sub, destinationGet(d), value);
    destinationSet(d, value);
    return value;
}

// Works out where a value lives without reading or writing it; destinationGet and destinationSet
// do that later, possibly many times. Subscripts, objects and macro texts are evaluated here and
// not again.
ZuvRuntime::Destination ZuvRuntime::destination(const ZuvNode& n)
{
    Destination d;
    switch (n.kind) {
    case ZuvNodeKind::Unary:
        if (n.op == ZuvOp::Macro) {
            const ZuvValue text = eval(*n.children[0]);
            if (!text.isText())
                throw ZuvError::argument(QStringLiteral("Makro odredište mora biti tekst"));
            ZuvNodePtr parsed = ZuvParser(text.text()).parse();
            Destination inner = destination(*parsed);
            inner.keep = parsed;
            return inner;
        }
        break;
    case ZuvNodeKind::Var:
        d.kind = Destination::Kind::Var;
        // Points at the node instead of copying the name, so the tree must live as long as the
        // destination uses it.
        d.var = &n;
        return d;
    case ZuvNodeKind::Property: {
        const ZuvValue object = eval(*n.children[0]);
        if (!object.isObject() || !object.object())
            throw ZuvError(QStringLiteral("Nepodporovan objekat"));
        d.kind = Destination::Kind::Property;
        d.object = object.object();
        d.name = n.name;
        return d;
    }
    case ZuvNodeKind::Index: {
        ZuvValue current = eval(*n.children[0]);
        if (n.children.size() < 2)
            throw ZuvError(QStringLiteral("Nedostaje indeks"));
        // Every subscript but the last steps into an inner array. For m[2, 3] the first pass moves
        // current to the second row, and the second pass returns that row with index 2.
        for (size_t k = 1; k < n.children.size(); ++k) {
            const std::int64_t index = zuvInteger(ZuvValue(zuvNumber(eval(*n.children[k]))));
            const std::int64_t i = index - 1;
            if (!current.isArray() || i < 0 || i >= static_cast<std::int64_t>(current.array()->items.size()))
                throw ZuvError::argument(QStringLiteral("Indeks niza van opsega"));
            if (k + 1 == n.children.size()) {
                d.kind = Destination::Kind::Index;
                d.array = current.array();
                d.index = static_cast<size_t>(i);
                return d;
            }
            // The element is copied out first: assigning it straight to current could release the
            // outer array while its own element is still being read.
            ZuvValue next = current.array()->items[static_cast<size_t>(i)];
            current = std::move(next);
        }
        break;
    }
    default:
        break;
    }
    // Reached by what has no place to store into, such as a literal, a call or a unary operator
    // other than a macro.
    throw ZuvError(QStringLiteral("Dodela zahteva promenljivu, svojstvo ili niz"));
}

// A variable is looked up at each read, so an unknown name fails here and not in destination. The
// subscript is checked again because the array may have shrunk since it was resolved.
ZuvValue ZuvRuntime::destinationGet(Destination& d)
{
    switch (d.kind) {
    case Destination::Kind::Var:
        if (ZuvValue* slot = varSlot(*d.var))
            return *slot;
        throw ZuvError::unknownName(QStringLiteral("Nepoznata promenljiva: ") + d.var->name);
    case Destination::Kind::Property:
        return d.object->getProperty(d.name);
    case Destination::Kind::Index:
        if (d.index >= d.array->items.size())
            throw ZuvError::argument(QStringLiteral("Indeks niza van opsega"));
        return d.array->items[d.index];
    }
    return {};
}

void ZuvRuntime::destinationSet(Destination& d, const ZuvValue& value)
{
    switch (d.kind) {
    case Destination::Kind::Var:
        assignVar(*d.var, value);
        return;
    case Destination::Kind::Property:
        d.object->setProperty(d.name, value);
        return;
    case Destination::Kind::Index:
        // The right side may have shrunk the array meanwhile.
        if (d.index >= d.array->items.size())
            throw ZuvError::argument(QStringLiteral("Indeks niza van opsega"));
        d.array->items[d.index] = value;
        return;
    }
}

ZuvValue ZuvRuntime::evalField(const ZuvNode& n, const ZuvValue& alias)
{
    // Loaders still pending must get their turn before area looks the alias up, so this order
    // matters.
    if (!m_areaLoaders.empty())
        ensureArea(alias);
    const ZuvArea& named = area(alias);
    // A waiting value takes precedence over the field of the current record; only when neither
    // exists is the field reported missing.
    ZuvValue waiting;
    if (named.readWaitingField(n.name, waiting))
        return waiting;
    if (const ZuvValue* v = named.currentField(n.name))
        return *v;
    throw ZuvError(QStringLiteral("Nedostaje polje ") + zuvDisplayText(alias) + QStringLiteral("->") + n.name);
}

// Returns the kept result while the function table is unchanged and constantStands agrees;
// otherwise it makes the call as usual and lets noteConstant decide about keeping it.
ZuvValue ZuvRuntime::evalConstantCall(const ZuvNode& n)
{
    if (n.constantState > 1 && n.cacheVersion == m_functionsVersion && constantStands(n))
        return n.constant;
    // Its arguments are literals and calls: evaluated as eval counts them.
    const size_t count = n.children.size();
    // Room for eight arguments, with no check here: a call with more must go through evalCallForm.
    ZuvValue values[8];
    for (size_t i = 0; i < count; ++i)
        values[i] = eval(*n.children[i]);
    ZuvValue result = invokeCall(n, ZuvArgs::owned(values, count));
    // State 1 is the mark of a candidate set by resolveCall. noteConstant replaces it with 0 (not
    // kept) or with 2 or more (kept), so the question is not asked at each call.
    if (n.constantState == 1)
        noteConstant(n, result);
    return result;
}

void ZuvRuntime::noteConstant(const ZuvNode& n, const ZuvValue& value)
{
    // Asked once after each resolution: an argument call that is not constant now will not become
    // one before the function table changes. Only plain values are kept (a caller may change an
    // array or a record it was given), and only short texts: a long one is not held by the program
    // for the rare times it is made.
    n.constantState = 0;
    // The version is compared because the call just made may itself have changed the function
    // table; its result then belongs to a resolution that no longer holds.
    if (n.cacheVersion != m_functionsVersion || !(value.isText() || value.isNumber() || value.isLogical())
        || (value.isText() && value.text().size() > kMaxKeptConstantText))
        return;
    int calls = 0;
    std::uint64_t counts = 0;
    for (const ZuvNodePtr& child : n.children) {
        if (child->kind == ZuvNodeKind::Lit) {
            counts += 1;
        } else if (child->constantState > 1 && child->cacheVersion == m_functionsVersion) {
            // Tracks the deepest chain of kept calls among the arguments. State minus 1 is the
            // depth of the child, counting itself.
            calls = std::max<int>(calls, child->constantState - 1);
            // Adds up what evaluating the arguments would have counted, leaving out this call
            // itself. If G(1, 2) holds 2, then F('A', G(1, 2)) holds 1 + (1 + 2) = 4.
            counts += 1 + child->constantCounts;
        } else {
            return;
        }
    }
    if (calls + 1 > 16 || counts > 1024)
        return;
    n.constant = value;
    // A call over literals alone has calls = 0 and gets state 2; a call over that one gets 3. The
    // limit above keeps the state at 17 or less, so it fits the byte.
    n.constantState = static_cast<std::uint8_t>(calls + 2);
    n.constantCounts = static_cast<std::uint32_t>(counts);
}

// Fills the node's cache from the function table. It may run again on the same node after the
// table changes, so everything derived from the earlier function is set anew, the kept constant
// included.
void ZuvRuntime::resolveCall(const ZuvNode& n)
{
    const std::shared_ptr<ZuvFunction>* fn = lookupFunction(n.name);
    if (!fn)
        throw ZuvError(QStringLiteral("Nepodržana funkcija: ") + n.name);
    // target gives a pointer only when the stored callable is a plain function of exactly this
    // type; for anything else it is null and procedureOf is asked instead.
    const ZuvPlainFunction* plain = (*fn)->target<ZuvPlainFunction>();
    n.cacheVersion = m_functionsVersion;
    n.cacheSlot = const_cast<std::shared_ptr<ZuvFunction>*>(fn);
    // Stored under a generic function pointer type, so it must be cast back to ZuvPlainFunction
    // before it is called.
    n.cacheDirect = plain && *plain ? reinterpret_cast<void (*)()>(*plain) : nullptr;
    n.constantState = 0;
    n.constant = ZuvValue();
    n.borrowable = 0;
    n.cacheProcedure = n.cacheDirect ? nullptr : procedureOf(**fn);
    n.callShape = ZuvCallShape::Plain;
    if (n.cacheDirect && n.children.size() == 1 && n.callForm == ZuvCallForm::Plain) {
        const ZuvNode& argument = *n.children[0];
        // Shapes are chosen by the function found, not by the name in the text, so a name bound to
        // another function does not get the shortcut.
        if (*plain == m_lengthFunction && argument.kind == ZuvNodeKind::Var)
            n.callShape = ZuvCallShape::LengthOfName;
        else if ((*plain == m_trimFunctions[0] || *plain == m_trimFunctions[1]) && argument.kind == ZuvNodeKind::Call
                 && argument.callForm == ZuvCallForm::Plain && argument.children.size() <= 8)
            n.callShape = ZuvCallShape::TrimmedNumber;
    } else if (n.cacheDirect && n.children.size() == 2 && n.callForm == ZuvCallForm::Plain
               && n.children[0]->kind == ZuvNodeKind::Var) {
        if (*plain == m_textPartFunctions[0])
            n.callShape = ZuvCallShape::LeftOfName;
        else if (*plain == m_textPartFunctions[1])
            n.callShape = ZuvCallShape::RightOfName;
    }
    if (n.cacheDirect && std::find(m_constantFunctions.begin(), m_constantFunctions.end(), *plain) != m_constantFunctions.end()) {
        // Being a candidate needs only literals or plain calls as arguments: LEFT('abc', 2) is
        // one, LEFT(c, 2) is not. Whether the nested calls are constant themselves is left to
        // noteConstant.
        n.constantState = std::all_of(n.children.begin(), n.children.end(), [](const ZuvNodePtr& child) {
            return child->kind == ZuvNodeKind::Lit || (child->kind == ZuvNodeKind::Call && child->callForm == ZuvCallForm::Plain);
        });
        // Argument i may be lent when no argument after it can change a variable (LEFT(c, LEN(c) - 3)).
        if (n.callForm == ZuvCallForm::Plain && n.children.size() <= 8) {
            // Goes from the last argument back, setting its bit first and stopping after one that
            // may change something. With LEN(c) already resolved, LEFT(c, LEN(c) - 3) gets bits 1
            // and 0, that is 3; with a call of an unknown effect in second place only bit 1 is
            // set, and c is not lent.
            for (size_t i = n.children.size(); i-- > 0;) {
                n.borrowable |= static_cast<std::uint8_t>(1u << i);
                if (!changesNothing(*n.children[i]))
                    break;
            }
        }
    }
}

// Answers true only for what is known to be harmless; any kind not listed counts as changing
// something. A false answer costs a copy, a wrong true one would leave a lent value pointing at a
// changed variable.
bool ZuvRuntime::changesNothing(const ZuvNode& n) const
{
    switch (n.kind) {
    case ZuvNodeKind::Lit:
    case ZuvNodeKind::Var:
        return true;
    case ZuvNodeKind::Binary:
        if (!valueOperation(n.op))
            return false;
        break;
    case ZuvNodeKind::Call:
        // The built-in LEN of a name, resolved at these functions (so evaluated at them it runs that
        // very handler, which calls nothing else).
        return n.cacheVersion == m_functionsVersion && n.callShape == ZuvCallShape::LengthOfName;
    default:
        return false;
    }
    // Only an operator reaches this line, and it is harmless when all its operands are.
    return std::all_of(n.children.begin(), n.children.end(), [this](const ZuvNodePtr& child) { return changesNothing(*child); });
}

ZuvValue ZuvRuntime::evalOther(const ZuvNode& n)
{
    switch (n.kind) {
    case ZuvNodeKind::Lit:
    case ZuvNodeKind::Var:
    case ZuvNodeKind::Binary:
    case ZuvNodeKind::Call:
    case ZuvNodeKind::Index:
        break;
    case ZuvNodeKind::Array: {
        // The elements go straight into the array's own list; it joins the arena once they are
        // all there, after the arrays made for them, as zuvNewArray would have it.
        ZuvArray array = std::make_shared<ZuvArrayData>();
        array->items.reserve(n.children.size());
        for (const ZuvNodePtr& child : n.children)
            array->items.push_back(eval(*child));
        zuvJoinArena(array);
        return ZuvValue(std::move(array));
    }
    // Yields the value of the last expression; an empty sequence yields nil.
    case ZuvNodeKind::Sequence: {
        ZuvValue last;
        for (const ZuvNodePtr& child : n.children)
            last = eval(*child);
        return last;
    }
    case ZuvNodeKind::Block: {
        auto block = std::make_shared<ZuvBlock>();
        block->params = n.params;
        block->body = n.children;
        // The block shares the frames in place now, not copies of their variables: it sees later
        // changes to them and keeps them alive after the routine that made them returns.
        // enterBlock puts the parameter frame on top of these.
        block->frames = m_context.frames();
        return ZuvValue(std::shared_ptr<ZuvBlock>(std::move(block)));
    }
    case ZuvNodeKind::Field: {
        const ZuvNode& aliasNode = *n.children[0];
        // A bare name before the arrow is the alias itself, not a variable to read; any other form
        // is evaluated to get the alias.
        if (aliasNode.kind == ZuvNodeKind::Var)
            return evalField(n, ZuvValue(aliasNode.name));
        return evalField(n, eval(aliasNode));
    }
    case ZuvNodeKind::Property: {
        const ZuvValue object = eval(*n.children[0]);
        if (!object.isObject() || !object.object())
            throw ZuvError(QStringLiteral("Nepodržan objekat"));
        return object.object()->getProperty(n.name);
    }
    case ZuvNodeKind::Method: {
        const ZuvValue object = eval(*n.children[0]);
        if (!object.isObject() || !object.object())
            throw ZuvError(QStringLiteral("Nepodržan objekat"));
        ZuvList args;
        // Child 0 is the object, so the arguments start at 1. The object is checked before any of
        // them is evaluated.
        for (size_t i = 1; i < n.children.size(); ++i)
            args.push_back(eval(*n.children[i]));
        return object.object()->call(n.name, args);
    }
    case ZuvNodeKind::Unary: {
        const ZuvNode& operand = *n.children[0];
        switch (n.op) {
        case ZuvOp::Ref: {
            // The place is resolved once and shared by getter and setter, so a reference to a[i]
            // stays on that element when i changes later. Both lambdas also hold this, so the
            // reference must not be used after the runtime is gone.
            auto d = std::make_shared<Destination>(destination(operand));
            auto ref = std::make_shared<ZuvReference>();
            ref->getter = [this, d] { return destinationGet(*d); };
            ref->setter = [this, d](const ZuvValue& v) {
                destinationSet(*d, v);
                return v;
            };
            if (operand.kind == ZuvNodeKind::Var && dateVariables.contains(operand.name))
                ref->typeHint = QStringLiteral("date");
            if (d->kind == Destination::Kind::Var && !d->keep) {
                // The reference may outlive this tree's use; keep the name's node alive with it.
                auto var = std::make_shared<ZuvNode>();
                var->kind = ZuvNodeKind::Var;
                var->name = operand.name;
                d->keep = var;
                d->var = var.get();
            }
            return ZuvValue(std::shared_ptr<ZuvReference>(std::move(ref)));
        }
        case ZuvOp::Macro: {
            // Here the macro applies to the alias: its expression is evaluated even when it is a
            // bare name, so &cArea->IME reads IME in the area that cArea names.
            if (operand.kind == ZuvNodeKind::Field)
                return evalField(operand, eval(*operand.children[0]));
            const ZuvValue text = eval(operand);
            if (!text.isText())
                throw ZuvError::argument(QStringLiteral("Makro mora biti tekst"));
            // The level is held while the text runs, so macros within macros add up as nested
            // calls do.
            const CallLevel level(*this);
            return expression(text.text());
        }
        case ZuvOp::Neg:
            return ZuvValue(-zuvNumber(eval(operand)));
        case ZuvOp::Plus:
            return ZuvValue(zuvNumber(eval(operand)));
        default:
            // Any unary operator not named above is taken as logical negation.
            return ZuvValue(!evalTruth(operand));
        }
    }
    case ZuvNodeKind::Increment: {
        const ZuvNode& target = *n.children[0];
        // Resolved once for both the read and the write, so a[f()]++ calls f a single time. With x
        // = 5, x++ yields 5 and ++x yields 6, and x is 6 after either.
        Destination d = destination(target);
        const ZuvNumber old = zuvNumber(target.kind == ZuvNodeKind::Var ? evalVar(target) : destinationGet(d));
        const ZuvNumber updated = n.op == ZuvOp::Inc ? old + ZuvNumber::fromInt(1) : old - ZuvNumber::fromInt(1);
        destinationSet(d, ZuvValue(updated));
        return ZuvValue(n.postfix ? old : updated);
    }
    }
    // The five kinds at the top also end here: this method does not evaluate them.
    throw ZuvError(QStringLiteral("Nepodržan AST: ") + n.kindName());
}

// IIF and TYPE, which the evaluator works out itself, and calls of more than eight arguments.
ZuvValue ZuvRuntime::evalCallForm(const ZuvNode& n)
{
    const size_t count = n.children.size();
    if (n.callForm == ZuvCallForm::If) {
        if (count != 3)
            throw ZuvError::argument(QStringLiteral("IF očekuje 3 argumenta"));
        // Only the chosen branch is evaluated, so IIF(x == 0, 0, 1 / x) does not divide when x is
        // 0.
        return evalTruth(*n.children[0]) ? eval(*n.children[1]) : eval(*n.children[2]);
    }
    if (n.callForm == ZuvCallForm::Type && count == 1) {
        const ZuvValue text = eval(*n.children[0]);
        if (!text.isText())
            throw ZuvTypeFailure(QStringLiteral("TYPE: očekivan tekst"));
        try {
            return ZuvValue(zuvType(expression(text.text())));
        } catch (const ZuvCancelled&) {
            // Handlers are tried in order, so a cancellation leaves here before the next one can
            // examine it as an ordinary error.
            throw;
        } catch (const ZuvError& e) {
            // Only an unknown name without a place becomes the answer "U"; one that already
            // carries a place, and every other error, goes on to the caller.
            if (e.kind() == ZuvError::Kind::UnknownName && !e.hasPlace())
                return ZuvValue(QStringLiteral("U"));
            throw;
        }
    }
    // Many arguments, or TYPE called by its name: evaluated into a list, counted as eval counts.
    ZuvList large(count);
    for (size_t i = 0; i < count; ++i)
        large[i] = eval(*n.children[i]);
    // The arguments point into large, which therefore has its full size from the start and lives
    // until the call has returned.
    return invokeCall(n, ZuvArgs::owned(large.data(), count));
}

} // namespace zuv
