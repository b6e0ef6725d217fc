/*
 * Checks how folders and the machine name follow the environment: a set variable wins, an empty
 * one gives way to the next choice. The variables are set through ScopedEnv objects local to each
 * test.
 */
#include "platform/zuv_machine.h"
#include "platform/zuv_standard_paths.h"
#include "testing/zuv_test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zuv;
using zuv::test::ScopedEnv;

TEST(StandardPaths, EnvironmentOverridesEveryFolder)
{
    QTemporaryDir dir;
    ScopedEnv local("LOCALAPPDATA", dir.path() + "/local");
    // The trailing slash is deliberate: the expected path has none, which pins the cleaning of
    // values.
    ScopedEnv roaming("APPDATA", dir.path() + "/roaming/");
    ScopedEnv program("PROGRAMDATA", dir.path() + "/program");
    ScopedEnv windir("WINDIR", dir.path() + "/win");
    EXPECT_EQ(paths::localAppData(), dir.path() + "/local");
    EXPECT_EQ(paths::appData(), dir.path() + "/roaming");
    EXPECT_EQ(paths::programData(), dir.path() + "/program");
    EXPECT_EQ(paths::windowsFonts(), dir.path() + "/win/Fonts");
}

TEST(StandardPaths, FallsBackToXdgFolders)
{
    // Unset or empty makes no difference here, since both count as no value.
    ScopedEnv local("LOCALAPPDATA", QString());
    ScopedEnv program("PROGRAMDATA", QString());
    ScopedEnv xdg("XDG_DATA_HOME", "/tmp/xdg-data");
    EXPECT_EQ(paths::localAppData(), "/tmp/xdg-data");
    EXPECT_EQ(paths::programData(), "/tmp/xdg-data/ProgramData");
}

// The spaces around the computer name must be trimmed, and an empty one must let HOSTNAME answer.
TEST(MachineName, PrefersComputerNameThenHostName)
{
    {
        ScopedEnv computer("COMPUTERNAME", "  KASA-1 ");
        EXPECT_EQ(machineName(), "KASA-1");
    }
    ScopedEnv computer("COMPUTERNAME", QString());
    ScopedEnv host("HOSTNAME", "racunovodstvo");
    EXPECT_EQ(machineName(), "racunovodstvo");
}
