#include "app/login/login_connection_error_panel.h"

#include <QPushButton>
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
    panel.setError(LoginConnectionError(QUrl("http://127.0.0.1:1/b"), LoginConnectionError::Cause::Socket, "E", "two"));
    EXPECT_FALSE(panel.detailsOpen());
}

} // namespace
