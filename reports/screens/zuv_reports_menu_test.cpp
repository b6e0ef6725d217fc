#include "reports/screens/zuv_reports_menu.h"
#include "code_lists/common/code_lists_test_support.h"
#include "code_lists/common/zuv_row_picker.h"
#include "testing/zuv_session_test_support.h"

#include "reports/host/zuv_report_host.h"
#include "reports/screens/zuv_cmd_dialog.h"
#include "reports/screens/zuv_report_job_client.h"
#include "reports/screens/zuv_report_menu_list.h"
#include "reports/screens/zuv_parameter_lookup.h"
#include "reports/screens/zuv_report_parameters.h"
#include "reports/screens/zuv_reports_menu_dialog.h"
#include "testing/desktop_server_support.h"
#include "testing/zuv_wait_state.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_help_button.h"
#include "ui/desktop/zuv_services.h"
#include "ui/desktop/pdf_zoom_viewer.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/widgets/zuv_icon_test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <functional>
#include <QScopeGuard>
#include <QSet>

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPointer>

namespace zuv {
namespace {

using namespace zuv::test;

template<typename Predicate>
bool waitFor(Predicate done, int ms = zuv::test::kStateWaitMs)
{
    return QTest::qWaitFor(done, ms);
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
                              "CALL=JEDAN.MNU\n"
                              "PROMPT=Pitanja pa porud`bina\n"
                              "CALL=DO_PDF.CMD\n";
// A menu whose entries name no program: both are shown and none can be chosen.
const char* const kDisabledMenu = "TITLE=Bez izve{taja\n"
                                  "PROMPT=Prvi\n"
                                  "CALL=\n"
                                  "PROMPT=Drugi\n"
                                  "CALL=\n";
// A label longer than two lines of a row in a narrow window.
const char* const kLongLabelMenu = "TITLE=Dugi nazivi\n"
                                   "PROMPT=Pregled neproknji`enih ulaznih i izlaznih ra~una po kupcima, dobavlja~ima, mestima tro{ka, "
                                   "magacinima i komercijalistima za izabrani period poslovne godine\n"
                                   "CALL=DUGI.CMD\n"
                                   "PROMPT=Kratki\n"
                                   "CALL=DUGI.CMD\n";
// Parameters, a question and a menu, then the layout's PDF, first as the run's preview.
const char* const kToPdfProgram = "IF !SETPARAM_I({'P2'})\n"
                                  "  RETURN .F.\n"
                                  "ENDIF\n"
                                  "IF !CHOICEYN(\"Pripremiti porud`binu?\", .T.)\n"
                                  "  RETURN .F.\n"
                                  "ENDIF\n"
                                  "m := VMENU(1, 1, 6, 30, {\"Sve stavke\", \"Samo sa zalihom\"})\n"
                                  "CALL_FRP(\"PORUDZB\")\n";
const char* const kSingleMenu = "TITLE=Jedan izve{taj\n"
                                "PROMPT=Dva izve{taja\n"
                                "CALL=DVA.MNU\n";
const char* const kTwoMenu = "TITLE=Dva izve{taja\n"
                             "PROMPT=Porud`bina robe\n"
                             "CALL=PORUDZB.FRP\n"
                             "PROMPT=Kartica partnera\n"
                             "CALL=KARTICA.CMD\n";
// Some seconds of work in few expressions (a run may evaluate a million of them).
// Runs until it is broken off: a run that merely lasted long ended too soon on a fast machine.
const char* const kLongProgram = "i := 0\n"
                                 "DO WHILE .T.\n"
                                 "  s := REPLICATE(\"A\", 400000)\n"
                                 "  i := i + 1\n"
                                 "ENDDO\n";

// Runs that would change the firm's programs: a new file and the menu they were chosen from.
const char* const kProgramWriteMenu = "TITLE=Upis u programe\n"
                                      "PROMPT=Novi fajl programa\n"
                                      "CALL=UPIS_APL.CMD\n"
                                      "PROMPT=Izmena menija\n"
                                      "CALL=MENI_APL.CMD\n";
const char* const kNewProgramFile = "h := FCREATE(\"PATH_APL/UPIS.TXT\")\n"
                                    "FWRITE(h, \"upis\")\n"
                                    "FCLOSE(h)\n"
                                    "INFO(\"Upisano\")\n";
const char* const kMenuRewrite = "h := FOPEN(\"PATH_APL/DOK_TSW.MNU\", 2)\n"
                                 "FWRITE(h, \"TITLE=Tu|i meni\")\n"
                                 "FCLOSE(h)\n"
                                 "INFO(\"Upisano\")\n";

void write(const QString& folder, const QString& name, const char* text)
{
    QFile file(QDir(folder).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

void writeTestPrograms(const QString& folder)
{
    write(folder, QStringLiteral("DOK_TST.MNU"), kTestMenu);
    write(folder, QStringLiteral("JEDAN.MNU"), kSingleMenu);
    write(folder, QStringLiteral("DVA.MNU"), kTwoMenu);
    write(folder, QStringLiteral("DUGI.CMD"), kLongProgram);
    write(folder, QStringLiteral("DO_PDF.CMD"), kToPdfProgram);
    write(folder, QStringLiteral("DOK_TSD.MNU"), kDisabledMenu);
    write(folder, QStringLiteral("DOK_TSL.MNU"), kLongLabelMenu);
    write(folder, QStringLiteral("DOK_TSW.MNU"), kProgramWriteMenu);
    write(folder, QStringLiteral("UPIS_APL.CMD"), kNewProgramFile);
    write(folder, QStringLiteral("MENI_APL.CMD"), kMenuRewrite);
}

// Chooses a row of the root by keys: Home, then Down as often as needed, then Enter.
void chooseRow(ZuvReportsMenuDialog* m, int row)
{
    press(Qt::Key_Home);
    while (m->selectedIndex() < row)
        press(Qt::Key_Down);
    press(Qt::Key_Return);
}

// Where the menu runs its reports: on the server, or in-process over a local program folder.
enum class Side { Server, Local };

class ReportsMenu : public ::testing::TestWithParam<Side>
{
protected:
    static void SetUpTestSuite()
    {
        server = new ZuvServerProcess();
        if (!server->isRunning())
            return;
        serverApl = new QString(QDir(server->dataDir()).filePath(QStringLiteral("firms/") + ZuvServerProcess::demoFirmId()
                                                                  + QStringLiteral("/APL")));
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
            reportChannel = zuvServerReportChannel();
        } else {
            const QString folder = localApl->path();
            auto host = std::make_shared<ZuvReportHost>(
                [](const QByteArray& method, const QString& address, const ZuvReportHost::Headers& headers, const QByteArray& body) {
                    return zuvReportHttp(method, address, headers, body, 60000);
                },
                [folder] { return folder; });
            localHost = host;
            reportChannel = zuvLocalReportChannel(host);
        }
        (new ZuvServices(window.get()))->provide(zuvReportChannelServices(reportChannel));
    }
    void TearDown() override
    {
        window.reset();
        settle();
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

    ZuvReportsMenuDialog* menu() const { return window->findChild<ZuvReportsMenuDialog*>(); }
    QWidget* top() const
    {
        ZuvDialogSurface* surface = ZuvDialogSurface::topmost(window.get());
        return surface ? surface->content() : nullptr;
    }
    template<typename Widget>
    Widget* topAs() const
    {
        return qobject_cast<Widget*>(top());
    }
    // Waits until the menu shows a level (not loading) and its dialog holds the keyboard.
    bool menuReady() const
    {
        return waitFor([this] { return menu() && !menu()->loading() && top() == menu(); });
    }
    // Waits for a question dialog of the run over the menu.
    template<typename Widget>
    Widget* question() const
    {
        waitFor([this] { return topAs<Widget>() != nullptr; });
        settle();
        return topAs<Widget>();
    }
    // Waits for the topmost dialog to show a text and to hold the keyboard.
    bool asks(const QString& text, std::function<bool()> also = {}, int ms = 20000) const
    {
        const bool shown = waitFor(
            [&] {
                QWidget* t = top();
                QWidget* focus = QApplication::focusWidget();
                return t && t != menu() && topText().contains(text) && focus && (focus == t || t->isAncestorOf(focus))
                       && (!also || also());
            },
            ms);
        // The dialog gives its own first focus after it was shown: that queued step runs before a key.
        zuv::test::runQueuedWork();
        if (!shown)
            qInfo() << "waiting for" << text << "the top shows" << topText() << (menu() ? menu()->errorText() : QString());
        return shown;
    }
    // The session the firm's local code lists open under: its server without the trailing slash.
    AppSession localListsSession() const
    {
        AppSession s = session;
        s.workServerUrl = zuvWithoutTrailingSlashes(s.workServerUrl);
        return s;
    }
    // The partner list a partner field opens, with its rows come: Enter takes one then, as a user
    // presses it on the rows he sees.
    bool partnersShown() const
    {
        ZuvDialogSurface* surface = ZuvDialogSurface::topmost(window.get());
        const auto* rows = surface ? surface->findChild<ZuvSifarnikRowsDialog*>() : nullptr;
        return rows && rows->visibleCount() > 0;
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
    // Makes the server answer one route with a given status and body, once.
    void fault(const QString& method, const QString& path, int status, const QString& body) const
    {
        const Answer answer = call("POST", QUrl(server->url() + QStringLiteral("/__faults/set")),
                                   {{"method", method}, {"path", path}, {"status", status}, {"body", body}});
        ASSERT_EQ(answer.status, 200);
    }
    // Opens the menu and starts the long program; the menu then follows its job.
    QCoro::Task<void> startLongRun()
    {
        auto shown = showZuvReports(window.get(), session, request());
        EXPECT_TRUE(menuReady());
        if (ZuvReportsMenuDialog* m = menu()) {
            chooseRow(m, 0);
            EXPECT_TRUE(waitFor([m] { return m->jobs()->state().jobId.has_value(); }, 20000));
        }
        return shown;
    }

    std::shared_ptr<ZuvReportHost> localHost;
    // Where the window's menus send their requests.
    std::shared_ptr<ZuvReportChannel> reportChannel;
    TempFolders folders;
    std::unique_ptr<QWidget> window;
    AppSession session;
};

TEST_P(ReportsMenu, OpensAtTheRootWalksItsLevelsByKeysAndSavesAPicture)
{
    auto shown = showZuvReports(window.get(), session, request());
    ASSERT_TRUE(menuReady()) << (menu() ? menu()->errorText().toStdString() : "no menu");
    ZuvReportsMenuDialog* m = menu();
    EXPECT_EQ(m->titleText(), QStringLiteral("Test izveštaji"));
    const QVariantList rows = m->rows();
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows.at(0).toMap().value("label").toString(), QStringLiteral("Dugi izveštaj"));
    EXPECT_TRUE(rows.at(3).toMap().value("separator").toBool());
    EXPECT_EQ(m->selectedIndex(), 0);
    EXPECT_TRUE(m->compactList()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), m);
    // Grown from its narrow waiting size to the menu's, the dialog stands in the window's middle.
    const auto offCentre = [&] {
        const QRect shownAt(m->mapTo(window.get(), QPoint()), m->size());
        return QPoint(shownAt.center().x() - window->width() / 2, shownAt.center().y() - window->height() / 2);
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->width() >= 560 && offCentre().manhattanLength() <= 4; }, 5000))
        << "width " << m->width() << ", off the middle by " << offCentre().x() << ", " << offCentre().y();
    saveScreenshot(window.get(), QStringLiteral("reports_menu"));

    // Up from the first selectable row wraps to the last; Down skips the divider.
    press(Qt::Key_Up);
    EXPECT_EQ(m->selectedIndex(), 5);
    press(Qt::Key_Up);
    EXPECT_EQ(m->selectedIndex(), 4);
    press(Qt::Key_Up);
    EXPECT_EQ(m->selectedIndex(), 2);
    press(Qt::Key_Down);
    EXPECT_EQ(m->selectedIndex(), 4);
    press(Qt::Key_Home);
    EXPECT_EQ(m->selectedIndex(), 0);
    press(Qt::Key_End);
    EXPECT_EQ(m->selectedIndex(), 5);
    // A page holds every row here: PageUp goes to the first selectable row, PageDown to the last.
    press(Qt::Key_PageUp);
    EXPECT_EQ(m->selectedIndex(), 0);
    press(Qt::Key_PageDown);
    EXPECT_EQ(m->selectedIndex(), 5);

    // Esc at the root closes the menu.
    press(Qt::Key_Escape);
    runTask(std::move(shown));
    EXPECT_EQ(menu(), nullptr);
}

TEST_P(ReportsMenu, ProgramAsksEveryQuestionAndEachIsAnsweredByItsDialog)
{
    // The partner fields open the firm's partner list, read from its local copy.
    ASSERT_NO_FATAL_FAILURE(openFirmLocalLists(localListsSession(), {"s_pp"}));
    const auto closeLists = qScopeGuard([] { closeFirmLocalLists(); });
    auto shown = showZuvReports(window.get(), session, request());
    ASSERT_TRUE(menuReady());
    chooseRow(menu(), 2);

    // The parameters form: accepting with empty codes makes it offer the partner list for each.
    auto* form = question<ZuvReportParameters>();
    ASSERT_TRUE(form);
    EXPECT_FALSE(menu()->isVisible()) << "only the question dialog is seen";
    press(Qt::Key_Return, Qt::ControlModifier);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(waitFor([this] { return partnersShown(); }, 20000)) << topText().toStdString();
        settle();
        press(Qt::Key_Return);
    }
    ASSERT_TRUE(waitFor([this] { return topAs<ZuvReportParameters>() == nullptr; }));

    // CHOICEYN with a logical default: a yes/no question with "Da" focused.
    auto* choice = question<ZuvConfirmDialog>();
    ASSERT_TRUE(choice);
    ASSERT_TRUE(asks(QStringLiteral("Nastaviti sa izveštajem?")));
    press(Qt::Key_D);
    // CHOICEYN with buttons, then VMENU: the second of each.
    ASSERT_TRUE(asks(QStringLiteral("Izaberite format")));
    press(Qt::Key_Right);
    press(Qt::Key_Return);
    ASSERT_TRUE(asks(QStringLiteral("Izbor")));
    ASSERT_NE(top()->findChild<ZuvReportMenuList*>(), nullptr);
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    // SHIFT_PRESSED is answered without a dialog; XBROWSE in a window without a browser says what
    // is missing and closes its page; INFO then shows what the run received.
    ASSERT_TRUE(asks(QStringLiteral("Ova radnja nije dostupna u ovom prozoru (nedostaje: ZuvReportBrowseServices.browse).")));
    press(Qt::Key_Return);
    ASSERT_TRUE(asks(QStringLiteral("Format ")));
    EXPECT_TRUE(topText().contains(QRegularExpression(QStringLiteral("Format\\s+2, izbor\\s+2")))) << topText().toStdString();
    press(Qt::Key_Return);
    ASSERT_TRUE(asks(QStringLiteral("BREAK")));
    press(Qt::Key_Return); // "Nastavi"
    ASSERT_TRUE(asks(QStringLiteral("DEBUG")));
    press(Qt::Key_Return); // "Sledeća linija": the program ends there

    // A CMD program chosen from a menu returns to that menu, with its row still selected.
    ASSERT_TRUE(menuReady()) << menu()->errorText().toStdString() << topText().toStdString();
    EXPECT_EQ(menu()->errorText(), QString());
    EXPECT_TRUE(menu()->currentPath().isEmpty());
    EXPECT_EQ(menu()->selectedIndex(), 2);
    EXPECT_EQ(menu()->jobs()->state().completedRuns, 1);
    EXPECT_FALSE(menu()->jobs()->state().jobId);
    EXPECT_TRUE(menu()->isVisible());
    if (localHost) {
        EXPECT_TRUE(waitFor([this] { return localHost->jobs().size() == 0; })) << "the finished job was released";
    }
    press(Qt::Key_Escape);
    runTask(std::move(shown));
}

TEST_P(ReportsMenu, ProgramWithQuestionsShowsItsLayoutAndReturnsToTheMenu)
{
    ASSERT_NO_FATAL_FAILURE(openFirmLocalLists(localListsSession(), {"s_pp"}));
    const auto closeLists = qScopeGuard([] { closeFirmLocalLists(); });
    auto shown = showZuvReports(window.get(), session, request());
    ASSERT_TRUE(menuReady());
    chooseRow(menu(), 5);
    ASSERT_TRUE(question<ZuvReportParameters>());
    press(Qt::Key_Return, Qt::ControlModifier);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(waitFor([this] { return partnersShown(); }, 20000)) << topText().toStdString();
        settle();
        press(Qt::Key_Return);
    }
    ASSERT_TRUE(asks(QStringLiteral("Pripremiti porudžbinu?")));
    press(Qt::Key_Return); // "Da" has the focus
    ASSERT_TRUE(asks(QStringLiteral("Izbor")));
    press(Qt::Key_Return);

    // Every PDF page the run shows is closed as it comes, until the menu is back.
    QStringList seen;
    QSet<ZuvPdfPage*> closed; // a closed page lives on until its deferred deletion
    waitFor([&] {
        ZuvPdfPage* page = nullptr;
        for (ZuvPdfPage* candidate : window->findChildren<ZuvPdfPage*>())
            if (!closed.contains(candidate))
                page = candidate;
        if (page) {
            closed.insert(page);
            settle();
            QPushButton* close = page->action(QStringLiteral("pdf-close"));
            seen.append(page->title() + u'|' + (close ? close->text() : QString()));
            page->close();
            settle();
        }
        return menu() && !menu()->loading() && top() == menu();
    }, 40000);
    ASSERT_TRUE(menuReady());
    EXPECT_EQ(menu()->errorText(), QString());
    EXPECT_EQ(menu()->jobs()->state().completedRuns, 1);
    EXPECT_TRUE(menu()->currentPath().isEmpty()) << "a CMD program returns to its menu";
    // The local run shows the layout of CALL_FRP as its preview, which lets the run go on.
    if (GetParam() == Side::Local) {
        EXPECT_EQ(seen, QStringList{QStringLiteral("Pregled dokumenta|Zatvori i nastavi")});
    }
    press(Qt::Key_Escape);
    runTask(std::move(shown));
}

TEST_P(ReportsMenu, LayoutRunsToItsPdfUnderTheRequestTitleAndTheMenuCloses)
{
    auto shown = showZuvReports(window.get(), session, request());
    ASSERT_TRUE(menuReady());
    chooseRow(menu(), 1);
    ASSERT_TRUE(waitFor([this] { return window->findChild<ZuvPdfPage*>() != nullptr; }, 30000))
        << (menu() ? menu()->errorText().toStdString() : "");
    ZuvPdfPage* page = window->findChild<ZuvPdfPage*>();
    EXPECT_EQ(page->title(), QStringLiteral("Otpremnica 01/123"));
    EXPECT_EQ(page->fileName(), QStringLiteral("Otpremnica 01/123.pdf"));
    EXPECT_TRUE(page->viewer()->isVisible());
    // A report that is not a CMD program closes the menu once its PDF was looked at.
    settle();
    press(Qt::Key_Escape);
    runTask(std::move(shown));
    EXPECT_EQ(menu(), nullptr);
    if (localHost) {
        EXPECT_TRUE(waitFor([this] { return localHost->jobs().size() == 0; })) << "the job was dropped after its PDF";
    }
}

TEST_P(ReportsMenu, LevelWithOneEntryOpensAtItAndBackClimbsAboveIt)
{
    auto shown = showZuvReports(window.get(), session, request());
    ASSERT_TRUE(menuReady());
    chooseRow(menu(), 4);
    ASSERT_TRUE(menuReady());
    ZuvReportsMenuDialog* m = menu();
    EXPECT_EQ(m->titleText(), QStringLiteral("Dva izveštaja"));
    EXPECT_EQ(m->currentPath().size(), 2) << "the one-entry level was passed through";
    press(Qt::Key_Down);
    EXPECT_EQ(m->selectedIndex(), 1);
    const int requests = m->menuRequests();

    // Back does not land on the one-entry level (it would open here again) but on the root, from
    // the cache, with its row still selected.
    press(Qt::Key_Backspace);
    ASSERT_TRUE(menuReady());
    EXPECT_TRUE(m->currentPath().isEmpty());
    EXPECT_EQ(m->titleText(), QStringLiteral("Test izveštaji"));
    EXPECT_EQ(m->selectedIndex(), 4);
    EXPECT_EQ(m->menuRequests(), requests);

    // Forth again is answered from the cache too, and the submenu remembers its row.
    press(Qt::Key_Return);
    ASSERT_TRUE(menuReady());
    EXPECT_EQ(m->titleText(), QStringLiteral("Dva izveštaja"));
    EXPECT_EQ(m->selectedIndex(), 1);
    EXPECT_EQ(m->menuRequests(), requests);
    press(Qt::Key_Left);
    ASSERT_TRUE(menuReady());
    press(Qt::Key_Escape);
    runTask(std::move(shown));
}

// At a laptop's 1366 x 768 a level of two reports shows both rows whole, 40 each, under its title.
TEST_P(ReportsMenu, ALevelOfTwoReportsShowsBothRowsWholeAtTheDefaultSize)
{
    window->resize(1366, 768);
    settle();
    auto shown = showZuvReports(window.get(), session, request());
    ASSERT_TRUE(menuReady());
    chooseRow(menu(), 4);
    ASSERT_TRUE(menuReady());
    ZuvReportsMenuDialog* m = menu();
    ASSERT_EQ(m->titleText(), QStringLiteral("Dva izveštaja"));
    ASSERT_EQ(m->rows().size(), 2);
    QAbstractScrollArea* list = m->compactList();
    ASSERT_TRUE(waitFor([&] { return list->isVisible() && list->viewport()->height() >= 2 * 40; }))
        << list->viewport()->height();
    EXPECT_FALSE(list->verticalScrollBar()->isVisible() && list->verticalScrollBar()->maximum() > 0) << "both rows fit";
    EXPECT_LE(QRect(list->mapTo(m, QPoint()), list->size()).bottom(), m->rect().bottom()) << "the list inside its dialog";
    // Shrunk to its two rows, the dialog stands in the window's middle again.
    const auto offCentre = [&] {
        const QRect shownAt(m->mapTo(window.get(), QPoint()), m->size());
        return QPoint(shownAt.center().x() - window->width() / 2, shownAt.center().y() - window->height() / 2);
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return offCentre().manhattanLength() <= 4; }, 5000))
        << "off the middle by " << offCentre().x() << ", " << offCentre().y();
    saveScreenshot(window.get(), QStringLiteral("reports_menu_two_reports_1366"));
    press(Qt::Key_Left);
    ASSERT_TRUE(menuReady());
    press(Qt::Key_Escape);
    runTask(std::move(shown));
}

TEST_P(ReportsMenu, EscAsksOnceAndDaBreaksTheRun)
{
    auto shown = startLongRun();
    ZuvReportsMenuDialog* m = menu();
    ASSERT_TRUE(m && m->jobs()->state().jobId);
    EXPECT_TRUE(m->loading());
    EXPECT_EQ(m->titleText(), QStringLiteral("Obrada u toku…"));
    EXPECT_TRUE(waitFor([&] { return m->button(QStringLiteral("Prekid (Esc)"))->isEnabled(); }));

    press(Qt::Key_Escape);
    ASSERT_TRUE(asks(QStringLiteral("Prekinuti obradu?")));
    EXPECT_TRUE(topText().contains(QStringLiteral("Prekinuti obradu?")));
    EXPECT_TRUE(topText().contains(QStringLiteral("Prekid obrade")));
    // "Ne" keeps the run going; the next Esc asks again.
    press(Qt::Key_N);
    ASSERT_TRUE(waitFor([&] { return top() == m; }));
    EXPECT_TRUE(m->loading());
    press(Qt::Key_Escape);
    ASSERT_TRUE(asks(QStringLiteral("Prekinuti obradu?")));
    press(Qt::Key_D);
    // A second Esc after "Da" asks nothing more.
    press(Qt::Key_Escape);
    EXPECT_EQ(topAs<ZuvConfirmDialog>(), nullptr);

    ASSERT_TRUE(menuReady()) << "the broken run returns to the menu";
    EXPECT_EQ(m->errorText(), QString());
    EXPECT_TRUE(m->currentPath().isEmpty());
    EXPECT_EQ(m->jobs()->state().completedRuns, 0);
    EXPECT_FALSE(m->jobs()->state().jobId);
    press(Qt::Key_Escape);
    runTask(std::move(shown));
}

// In a 640 x 480 window the break question stands whole over the running menu, "Ne" focused.
TEST_P(ReportsMenu, TheBreakQuestionStandsWholeInA640Window)
{
    window->resize(640, 480);
    settle();
    auto shown = startLongRun();
    ZuvReportsMenuDialog* m = menu();
    ASSERT_TRUE(m && m->jobs()->state().jobId);
    ASSERT_TRUE(waitFor([&] { return m->button(QStringLiteral("Prekid (Esc)"))->isEnabled(); }));
    press(Qt::Key_Escape);
    ASSERT_TRUE(asks(QStringLiteral("Prekinuti obradu?")));
    QWidget* question = top();
    const QRect shownAt(question->mapTo(window.get(), QPoint()), question->size());
    EXPECT_TRUE(window->rect().contains(shownAt));
    for (const QString& text : {QStringLiteral("Ne"), QStringLiteral("Da")}) {
        QPushButton* b = nullptr;
        for (QPushButton* candidate : question->findChildren<QPushButton*>())
            b = candidate->isVisible() && candidate->text() == text ? candidate : b;
        ASSERT_NE(b, nullptr) << text.toStdString();
        EXPECT_TRUE(window->rect().contains(QRect(b->mapTo(window.get(), QPoint()), b->size()))) << text.toStdString();
        EXPECT_EQ(b->hasFocus(), text == u"Ne") << text.toStdString();
    }
    saveScreenshot(window.get(), QStringLiteral("reports_menu_break_question_640"));
    press(Qt::Key_D);
    ASSERT_TRUE(menuReady()) << "the broken run returns to the menu";
    press(Qt::Key_Escape);
    runTask(std::move(shown));
    window->resize(1100, 760);
}

// While a report runs the compact menu shows its progress bar and "Prekid (Esc)", no other
// button, and leaves every key but Esc alone.
TEST_P(ReportsMenu, WhileAReportRunsTheMenuOffersOnlyPrekid)
{
    window->resize(640, 480);
    settle();
    auto shown = startLongRun();
    ZuvReportsMenuDialog* m = menu();
    ASSERT_TRUE(m && m->jobs()->state().jobId);
    ASSERT_TRUE(waitFor([&] { return m->button(QStringLiteral("Prekid (Esc)"))->isEnabled(); }));
    settle();
    QStringList buttons;
    for (QPushButton* b : m->findChildren<QPushButton*>())
        if (b->isVisible())
            buttons.append(b->text());
    EXPECT_EQ(buttons, QStringList{QStringLiteral("Prekid (Esc)")});
    EXPECT_EQ(m->titleText(), QStringLiteral("Obrada u toku…"));
    saveScreenshot(window.get(), QStringLiteral("reports_menu_running_640"));
    QKeyEvent pauseKey(QEvent::KeyPress, Qt::Key_Pause, Qt::NoModifier);
    static_cast<QObject*>(m)->event(&pauseKey);
    EXPECT_FALSE(pauseKey.isAccepted()) << "the running menu takes no key but Esc";

    press(Qt::Key_Escape);
    ASSERT_TRUE(asks(QStringLiteral("Prekinuti obradu?")));
    press(Qt::Key_D);
    ASSERT_TRUE(menuReady());
    EXPECT_EQ(m->errorText(), QString());
    press(Qt::Key_Escape);
    runTask(std::move(shown));
    window->resize(1100, 760);
}

TEST_P(ReportsMenu, RefusalShowsItsDetailAndTheMenuOffersRetry)
{
    auto shown = showZuvReports(window.get(), session, request());
    ASSERT_TRUE(menuReady());
    ZuvReportsMenuDialog* m = menu();
    // The server refuses the report's start (locally: the report context the start asks for).
    if (GetParam() == Side::Server)
        fault(QStringLiteral("POST"), QStringLiteral("/rob/reports/document-jobs"), 409,
              QStringLiteral("{\"detail\":\"Izveštaj je već pokrenut\"}"));
    else
        fault(QStringLiteral("POST"), QStringLiteral("/rob/reports/local/context"), 403,
              QStringLiteral("{\"detail\":\"Izveštaj je već pokrenut\"}"));
    chooseRow(m, 1);
    ASSERT_TRUE(waitFor([&] { return !m->loading() && !m->errorText().isEmpty(); }, 20000));
    EXPECT_EQ(m->errorText(), QStringLiteral("Izveštaj je već pokrenut"));
    EXPECT_NE(m->button(QStringLiteral("Zatvori")), nullptr);
    EXPECT_NE(m->button(QStringLiteral("Ponovi")), nullptr);
    EXPECT_NE(menu(), nullptr) << "a failed run keeps the menu open";
    // Grown back from its narrow waiting size, the dialog stands in the window's middle again.
    const auto offCentre = [&] {
        const QRect shownAt(m->mapTo(window.get(), QPoint()), m->size());
        return QPoint(shownAt.center().x() - window->width() / 2, shownAt.center().y() - window->height() / 2);
    };
    ASSERT_TRUE(waitFor([&] { return m->width() >= 560 && offCentre().manhattanLength() <= 4; }))
        << "width " << m->width() << ", off the middle by " << offCentre().x() << ", " << offCentre().y();
    saveScreenshot(window.get(), QStringLiteral("reports_menu_refused"));
    // "Zatvori" goes back to the menu the report was chosen from.
    click(m->button(QStringLiteral("Zatvori")));
    ASSERT_TRUE(menuReady());
    EXPECT_TRUE(m->currentPath().isEmpty());
    EXPECT_EQ(m->errorText(), QString());
    press(Qt::Key_Escape);
    runTask(std::move(shown));
}

TEST_P(ReportsMenu, MenuThatIsNoJsonNamesItsStatus)
{
    if (GetParam() == Side::Local)
        fault(QStringLiteral("POST"), QStringLiteral("/rob/reports/local/menu-context"), 503, QString());
    else
        fault(QStringLiteral("GET"), QStringLiteral("/rob/reports/document-menu"), 503, QStringLiteral("<html>"));
    auto shown = showZuvReports(window.get(), session, request());
    ASSERT_TRUE(waitFor([this] { return menu() && !menu()->loading(); }));
    ZuvReportsMenuDialog* m = menu();
    if (GetParam() == Side::Server) {
        EXPECT_EQ(m->errorText(), QStringLiteral("Server nije vratio odgovor menija (HTTP 503)."));
    } else {
        EXPECT_FALSE(m->errorText().isEmpty());
    }
    // "Ponovi" reads the menu again; the server answers this time.
    click(m->button(QStringLiteral("Ponovi")));
    ASSERT_TRUE(menuReady());
    EXPECT_EQ(m->errorText(), QString());
    EXPECT_EQ(m->rows().size(), 6);
    press(Qt::Key_Escape);
    runTask(std::move(shown));
}

TEST_P(ReportsMenu, OwnQueryYearIsSentInsteadOfTheSessionsAndTheCallerMayTakeAReport)
{
    ZuvReportRequest r = request();
    r.query.insert(QStringLiteral("pos_god"), QStringLiteral("2025"));
    QStringList taken;
    r.reportAction = [&taken](QWidget*, QString file) -> QCoro::Task<bool> {
        taken.append(file);
        co_return file.endsWith(QLatin1String(".FRP"), Qt::CaseInsensitive);
    };
    const ZuvReportQuery query = zuvReportQuery(session, r);
    EXPECT_EQ(query.at(1), qMakePair(QStringLiteral("pos_god"), QStringLiteral("2025")));
    EXPECT_EQ(query.size(), 5);
    auto shown = showZuvReports(window.get(), session, r);
    ASSERT_TRUE(menuReady()) << (menu() ? menu()->errorText().toStdString() : "");
    ZuvReportsMenuDialog* m = menu();
    chooseRow(m, 1);
    ASSERT_TRUE(menuReady());
    ASSERT_EQ(taken.size(), 1);
    EXPECT_TRUE(taken.first().endsWith(QLatin1String("PORUDZB.FRP"), Qt::CaseInsensitive)) << taken.first().toStdString();
    EXPECT_TRUE(m->currentPath().isEmpty()) << "the caller took it: no job, the menu again";
    EXPECT_EQ(m->jobs()->state().completedRuns, 0);
    EXPECT_EQ(window->findChild<ZuvPdfPage*>(), nullptr);
    press(Qt::Key_Escape);
    runTask(std::move(shown));
}

TEST_P(ReportsMenu, ClosingTheMenuWhileAJobRunsCancelsTheJob)
{
    auto shown = startLongRun();
    ZuvReportsMenuDialog* m = menu();
    ASSERT_TRUE(m && m->jobs()->state().jobId);
    const QString id = *m->jobs()->state().jobId;
    EXPECT_EQ(id.startsWith(QLatin1String("local-")), GetParam() == Side::Local) << id.toStdString();
    // The window under the menu closes it, as an inner window that goes away would.
    ZuvDialogSurface::of(m)->finish();
    runTask(std::move(shown));
    EXPECT_EQ(menu(), nullptr);

    const std::shared_ptr<ZuvReportChannel> channel = reportChannel;
    const QString address = zuvReportAddress(session.workServerUrl, QStringLiteral("/rob/reports/document-jobs/") + id,
                                             {{QStringLiteral("firm_id"), session.firmId()}, {QStringLiteral("pos_god"), session.posGod}});
    QString state;
    EXPECT_TRUE(waitFor([&] {
        state = channel->get(address, zuvReportHeaders(session), nullptr, 5000).object().value(QStringLiteral("state")).toString();
        return state == u"cancelled";
    })) << state.toStdString();
}

// Ctrl pressed or released, as the keyboard sends it to the focused widget.
void ctrl(bool down)
{
    QWidget* target = QApplication::focusWidget();
    QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Control, down ? Qt::ControlModifier : Qt::NoModifier);
    QApplication::sendEvent(target, &event);
    settle();
}

// Where help is on, the menu wears the help button in its top right corner: the full view's close
// mark stops short of it instead of lying under it.
TEST_P(ReportsMenu, TheCloseMarkStandsClearOfTheHelpButton)
{
    ZuvHelpButtonServices help;
    help.open = [](QWidget*, QString, QString, ZuvDesktopSession) -> QCoro::Task<> { co_return; };
    const QPointer<ZuvServices> services = new ZuvServices(window.get());
    services->provide(std::move(help));
    const auto unhook = qScopeGuard([services] { delete services.data(); });
    auto shown = showZuvReports(window.get(), session, request());
    // The help wraps the menu, so the dialog's content is the wrapper.
    ASSERT_TRUE(waitFor([this] { return menu() && !menu()->loading() && menu()->isVisible(); }));
    ZuvReportsMenuDialog* m = menu();
    // The mark belongs to the full view, which Ctrl shows.
    ctrl(true);
    ASSERT_TRUE(waitFor([&] { return m->expandedList()->isVisible(); }));
    QPushButton* cross = nullptr;
    for (QPushButton* b : m->findChildren<QPushButton*>())
        cross = b->isVisible() && b->accessibleName() == u"Zatvori" ? b : cross;
    ASSERT_NE(cross, nullptr);
    EXPECT_TRUE(zuv::test::showsIcon(cross, ZuvIcon::Close));
    EXPECT_TRUE(zuv::test::paintsItsIcon(cross));
    const QRect mark(cross->mapTo(m, QPoint(0, 0)), cross->size());
    EXPECT_LE(mark.right(), m->width() - kZuvHelpAutoButtonReach);
    ctrl(false);
    press(Qt::Key_Escape);
    runTask(std::move(shown));
    EXPECT_EQ(menu(), nullptr);
}

TEST_P(ReportsMenu, MenuWithoutUsableEntriesShowsThemWithNothingToChoose)
{
    auto shown = showZuvReports(window.get(), session, request(QStringLiteral("TSD")));
    ASSERT_TRUE(menuReady()) << (menu() ? menu()->errorText().toStdString() : "");
    ZuvReportsMenuDialog* m = menu();
    EXPECT_EQ(m->titleText(), QStringLiteral("Bez izveštaja"));
    ASSERT_EQ(m->rows().size(), 2);
    EXPECT_FALSE(m->rows().at(0).toMap().value("enabled").toBool());
    EXPECT_EQ(m->selectedIndex(), -1);
    const int requests = m->menuRequests();
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    settle();
    EXPECT_EQ(m->selectedIndex(), -1);
    EXPECT_FALSE(m->loading());
    EXPECT_EQ(m->menuRequests(), requests) << "Enter chose nothing";
    ctrl(true);
    ASSERT_TRUE(waitFor([&] { return m->expanded(); }));
    ASSERT_NE(m->button(QStringLiteral("Izaberi (Enter)")), nullptr);
    EXPECT_FALSE(m->button(QStringLiteral("Izaberi (Enter)"))->isEnabled());
    ctrl(false);
    press(Qt::Key_Escape);
    runTask(std::move(shown));
}

// The lines of text drawn in a box of an image: runs of scan lines with ink, blank ones between.
int inkBands(const QImage& image, const QRect& box, const QColor& background)
{
    int bands = 0;
    bool inBand = false;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        bool ink = false;
        for (int x = box.left(); x <= box.right() && !ink; ++x) {
            const QColor c = image.pixelColor(x, y);
            ink = std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) + std::abs(c.blue() - background.blue()) > 120;
        }
        bands += ink && !inBand;
        inBand = ink;
    }
    return bands;
}

// On a window 640 wide the expanded view is 608 wide and a long label takes two lines of its row,
// the second ending in an ellipsis, never a third line.
TEST_P(ReportsMenu, ALongLabelOfTheExpandedViewTakesAtMostTwoLinesAt640)
{
    auto shown = showZuvReports(window.get(), session, request(QStringLiteral("TSL")));
    ASSERT_TRUE(menuReady()) << (menu() ? menu()->errorText().toStdString() : "");
    ZuvReportsMenuDialog* m = menu();
    ctrl(true);
    ASSERT_TRUE(waitFor([&] { return m->expandedList()->isVisible(); }));
    window->resize(640, 480);
    ASSERT_TRUE(waitFor([&] { return m->expandedList()->isVisible() && m->width() == 608; })) << m->width();
    settle();
    QListWidget* list = m->expandedList();
    const QRect row = list->visualItemRect(list->item(0));
    ASSERT_EQ(row.height(), 68);
    const QImage drawn = list->viewport()->grab().toImage();
    const qreal ratio = drawn.width() / qreal(list->viewport()->width());
    // The label's column: right of the icon, left of the arrow, inside the row's frame.
    const QRect label(int((row.left() + 60) * ratio), int((row.top() + 8) * ratio), int((row.width() - 110) * ratio), int((row.height() - 16) * ratio));
    const QColor background = drawn.pixelColor(int((row.left() + 56) * ratio), int((row.top() + 10) * ratio));
    EXPECT_EQ(inkBands(drawn, label, background), 2);
    saveScreenshot(window.get(), QStringLiteral("reports_menu_expanded_640"));
    ctrl(false);
    press(Qt::Key_Escape);
    runTask(std::move(shown));
    window->resize(1100, 760);
}

// Opened in a 640 x 480 window, the menu shows its full view while Ctrl is held for it, 608 wide
// and centred in the window, and its compact view again once Ctrl is released.
TEST_P(ReportsMenu, CtrlShowsTheExpandedViewOfAMenuOpenedAt640)
{
    window->resize(640, 480);
    settle();
    auto shown = showZuvReports(window.get(), session, request(QStringLiteral("TSL")));
    ASSERT_TRUE(menuReady()) << (menu() ? menu()->errorText().toStdString() : "");
    ZuvReportsMenuDialog* m = menu();
    ASSERT_TRUE(waitFor([&] { return m->compactList()->isVisible(); }));
    // Ctrl is let go whatever happens below, so that no later test opens its menu with Ctrl held.
    const auto release = qScopeGuard([] { ctrl(false); });
    ctrl(true);
    ASSERT_TRUE(waitFor([&] { return m->expandedList()->isVisible(); }));
    EXPECT_FALSE(m->compactList()->isVisible());
    const auto shownAt = [&] { return QRect(m->mapTo(window.get(), QPoint()), m->size()); };
    EXPECT_TRUE(waitFor([&] { return shownAt().left() == 16 && shownAt().width() == 608; })) << shownAt().left() << " " << shownAt().width();
    settle();
    EXPECT_EQ(shownAt().left(), 16) << "it stays so once the layout has settled";
    EXPECT_EQ(shownAt().width(), 608);
    saveScreenshot(window.get(), QStringLiteral("reports_menu_opened_640_ctrl"));
    ctrl(false);
    EXPECT_TRUE(waitFor([&] { return m->compactList()->isVisible() && !m->expandedList()->isVisible() && shownAt().width() == 560; }))
        << shownAt().width();
    press(Qt::Key_Escape);
    runTask(std::move(shown));
    window->resize(1100, 760);
}

// The compact list fills the room of the window it lies over: opened in a low window it shows a
// row or two, and it shows its rows when the window grows (a module window is sized after it opens).
TEST_P(ReportsMenu, TheListFillsTheRoomOfItsWindowAlsoWhenTheWindowGrows)
{
    window->resize(700, 240);
    settle();
    auto shown = showZuvReports(window.get(), session, request());
    ASSERT_TRUE(menuReady());
    ZuvReportsMenuDialog* m = menu();
    const int rows = int(m->rows().size());
    ASSERT_GE(rows, 2);
    ASSERT_TRUE(waitFor([&] { return m->compactList()->isVisible(); }));
    EXPECT_LT(m->compactList()->viewport()->height(), rows * 40) << "a low window has no room for every row";
    window->resize(1100, 800);
    EXPECT_TRUE(waitFor([&] { return m->compactList()->viewport()->height() >= rows * 40; }))
        << m->compactList()->viewport()->height() << " for " << rows << " rows";
    saveScreenshot(window.get(), QStringLiteral("reports_menu_list_grown"));
    press(Qt::Key_Escape);
    runTask(std::move(shown));
}

// Ctrl held in another window of the program (a separate print or file dialog) is that window's:
// the menu under it keeps its view.
TEST_P(ReportsMenu, CtrlInASeparateWindowLeavesTheMenusView)
{
    auto shown = showZuvReports(window.get(), session, request());
    ASSERT_TRUE(menuReady());
    ZuvReportsMenuDialog* m = menu();
    QPointer<QWidget> own = QApplication::focusWidget();
    ASSERT_TRUE(own);
    QWidget separate;
    auto* field = new QLineEdit(&separate);
    separate.show();
    for (const bool down : {true, false}) {
        QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Control, down ? Qt::ControlModifier : Qt::NoModifier);
        QApplication::sendEvent(field, &event);
        settle();
        EXPECT_FALSE(m->expanded()) << (down ? "pressed" : "released");
    }
    separate.hide();
    own->window()->activateWindow();
    own->setFocus();
    settle();
    ASSERT_EQ(QApplication::focusWidget(), own.data());
    ctrl(true);
    EXPECT_TRUE(waitFor([&] { return m->expanded(); })) << "Ctrl for the menu's own window still shows it";
    ctrl(false);
    press(Qt::Key_Escape);
    runTask(std::move(shown));
}

TEST_P(ReportsMenu, CtrlShowsTheExpandedViewAndCtrlEnterOpensTheEditorForTheMainOperatorOnly)
{
    QList<ZuvReportEditorCall> edited;
    (new ZuvServices(window.get()))->provide(ZuvReportEditorServices{[&edited](QWidget*, AppSession, ZuvReportEditorCall call) -> QCoro::Task<void> {
        edited.append(call);
        co_return;
    }});
    for (const QString& oper : {QStringLiteral("00"), QStringLiteral("01")}) {
        SCOPED_TRACE(oper.toStdString());
        session.operId = oper;
        edited.clear();
        auto shown = showZuvReports(window.get(), session, request());
        ASSERT_TRUE(menuReady());
        ZuvReportsMenuDialog* m = menu();
        EXPECT_FALSE(m->expanded());
        ctrl(true);
        ASSERT_TRUE(waitFor([&] { return m->expandedList()->isVisible(); }));
        EXPECT_TRUE(m->expanded());
        EXPECT_FALSE(m->compactList()->isVisible());
        EXPECT_NE(m->button(QStringLiteral("Izaberi (Enter)")), nullptr);
        EXPECT_NE(m->button(QStringLiteral("Zatvori")), nullptr) << "back reads Zatvori at the root";
        EXPECT_EQ(m->button(QStringLiteral("Uredi definiciju")) != nullptr, oper == u"00");
        if (oper == u"00")
            saveScreenshot(window.get(), QStringLiteral("reports_menu_expanded"));

        press(Qt::Key_Down);
        press(Qt::Key_Return, Qt::ControlModifier);
        ASSERT_TRUE(waitFor([&] { return !m->loading(); }));
        settle();
        if (oper == u"00") {
            ASSERT_EQ(edited.size(), 1);
            EXPECT_TRUE(edited.first().file.endsWith(QLatin1String("PORUDZB.FRP"), Qt::CaseInsensitive)) << edited.first().file.toStdString();
            EXPECT_EQ(edited.first().document.value(QStringLiteral("vrsta")), QStringLiteral("TST"));
            EXPECT_EQ(edited.first().choices.size(), 1);
        } else {
            EXPECT_TRUE(edited.isEmpty()) << "another operator only selects the row";
            EXPECT_EQ(m->selectedIndex(), 1);
        }
        EXPECT_EQ(window->findChild<ZuvPdfPage*>(), nullptr) << "no run starts";

        // Releasing Ctrl brings the compact view back.
        ctrl(false);
        ASSERT_TRUE(waitFor([&] { return m->compactList()->isVisible(); }));
        EXPECT_FALSE(m->expanded());
        press(Qt::Key_Escape);
        runTask(std::move(shown));
    }
}

// A window put together without its report requests shows no menu: the operator is told what the
// window lacks and Enter closes the message.
TEST(ReportsMenuWindow, AWindowWithoutItsReportRequestsSaysWhatIsMissingAndShowsNoMenu)
{
    std::unique_ptr<QWidget> window = shownWindow();
    auto* opener = new QLineEdit(window.get());
    opener->show();
    opener->setFocus();
    ZuvReportRequest request;
    request.title = QStringLiteral("Izveštaji");
    request.menuPath = QStringLiteral("/rob/reports/document-menu");
    request.jobsPath = QStringLiteral("/rob/reports/document-jobs");
    auto shown = showZuvReports(opener, AppSession{}, request);
    ZuvConfirmDialog* told = nullptr;
    ASSERT_TRUE(waitFor([&] { return (told = window->findChild<ZuvConfirmDialog*>()) && told->isVisible(); }));
    QStringList texts;
    for (const QLabel* label : told->findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("Ova radnja nije dostupna u ovom prozoru (nedostaje: ZuvReportChannelServices.channel).")))
        << texts.join(u'|').toStdString();
    EXPECT_EQ(window->findChild<ZuvReportsMenuDialog*>(), nullptr);
    ASSERT_TRUE(waitFor([&] { return told->isAncestorOf(QApplication::focusWidget()); }));
    press(Qt::Key_Return);
    runTask(std::move(shown));
    EXPECT_EQ(window->findChild<ZuvReportsMenuDialog*>(), nullptr);
}

// A window put together without the report editor offers the main operator no editor entry either:
// Ctrl shows the expanded view without "Uredi definiciju" and Ctrl+Enter only selects the row.
TEST_P(ReportsMenu, AWindowWithoutTheEditorOffersTheMainOperatorNoEditorEntry)
{
    ASSERT_EQ(session.operId, QStringLiteral("00"));
    auto shown = showZuvReports(window.get(), session, request());
    ASSERT_TRUE(menuReady());
    ZuvReportsMenuDialog* m = menu();
    ctrl(true);
    ASSERT_TRUE(waitFor([&] { return m->expandedList()->isVisible(); }));
    EXPECT_EQ(m->button(QStringLiteral("Uredi definiciju")), nullptr);
    press(Qt::Key_Down);
    press(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return !m->loading(); }));
    settle();
    EXPECT_EQ(m->selectedIndex(), 1);
    EXPECT_EQ(window->findChild<ZuvPdfPage*>(), nullptr) << "no run starts";
    EXPECT_TRUE(m->errorText().isEmpty()) << m->errorText().toStdString();
    ctrl(false);
    ASSERT_TRUE(waitFor([&] { return m->compactList()->isVisible(); }));
    press(Qt::Key_Escape);
    runTask(std::move(shown));
}

TEST_P(ReportsMenu, AProgramWriteOfTheViewOnlyOperatorAndOfAnotherOperatorIsRefusedAndWritesNothing)
{
    const QString local = localApl->path();
    auto menuBytes = [](const QString& folder) {
        QFile file(QDir(folder).filePath(QStringLiteral("DOK_TSW.MNU")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray serverMenu = menuBytes(*serverApl);
    const QByteArray localMenu = menuBytes(local);
    ASSERT_TRUE(serverMenu.startsWith("TITLE=Upis u programe"));
    for (const QString& oper : {QStringLiteral("04"), QStringLiteral("01")}) {
        const ZuvDesktopSession desktop = loginDesktopSession(*server, oper);
        ASSERT_FALSE(desktop.token.isEmpty()) << oper.toStdString();
        session.token = desktop.token;
        session.operId = oper;
        for (int row : {0, 1}) {
            SCOPED_TRACE((oper + u'/' + QString::number(row)).toStdString());
            auto shown = showZuvReports(window.get(), session, request(QStringLiteral("TSW")));
            ASSERT_TRUE(menuReady()) << (menu() ? menu()->errorText().toStdString() : "no menu");
            ZuvReportsMenuDialog* m = menu();
            EXPECT_EQ(m->titleText(), QStringLiteral("Upis u programe"));
            chooseRow(m, row);
            ASSERT_TRUE(waitFor([&] { return !m->loading() && !m->errorText().isEmpty(); }, 20000)) << topText().toStdString();
            // The workstation keeps its runs off the firm's programs; a run on the server has no file functions.
            const QString program = row == 0 ? QStringLiteral("UPIS_APL.CMD") : QStringLiteral("MENI_APL.CMD");
            const QString expected = GetParam() == Side::Local
                                         ? program + QLatin1String(row == 0 ? ":1: " : ":3: ") + QStringLiteral("Operater ima samo pravo pregleda")
                                         : program + QStringLiteral(":1: Nepodržana funkcija: ") + QLatin1String(row == 0 ? "FCREATE" : "FOPEN");
            EXPECT_EQ(m->errorText(), expected);
            QStringList shownTexts;
            for (QLabel* label : m->findChildren<QLabel*>())
                if (label->isVisible())
                    shownTexts.append(label->text());
            EXPECT_TRUE(shownTexts.contains(m->errorText())) << "the refusal is on screen";
            EXPECT_FALSE(topText().contains(QStringLiteral("Upisano"))) << "the program does not go on as if written";
            // Nothing is written, neither on the server nor in the workstation's program folder.
            EXPECT_FALSE(QFileInfo::exists(QDir(*serverApl).filePath(QStringLiteral("UPIS.TXT"))));
            EXPECT_FALSE(QFileInfo::exists(QDir(local).filePath(QStringLiteral("UPIS.TXT"))));
            EXPECT_EQ(menuBytes(*serverApl), serverMenu);
            EXPECT_EQ(menuBytes(local), localMenu);
            // Esc goes back to the menu the report was chosen from, the next one closes it.
            press(Qt::Key_Escape);
            ASSERT_TRUE(menuReady());
            EXPECT_EQ(m->errorText(), QString());
            press(Qt::Key_Escape);
            runTask(std::move(shown));
        }
    }
}

TEST(ReportsMenuRequest, ModulePageMenuCarriesTheModuleAndTheRecord)
{
    const ZuvReportRequest goods = zuvModuleReportRequest(QStringLiteral("R"), {QString(), QStringLiteral("P01"), QStringLiteral("A1")});
    EXPECT_EQ(goods.title, QStringLiteral("Izveštaji"));
    EXPECT_EQ(goods.menuPath, QStringLiteral("/rob/reports/document-menu"));
    EXPECT_EQ(goods.jobsPath, QStringLiteral("/rob/reports/document-jobs"));
    EXPECT_EQ(goods.arguments(), (QMap<QString, QString>{{QStringLiteral("modul"), QStringLiteral("R")},
                                                         {QStringLiteral("sifpp"), QStringLiteral("P01")},
                                                         {QStringLiteral("sifra"), QStringLiteral("A1")}}));
    const ZuvReportRequest finance = zuvModuleReportRequest(QStringLiteral("F"), {QStringLiteral("2020"), {}, {}});
    EXPECT_EQ(finance.menuPath, QStringLiteral("/fin/nalozi/reports/menu"));
    EXPECT_EQ(finance.jobsPath, QStringLiteral("/fin/nalozi/reports/jobs"));
    EXPECT_EQ(finance.arguments().value(QStringLiteral("konto")), QStringLiteral("2020"));

    ZuvReportRequest entry;
    entry.query = {{QStringLiteral("vrsta"), QStringLiteral("OT")}};
    entry.reportEntry = QStringLiteral("AOP.CMD");
    EXPECT_EQ(entry.arguments().value(QStringLiteral("report_entry")), QStringLiteral("AOP.CMD"));
    EXPECT_EQ(entry.query.size(), 1) << "the request itself stays as the caller made it";

    AppSession session;
    session.token = QStringLiteral("bEaReR abc");
    EXPECT_EQ(zuvReportHeaders(session).value(QStringLiteral("Authorization")), QStringLiteral("bEaReR abc"));
    session.token = QStringLiteral("abc");
    EXPECT_EQ(zuvReportHeaders(session).value(QStringLiteral("Authorization")), QStringLiteral("Bearer abc"));
    EXPECT_EQ(zuvReportChoicesText({}), QStringLiteral("[]"));
    EXPECT_EQ(zuvReportChoicesText({3, 1}), QStringLiteral("[3,1]"));
    EXPECT_EQ(zuvReportAddress(QStringLiteral("http://s//"), QStringLiteral("/rob/reports/document-menu"),
                               {{QStringLiteral("vrsta"), QStringLiteral("A B&C")}, {QStringLiteral("choices"), QStringLiteral("[1]")}}),
              QStringLiteral("http://s/rob/reports/document-menu?vrsta=A%20B%26C&choices=%5B1%5D"));
}

INSTANTIATE_TEST_SUITE_P(BothSides, ReportsMenu, ::testing::Values(Side::Server, Side::Local),
                         [](const auto& info) { return info.param == Side::Server ? "Server" : "Local"; });

TEST(ReportCodeLists, RunsGetTheCodeListsInMemoryOfTheirOwnLoginFirmAndYear)
{
    test::LocalCodeLists lists;
    lists.put(QStringLiteral("s_pp"), {test::row(QStringLiteral("00100"), QStringLiteral("Kupac d.o.o.")),
                                       test::row(QStringLiteral("00200"), QStringLiteral("Dobavljač a.d."))});
    const AppSession& s = lists.session;
    // As the report host asks: the request's Authorization header and the server base of the address.
    const auto tables = zuvReportCodeLists(QStringLiteral("Bearer ") + s.token, s.workServerUrl + u'/', s.firmId(), s.posGod);
    ASSERT_TRUE(tables.contains(QStringLiteral("s_pp")));
    const std::vector<ZuvRecord>& partners = tables.value(QStringLiteral("s_pp"));
    ASSERT_EQ(partners.size(), 2u);
    QStringList seen;
    for (const ZuvRecord& partner : partners) {
        const ZuvValue* code = partner->find(u"sifra");
        const ZuvValue* name = partner->find(u"naziv");
        ASSERT_TRUE(code && name);
        seen.append(code->text() + u'|' + name->text());
    }
    seen.sort();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("00100|Kupac d.o.o."), QStringLiteral("00200|Dobavljač a.d.")}));
    // The rows are made once per loaded list; a newer load gives new ones.
    const auto again = zuvReportCodeLists(s.token, s.workServerUrl, s.firmId(), s.posGod);
    EXPECT_EQ(again.value(QStringLiteral("s_pp")).front().get(), partners.front().get());
    lists.put(QStringLiteral("s_pp"), {test::row(QStringLiteral("00300"), QStringLiteral("Novi kupac"))});
    const auto reloaded = zuvReportCodeLists(s.token, s.workServerUrl, s.firmId(), s.posGod).value(QStringLiteral("s_pp"));
    ASSERT_EQ(reloaded.size(), 1u);
    EXPECT_EQ(reloaded.front()->find(u"sifra")->text(), QStringLiteral("00300"));

    EXPECT_TRUE(zuvReportCodeLists(s.token, s.workServerUrl, QStringLiteral("00999"), s.posGod).isEmpty()) << "another firm";
    EXPECT_TRUE(zuvReportCodeLists(s.token, s.workServerUrl, s.firmId(), QStringLiteral("2025")).isEmpty()) << "another year";
    EXPECT_TRUE(zuvReportCodeLists(QStringLiteral("Bearer drugi"), s.workServerUrl, s.firmId(), s.posGod).isEmpty()) << "another login";
}

} // namespace
} // namespace zuv
