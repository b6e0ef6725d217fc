#include "legacy/data/zuv_dbf_ordering.h"

#include "legacy/data/zuv_dbf_internal.h"
#include "legacy/data/zuv_dbf_rows.h"
#include "legacy/interpreter/zuv_cp852.h"
#include "legacy/interpreter/zuv_error.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <optional>
#include <utility>

namespace zuv {

namespace {

using Meta = ZuvDbfOpenTable;

// Key expressions may read but never change anything.
void checkKeyExpression(const ZuvNode& node)
{
    static const QSet<QString> allowed{
        QStringLiteral("RECNO"), QStringLiteral("STR"),   QStringLiteral("STRZERO"), QStringLiteral("DTOS"),
        QStringLiteral("DTOC"),  QStringLiteral("YEAR"),  QStringLiteral("MONTH"),   QStringLiteral("DAY"),
        QStringLiteral("UPPER"), QStringLiteral("LOWER"), QStringLiteral("LEFT"),    QStringLiteral("RIGHT"),
        QStringLiteral("SUBSTR"), QStringLiteral("ALLTRIM"), QStringLiteral("RTRIM"), QStringLiteral("LTRIM"),
        QStringLiteral("PADL"),  QStringLiteral("PADR"),  QStringLiteral("SPACE"),   QStringLiteral("VAL"),
        QStringLiteral("INT"),   QStringLiteral("ABS"),   QStringLiteral("ROUND"),   QStringLiteral("IF"),
        QStringLiteral("IIF"),   QStringLiteral("CHR"),   QStringLiteral("ASC"),     QStringLiteral("LEN")};
    bool ok = false;
    switch (node.kind) {
    case ZuvNodeKind::Lit:
    case ZuvNodeKind::Var:
        ok = true;
        break;
    case ZuvNodeKind::Binary:
        ok = node.op != ZuvOp::Assign && node.op != ZuvOp::AddAssign && node.op != ZuvOp::SubAssign;
        break;
    case ZuvNodeKind::Unary:
        ok = node.op != ZuvOp::Macro;
        break;
    case ZuvNodeKind::Call:
        ok = allowed.contains(node.name.toUpper());
        break;
    default:
        break;
    }
    if (!ok)
        throw ZuvError::argument(QStringLiteral("DBF_INDEX: izraz mora biti bez izmene podataka"));
    for (const ZuvNodePtr& child : node.children) {
        if (child)
            checkKeyExpression(*child);
    }
}

QByteArray keyBytes(const ZuvValue& v)
{
    return encode852(v.text());
}

int compareBytes(QByteArrayView a, QByteArrayView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    const int c = n > 0 ? std::memcmp(a.constData(), b.constData(), size_t(n)) : 0;
    if (c != 0)
        return c < 0 ? -1 : 1;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Stable byte-by-byte radix sort of record numbers by their prefixes (the key's eight bytes as one
// big-endian number, prefixes[r - 1] for record r): equal prefixes keep the order they came in,
// and bytes every key shares (a common leading "20", the zeros of short keys) cost no pass.
void sortByPrefix(std::vector<std::int32_t>& records, const std::vector<quint64>& prefixes)
{
    const size_t n = records.size();
    if (n < 2)
        return;
    auto prefixOf = [&](std::int32_t r) { return prefixes[size_t(r - 1)]; };
    std::array<std::array<size_t, 256>, 8> counts{};
    for (const quint64 prefix : prefixes) {
        for (int b = 0; b < 8; ++b)
            ++counts[size_t(b)][(prefix >> (8 * b)) & 0xFF];
    }
    std::vector<std::int32_t> buffer(n);
    std::int32_t* from = records.data();
    std::int32_t* to = buffer.data();
    for (int b = 0; b < 8; ++b) {
        std::array<size_t, 256>& at = counts[size_t(b)];
        if (at[(prefixOf(from[0]) >> (8 * b)) & 0xFF] == n)
            continue;
        size_t sum = 0;
        for (size_t& c : at)
            sum += std::exchange(c, sum);
        for (size_t i = 0; i < n; ++i)
            to[at[(prefixOf(from[i]) >> (8 * b)) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    if (from != records.data())
        std::copy(from, from + n, records.data());
}

// The fields a key expression reads, as Order::keyFields. A key that reads a name no field has
// (a program's variable) may order the rows otherwise when built again: every bit.
std::uint64_t fieldsRead(const ZuvNode& node, const QList<ZuvField>& fields)
{
    std::uint64_t mask = 0;
    if (node.kind == ZuvNodeKind::Var) {
        bool field = false;
        for (qsizetype f = 0; f < fields.size(); ++f) {
            if (fields[f].name().compare(node.name, Qt::CaseInsensitive) == 0) {
                mask |= f < 64 ? std::uint64_t(1) << f : ~std::uint64_t(0);
                field = true;
            }
        }
        if (!field)
            return ~std::uint64_t(0);
    }
    for (const ZuvNodePtr& child : node.children) {
        if (child)
            mask |= fieldsRead(*child, fields);
    }
    return mask;
}

// Sorts the order's sequence by its text keys (all in the arena), equal keys in record order.
void sortTextKeys(Meta::Order& order)
{
    const std::int64_t count = order.rowCount;
    // All keys in one buffer, compared as unsigned bytes; equal keys keep record order.
    // A buffer reserved for keys that turned out shorter gives back what it does not use.
    if (order.arena.capacity() > order.arena.size() + order.arena.size() / 8)
        order.arena.squeeze();
    const Meta::Order& keys = order;
    // The leading bytes every key shares (zeros of codes, a common "20") order nothing:
    // the eight bytes after them decide most comparisons at once, and where they differ,
    // they order the keys as the bytes do. Keys all of one length with at most eight bytes
    // after the shared ones are wholly in them.
    qsizetype shared = count > 0 ? keys.keyOf(1).size() : 0;
    for (std::int64_t r = 2; r <= count && shared > 0; ++r) {
        const QByteArrayView k = keys.keyOf(r);
        const QByteArrayView first = keys.keyOf(1);
        shared = std::min(shared, k.size());
        qsizetype same = 0;
        while (same < shared && k[same] == first[same])
            ++same;
        shared = same;
    }
    // Each record's eight bytes after the shared ones, by record; the order itself is
    // sorted as record numbers (a large table's order is the peak of the run's memory).
    std::vector<quint64> prefixes(static_cast<size_t>(count));
    for (std::int64_t r = 1; r <= count; ++r) {
        const QByteArrayView k = keys.keyOf(r);
        quint64 prefix = 0;
        for (qsizetype b = shared; b < shared + 8; ++b)
            prefix = prefix << 8 | (b < k.size() ? quint8(k[b]) : 0u);
        prefixes[size_t(r - 1)] = prefix;
    }
    const bool prefixDecides = keys.keyStart.empty() && keys.keyLength <= shared + 8;
    // Stable, from record order: equal keys stay in record order, and tables with few
    // distinct keys (accounts, tariffs) sort no slower than others.
    sortByPrefix(order.sequence, prefixes);
    std::vector<std::int32_t>& sequence = order.sequence;
    auto prefixOf = [&](std::int32_t r) { return prefixes[size_t(r - 1)]; };
    for (size_t i = 0; !prefixDecides && i < sequence.size();) {
        size_t end = i + 1;
        while (end < sequence.size() && prefixOf(sequence[end]) == prefixOf(sequence[i]))
            ++end;
        const auto less = [&](std::int32_t a, std::int32_t b) { return compareBytes(keys.keyOf(a), keys.keyOf(b)) < 0; };
        // Records mostly come in key order already (codes numbered as they were added).
        const auto from = sequence.begin() + qsizetype(i);
        const auto to = sequence.begin() + qsizetype(end);
        if (end - i > 1 && !std::is_sorted(from, to, less))
            std::stable_sort(from, to, less);
        i = end;
    }
}

} // namespace

ZuvDbfOrdering::ZuvDbfOrdering(ZuvRuntime& runtime)
    : m_rt(runtime)
{
}

void ZuvDbfOrdering::index(Meta& meta, const ZuvValue& keys)
{
    const ZuvList list = keys.isArray() ? keys.array()->items : ZuvList{keys};
    QStringList texts;
    for (const ZuvValue& k : list) {
        if (!k.isText())
            throw ZuvError::argument(QStringLiteral("DBF_INDEX: očekivan tekst izraza"));
        checkKeyExpression(*ZuvParser(k.text()).parse());
        texts.append(k.text());
    }
    meta.keys = texts;
    meta.activeKey = texts.isEmpty() ? 0 : 1;
    meta.dropOrder();
}

ZuvNumber ZuvDbfOrdering::order(Meta& meta, const ZuvValue& n)
{
    const int previous = meta.activeKey;
    if (!n.isNil()) {
        const std::int64_t k = zuvInteger(n);
        if (k < 0 || k > meta.keys.size())
            throw ZuvError(QStringLiteral("DBF: nepostojeći indeks"));
        meta.activeKey = int(k);
        meta.dropOrder();
    }
    return ZuvNumber::fromInt(previous);
}

const Meta::Order& ZuvDbfOrdering::orderOf(Meta& meta, ZuvArea& area)
{
    const std::int64_t count = area.rowCount();
    if (meta.cachedOrder && meta.cachedOrder->rowCount == count)
        return *meta.cachedOrder;

    auto order = std::make_shared<Meta::Order>();
    order->rowCount = count;
    order->sequence.resize(size_t(count));
    std::iota(order->sequence.begin(), order->sequence.end(), std::int32_t(1));
    if (meta.activeKey > 0)
        sortByKey(meta, area, *order);
    order->position.assign(size_t(count + 1), -1);
    for (size_t i = 0; i < order->sequence.size(); ++i)
        order->position[size_t(order->sequence[i])] = std::int32_t(i);
    meta.cachedOrder = order;
    if (meta.source && meta.activeKey > 0)
        meta.source->setKeyOrder(order);
    return *order;
}

void ZuvDbfOrdering::sortByKey(Meta& meta, ZuvArea& area, Meta::Order& order)
{
    std::vector<ZuvValue> values;
    std::optional<QString> unsupported;
    readKeys(meta, area, order, values, unsupported);
    if (order.allText) {
        if (unsupported)
            throw ZuvError(QStringLiteral("Znak nije podržan u CP852: ") + *unsupported);
        sortTextKeys(order);
    } else {
        std::stable_sort(order.sequence.begin(), order.sequence.end(), [&](std::int64_t a, std::int64_t b) {
            return compare(values[size_t(a - 1)], values[size_t(b - 1)]) < 0;
        });
    }
    if (!order.allText) {
        order.keyValues.reserve(values.size());
        for (std::int64_t r : order.sequence)
            order.keyValues.push_back(values[size_t(r - 1)]);
    }
}

void ZuvDbfOrdering::readKeys(Meta& meta, ZuvArea& area, Meta::Order& order, std::vector<ZuvValue>& values,
                              std::optional<QString>& unsupported)
{
    const std::int64_t count = order.rowCount;
    const ZuvNodePtr key = ZuvParser(meta.keys[meta.activeKey - 1]).parse();
    order.keyFields = fieldsRead(*key, meta.fields);
    // A key that is one field of the table is read straight from the rows: the evaluator
    // would find the same field, with the current row set aside.
    qsizetype direct = -1;
    if (key->kind == ZuvNodeKind::Var) {
        for (qsizetype i = 0; i < meta.fields.size(); ++i) {
            if (meta.fields[i].name() == key->name)
                direct = i;
        }
    }
    ZuvDbfRows* source = meta.source.get();
    auto fromBytes = [&](std::int64_t r) {
        if (direct < 0 || source == nullptr)
            return false;
        if (area.rows.isUnmade(size_t(r - 1)))
            return area.rows.source().get() == source;
        // A row still the source's own at its place reads its key as its bytes give it.
        const ZuvRecord& row = area.rows.peek(size_t(r - 1));
        return row && row->isSourceRow() && row->source() == source && row->sourceIndex() == r - 1;
    };
    auto keyOf = [&](std::int64_t r) {
        const ZuvRecord& row = area.rows[size_t(r - 1)];
        // A row not read yet gives its key alone.
        if (fromBytes(r))
            return source->fieldValue(r - 1, direct);
        const auto& own = std::as_const(*row).fields();
        if (direct >= 0 && size_t(direct) < own.size() && own[size_t(direct)].first == key->name)
            return own[size_t(direct)].second;
        area.recno = r;
        return m_rt.evaluate(key);
    };
    // Text keys go straight into one buffer as their CP852 bytes, in record order; where they
    // are not all of one length, start[r] ends the key of record r. The values are kept only
    // once a key is not a text.
    QByteArray& arena = order.arena;
    std::vector<qsizetype>& start = order.keyStart;
    qsizetype length = -1; // of every key so far
    auto keyEnds = [&](std::int64_t r, qsizetype size) {
        if (length < 0 && r == 1)
            length = size;
        if (start.empty() && size != length) {
            // The first key of another length: from here on each key's end is noted.
            start.assign(size_t(count) + 1, 0);
            for (std::int64_t q = 1; q < r; ++q)
                start[size_t(q)] = q * length;
        }
        if (!start.empty())
            start[size_t(r)] = arena.size();
    };
    bool allText = true;
    const std::int64_t recno = area.recno;
    const ZuvRecord currentRow = m_rt.currentRow();
    m_rt.setCurrentRow(nullptr);
    // A text field of a row not read yet: its bytes are already the key's CP852 bytes.
    const int rawLength = direct >= 0 && meta.fields[direct].type() == u'C' ? meta.fields[direct].length() : -1;
    try {
        for (std::int64_t r = 1; r <= count; ++r) {
            if (allText && rawLength >= 0 && fromBytes(r)) {
                if (arena.capacity() == 0)
                    arena.reserve(qsizetype(count) * rawLength);
                const qsizetype at = arena.size();
                arena.resize(at + rawLength);
                source->copyField(r - 1, direct, rawLength, arena.data() + at);
                keyEnds(r, rawLength);
                continue;
            }
            ZuvValue v = keyOf(r);
            if (allText && v.isText()) {
                const QString& text = v.text();
                if (arena.capacity() == 0)
                    arena.reserve(qsizetype(count) * text.size());
                const qsizetype at = arena.size();
                arena.resize(at + text.size());
                QString missing;
                if (encode852Into(text, arena.data() + at, text.size(), &missing) < 0 && !unsupported)
                    unsupported = missing;
                keyEnds(r, text.size());
                continue;
            }
            if (allText) {
                allText = false;
                arena = QByteArray();
                std::vector<qsizetype>().swap(start);
                values.resize(size_t(count));
                for (std::int64_t q = 1; q < r; ++q)
                    values[size_t(q - 1)] = keyOf(q);
            }
            values[size_t(r - 1)] = std::move(v);
        }
    } catch (...) {
        area.recno = recno;
        m_rt.setCurrentRow(currentRow);
        throw;
    }
    area.recno = recno;
    m_rt.setCurrentRow(currentRow);

    order.allText = allText;
    order.keyLength = std::max<qsizetype>(length, 0);
}

void ZuvDbfOrdering::top(Meta& meta, ZuvArea& area, bool last)
{
    ZuvDbfRows::keepBounded(meta, area);
    if (meta.activeKey == 0) {
        // Record order needs no list: the n-th record is record n.
        const std::int64_t count = area.rowCount();
        area.recno = count == 0 || !last ? 1 : count;
        area.bof = count == 0;
        return;
    }
    const Meta::Order& order = orderOf(meta, area);
    if (order.sequence.empty())
        area.recno = 1;
    else
        area.recno = last ? order.sequence.back() : order.sequence.front();
    area.bof = order.sequence.empty();
}

void ZuvDbfOrdering::skip(Meta& meta, ZuvArea& area, std::int64_t n)
{
    ZuvDbfRows::keepBounded(meta, area);
    if (meta.activeKey == 0) {
        const std::int64_t count = area.rowCount();
        const std::int64_t p = area.recno >= 1 && area.recno <= count ? area.recno - 1 : count;
        const std::int64_t q = p + n;
        area.recno = count > 0 && q < count ? (q < 0 ? 1 : q + 1) : count + 1;
        area.bof = q < 0 || count == 0;
        return;
    }
    const Meta::Order& order = orderOf(meta, area);
    const std::int64_t count = std::int64_t(order.sequence.size());
    const std::int64_t p = area.recno >= 1 && area.recno <= count ? order.position[size_t(area.recno)] : count;
    const std::int64_t q = p + n;
    if (count > 0 && q < count)
        area.recno = q < 0 ? order.sequence.front() : order.sequence[size_t(q)];
    else
        area.recno = count + 1;
    area.bof = q < 0 || count == 0;
}

bool ZuvDbfOrdering::seek(Meta& meta, ZuvArea& area, const ZuvValue& key, bool soft, bool last)
{
    ZuvDbfRows::keepBounded(meta, area);
    const Meta::Order& orderRef = orderOf(meta, area);
    const Meta::Order* order = &orderRef;
    const std::int64_t count = std::int64_t(order->sequence.size());

    std::int64_t first = -1;
    std::int64_t lastMatch = -1;
    std::int64_t softPosition = -1;
    if (order->allText && key.isText()) {
        // Keys in CP852 byte order: the keys that begin with the sought text form one run that
        // starts at its lower bound.
        const QByteArray sought = keyBytes(key);
        auto keyAt = [order](std::int64_t i) { return order->keyAt(i); };
        std::int64_t lo = 0;
        std::int64_t hi = count;
        while (lo < hi) {
            const std::int64_t mid = lo + (hi - lo) / 2;
            if (compareBytes(keyAt(mid), sought) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo < count)
            softPosition = lo;
        std::int64_t end = lo;
        while (end < count && keyAt(end).startsWith(sought))
            ++end;
        if (end != lo) {
            first = lo;
            lastMatch = end - 1;
        }
    } else {
        for (std::int64_t i = 0; i < count; ++i) {
            // Text keys are kept as their bytes only.
            const ZuvValue v = order->allText ? ZuvValue(decode852(order->keyAt(i))) : order->keyValues[size_t(i)];
            const bool match = v.isText() && key.isText() ? v.text().startsWith(key.text()) : v == key;
            if (match) {
                if (first < 0)
                    first = i;
                lastMatch = i;
            }
            if (softPosition < 0 && compare(v, key) >= 0)
                softPosition = i;
        }
    }
    const bool found = first >= 0;
    meta.found = found;
    if (found)
        area.recno = order->sequence[size_t(last ? lastMatch : first)];
    else if (soft && softPosition >= 0)
        area.recno = order->sequence[size_t(softPosition)];
    else
        area.recno = count + 1;
    area.bof = count == 0;
    return found;
}

int ZuvDbfOrdering::compare(const ZuvValue& a, const ZuvValue& b)
{
    if (a.isText() && b.isText())
        return compareBytes(keyBytes(a), keyBytes(b));
    if (a.isDate() && b.isDate())
        return a.julianDay() < b.julianDay() ? -1 : (a.julianDay() > b.julianDay() ? 1 : 0);
    return zuvNumber(a).compareTo(zuvNumber(b));
}

} // namespace zuv
