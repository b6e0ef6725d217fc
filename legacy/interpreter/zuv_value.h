#pragma once

#include "legacy/interpreter/zuv_number.h"
#include "legacy/interpreter/zuv_row_lock.h"
#include "legacy/interpreter/zuv_text_shelf.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

namespace zuv {

// Whether two names are the same text. Names are a few units long and are compared at every
// variable and field lookup: the inline loop costs less than the library's out-of-line compare,
// and a name that shares its buffer with the other is the same at once.
inline bool zuvSameName(QStringView a, QStringView b) noexcept
{
    const qsizetype n = a.size();
    if (n != b.size())
        return false;
    const QChar* x = a.data();
    const QChar* y = b.data();
    if (x == y)
        return true;
    for (qsizetype i = 0; i < n; ++i) {
        if (x[i] != y[i])
            return false;
    }
    return true;
}

class ZuvValue;
class ZuvRuntime;
class ZuvBlock;
class ZuvReference;
class ZuvObject;
struct ZuvArrayData;
class ZuvRecordData;

using ZuvList = std::vector<ZuvValue>;
// Arrays and records are shared by reference: every holder sees a change made through another.
using ZuvArray = std::shared_ptr<ZuvArrayData>;
using ZuvRecord = std::shared_ptr<ZuvRecordData>;

enum class ZuvKind : std::uint8_t { Nil, Logical, Number, Text, Date, EmptyDate, Array, Record, Block, Reference, Object };

// The missing date: false by truth, below every date, stored as a null date.
struct ZuvEmptyDate
{
    bool operator==(const ZuvEmptyDate&) const { return true; }
};
inline constexpr ZuvEmptyDate kZuvEmptyDate{};
inline constexpr size_t kZuvEmptyDateHash = 1162694740;

// One legacy value: a small tagged union. Numbers, texts, logicals and dates are immutable values;
// arrays, records, code blocks, references and objects are held by shared pointer.
class ZuvValue
{
public:
    ZuvValue() noexcept
        : m_kind(ZuvKind::Nil)
    {}
    ZuvValue(std::nullptr_t) noexcept
        : m_kind(ZuvKind::Nil)
    {}
    ZuvValue(bool b) noexcept
        : m_kind(ZuvKind::Logical)
    {
        m_bool = b;
    }
    ZuvValue(int v) noexcept
        : m_kind(ZuvKind::Number)
    {
        new (&m_number) ZuvNumber(ZuvNumber::fromInt(v));
    }
    ZuvValue(long v) noexcept
        : m_kind(ZuvKind::Number)
    {
        new (&m_number) ZuvNumber(ZuvNumber::fromInt(v));
    }
    ZuvValue(long long v) noexcept
        : m_kind(ZuvKind::Number)
    {
        new (&m_number) ZuvNumber(ZuvNumber::fromInt(v));
    }
    ZuvValue(const ZuvNumber& n) noexcept
        : m_kind(ZuvKind::Number)
    {
        new (&m_number) ZuvNumber(n);
    }
    ZuvValue(ZuvNumber&& n) noexcept
        : m_kind(ZuvKind::Number)
    {
        new (&m_number) ZuvNumber(std::move(n));
    }
    ZuvValue(const QString& s) noexcept
        : m_kind(ZuvKind::Text)
    {
        new (&m_text) QString(s);
    }
    ZuvValue(QString&& s) noexcept
        : m_kind(ZuvKind::Text)
    {
        new (&m_text) QString(std::move(s));
    }
    ZuvValue(const char16_t* s)
        : ZuvValue(QString::fromUtf16(s))
    {}
    // UTF-8 text; without this a string literal would silently become a logical.
    ZuvValue(const char* s)
        : ZuvValue(QString::fromUtf8(s))
    {}
    // A null QDate becomes the empty date.
    ZuvValue(QDate d) noexcept
        : m_kind(d.isValid() ? ZuvKind::Date : ZuvKind::EmptyDate)
    {
        m_date = d.toJulianDay();
    }
    ZuvValue(ZuvEmptyDate) noexcept
        : m_kind(ZuvKind::EmptyDate)
    {}
    ZuvValue(ZuvArray a) noexcept;
    ZuvValue(ZuvRecord r) noexcept;
    ZuvValue(std::shared_ptr<ZuvBlock> b) noexcept;
    ZuvValue(std::shared_ptr<ZuvReference> r) noexcept;
    ZuvValue(std::shared_ptr<ZuvObject> o) noexcept;
    ZuvValue(double) = delete; // legacy numbers are never double: use ZuvNumber::fromDouble

    [[gnu::always_inline]] ZuvValue(const ZuvValue& other) noexcept
    {
        if (other.m_kind == ZuvKind::Number) {
            m_kind = ZuvKind::Number;
            new (&m_number) ZuvNumber(other.m_number);
        } else if (other.m_kind == ZuvKind::Text) {
            // Names and arguments hold texts as often as numbers: the reference taken here.
            m_kind = ZuvKind::Text;
            new (&m_text) QString(other.m_text);
        } else if (other.m_kind == ZuvKind::Nil) {
            m_kind = ZuvKind::Nil;
        } else {
            copyFrom(other);
        }
    }
    [[gnu::always_inline]] ZuvValue(ZuvValue&& other) noexcept
    {
        if (other.m_kind == ZuvKind::Number) {
            m_kind = ZuvKind::Number;
            new (&m_number) ZuvNumber(std::move(other.m_number));
        } else if (other.m_kind == ZuvKind::Text) {
            m_kind = ZuvKind::Text;
            new (&m_text) QString(std::move(other.m_text));
        } else {
            moveFrom(std::move(other));
        }
    }
    [[gnu::always_inline]] ZuvValue& operator=(const ZuvValue& other) noexcept
    {
        if (this != &other) {
            if (m_kind == ZuvKind::Number && other.m_kind == ZuvKind::Number) {
                m_number = other.m_number;
                return *this;
            }
            destroy();
            copyFrom(other);
        }
        return *this;
    }
    [[gnu::always_inline]] ZuvValue& operator=(ZuvValue&& other) noexcept
    {
        if (this != &other) {
            if (m_kind == ZuvKind::Number && other.m_kind == ZuvKind::Number) {
                m_number = std::move(other.m_number);
                return *this;
            }
            destroy();
            if (other.m_kind == ZuvKind::Number) {
                m_kind = ZuvKind::Number;
                new (&m_number) ZuvNumber(std::move(other.m_number));
            } else if (other.m_kind == ZuvKind::Text) {
                m_kind = ZuvKind::Text;
                new (&m_text) QString(std::move(other.m_text));
            } else {
                moveFrom(std::move(other));
            }
        }
        return *this;
    }
    [[gnu::always_inline]] ~ZuvValue() { destroy(); }
    // Nil from now on, as assigning ZuvValue() makes it, without a move's work.
    [[gnu::always_inline]] void clear() noexcept { destroy(); }

    ZuvKind kind() const { return m_kind; }
    bool isNil() const { return m_kind == ZuvKind::Nil; }
    bool isLogical() const { return m_kind == ZuvKind::Logical; }
    bool isNumber() const { return m_kind == ZuvKind::Number; }
    bool isText() const { return m_kind == ZuvKind::Text; }
    bool isDate() const { return m_kind == ZuvKind::Date; }
    bool isEmptyDate() const { return m_kind == ZuvKind::EmptyDate; }
    bool isDateOrEmpty() const { return m_kind == ZuvKind::Date || m_kind == ZuvKind::EmptyDate; }
    bool isArray() const { return m_kind == ZuvKind::Array; }
    bool isRecord() const { return m_kind == ZuvKind::Record; }
    bool isBlock() const { return m_kind == ZuvKind::Block; }
    bool isReference() const { return m_kind == ZuvKind::Reference; }
    bool isObject() const { return m_kind == ZuvKind::Object; }

    // Accessors; only valid for the matching kind.
    bool logical() const { return m_bool; }
    const ZuvNumber& number() const { return m_number; }
    // The number itself, for updating a variable that holds one in place (n := n + 1).
    ZuvNumber& mutableNumber() { return m_number; }
    const QString& text() const { return m_text; }
    // The text itself, for appending in place to a variable that holds the only reference.
    QString& mutableText() { return m_text; }
    // A text value's buffer put in place of `to`'s (whose own goes as zuvReplaceTextInline lets it
    // go); this value is nil after it, with nothing left for its destructor to look at.
    [[gnu::always_inline]] void moveTextInto(QString& to) noexcept
    {
        zuvReplaceTextInline(to, std::move(m_text));
        m_kind = ZuvKind::Nil;
    }
    QDate date() const { return QDate::fromJulianDay(m_date); }
    std::int64_t julianDay() const { return m_date; }
    const ZuvArray& array() const { return m_array; }
    const ZuvRecord& record() const { return m_record; }
    const std::shared_ptr<ZuvBlock>& block() const { return m_block; }
    const std::shared_ptr<ZuvReference>& reference() const { return m_reference; }
    const std::shared_ptr<ZuvObject>& object() const { return m_object; }

    // Equality of the "==" operator: same kind, and the same value (texts identical, numbers and
    // dates by value) or, for arrays, records, blocks and objects, the same instance.
    bool operator==(const ZuvValue& other) const;
    bool operator!=(const ZuvValue& other) const { return !(*this == other); }

    // Host values: integers and reals become numbers, lists arrays, maps records with upper-case
    // keys, QDate dates (a null date the empty date).
    static ZuvValue fromVariant(const QVariant& value);
    QVariant toVariant() const;

private:
    void copyFrom(const ZuvValue& other) noexcept;
    void moveFrom(ZuvValue&& other) noexcept;
    template <typename Source>
    void constructFrom(Source&& other) noexcept;
    [[gnu::always_inline]] void destroy() noexcept
    {
        // Numbers and texts, nearly every value destroyed, inline; the shared kinds out of line.
        if (m_kind == ZuvKind::Number) {
            m_number.~ZuvNumber();
        } else if (m_kind > ZuvKind::Logical && m_kind != ZuvKind::Date && m_kind != ZuvKind::EmptyDate) {
            if (m_kind == ZuvKind::Text)
                zuvReleaseText(m_text);
            else
                destroySlow();
        }
        m_kind = ZuvKind::Nil;
    }
    void destroySlow() noexcept;

    ZuvKind m_kind;
    union {
        bool m_bool;
        std::int64_t m_date;
        ZuvNumber m_number;
        QString m_text;
        ZuvArray m_array;
        ZuvRecord m_record;
        std::shared_ptr<ZuvBlock> m_block;
        std::shared_ptr<ZuvReference> m_reference;
        std::shared_ptr<ZuvObject> m_object;
    };
};

// The "=" operator: two texts compare by the right one's length (the left starts with it, so
// "ABC" = "AB" holds and "AB" = "ABC" does not), any other pair as "==" compares it.
inline bool zuvLooselyEqual(const ZuvValue& left, const ZuvValue& right)
{
    if (left.isText() && right.isText())
        return left.text().startsWith(right.text());
    return left == right;
}

size_t qHash(const ZuvValue& value, size_t seed = 0);

struct ZuvArrayData
{
    ZuvArrayData();
    explicit ZuvArrayData(ZuvList list);
    ~ZuvArrayData();
    ZuvArrayData(const ZuvArrayData&) = delete;
    ZuvArrayData& operator=(const ZuvArrayData&) = delete;

    ZuvList items;

    // Arrays alive in the process (a leak shows as a count that stays up after a runtime is gone).
    static std::int64_t liveCount();
};

// One level of a walk into nested arrays and records (display text, copies, conversions): past
// kZuvMaxValueDepth levels, as in an array that holds itself, it raises ZuvError "Prevelika dubina
// ugnježdenih vrednosti" instead of running out of stack.
inline constexpr int kZuvMaxValueDepth = 64;
class ZuvValueNesting
{
public:
    ZuvValueNesting();
    ~ZuvValueNesting();
    ZuvValueNesting(const ZuvValueNesting&) = delete;
    ZuvValueNesting& operator=(const ZuvValueNesting&) = delete;
};

// Where rows that are not held in memory come from (a table file): the fields of row `index` in
// order. read() runs with `mutex` held, on whichever thread uses the row first.
class ZuvRowSource
{
public:
    virtual ~ZuvRowSource();
    virtual std::vector<std::pair<QString, ZuvValue>> read(std::int64_t index) = 0;
    // Whether the rows have a field of that name: a name they lack is answered without a read.
    virtual bool hasField(QStringView key) const = 0;
    // A source whose rows can be read a field at a time (at most 64 fields): a program that reads
    // one field of a row decodes only that one. fieldIndex gives the place of a name (-1: none),
    // shape the names of row `index` in order with nil values (counted as a read, as read() is),
    // readField the value read() would give at that place. Both run with `mutex` held.
    virtual bool readsFieldByField() const { return false; }
    virtual int fieldIndex(QStringView) const { return -1; }
    virtual std::vector<std::pair<QString, ZuvValue>> shape(std::int64_t index) { return read(index); }
    virtual ZuvValue readField(std::int64_t, int) { return ZuvValue(); }
    // A work area made the record of row `index` (see ZuvAreaRows); with `mutex` held.
    virtual void rowMade(std::int64_t) {}
    ZuvRowLock mutex;
};

// The names of a record's fields in order, with the place of each name: held once for the rows of
// a table that have the same fields, so that each row keeps only its values. Immutable once made,
// so rows on any thread share it. A repeated name is found at its first place.
class ZuvRecordShape
{
public:
    explicit ZuvRecordShape(std::vector<QString> names);

    qsizetype size() const { return qsizetype(m_names.size()); }
    const QString& name(qsizetype place) const { return m_names[size_t(place)]; }
    const QString* names() const { return m_names.data(); }
    // The place of a name, -1 when the rows have no such field.
    int indexOf(QStringView key) const
    {
        if (m_slots.empty()) {
            for (size_t i = 0; i < m_names.size(); ++i) {
                if (zuvSameName(m_names[i], key))
                    return int(i);
            }
            return -1;
        }
        for (std::uint32_t slot = hashOf(key) & m_mask;; slot = (slot + 1) & m_mask) {
            const std::int32_t place = m_slots[slot];
            if (place < 0 || zuvSameName(m_names[size_t(place)], key))
                return place;
        }
    }
    // Whether these are exactly the names of `fields`, in order.
    bool sameNames(const std::pair<QString, ZuvValue>* fields, size_t count) const;
    // Whether every name is its own upper case (ASCII without small letters) and none repeats:
    // worked out once, since a copy of every row of the shape asks.
    bool upperAndUnique() const { return m_upperAndUnique; }

private:
    void buildSlots();
    static std::uint32_t hashOf(QStringView key) noexcept
    {
        std::uint32_t h = 2166136261u;
        for (const QChar c : key)
            h = (h ^ c.unicode()) * 16777619u;
        return h ^ (h >> 15);
    }

    std::vector<QString> m_names;
    // Open addressing over the names' places (-1: empty); none for a few names, read in a row.
    std::vector<std::int32_t> m_slots;
    std::uint32_t m_mask = 0;
    bool m_upperAndUnique = false;
};

// The fields of a record as (name, value) pairs in order, read where the record keeps them: the
// pairs of a record of its own, or its shape's names beside its values. Valid while the record
// neither gains nor loses a field. `Value` is const ZuvValue for a const record.
template <typename Value>
class ZuvFieldRange
{
public:
    using Field = std::pair<QString, ZuvValue>;
    using Pair = std::conditional_t<std::is_const_v<Value>, const Field, Field>;
    struct Ref
    {
        const QString& first;
        Value& second;
        operator Field() const { return {first, second}; }
    };
    class iterator
    {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Field;
        using difference_type = std::ptrdiff_t;
        using reference = Ref;
        struct Arrow
        {
            Ref ref;
            const Ref* operator->() const { return &ref; }
        };
        using pointer = Arrow;

        iterator() = default;
        iterator(Pair* pairs, const QString* names, Value* values, size_t at)
            : m_pairs(pairs), m_names(names), m_values(values), m_at(at)
        {}
        Ref operator*() const { return m_pairs ? Ref{m_pairs[m_at].first, m_pairs[m_at].second} : Ref{m_names[m_at], m_values[m_at]}; }
        Arrow operator->() const { return Arrow{**this}; }
        iterator& operator++()
        {
            ++m_at;
            return *this;
        }
        iterator operator++(int)
        {
            iterator before = *this;
            ++m_at;
            return before;
        }
        bool operator==(const iterator& other) const { return m_at == other.m_at; }
        size_t place() const { return m_at; }

    private:
        Pair* m_pairs = nullptr;
        const QString* m_names = nullptr;
        Value* m_values = nullptr;
        size_t m_at = 0;
    };

    ZuvFieldRange(Pair* pairs, size_t count)
        : m_pairs(pairs), m_count(count)
    {}
    ZuvFieldRange(const QString* names, Value* values, size_t count)
        : m_names(names), m_values(values), m_count(count)
    {}

    iterator begin() const { return iterator(m_pairs, m_names, m_values, 0); }
    iterator end() const { return iterator(m_pairs, m_names, m_values, m_count); }
    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    Ref operator[](size_t i) const { return *iterator(m_pairs, m_names, m_values, i); }
    Ref front() const { return (*this)[0]; }
    Ref back() const { return (*this)[m_count - 1]; }
    // A record of its own with these fields.
    operator std::vector<Field>() const
    {
        std::vector<Field> copy;
        copy.reserve(m_count);
        for (size_t i = 0; i < m_count; ++i) {
            const Ref f = (*this)[i];
            copy.emplace_back(f.first, f.second);
        }
        return copy;
    }

private:
    Pair* m_pairs = nullptr;
    const QString* m_names = nullptr;
    Value* m_values = nullptr;
    size_t m_count = 0;
};

// A map from text keys to values in insertion order (work-area rows have upper-case keys).
// A row of a source reads its fields on first use; while no access that can change them was made
// (a non-const one), its owner may let them go again, so a large table is never held whole.
// A row of a shape keeps only its values; it becomes a record of its own pairs when it gains or
// loses a field (set of a new key, editFields()), which moves its values: a pointer find() gave
// out ends there, as one into a grown vector would.
class ZuvRecordData
{
public:
    using Field = std::pair<QString, ZuvValue>;
    using Fields = ZuvFieldRange<const ZuvValue>;
    using MutableFields = ZuvFieldRange<ZuvValue>;

    ZuvRecordData() = default;
    explicit ZuvRecordData(std::vector<Field> fields)
        : m_fields(std::move(fields))
    {}
    // A row of `shape` with one value per name, in its order.
    ZuvRecordData(std::shared_ptr<const ZuvRecordShape> shape, std::unique_ptr<ZuvValue[]> values)
        : m_shape(std::move(shape))
        , m_values(std::move(values))
    {}
    // Row `index` (below 2^31) of a source, read on first use, or with the fields `read` already holds.
    ZuvRecordData(std::shared_ptr<ZuvRowSource> source, std::int64_t index, std::vector<Field> read, bool isRead)
        : m_fields(std::move(read))
        , m_source(std::move(source))
        , m_index(static_cast<std::int32_t>(index))
        , m_state(isRead ? kRead : kPending)
    {}

    const ZuvValue* find(QStringView key) const
    {
        if (m_shape) {
            const int place = m_shape->indexOf(key);
            return place < 0 ? nullptr : &m_values[size_t(place)];
        }
        return findOwn(key);
    }
    ZuvValue* find(QStringView key)
    {
        if (m_shape) {
            const int place = m_shape->indexOf(key);
            return place < 0 ? nullptr : &m_values[size_t(place)];
        }
        return findOwnMutable(key);
    }
    bool contains(QStringView key) const { return find(key) != nullptr; }
    // Replaces the value of an existing key or appends a new one.
    void set(const QString& key, ZuvValue value);
    // The fields in order; the values can be changed through the non-const range.
    Fields fields() const
    {
        if (m_shape)
            return Fields(m_shape->names(), m_values.get(), size_t(m_shape->size()));
        ensureRead();
        return Fields(m_fields.data(), m_fields.size());
    }
    MutableFields fields()
    {
        if (m_shape)
            return MutableFields(m_shape->names(), m_values.get(), size_t(m_shape->size()));
        own();
        return MutableFields(m_fields.data(), m_fields.size());
    }
    // The pairs themselves, for adding, removing or reordering fields. The changes are made
    // before the record is read again (its layout number is given up here).
    std::vector<Field>& editFields()
    {
        own();
        forgetLayout();
        return m_fields;
    }
    qsizetype size() const { return static_cast<qsizetype>(fields().size()); }
    // The shared names of a row of a shape (null for a record of its own pairs).
    const ZuvRecordShape* shape() const { return m_shape.get(); }
    const std::shared_ptr<const ZuvRecordShape>& sharedShape() const { return m_shape; }
    // A record of its own pairs (not a source's row) whose names are exactly the shape's keeps its
    // values beside the shape's names from now on; false, with nothing changed, for any other.
    bool adoptShape(const std::shared_ptr<const ZuvRecordShape>& shape);
    // A number of the names and order of a record of its own pairs, unique in the process and
    // kept until a field is added, removed or moved (so a reader may keep where a name is, or
    // that it is not there, under it); 0 for a row of a shape or a source's row not read whole.
    std::uint64_t layoutId() const
    {
        if (m_shape || m_state.load(std::memory_order_acquire) == kPending || m_state.load(std::memory_order_acquire) == kPartial)
            return 0;
        const std::uint64_t known = m_layout.load(std::memory_order_acquire);
        return known ? known : newLayout();
    }

    // The source of a row made from one (null for any other row) and its place there.
    const ZuvRowSource* source() const { return m_source.get(); }
    std::int64_t sourceIndex() const { return m_index; }
    // Still exactly the source's row: nothing was changed or could have been.
    bool isSourceRow() const { return m_source && m_state.load(std::memory_order_acquire) != kOwn; }
    // The fields are in memory now (some of them, for a row read a field at a time).
    bool isRead() const { return m_state.load(std::memory_order_acquire) != kPending; }
    // Lets the fields of a source row go while they are still the source's; true when they are not
    // held now. Only the source's owner calls it, on its thread, when nothing else holds the row.
    bool release();

private:
    // kPartial: the source's names are in place, with the values of the fields in m_decoded.
    enum : std::uint8_t { kOwn, kPending, kRead, kPartial };
    void ensureRead() const
    {
        const std::uint8_t state = m_state.load(std::memory_order_acquire);
        if (state == kPending || state == kPartial)
            readFromSource();
    }
    const ZuvValue* findOwn(QStringView key) const;
    ZuvValue* findOwnMutable(QStringView key);
    const ZuvValue* findInSource(QStringView key) const;
    // Turns a row of a shape into a record of its own pairs.
    void unshare();
    void own()
    {
        if (m_shape) {
            unshare();
            return;
        }
        ensureRead();
        if (m_state.load(std::memory_order_relaxed) != kOwn)
            m_state.store(kOwn, std::memory_order_release);
    }
    void readFromSource() const;
    std::uint64_t newLayout() const;
    void forgetLayout() const { m_layout.store(0, std::memory_order_release); }

    mutable std::vector<Field> m_fields;
    std::shared_ptr<ZuvRowSource> m_source;
    std::shared_ptr<const ZuvRecordShape> m_shape;
    std::unique_ptr<ZuvValue[]> m_values;
    mutable std::atomic<std::uint64_t> m_decoded{0};
    mutable std::atomic<std::uint64_t> m_layout{0}; // see layoutId(); 0: none given yet
    // The place (a table file holds far fewer than 2^31 rows) and the state share one word.
    std::int32_t m_index = -1;
    mutable std::atomic<std::uint8_t> m_state{kOwn};
};

// The shapes of one table's rows, so that rows with the same names in the same order share them:
// the last one found is tried first. Past a few dozen orders of names the others stay records of
// their own. For one thread at a time.
class ZuvRecordShapes
{
public:
    // The shape of these names in order, made on first need; null when there are too many.
    std::shared_ptr<const ZuvRecordShape> of(const std::vector<const QString*>& names);
    // Lets the row keep its values beside a shared shape (see ZuvRecordData::adoptShape).
    bool share(ZuvRecordData& row);

private:
    std::vector<std::shared_ptr<const ZuvRecordShape>> m_known;
    std::vector<const QString*> m_names;
    size_t m_last = 0;
};

// A reference made by @x: reads and writes the place it was made for.
class ZuvReference
{
public:
    std::function<ZuvValue()> getter;
    std::function<ZuvValue(const ZuvValue&)> setter;
    QString typeHint; // "date" when the variable held a date when the reference was made
};

// Legacy objects: dialog controls, INI objects, report objects. Names arrive in upper case.
class ZuvObject
{
public:
    virtual ~ZuvObject();
    virtual ZuvValue getProperty(const QString& name) = 0;
    virtual void setProperty(const QString& name, const ZuvValue& value) = 0;
    virtual ZuvValue call(const QString& name, const ZuvList& arguments) = 0;
    // Shown where a message names the object.
    virtual QString displayText() const;
};

ZuvArray zuvNewArray(ZuvList items = {});

// The arrays made on one thread while a runtime was current (see ZuvArenaScope). Arrays are shared
// pointers, so an array that holds itself, directly or through others, is never freed by counting;
// breakCycles, called when the runtime ends, empties exactly the arrays nothing outside the arena's
// arrays still holds, which frees them and every cycle among them.
class ZuvArrayArena
{
public:
    void add(const ZuvArray& array);
    void breakCycles();

private:
    std::vector<std::weak_ptr<ZuvArrayData>> m_arrays;
    // Entries before m_settled outlived the last sweep; only those after it are swept every
    // kYoungSweep entries, all of them once the list has doubled since the last full sweep.
    static constexpr size_t kYoungSweep = 4096;
    size_t m_settled = 0;
    size_t m_sweepAllAt = 2 * kYoungSweep;
};

// The arena the arrays this thread makes now go to (null: none). Initial-exec: every library of the
// suite is loaded with the program, so it is read straight off the thread pointer.
[[gnu::tls_model("initial-exec")]] extern constinit thread_local ZuvArrayArena* t_zuvArena;

// An array this thread made is known to the current arena, as zuvNewArray's are: for a maker that
// fills the array's own list first and hands the array over once it is whole.
inline void zuvJoinArena(const ZuvArray& array)
{
    if (ZuvArrayArena* arena = t_zuvArena)
        arena->add(array);
}

// Makes an arena current on this thread for the lifetime of the scope (scopes nest). Inline: a scope
// is made at every compiled expression and call, and a call of its own cost more than the swap.
class ZuvArenaScope
{
public:
    explicit ZuvArenaScope(ZuvArrayArena* arena)
        : m_previous(t_zuvArena)
    {
        t_zuvArena = arena;
    }
    ~ZuvArenaScope() { t_zuvArena = m_previous; }
    ZuvArenaScope(const ZuvArenaScope&) = delete;
    ZuvArenaScope& operator=(const ZuvArenaScope&) = delete;

private:
    ZuvArrayArena* m_previous;
};
ZuvRecord zuvNewRecord(std::vector<ZuvRecordData::Field> fields = {});

// The value operations every part of the runtime relies on.
bool zuvTruth(const ZuvValue& value);
bool zuvEmpty(const ZuvValue& value);
QString zuvType(const ZuvValue& value);
// ZuvError "Očekivan broj, dobijeno " + display text for anything but a number.
ZuvNumber zuvNumber(const ZuvValue& value);
// ZuvError "Očekivan ceo broj" for a fraction.
std::int64_t zuvInteger(const ZuvValue& value);
// A deep copy with record keys upper-cased (a later key wins over an earlier one of the same case).
ZuvValue zuvNormalize(const ZuvValue& value);
// The text of a value inside messages (dates as 2024-01-31 00:00:00.000, nil as null).
QString zuvDisplayText(const ZuvValue& value);
// ZuvNumber construction from any value: numbers unchanged, text parsed ("Neispravan broj: "),
// anything else ZuvNumberError "Očekivan broj: ".
ZuvNumber zuvNumberFrom(const ZuvValue& value);
// Whole numbers from host code, and the blank trimming of the text functions (any white space).
ZuvValue zuvInt(std::int64_t value);
QString zuvTrimLeft(const QString& text);
QString zuvTrimRight(const QString& text);
// The same, cutting a text nothing else shares in place.
QString zuvTrimLeft(QString&& text);
QString zuvTrimRight(QString&& text);

} // namespace zuv
