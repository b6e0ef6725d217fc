#include "platform/zuv_credential_store.h"

#include "platform/app_error.h"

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
