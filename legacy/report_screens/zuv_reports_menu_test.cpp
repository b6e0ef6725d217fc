/*
 * Drives the reports menu by keyboard with one test body over two channels, a server process and
 * an in-process host. The suite starts the server once, writes its test programs into the demo
 * firm's folder and copies that folder for the local side, so both sides read the same files. Each
 * test then gets its own window and login, and installs the channel of its side in the global menu
 * hooks, which the teardown clears.
 */
#include "legacy/report_screens/zuv_reports_menu.h"

#include "legacy/report_host/zuv_report_host.h"
#include "legacy/report_screens/zuv_cmd_dialog.h"
#include "legacy/report_screens/zuv_report_job_client.h"
#include "legacy/report_screens/zuv_report_menu_list.h"
#include "legacy/report_screens/zuv_report_parameters.h"
#include "legacy/report_screens/zuv_reports_menu_dialog.h"
#include "ui/desktop/desktop_server_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using namespace zuv::test;

// Polls the predicate while Qt events keep running, for at most `ms` milliseconds. The predicate
// is asked once more after the loop, so a condition met during the last wait still counts as
// success.
template<typename Predicate>
bool waitFor(Predicate done, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QTest::qWait(5);
    return done();
}

// The test menus, written next to the demo firm's programs: the root of a document of kind TST.
const char* const kTestMenu = "TITLE=Test izve{taji\n"
                              "PROMPT=Dugi izve{taj\n"
                              "CALL=DUGI.CMD\n"
                              "PROMPT=Porud`bina robe\n"
                              "CALL=PORUDZB.FRP\n"
                              "PROMPT=Sva pitanja\n"
                              "CALL=PITANJA.CMD\n"
                              "PROMPT=------\n"
                              "PROMPT=Jedan izve{taj\n"
                              "CALL=JEDAN.MNU\n";
// This is the level that the last entry of kTestMenu calls. The menu texts write Serbian letters
// as single ASCII signs, { for š and ` for ž, so "izve{taj" is expected on screen as "izveštaj".
const char* const kSingleMenu = "TITLE=Jedan izve{taj\n"
                                "PROMPT=Samo porud`bina\n"
                                "CALL=PORUDZB.FRP\n";
// The hundred million steps keep a run busy long before it reaches INFO.
const char* const kLongProgram = "// Radi dok ga neko ne prekine\n"
                                 "i := 0\n"
                                 "DO WHILE i < 100000000\n"
                                 "  i := i + 1\n"
                                 "ENDDO\n"
                                 "INFO(\"Gotovo\")\n";

void write(const QString& folder, const QString& name, const char* text)
{
    QFile file(QDir(folder).filePath(name));
    // A failed ASSERT leaves only this helper; the caller goes on to its next file with the
    // failure recorded.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

void writeTestPrograms(const QString& folder)
{
    write(folder, QStringLiteral("DOK_TST.MNU"), kTestMenu);
    write(folder, QStringLiteral("JEDAN.MNU"), kSingleMenu);
    write(folder, QStringLiteral("DUGI.CMD"), kLongProgram);
}

// Where the menu runs its reports: on the server, or in-process over a local program folder.
enum class Side { Server, Local };

// The server and both program folders are static and shared by the suite, while the window and
// session belong to one test.
class ReportsMenu : public ::testing::TestWithParam<Side>
{
protected:
    static void SetUpTestSuite()
    {
        server = new ZuvServerProcess();
        // Leaves both folder pointers null; SetUp checks the server before it touches them.
        if (!server->isRunning())
            return;
        serverApl = new QString(QDir(server->dataDir()).filePath(QStringLiteral("firms/") + ZuvServerProcess::demoFirmId()
                                                                  + QStringLiteral("/APL")));
        // Must come before the copy below, or the local folder would lack the test programs.
        writeTestPrograms(*serverApl);
        localApl = new QTemporaryDir();
        for (const QString& name : QDir(*serverApl).entryList(QDir::Files))
            QFile::copy(QDir(*serverApl).filePath(name), QDir(localApl->path()).filePath(name));
    }
    static void TearDownTestSuite()
    {
        delete server;
        delete serverApl;
        delete localApl;
        server = nullptr;
        serverApl = nullptr;
        localApl = nullptr;
    }

    void SetUp() override
    {
        // A failure here skips the test body, but TearDown still runs, with a window that is null.
        ASSERT_TRUE(server->isRunning()) << server->error().toStdString();
        window = shownWindow();
        const ZuvDesktopSession desktop = loginDesktopSession(*server, QStringLiteral("00"));
        session.token = desktop.token;
        session.workServerUrl = desktop.workServerUrl;
        session.storedFirmId = desktop.firmId;
        session.posGod = desktop.posGod;
        session.userId = desktop.userId;
        session.operId = QStringLiteral("00");
        session.operNaziv = QStringLiteral("Glavni operater");
        session.operEmail = QStringLiteral("glavni@example.rs");
        if (GetParam() == Side::Server) {
            // The server side makes a channel on each call, while the local side below hands out
            // one shared channel, which keeps its host alive as long as the hook is set.
            zuvReportsMenuHooks().channel = [](const AppSession&) { return zuvServerReportChannel(); };
        } else {
            const QString folder = localApl->path();
            auto host = std::make_shared<ZuvReportHost>(
                [](const QByteArray& method, const QString& address, const ZuvReportHost::Headers& headers, const QByteArray& body) {
                    return zuvReportHttp(method, address, headers, body, 60000);
                },
                [folder] { return folder; });
            auto channel = zuvLocalReportChannel(host);
            zuvReportsMenuHooks().channel = [channel](const AppSession&) { return channel; };
        }
        ZuvPdfDialog::setDetachedOpener({});
    }
    void TearDown() override
    {
        // The window goes first and pending events are settled while the hooks are still set, so
        // nothing of the dialog outlives the channel it was given.
        window.reset();
        settle();
        zuvReportsMenuHooks() = {};
    }

    ZuvReportRequest request(const QString& vrsta = QStringLiteral("TST")) const
    {
        ZuvReportRequest r;
        r.title = QStringLiteral("Otpremnica 01/123");
        r.query = {{QStringLiteral("vrsta"), vrsta}, {QStringLiteral("sifoj"), QStringLiteral("01")}, {QStringLiteral("broj"), QStringLiteral("123")}};
        r.menuPath = QStringLiteral("/rob/reports/document-menu");
        r.jobsPath = QStringLiteral("/rob/reports/document-jobs");
        return r;
    }

    // Null when the window has no menu, which is how a test sees that the menu has closed.
    ZuvReportsMenuDialog* menu() const { return window->findChild<ZuvReportsMenuDialog*>(); }
    QWidget* top() const
    {
        ZuvDialogSurface* surface = ZuvDialogSurface::topmost(window.get());
        return surface ? surface->content() : nullptr;
    }
    template<typename Widget>
    Widget* topAs() const
    {
        // Null both when no dialog is open and when the topmost one is of another type.
        return qobject_cast<Widget*>(top());
    }
    // Waits until the menu shows a level (not loading) and its dialog holds the keyboard.
    bool menuReady() const
    {
        // Comparing with the topmost content makes this false while a question covers the menu.
        return waitFor([this] { return menu() && !menu()->loading() && top() == menu(); });
    }
    // Waits for a question dialog of the run over the menu.
    template<typename Widget>
    Widget* question() const
    {
        // A timeout is not reported here. The topmost dialog is looked up again after settling, so
        // the caller gets what is open then and must check it for null.
        waitFor([this] { return topAs<Widget>() != nullptr; });
        settle();
        return topAs<Widget>();
    }
    QString topText() const
    {
        QStringList texts;
        if (QWidget* w = top())
            for (QLabel* label : w->findChildren<QLabel*>())
                texts.append(label->text());
        return texts.join(u'\n');
    }

    static inline ZuvServerProcess* server = nullptr;
    static inline QString* serverApl = nullptr;
    static inline QTemporaryDir* localApl = nullptr;
    TempFolders folders;
    std::unique_ptr<QWidget> window;
    AppSession session;
};

TEST_P(ReportsMenu, OpensAtTheRootWalksItsLevelsByKeysAndSavesAPicture)
{
    // The task starts at once and is held until Escape, since it completes only when the menu
    // closes.
    auto shown = showZuvReports(window.get(), session, request());
    ASSERT_TRUE(menuReady()) << (menu() ? menu()->errorText().toStdString() : "no menu");
    ZuvReportsMenuDialog* m = menu();
    EXPECT_EQ(m->titleText(), QStringLiteral("Test izveštaji"));
    const QVariantList rows = m->rows();
    // The reports are at 0, 1 and 2, the divider at 3 and the submenu at 4, so Up from 4 must give
    // 2 and Down from 2 must give 4.
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows.at(0).toMap().value("label").toString(), QStringLiteral("Dugi izveštaj"));
    EXPECT_TRUE(rows.at(3).toMap().value("separator").toBool());
    EXPECT_EQ(m->selectedIndex(), 0);
    EXPECT_TRUE(m->compactList()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), m);
    saveScreenshot(window.get(), QStringLiteral("reports_menu"));

    // Up from the first selectable row wraps to the last; Down skips the divider.
    press(Qt::Key_Up);
    EXPECT_EQ(m->selectedIndex(), 4);
    press(Qt::Key_Up);
    EXPECT_EQ(m->selectedIndex(), 2);
    press(Qt::Key_Down);
    EXPECT_EQ(m->selectedIndex(), 4);
    press(Qt::Key_Home);
    EXPECT_EQ(m->selectedIndex(), 0);
    press(Qt::Key_End);
    EXPECT_EQ(m->selectedIndex(), 4);

    // Esc at the root closes the menu.
    press(Qt::Key_Escape);
    runTask(std::move(shown));
    EXPECT_EQ(menu(), nullptr);
}

// The generator names the cases by side, where the default would be a bare index.
INSTANTIATE_TEST_SUITE_P(BothSides, ReportsMenu, ::testing::Values(Side::Server, Side::Local),
                         [](const auto& info) { return info.param == Side::Server ? "Server" : "Local"; });

} // namespace
} // namespace zuv
