// Opening the note editor: what a caller hands in, the sender the firm gives, and the dialog the
// editor stands in, met as the operator meets them.

#include "zeva/zeva_address_parts.h"
#include "app/server/sifarnici_api_client.h"
#include "code_lists/partner_register.h"
#include "zeva/zeva_edit_dialog_test_fixture.h"
#include "zeva/zeva_editor_fisk.h"

#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/desktop/zuv_desktop_workspace.h"
#include "app/desktop/zuv_native_preview.h"
#include "ui/desktop/zuv_preferences.h"
#include "zeva/zeva_attachment_drop_box.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_button_style.h"
#include "zeva/zeva_drafts.h"
#include "ui/table/zuv_parameter_scroll_pane.h"
#include "ui/table/zuv_table.h"

#include <QFile>
#include <QDate>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QGroupBox>
#include <QMimeData>
#include <QScrollBar>
#include <QUrl>
#include <QWheelEvent>

using namespace zuv;
using zuv::zeva::test::waitUntil;
using zuv::zeva_editor_test::ZevaEditorTest;

TEST(ZevaAddressParts, CutsTheFirmsAndPartnersAddressesIntoTheirParts)
{
    struct Case
    {
        const char* whole;
        const char* place;
        const char* postal;
        const char* street;
        const char* number;
        const char* city;
        const char* postalOut;
    };
    const Case cases[] = {
        {"Bulevar oslobođenja 12, 21000 Novi Sad", "", "", "Bulevar oslobođenja", "12", "Novi Sad", "21000"},
        {"Bulevar oslobođenja 12", "Novi Sad", "21000", "Bulevar oslobođenja", "12", "Novi Sad", "21000"},
        {"Industrijska zona bb", "Beograd", "", "Industrijska zona bb", "", "Beograd", ""},
        {"Glavna  7", "Niš", "RS-18000", "Glavna", "7", "Niš", "18000"},
    };
    for (const Case& c : cases) {
        const ZevaAddressParts p = zevaParseAddressParts(QString::fromUtf8(c.whole), QString::fromUtf8(c.place), {},
                                                         QString::fromUtf8(c.postal), QString::fromUtf8(c.whole));
        EXPECT_EQ(p.street, QString::fromUtf8(c.street)) << c.whole;
        EXPECT_EQ(p.number, QString::fromUtf8(c.number)) << c.whole;
        EXPECT_EQ(p.city, QString::fromUtf8(c.city)) << c.whole;
        EXPECT_EQ(p.postal, QString::fromUtf8(c.postalOut)) << c.whole;
    }
    EXPECT_EQ(zevaPostalCityParts(QStringLiteral("21000  Novi Sad")), (std::pair{QStringLiteral("21000"), QStringLiteral("Novi Sad")}));
    EXPECT_EQ(zevaPostalCityParts(QStringLiteral("Novi Sad")), (std::pair{QString(), QStringLiteral("Novi Sad")}));
    EXPECT_EQ(zevaSplitStreetNumber(QStringLiteral("Magacinska 5a"), {}), (std::pair{QStringLiteral("Magacinska"), QStringLiteral("5a")}));
    EXPECT_FALSE(zevaSplitStreetNumber(QStringLiteral("Magacinska 5"), QStringLiteral("7")).has_value()) << "a number already given stays";
    EXPECT_FALSE(zevaSplitStreetNumber(QStringLiteral("Industrijska zona bb"), {}).has_value());
}

// A return made from a received note: its marks, measures, parties, carrier, driver and goods come
// in under whichever of their names the document used, in any letter case.
TEST_F(ZevaEditorTest, ANoteMadeFromADocumentKeepsItsMarksMeasuresAndPeople)
{
    const QVariantMap data{
        {"osnovno", QVariantMap{{"BROJ_PAKETA", "4"}, {"tezina", "12,5"}, {"jm_tezine", "kg"}, {"zapremina", "2"}, {"jm_zapremine", "m3"},
                                {"napomena", "Vraća se oštećeno"}, {"mesto_utovara", "Rampa 2"}, {"Mesto_Isporuke", "Rampa 5"},
                                {"broj_okvirnog_sporazuma", "OS-1"}, {"OPASNE_MATERIJE", "TRUE"}, {"tip_dokumenta", "I"}}},
        {"posiljalac", QVariantMap{{"name", "Kupac d.o.o."}, {"street", "Kupčeva 2"}, {"city", "Beograd"}, {"postal_zone", "11000"},
                                   {"tax_id", "100000001"}, {"registration_id", "07654321"}}},
        {"primalac", QVariantMap{{"naziv", "Demo Trgovina d.o.o."}, {"adresa", "Bulevar oslobođenja 12, Novi Sad"}, {"pib", "101234569"}}},
        {"prevoznik", QVariantMap{{"name", "Brzi prevoz"}, {"address", "Put 1"}, {"city", "Niš"}, {"tax_id", "100000002"}}},
        {"vozac", QVariantMap{{"ime_samo", "Pera"}, {"ime", "Pera Perić"}, {"last_name", "Perić"}, {"licna_karta", "009"}}},
        {"vozilo", QVariantMap{{"reg_broj", "NS-123-AB"}}},
        {"transport", QVariantMap{{"shipment_method", "Prevoznik"}}},
        {"odrediste", QVariantMap{{"ulica_otpreme", "Magacinska 5"}, {"mesto_otpreme", "Novi Sad"}, {"sifra_objekta_otpreme", "1"},
                                  {"ulica_odredista", "Kupčeva 2"}, {"mesto_odredista", "Beograd"}, {"napomena_o_isporuci", "Zadnji ulaz"}}},
        {"povrat_robe", true},
        {"clear_odrediste", true},
        {"roba", QVariantList{QVariantMap{{"SIFRA", "1001"}, {"name", "Hleb"}, {"unit_code", "kom"}, {"qty", "2"}, {"gtin", "860"}}}}};
    ZevaEditor e(session(), data);
    const auto text = [&e](const char* key) {
        QPlainTextEdit* note = e.note(QLatin1String(key));
        return note ? note->toPlainText() : e.field(QLatin1String(key))->text();
    };
    EXPECT_TRUE(e.povratRobe()->isChecked()) << "a return opens as one";
    EXPECT_TRUE(e.opasneMaterije()->isChecked());
    EXPECT_FALSE(e.robaTudjeStrane()->isChecked());
    EXPECT_EQ(e.payload().value(QStringLiteral("tip_otpremnice")).toString(), QStringLiteral("Interna"));
    EXPECT_EQ(e.nacinCombo()->currentText(), QStringLiteral("Prevoznik"));
    EXPECT_EQ(text("broj_paketa"), QStringLiteral("4"));
    EXPECT_EQ(text("tezina_bruto"), QStringLiteral("12,5"));
    EXPECT_EQ(e.unitCombo(QStringLiteral("jm_tezine"))->currentText(), QStringLiteral("kg"));
    EXPECT_EQ(text("zapremina_bruto"), QStringLiteral("2"));
    EXPECT_EQ(text("napomena_na_dokumentu"), QStringLiteral("Vraća se oštećeno"));
    EXPECT_EQ(text("mesto_utovara"), QStringLiteral("Rampa 2"));
    EXPECT_EQ(text("mesto_isporuke"), QStringLiteral("Rampa 5"));
    EXPECT_EQ(text("broj_okvirnog_sporazuma"), QStringLiteral("OS-1"));
    EXPECT_EQ(text("posiljalac.naziv"), QStringLiteral("Kupac d.o.o."));
    EXPECT_EQ(text("posiljalac.ulica"), QStringLiteral("Kupčeva 2"));
    EXPECT_EQ(text("posiljalac.postanski_broj"), QStringLiteral("11000"));
    EXPECT_EQ(text("posiljalac.maticni_broj"), QStringLiteral("07654321"));
    EXPECT_EQ(text("posiljalac.email"), QString()) << "the firm's own e-mail is not the document sender's";
    EXPECT_EQ(text("primalac.ulica"), QStringLiteral("Bulevar oslobođenja 12, Novi Sad")) << "the whole address where no street is given";
    EXPECT_EQ(text("prevoznik.naziv"), QStringLiteral("Brzi prevoz"));
    EXPECT_EQ(text("prevoznik.adresa"), QStringLiteral("Put 1"));
    EXPECT_EQ(text("prevoznik.grad"), QStringLiteral("Niš"));
    EXPECT_EQ(text("prevoznik.pib"), QStringLiteral("100000002"));
    EXPECT_EQ(text("vozac.ime"), QStringLiteral("Pera"));
    EXPECT_EQ(text("vozac.prezime"), QStringLiteral("Perić"));
    EXPECT_EQ(text("vozac.broj_licne_karte"), QStringLiteral("009"));
    EXPECT_EQ(text("vozilo.registracija"), QStringLiteral("NS-123-AB"));
    EXPECT_EQ(text("otprema.ulica"), QStringLiteral("Magacinska"));
    EXPECT_EQ(text("otprema.broj"), QStringLiteral("5"));
    EXPECT_EQ(text("otprema.sifra_objekta"), QStringLiteral("1"));
    EXPECT_EQ(text("odrediste.ulica"), QString()) << "an internal return goes back to the firm";
    EXPECT_EQ(text("odrediste.mesto"), QString());
    EXPECT_EQ(text("napomena_o_isporuci"), QStringLiteral("Zadnji ulaz"));
    ASSERT_EQ(e.goods()->rowCount(), 1);
    EXPECT_EQ(e.goodsText(0, QStringLiteral("sifra")), QStringLiteral("1001"));
    EXPECT_EQ(e.goodsText(0, QStringLiteral("naziv")), QStringLiteral("Hleb"));
    EXPECT_EQ(e.goodsText(0, QStringLiteral("kolicina")), QStringLiteral("2"));
    EXPECT_EQ(e.goodsText(0, QStringLiteral("barkod")), QStringLiteral("860"));
    const QJsonObject sender = e.payload().value(QStringLiteral("posiljalac")).toObject();
    EXPECT_EQ(sender.value(QStringLiteral("adresa")).toString(), QStringLiteral("Kupčeva 2, Beograd"));

    // Marks given as text at the top are not truth values; an external kind stays as given.
    const QVariantMap asText{{"povrat_robe", "true"}, {"tip_otpremnice", "Eksterna"}, {"roba", QVariantList{}}};
    ZevaEditor plain(session(), asText);
    EXPECT_FALSE(plain.povratRobe()->isChecked());
    EXPECT_EQ(plain.payload().value(QStringLiteral("tip_otpremnice")).toString(), QStringLiteral("Eksterna"));
    EXPECT_EQ(plain.goods()->rowCount(), 1) << "an empty goods list leaves one empty item";
    EXPECT_EQ(plain.field(QStringLiteral("broj_paketa"))->text(), QStringLiteral("0"));
}

// A new note's sender is the firm, its address cut into street, number, place and postal code; the
// goods leave from the firm's address unless a warehouse was chosen.
TEST_F(ZevaEditorTest, ANewNotesSenderAndDispatchAddressComeFromTheFirmsAddress)
{
    AppSession s = session();
    s.storedFirmMesto = QStringLiteral("21000 Novi Sad");
    ZevaEditor e(s, {});
    const auto text = [&e](const char* key) {
        QPlainTextEdit* note = e.note(QLatin1String(key));
        return note ? note->toPlainText() : e.field(QLatin1String(key))->text();
    };
    EXPECT_EQ(text("posiljalac.naziv"), QStringLiteral("Demo Trgovina d.o.o."));
    EXPECT_EQ(text("posiljalac.ulica"), QStringLiteral("Bulevar oslobođenja"));
    EXPECT_EQ(text("posiljalac.mesto"), QStringLiteral("Novi Sad"));
    EXPECT_EQ(text("posiljalac.postanski_broj"), QStringLiteral("21000"));
    EXPECT_EQ(e.payload().value(QStringLiteral("posiljalac")).toObject().value(QStringLiteral("adresa")).toString(),
              QStringLiteral("Bulevar oslobođenja 12, 21000 Novi Sad"));
    EXPECT_EQ(text("otprema.ulica"), QStringLiteral("Bulevar oslobođenja"));
    EXPECT_EQ(text("otprema.broj"), QStringLiteral("12"));
    EXPECT_EQ(text("otprema.mesto"), QStringLiteral("Novi Sad"));
    EXPECT_EQ(text("otprema.postanski_broj"), QStringLiteral("21000"));
    EXPECT_EQ(text("prevoznik.naziv"), QStringLiteral("Demo Trgovina d.o.o.")) << "own transport: the sender carries";

    // Typed over, the street is the address the note sends.
    e.field(QStringLiteral("posiljalac.ulica"))->selectAll();
    QTest::keyClicks(e.field(QStringLiteral("posiljalac.ulica")), QStringLiteral("Nova 3"));
    EXPECT_EQ(e.payload().value(QStringLiteral("posiljalac")).toObject().value(QStringLiteral("adresa")).toString(), QStringLiteral("Nova 3"));

    // From a chosen warehouse: the firm sends, the warehouse's address is the dispatch address.
    ZevaEditor fromWarehouse(s, {{"odrediste", QVariantMap{{"sifra_objekta_otpreme", "2"}, {"ulica_otpreme", "Magacinska 9"}}}});
    EXPECT_EQ(fromWarehouse.field(QStringLiteral("posiljalac.naziv"))->text(), QStringLiteral("Demo Trgovina d.o.o."));
    EXPECT_EQ(fromWarehouse.field(QStringLiteral("otprema.ulica"))->text(), QStringLiteral("Magacinska"));
    EXPECT_EQ(fromWarehouse.field(QStringLiteral("otprema.broj"))->text(), QStringLiteral("9"));
    EXPECT_EQ(fromWarehouse.field(QStringLiteral("otprema.mesto"))->text(), QString());
    EXPECT_EQ(fromWarehouse.field(QStringLiteral("broj_paketa"))->text(), QStringLiteral("0"));
}

// The editor stands in a movable, resizable dialog of its own size, every button whole at the
// bottom; Esc is "Otkaži".
TEST_F(ZevaEditorTest, TheEditorOpensInItsResizableDialogWithItsButtonsWhole)
{
    QCoro::Task<ZevaEditResult> dialog = showZevaEditDialog(m_window.get(), session());
    ZuvResizableAlertDialog* frame = nullptr;
    ZevaEditor* e = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        frame = m_window->findChild<ZuvResizableAlertDialog*>();
        e = m_window->findChild<ZevaEditor*>();
        return frame && e && e->isVisible();
    }));
    EXPECT_EQ(frame->requestedSize(), QSizeF(1120, 820));
    EXPECT_TRUE(frame->laidOutSize().has_value());
    for (const char* label : {"Otkaži", "Pošalji otpremnicu", "Sačuvaj i izađi"}) {
        QPushButton* b = zeva::test::buttonWithText(e, QString::fromUtf8(label));
        ASSERT_TRUE(b) << label;
        EXPECT_TRUE(b->isVisible()) << label;
        EXPECT_EQ(b->visibleRegion().boundingRect(), b->rect()) << label << " is cut";
        const QRect inBox(b->mapTo(frame->box(), QPoint(0, 0)), b->size());
        EXPECT_TRUE(frame->box()->rect().contains(inBox)) << label;
    }
    ASSERT_TRUE(waitUntil([&] { return !e->field(QStringLiteral("broj_otpremnice"))->text().isEmpty(); }));
    // "Otkaži" is a text button: its label in the primary colour on no face of its own; the other two
    // are raised buttons with their labels in the usual text colour.
    const auto paintsColour = [](QWidget* w, const QColor& colour) {
        const QImage shot = w->grab().toImage();
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) + std::abs(c.blue() - colour.blue()) < 40)
                    return true;
            }
        return false;
    };
    QPushButton* cancel = zeva::test::buttonWithText(e, QStringLiteral("Otkaži"));
    ASSERT_TRUE(cancel);
    EXPECT_TRUE(paintsColour(cancel, zuvButtonPrimaryColor()));
    EXPECT_FALSE(paintsColour(e->sendButton(), zuvButtonPrimaryColor()));
    EXPECT_FALSE(paintsColour(e->saveButton(), zuvButtonPrimaryColor()));
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_editor_actions"));
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus && e->isAncestorOf(focus));
    QTest::keyClick(focus, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return dialog.isReady(); }));
    EXPECT_EQ(test::runTask(std::move(dialog)), ZevaEditResult::Cancelled);
}

// "Osnovno" groups its fields in framed sections as the other tabs do, each titled in bold:
// the number and kind, the dispatch dates, the measures, the references and the attachments.
TEST_F(ZevaEditorTest, TheBasicTabStandsInFramedSectionsLikeTheOtherTabs)
{
    ZevaEditor* e = open();
    e->tabs()->setCurrentIndex(0);
    test::settle();
    auto* scroll = e->findChild<QScrollArea*>(QStringLiteral("zevaBasicScroll"));
    ASSERT_TRUE(scroll);
    QStringList titles;
    QList<QGroupBox*> sections;
    for (QGroupBox* box : scroll->widget()->findChildren<QGroupBox*>(QStringLiteral("zevaBasicSection"), Qt::FindDirectChildrenOnly)) {
        titles << box->title();
        sections << box;
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Osnovni podaci"), QStringLiteral("Datumi otpreme"), QStringLiteral("Mere"),
                                   QStringLiteral("Reference"), QStringLiteral("Prilozi")}));
    const auto within = [&](const char* key, const QString& title) {
        QWidget* field = e->field(QString::fromLatin1(key));
        for (QGroupBox* box : sections)
            if (box->title() == title)
                return field && box->isAncestorOf(field);
        return false;
    };
    EXPECT_TRUE(within("broj_otpremnice", QStringLiteral("Osnovni podaci")));
    EXPECT_TRUE(within("datum_izdavanja", QStringLiteral("Datumi otpreme")));
    EXPECT_TRUE(within("tezina_bruto", QStringLiteral("Mere")));
    EXPECT_TRUE(within("broj_ugovora", QStringLiteral("Reference")));
    for (QGroupBox* box : sections) {
        EXPECT_TRUE(box->font().bold()) << box->title().toStdString();
        // The frame is painted: its left edge differs from the page around the box.
        const QImage shot = scroll->widget()->grab().toImage();
        const QPoint edge = box->mapTo(scroll->widget(), QPoint(0, box->height() / 2));
        const QColor outside = shot.pixelColor(std::max(0, edge.x() - 3), edge.y());
        bool framed = false;
        for (int dx = 0; dx < 4 && !framed; ++dx)
            framed = shot.pixelColor(edge.x() + dx, edge.y()) != outside;
        EXPECT_TRUE(framed) << box->title().toStdString();
    }
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_editor_basic_sections"));
}

// On the desktop the editor opens in eOtpremnice's window at its first size on a laptop's screen
// (1366 x 768): its tab bar and its three buttons are whole at rest, and stay whole while Tab walks
// the fields of the first tab.
TEST_F(ZevaEditorTest, InADesktopWindowTheTabBarAndTheButtonsAreWholeAtRestAndOnTab)
{
    m_window->resize(1366, 768);
    ZuvDesktopConfig config;
    config.session = zuvDesktopSession(session());
    config.title = QStringLiteral("Demo Trgovina d.o.o.");
    auto* desktop = new ZuvDesktopWorkspace(std::move(config), m_window.get());
    m_window->layout()->addWidget(desktop);
    ASSERT_TRUE(waitUntil([&] { return desktop->isVisible() && desktop->viewport().height() > 600; }));
    desktop->openPage(QStringLiteral("module:o"), QStringLiteral("eOtpremnice"), [](QWidget* parent) { return new QWidget(parent); });
    QWidget* page = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (page = desktop->content(QStringLiteral("module:o"))) && page->isVisible(); }));
    QCoro::Task<ZevaEditResult> dialog = showZevaEditDialog(page, session());
    ZuvResizableAlertDialog* frame = nullptr;
    ZevaEditor* e = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        frame = desktop->findChild<ZuvResizableAlertDialog*>();
        e = desktop->findChild<ZevaEditor*>();
        return frame && e && e->isVisible() && !e->field(QStringLiteral("broj_otpremnice"))->text().isEmpty();
    }));
    auto* tabs = e->findChild<QTabWidget*>();
    ASSERT_TRUE(tabs);
    const auto whole = [](const QWidget* w) { return w->isVisible() && w->visibleRegion().boundingRect() == w->rect(); };
    const auto expectWhole = [&](const char* when) {
        EXPECT_TRUE(whole(tabs->tabBar())) << "the tab bar is cut " << when;
        for (const char* label : {"Otkaži", "Pošalji otpremnicu", "Sačuvaj i izađi"}) {
            QPushButton* b = zeva::test::buttonWithText(e, QString::fromUtf8(label));
            ASSERT_TRUE(b) << label;
            EXPECT_TRUE(whole(b)) << label << " is cut " << when << ": " << b->visibleRegion().boundingRect().height() << " of " << b->height();
        }
    };
    QCoreApplication::sendPostedEvents();
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_editor_in_desktop_window"));
    expectWhole("at rest");
    for (int step = 0; step < 12; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_TRUE(QApplication::focusWidget() && frame->isAncestorOf(QApplication::focusWidget())) << step;
    }
    QCoreApplication::sendPostedEvents();
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_editor_in_desktop_window_after_tab"));
    expectWhole("after Tab");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return dialog.isReady(); }));
}

// Esc on a new note with something typed asks "Odbaciti nezapamćene izmene?" with "Ne" first:
// Enter on "Ne" keeps the note and the field, "Da" drops it. The number offered at opening is no
// change of the user's (the test above closes such a note without a question).
TEST_F(ZevaEditorTest, EscOnAChangedNewNoteAsksBeforeDroppingIt)
{
    QCoro::Task<ZevaEditResult> dialog = showZevaEditDialog(m_window.get(), session());
    ZevaEditor* e = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (e = m_window->findChild<ZevaEditor*>()) && e->isVisible() && !e->loading(); }));
    ASSERT_TRUE(waitUntil([&] { return !e->field(QStringLiteral("broj_otpremnice"))->text().isEmpty(); }));
    QLineEdit* place = e->field(QStringLiteral("broj_ugovora"));
    place->setFocus();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == place; }));
    QTest::keyClicks(place, QStringLiteral("U-17"));
    const auto question = [&]() -> QPushButton* {
        for (QLabel* label : m_window->findChildren<QLabel*>())
            if (label->isVisible() && label->text() == QStringLiteral("Odbaciti nezapamćene izmene?"))
                return qobject_cast<QPushButton*>(QApplication::focusWidget());
        return nullptr;
    };
    QTest::keyClick(place, Qt::Key_Escape);
    QPushButton* no = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (no = question()) != nullptr; })) << "Esc asks first";
    EXPECT_EQ(no->text(), QStringLiteral("Ne"));
    QTest::keyClick(no, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] {
        const ZuvDialogSurface* editor = ZuvDialogSurface::of(e);
        return QApplication::focusWidget() == place && editor && editor->isCurrent();
    })) << "Ne gives the field back";
    EXPECT_FALSE(dialog.isReady());
    EXPECT_EQ(place->text(), QStringLiteral("U-17"));
    QTest::keyClick(place, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return question() != nullptr; }))
        << "focus: " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    QPushButton* yes = zeva::test::buttonWithText(m_window.get(), QStringLiteral("Da"));
    ASSERT_TRUE(yes);
    yes->setFocus();
    QTest::keyClick(yes, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return dialog.isReady(); }));
    EXPECT_EQ(test::runTask(std::move(dialog)), ZevaEditResult::Cancelled);
}

// A draft written without the form's comment still reopens with its return mark, transport mode,
// carrier, vehicle, driver and person, and its embedded attachments.
TEST_F(ZevaEditorTest, ADraftWithoutTheCommentKeepsItsCarrierModeReturnAndPerson)
{
    const QByteArray pdf = QByteArray("%PDF-1.4\n%%EOF\n").toBase64();
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<DespatchAdvice xmlns="urn:oasis:names:specification:ubl:schema:xsd:DespatchAdvice-2"
  xmlns:cac="urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2"
  xmlns:cbc="urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2">
  <cbc:ID>01/00078-2026</cbc:ID><cbc:ReturnabilityIndicator>true</cbc:ReturnabilityIndicator>
  <cac:AdditionalDocumentReference><cac:Attachment><cbc:EmbeddedDocumentBinaryObject mimeCode="application/pdf">)" + pdf + R"(
  </cbc:EmbeddedDocumentBinaryObject></cac:Attachment></cac:AdditionalDocumentReference>
  <cac:AdditionalDocumentReference><cbc:ID>Ugovor 2026.PDF</cbc:ID><cac:Attachment><cbc:EmbeddedDocumentBinaryObject>)" + pdf + R"(</cbc:EmbeddedDocumentBinaryObject></cac:Attachment></cac:AdditionalDocumentReference>
  <cac:Shipment><cbc:ID>1</cbc:ID><cbc:ShipmentMethodType>2</cbc:ShipmentMethodType>
    <cac:ShipmentStage><cbc:ID>1</cbc:ID>
      <cac:CarrierParty><cac:PartyName><cbc:Name>Brzi prevoz d.o.o.</cbc:Name></cac:PartyName>
        <cac:PostalAddress><cbc:StreetName>Put 1</cbc:StreetName><cbc:CityName>Niš</cbc:CityName></cac:PostalAddress>
        <cac:PartyTaxScheme><cbc:CompanyID>100000002</cbc:CompanyID></cac:PartyTaxScheme>
        <cac:PartyLegalEntity><cbc:CompanyID>07000002</cbc:CompanyID></cac:PartyLegalEntity></cac:CarrierParty>
      <cac:TransportMeans><cac:RoadTransport><cbc:LicensePlateID>NI-77-XY</cbc:LicensePlateID></cac:RoadTransport>
        <cac:DriverPerson><cbc:ID>vozac@brzi.rs</cbc:ID><cbc:FirstName>Mika</cbc:FirstName><cbc:FamilyName>Mikić</cbc:FamilyName>
          <cac:IdentityDocumentReference><cbc:ID>VD-5</cbc:ID></cac:IdentityDocumentReference></cac:DriverPerson></cac:TransportMeans>
      <cac:MasterPerson><cbc:FirstName>Zora</cbc:FirstName><cbc:FamilyName>Zorić</cbc:FamilyName>
        <cac:Contact><cbc:Telephone>061 111</cbc:Telephone></cac:Contact>
        <cac:IdentityDocumentReference><cbc:ID>LK-9</cbc:ID></cac:IdentityDocumentReference></cac:MasterPerson>
    </cac:ShipmentStage></cac:Shipment>
</DespatchAdvice>)";
    const std::optional<QJsonObject> form = zevaDraftPayload(xml);
    ASSERT_TRUE(form.has_value());
    ZevaEditor e(session(), {}, *form);
    const auto text = [&e](const char* key) {
        QPlainTextEdit* note = e.note(QLatin1String(key));
        return note ? note->toPlainText() : e.field(QLatin1String(key))->text();
    };
    EXPECT_TRUE(e.povratRobe()->isChecked());
    EXPECT_EQ(e.nacinCombo()->currentText(), QStringLiteral("Prevoznik"));
    EXPECT_EQ(text("prevoznik.naziv"), QStringLiteral("Brzi prevoz d.o.o."));
    EXPECT_EQ(text("prevoznik.adresa"), QStringLiteral("Put 1"));
    EXPECT_EQ(text("prevoznik.grad"), QStringLiteral("Niš"));
    EXPECT_EQ(text("prevoznik.pib"), QStringLiteral("100000002"));
    EXPECT_EQ(text("prevoznik.maticni_broj"), QStringLiteral("07000002"));
    EXPECT_EQ(text("vozilo.registracija"), QStringLiteral("NI-77-XY"));
    EXPECT_EQ(text("vozac.ime"), QStringLiteral("Zora")) << "the person's name comes after the driver's";
    EXPECT_EQ(text("vozac.prezime"), QStringLiteral("Zorić"));
    EXPECT_EQ(text("vozac.email"), QStringLiteral("vozac@brzi.rs"));
    EXPECT_EQ(text("vozac.telefon"), QStringLiteral("061 111"));
    EXPECT_EQ(text("vozac.vozacka_dozvola"), QStringLiteral("VD-5"));
    EXPECT_EQ(text("vozac.broj_licne_karte"), QStringLiteral("LK-9"));
    EXPECT_EQ(e.attachmentNames(), (QStringList{QStringLiteral("prilog_1.pdf"), QStringLiteral("Ugovor_2026.PDF")}));

    // "4" is a personal pickup; a code the list does not know stays as the draft wrote it.
    QByteArray pickup = xml;
    pickup.replace("<cbc:ShipmentMethodType>2<", "<cbc:ShipmentMethodType>4<");
    EXPECT_EQ(zevaDraftPayload(pickup)->value(QStringLiteral("nacin_otpreme")).toString(), QStringLiteral("Licno preuzimanje"));
    pickup.replace("<cbc:ShipmentMethodType>4<", "<cbc:ShipmentMethodType>Brod<");
    EXPECT_EQ(zevaDraftPayload(pickup)->value(QStringLiteral("nacin_otpreme")).toString(), QStringLiteral("Brod"));
}

// While the goods are empty the editor offers the fiscal-receipt import as an outlined button; while
// the note is being saved it cannot be pressed, and it comes back when the save has ended.
TEST_F(ZevaEditorTest, TheReceiptImportWaitsWhileTheNoteIsSaved)
{
    ZevaEditor* e = open();
    ASSERT_TRUE(waitUntil([&] { return !e->loading() && e->saveButton()->isEnabled(); }));
    QPushButton* import = e->fiskImportButton();
    ASSERT_TRUE(e->goodsBlank());
    ASSERT_TRUE(import->isVisible());
    EXPECT_EQ(import->text(), QStringLiteral("Dodaj internu otpremnicu prema QR kodu fisk. računa"));
    EXPECT_TRUE(import->isEnabled());
    test::settle();
    // Outlined: a frame at its edge, the window's ground inside it.
    const QImage around = import->parentWidget()->grab().toImage();
    const QPoint at = import->geometry().topLeft() + QPoint(0, import->height() / 2);
    const QColor ground = around.pixelColor(at - QPoint(3, 0));
    EXPECT_NE(around.pixelColor(at), ground) << "the frame";
    EXPECT_EQ(around.pixelColor(at + QPoint(4, 0)).name(), ground.name()) << "inside the frame";
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_editor_receipt_import"));

    // "Sačuvaj i izađi" by the keyboard: the save is under way at once.
    e->saveButton()->setFocus();
    QTest::keyClick(e->saveButton(), Qt::Key_Space);
    ASSERT_TRUE(e->sending());
    EXPECT_TRUE(import->isVisible());
    EXPECT_FALSE(import->isEnabled()) << "no receipt is read into a note that is being saved";
    QTest::mouseClick(import, Qt::LeftButton);
    test::settle();
    EXPECT_EQ(m_window->findChild<ZevaFiskScanner*>(), nullptr) << "the press opened no scanner";
    ASSERT_TRUE(waitUntil([&] { return !e->sending(); })) << m_messages.join(u'|').toStdString();
    EXPECT_TRUE(import->isEnabled()) << "the save has ended: the import is offered again";
}

// The questions of saving and sending wait for their answer: a press beside them, on the shade
// over the editor, leaves them open; "Ne" ends the step with nothing sent or written over.
TEST_F(ZevaEditorTest, TheSaveAndSendQuestionsStayWhenPressedBesideThem)
{
    ZevaEditor* e = open();
    fill(e, partnerPib(3));
    ZevaEditor::dialogs().confirm = {};
    const auto question = [this]() -> ZuvConfirmDialog* {
        ZuvDialogSurface* surface = ZuvDialogSurface::topmost(m_window.get());
        return surface && surface->isVisible() ? qobject_cast<ZuvConfirmDialog*>(surface->content()) : nullptr;
    };
    const auto titleOf = [](ZuvConfirmDialog* dialog) {
        auto* title = dialog ? dialog->findChild<QLabel*>(QStringLiteral("zuvDialogTitle")) : nullptr;
        return title ? title->text() : QString();
    };
    // The question shown, a press on the shade beside it, then "Ne": the step ends, nothing sent.
    const auto declineAfterPressBeside = [&](QCoro::Task<void>& step, const QString& title) {
        ASSERT_TRUE(waitUntil([&] { return titleOf(question()) == title; }))
            << titleOf(question()).toStdString() << " " << m_messages.join(u'|').toStdString();
        test::saveScreenshot(m_window.get(), QStringLiteral("zeva_question_") + title.section(u' ', 0, 0));
        ZuvDialogSurface* surface = ZuvDialogSurface::topmost(m_window.get());
        test::mouseTo(surface, QEvent::MouseButtonPress, QPoint(2, 2), Qt::LeftButton, Qt::LeftButton);
        test::mouseTo(surface, QEvent::MouseButtonRelease, QPoint(2, 2), Qt::LeftButton, Qt::NoButton);
        test::settle();
        EXPECT_EQ(titleOf(question()), title) << "a press beside the question leaves it open";
        EXPECT_FALSE(step.isReady()) << title.toStdString();
        QTest::mouseClick(zeva::test::buttonWithText(question(), QStringLiteral("Ne")), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return step.isReady(); })) << title.toStdString();
        EXPECT_FALSE(e->sending()) << title.toStdString();
        EXPECT_TRUE(e->isVisible()) << "declined, the editor stays open";
        EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(u'|').toStdString();
    };

    // A draft of the same number stored meanwhile: saving asks before writing over it.
    ASSERT_EQ(ZevaRepository(session()).sendForm(QStringLiteral("save"), e->payload()).result().status, 200);
    QCoro::Task<void> saving = e->saveDocument();
    declineAfterPressBeside(saving, QStringLiteral("Dokument već postoji"));

    // Under a number of its own the note is stored first, then the send waits for its answer.
    e->field(QStringLiteral("broj_otpremnice"))->setText(QStringLiteral("01/00077-2026"));
    QCoro::Task<void> sending = e->sendDocument();
    declineAfterPressBeside(sending, QStringLiteral("Potvrdi slanje otpremnice"));
}

// Sending shows its progress until the state system answers; the success that follows waits for
// "Dalje" or goes by itself after 3 s, and Esc closes neither.
TEST_F(ZevaEditorTest, ASendShowsItsProgressAndASuccessThatClosesItself)
{
    ZevaEditor* e = open();
    fill(e, partnerPib(3));
    ZevaEditor::dialogs().message = {};
    ZevaEditor::pollIntervalMs() = 400;
    std::optional<ZevaEditResult> result;
    e->onFinished = [&](ZevaEditResult r) { result = r; };
    const auto shownLabel = [this](const QString& text) -> QLabel* {
        for (QLabel* l : m_window->findChildren<QLabel*>()) {
            if (l->isVisible() && l->text() == text)
                return l;
        }
        return nullptr;
    };
    QCoro::Task<void> sending = e->sendDocument();
    ASSERT_TRUE(waitUntil([&] { return shownLabel(QStringLiteral("Slanje u toku...")) != nullptr; }));
    EXPECT_TRUE(shownLabel(QStringLiteral("Čeka se odgovor SEF-a i provera statusa. Ovo može trajati do 60 sekundi.")));
    EXPECT_FALSE(e->sendButton()->isEnabled());
    QTest::keyClick(shownLabel(QStringLiteral("Slanje u toku...")), Qt::Key_Escape);
    EXPECT_TRUE(shownLabel(QStringLiteral("Slanje u toku..."))) << "Esc does not close the progress";

    ASSERT_TRUE(waitUntil([&] { return shownLabel(QStringLiteral("Lista izlaznih otpremnica će se automatski osvežiti.")) != nullptr; }));
    EXPECT_FALSE(shownLabel(QStringLiteral("Slanje u toku..."))) << "the progress is gone before the success";
    EXPECT_TRUE(shownLabel(QStringLiteral("Otpremnica uspešno poslata !")));
    QPushButton* dalje = zeva::test::buttonWithText(m_window.get(), QStringLiteral("Dalje"));
    ASSERT_TRUE(dalje && dalje->isVisible());
    EXPECT_FALSE(zeva::test::buttonWithText(m_window.get(), QStringLiteral("U redu")));
    QTest::keyClick(dalje, Qt::Key_Escape);
    EXPECT_TRUE(shownLabel(QStringLiteral("Otpremnica uspešno poslata !"))) << "Esc does not close the success";
    EXPECT_FALSE(result.has_value()) << "the editor waits for the success to close";
    // Nobody presses "Dalje": it closes by itself, and the editor ends as sent.
    ASSERT_TRUE(waitUntil([&] { return sending.isReady(); }, 6000));
    EXPECT_FALSE(shownLabel(QStringLiteral("Otpremnica uspešno poslata !")));
    EXPECT_EQ(result, ZevaEditResult::Sent);
}

// A company taken from the register is stored as a partner with its postal number before the
// place, and chosen as the recipient of a note it gives the recipient's postal number and place;
// the recipient and the empty attachment box as a 1366 x 768 screen shows them.
TEST_F(ZevaEditorTest, ARegisterCompanysPostalNumberReachesTheRecipient)
{
    const server::SifarniciApiClient api(session().displayWorkServerUrl());
    server::NbsCompanyQuery query;
    query.pib = QStringLiteral("108279190");
    QFuture<QJsonObject> asking = api.nbsCompany(session().bearerToken(), query);
    ASSERT_TRUE(waitUntil([&] { return asking.isFinished(); }));
    QVariantMap partner;
    PartnerRegister::fillEmpty(partner, PartnerRegister::fromReply(asking.result(), query.pib, {}));
    ASSERT_EQ(partner.value(QStringLiteral("posta")).toString(), QStringLiteral("31310 Čajetina"));
    QFuture<void> saving = api.sifarniciSave(QStringLiteral("partneri"), session().firmId(), session().posGod, QJsonObject::fromVariantMap(partner),
                                             session().token);
    ASSERT_TRUE(waitUntil([&] { return saving.isFinished(); }));
    QFuture<QJsonObject> listing = api.sifarniciList(QStringLiteral("partneri"), session().firmId(), session().posGod, session().token);
    ASSERT_TRUE(waitUntil([&] { return listing.isFinished(); }));
    QVariantMap stored;
    for (const QJsonValue& v : listing.result().value(QStringLiteral("data")).toArray()) {
        if (v.toObject().value(QStringLiteral("pib")).toString().trimmed() == query.pib)
            stored = v.toObject().toVariantMap();
    }
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_EQ(stored.value(QStringLiteral("posta")).toString().trimmed(), QStringLiteral("31310 Čajetina"));

    m_window->resize(1366, 768);
    ZevaEditor* e = open();
    ZevaEditor::dialogs().pickPartner = [stored](QWidget*) -> QCoro::Task<std::optional<QVariantMap>> { co_return stored; };
    test::runTask(e->choosePartner());
    EXPECT_EQ(e->field(QStringLiteral("primalac.naziv"))->text(), QStringLiteral("Mlekara Zlatibor d.o.o."));
    EXPECT_EQ(e->field(QStringLiteral("primalac.postanski_broj"))->text(), QStringLiteral("31310"));
    EXPECT_EQ(e->field(QStringLiteral("primalac.mesto"))->text(), QStringLiteral("Čajetina"));
    e->tabs()->setCurrentIndex(1);
    ASSERT_TRUE(waitUntil([&] { return e->field(QStringLiteral("primalac.postanski_broj"))->isVisible(); }));
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_editor_register_recipient_1366"));
    e->tabs()->setCurrentIndex(0);
    ASSERT_TRUE(waitUntil([&] { return e->noAttachmentsLabel()->isVisible(); }));
    EXPECT_EQ(e->noAttachmentsLabel()->text(),
              zevaWindowsDragHints() ? QStringLiteral("Nema priloga.\nNa Windowsu možete prevući fajl ovde.") : QStringLiteral("Nema priloga."));
    for (QWidget* w = e->noAttachmentsLabel(); w; w = w->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(w))
            scroll->ensureWidgetVisible(e->noAttachmentsLabel());
    }
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_editor_attachments_1366"));
}

// The "Prilozi" box says it is empty and takes files dropped on it, the same file twice as two.
TEST_F(ZevaEditorTest, TheAttachmentBoxSaysItIsEmptyAndTakesDroppedFiles)
{
    ZevaEditor* e = open();
    e->tabs()->setCurrentIndex(0);
    ASSERT_TRUE(waitUntil([&] { return e->noAttachmentsLabel()->isVisible(); }));
    // The drag hint names Windows only where it is Windows.
    EXPECT_EQ(e->noAttachmentsLabel()->text(),
              zevaWindowsDragHints() ? QStringLiteral("Nema priloga.\nNa Windowsu možete prevući fajl ovde.") : QStringLiteral("Nema priloga."));
    QFile pdf(m_files.filePath(QStringLiteral("ugovor.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.write("%PDF-1.4\n%%EOF\n");
    pdf.close();
    ZevaWindowsDropTarget* drop = e->attachmentDrop();
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(pdf.fileName()), QUrl::fromLocalFile(pdf.fileName())});
    const QPoint at = drop->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(drop, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(drop->hint()->isVisible());
    EXPECT_EQ(drop->hint()->text(), QStringLiteral("Pustite prilog ovde"));
    QDragLeaveEvent leave;
    QApplication::sendEvent(drop, &leave);
    EXPECT_FALSE(drop->hint()->isVisible()) << "a drag that leaves takes its hint along";

    QApplication::sendEvent(drop, &enter);
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(drop, &dropped);
    EXPECT_FALSE(drop->hint()->isVisible());
    EXPECT_EQ(e->attachmentNames(), (QStringList{QStringLiteral("ugovor.pdf"), QStringLiteral("ugovor.pdf")}));
    EXPECT_FALSE(e->noAttachmentsLabel()->isVisible());
    EXPECT_EQ(e->payload().value(QStringLiteral("prilozi")).toArray().size(), 2);

    // Something that is no local file adds nothing.
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.com/a.pdf"))});
    QDropEvent fromWeb(QPointF(at), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(drop, &fromWeb);
    EXPECT_EQ(e->attachmentNames().size(), 2);
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(u'|').toStdString();
}

// The firm's data load with a word on the basic tab; the dispatch point is one of the firm's
// warehouses, chosen by keys, a warehouse without an address sending from the firm's (FGLOBAL's).
TEST_F(ZevaEditorTest, TheWarehouseChoicesFillTheAddressesFromTheWarehouseOrTheFirm)
{
    m_editor = new ZevaEditor(session(), {{"odrediste", QVariantMap{{"sifra_objekta_otpreme", "1"}, {"ulica_otpreme", "Magacinska 5"}}}});
    ZevaEditor* e = m_editor;
    // The firm's data are read from the local store on the pool: on a loaded machine both reads can
    // end before the editor is made, and its word is gone already (the end state is read below).
    // While they run it says so and sends nothing.
    if (e->loading()) {
        EXPECT_EQ(e->loadPanel()->text(), QStringLiteral("Učitavam podatke firme iz lokalne FGLOBAL..."));
        EXPECT_FALSE(e->sendButton()->isEnabled()) << "nothing goes out before the firm's data are in";
    }
    m_window->layout()->addWidget(e);
    e->show();
    ASSERT_TRUE(waitUntil([&] { return !e->loading(); }));
    EXPECT_FALSE(e->loadPanel()->isVisible()) << e->loadPanel()->text().toStdString();
    EXPECT_TRUE(e->sendButton()->isEnabled());

    e->tabs()->setCurrentIndex(3);
    QComboBox* otprema = e->warehouseCombo(QStringLiteral("otprema"));
    ASSERT_TRUE(otprema && otprema->isVisible());
    EXPECT_FALSE(e->field(QStringLiteral("otprema.sifra_objekta"))->isVisible()) << "the dispatch code is chosen, not typed";
    ASSERT_GE(otprema->count(), 3);
    EXPECT_EQ(otprema->itemText(0), QStringLiteral("Bez izabranog magacina"));
    EXPECT_EQ(otprema->itemText(1), QStringLiteral("1 - Centralni magacin"));
    EXPECT_EQ(otprema->currentText(), QStringLiteral("1 - Centralni magacin"));
    EXPECT_EQ(e->field(QStringLiteral("otprema.ulica"))->text(), QStringLiteral("Magacinska"));

    otprema->setFocus();
    QTest::keyClick(otprema, Qt::Key_Down);
    EXPECT_EQ(otprema->currentText(), QStringLiteral("2 - Maloprodaja Centar"));
    const auto text = [e](const char* key) { return e->field(QLatin1String(key))->text(); };
    EXPECT_EQ(text("otprema.sifra_objekta"), QStringLiteral("2"));
    EXPECT_EQ(text("otprema.ulica"), QStringLiteral("Bulevar oslobođenja"));
    EXPECT_EQ(text("otprema.broj"), QStringLiteral("12"));
    EXPECT_EQ(text("otprema.mesto"), QStringLiteral("Novi Sad"));
    EXPECT_EQ(text("otprema.postanski_broj"), QStringLiteral("21000")) << "FGLOBAL's postal line, which the session lacks";

    QTest::keyClick(otprema, Qt::Key_Home);
    EXPECT_EQ(otprema->currentText(), QStringLiteral("Bez izabranog magacina"));
    EXPECT_EQ(text("otprema.sifra_objekta"), QString());
    EXPECT_EQ(text("otprema.ulica"), QStringLiteral("Bulevar oslobođenja")) << "no warehouse leaves the address as it was";

    // A code no warehouse has (from a draft) is offered as it is.
    e->field(QStringLiteral("otprema.sifra_objekta"))->setText(QStringLiteral("M-9"));
    EXPECT_EQ(otprema->currentText(), QStringLiteral("M-9"));
    EXPECT_EQ(otprema->itemText(otprema->count() - 1), QStringLiteral("M-9"));

    // The destination is a warehouse only for an internal note.
    QComboBox* odrediste = e->warehouseCombo(QStringLiteral("odrediste"));
    EXPECT_FALSE(odrediste->isVisible());
    EXPECT_TRUE(e->field(QStringLiteral("odrediste.sifra_objekta"))->isVisible());
    e->tabs()->setCurrentIndex(0);
    for (QComboBox* c : e->findChildren<QComboBox*>()) {
        if (c->findText(QStringLiteral("Interna")) >= 0 && c->findText(QStringLiteral("Eksterna")) >= 0)
            c->setCurrentText(QStringLiteral("Interna"));
    }
    e->tabs()->setCurrentIndex(3);
    EXPECT_TRUE(odrediste->isVisible());
    EXPECT_FALSE(e->field(QStringLiteral("odrediste.sifra_objekta"))->isVisible());
}

// "Pripremljene otpremnice" keeps the warehouse chosen last (while it is one of the operator's),
// follows the server every few seconds while open, and says which file a deletion took.
TEST_F(ZevaEditorTest, ThePreparedNotesListKeepsItsWarehouseFollowsTheServerAndSaysWhatItDeleted)
{
    ZevaEditor* e = open();
    fill(e, partnerPib(3));
    std::optional<ZevaEditResult> result;
    e->onFinished = [&](ZevaEditResult r) { result = r; };
    test::runTask(e->saveDocument());
    ASSERT_EQ(result, ZevaEditResult::Saved) << m_messages.join(u'|').toStdString();
    e->hide();
    ZevaDraftsDialog::refreshIntervalMs() = 200;
    const auto restore = qScopeGuard([] { ZevaDraftsDialog::refreshIntervalMs() = 15000; });
    const QList<std::pair<QString, QString>> warehouses{{QStringLiteral("1"), QStringLiteral("1 - Centralni magacin")},
                                                        {QStringLiteral("2"), QStringLiteral("2 - Maloprodaja Centar")}};
    const auto shown = [&] {
        auto* d = new ZevaDraftsDialog(session(), warehouses);
        m_window->layout()->addWidget(d);
        d->show();
        return d;
    };
    ZevaDraftsDialog* drafts = shown();
    ASSERT_TRUE(waitUntil([&] { return !drafts->visible().isEmpty(); })) << drafts->errorText().toStdString();
    drafts->magacinCombo()->setFocus();
    QTest::keyClick(drafts->magacinCombo(), Qt::Key_Down);
    QTest::keyClick(drafts->magacinCombo(), Qt::Key_Down);
    EXPECT_EQ(drafts->filter(), QStringLiteral("2"));
    EXPECT_EQ(drafts->emptyText(), QStringLiteral("Nema pripremljenih XML otpremnica za izabrani magacin."));
    delete drafts;

    drafts = shown();
    ASSERT_TRUE(waitUntil([&] { return drafts->filter() == u"2"; })) << "the warehouse chosen last";
    EXPECT_EQ(drafts->magacinCombo()->currentText(), QStringLiteral("2 - Maloprodaja Centar"));
    delete drafts;
    // A warehouse the operator no longer has shows every draft.
    ASSERT_TRUE(ZuvPreferences::setValue(QStringLiteral("prepared_zeva_magacin"), QStringLiteral("9")));
    drafts = shown();
    ASSERT_TRUE(waitUntil([&] { return drafts->visible().size() == 1; }));
    EXPECT_EQ(drafts->filter(), QString());
    EXPECT_EQ(drafts->magacinCombo()->currentText(), QStringLiteral("Svi magacini"));

    // A draft stored meanwhile appears without "Osveži".
    QJsonObject another = e->payload();
    another.insert(QStringLiteral("broj_otpremnice"), QStringLiteral("01/00043-2026"));
    ASSERT_EQ(ZevaRepository(session()).sendForm(QStringLiteral("save"), another).result().status, 200);
    ASSERT_TRUE(waitUntil([&] { return drafts->visible().size() == 2; }));

    ZevaTabsPage::questions().confirm = [](QWidget*, QString, QString, QString, QString yes) -> QCoro::Task<bool> {
        co_return yes == u"Da, obriši";
    };
    drafts->table()->selectShownRow(0);
    const QString name = drafts->visible().first().filename;
    test::runTask(drafts->deleteSelected());
    EXPECT_EQ(drafts->messageText(), QStringLiteral("Obrisan XML sa WEB servera: ") + name);
    EXPECT_EQ(drafts->visible().size(), 1);

    // "Otvori" reads the draft from the server again: one deleted elsewhere since the list was
    // read says so, hands nothing over and leaves the dialog as it was.
    std::optional<QJsonObject> opened;
    drafts->onOpen = [&opened](const QString& path) {
        // The draft is handed over as a local file: the form it carries.
        QFile file(path);
        opened = file.open(QIODevice::ReadOnly) ? zevaDraftPayload(file.readAll()) : std::nullopt;
    };
    ASSERT_TRUE(waitUntil([&] { return !drafts->working() && drafts->visible().size() == 1; }));
    drafts->table()->selectShownRow(0);
    const ZevaDraftEntry last = drafts->visible().first();
    const QJsonObject lastPayload = last.broj == another.value(QStringLiteral("broj_otpremnice")).toString() ? another : e->payload();
    ZevaRepository server(session(), session().masterServerUrl);
    // Deleted and pressed with no refresh between: the dialog's list still shows the draft.
    ASSERT_EQ(server.deleteDraft(last.filename).result().status, 200);
    test::runTask(drafts->openSelected());
    EXPECT_FALSE(opened);
    EXPECT_TRUE(drafts->errorText().startsWith(QStringLiteral("Ne mogu da preuzmem XML sa WEB servera: "))) << drafts->errorText().toStdString();
    EXPECT_TRUE(drafts->table()->isEnabled());
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_drafts_open_failed"));
    // Once the draft is back, "Otvori" hands over what the server holds now.
    ASSERT_EQ(server.sendForm(QStringLiteral("save"), lastPayload).result().status, 200);
    ASSERT_TRUE(waitUntil([&] { return !drafts->working() && drafts->visible().size() == 1 && drafts->errorText().isEmpty(); }));
    drafts->table()->selectShownRow(0);
    test::runTask(drafts->openSelected());
    ASSERT_TRUE(opened) << drafts->errorText().toStdString();
    EXPECT_EQ(opened->value(QStringLiteral("broj_otpremnice")).toString(), last.broj);
    delete drafts;
}

// The prepared notes list as the operator meets it: while the server is read its busy mark stands
// where the table goes and "Osveži", "Obriši", "Otvori" and the warehouse wait; then the table's
// columns, 1,190 together, under a 34-high header with rows of 32, both bars always there, the
// number and the warehouse in bold.
TEST_F(ZevaEditorTest, ThePreparedNotesListWaitsUnderItsBusyMarkThenShowsItsColumns)
{
    ASSERT_TRUE(saveDraftNote());
    ASSERT_TRUE(ZuvPreferences::setValue(QStringLiteral("prepared_zeva_magacin"), QString()));
    auto* drafts = new ZevaDraftsDialog(session(), {{QStringLiteral("1"), QStringLiteral("1 - Centralni magacin")}});
    const auto gone = qScopeGuard([drafts] { delete drafts; });
    m_window->resize(1100, 620);
    m_window->layout()->addWidget(drafts);
    drafts->show();
    // No reply can have come before the events are handled: this is the dialog as it opens.
    ASSERT_TRUE(drafts->working());
    ASSERT_TRUE(drafts->busy()->isVisible());
    EXPECT_TRUE(drafts->busy()->isRunning());
    EXPECT_FALSE(drafts->table()->isVisible());
    for (QWidget* w : std::initializer_list<QWidget*>{drafts->refreshButton(), drafts->deleteButton(), drafts->openButton(), drafts->magacinCombo()})
        EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();

    ASSERT_TRUE(waitUntil([&] { return !drafts->working() && drafts->table()->isVisible(); })) << drafts->errorText().toStdString();
    EXPECT_FALSE(drafts->busy()->isVisible());
    EXPECT_TRUE(drafts->refreshButton()->isEnabled());
    EXPECT_TRUE(drafts->magacinCombo()->isEnabled());
    ZuvTable* table = drafts->table();
    ASSERT_GE(table->displayedCount(), 1);
    EXPECT_TRUE(drafts->openButton()->isEnabled());
    const QList<double> widths{150, 170, 300, 130, 140, 210, 90};
    EXPECT_EQ(table->columnWidths(), widths);
    EXPECT_EQ(table->headerHeight(), 34);
    EXPECT_EQ(table->rowHeight(), 32);
    EXPECT_TRUE(table->horizontalScrollBar()->isVisible()) << "1,190 wide in a narrower dialog";
    bool verticalBar = false;
    for (ZuvScrollGutter* gutter : table->findChildren<ZuvScrollGutter*>())
        verticalBar = verticalBar || gutter->isVisible();
    EXPECT_TRUE(verticalBar) << "the vertical bar stands while every draft fits";
    // The number and the warehouse in bold, the buyer in the grid's own weight.
    const auto weight = [table](int column) {
        const ZuvTableColumn& c = table->config().columns[column];
        const auto spans = c.richText ? c.richText(table->displayedRow(0)) : std::nullopt;
        return spans && !spans->isEmpty() ? spans->first().style.weight.value_or(QFont::Normal) : int(QFont::Normal);
    };
    EXPECT_EQ(weight(0), QFont::Bold);
    EXPECT_EQ(weight(1), QFont::Bold);
    EXPECT_EQ(weight(2), QFont::Normal);
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == table; }));
    // From top to bottom: the warehouse, the server line, "Osveži", the table.
    const auto top = [drafts](const QWidget* w) { return w->mapTo(drafts, QPoint()).y(); };
    auto* server = drafts->findChild<QLabel*>(QStringLiteral("zevaDraftsServer"));
    ASSERT_NE(server, nullptr);
    EXPECT_TRUE(server->text().startsWith(QStringLiteral("WEB server: "))) << server->text().toStdString();
    EXPECT_GE(top(server), top(drafts->magacinCombo()) + drafts->magacinCombo()->height());
    EXPECT_GE(top(drafts->refreshButton()), top(server) + server->height());
    EXPECT_GE(top(table), top(drafts->refreshButton()) + drafts->refreshButton()->height());
    EXPECT_EQ(drafts->magacinCombo()->width(), 330);
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_drafts_list"));
}

// The prepared notes' keys: Home and End, Ctrl+Page Up and Ctrl+Page Down reach the first and the
// last draft; Up and Down step by one.
TEST_F(ZevaEditorTest, ThePreparedNotesKeysReachTheFirstAndTheLastDraft)
{
    ASSERT_TRUE(saveDraftNote());
    QJsonObject another = m_editor->payload();
    for (const char* number : {"01/00043-2026", "01/00044-2026"}) {
        another.insert(QStringLiteral("broj_otpremnice"), QLatin1String(number));
        ASSERT_EQ(ZevaRepository(session()).sendForm(QStringLiteral("save"), another).result().status, 200);
        // The last one goes to another of the firm's warehouses.
        another.insert(QStringLiteral("tip_otpremnice"), QStringLiteral("Interna"));
        QJsonObject destination = another.value(QStringLiteral("odrediste")).toObject();
        destination.insert(QStringLiteral("sifra_objekta"), QStringLiteral("2"));
        another.insert(QStringLiteral("odrediste"), destination);
    }
    ASSERT_TRUE(ZuvPreferences::setValue(QStringLiteral("prepared_zeva_magacin"), QString()));
    auto* drafts = new ZevaDraftsDialog(session(), {{QStringLiteral("2"), QStringLiteral("2 - Maloprodaja Centar")}});
    const auto gone = qScopeGuard([drafts] { delete drafts; });
    m_window->layout()->addWidget(drafts);
    drafts->show();
    ASSERT_TRUE(waitUntil([&] { return !drafts->working() && drafts->visible().size() == 3; })) << drafts->errorText().toStdString();
    ZuvTable* table = drafts->table();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == table; }));
    ASSERT_EQ(table->selectedIndex(), 0);
    // The internal one names the warehouse it goes to and no PIB.
    int internal = -1;
    for (int r = 0; r < table->displayedCount(); ++r)
        internal = table->cellText(r, 0) == u"01/00044-2026" ? r : internal;
    ASSERT_GE(internal, 0);
    EXPECT_EQ(table->cellText(internal, 2), QStringLiteral("2 - Maloprodaja Centar"));
    EXPECT_EQ(table->cellText(internal, 3), QString());
    EXPECT_EQ(table->cellText(internal, 5), QStringLiteral("Interna"));
    // Below the chosen first draft the rows go light grey and white in turn.
    EXPECT_EQ(table->rowLookAt(1).background, QColor(0xf5, 0xf5, 0xf5));
    EXPECT_EQ(table->rowLookAt(2).background, QColor(Qt::white));
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int row;
    } steps[] = {{Qt::Key_End, Qt::NoModifier, 2},      {Qt::Key_Home, Qt::NoModifier, 0}, {Qt::Key_PageDown, Qt::ControlModifier, 2},
                 {Qt::Key_Up, Qt::NoModifier, 1},       {Qt::Key_PageUp, Qt::ControlModifier, 0}, {Qt::Key_Down, Qt::NoModifier, 1}};
    for (const auto& step : steps) {
        QTest::keyClick(table, step.key, step.modifiers);
        EXPECT_EQ(table->selectedIndex(), step.row) << step.key;
    }
    // A wheel notch moves one draft: down, then up.
    const QPoint at = table->viewport()->rect().center();
    for (const auto& [delta, row] : {std::pair{-120, 2}, std::pair{120, 1}}) {
        QWheelEvent wheel(QPointF(at), QPointF(table->viewport()->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(table->viewport(), &wheel);
        EXPECT_EQ(table->selectedIndex(), row) << delta;
    }
    // Tab leaves the list for the dialog's buttons; Shift+Tab comes back to it.
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Tab);
    QWidget* next = QApplication::focusWidget();
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, table);
    EXPECT_TRUE(drafts->isAncestorOf(next)) << next->metaObject()->className();
    QTest::keyClick(next, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), table);
    // A double click on a draft chooses it and opens it.
    std::optional<QJsonObject> opened;
    drafts->onOpen = [&opened](const QString& path) {
        // The draft is handed over as a local file: the form it carries.
        QFile file(path);
        opened = file.open(QIODevice::ReadOnly) ? zevaDraftPayload(file.readAll()) : std::nullopt;
    };
    const QPoint second = table->cellRect(1, 1).center();
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, second);
    ASSERT_TRUE(waitUntil([&] { return opened.has_value(); })) << drafts->errorText().toStdString();
    EXPECT_EQ(opened->value(QStringLiteral("broj_otpremnice")).toString(), drafts->visible().at(1).broj);
}

// A draft without its number, or one that cannot be read, is listed under its file name without
// the extension; the one that cannot be read says so under "Greška".
TEST_F(ZevaEditorTest, ADraftWithoutANumberIsListedUnderItsFileName)
{
    ASSERT_TRUE(saveDraftNote());
    ASSERT_TRUE(ZuvPreferences::setValue(QStringLiteral("prepared_zeva_magacin"), QString()));
    const auto listed = [&](int count) {
        auto* d = new ZevaDraftsDialog(session(), {{QStringLiteral("1"), QStringLiteral("1 - Centralni magacin")}});
        m_window->layout()->addWidget(d);
        d->show();
        const bool loaded = waitUntil([&] { return !d->working() && d->visible().size() == count; });
        EXPECT_TRUE(loaded) << d->errorText().toStdString();
        return d;
    };
    delete listed(1);
    const QString withoutId = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<DespatchAdvice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:DespatchAdvice-2\""
        " xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2\""
        " xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\">"
        "<cbc:IssueDate>2026-03-07</cbc:IssueDate>"
        "<cac:Shipment><cac:Delivery><cac:Despatch><cac:DespatchAddress><cbc:ID>2</cbc:ID></cac:DespatchAddress>"
        "</cac:Despatch></cac:Delivery></cac:Shipment>"
        "<cac:DeliveryCustomerParty><cac:Party><cac:PartyName><cbc:Name>Kupac bez broja</cbc:Name></cac:PartyName>"
        "</cac:Party></cac:DeliveryCustomerParty></DespatchAdvice>");
    {
        sql::Database db(m_server->dataDir() + QStringLiteral("/firms/00123/2026.db"));
        for (const auto& [file, xml] : {std::pair{QStringLiteral("bez_broja.xml"), withoutId},
                                        std::pair{QStringLiteral("pokvaren.xml"), QStringLiteral("<DespatchAdvice><nije")}})
            db.execute(QStringLiteral("INSERT INTO _zeva_drafts(file_name, broj, oper, xml, saved) VALUES(?,?,?,?,?)"),
                       {file, QString(), QStringLiteral("00"), xml, QStringLiteral("2000-01-01 00:00:00")});
    }
    ZevaDraftsDialog* drafts = listed(3);
    const auto gone = qScopeGuard([drafts] { delete drafts; });
    QHash<QString, ZevaDraftEntry> byFile;
    for (const ZevaDraftEntry& e : drafts->visible())
        byFile.insert(e.filename, e);
    ASSERT_TRUE(byFile.contains(QStringLiteral("bez_broja.xml")) && byFile.contains(QStringLiteral("pokvaren.xml")));
    EXPECT_EQ(byFile[QStringLiteral("bez_broja.xml")].broj, QStringLiteral("bez_broja"));
    EXPECT_EQ(byFile[QStringLiteral("bez_broja.xml")].magacin, QStringLiteral("2")) << "from the despatch address";
    EXPECT_EQ(byFile[QStringLiteral("pokvaren.xml")].broj, QStringLiteral("pokvaren"));
    EXPECT_FALSE(byFile[QStringLiteral("pokvaren.xml")].error.isEmpty());
    // As the table shows them.
    ZuvTable* table = drafts->table();
    QStringList numbers;
    for (int r = 0; r < table->displayedCount(); ++r)
        numbers.append(table->displayedRow(r).value(QStringLiteral("broj")).toString());
    EXPECT_TRUE(numbers.contains(QStringLiteral("bez_broja")) && numbers.contains(QStringLiteral("pokvaren")))
        << numbers.join(u'|').toStdString();
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_drafts_by_file_name"));
}

// The despatching warehouse of a draft: the marker's source document when it is of this firm and
// year, else the despatch address.
TEST(ZevaDraftWarehouse, TheMarkerSpeaksOnlyForThisFirmAndYear)
{
    const auto marker = [](const QJsonObject& source) {
        const QByteArray json = QJsonDocument(QJsonObject{{"source_document", source}}).toJson(QJsonDocument::Compact);
        return QStringLiteral("<!-- ZUV_ZEVA_DRAFT: %1 -->").arg(QString::fromLatin1(json.toBase64()));
    };
    const QString thisYear = QString::number(QDate::currentDate().year());
    const QString address = QStringLiteral("<Shipment><Delivery><Despatch><DespatchAddress><ID> 2 </ID></DespatchAddress>"
                                           "</Despatch></Delivery></Shipment>");
    const auto draft = [&](const QString& before, const QString& inside) {
        return (before + QStringLiteral("<DespatchAdvice>") + inside + address + QStringLiteral("</DespatchAdvice>")).toUtf8();
    };
    const QJsonObject ours{{"firm_id", "00123"}, {"pos_god", 2026}, {"SIFOJ", " 3 "}};
    struct Case {
        const char* what;
        QByteArray xml;
        QString year;
        QString warehouse;
    };
    const Case cases[] = {
        {"this firm and year", draft({}, marker(ours)), QStringLiteral("2026"), QStringLiteral("3")},
        {"another firm", draft({}, marker({{"firm_id", "00999"}, {"pos_god", "2026"}, {"SIFOJ", "3"}})), QStringLiteral("2026"), QStringLiteral("2")},
        {"another year", draft({}, marker(ours)), QStringLiteral("2025"), QStringLiteral("2")},
        {"a blank year is this year", draft({}, marker({{"firm_id", "00123"}, {"pos_god", thisYear}, {"SIFOJ", "3"}})), QStringLiteral(" "), QStringLiteral("3")},
        {"not decodable", draft({}, QStringLiteral("<!-- ZUV_ZEVA_DRAFT: ###### -->")), QStringLiteral("2026"), QStringLiteral("2")},
        {"before the root", draft(marker(ours), {}), QStringLiteral("2026"), QStringLiteral("2")},
        {"an address without its kind",
         QByteArray("<DespatchAdvice><Shipment><Delivery><Despatch><Address><ID>7</ID></Address></Despatch></Delivery></Shipment></DespatchAdvice>"),
         QStringLiteral("2026"), QStringLiteral("7")},
        {"not XML", QByteArray("<DespatchAdvice><nije"), QStringLiteral("2026"), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zevaDraftWarehouse(c.xml, QStringLiteral("00123"), c.year), c.warehouse) << c.what;
}
