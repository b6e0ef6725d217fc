/*
 * Checks the forwarding functions against real widgets, in pairs: a window that was given a
 * service set must get what its own function builds or runs, and a bare window must get the
 * fallback together with one critical log entry. The sets hold small lambdas that return labels or
 * count calls, so what arrived can be read back from the label's text or the counters. Each set is
 * created on its window with ZuvServices and filled before the call under test.
 */
#include "app/desktop/zuv_module_services.h"

#include "ui/desktop/zuv_services.h"
#include "ui/desktop/zuv_services_test_support.h"

#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

namespace zuv {
namespace {

// Finishes at once: a coroutine that never suspends has run to its end when the call returns.
QCoro::Task<void> noted(int* runs)
{
    ++*runs;
    co_return;
}

TEST(ZuvModuleServices, ADictionaryWindowIsBuiltByTheServicesItsWindowWasGiven)
{
    QWidget window;
    ZuvModuleServices modules;
    // The arguments come back joined in the label's text, so a mix-up of name and title would
    // show: "roba" and "Roba" must give "roba|Roba".
    modules.dictionaryPage = [](const QString& name, const AppSession&, const QString& title, QWidget* parent) -> QWidget* {
        return new QLabel(name + u'|' + title, parent);
    };
    (new ZuvServices(&window))->provide(std::move(modules));
    // The lookup starts at a child, not at the window itself, which proves that a nested page
    // finds the set its window was given.
    auto* screen = new QWidget(&window);
    auto* page = qobject_cast<QLabel*>(zuvModuleDictionaryPage(screen, QStringLiteral("roba"), AppSession(), QStringLiteral("Roba"), &window));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->text(), QStringLiteral("roba|Roba"));
    EXPECT_EQ(page->parentWidget(), &window);
}

TEST(ZuvModuleServices, AWindowNotGivenTheCodeListPagesShowsAndLogsWhatIsMissing)
{
    QWidget window;
    // The log capture has to exist before the call, since the failure is logged while the label is
    // being built.
    const test::CriticalLog log;
    auto* page = qobject_cast<QLabel*>(zuvModuleDictionaryPage(&window, QStringLiteral("roba"), AppSession(), QStringLiteral("Roba"), &window));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->text().startsWith(QStringLiteral("Ova radnja nije dostupna"))) << page->text().toStdString();
    EXPECT_TRUE(page->text().contains(QStringLiteral("Šifarnici")));
    ASSERT_EQ(log.messages().size(), 1);
    EXPECT_TRUE(log.messages().first().contains(QStringLiteral("Šifarnici")));
}

TEST(ZuvModuleServices, TheApiKeyStripIsTheWindowsOrSaysWhatIsMissing)
{
    QWidget given;
    ZuvModuleServices modules;
    modules.serviceKeyBanner = [](const AppSession&, const QString& service, QWidget* parent) -> QWidget* {
        return new QLabel(QStringLiteral("strip ") + service, parent);
    };
    (new ZuvServices(&given))->provide(std::move(modules));
    auto* strip = qobject_cast<QLabel*>(zuvServiceKeyBanner(&given, AppSession(), QStringLiteral("ZEVA"), &given));
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->text(), QStringLiteral("strip ZEVA"));

    // A second window without any set: what `given` received must not reach it, as the lookup goes
    // by window and not by program.
    QWidget bare;
    const test::CriticalLog log;
    auto* missing = qobject_cast<QLabel*>(zuvServiceKeyBanner(&bare, AppSession(), QStringLiteral("ZEVA"), &bare));
    ASSERT_NE(missing, nullptr);
    EXPECT_TRUE(missing->text().startsWith(QStringLiteral("Ova radnja nije dostupna"))) << missing->text().toStdString();
    EXPECT_EQ(log.messages().size(), 1);
}

TEST(ZuvModuleServices, TheVatPageIsTheWindowsOrSaysWhatIsMissing)
{
    QWidget given;
    ZuvModuleServices modules;
    modules.pdvPage = [](const AppSession&, QWidget* parent) -> QWidget* { return new QLabel(QStringLiteral("PDV"), parent); };
    (new ZuvServices(&given))->provide(std::move(modules));
    auto* screen = new QWidget(&given);
    auto* page = qobject_cast<QLabel*>(zuvModulePdvPage(screen, AppSession(), &given));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->text(), QStringLiteral("PDV"));

    QWidget bare;
    const test::CriticalLog log;
    auto* missing = qobject_cast<QLabel*>(zuvModulePdvPage(&bare, AppSession(), &bare));
    ASSERT_NE(missing, nullptr);
    EXPECT_TRUE(missing->text().startsWith(QStringLiteral("Ova radnja nije dostupna"))) << missing->text().toStdString();
    EXPECT_TRUE(missing->text().contains(QStringLiteral("Obračun PDV-a")));
    ASSERT_EQ(log.messages().size(), 1);
    EXPECT_TRUE(log.messages().first().contains(QStringLiteral("Obračun PDV-a")));
}

TEST(ZuvModuleServices, AWideViewRunsThroughTheWindowsRunnerOrPlainlyWithALoggedMiss)
{
    int runs = 0;
    int maximised = 0;
    QWidget given;
    ZuvModuleServices modules;
    // The view is a by-value parameter, so it lives in this coroutine's frame while it is awaited.
    // The counter is apart from `runs` to tell "ran through the runner" from "ran at all".
    modules.runMaximized = [&maximised](std::function<QCoro::Task<void>()> view) -> QCoro::Task<void> {
        ++maximised;
        QCoro::Task<void> running = view();
        co_await running;
    };
    (new ZuvServices(&given))->provide(std::move(modules));
    // No event loop is needed: the tasks start when called and nothing in the chain suspends, so
    // both counters are final once the call returns.
    QCoro::Task<void> first = zuvRunMaximized(&given, [&runs] { return noted(&runs); });
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(maximised, 1);

    QWidget bare;
    const test::CriticalLog log;
    QCoro::Task<void> second = zuvRunMaximized(&bare, [&runs] { return noted(&runs); });
    EXPECT_EQ(runs, 2) << "the view still opens";
    // Still 1 from the first window, so the second view ran directly and not through the other
    // window's runner.
    EXPECT_EQ(maximised, 1);
    EXPECT_EQ(log.messages().size(), 1);
}

} // namespace
} // namespace zuv
