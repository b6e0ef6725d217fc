#pragma once

// The state the DBF driver keeps of one open table, shared by its parts (the changes, the key
// orders, the writes): what is known of the table file's records, the working room of the changes
// and the walk order of the active key.

#include "legacy/data/dbf.h"
#include "legacy/interpreter/zuv_runtime.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zuv {

class ZuvDbfRows;

// A walk order of a table: record numbers (from 1) in key order, and each record number's place
// in it (position[r], -1 for none).
struct ZuvDbfKeyOrder
{
    std::vector<std::int32_t> sequence;
    std::vector<std::int32_t> position;
};

// The fields the pairs of one change site name (a statement run again and again), kept by the
// caller between its changes: a pair named by the very string held here for its place names the
// field found for it before, in the same table.
struct ZuvDbfPairFields
{
    std::uint64_t table = 0; // the serial of the table they were found in
    std::vector<std::pair<QString, qsizetype>> names;
};

// One {field, value} pair of a change; a null name stands for something that is not a pair.
struct ZuvDbfPair
{
    const ZuvValue* name = nullptr;
    const ZuvValue* value = nullptr;
};

// One table the driver has open (ZuvDbf::Meta).
struct ZuvDbfOpenTable
{
    QString alias;
    QString name;          // upper case; for an in-memory table its key in virtualTables
    std::uint64_t serial = 0; // unique in the process; the fields never change under it
    QList<ZuvField> fields;
    std::vector<ZuvValue> emptyValues; // of each field, shared by every new record
    std::vector<std::pair<QString, ZuvValue>> lastText; // per field: last text given, its stored form
    std::vector<std::pair<ZuvNumber, ZuvValue>> lastNumber; // per field: last number given, its stored form (nil: none yet)
    std::vector<ZuvValue> givenValues; // modify's working room, kept between calls
    std::vector<char> givenFlags;
    std::vector<std::uint32_t> givenFields; // the fields flagged in givenFlags, each once
    std::vector<std::pair<QString, qsizetype>> pairNames; // per pair place: last name given, its field
    std::uint64_t pairNamesVersion = 0;                   // counts the changes of pairNames' places
    // The literal pair list whose names were last all found (its tree held, so that no other
    // tree takes its place in memory), the fields they gave, and pairNames' version then.
    std::shared_ptr<const ZuvNode> namedTree;
    std::uint64_t namedGiven = 0;
    std::uint64_t namedVersion = 0;
    // Names seen by the very string given, wherever they came: changes that name different
    // fields at the same place find theirs without hashing the text (slot from its address).
    std::vector<std::pair<QString, qsizetype>> namesByString;
    std::shared_ptr<const ZuvRecordShape> rowShape; // the names of rows a replace makes
    // Appends to a table file write the record's bytes straight from the values given (see
    // appendRecord): where each field's slot starts, the numeric columns with decimals (whose
    // blank would not read back as it is held), the record being made, and per field the last
    // text given with the slot bytes it made (lastSlots, at the fields' places).
    std::vector<qsizetype> slotOffsets;
    std::uint64_t decimalColumns = 0;
    bool appendsRecords = true;
    bool replacesRecords = true;
    QByteArray record;
    std::vector<QString> lastSlotText;
    QByteArray lastSlots;
    // Per field: texts given and how many were the last one again; a column whose texts
    // hardly repeat keeps none.
    struct TextRepeats
    {
        std::int64_t given = 0;
        std::int64_t repeated = 0;
    };
    std::vector<TextRepeats> lastSlotRepeats;
    // The same for the values given last (lastText, lastNumber): a field whose values hardly
    // repeat keeps none.
    std::vector<TextRepeats> lastValueRepeats;
    QString file;          // empty for an in-memory table
    std::optional<QString> previousAlias;
    int lock = -1;         // descriptor of the held lock file
    const ZuvArea* area = nullptr; // the runtime's work area opened for the table
    QStringList keys;
    int activeKey = 0;     // 0: record order; k: keys[k - 1]
    bool found = false;
    // The records as the table file holds them, as the driver last read or wrote it: row i of
    // the area below storedCount is still record i of the file while it is the source's row
    // at i (made or waiting) and was not replaced through the driver since (replacedSince),
    // or, for a row that was held otherwise when the file was written, that very record
    // (storedHeld). Such a row is written back with the file's bytes.
    std::int64_t storedCount = 0;
    std::unordered_map<std::int64_t, std::weak_ptr<ZuvRecordData>> storedHeld;
    std::vector<bool> replacedSince;
    // Where the rows of a table file are read from on demand (its records and those appended
    // since); null for an in-memory table, whose rows are all held.
    std::shared_ptr<ZuvDbfRows> source;
    bool changed = false;  // the driver changed a record since the file was last written
    // The file holds what the driver last wrote, but not yet on the disk for certain (a created
    // table's empty file): the next commit writes it durably even when nothing changed.
    bool unflushed = false;
    // Per record of the file replaced through the driver: the fields assigned (bit f for field
    // f below 64) and the record that replace made; `known` is false when the row had been
    // replaced from outside first.
    struct Assigned
    {
        std::weak_ptr<ZuvRecordData> record;
        std::uint64_t mask = 0;
        bool known = false;
    };
    std::vector<Assigned> assigned;

    // The walk order of the active key, built once and kept until the keys, the active key or
    // the rows change through the driver (or the row count changes behind its back).
    // sequence: record numbers in key order; position: record number -> index in sequence (a
    // table holds at most ZuvDbfFile::kMaxRecords rows: the order of a large one is half the
    // size so).
    struct Order : ZuvDbfKeyOrder
    {
        std::vector<ZuvValue> keyValues;    // key of sequence[i], unless all keys are texts
        // CP852 bytes of text keys, for comparison, in record order: the key of record r is
        // keyLength bytes at (r - 1) * keyLength when all have one length (keyStart empty),
        // else arena[keyStart[r - 1] .. keyStart[r]).
        QByteArray arena;
        std::vector<qsizetype> keyStart;
        qsizetype keyLength = 0;
        bool allText = false;
        QByteArrayView keyOf(std::int64_t r) const
        {
            if (keyStart.empty())
                return QByteArrayView(arena.constData() + (r - 1) * keyLength, keyLength);
            return QByteArrayView(arena.constData() + keyStart[size_t(r - 1)], keyStart[size_t(r)] - keyStart[size_t(r - 1)]);
        }
        // The key at place i of the order.
        QByteArrayView keyAt(std::int64_t i) const { return keyOf(sequence[size_t(i)]); }
        std::int64_t rowCount = -1;
        // The fields the key reads (bit f for field f; every bit when it reads one past 64):
        // a change of other fields leaves the order as it is.
        std::uint64_t keyFields = ~std::uint64_t(0);
    };
    std::shared_ptr<Order> cachedOrder;
    void dropOrder();
    // After a record's fields `changed` (bits as keyFields) were replaced: the order goes only
    // when the key reads one of them.
    void changedFields(std::uint64_t changed);
};

} // namespace zuv
