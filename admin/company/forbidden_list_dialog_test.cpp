// The forbidden warehouses and order kinds of one operator against zuv_server: the firm's whole
// list read with the operator's flags in any letter case, ticked by keys and saved as the complete
// set, and a failed load that cannot write and is tried again.
#include "admin/company/forbidden_list_dialog.h"
#include "app/server/server_test_support.h"
#include "app/server/sifarnici_api_client.h"
#include "appserver/demo/demo_data.h"
#include "testing/zuv_server_test_call.h"
#include "testing/zuv_session_test_support.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_button_busy.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QListWidget>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::admin;
using namespace zuv::test;

namespace {

// Each row covers one way a reply may be written: keys in capitals, a numeric code, a code with a
// leading blank, a numeric flag, and missing fields.
TEST(ForbiddenEntries, KeysInAnyCaseFlagsAsWordsAndCodesAsSent)
{
    const QJsonArray data = QJsonDocument::fromJson(R"([
        {"VNAL": "10", "Naziv": " Izvodi ", "ZABRANJEN": " DA "},
        {"vnal": 20, "naziv": "Ulazne", "zabranjen": "yes"},
        {"vnal": " 30", "naziv": "Izlazne", "zabranjen": "ne"},
        {"vnal": "40", "zabranjen": 1},
        {"vnal": "50", "naziv": "Bez oznake"},
        "nije objekat"
    ])").array();
    const QList<ForbiddenEntry> entries = forbiddenEntries(ForbiddenListKind::OrderKinds, data);
    // Six elements give five entries, because the plain string at the end is not an object and is
    // skipped.
    ASSERT_EQ(entries.size(), 5);
    // The name " Izvodi " loses its blanks while the code " 30" keeps its own. A missing name
    // reads as empty and a missing flag as allowed.
    const struct
    {
        const char* code;
        const char* name;
        bool forbidden;
    } expected[] = {{"10", "Izvodi", true}, {"20", "Ulazne", true}, {" 30", "Izlazne", false}, {"40", "", true}, {"50", "Bez oznake", false}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].code, QString::fromUtf8(expected[i].code));
        EXPECT_EQ(entries[i].name, QString::fromUtf8(expected[i].name));
        EXPECT_EQ(entries[i].forbidden, expected[i].forbidden);
    }
    EXPECT_EQ(forbiddenEntries(ForbiddenListKind::Warehouses, data).value(0).code, QString()); // warehouses read `sifra`
    EXPECT_TRUE(forbiddenEntries(ForbiddenListKind::Warehouses, QJsonValue(QStringLiteral("x"))).isEmpty());
}

// Drives the real dialog on a shown window against the suite's server. The tests share the
// forbidden set of operator "01" on that server, and the first one expects it to be empty, so a
// test that writes it has to leave it empty.
class ForbiddenLists : public DemoServerSuite
{
protected:
    // The window must be shown, because the tests look at visibility, keyboard focus and painted
    // pixels.
    void SetUp() override
    {
        m_window.resize(1000, 800);
        m_window.show();
    }
    // Closes dialogs that a test leaves open, such as one that stopped early at a failed assertion
    // or the one whose load never ends.
    void TearDown() override
    {
        for (ZuvDialogSurface* s : ZuvDialogSurface::openOn(&m_window))
            s->finish();
        QCoreApplication::processEvents();
    }
    // Opens the dialog and waits until its first load is over. A failed load ends the wait as
    // well, so the caller has to check error() itself; the result is null if no dialog appeared.
    ForbiddenListDialog* open(ForbiddenListKind kind)
    {
        m_running.emplace(showForbiddenListDialog(&m_window, demoSession({.firmName = kDemoFirmName}), kind, "01", "Magacioner Šarić"));
        ForbiddenListDialog* dialog = nullptr;
        // The assignment inside the condition is intended: the dialog is looked up anew on each
        // poll until it exists and has stopped loading.
        EXPECT_TRUE(QTest::qWaitFor([&] { return (dialog = m_window.findChild<ForbiddenListDialog*>()) && !dialog->loading(); }, 20000));
        return dialog;
    }
    // Asks the server directly, without the dialog, so the tests compare what was really stored
    // and not what the dialog believes.
    static QJsonArray serverForbidden()
    {
        QJsonArray codes;
        const QJsonObject reply = server::SifarniciApiClient(s_server->url())
                                      .magaciniZabraneList(ZuvServerProcess::demoFirmId(), "01", "2026", s_token)
                                      .result();
        for (const QJsonValue& e : reply.value("data").toArray())
            if (e.toObject().value("zabranjen").toBool())
                codes.append(e.toObject().value("sifra"));
        return codes;
    }

    // Declared before the task, so it is destroyed after it.
    QWidget m_window;
    // Holds the coroutine of the open dialog; once it is ready, the dialog has closed.
    std::optional<QCoro::Task<>> m_running;
};

TEST_F(ForbiddenLists, AWarehouseIsForbiddenByKeysAndTheWholeSetIsSaved)
{
    ForbiddenListDialog* dialog = open(ForbiddenListKind::Warehouses);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->error().isEmpty()) << dialog->error().toStdString();
    QListWidget* list = dialog->list();
    ASSERT_GE(list->count(), 2);
    // The filter is off, so the number of rows equals the number of entries that the counter
    // shows.
    EXPECT_EQ(dialog->counterText(), QStringLiteral("Zabranjeno: 0 / %1").arg(list->count()));
    EXPECT_TRUE(list->item(0)->text().endsWith("\nDozvoljen pristup"));
    // load() moves the focus to the list only after it succeeds, and the keys below need it there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->hasFocus(); }, 5000));
    // Space ticks the second warehouse, Enter saves and closes.
    QTest::keyClick(list, Qt::Key_Down);
    // The code is taken before the tick, since the tick makes the dialog rebuild its rows and any
    // item pointer held from before would be dead.
    const QString code = list->currentItem()->data(Qt::UserRole).toString();
    QTest::keyClick(list, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->forbidden() == QStringList{code}; }, 5000));
    // The forbidden list changes within the key press, but the row text follows only when the
    // delayed refresh runs, so it needs a wait of its own.
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->currentItem() && list->currentItem()->text().endsWith("\nZabranjen pristup"); }, 5000));
    EXPECT_EQ(dialog->counterText(), QStringLiteral("Zabranjeno: 1 / %1").arg(list->count()));
    {
        // A thin rule closes every entry; the chosen one still shows as chosen, its text in sight.
        const QImage shot = list->viewport()->grab().toImage();
        const QRect first = list->visualItemRect(list->item(0));
        // The bottom of the rectangle is its last row of pixels, which is where the rule is drawn.
        const QColor rule = shot.pixelColor(first.center().x(), first.bottom());
        const QColor mid = list->palette().color(QPalette::Mid);
        // The differences of the three colour channels are added up and may reach 39, so the rule
        // only has to be close to the palette colour and not equal to it.
        EXPECT_LT(std::abs(rule.red() - mid.red()) + std::abs(rule.green() - mid.green()) + std::abs(rule.blue() - mid.blue()), 40)
            << rule.name().toStdString();
        const QRect chosen = list->visualItemRect(list->currentItem());
        // Sampled 4 pixels in from the right edge, to meet the background of the row and not its
        // text.
        const QColor shown = shot.pixelColor(chosen.right() - 4, chosen.center().y());
        const QColor highlight = list->palette().color(QPalette::Highlight);
        EXPECT_LT(std::abs(shown.red() - highlight.red()) + std::abs(shown.green() - highlight.green()) + std::abs(shown.blue() - highlight.blue()), 12)
            << shown.name().toStdString();
    }
    saveScreenshot(&m_window, "forbidden_warehouses");
    QPushButton* save = dialog->saveButton();
    // Measured before Enter, while the label is still on the button.
    const int saveWidth = save->width();
    QTest::keyClick(list, Qt::Key_Return);
    // While it saves, a ring of 18 by 18 stands in place of "Sačuvaj", in a button of the same width.
    if (!m_running->isReady()) {
        // These checks run only if the save is still under way, as a quick answer may have closed
        // the dialog already.
        EXPECT_TRUE(ZuvButtonBusy::of(save)->isBusy());
        EXPECT_TRUE(save->text().isEmpty());
        EXPECT_EQ(save->iconSize(), QSize(18, 18));
        EXPECT_EQ(save->width(), saveWidth);
        EXPECT_FALSE(dialog->findChild<ZuvBusyIndicator*>("forbiddenLoading")->isVisible()) << "no circle while saving";
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_running->isReady(); }, 20000));
    // The dialog closes itself only after the write has succeeded, so the server can be read at
    // once.
    EXPECT_EQ(serverForbidden(), QJsonArray{code});

    // Opened again it shows the flag; "Zabrani sve" then "Dozvoli sve" saves an empty set.
    dialog = open(ForbiddenListKind::Warehouses);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->forbidden(), QStringList{code});
    QTest::mouseClick(dialog->findChild<QPushButton*>("forbiddenForbidAll"), Qt::LeftButton);
    // Both places are filled by the same number: with 3 rows the text must be "Zabranjeno: 3 / 3".
    EXPECT_EQ(dialog->counterText(), QStringLiteral("Zabranjeno: %1 / %1").arg(dialog->list()->count()));
    dialog->setOnlyAllowed(true);
    // Every entry is forbidden now, so the filter leaves no row.
    EXPECT_EQ(dialog->list()->count(), 0);
    QTest::mouseClick(dialog->findChild<QPushButton*>("forbiddenAllowAll"), Qt::LeftButton);
    // The filter is still on, but nothing is forbidden any more, so all rows are back.
    EXPECT_GE(dialog->list()->count(), 2);
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_running->isReady(); }, 20000));
    // An empty set is a valid thing to save once a list has been loaded.
    EXPECT_EQ(serverForbidden(), QJsonArray());
}

// While the list loads, a turning circle stands in the middle of the list's place.
TEST_F(ForbiddenLists, WhileTheListLoadsACircleTurnsInItsPlace)
{
    QTcpServer silent; // takes the call and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    AppSession session = demoSession({.firmName = kDemoFirmName});
    // The dialog sends its list request to this address, so changing it alone is enough to keep
    // the load waiting.
    session.masterServerUrl = QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort());
    m_running.emplace(showForbiddenListDialog(&m_window, session, ForbiddenListKind::OrderKinds, "01", "Magacioner Šarić"));
    ForbiddenListDialog* dialog = nullptr;
    // The helper open() is of no use here, because it waits for the load to end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = m_window.findChild<ForbiddenListDialog*>()) != nullptr; }, 10000));
    auto* indicator = dialog->findChild<ZuvBusyIndicator*>("forbiddenLoading");
    ASSERT_NE(indicator, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return indicator->isVisible() && indicator->isAnimating(); }, 10000));
    EXPECT_EQ(indicator->shape(), ZuvBusyIndicator::Shape::Circle);
    EXPECT_FALSE(dialog->list()->isVisible());
    QWidget* place = indicator->parentWidget();
    // The layout may settle only after some events, so the position is polled. The height test
    // rules out a place that has no real size yet, and 1 pixel is allowed for rounding.
    ASSERT_TRUE(QTest::qWaitFor([&] { return place->height() > 100 && std::abs(indicator->geometry().center().x() - place->width() / 2) <= 1
                                             && std::abs(indicator->geometry().center().y() - place->height() / 2) <= 1; }, 10000));
    saveScreenshot(dialog, "forbidden_order_kinds_loading");
}

TEST_F(ForbiddenLists, AFailedLoadCannotWriteAndIsTriedAgain)
{
    // Forbids the first warehouse of the server's own list, so that a wrongly sent empty set would
    // show up as a lost code.
    server::SifarniciApiClient(s_server->url())
        .magaciniZabraneSave(ZuvServerProcess::demoFirmId(), "01", "2026", s_token,
                             QJsonArray{server::SifarniciApiClient(s_server->url())
                                            .magaciniZabraneList(ZuvServerProcess::demoFirmId(), "01", "2026", s_token)
                                            .result()
                                            .value("data")
                                            .toArray()
                                            .first()
                                            .toObject()
                                            .value("sifra")})
        .waitForFinished();
    ASSERT_EQ(serverForbidden().size(), 1);
    // Makes the read of the list fail with status 500. It is set after the direct reads above, so
    // that the dialog's load is the one to meet it.
    server::test::setFault(s_server->url(), "GET", "/sifarnici/magacini-zabrane", 500, R"({"detail":"Centrala je zauzeta."})");
    ForbiddenListDialog* dialog = open(ForbiddenListKind::Warehouses);
    ASSERT_NE(dialog, nullptr);
    // The message holds the path, the status and the server's detail text.
    EXPECT_EQ(dialog->error(), QStringLiteral("/sifarnici/magacini-zabrane HTTP 500: Centrala je zauzeta."));
    EXPECT_FALSE(dialog->saveButton()->isEnabled());
    EXPECT_TRUE(dialog->retryButton()->isVisible());
    // Enter presses the focused "Učitaj ponovo", never the save of an empty set.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->retryButton()->hasFocus(); }, 5000));
    // The key reaches the dialog's own handler, which clicks the button that has the focus.
    QTest::keyClick(dialog->retryButton(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->loaded() && !dialog->loading(); }, 20000)) << dialog->error().toStdString();
    EXPECT_TRUE(dialog->error().isEmpty());
    // The code stored at the start has come back as a tick, so the second load filled the state
    // properly.
    EXPECT_EQ(dialog->forbidden().size(), 1);
    EXPECT_TRUE(dialog->saveButton()->isEnabled());
    // The failed load and the retry have left the stored set as it was.
    EXPECT_EQ(serverForbidden().size(), 1);
    // Esc leaves without saving.
    QTest::keyClick(dialog->list(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_running->isReady(); }, 20000));
    EXPECT_EQ(serverForbidden().size(), 1);
    // Puts the empty set back for the tests that share this operator.
    server::SifarniciApiClient(s_server->url()).magaciniZabraneSave(ZuvServerProcess::demoFirmId(), "01", "2026", s_token, {}).waitForFinished();
}

} // namespace
