#pragma once

// PdvBooks: the VAT books of one calculation result, the one definition of the books for the VAT
// page: the result's rows grouped by their book code ("TIP"), each book sorted by its running
// number, the derived amounts of "U0", the columns of every book and its footer of exact totals.
// The rows of "**" are the positions of the POPDV form and of the return, in `formRows`.
// Built at once, never changed.

#include "legacy/interpreter/zuv_value.h"
#include "vat/engine/pdv_calculation_result.h"
#include "vat/books/pdv_table_export.h"

#include <QDate>
#include <QSet>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace zuv {

const QSet<QString>& pdvBookMoneyFields();

// A book value is blank when it is missing or only white space.
bool pdvBookBlank(const ZuvValue* value);
// A row carries a SEF mark when any of "SEF_BOX", "SEF_ID" and "SEF_VEZE" is not blank.
bool pdvBookHasSef(const ZuvRecord& row);
// The rows of a book that pass the workbench's filter: "position" (the same "POPDV_STAV" exactly as
// `position`), "without-position", "without-sef"; any other filter passes every row.
std::vector<ZuvRecord> pdvFilteredBookRows(const std::vector<ZuvRecord>& rows, const QString& filter,
                                           const QString& position);
// The filter line's label of a filter; empty for none.
QString pdvBookFilterLabel(const QString& filter);

class PdvBooks
{
public:
    struct Column
    {
        QString field;
        QString title;
        int width = 115;
        bool money = false;
        bool date = false;
    };
    // "Očekivan broj, dobijeno " + the value for a running number or amount that is no number.
    explicit PdvBooks(const PdvCalculationResult& result);

    std::vector<std::pair<QString, std::vector<ZuvRecord>>> rowsByBook;
    std::vector<ZuvRecord> formRows;
    std::vector<std::pair<QString, std::vector<Column>>> columnsByBook;
    std::vector<std::pair<QString, QStringList>> totalsByBook;

    const std::vector<ZuvRecord>& rows(const QString& code) const;
    const std::vector<Column>& columns(const QString& code) const;
    const QStringList& totals(const QString& code) const;
    // The book's title, or its code for a book outside the table.
    static QString title(const QString& code);

    static QStringList fields(const QString& code);
    static QString label(const QString& field, const QString& code);
    static int width(const QString& field);
    // Missing: zero; text: its decimal value; else the conversion failure.
    static ZuvNumber number(const ZuvValue* value);
    // Two decimals, groups of three digits by a blank: "-1 234.50".
    static QString money(const ZuvNumber& value);
    // A cell as the books show it.
    static QString display(const Column& column, const ZuvValue* value);
};

// The footer over some rows of a book: "Ukupno" under "RBR", the exact sum of every amount column
// as money, empty texts elsewhere. "Očekivan broj, dobijeno " + the value for an amount that is no number.
QStringList pdvBookFooter(const std::vector<PdvBooks::Column>& columns, const std::vector<ZuvRecord>& rows);
// A book's columns for its PDF and Excel tables, each cell as the book shows it.
std::vector<PdvExportColumn> pdvBookExportColumns(const std::vector<PdvBooks::Column>& columns);
// A book's workbook as a calculation archive keeps it ("knjige/<code>.xlsx"): headed by the book's
// title (its code for a book outside the table), " · " and the period "yyyy-MM-dd — yyyy-MM-dd",
// its rows and footer as the books show them.
QByteArray pdvBookWorkbook(const PdvBooks& books, const QString& code, QDate from, QDate to);

} // namespace zuv
