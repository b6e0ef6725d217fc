// "Moj nalog" as an operator meets it, against zuv_server: only his own name and password change.

#include "admin/console/operator_profile_dialog.h"

#include "testing/zuv_reply_gate.h"
#include "testing/zuv_server_test_call.h"
#include "testing/zuv_test_support.h"
#include "testing/zuv_wait.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_button_busy.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::admin;
using namespace zuv::test;

namespace {

class OperatorProfile : public ZuvServerSuite
{
protected:
    void SetUp() override
    {
        m_window.resize(1000, 800);
        m_window.show();
    }
    void TearDown() override
    {
        for (ZuvDialogSurface* s : ZuvDialogSurface::openOn(&m_window))
            s->finish();
        QCoreApplication::processEvents();
    }
    // `url`: the server's own, or a gate's in front of it.
    OperatorProfileDialog* open(const QString& operId, const QString& url = s_server->url())
    {
        m_running.emplace(showOperatorProfileDialog(&m_window, url, login(operId), ZuvServerProcess::demoUserId(), operId));
        OperatorProfileDialog* dialog = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (dialog = m_window.findChild<OperatorProfileDialog*>()) && !dialog->loading(); }, 20000));
        return dialog;
    }
    QString fullNameOf(const QString& operId)
    {
        for (const QJsonObject& r : server::ApiClient(s_server->url()).adminTableList("nvx_oper", login()).result()) {
            if (r.value("oper_id").toString() == operId)
                return r.value("fullname").toString();
        }
        return {};
    }
    QWidget m_window;
    std::optional<QCoro::Task<bool>> m_running;
};

TEST_F(OperatorProfile, AnOperatorChangesHisOwnNameAndPasswordOnly)
{
    ZuvReplyGate gate(s_server->port());
    OperatorProfileDialog* dialog = open("01", gate.url());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLineEdit*>("profileUserName")->text(), "magacin");
    EXPECT_TRUE(dialog->findChild<QLineEdit*>("profileEmail")->isReadOnly());
    auto* name = dialog->findChild<QLineEdit*>("profileFullName");
    ASSERT_TRUE(QTest::qWaitFor([&] { return name->hasFocus(); }, 5000));
    name->selectAll();
    QTest::keyClicks(name, "   ");
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(dialog->error(), "Naziv operatera je obavezan.");
    name->clear();
    QTest::keyClicks(name, "Magacioner Petrovic");
    QTest::keyClick(name, Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), " lozinka 1");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), " lozinka 1");
    QPointer<QPushButton> save;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == "Sačuvaj")
            save = b;
    ASSERT_TRUE(save);
    // The save's answer is held back: on a loaded machine it could otherwise come before the
    // dialog is read, and the ring would be gone already.
    gate.hold();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // While it saves, a small ring stands in place of the label and "Zatvori" waits.
    ASSERT_FALSE(m_running->isReady());
    EXPECT_TRUE(ZuvButtonBusy::of(save)->isBusy());
    EXPECT_TRUE(save->text().isEmpty());
    EXPECT_EQ(save->accessibleName(), "Sačuvaj");
    EXPECT_FALSE(dialog->findChild<QPushButton*>("profileClose")->isEnabled());
    ASSERT_TRUE(gate.waitForKeptAnswer()) << "the held call goes by the gate";
    gate.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_running->isReady(); }, 20000)) << dialog->error().toStdString();
    EXPECT_EQ(fullNameOf("01"), "Magacioner Petrovic");
    EXPECT_EQ(fullNameOf("05"), "Kasir Jovanović");
    EXPECT_FALSE(server::test::login(s_server->url(), "magacin", " lozinka 1", "01").isEmpty());
}

TEST_F(OperatorProfile, AnOperatorTheTableDoesNotHoldIsNotFound)
{
    // Signed in as "00": the suite's first test changed the password of "01".
    m_running.emplace(showOperatorProfileDialog(&m_window, s_server->url(), login(), ZuvServerProcess::demoUserId(), "07"));
    OperatorProfileDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = m_window.findChild<OperatorProfileDialog*>()) && !dialog->loading(); }, 20000));
    EXPECT_EQ(dialog->error(), "Operater nije pronađen.") << dialog->error().toStdString();
    EXPECT_TRUE(dialog->findChild<QLabel*>("profileError")->isVisible());
}

TEST_F(OperatorProfile, WhileTheProfileLoadsOnlyACentredRingShows)
{
    // A listener that takes the connection and never answers: the load waits.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort());
    m_running.emplace(showOperatorProfileDialog(&m_window, url, QStringLiteral("token"), ZuvServerProcess::demoUserId(), "01"));
    OperatorProfileDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = m_window.findChild<OperatorProfileDialog*>()) != nullptr; }, 10000));
    auto* ring = dialog->findChild<ZuvBusyIndicator*>("profileLoading");
    ASSERT_NE(ring, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ring->isVisible() && ring->isAnimating(); }, 10000));
    EXPECT_TRUE(dialog->loading());
    EXPECT_GE(ring->parentWidget()->height(), 130);
    EXPECT_FALSE(dialog->findChild<QLineEdit*>("profileFullName")->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(ring->geometry().center().x() - ring->parentWidget()->width() / 2) <= 1; }, 10000));
    saveScreenshot(dialog, "operator_profile_loading");
    silent.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->loading(); }, 30000));
    EXPECT_FALSE(ring->isAnimating());
    // Closed by "Zatvori", and gone before the next test looks for its own.
    auto* close = dialog->findChild<QPushButton*>("profileClose");
    close->setFocus();
    QTest::keyClick(close, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_running->isReady() && !m_window.findChild<OperatorProfileDialog*>(); }, 10000));
}

// By keys alone: the name has the focus, Tab walks the fields and buttons in reading order (the
// read-only user name and e-mail are passed over), Enter on "Zatvori" presses it and Esc closes.
TEST_F(OperatorProfile, TheProfileIsWalkedByKeys)
{
    OperatorProfileDialog* dialog = open("00");
    ASSERT_NE(dialog, nullptr);
    auto* name = dialog->findChild<QLineEdit*>("profileFullName");
    ASSERT_TRUE(QTest::qWaitFor([&] { return name->hasFocus(); }, 5000));
    // The new password and its confirmation show a bullet for each typed character.
    for (const char* secret : {"profilePassword", "profilePasswordConfirm"}) {
        auto* field = dialog->findChild<QLineEdit*>(secret);
        QTest::keyClicks(field, QStringLiteral("ab c"));
        EXPECT_EQ(field->displayText(), QString(4, QChar(0x2022))) << secret;
        field->clear();
    }
    name->setFocus();
    saveScreenshot(dialog, "operator_profile");
    EXPECT_EQ(tabRoad(dialog).join(u',').toStdString(),
              "profileFullName,profilePassword,profilePasswordConfirm,profileClose,profileSave");
    for (const Qt::Key close : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(close == Qt::Key_Return ? "Enter on Zatvori" : "Esc");
        if (close == Qt::Key_Escape) {
            dialog = open("00");
            ASSERT_NE(dialog, nullptr);
        }
        auto* closeButton = dialog->findChild<QPushButton*>("profileClose");
        if (close == Qt::Key_Return)
            closeButton->setFocus();
        QTest::keyClick(QApplication::focusWidget(), close);
        EXPECT_FALSE(ZUV_WAIT(*m_running));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window.findChild<OperatorProfileDialog*>(); }, 10000));
    }
}

} // namespace
