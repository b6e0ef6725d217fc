#include "app/shell/zuv_child_window_process.h"
#include "app/shell/zuv_help_install.h"
#include "app/shell/zuv_tools_overlay.h"

#include "app/assets/zuv_asset_sync.h"
#include "app/assets/zuv_asset_trust.h"
#include "app/session/app_session_lifecycle.h"
#include "app/desktop/zuv_native_preview.h"
#include "app/desktop/zuv_native_windows.h"
#include "app/desktop/zuv_windows_test_support.h"
#include "platform/zuv_standard_paths.h"
#include "testing/zuv_test_support.h"
#include "tools/alati_kalkulator.h"
#include "tools/alati_podsetnici.h"
#include "ui/desktop/pdf_zoom_viewer.h"
#include "ui/desktop/table_window_preferences.h"
#include "ui/desktop/zuv_child_window.h"
#include "ui/desktop/zuv_keyboard_state.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/help/zuv_help_editor.h"
#include "ui/help/zuv_help_reader.h"

#include <QAbstractButton>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace zuv;
using namespace zuv::test;

namespace {

class ChildWindowProcessTest : public ::testing::Test
{
protected:
    ChildWindowProcessTest()
    {
        m_windows = ZuvNativeWindows::freshForTests();
        m_preview = ZuvNativePreview::freshForTests();
        m_fresh = AppSessionLifecycle::freshForTests();
        ZuvKeyboardState::ensureInstalled();
        ZuvKeyboardState::setModifiers(Qt::NoModifier);
        parent.boot.insert("payload", QJsonObject{{"kind", "pdf"},
                                                  {"pdf", QString::fromLatin1(deliveryNotePdf().toBase64())},
                                                  {"title", "Otpremnica 7"},
                                                  {"pdf_view", QJsonObject{{"zoom", 2}, {"fitWholePage", false}}}});
        port = parent.start();
    }
    ~ChildWindowProcessTest() override
    {
        ZuvKeyboardState::setModifiers(Qt::NoModifier);
        delete window;
    }

    // withAssets: the window is given its process's asset synchronisation, as the process gives it.
    ZuvChildWindowRoot* start(bool withAssets = true)
    {
        const QVariantMap boot = awaitTask(ZuvNativeWindows::connect({"--zuv-child-window", QString::number(port)},
                                                                     [this] { return std::optional<QByteArray>(parent.token); }));
        window = new QWidget;
        if (withAssets) {
            assets::ZuvAssetSync::Environment environment;
            environment.supportFolder = settings.path() + QStringLiteral("/support");
            (new ZuvServices(window))->provide(assets::ZuvAssetSyncService{std::make_shared<assets::ZuvAssetSync>(environment)});
        }
        auto* root = new ZuvChildWindowRoot(boot, window, zuvChildSessionServices([this](int code) { exits.append(code); }));
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(root);
        ZuvChildWindowRoot::prepareWindow(window, boot.value("payload").toMap(), {});
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        if (withAssets)
            EXPECT_TRUE(QTest::qWaitFor([&] { return parent.count("/ready") == 1; }, 15000));
        return root;
    }

    void closeWith(Qt::KeyboardModifiers modifiers)
    {
        ZuvKeyboardState::setModifiers(modifiers);
        window->close();
    }

    // The reminders of this test's own user.
    QTemporaryDir settings;
    ScopedEnv appData{"APPDATA", settings.path()};
    FakeParent parent;
    quint16 port = 0;
    QPointer<QWidget> window;
    QList<int> exits;
    // Last, so that they are undone, newest first, before anything above goes.
    ZuvScopedOverride m_windows;
    ZuvScopedOverride m_preview;
    ZuvScopedOverride m_fresh;
};

TEST_F(ChildWindowProcessTest, CtrlCloseStoresThePlacementAndZoomThenEnds)
{
    ZuvChildWindowRoot* root = start();
    auto* pdf = qobject_cast<ZuvPdfPage*>(root->home()->page());
    ASSERT_NE(pdf, nullptr);
    ZuvPdfZoomViewer* viewer = pdf->viewer();
    EXPECT_EQ(viewer->scale(), 2) << "the zoom the main window handed over";
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->idle() && viewer->pageSizes().has_value(); }, 10000))
        << "the page is rendered";
    EXPECT_TRUE(viewer->renderedPages().contains(0));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("ZUV-WEB — Otpremnica 7"));

    // The handed-over zoom starts centred horizontally, and the middle of the page shows in it.
    auto* area = viewer->findChild<QWidget*>(QStringLiteral("zuvPdfPages"));
    ASSERT_NE(area, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(viewer->offset().x() - viewer->viewportSize().width() / 2) < 1; }, 15000))
        << viewer->offset().x() << " of " << viewer->viewportSize().width();
    const auto [white, ink] = whiteAndInk(area);
    EXPECT_GT(white, 0.5) << "the page's sheet fills the view";
    EXPECT_GT(ink, 0.002) << "the page's heading and lines are drawn on it";

    // The title and the buttons keep the desktop viewer's margin from the window's edge.
    auto* title = pdf->findChild<QLabel*>(QStringLiteral("zuvPdfTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Otpremnica 7"));
    EXPECT_GE(title->mapTo(window, QPoint(0, 0)).x() + title->contentsRect().left() + std::max(0, title->indent()), 8);
    QAbstractButton* close = pdf->action(QStringLiteral("pdf-close"));
    ASSERT_NE(close, nullptr);
    EXPECT_LE(close->mapTo(window, QPoint(close->width(), 0)).x(), window->width() - 4);
    saveScreenshot(window, QStringLiteral("child_window_pdf"));

    closeWith(Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return exits == QList<int>{0}; }, 15000));
    ASSERT_EQ(parent.geometries.size(), 1);
    const QJsonObject sent = parent.geometries.first();
    EXPECT_EQ(sent.value("bounds").toArray().size(), 4);
    EXPECT_EQ(sent.value("maximized").toBool(true), false);
    EXPECT_EQ(sent.value("pdfZoom").toDouble(), 2);
    EXPECT_TRUE(sent.contains("pdfFitWholePage"));
    EXPECT_FALSE(ZuvNativePreview::rememberPlacement());
}

TEST_F(ChildWindowProcessTest, CloseWithCtrlAndShiftForgetsThePlacementAndAPlainCloseSendsNothing)
{
    start();
    closeWith(Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return exits.size() == 1; }, 15000));
    ASSERT_EQ(parent.geometries.size(), 1);
    EXPECT_EQ(parent.geometries.first(), (QJsonObject{{"reset", true}}));
}

TEST_F(ChildWindowProcessTest, PlainCloseEndsWithoutStoringAnything)
{
    start();
    closeWith(Qt::NoModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return exits.size() == 1; }, 15000));
    EXPECT_TRUE(parent.geometries.isEmpty());
    EXPECT_EQ(parent.count("/geometry"), 0);
}

TEST_F(ChildWindowProcessTest, PlacementThatCannotBeStoredKeepsTheWindowOpenUntilTheNextClose)
{
    start();
    parent.otherStatus = 400;
    closeWith(Qt::ControlModifier);
    QLabel* message = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QLabel* label : window->findChildren<QLabel*>()) {
            if (label->isVisible() && label->text().startsWith(QStringLiteral("Položaj nije sačuvan: ")))
                message = label;
        }
        return message != nullptr;
    }, 15000));
    EXPECT_EQ(message->text(), QStringLiteral("Položaj nije sačuvan: Glavni prozor nije dostupan."));
    bool titled = false;
    for (QLabel* label : window->findChildren<QLabel*>())
        titled = titled || (label->isVisible() && label->text() == QStringLiteral("Položaj prozora"));
    EXPECT_TRUE(titled);
    saveScreenshot(window, QStringLiteral("child_window_placement_failed"));
    EXPECT_TRUE(exits.isEmpty());
    EXPECT_TRUE(ZuvNativePreview::rememberPlacement()) << "the flags stay for the next attempt";

    QAbstractButton* ok = nullptr;
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (button->isVisible() && button->text() == QStringLiteral("U redu"))
            ok = button;
    }
    ASSERT_NE(ok, nullptr);
    const QPointer<QAbstractButton> pressed(ok);
    QTest::mouseClick(ok, Qt::LeftButton);
    parent.otherStatus = 200;
    // The message is deleted once its close attempt has ended: the next close is a new attempt.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pressed; }, 30000)) << "the message goes";
    closeWith(Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return exits == QList<int>{0}; }, 15000));
    EXPECT_EQ(parent.geometries.size(), 1);
}

TEST_F(ChildWindowProcessTest, ParentThatAsksToCloseEndsTheChildWithoutAQuestion)
{
    QPointer<ZuvChildWindowRoot> root = start();
    parent.closeOnPoll = true;
    // As the process wires it once its root is made: the root ends the child.
    ZuvNativeWindows::startWatchdog([root]() -> QCoro::Task<> {
        if (root) {
            QCoro::Task<> ending = root->terminate();
            co_await ending;
        }
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return exits == QList<int>{0}; }, 15000));
    EXPECT_TRUE(parent.geometries.isEmpty());
}

// Nothing in a child window's process turns the floating tools box on: the bar stays hidden and
// F8 opens nothing, while the box's tick still checks the reminders: one missed yesterday alerts
// in the child window, and once acknowledged it is switched off for every window of the program.
TEST_F(ChildWindowProcessTest, TheToolsBarStaysHiddenWhileTheRemindersStillAlert)
{
    {
        AlatiPodsetniciStore store;
        store.ucitaj();
        AlatiPodsetnik missed;
        missed.id = QStringLiteral("1800000000000001");
        missed.poruka = QStringLiteral("Poziv dobavljaču");
        missed.vreme = QTime(9, 30);
        missed.datum = QDateTime(QDate::currentDate().addDays(-1), QTime(0, 0));
        store.dodaj(missed);
    }
    ZuvChildWindowRoot* root = start();
    ASSERT_NE(root->tools(), nullptr);
    ASSERT_NE(root->tools()->box(), nullptr);
    EXPECT_FALSE(AlatiGlobalController::enabled());
    EXPECT_FALSE(root->tools()->box()->isVisible());

    QWidget* alarm = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (alarm = window->findChild<QWidget*>("alatiPodsetnikAlarm")) && alarm->isVisible(); }, 15000));
    auto* message = alarm->findChild<QLabel*>("alatiPodsetnikPoruka");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), QStringLiteral("Poziv dobavljaču"));
    saveScreenshot(window, QStringLiteral("child_window_reminder"));
    auto* ok = alarm->findChild<QPushButton*>("alatiPodsetnikUredu");
    ASSERT_NE(ok, nullptr);
    ok->setFocus();
    QTest::keyClick(ok, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->findChild<QWidget*>("alatiPodsetnikAlarm"); }, 15000));
    AlatiPodsetniciStore after;
    after.ucitaj();
    ASSERT_EQ(after.stavke().size(), 1);
    EXPECT_FALSE(after.stavke().first().aktivan);

    window->activateWindow();
    QTest::keyClick(window, Qt::Key_F8);
    QCoreApplication::processEvents(); // a tool opens at once on its key
    EXPECT_EQ(window->findChild<AlatiKalkulator*>(), nullptr) << "F8 opens no calculator where the bar is hidden";
    EXPECT_FALSE(root->tools()->box()->isVisible());
    closeWith(Qt::NoModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return exits.size() == 1; }, 15000));
}

// The help context a main window hands its help windows: its folder of the firm's files.
QJsonObject helpContext(const AppSession& session, const QString& apl, const QString& firm)
{
    return QJsonObject{{"format", 1},
                       {"registration", session.registrationId},
                       {"server", session.masterServerUrl},
                       {"user", session.userId},
                       {"operator", session.operId},
                       {"apl_root", apl},
                       {"doc_root", apl + QStringLiteral("/DOC")},
                       {"firms", QJsonArray{firm}}};
}

// The payload of the goods module's help window, the editor's or the reader's, over the folder apl.
QVariantMap robnoHelpPayload(const QString& apl, bool editor)
{
    const AppSession session = testSession();
    return zuvHelpWindowPayload(ZuvHelpTopic(QStringLiteral("module:R"), QStringLiteral("Robno")), editor,
                                helpContext(session, apl, session.storedFirmId).toVariantMap());
}

// The help editor in a window of its own: the page fills the window, and the window's close
// request goes to the editor, whose own close then ends the window.
TEST_F(ChildWindowProcessTest, AHelpEditorWindowShowsTheEditorAndItsCloseEndsTheWindow)
{
    QTemporaryDir apl;
    const QVariantMap payload = robnoHelpPayload(apl.path(), true);
    EXPECT_EQ(payload.value("kind").toString(), QStringLiteral("help-editor"));
    EXPECT_EQ(payload.value("title").toString(), QStringLiteral("Uređivanje uputstva — Robno"));
    EXPECT_EQ(zuvHelpWindowPayload(ZuvHelpTopic(QStringLiteral("module:R"), QStringLiteral("Robno")), false, {}).value("title").toString(),
              QStringLiteral("Pomoć — Robno"));
    // A topic without a title leaves no bare dash in the window's title.
    EXPECT_EQ(zuvHelpWindowPayload(ZuvHelpTopic(QStringLiteral("module:R"), QString()), false, {}).value("title").toString(), QStringLiteral("Pomoć"));
    parent.boot.insert("payload", QJsonObject::fromVariantMap(payload));
    start();
    ZuvHelpEditor* editor = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (editor = window->findChild<ZuvHelpEditor*>()) && !editor->loading(); }, 15000));
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(ZuvHelpEditor::embeddedEditor(), editor);
    EXPECT_EQ(window->findChild<ZuvHelpReader*>(), nullptr);
    closeWith(Qt::NoModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return exits.size() == 1; }, 15000));
    EXPECT_EQ(ZuvHelpEditor::embeddedEditor(), nullptr) << "the editor closed first";
}

// A help window whose process gave its window no asset synchronisation says so in the window and
// ends, rather than showing help from nowhere.
TEST_F(ChildWindowProcessTest, AHelpWindowGivenNoAssetSynchronisationSaysSoAndEnds)
{
    QTemporaryDir apl;
    parent.boot.insert("payload", QJsonObject::fromVariantMap(robnoHelpPayload(apl.path(), false)));
    ZuvChildWindowRoot* root = start(false);
    const QString missing = QStringLiteral("Ova radnja nije dostupna u ovom prozoru (nedostaje: sinhronizacija potpisanih fajlova).");
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QList<QLabel*> labels = root->findChildren<QLabel*>();
        return std::any_of(labels.begin(), labels.end(), [&](const QLabel* label) { return label->text() == missing; });
    }, 15000));
    EXPECT_EQ(window->findChild<ZuvHelpReader*>(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return exits.size() == 1; }, 15000));
}

// Help in a window of its own reads the login's signed files in its own process: it looks for their
// manifests where the main window keeps them. Before, the child had no folder for them, and help
// there always said "Nema potpisanog manifesta".
TEST(ChildWindowAssetsTest, TheHelpWindowLooksForTheSignedManifestsWhereTheMainWindowKeepsThem)
{
    const std::shared_ptr<assets::ZuvAssetSync> sync = zuvPrepareChildWindowProcess();
    QTemporaryDir apl;
    AppSession session;
    session.registrationId = QStringLiteral("reg-1");
    session.userId = QStringLiteral("10001");
    session.operId = QStringLiteral("00");
    session.masterServerUrl = QStringLiteral("http://127.0.0.1:9");
    const QJsonObject context = helpContext(session, apl.path(), QStringLiteral("00123"));
    const auto store = sync->restoreHelpContext(session, context);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->config().supportFolder, paths::localAppData() + QStringLiteral("/ZUVWEB"));
}

// And it verifies them by the key the device file names, as the main window does: before, the child
// knew no key and every manifest it read "Potpis manifesta nije ispravan".
TEST(ChildWindowAssetsTest, TheHelpWindowTrustsTheKeyOfTheDeviceFileItsParentHandedOn)
{
    QTemporaryDir folder;
    const QByteArray key(32, 'k');
    const QString ini = folder.path() + QStringLiteral("/ROZERAD.INI");
    {
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[server]\nasset_authority_key=" + key.toBase64() + "\n");
    }
    assets::setCentralAssetKey({});
    zuvTrustTheDevicesAssetAuthority(ini);
    EXPECT_EQ(assets::centralAssetKey(), key);
    // A file without a key leaves none: nothing verifies then, as in the main window.
    zuvTrustTheDevicesAssetAuthority(folder.path() + QStringLiteral("/NEMA.INI"));
    EXPECT_TRUE(assets::centralAssetKey().isEmpty());
}

TEST(ChildWindowPlacementTest, InitialBoundsAreUsedOnlyWhenValid)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QSize fitted = TableWindowPreferences::fit(QSizeF(1100, 760), TableWindowPreferences::desktopAvailable(),
                                                     QSizeF(320, 350))
                             .toSize();
    const struct { QVariant bounds; QVariant maximized; QSize size; bool isMaximized; } cases[] = {
        {QVariantList{10, 20, 700, 500}, true, QSize(700, 500), true},
        {QVariantList{10, 20, 700, 500}, QStringLiteral("true"), QSize(700, 500), false},
        {QVariantList{10, 20, 700}, false, fitted, false},
        {QVariantList{10, 20, 0, 500}, false, fitted, false},
        {QVariantList{10, 20, -5, 500}, false, fitted, false},
        {QVariantList{nan, 20, 700, 500}, false, fitted, false},
        {QVariant(), false, fitted, false},
    };
    for (const auto& c : cases) {
        QWidget window;
        ZuvChildWindowRoot::prepareWindow(&window, {{"title", "Pomoć"}, {"initial_bounds", c.bounds}, {"initial_maximized", c.maximized}}, {});
        EXPECT_EQ(window.windowTitle(), QStringLiteral("ZUV-WEB — Pomoć"));
        EXPECT_EQ(window.isMaximized(), c.isMaximized);
        if (!c.isMaximized) {
            EXPECT_EQ(window.size(), c.size);
        }
        EXPECT_EQ(window.minimumSize(), QSize(640, 480));
    }
}

TEST(ChildWindowServicesTest, AChildRootGivenNoWayToReportBusyFailsAtOnceNamingIt)
{
    AppSessionChildServices services = zuvChildSessionServices([](int) {});
    services.busy = {};
    try {
        ZuvChildWindowRoot root({}, nullptr, std::move(services));
        ADD_FAILURE() << "the child root took services without a busy report";
    } catch (const AppSessionMissingService& e) {
        EXPECT_EQ(e.service(), QStringLiteral("busy"));
    }
    EXPECT_FALSE(AppSessionLifecycle::isChildProcess());
}

} // namespace
