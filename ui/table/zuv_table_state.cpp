/*
 * Answers what the grid shows and allows at a position, joining the owner's rows with a new row
 * not yet stored and with the working copy of the row in edit. displayedRow places the new row
 * among the others, rowForRead puts the working copy over it, and editable asks its rules about
 * that result.
 */
#include "ui/table/zuv_table_state.h"

#include "platform/zuv_date_display.h"
#include "ui/table/zuv_quantity.h"
#include "ui/table/zuv_table_decimal.h"

namespace zuv {

namespace {

// Keeps the kind of the old value: a number stays a number, a text stays a text.
QVariant bumpNumber(const QVariant& v, qlonglong n)
{
    if (zuvIsNumberVariant(v))
        return n;
    return QString::number(n);
}

} // namespace

ZuvTableRow ZuvTableState::displayedRow(int index) const
{
    if (!newRow)
        return rows.value(index);
    const int pos = qBound(0, newRowPos.value_or(int(rows.size())), int(rows.size()));
    if (index == pos)
        return *newRow;
    // Rows after the new one sit one place lower in the owner's list: with the new row at 1, index
    // 2 reads rows[1].
    const int source = index < pos ? index : index - 1;
    ZuvTableRow row = rows.value(source);
    // Only the returned copy is renumbered, to make room for the new row's number; a number that
    // can't be read stays as it is.
    if (index > pos && !config.numberKey.isEmpty()) {
        bool ok = false;
        const qlonglong n = zuvFieldText(row.value(config.numberKey)).trimmed().toLongLong(&ok);
        if (ok)
            row[config.numberKey] = bumpNumber(row.value(config.numberKey), n + 1);
    }
    return row;
}

ZuvTableRow ZuvTableState::rowForRead(int index) const
{
    if (index == editRow && working)
        return *working;
    return displayedRow(index);
}

int ZuvTableState::columnIndex(const QString& key) const
{
    // Keys match regardless of case.
    for (int i = 0; i < config.columns.size(); ++i) {
        if (config.columns[i].key.toUpper() == key.toUpper())
            return i;
    }
    return -1;
}

bool ZuvTableState::isNumberColumn(int index) const
{
    return !config.numberKey.isEmpty() && column(index).key.toUpper() == config.numberKey.toUpper();
}

QString ZuvTableState::displayText(const ZuvTableRow& row, int c) const
{
    const ZuvTableColumn& col = column(c);
    const QVariant value = row.value(col.key);
    QString text;
    if (col.date) {
        text = zuvDateForField(col.key, value);
    } else {
        // The first source that answers wins, and an empty text counts as an answer; only nullopt
        // passes on to the next.
        std::optional<QString> t;
        if (col.display)
            t = col.display(row);
        if (!t && col.format)
            t = col.format(value);
        if (!t && col.hasChoices()) {
            const QString code = zuvFieldText(value);
            for (const auto& [k, label] : col.choices) {
                if (k == code)
                    t = label;
            }
        }
        text = t ? *t : zuvFieldText(value);
    }
    if (zuvIsQuantityColumn(col.key, col.title))
        text = zuvTrimQuantityText(text);
    return text;
}

bool ZuvTableState::isMarkedDocument(const ZuvTableRow& row) const
{
    if (!params.markedDocument)
        return false;
    return zuvFieldText(row.value(QStringLiteral("BRDOK"))).trimmed() == *params.markedDocument;
}

bool ZuvTableState::editable(int r, int c) const
{
    if (r < 0 || r >= displayedCount() || c < 0 || c >= config.columns.size())
        return false;
    const ZuvTableColumn& col = column(c);
    if (isNumberColumn(c))
        return false;
    // Judged on the working copy, so a value just changed can open or lock other cells before the
    // row is saved.
    const ZuvTableRow row = rowForRead(r);
    if (config.rowEditable && !config.rowEditable(row).value_or(true))
        return false;
    if (!col.editable)
        return false;
    // A picture of a single dot locks the cell for this row.
    if (col.picture && col.picture(row).value_or(QString()) == u".")
        return false;
    if (col.canEdit && !col.canEdit(row).value_or(true))
        return false;
    return true;
}

} // namespace zuv
