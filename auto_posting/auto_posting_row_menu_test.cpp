// The document list's row menu as an operator meets it: the real window offscreen over the real
// zuv_server, the menu opened on a row, its entries read back and chosen; re-reading a stored
// statement from its PDF asked, run and reported.

#include "auto_posting/auto_posting_dialog.h"
#include "auto_posting/auto_posting_window_test_support.h"
#include "auto_posting/engine/auto_posting_numbering.h"
#include "bank/bank_statement_repository.h"
#include "platform/app_error.h"
#include "testing/bank/bank_pdf_layouts.h"
#include "testing/bank/bank_pdf_samples.h"
#include "testing/bank/bank_text_samples.h"
#include "testing/zuv_test_support.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_menu_item.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace zuv;

namespace {

bool waitUntil(const std::function<bool()>& condition, int milliseconds = 15000)
{
    // Qt events are processed during the wait, so the window can load and repaint. A timeout
    // returns false; the caller decides whether that ends the test.
    return QTest::qWaitFor(condition, milliseconds);
}

QWidget* shownNamed(const char* name)
{
    // Searches every widget of the application, since a dialog need not be a child of the test's
    // window. Hidden ones are skipped, so a null result also serves as proof that a dialog was
    // closed.
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible())
            return w;
    return nullptr;
}

QPushButton* button(QWidget* root, const QString& text)
{
    // The text must match exactly; null when there is none, which callers check before they click.
    for (auto* b : root->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

QString dialogText(QWidget* dialog)
{
    // Empty labels are left out and the rest joined by line breaks in findChildren's order. One
    // test compares the whole result, so a label added to the report dialog changes it.
    QStringList texts;
    for (auto* label : dialog->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts.append(label->text());
    return texts.join(u'\n');
}

QStringList menuTexts()
{
    // Stays empty when no menu is active, so a menu that failed to open shows up as missing
    // entries.
    QStringList texts;
    if (ZuvTableMenu* menu = ZuvTableMenu::active())
        for (const ZuvTableMenuItem* item : menu->items())
            texts.append(item->options().text);
    return texts;
}

// Drives the window through one cycle: open() loads the lists, openMenu() selects a row and
// right-clicks a cell, then choose() or closeMenu() ends the menu. The row numbers passed between
// these helpers are positions in shownRows(), valid until the list is loaded or filtered anew.
class AutoPostingRowMenu : public test::AutoPostingServerSuite
{
protected:
    // The window over received invoices and bank statements, the invoices synchronised.
    AutoPostingApp* open()
    {
        auto* app = new AutoPostingApp(session(QStringLiteral("eF")), m_window.get());
        m_window->layout()->addWidget(app);
        app->show(); // shown now, not on the layout's later turn
        // Not being busy could also be true before the first load has begun, so the load count is
        // asked for as well.
        EXPECT_TRUE(waitUntil([&] { return app->loadCount() > 0 && !app->isBusy(); }));
        app->applySources({QStringLiteral("SEF"), QStringLiteral("BANK")});
        EXPECT_TRUE(waitUntil([&] { return app->sources().contains(QStringLiteral("BANK")) && !app->isBusy(); }));
        // Read before load(true), so the wait below cannot be satisfied by one of the earlier
        // loads.
        const int loads = app->loadCount();
        app->load(true);
        EXPECT_TRUE(waitUntil([&] { return app->loadCount() > loads && !app->isBusy(); }, 30000));
        return app;
    }
    static int indexOf(AutoPostingApp* app, const char* source)
    {
        // The first shown row of that source, or -1; the tests assert on 0 or more before they use
        // it as an index.
        for (int i = 0; i < app->shownRows().size(); ++i)
            if (app->shownRows().at(i).value("source").toString() == QLatin1String(source))
                return i;
        return -1;
    }
    // Opens the row menu on a row's cell; its entries once it is shown.
    static QStringList openMenu(AutoPostingApp* app, int row, const QString& column)
    {
        // The columns in the window's order.
        static const QStringList columns{"_mark", "document", "partner", "amount", "pib", "date", "origin"};
        auto* grid = app->findChild<ZuvTable*>();
        grid->setFocus();
        // Home makes the start independent of the earlier selection, so the number of Down keys
        // equals the row: for row 2, Home, Down, Down.
        QTest::keyClick(grid, Qt::Key_Home);
        for (int i = 0; i < row; ++i)
            QTest::keyClick(grid, Qt::Key_Down);
        // The menu acts on the selected row, so the selection has to arrive before the click.
        EXPECT_TRUE(waitUntil([&] { return app->selectedIndex() == row; }));
        // The cell is found by the column's place in the list above; a name not listed there gives
        // -1 and no usable cell.
        const QPoint at = grid->cellRect(row, int(columns.indexOf(column))).center();
        // A menu closed a moment ago may still be finishing; the click is repeated until one opens.
        EXPECT_TRUE(waitUntil([&] {
            // Looks before it clicks: the click returns false, and the next round finds the menu
            // it opened and stops without clicking again.
            if (ZuvTableMenu::active() && ZuvTableMenu::active()->isVisible())
                return true;
            QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, at);
            return false;
        }));
        return menuTexts();
    }
    static void choose(const QString& text)
    {
        ZuvTableMenu* menu = ZuvTableMenu::active();
        // Leaves only this helper, not the test; the caller's next wait then fails as well.
        ASSERT_NE(menu, nullptr);
        for (ZuvTableMenuItem* item : menu->items())
            if (item->options().text == text) {
                // Accepts the entry directly, without a mouse position. The loop is left at once
                // because accepting may close the menu whose items it walks over.
                item->accept();
                return;
            }
        ADD_FAILURE() << "no entry " << text.toStdString();
    }
    static void closeMenu()
    {
        // With no menu active no key is sent and the wait below is met at once, so a second call
        // does no harm.
        if (ZuvTableMenu* menu = ZuvTableMenu::active())
            QTest::keyClick(menu, Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([] { return !ZuvTableMenu::active() || !ZuvTableMenu::active()->isVisible(); }));
    }
};

} // namespace

TEST(AutoPostingMatchingDocuments, SamePartnerKeyOrDocumentNumberInListOrder)
{
    const auto row = [](const char* id, const char* pib, const char* document) {
        return QVariantMap{{"id", id}, {"pib", pib}, {"document", document}};
    };
    // Row b has a PIB of blanks only, and d differs from c in the last digit alone, so a loose
    // comparison would pull in one of them.
    const QList<QVariantMap> rows{row("a", "RS101234567", "F-1"), row("b", "  ", "F-1"), row("c", "101234567", "F-2"),
                                  row("d", "101234568", "F-1")};
    const auto ids = [](const QList<QVariantMap>& found) {
        QStringList out;
        for (const QVariantMap& r : found)
            out.append(r.value("id").toString());
        return out;
    };
    // The row asked about is part of its own result: c finds a and itself.
    EXPECT_EQ(ids(postingMatchingDocuments(rows, rows[2], "pib")), (QStringList{"a", "c"})) << "RS and nine digits is the same partner";
    // Going by document number ignores the partner: a, b and d share "F-1" although their PIBs
    // differ.
    EXPECT_EQ(ids(postingMatchingDocuments(rows, rows[0], "document")), (QStringList{"a", "b", "d"}));
    EXPECT_TRUE(postingMatchingDocuments(rows, rows[1], "pib").isEmpty()) << "a blank PIB matches nothing";
    // Row e is not in the list, and its blank number must not be taken as equal to anything.
    EXPECT_TRUE(postingMatchingDocuments(rows, row("e", "1", " "), "document").isEmpty());
}

TEST_F(AutoPostingRowMenu, EntriesOfAnInvoiceAndAStatementRowAndMarkingByPartner)
{
    // Held in a variable so that it lives until the test ends, longer than every use of the
    // window.
    const auto closeLocal = test::openLocalDatabase(session(QStringLiteral("eF")));
    AutoPostingApp* app = open();
    ASSERT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
    const int invoice = indexOf(app, "SEF");
    const int statement = indexOf(app, "BANK");
    ASSERT_GE(invoice, 0);
    ASSERT_GE(statement, 0);
    const QVariantMap invoiceRow = app->shownRows().at(invoice);
    // The same key function as for the marks below, so a PIB written with "RS" in front is counted
    // under the same partner.
    const QString partnerKey = postingPartnerKey(ZuvValue(invoiceRow.value("pib").toString().trimmed()));
    // An empty key would match no row, and the entry expected below would carry no number.
    ASSERT_FALSE(partnerKey.isEmpty());

    // Nothing marked yet: no "Remarkiraj"; on the partner's column the PIB command, not the document's.
    QStringList entries = openMenu(app, invoice, QStringLiteral("partner"));
    QStringList expected{QStringLiteral("Obrni oznake")};
    // The origin command quotes the row's origin, so it is expected only when the row has one.
    if (!invoiceRow.value("origin").toString().isEmpty())
        expected.append(QStringLiteral("Markiraj sve redove \"") + invoiceRow.value("origin").toString() + u'"');
    expected.append(QStringLiteral("Markiraj sve račune za PIB:") + partnerKey);
    expected.append(QStringLiteral("Premesti u izuzetke"));
    // Checks that each entry is present instead of comparing the whole list, so further entries do
    // not break the test; the order is checked separately below.
    for (const QString& entry : expected)
        EXPECT_TRUE(entries.contains(entry)) << entry.toStdString() << " in " << entries.join(" | ").toStdString();
    EXPECT_FALSE(entries.contains(QStringLiteral("Ponovo očitaj izvod"))) << "an invoice is no statement";
    EXPECT_FALSE(entries.contains(QStringLiteral("Remarkiraj označene redove"))) << "nothing is marked";
    EXPECT_LT(entries.indexOf(QStringLiteral("Obrni oznake")), entries.indexOf(QStringLiteral("Premesti u izuzetke")));
    EXPECT_EQ(entries.last(), QStringLiteral("Premesti u izuzetke"));
    EXPECT_EQ(entries.first(), QStringLiteral("Obriši")) << "the one standard entry comes first";
    // The menu is a pop-up of its own, so it is grabbed by itself.
    test::saveScreenshot(ZuvTableMenu::active(), QStringLiteral("auto_posting_row_menu"));

    // The partner's invoices marked by the menu; the selection stays where it was.
    const int selected = app->selectedIndex();
    choose(QStringLiteral("Markiraj sve račune za PIB:") + partnerKey);
    ASSERT_TRUE(waitUntil([&] { return !app->marks().isEmpty(); }));
    // Counted alongside the check of each row: the size comparison after the loop would also catch
    // a mark whose key belongs to no shown row.
    int same = 0;
    for (const QVariantMap& row : app->shownRows()) {
        const bool partner = postingPartnerKey(ZuvValue(row.value("pib").toString().trimmed())) == partnerKey;
        same += partner ? 1 : 0;
        EXPECT_EQ(app->marks().contains(AutoPostingApp::rowKey(row)), partner) << row.value("document").toString().toStdString();
    }
    EXPECT_EQ(app->marks().size(), same);
    // Marking and selecting are separate states; a command that marks many rows must not move the
    // operator's place.
    EXPECT_EQ(app->selectedIndex(), selected);

    // On the amount column the PIB command is not offered; on the document column its number's is.
    entries = openMenu(app, invoice, QStringLiteral("amount"));
    // Offered now because the partner's invoices are marked; the first menu, with no marks, lacked
    // it.
    EXPECT_TRUE(entries.contains(QStringLiteral("Remarkiraj označene redove")));
    // Both the PIB and the document number command begin with this text, so one check rules out
    // both.
    EXPECT_FALSE(std::any_of(entries.begin(), entries.end(), [](const QString& e) { return e.startsWith(u"Markiraj sve račune"); }))
        << entries.join(" | ").toStdString();
    closeMenu();
    entries = openMenu(app, invoice, QStringLiteral("document"));
    EXPECT_TRUE(entries.contains(QStringLiteral("Markiraj sve račune sa brojem dokumenta: ") + invoiceRow.value("document").toString()))
        << entries.join(" | ").toStdString();
    closeMenu();

    // Only invoices marked: a statement row offers no re-reading; "Obrni oznake" marks the rest.
    entries = openMenu(app, statement, QStringLiteral("document"));
    // Marks take precedence over the clicked row: as soon as something is marked, re-reading is
    // offered only if a statement is among the marks. With no marks, as in the next test, the
    // clicked statement is enough.
    EXPECT_FALSE(entries.contains(QStringLiteral("Ponovo očitaj izvod"))) << entries.join(" | ").toStdString();
    EXPECT_FALSE(entries.contains(QStringLiteral("Premesti u izuzetke"))) << "a statement's partner is no exception";
    const QSet<QString> before = app->marks();
    choose(QStringLiteral("Obrni oznake"));
    ASSERT_TRUE(waitUntil([&] { return app->marks() != before; }));
    // Holds because all marks belong to shown rows: with 10 rows and 4 marked, inverting leaves 6.
    EXPECT_EQ(app->marks().size(), app->shownRows().size() - before.size());
    EXPECT_TRUE(app->marks().contains(AutoPostingApp::rowKey(app->shownRows().at(statement))));

    // With the statement marked, its row offers re-reading; "Remarkiraj" clears every mark.
    entries = openMenu(app, statement, QStringLiteral("document"));
    // The inversion has marked this statement, so the entry missing above is now there.
    EXPECT_TRUE(entries.contains(QStringLiteral("Ponovo očitaj izvod"))) << entries.join(" | ").toStdString();
    choose(QStringLiteral("Remarkiraj označene redove"));
    ASSERT_TRUE(waitUntil([&] { return app->marks().isEmpty(); }));
}

TEST_F(AutoPostingRowMenu, AStatementReadAgainFromItsStoredPdfOrLeftAlone)
{
    const auto closeLocal = test::openLocalDatabase(session(QStringLiteral("eF")));
    AutoPostingApp* app = open();
    ASSERT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
    const int statement = indexOf(app, "BANK");
    ASSERT_GE(statement, 0);
    // Number and key are copied now, so the later checks compare with the state before any
    // reading.
    const QString document = app->shownRows().at(statement).value("document").toString();
    const QString key = AutoPostingApp::rowKey(app->shownRows().at(statement));

    // "Odustani": nothing is read and the lists are not reloaded.
    QStringList entries = openMenu(app, statement, QStringLiteral("date"));
    EXPECT_TRUE(entries.contains(QStringLiteral("Ponovo očitaj izvod"))) << entries.join(" | ").toStdString();
    choose(QStringLiteral("Ponovo očitaj izvod"));
    QWidget* question = nullptr;
    // The condition also stores the pointer, so question is set as soon as the wait succeeds.
    ASSERT_TRUE(waitUntil([&] { return (question = shownNamed("autoPostingRefreshQuestion")) != nullptr; }));
    EXPECT_TRUE(dialogText(question).contains(QStringLiteral("Ponovo očitaj izvod")));
    EXPECT_TRUE(dialogText(question).contains(
        QStringLiteral("Ponovo očitati sačuvani PDF za izabrani izvod? Prethodni podaci biće sačuvani. Iznosi i knjiženi podaci se ne menjaju.")))
        << dialogText(question).toStdString();
    // Serves both halves of the test: neither the refusal nor the failed reading may raise this
    // count.
    const int loads = app->loadCount();
    ASSERT_NE(button(question, QStringLiteral("Odustani")), nullptr);
    button(question, QStringLiteral("Odustani"))->click();
    // Waiting for the dialog to go also ensures that the next search by this name finds the second
    // question, not this one.
    ASSERT_TRUE(waitUntil([&] { return shownNamed("autoPostingRefreshQuestion") == nullptr; }));
    QTest::qWait(50); // a fixed time on purpose: the refused question starts no reading within it
    EXPECT_FALSE(app->isBusy());
    EXPECT_EQ(app->loadCount(), loads);
    EXPECT_EQ(shownNamed("autoPostingRefreshReport"), nullptr);

    // "Očitaj": the demo's stored PDF is no layout the reader knows, so the statement is reported
    // as not read with the reader's message, and nothing is reloaded.
    openMenu(app, statement, QStringLiteral("document"));
    choose(QStringLiteral("Ponovo očitaj izvod"));
    ASSERT_TRUE(waitUntil([&] { return (question = shownNamed("autoPostingRefreshQuestion")) != nullptr; }));
    QPushButton* read = button(question, QStringLiteral("Očitaj"));
    ASSERT_NE(read, nullptr);
    read->click();
    QWidget* report = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (report = shownNamed("autoPostingRefreshReport")) != nullptr; }, 30000));
    // Compared as a whole, so it also proves that no "Već usaglašeno" line appears when nothing
    // matched; the next test has a match and gets that line.
    EXPECT_EQ(dialogText(report), QStringLiteral("Ponovno očitavanje izvoda\nUspešno očitano: 0 od 1.\nNeuspešno: 1.\n") + document
                                      + QStringLiteral(": PDF format banke još nije pouzdano prepoznat. Dodajte istoimeni TXT/XML."));
    EXPECT_EQ(app->loadCount(), loads) << "nothing was read, so nothing is reloaded";
    EXPECT_FALSE(app->isBusy());
    // Compared by key, not by position, so it holds for the same document even if the order
    // changed.
    EXPECT_EQ(AutoPostingApp::rowKey(app->shownRows().at(app->selectedIndex())), key);
    test::saveScreenshot(m_window.get(), QStringLiteral("auto_posting_refresh_report"));
    // Sent to the focused widget, as a real key would be, with the dialog itself as a fallback
    // when nothing has the focus.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : report, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return shownNamed("autoPostingRefreshReport") == nullptr; }));
}

TEST_F(AutoPostingRowMenu, MarkedStatementsReadAgainOneMatchingOneFailing)
{
    const auto closeLocal = test::openLocalDatabase(session(QStringLiteral("eF")));
    // A statement of the demo firm in a layout that prints its PIB, stored from its PDF.
    test::BankSampleStatement sample = test::bankSampleStatement(3, 340);
    sample.pib = QStringLiteral("101234569");
    sample.number = QStringLiteral("91");
    sample.date = QStringLiteral("2026-03-20");
    const QString pdf = m_folders->path() + QStringLiteral("/izvod91.pdf");
    {
        // The block ends the file's life before the path is read, so the written bytes are flushed
        // and the file is closed.
        QFile file(pdf);
        const QByteArray bytes = test::bankSamplePdf(test::bankSampleHalcomErste(sample).pages);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    AppSession owner = session(QStringLiteral("eF"));
    // The session's firm gets the same PIB as the sample prints, which makes it that firm's
    // statement.
    owner.storedFirmPib = sample.pib;
    const BankStatementRepository repository(owner);
    try {
        const BankStatement statement = repository.readPdf(pdf).result();
        // Has to come before open(), so that the window's load already lists the statement. An
        // AppError from either step ends the test with its message.
        repository.importPdf(pdf, statement).result();
    } catch (const AppError& e) {
        FAIL() << e.message().toStdString();
    }

    AutoPostingApp* app = open();
    ASSERT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
    int stored = -1;
    int demo = -1;
    for (int i = 0; i < app->shownRows().size(); ++i) {
        const QVariantMap& row = app->shownRows().at(i);
        if (row.value("source").toString() != u"BANK")
            continue;
        // The number 91 given to the sample tells the stored statement from the demo's; the first
        // other bank row becomes the one expected to fail.
        if (row.value("document").toString().contains(u"91"))
            stored = i;
        else if (demo < 0)
            demo = i;
    }
    ASSERT_GE(stored, 0);
    ASSERT_GE(demo, 0);
    const QString storedDocument = app->shownRows().at(stored).value("document").toString();
    const QString demoDocument = app->shownRows().at(demo).value("document").toString();
    // With both marked, the command works on the marked rows, whichever of them the menu is opened
    // on.
    app->toggleMark(stored);
    app->toggleMark(demo);
    const QSet<QString> marks = app->marks();

    openMenu(app, demo, QStringLiteral("partner"));
    choose(QStringLiteral("Ponovo očitaj izvod"));
    QWidget* question = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (question = shownNamed("autoPostingRefreshQuestion")) != nullptr; }));
    // The question counts the marks: 2 here although one row was clicked. A single statement gets
    // the other wording, "za izabrani izvod".
    EXPECT_TRUE(dialogText(question).contains(QStringLiteral("Ponovo očitati sačuvani PDF za 2 označenih izvoda?")))
        << dialogText(question).toStdString();
    const int loads = app->loadCount();
    // Enter takes "Očitaj", the dialog's main button, once it has the focus.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == button(question, QStringLiteral("Očitaj")); }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    // Goes to whatever has the focus, hence the wait above; sent too early, it could reach another
    // widget.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QWidget* report = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (report = shownNamed("autoPostingRefreshReport")) != nullptr; }, 30000));
    const QString lines = dialogText(report);
    // The sums: 2 statements, 1 read and 1 failed. The one already matching is counted among those
    // read, as its stored PDF gives the same data again.
    EXPECT_TRUE(lines.contains(QStringLiteral("Uspešno očitano: 1 od 2.\nVeć usaglašeno: 1.\nNeuspešno: 1.\n") + demoDocument + u':'))
        << lines.toStdString();
    // Only failures are listed by document; a statement that was read appears in the counts alone.
    EXPECT_FALSE(lines.contains(storedDocument + u':')) << lines.toStdString();
    // One success out of two is enough for a reload, unlike the previous test, where none was
    // read.
    EXPECT_GT(app->loadCount(), loads) << "a statement read reloads the lists";
    // The marks are keys from rowKey, not positions, so they can be compared across the reload.
    EXPECT_EQ(app->marks(), marks) << "the reload keeps the marks";
    test::saveScreenshot(m_window.get(), QStringLiteral("auto_posting_refresh_report_marked"));
    // The same rule as for the question: the button must hold the focus before Enter can close the
    // report.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == button(report, QStringLiteral("Zatvori")); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return shownNamed("autoPostingRefreshReport") == nullptr; })) << "Enter closes it";
}
