// The partner reports computed on the server as a user meets them: unpaid invoices of the foreign
// suppliers over 60 days with their totals and workbook, the set-off proposal on two accounts, a
// refused bad number of days, and Enter opening the partner's card.

#include "ui/widgets/zuv_icon.h"
#include "finance/partner_reports/fin_partner_report_page.h"
#include "finance/partner_reports/fin_partner_page_test_support.h"

#include "app/export/zuv_export_test_support.h"
#include "reports/screens/zuv_report_presentation.h"
#include "code_lists/common/zuv_row_picker.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "platform/sql/sqlite_db.h"
#include "platform/zuv_json_number.h"
#include "testing/zuv_server_tool_checks.h"
#include "testing/zuv_session_test_support.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/table/zuv_table.h"

#include "ui/desktop/table_window_preferences.h"
#include "ui/desktop/zuv_confirm_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QCheckBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QPlainTextEdit>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_icon_test_support.h"
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QTemporaryDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace zuv;

namespace {

using test::waitFor;

class PartnerReportScreen : public test::PartnerPageSuite
{
protected:
    FinPartnerReportPage* page(const QString& code, const QString& konto)
    {
        auto* p = place(new FinPartnerReportPage(m_session, code));
        EXPECT_TRUE(test::chooseCode(p->kontoBox(), konto));
        return p;
    }
    // Enter on the first row; the card it opens (by the card's object name), once it shows a result.
    static FinKarticaPage* cardOfFirstRow(FinPartnerReportPage* p, const QString& cardName)
    {
        p->selectRow(0);
        p->grid()->setFocus();
        QTest::keyClick(p->grid(), Qt::Key_Return);
        FinKarticaPage* card = nullptr;
        const bool shown = waitFor([&card, &cardName] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* c = w->findChild<FinKarticaPage*>(cardName); c && c->isVisible())
                    card = c;
            return card && card->hasResult() && !card->loading();
        });
        return shown ? card : nullptr;
    }
};

TEST_F(PartnerReportScreen, UnpaidInvoicesOverTheDaysWithTotalsAndWorkbook)
{
    auto* p = page(QStringLiteral("fin.prnd"), QStringLiteral("4360"));
    EXPECT_EQ(p->title(), QStringLiteral("Neplaćeni računi preko n dana"));
    p->field(QStringLiteral("dani"))->setText(QStringLiteral("šest"));
    runByKeys(p);
    EXPECT_EQ(p->message(), QStringLiteral("Broj dana unesite kao ceo broj (na primer 60)."));
    p->field(QStringLiteral("dani"))->setText(QStringLiteral("60"));
    ZuvTable* grid = p->grid();
    const auto column = [grid](const QString& title) {
        for (int c = 0; c < grid->config().columns.size(); ++c)
            if (grid->config().columns.at(c).title == title)
                return c;
        return -1;
    };
    // "Rekapitulacija" is on at first: one row per partner, his invoices counted, the longest
    // delay in whole days.
    ASSERT_NE(p->recapitulationBox(), nullptr);
    EXPECT_TRUE(p->recapitulationBox()->isChecked());
    runByKeys(p);
    ASSERT_GT(p->rowCount(), 0) << p->message().toStdString();
    const int count = column(QStringLiteral("Broj računa")), longest = column(QStringLiteral("Najduže kašnjenje"));
    ASSERT_GE(count, 0);
    ASSERT_GE(longest, 0);
    EXPECT_LT(column(QStringLiteral("Dana")), 0);
    int invoices = 0;
    QSet<QString> partners;
    for (int r = 0; r < p->rowCount(); ++r) {
        const QString days = grid->cellText(r, longest);
        EXPECT_GT(days.toInt(), 60);
        EXPECT_FALSE(days.contains(u',')) << days.toStdString();
        EXPECT_GE(grid->cellText(r, count).toInt(), 1);
        invoices += grid->cellText(r, count).toInt();
        partners.insert(p->reply()["rows"].toArray()[r].toObject()["subanal"].toString());
    }
    EXPECT_EQ(partners.size(), p->rowCount());
    EXPECT_EQ(grid->footerText(count), QString::number(invoices));
    const QString recapitulated = grid->footerText(column(QStringLiteral("Ostatak")));
    test::settle();
    test::saveScreenshot(p, QStringLiteral("fin_partner_neplaceni_rekapitulacija"));

    // Off: the invoices themselves, as many as counted, the same remainder in all.
    p->recapitulationBox()->setFocus();
    QTest::keyClick(p->recapitulationBox(), Qt::Key_Space);
    EXPECT_FALSE(p->recapitulationBox()->isChecked());
    runByKeys(p);
    ASSERT_EQ(p->rowCount(), invoices) << p->message().toStdString();
    const int dana = column(QStringLiteral("Dana"));
    ASSERT_GE(dana, 0);
    EXPECT_EQ(grid->footerText(column(QStringLiteral("Ostatak"))), recapitulated);
    for (int r = 0; r < p->rowCount(); ++r)
        EXPECT_GT(grid->cellText(r, dana).toInt(), 60);
    EXPECT_EQ(grid->footerText(1), QStringLiteral("UKUPNO"));
    test::settle();
    test::saveScreenshot(p, QStringLiteral("fin_partner_neplaceni"));
    const QString target = m_dir.filePath(QStringLiteral("neplaceni.xlsx"));
    saveReportsTo([target](const QString&, FinReportFileFormat) { return target; });
    p->exportReport(FinReportFileFormat::Excel);
    ASSERT_TRUE(waitFor([&] { return QFile::exists(target); })) << p->message().toStdString();
    int code = -1;
    QString errors;
    const QString out = test::runTool(test::systemPython(),
                                      {QStringLiteral("-c"), QStringLiteral(R"(import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
print(ws.title, ws['A1'].value)
print(ws['F4'].data_type, ws['F4'].number_format, ws['G4'].data_type, ws['G4'].number_format)
print(ws.cell(row=ws.max_row, column=2).value)
)"),
                                       target},
                                      &code, &errors);
    ASSERT_EQ(code, 0) << errors.toStdString();
    EXPECT_EQ(out.split(u'\n', Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("Izvestaj NEPLAĆENI RAČUNI PREKO N DANA"), QStringLiteral("n #,##0 n #,##0.00"), QStringLiteral("UKUPNO")}))
        << out.toStdString();
    const QString csv = test::officeCsv(target);
    EXPECT_TRUE(csv.startsWith(QStringLiteral("\"NEPLAĆENI RAČUNI PREKO N DANA\""))) << csv.left(300).toStdString();
    EXPECT_TRUE(csv.contains(QStringLiteral("UKUPNO"))) << csv.right(300).toStdString();
}

// Enter on a partner of the set-off proposal shows his set-off lines under "Predlog za
// kompenzaciju — " and his name; "Zatvori" closes them.
TEST_F(PartnerReportScreen, TheSetOffProposalOnTwoAccountsShowsAPartnersSetOffLines)
{
    auto* p = page(QStringLiteral("fin.pkomp"), QStringLiteral("2040"));
    ASSERT_NE(p->secondKontoBox(), nullptr);
    runByKeys(p);
    EXPECT_EQ(p->message(), QStringLiteral("Izaberite drugi konto za kompenzaciju."));
    EXPECT_TRUE(test::chooseCode(p->secondKontoBox(), QStringLiteral("4360")));
    runByKeys(p);
    ASSERT_GT(p->rowCount(), 0) << p->message().toStdString();
    EXPECT_FALSE(p->reply()["details"].toObject().isEmpty());
    // The mark column 65 wide, then each of the reply's columns: 135 when numeric, else 180.
    // The grid shares a wider window's room out in the same proportions.
    const QList<ZuvTableColumn>& gridColumns = p->grid()->config().columns;
    EXPECT_EQ(gridColumns.first().width, 65);
    const double stretch = p->grid()->cellRect(0, 0).width() / 65.0;
    const QJsonArray columns = p->reply()["columns"].toArray();
    ASSERT_FALSE(columns.isEmpty());
    ASSERT_EQ(gridColumns.size(), columns.size() + 1);
    for (int i = 0; i < columns.size(); ++i) {
        const int wanted = columns[i].toObject()["numeric"].toBool() ? 135 : 180;
        EXPECT_EQ(gridColumns.at(i + 1).width, wanted) << i;
        EXPECT_NEAR(p->grid()->cellRect(0, i + 1).width(), wanted * stretch, 2.0) << i;
    }
    p->grid()->setFocus();
    p->selectRow(0);
    QTest::keyClick(p->grid(), Qt::Key_Return);
    // The set-off lines stand in the program's own dialog over the page, titled on screen.
    QPointer<ZuvConfirmDialog> items;
    ASSERT_TRUE(waitFor([&items, p] {
        items = p->window()->findChild<ZuvConfirmDialog*>(QStringLiteral("finPrCompensationItems"));
        return items && items->isVisible();
    }));
    bool titled = false;
    for (QLabel* label : items->findChildren<QLabel*>())
        titled = titled || (label->isVisible() && label->text() == QStringLiteral("Predlog za kompenzaciju — ") + p->rows().first().value(QStringLiteral("naziv")).toString());
    EXPECT_TRUE(titled);
    auto* grid = items->findChild<QTableView*>(QStringLiteral("finPrCompensationGrid"));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->size(), QSize(1100, 500));
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Naš račun"));
    EXPECT_GT(grid->model()->rowCount(), 0);
    test::settle();
    test::saveScreenshot(p->window(), QStringLiteral("fin_kompenzacija_stavke"));
    // Enter on its one action closes it.
    QPushButton* close = items->findChild<QPushButton*>(QStringLiteral("finPrCompensationClose"));
    ASSERT_NE(close, nullptr);
    close->setFocus();
    QTest::keyClick(close, Qt::Key_Return);
    EXPECT_TRUE(waitFor([&items] { return !items || !items->isVisible(); }));

}

// One partner on all his accounts: the partner is asked for, picked by keys from the code list,
// then each of his accounts stands in a row, and Enter opens his card on that row's account.
TEST_F(PartnerReportScreen, OnePartnerPickedByKeysShowsEveryAccountHeHas)
{
    ASSERT_NO_FATAL_FAILURE(test::openFirmLocalLists(m_session, {"s_pp"}));
    const std::shared_ptr<void> closing(nullptr, [](void*) { test::closeFirmLocalLists(); });
    sql::Database db(QDir(s_server->dataDir()).filePath(QStringLiteral("firms/%1/2026.db").arg(test::ZuvServerProcess::demoFirmId())));
    const QString partner = db.scalar(QStringLiteral("SELECT TRIM(g.subanal) FROM fin_glk g JOIN s_pp p ON TRIM(p.sifra) = TRIM(g.subanal) "
                                                     "GROUP BY TRIM(g.subanal) HAVING COUNT(DISTINCT TRIM(g.konto)) >= 2 ORDER BY 1 LIMIT 1"));
    ASSERT_FALSE(partner.isEmpty());
    auto* p = place(new FinPartnerReportPage(m_session, QStringLiteral("fin.pskart")));
    ASSERT_NE(p->partnerButton(), nullptr);
    EXPECT_EQ(p->partnerButton()->text(), QStringLiteral("Izaberite partnera"));
    runByKeys(p);
    EXPECT_EQ(p->message(), QStringLiteral("Izaberite partnera."));

    p->partnerButton()->setFocus();
    QTest::keyClick(p->partnerButton(), Qt::Key_Space);
    ZuvSifarnikRowsDialog* picker = nullptr;
    ASSERT_TRUE(waitFor([&] {
        ZuvDialogSurface* surface = ZuvDialogSurface::topmost(m_window.get());
        picker = surface ? surface->findChild<ZuvSifarnikRowsDialog*>() : nullptr;
        return picker && picker->isVisible();
    })) << p->message().toStdString();
    // Typed where the picker's keyboard focus is, as a user types the code.
    picker->searchField()->setFocus();
    QTest::keyClicks(picker->searchField(), partner);
    // The search also finds the code inside other texts (tax numbers, accounts): the arrows go down
    // to the partner's own row.
    ASSERT_TRUE(waitFor([&] { return picker->visibleCount() >= 1; }));
    const auto onPartner = [&] { return picker->lineOf(picker->selectedIndex()).trimmed().startsWith(partner + QStringLiteral("  ")); };
    for (int i = 0; i < picker->visibleCount() && !onPartner(); ++i)
        test::press(Qt::Key_Down);
    ASSERT_TRUE(onPartner()) << picker->lineOf(picker->selectedIndex()).toStdString();
    test::press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return p->partnerButton()->text().startsWith(partner + QStringLiteral("  —  ")) && !p->loading(); }))
        << p->partnerButton()->text().toStdString();

    runByKeys(p);
    ASSERT_GE(p->rowCount(), 2) << p->message().toStdString();
    const QJsonObject first = p->reply()["rows"].toArray()[0].toObject();
    EXPECT_EQ(first["subanal"].toString(), partner);
    test::settle();
    test::saveScreenshot(p, QStringLiteral("fin_partner_sva_konta"));
    FinKarticaPage* card = cardOfFirstRow(p, QStringLiteral("_FinKarticaPartneraPageState"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->kontoCode(), first["konto"].toString());
}

// The reply's rows stand in the program's grid, which takes the keys after the run: the rows and
// their totals row "UKUPNO", Down moving the selection, as on a 640 px window too.
TEST_F(PartnerReportScreen, TheReplysRowsStandInTheProgramsGridThatTakesTheKeys)
{
    auto* p = page(QStringLiteral("fin.prnd"), QStringLiteral("4360"));
    runByKeys(p);
    ASSERT_GT(p->rowCount(), 1) << p->message().toStdString();
    auto* grid = p->findChild<ZuvTable*>(QStringLiteral("finPrGrid"));
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(waitFor([grid] { return grid->isVisible() && grid->hasFocus(); }));
    EXPECT_FALSE(p->table()->isVisible()) << "one table on screen";
    EXPECT_EQ(grid->displayedCount(), p->rowCount());
    QStringList totals;
    for (int c = 0; c < grid->gridColumnCount(); ++c)
        totals << grid->footerText(c);
    EXPECT_EQ(totals.count(QStringLiteral("UKUPNO")), 1) << totals.join(u'|').toStdString();
    EXPECT_EQ(grid->selectedIndex(), 0);
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(grid->selectedIndex(), 1);
    EXPECT_EQ(p->selectedRow(), 1);
    m_window->resize(640, 900);
    ASSERT_TRUE(waitFor([grid] { return grid->width() < 640; }));
    test::settle();
    test::saveScreenshot(m_window.get(), QStringLiteral("fin_partner_grid_640"));
}

// Two accounts side by side: the second account is asked for, then each partner's balances on
// both stand in the server's columns with the totals in the footer.
TEST_F(PartnerReportScreen, TwoAccountsComparedShowBothBalancesPerPartner)
{
    auto* p = page(QStringLiteral("fin.p2kn"), QStringLiteral("2040"));
    ASSERT_NE(p->secondKontoBox(), nullptr);
    runByKeys(p);
    EXPECT_EQ(p->message(), QStringLiteral("Izaberite drugi konto za poređenje."));
    EXPECT_TRUE(test::chooseCode(p->secondKontoBox(), QStringLiteral("4360")));
    runByKeys(p);
    ASSERT_GT(p->rowCount(), 0) << p->message().toStdString();
    QStringList titles;
    for (const ZuvTableColumn& c : p->grid()->config().columns)
        titles << c.title;
    EXPECT_TRUE(titles.contains(QStringLiteral("Saldo 2040"))) << titles.join(u'|').toStdString();
    EXPECT_TRUE(titles.contains(QStringLiteral("Saldo 4360")));
    EXPECT_TRUE(titles.contains(QStringLiteral("Ukupan saldo")));
    EXPECT_EQ(p->grid()->footerText(1), QStringLiteral("UKUPNO"));
    test::settle();
    test::saveScreenshot(p, QStringLiteral("fin_partner_dva_konta"));
}

// The revaluation of analytical accounts: every account is offered, not only partners' ones; the
// first account alone is the range; Enter on a row opens that account's analytical card.
TEST_F(PartnerReportScreen, AccountsRevaluedAtTheRateOpenTheirAnalyticalCard)
{
    auto* p = page(QStringLiteral("fin.akurs"), QStringLiteral("4360"));
    ASSERT_NE(p->secondKontoBox(), nullptr);
    EXPECT_TRUE(p->kontoBox()->offers(QStringLiteral("5630")));
    p->field(QStringLiteral("kurs"))->setText(QStringLiteral("118,00"));
    runByKeys(p);
    ASSERT_EQ(p->rowCount(), 1) << p->message().toStdString();
    EXPECT_EQ(p->reply()["rows"].toArray()[0].toObject()["subanal"].toString(), QStringLiteral("4360"));
    test::settle();
    test::saveScreenshot(p, QStringLiteral("fin_kursiranje_konta"));
    // A period chosen after the run changes neither the outputs nor the drill-down of the result.
    const QDate from = p->datumOd(), to = p->datumDo();
    p->setPeriod(QDate(2026, 3, 1), QDate(2026, 3, 31));
    EXPECT_TRUE(p->ledgerReport().headerLines.value(1).endsWith(FinLedgerPage::dateText(from) + QStringLiteral(" - ") + FinLedgerPage::dateText(to)))
        << p->ledgerReport().headerLines.value(1).toStdString();
    FinKarticaPage* card = cardOfFirstRow(p, QStringLiteral("_FinAnalitickaKarticaPageState"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->kontoCode(), QStringLiteral("4360"));
    EXPECT_EQ(card->datumOd(), from);
    EXPECT_EQ(card->datumDo(), to);
}

// The set-off proposal put out as PDF: a statement per partner of the proposal, numbered on from
// the start number typed in its field, which takes only digits and "/"; a start number of another
// form is refused and no file is written.
TEST_F(PartnerReportScreen, TheSetOffProposalPrintsAStatementPerPartnerNumberedFromTheStart)
{
    // The statements read the firm and its partners from the workstation's code lists.
    ASSERT_NO_FATAL_FAILURE(test::openFirmLocalLists(m_session, {"s_pp"}));
    const std::shared_ptr<void> closing(nullptr, [](void*) { test::closeFirmLocalLists(); });
    auto* p = page(QStringLiteral("fin.pkomp"), QStringLiteral("2040"));
    EXPECT_TRUE(test::chooseCode(p->secondKontoBox(), QStringLiteral("4360")));
    QLineEdit* number = p->field(QStringLiteral("pocetni_broj"));
    ASSERT_NE(number, nullptr);
    number->setFocus();
    QTest::keyClicks(number, QStringLiteral("A4 4/26"));
    EXPECT_EQ(number->text(), QStringLiteral("44/26"));
    runByKeys(p);
    ASSERT_GT(p->rowCount(), 0) << p->message().toStdString();
    for (const auto& [key, value] : p->request())
        EXPECT_NE(key, QStringLiteral("pocetni_broj"));

    const QString refused = m_dir.filePath(QStringLiteral("odbijeno.pdf"));
    saveReportsTo([refused](const QString&, FinReportFileFormat) { return refused; });
    p->exportReport(FinReportFileFormat::Pdf);
    ASSERT_TRUE(waitFor([&] { return p->message().contains(QStringLiteral("Broj kompenzacije")); })) << p->message().toStdString();
    EXPECT_TRUE(p->message().endsWith(QStringLiteral("Broj kompenzacije unesite kao 44 ili 44/2026."))) << p->message().toStdString();
    EXPECT_FALSE(QFile::exists(refused));

    number->setText(QStringLiteral("44"));
    const QString target = m_dir.filePath(QStringLiteral("kompenzacije.pdf"));
    saveReportsTo([target](const QString&, FinReportFileFormat) { return target; });
    p->exportReport(FinReportFileFormat::Pdf);
    ASSERT_TRUE(waitFor([&] { return QFile::exists(target); })) << p->message().toStdString();
    const QString text = test::runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), target, QStringLiteral("-")}).simplified();
    EXPECT_EQ(text.count(QStringLiteral("IZJAVA O PREBIJANJU (KOMPENZACIJI) Br.")), p->rowCount()) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Br. 44/") + m_session.posGod)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Br. %1/").arg(43 + p->rowCount()) + m_session.posGod));
    EXPECT_TRUE(text.contains(QStringLiteral("POVERILAC")));
    EXPECT_TRUE(text.contains(QStringLiteral("ugovorne strane kao poreski obveznici")));
}

// The set-off proposal cuts both accounts on "Presek sa datumom", which starts as the period's end.
TEST_F(PartnerReportScreen, TheSetOffProposalCutsBothAccountsOnItsDate)
{
    auto* p = page(QStringLiteral("fin.pkomp"), QStringLiteral("2040"));
    EXPECT_TRUE(test::chooseCode(p->secondKontoBox(), QStringLiteral("4360")));
    QLineEdit* cut = p->field(QStringLiteral("datum_valute"));
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->text(), p->datumDo().toString(QStringLiteral("dd.MM.yyyy")));
    runByKeys(p);
    ASSERT_GT(p->rowCount(), 0) << p->message().toStdString();
    QString sent;
    for (const auto& [key, value] : p->request())
        if (key == u"datum_valute")
            sent = value.toVariant().toString();
    EXPECT_EQ(sent, p->datumDo().toString(Qt::ISODate));

    // A cut before the year's postings leaves nothing to set off.
    cut->setText(QStringLiteral("01.01.2026"));
    runByKeys(p);
    EXPECT_LT(p->rowCount(), 3) << p->message().toStdString();
}

// The set-off proposal's marks: all after a run, Space on a row and the select-all box change
// them, the totals and the statements follow them, and without a mark nothing can be printed.
// "Podaci obrasca" edits the texts and the one-sided flag, kept for the operator.
TEST_F(PartnerReportScreen, MarkedPartnersAndTheStatementDataDecideWhatIsPrinted)
{
    ASSERT_NO_FATAL_FAILURE(test::openFirmLocalLists(m_session, {"s_pp"}));
    const std::shared_ptr<void> closing(nullptr, [](void*) { test::closeFirmLocalLists(); });
    auto* p = page(QStringLiteral("fin.pkomp"), QStringLiteral("2040"));
    EXPECT_TRUE(test::chooseCode(p->secondKontoBox(), QStringLiteral("4360")));
    runByKeys(p);
    ASSERT_GT(p->rowCount(), 1) << p->message().toStdString();
    QCheckBox* all = p->selectAllBox();
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(p->marked().size(), p->outputRows().size());
    EXPECT_EQ(all->checkState(), Qt::Checked);
    EXPECT_TRUE(p->grid()->rows().at(0).value(QStringLiteral("_mark")).toBool());
    // The box is the mark column's heading: in sight once the run has folded the parameters away,
    // inside the column's header section, and a press on it marks none, then all.
    ASSERT_TRUE(waitFor([all] { return all->isVisible(); }));
    EXPECT_TRUE(p->grid()->isAncestorOf(all));
    const QRect section(p->grid()->cellRect(0, 0).x(), 0, p->grid()->cellRect(0, 0).width(), p->grid()->headerHeight());
    EXPECT_TRUE(section.contains(all->geometry())) << all->geometry().x() << "," << all->geometry().y() << " " << all->geometry().width() << "x" << all->geometry().height() << " in " << section.width() << "x" << section.height();
    // The folded parameters give their room to the table as they close.
    QWidget* result = p->findChild<QWidget*>(QStringLiteral("zuvReportResult"));
    ASSERT_NE(result, nullptr);
    QWidget* toolbar = p->findChild<QWidget*>(QStringLiteral("finPrToolbar"));
    ASSERT_NE(toolbar, nullptr);
    ASSERT_TRUE(waitFor([&] { return result->mapTo(p, QPoint()).y() - toolbar->mapTo(p, QPoint(0, toolbar->height())).y() < 40; }));
    test::saveScreenshot(p->window(), QStringLiteral("fin_compensation_marks"));
    QTest::mouseClick(all, Qt::LeftButton, {}, QPoint(6, all->height() / 2));
    ASSERT_TRUE(waitFor([p] { return p->marked().isEmpty(); }));
    EXPECT_EQ(all->checkState(), Qt::Unchecked);
    QTest::mouseClick(all, Qt::LeftButton, {}, QPoint(6, all->height() / 2));
    ASSERT_TRUE(waitFor([p] { return p->marked().size() == p->rowCount(); }));
    EXPECT_EQ(all->checkState(), Qt::Checked);
    EXPECT_EQ(p->grid()->cellText(0, 0), QString()) << "a box, no text";

    // Typed over the rows, a partner's code selects his row: the search runs on the reply's first
    // column, not on the marks before it; Home starts again from the top.
    ASSERT_GE(p->rowCount(), 3);
    const QString third = p->grid()->cellText(2, 1); // after the marks
    ASSERT_FALSE(third.isEmpty());
    p->selectRow(0);
    p->grid()->setFocus();
    QTest::keyClicks(p->grid(), third);
    ASSERT_TRUE(waitFor([p] { return p->selectedRow() == 2; })) << third.toStdString();
    QTest::keyClick(p->grid(), Qt::Key_Home);
    ASSERT_TRUE(waitFor([p] { return p->selectedRow() == 0; }));

    // Space on the first row unmarks it: the box is in between, the totals over the others.
    p->selectRow(0);
    p->grid()->setFocus();
    QTest::keyClick(p->grid(), Qt::Key_Space);
    EXPECT_FALSE(p->grid()->rows().at(0).value(QStringLiteral("_mark")).toBool());
    EXPECT_EQ(all->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(p->outputRows().size(), p->rowCount() - 1);
    EXPECT_EQ(p->selectedRow(), 0);
    // Every amount column is summed over the marked rows, also where the server sent no totals;
    // the totals row stands under the table: nothing under the marks, "UKUPNO", the sums.
    const QString key = p->outputTotals().keys().value(0);
    ASSERT_FALSE(key.isEmpty());
    ZuvDecimal sum;
    for (const QJsonObject& r : p->outputRows())
        sum = sum + ZuvDecimal::parse(zuvJsonScalarText(r.value(key)));
    EXPECT_EQ(p->outputTotals().value(key).toString(), sum.toFixed(2));
    EXPECT_TRUE(p->grid()->params().showFooter);
    EXPECT_TRUE(p->grid()->footerText(0).isEmpty()) << "nothing under the marks";
    EXPECT_EQ(p->grid()->footerText(1), QStringLiteral("UKUPNO"));
    // The box marks all, then none: the outputs are off, and on again with all marked.
    all->setFocus();
    QTest::keyClick(all, Qt::Key_Space);
    EXPECT_EQ(all->checkState(), Qt::Checked);
    QTest::keyClick(all, Qt::Key_Space);
    EXPECT_EQ(all->checkState(), Qt::Unchecked);
    EXPECT_TRUE(p->marked().isEmpty());
    EXPECT_FALSE(p->printButton()->isEnabled());
    EXPECT_FALSE(p->emailButton()->isEnabled());
    EXPECT_FALSE(p->exportButton()->isEnabled());
    QTest::keyClick(all, Qt::Key_Space);
    EXPECT_TRUE(p->printButton()->isEnabled());
    p->selectRow(0);
    p->grid()->setFocus();
    QTest::keyClick(p->grid(), Qt::Key_Space);

    // "Podaci obrasca": one-sided, the number 7, an emptied intro; confirmed.
    p->statementDataButton()->setFocus();
    QTest::keyClick(p->statementDataButton(), Qt::Key_Space);
    // The program's own dialog over the page, titled on screen, its fields in a 650 x 480 area
    // that scrolls with its bar always shown; "Otkaži" and "Potvrdi" at the two ends of its row.
    QPointer<ZuvConfirmDialog> dialog;
    ASSERT_TRUE(waitFor([&] {
        dialog = p->window()->findChild<ZuvConfirmDialog*>(QStringLiteral("finCompensationOptions"));
        return dialog && dialog->isVisible();
    }));
    bool titled = false;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        titled = titled || (label->isVisible() && label->text() == u"Podaci obrasca kompenzacije");
    EXPECT_TRUE(titled);
    auto* area = dialog->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    EXPECT_GE(area->width(), 650);
    EXPECT_GE(area->height(), 480);
    EXPECT_EQ(area->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    auto* cancelOptions = dialog->findChild<QPushButton*>(QStringLiteral("finCompCancel"));
    ASSERT_NE(cancelOptions, nullptr);
    EXPECT_LT(cancelOptions->mapTo(dialog, QPoint()).x(), dialog->findChild<QPushButton*>(QStringLiteral("finCompConfirm"))->mapTo(dialog, QPoint()).x());
    auto* oneSided = dialog->findChild<QCheckBox*>(QStringLiteral("finCompUnilateral"));
    oneSided->setFocus();
    QTest::keyClick(oneSided, Qt::Key_Space);
    auto* number = dialog->findChild<QLineEdit*>(QStringLiteral("finCompNumber"));
    number->setFocus();
    QTest::keyClicks(number, QStringLiteral("7"));
    // The four texts are three to six lines high, as tall as what they hold: the default
    // statement shows whole, and only a text past six lines scrolls.
    auto* intro = dialog->findChild<QPlainTextEdit*>(QStringLiteral("finCompText0"));
    auto* statement = dialog->findChild<QPlainTextEdit*>(QStringLiteral("finCompText2"));
    ASSERT_TRUE(intro && statement);
    intro->clear();
    ASSERT_TRUE(waitFor([&] { return statement->isVisible() && statement->verticalScrollBar()->maximum() == 0; }))
        << statement->height() << " " << statement->verticalScrollBar()->maximum();
    const int threeLines = intro->height();
    EXPECT_GT(statement->height(), threeLines) << "the statement wraps onto more than three lines";
    intro->setFocus();
    for (int i = 0; i < 9; ++i) {
        QTest::keyClicks(intro, QStringLiteral("red"));
        QTest::keyClick(intro, Qt::Key_Return);
    }
    ASSERT_TRUE(waitFor([&] { return intro->verticalScrollBar()->maximum() > 0; })) << "ten lines scroll";
    const int sixLines = intro->height();
    EXPECT_GT(sixLines, statement->height());
    EXPECT_GT(sixLines - threeLines, 2 * intro->fontMetrics().lineSpacing()) << "three lines more, not one";
    intro->clear();
    ASSERT_TRUE(waitFor([&] { return intro->height() == threeLines; })) << intro->height();
    test::settle();
    test::saveScreenshot(p->window(), QStringLiteral("fin_compensation_options"));
    auto* confirm = dialog->findChild<QPushButton*>(QStringLiteral("finCompConfirm"));
    confirm->setFocus();
    QTest::keyClick(confirm, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return p->unilateral(); }));
    EXPECT_EQ(p->field(QStringLiteral("pocetni_broj"))->text(), QStringLiteral("7"));
    EXPECT_TRUE(p->compensationTexts().intro.isEmpty());

    // The notices of the marked partners only, numbered from 7.
    const QString target = m_dir.filePath(QStringLiteral("jednostrane.pdf"));
    saveReportsTo([target](const QString&, FinReportFileFormat) { return target; });
    p->exportReport(FinReportFileFormat::Pdf);
    ASSERT_TRUE(waitFor([&] { return QFile::exists(target); })) << p->message().toStdString();
    saveReportsTo({});
    const QString text = test::runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), target, QStringLiteral("-")}).simplified();
    EXPECT_EQ(text.count(QStringLiteral("obaveštavamo Vas da smo izvršili jednostranu kompenzaciju")), p->rowCount() - 1) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Br. 7/") + m_session.posGod)) << text.toStdString();

    // Another page of the same operator starts with the stored texts; the number stays behind.
    auto* again = page(QStringLiteral("fin.pkomp"), QStringLiteral("2040"));
    EXPECT_TRUE(again->unilateral());
    EXPECT_TRUE(again->compensationTexts().intro.isEmpty());
    EXPECT_EQ(again->compensationTexts().closing, finCompensationDefaultTexts().closing);
    EXPECT_EQ(again->field(QStringLiteral("pocetni_broj"))->text(), QString());
}

// The proposal's second line: folded until asked for; the order reaches the server, and the
// accounts, range, order and view come back on the operator's next page.
TEST_F(PartnerReportScreen, TheProposalsParametersAreKeptAndItsOrderIsTheServers)
{
    auto* p = page(QStringLiteral("fin.pkomp"), QStringLiteral("2040"));
    EXPECT_TRUE(test::chooseCode(p->secondKontoBox(), QStringLiteral("4360")));
    EXPECT_FALSE(p->additionalShown());
    EXPECT_EQ(p->additionalButton()->text(), QStringLiteral("Dodatni podaci"));
    EXPECT_TRUE(test::showsIcon(p->additionalButton(), ZuvIcon::ExpandMore));
    EXPECT_FALSE(p->sortBox()->isVisible());
    p->additionalButton()->setFocus();
    QTest::keyClick(p->additionalButton(), Qt::Key_Space);
    ASSERT_TRUE(p->additionalShown());
    EXPECT_EQ(p->additionalButton()->text(), QStringLiteral("Sakrij dodatne podatke"));
    EXPECT_TRUE(test::showsIcon(p->additionalButton(), ZuvIcon::ExpandLess));
    EXPECT_TRUE(p->sortBox()->isVisible());
    p->sortBox()->setCurrentIndex(p->sortBox()->findData(QStringLiteral("iznos_opadajuce")));
    emit p->sortBox()->activated(p->sortBox()->currentIndex());
    runByKeys(p);
    ASSERT_GT(p->rowCount(), 1) << p->message().toStdString();
    // Largest set-off first.
    QList<ZuvDecimal> amounts;
    for (const QJsonValue& r : p->reply().value(QStringLiteral("rows")).toArray())
        amounts << ZuvDecimal::parse(r.toObject().value(QStringLiteral("kompenzacija")).toString());
    for (int i = 1; i < amounts.size(); ++i)
        EXPECT_GE(amounts[i - 1].compareTo(amounts[i]), 0) << i;
    // A unit with no postings leaves nothing to set off.
    p->field(QStringLiteral("sifoj"))->setText(QStringLiteral("NEMA"));
    runByKeys(p);
    EXPECT_EQ(p->rowCount(), 0);
    p->field(QStringLiteral("sifoj"))->clear();
    p->field(QStringLiteral("subanal_od"))->setText(QStringLiteral("1"));
    runByKeys(p);

    auto* again = place(new FinPartnerReportPage(m_session, QStringLiteral("fin.pkomp")));
    ASSERT_TRUE(waitFor([again] { return again->startLoaded(); }));
    EXPECT_EQ(again->kontoBox()->edit()->text(), QStringLiteral("2040"));
    EXPECT_EQ(again->secondKontoBox()->edit()->text(), QStringLiteral("4360"));
    EXPECT_TRUE(again->additionalShown());
    EXPECT_EQ(again->sortBox()->currentData().toString(), QStringLiteral("iznos_opadajuce"));
    EXPECT_EQ(again->field(QStringLiteral("subanal_od"))->text(), QStringLiteral("1"));
    EXPECT_EQ(again->field(QStringLiteral("pocetni_broj"))->text(), QString()) << "the start number is not kept";
}

// "Knjiži kursne razlike" by keys: the revaluation at 118, the kind 96 and its open order 13 chosen
// with Enter, the posting confirmed; the lines are in the ledger once, and the spent result leaves
// the action off until the next run.
TEST_F(PartnerReportScreen, ExchangeDifferencesArePostedIntoTheChosenOpenOrder)
{
    auto* p = page(QStringLiteral("fin.pkurs"), QStringLiteral("4360"));
    ASSERT_NE(p->postButton(), nullptr);
    EXPECT_FALSE(p->postButton()->isEnabled());
    p->field(QStringLiteral("kurs"))->setText(QStringLiteral("118,00"));
    runByKeys(p);
    ASSERT_GT(p->rowCount(), 0) << p->message().toStdString();
    ASSERT_TRUE(p->postButton()->isEnabled());
    // The totals row names itself once: "UKUPNO" where the reply's totals carry it, not again
    // before it.
    ASSERT_TRUE(p->grid()->params().showFooter);
    QStringList totalsLine;
    for (int c = 0; c < p->grid()->gridColumnCount(); ++c)
        totalsLine << p->grid()->footerText(c);
    EXPECT_EQ(totalsLine.count(QStringLiteral("UKUPNO")), 1) << totalsLine.join(u'|').toStdString();
    test::settle();
    test::saveScreenshot(p, QStringLiteral("fin_partner_kursiranje"));
    const auto choose = [p](const QString& key, const QString& title) {
        ASSERT_TRUE(waitFor([p] { return p->pickDialog() && p->pickDialog()->isVisible(); }));
        // The program's own dialog over the page, its title on screen, the rows taking the keys.
        auto* own = qobject_cast<ZuvConfirmDialog*>(p->pickDialog());
        ASSERT_NE(own, nullptr);
        bool titled = false;
        for (QLabel* label : own->findChildren<QLabel*>())
            titled = titled || (label->isVisible() && label->text() == title);
        EXPECT_TRUE(titled) << title.toStdString();
        auto* table = p->pickDialog()->findChild<ZuvTable*>(QStringLiteral("finPrPickTable"));
        ASSERT_NE(table, nullptr);
        ASSERT_TRUE(waitFor([table] { return QApplication::focusWidget() == table; }));
        // The grid as drawn: 650 by 400 at least, the key column titled with the dialog's title,
        // 120, 120 and 280 wide.
        EXPECT_GE(table->width(), 650);
        EXPECT_GE(table->height(), 400);
        ASSERT_EQ(table->gridColumnCount(), 3);
        const QStringList titles{title, QStringLiteral("Datum"), QStringLiteral("Naziv")};
        const int widths[] = {120, 120, 280};
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(table->config().columns.at(c).title, titles.at(c));
            EXPECT_EQ(table->cellRect(0, c).width(), widths[c]) << c;
        }
        // The title stands whole in its header cell as painted: its lines, at the header's bold
        // weight, fit in the cell the grid shows.
        QFont bold = table->font();
        bold.setWeight(QFont::Bold);
        const QRect headerCell(table->cellRect(0, 0).left(), 0, table->cellRect(0, 0).width(), table->headerHeight());
        const QRect room = headerCell.adjusted(6, 6, -6, -6);
        const QRect needed = QFontMetrics(bold).boundingRect(room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, title);
        EXPECT_TRUE(room.contains(needed)) << title.toStdString() << " needs " << needed.width() << "x" << needed.height() << " in "
                                           << room.width() << "x" << room.height();
        if (key == u"96") {
            test::settle();
            test::saveScreenshot(p->window(), QStringLiteral("fin_partner_kursiranje_vrsta_naloga"));
        }
        int row = -1;
        for (int r = 0; r < table->displayedCount(); ++r)
            if (table->cellText(r, 0) == key)
                row = r;
        ASSERT_GE(row, 0) << key.toStdString();
        // Down and Up move the selection as the user walks to the row; Enter takes it.
        ASSERT_EQ(table->selectedIndex(), 0);
        for (int r = 0; r < row; ++r)
            QTest::keyClick(table, Qt::Key_Down);
        if (row + 1 < table->displayedCount()) {
            QTest::keyClick(table, Qt::Key_Down);
            QTest::keyClick(table, Qt::Key_Up);
        }
        ASSERT_EQ(table->selectedIndex(), row);
        QPointer<QWidget> dialog = p->pickDialog();
        QTest::keyClick(table, Qt::Key_Return);
        ASSERT_TRUE(waitFor([dialog] { return !dialog || !dialog->isVisible(); }));
    };
    p->postButton()->setFocus();
    QTest::keyClick(p->postButton(), Qt::Key_Space);
    ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("96"), QStringLiteral("Vrsta ciljnog naloga")));
    ASSERT_NO_FATAL_FAILURE(choose(QStringLiteral("13"), QStringLiteral("Neozvaničeni ciljni nalog")));
    QWidget* confirm = nullptr;
    ASSERT_TRUE(waitFor([&confirm] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* c = w->findChild<QWidget*>(QStringLiteral("finPrPostConfirm")); c && c->isVisible())
                confirm = c;
        return confirm != nullptr;
    }));
    QPushButton* yes = nullptr;
    for (QPushButton* b : confirm->findChildren<QPushButton*>())
        if (b->text() == u"Potvrdi knjiženje")
            yes = b;
    ASSERT_NE(yes, nullptr);
    QTest::mouseClick(yes, Qt::LeftButton);
    ASSERT_TRUE(waitFor([p] { return p->message() == u"Kursne razlike su knjižene u izabrani nalog."; })) << p->message().toStdString();
    EXPECT_FALSE(p->postButton()->isEnabled());
    EXPECT_EQ(p->rowCount(), 0);
    sql::Database db(QDir(s_server->dataDir()).filePath(QStringLiteral("firms/%1/2026.db").arg(test::ZuvServerProcess::demoFirmId())));
    EXPECT_GT(db.scalar(QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE TRIM(vnal) = '96' AND TRIM(nalog) = '13' AND TRIM(konto) = '4360'")).toInt(), 0);
}

// Esc on the order kinds' list closes it without a kind: the flow ends without a message, the
// result stays on screen and the posting is offered again.
TEST_F(PartnerReportScreen, EscOnTheOrderKindsListEndsThePostingAndKeepsTheResult)
{
    auto* p = page(QStringLiteral("fin.pkurs"), QStringLiteral("4360"));
    p->field(QStringLiteral("kurs"))->setText(QStringLiteral("125,00"));
    runByKeys(p);
    const int shown = p->rowCount();
    ASSERT_GT(shown, 0) << p->message().toStdString();
    const QString before = p->message();
    p->postButton()->setFocus();
    QTest::keyClick(p->postButton(), Qt::Key_Space);
    ASSERT_TRUE(waitFor([p] { return p->pickDialog() && p->pickDialog()->isVisible(); }));
    auto* table = p->pickDialog()->findChild<ZuvTable*>(QStringLiteral("finPrPickTable"));
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(waitFor([table] { return QApplication::focusWidget() == table; }));
    QTest::keyClick(table, Qt::Key_Down);
    p->window()->resize(640, p->window()->height());
    test::settle();
    test::saveScreenshot(p->window(), QStringLiteral("fin_partner_kursiranje_vrsta_naloga_640"));
    // In a 640 px window the grid keeps its drawn width and the dialog scrolls it sideways.
    EXPECT_GE(table->width(), 650);
    QScrollArea* around = nullptr;
    for (QWidget* w = table->parentWidget(); w && !around; w = w->parentWidget())
        around = qobject_cast<QScrollArea*>(w);
    ASSERT_NE(around, nullptr);
    EXPECT_GT(around->horizontalScrollBar()->maximum(), 0);
    QPointer<QWidget> dialog = p->pickDialog();
    QTest::keyClick(table, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([dialog] { return !dialog || !dialog->isVisible(); }));
    ASSERT_TRUE(waitFor([p] { return p->postButton()->isEnabled(); }));
    EXPECT_EQ(p->message(), before);
    EXPECT_EQ(p->rowCount(), shown);
}

// A double click on an order kind takes it as Enter does: the open orders of that kind follow.
TEST_F(PartnerReportScreen, ADoubleClickOnAnOrderKindTakesIt)
{
    auto* p = page(QStringLiteral("fin.pkurs"), QStringLiteral("4360"));
    p->field(QStringLiteral("kurs"))->setText(QStringLiteral("125,00"));
    runByKeys(p);
    ASSERT_GT(p->rowCount(), 0) << p->message().toStdString();
    p->postButton()->setFocus();
    QTest::keyClick(p->postButton(), Qt::Key_Space);
    ASSERT_TRUE(waitFor([p] { return p->pickDialog() && p->pickDialog()->isVisible(); }));
    QPointer<QWidget> kinds = p->pickDialog();
    auto* table = kinds->findChild<ZuvTable*>(QStringLiteral("finPrPickTable"));
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(waitFor([table] { return QApplication::focusWidget() == table; }));
    int row = -1;
    for (int r = 0; r < table->displayedCount(); ++r)
        if (table->cellText(r, 0) == u"96")
            row = r;
    ASSERT_GE(row, 0);
    const QPoint at = table->cellRect(row, 2).center();
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(waitFor([p, kinds] { return p->pickDialog() && p->pickDialog() != kinds && p->pickDialog()->isVisible(); }));
    auto* orders = p->pickDialog()->findChild<ZuvTable*>(QStringLiteral("finPrPickTable"));
    ASSERT_NE(orders, nullptr);
    ASSERT_TRUE(waitFor([orders] { return QApplication::focusWidget() == orders; }));
    QPointer<QWidget> second = p->pickDialog();
    QTest::keyClick(orders, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([second] { return !second || !second->isVisible(); }));
    ASSERT_TRUE(waitFor([p] { return p->postButton()->isEnabled(); }));
}

} // namespace

namespace {

QJsonValue sent(const server::JsonFields& request, const char* key)
{
    for (const auto& [k, v] : request)
        if (k == QLatin1StringView(key))
            return v;
    return QJsonValue(QJsonValue::Undefined);
}

} // namespace

// The full panel's codes as a user gives them: "Partner od" picked by F2 from the partners of the
// account, "Partner do" typed, the object and the partner group typed; the run narrows to them,
// and the unit's F2 opens the units' list, which Esc closes without a choice.
TEST_F(PartnerReportScreen, TheFullPanelsCodesArePickedByF2AndNarrowTheUnpaidInvoices)
{
    ASSERT_NO_FATAL_FAILURE(test::openFirmLocalLists(m_session, {"s_pp", "s_kp", "s_mag"}));
    const std::shared_ptr<void> closing(nullptr, [](void*) { test::closeFirmLocalLists(); });
    auto* p = page(QStringLiteral("fin.prnd"), QStringLiteral("4360"));
    p->field(QStringLiteral("dani"))->setText(QStringLiteral("0"));
    runByKeys(p);
    const int everyone = p->rowCount();
    ASSERT_GT(everyone, 5) << p->message().toStdString();

    ZuvCodeListField* from = p->codeListField(QStringLiteral("subanal_od"));
    ASSERT_NE(from, nullptr);
    ASSERT_NE(p->codeListField(QStringLiteral("subanal_do")), nullptr);
    if (!p->parametersOpen())
        QTest::mouseClick(p->parametersToggle(), Qt::LeftButton);
    from->edit()->setFocus();
    QTest::keyClick(from->edit(), Qt::Key_F2);
    const auto openPicker = [&] { return test::openedPicker(m_window.get()); };
    ZuvSifarnikRowsDialog* picker = openPicker();
    ASSERT_NE(picker, nullptr) << p->message().toStdString();
    picker->searchField()->setFocus();
    QTest::keyClicks(picker->searchField(), QStringLiteral("104"));
    ASSERT_TRUE(waitFor([&] { return picker->visibleCount() >= 1; }));
    const auto onPartner = [&] { return picker->lineOf(picker->selectedIndex()).trimmed().startsWith(QStringLiteral("104  ")); };
    for (int i = 0; i < picker->visibleCount() && !onPartner(); ++i)
        test::press(Qt::Key_Down);
    ASSERT_TRUE(onPartner()) << picker->lineOf(picker->selectedIndex()).toStdString();
    test::press(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return from->text() == u"104"; })) << from->text().toStdString();

    QLineEdit* to = p->field(QStringLiteral("subanal_do"));
    to->setFocus();
    QTest::keyClicks(to, QStringLiteral("119"));
    QTest::keyClicks(p->field(QStringLiteral("grupa_partnera")), QStringLiteral("reg"));
    QTest::keyClicks(p->field(QStringLiteral("obj")), QStringLiteral("2"));
    const server::JsonFields asked = p->request();
    EXPECT_EQ(sent(asked, "subanal_od").toString(), QStringLiteral("104"));
    EXPECT_EQ(sent(asked, "grupa_partnera").toString(), QStringLiteral("reg"));
    EXPECT_EQ(sent(asked, "obj").toString(), QStringLiteral("2"));
    EXPECT_EQ(sent(asked, "rekapitulacija"), QJsonValue(true));
    runByKeys(p);
    ASSERT_GT(p->rowCount(), 0) << p->message().toStdString();
    EXPECT_LT(p->rowCount(), everyone);
    // The group of the region: the partners abroad whose code is a multiple of four.
    for (const QJsonValue& v : p->reply()["rows"].toArray()) {
        const int code = v.toObject()["sifra"].toString().toInt();
        EXPECT_TRUE(code >= 104 && code <= 119 && code % 4 == 0) << code;
    }
    EXPECT_TRUE(from->edit()->isEnabled());

    if (!p->parametersOpen())
        QTest::mouseClick(p->parametersToggle(), Qt::LeftButton);
    QLineEdit* unit = p->field(QStringLiteral("sifoj"));
    unit->setFocus();
    QTest::keyClick(unit, Qt::Key_F2);
    QPointer<ZuvSifarnikRowsDialog> units = openPicker();
    ASSERT_NE(units, nullptr) << p->message().toStdString();
    test::press(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !units || !units->isVisible(); }));
    EXPECT_TRUE(unit->text().isEmpty());
    EXPECT_EQ(p->rowCount(), int(p->reply()["rows"].toArray().size()));
}

// The toolbar of each family: its buttons in their groups and order; the middle group on a line of
// its own below 650 (760 for the proposal) pixels; the progress bar while the accounts load; the row
// count under the table; and in a read-only firm the posting stays off with a result on screen.
TEST_F(PartnerReportScreen, TheToolbarFollowsTheCodesFamilyAndTheWindowsWidth)
{
    struct Case
    {
        const char* code;
        int oneLineFrom;        // 0: one wrapping row
        bool showInMiddle;      // "Prikaži" in the middle group
        QStringList order;      // the toolbar's buttons by text, left to right on one line
    };
    const Case cases[] = {
        {"fin.pkomp", 760, false, {"Parametri", "Prikaži", "Štampa", "Email"}},
        {"fin.pskart", 650, true, {"Parametri", "Prikaži", "Štampa"}},
        {"fin.pro_p", 650, true, {"Parametri", "Prikaži", "Štampa", "Email"}},
        {"fin.prnd", 0, false, {"Prikaži", "Parametri", "Štampa", "Email"}},
        {"fin.pkurs", 0, false, {"Prikaži", "Parametri", "Štampa", "Email", "Knjiži kursne razlike"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        auto* p = new FinPartnerReportPage(m_session, QString::fromLatin1(c.code));
        m_window->layout()->addWidget(p);
        p->show();
        // While the accounts load the run waits, and the progress bar says so. On a loaded machine
        // the replies can all be in before the page is first looked at; then there is no wait left.
        if (p->loading()) {
            EXPECT_FALSE(p->showButton()->isEnabled());
            EXPECT_FALSE(p->parametersToggle()->isEnabled());
            EXPECT_FALSE(p->kontoBox()->edit()->isEnabled());
            if (p->secondKontoBox())
                EXPECT_FALSE(p->secondKontoBox()->edit()->isEnabled());
            if (p->partnerBox())
                EXPECT_FALSE(p->partnerBox()->edit()->isEnabled());
            EXPECT_TRUE(p->progressBar()->isVisible());
        }
        ASSERT_TRUE(waitFor([p] { return p->startLoaded() && !p->loading(); }));
        EXPECT_FALSE(p->progressBar()->isVisible());
        EXPECT_TRUE(p->kontoBox()->edit()->isEnabled());
        EXPECT_TRUE(p->kontoBox()->selector()->field()->button()->isEnabled());
        FinPartnerToolbar* bar = p->toolbarWidget();
        ASSERT_NE(bar, nullptr);
        QList<QAbstractButton*> buttons;
        for (QAbstractButton* b : bar->findChildren<QAbstractButton*>())
            buttons << b;
        std::sort(buttons.begin(), buttons.end(), [bar](QAbstractButton* a, QAbstractButton* b) {
            return a->mapTo(bar, QPoint()).x() < b->mapTo(bar, QPoint()).x();
        });
        QStringList texts;
        for (QAbstractButton* b : buttons)
            texts << b->text();
        EXPECT_EQ(texts, c.order);
        // "Prikaži" carries the table mark, "Štampa" the print mark, as painted.
        const auto painted = [](const QIcon& icon) { return icon.pixmap(QSize(16, 16)).toImage(); };
        EXPECT_EQ(painted(p->showButton()->icon()), painted(zuvIcon(ZuvIcon::Table))) << "the mark of \"Prikaži\"";
        EXPECT_EQ(painted(p->printButton()->icon()), painted(zuvIcon(ZuvIcon::Print)));
        // The proposal's "Podaci obrasca" is the title bar's action, at the right of the title.
        if (QPushButton* data = p->statementDataButton()) {
            auto* back = p->findChild<TableWindowBackButton*>();
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(data->parentWidget(), back->parentWidget());
            EXPECT_TRUE(data->isVisible());
            EXPECT_TRUE(data->isEnabled());
            EXPECT_NEAR(data->mapTo(p, data->rect().center()).y(), back->mapTo(p, back->rect().center()).y(), 12);
            EXPECT_GT(data->mapTo(p, QPoint()).x(), p->width() / 2);
        }
        EXPECT_TRUE(bar->oneLine());
        EXPECT_EQ(bar->middle()->isAncestorOf(p->showButton()), c.showInMiddle);
        // Narrower: the middle group below the first line, centred.
        m_window->resize(c.oneLineFrom ? c.oneLineFrom - 40 : 600, 900);
        test::settle();
        EXPECT_EQ(bar->oneLine(), c.oneLineFrom == 0);
        if (c.oneLineFrom) {
            EXPECT_GT(bar->middle()->y(), 0);
            EXPECT_NEAR(bar->middle()->geometry().center().x(), bar->width() / 2, 40);
        } else {
            // One wrapping row: on a narrow window the buttons take more lines where they do not fit
            // beside one another, and none is cut.
            auto* row = dynamic_cast<ZuvFlowLayout*>(bar->findChild<QWidget*>(QStringLiteral("finPrToolbarLeft"))->layout());
            ASSERT_NE(row, nullptr);
            m_window->resize(300, 900);
            ASSERT_TRUE(waitFor([&] {
                int together = -10;
                for (QAbstractButton* b : buttons)
                    together += b->isVisibleTo(bar) ? b->sizeHint().width() + 10 : 0;
                if (together > bar->width() && row->lineCount() < 2)
                    return false;
                for (QAbstractButton* b : buttons)
                    if (b->isVisible() && b->mapTo(bar, QPoint(b->width(), 0)).x() > bar->width())
                        return false;
                return true;
            })) << row->lineCount() << " " << bar->width();
            if (c.code == std::string_view("fin.pkurs"))
                test::saveScreenshot(m_window.get(), QStringLiteral("fin_partner_toolbar_wrapped"));
        }
        m_window->resize(1500, 900);
        test::settle();
        EXPECT_TRUE(bar->oneLine());
        EXPECT_EQ(p->countLine()->text(), QStringLiteral("Broj stavki: 0"));
        // The panel is held within 45 % of the window's height.
        EXPECT_LE(p->panelFrame()->height(), p->window()->height() * 45 / 100 + 1);
        delete p;
    }

    AppSession readOnly = m_session;
    readOnly.firmReadOnly = true;
    auto* p = place(new FinPartnerReportPage(readOnly, QStringLiteral("fin.pkurs")));
    EXPECT_TRUE(test::chooseCode(p->kontoBox(), QStringLiteral("4360")));
    // A rate no posting of the other tests has used: there are differences to post.
    p->field(QStringLiteral("kurs"))->setText(QStringLiteral("121,00"));
    runByKeys(p);
    ASSERT_GT(p->rowCount(), 0) << p->message().toStdString();
    EXPECT_FALSE(p->reply()["fingerprint"].toString().isEmpty());
    EXPECT_FALSE(p->postButton()->isEnabled());
    EXPECT_EQ(p->countLine()->text(), QStringLiteral("Broj stavki: %1").arg(p->rowCount()));
}

// The parameter panel's lines wrap: the account and partner selectors 300 wide, the period and
// the selectors in one line on a wide window and in several on a narrow one, nothing cut; the
// full panel's narrowing fields and options go on in the same flow, its check boxes 240 wide.
TEST_F(PartnerReportScreen, TheParameterLinesWrapWithTheSelectorsThreeHundredWide)
{
    struct Case
    {
        const char* code;
        const char* firstLabel;
        bool full;
        bool oneLineWide; // the first line fits a 1500 px window
    };
    for (const Case c : {Case{"fin.p2kn", "Konto 1", false, true}, Case{"fin.pro_p", "Konto", false, false}, Case{"fin.prnd", "Konto", true, false}}) {
        SCOPED_TRACE(c.code);
        m_window->resize(1500, 900);
        auto* p = new FinPartnerReportPage(m_session, QString::fromLatin1(c.code));
        m_window->layout()->addWidget(p);
        p->show();
        ASSERT_TRUE(waitFor([p] { return p->startLoaded() && !p->loading(); }));
        auto* first = p->findChild<QWidget*>(QStringLiteral("finPrFirstLine"));
        ASSERT_NE(first, nullptr);
        auto* line = dynamic_cast<ZuvFlowLayout*>(first->layout());
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(p->kontoBox()->width(), 300);
        EXPECT_EQ(p->kontoBox()->selector()->field()->label()->text(), QString::fromUtf8(c.firstLabel));
        if (p->secondKontoBox())
            EXPECT_EQ(p->secondKontoBox()->width(), 300);
        ASSERT_NE(p->partnerBox(), nullptr);
        EXPECT_EQ(p->partnerBox()->width(), 300);
        if (c.full) {
            EXPECT_TRUE(first->isAncestorOf(p->field(QStringLiteral("opis"))));
            EXPECT_EQ(p->findChild<QCheckBox*>(QStringLiteral("finPrRecapitulation"))->width(), 240);
        }
        const auto cutNothing = [first] {
            for (QWidget* w : first->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (w->isVisible() && w->geometry().right() >= first->width())
                    return false;
            return true;
        };
        // Laid out at the window's width: the compact panel's first line is one line there.
        ASSERT_TRUE(waitFor([&] { return line->geometry().width() > 1400 && cutNothing() && (!c.oneLineWide || line->lineCount() == 1); }))
            << line->geometry().width() << " " << line->lineCount();
        const int wide = line->lineCount();
        m_window->resize(700, 900);
        ASSERT_TRUE(waitFor([&] { return line->lineCount() > wide && cutNothing(); })) << line->lineCount();
        // The panel's frame grows with the lines (up to its 45 % of the window), so none is hidden.
        QWidget* frame = p->panelFrame();
        ASSERT_TRUE(waitFor([&] {
            const int bottom = first->mapTo(frame, QPoint(0, first->height())).y();
            return c.full ? frame->height() >= p->window()->height() * 45 / 100 - 2 : bottom <= frame->height();
        })) << frame->height() << " " << first->height();
        EXPECT_EQ(p->kontoBox()->width(), 300);
        if (c.oneLineWide)
            test::saveScreenshot(m_window.get(), QStringLiteral("fin_partner_panel_narrow"));
        delete p;
    }
}

// Each code's panel as it opens: the compact codes fold their options under "Dodatne opcije", one
// partner's accounts ask for the partner and the unit, the full codes show every narrowing field
// and their options; "Pošalji email" only where the report is mailed, the posting only for
// "Kursiranje"; what each sends of the options.
TEST_F(PartnerReportScreen, EachCodeOpensWithItsOwnPanelAndOutputs)
{
    struct Case
    {
        const char* code;
        bool folded;           // "Dodatne opcije" holds the second line
        bool partnerBox;       // "Partner (prazno = svi)"
        QStringList fields;    // text fields shown at once
        bool prepayments, dueDate, email, post;
    };
    const QStringList full{"vnal",   "sifoj",          "obj",  "sif1",       "sif2",       "sif3",           "brdok2",
                           "broj_dokumenta", "opis", "subanal_od", "subanal_do", "naziv_partnera", "posta", "grupa_partnera"};
    const Case cases[] = {
        {"fin.pskart", false, false, {"sifoj"}, false, false, false, false},
        {"fin.p2kn", true, true, {}, false, false, false, false},
        {"fin.pro_rocista", true, true, {"rocista"}, true, false, true, false},
        {"fin.pro_o", true, true, {"rocista"}, true, false, true, false},
        {"fin.prnd", false, true, QStringList{"dani"} + full, false, true, true, false},
        {"fin.akurs", false, false, QStringList{"kurs"} + full, false, false, true, false},
        {"fin.pkurs", false, true, QStringList{"kurs"} + full, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        auto* p = place(new FinPartnerReportPage(m_session, QString::fromLatin1(c.code)));
        test::settle();
        // The panel opens with the period's two ends, named as the report names them.
        QStringList shownLabels;
        for (QLabel* label : p->findChild<QWidget*>(QStringLiteral("finPrFirstLine"))->findChildren<QLabel*>())
            if (label->isVisible())
                shownLabels << label->text();
        EXPECT_GE(shownLabels.size(), 2);
        EXPECT_EQ(shownLabels.mid(0, 2), (QStringList{QStringLiteral("Datum od"), QStringLiteral("Datum do")})) << shownLabels.join(u'|').toStdString();
        EXPECT_EQ(p->additionalButton() != nullptr, c.folded);
        if (c.folded) {
            EXPECT_EQ(p->additionalButton()->text(), QStringLiteral("Dodatne opcije"));
            EXPECT_FALSE(p->field(QStringLiteral("sifoj"))->isVisible());
            p->additionalButton()->setFocus();
            QTest::keyClick(p->additionalButton(), Qt::Key_Space);
            EXPECT_EQ(p->additionalButton()->text(), QStringLiteral("Sakrij dodatne opcije"));
            EXPECT_TRUE(p->field(QStringLiteral("sifoj"))->isVisible());
            EXPECT_TRUE(p->sortBox()->isVisible());
            EXPECT_TRUE(p->skipZeroBox()->isChecked());
        }
        EXPECT_EQ(p->partnerBox() != nullptr, c.partnerBox);
        for (const QString& key : c.fields) {
            ASSERT_NE(p->field(key), nullptr) << key.toStdString();
            EXPECT_TRUE(p->field(key)->isVisible()) << key.toStdString();
        }
        EXPECT_EQ(p->prepaymentsBox() != nullptr, c.prepayments);
        EXPECT_EQ(p->byDueDateBox() != nullptr, c.dueDate);
        const QList<ZuvReportDirectOutputAction*> direct = p->findChildren<ZuvReportDirectOutputAction*>();
        EXPECT_EQ(std::any_of(direct.begin(), direct.end(), [p](const ZuvReportDirectOutputAction* a) { return a->child() == p->emailButton(); }), c.email);
        EXPECT_EQ(p->postButton() != nullptr, c.post);
        const server::JsonFields r = p->request();
        if (QLatin1StringView(c.code) == u"fin.pskart") {
            // One partner's accounts go in account order and by the lines' own dates.
            EXPECT_EQ(sent(r, "sort").toString(), QStringLiteral("sifra"));
            EXPECT_TRUE(sent(r, "pregled_po_datumu_naloga").isUndefined());
        } else {
            EXPECT_EQ(sent(r, "sort").toString(), QStringLiteral("naziv"));
            EXPECT_EQ(sent(r, "ignorisi_konta_na_nuli"), QJsonValue(true));
        }
        if (c.prepayments)
            EXPECT_EQ(sent(r, "prikazi_pretplate"), QJsonValue(false));
        if (c.dueDate) {
            EXPECT_EQ(sent(r, "prema_datumu_valute"), QJsonValue(true));
            EXPECT_EQ(sent(r, "automatsko_zatvaranje"), QJsonValue(true));
        }
        delete p;
    }
}

// The ageing of both sides is named by its account's side; the partner list follows the first
// account, and a partner chosen from it, the order and a field typed after the run are what the
// run and its rows show.
TEST_F(PartnerReportScreen, TheAgeingIsNamedByItsAccountAndNarrowsToThePartnerChosen)
{
    auto* p = place(new FinPartnerReportPage(m_session, QStringLiteral("fin.pro_rocista")));
    EXPECT_EQ(p->title(), QStringLiteral("Potraživanja i obaveze po ročištima"));
    EXPECT_TRUE(test::chooseCode(p->kontoBox(), QStringLiteral("4360")));
    EXPECT_EQ(p->title(), QStringLiteral("Pregled obaveza po ročištima"));
    ASSERT_TRUE(waitFor([p] { return p->partnersLoaded() && !p->partnerBox()->codes().isEmpty(); }));
    const qsizetype listed = p->partnerBox()->codes().size();
    EXPECT_TRUE(test::chooseCode(p->partnerBox(), p->partnerBox()->codes().first().sifra.trimmed()));
    EXPECT_TRUE(test::chooseCode(p->kontoBox(), QStringLiteral("2040")));
    EXPECT_EQ(p->title(), QStringLiteral("Pregled potraživanja po ročištima"));
    // The chosen partner goes with the account: the list is filled anew, "every partner" chosen.
    // The new list may already be in when the change returns, so its state is waited for.
    ASSERT_TRUE(waitFor([p] { return p->partnersLoaded() && !p->partnerBox()->codes().isEmpty(); }));
    EXPECT_EQ(p->partnerBox()->code(), QString());
    EXPECT_EQ(p->partnerBox()->edit()->text(), QString());
    EXPECT_NE(p->partnerBox()->codes().size(), listed);
    EXPECT_TRUE(test::chooseCode(p->kontoBox(), QStringLiteral("4360")));
    ASSERT_TRUE(waitFor([p] { return p->partnersLoaded() && !p->partnerBox()->codes().isEmpty(); }));

    p->additionalButton()->setFocus();
    QTest::keyClick(p->additionalButton(), Qt::Key_Space);
    p->sortBox()->setCurrentIndex(p->sortBox()->findData(QStringLiteral("sifra")));
    runByKeys(p);
    ASSERT_GT(p->rowCount(), 2) << p->message().toStdString();
    EXPECT_FALSE(p->parametersOpen());
    const QJsonArray rows = p->reply()["rows"].toArray();
    for (qsizetype i = 1; i < rows.size(); ++i)
        EXPECT_LT(rows[i - 1].toObject()["sifra"].toString().toInt(), rows[i].toObject()["sifra"].toString().toInt());
    const QString second = rows[1].toObject()["subanal"].toString();
    ASSERT_TRUE(test::chooseCode(p->partnerBox(), second));
    runByKeys(p);
    ASSERT_EQ(p->rowCount(), 1) << p->message().toStdString();
    EXPECT_EQ(p->reply()["rows"].toArray()[0].toObject()["subanal"].toString(), second);
    if (!p->parametersOpen())
        QTest::mouseClick(p->parametersToggle(), Qt::LeftButton);
    test::settle();
    test::saveScreenshot(p, QStringLiteral("fin_partner_rocista"));
    EXPECT_EQ(p->reply()["rows"].toArray()[0].toObject()["ukupno"], rows[1].toObject()["ukupno"]);
    // Its PDF: a sound file whose text holds the title with its diacritics, the partner, the total.
    const QString target = m_dir.filePath(QStringLiteral("rocista.pdf"));
    saveReportsTo([target](const QString&, FinReportFileFormat) { return target; });
    p->exportReport(FinReportFileFormat::Pdf);
    ASSERT_TRUE(waitFor([&] { return QFile(target).size() > 0; })) << p->message().toStdString();
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    EXPECT_EQ(test::tools::qpdfProblems(pdf), "");
    const QString text = test::tools::pdfText(pdf);
    for (const QString& expected : {p->title(), p->reply()["rows"].toArray()[0].toObject()["naziv"].toString(),
                                    QStringLiteral("UKUPNO")})
        EXPECT_TRUE(text.contains(expected, Qt::CaseInsensitive)) << expected.toStdString() << "\n" << text.left(600).toStdString();
    // Under the firm and the title the period of the run, its two dates joined by a dash; no footer.
    const QString period = FinLedgerPage::dateText(p->datumOd()) + QStringLiteral(" — ") + FinLedgerPage::dateText(p->datumDo());
    EXPECT_TRUE(text.contains(period)) << period.toStdString() << "\n" << text.left(600).toStdString();
    EXPECT_TRUE(text.contains(m_session.firmName())) << text.left(600).toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Strana"))) << text.right(300).toStdString();
    // Back to every partner by the field emptied.
    ASSERT_TRUE(test::chooseCode(p->partnerBox(), QString()));
    runByKeys(p);
    EXPECT_EQ(p->rowCount(), rows.size());
}

// The partner reports say a reversed period in their own words before anything is asked; equal
// dates are a period.
TEST_F(PartnerReportScreen, AReversedPeriodIsRefusedInThePartnerReportsWords)
{
    auto* p = page(QStringLiteral("fin.pro_o"), QStringLiteral("2020"));
    p->setPeriod(QDate(2026, 2, 1), QDate(2026, 1, 31));
    runByKeys(p);
    EXPECT_EQ(p->message(), QStringLiteral("Datum od je posle datuma do."));
    EXPECT_FALSE(p->hasResult());
    // The message stands whole under the panel, as text the operator can select and copy.
    auto* line = p->findChild<QLabel*>(QStringLiteral("finReportMessage"));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), QStringLiteral("Datum od je posle datuma do."));
    EXPECT_TRUE(line->textInteractionFlags() & Qt::TextSelectableByMouse);
    p->setPeriod(QDate(2026, 1, 31), QDate(2026, 1, 31));
    runByKeys(p);
    ASSERT_TRUE(waitFor([&] { return !p->loading(); }));
    EXPECT_NE(p->message(), QStringLiteral("Datum od je posle datuma do."));
}

namespace {

// Enter on the account takes the typed code and moves on; Enter on the field it moved to, left
// alone, runs the report as "Prikaži" does.
TEST_F(PartnerReportScreen, EnterOnTheAccountTakesItsCodeAndEnterOnTheNextFieldRunsTheReport)
{
    auto* p = place(new FinPartnerReportPage(m_session, QStringLiteral("fin.prnd")));
    p->field(QStringLiteral("dani"))->setText(QStringLiteral("60"));
    const int before = p->runsEnded();
    QLineEdit* konto = p->kontoBox()->edit();
    konto->setFocus();
    QTest::keyClicks(konto, QStringLiteral("4360"));
    QTest::keyClick(konto, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return p->kontoBox()->code() == u"4360" && !konto->hasFocus(); }));
    EXPECT_EQ(p->runsEnded(), before) << "the account's Enter only takes its code";
    QWidget* next = QApplication::focusWidget();
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(p->isAncestorOf(next));
    QTest::keyClick(next, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return p->runsEnded() > before && !p->loading(); })) << p->message().toStdString();
    EXPECT_GT(p->rowCount(), 0) << p->message().toStdString();
}

} // namespace

// "rocista" read as whole numbers in the typed order, blanks and a sign allowed; an empty piece or
// one that is no number refuses the whole text.
TEST(PartnerReportBands, AreWholeNumbersInTheTypedOrder)
{
    const struct
    {
        const char* text;
        std::optional<QList<int>> bands;
    } cases[] = {
        {"90,30, 60", QList<int>{90, 30, 60}}, {" 15 ,+30,45", QList<int>{15, 30, 45}}, {"15,15", QList<int>{15, 15}},
        {"15,,30", std::nullopt},              {"15,30,", std::nullopt},                {"", std::nullopt},
        {"15,3o", std::nullopt},               {"1.5", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(finAgeingBands(QString::fromUtf8(c.text)), c.bands);
        EXPECT_EQ(finAgeingBandsError(QString::fromUtf8(c.text)).isEmpty(), c.bands.has_value());
    }
    EXPECT_EQ(finAgeingBandsError(QStringLiteral("15,3o")), QStringLiteral("Neispravan broj u ročištima: „3o”. Ročišta su celi brojevi dana odvojeni zarezom."));
}

// A band or a due date that cannot be read stops the run before any request, with its own message;
// bands the server does not take (not rising) come back as its refusal.
TEST_F(PartnerReportScreen, BandsAndTheDueDateAreReadBeforeAnyRequest)
{
    auto* p = place(new FinPartnerReportPage(m_session, QStringLiteral("fin.pro_rocista")));
    EXPECT_TRUE(test::chooseCode(p->kontoBox(), QStringLiteral("4360")));
    ASSERT_TRUE(waitFor([p] { return p->partnersLoaded(); }));
    ASSERT_NE(p->field(QStringLiteral("rocista")), nullptr);
    ASSERT_NE(p->field(QStringLiteral("datum_valute")), nullptr);
    p->field(QStringLiteral("rocista"))->setText(QStringLiteral("90,30, 60"));
    QJsonArray bands{90, 30, 60};
    EXPECT_EQ(sent(p->request(), "rocista"), QJsonValue(bands));

    p->field(QStringLiteral("rocista"))->setText(QStringLiteral("15,,30"));
    runByKeys(p);
    EXPECT_EQ(p->message(), QStringLiteral("Neispravan broj u ročištima: „”. Ročišta su celi brojevi dana odvojeni zarezom."));
    EXPECT_TRUE(p->reply().isEmpty());

    p->field(QStringLiteral("rocista"))->setText(QStringLiteral("15,30"));
    const QString due = p->field(QStringLiteral("datum_valute"))->text();
    p->field(QStringLiteral("datum_valute"))->setText(QStringLiteral("31.02.2026"));
    runByKeys(p);
    EXPECT_EQ(p->message(), QStringLiteral("Neispravan datum: 31.02.2026"));
    EXPECT_TRUE(p->reply().isEmpty());
    test::saveScreenshot(p, QStringLiteral("fin_partner_bad_due_date"));

    p->field(QStringLiteral("datum_valute"))->setText(due);
    p->field(QStringLiteral("rocista"))->setText(QStringLiteral("90,30"));
    runByKeys(p);
    EXPECT_EQ(p->message(), QStringLiteral("Ročišta unesite kao rastuće brojeve dana odvojene zarezom (15,30,45)."));
}
