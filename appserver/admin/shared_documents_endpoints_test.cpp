// The firms' shared documents on the real zuv_server: an upload never replaces a document, also
// when several workstations send one name at the same moment.

#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <latch>
#include <thread>
#include <vector>

using namespace zuv;
using zuv::test::ZuvServerProcess;

namespace {

using SharedDocuments = test::ZuvServerOperatorsSuite;

test::ServerAnswer upload(const QString& url, const QString& name, const QByteArray& bytes, const QString& token)
{
    const QByteArray boundary = "zuv-test-boundary";
    server::HttpRequest r;
    r.method = "POST";
    r.url = QUrl(url + QStringLiteral("/container/upload?firm_id=") + ZuvServerProcess::demoFirmId());
    r.timeoutMs = 60000;
    r.headers.append({"Authorization", "Bearer " + token.toUtf8()});
    r.headers.append({"Content-Type", "multipart/form-data; boundary=" + boundary});
    r.body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + name.toUtf8()
             + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n--" + boundary + "--\r\n";
    return test::answerOf(server::HttpClient::perform(r));
}

} // namespace

TEST_F(SharedDocuments, UploadsOfOneNameAtOnceStoreOneAndRefuseTheOthers)
{
    constexpr int kUploads = 8;
    const QString name = QStringLiteral("Istovremeno.bin");
    std::vector<test::ServerAnswer> answers(kUploads);
    std::latch start(kUploads);
    std::vector<std::thread> callers;
    const QString url = s_server->url();
    for (int i = 0; i < kUploads; ++i)
        callers.emplace_back([&, i] {
            const QByteArray bytes(3 * 1024 * 1024, char('a' + i));
            start.arrive_and_wait();
            answers[i] = upload(url, name, bytes, s_token);
        });
    for (std::thread& t : callers)
        t.join();
    int stored = -1;
    for (int i = 0; i < kUploads; ++i) {
        if (answers[i].status == 200) {
            EXPECT_EQ(stored, -1) << "a second upload was stored: " << i;
            stored = i;
            continue;
        }
        EXPECT_EQ(answers[i].status, 409) << answers[i].detail().toStdString();
        EXPECT_EQ(answers[i].detail(), QStringLiteral("Dokument Istovremeno.bin već postoji."));
    }
    ASSERT_GE(stored, 0);
    // The document is the one whose upload was acknowledged, whole, and nothing else is left behind.
    const QString folder = QDir(s_server->dataDir()).filePath(QStringLiteral("container/") + ZuvServerProcess::demoFirmId());
    QFile file(QDir(folder).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(3 * 1024 * 1024, char('a' + stored)));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".upload-")), QStringList());
    EXPECT_EQ(upload(url, name, "druga", s_token).status, 409) << "a later upload is refused too";
}
