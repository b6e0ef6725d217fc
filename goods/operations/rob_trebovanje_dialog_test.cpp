#include "goods/operations/rob_trebovanje_dialog.h"

#include "app/local_db/sifarnik_ram_table.h"

#include <gtest/gtest.h>

namespace zuv {
namespace {

// A work order is found as typed, upper-cased, or upper-cased and padded to 12, and only among the
// master rows: its detail rows (the items "1001", "1002") are never work orders.
TEST(RobTrebovanjeWorkOrder, TypedWorkOrdersAreFoundAmongMasterRowsOnly)
{
    const SifarnikRamTable rows({QStringLiteral("tip"), QStringLiteral("sifra"), QStringLiteral("naziv")},
                                {{QStringLiteral(" "), QStringLiteral("RN-2026-001"), QStringLiteral("Izrada polica")},
                                 {QStringLiteral("*"), QStringLiteral("1001"), QStringLiteral("stavka")},
                                 {QStringLiteral("*"), QStringLiteral("1002"), QStringLiteral("stavka")},
                                 {QStringLiteral(""), QStringLiteral("RN-7        "), QStringLiteral("Kratak kod")},
                                 {QStringLiteral(""), QStringLiteral("rn-mali"), QStringLiteral("Mala slova")},
                                 {QStringLiteral(""), QStringLiteral("DUGACAK-KOD-13"), QStringLiteral("Dugačak")}},
                                QStringLiteral("sifra"));
    const struct
    {
        const char* typed;
        std::optional<QString> expected;
    } cases[] = {
        {"rn-2026-001", QStringLiteral("RN-2026-001")},
        {"RN-2026-001", QStringLiteral("RN-2026-001")},
        {"rn-7", QStringLiteral("RN-7        ")},
        {"rn-mali", QStringLiteral("rn-mali")},
        {"1001", std::nullopt},
        {"1002", std::nullopt},
        {"dugacak-kod-1", std::nullopt},
        {"nepoznat", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(robFindCode(QStringLiteral("s_rn"), rows, QString::fromUtf8(c.typed)), c.expected) << c.typed;
    // Other code lists keep every row and are never padded.
    EXPECT_EQ(robFindCode(QStringLiteral("s_cen"), rows, QStringLiteral("1001")), QStringLiteral("1001"));
    EXPECT_EQ(robFindCode(QStringLiteral("s_cen"), rows, QStringLiteral("rn-7")), std::nullopt);
}

} // namespace
} // namespace zuv
