// "Podešavanja firme" as the main operator meets it against zuv_server: the firm's data and keys
// saved by keys, a stale revision and a non-owner refused with the server's words, a failed load
// unable to write, and the operators linked, edited and unlinked.

#include "admin/company/firm_settings_dialog.h"
#include "admin/console/supervisor_help_test_support.h"

#include "admin/company/firm_basic_data_form.h"
#include "admin/company/forbidden_list_dialog.h"
#include "app/server/server_test_support.h"
#include "pos/pos.h"
#include "reports/screens/zuv_document_rights_box.h"
#include "appserver/demo/demo_data.h"
#include "testing/zuv_session_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/table/zuv_parameter_scroll_pane.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_button_busy.h"
#include "ui/widgets/zuv_icon.h"
#include "testing/zuv_wait.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonDocument>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QFile>
#include <QTabWidget>
#include <QTcpServer>
#include <QTableWidget>
#include <QToolButton>
#include <QTabBar>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>

#include <algorithm>

using namespace zuv;
using namespace zuv::admin;
using namespace zuv::test;

namespace {

class FirmSettings : public DemoServerSuite
{
protected:
    void SetUp() override
    {
        m_window.resize(1200, 900);
        m_window.show();
    }
    void TearDown() override
    {
        for (ZuvDialogSurface* s : ZuvDialogSurface::openOn(&m_window))
            s->finish();
        QCoreApplication::processEvents();
    }
    FirmSettingsDialog* open(const AppSession& session)
    {
        m_running.emplace(showFirmSettingsDialog(&m_window, session));
        FirmSettingsDialog* dialog = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (dialog = m_window.findChild<FirmSettingsDialog*>()) && !dialog->loading(); }, 20000));
        return dialog;
    }
    static QJsonObject serverFirm()
    {
        return server::ApiClient(s_server->url()).adminTableList("nvx_firme", s_token, ZuvServerProcess::demoFirmId()).result().value(0);
    }
    static QJsonObject serverLink(const QString& operId)
    {
        for (const QJsonObject& l : server::ApiClient(s_server->url()).adminTableList("nvx_olink", s_token, ZuvServerProcess::demoFirmId()).result()) {
            if (l.value("oper_id").toString() == operId)
                return l;
        }
        return {};
    }
    static void typeInto(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 5000));
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }
    static void pressEnterOn(QWidget* button)
    {
        button->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return button->hasFocus(); }, 5000));
        QTest::keyClick(button, Qt::Key_Return);
    }
    // The open question's answer, pressed by keys.
    void answer(const QString& objectName, const QString& text)
    {
        ZuvConfirmDialog* question = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (question = m_window.findChild<ZuvConfirmDialog*>(objectName)) != nullptr; }, 5000));
        for (QPushButton* b : question->findChildren<QPushButton*>()) {
            if (b->text() == text) {
                pressEnterOn(b);
                return;
            }
        }
        FAIL() << "no button " << text.toStdString();
    }
    bool closed() const { return m_window.findChild<FirmSettingsDialog*>() == nullptr; }
    QString shownError(FirmSettingsDialog* dialog) const
    {
        for (QLabel* l : dialog->findChildren<QLabel*>("firmSettingsError")) {
            if (l->isVisibleTo(dialog) && !l->text().isEmpty())
                return l->text();
        }
        return {};
    }
    static QString partnerLogin(const QString& operId)
    {
        QFile demo(s_server->dataDir() + QStringLiteral("/DEMO.txt"));
        EXPECT_TRUE(demo.open(QIODevice::ReadOnly));
        const auto m = QRegularExpression(QStringLiteral("spoljni ") + operId + QStringLiteral(": korisničko ime (\\S+), lozinka (\\S+)"))
                           .match(QString::fromUtf8(demo.readAll()));
        return server::test::login(s_server->url(), m.captured(1), m.captured(2), operId);
    }

    QWidget m_window;
    std::optional<QCoro::Task<bool>> m_running;
};

// Enter in a field goes on to the next field and writes nothing; only "Sačuvaj" saves.
TEST_F(FirmSettings, EnterInAFieldGoesOnAndSavesNothing)
{
    FirmSettingsDialog* dialog = open(demoSession({.firmName = kDemoFirmName}));
    ASSERT_NE(dialog, nullptr);
    const QJsonObject before = serverFirm();
    QLineEdit* name = dialog->form()->field("naziv");
    typeInto(name, QStringLiteral("Pola imena"));
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !name->hasFocus(); }, 5000)) << "Enter stayed in the field";
    EXPECT_TRUE(dialog->isAncestorOf(QApplication::focusWidget())) << "the keys went on inside the dialog";
    // A save would have begun at once: its button shows its ring while it writes.
    ASSERT_FALSE(closed()) << "Enter in a field saved and closed the dialog";
    EXPECT_FALSE(dialog->saving()) << "Enter in a field started the save";
    EXPECT_EQ(dialog->findChild<QPushButton*>("firmSettingsSave")->text(), QStringLiteral("Sačuvaj"));
    EXPECT_EQ(name->text(), QStringLiteral("Pola imena"));
    EXPECT_EQ(serverFirm().value("naziv"), before.value("naziv"));
    EXPECT_EQ(serverFirm().value("_rev"), before.value("_rev"));
}

// Esc over typed changes asks first: "Ne" keeps them, "Da" drops them and writes nothing.
TEST_F(FirmSettings, EscAsksBeforeTypedChangesAreDropped)
{
    FirmSettingsDialog* dialog = open(demoSession({.firmName = kDemoFirmName}));
    ASSERT_NE(dialog, nullptr);
    const QJsonObject before = serverFirm();
    QLineEdit* name = dialog->form()->field("naziv");
    typeInto(name, QStringLiteral("Novo ime"));
    const auto question = [this]() -> QPushButton* {
        for (ZuvConfirmDialog* d : m_window.findChildren<ZuvConfirmDialog*>())
            if (d->isVisible())
                for (QLabel* l : d->findChildren<QLabel*>())
                    if (l->text() == u"Zanemariti nesnimljene izmene?")
                        for (QPushButton* b : d->findChildren<QPushButton*>())
                            if (b->text() == u"Da")
                                return b;
        return nullptr;
    };
    for (const bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "Da" : "Ne");
        name->setFocus();
        // Pressed again until it asks: the last question may still be on its way out.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            if (!question())
                QTest::keyClick(name, Qt::Key_Escape);
            return question() != nullptr;
        }, 5000));
        ASSERT_FALSE(closed());
        if (drop)
            pressEnterOn(question());
        else
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); // "Ne" holds the focus
        ASSERT_TRUE(QTest::qWaitFor([&] { return question() == nullptr; }, 5000));
        if (!drop) {
            ASSERT_FALSE(closed());
            EXPECT_EQ(name->text(), QStringLiteral("Novo ime"));
        }
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed(); }, 5000));
    EXPECT_EQ(serverFirm().value("naziv"), before.value("naziv"));
}

TEST_F(FirmSettings, TheMainOperatorSavesTheFirmsDataAndKeyByKeys)
{
    FirmSettingsDialog* dialog = open(demoSession({.firmName = kDemoFirmName}));
    ASSERT_NE(dialog, nullptr);
    QTabWidget* tabs = dialog->tabs();
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(0), "Podaci o firmi");
    EXPECT_EQ(tabs->tabText(1), "SEF");
    EXPECT_EQ(tabs->tabText(2), "Ostalo");
    EXPECT_EQ(tabs->tabText(3), "Dozvole operaterima");
    EXPECT_EQ(dialog->form()->field("naziv")->text(), kDemoFirmName);
    EXPECT_TRUE(dialog->findChild<QLineEdit*>("firm_pib")->isReadOnly());
    const qint64 rev = serverFirm().value("_rev").toInteger();
    for (int i = 0; i < 4; ++i) {
        tabs->setCurrentIndex(i);
        ASSERT_TRUE(QTest::qWaitFor([&] { return tabs->currentWidget()->isVisible(); }, 5000));
        saveScreenshot(&m_window, QStringLiteral("firm_settings_tab_%1").arg(i + 1));
    }
    tabs->setCurrentIndex(0);

    ASSERT_NO_FATAL_FAILURE(typeInto(dialog->form()->field("tel"), " 011 222 333"));
    // Ctrl+Tab moves on to "SEF": with "Demo" off only the production key can be typed.
    QTest::keyClick(tabs, Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(tabs->currentIndex(), 1);
    QLineEdit* key = dialog->form()->field("api_erac");
    EXPECT_TRUE(key->isEnabled());
    EXPECT_FALSE(dialog->form()->field("api_erac_demo")->isEnabled());
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    ASSERT_NO_FATAL_FAILURE(typeInto(key, "sef-proba-1"));
    QCheckBox* linking = dialog->form()->flag("erac_prema_barkodu");
    linking->setFocus();
    QTest::keyClick(linking, Qt::Key_Space);
    auto* save = dialog->findChild<QPushButton*>("firmSettingsSave");
    const int saveWidth = save->width();
    ASSERT_NO_FATAL_FAILURE(pressEnterOn(save));
    // While it writes, a small ring stands in place of the label, in a button of the same width.
    if (!closed()) {
        EXPECT_TRUE(dialog->saving());
        EXPECT_TRUE(ZuvButtonBusy::of(save)->isBusy());
        EXPECT_TRUE(save->text().isEmpty());
        EXPECT_FALSE(save->icon().isNull());
        EXPECT_EQ(save->width(), saveWidth);
        EXPECT_EQ(save->accessibleName(), QStringLiteral("Sačuvaj"));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed(); }, 20000));

    const QJsonObject saved = serverFirm();
    EXPECT_EQ(saved.value("tel").toString(), " 011 222 333");
    EXPECT_EQ(saved.value("api_erac").toString(), "sef-proba-1");
    EXPECT_EQ(saved.value("erac_prema_barkodu").toString(), "D");
    EXPECT_EQ(saved.value("_rev").toInteger(), rev + 1);
}

// The dialog is a card of its own colour: what stands under it (the dimmed window, or the combined
// settings it was opened from, whose buttons showed through) does not show beside its title.
TEST_F(FirmSettings, TheDialogHidesWhatStandsBehindIt)
{
    FirmSettingsDialog* dialog = open(demoSession());
    ASSERT_NE(dialog, nullptr);
    QWidget* surface = dialog->parentWidget();
    const QImage shown = surface->grab().toImage();
    // A point right of the title, inside the frame and beside every child.
    const QPoint beside = dialog->mapTo(surface, QPoint(dialog->width() / 2, 6));
    EXPECT_EQ(shown.pixelColor(beside * shown.devicePixelRatio()).name().toStdString(),
              dialog->palette().color(dialog->backgroundRole()).name().toStdString());
}

TEST_F(FirmSettings, AStaleRevisionIsRefusedAndTheEditsStay)
{
    FirmSettingsDialog* dialog = open(demoSession({.firmName = kDemoFirmName}));
    ASSERT_NE(dialog, nullptr);
    // Someone else saves the firm meanwhile.
    const QJsonObject now = serverFirm();
    server::ApiClient(s_server->url())
        .adminTableSave({{"firm_id", ZuvServerProcess::demoFirmId()}}, {{"web", "www.drugi.rs"}, {"_rev", now.value("_rev")}}, "nvx_firme", s_token)
        .waitForFinished();
    ASSERT_NO_FATAL_FAILURE(typeInto(dialog->form()->field("mesto"), "Subotica"));
    ASSERT_NO_FATAL_FAILURE(pressEnterOn(dialog->findChild<QPushButton*>("firmSettingsSave")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->saving() && !dialog->error().isEmpty(); }, 20000));
    EXPECT_TRUE(shownError(dialog).endsWith("Podatke firme je u međuvremenu izmenio neko drugi. Učitajte ih ponovo."))
        << shownError(dialog).toStdString();
    EXPECT_FALSE(closed());
    EXPECT_EQ(dialog->form()->field("mesto")->text(), "Subotica");
    EXPECT_NE(serverFirm().value("mesto").toString(), "Subotica");
}

TEST_F(FirmSettings, AnotherUsersMainOperatorIsRefusedAndSeesNoKeys)
{
    const QString owner = s_token;
    const ServerAnswer offered = call(s_server->url(), "POST", "/user/external-links/offers",
                                      {{"firm_id", ZuvServerProcess::demoFirmId()}, {"user_id", QString::fromLatin1(appserver::kDemoPartnerUserId)},
                                       {"oper_id", "00"}, {"idempotency_key", QUuid::createUuid().toString(QUuid::WithoutBraces)}},
                                      owner);
    ASSERT_EQ(offered.status, 200) << offered.detail().toStdString();
    const QString partner = partnerLogin("00");
    ASSERT_EQ(call(s_server->url(), "POST", "/user/external-links/offers/" + offered.body.value("offer_id").toString() + "/accept", {}, partner).status,
              200);
    AppSession session = demoAppSession(*s_server, partner, {.firmName = kDemoFirmName});
    session.userId = QString::fromLatin1(appserver::kDemoPartnerUserId);
    FirmSettingsDialog* dialog = open(session);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->form()->field("api_erac")->text(), "") << "the keys reach only the owner's main operator";
    ASSERT_NO_FATAL_FAILURE(typeInto(dialog->form()->field("tel"), "999"));
    ASSERT_NO_FATAL_FAILURE(pressEnterOn(dialog->findChild<QPushButton*>("firmSettingsSave")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->saving() && !dialog->error().isEmpty(); }, 20000));
    EXPECT_TRUE(dialog->error().endsWith("Podatke firme menja samo glavni operater vlasnika firme.")) << dialog->error().toStdString();
    EXPECT_NE(serverFirm().value("tel").toString(), "999");
}

// While the settings load, the dialog's body is one turning circle in its middle.
TEST_F(FirmSettings, WhileTheSettingsLoadACircleTurnsInTheMiddle)
{
    QTcpServer silent; // takes the call and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    AppSession session = demoSession({.firmName = kDemoFirmName});
    session.masterServerUrl = QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort());
    m_running.emplace(showFirmSettingsDialog(&m_window, session));
    FirmSettingsDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = m_window.findChild<FirmSettingsDialog*>()) != nullptr; }, 20000));
    auto* indicator = dialog->findChild<ZuvBusyIndicator*>("firmSettingsLoading");
    ASSERT_NE(indicator, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return indicator->isVisible() && indicator->isAnimating(); }, 10000));
    EXPECT_TRUE(dialog->loading());
    EXPECT_EQ(indicator->shape(), ZuvBusyIndicator::Shape::Circle);
    QWidget* page = indicator->parentWidget();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->height() > 100 && std::abs(indicator->geometry().center().x() - page->width() / 2) <= 1
                                             && std::abs(indicator->geometry().center().y() - page->height() / 2) <= 1; }, 10000));
    saveScreenshot(dialog, "firm_settings_loading");
}

// The links stand in a thin-bordered box with rounded corners that fills the rest of the tab.
TEST_F(FirmSettings, TheLinksStandInARoundedBox)
{
    FirmSettingsDialog* dialog = open(demoSession({.firmName = kDemoFirmName}));
    ASSERT_NE(dialog, nullptr);
    dialog->tabs()->setCurrentIndex(3);
    auto* box = dialog->findChild<QFrame*>("firmOperatorLinksBox");
    ASSERT_NE(box, nullptr);
    auto* table = dialog->findChild<QTableWidget*>("firmOperatorLinks");
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->isVisible() && table->isVisible() && box->height() > 200; }, 10000));
    EXPECT_TRUE(box->isAncestorOf(table));
    const QImage shot = box->grab().toImage();
    const QColor border = box->palette().color(QPalette::Mid);
    const auto near = [](QColor a, QColor b) { return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 40; };
    EXPECT_TRUE(near(shot.pixelColor(shot.width() / 2, 0), border)) << shot.pixelColor(shot.width() / 2, 0).name().toStdString();
    EXPECT_TRUE(near(shot.pixelColor(0, shot.height() / 2), border));
    // The corner is rounded: its outermost pixel is not the border's.
    EXPECT_FALSE(near(shot.pixelColor(0, 0), border)) << shot.pixelColor(0, 0).name().toStdString();
    // It fills the tab down to its bottom.
    QWidget* tab = dialog->tabs()->currentWidget();
    EXPECT_GE(box->mapTo(tab, QPoint(0, box->height())).y(), tab->height() - 20);
    saveScreenshot(dialog, "firm_settings_links_box");
}

TEST_F(FirmSettings, AFailedLoadCannotWriteOverTheFirm)
{
    AppSession session = demoSession({.firmName = kDemoFirmName});
    session.masterServerUrl = QStringLiteral("http://127.0.0.1:9");
    FirmSettingsDialog* dialog = open(session);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(shownError(dialog).isEmpty());
    EXPECT_FALSE(dialog->findChild<QPushButton*>("firmSettingsSave")->isEnabled());
    EXPECT_TRUE(dialog->form()->field("naziv")->text().isEmpty());
    EXPECT_TRUE(dialog->form()->field("naziv")->isReadOnly());
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed(); }, 5000));
}

TEST_F(FirmSettings, AnOperatorIsUnlinkedLinkedAgainAndEdited)
{
    FirmSettingsDialog* dialog = open(demoSession({.firmName = kDemoFirmName}));
    ASSERT_NE(dialog, nullptr);
    dialog->tabs()->setCurrentIndex(3);
    QTableWidget* table = dialog->linksTable();
    // 00, 01, the cashier 05, the sales representative 06 and the bookkeeper 08.
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->rowCount() == 6; }, 5000));
    EXPECT_EQ(table->item(1, 0)->text(), "01");
    EXPECT_EQ(table->item(1, 1)->text(), "Magacioner Šarić");
    EXPECT_EQ(table->item(1, 3)->text(), "NE");

    // "05" unlinked with its row's button, asked first.
    auto* remove = table->findChild<QWidget*>("deleteLink_05");
    ASSERT_NE(remove, nullptr);
    ASSERT_NO_FATAL_FAILURE(pressEnterOn(remove));
    ASSERT_NO_FATAL_FAILURE(answer("deleteLinkQuestion", "Da"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->rowCount() == 5 && !dialog->saving(); }, 20000)) << dialog->error().toStdString();
    EXPECT_TRUE(serverLink("05").isEmpty());

    // Linked again through the picker and the editor, with the point of sale only.
    ASSERT_NO_FATAL_FAILURE(pressEnterOn(dialog->findChild<QPushButton*>("addOneOperator")));
    QListWidget* choices = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (choices = m_window.findChild<QListWidget*>("operatorChoices")) && choices->count() == 1; }, 5000));
    EXPECT_TRUE(choices->item(0)->text().startsWith("05  Kasir Jovanović\nUSER_NAME: kasir")) << choices->item(0)->text().toStdString();
    // The picker is 760 by 480.
    QWidget* picker = m_window.findChild<QWidget*>("operatorPicker");
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->size(), QSize(760, 480));
    // A thin rule closes each operator's entry.
    ASSERT_TRUE(QTest::qWaitFor([&] { return choices->isVisible() && choices->visualItemRect(choices->item(0)).height() > 20; }, 5000));
    {
        const QRect entry = choices->visualItemRect(choices->item(0));
        const QImage shot = choices->viewport()->grab().toImage();
        const QColor rule = shot.pixelColor(entry.center().x(), entry.bottom());
        const QColor mid = choices->palette().color(QPalette::Mid);
        EXPECT_LT(std::abs(rule.red() - mid.red()) + std::abs(rule.green() - mid.green()) + std::abs(rule.blue() - mid.blue()), 40)
            << rule.name().toStdString();
        // The chosen entry still shows as chosen, its two lines written in the highlight's text colour.
        const QColor highlight = choices->palette().color(QPalette::Highlight);
        EXPECT_EQ(shot.pixelColor(entry.right() - 4, entry.center().y()).rgb(), highlight.rgb());
        int ink = 0;
        for (int y = entry.top(); y < entry.bottom(); ++y) {
            for (int x = entry.left(); x < entry.left() + 200; ++x)
                ink += shot.pixelColor(x, y).lightness() > highlight.lightness() + 60 ? 1 : 0;
        }
        EXPECT_GT(ink, 100) << "the entry's text is not drawn";
    }
    saveScreenshot(picker, "operator_picker");
    QLineEdit* search = m_window.findChild<QLineEdit*>("operatorSearch");
    ASSERT_TRUE(QTest::qWaitFor([&] { return search->hasFocus(); }, 5000));
    QTest::keyClick(search, Qt::Key_Return);
    QWidget* editor = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (editor = m_window.findChild<QWidget*>("operatorLinkEditor")) != nullptr; }, 5000));
    // The editor's own buttons open the operator's forbidden lists; Esc there leaves the editor open.
    ASSERT_NE(editor->findChild<QPushButton*>("linkForbiddenOrderKinds"), nullptr);
    ASSERT_NO_FATAL_FAILURE(pressEnterOn(editor->findChild<QPushButton*>("linkForbiddenWarehouses")));
    ForbiddenListDialog* forbidden = nullptr;
    const auto shownForbidden = [] {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* d = dynamic_cast<ForbiddenListDialog*>(w); d && d->isVisible())
                return d;
        return static_cast<ForbiddenListDialog*>(nullptr);
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return (forbidden = shownForbidden()) && !forbidden->loading(); }, 10000));
    EXPECT_EQ(forbidden->findChild<QLabel*>("forbiddenTitle")->text(), "Zabrane pristupa magacinima - 05 - Kasir Jovanović");
    QTest::keyClick(forbidden->list(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shownForbidden(); }, 10000));
    ASSERT_NE(m_window.findChild<QWidget*>("operatorLinkEditor"), nullptr);
    auto* pos = editor->findChild<QCheckBox*>("apl_K_upper");
    ASSERT_NE(pos, nullptr);
    EXPECT_TRUE(pos->isChecked()) << "the operator's own letters to start with";
    ASSERT_NO_FATAL_FAILURE(pressEnterOn(editor->findChild<QPushButton*>("linkSave")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->rowCount() == 6 && !dialog->saving(); }, 20000));
    EXPECT_EQ(serverLink("05").value("apl").toString(), "K");

    // "01" edited from the table by Enter: read-only from now on.
    table->setFocus();
    table->selectRow(1);
    QTest::keyClick(table, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return (editor = m_window.findChild<QWidget*>("operatorLinkEditor")) != nullptr; }, 5000));
    auto* readonly = editor->findChild<QCheckBox*>("linkReadonly");
    readonly->setFocus();
    QTest::keyClick(readonly, Qt::Key_Space);
    ASSERT_NO_FATAL_FAILURE(pressEnterOn(editor->findChild<QPushButton*>("linkSave")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->item(1, 3) && table->item(1, 3)->text() == "DA" && !dialog->saving(); }, 20000));
    EXPECT_TRUE(serverLink("01").value("readonly").toBool());
    EXPECT_EQ(serverLink("01").value("apl").toString(), "Rr");
}

// An existing link's editor reads the operator's barcode options first and saves them before it
// hands the link back; a failed read leaves them untouchable and the link still saves.
TEST_F(FirmSettings, TheBarcodeOptionsOfALinkAreSavedFirstAndAFailedReadLeavesThemAlone)
{
    const AppSession session = demoSession({.firmName = kDemoFirmName});
    const pos::PosClient client(session.workServerUrl, session.token, session.firmId(), session.displayPosGod());
    const auto stored = [&] { return ZUV_WAIT(client.call(QStringLiteral("operator/read"), {{"oper_id", "01"}})); };
    const bool robBefore = stored().value("barcode_rob").toBool();
    FirmSettingsDialog* dialog = open(session);
    ASSERT_NE(dialog, nullptr);
    dialog->tabs()->setCurrentIndex(3);
    QTableWidget* table = dialog->linksTable();
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->rowCount() == 6; }, 5000));
    const auto editRow1 = [&] {
        // One write of the tab at a time: the previous save has to be over.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->saving(); }, 20000));
        table->setFocus();
        table->selectRow(1);
        QTest::keyClick(table, Qt::Key_Return);
        QWidget* editor = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (editor = m_window.findChild<QWidget*>("operatorLinkEditor")) != nullptr; }, 10000));
        return editor;
    };
    QWidget* editor = editRow1();
    ASSERT_NE(editor, nullptr);
    auto* rob = editor->findChild<QCheckBox*>("barcodeRob");
    ASSERT_NE(rob, nullptr);
    EXPECT_TRUE(rob->isEnabled());
    EXPECT_EQ(rob->isChecked(), robBefore);
    rob->setFocus();
    QTest::keyClick(rob, Qt::Key_Space);
    saveScreenshot(editor, "operator_link_editor_barcodes");
    ASSERT_NO_FATAL_FAILURE(pressEnterOn(editor->findChild<QPushButton*>("linkSave")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window.findChild<QWidget*>("operatorLinkEditor") && !dialog->saving(); }, 20000));
    EXPECT_EQ(stored().value("barcode_rob").toBool(), !robBefore);

    server::test::setFault(s_server->url(), "POST", "/auto-posting/pos/operator/read", 500, R"({"detail":"Kasa je zauzeta."})");
    editor = editRow1();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->findChild<QLabel*>("barcodeError")->text(), "Kasa je zauzeta.");
    EXPECT_TRUE(editor->findChild<QPushButton*>("barcodeReload")->isVisible());
    EXPECT_FALSE(editor->findChild<QCheckBox*>("barcodeRob")->isEnabled());
    // The error is painted in the error colour; the reload runs under a turning bar, and while the
    // read is out the reload button waits.
    auto* error = editor->findChild<QLabel*>("barcodeError");
    ASSERT_TRUE(QTest::qWaitFor([&] { return error->isVisible() && error->height() >= error->heightForWidth(error->width()); }, 5000));
    EXPECT_GT(test::redPixels(error), 20);
    saveScreenshot(editor, "operator_link_editor_barcode_error");
    server::test::setFault(s_server->url(), "POST", "/auto-posting/pos/operator/read", 500, R"({"detail":"Kasa je zauzeta."})",
                           "application/json", 1500);
    auto* reload = editor->findChild<QPushButton*>("barcodeReload");
    ASSERT_NO_FATAL_FAILURE(pressEnterOn(reload));
    auto* bar = editor->findChild<ZuvBusyIndicator*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible() && bar->isAnimating() && !reload->isEnabled(); }, 5000));
    EXPECT_EQ(bar->shape(), ZuvBusyIndicator::Shape::Bar);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->isVisible() && reload->isEnabled(); }, 20000));
    // Now the read answers: the options can be changed and the error is gone.
    ASSERT_NO_FATAL_FAILURE(pressEnterOn(reload));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->findChild<QCheckBox*>("barcodeRob")->isEnabled(); }, 20000));
    EXPECT_FALSE(error->isVisible());
    EXPECT_FALSE(reload->isVisible());
    EXPECT_EQ(editor->findChild<QCheckBox*>("barcodeRob")->isChecked(), !robBefore);
    ASSERT_NO_FATAL_FAILURE(pressEnterOn(editor->findChild<QPushButton*>("linkSave")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window.findChild<QWidget*>("operatorLinkEditor") && !dialog->saving(); }, 20000))
        << dialog->error().toStdString();
    EXPECT_EQ(stored().value("barcode_rob").toBool(), !robBefore);
    // The demo's options as they were.
    ZUV_WAIT(client.call(QStringLiteral("operator/save"), {{"oper_id", "01"}, {"revision", stored().value("revision")},
                                                                 {"changes", QJsonObject{{"barcode_pos", stored().value("barcode_pos").toBool()},
                                                                                         {"barcode_rob", robBefore}}}}));
}

// Every right of a link by keys: the code lists with their cascades, the sales representative, the
// goods document kinds and a posting mode, all stored; a failed list of kinds keeps the stored ones.
TEST_F(FirmSettings, TheLinkEditorSavesEveryRightOfTheLink)
{
    FirmSettingsDialog* dialog = open(demoSession({.firmName = kDemoFirmName}));
    ASSERT_NE(dialog, nullptr);
    dialog->tabs()->setCurrentIndex(3);
    QTableWidget* table = dialog->linksTable();
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->rowCount() == 6; }, 5000));
    const auto editRow = [&](int row) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->saving(); }, 20000));
        table->setFocus();
        table->selectRow(row);
        QTest::keyClick(table, Qt::Key_Return);
        QWidget* editor = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (editor = m_window.findChild<QWidget*>("operatorLinkEditor")) != nullptr; }, 10000));
        return editor;
    };
    const auto space = [](QWidget* w) {
        ASSERT_NE(w, nullptr);
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Space);
    };
    QWidget* editor = editRow(1);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->findChild<QLabel*>("linkEditorTitle")->text(), "Dozvole operatera 01 - Magacioner Šarić");
    // Its rights scroll in a pane with a gutter of 24 and no padding around them.
    auto* rightsPane = editor->findChild<ZuvParameterScrollPane*>("linkScroll");
    ASSERT_NE(rightsPane, nullptr);
    EXPECT_EQ(rightsPane->gutterWidth(), 24);
    EXPECT_GT(rightsPane->height(), 200) << "the rights show, not only the title and the buttons";
    // 520 wide, and what it holds fits that width: nothing runs out to the right.
    EXPECT_EQ(editor->width(), 520);
    QScrollBar* sideways = rightsPane->scrollArea()->horizontalScrollBar();
    EXPECT_TRUE(!sideways->isVisible() || sideways->maximum() == 0) << sideways->maximum();
    auto* modes = editor->findChild<QWidget*>("linkPostingModes");
    ASSERT_NE(modes, nullptr);
    EXPECT_LE(modes->mapTo(rightsPane, QPoint(modes->width(), 0)).x(), rightsPane->width());
    saveScreenshot(rightsPane->scrollArea()->widget(), "operator_link_editor_content");
    // The owner has all nine letters, the operator's own row only some: the others cannot be given.
    EXPECT_FALSE(editor->findChild<QCheckBox*>("apl_K_upper")->isEnabled());
    EXPECT_EQ(editor->findChild<QCheckBox*>("apl_K_upper")->toolTip(), "");
    EXPECT_TRUE(editor->findChild<QCheckBox*>("apl_R_upper")->isEnabled());

    // An earlier test may have left the link read-only: code-list actions need it writable.
    if (editor->findChild<QCheckBox*>("linkReadonly")->isChecked())
        ASSERT_NO_FATAL_FAILURE(space(editor->findChild<QCheckBox*>("linkReadonly")));
    QToolButton* fold = editor->findChild<QToolButton*>("linkCodeListsToggle");
    EXPECT_EQ(fold->text(), "Šifarnici (26)");
    EXPECT_FALSE(editor->findChild<QWidget*>("linkCodeLists")->isVisible());
    ASSERT_NO_FATAL_FAILURE(space(fold));
    EXPECT_TRUE(editor->findChild<QWidget*>("linkCodeLists")->isVisible());
    {
        // The open table of code lists fits the width too: its last column stands whole inside.
        auto* lastDelete = editor->findChild<QCheckBox*>("sif_popis_delete");
        ASSERT_NE(lastDelete, nullptr);
        QWidget* content = rightsPane->scrollArea()->widget();
        ASSERT_TRUE(QTest::qWaitFor([&] { return lastDelete->isVisible() && content->height() >= content->sizeHint().height(); }, 5000));
        EXPECT_LE(lastDelete->mapTo(rightsPane, QPoint(lastDelete->width(), 0)).x(), rightsPane->width());
        saveScreenshot(content, "operator_link_editor_code_lists");
    }
    ASSERT_NO_FATAL_FAILURE(pressEnterOn(editor->findChild<QPushButton*>("linkUncheckAll")));
    EXPECT_FALSE(editor->findChild<QCheckBox*>("sif_s_pp_add")->isEnabled()) << "an inactive list takes no action";
    for (const char* flag : {"active", "add", "edit", "delete"})
        ASSERT_NO_FATAL_FAILURE(space(editor->findChild<QCheckBox*>(QStringLiteral("sif_s_pp_") + flag)));
    EXPECT_TRUE(editor->findChild<QCheckBox*>("sif_s_pp_voz_delete")->isChecked());
    EXPECT_FALSE(editor->findChild<QCheckBox*>("sif_s_mag_roba_pp_active")->isChecked());

    // The second sales representative, by the arrow keys.
    auto* komer = editor->findChild<QComboBox*>("linkKomer");
    ASSERT_EQ(komer->count(), 4);
    komer->setCurrentIndex(0);
    komer->setFocus();
    QTest::keyClick(komer, Qt::Key_Down);
    QTest::keyClick(komer, Qt::Key_Down);
    EXPECT_EQ(komer->currentText(), " 2 - Jelena Nikolić");

    // One goods document kind chosen and confirmed.
    ASSERT_NO_FATAL_FAILURE(pressEnterOn(editor->findChild<QPushButton*>("linkChooseDocuments")));
    QWidget* chooser = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (chooser = m_window.findChild<QWidget*>("documentKindsChooser")) != nullptr; }, 5000));
    QList<QCheckBox*> kinds = chooser->findChildren<QCheckBox*>();
    ASSERT_FALSE(kinds.isEmpty());
    const QString code = kinds.first()->objectName().mid(QStringLiteral("documentKind_").size());
    ASSERT_NO_FATAL_FAILURE(space(kinds.first()));
    EXPECT_EQ(chooser->findChild<QLabel*>("documentKindsCount")->text(), "Označeno: 1");
    ASSERT_NO_FATAL_FAILURE(pressEnterOn(chooser->findChild<QPushButton*>("documentKindsConfirm")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window.findChild<QWidget*>("documentKindsChooser"); }, 5000));
    EXPECT_EQ(editor->findChild<QLineEdit*>("linkDocuments")->text(), code);

    // Without "Finansijsko (F)" its mode stays; goods posting "Ne", the last choice.
    EXPECT_FALSE(editor->findChild<DocumentRightsBox*>()->choice("fin_unpost_mode")->isEnabled());
    QComboBox* posting = editor->findChild<DocumentRightsBox*>()->choice("rob_post_gl_mode");
    ASSERT_TRUE(posting->isEnabled());
    posting->setFocus();
    QTest::keyClick(posting, Qt::Key_End);
    saveScreenshot(editor, "operator_link_editor");
    ASSERT_NO_FATAL_FAILURE(pressEnterOn(editor->findChild<QPushButton*>("linkSave")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window.findChild<QWidget*>("operatorLinkEditor"); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return serverLink("01").value("komer").toString().trimmed() == "2"; }, 20000))
        << dialog->error().toStdString() << " " << QJsonDocument(serverLink("01")).toJson().toStdString();
    const QJsonObject saved = serverLink("01");
    EXPECT_EQ(saved.value("rob_dok").toString(), code);
    EXPECT_EQ(saved.value("rob_post_gl_mode").toString(), "N");
    const QString rights = saved.value("sif_prava").toString();
    EXPECT_TRUE(rights.startsWith(R"({"s_mag":{"active":false,"add":false,"edit":false,"delete":false},)")) << rights.toStdString();
    EXPECT_TRUE(rights.contains(R"("s_pp":{"active":true,"add":true,"edit":true,"delete":true},"s_pp_posl":{"active":true,"add":true,"edit":true,"delete":true})"))
        << rights.toStdString();
    EXPECT_EQ(saved.value("sif_dodavanje").toString(), "1");

    // Without the list of kinds the stored kinds go back as they were.
    server::test::setFault(s_server->url(), "GET", "/rob/document-types", 500, R"({"detail":"Baza je zauzeta."})");
    editor = editRow(1);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->findChild<QComboBox*>("linkKomer")->currentText(), " 2 - Jelena Nikolić");
    EXPECT_EQ(editor->findChild<QLineEdit*>("linkDocuments")->text(), "");
    EXPECT_FALSE(editor->findChild<QPushButton*>("linkChooseDocuments")->isEnabled());
    ASSERT_NO_FATAL_FAILURE(space(editor->findChild<QCheckBox*>("linkReadonly")));
    ASSERT_NO_FATAL_FAILURE(pressEnterOn(editor->findChild<QPushButton*>("linkSave")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return serverLink("01").value("readonly").toBool(); }, 20000)) << dialog->error().toStdString();
    server::test::clearFaults(s_server->url());
    EXPECT_EQ(serverLink("01").value("rob_dok").toString(), code);
    EXPECT_EQ(serverLink("01").value("sif_izmena").toString(), "0");
}

// "Kopiraj u svim firmama" shows the operator's other links with their modes and copies at once;
// leaving the editor afterwards keeps the copy.
TEST_F(FirmSettings, PostingModesAreCopiedToTheOperatorsOtherFirms)
{
    const auto secondLink = [] {
        for (const QJsonObject& l : server::ApiClient(s_server->url()).adminTableList("nvx_olink", s_token, appserver::kDemoSecondFirmId).result()) {
            if (l.value("oper_id").toString() == "00")
                return l;
        }
        return QJsonObject{};
    };
    FirmSettingsDialog* dialog = open(demoSession({.firmName = kDemoFirmName}));
    ASSERT_NE(dialog, nullptr);
    dialog->tabs()->setCurrentIndex(3);
    QTableWidget* table = dialog->linksTable();
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->rowCount() == 6; }, 5000));
    table->setFocus();
    table->selectRow(0);
    QTest::keyClick(table, Qt::Key_Return);
    QWidget* editor = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (editor = m_window.findChild<QWidget*>("operatorLinkEditor")) != nullptr; }, 10000));
    auto* box = editor->findChild<DocumentRightsBox*>();
    QComboBox* goods = box->choice("rob_unpost_mode");
    goods->setCurrentIndex(0);
    goods->setFocus();
    QTest::keyClick(goods, Qt::Key_Down);
    ASSERT_EQ(goods->currentText(), "Sme samo one koje je operater ozvaničio");
    ASSERT_NO_FATAL_FAILURE(pressEnterOn(box->copyButton()));
    ZuvConfirmDialog* question = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (question = m_window.findChild<ZuvConfirmDialog*>("copyModesQuestion")) != nullptr; }, 10000));
    QString shown;
    for (QLabel* l : question->findChildren<QLabel*>())
        shown += l->text();
    EXPECT_TRUE(shown.contains("Operater 00 — 1 postojećih veza.")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QString::fromLatin1(appserver::kDemoSecondFirmId) + " — ")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Razvaničenje robnog dokumenta: ")) << shown.toStdString();
    ASSERT_NO_FATAL_FAILURE(answer("copyModesQuestion", "Kopiraj"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->findChild<QLabel*>("linkNotice")->isVisible(); }, 20000));
    EXPECT_EQ(editor->findChild<QLabel*>("linkNotice")->text(), "Tri prava su kopirana.");
    EXPECT_EQ(secondLink().value("rob_unpost_mode").toString(), "O");
    const QString own = serverLink("00").value("rob_unpost_mode").toString();
    ASSERT_NO_FATAL_FAILURE(pressEnterOn(editor->findChild<QPushButton*>("linkCancel")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window.findChild<QWidget*>("operatorLinkEditor"); }, 5000));
    EXPECT_EQ(serverLink("00").value("rob_unpost_mode").toString(), own) << "the copy never saves the editor's own link";
}

// The links are walked by keys, and "Izveštaj" asks about pages before it shows the document.
TEST_F(FirmSettings, TheLinksAreWalkedByKeysAndPrintAsAReport)
{
    FirmSettingsDialog* dialog = open(demoSession({.firmName = kDemoFirmName}));
    ASSERT_NE(dialog, nullptr);
    dialog->tabs()->setCurrentIndex(3);
    QTableWidget* table = dialog->linksTable();
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->rowCount() == 6; }, 5000));
    EXPECT_EQ(dialog->selectedLink(), -1);
    table->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->hasFocus(); }, 5000));
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int selected;
    } steps[] = {
        {Qt::Key_Up, Qt::NoModifier, 0},        {Qt::Key_Down, Qt::NoModifier, 1}, {Qt::Key_End, Qt::NoModifier, 5},
        {Qt::Key_Down, Qt::NoModifier, 5},      {Qt::Key_Home, Qt::NoModifier, 0}, {Qt::Key_PageDown, Qt::ControlModifier, 5},
        {Qt::Key_PageUp, Qt::ControlModifier, 0}, {Qt::Key_PageDown, Qt::NoModifier, 5},
    };
    for (const auto& step : steps) {
        QTest::keyClick(table, step.key, step.modifiers);
        EXPECT_EQ(dialog->selectedLink(), step.selected) << step.key;
        EXPECT_EQ(table->currentRow(), step.selected) << step.key;
    }

    ASSERT_NO_FATAL_FAILURE(pressEnterOn(dialog->findChild<QPushButton*>("linksReport")));
    ASSERT_NO_FATAL_FAILURE(answer("reportPagesQuestion", "Da"));
    QWidget* preview = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (preview = m_window.findChild<QWidget*>("operatorPermissionsPreview")) != nullptr; }, 20000))
        << dialog->notice().toStdString();
    saveScreenshot(preview, "operator_permissions_report");
    // The preview as the user meets it: the title, the pages drawn at 110 dpi one under another
    // (A4 about 909 x 1286 pixels), a page of its own for each of the six operators, and the bar.
    EXPECT_EQ(preview->findChild<QLabel*>("permissionsReportTitle")->text(), "Pregled izveštaja - dozvole operatera");
    EXPECT_EQ(preview->findChild<QPushButton*>("permissionsReportClose")->toolTip(), "Zatvori");
    auto* pages = preview->findChild<QScrollArea*>("permissionsReportPages");
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(pages->verticalScrollBar()->value(), 0);
    const QList<QWidget*> sheets = preview->findChildren<QWidget*>("permissionsReportSheet");
    EXPECT_GE(sheets.size(), 7);
    ASSERT_FALSE(sheets.isEmpty());
    EXPECT_NEAR(sheets.first()->heightForWidth(909 + 4), 1286 + 4, 2);
    EXPECT_GT(sheets.value(1)->y(), sheets.first()->y() + sheets.first()->height());
    // White paper with the text on it.
    const auto [white, ink] = whiteAndInk(sheets.first());
    EXPECT_GT(white, 0.8);
    EXPECT_GT(ink, 0.005);
    EXPECT_EQ(preview->findChild<QToolButton*>("permissionsReportPrint")->toolTip(), "Štampaj");
    auto* share = preview->findChild<QToolButton*>("permissionsReportShare");
    EXPECT_EQ(share->toolTip(), "Podeli / sačuvaj PDF");
    // A printer and a share symbol, white on the bar.
    const auto glyph = [](QToolButton* b) { return b->icon().pixmap(QSize(26, 26)).toImage(); };
    EXPECT_EQ(glyph(preview->findChild<QToolButton*>("permissionsReportPrint")), zuvIcon(ZuvIcon::Print, Qt::white).pixmap(QSize(26, 26)).toImage());
    EXPECT_EQ(glyph(share), zuvIcon(ZuvIcon::Share, Qt::white).pixmap(QSize(26, 26)).toImage());
    EXPECT_EQ(preview->findChild<QFrame*>("permissionsReportBar")->height(), 48);
    // Share-or-save hands over the document under its name.
    QTemporaryDir saved;
    QString suggested;
    (new ZuvServices(&m_window))->provide(ZuvPdfDevices{.saveLocation = [&](const QString& name) {
        suggested = name;
        return saved.filePath(name);
    }});
    share->click();
    EXPECT_EQ(suggested, "Dozvole_operatera_" + ZuvServerProcess::demoFirmId() + ".pdf");
    QFile file(saved.filePath(suggested));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("%PDF"));
    QTest::keyClick(preview, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window.findChild<QWidget*>("operatorPermissionsPreview"); }, 5000));
    EXPECT_FALSE(closed());
}

// With no row selected, the keys the table gets first start from before the first row: Down and
// Up select it, PageDown goes a page on from there (a row short of a page, in a low window where a
// page is fewer rows than the table holds). The table taking the keys selects nothing by itself.
TEST_F(FirmSettings, TheFirstKeyWithNoRowSelectedStartsBeforeTheFirstRow)
{
    m_window.resize(640, 480);
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown}) {
        SCOPED_TRACE(key);
        for (ZuvDialogSurface* s : ZuvDialogSurface::openOn(&m_window))
            s->finish();
        ASSERT_TRUE(QTest::qWaitFor([&] { return closed(); }, 5000));
        FirmSettingsDialog* dialog = open(demoSession({.firmName = kDemoFirmName}));
        ASSERT_NE(dialog, nullptr);
        dialog->tabs()->setCurrentIndex(3);
        QTableWidget* table = dialog->linksTable();
        // The table as laid out on its shown tab: its height the same at two looks in a row.
        int lastHeight = -1;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            const int height = table->viewport()->height();
            const bool settled = table->isVisible() && table->rowCount() == 6 && height > 0 && height == lastHeight;
            lastHeight = height;
            return settled;
        }, 5000));
        const int page = std::clamp(table->viewport()->height() / 48, 1, 200);
        ASSERT_LT(page, 6) << "the window is too tall for a page to be shorter than the table";
        // Reached by Tab from the button before it, as a user does.
        QPushButton* addOne = dialog->findChild<QPushButton*>("addOneOperator");
        addOne->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return addOne->hasFocus(); }, 5000));
        QTest::keyClick(addOne, Qt::Key_Tab);
        ASSERT_TRUE(QTest::qWaitFor([&] { return table->hasFocus(); }, 5000))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "no focus");
        EXPECT_EQ(dialog->selectedLink(), -1) << "taking the keys selected a row";
        QTest::keyClick(table, key);
        const int expected = key == Qt::Key_PageDown ? page - 1 : 0;
        EXPECT_EQ(dialog->selectedLink(), expected);
        EXPECT_EQ(table->currentRow(), expected);
        EXPECT_TRUE(table->selectionModel()->isRowSelected(expected)) << "the row shows selected";
        if (key == Qt::Key_PageDown)
            saveScreenshot(dialog->window(), "firm_settings_links_640");
    }
}

// The wheel over the links moves the selection a row at a time and gives the table the keys; the
// view itself does not scroll by it, and a sideways wheel is the table's own.
TEST_F(FirmSettings, TheWheelOverTheLinksMovesTheSelectionAndTheTableTakesTheKeys)
{
    FirmSettingsDialog* dialog = open(demoSession({.firmName = kDemoFirmName}));
    ASSERT_NE(dialog, nullptr);
    dialog->tabs()->setCurrentIndex(3);
    QTableWidget* table = dialog->linksTable();
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->rowCount() == 6 && table->isVisible(); }, 5000));
    QWidget* viewport = table->viewport();
    const QPoint inside = viewport->rect().center();
    const auto wheel = [&](QPoint angle) {
        QWheelEvent event(inside, viewport->mapToGlobal(inside), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &event);
        return event.isAccepted();
    };
    dialog->setFocus();
    const struct
    {
        QPoint angle;
        int selected;
    } turns[] = {{{0, -120}, 0}, {{0, -120}, 1}, {{0, -120}, 2}, {{0, 120}, 1}};
    for (const auto& turn : turns) {
        EXPECT_TRUE(wheel(turn.angle));
        EXPECT_EQ(dialog->selectedLink(), turn.selected) << turn.angle.y();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->hasFocus(); }, 5000));
    EXPECT_EQ(table->verticalScrollBar()->value(), 0);
    // The keys now go on from the row the wheel chose.
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(dialog->selectedLink(), 2);
    wheel({120, 0});
    EXPECT_EQ(dialog->selectedLink(), 2);
}

// The firm's form scrolls in the settings panels' own pane, its bar in a gutter at the right.
TEST_F(FirmSettings, TheFirmsFormScrollsInAPaneWithItsOwnGutter)
{
    FirmSettingsDialog* dialog = open(demoSession({.firmName = kDemoFirmName}));
    ASSERT_NE(dialog, nullptr);
    dialog->tabs()->setCurrentIndex(0);
    auto* pane = dialog->tabs()->currentWidget()->findChild<ZuvParameterScrollPane*>();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->isVisible() && pane->width() > 100; }, 5000));
    EXPECT_EQ(pane->gutterWidth(), 24);
    EXPECT_EQ(pane->scrollArea()->width(), pane->width() - 24);
    EXPECT_EQ(pane->scrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(FirmSettings, AddingWithNoFreeOperatorSaysSo)
{
    FirmSettingsDialog* dialog = open(demoSession({.firmName = kDemoFirmName}));
    ASSERT_NE(dialog, nullptr);
    dialog->tabs()->setCurrentIndex(3);
    // Wide, the three buttons stand on one line: at the left, in the middle and at the right.
    auto* report = dialog->findChild<QPushButton*>("linksReport");
    auto* addAll = dialog->findChild<QPushButton*>("addAllOperators");
    auto* addOne = dialog->findChild<QPushButton*>("addOneOperator");
    QWidget* row = addAll->parentWidget();
    ASSERT_TRUE(QTest::qWaitFor([&] { return addAll->isVisible() && report->y() == addOne->y() && addOne->geometry().right() == row->width() - 1; }, 5000));
    EXPECT_EQ(report->x(), 0);
    EXPECT_NEAR(addAll->geometry().center().x(), row->width() / 2, 1);
    // Narrow, they wrap into lines 8 apart.
    const int full = 2 * 8 + report->width() + addAll->width() + addOne->width();
    EXPECT_GT(row->layout()->heightForWidth(full - 20), row->layout()->heightForWidth(full + 20));
    ASSERT_NO_FATAL_FAILURE(pressEnterOn(dialog->findChild<QPushButton*>("addAllOperators")));
    EXPECT_EQ(dialog->error(), "Svi operateri su već povezani sa ovom firmom.");
    ASSERT_NO_FATAL_FAILURE(pressEnterOn(dialog->findChild<QPushButton*>("addOneOperator")));
    EXPECT_EQ(dialog->error(), "Nema slobodnih operatera za dodavanje.");
    // The error line stands whole over the heading, 12 pixels above it.
    QWidget* tab = dialog->tabs()->currentWidget();
    QLabel* error = nullptr;
    for (QLabel* l : tab->findChildren<QLabel*>("firmSettingsError"))
        error = l;
    ASSERT_NE(error, nullptr);
    QLabel* heading = nullptr;
    for (QLabel* l : tab->findChildren<QLabel*>())
        if (l->text().startsWith("Dozvole operatera za firmu "))
            heading = l;
    ASSERT_NE(heading, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return error->isVisible() && error->height() > 0 && heading->y() > error->geometry().bottom(); }, 5000));
    EXPECT_EQ(error->text(), "Nema slobodnih operatera za dodavanje.");
    const QFontMetrics metrics(error->font());
    const int textBottom = error->mapTo(tab, QPoint()).y() + error->contentsRect().top() + metrics.height();
    EXPECT_GE(heading->mapTo(tab, QPoint()).y() - textBottom, 12);
    saveScreenshot(dialog, "firm_settings_links_error");
}

} // namespace

namespace {

// By keys alone: the first field the user can change has the focus, and on every tab Tab walks the
// tab bar, the tab's fields, switches and buttons in reading order (a row's "Obriši vezu" after
// the table, where it stands) and the dialog's two buttons.
TEST_F(FirmSettings, EveryTabIsWalkedByTabInReadingOrder)
{
    const RecordedHelp help(&m_window);
    FirmSettingsDialog* dialog = open(demoSession({.firmName = kDemoFirmName}));
    ASSERT_NE(dialog, nullptr);
    QLineEdit* first = dialog->form()->field("mb");
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->hasFocus(); }, 5000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "no focus");
    QTest::keyClick(first, Qt::Key_F1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return help.topics().contains(u"table.firm_settings"); }, 5000)) << help.topics().join(u',').toStdString();
    QTabWidget* tabs = dialog->tabs();
    const QString bar = tabs->tabBar()->objectName();
    const QStringList buttons{"firmSettingsCancel", "firmSettingsSave"};
    QStringList links{"linksReport", "addAllOperators", "addOneOperator", "firmOperatorLinks"};
    auto* table = dialog->findChild<QTableWidget*>("firmOperatorLinks");
    for (int row = 0; row < table->rowCount(); ++row)
        links.append(table->cellWidget(row, 4)->objectName());
    QStringList other{"documentLinks"};
    if (!dialog->findChild<QPushButton*>("zuvImportLauncher")->isHidden())
        other.append("zuvImportLauncher");
    const QStringList roads[] = {
        QStringList{bar, "firm_pib", "firm_mb", "firm_jbkjs", "firm_naziv", "firm_adresa", "firm_mesto", "firm_tel", "firm_kontakt",
                    "firm_email", "firm_web"} + buttons,
        // With "Demo" off the demo keys cannot be typed and Tab passes them by.
        QStringList{bar, "firm_api_erac", "flag_erac_demo", "flag_erac_auto_povezivanje", "flag_erac_prema_barkodu", "firm_api_zeva",
                    "flag_zeva_demo"} + buttons,
        QStringList{bar} + other + buttons,
        QStringList{bar} + links + buttons,
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(tabs->tabText(i).toStdString());
        if (i > 0)
            QTest::keyClick(tabs, Qt::Key_Tab, Qt::ControlModifier);
        ASSERT_EQ(tabs->currentIndex(), i);
        tabs->tabBar()->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return tabs->tabBar()->hasFocus(); }, 5000));
        EXPECT_EQ(tabRoad(dialog).join(u',').toStdString(), roads[i].join(u',').toStdString());
    }
    // With "Demo" on, the demo key takes the production key's place in the road.
    tabs->setCurrentIndex(1);
    QCheckBox* demo = dialog->form()->flag("erac_demo");
    demo->setFocus();
    QTest::keyClick(demo, Qt::Key_Space);
    ASSERT_TRUE(dialog->form()->field("api_erac_demo")->isEnabled());
    tabs->tabBar()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tabs->tabBar()->hasFocus(); }, 5000));
    EXPECT_EQ(tabRoad(dialog).mid(0, 3).join(u',').toStdString(), (QStringList{bar, "firm_api_erac_demo", "flag_erac_demo"}).join(u',').toStdString());
}

} // namespace
