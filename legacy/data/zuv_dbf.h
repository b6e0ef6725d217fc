#pragma once

#include "legacy/data/dbf.h"
#include "legacy/data/zuv_dbf_changes.h"
#include "legacy/data/zuv_dbf_folder.h"
#include "legacy/data/zuv_dbf_ordering.h"
#include "legacy/data/zuv_dbf_table.h"
#include "legacy/data/zuv_dbf_writer.h"
#include "legacy/interpreter/zuv_runtime.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zuv {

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
//
// Its parts: the paths and locks of the table files (ZuvDbfFolder), the checked changes
// (ZuvDbfChanges), the key orders and walks (ZuvDbfOrdering) and the writes back (ZuvDbfWriter).
class ZuvDbf
{
public:
    using Meta = ZuvDbfOpenTable;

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
    using Pair = ZuvDbfPair;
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

    // Tests break a write here, after the new file is complete and flushed and before it replaces
    // the old one (a created table's empty file, put in place unflushed, does not come here).
    std::function<void(const QString& newFile)> beforeReplace;
    // And here, after each part of the new file went out (bytes written so far).
    std::function<void(const QString& newFile, qint64 written)> afterWritePart;
    static constexpr qint64 kWritePartBytes = ZuvDbfWriter::kPartBytes;

private:
    Meta& selectedMeta();
    // The driver table that is the runtime's selected area (and that area), or null.
    Meta* runtimeSelectedMeta(ZuvArea** selectedArea = nullptr);
    Meta& driverTableSelected(ZuvArea*& area);
    void releaseLock(Meta& meta);
    void installFunctions();
    bool statement(const QString& keyword, const QString& rest);

    ZuvRuntime& m_rt;
    ZuvDbfFolder m_folder;
    ZuvDbfChanges m_changes;
    ZuvDbfOrdering m_ordering;
    ZuvDbfWriter m_writer;
    std::vector<std::pair<QString, std::unique_ptr<Meta>>> m_tables;
    std::function<bool(const QString&, const QString&)> m_nextHook;
    QHash<QString, ZuvFunction> m_replaced;
    // Working room of the statements' changes, kept between calls: the pairs, and the values of a
    // literal list.
    std::vector<Pair> m_pairs;
    std::vector<Pair> m_replPairs; // _REPL's, kept for their room
    std::vector<ZuvValue> m_pairValues;
    bool m_pairValuesBusy = false; // a statement's values are being evaluated into m_pairValues
    // The keyword of the driver's statement seen last, and which one it is.
    QString m_keyword;
    bool m_keywordAdds = false;
    bool m_keywordChanges = false;
};

} // namespace zuv
