/*
 * Turns a JSON description of columns and rows into a single xlsx sheet. Each column object
 * becomes a rule, and each report row, the totals and each summary entry then pass through the
 * same row builder, which yields a text and a cell per column. The finished rows are collected
 * first, because the workbook writer pulls texts and cells from that list by index while it
 * builds.
 */
#include "finance/report_output/fin_partner_report_excel.h"

#include "app/export/zuv_xlsx_writer.h"
#include "platform/zuv_date_display.h"
#include "platform/zuv_json_number.h"

#include <QList>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace zuv {

namespace {

struct ColumnRule
{
    QString key;
    bool numeric = false;
    bool date = false;
    std::optional<int> decimals;
};

// Gives no value for a missing, null or non-integer entry, so callers can tell "not stated" from
// 0. Numbers and number texts both work: 3 and "12" give 3 and 12. The range is not checked here.
std::optional<int> integerOf(const QJsonValue& value)
{
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    bool ok = false;
    const int n = zuvJsonScalarText(value).trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

ColumnRule ruleOf(const QJsonObject& column)
{
    ColumnRule rule;
    rule.key = zuvJsonScalarText(column.value(QStringLiteral("key")));
    rule.numeric = column.value(QStringLiteral("numeric")).toBool();
    rule.decimals = integerOf(column.value(QStringLiteral("decimals")));
    rule.date = column.value(QStringLiteral("date")).toBool() || rule.key.startsWith(QStringLiteral("datum"))
                || rule.key.startsWith(QStringLiteral("datval")) || rule.key.startsWith(QStringLiteral("valuta"));
    return rule;
}

// One sheet row below the column titles: its texts and, per column, a number and its format.
struct SheetRow
{
    QStringList texts;
    QList<ZuvXlsxCell> cells;
};

// Adds one text and one cell for each rule, in column order, so both lists match the rules in
// length and a column index fits either.
SheetRow rowOf(const QList<ColumnRule>& rules, const QJsonObject& values)
{
    SheetRow row;
    for (const ColumnRule& rule : rules) {
        const QJsonValue value = values.value(rule.key);
        QString text = zuvJsonScalarText(value);
        if (rule.date)
            text = zuvD2c(QVariant(text));
        ZuvXlsxCell cell;
        // The text is kept beside the number. With 2 decimals "1234.5" becomes a number cell,
        // while "1,5" is no strict decimal and stays text alone.
        if (rule.numeric && !value.isUndefined() && !value.isNull() && !zuvXlsxStrictDecimal(text).isEmpty()) {
            cell.number = text;
            cell.xf = rule.decimals ? zuvXlsxDecimalsXf(*rule.decimals) : ZuvXlsxXf::Amount;
        }
        row.texts << text;
        row.cells << cell;
    }
    return row;
}

} // namespace

QByteArray finPartnerExcel(const QString& title, const QString& firmLine, const QJsonArray& columns, const QJsonArray& rows,
                           const QJsonObject& totals, const QJsonArray& summary)
{
    QList<ColumnRule> rules;
    QStringList headers;
    for (const QJsonValue& c : columns) {
        rules << ruleOf(c.toObject());
        headers << zuvJsonScalarText(c.toObject().value(QStringLiteral("title")));
    }
    // A summary line needs columns A and B even when the report has fewer.
    const qsizetype width = std::max<qsizetype>(headers.size(), summary.isEmpty() ? 1 : 2);
    // Titles and rules are padded to one width: a one-column report with a summary gets two of
    // each.
    while (headers.size() < width)
        headers << QString();
    while (rules.size() < width)
        rules << ColumnRule{};

    QList<SheetRow> sheetRows;
    sheetRows.reserve(rows.size() + 1 + summary.size());
    for (const QJsonValue& r : rows)
        sheetRows << rowOf(rules, r.toObject());
    sheetRows << rowOf(rules, totals);
    for (const QJsonValue& s : summary) {
        const QJsonObject entry = s.toObject();
        QList<ColumnRule> summaryRules(width);
        summaryRules[0].key = QStringLiteral("title");
        summaryRules[1].key = QStringLiteral("value");
        summaryRules[1].numeric = true;
        // A summary entry carries its own decimals, hence a fresh set of rules for each entry.
        summaryRules[1].decimals = integerOf(entry.value(QStringLiteral("decimals"))).value_or(2);
        for (qsizetype i = 2; i < width; ++i)
            summaryRules[i].key = QStringLiteral("\x01"); // no such key: an empty cell
        sheetRows << rowOf(summaryRules, entry);
    }

    ZuvXlsxLayout layout;
    layout.styleSet = ZuvXlsxStyleSet::Numbers;
    layout.sheetName = QStringLiteral("Izvestaj");
    layout.titleRows = {title, firmLine};
    layout.titleXfs = {ZuvXlsxXf::Plain, ZuvXlsxXf::Plain};
    layout.headerXf = ZuvXlsxXf::Plain;
    layout.mergeTitleRows = false;
    layout.keepBlanks = true;
    layout.columnWidths = QList<double>(width, -1);
    // Row 0 here is the first row under the column titles. Both callbacks refer to sheetRows,
    // which must stay unchanged until the workbook is built.
    layout.cell = [&sheetRows](qsizetype row, int column) {
        const QList<ZuvXlsxCell>& cells = sheetRows.at(row).cells;
        return column < cells.size() ? cells.at(column) : ZuvXlsxCell{};
    };
    ZuvExportFunctionRows source(sheetRows.size(), [&sheetRows](qsizetype i) { return sheetRows.at(i).texts; });
    return buildZuvXlsx(headers, source, layout);
}

} // namespace zuv
