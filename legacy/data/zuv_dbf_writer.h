#pragma once

#include "legacy/data/zuv_dbf_folder.h"
#include "legacy/data/zuv_dbf_table.h"
#include "legacy/interpreter/zuv_runtime.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace zuv {

// The writes of the DBF driver's table files: only a table whose rows changed is written, as a
// new file complete on disk before one rename puts it in the old one's place, the records that did
// not change keeping the file's own bytes. For a new table whose rows are all appended ones, the
// scratch file that holds them becomes the table. A created table's empty file is put in place at
// once but flushed only by its first write, so that it reaches the disk once.
class ZuvDbfWriter
{
public:
    static constexpr qint64 kPartBytes = 256 * 1024;

    // The hooks are the driver's own (tests break a write there); they are read at each write.
    ZuvDbfWriter(ZuvRuntime& runtime, const ZuvDbfFolder& folder,
                 const std::function<void(const QString& newFile)>& beforeReplace,
                 const std::function<void(const QString& newFile, qint64 written)>& afterWritePart);

    // Writes the table file back when its rows changed (through the driver or behind its back),
    // or when what it holds is not yet flushed.
    void writeIfChanged(ZuvDbfOpenTable& table);
    // Puts a created table's empty file in place of any file of its name, whole but not flushed.
    void writeCreated(ZuvDbfOpenTable& table);

    // Whether row i of the area is still record i of the table file (see storedCount).
    static bool isStored(const ZuvDbfOpenTable& table, const ZuvAreaRows& rows, std::int64_t i);
    // The rows as they are now are the table file's records.
    static void storeRows(ZuvDbfOpenTable& table, const ZuvAreaRows& rows);

private:
    class FreshFile;

    bool needsWrite(ZuvDbfOpenTable& table);
    void writeTable(ZuvDbfOpenTable& table);
    QString tableFile(const ZuvDbfOpenTable& table) const;
    // Writes every record to the fresh file and flushes it.
    void writeRecords(ZuvDbfOpenTable& table, const ZuvAreaRows& rows, const QByteArray& header, FreshFile& fresh,
                      const QString& file);
    // Renames the fresh file over the table's, flushing the folder when durable (the hook before
    // the rename is a durable write's only).
    void replaceWith(FreshFile& fresh, const QString& file, bool durable);

    ZuvRuntime& m_rt;
    const ZuvDbfFolder& m_folder;
    const std::function<void(const QString& newFile)>& m_beforeReplace;
    const std::function<void(const QString& newFile, qint64 written)>& m_afterWritePart;
};

} // namespace zuv
