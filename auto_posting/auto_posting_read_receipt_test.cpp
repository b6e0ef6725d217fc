// "Očitaj" of the posting window: a received receipt read with the receipt reading dialog, verified
// by the real zuv_server against a page of the test verification site, saved, and listed.

#include "auto_posting/auto_posting_dialog.h"
#include "auto_posting/auto_posting_single_document.h"
#include "auto_posting/auto_posting_source_preferences.h"
#include "auto_posting/auto_posting_window_test_support.h"
#include "fiscal/receipts/fisk_document_posting.h"
#include "fiscal/receipts_ui/fisk_read_dialog.h"
#include "platform/sql/sqlite_db.h"
#include "testing/fisk_verification_site.h"
#include "ui/table/zuv_table.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace zuv;

namespace {

bool waitUntil(const std::function<bool()>& condition, int milliseconds = 15000)
{
    return QTest::qWaitFor(condition, milliseconds);
}

class AutoPostingReadReceipt : public test::AutoPostingServerSuite
{
protected:
    static void SetUpTestSuite()
    {
        // This process's own preferences: the verification host points at the test site. The
        // folder lives as long as the process, so later suites still have their preferences.
        static QTemporaryDir settings;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
        AutoPostingServerSuite::SetUpTestSuite();
        s_site = new test::FiskVerificationSite(s_server->dataDir());
        ASSERT_TRUE(s_site->ok()) << s_site->error().toStdString();
    }
    static void TearDownTestSuite()
    {
        QSettings().remove(QStringLiteral("fisk/verification_host"));
        delete s_site;
        s_site = nullptr;
        AutoPostingServerSuite::TearDownTestSuite();
    }
    void SetUp() override
    {
        AutoPostingServerSuite::SetUp();
        QSettings().setValue(QStringLiteral("fisk/verification_host"), s_site->host());
    }
    AutoPostingApp* open(const QString& letters)
    {
        auto* app = new AutoPostingApp(session(letters), m_window.get());
        m_window->layout()->addWidget(app);
        app->show(); // shown now, not on the layout's later turn
        EXPECT_TRUE(waitUntil([&] { return app->loadCount() > 0 && !app->isBusy(); }));
        return app;
    }
    // The operator's session with the firm's PIB and its access, as a firm opening leaves them.
    static AppSession receiptsSession()
    {
        AppSession s = session(QStringLiteral("xF"));
        sql::Database central(s_server->centralDatabase());
        s.storedFirmPib = central.scalar(QStringLiteral("SELECT pib FROM firms WHERE firm_id = ?"), {s.storedFirmId});
        AppFirmAccess own;
        own.firmId = s.storedFirmId;
        own.naziv = s.storedFirmName;
        own.pib = s.storedFirmPib;
        own.url = s.workServerUrl;
        own.apl = s.operApl;
        s.accessibleFirms = {own};
        return s;
    }
    static QWidget* readButton(AutoPostingApp* app) { return app->findChild<QWidget*>(QStringLiteral("autoPostingReadReceipt")); }
    static FiskReadDialog* readDialog()
    {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* d = qobject_cast<FiskReadDialog*>(w); d && d->objectName() == u"fiskReadDialog" && d->isVisible())
                return d;
        return nullptr;
    }

    // The window of the receipts' operator, opened with that one source chosen; none when it did not load.
    AutoPostingApp* openReading(const AppSession& s, const QString& source)
    {
        AutoPostingSourcePreferences(s).save({source});
        auto* app = new AutoPostingApp(s, m_window.get());
        m_window->layout()->addWidget(app);
        app->show(); // shown now, not on the layout's later turn
        return waitUntil([&] { return app->loadCount() > 0 && !app->isBusy(); }) ? app : nullptr;
    }
    // "Očitaj" by keys, the site's page of that name scanned, verified and saved; the list read again.
    static void readAndSave(AutoPostingApp* app, const QString& page)
    {
        const int loads = app->loadCount();
        QTest::keyClick(readButton(app), Qt::Key_Space);
        FiskReadDialog* dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (dialog = readDialog()) != nullptr; }));
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fisk-scanner-url"));
        ASSERT_TRUE(field);
        QTest::keyClicks(field, s_site->link(page));
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return dialog->verifiedData().has_value() && !dialog->busy(); })) << dialog->errorText().toStdString();
        QPushButton* save = dialog->actionButton(QStringLiteral("Snimi"));
        ASSERT_TRUE(save && save->isEnabled()) << dialog->errorText().toStdString();
        save->click();
        ASSERT_TRUE(waitUntil([&] { return readDialog() == nullptr && !app->isBusy() && app->loadCount() > loads; }))
            << app->errorText().toStdString();
    }

    // The one-document window shown beside the list, once it is idle; none before.
    static AutoPostingApp* shownSingleWindow(const AutoPostingApp* list)
    {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* a = qobject_cast<AutoPostingApp*>(w); a && a != list && a->isSingleDocument() && a->isVisible() && !a->isBusy())
                return a;
        return nullptr;
    }

    // The listed receipt `pfr` opened by keys (the selection moved to it, Enter) in its one-document
    // window, and "Predloži knjiženje" pressed there once it can be.
    static void openListedAndPropose(AutoPostingApp* app, const QString& pfr, QPointer<AutoPostingApp>& single)
    {
        int index = -1;
        for (int i = 0; i < app->shownRows().size(); ++i)
            if (app->shownRows()[i].value(QStringLiteral("id")).toString() == pfr)
                index = i;
        ASSERT_GE(index, 0) << "the saved receipt is listed";
        auto* table = app->findChild<ZuvTable*>();
        table->setFocus();
        for (int i = 0; i < 100 && app->selectedIndex() != index; ++i)
            QTest::keyClick(QApplication::focusWidget(), app->selectedIndex() < index ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_EQ(app->selectedIndex(), index);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return (single = shownSingleWindow(app)) != nullptr; })) << app->errorText().toStdString();
        QPushButton* propose = test::buttonStarting(single, "Predloži knjiženje");
        ASSERT_TRUE(propose);
        ASSERT_TRUE(waitUntil([&] { return propose->isEnabled(); })) << single->errorText().toStdString();
        propose->setFocus();
        QTest::keyClick(propose, Qt::Key_Space);
    }

    static inline test::FiskVerificationSite* s_site = nullptr;
};

} // namespace

TEST_F(AutoPostingReadReceipt, OnlyAReceiptsOperatorOfAWritableFirmHasOcitaj)
{
    const auto closeLocal = test::openLocalDatabase(session(QStringLiteral("eF")));
    EXPECT_EQ(readButton(open(QStringLiteral("eF"))), nullptr) << "no receipts without \"x\"";
    AppSession readOnly = session(QStringLiteral("xF"));
    readOnly.firmReadOnly = true;
    auto* app = new AutoPostingApp(readOnly, m_window.get());
    m_window->layout()->addWidget(app);
    app->show(); // shown now, not on the layout's later turn
    EXPECT_EQ(readButton(app), nullptr) << "a read-only firm reads no receipts";
    QWidget* button = readButton(open(QStringLiteral("xF")));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->toolTip(), "Očitaj fiskalni račun");
}

TEST_F(AutoPostingReadReceipt, AReceiptReadAndSavedAddsTheReceiptsAndIsListed)
{
    const AppSession s = receiptsSession();
    const auto closeLocal = test::openLocalDatabase(s);
    AutoPostingApp* app = openReading(s, QStringLiteral("BANK"));
    ASSERT_TRUE(app);
    ASSERT_EQ(app->sources(), QStringList{"BANK"});

    // Closed without a receipt: nothing changes.
    QTest::keyClick(readButton(app), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([] { return readDialog() != nullptr; }));
    EXPECT_TRUE(app->isBusy()) << "the reading runs as the window's action";
    const int loads = app->loadCount();
    readDialog()->closeWith(QVariant());
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy(); }));
    EXPECT_EQ(app->sources(), QStringList{"BANK"});
    EXPECT_EQ(app->loadCount(), loads);

    // A scanned link, verified and saved: the receipts join the sources for good and are listed.
    ASSERT_NO_FATAL_FAILURE(readAndSave(app, QStringLiteral("pp-demo-3")));
    EXPECT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
    EXPECT_TRUE(app->sources().contains(u"FISK"));
    EXPECT_TRUE(AutoPostingSourcePreferences(s).read(AutoPostingApp::availableSources(QStringLiteral("xF"))).contains(u"FISK"))
        << "the choice is stored for the operator";
    const QList<QVariantMap>& rows = app->shownRows();
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const QVariantMap& row) { return row.value("source").toString() == u"FISK"; }));
}

// Receipts read by their links and saved, then posted from the list by keys: Enter opens the
// window, "Predloži knjiženje" and "Upiši u finansijsko" write it through the reviews, and its lines
// stand in the ledger under the receipt. The supplier is among the firm's partners; the seller of
// the demo's own link (Agro Bačka) is added when the posting offers it. The undo then takes back
// the second posting.
TEST_F(AutoPostingReadReceipt, ReceiptsReadByTheirLinksArePostedFromTheListToTheLedgerAndTheLastIsUndone)
{
    const AppSession s = receiptsSession();
    const auto closeLocal = test::openLocalDatabase(s);
    AutoPostingApp* app = openReading(s, QStringLiteral("FISK"));
    ASSERT_TRUE(app);
    struct Case
    {
        const char* page;
        const char* pfr;
        bool newSeller;
    };
    for (const Case& c : {Case{"pp-dobavljac", "M5N8B2V6-M5N8B2V6-3120", false}, Case{"pp-demo", "AB12CD34-AB12CD34-3101", true}}) {
        SCOPED_TRACE(c.page);
        ASSERT_NO_FATAL_FAILURE(readAndSave(app, QString::fromLatin1(c.page)));
        const QString pfr = QString::fromLatin1(c.pfr);
        QPointer<AutoPostingApp> single;
        ASSERT_NO_FATAL_FAILURE(openListedAndPropose(app, pfr, single));
        if (c.newSeller) {
            QDialog* missing = nullptr;
            ASSERT_TRUE(waitUntil([&] { return (missing = test::shownDialogNamed("autoPostingDictionaryDialog")) != nullptr; }, 30000))
                << (single ? single->errorText().toStdString() : std::string("the window went"));
            EXPECT_EQ(missing->windowTitle(), "Dodavanje nepostojećih partnera");
            QPushButton* add = test::buttonStarting(missing, "Dodaj izabrane i nastavi");
            ASSERT_TRUE(add);
            ASSERT_TRUE(waitUntil([&] { return add->isEnabled(); }));
            add->setFocus();
            QTest::keyClick(add, Qt::Key_Space);
        }
        QPushButton* write = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            write = single ? test::buttonStarting(single, "Upiši u finansijsko") : nullptr;
            return single && single->isPreviewing() && !single->isBusy() && write && write->isEnabled();
        }, 30000)) << (single ? single->errorText().toStdString() : std::string("the window went"));
        write->setFocus();
        QTest::keyClick(write, Qt::Key_Space);
        QStringList reviews;
        const QString summary = test::autoPostingWriteThroughReviews(single, reviews);
        EXPECT_EQ(summary, "Dokumenata: 1 • Proknjiženo: 1 • Nije proknjiženo: 0") << (single ? single->errorText().toStdString() : std::string());

        sql::Database year(s_server->dataDir() + QStringLiteral("/firms/") + s.storedFirmId + QStringLiteral("/2026.db"));
        const auto lines = year.query(QStringLiteral("SELECT TRIM(konto), dug, pot FROM fin_glk WHERE izvor = ? ORDER BY rbr"),
                                      {QStringLiteral("FISK:") + pfr});
        EXPECT_FALSE(lines.isEmpty()) << "the receipt's lines are in the ledger";
        const auto listed = [&] {
            return std::any_of(app->shownRows().begin(), app->shownRows().end(),
                               [&](const QVariantMap& row) { return row.value(QStringLiteral("id")).toString() == pfr; });
        };
        EXPECT_TRUE(waitUntil([&] { return !app->isBusy() && !listed(); })) << "the posted receipt leaves the list";
    }

    // The list's window offers the undo of the posting just made in the document's own window,
    // though it had taken the first posting's group: Space undoes the second receipt only.
    const auto ledgerLines = [&](const char* pfr) {
        sql::Database year(s_server->dataDir() + QStringLiteral("/firms/") + s.storedFirmId + QStringLiteral("/2026.db"));
        return year.query(QStringLiteral("SELECT rbr FROM fin_glk WHERE izvor = ?"), {QStringLiteral("FISK:") + QLatin1String(pfr)}).size();
    };
    ASSERT_GT(ledgerLines("AB12CD34-AB12CD34-3101"), 0);
    QPushButton* undo = test::buttonStarting(app, "Poništi knjiženje");
    ASSERT_TRUE(undo);
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy() && undo->isEnabled(); })) << undo->toolTip().toStdString();
    undo->setFocus();
    QTest::keyClick(undo, Qt::Key_Space);
    QDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = test::shownDialogNamed("autoPostingUndoDialog")) != nullptr; }))
        << app->errorText().toStdString();
    QPushButton* apply = test::buttonStarting(dialog, "Vrati (");
    ASSERT_TRUE(apply);
    EXPECT_EQ(apply->text(), "Vrati (1)");
    apply->setFocus();
    QTest::keyClick(apply, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] {
        return !app->isBusy() && std::any_of(app->shownRows().begin(), app->shownRows().end(), [](const QVariantMap& row) {
            return row.value(QStringLiteral("id")).toString() == u"AB12CD34-AB12CD34-3101";
        });
    }, 30000)) << "the undone receipt is listed again: " << app->errorText().toStdString();
    EXPECT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
    EXPECT_EQ(ledgerLines("AB12CD34-AB12CD34-3101"), 0) << "its lines left the ledger";
    EXPECT_GT(ledgerLines("M5N8B2V6-M5N8B2V6-3120"), 0) << "the first posting stays";
}

// A server of its own: the seller is not yet among the firm's partners.
class AutoPostingReceiptsPage : public AutoPostingReadReceipt
{
};

// The receipts page hands one receipt to the posting window: its seller, not yet a partner of the
// firm, is offered for adding under the seller's name, as from the window's own list.
TEST_F(AutoPostingReceiptsPage, AReceiptPostedFromTheReceiptsPageOffersItsSellerByName)
{
    const AppSession s = receiptsSession();
    const auto closeLocal = test::openLocalDatabase(s);
    AutoPostingApp* app = openReading(s, QStringLiteral("FISK"));
    ASSERT_TRUE(app);
    ASSERT_NO_FATAL_FAILURE(readAndSave(app, QStringLiteral("pp-demo-2")));
    QVariantMap listed;
    for (const QVariantMap& row : app->shownRows())
        if (row.value(QStringLiteral("id")).toString() == u"AB12CD34-AB12CD34-3102")
            listed = row;
    ASSERT_FALSE(listed.isEmpty());
    // The page's row: the receipt as stored, in its own (lower-case) names.
    QJsonObject stored;
    for (const char* key : {"pfr", "brojac", "datum", "fpib", "fnaziv", "iznos", "firm_id", "tip", "pib", "jbkjs"})
        stored.insert(QLatin1String(key), listed.value(QStringLiteral("raw")).toMap().value(QLatin1String(key)).toString());
    ASSERT_EQ(stored.value(QStringLiteral("fnaziv")).toString(), "Agro Bačka d.o.o.");
    const QVariantMap document = FiskDocumentPosting::document(FiskReceipt(stored));
    // As the receipts page opens it through its window's services.
    QCoro::Task<bool> opening = autoPostingFiskDocumentPosting().window(m_window.get(), document, {}, s);

    QPointer<AutoPostingApp> single;
    ASSERT_TRUE(waitUntil([&] { return (single = shownSingleWindow(app)) != nullptr; }));
    QPushButton* post = test::buttonStarting(single, "Proknjiži dokument");
    ASSERT_TRUE(post);
    ASSERT_TRUE(waitUntil([&] { return post->isEnabled(); })) << single->errorText().toStdString();
    post->setFocus();
    QTest::keyClick(post, Qt::Key_Space);
    QDialog* missing = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (missing = test::shownDialogNamed("autoPostingDictionaryDialog")) != nullptr; }, 30000))
        << (single ? single->errorText().toStdString() : std::string("the window went"));
    auto* grid = missing->findChild<ZuvTable*>();
    ASSERT_TRUE(grid);
    int name = -1;
    for (int c = 0; c < grid->config().columns.size(); ++c)
        if (grid->config().columns[c].key == u"naziv")
            name = c;
    ASSERT_GE(name, 0);
    EXPECT_EQ(grid->cellText(0, name), "Agro Bačka d.o.o.");
    missing->reject();
}

namespace {

class AutoPostingReceiptAt640 : public AutoPostingReadReceipt
{
};

} // namespace

// A receipt's financial proposal in a window 640 logical pixels wide: the long heading (the fiscal
// number and the seller's name) wraps, so the dialog keeps inside the window, which stays 640 wide,
// and the heading, the write button and the table stand whole inside the page.
TEST_F(AutoPostingReceiptAt640, AReceiptsFinancialProposalFitsA640PxWindow)
{
    m_window->resize(640, 600);
    ASSERT_TRUE(waitUntil([&] { return m_window->width() == 640; }));
    const AppSession s = receiptsSession();
    const auto closeLocal = test::openLocalDatabase(s);
    AutoPostingApp* app = openReading(s, QStringLiteral("FISK"));
    ASSERT_TRUE(app);
    ASSERT_NO_FATAL_FAILURE(readAndSave(app, QStringLiteral("pp-dobavljac")));
    const QString pfr = QStringLiteral("M5N8B2V6-M5N8B2V6-3120");
    QPointer<AutoPostingApp> single;
    ASSERT_NO_FATAL_FAILURE(openListedAndPropose(app, pfr, single));
    QPushButton* write = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        write = single ? test::buttonStarting(single, "Upiši u finansijsko") : nullptr;
        return single && single->isPreviewing() && !single->isBusy() && write && write->isVisible();
    }, 30000)) << (single ? single->errorText().toStdString() : std::string("the window went"));
    auto* heading = single->findChild<QLabel*>(QStringLiteral("autoPostingPreviewHeading"));
    auto* table = single->findChild<ZuvTable*>(QStringLiteral("autoPostingProposalTable"));
    ASSERT_TRUE(heading && table);
    ASSERT_TRUE(heading->text().contains(pfr)) << heading->text().toStdString();
    QWidget* holder = single->parentWidget();
    const auto rectIn = [](const QWidget* w, const QWidget* in) { return QRect(w->mapTo(in, QPoint(0, 0)), w->size()); };
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents();
        return m_window->width() == 640 && rectIn(holder, m_window.get()).right() < 640 && holder->rect().contains(rectIn(single, holder));
    })) << "the window " << m_window->width() << ", the page " << single->width() << " (asks " << single->minimumSizeHint().width()
        << ") in its box " << holder->width();
    EXPECT_EQ(m_window->width(), 640);
    EXPECT_LE(single->minimumSizeHint().width(), single->width()) << "the page asks no more than it has";
    for (QWidget* w : std::initializer_list<QWidget*>{heading, write, table})
        EXPECT_TRUE(single->rect().contains(rectIn(w, single))) << w->metaObject()->className();
    // Whole: as high as its wrapped lines need, none cut at the right.
    EXPECT_GE(heading->height(), heading->heightForWidth(heading->width()));
    EXPECT_TRUE(heading->wordWrap() || heading->width() >= heading->sizeHint().width());
    QCoreApplication::sendPostedEvents(); // the picture shows the screen after its pending layout
    test::saveScreenshot(m_window.get(), QStringLiteral("auto_posting_receipt_preview_640"));
    QTest::keyClick(single, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return single && !single->isPreviewing(); }));
}
