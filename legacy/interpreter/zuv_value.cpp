/*
 * Implements the interpreter's dynamic value, a kind tag over a hand-managed union, with its
 * copying, comparison, hashing and conversions. Arrays, records, blocks, references and objects
 * sit behind shared pointers, so a copied value shares them, while zuvNormalize() builds new
 * arrays and records. A record's fields may come lazily from a row source, under that source's
 * mutex, or pair their values with a ZuvRecordShape of names shared by many rows. ZuvArrayArena
 * watches arrays through weak pointers, and its breakCycles() empties those that just hold one
 * another. The recursive walks to text, to QVariant and in zuvNormalize() count their depth
 * through ZuvValueNesting.
 */
#include "legacy/interpreter/zuv_value.h"

#include "legacy/interpreter/zuv_error.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

namespace zuv {

// The member has no living object yet, so it is built in its storage with placement new; an
// assignment would treat raw bytes as a shared pointer. The constructors below do the same for
// their kinds.
ZuvValue::ZuvValue(ZuvArray a) noexcept
    : m_kind(ZuvKind::Array)
{
    new (&m_array) ZuvArray(std::move(a));
}

ZuvValue::ZuvValue(ZuvRecord r) noexcept
    : m_kind(ZuvKind::Record)
{
    new (&m_record) ZuvRecord(std::move(r));
}

ZuvValue::ZuvValue(std::shared_ptr<ZuvBlock> b) noexcept
    : m_kind(ZuvKind::Block)
{
    new (&m_block) std::shared_ptr<ZuvBlock>(std::move(b));
}

ZuvValue::ZuvValue(std::shared_ptr<ZuvReference> r) noexcept
    : m_kind(ZuvKind::Reference)
{
    new (&m_reference) std::shared_ptr<ZuvReference>(std::move(r));
}

ZuvValue::ZuvValue(std::shared_ptr<ZuvObject> o) noexcept
    : m_kind(ZuvKind::Object)
{
    new (&m_object) std::shared_ptr<ZuvObject>(std::move(o));
}

// One switch for copy and move: Source is const ZuvValue& or ZuvValue, and forwarding it moves the
// active member only when the source may be moved from.
template <typename Source>
void ZuvValue::constructFrom(Source&& other) noexcept
{
    // The source's kind is left as it is, even on a move: its member is then emptied but still
    // alive, and the source's own destruction has to end it.
    m_kind = other.m_kind;
    // Arrays and records are most of what is copied here (numbers and texts are copied inline):
    // tested before the switch's table.
    if (m_kind == ZuvKind::Array) [[likely]] {
        new (&m_array) ZuvArray(std::forward<Source>(other).m_array);
        return;
    }
    if (m_kind == ZuvKind::Record) {
        new (&m_record) ZuvRecord(std::forward<Source>(other).m_record);
        return;
    }
    switch (m_kind) {
    case ZuvKind::Nil:
    case ZuvKind::EmptyDate:
        break;
    case ZuvKind::Logical:
        m_bool = other.m_bool;
        break;
    case ZuvKind::Date:
        m_date = other.m_date;
        break;
    case ZuvKind::Number:
        new (&m_number) ZuvNumber(std::forward<Source>(other).m_number);
        break;
    case ZuvKind::Text:
        new (&m_text) QString(std::forward<Source>(other).m_text);
        break;
    case ZuvKind::Array:
        new (&m_array) ZuvArray(std::forward<Source>(other).m_array);
        break;
    case ZuvKind::Record:
        new (&m_record) ZuvRecord(std::forward<Source>(other).m_record);
        break;
    case ZuvKind::Block:
        new (&m_block) std::shared_ptr<ZuvBlock>(std::forward<Source>(other).m_block);
        break;
    case ZuvKind::Reference:
        new (&m_reference) std::shared_ptr<ZuvReference>(std::forward<Source>(other).m_reference);
        break;
    case ZuvKind::Object:
        new (&m_object) std::shared_ptr<ZuvObject>(std::forward<Source>(other).m_object);
        break;
    }
}

// Like moveFrom(), this expects a value without a live member: constructFrom() builds over the
// storage and would leak what was still there.
void ZuvValue::copyFrom(const ZuvValue& other) noexcept
{
    constructFrom(other);
}

void ZuvValue::moveFrom(ZuvValue&& other) noexcept
{
    constructFrom(std::move(other));
}

// Ends the active member by hand, since a union does not do so itself. The kind goes back to Nil
// afterwards, so that a second call finds nothing to destroy.
void ZuvValue::destroySlow() noexcept
{
    // Arrays and records are nearly all that come here: tested before the switch's table.
    if (m_kind == ZuvKind::Array) [[likely]] {
        m_array.~ZuvArray();
        m_kind = ZuvKind::Nil;
        return;
    }
    if (m_kind == ZuvKind::Record) {
        m_record.~ZuvRecord();
        m_kind = ZuvKind::Nil;
        return;
    }
    switch (m_kind) {
    case ZuvKind::Number:
        m_number.~ZuvNumber();
        break;
    case ZuvKind::Text:
        zuvReleaseText(m_text);
        break;
    case ZuvKind::Array:
        m_array.~ZuvArray();
        break;
    case ZuvKind::Record:
        m_record.~ZuvRecord();
        break;
    case ZuvKind::Block:
        m_block.~shared_ptr<ZuvBlock>();
        break;
    case ZuvKind::Reference:
        m_reference.~shared_ptr<ZuvReference>();
        break;
    case ZuvKind::Object:
        m_object.~shared_ptr<ZuvObject>();
        break;
    // Nil, Logical, Date and EmptyDate own nothing that needs a destructor.
    default:
        break;
    }
    m_kind = ZuvKind::Nil;
}

// Kinds are not converted into one another: the number 1 and the text "1" differ. Arrays, records,
// blocks, references and objects are compared by pointer, so two arrays with equal items are still
// different values.
bool ZuvValue::operator==(const ZuvValue& other) const
{
    if (m_kind != other.m_kind)
        return false;
    switch (m_kind) {
    case ZuvKind::Nil:
    case ZuvKind::EmptyDate:
        return true;
    case ZuvKind::Logical:
        return m_bool == other.m_bool;
    case ZuvKind::Date:
        return m_date == other.m_date;
    case ZuvKind::Number:
        return m_number == other.m_number;
    case ZuvKind::Text: {
        // Unit for unit, as QString's == compares, without its general comparison: texts of one
        // size are mostly the very same string or differ early.
        const qsizetype size = m_text.size();
        // The sizes have to agree before memcmp, which reads the same number of bytes from both: 3
        // units are 6 bytes. Texts that share a buffer are settled by the pointer, and empty ones
        // without touching their data.
        return size == other.m_text.size()
               && (size == 0 || m_text.constData() == other.m_text.constData()
                   || std::memcmp(m_text.constData(), other.m_text.constData(), size_t(size) * sizeof(QChar)) == 0);
    }
    case ZuvKind::Array:
        return m_array == other.m_array;
    case ZuvKind::Record:
        return m_record == other.m_record;
    case ZuvKind::Block:
        return m_block == other.m_block;
    case ZuvKind::Reference:
        return m_reference == other.m_reference;
    case ZuvKind::Object:
        return m_object == other.m_object;
    }
    return false;
}

// Keeps to the rule of operator==: what is compared by pointer is hashed by pointer. Changing the
// items of an array therefore leaves its hash as it was, and it can still be found as a key.
size_t qHash(const ZuvValue& value, size_t seed)
{
    switch (value.kind()) {
    case ZuvKind::Nil:
        return seed;
    case ZuvKind::EmptyDate:
        return kZuvEmptyDateHash ^ seed;
    case ZuvKind::Logical:
        return qHash(value.logical(), seed);
    case ZuvKind::Date:
        return qHash(value.julianDay(), seed);
    case ZuvKind::Number:
        return qHash(value.number(), seed);
    case ZuvKind::Text:
        return qHash(value.text(), seed);
    case ZuvKind::Array:
        return qHash(static_cast<const void*>(value.array().get()), seed);
    case ZuvKind::Record:
        return qHash(static_cast<const void*>(value.record().get()), seed);
    case ZuvKind::Block:
        return qHash(static_cast<const void*>(value.block().get()), seed);
    case ZuvKind::Reference:
        return qHash(static_cast<const void*>(value.reference().get()), seed);
    case ZuvKind::Object:
        return qHash(static_cast<const void*>(value.object().get()), seed);
    }
    return seed;
}

ZuvValue ZuvValue::fromVariant(const QVariant& value)
{
    // A null variant can still carry a type: for a date it becomes the empty date and for a string
    // an empty text, so that zuvType() still gives D or C. Otherwise the result is Nil.
    if (!value.isValid() || value.isNull()) {
        if (value.typeId() == QMetaType::QDate)
            return ZuvValue(kZuvEmptyDate);
        if (value.typeId() == QMetaType::QString)
            return ZuvValue(QString());
        return ZuvValue();
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        return ZuvValue(value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return ZuvValue(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Unsigned 64-bit values can exceed the signed range, as 18446744073709551615 does, so
        // they pass through decimal text instead of toLongLong().
        return ZuvValue(ZuvNumber::parse(QString::number(value.toULongLong())));
    case QMetaType::Double:
    case QMetaType::Float:
        return ZuvValue(ZuvNumber::fromDouble(value.toDouble()));
    case QMetaType::QString:
        return ZuvValue(value.toString());
    case QMetaType::QDate:
        return ZuvValue(value.toDate());
    case QMetaType::QDateTime:
        // Just the date is kept; the time of day is lost.
        return ZuvValue(value.toDateTime().date());
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        ZuvList items;
        for (const QVariant& item : value.toList())
            items.push_back(fromVariant(item));
        return ZuvValue(zuvNewArray(std::move(items)));
    }
    case QMetaType::QVariantMap: {
        ZuvRecord record = zuvNewRecord();
        const QVariantMap map = value.toMap();
        // Keys that differ in case alone fall together in one field, and the later one wins: QMap
        // gives "AB" before "ab", so the value of "ab" overwrites the other.
        for (auto it = map.begin(); it != map.end(); ++it)
            record->set(it.key().toUpper(), fromVariant(it.value()));
        return ZuvValue(record);
    }
    case QMetaType::QVariantHash: {
        ZuvRecord record = zuvNewRecord();
        const QVariantHash map = value.toHash();
        // Same merging of keys as above, but the fields come in the hash's iteration order, which
        // Qt does not define.
        for (auto it = map.begin(); it != map.end(); ++it)
            record->set(it.key().toUpper(), fromVariant(it.value()));
        return ZuvValue(record);
    }
    default:
        break;
    }
    // Takes back a value that toVariant() had wrapped whole, such as a block or an object. Other
    // types end as their string form, which is empty where Qt has no conversion.
    if (value.canConvert<ZuvValue>())
        return value.value<ZuvValue>();
    return ZuvValue(value.toString());
}

// Not an exact inverse of fromVariant(): a number leaves as its decimal text and would come back
// as a text. Kinds without a QVariant counterpart travel wrapped as a ZuvValue.
QVariant ZuvValue::toVariant() const
{
    switch (m_kind) {
    case ZuvKind::Nil:
        return {};
    case ZuvKind::Logical:
        return m_bool;
    case ZuvKind::Number:
        return m_number.toString();
    case ZuvKind::Text:
        return m_text;
    case ZuvKind::Date:
        return date();
    case ZuvKind::EmptyDate:
        return QDate();
    case ZuvKind::Array: {
        // Holds one level of depth until the end of the scope. An array that contains itself thus
        // ends in an error rather than in an overflowing stack.
        const ZuvValueNesting nesting;
        QVariantList list;
        for (const ZuvValue& item : m_array->items)
            list.append(item.toVariant());
        return list;
    }
    case ZuvKind::Record: {
        const ZuvValueNesting nesting;
        QVariantMap map;
        for (const auto& [key, item] : std::as_const(*m_record).fields())
            map.insert(key, item.toVariant());
        return map;
    }
    default:
        return QVariant::fromValue(*this);
    }
}

ZuvRowSource::~ZuvRowSource() = default;

// Gives the record's present layout a number from a process-wide counter; 0 means that none has
// been given. If two readers draw 7 and 8 and the first stores its 7, the exchange of the second
// fails, puts 7 into `expected` and returns that. The 8 stays unused, which does no harm because
// the numbers need not be consecutive.
std::uint64_t ZuvRecordData::newLayout() const
{
    static std::atomic<std::uint64_t> next{0};
    std::uint64_t expected = 0;
    const std::uint64_t made = next.fetch_add(1, std::memory_order_relaxed) + 1;
    // Another reader may have given one meanwhile: both keep that one.
    if (m_layout.compare_exchange_strong(expected, made, std::memory_order_acq_rel))
        return made;
    return expected;
}

// Completes the row under the source's mutex. The state is read again once the lock is held, since
// another reader may have finished the row during the wait; then there is nothing left to do.
void ZuvRecordData::readFromSource() const
{
    const std::lock_guard lock(m_source->mutex);
    forgetLayout();
    const std::uint8_t state = m_state.load(std::memory_order_relaxed);
    if (state == kPending) {
        m_fields = m_source->read(m_index);
        // Stored after the fields, with release: a reader that sees kRead through an acquire load,
        // as in findOwn(), also sees the finished fields and needs no lock.
        m_state.store(kRead, std::memory_order_release);
    } else if (state == kPartial) {
        // The rest in their places: what find() gave out stays where it is.
        const std::uint64_t decoded = m_decoded.load(std::memory_order_relaxed);
        for (size_t f = 0; f < m_fields.size(); ++f) {
            // One bit for each decoded field: with three fields and the mask 101 in binary, fields
            // 0 and 2 stay untouched and field 1 is read now.
            if (!(decoded & (std::uint64_t(1) << f)))
                m_fields[f].second = m_source->readField(m_index, int(f));
        }
        m_state.store(kRead, std::memory_order_release);
    }
}

// Drops the decoded fields of a row that its source can read again, and returns true when the row
// is pending afterwards. Pointers that find() gave into those fields are dead from then on, so no
// one may still be using them.
bool ZuvRecordData::release()
{
    if (!m_source)
        return false;
    const std::lock_guard lock(m_source->mutex);
    const std::uint8_t state = m_state.load(std::memory_order_relaxed);
    // A pending row has nothing to drop and counts as released. A row in a further state is
    // refused and keeps its fields.
    if (state != kRead && state != kPartial)
        return state == kPending;
    // The swap gives the memory back, whereas clear() would keep the vector's capacity.
    std::vector<Field>().swap(m_fields);
    forgetLayout();
    m_decoded.store(0, std::memory_order_relaxed);
    m_state.store(kPending, std::memory_order_release);
    return true;
}

// One field of a row its source reads a field at a time, decoded on its first use.
const ZuvValue* ZuvRecordData::findInSource(QStringView key) const
{
    const int f = m_source->fieldIndex(key);
    if (f < 0)
        return nullptr;
    // The mask has 64 bits, so a source that is read field by field has to keep its field indexes
    // below 64.
    const std::uint64_t bit = std::uint64_t(1) << f;
    // The way without a lock for a field decoded earlier. Its bit is set with release after the
    // value is written, and the acquire load here pairs with that, so the value is seen complete.
    if (m_state.load(std::memory_order_acquire) == kPartial && (m_decoded.load(std::memory_order_acquire) & bit))
        return &m_fields[size_t(f)].second;
    {
        const std::lock_guard lock(m_source->mutex);
        const std::uint8_t state = m_state.load(std::memory_order_relaxed);
        if (state == kPending || state == kPartial) {
            if (state == kPending) {
                forgetLayout();
                // Lays out the places of the fields before the first one is decoded. Later reads
                // fill them without resizing the vector, which keeps the pointers already returned
                // valid.
                m_fields = m_source->shape(m_index);
                m_decoded.store(0, std::memory_order_relaxed);
            }
            if (!(m_decoded.load(std::memory_order_relaxed) & bit)) {
                m_fields[size_t(f)].second = m_source->readField(m_index, f);
                // The bit follows the value: set earlier, it would let a reader without the lock
                // take a half-written field.
                m_decoded.fetch_or(bit, std::memory_order_release);
            }
            m_state.store(kPartial, std::memory_order_release);
            return &m_fields[size_t(f)].second;
        }
    }
    // Read whole meanwhile.
    for (const Field& field : m_fields) {
        if (zuvSameName(field.first, key))
            return &field.second;
    }
    return nullptr;
}

// Takes the cheapest way the row allows: a single field where the source can read one, otherwise
// the whole row and then a search by name. Returns null for an unknown name.
const ZuvValue* ZuvRecordData::findOwn(QStringView key) const
{
    const std::uint8_t state = m_state.load(std::memory_order_acquire);
    if (state == kPending || state == kPartial) {
        if (m_source->readsFieldByField())
            return findInSource(key);
        // The source can deny a name without decoding anything, so a pending row stays pending.
        if (state == kPending && !m_source->hasField(key))
            return nullptr;
    }
    ensureRead();
    for (const Field& field : m_fields) {
        if (zuvSameName(field.first, key))
            return &field.second;
    }
    return nullptr;
}

// Calls own() before searching, as the caller may write through the result. The pointer leads into
// m_fields and does not outlive a change that moves them, such as a field added by set().
ZuvValue* ZuvRecordData::findOwnMutable(QStringView key)
{
    own();
    for (Field& field : m_fields) {
        if (zuvSameName(field.first, key))
            return &field.second;
    }
    return nullptr;
}

void ZuvRecordData::set(const QString& key, ZuvValue value)
{
    // An existing field keeps its position and the spelling of its name; its value alone is
    // replaced.
    if (ZuvValue* slot = find(key)) {
        *slot = std::move(value);
        return;
    }
    own();
    // The names change here, so the old layout number no longer describes the record.
    forgetLayout();
    m_fields.emplace_back(key, std::move(value));
}

// Turns a record with a shared shape back into one that holds its own pairs of name and value. It
// needs a shape to be present, and lets go of the shape and the values last because the loop reads
// from both.
void ZuvRecordData::unshare()
{
    const size_t count = size_t(m_shape->size());
    std::vector<Field> own;
    // One place to spare, so that a field added next does not move the vector: 4 fields reserve 5
    // places.
    own.reserve(count + 1);
    for (size_t i = 0; i < count; ++i)
        own.emplace_back(m_shape->name(qsizetype(i)), std::move(m_values[i]));
    m_fields = std::move(own);
    forgetLayout();
    m_values.reset();
    m_shape.reset();
}

ZuvRecordShape::ZuvRecordShape(std::vector<QString> names)
    : m_names(std::move(names))
{
    // A few names are found faster in a row than through a hash.
    if (m_names.size() > 6)
        buildSlots();
    // True when upper-casing would change no name and no name occurs twice; zuvNormalize() then
    // shares the shape instead of rebuilding the names. A character from 0x80 on counts against it
    // without a closer look, which costs just the slower way. The slots have to be built before
    // this, as indexOf() is used below.
    m_upperAndUnique = true;
    for (qsizetype i = 0; i < size() && m_upperAndUnique; ++i) {
        for (const QChar c : name(i)) {
            if (c.unicode() >= 0x80 || (c.unicode() >= u'a' && c.unicode() <= u'z'))
                m_upperAndUnique = false;
        }
        // A name that occurs twice is found at one of its places, so at the other place the index
        // differs from i.
        if (indexOf(name(i)) != int(i))
            m_upperAndUnique = false;
    }
}

// Builds an open-addressed table of indexes with linear probing. The room is a power of two, so
// that a mask can replace the division, and at least twice the number of names, so that a probe
// meets a free slot: 7 names get 16 slots, 9 names get 32.
void ZuvRecordShape::buildSlots()
{
    std::uint32_t room = 16;
    while (room < m_names.size() * 2)
        room *= 2;
    m_slots.assign(room, -1);
    m_mask = room - 1;
    for (size_t i = 0; i < m_names.size(); ++i) {
        std::uint32_t slot = hashOf(m_names[i]) & m_mask;
        // The probe also stops at an equal name, whose slot is then left alone: of two equal names
        // the first stays findable. This needs hashOf() to agree for names that zuvSameName()
        // takes as equal.
        while (m_slots[slot] >= 0 && !zuvSameName(m_names[size_t(m_slots[slot])], m_names[i]))
            slot = (slot + 1) & m_mask;
        if (m_slots[slot] < 0)
            m_slots[slot] = std::int32_t(i);
    }
}

// Compares place by place, so the order counts: the names A, B do not match B, A. adoptShape()
// depends on this, since it pairs values with names by position.
bool ZuvRecordShape::sameNames(const std::pair<QString, ZuvValue>* fields, size_t count) const
{
    if (count != m_names.size())
        return false;
    for (size_t i = 0; i < count; ++i) {
        if (!zuvSameName(m_names[i], fields[i].first))
            return false;
    }
    return true;
}

// Replaces the record's own names by the shared ones and moves its values into a bare array. On
// false nothing has been touched, so share() can go on to try another shape. A null shape is
// refused too, which covers of() having no room left.
bool ZuvRecordData::adoptShape(const std::shared_ptr<const ZuvRecordShape>& shape)
{
    if (!shape || m_shape || m_source || !shape->sameNames(m_fields.data(), m_fields.size()))
        return false;
    const size_t count = m_fields.size();
    auto values = std::make_unique<ZuvValue[]>(count);
    // Each place is NULL: the value is moved in as it is made, without an assignment's checks.
    for (size_t i = 0; i < count; ++i) {
        std::destroy_at(&values[i]);
        std::construct_at(&values[i], std::move(m_fields[i].second));
    }
    std::vector<Field>().swap(m_fields);
    forgetLayout();
    m_values = std::move(values);
    m_shape = shape;
    return true;
}

namespace {

// Bounds both the memory and the search in of(): a 33rd set of names gets no shape, and its rows
// keep their own names.
constexpr size_t kMostShapes = 32;

bool sameNames(const ZuvRecordShape& shape, const std::vector<const QString*>& names)
{
    if (size_t(shape.size()) != names.size())
        return false;
    for (size_t i = 0; i < names.size(); ++i) {
        if (!zuvSameName(shape.name(qsizetype(i)), *names[i]))
            return false;
    }
    return true;
}

} // namespace

// Finds the shape with these names in this order or makes one with its own copies of them. The
// last hit is tried first, as rows with the same names tend to follow each other. Returns null
// once the limit is reached and the names are new.
std::shared_ptr<const ZuvRecordShape> ZuvRecordShapes::of(const std::vector<const QString*>& names)
{
    // The bounds test also covers the start, when no shape is known yet.
    if (m_last < m_known.size() && sameNames(*m_known[m_last], names))
        return m_known[m_last];
    for (size_t i = 0; i < m_known.size(); ++i) {
        if (sameNames(*m_known[i], names)) {
            m_last = i;
            return m_known[i];
        }
    }
    if (m_known.size() >= kMostShapes)
        return nullptr;
    std::vector<QString> copy;
    copy.reserve(names.size());
    for (const QString* name : names)
        copy.push_back(*name);
    m_known.push_back(std::make_shared<const ZuvRecordShape>(std::move(copy)));
    m_last = m_known.size() - 1;
    return m_known.back();
}

bool ZuvRecordShapes::share(ZuvRecordData& row)
{
    // A row that already has a shape needs none, and one with a source gets its fields from there.
    if (row.shape() || row.source())
        return false;
    // A table's rows mostly have the names of the row before: its shape is offered to the row as
    // it is, without a list of the names (a row of other names is left exactly as it was).
    if (m_last < m_known.size() && row.adoptShape(m_known[m_last]))
        return true;
    const auto& fields = row.editFields();
    // The pointers lead into the row's own fields and are good until adoptShape() gives those up.
    // of() has run by then and has copied the names it needed.
    m_names.clear();
    for (const auto& field : fields)
        m_names.push_back(&field.first);
    return row.adoptShape(of(m_names));
}

ZuvObject::~ZuvObject() = default;

QString ZuvObject::displayText() const
{
    return QStringLiteral("<objekat>");
}

namespace {

// Counted with relaxed order, as the number guards no other memory; liveCount() is a snapshot
// while other threads make or drop arrays.
std::atomic<std::int64_t> g_liveArrays{0};
// Initial-exec: every library of the suite is loaded with the program, never opened later, so it is
// read straight off the thread pointer, without the lookup a position-independent build would
// otherwise plan for.
[[gnu::tls_model("initial-exec")]] thread_local int t_valueDepth = 0;

} // namespace

// constinit makes the null a compile-time start value, so reading the pointer needs no first-use
// check.
[[gnu::tls_model("initial-exec")]] constinit thread_local ZuvArrayArena* t_zuvArena = nullptr;

ZuvArrayData::ZuvArrayData()
{
    g_liveArrays.fetch_add(1, std::memory_order_relaxed);
}

ZuvArrayData::ZuvArrayData(ZuvList list)
    : items(std::move(list))
{
    g_liveArrays.fetch_add(1, std::memory_order_relaxed);
}

ZuvArrayData::~ZuvArrayData()
{
    g_liveArrays.fetch_sub(1, std::memory_order_relaxed);
}

std::int64_t ZuvArrayData::liveCount()
{
    return g_liveArrays.load(std::memory_order_relaxed);
}

// One depth is counted per thread across all nested walks. The test throws before the increment,
// because the destructor does not run for an object whose constructor threw, and the level would
// otherwise stay counted.
ZuvValueNesting::ZuvValueNesting()
{
    if (t_valueDepth >= kZuvMaxValueDepth)
        throw ZuvError::budget(QStringLiteral("Prevelika dubina ugnježdenih vrednosti"));
    ++t_valueDepth;
}

ZuvValueNesting::~ZuvValueNesting()
{
    --t_valueDepth;
}

ZuvArray zuvNewArray(ZuvList items)
{
    // The list's buffer handed over once, into the array's own list, rather than moved through
    // the constructor's parameter as well.
    ZuvArray array = std::make_shared<ZuvArrayData>();
    array->items.swap(items);
    zuvJoinArena(array);
    return array;
}

// Notes an array weakly, so the arena does not keep it alive. The list has two parts: entries
// below m_settled outlived an earlier sweep, those after it are young.
void ZuvArrayArena::add(const ZuvArray& array)
{
    // Most arrays are temporaries gone before the next one is made: the entries of those are
    // dropped at once, so that their memory (held with the entry) goes back while it is still in
    // the cache instead of thousands of arrays later.
    while (!m_arrays.empty() && m_arrays.back().expired())
        m_arrays.pop_back();
    // The loop above may have cut into the settled part. Without this, the unsigned subtraction
    // below would wrap to a huge number and start a sweep each time.
    m_settled = std::min(m_settled, m_arrays.size());
    if (m_arrays.size() - m_settled >= kYoungSweep) [[unlikely]] {
        // Arrays that lived past one sweep mostly live on (a table's rows, a cache): sweeping them
        // again at each round read thousands of far-apart counts for nothing. The young ones are
        // the recent, still cached, and mostly dead ones.
        const auto expired = [](const std::weak_ptr<ZuvArrayData>& w) { return w.expired(); };
        // Normally just the young part is swept; the whole list is taken once it has grown to
        // m_sweepAllAt.
        const auto from = m_arrays.size() >= m_sweepAllAt ? m_arrays.begin() : m_arrays.begin() + std::ptrdiff_t(m_settled);
        const bool all = from == m_arrays.begin();
        m_arrays.erase(std::remove_if(from, m_arrays.end(), expired), m_arrays.end());
        m_settled = m_arrays.size();
        // The next full sweep waits until the list has doubled, so its cost stays in proportion to
        // the growth: 10000 survivors put it at 20000, unless twice kYoungSweep is more.
        if (all)
            m_sweepAllAt = std::max<size_t>(2 * kYoungSweep, 2 * m_arrays.size());
    }
    m_arrays.emplace_back(array);
}

// Frees arrays that counting references cannot, because they contain one another. Owners and items
// are read without a lock, so no other thread may change these arrays meanwhile.
void ZuvArrayArena::breakCycles()
{
    // Trial deletion: an array is held from outside when it has more owners than the references
    // from the arena's own arrays (plus the one taken here); whatever such an array reaches stays.
    std::vector<ZuvArray> arrays;
    arrays.reserve(m_arrays.size());
    for (const std::weak_ptr<ZuvArrayData>& w : m_arrays) {
        if (ZuvArray a = w.lock())
            arrays.push_back(std::move(a));
    }
    // The arena starts anew. Arrays that survive this call are not entered again, so a later call
    // will not look at them.
    m_arrays.clear();
    m_settled = 0;
    m_sweepAllAt = 2 * kYoungSweep;
    if (arrays.empty())
        return;
    // indexOf() needs the order by address for its binary search. Duplicates have to go because a
    // second entry would be one more owner, while just one is subtracted below.
    std::sort(arrays.begin(), arrays.end());
    arrays.erase(std::unique(arrays.begin(), arrays.end()), arrays.end());
    auto indexOf = [&arrays](const ZuvArrayData* p) -> std::ptrdiff_t {
        auto it = std::lower_bound(arrays.begin(), arrays.end(), p,
                                   [](const ZuvArray& a, const ZuvArrayData* q) { return a.get() < q; });
        return it != arrays.end() && it->get() == p ? it - arrays.begin() : -1;
    };
    std::vector<long> inner(arrays.size(), 0);
    for (const ZuvArray& a : arrays) {
        // Counts direct array items alone. An array held through a record, a block or a reference
        // has an owner that is not counted here, so it looks held from outside and is kept.
        for (const ZuvValue& item : a->items) {
            if (item.isArray()) {
                const std::ptrdiff_t k = indexOf(item.array().get());
                if (k >= 0)
                    ++inner[static_cast<size_t>(k)];
            }
        }
    }
    std::vector<char> kept(arrays.size(), 0);
    std::vector<size_t> pending;
    for (size_t i = 0; i < arrays.size(); ++i) {
        // Say A and B hold just each other: each has 2 owners, the other array and `arrays`, and 2
        // - 1 is not more than the 1 inner reference, so both go. If a variable also holds A, 3 -
        // 1 is more than 1: A is kept, and B is reached through it.
        if (arrays[i].use_count() - 1 > inner[i]) {
            kept[i] = 1;
            pending.push_back(i);
        }
    }
    // Spreads the mark to what the kept arrays contain. A list of pending indexes replaces
    // recursion, so deep nesting cannot exhaust the stack, and the test of `kept` ends the walk on
    // cycles.
    while (!pending.empty()) {
        const size_t i = pending.back();
        pending.pop_back();
        for (const ZuvValue& item : arrays[i]->items) {
            if (item.isArray()) {
                const std::ptrdiff_t k = indexOf(item.array().get());
                if (k >= 0 && !kept[static_cast<size_t>(k)]) {
                    kept[static_cast<size_t>(k)] = 1;
                    pending.push_back(static_cast<size_t>(k));
                }
            }
        }
    }
    // Emptied only after the walk; the items die with `doomed`, while every array is still held.
    std::vector<ZuvList> doomed;
    for (size_t i = 0; i < arrays.size(); ++i) {
        if (!kept[i])
            doomed.push_back(std::move(arrays[i]->items));
    }
    doomed.clear();
}

ZuvRecord zuvNewRecord(std::vector<ZuvRecordData::Field> fields)
{
    return std::make_shared<ZuvRecordData>(std::move(fields));
}

// False are Nil, the empty date, the logical false, zero, a text without characters and an array
// without items. Records, blocks, references and objects count as true, a record without fields
// included.
bool zuvTruth(const ZuvValue& value)
{
    switch (value.kind()) {
    case ZuvKind::Nil:
    case ZuvKind::EmptyDate:
        return false;
    case ZuvKind::Logical:
        return value.logical();
    case ZuvKind::Number:
        return !value.number().isZero();
    case ZuvKind::Text:
        return !value.text().isEmpty();
    case ZuvKind::Array:
        return !value.array()->items.empty();
    default:
        return true;
    }
}

// Wider than the negation of zuvTruth(): a text of blanks is true there, yet empty here. Zero and
// the logical false are empty as well.
bool zuvEmpty(const ZuvValue& value)
{
    if (!zuvTruth(value))
        return true;
    if (value.isText()) {
        for (QChar c : value.text()) {
            if (!c.isSpace())
                return false;
        }
        return true;
    }
    return false;
}

// Dates share D whether empty or not, and records, references and objects share O, so the letter
// alone does not tell those kinds apart.
QString zuvType(const ZuvValue& value)
{
    switch (value.kind()) {
    case ZuvKind::Nil:
        return QStringLiteral("U");
    case ZuvKind::Logical:
        return QStringLiteral("L");
    case ZuvKind::Number:
        return QStringLiteral("N");
    case ZuvKind::Text:
        return QStringLiteral("C");
    case ZuvKind::Array:
        return QStringLiteral("A");
    case ZuvKind::Block:
        return QStringLiteral("B");
    case ZuvKind::Date:
    case ZuvKind::EmptyDate:
        return QStringLiteral("D");
    default:
        return QStringLiteral("O");
    }
}

// Takes numbers alone: the text "12" throws here, while zuvNumberFrom() parses it.
ZuvNumber zuvNumber(const ZuvValue& value)
{
    if (value.isNumber())
        return value.number();
    throw ZuvError::argument(QStringLiteral("Očekivan broj, dobijeno ") + zuvDisplayText(value));
}

std::int64_t zuvInteger(const ZuvValue& value)
{
    if (value.isNumber()) {
        const ZuvNumber& n = value.number();
        // The short way: without decimals the mantissa is already the value, and no scaling is
        // needed.
        if (n.decimals() == 0 && n.fitsInt64())
            return n.smallMantissa();
        // Decimals alone are no reason to refuse, as the value may still be whole; a fraction such
        // as 5.25 throws instead of being rounded.
        if (!n.isInteger())
            throw ZuvError::argument(QStringLiteral("Očekivan ceo broj"));
        return n.toInt();
    }
    // Called for its error: the value is not a number at this point, so it throws, and the return
    // below just satisfies the compiler.
    zuvNumber(value);
    return 0;
}

// Copies arrays and records through and through, with field names in upper case. Other values are
// returned as they are, so a block or an object inside stays shared with the source.
ZuvValue zuvNormalize(const ZuvValue& value)
{
    if (value.isArray()) {
        const ZuvValueNesting nesting;
        ZuvList items;
        items.reserve(value.array()->items.size());
        for (const ZuvValue& item : value.array()->items)
            items.push_back(zuvNormalize(item));
        return ZuvValue(zuvNewArray(std::move(items)));
    }
    if (value.isRecord()) {
        const ZuvValueNesting nesting;
        const ZuvRecordData& source = *value.record();
        // Names already upper case and each once: the copy shares them.
        if (const ZuvRecordShape* shape = source.shape(); shape && shape->upperAndUnique()) {
            const ZuvRecordData::Fields fields = source.fields();
            // Filled in the order of the shape's names, because the new record pairs the two by
            // position.
            auto values = std::make_unique<ZuvValue[]>(fields.size());
            for (size_t i = 0; i < fields.size(); ++i)
                values[i] = zuvNormalize(fields[i].second);
            return ZuvValue(std::make_shared<ZuvRecordData>(source.sharedShape(), std::move(values)));
        }
        ZuvRecord record = zuvNewRecord();
        record->editFields().reserve(source.fields().size());
        // Names that become equal in upper case merge: with "ab" before "AB", the field AB stands
        // in the first place with the value of the second.
        for (const auto& [key, item] : source.fields())
            record->set(key.toUpper(), zuvNormalize(item));
        return ZuvValue(record);
    }
    return value;
}

// Gives a readable text, not one to parse back: nested texts are not quoted, so an array with the
// one text "a, b" looks like an array of two.
QString zuvDisplayText(const ZuvValue& value)
{
    switch (value.kind()) {
    case ZuvKind::Nil:
        return QStringLiteral("null");
    case ZuvKind::Logical:
        return value.logical() ? QStringLiteral("true") : QStringLiteral("false");
    case ZuvKind::Number:
        return value.number().toString();
    case ZuvKind::Text:
        return value.text();
    case ZuvKind::Date: {
        const QDate d = value.date();
        // Padded with zeros to four and two digits, so month 3 appears as 03; the time part is
        // constant because the value holds no time.
        return QStringLiteral("%1-%2-%3 00:00:00.000")
            .arg(d.year(), 4, 10, QLatin1Char('0'))
            .arg(d.month(), 2, 10, QLatin1Char('0'))
            .arg(d.day(), 2, 10, QLatin1Char('0'));
    }
    case ZuvKind::EmptyDate:
        return QStringLiteral("  .  .    ");
    case ZuvKind::Array: {
        const ZuvValueNesting nesting;
        QStringList parts;
        for (const ZuvValue& item : value.array()->items)
            parts.append(zuvDisplayText(item));
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case ZuvKind::Record: {
        const ZuvValueNesting nesting;
        QStringList parts;
        for (const auto& [key, item] : std::as_const(*value.record()).fields())
            parts.append(key + QStringLiteral(": ") + zuvDisplayText(item));
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    case ZuvKind::Block:
        return QStringLiteral("<code block>");
    case ZuvKind::Reference:
        return QStringLiteral("<referenca>");
    case ZuvKind::Object:
        // The kind can be Object while the pointer is null; that shows the same as Nil.
        return value.object() ? value.object()->displayText() : QStringLiteral("null");
    }
    return {};
}

// Accepts a text as well as a number. Other kinds fail with ZuvNumberError, where zuvNumber()
// throws a ZuvError.
ZuvNumber zuvNumberFrom(const ZuvValue& value)
{
    if (value.isNumber())
        return value.number();
    if (value.isText())
        return ZuvNumber::parse(value.text());
    throw ZuvNumberError(ZuvNumberError::Kind::Argument, QStringLiteral("Očekivan broj: ") + zuvDisplayText(value));
}

ZuvValue zuvInt(std::int64_t value)
{
    return ZuvValue(static_cast<long long>(value));
}

// isSpace() also covers tabs, line ends and other Unicode white space. A text of nothing else
// gives an empty result, as the index stops at the size.
QString zuvTrimLeft(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    return text.mid(i);
}

QString zuvTrimRight(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isSpace())
        --end;
    return text.left(end);
}

// Trims in the text's own buffer when no other string shares it. A shared buffer would first be
// copied whole by remove(), so that case goes to the overload that copies just the part that
// stays.
QString zuvTrimLeft(QString&& text)
{
    if (!text.isDetached())
        return zuvTrimLeft(std::as_const(text));
    const QChar* data = text.constData();
    qsizetype i = 0;
    while (i < text.size() && data[i].isSpace())
        ++i;
    text.remove(0, i);
    return std::move(text);
}

QString zuvTrimRight(QString&& text)
{
    if (!text.isDetached())
        return zuvTrimRight(std::as_const(text));
    // Read through constData(), which does not detach; truncate() then shortens the text without
    // moving its characters.
    const QChar* data = text.constData();
    qsizetype end = text.size();
    while (end > 0 && data[end - 1].isSpace())
        --end;
    text.truncate(end);
    return std::move(text);
}

} // namespace zuv
