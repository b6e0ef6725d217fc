// The partner dialog with the register look-up, the new partner from the register, and export
// and print of a list, over the real zuv_server and its fixture register.

#include "code_lists/code_list_test_support.h"
#include "code_lists/sifarnici_home.h"
#include "code_lists/sifarnik_dialogs.h"
#include "code_lists/common/zuv_browse_export.h"
#include "code_lists/common/zuv_code_list_field.h"
#include "code_lists/common/zuv_row_picker.h"
#include "code_lists/sifarnik_export.h"
#include "code_lists/sifarnik_list_page.h"

#include "app/desktop/zuv_native_preview.h"
#include "app/server/zuv_permission_cache.h"
#include "app/export/zuv_export_test_support.h"
#include "platform/zuv_standard_paths.h"
#include "code_lists/common/zuv_dictionary_report_progress.h"
#include "ui/desktop/table_window_preferences.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/desktop/zuv_services_test_support.h"
#include "ui/widgets/zuv_button_style.h"
#include "ui/widgets/zuv_elided_label.h"
#include "ui/widgets/zuv_icon_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QTabWidget>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QGuiApplication>
#include <QScreen>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

using namespace zuv;
using namespace zuv::test;

namespace {

// Runs the partner dialog as a coroutine beside the test body: openDialog starts it and returns
// the dialog's content, the test drives that content with keys and clicks, and m_result receives
// the answer of showPartnerDetails once the dialog closes. Waiting for m_result to hold a value is
// therefore how these tests learn that the dialog has gone.
class PartnerDialogTest : public CodeListSuite
{
protected:
    // BareWindowPartnerDialogTest overrides this and calls the suite's SetUp directly, so the
    // provide call here is the one difference between the two fixtures.
    void SetUp() override
    {
        // The suite's SetUp goes first, because m_services, used on the next line, belongs to it.
        CodeListSuite::SetUp();
        // With these dialogs provided, F2 in a code field opens the code lists' own page; without
        // them the field falls back to the plain row picker.
        m_services->provide(ZuvCodeListDialogs{sifarniciPickerOpener(), {}, {}});
    }

    // The partner dialog over the window for a row; the dialog's content once shown.
    PartnerDetailsDialog* openDialog(const QVariantMap& partner, const AppSession* session = nullptr,
                                     QJsonObject permissions = fullRights())
    {
        // Clears the answer of a dialog opened earlier in the same test. Otherwise a wait for
        // m_result.has_value() on the second dialog would succeed at once with the first one's
        // value.
        m_result.reset();
        // The lambda captures nothing and takes the fixture, session, row and rights as
        // parameters, because coroutine parameters are copied into the coroutine's frame while
        // captures would die with the temporary lambda, before the dialog is answered. The task
        // itself sits in a member so that it outlasts this call.
        m_running = std::make_unique<QCoro::Task<void>>(
            [](PartnerDialogTest* self, AppSession s, QVariantMap row, QJsonObject p) -> QCoro::Task<void> {
                self->m_result = co_await showPartnerDetails(self->m_window.get(), s, row, p);
            }(this, session ? *session : m_session, partner, permissions));
        PartnerDetailsDialog* dialog = nullptr;
        // The condition stores the pointer and tests it in one step. It is EXPECT and not ASSERT
        // because a fatal assertion cannot be used in a function that returns a value; on a
        // timeout the caller gets null.
        EXPECT_TRUE(waitUntil([&] { return (dialog = m_window->findChild<PartnerDetailsDialog*>()) != nullptr; }));
        return dialog;
    }

    // Partner 3 as the server lists it, with neither a carrier nor a salesperson.
    QVariantMap partnerWithoutCodes()
    {
        // Stays empty when the server lists no partner with code 3, and the callers assert on
        // that. The two codes are blanked in this copy alone, not on the server, so a carrier that
        // another test saved for partner 3 does not show up in the dialog opened from it.
        QVariantMap partner;
        for (const QJsonValue& v : api().sifarniciList("partneri", ZuvServerProcess::demoFirmId(), "2026", s_token).result().value("data").toArray()) {
            // Codes can be padded with leading blanks, as in "    3", so the comparison is made on
            // the trimmed text.
            if (v.toObject().value("sifra").toString().trimmed() == u"3")
                partner = v.toObject().toVariantMap();
        }
        // Without this check the two inserts would turn a missing partner into a map with two
        // keys, and the callers' isEmpty assertion would no longer notice that the partner was not
        // found.
        if (!partner.isEmpty()) {
            partner.insert("pp_prev", "");
            partner.insert("komer", "");
        }
        return partner;
    }

    // The default rights of openDialog, handed to the dialog as an argument. They do not settle
    // who may change the salesperson: the test of the main operator passes this same object for
    // both sessions and expects different answers.
    static QJsonObject fullRights()
    {
        return {{"can_add", true}, {"can_edit", true}, {"can_delete", true}, {"direct_zuv", true}, {"is_supervisor", true}};
    }

    // Presses "NBS" and waits for the dialog it brings up.
    void lookUp(PartnerDetailsDialog* dialog, const QString& expectedButton)
    {
        // Checked first because click() on a disabled button does nothing, and the failure would
        // then surface as a timeout below. The assertions here leave this helper alone; the
        // calling test goes on after them. The expected button tells the outcomes apart: "Popuni
        // prazna polja" for a company found, "U redu" for a failure message.
        ASSERT_TRUE(dialog->nbsButton()->isEnabled());
        dialog->nbsButton()->click();
        ASSERT_TRUE(waitUntil([&] { return dialogButton(m_window.get(), expectedButton) != nullptr; }))
            << dialogText(m_window.get()).toStdString();
    }

    // Holds the running showPartnerDetails call; each openDialog replaces it.
    std::unique_ptr<QCoro::Task<void>> m_running;
    // Has three states: no value while the dialog is open, false when it closed without a save,
    // true when a save reached the server.
    std::optional<bool> m_result;
};

} // namespace

// The partner is stored with a name, a PIB and an e-mail but no address, place or account, which
// gives the register both filled fields to leave alone and empty ones to fill.
TEST_F(PartnerDialogTest, RegisterFillsOnlyTheEmptyFieldsAndTheSaveReachesTheServer)
{
    // The save below sends no code, so the row is looked up by its PIB afterwards to learn the
    // code it was stored under.
    QJsonObject created;
    // Waits for the save to finish before the list is read, or the new row might not be in it yet.
    api().sifarniciSave("partneri", ZuvServerProcess::demoFirmId(), "2026",
                        QJsonObject{{"naziv", "Agro (naš naziv)"}, {"pib", "108200006"}, {"email", "agro@example.invalid"}}, s_token)
        .waitForFinished();
    for (const QJsonValue& v : api().sifarniciList("partneri", ZuvServerProcess::demoFirmId(), "2026", s_token).result().value("data").toArray()) {
        if (v.toObject().value("pib").toString() == u"108200006")
            created = v.toObject();
    }
    ASSERT_FALSE(created.isEmpty());
    PartnerDetailsDialog* dialog = openDialog(created.toVariantMap());
    // The title uses the code without its padding, followed by the partner's own name and not the
    // register's.
    EXPECT_TRUE(dialog->titleText().startsWith("Partner " + created.value("sifra").toString().trimmed() + " - Agro"));
    lookUp(dialog, "Popuni prazna polja");
    const QString preview = dialogText(m_window.get());
    EXPECT_TRUE(preview.contains("naziv: Agro Bačka d.o.o.")) << preview.toStdString();
    EXPECT_TRUE(preview.contains("1. račun banke: 160-0000000100000-97"));
    saveScreenshot(m_window.get(), "code_lists_partner_register_preview");
    ASSERT_TRUE(clickDialogButton(m_window.get(), "Popuni prazna polja"));
    // The answer to the preview is handled by the waiting coroutine, so the fields are read once
    // the dialog is idle again and not straight after the click.
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy(); }));
    // The name and the e-mail had text and stay as they were, although the register's name is
    // "Agro Bačka d.o.o."; the address, the place and the account were empty and take the
    // register's values.
    EXPECT_EQ(dialog->field("naziv")->text(), "Agro (naš naziv)");
    EXPECT_EQ(dialog->field("adresa")->text(), "Bulevar oslobođenja 45");
    EXPECT_EQ(dialog->field("posta")->text(), "21000 Novi Sad") << "the place with its postal number";
    EXPECT_EQ(dialog->field("zirorac")->text(), "160-0000000100000-97");
    EXPECT_EQ(dialog->field("email")->text(), "agro@example.invalid");
    saveScreenshot(m_window.get(), "code_lists_partner_dialog");
    dialog->saveButton()->click();
    // The notice is the sign that the server has accepted the save; closing before it appears
    // would test a different path.
    ASSERT_TRUE(waitUntil([&] { return dialog->notice() == "Podaci partnera su sačuvani."; })) << dialog->notice().toStdString();
    dialog->closeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return m_result.has_value(); }));
    // True although the dialog was left by its close button: the answer says whether a save
    // reached the server, not how the dialog was closed.
    EXPECT_TRUE(*m_result);
    // Reads the list again from the server, so the check covers what was stored and not what the
    // fields show. Both codes come from the server with the same padding and can be compared
    // untrimmed.
    for (const QJsonValue& v : api().sifarniciList("partneri", ZuvServerProcess::demoFirmId(), "2026", s_token).result().value("data").toArray()) {
        if (v.toObject().value("sifra") == created.value("sifra")) {
            EXPECT_EQ(v.toObject().value("adresa").toString(), "Bulevar oslobođenja 45");
            EXPECT_EQ(v.toObject().value("posta").toString().trimmed(), "21000 Novi Sad") << "stored with its postal number";
        }
    }
}

// The dialog takes its row as given, so a made-up partner is enough here; the PIB alone decides
// which company the register returns. Reaching "Popuni prazna polja" also shows that a company
// struck from the register can still be used to fill the fields.
TEST_F(PartnerDialogTest, ClosedCompanyShowsItsStatusFirst)
{
    PartnerDetailsDialog* dialog = openDialog({{"sifra", "  999"}, {"naziv", "Cvećara"}, {"pib", "109546235"}});
    lookUp(dialog, "Popuni prazna polja");
    // startsWith and not contains, since the order is the point: the status must be the first line
    // under the title, ahead of the company's data.
    EXPECT_TRUE(dialogText(m_window.get()).startsWith("NBS podaci\nStatus u registru: Brisan iz registra"))
        << dialogText(m_window.get()).toStdString();
    ASSERT_TRUE(clickDialogButton(m_window.get(), "Otkaži"));
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy(); }));
    // Cancelling the preview must leave the empty field empty.
    EXPECT_EQ(dialog->field("adresa")->text(), "");
}

TEST_F(PartnerDialogTest, CompanyMissingFromTheRegisterOrAServerThatIsDownGiveTheirTexts)
{
    // The first listed partner's PIB, which the list knows but the fixture register is expected
    // not to find.
    const QString pib = api().sifarniciList("partneri", ZuvServerProcess::demoFirmId(), "2026", s_token)
                            .result()
                            .value("data")
                            .toArray()
                            .at(0)
                            .toObject()
                            .value("pib")
                            .toString();
    PartnerDetailsDialog* dialog = openDialog({{"sifra", "    1"}, {"naziv", "Neko"}, {"pib", pib}});
    // A failed look-up brings up a message with "U redu" and no offer to fill the fields.
    lookUp(dialog, "U redu");
    EXPECT_TRUE(dialogText(m_window.get()).contains("NBS provera nije uspela"));
    EXPECT_TRUE(dialogText(m_window.get()).contains("Firma nije pronađena u registru NBS.")) << dialogText(m_window.get()).toStdString();
    ASSERT_TRUE(clickDialogButton(m_window.get(), "U redu"));
    ASSERT_TRUE(waitUntil([&] { return !dialog->isBusy(); }));
    dialog->closeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return m_result.has_value(); }));
    // Nothing was saved, so the answer is false and the caller has no reason to reload its list.
    EXPECT_FALSE(*m_result);

    // A copy of the session is pointed at an address where no server is expected to answer;
    // m_session keeps the working one. The PIB is that of a company the register does have, so the
    // failure can come from the connection alone.
    AppSession down = m_session;
    down.workServerUrl = QStringLiteral("http://127.0.0.1:9");
    dialog = openDialog({{"sifra", "    1"}, {"naziv", "Neko"}, {"pib", "108200006"}}, &down);
    lookUp(dialog, "U redu");
    const QString text = dialogText(m_window.get());
    EXPECT_TRUE(text.contains("NBS provera nije uspela"));
    // The reason for a failed connection is not pinned to one wording. The text must be more than
    // five characters longer than the title, which shows that some reason follows it.
    EXPECT_GT(text.size(), QString("NBS provera nije uspela").size() + 5) << text.toStdString();
    ASSERT_TRUE(clickDialogButton(m_window.get(), "U redu"));
    EXPECT_EQ(dialog->field("adresa")->text(), "");
}

// The salesperson of a partner belongs to the main operator, "00".
TEST_F(PartnerDialogTest, OnlyTheMainOperatorChangesTheSalesperson)
{
    // The row has no "komer" key, yet the salesperson's field is there to be asked about: it is
    // shown whatever the row holds, unlike the other details.
    PartnerDetailsDialog* main = openDialog({{"sifra", "    5"}, {"naziv", "Neko"}, {"pib", ""}});
    EXPECT_TRUE(main->canChangeSalesperson());
    EXPECT_FALSE(main->field("komer")->isReadOnly());
    EXPECT_FALSE(main->nbsButton()->isEnabled()) << "no stored PIB";
    main->closeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return m_result.has_value(); }));
    // The second session is that of operator "01". The rights passed to both dialogs are the same,
    // so the read-only field follows from the session.
    const AppSession other = sessionFor("01", s_token01);
    PartnerDetailsDialog* limited = openDialog({{"sifra", "    5"}, {"naziv", "Neko"}}, &other);
    EXPECT_FALSE(limited->canChangeSalesperson());
    EXPECT_TRUE(limited->field("komer")->isReadOnly());
}

namespace {

// Covers the flow that starts on the partner list: search form, register answer, then the edit
// dialog. The tests keep the flow's task in a local variable, drive the dialogs it opens and wait
// for the task to be ready or the page to be idle.
class NewPartnerTest : public CodeListSuite
{
protected:
    void SetUp() override
    {
        CodeListSuite::SetUp();
        m_services->provide(ZuvCodeListDialogs{sifarniciPickerOpener(), {}, {}});
    }

    SifarnikListPage* openPartners()
    {
        // The page is a child of the window, so the window's destruction also deletes it. The wait
        // matters because the callers read rows() and select rows straight after this call.
        auto* page = new SifarnikListPage(m_session, "partneri", "Poslovni partneri", {}, m_window.get());
        page->resize(m_window->size());
        page->show();
        EXPECT_TRUE(waitUntil([page] { return !page->isLoading(); }));
        return page;
    }

    // The change form ("Izmena") of a partner, as the register flow opens it; its answer lands in *out.
    QCoro::Task<void> changePartner(std::optional<bool>* out)
    {
        // The row does not have to exist on the server: the edit dialog leaves the values in
        // lastSifarnikEditValues and saving is up to its caller. The request's three flags are
        // editable, creating and supervisor, so this is a change and not a new record. As a member
        // coroutine it uses the fixture and *out until the dialog closes, and both must live that
        // long.
        const QVariantMap row{{"sifra", "  777"}, {"naziv", "Stari naziv"}, {"pib", "108111111"}};
        *out = co_await showSifarnikEditDialog(m_window.get(), m_session, {QStringLiteral("partneri"), row, {}, true, false, false});
    }

    void search(const QString& pib, const QString& racun = {})
    {
        // Also works when the form is already open, as the wait then succeeds at once. Both fields
        // are set on each call, since the form may open with the selected partner's PIB in it;
        // that is what makes search("") a truly blank search.
        ASSERT_TRUE(waitUntil([&] { return dialogButton(m_window.get(), "Proveri") != nullptr; }));
        ZuvDialogSurface* surface = ZuvDialogSurface::topmost(m_window.get());
        surface->findChild<QLineEdit*>("pib")->setText(pib);
        surface->findChild<QLineEdit*>("racun")->setText(racun);
        ASSERT_TRUE(clickDialogButton(m_window.get(), "Proveri"));
    }
};

} // namespace

// The register search starts from the selected partner's PIB, so Enter asks about that partner.
TEST_F(NewPartnerTest, RegisterSearchStartsFromTheSelectedPartnersPib)
{
    SifarnikListPage* page = openPartners();
    int withPib = -1;
    // Stops at the first row with a PIB; withPib stays at -1 when there is none, and the assertion
    // below ends the test instead of selecting row -1.
    for (int i = 0; i < page->rows().size() && withPib < 0; ++i) {
        if (!page->rows()[i].value("pib").toString().trimmed().isEmpty())
            withPib = i;
    }
    ASSERT_GE(withPib, 0);
    page->setSelected(withPib);
    const QString pib = page->rows()[withPib].value("pib").toString().trimmed();
    auto flow = page->nbsNewPartner();
    ASSERT_TRUE(waitUntil([&] { return dialogButton(m_window.get(), "Proveri") != nullptr; }));
    auto* field = ZuvDialogSurface::topmost(m_window.get())->findChild<QLineEdit*>("pib");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), pib);
    // The focus is waited for because it may arrive after the form has been shown.
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    ASSERT_TRUE(clickDialogButton(m_window.get(), "Odustani"));
    // Cancelling the search form must end the whole flow, not just close the form.
    ASSERT_TRUE(waitUntil([&] { return flow.isReady(); }));
}

// Follows a company that is not yet a partner from the register to the stored row: the preview,
// the prefilled edit form, the page's save and the selection of the new row.
TEST_F(NewPartnerTest, RegisterCompanyBecomesANewPartnerWithTheNextCode)
{
    SifarnikListPage* page = openPartners();
    // Counted before the flow so that exactly one more row can be expected after it.
    const qsizetype before = page->allRowCount();
    auto flow = page->nbsNewPartner();
    search("108279190");
    ASSERT_TRUE(waitUntil([&] { return dialogButton(m_window.get(), "Dodaj novog partnera") != nullptr; }));
    // The register's values under the partner dialog's labels ("PIB", "MATBR", the accounts by
    // their number); only the name, address and place keep their keys.
    const QString preview = dialogText(m_window.get());
    EXPECT_TRUE(preview.contains("naziv: Mlekara Zlatibor d.o.o.\nPIB: 108279190")) << preview.toStdString();
    EXPECT_FALSE(preview.contains("pib:") || preview.contains("matbr:") || preview.contains("zirorac")) << preview.toStdString();
    ASSERT_TRUE(clickDialogButton(m_window.get(), "Dodaj novog partnera")) << dialogText(m_window.get()).toStdString();
    ASSERT_TRUE(waitUntil([&] { return m_window->findChild<SifarnikEditDialog*>() != nullptr; }));
    auto* edit = m_window->findChild<SifarnikEditDialog*>();
    EXPECT_EQ(edit->field("naziv")->text(), "Mlekara Zlatibor d.o.o.");
    EXPECT_EQ(edit->field("posta")->text(), "31310 Čajetina") << "the place with its postal number";
    // The flow proposes a code by itself; the test types none.
    EXPECT_FALSE(edit->field("sifra")->text().trimmed().isEmpty());
    ASSERT_TRUE(clickDialogButton(m_window.get(), "Snimi"));
    // Waits for the count and for the page to be idle, because the selection checked next is made
    // by the same flow.
    ASSERT_TRUE(waitUntil([&] { return page->allRowCount() == before + 1 && !page->isBusy(); }));
    // selected() is optional, so it is asserted before it is dereferenced. The row it points at
    // must be the new partner, which shows that the list was reloaded and moved to it.
    ASSERT_TRUE(page->selected());
    EXPECT_EQ(page->rows().at(*page->selected()).value("pib").toString(), "108279190");
    for (const QJsonValue& v : api().sifarniciList("partneri", ZuvServerProcess::demoFirmId(), "2026", s_token).result().value("data").toArray()) {
        if (v.toObject().value("pib").toString() == u"108279190")
            EXPECT_EQ(v.toObject().value("posta").toString().trimmed(), "31310 Čajetina") << "stored with its postal number";
    }
}

// "Predloži" takes the server's next code, "Proveri" says whether a code is free or taken.
TEST_F(NewPartnerTest, AProposedCodeIsFreeAndATakenOneIsNamed)
{
    // Needs at least one listed partner, whose code then serves as the taken one.
    SifarnikListPage* page = openPartners();
    ASSERT_GT(page->allRowCount(), 0);
    const QString taken = page->rows().at(0).value("sifra").toString();
    // An empty row with the creating flag set gives the form of a new record, the one in which the
    // code can be typed.
    auto flow = showSifarnikEditDialog(m_window.get(), m_session, {QStringLiteral("partneri"), {}, {}, true, true, false});
    SifarnikEditDialog* edit = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (edit = m_window->findChild<SifarnikEditDialog*>()) != nullptr; }));
    ASSERT_NE(edit->suggestButton(), nullptr);
    ASSERT_NE(edit->checkButton(), nullptr);
    // Pressed by Space on the focused button and not by click(), so the keyboard's way to the two
    // buttons is covered too.
    const auto press = [](QPushButton* b) {
        b->setFocus();
        QTest::keyClick(b, Qt::Key_Space);
    };
    press(edit->suggestButton());
    ASSERT_TRUE(waitUntil([&] { return !edit->field("sifra")->text().trimmed().isEmpty(); })) << edit->errorText().toStdString();
    const QString proposed = edit->field("sifra")->text();
    press(edit->checkButton());
    ASSERT_TRUE(waitUntil([&] { return dialogText(m_window.get()).contains(QStringLiteral("Nova šifra je u redu")); }))
        << dialogText(m_window.get()).toStdString();
    // Looks for the whole sentence with the proposed code and the full stop, so a message that
    // named some other code would fail.
    EXPECT_TRUE(dialogText(m_window.get()).contains(QStringLiteral("Nova šifra je u redu: ") + proposed + u'.'));
    ASSERT_TRUE(clickDialogButton(m_window.get(), "U redu"));

    // The code is typed without its padding; the check must still recognise it as the one in the
    // list.
    edit->field("sifra")->setText(taken.trimmed());
    press(edit->checkButton());
    ASSERT_TRUE(waitUntil([&] { return dialogText(m_window.get()).contains(QStringLiteral("Šifra već postoji: ")); }))
        << dialogText(m_window.get()).toStdString();
    EXPECT_TRUE(dialogText(m_window.get()).contains(QStringLiteral(". Unesite drugu šifru.")));
    ASSERT_TRUE(clickDialogButton(m_window.get(), "U redu"));

    edit->field("sifra")->clear();
    press(edit->checkButton());
    // Read without waiting: an empty code is refused on the spot, so the error must be there when
    // the key press returns.
    EXPECT_EQ(edit->errorText(), QStringLiteral("Unesite šifru za proveru."));
    // The code is empty again, as it was when the form opened, so no question about dropping
    // changes stands between this click and the form closing.
    ASSERT_TRUE(clickDialogButton(m_window.get(), "Odustani"));
    ASSERT_TRUE(waitUntil([&] { return m_window->findChild<SifarnikEditDialog*>() == nullptr; }));
}

// An existing partner whose address the register leaves empty keeps its own address in the edit.
TEST_F(NewPartnerTest, ExistingPartnerIsProposedWithTheRegisterDataOverItsOwn)
{
    // The stored partner differs from the register's answer in its name and has an address where
    // the answer has none, so the two merge rules can be told apart.
    api().sifarniciSave("partneri", ZuvServerProcess::demoFirmId(), "2026",
                        QJsonObject{{"naziv", "Građevinar stari d.o.o."}, {"pib", "108358381"}, {"adresa", "Naša adresa 1"}}, s_token)
        .waitForFinished();
    // The server is told to give this fixed reply for the register request, which makes the empty
    // address part of the test instead of depending on the fixture register.
    server::test::setFault(s_server->url(), "GET", "/tools/nbs-company", 200,
                           R"({"ok":true,"firma":{"naziv":"Građevinar Niš a.d.","pib":"108358381","adresa":"","mesto":"Niš"},"racuni":[]})");
    SifarnikListPage* page = openPartners();
    auto flow = page->nbsNewPartner();
    search("108358381");
    ASSERT_TRUE(waitUntil([&] { return dialogButton(m_window.get(), "Promeni podatke partnera") != nullptr; }));
    EXPECT_TRUE(dialogText(m_window.get()).contains("Partner postoji na šifri "));
    // The name's own closing dot ends the sentence; no second one follows it.
    EXPECT_TRUE(dialogText(m_window.get()).contains(": Građevinar stari d.o.o.\n")) << dialogText(m_window.get()).toStdString();
    EXPECT_FALSE(dialogText(m_window.get()).contains("d.o.o.."));
    ASSERT_TRUE(clickDialogButton(m_window.get(), "Promeni podatke partnera"));
    ASSERT_TRUE(waitUntil([&] { return m_window->findChild<SifarnikEditDialog*>() != nullptr; }));
    auto* edit = m_window->findChild<SifarnikEditDialog*>();
    // The register's name replaces the stored one, while the empty address does not overwrite
    // "Naša adresa 1". The code is read-only because the row already exists.
    EXPECT_EQ(edit->field("naziv")->text(), "Građevinar Niš a.d.");
    EXPECT_EQ(edit->field("adresa")->text(), "Naša adresa 1");
    EXPECT_TRUE(edit->field("sifra")->isReadOnly());
    ASSERT_TRUE(clickDialogButton(m_window.get(), "Odustani"));
    ASSERT_TRUE(waitUntil([&] { return !page->isBusy(); }));
}

// A search with both fields empty ends with a notice on the page; no preview or message has to be
// dismissed, and the page is free again.
TEST_F(NewPartnerTest, BlankSearchOnlyAsksForANumber)
{
    SifarnikListPage* page = openPartners();
    auto flow = page->nbsNewPartner();
    search("");
    ASSERT_TRUE(waitUntil([&] { return !page->notice().isEmpty(); }));
    EXPECT_EQ(page->notice(), "Unesite PIB, matični broj ili račun banke.");
    EXPECT_FALSE(page->isBusy());
}

// The search form and the register's preview as the user meets them; the page stays busy, and its
// "NBS" button off, until the flow ends.
TEST_F(NewPartnerTest, SearchFormAndPreviewAreDrawnWhileThePageStaysBusy)
{
    // A fixed reply for a company the test expects not to be in the partner list, so that the flow
    // offers to add it.
    server::test::setFault(s_server->url(), "GET", "/tools/nbs-company", 200,
                           R"({"ok":true,"firma":{"naziv":"Pekara Zora d.o.o.","pib":"109999991","maticni_broj":"21999991",)"
                           R"("adresa":"Kralja Petra 5","mesto":"Valjevo"},"racuni":[]})");
    SifarnikListPage* page = openPartners();
    QPushButton* nbs = page->action("NBS");
    ASSERT_NE(nbs, nullptr);
    EXPECT_TRUE(nbs->isEnabled());
    auto flow = page->nbsNewPartner();
    ASSERT_TRUE(waitUntil([&] { return dialogButton(m_window.get(), "Proveri") != nullptr; }));
    ZuvDialogSurface* form = ZuvDialogSurface::topmost(m_window.get());
    QStringList labels;
    // Hidden and empty labels are left out, so the list holds what the user can read.
    for (QLabel* l : form->findChildren<QLabel*>())
        if (l->isVisible() && !l->text().isEmpty())
            labels.append(l->text());
    for (const char* label : {"NBS – pretraga partnera", "PIB", "Matični broj", "Račun banke"})
        EXPECT_TRUE(labels.contains(QString::fromUtf8(label))) << label << " in " << labels.join('|').toStdString();
    // One field under the other, each 420 wide at least; the two numbers ask for a digit keyboard.
    const struct {
        const char* name;
        bool digits;
    } fields[] = {{"pib", true}, {"matbr", true}, {"racun", false}};
    // Starts below zero so that a first field at the very top of the form would pass as well. Each
    // later field must start lower than the one before.
    int lastTop = -1;
    for (const auto& f : fields) {
        auto* edit = form->findChild<QLineEdit*>(f.name);
        ASSERT_NE(edit, nullptr) << f.name;
        EXPECT_GE(edit->width(), 420) << f.name;
        // The position is mapped to the form because y() is relative to the field's own parent,
        // and the fields need not share one.
        EXPECT_GT(edit->mapTo(form, QPoint()).y(), lastTop) << f.name;
        lastTop = edit->mapTo(form, QPoint()).y();
        EXPECT_EQ(bool(edit->inputMethodHints() & Qt::ImhDigitsOnly), f.digits) << f.name;
    }
    EXPECT_NE(dialogButton(m_window.get(), "Odustani"), nullptr);
    saveScreenshot(m_window.get(), "code_lists_nbs_search");

    // The form is still open from the checks above, so this fills in and submits that same form.
    search("109999991");
    ASSERT_TRUE(waitUntil([&] { return dialogButton(m_window.get(), "Dodaj novog partnera") != nullptr; }))
        << dialogText(m_window.get()).toStdString();
    EXPECT_TRUE(dialogText(m_window.get()).contains("Pekara Zora d.o.o.")) << dialogText(m_window.get()).toStdString();
    EXPECT_NE(dialogButton(m_window.get(), "Otkaži"), nullptr);
    auto* scroll = ZuvDialogSurface::topmost(m_window.get())->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_GE(scroll->width(), 600);
    // The page is still busy while the preview waits for an answer, not just while the register is
    // being asked. That keeps the button disabled and a second flow from starting over the first.
    EXPECT_TRUE(page->isBusy());
    EXPECT_FALSE(nbs->isEnabled()) << "a second flow cannot start";
    saveScreenshot(m_window.get(), "code_lists_nbs_new_partner");
    ASSERT_TRUE(clickDialogButton(m_window.get(), "Otkaži"));
    // The page's state is read once the flow's task has finished, since it becomes idle at the
    // flow's end.
    ASSERT_TRUE(waitUntil([&] { return flow.isReady(); }));
    EXPECT_FALSE(page->isBusy());
    EXPECT_TRUE(nbs->isEnabled());
}

// Searched by a bank account alone, the firm is matched by the first account the register gives,
// not by the one typed.
TEST_F(NewPartnerTest, AnAccountSearchMatchesByTheRegistersFirstAccount)
{
    // Stored with an account and no PIB, so the account is the one number that can lead to this
    // partner.
    api().sifarniciSave("partneri", ZuvServerProcess::demoFirmId(), "2026",
                        QJsonObject{{"naziv", "Firma po računu d.o.o."}, {"zirorac", "160-0000000012345-67"}}, s_token)
        .waitForFinished();
    // The reply has no PIB either, and the first of its two accounts is the stored partner's.
    server::test::setFault(s_server->url(), "GET", "/tools/nbs-company", 200,
                           R"({"ok":true,"firma":{"naziv":"Firma po računu"},"racuni":[{"racun":"160-0000000012345-67"},)"
                           R"({"racun":"205-0000000000001-11"}]})");
    SifarnikListPage* page = openPartners();
    auto flow = page->nbsNewPartner();
    // The typed account equals neither of the two in the reply nor the partner's. If the flow
    // matched by the typed number, it would report the partner as missing.
    search(QString(), QStringLiteral("999-0000000000001-99"));
    ASSERT_TRUE(waitUntil([&] { return dialogText(m_window.get()).contains("Partner postoji na šifri "); }))
        << dialogText(m_window.get()).toStdString();
    EXPECT_TRUE(dialogText(m_window.get()).contains("Firma po računu d.o.o.")) << dialogText(m_window.get()).toStdString();
    ASSERT_TRUE(clickDialogButton(m_window.get(), "Otkaži"));
    ASSERT_TRUE(waitUntil([&] { return flow.isReady() && !page->isBusy(); }));
}

// Without the edit right an existing partner is only shown ("Zatvori"); without the add right a
// missing one is only named, and the register's data are not shown.
TEST_F(NewPartnerTest, WithoutRightsTheRegisterFlowOnlyInforms)
{
    // The permissions reply lets the list open but refuses adding, editing and deleting, both in
    // the general flags and in those of the partner list.
    server::test::setFault(s_server->url(), "GET", "/sifarnici/permissions", 200,
                           R"({"ok":true,"can_open":true,"can_add":false,"can_edit":false,"can_delete":false,)"
                           R"("direct_zuv":true,"apl":"R","sif_prava":{"s_pp":{"active":true,"add":false,"edit":false,"delete":false}}})",
                           "application/json", 0, 20);
    // Rights already cached for this operator would be used in place of the reply set above, so
    // the cache is emptied before the page opens. The guard below empties it again when the test
    // ends, including when an ASSERT returns early.
    ZuvPermissionCache::clear();
    // The tests after this one meet the operator's own rights again.
    const auto forget = qScopeGuard([] { ZuvPermissionCache::clear(); });
    SifarnikListPage* page = openPartners();
    ASSERT_FALSE(page->canEdit());
    ASSERT_FALSE(page->canAdd());
    // A listed partner's PIB goes both into the register's reply and into the search, so the flow
    // is bound to find that partner.
    const QString known = page->rows().at(0).value("pib").toString().trimmed();
    ASSERT_FALSE(known.isEmpty());

    server::test::setFault(s_server->url(), "GET", "/tools/nbs-company", 200,
                           QStringLiteral(R"({"ok":true,"firma":{"naziv":"Poznata firma","pib":"%1"},"racuni":[]})").arg(known).toUtf8());
    // For a known partner the data are shown with "Zatvori" alone: neither the offer to change the
    // partner nor the "Otkaži" that goes with it appears.
    auto shown = page->nbsNewPartner();
    search(known);
    ASSERT_TRUE(waitUntil([&] { return dialogButton(m_window.get(), "Zatvori") != nullptr; })) << dialogText(m_window.get()).toStdString();
    EXPECT_TRUE(dialogText(m_window.get()).contains("Partner postoji na šifri ")) << dialogText(m_window.get()).toStdString();
    EXPECT_EQ(dialogButton(m_window.get(), "Promeni podatke partnera"), nullptr);
    EXPECT_EQ(dialogButton(m_window.get(), "Otkaži"), nullptr);
    ASSERT_TRUE(clickDialogButton(m_window.get(), "Zatvori"));
    ASSERT_TRUE(waitUntil([&] { return shown.isReady() && !page->isBusy(); }));

    // The second half uses a company that is not in the list. The operator may not add it, so the
    // message must not contain the name the register returned.
    server::test::setFault(s_server->url(), "GET", "/tools/nbs-company", 200,
                           R"({"ok":true,"firma":{"naziv":"Nova firma bez prava","pib":"109999983"},"racuni":[]})");
    auto missing = page->nbsNewPartner();
    search(QStringLiteral("109999983"));
    ASSERT_TRUE(waitUntil([&] { return dialogText(m_window.get()).contains("Partner ne postoji"); }))
        << dialogText(m_window.get()).toStdString();
    EXPECT_TRUE(dialogText(m_window.get()).contains(QStringLiteral("NBS – partner nije pronađen u šifarniku")));
    EXPECT_TRUE(dialogText(m_window.get())
                    .contains(QStringLiteral("Partner ne postoji u šifarniku. Nemate privilegiju za dodavanje novog partnera.")));
    EXPECT_FALSE(dialogText(m_window.get()).contains("Nova firma bez prava")) << "no register data";
    ASSERT_TRUE(clickDialogButton(m_window.get(), "U redu"));
    ASSERT_TRUE(waitUntil([&] { return missing.isReady() && !page->isBusy(); }));
}

namespace {

// Drives exports from the partner list with the file dialog and, where needed, the mail program
// replaced by functions, so that no system window opens during the tests.
class ExportTest : public CodeListSuite
{
protected:
    void SetUp() override
    {
        CodeListSuite::SetUp();
        m_services->provide(ZuvCodeListDialogs{sifarniciPickerOpener(), {}, {}});
        // Stands in for the save dialog: it records the suggested file name and answers with a
        // fixed path without an extension. The tests then find "lista.xlsx" or "lista.pdf", so the
        // export has to add the extension of the chosen format.
        m_services->provide(ZuvExportSaveServices{[this](QWidget*, const QString& suggested, bool) {
            m_suggested = suggested;
            return m_dir.filePath("lista");
        }});
    }

    SifarnikListPage* openPartners()
    {
        auto* page = new SifarnikListPage(m_session, "partneri", "Poslovni partneri", {}, m_window.get());
        page->resize(m_window->size());
        page->show();
        EXPECT_TRUE(waitUntil([page] { return !page->isLoading(); }));
        return page;
    }

    // Runs Export through its dialogs; grabs the progress window when it shows.
    void exportAs(SifarnikListPage* page, const QString& format, const QString& destination, bool grab = false)
    {
        // The three clicks follow the order of the dialogs: the columns, the format, the
        // destination. The task is local, which is enough because the wait below does not end
        // until the page is idle.
        auto running = page->exportList();
        ASSERT_TRUE(clickDialogButton(m_window.get(), "U redu"));
        ASSERT_TRUE(clickDialogButton(m_window.get(), format));
        ASSERT_TRUE(clickDialogButton(m_window.get(), destination));
        bool grabbed = false;
        ASSERT_TRUE(waitUntil([&] {
            // The progress window may be there for a short time, so it is looked for on each pass
            // of the wait. The screenshot is taken once at most, and a window that was missed does
            // not fail the test.
            if (grab && !grabbed && m_window->findChild<DictionaryReportProgressDialog*>()) {
                saveScreenshot(m_window.get(), "code_lists_export_progress");
                grabbed = true;
            }
            return !page->isBusy();
        }, 60000));
        // No status or message may remain on the page after an export that succeeded.
        EXPECT_EQ(page->statusText(), "");
        EXPECT_EQ(page->message(), "");
    }

    // Made anew for each test and deleted with its files afterwards. The test of the column choice
    // relies on this when it expects an empty folder after a cancel.
    QTemporaryDir m_dir;
    QString m_suggested;
};

} // namespace

TEST_F(ExportTest, ListIsWrittenAsASpreadsheetThatReadsBack)
{
    SifarnikListPage* page = openPartners();
    exportAs(page, "Excel", "Snimi u fajl", true);
    // The suggested name comes from the list's title, with the blank turned into an underscore and
    // the extension of the chosen format added.
    EXPECT_EQ(m_suggested, "Poslovni_partneri.xlsx");
    const QString path = m_dir.filePath("lista.xlsx");
    ASSERT_TRUE(QFile::exists(path));
    // The workbook is read back by a separate library and not by the program's own code. The
    // script prints the row count first, then the first five cells of each of the first four rows,
    // joined by "|".
    const QByteArray script = R"(import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
rows = list(ws.iter_rows(values_only=True))
print(len(rows))
for r in rows[:4]:
    print('|'.join('' if v is None else str(v) for v in r[:5]))
)";
    // Starts at -1 so that a tool which never ran cannot be taken for one that ended with 0.
    int code = -1;
    QString errors;
    const QString out = runTool(systemPython(), {"-c", QString::fromUtf8(script), path}, &code, &errors);
    ASSERT_EQ(code, 0) << errors.toStdString();
    const QStringList lines = out.split('\n');
    const QVariantMap first = page->rows().first();
    // The first printed line is the row count. The checks below search the four printed rows, so
    // the title, the column headings and the first partner all have to stand within them.
    EXPECT_GE(lines.value(0).toInt(), 300 + 3);
    EXPECT_TRUE(out.contains("Poslovni partneri")) << out.toStdString();
    EXPECT_TRUE(out.contains("Šifra|Naziv|Adresa|Mesto|PIB")) << out.toStdString();
    EXPECT_TRUE(out.contains(first.value("naziv").toString())) << out.toStdString();
}

// The keyboard is where the user left it when an export ends: on "Export" (disabled meanwhile, which
// used to leave it on "←"), or on the list.
TEST_F(ExportTest, AfterAnExportTheKeyboardIsBackWhereItWas)
{
    SifarnikListPage* page = openPartners();
    QPushButton* exportButton = nullptr;
    for (QPushButton* b : page->findChildren<QPushButton*>())
        if (b->text() == u"Export")
            exportButton = b;
    ASSERT_NE(exportButton, nullptr);
    // Runs the export twice, once started with the focus on the button and once with it on the
    // table. The casts give the two pointers the common type that the braced list needs.
    for (QWidget* start : {static_cast<QWidget*>(exportButton), static_cast<QWidget*>(page->table())}) {
        SCOPED_TRACE(start->metaObject()->className());
        start->setFocus();
        ASSERT_TRUE(waitUntil([&] { return start->hasFocus(); }));
        // The export's dialogs take the focus while they are open, so finding it back at the start
        // afterwards means that the page restored it. The text after the check names the widget
        // that has the focus instead.
        exportAs(page, "Excel", "Snimi u fajl");
        EXPECT_TRUE(waitUntil([&] { return start->hasFocus(); }))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing") << " "
            << (qobject_cast<QPushButton*>(QApplication::focusWidget()) ? qobject_cast<QPushButton*>(QApplication::focusWidget())->text().toStdString() : "");
    }
}

TEST_F(ExportTest, ListIsWrittenAsAPdfThatReadsBack)
{
    SifarnikListPage* page = openPartners();
    exportAs(page, "PDF", "Snimi u fajl");
    const QString path = m_dir.filePath("lista.pdf");
    ASSERT_TRUE(QFile::exists(path));
    int code = -1;
    // "-layout" keeps the words of one printed line together in the text, which the check of the
    // name depends on, and "-" sends the text to the standard output.
    const QString text = runTool("pdftotext", {"-layout", path, "-"}, &code);
    ASSERT_EQ(code, 0);
    EXPECT_TRUE(text.contains("Poslovni partneri"));
    // A long name wraps inside its column: its first two words stay on the row's first line.
    const QString name = page->rows().first().value("naziv").toString();
    // section takes the first two words, so "Agro Bačka d.o.o." would be looked for as "Agro
    // Bačka".
    EXPECT_TRUE(text.contains(name.section(u' ', 0, 1))) << text.left(1200).toStdString();
    EXPECT_TRUE(text.contains("Strana 1"));
}

TEST_F(ExportTest, MailHandOffFileStaysInTheUsersOwnFolder)
{
    QString handed;
    QString subject;
    // Replaces the mail hand-off and keeps the path and the subject. It writes to the test's
    // locals by reference, so they must outlive the export, which exportAs waits for.
    m_services->provide(SifarnikMailServices{[&](QWidget*, const AppSession&, const QString& path, const QString& s, const QString&) {
        handed = path;
        subject = s;
    }});
    SifarnikListPage* page = openPartners();
    exportAs(page, "PDF", "Pošalji na email");
    ASSERT_FALSE(handed.isEmpty());
    EXPECT_EQ(subject, "Poslovni partneri");
    // The file must lie under the user's local application data and not among the "zuv_sifarnik_"
    // names in the temporary folder.
    EXPECT_TRUE(handed.startsWith(QDir(paths::localAppData()).absolutePath())) << handed.toStdString();
    EXPECT_FALSE(handed.startsWith(QDir::tempPath() + "/zuv_sifarnik_"));
    EXPECT_TRUE(handed.endsWith("/Poslovni_partneri.pdf"));
    // The file still exists after the export has ended, as a mail program would open it later than
    // the hand-off.
    EXPECT_TRUE(QFile::exists(handed));
}

TEST_F(ExportTest, ColumnChoiceNeedsOneColumnAndCancelWritesNothing)
{
    SifarnikListPage* page = openPartners();
    // The export is started and left waiting at its first dialog, the choice of columns, so that
    // the dialog can be examined.
    auto running = page->exportList();
    ASSERT_TRUE(waitUntil([&] { return m_window->findChild<SifarnikExportColumnsDialog*>() != nullptr; }));
    auto* columns = m_window->findChild<SifarnikExportColumnsDialog*>();
    EXPECT_EQ(columns->boxes().size(), 18);
    // As shown: 520 wide, 60 % of the window high, its list's scrollbar always there.
    ASSERT_TRUE(waitUntil([&] { return columns->isVisible() && columns->boxes().first()->isVisible(); }));
    EXPECT_EQ(columns->width(), 520);
    // The height is cut to a whole number: in a window 705 high, 0.6 of it is 423.
    EXPECT_EQ(columns->height(), int(m_window->height() * 0.6));
    auto* list = columns->findChild<QScrollArea*>();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->verticalScrollBar()->isVisible());
    for (const QString& text : {QStringLiteral("Čekiraj sve"), QStringLiteral("Dečekiraj sve")}) {
        QAbstractButton* b = dialogButton(m_window.get(), text);
        ASSERT_NE(b, nullptr) << text.toStdString();
        EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(text)) << text.toStdString() << " is whole";
        // Outlined: a frame in the primary colour round a ground that is not filled with it.
        const QImage painted = b->grab().toImage();
        // One pixel in from the left edge at half height lies on the frame; an eighth of the width
        // and two pixels in lies on the ground. For a button 120 wide the second point is at x =
        // 17.
        const QColor frame = painted.pixelColor(1, painted.height() / 2);
        const QColor ground = painted.pixelColor(painted.width() / 8 + 2, painted.height() / 2);
        EXPECT_EQ(frame.rgb(), zuvButtonPrimaryColor().rgb()) << text.toStdString() << " frame " << frame.name().toStdString();
        EXPECT_NE(ground.rgb(), zuvButtonPrimaryColor().rgb()) << text.toStdString() << " is not filled";
    }
    saveScreenshot(m_window.get(), "code_lists_export_columns");
    // With nothing ticked there would be no column to write, so the OK button goes off, and a
    // single tick brings it back. chosen() then gives the field with its heading, in the form the
    // export uses.
    columns->setAll(false);
    EXPECT_FALSE(columns->okButton()->isEnabled());
    columns->boxes()[1]->setChecked(true);
    EXPECT_TRUE(columns->okButton()->isEnabled());
    EXPECT_EQ(columns->chosen(), (QList<SifarnikExportField>{{"naziv", "Naziv"}}));
    ASSERT_TRUE(clickDialogButton(m_window.get(), "Odustani"));
    ASSERT_TRUE(waitUntil([&] { return !page->isBusy(); }));
    // The folder was empty at the start of the test, so any file in it would have been written
    // despite the cancel.
    EXPECT_TRUE(QDir(m_dir.path()).entryList(QDir::Files).isEmpty());
}

namespace {

bool focusedIs(const QWidget* widget)
{
    // Asks the application for the focused widget and repeats until it matches, since focus can
    // move after the key or dialog that causes it has been handled.
    return waitUntil([widget] { return QApplication::focusWidget() == widget; });
}

} // namespace

// Esc closes the partner's details; what was typed and not saved is asked about first, with "Ne"
// first, and "Ne" goes back to the field.
TEST_F(PartnerDialogTest, EscapeClosesTheDetailsAndAsksBeforeDroppingTypedChanges)
{
    // The row carries an empty "tel" because a detail field is shown when the partner's row has
    // its key; without it there would be no field to type in.
    PartnerDetailsDialog* dialog = openDialog({{"sifra", "    5"}, {"naziv", "Neko"}, {"pib", ""}, {"tel", ""}});
    QLineEdit* tel = dialog->field("tel");
    tel->setFocus();
    ASSERT_TRUE(focusedIs(tel));
    type(tel, "011 123");
    key(tel, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return dialogText(m_window.get()).contains("Odbaciti nezapamćene izmene?"); }));
    // The question's buttons may get the focus a little after its text appears. Return goes to the
    // focused widget, so it is sent once "Ne" has the focus.
    ASSERT_TRUE(waitUntil([] {
        auto* focused = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        return focused && focused->text() == "Ne";
    }));
    key(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(focusedIs(tel));
    // The answer "Ne" leaves the dialog open with the typed text in place, so there is no result
    // yet.
    EXPECT_FALSE(m_result.has_value());
    EXPECT_EQ(tel->text(), "011 123");
    key(tel, Qt::Key_Escape);
    ASSERT_TRUE(clickDialogButton(m_window.get(), "Da"));
    ASSERT_TRUE(waitUntil([&] { return m_result.has_value(); }));
    // The dropped changes were never saved, so the dialog answers false.
    EXPECT_FALSE(*m_result);

    dialog = openDialog({{"sifra", "    5"}, {"naziv", "Neko"}, {"pib", ""}});
    dialog->field("naziv")->setFocus();
    ASSERT_TRUE(focusedIs(dialog->field("naziv")));
    key(dialog->field("naziv"), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return m_result.has_value(); })) << "nothing typed: closes at once";
}

// The partner dialog is moved and resized as a frame of its own, whose size is kept for the next
// partner under "sifarnik.partneri.details"; the CRF choice carries its label.
TEST_F(PartnerDialogTest, TheDialogIsAResizableFrameThatKeepsItsSize)
{
    // Works on a copy of the session with a device name. The stored size is read back through this
    // same session, so the check looks where the dialog wrote it.
    AppSession onThisDevice = m_session;
    onThisDevice.deviceId = QStringLiteral("DEV-1");
    PartnerDetailsDialog* dialog = openDialog({{"sifra", "    5"}, {"naziv", "Neko"}, {"pib", ""}, {"crf", "D"}}, &onThisDevice);
    ZuvResizableDialog* frame = nullptr;
    // The test holds the dialog's content; the movable frame is somewhere above it, so the parents
    // are walked until one of that type is found.
    for (QWidget* w = dialog->parentWidget(); w && !frame; w = w->parentWidget())
        frame = qobject_cast<ZuvResizableDialog*>(w);
    ASSERT_NE(frame, nullptr);
    // The size before anything has been stored for this window.
    EXPECT_EQ(frame->requestedSize(), QSizeF(940, 724));
    bool crfLabel = false;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        crfLabel = crfLabel || label->text() == QStringLiteral("CRF:");
    EXPECT_TRUE(crfLabel);
    EXPECT_EQ(dialog->crfChoice()->currentText(), QStringLiteral("Da"));
    // Drags the corner 20 to the left and 10 up, so that the size to be stored differs from the
    // initial one.
    frame->resizeByGrip(QPointF(-20, -10));
    ASSERT_TRUE(frame->save());
    const std::optional<QSizeF> kept = TableWindowPreferences::loadSize(zuvDesktopSession(onThisDevice), QStringLiteral("sifarnik.partneri.details"));
    ASSERT_TRUE(kept.has_value());
    // laidOutSize may have no value, in which case the requested size is the one that was kept.
    EXPECT_EQ(*kept, frame->laidOutSize().value_or(frame->requestedSize()));
    // A changed frame size does not count as a typed change, so Esc closes the dialog without a
    // question.
    key(dialog->field("naziv"), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return m_result.has_value(); }));
}

// The register search opens on its PIB field, and Enter there asks the register.
TEST_F(NewPartnerTest, RegisterSearchOpensOnThePibAndEnterAsksTheRegister)
{
    SifarnikListPage* page = openPartners();
    auto flow = page->nbsNewPartner();
    ASSERT_TRUE(waitUntil([&] { return dialogButton(m_window.get(), "Proveri") != nullptr; }));
    auto* pib = ZuvDialogSurface::topmost(m_window.get())->findChild<QLineEdit*>("pib");
    ASSERT_TRUE(focusedIs(pib));
    // The selected partner's PIB stands in the field; Ctrl+A and typing replace it.
    key(pib, Qt::Key_A, Qt::ControlModifier);
    type(pib, "108279190");
    key(pib, Qt::Key_Return);
    // New or already listed (an earlier test may have added it), the register answered.
    ASSERT_TRUE(waitUntil([&] {
        // "Otkaži" belongs to the register's answer, for a new and for a known partner alike,
        // while the search form has "Odustani". The form itself therefore cannot satisfy this
        // wait.
        return dialogButton(m_window.get(), "Otkaži") != nullptr && dialogText(m_window.get()).contains("108279190");
    })) << dialogText(m_window.get()).toStdString();
    ASSERT_TRUE(clickDialogButton(m_window.get(), "Otkaži"));
    ASSERT_TRUE(waitUntil([&] { return !page->isBusy(); }));
}

// A new record's form opens on its first field; Enter and Down go to the next field, Up back, and
// Esc after typing asks before dropping it.
TEST_F(NewPartnerTest, NewRecordFormOpensOnItsFirstFieldAndEnterAndTheArrowsWalkIt)
{
    // The page stays open beneath the form, which is opened over the window directly and not
    // through the page's flow.
    openPartners();
    std::optional<bool> confirmed;
    // A coroutine lambda without captures: it gets the window, the session and the place for the
    // answer as parameters, which its frame keeps after the lambda object is gone.
    auto flow = [](QWidget* parent, AppSession session, std::optional<bool>* out) -> QCoro::Task<void> {
        *out = co_await showSifarnikEditDialog(parent, session, {QStringLiteral("partneri"), {}, {}, true, true, false});
    }(m_window.get(), m_session, &confirmed);
    SifarnikEditDialog* edit = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (edit = m_window->findChild<SifarnikEditDialog*>()) != nullptr; }));
    EXPECT_TRUE(dialogText(m_window.get()).contains("Novi unos"));
    const QList<QLineEdit*> order = edit->walkOrder();
    ASSERT_GE(order.size(), 3);
    // For a new record the code can be edited and therefore comes first in the walk; in a change
    // form the walk starts at the name.
    EXPECT_EQ(order[0], edit->field("sifra"));
    EXPECT_EQ(order[1], edit->field("naziv"));
    ASSERT_TRUE(focusedIs(order[0]));
    // Enter leaves the code although it is still empty: for a partner the walk does not demand a
    // code, that is left to the save.
    key(order[0], Qt::Key_Return);
    ASSERT_TRUE(focusedIs(order[1]));
    type(order[1], "Novi");
    key(order[1], Qt::Key_Down);
    ASSERT_TRUE(focusedIs(order[2]));
    key(order[2], Qt::Key_Up);
    ASSERT_TRUE(focusedIs(order[1]));
    key(order[0], Qt::Key_Up); // no wrap-around from the first field
    key(order[1], Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return dialogText(m_window.get()).contains("Odbaciti nezapamćene izmene?"); }));
    ASSERT_TRUE(clickDialogButton(m_window.get(), "Da"));
    ASSERT_TRUE(waitUntil([&] { return confirmed.has_value(); }));
    // The text typed in the name was dropped, so the form counts as not confirmed.
    EXPECT_FALSE(*confirmed);
}

// A partner's change is saved from any field by Ctrl+Enter; Shift+Tab from the first field goes
// back through the buttons, each stop showing where the keyboard is.
TEST_F(NewPartnerTest, AChangeIsSavedByCtrlEnterAndShiftTabReachesSnimiFirst)
{
    openPartners();
    std::optional<bool> confirmed;
    auto flow = changePartner(&confirmed);
    SifarnikEditDialog* edit = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (edit = m_window->findChild<SifarnikEditDialog*>()) != nullptr; }));
    EXPECT_TRUE(dialogText(m_window.get()).contains("Izmena"));
    const QList<QLineEdit*> order = edit->walkOrder();
    ASSERT_FALSE(order.isEmpty());
    // The focus starts at the first editable field. The code is read-only in a change and is not
    // part of the walk, but Shift+Tab still stops on it.
    ASSERT_TRUE(focusedIs(order[0]));
    // Back past the code (shown, not edited) to "Snimi", then "Odustani": fields and buttons only.
    const auto backTab = [&] {
        // Sends the key to whatever has the focus and describes the next stop: a button by its
        // text, a field by its name, anything else as "no visible focus" with its class. A stop on
        // an unexpected widget is thus named in the failure.
        key(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QWidget* now = QApplication::focusWidget();
        return qobject_cast<QPushButton*>(now) ? qobject_cast<QPushButton*>(now)->text()
               : qobject_cast<QLineEdit*>(now) ? QStringLiteral("field:") + now->objectName()
                                               : QStringLiteral("no visible focus: ") + (now ? now->metaObject()->className() : "none");
    };
    EXPECT_EQ(backTab(), "field:sifra");
    EXPECT_EQ(backTab(), "Snimi");
    EXPECT_EQ(backTab(), "Odustani");

    QLineEdit* name = edit->field("naziv");
    name->setFocus();
    ASSERT_TRUE(focusedIs(name));
    // The old name is selected so that typing replaces it instead of adding to it.
    name->selectAll();
    type(name, "Novi naziv");
    key(name, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return confirmed.has_value(); })) << dialogText(m_window.get()).toStdString();
    EXPECT_TRUE(*confirmed);
    // The values are read after the confirmation because the dialog fills them on saving, before
    // it closes with true.
    EXPECT_EQ(lastSifarnikEditValues().value("naziv").toString(), "Novi naziv");
}

// Ctrl+Enter saves a change wherever the focus is in the form: on the shown code and on the CRF
// choice, which Enter does not walk, and with the keypad's Enter as with the main one.
TEST_F(NewPartnerTest, CtrlEnterSavesAChangeFromTheCodeAndTheCrfChoice)
{
    struct Case {
        const char* start;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    // The first start is read-only and the second is a choice box; neither is in the walk, so the
    // shortcut has to be handled for the form as a whole. Two of the cases carry the keypad
    // modifier, as a real key press there does.
    const Case cases[] = {{"sifra", Qt::Key_Return, Qt::ControlModifier},
                          {"crf", Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier},
                          {"naziv", Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier}};
    openPartners();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        std::optional<bool> confirmed;
        auto flow = changePartner(&confirmed);
        SifarnikEditDialog* edit = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (edit = m_window->findChild<SifarnikEditDialog*>()) != nullptr; }));
        QLineEdit* name = edit->field("naziv");
        ASSERT_TRUE(focusedIs(name));
        name->selectAll();
        // The name differs in each round, so values left over from the round before cannot pass
        // the check below.
        type(name, QStringLiteral("Naziv sa ") + QLatin1StringView(c.start));
        // Found by object name as a plain widget, because the start may be a text field or the CRF
        // choice box.
        auto* start = edit->findChild<QWidget*>(QLatin1StringView(c.start));
        ASSERT_TRUE(start);
        start->setFocus();
        ASSERT_TRUE(focusedIs(start));
        key(start, c.key, c.modifiers);
        ASSERT_TRUE(waitUntil([&] { return confirmed.has_value(); })) << dialogText(m_window.get()).toStdString();
        EXPECT_TRUE(*confirmed);
        EXPECT_EQ(lastSifarnikEditValues().value("naziv").toString(), QStringLiteral("Naziv sa ") + QLatin1StringView(c.start));
        // The next round looks up the dialog by type, so this one must have left the window first
        // or it would be found again.
        ASSERT_TRUE(waitUntil([&] { return m_window->findChild<SifarnikEditDialog*>() == nullptr; }));
    }
}

// Enter on the focused "Snimi" saves the change, as a click does.
TEST_F(NewPartnerTest, EnterOnTheFocusedSnimiSavesAChange)
{
    openPartners();
    std::optional<bool> confirmed;
    auto flow = changePartner(&confirmed);
    SifarnikEditDialog* edit = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (edit = m_window->findChild<SifarnikEditDialog*>()) != nullptr; }));
    QLineEdit* name = edit->field("naziv");
    name->setFocus();
    ASSERT_TRUE(focusedIs(name));
    name->selectAll();
    type(name, "Drugi naziv");
    // Makes sure that the name is the first stop of the walk, which the two steps back below are
    // counted from.
    ASSERT_EQ(edit->walkOrder().value(0), name);
    // Back past the code (shown, not edited) to "Snimi".
    key(name, Qt::Key_Backtab, Qt::ShiftModifier);
    key(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    auto* snimi = qobject_cast<QPushButton*>(QApplication::focusWidget());
    ASSERT_TRUE(snimi && snimi->text() == "Snimi") << (snimi ? snimi->text().toStdString() : "no button");
    // Return is pressed on the button itself, without Ctrl, so this covers the button and not the
    // form's shortcut.
    key(snimi, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return confirmed.has_value(); })) << dialogText(m_window.get()).toStdString();
    EXPECT_TRUE(*confirmed);
    EXPECT_EQ(lastSifarnikEditValues().value("naziv").toString(), "Drugi naziv");
}

// The column choice is worked by keys: the first column has the focus, Space unticks it, Down
// goes on and Enter confirms.
// In a window of 640 x 480 the column choice is still whole: its list, both buttons of its row and
// "U redu" stand inside the window.
TEST_F(ExportTest, ColumnChoiceFitsAWindowOf640)
{
    // Small enough that the dialog's width of 520 nearly fills the window.
    m_window->resize(640, 480);
    ASSERT_TRUE(waitUntil([&] { return m_window->size() == QSize(640, 480); }));
    // Two levels of optional: the outer one says whether the call has returned, the inner one
    // whether the user confirmed or cancelled. A cancel must still set the outer one.
    std::optional<std::optional<QList<SifarnikExportField>>> chosen;
    auto flow = [](QWidget* parent, std::optional<std::optional<QList<SifarnikExportField>>>* out) -> QCoro::Task<void> {
        *out = co_await chooseSifarnikExportFields(parent, {{"sifra", "Šifra"}, {"naziv", "Naziv"}, {"adresa", "Adresa"}});
    }(m_window.get(), &chosen);
    SifarnikExportColumnsDialog* columns = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (columns = m_window->findChild<SifarnikExportColumnsDialog*>()) && columns->isVisible(); }));
    const auto inWindow = [&](QWidget* w) {
        // The widget's rectangle is moved into the window's coordinates, and contains() requires
        // all of it to be inside, not just a part.
        const QRect at(w->mapTo(m_window.get(), QPoint(0, 0)), w->size());
        return m_window->rect().contains(at);
    };
    ASSERT_TRUE(waitUntil([&] { return inWindow(columns) && inWindow(columns->okButton()); }))
        << columns->mapTo(m_window.get(), QPoint(0, 0)).x() << "," << columns->mapTo(m_window.get(), QPoint(0, 0)).y() << " "
        << columns->width() << "x" << columns->height();
    for (const QString& text : {QStringLiteral("Čekiraj sve"), QStringLiteral("Dečekiraj sve")}) {
        QAbstractButton* b = dialogButton(m_window.get(), text);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(inWindow(b)) << text.toStdString();
        EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(text)) << text.toStdString() << " is whole";
    }
    saveScreenshot(m_window.get(), "code_lists_export_columns_640");
    ASSERT_TRUE(clickDialogButton(m_window.get(), "Odustani"));
    ASSERT_TRUE(waitUntil([&] { return chosen.has_value(); }));
}

// The register's preview is 600 wide where the window has the room; over a window of 640 it takes
// the room there is, its lines wrapped, and its buttons stay inside the window.
TEST_F(ExportTest, AChoiceOf600FitsAWindowOf640)
{
    m_window->resize(640, 480);
    ASSERT_TRUE(waitUntil([&] { return m_window->size() == QSize(640, 480); }));
    // Empty until the question has been answered. That keeps an open question apart from one that
    // was dismissed, which answers with an invalid QVariant.
    std::optional<QVariant> answer;
    auto flow = [](QWidget* parent, std::optional<QVariant>* out) -> QCoro::Task<void> {
        *out = co_await askSifarnikChoice(parent, QStringLiteral("NBS podaci"),
                                          QStringLiteral("Naziv: Preduzeće za proizvodnju, promet i usluge sa veoma dugim "
                                                         "nazivom koji ne staje u jedan red d.o.o.\nPIB: 100000000"),
                                          {{QStringLiteral("Otkaži"), QVariant(false)}, {QStringLiteral("Popuni prazna polja"), QVariant(true)}});
    }(m_window.get(), &answer);
    QAbstractButton* fill = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (fill = dialogButton(m_window.get(), "Popuni prazna polja")) && fill->isVisible(); }));
    const auto inWindow = [&](QWidget* w) { return m_window->rect().contains(QRect(w->mapTo(m_window.get(), QPoint(0, 0)), w->size())); };
    QScrollArea* preview = nullptr;
    // The window may hold other scroll areas, so the preview is recognised by the label it
    // contains and the beginning of its text.
    for (QScrollArea* a : m_window->findChildren<QScrollArea*>())
        if (qobject_cast<QLabel*>(a->widget()) && qobject_cast<QLabel*>(a->widget())->text().startsWith(u"Naziv: "))
            preview = a;
    ASSERT_NE(preview, nullptr);
    // The preview's right edge stands where the buttons end, inside the dialog's box, not past it.
    const auto right = [&](QWidget* w) { return w->mapTo(m_window.get(), QPoint(w->width(), 0)).x(); };
    // The result is kept in a variable so that the screenshot is taken before the assertion can
    // end the test. The last condition compares the label with the visible width: a wider label
    // would mean lines that were not wrapped and run out of view.
    const bool fits = waitUntil([&] {
        return inWindow(fill) && inWindow(dialogButton(m_window.get(), "Otkaži")) && right(preview) <= right(fill)
            && preview->widget()->width() <= preview->viewport()->width();
    });
    saveScreenshot(m_window.get(), "code_lists_choice_600_at_640");
    ASSERT_TRUE(fits) << right(preview) << " " << right(fill) << " " << preview->widget()->width() << " " << preview->viewport()->width();
    ASSERT_TRUE(clickDialogButton(m_window.get(), "Popuni prazna polja"));
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    // The answer is the value paired with the pressed button, handed back unchanged.
    EXPECT_EQ(*answer, QVariant(true));

    // Where the window has the room the preview is 600 wide.
    m_window->resize(1000, 700);
    ASSERT_TRUE(waitUntil([&] { return m_window->size() == QSize(1000, 700); }));
    // Cleared so that the last wait is for the second question and not for the answer to the
    // first.
    answer.reset();
    auto wide = [](QWidget* parent, std::optional<QVariant>* out) -> QCoro::Task<void> {
        *out = co_await askSifarnikChoice(parent, QStringLiteral("NBS podaci"), QStringLiteral("PIB: 100000000"),
                                          {{QStringLiteral("Zatvori"), QVariant(false)}});
    }(m_window.get(), &answer);
    QScrollArea* area = nullptr;
    // Matched by visibility and by the whole text, so the scroll area of the first question cannot
    // be taken for this one.
    ASSERT_TRUE(waitUntil([&] {
        for (QScrollArea* a : m_window->findChildren<QScrollArea*>()) {
            const auto* text = qobject_cast<QLabel*>(a->widget());
            if (a->isVisible() && text && text->text() == QStringLiteral("PIB: 100000000"))
                area = a;
        }
        return area != nullptr;
    }));
    // No width was passed, so this is the default width of the question.
    EXPECT_EQ(area->width(), 600);
    ASSERT_TRUE(clickDialogButton(m_window.get(), "Zatvori"));
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
}

TEST_F(ExportTest, ColumnChoiceIsWorkedByKeys)
{
    std::optional<std::optional<QList<SifarnikExportField>>> chosen;
    auto flow = [](QWidget* parent, std::optional<std::optional<QList<SifarnikExportField>>>* out) -> QCoro::Task<void> {
        *out = co_await chooseSifarnikExportFields(parent, {{"sifra", "Šifra"}, {"naziv", "Naziv"}, {"adresa", "Adresa"}});
    }(m_window.get(), &chosen);
    SifarnikExportColumnsDialog* columns = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (columns = m_window->findChild<SifarnikExportColumnsDialog*>()) != nullptr; }));
    // Waits for the first box to have the focus; a key sent earlier could arrive before the dialog
    // is ready for it.
    ASSERT_TRUE(focusedIs(columns->boxes()[0]));
    key(columns->boxes()[0], Qt::Key_Space);
    EXPECT_FALSE(columns->boxes()[0]->isChecked());
    key(columns->boxes()[0], Qt::Key_Down);
    ASSERT_TRUE(focusedIs(columns->boxes()[1]));
    key(columns->boxes()[1], Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return chosen.has_value(); }));
    ASSERT_TRUE(chosen->has_value());
    // All three columns start ticked, Space took out the first, and the two that remain keep their
    // order.
    EXPECT_EQ(**chosen, (QList<SifarnikExportField>{{"naziv", "Naziv"}, {"adresa", "Adresa"}}));
}

// The partner's details in their tabs: the fields the server's row has, the flags as check boxes,
// the carrier with its name, saved and read back; the branches and the goods cross-reference are
// the partner's own lists, and Esc from one of them goes back to the first tab.
TEST_F(PartnerDialogTest, TabsFieldsAndFlagsAreSavedAndReadBack)
{
    // Reads partner 3 from the server each time it is called: before the dialog opens, after the
    // save and for the second opening. The comparisons therefore use stored values.
    const auto row = [] {
        for (const QJsonValue& v : api().sifarniciList("partneri", ZuvServerProcess::demoFirmId(), "2026", s_token).result().value("data").toArray()) {
            if (v.toObject().value("sifra").toString().trimmed() == u"3")
                return v.toObject();
        }
        return QJsonObject();
    };
    // The name of partner 1, which is typed as the carrier further down and whose name the dialog
    // must look up.
    const QString carrier = [] {
        for (const QJsonValue& v : api().sifarniciList("partneri", ZuvServerProcess::demoFirmId(), "2026", s_token).result().value("data").toArray()) {
            if (v.toObject().value("sifra").toString().trimmed() == u"1")
                return v.toObject().value("naziv").toString().trimmed();
        }
        return QString();
    }();
    ASSERT_FALSE(row().isEmpty());
    PartnerDetailsDialog* dialog = openDialog(row().toVariantMap());
    ASSERT_EQ(dialog->tabs()->count(), 3);
    EXPECT_EQ(dialog->tabs()->tabText(0), "Ostali podaci");
    EXPECT_EQ(dialog->tabs()->tabText(1), "Poslovnice");
    EXPECT_EQ(dialog->tabs()->tabText(2), "Uporedni šifarnik oznaka robe");
    // A field shows when the partner's row has its key, so this also says that the server's row
    // carries all the detail keys.
    for (const QString& key : PartnerDetailsDialog::detailKeys())
        EXPECT_TRUE(dialog->shows(key)) << key.toStdString();
    ASSERT_NE(dialog->check("poljopr"), nullptr);
    EXPECT_EQ(dialog->check("poljopr")->text(), "Poljoprivrednik");
    EXPECT_EQ(dialog->check("inopp")->text(), "Ino-partner");

    QLineEdit* valuta = dialog->field("valuta");
    valuta->setFocus();
    type(valuta, "30");
    type(dialog->field("rabat"), "5.50");
    type(dialog->field("pp_prev"), "1");
    // The typed code starts a look-up of the partner's name, so the name arrives later than the
    // text.
    ASSERT_TRUE(waitUntil([&] { return dialog->carrierName() == carrier; })) << dialog->carrierName().toStdString();
    dialog->check("poljopr")->setFocus();
    key(dialog->check("poljopr"), Qt::Key_Space);
    EXPECT_TRUE(dialog->check("poljopr")->isChecked());
    dialog->crfChoice()->setFocus();
    // Starts from the last of the three choices and goes up twice, from index 2 to 0, which is
    // "Da" whatever the partner had before.
    dialog->crfChoice()->setCurrentIndex(2);
    key(dialog->crfChoice(), Qt::Key_Up);
    key(dialog->crfChoice(), Qt::Key_Up);
    EXPECT_EQ(dialog->crfChoice()->currentText(), "Da");
    saveScreenshot(m_window.get(), "code_lists_partner_dialog_details");
    dialog->saveButton()->setFocus();
    key(dialog->saveButton(), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return dialog->notice() == "Podaci partnera su sačuvani."; })) << dialog->notice().toStdString();
    const QJsonObject saved = row();
    EXPECT_EQ(saved.value("valuta").toString(), "30");
    EXPECT_EQ(saved.value("rabat").toString(), "5.50");
    EXPECT_EQ(saved.value("pp_prev").toString().trimmed(), "1");
    EXPECT_EQ(saved.value("crf").toString(), "D");
    // The flag is accepted as the text "true" or as a JSON boolean, so the check does not depend
    // on which of the two the list returns.
    EXPECT_TRUE(saved.value("poljopr").toString() == "true" || saved.value("poljopr") == QJsonValue(true));

    dialog->tabs()->setCurrentIndex(1);
    // Requires rows as well as the end of loading; with an empty list the loop below would check
    // nothing and pass.
    ASSERT_TRUE(waitUntil([&] { return !dialog->branchesPage()->isLoading() && !dialog->branchesPage()->rows().isEmpty(); }));
    for (const ZuvTableRow& b : dialog->branchesPage()->rows())
        EXPECT_EQ(b.value("sifpp").toString().trimmed(), "3");
    saveScreenshot(m_window.get(), "code_lists_partner_dialog_branches");
    for (QPushButton* button : dialog->branchesPage()->findChildren<QPushButton*>()) {
        // A button's visible region equals its rectangle when no parent cuts off a part of it.
        if (button->isVisible() && button->text() == u"Izlaz")
            EXPECT_EQ(button->visibleRegion().boundingRect(), button->rect()) << "the tab's bar shows its last button whole";
    }
    dialog->tabs()->setCurrentIndex(2);
    ASSERT_TRUE(waitUntil([&] { return !dialog->goodsCodesPage()->isLoading(); }));
    saveScreenshot(m_window.get(), "code_lists_partner_dialog_goods_codes");
    dialog->goodsCodesPage()->table()->setFocus();
    // Esc inside an embedded list has to reach the partner dialog, which returns to its first tab
    // and stays open; a second Esc there closes it.
    key(dialog->goodsCodesPage()->table(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return dialog->tabs()->currentIndex() == 0; }));
    EXPECT_FALSE(m_result.has_value());
    dialog->closeButton()->setFocus();
    key(dialog->closeButton(), Qt::Key_Escape);
    // A save makes the current values the ones that later changes are measured against, so nothing
    // counts as unsaved now.
    ASSERT_TRUE(waitUntil([&] { return m_result.has_value(); })) << "saved: closes without asking";
    EXPECT_TRUE(*m_result);

    // Opened again from a freshly read row, which shows that the saved values are read back into
    // the fields, the flags and the choice.
    dialog = openDialog(row().toVariantMap());
    EXPECT_EQ(dialog->field("valuta")->text(), "30");
    EXPECT_TRUE(dialog->check("poljopr")->isChecked());
    EXPECT_FALSE(dialog->check("inopp")->isChecked());
    EXPECT_EQ(dialog->crfChoice()->currentText(), "Da");
    ASSERT_TRUE(waitUntil([&] { return dialog->carrierName() == carrier; }));
}

namespace {

// A window put together without the code-list dialogs: the suite's window as it is, none given.
class BareWindowPartnerDialogTest : public PartnerDialogTest
{
protected:
    // Skips PartnerDialogTest's SetUp on purpose: that one provides the code-list dialogs whose
    // absence is tested here.
    void SetUp() override { CodeListSuite::SetUp(); }

    // The partners the carrier's F2 offers: the shown plain row picker, once its rows are there.
    ZuvSifarnikRowsDialog* plainPicker() const
    {
        ZuvSifarnikRowsDialog* picker = nullptr;
        // Waits for the picker, for its rows and for the focus to be inside it. The test presses
        // Return on the focused widget, which would otherwise still be the dialog's own field.
        EXPECT_TRUE(waitUntil([&] { return (picker = m_window->findChild<ZuvSifarnikRowsDialog*>()) && picker->visibleCount() > 0
                                               && picker->isAncestorOf(QApplication::focusWidget()); }));
        return picker;
    }
};

// The partners' list page opened as a picker over the window (the partner dialog holds list pages
// of its own); none otherwise.
SifarnikListPage* partnersPicker(QWidget* window)
{
    // Both selectionMode and visibility are needed, because the partner dialog embeds list pages
    // that must not be mistaken for the picker.
    for (SifarnikListPage* p : window->findChildren<SifarnikListPage*>())
        if (p->entity() == u"partneri" && p->options().selectionMode && p->isVisible())
            return p;
    return nullptr;
}

int missingCodeListDialogs(const CriticalLog& log)
{
    // Counts the logged messages that mention the code-list dialogs, so other critical messages do
    // not affect the number.
    return int(log.messages().filter(QStringLiteral("Šifarnički dijalozi")).size());
}

} // namespace

// A window given the code-list dialogs opens the code lists' own page on a field's F2.
TEST_F(PartnerDialogTest, F2InAWindowWithTheCodeListDialogsOpensTheCodeListsOwnPage)
{
    // Created before the dialog so that messages from its opening are counted too.
    const CriticalLog log;
    PartnerDetailsDialog* dialog = openDialog({{"sifra", "    3"}, {"naziv", "Neko"}, {"pp_prev", ""}});
    QLineEdit* carrier = dialog->field("pp_prev");
    carrier->setFocus();
    key(carrier, Qt::Key_F2);
    SifarnikListPage* partners = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (partners = partnersPicker(m_window.get())) && !partners->isLoading() && !partners->rows().isEmpty(); }));
    // The plain picker must not appear here: the two ways of picking exclude each other.
    EXPECT_EQ(m_window->findChild<ZuvSifarnikRowsDialog*>(), nullptr);
    const QString code = partners->rows().first().value("sifra").toString().trimmed();
    partners->table()->setFocus();
    key(partners->table(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return carrier->text() == code; })) << carrier->text().toStdString();
    EXPECT_EQ(missingCodeListDialogs(log), 0);
}

// A window without them keeps the field's own plain row picker, and the log says once that the
// window has no code-list dialogs.
TEST_F(BareWindowPartnerDialogTest, F2InABareWindowKeepsThePlainPickerAndTheLogSaysSoOnce)
{
    const CriticalLog log;
    PartnerDetailsDialog* dialog = openDialog({{"sifra", "    3"}, {"naziv", "Neko"}, {"pp_prev", ""}});
    QLineEdit* carrier = dialog->field("pp_prev");
    // Two presses, because the point is that the second one works as the first did and adds no
    // further message to the log.
    for (int press = 0; press < 2; ++press) {
        SCOPED_TRACE(press);
        carrier->setFocus();
        key(carrier, Qt::Key_F2);
        ZuvSifarnikRowsDialog* picker = plainPicker();
        ASSERT_NE(picker, nullptr) << dialog->notice().toStdString();
        EXPECT_EQ(partnersPicker(m_window.get()), nullptr);
        // The code is taken from the selected row before Return, as the picker is gone afterwards.
        const QString code = ZuvSifarnikRowsDialog::codeOf(picker->visibleRow(picker->selectedIndex())).trimmed();
        key(QApplication::focusWidget() ? QApplication::focusWidget() : picker, Qt::Key_Return);
        // Waits for the picker to leave the window as well, so that the second round finds its own
        // picker and not the first one.
        ASSERT_TRUE(waitUntil([&] { return carrier->text() == code && !m_window->findChild<ZuvSifarnikRowsDialog*>(); }))
            << carrier->text().toStdString() << " / " << code.toStdString();
    }
    EXPECT_EQ(missingCodeListDialogs(log), 1) << log.messages().join(u'|').toStdString();
}

// F2 in the carrier's code opens the partners, in the salesperson's code the salespeople; Enter on a
// row takes it, the name follows, and the keyboard is back in the field.
TEST_F(PartnerDialogTest, F2OnTheCarrierAndTheSalespersonPicksFromTheirLists)
{
    // Starts with both codes blank, so that a code and a name seen later can come from the pick
    // alone.
    const QVariantMap partner = partnerWithoutCodes();
    ASSERT_FALSE(partner.isEmpty());
    PartnerDetailsDialog* dialog = openDialog(partner);
    ASSERT_TRUE(dialog->canChangeSalesperson());

    QLineEdit* carrier = dialog->field("pp_prev");
    carrier->setFocus();
    key(carrier, Qt::Key_F2);
    SifarnikListPage* partners = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (SifarnikListPage* p : m_window->findChildren<SifarnikListPage*>())
            if (p->entity() == u"partneri" && p->options().selectionMode && !p->isLoading() && !p->rows().isEmpty() && p->isVisible())
                partners = p;
        return partners != nullptr;
    }));
    const QString code = partners->rows().first().value("sifra").toString().trimmed();
    // Taken from the picker's row, to be compared with the name that the dialog looks up for the
    // chosen code.
    const QString name = partners->rows().first().value("naziv").toString().trimmed();
    partners->table()->setFocus();
    key(partners->table(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return carrier->text() == code; })) << carrier->text().toStdString();
    ASSERT_TRUE(waitUntil([&] { return dialog->carrierName() == name; })) << dialog->carrierName().toStdString();
    ASSERT_TRUE(waitUntil([&] { return carrier->hasFocus(); }));

    QLineEdit* salesperson = dialog->field("komer");
    salesperson->setFocus();
    key(salesperson, Qt::Key_F2);
    ZuvSifarnikRowsDialog* people = nullptr;
    // The salespeople come in the plain row picker even in a window that has the code-list
    // dialogs, unlike the partners above.
    ASSERT_TRUE(waitUntil([&] { return (people = m_window->findChild<ZuvSifarnikRowsDialog*>()) && people->visibleCount() > 0
                                        && people->isAncestorOf(QApplication::focusWidget()); }))
        << dialog->notice().toStdString() << " | " << dialogText(m_window.get()).toStdString() << " | " << (people ? people->visibleCount() : -1);
    const QVariantMap chosen = people->visibleRow(0);
    people->list()->setFocus();
    key(people->list(), Qt::Key_Return);
    const QString chosenCode = ZuvSifarnikRowsDialog::codeOf(chosen);
    ASSERT_TRUE(waitUntil([&] { return salesperson->text() == chosenCode; })) << salesperson->text().toStdString();
    // Checked without a wait: the salespeople are already loaded, so the name is expected together
    // with the code.
    EXPECT_EQ(dialog->salespersonName(), ZuvSifarnikRowsDialog::valueOf(chosen, "naziv").trimmed());
    EXPECT_TRUE(waitUntil([&] { return salesperson->hasFocus(); }));
    saveScreenshot(m_window.get(), "code_lists_partner_dialog_f2_chosen");
    // Picking from a list counts as a change just as typing does, so closing now would ask first.
    EXPECT_TRUE(dialog->hasUnsavedChanges());
}

// The carrier's and the salesperson's codes wear the search button of a code-list field: it shows
// its icon, Tab passes it by, a click opens the list as F2 does, and a long name beside the code
// stays within two lines, cut at the end.
TEST_F(PartnerDialogTest, TheCodeRowsShowTheirSearchButtonAndATwoLineName)
{
    const QVariantMap partner = partnerWithoutCodes();
    ASSERT_FALSE(partner.isEmpty());
    PartnerDetailsDialog* dialog = openDialog(partner);
    for (const char* name : {"pp_prev", "komer"}) {
        QToolButton* pick = dialog->pickButton(name);
        ASSERT_NE(pick, nullptr) << name;
        // The button is waited for, since it need not be enabled at the moment the dialog appears.
        ASSERT_TRUE(waitUntil([&] { return pick->isEnabled(); })) << name;
        EXPECT_TRUE(showsIcon(pick, ZuvIcon::Search)) << name;
        EXPECT_EQ(pick->toolTip(), QStringLiteral("Izbor iz šifarnika (F2)")) << name;
        EXPECT_EQ(pick->focusPolicy(), Qt::NoFocus) << name;
    }
    EXPECT_TRUE(showsIcon(dialog->nbsButton(), ZuvIcon::Bank));
    EXPECT_TRUE(paintsItsIcon(dialog->nbsButton()));
    QLineEdit* carrier = dialog->field("pp_prev");
    carrier->setFocus();
    QToolButton* carrierPick = dialog->pickButton("pp_prev");
    ASSERT_TRUE(waitUntil([&] { return carrierPick->isVisible(); }));
    EXPECT_TRUE(paintsItsIcon(carrierPick));

    // A name too long for its room keeps to two lines and ends cut; the whole name is its tooltip.
    auto* name = carrier->parentWidget()->findChild<ZuvElidedLabel*>();
    ASSERT_NE(name, nullptr);
    const QString longName = QStringLiteral("Preduzeće za prevoz robe i putnika u domaćem i međunarodnom saobraćaju "
                                            "sa skladištima u Beogradu, Novom Sadu, Nišu i Kragujevcu, servisom teretnih vozila, "
                                            "carinskim posredovanjem i zastupanjem stranih prevoznika doo");
    // The text is set straight on the label, which tests the cutting without needing a partner
    // with such a long name.
    name->setText(longName);
    ASSERT_TRUE(waitUntil([&] { return name->isCut(); })) << name->width();
    // One line break in the shown text means two lines, and the last character must be the
    // ellipsis, U+2026. The height may exceed two line spacings by 4 at most.
    EXPECT_EQ(name->shownText().count(u'\n'), 1) << name->shownText().toStdString();
    EXPECT_TRUE(name->shownText().endsWith(QChar(0x2026))) << name->shownText().toStdString();
    EXPECT_LE(name->height(), 2 * name->fontMetrics().lineSpacing() + 4);
    EXPECT_EQ(name->toolTip(), longName);
    // The first tab is itself a scroll area, so the row can be scrolled into view for the
    // screenshot.
    auto* scroll = qobject_cast<QScrollArea*>(dialog->tabs()->widget(0));
    ASSERT_NE(scroll, nullptr);
    scroll->ensureWidgetVisible(name);
    saveScreenshot(m_window.get(), "code_lists_partner_dialog_code_rows");

    carrierPick->click();
    SifarnikListPage* partners = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (SifarnikListPage* p : m_window->findChildren<SifarnikListPage*>())
            if (p->entity() == u"partneri" && p->options().selectionMode && !p->isLoading() && !p->rows().isEmpty() && p->isVisible())
                partners = p;
        return partners != nullptr;
    }));
    const QString code = partners->rows().first().value("sifra").toString().trimmed();
    partners->table()->setFocus();
    key(partners->table(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return carrier->text() == code; })) << carrier->text().toStdString();
}

// A new linked goods code in its form: F2 picks the article from the goods list, and a code the
// firm has no article for keeps the focus in the field with its reason.
TEST_F(NewPartnerTest, LinkedGoodsCodeIsPickedAndMustBeAnArticle)
{
    // The third value of the request is the parent's code, padded as the list holds it. The saved
    // row must name that partner in "sifpp", as the end of the test checks.
    std::optional<bool> confirmed;
    auto flow = [](QWidget* parent, AppSession session, std::optional<bool>* out) -> QCoro::Task<void> {
        *out = co_await showSifarnikEditDialog(parent, session, {QStringLiteral("roba_pp"), {}, QStringLiteral("    3"), true, true, false});
    }(m_window.get(), m_session, &confirmed);
    SifarnikEditDialog* edit = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (edit = m_window->findChild<SifarnikEditDialog*>()) != nullptr; }));
    ASSERT_NE(edit->chooseGoodsButton(), nullptr);
    QLineEdit* code = edit->field("sifra");
    ASSERT_TRUE(focusedIs(code));
    // A code that no article has. Enter asks for the next field, but the code is validated before
    // the focus may leave, so the error appears and the walk stops here.
    type(code, "NEMA");
    key(code, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return edit->errorText() == "Šifra robe mora postojati u ZUV šifarniku robe."; }))
        << edit->errorText().toStdString();
    EXPECT_TRUE(code->hasFocus());

    key(code, Qt::Key_F2);
    SifarnikListPage* goods = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (goods = shownGoodsPicker<SifarnikListPage>(m_window.get())) != nullptr; }));
    // Kept untrimmed, because the field must receive the article's code exactly as the goods list
    // has it.
    const QString first = goods->rows().first().value("sifra").toString();
    goods->table()->setFocus();
    key(goods->table(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return code->text() == first; })) << code->text().toStdString();
    ASSERT_TRUE(focusedIs(code));
    key(code, Qt::Key_Return);
    // The same key that was refused for the unknown code now moves on, and the earlier error is
    // cleared.
    ASSERT_TRUE(waitUntil([&] { return edit->walkOrder().size() > 1 && edit->walkOrder()[1]->hasFocus(); }))
        << edit->errorText().toStdString();
    EXPECT_EQ(edit->errorText(), "");

    // Saved: the partner's code keeps its blanks, other texts are trimmed, and the row names the
    // partner it belongs to.
    edit->field("sifra2")->setText(QStringLiteral(" K-17 "));
    edit->field("naziv")->setText(QStringLiteral("  Sok 1l  "));
    ASSERT_TRUE(clickDialogButton(m_window.get(), "Snimi"));
    ASSERT_TRUE(waitUntil([&] { return confirmed.has_value(); })) << edit->errorText().toStdString();
    EXPECT_TRUE(*confirmed);
    const QVariantMap values = lastSifarnikEditValues();
    EXPECT_EQ(values.value("sifra").toString(), first);
    // The blanks around the partner's own code survive the save while the name loses its blanks: "
    // K-17 " stays, "  Sok 1l  " becomes "Sok 1l".
    EXPECT_EQ(values.value("sifra2").toString(), " K-17 ");
    EXPECT_EQ(values.value("naziv").toString(), "Sok 1l");
    EXPECT_EQ(values.value("sifpp").toString(), "    3");
}

namespace {

using ArticleFormTest = NewPartnerTest;

// The labels of the form, in screen order.
QStringList formLabels(SifarnikEditDialog* edit)
{
    QStringList labels;
    // Gives an empty list when the form's layout is of another kind, which the callers'
    // comparisons then report. Rows without a label item are passed over.
    auto* form = qobject_cast<QFormLayout*>(edit->layout());
    for (int row = 0; form && row < form->rowCount(); ++row) {
        if (auto* item = form->itemAt(row, QFormLayout::LabelRole); item && item->widget())
            labels.append(qobject_cast<QLabel*>(item->widget())->text());
    }
    return labels;
}

} // namespace

// A new article shows the goods list's fifteen fields with their own labels in a frame of its own;
// the finished-product flag takes only D or N, is saved in capitals, and a stored other value is
// refused.
TEST_F(ArticleFormTest, TheArticleFormShowsItsFifteenFieldsAndChecksTheFinishedProductFlag)
{
    // In the goods list the finished-product flag is kept under the key "zirorac", the same key
    // that holds a partner's bank account. The "X" plays a value stored earlier that the form must
    // refuse.
    QVariantMap row{{"sifra", "9301"}, {"naziv", "Sok od jabuke"}, {"zirorac", "X"}};
    auto flow = showSifarnikEditDialog(m_window.get(), m_session, {QStringLiteral("roba"), row, {}, true, true, false});
    SifarnikEditDialog* edit = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (edit = m_window->findChild<SifarnikEditDialog*>()) != nullptr; }));
    EXPECT_EQ(formLabels(edit),
              (QStringList{"Šifra:", "Naziv:", "Barkod:", "Naziv u drugom redu:", "Pakovanje:", "Gotov proizvod (D/N):",
                           "Jedinica mere:", "Tarifni broj:", "Grupa:", "Proizvođač:", "Uvoznik / dobavljač:",
                           "Marka / šifra robne marke:", "Oznaka / tip akciznih proizvoda:", "Tip artikla / šifra kupca:",
                           "Minimalna količina:"}));
    ZuvResizableAlertDialog* frame = nullptr;
    for (QWidget* w = edit->parentWidget(); w && !frame; w = w->parentWidget())
        frame = qobject_cast<ZuvResizableAlertDialog*>(w);
    ASSERT_NE(frame, nullptr);
    // The article form has its own initial frame size.
    EXPECT_EQ(frame->requestedSize(), QSizeF(690, 594));
    EXPECT_TRUE(dialogText(m_window.get()).contains(QStringLiteral("Novi unos")));

    ASSERT_TRUE(clickDialogButton(m_window.get(), "Snimi"));
    ASSERT_TRUE(waitUntil([&] { return !edit->errorText().isEmpty(); }));
    EXPECT_EQ(edit->errorText(), QStringLiteral("Gotov proizvod može biti samo D, N ili prazan."));
    // The refusal shows at the bottom of the screen for a while; the form keeps what it holds.
    QLabel* note = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        note = ZuvDialogSurface::topmost(m_window.get())->findChild<QLabel*>(QStringLiteral("zuvTransientMessage"));
        return note && note->isVisible();
    }));
    EXPECT_EQ(note->text(), QStringLiteral("Gotov proizvod može biti samo D, N ili prazan."));
    EXPECT_EQ(edit->field("zirorac")->text(), "X");
    // Allows up to eight seconds for the message to disappear. The form must still be open
    // afterwards, with the refused value in its field.
    ASSERT_TRUE(waitUntil([&] { return !note->isVisible(); }, 8000)) << "it goes by itself";
    EXPECT_NE(m_window->findChild<SifarnikEditDialog*>(), nullptr);

    // The producer's and the supplier's search buttons pick from the partners.
    for (const char* name : {"proizv", "dobav"}) {
        SCOPED_TRACE(name);
        QLineEdit* field = edit->field(QString::fromLatin1(name));
        ASSERT_NE(field, nullptr);
        // The text field sits two levels below the widget that adds the search button, hence the
        // two steps up.
        auto* lookup = qobject_cast<ZuvCodeListField*>(field->parentWidget()->parentWidget());
        ASSERT_NE(lookup, nullptr);
        EXPECT_EQ(lookup->button()->toolTip(), QStringLiteral("Izbor iz šifarnika (F2)"));
        // Remembers the form's surface. When it is topmost again the picker has closed, and only
        // then is the field's text judged.
        ZuvDialogSurface* before = ZuvDialogSurface::topmost(m_window.get());
        lookup->button()->click();
        SifarnikListPage* partners = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            for (SifarnikListPage* p : m_window->findChildren<SifarnikListPage*>())
                if (p->entity() == u"partneri" && p->options().selectionMode && !p->isLoading() && !p->rows().isEmpty())
                    partners = p;
            return partners != nullptr;
        }));
        partners->table()->setFocus();
        key(partners->table(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return ZuvDialogSurface::topmost(m_window.get()) == before && !field->text().trimmed().isEmpty(); }))
            << dialogText(m_window.get()).toStdString();
    }

    // F2 in the group picks it from the goods groups.
    QLineEdit* group = edit->field("grupa");
    ASSERT_NE(group, nullptr);
    group->clear();
    group->setFocus();
    ZuvDialogSurface* form = ZuvDialogSurface::topmost(m_window.get());
    key(group, Qt::Key_F2);
    ASSERT_TRUE(waitUntil([&] { return ZuvDialogSurface::topmost(m_window.get()) != form; }));
    // Waits for the focus to leave the form, because Return sent too early would go to the form's
    // own field and not to the list of groups.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() && !form->isAncestorOf(QApplication::focusWidget()); }));
    key(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return ZuvDialogSurface::topmost(m_window.get()) == form && !group->text().trimmed().isEmpty(); }))
        << dialogText(m_window.get()).toStdString();

    QLineEdit* flag = edit->field("zirorac");
    flag->clear();
    flag->setFocus();
    // The field refuses "x" as it is typed and takes "d"; the saved value is the capital "D". The
    // "X" at the start got in because it came with the row and was not typed.
    type(flag, "xd");
    EXPECT_EQ(flag->text(), "d") << "only d, D, n or N is taken";
    ASSERT_TRUE(clickDialogButton(m_window.get(), "Snimi"));
    ASSERT_TRUE(waitUntil([&] { return m_window->findChild<SifarnikEditDialog*>() == nullptr; })) << edit->errorText().toStdString();
    EXPECT_EQ(lastSifarnikEditValues().value("zirorac").toString(), "D");
}

// A partner's form: "CRF" is a Da / Ne choice over the field's value, and the VAT flag, which the
// form does not show, goes to the save as the partner had it.
TEST_F(ArticleFormTest, APartnersCrfIsAChoiceAndItsVatFlagIsKept)
{
    // The small "n" checks that the stored text is capitalised before it is matched with a choice.
    // "pdv" is given so that its way through a form without that field can be followed.
    const QVariantMap row{{"sifra", "   42"}, {"naziv", "Kupac d.o.o."}, {"crf", "n"}, {"pdv", "D"}};
    auto flow = showSifarnikEditDialog(m_window.get(), m_session, {QStringLiteral("partneri"), row, {}, true, false, false});
    SifarnikEditDialog* edit = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (edit = m_window->findChild<SifarnikEditDialog*>()) != nullptr; }));
    EXPECT_FALSE(formLabels(edit).contains(QStringLiteral("Učesnik PDV-a:")));
    auto* crf = edit->findChild<QComboBox*>(QStringLiteral("crf"));
    ASSERT_NE(crf, nullptr);
    EXPECT_EQ(crf->width(), 170);
    EXPECT_EQ(crf->currentText(), QStringLiteral("Ne")) << "the stored text in capitals";
    EXPECT_EQ(crf->count(), 3);
    EXPECT_EQ(crf->itemText(2), QStringLiteral("? nedefinisano"));
    crf->setFocus();
    // Up moves from "Ne" at index 1 to "Da" at index 0, and the save gives the letter "D" and not
    // the shown word.
    key(crf, Qt::Key_Up);
    EXPECT_EQ(crf->currentText(), QStringLiteral("Da"));
    ASSERT_TRUE(clickDialogButton(m_window.get(), "Snimi"));
    ASSERT_TRUE(waitUntil([&] { return m_window->findChild<SifarnikEditDialog*>() == nullptr; })) << edit->errorText().toStdString();
    EXPECT_EQ(lastSifarnikEditValues().value("crf").toString(), "D");
    // The flag was not on the form and still has to be among the values, or the save would go out
    // without it.
    EXPECT_EQ(lastSifarnikEditValues().value("pdv").toString(), "D");
}

// Without the right to edit, every editor and "Snimi" are off, and the keys move nothing.
TEST_F(ArticleFormTest, WithoutTheRightToEditEveryEditorIsOff)
{
    // The fourth value of the request is the editable flag, false here.
    const QVariantMap row{{"sifra", "   42"}, {"naziv", "Kupac d.o.o."}, {"crf", "D"}};
    auto flow = showSifarnikEditDialog(m_window.get(), m_session, {QStringLiteral("partneri"), row, {}, false, false, false});
    SifarnikEditDialog* edit = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (edit = m_window->findChild<SifarnikEditDialog*>()) != nullptr; }));
    // A field may be hidden instead of disabled; either way the user cannot type in it.
    for (QLineEdit* field : edit->findChildren<QLineEdit*>())
        EXPECT_TRUE(field->isHidden() || !field->isEnabled()) << field->objectName().toStdString();
    EXPECT_FALSE(edit->findChild<QComboBox*>(QStringLiteral("crf"))->isEnabled());
    // The walk lists editable fields, so with none left Enter and the arrows have nowhere to go.
    EXPECT_TRUE(edit->walkOrder().isEmpty());
    QAbstractButton* save = dialogButton(m_window.get(), "Snimi");
    ASSERT_NE(save, nullptr);
    EXPECT_FALSE(save->isEnabled());
    ASSERT_TRUE(clickDialogButton(m_window.get(), "Odustani"));
    ASSERT_TRUE(waitUntil([&] { return m_window->findChild<SifarnikEditDialog*>() == nullptr; }));
}

// A new partner's form carries the list's labels ("Pošta / mesto", "Matični broj / barkod", "Račun
// banke"); the salesperson comes last, and only for a supervisor.
TEST_F(ArticleFormTest, ANewPartnersFormOffersTheSalespersonOnlyToASupervisor)
{
    for (const bool supervisor : {false, true}) {
        SCOPED_TRACE(supervisor ? "supervisor" : "operator");
        auto flow = showSifarnikEditDialog(m_window.get(), m_session, {QStringLiteral("partneri"), {}, {}, true, true, supervisor});
        SifarnikEditDialog* edit = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (edit = m_window->findChild<SifarnikEditDialog*>()) != nullptr; }));
        const QStringList labels = formLabels(edit);
        for (const char* label : {"Pošta / mesto:", "Matični broj / barkod:", "Račun banke:", "2. telefon:", "EMail:"})
            EXPECT_TRUE(labels.contains(QString::fromUtf8(label))) << label << " in " << labels.join(u'|').toStdString();
        // One comparison covers both rounds: for a supervisor the last label must be the
        // salesperson's, for an operator it must not be.
        EXPECT_EQ(labels.last() == QStringLiteral("Komercijalista:"), supervisor) << labels.join(u'|').toStdString();
        ASSERT_TRUE(clickDialogButton(m_window.get(), "Odustani"));
        ASSERT_TRUE(waitUntil([&] { return m_window->findChild<SifarnikEditDialog*>() == nullptr; }));
    }
}

// A new partner's form, as a supervisor meets it, wide and in a window of 640 x 480: the frame,
// "Snimi" and the code's two buttons stand inside the window, and each field is a whole row.
TEST_F(ArticleFormTest, TheNewPartnerFormStaysInsideAWideAndANarrowWindow)
{
    // The supervisor's form is used in both sizes because it is the longest, with the
    // salesperson's row at its end.
    for (const QSize size : {QSize(1300, 800), QSize(640, 480)}) {
        SCOPED_TRACE(size.width());
        m_window->resize(size);
        ASSERT_TRUE(waitUntil([&] { return m_window->size() == size; }));
        auto flow = showSifarnikEditDialog(m_window.get(), m_session, {QStringLiteral("partneri"), {}, {}, true, true, true});
        SifarnikEditDialog* edit = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (edit = m_window->findChild<SifarnikEditDialog*>()) != nullptr && edit->isVisible(); }));
        ZuvResizableAlertDialog* frame = nullptr;
        for (QWidget* w = edit->parentWidget(); w && !frame; w = w->parentWidget())
            frame = qobject_cast<ZuvResizableAlertDialog*>(w);
        ASSERT_NE(frame, nullptr);
        const auto inWindow = [&](QWidget* w) {
            // Accepts null, since dialogButton gives null for a button it does not find; such a
            // button then counts as not inside the window.
            return w && w->isVisible() && m_window->rect().contains(QRect(w->mapTo(m_window.get(), QPoint(0, 0)), w->size()));
        };
        QAbstractButton* save = dialogButton(m_window.get(), "Snimi");
        QAbstractButton* suggest = dialogButton(m_window.get(), "Predloži");
        QAbstractButton* check = dialogButton(m_window.get(), "Proveri");
        ASSERT_TRUE(waitUntil([&] { return inWindow(frame) && inWindow(save) && inWindow(suggest) && inWindow(check); }))
            << inWindow(frame) << inWindow(save) << inWindow(suggest) << inWindow(check);
        EXPECT_TRUE(dialogText(m_window.get()).contains(QStringLiteral("Novi unos")));
        // The visible part of the column shows each field whole, its right edge included.
        QLineEdit* name = edit->field("naziv");
        ASSERT_NE(name, nullptr);
        // The form's parent is the scroll area's viewport, and the scroll area is the parent of
        // that.
        auto* scroll = qobject_cast<QScrollArea*>(edit->parentWidget()->parentWidget());
        ASSERT_NE(scroll, nullptr);
        // The field's position is taken relative to the viewport, so a right edge beyond its width
        // would mean a field cut off at the side.
        const QRect nameAt(name->mapTo(scroll->viewport(), QPoint(0, 0)), name->size());
        EXPECT_LE(nameAt.right(), scroll->viewport()->width()) << "the name field is not cut at its right";
        saveScreenshot(m_window.get(), QStringLiteral("code_lists_new_partner_form_%1").arg(size.width()));
        ASSERT_TRUE(clickDialogButton(m_window.get(), "Odustani"));
        ASSERT_TRUE(waitUntil([&] { return m_window->findChild<SifarnikEditDialog*>() == nullptr; }));
    }
}

// Each list's form shows its own fields, in order, with their own labels; a cash register's
// linked codes have the same five as a partner's.
TEST_F(ArticleFormTest, EachListsFormShowsItsOwnFieldsInOrder)
{
    // Shared by two cases: the same entity with a partner as its parent and with ":1", the form a
    // cash register's code takes here.
    const QStringList linked{"Šifra robe iz ZUV-a:", "Šifra partnera / kase:", "Barkod:", "Naziv:", "Pakovanje:"};
    const struct {
        const char* entity;
        const char* parent;
        QStringList labels;
    } cases[] = {
        {"roba_pp", "    3", linked},
        {"roba_pp", ":1", linked},
        {"komercijalisti", "", {"Šifra:", "Ime i prezime:", "Provizija:", "ID korisnika:"}},
        {"poslovnice", "    3", {"Šifra:", "Naziv:", "Pošta / mesto:", "Adresa:", "GLN broj:", "Telefon:", "Ime:",
                                 "Šifra objekta partnera:", "Interni broj za rutiranje:"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.entity) + " " + c.parent);
        // The forms are opened as changes of an empty row, which is enough to compare their
        // labels.
        auto flow = showSifarnikEditDialog(m_window.get(), m_session,
                                           {QString::fromLatin1(c.entity), {}, QString::fromLatin1(c.parent), true, false, false});
        SifarnikEditDialog* edit = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (edit = m_window->findChild<SifarnikEditDialog*>()) != nullptr; }));
        EXPECT_EQ(formLabels(edit), c.labels) << formLabels(edit).join(u'|').toStdString();
        ASSERT_TRUE(clickDialogButton(m_window.get(), "Odustani"));
        // The form must be gone before the next case looks one up by type, or the labels of the
        // previous list would be compared.
        ASSERT_TRUE(waitUntil([&] { return m_window->findChild<SifarnikEditDialog*>() == nullptr; }));
    }
}
