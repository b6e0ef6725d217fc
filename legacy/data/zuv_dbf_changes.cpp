#include "legacy/data/zuv_dbf_changes.h"

#include "legacy/data/zuv_dbf_internal.h"
#include "legacy/data/zuv_dbf_rows.h"
#include "legacy/data/zuv_dbf_writer.h"
#include "legacy/interpreter/zuv_error.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

namespace zuv {

using dbf_detail::dbfError;
using dbf_detail::sameRecord;

namespace {

using Meta = ZuvDbfOpenTable;

// Texts given to a column before its repeats decide whether the last one is kept.
constexpr int kKeptTextTrial = 64;

// The names that found fields, each in its place by its text.
constexpr size_t kNameSlots = 128;

// Whether a text given for a field is the one given last time (null: none yet). Numbered texts
// (codes, "Artikal 12") mostly differ in their last letter, which is looked at first.
bool sameText(const QString& given, const QString& last)
{
    if (last.isNull() || given.size() != last.size())
        return false;
    if (given.constData() == last.constData())
        return true;
    // Unit for unit, as QString's == compares, in one memcmp.
    return given.isEmpty()
           || (given.back() == last.back()
               && std::memcmp(given.constData(), last.constData(), size_t(given.size()) * sizeof(QChar)) == 0);
}

// The names of the rows the driver makes for a table, shared by all of them.
const std::shared_ptr<const ZuvRecordShape>& rowShapeOf(Meta& meta)
{
    if (!meta.rowShape) {
        std::vector<QString> names;
        names.reserve(size_t(meta.fields.size()));
        for (const ZuvField& field : std::as_const(meta.fields))
            names.push_back(field.name());
        meta.rowShape = std::make_shared<const ZuvRecordShape>(std::move(names));
    }
    return meta.rowShape;
}

} // namespace

qsizetype ZuvDbfChanges::fieldOf(Meta& meta, size_t k, const ZuvValue& name)
{
    qsizetype f = -1;
    if (name.isText()) {
        // A program names the fields with the same literals on every call: the very string
        // seen at this place last time names the same field.
        if (meta.pairNames.size() <= k)
            meta.pairNames.resize(k + 1);
        auto& [seen, field] = meta.pairNames[k];
        const bool known = !seen.isNull() && name.text().constData() == seen.constData() && name.text().size() == seen.size();
        if (known)
            f = field;
        // Names made afresh for each change (an IO statement's) are mostly the last one again.
        if (f < 0 && !seen.isNull() && name.text().size() == seen.size()
            && std::memcmp(name.text().constData(), seen.constData(), size_t(seen.size()) * sizeof(QChar)) == 0)
            f = field;
        // Several changes of a table name different fields at one place, with the very strings
        // of their literals or with names a program puts together anew (a column's number
        // appended): a text held here names the field it named before (the same text always
        // names the same field), found by its units without a look at the table's names.
        const QString& text = name.text();
        size_t slot = kNameSlots;
        if (f < 0 || !known) {
            std::uint32_t hash = 2166136261u;
            for (const QChar c : text)
                hash = (hash ^ c.unicode()) * 16777619u;
            slot = hash % kNameSlots;
        }
        if (f < 0 && !text.isEmpty()) {
            if (meta.namesByString.empty())
                meta.namesByString.resize(kNameSlots);
            const auto& [held, heldField] = meta.namesByString[slot];
            if (held.size() == text.size()
                && (held.constData() == text.constData()
                    || std::memcmp(held.constData(), text.constData(), size_t(text.size()) * sizeof(QChar)) == 0))
                f = heldField;
        }
        // Programs mostly write the names as they are; the case-blind comparison comes second.
        // The rows' shape has each name's first field, as a scan in column order finds it.
        if (f < 0)
            f = rowShapeOf(meta)->indexOf(name.text());
        for (qsizetype i = 0; i < meta.fields.size() && f < 0; ++i) {
            if (meta.fields[i].name().compare(name.text(), Qt::CaseInsensitive) == 0)
                f = i;
        }
        if (f >= 0 && !known) {
            seen = name.text();
            field = f;
            ++meta.pairNamesVersion;
            if (!name.text().isEmpty() && meta.namesByString.size() == kNameSlots) {
                auto& [held, heldField] = meta.namesByString[slot];
                if (held.constData() != seen.constData() || held.size() != seen.size()) {
                    held = seen;
                    heldField = f;
                }
            }
        }
    }
    return f;
}

bool ZuvDbfChanges::namePairs(Meta& meta, const std::vector<Pair>& list, std::uint64_t& given) const
{
    // A statement's literal list (DBF_ADDREC in a loop) names the same fields every time: once
    // found, they stand while its tree is the one the list was made of and no place of pairNames
    // changed since.
    const bool literal = &list == &m_literalPairs && m_literalTree != nullptr;
    if (literal && meta.namedTree == m_literalTree && meta.namedVersion == meta.pairNamesVersion) {
        given = meta.namedGiven;
        return true;
    }
    given = 0;
    const size_t known = std::min(list.size(), meta.pairNames.size());
    for (size_t k = 0; k < list.size(); ++k) {
        // The very literal named at this place last time: its field, without a call.
        if (k < known && list[k].name != nullptr && list[k].name->isText()) {
            const QString& name = list[k].name->text();
            const auto& [seen, field] = meta.pairNames[k];
            if (!seen.isNull() && name.constData() == seen.constData() && name.size() == seen.size()) {
                given |= std::uint64_t(1) << field;
                continue;
            }
        }
        const qsizetype f = list[k].name != nullptr ? fieldOf(meta, k, *list[k].name) : -1;
        if (f < 0)
            return false;
        given |= std::uint64_t(1) << f;
    }
    if (literal) {
        meta.namedTree = m_literalTree;
        meta.namedGiven = given;
        meta.namedVersion = meta.pairNamesVersion;
    }
    return true;
}

bool ZuvDbfChanges::writePairs(Meta& meta, const std::vector<Pair>& list, char* record)
{
    // The slots are written in the order the pairs come, so the first bad value is the one
    // reported, and nothing of the table changes before all are written.
    bool readsBack = true;
    // Read without a detach check per pair: the table's fields are only read here, and the last
    // slots are the table's own buffer.
    const QList<ZuvField>& fields = meta.fields;
    char* const lastSlots = meta.lastSlots.data();
    for (size_t k = 0; k < list.size(); ++k) {
        const qsizetype f = meta.pairNames[k].second; // as namePairs found it just now
        const ZuvField& field = fields[f];
        const ZuvValue& offered = *list[k].value;
        char* slot = record + meta.slotOffsets[size_t(f)];
        QString& last = meta.lastSlotText[size_t(f)];
        char* lastSlot = lastSlots + meta.slotOffsets[size_t(f)];
        const bool text = offered.isText() && field.type() == u'C';
        Meta::TextRepeats& repeats = meta.lastSlotRepeats[size_t(f)];
        if (text && sameText(offered.text(), last)) {
            // The same text as last time: its slot is at hand.
            std::memcpy(slot, lastSlot, size_t(field.length()));
            ++repeats.given;
            ++repeats.repeated;
            continue;
        }
        field.writeSlot(offered, slot, &readsBack);
        // Past the first texts, a column where fewer than one in four repeats (codes, numbered
        // descriptions) keeps none: holding each would only cost a copy and its release.
        if (text && (repeats.given < kKeptTextTrial || repeats.repeated * 4 >= repeats.given)) {
            ++repeats.given;
            last = offered.text();
            std::memcpy(lastSlot, slot, size_t(field.length()));
        } else if (text && !last.isNull()) {
            last = QString();
        }
    }
    return readsBack;
}

bool ZuvDbfChanges::replaceRecord(Meta& meta, ZuvArea& area, const std::vector<Pair>& list)
{
    // A row that is still the table's own record becomes that record with the given slots
    // written in; its other fields keep their bytes. Only a row nothing else holds: a holder of
    // the old row would read the new bytes.
    const std::int64_t i = area.recno - 1;
    ZuvDbfRows* source = meta.source.get();
    const ZuvRecord& current = area.rows[size_t(i)];
    std::uint64_t given = 0;
    if (!current || current.use_count() != 1 || current->source() != source || !current->isSourceRow()
        || current->sourceIndex() != i || !namePairs(meta, list, given))
        return false;
    char* record = meta.record.data();
    source->copyRecord(i, record);
    if (!writePairs(meta, list, record)) {
        meta.replacesRecords = false;
        return false;
    }
    area.rows[size_t(i)] = source->replaceRecord(record, meta.source, i);
    if (i < meta.storedCount) {
        if (meta.replacedSince.empty())
            meta.replacedSince.resize(size_t(meta.storedCount));
        meta.replacedSince[size_t(i)] = true;
    }
    meta.changed = true;
    meta.changedFields(given);
    return true;
}

bool ZuvDbfChanges::appendRecord(Meta& meta, ZuvArea& area, const std::vector<Pair>& list)
{
    // Only a row that reads back from its bytes exactly as it would be held may be made of them:
    // a numeric column with decimals left blank holds a plain 0. A pair that is not one, or names
    // no field, is reported by the general way, in its turn among the values.
    std::uint64_t given = 0;
    if (!namePairs(meta, list, given) || (meta.decimalColumns & ~given) != 0)
        return false;
    char* record = meta.record.data();
    const bool readsBack = writePairs(meta, list, record);
    // Values that would not read back are held as given from now on: trying both ways would
    // check every value twice.
    if (!readsBack) {
        meta.appendsRecords = false;
        return false;
    }
    const QList<ZuvField>& fields = meta.fields;
    for (qsizetype f = 0; f < fields.size(); ++f) {
        if (!(given >> f & 1))
            fields[f].writeSlot(meta.emptyValues[size_t(f)], record + meta.slotOffsets[size_t(f)]);
    }
    if (area.rowCount() >= ZuvDbfFile::kMaxRecords)
        throw ZuvError(QStringLiteral("DBF: prekoračeno 100000 redova"));
    if (!meta.source->appendRecord(record, area.rowCount())) {
        meta.appendsRecords = false;
        return false;
    }
    area.rows.appendUnmade(1);
    area.recno = area.rowCount();
    area.bof = false;
    ZuvDbfRows::keepBounded(meta, area);
    meta.changed = true;
    meta.dropOrder();
    return true;
}

bool ZuvDbfChanges::replaceInPlace(Meta& meta, ZuvArea& area, const ZuvRecord& current, std::vector<ZuvValue>& values,
                            const std::vector<std::uint32_t>& given)
{
    // A row of the driver's own making that nothing else holds takes the checked values in its
    // own places: no holder can see the difference, and the record is not made again. Rows of a
    // table file's records (and rows a source reads) are made anew, as their bytes are tracked.
    const size_t n = values.size();
    if (!current || current.use_count() != 1 || current->source() != nullptr || area.recno - 1 < meta.storedCount || n > 64)
        return false;
    ZuvRecordData& row = *current;
    const ZuvRecordData& constRow = row;
    const auto names = constRow.fields();
    if (names.size() != n)
        return false;
    // A row the driver made of the table's names needs no look at them.
    const bool driverNames = meta.rowShape && constRow.shape() == meta.rowShape.get();
    for (size_t i = 0; i < n && !driverNames; ++i) {
        // The driver names its rows' fields with its own strings; a row spelt otherwise is made anew.
        const QString& name = names[i].first;
        const QString& column = meta.fields.at(qsizetype(i)).name();
        if (name.constData() != column.constData() && name != column)
            return false;
    }
    const auto places = row.fields();
    std::uint64_t givenMask = 0;
    for (const std::uint32_t i : given) {
        places[i].second = std::move(values[i]);
        givenMask |= std::uint64_t(1) << i;
    }
    meta.changed = true;
    meta.changedFields(givenMask);
    return true;
}

void ZuvDbfChanges::replaceWithNewRow(Meta& meta, ZuvArea& area, const ZuvRecord& current, std::vector<ZuvValue>& values,
                               const std::vector<char>& given)
{
    // The new row shares the table's names: only its values are made.
    const size_t n = values.size();
    rowShapeOf(meta);
    auto row = std::make_unique<ZuvValue[]>(n);
    std::uint64_t givenMask = 0;
    for (size_t i = 0; i < n; ++i) {
        if (given[i]) {
            row[i] = std::move(values[i]);
            givenMask |= i < 64 ? std::uint64_t(1) << i : 0;
        } else {
            // The driver's own records keep the column order.
            const ZuvRecordData& currentData = *current;
            const auto own = currentData.fields();
            const ZuvField& column = meta.fields.at(qsizetype(i));
            const bool inPlace = i < own.size() && (own[i].first.constData() == column.name().constData() || column.isNamed(own[i].first));
            const ZuvValue* old = inPlace ? &own[i].second : currentData.find(column.name());
            row[i] = old != nullptr ? *old : meta.emptyValues[i];
        }
    }
    const size_t i = size_t(area.recno - 1);
    ZuvRecord record = std::make_shared<ZuvRecordData>(meta.rowShape, std::move(row));
    if (std::int64_t(i) < meta.storedCount) {
        // Which fields of the file's record were assigned since it was read: the others still
        // hold the file's values and keep its bytes. When the row was replaced behind the
        // driver's back first, nothing of it is known.
        if (meta.assigned.size() < size_t(meta.storedCount))
            meta.assigned.resize(size_t(meta.storedCount));
        Meta::Assigned& a = meta.assigned[i];
        const bool original = ZuvDbfWriter::isStored(meta, area.rows, std::int64_t(i));
        const bool ours = !original && sameRecord(area.rows[i], a.record);
        a.mask = original ? givenMask : (ours && a.known ? a.mask | givenMask : ~std::uint64_t(0));
        a.known = original || (ours && a.known);
        a.record = record;
    }
    area.rows[i] = std::move(record);
    meta.changed = true;
    if (n > 64)
        meta.dropOrder();
    else
        meta.changedFields(givenMask);
}

void ZuvDbfChanges::modify(Meta& meta, ZuvArea& area, const std::vector<Pair>& list, bool append, ZuvDbfPairFields* known)
{
    if (!append && area.eof())
        throw dbfError("DBF: nema reda");
    if (append && meta.source && meta.appendsRecords && appendRecord(meta, area, list))
        return;
    if (!append && meta.source && meta.replacesRecords && replaceRecord(meta, area, list))
        return;
    // The new record in column order, built aside: nothing of the table changes before every pair
    // is checked. The values given are gathered first, so no field is filled twice.
    const size_t n = size_t(meta.fields.size());
    std::vector<ZuvValue>& values = meta.givenValues;
    std::vector<char>& given = meta.givenFlags;
    std::vector<std::uint32_t>& givenFields = meta.givenFields;
    values.resize(n);
    // Only the flags the last change set are cleared (each is listed in givenFields): a change
    // mostly names a few of many fields.
    if (given.size() != n)
        given.assign(n, 0);
    else
        for (const std::uint32_t f : givenFields)
            given[f] = 0;
    givenFields.clear();
    if (meta.pairNames.size() < list.size())
        meta.pairNames.resize(list.size());
    // The site's names hold in the table they were found in.
    if (known && known->table != meta.serial) {
        known->table = meta.serial;
        known->names.clear();
    }
    for (size_t k = 0; k < list.size(); ++k) {
        const Pair& pair = list[k];
        if (pair.name == nullptr)
            throw dbfError("DBF: očekivan par polje/vrednost");
        qsizetype f = -1;
        const bool siteName = known && pair.name->isText();
        if (siteName && k < known->names.size()) {
            const auto& [seen, field] = known->names[k];
            const QString& name = pair.name->text();
            if (!seen.isNull() && seen.constData() == name.constData() && seen.size() == name.size())
                f = field;
        }
        if (f < 0) {
            f = fieldOf(meta, k, *pair.name);
            if (f < 0)
                throw ZuvError(QStringLiteral("DBF: nepoznato polje ") + zuvDisplayText(*pair.name));
            if (siteName) {
                if (known->names.size() <= k)
                    known->names.resize(k + 1);
                known->names[k] = {pair.name->text(), f};
            }
        }
        const ZuvValue& offered = *pair.value;
        ZuvValue& slot = values[size_t(f)];
        if (!given[size_t(f)]) {
            given[size_t(f)] = 1;
            givenFields.push_back(std::uint32_t(f));
        }
        auto& [lastIn, lastOut] = meta.lastText[size_t(f)];
        auto& [lastNumberIn, lastNumberOut] = meta.lastNumber[size_t(f)];
        Meta::TextRepeats& repeats = meta.lastValueRepeats[size_t(f)];
        if (offered.isText() && sameText(offered.text(), lastIn)) {
            // The same text as last time: its checked, padded form is already at hand, and every
            // record that repeats it shares that one string.
            slot = lastOut;
            ++repeats.given;
            ++repeats.repeated;
        } else if (offered.isNumber() && !lastNumberOut.isNil() && offered.number().decimals() == lastNumberIn.decimals()
                   && offered.number() == lastNumberIn) {
            // The same number to the same decimals (amounts are mostly 0 again): rounded and
            // checked as before.
            slot = lastNumberOut;
            ++repeats.given;
            ++repeats.repeated;
        } else {
            slot = meta.fields[f].value(offered);
            // Past the first values, a field where fewer than one in four repeats (amounts, item
            // numbers) keeps none: holding each would only cost a copy and its release.
            if (repeats.given < kKeptTextTrial || repeats.repeated * 4 >= repeats.given) {
                ++repeats.given;
                if (offered.isText()) {
                    lastIn = offered.text();
                    lastOut = slot;
                } else if (offered.isNumber()) {
                    lastNumberIn = offered.number();
                    lastNumberOut = slot;
                }
            } else if (!lastIn.isNull() || !lastNumberOut.isNil()) {
                lastIn = QString();
                lastOut = ZuvValue();
                lastNumberOut = ZuvValue();
            }
        }
    }
    const ZuvRecord& current = area.currentRecord();
    if (!append && replaceInPlace(meta, area, current, values, givenFields))
        return;
    if (!append) {
        replaceWithNewRow(meta, area, current, values, given);
        return;
    }
    if (area.rowCount() >= ZuvDbfFile::kMaxRecords)
        throw ZuvError(QStringLiteral("DBF: prekoračeno 100000 redova"));
    ZuvRecord row;
    if (meta.source) {
        std::vector<ZuvRecordData::Field> fields;
        fields.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            const QString& name = meta.fields[qsizetype(i)].name();
            if (given[i])
                fields.emplace_back(name, std::move(values[i]));
            else
                fields.emplace_back(name, meta.emptyValues[i]);
        }
        row = meta.source->append(fields, meta.source, area.rowCount());
        if (!row)
            row = zuvNewRecord(std::move(fields));
    } else {
        // A table without a file holds its rows in memory only: each shares the table's names,
        // and only its values are made.
        // Each value made in its nil place, as its constructor makes it: not assigned over it.
        // A nil holds nothing, so the value is made over it without its destructor.
        auto own = std::make_unique<ZuvValue[]>(n);
        for (size_t i = 0; i < n; ++i) {
            ZuvValue* place = &own[i];
            if (given[i])
                std::construct_at(place, std::move(values[i]));
            else
                std::construct_at(place, meta.emptyValues[i]);
        }
        row = std::make_shared<ZuvRecordData>(rowShapeOf(meta), std::move(own));
    }
    area.rows.push_back(std::move(row));
    area.recno = area.rowCount();
    area.bof = false;
    ZuvDbfRows::keepBounded(meta, area);
    meta.changed = true;
    meta.dropOrder();
}

} // namespace zuv
