// The fiscal review as the operator meets it: receipts held by the check, their firms offered,
// ticked by Space and accepted by Enter, or given up.
#include "mail/dialogs/email_fiscal_review.h"

#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::mail;
using namespace zuv::test;

namespace {

AppFirmAccess firm(const QString& id, const QString& name, const QString& pib, const QString& apl, bool readOnly = false)
{
    AppFirmAccess f;
    f.firmId = id;
    f.naziv = name;
    f.pib = pib;
    f.apl = apl;
    f.readOnly = readOnly;
    return f;
}

AppSession reviewSession()
{
    AppSession s;
    s.storedFirmId = QStringLiteral("00123");
    s.storedFirmName = QStringLiteral("Demo Trgovina d.o.o.");
    s.storedFirmPib = QStringLiteral("101234569");
    s.posGod = QStringLiteral("2026");
    s.accessibleFirms = {firm("00123", "Demo Trgovina d.o.o.", "101234569", "FRx"), firm("00200", "Agro Sever d.o.o.", "RS 105555557", "x"),
                         firm("00300", "Samo čitanje d.o.o.", "105555557", "x", true), firm("00400", "Bez računa d.o.o.", "105555557", "FR")};
    return s;
}

QVariantMap held(qint64 id, const QString& number, const QJsonObject& receipt, const QString& firmId = {})
{
    return {{"id", id},
            {"document_number", number},
            {"document_json", QString::fromUtf8(QJsonDocument(receipt).toJson(QJsonDocument::Compact))},
            {"detail", "Razlog"},
            {"firm_id", firmId},
            {"kind", "FISK"},
            {"status", "REVIEW"}};
}

QStringList firmsOf(QTableWidget* table, int row)
{
    QStringList out;
    auto* box = qobject_cast<QComboBox*>(table->cellWidget(row, 6));
    for (int i = 0; box && i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

TEST(EmailFiscalReviewDates, TheReceiptsOwnDateIsShownForChecking)
{
    const struct
    {
        QJsonObject receipt;
        const char* shown;
    } cases[] = {
        {{{"pfr_vreme", QJsonObject{{"iso", "2025-03-05T10:15:00"}}}}, "05.03.2025."},
        {{{"pfr_vreme", QJsonObject{{"iso", "2025-03-05T00:30:00+02:00"}}}}, "04.03.2025."},
        {{{"datum", "20260310"}, {"vreme", "09:30:00"}}, "10.03.2026."},
        {{{"pfr_vreme", QJsonObject{{"iso", "nije datum"}}}}, "Neispravan datum"},
        {{}, "Neispravan datum"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(emailReviewDate(c.receipt), QString::fromUtf8(c.shown)) << QJsonDocument(c.receipt).toJson().toStdString();
}

class EmailFiscalReviewTest : public ::testing::Test
{
protected:
    EmailFiscalReviewForm* opened(QWidget* window)
    {
        EmailFiscalReviewForm* form = nullptr;
        (void)QTest::qWaitFor([&] {
            auto* dialog = dialogContent<ZuvConfirmDialog>(window);
            form = dialog ? dialog->findChild<EmailFiscalReviewForm*>() : nullptr;
            return form && form->isVisible();
        }, 10000);
        return form;
    }
};

TEST_F(EmailFiscalReviewTest, OneFittingFirmIsChosenUntickedAndSpaceThenEnterAcceptsIt)
{
    const QList<QVariantMap> items{
        held(7, "AB12CD34-AB12CD34-3101", {{"id_kupca", "10:101234569"}, {"pfr_vreme", QJsonObject{{"iso", "2025-12-30T09:30:00"}}}}),
        held(8, "AB12CD34-AB12CD34-3102", {{"datum", "20260310"}}),
        held(9, "AB12CD34-AB12CD34-3103", {{"id_kupca", "10:105555557"}, {"datum", "20260310"}}),
    };
    auto window = shownWindow(QSize(1500, 900));
    std::optional<std::optional<EmailFiscalDecisions>> answer;
    auto body = [&]() -> QCoro::Task<void> { answer = co_await showEmailFiscalReview(window.get(), reviewSession(), items); };
    auto running = body();
    EmailFiscalReviewForm* form = opened(window.get());
    ASSERT_TRUE(form);
    QTableWidget* table = form->table();
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->item(0, 2)->text(), "30.12.2025.");
    EXPECT_EQ(table->item(0, 4)->text(), "101234569");
    EXPECT_EQ(table->item(0, 7)->text(), "2026");
    EXPECT_EQ(qobject_cast<QComboBox*>(table->cellWidget(0, 6))->currentText(), "00123 — Demo Trgovina d.o.o. (101234569)");
    EXPECT_EQ(table->item(0, 0)->checkState(), Qt::Unchecked);
    // No buyer: every firm that takes receipts and may be written, none chosen.
    EXPECT_EQ(table->item(1, 3)->text(), "Nema identifikacije kupca");
    EXPECT_EQ(table->item(1, 4)->text(), "");
    EXPECT_EQ(firmsOf(table, 1), (QStringList{"00123 — Demo Trgovina d.o.o. (101234569)", "00200 — Agro Sever d.o.o. (RS 105555557)"}));
    EXPECT_FALSE(table->item(1, 0)->flags() & Qt::ItemIsEnabled);
    // A read-only firm and one without receipts are never offered.
    EXPECT_EQ(firmsOf(table, 2), (QStringList{"00200 — Agro Sever d.o.o. (RS 105555557)"}));
    EXPECT_EQ(form->acceptButton()->text(), "Prihvati označene (0)");
    EXPECT_FALSE(form->acceptButton()->isEnabled());

    // Space without a firm does nothing; on a row with its firm it ticks.
    table->setFocus();
    table->setCurrentCell(1, 1);
    press(Qt::Key_Space);
    EXPECT_EQ(form->acceptButton()->text(), "Prihvati označene (0)");
    table->setCurrentCell(0, 1);
    press(Qt::Key_Space);
    table->setCurrentCell(2, 1);
    press(Qt::Key_Space);
    EXPECT_EQ(form->acceptButton()->text(), "Prihvati označene (2)");
    // Another firm for a ticked row takes its tick away.
    form->chooseFirm(2, QStringLiteral("00200"));
    EXPECT_EQ(table->item(2, 0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(form->acceptButton()->text(), "Prihvati označene (1)");
    ASSERT_TRUE(form->acceptButton()->isEnabled());
    form->acceptButton()->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
    ASSERT_TRUE(answer->has_value());
    ASSERT_EQ((*answer)->size(), 1);
    EXPECT_EQ((**answer)[0].first, 7);
    EXPECT_TRUE((**answer)[0].second.accepted);
    EXPECT_EQ((**answer)[0].second.firmId, "00123");
    EXPECT_EQ((**answer)[0].second.year, "2026");
}

// On a window narrower than its 1350 the review stays inside it, its two buttons in sight; the
// table scrolls to its last column instead.
TEST_F(EmailFiscalReviewTest, ANarrowWindowKeepsTheReviewAndItsButtonsInside)
{
    const QList<QVariantMap> items{held(7, "AB12CD34-AB12CD34-3101", {{"id_kupca", "10:101234569"}, {"datum", "20260310"}})};
    for (const QSize size : {QSize(1280, 720), QSize(1500, 900)}) {
        auto window = shownWindow(size);
        std::optional<std::optional<EmailFiscalDecisions>> answer;
        auto body = [&]() -> QCoro::Task<void> { answer = co_await showEmailFiscalReview(window.get(), reviewSession(), items); };
        auto running = body();
        EmailFiscalReviewForm* form = opened(window.get());
        ASSERT_TRUE(form);
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->isVisible() && form->acceptButton()->isVisible(); }, 5000));
        QApplication::processEvents();
        for (QPushButton* button : {form->acceptButton(), form->cancelButton()}) {
            const QRect shown(button->mapTo(window.get(), QPoint(0, 0)), button->size());
            EXPECT_TRUE(window->rect().contains(shown)) << size.width() << " " << button->text().toStdString();
        }
        if (size.width() == 1500)
            EXPECT_GE(form->width(), 1350);
        else
            saveScreenshot(window.get(), QStringLiteral("email_fiscal_review_narrow"));
        form->cancelButton()->setFocus();
        press(Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
    }
}

TEST_F(EmailFiscalReviewTest, GivingUpReturnsNothingEvenForTickedRows)
{
    const QList<QVariantMap> items{held(7, "AB12CD34-AB12CD34-3101", {{"id_kupca", "10:101234569"}, {"datum", "20260310"}})};
    for (const bool byEscape : {false, true}) {
        auto window = shownWindow(QSize(1500, 900));
        std::optional<std::optional<EmailFiscalDecisions>> answer;
        auto body = [&]() -> QCoro::Task<void> { answer = co_await showEmailFiscalReview(window.get(), reviewSession(), items); };
        auto running = body();
        EmailFiscalReviewForm* form = opened(window.get());
        ASSERT_TRUE(form);
        form->table()->setFocus();
        press(Qt::Key_Space);
        EXPECT_EQ(form->acceptButton()->text(), "Prihvati označene (1)");
        if (byEscape) {
            press(Qt::Key_Escape);
        } else {
            form->cancelButton()->setFocus();
            press(Qt::Key_Return);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
        EXPECT_FALSE(answer->has_value());
    }
}

// A firm whose name runs past the column is cut with an ellipsis in the closed list, not mid-letter.
TEST_F(EmailFiscalReviewTest, ALongFirmIsCutWithAnEllipsis)
{
    AppSession session = reviewSession();
    session.accessibleFirms.append(
        firm("00500", "Preduzeće za proizvodnju, promet i usluge na veliko i malo Severni Banat d.o.o.", "106666666", "x"));
    const QList<QVariantMap> items{held(7, "AB12CD34-AB12CD34-3101", {{"id_kupca", "10:106666666"}, {"datum", "20260310"}})};
    auto window = shownWindow(QSize(1500, 900));
    std::optional<std::optional<EmailFiscalDecisions>> answer;
    auto body = [&]() -> QCoro::Task<void> { answer = co_await showEmailFiscalReview(window.get(), session, items); };
    auto running = body();
    EmailFiscalReviewForm* form = opened(window.get());
    ASSERT_TRUE(form);
    auto* box = qobject_cast<QComboBox*>(form->table()->cellWidget(0, 6));
    ASSERT_TRUE(box);
    const QString whole = box->currentText();
    ASSERT_TRUE(whole.startsWith(u"00500 — Preduzeće")) << whole.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->isVisible() && box->width() > 100; }, 5000));
    QStyleOptionComboBox option;
    option.initFrom(box);
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
    const QString cut = box->fontMetrics().elidedText(whole, Qt::ElideRight, field.width() - 2);
    ASSERT_TRUE(cut.endsWith(QChar(0x2026))) << "the name fits the column: " << box->width();
    // What the field paints is what it paints when its item is the cut text itself.
    const auto painted = [box] { return box->grab().toImage().convertToFormat(QImage::Format_ARGB32); };
    const QImage shown = painted();
    box->setItemText(0, cut);
    const QImage asCut = painted();
    box->setItemText(0, whole);
    ASSERT_EQ(shown.size(), asCut.size());
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            differing += shown.pixel(x, y) != asCut.pixel(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0);
    saveScreenshot(window.get(), QStringLiteral("email_fiscal_review_long_firm"));
    form->cancelButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
}

} // namespace
