// One open question answered by hand: the partner list, the analytic card, the item's own
// reference kept and a BRDOK typed, with "Izaberi" only while the selection resolves the question.

#include "bank/dialogs/bank_reconciliation_dialog.h"

#include "testing/zuv_test_support.h"
#include "testing/zuv_wait_state.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_widget_rules.h"
#include "ui/table/zuv_table.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QJsonArray>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace zuv {
namespace {

// Codes are written with their left padding to five characters, "    5". The expected texts and
// answers below carry the same padding, so a trimmed code here would break them.
QJsonObject partner(const char* code, const char* name, const char* pib)
{
    return {{"code", code}, {"name", name}, {"pib", pib}, {"jbkjs", ""}};
}

// The balance is given as debit too, with no credit, so the row stands as an open invoice of that
// amount. "1234.50" is the same sum as the question's credit_minor of 123450.
QJsonObject document(const char* partnerCode, const char* number, bool suggested, const char* balance)
{
    return {{"partner_code", partnerCode}, {"posting_document", number}, {"suggested", suggested}, {"date", "2026-03-02"},
            {"debit", balance}, {"credit", "0.00"}, {"balance", balance}, {"description", "Faktura"}};
}

// A payment from a payer two partner cards name; partner 5 has an open invoice the service
// suggests, partner 7 two that it does not.
QJsonObject question()
{
    return {{"_document", "Nalog: 10-9"},
            {"sequence", 3},
            {"account", "2020"},
            {"partner_name", "Agro Bačka d.o.o."},
            {"partner_account", "160-0000000100000-00"},
            {"reference", "97 12"},
            {"description", "Uplata po računu"},
            {"debit_minor", 0},
            {"credit_minor", 123450},
            {"partners", QJsonArray{partner("    5", "Agro Bačka d.o.o.", "100000371"), partner("    7", "Agro Bačka Sever", "100000444")}},
            {"documents", QJsonArray{document("    5", "F-12", true, "1234.50"), document("    7", "F-70", false, "90.00"),
                                     document("    7", "F-71", false, "1234.50")}},
            {"requires_partner", true},
            {"allow_manual_document", true},
            {"original_document", "97 12"},
            {"document_limit", 20}};
}

class BankItemMatchingDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Enter presses the focused button, as the program-wide widget rules have it.
        ZuvWidgetRules::ensureInstalled();
        m_window = test::shownWindow(QSize(1500, 900));
    }

    // The matching over the window, shown with the keyboard in it; its answer outlives it.
    QPointer<BankItemMatchingDialog> open(const QJsonObject& q)
    {
        // A QPointer, because the dialog is deleted on closing: the tests wait for it to turn null
        // and take that as the end of the dialog.
        QPointer<BankItemMatchingDialog> dialog = openBankItemMatching(m_window.get(), q);
        m_answer = dialog->answerHolder();
        // Being visible is not enough: the tests send keys at once, and one sends Esc to whatever
        // widget has the focus, which must by then be inside the dialog.
        EXPECT_TRUE(test::waitForState([&] { return dialog && dialog->isVisible() && dialog->isAncestorOf(QApplication::focusWidget()); }));
        return dialog;
    }

    // The title label belongs to the surface around the content, so the search starts there.
    // Hidden labels of the same name are passed over, and an empty text comes back when none is
    // visible.
    static QString shownTitle(const QWidget* dialog)
    {
        const ZuvDialogSurface* surface = ZuvDialogSurface::of(dialog);
        for (const QLabel* label : surface->findChildren<QLabel*>(QStringLiteral("zuvDialogTitle")))
            if (label->isVisible())
                return label->text();
        return {};
    }

    std::unique_ptr<QWidget> m_window;
    // Shared with the dialog and read after it is gone. An empty optional means it closed without
    // a selection.
    std::shared_ptr<std::optional<QJsonObject>> m_answer;
};

} // namespace

TEST_F(BankItemMatchingDialogTest, OneCandidateWithoutASuggestionKeepsTheItemsOwnReference)
{
    QJsonObject q = question();
    // insert() replaces a key that is already there, so each test states just what differs from
    // question().
    q.insert("partners", QJsonArray{partner("    5", "Agro Bačka d.o.o.", "100000371")});
    q.insert("documents", QJsonArray{document("    5", "F-12", false, "1234.50")});
    QPointer<BankItemMatchingDialog> dialog = open(q);
    EXPECT_EQ(shownTitle(dialog), "Nalog: 10-9 — stavka 3");
    // Amounts arrive in minor units and are shown with two decimals: credit_minor 123450 reads
    // 1234.50 and debit_minor 0 reads 0.00.
    EXPECT_EQ(dialog->itemText(), "Izvor: Agro Bačka d.o.o.\nRačun: 160-0000000100000-00 • Konto: 2020\n"
                                  "Zaduženje: 0.00 • Odobrenje: 1234.50\nPoziv na broj: 97 12\nSvrha: Uplata po računu");
    EXPECT_EQ(dialog->partnerList()->currentText(), "    5 — Agro Bačka d.o.o. • 100000371 • JBKJS: ");
    EXPECT_TRUE(dialog->keepReferenceBox()->isChecked());
    EXPECT_EQ(dialog->keepReferenceBox()->text(), "Zadrži izvorni broj: 97 12 (npr. avans / uplata bez računa)");
    // One blank follows the colon and four more belong to the padded code "    5".
    EXPECT_EQ(dialog->selectionText(), "Izbor:     5 / 97 12");
    EXPECT_EQ(dialog->card()->displayedCount(), 1);
    test::saveScreenshot(dialog->window(), QStringLiteral("bank_item_matching"));

    ASSERT_TRUE(dialog->chooseButton()->isEnabled());
    dialog->chooseButton()->setFocus();
    QTest::keyClick(dialog->chooseButton(), Qt::Key_Return);
    ASSERT_TRUE(test::waitForState([&] { return !dialog; }));
    ASSERT_TRUE(m_answer->has_value());
    // The code is returned with its padding. There is no manual_document key here; it appears in
    // the answer when the number was typed by hand.
    EXPECT_EQ(**m_answer, (QJsonObject{{"partner_code", "    5"}, {"posting_document", "97 12"}, {"keep_reference", true}}));
}

TEST_F(BankItemMatchingDialogTest, AnAccountWithoutPartnerStartsAtNoPartnerAndShowsItsDocuments)
{
    QJsonObject q = question();
    q.insert("requires_partner", false);
    // One document without a partner and one of partner 5: with no partner selected, the card has
    // to show the first and leave out the second.
    q.insert("documents", QJsonArray{document("", "A-1", false, "10.00"), document("    5", "F-12", false, "1234.50")});
    QPointer<BankItemMatchingDialog> dialog = open(q);
    EXPECT_EQ(dialog->partnerList()->currentText(), "Bez partnera — neanalitički konto");
    // Two candidate partners and the entry for no partner.
    EXPECT_EQ(dialog->partnerList()->count(), 3);
    ASSERT_EQ(dialog->card()->displayedCount(), 1);
    EXPECT_EQ(dialog->card()->displayedRow(0).value("posting_document").toString(), "A-1");
    EXPECT_TRUE(dialog->chooseButton()->isEnabled());
    // An empty partner code counts as resolved here because requires_partner is false.
    EXPECT_EQ(dialog->selection(), (QJsonObject{{"partner_code", ""}, {"posting_document", "97 12"}, {"keep_reference", true}}));
}

TEST_F(BankItemMatchingDialogTest, AnotherPartnerClearsTheDocumentUntilACardRowIsActivated)
{
    QJsonObject q = question();
    // Partner 5 is among the candidates and F-12 among its documents, so the earlier choice is
    // taken over as it stands.
    q.insert("initial_choice", QJsonObject{{"partner_code", "    5"}, {"posting_document", "F-12"}, {"keep_reference", false}});
    QPointer<BankItemMatchingDialog> dialog = open(q);
    // A suggested document: the own reference is not kept.
    EXPECT_FALSE(dialog->keepReferenceBox()->isChecked());
    EXPECT_EQ(dialog->selectionText(), "Izbor:     5 / F-12");
    EXPECT_TRUE(dialog->chooseButton()->isEnabled());
    EXPECT_EQ(dialog->card()->displayedCount(), 1);

    dialog->partnerList()->setFocus();
    // Down goes from partner 5 to partner 7. F-12 belongs to partner 5, so the document is dropped
    // and the question is open again.
    QTest::keyClick(dialog->partnerList(), Qt::Key_Down);
    EXPECT_EQ(dialog->selectionText(), "Izbor:     7 / —");
    EXPECT_FALSE(dialog->chooseButton()->isEnabled());
    ASSERT_EQ(dialog->card()->displayedCount(), 2);
    EXPECT_EQ(dialog->card()->cellText(1, 1), "Agro Bačka Sever / ");

    dialog->card()->setFocus();
    // The card starts at F-70; one step down and Return activate the second row, F-71.
    QTest::keyClick(dialog->card(), Qt::Key_Down);
    QTest::keyClick(dialog->card(), Qt::Key_Return);
    EXPECT_EQ(dialog->selectionText(), "Izbor:     7 / F-71");
    ASSERT_TRUE(dialog->chooseButton()->isEnabled());
    EXPECT_EQ(dialog->selection(), (QJsonObject{{"partner_code", "    7"}, {"posting_document", "F-71"}, {"keep_reference", false}}));

    // Keeping the reference resolves it whatever the partner.
    QTest::keyClick(dialog->partnerList(), Qt::Key_Up);
    // Back at partner 5 the document picked under partner 7 is cleared as well, and the suggested
    // F-12 does not return by itself.
    EXPECT_FALSE(dialog->chooseButton()->isEnabled());
    dialog->keepReferenceBox()->setFocus();
    QTest::keyClick(dialog->keepReferenceBox(), Qt::Key_Space);
    EXPECT_TRUE(dialog->chooseButton()->isEnabled());
    EXPECT_EQ(dialog->selectionText(), "Izbor:     5 / 97 12");
}

TEST_F(BankItemMatchingDialogTest, ATypedBrdokLongerThanTheLimitIsNotedAndKeptWhole)
{
    QJsonObject q = question();
    // 24 characters against the question's document_limit of 20, which brings up the note on the
    // long reference.
    q.insert("original_document", QString(24, u'9'));
    q.insert("partners", QJsonArray{partner("    5", "Agro Bačka d.o.o.", "100000371")});
    QPointer<BankItemMatchingDialog> dialog = open(q);
    EXPECT_EQ(dialog->longReferenceText(), "Izvorni poziv ima 24 znakova; Za GLK će BRDOK biti skraćen na 20 znakova.");
    dialog->manualBox()->setFocus();
    // Typing a number and keeping the reference exclude each other, so ticking one unticks the
    // other. The number field is still empty, which leaves the question unresolved.
    QTest::keyClick(dialog->manualBox(), Qt::Key_Space);
    EXPECT_FALSE(dialog->keepReferenceBox()->isChecked());
    ASSERT_TRUE(dialog->brdokField()->isVisible());
    EXPECT_FALSE(dialog->chooseButton()->isEnabled());
    dialog->brdokField()->setFocus();
    QTest::keyClicks(dialog->brdokField(), QStringLiteral("A"));
    EXPECT_TRUE(dialog->chooseButton()->isEnabled());
    EXPECT_EQ(dialog->brdokHelpText(), "1/20 znakova. Puni izvorni poziv ostaje sačuvan u izvodu i PDF-u.");
    // 1 + 24 = 25 characters, five over the limit. The field has to take them all and the counter
    // has to read 25/20.
    const QString typed = QStringLiteral("A") + QString(24, u'7');
    QTest::keyClicks(dialog->brdokField(), QString(24, u'7'));
    EXPECT_EQ(dialog->brdokHelpText(), "25/20 znakova. Puni izvorni poziv ostaje sačuvan u izvodu i PDF-u.");
    bool noted = false;
    for (const QLabel* label : dialog->findChildren<QLabel*>())
        noted = noted || label->text() == u"Za GLK: prvih 20 znakova";
    EXPECT_TRUE(noted);
    // Lets pending layout and paint events run before the picture is taken.
    QApplication::processEvents();
    test::saveScreenshot(dialog->window(), QStringLiteral("bank_item_matching_manual"));
    QTest::keyClick(dialog->brdokField(), Qt::Key_Return);
    ASSERT_TRUE(test::waitForState([&] { return !dialog; }));
    ASSERT_TRUE(m_answer->has_value());
    // The answer holds all 25 typed characters: the cut to 20 is announced in the dialog but not
    // applied to the answer.
    EXPECT_EQ(**m_answer,
              (QJsonObject{{"partner_code", "    5"}, {"posting_document", typed}, {"keep_reference", false}, {"manual_document", true}}));
}

TEST_F(BankItemMatchingDialogTest, AnInitialChoiceOfAnotherPartnerIsIgnoredAndEscChoosesNothing)
{
    QJsonObject q = question();
    // Partner 9 is not a candidate of this question, so the whole earlier choice is dropped, its
    // document included.
    q.insert("initial_choice", QJsonObject{{"partner_code", "    9"}, {"posting_document", "F-99"}, {"keep_reference", false}});
    QPointer<BankItemMatchingDialog> dialog = open(q);
    // With two candidates and a partner required, none is preselected, even though F-12 of partner
    // 5 is marked as suggested.
    EXPECT_EQ(dialog->partnerList()->currentIndex(), -1);
    EXPECT_EQ(dialog->selectionText(), "Izbor: — / —");
    EXPECT_FALSE(dialog->chooseButton()->isEnabled());
    // No partner chosen: the card shows every candidate's documents.
    EXPECT_EQ(dialog->card()->displayedCount(), 3);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(test::waitForState([&] { return !dialog; }));
    EXPECT_FALSE(m_answer->has_value());
}

// The matching is the program's titled dialog over its parent: 1200 wide and 65 % of the screen's
// height high where the window has room, inside a 640-wide window as wide as it leaves; the keyboard
// starts on "Izaberi" of a resolved question, and a press beside the dialog closes it without a
// selection.
TEST_F(BankItemMatchingDialogTest, TheMatchingIsTheProgramsSizedDialogThatAPressBesideItCloses)
{
    struct Case
    {
        QSize window;
        const char* shot;
    };
    for (const Case& c : {Case{QSize(1500, 1000), "bank_item_matching_dialog"}, Case{QSize(640, 600), "bank_item_matching_dialog_640"}}) {
        SCOPED_TRACE(c.shot);
        // The same window serves both cases; the second is narrower than the 1200 the dialog asks
        // for.
        m_window->resize(c.window);
        QJsonObject q = question();
        q.insert("initial_choice", QJsonObject{{"partner_code", "    5"}, {"posting_document", "F-12"}, {"keep_reference", false}});
        QPointer<BankItemMatchingDialog> dialog = open(q);
        ZuvDialogSurface* surface = ZuvDialogSurface::of(dialog);
        ASSERT_NE(surface, nullptr);
        // The bounds are empty until the dialog has been laid out, and the checks below
        // dereference them.
        ASSERT_TRUE(test::waitForState([&] { return surface->dialogBounds().has_value(); }));
        EXPECT_EQ(shownTitle(dialog), "Nalog: 10-9 — stavka 3");
        const QSize room = surface->contentRoom();
        const double screenHeight = surface->screen()->availableGeometry().height();
        EXPECT_NEAR(surface->dialogBounds()->width(), std::min(1200, room.width()), 1);
        // With 1000 pixels of available screen height the dialog asks for 650; a room of 600 would
        // hold it to 600. The tolerance of one pixel takes up rounding.
        EXPECT_NEAR(surface->dialogBounds()->height(), std::min(int(screenHeight * 0.65), room.height()), 1);
        EXPECT_EQ(QApplication::focusWidget(), dialog->chooseButton());
        test::saveScreenshot(dialog->window(), QString::fromLatin1(c.shot));

        // A point near the surface's corner, beside the dialog in both window sizes.
        QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(4, 4));
        ASSERT_TRUE(test::waitForState([&] { return !dialog; }));
        EXPECT_FALSE(m_answer->has_value());
    }
}

} // namespace zuv
