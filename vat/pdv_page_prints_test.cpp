// The VAT page's prints by keys against the real zuv_server: the whole calculation saved as its
// archive, a sealed month's forms from the archive it was approved with, the forms in the firm's
// layout filed as prepared reports, the tax XML's years, the POPDV position selector and its
// detail lists, and the SEF tab's link comparison.

#include "vat/pdv_page_test_fixture.h"

#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "vat/pdv_page_prints.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_decimal.h"
#include "ui/widgets/zuv_icon_test_support.h"

#include <QJsonArray>
#include <qcoro/qcorotimer.h>
#include <QLabel>
#include <QPointer>
#include <QJsonDocument>

using namespace zuv;
using namespace zuv::pdv_page_test;

namespace {

// The sum of some amount fields of the result's form rows ("**") at these positions.
ZuvNumber formAmount(const PdvCalculationResult& result, const QStringList& positions, const QStringList& fields)
{
    // The sum starts from zero, so positions with no matching row also give zero. A caller
    // comparing two sums must check separately that the rows were there at all.
    ZuvNumber sum = ZuvNumber::fromInt(0);
    for (const ZuvRecord& row : result.rows()) {
        // Both texts are trimmed, so padding blanks do not matter. The results of find() are
        // dereferenced unchecked: every row must carry TIP and POPDV_STAV, and a matching row each
        // field asked for.
        if (zuvDisplayText(*row->find(u"TIP")).trimmed() != u"**"
            || !positions.contains(zuvDisplayText(*row->find(u"POPDV_STAV")).trimmed()))
            continue;
        // Several fields of one row add into the same sum: for position "3.2" with PDV_STI_1 and
        // PDV_STI_3 the result is the single base amount the POPDV form prints on that line.
        for (const QString& field : fields)
            sum = sum + row->find(field)->number();
    }
    return sum;
}

// The printed line (pdftotext -layout) that holds `label`, empty when none does.
QString printedLine(const QString& text, const QString& label)
{
    // The first line that contains the label wins, so a label must be specific enough not to occur
    // earlier in the print. simplified() turns the layout's runs of blanks into single ones, which
    // lets callers build the expected text with one space between fields.
    for (const QString& line : text.split(u'\n'))
        if (line.contains(label))
            return line.simplified();
    return {};
}

} // namespace

// "Izvoz celog obračuna": a calculation in preparation packed now and saved where the user chose,
// its manifest checked by Python; a sealed one only from its downloaded archive.
TEST_F(PdvPageTest, TheWholeCalculationIsSavedAsItsArchiveAndASealedOneNeedsItsDownload)
{
    // The firm files the preliminary return early, so the month's return goes in as its forms.
    test::DemoSessionOptions firm;
    // The number comes from the central database, so the session and the early access preference
    // below name the same firm; the two have to agree.
    firm.firmPib = sql::Database(s_server->centralDatabase()).scalar(s("SELECT pib FROM firms WHERE firm_id = '00123'")).trimmed();
    // An empty number would make the preference equal to its cleared value, and the test would go
    // on without early access.
    ASSERT_FALSE(firm.firmPib.isEmpty());
    ASSERT_TRUE(ZuvPreferences::setValue(s("pdv-preliminary-early-access"), firm.firmPib));
    // A failed ASSERT returns from the test at once, so the preference is cleared by a guard
    // rather than by a last statement; otherwise the cases that follow would run with this firm's
    // early access.
    auto lateAccess = qScopeGuard([] { (void)ZuvPreferences::setValue(s("pdv-preliminary-early-access"), QString()); });
    PdvPage* page = open(firm);
    chooseMonth(page, 1);
    ASSERT_TRUE(calculated(page)) << page->status().toStdString();
    QStringList suggested;
    const QString target = m_home.filePath(s("PDV_ceo.zip"));
    // This callback answers in place of the user's choice of file. It holds `suggested` and
    // `target` by reference and stays in force until another one is set.
    page->setSaveLocation([&](QWidget*, const QString& name, const QString& filter) {
        suggested.append(name + u'|' + filter);
        return target;
    });
    // The row is looked up by its code, so the helper follows the list when entries are added or
    // moved. A code that is not offered gives -1 and selects no report.
    const auto openReport = [&](const char* code) {
        ZuvTable* reports = page->reportList();
        reports->setFocus();
        reports->selectShownRow(int(page->reportActions().indexOf(s(code))));
        QTest::keyClick(reports, Qt::Key_Return);
    };
    openReport("EXPORT");
    // The wait also ends on a reported error, so a failed export shows its status at once instead
    // of running to the time limit. The assertion after it tells the two outcomes apart.
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && (QFile::exists(target) || page->reportHasErrors()); }))
        << page->status().toStdString();
    ASSERT_TRUE(QFile::exists(target)) << page->status().toStdString();
    const QString folder = pdvCalculationFolder(s("00123"), QDate(2026, 1, 1), QDate(2026, 1, 31));
    // The proposed path and its filter were joined with "|", so one comparison covers both. The
    // proposal lies in the period's own folder although the test saves elsewhere.
    EXPECT_EQ(suggested.value(0), folder + s("/PDV_2026-01-01_2026.zip|Ceo obračun PDV-a (*.zip)"));
    const char* check = R"(
import hashlib, json, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
m = json.loads(z.read('manifest.json'))
print(m.get('calculation_sha256') == sys.argv[2])
)";
    // The exit code starts at -1, so a tool that never ran cannot be taken for one that ended with
    // 0.
    int code = -1;
    QString errors;
    // With "-c" Python keeps argv[0] for itself, so the archive is argv[1] and the digest argv[2].
    // testzip() gives None only when every entry's checksum holds, and the manifest must name the
    // digest of the very DBF bytes the page holds.
    const QString out = test::runTool(test::systemPython(), {s("-c"), QString::fromUtf8(check), target, pdvSha256(page->result()->dbf())},
                                      &code, &errors);
    EXPECT_EQ(code, 0) << errors.toStdString();
    EXPECT_EQ(out.trimmed(), s("True")) << out.toStdString();

    // Sealed, then its archive gone from the folder: the export asks for the download.
    fileRecapitulation(page);
    // The recapitulation is filed before the seal, so that the archive checked below contains the
    // return's forms. The press opens a question, and "Da" has to follow it.
    press(page->approveButton());
    answer("Da");
    // Both conditions are needed: the page being idle does not yet mean that the approval
    // succeeded.
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && page->approved(); })) << page->status().toStdString();
    // The sealed archive keeps every book with rows but "XX" as its print and workbook; the whole
    // book's "PDF" is that print, never a new one.
    const char* booksCheck = R"(
import sys, zipfile
names = zipfile.ZipFile(sys.argv[1]).namelist()
books = [n for n in names if n.startswith('knjige/')]
assert 'knjige/IR.pdf' in books and 'knjige/XX.pdf' not in books, books
assert all(books[i + 1] == books[i][:-3] + 'xlsx' for i in range(0, len(books), 2)), books
)";
    // The books must lie in pairs, the print directly before its workbook: 'knjige/IR.pdf' loses
    // its last three characters and gains 'xlsx', giving 'knjige/IR.xlsx'. An odd number of
    // entries fails as well, because the last print then has no neighbour to compare.
    test::runTool(test::systemPython(), {s("-c"), QString::fromUtf8(booksCheck), folder + s("/obracun.zip")}, &code, &errors);
    EXPECT_EQ(code, 0) << errors.toStdString();
    // The sealed calculation's DBF as an outside dBase reader sees it: its fields and its rows.
    const char* dbfCheck = R"(
import os, sys, tempfile, zipfile, dbf
path = os.path.join(tempfile.mkdtemp(), 'obracun.dbf')
open(path, 'wb').write(zipfile.ZipFile(sys.argv[1]).read('obracun.dbf'))
t = dbf.Table(path)
t.open()
print(len(t), ','.join(t.field_names).upper())
)";
    // The names are raised to upper case here and in the script, so only the fields and their
    // order are compared, not the case in which either side keeps them.
    QStringList fieldNames;
    for (const ZuvField& f : page->result()->fields())
        fieldNames.append(f.name().toUpper());
    // The dBase reader wants a file on disk, so the script first unpacks the entry into a
    // temporary folder of its own.
    const QString read = test::runTool(test::systemPython(), {s("-c"), QString::fromUtf8(dbfCheck), folder + s("/obracun.zip")}, &code, &errors);
    EXPECT_EQ(code, 0) << errors.toStdString();
    // The script prints the row count, a blank and the comma-separated names. A lost row, a
    // missing field or a changed field order each breaks this one comparison.
    EXPECT_EQ(read.trimmed(), QString::number(page->result()->rows().size()) + u' ' + fieldNames.join(u','));
    // The return's forms and analytics, each as its manifest lists it.
    const char* returnCheck = R"(
import hashlib, json, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
files = json.loads(z.read('manifest.json'))['files']
for name in ('prijava_1003/PPP_PDV.pdf', 'prijava_1003/Prilog_1.pdf', 'prijava_1003/Analitika_Priloga_1.pdf', 'SEF/PE-3001-record.pdf'):
    data = z.read(name)
    assert data.startswith(b'%PDF'), name
    assert files[name]['sha256'] == hashlib.sha256(data).hexdigest(), name
# The month's saved SEF documents as the server keeps them, the return's analytics as received.
assert json.loads(z.read('SEF/PPP-1003-record.json'))['Id'] == 1003
assert json.loads(z.read('SEF/liste.json'))['PE']['ids'] == ['3001']
assert z.read('prijava_1003/analitika.csv').startswith(b'Pozicija'), z.read('prijava_1003/analitika.csv')[:20]
names = z.namelist()
assert names.index('SEF/liste.json') < names.index('SEF/PPP-1003-record.json') < names.index('prijava_1003/PPP_PDV.pdf'), names
assert names.index('SEF/PPP-1003-analytics.json') + 1 == names.index('prijava_1003/analitika.csv'), names
)";
    // names.index() raises an error for an absent entry, so the order checks prove presence too.
    // The SEF lists come before the documents, those before the return's forms, and the analytics
    // CSV directly after the JSON it belongs to.
    test::runTool(test::systemPython(), {s("-c"), QString::fromUtf8(returnCheck), folder + s("/obracun.zip")}, &code, &errors);
    EXPECT_EQ(code, 0) << errors.toStdString();
    ZuvTable* books = page->bookSelector();
    books->selectShownRow(page->bookRow(s("IR")));
    const QString sealedPdf = m_home.filePath(s("knjiga_IR.pdf"));
    // The callback is replaced so that the book's print gets a file of its own and does not
    // overwrite the exported archive.
    page->setSaveLocation([&](QWidget*, const QString&, const QString&) { return sealedPdf; });
    // The prepared print is taken away first. What is saved next then has only the archive to come
    // from, and its continued absence afterwards shows that nothing was rendered and filed again.
    QFile::remove(folder + s("/pripremljeni/IR.pdf"));
    press(page->pdfButton());
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && QFile::exists(sealedPdf); })) << page->status().toStdString();
    QFile sealedFile(sealedPdf);
    ASSERT_TRUE(sealedFile.open(QIODevice::ReadOnly));
    const QString archived = test::runTool(test::systemPython(),
                                           {s("-c"), s("import hashlib, sys, zipfile\n"
                                                       "print(hashlib.sha256(zipfile.ZipFile(sys.argv[1]).read('knjige/IR.pdf')).hexdigest())"),
                                            folder + s("/obracun.zip")});
    // Equal digests mean the saved file is the archived entry byte for byte. A print rendered anew
    // could look the same and still differ here.
    EXPECT_EQ(pdvSha256(sealedFile.readAll()), archived.trimmed());
    EXPECT_FALSE(QFile::exists(folder + s("/pripremljeni/IR.pdf")));
    // The export's destination is put back, since the callback for the book's print would
    // otherwise answer the next request too.
    page->setSaveLocation([&](QWidget*, const QString& name, const QString& filter) {
        suggested.append(name + u'|' + filter);
        return target;
    });
    // The archive disappears while the page still treats the calculation as sealed, which is the
    // state where the export has nothing to copy.
    ASSERT_TRUE(QFile::remove(folder + s("/obracun.zip")));
    // The first export left its file here. Without the removal the last check of this test could
    // not show that the refused export wrote nothing.
    QFile::remove(target);
    openReport("EXPORT");
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && page->reportHasErrors(); })) << page->status().toStdString();
    EXPECT_EQ(page->status(), s("Preuzmite arhivu zaključanog obračuna."));
    EXPECT_FALSE(QFile::exists(target));
}

// A sealed month prints every form from the archive it was approved with, by keys from the report
// list: nothing is rendered again (the prepared prints are gone), and each viewer shows the
// archived bytes; the detail list's selector offers the positions the archive keeps.
TEST_F(PdvPageTest, ASealedMonthPrintsEveryFormFromItsArchive)
{
    PdvPage* page = open();
    chooseMonth(page, 1);
    ASSERT_TRUE(calculated(page)) << page->status().toStdString();
    fileRecapitulation(page);
    press(page->approveButton());
    answer("Da");
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && page->approved(); }, kApprovalMs)) << page->status().toStdString();
    const QString folder = pdvCalculationFolder(s("00123"), QDate(2026, 1, 1), QDate(2026, 1, 31));
    // With the whole folder of prepared reports gone, its absence at the end of the test proves
    // that every form came from the archive.
    ASSERT_TRUE(QDir(folder + s("/pripremljeni")).removeRecursively());
    // The digest of the calculation's DBF goes with each lookup, so an archived report is asked
    // for as belonging to exactly this calculation.
    const QString digest = pdvSha256(page->result()->dbf());
    const auto archived = [&](const QString& entry) {
        return pdvReadArchivedReport(s("00123"), demoSession().firmPib(), QDate(2026, 1, 1), QDate(2026, 1, 31), digest, entry);
    };
    // The viewer that shows, its bytes saved through its own action.
    const QString saved = m_home.filePath(s("shown.pdf"));
    (new ZuvServices(m_window.get()))->provide(ZuvPdfDevices{.saveLocation = [&](const QString&) { return saved; }});
    // Gives the bytes of the visible viewer, or none when an error was reported, no viewer came in
    // time or the save produced no file. A caller therefore checks for the page's error before it
    // compares.
    const auto shownBytes = [&]() -> QByteArray {
        ZuvPdfPage* viewer = nullptr;
        // The search is repeated on each turn because the viewer is created only after the print
        // is ready. An error ends the wait with `viewer` still null, which the second half of the
        // condition catches.
        if (!waitUntil([&] {
                for (ZuvPdfPage* p : m_window->findChildren<ZuvPdfPage*>())
                    if (p->isVisible())
                        viewer = p;
                return viewer != nullptr || page->reportHasErrors();
            }, 20000) || !viewer)
            return {};
        // The previous form's copy is removed before saving; otherwise the wait for the file would
        // succeed at once and its old bytes would be read as the new form's.
        QFile::remove(saved);
        viewer->save();
        QFile file(saved);
        // The file object is made before the file exists, which does no harm: it is opened only
        // after the wait has seen the file.
        return waitUntil([&] { return QFile::exists(saved); }, 5000) && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    ZuvTable* reports = page->reportList();
    QHash<QString, QString> printed;
    for (const char* code : {"POPDV", "PP", "POPK", "POPZ"}) {
        reports->setFocus();
        reports->selectShownRow(int(page->reportActions().indexOf(s(code))));
        QTest::keyClick(reports, Qt::Key_Return);
        const QByteArray shown = shownBytes();
        // Checked ahead of the bytes, so that a failed print reports the page's status and not
        // merely an empty comparison.
        ASSERT_FALSE(page->reportHasErrors()) << code << ": " << page->status().toStdString();
        EXPECT_TRUE(shown.startsWith("%PDF")) << code;
        EXPECT_EQ(shown, archived(s(code) + s(".pdf"))) << code;
        // The text is taken now, while `saved` still holds this form. It is kept under the form's
        // code because the checks of the amounts come after the loop.
        printed.insert(s(code), test::runTool(s("pdftotext"), {s("-layout"), saved, s("-")}));
        // Focus outside the page shows that the viewer has taken the keys; Esc sent any earlier
        // would go to the page.
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() && !page->isAncestorOf(QApplication::focusWidget()); })) << code;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        // The next form must wait until focus is back in the page. A viewer still visible from
        // this one could be found by the next search and saved as the wrong form.
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() && page->isAncestorOf(QApplication::focusWidget()); })) << code;
    }
    // The return laid out as its form: each row's fields with their amounts as the grids write
    // them, agreeing with the POPDV form's positions they add up.
    const PdvCalculationResult& result = *page->result();
    // Amounts are summed as numbers and only then written with two decimals and grouping, so no
    // rounding of separate parts can enter the expected text.
    const auto money = [&](const QStringList& positions, const QStringList& fields) {
        return zuvGroupedDecimalText(formAmount(result, positions, fields), 2);
    };
    const QString pp = printed.value(s("PP"));
    EXPECT_TRUE(pp.contains(s("PIB:")) && pp.contains(s("od 01.01.2026 do 31.01.2026"))) << pp.toStdString();
    const struct
    {
        const char* label;
        const char* base;
        const char* tax;
    } ppRows[] = {{"po opštoj stopi", "003", "103"},
                  {"po posebnoj stopi", "004", "104"},
                  {"Zbir (1+2+3+4)", "005", "105"},
                  {"Prethodni porez, osim", "008", "108"},
                  {"Ukupan prethodni porez", "009", "109"}};
    for (const auto& r : ppRows) {
        // The first row expects "003", the amount of position 003, "103" and the amount of
        // position 103, with single blanks between. Both amounts come from PDV_STI_1, because the
        // return keeps base and tax at separate positions and not in separate fields.
        const QString expected = s(r.base) + u' ' + money({s(r.base)}, {s("PDV_STI_1")}) + u' ' + s(r.tax) + u' '
                                 + money({s(r.tax)}, {s("PDV_STI_1")});
        // Only the end of the line is compared, so whatever the form prints before the label has
        // no effect. An absent label gives an empty line, which fails too.
        EXPECT_TRUE(printedLine(pp, s(r.label)).endsWith(expected)) << r.label << ": " << printedLine(pp, s(r.label)).toStdString()
                                                                   << " against " << expected.toStdString();
    }
    EXPECT_TRUE(printedLine(pp, s("Iznos PDV u poreskom periodu")).endsWith(s("110 ") + money({s("110")}, {s("PDV_STI_1")})))
        << pp.toStdString();
    const QStringList sales = {s("3.2"), s("3.5"), s("3.6"), s("3.9")};
    // The return's 005 has to equal the bases of the four POPDV sales positions, each taken from
    // PDV_STI_1 and PDV_STI_3 together.
    EXPECT_EQ(money({s("005")}, {s("PDV_STI_1")}), money(sales, {s("PDV_STI_1"), s("PDV_STI_3")}));
    // Two empty sums would also agree, so the equality above proves something only when the amount
    // is not zero.
    EXPECT_NE(money({s("005")}, {s("PDV_STI_1")}), s("0,00")); // the month has sales
    const QString popdv = printed.value(s("POPDV"));
    for (const char* position : {"3.2", "8a.2"}) {
        // On the POPDV form one position carries both amounts: fields 1 and 3 make the base,
        // fields 2 and 4 the tax. For "3.2" the whole line is the code, the base and the tax.
        const QString expected = s(position) + u' ' + money({s(position)}, {s("PDV_STI_1"), s("PDV_STI_3")}) + u' '
                                 + money({s(position)}, {s("PDV_STI_2"), s("PDV_STI_4")});
        // The blank after the code keeps a longer number that merely begins with the same
        // characters from being found as this line.
        EXPECT_EQ(printedLine(popdv, s(position) + u' '), expected) << popdv.toStdString();
    }
    PdvPositionSelector* selector = openPositionList(page);
    ASSERT_NE(selector, nullptr) << page->status().toStdString();
    // An empty selector would let the row comparison below pass without comparing anything.
    ASSERT_GT(selector->table()->displayedCount(), 0);
    // The rows the print's menu offered before the seal, from the archive.
    const QJsonArray menu = QJsonDocument::fromJson(archived(s("POPL.json"))).array();
    // The counts must agree before the loop, since it walks the table's rows and uses the same
    // index in the archived menu.
    ASSERT_EQ(selector->table()->displayedCount(), menu.size());
    for (int i = 0; i < selector->table()->displayedCount(); ++i)
        EXPECT_EQ(selector->table()->cellText(i, 0), menu[i].toString()) << i;
    // The row shows the position with its description, while the archive names the list by
    // position alone, as in "POPL_3.2.pdf" for a row that begins with "3.2 - ".
    const QString position = pdvSelectorPosition(selector->table()->cellText(0, 0));
    selector->table()->setFocus();
    QTest::keyClick(selector->table(), Qt::Key_Return);
    const QByteArray list = shownBytes();
    EXPECT_EQ(list, archived(s("POPL_") + position + s(".pdf"))) << position.toStdString();
    EXPECT_TRUE(test::runTool(s("pdftotext"), {saved, s("-")}).contains(s("DETALJNA LISTA ZA STAV"))) << position.toStdString();
    // The viewer now stands over the selector, not over the page, so focus is tested against the
    // selector.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() && !selector->isAncestorOf(QApplication::focusWidget()); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // The selector is ready for the next key only when its print has ended and the table has focus
    // again; Esc sent before that would not close it.
    ASSERT_TRUE(waitUntil([&] { return !selector->working() && selector->table()->hasFocus(); }));
    // Closing may delete the selector. The QPointer turns null in that case, and the wait accepts
    // either a deleted or a hidden selector as closed.
    QPointer<PdvPositionSelector> held(selector);
    QTest::keyClick(selector->table(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !held || !held->isVisible(); }));
    EXPECT_FALSE(page->reportHasErrors()) << page->status().toStdString();
    EXPECT_FALSE(QDir(folder + s("/pripremljeni")).exists()); // nothing printed anew
}

// The forms in the firm's own layout from the report list: printed over the calculation, shown in
// the viewer (Esc closes it) and filed among the period's prepared reports.
TEST_F(PdvPageTest, TheFormsPrintInTheFirmsLayoutAndAreFiledAsPreparedReports)
{
    PdvPage* page = open();
    chooseMonth(page, 1);
    ASSERT_TRUE(calculated(page)) << page->status().toStdString();
    const QString prepared = pdvCalculationFolder(s("00123"), QDate(2026, 1, 1), QDate(2026, 1, 31)) + s("/pripremljeni/");
    const struct
    {
        const char* code;
        const char* file;
        const char* text; // a word the form prints
    } forms[] = {{"POPDV", "POPDV.pdf", "POPDV"}, {"PP", "PP.pdf", "PRIJAVA"}};
    // Each turn starts and ends with focus in the page, so the forms can be printed one after
    // another in the same page.
    for (const auto& f : forms) {
        ZuvTable* reports = page->reportList();
        reports->setFocus();
        reports->selectShownRow(int(page->reportActions().indexOf(s(f.code))));
        QTest::keyClick(reports, Qt::Key_Return);
        // Both the viewer and the filed copy are awaited, so the test does not depend on which of
        // them is ready first. An error ends the wait early.
        ASSERT_TRUE(waitUntil([&] { return (QApplication::focusWidget() && !page->isAncestorOf(QApplication::focusWidget())
                                            && QFile::exists(prepared + s(f.file)))
                                           || page->reportHasErrors(); }))
            << f.code;
        ASSERT_FALSE(page->reportHasErrors()) << page->status().toStdString();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() && page->isAncestorOf(QApplication::focusWidget()); }));
        int code = -1;
        QString errors;
        // qpdf reads the structure of the whole file and ends with 0 only when it finds neither
        // errors nor warnings, which a look at the opening signature would not show.
        test::runTool(s("qpdf"), {s("--check"), prepared + s(f.file)}, &code, &errors);
        EXPECT_EQ(code, 0) << errors.toStdString();
        const QString text = test::runTool(s("pdftotext"), {prepared + s(f.file), s("-")});
        // The text is raised to upper case, so the form may print the word in any case. On failure
        // only its first 400 characters are shown.
        EXPECT_TRUE(text.toUpper().contains(s(f.text))) << f.code << ": " << text.left(400).toStdString();
        EXPECT_TRUE(QFile::exists(prepared + s(f.file) + s(".json"))); // tied to this calculation
    }
}

// From the business year 2027 the ePorezi XML is no longer offered, nor run when asked for.
TEST_F(PdvPageTest, TheTaxXmlIsOfferedOnlyUpToTwentyTwentySix)
{
    // The year is set in the session before the page is built; the list of reports follows the
    // session's business year and not today's date.
    AppSession later = demoSession();
    later.posGod = s("2027");
    // The page is built directly because this session differs from the one open() uses by default.
    // Adding it to m_pages puts it among the pages the fixture holds.
    auto* page = new PdvPage(later, environment(), m_window.get());
    m_pages.emplace_back(page);
    EXPECT_FALSE(page->reportActions().contains(s("XML")));
    // The list for the earlier year below has ten entries; without "XML" nine remain, so nothing
    // else was dropped or added.
    EXPECT_EQ(page->reportActions().size(), 9);
    EXPECT_TRUE(page->tabs()->isTabVisible(2)); // the preliminary return from 2027 on
    PdvPage* now = open();
    // The whole list is compared, which fixes the order of the entries as well as their presence.
    EXPECT_EQ(now->reportActions(), (QStringList{s("POPDV"), s("POPL"), s("POPK"), s("POPZ"), s("RECAP"), s("ORIGINS"), s("PP"), s("XML"),
                                                 s("EXPORT"), s("FOLDER")}));
}

// The position selector's close mark stands clear of the dialog's help button.
TEST_F(PdvPageTest, ThePositionSelectorsCloseMarkIsClearOfHelp)
{
    const auto unhook = helpButtons();
    // Stays empty as long as the selector is open and gets a value, even 0, when it closes. It
    // thus tells "not yet answered" from "closed without a choice".
    std::optional<int> chosen;
    // The coroutine uses the lambda's captures after its first suspension, so the lambda has to be
    // a named variable that outlives it. A temporary called on the spot would leave those
    // references dangling.
    auto open = [&]() -> QCoro::Task<void> {
        QCoro::Task<int> shown = showPdvPositionSelector({s("3.2 - Promet po opštoj stopi")}, m_window.get(),
                                                         [](QWidget*, QString) -> QCoro::Task<void> { co_return; }, zuv::test::demoSession());
        chosen = co_await std::move(shown);
    };
    // The task runs at once up to its co_await, which opens the selector, and then hands control
    // back here so the test can press keys.
    QCoro::Task<void> task = open();
    PdvPositionSelector* selector = nullptr;
    // The assignment inside the condition keeps the pointer found on the last turn, and a selector
    // that exists but is not yet visible does not end the wait.
    ASSERT_TRUE(waitUntil([&] { return (selector = m_window->findChild<PdvPositionSelector*>()) && selector->isVisible(); }));
    QToolButton* mark = selector->closeMark();
    ASSERT_NE(mark, nullptr);
    EXPECT_TRUE(mark->text().isEmpty());
    EXPECT_TRUE(test::showsIcon(mark, ZuvIcon::Close));
    EXPECT_TRUE(test::paintsItsIcon(mark));
    EXPECT_TRUE(clearOfHelp(mark));
    selector->table()->setFocus();
    // Closing the selector lets the waiting coroutine finish. Left suspended, it would still refer
    // to `chosen` and the lambda after the test had returned.
    QTest::keyClick(selector->table(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return chosen.has_value(); }, 5000));
}

// While a detail list is being printed neither Esc nor the closing of its window takes the selector away.
TEST_F(PdvPageTest, ThePositionSelectorStaysWhileAListIsPrinted)
{
    bool released = false;
    std::optional<int> chosen;
    auto open = [&]() -> QCoro::Task<void> {
        QCoro::Task<int> shown = showPdvPositionSelector(
            {s("3.2 - Promet po opštoj stopi")}, m_window.get(),
            [&released](QWidget*, QString) -> QCoro::Task<void> {
                // The print is held open until the test sets the flag. Each sleep gives control
                // back to the event loop, so keys and close requests are handled in the meantime,
                // as they would be during a long print.
                while (!released)
                    co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            },
            zuv::test::demoSession());
        chosen = co_await std::move(shown);
    };
    QCoro::Task<void> task = open();
    PdvPositionSelector* selector = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (selector = m_window->findChild<PdvPositionSelector*>()) && selector->isVisible(); }));
    ZuvDialogSurface* surface = ZuvDialogSurface::of(selector);
    ASSERT_NE(surface, nullptr);
    selector->table()->setFocus();
    // Enter starts the held print, and the selector counts as working until it ends.
    QTest::keyClick(selector->table(), Qt::Key_Return);
    // The keys below mean something only once the print is known to run; an Esc before that would
    // close the selector as it should.
    ASSERT_TRUE(waitUntil([&] { return selector->working(); }));
    QTest::keyClick(selector->table(), Qt::Key_Escape);
    // The surface answers through a task, so the question is run to its end here. While the print
    // runs the answer has to be no.
    EXPECT_FALSE(test::runTask(surface->mayClose()));
    surface->requestClose();
    // The pending events are given their turn first. A close that was wrongly accepted would then
    // have ended the coroutine and set `chosen` before the check.
    test::settle();
    EXPECT_FALSE(chosen.has_value());
    released = true;
    QPointer<PdvPositionSelector> held(selector);
    // Here the selector must still exist, unlike in the waits for closing where a null pointer
    // counts as success: the end of a print may not take it away.
    ASSERT_TRUE(waitUntil([&] { return held && !held->working(); }));
    EXPECT_TRUE(test::runTask(surface->mayClose()));
    surface->requestClose();
    EXPECT_TRUE(waitUntil([&] { return chosen.has_value(); }, 5000));
    // Closed without a choice, the selector gives 0. The fallback of -1 keeps an absent answer
    // from passing as that 0.
    EXPECT_EQ(chosen.value_or(-1), 0);
}

// "Detaljna lista prema izabranom POPDV stavu": the print asks for its position; the selector opens
// one position's list after another (Enter), each shown and filed, and closing it ends the print
// silently.
TEST_F(PdvPageTest, ThePositionSelectorOpensOneDetailListAfterAnother)
{
    const QString program = s_server->dataDir() + s("/assets/APL/PDV_POPL.CMD");
    QByteArray demos;
    {
        // The original listing is read whole before it is overwritten, so that it can be written
        // back byte for byte. The inner scope closes the file before it is opened again for
        // writing.
        QFile f(program);
        if (f.open(QIODevice::ReadOnly))
            demos = f.readAll();
    }
    {
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The two arrays run in parallel, and the menu's answer counts from 1 because 0 means
        // nothing was chosen. Answer 1 prints "DETALJNA LISTA ZA STAV 3.2" and answer 2 the one
        // for 8a.2, while 0 returns without printing.
        f.write("PARAM oGr\n"
                "aStav := {'3.2', '8a.2'}\n"
                "n := VMENU(1, 1, 1, 1, {'3.2 - Promet po opštoj stopi', '8a.2 - Nabavke po opštoj stopi'})\n"
                "IF n == 0\n"
                "  RETURN NIL\n"
                "ENDIF\n"
                "PRBUF('DETALJNA LISTA ZA STAV ' + aStav[n], 1, 1, 1)\n"
                "RETURN NIL\n");
    }
    // The demo's own listing comes back for the cases after this one.
    const auto removed = qScopeGuard([&] {
        // Runs on a failed ASSERT too, so later cases do not meet the short listing written for
        // this one.
        QFile f(program);
        if (f.open(QIODevice::WriteOnly))
            f.write(demos);
    });
    PdvPage* page = open();
    chooseMonth(page, 1);
    ASSERT_TRUE(calculated(page)) << page->status().toStdString();
    PdvPositionSelector* selector = openPositionList(page);
    ASSERT_NE(selector, nullptr) << page->status().toStdString();
    // One row for each item of the listing's menu, which shows that the selector is filled from
    // the program itself.
    ASSERT_EQ(selector->table()->displayedCount(), 2);
    zuv::test::saveScreenshot(selector->window(), s("vat_popdv_positions"));
    const QString prepared = pdvCalculationFolder(s("00123"), QDate(2026, 1, 1), QDate(2026, 1, 31)) + s("/pripremljeni/");
    for (const char* position : {"3.2", "8a.2"}) {
        selector->table()->setFocus();
        // The first turn uses the row already selected. The second moves one row down from it, so
        // this also checks that the selector kept its place after the first list was closed.
        if (QLatin1String(position) != QLatin1String("3.2"))
            QTest::keyClick(selector->table(), Qt::Key_Down); // the next position
        QTest::keyClick(selector->table(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() && !selector->isAncestorOf(QApplication::focusWidget())
                                           && QFile::exists(prepared + s("POPL_") + s(position) + s(".pdf")); }, 20000))
            << position << [&] {
                   // The texts visible on the screen are gathered only when the wait fails,
                   // because the message of an assertion is not evaluated otherwise.
                   std::string t;
                   for (QLabel* l : m_window->findChildren<QLabel*>())
                       if (l->isVisible())
                           t += l->text().toStdString() + "\n";
                   return t;
               }();
        const QString text = test::runTool(s("pdftotext"), {prepared + s("POPL_") + s(position) + s(".pdf"), s("-")});
        // The print holds the position as its program printed it, so this ties the selected row,
        // the answer handed to the program and the file's name to each other.
        EXPECT_TRUE(text.contains(s("DETALJNA LISTA ZA STAV ") + s(position))) << text.toStdString();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        // The selector must be idle and hold the focus before the next turn's keys, or the Down
        // and Enter would be lost.
        ASSERT_TRUE(waitUntil([&] { return !selector->working() && selector->table()->hasFocus(); })) << position;
    }
    QPointer<PdvPositionSelector> held(selector);
    QTest::keyClick(selector->table(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !held || !held->isVisible(); }));
    // The print that asked chose nothing and ends without a message.
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() && page->isAncestorOf(QApplication::focusWidget()); }, 5000));
    EXPECT_FALSE(page->reportHasErrors()) << page->status().toStdString();
    // The lists were filed under their positions, as "POPL_3.2.pdf". Closing the selector answers
    // 0, the program returns early, and so no plain "POPL.pdf" may appear.
    EXPECT_FALSE(QFile::exists(prepared + s("POPL.pdf")));
}

// The demo firm's own detail listings: the position list offers the positions its books hold and
// one of them prints its rows; the listings by books and by positions print at once.
TEST_F(PdvPageTest, TheDemosPositionListingsOpenWithRows)
{
    PdvPage* page = open();
    chooseMonth(page, 1);
    ASSERT_TRUE(calculated(page)) << page->status().toStdString();
    PdvPositionSelector* selector = openPositionList(page);
    ASSERT_NE(selector, nullptr) << page->status().toStdString();
    ASSERT_GT(selector->table()->displayedCount(), 0);
    // The keys start on the list, not on the close mark, whose mark shows whole.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == selector->table(); }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    EXPECT_EQ(selector->closeMark()->focusPolicy(), Qt::NoFocus);
    // The room inside the button's margins must be at least the icon's width, or the mark would be
    // cut off at its sides.
    EXPECT_GE(selector->closeMark()->contentsRect().width(), selector->closeMark()->iconSize().width());
    const QString prepared = pdvCalculationFolder(s("00123"), QDate(2026, 1, 1), QDate(2026, 1, 31)) + s("/pripremljeni/");
    // The first position depends on the firm's books, so the file is found by its pattern. The
    // folder is read afresh at each call, which lets the same helper serve the wait and the
    // reading.
    const auto listed = [&] { return QDir(prepared).entryList({s("POPL_*.pdf")}); };
    selector->table()->setFocus();
    QTest::keyClick(selector->table(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !listed().isEmpty(); }, 20000)) << page->status().toStdString();
    const QString text = test::runTool(s("pdftotext"), {prepared + listed().first(), s("-")});
    EXPECT_TRUE(text.contains(s("DETALJNA LISTA ZA STAV"))) << text.toStdString();
    EXPECT_TRUE(text.contains(s("UKUPNO ZA STAV"))) << text.toStdString();
    // The first position of the demo's books is the export of its book IZ, with its documents.
    EXPECT_TRUE(text.contains(s("1.1 - "))) << text.toStdString();
    // The amount is looked for as it is printed, with a point between thousands and a comma before
    // the decimals: 8000 appears as "8.000,00".
    EXPECT_TRUE(text.contains(s("IZ-01/2026")) && text.contains(s("8.000,00"))) << text.toStdString();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() && !selector->isAncestorOf(QApplication::focusWidget()); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !selector->working() && selector->table()->hasFocus(); }));
    QPointer<PdvPositionSelector> held(selector);
    QTest::keyClick(selector->table(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !held || !held->isVisible(); }));
    // The page must have the focus again before the listings below are started from its report
    // list.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() && page->isAncestorOf(QApplication::focusWidget()); }, 5000));
    EXPECT_FALSE(page->reportHasErrors()) << page->status().toStdString();

    const struct
    {
        const char* code;
        const char* text;
    } listings[] = {{"POPK", "UKUPNO KNJIGA IZ"}, {"POPZ", "DETALJNA ANALITIKA"}};
    ZuvTable* reports = page->reportList();
    for (const auto& l : listings) {
        reports->setFocus();
        reports->selectShownRow(int(page->reportActions().indexOf(s(l.code))));
        QTest::keyClick(reports, Qt::Key_Return);
        const QString file = prepared + s(l.code) + s(".pdf");
        // These two listings ask for no position, so the viewer comes directly over the page and
        // the file carries the plain code, such as "POPK.pdf".
        ASSERT_TRUE(waitUntil([&] { return (QApplication::focusWidget() && !page->isAncestorOf(QApplication::focusWidget()) && QFile::exists(file))
                                           || page->reportHasErrors(); }, 20000))
            << l.code;
        ASSERT_FALSE(page->reportHasErrors()) << l.code << ": " << page->status().toStdString();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() && page->isAncestorOf(QApplication::focusWidget()); }));
        const QString printed = test::runTool(s("pdftotext"), {file, s("-")});
        EXPECT_TRUE(printed.contains(s(l.text))) << l.code << ": " << printed.toStdString();
        // The same export base has to stand in both listings, whether the rows are arranged by
        // books or by positions.
        EXPECT_TRUE(printed.contains(s("492.350,06"))) << l.code << ": the export's base: " << printed.toStdString();
    }
}

// Runs from the link button on the SEF tab to the filed comparison: the link check is printed
// first, its viewer is closed, and only then is the one listed return compared with the books. The
// steps have to keep this order because each viewer covers the dialog.
TEST_F(PdvPageTest, TheSefTabsLinkComparisonOpensTheRecapitulationWithTheMonthsReturn)
{
    test::DemoSessionOptions firm;
    // A fatal failure in a helper returns only from the helper. The wrapper makes it end this test
    // too, before a page is opened on a firm that was not prepared.
    ASSERT_NO_FATAL_FAILURE(fileEarly(firm));
    auto lateAccess = qScopeGuard([] { (void)ZuvPreferences::setValue(s("pdv-preliminary-early-access"), QString()); });
    PdvPage* page = open(firm);
    chooseMonth(page, 1);
    ASSERT_TRUE(calculated(page)) << page->status().toStdString();
    // The SEF tab's page can still be null after the calculation, so its buttons are looked for
    // only once it exists.
    ASSERT_TRUE(waitUntil([&] { return page->sefPage() != nullptr; }));
    QPushButton* link = sefLinkButton(page);
    ASSERT_NE(link, nullptr);
    press(link);
    PdvWorkflowDialog* dialog = nullptr;
    // Only a visible dialog counts, so one that exists but is not shown yet does not end the wait.
    ASSERT_TRUE(waitUntil([&] {
        for (PdvWorkflowDialog* d : m_window->findChildren<PdvWorkflowDialog*>())
            if (d->isVisible())
                dialog = d;
        return dialog != nullptr;
    }));
    // The path is written out in full here, so it also fixes where a month's prepared reports lie
    // under the home folder.
    const QString prepared = m_home.filePath(s("export/PDF_BOOK/00123/2026/M01/pripremljeni/"));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(prepared + s("Kontrola SEF veza.pdf")); }, 60000)) << dialog->statusText().toStdString();
    ASSERT_EQ(dialog->returns()->count(), 1);
    EXPECT_EQ(dialog->returns()->itemText(0), s("Prijava ID 1003"));
    EXPECT_TRUE(dialog->compareButton()->isVisible());
    EXPECT_TRUE(dialog->zeEvidenceButton()->isVisible());
    EXPECT_TRUE(dialog->newReturnButton()->isVisible());
    // The link check's viewer, then the comparison with the listed return.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() && !dialog->isAncestorOf(QApplication::focusWidget()); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // The dialog has to be idle and its button enabled; a press before that would start nothing
    // and leave the next wait to run out.
    ASSERT_TRUE(waitUntil([&] { return !dialog->busy() && dialog->compareButton()->isEnabled(); }, 60000)) << dialog->statusText().toStdString();
    press(dialog->compareButton());
    answer("Nastavi");
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(prepared + s("Poređenje sa SEF prijavom ID 1003.pdf")); }, 60000))
        << dialog->statusText().toStdString();
    // The month's return is the one SEF made from the firm's own e-invoice data, so every amount of
    // the proposal from the books agrees with it, each position where its book puts it.
    const QString compared = test::runTool(s("pdftotext"), {prepared + s("Poređenje sa SEF prijavom ID 1003.pdf"), s("-")});
    // Each line gives the position, the column, both amounts and the verdict. For 1.2 at 10% the
    // base of 10000.00 goes with a tax of 1000.00 on both sides. Amounts are written here with a
    // decimal point and no grouping, unlike on the forms.
    for (const char* line : {"1.2 Zbir pozicije, osnovica 20%: ZUV 10000.00, SEF 10000.00 - USAGLASENO",
                             "1.2 Zbir pozicije, osnovica 10%: ZUV 10000.00, SEF 10000.00 - USAGLASENO",
                             "1.2 Zbir pozicije, PDV 10%: ZUV 1000.00, SEF 1000.00 - USAGLASENO",
                             "1.6 Zbir pozicije, osnovica 20%: ZUV 500.00, SEF 500.00 - USAGLASENO",
                             "1.8 Zbir pozicije, PDV 20%: ZUV 400.00, SEF 400.00 - USAGLASENO",
                             "6a.2 Zbir pozicije, osnovica 20%: ZUV 5500.00, SEF 5500.00 - USAGLASENO",
                             "6a.2 Zbir pozicije, PDV 10%: ZUV 200.00, SEF 200.00 - USAGLASENO",
                             "6a.4 Zbir pozicije, PDV 20%: ZUV 100.00, SEF 100.00 - USAGLASENO",
                             "6a.6 Zbir pozicije, osnovica 20%: ZUV 1000.00, SEF 1000.00 - USAGLASENO"})
        EXPECT_TRUE(compared.contains(s(line))) << line << "\n" << compared.toStdString();
    // The lines above cover selected amounts only. The absence of the word for a difference
    // extends the check to every other line of the report.
    EXPECT_FALSE(compared.contains(s("RAZLIKA"))) << compared.toStdString();
    // The blank after the position keeps a longer one that begins with "1.1" from matching.
    EXPECT_FALSE(compared.contains(s("1.1 "))) << compared.toStdString();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() && !dialog->isAncestorOf(QApplication::focusWidget()); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // The dialog must be idle again before its close button is clicked, for the comparison ends
    // only after its viewer is gone.
    ASSERT_TRUE(waitUntil([&] { return !dialog->busy(); }, 60000));
    dialog->closeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !dialog->isVisible(); }));
}

// Sealed, the SEF tab's link comparison shows the report archived with the calculation and
// starts no recapitulation.
TEST_F(PdvPageTest, ASealedMonthsLinkComparisonIsItsArchivedReport)
{
    test::DemoSessionOptions firm;
    ASSERT_NO_FATAL_FAILURE(fileEarly(firm));
    auto lateAccess = qScopeGuard([] { (void)ZuvPreferences::setValue(s("pdv-preliminary-early-access"), QString()); });
    PdvPage* page = open(firm);
    chooseMonth(page, 1);
    ASSERT_TRUE(calculated(page)) << page->status().toStdString();
    fileRecapitulation(page);
    // The report is made and filed by hand before the approval, since the archive is put together
    // from what is there at that moment. Its known title is what the viewer is recognised by
    // later.
    const QByteArray links = pdvProcessingPdf(s("Kontrola SEF veza"), s("Veze e-računa sa knjigama"));
    // The calculation's digest is stored with the report and ties it to this calculation, as for
    // any other prepared report.
    pdvStorePreparedReport(s("00123"), QDate(2026, 1, 1), QDate(2026, 1, 31), s("Kontrola SEF veza.pdf"), links,
                           pdvSha256(page->result()->dbf()));
    press(page->approveButton());
    answer("Da");
    ASSERT_TRUE(waitUntil([&] { return !page->busy() && page->approved(); }, kApprovalMs)) << page->status().toStdString();
    ASSERT_TRUE(waitUntil([&] { return page->sefPage() != nullptr; }));
    QPushButton* link = sefLinkButton(page);
    ASSERT_NE(link, nullptr);
    press(link);
    // Focus outside the page tells that something opened over it; the checks below establish that
    // it is the viewer and not the recapitulation.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() && !page->isAncestorOf(QApplication::focusWidget()); }))
        << page->status().toStdString();
    // All workflow dialogs under the window are counted, visible or not, so one that was opened
    // and hidden again would fail here as well.
    EXPECT_TRUE(m_window->findChildren<PdvWorkflowDialog*>().isEmpty());
    const auto titled = [&](const QString& text) {
        // Labels inside the page are left out, because the SEF tab may show the same words and
        // would make the check pass without a viewer.
        for (QLabel* l : m_window->findChildren<QLabel*>())
            if (l->isVisible() && l->text().contains(text) && !page->isAncestorOf(l))
                return true;
        return false;
    };
    EXPECT_TRUE(titled(s("Kontrola SEF veza")));
    EXPECT_FALSE(titled(s("Rekapitulacija")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() && page->isAncestorOf(QApplication::focusWidget()); }));
}

// The SEF tab's input list prints in the firm's own layout over the rows downloaded from SEF: shown
// in the viewer and filed among the period's prepared reports as "TUP.pdf".
TEST_F(PdvPageTest, TheSefTabsInputListPrintsInTheFirmsLayout)
{
    PdvPage* page = open();
    chooseMonth(page, 1);
    ASSERT_TRUE(calculated(page)) << page->status().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !page->busy(); }));
    ASSERT_NE(sefLinkButton(page), nullptr);
    // The SEF tab's buttons are found by their object names, so a change of their captions does
    // not affect the test, but a change of the names does.
    auto* get = page->sefPage()->findChild<QPushButton*>(s("pdv-sef-input_get"));
    ASSERT_NE(get, nullptr);
    press(get);
    // The list is printed from the rows downloaded here, so the download has to be reported as
    // finished before the print is asked for.
    ASSERT_TRUE(waitUntil([&] { return page->sefPage()->status() == s("Lista ulaznih računa je preuzeta."); })) << page->sefPage()->status().toStdString();
    auto* print = page->sefPage()->findChild<QPushButton*>(s("pdv-sef-input_list"));
    ASSERT_NE(print, nullptr);
    press(print);
    ZuvPdfPage* viewer = nullptr;
    // The last visible viewer is kept. None was opened earlier in this test, so it can only be the
    // list's.
    ASSERT_TRUE(waitUntil([&] {
        for (ZuvPdfPage* p : m_window->findChildren<ZuvPdfPage*>())
            if (p->isVisible())
                viewer = p;
        return viewer != nullptr;
    }, 30000)) << page->sefPage()->status().toStdString();
    // The viewer offers a descriptive file name, while the copy among the prepared reports keeps
    // the short code "TUP.pdf"; both names are checked.
    EXPECT_EQ(viewer->fileName(), s("PDV_lista_ulaznih_racuna.pdf"));
    EXPECT_EQ(viewer->title(), s("Lista ulaznih računa"));
    const QString prepared = pdvCalculationFolder(s("00123"), QDate(2026, 1, 1), QDate(2026, 1, 31)) + s("/pripremljeni/TUP.pdf");
    // No wait is needed: the copy has to be filed by the time the viewer shows.
    ASSERT_TRUE(QFile::exists(prepared));
    const QString text = test::runTool(s("pdftotext"), {prepared, s("-")});
    // The print writes the heading in capitals without diacritics, unlike the viewer's title, so
    // the two texts are compared separately.
    EXPECT_TRUE(text.contains(s("LISTA ULAZNIH RACUNA"))) << text.toStdString();
    EXPECT_TRUE(text.contains(s("UKUPNO RACUNA: "))) << text.toStdString();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() && !page->isAncestorOf(QApplication::focusWidget()); }));
    QPointer<ZuvPdfPage> held(viewer);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !held || !held->isVisible(); }));
}

namespace {

// While a print renders, "Obrada u toku" stands over the screen beside the turning circle; Esc
// leaves it (the print closes it when it ends).
TEST(PdvPrintProgress, ProcessingShowsATurningCircleBesideItsText)
{
    std::unique_ptr<QWidget> window = zuv::test::shownWindow(QSize(900, 600));
    // The dialog is built by the function passed in, once the surface exists. The surface is held
    // by a QPointer because it may be deleted when it finishes, and the last wait relies on that.
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        window.get(), [](ZuvDialogSurface*) { return pdvProgressDialog(); }, ZuvDialogOptions{false, true, std::nullopt, false, std::nullopt});
    ASSERT_NE(surface, nullptr);
    ZuvBusyIndicator* busy = nullptr;
    // The circle has to turn, not just be visible, so its animation is part of the condition.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        busy = window->findChild<ZuvBusyIndicator*>(QStringLiteral("pdv-progress-busy"));
        return busy && busy->isVisible() && busy->isAnimating();
    }, 30000));
    auto* text = window->findChild<QLabel*>(QStringLiteral("pdv-progress-text"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("Obrada u toku"));
    // The circle and the text may have different parents, so both rectangles are moved into the
    // window's coordinates before they are compared.
    const auto at = [&](QWidget* w) { return QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size()); };
    EXPECT_LT(at(busy).right(), at(text).left()) << "the circle before the text";
    // Centres are whole pixels, so two widgets of different heights on one line can be slightly
    // apart; up to two pixels are accepted.
    EXPECT_LE(std::abs(at(busy).center().y() - at(text).center().y()), 2) << "on one line";
    test::saveScreenshot(window.get(), QStringLiteral("vat_print_progress"));

    QTest::keyClick(text->window(), Qt::Key_Escape);
    // The events are processed before the check, so that a close caused by Esc would already have
    // happened.
    QCoreApplication::processEvents();
    // The surface is tested first: if it were gone, the circle's plain pointer could be dangling,
    // and the condition stops before using it.
    EXPECT_TRUE(surface && busy->isVisible()) << "Esc leaves it";
    // Ended from the code, the way a print ends it, and this time the dialog has to go.
    surface->finish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !surface || !surface->isVisible(); }, 30000));
}

} // namespace
