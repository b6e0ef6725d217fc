// The note editor as an operator meets it: real widgets offscreen over the real zuv_server; the
// messages and questions answered through the editor's hooks; the document the server builds
// checked against the UBL 2.1 schema with xmllint.

#include "zeva/zeva_edit_dialog_test_fixture.h"

#include "ui/widgets/zuv_elided_label.h"
#include "ui/widgets/zuv_icon.h"
#include "zeva/zeva_attachment_drop_box.h"
#include "zeva/zeva_draft_payload.h"
#include "zeva/zeva_editor_attachments.h"
#include "ui/desktop/zuv_widget_rules.h"
#include "ui/table/zuv_date_picker_dialog.h"

#include <QPushButton>
#include <QTimer>
#include <QFileDialog>
#include <QListView>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTimeEdit>
#include <QToolButton>

using namespace zuv;
using zuv::test::ZuvServerProcess;
using zuv::zeva::test::waitUntil;
using zuv::zeva_editor_test::ZevaEditorTest;

namespace {

// What the server keeps of a sent form: the firm is the note's sender, so a sender field the form
// left blank holds the firm's own value (its registration number), every other field as sent.
QJsonObject asTheServerKeepsIt(QJsonObject form, const QJsonObject& kept)
{
    // The form comes in by value and the sender is a copy taken out of it, so the caller's payload
    // stays as it was sent. The edited copy has to be inserted again at the end, because
    // toObject() gives a value and not a view into the form.
    QJsonObject sender = form.value(QStringLiteral("posiljalac")).toObject();
    const QJsonObject keptSender = kept.value(QStringLiteral("posiljalac")).toObject();
    // A value is taken over when the sent one is blank and the kept one is not. A sent "A" that
    // came back as "B" stays "A" here, so the caller's comparison still fails on it; a sent blank
    // that came back as a number is accepted.
    for (auto it = sender.begin(); it != sender.end(); ++it)
        if (it.value().toString().isEmpty() && !keptSender.value(it.key()).toString().isEmpty())
            it.value() = keptSender.value(it.key());
    form.insert(QStringLiteral("posiljalac"), sender);
    return form;
}

// The form with its attachments' local paths left out: a draft read back from the server's
// document knows the files, not where they lay on this computer.
QJsonObject withoutLocalPaths(QJsonObject form)
{
    // The array is built anew because toObject() hands out copies: removing the key from a copy
    // would not touch the form. The files keep their order, so a comparison of two forms still
    // notices attachments that changed places.
    QJsonArray attachments;
    for (const QJsonValue& v : form.value(QStringLiteral("prilozi")).toArray()) {
        QJsonObject a = v.toObject();
        a.remove(QStringLiteral("putanja"));
        attachments.append(a);
    }
    // The key is inserted even when the form had no attachments, so a form without the list and a
    // form with an empty one compare as equal once both have gone through here.
    form.insert(QStringLiteral("prilozi"), attachments);
    return form;
}

} // namespace

// The checks report one fault at a time, in the order number, recipient, goods. Each step mends
// the fault just reported so that the next one comes up, and looks at the message, the tab and the
// focused widget, since the operator needs all three to find the place.
TEST_F(ZevaEditorTest, ChecksBeforeSendingPointAtTheFault)
{
    ZevaEditor* e = open();
    EXPECT_EQ(e->field(QStringLiteral("broj_otpremnice"))->text(), QStringLiteral("01/00042-2026")) << "the next number of the replica";
    EXPECT_EQ(e->field(QStringLiteral("posiljalac.naziv"))->text(), QStringLiteral("Demo Trgovina d.o.o."));
    EXPECT_EQ(e->field(QStringLiteral("otprema.sifra_objekta"))->text(), QStringLiteral("1"));
    const QStringList tabs{"Osnovno", "Pošiljalac/Primalac", "Prevoznik", "Odredište", "Roba"};
    for (int i = 0; i < tabs.size(); ++i) {
        EXPECT_EQ(e->tabs()->tabText(i), tabs[i]);
        e->tabs()->setCurrentIndex(i);
        test::saveScreenshot(m_window.get(), QStringLiteral("zeva_editor_tab_%1").arg(i + 1));
    }
    // An emptied number is the first fault. The tab is then moved away from it on purpose: without
    // that, index 0 after the check would prove nothing, as the editor could have been standing
    // there already.
    e->field(QStringLiteral("broj_otpremnice"))->clear();
    e->tabs()->setCurrentIndex(3);
    EXPECT_FALSE(test::runTask(e->validateBeforeSend()));
    EXPECT_EQ(m_messages.last(), QStringLiteral("Unesite Broj otpremnice."));
    EXPECT_EQ(m_titles.last(), QStringLiteral("Poruka"));
    EXPECT_EQ(e->tabs()->currentIndex(), 0);
    // The keyboard is on the field to mend, not on "Pošalji".
    EXPECT_EQ(QApplication::focusWidget(), e->field(QStringLiteral("broj_otpremnice")));

    e->field(QStringLiteral("broj_otpremnice"))->setText(QStringLiteral("01/00042-2026"));
    // The number is back, so the same call now gets past it and stops at the recipient, which a
    // new note leaves blank. The tab and the focus move on to the recipient's name.
    EXPECT_FALSE(test::runTask(e->validateBeforeSend()));
    EXPECT_EQ(m_messages.last(), QStringLiteral("Popunite primaoca: naziv i PIB."));
    EXPECT_EQ(e->tabs()->currentIndex(), 1);
    EXPECT_EQ(QApplication::focusWidget(), e->field(QStringLiteral("primalac.naziv")));

    // fill() brings the form to a state that passes, as the last check of this test shows.
    // Spoiling one cell afterwards means that the refusal can come from the unit alone.
    fill(e, partnerPib(3));
    // Column 2 holds the unit of measure, and this text is not in the list of units. The message
    // counts goods from 1, while the table's rows count from 0: "Stavka 1" goes with currentRow()
    // 0.
    e->goods()->item(0, 2)->setText(QStringLiteral("komadić"));
    EXPECT_FALSE(test::runTask(e->validateBeforeSend()));
    EXPECT_EQ(m_messages.last(), QStringLiteral("Stavka 1: izaberite JM iz liste."));
    EXPECT_EQ(e->tabs()->currentIndex(), 4);
    EXPECT_EQ(QApplication::focusWidget(), e->goods());
    EXPECT_EQ(e->goods()->currentRow(), 0);
    EXPECT_EQ(e->goods()->currentColumn(), 2);
    e->goods()->item(0, 2)->setText(QStringLiteral("kom"));
    // The same form with the unit mended is accepted, which shows that the refusal before it left
    // no state behind.
    EXPECT_TRUE(test::runTask(e->validateBeforeSend()));
}

// The carrier tab as the transport mode is chosen by keys: a new note carries the sender; the
// carrier's mode offers "Odaberi prevoznika", whose partner brings its agent as the driver; every
// change of mode empties the carrier and the driver; the personal modes show only the person.
TEST_F(ZevaEditorTest, TheCarrierTabFollowsTheTransportModeChosenByKeys)
{
    // The steps of this test build on one another: what one mode fills in is what the next mode
    // has to empty or replace. A step moved or left out changes what the later ones start from.
    ZevaEditor* e = open();
    e->tabs()->setCurrentIndex(2);
    QComboBox* nacin = e->nacinCombo();
    ASSERT_TRUE(nacin);
    QStringList modes;
    for (int i = 0; i < nacin->count(); ++i)
        modes.append(nacin->itemText(i));
    // The order matters beyond the look of the list: the Up and Down keys below move by one entry,
    // so the test reaches each mode by its place here.
    EXPECT_EQ(modes, (QStringList{"Sopstveni prevoz", "Prevoznik", "Prevoz primaoca", "Licno preuzimanje", "Licna dostava"}));
    // The key has to name a field that exists, as the result of field() is used without a check.
    const auto text = [e](const char* key) { return e->field(QString::fromLatin1(key))->text(); };
    // isVisibleTo() answers relative to the editor, and a widget on a tab that is not current
    // counts as hidden. The carrier tab must therefore stay the current one while this is used.
    const auto shown = [e](QWidget* w) { return w->isVisibleTo(e); };
    // Opened: the firm's own transport, the sender as the carrier.
    EXPECT_EQ(nacin->currentText(), QStringLiteral("Sopstveni prevoz"));
    EXPECT_EQ(text("prevoznik.naziv"), session().firmName());
    EXPECT_EQ(text("prevoznik.pib"), QStringLiteral("101234569"));
    EXPECT_EQ(text("prevoznik.adresa"), QStringLiteral("Bulevar oslobođenja 12, Novi Sad")) << "the firm's whole address line";
    EXPECT_EQ(text("prevoznik.grad"), QStringLiteral("Novi Sad"));
    EXPECT_FALSE(shown(e->choosePrevoznikButton()));
    // Two values typed by hand before the mode changes: the loading place has to survive the
    // change, the identity card number has to go. Both are looked at after the first Down.
    e->field(QStringLiteral("mesto_utovara"))->setText(QStringLiteral("Magacin 1"));
    e->field(QStringLiteral("vozac.broj_licne_karte"))->setText(QStringLiteral("LK-0"));

    // Down: a carrier, chosen from the partners.
    ZevaEditor::dialogs().pickPartner = [](QWidget*) -> QCoro::Task<std::optional<QVariantMap>> {
        // The row mixes upper and lower case column names, and both spellings must be found. The
        // code has leading spaces that are to be kept, and the agent's name column packs licence
        // and registration into one text.
        const QVariantMap row{{"sifra", "  77"},  {"naziv", "Brzi prevoz d.o.o."}, {"adresa", "Put 7"}, {"posta", "11080 Zemun"},
                              {"pib", "100200300"}, {"matbr", "07001002"},          {"id", "JB-1"},    {"AG_NAZIV", "VD-9#BG 123-AA#X"},
                              {"ag_ime", "Jovan Jovanović Mlađi"}, {"AG_EMAIL", "j@prevoz.rs"}, {"ag_tel", "064/1"}};
        // The lambda captures nothing, so the coroutine made from it has no captured state that
        // could be gone by the time it runs on.
        co_return row;
    };
    QTest::keyClick(nacin, Qt::Key_Down);
    EXPECT_EQ(nacin->currentText(), QStringLiteral("Prevoznik"));
    // The sender's data from the first mode must not stay behind as if it belonged to the carrier
    // still to be chosen; the card number typed above goes with it.
    for (const char* key : {"prevoznik.naziv", "prevoznik.adresa", "prevoznik.grad", "prevoznik.pib", "prevoznik.maticni_broj",
                            "prevoznik.jbkjs", "vozac.broj_licne_karte"})
        EXPECT_EQ(text(key), QString()) << key;
    EXPECT_EQ(text("mesto_utovara"), QStringLiteral("Magacin 1")) << "the places stay";
    ASSERT_TRUE(shown(e->choosePrevoznikButton()));
    e->choosePrevoznikButton()->setFocus();
    // The press starts a task and returns, so the filled fields have to be waited for. The name
    // was just seen to be empty, which makes a name in the field a sure sign that the row has
    // arrived.
    QTest::keyClick(e->choosePrevoznikButton(), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return !text("prevoznik.naziv").isEmpty(); }));
    // What the row turns into. "VD-9#BG 123-AA#X" is cut at the first "#": licence "VD-9",
    // registration "BG 123-AA#X" with its own "#" kept. The agent's name is cut at the first
    // space, so a surname of two words stays whole. "11080 Zemun" leaves "Zemun" as the place, and
    // "id" becomes the jbkjs number.
    const std::pair<const char*, const char*> carried[] = {
        {"prevoznik.naziv", "Brzi prevoz d.o.o."}, {"prevoznik.adresa", "Put 7"},       {"prevoznik.grad", "Zemun"},
        {"prevoznik.pib", "100200300"},            {"prevoznik.maticni_broj", "07001002"}, {"prevoznik.jbkjs", "JB-1"},
        {"vozac.vozacka_dozvola", "VD-9"},         {"vozilo.registracija", "BG 123-AA#X"}, {"vozac.ime", "Jovan"},
        {"vozac.prezime", "Jovanović Mlađi"},      {"vozac.email", "j@prevoz.rs"},       {"vozac.telefon", "064/1"}};
    for (const auto& [key, expected] : carried)
        EXPECT_EQ(text(key), QString::fromUtf8(expected)) << key;
    // The partner's code keeps its two leading spaces. Trimming it would make it a different text
    // from the one in the partner's row.
    EXPECT_EQ(e->prevoznikSifra(), QStringLiteral("  77"));
    EXPECT_EQ(e->payload().value(QStringLiteral("prevoznik")).toObject().value(QStringLiteral("jbkjs")).toString(), QStringLiteral("JB-1"));
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_editor_carrier"));

    // Up: own transport again; the sender replaces the carrier and the driver is emptied.
    QTest::keyClick(nacin, Qt::Key_Up);
    // Going back to the firm's own transport fills the sender in again and forgets the partner's
    // code, as the carrier is no longer a partner from the list.
    EXPECT_EQ(text("prevoznik.naziv"), session().firmName());
    EXPECT_EQ(e->prevoznikSifra(), QString());
    // The agent's details came with the partner and leave with it; otherwise the firm's own
    // transport would go out with another firm's driver and vehicle.
    for (const char* key : {"vozac.ime", "vozac.prezime", "vozac.email", "vozac.telefon", "vozilo.registracija", "vozac.vozacka_dozvola"})
        EXPECT_EQ(text(key), QString()) << key;

    // The recipient's own transport copies the recipient, as typed.
    e->field(QStringLiteral("primalac.naziv"))->setText(QStringLiteral("Kupac d.o.o."));
    e->field(QStringLiteral("primalac.pib"))->setText(QStringLiteral("100000001"));
    e->field(QStringLiteral("primalac.mesto"))->setText(QStringLiteral("Subotica"));
    // The street is emptied on purpose. The carrier's address is made from the recipient's street,
    // and with none the place stands in for it, here "Subotica".
    e->field(QStringLiteral("primalac.ulica"))->setText(QString());
    // Two presses, because the recipient's mode is two entries below the firm's own. The first
    // passes through the partner carrier's mode, which empties the fields; the second copies the
    // recipient into them.
    QTest::keyClick(nacin, Qt::Key_Down);
    QTest::keyClick(nacin, Qt::Key_Down);
    EXPECT_EQ(nacin->currentText(), QStringLiteral("Prevoz primaoca"));
    EXPECT_EQ(text("prevoznik.naziv"), QStringLiteral("Kupac d.o.o."));
    EXPECT_EQ(text("prevoznik.adresa"), QStringLiteral("Subotica")) << "without a street, the place";
    EXPECT_EQ(text("prevoznik.pib"), QStringLiteral("100000001"));
    EXPECT_FALSE(shown(e->choosePrevoznikButton()));

    // The personal modes: the person only; the delivery adds "Lice".
    QTest::keyClick(nacin, Qt::Key_Down);
    EXPECT_EQ(nacin->currentText(), QStringLiteral("Licno preuzimanje"));
    // The carrier's name is emptied as well as hidden, so the recipient copied in the mode before
    // is not sent on unseen.
    EXPECT_EQ(text("prevoznik.naziv"), QString());
    EXPECT_FALSE(shown(e->field(QStringLiteral("prevoznik.naziv"))));
    EXPECT_FALSE(shown(e->field(QStringLiteral("mesto_utovara"))));
    EXPECT_FALSE(shown(e->field(QStringLiteral("vozilo.registracija"))));
    EXPECT_TRUE(shown(e->field(QStringLiteral("vozac.broj_licne_karte"))));
    // Collecting in person and delivering in person look alike but for one button: the person can
    // be chosen from a list for the delivery, and that button is still hidden here.
    EXPECT_FALSE(shown(e->choosePersonButton()));
    EXPECT_FALSE(shown(e->chooseVehicleButton()));
    QTest::keyClick(nacin, Qt::Key_Down);
    EXPECT_EQ(nacin->currentText(), QStringLiteral("Licna dostava"));
    EXPECT_TRUE(shown(e->choosePersonButton()));
    // The picture once the transport section has closed up around its one dropdown.
    QWidget* section = nacin->parentWidget();
    ASSERT_TRUE(waitUntil([&] { return section->height() == section->sizeHint().height(); }));
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_editor_carrier_personal"));
    // Hidden, the places are still sent.
    EXPECT_EQ(e->payload().value(QStringLiteral("mesto_utovara")).toString(), QStringLiteral("Magacin 1"));
}

// The carrier partner's agent fields, as the agent wrote them.
// The tax and budget user numbers keep the editor's own labels on every party.
TEST_F(ZevaEditorTest, ThePartiesAndTheCarrierLabelTheirNumbersPibAndJbkjs)
{
    ZevaEditor* e = open();
    // Finds the caption through the form layout of the field's parent. Each step may come back
    // null, and the text "<no label>" then shows up as a readable mismatch instead of a crash.
    const auto labelOf = [e](const char* key) {
        QLineEdit* edit = e->field(QString::fromLatin1(key));
        auto* form = edit ? qobject_cast<QFormLayout*>(edit->parentWidget()->layout()) : nullptr;
        auto* label = form ? qobject_cast<QLabel*>(form->labelForField(edit)) : nullptr;
        return label ? label->text() : QStringLiteral("<no label>");
    };
    // The text built from the role is a temporary that lives until the end of the whole
    // expression, so the pointer from c_str() is still valid while labelOf() reads it.
    for (const char* role : {"posiljalac", "primalac", "prevoznik"}) {
        SCOPED_TRACE(role);
        EXPECT_EQ(labelOf((std::string(role) + ".pib").c_str()), "pib *");
        EXPECT_EQ(labelOf((std::string(role) + ".jbkjs").c_str()), "jbkjs");
    }
}

// The text of ag_naziv is cut at its first "#" into licence and registration, and ag_ime at the
// space after its first word into name and surname, with the spaces around each part dropped.
// Without a "#" the whole text is the licence; without a second word the surname is empty.
TEST_F(ZevaEditorTest, TheCarrierPartnersAgentFieldsSplitIntoTheDriver)
{
    ZevaEditor* e = open();
    const struct
    {
        QVariantMap row;
        const char* licence;
        const char* registration;
        const char* ime;
        const char* prezime;
    } cases[] = {
        {{{"ag_naziv", " VD-1 "}, {"ag_ime", "Pera"}}, "VD-1", "", "Pera", ""},
        {{{"AG_NAZIV", "VD-2 # NS 1 # x"}, {"AG_IME", " Mika  Mikić "}}, "VD-2", "NS 1 # x", "Mika", "Mikić"},
        {{{"ag_naziv", ""}, {"AG_NAZIV", "ignored"}}, "", "", "", ""},
    };
    // The cases run on one editor without emptying it between them, so each also checks that the
    // earlier values are replaced: the third expects four empty fields right after the second
    // filled them. In that third case both spellings of the column are present, and the empty
    // lower case one counts, not the filled upper case one.
    for (const auto& c : cases) {
        e->fillVozacVoziloFromPrevoznikPartner(c.row);
        EXPECT_EQ(e->field(QStringLiteral("vozac.vozacka_dozvola"))->text(), QString::fromUtf8(c.licence));
        EXPECT_EQ(e->field(QStringLiteral("vozilo.registracija"))->text(), QString::fromUtf8(c.registration));
        EXPECT_EQ(e->field(QStringLiteral("vozac.ime"))->text(), QString::fromUtf8(c.ime));
        EXPECT_EQ(e->field(QStringLiteral("vozac.prezime"))->text(), QString::fromUtf8(c.prezime));
    }
}

// The round trip of a note: the form is sent as a draft, the document that comes back is checked
// against the schema, then read back into a form and compared with what was sent. A field lost on
// either leg makes the comparison fail.
TEST_F(ZevaEditorTest, TheServersDocumentIsAValidDespatchAdviceThatCarriesTheForm)
{
    ZevaEditor* e = open();
    fill(e, partnerPib(3));
    attach(e);
    // Listed by the file's own name; sent under the name its content's type completes.
    EXPECT_EQ(e->attachmentNames(), (QStringList{QStringLiteral("ugovor"), QStringLiteral("napomena.txt")}));
    // serverPayload() is taken once and kept, so that the form compared at the end is the very one
    // that was sent.
    const QJsonObject payload = e->serverPayload();
    const QJsonArray prilozi = payload.value(QStringLiteral("prilozi")).toArray();
    // An ASSERT, since the next lines index into the array and a missing attachment would make
    // their messages misleading.
    ASSERT_EQ(prilozi.size(), 2);
    EXPECT_EQ(prilozi[0].toObject().value(QStringLiteral("mime")).toString(), QStringLiteral("application/pdf"));
    EXPECT_EQ(prilozi[1].toObject().value(QStringLiteral("mime")).toString(), QStringLiteral("text/plain")) << "the type of the content";
    // This goes through the repository and not through the editor's own save, so the editor knows
    // nothing of the draft. The last step of the test relies on that: the editor then meets a
    // number that is already taken.
    const ZevaHttpReply reply = ZevaRepository(session()).sendForm(QStringLiteral("save"), payload).result();
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(reply.body).object();
    EXPECT_EQ(o.value(QStringLiteral("status")).toString(), QStringLiteral("SAVED_SERVER"));
    EXPECT_FALSE(o.value(QStringLiteral("xml_file")).toString().contains(u'/')) << "a draft's file name, never a path";
    const QString xml = o.value(QStringLiteral("xml_text")).toString();
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("otpremnica.xml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(xml.toUtf8());
    // The file has to be closed before xmllint starts. Text still in the write buffer would be
    // missing from the file, and the document would look broken.
    file.close();
    const QString schema = test::tools::schemaDir() + QStringLiteral("/maindoc/UBL-DespatchAdvice-2.1.xsd");
    // A schema that is not there is reported by its name here; otherwise xmllint would fail and
    // the document would seem to be the cause.
    ASSERT_TRUE(QFile::exists(schema)) << "UBL-DespatchAdvice-2.1.xsd not found";
    QProcess lint;
    // With --noout the document itself is not printed, so the error output holds the validator's
    // own messages, which the failing check then shows.
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"), schema, file.fileName()});
    // This is also false when the program could not be started, so a computer without xmllint
    // fails here and not at the exit code.
    ASSERT_TRUE(lint.waitForFinished(30000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<cbc:DespatchAdviceTypeCode>Ext</cbc:DespatchAdviceTypeCode>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("unitCode=\"kom\"")) || xml.contains(QStringLiteral("<cbc:LicensePlateID>NS-123-AB")));
    // The first file is listed in the editor as "ugovor", without an ending. The document has it
    // as "ugovor.pdf", completed from the type found in its content.
    EXPECT_TRUE(xml.contains(QStringLiteral("mimeCode=\"application/pdf\" filename=\"ugovor.pdf\"")));
    // Every field of the form comes back from the draft, the attachments from the document.
    const auto back0 = zevaDraftPayload(xml.toUtf8());
    ASSERT_TRUE(back0.has_value());
    QJsonObject back = *back0;
    // These keys are dropped from the form read back because the comparison below is of whole
    // objects and the sent form has none of them.
    for (const char* key : {"overwrite_existing", "allow_overwrite", "replace_existing", "is_update", "opened_from_prepared_xml", "prepared_xml_path"})
        back.remove(QString::fromLatin1(key));
    // The sender's registration number, blank in the form, is the firm's own.
    EXPECT_FALSE(back.value(QStringLiteral("posiljalac")).toObject().value(QStringLiteral("maticni_broj")).toString().isEmpty());
    EXPECT_EQ(withoutLocalPaths(back), withoutLocalPaths(asTheServerKeepsIt(payload, back)));

    // The same number again: the operator is asked before it is written over.
    test::runTask(e->saveDocument());
    EXPECT_EQ(m_questions, QStringList{QStringLiteral("Dokument već postoji")});
}

// The demo firm's place comes without its postal number; the firm's FGLOBAL has it, so a new note's
// sender shows "Poštanski broj" 21000 and the server's draft carries it.
TEST_F(ZevaEditorTest, TheDemoFirmsDraftCarriesTheSendersPostalNumber)
{
    // The ground this test stands on: the firm's place has no number in front. If it had one, the
    // field could be filled from the place alone and the test would pass without the other source.
    ASSERT_EQ(session().firmMesto(), QStringLiteral("Novi Sad"));
    ZevaEditor* e = open();
    QLineEdit* postal = e->field(QStringLiteral("posiljalac.postanski_broj"));
    // The postal number may arrive after the editor has opened, so it is waited for and not read
    // at once.
    ASSERT_TRUE(waitUntil([&] { return postal->text() == u"21000"; })) << postal->text().toStdString();
    EXPECT_EQ(e->field(QStringLiteral("posiljalac.mesto"))->text(), QStringLiteral("Novi Sad"));
    fill(e, partnerPib(3));
    const ZevaHttpReply reply = ZevaRepository(session()).sendForm(QStringLiteral("save"), e->serverPayload()).result();
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    const auto back = zevaDraftPayload(QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("xml_text")).toString().toUtf8());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->value(QStringLiteral("posiljalac")).toObject().value(QStringLiteral("postanski_broj")).toString(), QStringLiteral("21000"));
}

// A send looks up the recipient first, and one that is not registered ends it with a message, the
// recipient's tab in front and the editor ready for another try.
TEST_F(ZevaEditorTest, AnUnregisteredRecipientIsRefusedBeforeSending)
{
    ZevaEditor* e = open();
    fill(e, partnerPib(7));
    test::runTask(e->sendDocument());
    ASSERT_FALSE(m_messages.isEmpty());
    // The text is compared up to "PIB: " and again at its end. The number in between depends on
    // the test's partner and is left out of the comparison.
    EXPECT_TRUE(m_messages.last().startsWith(QStringLiteral("Primalac nije registrovan na eOtpremnice.\n\nNaziv: Kupac d.o.o.\nPIB: ")));
    EXPECT_TRUE(m_messages.last().endsWith(QStringLiteral("Otpremnica nije poslata.")));
    EXPECT_EQ(m_titles.last(), QStringLiteral("Provera primaoca"));
    EXPECT_EQ(e->tabs()->currentIndex(), 1);
    // The flag has to be down again after a refusal too, not just after a finished send.
    EXPECT_FALSE(e->sending());
    // A PIB without digits is no registered company either.
    e->field(QStringLiteral("primalac.pib"))->setText(QStringLiteral("nema"));
    // Called directly with false, the check ends its message in another sentence than the one
    // sendDocument() gave above. The argument chooses the wording; the result is a refusal both
    // ways.
    EXPECT_FALSE(test::runTask(e->checkRecipientRegistered(false)));
    EXPECT_TRUE(m_messages.last().endsWith(QStringLiteral("dok primalac ne bude registrovan na eOtpremnice.")));
    EXPECT_EQ(m_titles.last(), QStringLiteral("Provera primaoca"));
}

// Follows one note from the editor to the register: the send is confirmed and finished, the page
// shows the note as sent, and the server then refuses the same number a second time.
TEST_F(ZevaEditorTest, ASentNoteEndsInTheRegister)
{
    // The page's own questions are answered with no, so opening and syncing the page below cannot
    // stop at a question that nobody answers.
    ZevaTabsPage::questions().confirm = [](QWidget*, QString, QString, QString, QString) -> QCoro::Task<bool> { co_return false; };
    ZevaEditor* e = open();
    fill(e, partnerPib(3));
    // Empty until the editor reports its end, which tells "not finished" apart from each of the
    // results. The assertion below prints the messages shown so far, as they hold the reason when
    // a send stops early.
    std::optional<ZevaEditResult> result;
    e->onFinished = [&](ZevaEditResult r) { result = r; };
    test::runTask(e->sendDocument());
    ASSERT_TRUE(result.has_value()) << m_messages.join(u'|').toStdString();
    EXPECT_EQ(*result, ZevaEditResult::Sent);
    EXPECT_EQ(m_titles.last(), QStringLiteral("Otpremnica uspešno poslata !"));
    EXPECT_EQ(m_questions, QStringList{QStringLiteral("Potvrdi slanje otpremnice")});

    // Kept in a named variable so that the setting lasts as long as the page does; a temporary
    // would end with this line.
    const ZuvScopedOverride sizes = ZevaTabsPage::setSizesMainWindow(false);
    auto* page = new ZevaTabsPage(session());
    m_window->layout()->addWidget(page);
    page->show();
    // Three waits in a row: the page's first load, the sync of today's notes, and the check it
    // starts by itself. Reading the rows before the last has ended could catch the list while it
    // is still changing.
    ASSERT_TRUE(waitUntil([&] { return !page->loading(); }));
    test::runTask(page->syncTodayAndReload());
    ASSERT_TRUE(waitUntil([&] { return !page->autoCheckRunning(); }));
    bool found = false;
    // Number, status and partner have to match in one and the same row; three separate searches
    // could be satisfied by three different notes.
    for (const ZevaRow& r : page->rows(QStringLiteral("IO")))
        found = found || (r.broj == u"01/00042-2026" && r.statusLabel == u"Poslato" && r.partner == u"Kupac d.o.o.");
    EXPECT_TRUE(found);
    EXPECT_EQ(page->boxTitle(QStringLiteral("IO")), QStringLiteral("Izlazne otpremnice (12)"));
    delete page;

    // The number is taken: sending it again is refused by the server.
    const QJsonObject again = e->payload();
    const ZevaHttpReply twice = ZevaRepository(session()).sendForm(QStringLiteral("send"), again).result();
    // 409 is HTTP's status for a conflict. The text in the body is for the operator, and the
    // "reason" beside it is a fixed word that a program can test for whatever the text says.
    EXPECT_EQ(twice.status, 409);
    EXPECT_TRUE(QString::fromUtf8(twice.body).contains(QStringLiteral("Dokument već postoji")));
    EXPECT_EQ(QJsonDocument::fromJson(twice.body).object().value(QStringLiteral("reason")).toString(), QStringLiteral("duplicate_number"))
        << "the refusal names its kind beside the text";
}

// The life of a draft: saved from the editor, listed and filtered, opened with Enter, shown in its
// dialog, compared field by field, and deleted at the end. The fields set here go beyond what
// fill() provides, to widen what the comparison covers.
TEST_F(ZevaEditorTest, ASavedDraftReopensWithEveryField)
{
    ZevaEditor* e = open();
    fill(e, partnerPib(3));
    e->note(QStringLiteral("napomena_na_dokumentu"))->setPlainText(QStringLiteral("Lomljivo"));
    e->field(QStringLiteral("prevoznik.naziv"))->setText(QStringLiteral("Brzi prevoz d.o.o."));
    e->field(QStringLiteral("broj_ugovora"))->setText(QStringLiteral("UG-7/2026"));
    e->addGoodsRow(QStringLiteral("1002"), QStringLiteral("Kifla"), QStringLiteral("KGM"), QStringLiteral("2.500"));
    attach(e);
    // Taken before the save and kept as the expected value; the reopened editor is measured
    // against it further down.
    const QJsonObject saved = e->serverPayload();
    std::optional<ZevaEditResult> result;
    e->onFinished = [&](ZevaEditResult r) { result = r; };
    test::runTask(e->saveDocument());
    ASSERT_EQ(result, ZevaEditResult::Saved) << m_messages.join(u'|').toStdString();

    // The first editor stays in the window but hidden. The search further down for the dialog's
    // editor goes by visibility, and this one must not be found there.
    e->hide();
    auto* drafts = new ZevaDraftsDialog(session(), {{QStringLiteral("1"), QStringLiteral("1 - Centralni magacin")},
                                                    {QStringLiteral("2"), QStringLiteral("2 - Maloprodaja Centar")}});
    m_window->layout()->addWidget(drafts);
    drafts->show();
    ASSERT_TRUE(waitUntil([&] { return !drafts->visible().isEmpty(); })) << drafts->errorText().toStdString();
    EXPECT_EQ(drafts->visible().first().broj, QStringLiteral("01/00042-2026"));
    EXPECT_EQ(drafts->table()->cellText(0, 1), QStringLiteral("1 - Centralni magacin"));
    EXPECT_EQ(drafts->table()->cellText(0, 5), QStringLiteral("Eksterna"));
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_drafts"));
    // A filter that matches no draft leaves a text about the chosen warehouse. It differs from the
    // text for a server with no drafts, which this test sees after the deletion. The empty filter
    // then shows all warehouses again.
    drafts->setFilter(QStringLiteral("2"));
    EXPECT_EQ(drafts->emptyText(), QStringLiteral("Nema pripremljenih XML otpremnica za izabrani magacin."));
    drafts->setFilter(QString());
    // Stays empty when the file cannot be opened or holds no form, so the wait below ends in a
    // failure and not in an empty form that passes for a draft.
    std::optional<QJsonObject> opened;
    drafts->onOpen = [&](const QString& path) {
        // The draft is handed over as a local file: the form it carries.
        QFile file(path);
        opened = file.open(QIODevice::ReadOnly) ? zevaDraftPayload(file.readAll()) : std::nullopt;
    };
    // Enter on the draft opens it; Esc leaves.
    drafts->table()->setFocus();
    // Enter acts on the chosen row, so one has to be chosen first.
    drafts->table()->selectShownRow(0);
    QTest::keyClick(drafts->table(), Qt::Key_Return);
    // The draft is read from the server again before it is handed over.
    ASSERT_TRUE(waitUntil([&] { return opened.has_value(); })) << drafts->errorText().toStdString();
    // Handed over, the dialog stays busy until it is gone: nothing else starts from it.
    EXPECT_TRUE(drafts->working());
    // Esc is tried while the dialog still counts as busy with the draft it handed over: leaving
    // has to work in that state too.
    bool left = false;
    drafts->onExit = [&] { left = true; };
    QTest::keyClick(drafts->table(), Qt::Key_Escape);
    EXPECT_TRUE(left);
    drafts->onExit = {};

    {
        // Opened in its dialog, the prepared note is named by its number, not as a new one.
        QCoro::Task<ZevaEditResult> dialog = showZevaEditDialog(m_window.get(), session(), {}, *opened);
        // Looks through the labels the operator can see; one that exists but is hidden does not
        // count. This makes the negative check on the title for a new note meaningful as well.
        const auto titled = [&](const QString& text) {
            for (QLabel* l : m_window->findChildren<QLabel*>())
                if (l->isVisible() && l->text() == text)
                    return true;
            return false;
        };
        ASSERT_TRUE(waitUntil([&] { return titled(QStringLiteral("Pripremljena otpremnica 01/00042-2026")); }));
        EXPECT_FALSE(titled(QStringLiteral("Nova otpremnica")));
        ZevaEditor* shown = nullptr;
        // The window holds two editors by now. The first was hidden above, so the visible one
        // belongs to the dialog.
        for (ZevaEditor* candidate : m_window->findChildren<ZevaEditor*>())
            if (candidate->isVisible())
                shown = candidate;
        ASSERT_TRUE(shown);
        for (QPushButton* b : shown->findChildren<QPushButton*>())
            if (b->text() == u"Otkaži")
                b->click();
        // Waits for the task and not for the editor to vanish, because the variable that holds the
        // task goes out of scope at the end of this block.
        ASSERT_TRUE(waitUntil([&] { return dialog.isReady(); }));
    }
    // An editor on the stack that is never shown: the comparison needs its data and not its look.
    ZevaEditor reopened(session(), {}, *opened);
    // The reopened form serves twice: as the value to check, and as the source of the sender's
    // fields that were blank when sent. Both sides lose the attachments' local paths, since those
    // differ between the first editor and the reopened one.
    EXPECT_EQ(withoutLocalPaths(reopened.serverPayload()), withoutLocalPaths(asTheServerKeepsIt(saved, reopened.serverPayload())));
    // The first file was added as "ugovor" and now has the name it has in the document, so a
    // reopened draft can list a file under another name than the one it was added with.
    EXPECT_EQ(reopened.attachmentNames(), (QStringList{QStringLiteral("ugovor.pdf"), QStringLiteral("napomena.txt")}));
    EXPECT_EQ(reopened.goods()->rowCount(), 2);

    // Says yes to the one question whose button reads "Da, obriši". Any other question gets a no,
    // the draft would stay, and the checks below would fail.
    ZevaTabsPage::questions().confirm = [](QWidget*, QString, QString, QString, QString yes) -> QCoro::Task<bool> {
        co_return yes == u"Da, obriši";
    };
    // The list opened anew (an opened draft closes its dialog) deletes it.
    delete drafts;
    drafts = new ZevaDraftsDialog(session(), {{QStringLiteral("1"), QStringLiteral("1 - Centralni magacin")}});
    m_window->layout()->addWidget(drafts);
    drafts->show();
    // Both conditions are needed: rows can be there while the dialog is still at work, and the
    // deletion is to start from an idle dialog.
    ASSERT_TRUE(waitUntil([&] { return !drafts->working() && !drafts->visible().isEmpty(); })) << drafts->errorText().toStdString();
    drafts->table()->selectShownRow(0);
    test::runTask(drafts->deleteSelected());
    EXPECT_TRUE(drafts->visible().isEmpty());
    // With the one draft deleted, the text is the one for an empty server, not the one for a
    // filter without a match.
    EXPECT_EQ(drafts->emptyText(), QStringLiteral("Nema pripremljenih XML otpremnica na WEB serveru."));
    delete drafts;
}

// "Pripremljene otpremnice" as the register opens it: the list has the keyboard at once, so Esc
// leaves it with no draft and Enter opens the one chosen; an empty list says so over the table.
TEST_F(ZevaEditorTest, ThePreparedNotesListTakesTheKeyboardSoEnterOpensAndEscLeaves)
{
    // Waits for either outcome of loading, a row or the text for an empty list, so that it serves
    // both halves of the test. It gives null when neither comes in time, which the callers turn
    // into a failure.
    const auto shownDrafts = [&]() -> ZevaDraftsDialog* {
        ZevaDraftsDialog* found = nullptr;
        const bool loaded = waitUntil([&] {
            found = m_window->findChild<ZevaDraftsDialog*>();
            return found && found->isVisible() && (!found->emptyText().isEmpty() || !found->visible().isEmpty());
        });
        return loaded ? found : nullptr;
    };
    // Asks the window and not the application: the window remembers its focused child even while
    // it is not the active window, which is not a given offscreen.
    const auto keyboard = [&] { return m_window->focusWidget(); };
    {
        // The first dialog has a block of its own, so that its task is over and gone before the
        // second dialog opens and the search by type starts again.
        QCoro::Task<std::optional<QString>> none = showPreparedZevaDialog(m_window.get(), session(), {});
        ZevaDraftsDialog* drafts = shownDrafts();
        ASSERT_TRUE(drafts);
        auto* empty = drafts->findChild<QLabel*>(QStringLiteral("zevaDraftsEmpty"));
        ASSERT_TRUE(empty);
        EXPECT_TRUE(empty->isVisible());
        EXPECT_EQ(empty->text(), QStringLiteral("Nema pripremljenih XML otpremnica na WEB serveru."));
        ASSERT_TRUE(waitUntil([&] { return keyboard() == drafts->table(); })) << "the list has the keyboard";
        QTest::keyClick(keyboard(), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return none.isReady(); })) << "Esc leaves the list";
        // The task is moved into runTask() because a coroutine task has one owner and cannot be
        // copied. An empty result means that the list was left without a choice.
        EXPECT_FALSE(test::runTask(std::move(none)).has_value());
    }
    ASSERT_TRUE(saveDraftNote());
    QCoro::Task<std::optional<QString>> chosen = showPreparedZevaDialog(m_window.get(), session(), {});
    ZevaDraftsDialog* drafts = shownDrafts();
    ASSERT_TRUE(drafts);
    // The one draft is the one saved just above; with a second in the list, first() could be the
    // wrong one.
    ASSERT_EQ(drafts->visible().size(), 1);
    const QString number = drafts->visible().first().broj;
    // Number and file name are copied before Enter is pressed, as the dialog and its rows may be
    // gone afterwards.
    const QString filename = drafts->visible().first().filename;
    EXPECT_FALSE(number.isEmpty());
    EXPECT_FALSE(drafts->findChild<QLabel*>(QStringLiteral("zevaDraftsEmpty"))->isVisible());
    ASSERT_TRUE(waitUntil([&] { return keyboard() == drafts->table(); }));
    QTest::keyClick(keyboard(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return chosen.isReady(); })) << "Enter opens the draft";
    // The draft comes back as a local file under the temporary folder's "zeva_drafts" and the
    // firm's id, named as the server names it, holding the draft's form.
    const std::optional<QString> path = test::runTask(std::move(chosen));
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(QFileInfo(*path).absoluteFilePath(),
              QFileInfo(QDir(QDir::tempPath()).filePath(QStringLiteral("zeva_drafts/") + session().firmId() + u'/' + filename)).absoluteFilePath());
    QFile file(*path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path->toStdString();
    const std::optional<QJsonObject> draft = zevaDraftPayload(file.readAll());
    ASSERT_TRUE(draft.has_value());
    EXPECT_EQ(draft->value(QStringLiteral("broj_otpremnice")).toString(), number);
}

// The form travels in an XML comment: a marker, then the form as compact JSON in base64. What has
// no such comment and no usable elements gives no form at all, and neither does text that is not
// XML. The marker alone is not enough: the last case has it, but what follows does not yield a
// form.
TEST(ZevaDrafts, OnlyAFormCommentIsRead)
{
    const QByteArray form = QJsonDocument(QJsonObject{{"broj_otpremnice", "1"}}).toJson(QJsonDocument::Compact).toBase64();
    EXPECT_EQ(zevaDraftPayload("<DespatchAdvice><!-- ZUV_ZEVA_DRAFT:" + form + " --><a/></DespatchAdvice>"),
              (QJsonObject{{"broj_otpremnice", "1"}}));
    EXPECT_FALSE(zevaDraftPayload("<DespatchAdvice><!-- other --></DespatchAdvice>").has_value());
    EXPECT_FALSE(zevaDraftPayload("not xml").has_value());
    EXPECT_FALSE(zevaDraftPayload("<DespatchAdvice><!-- ZUV_ZEVA_DRAFT:bm90IGpzb24= --></DespatchAdvice>").has_value());
}

// A send that got no status leaves its request open. The next two calls of sendDocument() ask
// about that request instead of sending again; the second of them gets the answer. Sending anew
// could put the same note out twice.
TEST_F(ZevaEditorTest, ASendStillWithoutAnswerIsAskedAboutBeforeAnythingNew)
{
    // One poll is enough to run out of tries, so the test does not have to sit through the full
    // waiting time.
    ZevaEditor::maxPolls() = 1;
    ZevaEditor* e = open();
    fill(e, partnerPib(3));
    std::optional<ZevaEditResult> result;
    e->onFinished = [&](ZevaEditResult r) { result = r; };
    test::runTask(e->sendDocument());
    EXPECT_FALSE(result.has_value());
    ASSERT_FALSE(e->openRequestId().isEmpty());
    EXPECT_TRUE(m_messages.last().startsWith(QStringLiteral("XML je poslat na SEF, ali u roku od 60 sekundi status još nije pronađen.")));
    EXPECT_TRUE(m_messages.last().contains(e->openRequestId()));
    // Kept for comparison: the same id after the next call shows that the call asked about the old
    // request and did not start a new one.
    const QString first = e->openRequestId();
    EXPECT_FALSE(e->sending());

    // Counts the sends in the server's own database file, past the editor and the replies, so the
    // count cannot be coloured by what the editor believes it did.
    const auto sends = [this] {
        sql::Database db(m_server->dataDir() + QStringLiteral("/firms/00123/2026.db"));
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM _zeva_sends")).toInt();
    };
    const int questionsBefore = int(m_questions.size());
    // Asked again, still no answer. A fresh send would begin with the confirming question, so an
    // unchanged count of questions shows that none was begun.
    test::runTask(e->sendDocument());
    EXPECT_EQ(e->openRequestId(), first) << "still no answer";
    EXPECT_EQ(int(m_questions.size()), questionsBefore) << "nothing new is asked or sent";
    test::runTask(e->sendDocument());
    ASSERT_EQ(result, ZevaEditResult::Sent);
    EXPECT_EQ(m_titles.last(), QStringLiteral("Otpremnica uspešno poslata !"));
    // Three calls of sendDocument() by now, and one row in the table: the note went out once.
    EXPECT_EQ(sends(), 1);
}

// An attachment is listed by its path and read when the note is built: a file changed after it was
// added is sent as it is then; a missing or too large one stops the save or send with its reason.
TEST_F(ZevaEditorTest, AttachmentsAreReadWhenTheNoteIsBuiltNotWhenTheyAreAdded)
{
    ZevaEditor* e = open();
    // Builds the payload and gives either its attachments or the error's text. Each call builds it
    // anew and so reads the files again, which is what lets the test change a file between two
    // calls.
    const auto sent = [e]() -> std::pair<QJsonArray, QString> {
        try {
            return {e->serverPayload().value(QStringLiteral("prilozi")).toArray(), QString()};
        } catch (const AppError& error) {
            return {QJsonArray(), error.message()};
        }
    };
    // The path of a file that does not exist yet. Adding it must not fail, since nothing is read
    // at that point; building the note is what finds it missing.
    const QString missing = m_files.filePath(QStringLiteral("nema.pdf"));
    e->addAttachment(missing);
    EXPECT_EQ(e->attachmentNames(), QStringList{QStringLiteral("nema.pdf")}) << "listed, nothing read yet";
    EXPECT_EQ(sent().second, QStringLiteral("Prilog nije pronađen: ") + missing);
    // Written after it was added, it is sent as it is when the note is built.
    QFile later(missing);
    ASSERT_TRUE(later.open(QIODevice::WriteOnly));
    later.write("%PDF-1.4\nprvi\n%%EOF\n");
    later.close();
    ASSERT_TRUE(sent().second.isEmpty()) << sent().second.toStdString();
    EXPECT_EQ(QByteArray::fromBase64(sent().first.at(0).toObject().value(QStringLiteral("base64")).toString().toLatin1()),
              QByteArray("%PDF-1.4\nprvi\n%%EOF\n"));
    // The same path with other content. Truncating matters: without it, leftovers of an older and
    // longer text could stay at the end of the file.
    ASSERT_TRUE(later.open(QIODevice::WriteOnly | QIODevice::Truncate));
    later.write("%PDF-1.4\ndrugi\n%%EOF\n");
    later.close();
    EXPECT_EQ(QByteArray::fromBase64(sent().first.at(0).toObject().value(QStringLiteral("base64")).toString().toLatin1()),
              QByteArray("%PDF-1.4\ndrugi\n%%EOF\n"));
    EXPECT_EQ(sent().first.at(0).toObject().value(QStringLiteral("putanja")).toString(), missing);
    // A save stops before anything is sent and says why.
    QFile::remove(missing);
    // Through the editor the same error does not reach the caller as an exception but ends in a
    // message for the operator.
    test::runTask(e->saveDocument());
    ASSERT_FALSE(m_messages.isEmpty());
    EXPECT_TRUE(m_messages.last().contains(QStringLiteral("Prilog nije pronađen: ") + missing)) << m_messages.last().toStdString();
    // The missing file has to leave the list first; otherwise building the note would stop at it
    // and never come to the one that is too large.
    e->attachments()->removeAt(0);
    QFile big(m_files.filePath(QStringLiteral("veliki.pdf")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // One byte over the limit, the smallest size that must be refused. resize() makes the file
    // that long without writing its content. The message below names the file alone, while the one
    // for a missing file gives its whole path.
    big.resize(ZevaEditor::kMaxAttachmentBytes + 1);
    big.close();
    e->addAttachment(big.fileName());
    EXPECT_EQ(sent().second, QStringLiteral("Prilog je veći od 10 MB: veliki.pdf"));
}

// The "Prilozi" box as drawn: a row per file with its name, its path under it and its own delete
// mark; "Dodaj prilog" as wide as the box. The names come from the path's last piece whatever the
// separators; a row's mark removes just that file.
TEST_F(ZevaEditorTest, EachAttachmentRowShowsItsPathAndItsOwnDeleteMark)
{
    ZevaEditor* e = open();
    e->tabs()->setCurrentIndex(0);
    // One path with backslashes, one of blanks, one with doubled slashes and one plain. The blank
    // entry is skipped, so four paths make three rows. None of the files has to exist, as adding
    // reads nothing.
    e->addAttachmentPaths({QStringLiteral("C:\\Dokumenti\\Ugovori\\ugovor 2026.pdf"), QStringLiteral("  "),
                           QStringLiteral("/tmp//prilozi//slika.png"), m_files.filePath(QStringLiteral("treci.pdf"))});
    EXPECT_EQ(e->attachmentNames(), (QStringList{QStringLiteral("ugovor 2026.pdf"), QStringLiteral("slika.png"), QStringLiteral("treci.pdf")}));
    ZevaEditorAttachments* list = e->attachments();
    QWidget* first = list->rowWidget(0);
    ASSERT_TRUE(first);
    // Climbs from the box to the nearest scroll area around it, whatever lies between them. The
    // box may lie below the visible part, and the checks of visibility and the picture need it in
    // view. Without a scroll area this step is skipped.
    auto* scroll = qobject_cast<QScrollArea*>(e->attachmentDrop()->parentWidget());
    for (QWidget* p = e->attachmentDrop(); p && !scroll; p = p->parentWidget())
        scroll = qobject_cast<QScrollArea*>(p);
    if (scroll)
        scroll->ensureWidgetVisible(e->attachmentDrop());
    // Waits for a real width as well as for visibility: whether a label had to cut its text
    // depends on the room it was given.
    ASSERT_TRUE(waitUntil([&] { return first->isVisible() && first->width() > 0; }));
    auto* name = first->findChild<ZuvElidedLabel*>(QStringLiteral("zevaAttachmentName"));
    auto* path = first->findChild<ZuvElidedLabel*>(QStringLiteral("zevaAttachmentPath"));
    auto* remove = first->findChild<QToolButton*>(QStringLiteral("zevaAttachmentDelete"));
    ASSERT_TRUE(name && path && remove);
    EXPECT_EQ(name->text(), QStringLiteral("ugovor 2026.pdf"));
    EXPECT_EQ(path->text(), QStringLiteral("C:\\Dokumenti\\Ugovori\\ugovor 2026.pdf"));
    EXPECT_FALSE(name->isCut());
    EXPECT_FALSE(path->isCut());
    // Both places are measured within the row, so the comparison does not depend on where the row
    // stands in the box.
    EXPECT_GT(path->mapTo(first, QPoint(0, 0)).y(), name->mapTo(first, QPoint(0, 0)).y()) << "the path under the name";
    // Icons cannot be compared directly, so both are drawn at the button's icon size and compared
    // as pictures.
    EXPECT_EQ(remove->icon().pixmap(remove->iconSize()).toImage(), zuvIcon(ZuvIcon::Delete).pixmap(remove->iconSize()).toImage());
    EXPECT_EQ(remove->toolTip(), QStringLiteral("Ukloni prilog"));
    auto* add = e->findChild<QPushButton*>(QStringLiteral("zevaAddAttachment"));
    ASSERT_TRUE(add && add->isVisible());
    EXPECT_EQ(add->width(), e->attachmentDrop()->width()) << "as wide as the box";
    EXPECT_TRUE(test::readabilityFaults(e, {add}).isEmpty());
    test::saveScreenshot(e, QStringLiteral("zeva_editor_attachments"));
    // The second row's mark takes the second file only.
    QToolButton* second = list->rowWidget(1)->findChild<QToolButton*>(QStringLiteral("zevaAttachmentDelete"));
    QTest::mouseClick(second, Qt::LeftButton);
    EXPECT_EQ(e->attachmentNames(), (QStringList{QStringLiteral("ugovor 2026.pdf"), QStringLiteral("treci.pdf")}));
    // The rows are looked up again after the removal. The earlier pointers may belong to widgets
    // that are gone, and the row now at place 1 shows the file that stood at place 2.
    ASSERT_TRUE(waitUntil([&] { return list->rowWidget(1) && list->rowWidget(1)->isVisible(); }));
    EXPECT_EQ(list->rowWidget(1)->findChild<ZuvElidedLabel*>(QStringLiteral("zevaAttachmentName"))->text(), QStringLiteral("treci.pdf"));
}

// "Dodaj prilog" takes several files from one chooser, each an attachment in the chooser's order.
TEST_F(ZevaEditorTest, TheAttachmentChooserTakesSeveralFilesAtOnce)
{
    ZevaEditor* e = open();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QStringList names{QStringLiteral("prvi.pdf"), QStringLiteral("drugi.txt"), QStringLiteral("treci.xml")};
    // Each file is closed at the end of its pass through the loop, so all three are complete on
    // the disk before the chooser lists them.
    for (const QString& name : names) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    auto* add = e->findChild<QPushButton*>(QStringLiteral("zevaAddAttachment"));
    ASSERT_TRUE(add);
    bool several = false;
    QStringList given;
    // Queued before the button is pressed, because the press does not come back until the chooser
    // is closed. The steps in here run from the chooser's own event loop. An ASSERT in here leaves
    // this lambda alone, not the test.
    QTimer::singleShot(0, [&] {
        QFileDialog* chooser = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            // The chooser is a window of its own, so it is looked for among the application's
            // top-level widgets and not below the editor.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
                    chooser = d;
            return chooser != nullptr;
        }));
        several = chooser->fileMode() == QFileDialog::ExistingFiles;
        chooser->setDirectory(folder.path());
        // The user marks every file of the folder in the list and takes them with Enter.
        auto* list = chooser->findChild<QListView*>(QStringLiteral("listView"));
        ASSERT_TRUE(list);
        // The dialog reads a folder in the background. Marking everything before all three files
        // are listed would mark too few.
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount(list->rootIndex()) == 3; }));
        list->setFocus();
        QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
        for (const QString& path : chooser->selectedFiles())
            given.append(QFileInfo(path).fileName());
        // "Open" takes what is marked.
        QPushButton* open = nullptr;
        if (auto* buttons = chooser->findChild<QDialogButtonBox*>())
            open = buttons->button(QDialogButtonBox::Open);
        ASSERT_TRUE(open && open->isEnabled());
        QTest::mouseClick(open, Qt::LeftButton);
        // If the chooser is still open after the click, it is closed here. Otherwise its event
        // loop would go on and the test would hang instead of failing.
        if (!QTest::qWaitFor([&] { return !chooser->isVisible(); }))
            chooser->reject();
    });
    add->setFocus();
    QTest::keyClick(add, Qt::Key_Space);
    EXPECT_TRUE(several);
    ASSERT_TRUE(waitUntil([&] { return e->attachmentNames().size() == 3; }));
    EXPECT_EQ(given.size(), 3);
    QStringList added = e->attachmentNames();
    // Both lists are sorted because the chooser has its own order, which need not be the one the
    // files were made in. What is compared is the set of names.
    added.sort();
    QStringList expected = names;
    expected.sort();
    EXPECT_EQ(added, expected) << "one attachment per chosen file";
}

// One chosen partner fills three places: the recipient, the destination, and the carrier, the last
// because the recipient's own transport is set. The second half looks at addresses split in other
// ways and at the internal note, which has no partner to choose.
TEST_F(ZevaEditorTest, APartnerFromTheCodeListFillsTheRecipientDestinationAndCarrier)
{
    ZevaEditor* e = open();
    ASSERT_TRUE(e->choosePartnerButton());
    EXPECT_FALSE(e->choosePartnerButton()->isHidden());
    ZevaEditor::dialogs().pickPartner = [](QWidget*) -> QCoro::Task<std::optional<QVariantMap>> {
        // The row has both a seat address and a delivery address in adr_isp. The destination is to
        // take the delivery address, and "posta" is to be split into postal number and place.
        const QVariantMap row{{"sifra", "00042"},      {"naziv", "Kupac d.o.o."}, {"adresa", "Nemanjina 4-6"}, {"posta", "21000 Novi Sad"},
                              {"pib", "101234569"},    {"matbr", "08012345"},    {"id", ""},                  {"tel", "021/123"},
                              {"email", "k@kupac.rs"}, {"adr_isp", "Industrijska zona bb"}};
        co_return row;
    };
    // Finds a dropdown by one of its choices and gives the first that has it, so the choice asked
    // for should stand in one dropdown only.
    const auto comboWith = [e](const QString& choice) -> QComboBox* {
        for (QComboBox* c : e->findChildren<QComboBox*>()) {
            if (c->findText(choice) >= 0)
                return c;
        }
        return nullptr;
    };
    QComboBox* nacin = comboWith(QStringLiteral("Prevoz primaoca"));
    ASSERT_TRUE(nacin);
    nacin->setCurrentText(QStringLiteral("Prevoz primaoca"));
    // A registration from before the partner was chosen. The new carrier must not keep the old
    // vehicle, so the field is expected to be empty afterwards.
    e->field(QStringLiteral("vozilo.registracija"))->setText(QStringLiteral("NS-001-AA"));
    test::runTask(e->choosePartner());
    EXPECT_EQ(e->field(QStringLiteral("primalac.naziv"))->text(), QStringLiteral("Kupac d.o.o."));
    // "21000 Novi Sad" is split into the leading number and the rest, and the place keeps both of
    // its words.
    EXPECT_EQ(e->field(QStringLiteral("primalac.mesto"))->text(), QStringLiteral("Novi Sad"));
    EXPECT_EQ(e->field(QStringLiteral("primalac.postanski_broj"))->text(), QStringLiteral("21000"));
    EXPECT_EQ(e->field(QStringLiteral("primalac.maticni_broj"))->text(), QStringLiteral("08012345"));
    EXPECT_EQ(e->primalacSifra(), QStringLiteral("00042"));
    // The delivery address's last word has no digit: it stays in the street.
    EXPECT_EQ(e->field(QStringLiteral("odrediste.ulica"))->text(), QStringLiteral("Industrijska zona bb"));
    EXPECT_EQ(e->field(QStringLiteral("odrediste.broj"))->text(), QString());
    EXPECT_EQ(e->field(QStringLiteral("prevoznik.naziv"))->text(), QStringLiteral("Kupac d.o.o."));
    EXPECT_EQ(e->field(QStringLiteral("vozilo.registracija"))->text(), QString());
    // A seat address with its house number splits at the number.
    e->fillPartner({{"naziv", "Drugi"}, {"adresa", "Nemanjina 4-6"}, {"posta", "Beograd"}});
    EXPECT_EQ(e->field(QStringLiteral("odrediste.ulica"))->text(), QStringLiteral("Nemanjina"));
    EXPECT_EQ(e->field(QStringLiteral("odrediste.broj"))->text(), QStringLiteral("4-6"));
    EXPECT_EQ(e->field(QStringLiteral("primalac.mesto"))->text(), QStringLiteral("Beograd"));
    EXPECT_EQ(e->field(QStringLiteral("primalac.postanski_broj"))->text(), QString());
    // No partner to choose for an internal note.
    QComboBox* tip = comboWith(QStringLiteral("Interna"));
    ASSERT_TRUE(tip);
    // Switching to an internal note hides the buttons for the partner and for the branch, as both
    // choose somebody other than the firm.
    tip->setCurrentText(QStringLiteral("Interna"));
    EXPECT_TRUE(e->choosePartnerButton()->isHidden());
    EXPECT_TRUE(e->chooseBranchButton()->isHidden());
}

// Branches belong to a partner, so without a recipient the editor explains what to do first and
// opens nothing. With one, the picker is worked by keys, and the chosen branch replaces the
// destination that fillPartner() had set.
TEST_F(ZevaEditorTest, ABranchOfTheRecipientFillsTheDestination)
{
    ZevaEditor* e = open();
    test::runTask(e->chooseBranch());
    ASSERT_FALSE(m_messages.isEmpty());
    EXPECT_EQ(m_messages.last(), QStringLiteral("Najpre odaberi primaoca ili unesi PIB primaoca koji postoji u šifarniku partnera."));
    EXPECT_EQ(m_titles.last(), QStringLiteral("Poslovnice"));

    // The recipient is set with its code as the partner list writes it, with leading spaces. The
    // branches are then found for that partner.
    e->fillPartner({{"sifra", "    1"}, {"naziv", "Partner"}, {"adresa", "Glavna 1"}, {"posta", "21000 Novi Sad"}});
    // The task is kept and not waited for: it ends when a branch is chosen, and that has to be
    // done from here while it runs.
    auto picking = e->chooseBranch();
    ZevaBranchPicker* picker = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        picker = m_window->findChild<ZevaBranchPicker*>();
        return picker && !picker->loading();
    }));
    EXPECT_TRUE(picker->errorText().isEmpty()) << picker->errorText().toStdString();
    ASSERT_EQ(picker->rows().size(), 2);
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_editor_branches"));
    QTest::keyClick(picker->table(), Qt::Key_Down);
    // Copied before Enter is pressed, because the picker and its rows are gone once the choice is
    // made.
    const QVariantMap second = picker->rows().at(1);
    QTest::keyClick(picker->table(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !m_window->findChild<ZevaBranchPicker*>(); }));
    // The branch's address is compared with street and number joined by one space. Simplifying it
    // first removes doubled and outer spaces, which the split does not keep either.
    const QString address = second.value(QStringLiteral("adresa")).toString().simplified();
    EXPECT_EQ(e->field(QStringLiteral("odrediste.ulica"))->text() + u' ' + e->field(QStringLiteral("odrediste.broj"))->text(), address);
    EXPECT_EQ(e->field(QStringLiteral("odrediste.broj"))->text(), QStringLiteral("1"));

    // A street whose last word holds no digit keeps it.
    e->fillDestinationFromBranch({{"adresa", "Bulevar  bb"}, {"posta", "11000 Beograd"}, {"intbrr", "77"}});
    EXPECT_EQ(e->field(QStringLiteral("odrediste.ulica"))->text(), QStringLiteral("Bulevar bb"));
    EXPECT_EQ(e->field(QStringLiteral("odrediste.broj"))->text(), QString());
    EXPECT_EQ(e->field(QStringLiteral("odrediste.mesto"))->text(), QStringLiteral("Beograd"));
    EXPECT_EQ(e->field(QStringLiteral("odrediste.postanski_broj"))->text(), QStringLiteral("11000"));
    EXPECT_EQ(e->field(QStringLiteral("odrediste.sifra_objekta"))->text(), QStringLiteral("77"));
}


namespace {

TEST_F(ZevaEditorTest, UpAndDownInAQuantityFieldTakeTheKeyboardToTheQuantityOfTheRowMovedTo)
{
    ZevaEditor* e = open();
    e->tabs()->setCurrentIndex(4);
    QTableWidget* goods = e->goods();
    // The test moves between two rows, so there have to be two whatever the new note starts with.
    while (goods->rowCount() < 2)
        goods->insertRow(goods->rowCount());
    e->setGoodsText(0, QStringLiteral("kolicina"), QStringLiteral("1"));
    e->setGoodsText(1, QStringLiteral("kolicina"), QStringLiteral("2"));
    // Focus is given to widgets of the active window. Without this, the hasFocus() checks could
    // wait in vain offscreen.
    QApplication::setActiveWindow(goods->window());
    goods->setFocus();
    // Starts one column to the left, on the unit. The field is then entered by moving onto its
    // cell, as an operator would, and not by setting the focus on it.
    goods->setCurrentCell(0, e->goodsColumn(QStringLiteral("jm")));
    QTest::keyClick(goods, Qt::Key_Right);
    ASSERT_TRUE(waitUntil([&] { return e->kolicinaField(0)->hasFocus(); })) << "a move onto the quantity enters its field";

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(goods->currentRow(), 1);
    ASSERT_TRUE(waitUntil([&] { return e->kolicinaField(1)->hasFocus(); })) << "the keyboard goes with the row";
    // End goes behind the "2" that is already there, so the typed "5" makes "25". Had the keyboard
    // stayed with the row above, that row would show the 5 instead.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("5"));
    EXPECT_EQ(e->goodsText(0, QStringLiteral("kolicina")), QStringLiteral("1")) << "the row left keeps its quantity";
    EXPECT_EQ(e->goodsText(1, QStringLiteral("kolicina")), QStringLiteral("25"));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(goods->currentRow(), 0);
    ASSERT_TRUE(waitUntil([&] { return e->kolicinaField(0)->hasFocus(); }));
}

} // namespace

// The next number comes from three things: the mask in the device's file, the warehouse in the
// form, and the highest number of that warehouse for the year. Whatever stands in the way ends in
// a message with its reason, and the number already typed is not touched.
TEST_F(ZevaEditorTest, TheNumberProposalFollowsTheNotesWarehouseAndSaysWhyItCannot)
{
    // The device's own INI names the mask; the register holds series of several warehouses.
    QTemporaryDir device;
    ASSERT_TRUE(device.isValid());
    const QString ini = device.filePath(QStringLiteral("ROZERAD.INI"));
    // The file is closed when the lambda returns, so what was written is on the disk before the
    // next press reads it.
    const auto writeIni = [&ini](const QByteArray& text) {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    };
    // The line is written loosely on purpose: a lower case section, spaces around the equals sign,
    // a remark after a semicolon and Windows line ends. The proposals below come out right only if
    // the mask is read as MM-BBBB/GG.
    writeIni("[general]\r\nBROJ_MASK = MM-BBBB/GG ; the device's own series\r\n");
    const QString previousIni = ZuvDeviceConfig::activeIniPath();
    ZuvDeviceConfig::setActiveIniPath(ini);
    // Puts the former path back on every way out, a failed ASSERT included. It is declared after
    // the folder and so runs before the folder is removed; the setting is not left pointing at a
    // deleted file.
    const auto restore = qScopeGuard([&previousIni] { ZuvDeviceConfig::setActiveIniPath(previousIni); });
    {
        sql::Database db(m_server->dataDir() + QStringLiteral("/firms/00123/2026.db"));
        int n = 0;
        // Each row is there to be counted or left out. For warehouse 5 the highest of the year is
        // 12, as the 99 belongs to the year before. For warehouse 6 it is 3, as the 40 stands in
        // the box of incoming notes.
        for (const auto& [box, broj, sifoj] : {std::tuple{"IO", "05-0007/26", "   5"}, std::tuple{"IO", "05-0012/26", "   5"},
                                               std::tuple{"UO", "06-0040/26", "   6"}, std::tuple{"IO", "05-0099/25", "   5"},
                                               std::tuple{"IO", "06-0003/26", "   6"}}) {
            // The row is inserted from a SELECT over the same table, so it gets the next free key
            // and the next revision. A revision above the others marks it as a change for the sync
            // that follows.
            db.execute(QStringLiteral("INSERT INTO zeva(auto, eserv, box, ei, o_id, p_id, o_brdok, p_brdok, naziv, pib, dt_izd, dt_sot,"
                                      " dt_pot, o_stat, p_stat, tip, sifoj, oper, dt_last, dtime, _rev)"
                                      " SELECT MAX(CAST(auto AS INTEGER)) + 1, 'D', ?, 'E', ?, '', ?, '', 'Kupac', '100200300',"
                                      " '2026-03-01 09:00:00', '', '', '2', '', '', ?, '00', '2026-03-01 09:00:00', '2026-03-01 09:00:00',"
                                      " MAX(_rev) + 1 FROM zeva"),
                       {QString::fromLatin1(box), QStringLiteral("D-%1-2026-T%2").arg(QLatin1String(box)).arg(++n), QString::fromLatin1(broj),
                        QString::fromLatin1(sifoj)});
        }
    }
    ZevaRepository repo(session());
    repo.setEserv(QStringLiteral("D"));
    // Brings the added rows over before the editor opens; it has to come after the database block,
    // which closes its connection at the end.
    repo.syncFromServer().waitForFinished();

    ZevaEditor* e = open();
    QPushButton* propose = nullptr;
    for (QPushButton* b : e->findChildren<QPushButton*>()) {
        if (b->text() == u"Predloži broj")
            propose = b;
    }
    ASSERT_TRUE(propose);
    QLineEdit* number = e->field(QStringLiteral("broj_otpremnice"));
    QLineEdit* warehouse = e->field(QStringLiteral("otprema.sifra_objekta"));
    const QString cannot = QStringLiteral("Ne mogu da predložim broj otpremnice.\n\n");
    // A placeholder text in the field and an emptied list of messages make both outcomes visible:
    // either the field changes or a message comes. The result is false when neither happens in
    // time.
    const auto pressPropose = [&] {
        number->setText(QStringLiteral("upisano"));
        m_messages.clear();
        propose->setFocus();
        QTest::keyClick(propose, Qt::Key_Space);
        return waitUntil([&] { return number->text() != u"upisano" || !m_messages.isEmpty(); });
    };
    struct Case
    {
        const char* warehouse;
        const char* next;    // the proposal, or
        const char* refusal; // why there is none
    };
    // "05" has 0012 as its highest and gets 0013. "06" goes from 0003 to 0004. "07" has no number
    // yet and starts at 1, written without leading zeros. With no warehouse, 12 beats 3, so the
    // series of "05" goes on. "123" has three characters where the mask has room for two, so it is
    // refused.
    const Case cases[] = {
        {"05", "05-0013/26", nullptr},
        {"5", "05-0013/26", nullptr}, // warehouse 5 of the register is "05" in its numbers
        {"06", "06-0004/26", nullptr}, // an incoming note carries another firm's number
        {"07", "07-1/26", nullptr},
        {"", "05-0013/26", nullptr}, // no warehouse: the one of the highest number
        {"123", nullptr, "Šifra magacina \"123\" je duža od dozvoljene dužine u broj_mask (2)."},
    };
    for (const Case& c : cases) {
        // The warehouse is typed and not set, so the editor sees it change just as it does under
        // an operator's hands.
        warehouse->clear();
        warehouse->setFocus();
        QTest::keyClicks(warehouse, QString::fromLatin1(c.warehouse));
        ASSERT_TRUE(pressPropose()) << c.warehouse;
        if (c.next) {
            EXPECT_EQ(number->text(), QString::fromLatin1(c.next)) << c.warehouse;
            EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(u'\n').toStdString();
        } else {
            // The whole list is compared, so a second message would fail here too.
            EXPECT_EQ(m_messages, QStringList{cannot + QString::fromUtf8(c.refusal)}) << c.warehouse;
            EXPECT_EQ(m_titles.last(), QStringLiteral("Predlog broja"));
            EXPECT_EQ(number->text(), QStringLiteral("upisano")) << "the typed number stays";
        }
    }

    // A mask without a number, then a file that is not UTF-8: said, never replaced by the default.
    warehouse->setText(QStringLiteral("05"));
    // A valid file with a mask that lacks the letter for the number. The message has to name the
    // file and the entry, as that is where the operator can put it right.
    writeIni("[GENERAL]\nbroj_mask=MM-GG\n");
    ASSERT_TRUE(pressPropose());
    EXPECT_EQ(m_messages, QStringList{cannot + QStringLiteral("ROZERAD.INI [GENERAL] broj_mask mora da sadrži bar slovo B za broj dokumenta.")});
    // The two bytes before the line end cannot occur in UTF-8. The mask in front of them is
    // readable, and still the file is refused as a whole.
    writeIni("[GENERAL]\nbroj_mask=MM-BBBB/GG \xff\xfe\n");
    ASSERT_TRUE(pressPropose());
    EXPECT_EQ(m_messages, QStringList{cannot + QStringLiteral("ROZERAD.INI nije ispravan UTF-8 tekst.")});
    EXPECT_EQ(number->text(), QStringLiteral("upisano"));

    // A server that does not answer: the field stays and the message says why.
    writeIni("[GENERAL]\nbroj_mask=MM-BBBB/GG\n");
    m_server.reset();
    ASSERT_TRUE(pressPropose());
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_messages.first().startsWith(cannot)) << m_messages.first().toStdString();
    // The wording of the reason depends on how the connection fails, so all that is asked is that
    // something follows the fixed opening.
    EXPECT_GT(m_messages.first().size(), cannot.size()) << "the reason follows";
    EXPECT_EQ(number->text(), QStringLiteral("upisano"));
}

// Goes through the "Osnovno" tab by keys, then sends the form and reopens the draft. It covers the
// fields that depend on another one: the texts behind the dangerous goods mark, the units beside
// their amounts, and the planned times counted from the actual despatch.
TEST_F(ZevaEditorTest, TheBasicTabCarriesMarksDangerousGoodsMeasuresPlannedTimesAndTheFrameworkAgreement)
{
    ZevaEditor* e = open();
    fill(e, partnerPib(3));
    e->tabs()->setCurrentIndex(0);
    test::settle();
    // The marks are sent as they are ticked; the dangerous-goods box follows its mark.
    EXPECT_FALSE(e->dangerousBox()->isVisible());
    e->opasneMaterije()->setFocus();
    QTest::keyClick(e->opasneMaterije(), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([e] { return e->dangerousBox()->isVisible(); }));
    e->field(QStringLiteral("opasne_materije_naziv"))->setFocus();
    QTest::keyClicks(e->field(QStringLiteral("opasne_materije_naziv")), QStringLiteral("UN1203 Benzin"));
    QTest::keyClicks(e->field(QStringLiteral("opasne_materije_opis")), QStringLiteral("Klasa 3"));
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_editor_tab_1_dangerous_goods"));
    e->robaTudjeStrane()->setFocus();
    QTest::keyClick(e->robaTudjeStrane(), Qt::Key_Space);
    QJsonObject p = e->payload();
    EXPECT_TRUE(p.value(QStringLiteral("opasne_materije")).toBool());
    EXPECT_TRUE(p.value(QStringLiteral("roba_tudje_strane")).toBool());
    EXPECT_FALSE(p.value(QStringLiteral("povrat_robe")).toBool());
    EXPECT_EQ(p.value(QStringLiteral("opasne_materije_naziv")).toString(), QStringLiteral("UN1203 Benzin"));

    // Measures: the unit chosen with the keys, the amount typed.
    QComboBox* weightUnit = e->unitCombo(QStringLiteral("jm_tezine"));
    ASSERT_TRUE(weightUnit);
    // The list starts at its empty entry, and "kg" is the second one below it, hence the two
    // presses.
    weightUnit->setFocus();
    QTest::keyClick(weightUnit, Qt::Key_Down);
    QTest::keyClick(weightUnit, Qt::Key_Down);
    EXPECT_EQ(weightUnit->currentText(), QStringLiteral("kg"));
    e->field(QStringLiteral("tezina_bruto"))->selectAll();
    // The amount is typed the local way, a dot for thousands and a comma for decimals. The payload
    // carries it as typed, and the server's document has it as 1250.5.
    QTest::keyClicks(e->field(QStringLiteral("tezina_bruto")), QStringLiteral("1.250,5"));
    QTest::keyClicks(e->field(QStringLiteral("broj_okvirnog_sporazuma")), QStringLiteral("OS-7/2026"));
    e->field(QStringLiteral("broj_paketa"))->selectAll();
    QTest::keyClicks(e->field(QStringLiteral("broj_paketa")), QStringLiteral("3"));

    // The time proposal keeps a later actual despatch and puts the planned period after it.
    const QString tomorrow = QDate::currentDate().addDays(1).toString(QStringLiteral("dd.MM.yyyy"));
    e->field(QStringLiteral("stvarni_datum_otpreme"))->setText(tomorrow);
    e->field(QStringLiteral("stvarno_vreme_otpreme"))->setText(QStringLiteral("12:00"));
    EXPECT_EQ(e->refreshTimesButton()->toolTip(), QStringLiteral("Osveži predložene datume i vremena"));
    e->refreshTimesButton()->setFocus();
    // The despatch at 12:00 stays, the planned period starts a quarter of an hour after it at
    // 12:15 and ends another quarter later at 12:30.
    QTest::keyClick(e->refreshTimesButton(), Qt::Key_Space);
    EXPECT_EQ(e->field(QStringLiteral("stvarno_vreme_otpreme"))->text(), QStringLiteral("12:00"));
    EXPECT_EQ(e->field(QStringLiteral("planirani_datum_pocetka"))->text(), tomorrow);
    EXPECT_EQ(e->field(QStringLiteral("planirano_vreme_pocetka"))->text(), QStringLiteral("12:15"));
    EXPECT_EQ(e->field(QStringLiteral("planirano_vreme_zavrsetka"))->text(), QStringLiteral("12:30"));

    // Unticked, the box hides and its texts are still sent.
    e->opasneMaterije()->setFocus();
    QTest::keyClick(e->opasneMaterije(), Qt::Key_Space);
    EXPECT_FALSE(e->dangerousBox()->isVisible());
    p = e->payload();
    EXPECT_FALSE(p.value(QStringLiteral("opasne_materije")).toBool());
    EXPECT_EQ(p.value(QStringLiteral("opasne_materije_naziv")).toString(), QStringLiteral("UN1203 Benzin"));
    // Ticked again so that the saved draft carries the mark; the check for the hazard indicator in
    // the document below depends on it.
    QTest::keyClick(e->opasneMaterije(), Qt::Key_Space);
    p = e->payload();
    EXPECT_EQ(p.value(QStringLiteral("jm_tezine")).toString(), QStringLiteral("kg"));
    EXPECT_EQ(p.value(QStringLiteral("tezina_bruto")).toString(), QStringLiteral("1.250,5"));
    EXPECT_EQ(p.value(QStringLiteral("broj_okvirnog_sporazuma")).toString(), QStringLiteral("OS-7/2026"));
    EXPECT_EQ(p.value(QStringLiteral("planirano_vreme_zavrsetka")).toString(), QStringLiteral("12:30"));

    // The server writes all of it into a valid note, and the draft reopens with it.
    const ZevaHttpReply reply = ZevaRepository(session()).sendForm(QStringLiteral("save"), p).result();
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    const QString xml = QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("xml_text")).toString();
    // Each piece ties a typed value to its place in the document: "kg" is written as KGM, "kom" as
    // H87, and 12:30 gets its seconds. The pieces that stop at "<" also pin down the end of the
    // number.
    for (const QString& expected : {QStringLiteral("<cbc:GrossWeightMeasure unitCode=\"KGM\">1250.5<"),
                                    QStringLiteral("<cbc:HazardousRiskIndicator>true</cbc:HazardousRiskIndicator>"),
                                    QStringLiteral("<cbc:ID>OS-7/2026</cbc:ID>"), QStringLiteral("<cbc:EndTime>12:30:00</cbc:EndTime>"),
                                    QStringLiteral("<cbc:TotalTransportHandlingUnitQuantity>3<"),
                                    QStringLiteral("<cbc:DeliveredQuantity unitCode=\"H87\">10.5<")})
        EXPECT_TRUE(xml.contains(expected)) << expected.toStdString() << "\n" << xml.toStdString();
    const auto back = zevaDraftPayload(xml.toUtf8());
    ASSERT_TRUE(back.has_value());
    // The old editor has to go before a new one takes its place in the window. The local pointer
    // to it is not used after this line; the test goes on through the member, which is given the
    // new editor.
    delete m_editor;
    QJsonObject draft = *back;
    draft.insert(QStringLiteral("jm_zapremine"), QStringLiteral("KUB")); // a unit the list does not hold
    m_editor = new ZevaEditor(session(), {}, draft);
    m_window->layout()->addWidget(m_editor);
    m_editor->show();
    EXPECT_TRUE(m_editor->opasneMaterije()->isChecked());
    EXPECT_TRUE(m_editor->robaTudjeStrane()->isChecked());
    EXPECT_TRUE(m_editor->dangerousBox()->isVisible());
    EXPECT_EQ(m_editor->unitCombo(QStringLiteral("jm_tezine"))->currentText(), QStringLiteral("kg"));
    // The dropdown cannot show a unit it does not have and stays empty, but the payload still
    // sends "KUB". A draft with a foreign unit therefore does not lose it by being opened and
    // saved.
    EXPECT_EQ(m_editor->unitCombo(QStringLiteral("jm_zapremine"))->currentText(), QString());
    EXPECT_EQ(m_editor->payload().value(QStringLiteral("jm_zapremine")).toString(), QStringLiteral("KUB"));
    EXPECT_EQ(m_editor->field(QStringLiteral("planirano_vreme_pocetka"))->text(), QStringLiteral("12:15"));
}

// A document without the marked comment is still read, from its elements. The values are turned
// into what the form shows: dates written day first, times without seconds, unit codes as the
// form's own units, and the type code as its word.
TEST(ZevaDrafts, ADraftWithoutTheCommentIsReadFromItsUblElements)
{
    // The sample has irregular places on purpose: the line element in lower case, one time written
    // with its date in front, a period without an end, a tax number with a country prefix, and a
    // unit code that the form has no name for.
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<DespatchAdvice xmlns="urn:oasis:names:specification:ubl:schema:xsd:DespatchAdvice-2"
  xmlns:cac="urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2"
  xmlns:cbc="urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2">
  <cbc:ID>01/00077-2026</cbc:ID><cbc:IssueDate>2026-03-05</cbc:IssueDate><cbc:DespatchAdviceTypeCode>INT</cbc:DespatchAdviceTypeCode>
  <cbc:Note>Lomljivo</cbc:Note>
  <cac:OrderReference><cbc:ID>NAR-9</cbc:ID></cac:OrderReference>
  <cac:AdditionalDocumentReference><cbc:ID>OS-7/2026</cbc:ID><cbc:DocumentType>Okvirni sporazum</cbc:DocumentType></cac:AdditionalDocumentReference>
  <cac:DespatchSupplierParty><cac:Party><cac:PartyName><cbc:Name>Demo doo</cbc:Name></cac:PartyName>
    <cac:PartyTaxScheme><cbc:CompanyID>RS101234567</cbc:CompanyID></cac:PartyTaxScheme></cac:Party></cac:DespatchSupplierParty>
  <cac:Shipment><cbc:ID>1</cbc:ID>
    <cbc:GrossWeightMeasure unitCode="KGM">640.000</cbc:GrossWeightMeasure>
    <cbc:GrossVolumeMeasure unitCode="LBR">2</cbc:GrossVolumeMeasure>
    <cbc:TotalTransportHandlingUnitQuantity>12</cbc:TotalTransportHandlingUnitQuantity>
    <cac:Consignment><cbc:ID>1</cbc:ID><cbc:SummaryDescription>UN1203</cbc:SummaryDescription>
      <cbc:HazardousRiskIndicator>true</cbc:HazardousRiskIndicator></cac:Consignment>
    <cac:Delivery>
      <cac:DeliveryAddress><cbc:ID>M-02</cbc:ID><cbc:StreetName>Nemanjina</cbc:StreetName><cbc:CityName>Beograd</cbc:CityName></cac:DeliveryAddress>
      <cac:EstimatedDeliveryPeriod><cbc:StartDate>2026-03-06</cbc:StartDate><cbc:StartTime>10:15:00</cbc:StartTime></cac:EstimatedDeliveryPeriod>
      <cac:Despatch><cbc:EstimatedDespatchDate>2026-03-06</cbc:EstimatedDespatchDate><cbc:EstimatedDespatchTime>10:15:00</cbc:EstimatedDespatchTime>
        <cbc:ActualDespatchDate>2026-03-06</cbc:ActualDespatchDate><cbc:ActualDespatchTime>2026-03-06T09:45:00</cbc:ActualDespatchTime></cac:Despatch>
    </cac:Delivery></cac:Shipment>
  <cac:despatchline><cbc:ID>1</cbc:ID><cbc:DeliveredQuantity unitCode="H87">2.5</cbc:DeliveredQuantity>
    <cac:Item><cbc:Name>Hleb</cbc:Name><cac:SellersItemIdentification><cbc:ID>1001</cbc:ID></cac:SellersItemIdentification>
      <cac:AdditionalItemProperty><cbc:Name>AKCIZNA_KATEGORIJA</cbc:Name><cbc:Value>Kafa</cbc:Value></cac:AdditionalItemProperty></cac:Item>
  </cac:despatchline>
</DespatchAdvice>)";
    const auto form = zevaDraftPayload(xml);
    ASSERT_TRUE(form.has_value());
    // Reads a field at the top of the form as text. A missing key gives an empty text, so a field
    // that was not read fails its comparison and does not crash.
    const auto at = [&form](const char* key) { return form->value(QLatin1String(key)).toString(); };
    EXPECT_EQ(at("broj_otpremnice"), QStringLiteral("01/00077-2026"));
    EXPECT_EQ(at("datum_izdavanja"), QStringLiteral("05.03.2026"));
    EXPECT_EQ(at("tip_otpremnice"), QStringLiteral("Interna"));
    EXPECT_EQ(at("napomena_na_dokumentu"), QStringLiteral("Lomljivo"));
    EXPECT_EQ(at("broj_narudzbenice"), QStringLiteral("NAR-9"));
    // The number of the framework agreement is an additional document reference like any other;
    // its DocumentType tells what it is.
    EXPECT_EQ(at("broj_okvirnog_sporazuma"), QStringLiteral("OS-7/2026"));
    EXPECT_EQ(at("tezina_bruto"), QStringLiteral("640.000"));
    EXPECT_EQ(at("jm_tezine"), QStringLiteral("kg"));
    EXPECT_EQ(at("jm_zapremine"), QStringLiteral("LBR")) << "an unknown unit stays as written";
    EXPECT_EQ(at("broj_paketa"), QStringLiteral("12"));
    EXPECT_TRUE(form->value(QStringLiteral("opasne_materije")).toBool());
    EXPECT_EQ(at("opasne_materije_naziv"), QStringLiteral("UN1203"));
    EXPECT_EQ(at("planirani_datum_pocetka"), QStringLiteral("06.03.2026"));
    EXPECT_EQ(at("planirano_vreme_pocetka"), QStringLiteral("10:15"));
    EXPECT_EQ(at("planirani_datum_zavrsetka"), QStringLiteral("06.03.2026")) << "the start when the period has no end";
    // The time stands in the document with its date in front, and just the hour and minute are
    // wanted.
    EXPECT_EQ(at("stvarno_vreme_otpreme"), QStringLiteral("09:45"));
    // The "RS" in front of the tax number belongs to the document's way of writing it; the form
    // holds the digits.
    EXPECT_EQ(form->value(QStringLiteral("posiljalac")).toObject().value(QStringLiteral("pib")).toString(), QStringLiteral("101234567"));
    EXPECT_EQ(form->value(QStringLiteral("odrediste")).toObject().value(QStringLiteral("sifra_objekta")).toString(), QStringLiteral("M-02"));
    // The line is found although its element is written "despatchline" in lower case. H87 comes
    // out as "kom", and the excise category is looked up by the name of the item property.
    const QJsonObject line = form->value(QStringLiteral("roba")).toArray().first().toObject();
    EXPECT_EQ(line.value(QStringLiteral("kolicina")).toString(), QStringLiteral("2.5"));
    EXPECT_EQ(line.value(QStringLiteral("jm")).toString(), QStringLiteral("kom"));
    EXPECT_EQ(line.value(QStringLiteral("akcizna_kategorija")).toString(), QStringLiteral("Kafa"));

    // With the comment, the form as entered wins and the elements fill what it lacks.
    const QByteArray comment = QJsonDocument(QJsonObject{{"broj_otpremnice", "ZAPISANO"}}).toJson(QJsonDocument::Compact).toBase64();
    // The comment is put in front of the document's own number. The two numbers differ, so the
    // result shows which source was used, while the weight stands in the elements alone and has to
    // come from them.
    QByteArray both = xml;
    both.replace("<cbc:ID>01/00077", "<!-- ZUV_ZEVA_DRAFT:" + comment + " --><cbc:ID>01/00077");
    const auto withComment = zevaDraftPayload(both);
    ASSERT_TRUE(withComment.has_value());
    EXPECT_EQ(withComment->value(QStringLiteral("broj_otpremnice")).toString(), QStringLiteral("ZAPISANO"));
    EXPECT_EQ(withComment->value(QStringLiteral("tezina_bruto")).toString(), QStringLiteral("640.000"));
}

// In a low window the column has to scroll. If the layout shrank its boxes to fit instead, the
// dangerous goods box would fall below the height its fields need.
TEST_F(ZevaEditorTest, TheBasicTabScrollsInASmallWindowInsteadOfSquashingTheDangerousGoodsBox)
{
    // The size is set before the editor opens, so the tab is laid out in the small window from the
    // start.
    m_window->resize(1000, 560);
    ZevaEditor* e = open();
    e->tabs()->setCurrentIndex(0);
    test::settle();
    auto* scroll = e->findChild<QScrollArea*>(QStringLiteral("zevaBasicScroll"));
    ASSERT_TRUE(scroll);
    e->opasneMaterije()->setFocus();
    QTest::keyClick(e->opasneMaterije(), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([e] { return e->dangerousBox()->isVisible(); }));
    test::settle();
    EXPECT_GE(e->dangerousBox()->height(), e->dangerousBox()->minimumSizeHint().height());
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the tab is taller than the window";
    // Tab into the box's last field: the tab scrolls it into view.
    QLineEdit* comment = e->field(QStringLiteral("opasne_materije_komentar"));
    // The focus starts on the field before the last one, so that the Tab key brings it to the
    // last. Setting the focus there directly would not try the way an operator gets there.
    e->field(QStringLiteral("opasne_materije_opis"))->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(waitUntil([comment] { return comment->hasFocus(); }));
    test::settle();
    const QRect shown = scroll->viewport()->rect();
    // The field's place is taken in the coordinates of the visible part, so the check asks for the
    // whole field and not just for an edge of it.
    const QRect at(comment->mapTo(scroll->viewport(), QPoint(0, 0)), comment->size());
    EXPECT_TRUE(shown.contains(at)) << "the focused field is inside the visible part";
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_editor_tab_1_small_window"));
}

// "Osnovno" in a window tall enough for all its boxes still shows the bar of its column.
TEST_F(ZevaEditorTest, TheBasicTabsBarStandsWhileEveryBoxFits)
{
    m_window->resize(1400, 2400);
    ZevaEditor* e = open();
    e->tabs()->setCurrentIndex(0);
    test::settle();
    auto* scroll = e->findChild<QScrollArea*>(QStringLiteral("zevaBasicScroll"));
    ASSERT_TRUE(scroll);
    ASSERT_TRUE(waitUntil([&] { return scroll->isVisible(); }));
    test::settle();
    // A bar shown on demand would be hidden here, as nothing needs scrolling. The failure text
    // gives both heights, to tell a missing bar from a window that was not tall enough.
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible()) << "content " << scroll->widget()->height() << " in " << scroll->viewport()->height();
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_editor_basic_tall_window"));
}

// Tab from the tab bar lands on the tab's first field and goes on from field to field: the area
// that scrolls a tab's fields is no stop of its own.
TEST_F(ZevaEditorTest, TabGoesFromFieldToFieldPastTheAreaThatScrollsThem)
{
    ZevaEditor* e = open();
    for (const char* name : {"zevaBasicScroll", "zevaCarrierScroll"}) {
        auto* scroll = e->findChild<QScrollArea*>(QString::fromLatin1(name));
        ASSERT_TRUE(scroll) << name;
        // The scroll area is itself the page of its tab, so its place can be asked for directly
        // and does not have to be written down here.
        e->tabs()->setCurrentIndex(e->tabs()->indexOf(scroll));
        test::settle();
        // Each round starts from the tab bar, so that the first Tab key is the step from the bar
        // into the tab's content.
        e->tabs()->tabBar()->setFocus();
        ASSERT_TRUE(waitUntil([e] { return e->tabs()->tabBar()->hasFocus(); }));
        for (int step = 0; step < 12; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr) << name << " step " << step;
            EXPECT_NE(focused, scroll) << name << ": Tab " << step + 1 << " landed on the scrolling area";
            // The place is checked for the first step alone. Later steps may well leave the tab;
            // for them it is enough that the scrolling area itself is not a stop.
            if (step == 0)
                EXPECT_TRUE(scroll->widget()->isAncestorOf(focused)) << name << ": " << focused->metaObject()->className();
        }
    }
}

// Categories, packaging types and units are read from the device's file. The choice of a category
// decides what the packaging cell offers and whether the brand code can be edited, and emptying it
// empties the packaging too.
TEST_F(ZevaEditorTest, TheGoodsListsComeFromTheDevicesIni)
{
    QTemporaryDir device;
    ASSERT_TRUE(device.isValid());
    const QString ini = device.filePath(QStringLiteral("ROZERAD.INI"));
    {
        // The file is written in a block of its own so that it is closed and complete before
        // anything reads it.
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[JM]\nkom\nkg\n[AKCIZA]\nkategorije = Duvan, Alkohol\n[AKCIZA_ALKOHOL]\ntipovi_pakovanja = Boca, Limenka\nsifra_robne_marke = *\n");
    }
    const QString previousIni = ZuvDeviceConfig::activeIniPath();
    // Set before the editor is opened, so that the lists it offers are those of this file. The
    // guard below puts the former path back on every way out.
    ZuvDeviceConfig::setActiveIniPath(ini);
    const auto restore = qScopeGuard([&previousIni] { ZuvDeviceConfig::setActiveIniPath(previousIni); });
    ZevaEditor* e = open();
    fill(e, partnerPib(3));
    e->tabs()->setCurrentIndex(4);
    test::settle();
    QTableWidget* goods = e->goods();
    if (goods->rowCount() == 0)
        goods->insertRow(0);
    QApplication::setActiveWindow(goods->window());
    // The category cell offers the file's categories; a typed letter opens it and chooses.
    goods->setFocus();
    goods->setCurrentCell(0, e->goodsColumn(QStringLiteral("akcizna_kategorija")));
    // The cell's editor is the table's only combo while it is open.
    // The open cell editor: closed ones are gone first.
    const auto shownCombo = [goods] {
        // A closed cell editor is deleted later, through the event queue. Carrying out those
        // deletions first keeps the search from finding the dropdown of the cell that was just
        // left.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return goods->viewport()->findChild<QComboBox*>();
    };
    const auto openEditor = [goods, shownCombo](Qt::Key key) {
        QTest::keyClick(goods, key);
        return shownCombo();
    };
    auto* combo = openEditor(Qt::Key_A);
    ASSERT_TRUE(combo);
    QStringList offered;
    for (int i = 0; i < combo->count(); ++i)
        offered.append(combo->itemText(i));
    // The file names two categories, and the list has a third entry in front of them for taking a
    // category away again.
    EXPECT_EQ(offered, (QStringList{"(prazno)", "Duvan", "Alkohol"}));
    // The typed letter may already have moved the choice, so it is put back to the first entry.
    // From there two presses reach "Alkohol".
    combo->setCurrentIndex(0);
    QTest::keyClick(combo, Qt::Key_Down);
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Alkohol"));
    // Tab both writes the choice into the table and moves on to the next cell, whose own list
    // opens at once.
    QTest::keyClick(combo, Qt::Key_Tab);
    ASSERT_EQ(e->goodsText(0, QStringLiteral("akcizna_kategorija")), QStringLiteral("Alkohol"));
    // Tab went on to the packaging cell, which offers the category's packaging types.
    combo = shownCombo();
    ASSERT_TRUE(combo);
    // The two types come from the section of the chosen category and have no empty entry in front,
    // unlike the categories: place 0 is "Boca", place 1 is "Limenka".
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(1), QStringLiteral("Limenka"));
    combo->setCurrentIndex(0);
    QTest::keyClick(combo, Qt::Key_Down);
    QTest::keyClick(combo, Qt::Key_Tab);
    EXPECT_EQ(e->goodsText(0, QStringLiteral("tip_pakovanja_gramaza")), QStringLiteral("Limenka"));
    // Alkohol allows the brand code here: its cell is editable.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : goods, Qt::Key_Escape);
    const QTableWidgetItem* brand = goods->item(0, e->goodsColumn(QStringLiteral("sifra_robne_marke")));
    ASSERT_TRUE(brand);
    EXPECT_TRUE(brand->flags() & Qt::ItemIsEditable);
    // The unit cell is the unit field: a unit a note can carry is typed and Enter goes on.
    goods->setFocus();
    goods->setCurrentCell(0, e->goodsColumn(QStringLiteral("jm")));
    SefUnitField* unit = e->unitField(0);
    ASSERT_TRUE(unit);
    ASSERT_TRUE(waitUntil([&] { return unit->lineEdit()->hasFocus(); })) << "a move onto the unit enters its field";
    EXPECT_EQ(unit->lineEdit()->placeholderText(), QStringLiteral("JM"));
    QTest::keyClicks(unit->lineEdit(), QStringLiteral("kg"));
    QTest::keyClick(unit->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(e->goodsText(0, QStringLiteral("jm")), QStringLiteral("kg"));
    EXPECT_FALSE(unit->lineEdit()->hasFocus()) << "Enter on a unit a note can carry goes on";
    EXPECT_FALSE(shownCombo()) << "the unit is no list of its own";
    // "(prazno)" empties the category, and its packaging with it.
    goods->setFocus();
    goods->setCurrentCell(0, e->goodsColumn(QStringLiteral("akcizna_kategorija")));
    combo = openEditor(Qt::Key_A);
    ASSERT_TRUE(combo);
    // Starts from the entry below the empty one, so that a single Up reaches "(prazno)".
    combo->setCurrentIndex(1);
    QTest::keyClick(combo, Qt::Key_Up);
    EXPECT_EQ(combo->currentText(), QStringLiteral("(prazno)"));
    QTest::keyClick(combo, Qt::Key_Tab);
    // The cell ends up empty and does not hold the word "(prazno)", which is there for the eye and
    // must not be sent as a category.
    EXPECT_EQ(e->goodsText(0, QStringLiteral("akcizna_kategorija")), QString());
    EXPECT_EQ(e->goodsText(0, QStringLiteral("tip_pakovanja_gramaza")), QString());
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_editor_tab_5_ini_lists"));
    // The same list as the editor keeps it: the first entry is an empty text here and becomes
    // "(prazno)" when it is shown.
    EXPECT_EQ(e->goodsOptions().categories, (QStringList{QString(), "Duvan", "Alkohol"}));
}

namespace {

bool drawnWithMark(const QIcon& icon, const QSize& size, ZuvIcon glyph)
{
    // Two icons count as the same when they draw the same picture at the given size. A missing
    // icon is refused first, so that an empty picture cannot match another empty one.
    return !icon.isNull() && icon.pixmap(size).toImage() == zuvIcon(glyph).pixmap(size).toImage();
}

} // namespace

// The dates and times of "Osnovno" are chosen, not typed: a calendar or clock mark at their end,
// Space (or F4) opens the picker over the editor, a chosen day or time is written back, Esc keeps
// what was there. "Predloži broj" carries the numbered list, the time proposal the sync mark.
TEST_F(ZevaEditorTest, TheDispatchDatesAndTimesArePickedUnderTheirMarks)
{
    ZuvWidgetRules::ensureInstalled(); // Enter presses the focused button, as in the program
    ZevaEditor* e = open();
    EXPECT_TRUE(drawnWithMark(e->proposeButton()->icon(), e->proposeButton()->iconSize(), ZuvIcon::NumberedList));
    EXPECT_TRUE(drawnWithMark(e->refreshTimesButton()->icon(), e->refreshTimesButton()->iconSize(), ZuvIcon::Sync));
    QLineEdit* date = e->field(QStringLiteral("stvarni_datum_otpreme"));
    QLineEdit* time = e->field(QStringLiteral("stvarno_vreme_otpreme"));
    ASSERT_TRUE(date && time);
    // A read-only field with a single action at its end: the action's icon is the mark, a calendar
    // for the date and a clock for the time.
    for (auto [edit, mark] : {std::pair{date, ZuvIcon::Calendar}, std::pair{time, ZuvIcon::Schedule}}) {
        EXPECT_TRUE(edit->isReadOnly());
        ASSERT_EQ(edit->actions().size(), 1);
        EXPECT_TRUE(drawnWithMark(edit->actions().first()->icon(), QSize(16, 16), mark));
    }
    date->setText(QStringLiteral("10.05.2026"));
    date->setFocus();
    // Typed digits have to bounce off the field; Space and F4 are the keys that do something
    // there.
    QTest::keyClicks(date, QStringLiteral("11"));
    EXPECT_EQ(date->text(), QStringLiteral("10.05.2026")) << "not typed into";

    // The picker is looked up anew each time and no pointer to it is kept, as it can be gone after
    // it closes and the second opening may make another one.
    const auto picker = [this] { return m_window->findChild<ZuvDatePickerDialog*>(); };
    QTest::keyClick(date, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return picker() && picker()->isVisible(); }));
    EXPECT_EQ(picker()->selectedDate(), QDate(2026, 5, 10));
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_editor_date_picker"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !picker() || !picker()->isVisible(); }));
    EXPECT_EQ(date->text(), QStringLiteral("10.05.2026"));

    // The focus has to be back on the date before the next key: this is also what lets an operator
    // go on by keyboard after Esc.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == date; }));
    QTest::keyClick(date, Qt::Key_F4);
    // Waits for the focus inside the picker as well. A key sent earlier would go to the date field
    // and move no day.
    ASSERT_TRUE(waitUntil([&] { return picker() && picker()->isVisible() && picker()->isAncestorOf(QApplication::focusWidget()); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(picker()->selectedDate(), QDate(2026, 5, 11));
    QPushButton* ok = nullptr;
    for (QPushButton* button : picker()->findChildren<QPushButton*>())
        ok = button->text() == QStringLiteral("U redu") ? button : ok;
    ASSERT_NE(ok, nullptr);
    // Walks to the button with Tab, six steps at the most. The limit ends the loop if the button
    // cannot be reached, and the assertion after it then reports that.
    for (int i = 0; i < 6 && QApplication::focusWidget() != ok; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), ok);
    QTest::keyClick(ok, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return date->text() == QStringLiteral("11.05.2026"); })) << date->text().toStdString();

    time->setText(QStringLiteral("09:30"));
    time->setFocus();
    QTest::keyClick(time, Qt::Key_Space);
    QTimeEdit* clock = nullptr;
    // The search runs again on each try and leaves its last result in the variable, so the clock
    // can be used right after the wait.
    ASSERT_TRUE(waitUntil([&] { return (clock = m_window->findChild<QTimeEdit*>(QStringLiteral("zuvTimePickerEdit"))) && clock->isVisible(); }));
    EXPECT_EQ(clock->time(), QTime(9, 30));
    // The time is set on the widget directly; what is tested here is that Enter takes it over into
    // the field, not how its digits are typed.
    clock->setTime(QTime(14, 5));
    QTest::keyClick(clock, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return time->text() == QStringLiteral("14:05"); })) << time->text().toStdString();
}

namespace {

// The caption its form shows beside a field, empty when none.
QString captionOf(QWidget* field)
{
    // The field has to stand directly in a form layout; for any other layout the caption comes
    // back empty.
    auto* form = field ? qobject_cast<QFormLayout*>(field->parentWidget()->layout()) : nullptr;
    auto* caption = form ? qobject_cast<QLabel*>(form->labelForField(field)) : nullptr;
    return caption ? caption->text() : QString();
}

// The tab shown after Ctrl+PageDown pressed `steps` times, as the scrolling column it is.
QScrollArea* tabByKeys(ZevaEditor* e, int steps)
{
    // Counts on the first tab being in front, as it is in a newly opened editor: the number of
    // presses is then the index of the tab. A tab not reached, or one that is no scroll area,
    // gives null.
    e->tabs()->setFocus();
    for (int i = 0; i < steps; ++i)
        QTest::keyClick(e->tabs(), Qt::Key_PageDown, Qt::ControlModifier);
    return e->tabs()->currentIndex() == steps ? qobject_cast<QScrollArea*>(e->tabs()->currentWidget()) : nullptr;
}

} // namespace

// "Pošiljalac/Primalac" as drawn: the sender's section over the recipient's in a column whose bar
// stands; each lists Naziv, Ulica, Mesto, Poštanski broj, pib, Matični broj, jbkjs, then under the
// bold "Kontakt osoba" Ime, Telefon, Email, the required ones marked.
TEST_F(ZevaEditorTest, ThePartiesStandOneUnderTheOtherInTheirOrderWithTheContactHeading)
{
    ZevaEditor* e = open();
    QScrollArea* scroll = tabByKeys(e, 1);
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    ASSERT_TRUE(waitUntil([&] { return scroll->verticalScrollBar()->isVisible(); }));
    // Key and caption in the order they have to appear from top to bottom; a star in the caption
    // marks a required field. The same list serves the sender and the recipient.
    const QList<std::pair<QString, QString>> rows{{"naziv", "Naziv *"},          {"ulica", "Ulica *"}, {"mesto", "Mesto *"},
                                                  {"postanski_broj", "Poštanski broj"}, {"pib", "pib *"},     {"maticni_broj", "Matični broj *"},
                                                  {"jbkjs", "jbkjs"},             {"kontakt", "Ime"},   {"telefon", "Telefon"},
                                                  {"email", "Email"}};
    int senderBottom = 0;
    // The sender has to come first here, since the place of its last field is what the recipient's
    // section is measured against.
    for (const QString& role : {QStringLiteral("posiljalac"), QStringLiteral("primalac")}) {
        int lastY = -1;
        for (const auto& [key, label] : rows) {
            QLineEdit* field = e->field(role + u'.' + key);
            ASSERT_NE(field, nullptr) << key.toStdString();
            // Places are taken within the scrolled content, so they stay the same wherever the bar
            // stands. Each must lie strictly below the one before, which also rules out two fields
            // side by side.
            const int y = field->mapTo(scroll->widget(), QPoint()).y();
            EXPECT_GT(y, lastY) << role.toStdString() << " " << key.toStdString();
            lastY = y;
            EXPECT_EQ(captionOf(field), label);
        }
        auto* heading = scroll->widget()->findChild<QLabel*>(QStringLiteral("zevaContactHeading_") + role);
        ASSERT_NE(heading, nullptr);
        EXPECT_EQ(heading->text(), QStringLiteral("Kontakt osoba"));
        EXPECT_TRUE(heading->font().bold());
        const int headingY = heading->mapTo(scroll->widget(), QPoint()).y();
        EXPECT_GT(headingY, e->field(role + QStringLiteral(".jbkjs"))->mapTo(scroll->widget(), QPoint()).y());
        EXPECT_LT(headingY, e->field(role + QStringLiteral(".kontakt"))->mapTo(scroll->widget(), QPoint()).y());
        if (role == u"posiljalac")
            senderBottom = lastY;
        else
            EXPECT_GT(e->field(QStringLiteral("primalac.naziv"))->mapTo(scroll->widget(), QPoint()).y(), senderBottom) << "one under the other";
    }
    // The sections' titles in bold, their fields plain.
    for (QGroupBox* section : scroll->widget()->findChildren<QGroupBox*>()) {
        EXPECT_TRUE(section->font().bold()) << section->title().toStdString();
        for (QLineEdit* field : section->findChildren<QLineEdit*>())
            EXPECT_FALSE(field->font().bold()) << field->objectName().toStdString();
    }
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_editor_parties"));
}

// "Odredište" as drawn: "Adresa otpreme" over "Adresa odredišta" over "Napomene" in a column whose
// bar stands, the streets and places marked required, the delivery note before the document's.
TEST_F(ZevaEditorTest, TheDestinationsSectionsStandOneUnderTheOtherWithTheNotesLast)
{
    ZevaEditor* e = open();
    QScrollArea* scroll = tabByKeys(e, 3);
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    ASSERT_TRUE(waitUntil([&] { return scroll->verticalScrollBar()->isVisible(); }));
    // Top to bottom through all three sections in one list, so that the order of the sections is
    // checked together with the order within each.
    const QList<std::pair<QString, QString>> order{{"otprema.ulica", "Ulica *"},
                                                   {"otprema.broj", "Broj"},
                                                   {"otprema.mesto", "Mesto *"},
                                                   {"otprema.postanski_broj", "Poštanski broj"},
                                                   {"odrediste.ulica", "Ulica *"},
                                                   {"odrediste.broj", "Broj"},
                                                   {"odrediste.mesto", "Mesto *"},
                                                   {"odrediste.postanski_broj", "Poštanski broj"},
                                                   {"odrediste.sifra_objekta", "Šifra objekta"},
                                                   {"napomena_o_isporuci", "Napomena o isporuci"},
                                                   {"napomena_na_dokumentu", "Napomena na dokumentu"}};
    int lastY = -1;
    for (const auto& [key, label] : order) {
        // The list mixes one-line fields and the two notes. field() gives null for a note, which
        // is then asked for by note(); the cast gives both branches one common type.
        QWidget* field = e->field(key) ? static_cast<QWidget*>(e->field(key)) : e->note(key);
        ASSERT_NE(field, nullptr) << key.toStdString();
        EXPECT_EQ(captionOf(field), label) << key.toStdString();
        const int y = field->mapTo(scroll->widget(), QPoint()).y();
        EXPECT_GT(y, lastY) << key.toStdString();
        lastY = y;
    }
    // "Poslovnice" stands 12 px above the destination's street.
    QPushButton* branches = nullptr;
    for (QPushButton* b : scroll->widget()->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Poslovnice"))
            branches = b;
    ASSERT_NE(branches, nullptr);
    QLineEdit* street = e->field(QStringLiteral("odrediste.ulica"));
    // The point lies one button height below the button's top, which is its lower edge, so the
    // difference on the next line is the bare gap between the two.
    const int below = branches->mapTo(scroll->widget(), QPoint(0, branches->height())).y();
    EXPECT_EQ(street->mapTo(scroll->widget(), QPoint()).y() - below, 12);
    auto* notes = scroll->widget()->findChild<QGroupBox*>(QStringLiteral("zevaNotes"));
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->title(), QStringLiteral("Napomene"));
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_editor_destination"));
}

// The two notes take three lines each; what is typed over two lines is saved with its line break
// and opens again the same.
TEST_F(ZevaEditorTest, TheNotesHoldSeveralLinesAndKeepTheirLineBreaksWhenSaved)
{
    ZevaEditor* e = open();
    fill(e, partnerPib(3));
    QScrollArea* scroll = tabByKeys(e, 3);
    ASSERT_NE(scroll, nullptr);
    QPlainTextEdit* delivery = e->note(QStringLiteral("napomena_o_isporuci"));
    QPlainTextEdit* document = e->note(QStringLiteral("napomena_na_dokumentu"));
    ASSERT_NE(delivery, nullptr);
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(waitUntil([&] { return delivery->isVisible(); }));
    for (QPlainTextEdit* note : {delivery, document}) {
        // Whole lines that fit: the division drops the rest, so the frame and the margins do not
        // count as long as they come to less than a line. With a line spacing of 16, heights from
        // 48 to 63 make three.
        const int lines = note->height() / note->fontMetrics().lineSpacing();
        EXPECT_EQ(lines, 3) << note->objectName().toStdString();
    }
    delivery->setFocus();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == delivery; }));
    QTest::keyClicks(delivery, QStringLiteral("Zadnji ulaz"));
    QTest::keyClick(delivery, Qt::Key_Return);
    QTest::keyClicks(delivery, QStringLiteral("Pozvati pre dolaska"));
    // Tab goes on to the next note instead of writing a tab.
    QTest::keyClick(delivery, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), document);
    QTest::keyClicks(document, QStringLiteral("Lomljivo"));
    QTest::keyClick(document, Qt::Key_Return);
    QTest::keyClicks(document, QStringLiteral("Ne slagati"));
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_editor_notes"));
    const QJsonObject sent = e->payload();
    EXPECT_EQ(sent.value(QStringLiteral("napomena_o_isporuci")).toString(), QStringLiteral("Zadnji ulaz\nPozvati pre dolaska"));
    EXPECT_EQ(sent.value(QStringLiteral("napomena_na_dokumentu")).toString(), QStringLiteral("Lomljivo\nNe slagati"));
    std::optional<ZevaEditResult> result;
    e->onFinished = [&](ZevaEditResult r) { result = r; };
    test::runTask(e->saveDocument());
    ASSERT_EQ(result, ZevaEditResult::Saved) << m_messages.join(u'|').toStdString();

    // Read back from the server as the drafts list reads it.
    const ZevaRepository repo(session(), session().masterServerUrl);
    const ZevaHttpReply list = repo.listDrafts().result();
    ASSERT_EQ(list.status, 200);
    const QJsonArray drafts = QJsonDocument::fromJson(list.body).object().value(QStringLiteral("drafts")).toArray();
    ASSERT_EQ(drafts.size(), 1);
    const ZevaHttpReply file = repo.draftFile(drafts.at(0).toObject().value(QStringLiteral("filename")).toString()).result();
    ASSERT_EQ(file.status, 200);
    const std::optional<QJsonObject> payload = zevaDraftPayload(file.body);
    ASSERT_TRUE(payload);
    ZevaEditor reopened(session(), {}, *payload);
    EXPECT_EQ(reopened.note(QStringLiteral("napomena_o_isporuci"))->toPlainText(), QStringLiteral("Zadnji ulaz\nPozvati pre dolaska"));
    EXPECT_EQ(reopened.note(QStringLiteral("napomena_na_dokumentu"))->toPlainText(), QStringLiteral("Lomljivo\nNe slagati"));
}

// An internal note goes to the firm itself: once "Interna" is chosen by the keys, the recipient's
// section shows the sender's name, address and numbers, read-only and following them, with no
// partner to choose; its contact stays its own. "Eksterna" brings back the recipient's own values.
TEST_F(ZevaEditorTest, TheSenderStandsInAsTheRecipientOfAnInternalNote)
{
    ZevaEditor* e = open();
    // The recipient's own values are typed before the switch; they are what has to come back at
    // the end, after the internal note has hidden them.
    e->field(QStringLiteral("primalac.naziv"))->setText(QStringLiteral("Kupac d.o.o."));
    e->field(QStringLiteral("primalac.pib"))->setText(QStringLiteral("110001115"));
    QComboBox* tip = e->findChild<QComboBox*>(QString(), Qt::FindChildrenRecursively);
    // The type dropdown is recognised by having both choices. The combo found in the line above is
    // just a starting value and is replaced as soon as a match turns up.
    for (QComboBox* c : e->findChildren<QComboBox*>())
        tip = c->findText(QStringLiteral("Interna")) >= 0 && c->findText(QStringLiteral("Eksterna")) >= 0 ? c : tip;
    ASSERT_EQ(tip->currentText(), QStringLiteral("Eksterna"));
    tip->setFocus();
    QTest::keyClick(tip, Qt::Key_Down);
    ASSERT_EQ(tip->currentText(), QStringLiteral("Interna"));
    QScrollArea* scroll = tabByKeys(e, 1);
    ASSERT_NE(scroll, nullptr);
    // The sender's values are shown in fields of their own, named after the recipient's field with
    // ".posiljalac" added. The recipient's fields lie hidden beneath them and are not overwritten,
    // which is how they can return unchanged.
    const auto mirror = [e](const char* key) {
        return e->findChild<QLineEdit*>(QStringLiteral("primalac.") + QLatin1String(key) + QStringLiteral(".posiljalac"));
    };
    ASSERT_TRUE(waitUntil([&] { return mirror("naziv") && mirror("naziv")->isVisible(); }));
    EXPECT_TRUE(e->choosePartnerButton()->isHidden());
    EXPECT_TRUE(e->chooseBranchButton()->isHidden()) << "no partner's branch for the firm itself";
    for (const char* key : {"naziv", "ulica", "mesto", "postanski_broj", "pib", "maticni_broj", "jbkjs"}) {
        QLineEdit* shown = mirror(key);
        ASSERT_NE(shown, nullptr) << key;
        EXPECT_TRUE(shown->isVisible()) << key;
        EXPECT_TRUE(shown->isReadOnly()) << key;
        // Each field shown is compared with the sender's own, its caption included, and the
        // recipient's counterpart must be hidden, so that no value appears twice.
        EXPECT_EQ(shown->text(), e->field(QStringLiteral("posiljalac.") + QLatin1String(key))->text()) << key;
        EXPECT_FALSE(e->field(QStringLiteral("primalac.") + QLatin1String(key))->isVisible()) << key;
        EXPECT_EQ(captionOf(shown), captionOf(e->field(QStringLiteral("posiljalac.") + QLatin1String(key)))) << key;
    }
    EXPECT_TRUE(e->field(QStringLiteral("primalac.kontakt"))->isVisible());
    EXPECT_FALSE(e->field(QStringLiteral("primalac.kontakt"))->isReadOnly());
    // An edit of the sender shows at once in the recipient's section.
    QLineEdit* senderName = e->field(QStringLiteral("posiljalac.naziv"));
    senderName->setFocus();
    senderName->selectAll();
    QTest::keyClicks(senderName, QStringLiteral("Demo Magacin"));
    EXPECT_EQ(mirror("naziv")->text(), QStringLiteral("Demo Magacin"));
    test::saveScreenshot(m_window.get(), QStringLiteral("zeva_editor_internal_recipient"));

    tip->setFocus();
    QTest::keyClick(tip, Qt::Key_Up);
    ASSERT_EQ(tip->currentText(), QStringLiteral("Eksterna"));
    ASSERT_TRUE(waitUntil([&] { return e->field(QStringLiteral("primalac.naziv"))->isVisible(); }));
    // The sender's copies are hidden again and both buttons come back, so the recipient can be
    // chosen from the partners as before.
    EXPECT_FALSE(mirror("naziv")->isVisible());
    EXPECT_FALSE(e->choosePartnerButton()->isHidden());
    EXPECT_FALSE(e->chooseBranchButton()->isHidden());
    EXPECT_EQ(e->field(QStringLiteral("primalac.naziv"))->text(), QStringLiteral("Kupac d.o.o.")) << "kept unseen";
    EXPECT_EQ(e->field(QStringLiteral("primalac.pib"))->text(), QStringLiteral("110001115"));
}
