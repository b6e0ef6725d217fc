// The maker's support on the demo server, as ./run sets it up: the support ("00000") works in the
// demo firm through the support session its owner granted, the login and the firm bring the help
// folder down, F1 with Ctrl held opens the topic in the rich-document editor (help as the shell
// installs it), the page is changed and saved on the server, and F1 without Ctrl shows the reader
// with the new page. Its own sign-in, outside a session, edits help too.
#include "app/shell/zuv_help_install.h"

#include "app/shell/zuv_app_entry.h"

#include "appserver/demo/demo_support_test_support.h"

#include "app/assets/zuv_asset_sync.h"
#include "app/assets/zuv_asset_test_support.h"
#include "app/assets/zuv_asset_trust.h"
#include "app/server/server_test_support.h"
#include "app/session/app_session_lifecycle.h"
#include "app/session/zuv_device_config.h"
#include "app/session/zuv_task_wait.h"
#include "reports/host/zuv_apl_local.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_services.h"
#include "ui/help/zuv_help.h"
#include "ui/help/zuv_help_editor.h"
#include "ui/help/zuv_help_reader.h"
#include "ui/desktop/pdf_zoom_viewer.h"
#include "ui/help/zuv_help_topic.h"
#include "ui/help/zuv_rich_text.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zuv;
using zuv::test::ZuvServerProcess;

namespace {

using QuietCheck = assets::assettest::QuietAssetCheck;

QString pdfText(const QByteArray& pdf)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("tema.pdf")));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(pdf);
    file.close();
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {file.fileName(), QStringLiteral("-")});
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

template <typename T>
T* shown()
{
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* typed = qobject_cast<T*>(widget); typed && typed->isVisible())
            return typed;
    return nullptr;
}

// The text a help call fails with, or "<no failure>".
QString failureOf(QCoro::Task<QJsonObject> call)
{
    try {
        awaitTask(std::move(call));
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("<no failure>");
}

class HelpRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
        // The maker's support of the demo, in the session DEMO.txt names; its own sign-in as well.
        ownSignIn = test::makerSupportLogin(server);
        ASSERT_FALSE(ownSignIn.isEmpty());
        const test::SupportSession support = test::demoSupportSession(server, ZuvServerProcess::demoFirmId());
        token = support.businessToken;
        ASSERT_FALSE(token.isEmpty());

        // A fresh device; the login and the demo firm bring the signed help folder down.
        localAppData = std::make_unique<test::ScopedEnv>("LOCALAPPDATA", device.filePath(QStringLiteral("local")));
        const QString ini = device.filePath(QStringLiteral("ZUVWEB/Data/ROZERAD.INI"));
        assets::assettest::writeFile(ini, "[GENERAL]\nactivated=1\n");
        ZuvDeviceConfig::setActiveIniPath(ini);
        assets::setCentralAssetKey(assets::decodeAssetKey(
            assets::assettest::call(server.url() + QStringLiteral("/rob/reports/local/assets/authority"), "GET").value(QStringLiteral("public_key")).toString()));
        assets::ZuvAssetSync::Environment environment;
        environment.installation = [] { return zuvInstallationRoots(zuvIniFile(ZuvDeviceConfig::activeIniPath())); };
        environment.supportFolder = device.filePath(QStringLiteral("support"));
        environment.dialog = [](QWidget*, const QString&) { return std::make_unique<QuietCheck>(); };
        sync = std::make_shared<assets::ZuvAssetSync>(environment);
        window = test::shownWindow(QSize(1400, 1000));
        auto* layout = new QVBoxLayout(window.get());
        const QString firm = ZuvServerProcess::demoFirmId();
        // As the support session's workstation: user "00000", the maker's support operator "99".
        awaitTask(sync->prepareLogin(window.get(), {firm}, QStringLiteral("99"), server.url(), token, QStringLiteral("00000")));
        awaitTask(sync->prepareFirm(window.get(), firm, firm, QStringLiteral("99"), {}, server.url(), token, QStringLiteral("00000")));

        session.userId = QStringLiteral("00000");
        session.operId = QStringLiteral("99");
        session.token = token;
        session.deviceId = QStringLiteral("test-device");
        session.masterServerUrl = server.url();
        session.workServerUrl = server.url();
        session.storedFirmId = firm;
        session.posGod = QStringLiteral("2026");
        m_fresh = AppSessionLifecycle::freshForTests();
        AppSessionLifecycle::activate(session);

        // The reader a help window would show, here in this process.
        ZuvHelpServices hooks = zuvHelpServices(sync);
        hooks.separateWindows = [] { return false; };
        ZuvHelp::give(*new ZuvServices(window.get()), std::move(hooks));
        ZuvHelp::installKey(window.get());
        // The goods window's field the support presses F1 in.
        field = new QLineEdit(window.get());
        layout->addWidget(field);
        ZuvHelpScope::set(field, ZuvHelpTopic(QStringLiteral("module:R"), QStringLiteral("Robno")), 1);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        field->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::focusWidget() == field; }, 5000));
    }
    void TearDown() override
    {
        QTest::keyRelease(field, Qt::Key_Control);
        window.reset();
        test::settle();
        awaitTask(AppSessionLifecycle::releaseActiveSession());
        if (sync)
            sync->clearSession();
        assets::setCentralAssetKey({});
        ZuvDeviceConfig::setActiveIniPath({});
    }

    // F1 with Ctrl held in the field: the editor once it has loaded, or none.
    ZuvHelpEditor* editByCtrlF1()
    {
        QTest::keyPress(field, Qt::Key_Control, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_F1, Qt::ControlModifier);
        ZuvHelpEditor* editor = nullptr;
        const bool loaded = QTest::qWaitFor([&] { return (editor = shown<ZuvHelpEditor>()) && !editor->loading(); }, 30000);
        QTest::keyRelease(field, Qt::Key_Control);
        return loaded ? editor : nullptr;
    }

    ZuvServerProcess server;
    AppSession session; // the support's, as SetUp activated it
    QTemporaryDir device;
    std::unique_ptr<test::ScopedEnv> localAppData;
    std::shared_ptr<assets::ZuvAssetSync> sync;
    std::unique_ptr<QWidget> window;
    QLineEdit* field = nullptr;
    QString token;     // the support session's, in the demo firm
    QString ownSignIn; // the support's own, in no firm
    // Last, so that they are undone, newest first, before anything above goes.
    ZuvScopedOverride m_fresh;
};

TEST_F(HelpRoad, TheMakersSupportEditsAndSavesAHelpPageAndTheReaderShowsIt)
{
    // F1 with Ctrl held: the editor over the topic's stored page.
    ZuvHelpEditor* editor = editByCtrlF1();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->warning().isEmpty()) << editor->warning().toStdString();
    QTextEdit* body = editor->body();
    ASSERT_TRUE(editor->controller()->delta().plainText().startsWith(u"Robno vodi magacine"));
    QTest::keyClick(body, Qt::Key_Home, Qt::ControlModifier);
    for (QChar ch : QStringLiteral("Napomena podrške: "))
        QApplication::sendEvent(body, std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch)).get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->dirty(); }, 5000));
    QTest::keyClick(body, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->saving() && !editor->dirty(); }, 30000));
    EXPECT_TRUE(editor->warning().isEmpty()) << "the local help folder took the new page: " << editor->warning().toStdString();
    test::saveScreenshot(editor->window(), QStringLiteral("help_road_saved"));
    QTest::keyClick(body, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([] { return !shown<ZuvHelpEditor>(); }, 10000));

    // F1 alone: the reader shows the page as saved.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_F1);
    ZuvHelpReader* reader = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (reader = shown<ZuvHelpReader>()) && !reader->loading() && reader->hasDocument(); }, 30000))
        << (reader ? reader->errorText().toStdString() : std::string("no reader"));
    EXPECT_EQ(reader->selected().id(), ZuvHelpTopic(QStringLiteral("module:R"), QStringLiteral("Robno")).id());
    const QString text = pdfText(reader->document());
    EXPECT_TRUE(text.contains(u"Napomena podrške:")) << text.left(400).toStdString();
    EXPECT_TRUE(text.contains(u"Robno vodi magacine")) << text.left(400).toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader->viewer() && reader->viewer()->idle(); }, 30000));
    test::saveScreenshot(reader->window(), QStringLiteral("help_road_reader"));
    QTest::keyClick(reader, Qt::Key_Escape);
}

TEST_F(HelpRoad, HelpIsEditedOnTheCentralServerUnderItsTokenWhateverTheWorkServer)
{
    // The work server is out of reach and its token is not the central one: the editor still opens
    // the topic, from the central server under the central token.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    AppSession split = session;
    split.workServerUrl = QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort());
    split.token = QStringLiteral("radni-token");
    split.masterToken = token;
    split.masterServerUrl = server.url() + QStringLiteral("//");
    AppSessionLifecycle::activate(split);
    ZuvHelpEditor* editor = editByCtrlF1();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->warning().isEmpty()) << editor->warning().toStdString();
    ASSERT_NE(editor->controller(), nullptr);
    EXPECT_TRUE(editor->controller()->delta().plainText().startsWith(u"Robno vodi magacine"));
    QTest::keyClick(editor->body(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([] { return !shown<ZuvHelpEditor>(); }, 10000));

    // Without a central server nothing is sent at all.
    AppSession noCentral = session;
    noCentral.masterServerUrl.clear();
    EXPECT_EQ(failureOf(zuvPostHelp(noCentral, QStringLiteral("open"), {{"id", "module:R"}})),
              QStringLiteral("Adresa centralnog servera nije podešena; pomoć se ne može uređivati."));
}

TEST_F(HelpRoad, TheSupportsOwnSignInEditsHelpOutsideAnyFirm)
{
    // Before a firm is open, as at the firm choice: its own token, no firm.
    AppSession own = session;
    own.token = ownSignIn;
    own.operId = QStringLiteral("00");
    own.storedFirmId.clear();
    EXPECT_EQ(failureOf(zuvPostHelp(own, QStringLiteral("open"), {{"id", "module:R"}, {"title", "Robno"}})), QStringLiteral("<no failure>"));
}

TEST_F(HelpRoad, TheHelpServicesRepliesFailWithTheirDetailTheirStatusOrAsNotJson)
{
    const QString open = QStringLiteral("/rob/reports/local/help/open");
    struct Case
    {
        int status;
        QByteArray body;
        QByteArray type;
        QString failure; // the start of the failure's text
    };
    const std::vector<Case> cases{
        {500, R"({"detail":"Tema je zaključana."})", "application/json", QStringLiteral("Tema je zaključana.")},
        {502, R"(["nije objekat"])", "application/json", QStringLiteral("HTTP 502")},
        {403, R"({"poruka":"bez detalja"})", "application/json", QStringLiteral("HTTP 403")},
        {200, "<html><body>Gateway</body></html>", "text/html", QStringLiteral("Odgovor servera pomoći nije JSON (HTTP 200)")},
        {503, "<html><body>Gateway</body></html>", "text/html", QStringLiteral("Odgovor servera pomoći nije JSON (HTTP 503)")},
        {200, R"(["lista"])", "application/json", QStringLiteral("Odgovor servera pomoći nije JSON objekat.")},
    };
    for (const Case& c : cases) {
        server::test::setFault(server.url(), QStringLiteral("POST"), open, c.status, c.body, c.type);
        const QString failure = failureOf(zuvPostHelp(session, QStringLiteral("open"), {{"id", "module:R"}, {"title", "Robno"}}));
        EXPECT_TRUE(failure.startsWith(c.failure)) << c.status << " " << c.body.toStdString() << ": " << failure.toStdString();
    }
    // The fault spent, the same call with a token already carrying its "bearer " goes through.
    AppSession carried = session;
    carried.masterToken = QStringLiteral("bearer ") + token;
    QCoro::Task<QJsonObject> opening = zuvPostHelp(carried, QStringLiteral("open"), {{"id", "module:R"}, {"title", "Robno"}});
    const QJsonObject reply = awaitTask(std::move(opening));
    EXPECT_TRUE(reply.value(QStringLiteral("document")).isObject());
}

} // namespace
