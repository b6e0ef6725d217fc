// A new business year's road by keys over the demo server: the supervisor opens 2027 in the firm's
// "Baza podataka" with the code lists of 2026, the firm is entered on 2027 (the start-up checks
// pass: the firm's parameters came along), and the new year gets its finance opening balance
// under the firm's kind "Početno stanje", straight from the panel that moved to 2027.
#include "admin/databases/supervisor_firm_database_panel.h"
#include "app/shell/app_selector_screen.h"
#include "app/shell/road_test_support.h"
#include "app/shell/zuv_startup_status.h"

#include "app/local_db/local_db.h"
#include "app/server/server_test_support.h"
#include "legacy/interpreter/zuv_number.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_session_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_widget_rules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zuv;
using zuv::test::ZuvServerProcess;

namespace {

const bool kLaptopScreen = test::roadLaptopScreen("new_year");

// The shown widget of that name, once it is there; nullptr (with the test failed) when it does not come.
template <typename T = ZuvConfirmDialog>
T* arrived(const char* name)
{
    T* found = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (found = test::shownWidget<T>([&](T* w) { return w->objectName() == QLatin1String(name); })); },
                                60000))
        << name;
    return found;
}

// Enter on the widget once it takes the keys, as the operator presses it.
void enterOn(QWidget* w)
{
    ASSERT_TRUE(w);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->isVisible() && w->isEnabled(); }, 10000)) << w->objectName().toStdString();
    w->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->hasFocus(); }, 5000)) << w->objectName().toStdString();
    QTest::keyClick(w, Qt::Key_Return);
}

// Enter on the button a message dialog gives the keys to.
void enterOnFocused(ZuvConfirmDialog* dialog)
{
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<QPushButton*>(QApplication::focusWidget()) && dialog->isAncestorOf(QApplication::focusWidget()); },
                                5000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

QString labelsOf(QWidget* w)
{
    QStringList texts;
    for (QLabel* l : w->findChildren<QLabel*>())
        if (l->isVisible())
            texts << l->text();
    return texts.join(u'\n');
}

} // namespace

TEST(NewYearRoad, ANewYearIsOpenedEnteredAndGivenItsOpeningBalance)
{
    ZuvServerProcess server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    ASSERT_TRUE(kLaptopScreen);
    ZuvWidgetRules::ensureInstalled();
    const QString token = server::test::login(server);
    const ZuvScopedOverride client = test::startRoadClient();
    QWidget host;
    host.resize(1366, 768);
    new QVBoxLayout(&host);
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));

    // "Baza podataka" of the demo firm, on 2026.
    auto* panel = new admin::SupervisorFirmDatabasePanel(server::ApiClient(server.url()), server.url(), token,
                                                  QJsonObject{{"firm_id", ZuvServerProcess::demoFirmId()}, {"naziv", test::kDemoFirmName}},
                                                  QStringLiteral("orfRFC"), [](bool) {}, &host);
    host.layout()->addWidget(panel);
    panel->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->loading(); }, 60000));
    ASSERT_EQ(panel->years(), (QStringList{"2025", "2026"}));
    if (panel->selectedYear() != u"2026") {
        auto* years = panel->findChild<QComboBox*>(QStringLiteral("databaseYear"));
        years->setFocus();
        QTest::keyClick(years, Qt::Key_Down);
    }
    ASSERT_EQ(panel->selectedYear(), "2026");

    // "Otvaranje nove poslovne godine": 2027 is proposed with the code lists of 2026.
    enterOn(panel->findChild<QPushButton*>(QStringLiteral("databaseNewYear")));
    ZuvConfirmDialog* input = arrived("newBusinessYearDialog");
    ASSERT_TRUE(input);
    auto* field = input->findChild<QLineEdit*>(QStringLiteral("newBusinessYearField"));
    EXPECT_EQ(field->text(), "2027");
    EXPECT_EQ(input->findChild<QCheckBox*>(QStringLiteral("newBusinessYearCopy"))->text(), "Kopiraj šifarnike i vrste naloga iz 2026.");
    QTest::keyClick(field, Qt::Key_Return);
    enterOnFocused(arrived("newBusinessYearConfirm"));
    ZuvConfirmDialog* opened = arrived("newBusinessYearDone");
    ASSERT_TRUE(opened);
    EXPECT_TRUE(labelsOf(opened).contains("Kreirana je baza arvenrs_00123_2027.")) << labelsOf(opened).toStdString();
    EXPECT_TRUE(labelsOf(opened).contains("Iskopirano tabela: ")) << labelsOf(opened).toStdString();
    enterOnFocused(opened);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->busy() && panel->selectedYear() == u"2027"; }, 20000));

    // The firm entered on 2027: every start-up check passes and the dialog closes by itself.
    AppSession session = test::roadDemoSession(server, token);
    session.posGod = QStringLiteral("2027");
    session.availableYears = {QStringLiteral("2025"), QStringLiteral("2026"), QStringLiteral("2027")};
    LocalDb::instance().initForSession(session).waitForFinished();
    QPointer<AppSelectorScreen> selector = test::roadSelector(session, host);
    ASSERT_TRUE(selector && selector->startupReady());
    EXPECT_EQ(test::shownWidget<ZuvStartupDialog>(), nullptr) << "nothing stopped the start";
    EXPECT_TRUE(selector->yearError().isEmpty()) << selector->yearError().toStdString();
    EXPECT_EQ(selector->session().posGod, "2027");
    test::endRoadClient(selector);

    // "Prenos P.S. – Finansijsko" from the panel on 2027: from 2026 into 2027, as "90 – Početno stanje".
    enterOn(panel->findChild<QPushButton*>(QStringLiteral("databasePsFinance")));
    auto* transfer = arrived<QFrame>("psTransferDialog");
    ASSERT_TRUE(transfer);
    auto* submit = transfer->findChild<QPushButton*>(QStringLiteral("psSubmit"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return submit->isEnabled(); }, 20000)) << labelsOf(transfer).toStdString();
    EXPECT_TRUE(labelsOf(transfer).contains("Izvorna godina: 2026")) << labelsOf(transfer).toStdString();
    EXPECT_EQ(transfer->findChild<QComboBox*>(QStringLiteral("psTargetYear"))->currentText(), "2027");
    EXPECT_EQ(transfer->findChild<QComboBox*>(QStringLiteral("psOrderKind"))->currentText(), "90 – Početno stanje");
    enterOn(submit);
    ZuvConfirmDialog* confirm = arrived("psConfirm");
    ASSERT_TRUE(confirm);
    EXPECT_TRUE(labelsOf(confirm).contains("Odredisna godina: 2027\nNalog: 90-    1")) << labelsOf(confirm).toStdString();
    enterOnFocused(confirm);
    ZuvConfirmDialog* done = arrived("psDone");
    ASSERT_TRUE(done);
    sql::Database year(server.dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2027.db"));
    const auto lines = year.query(QStringLiteral("SELECT dug, pot FROM fin_glk WHERE TRIM(vnal) = '90' AND TRIM(nalog) = '1'"));
    ASSERT_FALSE(lines.isEmpty());
    ZuvNumber debit = ZuvNumber::fromInt(0), credit = ZuvNumber::fromInt(0);
    for (const QStringList& r : lines) {
        debit = debit + ZuvNumber::parse(r[0]);
        credit = credit + ZuvNumber::parse(r[1]);
    }
    EXPECT_EQ(debit.fixed(2), credit.fixed(2)) << "one balanced order";
    EXPECT_TRUE(labelsOf(done).contains("Preneto stavki: " + QString::number(lines.size()))) << labelsOf(done).toStdString();
    enterOnFocused(done);
    delete panel;
}
