#include "platform/zuv_scoped_override.h"

#include "platform/zuv_credential_store.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <stdexcept>

using namespace zuv;

namespace {

int g_interval = 1500;

[[noreturn]] void failInTheMiddle()
{
    throw std::runtime_error("assertion left the test");
}

} // namespace

TEST(ScopedOverride, TheOldValueComesBackWhenTheOverrideGoesAlsoOnAnEarlyExit)
{
    {
        const ZuvScopedOverride faster = ZuvScopedOverride::replace(g_interval, 60);
        EXPECT_EQ(g_interval, 60);
    }
    EXPECT_EQ(g_interval, 1500);

    // A failure between the override and the end of the test leaves nothing behind.
    try {
        const ZuvScopedOverride faster = ZuvScopedOverride::replace(g_interval, 60);
        failInTheMiddle();
    } catch (const std::runtime_error&) {
        // the failure itself is what this case checks
    }
    EXPECT_EQ(g_interval, 1500);

    // Nested overrides unwind in turn, each bringing back what it found.
    {
        const ZuvScopedOverride outer = ZuvScopedOverride::replace(g_interval, 300);
        {
            const ZuvScopedOverride inner = ZuvScopedOverride::replace(g_interval, 10);
            EXPECT_EQ(g_interval, 10);
        }
        EXPECT_EQ(g_interval, 300);
    }
    EXPECT_EQ(g_interval, 1500);
}

TEST(ScopedOverride, AMovedOverrideUndoesOnceAndAHolderGivenMoreUndoesThemNewestFirst)
{
    int undone = 0;
    {
        ZuvScopedOverride first([&] { ++undone; });
        ZuvScopedOverride moved = std::move(first);
        EXPECT_EQ(undone, 0);
    }
    EXPECT_EQ(undone, 1);
    undone = 0;
    ZuvScopedOverride once([&] { ++undone; });
    once.restore();
    once.restore();
    EXPECT_EQ(undone, 1);

    // A fixture's member set again by a helper, even twice: the value of the start comes back.
    bool sizes = true;
    {
        ZuvScopedOverride member = ZuvScopedOverride::replace(sizes, false);
        member = ZuvScopedOverride::replace(sizes, true);
        member = ZuvScopedOverride::replace(sizes, true);
        EXPECT_TRUE(sizes);
    }
    EXPECT_TRUE(sizes);
    std::optional<QString> version;
    {
        ZuvScopedOverride member = ZuvScopedOverride::replace(version, QStringLiteral("1.0.14"));
        member = ZuvScopedOverride::replace(version, QStringLiteral("2.0"));
        EXPECT_EQ(version, QStringLiteral("2.0"));
        member.restore();
        EXPECT_FALSE(version.has_value());
    }

    // A value that can only move (a store, a timer source) is kept and given back.
    std::unique_ptr<int> slot = std::make_unique<int>(7);
    {
        const ZuvScopedOverride other = ZuvScopedOverride::replace(slot, std::make_unique<int>(8));
        EXPECT_EQ(*slot, 8);
    }
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(*slot, 7);
}

TEST(ScopedOverride, ATestsCredentialStoreGivesWayToTheOneBeforeIt)
{
    QTemporaryDir dir;
    const ZuvScopedOverride fixture = ZuvCredentialStore::setSystem(std::make_unique<ZuvFileCredentialStore>(dir.filePath("fixture.json")));
    ZuvCredentialStore::system().write("device_id", "fixture");
    {
        const ZuvScopedOverride own = ZuvCredentialStore::setSystem(std::make_unique<ZuvFileCredentialStore>(dir.filePath("own.json")));
        EXPECT_FALSE(ZuvCredentialStore::system().read("device_id").has_value());
    }
    EXPECT_EQ(ZuvCredentialStore::system().read("device_id"), QStringLiteral("fixture"));
}
