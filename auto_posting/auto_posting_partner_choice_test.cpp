// The partner question before posting, as the operator meets it: the firm's partners of the
// document's PIB beside the document, picked or refused from the keyboard.

#include "auto_posting/auto_posting_partner_choice.h"

#include "testing/zuv_test_support.h"
#include "ui/table/zuv_table.h"
#include "testing/zuv_wait.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace zuv;

namespace {

// The codes have leading blanks, to show that they survive the choice. The third partner has
// lower-case field names, so it is read only through the fallback.
ZuvList threePartners()
{
    return {ZuvValue(apMap({{"SIFRA", "   12"}, {"NAZIV", "Dobavljač Centar"}, {"PIB", "110000374"}})),
            ZuvValue(apMap({{"SIFRA", "   47"}, {"NAZIV", "Dobavljač Jug"}, {"PIB", "110000374"}})),
            ZuvValue(apMap({{"sifra", "   51"}, {"naziv", "Dobavljač Sever"}, {"pib", "RS110000374"}}))};
}

// The date, the partner's name and the PIB stand only in "raw", and "partner" is empty, so the
// card has to fall back to the source row for them.
QVariantMap invoiceRow()
{
    return {{"source", "SEF"},
            {"id", "90030002"},
            {"eserv", "M"},
            {"document", "UF-2026-0202"},
            {"partner", ""},
            {"raw", QVariantMap{{"DATIZD", "2026-03-05"}, {"NAZIV", "Dobavljač d.o.o."}, {"PIB", "110000374"}}}};
}

PostingPartnerChoiceDialog* openedDialog()
{
    // choosePostingPartner returns only its task, so the dialog is looked up among the top-level
    // windows. The visibility test passes over a closed one that still waits for deletion.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = dynamic_cast<PostingPartnerChoiceDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

QString contextValue(QWidget* dialog, const char* label)
{
    auto* value = dialog->findChild<QLabel*>(QStringLiteral("postingPartnerContext_") + QString::fromUtf8(label));
    return value ? value->text() : QStringLiteral("<none>");
}

} // namespace

TEST(PostingPartnerChoice, EnterOnAPartnerPicksItsCode)
{
    // A QCoro task starts at once and runs to its first wait, so the dialog is already open when
    // this call returns.
    QCoro::Task<std::optional<QString>> asked = choosePostingPartner(nullptr, threePartners(), QStringLiteral("110000374"), invoiceRow());
    PostingPartnerChoiceDialog* dialog = openedDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Izaberite partnera — PIB/JBKJS 110000374"));
    auto* table = dialog->findChild<ZuvTable*>();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->gridColumnCount(), 3);
    // The document's card: the list row's values, else its source row's, a missing one as a dash.
    EXPECT_EQ(contextValue(dialog, "Broj računa"), QStringLiteral("UF-2026-0202"));
    EXPECT_EQ(contextValue(dialog, "Datum"), QStringLiteral("05.03.2026"));
    EXPECT_EQ(contextValue(dialog, "Partner sa računa"), QStringLiteral("Dobavljač d.o.o."));
    EXPECT_EQ(contextValue(dialog, "PIB/JBKJS"), QStringLiteral("110000374"));
    EXPECT_EQ(contextValue(dialog, "Izvor"), QStringLiteral("SEF"));
    QApplication::processEvents();
    test::saveScreenshot(dialog, QStringLiteral("auto_posting_partner_choice"));

    // Two steps down from the first row reach the third partner, whose code is expected below with
    // its blanks.
    QTest::keyClick(table, Qt::Key_Down);
    QTest::keyClick(table, Qt::Key_Down);
    QTest::keyClick(table, Qt::Key_Return);
    const std::optional<QString> chosen = ZUV_WAIT(std::move(asked));
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, QStringLiteral("   51"));
}

TEST(PostingPartnerChoice, EscapeAndOdustaniChooseNone)
{
    // Both ways of refusing must end the same; the second round asks anew with a new dialog.
    for (const bool escape : {true, false}) {
        QCoro::Task<std::optional<QString>> asked = choosePostingPartner(nullptr, threePartners(), QStringLiteral("110000374"), {});
        PostingPartnerChoiceDialog* dialog = openedDialog();
        ASSERT_NE(dialog, nullptr);
        // Nothing known about the document: every value of its card is a dash.
        EXPECT_EQ(contextValue(dialog, "Broj računa"), QStringLiteral("—"));
        EXPECT_EQ(contextValue(dialog, "Izvor"), QStringLiteral("—"));
        if (escape) {
            // The key goes to the table, which has the focus in use, so this also checks that the
            // table does not keep Esc from the dialog.
            QTest::keyClick(dialog->findChild<ZuvTable*>(), Qt::Key_Escape);
        } else {
            for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
                if (button->text() == u"Odustani")
                    button->click();
            }
        }
        EXPECT_FALSE(ZUV_WAIT(std::move(asked)).has_value()) << (escape ? "Esc" : "Odustani");
    }
}

TEST(PostingPartnerChoice, ANarrowDialogPutsTheDocumentAboveThePartners)
{
    // Built directly, without the coroutine, so that the test owns the dialog and can resize it.
    PostingPartnerChoiceDialog dialog(threePartners(), QStringLiteral("110000374"), invoiceRow(), nullptr);
    dialog.show();
    QApplication::processEvents();
    auto* table = dialog.findChild<ZuvTable*>();
    auto* card = dialog.findChild<QWidget*>(QStringLiteral("postingPartnerDocumentScroll"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(dialog.width(), 1080);
    EXPECT_EQ(card->width(), 300);
    // The card begins to the right of the table's last pixel column, x + width - 1.
    EXPECT_GT(card->x(), table->x() + table->width() - 1);

    // 800 is below the limit of 900, so the resize event has to rearrange the dialog.
    dialog.resize(800, 600);
    QApplication::processEvents();
    EXPECT_LT(card->y() + card->height(), table->y() + 1);
    // More than 300 shows that the fixed width of the wide form was lifted.
    EXPECT_GT(card->width(), 300);
    // The partners get two thirds of the height.
    EXPECT_NEAR(double(table->height()) / double(card->height() + table->height()), 2.0 / 3.0, 0.05);
}

TEST(PostingPartnerChoice, AChoiceTravelsWithItsDocumentOnly)
{
    const QVariantMap row = invoiceRow();
    EXPECT_EQ(postingPartnerChoiceKey(row), QStringLiteral("SEF|M|90030002"));
    // The choice is stored under the key of this one row, with the code's blanks.
    const QHash<QString, QString> choices{{postingPartnerChoiceKey(row), QStringLiteral("   47")}};
    ZuvRecord identity = apMap({{"source", "SEF"}, {"invoice_id", "90030002"}});
    addPostingPartnerChoice(identity, choices, row);
    EXPECT_EQ(AutoPostingLocalEngine::s(apGet(identity, u"selected_partner_code")), QStringLiteral("   47"));

    QVariantMap other = row;
    // Only the environment differs, giving "SEF|D|90030002". The identity's own fields are the
    // same as before, so the key alone keeps the choice away.
    other.insert(QStringLiteral("eserv"), QStringLiteral("D"));
    ZuvRecord untouched = apMap({{"source", "SEF"}, {"invoice_id", "90030002"}});
    addPostingPartnerChoice(untouched, choices, other);
    EXPECT_TRUE(apGet(untouched, u"selected_partner_code").isNil());
}
