#pragma once

// The grid's keys: the browsing keys of the selected row (moves, typed search, Insert, Delete,
// Enter, the owner's keys), the keys of the cell in edit, the keys the grid takes before window
// shortcuts, and what the focus coming and going does.

#include "ui/table/zuv_incremental_search.h"

#include <QStringList>

#include <optional>

class QEvent;
class QKeyEvent;

namespace zuv {

class ZuvTableHost;
struct ZuvTableState;

class ZuvTableKeys
{
public:
    ZuvTableKeys(ZuvTableState& state, ZuvTableHost& host);

    void browseKey(QKeyEvent* event);
    // An event of the cell editor: true or false when the keys decided it, nothing when the
    // editor takes it itself.
    std::optional<bool> editorEvent(QEvent* event);
    // Before the grid's own handling: true when the event is taken here (a key that wins over
    // the window's shortcuts).
    bool takesEvent(QEvent* event);
    void focusIn();
    void focusOut();

    ZuvIncrementalSearch& search() { return m_search; }
    // The rows changed: the typed search reads them again.
    void rowsChanged();

private:
    // A browsing key and its modifiers.
    struct Press
    {
        int key;
        bool ctrl;
        bool alt;
        bool shift;
        bool meta;
        bool repeat;
    };
    // The keys that come before the rows: the scanner, a blocked grid, Alt+P, Alt+M, Esc, the
    // owner's keys, an empty grid or a cell in edit. True when the key went no further.
    bool takenBeforeRows(QKeyEvent* event, const Press& press);
    // The keys of the selected row: marks, F3, typed search, moves, Insert, Delete, Enter.
    void rowKey(QKeyEvent* event, const Press& press);
    bool editorKey(QKeyEvent* event);
    const QStringList& searchValues() const;
    const std::optional<QStringList>& searchFallbackValues() const;

    ZuvTableState& m_s;
    ZuvTableHost& m_host;
    ZuvIncrementalSearch m_search;
    // The typed search's values of the displayed rows, read once per change of the rows.
    mutable bool m_searchDirty = true;
    mutable QStringList m_searchValues;
    mutable bool m_fallbackDirty = true;
    mutable std::optional<QStringList> m_fallbackValues;
};

} // namespace zuv
