#include "legacy/interpreter/zuv_runtime.h"

#include "legacy/interpreter/zuv_evaluator_parts.h"

// Joining texts: a chain of additions written once into one buffer, and appends to a variable's text.

namespace zuv {

namespace {

// appendText of parts whose sizes add up to `added`: a chain counts them as it collects them.
[[gnu::noinline]] void appendSized(QString& text, const QString* const* parts, size_t count, qsizetype added,
                                   bool growing)
{
    const qsizetype old = text.size();
    const qsizetype total = old + added;
    if (total == old) {
        // Nothing to copy: appended as before, so an empty part still makes a null text empty.
        for (size_t i = 0; i < count; ++i)
            text.append(*parts[i]);
        return;
    }
    QChar* out;
    if (!growing && (!text.isDetached() || total > text.capacity())) {
        // A value that does not fit a buffer of its own: written once into a new one of exactly its
        // length (growing the old one copies it as well, which only pays for a text that goes on
        // growing). A part sharing the old buffer holds a reference of its own.
        QString joined = zuvUnwrittenText(total, total);
        out = reinterpret_cast<QChar*>(joined.data_ptr().data());
        std::copy_n(text.constData(), old, out);
        out += old;
        // The old buffer back on the shelf inline: a chain's first text is let go at nearly every join.
        zuvReplaceTextInline(text, std::move(joined));
    } else {
        if (total > text.capacity()) {
            // A long text is grown fourfold: each growth copies it into pages the process touches
            // for the first time, and a text this long is mostly an export that goes on growing.
            // A huge one doubles again, so that its room never runs far past what it holds.
            constexpr qsizetype kLong = qsizetype(1) << 16;
            constexpr qsizetype kHuge = qsizetype(1) << 24;
            text.reserve(growing ? std::max(total, old * (old >= kLong && old < kHuge ? 4 : 2)) : total);
        }
        QString::DataPointer& d = text.data_ptr();
        if (text.isDetached() && d.freeSpaceAtEnd() >= total - old) {
            // The size set and the terminating zero written here, as QString::resize would, without
            // its call: every buffer has room for the zero past its capacity.
            d.size = total;
            d.data()[total] = u'\0';
        } else {
            text.resize(total);
        }
        out = reinterpret_cast<QChar*>(text.data_ptr().data()) + old;
    }
    for (size_t i = 0; i < count; ++i) {
        const qsizetype size = parts[i]->size();
        copyUnits(out, parts[i]->constData(), size);
        out += size;
    }
}

} // namespace

void appendText(QString& text, const QString* const* parts, size_t count, bool growing)
{
    qsizetype added = 0;
    for (size_t i = 0; i < count; ++i)
        added += parts[i]->size();
    appendSized(text, parts, count, added, growing);
}

void appendText(QString& text, const QString& part, bool growing)
{
    const QString* parts[] = {&part};
    appendSized(text, parts, 1, part.size(), growing);
}

namespace {

// first + parts as a new text, as appendText makes it from a copy of `first` that shares its buffer.
[[gnu::always_inline]] inline QString joinedText(const QString& first, const QString* const* parts, size_t count,
                                                qsizetype added)
{
    const qsizetype total = first.size() + added;
    if (total == 0) {
        QString text = first;
        appendSized(text, parts, count, added, false);
        return text;
    }
    QString joined = zuvUnwrittenText(total, total);
    QChar* out = reinterpret_cast<QChar*>(joined.data_ptr().data());
    copyUnits(out, first.constData(), first.size());
    out += first.size();
    for (size_t i = 0; i < count; ++i) {
        const qsizetype size = parts[i]->size();
        copyUnits(out, parts[i]->constData(), size);
        out += size;
    }
    return joined;
}

// A call still resolved to a constant function: the table cannot change before it runs, since
// nothing before it in the chain can change it.
[[gnu::always_inline]] inline bool quietCall(const ZuvNode& node, std::uint64_t functionsVersion)
{
    return node.kind == ZuvNodeKind::Call && node.callForm == ZuvCallForm::Plain && node.constantState != 0
           && node.cacheVersion == functionsVersion;
}

// quietParts of the operands after a chain's leaf while no table waits for its rows, the
// literals and names known by their forms.
[[gnu::always_inline]] inline bool quietOperands(const ZuvNode* const* operands, const ZuvChainForm* forms,
                                                 size_t parts, std::uint64_t functionsVersion)
{
    for (size_t i = 0; i < parts; ++i) {
        const ZuvChainForm form = forms[i];
        if (form != ZuvChainForm::TextLiteral && form != ZuvChainForm::OtherLiteral && form != ZuvChainForm::Name
            && !quietCall(*operands[i], functionsVersion))
            return false;
    }
    return true;
}

} // namespace

[[gnu::always_inline]] const ZuvNode* const* ZuvRuntime::chainOperands(const ZuvNode& value, size_t& parts)
{
    parts = value.chainParts;
    return value.chain.get();
}

// The texts of a chain, in order: the parts' own values, held here, and texts read where they lie
// (literals, and variables that nothing evaluated after them can change). A part's value is made
// in its place here, so its text is neither moved nor copied to be held.
struct ZuvRuntime::ChainTexts
{
    const QString* parts[kMaxChain];
    size_t count = 0;
    // The parts' units, added up as they are collected: no second pass over them to size the join.
    qsizetype added = 0;
    // Whether every part was found quiet (quietParts) with the function table of this version: a
    // part is then read where it lies as long as the table is still that one.
    bool quiet = false;
    std::uint64_t quietVersion = 0;
    size_t owned = 0;
    alignas(ZuvValue) unsigned char storage[kMaxChain * sizeof(ZuvValue)];

    ChainTexts() = default;
    ChainTexts(const ChainTexts&) = delete;
    ChainTexts& operator=(const ChainTexts&) = delete;
    ~ChainTexts()
    {
        // Only texts are held (see keep).
        for (size_t i = 0; i < owned; ++i)
            zuvReleaseTextInline(held()[i].mutableText());
    }
    ZuvValue* held() { return reinterpret_cast<ZuvValue*>(storage); }
    // Where the next part's value is made; keep() holds it when it is a text.
    ZuvValue* place() { return held() + owned; }
    void keep()
    {
        view(held()[owned].text());
        ++owned;
    }
    void take(QString&& text)
    {
        new (place()) ZuvValue(std::move(text));
        keep();
    }
    void view(const QString& text)
    {
        parts[count++] = &text;
        added += text.size();
    }
};

[[gnu::always_inline]] void ZuvRuntime::countExpressions(size_t count)
{
    const auto n = static_cast<std::int64_t>(count);
    if (expressionCount + n < expressionCheckAt()) {
        expressionCount += n;
        return;
    }
    for (std::int64_t i = 0; i < n; ++i)
        countExpression();
}

// The calls eval would send straight on to the plain call or to the trimmed number's own
// evaluation are counted and made here, without eval's frame (a chain's parts are mostly calls);
// the rest goes through eval, which counts it itself.
[[gnu::always_inline]] ZuvValue ZuvRuntime::evalChainOperand(const ZuvNode& node)
{
    if (node.kind == ZuvNodeKind::Call && node.callForm == ZuvCallForm::Plain && node.children.size() <= 8
        && node.constantState == 0) {
        if (node.callShape == ZuvCallShape::Plain) {
            countExpression();
            return evalPlainCall(node);
        }
        if (node.callShape == ZuvCallShape::TrimmedNumber) {
            countExpression();
            return evalTrimmedNumber(node);
        }
    }
    return eval(node);
}

// Inline in its two callers, the chain and the append: a call of its own cost as much as a part.
[[gnu::always_inline]] bool ZuvRuntime::addParts(const ZuvNode* const* operands, size_t parts, const ZuvValue& first,
                                                 ChainTexts& texts, ZuvValue& joined, const ZuvNode* target)
{
    // Texts are only collected while every value so far is text: adding texts can neither fail nor
    // change anything, so joining them once at the end is the same as joining them one by one.
    bool generic = !first.isText();
    if (generic)
        joined = first;
    // The parts from quietFrom on change no variable and no function (see quietParts), as long as
    // the function table is the one they were looked at with and no table waits for its rows: a
    // part before them is then read where it lies as the last part is.
    // Looked for only when a part could be read so (unknown until then).
    size_t quietFrom = 0;
    std::uint64_t quietVersion = 0;
    const auto quietAfter = [&](size_t i) {
        if (i + 1 == parts)
            return true;
        if (texts.quiet && texts.quietVersion == m_functionsVersion && m_areaLoaders.empty())
            return true;
        if (quietFrom == 0) {
            quietVersion = m_functionsVersion;
            quietFrom = parts;
            while (quietFrom > i + 1 && quietParts(operands + quietFrom - 1, 1))
                --quietFrom;
        }
        return i + 1 >= quietFrom && m_functionsVersion == quietVersion && m_areaLoaders.empty();
    };
    // The parts are a chain's operands after its leaf (both callers pass them so).
    const ZuvChainForm* const forms = zuvChainForms(operands - 1, parts) + 1;
    for (size_t i = 0; i < parts; ++i) {
        const ZuvNode& node = *operands[i];
        const ZuvChainForm form = forms[i];
        bool counted = false;
        bool evaluated = false; // a constant call counted above, evaluated below as evalCall would
        if (!generic) {
            // A literal is a constant of the tree, read where it lies.
            if (form == ZuvChainForm::TextLiteral) {
                countExpression();
                texts.view(node.literal.text());
                continue;
            }
            // A kept constant call's text (CHR(13)) is taken as eval would give it, without the
            // calls there; held, unless nothing after it can run code that lets the kept value go.
            if (form == ZuvChainForm::PlainCall && node.constantState > 1 && node.cacheVersion == m_functionsVersion
                && node.constant.isText()) {
                countExpression();
                if (constantStands(node)) {
                    if (quietAfter(i))
                        texts.view(node.constant.text());
                    else
                        texts.take(QString(node.constant.text()));
                    continue;
                }
                evaluated = true;
            }
            // So is a part that names a variable (no field of that name) when nothing evaluated
            // after it can change it, the last part always: it holds that text when the chain is
            // joined; not the variable being appended to, whose buffer is the one written.
            if (!evaluated && form == ZuvChainForm::Name && (i + 1 == parts || (plainVariables() && quietAfter(i)))) {
                countExpression();
                const ZuvValue* slot = unshadowedVarSlot(node);
                if (slot && slot->isText() && (!target || slot != varSlot(*target))) {
                    texts.view(slot->text());
                    continue;
                }
                counted = true;
            }
        }
        // evalVar and evalConstantCall: counted above, as eval would count them
        ZuvValue* const made = texts.place();
        if (evaluated)
            new (made) ZuvValue(evalConstantCall(node));
        else if (counted)
            new (made) ZuvValue(evalVar(node));
        else if (form == ZuvChainForm::PlainCall && node.constantState == 0 && node.callShape == ZuvCallShape::Plain) {
            // evalChainOperand, what its form tells already left out
            countExpression();
            new (made) ZuvValue(evalPlainCall(node));
        } else if (form == ZuvChainForm::PlainCall && node.constantState == 0
                   && node.callShape == ZuvCallShape::TrimmedNumber) {
            countExpression();
            new (made) ZuvValue(evalTrimmedNumber(node));
        } else if (form == ZuvChainForm::PlainCall && node.constantState == 0 && !generic
                   && (node.callShape == ZuvCallShape::LeftOfName || node.callShape == ZuvCallShape::RightOfName)
                   && textPartOfName(node, plainVariables() && quietAfter(i), target, made)) {
            // made as the call makes it, its units read in place where they may be
        } else {
            new (made) ZuvValue(eval(node));
        }
        if (!generic && made->isText()) {
            texts.keep();
            continue;
        }
        ZuvValue part(std::move(*made));
        made->~ZuvValue();
        if (!generic) {
            QString start = first.text();
            appendSized(start, texts.parts, texts.count, texts.added, true);
            joined = ZuvValue(std::move(start));
            generic = true;
        }
        if (joined.isNumber() && part.isNumber())
            joined = ZuvValue(joined.number() + part.number());
        else
            joined = binary(ZuvOp::Add, joined, part);
    }
    return !generic;
}

ZuvValue ZuvRuntime::evalAddChain(const ZuvNode& n)
{
    size_t parts;
    const ZuvNode* const* operands = chainOperands(n, parts);
    // eval counted the outermost addition; the inner ones are counted here, the leaf by eval (a
    // chain has two additions at least).
    countExpressions(parts - 1);
    const ZuvNode& leaf = *operands[0];
    ChainTexts texts;
    ZuvValue joined;
    // A literal text, or the text of a variable that no part can change, is read where it lies:
    // the chain is written once into a buffer of its own, without a copy of the first text held.
    const ZuvValue* lying = nullptr;
    bool counted = false;
    const ZuvChainForm* const forms = zuvChainForms(operands, parts);
    if (forms[0] == ZuvChainForm::TextLiteral) {
        countExpression();
        lying = &leaf.literal;
    } else if (forms[0] == ZuvChainForm::Name && m_areaLoaders.empty()
               && quietOperands(operands + 1, forms + 1, parts, m_functionsVersion)) {
        countExpression();
        texts.quiet = true;
        texts.quietVersion = m_functionsVersion;
        if (const ZuvValue* slot = unshadowedVarSlot(leaf); slot && slot->isText())
            lying = slot;
        else
            counted = true;
    }
    if (lying) {
        if (!addParts(operands + 1, parts, *lying, texts, joined))
            return joined;
        return ZuvValue(joinedText(lying->text(), texts.parts, texts.count, texts.added));
    }
    // evalVar: counted above, as eval would count it
    ZuvValue first = counted ? evalVar(leaf) : evalChainOperand(leaf);
    if (!addParts(operands + 1, parts, first, texts, joined))
        return joined;
    // The first text is this chain's own copy: the rest is appended to its buffer, in place when
    // nothing else shares it.
    appendSized(first.mutableText(), texts.parts, texts.count, texts.added, false);
    return first;
}

void ZuvRuntime::noteAppendShape(const ZuvNode& target, const ZuvNode& value)
{
    // An addition to a name has its chain noted by the parser (and nothing else an append takes).
    const ZuvNode* leaf = value.chain ? value.chain[0] : nullptr;
    value.shape = leaf && leaf->kind == ZuvNodeKind::Var && leaf->name == target.name ? 1 : 2;
}

bool ZuvRuntime::quietParts(const ZuvNode* const* operands, size_t parts) const
{
    if (!m_areaLoaders.empty())
        return false;
    for (size_t i = 0; i < parts; ++i) {
        const ZuvNode& node = *operands[i];
        if (node.kind != ZuvNodeKind::Lit && node.kind != ZuvNodeKind::Var && !quietCall(node, m_functionsVersion))
            return false;
    }
    return true;
}

void ZuvRuntime::appendToText(const ZuvNode& target, const ZuvNode& value, ZuvValue* result)
{
    size_t parts;
    const ZuvNode* const* operands = chainOperands(value, parts);
    ZuvValue* slot = varSlot(target);
    // Counted as the tree would be: each addition and the variable read.
    countExpressions(parts + 1);
    // Holding the old text keeps its buffer unchanged while the parts are evaluated: whatever they
    // do to the variable, it still holds the same text afterwards exactly when it holds this buffer.
    // Parts that cannot change a variable (literals, names, kept constant calls) need no hold: the
    // buffer's own count stays one, and no copy and release of it are made for every append.
    const bool quiet = m_areaLoaders.empty()
                       && quietOperands(operands + 1, zuvChainForms(operands, parts) + 1, parts, m_functionsVersion);
    ZuvValue old = quiet ? ZuvValue() : *slot;
    const ZuvValue& before = old.isNil() ? *slot : old;
    ChainTexts texts;
    texts.quiet = quiet;
    texts.quietVersion = m_functionsVersion;
    ZuvValue joined;
    if (addParts(operands + 1, parts, before, texts, joined, &target)) {
        if (old.isNil()) {
            // Nothing evaluated could change the variable: it holds the text it held.
            appendSized(slot->mutableText(), texts.parts, texts.count, texts.added, true);
            // A text is no date: only a name once noted as one is forgotten (mostly there is none).
            if (!dateVariables.isEmpty())
                noteDateVariable(target.name, false);
            if (result)
                *result = *slot;
            return;
        }
        slot = varSlot(target);
        if (slot && slot->isText() && slot->text().constData() == old.text().constData()
            && slot->text().size() == old.text().size()) {
            old = ZuvValue();
            appendSized(slot->mutableText(), texts.parts, texts.count, texts.added, true);
            // A text is no date: only a name once noted as one is forgotten (mostly there is none).
            if (!dateVariables.isEmpty())
                noteDateVariable(target.name, false);
            if (result)
                *result = *slot;
            return;
        }
        QString start = old.text();
        appendSized(start, texts.parts, texts.count, texts.added, true);
        joined = ZuvValue(std::move(start));
    }
    old = ZuvValue();
    assignVar(target, joined);
    trackAssignmentType(target.name, joined);
    if (result)
        *result = std::move(joined);
}

} // namespace zuv
