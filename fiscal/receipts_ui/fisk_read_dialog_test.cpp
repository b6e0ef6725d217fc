// "Očitaj novi fiskalni račun" as an operator meets it: links typed by a keyboard-wedge scanner or
// copied to the clipboard (as text or as a picture of the QR code), verified by the real zuv_server
// against pages of the test verification site, checked and saved.

#include "fiscal/receipts_ui/fisk_read_dialog.h"

#include "fiscal/receipts/fisk_receipt_saved.h"
#include "fiscal/receipts_ui/fisk_receipt_print.h"
#include "fiscal/receipts_ui/fisk_test_support.h"
#include "testing/fisk_verification_site.h"
#include "ui/desktop/zuv_widget_rules.h"

#include "app/server/api_client.h"
#include "testing/zuv_server_test_call.h"
#include "testing/zuv_wait.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QJsonDocument>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTransform>

namespace zuv {
namespace {

using test::ZuvServerProcess;
using test::dialogButton;
using test::shownNamed;
using test::waitUntil;

// Drives the real reading dialog against a running server and a verification site shared by the
// whole suite. A test calls open(), feeds a link by key presses, clipboard or camera, waits until
// verifiedData() is set and busy() is false, then compares the texts shown with the rows on the
// server and in the local database. Closing the dialog lets run() finish and fills m_result.
// Server data outlives a single test, so tests that save a receipt of the demo firm delete its row
// around their run.
class FiskReadDialogTest : public test::FiskScreenTest
{
protected:
    static void SetUpTestSuite()
    {
        // The base goes first because the site is started with the data directory of s_server,
        // which has to exist by then.
        FiskScreenTest::SetUpTestSuite();
        test::FiskOwnVerificationSite::start(s_server->dataDir());
        s_site = test::FiskOwnVerificationSite::site();
    }
    static void TearDownTestSuite()
    {
        // Taken down in the reverse order of the set-up: the pointer is dropped before the site
        // behind it stops, and the server goes last.
        s_site = nullptr;
        test::FiskOwnVerificationSite::stop();
        FiskScreenTest::TearDownTestSuite();
    }
    void SetUp() override
    {
        FiskScreenTest::SetUp();
        test::FiskOwnVerificationSite::pointAt();
        // A link left on the clipboard by an earlier test would be picked up by the next dialog as
        // if the operator had just copied it.
        QGuiApplication::clipboard()->clear();
        // Each test gets its own session value, so it can append firms or change the years before
        // open() without touching other tests.
        m_session = session();
        openLocalDb(m_session);
    }
    void TearDown() override
    {
        // A test may end with the dialog still open, on purpose or because an ASSERT returned
        // early. Closing it lets the coroutine behind open() come to its end while the window and
        // the fixture's members still exist.
        if (FiskReadDialog* d = dialog())
            d->closeWith(QVariant());
        // The dialog has to leave the screen before the base fixture takes its window down; two
        // seconds is the most this waits.
        waitUntil([] { return shownNamed(QStringLiteral("fiskReadDialog")) == nullptr; }, 2000);
        FiskScreenTest::TearDown();
    }

    // Looks the dialog up by object name among the shown widgets, so null means none is on screen.
    // open() and TearDown() both rely on that.
    static FiskReadDialog* dialog() { return shownNamed<FiskReadDialog>(QStringLiteral("fiskReadDialog")); }

    // Opens the dialog the way the page does; the result lands in m_result when it closes.
    FiskReadDialog* open()
    {
        // A test may open the dialog twice; without the reset, the answer of the first closing
        // would satisfy a wait meant for the second.
        m_result.reset();
        // The task is kept in a member because the coroutine goes on running after open() returns,
        // until the dialog closes. A second open() replaces the finished task of the first.
        m_task.emplace(run(m_window.get(), m_session));
        FiskReadDialog* d = nullptr;
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value. After a timeout the caller gets null.
        EXPECT_TRUE(waitUntil([&] { return (d = dialog()) != nullptr; }));
        test::settle();
        return d;
    }
    // The session is taken by value, so the coroutine frame holds its own copy across the
    // suspension. The context is a bare pointer and must outlive the task, which m_window does.
    QCoro::Task<void> run(QWidget* context, AppSession s)
    {
        const bool saved = co_await showReadFiskReceipt(context, s, FiskRepository(s));
        // Written only once the dialog has closed, which gives m_result three states: empty while
        // open, false when closed with nothing saved, true after at least one save.
        m_result = saved;
    }

    // The receipt's rows of the server, for the demo firm.
    static int storedOnServer(const QString& pfr)
    {
        // Blocks until the server has answered, so it can be compared directly or polled inside
        // waitUntil. The list is narrowed to one number in the year 2026: 0 means not stored, 1
        // stored once.
        return int(server::ApiClient(s_server->url()).fiskList(ZuvServerProcess::demoFirmId(), pfr, QStringLiteral("2026"), session().token).result().size());
    }
    // Gone from the server, whether it was there or not.
    static void removeOnServer(const QString& pfr)
    {
        // Asking first keeps a delete from being sent for a receipt that is not there. Waiting for
        // the delete makes sure the next step of the test already finds the row gone.
        if (storedOnServer(pfr) > 0)
            server::ApiClient(s_server->url()).fiskDelete(ZuvServerProcess::demoFirmId(), pfr, QStringLiteral("2026"), session().token).waitForFinished();
    }
    // Reads the local database for the test's own session. The tests that save for another firm
    // use it to show that the receipt did not land here.
    QList<FiskReceipt> local() { return ZUV_WAIT(FiskRepository(m_session).loadLocal()); }

    // Set only between SetUpTestSuite and TearDownTestSuite; the site itself belongs to
    // FiskOwnVerificationSite.
    static inline test::FiskVerificationSite* s_site = nullptr;
    AppSession m_session;
    std::optional<QCoro::Task<void>> m_task;
    std::optional<bool> m_result;
};

TEST_F(FiskReadDialogTest, AScannedLinkEndedByEnterIsVerifiedAndSnimiSavesItForTheOpenFirm)
{
    const QString pfr = QStringLiteral("AB12CD34-AB12CD34-3101");
    // Another test saves the same receipt. A row left over would turn this reading into a
    // duplicate, with "Snimi" disabled.
    removeOnServer(pfr);
    int notices = 0;
    // Counts only notices that match this session, so the check for exactly one at the end covers
    // both a missing notice and a repeated one.
    const auto counter = QObject::connect(&FiskReceiptSavedNotifier::changes(), &FiskReceiptSavedNotifier::changed,
                                          [&](std::shared_ptr<const FiskReceiptSaved> n) { notices += n->matches(m_session) ? 1 : 0; });
    FiskReadDialog* d = open();
    QLineEdit* field = d->findChild<QLineEdit*>(QStringLiteral("fisk-scanner-url"));
    ASSERT_TRUE(field->hasFocus());
    // 820 wide over a window with room for it.
    ASSERT_GT(m_window->width(), 880);
    EXPECT_EQ(d->width(), 820);
    // The empty, read-only field shows its caret at its start: an upright line there that is not
    // there once the field has no focus.
    test::settle();
    // Measures the longest unbroken vertical run of dark pixels (grey below 100) in columns 2 to
    // 13. The outer two columns and three rows at the top and bottom are left out, so a border
    // there does not count. A column dark in rows 8 to 23 gives 16; one light pixel in between
    // starts the count again at 0.
    const auto tallestLine = [&](const QImage& face) {
        int tallest = 0;
        for (int x = 2; x < 14; ++x) {
            int run = 0;
            for (int y = 3; y < face.height() - 3; ++y) {
                run = qGray(face.pixel(x, y)) < 100 ? run + 1 : 0;
                tallest = std::max(tallest, run);
            }
        }
        return tallest;
    };
    // Half the font height separates a caret from anything smaller. With a font height of 18 the
    // limit is 9, so a caret 16 rows high passes and a field without one must stay below 9.
    EXPECT_GE(tallestLine(field->grab().toImage()), field->fontMetrics().height() / 2);
    d->findChild<QPushButton*>(QStringLiteral("fiskCamera"))->setFocus();
    EXPECT_LT(tallestLine(field->grab().toImage()), field->fontMetrics().height() / 2);
    // Gives the field back the focus that the caret check moved to the camera button, so the scan
    // starts from the state the dialog opened in.
    field->setFocus();
    QTest::keyClicks(field, s_site->link(QStringLiteral("pp-demo")));
    // Checked straight after the last key, without waiting: the count is the whole link, so no
    // character was lost, and the scan has not yet been closed by its end key or its pause.
    EXPECT_EQ(d->statusText(), QStringLiteral("QR skener: prijem podataka (%1 znakova)...").arg(s_site->link(QStringLiteral("pp-demo")).size()));
    QTest::keyClick(field, Qt::Key_Return);
    // Both conditions are needed: the verified data being there does not by itself say that the
    // reading has finished, and the texts below are compared only when it has. On a timeout the
    // dialog's error line is printed.
    ASSERT_TRUE(waitUntil([&] { return d->verifiedData().has_value() && !d->busy(); })) << d->errorText().toStdString();
    EXPECT_EQ(d->statusText(), QStringLiteral("QR skener: pronađen fiskalni URL."));
    EXPECT_EQ(d->messageText(), QStringLiteral("Račun je uspešno očitan i odgovara izabranoj firmi. Kliknite Snimi da se upiše u tabelu."));
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("fiskReadNumber"))->text(), QStringLiteral("Broj računa: ") + pfr);
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("fiskReadSeller"))->text(), QStringLiteral("Prodavac: 108200006, Agro Bačka d.o.o."));
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("fiskReadAmount"))->text(), QStringLiteral("Iznos: 2 350.00"));
    // The dialog grows for the receipt's lines: the link field, the buttons and every line keep
    // their height, one under the other, and none is cut off at the dialog's foot.
    QPushButton* camera = d->findChild<QPushButton*>(QStringLiteral("fiskCamera"));
    QWidget* values = d->findChild<QWidget*>(QStringLiteral("fiskReadValues"));
    // True once the layout has come to rest. Posted events are sent first so that pending layout
    // requests take effect. A widget that wraps its text is measured by heightForWidth at its
    // present width, since its size hint does not give the height needed there; the others are
    // measured by their size hint.
    const auto laidOut = [&] {
        QCoreApplication::sendPostedEvents();
        const auto full = [](QWidget* w) {
            const int needed = w->hasHeightForWidth() ? w->heightForWidth(w->width()) : w->sizeHint().height();
            return w->isVisible() && w->height() >= needed;
        };
        // The widgets may sit in different parents, so positions are brought into the dialog's
        // coordinates before they are compared with each other or with its rectangle.
        const QRect valuesInDialog(values->mapTo(d, QPoint()), values->size());
        return full(field) && full(camera) && full(values) && full(d->findChild<QLabel*>(QStringLiteral("fiskReadMessage")))
            && camera->mapTo(d, QPoint()).y() >= field->mapTo(d, QPoint()).y() + field->height() && d->rect().contains(valuesInDialog);
    };
    ASSERT_TRUE(waitUntil(laidOut)) << "link field " << field->height() << " of " << field->sizeHint().height() << ", camera " << camera->height()
                                    << ", dialog " << d->height() << ", values " << values->height() << " of " << values->sizeHint().height() << " at "
                                    << values->mapTo(d, QPoint()).y() << ", message " << d->findChild<QLabel*>(QStringLiteral("fiskReadMessage"))->height()
                                    << " of " << d->findChild<QLabel*>(QStringLiteral("fiskReadMessage"))->sizeHint().height() << ", camera at "
                                    << camera->mapTo(d, QPoint()).y() << " field at " << field->mapTo(d, QPoint()).y();
    test::saveScreenshot(d, QStringLiteral("fisk_read_verified"));
    // The counter, the kind and the amount stand in one row, each whole; where the row is narrow
    // they wrap onto further lines rather than running off its edge.
    QLabel* receiptCounter = d->findChild<QLabel*>(QStringLiteral("fiskReadCounter"));
    QLabel* kind = d->findChild<QLabel*>(QStringLiteral("fiskReadKind"));
    QLabel* amount = d->findChild<QLabel*>(QStringLiteral("fiskReadAmount"));
    ASSERT_TRUE(receiptCounter && kind && amount);
    EXPECT_EQ(receiptCounter->text(), QStringLiteral("Brojač: 3101/3101PP"));
    EXPECT_EQ(kind->text(), QStringLiteral("Tip: PP"));
    EXPECT_EQ(receiptCounter->y(), amount->y());
    for (QLabel* value : {receiptCounter, kind, amount})
        EXPECT_GE(value->width(), value->sizeHint().width()) << value->text().toStdString();
    const int oneLine = values->height();
    // Just wide enough for the amount with 4 pixels to spare, which leaves no room for a second
    // value beside it.
    const int narrow = amount->sizeHint().width() + 4;
    // Resized by hand, with the height the widget itself asks for at that width, so the wrapping
    // is tested without having to squeeze the whole dialog.
    values->resize(narrow, values->heightForWidth(narrow));
    ASSERT_TRUE(waitUntil([&] { return amount->y() > receiptCounter->y() && kind->y() > receiptCounter->y(); }));
    // Three values under one another need more than twice the height of one row: with a row of 20,
    // three rows come to at least 60, over the limit of 40.
    EXPECT_GT(values->height(), 2 * oneLine);
    for (QLabel* value : {receiptCounter, kind, amount})
        EXPECT_LE(value->x() + value->width(), narrow) << value->text().toStdString();
    // Tells the surrounding layout to place the widget again after the manual resize, before
    // "Snimi" is clicked.
    values->updateGeometry();
    QPushButton* save = d->actionButton(QStringLiteral("Snimi"));
    ASSERT_TRUE(save->isEnabled());
    test::click(save);
    // Without AUTO a successful save also closes the dialog, so the result arriving is the sign
    // that saving is complete.
    ASSERT_TRUE(waitUntil([&] { return m_result.has_value(); }));
    EXPECT_TRUE(*m_result);
    EXPECT_EQ(storedOnServer(pfr), 1);
    // The server row alone is not enough: a save for the open firm has to reach the local database
    // as well.
    bool here = false;
    for (const FiskReceipt& r : local())
        here = here || r.pfr() == pfr;
    EXPECT_TRUE(here);
    EXPECT_EQ(notices, 1);
    // The handler writes to a local variable of this test, while the notifier goes on living after
    // it.
    QObject::disconnect(counter);
    removeOnServer(pfr);
}

TEST_F(FiskReadDialogTest, KeysAloneScanTabToSnimiAndSaveWithEnterAndEscLeaves)
{
    // The program's own rule that Enter presses the focused button, as the application has it.
    ZuvWidgetRules::ensureInstalled();
    const QString pfr = QStringLiteral("AB12CD34-AB12CD34-3101");
    removeOnServer(pfr);
    FiskReadDialog* d = open();
    QLineEdit* field = d->findChild<QLineEdit*>(QStringLiteral("fisk-scanner-url"));
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClicks(field, s_site->link(QStringLiteral("pp-demo")));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return d->verifiedData().has_value() && !d->busy(); })) << d->errorText().toStdString();
    // An Enter right after a scan is the scanner's own line end: the user's comes later.
    QTest::qWait(2100); // a fixed time on purpose: the 2 s after a scanner key, in which an Enter is the scanner's, pass
    QPushButton* save = d->actionButton(QStringLiteral("Snimi"));
    // Each Tab goes to whichever widget has the focus at that moment. The limit of 12 ends the
    // loop if "Snimi" cannot be reached by Tab, and the check after it then fails instead of the
    // test running forever.
    for (int i = 0; i < 12 && QApplication::focusWidget() != save; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), save);
    QTest::keyClick(save, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return m_result.has_value(); }));
    EXPECT_TRUE(*m_result);
    EXPECT_EQ(storedOnServer(pfr), 1);
    removeOnServer(pfr);

    // Esc is "Izlaz": the dialog opened again closes without saving anything.
    d = open();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return m_result.has_value(); }));
    // False although a receipt was saved a moment ago: the result speaks for this opening of the
    // dialog only.
    EXPECT_FALSE(*m_result);
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(FiskReadDialogTest, AScanWithoutAnEndKeyIsTakenAfterItsPauseAndTypingWithoutALinkIsDropped)
{
    FiskReadDialog* d = open();
    QLineEdit* field = d->findChild<QLineEdit*>(QStringLiteral("fisk-scanner-url"));
    // Text without a link still shows in the field as it is typed, but no verification may come of
    // it once the pause has ended the scan.
    QTest::keyClicks(field, QStringLiteral("obican tekst"));
    EXPECT_EQ(field->text(), QStringLiteral("obican tekst"));
    QTest::qWait(700); // a fixed time on purpose: past the scan's pause, and no reading may start within it
    EXPECT_FALSE(d->busy());
    EXPECT_FALSE(d->verifiedData());
    // Control keys and Ctrl chords are not scanner input.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("obican tekst"));

    // No Enter follows, so only the pause after the last character can start the reading.
    QTest::keyClicks(field, s_site->link(QStringLiteral("pp-nepoznat")));
    ASSERT_TRUE(waitUntil([&] { return d->verifiedData().has_value() && !d->busy(); }, 20000));
    // The receipt itself verifies, and verifiedData() is set, but its buyer 999999999 matches
    // neither the open firm nor another one in the session. Being verified and being savable are
    // therefore separate states.
    EXPECT_EQ(d->errorText(), QStringLiteral("Račun ne pripada nijednoj firmi kojoj ovaj operater ima pristup. PIB izabrane firme: ")
                                  + demoPib() + QStringLiteral(", ID kupca/PIB: 999999999"));
    EXPECT_FALSE(d->actionButton(QStringLiteral("Snimi"))->isEnabled());
    test::click(d->actionButton(QStringLiteral("Izlaz")));
    ASSERT_TRUE(waitUntil([&] { return m_result.has_value(); }));
    EXPECT_FALSE(*m_result);
}

TEST_F(FiskReadDialogTest, KeysWhileAnotherWindowIsAboveAreNotScannerInput)
{
    FiskReadDialog* d = open();
    QLineEdit* field = d->findChild<QLineEdit*>(QStringLiteral("fisk-scanner-url"));
    const QString before = d->statusText();
    // A separate modal window (a print dialog, a file chooser) over the page: what reaches the
    // dialog's field meanwhile is not the scanner's.
    QDialog above;
    // Modal but opened with show(), which returns at once, where exec() would hold the test until
    // the window closed.
    above.setModal(true);
    above.show();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeModalWidget() == &above; }));
    // QTest hands the keys to the field itself even though another window is modal, so it is the
    // dialog's own check that has to turn them away.
    QTest::keyClicks(field, s_site->link(QStringLiteral("pp-demo")));
    QTest::keyClick(field, Qt::Key_Return);
    QTest::qWait(700); // a fixed time on purpose: no reading may start within it
    EXPECT_EQ(d->statusText(), before);
    EXPECT_FALSE(d->busy());
    EXPECT_FALSE(d->verifiedData());
    above.close();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeModalWidget() != &above; }));
    // With the window gone the scanner is heard again.
    field->clear();
    QTest::keyClicks(field, s_site->link(QStringLiteral("pp-demo")));
    // The count is that of one link alone. Had the keys sent under the modal window been kept, the
    // buffer would now hold twice as many characters.
    EXPECT_EQ(d->statusText(), QStringLiteral("QR skener: prijem podataka (%1 znakova)...").arg(s_site->link(QStringLiteral("pp-demo")).size()));
}

TEST_F(FiskReadDialogTest, AReceiptStoredAlreadyIsShownWithWhereItIsAndCannotBeSaved)
{
    FiskReadDialog* d = open();
    // Nothing in the dialog is touched: it has to notice the new clipboard text by itself.
    QGuiApplication::clipboard()->setText(s_site->link(QStringLiteral("pp-stored")));
    ASSERT_TRUE(waitUntil([&] { return d->verifiedData().has_value() && !d->busy(); })) << d->errorText().toStdString();
    EXPECT_EQ(d->statusText(), QStringLiteral("Clipboard: pronađen fiskalni URL."));
    // The message puts together the firm that holds the receipt with the user and operator who
    // entered it, so the operator knows where to look.
    EXPECT_EQ(d->errorText(), QStringLiteral("Račun već postoji i nalazi se u firma: FIRM_ID ") + ZuvServerProcess::demoFirmId()
                                  + QStringLiteral(" | PIB ") + demoPib()
                                  + QStringLiteral(" | Demo Trgovina d.o.o.; ubacio korisnik: USER_ID demo; operater: OPER 00"));
    EXPECT_FALSE(d->actionButton(QStringLiteral("Snimi"))->isEnabled());
}

TEST_F(FiskReadDialogTest, ABuyerOfPublicFundsWithThePibOfTheFirmIsTheFirm)
{
    FiskReadDialog* d = open();
    QGuiApplication::clipboard()->setText(s_site->link(QStringLiteral("pp-jbkjs")));
    ASSERT_TRUE(waitUntil([&] { return d->verifiedData().has_value() && !d->busy(); })) << d->errorText().toStdString();
    // The message below is the one for an exact match, not the one for another firm of the
    // operator. Nothing is saved here, so no row has to be removed.
    EXPECT_TRUE(d->canSave());
    EXPECT_EQ(d->messageText(), QStringLiteral("Račun je uspešno očitan i odgovara izabranoj firmi. Kliknite Snimi da se upiše u tabelu."));
}

TEST_F(FiskReadDialogTest, ThreeLinksOnTheClipboardTakeTheFirstWithoutAutoAndAllInAutoWhereADuplicateWaitsForNastavi)
{
    const QString first = QStringLiteral("AB12CD34-AB12CD34-3102");
    const QString third = QStringLiteral("AB12CD34-AB12CD34-3103");
    removeOnServer(first);
    removeOnServer(third);
    FiskReadDialog* d = open();
    // Four links, three of them different, with a comma, a bracket and a full stop directly after
    // them. Extraction drops that punctuation and the repeat, leaving pp-demo-2, pp-stored,
    // pp-demo-3. That is why the status speaks of 3 links now and of 2/3 and 3/3 later.
    const QString text = QStringLiteral("Računi: ") + s_site->link(QStringLiteral("pp-demo-2")) + QStringLiteral(", zatim (")
                         + s_site->link(QStringLiteral("pp-stored")) + QStringLiteral(") i ") + s_site->link(QStringLiteral("pp-demo-3"))
                         + QStringLiteral(". I opet ") + s_site->link(QStringLiteral("pp-demo-2"));
    QGuiApplication::clipboard()->setText(text);
    ASSERT_TRUE(waitUntil([&] { return d->verifiedData().has_value() && !d->busy(); }));
    EXPECT_EQ(d->statusText(), QStringLiteral("Clipboard: pronađeno 3 fiskalnih URL-ova; obrađuje se prvi. Uključi AUTO za sve redom."));
    EXPECT_EQ(d->linkText(), s_site->link(QStringLiteral("pp-demo-2")));
    // Outside AUTO, reading alone stores nothing.
    EXPECT_EQ(storedOnServer(first), 0);

    // AUTO does not take the same clipboard text again; a new copy of it is a new text.
    d->skipAutoCurrent();
    auto* autoButton = d->findChild<QPushButton*>(QStringLiteral("fiskAuto"));
    // QIcon has no comparison of its own, so both icons are drawn at 20 by 20 and compared by
    // their pixels.
    const QImage readIcon = autoButton->icon().pixmap(QSize(20, 20)).toImage();
    test::click(autoButton);
    EXPECT_TRUE(d->autoMode());
    // On, the button says "AUTO uključen" and shows a pause icon in place of the clipboard's.
    EXPECT_EQ(autoButton->text(), QStringLiteral("AUTO uključen"));
    EXPECT_NE(autoButton->icon().pixmap(QSize(20, 20)).toImage(), readIcon);
    EXPECT_EQ(d->statusText(),
              QStringLiteral("AUTO je uključen. Ispravan račun se odmah snima i čeka se sledeći QR/URL iz skenera ili clipboard-a."));
    // AUTO saves by itself, which leaves nothing for "Snimi" to do, so the button is hidden and
    // not merely disabled.
    EXPECT_FALSE(d->actionButton(QStringLiteral("Snimi"))->isVisible());
    // The trailing space makes it a different text with the same three links in the same order.
    QGuiApplication::clipboard()->setText(text + u' ');
    QPushButton* next = nullptr;
    // The first link is saved without a notice; the second is a duplicate and stops the run. By
    // the time "Nastavi" appears, the first receipt must be on the server and the third is still
    // to come.
    ASSERT_TRUE(waitUntil([&] { return (next = dialogButton(QStringLiteral("Nastavi"))) != nullptr; }, 20000));
    EXPECT_EQ(storedOnServer(first), 1);
    EXPECT_EQ(d->statusText(), QStringLiteral("Clipboard: fiskalni URL 2/3."));
    test::saveScreenshot(m_window.get(), QStringLiteral("fisk_read_auto_notice"));
    QStringList notice;
    // The notice and the reading dialog are both ZuvConfirmDialogs. Walking up from the button and
    // stopping at the nearest one gives the notice, so the labels of the reading dialog are not
    // searched.
    for (QWidget* p = next; p; p = p->parentWidget())
        if (auto* box = qobject_cast<ZuvConfirmDialog*>(p)) {
            notice = labelTexts(box);
            break;
        }
    EXPECT_TRUE(notice.join(u'\n').contains(QStringLiteral("Račun već postoji i nalazi se u firma: FIRM_ID "))) << notice.join(u'|').toStdString();
    test::click(next);
    // Polls the server as well as the dialog: the row may be there before the dialog has set its
    // last message, so busy() has to be over too.
    ASSERT_TRUE(waitUntil([&] { return storedOnServer(third) == 1 && !d->busy(); }, 20000));
    EXPECT_EQ(d->statusText(), QStringLiteral("Clipboard: fiskalni URL 3/3."));
    EXPECT_EQ(d->messageText(), QStringLiteral("Račun je snimljen. AUTO čeka sledeći fiskalni QR/URL iz skenera ili clipboard-a."));
    // After a save in AUTO the field is empty again, ready for the next link.
    EXPECT_EQ(d->linkText(), QString());
    test::click(d->actionButton(QStringLiteral("Izlaz")));
    ASSERT_TRUE(waitUntil([&] { return m_result.has_value(); }));
    // One duplicate in the run does not spoil the result; at least one saved receipt is enough.
    EXPECT_TRUE(*m_result);
    // Other tests read pp-demo-2 again and need to find it savable.
    removeOnServer(first);
    removeOnServer(third);
}

TEST_F(FiskReadDialogTest, APictureOfTheQrCodeTurnedByNinetyDegreesIsRead)
{
    FiskReadDialog* d = open();
    // A picture is looked at when the clipboard's text changed: text first, then the picture.
    QGuiApplication::clipboard()->setText(QStringLiteral("nešto drugo"));
    QTest::qWait(1500); // a fixed time on purpose: a clipboard text counts once it has stood for a second
    const QImage qr = fiskQrImageFromUrl(s_site->link(QStringLiteral("pr-demo"))).transformed(QTransform().rotate(90));
    // The code is placed off the edges of a larger white page, so it has to be found within the
    // picture and not just read from an image it fills.
    QImage page(900, 700, QImage::Format_RGB32);
    page.fill(Qt::white);
    // The painter is a temporary that ends with this statement, so the drawing is finished before
    // the page is copied to the clipboard.
    QPainter(&page).drawImage(300, 150, qr);
    QGuiApplication::clipboard()->setImage(page);
    ASSERT_TRUE(waitUntil([&] { return d->verifiedData().has_value() && !d->busy(); }, 20000)) << d->statusText().toStdString();
    EXPECT_EQ(d->statusText(), QStringLiteral("Clipboard: pronađen QR kod na slici."));
    EXPECT_EQ(d->linkText(), s_site->link(QStringLiteral("pr-demo")));
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("fiskReadNumber"))->text(), QStringLiteral("Broj računa: AB12CD34-AB12CD34-3201"));
}

TEST_F(FiskReadDialogTest, AReceiptOfAnotherFirmOfTheOperatorIsSavedForThatFirmAndNotHere)
{
    // The demo user's second firm on the same server, with the receipts application only.
    const QString second = QStringLiteral("00125");
    const QString secondPib = QStringLiteral("105555557");
    // The firm must be in the session before open(), because the dialog works on the copy it is
    // given there. The buyer number on the receipt, 105555557, is matched against the PIB of the
    // firms in this list.
    AppFirmAccess other;
    other.firmId = second;
    other.naziv = QStringLiteral("Druga Demo d.o.o.");
    other.pib = secondPib;
    other.url = m_session.workServerUrl;
    other.apl = QStringLiteral("x");
    m_session.accessibleFirms.append(other);
    QString noticeFirm;
    // Takes the firm of the notice as it comes, without matches(): the notice has to name the firm
    // that received the receipt, not the open one.
    const auto listener = QObject::connect(&FiskReceiptSavedNotifier::changes(), &FiskReceiptSavedNotifier::changed,
                                           [&](std::shared_ptr<const FiskReceiptSaved> n) { noticeFirm = n->firmId; });

    FiskReadDialog* d = open();
    QGuiApplication::clipboard()->setText(s_site->link(QStringLiteral("pp-druga")));
    ASSERT_TRUE(waitUntil([&] { return d->verifiedData().has_value() && !d->busy(); })) << d->errorText().toStdString();
    EXPECT_EQ(d->messageText(), QStringLiteral("Račun ne pripada izabranoj firmi. PIB firme: ") + demoPib()
                                    + QStringLiteral(", ID kupca/PIB: 105555557. Pošto operater ima pristup firmi 00125 (105555557 Druga Demo "
                                                     "d.o.o.), Snimi je dozvoljen i račun će biti snimljen za tu firmu."));
    test::click(d->actionButton(QStringLiteral("Snimi")));
    ASSERT_TRUE(waitUntil([&] { return m_result.has_value(); }));
    EXPECT_TRUE(*m_result);
    const QString pfr = QStringLiteral("EF56GH78-EF56GH78-4101");
    const server::ApiClient api(s_server->url());
    EXPECT_EQ(api.fiskList(second, pfr, QStringLiteral("2026"), m_session.token).result().size(), 1);
    // The open firm's local database must stay as it was, since the receipt belongs to 00125.
    for (const FiskReceipt& r : local())
        EXPECT_NE(r.pfr(), pfr);
    EXPECT_EQ(noticeFirm, second);
    QObject::disconnect(listener);

    // Read again, it is a duplicate stored in the other firm, by this user and operator.
    d = open();
    // The link is on the clipboard already; the added space makes this a new text.
    QGuiApplication::clipboard()->setText(s_site->link(QStringLiteral("pp-druga")) + u' ');
    ASSERT_TRUE(waitUntil([&] { return d->verifiedData().has_value() && !d->busy(); })) << d->errorText().toStdString();
    EXPECT_EQ(d->errorText(), QStringLiteral("Račun već postoji i nalazi se u firma: FIRM_ID 00125 | PIB 105555557 | Druga Demo d.o.o.; "
                                             "ubacio korisnik: USER_ID ")
                                  + ZuvServerProcess::demoUserId() + QStringLiteral(" | PIB ") + demoPib()
                                  + QStringLiteral(" | Demo Korisnik; operater: OPER 00 | Glavni operater"));
    EXPECT_FALSE(d->actionButton(QStringLiteral("Snimi"))->isEnabled());
    // Deleted directly because removeOnServer() works on the demo firm only.
    api.fiskDelete(second, pfr, QStringLiteral("2026"), m_session.token).waitForFinished();
}

TEST_F(FiskReadDialogTest, AReceiptOfAFirmOnTheUsersOwnServerIsSavedThereThroughTheCentralsTicket)
{
    // The user's own work server: a second zuv_server over the same data, as the central's
    // customer server is in the tests; the central hands out tickets that only it takes.
    ZuvServerProcess::Options options;
    options.dataDir = s_server->dataDir();
    options.serverId = QStringLiteral("cust-fisk");
    options.tlsCertificate = s_site->certificate();
    options.tlsKey = s_site->key();
    ZuvServerProcess own(options);
    ASSERT_TRUE(own.isRunning()) << own.error().toStdString();
    const QString third = QStringLiteral("00126");
    const QString thirdPib = QStringLiteral("106666665");
    // Used twice, as JSON in the central database and as a map in the session, so the server side
    // and the dialog agree on where the firm lives.
    const QJsonObject route{{"source", "owner"}, {"effective_url", own.url()}, {"work_server_id", "cust-fisk"}};
    {
        sql::Database central(s_server->centralDatabase());
        // REPLACE, so that the row carries the address of the server just started even if the firm
        // is already there. The year and the access right do not depend on that address, so rows
        // already present are kept.
        central.execute(QStringLiteral("INSERT OR REPLACE INTO firms(firm_id, naziv, pib, route) VALUES(?, 'Treća Demo d.o.o.', ?, ?)"),
                        {third, thirdPib, QString::fromUtf8(QJsonDocument(route).toJson(QJsonDocument::Compact))});
        central.execute(QStringLiteral("INSERT OR IGNORE INTO firm_years(firm_id, year) VALUES(?, '2026')"), {third});
        central.execute(QStringLiteral("INSERT OR IGNORE INTO firm_access(user_id, oper_id, firm_id, apl, readonly, rights) "
                                       "VALUES(?, '00', ?, 'x', 0, '{}')"),
                        {ZuvServerProcess::demoUserId(), third});
    }
    // The firm as the login lists it: routed to the owner's server.
    AppFirmAccess other;
    other.firmId = third;
    other.naziv = QStringLiteral("Treća Demo d.o.o.");
    other.pib = thirdPib;
    other.url = own.url();
    other.apl = QStringLiteral("x");
    other.serverRoute = route.toVariantMap();
    m_session.accessibleFirms.append(other);
    QString noticeFirm;
    QString noticeUrl;
    // The address is recorded along with the firm, because here the two servers have to be told
    // apart.
    const auto listener = QObject::connect(&FiskReceiptSavedNotifier::changes(), &FiskReceiptSavedNotifier::changed,
                                           [&](std::shared_ptr<const FiskReceiptSaved> n) {
                                               noticeFirm = n->firmId;
                                               noticeUrl = n->serverUrl;
                                           });

    FiskReadDialog* d = open();
    QGuiApplication::clipboard()->setText(s_site->link(QStringLiteral("pp-treca")));
    ASSERT_TRUE(waitUntil([&] { return d->verifiedData().has_value() && !d->busy(); })) << d->errorText().toStdString();
    EXPECT_EQ(d->errorText(), QString());
    EXPECT_EQ(d->messageText(), QStringLiteral("Račun ne pripada izabranoj firmi. PIB firme: ") + demoPib()
                                    + QStringLiteral(", ID kupca/PIB: 106666665. Pošto operater ima pristup firmi 00126 (106666665 Treća Demo "
                                                     "d.o.o.), Snimi je dozvoljen i račun će biti snimljen za tu firmu."));
    // Nothing goes to the open firm's server: a save there would fail.
    server::test::setFault(s_server->url(), QStringLiteral("POST"), QStringLiteral("/fisk/save"), 500, R"({"detail":"Pogrešan server."})");
    test::click(d->actionButton(QStringLiteral("Snimi")));
    ASSERT_TRUE(waitUntil([&] { return m_result.has_value(); })) << d->errorText().toStdString();
    // Removed as soon as the save is over, so the faults do not reach the steps that follow.
    server::test::clearFaults(s_server->url());
    EXPECT_TRUE(*m_result) << d->errorText().toStdString();
    const QString pfr = QStringLiteral("JK90LM12-JK90LM12-5101");
    EXPECT_EQ(server::ApiClient(own.url()).fiskList(third, pfr, QStringLiteral("2026"), m_session.token).result().size(), 1);
    for (const FiskReceipt& r : local())
        EXPECT_NE(r.pfr(), pfr);
    EXPECT_EQ(noticeFirm, third);
    EXPECT_EQ(noticeUrl, own.url());
    QObject::disconnect(listener);

    // Read again: the duplicate is found on the owner's server too.
    d = open();
    QGuiApplication::clipboard()->setText(s_site->link(QStringLiteral("pp-treca")) + u' ');
    ASSERT_TRUE(waitUntil([&] { return d->verifiedData().has_value() && !d->busy(); })) << d->errorText().toStdString();
    // Only the part about the firm is compared; who entered the receipt follows after the
    // semicolon.
    EXPECT_TRUE(d->errorText().startsWith(QStringLiteral("Račun već postoji i nalazi se u firma: FIRM_ID 00126 | PIB 106666665 | "
                                                         "Treća Demo d.o.o.;")))
        << d->errorText().toStdString();
    EXPECT_FALSE(d->actionButton(QStringLiteral("Snimi"))->isEnabled());
}

// A save refused because the firm has no such business year says so in words, with the years the
// firm has, never with the route and status; "Snimi" stays on for another try.
TEST_F(FiskReadDialogTest, ASaveInAYearTheFirmDoesNotHaveSaysItInWordsWithTheYearsItHas)
{
    // The years named in the expected message come from this list, while the first sentence is the
    // server's own "detail".
    m_session.availableYears = {QStringLiteral("2026")};
    FiskReadDialog* d = open();
    QGuiApplication::clipboard()->setText(s_site->link(QStringLiteral("pp-demo-2")));
    ASSERT_TRUE(waitUntil([&] { return d->verifiedData().has_value() && !d->busy(); })) << d->errorText().toStdString();
    ASSERT_TRUE(d->canSave());
    // The refusal is staged, so no firm without the year has to be set up. The "reason" field
    // states the cause in a form that does not depend on the wording of "detail".
    server::test::setFault(s_server->url(), QStringLiteral("POST"), QStringLiteral("/fisk/save"), 404,
                           R"({"detail":"Poslovna godina 2025 ne postoji za firmu 00123.","reason":"no_business_year"})");
    test::click(d->actionButton(QStringLiteral("Snimi")));
    // Waits for an error and not for m_result, because a refused save leaves the dialog open.
    ASSERT_TRUE(waitUntil([&] { return !d->busy() && !d->errorText().isEmpty(); }));
    server::test::clearFaults(s_server->url());
    EXPECT_EQ(d->errorText(), QStringLiteral("Poslovna godina 2025 ne postoji za firmu 00123. Poslovne godine firme: 2026. "
                                             "Otvorite jednu od njih i očitajte račun ponovo."));
    EXPECT_TRUE(d->actionButton(QStringLiteral("Snimi"))->isEnabled());
}

TEST_F(FiskReadDialogTest, AFirmSwitchDuringTheSaveLeavesTheReceiptOnTheServerOnlyAndSaysSo)
{
    FiskReadDialog* d = open();
    QGuiApplication::clipboard()->setText(s_site->link(QStringLiteral("pp-demo-2")));
    ASSERT_TRUE(waitUntil([&] { return d->verifiedData().has_value() && !d->busy(); })) << d->errorText().toStdString();
    ASSERT_TRUE(d->canSave());
    // The server takes its time to answer; meanwhile the operator opens another year.
    server::test::setFault(s_server->url(), QStringLiteral("POST"), QStringLiteral("/fisk/save"), 200,
                           R"({"ok":true,"row":{"pfr":"AB12CD34-AB12CD34-3102"},"erac_rows":[]})", "application/json", 800);
    test::click(d->actionButton(QStringLiteral("Snimi")));
    // The save has reached the server, which holds its answer, before the year changes.
    ASSERT_TRUE(waitUntil([] { return test::faultTaken(s_server->url(), QStringLiteral("POST"), QStringLiteral("/fisk/save")); }));
    // A copy, so m_session and the dialog keep the year the save was started in.
    AppSession other = m_session;
    other.posGod = QStringLiteral("2025");
    // The local database now belongs to 2025 while the save still in progress belongs to the
    // original session. Its rows must not be written into the database of another year, which is
    // why the dialog has to report the switch even though the server answered with success.
    LocalDb::instance().initForSession(other).waitForFinished();
    ASSERT_TRUE(waitUntil([&] { return !d->busy(); }));
    server::test::clearFaults(s_server->url());
    EXPECT_EQ(d->errorText(), QStringLiteral("Račun je snimljen na serveru; promenjena je firma. Osvežite originalnu firmu pre ponavljanja."));
    // The dialog stays open with the receipt still savable, so the operator can repeat the step
    // after refreshing the original firm.
    EXPECT_TRUE(d->actionButton(QStringLiteral("Snimi"))->isEnabled());
}

// A camera that the test points at codes.
class TestCamera : public FiskCameraSource
{
public:
    // The dialog creates the camera through the factory, so this is the test's only way to reach
    // it. The QPointer turns null when the object is destroyed, so a camera already gone is not
    // taken for a live one.
    static inline QPointer<TestCamera> current;
    TestCamera() { current = this; }
};

TEST_F(FiskReadDialogTest, TheCameraGivesTheFirstVerificationLinkItSeesAndIzlazLeavesTheDialogAsItWas)
{
    // The factory is in force only as long as this object lives, so it has to stay in a named
    // variable until the test ends.
    const ZuvScopedOverride testCameras = FiskCameraSource::setFactory([](QWidget*) { return new TestCamera(); });
    FiskReadDialog* d = open();
    QPushButton* camera = d->findChild<QPushButton*>(QStringLiteral("fiskCamera"));
    test::click(camera);
    ASSERT_TRUE(waitUntil([] { return TestCamera::current && shownNamed(QStringLiteral("fiskCameraDialog")); }));
    // The picture and the hint under it stand in a box of 520 by 420, the hint whole.
    auto* cameraDialog = shownNamed<ZuvConfirmDialog>(QStringLiteral("fiskCameraDialog"));
    test::settle();
    EXPECT_EQ(cameraDialog->content()->size(), QSize(520, 420));
    for (QLabel* label : cameraDialog->content()->findChildren<QLabel*>())
        if (label->text().startsWith(u"Usmerite")) {
            // The hint wraps, so the height it needs is asked for at its actual width.
            EXPECT_GE(label->height(), label->heightForWidth(label->width()));
            // The lower edge of the label, measured within the box, must not pass the box's height
            // of 420.
            EXPECT_LE(label->mapTo(cameraDialog->content(), QPoint(0, label->height())).y(), 420);
        }
    test::saveScreenshot(cameraDialog, QStringLiteral("fisk_camera_dialog"));
    QAbstractButton* leave = nullptr;
    // The reading dialog underneath has an "Izlaz" of its own, so the button is looked for only
    // among the actions of the camera dialog.
    for (QAbstractButton* b : shownNamed<ZuvConfirmDialog>(QStringLiteral("fiskCameraDialog"))->actions())
        if (b->text() == u"Izlaz")
            leave = b;
    ASSERT_NE(leave, nullptr);
    test::click(leave);
    ASSERT_TRUE(waitUntil([] { return shownNamed(QStringLiteral("fiskCameraDialog")) == nullptr; }));
    EXPECT_EQ(dialog(), d);
    EXPECT_EQ(d->linkText(), QString());
    EXPECT_FALSE(d->busy());

    test::click(camera);
    ASSERT_TRUE(waitUntil([] { return TestCamera::current && shownNamed(QStringLiteral("fiskCameraDialog")); }));
    // Four detections at once: plain text, a link to a site that does not verify receipts, and two
    // valid links. The first two are passed over and the third, ap-demo, is taken; pp-demo after
    // it is ignored.
    emit TestCamera::current->detected({QStringLiteral("nešto"), QStringLiteral("https://example.invalid/v/?vl=x"),
                                        s_site->link(QStringLiteral("ap-demo")), s_site->link(QStringLiteral("pp-demo"))});
    ASSERT_TRUE(waitUntil([&] { return d->verifiedData().has_value() && !d->busy(); })) << d->errorText().toStdString();
    EXPECT_EQ(d->linkText(), s_site->link(QStringLiteral("ap-demo")));
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("fiskReadNumber"))->text(), QStringLiteral("Broj računa: AB12CD34-AB12CD34-3301"));
}

TEST_F(FiskReadDialogTest, WithoutTheApplicationOrWritingTheDialogDoesNotOpen)
{
    // Each copy breaks one condition only: the first is read-only, the second has applications
    // without "x". Each has to be enough on its own to keep the dialog closed.
    AppSession readOnly = m_session;
    readOnly.firmReadOnly = true;
    AppSession without = m_session;
    without.operApl = QStringLiteral("RF");
    for (const AppSession& s : {readOnly, without})
        EXPECT_FALSE(ZUV_WAIT(showReadFiskReceipt(m_window.get(), s)));
    EXPECT_EQ(dialog(), nullptr);
}

} // namespace
} // namespace zuv
