// "Očitaj" of the posting window: a received receipt read with the receipt reading dialog, verified
// by the real zuv_server against a page of the test verification site, saved, and listed.

#include "auto_posting/auto_posting_dialog.h"
#include "auto_posting/auto_posting_source_preferences.h"
#include "auto_posting/auto_posting_window_test_support.h"
#include "fiscal/receipts_ui/fisk_read_dialog.h"
#include "platform/sql/sqlite_db.h"
#include "testing/fisk_verification_site.h"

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
    QSettings().setValue(QStringLiteral("fisk/verification_host"), s_site->host());
    const AppSession s = receiptsSession();
    const auto closeLocal = test::openLocalDatabase(s);
    AutoPostingSourcePreferences(s).save({QStringLiteral("BANK")});
    auto* app = new AutoPostingApp(s, m_window.get());
    m_window->layout()->addWidget(app);
    app->show(); // shown now, not on the layout's later turn
    ASSERT_TRUE(waitUntil([&] { return app->loadCount() > 0 && !app->isBusy(); }));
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
    QTest::keyClick(readButton(app), Qt::Key_Space);
    FiskReadDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = readDialog()) != nullptr; }));
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fisk-scanner-url"));
    ASSERT_TRUE(field);
    QTest::keyClicks(field, s_site->link(QStringLiteral("pp-demo-3")));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return dialog->verifiedData().has_value() && !dialog->busy(); })) << dialog->errorText().toStdString();
    QPushButton* save = dialog->actionButton(QStringLiteral("Snimi"));
    ASSERT_TRUE(save && save->isEnabled()) << dialog->errorText().toStdString();
    save->click();
    ASSERT_TRUE(waitUntil([&] { return readDialog() == nullptr && !app->isBusy() && app->loadCount() > loads; }))
        << app->errorText().toStdString();
    EXPECT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
    EXPECT_TRUE(app->sources().contains(u"FISK"));
    EXPECT_TRUE(AutoPostingSourcePreferences(s).read(AutoPostingApp::availableSources(QStringLiteral("xF"))).contains(u"FISK"))
        << "the choice is stored for the operator";
    const QList<QVariantMap>& rows = app->shownRows();
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const QVariantMap& row) { return row.value("source").toString() == u"FISK"; }));
}
