#pragma once

// The price-list screen's rules that need no widget: the price columns of a definition, the check
// of a typed price, the proposal of prices 2 to 4 from the relation formulas, the changes of a row
// edited in the grid, the order of the rows and the chosen price list as the code lists take it.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace zuv {

// The suffixes of the prices whose name is not blank, in the order 1 to 9, 0.
QStringList cenovnikColumns(const QVariantMap& definition);

// A typed price: empty when it is a number with at most two decimals, else "Neispravan broj" or
// "Najviše dve decimale".
QString cenovnikPriceError(const QString& text);

struct CenovnikProposal
{
    QHash<QString, QString> texts; // CENA2..CENA4 that have a field, as fixed text with two decimals
    QString error;                 // set when nothing may change
};
// Prices 2, 3 and 4 from REL_CEN2..4 over the editor's fields (key CENA<suffix> to text; a price
// without a field counts as 0), each rounded to cents before the next formula reads it.
CenovnikProposal cenovnikPropose(const QVariantMap& definition, const QHash<QString, QString>& fields);

// The prices of a row edited in the grid that differ in value from the row before, as fixed text
// with two decimals (a missing price reads as 0); nullopt with the reason in *error when a price is
// not a number with at most two decimals.
std::optional<QVariantMap> cenovnikInlineChanges(const QStringList& columns, const QVariantMap& before, const QVariantMap& edited,
                                                 QString* error);

// Sorts the rows by "SIFRA" or "NAZIV" (lower-cased), then by code, then by date, the whole order
// turned for a descending sort; gives the new index of the row that stood at `selected` (-1 when
// that was out of range).
int cenovnikSortRows(QList<QVariantMap>& rows, const QString& field, bool ascending, int selected);

// The chosen price list for the code lists: every key twice, as sent and lower-cased.
QVariantMap cenovnikChoice(const QVariantMap& definition);

} // namespace zuv
