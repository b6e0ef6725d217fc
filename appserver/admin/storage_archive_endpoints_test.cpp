// The archive of produced documents against the real zuv_server: one multipart part "file" named by
// its digest, stored once by content in the firm's DOCUMENTS group, refused when the content does
// not match its digest, and never for a firm opened read-only.

#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_test_call.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>

using namespace zuv;
using zuv::test::ZuvServerProcess;

namespace {

// Adds two helpers to the operators' suite: one sends a document to the archive, the other reads
// what is on the server's disk, so that the tests need not take the server's word for what was
// stored.
class StorageArchiveEndpoints : public zuv::test::ZuvServerOperatorsSuite
{
protected:

    // The request as the workstation's outbox sends it; extra parts when a test asks for them.
    static test::ServerAnswer archive(const QByteArray& bytes, const QString& name, const QString& digest = {},
                                      const QByteArray& extraPart = {}, const QString& token = s_token)
    {
        // Only a null digest is replaced by the right one; any other is sent as given, even when
        // it is wrong.
        const QString sha = digest.isNull() ? QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()) : digest;
        const QByteArray boundary = "zuvArchiveTest41";
        // The extra part goes first and brings its own headers, blank line and value; only the
        // boundary and the closing line break are added here.
        QByteArray body = extraPart.isEmpty() ? QByteArray() : "--" + boundary + "\r\n" + extraPart + "\r\n";
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + (sha + u'-' + name).toUtf8()
                + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n--" + boundary + "--\r\n";
        server::HttpRequest r;
        r.method = "POST";
        r.url = QUrl(s_server->url() + QStringLiteral("/storage/archive-document?firm_id=") + ZuvServerProcess::demoFirmId()
                     + QStringLiteral("&year=2026"));
        r.timeoutMs = 60000;
        // An empty token leaves the header out altogether, which makes the request anonymous.
        if (!token.isEmpty())
            r.headers.append({"Authorization", "Bearer " + token.toUtf8()});
        r.headers.append({"Content-Type", "multipart/form-data; boundary=" + boundary});
        r.body = body;
        return test::answerOf(server::HttpClient::perform(r));
    }

    // Paths relative to the firm's DOCUMENTS folder, such as "ab/ab...-x.pdf". A folder that
    // doesn't exist yet gives an empty list.
    static QStringList archived()
    {
        const QString root = QDir(s_server->dataDir()).filePath(QStringLiteral("storage/%1/DOCUMENTS").arg(ZuvServerProcess::demoFirmId()));
        QStringList files;
        QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(QDir(root).relativeFilePath(it.next()));
        // The iterator promises no order, and the lists are compared as a whole.
        files.sort();
        return files;
    }
};

} // namespace

// Sends the same bytes twice under different names and expects one file, under the first name. The
// demo firm's archive must hold nothing else at the start; the other test stores nothing, so the
// two can run in either order.
TEST_F(StorageArchiveEndpoints, ADocumentIsStoredOnceByItsContent)
{
    const QByteArray pdf = "%PDF-1.4\narchive me\n%%EOF\n";
    const QString sha = QString::fromLatin1(QCryptographicHash::hash(pdf, QCryptographicHash::Sha256).toHex());
    // The server splits the digest off and keeps only what follows the last slash of the rest, so
    // "../../Otpremnica 01/00031.pdf" becomes "00031.pdf".
    const test::ServerAnswer first = archive(pdf, QStringLiteral("../../Otpremnica 01/00031.pdf"));
    // The digest of the name is read in any letter case.
    ASSERT_EQ(first.status, 200) << first.detail().toStdString();
    EXPECT_FALSE(first.body.value(QStringLiteral("repeated")).toBool());
    EXPECT_EQ(first.body.value(QStringLiteral("name")).toString(), sha + QStringLiteral("-00031.pdf")) << "a name never leads elsewhere";
    // The digest is lowered before it is compared and looked up. The look-up goes by "<digest>-*",
    // so the new name plays no part and the first file is answered.
    const test::ServerAnswer again = archive(pdf, QStringLiteral("drugo.pdf"), sha.toUpper());
    EXPECT_EQ(again.status, 200);
    EXPECT_TRUE(again.body.value(QStringLiteral("repeated")).toBool());
    EXPECT_EQ(archived(), QStringList{sha.left(2) + u'/' + sha + QStringLiteral("-00031.pdf")});
    QFile stored(QDir(s_server->dataDir()).filePath(QStringLiteral("storage/%1/DOCUMENTS/%2").arg(ZuvServerProcess::demoFirmId(), archived().value(0))));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), pdf);
}

// Each refusal must come with its own status and text, and the archive must be the same afterwards
// as before.
TEST_F(StorageArchiveEndpoints, WhatDoesNotMatchOrMayNotBeWrittenIsRefused)
{
    const QByteArray pdf = "%PDF-1.4\nrefused\n%%EOF\n";
    // Compared with a snapshot and not with an empty list, since the other test may already have
    // stored its document.
    const QStringList before = archived();
    struct Case
    {
        QByteArray bytes;
        QString digest;
        int status;
        const char* detail;
        QByteArray extra;
    };
    // Each case passes the checks that come before the one it is meant for. "abc" fails the
    // 64-digit pattern; the next digest fits the pattern but not the content; the empty document
    // is refused before its digest is computed; the last has a null digest, so the right one is
    // sent and only the additional field is refused.
    const Case cases[] = {
        {pdf, QStringLiteral("abc"), 400, "SHA-256 dokumenta nije ispravan.", {}},
        {pdf, QString(64, u'0'), 400, "Sadržaj dokumenta ne odgovara njegovom SHA-256.", {}},
        {QByteArray(), QString(64, u'a'), 400, "Dokument za arhivu je prazan.", {}},
        {pdf, QString(), 400, "Zahtev treba da sadrži samo dokument (deo \"file\").",
         "Content-Disposition: form-data; name=\"file_name\"\r\n\r\nx.pdf"},
    };
    for (const Case& c : cases) {
        const test::ServerAnswer a = archive(c.bytes, QStringLiteral("x.pdf"), c.digest, c.extra);
        EXPECT_EQ(a.status, c.status) << c.detail;
        EXPECT_EQ(a.detail(), QString::fromUtf8(c.detail));
    }
    {
        // The inner block ends this connection before the server is asked. The very next request
        // must be refused, so the server has to notice a change made behind its back.
        sql::Database central(s_server->centralDatabase());
        central.execute(QStringLiteral("UPDATE firm_access SET readonly = 1 WHERE oper_id = '00'"), {});
    }
    // The answer is kept and checked only after the firm is writable again, because the server is
    // shared by the tests of the suite.
    const test::ServerAnswer readOnly = archive(pdf, QStringLiteral("x.pdf"));
    {
        sql::Database central(s_server->centralDatabase());
        central.execute(QStringLiteral("UPDATE firm_access SET readonly = 0 WHERE oper_id = '00'"), {});
    }
    EXPECT_EQ(readOnly.status, 403);
    EXPECT_EQ(readOnly.detail(), QStringLiteral("Firma je otvorena samo za pregled."));
    const test::ServerAnswer anonymous = archive(pdf, QStringLiteral("x.pdf"), {}, {}, QString());
    EXPECT_EQ(anonymous.status, 401);
    // Covers all the refusals above at once, the read-only and the anonymous one included.
    EXPECT_EQ(archived(), before);
}
