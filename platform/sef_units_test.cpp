#include "platform/sef_units.h"

#include <gtest/gtest.h>

using namespace zuv;

namespace {

TEST(SefUnits, OnlyCodesOfTheUnEceListsAreUnitCodes)
{
    const struct
    {
        const char* code;
        bool unit;
    } cases[] = {{"H87", true}, {"KGM", true}, {"XBX", true}, {"XPX", true}, {"ZZ", true},
                 // An apostrophe, blanks and letters of no code are no unit, nor is a code typed lower-case.
                 {"'", false}, {"", false}, {" ", false}, {"KUTIJA", false}, {"kgm", false}, {" H87", false}, {"KTM", false}};
    for (const auto& c : cases)
        EXPECT_EQ(isSefUnitCode(QString::fromLatin1(c.code)), c.unit) << c.code;
}

TEST(SefUnits, EveryUnitOfTheDispatchPickerIsACodeOfTheOneList)
{
    for (const SefUnit& unit : sefDispatchUnits())
        EXPECT_TRUE(isSefUnitCode(unit.code)) << unit.code.toStdString();
    // A goods unit text the table does not know stays what it is, and so is no code.
    EXPECT_FALSE(isSefUnitCode(sefUnitCode(QStringLiteral("'"))));
    EXPECT_EQ(sefUnitCode(QStringLiteral(" kut ")), QStringLiteral("XBX"));
}

} // namespace
