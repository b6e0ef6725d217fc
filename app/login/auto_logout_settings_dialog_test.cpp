/*
 * Runs the logout settings dialog as a user would: open it, check the default and the layout,
 * choose 30 minutes and save. The dialog's task is started first and awaited only after the click,
 * since it ends when the dialog closes.
 */
#include "app/login/auto_logout_settings_dialog.h"

#include "app/session/app_session_lifecycle.h"
#include "app/session/zuv_task_wait.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>

using namespace zuv;

namespace {

class AutoLogoutSettingsTest : public ::testing::Test
{
protected:
    // Without a stored value the dialog must show the default of 10 minutes. The member m_fresh is
    // initialised before this body runs, so the key is removed after the session override is in
    // place.
    AutoLogoutSettingsTest() { QSettings().remove("zuv_web_auto_logout_minutes"); }

    const ZuvScopedOverride m_fresh = AppSessionLifecycle::freshForTests();
};

TEST_F(AutoLogoutSettingsTest, SettingsDialogStoresTheChosenLogoutTime)
{
    QWidget window;
    window.resize(600, 500);
    window.show();
    // The task runs at once up to its first wait, so the dialog can already be found on the next
    // line.
    auto running = showAutoLogoutSettingsDialog(&window);
    auto* dialog = window.findChild<ZuvConfirmDialog*>("autoLogoutDialog");
    ASSERT_NE(dialog, nullptr);
    auto* choice = dialog->findChild<QComboBox*>("autoLogoutMinutes");
    EXPECT_EQ(choice->currentText(), QString("10 minuta (podrazumevano)"));
    // "Odustani" and "Sačuvaj" stand at the two ends of the action row, under the whole content.
    ASSERT_EQ(dialog->actions().size(), 2);
    QAbstractButton* cancel = dialog->actions()[0];
    QAbstractButton* save = dialog->actions()[1];
    EXPECT_EQ(cancel->text(), QString("Odustani"));
    EXPECT_EQ(save->text(), QString("Sačuvaj"));
    QWidget* content = dialog->content();
    ASSERT_NE(content, nullptr);
    const auto left = [&](QWidget* w) { return w->mapTo(dialog, QPoint()).x(); };
    // 430 is the minimum width the dialog gives its content. Layout is done by the event loop,
    // hence the wait instead of a direct check.
    ASSERT_TRUE(QTest::qWaitFor([&] { return save->isVisible() && content->width() >= 430; }, 15000)) << content->width();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Compares the outer edges of the two buttons with those of the content, allowing 12
        // pixels: with content from 20 to 450, the save button may end between 438 and 462.
        return std::abs(left(cancel) - left(content)) <= 12
               && std::abs(left(save) + save->width() - left(content) - content->width()) <= 12;
    }, 15000)) << left(cancel) << " " << left(save) + save->width() << " in " << left(content) << ".." << left(content) + content->width();
    test::saveScreenshot(&window, "auto_logout_settings");
    choice->setCurrentIndex(choice->findData(30));
    for (QAbstractButton* b : dialog->actions()) {
        if (b->text() == "Sačuvaj")
            QTest::mouseClick(b, Qt::LeftButton);
    }
    awaitTask(std::move(running));
    EXPECT_EQ(AppSessionLifecycle::autoLogoutMinutes(), 30);
    // The settings are read directly as well, to show that the value was written there and not
    // just kept in memory.
    EXPECT_EQ(QSettings().value("zuv_web_auto_logout_minutes").toInt(), 30);
}

} // namespace
