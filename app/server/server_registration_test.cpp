/*
 * Checks registration ids, address normalisation and the store's behaviour against a map that
 * stands in for the credential store. The store tests save, remove or load through
 * ServerRegistrationStore, and several then look into the map itself to see what was written or
 * left alone. Failures are provoked in three ways: broken stored text, writes that are silently
 * dropped, and an identity that does not pass the checks.
 */
#include "app/server/server_registration.h"

#include "testing/zuv_test_support.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QTemporaryDir>

using namespace zuv::server;

namespace {

// The credential store as a map, with a switch that makes writes lie.
struct MemoryStore
{
    QHash<QString, QString> values;
    // When set, writes return normally but store nothing, so only the store's reading back can
    // notice. Deletes still work, which the rollback of a new token relies on.
    bool dropWrites = false;
    ServerRegistrationStore store()
    {
        // The callbacks hold a pointer to this object, so it has to outlive the store made from it
        // and stay where it is.
        return ServerRegistrationStore(
            [this](const QString& k) -> std::optional<QString> {
                if (!values.contains(k))
                    return std::nullopt;
                return values.value(k);
            },
            [this](const QString& k, const QString& v) {
                if (!dropWrites)
                    values.insert(k, v);
            },
            [this](const QString& k) { values.remove(k); });
    }
};

// The values follow the field order of ServerRegistration, because this is aggregate
// initialisation; reordering the fields there would silently mix them up here.
ServerRegistration registration(const QString& url, const QString& user = QStringLiteral("10001"),
                                const QString& oper = QStringLiteral("00"))
{
    return {url, user, oper, QStringLiteral("Demo"), QStringLiteral("101234569"), QStringLiteral("a@example.invalid"),
            QStringLiteral("dev-1"), QStringLiteral("/tmp/ROZERAD.INI")};
}

} // namespace

TEST(ServerRegistrationId, GoldenVectors)
{
    // Fixed for all versions: registration folders, tokens and the active id are named by it.
    EXPECT_EQ(ServerRegistration::idOf("https://zuv.example", "01234", "00"),
              QStringLiteral("974271940cc62aa91d59d387fe8d0b66979854ba2010d1e212c4cb529c74ed62"));
    EXPECT_EQ(registration(QStringLiteral("HTTPS://Srv.Example:443/api/"), "10001", "07").id(),
              QStringLiteral("b27376a951a95ea8ea81ddd1fc1996c3ecc314107e6dc13fed98e6e6a3a8a318"));
    // idOf takes the address as given, so the letter "č" enters the hash as its UTF-8 bytes,
    // without any host encoding.
    EXPECT_EQ(ServerRegistration::idOf(QStringLiteral("https://čačak.example"), "10001", "00"),
              QStringLiteral("4e3c9625ec7770b92fe2344e4f1eb5356a37e0fceea1f1eab7a0cdbd8d5694bd"));
}

TEST(ServerRegistrationUrl, Normalisation)
{
    EXPECT_EQ(registrationServerUrl(QStringLiteral(" https://SRV.example:443/api/ ")), QStringLiteral("https://srv.example/api"));
    // The trailing slashes go first, then "/a/../b" shrinks to "/b"; 8080 is not the default for
    // http and stays.
    EXPECT_EQ(registrationServerUrl(QStringLiteral("http://srv.example:8080/a/../b//")), QStringLiteral("http://srv.example:8080/b"));
    // In turn: a scheme other than http or https, no host, user info, a query, and no scheme at
    // all.
    for (const char* bad : {"ftp://srv.example", "https://", "https://u:p@srv.example", "https://srv.example/?a=1", "srv"})
        EXPECT_THROW(registrationServerUrl(QString::fromLatin1(bad)), RegistrationFormatError) << bad;
}

TEST(ServerRegistrationStoreTest, EmptyStoreLoadsEmpty)
{
    MemoryStore m;
    auto store = m.store();
    store.load();
    EXPECT_TRUE(store.items().isEmpty());
    EXPECT_TRUE(store.activeId().isEmpty());
    EXPECT_FALSE(store.stored());
}

TEST(ServerRegistrationStoreTest, SaveMakesActiveAndSavingAgainMovesToTheEnd)
{
    MemoryStore m;
    auto store = m.store();
    const auto a = registration(QStringLiteral("https://a.example"));
    const auto b = registration(QStringLiteral("https://b.example"));
    store.save(a, QStringLiteral("ta"));
    store.save(b, QStringLiteral("tb"));
    // Saving `a` again replaces its record and token, so the order becomes b, a and the count
    // stays at two.
    store.save(a, QStringLiteral("ta2"));
    ASSERT_EQ(store.items().size(), 2);
    EXPECT_EQ(store.items().last().id(), a.id());
    EXPECT_EQ(store.activeId(), a.id());
    EXPECT_EQ(store.token(), QStringLiteral("ta2"));
    EXPECT_EQ(m.values.value(ServerRegistrationStore::tokenKey(b.id())), QStringLiteral("tb"));
}

TEST(ServerRegistrationStoreTest, RemovingTheActiveOneActivatesTheFirstRemaining)
{
    MemoryStore m;
    auto store = m.store();
    const auto a = registration(QStringLiteral("https://a.example"));
    const auto b = registration(QStringLiteral("https://b.example"));
    store.save(a, QStringLiteral("ta"));
    store.save(b, QStringLiteral("tb"));
    // `b` was saved last and is therefore active; its removal hands over to `a`, the first one
    // left.
    store.remove(b.id());
    EXPECT_EQ(store.activeId(), a.id());
    EXPECT_FALSE(m.values.contains(ServerRegistrationStore::tokenKey(b.id())));
    store.remove(a.id());
    EXPECT_TRUE(store.activeId().isEmpty());
}

TEST(ServerRegistrationStoreTest, BadStoredValuesLeaveEverythingAsItWas)
{
    MemoryStore m;
    auto store = m.store();
    store.save(registration(QStringLiteral("https://a.example")), QStringLiteral("t"));
    const QString good = m.values.value(QString::fromLatin1(ServerRegistrationStore::kStoreKey));
    struct Case
    {
        const char* stored;
        const char* text;
    };
    const QString item = QStringLiteral(R"({"server_url":"https://a.example","user_id":"10001","oper_id":"00","user_name":"","pib":"","email":"","device_id":"d","ini_path":"p"})");
    // Differs from `item` only in the host's case and a trailing slash, so both normalise to the
    // same id.
    const QString item2 = QStringLiteral(R"({"server_url":"https://A.example/","user_id":"10001","oper_id":"00","user_name":"","pib":"","email":"","device_id":"d","ini_path":"p"})");
    // The first case has another version, the second has an item but no active id, the third has
    // two records with one id and an active id that names neither.
    const QList<QPair<QString, QString>> cases{
        {QStringLiteral(R"({"version":2,"active":"","items":[]})"),
         QStringLiteral("Sačuvane registracije nisu ispravne. Prethodni podaci nisu promenjeni.")},
        {QStringLiteral(R"({"version":1,"active":"","items":[%1]})").arg(item), QStringLiteral("Izbor sačuvane registracije nije ispravan.")},
        {QStringLiteral(R"({"version":1,"active":"x","items":[%1,%2]})").arg(item, item2),
         QStringLiteral("Izbor sačuvane registracije nije ispravan.")},
    };
    for (const auto& [stored, text] : cases) {
        m.values.insert(QString::fromLatin1(ServerRegistrationStore::kStoreKey), stored);
        try {
            store.load();
            FAIL() << stored.toStdString();
        } catch (const zuv::AppError& e) {
            EXPECT_EQ(e.message(), text);
        }
        EXPECT_EQ(store.items().size(), 1) << "memory changed after a failed load";
        try {
            // Expected to throw while reloading, before any write; the exception is swallowed
            // because the check that matters is the stored text below.
            store.save(registration(QStringLiteral("https://c.example")), QStringLiteral("t"));
        } catch (const zuv::AppError&) {
        }
        EXPECT_EQ(m.values.value(QString::fromLatin1(ServerRegistrationStore::kStoreKey)), stored) << "a broken value was overwritten";
    }
    m.values.insert(QString::fromLatin1(ServerRegistrationStore::kStoreKey), good);
}

TEST(ServerRegistrationStoreTest, UnconfirmedWriteRestoresThePreviousValue)
{
    MemoryStore m;
    auto store = m.store();
    const auto a = registration(QStringLiteral("https://a.example"));
    store.save(a, QStringLiteral("ta"));
    // A copy by value, so later changes to the map do not reach it.
    const auto before = m.values;
    m.dropWrites = true;
    try {
        // The token is written first, so its confirmation is the one that fails and the list is
        // not reached. `b` had no token before, so the rollback deletes its key.
        store.save(registration(QStringLiteral("https://b.example")), QStringLiteral("tb"));
        FAIL();
    } catch (const zuv::AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Zaštićeni token nije potvrđen."));
    }
    EXPECT_EQ(m.values, before);
}

TEST(ServerRegistrationStoreTest, IdentityIsCheckedBeforeAnythingIsWritten)
{
    MemoryStore m;
    auto store = m.store();
    try {
        // Four digits where five are required; the check precedes the first write, so the map
        // stays empty.
        store.save(registration(QStringLiteral("https://a.example"), QStringLiteral("1234")), QStringLiteral("t"));
        FAIL();
    } catch (const zuv::AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Nedostaje identitet sačuvane registracije."));
    }
    EXPECT_TRUE(m.values.isEmpty());
    // The length is right but the letters are upper case, which the id pattern does not accept.
    EXPECT_THROW(ServerRegistrationStore::iniFile(QString(64, u'A')), zuv::AppError);
    {
        // Without LOCALAPPDATA the registrations sit in the same ZUVWEB folder as the local databases.
        QTemporaryDir home;
        // On Linux, Qt derives AppDataLocation from XDG_DATA_HOME, so the fallback folder lands in
        // the temporary directory and not in the user's own data.
        zuv::test::ScopedEnv data("XDG_DATA_HOME", home.path());
        zuv::test::ScopedEnv unset("LOCALAPPDATA", QString());
        const QString dir = ServerRegistrationStore::directory();
        EXPECT_TRUE(dir.startsWith(home.path()) && dir.endsWith(QStringLiteral("/ZUVWEB/registrations"))) << dir.toStdString();
    }
}
