/*
 * Checks the lookup of services through nested widgets, their lifetime, and the failure made for a
 * missing one. Opener and Printer stand for two unrelated service types, which shows that lookup
 * goes by type and not merely by the presence of a ZuvServices.
 */
#include "ui/desktop/zuv_services.h"
#include "ui/desktop/zuv_services_test_support.h"

#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace zuv {
namespace {

struct Opener
{
    QString name;
};

struct Printer
{
    int copies = 0;
};

// Both windows provide Opener but only the outer one provides Printer, so one screen shows the
// inner service hiding the outer one and the search passing beyond the inner window.
TEST(ZuvServices, AScreenFindsTheNearestWindowThatWasGivenTheService)
{
    QWidget main;
    auto* outer = new ZuvServices(&main);
    outer->provide(Opener{QStringLiteral("glavni")});
    outer->provide(Printer{2});
    auto* inner = new QWidget(&main);
    (new ZuvServices(inner))->provide(Opener{QStringLiteral("unutrašnji")});
    auto* screen = new QWidget(inner);

    ASSERT_NE(ZuvServices::find<Opener>(screen), nullptr);
    EXPECT_EQ(ZuvServices::find<Opener>(screen)->name, QStringLiteral("unutrašnji"));
    // What the inner window was not given comes from the window around it.
    ASSERT_NE(ZuvServices::find<Printer>(screen), nullptr);
    EXPECT_EQ(ZuvServices::find<Printer>(screen)->copies, 2);
    // The search begins at the given object itself, so a window finds its own services, and it
    // never goes down into the inner window's.
    EXPECT_EQ(ZuvServices::find<Opener>(&main)->name, QStringLiteral("glavni"));
}

TEST(ZuvServices, AWindowWithoutTheServiceFindsNone)
{
    QWidget lone;
    auto* screen = new QWidget(&lone);
    EXPECT_EQ(ZuvServices::find<Opener>(screen), nullptr);
    // A null start makes the walk end before its first step.
    EXPECT_EQ(ZuvServices::find<Opener>(nullptr), nullptr);
    (new ZuvServices(&lone))->provide(Printer{1});
    // The window now has a ZuvServices, but holding only a Printer it still yields no Opener.
    EXPECT_EQ(ZuvServices::find<Opener>(screen), nullptr);
}

TEST(ZuvServices, TheServicesEndWithTheirWindow)
{
    auto window = std::make_unique<QWidget>();
    // The QPointer becomes null when the object is destroyed, so it shows that deleting the window
    // deleted its child too.
    QPointer<ZuvServices> services = new ZuvServices(window.get());
    services->provide(Opener{QStringLiteral("prozor")});
    window.reset();
    EXPECT_TRUE(services.isNull());
}

TEST(ZuvServices, AMissingServiceIsLoggedAndNamedInItsFailure)
{
    QWidget screen;
    // Has to exist before missing() is called, because it collects only messages logged after its
    // handler is installed.
    const test::CriticalLog log;
    const ZuvMissingService failure = ZuvServices::missing(&screen, QStringLiteral("Kontiranje naloga u GLK"));
    EXPECT_EQ(failure.service(), QStringLiteral("Kontiranje naloga u GLK"));
    EXPECT_TRUE(failure.message().contains(QStringLiteral("Kontiranje naloga u GLK"))) << failure.message().toStdString();
    ASSERT_EQ(log.messages().size(), 1);
    EXPECT_TRUE(log.messages().first().contains(QStringLiteral("Kontiranje naloga u GLK")));
    // The asker is logged by its meta-object class name, which for this plain widget is QWidget.
    EXPECT_TRUE(log.messages().first().contains(QStringLiteral("QWidget")));
}

} // namespace
} // namespace zuv
