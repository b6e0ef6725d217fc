// The storno of a goods document as the operator meets it: the form over the real zuv_server, its
// warehouse's document kinds, the question with the preview's numbers and a failure that brings
// the form back with what was typed.

#include "goods/operations/zuv_business_operations.h"

#include "goods/operations/operations_test_support.h"
#include "testing/zuv_server_test_call.h"
#include "reports/screens/zuv_report_parameters.h"
#include "ui/table/zuv_parameter_choice.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "testing/zuv_test_support.h"
#include "testing/zuv_wait.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

using namespace zuv;
using zuv::test::ZuvServerProcess;

namespace {

// Drives the storno form against the server. The order and document tests below reuse it under the
// name BusinessOperation, so a change to its helpers reaches them too.
class StornoOperation : public test::OperationsTest
{
protected:
    // Looks the dialog up at each call. The question and the failure message are the same class,
    // so a test tells them apart by their text, and must call this only after the step that opens
    // one.
    ZuvConfirmDialog* alert() const { return shownDialog<ZuvConfirmDialog>(); }

    // The order that takes the storno, which the form's title shows as OTP/2.
    static QVariantMap target() { return {{QStringLiteral("VNAL"), QStringLiteral("OTP")}, {QStringLiteral("NALOG"), QStringLiteral("2")}}; }
    static QVariantMap source()
    {
        // The warehouse carries its padding blanks, as in the stored key. The texts for the
        // operator drop them, so this document reads FAK 1/1 in the question.
        return {{QStringLiteral("VRSTA"), QStringLiteral("FAK")}, {QStringLiteral("SIFOJ"), QStringLiteral("   1")},
                {QStringLiteral("BROJ"), QStringLiteral("1")}};
    }
};

TEST(OperationField, CarriesOnlyTheKeysItWasGiven)
{
    // With the last arguments left out, lookup, depends_on and width must be missing as keys, not
    // present with empty values. QVariantMap keeps its keys sorted, which is why the expected list
    // is alphabetical and not in argument order.
    const QVariantMap plain = zuvOperationField(QStringLiteral("BROJ"), QStringLiteral("Broj"), QStringLiteral("1"));
    EXPECT_EQ(plain.keys(), (QStringList{"label", "name", "required", "type", "value"}));
    EXPECT_EQ(plain.value(QStringLiteral("type")).toString(), QStringLiteral("text"));
    EXPECT_TRUE(plain.value(QStringLiteral("required")).toBool());
    // The order lookup R_NALOG brings numeric_fallback along without being asked for it. The
    // warehouse lookup S_MAG further down must not.
    const QVariantMap order = zuvOperationField(QStringLiteral("NALOG"), QStringLiteral("Ciljni nalog"), QStringLiteral("2"),
                                                QStringLiteral("text"), true, QStringLiteral("R_NALOG"), QStringLiteral("VNAL"), 5);
    EXPECT_EQ(order.value(QStringLiteral("lookup")).toString(), QStringLiteral("R_NALOG"));
    EXPECT_EQ(order.value(QStringLiteral("depends_on")).toString(), QStringLiteral("VNAL"));
    EXPECT_EQ(order.value(QStringLiteral("width")).toInt(), 5);
    EXPECT_TRUE(order.value(QStringLiteral("numeric_fallback")).toBool());
    EXPECT_FALSE(zuvOperationField(QStringLiteral("SIFOJ"), QStringLiteral("Magacin"), {}, QStringLiteral("text"), true,
                                   QStringLiteral("S_MAG"))
                     .contains(QStringLiteral("numeric_fallback")));
}

// How many kinds the form's kind drop-down offers: Down opens its list, End goes to its last
// entry, Escape closes it again.
int kindChoiceCount(ZuvReportParameters* form)
{
    // The kind field is recognised by its shown label, a code and a name joined by a spaced dash,
    // and by having a value. Should several fields match, the last one found is taken.
    ZuvParameterChoiceField* kind = nullptr;
    for (ZuvParameterChoiceField* field : form->findChildren<ZuvParameterChoiceField*>())
        if (field->value() && field->shownLabel().contains(QStringLiteral(" — ")))
            kind = field;
    // Zero makes the caller's check for more than one kind fail, so a form without a kind field
    // does not pass unnoticed.
    if (!kind)
        return 0;
    // The list runs while Down is being handled: it is read and closed from within.
    int count = 0;
    // Polls for the list, because the key click that opens it does not return until the list is
    // closed. The timer is declared after count and so is destroyed before it, which keeps the
    // callback from writing to a dead variable.
    QTimer reader;
    QObject::connect(&reader, &QTimer::timeout, [&] {
        ZuvParameterChoiceList* list = ZuvParameterChoiceList::active();
        if (!list)
            return;
        // Stopped before the keys are sent, so that a further tick cannot run this block again
        // while they are being handled.
        reader.stop();
        QTest::keyClick(list, Qt::Key_End);
        // The selected index counts from zero: with the last of five entries selected it is 4, and
        // the count becomes 5.
        count = list->selected() + 1;
        // Escape leaves the list without choosing the last entry. The callers check VRSTA again
        // afterwards to prove that the form's kind did not change.
        QTest::keyClick(list, Qt::Key_Escape);
    });
    reader.start(20);
    kind->setFocus();
    QTest::keyClick(kind, Qt::Key_Down);
    (void)QTest::qWaitFor([&] { return count > 0 && ZuvParameterChoiceList::active() == nullptr; }, 5000);
    // Still zero when no list opened within the five seconds, which the callers' comparison turns
    // into a failure.
    return count;
}

TEST_F(StornoOperation, TheFormPreviewsAsksAndFormsTheStorno)
{
    // The task starts running at the call and suspends while a dialog is open, so the test keeps
    // it in a variable and plays the operator in the meantime. Awaiting it here would wait for
    // answers nobody gives.
    auto task = showZuvStornoOperation(window.get(), session(), target(), source());
    ZuvReportParameters* form = readyForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("zuvParametersTitle"))->text(),
              QStringLiteral("Formiraj storno dokument — nalog OTP/2"));
    EXPECT_EQ(form->acceptButton()->text(), QStringLiteral("Pokreni"));
    EXPECT_EQ(form->values().value(QStringLiteral("VRSTA")).toString(), QStringLiteral("FAK"));
    // The kind's drop-down offers every kind the warehouse allows.
    EXPECT_GT(kindChoiceCount(form), 1);
    EXPECT_EQ(form->values().value(QStringLiteral("VRSTA")).toString(), QStringLiteral("FAK"));
    test::settle();
    test::saveScreenshot(form, QStringLiteral("goods_storno_form"));
    ZUV_WAIT(form->accept());

    ZuvConfirmDialog* asked = alert();
    ASSERT_NE(asked, nullptr);
    // The text is checked only up to the slash. The storno's number comes from the server's
    // preview, so the test does not pin it.
    EXPECT_TRUE(textOf(asked).startsWith(QStringLiteral("Formirati Storno (I) 1/"))) << textOf(asked).toStdString();
    // Both values come from the preview reply: its count of 6 items and its reference, the
    // document that is being reversed.
    EXPECT_TRUE(textOf(asked).contains(QStringLiteral("\nStavki: 6\nVezni dokument: FAK 1/1"))) << textOf(asked).toStdString();
    // The D key answers Da. The renumbering test below gives the same answer with Return on the
    // focused button.
    test::press(Qt::Key_D);
    ASSERT_TRUE(waitFor([&] { return task.isReady(); }));
    const std::optional<QJsonObject> done = ZUV_WAIT(task);
    ASSERT_TRUE(done.has_value());
    // The storno is formed under the kind of the document it reverses, here FAK again.
    EXPECT_EQ(done->value(QStringLiteral("document")).toObject().value(QStringLiteral("VRSTA")).toString(), QStringLiteral("FAK"));
}

TEST_F(StornoOperation, AFailureIsShownAndTheFormReturnsWithWhatWasTyped)
{
    auto task = showZuvStornoOperation(window.get(), session(), target(), source());
    ZuvReportParameters* form = readyForm();
    ASSERT_NE(form, nullptr);
    // Only the number is changed. Kind and warehouse stay as prefilled from the source, so the
    // server is asked for FAK 1/12.
    typeInto(form, QStringLiteral("BROJ"), QStringLiteral("12"));
    ZUV_WAIT(form->accept());

    // The typed 12 went out as three blanks and 12: the server has no such document.
    ZuvConfirmDialog* failed = alert();
    ASSERT_NE(failed, nullptr);
    // The preview already fails, so this dialog is the failure message and no question has been
    // asked yet.
    EXPECT_EQ(textOf(failed), QStringLiteral("Dokument FAK 1/12 ne postoji."));
    test::press(Qt::Key_Return);

    // The form is looked up again after the message is closed, since the pointer from the first
    // round must not be relied on.
    ZuvReportParameters* again = readyForm();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->text(QStringLiteral("BROJ")).trimmed(), QStringLiteral("12"));
    // Cancelling the returned form is what ends the task after a failure. It then answers nothing,
    // not the earlier error.
    test::press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return task.isReady(); }));
    EXPECT_FALSE(ZUV_WAIT(task).has_value());
}

using BusinessOperation = StornoOperation;

TEST_F(BusinessOperation, RenumberingAnOrderAsksWithTheCountAndAnswersTheNewOrder)
{
    const QVariantMap source{{QStringLiteral("VNAL"), QStringLiteral("KAL")}, {QStringLiteral("NALOG"), QStringLiteral("3")}};
    auto task = showZuvBusinessOperation(window.get(), session(), QStringLiteral("order_rename"), source,
                                         QStringLiteral("Promena broja naloga"));
    ZuvReportParameters* form = shownDialog<ZuvReportParameters>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->acceptButton()->text(), QStringLiteral("Prihvati"));
    // An order operation asks for the target order alone, with no document fields and no choice to
    // follow, unlike the move and the copy below.
    EXPECT_EQ(form->values().keys(), (QStringList{"NALOG", "VNAL"}));
    EXPECT_EQ(form->text(QStringLiteral("VNAL")), QStringLiteral("KAL"));
    typeInto(form, QStringLiteral("NALOG"), QStringLiteral("33"));
    ZUV_WAIT(form->accept());

    ZuvConfirmDialog* asked = alert();
    ASSERT_NE(asked, nullptr);
    // The whole text is fixed here: the title passed to the call, then the count from the preview,
    // 3, then the closing request to confirm.
    EXPECT_EQ(textOf(asked), QStringLiteral("Promena broja naloga\nBroj povezanih stavki/dokumenata: 3.\nPotvrdite izvršenje."));
    // Return presses whichever button has the focus, so the test waits until that is Da. Sent
    // earlier, the key could miss the intended answer.
    ASSERT_TRUE(waitFor([&] { return focusedButtonText() == QStringLiteral("Da"); })) << focusedButtonText().toStdString();
    test::press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return task.isReady(); }));
    const std::optional<QJsonObject> done = ZUV_WAIT(task);
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(done->value(QStringLiteral("target")).toObject(), (QJsonObject{{"VNAL", "KAL"}, {"NALOG", "33"}}));
    // The flag belongs to the copy and move actions, so a renumbering must answer without it.
    EXPECT_FALSE(done->contains(QStringLiteral("move_to_target")));
}

TEST_F(BusinessOperation, AMovedDocumentComesBackWithTheOperatorsChoiceToFollowIt)
{
    const QVariantMap source{{QStringLiteral("VNAL"), QStringLiteral("OTP")}, {QStringLiteral("NALOG"), QStringLiteral("4")},
                             {QStringLiteral("VRSTA"), QStringLiteral("PRE")}, {QStringLiteral("SIFOJ"), QStringLiteral("   1")},
                             {QStringLiteral("BROJ"), QStringLiteral("1")}};
    auto task = showZuvBusinessOperation(window.get(), session(), QStringLiteral("document_move"), source,
                                         QStringLiteral("Premeštaj dokumenta u drugi nalog"));
    ZuvReportParameters* form = readyForm();
    ASSERT_NE(form, nullptr);
    // A move leaves kind, warehouse and number alone, so the form offers just the target order and
    // the choice to follow the document there.
    EXPECT_EQ(form->values().keys(), (QStringList{"NALOG", "VNAL", "move_to_target"}));
    typeInto(form, QStringLiteral("NALOG"), QStringLiteral("6"));
    ZUV_WAIT(form->accept());

    ZuvConfirmDialog* asked = alert();
    ASSERT_NE(asked, nullptr);
    EXPECT_TRUE(textOf(asked).contains(QStringLiteral("Broj povezanih stavki/dokumenata: 1."))) << textOf(asked).toStdString();
    test::press(Qt::Key_D);
    ASSERT_TRUE(waitFor([&] { return task.isReady(); }));
    const std::optional<QJsonObject> done = ZUV_WAIT(task);
    ASSERT_TRUE(done.has_value());
    // The test never touches this choice, so true is the form's own default carried into the
    // answer.
    EXPECT_TRUE(done->value(QStringLiteral("move_to_target")).toBool());
    EXPECT_EQ(done->value(QStringLiteral("target")).toObject().value(QStringLiteral("NALOG")).toString(), QStringLiteral("6"));
}

TEST_F(BusinessOperation, ACopiedDocumentTakesTheNextNumberOfItsTargetKind)
{
    const QVariantMap source{{QStringLiteral("VNAL"), QStringLiteral("KAL")}, {QStringLiteral("NALOG"), QStringLiteral("5")},
                             {QStringLiteral("VRSTA"), QStringLiteral("PRI")}, {QStringLiteral("SIFOJ"), QStringLiteral("   1")},
                             {QStringLiteral("BROJ"), QStringLiteral("2")}};
    auto task = showZuvBusinessOperation(window.get(), session(), QStringLiteral("document_copy"), source,
                                         QStringLiteral("Kopiranje dokumenta"));
    ZuvReportParameters* form = readyForm();
    ASSERT_NE(form, nullptr);
    // PRI 1/1 and 1/2 exist: the resolver offers the next number of the kind.
    EXPECT_EQ(form->values().value(QStringLiteral("VRSTA")).toString(), QStringLiteral("PRI"));
    EXPECT_GT(kindChoiceCount(form), 1);
    // Reading the list must not have chosen its last entry, because the number checked next
    // belongs to the kind PRI.
    EXPECT_EQ(form->values().value(QStringLiteral("VRSTA")).toString(), QStringLiteral("PRI"));
    EXPECT_EQ(form->text(QStringLiteral("BROJ")).trimmed(), QStringLiteral("3"));
    EXPECT_EQ(form->text(QStringLiteral("NALOG")).trimmed(), QStringLiteral("5")) << "an open order proposes itself";
    // The form's default, since neither the source nor the test sets it.
    EXPECT_EQ(form->values().value(QStringLiteral("price_from")).toString(), QStringLiteral("1"));
    test::saveScreenshot(form, QStringLiteral("goods_document_copy_form"));
    ZUV_WAIT(form->accept());

    ZuvConfirmDialog* asked = alert();
    ASSERT_NE(asked, nullptr);
    // For a document the count covers its items: 7 here, while the move above reports 1.
    EXPECT_EQ(textOf(asked), QStringLiteral("Kopiranje dokumenta\nBroj povezanih stavki/dokumenata: 7.\nPotvrdite izvršenje."));
    test::press(Qt::Key_D);
    ASSERT_TRUE(waitFor([&] { return task.isReady(); }));
    const std::optional<QJsonObject> done = ZUV_WAIT(task);
    ASSERT_TRUE(done.has_value());
    // The number proposed in the form is the one the copy really gets, so nothing changed it
    // between preview and apply.
    EXPECT_EQ(done->value(QStringLiteral("document")).toObject().value(QStringLiteral("BROJ")).toString(), QStringLiteral("3"));
    EXPECT_TRUE(done->value(QStringLiteral("move_to_target")).toBool());
}

// Out of an officialized order a copy is proposed into the kind's newest open order, which the
// server takes; the officialized order would be refused.
TEST_F(BusinessOperation, ACopyOutOfAnOfficializedOrderIsProposedIntoAnOpenOne)
{
    // The source sits in order 1 of the kind KAL, so a proposal of 5 below cannot simply be the
    // source's own order repeated.
    const QVariantMap source{{QStringLiteral("VNAL"), QStringLiteral("KAL")}, {QStringLiteral("NALOG"), QStringLiteral("1")},
                             {QStringLiteral("VRSTA"), QStringLiteral("KAL")}, {QStringLiteral("SIFOJ"), QStringLiteral("   1")},
                             {QStringLiteral("BROJ"), QStringLiteral("1")}};
    auto task = showZuvBusinessOperation(window.get(), session(), QStringLiteral("document_copy"), source,
                                         QStringLiteral("Kopiranje dokumenta"));
    ZuvReportParameters* form = readyForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->text(QStringLiteral("VNAL")).trimmed(), QStringLiteral("KAL"));
    EXPECT_EQ(form->text(QStringLiteral("NALOG")).trimmed(), QStringLiteral("5"));
    ZUV_WAIT(form->accept());
    ZuvConfirmDialog* asked = alert();
    ASSERT_NE(asked, nullptr) << "the server took the proposed order";
    // The count is left open, as this test is about the proposed order and not about the size of
    // the document.
    EXPECT_TRUE(textOf(asked).startsWith(QStringLiteral("Kopiranje dokumenta\nBroj povezanih stavki/dokumenata: "))) << textOf(asked).toStdString();
    test::press(Qt::Key_D);
    ASSERT_TRUE(waitFor([&] { return task.isReady(); }));
    const std::optional<QJsonObject> done = ZUV_WAIT(task);
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(done->value(QStringLiteral("target")).toObject().value(QStringLiteral("NALOG")).toString().trimmed(), QStringLiteral("5"));
}

} // namespace
