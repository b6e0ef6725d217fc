// "Moj nalog" as an operator meets it, against zuv_server: only his own name and password change.

#include "admin/console/operator_profile_dialog.h"

#include "testing/zuv_server_test_call.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QLabel>
#include <QLineEdit>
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
    OperatorProfileDialog* open(const QString& operId)
    {
        m_running.emplace(showOperatorProfileDialog(&m_window, s_server->url(), login(operId), ZuvServerProcess::demoUserId(), operId));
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
    OperatorProfileDialog* dialog = open("01");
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
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_running->isReady(); }, 20000)) << dialog->error().toStdString();
    EXPECT_EQ(fullNameOf("01"), "Magacioner Petrovic");
    EXPECT_EQ(fullNameOf("05"), "Kasir Jovanović");
    EXPECT_FALSE(server::test::login(s_server->url(), "magacin", " lozinka 1", "01").isEmpty());
}

TEST_F(OperatorProfile, AnOperatorTheTableDoesNotHoldIsNotFound)
{
    m_running.emplace(showOperatorProfileDialog(&m_window, s_server->url(), login("01"), ZuvServerProcess::demoUserId(), "07"));
    OperatorProfileDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = m_window.findChild<OperatorProfileDialog*>()) && !dialog->loading(); }, 20000));
    EXPECT_EQ(dialog->error(), "Operater nije pronađen.");
    EXPECT_TRUE(dialog->findChild<QLabel*>("profileError")->isVisible());
}

} // namespace
