// The payroll placeholder: the selector's "Z" opens it, it says the module is being prepared, and
// its back arrow closes it; opening it again shows the same.

#include "tools/zarade_home_page.h"

#include "app/desktop/zuv_module_registry.h"
#include "app/session/app_session.h"
#include "ui/desktop/desktop_test_support.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QToolButton>

using namespace zuv;

TEST(ZaradeHomePage, TheSelectorsZOpensThePlaceholder)
{
    // Referenced here so that the page's registration is linked into this test.
    ZaradeHomePage probe;
    for (int opening = 0; opening < 2; ++opening) {
        const auto build = ZuvModuleRegistry::page(QStringLiteral("Z"));
        ASSERT_TRUE(build);
        QPointer<QWidget> page = build(AppSession{}, false);
        ASSERT_TRUE(page);
        page->setAttribute(Qt::WA_DeleteOnClose);
        page->resize(640, 720);
        page->show();
        EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("zaradePoruka"))->text(), QStringLiteral("Modul Zarade je u pripremi."));
        if (opening == 0) {
            test::settle();
            test::saveScreenshot(page, QStringLiteral("tools_zarade"));
        }
        auto* back = page->findChild<QToolButton*>(QStringLiteral("zaradeNazad"));
        // The back arrow is the program's icon, not the style's arrow.
        EXPECT_EQ(back->arrowType(), Qt::NoArrow);
        EXPECT_FALSE(back->icon().isNull());
        EXPECT_EQ(back->toolTip(), QStringLiteral("Nazad"));
        QTest::mouseClick(back, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.isNull(); }, 5000));
    }
}
