// The advances dialog as an operator meets it: real widgets offscreen over the real zuv_server,
// an advance typed into its grid by keys and the texts read back.

#include "goods/rob_advances_dialog.h"

#include "goods/rob_test_support.h"
#include "testing/zuv_session_test_support.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/table/zuv_edit_input.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_menu_item.h"
#include "ui/widgets/zuv_tool_tips.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

using namespace zuv;

namespace {

using test::waitUntil;

class RobAdvancesDialogTest : public test::DemoServerSuite
{
protected:
    void SetUp() override { m_window = test::shownWindow(QSize(1400, 900)); }
    void TearDown() override
    {
        if (ZuvTableMenu::active())
            ZuvTableMenu::active()->closeWith(std::nullopt);
        m_window.reset();
    }

    void key(QWidget* target, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::keyClick(target, k, m);
        test::settle();
    }

    // Types the text into the open cell (over what it holds) and confirms it with Enter.
    void enter(ZuvTable* grid, const QString& text)
    {
        QWidget* editor = grid->cellEditor();
        ASSERT_NE(editor, nullptr);
        if (!text.isEmpty()) {
            QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(editor, text);
        }
        key(editor, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return !grid->isBusy(); }));
    }

    static bool listOpen() { return ZuvTableMenu::active() && ZuvTableMenu::active()->isVisible(); }

    // The open list's entries, their texts in order.
    static QStringList offered()
    {
        QStringList texts;
        for (ZuvTableMenuItem* item : ZuvTableMenu::active()->items())
            texts.append(item->options().text);
        return texts;
    }

    std::unique_ptr<QWidget> m_window;
};

TEST_F(RobAdvancesDialogTest, TheExemptionReasonListCarriesItsTitleFromTheAmountAndFromItsCell)
{
    const RobApi api(s_server->url() + u'/');
    QCoro::Task<std::optional<QList<QVariantMap>>> shown =
        showRobAdvancesDialog(m_window.get(), demoSession({.firmName = test::kDemoFirmName}), api, {});
    RobAdvancesDialog* advances = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (advances = m_window->findChild<RobAdvancesDialog*>()) && !advances->loading(); }));
    ASSERT_EQ(advances->reasons().size(), 3) << advances->message().toStdString();
    test::saveScreenshot(m_window.get(), QStringLiteral("rob_advances_editable_empty"));
    ZuvTable* grid = advances->table();
    grid->setFocus();
    key(grid, Qt::Key_Insert);
    ASSERT_TRUE(waitUntil([&] { return grid->hasNewRow(); }));
    enter(grid, QStringLiteral("AV-7"));
    QWidget* dateEditor = grid->cellEditor();
    ASSERT_NE(dateEditor, nullptr);
    QTest::keyClick(dateEditor, Qt::Key_Home);
    QTest::keyClicks(dateEditor, QStringLiteral("01032026"));
    key(dateEditor, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !grid->isBusy(); }));
    for (int i = 0; i < 4; ++i)
        enter(grid, QString());

    // An amount without VAT and no reason yet: the reason list opens at once, under its title.
    QWidget* amountEditor = grid->cellEditor();
    ASSERT_NE(amountEditor, nullptr);
    QTest::keyClick(amountEditor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(amountEditor, QStringLiteral("500"));
    QTest::keyClick(amountEditor, Qt::Key_Return);
    ASSERT_TRUE(waitUntil(listOpen));
    EXPECT_EQ(ZuvTableMenu::active()->title(), QStringLiteral("Rezon poreskog oslobođenja"));
    EXPECT_EQ(ZuvTableMenu::active()->width(), 624);
    EXPECT_EQ(offered().size(), 3);
    EXPECT_TRUE(offered().first().startsWith(u"PDV-RS-7")) << offered().first().toStdString();
    // The list is a window of its own, so it is photographed by itself.
    test::saveScreenshot(ZuvTableMenu::active(), QStringLiteral("rob_advances_reason_list"));
    key(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !listOpen() && !grid->isBusy(); }));
    ASSERT_TRUE(grid->workingRow());
    EXPECT_EQ(grid->workingRow()->value("rezon").toString(), QStringLiteral("PDV-RS-7"));

    // The reason's own cell: F2 opens the same list with the same title; Down and Enter take the next one.
    ASSERT_EQ(grid->editColumn(), int(grid->config().columns.size()) - 1);
    key(grid->cellEditor(), Qt::Key_F2);
    ASSERT_TRUE(waitUntil(listOpen));
    EXPECT_EQ(ZuvTableMenu::active()->title(), QStringLiteral("Rezon poreskog oslobođenja"));
    key(QApplication::focusWidget(), Qt::Key_Down);
    key(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !listOpen(); }));
    auto* reasonEditor = qobject_cast<ZuvEditInput*>(grid->cellEditor());
    ASSERT_NE(reasonEditor, nullptr);
    ASSERT_TRUE(waitUntil([&] { return reasonEditor->text().startsWith(u"PDV-RS-24"); })) << reasonEditor->text().toStdString();
    key(reasonEditor, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return advances->rows().size() == 1; })) << grid->errorText().toStdString();
    EXPECT_EQ(advances->rows()[0].value("rezon").toString(), QStringLiteral("PDV-RS-24"));
    EXPECT_EQ(advances->rows()[0].value("bezpor").toString(), QStringLiteral("500.00"));
}

// A read-only document's advance: its reason stands in one line with the reason's text, and the
// pointer resting on it shows that text whole.
// The content is 1100 x 430 where the window has room for it; in a narrow window the dialog keeps
// within the window, its buttons whole and in reach, and its grid scrolls.
TEST_F(RobAdvancesDialogTest, TheDialogTakesItsSizeWhereThereIsRoomAndStaysWithinANarrowWindow)
{
    const RobApi api(s_server->url() + u'/');
    for (const test::DialogRoomCase& c : test::dialogRoomCases(QSize(1100, 430), QStringLiteral("rob_advances"))) {
        SCOPED_TRACE(c.shot.toStdString());
        m_window->resize(c.window);
        ASSERT_TRUE(waitUntil([&] { return m_window->size() == c.window; }));
        QCoro::Task<std::optional<QList<QVariantMap>>> shown =
            showRobAdvancesDialog(m_window.get(), demoSession({.firmName = test::kDemoFirmName}), api, {});
        RobAdvancesDialog* advances = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (advances = m_window->findChild<RobAdvancesDialog*>()) && !advances->loading(); }));
        auto* dialog = m_window->findChild<QWidget*>(QStringLiteral("robAdvances"));
        ASSERT_TRUE(dialog);
        test::settle();
        if (c.drawn)
            EXPECT_EQ(advances->size(), *c.drawn);
        EXPECT_TRUE(test::shownInside(dialog, m_window.get()));
        // The whole grid stands in the dialog: what does not fit scrolls inside it.
        EXPECT_TRUE(test::shownInside(advances->table(), dialog));
        QPushButton* cancel = nullptr;
        for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
            if (b->text() == u"Odustani" || b->text() == u"Potvrdi")
                EXPECT_TRUE(test::shownInside(b, m_window.get())) << b->text().toStdString();
            if (b->text() == u"Odustani")
                cancel = b;
        }
        ASSERT_TRUE(cancel);
        test::saveScreenshot(m_window.get(), c.shot);
        cancel->click();
        ASSERT_TRUE(waitUntil([&] { return shown.isReady(); }));
    }
}

TEST_F(RobAdvancesDialogTest, AReadOnlyReasonShowsItsTextInOneLineAndWholeUnderThePointer)
{
    const RobApi api(s_server->url() + u'/');
    const QList<QVariantMap> rows{{{"brav", "AV-1"}, {"datum", "2026-03-01"}, {"osn_o", "0"}, {"pdv_o", "0"}, {"osn_p", "0"}, {"pdv_p", "0"},
                                   {"bezpor", "500.00"}, {"rezon", "PDV-RS-24"}}};
    QCoro::Task<std::optional<QList<QVariantMap>>> shown =
        showRobAdvancesDialog(m_window.get(), demoSession({.firmName = test::kDemoFirmName}), api, rows, true);
    RobAdvancesDialog* advances = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (advances = m_window->findChild<RobAdvancesDialog*>()) && !advances->loading(); }));
    ASSERT_FALSE(advances->reasons().isEmpty()) << advances->message().toStdString();
    ZuvTable* grid = advances->table();
    const int column = int(grid->config().columns.size()) - 1;
    QString full;
    for (const auto& r : advances->reasons())
        if (r.first == u"PDV-RS-24")
            full = r.second;
    ASSERT_TRUE(full.startsWith(u"PDV-RS-24 — ")) << full.toStdString();
    ASSERT_TRUE(waitUntil([&] { return grid->cellText(0, column) == full; })) << grid->cellText(0, column).toStdString();
    EXPECT_EQ(grid->cellRect(0, column).width(), 350);
    EXPECT_EQ(grid->cellRect(0, column).height(), grid->cellRect(0, 0).height());

    const ZuvScopedOverride quickTooltip = ZuvTable::setTooltipDelay(60);
    const QPoint at = grid->cellRect(0, column).center();
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(grid->viewport()->mapToGlobal(at)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &move);
    ASSERT_TRUE(waitUntil([] { return ZuvToolTips::isShown(); }));
    EXPECT_EQ(ZuvToolTips::shownText(), full);
    test::saveScreenshot(m_window.get(), QStringLiteral("rob_advances_read_only_reason"));
}

} // namespace
