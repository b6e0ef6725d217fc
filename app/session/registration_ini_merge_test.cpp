/*
 * Checks ZuvDeviceConfig::mergeRegistrationIni as a plain text function: each case gives an
 * existing INI text and a generated one, and compares the merged result exactly, including line
 * order and line ends.
 */
#include "app/session/zuv_device_config.h"

#include <gtest/gtest.h>

using zuv::ZuvDeviceConfig;

namespace {

struct MergeCase
{
    // Becomes part of the test's name, so it must be unique and hold only letters and digits.
    const char* name;
    const char* existing;
    const char* generated;
    const char* merged;
};

class RegistrationIniMerge : public ::testing::TestWithParam<MergeCase>
{
};

// In the first case user_id=1 is replaced where it stands by the last generated value, 3, while
// name=PC stays and device_id=b is added at the end of its section.
const MergeCase kMergeCases[] = {
    {"RepeatedGeneratedKeyTakesItsLastValueOnce",
     "[USER]\nuser_id=1\n[DEVICE]\nname=PC\n",
     "[USER]\nuser_id=2\nuser_id=3\n[DEVICE]\ndevice_id=a\ndevice_id=b\n",
     "[USER]\nuser_id=3\n[DEVICE]\nname=PC\ndevice_id=b\n"},
    {"RepeatedKeyAddedToAMissingSectionOnce",
     "[GENERAL]\nsync=5\n",
     "[SERVER]\nurl=https://a\nurl=https://b\n",
     "[GENERAL]\nsync=5\n[SERVER]\nurl=https://b\n"},
    {"CrLfFileKeepsCrLfOnAddedLines",
     "[USER]\r\nuser_id=1\r\n",
     "[USER]\nuser_id=2\noper_id=00\n",
     "[USER]\r\nuser_id=2\r\noper_id=00\r\n"},
    {"LowerCaseHeaderAndSpacedKeyAreReplacedInPlace",
     "[user]\nUser_Id = 1\nname=x\n",
     "[USER]\nuser_id=9\n",
     "[user]\nuser_id=9\nname=x\n"},
    {"ApiKeyLinesDisappearInAnySection",
     "[OTHER]\nAPI_NVX=secret\nkeep=1\n[USER]\nuser_token=t\n",
     "[USER]\nuser_id=1\n",
     "[OTHER]\nkeep=1\n[USER]\nuser_id=1\n"},
    {"GeneralKeysOtherThanIdentityAreNotTaken",
     "[GENERAL]\nsync_period=10\n",
     "[GENERAL]\nsync_period=1\ndevice_id=d1\n",
     "[GENERAL]\nsync_period=10\ndevice_id=d1\n"},
};

} // namespace

TEST_P(RegistrationIniMerge, MergesTheEnrolmentIntoTheExistingFile)
{
    const MergeCase& c = GetParam();
    EXPECT_EQ(ZuvDeviceConfig::mergeRegistrationIni(QString::fromUtf8(c.existing), QString::fromUtf8(c.generated)),
              QString::fromUtf8(c.merged));
}

INSTANTIATE_TEST_SUITE_P(Cases, RegistrationIniMerge, ::testing::ValuesIn(kMergeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With nothing to merge into, repeated keys are kept: both user_id lines remain, where a merge
// would leave only the last.
TEST(RegistrationIniMergeEmpty, EmptyFileTakesTheGeneratedTextUnchanged)
{
    EXPECT_EQ(ZuvDeviceConfig::mergeRegistrationIni({}, QStringLiteral("[USER]\nuser_id=1\nuser_id=2\n")),
              QStringLiteral("[USER]\nuser_id=1\nuser_id=2\n"));
}
