// The report scaffolding without a server: stored option keys, the responsive scale, the default
// e-mail text, save paths, and a ledger report written as an XLSX workbook (its six parts, values,
// format 164, bold totals, merged titles, escaped texts, read back by openpyxl) and as a PDF
// (checked by qpdf, pdffonts, pdfinfo and pdftotext).

#include "finance/report_output/fin_report_output.h"

#include "app/export/zuv_export_test_support.h"
#include "testing/zuv_test_support.h"
#include "testing/zuv_wait.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_preferences.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <vector>

using namespace zuv;

namespace {

// The sheet and page checks depend on this shape: two header lines put the column titles in sheet
// row 4, data starts in row 5, and the total comes last, in row 5 + `rows` (row 8 for three rows).
// The total is a fixed 9999 and not the sum (three rows add up to 3706.50), so it can only appear
// in an output by being carried over from its own row.
FinLedgerReport sample(int rows)
{
    FinLedgerReport r;
    r.title = QStringLiteral("Bruto bilans");
    r.headerLines = {QStringLiteral("Demo Trgovina d.o.o."), QStringLiteral("Period: 01.01.2026 — 31.12.2026")};
    r.columns = {{QStringLiteral("Konto"), 74, false}, {QStringLiteral("Naziv"), 250, false}, {QStringLiteral("Saldo dug."), 125, true}};
    for (int i = 0; i < rows; ++i) {
        FinLedgerRow row;
        const ZuvDecimal amount = ZuvDecimal::parse(QStringLiteral("1234.5")) + ZuvDecimal::fromInteger(i);
        // Only the first row carries the awkward text: the five characters XML must escape,
        // letters outside ASCII and something that looks like a date. The checks that read cell B5
        // back rely on it being first.
        row.cells = {QString::number(2000 + i), i == 0 ? QStringLiteral("Kupci & dobavljači <\"test\"> 'x' 01.02.2026") : QStringLiteral("Konto %1").arg(i),
                     zuvAmountText(amount)};
        // One entry per cell, in the order of `columns`; the empty ones mark text cells. The
        // amount is kept beside its shown text, so 1234.5 can be exported as a number while the
        // page shows it formatted.
        row.amounts = {std::nullopt, std::nullopt, amount};
        r.rows.append(row);
    }
    FinLedgerRow total;
    total.cells = {QString(), QStringLiteral("UKUPNO"), QStringLiteral("9.999,00")};
    total.amounts = {std::nullopt, std::nullopt, ZuvDecimal::parse(QStringLiteral("9999"))};
    // Only `total` is set and `bold` stays false, so the bold cells expected in the last row must
    // come from the total styling.
    total.total = true;
    r.rows.append(total);
    return r;
}

// The e-mail form as it stands over a window, once it shows with the focus in its recipient.
ZuvConfirmDialog* shownEmailForm(QWidget* window)
{
    ZuvConfirmDialog* form = nullptr;
    // qWaitFor runs the event loop between tries, which lets the form appear and take the focus.
    // The form is looked up afresh on each try, because it may not exist yet when the wait starts.
    const bool shown = QTest::qWaitFor(
        [&] {
            form = window->findChild<ZuvConfirmDialog*>(QStringLiteral("finEmailDialog"));
            // Shown with the first focus in "Primalac", where the user starts typing.
            return form && form->isVisible() && QApplication::focusWidget() == form->findChild<QLineEdit*>(QStringLiteral("finEmailTo"));
        },
        30000);
    // A form that was found but never got the focus also gives null, so a caller with a non-null
    // form can type into it at once.
    return shown ? form : nullptr;
}

} // namespace

// The e-mail form over a window: its fields as wide as the window less 32 (at most 560), narrower
// only where the window leaves no room for the form's margins; "Pripremi
// email" gives the chosen format and the three texts trimmed; Esc, "Odustani" and a click beside the
// form give nothing.
TEST(FinReportOutput, TheEmailFormGivesItsTrimmedDraftAndClosesOnAClickBesideIt)
{
    // One way of leaving the form, and what must come of it. A negative `fieldsWidth` means that
    // no exact width is expected; such a case is checked only for staying inside the form, and a
    // screenshot is kept.
    struct Case
    {
        const char* name;
        int windowWidth;
        int fieldsWidth;
        std::function<void(ZuvConfirmDialog*, QWidget*)> leave;
        bool draft;
    };
    // Picks a format other than the preselected one and surrounds the recipient and the body with
    // blanks, so the draft shows that the choice was read and the texts were trimmed. The subject
    // is left alone: its blanks come from the text passed when the form opens.
    const auto prepare = [](ZuvConfirmDialog* form, QWidget*) {
        auto* to = form->findChild<QLineEdit*>(QStringLiteral("finEmailTo"));
        QTest::keyClicks(to, QStringLiteral("  kupac@example.invalid  "));
        form->findChild<QComboBox*>(QStringLiteral("finEmailFormat"))->setCurrentIndex(0);
        form->findChild<QPlainTextEdit*>(QStringLiteral("finEmailBody"))->setPlainText(QStringLiteral("\n  Tekst  \n\n"));
        QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("finEmailPrepare")), Qt::LeftButton);
    };
    // At 900 the rule gives 900 - 32 = 868, capped at 560. At 400 it would give 368, but the
    // form's margins leave less than that, so the exact width is left open with -1.
    const std::vector<Case> cases = {
        {"Pripremi email", 900, 560, prepare, true},
        {"a window too narrow for the rule", 400, -1, prepare, true},
        {"Esc", 900, 560, [](ZuvConfirmDialog*, QWidget*) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }, false},
        {"Odustani", 900, 560,
         [](ZuvConfirmDialog* form, QWidget*) { QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("finEmailCancel")), Qt::LeftButton); }, false},
        {"a click beside it", 900, 560, [](ZuvConfirmDialog*, QWidget* window) {
             // The barrier covers the window: a press near its corner is beside the form.
             QWidget* at = window->childAt(QPoint(4, 4));
             // ASSERT_NE returns from the enclosing function and so needs one returning void,
             // which this lambda is. It leaves only the lambda, not the test.
             ASSERT_NE(at, nullptr);
             // QTest takes the position in the clicked widget's own coordinates, so the window's
             // point (4, 4) is mapped into the child found there.
             QTest::mouseClick(at, Qt::LeftButton, {}, at->mapFrom(window, QPoint(4, 4)));
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(c.windowWidth, 700);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The call is not awaited here: the form has to stay open while the test drives it. The
        // task is kept and its result collected only after `leave` has acted, since waiting
        // earlier would wait for an answer nobody gives.
        auto asking = showFinEmailDialog(&window, QStringLiteral("Poštovani,"), QStringLiteral(" Kartica "), QString(), QStringLiteral("Kartica partnera"));
        ZuvConfirmDialog* form = shownEmailForm(&window);
        ASSERT_NE(form, nullptr) << "the form with the focus in its recipient";
        auto* fields = form->findChild<QWidget*>(QStringLiteral("finEmailFields"));
        if (c.fieldsWidth >= 0)
            EXPECT_EQ(fields->width(), c.fieldsWidth);
        // Every field ends inside the form's box.
        EXPECT_LE(fields->mapTo(form, QPoint(fields->width(), 0)).x(), form->width() - 24);
        EXPECT_FALSE(form->findChild<QPushButton*>(QStringLiteral("finEmailPrepare"))->icon().isNull());
        // PDF is the preselected format, so the Excel expected in the draft below can only come
        // from the choice made in `prepare`.
        EXPECT_EQ(form->findChild<QComboBox*>(QStringLiteral("finEmailFormat"))->currentText(), QStringLiteral("PDF"));
        if (c.fieldsWidth < 0)
            test::saveScreenshot(&window, QStringLiteral("fin_email_form_narrow"));
        c.leave(form, &window);
        const std::optional<FinEmailDraft> draft = ZUV_WAIT(asking);
        // Stops the test on a mismatch. A cancelled form must give an empty optional, not a draft
        // with empty texts, and the field checks below run only when there is a draft.
        ASSERT_EQ(draft.has_value(), c.draft);
        if (draft) {
            EXPECT_EQ(draft->format, FinReportFileFormat::Excel);
            EXPECT_EQ(draft->to, QStringLiteral("kupac@example.invalid"));
            EXPECT_EQ(draft->subject, QStringLiteral("Kartica"));
            EXPECT_EQ(draft->body, QStringLiteral("Tekst"));
        }
        // The answer can arrive before the form object is gone. Waiting for its removal while
        // `window` still exists shows that closing leaves no form behind.
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.findChild<ZuvConfirmDialog*>(QStringLiteral("finEmailDialog")) == nullptr; }, 30000));
    }
}

TEST(FinReportOutput, OptionsScaleTextsAndPaths)
{
    QTemporaryDir dir;
    // Set before the first option is read or written, because the environment belongs to the whole
    // process and the calls below take no folder of their own.
    qputenv("APPDATA", dir.path().toUtf8());
    EXPECT_EQ(FinReportPreferences::key(QStringLiteral("01/2"), QStringLiteral("ps_kao_saldo")), QStringLiteral("arven.fin.01_2.ps_kao_saldo"));
    // Nothing is stored yet, so the fallback comes back. After false is stored, the same call with
    // fallback true must give false, which tells a stored value from a fallback; firm B still gets
    // its fallback, as options are kept apart by firm.
    EXPECT_TRUE(FinReportPreferences::getBool(QStringLiteral("A"), QStringLiteral("ps_kao_saldo"), true));
    ASSERT_TRUE(FinReportPreferences::setBool(QStringLiteral("A"), QStringLiteral("ps_kao_saldo"), false));
    EXPECT_FALSE(FinReportPreferences::getBool(QStringLiteral("A"), QStringLiteral("ps_kao_saldo"), true));
    EXPECT_TRUE(FinReportPreferences::getBool(QStringLiteral("B"), QStringLiteral("ps_kao_saldo"), true));

    // Only the width counts: 2000 / 1180 is about 1.69 and is cut to 1, 590 / 1180 is 0.5 and is
    // raised to 0.86, and 1100 / 1180 = 0.9322 lies within the limits and passes unchanged.
    EXPECT_DOUBLE_EQ(finReportScaleFor({2000, 800}), 1.0);
    EXPECT_DOUBLE_EQ(finReportScaleFor({590, 800}), 0.86);
    EXPECT_NEAR(finReportScaleFor({1100, 800}), 0.93220, 0.00001);

    // A session without firm data must still give a usable letter: it ends after the greeting's
    // blank line, with no empty "PIB: " line.
    AppSession s;
    EXPECT_EQ(finReportDefaultBody(s, QStringLiteral("Bruto bilans")),
              QStringLiteral("Poštovani,\n\nPrimili ste izveštaj: Bruto bilans.\n\nSrdačan pozdrav!\n\n"));
    s.storedFirmName = QStringLiteral(" Demo d.o.o. ");
    s.storedFirmMesto = QStringLiteral("Novi Sad");
    s.storedFirmPib = QStringLiteral("101234569");
    EXPECT_EQ(finReportDefaultBody(s, QStringLiteral("X")),
              QStringLiteral("Poštovani,\n\nPrimili ste izveštaj: X.\n\nSrdačan pozdrav!\n\nDemo d.o.o.\nNovi Sad\nPIB: 101234569"));

    // Blanks are trimmed before the ending is looked at. An ending in capitals counts as present
    // and is kept as typed, while another format's ending is not replaced: "a.pdf" saved as Excel
    // becomes "a.pdf.xlsx".
    EXPECT_EQ(finReportSavePath(QStringLiteral("  /tmp/a  "), FinReportFileFormat::Excel), QStringLiteral("/tmp/a.xlsx"));
    EXPECT_EQ(finReportSavePath(QStringLiteral("/tmp/a.PDF"), FinReportFileFormat::Pdf), QStringLiteral("/tmp/a.PDF"));
    EXPECT_EQ(finReportSavePath(QStringLiteral("/tmp/a.pdf"), FinReportFileFormat::Excel), QStringLiteral("/tmp/a.pdf.xlsx"));
    EXPECT_EQ(finReportSavePath(QStringLiteral("   "), FinReportFileFormat::Pdf), QString());
    EXPECT_TRUE(finPdfGeneratedAt().startsWith(QStringLiteral("Izrađeno: ")));
}

TEST(FinReportOutput, TheWorkbookHoldsNumbersTotalsAndMergedTitles)
{
    const QByteArray xlsx = finLedgerXlsx(sample(3));
    const auto entries = test::zipEntries(xlsx);
    QStringList names;
    for (const auto& e : entries)
        names << e.first;
    // The order is compared too, because the sheet is then taken as the last entry of the archive.
    EXPECT_EQ(names, (QStringList{QStringLiteral("[Content_Types].xml"), QStringLiteral("_rels/.rels"), QStringLiteral("xl/workbook.xml"),
                                  QStringLiteral("xl/_rels/workbook.xml.rels"), QStringLiteral("xl/styles.xml"),
                                  QStringLiteral("xl/worksheets/sheet1.xml")}));
    const QByteArray sheet = entries.last().second;
    EXPECT_FALSE(sheet.contains("pane"));
    EXPECT_FALSE(sheet.contains("autoFilter"));
    QTemporaryDir dir;
    const QString path = test::writeTemp(dir, QStringLiteral("bilans.xlsx"), xlsx);
    // `repr` tells a number from text: an amount stored as text would print in quotes. Row 5 is
    // the first data row and row 8 the total; the three merged ranges are the title and the two
    // header lines, each across all three columns.
    const QString script = QStringLiteral(
        "import openpyxl,sys\n"
        "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
        "print(ws.title)\n"
        "print(ws['A1'].value, ws['A1'].font.b)\n"
        "print(sorted(str(m) for m in ws.merged_cells.ranges))\n"
        "print(ws['A4'].value, ws['A4'].font.b)\n"
        "print(repr(ws['C5'].value), ws['C5'].number_format, ws['C5'].font.b)\n"
        "print(ws['B5'].value)\n"
        "print(repr(ws['C8'].value), ws['C8'].number_format, ws['C8'].font.b, ws['B8'].font.b)\n");
    const QString out = test::runTool(test::systemPython(), {QStringLiteral("-c"), script, path});
    EXPECT_EQ(out.toStdString(), QStringLiteral("Bruto bilans\nBruto bilans True\n['A1:C1', 'A2:C2', 'A3:C3']\nKonto True\n1234.5 #,##0.00 False\n"
                                  "Kupci & dobavljači <\"test\"> 'x' 01.02.2026\n9999.0 #,##0.00 True True\n").toStdString());
    // The office suite reads the same texts, the five XML specials intact, and the numbers in
    // their "#,##0.00" format.
    const QString csv = test::officeCsv(path);
    EXPECT_TRUE(csv.contains(QStringLiteral("\"Kupci & dobavljači <\"\"test\"\"> 'x' 01.02.2026\""))) << csv.toStdString();
    EXPECT_TRUE(csv.contains(QStringLiteral(",\"1,234.50\"\n"))) << csv.toStdString();
    EXPECT_TRUE(csv.contains(QStringLiteral(",\"UKUPNO\",\"9,999.00\""))) << csv.toStdString();
}

TEST(FinReportOutput, ThePdfIsLandscapeWithNotoSansAndCountedPages)
{
    // Ninety rows and the total are enough to fill three pages, which the page count and the
    // repeated header checks below depend on.
    const QByteArray pdf = finLedgerPdf(sample(90));
    QTemporaryDir dir;
    const QString path = test::writeTemp(dir, QStringLiteral("bilans.pdf"), pdf);
    // Starts as a failure, so the check passes only if an exit code of 0 is actually reported.
    int code = -1;
    test::runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}, &code);
    EXPECT_EQ(code, 0);
    // The "yes" after the encoding is the column of pdffonts that says the font is embedded, so
    // the text shows without the font being installed on the reader's machine.
    const QString fonts = test::runTool(QStringLiteral("pdffonts"), {path});
    for (const char* face : {"NotoSans-Regular", "NotoSans-Bold"})
        EXPECT_TRUE(fonts.contains(QRegularExpression(QString::fromLatin1(face) + QStringLiteral("\\s+CID TrueType\\s+Identity-H\\s+yes"))))
            << fonts.toStdString();
    const QString info = test::runTool(QStringLiteral("pdfinfo"), {path});
    EXPECT_TRUE(info.contains(QStringLiteral("842 x 595 pts (A4)"))) << info.toStdString();
    // The line break in the pattern ends the number, so 30 or more pages cannot pass as 3.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\n")))) << info.toStdString();
    const QString text = test::runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Bruto bilans")));
    EXPECT_TRUE(text.contains(QStringLiteral("Strana 2/3")));
    EXPECT_TRUE(text.contains(QStringLiteral("Izrađeno: ")));
    // One stamp against three period lines: the stamp belongs to the first page alone, while the
    // header lines repeat on every page.
    EXPECT_EQ(text.count(QStringLiteral("Izrađeno: ")), 1);
    EXPECT_EQ(text.count(QStringLiteral("Period: 01.01.2026")), 3);
}

// The ledger pages' own layout: the firm's name, "PIB: " and "Adresa: " (printed also when empty)
// on every page, the parameter line, no total row of its own, the stamp at the left of the first
// page's footer only; the sheet under its own name with the title in A1, the parameters in A2,
// row 3 empty, the column titles in row 4 and the rows from 5, printed landscape one page wide.
TEST(FinReportOutput, TheLedgerLayoutHasTheFirmsLinesTheParameterRowAndALandscapeSheet)
{
    FinLedgerReport report = sample(90);
    // Drops the total that `sample` appends last, so that finding no "UKUPNO" in the text later
    // proves the layout adds none by itself.
    report.rows.removeLast();
    report.title = QStringLiteral("KARTICA PARTNERA");
    FinLedgerLayout layout;
    layout.firmName = QStringLiteral("Demo Trgovina d.o.o.");
    layout.firmPib = QStringLiteral("100200300");
    layout.parameterLines = {QStringLiteral("Partner: 15    Konto: 4350    Period: 01.01.2026 - 31.12.2026")};
    layout.widthFactors = {1.12, 2.05, 1.04};
    layout.sheetName = QStringLiteral("Kartica partnera");
    layout.sheetParameters = QStringLiteral("Firma: Demo Trgovina d.o.o.   Partner: 15   Konto: 4350   Period: 01.01.2026 - 31.12.2026");
    // The report takes a copy, so every field has to be filled before this; later changes to
    // `layout` would not reach the output. `firmAddress` stays empty on purpose for the "Adresa:"
    // check.
    report.ledger = layout;

    QTemporaryDir dir;
    const QString pdfPath = test::writeTemp(dir, QStringLiteral("kartica.pdf"), finLedgerPdf(report));
    const QString info = test::runTool(QStringLiteral("pdfinfo"), {pdfPath});
    EXPECT_TRUE(info.contains(QStringLiteral("842 x 595 pts (A4)"))) << info.toStdString();
    const QString text = test::runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdfPath, QStringLiteral("-")});
    // pdftotext ends each page with a form feed, which would leave an empty piece after the last
    // one. Skipping empty parts makes the list's size the page count.
    const QStringList pages = text.split(u'\f', Qt::SkipEmptyParts);
    ASSERT_GE(pages.size(), 2) << text.left(600).toStdString();
    for (const QString& page : pages) {
        EXPECT_TRUE(page.contains(QStringLiteral("Demo Trgovina d.o.o.")));
        EXPECT_TRUE(page.contains(QStringLiteral("PIB: 100200300")));
        EXPECT_TRUE(page.contains(QStringLiteral("Adresa:"))) << page.left(400).toStdString();
        EXPECT_TRUE(page.contains(QStringLiteral("KARTICA PARTNERA")));
    }
    EXPECT_TRUE(pages.first().contains(QStringLiteral("Izrađeno: ")));
    EXPECT_EQ(text.count(QStringLiteral("Izrađeno: ")), 1);
    // The blanks are matched loosely because `-layout` spaces text by its place on the page. A
    // count of one shows that the parameter line is not repeated on later pages.
    EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("Partner: 15\\s+Konto: 4350\\s+Period: 01.01.2026 - 31.12.2026"))), 1);
    EXPECT_FALSE(text.contains(QStringLiteral("UKUPNO")));
    // `arg` fills both places with the same number, so with four pages the last one must read
    // "Strana 4/4".
    EXPECT_TRUE(pages.last().contains(QStringLiteral("Strana %1/%1").arg(pages.size())));

    const QByteArray xlsx = finLedgerXlsx(report);
    const QByteArray sheet = test::zipEntries(xlsx).last().second;
    EXPECT_TRUE(sheet.contains("orientation=\"landscape\"")) << sheet.right(400).toStdString();
    EXPECT_TRUE(sheet.contains("fitToWidth=\"1\""));
    EXPECT_FALSE(sheet.contains("pane"));
    EXPECT_FALSE(sheet.contains("autoFilter"));
    const QString path = test::writeTemp(dir, QStringLiteral("kartica.xlsx"), xlsx);
    const QString script = QStringLiteral(
        "import openpyxl,sys\n"
        "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
        "print(ws.title)\n"
        "print(ws['A1'].value, ws['A1'].font.b)\n"
        "print(ws['A2'].value, ws['A2'].font.b)\n"
        "print(repr(ws['A3'].value))\n"
        "print(ws['A4'].value, ws['B4'].value, ws['A4'].font.b)\n"
        "print(ws['A5'].value, repr(ws['C5'].value), ws['C5'].number_format)\n");
    const QString out = test::runTool(test::systemPython(), {QStringLiteral("-c"), script, path});
    // "None" is the empty row 3. The parameters are not bold because `boldSheetParameters` keeps
    // its default, and the amount format has a second section that shows negatives in red with a
    // minus, unlike the plain format of a report without a ledger layout.
    EXPECT_EQ(out.toStdString(), QStringLiteral("Kartica partnera\nKARTICA PARTNERA True\n") .toStdString()
                                     + layout.sheetParameters.toStdString()
                                     + " False\nNone\nKonto Naziv True\n2000 1234.5 #,##0.00;[Red]-#,##0.00\n");
}
