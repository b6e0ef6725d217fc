/*
 * Checks the depreciation and inventory engines in two ways. Tables of named cases fix the rules
 * with amounts that can be worked out by hand, and a last test sends thousands of generated rows
 * to a Python reference and compares the answers one by one. Small builders supply a plain valid
 * row or parameter set, so a case states only what it changes. Amounts are compared as texts,
 * which pins the number of decimals as well as the value.
 */
#include "goods/reports/engine/rob_amortization_engine.h"
#include "goods/reports/engine/rob_inventory_engine.h"

#include "platform/app_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace zuv;

namespace {

// The defaults let a row reach the calculation: quantity 1, nothing written off and no residual.
// `extra` is inserted last, so it can replace a default, such as a null quantity.
QJsonObject asset(const QString& activation, const QString& debit, const QString& rate, QJsonObject extra = {})
{
    QJsonObject row{{"activation", activation}, {"quantity", 1}, {"debit", debit}, {"credit", "0"}, {"residual", "0"},
                    {"rate", rate}, {"sifra", "OS1"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

// The defaults mean a monthly run on the present value. Since `daily` is absent, `year_days` plays
// no part unless a case sets `daily` or the "rvg" group.
QJsonObject params(const QString& date, QJsonObject extra = {})
{
    QJsonObject p{{"date", date}, {"basis", "present"}, {"group", "amortizacione"}, {"year_days", 365}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        p.insert(it.key(), it.value());
    return p;
}

struct AmortizationCase
{
    const char* name;
    QJsonObject row;
    QJsonObject parameters;
    const char* amount; // nullptr: no row
    // Stays 0 for monthly cases, because the engine counts days only in its daily and "rvg"
    // branches.
    int days = 0;
};

TEST(RobAmortizationEngine, ComputesTheRulesOfEachMethod)
{
    // Worked examples: one day of 1200 at 10% in a year of 366 days is 12000 / 36600, or 0.33. The
    // whole-year case passes 100 year days on purpose, to show that they reach `days` but not the
    // amount. 4.8 at 1% for one month is 0.004 and rounds to nothing even with `include_zero`,
    // while 6 gives 0.005 and rounds up to 0.01. With 900 of 1000 written off, a charge of 500 is
    // cut to the 100 left.
    const AmortizationCase cases[] = {
        {"activated on the date", asset("2024-06-30", "1200", "10"), params("2024-06-30", {{"daily", true}, {"year_days", 366}}),
         "0.33", 1},
        {"activated a day later", asset("2024-07-01", "1200", "10"), params("2024-06-30", {{"daily", true}, {"year_days", 366}}),
         nullptr},
        {"before the year, half a year", asset("2020-05-05", "12000", "10"), params("2024-06-30"), "600.00"},
        {"within the year", asset("2024-03-15", "12000", "10"), params("2024-12-31"), "900.00"},
        {"explicit first of month", asset("2024-03-01", "12000", "10", {{"explicit_activation", true}}), params("2024-12-31"),
         "1000.00"},
        {"explicit first, daily, before 2019", asset("2018-03-01", "12000", "10", {{"explicit_activation", true}}),
         params("2018-12-31", {{"daily", true}}), "900.00"},
        {"rvg 2018 even in December", asset("2018-12-10", "1000", "20"), params("2018-12-31", {{"group", "rvg"}}), "200.00", 365},
        {"rvg half year", asset("2017-12-10", "1000", "20"), params("2018-06-30", {{"group", "rvg"}}), "200.00", 365},
        {"rvg group named for months", asset("2017-12-10", "1000", "20", {{"group_name", "Grupa mes"}}),
         params("2018-06-30", {{"group", "rvg"}}), "100.00"},
        {"rvg 2019 within the year", asset("2019-07-10", "1200", "10"), params("2019-12-31", {{"group", "rvg"}}), "50.00"},
        {"rvg 2019 from an earlier year", asset("2017-07-10", "1200", "10"), params("2019-06-30", {{"group", "rvg"}}), "120.00", 365},
        {"daily half year", asset("2020-01-01", "36600", "10"), params("2024-06-30", {{"daily", true}, {"year_days", 366}}),
         "1820.00", 182},
        {"daily whole year", asset("2020-01-01", "1000", "10"), params("2024-12-31", {{"daily", true}, {"year_days", 100}}),
         "100.00", 100},
        {"cut to the base", asset("2020-01-01", "1000", "150"), params("2024-12-31"), "1000.00"},
        {"cut to what is left", asset("2020-01-01", "1000", "50", {{"credit", "900"}, {"residual", "0"}}),
         params("2024-12-31", {{"basis", "purchase"}}), "100.00"},
        {"previous deducted", asset("2020-01-01", "1200", "10", {{"previous", "20"}}), params("2024-12-31", {{"deduct_previous", true}}),
         "100.00"},
        {"0.004 never a row", asset("2020-01-01", "4.8", "1"), params("2024-01-31", {{"include_zero", true}}), nullptr},
        {"0.005 becomes 0.01", asset("2020-01-01", "6", "1"), params("2024-01-31"), "0.01"},
        {"written off, zero kept", asset("2020-01-01", "1000", "10", {{"credit", "1000"}, {"residual", "100"}}),
         params("2024-12-31", {{"basis", "purchase"}, {"include_zero", true}}), "0.00"},
        {"written off, zero dropped", asset("2020-01-01", "1000", "10", {{"credit", "1000"}, {"residual", "100"}}),
         params("2024-12-31", {{"basis", "purchase"}}), nullptr},
        {"no quantity", asset("2020-01-01", "1000", "10", {{"quantity", QJsonValue()}}), params("2024-12-31"), nullptr},
        {"bound from is inside", asset("2024-02-01", "1200", "10"), params("2024-12-31", {{"activation_from", "2024-02-01"}}), "100.00"},
        {"before the bound", asset("2024-01-31", "1200", "10"), params("2024-12-31", {{"activation_from", "2024-02-01"}}), nullptr},
        {"bound to is inside", asset("2024-02-01", "1200", "10"), params("2024-12-31", {{"activation_to", "2024-02-01"}}), "100.00"},
        {"amount as a number", asset("2020-01-01", "0", "10", {{"debit", 1234.5}}), params("2024-12-31"), "123.45"},
        {"truth only when true", asset("2020-01-01", "1200", "10", {{"previous", "20"}}), params("2024-12-31", {{"deduct_previous", "true"}}),
         "120.00"},
    };
    for (const AmortizationCase& c : cases) {
        // Names the case in a failure message, since the assertions below are shared by the whole
        // table.
        SCOPED_TRACE(c.name);
        const std::optional<QJsonObject> row = robAmortizationRow(c.row, c.parameters);
        if (!c.amount) {
            EXPECT_FALSE(row.has_value());
            continue;
        }
        // An ASSERT rather than an EXPECT, because the lines below dereference the row.
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ((*row)["amount"].toString(), QString::fromLatin1(c.amount));
        EXPECT_EQ((*row)["days"].toInt(), c.days);
        EXPECT_EQ((*row)["sifra"].toString(), "OS1"); // every input key is carried
    }
}

TEST(RobAmortizationEngine, RefusesNegativeResidualOrRateAndUnreadableInput)
{
    // The exception is caught by hand because EXPECT_THROW checks only the type, and here the
    // message counts too. FAIL is reached only when nothing was thrown.
    try {
        robAmortizationRow(asset("2020-01-01", "1000", "-1"), params("2024-12-31"));
        FAIL() << "a negative rate passed";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QString::fromUtf8("Negativna rezidualna vrednost ili stopa."));
    }
    EXPECT_THROW(robAmortizationRow(asset("2020-01-01", "1000", "10", {{"residual", "-0.01"}}), params("2024-12-31")), AppError);
    // Neither a grouped amount with a decimal comma nor a date in day-month order is accepted;
    // both must arrive in the plain forms.
    EXPECT_THROW(robAmortizationRow(asset("2020-01-01", "1.000,00", "10"), params("2024-12-31")), AppError);
    EXPECT_THROW(robAmortizationRow(asset("01.01.2020", "1000", "10"), params("2024-12-31")), AppError);
    try {
        // Null year days read as 0 and make the divisor 0. The date has to be inside the year: on
        // 31 December this asset would take the whole-year branch, which does not divide by the
        // year days.
        robAmortizationRow(asset("2020-01-01", "1000", "10"), params("2024-06-30", {{"daily", true}, {"year_days", QJsonValue()}}));
        FAIL() << "a daily run without year days passed";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "Deljenje nulom");
    }
}

// Arguments go counted quantity, counted price, book quantity, book price, then the two price
// types in the same order. The empty default types mean unit prices.
QJsonObject item(const char* kol, const char* cena, const char* kKol, const char* kCena, const char* tipCen = "",
                 const char* tipKcen = "")
{
    return QJsonObject{{"rbr", 1},      {"sifra", "A1"},     {"naziv", "Artikal"}, {"kol", kol},
                       {"cena", cena},  {"k_kol", kKol},     {"k_cena", kCena},    {"tip_cen", tipCen},
                       {"tip_kcen", tipKcen}};
}

TEST(RobInventoryEngine, DifferencesSplitIntoQuantityAndLevellingLines)
{
    struct Case
    {
        const char* name;
        QJsonObject item;
        QList<QStringList> lines; // kind, quantity, price
    };
    // In the first case 8 at 5.50 is 44 and the shortage of 2 explains 11, so 44 + 11 - 50 leaves
    // a levelling of 5.00. With both sides as totals and nothing counted, the price comes from the
    // book, 10 / 4 = 2.50. A lower-case "t" makes 100 a unit price, so 800 + 200 - 50 leaves
    // 950.00.
    const Case cases[] = {
        {"shortage at a higher price", item("8", "5.50", "10", "5"), {{"-", "2.000", "5.50"}, {"N", "10.000", "5.00"}}},
        {"counted as a total", item("8", "100", "10", "5", "T"), {{"-", "2.000", "12.50"}, {"N", "10.000", "75.00"}}},
        {"nothing counted", item("0", "0", "10", "5", "T"), {{"-", "10.000", "5.00"}}},
        {"book as a total too", item("0", "0", "4", "10", "T", "T"), {{"-", "4.000", "2.50"}}},
        {"equal", item("10", "5", "10", "5"), {}},
        {"only the price rose", item("10", "6", "10", "5"), {{"N", "10.000", "10.00"}}},
        {"surplus", item("12.5", "5", "10", "5"), {{"+", "2.500", "5.00"}}},
        {"both zero with a total", item("0", "7", "0", "0", "T"), {{"N", "0.000", "7.00"}}},
        {"lower-case t is no total", item("8", "100", "10", "5", "t"), {{"-", "2.000", "100.00"}, {"N", "10.000", "950.00"}}},
        {"empty counts are zero", item("", "", "3", "2"), {{"-", "3.000", "0.00"}, {"N", "3.000", "-6.00"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QStringList> got;
        for (const RobInventoryDifference& d : inventoryDifferences({c.item})) {
            EXPECT_EQ(d.sifra, "A1");
            EXPECT_EQ(d.naziv, "Artikal");
            got.append({d.kind, d.quantity, d.price});
        }
        // Comparing the whole list also fixes the order, the quantity line before the levelling
        // line, and shows that no extra line appears.
        EXPECT_EQ(got, c.lines);
    }
    // Missing values read as 0 as well; a text that is no number fails the whole run.
    EXPECT_TRUE(inventoryDifferences({QJsonObject{{"sifra", "A2"}}}).isEmpty());
    // A decimal comma is refused rather than read as 5 or 550.
    EXPECT_THROW(inventoryDifferences({item("8", "5,50", "10", "5")}), AppError);
}

TEST(RobInventoryEngine, ReportRowsAndColumnsOfTheThreeLists)
{
    // 8 at 5.50 is 44.00 against a book value of 50.00, so the shortage is 2.000 in quantity and
    // 6.00 in value, and both surplus columns stay at zero.
    const QJsonObject row = inventoryReportRow(item("8", "5.50", "10", "5"));
    EXPECT_EQ(row["value"].toString(), "44.00");
    EXPECT_EQ(row["book_value"].toString(), "50.00");
    EXPECT_EQ(row["surplus_qty"].toString(), "0.000");
    EXPECT_EQ(row["shortage_qty"].toString(), "2.000");
    EXPECT_EQ(row["surplus_value"].toString(), "0.00");
    EXPECT_EQ(row["shortage_value"].toString(), "6.00");
    EXPECT_EQ(row["naziv"].toString(), "Artikal");

    // Reduces a column list to its keys, so one comparison checks both the choice and the order of
    // the columns.
    auto keys = [](const QString& kind) {
        QStringList list;
        for (const RobInventoryColumn& c : inventoryReportColumns(kind))
            list << c.key;
        return list;
    };
    EXPECT_EQ(keys("blank"), QStringList({"rbr", "sifra", "naziv", "empty_quantity"}));
    EXPECT_EQ(keys("prices"), QStringList({"rbr", "sifra", "naziv", "cena", "tip_cen"}));
    EXPECT_EQ(keys("full"), QStringList({"rbr", "sifra", "naziv", "cena", "tip_cen", "kol", "value", "k_kol", "book_value",
                                         "surplus_qty", "shortage_qty", "surplus_value", "shortage_value"}));
    // Spot checks by position: 0 is the row number, 3 the price, 5 the counted quantity and 12 the
    // last column. A column inserted before them shifts these indexes.
    const QList<RobInventoryColumn> full = inventoryReportColumns("full");
    EXPECT_EQ(full[0].title, "R.br.");
    EXPECT_TRUE(full[0].rightAligned);
    EXPECT_EQ(full[3].format, RobInventoryFormat::Money);
    EXPECT_EQ(full[5].format, RobInventoryFormat::Number);
    EXPECT_EQ(full[12].title, QString::fromUtf8("Manjak vred."));
}

// Random rows in the ranges a firm meets, as decimal texts with up to four places.
QString decimalText(QRandomGenerator& random, int whole, int places)
{
    // `whole` is an exclusive bound, so 20 gives 0 to 19.
    QString text = QString::number(random.bounded(whole));
    if (places > 0) {
        // The number of places is drawn too, from none up to `places`. Padding on the left keeps
        // small fractions small: 7 drawn for three places becomes .007, not .7.
        const int p = random.bounded(places + 1);
        if (p > 0)
            text += u'.' + QString::number(random.bounded(static_cast<int>(std::pow(10, p)))).rightJustified(p, u'0');
    }
    return text;
}

QString dateText(QRandomGenerator& random, int fromYear, int toYear)
{
    // The upper bound of the draw is exclusive, so the added 1 lets the last day of `toYear` come
    // up.
    const QDate d = QDate(fromYear, 1, 1).addDays(random.bounded(QDate(fromYear, 1, 1).daysTo(QDate(toYear, 12, 31)) + 1));
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

TEST(RobReportsEngine, AgreesWithAnIndependentDecimalReference)
{
    // A fixed seed gives the same rows on each run, so a failure can be repeated. The order of the
    // draws matters as well: a draw added or moved changes the rows that follow.
    QRandomGenerator random(48141);
    QJsonArray amortization;
    for (int i = 0; i < 3000; ++i) {
        // Dates from 2017 on fall on both sides of the change between 2018 and 2019. Activations
        // start two years earlier and may lie after the date, which exercises the exit without a
        // row.
        const QString date = dateText(random, 2017, 2025);
        QJsonObject row{{"activation", dateText(random, 2015, 2025)},
                        {"quantity", random.bounded(5) == 0 ? QStringLiteral("0") : decimalText(random, 20, 3)},
                        {"debit", decimalText(random, 2000000, 2)},
                        {"credit", decimalText(random, 1500000, 2)},
                        {"residual", decimalText(random, 50000, 2)},
                        {"previous", decimalText(random, 20000, 4)},
                        {"rate", decimalText(random, 40, 2)},
                        {"explicit_activation", random.bounded(2) == 0},
                        {"group_name", random.bounded(4) == 0 ? "Mesečna" : "Grupa II"}};
        // About one row in ten carries its debit as a JSON number instead of a text, so the
        // engine's conversion from double is compared too.
        if (random.bounded(10) == 0)
            row.insert("debit", random.bounded(100000) / 100.0);
        // Year days follow the year of the drawn date, 366 in a leap year. The group name drawn
        // with the row contains "Mes" in about a quarter of the rows, which switches off the "rvg"
        // rule.
        QJsonObject p{{"date", date},
                      {"basis", random.bounded(2) == 0 ? "purchase" : "present"},
                      {"group", random.bounded(2) == 0 ? "rvg" : "amortizacione"},
                      {"daily", random.bounded(2) == 0},
                      {"deduct_previous", random.bounded(3) == 0},
                      {"include_zero", random.bounded(2) == 0},
                      {"year_days", QDate::isLeapYear(QDate::fromString(date, Qt::ISODate).year()) ? 366 : 365}};
        if (random.bounded(6) == 0)
            p.insert("activation_from", dateText(random, 2015, 2025));
        if (random.bounded(6) == 0)
            p.insert("activation_to", dateText(random, 2015, 2025));
        // Row and parameters travel as a pair, so position i holds a complete input for both
        // sides.
        amortization.append(QJsonArray{row, p});
    }
    QJsonArray inventory;
    QList<QJsonObject> items;
    for (int i = 0; i < 3000; ++i) {
        // The lower-case "t" is drawn as well, so the reference must agree that only a capital
        // marks a total.
        const char* types[] = {"", "T", "t"};
        QJsonObject it{{"sifra", QString::number(i)},
                       {"naziv", "Artikal"},
                       {"kol", random.bounded(5) == 0 ? QStringLiteral("0") : decimalText(random, 500, 3)},
                       {"cena", decimalText(random, 100000, 4)},
                       {"k_kol", random.bounded(5) == 0 ? QStringLiteral("0") : decimalText(random, 500, 3)},
                       {"k_cena", decimalText(random, 100000, 4)},
                       {"tip_cen", types[random.bounded(3)]},
                       {"tip_kcen", types[random.bounded(3)]}};
        inventory.append(it);
        items.append(it);
    }

    // One process handles the whole batch, which avoids starting Python for each row. It needs
    // `python3` on the path, and ROB_ENGINE_REFERENCE must expand to a string literal because
    // QStringLiteral takes nothing else.
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral(ROB_ENGINE_REFERENCE)});
    ASSERT_TRUE(python.waitForStarted());
    python.write(QJsonDocument(QJsonObject{{"amortization", amortization}, {"inventory", inventory}}).toJson(QJsonDocument::Compact));
    // Closing the channel gives the script the end of its input; one that reads to the end would
    // otherwise wait until the time limit of 60 seconds below.
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonObject expected = QJsonDocument::fromJson(python.readAllStandardOutput()).object();

    const QJsonArray expectedRows = expected["amortization"].toArray();
    // Answers are matched by position, so a differing count stops the test before rows are
    // compared with the wrong answers.
    ASSERT_EQ(expectedRows.size(), amortization.size());
    int computed = 0;
    for (qsizetype i = 0; i < amortization.size(); ++i) {
        const QJsonArray pair = amortization[i].toArray();
        const QJsonValue want = expectedRows[i];
        SCOPED_TRACE(QJsonDocument(pair).toJson(QJsonDocument::Compact).toStdString());
        // The reference answers in three ways: an object with `error` means that the engine must
        // throw, any other object is a row, and anything else means no row.
        if (want.isObject() && want.toObject().contains("error")) {
            EXPECT_THROW(robAmortizationRow(pair[0].toObject(), pair[1].toObject()), AppError);
            continue;
        }
        const std::optional<QJsonObject> got = robAmortizationRow(pair[0].toObject(), pair[1].toObject());
        ASSERT_EQ(got.has_value(), want.isObject());
        if (!got)
            continue;
        // Counts rows that were really calculated; without it, a draw that ended in early exits
        // would pass with hardly an amount compared.
        ++computed;
        EXPECT_EQ((*got)["amount"].toString(), want["amount"].toString());
        EXPECT_EQ((*got)["basis"].toString(), want["basis"].toString());
        EXPECT_EQ((*got)["days"].toInt(), want["days"].toInt());
    }
    EXPECT_GT(computed, 300); // the draw reaches the computing branches, not only the early exits

    const QJsonArray expectedLines = expected["differences"].toArray();
    const QJsonArray expectedReport = expected["report"].toArray();
    for (qsizetype i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(QJsonDocument(items[i]).toJson(QJsonDocument::Compact).toStdString());
        QJsonArray got;
        // Each item runs alone, so its lines can be set against the answer at the same position.
        // Only kind, quantity and price are compared.
        for (const RobInventoryDifference& d : inventoryDifferences({items[i]}))
            got.append(QJsonArray{d.kind, d.quantity, d.price});
        EXPECT_EQ(got, expectedLines[i].toArray());
        const QJsonObject row = inventoryReportRow(items[i]);
        const QJsonObject want = expectedReport[i].toObject();
        // The keys of the reference's answer decide what is compared; the input keys that the
        // engine carries along need no counterpart there.
        for (auto it = want.begin(); it != want.end(); ++it)
            EXPECT_EQ(row[it.key()].toString(), it.value().toString()) << it.key().toStdString();
    }
}

} // namespace
