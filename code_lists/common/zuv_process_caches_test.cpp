/*
 * Tests three process-wide stores: the shared dictionary snapshot, the permission cache and the
 * stored sort field of a dictionary. For the first two they fix what counts as the same context,
 * namely which spellings of token and server address meet in one key and which differences keep
 * keys apart, and that no key shows the token. Snapshot and cache outlive a single test, so the
 * tests reset or clear them and check what the next access does. The cache tests count calls of
 * the fetch function to tell a cached answer from a new request.
 */
#include "code_lists/common/code_lists_test_support.h"
#include "code_lists/common/zuv_dictionary_preferences.h"
#include "code_lists/common/zuv_shared_dictionary.h"
#include "ui/desktop/zuv_preferences.h"

#include <QPromise>

#include <atomic>
#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::test;

// One bound context is compared with variants of itself. Spelling differences in the token's
// scheme or a trailing slash still find the rows, while another firm or year gets an empty map,
// not the rows of the bound one.
TEST(SharedDictionary, SnapshotFollowsTheBoundContextOnly)
{
    LocalCodeLists lists;
    lists.put(QStringLiteral("s_gr"), {row("1", "Jedan")});
    const AppSession& s = lists.session;
    const auto bound = ZuvSharedDictionary::snapshot(s.token, s.workServerUrl, s.firmId(), s.posGod);
    ASSERT_TRUE(bound.contains(QStringLiteral("s_gr")));
    // The repository's own rows, not a copy.
    EXPECT_EQ(bound.value(QStringLiteral("s_gr")).get(), lists.repo().ramAlias(QStringLiteral("s_gr")).get());
    EXPECT_FALSE(ZuvSharedDictionary::snapshot(QStringLiteral("Bearer ") + s.token, s.workServerUrl + u'/', s.firmId(), s.posGod)
                     .isEmpty());
    // The scheme word matches in any case and with extra spaces: "bearer" in lower case followed
    // by two spaces still leads to the bound rows.
    EXPECT_FALSE(ZuvSharedDictionary::snapshot(QStringLiteral("bearer  ") + s.token, s.workServerUrl, s.firmId(), s.posGod)
                     .isEmpty());
    EXPECT_TRUE(ZuvSharedDictionary::snapshot(s.token, s.workServerUrl, QStringLiteral("00999"), s.posGod).isEmpty());
    EXPECT_TRUE(ZuvSharedDictionary::snapshot(s.token, s.workServerUrl, s.firmId(), QStringLiteral("2025")).isEmpty());
    // After a reset even the exact context finds nothing, although the repository still holds its
    // rows; asking the repository for an alias is enough to bind it again.
    ZuvSharedDictionary::reset();
    EXPECT_TRUE(ZuvSharedDictionary::snapshot(s.token, s.workServerUrl, s.firmId(), s.posGod).isEmpty());
    // The next look at the repository binds it again.
    lists.repo().hasRamAlias(QStringLiteral("s_gr"));
    EXPECT_FALSE(ZuvSharedDictionary::snapshot(s.token, s.workServerUrl, s.firmId(), s.posGod).isEmpty());
}

TEST(SharedDictionary, KeyHoldsNoTokenText)
{
    const QString key = ZuvSharedDictionary::key(QStringLiteral("Bearer s3cret"), QStringLiteral("https://w.example//"),
                                                 QStringLiteral("00123"), QStringLiteral("2026"));
    EXPECT_FALSE(key.contains(QStringLiteral("s3cret")));
    EXPECT_TRUE(key.endsWith(QStringLiteral("|https://w.example|00123|2026")));
    EXPECT_EQ(key, ZuvSharedDictionary::key(QStringLiteral("s3cret"), QStringLiteral("https://w.example"),
                                            QStringLiteral("00123"), QStringLiteral("2026")));
}

namespace {

// Clears the cache on both sides of each test, because its entries are static and would otherwise
// answer a later test that uses the same key.
class PermissionCacheTest : public ::testing::Test
{
protected:
    void SetUp() override { ZuvPermissionCache::clear(); }
    void TearDown() override { ZuvPermissionCache::clear(); }
    const QString key = ZuvPermissionCache::key(QStringLiteral("https://w.example/"), QStringLiteral("Bearer s3cret"),
                                                QStringLiteral("00123"), QStringLiteral("2026"), QStringLiteral("sifarnici"));
};

} // namespace

TEST_F(PermissionCacheTest, KeyIsCompactJsonWithTheAuthorizationsDigest)
{
    EXPECT_FALSE(key.contains(QStringLiteral("s3cret")));
    EXPECT_TRUE(key.startsWith(QStringLiteral("[\"https://w.example\",\"")));
    EXPECT_TRUE(key.endsWith(QStringLiteral("\",\"00123\",\"2026\",\"sifarnici\"]")));
    // Only the authorization differs here, so two users on one server, firm and year never share
    // an entry.
    EXPECT_NE(key, ZuvPermissionCache::key(QStringLiteral("https://w.example"), QStringLiteral("Bearer other"),
                                           QStringLiteral("00123"), QStringLiteral("2026"), QStringLiteral("sifarnici")));
}

// The promise holds the request open while both loads are made, so the second has to join the
// first. Both then get the same exception from one request. The load that follows must call its
// fetch function, which brings the counter to 2 and shows that the failure was not kept.
TEST_F(PermissionCacheTest, ConcurrentLoadsShareOneRequestAndAFailureLeavesNoEntry)
{
    std::atomic_int requests = 0;
    auto gate = std::make_shared<QPromise<QJsonObject>>();
    gate->start();
    const auto failing = [&requests, gate] {
        ++requests;
        return gate->future();
    };
    QFuture<QJsonObject> first = ZuvPermissionCache::load(key, failing);
    QFuture<QJsonObject> second = ZuvPermissionCache::load(key, failing);
    gate->setException(std::make_exception_ptr(AppError(QStringLiteral("Prava nisu dostupna."))));
    gate->finish();
    EXPECT_THROW(first.waitForFinished(), AppError);
    EXPECT_THROW(second.waitForFinished(), AppError);
    EXPECT_EQ(requests.load(), 1);
    const auto answering = [&requests] {
        ++requests;
        return runAsync([] { return QJsonObject{{"can_open", true}}; });
    };
    EXPECT_TRUE(ZuvPermissionCache::load(key, answering).result().value(QStringLiteral("can_open")).toBool());
    EXPECT_EQ(requests.load(), 2);
}

// Emptying "sif_prava" in the caller's object leaves the cached one with its single entry, and the
// second load makes no request. Only after clear does the counter go from 1 to 2.
TEST_F(PermissionCacheTest, CallersCannotChangeTheCachedAnswer)
{
    int requests = 0;
    const auto fetch = [&requests] {
        ++requests;
        return runAsync([] { return QJsonObject{{"sif_prava", QJsonObject{{"s_pp", true}}}}; });
    };
    QJsonObject mine = ZuvPermissionCache::load(key, fetch).result();
    mine.insert(QStringLiteral("sif_prava"), QJsonObject{});
    EXPECT_EQ(ZuvPermissionCache::load(key, fetch).result().value(QStringLiteral("sif_prava")).toObject().size(), 1);
    EXPECT_EQ(requests, 1);
    ZuvPermissionCache::clear();
    ZuvPermissionCache::load(key, fetch).waitForFinished();
    EXPECT_EQ(requests, 2);
}

// The sort field is "sifra" until one is saved. After "naziv" is saved for operator 01, operator
// 02 and the same operator on another master server still read "sifra", so both values are part of
// what separates the preferences.
TEST(DictionaryPreferences, KeyAndStoredSortFieldPerOperator)
{
    TempFolders folders;
    AppSession session;
    session.masterServerUrl = QStringLiteral("S");
    session.userId = QStringLiteral("12345");
    session.operId = QStringLiteral("01");
    EXPECT_EQ(ZuvDictionaryPreferences::key(session, QStringLiteral("roba")),
              QStringLiteral("zuv.dictionary.order.v1.WyJTIiwiMTIzNDUiLCIwMSIsInJvYmEiXQ=="));
    EXPECT_EQ(ZuvDictionaryPreferences::load(session, QStringLiteral("roba")), QStringLiteral("sifra"));
    ZuvDictionaryPreferences::save(session, QStringLiteral("roba"), QStringLiteral("naziv"));
    EXPECT_EQ(ZuvDictionaryPreferences::load(session, QStringLiteral("roba")), QStringLiteral("naziv"));
    AppSession other = session;
    other.operId = QStringLiteral("02");
    EXPECT_EQ(ZuvDictionaryPreferences::load(other, QStringLiteral("roba")), QStringLiteral("sifra"));
    other = session;
    other.masterServerUrl = QStringLiteral("T");
    EXPECT_EQ(ZuvDictionaryPreferences::load(other, QStringLiteral("roba")), QStringLiteral("sifra"));
}
