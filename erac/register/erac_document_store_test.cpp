/*
 * Checks the document store on a temporary folder, with FakeServer in place of the real download.
 * A test hands fetch() to load() and runs the task with await(); caught() turns a thrown AppError
 * into its text, so bytes() and error() can compare both outcomes without exceptions. The number
 * of server calls shows whether a load came from disk, shared a download or made its own. Stores
 * are kept per process, so the fixture gives each test its own folder and token.
 */
#include "erac/register/erac_document_store.h"

#include "platform/app_error.h"
#include "testing/zuv_wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <variant>
#include <vector>

namespace zuv {
namespace {

const QString kIn = QStringLiteral("IN");
const QString kM = QStringLiteral("M");
const QString kXml2 = QStringLiteral("xml2");
const QByteArray kDocument = "<Invoice><ID>12345</ID></Invoice>";

// A load's bytes, or the text it failed with.
using Result = std::variant<QByteArray, QString>;

// Awaiting inside the try makes the task's AppError surface here, also when it is thrown long
// after the load suspended.
QCoro::Task<Result> caught(QCoro::Task<QByteArray> task)
{
    try {
        QByteArray bytes = co_await std::move(task);
        co_return Result(bytes);
    } catch (const AppError& e) {
        co_return Result(e.message());
    }
}

Result await(QCoro::Task<QByteArray> task)
{
    return ZUV_WAIT(caught(std::move(task)));
}

QString error(const Result& r)
{
    return std::holds_alternative<QString>(r) ? std::get<QString>(r) : QString();
}

// A failure comes back as marked text, so a mismatch prints its reason instead of throwing
// bad_variant_access.
QByteArray bytes(const Result& r)
{
    return std::holds_alternative<QByteArray>(r) ? std::get<QByteArray>(r) : QByteArray("<failed: ") + error(r).toUtf8() + '>';
}

// A server stand-in: counts its calls, answers after a short pause with what it is told.
struct FakeServer
{
    int calls = 0;
    QByteArray answer = kDocument;
    QString failure;
    // Counts down only while failure is set: with 1 the first call fails and the second gives
    // answer.
    int failures = 1000; // how many calls fail with failure

    EracDocumentStore::Fetch fetch()
    {
        // The lambda keeps a pointer to the server, which must outlive the load. It calls a static
        // coroutine because the captures of a coroutine lambda die with the lambda object, not
        // with the coroutine.
        return [this]() -> QCoro::Task<QByteArray> { return answered(this); };
    }
    static QCoro::Task<QByteArray> answered(FakeServer* self)
    {
        ++self->calls;
        // The pause makes the download really suspend, so other loads can join it and close() can
        // fall into it.
        QTimer pause;
        pause.setSingleShot(true);
        pause.start(20);
        co_await pause;
        if (!self->failure.isEmpty() && self->failures-- > 0)
            throw AppError(self->failure);
        // A copy: co_return moves from the expression it is given.
        QByteArray answer = self->answer;
        co_return answer;
    }
};

class EracDocumentStoreTest : public ::testing::Test
{
protected:
    AppSession session(const QString& token = QStringLiteral("t1")) const
    {
        // The first test spells these five identity values in the hashed text, so both must change
        // together.
        AppSession s;
        s.workServerUrl = QStringLiteral("http://127.0.0.1:1");
        s.storedFirmId = QStringLiteral("12");
        s.posGod = QStringLiteral("2026");
        s.userId = QStringLiteral("7");
        s.operId = QStringLiteral("00");
        // Stores are kept per process by identity and token: a token of each test's own keeps
        // the tests from sharing one.
        s.token = token + m_root.path();
        s.zuvEracDir = m_root.path();
        return s;
    }
    std::shared_ptr<EracDocumentStore> store() const { return EracDocumentStore::forSession(session()); }
    QString documentFile(const std::shared_ptr<EracDocumentStore>& s, const QString& kind = QStringLiteral("xml2")) const
    {
        return s->directory() + QStringLiteral("/documents/") + EracDocumentStore::documentName(kIn, kM, "12345", kind);
    }

    QTemporaryDir m_root;
};

TEST_F(EracDocumentStoreTest, OneIdentityAndTokenShareOneStoreAndTheFolderIgnoresTheToken)
{
    const auto a = EracDocumentStore::forSession(session());
    const auto b = EracDocumentStore::forSession(session());
    const auto c = EracDocumentStore::forSession(session(QStringLiteral("t2")));
    EXPECT_EQ(a.get(), b.get());
    EXPECT_NE(a.get(), c.get());
    EXPECT_EQ(a->directory(), c->directory());
    // The exact JSON pins order and spelling of the identity; if either changed, existing folders
    // would no longer be found.
    const QString hash = EracDocumentStore::sha256Hex(
        QByteArray(R"(["http://127.0.0.1:1","12","2026","7","00"])"));
    EXPECT_EQ(a->directory(), m_root.path() + QStringLiteral("/XML2_CACHE/") + hash);
    EXPECT_FALSE(QDir(a->directory()).exists()) << "nothing is made on disk before the first write";

    a->close();
    const auto d = EracDocumentStore::forSession(session());
    EXPECT_NE(a.get(), d.get());
    EXPECT_FALSE(d->closed());
}

TEST_F(EracDocumentStoreTest, DocumentNamesSpellEveryPartInHexAndRefuseABadIdentity)
{
    EXPECT_EQ(EracDocumentStore::documentName(kIn, kM, "12345", kXml2), "494e_4d_3132333435_786d6c32.xml2");
    EXPECT_TRUE(EracDocumentStore::documentName(kIn, kM, "1", EracDocumentStore::attachmentKind(0, "a.pdf")).endsWith(".bin"));
    // Each row spoils one part: lower-case direction, lower-case environment, empty id, empty
    // kind.
    const struct
    {
        const char* direction;
        const char* environment;
        const char* id;
        const char* kind;
    } bad[] = {{"in", "M", "1", "xml2"}, {"IN", "d", "1", "xml2"}, {"OUT", "M", "", "xml2"}, {"OUT", "D", "1", ""}};
    for (const auto& b : bad) {
        try {
            EracDocumentStore::documentName(b.direction, b.environment, b.id, b.kind);
            ADD_FAILURE() << b.direction << ' ' << b.environment << ' ' << b.id << ' ' << b.kind;
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), "Nedostaje identitet lokalnog SEF dokumenta.");
        }
    }
}

TEST_F(EracDocumentStoreTest, ALoadedDocumentIsReadBackAndATruncatedOneIsDownloadedAgain)
{
    const auto s = store();
    FakeServer server;
    EXPECT_FALSE(s->read(kIn, kM, "12345", kXml2));
    EXPECT_EQ(bytes(await(s->load(kIn, kM, "12345", kXml2, server.fetch()))), kDocument);
    EXPECT_EQ(s->read(kIn, kM, "12345", kXml2).value_or("none"), kDocument);
    EXPECT_EQ(bytes(await(s->load(kIn, kM, "12345", kXml2, server.fetch()))), kDocument);
    EXPECT_EQ(server.calls, 1);
    EXPECT_EQ(s->localPath(kIn, kM, "12345"), documentFile(s));

    QFile f(documentFile(s));
    // The record still holds the full size and digest, so the 10 bytes left do not match.
    ASSERT_TRUE(f.resize(10));
    EXPECT_FALSE(s->read(kIn, kM, "12345", kXml2));
    EXPECT_TRUE(s->localPath(kIn, kM, "12345").isEmpty());
    // Another answer proves that the bytes come from a new download and that the record was
    // rewritten with them.
    server.answer = "<Invoice><ID>12345</ID><Note>nov</Note></Invoice>";
    EXPECT_EQ(bytes(await(s->load(kIn, kM, "12345", kXml2, server.fetch()))), server.answer);
    EXPECT_EQ(s->read(kIn, kM, "12345", kXml2).value_or("none"), server.answer);
    EXPECT_EQ(server.calls, 2);
}

TEST_F(EracDocumentStoreTest, AnExpectedDigestOtherThanTheStoredOneDownloadsAndChecksTheNewBytes)
{
    const auto s = store();
    FakeServer server;
    ASSERT_EQ(bytes(await(s->load(kIn, kM, "12345", kXml2, server.fetch()))), kDocument);
    // A digest of bytes the server does not send: read() misses, the download runs as call 2, and
    // its digest check fails before anything is written.
    const QString other = EracDocumentStore::sha256Hex("<Invoice>druga</Invoice>");
    EXPECT_FALSE(s->read(kIn, kM, "12345", kXml2, other));
    EXPECT_TRUE(s->read(kIn, kM, "12345", kXml2, QString())) << "an empty digest is no digest";
    EXPECT_EQ(error(await(s->load(kIn, kM, "12345", kXml2, server.fetch(), other))), "XML2 kontrolni zbir nije ispravan.");
    EXPECT_EQ(server.calls, 2);
    EXPECT_EQ(s->read(kIn, kM, "12345", kXml2).value_or("none"), kDocument) << "a failed load keeps the stored copy";
    // Uses an id without a stored copy, since load() does not compare the size of one it finds on
    // disk.
    EXPECT_EQ(error(await(s->load(kIn, kM, "777", kXml2, server.fetch(), {}, kDocument.size() + 1))),
              "XML2 veličina nije ispravna.");
}

TEST_F(EracDocumentStoreTest, FetchedBytesAreCheckedByKind)
{
    const auto s = store();
    const struct
    {
        const char* kind;
        QByteArray answer;
        const char* failure; // empty: stored
    } cases[] = {
        {"xml2", "", "Preuzet je prazan dokument."},
        {"xml2", "<Invoice><ID>1</Invoice>", "XML dokument nije ispravan"},
        {"xml", "<a>\xff\xfe</a>", "XML dokument nije ispravan UTF-8 tekst."},
        {"xml", "<!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>", "XML dokument sa DOCTYPE deklaracijom nije dozvoljen."},
        {"pdf", "<html>greška</html>", "Server nije vratio PDF dokument."},
        {"pdf", "%PDF-1.4\n", ""},
        {"attachment_0_ab", "\x89PNG bilo šta", ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        FakeServer server;
        server.answer = c.answer;
        // A fresh id for each row, so that no load finds an earlier row's document.
        const QString id = QString::number(++n);
        const Result r = await(s->load(kIn, kM, id, c.kind, server.fetch()));
        if (*c.failure) {
            // The message is compared by its start, since a parse error goes on with the parser's
            // text and the byte offset.
            EXPECT_TRUE(error(r).startsWith(c.failure)) << c.kind << ": " << error(r).toStdString();
            EXPECT_FALSE(QFile::exists(s->directory() + "/documents/" + EracDocumentStore::documentName(kIn, kM, id, c.kind)));
        } else {
            EXPECT_EQ(bytes(r), c.answer) << c.kind;
        }
    }
    // Rejected bytes never reach the disk and accepted ones are renamed, so no temporary name is
    // left.
    const QStringList left = QDir(s->directory() + "/documents").entryList(QDir::Files);
    EXPECT_TRUE(left.filter(".part.").isEmpty()) << left.join(' ').toStdString();
}

TEST_F(EracDocumentStoreTest, SimultaneousLoadsShareOneDownloadAndAFailedOneIsRetriedByAWaiter)
{
    const auto s = store();
    FakeServer server;
    std::vector<QCoro::Task<Result>> loads;
    // A task runs up to its first suspension as soon as it is made, so the first load has
    // registered its download before the second looks.
    for (int i = 0; i < 3; ++i)
        loads.push_back(caught(s->load(kIn, kM, "12345", kXml2, server.fetch())));
    for (auto& l : loads)
        EXPECT_EQ(bytes(ZUV_WAIT(std::move(l))), kDocument);
    EXPECT_EQ(server.calls, 1);

    const auto t = store();
    FakeServer failing;
    failing.failure = QStringLiteral("Server ne odgovara.");
    failing.failures = 1;
    std::vector<QCoro::Task<Result>> more;
    for (int i = 0; i < 3; ++i)
        more.push_back(caught(t->load(kIn, kM, "999", kXml2, failing.fetch())));
    QList<Result> results;
    for (auto& l : more)
        results.append(ZUV_WAIT(std::move(l)));
    // The starter gets its own error; waiters do not inherit it while the store is open.
    EXPECT_EQ(error(results[0]), "Server ne odgovara.");
    EXPECT_EQ(failing.calls, 2) << "after the starter failed, one waiter downloads and the other waits for it";
    EXPECT_EQ(bytes(results[1]), kDocument);
    EXPECT_EQ(bytes(results[2]), kDocument);
}

TEST_F(EracDocumentStoreTest, AClosedStoreReadsAndWritesNothing)
{
    const auto s = store();
    FakeServer server;
    ASSERT_EQ(bytes(await(s->load(kIn, kM, "12345", kXml2, server.fetch()))), kDocument);
    // Suspended in the server's pause when close() comes; the bytes arrive, but atomicWrite()
    // refuses them.
    auto pending = caught(s->load(kIn, kM, "55", kXml2, server.fetch()));
    s->close();
    EXPECT_EQ(error(ZUV_WAIT(std::move(pending))), "Sinhronizacija ove sesije je zaustavljena.");
    EXPECT_FALSE(s->read(kIn, kM, "12345", kXml2));
    // A load begun after closing stops at its first check, hence the other message; the server is
    // not asked.
    EXPECT_EQ(error(await(s->load(kIn, kM, "12345", kXml2, server.fetch()))), "Sesija je promenjena.");
    const auto fresh = store();
    EXPECT_EQ(fresh->read(kIn, kM, "12345", kXml2).value_or("none"), kDocument) << "a new object finds the folder again";
    // The interrupted download left neither document nor record.
    EXPECT_FALSE(fresh->read(kIn, kM, "55", kXml2));
}

TEST_F(EracDocumentStoreTest, EnvironmentAndInvalidate)
{
    const auto s = store();
    EXPECT_EQ(s->environment(), QString());
    s->setEnvironment(QStringLiteral("D"));
    EXPECT_EQ(s->environment(), "D");
    try {
        s->setEnvironment(QStringLiteral("d"));
        ADD_FAILURE() << "a lower-case environment was taken";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "Nepoznato SEF okruženje.");
    }
    // The refused value did not touch the file.
    EXPECT_EQ(s->environment(), "D");

    FakeServer server;
    ASSERT_EQ(bytes(await(s->load(kIn, kM, "12345", kXml2, server.fetch()))), kDocument);
    s->invalidate(kIn, kM, "12345");
    EXPECT_TRUE(s->localPath(kIn, kM, "12345").isEmpty());
    // Only the record is gone; without it the intact file counts as missing, so the next load
    // makes call 2.
    EXPECT_TRUE(QFile::exists(documentFile(s)));
    ASSERT_EQ(bytes(await(s->load(kIn, kM, "12345", kXml2, server.fetch()))), kDocument);
    EXPECT_EQ(server.calls, 2);
}

} // namespace
} // namespace zuv
