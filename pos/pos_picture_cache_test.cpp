/*
 * Runs the picture cache against a temporary folder and a prepared reply in place of the server.
 * The fixture counts fetches, and that count shows whether a picture came from disk or from the
 * reply. The cases cover storing and reuse, replacement, refused names and digests, replies that
 * fail their checks, a link leading out of the folder, and a cache without a folder.
 */
#include "pos/pos_picture_cache.h"

#include "pos/pos_test_support.h"
#include "testing/zuv_wait.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace zuv::pos {
namespace {

// Hashes through Qt while the cache uses libsodium, so every accepted picture also shows that the
// two agree.
QString digestOf(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

class PosPictures : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Not created by the fixture: storing the first picture has to make both levels.
    QString folder() const { return dir.filePath(QStringLiteral("SLIKE_ROB/00123")); }
    // Rises when a fetch task actually runs, not when the callback is built.
    int fetched = 0;

    // The coroutine reads its captures from the lambda object, so that object must live until the
    // task ends; load keeps it as a by-value parameter in its own frame.
    PosPictureCache::Fetch replying(QJsonObject reply)
    {
        return [this, reply]() -> QCoro::Task<QJsonObject> {
            ++fetched;
            co_return reply;
        };
    }
    // The digest is passed separately so that a test can pair bytes with a digest that is not
    // theirs.
    static QJsonObject replyOf(const QByteArray& bytes, const QString& digest)
    {
        return {{"image", QString::fromLatin1(bytes.toBase64())}, {"sha256", digest}};
    }
    std::optional<QByteArray> load(const PosPictureCache& cache, const QString& name, const QString& digest, QJsonObject reply)
    {
        return ZUV_WAIT(cache.load(name, digest, replying(std::move(reply))));
    }
};

TEST_F(PosPictures, AFetchedPictureIsStoredAndThenUsedWithoutAsking)
{
    const PosPictureCache cache(folder());
    // The length is given explicitly: 18 bytes, the first of them outside ASCII.
    const QByteArray picture("\x89PNG picture bytes", 18);
    const QString digest = digestOf(picture);
    EXPECT_EQ(load(cache, QStringLiteral("1001.png"), digest, replyOf(picture, digest)), picture);
    EXPECT_EQ(fetched, 1);
    EXPECT_TRUE(QFile::exists(QDir(folder()).filePath(QStringLiteral("1001.png"))));
    EXPECT_TRUE(QDir(folder()).entryList({QStringLiteral("*.tmp")}, QDir::Files).isEmpty());
    // The reply is empty this time, so the picture can only have come from the stored file.
    EXPECT_EQ(load(cache, QStringLiteral("1001.png"), digest, {}), picture);
    EXPECT_EQ(fetched, 1);

    // A new picture under the same name: the old copy no longer matches and is replaced.
    const QByteArray newer("newer picture");
    EXPECT_EQ(load(cache, QStringLiteral("1001.png"), digestOf(newer), replyOf(newer, digestOf(newer))), newer);
    EXPECT_EQ(fetched, 2);
    QFile stored(QDir(folder()).filePath(QStringLiteral("1001.png")));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), newer);
}

TEST_F(PosPictures, NamesAndDigestsThatCannotBeOnesAskForNothing)
{
    const PosPictureCache cache(folder());
    const QString digest = digestOf("x");
    // The last name is 41 characters, one over the limit.
    for (const QString& name : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("../x.png"),
                                QStringLiteral("a\\\\b.png"), QStringLiteral("c:x.png"), QString(41, u'a')})
        EXPECT_FALSE(load(cache, name, digest, replyOf("x", digest))) << name.toStdString();
    // Uppercase, 63 and 65 characters each miss the required form of 64 lowercase hex digits.
    for (const QString& wrong : {QString(), digest.toUpper(), digest.left(63), digest + u'0'})
        EXPECT_FALSE(load(cache, QStringLiteral("a.png"), wrong, replyOf("x", wrong)));
    EXPECT_EQ(fetched, 0);
}

TEST_F(PosPictures, AFetchedPictureThatFailsItsChecksIsRefused)
{
    const PosPictureCache cache(folder());
    const QByteArray picture("picture");
    const QString digest = digestOf(picture);
    const QString refused = QStringLiteral("Slika nije potvrđena. Ponovo otvorite stranicu.");
    const QByteArray large(PosPictureCache::kLimit + 1, 'x');
    // Three separate failures: other bytes under the expected digest, the right bytes under
    // another digest, and a consistent reply that is one byte too large.
    const QJsonObject replies[] = {replyOf("other bytes", digest), replyOf(picture, digestOf("other")),
                                   replyOf(large, digestOf(large))};
    // The large picture is requested under its own digest, so size is the only check left to
    // refuse it.
    for (const QJsonObject& reply : replies)
        EXPECT_EQ(testing::failureOf(cache.load(QStringLiteral("p.png"), reply.value("sha256").toString() == digestOf(large)
                                                                             ? digestOf(large) : digest,
                                                replying(reply))),
                  refused);
    // Refusal comes before storing, so no file may appear.
    EXPECT_FALSE(QFile::exists(QDir(folder()).filePath(QStringLiteral("p.png"))));
    // A reply without an image is no picture, not a failure.
    EXPECT_FALSE(load(cache, QStringLiteral("p.png"), digest, {{"sha256", digest}}));
}

TEST_F(PosPictures, ACopyReachedThroughALinkOutsideTheFolderIsNotTrusted)
{
    const QByteArray picture("outside");
    const QString digest = digestOf(picture);
    QFile outside(dir.filePath(QStringLiteral("outside.png")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write(picture);
    outside.close();
    ASSERT_TRUE(QDir().mkpath(folder()));
    // The linked file has the right bytes and digest; only its real place is wrong.
    ASSERT_TRUE(QFile::link(outside.fileName(), QDir(folder()).filePath(QStringLiteral("l.png"))));
    const PosPictureCache cache(folder());
    EXPECT_EQ(load(cache, QStringLiteral("l.png"), digest, replyOf(picture, digest)), picture);
    // One fetch proves that the linked copy was passed over despite its matching digest.
    EXPECT_EQ(fetched, 1);
    EXPECT_EQ(posPictureFolder(QStringLiteral("/zuv/ZUVSQL/APL"), QStringLiteral("00123")), QStringLiteral("/zuv/ZUVSQL/SLIKE_ROB/00123"));
}

TEST_F(PosPictures, WithoutAFolderEveryPictureIsFetched)
{
    const PosPictureCache cache(std::nullopt);
    const QByteArray picture("p");
    EXPECT_EQ(load(cache, QStringLiteral("p.png"), digestOf(picture), replyOf(picture, digestOf(picture))), picture);
    // An identical second request fetches again, as nothing was kept.
    EXPECT_EQ(load(cache, QStringLiteral("p.png"), digestOf(picture), replyOf(picture, digestOf(picture))), picture);
    EXPECT_EQ(fetched, 2);
}

TEST_F(PosPictures, AKeptCopyIsReadAloneOnlyWhenItsNameAndDigestHold)
{
    const PosPictureCache cache(folder());
    const QByteArray picture("\x89PNG kept bytes", 15);
    const QString digest = digestOf(picture);
    // Nothing is stored yet, and kept has no way to fetch.
    EXPECT_EQ(cache.kept(QStringLiteral("1002.png"), digest), std::nullopt);
    ASSERT_EQ(load(cache, QStringLiteral("1002.png"), digest, replyOf(picture, digest)), picture);
    EXPECT_EQ(cache.kept(QStringLiteral("1002.png"), digest), picture);
    // The file is intact, but a different digest means the article's picture has changed.
    EXPECT_EQ(cache.kept(QStringLiteral("1002.png"), digestOf("other")), std::nullopt);
    EXPECT_EQ(cache.kept(QStringLiteral("1002.png"), digest.toUpper()), std::nullopt);
    EXPECT_EQ(cache.kept(QStringLiteral(".."), digest), std::nullopt);
    // Without a folder there is no copy to look for, even with a valid name and digest.
    EXPECT_EQ(PosPictureCache(std::nullopt).kept(QStringLiteral("1002.png"), digest), std::nullopt);
}

} // namespace
} // namespace zuv::pos
