// The prepared drafts of the e-invoice window: the list mirrored from the server in the device's
// draft folder, the CRF choices, a draft in the detail, sending with its report and deleting.

#include "erac/window/erac_home_page_test_fixture.h"
#include "testing/zuv_on_event.h"
#include "testing/zuv_wait.h"

using namespace zuv;
using namespace zuv::erac_window_test;
using zuv::test::ZuvServerProcess;

namespace {

// A file that cannot be opened reads as an empty array, just as an empty file does. A check that
// some text is absent therefore needs a second check that other text is present to show that the
// file was read at all.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The function returns void because a failing ASSERT_TRUE leaves it with a bare return; the
// failure is recorded, but the calling test goes on. Truncate replaces what the file held, and the
// bytes are on disk when the function ends, since the destructor of the QFile closes it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

} // namespace

// The four drafts shrink step by step: of the two checked for sending, SEF accepts F-201 and F-202
// is held back for its undefined CRF, which leaves three; deleting the credit note K-203 leaves
// two. The unreadable "../x.xml" stays in the list throughout. Each step relies on the checks and
// rows the one before it left behind.
TEST_F(EracWindowTest, PreparedDraftsAreSentWithTheirReportAndDeleted)
{
    open();
    m_page->setTab(EracHomePage::Prepared);
    // The wait asks for rows as well as for an idle page, because an idle page with an empty list
    // would make the lookups by name below give -1.
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy() && !m_page->preparedRows().isEmpty(); }));
    const QList<EracPreparedRow> rows = m_page->preparedRows();
    ASSERT_EQ(rows.size(), 4);
    QStringList names;
    for (const EracPreparedRow& r : rows)
        names.append(r.fileName);
    // The position in preparedRows() also serves as the grid row and as the argument of
    // setCurrentPrepared(), so the page must keep its rows and the grid in the same order. A name
    // that is not listed gives -1, which the next line stops.
    const int unsafe = int(names.indexOf(QStringLiteral("../x.xml")));
    ASSERT_GE(unsafe, 0);
    EXPECT_FALSE(rows[unsafe].readable);
    ZuvTable* grid = visible<ZuvTable>(QStringLiteral("eracPreparedGrid"));
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->cellText(unsafe, 5), QStringLiteral("Neispravan XML"));
    const int budget = int(names.indexOf(QStringLiteral("F-202_2025.xml")));
    EXPECT_EQ(rows[budget].jbkjs, QStringLiteral("10733"));
    EXPECT_EQ(grid->cellText(budget, 3), QStringLiteral("?"));
    // The mark function is checked before it is called below with a row made by hand. That row
    // needs no more than a "crf" value, here one that is neither a choice nor empty, so the arrow
    // does not depend on which choice is set.
    ASSERT_TRUE(grid->config().columns.at(3).cellMark);
    EXPECT_TRUE(grid->config().columns.at(3).cellMarkAtEnd);
    EXPECT_EQ(grid->config().columns.at(3).cellMark(ZuvTableRow{{QStringLiteral("crf"), QStringLiteral("x")}}), ZuvIcon::ArrowDropDown) << "the cell shows that it opens a choice";

    // Space checks the current draft; an unreadable one cannot be checked.
    grid->setFocus();
    // Space acts on the current draft, so each draft is made current before its key. Three drafts
    // get the key but two end up checked, and that is why the send report below counts out of 2.
    m_page->setCurrentPrepared(unsafe);
    QTest::keyClick(grid, Qt::Key_Space);
    m_page->setCurrentPrepared(int(names.indexOf(QStringLiteral("F-201_2025.xml"))));
    QTest::keyClick(grid, Qt::Key_Space);
    m_page->setCurrentPrepared(budget);
    QTest::keyClick(grid, Qt::Key_Space);
    // Each row shows a real check box, ticked for the checked drafts; an unreadable draft none.
    ASSERT_TRUE(waitUntil([&] { return paintedTick(grid, budget, 0); }));
    // The budget draft got its key last, so once its tick is painted the grid has caught up with
    // all three keys, and a missing tick here means that the unreadable draft has none, not that
    // it is still to come.
    EXPECT_FALSE(paintedTick(grid, unsafe, 0));
    EXPECT_EQ(grid->cellText(unsafe, 0), QString());
    // "Pošalji na SEF" stands out filled, its icon beside its whole text.
    QPushButton* send = m_page->button(QStringLiteral("eracPreparedSend"));
    ASSERT_TRUE(send->isEnabled());
    EXPECT_FALSE(send->icon().isNull());
    EXPECT_TRUE(test::readabilityFaults(m_page, {send}).isEmpty()) << test::readabilityFaults(m_page, {send}).join(u'\n').toStdString();
    const QImage sendLook = send->grab().toImage();
    // The sample is taken halfway across and four pixels below the top edge, above the text and
    // the icon, so it shows the fill. Lightness runs from 0 to 255: a fill of red 30, green 80,
    // blue 160 has (160 + 30) / 2 = 95, under 120, and its blue passes its red by 130, more than
    // the 40 asked for.
    const QColor fill = sendLook.pixelColor(sendLook.width() / 2, 4);
    EXPECT_LT(fill.lightness(), 120) << fill.name().toStdString();
    EXPECT_GT(fill.blue(), fill.red() + 40) << fill.name().toStdString();
    // Its send icon is white like the label, not the page's dark text colour.
    EXPECT_GT(test::buttonIconInk(send).lightness(), 230) << test::buttonIconInk(send).name().toStdString();
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_prepared_checked"));
    // A click on a row's box turns it.
    const int other = int(names.indexOf(QStringLiteral("F-201_2025.xml")));
    // The rectangle is in viewport coordinates, which is why the clicks go to grid->viewport() and
    // not to the grid. The same rectangle serves both clicks; the second one ticks F-201 again,
    // since the send below needs it checked.
    const QRect box = grid->cellRect(other, 0);
    ASSERT_TRUE(paintedTick(grid, other, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, box.center());
    ASSERT_TRUE(waitUntil([&] { return !paintedTick(grid, other, 0); }));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, box.center());
    ASSERT_TRUE(waitUntil([&] { return paintedTick(grid, other, 0); }));

    QTest::mouseClick(m_page->button(QStringLiteral("eracPreparedSend")), Qt::LeftButton);
    QLabel* report = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (report = visible<QLabel>(QStringLiteral("eracSendReportText"))) != nullptr; }));
    // The number SEF gave the invoice is read from the report because the test cannot know it
    // beforehand. The exact text of the report, the name of the XML copy and the row in the sent
    // list are then all compared with it.
    const QString sentId = [&] {
        const auto m = QRegularExpression(QStringLiteral("ID: (\\d+)")).match(report->text());
        return m.captured(1);
    }();
    // F-202 goes to a budget user and its CRF still stands at "?", so it is held back with a
    // reason while F-201 goes through. One refused draft does not stop the others: the count reads
    // 1 of 2, and each draft has its own line in the order of the list.
    EXPECT_EQ(report->text(), QStringLiteral("SEF je prihvatio 1 od 2 dokumenata.\n\nF-201/2025 — prihvaćen na SEF-u, ID: ") + sentId
                                  + QStringLiteral("\nF-202/2025 — slanje nije potvrđeno: CRF nije definisan. Izaberite Da ili Ne pre "
                                                   "slanja budžetskom korisniku."));
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_send_report"));
    // The firm's legacy programs find the sent invoice's full XML in the firm's folder.
    QStringList copies;
    // The search goes into sub-folders because the XML lies two levels below Inbox. Cutting off
    // the length of the temporary folder's path leaves a path such as
    // "/erac/F_123/2025/Inbox/...", which is the same on each run and can be matched from its
    // first character.
    for (QDirIterator it(m_folders->path() + QStringLiteral("/erac/F_123/2025/Inbox"), QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();)
        copies.append(it.next().mid(m_folders->path().size()));
    ASSERT_EQ(copies.size(), 1) << copies.join(u' ').toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^/erac/F_123/2025/Inbox/SEFD?/XML/ID_Out_%1\\.xml$").arg(sentId)).match(copies[0]).hasMatch())
        << copies[0].toStdString();
    QFile copy(m_folders->path() + copies.value(0));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_TRUE(copy.readAll().contains("F-201/2025"));
    QTest::mouseClick(dialogButton(QStringLiteral("U redu")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    // Four drafts less the accepted one: the refused F-202 stays in the list and can be sent again
    // once its CRF is chosen.
    EXPECT_EQ(m_page->preparedRows().size(), 3);
    bool sentListed = false;
    // The sent list is read without opening its tab, so the send itself has to bring it up to
    // date. Both the ID and the status must match on the same row.
    for (const EracRow& r : m_page->sentRows())
        sentListed = sentListed || (r.invoiceId == sentId && r.status == u"30");
    EXPECT_TRUE(sentListed) << sentId.toStdString();

    // With its CRF chosen (N), the budget user's draft goes too; the credit note is deleted.
    QStringList left;
    // The positions taken at the start no longer hold, since the sent draft has left the list and
    // those after it moved up. The names are collected again and looked up afresh.
    for (const EracPreparedRow& r : m_page->preparedRows())
        left.append(r.fileName);
    m_page->setCurrentPrepared(int(left.indexOf(QStringLiteral("F-202_2025.xml"))));
    grid->setFocus();
    // Ctrl+N sets the CRF of the current draft to N without opening the menu. The choice is saved
    // in the background, so the row is polled until it shows it.
    QTest::keyClick(grid, Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([this] {
        for (const EracPreparedRow& r : m_page->preparedRows())
            if (r.fileName == u"F-202_2025.xml")
                return r.crf == u"N";
        return false;
    }));
    // Deleting works on the checked drafts, not on the current one. F-202 is unchecked in case its
    // check outlived the refused send, which leaves K-203 as the one draft to go: the status
    // counts 1, and three rows become two.
    m_page->setPreparedChecked(QStringLiteral("F-202_2025.xml"), false);
    m_page->setPreparedChecked(QStringLiteral("K-203_2025.xml"), true);
    QTest::mouseClick(m_page->button(QStringLiteral("eracPreparedDelete")), Qt::LeftButton);
    QPushButton* yes = nullptr;
    // The button is looked up again on each poll and is null until the question is on screen; the
    // wait both finds it and keeps it for the click.
    ASSERT_TRUE(waitUntil([&] { return (yes = dialogButton(QStringLiteral("Da, obriši"))) != nullptr; }));
    QTest::mouseClick(yes, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    EXPECT_EQ(m_page->statusText(), QStringLiteral("Obrisano dokumenata i XML fajlova: 1."));
    EXPECT_EQ(m_page->preparedRows().size(), 2);

    // The unsafe name is never fetched, written or deleted.
    EXPECT_FALSE(preparedXmlName(QStringLiteral("../x.xml")) == std::optional<QString>(QStringLiteral("../x.xml")));
    // A whole Windows path is cut down to its last part and the case of the extension is kept, so
    // "C:\ERAC\F-1.XML" gives "F-1.XML". A name with a character such as "<" gives no name at all,
    // as the next line checks.
    EXPECT_EQ(preparedXmlName(QStringLiteral("C:\\ERAC\\F-1.XML")), std::optional<QString>(QStringLiteral("F-1.XML")));
    EXPECT_FALSE(preparedXmlName(QStringLiteral("a<b.xml")));
    // The search covers the whole temporary directory with its sub-folders and not just the draft
    // folder, because "../x.xml" taken literally would land one level above that folder.
    QDirIterator it(QDir::tempPath(), {QStringLiteral("x.xml")}, QDir::Files, QDirIterator::Subdirectories);
    EXPECT_FALSE(it.hasNext());
}

// The test walks the list by mouse and by keys without sending anything: check all and uncheck
// all, the CRF menu, then the ordinary draft in the detail with its lines and its XML. F-201
// stands for a buyer whose CRF cannot be changed and F-202 for a budget user whose CRF can.
TEST_F(EracWindowTest, ThePreparedListChecksAllChoosesCrfFromItsMenuAndOpensADraftWithItsLines)
{
    // The interval is in milliseconds, so 60 * 60 * 1000 is one hour, far longer than the test
    // runs. It is set before the tab is opened and put back by restore() once the first list is
    // in.
    ZuvScopedOverride ownLoads = EracHomePage::setPreparedRefreshInterval(60 * 60 * 1000); // this test's own loads only
    open();
    m_page->setTab(EracHomePage::Prepared);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy() && !m_page->preparedRows().isEmpty(); }));
    ownLoads.restore();
    ZuvTable* grid = visible<ZuvTable>(QStringLiteral("eracPreparedGrid"));
    ASSERT_TRUE(grid);
    QStringList names;
    for (const EracPreparedRow& r : m_page->preparedRows())
        names.append(r.fileName);
    const int ordinary = int(names.indexOf(QStringLiteral("F-201_2025.xml")));
    const int budget = int(names.indexOf(QStringLiteral("F-202_2025.xml")));
    ASSERT_GE(ordinary, 0);
    ASSERT_GE(budget, 0);
    // The title counts the listed drafts including the one that cannot be read, hence 4 and not 3.
    EXPECT_EQ(visible<QLabel>(QStringLiteral("eracPreparedTitle"))->text(), QStringLiteral("Slanje dokumenata: (br.stavki: 4)"));
    EXPECT_EQ(grid->cellText(ordinary, 1), QStringLiteral("F-201/2025"));
    EXPECT_EQ(grid->cellText(ordinary, 2), QStringLiteral("(380) Račun"));
    EXPECT_EQ(grid->cellText(ordinary, 3), QStringLiteral("?"));
    EXPECT_TRUE(grid->cellText(budget, 5).contains(QStringLiteral(":10733"))) << grid->cellText(budget, 5).toStdString();
    EXPECT_FALSE(grid->cellText(ordinary, 7).isEmpty());
    EXPECT_FALSE(m_page->button(QStringLiteral("eracPreparedSend"))->isEnabled());
    EXPECT_FALSE(m_page->button(QStringLiteral("eracPreparedDelete"))->isEnabled());
    // Disabled, its icon is in its label's pale colour on the pale ground.
    const QColor disabledIcon = test::buttonIconInk(m_page->button(QStringLiteral("eracPreparedSend")));
    // The expected colour is 244, 246, 249, and the differences of the three channels are added
    // up. An icon of 240, 240, 245 is off by 4 + 6 + 4 = 14 and passes; a sum of 24 or more fails.
    const QColor disabledLabel(0xf4, 0xf6, 0xf9);
    EXPECT_LT(std::abs(disabledIcon.red() - disabledLabel.red()) + std::abs(disabledIcon.green() - disabledLabel.green())
                  + std::abs(disabledIcon.blue() - disabledLabel.blue()),
              24)
        << disabledIcon.name().toStdString();

    // The header's box checks every draft, and a second click unchecks them all.
    QCheckBox* all = visible<QCheckBox>(QStringLiteral("eracPreparedCheckAll"));
    ASSERT_TRUE(all);
    // The box itself changes at once, while the ticks in the rows appear with the next painting of
    // the grid. That is why the box is checked directly and the ticks are waited for.
    QTest::mouseClick(all, Qt::LeftButton);
    EXPECT_TRUE(all->isChecked());
    EXPECT_TRUE(waitUntil([&] { return paintedTick(grid, ordinary, 0) && paintedTick(grid, budget, 0); }));
    EXPECT_TRUE(m_page->button(QStringLiteral("eracPreparedDelete"))->isEnabled());
    QTest::mouseClick(all, Qt::LeftButton);
    EXPECT_FALSE(all->isChecked());
    EXPECT_TRUE(waitUntil([&] { return !paintedTick(grid, budget, 0) && !paintedTick(grid, ordinary, 0); }));

    // The CRF cell: a budget user's opens a menu, chosen by keys; another buyer's is not for change.
    const ZuvTableColumn& crf = grid->config().columns[3];
    // The column's functions are called directly with a grid row, without the mouse, so both must
    // be set before they are used. The ordinary draft is tried first: its tap must leave the menu
    // closed, which could not be seen if the budget user's menu were already open.
    ASSERT_TRUE(crf.tooltip && crf.onTap);
    EXPECT_EQ(crf.tooltip(grid->rows()[ordinary]), std::optional<QString>(QStringLiteral("CRF nije dostupan za izmenu")));
    EXPECT_EQ(crf.tooltip(grid->rows()[budget]), std::optional<QString>(QStringLiteral("Izaberite Da, Ne ili ? nedefinisano")));
    crf.onTap(grid->rows()[ordinary]);
    EXPECT_FALSE(m_page->crfMenuOpen());
    crf.onTap(grid->rows()[budget]);
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }));
    EXPECT_TRUE(m_page->crfMenuOpen());
    QStringList entries;
    for (QAction* a : menu->actions())
        entries.append(a->text());
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Da"), QStringLiteral("Ne"), QStringLiteral("? nedefinisano")}));
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_prepared_crf_menu"));
    // No entry is current when the menu opens, so the first Down takes "Da" and the second "Ne",
    // the entry that Return then chooses. The row keeps this as the code "N" while the cell shows
    // the word "Ne".
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([this] { return !m_page->crfMenuOpen(); }));
    EXPECT_EQ(m_page->preparedRows().value(budget).crf, QStringLiteral("N"));
    EXPECT_EQ(grid->cellText(budget, 3), QStringLiteral("Ne"));
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_prepared_list"));

    // Enter opens the current draft in the detail: read from its XML, nothing of it asked of SEF.
    m_page->setCurrentPrepared(ordinary);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Return);
    EracDetailDialog* dialog = nullptr;
    // The wait needs the dialog to be visible and to have finished loading, because detail() and
    // the table of lines are read straight after it.
    ASSERT_TRUE(waitUntil([&] { return (dialog = visible<EracDetailDialog>(QStringLiteral("eracDetailDialog"))) && !dialog->loading(); }));
    EXPECT_TRUE(dialog->draftMode());
    EXPECT_TRUE(dialog->infoText().contains(QStringLiteral("Kupac: "))) << dialog->infoText().toStdString();
    EXPECT_FALSE(dialog->button(QStringLiteral("PDF sa SEF-a"))->isEnabled());
    // A draft is not on SEF yet, so the actions on an invoice are hidden altogether, whereas the
    // PDF button stays in sight but disabled. The names go through fromUtf8 because "Otkaži" has a
    // letter outside ASCII.
    for (const char* action : {"Prihvati", "Odbij", "Otkaži", "Storniraj"})
        EXPECT_FALSE(dialog->button(QString::fromUtf8(action))->isVisible()) << action;
    dialog->tabs()->setCurrentIndex(1);
    ASSERT_TRUE(waitUntil([&] { return dialog->articles() && dialog->articles()->isVisible(); }));
    QTableWidget* lines = dialog->articles();
    const int lineCount = int(dialog->detail()->lines.size());
    ASSERT_GE(lineCount, 1);
    EXPECT_EQ(lines->rowCount(), lineCount + 1); // the total row closes the list
    QStringList headings;
    for (int c = 0; c < lines->columnCount(); ++c)
        headings.append(lines->horizontalHeaderItem(c)->text());
    for (const char* h : {"R.br.", "Šifra", "ZUV šifra", "Naziv", "Količina", "JM", "Cena bez PDV", "Neto iznos", "Popust", "Osnovica PDV",
             "Stopa PDV", "Iznos PDV", "Ukupno sa PDV"})
        EXPECT_TRUE(headings.contains(QString::fromUtf8(h))) << h;
    // Columns are found by their heading, so the checks hold if the columns change places. Rows
    // count from 0, which makes lineCount the index of the total row; its label stands in the
    // price column.
    const int cena = int(headings.indexOf(QStringLiteral("Cena bez PDV")));
    EXPECT_TRUE(lines->item(lineCount, cena)->text().startsWith(QStringLiteral("Ukupno"))) << lines->item(lineCount, cena)->text().toStdString();
    const int rate = int(headings.indexOf(QStringLiteral("Stopa PDV")));
    EXPECT_TRUE(lines->item(0, rate)->text().endsWith(QStringLiteral(" %"))) << lines->item(0, rate)->text().toStdString();
    // The price reads as the amounts beside it, not as SEF's twelve places cut off.
    const QString price = lines->item(0, cena)->text();
    EXPECT_EQ(price, EracDetailDialog::formatPrice(dialog->detail()->lines[0].value(QStringLiteral("cena")))) << price.toStdString();
    // The pattern wants groups of three digits parted by dots and exactly two decimals after a
    // comma. "1.234,50" matches; "1234,50" does not, for its dot is missing, nor does "12,345678",
    // for its decimals are too many.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^-?\\d{1,3}(\\.\\d{3})*,\\d{2}$")).match(price).hasMatch()) << price.toStdString();
    // The line amounts and their total are written the same way.
    const int net = int(headings.indexOf(QStringLiteral("Neto iznos")));
    ASSERT_GE(net, 0);
    for (int r : {0, int(lineCount)})
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^-?\\d{1,3}(\\.\\d{3})*,\\d{2}$")).match(lines->item(r, net)->text()).hasMatch())
            << lines->item(r, net)->text().toStdString();
    // The 12 pixels stand for the space around the text in the cell. With a narrower column the
    // price would be cut short on screen although its text is right.
    EXPECT_LE(lines->fontMetrics().horizontalAdvance(price) + 12, lines->columnWidth(cena)) << price.toStdString();
    // Up with nothing selected takes the last line, not the total row; Home the first.
    lines->setFocus();
    // The selection and the current item are separate in Qt: clearing the first leaves the second,
    // and Up would then move on from the old line. Both are cleared so that the key starts from
    // nothing.
    lines->clearSelection();
    lines->setCurrentItem(nullptr);
    QTest::keyClick(lines, Qt::Key_Up);
    EXPECT_EQ(lines->currentRow(), lineCount - 1);
    QTest::keyClick(lines, Qt::Key_Home);
    EXPECT_EQ(lines->currentRow(), 0);
    test::saveScreenshot(m_window.get(), QStringLiteral("erac_prepared_detail_lines"));
    // showXml() is started from the event loop and not called directly, so the test can go on to
    // read and close the XML window even if the call does not return before that window closes.
    // With the dialog as its context, the call is dropped if the dialog is gone by then.
    QTimer::singleShot(0, dialog, [dialog] { dialog->showXml(); });
    QLabel* path = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (path = visible<QLabel>(QStringLiteral("eracXmlPath"))) != nullptr; }));
    EXPECT_EQ(path->text(), QStringLiteral("Pripremljeni XML2"));
    EXPECT_TRUE(visible<QTextEdit>(QStringLiteral("eracXmlText"))->toPlainText().contains(QStringLiteral("F-201/2025")));
    QTest::mouseClick(dialogButton(QStringLiteral("Zatvori")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return !visible<QTextEdit>(QStringLiteral("eracXmlText")); }));
    closeDetail(dialog);
}

TEST_F(EracWindowTest, ThePreparedListFollowsTheServerEveryFewSecondsAndSaysWhenItIsEmpty)
{
    ZuvScopedOverride quickRefresh = EracHomePage::setPreparedRefreshInterval(300);
    open();
    m_page->setTab(EracHomePage::Prepared);
    // All four drafts must be listed first; otherwise a list that had not been filled yet would
    // pass for one that followed the deletions.
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy() && m_page->preparedRows().size() == 4; }));
    EXPECT_FALSE(visible<QLabel>(QStringLiteral("eracPreparedEmpty")));
    // Another workstation deletes every draft it can; the list follows without a key pressed.
    const QString token = m_page->session().token;
    // The requests go straight to the server with the session's token and past the page, so the
    // page can learn of the deletions from its timed refresh alone.
    for (const char* name : {"F-201_2025.xml", "F-202_2025.xml", "K-203_2025.xml", "../x.xml"})
        test::call(m_server->url(), "DELETE",
                   QStringLiteral("/erac/drafts?") + test::demoFirmQuery({{QStringLiteral("filename"), QString::fromLatin1(name)}}, QStringLiteral("2025")), {},
                   token);
    // One row may be left, because the server need not accept "../x.xml" as the name of a draft to
    // delete. The message for an empty list is therefore checked further down just when no row is
    // left.
    EXPECT_TRUE(waitUntil([this] { return m_page->preparedRows().size() <= 1; })) << m_page->preparedRows().size();
    quickRefresh.restore();
    if (m_page->preparedRows().isEmpty()) {
        QLabel* empty = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (empty = visible<QLabel>(QStringLiteral("eracPreparedEmpty"))) != nullptr; }));
        EXPECT_EQ(empty->text(), QStringLiteral("Nema pripremljenih dokumenata za slanje."));
    }
}

// By keys: Space checks a draft in the list and Tab goes on to "Pošalji na SEF", then "Obriši".
TEST_F(EracWindowTest, TabFromTheDraftsGoesOnToTheSendButton)
{
    open();
    m_page->setTab(EracHomePage::Prepared);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy() && !m_page->preparedRows().isEmpty(); }));
    ZuvTable* grid = visible<ZuvTable>(QStringLiteral("eracPreparedGrid"));
    ASSERT_TRUE(grid);
    grid->setFocus();
    // The last draft is made current, so Tab is pressed on the final row, where a grid that used
    // the key to move among its own rows would have nowhere further to go.
    m_page->setCurrentPrepared(int(m_page->preparedRows().size()) - 1);
    QTest::keyClick(grid, Qt::Key_Space);
    QPushButton* send = m_page->button(QStringLiteral("eracPreparedSend"));
    // Tab passes over disabled widgets, so the send button must be enabled by the check before the
    // key is pressed; otherwise the focus would go past it.
    ASSERT_TRUE(waitUntil([&] { return send->isEnabled(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), send) << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "no focus");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), m_page->button(QStringLiteral("eracPreparedDelete")));
}

// The list's refresh every few seconds disables the buttons while it reads; the keyboard stays on
// "Pošalji na SEF" where the user put it, instead of going on to the tabs for good.
TEST_F(EracWindowTest, TheListsRefreshLeavesTheKeysOnTheSendButton)
{
    ZuvScopedOverride quickRefresh = EracHomePage::setPreparedRefreshInterval(1000);
    open();
    m_page->setTab(EracHomePage::Prepared);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy() && !m_page->preparedRows().isEmpty(); }));
    m_page->setPreparedChecked(m_page->preparedRows().constFirst().fileName, true);
    QPushButton* send = m_page->button(QStringLiteral("eracPreparedSend"));
    ASSERT_TRUE(waitUntil([&] { return send->isEnabled(); }));
    send->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), send);
    int refreshes = 0;
    // Qt sends EnabledChange both when the button is disabled and when it is enabled again.
    // Counting just the disabled state gives one for each refresh. The counter is declared first
    // because the callback refers to it.
    test::ZuvOnEvent disabled(send, QEvent::EnabledChange, [&] {
        if (!send->isEnabled())
            ++refreshes;
    });
    // Two refreshes must come and the last one must be over. Qt takes the focus away from a widget
    // that is disabled, so while a refresh runs the keys may be elsewhere; what matters is where
    // they are once the button is enabled again.
    ASSERT_TRUE(waitUntil([&] { return refreshes >= 2 && send->isEnabled() && !m_page->busy(); })) << refreshes;
    EXPECT_EQ(QApplication::focusWidget(), send) << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "no focus");
    // A user who moved on while the list was read keeps their new place.
    QTest::keyClick(send, Qt::Key_Tab);
    QWidget* moved = QApplication::focusWidget();
    // If Tab had left the focus on the send button, the check at the end would prove nothing about
    // a user who moved on.
    ASSERT_NE(moved, send);
    // The count so far is kept so that the wait below needs a refresh that begins after the user
    // moved, not one counted earlier.
    const int seen = refreshes;
    ASSERT_TRUE(waitUntil([&] { return refreshes > seen && send->isEnabled() && !m_page->busy(); }));
    EXPECT_EQ(QApplication::focusWidget(), moved);
}

// The progress is watched in two ways. An event filter on the application notes the text of the
// label at each painting, which shows what the user saw first, and a connection to the bar notes
// the counter and the text at each step. The report takes the place of the progress when the
// sending ends.
TEST_F(EracWindowTest, TheSendProgressShowsABarAndACounterOfTheDraftsDone)
{
    open();
    m_page->setTab(EracHomePage::Prepared);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy() && !m_page->preparedRows().isEmpty(); }));
    m_page->setPreparedChecked(QStringLiteral("F-201_2025.xml"), true);
    m_page->setPreparedChecked(QStringLiteral("F-202_2025.xml"), true);
    QPushButton* send = m_page->button(QStringLiteral("eracPreparedSend"));
    ASSERT_TRUE(waitUntil([&] { return send->isEnabled(); }));
    // What the progress text says each time it reaches the screen.
    struct PaintedTexts : QObject
    {
        QStringList texts;
        // Installed on the application, the filter gets the events of each widget before the
        // widget does, so it catches a label that does not exist yet when the filter is set.
        // Returning false lets the events go on; true would keep the widgets from getting them.
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && watched->objectName() == u"eracSendProgressText")
                if (auto* label = qobject_cast<QLabel*>(watched))
                    texts.append(label->text());
            return false;
        }
    } painted;
    qApp->installEventFilter(&painted);
    send->setFocus();
    QTest::keyClick(send, Qt::Key_Space);
    // Hidden widgets are found as well, and the lookups below do not wait. The dialog must
    // therefore be built by the time the key press returns, and nothing here runs the event loop
    // before the starting state, 0 of 2, is read.
    const auto named = [](const QString& name) -> QWidget* {
        for (QWidget* w : QApplication::allWidgets())
            if (w->objectName() == name)
                return w;
        return nullptr;
    };
    auto* dialog = qobject_cast<ZuvConfirmDialog*>(named(QStringLiteral("eracSendProgress")));
    auto* bar = qobject_cast<QProgressBar*>(named(QStringLiteral("eracSendProgressBar")));
    auto* counter = qobject_cast<QLabel*>(named(QStringLiteral("eracSendProgressCounter")));
    auto* text = qobject_cast<QLabel*>(named(QStringLiteral("eracSendProgressText")));
    ASSERT_TRUE(dialog && bar && counter && text);
    const QList<QLabel*> labels = dialog->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == QStringLiteral("Slanje na SEF"); }));
    // The progress dialog offers no buttons, so there is nothing in it to press while the drafts
    // are being sent.
    EXPECT_TRUE(dialog->actions().isEmpty());
    EXPECT_EQ(bar->maximum(), 2);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(counter->text(), QStringLiteral("0 / 2"));
    // The first draft may already have been named by the time the key press returns, so both texts
    // are accepted. Which of them reached the screen first is settled at the end from the painted
    // texts.
    EXPECT_TRUE(text->text() == QStringLiteral("Priprema slanja...") || text->text() == QStringLiteral("Slanje: F-201/2025"))
        << text->text().toStdString();
    EXPECT_GE(bar->parentWidget()->minimumWidth(), 410);
    QStringList seen;
    // The counter and the text are read at the moment the bar changes, so the dialog must set them
    // before it moves the bar; the other way round, the first entry would read "1|0 / 2|...".
    QObject::connect(bar, &QProgressBar::valueChanged, bar, [&](int value) {
        seen.append(QStringLiteral("%1|%2|%3").arg(value).arg(counter->text(), text->text()));
    });
    QLabel* report = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (report = visible<QLabel>(QStringLiteral("eracSendReportText"))) != nullptr; }));
    // The bar counts the drafts dealt with, not those accepted: F-202 has no CRF chosen, yet it
    // brings the counter to 2 / 2. The bar must also move one draft at a time, or there would be
    // fewer entries.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("1|1 / 2|Slanje: F-201/2025"), QStringLiteral("2|2 / 2|Slanje: F-202/2025")}));
    // The dialog was on screen before the first draft went.
    qApp->removeEventFilter(&painted);
    ASSERT_FALSE(painted.texts.isEmpty());
    // The first painted text is the preparation message, which shows that the dialog was drawn
    // before the first draft was named in it.
    EXPECT_EQ(painted.texts.first(), QStringLiteral("Priprema slanja...")) << painted.texts.join(u'|').toStdString();
    QTest::mouseClick(dialogButton(QStringLiteral("U redu")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
}

TEST_F(EracWindowTest, AnAcceptedSendWhoseLegacyCopyCannotBeWrittenIsReportedAsAWarning)
{
    // A file where the legacy folder's "Inbox" would be: the copy cannot be written.
    ASSERT_TRUE(QDir().mkpath(m_folders->path() + QStringLiteral("/erac/F_123/2025")));
    QFile blocker(m_folders->path() + QStringLiteral("/erac/F_123/2025/Inbox"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    // Closing leaves an empty file named Inbox on the disk. Folders cannot be made beneath a file,
    // so writing the copy fails while the sending itself is not touched.
    blocker.close();
    open();
    m_page->setTab(EracHomePage::Prepared);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy() && !m_page->preparedRows().isEmpty(); }));
    const QString report = sendPreparedByKeys(QStringLiteral("F-201_2025.xml"));
    // A failed copy does not change the result of the sending: the draft still counts as accepted,
    // 1 of 1, with its ID. The failure follows in a section of its own, so that the operator does
    // not take the invoice for unsent.
    EXPECT_TRUE(report.startsWith(QStringLiteral("SEF je prihvatio 1 od 1 dokumenata.\n\nF-201/2025 — prihvaćen na SEF-u, ID: ")))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral(
        "\n\nNaknadne operacije:\nF-201/2025: SEF je prihvatio dokument. Naknadna lokalna obrada nije završena: Folder ")))
        << report.toStdString();
    QTest::mouseClick(dialogButton(QStringLiteral("U redu")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    for (const EracPreparedRow& r : m_page->preparedRows())
        EXPECT_NE(r.fileName, QStringLiteral("F-201_2025.xml")); // sent once, never offered again
}

// The digest in the server's list decides whether a draft is fetched. The test first changes the
// content under the old digest, where the old number must stay, and then the digest too, where the
// new number must appear.
TEST_F(EracWindowTest, ADraftIsDownloadedAgainOnlyWhenTheServerListsItChanged)
{
    open();
    m_page->setTab(EracHomePage::Prepared);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy() && !m_page->preparedRows().isEmpty(); }));
    const auto number = [this] {
        for (const EracPreparedRow& r : m_page->preparedRows())
            if (r.fileName == u"F-201_2025.xml")
                return r.number;
        return QStringLiteral("<none>");
    };
    ASSERT_EQ(number(), QStringLiteral("F-201/2025"));
    // The server's draft changes behind the same digest: the listing keeps the draft it holds.
    sql::Database db(m_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2025.db"));
    // The server keeps the XML as base64 text, so it is decoded before the number is replaced and
    // encoded again before it is written back.
    const QByteArray xml = QByteArray::fromBase64(db.scalar(QStringLiteral("SELECT xml FROM _zuv_erac_drafts WHERE filename = 'F-201_2025.xml'")).toLatin1());
    QByteArray changed = xml;
    changed.replace("F-201/2025", "F-299/2025");
    // If the number were not found, replace() would change nothing and the test would go on with
    // the same draft; this stops it.
    ASSERT_NE(changed, xml);
    db.execute(QStringLiteral("UPDATE _zuv_erac_drafts SET xml = ? WHERE filename = 'F-201_2025.xml'"), {QString::fromLatin1(changed.toBase64())});
    QPushButton* refresh = m_page->button(QStringLiteral("eracPreparedRefresh"));
    refresh->setFocus();
    QTest::keyClick(refresh, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    EXPECT_EQ(number(), QStringLiteral("F-201/2025"));
    // Listed with its new digest, it is downloaded again.
    db.execute(QStringLiteral("UPDATE _zuv_erac_drafts SET sha256 = ? WHERE filename = 'F-201_2025.xml'"),
               {QString::fromLatin1(QCryptographicHash::hash(changed, QCryptographicHash::Sha256).toHex())});
    QTest::keyClick(refresh, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return !m_page->busy() && number() == u"F-299/2025"; })) << number().toStdString();
}

// Two sources could give the buyer's budget-user number: the server's record says 10733 and the
// local list is made to say 55555. The row has to carry the first.
TEST_F(EracWindowTest, TheServersRecordOfADraftNamesItsBudgetUserNotTheLocalPartnerList)
{
    open();
    // The local partner list holds another budget-user number for the buyer's PIB.
    LocalDb::instance()
        .run([](sql::Database& db) { db.execute(QStringLiteral("UPDATE s_pp SET id = '55555' WHERE trim(pib) = '110008143'")); })
        .waitForFinished();
    // The local list was changed and the change waited for before the tab is opened, so the first
    // reading of the drafts already meets the number 55555.
    m_page->setTab(EracHomePage::Prepared);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy() && !m_page->preparedRows().isEmpty(); }));
    const auto budget = [this] {
        for (const EracPreparedRow& r : m_page->preparedRows())
            if (r.fileName == u"F-202_2025.xml")
                return r;
        return EracPreparedRow{};
    };
    EXPECT_EQ(budget().jbkjs, QStringLiteral("10733"));
    // A number above 0 means that the server keeps a record of the draft; a draft without a record
    // has 0. This makes sure that the case under test is really the one with a record.
    EXPECT_GT(budget().autoNumber, 0);
    EXPECT_EQ(budget().partnerDisplay(), QStringLiteral("110008143:10733, ") + budget().partnerName);
}

// The folder is filled with leftovers and the server with a fifth draft that has no record. The
// test then follows that draft, L-301, through the listing, the choice of its CRF, a second
// listing and the sending, and looks at the files after each step.
TEST_F(EracWindowTest, TheDraftFolderMirrorsTheServerAndKeepsTheChoicesOfDraftsWithoutARecord)
{
    ZuvScopedOverride ownLoads = EracHomePage::setPreparedRefreshInterval(60 * 60 * 1000); // this test's own loads only
    // The folder is named by the digits of the firm's id, filled up with zeros from the left to
    // five places: an id whose digits are 123 gives "00123".
    QString digits;
    for (const QChar c : ZuvServerProcess::demoFirmId())
        if (c.isDigit())
            digits += c;
    const QString folder = m_folders->path() + QStringLiteral("/drafts/") + digits.rightJustified(5, u'0');
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/stari")));
    // What an earlier day left: drafts the server no longer has, a choice for one of them, a sub-folder.
    writeFile(folder + QStringLiteral("/B.xml"), "<Invoice/>");
    // The extension is in capitals on purpose: the leftovers must be cleared away whatever the
    // case of their ending.
    writeFile(folder + QStringLiteral("/B.XML2"), "<Invoice/>");
    writeFile(folder + QStringLiteral("/stari/C.xml"), "<Invoice/>");
    // Each entry tries one rule. B.xml is no longer listed, so its choice goes; the "n" of F-201
    // is kept and becomes "N"; the "X" of L-301 is not a choice and is dropped although the draft
    // is listed.
    writeFile(folder + QStringLiteral("/.erac_drafts.json"), R"({"B.xml":"D","F-201_2025.xml":"n","L-301_2025.xml":"X"})");
    // A draft without a server record, to the budget user, carrying an attached file.
    sql::Database db(m_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2025.db"));
    // The new draft is made from F-202, so it has the same budget user as its buyer; its own
    // number tells it apart.
    QByteArray xml = QByteArray::fromBase64(db.scalar(QStringLiteral("SELECT xml FROM _zuv_erac_drafts WHERE filename = 'F-202_2025.xml'")).toLatin1());
    xml.replace("F-202/2025", "L-301/2025");
    const QByteArray attachment = "<cac:AdditionalDocumentReference><cbc:ID>prilog</cbc:ID><cac:Attachment>"
                                  "<cbc:EmbeddedDocumentBinaryObject mimeCode=\"application/pdf\" filename=\"p.pdf\">"
        + QByteArray(200000, 'A') + "</cbc:EmbeddedDocumentBinaryObject></cac:Attachment></cac:AdditionalDocumentReference>";
    // In a UBL invoice the document references stand before the supplier, so the attachment goes
    // in right there. indexOf() gives -1 when the tag is missing, and the check keeps that from
    // being used as a position.
    const qsizetype supplier = xml.indexOf("<cac:AccountingSupplierParty");
    ASSERT_GT(supplier, 0);
    xml.insert(supplier, attachment);
    // The digest is taken of the XML itself and not of its base64 text. The partner fields stay
    // empty and no record is added for the draft, so the server's listing has no buyer to give for
    // it.
    db.execute(QStringLiteral("INSERT INTO _zuv_erac_drafts(filename, xml, sha256, pib, naziv, created_at, created_by, auto) "
                              "VALUES('L-301_2025.xml', ?, ?, '', '', '2025-03-14T10:00:00Z', '10001/00', 0)"),
               {QString::fromLatin1(xml.toBase64()), QString::fromLatin1(QCryptographicHash::hash(xml, QCryptographicHash::Sha256).toHex())});

    open();
    m_page->setTab(EracHomePage::Prepared);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy() && m_page->preparedRows().size() == 5; })) << m_page->statusText().toStdString();
    // The state file starts with a dot and would be left out on Unix without QDir::Hidden. Four
    // drafts with two files each and the state file make nine; the leftovers B.xml and B.XML2 are
    // gone, and "../x.xml" has no file.
    QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    EXPECT_EQ(files, (QStringList{QStringLiteral(".erac_drafts.json"), QStringLiteral("F-201_2025.xml"), QStringLiteral("F-201_2025.xml2"),
                                  QStringLiteral("F-202_2025.xml"), QStringLiteral("F-202_2025.xml2"), QStringLiteral("K-203_2025.xml"),
                                  QStringLiteral("K-203_2025.xml2"), QStringLiteral("L-301_2025.xml"), QStringLiteral("L-301_2025.xml2")}))
        << files.join(u' ').toStdString();
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/stari/C.xml")));
    EXPECT_FALSE(QFileInfo::exists(m_folders->path() + QStringLiteral("/drafts/x.xml")));
    EXPECT_EQ(fileBytes(folder + QStringLiteral("/L-301_2025.xml")), xml);
    // The .xml file is the server's draft byte for byte, while the .xml2 file is the same invoice
    // without its attachments. Finding the number in it shows that the file was read and that the
    // invoice itself is still there.
    const QByteArray reduced = fileBytes(folder + QStringLiteral("/L-301_2025.xml2"));
    EXPECT_FALSE(reduced.contains("AdditionalDocumentReference"));
    EXPECT_TRUE(reduced.contains("L-301/2025"));
    // Only the choices of listed drafts stay, and only those that are a choice.
    EXPECT_EQ(QJsonDocument::fromJson(fileBytes(folder + QStringLiteral("/.erac_drafts.json"))).object(),
              (QJsonObject{{"F-201_2025.xml", "N"}}));
    const auto row = [this](const QString& name) {
        for (const EracPreparedRow& r : m_page->preparedRows())
            if (r.fileName == name)
                return r;
        return EracPreparedRow{};
    };
    // The number 0 marks the draft as one without a server record, and this decides where its CRF
    // choice is kept below. The row still knows its budget user, and its file is the reduced .xml2
    // copy.
    EXPECT_EQ(row(QStringLiteral("L-301_2025.xml")).autoNumber, 0);
    EXPECT_EQ(row(QStringLiteral("L-301_2025.xml")).jbkjs, QStringLiteral("10733"));
    EXPECT_EQ(row(QStringLiteral("L-301_2025.xml")).file, folder + QStringLiteral("/L-301_2025.xml2"));

    // Ctrl+D on the draft without a record keeps the choice in the folder, not on the server.
    ZuvTable* grid = visible<ZuvTable>(QStringLiteral("eracPreparedGrid"));
    ASSERT_TRUE(grid);
    QStringList names;
    for (const EracPreparedRow& r : m_page->preparedRows())
        names.append(r.fileName);
    m_page->setCurrentPrepared(int(names.indexOf(QStringLiteral("L-301_2025.xml"))));
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_D, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return row(QStringLiteral("L-301_2025.xml")).crf == u"D"; }));
    EXPECT_EQ(QJsonDocument::fromJson(fileBytes(folder + QStringLiteral("/.erac_drafts.json"))).object(),
              (QJsonObject{{"F-201_2025.xml", "N"}, {"L-301_2025.xml", "D"}}));
    // The choice must not reach the server's table, since the draft has no record there; the state
    // file checked above is the one place that holds it.
    EXPECT_TRUE(db.query(QStringLiteral("SELECT crf FROM _zuv_erac_draft_crf WHERE filename = 'L-301_2025.xml'")).isEmpty());
    // Ctrl+N on the draft with a record changes the server's record.
    m_page->setCurrentPrepared(int(names.indexOf(QStringLiteral("F-202_2025.xml"))));
    QTest::keyClick(grid, Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return row(QStringLiteral("F-202_2025.xml")).crf == u"N"; }));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT crf FROM _zuv_erac_draft_crf WHERE filename = 'F-202_2025.xml'")), QStringLiteral("N"));

    // The next listing downloads nothing unchanged: a copy once made stays, the choice shows again.
    writeFile(folder + QStringLiteral("/L-301_2025.xml2"), reduced + "<!-- kept -->");
    // The digest on the server has not changed, so the empty file can be noticed only by looking
    // at the folder. The marker added to the .xml2 file of L-301 tests the opposite case: it would
    // be lost if the copy were made again.
    writeFile(folder + QStringLiteral("/K-203_2025.xml"), QByteArray());
    QPushButton* refresh = m_page->button(QStringLiteral("eracPreparedRefresh"));
    refresh->setFocus();
    QTest::keyClick(refresh, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    EXPECT_TRUE(fileBytes(folder + QStringLiteral("/L-301_2025.xml2")).endsWith("<!-- kept -->"));
    EXPECT_FALSE(fileBytes(folder + QStringLiteral("/K-203_2025.xml")).isEmpty()); // an empty draft is fetched again
    // The list was read anew, so the choice has come back from the state file and is not just what
    // the row held before.
    EXPECT_EQ(row(QStringLiteral("L-301_2025.xml")).crf, QStringLiteral("D"));

    // Sent, the draft leaves the folder and its choice the state.
    const QString report = sendPreparedByKeys(QStringLiteral("L-301_2025.xml"));
    EXPECT_TRUE(report.startsWith(QStringLiteral("SEF je prihvatio 1 od 1 dokumenata."))) << report.toStdString();
    QTest::mouseClick(dialogButton(QStringLiteral("U redu")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy(); }));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/L-301_2025.xml")));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/L-301_2025.xml2")));
    // Sending L-301 takes its own choice out of the state file and leaves that of F-201 as it was.
    EXPECT_EQ(QJsonDocument::fromJson(fileBytes(folder + QStringLiteral("/.erac_drafts.json"))).object(), (QJsonObject{{"F-201_2025.xml", "N"}}));
    ownLoads.restore();
}

// The repository is asked directly, without a window. The folder is set to two spaces, so a blank
// value has to count as a missing one; the reading then fails with a message that names the
// missing setting and gives no empty list.
TEST_F(EracWindowTest, WithoutADraftFolderThePreparedListSaysWhatTheSetupLacks)
{
    AppSession s = session();
    s.eracDraftXmlDir = QStringLiteral("  ");
    QString failure;
    EXPECT_FALSE(ZUV_WAIT(orNothing(EracRepository(s).preparedRows(), &failure)));
    EXPECT_EQ(failure, QStringLiteral("U ROZERAD.INI nedostaje [GENERAL] erac_draft_xml_dir."));
}

// The server's record of a draft names its buyer; the detail opened from the list names the draft
// as the list does (its subject, that buyer) and says it is prepared for sending.
TEST_F(EracWindowTest, ADraftInTheDetailIsNamedAsTheListNamesIt)
{
    ZuvScopedOverride ownLoads = EracHomePage::setPreparedRefreshInterval(60 * 60 * 1000); // this test's own loads only
    // The listing is answered with this fixed text, which holds a single draft and its record. The
    // wait below therefore expects exactly one row, and the name given in the record is what both
    // the list and the detail must show.
    server::test::setFault(m_server->url(), QStringLiteral("GET"), QStringLiteral("/erac/drafts"), 200,
                       R"({"ok":true,"drafts":[{"filename":"F-201_2025.xml","erac":{"auto":1,"pib":"110005554","naziv":"Kupac po zapisu servera","jbkjs":"","crf":""}}]})");
    open();
    m_page->setTab(EracHomePage::Prepared);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy() && m_page->preparedRows().size() == 1; }));
    ownLoads.restore();
    const EracPreparedRow listed = m_page->preparedRows().first();
    ASSERT_TRUE(listed.readable) << listed.error.toStdString();
    ASSERT_EQ(listed.partnerName, QStringLiteral("Kupac po zapisu servera"));
    ZuvTable* grid = visible<ZuvTable>(QStringLiteral("eracPreparedGrid"));
    ASSERT_TRUE(grid);
    m_page->setCurrentPrepared(0);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Return);
    EracDetailDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = visible<EracDetailDialog>(QStringLiteral("eracDetailDialog"))) && !dialog->loading(); }));
    EXPECT_TRUE(dialog->infoText().contains(QStringLiteral("Kupac: Kupac po zapisu servera"))) << dialog->infoText().toStdString();
    const EracRow shown = dialog->row();
    EXPECT_EQ(shown.statusText, QStringLiteral("Pripremljen za slanje"));
    EXPECT_EQ(shown.subject, QStringLiteral("(380) Račun"));
    EXPECT_EQ(shown.invoiceNo, QStringLiteral("F-201/2025"));
    EXPECT_EQ(shown.pib, listed.pib);
    // Both amounts are optional and are checked before they are used. They are compared with
    // compareTo(), where 0 means equal.
    ASSERT_TRUE(shown.totalAmount && listed.payableAmount);
    EXPECT_EQ(shown.totalAmount->compareTo(*listed.payableAmount), 0);
    closeDetail(dialog);
}

// A draft without a server record takes its buyer from the local partner list; while the local
// database belongs to another year that list would name the wrong one, and the draft says so.
TEST_F(EracWindowTest, ADraftIsNotReadFromTheLocalDatabaseOfAnotherYear)
{
    ZuvScopedOverride ownLoads = EracHomePage::setPreparedRefreshInterval(60 * 60 * 1000); // this test's own loads only
    // The adjoining strings form one JSON text with two drafts: the first has no record and needs
    // the local partner list, the second brings its buyer and its CRF with it. They come back as
    // rows 0 and 1 in that order.
    server::test::setFault(m_server->url(), QStringLiteral("GET"), QStringLiteral("/erac/drafts"), 200,
                       R"({"ok":true,"drafts":[{"filename":"F-201_2025.xml"},)"
                       R"({"filename":"F-202_2025.xml","erac":{"auto":2,"pib":"110005554","naziv":"Budžetski kupac","jbkjs":"10733","crf":"N"}}]})",
                       "application/json", 0, 5);
    open();
    // Only the local database is opened for 2024; the page keeps the session it was opened with.
    // This has to come after open() and before the tab is opened, so that the first reading of the
    // drafts meets the wrong year.
    AppSession other = session();
    other.posGod = QStringLiteral("2024");
    openLocalDb(other);
    m_page->setTab(EracHomePage::Prepared);
    ASSERT_TRUE(waitUntil([this] { return !m_page->busy() && m_page->preparedRows().size() == 2; })) << m_page->statusText().toStdString();
    ownLoads.restore();
    const QList<EracPreparedRow> rows = m_page->preparedRows();
    // The draft that cannot be read stays in the list with its reason, and it does not stop the
    // one after it from being read.
    EXPECT_FALSE(rows[0].readable);
    EXPECT_EQ(rows[0].error, QStringLiteral("Promenjen server, firma ili godina lokalne baze."));
    ZuvTable* grid = visible<ZuvTable>(QStringLiteral("eracPreparedGrid"));
    ASSERT_TRUE(grid);
    // Column 5 shows the same general text as for a draft with broken XML; the actual reason
    // stands beside it in column 6.
    EXPECT_EQ(grid->cellText(0, 5), QStringLiteral("Neispravan XML"));
    EXPECT_EQ(grid->cellText(0, 6), QStringLiteral("Promenjen server, firma ili godina lokalne baze."));
    // The draft the server keeps a record of needs no local partner.
    EXPECT_TRUE(rows[1].readable) << rows[1].error.toStdString();
    EXPECT_EQ(rows[1].partnerName, QStringLiteral("Budžetski kupac"));
}
