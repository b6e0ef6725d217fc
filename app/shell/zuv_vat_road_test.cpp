// The VAT roads of the whole program, by keys over the demo server, as the demo operator takes
// them: the module selector, "Finansijsko", its reports menu (Ctrl+I) and "Obračun PDV-a". A month
// of the 2025 books calculated, recapitulated and approved; the demo month (October 2025) with
// every book, and a year's calculation stopped while it runs; the first quarter of 2026 with its SEF
// records, a return's forms and the return sent to the administration. Screenshots in
// build/dev/screenshots/vat_road_*.png.
#include "app/shell/app_selector_screen.h"
#include "app/shell/road_test_support.h"

#include "app/desktop/zuv_module_registry.h"
#include "app/desktop/zuv_module_services.h"
#include "app/local_db/local_db.h"
#include "app/server/server_test_support.h"
#include "finance/finansijsko_app.h"
#include "platform/sql/sqlite_db.h"
#include "reports/host/zuv_disk_sources.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/pdf_zoom_viewer.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_preferences.h"
#include "ui/desktop/zuv_services.h"
#include "ui/table/zuv_table.h"
#include "vat/pdv_page.h"
#include "vat/pdv_sef_page.h"
#include "vat/pdv_workflow_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zuv;
using zuv::test::ZuvServerProcess;

namespace {

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// An approval renders every book with rows into the period's archive, on a worker.
constexpr int kApprovalMs = 180000;

// The laptop's screen of the module walk, set before the test main makes the application.
const bool kLaptopScreen = test::roadLaptopScreen("vat");

using test::shownWidget;

class VatRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
        m_session = test::roadDemoSession(m_server, server::test::login(m_server));
        ASSERT_FALSE(m_session.token.isEmpty());
        // The firm's tax number, as opening the firm leaves it: its approvals are sealed in it.
        m_session.storedFirmPib = sql::Database(m_server.centralDatabase())
                                      .scalar(s("SELECT pib FROM firms WHERE firm_id = ?"), {ZuvServerProcess::demoFirmId()})
                                      .trimmed();
        m_client = test::startRoadClient();
        ASSERT_TRUE(ZuvPreferences::setValue(s("pdv-export-root:00123"), m_dir.filePath(s("export"))));
        ZuvModuleRegistry::registerPage(QStringLiteral("F"), [](const AppSession& session, bool back) -> QWidget* {
            return new FinansijskoApp(session, back);
        });
        // The firm's VAT programs as the login's signed tree brings them: the server's asset folder.
        const QString assets = m_server.dataDir() + s("/assets");
        const QString drafts = m_dir.filePath(s("drafts"));
        ZuvModuleServices modules;
        modules.pdvPage = [assets, drafts](const AppSession& session, QWidget* parent) -> QWidget* {
            PdvPageEnvironment e;
            e.programs = [assets](const AppSession& s) -> std::shared_ptr<ZuvSources> {
                return std::make_shared<ZuvDiskSources>(assets + QStringLiteral("/APL"), s.firmId(), s.userId);
            };
            e.readSystem = [assets](const AppSession&, const QString& name) {
                QFile f(assets + QStringLiteral("/SYS/") + name);
                return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            };
            e.aplFolder = [assets] { return assets + QStringLiteral("/APL"); };
            e.sysFolder = [assets] { return assets + QStringLiteral("/SYS"); };
            e.draftFolder = drafts;
            return new PdvPage(session, e, parent);
        };
        (new ZuvServices(&m_host))->provide(std::move(modules));
        ASSERT_TRUE(kLaptopScreen);
        m_host.resize(1366, 768);
        new QVBoxLayout(&m_host);
        m_host.show();
        m_host.activateWindow();
    }
    void TearDown() override
    {
        test::endRoadClient(m_selector);
        (void)ZuvPreferences::setValue(s("pdv-preliminary-early-access"), QString());
    }

    // The page's shown buttons whose text is wider than the room the style draws it in.
    static QStringList cutButtons(QWidget* page)
    {
        QStringList cut;
        for (QPushButton* b : page->findChildren<QPushButton*>()) {
            if (!b->isVisibleTo(page->window()) || b->text().isEmpty())
                continue;
            QStyleOptionButton option;
            option.initFrom(b);
            option.text = b->text();
            const int room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b).width();
            if (b->fontMetrics().horizontalAdvance(b->text()) > room)
                cut.append(b->text());
        }
        return cut;
    }
    static bool waitUntil(const std::function<bool()>& condition, int ms = 60000) { return QTest::qWaitFor(condition, ms); }
    // The keyboard goes to the window the user looks at: the one the widget stands in.
    static void focus(QWidget* w)
    {
        if (!w->window()->isActiveWindow()) {
            w->window()->activateWindow();
            (void)QTest::qWaitForWindowActive(w->window(), 2000);
        }
        w->setFocus();
    }
    static void press(QWidget* w)
    {
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->isEnabled()) << w->objectName().toStdString();
        focus(w);
        QTest::keyClick(w, Qt::Key_Return);
    }
    static QPushButton* button(QWidget* in, const char* text)
    {
        for (QPushButton* b : in->findChildren<QPushButton*>())
            if (b->text() == s(text) && b->isVisible())
                return b;
        return nullptr;
    }
    // The shown question's action pressed by its key.
    static void answer(const char* text)
    {
        ZuvConfirmDialog* dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (dialog = shownWidget<ZuvConfirmDialog>()) != nullptr; })) << text;
        for (QAbstractButton* action : dialog->actions())
            if (action->text() == s(text)) {
                QPointer<ZuvConfirmDialog> held(dialog);
                focus(action);
                QTest::keyClick(action, Qt::Key_Return);
                EXPECT_TRUE(waitUntil([&] { return !held || !held->isVisible(); }, 5000));
                return;
            }
        ADD_FAILURE() << "no action " << text;
    }
    static QWidget* named(const char* name, int ms = 30000)
    {
        QWidget* found = nullptr;
        waitUntil([&] { return (found = shownWidget<QWidget>([name](QWidget* w) { return w->objectName() == s(name); })) != nullptr; }, ms);
        return found;
    }
    static void close(const char* name)
    {
        QWidget* view = named(name);
        ASSERT_NE(view, nullptr) << name;
        QPointer<QWidget> held(view);
        press(button(view, "Zatvori"));
        ASSERT_TRUE(waitUntil([&] { return !held || !held->isVisible(); })) << name;
    }

    // "Proizvoljan period" checked by its key and both dates typed.
    static void typeFreePeriod(PdvPage* page, const char* from, const char* to)
    {
        QCheckBox* custom = page->customPeriodBox();
        focus(custom);
        QTest::keyClick(custom, Qt::Key_Space);
        ASSERT_TRUE(custom->isChecked());
        // Typing a date may rebuild parts of the page, so fields found before are held by guards.
        QList<QPointer<QLineEdit>> fields;
        for (QLineEdit* field : page->findChildren<QLineEdit*>())
            fields.append(field);
        for (const QPointer<QLineEdit>& field : fields) {
            if (!field)
                continue;
            const QString placeholder = field->placeholderText();
            if (placeholder != s("Od (dd.mm.yyyy)") && placeholder != s("Do (dd.mm.yyyy)"))
                continue;
            field->setFocus();
            field->selectAll();
            QTest::keyClicks(field, placeholder.startsWith(u'O') ? from : to);
        }
    }

    // The selector over the demo firm in the given year, "Finansijsko" by Enter, its reports menu by
    // Ctrl+I and "Obračun PDV-a" by the arrows and Enter: the page once it has read its settings.
    PdvPage* openVatPage(const char* year)
    {
        m_session.posGod = s(year);
        LocalDb::instance().initForSession(m_session).waitForFinished();
        m_selector = test::roadSelector(m_session, m_host);
        FinansijskoApp* app = test::openRoadModule<FinansijskoApp>(m_selector, s("Finansijsko"));
        if (!app)
            return nullptr;
        test::saveScreenshot(&m_host, s("vat_road_finance_") + s(year));
        QMenu* reports = nullptr;
        // The menu opens once the module has read its menu bar from the server.
        EXPECT_TRUE(waitUntil([&] {
            if (!shownWidget<QMenu>())
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_I, Qt::ControlModifier);
            reports = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return reports && reports->isVisible();
        }, 30000)) << "Ctrl+I opens the reports menu";
        if (!reports)
            return nullptr;
        for (int step = 0; step < 60 && !(reports->activeAction() && reports->activeAction()->objectName() == s("fin.pdv")); ++step)
            QTest::keyClick(reports, Qt::Key_Down);
        EXPECT_TRUE(reports->activeAction() && reports->activeAction()->objectName() == s("fin.pdv"));
        EXPECT_TRUE(reports->activeAction() && reports->activeAction()->isEnabled());
        test::saveScreenshot(reports, s("vat_road_menu_") + s(year));
        QTest::keyClick(reports, Qt::Key_Return);
        PdvPage* page = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            page = shownWidget<PdvPage>();
            return page && !page->settingsLoading() && !page->checking() && page->archivesLoaded();
        })) << (page ? page->settingsError().toStdString() : std::string("no VAT page"));
        return page;
    }

    // "REKAPITULACIJA" by Enter on the page's button: the dialog once its run is ready.
    static PdvWorkflowDialog* openRecapitulation(PdvPage* page)
    {
        press(page->recapButton());
        PdvWorkflowDialog* dialog = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            dialog = shownWidget<PdvWorkflowDialog>();
            return dialog && !dialog->busy() && dialog->job();
        })) << (dialog ? dialog->statusText().toStdString() : std::string());
        return dialog && dialog->job() ? dialog : nullptr;
    }

    QTemporaryDir m_dir;
    zuv::test::ScopedEnv m_local{"LOCALAPPDATA", m_dir.path() + QStringLiteral("/local")};
    zuv::test::ScopedEnv m_appData{"APPDATA", m_dir.path() + QStringLiteral("/appdata")};
    ZuvServerProcess m_server;
    AppSession m_session;
    QWidget m_host;
    QPointer<AppSelectorScreen> m_selector;
    ZuvScopedOverride m_client;
};

TEST_F(VatRoad, TheOperatorCalculatesAMonthRecapitulatesItAndApprovesIt)
{
    PdvPage* page = openVatPage("2025");
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->settingsError().isEmpty()) << page->settingsError().toStdString();
    ASSERT_EQ(page->periodMonths(), 1) << "the demo firm files monthly";
    QComboBox* months = page->periodSelector();
    months->setFocus();
    // The demo month, October: Home and nine times down.
    QTest::keyClick(months, Qt::Key_Home);
    for (int month = 1; month < 10; ++month)
        QTest::keyClick(months, Qt::Key_Down);
    ASSERT_TRUE(waitUntil([&] { return !page->checking() && page->archivesLoaded(); }));
    EXPECT_EQ(page->fromText(), s("01.10.2025"));
    test::saveScreenshot(&m_host, s("vat_road_page"));

    press(page->mainButton());
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && !page->checking() && page->result(); }, 120000)) << page->status().toStdString();
    ASSERT_TRUE(page->status().startsWith(s("Obračun je pripremljen lokalno. Redova: "))) << page->status().toStdString();
    ASSERT_NE(page->books(), nullptr);
    EXPECT_GT(page->bookTable()->displayedCount(), 0) << "the month's first book has its rows";
    test::saveScreenshot(&m_host, s("vat_road_books"));

    PdvWorkflowDialog* dialog = openRecapitulation(page);
    ASSERT_NE(dialog, nullptr);
    press(dialog->recapButton());
    ASSERT_TRUE(waitUntil([&] { return shownWidget<ZuvConfirmDialog>() != nullptr; }));
    test::saveScreenshot(shownWidget<ZuvConfirmDialog>()->window(), s("vat_road_recapitulation_options"));
    answer("Nastavi");
    ASSERT_TRUE(waitUntil([&] { return dialog->statusText() == s("Obrada je završena. Predlozi su spremni za proveru."); }, 120000))
        << dialog->statusText().toStdString();
    test::saveScreenshot(dialog->window(), s("vat_road_recapitulation"));
    EXPECT_TRUE(QFile::exists(m_dir.filePath(s("export/PDF_BOOK/00123/2025/M10/pripremljeni/Rekapitulacija.pdf"))));
    press(dialog->closeButton());
    ASSERT_TRUE(waitUntil([&] { return !dialog->isVisible(); }));

    press(page->approveButton());
    answer("Da");
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && page->approved(); }, kApprovalMs)) << page->status().toStdString();
    EXPECT_TRUE(page->status().startsWith(s("Server je potvrdio snimanje "))) << page->status().toStdString();
    ASSERT_TRUE(waitUntil([&] { return page->archivesLoaded() && !page->sealDescription().isEmpty(); }));
    EXPECT_TRUE(page->sealDescription().startsWith(s("Zapečaćen obračun — samo pregled. Verzija 1. Poslat: ")))
        << page->sealDescription().toStdString();
    EXPECT_FALSE(page->approveButton()->isEnabled());
    test::saveScreenshot(&m_host, s("vat_road_sealed"));
}

// The demo period: October 2025, whose documents reach every book. The served calculation
// programs run and every book shows its rows.
TEST_F(VatRoad, TheOperatorCalculatesTheDemoMonthAndSeesItsBooks)
{
    PdvPage* page = openVatPage("2025");
    ASSERT_NE(page, nullptr);
    QComboBox* months = page->periodSelector();
    months->setFocus();
    QTest::keyClick(months, Qt::Key_Home);
    for (int month = 1; month < 10; ++month)
        QTest::keyClick(months, Qt::Key_Down);
    ASSERT_TRUE(waitUntil([&] { return !page->checking() && page->archivesLoaded(); }));
    EXPECT_EQ(page->fromText(), s("01.10.2025"));
    EXPECT_EQ(page->toText(), s("31.10.2025"));

    press(page->mainButton());
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && !page->checking() && page->result(); }, 120000)) << page->status().toStdString();
    ASSERT_TRUE(page->status().startsWith(s("Obračun je pripremljen lokalno. Redova: "))) << page->status().toStdString();
    ASSERT_NE(page->books(), nullptr);
    // Every book the month's documents reach is offered, with its rows.
    ZuvTable* books = page->bookSelector();
    for (const char* book : {"IR", "UR", "U0", "DA", "PA", "IO", "UV", "IZ", "MP", "PO", "TT", "XX"}) {
        const int at = page->bookRow(s(book));
        ASSERT_GE(at, 0) << book;
        focus(books);
        books->selectShownRow(at);
        EXPECT_GT(page->bookTable()->displayedCount(), 0) << book;
    }
    focus(books);
    books->selectShownRow(page->bookRow(s("IR")));
    ASSERT_EQ(page->bookTable()->displayedCount(), 3) << "two sales and the cancelled one";
    EXPECT_TRUE(page->bookTable()->footerText(0).startsWith(s("Ukupno"))) << page->bookTable()->footerText(0).toStdString();
    // On the office screen the page's buttons show their whole texts and the book's rows have the
    // room left under the run's report and the 190-px strip of the book and report lists: the
    // first two rows whole, the rest a scroll away.
    ZuvTable* table = page->bookTable();
    EXPECT_TRUE(waitUntil([&] { return cutButtons(page).isEmpty(); }, 5000)) << cutButtons(page).join(u',').toStdString();
    EXPECT_TRUE(page->status().count(u'\n') > 4) << "the run's report is on the page";
    const auto rowsOfRoom = [&] { return (table->viewport()->height() - table->headerHeight()) / table->rowHeight(); };
    EXPECT_TRUE(waitUntil([&] { return rowsOfRoom() >= 2; }, 5000)) << rowsOfRoom() << " rows of room";
    EXPECT_LE(table->cellRect(1, 0).bottom(), table->viewport()->height()) << "the second row whole";
    test::saveScreenshot(&m_host, s("vat_road_demo_books"));

}

// A calculation of the whole of 2026 as a free period, stopped while the programs run: the page
// says it stopped, shows no result and wrote nothing.
TEST_F(VatRoad, TheOperatorStopsACalculationWhileItRuns)
{
    PdvPage* page = openVatPage("2026");
    ASSERT_NE(page, nullptr);
    ASSERT_NO_FATAL_FAILURE(typeFreePeriod(page, "01.01.2026", "31.12.2026"));
    ASSERT_TRUE(waitUntil([&] { return !page->checking() && page->archivesLoaded(); }));
    const auto ledgerVat = [&] {
        return sql::Database(m_server.dataDir() + s("/firms/00123/2026.db"), sql::Database::Mode::ReadOnly)
            .query(s("SELECT popdv_stav, osn_por, osn_porp, sef FROM fin_glk ORDER BY id"));
    };
    const QList<QStringList> before = ledgerVat();
    press(page->mainButton());
    ASSERT_TRUE(waitUntil([&] { return page->phaseText().startsWith(s("2/3 · Lokalni obračun")); }, 120000))
        << page->phaseText().toStdString() << " " << page->status().toStdString();
    ASSERT_TRUE(page->busy());
    EXPECT_EQ(page->mainButton()->text(), s("Prekini obračun"));
    EXPECT_TRUE(cutButtons(page).isEmpty()) << cutButtons(page).join(u',').toStdString();
    test::saveScreenshot(&m_host, s("vat_road_demo_running"));
    press(page->mainButton());
    ASSERT_TRUE(waitUntil([&] { return !page->busy(); }, 30000));
    EXPECT_EQ(page->status(), s("Obračun je prekinut. Na server ništa nije upisano."));
    EXPECT_EQ(page->result(), nullptr);
    EXPECT_TRUE(ledgerVat() == before);
    test::saveScreenshot(&m_host, s("vat_road_demo_stopped"));
}

TEST_F(VatRoad, TheOperatorOpensAQuartersSefRecordsAReturnsFormsAndSendsTheReturn)
{
    // The demo firm on the workstation's early-access list, as ./run puts it.
    const QString pib = sql::Database(m_server.centralDatabase()).scalar(s("SELECT pib FROM firms WHERE firm_id = '00123'")).trimmed();
    ASSERT_FALSE(pib.isEmpty());
    ASSERT_TRUE(ZuvPreferences::setValue(s("pdv-preliminary-early-access"), pib));
    PdvPage* page = openVatPage("2026");
    ASSERT_NE(page, nullptr);
    // The monthly firm's first quarter as a free period, typed.
    ASSERT_NO_FATAL_FAILURE(typeFreePeriod(page, "01.01.2026", "31.03.2026"));
    EXPECT_EQ(page->fromText(), s("01.01.2026"));
    EXPECT_EQ(page->toText(), s("31.03.2026"));
    ASSERT_TRUE(waitUntil([&] { return page->sefPage() && page->preliminaryPage(); })) << "a whole quarter has its SEF tabs";

    QTabWidget* tabs = page->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    tabs->tabBar()->setFocus();
    QTest::keyClick(tabs->tabBar(), Qt::Key_Right);
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()), s("SEF"));
    PdvSefPage* sef = page->sefPage();
    for (const char* kind : {"PE", "ZE", "EPP"}) {
        PdvEvidencePanel* panel = sef->panel(s(kind));
        ASSERT_NE(panel, nullptr) << kind;
        ASSERT_TRUE(waitUntil([&] { return !panel->loading() && !panel->status().startsWith(s("Učitavanje")); })) << kind;
        EXPECT_GT(panel->grid()->displayedCount(), 0) << kind << ": " << panel->status().toStdString();
    }
    test::saveScreenshot(&m_host, s("vat_road_sef"));

    QTest::keyClick(tabs->tabBar(), Qt::Key_Right);
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()), s("Preliminarna prijava"));
    PdvEvidencePanel* returns = page->preliminaryPage()->panel();
    ASSERT_TRUE(waitUntil([&] { return !returns->loading() && !returns->status().startsWith(s("Učitavanje")) && returns->grid()->displayedCount() > 0; }))
        << returns->status().toStdString();
    test::saveScreenshot(&m_host, s("vat_road_returns"));
    const QString id = returns->selectedId();
    ASSERT_FALSE(id.isEmpty());
    press(button(returns, "Otvori izabranu prijavu"));
    QWidget* form = named("pdv-saved-form");
    ASSERT_NE(form, nullptr) << returns->status().toStdString();
    auto* formTabs = form->findChild<QTabWidget*>(s("pdv-saved-tabs"));
    ASSERT_NE(formTabs, nullptr);
    EXPECT_EQ(formTabs->count(), 3);
    test::saveScreenshot(form->window(), s("vat_road_return_forms"));
    close("pdv-saved-form");

    ASSERT_TRUE(waitUntil([&] { return !returns->loading(); }));
    QPushButton* send = button(returns, "Pošalji izabranu administraciji");
    ASSERT_NE(send, nullptr);
    press(send);
    answer("Da");
    ASSERT_NE(named("pdv-sef-record"), nullptr) << returns->status().toStdString();
    test::saveScreenshot(named("pdv-sef-record")->window(), s("vat_road_sent"));
    close("pdv-sef-record");
    ASSERT_TRUE(waitUntil([&] {
        if (returns->loading())
            return false;
        for (int r = 0; r < returns->grid()->displayedCount(); ++r)
            if (returns->grid()->cellText(r, 0).contains(id))
                return returns->grid()->cellText(r, 5).startsWith(s("Poslato "));
        return false;
    })) << returns->status().toStdString();
    EXPECT_FALSE(send->isEnabled()) << "sent once";
}

// The first quarter of 2026 typed as the period, its books calculated, the recapitulation run by
// keys: the recapitulation's print has its part of the book items by reconciliation state, the
// count of each state and the first items.
TEST_F(VatRoad, TheOperatorRecapitulatesTheQuarterAndSeesItsItemsByState)
{
    PdvPage* page = openVatPage("2026");
    ASSERT_NE(page, nullptr);
    ASSERT_NO_FATAL_FAILURE(typeFreePeriod(page, "01.01.2026", "31.03.2026"));
    ASSERT_EQ(page->toText(), s("31.03.2026"));
    ASSERT_TRUE(waitUntil([&] { return !page->checking() && page->archivesLoaded(); }));

    press(page->mainButton());
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && !page->checking() && page->result(); }, 120000)) << page->status().toStdString();
    PdvWorkflowDialog* dialog = openRecapitulation(page);
    ASSERT_NE(dialog, nullptr);
    press(dialog->recapButton());
    answer("Nastavi");
    ASSERT_TRUE(waitUntil([&] { return dialog->statusText() == s("Obrada je završena. Predlozi su spremni za proveru."); }, 180000))
        << dialog->statusText().toStdString() << "\n" << dialog->failureDetails().value_or(QString()).toStdString();
    test::saveScreenshot(dialog->window(), s("vat_road_quarter_recapitulation"));

    // The print the dialog filed: the items by state.
    QString filed;
    for (QDirIterator it(m_dir.filePath(s("export")), {s("Rekapitulacija.pdf")}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();)
        filed = it.next();
    ASSERT_FALSE(filed.isEmpty());
    QProcess text;
    text.start(s("pdftotext"), {s("-layout"), filed, s("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(printed.contains(s("STAVKE PO STANJU USAGLASENOSTI: 348 stavki"))) << printed.toStdString();
    // Every state the quarter's items reached, with its count: paired with the chosen return and
    // proven, proven while the book lacks its SEF mark, with another amount or in an incomplete
    // EPP or summary group, a register candidate, traced into the EPP only as a proposal or a
    // derived deduction, only in the books, and only at SEF.
    for (const char* state : {"NIJE PRONADJENO U EVIDENCIJAMA: 334", "POVEZANO - PROVERITI RAZLIKU: 9",
                              "POSTOJI SAMO PREDLOG PUTANJE: 1", "DELIMICNA PUTANJA - SAMO ODBITAK: 1",
                              "USAGLASENO SA PRELIMINARNOM: 1", "NEPOTVRDJENA SEF VEZA: 1", "POVEZANO - DOPUNITI SEF OZNAKU: 1",
                              "SMERNICA: 2", "USAGLASENO SA PRELIMINARNOM: UF-501/2026", "NEPOTVRDJENA SEF VEZA: UF-701/2026"})
        EXPECT_TRUE(printed.contains(s(state))) << state << "\n" << printed.toStdString();

    press(dialog->pdfButton());
    ZuvPdfPage* viewer = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (viewer = shownWidget<ZuvPdfPage>()) != nullptr; }));
    // The first page once drawn.
    ZuvPdfZoomViewer* sheets = viewer->findChild<ZuvPdfZoomViewer*>();
    ASSERT_NE(sheets, nullptr);
    EXPECT_TRUE(waitUntil([&] { return sheets->statusText().isEmpty() && sheets->renderedPages().contains(0); }))
        << sheets->statusText().toStdString();
    test::saveScreenshot(viewer->window(), s("vat_road_items_by_state"));
}

} // namespace
