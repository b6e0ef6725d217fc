/*
 * Tests the collection of dictionary reports against fake servers that answer from lambdas, with
 * no network involved. A shared set of specs describes small code lists, `row` and `page` build
 * replies in the shape the collector reads, and `Server` records each query so that requests can
 * be checked along with results. `run` drives each coroutine to its end. The cases cover the three
 * ways a report is collected, value formatting, parent filters, paging, error texts and
 * cancelling.
 */
#include "code_lists/common/zuv_dictionary_report_collection.h"

#include "platform/app_error.h"
#include "ui/desktop/desktop_test_support.h"

#include <gtest/gtest.h>

#include <QPromise>
#include <QFuture>
#include <QTimer>

// The overload sits in the namespace of QString so that GoogleTest finds it by argument-dependent
// lookup and prints readable text when a comparison fails. The macros matter when Qt is built
// inside a namespace of its own.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace zuv {
namespace {

// A plain text column; tests that need dates, numbers or choices set those members on the result.
DictionaryReportColumn column(const QString& field, const QString& title)
{
    DictionaryReportColumn c;
    c.field = field;
    c.title = title;
    return c;
}

// The lists cover each path of the collector: "grupe" has no child, "subanalitika" has one level
// with a special case for blank codes, "tarife" starts a chain of three child lists, and
// "radni_nalozi" takes the work-order path. Each initializer gives title, key, columns, child and
// parent links, in that order.
DictionaryReportSpecs specs()
{
    DictionaryReportSpecs s;
    s.insert(QStringLiteral("grupe"), {QStringLiteral("Grupe robe / materijala"), {QStringLiteral("sifra")},
                                       {column("sifra", "Šifra"), column("naziv", "Naziv")}, {}, {}});
    s.insert(QStringLiteral("subanalitika"), {QStringLiteral("Subanalitičke grupe"), {QStringLiteral("sifra")},
                                              {column("sifra", "Šifra"), column("naziv", "Naziv")},
                                              QStringLiteral("subanalitike"), {}});
    // The child's `grupa` links to the parent's `sifra`, so the filter sent for these rows carries
    // `sifra`.
    s.insert(QStringLiteral("subanalitike"), {QStringLiteral("Subanalitike"), {QStringLiteral("grupa"), QStringLiteral("sifra")},
                                              {column("grupa", "Grupa"), column("sifra", "Šifra"), column("naziv", "Naziv")},
                                              {}, {{QStringLiteral("grupa"), QStringLiteral("sifra")}}});
    // Marked as a date, so headings show its day as dd.MM.yyyy while filters keep the ISO form.
    DictionaryReportColumn datum = column("datum", "Datum");
    datum.date = true;
    s.insert(QStringLiteral("tarife"), {QStringLiteral("Tarife"), {QStringLiteral("sifra")},
                                        {column("sifra", "Tarifa")}, QStringLiteral("tarife_magacini"), {}});
    s.insert(QStringLiteral("tarife_magacini"), {QStringLiteral("Magacini tarife"), {QStringLiteral("tarifa"), QStringLiteral("mag")},
                                                 {column("mag", "Magacin")}, QStringLiteral("tarife_datumi"),
                                                 {{QStringLiteral("tarifa"), QStringLiteral("sifra")}}});
    s.insert(QStringLiteral("tarife_datumi"), {QStringLiteral("Datumi tarife"), {QStringLiteral("tarifa"), QStringLiteral("mag"), QStringLiteral("datum")},
                                               {datum}, QStringLiteral("tarife_stope"),
                                               {{QStringLiteral("tarifa"), QStringLiteral("tarifa")}, {QStringLiteral("mag"), QStringLiteral("mag")}}});
    // The link names `datum`, which is already in the parent list's key, so the filter must hold
    // it just once.
    s.insert(QStringLiteral("tarife_stope"), {QStringLiteral("Stope tarife"), {}, {column("stopa", "Stopa")}, {},
                                              {{QStringLiteral("datum"), QStringLiteral("datum")}}});
    s.insert(QStringLiteral("radni_nalozi"), {QStringLiteral("Radni nalozi"), {QStringLiteral("sifra")},
                                              {column("sifra", "Broj"), column("naziv", "Naziv")},
                                              QStringLiteral("radni_nalozi_stavke"), {}});
    s.insert(QStringLiteral("radni_nalozi_stavke"), {QStringLiteral("Stavke radnog naloga"), {}, {column("naziv", "Proizvod")}, {},
                                                     {{QStringLiteral("nalog"), QStringLiteral("sifra")}}});
    return s;
}

// String literals given as values become QString variants, so "1" tests the text path and 1 the
// numeric one.
QVariantMap row(std::initializer_list<std::pair<const char*, QVariant>> fields)
{
    QVariantMap r;
    for (const auto& [k, v] : fields)
        r.insert(QString::fromUtf8(k), v);
    return r;
}

// The future is already finished, so a test using it does not depend on timing.
QFuture<QVariantMap> ready(const QVariantMap& value)
{
    return QtFuture::makeReadyFuture(value);
}

// `more` is false by default, which ends the paged reading after this one page.
QVariantMap page(const QList<QVariantMap>& rows, bool more = false)
{
    QVariantList data;
    for (const QVariantMap& r : rows)
        data.append(r);
    return {{QStringLiteral("data"), data}, {QStringLiteral("more"), more}};
}

// A fake server: answers every read by its function and records the queries.
struct Server
{
    std::function<QVariantMap(const QVariantMap&)> answer;
    QList<QVariantMap> queries;
    // The returned function captures `this`, so the Server must outlive every use of it. Passing
    // the same Server as `read` and `lookup` gathers both kinds of request in one list, in the
    // order they were made.
    DictionaryReportCall call()
    {
        return [this](const QVariantMap& query) {
            queries.append(query);
            return ready(answer(query));
        };
    }
};

// An exception thrown in the coroutine is expected to come out of this call; the error and
// cancelling tests depend on it.
template <typename T>
T run(QCoro::Task<T> task)
{
    return test::runTask(std::move(task));
}

// A list without a child is built from the given rows alone. The second row has no `naziv`, which
// must give an empty cell and not a shorter row.
TEST(DictionaryReportCollection, ListWithoutChildIsOneUntitledSectionAndNoRequest)
{
    Server server{[](const QVariantMap&) { return QVariantMap(); }};
    DictionaryReportTask task({});
    const auto groups = run(collectDictionaryReport(QStringLiteral("grupe"), server.call(), server.call(),
                                                    {row({{"sifra", "1"}, {"naziv", "Roba"}}), row({{"sifra", "2"}})}, task,
                                                    specs()));
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].title, QStringLiteral("Grupe robe / materijala"));
    ASSERT_EQ(groups[0].sections.size(), 1);
    EXPECT_TRUE(groups[0].sections[0].title.isEmpty());
    EXPECT_EQ(groups[0].sections[0].headers, QStringList({QStringLiteral("Šifra"), QStringLiteral("Naziv")}));
    EXPECT_EQ(groups[0].sections[0].rows, QList<QStringList>({{"1", "Roba"}, {"2", ""}}));
    // The server would have answered, so only the empty query list proves that nothing was asked.
    EXPECT_TRUE(server.queries.isEmpty());
}

// Of the two groups, the first has a code made of blanks and must cause no request, while the
// second is read by its code and `auto` value.
TEST(DictionaryReportCollection, SubanalyticGroupsReadTheirChildrenByCodeAndAuto)
{
    Server server{[](const QVariantMap&) {
        return page({row({{"grupa", "7"}, {"sifra", "01"}, {"naziv", "Prva"}})});
    }};
    // Declared before the task because the callback writes to it by reference.
    QList<DictionaryReportProgress> published;
    DictionaryReportTask task([&published](const DictionaryReportProgress& p) { published.append(p); });
    const auto groups = run(collectDictionaryReport(
        QStringLiteral("subanalitika"), server.call(), server.call(),
        {row({{"sifra", "  "}, {"naziv", "Bez šifre"}}), row({{"sifra", "7"}, {"naziv", "Kupci"}, {"auto", 42}})}, task,
        specs()));
    ASSERT_EQ(groups.size(), 2);
    // No request for the group without a code: an empty, untitled section with the child's headers.
    ASSERT_EQ(groups[0].sections.size(), 1);
    EXPECT_TRUE(groups[0].sections[0].rows.isEmpty());
    EXPECT_TRUE(groups[0].sections[0].title.isEmpty());
    EXPECT_EQ(groups[0].sections[0].headers.size(), 3);
    ASSERT_EQ(server.queries.size(), 1);
    EXPECT_EQ(server.queries[0].value("entity").toString(), QStringLiteral("subanalitike"));
    // `sifra` is both the key and the linked field, yet appears once. `auto` is in neither and is
    // added because the row has a value for it.
    EXPECT_EQ(server.queries[0].value("parent").toMap(), QVariantMap({{"sifra", "7"}, {"auto", 42}}));
    EXPECT_EQ(server.queries[0].value("offset").toInt(), 0);
    EXPECT_EQ(server.queries[0].value("limit").toInt(), 500);
    EXPECT_EQ(groups[1].title, QStringLiteral("Subanalitičke grupe — Šifra: 7   Naziv: Kupci"));
    EXPECT_EQ(groups[1].sections[0].title, QStringLiteral("Subanalitike"));
    EXPECT_EQ(groups[1].sections[0].rows, QList<QStringList>({{"7", "01", "Prva"}}));
    // Two groups and the closing step give at least three updates; more are allowed, so the checks
    // look at the first and last ones.
    ASSERT_GE(published.size(), 3);
    EXPECT_EQ(published.first().title, QStringLiteral("Učitavanje povezanih podataka"));
    // The blank code is not an empty value, so its title stays: one blank after the colon, two
    // from the value and three as separator make six.
    EXPECT_EQ(published.first().detail, QStringLiteral("Šifra:      Naziv: Bez šifre"));
    EXPECT_EQ(published.last().title, QStringLiteral("Podaci učitani"));
    EXPECT_EQ(published.last().completed, 2);
    EXPECT_EQ(published.last().total, 2);
    // Only the fetched child row counts as loaded, not the two top-level rows passed in.
    EXPECT_EQ(published.last().loadedRows, 1);
}

// Each case pairs a column with a stored value and the text expected in the report.
TEST(DictionaryReportCollection, FormatsValuesByTheirColumns)
{
    DictionaryReportColumn choice = column("tel", "Tip");
    choice.choices = QMap<QString, QString>{{"M", "Mesečna"}, {"G", "Godišnja"}};
    // Numeric as well, to show that choices take precedence: "12" has no choice and must stay
    // "12".
    choice.numeric = true;
    DictionaryReportColumn rate = column("stopa", "Stopa");
    rate.numeric = true;
    rate.decimals = 4;
    DictionaryReportColumn quantity = column("kol", "Količina");
    quantity.numeric = true;
    DictionaryReportColumn date = column("datum", "Datum");
    date.date = true;
    struct Case
    {
        // A reference, so the columns above must live as long as the table of cases.
        const DictionaryReportColumn& column;
        QVariant value;
        QString shown;
    };
    // The same number is tried as text and as a number. A rate keeps all four decimals, while a
    // quantity of 12 loses its zero fraction and 12.5 is shown as "12.500". Unreadable text comes
    // back unchanged, an invalid value as empty text.
    const Case cases[] = {
        {choice, "M", "Mesečna"},        {choice, "G", "Godišnja"},     {choice, "12", "12"},
        {rate, 12.5, "12.5000"},         {rate, "12.5", "12.5000"},     {rate, "x1", "x1"},
        {quantity, "12.5", "12.500"},    {quantity, 12, "12"},          {rate, QVariant(), ""},
        {date, "2025-03-01T00:00:00", "01.03.2025"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dictionaryReportValue(c.column, c.value), c.shown) << c.value.toString().toStdString();
}

// A date with a time is reduced to its day before it is sent as a filter.
TEST(DictionaryReportCollection, ParentFilterCutsDateTimesToTheirDay)
{
    DictionaryReportSpecs s = specs();
    const QVariantMap filter = dictionaryReportParent(s, QStringLiteral("tarife_datumi"),
                                                      row({{"tarifa", "1"}, {"mag", "M1"}, {"datum", "2025-03-01T00:00:00"}}));
    EXPECT_EQ(filter, QVariantMap({{"tarifa", "1"}, {"mag", "M1"}, {"datum", "2025-03-01"}}));
    // The row has neither `tarifa` nor `mag`; those are simply left out, and a date that cannot be
    // parsed is kept as typed.
    EXPECT_EQ(dictionaryReportParent(s, QStringLiteral("tarife_datumi"), row({{"datum", "1. mart"}})).value("datum"),
              QVariant("1. mart"));
}

TEST(DictionaryReportCollection, ReadsPagesOf500AndCountsTheRows)
{
    Server server{[](const QVariantMap& query) {
        const int offset = query.value("offset").toInt();
        QList<QVariantMap> rows;
        // The last page is short: from offset 1000 it holds 250 rows, and as 1000 + 500 is not
        // below 1250, `more` is false.
        for (int i = offset; i < std::min(offset + 500, 1250); ++i)
            rows.append(row({{"sifra", i}}));
        return page(rows, offset + 500 < 1250);
    }};
    DictionaryReportTask task({});
    const auto rows = run(readDictionaryReportRows(QStringLiteral("subanalitike"), {}, server.call(), task));
    EXPECT_EQ(rows.size(), 1250);
    ASSERT_EQ(server.queries.size(), 3);
    EXPECT_EQ(server.queries[2].value("offset").toInt(), 1000);
    EXPECT_EQ(task.progress().loadedRows, 1250);

    // Claims more rows but sends none, which has to end in an error and not an endless loop.
    Server broken{[](const QVariantMap&) { return page({}, true); }};
    try {
        run(readDictionaryReportRows(QStringLiteral("subanalitike"), {}, broken.call(), task));
        // Reached only if nothing was thrown. The try block is used in place of EXPECT_THROW
        // because the message is checked too.
        ADD_FAILURE() << "no failure";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Neispravno straničenje izveštaja"));
    }
}

// One order with one product and two materials, traced from the replies to the finished table.
TEST(DictionaryReportCollection, WorkOrderListsProductsWithTheirMaterialsTimesTheQuantity)
{
    Server read{[](const QVariantMap&) {
        return page({row({{"rbr", 1}, {"naziv", "P1"}, {"porez", "3"}})});
    }};
    Server lookup{[](const QVariantMap& query) {
        // "P10" comes first although "P1" was searched for, so taking the first answer would print
        // the wrong name.
        if (query.value("entity") == QStringLiteral("roba"))
            return page({row({{"sifra", "P10"}, {"naziv", "Drugi"}}), row({{"sifra", "P1"}, {"naziv", "Hleb"}})});
        // The materials arrive in reverse, with ordinals as text and amounts both as text and as a
        // number; the table must list M1 before M2.
        return page({row({{"rbr", "2"}, {"naziv", "M2"}, {"naziv_artikla", "Kvasac"}, {"kolicina", "0.5"}}),
                     row({{"rbr", "1"}, {"naziv", "M1"}, {"naziv_artikla", "Brašno"}, {"kolicina", 2}})});
    }};
    DictionaryReportTask task({});
    const auto groups = run(collectDictionaryReport(QStringLiteral("radni_nalozi"), read.call(), lookup.call(),
                                                    {row({{"sifra", "RN12   "}, {"naziv", " Izrada hleba "}})}, task, specs()));
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].title, QStringLiteral("Radni nalog: RN12, Izrada hleba"));
    ASSERT_EQ(groups[0].sections.size(), 1);
    const DictionaryReportSection& section = groups[0].sections[0];
    EXPECT_EQ(section.title, QStringLiteral("Gotovi proizvodi i sirovine"));
    EXPECT_EQ(section.headers, QStringList({"R.br.", "Šifra", "Naziv", "Sirovina", "GP"}));
    // With a product quantity of 3, the amounts 2 and 0.5 become 6 and 1.5. Materials have no
    // ordinal, and their amounts stand one column to the left of the product's.
    EXPECT_EQ(section.rows, QList<QStringList>({{"1", "P1", "Hleb", "", "3"},
                                                {"", "M1", "Brašno", "6", ""},
                                                {"", "M2", "Kvasac", "1.500", ""}}));
    // The filter keeps the trailing blanks of the order number; only the title is trimmed.
    EXPECT_EQ(read.queries[0].value("parent").toMap(), QVariantMap({{"sifra", "RN12   "}}));
    EXPECT_EQ(lookup.queries[0], QVariantMap({{"entity", "roba"}, {"search", "P1"}}));
    EXPECT_EQ(lookup.queries[1], QVariantMap({{"entity", "normativ"}, {"parent", "P1"}}));
}

// Each case spoils one quantity. With `porez` "tri" the error comes before the bill is looked up;
// with "3" the product line passes and the material's "dva" fails. Both messages must name the
// product code, not the material.
TEST(DictionaryReportCollection, UnreadableQuantitiesNameTheProduct)
{
    struct Case
    {
        QVariant porez;
        QVariant kolicina;
        QString error;
    };
    const Case cases[] = {{"tri", 1, "Neispravna količina GP: P1"}, {"3", "dva", "Neispravna količina u sastavnici: P1"}};
    for (const Case& c : cases) {
        Server read{[&c](const QVariantMap&) { return page({row({{"rbr", 1}, {"naziv", "P1"}, {"porez", c.porez}})}); }};
        // One reply serves both lookups. As an article it has no `sifra`, so the product name
        // stays empty, which does not matter here.
        Server lookup{[&c](const QVariantMap&) { return page({row({{"rbr", 1}, {"naziv", "M1"}, {"kolicina", c.kolicina}})}); }};
        DictionaryReportTask task({});
        try {
            run(collectDictionaryReport(QStringLiteral("radni_nalozi"), read.call(), lookup.call(), {row({{"sifra", "RN1"}})},
                                        task, specs()));
            ADD_FAILURE() << "no failure";
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), c.error);
        }
    }
}

// Two warehouses with one date each give 1 + 2 × 2 = 5 sections, and each warehouse's rates must
// come before the next warehouse's dates.
TEST(DictionaryReportCollection, TariffSectionsComeDepthFirst)
{
    Server server{[](const QVariantMap& query) {
        const QString entity = query.value("entity").toString();
        if (entity == QStringLiteral("tarife_magacini"))
            return page({row({{"tarifa", "1"}, {"mag", "A"}}), row({{"tarifa", "1"}, {"mag", "B"}})});
        if (entity == QStringLiteral("tarife_datumi")) {
            // Echoes the warehouse from the filter, so the row returned belongs to the branch
            // being read.
            const QString mag = query.value("parent").toMap().value("mag").toString();
            return page({row({{"tarifa", "1"}, {"mag", mag}, {"datum", "2025-01-01"}})});
        }
        return page({row({{"stopa", "20"}})});
    }};
    DictionaryReportTask task({});
    const auto groups = run(collectDictionaryReport(QStringLiteral("tarife"), server.call(), server.call(),
                                                    {row({{"sifra", "1"}})}, task, specs()));
    ASSERT_EQ(groups.size(), 1);
    QStringList titles;
    for (const DictionaryReportSection& s : groups[0].sections)
        titles.append(s.title);
    // The first title has no path, and each further level adds the heading of the row it hangs
    // below, with dates in their display form.
    EXPECT_EQ(titles, QStringList({"Magacini tarife", "Datumi tarife — Magacin: A",
                                   "Stope tarife — Magacin: A / Datum: 01.01.2025", "Datumi tarife — Magacin: B",
                                   "Stope tarife — Magacin: B / Datum: 01.01.2025"}));
}

// The read stays unanswered for the whole test, so only the cancelling can end the wait.
TEST(DictionaryReportCollection, CancellingEndsAPendingReadAtOnce)
{
    // Started but not finished, which keeps its future pending. The lambda shares ownership of the
    // promise.
    auto pending = std::make_shared<QPromise<QVariantMap>>();
    pending->start();
    DictionaryReportCall read = [pending](const QVariantMap&) { return pending->future(); };
    DictionaryReportTask task({});
    // Fires from the event loop while the read is being awaited. Having the task as context object
    // drops the call if the task is destroyed first.
    QTimer::singleShot(20, &task, [&task] { task.cancel(); });
    EXPECT_THROW(run(readDictionaryReportRows(QStringLiteral("subanalitike"), {}, read, task)), DictionaryReportCancelled);
    // The promise is finished only after the exception was seen, so the end of the wait cannot
    // come from a reply.
    pending->finish();
}

} // namespace
} // namespace zuv
