/*
 * Turns the top-level rows of a code list into titled groups of text tables, fetching what hangs
 * below them on the way. collectDictionaryReport takes one of three paths: a list without a child
 * is formatted directly, work orders are joined with their articles and bills of materials, and
 * other lists are walked depth first. Each level's filter is built from the row above it, so
 * requests run one after another. The coroutines share a DictionaryReportTask by reference, which
 * must outlive them.
 */
#include "code_lists/common/zuv_dictionary_report_collection.h"

#include "platform/app_error.h"
#include "platform/zuv_date_display.h"
#include "ui/table/zuv_quantity.h"
#include "ui/table/zuv_table_decimal.h"

#include <QDateTime>
#include <algorithm>

namespace zuv {

namespace {

// The first name selects the work-order path in collectDictionaryReport; the second is the entity
// its items are read from.
const QString kWorkOrders = QStringLiteral("radni_nalozi");
const QString kWorkOrderItems = QStringLiteral("radni_nalozi_stavke");

QString textOf(const QVariant& value)
{
    return value.isNull() ? QString() : value.toString();
}

// The row's value of a field, whatever the case of its name there.
std::optional<QVariant> fieldOf(const QVariantMap& row, const QString& field)
{
    // An exact match wins. Only a miss leads to the scan, which takes the first match in map order
    // when several keys differ just in case.
    auto it = row.constFind(field);
    if (it != row.constEnd())
        return *it;
    for (auto other = row.constBegin(); other != row.constEnd(); ++other) {
        if (other.key().compare(field, Qt::CaseInsensitive) == 0)
            return other.value();
    }
    // An absent field stays distinct from one present with a null value: the parent filter leaves
    // out the former and passes on the latter.
    return std::nullopt;
}

// A missing field comes back as an invalid QVariant. The work-order code relies on this to count
// an absent quantity as 0 while rejecting an unreadable one.
QVariant valueOf(const QVariantMap& row, const QString& field)
{
    return fieldOf(row, field).value_or(QVariant());
}

// Numeric variants are converted directly, anything else is parsed as trimmed text. Text that is
// no number gives nullopt, and the caller decides whether that means 0, plain text or an error.
std::optional<ZuvNumber> numberOf(const QVariant& value)
{
    if (zuvIsNumberVariant(value))
        return zuvNumberFromVariant(value);
    return zuvTryParseNumber(textOf(value).trimmed());
}

// The number of `rbr` for ordering: a missing or unreadable one counts as 0.
ZuvNumber ordinalOf(const QVariantMap& row)
{
    return numberOf(valueOf(row, QStringLiteral("rbr"))).value_or(ZuvNumber::fromInt(0));
}

// The result refers into `specs`, so it stays valid only while that hash lives unchanged. An
// unknown name throws AppError.
const DictionaryReportSpec& specOf(const DictionaryReportSpecs& specs, const QString& name)
{
    auto it = specs.constFind(name);
    if (it == specs.constEnd())
        throw AppError(QStringLiteral("Nepoznat šifarnik za izveštaj: ") + name);
    return *it;
}

// Every row gets one cell per column, empty where the field is missing, so cells stay aligned with
// the headers. Without rows the section still carries its headers.
DictionaryReportSection sectionOf(const DictionaryReportSpec& spec, const QList<QVariantMap>& rows, const QString& title)
{
    DictionaryReportSection section;
    section.title = title;
    for (const DictionaryReportColumn& column : spec.columns)
        section.headers.append(column.title);
    section.rows.reserve(rows.size());
    for (const QVariantMap& row : rows) {
        QStringList cells;
        cells.reserve(spec.columns.size());
        for (const DictionaryReportColumn& column : spec.columns)
            cells.append(dictionaryReportValue(column, valueOf(row, column.field)));
        section.rows.append(cells);
    }
    return section;
}

// A work order's caption: its number without trailing blanks, then ", " and its trimmed name.
QString workOrderCaption(const QString& number, const QString& name)
{
    // Only the end of the number is cut, leading blanks stay. "RN12   " with " Izrada hleba "
    // gives "RN12, Izrada hleba"; a blank name adds no comma.
    QString caption = number;
    while (!caption.isEmpty() && caption.back().isSpace())
        caption.chop(1);
    if (!name.trimmed().isEmpty())
        caption += QStringLiteral(", ") + name.trimmed();
    return caption;
}

// A reply without a `data` list gives no rows. An element that is not a map becomes an empty map
// and still counts as a row.
QList<QVariantMap> dataOf(const QVariantMap& reply)
{
    QList<QVariantMap> rows;
    for (const QVariant& element : reply.value(QStringLiteral("data")).toList())
        rows.append(element.toMap());
    return rows;
}

// Appends the section of the rows below `row`, then does the same for each of those rows. `path`
// joins the headings of the rows passed so far and is empty at the first level. The other inputs
// are taken by value so that they live in the coroutine frame across suspensions; `task` and
// `sections` must outlive the call.
QCoro::Task<void> descend(DictionaryReportSpecs specs, QString name, QVariantMap row, QString path,
                          DictionaryReportCall read, DictionaryReportTask& task,
                          QList<DictionaryReportSection>& sections)
{
    // Refers into this frame's own copy of the specs, so it remains valid after each co_await.
    const DictionaryReportSpec& spec = specOf(specs, name);
    if (spec.child.isEmpty())
        co_return;
    const DictionaryReportSpec& child = specOf(specs, spec.child);
    // A subanalytic group without a code has nothing below it: no request is made.
    if (name == QStringLiteral("subanalitika") && textOf(valueOf(row, QStringLiteral("sifra"))).trimmed().isEmpty()) {
        sections.append(sectionOf(child, {}, QString()));
        co_return;
    }
    const QVariantMap parent = dictionaryReportParent(specs, name, row);
    const QList<QVariantMap> rows = co_await readDictionaryReportRows(spec.child, parent, read, task);
    // The first level is titled by the list alone, such as "Magacini tarife"; deeper ones add the
    // path, as in "Datumi tarife — Magacin: A".
    sections.append(sectionOf(child, rows, path.isEmpty() ? child.title : child.title + QStringLiteral(" — ") + path));
    if (child.child.isEmpty())
        co_return;
    // Awaiting each row's subtree before the next row puts everything below one row ahead of its
    // sibling's sections.
    for (const QVariantMap& childRow : rows) {
        const QString heading = dictionaryReportHeading(child, childRow);
        const QString childPath = path.isEmpty() ? heading : path + QStringLiteral(" / ") + heading;
        co_await descend(specs, spec.child, childRow, childPath, read, task, sections);
    }
}

// Builds one table in which each product line is followed by its materials. Every item costs two
// lookups, one for the article and one for the bill of materials. Only the items pass through the
// paged reader, so looked-up rows do not count as loaded rows.
QCoro::Task<DictionaryReportSection> workOrderSection(DictionaryReportSpecs specs, QVariantMap order,
                                                      DictionaryReportCall read,
                                                      DictionaryReportCall lookup, DictionaryReportTask& task)
{
    auto readDictionaryReportRowsTask = readDictionaryReportRows(kWorkOrderItems,
                                                                 dictionaryReportParent(specs, kWorkOrders, order), read, task);
    const QList<QVariantMap> items = co_await readDictionaryReportRowsTask;
    // A column without field or title, used just to print `rbr` as a number with no decimals.
    DictionaryReportColumn ordinal;
    ordinal.numeric = true;
    ordinal.decimals = 0;
    DictionaryReportSection section;
    section.title = dictionaryReportWorkOrderTitle();
    section.headers = {QStringLiteral("R.br."), QStringLiteral("Šifra"), QStringLiteral("Naziv"), QStringLiteral("Sirovina"),
                       QStringLiteral("GP")};
    for (const QVariantMap& item : items) {
        task.check();
        // The item's `naziv` holds the code of the finished product.
        const QString product = textOf(valueOf(item, QStringLiteral("naziv")));
        QFuture<QVariantMap> found = lookup({{QStringLiteral("entity"), QStringLiteral("roba")}, {QStringLiteral("search"), product}});
        const QVariantMap articles = co_await task.wait(found);
        QString productName;
        for (const QVariantMap& article : dataOf(articles)) {
            // The search may also return other articles, so the code is compared exactly: for "P1"
            // an answer of "P10" is passed over. Without a match the product is still listed, with
            // an empty name.
            if (textOf(valueOf(article, QStringLiteral("sifra"))) == product) {
                productName = textOf(valueOf(article, QStringLiteral("naziv")));
                break;
            }
        }
        // The item's `porez` is read as the quantity of the finished product. A missing field
        // counts as 0, but text that is no number ends the whole report.
        const QVariant porez = valueOf(item, QStringLiteral("porez"));
        const std::optional<ZuvNumber> quantity = zuvTryParseNumber(porez.isValid() ? textOf(porez).trimmed() : QStringLiteral("0"));
        if (!quantity)
            throw AppError(QStringLiteral("Neispravna količina GP: ") + product);
        // Product lines fill the last column and leave the one before it empty; material lines do
        // the reverse.
        section.rows.append({dictionaryReportValue(ordinal, valueOf(item, QStringLiteral("rbr"))), product, productName,
                             QString(), zuvQuantity(quantity->toString())});

        QFuture<QVariantMap> bill = lookup({{QStringLiteral("entity"), QStringLiteral("normativ")}, {QStringLiteral("parent"), product}});
        const QVariantMap billReply = co_await task.wait(bill);
        QList<QVariantMap> materials = dataOf(billReply);
        // Ordinals are compared as numbers, so "10" comes after "2". The stable sort keeps the
        // server's order among equal ones, including those that count as 0.
        std::stable_sort(materials.begin(), materials.end(), [](const QVariantMap& a, const QVariantMap& b) {
            return ordinalOf(a).compareTo(ordinalOf(b)) < 0;
        });
        for (const QVariantMap& material : materials) {
            task.check();
            const QVariant kolicina = valueOf(material, QStringLiteral("kolicina"));
            const std::optional<ZuvNumber> amount =
                zuvTryParseNumber(kolicina.isValid() ? textOf(kolicina).trimmed() : QStringLiteral("0"));
            if (!amount)
                throw AppError(QStringLiteral("Neispravna količina u sastavnici: ") + product);
            // The bill gives the amount for one unit, so it is multiplied by the product quantity:
            // 0.5 for a quantity of 3 is 1.5, shown as "1.500".
            section.rows.append({QString(), textOf(valueOf(material, QStringLiteral("naziv"))),
                                 textOf(valueOf(material, QStringLiteral("naziv_artikla"))),
                                 zuvQuantity(((*amount) * (*quantity)).toString()), QString()});
        }
    }
    co_return section;
}

} // namespace

// The first rule that applies decides, in the order date, choices, number. A column with choices
// therefore never reaches the numeric rule, and a value that has no choice is shown unchanged.
QString dictionaryReportValue(const DictionaryReportColumn& column, const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (column.date)
        return zuvD2c(value);
    const QString text = textOf(value);
    if (column.choices)
        return column.choices->value(text, text);
    if (column.numeric) {
        if (const std::optional<ZuvNumber> number = numberOf(value)) {
            // Quantities are recognised by this exact heading and default to 3 decimals. Other
            // numeric columns default to 0, so without `decimals` they are rounded to whole
            // numbers. Text that cannot be parsed falls through and is shown as it is.
            if (column.title == QStringLiteral("Količina"))
                return zuvQuantity(number->toString(), column.decimals.value_or(3));
            const int places = column.decimals.value_or(0);
            return number->round(places).fixed(places);
        }
    }
    return text;
}

QString dictionaryReportHeading(const DictionaryReportSpec& spec, const QVariantMap& row)
{
    QStringList parts;
    for (const DictionaryReportColumn& column : spec.columns) {
        const QString value = dictionaryReportValue(column, valueOf(row, column.field));
        // Only truly empty values are dropped; one made of blanks still gets its "title: " part.
        if (!value.isEmpty())
            parts.append(column.title + QStringLiteral(": ") + value);
    }
    return parts.isEmpty() ? spec.title : parts.join(QStringLiteral("   "));
}

// The filter is keyed by this list's own field names, not the child's. It combines the list's key,
// the fields its child links to and `auto`, each once. A row of "subanalitika" with `sifra` "7"
// and `auto` 42 gives {sifra: "7", auto: 42}.
QVariantMap dictionaryReportParent(const DictionaryReportSpecs& specs, const QString& name, const QVariantMap& row)
{
    const DictionaryReportSpec& spec = specOf(specs, name);
    QStringList fields = spec.key;
    if (!spec.child.isEmpty()) {
        for (const auto& [own, parentField] : specOf(specs, spec.child).parent) {
            if (!fields.contains(parentField))
                fields.append(parentField);
        }
    }
    const QVariant autoValue = valueOf(row, QStringLiteral("auto"));
    if (autoValue.isValid() && !autoValue.isNull() && !fields.contains(QStringLiteral("auto")))
        fields.append(QStringLiteral("auto"));
    QVariantMap filter;
    for (const QString& field : fields) {
        // Values go in under the spelling used by the spec, even if the row spells the name in
        // another case.
        if (const std::optional<QVariant> value = fieldOf(row, field))
            filter.insert(field, *value);
    }
    // A date column is sent as a plain day: "2025-03-01T00:00:00" becomes "2025-03-01". Text that
    // is no ISO date, such as "1. mart", is passed on untouched.
    for (const DictionaryReportColumn& column : spec.columns) {
        if (!column.date || !filter.contains(column.field))
            continue;
        const QVariant value = filter.value(column.field);
        if (!value.isValid() || value.isNull())
            continue;
        const QDateTime stamp = QDateTime::fromString(textOf(value).trimmed(), Qt::ISODate);
        if (stamp.isValid())
            filter.insert(column.field, stamp.date().toString(Qt::ISODate));
    }
    return filter;
}

// The offset is the number of rows received so far, so 1250 rows in full pages are asked for at 0,
// 500 and 1000. The loop ends on the first page whose `more` is false.
QCoro::Task<QList<QVariantMap>> readDictionaryReportRows(QString entity, QVariantMap parent, DictionaryReportCall read,
                                                         DictionaryReportTask& task)
{
    QList<QVariantMap> rows;
    bool more = true;
    while (more) {
        const QVariantMap query{{QStringLiteral("entity"), entity},
                                {QStringLiteral("parent"), parent},
                                {QStringLiteral("offset"), qint64(rows.size())},
                                {QStringLiteral("limit"), kDictionaryReportPage}};
        QFuture<QVariantMap> pending = read(query);
        const QVariantMap page = co_await task.wait(pending);
        task.check();
        const QList<QVariantMap> data = dataOf(page);
        more = page.value(QStringLiteral("more")).toBool();
        // An empty page would leave the offset where it is, and the same request would repeat
        // without end.
        if (more && data.isEmpty())
            throw AppError(QStringLiteral("Neispravno straničenje izveštaja"));
        rows.append(data);
        task.addRows(data.size());
    }
    co_return rows;
}

// With no rows, a list without a child still yields one group holding just headers, while a list
// with a child yields no groups.
QCoro::Task<QList<DictionaryReportGroup>> collectDictionaryReport(QString name, DictionaryReportCall read,
                                                                  DictionaryReportCall lookup, QList<QVariantMap> rows,
                                                                  DictionaryReportTask& task,
                                                                  DictionaryReportSpecs specs)
{
    task.check();
    const DictionaryReportSpec& spec = specOf(specs, name);
    if (spec.child.isEmpty()) {
        co_return QList<DictionaryReportGroup>{{spec.title, {sectionOf(spec, rows, QString())}}};
    }
    QList<DictionaryReportGroup> groups;
    const int total = int(rows.size());
    for (const QVariantMap& row : rows) {
        // Published before the row's children are read, so the count is of groups already
        // finished.
        task.update(QStringLiteral("Učitavanje povezanih podataka"), dictionaryReportHeading(spec, row), int(groups.size()),
                    total);
        DictionaryReportGroup group;
        if (name == kWorkOrders) {
            group.title = QStringLiteral("Radni nalog: ") +
                          workOrderCaption(textOf(valueOf(row, QStringLiteral("sifra"))),
                                           textOf(valueOf(row, QStringLiteral("naziv"))));
            DictionaryReportSection section = co_await workOrderSection(specs, row, read, lookup, task);
            group.sections.append(section);
        } else {
            co_await descend(specs, name, row, QString(), read, task, group.sections);
            task.check();
            group.title = spec.title + QStringLiteral(" — ") + dictionaryReportHeading(spec, row);
        }
        groups.append(group);
    }
    task.update(QStringLiteral("Podaci učitani"), {}, int(groups.size()), total);
    co_return groups;
}

} // namespace zuv
