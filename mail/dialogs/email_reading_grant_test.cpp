// The supervisor's intake switch against the real zuv_server: loaded when shown, changed by Space
// and saved at once; a refused load keeps its refresh button with the server's text.
#include "mail/dialogs/email_reading_grant.h"

#include "mail/mail_test_central.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/widgets/zuv_icon.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::mail;
using namespace zuv::test;

namespace {

class EmailReadingGrantTest : public IntakeCentralSuite
{
protected:
    static bool enabledOnServer(const QString& operId)
    {
        const EmailReadingAccess access(s_central->server.url(), s_central->token00);
        return access.callNow(QStringLiteral("access"), {{"oper_id", operId}}).value(QStringLiteral("enabled")) == QJsonValue(true);
    }
};

TEST_F(EmailReadingGrantTest, TheMainOperatorSwitchesAnOperatorsIntakeBySpace)
{
    s_central->grant(false);
    auto window = shownWindow();
    // Several slashes end the server's address: one is taken.
    auto* grant = new EmailReadingGrant(EmailReadingAccess(s_central->server.url() + QStringLiteral("///"), s_central->token00),
                                        QStringLiteral("01"), window.get());
    EXPECT_TRUE(grant->busy());
    grant->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !grant->busy(); }, 20000));
    ASSERT_EQ(grant->enabled(), std::optional<bool>(false)) << grant->errorText().toStdString();
    EXPECT_TRUE(grant->box()->isVisible());
    EXPECT_FALSE(grant->refreshButton()->isVisible());
    EXPECT_EQ(grant->box()->toolTip(), "Dozvola email očitavanja za sve dostupne firme. Promena se čuva odmah.");

    grant->box()->setFocus();
    press(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !grant->busy() && grant->enabled() == true; }, 20000)) << grant->errorText().toStdString();
    EXPECT_TRUE(grant->box()->isChecked());
    EXPECT_TRUE(enabledOnServer(QStringLiteral("01")));
    press(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !grant->busy() && grant->enabled() == false; }, 20000));
    EXPECT_FALSE(enabledOnServer(QStringLiteral("01")));
    s_central->grant(true);
}

TEST_F(EmailReadingGrantTest, AnOperatorOtherThanTheMainOneIsRefusedAndKeepsTheRefreshButton)
{
    auto window = shownWindow();
    auto* grant = new EmailReadingGrant(EmailReadingAccess(s_central->server.url(), QStringLiteral("Bearer ") + s_central->token05),
                                        QStringLiteral("01"), window.get());
    const auto iconIs = [&](ZuvIcon icon) {
        return grant->refreshButton()->icon().pixmap(16).toImage() == zuvIcon(icon).pixmap(16).toImage();
    };
    // While it asks, the button shows the set's ellipsis icon and no text of its own.
    ASSERT_TRUE(grant->busy());
    EXPECT_EQ(grant->refreshButton()->text(), QString());
    EXPECT_TRUE(iconIs(ZuvIcon::MoreHorizontal));
    // The glyph is in the shipped font: its picture is not blank.
    const QImage dots = grant->refreshButton()->icon().pixmap(16).toImage();
    int painted = 0;
    for (int y = 0; y < dots.height(); ++y)
        for (int x = 0; x < dots.width(); ++x)
            painted += qAlpha(dots.pixel(x, y)) > 0 ? 1 : 0;
    EXPECT_GT(painted, 6);
    grant->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !grant->busy(); }, 20000));
    EXPECT_FALSE(grant->enabled().has_value());
    EXPECT_TRUE(grant->refreshButton()->isVisible());
    EXPECT_TRUE(grant->refreshButton()->isEnabled());
    EXPECT_FALSE(grant->errorText().isEmpty());
    EXPECT_EQ(grant->refreshButton()->toolTip(), grant->errorText());
    EXPECT_TRUE(iconIs(ZuvIcon::Refresh));
    // The refresh asks again, with the same answer.
    grant->refreshButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !grant->busy(); }, 20000));
    EXPECT_FALSE(grant->enabled().has_value());
}

// A refused load says the server's reason over the refresh button, which then loads; a refused
// save keeps the box as it was and says the reason in the tooltip and in a notice at the bottom of
// the window; the box can then be changed again.
TEST_F(EmailReadingGrantTest, ARefusedLoadOrSaveSaysTheServersReason)
{
    s_central->grant(false);
    server::test::setFault(s_central->server.url(), QStringLiteral("POST"), QStringLiteral("/email-reading/access"), 403,
                           R"({"detail":"Server je zauzet."})");
    auto window = shownWindow();
    auto* grant = new EmailReadingGrant(EmailReadingAccess(s_central->server.url(), s_central->token00), QStringLiteral("01"), window.get());
    grant->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !grant->busy(); }, 20000));
    EXPECT_FALSE(grant->enabled().has_value());
    EXPECT_EQ(grant->refreshButton()->toolTip(), QStringLiteral("Server je zauzet."));
    grant->refreshButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !grant->busy(); }, 20000));
    ASSERT_EQ(grant->enabled(), std::optional<bool>(false)) << grant->errorText().toStdString();
    server::test::setFault(s_central->server.url(), QStringLiteral("POST"), QStringLiteral("/email-reading/grant"), 403,
                           R"({"detail":"Operater je zaključan."})");
    grant->box()->setFocus();
    press(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !grant->busy() && !grant->errorText().isEmpty(); }, 20000));
    EXPECT_EQ(grant->enabled(), std::optional<bool>(false));
    EXPECT_FALSE(grant->box()->isChecked());
    EXPECT_EQ(grant->box()->toolTip(), QStringLiteral("Operater je zaključan."));
    auto* notice = window->findChild<QLabel*>(QStringLiteral("emailReadingGrantNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), QStringLiteral("Operater je zaključan."));
    EXPECT_FALSE(enabledOnServer(QStringLiteral("01")));
    // Usable again: the next press saves, and the hint comes back.
    press(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !grant->busy() && grant->enabled() == true; }, 20000)) << grant->errorText().toStdString();
    EXPECT_EQ(grant->box()->toolTip(), "Dozvola email očitavanja za sve dostupne firme. Promena se čuva odmah.");
    EXPECT_TRUE(enabledOnServer(QStringLiteral("01")));
    s_central->grant(true);
}

} // namespace
