// The finance report screens as a user meets them, against the running server: the home page's
// cards per operator, the trial balance run by keys with one grand total over the account rows
// (class totals on or off), the special accounts from the suggestion shown by their conditions,
// Enter drilling down into the analytical card or refusing a class row, a failed find, an
// export, the partner card, and the e-mail form handing the file to a fake client on PATH.
// Screenshots of each screen go to the build folder.

#include "finance/reports/fin_report_screens_test_support.h"
#include "app/desktop/zuv_native_preview.h"
#include "ui/desktop/zuv_navigation_registry.h"
#include "app/export/zuv_export_test_support.h"
#include "finance/report_output/fin_report_output.h"
#include <QRegularExpression>
#include <QScrollBar>
#include <QToolButton>

namespace {

TEST_F(FinReportScreens, TheHomePageOffersTheReportsOfTheOperator)
{
    auto* home = place(new FinHomePage(m_session, false));
    // The turning circle while the start runs, then the column of cards.
    auto* busy = home->findChild<QWidget*>(QStringLiteral("finHomeBusy"));
    auto* column = home->findChild<QWidget*>(QStringLiteral("finHomeColumn"));
    ASSERT_TRUE(busy && column);
    EXPECT_TRUE(busy->isVisible());
    EXPECT_FALSE(column->isVisible());
    ASSERT_TRUE(waitFor([home] { return !home->loading(); }));
    EXPECT_FALSE(busy->isVisible());
    EXPECT_TRUE(column->isVisible());
    EXPECT_EQ(home->cardIds(), (QStringList{QStringLiteral("fin.bilans"), QStringLiteral("fin.analitika"), QStringLiteral("fin.partner")}));
    test::settle();
    // Each card: its icon of 34, the title in bold over the subtitle, both whole, a chevron at the end.
    const QStringList titles{QStringLiteral("Bruto bilans"), QStringLiteral("Analitička kartica"), QStringLiteral("Kartica partnera")};
    const QStringList subtitles{QStringLiteral("Početno stanje, promet, ukupno stanje i saldo po kontima"),
                                QStringLiteral("Pregled knjiženja po analitičkom kontu"), QStringLiteral("Pregled knjiženja po kontu i poslovnom partneru")};
    for (qsizetype i = 0; i < home->cardIds().size(); ++i) {
        QPushButton* card = home->card(home->cardIds().at(i));
        auto* title = card->findChild<QLabel*>(QStringLiteral("finHomeCardTitle"));
        auto* subtitle = card->findChild<QLabel*>(QStringLiteral("finHomeCardSubtitle"));
        auto* icon = card->findChild<QLabel*>(QStringLiteral("finHomeCardIcon"));
        auto* chevron = card->findChild<QLabel*>(QStringLiteral("finHomeCardChevron"));
        ASSERT_TRUE(title && subtitle && icon && chevron) << i;
        EXPECT_EQ(title->text(), titles.at(i));
        EXPECT_TRUE(title->font().bold());
        EXPECT_EQ(subtitle->text(), subtitles.at(i));
        EXPECT_FALSE(subtitle->font().bold());
        EXPECT_GE(title->width(), title->sizeHint().width());
        EXPECT_GE(subtitle->width(), subtitle->sizeHint().width());
        EXPECT_GT(subtitle->geometry().top(), title->geometry().top());
        EXPECT_EQ(icon->pixmap().deviceIndependentSize().toSize(), QSize(34, 34));
        EXPECT_TRUE(chevron->isVisible());
        EXPECT_GT(chevron->geometry().left(), subtitle->geometry().right());
        EXPECT_GT(chevron->geometry().left(), card->width() - 60);
    }
    EXPECT_EQ(column->width(), 740); // the window is wider: the column keeps to its most
    test::settle();
    test::saveScreenshot(home, QStringLiteral("fin_reports_home"));

    // The representative's operator: no ledger card, his code shown.
    const QString token = server::test::login(s_server->url(), QStringLiteral("komercijala"), s_server->demoPassword(QStringLiteral("06")),
                                              QStringLiteral("06"));
    ASSERT_FALSE(token.isEmpty());
    AppSession rep = test::demoAppSession(*s_server, token, {.operId = QStringLiteral("06"), .apl = QStringLiteral("f")});
    auto* restricted = place(new FinHomePage(rep, false));
    ASSERT_TRUE(waitFor([restricted] { return !restricted->loading(); }));
    EXPECT_TRUE(restricted->restricted());
    EXPECT_TRUE(restricted->cardIds().isEmpty());
    EXPECT_TRUE(waitFor([restricted] { return restricted->komercijalistaLine()->text() == u"Komercijalista: 1 - Marko Petrović"; }))
        << restricted->komercijalistaLine()->text().toStdString();
    test::settle();
    test::saveScreenshot(restricted, QStringLiteral("fin_reports_home_restricted"));
    // His raw trial balance is refused by the server.
    auto* page = place(new FinBrutoBilansPage(rep));
    ASSERT_TRUE(waitFor([page] { return !page->loading(); }));
    runByKeys(page);
    EXPECT_FALSE(page->hasResult() && page->rowCount() > 0);
}

// Opened from the module selector of a user with one firm, "Vrati se unazad" leaves the program;
// opened otherwise it closes the page only.
TEST_F(FinReportScreens, BackLeavesTheProgramOnlyWhenThePageWasOpenedToExit)
{
    int closed = 0;
    ZuvModuleServices modules;
    modules.closeApplication = [&closed]() -> QCoro::Task<void> {
        ++closed;
        co_return;
    };
    (new ZuvServices(m_window.get()))->provide(modules);
    QPointer<FinHomePage> exiting = place(new FinHomePage(m_session, true));
    ASSERT_TRUE(waitFor([exiting] { return !exiting->loading(); }));
    ASSERT_NO_FATAL_FAILURE(pressBack(exiting));
    EXPECT_TRUE(waitFor([&closed] { return closed == 1; }));
    EXPECT_TRUE(exiting) << "the program ends, the page is not closed first";
    QPointer<FinHomePage> staying = place(new FinHomePage(m_session, false));
    ASSERT_TRUE(waitFor([staying] { return !staying->loading(); }));
    ASSERT_NO_FATAL_FAILURE(pressBack(staying));
    test::settle();
    EXPECT_EQ(closed, 1) << "a page not opened to exit leaves the program running";
}

// Opened to exit in a window that was not given the way out: "Vrati se unazad" says what is
// missing and the page stays.
TEST_F(FinReportScreens, BackToExitFromAWindowWithoutItsWayOutSaysWhatIsMissing)
{
    QPointer<FinHomePage> exiting = place(new FinHomePage(m_session, true));
    ASSERT_TRUE(waitFor([exiting] { return !exiting->loading(); }));
    ASSERT_NO_FATAL_FAILURE(pressBack(exiting));
    const QString missing = ZuvMissingService(QStringLiteral("Izlaz iz programa")).message();
    auto* shown = exiting->findChild<QLabel*>(QStringLiteral("finHomeError"));
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(waitFor([&] { return shown->isVisible() && shown->text() == missing; })) << shown->text().toStdString();
    EXPECT_EQ(exiting->errorText(), missing);
    EXPECT_TRUE(exiting->isVisible());
}

TEST_F(FinReportScreens, ARestrictionWithoutARepresentativeStillHidesTheLedgerReports)
{
    // Fails closed: the flag alone keeps the ledger cards away; no representative line is shown.
    server::test::setFault(s_server->url(), QStringLiteral("GET"), QStringLiteral("/fin/init"), 200,
                           R"({"ok":true,"glk_psnal":"90","restricted_by_komer":true,"operator_komer":"  "})");
    auto* home = place(new FinHomePage(m_session, false));
    ASSERT_TRUE(waitFor([home] { return !home->loading(); }));
    server::test::clearFaults(s_server->url());
    EXPECT_TRUE(home->restricted());
    EXPECT_TRUE(home->cardIds().isEmpty());
    EXPECT_FALSE(home->komercijalistaLine()->isVisible());

    // A failed start shows its text and offers no card.
    server::test::setFault(s_server->url(), QStringLiteral("GET"), QStringLiteral("/fin/init"), 503, R"({"detail":"Server se održava."})");
    auto* failed = place(new FinHomePage(m_session, false));
    ASSERT_TRUE(waitFor([failed] { return !failed->loading(); }));
    server::test::clearFaults(s_server->url());
    EXPECT_EQ(failed->errorText(), QStringLiteral("/fin/init HTTP 503: Server se održava."));
    EXPECT_TRUE(failed->cardIds().isEmpty());
    // In place of the cards: the error icon, the text and "Nazad", which has the keys.
    auto* failure = failed->findChild<QWidget*>(QStringLiteral("finHomeFailure"));
    ASSERT_NE(failure, nullptr);
    EXPECT_TRUE(failure->isVisible());
    EXPECT_FALSE(failed->findChild<QWidget*>(QStringLiteral("finHomeColumn"))->isVisible());
    EXPECT_EQ(failed->findChild<QLabel*>(QStringLiteral("finHomeFailureText"))->text(), failed->errorText());
    auto* nazad = failed->findChild<QPushButton*>(QStringLiteral("finHomeFailureBack"));
    EXPECT_EQ(nazad->text(), QStringLiteral("Nazad"));
    test::settle();
    test::saveScreenshot(failed, QStringLiteral("fin_reports_home_failed"));
}

// A report opened from the home page outside the desktop: the main window moved or resized while
// it was open goes back to where it stood when the first report opened.
TEST_F(FinReportScreens, AClosedReportPutsTheMainWindowBackWhereItWas)
{
    auto* home = place(new FinHomePage(m_session, false));
    ASSERT_TRUE(waitFor([home] { return !home->loading() && home->card(QStringLiteral("fin.bilans")); }));
    const QRect before = m_window->geometry();
    home->card(QStringLiteral("fin.bilans"))->setFocus();
    QTest::keyClick(home->card(QStringLiteral("fin.bilans")), Qt::Key_Space);
    FinBrutoBilansPage* page = nullptr;
    ASSERT_TRUE(waitFor([&] { return (page = m_window->findChild<FinBrutoBilansPage*>()) && page->isVisible() && !page->loading(); }));
    m_window->setGeometry(before.adjusted(30, 20, -200, -100));
    ASSERT_TRUE(waitFor([&] { return m_window->geometry() != before; }));
    page->table()->setFocus();
    QTest::keyClick(page->table(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !m_window->findChild<FinBrutoBilansPage*>() && m_window->geometry() == before; }))
        << m_window->geometry().x() << "," << m_window->geometry().y() << " " << m_window->geometry().width() << "x" << m_window->geometry().height();
}

TEST_F(FinReportScreens, TheTrialBalanceHasOneGrandTotalOverItsAccounts)
{
    FinBrutoBilansPage* page = bilans();
    EXPECT_EQ(page->glkPsnal(), QStringLiteral("90"));
    EXPECT_EQ(page->showButton()->text(), QStringLiteral("Prikaži izveštaj"));
    runByKeys(page);
    ASSERT_GT(page->rowCount(), 5);
    EXPECT_EQ(page->showButton()->text(), QStringLiteral("Osveži izveštaj"));
    const std::optional<FinBrutoBilansRow> plain = page->grandTotal();
    ASSERT_TRUE(plain);
    // The ledger's own sum up to the period's end.
    const QString dug = yearDb().scalar(QStringLiteral("SELECT printf('%.2f', SUM(CAST(dug AS REAL))) FROM fin_glk WHERE datum <= ?"),
                                        {page->datumDo().toString(Qt::ISODate)});
    EXPECT_EQ(plain->tDug.toFixed(2), dug);
    EXPECT_TRUE(page->totalView()->isVisible());
    EXPECT_EQ(page->totalView()->model()->index(0, 1).data().toString(), QStringLiteral("UKUPNO"));
    // The column titles semi-bold in a header 52 high, over rows 48 high.
    test::settle();
    QHeaderView* titles = page->table()->horizontalHeader();
    EXPECT_EQ(titles->height(), 52);
    EXPECT_EQ(titles->font().weight(), QFont::DemiBold);
    EXPECT_EQ(page->table()->rowHeight(0), 48);
    test::saveScreenshot(page, QStringLiteral("fin_bruto_bilans_full"));
    // In the workbook a balance is always a number, 0.00 where the screen leaves it empty.
    {
        const FinLedgerReport report = page->ledgerReport();
        const qsizetype saldoPot = report.columns.size() - 1;
        ASSERT_EQ(report.columns.at(saldoPot).title, QStringLiteral("Saldo pot."));
        qsizetype emptyOnScreen = -1;
        for (qsizetype i = 0; i < report.rows.size(); ++i) {
            ASSERT_TRUE(report.rows.at(i).amounts.value(saldoPot).has_value()) << "row " << i;
            if (emptyOnScreen < 0 && report.rows.at(i).cells.value(saldoPot).isEmpty())
                emptyOnScreen = i;
        }
        ASSERT_GE(emptyOnScreen, 0);
        EXPECT_EQ(report.rows.at(emptyOnScreen).amounts.value(saldoPot)->toFixed(2), QStringLiteral("0.00"));
        // Written as a number in the amount style: the sheet's rows start under the titles in row 5.
        const QByteArray sheet = test::zipEntries(finLedgerXlsx(report)).last().second;
        const QString ref = QChar(u'A' + int(saldoPot)) + QString::number(5 + emptyOnScreen);
        const QRegularExpression cell(QStringLiteral("<c r=\"%1\"[^>]*s=\"2\"[^>]*><v>0(\\.00)?</v>").arg(ref));
        EXPECT_TRUE(cell.match(QString::fromUtf8(sheet)).hasMatch()) << ref.toStdString();
    }
    // The totals keep the room of the rows' scroll bar, so their cells stand under the rows', and
    // leave it empty: no second bar with its arrows under the rows' one.
    {
        QScrollBar* room = page->totalView()->verticalScrollBar();
        ASSERT_TRUE(room->isVisible());
        EXPECT_EQ(room->width(), page->table()->verticalScrollBar()->width());
        const QImage shot = room->grab().toImage();
        QSet<QRgb> colours;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                colours.insert(shot.pixel(x, y));
        EXPECT_EQ(colours.size(), 1) << "the room shows " << colours.size() << " colours";
    }
    // A cell's text keeps 10 px from its sides: the account's first ink and the amount's last.
    for (QTableView* view : {page->table(), page->totalView()}) {
        const QImage drawn = view->viewport()->grab().toImage();
        const qreal dpr = drawn.devicePixelRatio();
        const auto inkColumns = [&](int column) {
            const QRect cell = view->visualRect(view->model()->index(0, column));
            int first = -1;
            int last = -1;
            for (int x = cell.left() + 2; x < cell.right() - 1; ++x)
                for (int y = cell.top() + 8; y < cell.bottom() - 8; ++y)
                    if (qGray(drawn.pixel(int(x * dpr), int(y * dpr))) < 110) {
                        first = first < 0 ? x - cell.left() : first;
                        last = cell.right() - x;
                    }
            return std::pair{first, last};
        };
        const auto [nameFirst, nameRest] = inkColumns(1);
        EXPECT_GE(nameFirst, 10) << view->objectName().toStdString();
        const auto [amountFirst, amountRest] = inkColumns(view->model()->columnCount() - 2);
        EXPECT_GE(amountRest, 9) << view->objectName().toStdString();
        EXPECT_LE(amountRest, 13) << view->objectName().toStdString();
    }

    page->option(QStringLiteral("totali_po_klasama"))->setChecked(true);
    page->option(QStringLiteral("podtotali_po_grupama"))->setChecked(true);
    runByKeys(page);
    const int classRow = rowOf(page, QStringLiteral("6"));
    ASSERT_GE(classRow, 0);
    EXPECT_EQ(page->rows()[classRow].rowKind, QStringLiteral("klasa"));
    // The same grand total: class and subtotal rows are not summed again.
    ASSERT_TRUE(page->grandTotal());
    EXPECT_EQ(page->grandTotal()->tDug.toFixed(2), plain->tDug.toFixed(2));
    EXPECT_EQ(page->grandTotal()->sDug.toFixed(2), plain->sDug.toFixed(2));

    // The short view and the counter follow at once, without a new request.
    page->option(QStringLiteral("skracen_prikaz"))->setChecked(true);
    page->option(QStringLiteral("prikaz_brojaca_promena"))->setChecked(true);
    EXPECT_EQ(page->headers(), (QStringList{"Konto", "Naziv", "Duguje", "Potražuje", "Saldo dug.", "Saldo pot.", "Brojač"}));
    EXPECT_EQ(page->table()->model()->columnCount(), 7);
    test::settle();
    test::saveScreenshot(page, QStringLiteral("fin_bruto_bilans_short"));
    EXPECT_EQ(FinReportPreferences::getBool(m_session.firmId(), QStringLiteral("skracen_prikaz"), false), true);
    page->option(QStringLiteral("skracen_prikaz"))->setChecked(false);
    page->option(QStringLiteral("prikaz_brojaca_promena"))->setChecked(false);
    page->option(QStringLiteral("totali_po_klasama"))->setChecked(false);
    page->option(QStringLiteral("podtotali_po_grupama"))->setChecked(false);

    // A class row has no card of its own.
    page->table()->setFocus();
    page->selectRow(classRow);
    QTest::keyClick(page->table(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([page] { return !page->loading() && !page->message().isEmpty(); }));
    EXPECT_EQ(page->message(), QStringLiteral("Za konto '6' nije određen odgovarajući analitički izveštaj."));

    // The order-kind filter behind "Dodatne opcije": kind 90 searched and chosen, then Esc takes
    // all kinds again.
    auto* kindButton = page->findChild<QPushButton*>(QStringLiteral("finVrstaNaloga"));
    ASSERT_NE(kindButton, nullptr);
    EXPECT_FALSE(page->parametersOpen()); // folded after the result
    open(page);
    page->setExtraOptionsOpen(true);
    ASSERT_TRUE(waitFor([kindButton] { return kindButton->isVisible(); }));
    QTest::mouseClick(kindButton, Qt::LeftButton);
    QWidget* lookup = nullptr;
    ASSERT_TRUE(waitFor([&lookup] { return (lookup = test::visibleTopLevel<QWidget>(QStringLiteral("finVrstaNalogaLookup"))) != nullptr; }));
    auto* kinds = lookup->findChild<QListWidget*>(QStringLiteral("finVnalList"));
    ASSERT_TRUE(waitFor([kinds] { return kinds->isVisible() && kinds->count() > 2; }));
    // "Sve vrste naloga" with its clear icon, a divider that takes no choice, then the kinds.
    EXPECT_EQ(kinds->item(0)->text(), QStringLiteral("Sve vrste naloga"));
    EXPECT_FALSE(kinds->item(0)->icon().isNull());
    EXPECT_EQ(kinds->item(1)->flags(), Qt::NoItemFlags);
    auto* search = lookup->findChild<QLineEdit*>(QStringLiteral("finVnalSearch"));
    EXPECT_TRUE(waitFor([search] { return search->hasFocus(); }));
    // The list stands 8 under the search field.
    EXPECT_EQ(kinds->mapTo(lookup, QPoint(0, 0)).y() - search->mapTo(lookup, QPoint(0, search->height())).y(), 8);
    // The content box by the window (580 by 430 in this one), the dialog's title, paddings and
    // "Odustani" around it (the frame's allowance for them is a little more than this dialog
    // takes); the field's label stands over it.
    ASSERT_TRUE(waitFor([lookup] { return lookup->width() == 580; })) << lookup->width();
    EXPECT_NEAR(lookup->height(), 430, 30);
    auto* searchLabel = lookup->findChild<QLabel*>(QStringLiteral("finVnalSearchLabel"));
    ASSERT_NE(searchLabel, nullptr);
    EXPECT_TRUE(searchLabel->isVisible());
    EXPECT_EQ(searchLabel->text(), QStringLiteral("Oznaka ili naziv vrste naloga"));
    EXPECT_LT(searchLabel->mapTo(lookup, QPoint(0, searchLabel->height())).y(), search->mapTo(lookup, QPoint(0, 0)).y() + 1);
    test::settle();
    test::saveScreenshot(lookup->window(), QStringLiteral("fin_vrsta_naloga_picker"));
    QTest::keyClicks(search, QStringLiteral("90"));
    QTest::keyClick(search, Qt::Key_Return);
    ASSERT_TRUE(waitFor([kinds] { return kinds->isVisible() && kinds->count() == 3; }));
    EXPECT_TRUE(kinds->item(2)->text().startsWith(QStringLiteral("90\n")));
    kinds->setCurrentRow(2);
    QTest::keyClick(kinds, Qt::Key_Return);
    ASSERT_TRUE(waitFor([kindButton] { return kindButton->text().startsWith(QStringLiteral("90")); }));
    runByKeys(page);
    for (const FinBrutoBilansRow& r : page->rows())
        EXPECT_EQ(r.brojac, 0) << r.konto.toStdString(); // the opening kind alone: no turnover
    open(page);
    QTest::mouseClick(kindButton, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&lookup] { return (lookup = test::visibleTopLevel<QWidget>(QStringLiteral("finVrstaNalogaLookup"))) != nullptr; }));
    search = lookup->findChild<QLineEdit*>(QStringLiteral("finVnalSearch"));
    ASSERT_TRUE(waitFor([search] { return search->hasFocus(); }));
    QTest::keyClick(search, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([kindButton] { return kindButton->text() == u"Sve vrste naloga"; }));
    runByKeys(page);

}

// F2 on a code field opens the chart of accounts; on the card only the offered accounts are in it.
// The trial balance's parameters: the show button turns while loading and gets its play icon
// back, "Dodatne opcije" folds its two groups (side by side from 720 px, else one under the other)
// and the by-order-date box with them, and the parameter row wraps on a narrow window.
// Over each ledger page's table, under its parameters: the title in bold with the find magnifier
// beside it (the partner card's only once it has rows); the title bar keeps the back arrow and
// the title alone.
TEST_F(FinReportScreens, TheTitleOverTheTableCarriesTheFindMagnifier)
{
    struct Case
    {
        FinLedgerPage* page;
        QString title;
        QString tooltip;
        bool beforeRows;
    };
    const Case cases[] = {
        {bilans(), QStringLiteral("Bruto bilans"), QStringLiteral("Pronađi konto ili naziv u tabeli"), true},
        {place(new FinKarticaPage(m_session, false, QStringLiteral("2410"))), QStringLiteral("Analitička kartica"),
         QStringLiteral("Pronađi stavku u tabeli"), true},
        {place(new FinKarticaPage(m_session, true, QStringLiteral("4350"), QStringLiteral("2"))), QStringLiteral("Kartica partnera"),
         QStringLiteral("Pronađi stavku u tabeli"), false},
    };
    for (const Case& c : cases) {
        FinLedgerPage* page = c.page;
        ASSERT_TRUE(waitFor([page] { return !page->loading(); })) << c.title.toStdString();
        test::settle();
        QLabel* title = page->tableTitle();
        ASSERT_TRUE(title) << c.title.toStdString();
        EXPECT_EQ(title->isVisible(), c.beforeRows) << c.title.toStdString();
        QPushButton* find = page->findButton();
        EXPECT_TRUE(find->text().isEmpty()) << "the magnifier alone";
        EXPECT_EQ(find->toolTip(), c.tooltip);
        EXPECT_FALSE(find->isEnabled());
        runByKeys(page);
        ASSERT_GT(page->rowCount(), 0) << c.title.toStdString();
        test::settle();
        ASSERT_TRUE(title->isVisible()) << c.title.toStdString();
        EXPECT_EQ(title->text(), c.title);
        EXPECT_TRUE(title->font().bold());
        EXPECT_TRUE(find->isVisible() && find->isEnabled());
        EXPECT_TRUE(test::paintsItsIcon(find)) << c.title.toStdString();
        const auto box = [page](QWidget* w) { return QRect(w->mapTo(page, QPoint(0, 0)), w->size()); };
        const QRect titleBox = box(title), findBox = box(find), toggle = box(page->parametersToggle()), table = box(page->table());
        EXPECT_TRUE(findBox.center().y() >= titleBox.top() && findBox.center().y() <= titleBox.bottom()) << "beside the title";
        EXPECT_LT(findBox.left() - titleBox.right(), 40) << "next to it, not at the bar's far end";
        EXPECT_GT(titleBox.top(), toggle.bottom()) << "under the parameters";
        EXPECT_LT(titleBox.bottom(), table.top()) << "over the table";
        test::saveScreenshot(page, QStringLiteral("fin_table_title_") + page->objectName());
        page->hide();
    }
}

TEST_F(FinReportScreens, F2PicksTheAccountOfTheCardAndOfTheTrialBalanceRange)
{
    ASSERT_NO_FATAL_FAILURE(test::openFirmLocalLists(m_session, {"s_kp", "s_pp"}));
    const std::shared_ptr<void> closing(nullptr, [](void*) { test::closeFirmLocalLists(); });
    const auto pickTyped = [&](QWidget* field, const QString& typed) -> ZuvSifarnikRowsDialog* {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_F2);
        ZuvSifarnikRowsDialog* picker = nullptr;
        if (!waitFor([&] { return (picker = visiblePicker()) && picker->visibleCount() > 0
                                   && picker->isAncestorOf(QApplication::focusWidget()); }))
            return nullptr;
        picker->searchField()->setFocus();
        QTest::keyClicks(picker->searchField(), typed);
        return picker;
    };

    auto* card = place(new FinKarticaPage(m_session, false));
    ASSERT_TRUE(waitFor([card] { return !card->loading() && !card->accounts().isEmpty(); })) << card->message().toStdString();
    ZuvSifarnikRowsDialog* picker = pickTyped(card->kontoSelector()->field()->edit(), QStringLiteral("2410"));
    ASSERT_TRUE(picker);
    EXPECT_LE(picker->visibleCount(), card->accounts().size());
    test::saveScreenshot(picker->window(), QStringLiteral("fin_kartica_konto_picker"));
    picker->chooseButton()->setFocus();
    QTest::keyClick(picker->chooseButton(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !visiblePicker() && !card->kontoCode().isEmpty(); }));
    EXPECT_TRUE(card->kontoCode().startsWith(QStringLiteral("2410"))) << card->kontoCode().toStdString();
    EXPECT_EQ(card->kontoSelector()->field()->text(), card->kontoCode());
    delete card;

    FinBrutoBilansPage* page = bilans();
    open(page);
    picker = pickTyped(page->kontoOd(), QStringLiteral("2040"));
    ASSERT_TRUE(picker);
    picker->chooseButton()->setFocus();
    QTest::keyClick(picker->chooseButton(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !visiblePicker() && !page->kontoOd()->text().isEmpty(); }));
    EXPECT_TRUE(page->kontoOd()->text().startsWith(QStringLiteral("2040"))) << page->kontoOd()->text().toStdString();
    EXPECT_TRUE(page->kontoOd()->hasFocus());

    // "Konto do" by the search icon at its end, as F2 does.
    QLineEdit* to = page->kontoDo();
    QAction* search = nullptr;
    for (QAction* a : to->actions())
        if (!a->icon().isNull() && a->isVisible())
            search = a;
    ASSERT_NE(search, nullptr) << "no search icon in \"Konto do\"";
    QToolButton* icon = nullptr;
    for (QToolButton* b : to->findChildren<QToolButton*>())
        if (b->defaultAction() == search)
            icon = b;
    ASSERT_NE(icon, nullptr);
    ASSERT_TRUE(waitFor([icon] { return icon->isVisible(); }));
    // The icon stands whole inside the field, as tall as the field allows, not a button's height.
    EXPECT_TRUE(QRect(QPoint(0, 0), to->size()).contains(icon->geometry())) << icon->geometry().y() << "+" << icon->height();
    QTest::mouseClick(icon, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return (picker = visiblePicker()) && picker->visibleCount() > 0; }));
    picker->searchField()->setFocus();
    QTest::keyClicks(picker->searchField(), QStringLiteral("2410"));
    picker->chooseButton()->setFocus();
    QTest::keyClick(picker->chooseButton(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !visiblePicker() && !to->text().isEmpty(); }));
    EXPECT_TRUE(to->text().startsWith(QStringLiteral("2410"))) << to->text().toStdString();
}

// The period boxes of the trial balance and of the analytical card say what the period covers,
// after a 350 ms rest of the pointer, for 8 s; the partner card's say nothing.
TEST_F(FinReportScreens, ThePeriodBoxesExplainThePeriodSoon)
{
    const QString tip = QStringLiteral("Period od-do se odnosi na obuhvaćene promene prema datumu\nnaloga ili datumu dokumenta.");
    const std::pair<FinLedgerPage*, bool> pages[] = {{bilans(), true},
                                                     {place(new FinKarticaPage(m_session, false)), true},
                                                     {place(new FinKarticaPage(m_session, true)), false}};
    ZuvToolTips::install();
    for (const auto& [page, explained] : pages) {
        for (const char* name : {"finPeriodOd", "finPeriodDo"}) {
            auto* box = page->findChild<QPushButton*>(QLatin1StringView(name));
            ASSERT_NE(box, nullptr) << name;
            EXPECT_EQ(box->toolTip(), explained ? tip : QString()) << page->objectName().toStdString();
            if (!explained)
                continue;
            EXPECT_EQ(box->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, box), 350) << page->objectName().toStdString();
            EXPECT_EQ(ZuvToolTips::timingFor(box).stayMs, 8000);
        }
    }
}

// A narrower window scales the page's text by its width over 1180; a wide one brings it back.
TEST_F(FinReportScreens, AReportPageScalesItsTextWithTheWindowsWidth)
{
    FinBrutoBilansPage* page = bilans();
    const double base = QApplication::font(m_window.get()).pointSizeF();
    EXPECT_DOUBLE_EQ(page->font().pointSizeF(), base);
    m_window->resize(1100, 900);
    ASSERT_TRUE(waitFor([&] { return std::abs(page->font().pointSizeF() - base * 1100 / 1180) < 0.01; })) << page->font().pointSizeF();
    EXPECT_NEAR(page->showButton()->font().pointSizeF(), base * 1100 / 1180, 0.01);
    // Buttons 44 high at full scale: 41 at 1100.
    EXPECT_EQ(page->showButton()->minimumHeight(), 41);
    m_window->resize(1050, 900);
    ASSERT_TRUE(waitFor([&] { return std::abs(page->font().pointSizeF() - base * m_window->width() / 1180) < 0.01; })) << page->font().pointSizeF();
    EXPECT_LT(page->font().pointSizeF(), base * 1100 / 1180);
    m_window->resize(1500, 900);
    ASSERT_TRUE(waitFor([&] { return std::abs(page->font().pointSizeF() - base) < 0.01; })) << page->font().pointSizeF();
    EXPECT_EQ(page->showButton()->minimumHeight(), 44);
}

// A push button keeps 12 at full scale between its frame and its text, 10.32 at the smallest
// scale (the style's own margins are narrower), and comes back with a wider window.
TEST_F(FinReportScreens, AReportPagesButtonsKeepTheirScaledPadding)
{
    FinBrutoBilansPage* page = bilans();
    // The room right of the last dark column of the text, where the frame is left out.
    const auto roomAfterText = [](QPushButton* button) {
        const QImage shot = button->grab().toImage();
        const qreal dpr = shot.devicePixelRatio();
        const int w = int(button->width());
        int last = -1;
        for (int x = 3; x < w - 3; ++x)
            for (int y = button->height() / 3; y < button->height() * 2 / 3; ++y)
                if (qGray(shot.pixel(int(x * dpr), int(y * dpr))) < 100)
                    last = x;
        return last < 0 ? -1 : w - 1 - last;
    };
    struct Case
    {
        int windowWidth;
        int padding; // 12 by the scale, whole pixels
    };
    for (const Case& c : {Case{640, 10}, Case{1180, 12}}) {
        m_window->resize(c.windowWidth, 900);
        const double scale = finReportScaleFor(QSize(c.windowWidth, 900));
        ASSERT_TRUE(waitFor([&] { return m_window->width() == c.windowWidth && std::abs(page->font().pointSizeF() - QApplication::font(m_window.get()).pointSizeF() * scale) < 0.01; }));
        test::settle();
        for (QPushButton* button : {page->showButton(), page->findChild<QPushButton*>(QStringLiteral("finReportFooterExit"))}) {
            ASSERT_NE(button, nullptr);
            ASSERT_TRUE(waitFor([button] { return button->isVisible(); }));
            EXPECT_GE(roomAfterText(button), c.padding) << c.windowWidth << " " << button->text().toStdString();
        }
        test::saveScreenshot(page, QStringLiteral("fin_bruto_bilans_padding_%1").arg(c.windowWidth));
        // The fold headers are lines, not buttons: about their text's height with 5 above and
        // below, not a button's 44 by the scale.
        for (QAbstractButton* header : {static_cast<QAbstractButton*>(page->parametersToggle()), static_cast<QAbstractButton*>(page->extraOptionsToggle())}) {
            const int line = std::max(header->fontMetrics().height(), header->iconSize().height()) + 2 * 5;
            EXPECT_LE(header->height(), line + 6) << c.windowWidth << " " << header->text().toStdString();
            EXPECT_GE(header->height(), line) << c.windowWidth << " " << header->text().toStdString();
        }
    }
}

TEST_F(FinReportScreens, EnterOpensTheCardRunAtOnceAndItExports)
{
    FinBrutoBilansPage* page = bilans();
    runByKeys(page);
    const int bank = rowOf(page, QStringLiteral("2410"));
    ASSERT_GE(bank, 0);
    page->table()->setFocus();
    QTest::keyClick(page->table(), Qt::Key_Home);
    for (int i = 0; i < bank; ++i)
        QTest::keyClick(page->table(), Qt::Key_Down);
    ASSERT_EQ(page->selectedRow(), bank);
    QTest::keyClick(page->table(), Qt::Key_Return);
    FinKarticaPage* card = nullptr;
    ASSERT_TRUE(waitFor([&card] {
        card = test::visibleTopLevel<FinKarticaPage>(QStringLiteral("_FinAnalitickaKarticaPageState"));
        return card && card->hasResult() && !card->loading();
    })) << page->message().toStdString() << (card ? card->message().toStdString() : std::string("no card"));
    EXPECT_EQ(card->kontoCode(), QStringLiteral("2410"));
    ASSERT_GT(card->rowCount(), 0);
    // The running balance ends at the account's balance in the trial balance.
    const FinBrutoBilansRow& row = page->rows()[bank];
    EXPECT_EQ(finAmount(card->balances().back()), finAmount(row.sDug - row.sPot));
    EXPECT_EQ(card->totals().last(), finAmount(row.sDug - row.sPot));
    EXPECT_EQ(card->table()->model()->index(0, card->headers().indexOf(QStringLiteral("Saldo"))).data().toString(), finAmount(card->balances().front()));
    // A wheel step over the rows moves the selection by one row, and the table takes the keyboard.
    if (card->rowCount() > 1) {
        card->selectRow(0);
        const auto wheel = [&](int dy) {
            QWidget* viewport = card->table()->viewport();
            const QPointF at(viewport->width() / 2.0, 10);
            QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &event);
        };
        wheel(-120);
        EXPECT_EQ(card->selectedRow(), 1);
        wheel(120);
        EXPECT_EQ(card->selectedRow(), 0);
        EXPECT_TRUE(card->table()->hasFocus() || QApplication::focusWidget() == card->table());
    }
    // Its options' help bubbles wake after 300 ms and stay 8 s.
    for (const char* key : {"sa_presekom_stanja", "ps_kao_saldo", "sumarno_po_broju_dokumenta", "pregled_po_datumu_naloga"}) {
        QCheckBox* box = card->option(QLatin1StringView(key));
        EXPECT_EQ(ZuvToolTips::timingFor(box).wakeUpMs, 300) << key;
        EXPECT_EQ(ZuvToolTips::timingFor(box).stayMs, 8000) << key;
    }
    test::settle();
    test::saveScreenshot(card->window(), QStringLiteral("fin_analiticka_kartica"));

    // A failed find leaves the selection.
    card->selectRow(0);
    card->findRow();
    QWidget* find = nullptr;
    ASSERT_TRUE(waitFor([&find] { return (find = test::visibleTopLevel<QWidget>(QStringLiteral("finFindDialog"))) != nullptr; }));
    QTest::keyClicks(find->findChild<QLineEdit*>(QStringLiteral("finFindText")), QStringLiteral("nema-takvog"));
    QTest::keyClick(find->findChild<QLineEdit*>(QStringLiteral("finFindText")), Qt::Key_Return);
    ASSERT_TRUE(waitFor([card] { return test::transientMessage(card->window()) == u"Stavka nije pronađena u tabeli."; }));
    EXPECT_EQ(card->selectedRow(), 0);

    // Exported as XLSX where the user chose.
    const QString target = m_dir.filePath(QStringLiteral("kartica"));
    (new ZuvServices(card->window()))->provide(FinReportFiles{[target](const QString&, FinReportFileFormat) { return target; }});
    card->exportReport(FinReportFileFormat::Excel);
    ASSERT_TRUE(waitFor([card] { return card->message().startsWith(QStringLiteral("Fajl je sačuvan: ")); })) << card->message().toStdString();
    EXPECT_EQ(card->message(), QStringLiteral("Fajl je sačuvan: ") + target + QStringLiteral(".xlsx"));
    EXPECT_TRUE(QFile::exists(target + QStringLiteral(".xlsx")));
    // Esc in the table closes the card.
    card->table()->setFocus();
    QTest::keyClick(card->table(), Qt::Key_Escape);
    EXPECT_TRUE(waitFor([] { return test::visibleTopLevel<FinKarticaPage>(QStringLiteral("_FinAnalitickaKarticaPageState")) == nullptr; }));

    // "Odštampaj": the print dialog's job is named after the file, A4 landscape is proposed
    // and the PDF's own pages are printed.
    const QString printedFile = m_dir.filePath(QStringLiteral("odstampano.pdf"));
    auto printers = std::make_shared<PrintedJobs>();
    auto* devices = new ZuvServices(page->window());
    devices->provide(ZuvPdfDevices{.printer = [printers, printedFile](const QString& job) {
        printers->jobs << job;
        return std::unique_ptr<QPagedPaintDevice>(new RecordingPrinter(printedFile, printers));
    }});
    // (Inside the desktop's report frame the button itself gives way to the frame's PDF view.)
    page->printReport();
    ASSERT_TRUE(waitFor([&] { return QFileInfo(printedFile).size() > 0; }));
    EXPECT_EQ(printers->jobs, QStringList{QStringLiteral("Bruto_bilans_2026.pdf")});
    EXPECT_EQ(printers->orientations, QList<QPageLayout::Orientation>{QPageLayout::Landscape});
    EXPECT_EQ(printers->sizes, QList<QPageSize::PageSizeId>{QPageSize::A4});
    QFile printedPdf(printedFile);
    ASSERT_TRUE(printedPdf.open(QIODevice::ReadOnly));
    const QByteArray pages = printedPdf.readAll();
    EXPECT_TRUE(pages.startsWith("%PDF"));
    // A printer that cannot take the document: a short notice at the bottom, the page as it was.
    const QString before = page->message();
    devices->provide(ZuvPdfDevices{.printer = [printers, this](const QString&) {
        return std::unique_ptr<QPagedPaintDevice>(new RecordingPrinter(m_dir.filePath(QStringLiteral("nema/fascikle/x.pdf")), printers));
    }});
    page->printReport();
    ASSERT_TRUE(waitFor([page] { return test::transientMessage(page->window()).startsWith(u"Štampanje nije uspelo: "); }));
    EXPECT_EQ(test::transientMessage(page->window()), QStringLiteral("Štampanje nije uspelo: štampač nije primio dokument"));
    EXPECT_EQ(page->message(), before);
    // The document's title in capitals and the firm's PIB under its name.
    const QString text = test::tools::pdfText(pages);
    EXPECT_TRUE(text.contains(QStringLiteral("BRUTO BILANS"))) << text.left(400).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("PIB: "))) << text.left(400).toStdString();
}

// A special-accounts row as the user reads it: the texts of its labels, or the list's own text
// (the empty list's message).
QString pkRowText(QListWidget* list, int row)
{
    QListWidgetItem* item = list->item(row);
    if (!item)
        return {};
    QWidget* w = list->itemWidget(item);
    if (!w)
        return item->text();
    QStringList texts;
    for (QLabel* l : w->findChildren<QLabel*>())
        texts << l->text();
    return texts.join(u' ');
}

// The editor of a row by keys: an account from "Kontni plan", a colour field, "Odustani od izmene";
// "Obriši listu" asks first and "Ne" keeps the rows.
TEST_F(FinReportScreens, ASpecialAccountTakesItsAccountFromThePlanAndItsColourFromAField)
{
    ASSERT_NO_FATAL_FAILURE(test::openFirmLocalLists(m_session, {"s_kp"}));
    const std::shared_ptr<void> closing(nullptr, [](void*) { test::closeFirmLocalLists(); });
    FinBrutoBilansPage* page = bilans();
    QTest::mouseClick(page->listButton(), Qt::LeftButton);
    QDialog* dialog = nullptr;
    ASSERT_TRUE(waitFor([&dialog] { return (dialog = test::visibleTopLevel<QDialog>(QStringLiteral("finPosebnaKontaDialog"))) != nullptr; }));
    auto* konto = dialog->findChild<QLineEdit*>(QStringLiteral("finPkKonto"));
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("finPkList"));
    auto* deleteAll = dialog->findChild<QPushButton*>(QStringLiteral("finPkDeleteAll"));
    EXPECT_FALSE(deleteAll->isEnabled());

    QTest::keyClicks(konto, QStringLiteral("204"));
    auto* plan = dialog->findChild<QPushButton*>(QStringLiteral("finPkPlan"));
    plan->setFocus();
    QTest::keyClick(plan, Qt::Key_Space);
    ZuvSifarnikRowsDialog* picker = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QWidget* w : QApplication::allWidgets()) {
            if (auto* p = qobject_cast<ZuvSifarnikRowsDialog*>(w); p && p->isVisible())
                picker = p;
        }
        return picker && picker->visibleCount() > 0 && picker->isAncestorOf(QApplication::focusWidget());
    }));
    picker->chooseButton()->setFocus();
    QTest::keyClick(picker->chooseButton(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return konto->text() != QStringLiteral("204"); }));
    const QString chosen = konto->text();
    EXPECT_FALSE(chosen.isEmpty());

    // The sixth field is "#9B1C1C": chosen by Space, it carries the check mark and goes with the row.
    auto* red = dialog->findChild<QToolButton*>(QStringLiteral("finPkColour5"));
    ASSERT_TRUE(red);
    red->setFocus();
    QTest::keyClick(red, Qt::Key_Space);
    EXPECT_FALSE(red->icon().isNull()) << "the chosen colour carries its check";
    EXPECT_TRUE(test::paintsItsIcon(red));
    EXPECT_FALSE(dialog->findChild<QToolButton*>(QStringLiteral("finPkColour0"))->icon().isNull()) << "no colour shows its mark";
    konto->setFocus();
    QTest::keyClick(konto, Qt::Key_Return);
    ASSERT_EQ(list->count(), 1);
    EXPECT_TRUE(pkRowText(list, 0).contains(chosen));
    EXPECT_EQ(red->text(), QString()) << "the editor is cleared after a save";

    // Editing the row shows its colour; "Odustani od izmene" drops the target again.
    list->setFocus();
    list->setCurrentRow(0);
    QTest::keyClick(list, Qt::Key_Return);
    auto* cancelEdit = dialog->findChild<QPushButton*>(QStringLiteral("finPkCancelEdit"));
    EXPECT_TRUE(cancelEdit->isVisible());
    EXPECT_FALSE(red->icon().isNull());
    EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("finPkSave"))->text(), QStringLiteral("Izmeni red 1"));
    test::saveScreenshot(dialog, QStringLiteral("fin_posebna_konta_colour"));
    cancelEdit->setFocus();
    QTest::keyClick(cancelEdit, Qt::Key_Space);
    EXPECT_FALSE(cancelEdit->isVisible());
    EXPECT_EQ(konto->text(), QString());
    EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("finPkSave"))->text(), QStringLiteral("Dodaj red 2"));

    // "Obriši listu": "Ne" keeps the row, "Da" empties the list.
    for (const bool yes : {false, true}) {
        ASSERT_TRUE(deleteAll->isEnabled());
        deleteAll->setFocus();
        QTest::keyClick(deleteAll, Qt::Key_Space);
        QWidget* question = nullptr;
        ASSERT_TRUE(waitFor([&] {
            for (QWidget* w : QApplication::allWidgets()) {
                if (w->objectName() == QStringLiteral("finPkDeleteAllQuestion") && w->isVisible())
                    question = w;
            }
            return question && QApplication::focusWidget() && question->isAncestorOf(QApplication::focusWidget());
        }));
        // The answer is pressed by Enter on its button.
        QPushButton* answer = nullptr;
        for (QPushButton* b : question->findChildren<QPushButton*>()) {
            if (b->text() == (yes ? QStringLiteral("Da") : QStringLiteral("Ne")))
                answer = b;
        }
        ASSERT_TRUE(answer);
        answer->setFocus();
        ASSERT_TRUE(waitFor([&] { return answer->hasFocus(); }));
        QTest::keyClick(answer, Qt::Key_Return);
        // The answer reaches the dialog from the event loop.
        if (yes)
            ASSERT_TRUE(waitFor([&] { return !deleteAll->isEnabled(); }));
        else
            test::settle();
        EXPECT_EQ(pkRowText(list, 0).contains(chosen), !yes);
    }
    EXPECT_EQ(pkRowText(list, 0), QStringLiteral("Lista posebnih konta je prazna."));
    EXPECT_FALSE(deleteAll->isEnabled());
    dialog->reject();
}

TEST_F(FinReportScreens, TheSuggestedSpecialAccountsShowProfitOrLossByCondition)
{
    FinBrutoBilansPage* page = bilans();
    page->option(QStringLiteral("posebna_konta"))->setChecked(true);
    runByKeys(page);
    EXPECT_EQ(page->message(), QStringLiteral("Označena su posebna konta, ali lista konta je prazna."));

    QTest::mouseClick(page->listButton(), Qt::LeftButton);
    QDialog* dialog = nullptr;
    ASSERT_TRUE(waitFor([&dialog] { return (dialog = test::visibleTopLevel<QDialog>(QStringLiteral("finPosebnaKontaDialog"))) != nullptr; }));
    // A bad account is refused with the grammar's text.
    auto* konto = dialog->findChild<QLineEdit*>(QStringLiteral("finPkKonto"));
    QTest::keyClicks(konto, QStringLiteral("6#--5#"));
    QTest::keyClick(konto, Qt::Key_Return);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("finPkError"))->text(), finance::finKontoErrorText());
    konto->clear();
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("finPkSuggest")), Qt::LeftButton);
    EXPECT_EQ(dialog->findChild<QListWidget*>(QStringLiteral("finPkList"))->count(), 14);
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("finPkList"));
    // The first row cannot move up, the last cannot move down.
    EXPECT_FALSE(dialog->findChild<QToolButton*>(QStringLiteral("finPkUp0"))->isEnabled());
    EXPECT_TRUE(dialog->findChild<QToolButton*>(QStringLiteral("finPkDown0"))->isEnabled());
    EXPECT_FALSE(dialog->findChild<QToolButton*>(QStringLiteral("finPkDown13"))->isEnabled());
    EXPECT_EQ(dialog->findChild<QToolButton*>(QStringLiteral("finPkInsert2"))->toolTip(), QStringLiteral("Umetni red iznad"));
    // "Pomeri dole" on row 6 leaves the formulas as typed; only the numbers change.
    QTest::mouseClick(dialog->findChild<QToolButton*>(QStringLiteral("finPkDown5")), Qt::LeftButton);
    EXPECT_EQ(list->currentRow(), 6);
    EXPECT_TRUE(pkRowText(list, 6).startsWith(QStringLiteral("7. 6#"))) << pkRowText(list, 6).toStdString();
    EXPECT_TRUE(pkRowText(list, 7).contains(QStringLiteral("Uslov: 6$+7$<0"))) << pkRowText(list, 7).toStdString();
    QTest::mouseClick(dialog->findChild<QToolButton*>(QStringLiteral("finPkUp6")), Qt::LeftButton);
    EXPECT_TRUE(pkRowText(list, 5).startsWith(QStringLiteral("6. 6#")));
    // Row 6 deleted without a question: rows 8 and 9 move up and name 5$+6$.
    QTest::mouseClick(dialog->findChild<QToolButton*>(QStringLiteral("finPkDelete5")), Qt::LeftButton);
    ASSERT_EQ(list->count(), 13);
    EXPECT_TRUE(pkRowText(list, 6).startsWith(QStringLiteral("7. 5$+6$ DOBIT"))) << pkRowText(list, 6).toStdString();
    EXPECT_TRUE(pkRowText(list, 6).contains(QStringLiteral("Uslov: 5$+6$<0")));
    // "Umetni red iznad" on row 6: the references from row 6 on move down again.
    QTest::mouseClick(dialog->findChild<QToolButton*>(QStringLiteral("finPkInsert5")), Qt::LeftButton);
    ASSERT_EQ(list->count(), 14);
    EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("finPkSave"))->text(), QStringLiteral("Dodaj red 6"));
    EXPECT_TRUE(pkRowText(list, 7).startsWith(QStringLiteral("8. 5$+7$ DOBIT"))) << pkRowText(list, 7).toStdString();
    QTest::keyClicks(konto, QStringLiteral("6#"));
    QTest::keyClick(konto, Qt::Key_Return);
    EXPECT_TRUE(pkRowText(list, 5).startsWith(QStringLiteral("6. 6#")));
    // The dialog by its window: 32 narrower (at most 1050) and 80 lower (at most 720).
    const QSize window = page->window()->size();
    EXPECT_EQ(dialog->width(), std::min(1050, window.width() - 32));
    EXPECT_EQ(dialog->height(), std::min(720, window.height() - 80));
    test::settle();
    // 20 of room left and right, 12 above and below; the help line in type of 13 where the dialog's is 14.
    auto* help = dialog->findChild<QLabel*>(QStringLiteral("finPkHelp"));
    ASSERT_NE(help, nullptr);
    EXPECT_NEAR(help->font().pointSizeF() / dialog->font().pointSizeF(), 13.0 / 14.0, 0.01);
    EXPECT_EQ(help->mapTo(dialog, QPoint(0, 0)), QPoint(20, 12));
    EXPECT_EQ(konto->mapTo(dialog, QPoint(0, 0)).x(), 20);
    EXPECT_EQ(help->mapTo(dialog, QPoint(help->width(), 0)).x(), dialog->width() - 20);
    test::saveScreenshot(dialog, QStringLiteral("fin_posebna_konta_dialog"));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("finPkOk")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([page] { return page->posebnaKonta().size() == 14; }));
    EXPECT_EQ(page->listButton()->text(), QStringLiteral("Lista konta (14)"));
    // Saved for the firm, read back by the next page.
    ASSERT_TRUE(QFile::exists(page->posebnaKontaFile()));

    runByKeys(page);
    QStringList names;
    for (const FinBrutoBilansRow& r : page->rows())
        names << r.naziv;
    EXPECT_NE(names.contains(QStringLiteral("DOBIT")), names.contains(QStringLiteral("GUBITAK"))) << names.join(u'|').toStdString();
    EXPECT_FALSE(page->grandTotal());
    EXPECT_FALSE(page->totalView()->isVisible());
    test::settle();
    test::saveScreenshot(page, QStringLiteral("fin_bruto_bilans_posebna_konta"));
    page->option(QStringLiteral("posebna_konta"))->setChecked(false);

    auto* again = place(new FinBrutoBilansPage(m_session));
    EXPECT_EQ(again->posebnaKonta().size(), 14);
}

// Opened for an account and partner over a period, as the goods window's partner balance asks,
// the partner card starts on that period and shows its entries without a further key.
TEST_F(FinReportScreens, APartnerCardAskedForAPeriodStartsOnItAndRunsAtOnce)
{
    const int year = m_session.posGod.toInt();
    const ZuvReportContext asked{QStringLiteral("4350"), QStringLiteral("15"), {}, QDate(year, 1, 1), QDate(year, 12, 31), true};
    auto* card = dynamic_cast<FinKarticaPage*>(zuvContextReportPage(QStringLiteral("fin.partner"), zuvDesktopSession(m_session), asked, nullptr));
    ASSERT_NE(card, nullptr);
    place(card);
    EXPECT_EQ(card->datumOd(), QDate(year, 1, 1));
    EXPECT_EQ(card->datumDo(), QDate(year, 12, 31));
    ASSERT_TRUE(waitFor([card] { return card->hasResult() && !card->loading(); })) << card->message().toStdString();
    EXPECT_EQ(card->partnerCode(), QStringLiteral("15"));
    EXPECT_GT(card->rowCount(), 0);
}

TEST_F(FinReportScreens, ThePartnerCardIsEMailedThroughTheClient)
{
    auto* card = place(new FinKarticaPage(m_session, true, QStringLiteral("4350"), QStringLiteral("15"), {}, {}, true));
    ASSERT_TRUE(waitFor([card] { return card->hasResult() && !card->loading(); }))
        << card->message().toStdString() << " " << card->accounts().size() << " " << card->partners().size();
    ASSERT_GT(card->rowCount(), 0);
    EXPECT_EQ(card->partnerCode(), QStringLiteral("15"));
    EXPECT_EQ(card->rows().first().brdok, QStringLiteral("UF-14/2026"));
    test::settle();
    test::saveScreenshot(card, QStringLiteral("fin_kartica_partnera"));

    // A fake e-mail client on PATH records what it is given.
    const test::FakeMailClient client(m_dir.filePath(QStringLiteral("bin")));
    card->sendReportEmail();
    ZuvConfirmDialog* form = nullptr;
    ASSERT_TRUE(waitFor([&form] { return (form = test::visibleTopLevel<ZuvConfirmDialog>(QStringLiteral("finEmailDialog"))) != nullptr; }));
    EXPECT_TRUE(form->findChild<QPlainTextEdit*>(QStringLiteral("finEmailBody"))->toPlainText().startsWith(QStringLiteral("Poštovani,\n\nPrimili ste izveštaj: Kartica partnera.")));
    QTest::keyClicks(form->findChild<QLineEdit*>(QStringLiteral("finEmailTo")), QStringLiteral("partner15@example.invalid"));
    test::settle();
    // On a wide window the fields take their most, 560; the main button carries the e-mail icon.
    EXPECT_EQ(form->findChild<QWidget*>(QStringLiteral("finEmailFields"))->width(), 560);
    EXPECT_FALSE(form->findChild<QPushButton*>(QStringLiteral("finEmailPrepare"))->icon().isNull());
    test::saveScreenshot(form, QStringLiteral("fin_email_form"));
    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("finEmailPrepare")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([card] { return card->message() == finEmailDoneText(); })) << card->message().toStdString();
    QFile args(client.argsFile("xdg-email"));
    ASSERT_TRUE(waitFor([&args] { return args.exists() && args.size() > 0; }));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    const QStringList got = QString::fromUtf8(args.readAll()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(got.value(1), QStringLiteral("--subject"));
    EXPECT_EQ(got.value(2), QStringLiteral("Kartica partnera – ") + card->kontoText() + QStringLiteral(" – ")
                                + card->partnerText());
    EXPECT_EQ(got.last(), QStringLiteral("partner15@example.invalid"));
}

TEST_F(FinReportScreens, TheSpecialAccountsFileIsMigratedButNeverWrittenOverWhenUnreadable)
{
    // The older file of the business year is read and copied to the firm's file; it stays.
    const QString folder = m_dir.filePath(QStringLiteral("appdata/ARVEN aplikacije"));
    QDir().mkpath(folder);
    const QString older = folder + QStringLiteral("/bruto_bilans_posebna_konta_00123_2026.json");
    const QString current = folder + QStringLiteral("/bruto_bilans_posebna_konta_00123.json");
    QFile f(older);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"(["2040","6#"])");
    f.close();
    {
        FinBrutoBilansPage page(m_session);
        ASSERT_EQ(page.posebnaKonta().size(), 2);
        EXPECT_EQ(page.posebnaKonta()[1].konto, QStringLiteral("6#"));
        EXPECT_EQ(page.posebnaKontaFile(), current);
    }
    EXPECT_TRUE(QFile::exists(older));
    QFile written(current);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().startsWith(R"([{"rbr":1,"konto":"2040",)"));
    written.close();

    // A file that is no list is left as it is, and the page starts with no rows.
    ASSERT_TRUE(written.open(QIODevice::WriteOnly | QIODevice::Truncate));
    written.write("{ pokvaren");
    written.close();
    {
        FinBrutoBilansPage page(m_session);
        EXPECT_TRUE(page.posebnaKonta().isEmpty());
    }
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("{ pokvaren"));
}

TEST_F(FinReportScreens, APartnerCardRowOpensTheEInvoiceItWasBookedFrom)
{
    QString opened;
    QByteArray bytes;
    giveArchive([&](const ZuvDesktopSession&, const QByteArray& pdf, const QString& fileName) {
        opened = fileName;
        bytes = pdf;
    });
    auto* card = place(new FinKarticaPage(m_session, true, QStringLiteral("4350"), QStringLiteral("2"), {}, {}, true));
    ASSERT_TRUE(waitFor([card] { return card->hasResult() && !card->loading(); })) << card->message().toStdString();
    const int row = lastRowWithErac(card);
    ASSERT_GE(row, 0);
    EXPECT_EQ(card->rows()[row].eracInvoiceId, QStringLiteral("90030005"));
    card->table()->setFocus();
    card->selectRow(row);
    QTest::keyClick(card->table(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] {
        return !opened.isEmpty() || !card->message().isEmpty();
    })) << card->message().toStdString();
    giveArchive({});
    EXPECT_EQ(opened, QStringLiteral("UF-2026-0205.pdf")) << card->message().toStdString();
    EXPECT_TRUE(bytes.startsWith("%PDF"));

    // A document that cannot be shown gives the short notice at the bottom, not the message line.
    for (QWidget* w : QApplication::allWidgets())
        if (auto* viewer = qobject_cast<ZuvPdfPage*>(w); viewer && viewer->isVisible())
            viewer->close();
    ASSERT_TRUE(waitFor([card] { return !card->loading(); }));
    giveArchive([](const ZuvDesktopSession&, const QByteArray&, const QString&) { throw AppError(QStringLiteral("Arhiva nije dostupna.")); });
    card->table()->setFocus();
    QTest::keyClick(card->table(), Qt::Key_Return);
    QLabel* notice = nullptr;
    ASSERT_TRUE(waitFor([&] {
        notice = card->window()->findChild<QLabel*>(QStringLiteral("zuvTransientMessage"));
        return notice && notice->isVisible() && !card->loading();
    })) << card->message().toStdString();
    giveArchive({});
    EXPECT_EQ(notice->text(), QStringLiteral("eRačun nije dostupan: Arhiva nije dostupna."));
    EXPECT_TRUE(card->message().isEmpty()) << card->message().toStdString();
}

// The partner card by keys: what is missing is named before anything is sent, the account brings
// its partners with the first one chosen, and the filters go trimmed, also with their section folded.
TEST_F(FinReportScreens, ThePartnerCardNamesWhatIsMissingAndChoosesTheFirstPartner)
{
    auto* card = place(new FinKarticaPage(m_session, true));
    ASSERT_TRUE(waitFor([card] { return card->startLoaded() && !card->loading() && !card->accounts().isEmpty(); })) << card->message().toStdString();
    EXPECT_TRUE(card->kontoCode().isEmpty());
    EXPECT_FALSE(card->partnerSelector()->field()->edit()->isEnabled());
    EXPECT_TRUE(card->kontoSelector()->field()->edit()->isEnabled());
    runByKeys(card);
    EXPECT_EQ(card->message(), QStringLiteral("Izaberite konto za karticu partnera."));
    EXPECT_FALSE(card->hasResult());

    // An account chosen: its partners, the first one selected.
    test::typeCode(card->kontoSelector(), QStringLiteral("4350"));
    ASSERT_TRUE(waitFor([card] { return card->partnerSelector()->field()->edit()->isEnabled() && !card->partners().isEmpty(); }))
        << card->message().toStdString();
    EXPECT_EQ(card->kontoCode(), QStringLiteral("4350"));
    EXPECT_EQ(card->partnerCode(), card->partners().first().sifra.trimmed());
    EXPECT_EQ(card->partnerSelector()->field()->text(), card->partnerCode());
    EXPECT_TRUE(card->message().isEmpty());

    // A period that ends before it starts.
    card->setPeriod(QDate(2026, 6, 1), QDate(2026, 5, 1));
    runByKeys(card);
    EXPECT_EQ(card->message(), QStringLiteral("Period od ne može biti posle Perioda do."));
    card->setPeriod(QDate(2026, 1, 1), QDate(2026, 12, 31));

    // "Sumarno po broju dokumenta" is there and off; "Pregled po datumu naloga" only with the
    // extra options, which open and fold by their link.
    QCheckBox* summary = card->option(QStringLiteral("sumarno_po_broju_dokumenta"));
    ASSERT_TRUE(summary);
    EXPECT_FALSE(summary->isChecked());
    EXPECT_EQ(summary->text(), QStringLiteral("Sumarno po\nbroju dokumenta"));
    QCheckBox* byOrderDate = card->option(QStringLiteral("pregled_po_datumu_naloga"));
    ASSERT_TRUE(byOrderDate);
    EXPECT_FALSE(card->extraOptionsOpen());
    EXPECT_FALSE(byOrderDate->isVisible());
    EXPECT_FALSE(card->documentFilter()->isVisible());
    QTest::mouseClick(card->extraOptionsToggle(), Qt::LeftButton);
    ASSERT_TRUE(card->extraOptionsOpen());
    EXPECT_TRUE(byOrderDate->isVisible());
    EXPECT_EQ(card->orderKindBox()->itemText(0), QStringLiteral("Sve vrste naloga"));
    QTest::keyClicks(card->documentFilter(), QStringLiteral("  UF-14 "));
    QTest::keyClicks(card->descriptionFilter(), QStringLiteral(" faktura "));
    QTest::mouseClick(card->extraOptionsToggle(), Qt::LeftButton);
    EXPECT_FALSE(card->extraOptionsOpen());
    const server::JsonFields request = card->request();
    QStringList keys;
    for (const auto& [key, value] : request)
        keys << key;
    EXPECT_EQ(keys, (QStringList{"izvestaj", "firm_id", "pos_god", "konto", "subanal", "datum_od", "datum_do", "sa_presekom_stanja", "ps_kao_saldo",
                                 "sumarno_po_broju_dokumenta", "pregled_po_datumu_naloga", "vnal", "broj_dokumenta", "opis_knjizenja"}));
    const auto value = [&request](const char* key) {
        for (const auto& [k, v] : request)
            if (k == QLatin1StringView(key))
                return v.toVariant().toString();
        return QStringLiteral("(none)");
    };
    EXPECT_EQ(value("izvestaj"), QStringLiteral("KARTICA_PARTNERA"));
    EXPECT_EQ(value("subanal"), card->partnerCode());
    EXPECT_EQ(value("broj_dokumenta"), QStringLiteral("UF-14"));
    EXPECT_EQ(value("opis_knjizenja"), QStringLiteral("faktura"));
    EXPECT_EQ(value("sumarno_po_broju_dokumenta"), QStringLiteral("false"));
    delete card;

    // A preset partner without postings on the account leaves the partner empty.
    card = place(new FinKarticaPage(m_session, true, QStringLiteral("4350"), QStringLiteral("nema-ga"), {}, {}, true));
    ASSERT_TRUE(waitFor([card] { return card->startLoaded() && !card->loading() && !card->partners().isEmpty(); })) << card->message().toStdString();
    EXPECT_TRUE(card->partnerCode().isEmpty());
    EXPECT_TRUE(card->partnerSelector()->field()->text().isEmpty());
    EXPECT_FALSE(card->hasResult());
    runByKeys(card);
    EXPECT_EQ(card->message(), QStringLiteral("Izaberite partnera za karticu partnera."));
}

// The partner card's code fields by keys: Enter takes a partner of the account and moves on; a code
// the account does not offer is not taken, the picker opens instead, and the card is refused while
// the untaken code stands in the field.
TEST_F(FinReportScreens, ThePartnerCardsCodeFieldsTakeOnlyTheOfferedCodes)
{
    ASSERT_NO_FATAL_FAILURE(test::openFirmLocalLists(m_session, {"s_kp", "s_pp"}));
    const std::shared_ptr<void> closing(nullptr, [](void*) { test::closeFirmLocalLists(); });
    auto* card = place(new FinKarticaPage(m_session, true, QStringLiteral("4350")));
    ASSERT_TRUE(waitFor([card] { return card->startLoaded() && !card->loading() && !card->partnersLoading() && card->partners().size() > 1; }))
        << card->message().toStdString();
    EXPECT_EQ(card->kontoSelector()->field()->text(), QStringLiteral("4350"));
    EXPECT_EQ(card->kontoSelector()->field()->label()->text(), QStringLiteral("Konto"));
    EXPECT_EQ(card->partnerSelector()->field()->label()->text(), QStringLiteral("Partner"));
    EXPECT_EQ(card->partnerSelector()->width(), 450);
    EXPECT_EQ(card->kontoSelector()->width(), 360);
    const QString second = card->partners().at(1).sifra.trimmed();
    QLineEdit* partnerEdit = card->partnerSelector()->field()->edit();
    test::typeCode(card->partnerSelector(), second);
    EXPECT_EQ(card->partnerCode(), second);
    EXPECT_FALSE(partnerEdit->hasFocus());

    const auto refusedByThePicker = [&](ZuvDictionarySelector* selector) {
        test::typeCode(selector, QStringLiteral("nema-ga"));
        ZuvSifarnikRowsDialog* picker = nullptr;
        ASSERT_TRUE(waitFor([&] { return (picker = visiblePicker()) != nullptr; }));
        QTest::keyClick(picker, Qt::Key_Escape);
        ASSERT_TRUE(waitFor([] { return visiblePicker() == nullptr; }));
    };
    ASSERT_NO_FATAL_FAILURE(refusedByThePicker(card->partnerSelector()));
    EXPECT_EQ(card->partnerCode(), second);
    runByKeys(card);
    EXPECT_EQ(card->message(), QStringLiteral("Izabrani partner nije u listi za trenutno izabrani konto."));
    EXPECT_FALSE(card->hasResult());

    // An account it does not offer leaves the account, its partners and the partner chosen.
    ASSERT_NO_FATAL_FAILURE(refusedByThePicker(card->kontoSelector()));
    EXPECT_EQ(card->kontoCode(), QStringLiteral("4350"));
    EXPECT_EQ(card->partnerCode(), second);
    // The same account again keeps its partners and the one chosen.
    test::typeCode(card->kontoSelector(), QStringLiteral("4350"));
    EXPECT_FALSE(card->partnersLoading());
    EXPECT_EQ(card->partnerCode(), second);
    test::typeCode(card->partnerSelector(), second);
    runByKeys(card);
    EXPECT_TRUE(card->hasResult()) << card->message().toStdString();
    EXPECT_EQ(card->request().at(4).second.toString(), second);
}

// The partner card's result: the "VK" and "eRačun" columns, one totals row under the rows with
// "UKUPNO" over the columns before "Duguje", the opening order kind, and a "PDF" button on the
// row booked from an e-invoice that opens its PDF.
TEST_F(FinReportScreens, ThePartnerCardHasItsTotalsRowAndAPdfButtonOnAnInvoicesRow)
{
    QString opened;
    giveArchive([&](const ZuvDesktopSession&, const QByteArray&, const QString& fileName) { opened = fileName; });
    auto* card = place(new FinKarticaPage(m_session, true, QStringLiteral("4350"), QStringLiteral("2"), {}, {}, true));
    ASSERT_TRUE(waitFor([card] { return card->hasResult() && !card->loading(); })) << card->message().toStdString();
    ASSERT_GT(card->rowCount(), 0);
    const QStringList headers = card->headers();
    EXPECT_TRUE(headers.contains(QStringLiteral("VK")));
    EXPECT_FALSE(headers.contains(QStringLiteral("Opis knjiženja")));
    EXPECT_EQ(headers.last(), QStringLiteral("eRačun"));
    EXPECT_FALSE(card->openingKindLine()->isHidden());
    EXPECT_TRUE(card->openingKindLine()->text().startsWith(QStringLiteral("Nalog početnog stanja: "))) << card->openingKindLine()->text().toStdString();

    EXPECT_GE(card->table()->horizontalHeader()->height(), 52);
    EXPECT_EQ(card->table()->horizontalHeader()->font().weight(), QFont::DemiBold);
    QTableView* total = card->totalView();
    const qsizetype debit = headers.indexOf(QStringLiteral("Duguje"));
    EXPECT_EQ(total->model()->rowCount(), 1);
    EXPECT_EQ(total->model()->index(0, 0).data().toString(), QStringLiteral("UKUPNO"));
    EXPECT_EQ(total->columnSpan(0, 0), int(debit));
    const QStringList sums = card->totals();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(total->model()->index(0, int(debit) + i).data().toString(), sums.value(i + 1));
    EXPECT_EQ(total->model()->index(0, int(debit) + 2).data().toString(), finAmount(card->balances().back()));
    EXPECT_TRUE(total->model()->index(0, int(headers.size()) - 1).data().toString().isEmpty());

    const int row = lastRowWithErac(card);
    ASSERT_GE(row, 0);
    // Printed and exported: the rows without a total row, "PDF" where the button stands, the
    // partner, account and period over the table, the sheet named after the card.
    const FinLedgerReport report = card->ledgerReport();
    ASSERT_TRUE(report.ledger);
    EXPECT_EQ(report.title, QStringLiteral("KARTICA PARTNERA"));
    EXPECT_EQ(report.rows.size(), card->rowCount());
    EXPECT_EQ(report.rows.at(row).cells.last(), QStringLiteral("PDF"));
    EXPECT_EQ(report.columns.last().title, QStringLiteral("eRačun"));
    const QString period = QStringLiteral("Period: ") + FinLedgerPage::dateText(card->datumOd()) + QStringLiteral(" - ") + FinLedgerPage::dateText(card->datumDo());
    EXPECT_EQ(report.ledger->parameterLines, QStringList{QStringLiteral("Partner: ") + card->partnerText() + QStringLiteral("    Konto: ")
                                                          + card->kontoText() + QStringLiteral("    ") + period});
    EXPECT_EQ(report.ledger->sheetName, QStringLiteral("Kartica partnera"));
    EXPECT_EQ(report.ledger->sheetParameters, QStringLiteral("Firma: ") + m_session.displayFirmName() + QStringLiteral("   Partner: ")
                                                  + card->partnerText() + QStringLiteral("   Konto: ") + card->kontoText()
                                                  + QStringLiteral("   ") + period);
    const QString printed = test::tools::pdfText(finLedgerPdf(report));
    EXPECT_TRUE(printed.contains(QStringLiteral("Adresa:"))) << printed.left(400).toStdString();
    EXPECT_FALSE(printed.contains(QStringLiteral("UKUPNO")));
    card->table()->scrollTo(card->table()->model()->index(row, 0));
    test::settle();
    test::saveScreenshot(card, QStringLiteral("fin_kartica_partnera_erac"));
    const QRect cell = card->table()->visualRect(card->table()->model()->index(row, int(headers.size()) - 1));
    ASSERT_TRUE(cell.isValid());
    QTest::mouseClick(card->table()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    ASSERT_TRUE(waitFor([&] {
        return !opened.isEmpty() || !card->message().isEmpty();
    })) << card->message().toStdString();
    EXPECT_EQ(opened, card->rows()[row].brdok + QStringLiteral(".pdf"));
}

// The partner card's columns fill the width the table shows its rows in, its last column whole
// beside the vertical scroll bar, and follow the window as it widens; in a window too narrow for
// them they keep their widths and the table scrolls sideways.
TEST_F(FinReportScreens, ThePartnerCardsColumnsFillTheTableAndFollowTheWindow)
{
    auto* card = place(new FinKarticaPage(m_session, true, QStringLiteral("4350"), QStringLiteral("2"), {}, {}, true));
    ASSERT_TRUE(waitFor([card] { return card->hasResult() && !card->loading(); })) << card->message().toStdString();
    QTableView* table = card->table();
    const int last = card->table()->model()->columnCount() - 1;
    const auto columnsEnd = [table, last] { return table->horizontalHeader()->sectionViewportPosition(last) + table->columnWidth(last); };
    const auto filled = [table, columnsEnd] {
        return table->viewport()->width() > 0 && columnsEnd() == table->viewport()->width() && table->horizontalScrollBar()->maximum() == 0;
    };
    ASSERT_TRUE(waitFor(filled)) << columnsEnd() << " vs " << table->viewport()->width();
    EXPECT_EQ(card->totalView()->columnWidth(last), table->columnWidth(last));
    // The caption over the result names the partner card in full.
    auto* presentation = card->findChild<ZuvReportPresentation*>();
    ASSERT_NE(presentation, nullptr);
    EXPECT_EQ(presentation->titleLine(),
              QStringLiteral("Kartica poslovnog partnera — ") + zuvReportPeriod(card->datumOd(), card->datumDo()));
    test::settle();
    test::saveScreenshot(card, QStringLiteral("fin_kartica_partnera_filled"));

    m_window->resize(1000, 900);
    ASSERT_TRUE(waitFor([table] { return table->horizontalScrollBar()->maximum() > 0; }));
    EXPECT_EQ(table->columnWidth(0), 95);
    EXPECT_EQ(table->columnWidth(last), 95);

    m_window->resize(1700, 900);
    ASSERT_TRUE(waitFor(filled)) << columnsEnd() << " vs " << table->viewport()->width();
    EXPECT_GT(table->columnWidth(0), 95);
}

// The partner card's parameters as first met: "Dodatne opcije" folded hides the order-date option,
// opened it shows it with the order kind and the two filters; every option's text whole.
TEST_F(FinReportScreens, ThePartnerCardsExtraOptionsShowTheOrderDateOption)
{
    auto* card = place(new FinKarticaPage(m_session, true));
    ASSERT_TRUE(waitFor([card] { return card->startLoaded() && !card->loading(); })) << card->message().toStdString();
    QCheckBox* byOrderDate = card->option(QStringLiteral("pregled_po_datumu_naloga"));
    ASSERT_NE(byOrderDate, nullptr);
    EXPECT_FALSE(byOrderDate->isVisible());
    QTest::mouseClick(card->extraOptionsToggle(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return byOrderDate->isVisible() && card->orderKindBox()->isVisible(); }));
    test::settle();
    for (const char* key : {"sa_presekom_stanja", "ps_kao_saldo", "sumarno_po_broju_dokumenta", "pregled_po_datumu_naloga"}) {
        QCheckBox* box = card->option(QLatin1StringView(key));
        EXPECT_GE(box->width(), box->sizeHint().width()) << key;
        EXPECT_GE(box->height(), box->sizeHint().height()) << key;
    }
    test::saveScreenshot(card, QStringLiteral("fin_kartica_partnera_parametri"));

    // Each option's help bubble wakes after 300 ms, stays 8 s and wraps within 320.
    ZuvToolTips::install();
    QCheckBox* presek = card->option(QStringLiteral("sa_presekom_stanja"));
    EXPECT_EQ(presek->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, presek), 300);
    EXPECT_EQ(ZuvToolTips::timingFor(byOrderDate).stayMs, 8000);
    const QPoint middle(presek->width() / 2, presek->height() / 2);
    QHelpEvent ask(QEvent::ToolTip, middle, presek->mapToGlobal(middle));
    QApplication::sendEvent(presek, &ask);
    ASSERT_TRUE(waitFor([] { return ZuvToolTips::isShown(); }));
    EXPECT_EQ(ZuvToolTips::shownText(), QStringLiteral("Ako je čekirano, onda se prikazuje\nkao prva stavka sumarno stanje\ndo početnog datuma."));
    EXPECT_LE(ZuvToolTips::shownBox().width(), 320);
    ZuvToolTips::hideText();
}

// An order kind whose name is longer than the "Vrsta naloga" box is cut with an ellipsis there,
// its whole name in the entry's tooltip, and choosing it sends its code.
TEST_F(FinReportScreens, ThePartnerCardCutsALongOrderKindWithAnEllipsis)
{
    const QString name = QStringLiteral("Nalozi za usklađivanje otvorenih stavki");
    yearDb().execute(QStringLiteral("INSERT INTO f_vnal(vnal, naziv) VALUES('Z9', ?)"), {name});
    const auto cleanUp = qScopeGuard([this] { yearDb().execute(QStringLiteral("DELETE FROM f_vnal WHERE vnal = 'Z9'")); });
    auto* card = place(new FinKarticaPage(m_session, true));
    ASSERT_TRUE(waitFor([card] { return card->startLoaded() && !card->loading(); })) << card->message().toStdString();
    QTest::mouseClick(card->extraOptionsToggle(), Qt::LeftButton);
    QComboBox* kinds = card->orderKindBox();
    ASSERT_TRUE(waitFor([kinds] { return kinds->isVisible(); }));
    EXPECT_EQ(kinds->itemText(0), QStringLiteral("Sve vrste naloga"));
    const int at = kinds->findData(QStringLiteral("Z9"));
    ASSERT_GT(at, 0);
    const QString whole = QStringLiteral("Z9  —  ") + name;
    EXPECT_EQ(kinds->itemData(at, Qt::ToolTipRole).toString(), whole);
    const QString shown = kinds->itemText(at);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(whole.startsWith(shown.chopped(1))) << shown.toStdString();
    EXPECT_LT(kinds->fontMetrics().horizontalAdvance(shown), kinds->width());
    kinds->setFocus();
    while (kinds->currentIndex() != at)
        QTest::keyClick(kinds, Qt::Key_Down);
    test::settle();
    test::saveScreenshot(card, QStringLiteral("fin_kartica_partnera_vrsta_naloga"));
    EXPECT_EQ(sentValue(card->request(), QStringLiteral("vnal")), QJsonValue(QStringLiteral("Z9")));
}

// A held key moves the selection once: its repeats do nothing; a later press moves again. The
// partner card's find dialog closes with "Odustani".
TEST_F(FinReportScreens, AHeldKeyMovesTheCardsSelectionOnce)
{
    // A user, operator and device to keep remembered sizes under.
    AppSession session = m_session;
    session.userId = QStringLiteral("kartica-test");
    session.operId = QStringLiteral("1");
    session.deviceId = QStringLiteral("kartica-test-device");
    auto* card = place(new FinKarticaPage(session, true, QStringLiteral("4350"), QStringLiteral("2"), {}, {}, true));
    ASSERT_TRUE(waitFor([card] { return card->hasResult() && !card->loading(); })) << card->message().toStdString();
    ASSERT_GT(card->rowCount(), 2);
    card->table()->setFocus();
    card->selectRow(0);
    const auto send = [&](Qt::Key key, bool repeat) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(card->table(), &press);
    };
    struct Case
    {
        Qt::Key key;
        int from;
        int expected;
    };
    for (const Case& c : {Case{Qt::Key_Down, 0, 1}, Case{Qt::Key_Up, 2, 1}, Case{Qt::Key_End, 0, card->rowCount() - 1}, Case{Qt::Key_Home, 2, 0}}) {
        card->selectRow(c.from);
        send(c.key, false);
        for (int i = 0; i < 6; ++i)
            send(c.key == Qt::Key_End ? Qt::Key_Up : c.key == Qt::Key_Home ? Qt::Key_Down : c.key, true);
        EXPECT_EQ(card->selectedRow(), c.expected) << int(c.key);
    }
    card->selectRow(0);
    send(Qt::Key_Down, false);
    send(Qt::Key_Down, false);
    EXPECT_EQ(card->selectedRow(), 2);

    card->findRow();
    QWidget* find = nullptr;
    ASSERT_TRUE(waitFor([&find] { return (find = test::visibleTopLevel<QWidget>(QStringLiteral("finFindDialog"))) != nullptr; }));
    QPushButton* cancel = nullptr;
    for (QPushButton* b : ZuvDialogSurface::of(find)->findChildren<QPushButton*>())
        if (b->text() == u"Odustani")
            cancel = b;
    ASSERT_TRUE(cancel);
    EXPECT_TRUE(find->findChild<QLabel*>() && find->findChild<QLabel*>()->text() == u"Nalog, broj dokumenta ili opis");
    // The magnifier in front of the 360-wide field and on "Pronađi".
    QLineEdit* text = find->findChild<QLineEdit*>(QStringLiteral("finFindText"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->width(), 360);
    EXPECT_EQ(text->actions().size(), 1);
    ASSERT_TRUE(ZuvDialogSurface::of(find)->findChild<QPushButton*>(QStringLiteral("finFindOk")));
    EXPECT_FALSE(ZuvDialogSurface::of(find)->findChild<QPushButton*>(QStringLiteral("finFindOk"))->icon().isNull());
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(waitFor([] { return test::visibleTopLevel<QWidget>(QStringLiteral("finFindDialog")) == nullptr; }));
    EXPECT_EQ(card->selectedRow(), 2);
    const QString key = QStringLiteral("fin_kartica_partnera_page.find");
    EXPECT_FALSE(TableWindowPreferences::loadSize(zuvReportDesktopSession(session), key).has_value());

    // Closed with Ctrl held, it remembers its size under the card's key.
    card->findRow();
    ASSERT_TRUE(waitFor([&find] { return (find = test::visibleTopLevel<QWidget>(QStringLiteral("finFindDialog"))) != nullptr; }));
    text = find->findChild<QLineEdit*>(QStringLiteral("finFindText"));
    ASSERT_TRUE(waitFor([text] { return text->hasFocus(); }));
    QTest::keyClicks(text, QStringLiteral("nema-takvog"));
    QTest::keyClick(text, Qt::Key_Return, Qt::ControlModifier);
    ZuvKeyboardState::setModifiers(Qt::NoModifier);
    ASSERT_TRUE(waitFor([] { return test::visibleTopLevel<QWidget>(QStringLiteral("finFindDialog")) == nullptr; }));
    ASSERT_TRUE(waitFor([card] { return test::transientMessage(card->window()) == u"Stavka nije pronađena u tabeli."; }));
    EXPECT_TRUE(TableWindowPreferences::loadSize(zuvReportDesktopSession(session), key).has_value());
    EXPECT_EQ(card->selectedRow(), 2);
}

// Esc in the find dialog's field closes it with nothing found and the selection where it was; the
// page stays open.
TEST_F(FinReportScreens, EscClosesTheFindDialogWithNothing)
{
    QPointer<FinKarticaPage> card = place(new FinKarticaPage(m_session, true, QStringLiteral("4350"), QStringLiteral("2"), {}, {}, true));
    ASSERT_TRUE(waitFor([card] { return card->hasResult() && !card->loading(); })) << card->message().toStdString();
    ASSERT_GT(card->rowCount(), 2);
    card->selectRow(1);
    card->findRow();
    QWidget* find = nullptr;
    ASSERT_TRUE(waitFor([&find] { return (find = test::visibleTopLevel<QWidget>(QStringLiteral("finFindDialog"))) != nullptr; }));
    QLineEdit* text = find->findChild<QLineEdit*>(QStringLiteral("finFindText"));
    ASSERT_TRUE(waitFor([text] { return text->hasFocus(); }));
    QTest::keyClicks(text, card->rows().first().brdok);
    QTest::keyClick(text, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([] { return test::visibleTopLevel<QWidget>(QStringLiteral("finFindDialog")) == nullptr; })) << "Esc left the find dialog open";
    test::settle();
    ASSERT_TRUE(card && card->isVisible()) << "the Esc of the find dialog closed the page";
    EXPECT_EQ(card->selectedRow(), 1);
}

// The card's find by keys: the first matching row from the top is selected and brought to the top
// of the list, as far as the list's end allows, also when it was in view; the keys stay on the
// button that opened the find. No match shows the short notice at the bottom and keeps the row.
TEST_F(FinReportScreens, ACardsFoundRowComesToTheTopAndTheKeysStayWhereTheyWere)
{
    auto* card = place(new FinKarticaPage(m_session, false, QStringLiteral("2410"), {}, {}, {}, true));
    ASSERT_TRUE(waitFor([card] { return card->hasResult() && !card->loading(); })) << card->message().toStdString();
    QScrollBar* bar = card->table()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 2) << card->rowCount() << " rows";
    const auto firstMatch = [card](const QString& needle) {
        for (int r = 0; r < card->rowCount(); ++r) {
            const FinAnalitickaKarticaRow& row = card->rows().at(r);
            for (const QString& text : {row.nalogText(), row.vk, row.brdok, zuvD2c(row.datum), zuvD2c(row.datval)})
                if (text.toLower().contains(needle.toLower()))
                    return r;
        }
        return -1;
    };
    const auto find = [&](const QString& text) {
        card->findButton()->setFocus();
        QTest::keyClick(card->findButton(), Qt::Key_Space);
        QWidget* dialog = nullptr;
        ASSERT_TRUE(waitFor([&dialog] { return (dialog = test::visibleTopLevel<QWidget>(QStringLiteral("finFindDialog"))) != nullptr; }));
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("finFindText"));
        ASSERT_TRUE(waitFor([field] { return field->hasFocus(); }));
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(waitFor([] { return test::visibleTopLevel<QWidget>(QStringLiteral("finFindDialog")) == nullptr; }));
    };
    // A row in view already, one further down, and the last one (the list ends before it reaches the top).
    for (const int target : {1, bar->maximum() / 2 + 1, card->rowCount() - 1}) {
        const QString needle = card->rows().at(target).brdok.toUpper();
        const int expected = firstMatch(needle);
        ASSERT_GE(expected, 0) << needle.toStdString();
        card->selectRow(0);
        find(needle);
        ASSERT_TRUE(waitFor([&] { return card->selectedRow() == expected && bar->value() == std::min(expected, bar->maximum()); }))
            << needle.toStdString() << " row " << card->selectedRow().value_or(-1) << " of " << expected << ", top " << bar->value();
        EXPECT_EQ(QApplication::focusWidget(), card->findButton()) << needle.toStdString();
    }
    EXPECT_EQ(bar->value(), bar->maximum());

    const std::optional<int> before = card->selectedRow();
    find(QStringLiteral("nema-takvog"));
    ASSERT_TRUE(waitFor([this] { return test::transientMessage(m_window.get()) == u"Stavka nije pronađena u tabeli."; }));
    EXPECT_GT(m_window->findChild<QLabel*>(QStringLiteral("zuvTransientMessage"))->y(), card->table()->mapTo(m_window.get(), QPoint(0, 0)).y())
        << "the notice stands at the bottom";
    EXPECT_EQ(card->message(), QString());
    EXPECT_EQ(card->selectedRow(), before);
}

// A card shown as the main window's page sizes the window to 1380 x 860 fitted to the desktop,
// at least 1250 x 720 so fitted; inside a dialog or an inner window it leaves the window alone.
TEST_F(FinReportScreens, ACardSizesTheMainWindowUnlessItLivesInADialog)
{
    m_sizing->provide(FinLedgerWindowSizing{});
    const QSizeF available = TableWindowPreferences::desktopAvailable();
    const QSize expected = TableWindowPreferences::fit(QSizeF(1380, 860), available).toSize();
    auto* card = place(new FinKarticaPage(m_session, false));
    ASSERT_TRUE(waitFor([&] { return m_window->size() == expected; })) << m_window->width() << "x" << m_window->height();
    EXPECT_EQ(m_window->minimumSize(), TableWindowPreferences::fit(QSizeF(1250, 720), available).toSize());
    delete card;

    // The title bar's back button remembers the size with Ctrl held.
    card = place(new FinKarticaPage(m_session, false));
    auto* back = card->findChild<QToolButton*>(QStringLiteral("tableWindowBackButton"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->toolTip(), QStringLiteral("Nazad (Ctrl + klik: zapamti veličinu)"));
    delete card;

    auto inner = test::shownWindow(QSize(900, 700));
    new QVBoxLayout(inner.get());
    new ZuvDialogScope(inner.get());
    auto* scoped = new FinKarticaPage(m_session, true);
    inner->layout()->addWidget(scoped);
    scoped->show();
    ASSERT_TRUE(waitFor([scoped] { return scoped->startLoaded(); }));
    test::settle();
    EXPECT_EQ(inner->size(), QSize(900, 700));
}

TEST(FinReportPeriod, TheDefaultPeriodFollowsTheBusinessYear)
{
    EXPECT_EQ(finDefaultPeriod(QStringLiteral("2025"), QDate(2026, 3, 4)), std::pair(QDate(2025, 1, 1), QDate(2025, 12, 31)));
    EXPECT_EQ(finDefaultPeriod(QStringLiteral("2026"), QDate(2026, 3, 4)), std::pair(QDate(2026, 1, 1), QDate(2026, 3, 4)));
    EXPECT_EQ(finDefaultPeriod(QStringLiteral("x"), QDate(2026, 3, 4)), std::pair(QDate(2026, 1, 1), QDate(2026, 3, 4)));
    EXPECT_EQ(finAmount(ZuvDecimal::parse(QStringLiteral("-0.004"))), QStringLiteral("0,00"));
    EXPECT_EQ(finAmount(ZuvDecimal::parse(QStringLiteral("1234567.891"))), QStringLiteral("1.234.567,89"));
}

} // namespace
