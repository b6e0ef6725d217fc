// The e-invoice window as an operator meets it: real widgets offscreen over the real zuv_server and
// the real local database, keys and clicks sent, texts read back.

#include "erac/window/erac_home_page.h"

#include "app/local_db/local_db.h"
#include "app/login/login_screen.h"
#include "app/server/server_test_support.h"
#include "erac/register/erac_background_sync.h"
#include "erac/register/erac_local_db_test_support.h"
#include "erac/register/erac_repository.h"
#include "auto_posting/auto_posting_single_document.h"
#include "erac/window/erac_detail_dialog.h"
#include "erac/window/erac_document_posting.h"
#include "erac/window/service_key_status_banner.h"
#include "platform/sql/sqlite_db.h"
#include "ui/desktop/zuv_posting_refresh.h"
#include "reports/screens/zuv_report_question_dialogs.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/table_window_preferences.h"
#include "app/desktop/zuv_native_preview.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/table/zuv_table.h"
#include "code_lists/common/zuv_row_picker.h"
#include "testing/erac_test_support.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"
#include "testing/zuv_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDateEdit>
#include <QMenu>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroSignal>
#include <QDirIterator>
#include <QRegularExpression>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QProgressBar>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTableWidget>
#include <QTabBar>
#include <QWheelEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace zuv;
using zuv::test::ZuvServerProcess;

namespace {

bool waitUntil(const std::function<bool()>& condition, int milliseconds = 15000)
{
    for (int waited = 0; waited < milliseconds && !condition(); waited += 10)
        QTest::qWait(10);
    return condition();
}

template <typename T>
T* findVisible()
{
    for (QWidget* w : QApplication::allWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
            return t;
    return nullptr;
}

template <typename T>
T* visible(const QString& name)
{
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == name && w->isVisible())
            if (auto* t = qobject_cast<T*>(w))
                return t;
    return nullptr;
}

// The open alert dialog that offers a button with this text, and the button.
QPushButton* dialogButton(const QString& text)
{
    for (QWidget* w : QApplication::allWidgets())
        if (auto* dialog = qobject_cast<ZuvConfirmDialog*>(w); dialog && dialog->isVisible())
            for (QAbstractButton* b : dialog->actions())
                if (b->text() == text && b->isVisible())
                    return qobject_cast<QPushButton*>(b);
    return nullptr;
}

// Types a date into a date field from its day on, as dd mm yyyy digits, and leaves it.
void type(QDateEdit* edit, const QString& digits)
{
    edit->setFocus();
    edit->setSelectedSection(QDateTimeEdit::DaySection);
    QTest::keyClicks(edit, digits);
    QTest::keyClick(edit, Qt::Key_Tab);
}

// Closes the open message ("U redu") and gives its text.
QString acknowledge()
{
    QPushButton* ok = nullptr;
    waitUntil([&] { return (ok = dialogButton(QStringLiteral("U redu"))) != nullptr; });
    if (!ok)
        return QStringLiteral("<no message>");
    QStringList texts;
    for (QWidget* p = ok; p; p = p->parentWidget())
        if (auto* dialog = qobject_cast<ZuvConfirmDialog*>(p)) {
            for (QLabel* l : dialog->findChildren<QLabel*>())
                if (!l->text().isEmpty())
                    texts.append(l->text());
            break;
        }
    QTest::mouseClick(ok, Qt::LeftButton);
    QTest::qWait(20);
    return texts.join(u'\n');
}


class EracWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_server = std::make_unique<ZuvServerProcess>();
        ASSERT_TRUE(m_server->isRunning()) << m_server->error().toStdString();
        test::addEracTestOperators(*m_server);
        m_folders = std::make_unique<test::TempFolders>();
        m_window = test::shownWindow(QSize(1400, 900));
        EracHomePage::setSizesMainWindow(false);
        EracHomePage::setOffersMissingSync(false);
        new QVBoxLayout(m_window.get());
        EracDetailDialog::setPdfViewer([this](QByteArray pdf, QWidget*, QString fileName, QString) -> QCoro::Task<void> {
            m_shownPdfs.append({fileName, pdf});
            co_return;
        });
        EracDetailDialog::setSaveLocationProvider([this](QWidget*, const QString& suggested, const QString&) {
            return m_saveDir.filePath(suggested);
        });
    }
    void TearDown() override
    {
        m_page = nullptr;
        m_window.reset();
        EracHomePage::setSizesMainWindow(true);
        EracHomePage::setOffersMissingSync(true);
        EracHomePage::setPreparedRefreshInterval(15000);
        EracDetailDialog::setPdfViewer({});
        EracDetailDialog::setSaveLocationProvider({});
        LocalDb::instance().close().waitForFinished();
    }

    AppSession session(const QString& operId = QStringLiteral("00"))
    {
        AppSession s;
        s.userId = ZuvServerProcess::demoUserId();
        s.operId = operId;
        s.token = server::test::login(m_server->url(), test::eracOperatorUserName(operId), m_server->demoPassword(), operId);
        s.masterServerUrl = m_server->url();
        s.workServerUrl = m_server->url();
        s.storedFirmId = ZuvServerProcess::demoFirmId();
        s.storedFirmName = QStringLiteral("Demo Trgovina d.o.o.");
        s.posGod = QStringLiteral("2025");
        s.hasYearDatabase = true;
        s.operApl = operId == u"00" ? QStringLiteral("RFKZrfeox") : QStringLiteral("e");
        s.eracCanAcceptReject = s.eracCanStorno = s.eracCanPoveziArtikle = true;
        // The document store and the legacy e-invoice folder of the test.
        s.zuvEracDir = m_folders->path() + QStringLiteral("/erac");
        s.eracDraftXmlDir = m_folders->path() + QStringLiteral("/drafts");
        s.deviceId = m_deviceId;
        return s;
    }

    // The session's local database, with the server's table definitions.
    static void openLocalDb(const AppSession& s) { erac_test::openLocalDb(s); }

    EracHomePage* open(const QString& operId = QStringLiteral("00"))
    {
        const AppSession s = session(operId);
        EXPECT_FALSE(s.token.isEmpty());
        openLocalDb(s);
        m_page = new EracHomePage(s, false);
        m_window->layout()->addWidget(m_page);
        m_page->show();
        EXPECT_TRUE(waitUntil([this] { return m_page->firstLoadDone() && !m_page->busy(); })) << m_page->statusText().toStdString();
        return m_page;
    }

    QStringList ids() const
    {
        QStringList out;
        for (const EracRow& r : m_page->shownRows())
            out.append(r.invoiceId);
        return out;
    }
    int rowOf(const QString& id) const { return int(ids().indexOf(id)); }
    QString statusOf(const QString& id) const
    {
        for (const EracRow& r : m_page->shownRows())
            if (r.invoiceId == id)
                return r.status;
        return {};
    }

    // Opens the detail dialog of a row from the grid with Enter and waits for its detail.
    EracDetailDialog* openDetail(const QString& id)
    {
        const int row = rowOf(id);
        EXPECT_GE(row, 0) << id.toStdString();
        m_page->grid()->setFocus();
        m_page->selectRow(row);
        QTimer::singleShot(0, m_page, [this] { m_page->openSelected(); });
        EracDetailDialog* dialog = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (dialog = visible<EracDetailDialog>(QStringLiteral("eracDetailDialog"))) && !dialog->loading(); }));
        return dialog;
    }
    void closeDetail(EracDetailDialog* dialog)
    {
        dialog->setFocus();
        QTest::keyClick(dialog, Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([] { return !visible<EracDetailDialog>(QStringLiteral("eracDetailDialog")); }));
        EXPECT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    }
    // Presses an action of the detail dialog, types the answer of its question and confirms it.
    QString act(EracDetailDialog* dialog, const QString& action, const QString& answer, const QString& confirm = QStringLiteral("Potvrdi"))
    {
        QPushButton* b = dialog->button(action);
        EXPECT_TRUE(b && b->isVisible() && b->isEnabled()) << action.toStdString();
        if (!b)
            return {};
        QTest::mouseClick(b, Qt::LeftButton);
        QPlainTextEdit* edit = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (edit = visible<QPlainTextEdit>(QStringLiteral("eracQuestionText"))) != nullptr; }));
        if (!edit)
            return {};
        edit->setFocus();
        edit->insertPlainText(answer);
        QTest::mouseClick(dialogButton(confirm), Qt::LeftButton);
        const QString message = acknowledge();
        EXPECT_TRUE(waitUntil([&] { return !dialog->actionRunning() && !dialog->loading(); }));
        return message;
    }

    // A session of a device that remembers window sizes, none remembered yet; the page sizes its
    // window and leaving does not end the test program.
    AppSession sizingSession(const QString& device)
    {
        EracHomePage::setApplicationCloser([] {});
        EracHomePage::setSizesMainWindow(true);
        m_deviceId = device;
        const AppSession s = session();
        (void)TableWindowPreferences::clear(zuvDesktopSession(s), QStringLiteral("_EracHomePageState"), {}, QStringLiteral("window"));
        return s;
    }

    // Checks the draft, sends it by keys and gives the report's text; the report stays open.
    QString sendPreparedByKeys(const QString& fileName)
    {
        m_page->setPreparedChecked(fileName, true);
        QPushButton* send = m_page->button(QStringLiteral("eracPreparedSend"));
        EXPECT_TRUE(waitUntil([&] { return send->isEnabled(); }));
        send->setFocus();
        QTest::keyClick(send, Qt::Key_Space);
        QLabel* report = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (report = visible<QLabel>(QStringLiteral("eracSendReportText"))) != nullptr; }));
        return report ? report->text() : QStringLiteral("<no report>");
    }

    std::unique_ptr<ZuvServerProcess> m_server;
    std::unique_ptr<test::TempFolders> m_folders;
    std::unique_ptr<QWidget> m_window;
    QPointer<EracHomePage> m_page;
    QList<QPair<QString, QByteArray>> m_shownPdfs;
    QTemporaryDir m_saveDir;
    QString m_deviceId;
};

} // namespace

TEST_F(EracWindowTest, ListsOfSentAndReceivedDocumentsComeFromTheRegister)
{
    open();
    EXPECT_EQ(m_page->grid()->displayedCount(), m_page->shownRows().size());
    const QStringList sent = ids();
    EXPECT_EQ(sent.size(), 12) << sent.join(u',').toStdString() << " / " << m_page->statusText().toStdString();
    EXPECT_FALSE(sent.contains(QStringLiteral("70010013"))); // reached SEF after the last synchronisation
    const QString title = visible<QLabel>(QStringLiteral("eracTabTitle"))->text();
    EXPECT_EQ(title, QStringLiteral("Poslata dokumenta: (br.stavki: 12)"));
    const int row = rowOf(QStringLiteral("70010004"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(m_page->grid()->cellText(row, 1), QStringLiteral("F-104/2025"));
    EXPECT_EQ(m_page->grid()->cellText(row, 2), QStringLiteral("(380) Račun"));
    EXPECT_EQ(m_page->grid()->cellText(row, 3), QStringLiteral("Odobren"));
    EXPECT_EQ(m_page->grid()->cellText(row, 4), QStringLiteral("04.03.2025. 10:15:00"));
    EXPECT_TRUE(m_page->grid()->cellText(row, 6).endsWith(QStringLiteral(",00")) || m_page->grid()->cellText(row, 6).contains(u','));
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_home_sent"));

    m_page->setTab(EracHomePage::Received);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    EXPECT_EQ(ids().size(), 6);
    EXPECT_EQ(visible<QLabel>(QStringLiteral("eracTabTitle"))->text(), QStringLiteral("Primljena dokumenta: (br.stavki: 6)"));
    EXPECT_EQ(m_page->grid()->cellText(rowOf(QStringLiteral("80020001")), 3), QStringLiteral("Poslat"));
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_home_received"));

    m_page->setTab(EracHomePage::Prepared);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    EXPECT_TRUE(visible<ZuvTable>(QStringLiteral("eracPreparedGrid")));
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_home_prepared"));
}

TEST_F(EracWindowTest, ACommercialistSeesOnlyItsPartnersDocuments)
{
    open(QStringLiteral("03"));
    const QStringList sent = ids();
    EXPECT_FALSE(sent.isEmpty());
    EXPECT_LT(sent.size(), 12);
    EXPECT_TRUE(sent.contains(QStringLiteral("70010001")));
    EXPECT_FALSE(sent.contains(QStringLiteral("70010002")));
}

TEST_F(EracWindowTest, APeriodIsSynchronisedAndALongOneStopped)
{
    open();
    QTimer::singleShot(0, m_page, [this] { m_page->syncPeriod(QDate(2025, 3, 16), QDate(2025, 3, 25)); });
    ASSERT_TRUE(waitUntil([] { return visible<ZuvConfirmDialog>(QStringLiteral("eracSyncProgress")) != nullptr; }));
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    EXPECT_EQ(m_page->statusText(), QStringLiteral("Sinhronizacija je završena. Lokalno je osveženo 3 slogova."));
    EXPECT_TRUE(ids().contains(QStringLiteral("70010013")));
    m_page->setTab(EracHomePage::Received);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    EXPECT_TRUE(ids().contains(QStringLiteral("80020007")));
    EXPECT_TRUE(waitUntil([this] { return statusOf(QStringLiteral("80020008")) == u"50"; })) << statusOf(QStringLiteral("80020008")).toStdString();

    // The rest of the year walks for seconds: "Stop" ends it after the day in work.
    QTimer::singleShot(0, m_page, [this] { m_page->syncPeriod(QDate(2025, 3, 26), QDate(2025, 12, 31)); });
    ZuvConfirmDialog* progress = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (progress = visible<ZuvConfirmDialog>(QStringLiteral("eracSyncProgress"))) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return visible<QLabel>(QStringLiteral("eracSyncPeriod"))->text().startsWith(QStringLiteral("Period: dan")); }));
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_sync_progress"));
    QPushButton* stop = dialogButton(QStringLiteral("Stop"));
    ASSERT_TRUE(stop);
    QTest::mouseClick(stop, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    EXPECT_TRUE(m_page->statusText().startsWith(QStringLiteral("Sinhronizacija je zaustavljena. Završeni dokumenti su sačuvani; lokalno je osveženo ")))
        << m_page->statusText().toStdString();
    EXPECT_FALSE(visible<ZuvConfirmDialog>(QStringLiteral("eracSyncProgress")));
}

TEST_F(EracWindowTest, TheMainOperatorRebuildsADayAndAnotherIsRefused)
{
    open();
    QTimer::singleShot(0, m_page, [this] { m_page->rebuildPeriod(QDate(2025, 3, 3), QDate(2025, 3, 4)); });
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy() && m_page->statusText().startsWith(QStringLiteral("Rekonstrukcija")); }));
    EXPECT_EQ(m_page->statusText(), QStringLiteral("Rekonstrukcija završena: 2 dana, 6 poništenih i 6 ponovo upisanih statusa."));
    EXPECT_TRUE(waitUntil([this] { return statusOf(QStringLiteral("70010004")) == u"50"; })) << statusOf(QStringLiteral("70010004")).toStdString();
    m_page = nullptr;
    delete m_window->findChild<EracHomePage*>();

    // Another operator's page starts nothing: no progress, no request (the server would refuse it).
    open(QStringLiteral("02"));
    const QString before = m_page->statusText();
    QCoro::Task<void> refused = m_page->rebuildPeriod(QDate(2025, 3, 3), QDate(2025, 3, 3));
    QCoro::waitFor(std::move(refused));
    EXPECT_FALSE(m_page->busy());
    EXPECT_EQ(m_page->statusText(), before);
    EXPECT_FALSE(visible<ZuvConfirmDialog>(QStringLiteral("eracRebuildProgress")));
}

TEST_F(EracWindowTest, SearchFiltersByStatusAndMonth)
{
    open();
    QTimer::singleShot(0, m_page, [this] { m_page->openSearch(); });
    ASSERT_TRUE(waitUntil([] { return visible<ZuvConfirmDialog>(QStringLiteral("eracSearchDialog")) != nullptr; }));
    visible<QCheckBox>(QStringLiteral("eracSearchStatus50"))->setChecked(true);
    visible<QComboBox>(QStringLiteral("eracSearchMonth"))->setCurrentIndex(3); // March
    QTest::mouseClick(dialogButton(QStringLiteral("Pretraga")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return m_page->criteria().filters(); }));
    QStringList approved = ids();
    approved.sort();
    EXPECT_EQ(approved, (QStringList{QStringLiteral("70010004"), QStringLiteral("70010008"), QStringLiteral("70010009")}));
    EXPECT_EQ(m_page->button(QStringLiteral("eracSearch"))->text(), QStringLiteral("Poništi filter"));

    m_page->criteria().from = QDate(2025, 4, 1);
    m_page->criteria().to = QDate(2025, 4, 30);
    m_page->criteria().statuses.clear();
    EXPECT_TRUE(m_page->shownRows().isEmpty());

    QTest::mouseClick(m_page->button(QStringLiteral("eracSearch")), Qt::LeftButton);
    EXPECT_EQ(ids().size(), 12);
    EXPECT_EQ(m_page->button(QStringLiteral("eracSearch"))->text(), QStringLiteral("Pretraga / Filter"));
}

TEST(EracSearchCriteria, DisplayDatesReadOnlyWhenTheyExist)
{
    struct Case
    {
        const char* text;
        std::optional<QDate> date;
    } const cases[] = {{"02.03.2025", QDate(2025, 3, 2)}, {" 02.03.2025 10:00", QDate(2025, 3, 2)}, {"31.02.2024", std::nullopt},
                       {"2.3.2025", std::nullopt}, {"", std::nullopt}, {"29.02.2024", QDate(2024, 2, 29)}};
    for (const Case& c : cases)
        EXPECT_EQ(EracSearchCriteria::parseDisplayDate(QString::fromLatin1(c.text)), c.date) << c.text;
    EracSearchCriteria march;
    march.allDates = false;
    march.from = QDate(2024, 3, 1);
    march.to = QDate(2024, 3, 31);
    EracRow impossible;
    impossible.issueDate = QStringLiteral("31.02.2024");
    EXPECT_FALSE(march.matches(impossible));
}

TEST_F(EracWindowTest, AcceptRejectStornoAndCancelAtSef)
{
    open();
    // Sent: storno of an approved invoice, cancel of one still being sent.
    EracDetailDialog* dialog = openDetail(QStringLiteral("70010004"));
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->button(QStringLiteral("Prihvati"))->isVisible());
    EXPECT_FALSE(dialog->button(QStringLiteral("Otkaži"))->isVisible());
    QTest::mouseClick(dialog->button(QStringLiteral("Storniraj")), Qt::LeftButton);
    QLineEdit* number = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (number = visible<QLineEdit>(QStringLiteral("eracStornoNumber"))) != nullptr; }));
    QTest::keyClicks(number, QStringLiteral("S-1/2025"));
    QPushButton* confirmStorno = nullptr;
    // "Storniraj" does nothing while the reason is blank.
    for (QWidget* w : QApplication::allWidgets())
        if (auto* d = qobject_cast<ZuvConfirmDialog*>(w); d && d->isVisible() && d->findChild<QLineEdit*>(QStringLiteral("eracStornoNumber")))
            for (QAbstractButton* b : d->actions())
                if (b->text() == u"Storniraj")
                    confirmStorno = qobject_cast<QPushButton*>(b);
    ASSERT_TRUE(confirmStorno);
    QTest::mouseClick(confirmStorno, Qt::LeftButton);
    EXPECT_TRUE(visible<QLineEdit>(QStringLiteral("eracStornoNumber")));
    visible<QPlainTextEdit>(QStringLiteral("eracStornoReason"))->insertPlainText(QStringLiteral("Pogrešna cena"));
    QTest::mouseClick(confirmStorno, Qt::LeftButton);
    EXPECT_EQ(acknowledge(), QStringLiteral("SEF\nZahtev je uspešno poslat na SEF."));
    ASSERT_TRUE(waitUntil([&] { return !dialog->actionRunning() && !dialog->loading(); }));
    EXPECT_EQ(dialog->row().status, QStringLiteral("60"));
    closeDetail(dialog);
    EXPECT_TRUE(waitUntil([this] { return statusOf(QStringLiteral("70010004")) == u"60"; })) << statusOf(QStringLiteral("70010004")).toStdString();

    dialog = openDetail(QStringLiteral("70010002"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(act(dialog, QStringLiteral("Otkaži"), QStringLiteral("Greška u kupcu")), QStringLiteral("SEF\nZahtev je uspešno poslat na SEF."));
    closeDetail(dialog);
    EXPECT_TRUE(waitUntil([this] { return statusOf(QStringLiteral("70010002")) == u"45"; })) << statusOf(QStringLiteral("70010002")).toStdString();

    // Received: accept one, reject another.
    m_page->setTab(EracHomePage::Received);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    dialog = openDetail(QStringLiteral("80020001"));
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->button(QStringLiteral("Storniraj"))->isVisible());
    EXPECT_EQ(act(dialog, QStringLiteral("Prihvati"), QString()), QStringLiteral("SEF\nZahtev je uspešno poslat na SEF."));
    EXPECT_FALSE(dialog->button(QStringLiteral("Prihvati"))->isVisible());
    closeDetail(dialog);
    EXPECT_TRUE(waitUntil([this] { return statusOf(QStringLiteral("80020001")) == u"50"; })) << statusOf(QStringLiteral("80020001")).toStdString();

    dialog = openDetail(QStringLiteral("80020002"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(act(dialog, QStringLiteral("Odbij"), QStringLiteral("Roba nije isporučena")), QStringLiteral("SEF\nZahtev je uspešno poslat na SEF."));
    closeDetail(dialog);
    EXPECT_TRUE(waitUntil([this] { return statusOf(QStringLiteral("80020002")) == u"90"; })) << statusOf(QStringLiteral("80020002")).toStdString();
}

TEST_F(EracWindowTest, AnOperatorWithoutTheRightIsRefusedByTheServer)
{
    open(QStringLiteral("02"));
    m_page->setTab(EracHomePage::Received);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    EracDetailDialog* dialog = openDetail(QStringLiteral("80020001"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(act(dialog, QStringLiteral("Prihvati"), QString()),
              QStringLiteral("Zahtev nije uspeo\nOperater nema pravo prihvatanja i odbijanja eRačuna."));
    closeDetail(dialog);
    EXPECT_TRUE(waitUntil([this] { return statusOf(QStringLiteral("80020001")) == u"30"; })) << statusOf(QStringLiteral("80020001")).toStdString();

    m_page->setTab(EracHomePage::Sent);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    dialog = openDetail(QStringLiteral("70010006"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(act(dialog, QStringLiteral("Otkaži"), QStringLiteral("x")),
              QStringLiteral("Zahtev nije uspeo\nOperater nema pravo storniranja i otkazivanja eRačuna."));
    closeDetail(dialog);
    EXPECT_TRUE(waitUntil([this] { return statusOf(QStringLiteral("70010006")) == u"70"; })) << statusOf(QStringLiteral("70010006")).toStdString();
}

// A repository call waited for; nothing when it failed (its text in failure).
template <typename T>
QCoro::Task<std::optional<T>> orNothing(QCoro::Task<T> task, QString* failure)
{
    try {
        T value = co_await std::move(task);
        co_return std::optional<T>(value);
    } catch (const AppError& e) {
        *failure = e.message();
        co_return std::nullopt;
    }
}

template <typename T>
T awaited(QCoro::Task<T> task)
{
    QString failure;
    std::optional<T> value = QCoro::waitFor(orNothing(std::move(task), &failure));
    EXPECT_TRUE(value.has_value()) << failure.toStdString();
    return value.value_or(T());
}

TEST_F(EracWindowTest, AClickOnASortableHeaderOrdersTheGridAndASecondTurnsItAround)
{
    open();
    const QStringList loaded = ids();
    ASSERT_GT(loaded.size(), 2);
    QPushButton* byId = m_page->findChild<QPushButton*>(QStringLiteral("eracSort0"));
    QPushButton* byChange = m_page->findChild<QPushButton*>(QStringLiteral("eracSort2"));
    ASSERT_TRUE(byId && byChange);
    // The header with its arrow is never cut ("…slednja promena").
    for (QPushButton* header : {byId, byChange}) {
        QFont bold = header->font();
        bold.setBold(true);
        EXPECT_LE(QFontMetrics(bold).horizontalAdvance(header->text()), header->width()) << header->text().toStdString();
    }
    EXPECT_EQ(byId->text(), QStringLiteral("ID ⇅"));
    QTest::mouseClick(byId, Qt::LeftButton);
    QStringList ascending = loaded;
    std::sort(ascending.begin(), ascending.end(), [](const QString& a, const QString& b) { return a.toLongLong() < b.toLongLong(); });
    EXPECT_EQ(ids(), ascending);
    EXPECT_EQ(byId->text(), QStringLiteral("ID ↑"));
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_sorted_by_id"));
    QTest::mouseClick(byId, Qt::LeftButton);
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());
    EXPECT_EQ(ids(), descending);
    EXPECT_EQ(byId->text(), QStringLiteral("ID ↓"));

    // The last status change starts newest first, on both tabs.
    QTest::mouseClick(byChange, Qt::LeftButton);
    EXPECT_EQ(byChange->text(), QStringLiteral("Poslednja promena ↓"));
    EXPECT_EQ(byId->text(), QStringLiteral("ID ⇅"));
    m_page->setTab(EracHomePage::Received);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    const QList<EracRow> shown = m_page->shownRows();
    for (int i = 1; i < shown.size(); ++i)
        EXPECT_GE(shown[i - 1].statusTimestamp, shown[i].statusTimestamp) << i;
}

TEST_F(EracWindowTest, TheMainWindowOpensLargeAndKeepsTheSizeLeftWithCtrl)
{
    // Window sizes are remembered per device.
    const AppSession s = sizingSession(QStringLiteral("erac-test-device"));
    m_window->resize(700, 500);
    open();
    // Large, but never larger than the free area of the screen the window is on.
    const QSize frame = m_window->frameGeometry().size() - m_window->size();
    const QSize large =
        TableWindowPreferences::fit(QSizeF(1500, 860), QSizeF(m_window->screen()->availableGeometry().size() - frame)).toSize();
    EXPECT_TRUE(waitUntil([&] { return m_window->size() == large; })) << m_window->width() << "x" << m_window->height();

    // Leaving with Ctrl held remembers the size; the next opening restores it.
    m_window->setMinimumSize(0, 0);
    m_window->resize(760, 540);
    ASSERT_TRUE(waitUntil([&] { return m_window->size() == QSize(760, 540); }));
    QTest::keyPress(m_window.get(), Qt::Key_Control);
    QTest::mouseClick(m_page->button(QStringLiteral("eracBack")), Qt::LeftButton, Qt::ControlModifier);
    QTest::keyRelease(m_window.get(), Qt::Key_Control);
    ASSERT_TRUE(waitUntil([this] { return !m_page || !m_page->isVisible(); }));
    EXPECT_EQ(TableWindowPreferences::loadSize(zuvDesktopSession(s), QStringLiteral("_EracHomePageState"), {}, {}, QStringLiteral("window")),
              std::optional<QSizeF>(QSizeF(760, 540)));
    m_window->resize(640, 480);
    open();
    EXPECT_TRUE(waitUntil([&] { return m_window->size() == QSize(760, 540); })) << m_window->width() << "x" << m_window->height();
    (void)TableWindowPreferences::clear(zuvDesktopSession(s), QStringLiteral("_EracHomePageState"), {}, QStringLiteral("window"));
    EracHomePage::setApplicationCloser({});
}

TEST(EracArticleUnits, ALabelUpperCasedElseTheCode)
{
    const QMap<QString, QString> labels{{QStringLiteral("H87"), QStringLiteral("kom")}, {QStringLiteral("XYZ"), QStringLiteral("  ")}};
    EXPECT_EQ(EracDetailDialog::unitText(QStringLiteral("H87"), labels), QStringLiteral("KOM"));
    EXPECT_EQ(EracDetailDialog::unitText(QStringLiteral("h87 "), labels), QStringLiteral("KOM"));
    EXPECT_EQ(EracDetailDialog::unitText(QStringLiteral("XYZ"), labels), QStringLiteral("XYZ"));
    EXPECT_EQ(EracDetailDialog::unitText(QStringLiteral("kgm"), labels), QStringLiteral("kgm"));
}

TEST(EracGridOrder, NaturalAndIdComparison)
{
    const struct
    {
        const char* a;
        const char* b;
        int natural;
        int ids;
    } cases[] = {
        {"R-2", "R-10", -1, 1}, {"a7", "A007", 0, 1}, {"F-10/2025", "F-9/2025", 1, -1}, {" 12", "9", -1, 1},
        {"99999999999999999999", "100", 1, 1}, {"", "A", -1, -1}, {"x1y", "x1", 1, 1},
    };
    const auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
    for (const auto& c : cases) {
        EXPECT_EQ(sign(EracHomePage::naturalCompare(QString::fromUtf8(c.a), QString::fromUtf8(c.b))), c.natural) << c.a << " / " << c.b;
        EXPECT_EQ(sign(EracHomePage::compareIds(QString::fromUtf8(c.a), QString::fromUtf8(c.b))), c.ids) << c.a << " / " << c.b;
    }
}

TEST_F(EracWindowTest, AnInvoicesDocumentsAreKeptVerifiedInTheLocalStore)
{
    open();
    const EracRepository repository(session());
    const QList<EracRow> received = awaited(repository.list(QStringLiteral("IN")));
    ASSERT_FALSE(received.isEmpty());
    const EracRow row = received.first();
    // The session's replication may have stored the XML2 already; this test fetches it itself.
    EracBackgroundSync::instance().stop();
    const QString environment = row.raw.value(QStringLiteral("eserv")).toString();
    repository.documentStore()->invalidate(row.direction, environment, row.invoiceId);
    EXPECT_FALSE(repository.hasLocalXml2(row));

    const QByteArray xml2 = awaited(repository.xmlBytes(row));
    const QByteArray full = awaited(repository.originalXmlBytes(row));
    ASSERT_FALSE(xml2.isEmpty());
    ASSERT_FALSE(full.isEmpty());
    EXPECT_TRUE(repository.hasLocalXml2(row));
    const QString path = repository.xmlLocalPath(row);
    EXPECT_TRUE(path.startsWith(m_folders->path() + QStringLiteral("/erac/XML2_CACHE/"))) << path.toStdString();
    EXPECT_EQ(awaited(repository.pdfBytes(row)).left(4), "%PDF");
    const QString own = EracDocumentStore::documentName(row.direction, environment, row.invoiceId, QStringLiteral("xml2")).section(u'_', 0, 2);
    const QStringList stored = QDir(QFileInfo(path).absolutePath()).entryList({own + QStringLiteral("_*")}, QDir::Files);
    EXPECT_EQ(stored.filter(QRegularExpression(QStringLiteral("\\.(xml2|xml|pdf)$"))).size(), 3) << stored.join(u' ').toStdString();
    EXPECT_EQ(stored.filter(QStringLiteral(".json")).size(), 3) << "every document has its check record";

    // A damaged copy is not handed out and is fetched again.
    QFile damaged(path);
    ASSERT_TRUE(damaged.resize(20));
    EXPECT_FALSE(repository.hasLocalXml2(row));
    EXPECT_EQ(awaited(repository.xmlBytes(row)), xml2);
    EXPECT_TRUE(repository.hasLocalXml2(row));

    // The replication's manifest names the same document with its digest and size.
    const QJsonObject manifest = awaited(repository.xml2Manifest(QStringLiteral("IN"), row.invoiceId, 1));
    const QJsonObject item = manifest.value(QStringLiteral("items")).toArray().first().toObject();
    EXPECT_EQ(item.value(QStringLiteral("sha256")).toString(), EracDocumentStore::sha256Hex(xml2));
    EXPECT_EQ(awaited(repository.downloadXml2Replica(item, repository.documentStore())), xml2);
    QJsonObject wrong = item;
    wrong.insert(QStringLiteral("sha256"), EracDocumentStore::sha256Hex("drugo"));
    QString failure;
    EXPECT_FALSE(QCoro::waitFor(orNothing(repository.downloadXml2Replica(wrong, repository.documentStore()), &failure)));
    EXPECT_EQ(failure, QStringLiteral("XML2 kontrolni zbir nije ispravan."));
}

TEST_F(EracWindowTest, TheLegacyFolderOfAnInvoiceFollowsTheFirmYearAndEnvironment)
{
    AppSession s = session();
    s.storedFirmId = QStringLiteral("00045");
    const QString base = m_folders->path() + QStringLiteral("/erac");
    QDir().mkpath(base + QStringLiteral("/F_045/2025/inbox")); // the legacy programs made it in their case
    const EracRepository repository(s);
    EXPECT_EQ(repository.firmFolder(), QStringLiteral("F_045"));
    EracRow row;
    row.direction = QStringLiteral("IN");
    row.invoiceId = QStringLiteral(" 77/12: a  b ");
    row.raw.insert(QStringLiteral("eserv"), QStringLiteral("D"));
    const QString file = repository.localXmlFile(row);
    EXPECT_EQ(file, base + QStringLiteral("/F_045/2025/inbox/SEFD/XML/ID_In_77_12_a_b.xml2"));
    EXPECT_TRUE(QDir(base + QStringLiteral("/F_045/2025/inbox/SEFD/XML")).exists());
    row.direction = QStringLiteral("OUT");
    row.raw.insert(QStringLiteral("eserv"), QStringLiteral("M"));
    EXPECT_TRUE(repository.localXmlFile(row, false, false).endsWith(QStringLiteral("/inbox/SEF/XML/ID_Out_77_12_a_b.xml")));

    const struct
    {
        const char* id;
        const char* safe;
    } ids[] = {{"A\\B//C", "A_B_C"}, {"__x__", "x"}, {" a\tb ", "a_b"}, {"<>|", ""}, {"1?*2", "1_2"}};
    for (const auto& c : ids)
        EXPECT_EQ(eracSafeInvoiceId(QString::fromUtf8(c.id)), QString::fromUtf8(c.safe)) << c.id;
    row.invoiceId = QStringLiteral("<>");
    EXPECT_TRUE(repository.localXmlFile(row).isEmpty());
}

TEST_F(EracWindowTest, TheDetailShowsTheDocumentItsXmlPdfAndAttachments)
{
    open();
    m_page->setTab(EracHomePage::Received);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    EracDetailDialog* dialog = openDetail(QStringLiteral("80020003"));
    ASSERT_TRUE(dialog);
    const QString info = dialog->infoText();
    EXPECT_TRUE(info.contains(QStringLiteral("Dobavljač: "))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Datum izdavanja: 09.03.2025"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Status: "))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Iznos: Iznos: "))) << info.toStdString();
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_detail_osnovno"));
    dialog->tabs()->setCurrentIndex(1);
    QTest::qWait(50);
    ASSERT_TRUE(dialog->articles());
    EXPECT_GE(dialog->articles()->rowCount(), 1);
    EXPECT_FALSE(dialog->articles()->item(0, 3)->text().isEmpty());
    // The unit shows as SEF's label, not its code.
    const QString unit = dialog->detail()->lines.value(0).value(QStringLiteral("jm"));
    ASSERT_FALSE(unit.isEmpty());
    EXPECT_TRUE(waitUntil([&] { return dialog->articles()->item(0, 5)->text() != unit; }))
        << unit.toStdString() << " -> " << dialog->articles()->item(0, 5)->text().toStdString();
    EXPECT_EQ(dialog->articles()->item(0, 5)->text(), dialog->articles()->item(0, 5)->text().toUpper());
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_detail_artikli"));

    // The XML, previewed and saved as it came.
    QTimer::singleShot(0, dialog, [dialog] { dialog->showXml(); });
    QPlainTextEdit* text = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (text = visible<QPlainTextEdit>(QStringLiteral("eracXmlText"))) != nullptr; }));
    EXPECT_TRUE(text->toPlainText().contains(QStringLiteral("<cbc:ID>UF-503/2025</cbc:ID>")));
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_xml_preview"));
    // The read-only text gives Tab on to the buttons and keeps its text.
    const QString shown = text->toPlainText();
    text->setFocus();
    QTest::keyClick(text, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), text);
    EXPECT_TRUE(qobject_cast<QPushButton*>(QApplication::focusWidget())) << "Tab reaches a button";
    EXPECT_EQ(text->toPlainText(), shown);
    QTest::mouseClick(dialogButton(QStringLiteral("Sačuvaj")), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([] { return visible<QLabel>(QStringLiteral("eracXmlSaved")) != nullptr; }));
    QFile saved(m_saveDir.filePath(QStringLiteral("UF-503_2025.xml")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(test::toolProblems(QStringLiteral("xmllint"), {QStringLiteral("--noout")}, saved.readAll()), QString());
    QTest::mouseClick(dialogButton(QStringLiteral("Zatvori")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return !visible<QPlainTextEdit>(QStringLiteral("eracXmlText")); }));

    // SEF's PDF and the PDF attachment reach the viewer whole.
    QTest::mouseClick(dialog->button(QStringLiteral("PDF sa SEF-a")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return m_shownPdfs.size() == 1; }));
    EXPECT_EQ(m_shownPdfs[0].first, QStringLiteral("UF-503_2025.pdf"));
    EXPECT_EQ(test::toolProblems(QStringLiteral("qpdf"), {QStringLiteral("--check")}, m_shownPdfs[0].second), QString());
    QTest::mouseClick(dialog->button(QStringLiteral("Prilozi")), Qt::LeftButton);
    QPushButton* first = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (first = visible<QPushButton>(QStringLiteral("eracAttachment0"))) != nullptr; }));
    EXPECT_TRUE(visible<QPushButton>(QStringLiteral("eracAttachment1"))->text().startsWith(QStringLiteral("otpremnica.png")));
    QTest::mouseClick(first, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return m_shownPdfs.size() == 2; }));
    EXPECT_EQ(m_shownPdfs[1].first, QStringLiteral("specifikacija.pdf"));
    EXPECT_EQ(test::toolProblems(QStringLiteral("qpdf"), {QStringLiteral("--check")}, m_shownPdfs[1].second), QString());
    // The list stays open after a PDF was shown; its "Zatvori" closes it.
    QPushButton* closeList = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (closeList = dialogButton(QStringLiteral("Zatvori"))) && closeList->isEnabled(); }));
    QTest::mouseClick(closeList, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return !visible<QPushButton>(QStringLiteral("eracAttachment0")); }));
    closeDetail(dialog);
}

// A wheel step over the lines grid, turned towards the user (down) or away (up).
void wheelOver(QWidget* viewport, QPoint at, bool down)
{
    QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, down ? -120 : 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
}

TEST_F(EracWindowTest, TheWheelMovesTheSelectedLineAndTheVerticalScrollbarStaysAtTheRightEdge)
{
    open();
    m_page->setTab(EracHomePage::Received);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    EracDetailDialog* dialog = openDetail(QStringLiteral("80020003"));
    ASSERT_TRUE(dialog);
    dialog->setFocus();
    QTest::keyClick(dialog->tabs()->tabBar(), Qt::Key_Right);
    ASSERT_TRUE(waitUntil([&] { return dialog->articles() && dialog->articles()->isVisible(); }));
    QTableWidget* lines = dialog->articles();
    const int lineCount = int(dialog->detail()->lines.size());
    ASSERT_GE(lineCount, 1);
    lines->clearSelection();
    lines->setCurrentItem(nullptr);

    // With nothing selected the step goes from the line under the pointer; never onto the total row.
    const QPoint overFirst(20, lines->rowViewportPosition(0) + 20);
    wheelOver(lines->viewport(), overFirst, true);
    EXPECT_EQ(lines->currentRow(), std::min(1, lineCount - 1));
    EXPECT_EQ(QApplication::focusWidget(), lines);
    for (int i = 0; i < lineCount + 2; ++i)
        wheelOver(lines->viewport(), overFirst, true);
    EXPECT_EQ(lines->currentRow(), lineCount - 1);
    for (int i = 0; i < lineCount + 2; ++i)
        wheelOver(lines->viewport(), overFirst, false);
    EXPECT_EQ(lines->currentRow(), 0);
    // The keys go on from where the wheel left the selection.
    QTest::keyClick(lines, Qt::Key_End);
    EXPECT_EQ(lines->currentRow(), lineCount - 1);
    wheelOver(lines->viewport(), overFirst, false);
    EXPECT_EQ(lines->currentRow(), std::max(0, lineCount - 2));

    // Scrolling sideways leaves the vertical scrollbar in its 14-pixel gutter at the right edge.
    QScrollBar* vertical = lines->verticalScrollBar();
    ASSERT_TRUE(vertical->isVisible());
    EXPECT_EQ(vertical->width(), 14);
    const QRect before = vertical->geometry();
    EXPECT_EQ(vertical->mapTo(lines, QPoint(vertical->width(), 0)).x(), lines->width() - lines->frameWidth());
    lines->horizontalScrollBar()->setValue(lines->horizontalScrollBar()->maximum());
    EXPECT_EQ(vertical->geometry(), before);
    EXPECT_LT(vertical->mapTo(lines, QPoint(0, 0)).y() + 1, lines->horizontalScrollBar()->mapTo(lines, QPoint(0, 0)).y());
    closeDetail(dialog);
}

TEST_F(EracWindowTest, AnAttachmentBeingFetchedSaysSoInTheListWhichWaitsForItAndThePreviewKeepsItsSize)
{
    open();
    m_page->setTab(EracHomePage::Received);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    EracDetailDialog* dialog = openDetail(QStringLiteral("80020003"));
    ASSERT_TRUE(dialog);

    // The XML preview has its designed size.
    QTimer::singleShot(0, dialog, [dialog] { dialog->showXml(); });
    ZuvConfirmDialog* preview = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (preview = visible<ZuvConfirmDialog>(QStringLiteral("eracXmlPreview"))) != nullptr; }));
    EXPECT_EQ(preview->size(), QSize(1000, 590));
    QPushButton* closePreview = dialogButton(QStringLiteral("Zatvori"));
    ASSERT_TRUE(closePreview);
    closePreview->setFocus();
    QTest::keyClick(closePreview, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([] { return !visible<QPlainTextEdit>(QStringLiteral("eracXmlText")); }));

    // The viewer holds the PDF until the gate opens, so the list is seen while it works.
    QObject gate;
    QPointer<QWidget> viewedOver;
    EracDetailDialog::setPdfViewer([&](QByteArray pdf, QWidget* context, QString fileName, QString) -> QCoro::Task<void> {
        viewedOver = context;
        m_shownPdfs.append({fileName, pdf});
        if (gate.objectName().isEmpty())
            co_await qCoro(&gate, &QObject::objectNameChanged);
    });
    QPushButton* attachments = dialog->button(QStringLiteral("Prilozi"));
    attachments->setFocus();
    QTest::keyClick(attachments, Qt::Key_Space);
    ZuvConfirmDialog* list = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (list = visible<ZuvConfirmDialog>(QStringLiteral("eracAttachments"))) != nullptr; }));
    EXPECT_GE(list->content()->minimumWidth(), 620);
    QPushButton* pdfEntry = visible<QPushButton>(QStringLiteral("eracAttachment0"));
    QPushButton* pngEntry = visible<QPushButton>(QStringLiteral("eracAttachment1"));
    ASSERT_TRUE(pdfEntry && pngEntry);
    EXPECT_TRUE(pdfEntry->text().startsWith(QStringLiteral("specifikacija.pdf\napplication/pdf  |  "))) << pdfEntry->text().toStdString();
    EXPECT_TRUE(pdfEntry->text().endsWith(QStringLiteral(" B"))) << pdfEntry->text().toStdString();
    QPushButton* closeList = dialogButton(QStringLiteral("Zatvori"));
    ASSERT_TRUE(closeList);
    EXPECT_TRUE(closeList->isEnabled());

    pdfEntry->setFocus();
    QTest::keyClick(pdfEntry, Qt::Key_Space);
    EXPECT_EQ(pdfEntry->text(), QStringLiteral("specifikacija.pdf\nPreuzimanje priloga..."));
    EXPECT_FALSE(pdfEntry->isEnabled());
    EXPECT_FALSE(pngEntry->isEnabled());
    EXPECT_FALSE(closeList->isEnabled());
    ASSERT_TRUE(waitUntil([this] { return m_shownPdfs.size() == 1; }));
    EXPECT_EQ(m_shownPdfs[0].first, QStringLiteral("specifikacija.pdf"));
    EXPECT_EQ(viewedOver.data(), list);
    // Still fetching while the PDF is shown over the list.
    EXPECT_EQ(pdfEntry->text(), QStringLiteral("specifikacija.pdf\nPreuzimanje priloga..."));
    EXPECT_FALSE(closeList->isEnabled());
    gate.setObjectName(QStringLiteral("open"));
    ASSERT_TRUE(waitUntil([&] { return closeList->isEnabled(); }));
    EXPECT_TRUE(pdfEntry->isEnabled());
    EXPECT_TRUE(pngEntry->isEnabled());
    EXPECT_TRUE(pdfEntry->text().startsWith(QStringLiteral("specifikacija.pdf\napplication/pdf  |  ")));
    EXPECT_TRUE(visible<ZuvConfirmDialog>(QStringLiteral("eracAttachments")));
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_attachment_list"));

    // An attachment that is not a PDF is named in a message over the list.
    pngEntry->setFocus();
    QTest::keyClick(pngEntry, Qt::Key_Space);
    QPushButton* ok = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (ok = dialogButton(QStringLiteral("U redu"))) != nullptr; }));
    EXPECT_FALSE(closeList->isEnabled());
    QTest::mouseClick(ok, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return closeList->isEnabled(); }));
    EXPECT_EQ(m_shownPdfs.size(), 1);
    closeList->setFocus();
    QTest::keyClick(closeList, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([] { return !visible<ZuvConfirmDialog>(QStringLiteral("eracAttachments")); }));
    ASSERT_TRUE(waitUntil([&] { return attachments->text() == QStringLiteral("Prilozi"); }));
    closeDetail(dialog);
}

TEST_F(EracWindowTest, PreparedDraftsAreSentWithTheirReportAndDeleted)
{
    open();
    m_page->setTab(EracHomePage::Prepared);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy() && !m_page->preparedRows().isEmpty(); }));
    const QList<EracPreparedRow> rows = m_page->preparedRows();
    ASSERT_EQ(rows.size(), 4);
    QStringList names;
    for (const EracPreparedRow& r : rows)
        names.append(r.fileName);
    const int unsafe = int(names.indexOf(QStringLiteral("../x.xml")));
    ASSERT_GE(unsafe, 0);
    EXPECT_FALSE(rows[unsafe].readable);
    ZuvTable* grid = visible<ZuvTable>(QStringLiteral("eracPreparedGrid"));
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->cellText(unsafe, 5), QStringLiteral("Neispravan XML"));
    const int budget = int(names.indexOf(QStringLiteral("F-202_2025.xml")));
    EXPECT_EQ(rows[budget].jbkjs, QStringLiteral("10733"));
    EXPECT_EQ(grid->cellText(budget, 3), QStringLiteral("? ▾"));

    // Space checks the current draft; an unreadable one cannot be checked.
    grid->setFocus();
    m_page->setCurrentPrepared(unsafe);
    QTest::keyClick(grid, Qt::Key_Space);
    m_page->setCurrentPrepared(int(names.indexOf(QStringLiteral("F-201_2025.xml"))));
    QTest::keyClick(grid, Qt::Key_Space);
    m_page->setCurrentPrepared(budget);
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_EQ(grid->cellText(budget, 0), QStringLiteral("[x]"));
    EXPECT_EQ(grid->cellText(unsafe, 0), QString());
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_prepared_checked"));

    QTest::mouseClick(m_page->button(QStringLiteral("eracPreparedSend")), Qt::LeftButton);
    QLabel* report = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (report = visible<QLabel>(QStringLiteral("eracSendReportText"))) != nullptr; }));
    const QString sentId = [&] {
        const auto m = QRegularExpression(QStringLiteral("ID: (\\d+)")).match(report->text());
        return m.captured(1);
    }();
    EXPECT_EQ(report->text(), QStringLiteral("SEF je prihvatio 1 od 2 dokumenata.\n\nF-201/2025 — prihvaćen na SEF-u, ID: ") + sentId
                                  + QStringLiteral("\nF-202/2025 — slanje nije potvrđeno: CRF nije definisan. Izaberite Da ili Ne pre "
                                                   "slanja budžetskom korisniku."));
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_send_report"));
    // The firm's legacy programs find the sent invoice's full XML in the firm's folder.
    QStringList copies;
    for (QDirIterator it(m_folders->path() + QStringLiteral("/erac/F_123/2025/Inbox"), QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();)
        copies.append(it.next().mid(m_folders->path().size()));
    ASSERT_EQ(copies.size(), 1) << copies.join(u' ').toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^/erac/F_123/2025/Inbox/SEFD?/XML/ID_Out_%1\\.xml$").arg(sentId)).match(copies[0]).hasMatch())
        << copies[0].toStdString();
    QFile copy(m_folders->path() + copies.value(0));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_TRUE(copy.readAll().contains("F-201/2025"));
    QTest::mouseClick(dialogButton(QStringLiteral("U redu")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    EXPECT_EQ(m_page->preparedRows().size(), 3);
    bool sentListed = false;
    for (const EracRow& r : m_page->sentRows())
        sentListed = sentListed || (r.invoiceId == sentId && r.status == u"30");
    EXPECT_TRUE(sentListed) << sentId.toStdString();

    // With its CRF chosen (N), the budget user's draft goes too; the credit note is deleted.
    QStringList left;
    for (const EracPreparedRow& r : m_page->preparedRows())
        left.append(r.fileName);
    m_page->setCurrentPrepared(int(left.indexOf(QStringLiteral("F-202_2025.xml"))));
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([this] {
        for (const EracPreparedRow& r : m_page->preparedRows())
            if (r.fileName == u"F-202_2025.xml")
                return r.crf == u"N";
        return false;
    }));
    m_page->setPreparedChecked(QStringLiteral("F-202_2025.xml"), false);
    m_page->setPreparedChecked(QStringLiteral("K-203_2025.xml"), true);
    QTest::mouseClick(m_page->button(QStringLiteral("eracPreparedDelete")), Qt::LeftButton);
    QPushButton* yes = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (yes = dialogButton(QStringLiteral("Da, obriši"))) != nullptr; }));
    QTest::mouseClick(yes, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    EXPECT_EQ(m_page->statusText(), QStringLiteral("Obrisano dokumenata i XML fajlova: 1."));
    EXPECT_EQ(m_page->preparedRows().size(), 2);

    // The unsafe name is never fetched, written or deleted.
    EXPECT_FALSE(preparedXmlName(QStringLiteral("../x.xml")) == std::optional<QString>(QStringLiteral("../x.xml")));
    EXPECT_EQ(preparedXmlName(QStringLiteral("C:\\ERAC\\F-1.XML")), std::optional<QString>(QStringLiteral("F-1.XML")));
    EXPECT_FALSE(preparedXmlName(QStringLiteral("a<b.xml")));
    QDirIterator it(QDir::tempPath(), {QStringLiteral("x.xml")}, QDir::Files, QDirIterator::Subdirectories);
    EXPECT_FALSE(it.hasNext());
}

TEST_F(EracWindowTest, ALinkedArticleShowsOnTheSuppliersNextInvoice)
{
    open();
    m_page->setTab(EracHomePage::Received);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    EracDetailDialog* dialog = openDetail(QStringLiteral("80020001"));
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(waitUntil([&] { return dialog->canLinkArticles(); }));
    dialog->tabs()->setCurrentIndex(1);
    QTest::qWait(30);
    ASSERT_TRUE(dialog->articles());
    EXPECT_EQ(dialog->articles()->item(0, 1)->text(), QStringLiteral("A1"));
    EXPECT_EQ(dialog->articles()->item(0, 2)->text(), QString());
    dialog->articles()->selectRow(0);
    QPushButton* link = visible<QPushButton>(QStringLiteral("eracLinkArticle"));
    ASSERT_TRUE(link && link->isEnabled());
    // A click on the line's "ZUV šifra" cell opens the link as the button does.
    QTableWidget* lines = dialog->articles();
    QTest::mouseClick(lines->viewport(), Qt::LeftButton, {}, lines->visualItemRect(lines->item(0, 2)).center());
    // The firm's goods code list opens; the operator picks a goods code with the keys.
    ZuvSifarnikRowsDialog* picker = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (picker = findVisible<ZuvSifarnikRowsDialog>()) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return picker->visibleCount() > 1; }));
    const int first = picker->selectedIndex();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : picker, Qt::Key_Down);
    ASSERT_TRUE(waitUntil([&] { return picker->selectedIndex() == first + 1; }));
    const QString code = ZuvSifarnikRowsDialog::codeOf(picker->visibleRow(picker->selectedIndex())).trimmed();
    ASSERT_FALSE(code.isEmpty());
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_link_goods_picker"));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : picker, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return dialog->articles() && dialog->articles()->item(0, 2) && dialog->articles()->item(0, 2)->text().trimmed() == code; }))
        << code.toStdString();
    closeDetail(dialog);

    // The same supplier's later invoice carries the same article: its line shows the firm's code.
    dialog = openDetail(QStringLiteral("80020003"));
    ASSERT_TRUE(dialog);
    dialog->tabs()->setCurrentIndex(1);
    QTest::qWait(30);
    ASSERT_TRUE(dialog->articles());
    EXPECT_EQ(dialog->articles()->item(0, 1)->text(), QStringLiteral("A1"));
    EXPECT_EQ(dialog->articles()->item(0, 2)->text().trimmed(), code);
    closeDetail(dialog);
}

TEST_F(EracWindowTest, LinkingIsOffForAnOperatorWithoutTheRight)
{
    open(QStringLiteral("02"));
    m_page->setTab(EracHomePage::Received);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    EracDetailDialog* dialog = openDetail(QStringLiteral("80020001"));
    ASSERT_TRUE(dialog);
    QTest::qWait(100);
    EXPECT_FALSE(dialog->canLinkArticles());
    dialog->tabs()->setCurrentIndex(1);
    QTest::qWait(30);
    EXPECT_FALSE(visible<QPushButton>(QStringLiteral("eracLinkArticle"))->isEnabled());
    // A click on the line's "ZUV šifra" cell only selects the line.
    QTableWidget* lines = dialog->articles();
    ASSERT_TRUE(lines);
    QTest::mouseClick(lines->viewport(), Qt::LeftButton, {}, lines->visualItemRect(lines->item(0, 2)).center());
    EXPECT_EQ(lines->currentRow(), 0);
    QTest::qWait(200);
    EXPECT_FALSE(findVisible<ZuvSifarnikRowsDialog>());
    closeDetail(dialog);
}

TEST_F(EracWindowTest, TheBackgroundReplicationBringsServerChangesAndShowsItsStatus)
{
    open();
    EracBackgroundSync& replica = EracBackgroundSync::instance();
    ASSERT_TRUE(waitUntil([&] { return replica.status().contextKey == EracBackgroundSync::contextKey(m_page->session()) && !replica.status().running; }));
    // A change at SEF made by another workstation reaches this one with the next pass.
    const auto answer = EracRepository(m_page->session()).postJson(QStringLiteral("/erac/accept-reject"),
                                                                    QJsonObject{{"invoice_id", "80020001"}, {"accepted", true}, {"comment", ""}});
    ASSERT_TRUE(waitUntil([&] { return answer.isReady(); }));
    replica.refresh();
    ASSERT_TRUE(waitUntil([&] { return replica.status().completed && !replica.status().running && replica.status().changedRows == 1; }))
        << replica.status().message.toStdString();
    QLabel* line = visible<QLabel>(QStringLiteral("eracReplicaStatus"));
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->text().startsWith(QStringLiteral("XML2 sinhronizacija: osveženo 1 slogova"))) << line->text().toStdString();
    m_page->setTab(EracHomePage::Received);
    EXPECT_TRUE(waitUntil([this] { return statusOf(QStringLiteral("80020001")) == u"50"; }));
    // The first pass brought every listed XML2 into the store; this one found them all intact.
    EXPECT_GT(replica.status().checked, 0);
    EXPECT_EQ(replica.status().downloaded, 0);
    EXPECT_EQ(replica.status().unavailable, 0);
    EXPECT_TRUE(line->text().contains(QStringLiteral("XML2 provera završena: %1; nedostupno / za ponovni pokušaj: 0").arg(replica.status().checked)))
        << line->text().toStdString();
    const EracRepository repository(m_page->session());
    ASSERT_FALSE(m_page->shownRows().isEmpty());
    for (const EracRow& r : m_page->shownRows())
        EXPECT_TRUE(repository.hasLocalXml2(r)) << r.invoiceId.toStdString();
    const std::shared_ptr<EracDocumentStore> store = repository.documentStore();

    // A pass whose local database belongs to another firm or year gives up and says so.
    LocalDb::instance().close().waitForFinished();
    replica.setLocalWaitForTests(300);
    replica.refresh();
    EXPECT_TRUE(waitUntil([&] {
        return !replica.status().running
               && replica.status().message == u"XML2 sinhronizacija: Promenjen server, firma ili godina lokalne baze.";
    })) << replica.status().message.toStdString();
    replica.setLocalWaitForTests(EracBackgroundSync::kLocalWaitMs);
    replica.stop();
    EXPECT_TRUE(store->closed()) << "a stopped replication leaves nothing that writes into its store";
}

TEST_F(EracWindowTest, LeavingReturnsToTheSelectorOrEndsTheProgramForOneFirm)
{
    bool ended = false;
    EracHomePage::setApplicationCloser([&ended] { ended = true; });
    open();
    QPointer<EracHomePage> page = m_page;
    QTest::mouseClick(m_page->button(QStringLiteral("eracBack")), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !page || !page->isVisible(); }));
    EXPECT_FALSE(ended); // several e-document applications and firms: back to the selector

    auto* single = new EracHomePage(session(), true);
    m_window->layout()->addWidget(single);
    single->show();
    QTest::mouseClick(single->button(QStringLiteral("eracBack")), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return ended; }));
    EracHomePage::setApplicationCloser({});
}

TEST_F(EracWindowTest, ALegacyRunsPreparedPromptOpensThisWindowAndIsAnsweredWhenItCloses)
{
    open();
    m_page->close();
    auto task = showZuvCmdPrompt(m_window.get(), {{QStringLiteral("kind"), QStringLiteral("erac_prepared")},
                                                   {QStringLiteral("focus_xml"), QStringLiteral("C:\\ERAC\\F-1.XML")}},
                                 session());
    EracHomePage* prompted = nullptr;
    const bool shown = waitUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            for (EracHomePage* page : top->findChildren<EracHomePage*>())
                if (page != m_page && page->isVisible())
                    prompted = page;
        return prompted && !prompted->busy();
    });
    ASSERT_TRUE(shown);
    EXPECT_FALSE(task.isReady()) << "the answer waits for the window";
    QTest::mouseClick(prompted->button(QStringLiteral("eracBack")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return task.isReady(); }));
    const std::optional<QVariant> answer = QCoro::waitFor(std::move(task));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->toMap().value(QStringLiteral("action")).toString(), QStringLiteral("close"));
}

namespace {

// The open button of a visible window or dialog, by its text.
QPushButton* shownButton(const QString& text)
{
    for (QWidget* w : QApplication::allWidgets())
        if (auto* b = qobject_cast<QPushButton*>(w); b && b->isVisible() && b->text() == text)
            return b;
    return nullptr;
}

// A register row of the server changed behind the workstation's back (another workstation posted it).
void setServerPostingLinks(const ZuvServerProcess& server, const QString& id, const QString& vnal, const QString& nalog)
{
    sql::Database db(server.dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2025.db"));
    db.execute(QStringLiteral("UPDATE erac SET vnal = ?, nalog = ?, dt_last = ? WHERE box = 'I' AND id = ?"),
               {vnal, nalog, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")), id});
}

QString rawLink(const EracHomePage* page, const QString& id, const char* key)
{
    for (const EracRow& r : page->receivedRows())
        if (r.invoiceId == id)
            return r.raw.value(QString::fromLatin1(key)).toString();
    return QStringLiteral("<no row>");
}

void postSetting(const ZuvServerProcess& server, const QString& token, const char* key, const QString& value)
{
    server::HttpRequest r;
    r.method = "POST";
    r.url = QUrl(server.url() + QStringLiteral("/settings/set?firm_id=%1&pos_god=2025").arg(ZuvServerProcess::demoFirmId()));
    r.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + token.toUtf8()}};
    r.body = QJsonDocument(QJsonObject{{"apl", "erac"}, {"kljuc", key}, {"vrednost", value}}).toJson(QJsonDocument::Compact);
    ASSERT_EQ(server::HttpClient::perform(r).status, 200);
}

} // namespace

TEST_F(EracWindowTest, AReceivedInvoiceIsPostedInThePostingWindowWhichShowsItsDetail)
{
    // The posting window is the auto-posting module's, registered at start-up.
    ASSERT_TRUE(eracDocumentPosting().show);
    EXPECT_TRUE(canOpenEracDocumentPosting(session()));
    EXPECT_TRUE(canOpenDocumentPosting(session()));
    EXPECT_FALSE(canOpenEracDocumentPosting(session(QStringLiteral("02")))) << "e-invoices alone post nothing";

    open();
    m_page->selectRow(0);
    QPushButton* posting = m_page->button(QStringLiteral("eracPosting"));
    ASSERT_TRUE(posting);
    EXPECT_FALSE(posting->isVisible()) << "a sent invoice is not posted from here";

    m_page->setTab(EracHomePage::Received);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    m_page->selectRow(rowOf(QStringLiteral("80020001")));
    ASSERT_TRUE(posting->isVisible());
    ASSERT_TRUE(posting->isEnabled());
    const EracRow invoice = *m_page->selected();
    const QVariantMap document = eracPostingDocument(invoice);
    EXPECT_EQ(document.value(QStringLiteral("id")).toString(), QStringLiteral("80020001"));
    EXPECT_EQ(document.value(QStringLiteral("document")).toString(), invoice.invoiceNo);
    EXPECT_EQ(document.value(QStringLiteral("eserv")).toString(), QStringLiteral("M"));
    EXPECT_EQ(document.value(QStringLiteral("pib")).toString(), invoice.jbkjs.isEmpty() ? invoice.pib : invoice.pib + u':' + invoice.jbkjs);

    posting->setFocus();
    QTest::keyClick(posting, Qt::Key_Return);
    QWidget* window = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (window = visible<QWidget>(QStringLiteral("autoPostingSingleDocument"))) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] {
        for (QLabel* l : window->findChildren<QLabel*>())
            if (l->isVisible() && l->text().contains(invoice.invoiceNo))
                return true;
        return false;
    }));
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_posting_window"));

    // "Pregled eRačuna" shows the invoice's detail over the posting window.
    QPushButton* preview = shownButton(QStringLiteral("Pregled eRačuna"));
    ASSERT_TRUE(preview);
    QTest::mouseClick(preview, Qt::LeftButton);
    EracDetailDialog* detail = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (detail = visible<EracDetailDialog>(QStringLiteral("eracDetailDialog"))) && !detail->loading(); }));
    EXPECT_EQ(detail->row().invoiceId, QStringLiteral("80020001"));
    detail->setFocus();
    QTest::keyClick(detail, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return !visible<EracDetailDialog>(QStringLiteral("eracDetailDialog")); }));

    QPushButton* leave = nullptr;
    for (QPushButton* b : window->findChildren<QPushButton*>())
        if (b->text() == u"Izlaz")
            leave = b;
    ASSERT_TRUE(leave);
    // "Izlaz" waits while the window is still reading its proposal, as the user does.
    ASSERT_TRUE(waitUntil([&] { return leave->isEnabled(); }));
    QTest::mouseClick(leave, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return !visible<QWidget>(QStringLiteral("autoPostingSingleDocument")); }));
    EXPECT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    EXPECT_EQ(m_page->selected()->invoiceId, QStringLiteral("80020001")) << "the list read again keeps the selection";
}

TEST_F(EracWindowTest, PostingEventsOfThisSessionBringTheNewLinksAndOneWhileBusyWaitsForTheLoad)
{
    open();
    m_page->setTab(EracHomePage::Received);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    EXPECT_EQ(rawLink(m_page, QStringLiteral("80020001"), "vnal"), QString());

    // Another session's event is not this page's business.
    AppSession other = m_page->session();
    other.token = QStringLiteral("drugi-token");
    m_page->load();
    ASSERT_TRUE(m_page->busy());
    ZuvPostingRefresh::returned(zuvDesktopSession(other));
    EXPECT_FALSE(m_page->postingLinksPending());
    // This session's event while a load runs waits for its end.
    setServerPostingLinks(*m_server, QStringLiteral("80020001"), QStringLiteral("10"), QStringLiteral("7"));
    ZuvPostingRefresh::returned(zuvDesktopSession(m_page->session()), QStringLiteral("10"), QStringLiteral("7"));
    EXPECT_TRUE(m_page->postingLinksPending());
    EXPECT_TRUE(waitUntil([this] { return rawLink(m_page, QStringLiteral("80020001"), "vnal") == u"10"; }))
        << rawLink(m_page, QStringLiteral("80020001"), "vnal").toStdString();
    EXPECT_EQ(rawLink(m_page, QStringLiteral("80020001"), "nalog"), QStringLiteral("7"));
    EXPECT_FALSE(m_page->postingLinksPending());
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));

    // The detail of an invoice whose server record has other links than the listed row announces
    // them: the page and every other list of the session hear it.
    setServerPostingLinks(*m_server, QStringLiteral("80020002"), QStringLiteral("20"), QStringLiteral("3"));
    QList<std::shared_ptr<const ZuvPostingEvent>> heard;
    const QMetaObject::Connection listening = QObject::connect(
        &ZuvPostingRefresh::instance(), &ZuvPostingRefresh::returns, [&](std::shared_ptr<const ZuvPostingEvent> e) { heard.append(e); });
    EracDetailDialog* detail = openDetail(QStringLiteral("80020002"));
    ASSERT_TRUE(detail);
    QObject::disconnect(listening);
    ASSERT_EQ(heard.size(), 1);
    EXPECT_EQ(heard[0]->orderKind, QStringLiteral("20"));
    EXPECT_EQ(heard[0]->orderNumber, QStringLiteral("3"));
    EXPECT_TRUE(heard[0]->matches(zuvDesktopSession(m_page->session())));
    closeDetail(detail);
    EXPECT_TRUE(waitUntil([this] { return rawLink(m_page, QStringLiteral("80020002"), "vnal") == u"20"; }));
}

// One posting, one link, whichever window posts: an invoice posted elsewhere in the session, and
// one posted from this window's own eKnjiženje, show their posting order in the list.
TEST_F(EracWindowTest, AnInvoicePostedHereOrElsewhereShowsItsPostingOrder)
{
    open();
    m_page->setTab(EracHomePage::Received);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    setServerPostingLinks(*m_server, QStringLiteral("80020001"), QStringLiteral("10"), QStringLiteral("8"));
    ZuvPostingRefresh::committed(zuvDesktopSession(m_page->session()), QStringLiteral("10"), QStringLiteral("8"));
    EXPECT_TRUE(waitUntil([this] { return rawLink(m_page, QStringLiteral("80020001"), "vnal") == u"10"; }))
        << rawLink(m_page, QStringLiteral("80020001"), "vnal").toStdString();
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));

    // The invoice's own posting window, standing in for eKnjiženje: it writes the order and says so.
    const EracDocumentPosting registered = eracDocumentPosting();
    const auto restore = qScopeGuard([&] { setEracDocumentPosting(registered); });
    const ZuvServerProcess* server = m_server.get();
    setEracDocumentPosting({registered.canOpen,
                            [server](QWidget*, QVariantMap, EracDocumentPosting::Preview, AppSession, QString, std::optional<EracRow>,
                                     std::optional<EracRepository>) -> QCoro::Task<bool> {
                                setServerPostingLinks(*server, QStringLiteral("80020002"), QStringLiteral("20"), QStringLiteral("4"));
                                co_return true;
                            }});
    m_page->selectRow(rowOf(QStringLiteral("80020002")));
    QPushButton* posting = m_page->button(QStringLiteral("eracPosting"));
    ASSERT_TRUE(posting && posting->isEnabled());
    posting->setFocus();
    QTest::keyClick(posting, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([this] { return rawLink(m_page, QStringLiteral("80020002"), "vnal") == u"20"; }))
        << rawLink(m_page, QStringLiteral("80020002"), "vnal").toStdString();
    EXPECT_EQ(rawLink(m_page, QStringLiteral("80020002"), "nalog"), QStringLiteral("4"));
}

TEST(EracPostingLinks, OnlyAChangedLinkIsAnnounced)
{
    const auto row = [](QVariantMap raw) {
        EracRow r;
        r.raw = std::move(raw);
        return r;
    };
    const struct
    {
        QVariantMap before, after;
        bool differ;
    } cases[] = {
        {{}, {}, false},
        {{{"vnal", "10"}}, {{"VNAL", "10"}}, false},               // keys in either case
        {{{"vnal", QVariant()}}, {{"vnal", ""}}, false},            // null reads as empty
        {{{"vnal", "10"}}, {{"vnal", "11"}}, true},
        {{}, {{"app", "F"}}, true},
        {{{"broj", "5"}}, {{"broj", "5"}, {"komentar", "x"}}, false}, // other fields do not count
        {{{"sifoj", "1"}}, {}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eracPostingLinksDiffer(row(c.before), row(c.after)), c.differ) << QJsonDocument::fromVariant(c.before).toJson().constData();
}

TEST_F(EracWindowTest, TheDemoMarkAndTheKeyWarningFollowTheFirmsSettings)
{
    const QString token = session().token;
    postSetting(*m_server, token, "erac_demo", QStringLiteral(" DA "));
    postSetting(*m_server, token, "api_key_company_pib", QStringLiteral("109999999"));
    open();
    ASSERT_TRUE(waitUntil([this] { return m_page->eracDemo(); }));
    EXPECT_TRUE(visible<QLabel>(QStringLiteral("eracDemoMark")));
    EXPECT_EQ(visible<QLabel>(QStringLiteral("eracDemoMark"))->text(), QStringLiteral("   (Demo)"));
    QLabel* banner = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (banner = visible<QLabel>(QStringLiteral("serviceKeyStatusBanner"))) != nullptr; }));
    EXPECT_TRUE(banner->text().startsWith(QStringLiteral("API ključ za eRačune pripada drugoj firmi (PIB 109999999)"))) << banner->text().toStdString();
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_home_demo_key_warning"));
}

TEST(EracDemoMark, TheFirmsOwnRowDecidesElseTheFirst)
{
    const QList<QJsonObject> firms{{{"firm_id", "00001"}, {"erac_demo", "0"}}, {{"firm_id", " 00123 "}, {"erac_demo", " DA "}}};
    const struct
    {
        QList<QJsonObject> rows;
        const char* firm;
        bool demo;
    } cases[] = {
        {firms, "00123", true},
        {firms, "00001", false},
        {firms, "99999", false}, // the first row
        {{{{"firm_id", "1"}, {"erac_demo", "2"}}}, "1", false},
        {{{{"firm_id", "1"}}}, "1", false},
        {{}, "1", false},
        {{{{"firm_id", "1"}, {"erac_demo", "yes"}}}, "2", true},
        {{{{"firm_id", "1"}, {"erac_demo", 1}}}, "1", true},
        {{{{"firm_id", "1"}, {"erac_demo", true}}}, "1", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EracHomePage::eracDemoOf(c.rows, QString::fromLatin1(c.firm)), c.demo) << c.firm;
}

TEST_F(EracWindowTest, TheKeyWarningShowsOnlyAConfirmedMismatchAndAFailedCheckChangesNothing)
{
    ServiceKeyStatusBanner banner(session(), QStringLiteral("ERAC"), m_window.get());
    m_window->layout()->addWidget(&banner);
    ASSERT_TRUE(waitUntil([&] { return banner.checks() == 1 && !banner.loading(); }));
    EXPECT_FALSE(banner.isVisible()) << "the demo firm's key is its own";
    const struct
    {
        int status;
        const char* body;
        const char* shown; // nullptr: hidden
    } steps[] = {
        {200, R"({"ok":true,"confirmed":true,"code":"API_KEY_COMPANY_MISMATCH","message":"Ključ pripada drugoj firmi."})", "Ključ pripada drugoj firmi."},
        {200, R"({"ok":false,"detail":"x"})", "Ključ pripada drugoj firmi."},
        {500, R"({"detail":"pao"})", "Ključ pripada drugoj firmi."},
        {200, R"([1,2])", "Ključ pripada drugoj firmi."},
        {200, R"({"ok":true,"confirmed":"true","code":"API_KEY_COMPANY_MISMATCH","message":"m"})", nullptr},
        {200, R"({"ok":true,"confirmed":true,"code":"API_KEY_COMPANY_MISMATCH","message":"Drugi tekst."})", "Drugi tekst."},
        {200, R"({"ok":true,"confirmed":true,"code":"OTHER","message":"m"})", nullptr},
        {200, R"({"ok":true,"confirmed":true,"code":"API_KEY_COMPANY_MISMATCH","message":"Treći."})", "Treći."},
        {200, R"({"ok":true,"confirmed":true,"code":"API_KEY_COMPANY_MISMATCH"})", nullptr},
    };
    for (const auto& s : steps) {
        server::test::setFault(m_server->url(), QStringLiteral("GET"), QStringLiteral("/firm/service-key-status"), s.status, s.body);
        const int before = banner.checks();
        banner.refresh();
        ASSERT_TRUE(waitUntil([&] { return banner.checks() == before + 1 && !banner.loading(); })) << s.body;
        EXPECT_EQ(banner.isVisible(), s.shown != nullptr) << s.body;
        if (s.shown) {
            EXPECT_EQ(banner.text(), QString::fromUtf8(s.shown)) << s.body;
        }
    }
}

TEST_F(EracWindowTest, AKeyWarningAnsweredAfterTheServiceChangedIsDropped)
{
    ServiceKeyStatusBanner banner(session(), QStringLiteral("ERAC"), m_window.get());
    m_window->layout()->addWidget(&banner);
    ASSERT_TRUE(waitUntil([&] { return banner.checks() == 1 && !banner.loading(); }));
    // The next check is answered late with a mismatch; meanwhile the page asks about e-dispatch,
    // whose key nothing is known about.
    server::test::setFault(m_server->url(), QStringLiteral("GET"), QStringLiteral("/firm/service-key-status"), 200,
                           R"({"ok":true,"confirmed":true,"code":"API_KEY_COMPANY_MISMATCH","message":"Kasni odgovor."})", "application/json", 700);
    banner.refresh();
    ASSERT_TRUE(banner.loading());
    banner.reconfigure(session(), QStringLiteral("ZEVA"));
    EXPECT_EQ(banner.checks(), 3) << "the new service is asked at once";
    ASSERT_TRUE(waitUntil([&] { return !banner.loading(); }));
    EXPECT_FALSE(waitUntil([&] { return banner.isVisible(); }, 1500)) << "the late reply belongs to the old service";
    server::test::clearFaults(m_server->url());
}

TEST(EracMissingPeriod, TheQuestionNamesThePeriodAndTheLastCheckedDay)
{
    EXPECT_EQ(EracHomePage::missingPeriodQuestion(QDate(2025, 3, 16), QStringLiteral("  "), QDate(2025, 12, 31)),
              (QStringList{QStringLiteral("Za ovu firmu ne postoji evidentirana uspešna SEF provera eRačuna."),
                           QStringLiteral("Radi kontrole podataka prenetih iz ZUV-a"),
                           QStringLiteral("predlaže se provera perioda 16.03.2025 - 31.12.2025."), QStringLiteral("Pokrenuti sinhronizaciju?")}));
    const QStringList checked = EracHomePage::missingPeriodQuestion(QDate(2025, 3, 16), QStringLiteral("2025-03-15"), QDate(2025, 3, 20));
    EXPECT_EQ(checked.value(0), QStringLiteral("SEF eRačuni nisu potvrđeno provereni posle 15.03.2025."));
    EXPECT_EQ(checked.value(1), QStringLiteral("Nedostaje period 16.03.2025 - 20.03.2025."));
    EXPECT_EQ(checked.value(3), QStringLiteral("Pokrenuti sinhronizaciju sada?"));
    // A day that is no ISO date is shown as it came.
    EXPECT_EQ(EracHomePage::missingPeriodQuestion(QDate(2025, 1, 1), QStringLiteral(" juče "), QDate(2025, 1, 2)).value(0),
              QStringLiteral("SEF eRačuni nisu potvrđeno provereni posle juče."));
}

TEST_F(EracWindowTest, TheOfferAtOpenProposesTheMissingPeriodAndStartsItOnlyWhenAsked)
{
    EracHomePage::setOffersMissingSync(true);
    open();
    ZuvConfirmDialog* offer = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (offer = visible<ZuvConfirmDialog>(QStringLiteral("eracMissingPeriod"))) != nullptr; }));
    QStringList texts;
    for (QLabel* l : offer->findChildren<QLabel*>())
        texts.append(l->text());
    const QString shown = texts.join(u'\n');
    EXPECT_TRUE(shown.contains(QStringLiteral("Nedostaje period 16.03.2025 - 31.12.2025."))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("SEF eRačuni nisu potvrđeno provereni posle 15.03.2025."))) << shown.toStdString();
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_missing_period_offer"));
    QTest::mouseClick(dialogButton(QStringLiteral("Ne sada")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return !visible<ZuvConfirmDialog>(QStringLiteral("eracMissingPeriod")); }));
    QTest::qWait(100);
    EXPECT_FALSE(visible<ZuvConfirmDialog>(QStringLiteral("eracSyncProgress"))) << "nothing starts without the user";
    EXPECT_FALSE(m_page->busy());
}

TEST_F(EracWindowTest, PokreniInTheOfferAtOpenSynchronisesTheProposedPeriod)
{
    EracHomePage::setOffersMissingSync(true);
    open();
    ZuvConfirmDialog* offer = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (offer = visible<ZuvConfirmDialog>(QStringLiteral("eracMissingPeriod"))) != nullptr; }));
    QPushButton* start = dialogButton(QStringLiteral("Pokreni"));
    ASSERT_TRUE(start);
    start->setFocus();
    QTest::keyClick(start, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([] { return visible<ZuvConfirmDialog>(QStringLiteral("eracSyncProgress")) != nullptr; }));
    QTest::mouseClick(dialogButton(QStringLiteral("Stop")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy() && !visible<ZuvConfirmDialog>(QStringLiteral("eracSyncProgress")); }, 30000));
    EXPECT_TRUE(m_page->statusText().startsWith(QStringLiteral("Sinhronizacija je zaustavljena."))) << m_page->statusText().toStdString();
}

TEST_F(EracWindowTest, TheLoginStartsTheSessionsReplicationAndStopsItBeforeClearingTheRegistration)
{
    EracBackgroundSync& replica = EracBackgroundSync::instance();
    replica.stop();
    const LoginScreen::SessionServices& services = LoginScreen::sessionServices();
    ASSERT_TRUE(services.opened && services.clearing) << "registered by the e-invoice module";
    const AppSession withoutInvoices = [&] {
        AppSession s = session(QStringLiteral("01"));
        s.operApl = QStringLiteral("Rr");
        return s;
    }();
    services.opened(withoutInvoices);
    QTest::qWait(50);
    EXPECT_FALSE(replica.active()) << "an operator without e-invoices has nothing to replicate";

    const AppSession s = session();
    openLocalDb(s);
    services.opened(s);
    ASSERT_TRUE(waitUntil([&] { return replica.active() && replica.status().contextKey == EracBackgroundSync::contextKey(s); }));
    ASSERT_TRUE(waitUntil([&] { return replica.status().completed && !replica.status().running; })) << replica.status().message.toStdString();
    EXPECT_GT(replica.status().checked, 0);
    services.clearing();
    EXPECT_FALSE(replica.active());
}

TEST_F(EracWindowTest, TheDeltaStartsAfterTheLastChangeOfTheRecordedEnvironmentOnly)
{
    open();
    const EracRepository repository(m_page->session());
    const QString environment = repository.documentStore()->environment();
    ASSERT_TRUE(environment == u"D" || environment == u"M") << environment.toStdString();
    // A row of the other SEF environment, left from before a switch, with a change stamp far ahead.
    const QString other = environment == u"M" ? QStringLiteral("D") : QStringLiteral("M");
    LocalDb::instance()
        .run([other](sql::Database& db) {
            db.execute(QStringLiteral("INSERT INTO erac(eserv, box, id, dt_last) VALUES(?, 'I', '99990001', '2099-12-31 23:59:59.000')"), {other});
        })
        .waitForFinished();
    const auto answer = repository.postJson(QStringLiteral("/erac/accept-reject"), QJsonObject{{"invoice_id", "80020001"}, {"accepted", true}, {"comment", ""}});
    ASSERT_TRUE(waitUntil([&] { return answer.isReady(); }));
    QCoro::waitFor(repository.pullChanges(QStringLiteral("IN")));
    m_page->setTab(EracHomePage::Received);
    EXPECT_TRUE(waitUntil([this] { return statusOf(QStringLiteral("80020001")) == u"50"; })) << statusOf(QStringLiteral("80020001")).toStdString();
    EXPECT_FALSE(ids().contains(QStringLiteral("99990001")));
}

TEST_F(EracWindowTest, AnEmptyGridSaysSoAndEnterAsksForADocumentFirst)
{
    open();
    ASSERT_FALSE(visible<QLabel>(QStringLiteral("eracGridEmpty")));
    m_page->criteria().id = QStringLiteral("nema-takvog");
    m_page->setTab(EracHomePage::Received); // clears the selection and reloads
    m_page->setTab(EracHomePage::Sent);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    QLabel* empty = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (empty = visible<QLabel>(QStringLiteral("eracGridEmpty"))) != nullptr; }));
    EXPECT_EQ(empty->text(), QStringLiteral("Nema lokalnih podataka. Kliknite Sync za preuzimanje promena sa SEF-a."));
    EXPECT_EQ(visible<QLabel>(QStringLiteral("eracTabTitle"))->text(), QStringLiteral("Poslata dokumenta: (br.stavki: 0)"));
    m_page->grid()->setFocus();
    QTest::keyClick(m_page->grid(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([this] { return m_page->noticeText() == u"Prvo označite dokument u tabeli."; })) << m_page->noticeText().toStdString();
    EXPECT_FALSE(visible<EracDetailDialog>(QStringLiteral("eracDetailDialog")));
}

TEST_F(EracWindowTest, TheSearchDialogFiltersByTypedDatesAndItsResetClearsTheFilter)
{
    open();
    QTimer::singleShot(0, m_page, [this] { m_page->openSearch(); });
    ASSERT_TRUE(waitUntil([] { return visible<ZuvConfirmDialog>(QStringLiteral("eracSearchDialog")) != nullptr; }));
    QCheckBox* all = visible<QCheckBox>(QStringLiteral("eracSearchAllDates"));
    ASSERT_TRUE(all && all->isChecked());
    QDateEdit* from = visible<QDateEdit>(QStringLiteral("eracSearchFrom"));
    QDateEdit* to = visible<QDateEdit>(QStringLiteral("eracSearchTo"));
    ASSERT_TRUE(from && to);
    EXPECT_FALSE(from->isEnabled());
    all->setFocus();
    QTest::keyClick(all, Qt::Key_Space);
    ASSERT_TRUE(from->isEnabled());
    // Typed day by day; a "Do" before "Od" moves "Od" with it.
    type(from, QStringLiteral("05032025"));
    type(to, QStringLiteral("04032025"));
    EXPECT_EQ(to->date(), QDate(2025, 3, 4));
    EXPECT_EQ(from->date(), QDate(2025, 3, 4));
    type(from, QStringLiteral("01032025"));
    type(to, QStringLiteral("31032025"));
    EXPECT_EQ(from->date(), QDate(2025, 3, 1));
    bool buyerLabel = false;
    for (QLabel* l : visible<ZuvConfirmDialog>(QStringLiteral("eracSearchDialog"))->findChildren<QLabel*>())
        buyerLabel = buyerLabel || l->text() == u"Naziv kupca";
    EXPECT_TRUE(buyerLabel) << "the sent tab searches by the buyer's name";
    QLineEdit* number = visible<QLineEdit>(QStringLiteral("eracSearchNumber"));
    number->setFocus();
    QTest::keyClicks(number, QStringLiteral("  F-104 "));
    QTest::mouseClick(dialogButton(QStringLiteral("Pretraga")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return m_page->criteria().filters(); }));
    EXPECT_EQ(m_page->criteria().number, QStringLiteral("F-104"));
    EXPECT_EQ(m_page->criteria().from, std::optional<QDate>(QDate(2025, 3, 1)));
    EXPECT_EQ(m_page->criteria().to, std::optional<QDate>(QDate(2025, 3, 31)));
    EXPECT_EQ(ids(), QStringList{QStringLiteral("70010004")});

    // The dialog's own "Poništi filter" drops every criterion.
    QTimer::singleShot(0, m_page, [this] { m_page->openSearch(); });
    ASSERT_TRUE(waitUntil([] { return visible<ZuvConfirmDialog>(QStringLiteral("eracSearchDialog")) != nullptr; }));
    QTest::mouseClick(dialogButton(QStringLiteral("Poništi filter")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return !m_page->criteria().filters(); }));
    EXPECT_EQ(ids().size(), 12);
    EXPECT_EQ(m_page->button(QStringLiteral("eracSearch"))->text(), QStringLiteral("Pretraga / Filter"));
}

TEST_F(EracWindowTest, ARebuildShowsItsDaysAndStopEndsItAfterTheDayInWork)
{
    open();
    QTimer::singleShot(0, m_page, [this] { m_page->rebuildPeriod(QDate(2025, 3, 1), QDate(2025, 3, 31)); });
    ZuvConfirmDialog* progress = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (progress = visible<ZuvConfirmDialog>(QStringLiteral("eracRebuildProgress"))) != nullptr; }));
    QLabel* text = visible<QLabel>(QStringLiteral("eracRebuildText"));
    ASSERT_TRUE(waitUntil([&] { return text->text().startsWith(QStringLiteral("Obrada ")) || text->text().startsWith(QStringLiteral("Završen ")); }));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^(Obrada \\d\\d\\.03\\.2025 — dan \\d+ od 31\\.\\.\\.|Završen \\d\\d\\.03\\.2025 — \\d+ od 31 dana\\.)$"))
                    .match(text->text())
                    .hasMatch())
        << text->text().toStdString();
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_rebuild_progress"));
    QPushButton* stop = dialogButton(QStringLiteral("STOP"));
    ASSERT_TRUE(stop);
    stop->setFocus();
    QTest::keyClick(stop, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }, 60000));
    const auto m = QRegularExpression(QStringLiteral("^Rekonstrukcija je zaustavljena posle (\\d+) od 31 dana\\. Završene promene su sačuvane\\.$"))
                       .match(m_page->statusText());
    ASSERT_TRUE(m.hasMatch()) << m_page->statusText().toStdString();
    EXPECT_LT(m.captured(1).toInt(), 31);
    EXPECT_FALSE(visible<ZuvConfirmDialog>(QStringLiteral("eracRebuildProgress")));
}

TEST_F(EracWindowTest, ThePreparedListChecksAllChoosesCrfFromItsMenuAndOpensADraftWithItsLines)
{
    EracHomePage::setPreparedRefreshInterval(60 * 60 * 1000); // this test's own loads only
    open();
    m_page->setTab(EracHomePage::Prepared);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy() && !m_page->preparedRows().isEmpty(); }));
    EracHomePage::setPreparedRefreshInterval(15000);
    ZuvTable* grid = visible<ZuvTable>(QStringLiteral("eracPreparedGrid"));
    ASSERT_TRUE(grid);
    QStringList names;
    for (const EracPreparedRow& r : m_page->preparedRows())
        names.append(r.fileName);
    const int ordinary = int(names.indexOf(QStringLiteral("F-201_2025.xml")));
    const int budget = int(names.indexOf(QStringLiteral("F-202_2025.xml")));
    ASSERT_GE(ordinary, 0);
    ASSERT_GE(budget, 0);
    EXPECT_EQ(visible<QLabel>(QStringLiteral("eracPreparedTitle"))->text(), QStringLiteral("Slanje dokumenata: (br.stavki: 4)"));
    EXPECT_EQ(grid->cellText(ordinary, 1), QStringLiteral("F-201/2025"));
    EXPECT_EQ(grid->cellText(ordinary, 2), QStringLiteral("(380) Račun"));
    EXPECT_EQ(grid->cellText(ordinary, 3), QStringLiteral("? ▾"));
    EXPECT_TRUE(grid->cellText(budget, 5).contains(QStringLiteral(":10733"))) << grid->cellText(budget, 5).toStdString();
    EXPECT_FALSE(grid->cellText(ordinary, 7).isEmpty());
    EXPECT_FALSE(m_page->button(QStringLiteral("eracPreparedSend"))->isEnabled());
    EXPECT_FALSE(m_page->button(QStringLiteral("eracPreparedDelete"))->isEnabled());

    // The header's box checks every draft, and a second click unchecks them all.
    QCheckBox* all = visible<QCheckBox>(QStringLiteral("eracPreparedCheckAll"));
    ASSERT_TRUE(all);
    QTest::mouseClick(all, Qt::LeftButton);
    EXPECT_TRUE(all->isChecked());
    EXPECT_EQ(grid->cellText(ordinary, 0), QStringLiteral("[x]"));
    EXPECT_EQ(grid->cellText(budget, 0), QStringLiteral("[x]"));
    EXPECT_TRUE(m_page->button(QStringLiteral("eracPreparedDelete"))->isEnabled());
    QTest::mouseClick(all, Qt::LeftButton);
    EXPECT_FALSE(all->isChecked());
    EXPECT_EQ(grid->cellText(budget, 0), QStringLiteral("[ ]"));

    // The CRF cell: a budget user's opens a menu, chosen by keys; another buyer's is not for change.
    const ZuvTableColumn& crf = grid->config().columns[3];
    ASSERT_TRUE(crf.tooltip && crf.onTap);
    EXPECT_EQ(crf.tooltip(grid->rows()[ordinary]), std::optional<QString>(QStringLiteral("CRF nije dostupan za izmenu")));
    EXPECT_EQ(crf.tooltip(grid->rows()[budget]), std::optional<QString>(QStringLiteral("Izaberite Da, Ne ili ? nedefinisano")));
    crf.onTap(grid->rows()[ordinary]);
    EXPECT_FALSE(m_page->crfMenuOpen());
    crf.onTap(grid->rows()[budget]);
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }));
    EXPECT_TRUE(m_page->crfMenuOpen());
    QStringList entries;
    for (QAction* a : menu->actions())
        entries.append(a->text());
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Da"), QStringLiteral("Ne"), QStringLiteral("? nedefinisano")}));
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_prepared_crf_menu"));
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([this] { return !m_page->crfMenuOpen(); }));
    EXPECT_EQ(m_page->preparedRows().value(budget).crf, QStringLiteral("N"));
    EXPECT_EQ(grid->cellText(budget, 3), QStringLiteral("Ne ▾"));
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_prepared_list"));

    // Enter opens the current draft in the detail: read from its XML, nothing of it asked of SEF.
    m_page->setCurrentPrepared(ordinary);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Return);
    EracDetailDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = visible<EracDetailDialog>(QStringLiteral("eracDetailDialog"))) && !dialog->loading(); }));
    EXPECT_TRUE(dialog->draftMode());
    EXPECT_TRUE(dialog->infoText().contains(QStringLiteral("Kupac: "))) << dialog->infoText().toStdString();
    EXPECT_FALSE(dialog->button(QStringLiteral("PDF sa SEF-a"))->isEnabled());
    for (const char* action : {"Prihvati", "Odbij", "Otkaži", "Storniraj"})
        EXPECT_FALSE(dialog->button(QString::fromUtf8(action))->isVisible()) << action;
    dialog->tabs()->setCurrentIndex(1);
    ASSERT_TRUE(waitUntil([&] { return dialog->articles() && dialog->articles()->isVisible(); }));
    QTableWidget* lines = dialog->articles();
    const int lineCount = int(dialog->detail()->lines.size());
    ASSERT_GE(lineCount, 1);
    EXPECT_EQ(lines->rowCount(), lineCount + 1); // the total row closes the list
    QStringList headings;
    for (int c = 0; c < lines->columnCount(); ++c)
        headings.append(lines->horizontalHeaderItem(c)->text());
    for (const char* h : {"R.br.", "Šifra", "ZUV šifra", "Naziv", "Količina", "JM", "Cena bez PDV", "Neto iznos", "Popust", "Osnovica PDV",
             "Stopa PDV", "Iznos PDV", "Ukupno sa PDV"})
        EXPECT_TRUE(headings.contains(QString::fromUtf8(h))) << h;
    const int cena = int(headings.indexOf(QStringLiteral("Cena bez PDV")));
    EXPECT_TRUE(lines->item(lineCount, cena)->text().startsWith(QStringLiteral("Ukupno"))) << lines->item(lineCount, cena)->text().toStdString();
    const int rate = int(headings.indexOf(QStringLiteral("Stopa PDV")));
    EXPECT_TRUE(lines->item(0, rate)->text().endsWith(QStringLiteral(" %"))) << lines->item(0, rate)->text().toStdString();
    // The price reads as the amounts beside it, not as SEF's twelve places cut off.
    const QString price = lines->item(0, cena)->text();
    EXPECT_EQ(price, EracDetailDialog::formatPrice(dialog->detail()->lines[0].value(QStringLiteral("cena")))) << price.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^-?\\d{1,3}(\\.\\d{3})*,\\d{2}$")).match(price).hasMatch()) << price.toStdString();
    // The line amounts and their total are written the same way.
    const int net = int(headings.indexOf(QStringLiteral("Neto iznos")));
    ASSERT_GE(net, 0);
    for (int r : {0, int(lineCount)})
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^-?\\d{1,3}(\\.\\d{3})*,\\d{2}$")).match(lines->item(r, net)->text()).hasMatch())
            << lines->item(r, net)->text().toStdString();
    EXPECT_LE(lines->fontMetrics().horizontalAdvance(price) + 12, lines->columnWidth(cena)) << price.toStdString();
    // Up with nothing selected takes the last line, not the total row; Home the first.
    lines->setFocus();
    lines->clearSelection();
    lines->setCurrentItem(nullptr);
    QTest::keyClick(lines, Qt::Key_Up);
    EXPECT_EQ(lines->currentRow(), lineCount - 1);
    QTest::keyClick(lines, Qt::Key_Home);
    EXPECT_EQ(lines->currentRow(), 0);
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_prepared_detail_lines"));
    QTimer::singleShot(0, dialog, [dialog] { dialog->showXml(); });
    QLabel* path = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (path = visible<QLabel>(QStringLiteral("eracXmlPath"))) != nullptr; }));
    EXPECT_EQ(path->text(), QStringLiteral("Pripremljeni XML2"));
    EXPECT_TRUE(visible<QPlainTextEdit>(QStringLiteral("eracXmlText"))->toPlainText().contains(QStringLiteral("F-201/2025")));
    QTest::mouseClick(dialogButton(QStringLiteral("Zatvori")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return !visible<QPlainTextEdit>(QStringLiteral("eracXmlText")); }));
    closeDetail(dialog);
}

TEST_F(EracWindowTest, ThePreparedListFollowsTheServerEveryFewSecondsAndSaysWhenItIsEmpty)
{
    EracHomePage::setPreparedRefreshInterval(300);
    open();
    m_page->setTab(EracHomePage::Prepared);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy() && m_page->preparedRows().size() == 4; }));
    EXPECT_FALSE(visible<QLabel>(QStringLiteral("eracPreparedEmpty")));
    // Another workstation deletes every draft it can; the list follows without a key pressed.
    const QString token = m_page->session().token;
    for (const char* name : {"F-201_2025.xml", "F-202_2025.xml", "K-203_2025.xml", "../x.xml"})
        test::call(m_server->url(), "DELETE",
                   QStringLiteral("/erac/drafts?") + test::demoFirmQuery({{QStringLiteral("filename"), QString::fromLatin1(name)}}, QStringLiteral("2025")), {},
                   token);
    EXPECT_TRUE(waitUntil([this] { return m_page->preparedRows().size() <= 1; })) << m_page->preparedRows().size();
    EracHomePage::setPreparedRefreshInterval(15000);
    if (m_page->preparedRows().isEmpty()) {
        QLabel* empty = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (empty = visible<QLabel>(QStringLiteral("eracPreparedEmpty"))) != nullptr; }));
        EXPECT_EQ(empty->text(), QStringLiteral("Nema pripremljenih dokumenata za slanje."));
    }
}

// By keys: Space checks a draft in the list and Tab goes on to "Pošalji na SEF", then "Obriši".
TEST_F(EracWindowTest, TabFromTheDraftsGoesOnToTheSendButton)
{
    open();
    m_page->setTab(EracHomePage::Prepared);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy() && !m_page->preparedRows().isEmpty(); }));
    ZuvTable* grid = visible<ZuvTable>(QStringLiteral("eracPreparedGrid"));
    ASSERT_TRUE(grid);
    grid->setFocus();
    m_page->setCurrentPrepared(int(m_page->preparedRows().size()) - 1);
    QTest::keyClick(grid, Qt::Key_Space);
    QPushButton* send = m_page->button(QStringLiteral("eracPreparedSend"));
    ASSERT_TRUE(waitUntil([&] { return send->isEnabled(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), send) << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "no focus");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), m_page->button(QStringLiteral("eracPreparedDelete")));
}

TEST_F(EracWindowTest, TheSendProgressShowsABarAndACounterOfTheDraftsDone)
{
    open();
    m_page->setTab(EracHomePage::Prepared);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy() && !m_page->preparedRows().isEmpty(); }));
    m_page->setPreparedChecked(QStringLiteral("F-201_2025.xml"), true);
    m_page->setPreparedChecked(QStringLiteral("F-202_2025.xml"), true);
    QPushButton* send = m_page->button(QStringLiteral("eracPreparedSend"));
    ASSERT_TRUE(waitUntil([&] { return send->isEnabled(); }));
    // What the progress text says each time it reaches the screen.
    struct PaintedTexts : QObject
    {
        QStringList texts;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && watched->objectName() == u"eracSendProgressText")
                if (auto* label = qobject_cast<QLabel*>(watched))
                    texts.append(label->text());
            return false;
        }
    } painted;
    qApp->installEventFilter(&painted);
    send->setFocus();
    QTest::keyClick(send, Qt::Key_Space);
    const auto named = [](const QString& name) -> QWidget* {
        for (QWidget* w : QApplication::allWidgets())
            if (w->objectName() == name)
                return w;
        return nullptr;
    };
    auto* dialog = qobject_cast<ZuvConfirmDialog*>(named(QStringLiteral("eracSendProgress")));
    auto* bar = qobject_cast<QProgressBar*>(named(QStringLiteral("eracSendProgressBar")));
    auto* counter = qobject_cast<QLabel*>(named(QStringLiteral("eracSendProgressCounter")));
    auto* text = qobject_cast<QLabel*>(named(QStringLiteral("eracSendProgressText")));
    ASSERT_TRUE(dialog && bar && counter && text);
    const QList<QLabel*> labels = dialog->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == QStringLiteral("Slanje na SEF"); }));
    EXPECT_TRUE(dialog->actions().isEmpty());
    EXPECT_EQ(bar->maximum(), 2);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(counter->text(), QStringLiteral("0 / 2"));
    EXPECT_TRUE(text->text() == QStringLiteral("Priprema slanja...") || text->text() == QStringLiteral("Slanje: F-201/2025"))
        << text->text().toStdString();
    EXPECT_GE(bar->parentWidget()->minimumWidth(), 410);
    QStringList seen;
    QObject::connect(bar, &QProgressBar::valueChanged, bar, [&](int value) {
        seen.append(QStringLiteral("%1|%2|%3").arg(value).arg(counter->text(), text->text()));
    });
    QLabel* report = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (report = visible<QLabel>(QStringLiteral("eracSendReportText"))) != nullptr; }));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("1|1 / 2|Slanje: F-201/2025"), QStringLiteral("2|2 / 2|Slanje: F-202/2025")}));
    // The dialog was on screen before the first draft went.
    qApp->removeEventFilter(&painted);
    ASSERT_FALSE(painted.texts.isEmpty());
    EXPECT_EQ(painted.texts.first(), QStringLiteral("Priprema slanja...")) << painted.texts.join(u'|').toStdString();
    QTest::mouseClick(dialogButton(QStringLiteral("U redu")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
}

TEST_F(EracWindowTest, AnAcceptedSendWhoseLegacyCopyCannotBeWrittenIsReportedAsAWarning)
{
    // A file where the legacy folder's "Inbox" would be: the copy cannot be written.
    ASSERT_TRUE(QDir().mkpath(m_folders->path() + QStringLiteral("/erac/F_123/2025")));
    QFile blocker(m_folders->path() + QStringLiteral("/erac/F_123/2025/Inbox"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    open();
    m_page->setTab(EracHomePage::Prepared);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy() && !m_page->preparedRows().isEmpty(); }));
    const QString report = sendPreparedByKeys(QStringLiteral("F-201_2025.xml"));
    EXPECT_TRUE(report.startsWith(QStringLiteral("SEF je prihvatio 1 od 1 dokumenata.\n\nF-201/2025 — prihvaćen na SEF-u, ID: ")))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral(
        "\n\nNaknadne operacije:\nF-201/2025: SEF je prihvatio dokument. Naknadna lokalna obrada nije završena: Folder ")))
        << report.toStdString();
    QTest::mouseClick(dialogButton(QStringLiteral("U redu")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    for (const EracPreparedRow& r : m_page->preparedRows())
        EXPECT_NE(r.fileName, QStringLiteral("F-201_2025.xml")); // sent once, never offered again
}

TEST(EracXmlPreview, LinesAreIndentedSplitAndEmbeddedFilesLeftOut)
{
    // A 10 MiB embedded file is replaced by the note; with the original asked for it stays.
    const QString big(10 * 1024 * 1024, u'A');
    const QString xml = QStringLiteral("<?xml version=\"1.0\"?><Invoice><cac:AdditionalDocumentReference><cbc:ID>1</cbc:ID>"
                                       "<cac:Attachment><cbc:EmbeddedDocumentBinaryObject mimeCode=\"application/pdf\">")
                        + big + QStringLiteral("</cbc:EmbeddedDocumentBinaryObject></cac:Attachment></cac:AdditionalDocumentReference>"
                                               "<cbc:Note/></Invoice>");
    const QStringList reduced = EracDetailDialog::xmlPreviewLines(xml, false);
    EXPECT_EQ(reduced, (QStringList{QStringLiteral("<?xml version=\"1.0\"?>"), QStringLiteral("<Invoice>"),
                           QStringLiteral("  <cac:AdditionalDocumentReference>"), QStringLiteral("    <cbc:ID>1</cbc:ID>"),
                           QStringLiteral("    <cac:Attachment>"),
                           QStringLiteral("      <cbc:EmbeddedDocumentBinaryObject mimeCode=\"application/pdf\">[ugrađeni binarni prilog – "
                                          "otvorite preko dugmeta Prilozi]</cbc:EmbeddedDocumentBinaryObject>"),
                           QStringLiteral("    </cac:Attachment>"), QStringLiteral("  </cac:AdditionalDocumentReference>"),
                           QStringLiteral("  <cbc:Note/>"), QStringLiteral("</Invoice>")}));
    const QStringList original = EracDetailDialog::xmlPreviewLines(xml, true);
    qsizetype longLines = 0;
    for (const QString& l : original)
        longLines += l.size() == 6 + 1600 ? 1 : 0;
    EXPECT_GT(longLines, 6000); // the content, in lines of 1600 characters with their indentation

    // A text node two and a half times the limit: three lines, all with the same indentation.
    const QString text(4000, u'x');
    const QStringList split = EracDetailDialog::xmlPreviewLines(QStringLiteral("<a>\n") + text + QStringLiteral("\n</a>"), false);
    ASSERT_EQ(split.size(), 5);
    EXPECT_EQ(split[1], QStringLiteral("  ") + text.left(1600));
    EXPECT_EQ(split[2], QStringLiteral("  ") + text.mid(1600, 1600));
    EXPECT_EQ(split[3], QStringLiteral("  ") + text.mid(3200));

    // Deeper than 30 levels stays at 30; a stray closing tag stays at 0.
    QString deep;
    for (int i = 0; i < 35; ++i)
        deep += QStringLiteral("<n>");
    const QStringList nested = EracDetailDialog::xmlPreviewLines(deep + QStringLiteral("<leaf/>"), false);
    EXPECT_EQ(nested.last(), QString(60, u' ') + QStringLiteral("<leaf/>"));
    EXPECT_EQ(EracDetailDialog::xmlPreviewLines(QStringLiteral("</x><y/>"), false), (QStringList{QStringLiteral("</x>"), QStringLiteral("<y/>")}));
}

TEST(EracArticleNumbers, RatesAndTotalsReadEitherSeparator)
{
    struct Case
    {
        const char* text;
        const char* rate;
    } const rates[] = {{"20", "20 %"}, {"10,00", "10 %"}, {"8.5 %", "8,5 %"}, {"0", "0 %"}, {"", "-"}, {"-", "-"}, {"S", "S"}};
    for (const Case& c : rates)
        EXPECT_EQ(EracDetailDialog::formatVatRate(QString::fromUtf8(c.text)), QString::fromUtf8(c.rate)) << c.text;
    for (const QString& text : {QStringLiteral("1.234,50"), QStringLiteral("1,234.50"), QStringLiteral("1\u00A0234,50")})
        EXPECT_DOUBLE_EQ(EracDetailDialog::articleNumber(text), 1234.5) << text.toStdString();
    struct Price
    {
        const char* text;
        const char* shown;
    } const prices[] = {{"100.000000000000", "100,00"}, {"0.850000000000", "0,85"}, {"0.333300000000", "0,3333"}, {"1250", "1.250,00"},
                        {"1.234,5", "1.234,50"}, {"-2.5", "-2,50"}, {"", "-"}, {"cena", "cena"}};
    for (const Price& c : prices)
        EXPECT_EQ(EracDetailDialog::formatPrice(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown)) << c.text;
    // The line amounts beside the price are written as every e-document amount.
    const Price amounts[] = {{"900.00", "900,00"}, {"3180", "3.180,00"}, {"1.234,5", "1.234,50"}, {"-12.345", "-12,35"}, {"", "-"}, {"x", "x"}};
    for (const Price& c : amounts)
        EXPECT_EQ(EracDetailDialog::formatAmount(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown)) << c.text;
    EXPECT_DOUBLE_EQ(EracDetailDialog::articleNumber(QStringLiteral("nije broj")), 0);
    EXPECT_DOUBLE_EQ(EracDetailDialog::articleNumber(QStringLiteral("-")), 0);
}

TEST_F(EracWindowTest, TheDetailNamesTheLegacyPostingOfAnInvoice)
{
    open();
    m_page->setTab(EracHomePage::Received);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    EracDetailDialog* plain = openDetail(QStringLiteral("80020003"));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->infoText().contains(QStringLiteral("Veza sa ZUV-om"))) << plain->infoText().toStdString();
    closeDetail(plain);
    {
        sql::Database db(m_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2025.db"));
        db.execute(QStringLiteral("UPDATE erac SET app = 'R', vnal = '11', nalog = '245', vrsta = 'P', sifoj = '01', broj = '15', dt_last = ? "
                                  "WHERE box = 'I' AND id = '80020003'"),
                   {QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))});
    }
    QCoro::waitFor(EracRepository(m_page->session()).pullChanges(QStringLiteral("IN")));
    QCoro::waitFor(m_page->load());
    EracDetailDialog* dialog = openDetail(QStringLiteral("80020003"));
    ASSERT_TRUE(dialog);
    const QString info = dialog->infoText();
    const QRegularExpression link(QStringLiteral("\nVeza sa ZUV-om: Robno nalog: 11/245,   dokument: OJ: 01, Vrsta: (P|\\(P\\) – .+), Broj: 15\n"));
    EXPECT_TRUE(link.match(info).hasMatch()) << info.toStdString();
    // The row follows the partner's PIB, as the header reads from top to bottom.
    EXPECT_LT(info.indexOf(QStringLiteral("\nPIB: ")), info.indexOf(QStringLiteral("\nVeza sa ZUV-om: "))) << info.toStdString();
    closeDetail(dialog);
}

TEST_F(EracWindowTest, TheSettingsProposeThePeriodAndAskBeforeTheMainOperatorsRebuild)
{
    open();
    QPushButton* settings = m_page->button(QStringLiteral("eracSettings"));
    settings->setFocus();
    QTest::keyClick(settings, Qt::Key_Space);
    ZuvConfirmDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = visible<ZuvConfirmDialog>(QStringLiteral("eracSyncSettings"))) != nullptr; }));
    bool heading = false;
    for (QLabel* l : dialog->findChildren<QLabel*>())
        heading = heading || l->text() == u"Period provere statusa dokumenata:";
    EXPECT_TRUE(heading);
    QDateEdit* from = visible<QDateEdit>(QStringLiteral("eracSyncFrom"));
    QDateEdit* to = visible<QDateEdit>(QStringLiteral("eracSyncTo"));
    ASSERT_TRUE(from && to);
    EXPECT_LE(from->date(), to->date());
    EXPECT_EQ(to->maximumDate(), QDate::currentDate().addDays(-1)); // today is never offered
    // Two days typed, then the rebuild, which asks first.
    type(from, QStringLiteral("03032025"));
    type(to, QStringLiteral("04032025"));
    QPushButton* rebuild = visible<QPushButton>(QStringLiteral("eracSettingsRebuild"));
    ASSERT_TRUE(rebuild);
    QTest::mouseClick(rebuild, Qt::LeftButton);
    ZuvConfirmDialog* question = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (question = visible<ZuvConfirmDialog>(QStringLiteral("eracRebuildQuestion"))) != nullptr; }));
    bool asked = false;
    for (QLabel* l : question->findChildren<QLabel*>())
        asked = asked
                || l->text() == u"Statusi za period 03.03.2025 - 04.03.2025 biće ponovo izgrađeni iz postojećih Day fajlova na WEB serveru. Nastaviti?";
    EXPECT_TRUE(asked);
    QTest::mouseClick(dialogButton(QStringLiteral("Nastavi")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy() && m_page->statusText().startsWith(QStringLiteral("Rekonstrukcija")); }));
    EXPECT_EQ(m_page->statusText(), QStringLiteral("Rekonstrukcija završena: 2 dana, 6 poništenih i 6 ponovo upisanih statusa."));
    m_page = nullptr;
    delete m_window->findChild<EracHomePage*>();

    // Another operator synchronises from here but is not offered the rebuild.
    open(QStringLiteral("02"));
    settings = m_page->button(QStringLiteral("eracSettings"));
    settings->setFocus();
    QTest::keyClick(settings, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return visible<ZuvConfirmDialog>(QStringLiteral("eracSyncSettings")) != nullptr; }));
    EXPECT_TRUE(visible<QPushButton>(QStringLiteral("eracSettingsSync")));
    EXPECT_FALSE(visible<QPushButton>(QStringLiteral("eracSettingsRebuild")));
    QTest::mouseClick(dialogButton(QStringLiteral("Zatvori")), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([] { return !visible<ZuvConfirmDialog>(QStringLiteral("eracSyncSettings")); }));
}

TEST_F(EracWindowTest, ADraftIsDownloadedAgainOnlyWhenTheServerListsItChanged)
{
    open();
    m_page->setTab(EracHomePage::Prepared);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy() && !m_page->preparedRows().isEmpty(); }));
    const auto number = [this] {
        for (const EracPreparedRow& r : m_page->preparedRows())
            if (r.fileName == u"F-201_2025.xml")
                return r.number;
        return QStringLiteral("<none>");
    };
    ASSERT_EQ(number(), QStringLiteral("F-201/2025"));
    // The server's draft changes behind the same digest: the listing keeps the draft it holds.
    sql::Database db(m_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2025.db"));
    const QByteArray xml = QByteArray::fromBase64(db.scalar(QStringLiteral("SELECT xml FROM _zuv_erac_drafts WHERE filename = 'F-201_2025.xml'")).toLatin1());
    QByteArray changed = xml;
    changed.replace("F-201/2025", "F-299/2025");
    ASSERT_NE(changed, xml);
    db.execute(QStringLiteral("UPDATE _zuv_erac_drafts SET xml = ? WHERE filename = 'F-201_2025.xml'"), {QString::fromLatin1(changed.toBase64())});
    QPushButton* refresh = m_page->button(QStringLiteral("eracPreparedRefresh"));
    refresh->setFocus();
    QTest::keyClick(refresh, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    EXPECT_EQ(number(), QStringLiteral("F-201/2025"));
    // Listed with its new digest, it is downloaded again.
    db.execute(QStringLiteral("UPDATE _zuv_erac_drafts SET sha256 = ? WHERE filename = 'F-201_2025.xml'"),
               {QString::fromLatin1(QCryptographicHash::hash(changed, QCryptographicHash::Sha256).toHex())});
    QTest::keyClick(refresh, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return !m_page->busy() && number() == u"F-299/2025"; })) << number().toStdString();
}

TEST_F(EracWindowTest, TheServersRecordOfADraftNamesItsBudgetUserNotTheLocalPartnerList)
{
    open();
    // The local partner list holds another budget-user number for the buyer's PIB.
    LocalDb::instance()
        .run([](sql::Database& db) { db.execute(QStringLiteral("UPDATE s_pp SET id = '55555' WHERE trim(pib) = '110008143'")); })
        .waitForFinished();
    m_page->setTab(EracHomePage::Prepared);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy() && !m_page->preparedRows().isEmpty(); }));
    const auto budget = [this] {
        for (const EracPreparedRow& r : m_page->preparedRows())
            if (r.fileName == u"F-202_2025.xml")
                return r;
        return EracPreparedRow{};
    };
    EXPECT_EQ(budget().jbkjs, QStringLiteral("10733"));
    EXPECT_GT(budget().autoNumber, 0);
    EXPECT_EQ(budget().partnerDisplay(), QStringLiteral("110008143:10733, ") + budget().partnerName);
}

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

} // namespace

TEST_F(EracWindowTest, TheDraftFolderMirrorsTheServerAndKeepsTheChoicesOfDraftsWithoutARecord)
{
    EracHomePage::setPreparedRefreshInterval(60 * 60 * 1000); // this test's own loads only
    QString digits;
    for (const QChar c : ZuvServerProcess::demoFirmId())
        if (c.isDigit())
            digits += c;
    const QString folder = m_folders->path() + QStringLiteral("/drafts/") + digits.rightJustified(5, u'0');
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/stari")));
    // What an earlier day left: drafts the server no longer has, a choice for one of them, a sub-folder.
    writeFile(folder + QStringLiteral("/B.xml"), "<Invoice/>");
    writeFile(folder + QStringLiteral("/B.XML2"), "<Invoice/>");
    writeFile(folder + QStringLiteral("/stari/C.xml"), "<Invoice/>");
    writeFile(folder + QStringLiteral("/.erac_drafts.json"), R"({"B.xml":"D","F-201_2025.xml":"n","L-301_2025.xml":"X"})");
    // A draft without a server record, to the budget user, carrying an attached file.
    sql::Database db(m_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2025.db"));
    QByteArray xml = QByteArray::fromBase64(db.scalar(QStringLiteral("SELECT xml FROM _zuv_erac_drafts WHERE filename = 'F-202_2025.xml'")).toLatin1());
    xml.replace("F-202/2025", "L-301/2025");
    const QByteArray attachment = "<cac:AdditionalDocumentReference><cbc:ID>prilog</cbc:ID><cac:Attachment>"
                                  "<cbc:EmbeddedDocumentBinaryObject mimeCode=\"application/pdf\" filename=\"p.pdf\">"
        + QByteArray(200000, 'A') + "</cbc:EmbeddedDocumentBinaryObject></cac:Attachment></cac:AdditionalDocumentReference>";
    const qsizetype supplier = xml.indexOf("<cac:AccountingSupplierParty");
    ASSERT_GT(supplier, 0);
    xml.insert(supplier, attachment);
    db.execute(QStringLiteral("INSERT INTO _zuv_erac_drafts(filename, xml, sha256, pib, naziv, created_at, created_by, auto) "
                              "VALUES('L-301_2025.xml', ?, ?, '', '', '2025-03-14T10:00:00Z', '10001/00', 0)"),
               {QString::fromLatin1(xml.toBase64()), QString::fromLatin1(QCryptographicHash::hash(xml, QCryptographicHash::Sha256).toHex())});

    open();
    m_page->setTab(EracHomePage::Prepared);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy() && m_page->preparedRows().size() == 5; })) << m_page->statusText().toStdString();
    QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    EXPECT_EQ(files, (QStringList{QStringLiteral(".erac_drafts.json"), QStringLiteral("F-201_2025.xml"), QStringLiteral("F-201_2025.xml2"),
                                  QStringLiteral("F-202_2025.xml"), QStringLiteral("F-202_2025.xml2"), QStringLiteral("K-203_2025.xml"),
                                  QStringLiteral("K-203_2025.xml2"), QStringLiteral("L-301_2025.xml"), QStringLiteral("L-301_2025.xml2")}))
        << files.join(u' ').toStdString();
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/stari/C.xml")));
    EXPECT_FALSE(QFileInfo::exists(m_folders->path() + QStringLiteral("/drafts/x.xml")));
    EXPECT_EQ(fileBytes(folder + QStringLiteral("/L-301_2025.xml")), xml);
    const QByteArray reduced = fileBytes(folder + QStringLiteral("/L-301_2025.xml2"));
    EXPECT_FALSE(reduced.contains("AdditionalDocumentReference"));
    EXPECT_TRUE(reduced.contains("L-301/2025"));
    // Only the choices of listed drafts stay, and only those that are a choice.
    EXPECT_EQ(QJsonDocument::fromJson(fileBytes(folder + QStringLiteral("/.erac_drafts.json"))).object(),
              (QJsonObject{{"F-201_2025.xml", "N"}}));
    const auto row = [this](const QString& name) {
        for (const EracPreparedRow& r : m_page->preparedRows())
            if (r.fileName == name)
                return r;
        return EracPreparedRow{};
    };
    EXPECT_EQ(row(QStringLiteral("L-301_2025.xml")).autoNumber, 0);
    EXPECT_EQ(row(QStringLiteral("L-301_2025.xml")).jbkjs, QStringLiteral("10733"));
    EXPECT_EQ(row(QStringLiteral("L-301_2025.xml")).file, folder + QStringLiteral("/L-301_2025.xml2"));

    // Ctrl+D on the draft without a record keeps the choice in the folder, not on the server.
    ZuvTable* grid = visible<ZuvTable>(QStringLiteral("eracPreparedGrid"));
    ASSERT_TRUE(grid);
    QStringList names;
    for (const EracPreparedRow& r : m_page->preparedRows())
        names.append(r.fileName);
    m_page->setCurrentPrepared(int(names.indexOf(QStringLiteral("L-301_2025.xml"))));
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_D, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return row(QStringLiteral("L-301_2025.xml")).crf == u"D"; }));
    EXPECT_EQ(QJsonDocument::fromJson(fileBytes(folder + QStringLiteral("/.erac_drafts.json"))).object(),
              (QJsonObject{{"F-201_2025.xml", "N"}, {"L-301_2025.xml", "D"}}));
    EXPECT_TRUE(db.query(QStringLiteral("SELECT crf FROM _zuv_erac_draft_crf WHERE filename = 'L-301_2025.xml'")).isEmpty());
    // Ctrl+N on the draft with a record changes the server's record.
    m_page->setCurrentPrepared(int(names.indexOf(QStringLiteral("F-202_2025.xml"))));
    QTest::keyClick(grid, Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return row(QStringLiteral("F-202_2025.xml")).crf == u"N"; }));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT crf FROM _zuv_erac_draft_crf WHERE filename = 'F-202_2025.xml'")), QStringLiteral("N"));

    // The next listing downloads nothing unchanged: a copy once made stays, the choice shows again.
    writeFile(folder + QStringLiteral("/L-301_2025.xml2"), reduced + "<!-- kept -->");
    writeFile(folder + QStringLiteral("/K-203_2025.xml"), QByteArray());
    QPushButton* refresh = m_page->button(QStringLiteral("eracPreparedRefresh"));
    refresh->setFocus();
    QTest::keyClick(refresh, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    EXPECT_TRUE(fileBytes(folder + QStringLiteral("/L-301_2025.xml2")).endsWith("<!-- kept -->"));
    EXPECT_FALSE(fileBytes(folder + QStringLiteral("/K-203_2025.xml")).isEmpty()); // an empty draft is fetched again
    EXPECT_EQ(row(QStringLiteral("L-301_2025.xml")).crf, QStringLiteral("D"));

    // Sent, the draft leaves the folder and its choice the state.
    const QString report = sendPreparedByKeys(QStringLiteral("L-301_2025.xml"));
    EXPECT_TRUE(report.startsWith(QStringLiteral("SEF je prihvatio 1 od 1 dokumenata."))) << report.toStdString();
    QTest::mouseClick(dialogButton(QStringLiteral("U redu")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/L-301_2025.xml")));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/L-301_2025.xml2")));
    EXPECT_EQ(QJsonDocument::fromJson(fileBytes(folder + QStringLiteral("/.erac_drafts.json"))).object(), (QJsonObject{{"F-201_2025.xml", "N"}}));
    EracHomePage::setPreparedRefreshInterval(15000);
}

TEST_F(EracWindowTest, WithoutADraftFolderThePreparedListSaysWhatTheSetupLacks)
{
    AppSession s = session();
    s.eracDraftXmlDir = QStringLiteral("  ");
    QString failure;
    EXPECT_FALSE(QCoro::waitFor(orNothing(EracRepository(s).preparedRows(), &failure)));
    EXPECT_EQ(failure, QStringLiteral("U ROZERAD.INI nedostaje [GENERAL] erac_draft_xml_dir."));
}

TEST_F(EracWindowTest, TheModuleWindowFitsItsScreenCentredAndKeepsItsSizeAndMaximisedState)
{
    // Window sizes are remembered per device.
    const AppSession s = sizingSession(QStringLiteral("erac-window-device"));
    openLocalDb(s);
    // The module selector opens the page as a window of its own.
    const auto openWindow = [&] {
        auto* page = new EracHomePage(s, false);
        page->setAttribute(Qt::WA_DeleteOnClose);
        page->setParent(m_window.get(), Qt::Window);
        page->show();
        EXPECT_TRUE(waitUntil([page] { return page->firstLoadDone() && !page->busy(); }));
        return QPointer<EracHomePage>(page);
    };
    QPointer<EracHomePage> page = openWindow();
    const QRect free = page->screen()->availableGeometry();
    const QSize frame = page->frameGeometry().size() - page->size();
    const QSize large = TableWindowPreferences::fit(QSizeF(1500, 860), QSizeF(free.size() - frame)).toSize();
    EXPECT_TRUE(waitUntil([&] { return page->size() == large; })) << page->width() << "x" << page->height();
    EXPECT_TRUE(free.contains(page->frameGeometry())) << page->x() << "," << page->y();
    EXPECT_LE(std::abs(page->frameGeometry().center().x() - free.center().x()), 1);
    // The window is the active one and its list has the keys.
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == page->grid(); }));
    // Maximised and left by its button, it opens maximised again.
    page->showMaximized();
    ASSERT_TRUE(waitUntil([&] { return page->isMaximized(); }));
    QPushButton* back = page->button(QStringLiteral("eracBack"));
    back->setFocus();
    QTest::keyClick(back, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return !page; }));
    page = openWindow();
    EXPECT_TRUE(waitUntil([&] { return page->isMaximized(); }));
    // Back to a size of its own and closed by the window manager, it opens at that size.
    page->showNormal();
    ASSERT_TRUE(waitUntil([&] { return !page->isMaximized(); }));
    page->setMinimumSize(0, 0);
    page->resize(720, 520);
    ASSERT_TRUE(waitUntil([&] { return page->size() == QSize(720, 520); }));
    page->close();
    ASSERT_TRUE(waitUntil([&] { return !page; }));
    page = openWindow();
    EXPECT_TRUE(waitUntil([&] { return page->size() == QSize(720, 520) && !page->isMaximized(); }))
        << page->width() << "x" << page->height();
    EXPECT_TRUE(free.contains(page->frameGeometry()));
    test::saveScreenshot(page, QStringLiteral("erac_window_remembered"));
    page->close();
    ASSERT_TRUE(waitUntil([&] { return !page; }));
    (void)TableWindowPreferences::clear(zuvDesktopSession(s), QStringLiteral("_EracHomePageState"), {}, QStringLiteral("window"));
    EracHomePage::setApplicationCloser({});
}

TEST_F(EracWindowTest, TheListHasTheKeysAtOnceAndTheTabsTurnWithCtrlKeys)
{
    open();
    ASSERT_TRUE(waitUntil([this] { return QApplication::focusWidget() == m_page->grid(); }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : std::string("none"));
    const auto focusName = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("none"); };
    struct Step
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int tab;
        const char* focused;
    } const steps[] = {
        {Qt::Key_Tab, Qt::ControlModifier, EracHomePage::Received, "eracGrid"},
        {Qt::Key_PageDown, Qt::ControlModifier, EracHomePage::Prepared, "eracPreparedGrid"},
        {Qt::Key_PageDown, Qt::ControlModifier, EracHomePage::Sent, "eracGrid"},
        {Qt::Key_PageUp, Qt::ControlModifier, EracHomePage::Prepared, "eracPreparedGrid"},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, EracHomePage::Received, "eracGrid"},
        {Qt::Key_Tab, Qt::ControlModifier, EracHomePage::Prepared, "eracPreparedGrid"},
    };
    for (const Step& step : steps) {
        QTest::keyClick(QApplication::focusWidget(), step.key, step.modifiers);
        EXPECT_TRUE(waitUntil([&] { return m_page->tab() == step.tab && !m_page->busy(); })) << step.tab;
        EXPECT_EQ(focusName(), QString::fromLatin1(step.focused)) << step.tab;
    }
    // The drafts' table is in the Tab cycle of its tab: from "Osveži" Tab reaches it.
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy() && !m_page->preparedRows().isEmpty(); }));
    m_page->button(QStringLiteral("eracPreparedRefresh"))->setFocus();
    QStringList visited;
    for (int i = 0; i < 12 && focusName() != u"eracPreparedGrid"; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.append(focusName());
    }
    EXPECT_EQ(focusName(), QStringLiteral("eracPreparedGrid")) << visited.join(u' ').toStdString();
    // And the cycle goes on round the tab, through the tab bar back to the table.
    QStringList cycle;
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        cycle.append(focusName());
    }
    EXPECT_TRUE(cycle.contains(QStringLiteral("eracTabs"))) << cycle.join(u' ').toStdString();
    EXPECT_GE(cycle.count(QStringLiteral("eracPreparedGrid")), 2) << cycle.join(u' ').toStdString();
}

TEST_F(EracWindowTest, AQuestionLeftBlankSaysWhichAnswerIsRequired)
{
    open();
    m_page->setTab(EracHomePage::Received);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    EracDetailDialog* dialog = openDetail(QStringLiteral("80020002"));
    ASSERT_TRUE(dialog);
    const auto press = [](QWidget* w) {
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Space);
    };
    press(dialog->button(QStringLiteral("Odbij")));
    QPlainTextEdit* reason = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (reason = visible<QPlainTextEdit>(QStringLiteral("eracQuestionText"))) != nullptr; }));
    QTest::keyClicks(reason, QStringLiteral("   "));
    press(dialogButton(QStringLiteral("Potvrdi")));
    QLabel* note = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (note = visible<QLabel>(QStringLiteral("eracQuestionRequired"))) && !note->text().isEmpty(); }));
    EXPECT_EQ(note->text(), QStringLiteral("Razlog odbijanja je obavezan."));
    // The note lies below the field, not over it.
    EXPECT_GE(note->mapToGlobal(QPoint(0, 0)).y(), reason->mapToGlobal(QPoint(0, reason->height())).y());
    EXPECT_TRUE(visible<QPlainTextEdit>(QStringLiteral("eracQuestionText")));
    EXPECT_EQ(QApplication::focusWidget(), reason);
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_reject_reason_required"));
    QTest::keyClicks(reason, QStringLiteral("Roba nije stigla"));
    press(dialogButton(QStringLiteral("Potvrdi")));
    EXPECT_EQ(acknowledge(), QStringLiteral("SEF\nZahtev je uspešno poslat na SEF."));
    ASSERT_TRUE(waitUntil([&] { return !dialog->actionRunning() && !dialog->loading(); }));
    EXPECT_EQ(dialog->row().status, QStringLiteral("90"));
    closeDetail(dialog);

    // The storno names the field that is still empty, the number first.
    m_page->setTab(EracHomePage::Sent);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    dialog = openDetail(QStringLiteral("70010004"));
    ASSERT_TRUE(dialog);
    press(dialog->button(QStringLiteral("Storniraj")));
    QLineEdit* number = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (number = visible<QLineEdit>(QStringLiteral("eracStornoNumber"))) != nullptr; }));
    press(dialogButton(QStringLiteral("Storniraj")));
    ASSERT_TRUE(waitUntil([&] { return (note = visible<QLabel>(QStringLiteral("eracQuestionRequired"))) && !note->text().isEmpty(); }));
    EXPECT_EQ(note->text(), QStringLiteral("Broj storno dokumenta je obavezan."));
    QTest::keyClicks(number, QStringLiteral("S-1/2025"));
    press(dialogButton(QStringLiteral("Storniraj")));
    EXPECT_TRUE(waitUntil([&] { return note->text() == u"Razlog storniranja je obavezan."; })) << note->text().toStdString();
    EXPECT_EQ(QApplication::focusWidget(), visible<QPlainTextEdit>(QStringLiteral("eracStornoReason")));
    QTest::mouseClick(dialogButton(QStringLiteral("Odustani")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return !visible<QLineEdit>(QStringLiteral("eracStornoNumber")); }));
    closeDetail(dialog);
}

TEST_F(EracWindowTest, TheDemoInvoicesSayWhenTheirVatFallsDue)
{
    open();
    for (const auto& [tab, id] : {std::pair{EracHomePage::Sent, "70010001"}, std::pair{EracHomePage::Sent, "70010011"},
             std::pair{EracHomePage::Received, "80020002"}}) {
        m_page->setTab(tab);
        ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
        EracDetailDialog* dialog = openDetail(QString::fromLatin1(id));
        ASSERT_TRUE(dialog);
        const QString info = dialog->infoText();
        EXPECT_FALSE(info.contains(QStringLiteral("nema poreske obaveze"))) << id << ": " << info.toStdString();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("\\(35\\) - \\d\\d\\.\\d\\d\\.\\d{4}")).match(info).hasMatch()) << id << ": " << info.toStdString();
        closeDetail(dialog);
    }
}
