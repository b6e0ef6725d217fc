#include "platform/zuv_on_demand.h"

#include <gtest/gtest.h>

TEST(OwnModule, IsOpenedFromTheFolderOfTheCodeThatAsksAndAMissingOneIsNull)
{
    // Built beside this program and not linked into it: found only by the folder of the code.
    const auto answer = zuv::zuvOwnModule<int (*)()>("libzuv_platform_test_module.so", "zuvTestModuleAnswer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(zuv::zuvOwnModuleSymbol("libzuv_platform_test_module.so", "noSuchFunction"), nullptr);
    EXPECT_EQ(zuv::zuvOwnModuleSymbol("libzuv_no_such_module.so", "zuvTestModuleAnswer"), nullptr);
}

TEST(OwnModule, OneThatTheProgramLinksIsTakenAsLoaded)
{
    EXPECT_NE(zuv::zuvOwnModuleSymbol("libc.so.6", "malloc"), nullptr);
}
