#pragma once

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/interpreter/zuv_value.h"

#include <QStringList>

#include <optional>

namespace zuv {

class ZuvDbf;

// One call of an IO script, as the IO interpreter and the native IO programs both make it: a
// private frame of its own with IZV_PARAM, the temporary tables its OPEN_BASE lines open (in
// opening order) and the one its statements work on, and afterwards those tables closed and the
// selection, the current-row override and the frame back, however the call ends.
class ZuvIoCall
{
public:
    ZuvIoCall(ZuvRuntime& runtime, ZuvDbf& dbf, const ZuvList& parameters);
    // finish() when the call did not reach it (it is failing already: that failure is the one given).
    ~ZuvIoCall();
    ZuvIoCall(const ZuvIoCall&) = delete;
    ZuvIoCall& operator=(const ZuvIoCall&) = delete;

    // OPEN_BASE {NAME, .T., field definitions...} (a text alone is the name): the table opened
    // empty in the driver under its virtual name and made the current one.
    void openBase(ZuvValue definition);
    // CLOSE_BASE: the current table closed; the selection comes back even when closing fails.
    void closeBase();
    // The table the statements work on; `missing` is the failure without one.
    QString currentTable(const char* missing) const;
    // INDEX: the current table ordered by the key and at its top, the selection kept.
    void index(const QString& keys);
    // DBF_NAME: the variable given the current table's name (nil without one).
    void dbfName(const QString& variable);
    // DO {alias, order, key, ...} before its first pass: the alias (when given) selected and at its
    // top, the order only the natural one or the first index, the key (a text is an expression)
    // sought when there is one.
    void positionRecordLoop(const ZuvValue& alias, const ZuvValue& order, const ZuvValue& key);
    // A work area by alias: the driver's temporary table or the runtime's own.
    void selectAlias(const QString& alias);
    // The area selected when the call began, when still open; else the first one open.
    void restoreSelection();
    // Every table still open closed, all of them even when one fails, the selection, current row
    // and frame back: the first failure, for the caller to give.
    std::optional<ZuvError> finish();

    // What PRINT writes of a value: an array's first item (a font index other than 0 fails).
    static QString printText(ZuvValue value);

private:
    ZuvRuntime& m_runtime;
    ZuvDbf& m_dbf;
    QStringList m_opened;
    std::optional<QString> m_current;
    std::optional<QString> m_savedAlias;
    ZuvRecord m_savedRow;
    bool m_done = false;
    // The record loops' calls, each resolved once while the runtime's functions stay as they are.
    ZuvCallSite m_topSite{QStringLiteral("DBGOTOP")};
    ZuvCallSite m_seekSite{QStringLiteral("DBSEEK")};
};

} // namespace zuv
