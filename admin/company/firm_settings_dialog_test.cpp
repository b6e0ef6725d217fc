// "Podešavanja firme" as the main operator meets it against zuv_server: the firm's data and keys
// saved by keys, a stale revision and a non-owner refused with the server's words, a failed load
// unable to write, and the operators linked, edited and unlinked.

#include "admin/company/firm_settings_dialog.h"

#include "admin/company/firm_basic_data_form.h"
#include "admin/company/forbidden_list_dialog.h"
#include "app/server/server_test_support.h"
#include "pos/pos.h"
#include "appserver/demo/demo_data.h"
#include "testing/zuv_session_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>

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
    if (const QByteArray dir = qgetenv("ZUV_SHOTS"); !dir.isEmpty()) {
        for (int i = 0; i < 4; ++i) {
            tabs->setCurrentIndex(i);
            QTest::qWait(50);
            m_window.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/firm_settings_%1.png").arg(i));
        }
        tabs->setCurrentIndex(0);
    }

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
    ASSERT_NO_FATAL_FAILURE(pressEnterOn(dialog->findChild<QPushButton*>("firmSettingsSave")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed(); }, 20000));

    const QJsonObject saved = serverFirm();
    EXPECT_EQ(saved.value("tel").toString(), " 011 222 333");
    EXPECT_EQ(saved.value("api_erac").toString(), "sef-proba-1");
    EXPECT_EQ(saved.value("erac_prema_barkodu").toString(), "D");
    EXPECT_EQ(saved.value("_rev").toInteger(), rev + 1);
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->rowCount() == 5; }, 5000));
    EXPECT_EQ(table->item(1, 0)->text(), "01");
    EXPECT_EQ(table->item(1, 1)->text(), "Magacioner Šarić");
    EXPECT_EQ(table->item(1, 3)->text(), "NE");

    // "05" unlinked with its row's button, asked first.
    auto* remove = table->findChild<QWidget*>("deleteLink_05");
    ASSERT_NE(remove, nullptr);
    ASSERT_NO_FATAL_FAILURE(pressEnterOn(remove));
    ASSERT_NO_FATAL_FAILURE(answer("deleteLinkQuestion", "Da"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->rowCount() == 4 && !dialog->saving(); }, 20000)) << dialog->error().toStdString();
    EXPECT_TRUE(serverLink("05").isEmpty());

    // Linked again through the picker and the editor, with the point of sale only.
    ASSERT_NO_FATAL_FAILURE(pressEnterOn(dialog->findChild<QPushButton*>("addOneOperator")));
    QListWidget* choices = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (choices = m_window.findChild<QListWidget*>("operatorChoices")) && choices->count() == 1; }, 5000));
    EXPECT_TRUE(choices->item(0)->text().startsWith("05  Kasir Jovanović\nUSER_NAME: kasir")) << choices->item(0)->text().toStdString();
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->rowCount() == 5 && !dialog->saving(); }, 20000));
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
    const auto stored = [&] { return QCoro::waitFor(client.call(QStringLiteral("operator/read"), {{"oper_id", "01"}})); };
    const bool robBefore = stored().value("barcode_rob").toBool();
    FirmSettingsDialog* dialog = open(session);
    ASSERT_NE(dialog, nullptr);
    dialog->tabs()->setCurrentIndex(3);
    QTableWidget* table = dialog->linksTable();
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->rowCount() == 5; }, 5000));
    const auto editRow1 = [&] {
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
    ASSERT_NO_FATAL_FAILURE(pressEnterOn(editor->findChild<QPushButton*>("linkSave")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window.findChild<QWidget*>("operatorLinkEditor") && !dialog->saving(); }, 20000))
        << dialog->error().toStdString();
    EXPECT_EQ(stored().value("barcode_rob").toBool(), !robBefore);
    // The demo's options as they were.
    QCoro::waitFor(client.call(QStringLiteral("operator/save"), {{"oper_id", "01"}, {"revision", stored().value("revision")},
                                                                 {"changes", QJsonObject{{"barcode_pos", stored().value("barcode_pos").toBool()},
                                                                                         {"barcode_rob", robBefore}}}}));
}

TEST_F(FirmSettings, AddingWithNoFreeOperatorSaysSo)
{
    FirmSettingsDialog* dialog = open(demoSession({.firmName = kDemoFirmName}));
    ASSERT_NE(dialog, nullptr);
    dialog->tabs()->setCurrentIndex(3);
    ASSERT_NO_FATAL_FAILURE(pressEnterOn(dialog->findChild<QPushButton*>("addAllOperators")));
    EXPECT_EQ(dialog->error(), "Svi operateri su već povezani sa ovom firmom.");
    ASSERT_NO_FATAL_FAILURE(pressEnterOn(dialog->findChild<QPushButton*>("addOneOperator")));
    EXPECT_EQ(dialog->error(), "Nema slobodnih operatera za dodavanje.");
}

} // namespace
