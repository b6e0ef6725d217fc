/*
 * Runs the help reader, F1 help and the help repository against an in-memory server list and a
 * temporary local folder. A fixture publishes the index and PDFs into the fake assets, a test
 * window is given help hooks, and a key press or a direct open() leads to a reader, an editor, a
 * notice or a hook call. Opening, loading and closing finish on the event loop, so the tests wait
 * with qWaitFor and look the reader up again on each poll. The last tests drive the repository
 * without a window: a fake service records what was posted, and the tasks run to their end on the
 * event loop.
 */
#include "ui/help/zuv_help.h"
#include "ui/help/zuv_help_reader.h"
#include "ui/help/zuv_help_editor.h"

#include "platform/app_error.h"
#include "testing/zuv_test_support.h"
#include "ui/help/document/zuv_aop_rtf.h"
#include "ui/help/document/zuv_help_pdf.h"
#include "ui/desktop/pdf_zoom_viewer.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/desktop/zuv_services_test_support.h"
#include "ui/desktop/desktop_test_support.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace zuv {
namespace {

// The buffer writes straight into the returned array, so the bytes are complete only once the PDF
// has been finished.
QByteArray onePagePdf(const QString& text)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block ends the painter first and then the writer, in reverse order of
        // declaration. The PDF's closing part is written when painting ends, so returning the
        // bytes from inside the block would give a truncated file.
        QPdfWriter writer(&buffer);
        writer.setTitle(text);
        QPainter painter(&writer);
        QFont font = painter.font();
        font.setPointSize(28);
        painter.setFont(font);
        // The rectangle is in device units at QPdfWriter's default 1200 dpi: an offset of 600 is
        // half an inch, and 8000 x 2000 is about 6.7 x 1.7 inches, room for a short title at 28
        // points.
        painter.drawText(QRect(600, 600, 8000, 2000), text);
    }
    return bytes;
}

// The signed help folder of one session: the server's files are the signed list; the local tree
// holds what was downloaded, possibly damaged.
class FolderAssets : public ZuvHelpAssets
{
public:
    QTemporaryDir dir;
    // Serves as both list and content: a path is listed when it is a key here, and its value is
    // the exact content a local copy must have.
    QHash<QString, QByteArray> server;
    // Makes load() throw; the stored files stay as they are.
    bool listBroken = false;
    // One entry for each refreshFiles() call, holding the paths as asked for, including those the
    // server does not have.
    QList<QStringList> refreshed;

    // With alsoLocally false the path is listed but has no local file, so readLocal() throws until
    // refreshFiles() has copied it down.
    void publish(const QString& path, const QByteArray& bytes, bool alsoLocally = true)
    {
        server.insert(path, bytes);
        if (alsoLocally)
            writeLocal(path, bytes);
    }
    void writeLocal(const QString& path, const QByteArray& bytes)
    {
        // The paths carry folders such as DOC/Help/, and QFile::open does not create them; without
        // this step the first write into a new folder would fail.
        QDir().mkpath(QFileInfo(localPath(path)).absolutePath());
        QFile file(localPath(path));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }
    void load() override
    {
        if (listBroken)
            throw AppError(QStringLiteral("Nema potpisanog manifesta."));
    }
    // Three checks in a fixed order, each with its own text: not listed, listed but absent,
    // present but different. The first comes before the disk is touched, so an unlisted topic is
    // reported as such and not as a missing file.
    QByteArray readLocal(const QString& path) override
    {
        if (!server.contains(path))
            throw AppError(QStringLiteral("Tema pomoći nije navedena u sinhronizovanoj listi: ") + path);
        QFile file(localPath(path));
        if (!file.open(QIODevice::ReadOnly))
            throw AppError(QStringLiteral("Lokalni fajl ne postoji: ") + path);
        const QByteArray bytes = file.readAll();
        // Compares the whole content with the server's, so a truncated or altered copy throws
        // instead of being returned.
        if (bytes != server.value(path))
            throw AppError(QStringLiteral("Lokalni fajl je oštećen: ") + path);
        return bytes;
    }
    QString localPath(const QString& path) const override { return dir.path() + QLatin1Char('/') + path; }
    // Nothing is awaited here, so the files are in place as soon as the body has run. Paths the
    // server lacks are skipped without an error; the next readLocal() then throws the same "not
    // listed" text, which is why a failed topic can show that text both for the local read and for
    // the download.
    QCoro::Task<> refreshFiles(QStringList paths) override
    {
        // Recorded before copying, so a request counts even when none of its paths exist on the
        // server.
        refreshed.append(paths);
        for (const QString& path : paths) {
            if (server.contains(path))
                writeLocal(path, server.value(path));
        }
        co_return;
    }
};

// Builds {"topics":[{"id":...,"title":...}]} from the pairs, in the given order. An empty list
// still gives a valid index with an empty "topics" array, as the failure cases need.
QByteArray index(const QList<std::pair<QString, QString>>& topics)
{
    QJsonArray list;
    for (const auto& [id, title] : topics)
        list.append(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("title"), title}});
    return QJsonDocument(QJsonObject{{QStringLiteral("topics"), list}}).toJson();
}

// A window with a field and a topic; given `help`, or no help at all.
struct Window
{
    // Declared before the field and the services: members are initialised in this order, and the
    // services are constructed with this window's address.
    QWidget window;
    QLineEdit* field = nullptr;
    ZuvServices* services = new ZuvServices(&window);

    // std::nullopt leaves the services without any help, which is reported as a missing service. A
    // default ZuvHelpServices{} is different: help is there, but its hooks are empty, which reads
    // as not signed in.
    explicit Window(const ZuvHelpTopic& topic, std::optional<ZuvHelpServices> help, QSize size = {1300, 860})
    {
        if (help)
            ZuvHelp::give(*services, std::move(*help));
        auto* layout = new QVBoxLayout(&window);
        field = new QLineEdit(&window);
        layout->addWidget(field);
        layout->addStretch();
        ZuvHelpScope::set(&window, topic, 5);
        ZuvHelp::installKey(&window);
        window.resize(size);
        window.show();
        // hasFocus() holds only in the active window, so without activation the later checks that
        // the field has the keyboard again could not pass.
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus();
    }

    // Searches the window's whole tree on each call and gives nullptr when no reader is there, so
    // it serves to wait both for opening and for closing. A reader outside this window is not
    // found.
    ZuvHelpReader* reader() const { return window.findChild<ZuvHelpReader*>(); }
    // Changes the hooks between key presses in one window; the next F1 is answered by the new
    // ones.
    void giveHelp(ZuvHelpServices help) { ZuvHelp::give(*services, std::move(help)); }
};

// Texts in row order. Hidden rows would be counted too, so an exact comparison after a search also
// proves that topics which do not match have left the list.
QStringList titles(const QListWidget* list)
{
    QStringList shown;
    for (int i = 0; i < list->count(); ++i)
        shown.append(list->item(i)->text());
    return shown;
}

// Each test gets its own assets and temporary folder, so a file fetched or an index replaced by
// one test does not reach another.
class ZuvHelpReaderTest : public ::testing::Test
{
protected:
    // Shared, because the callbacks handed to the help hooks and repositories keep their own
    // reference to it.
    std::shared_ptr<FolderAssets> assets = std::make_shared<FolderAssets>();

    void SetUp() override
    {
        // "Kalkulator" is left out on purpose of the index's three topics: finding it listed later
        // shows that built-in topics are merged with the index.
        assets->publish(ZuvHelpRepository::kIndex,
                        index({{QStringLiteral("sif.roba.list"), QStringLiteral("Roba i materijal")},
                               {QStringLiteral("tool:calendar"), QStringLiteral("Kalendar")},
                               {QStringLiteral("module:R"), QStringLiteral("Robno")}}));
        assets->publish(QStringLiteral("DOC/Help/help_sifarnik_roba_materijal.pdf"), onePagePdf(QStringLiteral("Roba i materijal")));
        // Listed but never downloaded: read again from the server on first use.
        assets->publish(QStringLiteral("DOC/Help/help_kalendar.pdf"), onePagePdf(QStringLiteral("Kalendar")), false);
    }
    // Signed in, over the test's help files.
    ZuvHelpServices signedIn() const
    {
        // The last hook, the one that opens a separate window, is empty, so F1 shows the reader as
        // a dialog inside the test window, where Window::reader() can find it.
        return {[] { return true; }, [a = assets] { return std::static_pointer_cast<ZuvHelpAssets>(a); }, {}};
    }
};

TEST_F(ZuvHelpReaderTest, F1OpensTheReaderDialogWhoseListSearchAndRefetchWorkByKeys)
{
    // The screen asks by the alias sifarnik.roba.picker with its own title "Izbor robe", while the
    // index lists the same help as sif.roba.list. The heading checked below can therefore only
    // come from the index.
    Window screen({QStringLiteral("sifarnik.roba.picker"), QStringLiteral("Izbor robe")}, signedIn());
    QTest::keyClick(screen.field, Qt::Key_F1);
    ZuvHelpReader* reader = nullptr;
    // The pointer is assigned anew on each poll, as the dialog appears some time after the key
    // press. loading() also ends when reading fails, so its end alone does not prove that a
    // document was read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (reader = screen.reader()) && !reader->loading(); }, 15000));
    // The index's title wins over the screen's, for the alias of the same help.
    EXPECT_EQ(reader->heading(), "Pomoć — Roba i materijal");
    QLabel* title = nullptr;
    // More than one label can carry this object name; the last visible one is taken. With none
    // visible the pointer stays null and the assertion below stops the test.
    for (QLabel* shown : screen.window.findChildren<QLabel*>(QStringLiteral("zuvDialogTitle")))
        title = shown->isVisible() ? shown : title;
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Pomoć — Roba i materijal");
    EXPECT_TRUE(reader->list()->isVisible());
    EXPECT_FALSE(reader->dropDown()->isVisible());
    const QStringList listed = titles(reader->list());
    EXPECT_TRUE(listed.contains("Roba i materijal"));
    EXPECT_TRUE(listed.contains("Kalkulator")) << "the built-ins stay listed";
    EXPECT_EQ(listed.count("Robno"), 1) << "one entry per canonical id";
    QStringList sorted = listed;
    // The expected order compares lower-cased text by code unit, not by the locale's alphabet: "Š"
    // becomes U+0161 and comes after "z". A locale-aware sort in the reader would break this check
    // for such titles.
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
    EXPECT_EQ(listed, sorted);
    // The end of loading only says that the bytes are there. The viewer reads the pages by itself,
    // and pageSizes() is unset until it has.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader->viewer() && reader->viewer()->pageSizes(); }, 15000));
    EXPECT_TRUE(reader->printButton()->isEnabled());
    test::saveScreenshot(screen.window.findChild<ZuvDialogSurface*>(), QStringLiteral("zuv_help_reader_dialog"));

    // Typing searches the titles at once; Enter opens the first one found.
    EXPECT_TRUE(QTest::qWaitFor([&] { return reader->search()->hasFocus(); }, 5000));
    QTest::keyClicks(reader->search(), QStringLiteral("KAL"));
    // "KAL" in capitals finds both titles, so the search ignores case. "Kalendar" stands first
    // because "e" sorts before "k" in the fourth letter, and so it is the one Return opens.
    EXPECT_EQ(titles(reader->list()), (QStringList{"Kalendar", "Kalkulator"}));
    QTest::keyClick(reader->search(), Qt::Key_Return);
    // Checked with no wait in between: selecting a topic must change the title at once, before its
    // document has been read.
    EXPECT_EQ(title->text(), "Pomoć — Kalendar");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reader->loading(); }, 15000));
    EXPECT_TRUE(reader->errorText().isEmpty()) << reader->errorText().toStdString();
    EXPECT_TRUE(reader->hasDocument()) << "the missing local copy came again from the server";
    ASSERT_FALSE(assets->refreshed.isEmpty());
    // The index is fetched again together with the missing PDF, in one call and ahead of it. Other
    // local files are not asked for.
    EXPECT_EQ(assets->refreshed.last(), (QStringList{"DOC/Help/help_index.json", "DOC/Help/help_kalendar.pdf"}));

    // A search that finds nothing empties the list and keeps the document.
    QTest::keyClicks(reader->search(), QStringLiteral("zzz"));
    EXPECT_EQ(reader->list()->count(), 0);
    EXPECT_TRUE(reader->hasDocument());

    // Esc closes the reader; the field has the keyboard again.
    QTest::keyClick(reader->search(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.reader(); }, 15000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen.field->hasFocus(); }, 5000));
}

// On a laptop's 1366 x 768 the index's longest titles stand whole in the 240-wide list: a title
// longer than the column wraps onto a second line instead of being cut.
TEST_F(ZuvHelpReaderTest, TheIndexShowsItsLongestTitlesWhole)
{
    const QStringList longTitles{QStringLiteral("Poslovni partner magacin izbor u robnom dokumentu"),
                                 QStringLiteral("Privilegije pristupa vrstama naloga finansijsko"),
                                 QStringLiteral("Poslovni podaci i izbor artikala za porudžbinu")};
    // Replaces the index from SetUp both on the server and locally. Changing only one side would
    // make the local copy differ, and reading it would fail as damaged.
    assets->publish(ZuvHelpRepository::kIndex,
                    index({{QStringLiteral("sif.roba.list"), QStringLiteral("Roba i materijal")},
                           {QStringLiteral("rob.partner.magacin"), longTitles[0]},
                           {QStringLiteral("fin.privilegije"), longTitles[1]},
                           {QStringLiteral("rob.porudzbina"), longTitles[2]}}));
    Window screen({QStringLiteral("sifarnik.roba.picker"), QStringLiteral("Izbor robe")}, signedIn(), QSize(1366, 768));
    QTest::keyClick(screen.field, Qt::Key_F1);
    ZuvHelpReader* reader = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (reader = screen.reader()) && !reader->loading() && reader->list()->isVisible(); }, 15000));
    QListWidget* list = reader->list();
    // Item rectangles depend on the viewport's width, so measuring waits until the layout has
    // given the list a real one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() >= 3 && list->viewport()->width() > 100; }, 5000));
    for (const QString& title : longTitles) {
        SCOPED_TRACE(title.toStdString());
        const QList<QListWidgetItem*> found = list->findItems(title, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        const QRect shown = list->visualItemRect(found.first());
        ASSERT_TRUE(shown.isValid());
        // QRect::right() is left + width - 1: an entry starting at 0 in a viewport 230 wide may be
        // 230 wide and then ends at 229.
        EXPECT_LE(shown.right(), list->viewport()->width()) << "the entry stays inside the column";
        // What the entry needs at its width, a few pixels of the view's own margin aside.
        const QFontMetrics metrics(list->font());
        // Wraps the title at the entry's width less 8 pixels, for example at 222 for an entry 230
        // wide. The height of 1000 is only spare room, and the result is the height of the lines
        // really needed. A title that needs two lines in an entry one line high fails the next
        // check.
        const QRect needed = metrics.boundingRect(QRect(0, 0, shown.width() - 8, 1000), Qt::TextWordWrap, title);
        EXPECT_LE(needed.height(), shown.height()) << "the title is cut: " << shown.width() << "x" << shown.height();
        // Guards the test itself: with a smaller font or a wider column the titles would fit on
        // one line, and the height check would pass without any wrapping.
        EXPECT_GT(metrics.horizontalAdvance(title), list->viewport()->width()) << "a title that fits on one line tests nothing";
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader->viewer() && reader->viewer()->pageSizes(); }, 15000));
    // Delivers the posted layout and paint requests now, so the screenshot shows the finished
    // window.
    QCoreApplication::sendPostedEvents();
    test::saveScreenshot(&screen.window, QStringLiteral("zuv_help_reader_long_titles_1366"));
}

// A topic as it is stored (RTF carrying the exact document) comes back whole and, drawn as PDF,
// is what the reader shows: headings, a list, a table with its header row, a picture.
TEST_F(ZuvHelpReaderTest, ATopicStoredAsRtfIsDrawnAsPdfAndShownByTheReader)
{
    QImage picture(240, 120, QImage::Format_RGB32);
    picture.fill(QColor(0x15, 0x65, 0xc0));
    QByteArray png;
    QBuffer pngBuffer(&png);
    pngBuffer.open(QIODevice::WriteOnly);
    picture.save(&pngBuffer, "PNG");
    // In the raw strings the backslashes reach the JSON parser unchanged, so \n and \f are JSON
    // escapes there. The table is JSON held inside a JSON string, hence its escaped quotes, and %1
    // takes the picture's base64 text. The \f before "Knjiženje" is the page break behind the two
    // pages expected below.
    const QString delta = QStringLiteral(
        R"([{"insert":"Ulaz robe"},{"insert":"\n","attributes":{"header":2}},)"
        R"({"insert":"Otvorite dokument prijemnice tasterom F4."},{"insert":"\n","attributes":{"list":"ordered"}},)"
        R"({"insert":"Unesite stavke i sačuvajte."},{"insert":"\n","attributes":{"list":"ordered"}},)"
        R"({"insert":{"help-table":"{\"version\":1,\"widths\":[2500.0,6500.0],\"rows\":[[[{\"insert\":\"Taster\\n\",\"attributes\":{\"background\":\"#E0E0E0\"}}],[{\"insert\":\"Radnja\\n\",\"attributes\":{\"background\":\"#E0E0E0\"}}]],[[{\"insert\":\"F4\\n\"}],[{\"insert\":\"Novi dokument\\n\"}]],[[{\"insert\":\"Esc\\n\"}],[{\"insert\":\"Izlaz\\n\"}]]]}"}},)"
        R"({"insert":{"image":"data:image/png;base64,%1"},"attributes":{"style":"{\"width\":40.0,\"align\":\"left\",\"text\":\"right\",\"left\":\"\",\"right\":\"Prozor Robno posle otvaranja.\"}"}},)"
        R"({"insert":"\fKnjiženje","attributes":{"bold":true}},{"insert":"\n"}])")
                              .arg(QString::fromLatin1(png.toBase64()));
    const QString rtf = ZuvAopRtf::encode(zuvParseDocJson(delta.toUtf8()).list());
    ZuvDocMap page;
    page.set(QStringLiteral("title"), QStringLiteral("Robno"));
    // The page is built from the decoded RTF and not from the delta above, so whatever the RTF
    // loses would also be missing from the PDF.
    page.set(QStringLiteral("delta"), ZuvAopRtf::decode(rtf));
    // SetUp lists module:R in the index but publishes no PDF for it. Without this line the reader
    // would end with an error text.
    assets->publish(QStringLiteral("DOC/Help/help_robno.pdf"), ZuvHelpPdf::build(ZuvDocValue(std::move(page))));

    Window screen({QStringLiteral("module:R"), QStringLiteral("Robno")}, signedIn());
    QTest::keyClick(screen.field, Qt::Key_F1);
    ZuvHelpReader* reader = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (reader = screen.reader()) && !reader->loading(); }, 15000));
    EXPECT_EQ(reader->heading(), "Pomoć — Robno");
    EXPECT_TRUE(reader->errorText().isEmpty()) << reader->errorText().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader->viewer() && reader->viewer()->pageSizes(); }, 15000));
    EXPECT_EQ(reader->viewer()->pageSizes()->size(), 2) << "the page break starts a second page";
    // The pages in view are drawn on the viewer's worker before the picture is taken.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader->viewer()->idle() && !reader->viewer()->renderedPages().isEmpty(); }, 30000));
    test::saveScreenshot(screen.window.findChild<ZuvDialogSurface*>(), QStringLiteral("zuv_help_reader_rich_topic"));
    // Sent to whichever widget has the keyboard, so Escape is tried from where the reader itself
    // left the focus.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.reader(); }, 15000));
}

TEST_F(ZuvHelpReaderTest, FailuresShowTheirTextInThePaneAndLeaveTheListUsable)
{
    const struct
    {
        const char* name;
        // May be empty, for the cases that need no damage; calling an empty std::function would
        // throw, hence the check in the loop.
        std::function<void(FolderAssets&)> arrange;
        bool noAssets;
        QString starts;
        QStringList contains;
    } cases[] = {
        {"a topic the signed list lacks, also after the fetch", {}, false, QStringLiteral("Pomoć nije dostupna: "),
         {QStringLiteral(". Lokalno: Tema pomoći nije navedena"), QStringLiteral(". Preuzimanje: Tema pomoći nije navedena")}},
        {"no local DOC", {}, true, QStringLiteral("Lokalni DOC nije dostupan."), {}},
        {"a broken signed list", [](FolderAssets& a) { a.listBroken = true; }, false,
         QStringLiteral("Spisak pomoći nije učitan za DOC/Help/help_index.json. DOC: "), {QStringLiteral(". Uzrok: Nema potpisanog manifesta.")}},
    };
    for (const auto& c : cases) {
        // Assets are made anew for each case, so a list broken in one does not stay broken for the
        // next.
        auto local = std::make_shared<FolderAssets>();
        // An index with no topics loads without error, so the first case fails on the topic's own
        // file and not on the index.
        local->publish(ZuvHelpRepository::kIndex, index({}));
        if (c.arrange)
            c.arrange(*local);
        Window screen({QStringLiteral("eknjizenje.fiscal_sales"), QStringLiteral("RI-ZUZ — fiskalna prodaja")},
                      ZuvHelpServices{[] { return true; },
                                      [local, noAssets = c.noAssets]() -> std::shared_ptr<ZuvHelpAssets> {
                                          // A null pointer here means that there is no local DOC
                                          // at all; the reader must give that its own text,
                                          // different from a folder whose files cannot be read.
                                          return noAssets ? nullptr : local;
                                      },
                                      {}});
        QTest::keyClick(screen.field, Qt::Key_F1);
        ZuvHelpReader* reader = nullptr;
        // Waits for the end of loading, which comes with a failure too; the error text is what
        // tells the two apart.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (reader = screen.reader()) && !reader->loading(); }, 15000)) << c.name;
        EXPECT_TRUE(reader->errorText().startsWith(c.starts)) << c.name << ": " << reader->errorText().toStdString();
        for (const QString& part : c.contains)
            EXPECT_TRUE(reader->errorText().contains(part)) << c.name << ": " << reader->errorText().toStdString();
        EXPECT_FALSE(reader->printButton()->isEnabled()) << c.name;
        EXPECT_TRUE(screen.window.findChild<QLabel*>(QStringLiteral("zuvHelpError"))->isVisible()) << c.name;
        if (QString(c.name).startsWith("a topic")) {
            // A topic missing from the index is still listed; its file is looked for under its own name.
            EXPECT_TRUE(titles(reader->list()).contains("RI-ZUZ — fiskalna prodaja"));
            // The literal pins the file name derived for a topic outside the index:
            // eknjizenje.fiscal_sales has its dot turned into an underscore, and a suffix follows.
            // Changing the rule would make the reader look for a different file.
            EXPECT_TRUE(reader->errorText().contains(QStringLiteral("help_eknjizenje_fiscal_sales_35e5ff42.pdf")));
            QCoreApplication::sendPostedEvents();
            test::saveScreenshot(&screen.window, QStringLiteral("zuv_help_reader_failure"));
        }
        reader->closeButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.reader(); }, 15000)) << c.name;
    }
}

TEST_F(ZuvHelpReaderTest, BeforeSignInHelpSaysSoAndFromTheMainWindowItOpensASeparateWindow)
{
    // All hooks are empty, signedIn included, and that counts as not signed in: F1 gives a notice
    // in the window, opens no reader and leaves the focus in the field.
    Window screen({QStringLiteral("module:R"), QStringLiteral("Robno")}, ZuvHelpServices{});
    QTest::keyClick(screen.field, Qt::Key_F1);
    QLabel* notice = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (notice = screen.window.findChild<QLabel*>(QStringLiteral("zuvHelpNotice"))); }, 5000));
    EXPECT_EQ(notice->text(), "Pomoć je dostupna posle prijave.");
    EXPECT_EQ(screen.reader(), nullptr);
    EXPECT_TRUE(screen.field->hasFocus());

    QList<ZuvHelpTopic> windows;
    // With a hook for separate windows, F1 hands the topic to it and no reader appears in this
    // window. The assets hook can stay empty, as no file is read here.
    screen.giveHelp({[] { return true; }, {}, [&](ZuvHelpTopic topic) -> QCoro::Task<> {
                         windows.append(topic);
                         co_return;
                     }});
    QTest::keyClick(screen.field, Qt::Key_F1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows.size() == 1; }, 5000));
    EXPECT_EQ(windows[0].id(), "module:R");
    EXPECT_EQ(QStringLiteral("Pomoć — ") + windows[0].title(), "Pomoć — Robno");
    EXPECT_EQ(screen.reader(), nullptr);
    EXPECT_EQ(ZuvHelpTopic::registry()[1].rawId, "module:R") << "the opened topic is registered";

    // A window that cannot start says why.
    screen.giveHelp({[] { return true; }, {}, [](ZuvHelpTopic) -> QCoro::Task<> {
                         // The co_return after the throw is never reached, but it makes the lambda
                         // a coroutine: the failure is kept in the task and comes out when that is
                         // awaited, instead of being thrown by the call itself.
                         throw AppError(QStringLiteral("Prozor pomoći nije pokrenut."));
                         co_return;
                     }});
    QTest::keyClick(screen.field, Qt::Key_F1);
    // The notice from before sign-in has the same object name and may still be there, so all
    // labels of that name are compared by text; taking the first one found could wait on the wrong
    // notice.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (QLabel* shown : screen.window.findChildren<QLabel*>(QStringLiteral("zuvHelpNotice")))
                if (shown->text() == u"Prozor pomoći nije pokrenut.")
                    return true;
            return false;
        },
        5000));
}

// F1 in a window that was given no help says so where it was pressed and logs which screen asked;
// opening help there fails as a missing service, and no reader opens.
TEST_F(ZuvHelpReaderTest, F1InAWindowGivenNoHelpSaysTheServiceIsMissing)
{
    Window screen({QStringLiteral("module:R"), QStringLiteral("Robno")}, std::nullopt);
    // Created before the key press, because the test expects exactly one message from that press.
    const test::CriticalLog log;
    QTest::keyClick(screen.field, Qt::Key_F1);
    QLabel* notice = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (notice = screen.window.findChild<QLabel*>(QStringLiteral("zuvHelpNotice"))); }, 5000));
    EXPECT_EQ(notice->text(), ZuvMissingService(QStringLiteral("Pomoć")).message());
    EXPECT_TRUE(notice->isVisible());
    ASSERT_EQ(log.messages().size(), 1);
    EXPECT_TRUE(log.messages().first().contains(QStringLiteral("Pomoć"))) << log.messages().first().toStdString();
    EXPECT_EQ(screen.reader(), nullptr);
    EXPECT_TRUE(screen.field->hasFocus());

    QCoro::Task<> opening = ZuvHelp::open(screen.field, {QStringLiteral("module:R"), QStringLiteral("Robno")});
    // The call to open() above does not throw; the failure travels in the task and surfaces when
    // it is run, so only the running stands inside EXPECT_THROW.
    EXPECT_THROW(test::runTask(std::move(opening)), ZuvMissingService);
    EXPECT_EQ(screen.reader(), nullptr);
}

// In a window of its own the reader is left by Escape as by "Zatvori": from its search field, where
// the keyboard starts, and from its list; a search field's Escape with a modifier stays with it.
TEST_F(ZuvHelpReaderTest, InASeparateWindowEscapeClosesTheReader)
{
    auto repository = std::make_shared<ZuvHelpRepository>([a = assets] { return std::static_pointer_cast<ZuvHelpAssets>(a); });
    for (const bool fromList : {false, true}) {
        ZuvHelpReader reader({QStringLiteral("sif.roba.list"), QStringLiteral("Roba i materijal")}, repository, true);
        int closes = 0;
        // Replaces the closing of a window by a counter: the reader stays open, and one that
        // handled the same key twice would show 2.
        reader.onClose = [&closes] { ++closes; };
        reader.resize(1100, 720);
        reader.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&reader));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !reader.loading(); }, 15000));
        // A list and a line edit have no common pointer type for the conditional, so one side is
        // cast to QWidget*.
        QWidget* from = fromList ? static_cast<QWidget*>(reader.list()) : reader.search();
        from->setFocus();
        // Shift+Escape goes first and must leave the counter at 0; the plain Escape after it must
        // bring it to exactly 1.
        QTest::keyClick(from, Qt::Key_Escape, Qt::ShiftModifier);
        EXPECT_EQ(closes, 0) << fromList;
        QTest::keyClick(from, Qt::Key_Escape);
        EXPECT_EQ(closes, 1) << fromList;
    }
}

// In a window of its own Ctrl+P prints the topic shown, from the list as from the document's view;
// a reader in a dialog leaves the key to the window around it.
TEST_F(ZuvHelpReaderTest, InASeparateWindowCtrlPPrintsTheTopicFromWhereverTheKeyboardIs)
{
    QStringList jobs;
    // An empty answer means printed or cancelled, so the reader has no failure to show. The hook
    // also checks that it receives PDF bytes and notes the job name.
    const ZuvHelpWorkstation printing{.print = [&](QWidget*, const QByteArray& pdf, const QString& job) {
        EXPECT_TRUE(pdf.startsWith("%PDF"));
        jobs.append(job);
        return QString();
    }};
    auto repository = std::make_shared<ZuvHelpRepository>([a = assets] { return std::static_pointer_cast<ZuvHelpAssets>(a); });
    for (const bool separate : {true, false}) {
        jobs.clear();
        ZuvHelpReader reader({QStringLiteral("sif.roba.list"), QStringLiteral("Roba i materijal")}, repository, separate);
        (new ZuvServices(&reader))->provide(printing);
        reader.resize(1100, 720);
        reader.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&reader));
        reader.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&reader));
        ASSERT_TRUE(QTest::qWaitFor([&] { return reader.hasDocument() && !reader.loading() && reader.viewer(); }, 15000));
        for (QWidget* from : {static_cast<QWidget*>(reader.list()), static_cast<QWidget*>(reader.viewer())}) {
            from->setFocus();
            // The key is sent only once the widget really has the focus, so each press starts from
            // the place under test.
            ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == from; }, 5000));
            QTest::keyClick(from, Qt::Key_P, Qt::ControlModifier);
        }
        if (separate)
            EXPECT_EQ(jobs, QStringList({reader.selected().pdfFile(), reader.selected().pdfFile()}));
        else
            EXPECT_TRUE(jobs.isEmpty());
    }
}

// A help window asked for a topic by its id alone: its title and heading take the title the help's
// list gives, or say "Pomoć" alone for a topic the list does not know; never "Pomoć — " bare.
TEST_F(ZuvHelpReaderTest, AHelpWindowsTitleIsItsTopicsTitleFromTheListWhenTheScreenNamedNone)
{
    auto repository = std::make_shared<ZuvHelpRepository>([a = assets] { return std::static_pointer_cast<ZuvHelpAssets>(a); });
    const struct
    {
        const char* id;
        const char* title;
    } cases[] = {{"module:R", "Pomoć — Robno"}, {"module:nepoznat", "Pomoć"}};
    for (const auto& c : cases) {
        QWidget window;
        // The reader rewrites what follows the window's own prefix. "ZUV-WEB — Pomoć — " becomes
        // "ZUV-WEB — Pomoć — Robno" for module:R, and "ZUV-WEB — Pomoć" with no dash left over for
        // the id the list does not know.
        window.setWindowTitle(QStringLiteral("ZUV-WEB — Pomoć — "));
        auto* layout = new QVBoxLayout(&window);
        // The empty title is the point: the name can only come from the help's list, once that has
        // been read.
        auto* reader = new ZuvHelpReader({QString::fromLatin1(c.id), QString()}, repository, true, &window);
        layout->addWidget(reader);
        window.resize(1100, 720);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !reader->loading() && window.windowTitle() == "ZUV-WEB — " + QString::fromUtf8(c.title); }, 15000))
            << c.id << ": " << window.windowTitle().toStdString();
        EXPECT_EQ(reader->heading(), QString::fromUtf8(c.title)) << c.id;
        EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("zuvHelpHeading"))->text(), QString::fromUtf8(c.title)) << c.id;
    }
}

TEST_F(ZuvHelpReaderTest, AfterSignInBeforeAFirmIsOpenHelpOpensAsADialogOverTheLoginsFiles)
{
    // Signed in, no firm open: no session, but the login's help files; never a separate window.
    int windows = 0;
    bool ctrl = false;
    ZuvHelpServices hooks;
    // signedIn answers false, which alone would give the "after sign-in" notice; the preLogin hook
    // below supplies a repository, and that opens the reader instead.
    hooks.signedIn = [] { return false; };
    hooks.openWindow = [&windows](ZuvHelpTopic) -> QCoro::Task<> {
        ++windows;
        co_return;
    };
    const auto repository = std::make_shared<ZuvHelpRepository>([a = assets] { return std::static_pointer_cast<ZuvHelpAssets>(a); });
    // Asked again for each opening. It captures ctrl by reference, so setting that to true later
    // turns the next opening into an edit. The captured locals are declared before the window and
    // so outlive the hooks it holds.
    hooks.preLogin = [&]() -> std::optional<ZuvHelpPreLogin> {
        ZuvHelpPreLogin help;
        help.repository = repository;
        help.editRequested = ctrl;
        return help;
    };
    Window screen({QStringLiteral("sifarnik.roba.picker"), QStringLiteral("Izbor robe")}, hooks);
    QTest::keyClick(screen.field, Qt::Key_F1);
    ZuvHelpReader* reader = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (reader = screen.reader()) && !reader->loading(); }, 15000));
    EXPECT_EQ(reader->heading(), "Pomoć — Roba i materijal");
    EXPECT_TRUE(reader->hasDocument()) << reader->errorText().toStdString();
    // The openWindow hook is set but must stay unused: before a firm is open, help remains a
    // dialog in this window.
    EXPECT_EQ(windows, 0);
    EXPECT_EQ(screen.window.findChild<QLabel*>(QStringLiteral("zuvHelpNotice")), nullptr);
    reader->closeButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.reader(); }, 15000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen.field->hasFocus(); }, 5000)) << "the focus goes back";

    // The login's maker support holding Ctrl edits the topic, the report topics included.
    ctrl = true;
    std::optional<QCoro::Task<>> editing;
    // The task is held and not waited for, since the test still has to work with the editor it
    // opens.
    editing.emplace(ZuvHelp::open(screen.field, {QStringLiteral("reports.cmd"), QStringLiteral("CMD")}));
    ZuvHelpEditor* editor = nullptr;
    // Waits only until the editor has finished loading. The repository has no poster, so nothing
    // is claimed here about the topic's content.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (editor = screen.window.findChild<ZuvHelpEditor*>()) && !editor->loading(); }, 15000));
    EXPECT_EQ(screen.reader(), nullptr);
    QCoro::Task<void> closing = editor->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !screen.window.findChild<ZuvHelpEditor*>(); }, 15000));
    EXPECT_EQ(windows, 0);
}

TEST_F(ZuvHelpReaderTest, TheReportTopicsOpenTheManualOnTheirTabAlsoBeforeSignIn)
{
    QList<int> tabs;
    ZuvHelpServices hooks;
    // The only hook given: signedIn is absent, so the report topics must reach the manual without
    // asking for a sign-in.
    hooks.reportManual = [&tabs](QWidget*, int tab) -> QCoro::Task<> {
        tabs.append(tab);
        co_return;
    };
    Window screen({QStringLiteral("module:R"), QStringLiteral("Robno")}, hooks);
    const struct
    {
        const char* id;
        int tab;
    } cases[] = {{"reports.editor", 0}, {"reports.cmd", 1}, {"reports.frp", 2}};
    for (const auto& c : cases) {
        tabs.clear();
        QCoro::Task<> opening = ZuvHelp::open(screen.field, {QString::fromLatin1(c.id), QStringLiteral("Izveštaji")});
        // Checked right after the call, with no event loop in between: open() runs as far as this
        // hook at once. The exact list also shows that the hook was called just once.
        EXPECT_EQ(tabs, QList<int>{c.tab}) << c.id;
    }
    EXPECT_EQ(screen.window.findChild<QLabel*>(QStringLiteral("zuvHelpNotice")), nullptr);
    // Any other topic before sign-in only says so.
    tabs.clear();
    QCoro::Task<> other = ZuvHelp::open(screen.field, {QStringLiteral("module:R"), QStringLiteral("Robno")});
    EXPECT_TRUE(tabs.isEmpty());
    QLabel* notice = screen.window.findChild<QLabel*>(QStringLiteral("zuvHelpNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), "Pomoć je dostupna posle prijave.");
}

TEST_F(ZuvHelpReaderTest, TheReaderPrintsUnderTheTopicsFileNameAndANarrowOneOffersADropDown)
{
    QStringList jobs;
    QString answer;
    auto repository = std::make_shared<ZuvHelpRepository>([a = assets] { return std::static_pointer_cast<ZuvHelpAssets>(a); });
    ZuvHelpReader reader({QStringLiteral("sif.roba.list"), QStringLiteral("Roba")}, repository, true);
    (new ZuvServices(&reader))->provide(ZuvHelpWorkstation{.print = [&](QWidget*, const QByteArray& pdf, const QString& job) {
        EXPECT_TRUE(pdf.startsWith("%PDF"));
        jobs.append(job);
        return answer;
    }});
    // 640 wide must give the drop-down and 900, further down, the list. The layout's switching
    // width has to stay between the two.
    reader.resize(640, 600);
    reader.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader.hasDocument() && !reader.loading(); }, 15000));
    EXPECT_EQ(reader.findChild<QLabel*>(QStringLiteral("zuvHelpHeading"))->text(), "Pomoć — Roba i materijal");
    EXPECT_FALSE(reader.list()->isVisible());
    ASSERT_TRUE(reader.dropDown()->isVisible());
    // The entries carry canonical ids: the topic was opened as sif.roba.list, but is found as
    // dictionary:roba. Comparing this data with the id a screen passed would miss it.
    EXPECT_EQ(reader.dropDown()->currentData().toString(), "dictionary:roba");
    // After the viewer has drawn the document's page.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader.viewer() && reader.viewer()->pageSizes(); }, 15000));
    QCoreApplication::sendPostedEvents();
    test::saveScreenshot(&reader, QStringLiteral("zuv_help_reader_window_narrow"));

    QTest::keyClick(reader.printButton(), Qt::Key_Space);
    // The job is the bare file name, without the DOC/Help/ folder. Space on the button must have
    // printed by the time the key press returns.
    EXPECT_EQ(jobs, QStringList{"help_sifarnik_roba_materijal.pdf"});
    answer = QStringLiteral("štampač nije dostupan.");
    reader.printButton()->click();
    // The reader puts its own prefix before the text the print hook returned; that text is kept
    // word for word.
    EXPECT_EQ(reader.message(), "Štampanje nije uspelo: štampač nije dostupan.");

    // Choosing in the drop-down selects the first topic of that id.
    const int calendar = reader.dropDown()->findData(QStringLiteral("tool:calendar"));
    ASSERT_GE(calendar, 0);
    reader.dropDown()->setFocus();
    reader.dropDown()->setCurrentIndex(calendar);
    // setCurrentIndex() does not emit activated(), which QComboBox sends only for a user's choice,
    // so the test emits it itself.
    emit reader.dropDown()->activated(calendar);
    EXPECT_EQ(reader.heading(), "Pomoć — Kalendar");
    // The calendar PDF is not in the local folder, so this also waits for its fetch from the
    // server.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader.hasDocument() && !reader.loading(); }, 15000));
    reader.resize(900, 600);
    EXPECT_TRUE(QTest::qWaitFor([&] { return reader.list()->isVisible() && !reader.dropDown()->isVisible(); }, 5000));
}

} // namespace
} // namespace zuv

namespace zuv {
namespace {

// The server's help service as the repository meets it: what it was sent, what it answers.
struct FakeService
{
    // Action and fields of each request, in the order of the calls.
    QList<std::pair<QString, QJsonObject>> sent;
    // Given to every request until the test sets another one.
    QJsonObject answer;

    ZuvHelpRepository::Poster poster()
    {
        // Captures the service itself, so that must outlive each repository holding this poster.
        // The answer is read at the time of the call, which lets a test change it between
        // requests.
        return [this](QString action, QJsonObject fields) -> QCoro::Task<QJsonObject> {
            sent.append({action, fields});
            co_return answer;
        };
    }
};

// Runs a task to its end on the event loop: its value, or the text of its failure.
template <typename T>
std::pair<std::optional<T>, QString> settle(QCoro::Task<T> task)
{
    std::optional<T> value;
    QString failure;
    bool done = false;
    // A named lambda, since the coroutine reaches its captures through the lambda object: that
    // object and the locals must live until the task is done, and here both last until settle()
    // returns.
    auto run = [&]() -> QCoro::Task<> {
        try {
            value = co_await std::move(task);
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        // Set after a failure as well as after a value; if the exception left the coroutine
        // instead, the wait would run its full 15 seconds and the text would be lost.
        done = true;
    };
    QCoro::Task<> running = run();
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 15000));
    return {std::move(value), failure};
}

// For tasks expected to succeed. A failure is recorded with its text and a default T returned, so
// the test goes on instead of reading an empty optional; T must be default-constructible.
template <typename T>
T valueOf(QCoro::Task<T> task)
{
    auto [value, failure] = settle(std::move(task));
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    return value.value_or(T{});
}

// Only the delta varies; id and title are fixed to module:R and "Robno", so each save concerns the
// same topic.
ZuvDocValue editedDocument(const char* delta)
{
    ZuvDocMap document;
    document.set(QStringLiteral("protocol"), 1);
    document.set(QStringLiteral("id"), QStringLiteral("module:R"));
    document.set(QStringLiteral("title"), QStringLiteral("Robno"));
    document.set(QStringLiteral("delta"), zuvParseDocJson(delta));
    return ZuvDocValue(std::move(document));
}

TEST_F(ZuvHelpReaderTest, ATopicOpensForEditingAsItsCleanedRtfAndASaveRefreshesOnlyBareFileNames)
{
    FakeService service;
    ZuvHelpRepository repository([a = assets] { return std::static_pointer_cast<ZuvHelpAssets>(a); }, service.poster());

    // The stored RTF carries a script link: it opens without it, in the editor's layout.
    const char* stored = R"([{"insert":"Naslov","attributes":{"header":1,"link":"javascript:void"}},{"insert":"\n"}])";
    // The "rtf" field is the RTF text as UTF-8 in base64, the same form a save sends back.
    service.answer = {{"document", QJsonObject{{"protocol", 1}, {"id", "module:R"}, {"title", "Robno"}}},
                      {"revision", "r1"},
                      {"rtf", QString::fromLatin1(ZuvAopRtf::encode(zuvParseDocJson(stored).list()).toUtf8().toBase64())}};
    // Opened by the alias module.RobnoApp, so the id checked in the request below must have been
    // translated by the repository.
    const ZuvHelpRepository::Opened opened = valueOf(repository.openEditor({QStringLiteral("module.RobnoApp"), QStringLiteral("Robno")}));
    EXPECT_EQ(opened.revision, QStringLiteral("r1"));
    // The link is gone, and header has moved from the text to its line break, where a delta keeps
    // a paragraph's format.
    EXPECT_EQ(zuvDocJson(*opened.document.map().find(QStringLiteral("delta"))),
              QByteArray(R"([{"insert":"Naslov"},{"insert":"\n","attributes":{"header":1}}])"));
    ASSERT_EQ(service.sent.size(), 1);
    EXPECT_EQ(service.sent[0].first, "open");
    EXPECT_EQ(service.sent[0].second.value("id").toString(), "module:R") << "the canonical id";
    EXPECT_TRUE(service.sent[0].second.value("edit_requested").toBool());

    // RTF with a picture and no exact document does not open.
    service.answer.insert("rtf", QString::fromLatin1(QByteArray("{\\rtf1 {\\pict 00}}").toBase64()));
    EXPECT_EQ(settle(repository.openEditor({QStringLiteral("module:R"), QStringLiteral("Robno")})).second,
              QStringLiteral("RTF sadrži slike, objekte, spojene ili ugnježdene ćelije. Original nije promenjen."));

    // A save sends the document with its exact RTF and refreshes the index, the topic and its PDF.
    const char* edited = R"([{"insert":"Novo\n"}])";
    service.answer = {{"revision", "r2"}, {"source", "help_robno.rtf"}, {"pdf", "help_robno.pdf"}};
    // The revision received on opening goes out with the save, and the server's answer gives the
    // next one, r2.
    ZuvHelpRepository::Saved saved = valueOf(repository.save(editedDocument(edited), QStringLiteral("r1")));
    EXPECT_EQ(saved.revision, "r2");
    EXPECT_TRUE(saved.warning.isEmpty()) << saved.warning.toStdString();
    // The server answers with bare names; the repository puts DOC/Help/ before them and adds the
    // index in front.
    EXPECT_EQ(assets->refreshed.last(), (QStringList{"DOC/Help/help_index.json", "DOC/Help/help_robno.rtf", "DOC/Help/help_robno.pdf"}));
    const QJsonObject fields = service.sent.last().second;
    EXPECT_EQ(fields.value("revision").toString(), "r1");
    // Undoes the sending step by step: base64 to UTF-8 text, then RTF to a delta. Equality shows
    // that the saved RTF carries the edited document exactly.
    EXPECT_EQ(zuvDocJson(ZuvDocValue(ZuvAopRtf::decode(QString::fromUtf8(QByteArray::fromBase64(fields.value("rtf").toString().toLatin1()))))),
              QByteArray(edited));

    // Names that are not bare are never refreshed; the save still counts and says so.
    for (const char* name : {"../help_robno.pdf", "DOC/help_robno.pdf", "..\\x.pdf", "C:x.pdf", ""}) {
        // Counted before the save: an unchanged count shows that no refresh ran at all, not even
        // for the index or the valid source name in the same answer.
        const qsizetype refreshes = assets->refreshed.size();
        service.answer = {{"revision", "r3"}, {"source", "help_robno.rtf"}, {"pdf", name}};
        saved = valueOf(repository.save(editedDocument(edited), QStringLiteral("r2")));
        // The new revision is returned in spite of the refused name, because the server has
        // already stored the topic; only the local refresh is reported, as a warning.
        EXPECT_EQ(saved.revision, "r3") << name;
        EXPECT_TRUE(saved.warning.startsWith(u"Tema je sačuvana na serveru. Lokalno osvežavanje nije završeno: ")) << name;
        EXPECT_EQ(assets->refreshed.size(), refreshes) << name;
    }

    // A provider that returns null stands for no local folder. The save still reaches the server
    // and the missing folder becomes a warning.
    ZuvHelpRepository withoutDoc([] { return std::shared_ptr<ZuvHelpAssets>(); }, service.poster());
    service.answer = {{"revision", "r4"}, {"source", "help_robno.rtf"}, {"pdf", "help_robno.pdf"}};
    saved = valueOf(withoutDoc.save(editedDocument(edited), std::nullopt));
    EXPECT_EQ(saved.warning, "Tema je sačuvana na serveru. Lokalno osvežavanje nije završeno: Lokalni DOC nije podešen.");
    // isNull() is true only for an explicit JSON null, not for an absent key, so a save without a
    // revision must still send the field.
    EXPECT_TRUE(service.sent.last().second.value("revision").isNull());

    // Without a poster, saving cannot reach the server, so it ends as a failure and not as a saved
    // topic with a warning.
    ZuvHelpRepository signedOut([a = assets] { return std::static_pointer_cast<ZuvHelpAssets>(a); });
    EXPECT_EQ(settle(signedOut.save(editedDocument(edited), std::nullopt)).second,
              "Uređivanje zahteva administrativnu prijavu.");
}

} // namespace
} // namespace zuv
