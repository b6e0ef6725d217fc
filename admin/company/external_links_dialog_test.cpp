// "Eksterni operateri i pristupi" by keys against zuv_server: the owner offers his firm to the
// second user's operator, who accepts it in his own dialog while another operator of that user is
// refused; the owner then ends the link and the history shows every step.

#include "admin/company/external_links_dialog.h"

#include "appserver/demo/demo_data.h"
#include "testing/zuv_server_test_call.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::admin;
using namespace zuv::test;

namespace {

class ExternalLinks : public ZuvServerSuite
{
protected:
    void SetUp() override
    {
        m_window.resize(1200, 1000);
        m_window.show();
    }
    void TearDown() override
    {
        for (ZuvDialogSurface* s : ZuvDialogSurface::openOn(&m_window))
            s->finish();
        QCoreApplication::processEvents();
    }
    static QString partnerLogin(const QString& operId)
    {
        QFile demo(s_server->dataDir() + QStringLiteral("/DEMO.txt"));
        EXPECT_TRUE(demo.open(QIODevice::ReadOnly));
        const auto m = QRegularExpression(QStringLiteral("spoljni ") + operId + QStringLiteral(": korisničko ime (\\S+), lozinka (\\S+)"))
                           .match(QString::fromUtf8(demo.readAll()));
        return server::test::login(s_server->url(), m.captured(1), m.captured(2), operId);
    }
    ExternalLinksDialog* open(const QString& token, const QString& userId, const QString& operId)
    {
        for (ZuvDialogSurface* s : ZuvDialogSurface::openOn(&m_window))
            s->finish();
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_window.findChild<ExternalLinksDialog*>() == nullptr; }, 5000));
        m_running.emplace(showExternalLinksDialog(&m_window, s_server->url(), token, userId, operId));
        ExternalLinksDialog* d = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (d = m_window.findChild<ExternalLinksDialog*>()) && d->loads() > 0 && !d->busy(); }, 20000));
        return d;
    }
    static void press(QWidget* in, const char* name)
    {
        auto* b = in->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        b->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return b->hasFocus(); }, 5000));
        QTest::keyClick(b, Qt::Key_Return);
    }
    void answerYes()
    {
        ZuvConfirmDialog* q = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (q = m_window.findChild<ZuvConfirmDialog*>("externalQuestion")) && q->isVisible(); }, 10000));
        for (QPushButton* b : q->findChildren<QPushButton*>()) {
            if (b->text() == "Da") {
                b->setFocus();
                ASSERT_TRUE(QTest::qWaitFor([&] { return b->hasFocus(); }, 5000));
                QTest::keyClick(b, Qt::Key_Return);
                return;
            }
        }
        FAIL();
    }
    static int rowOf(QTableWidget* t, int column, const QString& text)
    {
        for (int r = 0; r < t->rowCount(); ++r) {
            if (t->item(r, column) && t->item(r, column)->text().startsWith(text))
                return r;
        }
        return -1;
    }

    QWidget m_window;
    std::optional<QCoro::Task<>> m_running;
};

TEST_F(ExternalLinks, AnOfferIsSentAcceptedByItsOperatorAndTheLinkEnded)
{
    const QString partner = QString::fromLatin1(appserver::kDemoPartnerUserId);
    ExternalLinksDialog* owner = open(login(), ZuvServerProcess::demoUserId(), "00");
    ASSERT_NE(owner, nullptr);
    auto* firm = owner->findChild<QComboBox*>("externalOfferFirm");
    ASSERT_GE(firm->count(), 1) << owner->error().toStdString();
    EXPECT_TRUE(firm->itemText(0).startsWith(ZuvServerProcess::demoFirmId()));
    auto* user = owner->findChild<QLineEdit*>("externalOfferUser");
    user->setFocus();
    QTest::keyClicks(user, partner);
    auto* oper = owner->findChild<QLineEdit*>("externalOfferOper");
    oper->setFocus();
    QTest::keyClicks(oper, "01");
    ASSERT_NO_FATAL_FAILURE(press(owner, "externalOfferSend"));
    ASSERT_NO_FATAL_FAILURE(answerYes());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !owner->busy() && !owner->info().isEmpty(); }, 20000)) << owner->error().toStdString();
    EXPECT_EQ(owner->info(), "Ponuda je poslata. Čeka se prihvatanje eksternog operatera.");
    auto* offers = owner->findChild<QTableWidget*>("externalOffers");
    const int sent = rowOf(offers, 1, partner);
    ASSERT_GE(sent, 0);
    EXPECT_EQ(offers->item(sent, 3)->text(), "Na čekanju");

    // Another operator of the partner sees the offer of his user but cannot take it.
    ExternalLinksDialog* other = open(partnerLogin("00"), partner, "00");
    auto* otherOffers = other->findChild<QTableWidget*>("externalOffers");
    ASSERT_GE(rowOf(otherOffers, 2, "01"), 0);
    otherOffers->selectRow(rowOf(otherOffers, 2, "01"));
    ASSERT_NO_FATAL_FAILURE(press(other, "externalAccept"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !other->busy() && !other->error().isEmpty(); }, 20000));
    EXPECT_EQ(other->error(), "Ponuda ne postoji.");

    ExternalLinksDialog* addressed = open(partnerLogin("01"), partner, "01");
    auto* mine = addressed->findChild<QTableWidget*>("externalOffers");
    mine->selectRow(rowOf(mine, 2, "01"));
    ASSERT_NO_FATAL_FAILURE(press(addressed, "externalAccept"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !addressed->busy() && !addressed->info().isEmpty(); }, 20000)) << addressed->error().toStdString();
    EXPECT_TRUE(addressed->info().startsWith("Pristup je prihvaćen. Oznaka u firmi: ")) << addressed->info().toStdString();

    owner = open(login(), ZuvServerProcess::demoUserId(), "00");
    auto* links = owner->findChild<QTableWidget*>("externalLinks");
    const int linked = rowOf(links, 1, partner);
    ASSERT_GE(linked, 0);
    EXPECT_EQ(links->item(linked, 4)->text(), "Aktivan");
    links->selectRow(linked);

    saveScreenshot(owner, "external_links_dialog");
    // "Privilegije": read-only from now on and one warehouse of the year as the business scope.
    ASSERT_TRUE(owner->findChild<QPushButton*>("externalRights")->isEnabled());
    ASSERT_NO_FATAL_FAILURE(press(owner, "externalRights"));
    QWidget* editor = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (editor = m_window.findChild<QWidget*>("externalRightsEditor")) != nullptr; }, 20000))
        << owner->error().toStdString();
    auto* readonly = editor->findChild<QCheckBox*>("externalRight_readonly");
    readonly->setFocus();
    QTest::keyClick(readonly, Qt::Key_Space);
    const QString db = ZuvServerProcess::demoFirmId() + "_2026";
    auto* year = editor->findChild<QToolButton*>("externalScope_" + db);
    ASSERT_NE(year, nullptr);
    EXPECT_EQ(year->text(), "Poslovna godina 2026");
    year->setFocus();
    QTest::keyClick(year, Qt::Key_Space);
    auto* stores = editor->findChild<QToolButton*>("externalScope_" + db + "_warehouses");
    stores->setFocus();
    QTest::keyClick(stores, Qt::Key_Space);
    QCheckBox* store = nullptr;
    for (QCheckBox* c : editor->findChildren<QCheckBox*>()) {
        if (!store && c->objectName().startsWith("externalScope_" + db + "_warehouses_"))
            store = c;
    }
    ASSERT_NE(store, nullptr);
    store->setFocus();
    QTest::keyClick(store, Qt::Key_Space);
    saveScreenshot(editor, "external_rights_editor");
    // The editor goes with its save: what the test compares is read before.
    const QString storeCode = store->text();
    ASSERT_NO_FATAL_FAILURE(press(editor, "externalRightsSave"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !owner->busy() && owner->info() == "Privilegije su sačuvane."; }, 20000))
        << owner->error().toStdString();
    QJsonObject rights;
    for (const QJsonValue& l : call(s_server->url(), "GET", "/user/external-links", {}, login()).body.value("links").toArray()) {
        const QJsonObject o = l.toObject();
        if (o.value("external_user_id").toString() == partner && o.value("external_oper_id").toString() == "01"
            && !o.value("active_slot").isNull())
            rights = l.toObject().value("rights").toObject();
    }
    EXPECT_EQ(rights.value("readonly").toInt(), 1);
    const QJsonObject sif = QJsonDocument::fromJson(rights.value("sif_prava").toString().toUtf8()).object();
    EXPECT_EQ(sif.value("__external_scopes").toObject().value(db).toObject().value("warehouses").toArray(),
              QJsonArray{storeCode});
    EXPECT_FALSE(sif.value("s_kp").toObject().value("active").toBool());
    links->selectRow(rowOf(links, 1, partner));
    ASSERT_NO_FATAL_FAILURE(press(owner, "externalRevoke"));
    ASSERT_NO_FATAL_FAILURE(answerYes());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !owner->busy() && links->item(linked, 4) && links->item(linked, 4)->text() == "Raskinuto"; }, 20000))
        << owner->error().toStdString();
    auto* history = owner->findChild<QTableWidget*>("externalHistory");
    ASSERT_GE(history->rowCount(), 3);
    EXPECT_EQ(history->item(0, 2)->text(), "LINK_REVOKED");
}

} // namespace
