// The firms' shared documents on the real zuv_server: an upload never replaces a document, also
// when several workstations send one name at the same moment.

#include "testing/zuv_server_test_call.h"
#include "testing/zuv_server_tool_checks.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QRegularExpression>
#include <QUrlQuery>

#include <latch>
#include <thread>
#include <vector>

using namespace zuv;
using zuv::test::ZuvServerProcess;

namespace {

using SharedDocuments = test::ZuvServerOperatorsSuite;

// Sends one document the way a browser form would and waits for the answer. The status isn't
// judged here, since callers expect 409 as often as 200. It works only on its own locals and its
// parameters, so the test below can run it on eight threads at once.
test::ServerAnswer upload(const QString& url, const QString& name, const QByteArray& bytes, const QString& token)
{
    // The boundary must not occur in the content, or the part would end early. The payloads here
    // are runs of one letter or a short word, so they can't hold it.
    const QByteArray boundary = "zuv-test-boundary";
    server::HttpRequest r;
    r.method = "POST";
    r.url = QUrl(url + QStringLiteral("/container/upload?firm_id=") + ZuvServerProcess::demoFirmId());
    r.timeoutMs = 60000;
    r.headers.append({"Authorization", "Bearer " + token.toUtf8()});
    r.headers.append({"Content-Type", "multipart/form-data; boundary=" + boundary});
    // The name goes between the quotes unescaped, so it must hold no quote or line break. The line
    // break before the closing boundary belongs to the boundary and not to the document, which is
    // why the stored bytes can be compared exactly.
    r.body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + name.toUtf8()
             + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n--" + boundary + "--\r\n";
    return test::answerOf(server::HttpClient::perform(r));
}

} // namespace

// Eight threads send the same name with different content. Exactly one may get 200, the others
// must get 409, and the file on the disk must be that of the one acknowledged.
TEST_F(SharedDocuments, UploadsOfOneNameAtOnceStoreOneAndRefuseTheOthers)
{
    constexpr int kUploads = 8;
    const QString name = QStringLiteral("Istovremeno.bin");
    // Sized before the threads start: each thread writes only its own element, so no lock is
    // needed, and the vector never moves under them.
    std::vector<test::ServerAnswer> answers(kUploads);
    // The count must equal the number of threads; with fewer arrivals the waiting ones would never
    // be released.
    std::latch start(kUploads);
    std::vector<std::thread> callers;
    const QString url = s_server->url();
    // The index is captured by value because the loop goes on changing it while the threads
    // already run.
    for (int i = 0; i < kUploads; ++i)
        callers.emplace_back([&, i] {
            // The letter tells whose upload it is: 'a' for 0 up to 'h' for 7. The 3 MB are
            // prepared before the latch, so that the requests follow its release closely.
            const QByteArray bytes(3 * 1024 * 1024, char('a' + i));
            start.arrive_and_wait();
            answers[i] = upload(url, name, bytes, s_token);
        });
    // Joined before any check: the answers are complete only then, and an ASSERT that returned
    // early with a running thread would end the whole process.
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
        // The server gives this text both when it sees the document beforehand and when link()
        // finds the name taken, so the check holds whichever of the two a request ran into.
        EXPECT_EQ(answers[i].detail(), QStringLiteral("Dokument Istovremeno.bin već postoji."));
    }
    // Without a stored upload there is no letter to compare the file with below.
    ASSERT_GE(stored, 0);
    // The document is the one whose upload was acknowledged, whole, and nothing else is left behind.
    const QString folder = QDir(s_server->dataDir()).filePath(QStringLiteral("container/") + ZuvServerProcess::demoFirmId());
    QFile file(QDir(folder).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // If upload 3 won, the file must be 3145728 times 'd'. A cut or mixed file fails.
    EXPECT_EQ(file.readAll(), QByteArray(3 * 1024 * 1024, char('a' + stored)));
    // QDir::Hidden is needed to see names that begin with a dot. The temporary name goes away when
    // the handler's QTemporaryFile is destroyed, while the document keeps the same bytes under its
    // own link.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".upload-")), QStringList());
    EXPECT_EQ(upload(url, name, "druga", s_token).status, 409) << "a later upload is refused too";
}

// The demo firm's shared documents as a firm at work has them: contracts, the printed price list,
// scanned receipts; each reads as what it is, and the list, newest first, goes by when they came.
TEST_F(SharedDocuments, TheDemoFirmKeepsContractsItsPriceListAndScannedReceipts)
{
    const test::ServerAnswer list = get(QStringLiteral("/container/list"));
    ASSERT_EQ(list.status, 200) << list.detail().toStdString();
    // Name to time of change, for the order checks at the end.
    QHash<QString, QString> modified;
    for (const QJsonValue& row : list.body.value(QStringLiteral("rows")).toArray())
        modified.insert(row[QStringLiteral("name")].toString(), row[QStringLiteral("modified")].toString());
    // The query is fully encoded because the names hold spaces and letters such as č and ž. A
    // wrong status is only recorded; the body is returned all the same and then judged by its
    // content.
    const auto download = [&](const QString& name) {
        QUrlQuery query{{QStringLiteral("firm_id"), ZuvServerProcess::demoFirmId()}, {QStringLiteral("name"), name}};
        const server::HttpResponse r =
            test::send(s_server->url(), "GET", QStringLiteral("/container/file?") + query.toString(QUrl::FullyEncoded), {}, s_token);
        EXPECT_EQ(r.status, 200) << name.toStdString();
        return r.body;
    };
    const struct
    {
        const char* name;
        const char* words; // in the PDF's text; none for a picture
    } documents[] = {
        {"Ugovor o distribuciji - Trgovinski lanac.pdf", "UGOVOR O DISTRIBUCIJI ROBE"},
        {"Ugovor o održavanju opreme.pdf", "Servis Frigo d.o.o."},
        {"Cenovnik M 2026.pdf", "Maloprodajni cenovnik"},
        {"Račun gorivo 2026-03-14.jpg", nullptr},
        {"Račun kancelarijski materijal 2026-04-02.jpg", nullptr},
        {"Račun reprezentacija 2026-04-20.jpg", nullptr},
    };
    for (const auto& d : documents) {
        const QString name = QString::fromUtf8(d.name);
        // Stops at a missing name, so the comparisons at the end find every name they look up.
        ASSERT_TRUE(modified.contains(name)) << d.name;
        const QByteArray bytes = download(name);
        if (d.words) {
            EXPECT_EQ(test::tools::qpdfProblems(bytes), "") << d.name;
            EXPECT_TRUE(test::tools::pdfText(bytes).contains(QString::fromUtf8(d.words))) << d.name;
        } else {
            const QImage scan = QImage::fromData(bytes, "JPEG");
            EXPECT_FALSE(scan.isNull()) << d.name;
            // A null image measures 0 by 0, so it fails here as well.
            EXPECT_GT(scan.height(), scan.width()) << "a receipt is a tall strip";
        }
    }
    EXPECT_TRUE(modified.contains(QStringLiteral("Ugovor o zakupu magacina.txt")));
    // The price list holds the standard list's prices as a reader sees them, exact to the cent.
    const QString prices = test::tools::pdfText(download(QStringLiteral("Cenovnik M 2026.pdf")));
    EXPECT_TRUE(prices.contains(QStringLiteral("MP cena"))) << prices.left(300).toStdString();
    EXPECT_TRUE(prices.contains(QStringLiteral("Šećer kristal"))) << prices.left(600).toStdString();
    // Counts amounts by their end: 129.90 counts once, as 9.90, and 1.250.00 also once, since a
    // third digit follows its first point. Twenty rows of three prices give 60.
    EXPECT_GE(int(prices.count(QRegularExpression(QStringLiteral("\\d\\.\\d\\d\\b")))), 3 * 20) << "three prices a row";
    // The times are UTC texts in ISO form, year first and of equal width, so comparing them as
    // text orders them by time.
    EXPECT_LT(modified.value(QStringLiteral("Cenovnik M 2026.pdf")), modified.value(QStringLiteral("Račun reprezentacija 2026-04-20.jpg")));
    EXPECT_LT(modified.value(QStringLiteral("Ugovor o održavanju opreme.pdf")),
              modified.value(QStringLiteral("Ugovor o distribuciji - Trgovinski lanac.pdf")));
}
