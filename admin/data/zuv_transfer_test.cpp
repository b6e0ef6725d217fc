// A data package run as the supervisor meets it, against the real zuv_server: AOP forms exported
// from one firm into a package file (the suggested name, the extension added, a replaced file kept
// as .bak), then added to another firm after the preview; a package of another kind is refused in
// its check before the server is asked.

#include "admin/data/zuv_transfer.h"
#include "admin/data/zuv_transfer_codec.h"

#include "admin/data/zuv_database_dialog_test_support.h"
#include "admin/data/zuv_deletion_watch.h"
#include "app/server/server_test_support.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_services.h"
#include "ui/table/zuv_table.h"
#include "ui/widgets/zuv_button_busy.h"
#include "ui/widgets/zuv_tool_tips.h"

#include "legacy/interpreter/zuv_error.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QTabWidget>
#include <QApplication>
#include <QMouseEvent>
#include <QMenu>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

namespace zuv::admin {
namespace {

using namespace zuv::test;
using namespace zuv::admin::test;

// Drives whole transfers against one server process shared by the suite, while each test has its
// own window, folder and file chooser stub. The databases are shared as well: what one test
// imports is still there for the next, so counts are compared with values read at the start of a
// test.
class TransferRun : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_server = new ZuvServerProcess();
        // A server that did not start is only passed over here; SetUp() asserts on it again and
        // reports its error for each test.
        if (!s_server->isRunning())
            return;
        sql::Database db(QDir(s_server->dataDir()).filePath(QStringLiteral("firms/00123/2026.db")));
        // The suite's own forms in place of the demo firm's statements.
        db.execute(QStringLiteral("DELETE FROM s_aop"), {});
        // Codes are stored padded with spaces to six characters, and codes() trims them again when
        // it reads them back.
        db.execute(QStringLiteral("INSERT INTO s_aop(sifra, naziv) VALUES('1     ', 'Bilans stanja'), ('2     ', 'Bilans uspeha')"), {});
        sql::Database other(QDir(s_server->dataDir()).filePath(QStringLiteral("firms/00125/2026.db")));
        // Firm 00125 holds form 2 and lacks form 1, so importing a package with form 1 adds a row
        // without meeting one that is already there.
        other.execute(QStringLiteral("INSERT INTO s_aop(sifra, naziv) VALUES('2     ', 'Bilans uspeha')"), {});
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override
    {
        // A failed ASSERT in SetUp() keeps the test body from running, so no test works with a
        // server that is not there.
        ASSERT_TRUE(s_server->isRunning()) << s_server->error().toStdString();
        m_window = shownWindow();
        (new ZuvServices(m_window.get()))->provide(ZuvTransferFiles{m_dir.path(), [this](QWidget*, const ZuvTransferFileRequest& r) {
                                                       // Notes what the dialog asked for and answers with
                                                       // m_nextFile. The member is read at the moment of
                                                       // the question, so a test must set it before the
                                                       // transfer reaches the file step. Saving and opening
                                                       // both get their path this way.
                                                       m_requests.append(r);
                                                       return m_nextFile;
                                                   }});
    }
    void TearDown() override
    {
        // The file stub reaches m_requests and m_nextFile through this, and both are declared
        // after m_window and so would be destroyed before it. Resetting the window here keeps that
        // from happening while the stub can still be called.
        m_window.reset();
    }
    // Logs in anew on each call, so every transfer has its own token. Master and work server are
    // the same process, and the year 2026 matches the database files that SetUpTestSuite() and
    // codes() open; only the firm differs between calls.
    AppSession session(const QString& firm) const
    {
        AppSession s;
        s.userId = ZuvServerProcess::demoUserId();
        s.operId = QStringLiteral("00");
        s.token = server::test::login(*s_server);
        s.masterServerUrl = s_server->url();
        s.workServerUrl = s_server->url();
        s.storedFirmId = firm;
        s.posGod = QStringLiteral("2026");
        return s;
    }
    QString texts() { return topmostTexts(m_window.get()); }
    QPushButton* button(const QString& text) { return topmostButton(m_window.get(), text); }
    // Reads the firm's database file directly, past the server and the dialogs, so the check does
    // not rest on what the screen claims. ReadOnly keeps it from changing what it checks.
    static QStringList codes(const QString& firm)
    {
        sql::Database db(QDir(s_server->dataDir()).filePath(QStringLiteral("firms/%1/2026.db").arg(firm)), sql::Database::Mode::ReadOnly);
        QStringList out;
        for (const QStringList& r : db.query(QStringLiteral("SELECT TRIM(sifra) FROM s_aop ORDER BY sifra"), {}))
            out.append(r.value(0));
        return out;
    }

    static inline ZuvServerProcess* s_server = nullptr;
    TempFolders m_folders;
    // Each test gets its own folder, removed with its files when the fixture goes, so counts of
    // .bak and .tmp files see only the test's own.
    QTemporaryDir m_dir;
    std::unique_ptr<QWidget> m_window;
    QString m_nextFile;
    QList<ZuvTransferFileRequest> m_requests;
};

TEST_F(TransferRun, AopFormsGoFromOneFirmIntoAnotherThroughAPackage)
{
    // Export: an older package of the name stays as .bak.
    const QString path = m_dir.filePath(QStringLiteral("obrasci"));
    // The old file has the extension while m_nextFile has none. The export must therefore add .ZS
    // before it looks for a file to replace; if it did not, this one would be left alone and no
    // .bak would appear.
    QFile old(path + QStringLiteral(".ZS"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("stari");
    // Closing writes the text out, and it frees the file: on Windows an open handle can block the
    // rename that replaces it.
    old.close();
    m_nextFile = path;
    // Must be set up before the export starts, because it tells whether the name was missing at
    // some moment in between. The finished folder alone could not show that.
    DeletionWatch watch(path + QStringLiteral(".ZS"));
    ASSERT_TRUE(watch.watching());
    // The import's callback takes this by reference, so it is declared ahead of that task and
    // outlives it.
    int imported = 0;
    // The task is kept in a variable while the waits below run the event loop that carries it on.
    // It becomes ready only after the closing window has been dismissed.
    QCoro::Task<void> exporting = showZuvTransfer(m_window.get(), session(QStringLiteral("00123")), false, QStringLiteral("sif"), {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(texts().contains(QStringLiteral("Izdvajanje AOP obrazaca"))); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(topmostChild<QCheckBox>(m_window.get(), QStringLiteral("form-1"))); }));
    // The forms start ticked, so this click takes form 2 out and leaves form 1 as the package's
    // only row.
    topmostChild<QCheckBox>(m_window.get(), QStringLiteral("form-2"))->click();
    click(button(QStringLiteral("Nastavi")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(texts().contains(QStringLiteral("Izdvajanje je završeno"))); }, 20000));
    EXPECT_TRUE(texts().contains(QDir::toNativeSeparators(path + QStringLiteral(".ZS"))));
    ASSERT_EQ(m_requests.size(), 1);
    // The suggested name is built from the content and the session's year. It is only a proposal:
    // the stub answers with another name and the export uses that.
    EXPECT_EQ(m_requests[0].suggested, QStringLiteral("AOP_2026.ZS"));
    EXPECT_EQ(m_requests[0].filter, QStringLiteral("ZUV ZS (*.zs)"));
    click(button(QStringLiteral("Zatvori")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(exporting.isReady()); }));
    // Exactly one copy is expected. The part of the name before .bak is matched by a wildcard, so
    // the test does not depend on how it is formed.
    EXPECT_EQ(QDir(m_dir.path()).entryList({QStringLiteral("obrasci.ZS.*.bak")}, QDir::Files).size(), 1);
    EXPECT_FALSE(watch.removed()) << "the package replaced the old one in one rename";
    // Nothing temporary may stay behind once the package is in place.
    EXPECT_TRUE(QDir(m_dir.path()).entryList({QStringLiteral("*.tmp")}, QDir::Files).isEmpty());
    QFile written(path + QStringLiteral(".ZS"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Decoding the file from disk proves that the bytes written form a whole package, which the
    // success text alone would not.
    const ZuvTransferTables package = ZuvTransferCodec::decode(QStringLiteral("sif"), written.readAll());
    ASSERT_EQ(package.size(), 1);
    EXPECT_EQ(package[0].rows.size(), 1) << "only the chosen form";

    // Import into the other firm: no parameters for AOP forms; the preview, then the addition.
    m_nextFile = path + QStringLiteral(".ZS");
    QCoro::Task<void> importing = showZuvTransfer(m_window.get(), session(QStringLiteral("00125")), true, QStringLiteral("sif"),
                                                  [&imported]() -> QCoro::Task<void> {
                                                      ++imported;
                                                      co_return;
                                                  });
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(texts().contains(QStringLiteral("Pregled pre dodavanja"))); }, 20000));
    ZuvTable* tables = topmostChild<ZuvTable>(m_window.get(), QStringLiteral("previewTables"));
    ASSERT_TRUE(tables);
    ASSERT_EQ(tables->displayedCount(), 1);
    EXPECT_EQ(tables->cellText(0, 0), QStringLiteral("s_aop"));
    EXPECT_EQ(tables->cellText(0, 1), QStringLiteral("1"));
    EXPECT_EQ(tables->cellText(0, 2), QStringLiteral("0"));
    // The columns share the grid's width as 300 : 120 : 120.
    const QList<double> widths = tables->columnWidths();
    ASSERT_EQ(widths.size(), 3);
    // 300 to 120 is 2.5. The widths are fractions of the grid's real width, so the proportions are
    // compared with a small tolerance and not the pixels.
    EXPECT_NEAR(widths[0] / widths[1], 2.5, 0.01);
    EXPECT_NEAR(widths[1], widths[2], 0.01);
    saveScreenshot(m_window.get(), QStringLiteral("transfer_package_preview"));
    click(button(QStringLiteral("Dodaj podatke")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(texts().contains(QStringLiteral("Dodavanje je završeno"))); }, 20000));
    EXPECT_TRUE(texts().contains(QStringLiteral("Dodato redova: 1")));
    EXPECT_TRUE(texts().contains(QStringLiteral("Rezervna kopija: backups/2026_paket_")));
    // Checked before "Zatvori": the caller's callback has already run when the completion text
    // stands, so the data behind the window can be fresh by then.
    EXPECT_EQ(imported, 1);
    click(button(QStringLiteral("Zatvori")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(importing.isReady()); }));
    // Form 1 came from the package and form 2 was there before, so the import added to the table
    // and did not replace it.
    EXPECT_EQ(codes(QStringLiteral("00125")), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
}

TEST_F(TransferRun, GoodsOrdersTravelAsAPackageFileAndComeBackAsNewOrders)
{
    // Export: the caller's kind and order are proposed; Enter in the fields checks the order.
    const QString path = m_dir.filePath(QStringLiteral("nalozi"));
    m_nextFile = path;
    QCoro::Task<void> exporting = showZuvTransfer(m_window.get(), session(QStringLiteral("00123")), false, QStringLiteral("rob"), {},
                                                  QStringLiteral("KAL"), QStringLiteral("1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(texts().contains(QStringLiteral("Izdvajanje naloga"))); }, 10000));
    QLineEdit* from = topmostChild<QLineEdit>(m_window.get(), QStringLiteral("from"));
    QLineEdit* to = topmostChild<QLineEdit>(m_window.get(), QStringLiteral("to"));
    ASSERT_TRUE(from && to);
    EXPECT_EQ(from->text(), QStringLiteral("1"));
    // The limit is set without Enter, so both order numbers are checked only when "Nastavi" is
    // pressed.
    to->setText(QStringLiteral("3"));
    click(button(QStringLiteral("Nastavi")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(texts().contains(QStringLiteral("Izdvajanje je završeno"))); }, 20000));
    ASSERT_FALSE(m_requests.isEmpty());
    EXPECT_EQ(m_requests.last().filter, QStringLiteral("ZUV ZR (*.zr)"));
    click(button(QStringLiteral("Zatvori")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(exporting.isReady()); }));
    QFile written(path + QStringLiteral(".ZR"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const ZuvTransferTables package = ZuvTransferCodec::decode(QStringLiteral("rob"), written.readAll());
    QStringList names;
    for (const auto& t : package)
        names.append(t.name);
    // Comparing lists also fixes the order of the tables in the package, not just which ones are
    // there.
    EXPECT_EQ(names, (QStringList{QStringLiteral("unos"), QStringLiteral("unos_s"), QStringLiteral("r_vnal"), QStringLiteral("r_nalog"),
                                  QStringLiteral("s_pp"), QStringLiteral("s_roba")}));

    // Import into the same firm from order 20 on: every document number there is taken, so each
    // document gets the next free one; the orders come in unofficialised.
    const auto count = [](const QString& sql) {
        // Opens the file anew for each count and closes it on return, so every call sees what the
        // server has committed by then and holds no lock in between.
        sql::Database db(QDir(s_server->dataDir()).filePath(QStringLiteral("firms/00123/2026.db")), sql::Database::Mode::ReadOnly);
        return db.scalar(sql).toInt();
    };
    // Both counts are taken before the import, since afterwards the new orders would be part of
    // them.
    const int documentsBefore = count(QStringLiteral("SELECT COUNT(*) FROM rob_dokumenti"));
    // The cast makes BETWEEN compare numbers. As text, '10' and '20' would also fall between '1'
    // and '3' and make the expected growth too large.
    const int exported = count(QStringLiteral("SELECT COUNT(*) FROM rob_dokumenti WHERE vnal = 'KAL' AND CAST(nalog AS INTEGER) BETWEEN 1 AND 3"));
    int imported = 0;
    m_nextFile = path + QStringLiteral(".ZR");
    // Only the kind is handed over this time. The order number comes from the start field, since
    // the numbers in the package are replaced on import.
    QCoro::Task<void> importing = showZuvTransfer(m_window.get(), session(QStringLiteral("00123")), true, QStringLiteral("rob"),
                                                  [&imported]() -> QCoro::Task<void> {
                                                      ++imported;
                                                      co_return;
                                                  },
                                                  QStringLiteral("KAL"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(texts().contains(QStringLiteral("Dodavanje naloga"))); }, 20000));
    QLineEdit* start = topmostChild<QLineEdit>(m_window.get(), QStringLiteral("start"));
    ASSERT_TRUE(start);
    start->setText(QStringLiteral("20"));
    click(button(QStringLiteral("Nastavi")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(texts().contains(QStringLiteral("Pregled pre dodavanja"))); }, 20000));
    QTabWidget* tabs = topmostChild<QTabWidget>(m_window.get());
    ASSERT_TRUE(tabs);
    // The mapping stands on the second tab, which is brought forward so that the table is laid out
    // before its widths are measured and the pointer is sent to it.
    tabs->setCurrentIndex(1);
    ZuvTable* mapping = topmostChild<ZuvTable>(m_window.get(), QStringLiteral("previewMapping"));
    ASSERT_TRUE(mapping);
    ASSERT_GE(mapping->displayedCount(), 1);
    EXPECT_EQ(mapping->cellText(0, 0), QStringLiteral("1"));
    // The package's first order, number 1, takes the start number itself: 20 is the first number
    // used, not the last one taken.
    EXPECT_EQ(mapping->cellText(0, 1), QStringLiteral("20"));
    // Kept in full because it is compared again with the tooltip below. Only its beginning is
    // checked here, since the number of documents follows it.
    const QString status = mapping->cellText(0, 2);
    EXPECT_TRUE(status.startsWith(QStringLiteral("Dodaje se kao neozvaničen nalog; dokumenata sa novim brojem: ")));
    settle();
    saveScreenshot(m_window.get(), QStringLiteral("transfer_goods_orders_preview"));
    // The procedure reads whole in its column on a wide window; on a narrow one, where it is cut,
    // resting the pointer on it shows it whole.
    EXPECT_LE(mapping->fontMetrics().horizontalAdvance(status), mapping->columnWidths()[2] - 12) << status.toStdString();
    m_window->resize(640, 480);
    settle();
    saveScreenshot(m_window.get(), QStringLiteral("transfer_goods_orders_preview_640"));
    // The columns follow the resize only once the event loop has run, hence the wait. The
    // condition is the reverse of the one for the wide window: the text no longer fits, which is
    // when a tooltip is due.
    ASSERT_TRUE(QTest::qWaitFor([&] { return mapping->fontMetrics().horizontalAdvance(status) > mapping->columnWidths()[2] - 12; }))
        << mapping->columnWidths()[2];
    // Held in a named variable until the test ends. An unnamed temporary would be destroyed at the
    // end of this statement, before the pointer rests on the cell.
    const ZuvScopedOverride quickTooltip = ZuvTable::setTooltipDelay(60);
    const QPoint at = mapping->cellRect(0, 2).center();
    // The event goes straight to the viewport, the widget that receives mouse events in a Qt item
    // view. It carries the point in the viewport's own coordinates and in global ones, and the
    // real pointer is not moved, so its place on the screen does not matter.
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(mapping->viewport()->mapToGlobal(at)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(mapping->viewport(), &move);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ZuvToolTips::isShown(); }, 15000));
    EXPECT_EQ(ZuvToolTips::shownText(), status);
    click(button(QStringLiteral("Dodaj podatke")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(texts().contains(QStringLiteral("Dodavanje je završeno"))); }, 20000));
    EXPECT_EQ(imported, 1);
    click(button(QStringLiteral("Zatvori")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(importing.isReady()); }));
    // Each exported document must come back exactly once. One skipped because its number was
    // taken, or one written over an existing document, would make the sum too small.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rob_dokumenti")), documentsBefore + exported);
    // Order 20 is the copy of order 1, so both must hold the same number of documents. The left
    // side counts only those with an empty status; a copy that kept an official status would drop
    // out and break the equality.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM rob_dokumenti WHERE vnal = 'KAL' AND nalog = '20' AND status = ''")),
              count(QStringLiteral("SELECT COUNT(*) FROM rob_dokumenti WHERE vnal = 'KAL' AND nalog = '1'")));
}

TEST_F(TransferRun, APackageOfAnotherKindIsRefusedInItsCheck)
{
    const QString path = m_dir.filePath(QStringLiteral("roba.ZS"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The name ends in .ZS as AOP forms do, but the content is a goods package, so the refusal
    // must come from the content. The single column is added with << because
    // QJsonArray{QJsonArray{...}} can be taken as a copy of the inner array, which would lose one
    // level.
    f.write(ZuvTransferCodec::encode(QStringLiteral("rob"), {{QStringLiteral("s_pp"), QJsonArray() << QJsonArray{"SIFRA", "C", 5, 0}, {}}}));
    f.close();
    m_nextFile = path;
    QCoro::Task<void> importing = showZuvTransfer(m_window.get(), session(QStringLiteral("00125")), true, QStringLiteral("sif"), {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(texts().contains(QStringLiteral("Provera ZUV paketa: Nepoznata ili ponovljena tabela: PS_PP.DBF"))); }, 20000));
    // The run stopped at its check: with a preview on screen the user could still go on to add the
    // data.
    EXPECT_FALSE(texts().contains(QStringLiteral("Pregled pre dodavanja")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return button(QStringLiteral("Nastavi")) != nullptr; }));
    click(button(QStringLiteral("Nastavi")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(importing.isReady()); }));
    // A task that ended with an exception is ready too; the exception comes out only when the
    // result is taken. The caller thus learns of the refusal even after the user has dismissed the
    // window.
    EXPECT_THROW(runTask(std::move(importing)), ZuvError);
}

// "Izdvajanje naloga" chosen from the button's menu by keys: the button turns into a busy circle
// while its transfer runs; a server that cannot be reached ends in "Prenos nije završen".
TEST_F(TransferRun, TheButtonIsBusyWhileItsTransferRunsAndTellsWhyItDidNotEnd)
{
    // Listening for a moment gets a port from the system that is free on this machine, so the
    // address below leads to a refused connection and not to some other service.
    QTcpServer gone;
    ASSERT_TRUE(gone.listen(QHostAddress::LocalHost));
    AppSession away = session(QStringLiteral("00123"));
    // The port must be read before close(), after which serverPort() returns 0. Only the work
    // server is replaced; the login has already been done against the real one.
    away.workServerUrl = QStringLiteral("http://127.0.0.1:%1").arg(gone.serverPort());
    gone.close(); // nothing answers there any more
    auto* transfer = new ZuvTransferButton(away, QStringLiteral("rob"), []() -> QCoro::Task<void> { co_return; }, m_window.get());
    transfer->show();
    // The icon is compared as an image because QIcon has no equality operator. The same size is
    // used each time, otherwise the images would differ for that reason alone.
    const QImage idle = transfer->icon().pixmap(QSize(18, 18)).toImage();
    // An open menu can run its own event loop inside the key press that opened it, so the keys
    // that choose an entry come from a timer. It is started before the menu opens; code placed
    // after the key press might not run until the menu had closed.
    QTimer chooser;
    QObject::connect(&chooser, &QTimer::timeout, transfer->menu(), [&] {
        if (!transfer->menu()->isVisible())
            return;
        // Stops at the first tick that finds the menu visible, so the keys are sent once. Down
        // goes to the first entry, the export, and Return chooses it.
        chooser.stop();
        QTest::keyClick(transfer->menu(), Qt::Key_Down);
        QTest::keyClick(transfer->menu(), Qt::Key_Return);
    });
    chooser.start(20);
    ASSERT_EQ(transfer->menu()->actions().value(0)->text(), QStringLiteral("Izdvajanje naloga"));
    EXPECT_EQ(transfer->menu()->actions().value(1)->text(), QStringLiteral("Dodavanje naloga"));
    transfer->setFocus();
    QTest::keyClick(transfer, Qt::Key_Space);
    // Being busy and showing the circle are awaited separately, as the animation may begin later
    // than the state changes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return transfer->busy(); }, 20000));
    EXPECT_FALSE(transfer->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ZuvButtonBusy::of(transfer)->isAnimating(); }, 20000));
    EXPECT_NE(transfer->icon().pixmap(QSize(18, 18)).toImage(), idle) << "the circle stands in the icon's place";
    // The failed step waits in its status window; "Nastavi", then the notice.
    ASSERT_TRUE(QTest::qWaitFor([&] { return button(QStringLiteral("Nastavi")) != nullptr; }, 20000)) << texts().toStdString();
    EXPECT_TRUE(texts().contains(QStringLiteral("Priprema izbora za prenos")));
    click(button(QStringLiteral("Nastavi")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return texts().contains(QStringLiteral("Prenos nije završen")); }, 20000)) << texts().toStdString();
    // The button stays busy while the notice is open, so a second transfer cannot be started from
    // it until the user has closed the first one's message.
    EXPECT_TRUE(transfer->busy());
    click(button(QStringLiteral("Zatvori")));
    // Both conditions are needed: the button must have left the busy state and be open to clicks
    // again. The icon check after it shows that the circle has given its place back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !transfer->busy() && transfer->isEnabled(); }, 20000));
    EXPECT_EQ(transfer->icon().pixmap(QSize(18, 18)).toImage(), idle);
}

// Needs neither server nor window, since the transfer is never started. The button carries only an
// icon, so its tooltip is what names it, and setAllowed() must work in both directions.
TEST(TransferButton, ShowsItsImportExportIconAndFollowsTheScreensPermission)
{
    ZuvTransferButton button(AppSession{}, QStringLiteral("ROB"), [] () -> QCoro::Task<void> { co_return; });
    EXPECT_EQ(button.toolTip(), QStringLiteral("Prenos podataka"));
    EXPECT_FALSE(button.icon().isNull());
    EXPECT_TRUE(button.text().isEmpty());
    EXPECT_EQ(button.iconSize(), QSize(18, 18));
    button.setAllowed(false);
    EXPECT_FALSE(button.isEnabled());
    button.setAllowed(true);
    EXPECT_TRUE(button.isEnabled());
    EXPECT_FALSE(button.busy());
}

} // namespace
} // namespace zuv::admin
