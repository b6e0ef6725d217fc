// The scanner's text recognition against the real zuv_server and its `tesseract`: pictures of
// Serbian text become a text PDF or a .doc in the folder, a page the server cannot read gets its
// notice, and a document of notices alone is refused.

#include "tools/alati_ocr_document.h"

#include "app/export/zuv_export_test_support.h"
#include "app/server/server_test_support.h"
#include "platform/app_error.h"
#include "platform/sql/sqlite_db.h"
#include "tools/engine/alati_ocr.h"
#include "testing/zuv_wait.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace zuv;

namespace {

// The failure text of a call that should fail (QCoro's own wait does not return from a throw).
QString failureOf(std::function<QCoro::Task<QString>()> call)
{
    // The coroutine below writes to these two locals by reference, so the function must not return
    // before it is done.
    bool done = false;
    QString failure;
    // The lambda needs a name: its captures live in the lambda object and not in the coroutine's
    // frame, so a temporary would be gone when the coroutine resumes.
    const auto body = [&]() -> QCoro::Task<void> {
        try {
            auto task = call();
            co_await task;
            // A call that wrongly succeeds returns this marker, which then fails the caller's
            // comparison visibly.
            failure = QStringLiteral("(no failure)");
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        done = true;
    };
    auto running = body();
    EXPECT_TRUE(QTest::qWaitFor([&done] { return done; }, 120000));
    return failure;
}

// Logs in once for the suite as an internal user and gives each test a folder of its own. Options
// and pictures both point there, so no test writes to the user's documents.
class OcrDocument : public server::test::ServerSuite
{
protected:
    static void SetUpTestSuite()
    {
        // The base setup comes first because the database path, address and password below belong
        // to the server it starts.
        ServerSuite::SetUpTestSuite();
        // An internal user (00000 to 00009) with the demo supervisor's password.
        sql::Database central(s_server->centralDatabase());
        central.execute(QStringLiteral("INSERT OR IGNORE INTO users(user_id, user_name, naziv, pib) VALUES('00007', 'interni7', 'Interni', '')"));
        // Copies the demo supervisor's password hash to the new operator, which is why the demo
        // password works in the login below. OR IGNORE leaves rows that already exist as they are.
        central.execute(QStringLiteral("INSERT OR IGNORE INTO operators(user_id, oper_id, user_name, fullname, email, apl, password_hash) "
                                       "SELECT '00007', '00', 'skener-interni', 'Interni', '', 'x', password_hash FROM operators "
                                       "WHERE user_id = ? AND oper_id = '00'"),
                        {test::ZuvServerProcess::demoUserId()});
        s_internal = server::test::login(s_server->url(), QStringLiteral("skener-interni"), s_server->demoPassword(), QStringLiteral("00"));
    }
    AlatiOcrOptions options(AlatiScanExportType type, bool cyrillic = false, bool convert = false) const
    {
        // The values follow the field order of AlatiOcrOptions; swapping the two booleans would
        // still compile.
        return {s_server->url(), s_internal, cyrillic, convert, type, m_dir.path()};
    }
    // A picture of the lines as a scanner gives it, written into the test's folder.
    QString picture(const QString& name, const QStringList& lines) const
    {
        // Each line adds 110 px: two lines give a height of 340 with baselines at 120 and 230. No
        // lines give a plain white strip 120 high, used as the page without text.
        QImage image(1400, 120 + 110 * int(lines.size()), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(56);
        painter.setFont(font);
        painter.setPen(Qt::black);
        for (int i = 0; i < lines.size(); ++i)
            painter.drawText(60, 120 + 110 * i, lines[i]);
        // The painter has to finish with the image before it is saved.
        painter.end();
        const QString path = QDir(m_dir.path()).filePath(name);
        image.save(path, "PNG");
        return path;
    }
    static inline QString s_internal;
    // Made anew for each test and deleted with it, so a listing of the folder shows that test's
    // results only.
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(OcrDocument, LatinPagesAreSavedAsACyrillicTextPdfAndAsADoc)
{
    // An empty token would mean that the suite's login failed; stopping here tells that apart from
    // a recognition failure.
    ASSERT_FALSE(s_internal.isEmpty());
    const QString page = picture(QStringLiteral("strana1.png"), {QStringLiteral("Faktura za Beograd"), QStringLiteral("Njegoš i Čačak")});
    QStringList statuses;
    // The spaces around the path are trimmed and the empty second path is dropped, hence "1
    // strana/slika" in the first status line.
    const QString pdf = ZUV_WAIT(alatiProcessOcrImages({QStringLiteral("  ") + page + QStringLiteral("  "), QString()}, QStringLiteral("fajla"),
                                                             options(AlatiScanExportType::Pdf, false, true),
                                                             [&statuses](const QString& s) { statuses << s; }));
    EXPECT_TRUE(QFileInfo(pdf).fileName().startsWith(QStringLiteral("OCR_")));
    EXPECT_EQ(statuses.first(), QStringLiteral("OCR obrada 1 strana/slika iz fajla..."));
    EXPECT_EQ(statuses.last(), QStringLiteral("Sačuvan OCR PDF: ") + pdf);
    int code = -1;
    test::runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf}, &code);
    EXPECT_EQ(code, 0);
    const QString text = test::runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    // Reading Cyrillic words back shows that the PDF holds real text and that the conversion ran.
    // "Nj" must become the single letter Њ, as in Његош.
    for (const char* word : {"Фактура", "Београд", "Његош", "Чачак"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(word))) << word << " in " << text.toStdString();

    // The same pages as a .doc, twice in one second: the second never replaces the first.
    const QString doc = ZUV_WAIT(alatiProcessOcrImages({page}, QStringLiteral("fajla"), options(AlatiScanExportType::Doc)));
    const QString again = ZUV_WAIT(alatiProcessOcrImages({page}, QStringLiteral("fajla"), options(AlatiScanExportType::Doc)));
    // Holds at either speed: in the same second the second name gets "_2", otherwise the time in
    // it differs.
    EXPECT_NE(doc, again);
    EXPECT_TRUE(doc.endsWith(QStringLiteral(".doc")));
    QFile file(doc);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The saved file is split back into pages, so this also checks that what was written can be
    // read again. Its text stays Latin because conversion is off by default in options().
    const QStringList pages = alatiOcrHtmlDocPages(QString::fromUtf8(file.readAll()));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Beograd"))) << pages[0].toStdString();
    EXPECT_TRUE(QFile::exists(again));
}

TEST_F(OcrDocument, APageTheServerCannotReadGetsItsNoticeAndNoticesAloneAreRefused)
{
    const QString good = picture(QStringLiteral("dobra.png"), {QStringLiteral("Otpremnica broj 77")});
    const QString blank = picture(QStringLiteral("prazna.png"), {});
    const QString missing = QDir(m_dir.path()).filePath(QStringLiteral("nema.png"));
    int recognized = -1;
    // One page of each kind: readable, without text, and without a file. Only the first counts as
    // read, yet all three keep their place, so the notices speak of pages 2 and 3.
    const QStringList pages =
        ZUV_WAIT(alatiRecognizeText({good, blank, missing}, options(AlatiScanExportType::Pdf), {}, &recognized));
    ASSERT_EQ(pages.size(), 3);
    EXPECT_EQ(recognized, 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Otpremnica"))) << pages[0].toStdString();
    EXPECT_EQ(pages[1], QStringLiteral("[Server OCR nije vratio tekst za stranu 2. Na slici nije pronađen tekst.]"));
    EXPECT_EQ(pages[2], alatiOcrMissingPicture(3, missing));

    // Every route of the server refused: the page says which, and the document is not saved.
    server::test::setFault(s_server->url(), QStringLiteral("POST"), QStringLiteral("/utility/ocr/recognize-file"), 404, R"({"detail":"x"})");
    const QString base = s_server->url();
    const QString notice = ZUV_WAIT(alatiRecognizeTextViaApi(good, 1, options(AlatiScanExportType::Pdf)));
    EXPECT_EQ(notice, alatiOcrAllFailed(1, {QStringLiteral("HTTP 404: ") + base + QStringLiteral("/utility/ocr/recognize-file"),
                                            QStringLiteral("HTTP 404: ") + base + QStringLiteral("/api/utility/ocr/recognize-file")}));
    // Neither page can be read, so the count is 0 and the call throws. Only the start of the
    // message is compared, up to the first page's notice.
    const QString refused = failureOf([&] { return alatiProcessOcrImages({blank, missing}, QStringLiteral("skenera"), options(AlatiScanExportType::Pdf)); });
    EXPECT_TRUE(refused.startsWith(QStringLiteral("Tekst nije prepoznat ni na jednoj strani.\n[Server OCR nije vratio tekst za stranu 1.")))
        << refused.toStdString();
    // Nothing with the document prefix may exist, since the refusal comes before the write.
    EXPECT_TRUE(QDir(m_dir.path()).entryList({QStringLiteral("OCR_*")}).isEmpty());
    // Without a server, and without pictures.
    AlatiOcrOptions none = options(AlatiScanExportType::Pdf);
    // Spaces alone count as no server, and the notice comes back without a request.
    none.serverUrl = QStringLiteral("  ");
    EXPECT_EQ(ZUV_WAIT(alatiRecognizeTextViaApi(good, 1, none)), alatiOcrNoServer());
    // Pictures are checked before the server is used, so with both lacking the missing pictures
    // are what gets reported.
    EXPECT_EQ(failureOf([&] { return alatiProcessOcrImages({QStringLiteral(" "), QString()}, QStringLiteral("fajla"), none); }),
              QStringLiteral("Nema slika za OCR."));
}
