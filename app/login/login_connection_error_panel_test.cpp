/*
 * Checks the connection error panel with real clicks and keys: unfolding the details, folding them
 * again by key or through a new error, and the fit of the texts at a width of 480.
 */
#include "app/login/login_connection_error_panel.h"

#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_widget_rules.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QTest>
#include <gtest/gtest.h>

using namespace zuv;

namespace {

TEST(LoginConnectionError, PanelClosesDetailsForANewError)
{
    LoginConnectionErrorPanel panel;
    panel.setError(LoginConnectionError(QUrl("http://127.0.0.1:1/a"), LoginConnectionError::Cause::Socket, "E", "one"));
    panel.show();
    auto* toggle = panel.findChild<QPushButton*>();
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(panel.detailsOpen());
    EXPECT_EQ(toggle->text(), QString("Sakrij detalje"));
    // A new error while the details are open: they must fold, or the user would take the new text
    // for the one already read.
    panel.setError(LoginConnectionError(QUrl("http://127.0.0.1:1/b"), LoginConnectionError::Cause::Socket, "E", "two"));
    EXPECT_FALSE(panel.detailsOpen());
}

} // namespace

namespace {

// The panel as a user meets it: Tab reaches "Detalji", Enter opens and closes the details, and
// nothing of the guidance or the details is cut at the login window's width.
TEST(LoginConnectionError, DetailsOpenAndCloseByKeysAndNothingIsCut)
{
    // Outside a QDialog a plain push button does not take Enter by itself, so the rules go in
    // before the keys are sent.
    ZuvWidgetRules::ensureInstalled();
    QWidget window;
    window.resize(480, 420);
    auto* before = new QLineEdit(&window);
    auto* panel = new LoginConnectionErrorPanel(&window);
    auto* column = new QVBoxLayout(&window);
    column->addWidget(before);
    column->addWidget(panel);
    column->addStretch(1);
    panel->setError(LoginConnectionError(QUrl("http://127.0.0.1:1/a"), LoginConnectionError::Cause::Socket, "E", "detalj"));
    window.show();
    QApplication::setActiveWindow(&window);
    // Starting from the field above, a single Tab must land on the button, with no stop on the
    // labels between.
    before->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return before->hasFocus(); }, 30000));
    auto* toggle = panel->findChild<QPushButton*>();
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), toggle);
    QTest::keyClick(toggle, Qt::Key_Return);
    EXPECT_TRUE(panel->detailsOpen());
    EXPECT_EQ(toggle->text(), QString("Sakrij detalje"));
    // The opened details are laid out in full, nothing cut.
    (void)QTest::qWaitFor([&] { return test::clippedTexts(&window).isEmpty(); }, 30000);
    // The wait's result is dropped on purpose: if something stays cut, this comparison fails and
    // prints which texts.
    EXPECT_EQ(test::clippedTexts(&window), QStringList());
    test::saveScreenshot(&window, QStringLiteral("login_connection_error_panel"));
    QTest::keyClick(toggle, Qt::Key_Return);
    EXPECT_FALSE(panel->detailsOpen());
}

} // namespace
