// The console as the main operator meets it: real widgets offscreen, keys sent, against zuv_server.

#include "admin/console/supervisor_activation_code_dialog.h"
#include "admin/console/supervisor_apps_dialog.h"
#include "admin/console/supervisor_operator_devices_dialog.h"
#include "admin/console/supervisor_operator_details_dialog.h"
#include "admin/console/supervisor_help_test_support.h"
#include "mail/dialogs/email_reading_grant.h"

#include "app/session/login_http.h"
#include "testing/zuv_reply_gate.h"
#include "testing/zuv_server_test_call.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/table/zuv_thin_scroll_bar.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_button_busy.h"
#include "ui/widgets/zuv_button_style.h"
#include "ui/widgets/zuv_icon.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>
#include <QTcpServer>
#include <QStyle>
#include <QTest>
#include "ui/table/zuv_table.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zuv;
using namespace zuv::admin;
using namespace zuv::test;

namespace {

class SupervisorConsole : public ZuvServerSuite
{
protected:
    void SetUp() override
    {
        m_window.resize(1400, 900);
        m_window.show();
    }
    void TearDown() override
    {
        for (ZuvDialogSurface* s : ZuvDialogSurface::openOn(&m_window))
            s->finish();
        QCoreApplication::processEvents();
    }
    // `url`: the server's own, or a gate's in front of it.
    SupervisorAppsDialog* open(const QString& operId = "00", const QString& url = s_server->url())
    {
        m_token = login(operId);
        m_running.emplace(showSupervisorAppsDialog(&m_window, url, m_token, ZuvServerProcess::demoUserId(), {}));
        SupervisorAppsDialog* console = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (console = m_window.findChild<SupervisorAppsDialog*>()) && !console->loading(); }, 20000));
        return console;
    }
    QJsonObject serverRow(const QString& operId)
    {
        for (const QJsonObject& r : server::ApiClient(s_server->url()).adminTableList("nvx_oper", login()).result()) {
            if (r.value("oper_id").toString() == operId)
                return r;
        }
        return {};
    }
    static int column(QTableWidget* grid, const QString& title)
    {
        for (int c = 0; c < grid->columnCount(); ++c) {
            if (grid->horizontalHeaderItem(c)->text() == title)
                return c;
        }
        return -1;
    }
    static void key(QWidget* w, Qt::Key k) { QTest::keyClick(w, k); }

    QWidget m_window;
    QString m_token;
    std::optional<QCoro::Task<std::optional<bool>>> m_running;
};

TEST_F(SupervisorConsole, MainOperatorChangesLettersAndEmailByKeysAndSaves)
{
    ZuvReplyGate gate(s_server->port());
    SupervisorAppsDialog* console = open("00", gate.url());
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(console->error(), "");
    EXPECT_TRUE(console->titleText().startsWith("Firma: (00123) Demo Trgovina d.o.o. (PIB:")) << console->titleText().toStdString();
    EXPECT_EQ(console->findChild<QLabel*>("supervisorAllowedInfo")->text(),
              "Dozvoljene aplikacije na nivou operatera: Robno, Finansijsko, Kasa (POS), Zarade, Robni izveštaji, "
              "Finansijski izveštaji, eRačuni, eOtpremnice, Fiskalni računi.");
    QTableWidget* grid = console->operatorsGrid();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->hasFocus(); }, 5000));
    EXPECT_EQ(console->selectedOperId(), "00");
    // Down to "01", over to its "Finansijsko" box, Space ticks it.
    key(grid, Qt::Key_Down);
    EXPECT_EQ(console->selectedOperId(), "01");
    const int fin = column(grid, "Finansijsko");
    grid->setCurrentCell(1, fin);
    key(grid, Qt::Key_Space);
    EXPECT_EQ(grid->item(1, fin)->checkState(), Qt::Checked);
    // Typing into the e-mail cell starts its editor; Enter commits it.
    grid->setCurrentCell(1, column(grid, "eMail"));
    key(grid, Qt::Key_F2);
    auto* editor = grid->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "novi.magacin@example.invalid");
    key(editor, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return console->operatorById("01")->email == "novi.magacin@example.invalid"; }, 5000));
    EXPECT_EQ(console->findChild<QLabel*>("supervisorChanged")->text(), "Izmenjeno redova: 1");
    saveScreenshot(console, "supervisor_console_operators");
    // Each action wears its icon: "Proveri" a shield, the summary row's two its own, the bar's two theirs;
    // "Primeni na celu kolonu:" stands semi-bold.
    const auto drawn = [](const QIcon& icon) { return icon.pixmap(QSize(16, 16)).toImage(); };
    const int summary = grid->rowCount() - 1;
    const int activation = column(grid, "Aktivacija");
    EXPECT_EQ(grid->item(0, activation)->text(), "Proveri");
    EXPECT_EQ(drawn(grid->item(0, activation)->icon()), drawn(zuvIcon(ZuvIcon::Shield)));
    EXPECT_EQ(grid->item(summary, activation)->text(), "Čekiraj sve");
    EXPECT_EQ(drawn(grid->item(summary, activation)->icon()), drawn(zuvIcon(ZuvIcon::DoneAll)));
    EXPECT_EQ(grid->item(summary, column(grid, "Uređaji"))->text(), "Dečekiraj sve");
    EXPECT_EQ(drawn(grid->item(summary, column(grid, "Uređaji"))->icon()), drawn(zuvIcon(ZuvIcon::RemoveDone)));
    EXPECT_EQ(grid->item(summary, column(grid, "eMail"))->font().weight(), QFont::DemiBold);
    EXPECT_EQ(drawn(console->findChild<QPushButton*>("supervisorReport")->icon()), drawn(zuvIcon(ZuvIcon::Description)));
    EXPECT_EQ(drawn(console->findChild<QPushButton*>("supervisorAddAll")->icon()), drawn(zuvIcon(ZuvIcon::Checklist)));

    auto* save = console->findChild<QPushButton*>("supervisorSave");
    // The save's answers are held back: on a loaded machine they could otherwise all come before
    // the console is read, and the circle would be gone already.
    gate.hold();
    QTest::mouseClick(save, Qt::LeftButton);
    // While the rows go out, an 18-pixel circle stands in place of the label.
    ASSERT_FALSE(m_running->isReady());
    EXPECT_TRUE(ZuvButtonBusy::of(save)->isBusy());
    EXPECT_TRUE(save->text().isEmpty());
    EXPECT_EQ(save->accessibleName(), "Sačuvaj promene");
    EXPECT_EQ(save->iconSize(), QSize(18, 18));
    saveScreenshot(console, "supervisor_console_saving");
    ASSERT_TRUE(gate.waitForKeptAnswer()) << "the held call goes by the gate";
    gate.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_running->isReady(); }, 20000));
    const QJsonObject row = serverRow("01");
    EXPECT_EQ(row.value("apl").toString(), "RFr");
    EXPECT_EQ(row.value("email").toString(), "novi.magacin@example.invalid");
}

TEST_F(SupervisorConsole, WhileTheConsoleLoadsACentredCircleTurns)
{
    // A listener that takes the connection and never answers: the load waits.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort());
    m_running.emplace(showSupervisorAppsDialog(&m_window, url, login(), ZuvServerProcess::demoUserId(), {}));
    SupervisorAppsDialog* console = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (console = m_window.findChild<SupervisorAppsDialog*>()) != nullptr; }, 10000));
    auto* circle = console->findChild<ZuvBusyIndicator*>("supervisorLoading");
    ASSERT_NE(circle, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return circle->isVisible() && circle->isAnimating(); }, 10000));
    EXPECT_TRUE(console->loading());
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(circle->geometry().center().x() - circle->parentWidget()->width() / 2) <= 1; }, 10000));
    saveScreenshot(console, "supervisor_console_loading");
    // The listener's end fails the wait; the console then says so and the circle stops.
    silent.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !console->loading(); }, 30000));
    EXPECT_FALSE(circle->isAnimating());
    // Closed by "Izlaz", and gone before the next test looks for its own.
    auto* exit = console->findChild<QPushButton*>("supervisorExit");
    exit->setFocus();
    QTest::keyClick(exit, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_running->isReady() && !m_window.findChild<SupervisorAppsDialog*>(); }, 10000));
}

// Every column heading of the operators grid stands whole, the applications' long names too; on a
// laptop's 1366 x 768 "Finansijski izveštaji", brought into view, stands whole inside the grid.
TEST_F(SupervisorConsole, TheOperatorsGridHeadingsStandWhole)
{
    for (const QSize size : {QSize(1400, 900), QSize(1366, 768)}) {
        SCOPED_TRACE(size.width());
        m_window.resize(size);
        SupervisorAppsDialog* console = open();
        ASSERT_NE(console, nullptr);
        QTableWidget* grid = console->operatorsGrid();
        ASSERT_TRUE(QTest::qWaitFor([&] { return grid->isVisible() && grid->columnCount() > 5; }, 5000));
        QHeaderView* header = grid->horizontalHeader();
        const int financial = column(grid, "Finansijski izveštaji");
        ASSERT_GE(financial, 0);
        for (int c = 0; c < grid->columnCount(); ++c) {
            const QString text = grid->horizontalHeaderItem(c)->text();
            EXPECT_GE(header->sectionSize(c), header->fontMetrics().horizontalAdvance(text) + 8) << text.toStdString();
        }
        grid->scrollTo(grid->model()->index(0, financial));
        const auto shownWhole = [&] {
            const int left = header->sectionViewportPosition(financial);
            return left >= 0 && left + header->sectionSize(financial) <= grid->viewport()->width();
        };
        ASSERT_TRUE(QTest::qWaitFor(shownWhole, 5000))
            << header->sectionViewportPosition(financial) << " + " << header->sectionSize(financial) << " in " << grid->viewport()->width();
        saveScreenshot(console, QStringLiteral("supervisor_operators_headings_%1").arg(size.width()));
        console->findChild<QPushButton*>("supervisorExit")->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_running->isReady() && !m_window.findChild<SupervisorAppsDialog*>(); }, 10000));
    }
}

// The summary row's "Čekiraj sve" and "Dečekiraj sve" stand whole on one line beside their marks,
// in a narrow main window as in a wide one.
TEST_F(SupervisorConsole, TheColumnActionsStandWholeOnOneLine)
{
    for (const int width : {640, 1000}) {
        SCOPED_TRACE(width);
        m_window.resize(width, 700);
        SupervisorAppsDialog* console = open();
        ASSERT_NE(console, nullptr);
        QTableWidget* grid = console->operatorsGrid();
        ASSERT_TRUE(QTest::qWaitFor([&] { return grid->isVisible() && grid->rowCount() > 1; }, 5000));
        const int summary = grid->rowCount() - 1;
        for (const int c : {3, 4}) {
            QTableWidgetItem* item = grid->item(summary, c);
            ASSERT_NE(item, nullptr);
            const QRect cell = grid->visualRect(grid->model()->index(summary, c));
            const int needed = grid->fontMetrics().horizontalAdvance(item->text()) + grid->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, grid) + 20;
            EXPECT_GE(cell.width(), needed) << item->text().toStdString();
            EXPECT_FALSE(item->icon().isNull()) << item->text().toStdString();
        }
        saveScreenshot(console, QStringLiteral("supervisor_column_actions_%1").arg(width));
        auto* exit = console->findChild<QPushButton*>("supervisorExit");
        exit->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_running->isReady() && !m_window.findChild<SupervisorAppsDialog*>(); }, 10000));
    }
}

// In a narrow window the operators grid scrolls sideways by pixels: a press in the middle of its
// bar below the grid puts the content half-way along, not at the edge of the nearest column.
TEST_F(SupervisorConsole, TheOperatorsGridScrollsSidewaysByPixels)
{
    m_window.resize(640, 700);
    SupervisorAppsDialog* console = open();
    ASSERT_NE(console, nullptr);
    QTableWidget* grid = console->operatorsGrid();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->isVisible() && grid->rowCount() > 1; }, 5000));
    QScrollBar* bar = grid->horizontalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible() && bar->width() > 100; }, 5000));
    EXPECT_EQ(bar->height(), 12);
    // The program's thin bars, 12 across, the vertical one shown too though the rows fit.
    EXPECT_NE(qobject_cast<ZuvThinScrollBar*>(bar), nullptr);
    auto* rowsBar = qobject_cast<ZuvThinScrollBar*>(grid->verticalScrollBar());
    ASSERT_NE(rowsBar, nullptr);
    EXPECT_TRUE(rowsBar->isVisible());
    EXPECT_EQ(rowsBar->width(), 12);
    QHeaderView* header = grid->horizontalHeader();
    const int hidden = header->length() - grid->viewport()->width();
    ASSERT_GT(hidden, 100) << "the grid fits its window";
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, 6));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, 6));
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(header->offset() - hidden / 2) <= 2; }, 5000))
        << header->offset() << " of " << hidden;
    // The cells follow the heading: the first column's left edge stands as far left as the heading's.
    EXPECT_EQ(grid->visualRect(grid->model()->index(0, 0)).left(), -header->offset());
    saveScreenshot(console, "supervisor_operators_sideways_half");
}

// The console's marks, sizes and filled actions as the user sees them: the info line and the hint
// in 12 points (the hint in italics), the link mark on the external operators, the settings mark on
// the registry, "Sačuvaj promene" filled in a bar 48 high, and on the firms tab "Izlaz" filled.
TEST_F(SupervisorConsole, TheConsolesLinesMarksAndFilledActionsAreDrawn)
{
    SupervisorAppsDialog* console = open();
    ASSERT_NE(console, nullptr);
    auto* info = console->findChild<QLabel*>("supervisorAllowedInfo");
    auto* hint = console->findChild<QLabel*>("supervisorDoubleClickHint");
    ASSERT_NE(info, nullptr);
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(info->font().pointSizeF(), 12);
    EXPECT_EQ(hint->font().pointSizeF(), 12);
    EXPECT_TRUE(hint->font().italic());
    EXPECT_EQ(zuvIconGlyph(console->findChild<QPushButton*>("supervisorExternalLinks")->icon()), std::optional<ZuvIcon>(ZuvIcon::Link));
    EXPECT_EQ(zuvIconGlyph(console->findChild<QPushButton*>("supervisorRegistry")->icon()), std::optional<ZuvIcon>(ZuvIcon::Settings));
    EXPECT_EQ(console->findChild<QWidget*>("supervisorActions")->height(), 48);
    // The grid's heading row is tinted, and its cells stand on one line, a long one cut.
    QTableWidget* grid = console->operatorsGrid();
    EXPECT_FALSE(grid->wordWrap());
    EXPECT_EQ(grid->textElideMode(), Qt::ElideRight);
    QHeaderView* heading = grid->horizontalHeader();
    const QImage head = heading->grab(QRect(heading->sectionViewportPosition(1) + 4, 2, 20, heading->height() - 4)).toImage();
    EXPECT_EQ(head.pixelColor(head.width() - 2, head.height() / 2), QColor(0xE0, 0xE4, 0xEA));
    const auto filled = [](QWidget* button) {
        const QImage image = button->grab().toImage();
        int primary = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                primary += image.pixelColor(x, y) == zuvButtonPrimaryColor() ? 1 : 0;
        return primary > image.width() * image.height() / 3;
    };
    auto* save = console->findChild<QPushButton*>("supervisorSave");
    ASSERT_TRUE(QTest::qWaitFor([&] { return save->isVisible() && save->isEnabled(); }, 5000));
    EXPECT_TRUE(filled(save));
    console->findChild<QPushButton*>("supervisorTabFirms")->click();
    auto* exit = console->findChild<QPushButton*>("supervisorFirmsExit");
    ASSERT_TRUE(QTest::qWaitFor([&] { return exit->isVisible(); }, 5000));
    EXPECT_TRUE(filled(exit));
    saveScreenshot(console, "supervisor_console_filled_actions");
}

// The console's content follows the main window's size less 80 x 170, within 760..1680 x 480..760,
// also when the main window is resized while the console is open.
TEST_F(SupervisorConsole, TheConsoleFollowsTheMainWindowsSize)
{
    SupervisorAppsDialog* console = open();
    ASSERT_NE(console, nullptr);
    const int chrome = console->height() - std::clamp(m_window.height() - 170, 480, 760);
    const struct
    {
        QSize window;
        QSize content;
    } cases[] = {{{1000, 700}, {920, 530}}, {{3000, 1200}, {1680, 760}}, {{700, 500}, {760, 480}}};
    for (const auto& c : cases) {
        m_window.resize(c.window);
        ASSERT_TRUE(QTest::qWaitFor([&] { return console->width() == c.content.width() && console->height() - chrome == c.content.height(); }, 5000))
            << c.window.width() << "x" << c.window.height() << " gives " << console->width() << "x" << console->height() - chrome;
    }
}

TEST_F(SupervisorConsole, NothingToSaveSaysSoAndClosesTheConsole)
{
    SupervisorAppsDialog* console = open();
    ASSERT_NE(console, nullptr);
    QPointer<SupervisorAppsDialog> alive(console);
    QTest::mouseClick(console->findChild<QPushButton*>("supervisorSave"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_running->isReady(); }, 10000));
}

TEST_F(SupervisorConsole, ColumnBoxClearsALetterSomeOperatorsHaveForAll)
{
    SupervisorAppsDialog* console = open();
    ASSERT_NE(console, nullptr);
    QTableWidget* grid = console->operatorsGrid();
    const int robni = column(grid, "Robni izveštaji");
    const int summary = grid->rowCount() - 1;
    // "00", "01" and the viewer "04" have r, "05" has not: the box is mixed and clears it for everyone.
    EXPECT_EQ(grid->item(summary, robni)->checkState(), Qt::PartiallyChecked);
    grid->setCurrentCell(summary, robni);
    key(grid, Qt::Key_Space);
    EXPECT_EQ(console->applicationColumnValue(u'r'), Qt::Unchecked);
    for (SupervisorOperRow* r : console->operators())
        EXPECT_FALSE(r->apl.contains(u'r')) << r->operId.toStdString();
    EXPECT_EQ(console->findChild<QLabel*>("supervisorChanged")->text(), "Izmenjeno redova: 3");
}

TEST_F(SupervisorConsole, EscClosesFromTheFirmsTabOnly)
{
    SupervisorAppsDialog* console = open();
    ASSERT_NE(console, nullptr);
    key(console->operatorsGrid(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_running->isReady());
    QTest::mouseClick(console->findChild<QPushButton*>("supervisorTabFirms"), Qt::LeftButton);
    auto* firms = console->findChild<ZuvTable*>("supervisor-firms-table");
    ASSERT_TRUE(QTest::qWaitFor([&] { return firms->hasFocus(); }, 5000));
    EXPECT_GE(firms->displayedCount(), 1);
    key(firms, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_running->isReady(); }, 5000));
}

// Tab leaves either grid for the console's buttons ("Firme", "Izveštaj", the database's), and
// comes round to the grid again.
TEST_F(SupervisorConsole, TabLeavesTheGridsForTheButtons)
{
    SupervisorAppsDialog* console = open();
    ASSERT_NE(console, nullptr);
    auto* firms = console->findChild<ZuvTable*>("supervisor-firms-table");
    for (QAbstractScrollArea* grid : {static_cast<QAbstractScrollArea*>(console->operatorsGrid()), static_cast<QAbstractScrollArea*>(firms)}) {
        SCOPED_TRACE(grid->objectName().toStdString());
        if (grid == firms) {
            console->findChild<QPushButton*>("supervisorTabFirms")->click();
            ASSERT_TRUE(QTest::qWaitFor([&] { return firms->isVisible(); }, 5000));
        }
        grid->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return grid->hasFocus(); }, 5000));
        QStringList reached;
        for (int i = 0; i < 30 && (reached.isEmpty() || QApplication::focusWidget() != grid); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached.append(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
        }
        // The two tab buttons are one stop (the arrows choose between them).
        EXPECT_TRUE(reached.contains(u"supervisorTabOperators") || reached.contains(u"supervisorTabFirms")) << reached.join(u',').toStdString();
        EXPECT_TRUE(reached.contains(u"supervisorRegistry")) << reached.join(u',').toStdString();
        if (grid != firms)
            EXPECT_TRUE(reached.contains(u"supervisorReport")) << reached.join(u',').toStdString();
        EXPECT_EQ(QApplication::focusWidget(), grid) << "Tab comes round to the grid";
    }
}

TEST_F(SupervisorConsole, DetailsDialogSetsAPasswordThatLogsIn)
{
    ZuvReplyGate gate(s_server->port());
    SupervisorAppsDialog* console = open("00", gate.url());
    ASSERT_NE(console, nullptr);
    QTableWidget* grid = console->operatorsGrid();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->hasFocus(); }, 5000));
    // The cashier stands above the sales representative's operator "06" and the bookkeeper "08",
    // the last row.
    key(grid, Qt::Key_End);
    key(grid, Qt::Key_Up);
    key(grid, Qt::Key_Up);
    EXPECT_EQ(console->selectedOperId(), "05");
    key(grid, Qt::Key_Return);
    SupervisorOperatorDetailsDialog* details = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (details = m_window.findChild<SupervisorOperatorDetailsDialog*>()) != nullptr; }, 5000));
    EXPECT_EQ(details->findChild<QLabel*>("detailsTitle")->text(), "05 - Kasir Jovanović");
    auto* password = details->findChild<QLineEdit*>("detailsPassword");
    auto* confirm = details->findChild<QLineEdit*>("detailsPasswordConfirm");
    QTest::keyClicks(password, "kasa-2027");
    QTest::keyClicks(confirm, "kasa-2028");
    key(confirm, Qt::Key_Return);
    EXPECT_EQ(details->error(), "Nova lozinka i potvrda lozinke nisu iste.");
    confirm->clear();
    QTest::keyClicks(confirm, "kasa-2027");
    details->findChild<QCheckBox*>("detailsReadonly")->setChecked(true);
    // The passwords stand hidden as bullets; the cashier's two devices sign off by the sign-out
    // mark; the note under them is in small semi-bold type.
    EXPECT_EQ(password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password), 0x2022);
    EXPECT_EQ(confirm->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, confirm), 0x2022);
    auto* signOff = details->findChild<QPushButton*>("detailsSignOffDEVICE1");
    ASSERT_NE(signOff, nullptr);
    EXPECT_EQ(zuvIconGlyph(signOff->icon()), std::optional<ZuvIcon>(ZuvIcon::Logout));
    auto* note = details->findChild<QLabel*>("detailsDevicesNote");
    ASSERT_NE(note, nullptr);
    EXPECT_LT(note->font().pointSizeF(), password->font().pointSizeF());
    saveScreenshot(details, "supervisor_operator_details");
    // The save's answer is held back, so that the dialog is read while it surely saves.
    gate.hold();
    key(confirm, Qt::Key_Return);
    // While it saves, a small ring stands in place of "Sačuvaj".
    auto* detailsSave = details->findChild<QPushButton*>("detailsSave");
    ASSERT_NE(detailsSave, nullptr);
    EXPECT_TRUE(ZuvButtonBusy::of(detailsSave)->isBusy());
    EXPECT_TRUE(detailsSave->text().isEmpty());
    EXPECT_EQ(detailsSave->accessibleName(), "Sačuvaj");
    EXPECT_FALSE(details->findChild<QPushButton*>("detailsCancel")->isEnabled());
    ASSERT_TRUE(gate.waitForKeptAnswer()) << "the held call goes by the gate";
    gate.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window.findChild<SupervisorOperatorDetailsDialog*>() == nullptr
                                             || !m_window.findChild<SupervisorOperatorDetailsDialog*>()->isVisible(); }, 20000));
    EXPECT_FALSE(server::test::login(s_server->url(), "kasir", "kasa-2027", "05").isEmpty());
    EXPECT_TRUE(server::test::login(s_server->url(), "kasir", s_server->demoPassword("05"), "05").isEmpty());
    EXPECT_TRUE(console->operatorById("05")->readonly);
    EXPECT_FALSE(console->operatorById("05")->changed()); // saved by the dialog, not waiting for "Sačuvaj promene"
    EXPECT_EQ(serverRow("05").value("readonly"), QJsonValue(true));
}

TEST_F(SupervisorConsole, ARefusedSaveShowsTheServersTextAndKeepsTheRowChanged)
{
    SupervisorAppsDialog* console = open();
    ASSERT_NE(console, nullptr);
    server::test::setFault(s_server->url(), "POST", "/admin/table/save", 403,
                           R"({"detail":"Samo glavni operater (00) sme ovu radnju."})");
    console->toggleReadonly(console->operatorById("01"), true);
    QCoro::Task<bool> saving = console->saveChanges();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !console->saving(); }, 20000));
    server::test::clearFaults(s_server->url());
    EXPECT_TRUE(console->error().contains("Samo glavni operater (00) sme ovu radnju.")) << console->error().toStdString();
    EXPECT_TRUE(console->operatorById("01")->changed());
    EXPECT_TRUE(console->findChild<QLabel*>("supervisorError")->isVisible());
}

TEST_F(SupervisorConsole, ActivationCodeShowsAsItArrivesWithItsValidityAndCopies)
{
    SupervisorAppsDialog* console = open();
    ASSERT_NE(console, nullptr);
    QTableWidget* grid = console->operatorsGrid();
    // "Proveri" of "01" before any code was asked for.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, 3)).center());
    SupervisorActivationCodeDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = m_window.findChild<SupervisorActivationCodeDialog*>()) && !dialog->refreshing(); }, 10000));
    EXPECT_EQ(dialog->findChild<QLabel*>("activationCode")->text(), "Kod još nije zatražen.");
    EXPECT_EQ(dialog->findChild<QLabel*>("activationValidity")->text(), "Nema aktivnog koda.");
    EXPECT_FALSE(dialog->findChild<QPushButton*>("activationCopy")->isEnabled());
    const auto drawn = [](const QIcon& icon) { return icon.pixmap(QSize(16, 16)).toImage(); };
    EXPECT_EQ(drawn(dialog->findChild<QPushButton*>("activationCopy")->icon()), drawn(zuvIcon(ZuvIcon::Copy)));
    EXPECT_EQ(drawn(dialog->findChild<QPushButton*>("activationCheck")->icon()), drawn(zuvIcon(ZuvIcon::Refresh)));
    EXPECT_EQ(dialog->width(), 460);
    // The operator asks for a code on a new device: it shows within one check.
    const QString pib = server::ApiClient(s_server->url()).adminTableList("nvx_user", login()).result().value(0).value("pib").toString();
    // By the e-mail "01" has now: an earlier test of the suite may have changed it.
    const QString email = console->operatorById("01")->email;
    ASSERT_EQ(call(s_server->url(), "POST", "/activation/request", {{"pib", pib}, {"email", email}}).status, 200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->code().size() == 6; }, 8000));
    const QString validity = dialog->findChild<QLabel*>("activationValidity")->text();
    EXPECT_TRUE(validity.startsWith(QString::fromUtf8("Važi do: "))) << validity.toStdString();
    EXPECT_EQ(validity, registrationExpiryText(console->operatorById("01")->checkDt, dialog->code(), QDateTime::currentDateTime()));
    // The stored UTC time, shown in Belgrade, is an hour or two ahead of UTC.
    const QDateTime utc = QDateTime::fromString(console->operatorById("01")->checkDt, Qt::ISODate);
    EXPECT_EQ(registrationExpiryText(console->operatorById("01")->checkDt, "1", utc, QTimeZone("Europe/Belgrade")),
              QString::fromUtf8("Važi do: ") + utc.addSecs(300).toTimeZone(QTimeZone("Europe/Belgrade")).toString("dd.MM.yyyy HH:mm:ss"));
    EXPECT_EQ(dialog->findChild<QLabel*>("activationAddress")->text(), "127.0.0.1");
    saveScreenshot(dialog, "supervisor_activation_code");
    QTest::mouseClick(dialog->findChild<QPushButton*>("activationCopy"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), dialog->code());
    EXPECT_EQ(dialog->notice(), "Aktivacioni kod je kopiran.");
}

TEST_F(SupervisorConsole, ADeviceIsSignedOffFromTheDevicesDialog)
{
    SupervisorAppsDialog* console = open();
    ASSERT_NE(console, nullptr);
    QTableWidget* grid = console->operatorsGrid();
    // The demo cashier, below the viewer "04", works on two devices.
    ASSERT_EQ(grid->item(3, 4)->text(), "2");
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(3, 4)).center());
    SupervisorOperatorDevicesDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = m_window.findChild<SupervisorOperatorDevicesDialog*>()) != nullptr; }, 10000));
    EXPECT_EQ(dialog->findChild<QLabel*>("devicesTitle")->text(), QString::fromUtf8("Uređaji — 05 / Kasir Jovanović"));
    saveScreenshot(dialog, "supervisor_operator_devices");
    QPushButton* off = dialog->findChild<QPushButton*>("devicesSignOffDEVICE1");
    ASSERT_NE(off, nullptr);
    // Each card heads with its slot and name in bold; its sign-off wears the sign-out icon.
    auto* heading = dialog->findChild<QLabel*>("deviceCardTitleDEVICE1");
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), QString::fromUtf8("DEVICE1: Kasa 1"));
    EXPECT_TRUE(heading->font().bold());
    EXPECT_EQ(zuvIconGlyph(off->icon()), std::optional<ZuvIcon>(ZuvIcon::Logout));
    off->setFocus();
    QTest::keyClick(off, Qt::Key_Return);
    ZuvConfirmDialog* question = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (question = m_window.findChild<ZuvConfirmDialog*>("devicesSignOffQuestion")) != nullptr; }, 10000));
    // Answered by keys: "Ne" is marked first, the arrow moves the mark to "Da, odjavi", Enter.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto* marked = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        return marked && question->isAncestorOf(marked) && marked->text() == u"Ne";
    }, 10000));
    key(QApplication::focusWidget(), Qt::Key_Right);
    ASSERT_EQ(qobject_cast<QAbstractButton*>(QApplication::focusWidget())->text(), "Da, odjavi");
    EXPECT_EQ(zuvIconGlyph(qobject_cast<QAbstractButton*>(QApplication::focusWidget())->icon()), std::optional<ZuvIcon>(ZuvIcon::Logout));
    key(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->changed() && !dialog->busy(); }, 10000)) << dialog->error().toStdString();
    EXPECT_EQ(console->operatorById("05")->registeredDevices().size(), 1);
    EXPECT_EQ(grid->item(3, 4)->text(), "1");
    const QJsonObject row = serverRow("05");
    EXPECT_EQ(row.value("device1_id").toString(), "kasa-tablet"); // the other device stays
    EXPECT_EQ(row.value("device2_id").toString(), "");
}

TEST_F(SupervisorConsole, OverlappingLoadsLeaveOneCopyOfEveryRow)
{
    SupervisorAppsDialog* console = open();
    ASSERT_NE(console, nullptr);
    // The second load overtakes the first while it waits; what the first reads afterwards is dropped.
    QCoro::Task<> first = console->loadData();
    QCoro::Task<> second = console->loadData();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.isReady() && second.isReady(); }, 20000));
    EXPECT_EQ(console->operators().size(), 6);
    EXPECT_EQ(console->firms().size(), 3);
    EXPECT_EQ(console->operatorsGrid()->rowCount(), 7); // six operators and the column row
}

// Refused from its first reading on, the console says what that reading was told and lists nothing.
TEST_F(SupervisorConsole, ARefusedLoadShowsTheFirstReadingsTextAndNoRows)
{
    const QString stale = QStringLiteral("token-koji-server-ne-zna");
    QString expected;
    try {
        (void)server::ApiClient(s_server->url()).adminTableList("nvx_user", stale, {}, ZuvServerProcess::demoUserId()).result();
    } catch (...) {
        expected = cleanErrorMessage(std::current_exception()).trimmed();
    }
    ASSERT_FALSE(expected.isEmpty());
    m_running.emplace(showSupervisorAppsDialog(&m_window, s_server->url(), stale, ZuvServerProcess::demoUserId(), {}));
    SupervisorAppsDialog* console = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (console = m_window.findChild<SupervisorAppsDialog*>()) && !console->loading(); }, 20000));
    EXPECT_EQ(console->error(), expected);
    EXPECT_TRUE(console->operators().isEmpty());
    EXPECT_TRUE(console->firms().isEmpty());
    EXPECT_TRUE(console->links().isEmpty());
}

} // namespace

namespace {

TEST_F(SupervisorConsole, EachOperatorsEmailReadingIsSwitchedInItsColumnAndSavedAtOnce)
{
    SupervisorAppsDialog* console = open();
    ASSERT_NE(console, nullptr);
    QTableWidget* grid = console->operatorsGrid();
    const int at = column(grid, QStringLiteral("Email očitavanje"));
    ASSERT_GE(at, 0);
    int row = -1;
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->item(r, 0) && grid->item(r, 0)->text() == "01")
            row = r;
    ASSERT_GE(row, 0);
    auto* grant = qobject_cast<mail::EmailReadingGrant*>(grid->cellWidget(row, at));
    ASSERT_NE(grant, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !grant->busy(); }, 20000));
    ASSERT_TRUE(grant->enabled().has_value()) << grant->errorText().toStdString();
    const bool before = *grant->enabled();
    grant->box()->setFocus();
    key(grant->box(), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !grant->busy() && grant->enabled() == !before; }, 20000)) << grant->errorText().toStdString();
    const mail::EmailReadingAccess access(s_server->url(), login());
    EXPECT_EQ(access.callNow("access", {{"oper_id", "01"}}).value("enabled") == QJsonValue(true), !before);
    grid->scrollTo(grid->model()->index(row, at));
    QApplication::processEvents();
    test::saveScreenshot(console->window(), "supervisor_email_reading_column");
    key(grant->box(), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !grant->busy() && grant->enabled() == before; }, 20000));
}

// By keys alone: the grid has the focus, F1 opens the console's help; Enter opens an operator's
// details with the e-mail focused, Tab walks its fields and buttons in reading order, F1 opens its
// own help and Esc closes it and gives the grid the keys back.
TEST_F(SupervisorConsole, TheConsoleAndAnOperatorsDetailsAreWalkedByKeys)
{
    const RecordedHelp help(&m_window);

    SupervisorAppsDialog* console = open();
    ASSERT_NE(console, nullptr);
    QTableWidget* grid = console->operatorsGrid();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->hasFocus(); }, 5000));
    key(grid, Qt::Key_F1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return help.topics().contains(u"table.supervisor_apps"); }, 5000)) << help.topics().join(u',').toStdString();
    // Tab from the grid: the rows' e-mail reading switches that can be used now, the buttons below,
    // then round to the tab switch and the buttons above.
    const auto grants = grid->findChildren<mail::EmailReadingGrant*>();
    ASSERT_FALSE(grants.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::none_of(grants.begin(), grants.end(), [](auto* g) { return g->busy(); }); }, 20000));
    const QStringList consoleRoad = tabRoad(console);
    const qsizetype report = consoleRoad.indexOf(u"supervisorReport");
    ASSERT_GT(report, 1) << consoleRoad.join(u',').toStdString();
    for (qsizetype i = 1; i < report; ++i)
        EXPECT_TRUE(consoleRoad[i] == u"QCheckBox" || consoleRoad[i] == u"QToolButton") << consoleRoad.join(u',').toStdString();
    EXPECT_EQ((consoleRoad.mid(0, 1) + consoleRoad.mid(report)).join(u',').toStdString(),
              "supervisor_operators_table,supervisorReport,supervisorAddAll,supervisorRefresh,supervisorSave,supervisorExit,"
              "supervisorTabOperators,supervisorExternalLinks,supervisorRegistry");
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->hasFocus(); }, 5000));

    // The cashier "05", who works on devices: their "Odjavi" buttons stand in the road too.
    key(grid, Qt::Key_Home);
    for (int i = 0; i < 8 && console->selectedOperId() != u"05"; ++i)
        key(grid, Qt::Key_Down);
    const QString operId = console->selectedOperId();
    ASSERT_EQ(operId, "05");
    ASSERT_FALSE(console->operatorById(operId)->registeredDevices().isEmpty());
    key(grid, Qt::Key_Return);
    SupervisorOperatorDetailsDialog* details = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (details = m_window.findChild<SupervisorOperatorDetailsDialog*>()) != nullptr; }, 5000));
    auto* email = details->findChild<QLineEdit*>("detailsEmail");
    ASSERT_TRUE(QTest::qWaitFor([&] { return email->hasFocus(); }, 5000));
    saveScreenshot(details->window(), "supervisor_operator_details_opened");
    QStringList road{"detailsEmail", "detailsUserName", "detailsFullName", "detailsPassword", "detailsPasswordConfirm",
                     "detailsLevel", "detailsReadonly"};
    for (const SupervisorRegisteredDevice& d : console->operatorById(operId)->registeredDevices())
        road.append("detailsSignOff" + d.slot);
    road.append({"detailsShowCode", "detailsCancel", "detailsSave"});
    EXPECT_EQ(tabRoad(details).join(u',').toStdString(), road.join(u',').toStdString());
    key(QApplication::focusWidget(), Qt::Key_F1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return help.topics().contains(u"table.operator_details"); }, 5000)) << help.topics().join(u',').toStdString();
    key(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window.findChild<SupervisorOperatorDetailsDialog*>() == nullptr; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->hasFocus(); }, 5000));
    EXPECT_FALSE(m_running->isReady());
}

// The row's "Proveri" and "Uređaji" by keys: the arrows reach their column, Space opens the
// activation code or the devices, Esc closes them and the grid has the keys again.
TEST_F(SupervisorConsole, ARowsCodeAndDevicesOpenBySpaceInTheirColumn)
{
    SupervisorAppsDialog* console = open();
    ASSERT_NE(console, nullptr);
    QTableWidget* grid = console->operatorsGrid();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->hasFocus(); }, 5000));
    for (int i = 0; i < 8 && console->selectedOperId() != u"05"; ++i)
        key(grid, Qt::Key_Down);
    ASSERT_EQ(console->selectedOperId(), "05");
    const auto toColumn = [&](const QString& title) {
        for (int i = 0; i < 12 && grid->currentColumn() != column(grid, title); ++i)
            key(grid, grid->currentColumn() < column(grid, title) ? Qt::Key_Right : Qt::Key_Left);
        return grid->currentColumn() == column(grid, title);
    };
    ASSERT_TRUE(toColumn("Aktivacija"));
    key(grid, Qt::Key_Space);
    SupervisorActivationCodeDialog* code = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (code = m_window.findChild<SupervisorActivationCodeDialog*>()) && code->isVisible(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() && code->window()->isAncestorOf(QApplication::focusWidget()) && !grid->hasFocus(); }, 5000));
    key(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window.findChild<SupervisorActivationCodeDialog*>() && grid->hasFocus(); }, 5000));
    ASSERT_TRUE(toColumn("Uređaji"));
    key(grid, Qt::Key_Space);
    SupervisorOperatorDevicesDialog* devices = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (devices = m_window.findChild<SupervisorOperatorDevicesDialog*>()) && devices->isVisible(); }, 5000));
    key(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window.findChild<SupervisorOperatorDevicesDialog*>() && grid->hasFocus(); }, 5000));
    EXPECT_EQ(console->selectedOperId(), "05");
    EXPECT_FALSE(m_running->isReady());
}

// The operators grid's whole key list, walked on the demo user's operators: the grid has the keys
// on open; the arrows, the page keys (with Ctrl the ends) and Home and End move the selection and
// bring its row into sight; a key held down does not run on by repeats; the keypad's Enter opens
// the selected operator's details, whose Esc gives the grid the keys back; Esc on the grid leaves
// the console open.
TEST_F(SupervisorConsole, TheOperatorsGridsKeysMoveTheSelectionAsListed)
{
    m_window.resize(1366, 768);
    SupervisorAppsDialog* console = open();
    ASSERT_NE(console, nullptr);
    QTableWidget* grid = console->operatorsGrid();
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->hasFocus(); }, 5000)) << "the grid has the keys on open";
    QStringList ids;
    for (const SupervisorOperRow* row : console->visibleOperators())
        ids.append(row->operId);
    const qsizetype n = ids.size();
    ASSERT_GE(n, 3) << ids.join(u',').toStdString();
    const auto at = [&](qsizetype i) { return ids[std::clamp<qsizetype>(i, 0, n - 1)]; };
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        qsizetype index;
    } steps[] = {
        {Qt::Key_Home, Qt::NoModifier, 0},
        {Qt::Key_Up, Qt::NoModifier, 0},
        {Qt::Key_Down, Qt::NoModifier, 1},
        {Qt::Key_Down, Qt::NoModifier, 2},
        {Qt::Key_Up, Qt::NoModifier, 1},
        {Qt::Key_End, Qt::NoModifier, n - 1},
        {Qt::Key_Down, Qt::NoModifier, n - 1},
        {Qt::Key_PageUp, Qt::NoModifier, n - 1 - 8},
        {Qt::Key_PageUp, Qt::ControlModifier, 0},
        {Qt::Key_PageDown, Qt::NoModifier, 8},
        {Qt::Key_PageDown, Qt::ControlModifier, n - 1},
        {Qt::Key_Home, Qt::NoModifier, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(QKeySequence(int(step.modifiers) | step.key).toString().toStdString());
        QTest::keyClick(grid, step.key, step.modifiers);
        ASSERT_TRUE(QTest::qWaitFor([&] { return console->selectedOperId() == at(step.index); }, 5000))
            << console->selectedOperId().toStdString() << " instead of " << at(step.index).toStdString();
        EXPECT_TRUE(grid->hasFocus());
    }
    // A held key: its repeats are not presses.
    for (int i = 0; i < 3; ++i) {
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(grid, &repeat);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(console->selectedOperId(), at(0)) << "repeats moved the selection";
    QTest::keyClick(grid, Qt::Key_End);
    ASSERT_TRUE(QTest::qWaitFor([&] { return console->selectedOperId() == at(n - 1); }, 5000));
    saveScreenshot(console->window(), "supervisor_operators_grid_keys_end");
    QTest::keyClick(grid, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_running->isReady()) << "Esc on the operators tab leaves the console open";
    QTest::keyClick(grid, Qt::Key_Enter, Qt::KeypadModifier);
    SupervisorOperatorDetailsDialog* details = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (details = m_window.findChild<SupervisorOperatorDetailsDialog*>()) != nullptr; }, 5000));
    auto* email = details->findChild<QLineEdit*>("detailsEmail");
    ASSERT_TRUE(QTest::qWaitFor([&] { return email->hasFocus(); }, 5000));
    key(email, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window.findChild<SupervisorOperatorDetailsDialog*>() == nullptr; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->hasFocus(); }, 5000));
    EXPECT_EQ(console->selectedOperId(), at(n - 1));
    EXPECT_FALSE(m_running->isReady());
}

} // namespace
