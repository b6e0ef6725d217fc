// The goods reports home as an operator meets it over the real zuv_server: the firm, the year and
// the three reports, each opened by keys over the home or as an inner window of the desktop, and
// the way back that ends the application when the home was opened so.

#include "goods/reports/rob_home_page.h"
#include "app/session/app_session_test_services.h"

#include "app/desktop/zuv_module_registry.h"
#include "app/session/app_session_lifecycle.h"
#include "goods/reports/rob_kartica_robe_page.h"
#include "goods/reports/rob_lager_lista_page.h"
#include "goods/reports/rob_report_test_support.h"
#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "reports/screens/zuv_report_presentation.h"
#include "ui/widgets/zuv_icon_test_support.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace zuv;

namespace {

class RobHomePageTest : public test::RobReportScreenSuite
{
protected:
    RobHomePage* home(bool exitOnBack = false)
    {
        auto* page = new RobHomePage(demoSession(), exitOnBack, m_window.get());
        page->setGeometry(m_window->rect());
        page->show();
        test::settle();
        return page;
    }
};

QStringList cardTexts(RobHomePage* page)
{
    QStringList out;
    for (const QString& id : page->cardIds()) {
        QStringList texts;
        for (QLabel* label : page->card(id)->findChildren<QLabel*>()) {
            if (!label->text().isEmpty())
                texts.append(label->text());
        }
        out.append(texts.join(u'|'));
    }
    return out;
}

TEST_F(RobHomePageTest, ShowsTheFirmTheYearAndTheThreeReports)
{
    RobHomePage* page = home();
    EXPECT_EQ(page->windowTitle(), QStringLiteral("Robni izveštaji"));
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("robHomeFirm"))->text(), demoSession().displayFirmName());
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("robHomeYear"))->text(), QStringLiteral("Poslovna godina: 2026"));
    EXPECT_EQ(page->cardIds(), (QStringList{"rob.lager", "rob.kartica", "rob.popis"}));
    EXPECT_EQ(cardTexts(page), (QStringList{QStringLiteral("Lager lista|Stanje, ulaz, izlaz i vrednost robe po magacinima"),
                                            QStringLiteral("Kartica robe|Promet odabranog artikla po dokumentima"),
                                            QStringLiteral("Popis|Datumi, magacini, stavke i popisne razlike")}));
    EXPECT_TRUE(page->card(QStringLiteral("rob.lager"))->findChild<QLabel*>(QStringLiteral("robHomeCardTitle"))->font().bold());
    // An emphasised card ends in the set's chevron, a picture beside its own icon, not a character.
    const auto pictures = [&](const QString& id) {
        int n = 0;
        for (QLabel* label : page->card(id)->findChildren<QLabel*>())
            n += label->pixmap().isNull() ? 0 : 1;
        return n;
    };
    EXPECT_EQ(pictures(QStringLiteral("rob.lager")), pictures(QStringLiteral("rob.popis")) + 1);
    EXPECT_FALSE(page->card(QStringLiteral("rob.popis"))->findChild<QLabel*>(QStringLiteral("robHomeCardTitle"))->font().bold());
    EXPECT_TRUE(page->card(QStringLiteral("rob.lager"))->hasFocus()) << "the keyboard starts on the first report";
    // The title bar's way back is the set's arrow; "Vrati se unazad" carries the exit sign.
    auto* arrow = page->findChild<QToolButton*>(QStringLiteral("robHomeArrow"));
    ASSERT_NE(arrow, nullptr);
    EXPECT_TRUE(test::showsIcon(arrow, ZuvIcon::Back));
    EXPECT_EQ(arrow->arrowType(), Qt::NoArrow) << "no style-drawn arrow beside the set's";
    auto* leave = page->findChild<QPushButton*>(QStringLiteral("robHomeBack"));
    ASSERT_NE(leave, nullptr);
    EXPECT_EQ(leave->text(), QStringLiteral("Vrati se unazad"));
    EXPECT_TRUE(test::showsIcon(leave, ZuvIcon::Exit));
    EXPECT_EQ(leave->geometry().right(), page->findChild<QLabel*>(QStringLiteral("robHomeFirm"))->geometry().right())
        << "the button stands at the column's right edge";
    test::saveScreenshot(page, QStringLiteral("rob_home_page"));
}

// Outside the desktop a report opens over the home; when it closes, the main window is back at
// the home's first bounds even though the operator resized it meanwhile.
TEST_F(RobHomePageTest, AReportOpensOverTheHomeAndTheWindowComesBackToTheHomesBounds)
{
    RobHomePage* page = home();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->homeBounds().has_value(); }, 5000));
    const QRect first = *page->homeBounds();
    QPushButton* lager = page->card(QStringLiteral("rob.lager"));
    lager->setFocus();
    QTest::keyClick(lager, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window->findChild<RobLagerListaPage*>() != nullptr; }, 15000));
    m_window->resize(first.size() + QSize(60, 40));
    ASSERT_NE(ZuvDialogSurface::topmost(m_window.get()), nullptr);
    // The report's own "Izlaz", at the right end of its footer, closes it by keys.
    QPushButton* exit = m_window->findChild<RobLagerListaPage*>()->footer()->exitButton();
    EXPECT_EQ(exit->text(), QStringLiteral("Izlaz"));
    EXPECT_TRUE(test::showsIcon(exit, ZuvIcon::Exit));
    ASSERT_TRUE(QTest::qWaitFor([&] { return exit->isVisible(); }, 5000));
    exit->setFocus();
    QTest::keyClick(exit, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window->findChild<RobLagerListaPage*>() == nullptr; }, 15000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window->geometry() == first; }, 15000));
    EXPECT_EQ(m_window->minimumSize(), QSize(640, 600));
    EXPECT_EQ(*page->homeBounds(), first) << "the bounds are the first ones, kept";

    // The stock card's back arrow, leading its title, closes it the same way.
    QPushButton* kartica = page->card(QStringLiteral("rob.kartica"));
    kartica->setFocus();
    QTest::keyClick(kartica, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window->findChild<RobKarticaRobePage*>() != nullptr; }, 15000));
    QToolButton* back = m_window->findChild<RobKarticaRobePage*>()->backButton();
    ASSERT_TRUE(QTest::qWaitFor([&] { return back->isVisible(); }, 5000));
    back->setFocus();
    QTest::keyClick(back, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window->findChild<RobKarticaRobePage*>() == nullptr; }, 15000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window->geometry() == first; }, 15000));
}

// Inside the desktop the card opens, or brings forward, the inner window of its report; the main
// window is never touched.
TEST_F(RobHomePageTest, InsideTheDesktopTheCardOpensTheReportsInnerWindow)
{
    QWidget provider(m_window.get());
    auto* scope = new ZuvWorkspaceScope(&provider);
    QList<std::pair<QString, QString>> opened;
    QWidget* built = nullptr;
    scope->openPage = [&](const QString& id, const QString& title, ZuvPageBuilder builder) {
        opened.append({id, title});
        built = builder(&provider);
    };
    scope->openPageWithOnClosed = [&](const QString& id, const QString& title, ZuvPageBuilder builder, std::function<void()>) {
        scope->openPage(id, title, builder);
    };
    provider.setGeometry(m_window->rect());
    provider.show();
    auto* page = new RobHomePage(demoSession(), false, &provider);
    page->show();
    test::settle();
    const QRect before = m_window->geometry();
    QPushButton* kartica = page->card(QStringLiteral("rob.kartica"));
    kartica->setFocus();
    QTest::keyClick(kartica, Qt::Key_Return);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], (std::pair<QString, QString>{QStringLiteral("report:rob.kartica"), QStringLiteral("Kartica robe / materijala")}));
    EXPECT_NE(qobject_cast<RobKarticaRobePage*>(built), nullptr);
    EXPECT_FALSE(page->homeBounds().has_value());
    EXPECT_EQ(m_window->geometry(), before);
}

// Each way back (the arrow, Escape, "Vrati se unazad", a close asked by the selector) ends the
// application when the home was opened with the flag, and closes only the home without it.
TEST_F(RobHomePageTest, EveryWayBackEndsTheApplicationOnlyWithTheFlag)
{
    int exits = 0;
    const AppSessionServicesScope lifecycle(zuvTestSessionServices([&exits](int) { ++exits; }));
    const ZuvScopedOverride fresh = AppSessionLifecycle::freshForTests();
    const QList<std::pair<const char*, std::function<void(RobHomePage*)>>> ways{
        {"arrow", [](RobHomePage* p) { QTest::mouseClick(p->findChild<QToolButton*>(QStringLiteral("robHomeArrow")), Qt::LeftButton); }},
        {"Escape", [](RobHomePage* p) { QTest::keyClick(p->card(QStringLiteral("rob.popis")), Qt::Key_Escape); }},
        {"Vrati se unazad",
         [](RobHomePage* p) {
             QPushButton* back = p->findChild<QPushButton*>(QStringLiteral("robHomeBack"));
             back->setFocus();
             QTest::keyClick(back, Qt::Key_Return);
         }},
        {"close", [](RobHomePage* p) { p->close(); }},
    };
    for (const auto& [name, way] : ways) {
        SCOPED_TRACE(name);
        const ZuvScopedOverride freshRound = AppSessionLifecycle::freshForTests();
        const int before = exits;
        QPointer<RobHomePage> staying = home(false);
        way(staying);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !staying || !staying->isVisible(); }, 5000));
        EXPECT_EQ(exits, before);
        delete staying;

        QPointer<RobHomePage> exiting = home(true);
        way(exiting);
        ASSERT_TRUE(QTest::qWaitFor([&] { return exits == before + 1; }, 15000));
        ASSERT_TRUE(exiting);
        EXPECT_TRUE(exiting->isVisible()) << "the application ends; the home does not close first";
        delete exiting;
    }
}

TEST(RobHomePageRegistration, ModuleRIsRegisteredWithTheHome)
{
    const ZuvModuleRegistry::PageBuilder build = ZuvModuleRegistry::page(QStringLiteral("r"));
    ASSERT_TRUE(build);
    std::unique_ptr<QWidget> page(build(AppSession(), true));
    auto* rob = qobject_cast<RobHomePage*>(page.get());
    ASSERT_NE(rob, nullptr);
    EXPECT_TRUE(rob->exitOnBack());
}

} // namespace
