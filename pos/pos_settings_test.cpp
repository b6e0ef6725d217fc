#include "pos/pos_settings.h"

#include <gtest/gtest.h>

namespace zuv::pos {
namespace {

TEST(PosSettings, CashCodesArePaddedToFourDigits)
{
    EXPECT_EQ(posCashCode(QStringLiteral("7")), QStringLiteral("0007"));
    EXPECT_EQ(posCashCode(QStringLiteral(" 42 ")), QStringLiteral("0042"));
    EXPECT_EQ(posCashCode(QStringLiteral("0001")), QStringLiteral("0001"));
    EXPECT_EQ(posCashCode(QStringLiteral("9999")), QStringLiteral("9999"));
    for (const char* refused : {"0", "0000", "10000", "", "-1", "7a", "1.5"})
        EXPECT_EQ(posCashCode(QString::fromLatin1(refused)), std::nullopt) << refused;
}

TEST(PosSettings, DeviceTimeoutTakesFifteenToOneHundredTwenty)
{
    for (const char* valid : {"15", "60", "120", " 30 "})
        EXPECT_EQ(posDeviceTimeoutError(QString::fromLatin1(valid)), std::nullopt) << valid;
    for (const char* refused : {"14", "121", "0", "", "abc", "1e2", "60.5"})
        EXPECT_EQ(posDeviceTimeoutError(QString::fromLatin1(refused)), QStringLiteral("Dozvoljeno: 15–120.")) << refused;
}

} // namespace
} // namespace zuv::pos
