#pragma once

#include "legacy/data/dbf.h"
#include "legacy/interpreter/zuv_runtime.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <unordered_map>
#include <memory>
#include <optional>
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

// The DBF driver of one runtime: dBASE III tables under one root folder as work areas, in-memory
// tables by name, index keys, seeks, checked changes, and writes through a temporary file that
// replaces the table by a rename. Every open table file is guarded by "<file>.zuvlock", locked
// exclusively without waiting, so a second driver or process cannot open it at the same time.
// A table is written back only when its rows changed, and then the records and fields that did
// not change keep the file's own bytes; a table that was only read is never touched. Appended rows
// are kept as their record bytes in a scratch file; for a new table whose rows are all appended
// ones, that file becomes the table (its header written in the room left for it, synced, renamed
// over the old file as any write is).
//
// It installs the DBF_ statements (as the runtime's statement hook) and DBGOTOP, DBGOBOTTOM,
// DBSKIP, _REPL (for its own tables, passing others on), DBSEEK, FOUND, ORDSETFOCUS, DBSETORDER
// and DBCOMMIT. The owner closes all tables when the run ends.
class ZuvDbf
{
public:
    struct Meta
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

    ZuvDbf(ZuvRuntime& runtime, QString folder);
    ~ZuvDbf();
    ZuvDbf(const ZuvDbf&) = delete;
    ZuvDbf& operator=(const ZuvDbf&) = delete;

    void open(const ZuvValue& nameOrParameters);
    void select(const QString& alias);
    void top(bool last = false);
    void skip(std::int64_t n);
    bool seek(const ZuvValue& key, bool soft, bool last);
    ZuvNumber order(const ZuvValue& n);
    void index(const ZuvValue& keys);
    std::vector<std::int64_t> sequence();
    using PairFields = ZuvDbfPairFields;
    void modify(const ZuvValue& pairs, bool append, PairFields* known = nullptr);
    // One {field, value} pair of a change; a null name stands for something that is not a pair.
    struct Pair
    {
        const ZuvValue* name = nullptr;
        const ZuvValue* value = nullptr;
    };
    void modify(const std::vector<Pair>& pairs, bool append, PairFields* known = nullptr);
    // One alias, or every table in the order of opening (all are tried; the first failure is raised).
    void commit(const std::optional<QString>& alias = std::nullopt);
    // Nil: every table, newest first; a number: the n-th table opened; text: that alias.
    void close(const ZuvValue& which = ZuvValue());
    QString checkedFile(const QString& relativePath);
    // Texts by their CP852 bytes (shorter prefix first), dates in time, anything else as numbers.
    static int compare(const ZuvValue& a, const ZuvValue& b);

    // Open tables in the order of opening.
    const std::vector<std::pair<QString, std::unique_ptr<Meta>>>& tables() const { return m_tables; }
    Meta* table(const QString& alias);
    QHash<QString, ZuvDbfTable> virtualTables;
    std::optional<QString> selected;

    // Tests break a write here, after the new file is complete and before it replaces the old one.
    std::function<void(const QString& newFile)> beforeReplace;
    // And here, after each part of the new file went out (bytes written so far).
    std::function<void(const QString& newFile, qint64 written)> afterWritePart;
    static constexpr qint64 kWritePartBytes = 256 * 1024;

private:
    Meta& selectedMeta();
    // The driver table that is the runtime's selected area (and that area), or null.
    Meta* runtimeSelectedMeta(ZuvArea** selectedArea = nullptr);
    Meta& driverTableSelected(ZuvArea*& area);
    // The walk order; it stays valid until the next change of keys, active key or rows.
    const Meta::Order& orderOf(Meta& meta, ZuvArea& area);
    void topIn(Meta& meta, ZuvArea& area, bool last);
    void skipIn(Meta& meta, ZuvArea& area, std::int64_t n);
    // Lets the rows read longest ago go again, so that only a bounded number is held (defined
    // beside the rows, in the driver's own header).
    static inline void keepRowsBounded(Meta& meta, ZuvArea& area);
    static void letOldestRowsGo(ZuvArea& area, ZuvDbfRows& source);
    // Whether row i of the area is still record i of the table file (see Meta::storedCount).
    static bool isStored(const Meta& meta, const ZuvAreaRows& rows, std::int64_t i);
    // The rows as they are now are the table file's records.
    static void storeRows(Meta& meta, const ZuvAreaRows& rows);
    // modify() in the table and work area found for it.
    void modifyIn(Meta& meta, ZuvArea& area, const std::vector<Pair>& list, bool append, PairFields* known);
    // The field a pair at place k names (its name checked), -1 for none.
    static qsizetype fieldOf(Meta& meta, size_t k, const ZuvValue& name);
    // An append to a table file as record bytes made from the values given, the row read back from
    // them on use; false, with nothing changed, where the row must be held as given instead.
    bool appendRecord(Meta& meta, ZuvArea& area, const std::vector<Pair>& list);
    // A replace of a row that is still a record of the table file, the same way.
    bool replaceRecord(Meta& meta, ZuvArea& area, const std::vector<Pair>& list);
    // The checked values (at the fields listed in given, each once) written into the current row
    // itself; false, with nothing changed, when the row must be made anew.
    static bool replaceInPlace(Meta& meta, ZuvArea& area, const ZuvRecord& current, std::vector<ZuvValue>& values,
                               const std::vector<std::uint32_t>& given);
    // The same into a new row of the table's names, which takes the current row's place.
    static void replaceWithNewRow(Meta& meta, ZuvArea& area, const ZuvRecord& current, std::vector<ZuvValue>& values,
                                  const std::vector<char>& given);
    // The fields the pairs name, each place's found in meta.pairNames; false where a pair is not
    // one or names no field.
    bool namePairs(Meta& meta, const std::vector<Pair>& list, std::uint64_t& given) const;
    // Writes the pairs' values into their slots of `record`; false when one would not read back
    // as value() gives it.
    static bool writePairs(Meta& meta, const std::vector<Pair>& list, char* record);
    bool needsWrite(Meta& meta);
    void writeTable(Meta& meta);
    void releaseLock(Meta& meta);
    void installFunctions();
    bool statement(const QString& keyword, const QString& rest);

    ZuvRuntime& m_rt;
    QString m_folder;
    std::vector<std::pair<QString, std::unique_ptr<Meta>>> m_tables;
    std::function<bool(const QString&, const QString&)> m_nextHook;
    QHash<QString, ZuvFunction> m_replaced;
    // Working room of the changes, kept between calls: the pairs, and the values of a literal list.
    std::vector<Pair> m_pairs;
    std::vector<Pair> m_replPairs; // _REPL's, kept for their room
    std::vector<ZuvValue> m_pairValues;
    bool m_pairValuesBusy = false; // a statement's values are being evaluated into m_pairValues
    // The pairs of the literal list last changed with: they point into its tree, held here, and
    // into the values' room, so the same tree and room give the same pairs.
    std::vector<Pair> m_literalPairs;
    std::shared_ptr<const ZuvNode> m_literalTree;
    // The keyword of the driver's statement seen last, and which one it is.
    QString m_keyword;
    bool m_keywordAdds = false;
    bool m_keywordChanges = false;
};

} // namespace zuv
