// The trial balance's parameters as a user meets them, against the running server: the row that
// wraps and folds its extra options, the options standing whole on a short narrow window, and the
// order-kind button that cuts a long kind before its arrow.

#include "finance/reports/fin_report_screens_test_support.h"

#include "ui/widgets/zuv_button_busy.h"

#include <QCheckBox>
#include <QPushButton>

namespace {

// The screens' fixture under a name of this file's own.
class FinTrialBalanceParameters : public FinReportScreens
{
};

TEST_F(FinTrialBalanceParameters, TheTrialBalancesParametersWrapAndFoldTheirExtraOptions)
{
    // The start's answer held back a while: on a loaded machine the real one can be read before the
    // page is placed, and the busy button would be gone before the test looks.
    ASSERT_EQ(test::call(s_server->url(), "POST", QStringLiteral("/__faults/set"),
                         {{"method", "GET"}, {"path", "/fin/init"}, {"status", 200}, {"delay_ms", 2000}, {"body", "{\"glk_psnal\":\"90\"}"}})
                  .status,
              200);
    auto* page = place(new FinBrutoBilansPage(m_session));
    ASSERT_TRUE(page->loading());
    EXPECT_TRUE(ZuvButtonBusy::of(page->showButton())->isBusy());
    EXPECT_FALSE(page->showButton()->isEnabled());
    EXPECT_EQ(page->showButton()->text(), QStringLiteral("Prikaži izveštaj"));
    ASSERT_TRUE(waitFor([page] { return !page->loading(); })) << page->message().toStdString();
    EXPECT_FALSE(ZuvButtonBusy::of(page->showButton())->isBusy());
    EXPECT_TRUE(page->showButton()->isEnabled());
    for (const char* name : {"report-show-action", "finReportFind", "finReportExport", "finReportEmail", "finReportPrint", "finPeriodOd", "finPeriodDo"}) {
        auto* b = page->findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        EXPECT_FALSE(b->icon().isNull()) << name;
    }

    QCheckBox* byOrderDate = page->option(QStringLiteral("pregled_po_datumu_naloga"));
    QCheckBox* firstOfSecond = page->option(QStringLiteral("podtotali_po_grupama"));
    QCheckBox* firstOfFirst = page->option(QStringLiteral("na_nivou_sintetike"));
    EXPECT_FALSE(page->extraOptionsOpen());
    EXPECT_FALSE(byOrderDate->isVisible());
    EXPECT_FALSE(firstOfSecond->isVisible());
    page->extraOptionsToggle()->setFocus();
    QTest::keyClick(page->extraOptionsToggle(), Qt::Key_Space);
    ASSERT_TRUE(page->extraOptionsOpen());
    ASSERT_TRUE(waitFor([&] { return byOrderDate->isVisible() && firstOfSecond->isVisible(); }));
    EXPECT_EQ(byOrderDate->width(), 180);
    EXPECT_EQ(page->option(QStringLiteral("posebna_konta"))->width(), 150);
    EXPECT_EQ(page->option(QStringLiteral("skracen_prikaz"))->width(), 130);
    test::settle();
    const auto topOf = [page](QWidget* w) { return w->mapTo(page, QPoint(0, 0)); };
    EXPECT_EQ(topOf(firstOfSecond).y(), topOf(firstOfFirst).y());
    EXPECT_GE(topOf(firstOfSecond).x() - topOf(firstOfFirst).x(), firstOfFirst->width() + 28);
    test::saveScreenshot(page, QStringLiteral("fin_bruto_bilans_extra_options"));

    auto* row = page->findChild<QWidget*>(QStringLiteral("finBilansParameterRow"));
    ASSERT_NE(row, nullptr);
    const int oneLine = row->height();
    m_window->resize(640, 900);
    ASSERT_TRUE(waitFor([&] { return topOf(firstOfSecond).y() > topOf(firstOfFirst).y() && row->height() > oneLine; }));
    EXPECT_EQ(topOf(firstOfSecond).x(), topOf(firstOfFirst).x());
    test::settle();
    // The footer, narrower than 680, is a column: "Izlaz" its own width at the right.
    auto* footer = page->findChild<QWidget*>(QStringLiteral("finReportFooter"));
    auto* exit = footer ? footer->findChild<QPushButton*>(QStringLiteral("finReportFooterExit")) : nullptr;
    ASSERT_NE(exit, nullptr);
    ASSERT_LT(footer->width(), 680);
    EXPECT_EQ(exit->width(), exit->sizeHint().width());
    EXPECT_EQ(exit->mapTo(footer, QPoint(exit->width() - 1, 0)).x(), footer->width() - 1 - footer->layout()->contentsMargins().right());
    test::saveScreenshot(page, QStringLiteral("fin_bruto_bilans_narrow"));
    // Under the first group the second shows all four of its options whole, above the show button,
    // once the window is tall enough for the parameters with both groups.
    m_window->resize(640, 1200);
    ASSERT_TRUE(waitFor([&] { return page->height() > 1000; }));
    test::settle();
    QWidget* extra = page->findChild<QWidget*>(QStringLiteral("finBilansExtra"));
    ASSERT_NE(extra, nullptr);
    for (const char* key : {"podtotali_po_grupama", "podtotali_po_sintetici", "podtotali_cetvrti_nivo", "podtotali_peti_nivo"}) {
        QCheckBox* box = page->option(QLatin1StringView(key));
        EXPECT_TRUE(box->isVisible()) << key;
        EXPECT_EQ(box->visibleRegion().boundingRect(), box->rect()) << key << " is cut";
        EXPECT_LE(box->mapTo(page, QPoint(0, box->height())).y(), extra->mapTo(page, QPoint(0, extra->height())).y()) << key;
        EXPECT_LT(box->mapTo(page, QPoint(0, box->height())).y(), topOf(page->showButton()).y()) << key;
    }

    QTest::keyClick(page->extraOptionsToggle(), Qt::Key_Space);
    EXPECT_FALSE(page->extraOptionsOpen());
    EXPECT_FALSE(byOrderDate->isVisible());
}

// On a window 640 by 900 with "Dodatne opcije" open the parameters are taller than their room:
// they scroll, and Tab brings every option into view whole, at its own height.
TEST_F(FinTrialBalanceParameters, TheTrialBalancesOptionsStandWholeOnAShortNarrowWindow)
{
    m_window->resize(640, 900);
    FinBrutoBilansPage* page = bilans();
    ASSERT_TRUE(waitFor([&] { return page->width() <= 640 && page->isVisible(); }));
    page->extraOptionsToggle()->setFocus();
    QTest::keyClick(page->extraOptionsToggle(), Qt::Key_Space);
    ASSERT_TRUE(page->extraOptionsOpen());
    const QStringList keys{"posebna_konta",          "skracen_prikaz",         "pregled_po_datumu_naloga", "na_nivou_sintetike",
                           "totali_po_klasama",      "ignorisi_konta_na_nuli", "prikaz_brojaca_promena",   "podtotali_po_grupama",
                           "podtotali_po_sintetici", "podtotali_cetvrti_nivo", "podtotali_peti_nivo"};
    ASSERT_TRUE(waitFor([&] { return page->option(keys.last())->isVisible(); }));
    test::settle();
    test::saveScreenshot(page, QStringLiteral("fin_bruto_bilans_640x900"));
    QHash<QCheckBox*, QString> options;
    for (const QString& key : keys)
        options.insert(page->option(key), key);
    QSet<QString> reached;
    page->findChild<QLineEdit*>(QStringLiteral("finKontoOd"))->setFocus();
    for (int i = 0; i < 60 && reached.size() < keys.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        auto* box = qobject_cast<QCheckBox*>(QApplication::focusWidget());
        if (!box || !options.contains(box))
            continue;
        const QString key = options.value(box);
        reached.insert(key);
        EXPECT_GE(box->height(), box->sizeHint().height()) << key.toStdString() << " is squeezed";
        EXPECT_EQ(box->visibleRegion().boundingRect(), box->rect()) << key.toStdString() << " is cut";
    }
    EXPECT_EQ(reached.size(), keys.size()) << QStringList(reached.values()).join(u',').toStdString();
    // The four subtotal options stand one under the other, none over its neighbour.
    for (int i = keys.size() - 4; i + 1 < keys.size(); ++i) {
        QCheckBox* upper = page->option(keys[i]);
        QCheckBox* lower = page->option(keys[i + 1]);
        EXPECT_LE(upper->mapTo(page, QPoint(0, upper->height())).y(), lower->mapTo(page, QPoint(0, 0)).y()) << keys[i].toStdString();
    }
    test::saveScreenshot(page, QStringLiteral("fin_bruto_bilans_640x900_last_option"));
}

// The trial balance's order-kind button: the drop-down arrow after its text, a long kind cut with an
// ellipsis within the button's 215 and whole in its tooltip.
TEST_F(FinTrialBalanceParameters, TheTrialBalancesOrderKindButtonCutsALongKindBeforeItsArrow)
{
    const QString name = QStringLiteral("Nalozi za usklađivanje otvorenih stavki");
    yearDb().execute(QStringLiteral("INSERT INTO f_vnal(vnal, naziv) VALUES('Z9', ?)"), {name});
    const auto cleanUp = qScopeGuard([this] { yearDb().execute(QStringLiteral("DELETE FROM f_vnal WHERE vnal = 'Z9'")); });
    FinBrutoBilansPage* page = bilans();
    page->setExtraOptionsOpen(true);
    auto* kindButton = page->findChild<QPushButton*>(QStringLiteral("finVrstaNaloga"));
    ASSERT_NE(kindButton, nullptr);
    ASSERT_TRUE(waitFor([kindButton] { return kindButton->isVisible(); }));
    EXPECT_EQ(kindButton->width(), 215);
    EXPECT_FALSE(kindButton->icon().isNull());
    EXPECT_EQ(kindButton->layoutDirection(), Qt::RightToLeft); // the arrow after the text
    QTest::mouseClick(kindButton, Qt::LeftButton);
    QWidget* lookup = nullptr;
    ASSERT_TRUE(waitFor([&lookup] { return (lookup = test::visibleTopLevel<QWidget>(QStringLiteral("finVrstaNalogaLookup"))) != nullptr; }));
    auto* search = lookup->findChild<QLineEdit*>(QStringLiteral("finVnalSearch"));
    auto* kinds = lookup->findChild<QListWidget*>(QStringLiteral("finVnalList"));
    ASSERT_TRUE(waitFor([search] { return search->hasFocus(); }));
    QTest::keyClicks(search, QStringLiteral("Z9"));
    QTest::keyClick(search, Qt::Key_Return);
    ASSERT_TRUE(waitFor([kinds] { return kinds->isVisible() && kinds->count() == 3; }));
    kinds->setCurrentRow(2);
    QTest::keyClick(kinds, Qt::Key_Return);
    const QString whole = QStringLiteral("Z9  —  ") + name;
    ASSERT_TRUE(waitFor([kindButton, whole] { return kindButton->toolTip() == whole; })) << kindButton->text().toStdString();
    const QString shown = kindButton->text();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(whole.startsWith(shown.chopped(1))) << shown.toStdString();
    EXPECT_LE(kindButton->fontMetrics().horizontalAdvance(shown) + kindButton->iconSize().width(), kindButton->width());
    test::settle();
    test::saveScreenshot(page, QStringLiteral("fin_bruto_bilans_vrsta_naloga"));
    EXPECT_EQ(sentValue(page->request(), QStringLiteral("vnal")), QJsonValue(QStringLiteral("Z9")));
}

// After a run the footer offers the PDF view beside "Izvezi" and "Izlaz" (no PDF button over the
// result, the direct print and e-mail gone on the desktop) and opens the report's PDF by its key.
// Rows are chosen whole: the table taking the keys with no row chosen marks no cell of its own.
TEST_F(FinTrialBalanceParameters, TheTrialBalancesFooterOffersThePdfViewAndNoCellIsMarkedBeforeARowIsChosen)
{
    FinBrutoBilansPage* page = bilans();
    runByKeys(page);
    ASSERT_GT(page->rowCount(), 0) << page->message().toStdString();
    QTableView* table = page->table();
    ASSERT_TRUE(waitFor([table] { return table->isVisible(); }));
    ASSERT_TRUE(table->selectionModel()->selectedRows().isEmpty());
    test::settle();
    const QRect firstCell = table->visualRect(table->model()->index(0, 0));
    page->showButton()->setFocus();
    ASSERT_TRUE(waitFor([table] { return !table->hasFocus(); }));
    test::settle();
    const QImage unfocused = table->viewport()->grab(firstCell).toImage();
    table->setFocus();
    ASSERT_TRUE(waitFor([table] { return table->hasFocus(); }));
    test::settle();
    EXPECT_EQ(table->viewport()->grab(firstCell).toImage(), unfocused) << "the first cell is marked while no row is chosen";
    test::saveScreenshot(page, QStringLiteral("fin_bruto_bilans_table_focused"));

    auto* footer = page->findChild<FinReportFooter*>(QStringLiteral("finReportFooter"));
    ASSERT_NE(footer, nullptr);
    QPushButton* pdf = footer->pdfButton();
    ASSERT_NE(pdf, nullptr);
    ASSERT_TRUE(waitFor([pdf] { return pdf->isVisible() && pdf->isEnabled(); }));
    EXPECT_EQ(pdf->text(), QStringLiteral("PDF prikaz"));
    auto* presentation = page->findChild<ZuvReportPresentation*>();
    ASSERT_NE(presentation, nullptr);
    EXPECT_FALSE(presentation->pdfAction()->isVisible());
    EXPECT_TRUE(page->exportButton()->isVisible());
    EXPECT_FALSE(page->emailButton()->isVisible());
    EXPECT_FALSE(page->printButton()->isVisible());
    EXPECT_TRUE(footer->exitButton()->isVisible());
    test::settle();
    test::saveScreenshot(page, QStringLiteral("fin_bruto_bilans_footer_pdf"));
    m_window->resize(640, 900);
    ASSERT_TRUE(waitFor([page, pdf] { return page->width() <= 640 && pdf->isVisible(); }));
    test::settle();
    test::saveScreenshot(page, QStringLiteral("fin_bruto_bilans_footer_pdf_640"));
    pdf->setFocus();
    QTest::keyClick(pdf, Qt::Key_Space);
    ZuvPdfPage* viewer = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* v = qobject_cast<ZuvPdfPage*>(w); v && v->isVisible())
                viewer = v;
        return viewer != nullptr;
    }, 60000)) << presentation->errorText().toStdString();
    zuvClosePage(viewer);
}

} // namespace
