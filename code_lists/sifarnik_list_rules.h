#pragma once

#include "ui/table/zuv_table_row.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <concepts>

namespace zuv {

struct AppSession;

// One column of a code-list grid: its heading, the row field it shows, its width in logical
// pixels and whether typed values are numbers.
struct SifarnikGridColumn
{
    QString label;
    QString field;
    double width = 100;
    bool numeric = false;
};

// One column of a code-list export: the row field and its heading.
struct SifarnikExportField
{
    QString key;
    QString label;
    bool operator==(const SifarnikExportField&) const = default;
};

// What every code-list screen decides from the entity alone, or from the entity and a row: where
// its rows live, what it shows, how rows are found again and named to the server. No I/O here.
namespace SifarnikListRules {

// The local table a list is kept in ("partneri" -> "s_pp"), compared ignoring case; empty for a
// list the server keeps alone.
QString cachedTable(const QString& entity);
// Partners, goods and accounts are searched in every shown column; other local lists in the sort
// field only.
bool visibleColumnSearch(const QString& table);
// The grid columns of a list. showBarcode: the goods barcode column; priceColumn: the price of a
// goods picker. unitField: the goods unit field the local table has ("tel", else "jm").
QList<SifarnikGridColumn> columns(const QString& entity, const QString& parentCode, bool showBarcode = false,
                                  bool priceColumn = false, const QString& unitField = QStringLiteral("tel"));
// The sort options in their order: field and label.
ZuvOrderedTexts sortOptions(const QString& table, const QJsonObject& permissions);
// The goods barcode is shown by any of the firm's three barcode switches.
bool showsBarcode(const QJsonObject& permissions);

bool canAdd(const QString& entity, const QJsonObject& permissions);
bool canEdit(const QJsonObject& permissions);
bool canDelete(const QString& entity, const QJsonObject& permissions);

// A text that finds the same record after a reload, whatever the order.
QString rowIdentity(const QString& entity, const QString& parentCode, const QVariantMap& row);
// The same of a grid row, read in place without a map made of it (a braced list of fields still
// makes a map).
template<std::same_as<ZuvTableRow> Row>
QString rowIdentity(const QString& entity, const QString& parentCode, const Row& row);
// The key that names an existing record to the server.
QJsonObject serverKey(const QString& entity, const QString& parentCode, const QVariantMap& row);
// The text a cell shows and the search compares.
QString displayValue(const QString& entity, const QVariantMap& row, const QString& field);
template<std::same_as<ZuvTableRow> Row>
QString displayValue(const QString& entity, const Row& row, const QString& field);
// The page's row order: the sort field in lower case, then the code; plain code-unit order.
int compareRows(const QString& sortField, const QVariantMap& a, const QVariantMap& b);
// Rows with lower-cased text keys; markers dropped.
QVariantMap normalizedRow(const QVariantMap& row);
// A failure's user text: the first "Exception:" removed, blanks trimmed.
QString cleanError(const QString& text);

// Export columns of a list (the grid columns where the list has no fixed set).
QList<SifarnikExportField> exportFields(const QString& entity, const QList<SifarnikGridColumn>& gridColumns);
// The text of one exported cell.
QString exportValue(const QString& entity, const QVariantMap& row, const QString& key);
// The file name base of an export: every run of characters other than A-Z, a-z, 0-9, "_" and "-"
// becomes one "_".
QString exportBaseName(const QString& title);

// The main operator of the firm: the operator id, or the operator the rights are checked for, is
// "00". The user id is the five-digit account and never counts.
bool isMainOperator(const AppSession& session);

} // namespace SifarnikListRules

} // namespace zuv
