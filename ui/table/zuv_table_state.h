#pragma once

// The grid's records as its parts share them: the owner's rows, configuration and parameters, the
// laid-out columns, the selection and the row in edit, with what can be read from them alone.

#include "ui/table/zuv_table_config.h"
#include "ui/table/zuv_table_row.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace zuv {

// Calls an owner's callback through a copy of it and of its arguments: the owner may rebuild the
// grid (or let it go) from inside, which destroys the stored callback, row and column while the
// call still runs.
template <typename Callback, typename... Args>
auto zuvCallOwner(const Callback& callback, Args... args)
{
    const Callback copy = callback;
    return copy(args...);
}

class ZuvEditInput;

struct ZuvTableState
{
    const ZuvTableColumn& column(int index) const { return config.columns[index]; }
    int columnIndex(const QString& key) const;
    bool isNumberColumn(int index) const;
    int ownerRowCount() const { return int(rows.size()); }
    // The owner's rows with a pending new row in its place (the rows after it numbered one on).
    int displayedCount() const { return int(rows.size()) + (newRow ? 1 : 0); }
    ZuvTableRow displayedRow(int index) const;
    // The working row for the row in edit, else the displayed row.
    ZuvTableRow rowForRead(int index) const;
    QString displayText(const ZuvTableRow& row, int column) const;
    bool isMarkedDocument(const ZuvTableRow& row) const;
    bool editable(int row, int column) const;

    QList<ZuvTableRow> rows;
    ZuvTableConfig config;
    ZuvTableParams params;
    bool built = false;
    int gridColumns = 0;

    int selected = 0;
    int rowHeight = 31;
    int headerHeight = 24;
    QList<double> colWidths;
    QList<double> colX;
    double contentWidth = 0;
    bool overflow = false;

    bool busy = false;
    bool preparing = false;
    bool rowEdit = false;
    int editRow = -1;
    int editCol = -1;
    // Counts the cells opened; a wait that outlived its cell changes nothing.
    quint64 cellGeneration = 0;
    std::optional<ZuvTableRow> working;
    std::optional<ZuvTableRow> stored;
    std::optional<ZuvTableRow> newRow;
    std::optional<int> newRowPos;
    QString startText;
    QVariant startValue;
    QString errorText;
    bool rowInvalid = false;
    bool minEditReached = false;
    bool choiceOpen = false;
    bool lookupOpen = false;
    std::optional<ZuvTableRow> markAnchor;

    // The one cell editor, a child of the grid's viewport.
    ZuvEditInput* editor = nullptr;
};

} // namespace zuv
