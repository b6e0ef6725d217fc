// The console's firm dialog with the tabs this subsystem offers, against zuv_server: it opens on
// "Osnovni podaci" with the demo firm's row, its four tabs are gone through by keys, the owner's
// edit is written whole and reported to the console; someone who does not own the firm only reads.

#include "admin/company/firm_basic_data_panel.h"

#include "admin/company/firm_basic_data_form.h"
#include "admin/company/firm_customer_api.h"
#include "admin/console/supervisor_firm_dialog.h"
#include "admin/console/supervisor_help_test_support.h"
#include "app/server/api_client.h"
#include "testing/zuv_server_test_call.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_widget_rules.h"
#include "ui/table/zuv_parameter_scroll_pane.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "testing/zuv_wait.h"

#include <QCoro/QCoroFuture>
#include <QApplication>
#include <QLabel>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::admin;
using namespace zuv::test;

namespace {

class FirmBasicData : public ZuvServerSuite
{
protected:
    void SetUp() override
    {
        // Enter presses a focused button through the program's own widget rules, as in the program.
        ZuvWidgetRules::ensureInstalled();
        m_window.resize(1300, 1000);
        m_window.show();
    }
    void TearDown() override
    {
        for (ZuvDialogSurface* s : ZuvDialogSurface::openOn(&m_window))
            s->finish();
        QCoreApplication::processEvents();
    }
    QJsonObject firmRow(const QString& token) const
    {
        const QList<QJsonObject> rows =
            server::ApiClient(s_server->url()).adminTableList(QStringLiteral("nvx_firme"), token, ZuvServerProcess::demoFirmId()).result();
        for (const QJsonObject& r : rows)
            if (r.value("firm_id").toVariant().toString() == ZuvServerProcess::demoFirmId())
                return r;
        return {};
    }
    SupervisorFirmDialog* open(const QString& token, QJsonObject firm)
    {
        m_running.emplace(showSupervisorFirmDialog(&m_window, server::ApiClient(s_server->url()), token, ZuvServerProcess::demoUserId(), firm,
                                                   {}, {}, "RFKZrfeox", "RFKZrfeox", supervisorFirmTabs()));
        SupervisorFirmDialog* d = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (d = m_window.findChild<SupervisorFirmDialog*>()) != nullptr; }, 10000));
        return d;
    }
    static void press(QPushButton* b)
    {
        ASSERT_NE(b, nullptr);
        b->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return b->hasFocus(); }, 5000));
        QTest::keyClick(b, Qt::Key_Return);
    }

    QWidget m_window;
    std::optional<QCoro::Task<bool>> m_running;
};

TEST_F(FirmBasicData, TheOwnerGoesThroughTheFourTabsAndSavesTheBasicData)
{
    const QString token = login();
    const QJsonObject firm = firmRow(token);
    ASSERT_FALSE(firm.isEmpty());
    SupervisorFirmDialog* dialog = open(token, firm);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->tab(), 3) << "\"Osnovni podaci\" first";
    auto* panel = dialog->findChild<FirmBasicDataPanel*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->objectName(), "basic-" + ZuvServerProcess::demoFirmId());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->loading(); }, 20000));
    EXPECT_EQ(panel->error(), QString());
    QLineEdit* naziv = panel->form()->field("naziv");
    EXPECT_EQ(naziv->text(), firm.value("naziv").toString());
    EXPECT_FALSE(naziv->isReadOnly());
    EXPECT_TRUE(panel->findChild<QLineEdit*>("firm_pib")->isReadOnly());
    EXPECT_FALSE(panel->findChild<QLabel*>("firmBasicNotice")->isVisible());
    // The form scrolls in the settings panels' pane, with its bar in a gutter of its own.
    auto* pane = panel->findChild<ZuvParameterScrollPane*>("firmBasicScroll");
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->isAncestorOf(naziv));
    EXPECT_EQ(pane->gutterWidth(), 24);
    saveScreenshot(panel, "firm_basic_data_panel");

    // The other three tabs by keys, each page built once it shows.
    press(dialog->findChild<QPushButton*>("firmTabOperators"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->tab() == 0; }, 5000));
    press(dialog->findChild<QPushButton*>("firmTabDatabase"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->tab() == 1 && dialog->databasePanel() && dialog->databasePanel()->isVisible(); }, 5000));
    press(dialog->findChild<QPushButton*>("firmTabApi"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->tab() == 2; }, 5000));
    auto* api = dialog->findChild<FirmCustomerApiPanel*>();
    ASSERT_NE(api, nullptr);
    EXPECT_TRUE(api->isVisible());
    EXPECT_EQ(api->objectName(), "api-" + ZuvServerProcess::demoFirmId());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->locked(); }, 20000));
    press(dialog->findChild<QPushButton*>("firmTabBasic"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->tab() == 3 && panel->isVisible(); }, 5000));
    EXPECT_EQ(dialog->findChild<FirmBasicDataPanel*>(), panel) << "kept while the other tabs showed";

    // Typed with its blanks, written as typed.
    QLineEdit* mesto = panel->form()->field("mesto");
    mesto->setFocus();
    mesto->selectAll();
    QTest::keyClicks(mesto, " Novi Sad ");
    press(panel->findChild<QPushButton*>("firmBasicSave"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->saving() && panel->findChild<QLabel*>("firmBasicSaved")->isVisible(); }, 20000))
        << panel->error().toStdString();
    EXPECT_EQ(firmRow(token).value("mesto").toString(), " Novi Sad ");
    // A second save goes with the revision the first one made.
    mesto->setFocus();
    mesto->selectAll();
    QTest::keyClicks(mesto, "Subotica");
    press(panel->findChild<QPushButton*>("firmBasicSave"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->saving() && firmRow(token).value("mesto").toString() == "Subotica"; }, 20000))
        << panel->error().toStdString();
    EXPECT_EQ(panel->error(), QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->locked(); }, 5000));
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_running->isReady(); }, 5000));
    EXPECT_TRUE(ZUV_WAIT(*m_running)) << "the console reloads after a save";
}

// While the firm's row loads, the panel shows only a turning circle in its middle.
TEST_F(FirmBasicData, WhileTheRowLoadsOnlyACircleTurnsInTheMiddle)
{
    QTcpServer silent; // takes the call and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    auto* panel = new FirmBasicDataPanel(server::ApiClient(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort())), login(),
                                         ZuvServerProcess::demoFirmId(), true, true, true, &m_window);
    const std::unique_ptr<FirmBasicDataPanel> owned(panel);
    panel->setGeometry(0, 0, 900, 700);
    panel->show();
    auto* indicator = panel->findChild<ZuvBusyIndicator*>("firmBasicLoading");
    ASSERT_NE(indicator, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return indicator->isVisible() && indicator->isAnimating(); }, 10000));
    EXPECT_TRUE(panel->loading());
    EXPECT_EQ(indicator->shape(), ZuvBusyIndicator::Shape::Circle);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QPoint centre = indicator->mapTo(panel, indicator->rect().center());
        return std::abs(centre.x() - panel->width() / 2) <= 2 && std::abs(centre.y() - panel->height() / 2) <= 2;
    }, 10000));
    EXPECT_FALSE(panel->form()->field("naziv")->isVisible());
    saveScreenshot(panel, "firm_basic_data_loading");
}

// A firm the server does not hold: the error heads the form, whole and in red; the form stays
// read-only and "Sačuvaj" disabled, so empty fields never go over the firm's data.
TEST_F(FirmBasicData, AFirmNotFoundSaysSoInRedAtTheTopOfTheForm)
{
    auto* panel = new FirmBasicDataPanel(server::ApiClient(s_server->url()), login(), "99999", true, true, true, &m_window);
    const std::unique_ptr<FirmBasicDataPanel> owned(panel);
    panel->setGeometry(0, 0, 640, 700);
    panel->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->loading(); }, 20000));
    auto* error = panel->findChild<QLabel*>("firmBasicError");
    ASSERT_NE(error, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return error->isVisible() && error->height() >= error->heightForWidth(error->width()); }, 5000));
    EXPECT_EQ(error->text(), "Podaci nisu učitani: Izabrana firma nije pronađena.");
    auto* pane = panel->findChild<ZuvParameterScrollPane*>("firmBasicScroll");
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->isAncestorOf(error));
    QLineEdit* pib = panel->findChild<QLineEdit*>("firm_pib");
    EXPECT_LT(error->mapTo(panel, QPoint(0, error->height())).y(), pib->mapTo(panel, QPoint()).y());
    EXPECT_GT(test::redPixels(error), 20);
    EXPECT_TRUE(panel->form()->field("naziv")->isReadOnly());
    EXPECT_FALSE(panel->form()->field("api_erac")->isEnabled());
    EXPECT_FALSE(panel->form()->flag("erac_demo")->isEnabled());
    EXPECT_FALSE(panel->findChild<QPushButton*>("firmBasicSave")->isEnabled());
    saveScreenshot(panel, "firm_basic_data_not_found_640");
}

// The keys are masked; "Demo" decides which of the two keys of its box can be typed.
TEST_F(FirmBasicData, DemoChoosesWhichKeyIsTypedAndNeitherShowsInClear)
{
    const QString token = login();
    SupervisorFirmDialog* dialog = open(token, firmRow(token));
    ASSERT_NE(dialog, nullptr);
    auto* panel = dialog->findChild<FirmBasicDataPanel*>();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->loading(); }, 20000));
    for (const char* service : {"erac", "zeva"}) {
        SCOPED_TRACE(service);
        QLineEdit* production = panel->form()->field(QStringLiteral("api_%1").arg(service));
        QLineEdit* demo = panel->form()->field(QStringLiteral("api_%1_demo").arg(service));
        QCheckBox* switchDemo = panel->form()->flag(QStringLiteral("%1_demo").arg(service));
        ASSERT_TRUE(production && demo && switchDemo);
        EXPECT_EQ(production->echoMode(), QLineEdit::Password);
        EXPECT_EQ(demo->echoMode(), QLineEdit::Password);
        switchDemo->setChecked(false);
        EXPECT_TRUE(production->isEnabled());
        EXPECT_FALSE(demo->isEnabled());
        switchDemo->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return switchDemo->hasFocus(); }, 5000));
        QTest::keyClick(switchDemo, Qt::Key_Space);
        ASSERT_TRUE(switchDemo->isChecked());
        EXPECT_FALSE(production->isEnabled());
        EXPECT_TRUE(demo->isEnabled());
        EXPECT_TRUE(demo->isVisible() && production->isVisible());
    }
}

TEST_F(FirmBasicData, WhoDoesNotOwnTheFirmOnlyReads)
{
    const QString token = login();
    QJsonObject firm = firmRow(token);
    firm.insert("vlasnik_id", "99999");
    SupervisorFirmDialog* dialog = open(token, firm);
    ASSERT_NE(dialog, nullptr);
    auto* panel = dialog->findChild<FirmBasicDataPanel*>();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->loading(); }, 20000));
    EXPECT_TRUE(panel->findChild<QLabel*>("firmBasicNotice")->isVisible());
    EXPECT_EQ(panel->findChild<QLabel*>("firmBasicNotice")->text(), "Podaci su dostupni za pregled. Izmenu radi vlasnik firme.");
    EXPECT_TRUE(panel->form()->field("naziv")->isReadOnly());
    EXPECT_EQ(panel->findChild<QPushButton*>("firmBasicSave"), nullptr);
}

// By keys alone: the tab's button has the keys, F1 opens the dialog's help, Tab walks the form in
// reading order to "Sačuvaj" and the dialog's "Zatvori" (no stop at the scrolling area), Enter in
// a field goes on to the next one and writes nothing, Enter on "Sačuvaj" writes and Esc closes.
TEST_F(FirmBasicData, TheBasicDataAreWalkedByKeys)
{
    const RecordedHelp help(&m_window);
    const QString token = login();
    const QJsonObject firm = firmRow(token);
    SupervisorFirmDialog* dialog = open(token, firm);
    ASSERT_NE(dialog, nullptr);
    auto* panel = dialog->findChild<FirmBasicDataPanel*>();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->loading() && !dialog->locked(); }, 20000));
    auto* basic = dialog->findChild<QPushButton*>("firmTabBasic");
    ASSERT_TRUE(QTest::qWaitFor([&] { return basic->hasFocus(); }, 5000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "no focus");
    QTest::keyClick(basic, Qt::Key_F1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return help.topics().contains(u"table.firm_operators"); }, 5000)) << help.topics().join(u',').toStdString();
    saveScreenshot(dialog->window(), "firm_basic_data_keys");

    // With "Demo" off the demo keys cannot be typed and Tab passes them by.
    EXPECT_EQ(tabRoad(dialog).join(u',').toStdString(),
              "firmTabBasic,firm_pib,firm_mb,firm_jbkjs,firm_naziv,firm_adresa,firm_mesto,firm_tel,firm_kontakt,firm_email,firm_web,"
              "firm_api_erac,flag_erac_demo,flag_erac_auto_povezivanje,flag_erac_prema_barkodu,firm_api_zeva,flag_zeva_demo,"
              "firmBasicSave,firmClose");

    const QJsonValue rev = firmRow(token).value("_rev");
    QLineEdit* mesto = panel->form()->field("mesto");
    mesto->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return mesto->hasFocus(); }, 5000));
    mesto->selectAll();
    QTest::keyClicks(mesto, "Kikinda");
    QTest::keyClick(mesto, Qt::Key_Return);
    // Enter goes on to the next field, as in the firm's own settings, and again from there.
    QLineEdit* tel = panel->form()->field("tel");
    ASSERT_TRUE(QTest::qWaitFor([&] { return tel->hasFocus(); }, 5000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "no focus");
    QTest::keyClick(tel, Qt::Key_Enter, Qt::KeypadModifier);
    QLineEdit* kontakt = panel->form()->field("kontakt");
    ASSERT_TRUE(QTest::qWaitFor([&] { return kontakt->hasFocus(); }, 5000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "no focus");
    EXPECT_EQ(mesto->text(), "Kikinda");
    EXPECT_FALSE(panel->saving()) << "Enter in a field started the save";
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(firmRow(token).value("_rev"), rev) << "Enter in a field wrote the firm";

    press(panel->findChild<QPushButton*>("firmBasicSave"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->saving() && firmRow(token).value("mesto").toString() == "Kikinda"; }, 20000))
        << panel->error().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->locked(); }, 5000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_running->isReady(); }, 5000));
    EXPECT_TRUE(ZUV_WAIT(*m_running));
}

} // namespace
