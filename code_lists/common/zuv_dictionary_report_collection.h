#pragma once

#include "code_lists/common/zuv_dictionary_report.h"
#include "code_lists/common/zuv_dictionary_report_task.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace zuv {

// One column of a financial code list as its report shows it.
struct DictionaryReportColumn
{
    QString field;
    QString title;
    bool date = false;
    bool numeric = false;
    std::optional<int> decimals;
    std::optional<QMap<QString, QString>> choices;  // stored value to shown text
};

// What the report needs to know of one financial code list: its title, the fields that
// identify a row, its columns, the list below it and (of a child list) which of its fields link
// to which fields of the parent row.
struct DictionaryReportSpec
{
    QString title;
    QStringList key;
    QList<DictionaryReportColumn> columns;
    QString child;
    QList<std::pair<QString, QString>> parent;  // own field, parent's field
};
using DictionaryReportSpecs = QHash<QString, DictionaryReportSpec>;

// The server, as the financial code-list page reaches it: `read` answers {data, more} for
// {entity, parent, offset, limit}; `lookup` answers {data} for {entity: "roba", search} and
// {entity: "normativ", parent}.
using DictionaryReportCall = std::function<QFuture<QVariantMap>(const QVariantMap& query)>;

// Rows are read from the server in pages of this many.
inline constexpr int kDictionaryReportPage = 500;

// The report of the given top-level rows of list `name`, with everything that hangs below them,
// as groups of sections for the renderers. Runs on the UI thread inside the task: every step is
// checked, every read awaited through the task, loaded rows are counted into its progress.
QCoro::Task<QList<DictionaryReportGroup>> collectDictionaryReport(QString name, DictionaryReportCall read,
                                                                  DictionaryReportCall lookup, QList<QVariantMap> rows,
                                                                  DictionaryReportTask& task,
                                                                  DictionaryReportSpecs specs);

// Every row of `entity` below the parent filter, read page by page; "Neispravno straničenje
// izveštaja" when the server claims more rows and sends none.
QCoro::Task<QList<QVariantMap>> readDictionaryReportRows(QString entity, QVariantMap parent, DictionaryReportCall read,
                                                         DictionaryReportTask& task);

// One value formatted by its column: dates as dd.MM.yyyy, choices as their texts, numbers with
// their decimals (quantities without an all-zero fraction), anything else as its text.
QString dictionaryReportValue(const DictionaryReportColumn& column, const QVariant& value);
// One line that names a row: "title: value" of its non-empty columns, three blanks apart; the
// list's title when none has a value.
QString dictionaryReportHeading(const DictionaryReportSpec& spec, const QVariantMap& row);
// The filter that selects the child rows of `row` of the list.
QVariantMap dictionaryReportParent(const DictionaryReportSpecs& specs, const QString& name, const QVariantMap& row);

} // namespace zuv
