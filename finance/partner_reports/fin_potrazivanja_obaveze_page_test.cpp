// "Potraživanja i obaveze" as a user meets it, against the running server: the refusals before a
// request, receivables of 2020 and payables of 4350 run by keys with their totals, a header
// sorting the table, Enter drilling into a partner's open items with the parameters of the report
// on screen, the workbook saved, and a representative's operator kept to his partners.
// Screenshots go to the build folder.

#include "finance/partner_reports/fin_potrazivanja_obaveze_page.h"
#include "finance/partner_reports/fin_partner_page_test_support.h"

#include "app/export/zuv_export_test_support.h"
#include "code_lists/common/zuv_code_list_field_test_support.h"
#include "app/server/server_test_support.h"
#include "testing/zuv_server_tool_checks.h"
#include "testing/zuv_session_test_support.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "reports/screens/zuv_report_presentation.h"

#include "ui/desktop/table_window_preferences.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_keyboard_state.h"
#include "ui/desktop/zuv_inner_window_frame.h"
#include "ui/desktop/zuv_window_navigator.h"
#include "app/desktop/zuv_app_desktop_session.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QTableView>
#include <QTemporaryDir>
#include <QMenu>
#include <QFont>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <numeric>

using namespace zuv;

namespace {

using test::waitFor;

class PotrazivanjaObavezeScreen : public test::PartnerPageSuite
{
protected:
    FinPotrazivanjaObavezePage* page(const QString& konto = {}, const AppSession* session = nullptr)
    {
        return place(new FinPotrazivanjaObavezePage(session ? *session : m_session, konto));
    }
    static QString cell(FinPotrazivanjaObavezePage* p, int row, int column)
    {
        return p->table()->model()->index(row, column).data().toString();
    }
    // A saved workbook as a spreadsheet library reads it: the sheet's name, then each non-empty
    // row's texts joined by "|".
    static QStringList sheetRows(const QString& path)
    {
        const QString script = QStringLiteral("import sys, openpyxl\nws = openpyxl.load_workbook(sys.argv[1]).active\nprint(ws.title)\n"
                                              "for r in ws.iter_rows(values_only=True):\n"
                                              "    t = [('' if v is None else str(v)) for v in r]\n"
                                              "    while t and not t[-1]: t.pop()\n"
                                              "    if t: print('|'.join(t))\n");
        int code = -1;
        QString errors;
        const QString out = test::runTool(test::systemPython(), {QStringLiteral("-c"), script, path}, &code, &errors);
        EXPECT_EQ(code, 0) << errors.toStdString();
        return out.split(u'\n', Qt::SkipEmptyParts);
    }
};

// The parameters stand 4 under their header "Parametri izveštaja", as laid out on screen at 1500
// and at 640 wide.
TEST_F(PotrazivanjaObavezeScreen, TheParametersStandFourUnderTheirHeader)
{
    auto* p = page();
    auto* pane = p->findChild<QWidget*>(QStringLiteral("finPoParameters"));
    ASSERT_NE(pane, nullptr);
    for (const int width : {1500, 640}) {
        SCOPED_TRACE(width);
        m_window->resize(width, 900);
        const auto gap = [p, pane] {
            const QWidget* header = p->parametersToggle();
            const int headerBottom = header->mapTo(p, QPoint(0, header->height())).y();
            return pane->mapTo(p, QPoint(0, 0)).y() - headerBottom;
        };
        EXPECT_TRUE(waitFor([&] { return p->width() <= width && pane->isVisible() && gap() == 4; })) << gap();
        test::settle();
        test::saveScreenshot(m_window.get(), QStringLiteral("fin_potrazivanja_parametri_%1").arg(width));
    }
}

TEST_F(PotrazivanjaObavezeScreen, RefusesWithoutAnAccountOrWithThePeriodReversed)
{
    auto* p = page();
    EXPECT_FALSE(p->kontoBox()->hasChoice());
    EXPECT_EQ(p->kontoBox()->edit()->text(), QString());
    EXPECT_GT(p->kontoBox()->codes().size(), 1);
    runByKeys(p);
    EXPECT_EQ(p->message(), QStringLiteral("Izaberite konto partnera."));
    EXPECT_FALSE(p->hasResult());
    EXPECT_TRUE(test::chooseCode(p->kontoBox(), QStringLiteral("2020")));
    p->setPeriod(QDate(2026, 3, 1), QDate(2026, 2, 1));
    runByKeys(p);
    EXPECT_EQ(p->message(), QStringLiteral("Period od ne može biti posle perioda do."));
    EXPECT_FALSE(p->hasResult());
    // Equal ends are a period.
    p->setPeriod(QDate(2026, 1, 1), QDate(2026, 1, 1));
    runByKeys(p);
    EXPECT_TRUE(p->hasResult()) << p->message().toStdString();
}

TEST_F(PotrazivanjaObavezeScreen, ReceivablesAndPayablesShowTheirPartnersTotalsAndOrder)
{
    for (const char* konto : {"2020", "4350"}) {
        auto* p = page(QString::fromLatin1(konto));
        ASSERT_EQ(p->kontoBox()->edit()->text(), QString::fromLatin1(konto));
        EXPECT_TRUE(p->showButton()->hasFocus());
        runByKeys(p);
        ASSERT_GT(p->rowCount(), 0) << p->message().toStdString();
        EXPECT_EQ(p->display().receivable(), konto[0] == '2');
        EXPECT_EQ(p->countLine()->text(), QStringLiteral("Broj stavki: %1").arg(p->rowCount()));
        // The two parts head their three columns each, named after the account's side, as the
        // caption over the table is.
        EXPECT_EQ(p->table()->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Zaduženje"));
        // Amount headings stand centred over their right-aligned cells, text headings at the left;
        // the rows are 48 high.
        const auto align = [p](int column) { return p->table()->model()->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask; };
        EXPECT_EQ(align(0), int(Qt::AlignLeft));
        EXPECT_EQ(align(1), int(Qt::AlignLeft));
        EXPECT_EQ(align(2), int(Qt::AlignHCenter));
        EXPECT_EQ(align(7), int(Qt::AlignHCenter));
        EXPECT_EQ(p->table()->model()->index(0, 2).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask, int(Qt::AlignRight));
        EXPECT_EQ(p->table()->rowHeight(0), 48);
        const bool receivable = konto[0] == '2';
        EXPECT_EQ(p->groupedHeader()->groupOf(2), receivable ? QStringLiteral("Potraživanja sa istekom valute") : QStringLiteral("Dug sa istekom valute"));
        EXPECT_EQ(p->groupedHeader()->groupOf(7), receivable ? QStringLiteral("Potraživanja u valuti") : QStringLiteral("Dug u valuti"));
        EXPECT_TRUE(p->groupedHeader()->groupOf(1).isEmpty());
        EXPECT_EQ(p->captionLine()->text(), receivable ? QStringLiteral("Nenaplaćena potraživanja") : QStringLiteral("Neplaćene obaveze"));
        EXPECT_EQ(p->findButton()->toolTip(), QStringLiteral("Pronađi partnera u tabeli"));
        // The total line sums the rows shown.
        ZuvDecimal overdue;
        for (int r = 0; r < p->rowCount(); ++r)
            overdue = overdue + p->display().amounts(r).isteklaOstatak;
        EXPECT_EQ(p->totalView()->model()->index(0, 1).data().toString(), QStringLiteral("UKUPNO"));
        EXPECT_EQ(p->totalView()->model()->index(0, 4).data().toString(), finPartnerMoney(overdue));
        EXPECT_EQ(p->display().totalCells().at(4), finPartnerMoney(overdue));
        // The totals in semi-bold, with no scroll bar of their own: the room of the rows' bar stays
        // empty so that their cells stand under the rows'.
        EXPECT_EQ(p->totalView()->model()->index(0, 4).data(Qt::FontRole).value<QFont>().weight(), QFont::DemiBold);
        EXPECT_EQ(p->totalView()->verticalScrollBar()->objectName(), QStringLiteral("finTotalsBarRoom"));
        // Codes in their order; the name's header orders by name, again the other way.
        for (int r = 1; r < p->rowCount(); ++r)
            EXPECT_LT(finPartnerCodeCompare(p->display().row(r - 1).sifra, p->display().row(r).sifra), 0);
        QHeaderView* header = p->table()->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(1) + 10, header->height() / 2));
        EXPECT_EQ(p->display().sortField(), FinPoSortField::Naziv);
        // A sortable heading's tooltip names the order a click gives; the others have none.
        const auto tip = [p](int column) { return p->table()->model()->headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString(); };
        EXPECT_EQ(tip(1), QStringLiteral("Sortiraj po nazivu — opadajuće"));
        EXPECT_EQ(tip(4), QStringLiteral("Sortiraj po ostatku sa istekom valute — rastuće"));
        EXPECT_EQ(tip(2), QString());
        // The order marks: the arrow on the current column, the neutral mark on the other sortable ones.
        using Mark = FinGroupedHeader::SortMark;
        EXPECT_EQ(p->groupedHeader()->sortMark(1), Mark::Ascending);
        EXPECT_EQ(p->groupedHeader()->sortMark(0), Mark::Neutral);
        EXPECT_EQ(p->groupedHeader()->sortMark(4), Mark::Neutral);
        EXPECT_EQ(p->groupedHeader()->sortMark(2), Mark::None);
        // Each mark a 16-pixel icon right after its label, within the cell; none where nothing sorts.
        for (int column : {0, 1, 4}) {
            const QRect icon = p->groupedHeader()->sortIconRect(column);
            const int left = header->sectionViewportPosition(column);
            EXPECT_EQ(icon.size(), QSize(16, 16)) << column;
            EXPECT_GT(icon.left(), left) << column;
            EXPECT_LE(icon.right(), left + header->sectionSize(column)) << column;
        }
        EXPECT_LT(p->groupedHeader()->sortIconRect(1).left(), header->sectionViewportPosition(1) + header->sectionSize(1) / 2)
            << "the name's mark follows its label, not the cell's end";
        EXPECT_TRUE(p->groupedHeader()->sortIconRect(2).isNull());
        for (int r = 1; r < p->rowCount(); ++r)
            EXPECT_LE(cell(p, r - 1, 1).toLower(), cell(p, r, 1).toLower());
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(1) + 10, header->height() / 2));
        EXPECT_FALSE(p->display().ascending());
        EXPECT_EQ(p->groupedHeader()->sortMark(1), FinGroupedHeader::SortMark::Descending);
        if (konto[0] == '2') {
            // The PDF: the title, the parts over their columns, the pages counted.
            const QString target = m_dir.filePath(QStringLiteral("potrazivanja.pdf"));
            saveReportsTo([target](const QString&, FinReportFileFormat) { return target; });
            p->exportReport(FinReportFileFormat::Pdf);
            ASSERT_TRUE(waitFor([&] { return QFile::exists(target); })) << p->message().toStdString();
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray pdf = file.readAll();
            EXPECT_EQ(test::tools::qpdfProblems(pdf), "");
            const QString text = test::tools::pdfText(pdf);
            for (const char* expected : {"NENAPLAĆENA POTRAŽIVANJA", "Potraživanja sa istekom valute", "Potraživanja u valuti", "Strana 1/", "UKUPNO"})
                EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.left(500).toStdString();
            test::settle();
            test::saveScreenshot(p, QStringLiteral("fin_potrazivanja_full"));
            QTest::mouseClick(p->parametersToggle(), Qt::LeftButton);
            p->option(QStringLiteral("skracen"))->click();
            EXPECT_EQ(p->table()->model()->columnCount(), 4);
            test::settle();
            test::saveScreenshot(p, QStringLiteral("fin_potrazivanja_short"));
            p->option(QStringLiteral("skracen"))->click();
        }
        // "Pronađi" by keys: a part of a name in other letters selects its first row; a text no
        // row holds says so and leaves the selection.
        const auto find = [this, p](const QString& typed) { findByKeys(p, typed); };
        // A word of the last partner's name typed in capitals (letters the keyboard sends alike).
        QString word;
        for (int r = p->rowCount() - 1; r >= 0 && word.isEmpty(); --r)
            for (const QString& w : p->display().row(r).naziv.split(u' '))
                if (w.size() >= 4 && std::all_of(w.begin(), w.end(), [](QChar c) { return c.unicode() < 128 && c.isLetter(); }))
                    word = w.mid(1);
        ASSERT_FALSE(word.isEmpty());
        p->selectRow(0);
        find(word.toUpper());
        int expected = 0;
        while (expected < p->rowCount() && !p->display().row(expected).naziv.toLower().contains(word.toLower())
               && !p->display().row(expected).sifra.toLower().contains(word.toLower()))
            ++expected;
        ASSERT_LT(expected, p->rowCount());
        // The search runs once the dialog has answered.
        EXPECT_TRUE(waitFor([p, expected] { return p->selectedRow() == std::optional<int>(expected); }, 5000))
            << word.toStdString() << " " << p->selectedRow().value_or(-1);
        find(QStringLiteral("nema-takvog-partnera"));
        EXPECT_TRUE(waitFor([p] { return test::transientMessage(p->window()) == u"Partner nije pronađen u tabeli."; })) << p->message().toStdString();
        EXPECT_EQ(p->selectedRow(), std::optional<int>(expected));
        // The dialog is the partner's, and "Odustani" closes it with nothing.
        p->findRow();
        QWidget* dialog = nullptr;
        ASSERT_TRUE(waitFor([&dialog] { return (dialog = visibleFindDialog()) != nullptr; }));
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Pronađi partnera"));
        QStringList shown;
        for (QLabel* l : ZuvDialogSurface::of(dialog)->findChildren<QLabel*>())
            shown << l->text();
        EXPECT_TRUE(shown.contains(QStringLiteral("Pronađi partnera"))) << shown.join(u'|').toStdString();
        QPushButton* cancel = nullptr;
        for (QPushButton* b : ZuvDialogSurface::of(dialog)->findChildren<QPushButton*>())
            if (b->text() == u"Odustani")
                cancel = b;
        ASSERT_NE(cancel, nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton);
        EXPECT_TRUE(waitFor([held = QPointer<QWidget>(dialog)] { return !held || !held->isVisible(); }));
        EXPECT_EQ(p->selectedRow(), std::optional<int>(expected));
        m_window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        delete p;
    }
}

// While the page loads a turning circle stands where the table will be. The columns keep their
// widths and the table scrolls sideways when the area is narrower than them (full view, 900 wide);
// wider, they stretch in their ratio (short view, 1500 wide: 90 : 300 : 160 : 160).
TEST_F(PotrazivanjaObavezeScreen, TheColumnsKeepOrStretchTheirWidthsAndAnIndicatorStandsInWhileLoading)
{
    m_window->resize(900, 900);
    auto* p = page(QStringLiteral("2020"));
    auto* busy = p->findChild<QWidget*>(QStringLiteral("finPoBusy"));
    ASSERT_NE(busy, nullptr);
    runByKeys(p);
    ASSERT_GT(p->rowCount(), 0) << p->message().toStdString();
    EXPECT_FALSE(busy->isVisible());
    EXPECT_TRUE(p->table()->isVisible());
    // A partner's open items keep the page busy while they are shown.
    p->selectRow(0);
    p->table()->setFocus();
    QTest::keyClick(p->table(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([p] { return p->openItemsDialog() && p->openItemsDialog()->isVisible(); }));
    EXPECT_TRUE(p->loading());
    EXPECT_TRUE(busy->isVisible());
    EXPECT_FALSE(p->table()->isVisible());
    EXPECT_FALSE(p->totalView()->isVisible());
    // Nor does its exit leave while the request is open; Esc still closes the page.
    auto* pageFooter = p->findChild<FinReportFooter*>(QStringLiteral("finReportFooter"));
    ASSERT_NE(pageFooter, nullptr);
    EXPECT_FALSE(pageFooter->exitButton()->isEnabled());
    test::saveScreenshot(p, QStringLiteral("fin_potrazivanja_obaveze_loading"));
    QTest::keyClick(p->openItemsDialog(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([p] { return !p->openItemsDialog() && !p->loading(); }));
    EXPECT_FALSE(busy->isVisible());
    EXPECT_TRUE(p->table()->isVisible());
    EXPECT_TRUE(p->totalView()->isVisible());
    EXPECT_TRUE(pageFooter->exitButton()->isEnabled());
    test::settle();
    const QList<int> full{90, 300, 150, 150, 150, 150, 150, 150};
    EXPECT_EQ(p->table()->horizontalHeader()->height(), 88);
    ASSERT_LT(p->table()->viewport()->width(), 1290);
    for (int i = 0; i < full.size(); ++i) {
        EXPECT_EQ(p->table()->columnWidth(i), full[i]) << i;
        EXPECT_EQ(p->totalView()->columnWidth(i), full[i]) << i;
    }
    EXPECT_GT(p->table()->horizontalScrollBar()->maximum(), 0);
    {
        // One sideways bar under the totals moves header, rows and totals together; the rows show
        // no bar of their own between them and the totals.
        QScrollBar* sideways = p->sidewaysBar();
        ASSERT_NE(sideways, nullptr);
        EXPECT_TRUE(sideways->isVisible());
        EXPECT_FALSE(p->table()->horizontalScrollBar()->isVisible());
        const auto top = [p](const QWidget* w) { return w->mapTo(p, QPoint(0, 0)).y(); };
        EXPECT_GE(top(sideways), top(p->totalView()) + p->totalView()->height());
        EXPECT_EQ(sideways->maximum(), p->table()->horizontalScrollBar()->maximum());
        sideways->setFocus();
        QTest::keyClick(sideways, Qt::Key_End);
        ASSERT_TRUE(waitFor([&] { return p->table()->horizontalScrollBar()->value() == sideways->maximum(); }));
        EXPECT_EQ(p->totalView()->horizontalScrollBar()->value(), p->table()->horizontalScrollBar()->value());
        test::saveScreenshot(p, QStringLiteral("fin_potrazivanja_obaveze_sideways"));
        QTest::keyClick(sideways, Qt::Key_Home);
        ASSERT_TRUE(waitFor([&] { return p->table()->horizontalScrollBar()->value() == 0; }));
    }

    m_window->resize(1500, 900);
    p->option(QStringLiteral("skracen"))->click();
    ASSERT_TRUE(waitFor([p] { return p->table()->model()->columnCount() == 4 && p->table()->viewport()->width() > 1000; }));
    test::settle();
    const int room = p->table()->viewport()->width();
    const QList<int> shortWidths{90, 300, 160, 160};
    for (int i = 0; i < shortWidths.size(); ++i) {
        EXPECT_EQ(p->table()->columnWidth(i), int(shortWidths[i] * double(room) / 710)) << i;
        EXPECT_EQ(p->totalView()->columnWidth(i), p->table()->columnWidth(i)) << i;
    }
    // The short view's headings are one row, 53 high; the full view's two rows 88.
    EXPECT_EQ(p->table()->horizontalHeader()->height(), 53);
    // Its sideways scrollbar stands also while the columns fit.
    EXPECT_TRUE(p->sidewaysBar()->isVisible());
    EXPECT_EQ(p->sidewaysBar()->maximum(), 0);
    test::saveScreenshot(p, QStringLiteral("fin_potrazivanja_obaveze_short_stretched"));
    p->option(QStringLiteral("skracen"))->click();
}

TEST_F(PotrazivanjaObavezeScreen, TheParametersWrapTheRarerOptionsFoldAndTheFindFollowsTheCaption)
{
    m_window->resize(760, 900);
    auto* p = page(QStringLiteral("2020"));
    test::settle();
    // Every field stands whole inside the narrow window, the lines wrapped.
    auto* fields = p->findChild<QWidget*>(QStringLiteral("finPoFields"));
    ASSERT_NE(fields, nullptr);
    ASSERT_TRUE(waitFor([fields] { return fields->isVisible(); }));
    EXPECT_LE(fields->mapTo(p, QPoint(fields->width(), 0)).x(), p->width());
    int lines = 0;
    int lastTop = -1;
    for (QWidget* child : fields->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isHidden())
            continue;
        EXPECT_GE(child->x(), 0) << child->objectName().toStdString();
        EXPECT_LE(child->geometry().right(), fields->width()) << child->objectName().toStdString();
        if (child->y() > lastTop) {
            lastTop = child->y();
            ++lines;
        }
    }
    EXPECT_GE(lines, 2);
    // "Datum valute" is a date field like the period's ends: as wide, with the calendar.
    QPushButton* valute = p->datumValuteButton();
    EXPECT_FALSE(valute->icon().isNull());
    EXPECT_EQ(valute->parentWidget()->width(), p->findChild<QPushButton*>(QStringLiteral("finPeriodOd"))->parentWidget()->width());
    // "Dodatne opcije" is folded at first; its header opens it by the keyboard.
    auto* extra = p->findChild<QToolButton*>(QStringLiteral("finPoExtraToggle"));
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->text(), QStringLiteral("Dodatne opcije"));
    auto* vnal = p->findChild<QPushButton*>(QStringLiteral("finPoVnal"));
    ASSERT_NE(vnal, nullptr);
    EXPECT_FALSE(vnal->isVisible());
    EXPECT_FALSE(p->option(QStringLiteral("ignorisi_partnere_na_nuli"))->isVisible());
    EXPECT_FALSE(p->option(QStringLiteral("datum_naloga"))->isVisible());
    EXPECT_TRUE(p->option(QStringLiteral("skracen"))->isVisible());
    EXPECT_TRUE(p->option(QStringLiteral("povezi_brojeve_racuna"))->isVisible());
    extra->setFocus();
    QTest::keyClick(extra, Qt::Key_Space);
    ASSERT_TRUE(waitFor([vnal] { return vnal->isVisible(); }));
    EXPECT_EQ(vnal->text(), QStringLiteral("Sve vrste naloga"));
    EXPECT_TRUE(p->option(QStringLiteral("ignorisi_partnere_na_nuli"))->isVisible());
    EXPECT_TRUE(p->option(QStringLiteral("datum_naloga"))->isVisible());
    test::settle();
    test::saveScreenshot(p, QStringLiteral("fin_potrazivanja_obaveze_options"));
    QTest::keyClick(extra, Qt::Key_Space);
    ASSERT_TRUE(waitFor([vnal] { return !vnal->isVisible(); }));

    // The find is the magnifier right after the caption over the table, not a button of the title bar.
    runByKeys(p);
    ASSERT_GT(p->rowCount(), 0) << p->message().toStdString();
    test::settle();
    QPushButton* find = p->findButton();
    EXPECT_TRUE(find->text().isEmpty());
    EXPECT_FALSE(find->icon().isNull());
    EXPECT_TRUE(find->isEnabled());
    EXPECT_EQ(find->parentWidget(), p->captionLine()->parentWidget());
    const int gap = find->x() - p->captionLine()->geometry().right();
    EXPECT_GT(gap, 0);
    EXPECT_LT(gap, 24);
    EXPECT_LT(find->geometry().right(), p->countLine()->x());
    test::saveScreenshot(p, QStringLiteral("fin_potrazivanja_obaveze_narrow"));
}

TEST_F(PotrazivanjaObavezeScreen, EnterOpensTheOpenItemsOfTheReportOnScreen)
{
    auto* p = page(QStringLiteral("2020"));
    runByKeys(p);
    ASSERT_GT(p->rowCount(), 0);
    int row = 0;
    while (row < p->rowCount() && p->display().amounts(row).isteklaOstatak.isZero())
        ++row;
    ASSERT_LT(row, p->rowCount());
    const QString overdue = finPartnerMoney(p->display().amounts(row).isteklaOstatak);
    // A cut-off typed after the report does not change what the drill-down shows.
    p->setDatumValute(QDate(2026, 1, 1));
    p->selectRow(row);
    p->table()->setFocus();
    QTest::keyClick(p->table(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([p] { return p->openItemsDialog() && p->openItemsDialog()->isVisible(); }));
    ZuvResizableDialog* dialog = p->openItemsDialog();
    auto* heading = dialog->findChild<QLabel*>(QStringLiteral("finOpenItemsHeading"));
    EXPECT_EQ(heading->text(), QStringLiteral("Otvorene stavke — ") + p->display().row(row).sifra + QStringLiteral("  ") + p->display().row(row).naziv);
    auto* items = dialog->findChild<QTableView*>(QStringLiteral("finOpenItemsTable"));
    ASSERT_GT(items->model()->rowCount(), 2);
    bool found = false;
    for (int r = 0; r < items->model()->rowCount(); ++r)
        if (items->model()->index(r, 4).data().toString() == u"Ukupno sa istekom valute") {
            EXPECT_EQ(items->model()->index(r, 7).data().toString(), overdue);
            found = true;
        }
    EXPECT_TRUE(found);
    EXPECT_EQ(items->model()->index(items->model()->rowCount() - 1, 4).data().toString(), QStringLiteral("UKUPNO"));
    // A list to read: rows 48 high, the titles bold, nothing selected; "Izlaz" with its icon in the footer.
    EXPECT_EQ(items->rowHeight(0), 48);
    EXPECT_TRUE(items->horizontalHeader()->font().bold());
    EXPECT_EQ(items->selectionMode(), QAbstractItemView::NoSelection);
    EXPECT_FALSE(items->currentIndex().isValid());
    // The titles' line is 48 high too; both bars stand in sight.
    EXPECT_EQ(items->horizontalHeader()->height(), 48);
    EXPECT_TRUE(items->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(items->verticalScrollBar()->isVisible());
    // As painted: a date stands 8 in from its cell's left edge, and each row ends in a thin line
    // of #CED3DA along its bottom, with no line between the columns.
    int dated = -1;
    for (int r = 0; r < items->model()->rowCount() && dated < 0; ++r)
        if (!items->model()->index(r, 0).data().toString().isEmpty())
            dated = r;
    ASSERT_GE(dated, 0);
    test::settle();
    const QRect cell = items->visualRect(items->model()->index(dated, 0));
    const QImage shown = items->viewport()->grab().toImage();
    const QRgb ground = shown.pixel(cell.left() + 3, cell.top() + 3);
    bool marginPlain = true;
    bool textFound = false;
    for (int y = cell.top() + 1; y < cell.bottom() - 1; ++y) {
        for (int x = cell.left(); x < cell.left() + 8; ++x)
            marginPlain = marginPlain && shown.pixel(x, y) == ground;
        for (int x = cell.left() + 8; x < cell.left() + 40; ++x)
            textFound = textFound || shown.pixel(x, y) != ground;
    }
    EXPECT_TRUE(marginPlain) << "text in the cell's 8-px margin";
    EXPECT_TRUE(textFound);
    EXPECT_EQ(QColor(shown.pixel(cell.center().x(), cell.bottom())), QColor(0xCE, 0xD3, 0xDA));
    EXPECT_EQ(QColor(shown.pixel(cell.right(), cell.center().y())), QColor(ground)) << "a line between the columns";
    // The first title, too, stands 8 in from its section's left edge.
    QHeaderView* titles = items->horizontalHeader();
    const QImage titleLine = titles->grab().toImage();
    const int first = titles->sectionViewportPosition(0);
    const QRgb titleGround = titleLine.pixel(first + 3, 3);
    bool titleMarginPlain = true;
    for (int y = 4; y < titles->height() - 4; ++y)
        for (int x = first + 2; x < first + 8; ++x)
            titleMarginPlain = titleMarginPlain && QColor(titleLine.pixel(x, y)).lightness() >= QColor(titleGround).lightness() - 40;
    EXPECT_TRUE(titleMarginPlain) << "a title in its section's 8-px margin";
    auto* close = dialog->findChild<QPushButton*>(QStringLiteral("finOpenItemsClose"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), QStringLiteral("Izlaz"));
    EXPECT_FALSE(close->icon().isNull());
    // The list saved as a workbook a spreadsheet reads.
    const QString target = m_dir.filePath(QStringLiteral("stavke.xlsx"));
    saveReportsTo([target](const QString&, FinReportFileFormat) { return target; });
    auto* exportButton = dialog->findChild<QToolButton*>(QStringLiteral("finOpenItemsExport"));
    // "Excel" and "PDF", each 48 high, here as under the report.
    for (QToolButton* button : {exportButton, p->exportButton()}) {
        QMenu* menu = button->menu();
        ASSERT_EQ(menu->actions().size(), 2);
        menu->ensurePolished();
        menu->adjustSize();
        EXPECT_EQ(menu->actionGeometry(menu->actions().at(0)).height(), 48);
        EXPECT_EQ(menu->actionGeometry(menu->actions().at(1)).height(), 48);
    }
    // The line under the list stands only once an export has said something.
    auto* saved = dialog->findChild<QLabel*>(QStringLiteral("finOpenItemsMessage"));
    ASSERT_NE(saved, nullptr);
    EXPECT_FALSE(saved->isVisible());
    exportButton->menu()->actions().at(0)->trigger();
    ASSERT_TRUE(waitFor([&] { return QFile::exists(target); }));
    ASSERT_TRUE(waitFor([saved] { return saved->isVisible(); }));
    EXPECT_EQ(saved->text(), QStringLiteral("Fajl je sačuvan: ") + target);
    const QString partnerText = p->display().row(row).sifra + QStringLiteral("  ") + p->display().row(row).naziv;
    const QStringList sheet = sheetRows(target);
    ASSERT_GE(sheet.size(), 4);
    EXPECT_EQ(sheet[0], QStringLiteral("Izveštaj"));
    EXPECT_EQ(sheet[1], QStringLiteral("OTVORENE STAVKE — ") + partnerText);
    EXPECT_EQ(sheet[2], m_session.displayFirmName());
    EXPECT_EQ(sheet[3], QStringLiteral("Datum|Valuta|Nalog|Broj računa|Opis knjiženja|Zaduženje|Uplate|Ostatak"));
    EXPECT_EQ(sheet.size(), 4 + items->model()->rowCount());
    // And as a PDF: the firm's lines under the title, the partner over the table, the stamp once.
    const QString pdfTarget = m_dir.filePath(QStringLiteral("stavke.pdf"));
    saveReportsTo([pdfTarget](const QString&, FinReportFileFormat) { return pdfTarget; });
    exportButton->menu()->actions().at(1)->trigger();
    ASSERT_TRUE(waitFor([&] { return QFile::exists(pdfTarget); }));
    QFile pdfFile(pdfTarget);
    ASSERT_TRUE(pdfFile.open(QIODevice::ReadOnly));
    const QString printed = test::tools::pdfText(pdfFile.readAll());
    for (const QString& expected : {QStringLiteral("OTVORENE STAVKE"), m_session.displayFirmName(), QStringLiteral("PIB:"), QStringLiteral("Adresa:"),
                                    QStringLiteral("Partner: ") + p->display().row(row).sifra, QStringLiteral("Izrađeno: "), QStringLiteral("Strana 1/")})
        EXPECT_TRUE(printed.contains(expected)) << expected.toStdString() << "\n" << printed.left(600).toStdString();
    EXPECT_EQ(printed.count(QStringLiteral("Izrađeno: ")), 1);
    test::settle();
    test::saveScreenshot(dialog, QStringLiteral("fin_otvorene_stavke"));
    QTest::keyClick(items, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([p] { return !p->openItemsDialog() && !p->loading(); }));
    // The window comes back to the front as the window manager brings it; the table has the focus.
    m_window->activateWindow();
    EXPECT_TRUE(waitFor([p] { return QApplication::focusWidget() == p->table(); }, 3000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : std::string("none"));
}

// The open items stand in the movable, resizable frame: it shrinks down to 320 x 240, and a close
// with Ctrl held remembers its size under "fin.openItems.list", so the next list opens at it; a
// plain close remembers nothing.
TEST_F(PotrazivanjaObavezeScreen, TheOpenItemsListRemembersItsSizeWhenClosedWithCtrl)
{
    // Sizes are remembered per user, operator and device.
    m_session.deviceId = QStringLiteral("otvorene-stavke-uredjaj");
    auto* p = page(QStringLiteral("2020"));
    runByKeys(p);
    ASSERT_GT(p->rowCount(), 0) << p->message().toStdString();
    const auto open = [p]() -> ZuvResizableDialog* {
        p->selectRow(0);
        p->table()->setFocus();
        QTest::keyClick(p->table(), Qt::Key_Return);
        EXPECT_TRUE(waitFor([p] { return p->openItemsDialog() && p->openItemsDialog()->isVisible(); }));
        test::settle();
        return p->openItemsDialog();
    };
    const auto closeBy = [p](ZuvResizableDialog* dialog, Qt::KeyboardModifiers held) {
        test::click(dialog->findChild<QPushButton*>(QStringLiteral("finOpenItemsClose")), held);
        ZuvKeyboardState::setModifiers(Qt::NoModifier);
        EXPECT_TRUE(waitFor([p] { return !p->openItemsDialog() && !p->loading(); }));
    };
    ZuvResizableDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    const QSize first = dialog->box()->size();
    EXPECT_EQ(dialog->geometryHint(), QStringLiteral("Ctrl + izlaz: zapamti veličinu i položaj"));
    dialog->resizeByGrip(QPointF(-5000, -5000));
    EXPECT_EQ(dialog->box()->size(), QSize(320, 240));
    dialog->resizeByGrip(QPointF(150, 100));
    EXPECT_EQ(dialog->box()->size(), QSize(620, 440));
    test::settle();
    test::saveScreenshot(m_window.get(), QStringLiteral("fin_otvorene_stavke_small"));
    closeBy(dialog, Qt::ControlModifier);
    const auto stored = TableWindowPreferences::loadSize(zuvReportDesktopSession(m_session), QStringLiteral("fin.openItems.list"));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->toSize(), QSize(620, 440));

    dialog = open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->box()->size(), QSize(620, 440));
    dialog->resizeByGrip(QPointF(50, 0));
    closeBy(dialog, Qt::NoModifier);
    dialog = open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->box()->size(), QSize(620, 440)) << "a plain close keeps what was remembered";
    EXPECT_NE(first, QSize(620, 440));
    closeBy(dialog, Qt::NoModifier);
}

// The list's heading is its title: larger than the rows, by the design's small headline (24 where
// body text is 14), in the regular weight, and it stands whole, on a wide window and on one 640
// wide alike.
TEST_F(PotrazivanjaObavezeScreen, TheOpenItemsHeadingIsTheSmallHeadlineOverTheList)
{
    auto* p = page(QStringLiteral("2020"));
    runByKeys(p);
    ASSERT_GT(p->rowCount(), 0) << p->message().toStdString();
    for (const int width : {1500, 640}) {
        m_window->resize(width, 900);
        test::settle();
        p->selectRow(0);
        p->table()->setFocus();
        QTest::keyClick(p->table(), Qt::Key_Return);
        ASSERT_TRUE(waitFor([p] { return p->openItemsDialog() && p->openItemsDialog()->isVisible(); })) << width;
        test::settle();
        ZuvResizableDialog* dialog = p->openItemsDialog();
        auto* heading = dialog->findChild<QLabel*>(QStringLiteral("finOpenItemsHeading"));
        ASSERT_NE(heading, nullptr);
        const QFont body = heading->parentWidget()->font();
        const QFontInfo shown(heading->font());
        EXPECT_NEAR(shown.pointSizeF(), body.pointSizeF() * 24 / 14, 0.5) << width;
        EXPECT_EQ(shown.weight(), QFont::Normal) << width;
        EXPECT_FALSE(shown.bold()) << width;
        EXPECT_GE(heading->width(), heading->fontMetrics().horizontalAdvance(heading->text())) << width;
        test::saveScreenshot(m_window.get(), QStringLiteral("fin_otvorene_stavke_naslov_%1").arg(width));
        QTest::keyClick(dialog->findChild<QTableView*>(QStringLiteral("finOpenItemsTable")), Qt::Key_Escape);
        ASSERT_TRUE(waitFor([p] { return !p->openItemsDialog() && !p->loading(); })) << width;
    }
}

// Shown as the main window's page, the report sizes the window to 1380 x 860 fitted to the
// desktop; its back button remembers that size under the page's own key.
TEST_F(PotrazivanjaObavezeScreen, ThePageSizesTheMainWindow)
{
    m_sizing->provide(FinLedgerWindowSizing{});
    const QSize expected = TableWindowPreferences::fit(QSizeF(1380, 860), TableWindowPreferences::desktopAvailable()).toSize();
    auto* p = page(QStringLiteral("2020"));
    EXPECT_TRUE(waitFor([&] { return m_window->size() == expected; })) << m_window->width() << "x" << m_window->height();
    EXPECT_EQ(static_cast<FinLedgerPage*>(p)->windowKey(), QStringLiteral("_FinPotrazivanjaObavezePageState"));
}

// The e-mail names the document: the subject and the body carry "NEPLAĆENE OBAVEZE" for a payables
// account, and the recipient is left empty.
TEST_F(PotrazivanjaObavezeScreen, TheEmailIsNamedAfterTheDocument)
{
    auto* p = page(QStringLiteral("4350"));
    runByKeys(p);
    ASSERT_GT(p->rowCount(), 0) << p->message().toStdString();
    p->sendReportEmail();
    QPointer<ZuvConfirmDialog> form;
    ASSERT_TRUE(waitFor([&form] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = w->findChild<ZuvConfirmDialog*>(QStringLiteral("finEmailDialog")); d && d->isVisible())
                form = d;
        return form != nullptr;
    }));
    EXPECT_EQ(form->findChild<QLineEdit*>(QStringLiteral("finEmailSubject"))->text(), QStringLiteral("NEPLAĆENE OBAVEZE"));
    EXPECT_TRUE(form->findChild<QLineEdit*>(QStringLiteral("finEmailTo"))->text().isEmpty());
    EXPECT_TRUE(form->findChild<QPlainTextEdit*>(QStringLiteral("finEmailBody"))->toPlainText().contains(QStringLiteral("NEPLAĆENE OBAVEZE")));
    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("finEmailCancel")), Qt::LeftButton);
    EXPECT_TRUE(waitFor([&form] { return form.isNull() || !form->isVisible(); }));
}

// "Izvezi" → "Excel": the text workbook of the report on screen, its title the report's kind, the
// period and cut-off in the subtitle, no totals row; the short view has four columns.
TEST_F(PotrazivanjaObavezeScreen, TheWorkbookHoldsTheRowsAsShownWithoutTotals)
{
    auto* p = page(QStringLiteral("4350"));
    runByKeys(p);
    ASSERT_GT(p->rowCount(), 0) << p->message().toStdString();
    const QString target = m_dir.filePath(QStringLiteral("obaveze.xlsx"));
    saveReportsTo([target](const QString&, FinReportFileFormat) { return target; });
    const auto saveByKeys = [&] {
        QFile::remove(target);
        // The button's menu runs its own loop while it is open: its keys come from a timer.
        QTimer chooser;
        QObject::connect(&chooser, &QTimer::timeout, &chooser, [&chooser] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            chooser.stop();
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        chooser.start(20);
        p->exportButton()->setFocus();
        QTest::keyClick(p->exportButton(), Qt::Key_Space);
        ASSERT_TRUE(waitFor([&] { return QFile::exists(target) && p->message().startsWith(u"Fajl je sačuvan: "); })) << p->message().toStdString();
    };
    QString proposed;
    saveReportsTo([target, &proposed](const QString& name, FinReportFileFormat) {
        proposed = name;
        return target;
    });
    ASSERT_NO_FATAL_FAILURE(saveByKeys());
    EXPECT_TRUE(proposed.startsWith(QStringLiteral("Potrazivanja_i_obaveze_2026"))) << proposed.toStdString();
    QStringList sheet = sheetRows(target);
    ASSERT_EQ(sheet.size(), 4 + p->rowCount());
    EXPECT_EQ(sheet[0], QStringLiteral("Izveštaj"));
    EXPECT_EQ(sheet[1], QStringLiteral("NEPLAĆENE OBAVEZE"));
    EXPECT_TRUE(sheet[2].startsWith(m_session.displayFirmName() + QStringLiteral(" | Period: 01.01.2026 - "))) << sheet[2].toStdString();
    EXPECT_TRUE(sheet[2].contains(QStringLiteral(" | Datum valute: "))) << sheet[2].toStdString();
    EXPECT_FALSE(sheet[2].contains(QStringLiteral("Komercijalista")));
    EXPECT_EQ(sheet[3], QStringLiteral("Šifra|Naziv partnera|Istekla valuta - zaduženje|Istekla valuta - uplate|Istekla valuta - ostatak|"
                                       "U valuti - zaduženje|U valuti - uplate|U valuti - ostatak"));
    QStringList first = p->display().cells(0);
    while (!first.isEmpty() && first.last().isEmpty())
        first.removeLast();
    EXPECT_EQ(sheet[4], first.join(u'|'));
    EXPECT_FALSE(sheet.last().contains(QStringLiteral("UKUPNO")));
    // The short view: four columns.
    QCheckBox* shortView = nullptr;
    for (QCheckBox* c : p->findChildren<QCheckBox*>())
        if (c->text() == u"Skraćen prikaz")
            shortView = c;
    ASSERT_NE(shortView, nullptr);
    shortView->setFocus();
    QTest::keyClick(shortView, Qt::Key_Space);
    ASSERT_TRUE(waitFor([p] { return p->display().shortView(); }));
    ASSERT_NO_FATAL_FAILURE(saveByKeys());
    sheet = sheetRows(target);
    ASSERT_GE(sheet.size(), 4);
    EXPECT_EQ(sheet[3], QStringLiteral("Šifra|Naziv partnera|Istekla valuta|U valuti"));
    // On screen the short view of payables names its remainders as debt.
    EXPECT_EQ(p->table()->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Dug sa istekom valute"));
    EXPECT_EQ(p->table()->model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Dug u valuti"));
    saveReportsTo({});
}

// The PDF's table in fixed widths from the left margin, whatever the page's width: 50, 240, 110
// and 110 points in the short view, 45, 150 and six of 611/6 in the full one, with grey lines
// 0.7 thick, the text 5 points inside its cell.
TEST_F(PotrazivanjaObavezeScreen, ThePdfTableHasFixedColumnWidthsAndGreyLines)
{
    auto* p = page(QStringLiteral("2020"));
    runByKeys(p);
    ASSERT_GT(p->rowCount(), 0) << p->message().toStdString();
    const auto saved = [&](const QString& name) {
        const QString target = m_dir.filePath(name);
        saveReportsTo([target](const QString&, FinReportFileFormat) { return target; });
        p->exportReport(FinReportFileFormat::Pdf);
        EXPECT_TRUE(waitFor([&] { return QFile::exists(target) && p->message().startsWith(u"Fajl je sačuvan: "); })) << p->message().toStdString();
        return target;
    };
    // Each word's box as pdftotext reads it: its left and right edge.
    const auto boxes = [](const QString& path) {
        QProcess tool;
        tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
        EXPECT_TRUE(tool.waitForFinished(60000));
        static const QRegularExpression word(
            QStringLiteral("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]+)</word>"));
        QMultiHash<QString, std::pair<double, double>> found;
        const QString html = QString::fromUtf8(tool.readAllStandardOutput());
        for (auto it = word.globalMatch(html); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            found.insert(m.captured(5), {m.captured(1).toDouble(), m.captured(3).toDouble()});
            found.insert(QStringLiteral("top:") + m.captured(5), {m.captured(2).toDouble(), m.captured(4).toDouble()});
        }
        return found;
    };
    constexpr double kMargin = 18;
    constexpr double kInset = 5;

    const QString full = saved(QStringLiteral("puni.pdf"));
    auto words = boxes(full);
    ASSERT_TRUE(words.contains(QStringLiteral("UKUPNO")));
    EXPECT_NEAR(words.value(QStringLiteral("UKUPNO")).first, kMargin + 45 + kInset, 0.3);
    // A total stands at the right of its column, the columns' widths added from the margin.
    const auto atItsColumnsEnd = [&](const QList<double>& widths) {
        const QStringList totals = p->display().totalCells();
        int column = int(totals.size()) - 1;
        while (column > 1 && totals.at(column).isEmpty())
            --column;
        EXPECT_GT(column, 1) << "no total";
        const double end = kMargin + std::accumulate(widths.begin(), widths.begin() + column + 1, 0.0) - kInset;
        for (const auto& [left, right] : words.values(totals.at(column)))
            if (std::abs(right - end) < 0.3)
                return true;
        ADD_FAILURE() << totals.at(column).toStdString() << " does not end at " << end;
        return false;
    };
    const double amount = 611.0 / 6;
    EXPECT_TRUE(atItsColumnsEnd({45, 150, amount, amount, amount, amount, amount, amount}));
    // Code and name head the group row, at the left of their cells; the amounts' titles stand in
    // the row under it, in a text a little larger.
    ASSERT_TRUE(words.contains(QStringLiteral("Šifra")) && words.contains(QStringLiteral("Zaduženje")) && words.contains(QStringLiteral("Potraživanja")));
    EXPECT_NEAR(words.value(QStringLiteral("Šifra")).first, kMargin + 3, 0.3);
    const auto [sifraTop, sifraBottom] = words.value(QStringLiteral("top:Šifra"));
    const auto [chargeTop, chargeBottom] = words.value(QStringLiteral("top:Zaduženje"));
    EXPECT_LT(sifraBottom, chargeTop);
    EXPECT_NEAR((chargeBottom - chargeTop) / (sifraBottom - sifraTop), 6.7 / 6.2, 0.02);
    // The lines in grey #616161, 0.7 thick; the text stays black.
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), full, QStringLiteral("-")});
    ASSERT_TRUE(qpdf.waitForFinished(60000));
    const QByteArray content = qpdf.readAllStandardOutput();
    EXPECT_TRUE(content.contains("0.380392163 0.380392163 0.380392163 SCN\n0.700000000 w")) << "no grey lines 0.7 thick";

    QTest::mouseClick(p->parametersToggle(), Qt::LeftButton);
    p->option(QStringLiteral("skracen"))->click();
    ASSERT_EQ(p->table()->model()->columnCount(), 4);
    words = boxes(saved(QStringLiteral("skraceni.pdf")));
    ASSERT_TRUE(words.contains(QStringLiteral("UKUPNO")));
    EXPECT_NEAR(words.value(QStringLiteral("UKUPNO")).first, kMargin + 50 + kInset, 0.3);
    EXPECT_TRUE(atItsColumnsEnd({50, 240, 110, 110}));
    // Its remainders headed by their part alone.
    EXPECT_TRUE(words.contains(QStringLiteral("Istekla")));
    EXPECT_FALSE(words.contains(QStringLiteral("istekom")));
}

TEST_F(PotrazivanjaObavezeScreen, ARepresentativesOperatorSeesOnlyHisPartners)
{
    const QString token = server::test::login(s_server->url(), QStringLiteral("komercijala"), s_server->demoPassword(QStringLiteral("06")),
                                              QStringLiteral("06"));
    ASSERT_FALSE(token.isEmpty());
    const AppSession rep = test::demoAppSession(*s_server, token, {.operId = QStringLiteral("06"), .apl = QStringLiteral("f")});
    auto* p = page(QStringLiteral("4350"), &rep);
    EXPECT_FALSE(p->komerBox()->edit()->isEnabled());
    EXPECT_EQ(p->komerBox()->edit()->text(), QStringLiteral("1"));
    ASSERT_NE(p->komerBox()->chosenEntry(), nullptr);
    const QString named = finKomercijalistaText(*p->komerBox()->chosenEntry());
    EXPECT_TRUE(named.startsWith(QStringLiteral("1 - "))) << named.toStdString();
    runByKeys(p);
    ASSERT_GT(p->rowCount(), 0) << p->message().toStdString();
    // The outputs name his representative.
    EXPECT_TRUE(p->ledgerReport().headerLines.contains(QStringLiteral("Komercijalista: ") + named))
        << p->ledgerReport().headerLines.join(u'|').toStdString();
    EXPECT_EQ(p->shownKomerText(), named);
    auto* all = page(QStringLiteral("4350"));
    runByKeys(all);
    EXPECT_GT(all->rowCount(), p->rowCount());
}

// The representatives are named by code and name as the outputs name them; an operator bound to a
// representative the list does not hold keeps him, not "all"; the field shows the chosen code.
TEST(FinKomercijalistiList, NamesEachByCodeAndNameAndKeepsTheBoundOperatorsOwn)
{
    const QList<FinCode> listed{{QStringLiteral("1"), QStringLiteral(" Petar Perić ")}, {QStringLiteral("2"), QString()}};
    struct Case
    {
        bool restricted;
        QString own;
        QStringList texts;
        QString current;
        bool enabled;
    };
    const Case cases[] = {
        {false, QString(), {QStringLiteral("1 - Petar Perić"), QStringLiteral("2")}, QString(), true},
        {true, QStringLiteral("1"), {QStringLiteral("1 - Petar Perić"), QStringLiteral("2")}, QStringLiteral("1"), false},
        {true, QStringLiteral("9"), {QStringLiteral("9"), QStringLiteral("1 - Petar Perić"), QStringLiteral("2")}, QStringLiteral("9"), false},
        // Bound to nobody: every representative on offer.
        {true, QString(), {QStringLiteral("1 - Petar Perić"), QStringLiteral("2")}, QString(), true},
    };
    for (const Case& c : cases) {
        FinInitInfo info;
        info.restrictedByKomer = c.restricted;
        info.operatorKomer = c.own;
        const FinKomercijalistiOffer offer = finKomercijalistiOffer(listed, info);
        EXPECT_EQ(offer.locked, !c.enabled) << c.own.toStdString();
        QStringList texts;
        for (const FinCode& k : offer.codes)
            texts << finKomercijalistaText(k);
        EXPECT_EQ(texts, c.texts) << c.own.toStdString();
        EXPECT_EQ(offer.chosen, c.current) << c.own.toStdString();
        // The field shows the chosen code and takes only an offered one; emptied, all of them.
        FinCodeChoice field(AppSession{}, QStringLiteral("s_kom"), QStringLiteral("Komercijalista"));
        field.offer(offer.codes, offer.chosen);
        EXPECT_EQ(field.edit()->text(), c.current) << c.own.toStdString();
        EXPECT_TRUE(test::chooseCode(&field, QStringLiteral("2")));
        EXPECT_FALSE(field.offers(QStringLiteral("7")));
        EXPECT_TRUE(test::chooseCode(&field, QString()));
    }
}

// A report without rows shows only "Nema podataka za zadate uslove." where the table stands: the
// representative's operator runs his accounts until one holds none of his partners.
TEST_F(PotrazivanjaObavezeScreen, AReportWithoutRowsSaysSoInPlaceOfTheTable)
{
    const QString token = server::test::login(s_server->url(), QStringLiteral("komercijala"), s_server->demoPassword(QStringLiteral("06")),
                                              QStringLiteral("06"));
    ASSERT_FALSE(token.isEmpty());
    const AppSession rep = test::demoAppSession(*s_server, token, {.operId = QStringLiteral("06"), .apl = QStringLiteral("f")});
    auto* p = page(QString(), &rep);
    ASSERT_TRUE(waitFor([p] { return p->startLoaded() && !p->kontoBox()->codes().isEmpty(); }));
    bool empty = false;
    const QList<FinCode> offered = p->kontoBox()->codes();
    for (qsizetype i = 0; i < offered.size() && !empty; ++i) {
        ASSERT_TRUE(test::chooseCode(p->kontoBox(), offered.at(i).sifra.trimmed()));
        runByKeys(p);
        empty = p->rowCount() == 0 && p->message().isEmpty();
        if (!empty) {
            EXPECT_TRUE(p->table()->isVisible());
            EXPECT_FALSE(p->emptyText()->isVisible());
        }
    }
    ASSERT_TRUE(empty) << "one of the representative's accounts holds none of his partners";
    EXPECT_TRUE(p->emptyText()->isVisible());
    EXPECT_EQ(p->emptyText()->text(), QStringLiteral("Nema podataka za zadate uslove."));
    EXPECT_FALSE(p->table()->isVisible());
}

// The desktop's default inner window (about 820 x 696): the parameters, the show button, the
// table and the footer's actions all stand whole inside it, and Tab reaches each of them.
TEST_F(PotrazivanjaObavezeScreen, InTheDesktopsDefaultInnerWindowEveryControlIsWholeAndReachedByTab)
{
    auto* frame = new ZuvInnerWindowFrame(QStringLiteral("fin.obaveze"), QStringLiteral("Potraživanja i obaveze"), true,
                                          zuvReportDesktopSession(m_session), m_window.get());
    frame->setGeometry(0, 0, 820, 696);
    frame->show();
    auto* p = new FinPotrazivanjaObavezePage(m_session, QStringLiteral("2020"));
    frame->navigator()->push(p);
    ASSERT_TRUE(waitFor([p] { return p->isVisible() && p->startLoaded() && !p->loading(); })) << p->message().toStdString();
    test::settle();
    test::saveScreenshot(frame, QStringLiteral("fin_potrazivanja_obaveze_820x696"));
    EXPECT_EQ(test::clippedTexts(p), QStringList());
    QPushButton* exit = nullptr;
    for (QPushButton* b : p->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Izlaz") && b->isVisible())
            exit = b;
    ASSERT_NE(exit, nullptr);
    const QList<QWidget*> controls{p->kontoBox()->edit(), p->findChild<QPushButton*>(QStringLiteral("finPeriodOd")),
                                   p->findChild<QPushButton*>(QStringLiteral("finPeriodDo")), p->datumValuteButton(),
                                   p->option(QStringLiteral("skracen")), p->option(QStringLiteral("povezi_brojeve_racuna")),
                                   p->findChild<QToolButton*>(QStringLiteral("finPoExtraToggle")), p->showButton(),
                                   p->exportButton(), exit};
    // Whole: not squeezed below what it needs, and inside the window (and inside the visible part
    // of the parameters once Tab has brought it there).
    const auto wholeOnScreen = [frame](QWidget* c) {
        QRect at(c->mapTo(frame, QPoint(0, 0)), c->size());
        QRect room(QPoint(0, 0), frame->size());
        for (QWidget* up = c->parentWidget(); up && up != frame; up = up->parentWidget())
            if (auto* area = qobject_cast<QAbstractScrollArea*>(up))
                room &= QRect(area->viewport()->mapTo(frame, QPoint(0, 0)), area->viewport()->size());
        return room.contains(at) && c->height() >= c->minimumSizeHint().height() && c->width() >= c->minimumSizeHint().width();
    };
    for (QWidget* c : controls) {
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(c->isVisible()) << c->objectName().toStdString();
    }
    EXPECT_TRUE(wholeOnScreen(p->exportButton()));
    EXPECT_TRUE(wholeOnScreen(exit));
    // The table keeps room for its rows under its headings.
    EXPECT_GE(p->table()->viewport()->height(), 3 * p->table()->verticalHeader()->defaultSectionSize());
    // Tab from the account field walks through every control, in order, to "Izlaz"; each stands
    // whole where the user sees it when it holds the focus.
    p->kontoBox()->setFocus();
    ASSERT_TRUE(waitFor([p] { return p->kontoBox()->edit()->hasFocus(); }));
    QList<QWidget*> reached{p->kontoBox()->edit()};
    EXPECT_TRUE(wholeOnScreen(p->kontoBox()));
    for (int i = 0; i < 40 && !reached.contains(exit); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        ASSERT_NE(now, nullptr);
        if (controls.contains(now)) {
            test::settle();
            EXPECT_TRUE(wholeOnScreen(now)) << now->objectName().toStdString();
        }
        reached.append(now);
    }
    int last = -1;
    for (QWidget* c : controls) {
        if (!c->isEnabled())
            continue; // "Izvezi" waits for rows
        const int at = int(reached.indexOf(c));
        EXPECT_GT(at, last) << c->objectName().toStdString() << " " << c->metaObject()->className();
        last = std::max(last, at);
    }
    test::saveScreenshot(frame, QStringLiteral("fin_potrazivanja_obaveze_820x696_tabbed"));

    // With a report shown "Izvezi" is enabled, whole, and Tab reaches it before "Izlaz".
    runByKeys(p);
    ASSERT_GT(p->rowCount(), 0) << p->message().toStdString();
    ASSERT_TRUE(waitFor([p] { return p->exportButton()->isEnabled(); }));
    test::settle();
    EXPECT_TRUE(wholeOnScreen(p->exportButton()));
    EXPECT_TRUE(wholeOnScreen(exit));
    EXPECT_GE(p->table()->viewport()->height(), 3 * p->table()->verticalHeader()->defaultSectionSize());
    EXPECT_EQ(test::clippedTexts(p), QStringList());
    p->showButton()->setFocus();
    bool exportReached = false;
    for (int i = 0; i < 40 && QApplication::focusWidget() != exit; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        exportReached = exportReached || QApplication::focusWidget() == p->exportButton();
    }
    EXPECT_EQ(QApplication::focusWidget(), exit);
    EXPECT_TRUE(exportReached);
    test::saveScreenshot(frame, QStringLiteral("fin_potrazivanja_obaveze_820x696_report"));
}

// The footer offers the PDF view beside "Izvezi" and "Izlaz" (no PDF button in the toolbar, the
// direct print and e-mail gone on the desktop) and opens the report's PDF by its key; the red
// message line stands under the caption, over the table.
TEST_F(PotrazivanjaObavezeScreen, TheFooterOffersThePdfViewAndTheMessageStandsUnderTheCaption)
{
    auto* p = page();
    runByKeys(p);
    ASSERT_EQ(p->message(), QStringLiteral("Izaberite konto partnera."));
    auto* message = p->findChild<QLabel*>(QStringLiteral("finReportMessage"));
    ASSERT_NE(message, nullptr);
    ASSERT_TRUE(waitFor([&] { return message->isVisible() && p->captionLine()->isVisible(); }));
    test::settle();
    test::saveScreenshot(p, QStringLiteral("fin_potrazivanja_obaveze_message"));
    const QWidget* area = p->table()->parentWidget();
    EXPECT_GE(message->mapTo(p, QPoint(0, 0)).y(), p->captionLine()->mapTo(p, QPoint(0, p->captionLine()->height())).y());
    EXPECT_LE(message->mapTo(p, QPoint(0, message->height())).y(), area->mapTo(p, QPoint(0, 0)).y());
    EXPECT_TRUE(test::paintedSomewhere(message->grab().toImage(), message->rect(), QColor(0xb3, 0x26, 0x1e)));

    EXPECT_TRUE(test::chooseCode(p->kontoBox(), QStringLiteral("2020")));
    runByKeys(p);
    ASSERT_GT(p->rowCount(), 0) << p->message().toStdString();
    auto* footer = p->findChild<FinReportFooter*>(QStringLiteral("finReportFooter"));
    ASSERT_NE(footer, nullptr);
    QPushButton* pdf = footer->pdfButton();
    ASSERT_TRUE(waitFor([pdf] { return pdf->isVisible() && pdf->isEnabled(); }));
    EXPECT_EQ(pdf->text(), QStringLiteral("PDF prikaz"));
    auto* presentation = p->findChild<ZuvReportPresentation*>();
    ASSERT_NE(presentation, nullptr);
    EXPECT_FALSE(presentation->pdfAction()->isVisible());
    EXPECT_TRUE(p->exportButton()->isVisible());
    EXPECT_FALSE(p->emailButton()->isVisible());
    EXPECT_FALSE(p->printButton()->isVisible());
    EXPECT_TRUE(footer->exitButton()->isVisible());
    test::settle();
    test::saveScreenshot(p, QStringLiteral("fin_potrazivanja_obaveze_footer_pdf"));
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
