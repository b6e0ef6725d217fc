#pragma once

// The rules of one financial-order item that hold without a screen: which code list a column
// uses, the fields of the item's detail form, how typed numbers and amounts read and show, and
// where the open-items list positions itself for a typed document number.

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

#include <vector>

namespace zuv {

// The code list (entity) of an item column, by its key and its field definition's lookup text.
std::optional<QString> finSifarnikEntity(const QString& key, const QString& lookup);
// The table of an entity ("partneri" -> "s_pp").
QString finSifarnikTable(const QString& entity);
// The picker and message title of an entity; the user's labels name the sif_n lists.
QString finSifarnikTitle(const QString& entity, const QMap<QString, QString>& labels);

// The fields of the detail form ("Ostali podaci"), in order: OBJ only with the object flag,
// BRDOK2 and SIF_1..SIF_3 only when the user dictionaries label them.
QStringList finDetailFields(const QMap<QString, QString>& labels, bool financialObject);

// A typed number ("1.234,50", "1 234.50", "12") as its exact decimal text ("1234.50"); an empty
// text is 0. Throws AppError "Neispravan broj u polju <key>: <text>".
QString finParseNumber(const QString& key, const QString& text);

// An amount as the items show it: "." between thousands, "," and two decimals (1.234,50); a value
// that does not read shows as 0,00.
QString finAmountText(const QVariant& value);

// The document number reduced to what is compared: upper case, A-Z, 0-9 and ČĆŽŠĐ only.
QString finComparisonForm(const QString& text);
// The edit distance of two texts.
int finDistance(const QString& a, const QString& b);
// The open item to position on for a typed number: the same number, else the same comparison
// form, else the closest one within the allowed distance; -1 for none.
int finOpenItemIndex(const QList<QJsonObject>& rows, const QString& number);

// Sorts open items by a column: RACUN, UPLATA and SALDO as numbers, DATUM and DATVAL as dates (in
// either form), the rest as texts; equal ones by their document number; descending reverses all.
void finSortOpenItems(QList<QJsonObject>& rows, const QString& key, bool ascending);
// The same order as positions into rows, each row's key read once.
std::vector<int> finOpenItemOrder(const QList<QJsonObject>& rows, const QString& key, bool ascending);

} // namespace zuv
