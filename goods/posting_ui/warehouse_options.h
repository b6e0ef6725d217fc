#pragma once

// What the warehouse document definitions page knows of its rows without the server: how an
// option string is read and named position by position, when an option may be changed, and how a
// posting line's cells are shown, checked and written back.

#include "ui/table/zuv_table_config.h"
#include "ui/table/zuv_table_row.h"

#include <QJsonArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace zuv {

// Character `position` (from 1) of an option string; a blank below 1 or beyond its end.
QString warehouseSetupChar(const QString& text, int position);

// "c — label" for one entry of an option's choice list; kind is "fax", "tel" or "posta".
QString warehouseSetupLabel(const QString& kind, int position, const QString& character);

// The page's own label of an option, else the server's.
QString warehouseFieldLabel(const QString& kind, int position, const QString& serverLabel);

// Whether an option may be changed, given the current value of any option of the same kind.
bool warehouseFieldEnabled(const QString& kind, int position, const std::function<QString(int)>& current);

struct WarehouseOptionGroup
{
    QString title;
    QList<int> positions;
};
// The groups of a kind's tab in their fixed order.
const QList<WarehouseOptionGroup>& warehouseOptionGroups(const QString& kind);

// The options a definition without a stored row has.
inline const QString kWarehouseDefaultFax = QStringLiteral(" +NP   N ND");

// The key of a position's posting lines: warehouse, document, position right-aligned in three.
QString warehouseRuleKey(const QString& warehouse, const QString& document, int position);

// A posting line's integer cell as text: a number's integer part, else the text itself.
QString warehousePostingInteger(const QVariant& value);

// What "Stav, Konto" shows for a line: a variable, a service tax, or a statement and its account.
QString warehousePostingAccount(const QVariantMap& line, const QJsonArray& rows);

// The side cell: the edited side, then the line's other flags.
QString warehousePostingSide(const QVariantMap& line);

// The opposite of an amount expression, written as the firm would write it by hand.
QString warehouseOppositeAmount(const QString& expression);

// The choice lists of a posting line's cells and the special marks of a statement's account.
const ZuvOrderedTexts& warehouseLineKinds();
const ZuvOrderedTexts& warehouseLineFlags(int flag); // 1 … 5
const ZuvOrderedTexts& warehouseSpecialMarks();

// A posting line as the grid hands it over, with the edit keys of its kind and flags.
QVariantMap warehouseLineForEdit(QVariantMap line);

// The row a save sends: dates as yyyy-mm-dd, rbr an integer and, for a posting line, the edited
// kind and flags written back into `tel` and `fax` with the rest of both kept.
QVariantMap warehouseRuleToSave(const QString& type, const QVariantMap& row, const QVariantMap& edited);

// The check of a line's "Stav, Konto" that needs no server: nothing when it passes. A service
// tax line (kind S) is checked against `serviceTaxes`, which the caller fetches once.
std::optional<QString> warehouseReferenceError(const QVariantMap& line, const QVariant& value, const QJsonArray& rows,
                                               const QSet<qint64>* serviceTaxes);

// A column of the definitions' grids, and one that shows a row number as an integer.
ZuvTableColumn warehouseColumn(const char* key, const char* title, double width, bool editable = false);
ZuvTableColumn warehouseNumberColumn(const char* key, const char* title, double width);

// The rows that pass a test, as the grids take them, in their order.
QList<QVariantMap> warehouseRowsWhere(const QJsonArray& rows, const std::function<bool(const QJsonObject&)>& test);

// The line kind a check or look-up goes by: the edited kind, else the stored one.
QChar warehouseLineKind(const QVariantMap& line);

} // namespace zuv
