// The search of the register: the dialog's checks and texts, the month list, and the boxes as
// the filter leaves them, over the real zuv_server.

#include "zeva/zeva_search_dialog.h"

#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_month_range_picker.h"
#include "zeva/zeva_tabs_page.h"
#include "zeva/zeva_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace zuv;
using zuv::test::ZuvServerProcess;
using zuv::zeva::test::waitUntil;

// The list covers whole years, not the months up to the given day: 15 March 2026 still starts at
// December 2026. Twelve months of 2026 and twelve of 2025 make 24, and index 9 counts nine months
// down from December, which is March.
TEST(ZevaSearch, MonthsOfTwoYearsFromDecemberDown)
{
    const QList<MonthRangeSelection> options = buildMonthRangeOptions(QDate(2026, 3, 15));
    ASSERT_EQ(options.size(), 24);
    EXPECT_EQ(options.first().label(), QStringLiteral("Decembar 2026"));
    EXPECT_EQ(options[9].label(), QStringLiteral("Mart 2026"));
    EXPECT_EQ(options.last().label(), QStringLiteral("Januar 2025"));
    // 2024 is a leap year, so the month has to end on the 29th; the December case below checks
    // that the last day is found across the turn of the year.
    const MonthRangeSelection february{2024, 2};
    EXPECT_EQ(february.from(), QDate(2024, 2, 1));
    EXPECT_EQ(february.to(), QDate(2024, 2, 29));
    EXPECT_EQ((MonthRangeSelection{2025, 12}).to(), QDate(2025, 12, 31));
}

// The form is used without a dialog around it: submit() gives no value when it refuses, and
// errorText() then holds the reason.
TEST(ZevaSearch, TheFormSaysWhatIsMissing)
{
    const ZevaTabDef& ip = zevaTabDefs()[2];
    // The blank partner between the two filled fields is left out of the text, with no empty label
    // and no doubled comma.
    EXPECT_EQ((ZevaTableFilter{"12", " ", "1001"}).summary(ip), QStringLiteral("Broj prijemnice: 12, PIB: 1001"));

    ZevaSearchForm form(ip, {}, {}, std::nullopt, std::nullopt);
    // Spaces alone count as nothing entered, so the search is refused as if the form were empty.
    form.brojField()->setText(QStringLiteral("   "));
    EXPECT_FALSE(form.submit().has_value());
    EXPECT_EQ(form.errorText(), QStringLiteral("Unesite makar jedan podatak za pretragu ili filter."));
    form.allDates()->setChecked(false);
    form.setFrom(QDate(2026, 3, 10));
    form.allDates()->setChecked(false);
    EXPECT_FALSE(form.submit().has_value());
    EXPECT_EQ(form.errorText(), QStringLiteral("Za period unesite i datum od i datum do, ili uključite Sve datume."));
    // The from date is still 10 March and the to date is now 1 March; the form accepts the pair
    // and gives back 1 March for both ends.
    form.setTo(QDate(2026, 3, 1));
    const auto r = form.submit();
    ASSERT_TRUE(r.has_value()) << form.errorText().toStdString();
    EXPECT_EQ(r->from, QDate(2026, 3, 1)) << "a to date before the from date moves the from date";
    form.setMonth(QDate(2026, 2, 1), QDate(2026, 2, 28));
    form.statusBox(QStringLiteral("Prihvaćeno"))->setChecked(true);
    const auto month = form.submit();
    ASSERT_TRUE(month.has_value());
    EXPECT_EQ(month->to, QDate(2026, 2, 28));
    EXPECT_EQ(month->statuses, QStringList{QStringLiteral("Prihvaćeno")});
}

// The dialog as the operator meets it: the number field has the keys, "Odaberi mesec" and
// "Pretraga" carry their icons, the form stands at most 640 wide and 78 % of the screen high and
// scrolls beyond, and Enter in a field searches.
TEST(ZevaSearch, TheDialogIsCappedToTheScreenAndSearchesOnEnter)
{
    auto window = test::shownWindow(QSize(1100, 760));
    // The task is kept, not awaited: the dialog stays open while the test works in it, and its
    // result is collected at the end.
    auto shown = showZevaSearchDialog(window.get(), zevaTabDefs()[0], {}, {}, std::nullopt, std::nullopt);
    ZevaSearchForm* form = nullptr;
    // The condition also stores the form it finds, which the rest of the test uses.
    ASSERT_TRUE(waitUntil([&] { return (form = window->findChild<ZevaSearchForm*>()) && form->isVisible(); }));
    test::settle();
    EXPECT_EQ(QApplication::focusWidget(), form->brojField());
    QPushButton* month = form->findChild<QPushButton*>(QStringLiteral("zevaSearchMonth"));
    ASSERT_NE(month, nullptr);
    EXPECT_FALSE(month->icon().isNull());
    QPushButton* search = zeva::test::buttonWithText(window.get(), QStringLiteral("Pretraga"));
    ASSERT_NE(search, nullptr);
    EXPECT_FALSE(search->icon().isNull());

    // A scroll area holds its widget inside its viewport, so the area itself is two parents up
    // from the form.
    auto* area = qobject_cast<QScrollArea*>(form->parentWidget()->parentWidget());
    ASSERT_NE(area, nullptr);
    // The cap is cut to whole pixels as the bound for the area: a screen 1080 high gives 842.4, so
    // 842.
    const int cap = int(window->screen()->size().height() * 0.78);
    EXPECT_LE(area->height(), cap);
    EXPECT_LE(area->width(), 640);
    // Whether a scroll bar is due depends on the screen the test runs on, so it is worked out here
    // rather than fixed: it must show exactly when the form wants more height than the cap.
    const bool longer = form->sizeHint().height() > cap;
    ASSERT_TRUE(waitUntil([&] { return area->verticalScrollBar()->isVisible() == longer; }))
        << "a form of " << form->sizeHint().height() << " against a cap of " << cap;
    test::saveScreenshot(window.get(), QStringLiteral("zeva_search_dialog"));
    // The hint over the fields is small and grey, and stands whole.
    auto* hint = form->findChild<QLabel*>(QStringLiteral("zevaSearchHint"));
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->text(), QStringLiteral("Može se uneti samo deo teksta. Pretraga ne razlikuje velika i mala slova."));
    EXPECT_LT(QFontInfo(hint->font()).pointSizeF(), QFontInfo(form->brojField()->font()).pointSizeF());
    EXPECT_EQ(hint->palette().color(QPalette::WindowText), QColor(0x61, 0x61, 0x61));
    EXPECT_TRUE(test::clippedTexts(form).isEmpty()) << test::clippedTexts(form).join(u'|').toStdString();

    // The first Enter comes with all fields empty and must be refused; the same open form then
    // takes a number and is searched by the second Enter.
    QTest::keyClick(form->brojField(), Qt::Key_Return);
    EXPECT_EQ(form->errorText(), QStringLiteral("Unesite makar jedan podatak za pretragu ili filter."));
    EXPECT_FALSE(shown.isReady()) << "a refused search leaves the dialog open";
    QTest::keyClicks(form->brojField(), QStringLiteral("0004"));
    QTest::keyClick(form->brojField(), Qt::Key_Return);
    const std::optional<ZevaSearchResult> result = test::runTask(std::move(shown));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->filter.broj, QStringLiteral("0004"));
}

// Rows, info lines and button text are read back from the page after each search, so the counts
// below depend on the demo data of the server.
TEST(ZevaSearch, TheBoxesShowWhatTheFilterLets)
{
    ZuvServerProcess server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    test::TempFolders folders;
    const AppSession session = zeva::test::demoSession(server);
    zeva::test::openLocalDb(session);
    // Confirmations are answered with no at once, so that no question waits for an operator during
    // the run.
    zevaQuestions().confirm = [](QWidget*, QString, QString, QString, QString) -> QCoro::Task<bool> { co_return false; };
    auto window = test::shownWindow(QSize(1300, 820));
    auto* layout = new QVBoxLayout(window.get());
    // Held to the end of the test, so that the page leaves the size of the test window alone.
    const ZuvScopedOverride sizes = ZevaTabsPage::setSizesMainWindow(false);
    auto* page = new ZevaTabsPage(session);
    layout->addWidget(page);
    // The page starts loading in its constructor; the searches begin only when that has ended and
    // the eleven outgoing notes are there.
    ASSERT_TRUE(waitUntil([&] { return !page->loading() && page->rows(QStringLiteral("IO")).size() == 11; }));

    test::runTask(page->applySearch(QStringLiteral("IO"), {{}, {QStringLiteral("Uspešno"), QStringLiteral("Odbijeno")}, {}, {}}));
    EXPECT_EQ(page->rows(QStringLiteral("IO")).size(), 4);
    EXPECT_EQ(page->filterLines(QStringLiteral("IO")), QStringList{QStringLiteral("Status: Uspešno, Odbijeno")});
    EXPECT_EQ(page->searchButtonText(QStringLiteral("IO")), QStringLiteral("Poništi filter"));
    // With a filter active this call clears it and opens no dialog, which is why the task can end
    // here without anyone answering.
    test::runTask(page->openSearchDialog(QStringLiteral("IO")));
    EXPECT_EQ(page->rows(QStringLiteral("IO")).size(), 11) << "one press clears";
    EXPECT_EQ(page->searchButtonText(QStringLiteral("IO")), QStringLiteral("Pretraga / Filter"));

    test::runTask(page->applySearch(QStringLiteral("IO"), {{}, {}, QDate(2026, 3, 1), QDate(2026, 3, 31)}));
    ASSERT_EQ(page->rows(QStringLiteral("IO")).size(), 1);
    EXPECT_EQ(page->rows(QStringLiteral("IO")).first().broj, QStringLiteral("01/00033-2026"));
    // The period was set through IO, yet UO shows it too: statuses and dates are shared by the
    // four boxes.
    EXPECT_EQ(page->filterLines(QStringLiteral("UO")), QStringList{QStringLiteral("Period - Datum izdavanja: 01.03.2026 - 31.03.2026")});

    // Each search replaces the one before, so the March period is gone here and only the partner
    // text filters.
    test::runTask(page->applySearch(QStringLiteral("IO"), {{QString(), QStringLiteral("pekara"), QString()}, {}, {}, {}}));
    EXPECT_EQ(page->rows(QStringLiteral("IO")).size(), 2) << "any letter case";
    EXPECT_EQ(page->filterLines(QStringLiteral("IO")), QStringList{QStringLiteral("Aktivan filter: Primalac robe: pekara")});
    EXPECT_EQ(page->rows(QStringLiteral("UO")).size(), 5) << "the text filter is the box's own";

    test::saveScreenshot(window.get(), QStringLiteral("zeva_register_filtered"));
    auto* form = new ZevaSearchForm(zevaTabDefs()[0], {QStringLiteral("0004"), QString(), QString()}, {QStringLiteral("Poslato")},
                                    QDate(2026, 3, 1), QDate(2026, 3, 31));
    page->hide();
    layout->addWidget(form);
    form->show();
    test::settle();
    test::saveScreenshot(window.get(), QStringLiteral("zeva_search"));
    // The page is deleted only after its automatic check has ended, and the local database is
    // closed after the page is gone.
    ASSERT_TRUE(waitUntil([&] { return !page->autoCheckRunning(); }));
    delete page;
    // The replaced answers outlive the page, so they are put back for the tests that run after
    // this one.
    zevaQuestions() = {};
    LocalDb::instance().close().waitForFinished();
}
