// The stock list as an operator meets it, over the real zuv_server: the list loaded, totalled,
// sorted by a column with ties kept in the server's order, and Enter opening the row's card.

#include "goods/reports/rob_lager_lista_page.h"

#include "app/export/zuv_export_test_support.h"
#include "finance/report_output/fin_fake_mail_client.h"
#include "finance/report_output/fin_report_output.h"
#include "goods/reports/rob_report_format.h"
#include "goods/reports/rob_report_output_actions.h"
#include "goods/reports/rob_kartica_robe_page.h"
#include "goods/reports/rob_report_test_support.h"
#include "goods/rob_test_support.h"
#include "testing/zuv_session_test_support.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/zuv_services.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_preferences.h"
#include "ui/desktop/table_window_preferences.h"
#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_widget_rules.h"
#include "code_lists/common/zuv_row_picker.h"
#include "reports/screens/zuv_report_parameters_toggle.h"
#include "ui/table/zuv_date_picker_dialog.h"
#include "ui/table/zuv_table.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_icon_test_support.h"
#include "ui/widgets/zuv_button_busy.h"
#include "ui/widgets/zuv_chip.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QJsonObject>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

using namespace zuv;

namespace {

using test::waitUntil;

RobLagerRow row(const char* sifra, const char* naziv, const char* stanje, const char* saldo)
{
    return RobLagerRow::fromJson(QJsonObject{{"sifra", sifra}, {"naziv", naziv}, {"stanje", stanje}, {"duguje", saldo},
                                             {"potrazuje", "0"}, {"saldo", saldo}});
}

TEST(RobLagerColumns, ValuesTotalsAndAStableSort)
{
    EXPECT_EQ(robLagerHeaders(false, true).last(), QString::fromUtf8("Brojač"));
    EXPECT_EQ(robLagerHeaders(true, false).size(), 11);
    const QList<RobLagerRow> rows{row("3", "Brašno", "1", "0.10"), row("1", "Šećer", "2", "0.20"), row("2", "Brašno", "3", "0.30")};
    const QVariantList totals = robLagerTotals(rows, false, false);
    EXPECT_EQ(totals[0].toString(), "UKUPNO");
    EXPECT_EQ(totals[9].value<ZuvNumber>(), ZuvNumber::parse(u"0.60")); // exact, not 0.6000000000000001
    EXPECT_FALSE(totals[5].isValid());
    QStringList codes;
    for (const RobLagerRow& r : robLagerSorted(rows, false, 1, true))
        codes << r.sifra;
    EXPECT_EQ(codes, (QStringList{"3", "2", "1"})); // the two "Brašno" rows keep the server's order
    codes.clear();
    for (const RobLagerRow& r : robLagerSorted(rows, false, 5, false))
        codes << r.sifra;
    EXPECT_EQ(codes, (QStringList{"2", "1", "3"}));
    // Names by character codes in lower case, not by a language's collation: "Zebra" before "Šećer",
    // "abc" before "Abd".
    codes.clear();
    const QList<RobLagerRow> named{row("1", "Šećer", "1", "0"), row("2", "Zebra", "1", "0"), row("3", "Abd", "1", "0"), row("4", "abc", "1", "0")};
    for (const RobLagerRow& r : robLagerSorted(named, false, 1, true))
        codes << r.sifra;
    EXPECT_EQ(codes, (QStringList{"4", "3", "2", "1"}));
}

// The date picker on screen, if any.
ZuvDatePickerDialog* shownDatePicker()
{
    for (QWidget* w : QApplication::allWidgets())
        if (auto* d = qobject_cast<ZuvDatePickerDialog*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// Tab to the picker's "U redu" and Enter.
void confirmDatePicker()
{
    for (int i = 0; i < 6; ++i) {
        auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
        if (button && button->text() == QStringLiteral("U redu"))
            break;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

class RobLagerListaPageTest : public test::DemoServerSuite
{
protected:
    void SetUp() override
    {
        ZuvWidgetRules::ensureInstalled();
        m_window = test::shownWindow(QSize(1500, 850));
    }
    void TearDown() override { m_window.reset(); }
    std::unique_ptr<QWidget> m_window;
};

// Opened over the main window, the list widens it to 1420 x 860 with at least 1400 x 720, within
// the desktop; inside a dialog it leaves the window as it is.
TEST_F(RobLagerListaPageTest, TheListWidensTheMainWindowUnlessItLivesInADialog)
{
    m_window->resize(1000, 700);
    const QSizeF available = TableWindowPreferences::desktopAvailable();
    auto* page = new RobLagerListaPage(demoSession(), m_window.get());
    page->show();
    const QSize expected = TableWindowPreferences::fit(QSizeF(1420, 860), available).toSize();
    ASSERT_TRUE(waitUntil([&] { return m_window->size() == expected; })) << m_window->width() << "x" << m_window->height();
    EXPECT_EQ(m_window->minimumSize(), TableWindowPreferences::fit(QSizeF(1400, 720), available).toSize());
    ASSERT_TRUE(waitUntil([&] { return !page->loading(); }));
    delete page;

    auto inner = test::shownWindow(QSize(900, 700));
    new ZuvDialogScope(inner.get());
    auto* scoped = new RobLagerListaPage(demoSession(), inner.get());
    scoped->show();
    ASSERT_TRUE(waitUntil([&] { return !scoped->loading(); }));
    test::settle();
    EXPECT_EQ(inner->size(), QSize(900, 700));
    delete scoped;
}

// F2 in a date of the period opens the date picker on that date: an arrow, Tab to "U redu" and
// Enter put the day into the field; Esc leaves the field as it was.
TEST_F(RobLagerListaPageTest, ADateThatDoesNotReadIsRefusedWithItsKind)
{
    auto* page = new RobLagerListaPage(demoSession(), m_window.get());
    page->resize(1450, 800);
    page->show();
    ASSERT_TRUE(waitUntil([&] { return !page->loading(); }));
    page->toField()->setText(QStringLiteral("31.13.2026"));
    page->showButton()->setFocus();
    QTest::keyClick(page->showButton(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !page->loading() && !page->message().isEmpty(); }));
    EXPECT_EQ(page->message(), QStringLiteral("FormatException: Neispravan datum: 31.13.2026"));
    EXPECT_EQ(page->table()->displayedCount(), 0);
    delete page;
}

TEST_F(RobLagerListaPageTest, F2InADateOfThePeriodOpensTheDatePicker)
{
    auto* page = new RobLagerListaPage(demoSession(), m_window.get());
    page->resize(1450, 800);
    page->show();
    ASSERT_TRUE(waitUntil([&] { return !page->loading(); }));
    QLineEdit* to = page->toField();
    to->setText(QStringLiteral("31.12.2026"));
    const auto picker = [] { return shownDatePicker(); };
    to->setFocus();
    QTest::keyClick(to, Qt::Key_F2);
    ZuvDatePickerDialog* shown = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (shown = picker()) != nullptr; }));
    test::settle();
    EXPECT_EQ(shown->selectedDate(), QDate(2026, 12, 31));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    confirmDatePicker();
    ASSERT_TRUE(waitUntil([&] { return to->text() == QStringLiteral("30.12.2026"); })) << to->text().toStdString();
    ASSERT_TRUE(waitUntil([&] { return to->hasFocus(); }));

    QTest::keyClick(to, Qt::Key_F2);
    ASSERT_TRUE(waitUntil([&] { return picker() != nullptr; }));
    test::settle();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return picker() == nullptr; }));
    EXPECT_EQ(to->text(), QStringLiteral("30.12.2026"));
}

// The period shows in boxes that take no typing: Space or a click opens the picker from 1900 to
// 2100 on the box's day, and the picked day replaces it; the stock card's boxes are the same.
TEST_F(RobLagerListaPageTest, ThePeriodBoxesTakeTheirDaysFromThePickerOnly)
{
    auto* page = new RobLagerListaPage(demoSession(), m_window.get());
    page->resize(1450, 800);
    page->show();
    ASSERT_TRUE(waitUntil([&] { return !page->loading(); }));
    const auto picker = [] { return shownDatePicker(); };
    QLineEdit* from = page->fromField();
    from->setText(QStringLiteral("01.01.2026"));
    EXPECT_TRUE(from->isReadOnly());
    EXPECT_TRUE(page->toField()->isReadOnly());
    from->setFocus();
    QTest::keyClicks(from, QStringLiteral("7"));
    QTest::keyClick(from, Qt::Key_Backspace);
    EXPECT_EQ(from->text(), QStringLiteral("01.01.2026"));
    EXPECT_EQ(picker(), nullptr);

    QTest::keyClick(from, Qt::Key_Space);
    ZuvDatePickerDialog* shown = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (shown = picker()) != nullptr; }));
    test::settle();
    EXPECT_EQ(shown->selectedDate(), QDate(2026, 1, 1));
    EXPECT_EQ(shown->calendar()->minimumDate(), QDate(1900, 1, 1));
    EXPECT_EQ(shown->calendar()->maximumDate(), QDate(2100, 1, 1));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    confirmDatePicker();
    ASSERT_TRUE(waitUntil([&] { return from->text() == QStringLiteral("02.01.2026"); })) << from->text().toStdString();

    // A click opens it as well; Esc leaves the day as it was.
    QTest::mouseClick(page->toField(), Qt::LeftButton);
    // The keys go to the picker once it has them; on a busy machine it may show before that.
    ASSERT_TRUE(waitUntil([&] { return picker() != nullptr && QApplication::focusWidget() && picker()->isAncestorOf(QApplication::focusWidget()); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return picker() == nullptr; }));
    delete page;

    auto* card = new RobKarticaRobePage(demoSession(), RobKarticaPreset{}, m_window.get());
    card->show();
    EXPECT_TRUE(card->fromField()->isReadOnly());
    EXPECT_TRUE(card->toField()->isReadOnly());
    card->fromField()->setFocus();
    QTest::keyClick(card->fromField(), Qt::Key_Space);
    // The keys go to the picker once it has them; on a busy machine it may show before that.
    ASSERT_TRUE(waitUntil([&] { return picker() != nullptr && QApplication::focusWidget() && picker()->isAncestorOf(QApplication::focusWidget()); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return picker() == nullptr; }));
    delete card;
}

// Each article code opens the article picker by F2 and by its search button; Enter takes the
// current article into that field, and the keyboard is back there.
TEST_F(RobLagerListaPageTest, EachArticleCodeOpensTheArticlePickerByF2AndByItsSearchButton)
{
    const AppSession session = demoSession();
    ASSERT_NO_FATAL_FAILURE(test::openFirmLocalLists(session, {"s_roba"}));
    auto* page = new RobLagerListaPage(session, m_window.get());
    page->resize(1450, 800);
    page->show();
    ASSERT_TRUE(waitUntil([&] { return !page->loading(); }));
    for (QLineEdit* field : {page->articleFromField(), page->articleToField()})
        for (const bool byButton : {false, true}) {
            SCOPED_TRACE(field->objectName().toStdString() + (byButton ? " button" : " F2"));
            EXPECT_EQ(field->toolTip(), QStringLiteral("Izbor iz šifarnika (F2)"));
            ASSERT_NO_FATAL_FAILURE(test::pickCurrentCode(field, byButton));
        }
    delete page;
    test::closeFirmLocalLists();
}

// "Parametri izveštaja" stays open until a list is shown, which folds it; then a click or Space on
// it opens and folds the panel.
// At 640 px the parameters wrap, 10 px apart, instead of running off the page's right edge; each
// control keeps its own width and the page keeps its width.
TEST_F(RobLagerListaPageTest, AtSixHundredFortyTheParametersWrapWhole)
{
    m_window->resize(700, 820);
    auto* page = new RobLagerListaPage(demoSession(), m_window.get());
    page->resize(640, 780);
    page->show();
    ASSERT_TRUE(waitUntil([&] { return !page->loading(); })) << page->message().toStdString();
    page->optionsButton()->setFocus();
    QTest::keyClick(page->optionsButton(), Qt::Key_Space);
    ASSERT_TRUE(page->kindBox()->isVisible());
    test::settle();
    EXPECT_EQ(page->width(), 640);
    const auto box = [page](QWidget* w) { return QRect(w->mapTo(page, QPoint(0, 0)), w->size()); };
    const QList<std::pair<QWidget*, int>> controls{{page->warehouseChoice(), 330}, {page->articleFromField()->parentWidget(), 190},
                                                   {page->articleToField()->parentWidget(), 190}, {page->fromField()->parentWidget(), 170},
                                                   {page->toField()->parentWidget(), 170}, {page->kindBox()->parentWidget(), 220},
                                                   {page->supplierChoice(), 330}, {page->customerChoice(), 330},
                                                   {page->sortBox()->parentWidget(), 220}, {page->zeroRowsChip(), 0},
                                                   {page->orderDateChip(), 0}, {page->counterChip(), 0}};
    for (const auto& [w, width] : controls) {
        const QRect r = box(w);
        EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
        EXPECT_GE(r.left(), 0) << w->objectName().toStdString();
        EXPECT_LE(r.right(), page->width() - 1) << w->objectName().toStdString() << " ends at " << r.right();
        if (width > 0)
            EXPECT_EQ(r.width(), width) << w->objectName().toStdString();
    }
    // The warehouse and the first article code fill a line; the second code starts the next.
    EXPECT_EQ(box(page->articleFromField()->parentWidget()).left(), box(page->warehouseChoice()).right() + 11);
    EXPECT_GE(box(page->articleToField()->parentWidget()).top(), box(page->warehouseChoice()).bottom() + 10);
    test::saveScreenshot(page, QStringLiteral("rob_lager_params_640"));
    delete page;
}

// Under the parameters: the title in bold with the search beside it, then the report's context
// centred (the parameters' own before a list is shown) with the count at the line's right end.
TEST_F(RobLagerListaPageTest, UnderTheParametersTheTitleAndTheCentredContextWithTheCount)
{
    auto* page = new RobLagerListaPage(demoSession(), m_window.get());
    page->resize(1450, 800);
    page->show();
    ASSERT_TRUE(waitUntil([&] { return !page->loading() && !page->warehouseChoice()->entries().isEmpty(); }));
    test::settle();
    auto* title = page->findChild<QLabel*>(QStringLiteral("robLagerTitle"));
    ASSERT_TRUE(title);
    const auto top = [page](QWidget* w) { return w->mapTo(page, QPoint(0, 0)).y(); };
    EXPECT_GT(top(title), top(page->showButton())) << "the title row follows the parameters";
    EXPECT_GT(top(page->contextLabel()), top(title));
    const int searchMiddle = top(page->searchButton()) + page->searchButton()->height() / 2;
    EXPECT_TRUE(searchMiddle >= top(title) && searchMiddle <= top(title) + title->height()) << "beside the title";
    EXPECT_TRUE(page->context().startsWith(QStringLiteral("Period: ")) && page->context().contains(QStringLiteral("01.01.")))
        << "before a list: the parameters' context, " << page->context().toStdString();
    const QLabel* count = page->findChild<QLabel*>(QStringLiteral("robLagerCount"));
    ASSERT_TRUE(count);
    EXPECT_EQ(count->mapTo(page, QPoint(0, 0)).y() / 4, page->contextLabel()->mapTo(page, QPoint(0, 0)).y() / 4) << "on the context's line";
    EXPECT_GT(count->mapTo(page, QPoint(0, 0)).x(), page->width() * 3 / 4);
    page->showButton()->setFocus();
    QTest::keyClick(page->showButton(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !page->loading() && page->table()->displayedCount() > 0; })) << page->message().toStdString();
    test::settle();
    const auto [left, right] = test::inkMargins(page->contextLabel());
    ASSERT_GE(left, 0);
    EXPECT_LE(std::abs(left - right), 8) << "left " << left << ", right " << right;
    // Titles in semi-bold in a header 56 high, rows 48 high, the totals in a band 48 high.
    ZuvTable* table = page->table();
    EXPECT_EQ(table->headerHeight(), 56);
    EXPECT_EQ(table->rowHeight(), 48);
    EXPECT_EQ(table->cellRect(1, 0).top() - table->cellRect(0, 0).top(), 48);
    EXPECT_EQ(table->config().headerWeight.value_or(QFont::Bold), QFont::DemiBold);
    EXPECT_NEAR(test::footerBandHeight(table), 48, 2);
    test::saveScreenshot(page, QStringLiteral("rob_lager_head"));
    delete page;
}

// Each option's hint wakes after 300 ms, stays 8 s and wraps within 300 px.
TEST_F(RobLagerListaPageTest, EachOptionsHintWakesSoonAndWrapsNarrow)
{
    auto* page = new RobLagerListaPage(demoSession(), m_window.get());
    page->resize(1450, 800);
    page->show();
    ASSERT_TRUE(waitUntil([&] { return !page->loading(); }));
    page->optionsButton()->setFocus();
    QTest::keyClick(page->optionsButton(), Qt::Key_Space);
    test::settle();
    const std::pair<ZuvChip*, const char*> hints[] = {
        {page->zeroRowsChip(), "Ako je uključena ova opcija\nstavke koje imaju stanje nula\nbiće prikazane u listi.\nU protivnom neće"},
        {page->orderDateChip(), "Obuhvati promene prema\ndatumu naloga ili prema\ndatumu dokumenta iz naloga."},
        {page->counterChip(), "Omogućen prikaz kolone sa\nbrojem promena - stavki"},
    };
    for (const auto& [box, lines] : hints)
        test::expectOptionHint(box, QString::fromUtf8(lines));
    delete page;
}

// The options are chips: Tab goes along their row, Enter and Space turn them on and off, and one that is on
// is filled in the selection colour.
TEST_F(RobLagerListaPageTest, TheOptionChipsToggleByKeysAndShowWhenOn)
{
    const QString firm = demoSession().firmId();
    const QStringList keys{robLagerPreferenceKey(firm, QStringLiteral("datum_naloga")), robLagerPreferenceKey(firm, QStringLiteral("sa_nulom"))};
    (void)ZuvPreferences::remove(keys);
    auto* page = new RobLagerListaPage(demoSession(), m_window.get());
    page->resize(1450, 800);
    page->show();
    ASSERT_TRUE(waitUntil([&] { return !page->loading(); }));
    page->optionsButton()->setFocus();
    QTest::keyClick(page->optionsButton(), Qt::Key_Space);
    test::settle();
    ZuvChip* orderDate = page->orderDateChip();
    ASSERT_TRUE(orderDate->isVisible());
    EXPECT_EQ(orderDate->text(), QStringLiteral("Pregled po datumu naloga"));
    EXPECT_GE(orderDate->width(), orderDate->fontMetrics().horizontalAdvance(orderDate->text()));
    const auto ground = [](QWidget* chip) {
        const QImage image = chip->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        return image.pixelColor(int(chip->height() / 2.0 * ratio) + 2, int(3 * ratio));
    };
    const QColor selected = orderDate->palette().color(QPalette::Active, QPalette::Highlight);
    EXPECT_NE(ground(orderDate), selected);

    page->zeroRowsChip()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return page->zeroRowsChip()->hasFocus(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(waitUntil([&] { return orderDate->hasFocus(); }));
    QTest::keyClick(orderDate, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return orderDate->isChecked(); }));
    EXPECT_EQ(ground(orderDate), selected);
    EXPECT_EQ(ZuvPreferences::value(keys[0]).toString(), QStringLiteral("true"));
    test::saveScreenshot(page->optionsPanel(), QStringLiteral("rob_lager_option_chips"));
    QTest::keyClick(orderDate, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return !orderDate->isChecked(); }));
    EXPECT_EQ(ZuvPreferences::value(keys[0]).toString(), QStringLiteral("false"));
    // Tab goes on along the row, to the change counter.
    QTest::keyClick(orderDate, Qt::Key_Tab);
    ASSERT_TRUE(waitUntil([&] { return page->counterChip()->hasFocus(); }));
    delete page;
    (void)ZuvPreferences::remove(keys);
}

TEST_F(RobLagerListaPageTest, TheParametersFoldUnderTheirHeaderOnceAListIsShown)
{
    auto* page = new RobLagerListaPage(demoSession(), m_window.get());
    page->resize(1450, 800);
    page->show();
    ASSERT_TRUE(waitUntil([&] { return !page->loading(); }));
    ZuvReportParametersToggle* toggle = page->parametersToggle();
    EXPECT_EQ(toggle->text(), QStringLiteral("Parametri izveštaja"));
    EXPECT_TRUE(toggle->isVisible());
    EXPECT_TRUE(test::showsIcon(toggle, ZuvIcon::ExpandLess));
    EXPECT_TRUE(page->showButton()->isVisible());
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(page->showButton()->isVisible()) << "nothing shown yet: the parameters stay";
    EXPECT_TRUE(test::showsIcon(toggle, ZuvIcon::ExpandLess));
    page->showButton()->setFocus();
    QTest::keyClick(page->showButton(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !page->loading() && page->table()->displayedCount() > 0; })) << page->message().toStdString();
    EXPECT_FALSE(page->showButton()->isVisible());
    EXPECT_TRUE(test::showsIcon(toggle, ZuvIcon::ExpandMore));
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(page->showButton()->isVisible());
    EXPECT_TRUE(page->articleFromField()->isVisible());
    toggle->setFocus();
    QTest::keyClick(toggle, Qt::Key_Space);
    EXPECT_FALSE(page->articleFromField()->isVisible());
    EXPECT_TRUE(test::showsIcon(toggle, ZuvIcon::ExpandMore));
    delete page;
}

TEST_F(RobLagerListaPageTest, TheListTotalsSortsAndOpensTheCard)
{
    // The warehouse another visit may have left remembered.
    const QString remembered = robLagerPreferenceKey(demoSession().firmId(), QStringLiteral("magacin"));
    (void)ZuvPreferences::remove({remembered});
    auto* page = new RobLagerListaPage(demoSession(), m_window.get());
    page->resize(1450, 800);
    page->show();
    ASSERT_TRUE(waitUntil([&] { return !page->loading() && !page->warehouseChoice()->entries().isEmpty(); }));
    // The warehouse typed by its code; its name stands beside the field.
    EXPECT_EQ(page->warehouseChoice()->nameLabel()->text(), QStringLiteral("Svi dozvoljeni magacini"));
    const auto [warehouse, warehouseName] = page->warehouseChoice()->entries().first();
    test::typeCode(page->warehouseChoice(), warehouse.trimmed());
    ASSERT_TRUE(waitUntil([&] { return page->warehouseChoice()->code() == warehouse; }));
    EXPECT_EQ(page->warehouseChoice()->nameLabel()->text(), warehouseName);
    EXPECT_EQ(ZuvPreferences::value(remembered).toString(), warehouse);
    QPushButton* show = page->showButton();
    EXPECT_TRUE(test::showsIcon(show, ZuvIcon::Play));
    show->setFocus();
    QTest::keyClick(show, Qt::Key_Return);
    // While the list is read the button is disabled and spins in place of its play sign.
    EXPECT_TRUE(page->loading());
    EXPECT_TRUE(ZuvButtonBusy::of(show)->isBusy());
    EXPECT_FALSE(show->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !page->loading() && page->table()->displayedCount() > 0; })) << page->message().toStdString();
    EXPECT_FALSE(ZuvButtonBusy::of(show)->isBusy());
    EXPECT_TRUE(show->isEnabled());
    EXPECT_EQ(show->text(), QStringLiteral("Osveži izveštaj"));
    EXPECT_TRUE(test::showsIcon(show, ZuvIcon::Play));
    ZuvTable* table = page->table();
    // Back leads the title row, the set's arrow, which can also remember the window's size.
    EXPECT_TRUE(test::showsIcon(page->backButton(), ZuvIcon::Back));
    EXPECT_EQ(page->backButton()->toolTip(), QStringLiteral("Nazad (Ctrl + klik: zapamti veličinu)"));
    EXPECT_TRUE(page->backButton()->isVisible());
    EXPECT_TRUE(page->context().endsWith(QStringLiteral("Magacin: ") + page->warehouseChoice()->text())) << page->context().toStdString();
    EXPECT_EQ(table->footerText(0), QStringLiteral("UKUPNO"));

    const QString selected = table->cellText(table->selectedIndex(), 0);
    // A click on the title "Naziv" sorts by the name.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, QPoint(table->cellRect(0, 1).center().x(), table->headerHeight() / 2));
    QStringList names;
    for (int i = 0; i < table->displayedCount(); ++i)
        names << table->cellText(i, 1);
    QStringList expected = names;
    std::stable_sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) { return QString::localeAwareCompare(a, b) < 0; });
    EXPECT_EQ(names, expected);
    // A new order starts with nothing chosen, from its top, the keyboard on the table.
    EXPECT_EQ(table->selectedIndex(), -1) << selected.toStdString();
    ASSERT_TRUE(waitUntil([&] { return table->verticalScrollBar()->value() == 0 && table->hasFocus(); }));
    // The header and the totals row stand as the rows do: the figures right, the texts left (the
    // header's sort mark, at each cell's right end, left aside).
    constexpr int kMark = 6 + 15 + 3;
    for (const int c : {3, 4, 5, 6}) // "Ulaz" to "Cena" have no total
        EXPECT_EQ(test::bandSides(table, c, kMark).header, 1) << table->config().columns[c].title.toStdString();
    for (const int c : {7, 8, 9}) {
        const test::RobBandSides sides = test::bandSides(table, c, kMark);
        EXPECT_EQ(sides.header, 1) << table->config().columns[c].title.toStdString();
        EXPECT_EQ(sides.footer, 1) << table->config().columns[c].title.toStdString();
    }
    EXPECT_EQ(test::bandSides(table, 0, kMark).header, -1);
    EXPECT_EQ(test::bandSides(table, 0).footer, -1);
    // Each title ends in a mark of the set: the sort column's direction, both ways on the others.
    const auto mark = [&](int c) {
        const QRect cell = table->cellRect(0, c);
        return QRect(cell.right() - 6 - 14, (table->headerHeight() - 15) / 2, 15, 15);
    };
    EXPECT_EQ(table->config().columns[1].title, QStringLiteral("Naziv")) << "the title is the name alone";
    EXPECT_TRUE(test::paintsGlyphIn(table->viewport(), mark(0), ZuvIcon::ImportExport));
    EXPECT_TRUE(test::paintsGlyphIn(table->viewport(), mark(8), ZuvIcon::ImportExport));
    // The thin up arrow stands where the others show both ways, painted in the header's ink.
    const QImage sorted = table->viewport()->grab(mark(1)).toImage();
    EXPECT_NE(sorted, table->viewport()->grab(mark(0)).toImage());
    EXPECT_NE(test::inkSide(sorted.convertToFormat(QImage::Format_RGB32), sorted.rect()), 0);
    // Arrow Up with nothing selected takes the last row; a held key moves no further.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(table->selectedIndex(), table->displayedCount() - 1);
    QKeyEvent held(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(QApplication::focusWidget(), &held);
    EXPECT_EQ(table->selectedIndex(), table->displayedCount() - 1);
    test::saveScreenshot(page, QStringLiteral("rob_lager_lista"));

    std::optional<RobKarticaPreset> opened;
    page->openCard = [&opened](const RobKarticaPreset& p) { opened = p; };
    table->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    test::settle();
    ASSERT_TRUE(waitUntil([&] { return opened.has_value(); }));
    EXPECT_TRUE(opened->autoShow);
    EXPECT_EQ(opened->magacin, page->warehouseChoice()->code());
    EXPECT_EQ(opened->sifraRobe, table->cellText(0, 0));
}

// Opened on a laptop's screen (the page 1058 wide, as the goods reports give it at 1366 x 768) the
// list is wider than its view: the arrows move it sideways until "Saldo" stands whole, and back.
TEST_F(RobLagerListaPageTest, OnALaptopTheArrowsBringTheSaldoColumnWholeIntoView)
{
    m_window->resize(1366, 768);
    auto* page = new RobLagerListaPage(demoSession(), m_window.get());
    page->resize(1058, 640);
    page->show();
    ASSERT_TRUE(waitUntil([&] { return !page->loading() && !page->warehouseChoice()->entries().isEmpty(); }));
    page->showButton()->setFocus();
    QTest::keyClick(page->showButton(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !page->loading() && page->table()->displayedCount() > 0; })) << page->message().toStdString();
    ZuvTable* table = page->table();
    ASSERT_TRUE(waitUntil([&] { return table->hasFocus(); }));
    const int saldo = 9;
    const auto saldoWhole = [&] {
        const QRect cell = table->cellRect(0, saldo);
        return cell.left() >= 0 && cell.right() < table->viewport()->width();
    };
    ASSERT_FALSE(saldoWhole()) << "the list fits its view: nothing to test";
    for (int i = 0; i < 20 && !saldoWhole(); ++i)
        QTest::keyClick(table, Qt::Key_Right);
    EXPECT_TRUE(saldoWhole()) << "Saldo at " << table->cellRect(0, saldo).left() << " in " << table->viewport()->width();
    EXPECT_FALSE(table->cellText(0, saldo).isEmpty());
    test::saveScreenshot(page, QStringLiteral("rob_lager_lista_laptop_saldo"));
    for (int i = 0; i < 20 && table->cellRect(0, 0).left() < 0; ++i)
        QTest::keyClick(table, Qt::Key_Left);
    EXPECT_EQ(table->cellRect(0, 0).left(), 0) << "Left brings the first column back";
}

TEST_F(RobLagerListaPageTest, ThePartnerFiltersAndTheOrderDateAreKeptAndGoToTheCard)
{
    const QString firm = demoSession().firmId();
    const QStringList keys{robLagerPreferenceKey(firm, QStringLiteral("partner_ulaz")), robLagerPreferenceKey(firm, QStringLiteral("partner_izlaz")),
                           robLagerPreferenceKey(firm, QStringLiteral("datum_naloga"))};
    (void)ZuvPreferences::remove(keys);
    // A remembered customer the start data no longer offer means all of them, and stays stored.
    ASSERT_TRUE(ZuvPreferences::setValue(keys[1], QStringLiteral("nema-ga")));
    auto* page = new RobLagerListaPage(demoSession(), m_window.get());
    page->resize(1450, 800);
    page->show();
    ASSERT_TRUE(waitUntil([&] { return !page->loading() && page->supplierChoice()->entries().size() > 1; })) << page->message().toStdString();
    EXPECT_EQ(page->supplierChoice()->text(), QStringLiteral("Svi partneri"));
    EXPECT_EQ(page->customerChoice()->code(), QString());
    EXPECT_EQ(ZuvPreferences::value(keys[1]).toString(), QStringLiteral("nema-ga"));
    EXPECT_FALSE(page->orderDateChip()->isChecked());

    // The partners and the order date wait behind "Opcije".
    EXPECT_FALSE(page->supplierChoice()->isVisible());
    EXPECT_EQ(page->optionsButton()->text(), QString::fromUtf8("Opcije"));
    EXPECT_TRUE(test::showsIcon(page->optionsButton(), ZuvIcon::ExpandMore));
    page->optionsButton()->setFocus();
    QTest::keyClick(page->optionsButton(), Qt::Key_Space);
    ASSERT_TRUE(page->supplierChoice()->isVisible());
    EXPECT_EQ(page->optionsButton()->text(), QString::fromUtf8("Opcije"));
    EXPECT_TRUE(test::showsIcon(page->optionsButton(), ZuvIcon::ExpandLess));
    const QString supplier = page->supplierChoice()->entries().first().first;
    test::typeCode(page->supplierChoice(), supplier);
    ASSERT_TRUE(waitUntil([&] { return page->supplierChoice()->code() == supplier; }));
    ASSERT_FALSE(supplier.isEmpty());
    page->orderDateChip()->setFocus();
    QTest::keyClick(page->orderDateChip(), Qt::Key_Space);
    ASSERT_TRUE(page->orderDateChip()->isChecked());
    EXPECT_EQ(ZuvPreferences::value(keys[0]).toString(), supplier);
    EXPECT_EQ(ZuvPreferences::value(keys[2]).toString(), QStringLiteral("true"));

    page->showButton()->setFocus();
    QTest::keyClick(page->showButton(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !page->loading() && (page->table()->displayedCount() > 0 || !page->message().isEmpty()); }));
    ASSERT_GT(page->table()->displayedCount(), 0) << page->message().toStdString();
    std::optional<RobKarticaPreset> opened;
    page->openCard = [&opened](const RobKarticaPreset& p) { opened = p; };
    page->table()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return opened.has_value(); }));
    EXPECT_EQ(opened->partnerUlaz, supplier);
    EXPECT_EQ(opened->partnerIzlaz, QString());
    EXPECT_TRUE(opened->datumNaloga);
    delete page;

    // The card opened with them shows them chosen, whatever the card itself remembers.
    auto* card = new RobKarticaRobePage(demoSession(), *opened, m_window.get());
    card->show();
    ASSERT_TRUE(waitUntil([&] { return !card->loading() && card->supplierChoice()->entries().size() > 1; })) << card->message().toStdString();
    EXPECT_EQ(card->supplierChoice()->code(), supplier);
    EXPECT_TRUE(card->orderDateBox()->isChecked());
    delete card;

    // Reopened for the same firm, the list has them again.
    auto* again = new RobLagerListaPage(demoSession(), m_window.get());
    ASSERT_TRUE(waitUntil([&] { return !again->loading() && again->supplierChoice()->entries().size() > 1; }));
    EXPECT_EQ(again->supplierChoice()->code(), supplier);
    EXPECT_TRUE(again->orderDateChip()->isChecked());
    delete again;
    (void)ZuvPreferences::remove(keys);
}

TEST_F(RobLagerListaPageTest, TheOptionsChooseKindOrderAndZeroRowsAndTheCounterColumnShowsAtOnce)
{
    const QString firm = demoSession().firmId();
    const QStringList keys{robLagerPreferenceKey(firm, QStringLiteral("vrsta_artikla")), robLagerPreferenceKey(firm, QStringLiteral("sort")),
                           robLagerPreferenceKey(firm, QStringLiteral("sa_nulom")), robLagerPreferenceKey(firm, QStringLiteral("brojac_promena"))};
    (void)ZuvPreferences::remove(keys);
    auto* page = new RobLagerListaPage(demoSession(), m_window.get());
    page->resize(1450, 800);
    page->show();
    ASSERT_TRUE(waitUntil([&] { return !page->loading(); })) << page->message().toStdString();
    page->optionsButton()->setFocus();
    QTest::keyClick(page->optionsButton(), Qt::Key_Space);
    ASSERT_TRUE(page->kindBox()->isVisible());
    EXPECT_EQ(page->kindBox()->currentData().toString(), QStringLiteral("R"));
    EXPECT_EQ(page->sortBox()->currentData().toString(), QStringLiteral("S"));
    EXPECT_EQ(page->zeroRowsChip()->toolTip(), QStringLiteral("Ako je uključena ova opcija\nstavke koje imaju stanje nula\nbiće prikazane u listi.\nU protivnom neće"));

    // Sorted by name: the server's order is the names' order.
    page->sortBox()->setFocus();
    QTest::keyClick(page->sortBox(), Qt::Key_Down);
    ASSERT_EQ(page->sortBox()->currentData().toString(), QStringLiteral("N"));
    page->showButton()->setFocus();
    QTest::keyClick(page->showButton(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !page->loading() && page->table()->displayedCount() > 1; })) << page->message().toStdString();
    const int withoutZero = page->table()->displayedCount();
    const int columns = int(page->table()->config().columns.size());
    QStringList names;
    for (int r = 0; r < std::min(withoutZero, 20); ++r)
        names << page->table()->cellText(r, 1);
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return QString::localeAwareCompare(a, b) < 0; });
    EXPECT_EQ(names, sorted);

    // The change counter is one more column at once, without a request.
    page->counterChip()->setFocus();
    QTest::keyClick(page->counterChip(), Qt::Key_Space);
    EXPECT_EQ(int(page->table()->config().columns.size()), columns + 1);
    EXPECT_FALSE(page->loading());

    // Rows with nothing in stock come along when asked.
    page->zeroRowsChip()->setFocus();
    QTest::keyClick(page->zeroRowsChip(), Qt::Key_Space);
    page->showButton()->setFocus();
    QTest::keyClick(page->showButton(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !page->loading(); }));
    EXPECT_GE(page->table()->displayedCount(), withoutZero);
    EXPECT_EQ(ZuvPreferences::value(keys[1]).toString(), QStringLiteral("N"));
    EXPECT_EQ(ZuvPreferences::value(keys[2]).toString(), QStringLiteral("true"));
    EXPECT_EQ(ZuvPreferences::value(keys[3]).toString(), QStringLiteral("true"));
    delete page;

    // Kept for the firm: the next list starts with them.
    auto* again = new RobLagerListaPage(demoSession(), m_window.get());
    EXPECT_EQ(again->sortBox()->currentData().toString(), QStringLiteral("N"));
    EXPECT_TRUE(again->zeroRowsChip()->isChecked());
    EXPECT_TRUE(again->counterChip()->isChecked());
    delete again;
    (void)ZuvPreferences::remove(keys);
}

TEST_F(RobLagerListaPageTest, ExcelAndEmailCarryEveryLoadedRowInTheServersOrder)
{
    QTemporaryDir dir;
    const QString chosen = dir.filePath(QStringLiteral("lager"));
    (new ZuvServices(m_window.get()))->provide(FinReportFiles{[&chosen](const QString&, FinReportFileFormat) { return chosen; }});
    auto* page = new RobLagerListaPage(demoSession(), m_window.get());
    page->resize(1450, 800);
    page->show();
    RobOutputFooter* outputs = page->outputs();
    ASSERT_TRUE(waitUntil([&] { return !page->loading() && !page->warehouseChoice()->entries().isEmpty(); }));
    EXPECT_FALSE(outputs->exportButton()->isEnabled()); // nothing to hand out before a result
    page->showButton()->setFocus();
    QTest::keyClick(page->showButton(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !page->loading() && page->table()->displayedCount() > 0; })) << page->message().toStdString();
    ZuvTable* table = page->table();
    const int loaded = table->displayedCount();
    QStringList serverOrder;
    for (int i = 0; i < loaded; ++i)
        serverOrder << table->cellText(i, 0);
    page->sortBy(QStringLiteral("Naziv"));
    page->sortBy(QStringLiteral("Naziv")); // descending: the screen's order is no longer the server's

    // "Izvezi" → "Excel" by keys; the path gets its extension.
    test::chooseFromMenu(outputs->exportButton(), 0);
    ASSERT_TRUE(waitUntil([&] { return !outputs->notice().isEmpty(); }));
    EXPECT_EQ(outputs->notice(), QStringLiteral("Fajl je sačuvan: ") + chosen + QStringLiteral(".xlsx"));
    const QString out = test::runTool(test::systemPython(), {QStringLiteral("-c"),
                                                             QStringLiteral("import openpyxl,sys\n"
                                                                            "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
                                                                            "print(ws.max_row - 5)\n"
                                                                            "print(ws['A%d' % ws.max_row].value)\n"
                                                                            "print('\\n'.join(str(ws['A%d' % r].value) for r in range(5, ws.max_row)))\n"),
                                                             chosen + QStringLiteral(".xlsx")});
    const QStringList lines = out.trimmed().split(u'\n');
    ASSERT_GE(lines.size(), 2) << out.toStdString();
    EXPECT_EQ(lines[0].toInt(), loaded);
    EXPECT_EQ(lines[1], QStringLiteral("UKUPNO"));
    EXPECT_EQ(lines.mid(2), serverOrder);

    // "Pošalji email": the form, then the mail client with the PDF in the private folder.
    const test::FakeMailClient client(dir.filePath(QStringLiteral("bin")));
    outputs->emailButton()->setFocus();
    QTest::keyClick(outputs->emailButton(), Qt::Key_Space);
    ZuvConfirmDialog* form = nullptr;
    ASSERT_TRUE(waitUntil([&form] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = w->findChild<ZuvConfirmDialog*>(QStringLiteral("finEmailDialog")))
                if (d->isVisible())
                    form = d;
        return form != nullptr;
    }));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Pošalji email — LAGER LISTA"));
    EXPECT_TRUE(form->findChild<QPlainTextEdit*>(QStringLiteral("finEmailBody"))->toPlainText().contains(QStringLiteral("Primili ste izveštaj: LAGER LISTA.")));
    QTest::keyClicks(form->findChild<QLineEdit*>(QStringLiteral("finEmailTo")), QStringLiteral("kupac@example.invalid"));
    QTest::keyClick(form->findChild<QLineEdit*>(QStringLiteral("finEmailTo")), Qt::Key_Return);
    QFile args(client.argsFile("xdg-email"));
    ASSERT_TRUE(waitUntil([&args] { return args.exists() && args.size() > 0; })) << outputs->notice().toStdString();
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    const QStringList got = QString::fromUtf8(args.readAll()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(got.value(got.indexOf(QStringLiteral("--subject")) + 1), QStringLiteral("LAGER LISTA"));
    EXPECT_EQ(got.last(), QStringLiteral("kupac@example.invalid"));
    QFile shown(client.argsFile("xdg-open"));
    ASSERT_TRUE(waitUntil([&shown] { return shown.exists() && shown.size() > 0; }));
    ASSERT_TRUE(shown.open(QIODevice::ReadOnly));
    const QDir folder(QString::fromUtf8(shown.readAll()).trimmed());
    const QStringList pdfs = folder.entryList({QStringLiteral("Lager_lista_*.pdf")}, QDir::Files);
    ASSERT_FALSE(pdfs.isEmpty()) << folder.path().toStdString();
    int code = -1;
    test::runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), folder.filePath(pdfs.last())}, &code);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(outputs->notice().isEmpty()) << outputs->notice().toStdString();
}

QWidget* searchDialog()
{
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == u"robLagerSearchDialog" && w->isVisible())
            return w;
    return nullptr;
}

QPushButton* dialogButton(QWidget* dialog, const QString& text)
{
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

TEST(RobLagerSearch, CodeNameOrUnitIgnoringCase)
{
    const RobLagerRow r = row("1007", "Sok od jabuke", "1", "1");
    EXPECT_TRUE(robLagerRowMatches(r, QStringLiteral(" JABUK ")));
    EXPECT_TRUE(robLagerRowMatches(r, QStringLiteral("100")));
    EXPECT_FALSE(robLagerRowMatches(r, QStringLiteral("   ")));
    EXPECT_FALSE(robLagerRowMatches(r, QStringLiteral("kruška")));
}

TEST_F(RobLagerListaPageTest, TheSearchFindsFiltersAndSaysWhatItMissed)
{
    auto* page = new RobLagerListaPage(demoSession(), m_window.get());
    page->resize(1450, 800);
    page->show();
    // Before the warehouses arrive the page is only the busy circle.
    auto* startBusy = page->findChild<ZuvBusyIndicator*>(QStringLiteral("robLagerStartBusy"));
    ASSERT_TRUE(startBusy);
    EXPECT_TRUE(startBusy->isVisible() && startBusy->isRunning());
    EXPECT_FALSE(page->showButton()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !page->loading() && !page->warehouseChoice()->entries().isEmpty(); }));
    EXPECT_FALSE(startBusy->isVisible());
    auto* title = page->findChild<QLabel*>(QStringLiteral("robLagerTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("Lager lista"));
    EXPECT_TRUE(title->font().bold());
    page->showButton()->setFocus();
    QTest::keyClick(page->showButton(), Qt::Key_Return);
    // While the list is read its table's place shows the busy circle.
    auto* tableBusy = page->findChild<ZuvBusyIndicator*>(QStringLiteral("robLagerTableBusy"));
    ASSERT_TRUE(tableBusy);
    EXPECT_TRUE(!page->loading() || (tableBusy->isVisible() && tableBusy->isRunning() && !page->table()->isVisible()));
    ASSERT_TRUE(waitUntil([&] { return !page->loading() && page->table()->displayedCount() > 0; })) << page->message().toStdString();
    EXPECT_FALSE(tableBusy->isVisible());
    ZuvTable* table = page->table();
    const int all = table->displayedCount();
    // The search is an icon button; without a filter it says what it does and is not coloured.
    QPushButton* search = page->searchButton();
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_FALSE(search->icon().isNull());
    EXPECT_EQ(search->toolTip(), QStringLiteral("Pretraga ili filter u tabeli"));
    const auto highlighted = [search] {
        const QImage picture = search->grab().toImage();
        const QColor h = search->palette().color(QPalette::Highlight);
        int count = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                count += std::abs(c.red() - h.red()) + std::abs(c.green() - h.green()) + std::abs(c.blue() - h.blue()) < 40 ? 1 : 0;
            }
        return count;
    };
    EXPECT_EQ(highlighted(), 0);
    EXPECT_EQ(page->countLine(), QStringLiteral("Broj stavki: ") + QString::number(all));
    const auto open = [&]() -> QLineEdit* {
        page->searchButton()->setFocus();
        QTest::keyClick(page->searchButton(), Qt::Key_Space);
        QWidget* dialog = nullptr;
        if (!waitUntil([&] { return (dialog = searchDialog()) != nullptr; }))
            return nullptr;
        return dialog->findChild<QLineEdit*>(QStringLiteral("robLagerSearchText"));
    };

    // Enter in the field: the next row whose unit is "kg", from the selected one on.
    QLineEdit* field = open();
    ASSERT_NE(field, nullptr);
    // The dialog as it opens: the field has the keys and every one of its five buttons reads whole.
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == field; }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    test::settle();
    for (const char* text : {"Poništi filter", "Odustani", "Traži od početka", "Traži od trenutne pozicije", "Primeni filter"}) {
        QPushButton* button = dialogButton(searchDialog(), QString::fromUtf8(text));
        ASSERT_NE(button, nullptr) << text;
        EXPECT_TRUE(button->isVisible()) << text;
        EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()) + 8) << text;
        EXPECT_TRUE(searchDialog()->rect().contains(QRect(button->mapTo(searchDialog(), QPoint()), button->size()))) << text;
    }
    test::saveScreenshot(searchDialog()->window(), QStringLiteral("rob_lager_search_dialog"));
    int expected = -1;
    for (int i = table->selectedIndex() + 1; i < all && expected < 0; ++i)
        if (table->cellText(i, 2) == u"kg" || table->cellText(i, 1).contains(QStringLiteral("kg"), Qt::CaseInsensitive))
            expected = i;
    ASSERT_GE(expected, 0);
    QTest::keyClicks(field, QStringLiteral("KG"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !searchDialog(); }));
    ASSERT_TRUE(waitUntil([&] { return table->selectedIndex() == expected; })) << table->selectedIndex();
    EXPECT_TRUE(page->message().isEmpty());

    // A text nowhere after the selection: said so, the selection stays.
    field = open();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("KG")); // the last search comes back
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("nema-takvog"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !page->message().isEmpty(); }));
    EXPECT_EQ(page->message(), QStringLiteral("Nema sledećeg podatka koji sadrži „nema-takvog“. Probaj pretragu od početka."));
    EXPECT_EQ(table->selectedIndex(), expected);

    // "Primeni filter" keeps the matching rows; the totals band follows them.
    field = open();
    ASSERT_NE(field, nullptr);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("  kg "));
    QPushButton* apply = dialogButton(searchDialog(), QStringLiteral("Primeni filter"));
    ASSERT_NE(apply, nullptr);
    apply->setFocus();
    QTest::keyClick(apply, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !searchDialog() && page->filter() == u"kg"; }));
    EXPECT_EQ(table->selectedIndex(), -1); // a new filter chooses no row
    ASSERT_GT(table->displayedCount(), 0);
    EXPECT_LT(table->displayedCount(), all);
    EXPECT_EQ(page->countLine(), QStringLiteral("Broj stavki: ") + QString::number(table->displayedCount()));
    // The filter is said in the tooltip and the icon takes the highlight colour.
    EXPECT_EQ(search->toolTip(), QStringLiteral("Aktivan filter: kg"));
    EXPECT_GT(highlighted(), 10);
    test::saveScreenshot(page, QStringLiteral("rob_lager_filtered"));
    for (int i = 0; i < table->displayedCount(); ++i)
        EXPECT_TRUE(table->cellText(i, 2).contains(QStringLiteral("kg")) || table->cellText(i, 1).contains(QStringLiteral("kg"), Qt::CaseInsensitive)
                    || table->cellText(i, 0).contains(QStringLiteral("kg")));

    // "Poništi filter": every row again.
    ASSERT_NE(open(), nullptr);
    QPushButton* clear = dialogButton(searchDialog(), QStringLiteral("Poništi filter"));
    ASSERT_NE(clear, nullptr);
    clear->setFocus();
    QTest::keyClick(clear, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !searchDialog() && table->displayedCount() == all; }));
    EXPECT_TRUE(page->filter().isEmpty());
    EXPECT_EQ(table->selectedIndex(), -1); // a cleared filter chooses no row
    EXPECT_EQ(search->toolTip(), QStringLiteral("Pretraga ili filter u tabeli"));
    EXPECT_EQ(highlighted(), 0);
}

} // namespace
