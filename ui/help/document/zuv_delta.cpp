/*
 * Holds rich text as a run of inserts and an edit to it as inserts, retains and deletes, and does
 * the arithmetic on them: cutting, joining, applying, comparing and undoing. New operations enter
 * through push, which merges neighbours and fixes the order of an insert beside a delete, so the
 * other methods can hand it raw pieces. Compose, diff and slice walk their operands with
 * OpIterator, which cuts operations so that two walks move in step; invert reaches it through
 * slice. These calculations return new deltas and leave their operands unchanged, while the
 * builders change the delta in place.
 */
#include "ui/help/document/zuv_delta.h"

#include "platform/app_error.h"

#include <algorithm>
#include <limits>

namespace zuv {

namespace {

constexpr QChar kObject(0xFFFC);
// Means "no limit" as a wanted length and "past the end" as a reported one, so std::min against a
// real length picks the real one.
constexpr qsizetype kAll = std::numeric_limits<qsizetype>::max();

// Walks a delta's operations, handing out pieces of a wanted length.
class OpIterator
{
public:
    explicit OpIterator(const std::vector<ZuvDeltaOp>& ops) : m_ops(ops) {}

    bool hasNext() const { return peekLength() < kAll; }
    qsizetype peekLength() const
    {
        if (m_index >= m_ops.size())
            return kAll;
        return m_ops[m_index].length() - m_offset;
    }
    ZuvDeltaOp::Kind peekKind() const
    {
        return m_index < m_ops.size() ? m_ops[m_index].kind : ZuvDeltaOp::Kind::Retain;
    }
    ZuvDeltaOp next(qsizetype length = kAll)
    {
        // Past the end the walk goes on as an endless plain retain. Compose relies on this: a
        // change that stops early leaves the rest of the document as it is, without a special case
        // for operands of different lengths.
        if (m_index >= m_ops.size()) {
            ZuvDeltaOp op;
            op.kind = ZuvDeltaOp::Kind::Retain;
            op.count = length;
            return op;
        }
        const ZuvDeltaOp& current = m_ops[m_index];
        const qsizetype left = current.length() - m_offset;
        // The piece ends with the current operation at the latest, so it may be shorter than asked
        // and callers that need more must loop. In "abc" at offset 1, next(5) gives "bc" and moves
        // to the next operation, while next(1) gives "b" and leaves the offset at 2.
        const qsizetype take = std::min(length, left);
        ZuvDeltaOp op;
        op.kind = current.kind;
        op.attributes = current.attributes;
        if (current.kind == ZuvDeltaOp::Kind::Insert) {
            // An embed is one unit long, so it is copied whole and no offset applies.
            if (current.isEmbed())
                op.embed = current.embed;
            else
                op.text = current.text.mid(m_offset, take);
        } else {
            op.count = take;
        }
        if (take == left) {
            ++m_index;
            m_offset = 0;
        } else {
            m_offset += take;
        }
        return op;
    }

private:
    // A reference, not a copy: the vector must outlive the iterator and stay unchanged during the
    // walk.
    const std::vector<ZuvDeltaOp>& m_ops;
    size_t m_index = 0;
    qsizetype m_offset = 0;
};

const ZuvDocValue* lookup(const ZuvDocMap& map, const QString& key) { return map.find(key); }

// Attributes of `b` laid over `a`; null values of `b` remove a key unless `keepNull`.
ZuvDocMap composeAttributes(const ZuvDocMap& a, const ZuvDocMap& b, bool keepNull)
{
    // With a = {bold: true, color: red} and b = {bold: null}, the result is {color: red}, or
    // {color: red, bold: null} with keepNull. A null has done its work once it meets an insert,
    // but between two changes it must survive to reach the document later.
    ZuvDocMap out;
    for (const auto& [key, value] : a.entries())
        if (!b.contains(key))
            out.set(key, value);
    for (const auto& [key, value] : b.entries())
        if (keepNull || !value.isNull())
            out.set(key, value);
    return out;
}

// What turns attributes `a` into `b`.
ZuvDocMap diffAttributes(const ZuvDocMap& a, const ZuvDocMap& b)
{
    ZuvDocMap out;
    for (const auto& [key, value] : b.entries()) {
        const ZuvDocValue* old = lookup(a, key);
        if (!old || *old != value)
            out.set(key, value);
    }
    // Keys that `b` lacks become nulls, the form in which a retain removes an attribute: {bold:
    // true} to {italic: true} gives {italic: true, bold: null}.
    for (const auto& [key, value] : a.entries())
        if (!b.contains(key))
            out.set(key, ZuvDocValue());
    return out;
}

// The attributes that undo `change` over `base`.
ZuvDocMap invertAttributes(const ZuvDocMap& change, const ZuvDocMap& base)
{
    ZuvDocMap out;
    for (const auto& [key, value] : change.entries()) {
        // Three cases: a key the base had with another value gets the old value back, a key the
        // base lacked is removed with a null, and a key whose value did not change is left out.
        const ZuvDocValue* old = lookup(base, key);
        if (old && *old != value)
            out.set(key, *old);
        else if (!old)
            out.set(key, ZuvDocValue());
    }
    return out;
}

} // namespace

bool zuvSameAttributes(const ZuvDocMap& a, const ZuvDocMap& b)
{
    // The loop looks only from `a` into `b`, so without the size check {} would equal {bold:
    // true}.
    if (a.size() != b.size())
        return false;
    for (const auto& [key, value] : a.entries()) {
        const ZuvDocValue* other = b.find(key);
        if (!other || *other != value)
            return false;
    }
    return true;
}

qsizetype ZuvDeltaOp::length() const
{
    if (kind == Kind::Insert)
        return isEmbed() ? 1 : text.size();
    return count;
}

bool ZuvDeltaOp::operator==(const ZuvDeltaOp& other) const
{
    return kind == other.kind && text == other.text && embed == other.embed && count == other.count
        && zuvSameAttributes(attributes, other.attributes);
}

ZuvDelta ZuvDelta::fromDocument(const ZuvDocList& operations)
{
    ZuvDelta delta;
    for (const ZuvDocValue& operation : operations) {
        if (!operation.isMap())
            throw AppError(QStringLiteral("Operacija dokumenta nije ispravna."));
        const ZuvDocValue* insert = operation.map().find(QStringLiteral("insert"));
        const ZuvDocValue* attributes = operation.map().find(QStringLiteral("attributes"));
        // Attributes that are not a map are read as no attributes, whereas a missing or wrongly
        // typed insert refuses the whole document.
        const ZuvDocMap attrs = attributes && attributes->isMap() ? attributes->map() : ZuvDocMap();
        if (!insert)
            throw AppError(QStringLiteral("Operacija dokumenta nije ispravna."));
        // Going through the builders normalises what is read: an empty text disappears, and
        // neighbouring texts of one format become a single operation.
        if (insert->isText())
            delta.insert(insert->text(), attrs);
        else if (insert->isMap())
            delta.insertEmbed(*insert, attrs);
        else
            throw AppError(QStringLiteral("Operacija dokumenta nije ispravna."));
    }
    return delta;
}

ZuvDocList ZuvDelta::toDocument() const
{
    ZuvDocList out;
    out.reserve(m_ops.size());
    for (const ZuvDeltaOp& op : m_ops) {
        // Retains and deletes have no stored form and are skipped, so this gives a full result for
        // documents, not for changes.
        if (op.kind != ZuvDeltaOp::Kind::Insert)
            continue;
        ZuvDocMap map;
        map.set(QStringLiteral("insert"), op.isEmbed() ? op.embed : ZuvDocValue(op.text));
        if (!op.attributes.isEmpty())
            map.set(QStringLiteral("attributes"), op.attributes);
        out.push_back(std::move(map));
    }
    return out;
}

ZuvDelta& ZuvDelta::insert(const QString& text, const ZuvDocMap& attributes)
{
    if (text.isEmpty())
        return *this;
    ZuvDeltaOp op;
    op.kind = ZuvDeltaOp::Kind::Insert;
    op.text = text;
    op.attributes = attributes;
    return push(op);
}

ZuvDelta& ZuvDelta::insertEmbed(const ZuvDocValue& embed, const ZuvDocMap& attributes)
{
    ZuvDeltaOp op;
    op.kind = ZuvDeltaOp::Kind::Insert;
    op.embed = embed;
    op.attributes = attributes;
    return push(op);
}

ZuvDelta& ZuvDelta::retain(qsizetype count, const ZuvDocMap& attributes)
{
    // Lets callers pass a computed length without testing it for zero first; remove does the same,
    // and diff uses that when nothing was deleted.
    if (count <= 0)
        return *this;
    ZuvDeltaOp op;
    op.kind = ZuvDeltaOp::Kind::Retain;
    op.count = count;
    op.attributes = attributes;
    return push(op);
}

ZuvDelta& ZuvDelta::remove(qsizetype count)
{
    if (count <= 0)
        return *this;
    ZuvDeltaOp op;
    op.kind = ZuvDeltaOp::Kind::Delete;
    op.count = count;
    return push(op);
}

ZuvDelta& ZuvDelta::push(const ZuvDeltaOp& op)
{
    if (op.length() <= 0 && !op.isEmbed())
        return *this;
    if (!m_ops.empty()) {
        ZuvDeltaOp& last = m_ops.back();
        using K = ZuvDeltaOp::Kind;
        if (last.kind == K::Delete && op.kind == K::Delete) {
            last.count += op.count;
            return *this;
        }
        // An insert goes before a delete at the same place, so equal changes look alike.
        if (last.kind == K::Delete && op.kind == K::Insert) {
            // The delete is copied before pop_back, which destroys what `last` refers to. Pushing
            // the insert again lets it merge with whatever stood before the delete: insert "ab",
            // delete 1, then insert "c" becomes insert "abc", delete 1. Since adjacent deletes are
            // merged above, the nested call does not meet another delete and goes no deeper.
            const ZuvDeltaOp deleted = last;
            m_ops.pop_back();
            push(op);
            m_ops.push_back(deleted);
            return *this;
        }
        // Format decides whether neighbours merge. Embeds are excluded because each is a separate
        // object of one unit, even when two have equal values.
        if (zuvSameAttributes(last.attributes, op.attributes)) {
            if (last.kind == K::Insert && op.kind == K::Insert && !last.isEmbed() && !op.isEmbed()) {
                last.text += op.text;
                return *this;
            }
            if (last.kind == K::Retain && op.kind == K::Retain) {
                last.count += op.count;
                return *this;
            }
        }
    }
    m_ops.push_back(op);
    return *this;
}

ZuvDelta& ZuvDelta::chop()
{
    // One removal is enough, as push has already merged neighbouring plain retains. A retain with
    // attributes stays, because it changes formatting.
    if (!m_ops.empty() && m_ops.back().kind == ZuvDeltaOp::Kind::Retain && m_ops.back().attributes.isEmpty())
        m_ops.pop_back();
    return *this;
}

qsizetype ZuvDelta::length() const
{
    qsizetype total = 0;
    for (const ZuvDeltaOp& op : m_ops)
        total += op.length();
    return total;
}

QString ZuvDelta::plainText() const
{
    QString out;
    for (const ZuvDeltaOp& op : m_ops) {
        if (op.kind != ZuvDeltaOp::Kind::Insert)
            continue;
        if (op.isEmbed())
            out += kObject;
        else
            out += op.text;
    }
    return out;
}

ZuvDelta ZuvDelta::slice(qsizetype start, qsizetype end) const
{
    if (end < 0)
        end = kAll;
    ZuvDelta out;
    OpIterator it(m_ops);
    qsizetype index = 0;
    while (index < end && it.hasNext()) {
        ZuvDeltaOp next;
        // Pieces before `start` are read and dropped, with their length capped so that the walk
        // lands exactly on `start`. For slice(1, 4) of "Ča" and bold "čak", "Č" is dropped, then
        // "a" and "ča" are kept with their own formats.
        if (index < start) {
            next = it.next(start - index);
        } else {
            next = it.next(end - index);
            out.push(next);
        }
        index += next.length();
    }
    return out;
}

ZuvDelta ZuvDelta::compose(const ZuvDelta& other) const
{
    using K = ZuvDeltaOp::Kind;
    OpIterator self(m_ops);
    OpIterator change(other.m_ops);
    ZuvDelta out;
    while (self.hasNext() || change.hasNext()) {
        // Inserts of the change take up nothing of the left side, and deletes of the left side are
        // invisible to the change. Both must pass through before the walks are paired below, or
        // the two positions would drift apart.
        if (change.peekKind() == K::Insert && change.hasNext()) {
            out.push(change.next());
        } else if (self.peekKind() == K::Delete && self.hasNext()) {
            out.push(self.next());
        } else {
            // The shorter of the two current pieces sets the step, so `a` and `b` cover the same
            // units. The loop condition ensures that at least one side is still real, so the
            // length is finite.
            const qsizetype length = std::min(self.peekLength(), change.peekLength());
            ZuvDeltaOp a = self.next(length);
            ZuvDeltaOp b = change.next(length);
            if (b.kind == K::Retain) {
                ZuvDeltaOp op = a;
                if (a.kind == K::Retain) {
                    op.count = length;
                    op.attributes = composeAttributes(a.attributes, b.attributes, true);
                } else {
                    op.attributes = composeAttributes(a.attributes, b.attributes, false);
                }
                out.push(op);
            } else if (b.kind == K::Delete && a.kind == K::Retain) {
                out.push(b);
            }
            // A delete over an insert leaves nothing.
        }
    }
    return out.chop();
}

ZuvDelta ZuvDelta::diff(const ZuvDelta& other) const
{
    const QString a = plainText();
    const QString b = other.plainText();
    // Embeds are one unit of U+FFFC each; two of them only match when their values do.
    std::vector<const ZuvDocValue*> embedsA;
    std::vector<const ZuvDocValue*> embedsB;
    for (const ZuvDeltaOp& op : m_ops)
        if (op.isEmbed())
            embedsA.push_back(&op.embed);
    for (const ZuvDeltaOp& op : other.m_ops)
        if (op.isEmbed())
            embedsB.push_back(&op.embed);

    const qsizetype limit = std::min(a.size(), b.size());
    qsizetype prefix = 0;
    size_t embedA = 0;
    size_t embedB = 0;
    // Text is compared first, with formats left to `keep`. The bounds checks on the embeds matter
    // because ordinary text can contain U+FFFC too.
    while (prefix < limit && a[prefix] == b[prefix]) {
        if (a[prefix] == kObject) {
            if (embedA >= embedsA.size() || embedB >= embedsB.size() || *embedsA[embedA] != *embedsB[embedB])
                break;
            ++embedA;
            ++embedB;
        }
        ++prefix;
    }
    // Never split a surrogate pair between the kept and the changed part.
    if (prefix > 0 && a[prefix - 1].isHighSurrogate())
        --prefix;
    qsizetype suffix = 0;
    size_t tailA = embedsA.size();
    size_t tailB = embedsB.size();
    // The limit leaves out the prefix so that no unit is counted twice. From "aa" to "aaa" the
    // prefix takes 2 and the suffix 0, which gives retain 2, insert "a".
    while (suffix < limit - prefix && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) {
        if (a[a.size() - 1 - suffix] == kObject) {
            if (tailA == 0 || tailB == 0 || *embedsA[tailA - 1] != *embedsB[tailB - 1])
                break;
            --tailA;
            --tailB;
        }
        ++suffix;
    }
    // The same guard from the other end: a suffix that starts with a low surrogate gives it back
    // to the changed part, where its high half is.
    if (suffix > 0 && a[a.size() - suffix].isLowSurrogate())
        --suffix;
    ZuvDelta out;
    auto keep = [&](qsizetype fromA, qsizetype fromB, qsizetype length) {
        // The slices are named locals because the iterators below refer to their operations.
        // Walking them in common steps splits the retained range wherever either side changes
        // format; equal formats give an empty attribute map, and those retains merge.
        const ZuvDelta sa = slice(fromA, fromA + length);
        const ZuvDelta sb = other.slice(fromB, fromB + length);
        OpIterator ia(sa.m_ops);
        OpIterator ib(sb.m_ops);
        while (ia.hasNext() && ib.hasNext()) {
            const qsizetype step = std::min(ia.peekLength(), ib.peekLength());
            const ZuvDeltaOp pa = ia.next(step);
            const ZuvDeltaOp pb = ib.next(step);
            out.retain(step, diffAttributes(pa.attributes, pb.attributes));
        }
    };
    keep(0, 0, prefix);
    const qsizetype middleA = a.size() - prefix - suffix;
    const qsizetype middleB = b.size() - prefix - suffix;
    const ZuvDelta inserted = other.slice(prefix, prefix + middleB);
    for (const ZuvDeltaOp& op : inserted.m_ops)
        out.push(op);
    out.remove(middleA);
    keep(a.size() - suffix, b.size() - suffix, suffix);
    return out.chop();
}

ZuvDelta ZuvDelta::invert(const ZuvDelta& change) const
{
    using K = ZuvDeltaOp::Kind;
    ZuvDelta out;
    // Position in this document. Retains and deletes of the change advance it; inserts do not,
    // since their text is not in this document.
    qsizetype base = 0;
    for (const ZuvDeltaOp& op : change.m_ops) {
        if (op.kind == K::Insert) {
            out.remove(op.length());
        } else if (op.kind == K::Retain && op.attributes.isEmpty()) {
            out.retain(op.count);
            base += op.count;
        } else {
            // The old content supplies what the change lost. Slicing also splits the range by old
            // format: if "a" was bold and "b" plain, undoing a bold retain over both leaves "a"
            // alone and gives "b" a null for bold.
            const ZuvDelta old = slice(base, base + op.count);
            for (const ZuvDeltaOp& piece : old.m_ops) {
                if (op.kind == K::Delete)
                    out.push(piece);
                else
                    out.retain(piece.length(), invertAttributes(op.attributes, piece.attributes));
            }
            base += op.count;
        }
    }
    return out.chop();
}

ZuvDelta ZuvDelta::concat(const ZuvDelta& other) const
{
    ZuvDelta out = *this;
    // Pushing one by one merges the seam, so a text cut in two by slice becomes one operation
    // again.
    for (const ZuvDeltaOp& op : other.m_ops)
        out.push(op);
    return out;
}

} // namespace zuv
