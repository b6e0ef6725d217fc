// "Rekapitulacija partnera" as a user meets it, against the running server: the refusals, the
// partners of 2020 with the opening kind and their total, sorting by a balance, the counter column,
// the workbook read back by a spreadsheet library (numbers, format 164, merges, the sheet name,
// the total row bold by its place), and Enter opening the partner's card run at once.

#include "finance/partner_reports/fin_rekapitulacija_partnera_page.h"
#include "finance/partner_reports/fin_partner_page_parts.h"
#include "finance/partner_reports/fin_partner_page_test_support.h"
#include "testing/zuv_server_tool_checks.h"

#include "app/export/zuv_export_test_support.h"
#include "code_lists/common/zuv_code_list_field_test_support.h"
#include "finance/report_output/fin_fake_mail_client.h"
#include "testing/zuv_session_test_support.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace zuv;

namespace {

using test::waitFor;

class RekapitulacijaScreen : public test::PartnerPageSuite
{
protected:
    FinRekapitulacijaPartneraPage* page(const QString& konto = {}) { return place(new FinRekapitulacijaPartneraPage(m_session, konto)); }
};

TEST_F(RekapitulacijaScreen, RefusesWithoutAnAccountOrWithThePeriodReversed)
{
    auto* p = page();
    runByKeys(p);
    EXPECT_EQ(p->message(), QStringLiteral("Izaberite konto iz ponuđene liste."));
    p->setPeriod(QDate(2026, 3, 1), QDate(2026, 2, 1));
    runByKeys(p);
    EXPECT_EQ(p->message(), QStringLiteral("Period od ne može biti posle Perioda do."));
    EXPECT_FALSE(p->hasResult());
}

TEST_F(RekapitulacijaScreen, PartnersOfTheAccountWithTheirTotalSortsAndWorkbook)
{
    auto* p = page(QStringLiteral("2020"));
    EXPECT_TRUE(p->showButton()->hasFocus());
    runByKeys(p);
    ASSERT_GT(p->rowCount(), 0) << p->message().toStdString();
    EXPECT_EQ(p->psnalLine()->text(), QStringLiteral("Nalog početnog stanja: 90"));
    ZuvDecimal tDug;
    for (int i = 0; i < p->rowCount(); ++i)
        tDug = tDug + p->display().row(i).tDug;
    EXPECT_EQ(p->totalView()->model()->index(0, 1).data().toString(), QStringLiteral("UKUPNO"));
    EXPECT_EQ(p->totalView()->model()->index(0, 6).data().toString(), zuvAmountText(tDug));
    // A find that matches no partner says so in the partners' words.
    p->selectRow(1);
    findByKeys(p, QStringLiteral("nema-takvog-partnera"));
    ASSERT_TRUE(waitFor([p] { return test::transientMessage(p->window()) == u"Partner nije pronađen u tabeli."; })) << p->message().toStdString();
    EXPECT_EQ(p->selectedRow(), std::optional<int>(1));
    // "Saldo dug." orders by the balance, equal balances by code; again the other way.
    QHeaderView* header = p->table()->horizontalHeader();
    const QPoint saldo(header->sectionViewportPosition(8) + 10, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, saldo);
    ASSERT_EQ(p->display().sortField(), FinRekapSortField::SaldoDug);
    for (int i = 1; i < p->rowCount(); ++i)
        EXPECT_LE(p->display().row(i - 1).sDug.compareTo(p->display().row(i).sDug), 0);
    // A sortable heading names the order a click gives; the opening balances do not sort.
    const auto tip = [p](int column) { return p->table()->model()->headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString(); };
    EXPECT_EQ(tip(8), QStringLiteral("Sortiraj po saldu dugu — opadajuće"));
    EXPECT_EQ(tip(6), QStringLiteral("Sortiraj po ukupnom dugu — rastuće"));
    EXPECT_EQ(tip(2), QString());
    EXPECT_EQ(p->countLine()->text(), QStringLiteral("Broj stavki: %1").arg(p->rowCount()));
    EXPECT_FALSE(p->countLine()->isHidden());
    EXPECT_EQ(p->findButton()->toolTip(), QStringLiteral("Pronađi partnera u tabeli"));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, saldo);
    EXPECT_FALSE(p->display().ascending());
    // The counter column, then the workbook with it.
    QTest::mouseClick(p->parametersToggle(), Qt::LeftButton);
    p->extraOptionsToggle()->setFocus();
    QTest::keyClick(p->extraOptionsToggle(), Qt::Key_Space);
    ASSERT_TRUE(waitFor([p] { return p->option(QStringLiteral("prikaz_brojaca_promena"))->isVisible(); }));
    p->option(QStringLiteral("prikaz_brojaca_promena"))->click();
    ASSERT_EQ(p->table()->model()->headerData(10, Qt::Horizontal).toString(), QStringLiteral("Brojač"));
    test::settle();
    test::saveScreenshot(p, QStringLiteral("fin_rekapitulacija_partnera"));
    const QString target = m_dir.filePath(QStringLiteral("rekap.xlsx"));
    saveReportsTo([target](const QString&, FinReportFileFormat) { return target; });
    p->exportReport(FinReportFileFormat::Excel);
    ASSERT_TRUE(waitFor([&] { return QFile::exists(target); })) << p->message().toStdString();
    int code = -1;
    QString errors;
    const QString out = test::runTool(test::systemPython(),
                                      {QStringLiteral("-c"), QStringLiteral(R"(import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
last = ws.max_row
print(ws.title)
print(sorted(str(r) for r in ws.merged_cells.ranges))
print(ws['A1'].value, ws['A1'].font.b, ws['A4'].value, ws['K4'].value)
print(ws['C5'].data_type, ws['C5'].number_format, ws['K5'].data_type)
print(ws.cell(row=last, column=2).value, ws.cell(row=last, column=2).font.b, ws.cell(row=last, column=7).font.b)
print('%.2f' % ws.cell(row=last, column=7).value)
)"),
                                       target},
                                      &code, &errors);
    ASSERT_EQ(code, 0) << errors.toStdString();
    EXPECT_EQ(out.split(u'\n', Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("Rekapitulacija partnera"), QStringLiteral("['A1:K1', 'A2:K2']"),
                           QStringLiteral("REKAPITULACIJA PARTNERA True Sifra Brojač"), QStringLiteral("n #,##0.00;[Red]-#,##0.00 n"),
                           QStringLiteral("UKUPNO True True"), tDug.toFixed(2)}))
        << out.toStdString();
    // The office suite reads the same workbook: the title, the diacritics, the total row.
    const QString csv = test::officeCsv(target);
    ASSERT_FALSE(csv.isEmpty());
    EXPECT_TRUE(csv.startsWith(QStringLiteral("\"REKAPITULACIJA PARTNERA\""))) << csv.left(200).toStdString();
    EXPECT_TRUE(csv.contains(QStringLiteral("Brojač"))) << csv.left(400).toStdString();
    EXPECT_TRUE(csv.contains(QStringLiteral("UKUPNO"))) << csv.right(400).toStdString();
}

// The rows are headed by the report's name with the magnifier after it and their count at the
// right; every sortable heading carries its order mark, the arrow following its field into the
// short set.
TEST_F(RekapitulacijaScreen, TheRowsAreHeadedByTheReportsNameWithItsFindAndEveryOrderMark)
{
    auto* p = page(QStringLiteral("2020"));
    auto* line = p->findChild<QWidget*>(QStringLiteral("finRekapTitleLine"));
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->isVisible());
    runByKeys(p);
    ASSERT_GT(p->rowCount(), 0) << p->message().toStdString();
    ASSERT_TRUE(waitFor([line] { return line->isVisible(); }));
    test::settle();
    auto* caption = p->findChild<QLabel*>(QStringLiteral("finRekapCaption"));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), QStringLiteral("Rekapitulacija partnera"));
    EXPECT_TRUE(caption->font().bold());
    QPushButton* find = p->findButton();
    EXPECT_EQ(find->parentWidget(), line);
    EXPECT_TRUE(find->text().isEmpty());
    EXPECT_FALSE(find->icon().isNull());
    EXPECT_TRUE(find->isEnabled());
    const int gap = find->x() - caption->geometry().right();
    EXPECT_GT(gap, 0);
    EXPECT_LT(gap, 24);
    EXPECT_EQ(p->countLine()->parentWidget(), line);
    EXPECT_GT(p->countLine()->x(), find->geometry().right());

    auto* header = dynamic_cast<FinGroupedHeader*>(p->table()->horizontalHeader());
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->height(), 52);
    // Every partner's row and the total row under them are 48 high as shown; a page of rows is
    // counted in them.
    for (int row = 0; row < p->rowCount(); ++row)
        EXPECT_EQ(p->table()->rowHeight(row), 48) << row;
    EXPECT_EQ(p->totalView()->rowHeight(0), 48);
    EXPECT_GE(p->totalView()->viewport()->height(), 48);
    const int page = std::clamp(p->table()->viewport()->height() / 48, 1, 200);
    p->table()->setFocus();
    p->selectRow(0);
    QTest::keyClick(p->table(), Qt::Key_PageDown);
    EXPECT_EQ(p->selectedRow(), std::optional<int>(std::min(page, p->rowCount() - 1)));
    EXPECT_TRUE(p->table()->horizontalScrollBar()->isVisible());
    using Mark = FinGroupedHeader::SortMark;
    EXPECT_EQ(header->sortMark(0), Mark::Ascending);
    EXPECT_EQ(header->sortMark(1), Mark::Neutral);
    for (int column : {2, 3, 4, 5})
        EXPECT_EQ(header->sortMark(column), Mark::None) << column;
    for (int column : {6, 7, 8, 9})
        EXPECT_EQ(header->sortMark(column), Mark::Neutral) << column;
    const QPoint ukupnoDug(header->sectionViewportPosition(6) + 10, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, ukupnoDug);
    EXPECT_EQ(header->sortMark(6), Mark::Ascending);
    EXPECT_EQ(header->sortMark(0), Mark::Neutral);
    test::saveScreenshot(p, QStringLiteral("fin_rekapitulacija_partnera_title_line"));
    // In the short set "Duguje" is the total debit: it carries the arrow.
    QTest::mouseClick(p->parametersToggle(), Qt::LeftButton);
    QCheckBox* shortBox = p->option(QStringLiteral("skracen_prikaz"));
    ASSERT_TRUE(waitFor([shortBox] { return shortBox->isVisible(); }));
    shortBox->click();
    ASSERT_EQ(p->table()->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Duguje"));
    EXPECT_EQ(header->sortMark(2), Mark::Ascending);
    EXPECT_EQ(header->sortMark(0), Mark::Neutral);
    shortBox->click();
    EXPECT_EQ(header->sortMark(6), Mark::Ascending);
}

// "Dodatne opcije" holds the order-kind filter, the two options and, beside the shown ones, the
// by-order-date box; folded at start, its header opens and closes it by keys; the fields wrap on a
// narrow window and the period fields carry their calendar icon.
TEST_F(RekapitulacijaScreen, TheExtraOptionsFoldAndTheFieldsWrap)
{
    auto* p = page(QStringLiteral("2020"));
    ASSERT_TRUE(waitFor([p] { return !p->loading(); })) << p->message().toStdString();
    auto* vnal = p->findChild<QPushButton*>(QStringLiteral("finRekapVnal"));
    ASSERT_NE(vnal, nullptr);
    QCheckBox* byOrderDate = p->option(QStringLiteral("pregled_po_datumu_naloga"));
    EXPECT_FALSE(p->extraOptionsOpen());
    for (QWidget* w : {static_cast<QWidget*>(vnal), static_cast<QWidget*>(byOrderDate), static_cast<QWidget*>(p->option(QStringLiteral("ignorisi_partnere_na_nuli")))})
        EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(p->option(QStringLiteral("skracen_prikaz"))->isVisible());
    for (const char* name : {"finPeriodOd", "finPeriodDo", "report-show-action"})
        EXPECT_FALSE(p->findChild<QPushButton*>(QString::fromLatin1(name))->icon().isNull()) << name;
    p->extraOptionsToggle()->setFocus();
    QTest::keyClick(p->extraOptionsToggle(), Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return vnal->isVisible() && byOrderDate->isVisible(); }));
    EXPECT_TRUE(p->option(QStringLiteral("prikaz_brojaca_promena"))->isVisible());
    test::settle();
    test::saveScreenshot(p, QStringLiteral("fin_rekapitulacija_partnera_options"));

    auto* fields = p->findChild<QWidget*>(QStringLiteral("finRekapFields"));
    ASSERT_NE(fields, nullptr);
    const int oneLine = fields->height();
    m_window->resize(560, 900);
    ASSERT_TRUE(waitFor([&] { return fields->height() > oneLine; }));
    EXPECT_LE(fields->width(), 560);
    test::settle();
    test::saveScreenshot(p, QStringLiteral("fin_rekapitulacija_partnera_narrow"));

    QTest::keyClick(p->extraOptionsToggle(), Qt::Key_Space);
    EXPECT_FALSE(p->extraOptionsOpen());
    EXPECT_FALSE(vnal->isVisible());
    EXPECT_FALSE(byOrderDate->isVisible());
}

TEST_F(RekapitulacijaScreen, EnterOpensThePartnersCardAtOnce)
{
    auto* p = page(QStringLiteral("2020"));
    runByKeys(p);
    ASSERT_GT(p->rowCount(), 0);
    p->selectRow(0);
    p->table()->setFocus();
    const FinBrutoBilansRow partner = p->display().row(0);
    QTest::keyClick(p->table(), Qt::Key_Return);
    FinKarticaPage* card = nullptr;
    ASSERT_TRUE(waitFor([&card] {
        card = test::visibleTopLevel<FinKarticaPage>(QStringLiteral("_FinKarticaPartneraPageState"));
        return card && card->hasResult() && !card->loading();
    })) << (card ? card->message().toStdString() : std::string("no card"));
    EXPECT_EQ(card->kontoCode(), QStringLiteral("2020"));
    EXPECT_EQ(card->partnerCode(), partner.konto.trimmed());
    // The card's last balance is the partner's balance in the recapitulation.
    EXPECT_EQ(finAmount(card->balances().back()), finAmount(partner.sDug - partner.sPot));
}

// "Pošalji email": the form with the report's name, the workbook handed to a stand-in e-mail client
// on PATH, which records the subject and the file it is given.
// The PDF is the finance reports' own page: the firm's name, PIB and address with the title,
// the period under them, the stamp once and "Strana x/y"; the counts at the right of their column.
TEST_F(RekapitulacijaScreen, ThePdfCarriesTheFinanceReportsHeaderAndPageCount)
{
    auto* p = page(QStringLiteral("2020"));
    runByKeys(p);
    ASSERT_GT(p->rowCount(), 0) << p->message().toStdString();
    const QString target = m_dir.filePath(QStringLiteral("rekap.pdf"));
    saveReportsTo([target](const QString&, FinReportFileFormat) { return target; });
    p->exportReport(FinReportFileFormat::Pdf);
    ASSERT_TRUE(waitFor([&] { return QFile(target).size() > 0; })) << p->message().toStdString();
    saveReportsTo({});
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    EXPECT_EQ(test::tools::qpdfProblems(pdf), "");
    const QString text = test::tools::pdfText(pdf);
    const QString period = QStringLiteral("Period: ") + p->datumOd().toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" - ")
                           + p->datumDo().toString(QStringLiteral("dd.MM.yyyy"));
    for (const QString& expected : {QStringLiteral("REKAPITULACIJA PARTNERA"), m_session.firmName().trimmed(), QStringLiteral("PIB: "), period,
                                    QStringLiteral("UKUPNO"), QStringLiteral("Strana 1/")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.left(600).toStdString();
    EXPECT_EQ(text.count(QStringLiteral("Izrađeno: ")), 1) << text.left(600).toStdString();
}

TEST_F(RekapitulacijaScreen, TheEmailHandsTheWorkbookToTheMailClient)
{
    auto* p = page(QStringLiteral("2020"));
    runByKeys(p);
    ASSERT_GT(p->rowCount(), 0);
    const test::FakeMailClient client(m_dir.filePath(QStringLiteral("bin")));
    p->sendReportEmail();
    ZuvConfirmDialog* form = nullptr;
    ASSERT_TRUE(waitFor([&form] { return (form = test::visibleTopLevel<ZuvConfirmDialog>(QStringLiteral("finEmailDialog"))) != nullptr; }));
    EXPECT_TRUE(form->findChild<QPlainTextEdit*>(QStringLiteral("finEmailBody"))->toPlainText().contains(QStringLiteral("REKAPITULACIJA PARTNERA")));
    QTest::keyClicks(form->findChild<QLineEdit*>(QStringLiteral("finEmailTo")), QStringLiteral("partner42@example.invalid"));
    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("finEmailPrepare")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([p] { return p->message() == finEmailDoneText(); })) << p->message().toStdString();
    QFile args(client.argsFile("xdg-email"));
    ASSERT_TRUE(waitFor([&args] { return args.exists() && args.size() > 0; }));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    const QStringList got = QString::fromUtf8(args.readAll()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(got.value(got.indexOf(QStringLiteral("--subject")) + 1), QStringLiteral("REKAPITULACIJA PARTNERA"));
    EXPECT_EQ(got.last(), QStringLiteral("partner42@example.invalid"));
    // The file is shown in its private folder, named after the report and the year.
    QFile shown(client.argsFile("xdg-open"));
    ASSERT_TRUE(waitFor([&shown] { return shown.exists() && shown.size() > 0; }));
    ASSERT_TRUE(shown.open(QIODevice::ReadOnly));
    const QString folder = QString::fromUtf8(shown.readAll()).trimmed();
    const QStringList files = QDir(folder).entryList(QDir::Files);
    EXPECT_TRUE(std::any_of(files.begin(), files.end(), [](const QString& f) { return f.startsWith(QStringLiteral("Rekapitulacija_partnera_2026")); }))
        << folder.toStdString() << " " << files.join(u' ').toStdString();
}

} // namespace
