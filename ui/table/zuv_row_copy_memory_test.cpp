/*
 * Checks which row the copy memory holds after seeding, saving, remembering and opening, and that
 * marker fields stay out of it. The seeding cases give each row its index as id, so the id read
 * back tells which row won. One test covers the row type itself: field order, equality, conversion
 * to and from a map, and data shared between copies.
 */
#include "ui/table/zuv_row_copy_memory.h"

#include <gtest/gtest.h>

using namespace zuv;

namespace {

QList<ZuvTableRow> numbered(const QList<QVariant>& numbers)
{
    QList<ZuvTableRow> rows;
    for (int i = 0; i < numbers.size(); ++i)
        rows.append({{"RBR", numbers[i]}, {"id", i}});
    return rows;
}

int seededId(const QList<QVariant>& numbers)
{
    ZuvRowCopyMemory m;
    m.seed(numbered(numbers), QStringLiteral("RBR"));
    return m.row()->value("id").toInt();
}

TEST(RowCopyMemory, CaptureKeepsTheFieldsInTheirColumnOrder)
{
    ZuvRowCopyMemory m;
    m.remember({{"SIFRA", "A1"}, {"NAZIV", "Šljiva"}, {"__ZUV_CREATE_MODE", "append"}, {"KOLICINA", 2}, {"CENA", 120}});
    EXPECT_EQ(m.row()->keys(), QStringList({"SIFRA", "NAZIV", "KOLICINA", "CENA"}));
}

TEST(TableRow, FieldsStayInTheOrderTheyWereGiven)
{
    ZuvTableRow row{{"RBR", 1}, {"KONTO", "2020"}, {"DUG", "10,00"}};
    row.insert(QStringLiteral("KONTO"), QStringLiteral("4350")); // replaced in its place
    row[QStringLiteral("POT")] = QStringLiteral("0,00");          // a new field goes last
    EXPECT_EQ(row.keys(), QStringList({"RBR", "KONTO", "DUG", "POT"}));
    EXPECT_EQ(row.value(QStringLiteral("KONTO")).toString(), QStringLiteral("4350"));
    EXPECT_EQ(row.remove(QStringLiteral("DUG")), 1);
    EXPECT_EQ(row.remove(QStringLiteral("DUG")), 0);
    EXPECT_EQ(row.keys(), QStringList({"RBR", "KONTO", "POT"}));
    QStringList walked;
    for (auto it = row.constBegin(); it != row.constEnd(); ++it)
        walked.append(it.key() + u'=' + it.value().toString());
    EXPECT_EQ(walked, QStringList({"RBR=1", "KONTO=4350", "POT=0,00"}));

    // Rows compare by their fields and values, whatever the order; a map converts both ways.
    const ZuvTableRow reversed{{"POT", "0,00"}, {"KONTO", "4350"}, {"RBR", 1}};
    EXPECT_TRUE(row == reversed);
    const QVariantMap map = row;
    EXPECT_EQ(map.value(QStringLiteral("KONTO")).toString(), QStringLiteral("4350"));
    EXPECT_TRUE(ZuvTableRow(map) == row);
    EXPECT_EQ(ZuvTableRow(map).keys(), QStringList({"KONTO", "POT", "RBR"})) << "a map hands its fields sorted";
    ZuvTableRow copy = row;
    // The copy shares its data until it is written to; that write must leave RBR at 1 in the
    // original.
    EXPECT_TRUE(copy.isSharedWith(row));
    copy[QStringLiteral("RBR")] = 2;
    EXPECT_FALSE(copy.isSharedWith(row));
    EXPECT_EQ(row.value(QStringLiteral("RBR")).toInt(), 1);
}

} // namespace

TEST(RowCopyMemory, SeedTakesHighestNumber)
{
    EXPECT_EQ(seededId({3, 10, 7}), 1);
    EXPECT_EQ(seededId({9, 9, 4}), 0);
    // The search starts from the last row, so its 9 stands against the equal one before it.
    EXPECT_EQ(seededId({5, 9, 9}), 2);
    EXPECT_EQ(seededId({3, 8, "x"}), 1);
    // With no number in any row the starting point, the last row, is what remains.
    EXPECT_EQ(seededId({"a", "b", "c"}), 2);
    // The text with a comma counts as no number here. Read as 10.5 it would have tied with the
    // first row and kept id 2.
    EXPECT_EQ(seededId({"10.5", 10, "10,5"}), 0);
}

TEST(RowCopyMemory, SeedKeepsExistingRow)
{
    ZuvRowCopyMemory m;
    m.saved({{"RBR", 1}, {"id", 42}});
    m.seed(numbered({5, 6}), QStringLiteral("RBR"));
    EXPECT_EQ(m.row()->value("id").toInt(), 42);
}

TEST(RowCopyMemory, ExplicitRowSurvivesSaveAndOpenForgets)
{
    ZuvRowCopyMemory m;
    m.open(QStringList{"1", "2024", "10", "5"});
    m.remember({{"id", 1}});
    m.saved({{"id", 2}});
    EXPECT_EQ(m.row()->value("id").toInt(), 1);
    // An equal list names the same data set, so the remembered row stays.
    m.open(QStringList{"1", "2024", "10", "5"});
    EXPECT_TRUE(m.row());
    m.open(QStringList{"1", "2024", "10", "6"});
    EXPECT_FALSE(m.row());
    // Opening another data set also ended the remembered state, so a seed is accepted again; row 1
    // wins with number 7.
    m.seed(numbered({2, 7}), QStringLiteral("RBR"));
    EXPECT_EQ(m.row()->value("id").toInt(), 1);
}

TEST(RowCopyMemory, CaptureDropsMarkers)
{
    ZuvRowCopyMemory m;
    m.saved({{"id", 1}, {"__ZUV_CREATE_MODE", "append"}, {"__ZUV_CREATE_RBR", 3}});
    EXPECT_FALSE(m.row()->contains("__ZUV_CREATE_MODE"));
    EXPECT_FALSE(m.row()->contains("__ZUV_CREATE_RBR"));
}
