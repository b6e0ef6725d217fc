// The detail of one e-dispatch document as an operator meets it: real widgets offscreen over the
// real zuv_server; the questions, PDF choosers and messages answered through the dialog's hooks;
// keys sent where the operator would press them.

#include "zeva/zeva_detail_dialog_test_fixture.h"

#include "zeva/zeva_attachment_drop_box.h"
#include "zeva/zeva_detail_dialog.h"
#include "zeva/zeva_receipt_editor.h"

#include "app/server/server_test_support.h"
#include "app/session/zuv_storage_archive.h"
#include "platform/app_error.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_reply_gate.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/table/zuv_table.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_button_busy.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "zeva/zeva_detail_widgets.h"
#include "zeva/zeva_detail_tab_pages.h"
#include "zeva/detail/zeva_workflow_rules.h"
#include "zeva/zeva_broj_mask.h"
#include "zeva/zeva_tabs_page.h"
#include "zeva/zeva_test_support.h"
#include "ui/desktop/zuv_widget_rules.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include <QHeaderView>
#include <QFrame>
#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGroupBox>
#include <QRegularExpression>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTabBar>
#include <QTimer>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <QVBoxLayout>

using namespace zuv;
using namespace zuv::zeva_detail_test;
using zuv::test::ZuvServerProcess;
using zuv::zeva::test::waitUntil;

namespace {

// The labels and values of one panel of a tab, as shown ("Naziv:" → its value); empty when the
// tab has no panel of that title.
QMap<QString, QString> panelValues(QWidget* tab, const QString& title)
{
    // The result is keyed by the label's text, so two fields under one label leave only the later
    // one in the map, and two panels with the same title are merged. A row that shows a date and a
    // time side by side therefore needs its own lookup, as the sent note's dates have further
    // down.
    QMap<QString, QString> values;
    for (QGroupBox* g : tab->findChildren<QGroupBox*>()) {
        if (g->title() != title)
            continue;
        for (QLineEdit* e : g->findChildren<QLineEdit*>()) {
            // The pairing rests on the layout: each field shares a parent widget with its own
            // label, and findChild takes the first label under that parent. A field whose parent
            // has no label is kept under the null string, which is how the note panels are read
            // later with value(QString()).
            QLabel* label = e->parentWidget() ? e->parentWidget()->findChild<QLabel*>() : nullptr;
            values.insert(label ? label->text() : QString(), e->text());
        }
    }
    return values;
}

// Looks only for a group box with the title among the tab's children, whether or not it is on
// screen. It therefore answers for tabs that are not the current one, and a false means the panel
// was not built at all, not that it is hidden.
bool panelShown(QWidget* tab, const QString& title)
{
    for (QGroupBox* g : tab->findChildren<QGroupBox*>()) {
        if (g->title() == title)
            return true;
    }
    return false;
}

} // namespace

// Each document is opened twice: first with the ordinary session, where the offered buttons depend
// on the box and state of the document, then with a read-only firm, where the two entries that
// change nothing remain. A new workflow button has to be added to the table for each state that
// offers it.
TEST_F(ZevaDetailDialogTest, TheActionBarFollowsTheDocumentsState)
{
    struct Case
    {
        const char* id;
        const char* box;
        QStringList actions;
    };
    const QString statuses = QStringLiteral("Prikaži statuse");
    const QString close = QStringLiteral("Zatvori");
    // The labels are compared as whole lists, so their order counts as well as their presence:
    // actionLabels() gives them from left to right, and "Zatvori" stands last in each row of the
    // table.
    const Case cases[] = {
        {"D-IO-2026-000031", "IO", {"Početak vožnje", "Storniraj", statuses, "Kopiraj otpremnicu", close}},
        {"D-IO-2026-000036", "IO", {statuses, "Kopiraj otpremnicu", close}},
        {"D-UO-2026-000501", "UO", {"Fizički prijem", statuses, close}},
        {"D-UO-2026-000502", "UO", {statuses, close}},
        {"D-UO-2026-000505", "UO", {"Kreiraj prijemnicu", statuses, close}},
        {"D-UP-2026-000091", "UP", {statuses, close}},
        {"D-UP-2026-000093", "UP", {"Odbij", "Prihvati", statuses, "Kreiraj interni povrat", close}},
        {"D-IP-2026-000071", "IP", {"Napravi otpremnicu - povrat", statuses, close}},
    };
    // The session is copied and just this one flag is changed, so a difference between the two
    // openings of a document can come from nothing else.
    AppSession readOnly = m_session;
    readOnly.firmReadOnly = true;
    for (const Case& c : cases) {
        ZevaXmlDetailDialog* d = open(QString::fromLatin1(c.id), QString::fromLatin1(c.box));
        EXPECT_TRUE(d->fresh()) << c.id << ' ' << d->errorText().toStdString();
        EXPECT_EQ(d->actionLabels(), c.actions) << c.id;
        for (const QString& label : c.actions) {
            QPushButton* b = d->actionButton(label);
            ASSERT_TRUE(b) << c.id << ' ' << label.toStdString();
            // The comparison works both ways. For "Zatvori" both sides must be true, so it has to
            // be without an icon; for the other labels both sides must be false, so the icon has
            // to be there.
            EXPECT_EQ(b->icon().isNull(), label == close) << c.id << ' ' << label.toStdString() << ": every workflow button has its icon";
        }
        // The second opening is read through m_dialog, because d still points at the dialog of the
        // first one and must not be used after this line.
        open(QString::fromLatin1(c.id), QString::fromLatin1(c.box), &readOnly);
        EXPECT_EQ(m_dialog->actionLabels(), (QStringList{statuses, close})) << c.id << " read-only firm";
    }
}

// Three openings of the same document in order, each resting on the one before: the first leaves
// the copy on disk, the second shows that copy while the server's answer is held back, and the
// third shows it beside the failure of a server that cannot be reached.
TEST_F(ZevaDetailDialogTest, TheOfflineCopyShowsAtOnceThenTheServersDetail)
{
    ZevaXmlDetailDialog* d = open(QStringLiteral("D-IO-2026-000031"), QStringLiteral("IO"));
    ASSERT_TRUE(d->fresh());
    const QString number = d->detail().value(QStringLiteral("osnovno")).toMap().value(QStringLiteral("broj_dokumenta")).toString();
    EXPECT_EQ(d->title(), QStringLiteral("Detaljni pregled ") + number);
    const QString copy = zevaDetailFiles::detailCacheFile(d->identity());
    EXPECT_TRUE(QFile::exists(copy)) << copy.toStdString();
    EXPECT_FALSE(QDir(m_session.zevaXmlDir + u'/' + m_session.firmId()).entryList({QStringLiteral("*.xml")}).isEmpty());

    // Reopened: the copy is on screen before the server answers, and offers no step. The server's
    // own answer is held back a moment, so that a loaded machine cannot bring it before the look.
    const ZevaDetailParams row = params(QStringLiteral("D-IO-2026-000031"), QStringLiteral("IO"));
    // The true answer is fetched before the fault is set. The fault serves one request of this
    // route, so a call made afterwards would use it up itself and the dialog would get its answer
    // without the delay.
    const test::ServerAnswer real = test::call(m_server->url(), "GET", detailPath(row.id, row.box), {}, m_session.token);
    ASSERT_EQ(real.status, 200);
    server::test::setFault(m_server->url(), QStringLiteral("GET"), QStringLiteral("/zeva/xml-detail"), 200,
                           QJsonDocument(real.body).toJson(QJsonDocument::Compact), "application/json", 1500, 1);
    // The false has open return without waiting for the server's detail. The checks that follow
    // need this moment, in which the copy is shown and the held answer, 1500 ms away, has not
    // come.
    d = open(row, nullptr, false);
    // Two separate flags: loading() is already false with the request still under way, because the
    // copy fills the screen, while fresh() turns true only with the server's answer. The workflow
    // steps hang on fresh(), so the action bar is still the short one here.
    EXPECT_FALSE(d->loading());
    EXPECT_FALSE(d->fresh());
    EXPECT_EQ(d->title(), QStringLiteral("Detaljni pregled ") + number);
    EXPECT_EQ(d->actionLabels(), (QStringList{QStringLiteral("Prikaži statuse"), QStringLiteral("Zatvori")}));
    ASSERT_TRUE(waitUntil([d] { return d->fresh(); }));
    EXPECT_TRUE(d->actionLabels().contains(QStringLiteral("Početak vožnje")));

    // The server gone: the copy and the failure, and every step refused.
    ZevaDetailParams gone = d->params();
    // The parameters are copied out of the dialog before it is deleted below, and only the server
    // is replaced. The identity of the document stays the same, so the dialog finds the same copy
    // and just the check against the server fails.
    gone.server = QStringLiteral("http://127.0.0.1:1");
    delete m_dialog;
    m_dialog = new ZevaXmlDetailDialog(m_session, gone);
    m_window->layout()->addWidget(m_dialog);
    m_dialog->show();
    ASSERT_TRUE(waitUntil([this] { return !m_dialog->errorText().isEmpty(); }));
    // Only the beginning is compared, because the network's own wording of the failure follows it
    // and may differ between systems.
    EXPECT_TRUE(m_dialog->errorText().startsWith(
        QStringLiteral("Prikaz iz lokalnog keša. Sveža provera nije uspela; poslovne akcije su onemogućene. ")))
        << m_dialog->errorText().toStdString();
    EXPECT_EQ(m_dialog->actionLabels(), (QStringList{QStringLiteral("Prikaži statuse"), QStringLiteral("Zatvori")}));
    // The step is called directly, since its button is not offered in this state. The operation
    // has to refuse by itself when the detail is not fresh and must not rely on the missing
    // button.
    test::runTask(m_dialog->startDrive());
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_EQ(m_messages.first(),
              QStringLiteral("Greška: Početak vožnje nije poslat ili SEF nije vratio promenu statusa:\nSačekajte uspešnu proveru dokumenta sa servera."));
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_detail_offline_failed"));
}

TEST_F(ZevaDetailDialogTest, TheTabsShowTheDocument)
{
    ZevaXmlDetailDialog* d = open(QStringLiteral("D-IO-2026-000031"), QStringLiteral("IO"));
    // Asserted and not just expected, because the loops below index the tabs and the titles up to
    // 4 and would go past the end with fewer tabs.
    ASSERT_EQ(d->tabs()->count(), 5);
    const QStringList titles{"Osnovno", "Pošiljalac/Primalac", "Prevoznik", "Odredište", "Roba"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(d->tabs()->tabText(i), titles[i]);
    EXPECT_EQ(d->statusLine(), QStringLiteral("Status: Uspešno"));
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_detail_osnovno"));
    const QStringList shots{"zeva_detail_osnovno", "zeva_detail_parties", "zeva_detail_carrier", "zeva_detail_destination", "zeva_detail_goods"};
    // Starts at 1, because the first tab was photographed above as it opened. The layout settles
    // after each change, so that the picture shows the finished tab.
    for (int i = 1; i < 5; ++i) {
        d->tabs()->setCurrentIndex(i);
        test::settle();
        test::saveScreenshot(m_window.get(), shots[i]);
    }
    QAbstractItemModel* goods = d->goodsView()->model();
    ASSERT_GT(goods->rowCount(), 0);
    EXPECT_EQ(goods->headerData(4, Qt::Horizontal).toString(), QStringLiteral("Količina"));
    // The titles 30 high, bold, on a grey ground as painted.
    QHeaderView* goodsTitles = d->goodsView()->horizontalHeader();
    EXPECT_EQ(goodsTitles->height(), 30);
    EXPECT_TRUE(goodsTitles->font().bold());
    const QImage header = goodsTitles->grab().toImage();
    // The colour is read three pixels in from the left edge of column 2 and three from the top,
    // close to the corner, to hit the ground and not the letters of the title.
    const QColor ground = header.pixelColor(goodsTitles->sectionViewportPosition(2) + 3, 3);
    EXPECT_EQ(ground, QColor(0xee, 0xee, 0xee)) << ground.name().toStdString();
    EXPECT_FALSE(goods->index(0, 2).data().toString().isEmpty());

    // A receipt advice shows the quantities of its receipt.
    d = open(QStringLiteral("D-UP-2026-000093"), QStringLiteral("UP"));
    // The receipt advice has a column set of its own, with thirteen columns and the returned
    // quantity at index 7. Code that reads the goods by column number must therefore know which
    // kind of document it has before it.
    EXPECT_EQ(d->goodsView()->model()->columnCount(), 13);
    EXPECT_EQ(d->goodsView()->model()->headerData(7, Qt::Horizontal).toString(), QStringLiteral("Vraćeno"));
    d->tabs()->setCurrentIndex(4);
    test::settle();
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_detail_receipt_goods"));
}

TEST_F(ZevaDetailDialogTest, PartiesCarrierAndDestinationShowEveryField)
{
    ZevaXmlDetailDialog* d = open(QStringLiteral("D-IO-2026-000031"), QStringLiteral("IO"));
    const QVariantMap detail = d->detail();
    const QVariantMap sender = detail.value(QStringLiteral("posiljalac")).toMap();
    ASSERT_FALSE(sender.value(QStringLiteral("naziv")).toString().isEmpty()) << "the firm itself sends its outgoing note";

    QWidget* parties = d->tabs()->widget(1);
    const QMap<QString, QString> from = panelValues(parties, QStringLiteral("Pošiljalac"));
    EXPECT_EQ(from.keys(), (QStringList{"Email:", "Ime:", "JBKJS:", "Matični broj:", "Mesto:", "Naziv:", "PIB:", "Poštanski broj:",
                                        "Telefon:", "Ulica:"}));
    EXPECT_EQ(from.value("Naziv:"), sender.value(QStringLiteral("naziv")).toString());
    EXPECT_EQ(from.value("Ulica:"), QStringLiteral("Bulevar oslobođenja 12"));
    EXPECT_EQ(from.value("Mesto:"), QStringLiteral("Novi Sad"));
    EXPECT_EQ(from.value("Poštanski broj:"), QStringLiteral("21000"));
    EXPECT_EQ(from.value("Ime:"), QStringLiteral("Milica Đorđević"));
    EXPECT_EQ(from.value("Telefon:"), QStringLiteral("021 455 120"));
    const QMap<QString, QString> to = panelValues(parties, QStringLiteral("Primalac"));
    // The expected value comes from the detail's "zeva" map and not from its "primalac" map, which
    // ties the receiver's panel to the register's own data of an outgoing note.
    EXPECT_EQ(to.value("PIB:"), detail.value(QStringLiteral("zeva")).toMap().value(QStringLiteral("pib")).toString());
    EXPECT_FALSE(to.value("Matični broj:").isEmpty()) << "from the partner's card";
    EXPECT_EQ(to.value("Email:"), QStringLiteral("nabavka@kupac.rs"));

    QWidget* carrier = d->tabs()->widget(2);
    EXPECT_EQ(panelValues(carrier, QStringLiteral("Način otpreme")).value("Način otpreme:"), QStringLiteral("Prevoz prevoznika"));
    const QMap<QString, QString> firm = panelValues(carrier, QStringLiteral("Prevoznik"));
    // Whole maps are compared, so the panel may have no further field, and one without a value
    // must still be shown: "JBKJS:" is expected with an empty text, not left out.
    EXPECT_EQ(firm, (QMap<QString, QString>{{"Naziv:", "Brzi transport doo"}, {"Adresa:", "Industrijska zona bb"}, {"Mesto:", "Inđija"},
                                            {"PIB:", "104455779"}, {"Matični broj:", "20811456"}, {"JBKJS:", ""}}));
    const QMap<QString, QString> driver = panelValues(carrier, QStringLiteral("Vozač / Vozilo"));
    EXPECT_EQ(driver, (QMap<QString, QString>{{"Ime:", "Petar"}, {"Prezime:", "Petrović Njegoš"}, {"Email:", "petar@brzi.rs"},
                                              {"Telefon:", "064 111 2233"}, {"Reg. broj vozila:", "NS 123-AB"},
                                              {"Vozačka dozvola:", "VD-0042117"}}));
    EXPECT_FALSE(panelShown(carrier, QStringLiteral("Lično preuzimanje / Lična dostava")));

    QWidget* destination = d->tabs()->widget(3);
    const QMap<QString, QString> target = panelValues(destination, QStringLiteral("Adresa odredišta"));
    EXPECT_EQ(target.value("Broj:"), QStringLiteral("4-6")) << "the number from the address, whole";
    EXPECT_EQ(target.value("Šifra objekta / Magacin:"), QStringLiteral("M-02"));
    EXPECT_EQ(panelValues(destination, QStringLiteral("Adresa otpreme")).value("Šifra objekta / Magacin:"), QStringLiteral("1"))
        << "without a local database the code shows without its name";
    // These note panels have one field without a label, which panelValues keeps under the null
    // string.
    EXPECT_EQ(panelValues(destination, QStringLiteral("Napomena o isporuci")).value(QString()), QStringLiteral("Isporuka radnim danom od 8 do 14 časova."));
    EXPECT_EQ(panelValues(destination, QStringLiteral("Napomena na dokumentu")).value(QString()), QStringLiteral("Roba na paletama, ne slagati."));
    for (int i = 1; i < 4; ++i) {
        d->tabs()->setCurrentIndex(i);
        test::settle();
        // The loop runs from 1, so the empty first entry of the list is only there to keep the
        // names in line with the tab numbers.
        test::saveScreenshot(m_window.get(), QStringList{"", "zeva_detail_parties_full", "zeva_detail_carrier_full", "zeva_detail_destination_full"}[i]);
    }

    // Goods the firm collected itself: the person, neither carrier nor driver and vehicle.
    d = open(QStringLiteral("D-UO-2026-000501"), QStringLiteral("UO"));
    // The tab is fetched again, since the earlier pointer belongs to the dialog that this opening
    // replaced.
    carrier = d->tabs()->widget(2);
    // "Prezime:" is expected with an empty value: a person known by one name still gets both
    // fields. The two checks after this one require that the carrier's and the driver's panels are
    // not built beside this one.
    EXPECT_EQ(panelValues(carrier, QStringLiteral("Lično preuzimanje / Lična dostava")),
              (QMap<QString, QString>{{"Ime:", "Ana"}, {"Prezime:", ""}, {"Broj lične karte:", "009912345"}}));
    EXPECT_FALSE(panelShown(carrier, QStringLiteral("Prevoznik")));
    EXPECT_FALSE(panelShown(carrier, QStringLiteral("Vozač / Vozilo")));
    EXPECT_EQ(panelValues(d->tabs()->widget(3), QStringLiteral("Adresa otpreme")).value("Broj:"), QStringLiteral("12a/3"));
    EXPECT_EQ(panelValues(d->tabs()->widget(1), QStringLiteral("Primalac")).value("Ulica:"), QStringLiteral("Bulevar oslobođenja 12"))
        << "the firm receives its incoming note";
    d->tabs()->setCurrentIndex(2);
    test::settle();
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_detail_personal_pickup"));

    // A receipt advice names the parties' goods and shows one note.
    d = open(QStringLiteral("D-UP-2026-000093"), QStringLiteral("UP"));
    EXPECT_TRUE(panelShown(d->tabs()->widget(1), QStringLiteral("Pošiljalac robe")));
    EXPECT_TRUE(panelShown(d->tabs()->widget(1), QStringLiteral("Primalac robe")));
    EXPECT_TRUE(panelShown(d->tabs()->widget(3), QStringLiteral("Napomena")));
    EXPECT_FALSE(panelShown(d->tabs()->widget(3), QStringLiteral("Napomena o isporuci")));
}

// The round trip of a form: it is sent through the repository, the sending is polled until the
// document has its own id, and the detail of that id has to show the values that were typed. The
// values differ from those of the standing documents, so what is shown can only come from this
// payload.
TEST_F(ZevaDetailDialogTest, ASentNoteShowsWhatItWasMadeWith)
{
    // A buyer the state system knows: the one of an earlier note.
    const QString buyerPib =
        open(QStringLiteral("D-IO-2026-000031"), QStringLiteral("IO"))->detail().value(QStringLiteral("zeva")).toMap().value(QStringLiteral("pib")).toString();
    ASSERT_FALSE(buyerPib.isEmpty());
    const QJsonObject payload{
        {"broj_otpremnice", "01/00077-2026"},
        {"datum_izdavanja", "10.12.2026"},
        {"stvarni_datum_otpreme", "11.12.2026"},
        {"stvarno_vreme_otpreme", "9:05"},
        {"tip_otpremnice", "Eksterna"},
        {"napomena_na_dokumentu", "Lomljivo"},
        {"napomena_o_isporuci", "Pozvati pre dolaska"},
        {"nacin_otpreme", "Prevoz prevoznika"},
        {"posiljalac", QJsonObject{{"naziv", "Demo Trgovina d.o.o."}, {"pib", "101234569"}, {"kontakt", "Milan"}}},
        {"primalac", QJsonObject{{"naziv", "Pekara Petrović d.o.o."}, {"pib", buyerPib}, {"telefon", "011 222 333"}}},
        {"prevoznik", QJsonObject{{"naziv", "Brzi prevoz d.o.o."}, {"adresa", "Put 7"}, {"mesto", "Zemun"}, {"pib", "100200300"}}},
        {"vozac", QJsonObject{{"ime", "Jovan"}, {"prezime", "Jović"}}},
        {"vozilo", QJsonObject{{"registracija", "BG 777-XX"}}},
        {"otprema", QJsonObject{{"ulica", "Bulevar oslobođenja"}, {"broj", "12"}, {"mesto", "Novi Sad"}, {"sifra_objekta", "1"}}},
        {"odrediste", QJsonObject{{"ulica", "Cara Dušana"}, {"broj", "4"}, {"mesto", "Beograd"}}},
        {"roba", QJsonArray{QJsonObject{{"sifra", "1002"}, {"naziv", "Kifla"}, {"jm", "KGM"}, {"kolicina", "2.500"}}}}};
    ZevaRepository repo(m_session);
    // result() blocks until the reply is there, so the request id read below is complete. The
    // sending only hands over the form; the document's id comes later, from the status check.
    const ZevaHttpReply sent = repo.sendForm(QStringLiteral("send"), payload).result();
    ASSERT_EQ(sent.status, 200) << sent.body.toStdString();
    const QString requestId = QJsonDocument::fromJson(sent.body).object().value(QStringLiteral("request_id")).toString();
    QString oId;
    // Each turn sends a new status request and waits for its reply. oId is overwritten every time,
    // so when the wait ends it holds the value from the same reply that said FOUND, which makes it
    // fit for opening the detail.
    ASSERT_TRUE(waitUntil([&] {
        const QJsonObject status = QJsonDocument::fromJson(repo.checkSendStatus(requestId).result().body).object();
        oId = status.value(QStringLiteral("o_id")).toString();
        return status.value(QStringLiteral("status")).toString() == u"FOUND";
    })) << requestId.toStdString();

    ZevaXmlDetailDialog* d = open(oId, QStringLiteral("IO"));
    EXPECT_EQ(panelValues(d->tabs()->widget(1), QStringLiteral("Primalac")).value("Telefon:"), QStringLiteral("011 222 333"));
    EXPECT_EQ(panelValues(d->tabs()->widget(2), QStringLiteral("Prevoznik")).value("Naziv:"), QStringLiteral("Brzi prevoz d.o.o."));
    const QMap<QString, QString> driver = panelValues(d->tabs()->widget(2), QStringLiteral("Vozač / Vozilo"));
    EXPECT_EQ(driver.value("Prezime:"), QStringLiteral("Jović"));
    EXPECT_EQ(driver.value("Reg. broj vozila:"), QStringLiteral("BG 777-XX"));
    EXPECT_EQ(panelValues(d->tabs()->widget(3), QStringLiteral("Adresa odredišta")).value("Ulica:"), QStringLiteral("Cara Dušana"));
    EXPECT_EQ(panelValues(d->tabs()->widget(3), QStringLiteral("Napomena na dokumentu")).value(QString()), QStringLiteral("Lomljivo"));
    ASSERT_EQ(d->goodsView()->model()->rowCount(), 1);
    // Column 0 is the line number, not the article code: the code sent was "1002" and the cell
    // shows "1". The quantity in column 4 keeps its text as sent, "2.500" with the trailing zeros.
    EXPECT_EQ(d->goodsView()->model()->index(0, 0).data().toString(), QStringLiteral("1"));
    EXPECT_EQ(d->goodsView()->model()->index(0, 2).data().toString(), QStringLiteral("Kifla"));
    EXPECT_EQ(d->goodsView()->model()->index(0, 4).data().toString(), QStringLiteral("2.500"));
    // "Datumi otpreme" shows the issue with the time the note was sent at, and the actual
    // despatch with the time it was entered with.
    const auto dateAndTime = [&](const QString& label) {
        // Finds the row by its panel title and label, then takes all fields under the label's
        // parent in the order they were added, the date before the time. panelValues cannot be
        // used here, because both fields share one label and the time would replace the date.
        for (QGroupBox* g : d->tabs()->widget(0)->findChildren<QGroupBox*>())
            for (QLabel* l : g->findChildren<QLabel*>())
                if (g->title() == u"Datumi otpreme" && l->text() == label) {
                    QStringList boxes;
                    for (QLineEdit* e : l->parentWidget()->findChildren<QLineEdit*>())
                        boxes.append(e->text());
                    return boxes;
                }
        // One entry instead of the two of a real row, so the size check below fails and prints
        // which row was missing.
        return QStringList{QStringLiteral("no row ") + label};
    };
    const QStringList issued = dateAndTime(QStringLiteral("Datum izdavanja:"));
    ASSERT_EQ(issued.size(), 2) << issued.join(u'|').toStdString();
    EXPECT_EQ(issued[0], QStringLiteral("10.12.2026"));
    // The issue date was typed but its time is the moment of sending, which cannot be known
    // beforehand, so only its form is checked: two digits, a colon, two digits. The despatch time
    // was typed as "9:05" and must come back filled up to "09:05".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d$")).match(issued[1]).hasMatch()) << issued[1].toStdString();
    EXPECT_EQ(dateAndTime(QStringLiteral("Stvarni datum i vreme otpreme:")), (QStringList{"11.12.2026", "09:05"}));
}

// The full successful way, started by a real click: choose the PDF, confirm, send, be told, close.
// Then the document is opened anew to see that the server has kept the change, with the banner in
// place of the button.
TEST_F(ZevaDetailDialogTest, StartOfDriveSendsTheSignedPdfAndShowsItsBanner)
{
    ZevaXmlDetailDialog* d = open(QStringLiteral("D-IO-2026-000031"), QStringLiteral("IO"));
    QPushButton* start = d->actionButton(QStringLiteral("Početak vožnje"));
    ASSERT_TRUE(start);
    QTest::mouseClick(start, Qt::LeftButton);
    // m_finished is -1 as long as the dialog has not ended; it becomes 1 when it ends with a
    // result and 0 when it is closed without one. The messages are printed on a timeout, because a
    // failed step leaves the dialog open and says why there.
    ASSERT_TRUE(waitUntil([this] { return m_finished >= 0; })) << m_messages.join(u'\n').toStdString();
    EXPECT_EQ(m_finished, 1);
    // The order matters: the PDF is chosen first and the confirmation comes after it, so the
    // operator confirms a sending whose file is already known.
    EXPECT_EQ(m_questions, (QStringList{QStringLiteral("PDF: Početak vožnje"), QStringLiteral("Početak vožnje")}));
    // The user is told the state system took the start.
    EXPECT_EQ(m_messages, (QStringList{QStringLiteral("Početak vožnje: Početak vožnje je poslat i SEF je potvrdio promenu statusa.")}));

    d = open(QStringLiteral("D-IO-2026-000031"), QStringLiteral("IO"));
    EXPECT_TRUE(d->bannerTexts().join(u'|').contains(QStringLiteral("Početak vožnje:</b> potpisano.pdf"))) << d->bannerTexts().join(u'|').toStdString();
    EXPECT_FALSE(d->actionLabels().contains(QStringLiteral("Početak vožnje")));
    const QList<QLabel*> icons = d->findChildren<QLabel*>(QStringLiteral("zevaBannerIcon"));
    ASSERT_EQ(icons.size(), 1);
    EXPECT_FALSE(icons.first()->pixmap().isNull()) << "the banner's lorry";
    QPushButton* openPdf = zeva::test::buttonWithText(d, QStringLiteral("Otvori PDF"));
    ASSERT_TRUE(openPdf);
    EXPECT_FALSE(openPdf->icon().isNull());
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_detail_start_drive_banner"));
    // Cleared first, so that the comparison below sees just the PDF opened by the banner's
    // operation. Its title and file name are joined by a bar, and the file name carries the
    // register number from the dialog's parameters.
    m_shownPdfs.clear();
    test::runTask(d->openStartDrivePdf());
    EXPECT_EQ(m_shownPdfs, (QStringList{QStringLiteral("PDF početak vožnje|pocetak_voznje_") + d->params().autoNo + QStringLiteral(".pdf|1")}));
}

// A reply that comes back without the state system's confirmation has to count as a failure: the
// dialog stays open, no banner appears, the step is still offered and the busy state is over, so
// the operator can try again.
TEST_F(ZevaDetailDialogTest, AnUnconfirmedStartOfDriveChangesNothing)
{
    ZevaXmlDetailDialog* d = open(QStringLiteral("D-IO-2026-000031"), QStringLiteral("IO"));
    setSefAnswer("unconfirmed");
    test::runTask(d->startDrive());
    // Set back right after the step, before the checks, so that a failing check cannot leave the
    // changed answer behind for later requests in this test.
    setSefAnswer("");
    EXPECT_EQ(m_finished, -1);
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_EQ(m_messages.first(),
              QStringLiteral("Greška: Početak vožnje nije poslat ili SEF nije vratio promenu statusa:\nPočetak vožnje nije potvrđen na SEF-u. "
                             "Server je vratio lokalni/cache odgovor, zato aplikacija ne sme da prikaže promenjen status."));
    EXPECT_TRUE(d->bannerTexts().isEmpty());
    EXPECT_TRUE(d->actionLabels().contains(QStringLiteral("Početak vožnje")));
    EXPECT_FALSE(d->workflowBusy());
}

// Three ways of saying no, one after the other on the same dialog: no file chosen, the
// confirmation denied, and a reason of blanks alone. None of them is an error, so no message may
// appear and the dialog stays open.
TEST_F(ZevaDetailDialogTest, NoPdfOrNoYesSendsNothing)
{
    ZevaXmlDetailDialog* d = open(QStringLiteral("D-IO-2026-000031"), QStringLiteral("IO"));
    m_pdf.reset();
    test::runTask(d->startDrive());
    m_pdf = m_files.filePath(QStringLiteral("potpisano.pdf"));
    m_answer = false;
    test::runTask(d->startDrive());
    m_reason = QStringLiteral("   ");
    test::runTask(d->cancelDespatch());
    EXPECT_EQ(m_finished, -1);
    EXPECT_TRUE(m_messages.isEmpty());
    // A PDF gone between the choice and the sending.
    m_answer = true;
    // A path that passes the chooser but has no file behind it. Unlike the refusals above this one
    // was meant to be sent, so it has to end in a message that names the path.
    m_pdf = m_files.filePath(QStringLiteral("nema.pdf"));
    test::runTask(d->startDrive());
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_EQ(m_messages.first(), QStringLiteral("Greška: Početak vožnje nije poslat ili SEF nije vratio promenu statusa:\nPDF fajl nije pronađen: ") + *m_pdf);
    // Opened again to ask the server itself: the start of drive is still offered, so none of the
    // four attempts reached it.
    d = open(QStringLiteral("D-IO-2026-000031"), QStringLiteral("IO"));
    EXPECT_TRUE(d->actionLabels().contains(QStringLiteral("Početak vožnje")));
}

TEST_F(ZevaDetailDialogTest, CancellationWithAReasonClosesTheDialog)
{
    ZevaXmlDetailDialog* d = open(QStringLiteral("D-IO-2026-000031"), QStringLiteral("IO"));
    // The blanks around the words set this case apart from the reason of blanks alone in the
    // previous test: there is text in it, so the cancellation goes through.
    m_reason = QStringLiteral("  Pogrešan kupac ");
    test::runTask(d->cancelDespatch());
    EXPECT_EQ(m_finished, 1) << m_messages.join(u'\n').toStdString();
    EXPECT_EQ(m_questions, (QStringList{QStringLiteral("Storniranje otpremnice")}));
    // The closed dialog says nothing about the stored state. Only a new opening shows that the
    // server holds the cancellation and that the step is no longer offered.
    d = open(QStringLiteral("D-IO-2026-000031"), QStringLiteral("IO"));
    EXPECT_EQ(d->statusLine(), QStringLiteral("Status: Otkazano"));
    EXPECT_FALSE(d->actionLabels().contains(QStringLiteral("Storniraj")));
}

// The whole course of an incoming note: the physical receipt is recorded, the note then offers its
// receipt advice, the editor sends it, and the result is looked up in the local register after a
// sync. The gate stands between the dialog and the server, so that the state during the sending
// can be read at leisure.
TEST_F(ZevaDetailDialogTest, PhysicalReceiptThenAReceiptAdviceInTheOutgoingReceipts)
{
    // The detail asks the server through a gate, whose answers the sending holds back below.
    test::ZuvReplyGate gate(m_server->port());
    ZevaDetailParams row = params(QStringLiteral("D-UO-2026-000501"), QStringLiteral("UO"));
    row.server = gate.url();
    ZevaXmlDetailDialog* d = open(row);
    test::runTask(d->physicalReceive());
    // Recording the physical receipt does not end the document's part in this screen, unlike the
    // start of drive, which closes the dialog. The banner therefore has to appear in the dialog
    // that is already open.
    EXPECT_EQ(m_finished, -1) << "the dialog stays open";
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(u'\n').toStdString();
    EXPECT_TRUE(d->bannerTexts().join(u'|').contains(QStringLiteral("Fizički prijem:</b> potpisano.pdf"))) << d->bannerTexts().join(u'|').toStdString();
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_detail_physical_receive_banner"));

    // Fresh from the server the note now offers its receipt advice.
    test::runTask(d->loadDetail());
    ASSERT_TRUE(d->fresh());
    ZevaReceiptEditor* editor = openReceiptEditor(d);
    ASSERT_TRUE(editor) << d->actionLabels().join(u',').toStdString();
    QTableWidget* goods = editor->goods();
    ASSERT_GT(goods->rowCount(), 0);
    // The returned quantity follows whichever of the two fields changes: received 1.5 is typed
    // first, then arrived 4, and 4 - 1.5 gives "2.5". The comma is read as a decimal separator,
    // and the result is written with a point.
    editor->receivedField(0)->setText(QStringLiteral("1,5"));
    editor->arrivedField(0)->setText(QStringLiteral("4"));
    EXPECT_EQ(editor->returnedText(0), QStringLiteral("2.5"));
    QTest::keyClicks(editor->numberField(), QStringLiteral("PR-7/2026"));
    // Two paths are handed over and one is kept, because the text file is not a PDF.
    editor->addAttachmentPaths({m_files.filePath(QStringLiteral("potpisano.pdf")), QStringLiteral("napomena.txt")});
    EXPECT_EQ(editor->attachmentPaths().size(), 1);
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_detail_receipt_editor"));
    // Held back, so that the receipt surely goes while the editor is read: a loaded machine could
    // otherwise end the sending before the click returns.
    gate.hold();
    QTest::mouseClick(editor->sendButton(), Qt::LeftButton);
    // While it goes: the banner, and no second send, number change or leaving.
    EXPECT_TRUE(editor->sending());
    EXPECT_TRUE(editor->bannerText().startsWith(QStringLiteral("Šaljem prijemnicu na SEF"))) << editor->bannerText().toStdString();
    EXPECT_FALSE(editor->sendButton()->isEnabled());
    EXPECT_FALSE(editor->cancelButton()->isEnabled());
    EXPECT_FALSE(editor->numberField()->isEnabled());
    EXPECT_FALSE(editor->proposeButton()->isEnabled());
    // Shows that the request truly passes through the gate and its answer is kept there, so the
    // checks above saw a sending under way. The release after it is needed for the sending to go
    // on and the wait below to end.
    ASSERT_TRUE(gate.waitForKeptAnswer()) << "the held call goes by the gate";
    gate.release();
    ASSERT_TRUE(waitUntil([this] { return m_finished >= 0; }, 30000)) << m_messages.join(u'\n').toStdString();
    EXPECT_EQ(m_finished, 1);
    ASSERT_FALSE(m_messages.isEmpty());
    EXPECT_TRUE(m_messages.last().startsWith(QStringLiteral("auto: Prijemnica je poslata na SEF i status je pronađen.\n\nBroj prijemnice: PR-7/2026")))
        << m_messages.join(u'\n').toStdString();

    // The receipt advice is in the register's outgoing receipts.
    zeva::test::openLocalDb(m_session);
    ZevaRepository repo(m_session);
    // The register part is chosen before the sync, and both come after the local database is open.
    // The new receipt advice reaches the replica only with this sync, so the query below would not
    // find it otherwise.
    repo.setEserv(QStringLiteral("D"));
    repo.syncFromServer().waitForFinished();
    ZevaListQuery q;
    // The note was opened from "UO", but the receipt advice made from it is listed under "IP",
    // with the number that was typed in the editor.
    q.box = QStringLiteral("IP");
    const QList<ZevaRow> rows = repo.loadLocalRows(q).result();
    const auto found = std::find_if(rows.begin(), rows.end(), [](const ZevaRow& r) { return r.broj == u"PR-7/2026"; });
    ASSERT_NE(found, rows.end());
    // LocalDb is one shared instance for the whole process, so it is closed and waited for here,
    // or the next test would start with this test's database open.
    LocalDb::instance().close().waitForFinished();
}

TEST_F(ZevaDetailDialogTest, TheReceiptEditorShowsTheNoteAndKeepsTheQuantitiesInStep)
{
    // The replica is needed for the number proposal near the end, which looks through the
    // register's receipt advices. The next test shows what the same button says when no local
    // database is open.
    openReplica();
    // The note the firm collected itself, once its physical receipt is recorded.
    ZevaXmlDetailDialog* d = open(QStringLiteral("D-UO-2026-000501"), QStringLiteral("UO"));
    test::runTask(d->physicalReceive());
    test::runTask(d->loadDetail());
    ZevaReceiptEditor* editor = openReceiptEditor(d);
    ASSERT_TRUE(editor) << d->actionLabels().join(u',').toStdString();
    auto* dialog = test::dialogContent<ZuvConfirmDialog>(m_window.get());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(editor->height(), ZevaReceiptEditor::contentSize(m_window->size()).height());
    EXPECT_LE(editor->width(), ZevaReceiptEditor::contentSize(m_window->size()).width());
    // Two windows pin both ends of the size rule. A window 1000 wide leaves an editor of 980, just
    // 20 less, while one of 1600 gives 1380 and not 1580, so the width stops growing on large
    // windows. The height likewise goes from 480 at 600 to no more than 800 at 1200.
    EXPECT_EQ(ZevaReceiptEditor::contentSize(QSize(1000, 600)), QSize(980, 480));
    EXPECT_EQ(ZevaReceiptEditor::contentSize(QSize(1600, 1200)), QSize(1380, 800));

    // The note's goods in twelve columns, the quantities to be typed starting as delivered.
    QTableWidget* goods = editor->goods();
    ASSERT_EQ(goods->columnCount(), 12);
    QStringList headers;
    for (int c = 0; c < goods->columnCount(); ++c)
        headers.append(goods->horizontalHeaderItem(c)->text());
    EXPECT_EQ(headers, (QStringList{"Broj", "Šifra artikla", "GTIN", "Naziv", "Količina sa\notpremnice", "Pristigla\nkoličina *", "Primljeno *",
                                    "Vraćeno", "Mera", "Akcizna\nkategorija", "Tip pak./gram.", "Šifra robne marke"}));
    const QVariantList items = d->detail().value(QStringLiteral("roba")).toList();
    ASSERT_EQ(goods->rowCount(), items.size());
    // Row 1 is used below for the buttons that refuse or accept the whole delivery, so one line of
    // goods would not be enough.
    ASSERT_GE(goods->rowCount(), 2);
    const QString delivered = items[0].toMap().value(QStringLiteral("kolicina")).toString();
    EXPECT_EQ(goods->item(0, ZevaReceiptEditor::Otpremljeno)->text(), delivered);
    EXPECT_EQ(editor->arrivedField(0)->text(), delivered);
    EXPECT_EQ(editor->receivedField(0)->text(), delivered);
    EXPECT_EQ(editor->returnedText(0), QStringLiteral("0"));
    // An article without a GTIN shows a dash and not an empty cell.
    EXPECT_EQ(goods->item(0, ZevaReceiptEditor::Gtin)->text(), QStringLiteral("-"));
    EXPECT_EQ(goods->item(0, ZevaReceiptEditor::Mera)->text(), QStringLiteral("kom"));
    // The quantity inputs are 115 wide, as their columns; the received one with its steps fits 185.
    EXPECT_EQ(goods->columnWidth(ZevaReceiptEditor::Pristiglo), 115);
    EXPECT_EQ(editor->arrivedField(0)->width(), 115);
    EXPECT_EQ(editor->receivedField(0)->width(), 115);
    // QRect::right() is one less than the true edge: a button at 150 with a width of 30 has
    // right() 179 and ends at 180. Hence the + 1 before it is compared with the width of the
    // column.
    EXPECT_LE(editor->stepButton(0, 1)->geometry().right() + 1, goods->columnWidth(ZevaReceiptEditor::Primljeno));
    // The general data's pairs flow over as many lines as the width needs, none beyond it.
    QWidget* basics = editor->findChild<QWidget*>(QStringLiteral("zevaReceiptBasics"));
    ASSERT_TRUE(basics);
    EXPECT_GE(static_cast<ZuvFlowLayout*>(basics->layout())->lineCount(), 2);
    for (QWidget* pair : basics->findChildren<QWidget*>(QStringLiteral("zevaLabelValue"), Qt::FindDirectChildrenOnly))
        EXPECT_LE(pair->geometry().right(), basics->width());

    // Typed quantities with either separator; returned never below zero; the steps.
    QLineEdit* arrived = editor->arrivedField(0);
    QLineEdit* received = editor->receivedField(0);
    arrived->clear();
    // Typed as keys and not set with setText, because setText goes past a field's validator. The x
    // has to be dropped while the digits and the comma stay.
    QTest::keyClicks(arrived, QStringLiteral("10,5x"));
    EXPECT_EQ(arrived->text(), QStringLiteral("10,5")) << "only digits and separators are typed";
    received->selectAll();
    QTest::keyClicks(received, QStringLiteral("4"));
    // 10.5 arrived less 4 received leaves 6.5 to be returned.
    EXPECT_EQ(editor->returnedText(0), QStringLiteral("6.5"));
    received->setText(QStringLiteral("12"));
    // 10.5 less 12 would be -1.5; more received than arrived returns nothing, so the text stops at
    // "0".
    EXPECT_EQ(editor->returnedText(0), QStringLiteral("0"));
    received->setText(QStringLiteral("1,5"));
    QTest::mouseClick(editor->stepButton(0, 1), Qt::LeftButton);
    // One step up from 1.5 gives 2.5, and the field is rewritten with a point although the comma
    // was typed.
    EXPECT_EQ(received->text(), QStringLiteral("2.5"));
    received->setText(QStringLiteral("0,4"));
    QTest::mouseClick(editor->stepButton(0, -1), Qt::LeftButton);
    // One step down from 0.4 would be -0.6, which is cut off at zero.
    EXPECT_EQ(received->text(), QStringLiteral("0"));
    received->clear();
    QTest::mouseClick(editor->stepButton(0, 1), Qt::LeftButton);
    // An empty field counts as zero for the steps, so one step up gives 1.
    EXPECT_EQ(received->text(), QStringLiteral("1"));

    // All of it sent back, then all of it received.
    QTest::mouseClick(editor->button(QStringLiteral("Odbij u celosti")), Qt::LeftButton);
    EXPECT_EQ(editor->arrivedField(1)->text(), items[1].toMap().value(QStringLiteral("kolicina")).toString());
    EXPECT_EQ(editor->receivedField(1)->text(), QStringLiteral("0"));
    EXPECT_EQ(editor->returnedText(1), items[1].toMap().value(QStringLiteral("kolicina")).toString());
    QTest::mouseClick(editor->button(QStringLiteral("Prihvati u celosti")), Qt::LeftButton);
    // Row 0 held typed values until now, so this also shows that accepting everything overwrites
    // what was typed with the delivered quantity.
    EXPECT_EQ(editor->receivedField(0)->text(), delivered);
    EXPECT_EQ(editor->returnedText(0), QStringLiteral("0"));

    // The note's own data beside it.
    const QVariantMap from = d->detail().value(QStringLiteral("posiljalac")).toMap();
    EXPECT_EQ(panelValues(editor, QStringLiteral("Pošiljalac")).value("Naziv:"), from.value(QStringLiteral("naziv")).toString());
    EXPECT_EQ(panelValues(editor, QStringLiteral("Primalac")).value("PIB:"),
              d->detail().value(QStringLiteral("primalac")).toMap().value(QStringLiteral("pib")).toString());
    EXPECT_TRUE(panelValues(editor, QStringLiteral("Osnovni podaci")).contains("Broj otpremnice:"));
    EXPECT_TRUE(panelShown(editor, QStringLiteral("Način otpreme")));
    EXPECT_TRUE(panelShown(editor, QStringLiteral("Adresa odredišta")));

    // Only PDFs are attached, the same one twice if so chosen.
    EXPECT_EQ(editor->attachmentsText(), zevaWindowsDragHints() ? QStringLiteral("Nema dodatih priloga. Na Windowsu možete prevući PDF ovde.")
                                                                : QStringLiteral("Nema dodatih priloga."));
    // Of these three only the first is kept: the ending is compared without regard to case and to
    // blanks at the end, a name that merely contains ".pdf" does not count, and an empty path is
    // dropped. With the two calls that follow, 1 + 1 + 1 gives the three attachments expected
    // below.
    editor->addAttachmentPaths({QStringLiteral("C:\\Prijem\\Zapisnik.PDF  "), QStringLiteral("beleska.pdf.txt"), QString()});
    editor->addAttachmentPaths({m_pdf.value_or(QString())});
    editor->addAttachmentPaths({m_pdf.value_or(QString())});
    EXPECT_EQ(editor->attachmentPaths().size(), 3);
    // Just the last part of each path is shown, trimmed, and the backslash is taken as a separator
    // on every platform. The same file chosen twice stays listed twice.
    EXPECT_EQ(editor->attachmentsText(), QStringLiteral("Zapisnik.PDF, potpisano.pdf, potpisano.pdf"));
    editor->addAttachmentPaths({QStringLiteral("beleska.txt")});
    // Here nothing of the call could be kept, so the editor says why, and the three attachments
    // from before stay as they were.
    EXPECT_EQ(editor->noticeText(), QStringLiteral("Mora se dodati PDF fajl."));
    EXPECT_EQ(editor->attachmentPaths().size(), 3);

    // The number proposed from the register's receipt advices, in the note's warehouse.
    EXPECT_EQ(ZevaReceiptEditor::warehouseForNumber(d->detail()), QStringLiteral("1"));
    // Something is typed first so that the replacement can be seen. The wait also ends on a
    // message, because a failed proposal leaves the field alone and would otherwise just run into
    // the timeout.
    QTest::keyClicks(editor->numberField(), QStringLiteral("typed"));
    QTest::mouseClick(editor->proposeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return editor->numberField()->text() != u"typed" || !m_messages.isEmpty(); }));
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(u'\n').toStdString();
    // The warehouse 1, the first number (no receipt advice of the register fits the mask), the year.
    EXPECT_EQ(editor->numberField()->text(), ZevaBrojMask(zevaLoadBrojMask()).format(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("2026")));
    EXPECT_TRUE(panelShown(editor, QStringLiteral("Lično preuzimanje / Lična dostava")));
    test::settle();
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_receipt_editor"));
    QScrollArea* area = editor->findChild<QScrollArea*>();
    ASSERT_TRUE(area);
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << "the editor fits its width; only the goods scroll sideways";
    area->ensureWidgetVisible(goods, 0, 40);
    test::settle();
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_receipt_editor_goods"));

    // Esc in a field leaves the field; Esc again leaves the editor, the detail stays open.
    editor->numberField()->setFocus();
    // Esc works in two stages. From the field it only moves the focus to the cancel button, so a
    // key pressed while typing does not lose the input; from that button it closes the editor.
    QTest::keyClick(editor->numberField(), Qt::Key_Escape);
    EXPECT_TRUE(editor->cancelButton()->hasFocus());
    QTest::keyClick(editor->cancelButton(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([this] { return !m_window->findChild<ZevaReceiptEditor*>(); }));
    EXPECT_EQ(m_finished, -1);
    LocalDb::instance().close().waitForFinished();
}

TEST_F(ZevaDetailDialogTest, TheReceiptNumberProposalSaysWhyItCannot)
{
    ZevaXmlDetailDialog* d = open(QStringLiteral("D-UO-2026-000505"), QStringLiteral("UO"));
    // The editor is built straight on the detail, without its dialog, since just the proposal is
    // tried. No local database was opened here, which is the failure wanted.
    ZevaReceiptEditor editor(d);
    editor.numberField()->setText(QStringLiteral("PR-1"));
    test::runTask(editor.proposeNumber());
    EXPECT_EQ(m_messages, (QStringList{QStringLiteral("Predlog broja: Ne mogu da predložim broj prijemnice.\n\nLocalDb nije inicijalizovan")}));
    // A failed proposal must leave the typed number as it was.
    EXPECT_EQ(editor.numberField()->text(), QStringLiteral("PR-1"));

    QVariantMap detail{{"odrediste", QVariantMap{{"sifra_objekta_odredista", " 2 "}, {"sifra_objekta_otpreme", "3"}}},
                       {"zeva", QVariantMap{{"sifoj", "4"}}}};
    // Each place where the warehouse can stand has a value of its own, so the result tells which
    // one was taken. The destination's code comes first, and its blanks are cut: " 2 " gives "2".
    EXPECT_EQ(ZevaReceiptEditor::warehouseForNumber(detail), QStringLiteral("2"));
    // insert replaces the whole map, so the destination's code is gone and the despatch's code 3
    // is next in line. With the map removed below, the register's own "sifoj" gives 4, and its
    // spelling in capitals gives 5 when the small one is missing.
    detail.insert(QStringLiteral("odrediste"), QVariantMap{{"sifra_objekta_otpreme", "3"}});
    EXPECT_EQ(ZevaReceiptEditor::warehouseForNumber(detail), QStringLiteral("3"));
    detail.remove(QStringLiteral("odrediste"));
    EXPECT_EQ(ZevaReceiptEditor::warehouseForNumber(detail), QStringLiteral("4"));
    detail.insert(QStringLiteral("zeva"), QVariantMap{{"SIFOJ", "5"}});
    EXPECT_EQ(ZevaReceiptEditor::warehouseForNumber(detail), QStringLiteral("5"));
}

// The reply to a receipt advice is final. The first answer closes the dialog, and a second one, of
// the other kind, has to be turned down with a notice.
TEST_F(ZevaDetailDialogTest, AnIncomingReceiptAdviceIsAcceptedOrRejectedOnce)
{
    ZevaXmlDetailDialog* d = open(QStringLiteral("D-UP-2026-000093"), QStringLiteral("UP"));
    test::runTask(d->respondReceipt(QStringLiteral("reject")));
    EXPECT_EQ(m_finished, 1) << m_messages.join(u'\n').toStdString();
    EXPECT_EQ(m_questions, (QStringList{QStringLiteral("Odbijanje prijemnice")}));
    d = open(QStringLiteral("D-UP-2026-000093"), QStringLiteral("UP"));
    EXPECT_EQ(d->statusLine(), QStringLiteral("Status: Odbijeno"));
    // Set back by hand, as it still holds the 1 from the rejection, and the check after the second
    // answer would otherwise tell nothing.
    m_finished = -1;
    test::runTask(d->respondReceipt(QStringLiteral("accept")));
    EXPECT_EQ(m_finished, -1);
    // The entry begins with "Obaveštenje" and not "Greška": an answer that comes too late is told
    // as information and is not treated as a failed sending.
    EXPECT_EQ(m_messages, (QStringList{QStringLiteral("Obaveštenje: Prijemnica je već finalno obrađena i ne može ponovo da se prihvati.")}));
}

TEST_F(ZevaDetailDialogTest, CopyOpensTheEditorPrefilled)
{
    ZevaXmlDetailDialog* d = open(QStringLiteral("D-IO-2026-000031"), QStringLiteral("IO"));
    QPushButton* copy = d->actionButton(QStringLiteral("Kopiraj otpremnicu"));
    ASSERT_TRUE(copy);
    QTest::mouseClick(copy, Qt::LeftButton);
    ZevaEditor* editor = nullptr;
    // The editor is searched for only once a resizable dialog is on screen, and the pointer stays
    // null until then, so the wait cannot end on a half-built window.
    ASSERT_TRUE(waitUntil([&] {
        editor = test::dialogContent<ZuvResizableAlertDialog>(m_window.get()) ? m_window->findChild<ZevaEditor*>() : nullptr;
        return editor != nullptr;
    }));
    const QVariantMap detail = d->detail();
    EXPECT_EQ(editor->field(QStringLiteral("primalac.naziv"))->text(),
              detail.value(QStringLiteral("primalac")).toMap().value(QStringLiteral("naziv")).toString());
    const QVariantList goods = detail.value(QStringLiteral("roba")).toList();
    ASSERT_EQ(editor->goods()->rowCount(), goods.size());
    EXPECT_EQ(editor->goods()->item(0, 1)->text(), goods[0].toMap().value(QStringLiteral("naziv")).toString());
    // A copy takes over the partner and the goods but not the number, since the new note is a
    // document of its own.
    EXPECT_NE(editor->field(QStringLiteral("broj_otpremnice"))->text(),
              detail.value(QStringLiteral("osnovno")).toMap().value(QStringLiteral("broj_dokumenta")).toString());
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_detail_copy_editor"));
    QPushButton* cancel = nullptr;
    for (QPushButton* b : editor->findChildren<QPushButton*>()) {
        if (b->text() == u"Otkaži")
            cancel = b;
    }
    ASSERT_TRUE(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return !m_window->findChild<ZevaEditor*>(); }));
    EXPECT_EQ(m_finished, -1) << "a cancelled copy leaves the detail open";
}

TEST_F(ZevaDetailDialogTest, FilesOfTheDocument)
{
    ZevaXmlDetailDialog* d = open(QStringLiteral("D-IO-2026-000031"), QStringLiteral("IO"));
    test::runTask(d->openPdfDocument());
    const QString number = d->detail().value(QStringLiteral("osnovno")).toMap().value(QStringLiteral("broj_dokumenta")).toString();
    ASSERT_EQ(m_shownPdfs.size(), 1);
    // The beginning and the end are fixed, and the part of the file name between them is left
    // open.
    EXPECT_TRUE(m_shownPdfs.first().startsWith(QStringLiteral("PDF otpremnicu|Otpremnica_"))) << m_shownPdfs.first().toStdString();
    EXPECT_TRUE(m_shownPdfs.first().endsWith(QStringLiteral(".pdf|1")));

    // Opened: a private copy fetched with the token; saved: into the chosen folder.
    test::runTask(d->openXmlDocument(false));
    // The hook stands in for the system's program and only records the path, so the file it was
    // given can be opened and examined here.
    ASSERT_EQ(m_opened.size(), 1);
    QFile opened(m_opened.first());
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    EXPECT_TRUE(opened.readAll().contains("DespatchAdvice"));
    EXPECT_TRUE(QFileInfo(opened).permission(QFileDevice::ReadOwner));
    // The folder is checked and not just the file: other users must not be able to list where the
    // private copy lies.
    EXPECT_FALSE(QFileInfo(QFileInfo(opened).absolutePath()).permission(QFileDevice::ReadOther));
    const QString folder = m_files.filePath(QStringLiteral("izvoz"));
    QDir().mkpath(folder);
    // The chosen folder is returned with a slash at its end. The message below is compared exactly
    // and has a single separator before the file name, so the ending slash must not be doubled.
    ZevaXmlDetailDialog::dialogs().pickFolder = [folder](QWidget*) -> QCoro::Task<std::optional<QString>> { co_return folder + u'/'; };
    test::runTask(d->openXmlDocument(true));
    // A document number can hold a slash, as "01/00077-2026" does in the sending test, and could
    // not serve as a file name as it is. safePart turns it into one, and the same function gives
    // the expected path here.
    const QString saved = folder + u'/' + zevaDetailFiles::safePart(number) + QStringLiteral("_xml.xml");
    EXPECT_TRUE(QFile::exists(saved)) << saved.toStdString();
    ASSERT_FALSE(m_messages.isEmpty());
    EXPECT_EQ(m_messages.last(), QStringLiteral("XML snimljen: XML fajl je snimljen:\n") + QDir::toNativeSeparators(saved));

}

// The detail's tabs change by Ctrl+PgDn and Ctrl+PgUp, and by Ctrl+Tab, from inside them.
TEST_F(ZevaDetailDialogTest, TheTabsChangeByCtrlKeys)
{
    ZevaXmlDetailDialog* d = open(QStringLiteral("D-IO-2026-000031"), QStringLiteral("IO"));
    d->tabs()->setCurrentIndex(0);
    d->tabs()->tabBar()->setFocus();
    QTest::keyClick(d->tabs()->tabBar(), Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(d->tabs()->currentIndex(), 1);
    // Guards the next two keys, which go to whichever widget has the focus after the tab changed.
    // That is the point of them: the shortcuts have to work from inside the new page and not just
    // from the tab bar.
    ASSERT_TRUE(QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(d->tabs()->currentIndex(), 2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(d->tabs()->currentIndex(), 1);
}

// Without a program for XML on the computer, "Otvori XML" shows the note inside the program, in the
// e-invoices' XML view, and Escape closes it.
TEST_F(ZevaDetailDialogTest, XmlWithoutAnOutsideProgramIsShownInTheProgram)
{
    ZevaXmlDetailDialog* d = open(QStringLiteral("D-IO-2026-000031"), QStringLiteral("IO"));
    // Returning false tells the dialog that no program took the file, which is what makes it show
    // its own view. The path is still recorded, to be compared with the one that view names.
    ZevaXmlDetailDialog::dialogs().openLocalFile = [this](QString path) {
        m_opened.append(path);
        return false;
    };
    bool done = false;
    // The operation ends only when the preview is closed, so it cannot be run to its end here. It
    // is started from the event loop and reports through done, which is a local variable, so the
    // test has to wait for it before it returns.
    QTimer::singleShot(0, d, [d, &done] { d->openXmlDocument(false).then([&done] { done = true; }); });
    ZuvConfirmDialog* preview = nullptr;
    // Another dialog of the same class would also be found, hence the check of the object name as
    // well as of the visibility.
    ASSERT_TRUE(waitUntil([&] {
        preview = test::dialogContent<ZuvConfirmDialog>(m_window.get());
        return preview && preview->objectName() == u"eracXmlPreview" && preview->isVisible();
    }));
    auto* text = preview->findChild<QTextEdit*>(QStringLiteral("eracXmlText"));
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->toPlainText().contains(QStringLiteral("DespatchAdvice"))) << text->toPlainText().left(300).toStdString();
    ASSERT_EQ(m_opened.size(), 1);
    auto* path = preview->findChild<QLabel*>(QStringLiteral("eracXmlPath"));
    ASSERT_TRUE(path);
    EXPECT_EQ(path->text(), QDir::toNativeSeparators(m_opened.first()));
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(u'\n').toStdString();
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_detail_xml_in_program"));
    QTest::keyClick(preview, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(u'\n').toStdString();
}

// The attachment's name and the failure's wording travel into awaited calls: opened again and
// again, and failing both ways, the texts come out whole.
TEST_F(ZevaDetailDialogTest, AttachmentsOpenAgainAndXmlFailuresSaySo)
{
    ZevaXmlDetailDialog* d = open(QStringLiteral("D-UO-2026-000505"), QStringLiteral("UO"));
    QPushButton* openButton = nullptr;
    for (QPushButton* b : d->findChildren<QPushButton*>())
        if (b->text() == u"Otvori")
            openButton = b;
    ASSERT_TRUE(openButton);
    const QString shown = QStringLiteral("fizicki_prijem_505.pdf|fizicki_prijem_505.pdf|1");
    // The list of shown PDFs grows with each click, so waiting for exactly i entries makes sure
    // one opening has ended before the next click, and the last entry is the one just opened.
    for (int i = 1; i <= 3; ++i) {
        QTest::mouseClick(openButton, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return m_shownPdfs.size() == i; }));
        EXPECT_EQ(m_shownPdfs.last(), shown);
    }

    // The same failure of the server is met on both ways of using the XML. The beginning of the
    // message depends on whether it was to be opened or saved, and the server's own wording must
    // follow it in both.
    for (const bool save : {false, true}) {
        if (save)
            ZevaXmlDetailDialog::dialogs().pickFolder = [this](QWidget*) -> QCoro::Task<std::optional<QString>> {
                co_return m_files.filePath(QStringLiteral("izvoz"));
            };
        // Set anew in each turn, because the fault of the previous turn has been used up by its
        // request.
        server::test::setFault(m_server->url(), QStringLiteral("GET"), QStringLiteral("/zeva/xml-source"), 500, R"({"detail":"nema XML"})");
        test::runTask(d->openXmlDocument(save));
        ASSERT_FALSE(m_messages.isEmpty());
        EXPECT_TRUE(m_messages.last().startsWith(save ? QStringLiteral("Greška: Ne mogu da snimim XML fajl:\n")
                                                      : QStringLiteral("Greška: Ne mogu da otvorim XML fajl:\n")))
            << m_messages.last().toStdString();
        EXPECT_TRUE(m_messages.last().contains(QStringLiteral("nema XML"))) << m_messages.last().toStdString();
    }
    server::test::clearFaults(m_server->url());
}

// Follows documents from the screen to the server's archive by way of the outbox folder: one is
// stored when shown, the same bytes are not stored twice, a refused one waits on disk, and the
// next call takes the waiting one along.
TEST_F(ZevaDetailDialogTest, APdfShownOrPrintedIsArchivedThroughTheOutbox)
{
    ZevaXmlDetailDialog* d = open(QStringLiteral("D-IO-2026-000031"), QStringLiteral("IO"));
    ZevaXmlDetailDialog::dialogs().printPdf = [](QWidget*, QByteArray, QString) -> QCoro::Task<void> { co_return; };
    // The server stamps each rendering with its second; shown and printed here, the document
    // comes back the same both times.
    server::test::setFault(m_server->url(), QStringLiteral("GET"), QStringLiteral("/zeva/xml-pdf"), 200, kPdf + "% prikaz\n",
                           "application/pdf", 0, 2);
    test::runTask(d->openPdfDocument());
    ASSERT_EQ(m_shownPdfs.size(), 1);
    // Both conditions together: the document has arrived at the server, and nothing of it is left
    // waiting on disk.
    ASSERT_TRUE(waitUntil([this] { return archived().size() == 1 && outbox().isEmpty(); })) << archived().join(u',').toStdString();
    EXPECT_TRUE(archived().first().endsWith(QStringLiteral(".pdf")));
    EXPECT_TRUE(archived().first().contains(QStringLiteral("Otpremnica_"))) << archived().first().toStdString();
    // Printed, the same document is not stored again.
    test::runTask(d->printPdfDocument());
    // That nothing more is stored cannot be waited for by a count. The wait is therefore for the
    // archive to be idle with an empty outbox, and only then does a count still at 1 mean that the
    // second copy was left out.
    ASSERT_TRUE(waitUntil([this] { return !ZuvStorageArchive::saving(ZuvArchiveTarget::of(m_session)) && outbox().isEmpty(); }));
    EXPECT_EQ(archived().size(), 1);

    // The server refuses once: the document waits in the outbox, with no token beside it, and goes
    // with the next one.
    server::test::setFault(m_server->url(), QStringLiteral("POST"), QStringLiteral("/storage/archive-document"), 500, R"({"detail":"x"})");
    // The result is the number of documents this call delivered. The server refuses it, so the
    // call gives 0 and the file stays behind in the outbox.
    EXPECT_EQ(ZuvStorageArchive::enqueue(m_session, kPdf, QStringLiteral("prvi.pdf")).result(), 0);
    const QStringList waiting = outbox();
    ASSERT_EQ(waiting.size(), 1) << waiting.join(u',').toStdString();
    for (const QString& f : waiting) {
        QFile file(ZuvStorageArchive::outboxFolder(m_session) + u'/' + f);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains(m_session.token.toUtf8())) << f.toStdString();
    }
    const QByteArray second = kPdf + "% drugi\n";
    // 2 because the refused document goes along with this one. The bytes differ by the added line,
    // so it is not taken for the same document. The archive then holds the one from before plus
    // these two, 3 in all.
    EXPECT_EQ(ZuvStorageArchive::enqueue(m_session, second, QStringLiteral("drugi.pdf")).result(), 2);
    EXPECT_TRUE(outbox().isEmpty());
    EXPECT_EQ(archived().size(), 3);

    // Nothing without a firm or without bytes.
    AppSession noFirm = m_session;
    noFirm.storedFirmId.clear();
    // Without a firm there is no place to store to, and without bytes nothing to store. Both calls
    // give 0, and the archive stays at 3.
    EXPECT_EQ(ZuvStorageArchive::enqueue(noFirm, kPdf, QStringLiteral("x.pdf")).result(), 0);
    EXPECT_EQ(ZuvStorageArchive::enqueue(m_session, QByteArray(), QStringLiteral("x.pdf")).result(), 0);
    EXPECT_EQ(archived().size(), 3);
}

TEST_F(ZevaDetailDialogTest, StatusHistoryFromTheReplicaLinksTheReceipt)
{
    zeva::test::openLocalDb(m_session);
    ZevaRepository repo(m_session);
    repo.setEserv(QStringLiteral("D"));
    repo.syncFromServer().waitForFinished();
    ZevaXmlDetailDialog* d = open(QStringLiteral("D-IP-2026-000071"), QStringLiteral("IP"));
    // The lines are loaded here with the dialog's own detail and status, apart from the dialog, to
    // have a count that its list can be compared with.
    const QList<ZevaLocalStatus> lines = loadZevaLocalStatusHistory(d->detail(), m_session.firmId(), QStringLiteral("2026"),
                                                                    QStringLiteral("D-IP-2026-000071"), false, d->params().statusRaw)
                                             .result();
    ASSERT_FALSE(lines.isEmpty());
    QStringList titles;
    for (const ZevaLocalStatus& l : lines)
        titles.append(l.title);
    EXPECT_TRUE(titles.join(u'|').contains(QStringLiteral("Otpremnica: "))) << titles.join(u'|').toStdString();
    // Kept as a running task and not run to its end, because it completes only when the history is
    // closed, which happens by the Esc further down.
    auto shown = d->showStatuses();
    ZuvConfirmDialog* history = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        history = test::dialogContent<ZuvConfirmDialog>(m_window.get());
        return history != nullptr;
    }));
    auto* list = history->findChild<QListWidget*>(QStringLiteral("zevaStatusHistory"));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->count(), lines.size());
    // With lines from the replica the loading state lasts as long as the history is open and ends
    // after Esc. When the server is asked instead, it ends with the server's answer while the
    // history still stands open.
    EXPECT_TRUE(d->statusesLoading()) << "the replica answered: the server is not asked";
    QTest::keyClick(history, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !d->statusesLoading(); }));
    LocalDb::instance().close().waitForFinished();
}

// A note only sent has no start of drive in its history; once the drive starts, the history and
// the status both say so.
TEST_F(ZevaDetailDialogTest, TheHistoryShowsTheStartOfDriveOnlyOnceItStarted)
{
    zeva::test::openLocalDb(m_session);
    ZevaRepository repo(m_session);
    repo.setEserv(QStringLiteral("D"));
    repo.syncFromServer().waitForFinished();
    const QString id = QStringLiteral("D-IO-2026-000041");
    // The titles are read from the replica at each call, so the result changes only after a sync,
    // while the detail and status passed in come from the dialog given.
    const auto titles = [&](ZevaXmlDetailDialog* d) {
        QStringList out;
        for (const ZevaLocalStatus& l :
             loadZevaLocalStatusHistory(d->detail(), m_session.firmId(), QStringLiteral("2026"), id, false, d->params().statusRaw).result())
            out.append(l.title);
        return out.join(u'|');
    };
    ZevaXmlDetailDialog* d = open(id, QStringLiteral("IO"));
    EXPECT_TRUE(titles(d).contains(QStringLiteral("Otpremnica: Poslato"))) << titles(d).toStdString();
    EXPECT_FALSE(titles(d).contains(QStringLiteral("Početak vožnje"))) << titles(d).toStdString();
    test::runTask(d->startDrive());
    EXPECT_EQ(m_finished, 1) << m_messages.join(u'\n').toStdString();
    // The start of drive was stored on the server. Without this sync the replica would still hold
    // the lines from before it, and the history would not show the step.
    repo.syncFromServer().waitForFinished();
    d = open(id, QStringLiteral("IO"));
    EXPECT_TRUE(titles(d).contains(QStringLiteral("Otpremnica: Početak vožnje"))) << titles(d).toStdString();
    // The detail's own state is checked beside the history, as the two come by different ways, one
    // from the server's detail and the other from the replica.
    EXPECT_EQ(ZevaWorkflowRules::asMap(d->detail().value(QStringLiteral("zeva"))).value(QStringLiteral("o_stat")).toString(), QStringLiteral("9"));
    LocalDb::instance().close().waitForFinished();
}

TEST_F(ZevaDetailDialogTest, TheRegisterOpensTheDetailAndReloadsWhenItCloses)
{
    ZevaTabsPage* page = openReceivedReceipts();
    ASSERT_TRUE(page);
    const QList<ZevaRow> rows = page->rows(QStringLiteral("UP"));
    // The row's place in the loaded list tells how many times Down has to be pressed after Home:
    // none for the first row, one for the second. This relies on the grid showing the rows in the
    // same order.
    const auto at = std::find_if(rows.begin(), rows.end(), [](const ZevaRow& r) { return r.sefId == u"D-UP-2026-000093"; });
    ASSERT_NE(at, rows.end());
    ZuvTable* grid = page->grid(QStringLiteral("UP"));
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Home);
    for (int i = 0; i < int(at - rows.begin()); ++i)
        QTest::keyClick(grid, Qt::Key_Down);
    QPushButton* details = nullptr;
    for (QPushButton* b : page->findChildren<QPushButton*>()) {
        // The visibility is checked as well, so that a button of the same label on a tab not shown
        // is passed over.
        if (b->text() == u"Uvid u dokument" && b->isVisible())
            details = b;
    }
    ASSERT_TRUE(details);
    QTest::mouseClick(details, Qt::LeftButton);
    ZevaXmlDetailDialog* d = nullptr;
    // Finding the dialog is not enough. Until the server has confirmed the detail, "Prihvati" is
    // not offered and the lookup below would fail.
    ASSERT_TRUE(waitUntil([&] {
        d = m_window->findChild<ZevaXmlDetailDialog*>();
        return d && d->fresh();
    }));
    EXPECT_EQ(d->params().id, QStringLiteral("D-UP-2026-000093"));
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_detail_from_register"));
    QPushButton* accept = d->actionButton(QStringLiteral("Prihvati"));
    ASSERT_TRUE(accept);
    QTest::mouseClick(accept, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !m_window->findChild<ZevaXmlDetailDialog*>(); })) << m_messages.join(u'\n').toStdString();
    // The register reads itself again after the detail has closed, so the new status comes some
    // time later. The row is looked up in each turn because the reload brings a new list.
    ASSERT_TRUE(waitUntil([&] {
        for (const ZevaRow& r : page->rows(QStringLiteral("UP"))) {
            if (r.sefId == u"D-UP-2026-000093")
                return r.statusLabel == u"Prihvaćeno";
        }
        return false;
    }, 30000)) << "the register shows the accepted receipt; " << zeva::test::pageState(*page);
    // The page must have no work under way before it is deleted, and the database closes only
    // after the page that reads it is gone. The questions are static hooks, so they are emptied to
    // leave nothing of this test for the next.
    EXPECT_TRUE(waitUntil([page] { return !page->syncing() && !page->autoCheckRunning() && !page->loading(); }));
    ZevaTabsPage::questions() = {};
    delete page;
    LocalDb::instance().close().waitForFinished();
}


// By keys alone: Enter on a register row opens its detail, Esc closes it, and once the register is
// read again the focus is back in the list.
TEST_F(ZevaDetailDialogTest, EnterOnARegisterRowOpensTheDetailAndEscClosesIt)
{
    ZevaTabsPage* page = openReceivedReceipts();
    ASSERT_TRUE(page);
    // A focus widget exists only in the active window, and the offscreen window does not become
    // active by itself. The focus checks below would fail without this.
    QApplication::setActiveWindow(m_window.get());
    test::settle();
    ZuvTable* grid = page->grid(QStringLiteral("UP"));
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Home);
    // Remembered before the key is pressed, to compare with the id that the detail was opened for.
    const QString first = page->rows(QStringLiteral("UP")).first().sefId;
    QTest::keyClick(grid, Qt::Key_Return);
    ZevaXmlDetailDialog* d = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (d = m_window->findChild<ZevaXmlDetailDialog*>()) != nullptr; }, 15000));
    ASSERT_TRUE(waitUntil([&] { return d->fresh(); }, 15000)) << m_messages.join(u'\n').toStdString();
    EXPECT_EQ(d->params().id, first);
    test::settle();
    QWidget* focused = QApplication::focusWidget();
    // The focus may be on the detail, on something inside it, or on a frame around it. The last is
    // allowed because the dialog stands inside the framework's own widgets.
    ASSERT_TRUE(focused && (focused == d || focused->isAncestorOf(d) || d->isAncestorOf(focused)))
        << "the focus moved into the detail";
    QTest::keyClick(focused, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !m_window->findChild<ZevaXmlDetailDialog*>(); }, 15000));
    // The list is fetched again in each turn, and the wait asks for both the focus and the end of
    // the sync, so a focus lost through the reload would be noticed.
    EXPECT_TRUE(waitUntil([&] {
        ZuvTable* list = page->grid(QStringLiteral("UP"));
        return list && list->hasFocus() && !page->syncing();
    }, 15000)) << zeva::test::pageState(*page);
    EXPECT_FALSE(page->rows(QStringLiteral("UP")).isEmpty());
    ZevaTabsPage::questions() = {};
    delete page;
    LocalDb::instance().close().waitForFinished();
}

// The detail closed, the operator's keys go on from the list at once: the register reloads behind
// them and leaves the keyboard where they took it. Six Tabs from the list (past the three kinds of
// note, "Pretraga / Filter" and "Uvid u dokument") reach "Nova otpremnica".
TEST_F(ZevaDetailDialogTest, KeysAfterTheDetailClosesGoOnFromTheListWhileTheRegisterReloads)
{
    // The register's read after the detail waits at the gate for as long as the keys go on.
    ZuvWidgetRules::ensureInstalled(); // the program's keys, as in the program
    test::ZuvReplyGate gate(m_server->port());
    // The gate's address goes into the session before the page is made, so that the register's
    // requests pass through the gate.
    m_session.workServerUrl = gate.url();
    ZevaTabsPage* page = openReceivedReceipts();
    ASSERT_TRUE(page);
    page->tabs()->setCurrentIndex(0);
    QApplication::setActiveWindow(m_window.get());
    test::settle();
    ZuvTable* grid = page->grid(QStringLiteral("IO"));
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Home);
    // As Enter on the row does; the task says when the register's reload after it has ended.
    QCoro::Task<void> opening = page->openSelectedDetails();
    ZevaXmlDetailDialog* d = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (d = m_window->findChild<ZevaXmlDetailDialog*>()) && d->fresh(); }, 15000));
    test::settle();
    // Held only now, with the detail fresh. Held any earlier, the gate would also keep the answer
    // the detail is waiting for, and the wait above would never end.
    gate.hold();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !m_window->findChild<ZevaXmlDetailDialog*>(); }, 15000));
    ASSERT_TRUE(gate.waitForKeptAnswer()) << "the register's read waits at the gate";
    const auto focusName = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : std::string("none"); };
    // Checked while the register's read is still kept back, so the focus cannot have been put
    // there by the end of the reload. The grid itself or a widget within it both count as the
    // list.
    ASSERT_TRUE(QApplication::focusWidget() && (QApplication::focusWidget() == grid || grid->isAncestorOf(QApplication::focusWidget())))
        << "the keyboard is back in the list at once: " << focusName();
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    auto* newNote = page->findChild<QPushButton*>(QStringLiteral("zevaNewNoteIO"));
    ASSERT_TRUE(newNote);
    EXPECT_EQ(QApplication::focusWidget(), newNote) << focusName();
    gate.release();
    // The reload ends (its rows drawn again) with the keyboard where the operator put it.
    ASSERT_TRUE(waitUntil([&] { return opening.isReady(); }, 15000));
    test::settle();
    EXPECT_EQ(QApplication::focusWidget(), newNote) << focusName();
    ZevaTabsPage::questions() = {};
    delete page;
    LocalDb::instance().close().waitForFinished();
}

TEST_F(ZevaDetailDialogTest, AReceiptAdviceWithAnOpenOutcomeIsAskedAboutNotSentAgain)
{
    ZevaXmlDetailDialog* d = open(QStringLiteral("D-UO-2026-000505"), QStringLiteral("UO"));
    ASSERT_TRUE(d->actionLabels().contains(QStringLiteral("Kreiraj prijemnicu")));
    QVariantList rows = d->detail().value(QStringLiteral("roba")).toList();
    ASSERT_FALSE(rows.isEmpty());
    // toMap gives a copy, so the changed map has to be written back into the list. The keys with
    // the underscore carry what the editor typed beside the note's own values: 10 arrived, 8.5
    // received and 1.5 returned.
    QVariantMap first = rows[0].toMap();
    first.insert(QStringLiteral("_arrived"), QStringLiteral("10"));
    first.insert(QStringLiteral("_received"), QStringLiteral("8,5"));
    first.insert(QStringLiteral("_returned"), QStringLiteral("1,5"));
    rows[0] = first;
    const QJsonObject request = ZevaXmlDetailDialog::receiptRequest(QStringLiteral(" PR-9 "), QStringLiteral("x"), rows);
    // The request is normalised as it is built: the blanks around the number are cut, and the
    // decimal comma becomes a point, so "8,5" goes out as "8.5".
    EXPECT_EQ(request.value(QStringLiteral("receipt_no")).toString(), QStringLiteral("PR-9"));
    const QJsonObject item = request.value(QStringLiteral("items")).toArray().at(0).toObject();
    EXPECT_EQ(item.value(QStringLiteral("primljeno")).toString(), QStringLiteral("8.5"));
    EXPECT_EQ(item.value(QStringLiteral("vraceno")).toString(), QStringLiteral("1.5"));
    EXPECT_EQ(item.value(QStringLiteral("pristigla_kolicina")).toString(), QStringLiteral("10"));

    // The state system keeps silent through the whole wait: the outcome stays open.
    server::test::setFault(m_server->url(), QStringLiteral("POST"), QStringLiteral("/zeva/check-send-status"), 200,
                           R"({"ok":true,"status":"PENDING"})", "application/json", 0, ZevaXmlDetailDialog::kReceiptPolls);
    // The fault answers PENDING for kReceiptPolls = 20 checks, so no check of this sending sees a
    // result. In the program 20 checks with 3 s between them make the 60 seconds that the message
    // names; a shorter pause does not change that wording.
    EXPECT_FALSE(test::runTask(d->sendReceipt(QStringLiteral("PR-9"), {}, rows, {})));
    ASSERT_FALSE(m_messages.isEmpty());
    EXPECT_TRUE(m_messages.last().contains(QStringLiteral("u roku od 60 sekundi status nije pronađen"))) << m_messages.last().toStdString();
    // An open outcome is no failure: the receipt advice may well have arrived. The dialog keeps
    // the request id so that the next try can ask about it and not create the document a second
    // time.
    const QString open = d->openReceiptRequestId();
    EXPECT_FALSE(open.isEmpty());

    // "Pošalji" again asks about that request; a second creation would fail here.
    server::test::clearFaults(m_server->url());
    server::test::setFault(m_server->url(), QStringLiteral("POST"), QStringLiteral("/zeva/workflow/create-receipt"), 500,
                           R"({"detail":"drugi put"})", "application/json", 0, 5);
    // Sent with the same number and rows. Creation now answers with an error, so this can succeed
    // only by asking about the kept request, and the message has to carry the same id. Once the
    // result is found the id is dropped, and a later sending starts afresh.
    EXPECT_TRUE(test::runTask(d->sendReceipt(QStringLiteral("PR-9"), {}, rows, {}))) << m_messages.join(u'\n').toStdString();
    EXPECT_TRUE(m_messages.last().contains(QStringLiteral("Request ID: ") + open)) << m_messages.last().toStdString();
    EXPECT_TRUE(d->openReceiptRequestId().isEmpty());
    server::test::clearFaults(m_server->url());
}

// A failure that escapes the sending itself (here the question cannot be asked) reaches the
// operator under "Greška"; the editor stays open with what was typed, ready for another try.
TEST_F(ZevaDetailDialogTest, AFailureEscapingTheReceiptSendingIsShownAndTheEditorStays)
{
    ZevaXmlDetailDialog* d = open(QStringLiteral("D-UO-2026-000505"), QStringLiteral("UO"));
    ZevaReceiptEditor* editor = openReceiptEditor(d);
    ASSERT_TRUE(editor) << d->actionLabels().join(u',').toStdString();
    QTest::keyClicks(editor->numberField(), QStringLiteral("PR-11"));
    // The co_return after the throw is never reached, but a lambda is a coroutine only if its body
    // holds such a keyword. This way the exception is kept in the task and comes out where the
    // dialog awaits the answer, not at the call.
    ZevaXmlDetailDialog::dialogs().confirm = [](QWidget*, QString, QString) -> QCoro::Task<bool> {
        throw AppError(QStringLiteral("Pitanje nije moglo da se prikaže."));
        co_return false;
    };
    QTest::mouseClick(editor->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return !m_messages.isEmpty(); })) << "no message";
    EXPECT_EQ(m_messages.last(), QStringLiteral("Greška: Prijemnica nije poslata:\nPitanje nije moglo da se prikaže."));
    // A separate wait, because the message can appear before the sending has been wound up and the
    // editor unlocked.
    ASSERT_TRUE(waitUntil([&] { return !editor->sending(); }));
    EXPECT_TRUE(editor->sendButton()->isEnabled());
    EXPECT_EQ(editor->numberField()->text(), QStringLiteral("PR-11"));
    EXPECT_EQ(m_finished, -1);
}

TEST_F(ZevaDetailDialogTest, TheReplicaHistoryFollowsLinksInAnyLetterCase)
{
    zeva::test::openLocalDb(m_session);
    const QString firm = m_session.firmId();
    LocalDb::instance()
        .run([firm](sql::Database& db) {
            // The replica is emptied and given five rows of its own, so that the history below can
            // be made from nothing but these.
            db.execute(QStringLiteral("DELETE FROM zeva_cache"));
            const QStringList raws{
                R"({"O_ID":"X-1","tip":"DespatchAdvice.DespatchAdviceCreated","dtime":"2026-01-01 08:00:00"})",
                R"({"o_brdok":"n-1","p_id":"P-1","p_brdok":"PR-1","tip":"ReceiptAdvice.ReceiptAdviceCreated","dtime":"2026-01-02 08:00:00"})",
                R"({"p_id":"p-1","tip":"ReceiptAdvice.ReceiptAdviceAccepted","dtime":"2026-01-03 08:00:00"})",
                R"({"o_id":"X-10","tip":"DespatchAdvice.DespatchAdviceCancelled","dtime":"2026-01-04 08:00:00"})",
                R"({"o_id":"X-1","tip":"carrier.moved","dtime":"2026-01-05 08:00:00"})",
            };
            for (int i = 0; i < raws.size(); ++i)
                db.execute(QStringLiteral("INSERT INTO zeva_cache(firm_id, pos_god, auto, box, sef_id, raw_json) VALUES(?, '2026', ?, 'IO', ?, ?)"),
                           {firm, QString::number(i + 1), QStringLiteral("S-%1").arg(i), raws[i]});
            return 0;
        })
        .waitForFinished();
    // Traced with o_id "x-1" and number "N-1": row 1 fits by its id, row 2 by the number "n-1" and
    // brings in the receipt "P-1", and row 3 is reached only through that receipt. Row 4 has
    // "X-10", which must not pass for "X-1", and row 5 fits but its type gives no line.
    const QVariantMap detail{{"box", "IO"}, {"zeva", QVariantMap{{"o_id", "x-1"}, {"o_brdok", "N-1"}}}};
    const QList<ZevaLocalStatus> lines =
        loadZevaLocalStatusHistory(detail, firm, QStringLiteral("2026"), QStringLiteral("S-0"), false, {}).result();
    QStringList titles;
    for (const ZevaLocalStatus& l : lines)
        titles.append(l.title);
    // Newest first, from the third of January back to the first. The accepted receipt leads
    // although it is linked to the note only by way of the created one.
    EXPECT_EQ(titles, (QStringList{"Prijemnica: Prihvaćeno", "Kreirana prijemnica: PR-1", "Otpremnica: Poslato"}));
    LocalDb::instance().close().waitForFinished();
}

TEST_F(ZevaDetailDialogTest, AnOlderFailedLoadNeverShowsOverANewerSuccess)
{
    ZevaDetailParams p = params(QStringLiteral("D-IO-2026-000031"), QStringLiteral("IO"));
    const QString detailPath = this->detailPath(p.id, p.box);
    // The dialog's own first load has to be the one that meets the slow failure. A probe of the
    // route, sent while the dialog goes on, answers normally only once that load's request has
    // taken the failure; a probe that took it itself starts the round again.
    bool olderFails = false;
    // A round counts only when the dialog's own load took the fault. Five rounds are tried at
    // most, each with a new dialog and a new fault, and the assertion after the loop says so if
    // none succeeded.
    for (int round = 0; round < 5 && !olderFails; ++round) {
        server::test::setFault(m_server->url(), QStringLiteral("GET"), QStringLiteral("/zeva/xml-detail"), 500, R"({"detail":"kasno"})",
                               "application/json", 1500, 1);
        delete m_dialog;
        m_dialog = new ZevaXmlDetailDialog(m_session, p);
        m_window->layout()->addWidget(m_dialog);
        m_dialog->show();
        test::settle();
        // The probe blocks until its reply, so it runs on a thread of its own. Meanwhile waitUntil
        // keeps the event loop going, which the dialog needs to send its request at all.
        auto probe = std::async(std::launch::async, [&] { return test::call(m_server->url(), "GET", detailPath, {}, m_session.token).status; });
        ASSERT_TRUE(waitUntil([&] { return probe.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        // 200 means that the fault had already been used up by the dialog's load, which now waits
        // for its late 500. A 500 here means that the probe took it.
        olderFails = probe.get() == 200;
    }
    ASSERT_TRUE(olderFails) << "the first load never reached the server before the probe";
    // The second load starts while the first still hangs and so carries the newer generation
    // number. The task is held in a variable to stay alive until the late failure has passed.
    auto second = m_dialog->loadDetail();
    ASSERT_TRUE(waitUntil([this] { return m_dialog->fresh(); }));
    QTest::qWait(1800); // a fixed time on purpose: the older load's late failure (1500 ms) comes within it and must change nothing
    EXPECT_TRUE(m_dialog->fresh());
    EXPECT_TRUE(m_dialog->errorText().isEmpty()) << m_dialog->errorText().toStdString();
    server::test::clearFaults(m_server->url());
}

// A pair of the detail stands on one line where the width holds both, the value under its label
// where it does not.
TEST(ZevaDetailWidgets, ALabelAndItsValueWrapWhenNarrow)
{
    for (const auto& [width, lines] : {std::pair{600, 1}, std::pair{300, 2}}) {
        QWidget holder;
        auto* v = new QVBoxLayout(&holder);
        // Without margins the pair gets the whole width of the holder, so 600 and 300 are the
        // widths it truly has to fit into. The stretch below keeps it from being pulled taller
        // than its lines need.
        v->setContentsMargins(0, 0, 0, 0);
        QWidget* pair = zevaDetailUi::labelValue(QStringLiteral("Broj ugovora:"), QStringLiteral("UG-7/2026"), 220);
        v->addWidget(pair);
        v->addStretch(1);
        holder.resize(width, 200);
        holder.show();
        test::settle();
        auto* row = static_cast<ZuvFlowLayout*>(pair->layout());
        EXPECT_EQ(row->lineCount(), lines) << width;
        QWidget* label = row->itemAt(0)->widget();
        QWidget* value = row->itemAt(1)->widget();
        // On one line the value stands to the right of its label; on two it begins no higher than
        // the label's lower edge.
        if (lines == 1)
            EXPECT_GT(value->x(), label->x()) << width;
        else
            EXPECT_GE(value->y(), label->geometry().bottom()) << width;
        EXPECT_GE(pair->height(), value->geometry().bottom()) << "the pair grows with its lines";
    }
}

// The attachments box as drawn: 560 x 150 under its 28-high "Prilog:", a 36-high row per file
// naming it by the first present key (an empty one ends the search) with its type beside it;
// "Otvori" and a double click on the row open that file.
TEST(ZevaDetailAttachments, EachFileHasItsRowNamedWithItsTypeAndOpensByButtonOrDoubleClick)
{
    // Three ways of finding the name. The first has "naziv". In the second it is present but
    // empty, so the search stops there and "filename" is not used, which leaves just the type. In
    // the third it is null, which counts as missing, so "filename" gives "slika.png" without a
    // type.
    const QVariantList files{QVariantMap{{"naziv", "ugovor.pdf"}, {"mime", "application/pdf"}},
                             QVariantMap{{"naziv", ""}, {"filename", "ne.pdf"}, {"tip", "PDF"}},
                             QVariantMap{{"naziv", QVariant()}, {"filename", "slika.png"}}};
    const QVariantMap detail{{"box", "IO"}, {"prilozi", files}};
    QList<int> opened;
    // Only the hook for opening is filled in; it notes the position of the file and nothing is
    // opened. The list it writes to is declared before the pages and so outlives them.
    ZevaDetailTabPages pages({.openAttachment = [&opened](int i, QVariantMap) { opened.append(i); }});
    auto window = test::shownWindow(QSize(1200, 800));
    auto* tabs = new QTabWidget;
    (new QVBoxLayout(window.get()))->addWidget(tabs);
    pages.rebuild(tabs, {detail, ZevaWorkflowRules(detail)});
    auto* box = tabs->findChild<QFrame*>(QStringLiteral("zevaDetailAttachments"));
    ASSERT_NE(box, nullptr);
    tabs->setCurrentIndex(tabs->indexOf(tabs->widget(0)));
    // Goes up through all parents, so that each scroll area around the box brings it into view.
    // The sizes and the clicks below need the box to be shown and laid out.
    for (QWidget* w = box->parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w))
            area->ensureWidgetVisible(box);
    ASSERT_TRUE(waitUntil([&] { return box->isVisible(); }));
    test::settle();
    EXPECT_EQ(box->size(), QSize(560, 150));
    EXPECT_EQ(box->findChild<QLabel*>(QStringLiteral("zevaDetailAttachmentsHeader"))->height(), 28);
    auto* list = box->findChild<QListWidget*>(QStringLiteral("zevaDetailAttachmentList"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 3);
    QStringList names;
    for (int i = 0; i < list->count(); ++i) {
        EXPECT_EQ(list->visualItemRect(list->item(i)).height(), 36) << i;
        names.append(list->itemWidget(list->item(i))->findChild<QLabel*>(QStringLiteral("zevaDetailAttachmentName"))->text());
    }
    EXPECT_EQ(names, (QStringList{"ugovor.pdf   (application/pdf)", "   (PDF)", "slika.png"}));
    test::saveScreenshot(window.get(), QStringLiteral("zeva_detail_attachments"));
    QPushButton* open = zeva::test::buttonWithText(list->itemWidget(list->item(2)), QStringLiteral("Otvori"));
    ASSERT_NE(open, nullptr);
    open->setFocus();
    QTest::keyClick(open, Qt::Key_Space);
    QWidget* first = list->itemWidget(list->item(0));
    // The first double click lands on the row itself, 120 from its right edge at half height, and
    // the second on the name label. Both have to open file 0, so the label must not swallow the
    // click. With the button's key press on row 2 before them, the order is 2, 0, 0.
    QTest::mouseDClick(first, Qt::LeftButton, {}, QPoint(first->width() - 120, first->height() / 2));
    QTest::mouseDClick(first->findChild<QLabel*>(QStringLiteral("zevaDetailAttachmentName")), Qt::LeftButton);
    EXPECT_EQ(opened, (QList<int>{2, 0, 0}));
}

// The body turns a circle while the document loads and nothing else; the answer replaces it.
TEST_F(ZevaDetailDialogTest, TheBodyShowsATurningCircleWhileTheDocumentLoads)
{
    const ZevaDetailParams row = params(QStringLiteral("D-IO-2026-000031"), QStringLiteral("IO"));
    // The reply is held back only so that the load can be seen under way.
    server::test::setFault(m_server->url(), QStringLiteral("GET"), QStringLiteral("/zeva/xml-detail"), 500,
                           R"({"detail":"Server je zauzet."})", "application/json", 1500, 1);
    ZevaXmlDetailDialog* d = open(row, nullptr, false);
    auto* loading = d->findChild<ZuvBusyIndicator*>(QStringLiteral("zevaDetailLoading"));
    ASSERT_TRUE(loading);
    // The wait also ends on an error, because a slow machine may first look when the answer is
    // already in. The circle is then judged only if the load is still under way, while the checks
    // after the answer are made in either case.
    ASSERT_TRUE(waitUntil([&] { return loading->isAnimating() || !d->errorText().isEmpty(); }));
    if (d->errorText().isEmpty()) {
        EXPECT_FALSE(d->tabs()->isVisible()) << "only the circle while loading";
        test::saveScreenshot(m_window.get(), QStringLiteral("zeva_detail_loading"));
    }
    ASSERT_TRUE(waitUntil([&] { return !d->errorText().isEmpty(); }));
    // The circle must be stopped as well as hidden, so that it does not go on running behind the
    // error.
    EXPECT_FALSE(loading->isVisible() || loading->isRunning());
    EXPECT_TRUE(d->errorText().contains(QStringLiteral("Server je zauzet."))) << d->errorText().toStdString();
    server::test::clearFaults(m_server->url());
}

// A receipt advice's linked despatch: "PDF otpremnica" and "Pregled statusa" with their icons;
// while the server is asked for the history both status buttons wait with a turning circle and the
// statuses dialog runs its thin bar, 600 wide and 60 % of the screen high at most 390.
TEST_F(ZevaDetailDialogTest, TheLinkedDespatchsStatusesWaitVisiblyForTheServer)
{
    ZevaXmlDetailDialog* d = open(QStringLiteral("D-IP-2026-000071"), QStringLiteral("IP"));
    // The button is looked up at each use and never kept, because a redraw may build the tab's
    // content anew and a kept pointer would then be dangling.
    const auto linked = [d](const char* name) { return d->tabs()->widget(0)->findChild<QPushButton*>(QLatin1String(name)); };
    ASSERT_TRUE(linked("zevaLinkedDespatchPdf"));
    EXPECT_FALSE(linked("zevaLinkedDespatchPdf")->icon().isNull());
    ASSERT_TRUE(linked("zevaLinkedDespatchStatuses"));
    EXPECT_EQ(linked("zevaLinkedDespatchStatuses")->text(), QStringLiteral("Pregled statusa"));
    EXPECT_FALSE(linked("zevaLinkedDespatchStatuses")->icon().isNull());
    EXPECT_TRUE(linked("zevaLinkedDespatchStatuses")->isEnabled());
    EXPECT_FALSE(d->topButton(QStringLiteral("Prikaži PDF prijemnicu"))->icon().isNull());

    // No replica: the history is asked for on the server, whose answer is held back to be seen.
    server::test::setFault(m_server->url(), QStringLiteral("GET"), QStringLiteral("/zeva/xml-detail"), 500,
                           R"({"detail":"SEF ne odgovara."})", "application/json", 1500, 1);
    QTest::mouseClick(linked("zevaLinkedDespatchStatuses"), Qt::LeftButton);
    ZuvConfirmDialog* history = nullptr;
    ZuvBusyIndicator* bar = nullptr;
    // Waits for the moment when the bar is moving, and gives up as soon as the loading is over.
    // The assertion after it tells a missed moment from a bar that never ran.
    ASSERT_TRUE(waitUntil([&] {
        history = test::dialogContent<ZuvConfirmDialog>(m_window.get());
        bar = history ? history->findChild<ZuvBusyIndicator*>(QStringLiteral("zevaStatusesProgress")) : nullptr;
        return (bar && bar->isAnimating()) || !d->statusesLoading();
    }));
    ASSERT_TRUE(d->statusesLoading()) << "the server answered before the wait could be seen";
    QPushButton* waiting = linked("zevaLinkedDespatchStatuses");
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->text(), QStringLiteral("Čekanje na odgovor..."));
    EXPECT_FALSE(waiting->isEnabled());
    EXPECT_TRUE(ZuvButtonBusy::of(waiting)->isBusy());
    // The button is found by its waiting text, since actionButton goes by the label as shown and
    // "Prikaži statuse" is not there during the wait.
    QPushButton* statuses = d->actionButton(QStringLiteral("Čekanje na odgovor..."));
    ASSERT_TRUE(statuses);
    EXPECT_FALSE(statuses->isEnabled());
    EXPECT_TRUE(ZuvButtonBusy::of(statuses)->isBusy());
    QWidget* view = history->findChild<QWidget*>(QStringLiteral("zevaStatuses"));
    ASSERT_TRUE(view);
    // The smaller of the two heights wins: a screen 600 high gives 360, while one of 800 would
    // give 480 and is held at 390.
    EXPECT_EQ(view->size(), QSize(600, std::min(int(m_window->screen()->size().height() * 0.6), 390)));
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_detail_statuses_loading"));

    ASSERT_TRUE(waitUntil([&] { return !bar->isRunning(); }));
    EXPECT_FALSE(bar->isVisible());
    auto* notice = history->findChild<QLabel*>(QStringLiteral("zevaStatusesNotice"));
    ASSERT_TRUE(notice);
    // The detail's own line stays shown, with the notice that the server's history is missing.
    EXPECT_EQ(notice->text(), QStringLiteral("WEB istorija trenutno nije dostupna. Prikazan je lokalni status."));
    EXPECT_GT(history->findChild<QListWidget*>(QStringLiteral("zevaStatusHistory"))->count(), 0);
    QTest::keyClick(history, Qt::Key_Escape);
    // Two conditions, as the history closing and the end of the wait are separate. Only then may
    // the buttons be expected with their own texts and enabled again.
    ASSERT_TRUE(waitUntil([&] { return !test::dialogContent<ZuvConfirmDialog>(m_window.get()) && !d->statusesLoading(); }));
    ASSERT_TRUE(linked("zevaLinkedDespatchStatuses"));
    EXPECT_EQ(linked("zevaLinkedDespatchStatuses")->text(), QStringLiteral("Pregled statusa"));
    EXPECT_TRUE(linked("zevaLinkedDespatchStatuses")->isEnabled());
    ASSERT_TRUE(d->actionButton(QStringLiteral("Prikaži statuse")));
    EXPECT_FALSE(ZuvButtonBusy::of(d->actionButton(QStringLiteral("Prikaži statuse")))->isBusy());
    server::test::clearFaults(m_server->url());
}

TEST_F(ZevaDetailDialogTest, EscAndZatvoriCloseOnlyWhileNoRequestRuns)
{
    ZevaXmlDetailDialog* d = open(QStringLiteral("D-UP-2026-000093"), QStringLiteral("UP"));
    server::test::setFault(m_server->url(), QStringLiteral("POST"), QStringLiteral("/zeva/workflow/receipt-response"), 500,
                           R"({"detail":"SEF ne odgovara."})", "application/json", 800, 1);
    // Started and not run to its end, so that the 800 ms before the server's failure can be used
    // to look at the busy dialog.
    auto running = d->respondReceipt(QStringLiteral("accept"));
    ASSERT_TRUE(waitUntil([d] { return d->workflowBusy(); }));
    EXPECT_EQ(d->busyText(), QStringLiteral("<b>Prihvatanje prijemnice</b><br>Šaljem zahtev za prihvatanje prijemnice na SEF. Čekam do 60 sekundi "
                                            "da SEF vrati rezultat i promenu statusa..."));
    auto* turning = d->findChild<ZuvBusyIndicator*>(QStringLiteral("zevaDetailBusyIndicator"));
    ASSERT_TRUE(turning);
    EXPECT_TRUE(turning->isVisible() && turning->isRunning()) << "the amber panel turns its circle while the request runs";
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_detail_busy_panel"));
    EXPECT_FALSE(d->actionButton(QStringLiteral("Zatvori"))->isEnabled());
    EXPECT_FALSE(d->actionButton(QStringLiteral("Prihvati"))->isEnabled());
    // The method behind "Zatvori" and Esc is asked directly, because the disabled button alone
    // would not stop the key.
    EXPECT_FALSE(d->requestClose());
    ASSERT_TRUE(waitUntil([d] { return !d->workflowBusy(); }));
    EXPECT_FALSE(turning->isVisible() || turning->isRunning());
    EXPECT_EQ(m_messages.last(), QStringLiteral("Greška: Odgovor na prijemnicu nije poslat ili SEF nije vratio promenu statusa:\nSEF ne odgovara."));
    EXPECT_EQ(m_finished, -1);
    // The same button works again once the request has failed. It ends the dialog with 0, which is
    // closing without a result, and not with the 1 of a finished step.
    QTest::mouseClick(d->actionButton(QStringLiteral("Zatvori")), Qt::LeftButton);
    EXPECT_EQ(m_finished, 0);
    server::test::clearFaults(m_server->url());
}

// The server answers with status 200 and a well-formed detail, but for the box "UO" while the
// dialog shows "IO". Such a reply has to be treated like a missing history: neither the shown
// detail nor the copy on disk may take anything from it.
TEST_F(ZevaDetailDialogTest, TheServersHistoryForAnotherBoxReplacesNothing)
{
    ZevaXmlDetailDialog* d = open(QStringLiteral("D-IO-2026-000031"), QStringLiteral("IO"));
    const QVariantMap before = d->detail();
    const QString copy = zevaDetailFiles::detailCacheFile(d->identity());
    // Removed beforehand, so that a file found there at the end could only have been written from
    // the foreign reply.
    QFile::remove(copy);
    server::test::setFault(m_server->url(), QStringLiteral("GET"), QStringLiteral("/zeva/xml-detail"), 200,
                           R"({"ok":true,"box":"UO","zeva":{"ESERV":"D","o_stat":"5"},"osnovno":{"broj_dokumenta":"tudji"}})",
                           "application/json", 0, 1);
    auto shown = d->showStatuses();
    ZuvConfirmDialog* history = nullptr;
    // No local database is open here, so the history is asked for on the server. Its loading ends
    // with the reply while the dialog stays open, and only then is the notice final.
    ASSERT_TRUE(waitUntil([&] {
        history = test::dialogContent<ZuvConfirmDialog>(m_window.get());
        return history != nullptr && !d->statusesLoading();
    }));
    auto* notice = history->findChild<QLabel*>(QStringLiteral("zevaStatusesNotice"));
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text(), QStringLiteral("WEB istorija trenutno nije dostupna. Prikazan je lokalni status."));
    EXPECT_EQ(d->detail(), before);
    EXPECT_FALSE(QFile::exists(copy)) << "a foreign reply is not cached";
    QTest::keyClick(history, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !test::dialogContent<ZuvConfirmDialog>(m_window.get()); }));
    server::test::clearFaults(m_server->url());
}

TEST_F(ZevaDetailDialogTest, ThePdfChooserOfAStepTakesADropOrLeavesWithEsc)
{
    ZevaXmlDetailDialog* d = open(QStringLiteral("D-IO-2026-000031"), QStringLiteral("IO"));
    // Emptying the hook brings up the real chooser, which the other tests answer without a window.
    // The step then hangs in the chooser until Esc, hence the task that is left running.
    ZevaXmlDetailDialog::dialogs().choosePdf = nullptr;
    auto running = d->startDrive();
    ZuvConfirmDialog* chooser = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        chooser = test::dialogContent<ZuvConfirmDialog>(m_window.get());
        return chooser != nullptr;
    }));
    QStringList texts;
    for (QLabel* l : chooser->findChildren<QLabel*>())
        texts.append(l->text());
    const QString windowsHint = zevaWindowsDragHints() ? QStringLiteral("\n\nNa Windowsu možete prevući PDF u okvir ili kliknuti na dugme Odaberi PDF.")
                                                       : QString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Pošaljite potpisanu otpremnicu kao PDF prilog.") + windowsHint))
        << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Prevucite PDF prilog ovde")));
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_detail_pdf_chooser"));
    QTest::keyClick(chooser, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !test::dialogContent<ZuvConfirmDialog>(m_window.get()); }));
    // Gives the step time to go on after the chooser has closed. A question or message that came
    // late would otherwise be missed by the checks that expect none.
    test::settle();
    EXPECT_TRUE(m_questions.isEmpty()) << "no PDF, no question";
    EXPECT_TRUE(m_messages.isEmpty());
    EXPECT_EQ(m_finished, -1);
}

// The general data's column scrolls only downwards: its sideways bar never shows for nothing to
// scroll, from the frame the document first shows on; nor do the other columns' when turned to.
TEST_F(ZevaDetailDialogTest, TheColumnsShowNoSidewaysBarForNothingToScroll)
{
    ZevaXmlDetailDialog* d = open(QStringLiteral("D-IO-2026-000031"), QStringLiteral("IO"));
    ASSERT_TRUE(d->fresh());
    // Only the first four tabs, which are scroll areas themselves; the goods on the fifth are left
    // out.
    for (int tab = 0; tab < 4; ++tab) {
        // The first tab is not turned to and nothing is settled before the look, so it is checked
        // in the state in which the document first appears.
        if (tab > 0)
            d->tabs()->setCurrentIndex(tab);
        auto* area = qobject_cast<QScrollArea*>(d->tabs()->widget(tab));
        ASSERT_TRUE(area) << tab;
        // The condition for the check after it: with a maximum of 0 there is nothing to scroll
        // sideways, and a visible bar would be wrong. The upright bar, on the other hand, is
        // expected on each of these tabs.
        ASSERT_EQ(area->horizontalScrollBar()->maximum(), 0) << tab;
        EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << "tab " << tab << " as it first shows";
        EXPECT_TRUE(area->verticalScrollBar()->isVisible()) << tab;
    }
    d->tabs()->setCurrentIndex(0);
    test::settle();
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_detail_osnovno_first"));
}
