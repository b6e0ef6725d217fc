#include "platform/zuv_credential_store.h"

#include "platform/app_error.h"
#include "platform/zuv_on_demand.h"
#include "testing/zuv_test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

using namespace zuv;

TEST(FileCredentialStore, WritesReadsAndRemovesEntries)
{
    QTemporaryDir dir;
    ZuvFileCredentialStore store(dir.path() + "/sub/credentials.json");
    EXPECT_FALSE(store.read("user_token").has_value());
    store.write("user_token", "abc.def.ghi");
    store.write("device_id", "Ž-123");
    EXPECT_EQ(store.read("user_token"), QString("abc.def.ghi"));
    EXPECT_EQ(store.read("device_id"), QString("Ž-123"));

    // A second store on the same file sees what the first wrote (another process of the program).
    ZuvFileCredentialStore other(store.path());
    EXPECT_EQ(other.read("device_id"), QString("Ž-123"));

    store.remove("user_token");
    EXPECT_FALSE(other.read("user_token").has_value());
    EXPECT_EQ(other.read("device_id"), QString("Ž-123"));
}

TEST(FileCredentialStore, FileIsReadableOnlyByItsOwner)
{
    QTemporaryDir dir;
    ZuvFileCredentialStore store(dir.path() + "/credentials.json");
    store.write("k", "v");
    const QFileDevice::Permissions perms = QFile::permissions(store.path());
    EXPECT_TRUE(perms & QFileDevice::ReadOwner);
    EXPECT_FALSE(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther));
}

TEST(FileCredentialStore, DamagedFileReadsAsEmptyAndIsReplacedByTheNextWrite)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/credentials.json";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{not json");
    f.close();
    ZuvFileCredentialStore store(path);
    EXPECT_FALSE(store.read("k").has_value());
    store.write("k", "v");
    EXPECT_EQ(store.read("k"), QString("v"));
}

namespace {

// A store that keeps every value but the one it was told to garble.
class GarblingStore : public ZuvCredentialStore
{
public:
    std::optional<QString> read(const QString& key) override
    {
        auto it = values.find(key);
        return it == values.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    void write(const QString& key, const QString& value) override
    {
        values[key] = value == garble ? value + "?" : value;
    }
    void remove(const QString& key) override { values.erase(key); }

    std::map<QString, QString> values;
    QString garble;
};

} // namespace

TEST(CredentialStore, VerifiedWriteRestoresThePreviousValueWhenTheReadBackDiffers)
{
    GarblingStore store;
    store.writeVerified("user_token", "old");
    store.garble = "new";
    EXPECT_THROW(store.writeVerified("user_token", "new"), AppError);
    EXPECT_EQ(store.read("user_token"), QString("old"));
}

TEST(CredentialStore, VerifiedWriteOfANewKeyLeavesNothingBehindOnFailure)
{
    GarblingStore store;
    store.garble = "x";
    EXPECT_THROW(store.writeVerified("fresh", "x"), AppError);
    EXPECT_FALSE(store.read("fresh").has_value());
}

// libsecret is opened when the secret service is first asked for. Where it is missing the store
// falls back to its file as when no secret service answers, and the secret service's own entries
// fail with the store's message. Each case runs in a fresh process: the library stays open once
// opened.
TEST(SecretServiceStore, OpensLibsecretOnFirstAskAndFallsBackToTheFileWithoutIt)
{
    for (const bool withheld : {false, true}) {
        SCOPED_TRACE(withheld ? "libsecret missing" : "libsecret present, no secret service");
        test::expectInFreshProcess([withheld](const test::FreshProcessCheck& check) {
            check(!test::libraryLoaded(ZUV_SECRET_SONAME), "libsecret not loaded at start");
            if (withheld)
                check(zuvOnDemandWithhold(ZUV_SECRET_SONAME), "withheld before its first use");
            const QTemporaryDir dir;
            qputenv("DBUS_SESSION_BUS_ADDRESS", QFile::encodeName("unix:path=" + dir.path() + "/no-bus"));
            qputenv("LOCALAPPDATA", QFile::encodeName(dir.path()));
            qunsetenv("ZUV_CREDENTIAL_STORE");
            check(!ZuvSecretServiceStore::available(), "no secret service");
            check(test::libraryLoaded(ZUV_SECRET_SONAME) == !withheld, "libsecret loaded when asked for, unless missing");
            check(dynamic_cast<ZuvFileCredentialStore*>(&ZuvCredentialStore::system()) != nullptr, "the file store");
            QString refusal;
            try {
                ZuvSecretServiceStore().write("k", "v");
            } catch (const AppError& e) {
                refusal = e.message();
            }
            check(refusal == QStringLiteral("Zaštićeno skladište podataka nije dostupno."), "a write refused with the store's message");
        });
    }
}

// The store is the file at once, without asking anything, when it is forced or when there is no
// session bus to ask for a secret service; with a bus the secret service is asked first.
TEST(CredentialStore, IsTheFileStoreAtOnceWhenForcedOrWithoutASessionBus)
{
    struct Case
    {
        const char* forced;
        const char* bus;
        bool atOnce;
    };
    for (const Case& c : {Case{"file", "", true}, Case{"file", "unix:path=/tmp/zuv-no-bus", true}, Case{"", "", true},
                          Case{"", "unix:path=/tmp/zuv-no-bus", false}, Case{"secret", "unix:path=/tmp/zuv-no-bus", false}}) {
        SCOPED_TRACE(std::string("forced '") + c.forced + "', bus '" + c.bus + "'");
        const test::ScopedEnv forced("ZUV_CREDENTIAL_STORE", QString::fromLatin1(c.forced));
        const test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", QString::fromLatin1(c.bus));
        EXPECT_EQ(ZuvCredentialStore::systemIsTheFileStoreAtOnce(), c.atOnce);
    }
}
