#include "ui/desktop/zuv_navigation_registry.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace zuv {
namespace {

// Destinations are found by their exact id across the six lists; one unknown is a programming error.
TEST(NavigationRegistryTest, DestinationsAreFoundByTheirExactId)
{
    const ZuvReportDestination kurs = ZuvNavigationRegistry::report(QStringLiteral("fin.pkurs"));
    EXPECT_EQ(kurs.title, QStringLiteral("Kursiranje"));
    EXPECT_EQ(kurs.shortTitle, QStringLiteral("Kursiranje"));
    EXPECT_EQ(ZuvNavigationRegistry::report(QStringLiteral("rob.production.series")).title, QStringLiteral("Pregled po serijama"));
    EXPECT_EQ(ZuvNavigationRegistry::report(QStringLiteral("fin.pvd")).title, QStringLiteral("Pretraga dokumenata"));
    EXPECT_EQ(ZuvNavigationRegistry::report(QStringLiteral("rob.search_documents")).title,
              QStringLiteral("Pretraga dokumenata"));
    EXPECT_THROW(ZuvNavigationRegistry::report(QStringLiteral("Fin.bilans")), std::out_of_range);
    EXPECT_FALSE(ZuvNavigationRegistry::contains(QStringLiteral("Fin.bilans")));
    EXPECT_TRUE(ZuvNavigationRegistry::contains(QStringLiteral("fin.bilans")));
    EXPECT_EQ(ZuvNavigationRegistry::workspaceId(QStringLiteral("sif.partneri")), QStringLiteral("dictionary:partneri"));
    EXPECT_EQ(ZuvNavigationRegistry::workspaceId(QStringLiteral("fin.bilans")), QStringLiteral("report:fin.bilans"));
}

// The operational list: the KEP book first, then the eight production reports, the series between
// the sixth and the seventh.
TEST(NavigationRegistryTest, TheOperationalListHoldsTheKepBookAndEightProductionReports)
{
    QStringList ids;
    for (const ZuvReportDestination& d : ZuvNavigationRegistry::operational())
        ids.append(d.id);
    EXPECT_EQ(ids, (QStringList{"rob.kepu", "rob.production.1", "rob.production.2", "rob.production.3", "rob.production.4",
                                "rob.production.5", "rob.production.6", "rob.production.series", "rob.production.7"}));
    // Ids are unique across all six lists.
    QStringList all;
    for (const auto& list : {ZuvNavigationRegistry::warehouse(), ZuvNavigationRegistry::financial(),
                             ZuvNavigationRegistry::financialTools(), ZuvNavigationRegistry::partnerReports(),
                             ZuvNavigationRegistry::operational(), ZuvNavigationRegistry::commercial()})
        for (const ZuvReportDestination& d : list)
            all.append(d.id);
    EXPECT_EQ(all.size(), QSet<QString>(all.begin(), all.end()).size());
}

// Only the five context reports start from a selected record; any other id has no preset page.
TEST(NavigationRegistryTest, OnlyTheFiveContextReportsStartFromARecord)
{
    for (const char* id : {"fin.analitika", "fin.partner", "fin.rekap", "fin.obaveze", "rob.kartica"})
        EXPECT_TRUE(ZuvNavigationRegistry::isContextReport(QString::fromLatin1(id))) << id;
    EXPECT_FALSE(ZuvNavigationRegistry::isContextReport(QStringLiteral("fin.bilans")));
    EXPECT_EQ(zuvContextReportPage(QStringLiteral("fin.bilans"), {}, {}, nullptr), nullptr);
}

} // namespace
} // namespace zuv
