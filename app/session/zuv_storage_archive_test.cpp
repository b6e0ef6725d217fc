// The outbox of produced documents against the real zuv_server: named by content and a safe name,
// stored once, sent after an outage, a refused document set aside while the rest goes on, and the
// waiting documents handed over when a session starts.

#include "app/session/zuv_storage_archive.h"

#include "app/server/server_test_support.h"
#include "app/session/app_session.h"
#include "testing/zuv_server_process.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest/QTest>

namespace zuv {
namespace {

using zuv::test::ZuvServerProcess;

QString sha(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Messages of the archive as the diagnostics log would receive them.
QStringList& logged()
{
    static QStringList lines;
    return lines;
}
void capture(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    logged().append((type == QtCriticalMsg ? QStringLiteral("critical: ") : QStringLiteral("debug: ")) + text);
}

class StorageArchive : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_server = new ZuvServerProcess(); }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_server->isRunning()) << s_server->error().toStdString();
        ZuvStorageArchive::outboxRoot() = m_dir.filePath(QStringLiteral("outbox"));
        m_target = {s_server->url(), ZuvServerProcess::demoUserId(), ZuvServerProcess::demoFirmId(), QStringLiteral("2026"),
                    server::test::login(*s_server)};
        logged().clear();
        m_previous = qInstallMessageHandler(capture);
    }
    void TearDown() override
    {
        qInstallMessageHandler(m_previous);
        ZuvStorageArchive::outboxRoot().clear();
    }

    QStringList waiting(const ZuvArchiveTarget& t) const { return QDir(ZuvStorageArchive::outboxFolder(t)).entryList(QDir::Files, QDir::Name); }
    static QStringList archived()
    {
        QStringList files;
        QDirIterator it(QDir(s_server->dataDir()).filePath(QStringLiteral("storage/%1/DOCUMENTS").arg(ZuvServerProcess::demoFirmId())),
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(QFileInfo(it.next()).fileName());
        files.sort();
        return files;
    }
    // The same session with a server that does not answer: a port nobody listens on.
    ZuvArchiveTarget away() const
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        const quint16 port = probe.serverPort();
        probe.close();
        ZuvArchiveTarget t = m_target;
        t.workServerUrl = QStringLiteral("http://127.0.0.1:%1").arg(port);
        return t;
    }

    static inline ZuvServerProcess* s_server = nullptr;
    QTemporaryDir m_dir;
    ZuvArchiveTarget m_target;
    QtMessageHandler m_previous = nullptr;
};

TEST_F(StorageArchive, NothingWithoutAFirmOrWithoutBytes)
{
    ZuvArchiveTarget noFirm = m_target;
    noFirm.firmId.clear();
    EXPECT_EQ(ZuvStorageArchive::enqueue(noFirm, "%PDF-1.4\n", QStringLiteral("a.pdf")).result(), 0);
    EXPECT_EQ(ZuvStorageArchive::enqueue(m_target, QByteArray(), QStringLiteral("a.pdf")).result(), 0);
    EXPECT_FALSE(QDir(ZuvStorageArchive::outboxRoot()).exists());
}

TEST_F(StorageArchive, TheOutboxIsNamedByServerUserFirmAndYear)
{
    const QString key = ZuvStorageArchive::outboxKey(m_target);
    EXPECT_EQ(key, sha((m_target.workServerUrl + u'|' + m_target.userId + u'|' + m_target.firmId + QStringLiteral("|2026")).toUtf8()));
    ZuvArchiveTarget slashed = m_target;
    slashed.workServerUrl += QStringLiteral("//");
    ZuvArchiveTarget otherYear = m_target;
    otherYear.posGod = QStringLiteral("2025");
    EXPECT_NE(ZuvStorageArchive::outboxKey(slashed), key);
    EXPECT_NE(ZuvStorageArchive::outboxKey(otherYear), key);
    EXPECT_EQ(ZuvStorageArchive::safeName(QStringLiteral("Račun 12/2026: (kopija)-x.pdf")), QStringLiteral("Ra_un 12_2026_ (kopija)-x.pdf"));

    // The same server written with two trailing slashes: its own outbox, the same route.
    const QByteArray pdf = "%PDF-1.4\nslashes\n%%EOF\n";
    EXPECT_EQ(ZuvStorageArchive::save(slashed, pdf, QStringLiteral("Račun 7/2026.pdf")).result(), 1);
    EXPECT_TRUE(waiting(slashed).isEmpty());
    // (The server keeps its own, narrower form of the name.)
    EXPECT_TRUE(archived().contains(sha(pdf) + QStringLiteral("-Ra_un_7_2026.pdf"))) << archived().join(u',').toStdString();
}

TEST_F(StorageArchive, DocumentsWaitThroughAnOutageAndGoOnceLater)
{
    const ZuvArchiveTarget offline = away();
    const QByteArray pdf = "%PDF-1.4\noutage\n%%EOF\n";
    // Twice the same under one name, once under another: two files, each the user's only.
    EXPECT_EQ(ZuvStorageArchive::enqueue(offline, pdf, QStringLiteral("prvi.pdf")).result(), 0);
    EXPECT_EQ(ZuvStorageArchive::enqueue(offline, pdf, QStringLiteral("prvi.pdf")).result(), 0);
    EXPECT_EQ(ZuvStorageArchive::enqueue(offline, pdf, QStringLiteral("drugi.pdf")).result(), 0);
    const QStringList files = waiting(offline);
    EXPECT_EQ(files, (QStringList{sha(pdf) + QStringLiteral("-drugi.pdf"), sha(pdf) + QStringLiteral("-prvi.pdf")}));
    for (const QString& f : files)
        EXPECT_EQ(QFile::permissions(ZuvStorageArchive::outboxFolder(offline) + u'/' + f) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0)
            << f.toStdString();
    EXPECT_TRUE(logged().contains(QStringLiteral("debug: Storage: dokument čeka sledeći pokušaj (zuv::server::HttpError).")))
        << logged().join(u'\n').toStdString();

    // The server is back (the same outbox, now reached): the next session start sends them.
    const QString from = ZuvStorageArchive::outboxFolder(offline);
    const QString to = ZuvStorageArchive::outboxFolder(m_target);
    ASSERT_TRUE(QDir().rename(from, to));
    const QStringList before = archived();
    ZuvStorageArchive::watch(m_target);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(waiting(m_target).isEmpty()); }, 20000));
    QStringList added = archived();
    for (const QString& f : before)
        added.removeOne(f);
    // Stored once by content on the server.
    EXPECT_EQ(added.size(), 1) << added.join(u',').toStdString();
    ZuvStorageArchive::watch({});
}

TEST_F(StorageArchive, ARefusedDocumentStandsAsideAndTheRestGoes)
{
    const QString folder = ZuvStorageArchive::outboxFolder(m_target);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray first = "%PDF-1.4\nfirst\n%%EOF\n";
    const QByteArray third = "%PDF-1.4\nthird\n%%EOF\n";
    // In listing order: a document, one whose content no longer matches its name, another.
    const auto put = [&](const QString& name, const QByteArray& bytes) {
        QFile f(folder + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    const QString wrong = (sha(first).startsWith(u'0') ? QStringLiteral("1") : QStringLiteral("0")) + sha(first).mid(1) + QStringLiteral("-a.pdf");
    put(wrong, first);
    put(sha(first) + QStringLiteral("-a.pdf"), first);
    put(sha(third) + QStringLiteral("-c.pdf"), third);
    put(sha(third) + QStringLiteral("-d.pdf.part"), third.left(5));
    const QStringList names = waiting(m_target);
    ASSERT_EQ(names.size(), 4);

    EXPECT_EQ(ZuvStorageArchive::resume(m_target).result(), 2);
    // The half-written one was never sent; the refused one waits aside with its reason logged.
    EXPECT_EQ(waiting(m_target), QStringList{sha(third) + QStringLiteral("-d.pdf.part")});
    EXPECT_EQ(QDir(folder + QStringLiteral("/odbijeno")).entryList(QDir::Files),
              QStringList{wrong});
    EXPECT_TRUE(logged().contains(QStringLiteral("critical: Storage: dokument ") + wrong
                                  + QStringLiteral(" nije primljen u arhivu: Sadržaj dokumenta ne odgovara njegovom SHA-256.")))
        << logged().join(u'\n').toStdString();
    EXPECT_TRUE(archived().contains(sha(third) + QStringLiteral("-c.pdf")));

    // A server that does not take documents now (here 503): everything stays, nothing is set aside.
    const QByteArray fourth = "%PDF-1.4\nfourth\n%%EOF\n";
    server::test::setFault(s_server->url(), QStringLiteral("POST"), QStringLiteral("/storage/archive-document"), 503, R"({"detail":"x"})");
    EXPECT_EQ(ZuvStorageArchive::enqueue(m_target, fourth, QStringLiteral("č.pdf")).result(), 0);
    EXPECT_TRUE(waiting(m_target).contains(sha(fourth) + QStringLiteral("-_.pdf")));
    EXPECT_EQ(ZuvStorageArchive::resume(m_target).result(), 1);
    EXPECT_EQ(QDir(folder + QStringLiteral("/odbijeno")).entryList(QDir::Files).size(), 1);
}

TEST_F(StorageArchive, AReplyWithoutOkLeavesTheDocumentsForTheNextPass)
{
    // Said with 200 but not taken (the server's archive busy, an unknown reply): nothing about the
    // document itself, so it waits, and so does every document after it.
    const QByteArray first = "%PDF-1.4\nnot ok first\n%%EOF\n";
    const QByteArray second = "%PDF-1.4\nnot ok second\n%%EOF\n";
    const QString folder = ZuvStorageArchive::outboxFolder(m_target);
    for (const char* body : {R"({"ok":false,"detail":"Arhiva je trenutno zauzeta."})", R"({"detail":"x"})", R"({"ok":"true"})"}) {
        server::test::setFault(s_server->url(), QStringLiteral("POST"), QStringLiteral("/storage/archive-document"), 200, body);
        EXPECT_EQ(ZuvStorageArchive::save(m_target, first, QStringLiteral("a.pdf")).result(), 0) << body;
        EXPECT_FALSE(QDir(folder + QStringLiteral("/odbijeno")).exists()) << body;
        EXPECT_TRUE(waiting(m_target).contains(sha(first) + QStringLiteral("-a.pdf"))) << body;
    }
    EXPECT_EQ(ZuvStorageArchive::save(m_target, second, QStringLiteral("b.pdf")).result(), 2);
    EXPECT_TRUE(waiting(m_target).isEmpty());
}

} // namespace
} // namespace zuv
