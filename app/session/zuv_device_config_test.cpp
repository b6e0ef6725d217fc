/*
 * Checks the parsing, folder choice, token move, enrolment and server choice of the device
 * configuration through its static functions. The fixture points the data folders into a temporary
 * directory and puts a file-backed credential store in place of the system one, so files and
 * secrets written by a test go away with it. Tests that need an active registration save it first,
 * because the path that writeIni asks for depends on it. The last group runs a server process and
 * names it as the central server, for the cases in which the file alone does not settle the
 * server.
 */
#include "app/session/zuv_device_config.h"
#include "app/session/zuv_device_registrations.h"

#include "platform/app_error.h"
#include "platform/zuv_credential_store.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

using zuv::ZuvDeviceConfig;
using zuv::ZuvDeviceIni;

namespace {

// Members are built in declaration order and destroyed in reverse, and the fixture relies on it:
// the folder exists before the variables that name it, and the store override ends before the
// folder is removed.
class DeviceConfigTest : public ::testing::Test
{
protected:
    DeviceConfigTest()
        : m_local("LOCALAPPDATA", m_dir.path() + "/local")
        , m_programData("PROGRAMDATA", m_dir.path() + "/programdata")
    {
        // The returned override must be kept in a member; it stands for the replacement as long as
        // the test runs.
        m_credentials = zuv::ZuvCredentialStore::setSystem(std::make_unique<zuv::ZuvFileCredentialStore>(m_dir.path() + "/cred.json"));
        // These two values belong to the process, not to the fixture, so one left over from an
        // earlier test would change which folder iniFile() picks.
        zuv::ZuvDeviceRegistrations::setNewRegistration(false);
        zuv::ZuvDeviceRegistrations::setPendingIniPath({});
    }
    // Resets the same two values again, also when a failed assertion ended the test body early, so
    // that tests without this fixture do not inherit them.
    ~DeviceConfigTest() override
    {
        zuv::ZuvDeviceRegistrations::setNewRegistration(false);
        zuv::ZuvDeviceRegistrations::setPendingIniPath({});
    }

    // Writes to whatever path iniFile() gives at the moment of the call, so a registration has to
    // be saved before it. An existing file is truncated, and the file is closed on return, before
    // the caller loads it.
    QString writeIni(const QByteArray& text)
    {
        const QString path = ZuvDeviceConfig::iniFile();
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return path;
    }
    // Returns raw bytes, without text mode, so that tests can compare CRLF line ends. A file that
    // cannot be opened reads as empty.
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    QTemporaryDir m_dir;
    zuv::test::ScopedEnv m_local;
    zuv::test::ScopedEnv m_programData;
    zuv::ZuvScopedOverride m_credentials;
};

// In the first text user.user_id is present and ends the lookup with 4, from a line with mixed
// case and spaces around the sign. The second has no USER or GENERAL section, so the lookup falls
// to the bare key, where the line under OTHER replaced 1 with 2.
TEST(DeviceIni, SectionKeyWinsOverBareKeyAndLastBareLineCounts)
{
    const ZuvDeviceIni ini = ZuvDeviceIni::parse("user_id=1\n[OTHER]\nuser_id=2\n[GENERAL]\nuser_id=3\n[USER]\nUser_Id = 4\n");
    EXPECT_EQ(ini.value({"user.user_id", "general.user_id", "user_id"}), QString("4"));
    const ZuvDeviceIni bare = ZuvDeviceIni::parse("user_id=1\n[OTHER]\nuser_id=2\n");
    EXPECT_EQ(bare.value({"user.user_id", "general.user_id", "user_id"}), QString("2"));
}

// A lone quote character is not a pair, so c keeps it, and d keeps its opening quote because
// nothing closes it. The semicolon in e follows the equals sign and is part of the value, not the
// start of a comment.
TEST(DeviceIni, QuotesAreRemovedOnlyWhenTheyMatchAtBothEnds)
{
    const ZuvDeviceIni ini = ZuvDeviceIni::parse("a='x y'\nb=\"z\"\nc=\"\nd=\"half\ne=;x\n=skip\n");
    EXPECT_EQ(ini.value({"a"}), QString("x y"));
    EXPECT_EQ(ini.value({"b"}), QString("z"));
    EXPECT_EQ(ini.value({"c"}), QString("\""));
    EXPECT_EQ(ini.value({"d"}), QString("\"half"));
    EXPECT_EQ(ini.value({"e"}), QString(";x"));
}

// Both commas and semicolons separate items, and empty items are dropped. Duplicates are found
// without regard to case and the first spelling stays, so duvan gives way to Duvan. Keys lose
// their accents, with đ becoming the two letters dj, and inner spaces become underscores.
TEST(DeviceIni, ListsAndKeysAreNormalised)
{
    EXPECT_EQ(ZuvDeviceConfig::splitIniList(" Duvan; Kafa , duvan,,"), (QStringList{"Duvan", "Kafa"}));
    EXPECT_EQ(ZuvDeviceConfig::normIniKey(" Naftni derivati "), QString("naftni_derivati"));
    EXPECT_EQ(ZuvDeviceConfig::normIniKey("Šećer đak"), QString("secer_djak"));
}

// The token line is emptied but its line break stays, so the lines after it keep their numbers.
// The key is recognised despite its indentation, capitals and the space before the equals sign.
TEST(DeviceIni, WithoutTokensKeepsLineBreaks)
{
    EXPECT_EQ(ZuvDeviceConfig::withoutIniTokens("a=1\r\n  User_Token = x\r\nb=2"), QString("a=1\r\n\r\nb=2"));
}

// FAIL() is reached only if load() returns, so a missing file can never pass for an empty
// configuration.
TEST_F(DeviceConfigTest, MissingFileFailsWithItsMessage)
{
    try {
        ZuvDeviceConfig::load();
        FAIL();
    } catch (const zuv::AppError& e) {
        EXPECT_EQ(e.message(), QString("ROZERAD.INI ne postoji."));
    }
}

// The device file's folder is probed for writing once a process: later asks for the file leave
// the folder untouched (a probe makes and removes a folder in it, which moves its time), and a
// folder removed since is made again.
TEST_F(DeviceConfigTest, TheDeviceFilesFolderIsProbedForWritingOnceAProcess)
{
    // This first ask makes the folder and may probe it, so the time is set back only afterwards.
    const QString path = ZuvDeviceConfig::iniFile();
    const std::filesystem::path folder = QFileInfo(path).absolutePath().toStdString();
    // Two days is far more than the resolution of any file system's clock, so a single entry made
    // or removed in the folder would show as a changed time.
    const std::filesystem::file_time_type before = std::filesystem::last_write_time(folder) - std::chrono::hours(48);
    std::filesystem::last_write_time(folder, before);
    for (int ask = 0; ask < 3; ++ask) {
        EXPECT_EQ(ZuvDeviceConfig::iniFile(), path);
        EXPECT_EQ(ZuvDeviceConfig::configDirectory(), QFileInfo(path).absolutePath());
    }
    EXPECT_EQ(std::filesystem::last_write_time(folder), before);

    // Remembering the probe's result must not mean remembering that the folder exists: the next
    // ask has to create it again.
    std::filesystem::remove_all(folder);
    EXPECT_EQ(ZuvDeviceConfig::iniFile(), path);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

// What the start prepares beside its first window is what the first reads take: the store it
// opened is the one read, and the device file's folder it probed is not probed again (the probe
// makes and removes a folder in it, which would move its time).
TEST_F(DeviceConfigTest, TheFirstReadsPreparedBesideTheStartAreTheOnesTaken)
{
    // The reference is kept so that the end of the test can compare addresses: preparation has to
    // use the installed store, not put another in its place.
    zuv::ZuvCredentialStore& store = zuv::ZuvCredentialStore::system();
    store.writeVerified(QStringLiteral("device_id"), QStringLiteral("kasa-1"));
    ZuvDeviceConfig::prepareFirstReadsBeside();
    // The second call is deliberate: preparation happens once, and asking again has to be
    // harmless.
    ZuvDeviceConfig::prepareFirstReadsBeside();
    // Without this wait the folder check below would race with the thread that creates the folder.
    ZuvDeviceConfig::finishFirstReadsBeside();
    const QString folder = m_dir.path() + "/programdata/ZUVWEB/Data";
    // The test has not asked for the file yet, so the folder being there shows that the prepared
    // work made it.
    ASSERT_TRUE(QFileInfo(folder).isDir());
    const std::filesystem::file_time_type before = std::filesystem::last_write_time(folder.toStdString()) - std::chrono::hours(48);
    std::filesystem::last_write_time(folder.toStdString(), before);
    EXPECT_EQ(ZuvDeviceConfig::iniFile(), folder + "/ROZERAD.INI");
    EXPECT_EQ(std::filesystem::last_write_time(folder.toStdString()), before);
    EXPECT_EQ(ZuvDeviceConfig::readSecureValue(QStringLiteral("device_id")), QStringLiteral("kasa-1"));
    EXPECT_EQ(&zuv::ZuvCredentialStore::system(), &store);
}

// Covers the normal path through load() with one value for each rule: 9000 seconds is cut to the
// upper limit of 3600, while the unreadable abc gives the default of 300. The user id stays text,
// which keeps its leading zeros, and the server loses its trailing slashes.
TEST_F(DeviceConfigTest, ReadsIdentityPeriodsAndExciseLists)
{
    // The file names the same address as the central server, which lets load() settle the server
    // although this test starts none.
    zuv::test::ScopedEnv central("ZUV_CENTRAL_SERVER_URL", "http://127.0.0.1:8710");
    writeIni("[SERVER]\nserver_url=http://127.0.0.1:8710//\n[USER]\nuser_id=00007\noper_id=01\npib=100\nemail=a@b.rs\n"
             "[GENERAL]\nsif_sync_seconds=9000\nzeva_auto_sync_seconds=abc\n"
             "[AKCIZA]\nkategorije=Duvan; Kafa ; duvan;Naftni derivati\ntipovi_naftni_derivati=Bure\n");
    const zuv::ZuvZevaIni ini = ZuvDeviceConfig::load();
    EXPECT_EQ(ini.serverUrl, QString("http://127.0.0.1:8710"));
    EXPECT_EQ(ini.userId, QString("00007"));
    EXPECT_EQ(ini.sifSyncSeconds, 3600);
    EXPECT_EQ(ini.zevaAutoSyncSeconds, 300);
    EXPECT_EQ(ini.zevaAkcizneKategorije, (QStringList{"Duvan", "Kafa", "Naftni derivati"}));
    // Duvan has no line of its own and gets the built-in package types, Kafa has neither and stays
    // empty, and Naftni derivati finds its line through the normalised key tipovi_naftni_derivati.
    EXPECT_EQ(ini.zevaTipoviPakovanjaByAkciza["Duvan"], (QStringList{"Paleta", "Box", "Masterkejs", "Paklica"}));
    EXPECT_TRUE(ini.zevaTipoviPakovanjaByAkciza["Kafa"].isEmpty());
    EXPECT_EQ(ini.zevaTipoviPakovanjaByAkciza["Naftni derivati"], QStringList{"Bure"});
    EXPECT_EQ(ini.zevaAkcizeSaSifromRobneMarke, QStringList{"Duvan"});
    EXPECT_EQ(ini.zevaJediniceMere.size(), 24);
}

// Zero counts as no value and gives the default 5, not the nearest allowed number. The automatic
// sync period has no cap at 3600 as the other one has, so 100000 passes unchanged.
TEST_F(DeviceConfigTest, PeriodsBelowOneFallBackAndLargeAutoSyncStays)
{
    writeIni("[GENERAL]\nsif_sync_seconds=0\nzeva_auto_sync_seconds=100000\n");
    const zuv::ZuvZevaIni ini = ZuvDeviceConfig::load();
    EXPECT_EQ(ini.sifSyncSeconds, 5);
    EXPECT_EQ(ini.zevaAutoSyncSeconds, 100000);
}

// Checks the three effects of the move together: the token is returned, it is in the store, and
// the file has lost it while its other lines remain.
TEST_F(DeviceConfigTest, TokenInTheFileMovesToTheStoreAndLeavesTheFile)
{
    const QString path = writeIni("[USER]\nuser_id=00007\nuser_token=secret-1\n");
    const zuv::ZuvZevaIni ini = ZuvDeviceConfig::load();
    EXPECT_EQ(ini.userToken, QString("secret-1"));
    EXPECT_EQ(zuv::ZuvCredentialStore::system().read("user_token"), QString("secret-1"));
    EXPECT_FALSE(read(path).contains("secret-1"));
    EXPECT_TRUE(read(path).contains("user_id=00007"));
}

// The key api_nvx also counts as a token. The file's value must go even when the store already
// holds one and the value is not used, since otherwise a secret would remain in plain text.
TEST_F(DeviceConfigTest, StoredTokenWinsAndTheFileTokenIsStillRemoved)
{
    zuv::ZuvCredentialStore::system().write("user_token", "stored");
    const QString path = writeIni("[USER]\napi_nvx=other\n");
    EXPECT_EQ(ZuvDeviceConfig::load().userToken, QString("stored"));
    EXPECT_FALSE(read(path).contains("other"));
}

// Pointing ProgramFiles into the temporary folder makes the configured path protected on every
// platform. The two direct calls show that Program Files (x86) is recognised on another drive,
// while a folder that merely begins with Program is not.
TEST_F(DeviceConfigTest, ProtectedXmlFolderFallsBackToTheConfigFolder)
{
    zuv::test::ScopedEnv programFiles("ProgramFiles", m_dir.path() + "/pf");
    writeIni(QByteArray("[GENERAL]\nzeva_xml_dir=") + (m_dir.path() + "/pf/zuv/xml").toUtf8() + "\n");
    EXPECT_EQ(ZuvDeviceConfig::load().zevaXmlDir, ZuvDeviceConfig::configDirectory() + "/ZEVA_XML");
    EXPECT_TRUE(ZuvDeviceConfig::isProtectedFolder("D:\\Program Files (x86)\\ZUV"));
    EXPECT_FALSE(ZuvDeviceConfig::isProtectedFolder("D:\\Programs\\ZUV"));
}

// Eighty bytes take 108 characters in base64, so a size of exactly 64 shows the cut. The id must
// also be in the store on return, or the next start would not find it.
TEST_F(DeviceConfigTest, NewDeviceIdIsBase64UrlOfAtMost64Characters)
{
    zuv::test::ScopedEnv name("COMPUTERNAME", QString(80, 'c'));
    const zuv::ZuvDeviceIdentity device = ZuvDeviceConfig::ensureDeviceInfo();
    EXPECT_EQ(device.id.size(), 64);
    EXPECT_FALSE(device.id.contains('='));
    EXPECT_EQ(zuv::ZuvCredentialStore::system().read("device_id"), device.id);
    EXPECT_EQ(device.platform, ZuvDeviceConfig::platformName());
#ifndef Q_OS_WIN
    EXPECT_EQ(device.platform, QString("linux"));
#endif
}

// A store that loses what is written under one key, as a broken keyring may.
class LossyStore : public zuv::ZuvFileCredentialStore
{
public:
    LossyStore(QString path, QString lost)
        : ZuvFileCredentialStore(std::move(path))
        , m_lost(std::move(lost))
    {
    }
    // Stores a changed value and reports no error, so only a caller that reads the entry back can
    // notice. Other keys are stored as given.
    void write(const QString& key, const QString& value) override
    {
        ZuvFileCredentialStore::write(key, key == m_lost ? value + "x" : value);
    }

private:
    // The one key whose value is altered on writing.
    QString m_lost;
};

TEST_F(DeviceConfigTest, DeviceIdThatDoesNotReadBackFailsAndLeavesNoWrongId)
{
    // This local override is destroyed before the fixture's own, so the replacements are undone in
    // the reverse of the order in which they were made.
    const zuv::ZuvScopedOverride lossy = zuv::ZuvCredentialStore::setSystem(std::make_unique<LossyStore>(m_dir.path() + "/lossy.json", "device_id"));
    try {
        ZuvDeviceConfig::ensureDeviceInfo();
        FAIL() << "a device id the store did not keep must fail";
    } catch (const zuv::AppError& e) {
        EXPECT_EQ(e.message(), QString("Zaštićeno skladište nije sačuvalo podatak ispravno."));
    }
    // Failing is not enough: an altered id left in the store would be taken as the device's id at
    // the next start.
    EXPECT_EQ(zuv::ZuvCredentialStore::system().read("device_id"), std::nullopt);

    // The file's id taken over by the read: the same check.
    zuv::test::ScopedEnv central("ZUV_CENTRAL_SERVER_URL", "http://127.0.0.1:8710");
    writeIni("[SERVER]\nserver_url=http://127.0.0.1:8710\n[USER]\nuser_id=1\noper_id=2\n[DEVICE]\ndevice_id=iz-fajla\n");
    EXPECT_THROW(ZuvDeviceConfig::load(), zuv::AppError);
    EXPECT_EQ(zuv::ZuvCredentialStore::system().read("device_id"), std::nullopt);
}

// A second enrolment merges into the existing text. Folders and periods stay, identity keys are
// replaced, token lines go, and the missing DEVICE section is added, all with CRLF line ends. The
// server address loses its final slash.
TEST_F(DeviceConfigTest, EnrollingAgainKeepsFoldersAndPeriodsAndReplacesIdentity)
{
    const QString path = writeIni("[ZUV]\r\nAPL_DIR=C:\\ZUV\\APL\r\n[USER]\r\nuser_id=00001\r\nuser_token=x\r\n[GENERAL]\r\nsif_sync_seconds=60\r\n");
    ZuvDeviceConfig::writeActivated({"dev-1", "host", "windows"}, "a@b.rs", "01", "100", "ZUV WEB", "http://h:1/", "00007", "Pera");
    const QByteArray text = read(path);
    EXPECT_TRUE(text.contains("APL_DIR=C:\\ZUV\\APL\r\n"));
    EXPECT_TRUE(text.contains("sif_sync_seconds=60"));
    EXPECT_TRUE(text.contains("user_id=00007"));
    EXPECT_FALSE(text.contains("user_id=00001"));
    EXPECT_FALSE(text.contains("user_token"));
    EXPECT_TRUE(text.contains("[DEVICE]\r\ndevice_id=dev-1"));
    EXPECT_TRUE(text.contains("server_url=http://h:1\r\n"));
    QDir folder(QFileInfo(path).path());
    // The previous file is kept beside the new one under a name with this prefix, one copy for one
    // enrolment.
    EXPECT_EQ(folder.entryList({"ROZERAD.INI.before-registration-*"}).size(), 1);
}

TEST_F(DeviceConfigTest, FailedWriteLeavesTheOldFileAsItWas)
{
    const QByteArray before = "[USER]\r\nuser_id=00001\r\n[GENERAL]\r\nsif_sync_seconds=60\r\n";
    const QString path = writeIni(before);
    // The temporary file cannot be made: a folder stands in its place.
    ASSERT_TRUE(QDir().mkpath(path + ".registration.tmp"));
    // The failure comes while the temporary file is being made, before the device file is
    // replaced, which is why the old bytes must still be there in full.
    EXPECT_THROW(ZuvDeviceConfig::writeActivated({"dev-1", "host", "windows"}, "a@b.rs", "01", "100", "ZUV WEB", "http://h:1",
                                                 "00007", "Pera"),
                 zuv::AppError);
    EXPECT_EQ(read(path), before);
    // Clears the obstacle so that the same call can succeed; a failed attempt must not block later
    // ones.
    QDir().rmdir(path + ".registration.tmp");
    // The next enrolment replaces the file in one step and leaves no temporary file behind.
    ZuvDeviceConfig::writeActivated({"dev-1", "host", "windows"}, "a@b.rs", "01", "100", "ZUV WEB", "http://h:1", "00007", "Pera");
    EXPECT_TRUE(read(path).contains("user_id=00007"));
    EXPECT_FALSE(QFileInfo::exists(path + ".registration.tmp"));
}

// With no file to merge into, the written text must be complete enough for load() to accept it,
// with defaults for the periods it does not name.
TEST_F(DeviceConfigTest, FirstEnrolmentWritesTheWholeFile)
{
    zuv::test::ScopedEnv central("ZUV_CENTRAL_SERVER_URL", "http://h:1");
    ZuvDeviceConfig::writeActivated({"dev-1", "host", "windows"}, "a@b.rs", "01", "100", "ZUV WEB", "http://h:1", "00007", "Pera");
    const zuv::ZuvZevaIni ini = ZuvDeviceConfig::load();
    EXPECT_EQ(ini.userId, QString("00007"));
    EXPECT_EQ(ini.deviceId, QString("dev-1"));
    EXPECT_EQ(ini.sifSyncSeconds, 5);
    // The draft folder has a subfolder named after the PIB, here 100, and it must exist by the
    // time load() returns.
    EXPECT_TRUE(QDir(ini.zevaDraftXmlDir + "/100").exists());
}

// A saved registration with its own folder, as an enrolment leaves it.
zuv::server::ServerRegistration saveRegistration(const QString& url, const QString& userId, const QString& token)
{
    // The file path contains the registration's id, so the fields are filled first and the path is
    // set from id() afterwards. The callers rely on save() also making this registration the
    // active one.
    zuv::server::ServerRegistration r{url, userId, "01", "Pera", "100", "a@b.rs", "dev-1", "pending"};
    r.iniPath = zuv::server::ServerRegistrationStore::iniFile(r.id());
    zuv::ZuvDeviceRegistrations::loaded().save(r, token);
    return r;
}

// The folder is named after the registration's id, which keeps the files of several registrations
// apart. iniFile() is called before activeIniPath() because it is what sets the active path. An
// XML folder without a configured path falls into the same folder.
TEST_F(DeviceConfigTest, ActiveRegistrationKeepsItsFileInItsOwnFolder)
{
    const auto r = saveRegistration("https://work.example.rs", "00007", "reg-token");
    const QString expected = m_dir.path() + "/local/ZUVWEB/registrations/" + r.id() + "/ROZERAD.INI";
    EXPECT_EQ(ZuvDeviceConfig::iniFile(), expected);
    EXPECT_EQ(ZuvDeviceConfig::activeIniPath(), expected);
    EXPECT_EQ(ZuvDeviceConfig::resolveXmlDir({}, "ERAC_XML"), m_dir.path() + "/local/ZUVWEB/registrations/" + r.id() + "/ERAC_XML");
}

// Both tokens are in the store, and the active registration's wins over the single-file entry.
// During a new registration neither is given, so the new enrolment cannot run under an old user's
// token.
TEST_F(DeviceConfigTest, UserTokenIsTheActiveRegistrationsAndEmptyDuringANewRegistration)
{
    zuv::ZuvCredentialStore::system().write("user_token", "single-file-token");
    saveRegistration("https://work.example.rs", "00007", "reg-token");
    EXPECT_EQ(ZuvDeviceConfig::readSecureValue("user_token"), QString("reg-token"));
    zuv::ZuvDeviceRegistrations::setNewRegistration(true);
    EXPECT_EQ(ZuvDeviceConfig::readSecureValue("user_token"), QString());
    // A new registration leaves the active one aside: its file goes to the registrations folder.
    EXPECT_EQ(ZuvDeviceConfig::configDirectory(), m_dir.path() + "/local/ZUVWEB/registrations");
    // A pending path is more specific than the registrations folder and decides the directory as
    // soon as it is set.
    zuv::ZuvDeviceRegistrations::setPendingIniPath(m_dir.path() + "/local/ZUVWEB/registrations/x/ROZERAD.INI");
    EXPECT_EQ(ZuvDeviceConfig::configDirectory(), m_dir.path() + "/local/ZUVWEB/registrations/x");
}

// After the only registration is removed its record still exists, and that is enough to keep the
// device file in the registrations folder instead of the shared data folder.
TEST_F(DeviceConfigTest, RecordWithoutActiveRegistrationUsesTheRegistrationsFolder)
{
    const auto r = saveRegistration("https://work.example.rs", "00007", "reg-token");
    zuv::ZuvDeviceRegistrations::loaded().remove(r.id());
    EXPECT_EQ(ZuvDeviceConfig::configDirectory(), m_dir.path() + "/local/ZUVWEB/registrations");
}

// The saved address is normalised to lower case without the default port 443 and the final slash.
// It wins over the server named in the file.
TEST_F(DeviceConfigTest, ActiveRegistrationsServerIsReadAndAFileOfAnotherUserIsRefused)
{
    zuv::test::ScopedEnv central("ZUV_CENTRAL_SERVER_URL", "https://central.example.rs");
    saveRegistration("https://WORK.example.rs:443/", "00007", "reg-token");
    const QString path = writeIni("[SERVER]\nserver_url=https://other.example.rs\n[USER]\nuser_id=00007\noper_id=01\npib=100\nemail=a@b.rs\n");
    const zuv::ZuvZevaIni ini = ZuvDeviceConfig::load();
    EXPECT_EQ(ini.serverUrl, QString("https://work.example.rs"));
    EXPECT_EQ(ini.userToken, QString("reg-token"));

    // Only the user id differs from the registration, 00008 against 00007, and that alone refuses
    // the file. The token line is there to show that the check comes before the token is moved
    // out.
    const QByteArray foreign = "[USER]\nuser_id=00008\noper_id=01\npib=100\nemail=a@b.rs\nuser_token=t\n";
    writeIni(foreign);
    try {
        ZuvDeviceConfig::load();
        FAIL();
    } catch (const zuv::AppError& e) {
        EXPECT_EQ(e.message(), QString("INI ne pripada izabranoj registraciji servera."));
    }
    EXPECT_EQ(read(path), foreign); // nothing of a refused file is changed
}

// The registration's token is deleted first so that the file's key_nvx value is the one to use. It
// must land in that registration's entry and not in the shared user_token, where it would belong
// to no particular registration.
TEST_F(DeviceConfigTest, TokenOfARegistrationsFileMovesToThatRegistrationsEntry)
{
    zuv::test::ScopedEnv central("ZUV_CENTRAL_SERVER_URL", "https://central.example.rs");
    const auto r = saveRegistration("https://central.example.rs", "00007", "reg-token");
    zuv::ZuvCredentialStore::system().remove(zuv::server::ServerRegistrationStore::tokenKey(r.id()));
    const QString path = writeIni("[USER]\nuser_id=00007\noper_id=01\npib=100\nemail=a@b.rs\nkey_nvx=from-file\n");
    EXPECT_EQ(ZuvDeviceConfig::load().userToken, QString("from-file"));
    EXPECT_EQ(zuv::ZuvCredentialStore::system().read(zuv::server::ServerRegistrationStore::tokenKey(r.id())), QString("from-file"));
    EXPECT_FALSE(zuv::ZuvCredentialStore::system().read("user_token").has_value());
    EXPECT_FALSE(read(path).contains("from-file"));
}

// The server is declared before the variable because the variable is set from its address. On
// destruction the variable is restored first and the server stops after it.
class DeviceConfigServerTest : public DeviceConfigTest
{
protected:
    DeviceConfigServerTest()
        : m_central("ZUV_CENTRAL_SERVER_URL", m_server.url())
    {
    }
    zuv::test::ZuvServerProcess m_server;
    zuv::test::ScopedEnv m_central;
};

// Without a server line, load() has to ask the central server, which here answers with its own
// address.
TEST_F(DeviceConfigServerTest, FileWithoutServerTakesTheServerTheCentralAssigns)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    writeIni("[USER]\nuser_id=00007\noper_id=01\npib=100\nemail=a@b.rs\n");
    EXPECT_EQ(ZuvDeviceConfig::load().serverUrl, m_server.url());
    // The central server named no customer's server, so nothing is remembered for the PIB.
    EXPECT_FALSE(zuv::ZuvCredentialStore::system().read(zuv::ZuvDeviceRegistrations::routeKey("100", "a@b.rs", "auto")).has_value());
}

// A refused server must leave the file byte for byte as it was, so that the user's settings are
// not lost with the failed read.
TEST_F(DeviceConfigServerTest, FileNamingAServerTheCentralDoesNotConfirmIsRefusedAndKept)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    const QByteArray text = "[SERVER]\nserver_url=https://old.example.rs\n[USER]\nuser_id=00007\noper_id=01\npib=100\nemail=a@b.rs\n";
    const QString path = writeIni(text);
    EXPECT_THROW(ZuvDeviceConfig::load(), zuv::AppError);
    EXPECT_EQ(read(path), text);
}

// The same damaged entry is treated in two ways: reading the configuration fails, while
// registrationServer() passes over text that is not a JSON object and goes on to the central
// server.
TEST_F(DeviceConfigServerTest, DamagedRememberedRouteFailsTheRead)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    zuv::ZuvCredentialStore::system().write(zuv::ZuvDeviceRegistrations::routeKey("100", "a@b.rs", "local"), "{broken");
    writeIni("[SERVER]\nserver_url=https://old.example.rs\n[USER]\nuser_id=00007\noper_id=01\npib=100\nemail=a@b.rs\n");
    EXPECT_THROW(ZuvDeviceConfig::load(), zuv::AppError);
    // The server choice skips the damaged entry and asks the central server.
    EXPECT_EQ(zuv::ZuvDeviceRegistrations::registrationServer("100", "a@b.rs"), m_server.url());
}

} // namespace
