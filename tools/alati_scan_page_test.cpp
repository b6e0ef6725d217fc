// "PDF skener dokumenata" as a user meets it: a stand-in scanimage on PATH writes the pages,
// pictures are chosen in the file dialog by keys, image PDFs are read back by pdfinfo, qpdf and
// pdfimages, the saved documents are renamed, deleted and mailed by keys, and an internal user's
// pictures go through the real zuv_server and tesseract into a .doc.

#include "tools/alati_scan_page.h"
#include "ui/widgets/zuv_elided_label.h"

#include "app/server/api_client.h"
#include "app/server/server_test_support.h"
#include "platform/app_error.h"
#include "platform/sql/sqlite_db.h"
#include "tools/alati_home_page.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_widget_rules.h"

#include "testing/zuv_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFont>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

using namespace zuv;

namespace {

// Starts the program, waits up to a minute and returns what it printed, decoded as UTF-8 so that
// Serbian letters can be compared. The exit code is written only when the caller passes a place
// for it.
QString run(const QString& program, const QStringList& arguments, int* exitCode = nullptr)
{
    QProcess p;
    // Both channels go into one string, so a tool's complaint on stderr also appears in the
    // failure message of the check that used its output.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    p.waitForFinished(60000);
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAll());
}

// Looks through the descendants of the top-level windows, so it also finds dialogs that are not
// under the page. Hidden widgets of the same name are passed over, and the null result lets
// callers poll both for a dialog's arrival and for its disappearance.
QWidget* visibleNamed(const QString& name)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        for (QWidget* w : top->findChildren<QWidget*>(name))
            if (w->isVisible())
                return w;
    return nullptr;
}

class ScanPage : public server::test::ServerSuite
{
protected:
    static void SetUpTestSuite()
    {
        // The base set-up runs first because the statements below need s_server and its central
        // database.
        ServerSuite::SetUpTestSuite();
        // An internal user (00000 to 00009) with the demo supervisor's password.
        sql::Database central(s_server->centralDatabase());
        // OR IGNORE leaves a row that is already there untouched, so preparing the same database
        // again does not fail on a duplicate key.
        central.execute(QStringLiteral("INSERT OR IGNORE INTO users(user_id, user_name, naziv, pib) VALUES('00006', 'interni6', 'Interni', '')"));
        // The password hash is copied from the demo user's operator 00, which is why the login
        // below can use demoPassword() for this new operator. The user id of the demo account is
        // bound to the question mark.
        central.execute(QStringLiteral("INSERT OR IGNORE INTO operators(user_id, oper_id, user_name, fullname, email, apl, password_hash) "
                                       "SELECT '00006', '00', 'skener-strana', 'Interni', '', 'x', password_hash FROM operators "
                                       "WHERE user_id = ? AND oper_id = '00'"),
                        {test::ZuvServerProcess::demoUserId()});
        s_internal = server::test::login(s_server->url(), QStringLiteral("skener-strana"), s_server->demoPassword(), QStringLiteral("00"));
    }
    void SetUp() override
    {
        ZuvWidgetRules::ensureInstalled();
        ASSERT_TRUE(m_dir.isValid());
        QDir(m_dir.path()).mkpath(QStringLiteral("bin"));
        QDir(m_dir.path()).mkpath(QStringLiteral("skener"));
        QDir(m_dir.path()).mkpath(QStringLiteral("slike"));
        // The stand-in scanner: records its arguments, then copies the pictures named in
        // FAKE_SCAN_PICTURES to the batch's names, at most --batch-count of them.
        writeScript(QStringLiteral("scanimage"),
                    "#!/bin/sh\n"
                    "printf '%s\\n' \"$@\" > \"$FAKE_SCAN_ARGS\"\n"
                    "for a in \"$@\"; do case \"$a\" in --batch=*) pattern=\"${a#--batch=}\";; --batch-count=*) count=\"${a#--batch-count=}\";; esac; done\n"
                    "if [ -n \"$FAKE_SCAN_FAIL\" ]; then echo 'scanimage: no SANE devices found' >&2; exit 1; fi\n"
                    "i=1\n"
                    "for picture in $FAKE_SCAN_PICTURES; do\n"
                    "  [ $i -gt $count ] && break\n"
                    "  cp \"$picture\" \"$(printf \"$pattern\" $i)\"\n"
                    "  i=$((i+1))\n"
                    "done\n");
        for (const char* tool : {"xdg-email", "xdg-open"})
            writeScript(QString::fromLatin1(tool), QByteArray("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"") + path("bin/").toUtf8() + tool + ".args\"\n");
        m_oldPath = qgetenv("PATH");
        qputenv("PATH", path(QStringLiteral("bin")).toUtf8() + ':' + m_oldPath);
        // The scanimage script gets its output path from this variable, which child processes
        // inherit. It must name the same file that recorded("scanimage") opens.
        qputenv("FAKE_SCAN_ARGS", path(QStringLiteral("bin/scanimage.args")).toUtf8());
        qputenv("PROGRAMDATA", path(QStringLiteral("programdata")).toUtf8());
        // The script tests this variable for being non-empty, so it is cleared to start the test
        // with a working scanner whatever an earlier test left in the environment.
        qunsetenv("FAKE_SCAN_FAIL");
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    void TearDown() override
    {
        // The page goes first, while PATH and the other variables still have the test's values, so
        // nothing it does on its way out meets a half-restored environment.
        m_page.reset();
        qputenv("PATH", m_oldPath);
        qunsetenv("FAKE_SCAN_PICTURES");
    }
    // Writes an executable script into "bin". A failed assertion here leaves only this helper, not
    // the SetUp that called it.
    void writeScript(const QString& name, const QByteArray& text)
    {
        QFile script(path(QStringLiteral("bin/") + name));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(text);
        // The script is closed before use: its text must have reached the disk, and Linux refuses
        // to execute a file that is still open for writing.
        script.close();
        // The execute permission is what lets a lookup on PATH accept the script as a program.
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QString path(const QString& relative) const { return QDir(m_dir.path()).filePath(relative); }
    // Gives the arguments of the tool's last run, one entry per argument, or an empty list when it
    // has not run. Dropping empty parts removes the piece after the last line feed, and with it an
    // argument that was itself empty.
    QStringList recorded(const QString& tool) const
    {
        QFile f(path(QStringLiteral("bin/") + tool + QStringLiteral(".args")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts) : QStringList();
    }
    // A page picture with the lines in black on white (grey, colour or JPEG by the name).
    QString picture(const QString& name, const QStringList& lines, QSize size = {1400, 0})
    {
        // A height of 0 means that the height follows from the lines: one line gives 120 + 110 =
        // 230 pixels, two give 340. The 230 is checked again in the pdfimages listing of the
        // scanned batch.
        QImage image(size.width(), size.height() > 0 ? size.height() : 120 + 110 * int(lines.size()), QImage::Format_RGB32);
        // The word "boja" in the name selects a tinted paper. Other pictures have black ink on
        // white, and the batch test relies on that to find its first page stored as grey in the
        // PDF.
        image.fill(name.contains(u"boja") ? QColor(255, 240, 200) : QColor(Qt::white));
        QPainter painter(&image);
        QFont font(QStringLiteral("DejaVu Sans"));
        // The size is set in pixels, not points, so the text does not depend on the screen's
        // resolution. At 56 pixels a line fits the 110-pixel step between baselines, the first of
        // which is at 120.
        font.setPixelSize(56);
        painter.setFont(font);
        painter.setPen(Qt::black);
        for (int i = 0; i < lines.size(); ++i)
            painter.drawText(60, 120 + 110 * i, lines[i]);
        // Painting ends before the save below, so that the file gets the finished drawing.
        painter.end();
        const QString file = path(QStringLiteral("slike/") + name);
        // QImage::save picks the format from the file's suffix, so the name decides between PNG,
        // JPEG and BMP. EXPECT is used because a function that returns a value cannot contain the
        // ASSERT macros.
        EXPECT_TRUE(image.save(file));
        return file;
    }
    // Builds the page on the test's own folder and shows it. Files that a test puts into "skener"
    // before this call are listed when the page opens. An assignment over an existing page would
    // construct the new one before the old one is destroyed.
    AlatiScanPage* open(const QString& userId, const QString& token)
    {
        m_page = std::make_unique<AlatiScanPage>(s_server->url(), token, userId, path(QStringLiteral("skener")));
        // The counter lets finished() tell a new message from an old one with the same text. The
        // page is the connection's context object, so the connection ends together with the page.
        QObject::connect(m_page.get(), &AlatiScanPage::messageShown, m_page.get(), [this] { ++m_messages; });
        m_page->resize(900, 860);
        m_page->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_page.get()));
        return m_page.get();
    }
    template<typename T>
    T* find(const char* name) const
    {
        // Returns null when the page has no such child, and some tests use that as the check
        // itself: an external user's page must not even contain the recognition controls.
        return m_page->findChild<T*>(QString::fromLatin1(name));
    }
    // Enter on the button, as the user presses it; then the message the action ends with.
    QString press(const char* button)
    {
        auto* b = find<QPushButton>(button);
        b->setFocus();
        // The counter is cleared before the key is sent, because the key handler runs inside
        // keyClick and may already show its message there. Clearing it afterwards could lose that
        // message and leave finished() waiting until its limit.
        m_messages = 0;
        QTest::keyClick(b, Qt::Key_Return);
        return finished();
    }
    // The next message of the page, once it is no longer busy. Recognition by the tesseract
    // program takes a few seconds alone and several times that on a machine running every test.
    QString finished()
    {
        // Both conditions are needed: a message may be shown while the page is still working, and
        // a page that is not busy may not have started yet. Waiting this way keeps the event loop
        // running, so the page's work can go on.
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_messages > 0 && !m_page->busy(); }, 60000));
        // Cleared again so that the next finished() waits for a new message even without press(),
        // as happens after chooseFiles() or a rename.
        m_messages = 0;
        return m_page->lastMessage();
    }
    // Enter on the focused action of a shown dialog.
    void keyToFocused(Qt::Key key, const QString& dialog)
    {
        // Without the focus in the dialog the key would go to another widget or to a null pointer,
        // so the helper stops here when the wait fails.
        ASSERT_NO_FATAL_FAILURE(focusIn(dialog));
        QTest::keyClick(QApplication::focusWidget(), key);
    }
    // Waits for a shown dialog's button to have the focus.
    void focusIn(const QString& dialog)
    {
        // A dialog can be visible before it has the focus, and a key sent in between would reach
        // the page. The wait therefore asks for the dialog, for a focused button, and for that
        // button being inside the dialog.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                QWidget* shown = visibleNamed(dialog);
                return shown && qobject_cast<QAbstractButton*>(QApplication::focusWidget()) && shown->isAncestorOf(QApplication::focusWidget());
            },
            5000))
            << dialog.toStdString();
    }
    // "Fajl", "Fajlovi", then the names typed into the file dialog and Enter.
    // Enter on "Fajl": the dialog "Dodaj stranice u dokument" with the focus in it.
    void addPages()
    {
        // The file dialog of an earlier choice had the activation; the page takes it back.
        m_page->activateWindow();
        // Keyboard focus belongs to the active window, so the button below can get it only once
        // the page's window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_page.get()));
        find<QPushButton>("skenerFajl")->setFocus();
        QTest::keyClick(find<QPushButton>("skenerFajl"), Qt::Key_Return);
        ASSERT_NO_FATAL_FAILURE(focusIn(QStringLiteral("skenerDodajStranice")));
    }
    // Goes the whole way from the page's button to the accepted file dialog. An empty list means
    // that the user cancels with Escape. The outcome is not awaited here, so the caller follows up
    // with finished().
    void chooseFiles(const QStringList& names)
    {
        ASSERT_NO_FATAL_FAILURE(addPages());
        // This also checks that "Fajlovi" is the answer holding the focus when the question opens.
        // The label is read through the property system because the focus widget is known only as
        // a QWidget.
        ASSERT_EQ(QApplication::focusWidget()->property("text").toString(), QStringLiteral("Fajlovi"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QFileDialog* files = nullptr;
        // The pointer is assigned inside the condition, so it is set once the wait succeeds. The
        // visibility test keeps a dialog that exists but is not shown from ending the wait.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (files = m_page->findChild<QFileDialog*>(QStringLiteral("skenerIzborSlika"))) && files->isVisible(); }, 5000));
        // With the directory set, the bare names typed below refer to the test's pictures.
        files->setDirectory(path(QStringLiteral("slike")));
        // "fileNameEdit" is the name field inside Qt's own file dialog. A native dialog of the
        // platform has no such child, so this step depends on the page showing Qt's widget dialog.
        auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        name->setFocus();
        if (names.isEmpty()) {
            QTest::keyClick(name, Qt::Key_Escape);
            return;
        }
        // Qt's dialog takes several files as quoted names with blanks between them, so a.png and
        // b.jpg are typed as "a.png" "b.jpg".
        QStringList quoted;
        for (const QString& n : names)
            quoted << u'"' + n + u'"';
        QTest::keyClicks(name, quoted.join(u' '));
        QTest::keyClick(name, Qt::Key_Return);
    }
    // GoogleTest builds a new fixture object per test, so the folder is new each time and is
    // deleted with the fixture. It is declared before m_page, and members are destroyed in reverse
    // order, so the folder outlives the page.
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
    std::unique_ptr<AlatiScanPage> m_page;
    int m_messages = 0;
    // Static because SetUpTestSuite runs once without a fixture object and the tests share the
    // session token it obtains.
    static inline QString s_internal;
};

} // namespace

// A plain TEST without the fixture: these functions need neither the server nor a page.
TEST(ScanRules, StampsPathsAndDocText)
{
    // Month, day, minute and second have one digit each, so a missing leading zero would show in
    // the expected texts below.
    const QDateTime t(QDate(2025, 2, 3), QTime(14, 7, 5));
    EXPECT_EQ(alatiScanStamp(t), QStringLiteral("2025-02-03_140705"));
    EXPECT_EQ(alatiScanDateTime(t), QStringLiteral("03.02.2025 14:07"));
    // The accepted names cover mixed case and surrounding blanks. Among the refused ones, "png"
    // has the right letters but no dot before them.
    for (const char* yes : {"a.jpg", " B.JPEG ", "c.png", "d.Bmp", "e.webp"})
        EXPECT_TRUE(alatiIsSupportedImagePath(QString::fromLatin1(yes))) << yes;
    for (const char* no : {"a.gif", "a.pdf", "png", ""})
        EXPECT_FALSE(alatiIsSupportedImagePath(QString::fromLatin1(no))) << no;

    // The rows pin the order of the steps. "&amp;lt;" must end as "&lt;", because decoding in
    // several passes could turn it into "<". The script row has many breaks between x and y, and
    // they shrink to a single empty line. The last row has tags without text and gives an empty
    // string.
    const struct
    {
        const char* html;
        const char* text;
    } cases[] = {
        {"<html><head><style>body{x}</STYLE></head><body><div class=\"page\">\n<pre>Prva\nstrana</pre>\n</div>\n</body></html>", "Prva\nstrana"},
        {"a<br>b<BR />c</p>d</H2>e", "a\nb\nc\nd\ne"},
        {"&amp;lt; &lt;x&gt; &quot;n&quot; &#39;a&#39;", "&lt; <x> \"n\" 'a'"},
        {"<script>alert(1)</script>x</div>\n \n</div>\n\n</div>y", "x\n\ny"},
        {"<p></p><b></b>", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(alatiHtmlDocToPlainText(QString::fromUtf8(c.html)), QString::fromUtf8(c.text)) << c.html;
    // A .doc is printed as a text PDF: its name as the title, then its text.
    QTemporaryDir dir;
    QFile pdf(QDir(dir.path()).filePath(QStringLiteral("t.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.write(alatiPrintableTextPdf(QStringLiteral("Račun broj 7\nЋирилица и latinica"), QStringLiteral("OCR_2025.doc")));
    // Closed before pdftotext opens the file, so that no bytes are left in the buffer.
    pdf.close();
    // The "-" sends the text to stdout. Reading it back shows that the PDF holds real characters,
    // Cyrillic included, and not merely their shapes.
    const QString text = run(QStringLiteral("pdftotext"), {pdf.fileName(), QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("OCR_2025.doc"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Račun broj 7"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Ћирилица и latinica"))) << text.toStdString();
}

TEST_F(ScanPage, AScannedBatchBecomesOneImagePdfAndEachScanANewFile)
{
    AlatiScanPage* page = open(QStringLiteral("12345"), s_token);
    EXPECT_FALSE(page->internalUser());
    EXPECT_FALSE(find<QCheckBox>("skenerOcr"));
    EXPECT_FALSE(find<QRadioButton>("skenerDoc"));
    EXPECT_TRUE(find<QLabel>("skenerPrazno")->isVisible());
    EXPECT_EQ(find<QLabel>("skenerPrazno")->text(), QStringLiteral("Nema sačuvanih dokumenata."));

    // A grey page, a coloured page and a JPEG photo, as the scanner gives them.
    const QString grey = picture(QStringLiteral("siva.png"), {QStringLiteral("Strana 1")});
    const QString colour = picture(QStringLiteral("boja.png"), {QStringLiteral("Strana 2")}, {800, 1200});
    const QString photo = picture(QStringLiteral("foto.jpg"), {QStringLiteral("Strana 3")}, {1600, 900});
    // The script walks over this list unquoted, so the shell splits it at blanks and a picture's
    // path must not contain any. Three pictures with a count of 100 give three files, numbered
    // from 1 by the pattern in --batch.
    qputenv("FAKE_SCAN_PICTURES", (grey + u' ' + colour + u' ' + photo).toUtf8());
    EXPECT_EQ(press("skenerSkeniraj"), QStringLiteral("PDF je sačuvan."));
    EXPECT_TRUE(recorded(QStringLiteral("scanimage")).contains(QStringLiteral("--batch-count=100")));
    EXPECT_TRUE(recorded(QStringLiteral("scanimage")).contains(QStringLiteral("--format=png")));
    ASSERT_EQ(page->documents().size(), 1);
    // A copy, because documents() returns its list by value and the later scans change it. The
    // path is needed again at the end to see that this file survived.
    const AlatiScanPage::SavedDocument first = page->documents().first();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^SCAN_\\d{4}-\\d\\d-\\d\\d_\\d{6}\\.pdf$")).match(first.name).hasMatch()) << first.name.toStdString();
    EXPECT_EQ(page->statusText(), QStringLiteral("Sačuvan PDF: ") + first.path);
    EXPECT_EQ(find<QLabel>("skenerPoruka")->text(), QStringLiteral("PDF je sačuvan."));
    // The pictures of the scan were in a private folder that is gone.
    const QString batch = recorded(QStringLiteral("scanimage")).filter(QStringLiteral("--batch=")).value(0).mid(8);
    // mid(8) removes the eight characters of "--batch=" and leaves the file pattern, whose folder
    // is the one checked. The equals sign in the filter keeps --batch-count from matching.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(batch).absolutePath()));

    const QString info = run(QStringLiteral("pdfinfo"), {first.path});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\b")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("595.28 x 841.89 pts (A4)"))) << info.toStdString();
    // Starts at -1, so a zero below must have come from the program's exit code.
    int code = -1;
    const QString check = run(QStringLiteral("qpdf"), {QStringLiteral("--check"), first.path}, &code);
    EXPECT_EQ(code, 0) << check.toStdString();
    // The photo travels as the JPEG it was; the grey page stays grey.
    const QString images = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), first.path});
    // The listing shows width, height, colour, components, bits and encoding. The photo has to
    // appear as jpeg in its original size, and the first page as a one-component picture of 1400
    // by 230.
    EXPECT_TRUE(images.contains(QRegularExpression(QStringLiteral("1600\\s+900\\s+rgb\\s+3\\s+8\\s+jpeg")))) << images.toStdString();
    EXPECT_TRUE(images.contains(QRegularExpression(QStringLiteral("1400\\s+230\\s+gray\\s+1\\s+8\\s+image")))) << images.toStdString();
    QFile photoFile(photo);
    ASSERT_TRUE(photoFile.open(QIODevice::ReadOnly));
    QFile pdfFile(first.path);
    ASSERT_TRUE(pdfFile.open(QIODevice::ReadOnly));
    // Searches for the photo's complete bytes inside the PDF. This is stricter than the listing
    // above, because a picture compressed again as JPEG would pass there and fail here.
    EXPECT_TRUE(pdfFile.readAll().contains(photoFile.readAll()));

    // Two more scans at once: each its own file, none replaces another of the same second.
    qputenv("FAKE_SCAN_PICTURES", grey.toUtf8());
    // Two scans in quick succession can fall into the same second, and the stamp in the name goes
    // no finer than that. The set below then proves that the three names differ.
    EXPECT_EQ(press("skenerSkeniraj"), QStringLiteral("PDF je sačuvan."));
    EXPECT_EQ(press("skenerSkeniraj"), QStringLiteral("PDF je sačuvan."));
    ASSERT_EQ(page->documents().size(), 3);
    QSet<QString> names;
    for (const auto& d : page->documents())
        names.insert(d.name);
    EXPECT_EQ(names.size(), 3);
    EXPECT_TRUE(QFileInfo::exists(first.path));
    EXPECT_EQ(find<QListWidget>("skenerDokumenti")->count(), 3);
    auto* meta = find<QListWidget>("skenerDokumenti")->itemWidget(find<QListWidget>("skenerDokumenti")->item(0))->findChild<QLabel*>(QStringLiteral("skenerOpis"));
    EXPECT_TRUE(meta->text().startsWith(QStringLiteral("PDF  |  "))) << meta->text().toStdString();

    // Delivers the pending layout requests first, so that the picture and the measurements below
    // see the final sizes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    test::saveScreenshot(page, QStringLiteral("tools_pdf_skener"));
    // The names in semi-bold 16 and the status in small 12 where the page's text is 14; a thin
    // line, as painted, between one row and the next.
    auto* list = find<QListWidget>("skenerDokumenti");
    // Sizes are compared as proportions of the page's font, because its absolute size depends on
    // the platform. With a base of 10.5 points, the name has to be 12 and the status 9.
    const double base = page->font().pointSizeF();
    auto* firstName = list->itemWidget(list->item(0))->findChild<QLabel*>(QStringLiteral("skenerNaziv"));
    EXPECT_NEAR(firstName->font().pointSizeF(), base * 16 / 14, 0.01);
    EXPECT_EQ(firstName->font().weight(), QFont::DemiBold);
    auto* statusLine = find<QLabel>("skenerStatus");
    EXPECT_NEAR(statusLine->font().pointSizeF(), base * 12 / 14, 0.01);
    // The current row is moved to the last one, so that the first row, whose foot is measured
    // below, is not painted on the selection colour.
    list->setCurrentRow(2);
    QCoreApplication::processEvents();
    QWidget* top = list->itemWidget(list->item(0));
    const QImage rows = list->viewport()->grab().toImage();
    // The foot is the bottom pixel row of the first row's widget, and the comparison point lies
    // three pixels higher in the same column. Both are multiplied by the pixel ratio because the
    // grabbed image is in device pixels. The line must be darker by more than 10 grey levels out
    // of 255.
    const QPoint foot(top->width() / 3, top->geometry().bottom());
    const QPoint inside(top->width() / 3, top->geometry().bottom() - 3);
    EXPECT_LT(qGray(rows.pixel(foot * rows.devicePixelRatio())), qGray(rows.pixel(inside * rows.devicePixelRatio())) - 10);

    // A scanner that is missing or gives nothing: its message, no file.
    qputenv("FAKE_SCAN_FAIL", "1");
    EXPECT_EQ(press("skenerSkeniraj"), QStringLiteral("Greška: scanimage: no SANE devices found"));
    qunsetenv("FAKE_SCAN_FAIL");
    // With no pictures the script's loop does nothing and the run ends without an error. This is
    // the case of a scanner that succeeds but delivers no page, and it has its own message.
    qputenv("FAKE_SCAN_PICTURES", "");
    EXPECT_EQ(press("skenerSkeniraj"), QStringLiteral("Greška: Skener nije vratio PDF fajl."));
    EXPECT_EQ(page->documents().size(), 3);
    // After both failures the button has its normal label and can be pressed again, so a failed
    // scan does not leave the page locked.
    EXPECT_EQ(find<QPushButton>("skenerSkeniraj")->text(), QStringLiteral("Skeniraj"));
    EXPECT_TRUE(find<QPushButton>("skenerSkeniraj")->isEnabled());
}

TEST_F(ScanPage, ChosenPicturesBecomeAPdfOfTheirPages)
{
    AlatiScanPage* page = open(QStringLiteral("10"), s_token);
    picture(QStringLiteral("a.png"), {QStringLiteral("A")});
    picture(QStringLiteral("b.jpg"), {QStringLiteral("B")});
    picture(QStringLiteral("c.bmp"), {QStringLiteral("C")});

    // The question as the user meets it: its text whole, its three answers, "Fajlovi" taken by Enter.
    ASSERT_NO_FATAL_FAILURE(addPages());
    QWidget* question = visibleNamed(QStringLiteral("skenerDodajStranice"));
    ASSERT_TRUE(question);
    test::saveScreenshot(question->window(), QStringLiteral("tools_pdf_skener_dodaj_stranice"));
    QStringList answers;
    for (QPushButton* b : question->findChildren<QPushButton*>())
        if (b->isVisible())
            answers << b->text();
    EXPECT_EQ(answers, (QStringList{QStringLiteral("Odustani"), QStringLiteral("Clipboard"), QStringLiteral("Fajlovi")}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // Waits until the question is gone, because the next addPages() looks for a dialog of the same
    // name and could otherwise find this one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !visibleNamed(QStringLiteral("skenerDodajStranice")); }, 5000));

    chooseFiles({});
    EXPECT_EQ(finished(), QStringLiteral("Nije izabran nijedan fajl slike."));
    EXPECT_TRUE(page->documents().isEmpty());

    chooseFiles({QStringLiteral("a.png"), QStringLiteral("b.jpg"), QStringLiteral("c.bmp")});
    EXPECT_EQ(finished(), QStringLiteral("PDF je sačuvan. Broj strana: 3."));
    ASSERT_EQ(page->documents().size(), 1);
    EXPECT_TRUE(page->documents().first().name.startsWith(QStringLiteral("SCAN_")));
    EXPECT_TRUE(run(QStringLiteral("pdfinfo"), {page->documents().first().path}).contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\b"))));

    // A picture gone since it was chosen is left out; all gone is a failure; none at all too.
    const AlatiImagePdf two = alatiImagePdf({path(QStringLiteral("slike/a.png")), path(QStringLiteral("slike/gone.png")), path(QStringLiteral("slike/b.jpg"))});
    EXPECT_EQ(two.pages, 2);
    // Returns the message of the AppError, or an empty string when nothing is thrown, so a missing
    // exception shows up as a failed comparison.
    const auto failure = [](const QStringList& paths) {
        try {
            alatiImagePdf(paths);
        } catch (const AppError& e) {
            return e.message();
        }
        return QString();
    };
    EXPECT_EQ(failure({path(QStringLiteral("slike/gone.png"))}), QStringLiteral("Nijedna izabrana slika nije pronađena."));
    // At most a hundred pages in one PDF.
    QImage dot(8, 8, QImage::Format_RGB32);
    // 120 files go over the limit of 100. The pictures are only 8 by 8 pixels, which keeps writing
    // and embedding them quick.
    dot.fill(Qt::gray);
    QStringList many;
    for (int i = 0; i < 120; ++i) {
        many << path(QStringLiteral("slike/m%1.png").arg(i));
        ASSERT_TRUE(dot.save(many.last()));
    }
    EXPECT_EQ(alatiImagePdf(many).pages, 100);
    // This file does not exist either, yet the message is the one about supported paths, so the
    // extension is judged before the file is looked for.
    EXPECT_EQ(failure({path(QStringLiteral("slike/a.gif"))}), QStringLiteral("Nema slika za PDF."));
    QFile broken(path(QStringLiteral("slike/broken.png")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The name has a supported extension but the content cannot be decoded. Unlike a missing file,
    // such a picture is not skipped: the whole PDF fails and the message names the file.
    broken.write("not a picture");
    broken.close();
    EXPECT_EQ(failure({broken.fileName()}), QStringLiteral("Slika nije mogla da se pročita: ") + broken.fileName());

    // The clipboard's copied picture files, in their order; text alone is no picture.
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(path(QStringLiteral("slike/b.jpg"))), QUrl::fromLocalFile(path(QStringLiteral("slike/gone.png"))),
                   QUrl::fromLocalFile(path(QStringLiteral("slike/a.png")))});
    // The clipboard takes ownership of the mime object, so the test does not delete it.
    QApplication::clipboard()->setMimeData(mime);
    ASSERT_NO_FATAL_FAILURE(addPages());
    // The focus starts on "Fajlovi", the last of the three answers, and Left moves it to its
    // neighbour "Clipboard".
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    ASSERT_EQ(QApplication::focusWidget()->property("text").toString(), QStringLiteral("Clipboard"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Three addresses were copied, but gone.png does not exist, so two pages remain.
    EXPECT_EQ(finished(), QStringLiteral("PDF je sačuvan. Broj strana: 2."));
    EXPECT_EQ(page->documents().size(), 2);
    // A picture on the clipboard is one page.
    QImage copied(600, 400, QImage::Format_RGB32);
    copied.fill(Qt::darkCyan);
    // Replaces the copied files with bare picture data, so the page has to take the image itself
    // and not a path.
    QApplication::clipboard()->setImage(copied);
    ASSERT_NO_FATAL_FAILURE(addPages());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(finished(), QStringLiteral("PDF je sačuvan. Broj strana: 1."));
    EXPECT_EQ(page->documents().size(), 3);
    QApplication::clipboard()->setText(QStringLiteral("samo tekst"));
    ASSERT_NO_FATAL_FAILURE(addPages());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(finished(), QStringLiteral("Clipboard ne sadrži sliku niti listu fajlova slika."));
    EXPECT_EQ(page->documents().size(), 3);
}

// A long document name in a narrow page: at most three lines, cut with an ellipsis, and every
// button of the row stays whole inside the list.
TEST_F(ScanPage, ALongNameIsCutAndTheRowKeepsItsButtons)
{
    const QString longName = QStringLiteral("Ugovor o poslovnoj saradnji sa dobavljacem repromaterijala za proizvodnju i "
                                            "prateci aneksi sa cenovnikom usluga prevoza i skladistenja za narednu poslovnu godinu.pdf");
    // The file is created before the page opens, so it is in the list from the start.
    QFile f(path(QStringLiteral("skener/") + longName));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("%PDF-1.4\n");
    f.close();
    AlatiScanPage* page = open(QStringLiteral("abc"), s_token);
    page->resize(480, 700);
    auto* list = find<QListWidget>("skenerDokumenti");
    // Besides the row, this waits until the list's viewport is narrower than 470 pixels, which
    // shows that the resize to 480 has reached the list. Measuring earlier would use the old
    // width.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible() && list->count() == 1 && list->viewport()->width() < 470; }, 5000));
    auto* name = qobject_cast<ZuvElidedLabel*>(page->findChild<QLabel*>(QStringLiteral("skenerNaziv")));
    ASSERT_TRUE(name);
    ASSERT_TRUE(QTest::qWaitFor([&] { return name->isCut(); }, 5000));
    // Two line feeds separate three lines. shownText() is what is painted, with the cut and the
    // ellipsis, while text() below still gives the whole name.
    EXPECT_EQ(name->shownText().count(u'\n'), 2); // three lines
    EXPECT_TRUE(name->shownText().endsWith(QStringLiteral("…")));
    EXPECT_EQ(name->text(), longName);
    QWidget* row = name->parentWidget();
    for (QToolButton* b : row->findChildren<QToolButton*>()) {
        // The button's rectangle is converted to the viewport's coordinates, so contains() is true
        // only when the whole button lies in the visible part of the list.
        const QRect inList(b->mapTo(list->viewport(), QPoint(0, 0)), b->size());
        EXPECT_TRUE(list->viewport()->rect().contains(inList)) << b->objectName().toStdString();
    }
    const QRect nameInList(name->mapTo(list->viewport(), QPoint(0, 0)), name->size());
    EXPECT_TRUE(list->viewport()->rect().contains(nameInList));
    // The list item must be at least as high as the label, or the lower lines of the name would be
    // clipped by the row.
    EXPECT_GE(list->visualItemRect(list->item(0)).height(), name->height());
    test::saveScreenshot(page, QStringLiteral("tools_pdf_skener_dug_naziv"));
}

// The current row, moved by the arrows, stands in white on the selection colour: its name and its
// second line leave no dark or grey ink there, and the row it left is drawn as before.
TEST_F(ScanPage, TheCurrentRowIsDrawnInWhiteOnTheSelectionColour)
{
    for (const char* name : {"Prvi.pdf", "Drugi.pdf"}) {
        QFile f(path(QStringLiteral("skener/") + QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4\n");
    }
    AlatiScanPage* page = open(QStringLiteral("abc"), s_token);
    auto* list = find<QListWidget>("skenerDokumenti");
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible() && list->count() == 2; }, 5000));
    list->setFocus();
    ASSERT_EQ(list->currentRow(), 0);
    // The key goes through the list's own handling, so the test covers the repainting of both the
    // row that is left and the row that is entered.
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(list->currentRow(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    test::saveScreenshot(page, QStringLiteral("tools_pdf_skener_current_row"));
    const QImage image = list->viewport()->grab().toImage();
    // Gives a label's rectangle in the grabbed image: first its place in the viewport, then scaled
    // by the pixel ratio, so the colours are searched for only inside that label.
    const auto area = [&](int row, const char* label) {
        QWidget* shown = list->itemWidget(list->item(row))->findChild<QLabel*>(QString::fromLatin1(label));
        const QRect r(shown->mapTo(list->viewport(), QPoint(0, 0)), shown->size());
        return QRect(r.topLeft() * image.devicePixelRatio(), r.size() * image.devicePixelRatio());
    };
    const QColor grey(0x66, 0x66, 0x66);
    // Row 1 is current: the grey of its second line must be gone and a light tint present, and its
    // name must be white with no black. Row 0, which was current before, must show grey and black
    // again.
    EXPECT_FALSE(test::paintedSomewhere(image, area(1, "skenerOpis"), grey));
    EXPECT_TRUE(test::paintedSomewhere(image, area(1, "skenerOpis"), QColor(0xC1, 0xDC, 0xEE)));
    EXPECT_FALSE(test::paintedSomewhere(image, area(1, "skenerNaziv"), Qt::black));
    EXPECT_TRUE(test::paintedSomewhere(image, area(1, "skenerNaziv"), Qt::white));
    EXPECT_TRUE(test::paintedSomewhere(image, area(0, "skenerOpis"), grey));
    EXPECT_TRUE(test::paintedSomewhere(image, area(0, "skenerNaziv"), Qt::black));
}

TEST_F(ScanPage, SavedDocumentsAreRenamedDeletedAndMailedByKeys)
{
    for (const char* name : {"Racun.PDF", "beleska.doc", "slika.png", ".pdf"}) {
        QFile f(path(QStringLiteral("skener/") + QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file is closed by its destructor at the end of the round, so its content is written
        // before the page opens.
        f.write("%PDF-1.4\n");
    }
    AlatiScanPage* page = open(QStringLiteral("abc"), s_token);
    // An external user sees the PDFs only, the capital extension too.
    QStringList names;
    for (const auto& d : page->documents())
        names << d.name + u'/' + d.ext;
    // Sorted because files made moments apart have no dependable order by time. The dot comes
    // before the letter R, so ".pdf" is first.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral(".pdf/PDF"), QStringLiteral("Racun.PDF/PDF")}));

    auto* list = find<QListWidget>("skenerDokumenti");
    // Finds the row by the file name in the item's stored path, since positions change after a
    // rename. The focus is set on the list so that F2 and Delete arrive there.
    const auto selectNamed = [&](const QString& name) {
        for (int i = 0; i < list->count(); ++i)
            if (QFileInfo(list->item(i)->data(Qt::UserRole).toString()).fileName() == name)
                list->setCurrentRow(i);
        list->setFocus();
    };
    // F2 renames: the extension is kept in lower case, refused names leave the file.
    QString prefilled;
    // Performs one rename by keys and returns the message that ends it. The text offered by the
    // dialog is kept in `prefilled` before it is cleared, and a dialog that does not appear gives
    // an empty string instead of a null pointer in use.
    const auto rename = [&](const QString& from, const QString& typed) {
        selectNamed(from);
        QTest::keyClick(list, Qt::Key_F2);
        QLineEdit* input = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (input = qobject_cast<QLineEdit*>(visibleNamed(QStringLiteral("skenerNoviNaziv")))) && input->hasFocus(); }, 5000));
        if (!input)
            return QString();
        prefilled = input->text();
        input->clear();
        QTest::keyClicks(input, typed);
        QTest::keyClick(input, Qt::Key_Return);
        // The input has to be gone before the next rename, which waits for a widget of the same
        // name.
        EXPECT_TRUE(QTest::qWaitFor([] { return !visibleNamed(QStringLiteral("skenerNoviNaziv")); }, 5000));
        return finished();
    };
    // Racun.PDF with the input Racun is Racun.pdf; the same again names the file itself.
    EXPECT_EQ(rename(QStringLiteral("Racun.PDF"), QStringLiteral("Racun")), QStringLiteral("Naziv fajla je promenjen."));
    EXPECT_EQ(prefilled, QStringLiteral("Racun"));
    // "Racun" becomes Racun.pdf, which is the file being renamed. It exists, so the answer is the
    // one for a taken name, and the file stays as it was.
    EXPECT_EQ(rename(QStringLiteral("Racun.pdf"), QStringLiteral("Racun")), QStringLiteral("Fajl sa tim nazivom već postoji."));
    EXPECT_EQ(rename(QStringLiteral("Racun.pdf"), QStringLiteral("  ")), QStringLiteral("Naziv fajla ne sme biti prazan."));
    // The slash would make a path out of the name. The message lists the characters that are
    // refused.
    EXPECT_EQ(rename(QStringLiteral("Racun.pdf"), QStringLiteral("a/b")), QStringLiteral("Naziv fajla ne sme sadržati znakove: \\ / : * ? \" < > |"));
    EXPECT_EQ(rename(QStringLiteral("Racun.pdf"), QStringLiteral("Faktura")), QStringLiteral("Naziv fajla je promenjen."));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("skener/Faktura.pdf"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("skener/Racun.pdf"))));
    // A name that is only ".pdf" has no extension: renamed, it leaves the list.
    EXPECT_EQ(rename(QStringLiteral(".pdf"), QStringLiteral("bez")), QStringLiteral("Naziv fajla je promenjen."));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("skener/bez"))));
    // Only Faktura.pdf is left, and the steps below rely on this when they take row 0.
    ASSERT_EQ(page->documents().size(), 1);

    // "Email": the mail program gets the subject, the message says what happened.
    auto* row = list->itemWidget(list->item(0));
    row->findChild<QToolButton*>(QStringLiteral("skenerEmail"))->click();
    // Waits for the wording itself rather than through finished(), so another message shown on the
    // way does not end the wait too early.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_page->lastMessage().startsWith(QStringLiteral("Otvoren")); }, 10000)) << m_page->lastMessage().toStdString();
    EXPECT_EQ(m_page->lastMessage(), QStringLiteral("Otvoren je default email klijent. Ako je uključeno podešavanje, otvoren je i folder sa PDF dokumentom."));
    // The record is written by a separate process that may still be running when the message
    // appears, so it is polled. The list's contains() asks for a complete argument equal to this
    // subject.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorded(QStringLiteral("xdg-email")).contains(QStringLiteral("PDF dokument")); }, 10000));

    // Delete asks first: "Ne" keeps the file, "Da" removes it.
    selectNamed(QStringLiteral("Faktura.pdf"));
    QTest::keyClick(list, Qt::Key_Delete);
    keyToFocused(Qt::Key_Left, QStringLiteral("skenerBrisanje"));
    // The focus starts on "Da" and Left moves it to "Ne". This check guards the Enter below, which
    // would delete the file if the focus had not moved.
    ASSERT_EQ(QApplication::focusWidget()->property("text").toString(), QStringLiteral("Ne"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([] { return !visibleNamed(QStringLiteral("skenerBrisanje")); }, 5000));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("skener/Faktura.pdf"))));
    selectNamed(QStringLiteral("Faktura.pdf"));
    QTest::keyClick(list, Qt::Key_Delete);
    keyToFocused(Qt::Key_Return, QStringLiteral("skenerBrisanje"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->documents().isEmpty(); }, 5000));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("skener/Faktura.pdf"))));
    EXPECT_TRUE(find<QLabel>("skenerPrazno")->isVisible());
}

TEST_F(ScanPage, AnInternalUsersPicturesAreReadByTheServerIntoADoc)
{
    // The blanks around the user id are deliberate: the page must still recognise the internal
    // user.
    AlatiScanPage* page = open(QStringLiteral(" 00006 "), s_internal);
    ASSERT_TRUE(page->internalUser());
    auto* ocr = find<QCheckBox>("skenerOcr");
    auto* doc = find<QRadioButton>("skenerDoc");
    ASSERT_TRUE(ocr && doc);
    EXPECT_FALSE(doc->isEnabled());
    EXPECT_TRUE(find<QLabel>("skenerDocNapomena")->isVisible());
    // The script choice exists for an internal user but stays hidden until recognition is switched
    // on, so its visibility is tested and not its existence.
    EXPECT_FALSE(find<QWidget>("skenerPismo")->isVisible());

    ocr->setFocus();
    QTest::keyClick(ocr, Qt::Key_Space);
    EXPECT_TRUE(doc->isEnabled());
    EXPECT_TRUE(find<QWidget>("skenerPismo")->isVisible());
    EXPECT_EQ(find<QCheckBox>("skenerKonverzija")->text(), QStringLiteral("Konvertuj u ćirilicu"));
    // Ticked first, so that the check after the change of script can see it being switched off.
    find<QCheckBox>("skenerKonverzija")->click();
    // Choosing the script turns the conversion off.
    find<QRadioButton>("skenerCirilica")->click();
    EXPECT_EQ(find<QCheckBox>("skenerKonverzija")->text(), QStringLiteral("Konvertuj u latinicu"));
    EXPECT_EQ(find<QLabel>("skenerKonverzijaNapomena")->text(), QStringLiteral("Posle OCR-a prebaci ćirilicu u latinicu."));
    EXPECT_FALSE(find<QCheckBox>("skenerKonverzija")->isChecked());
    // Back to Latin, the script of the test picture, and then to the .doc output, so the
    // recognition below runs with these two settings.
    find<QRadioButton>("skenerLatinica")->click();
    doc->click();
    test::saveScreenshot(page, QStringLiteral("tools_pdf_skener_ocr"));

    picture(QStringLiteral("racun.png"), {QStringLiteral("Račun za isporuku robe"), QStringLiteral("Beograd i Novi Sad")});
    chooseFiles({QStringLiteral("racun.png")});
    EXPECT_EQ(finished(), QStringLiteral("OCR DOC je sačuvan.")) << page->statusText().toStdString();
    ASSERT_EQ(page->documents().size(), 1);
    const AlatiScanPage::SavedDocument saved = page->documents().first();
    EXPECT_EQ(saved.ext, QStringLiteral("DOC"));
    EXPECT_TRUE(saved.name.startsWith(QStringLiteral("OCR_")));
    EXPECT_EQ(page->statusText(), QStringLiteral("Sačuvan OCR DOC: ") + saved.path);

    // Enter on the row previews the text; the back arrow returns.
    auto* list = find<QListWidget>("skenerDokumenti");
    list->setCurrentRow(0);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Return);
    QPlainTextEdit* text = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (text = qobject_cast<QPlainTextEdit*>(visibleNamed(QStringLiteral("alatiDocTekst")))); }, 5000));
    // Two words are looked for rather than the whole text, so a letter misread elsewhere does not
    // fail the test.
    EXPECT_TRUE(text->toPlainText().contains(QStringLiteral("isporuku"))) << text->toPlainText().toStdString();
    EXPECT_TRUE(text->toPlainText().contains(QStringLiteral("Beograd"))) << text->toPlainText().toStdString();
    auto* back = qobject_cast<QToolButton*>(visibleNamed(QStringLiteral("alatiDocNazad")));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->arrowType(), Qt::NoArrow); // the program's back icon, not the style's arrow
    EXPECT_FALSE(back->icon().isNull());
    text->setFocus();
    QTest::keyClick(text, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([] { return !visibleNamed(QStringLiteral("alatiDocTekst")); }, 5000));

    // "Skeniraj" with OCR on: at most ten pages from the scanner, read by the server into a text PDF.
    find<QRadioButton>("skenerPdf")->click();
    qputenv("FAKE_SCAN_PICTURES", path(QStringLiteral("slike/racun.png")).toUtf8());
    m_page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_page.get()));
    EXPECT_EQ(press("skenerSkeniraj"), QStringLiteral("OCR PDF je sačuvan.")) << page->statusText().toStdString();
    // With recognition the scanner is asked for at most ten pages, against a hundred for a plain
    // image PDF.
    EXPECT_TRUE(recorded(QStringLiteral("scanimage")).contains(QStringLiteral("--batch-count=10")));
    ASSERT_EQ(page->documents().size(), 2);
    // The newest document comes first: the text PDF stands before the .doc that was saved earlier.
    const QString textPdf = page->documents().first().path;
    EXPECT_TRUE(QFileInfo(textPdf).fileName().startsWith(QStringLiteral("OCR_")));
    EXPECT_TRUE(run(QStringLiteral("pdftotext"), {textPdf, QStringLiteral("-")}).contains(QStringLiteral("isporuku")));

    // Turning OCR off puts PDF back; another user of the folder sees the PDF, not the .doc.
    QTest::keyClick(ocr, Qt::Key_Space);
    EXPECT_TRUE(find<QRadioButton>("skenerPdf")->isChecked());
    EXPECT_FALSE(doc->isEnabled());
    // The internal user's page is destroyed before the next one is built, so the two do not exist
    // at the same time on one folder.
    m_page.reset();
    const QList<AlatiScanPage::SavedDocument> seen = open(QStringLiteral("22"), s_token)->documents();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen.first().path, textPdf);
}

TEST_F(ScanPage, TheToolsWindowOpensTheScannerAndEscapeClosesIt)
{
    QWidget window;
    window.resize(900, 900);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The tools window is not told which folder to use, so HOME points into the temporary folder
    // while it runs. The guard restores the old value on every way out, including a failed
    // assertion.
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", path(QStringLiteral("home")).toUtf8());
    const auto restore = qScopeGuard([&] { qputenv("HOME", home); });
    bool closed = false;
    // A coroutine that gets its values as parameters, which are copied into its frame. Captures
    // would live in the lambda object, and that temporary is gone after this statement while the
    // coroutine is still waiting.
    auto tools = [](QWidget* w, QString url, QString token, bool* done) -> QCoro::Task<> {
        auto showing = showAlatiHomePage(w, url, token, QStringLiteral("12345"));
        co_await showing;
        *done = true;
    }(&window, s_server->url(), s_token, &closed);
    QPushButton* card = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (card = window.findChild<QPushButton*>(QStringLiteral("alatiKarticaSkener"))) && card->isVisible(); }, 5000));
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("alatiKarticaSkenerTekst"))->text(),
              QStringLiteral("<b>PDF skener dokumenata</b><br>Skeniranje i čuvanje PDF dokumenata"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    test::saveScreenshot(&window, QStringLiteral("tools_alati_kartice"));
    card->setFocus();
    QTest::keyClick(card, Qt::Key_Return);
    AlatiScanPage* scanner = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (scanner = window.findChild<AlatiScanPage*>()) && scanner->isVisible(); }, 5000));
    // Escape must be sent to something inside the scanner page, so the test first waits for the
    // focus to get there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() && scanner->isAncestorOf(QApplication::focusWidget()); }, 5000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // The scanner page has to be removed from the window, not just hidden. The tools page itself
    // stays open, which the two checks below confirm through its card and `closed`.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.findChild<AlatiScanPage*>(); }, 5000));
    EXPECT_TRUE(card->isVisible());
    EXPECT_FALSE(closed);
    // The tools window ends before the test does: its coroutine writes `closed` when it ends, and
    // it would otherwise end with the window, after this frame has gone.
    auto* exit = window.findChild<QPushButton*>(QStringLiteral("alatiIzlaz"));
    ASSERT_NE(exit, nullptr);
    exit->setFocus();
    QTest::keyClick(exit, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 5000));
}

TEST_F(ScanPage, ADocumentIsSentToTheFirmsSharedDocuments)
{
    const QString local = path(QStringLiteral("skener/Skenirani ugovor.pdf"));
    // Writes the document to be sent. It is used twice, because the first sending removes the
    // local copy.
    const auto write = [&] {
        QFile f(local);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4\n% ugovor\n");
    };
    write();
    AlatiScanPage* page = open(QStringLiteral("12345"), s_token);
    // Whether a firm offers a container is settled only after the page has asked the server, so
    // the test waits for the answer before it uses the row's button.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->containerAvailable(); }, 15000));
    auto* list = find<QListWidget>("skenerDokumenti");
    // Sends the first document by keys: the row's button, the first firm in the list, then
    // "Pošalji". With keepLocal the box that removes the local copy is unticked first. The
    // assertions leave only the lambda, and the caller waits for the message.
    const auto send = [&](bool keepLocal) {
        m_page->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_page.get()));
        auto* button = list->itemWidget(list->item(0))->findChild<QToolButton*>(QStringLiteral("skenerKontejner"));
        ASSERT_TRUE(button);
        EXPECT_EQ(button->toolTip(), QStringLiteral("Pošalji u Zajednička dokumenta"));
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Return);
        QListWidget* firms = nullptr;
        // This wait is longer than for the other dialogs because the list of firms depends on the
        // server. Enter is sent only once the list has the focus.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (firms = qobject_cast<QListWidget*>(visibleNamed(QStringLiteral("skenerFirme")))) && firms->hasFocus(); }, 15000));
        EXPECT_TRUE(firms->item(0)->text().startsWith(test::ZuvServerProcess::demoFirmId()));
        EXPECT_TRUE(firms->item(0)->text().contains(QStringLiteral("\nStorage: ")));
        QTest::keyClick(firms, Qt::Key_Return);
        ASSERT_NO_FATAL_FAILURE(focusIn(QStringLiteral("skenerSlanje")));
        EXPECT_EQ(QApplication::focusWidget()->property("text").toString(), QStringLiteral("Pošalji"));
        if (keepLocal) {
            auto* box = qobject_cast<QCheckBox*>(visibleNamed(QStringLiteral("skenerUkloniKopiju")));
            // The box is ticked when the dialog opens, so removing the local copy is what happens
            // unless the user decides otherwise.
            ASSERT_TRUE(box && box->isChecked());
            box->setChecked(false);
            focusIn(QStringLiteral("skenerSlanje"));
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    };
    // Sent with the box ticked: the local copy goes.
    send(false);
    EXPECT_EQ(finished(), QStringLiteral("Dokument je poslat i lokalna kopija je obrisana."));
    EXPECT_FALSE(QFileInfo::exists(local));
    EXPECT_TRUE(page->documents().isEmpty());
    QStringList names;
    // Asks the server directly for the firm's documents, so the success does not rest on the
    // page's message alone.
    for (const QJsonObject& entry : server::ApiClient(s_server->url()).containerList(test::ZuvServerProcess::demoFirmId(), s_token).result())
        names << entry.value(QStringLiteral("name")).toString();
    EXPECT_TRUE(names.contains(QStringLiteral("Skenirani ugovor.pdf"))) << names.join(u',').toStdString();

    // The same name again is refused by the server: said, and the local file stays.
    write();
    // The file was written behind the page's back, so the list has to be loaded again before there
    // is a row to send.
    page->loadDocuments();
    send(true);
    EXPECT_TRUE(finished().startsWith(QStringLiteral("Slanje u kontejner nije uspelo: "))) << m_page->lastMessage().toStdString();
    EXPECT_TRUE(m_page->lastMessage().contains(QStringLiteral("već postoji"))) << m_page->lastMessage().toStdString();
    // The local copy must survive a refused sending. The box was unticked for this attempt, so no
    // removal was asked for either.
    EXPECT_TRUE(QFileInfo::exists(local));
    // The server is shared by the suite, so the document is removed from it again. The test waits
    // for the request to finish, so the removal is done before it ends.
    server::ApiClient(s_server->url()).containerDelete(test::ZuvServerProcess::demoFirmId(), QStringLiteral("Skenirani ugovor.pdf"), s_token).waitForFinished();
}
