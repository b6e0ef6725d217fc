// The posting window as an operator meets it: real widgets offscreen over the real zuv_server.

#include "auto_posting/auto_posting_dialog_test_fixture.h"
#include "auto_posting/auto_posting_batch_dialog.h"
#include "auto_posting/auto_posting_dialog.h"
#include "auto_posting/auto_posting_dictionary.h"
#include "auto_posting/auto_posting_report.h"
#include "auto_posting/auto_posting_rows.h"
#include "auto_posting/auto_posting_stock_preview.h"
#include "auto_posting/auto_posting_tab_support.h"
#include "auto_posting/auto_posting_window_test_support.h"
#include "app/local_db/local_db.h"
#include "app/local_db/sifarnik_repository.h"
#include "erac/register/erac_repository.h"
#include "goods/auto_posting_stock_navigation.h"

#include "app/server/server_test_support.h"
#include "auto_posting/auto_posting_source_preferences.h"
#include "auto_posting/engine/auto_posting_local_preparation.h"
#include "auto_posting/gateway/auto_posting_repository.h"
#include "testing/auto_posting_test_support.h"
#include "platform/sql/sqlite_db.h"
#include "ui/desktop/zuv_posting_refresh.h"
#include "app/desktop/zuv_native_preview.h"
#include "testing/zuv_server_test_call.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_desktop_workspace.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_dialogs.h"
#include "ui/table/zuv_toolbar_action.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_button_style.h"
#include "ui/widgets/zuv_icon_test_support.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_test_support.h"
#include "testing/zuv_wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <iostream>

#include <QPointer>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QDialog>
#include <QDropEvent>
#include <QMimeData>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace zuv;
using zuv::test::ZuvServerProcess;
using zuv::test::openLocalDatabase;
using zuv::test::registerRow;
using namespace zuv::auto_posting_dialog_test;

namespace {

// Calls two static functions on a string of access letters. From the cases, "e" brings SEF and
// OUT, "x" brings FISK, "F" brings BANK and "R" brings RIZUZ. The order of the letters does not
// matter: "RFKZrfeox" still gives the list in its fixed order, SEF first and RIZUZ last.
TEST(AutoPostingSources, LettersGiveSourcesAndThePrimaryOne)
{
    struct Case
    {
        const char* letters;
        QStringList available;
        const char* primary;
    };
    // The primary source is not simply the head of the list. "FR" lists BANK before RIZUZ, yet
    // RIZUZ is the primary one; BANK is primary when it stands alone, as for "F". An operator with
    // no letters gets an empty list but still a primary source, RIZUZ, so a caller must not take
    // the primary one as proof of access.
    const QList<Case> cases{
        {"eF", {"SEF", "OUT", "BANK"}, "SEF"},
        {"F", {"BANK"}, "BANK"},
        {"FR", {"BANK", "RIZUZ"}, "RIZUZ"},
        {"xR", {"FISK", "RIZUZ"}, "FISK"},
        {"R", {"RIZUZ"}, "RIZUZ"},
        {"", {}, "RIZUZ"},
        {"RFKZrfeox", {"SEF", "OUT", "FISK", "BANK", "RIZUZ"}, "SEF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AutoPostingApp::availableSources(QString::fromLatin1(c.letters)), c.available) << c.letters;
        EXPECT_EQ(AutoPostingApp::primarySource(QString::fromLatin1(c.letters)), QString::fromLatin1(c.primary)) << c.letters;
    }
}

// Items reach documentRow in two shapes: flat, with the fields beside the id, and nested, with the
// source's own fields under "row". Both must come out with the same keys (document, partner, pib,
// amount), because the list and the row keys are built from those.
TEST(AutoPostingRows, RowsOfEverySourceAndTheirKeys)
{
    // The flat shape: the gross amount arrives as the text "1234.50" and leaves as the number
    // 1234.5, while the origin label UR-FIS follows from the source given as second argument.
    const QVariantMap receipt = AutoPostingApp::documentRow(
        {{"id", "PFR-1"}, {"number", "15/2026"}, {"date", "03.02.2026"}, {"pib", "101234567"},
         {"partner_name", "Maxi"}, {"gross", "1234.50"}},
        QStringLiteral("FISK"));
    EXPECT_EQ(receipt.value("document").toString(), "15/2026");
    EXPECT_EQ(receipt.value("partner").toString(), "Maxi");
    EXPECT_EQ(receipt.value("pib").toString(), "101234567");
    EXPECT_DOUBLE_EQ(receipt.value("amount").toDouble(), 1234.5);
    EXPECT_EQ(receipt.value("origin").toString(), "UR-FIS");
    // The key joins four parts with bars: source, kind, parent and id. A receipt has neither kind
    // nor parent, so the second part reads "null" and the third stays empty. Marks are kept by
    // this key, so a change in its form changes what a mark refers to.
    EXPECT_EQ(AutoPostingApp::rowKey(receipt), "FISK|null||PFR-1");

    // For a statement the kind comes from "eserv" and the parent from ID_PARENT, which gives
    // "BANK|IZ|160-1|7". The row does carry IZNOS "5", and the amount must stay unset all the
    // same.
    const QVariantMap statement = AutoPostingApp::documentRow(
        {{"id", 7}, {"eserv", "IZ"}, {"row", QVariantMap{{"BRDOK", "12"}, {"ID_PARENT", "160-1"}, {"IZNOS", "5"}}}},
        QStringLiteral("BANK"));
    EXPECT_EQ(statement.value("document").toString(), "IZVOD 12");
    EXPECT_FALSE(statement.value("amount").isValid()) << "a statement shows no amount";
    EXPECT_EQ(AutoPostingApp::rowKey(statement), "BANK|IZ|160-1|7");

    // PIB and JBKJS are joined with a colon, 100200300 and 12345 becoming "100200300:12345". An
    // IZNOS that does not parse must leave an invalid variant and not 0, since a zero would read
    // as a real amount.
    const QVariantMap invoice = AutoPostingApp::documentRow(
        {{"id", "abc"}, {"row", QVariantMap{{"PIB", "100200300"}, {"JBKJS", "12345"}, {"IZNOS", "x"}}}}, QStringLiteral("SEF"));
    EXPECT_EQ(invoice.value("pib").toString(), "100200300:12345");
    EXPECT_FALSE(invoice.value("amount").isValid()) << "text that is no number gives none";

    // A pending fiscal sale has no partner yet, so the partner column carries the notice to
    // connect the cash registers instead. Its key has the fixed kind "IF" and an empty parent.
    const QVariantMap sales = AutoPostingApp::documentRow({{"id", 17}, {"number", "Z-17"}, {"pending", true}, {"gross", "10"}},
                                                          QStringLiteral("RIZUZ"));
    EXPECT_EQ(sales.value("partner").toString(), "Potrebno povezivanje kasa");
    EXPECT_EQ(AutoPostingApp::rowKey(sales), "RIZUZ|IF||17");
}

TEST(AutoPostingRows, ThePartnerReadsNameAddressAndPlaceAndTheTypeComesFromTheRow)
{
    // The same three fields are joined in two ways: on one line for the cell, with a comma after
    // the name, and one per line for the tooltip. The type is taken from CODE in the nested row.
    const QVariantMap invoice = AutoPostingApp::documentRow(
        {{"id", "a"}, {"row", QVariantMap{{"NAZIV", "Agro Bačka d.o.o."}, {"ADRESA", "Futoška 12"}, {"MESTO", "Novi Sad"}, {"CODE", "381"}}}},
        QStringLiteral("SEF"));
    EXPECT_EQ(invoice.value("partner").toString(), "Agro Bačka d.o.o., Futoška 12 Novi Sad");
    EXPECT_EQ(invoice.value("partner_tooltip").toString(), "Agro Bačka d.o.o.\nFutoška 12\nNovi Sad");
    EXPECT_EQ(invoice.value("document_type").toString(), "381");
    // No name, an address of blanks and a place: the place alone, in the list and in the tooltip.
    const QVariantMap placeOnly = AutoPostingApp::documentRow({{"id", "b"}, {"row", QVariantMap{{"adresa", "   "}, {"mesto", "Niš"}}}},
                                                              QStringLiteral("OUT"));
    EXPECT_EQ(placeOnly.value("partner").toString(), "Niš");
    EXPECT_EQ(placeOnly.value("partner_tooltip").toString(), "Niš");
    EXPECT_FALSE(placeOnly.contains("document_type")) << "no code, no type";
    // Kept as a name (code list, exception, schema, batch): the name alone, else what the row shows.
    EXPECT_EQ(postingPartnerName(invoice), "Agro Bačka d.o.o.");
    EXPECT_EQ(postingPartnerName(placeOnly), "Niš");
    EXPECT_EQ(postingPartnerName(AutoPostingApp::documentRow({{"id", 3}, {"pending", true}}, QStringLiteral("RIZUZ"))),
              "Potrebno povezivanje kasa");
    struct Receipt
    {
        QVariant tip;
        const char* type;
    };
    // For a receipt the type is derived from "tip": PR gives 381, PP gives 380, and a receipt
    // without "tip" counts as 380 as well.
    for (const Receipt& r : {Receipt{"PR", "381"}, Receipt{"PP", "380"}, Receipt{QVariant(), "380"}}) {
        QVariantMap raw{{"BRDOK", "1"}};
        // With a null value the key is left out of the map, so the third case tests a missing
        // "tip" and not one that is present but empty.
        if (!r.tip.isNull())
            raw.insert("tip", r.tip);
        EXPECT_EQ(AutoPostingApp::documentRow({{"id", "c"}, {"row", raw}}, QStringLiteral("FISK")).value("document_type").toString(),
                  r.type)
            << r.tip.toString().toStdString();
    }
}

TEST(AutoPostingRows, AnInvoiceOfTheRegisterNamesItsPartnersPlace)
{
    // Follows one invoice through three steps: EracRow::fromJson reads the register's record,
    // registerItems turns it into a list item, and documentRow makes the shown row. PARTNER_PLACE
    // has to end up as MESTO in the middle step, because the last one builds the partner text from
    // MESTO.
    const EracRow invoice = EracRow::fromJson(QVariantMap{{"INVOICE_ID", "77"}, {"BRDOK", "F-1"}, {"NAZIV", "Mlekara a.d."},
                                                          {"PIB", "100200300"}, {"PARTNER_PLACE", "Šabac"}});
    const QVariantList items = AutoPostingApp::registerItems({invoice}).value("items").toList();
    ASSERT_EQ(items.size(), 1);
    const QVariantMap row = AutoPostingApp::documentRow(items.first().toMap(), QStringLiteral("SEF"));
    EXPECT_EQ(row.value("raw").toMap().value("MESTO").toString(), "Šabac");
    EXPECT_EQ(row.value("partner").toString(), "Mlekara a.d., Šabac");
    // A place of its own stays.
    const EracRow own = EracRow::fromJson(QVariantMap{{"INVOICE_ID", "78"}, {"NAZIV", "Mlekara a.d."}, {"MESTO", "Loznica"},
                                                      {"PARTNER_PLACE", "Šabac"}});
    EXPECT_EQ(AutoPostingApp::registerItems({own}).value("items").toList().first().toMap().value("row").toMap().value("MESTO").toString(),
              "Loznica");
}

TEST(AutoPostingRows, TheOrderKindOfTheOpenDocumentFollowsTheApplication)
{
    // Three shapes of a posting rule: one with separate kinds for finance and stock, one with the
    // plain "vnal" alone, and one whose destination is goods.
    const QVariantMap finance{{"destination", "F"}, {"vnal", "20"}, {"financial_vnal", "21"}, {"stock_vnal", ""}};
    const QVariantMap bare{{"destination", "F"}, {"vnal", "20"}};
    const QVariantMap goods{{"destination", "R"}, {"vnal", "KAL"}};
    struct Case
    {
        QVariantMap rule;
        const char* application;
        const char* vnal;
    };
    // For application F the rule's financial_vnal wins over vnal, so `finance` gives "21" and not
    // "20"; `bare` has no such field and falls back to "20". When the application is not the
    // rule's destination and has no kind of its own, the result is empty: `finance` opened in R
    // gives "" because stock_vnal is empty, and must not borrow "20". An empty rule gives "" too.
    for (const Case& c : {Case{finance, "F", "21"}, Case{finance, "R", ""}, Case{bare, "F", "20"}, Case{bare, "R", ""},
                          Case{goods, "R", "KAL"}, Case{goods, "F", ""}, Case{{}, "F", ""}})
        EXPECT_EQ(autoPostingDocumentVnal(c.rule, QString::fromLatin1(c.application)), QString::fromLatin1(c.vnal))
            << c.application << " " << c.rule.value("destination").toString().toStdString();
}

TEST(AutoPostingRows, DocumentLabelsAndSummaries)
{
    struct Label
    {
        QVariant code;
        const char* label;
    };
    // Four codes have a name. An unknown code such as 394 is shown bare in the brackets, and an
    // empty or null code gives an empty label, so the text can be appended to a title without a
    // check first.
    for (const Label& l : {Label{"381", " — Dokument (381 — Odobrenje)"}, Label{"380", " — Dokument (380 — Račun)"},
                           Label{"383", " — Dokument (383 — Zaduženje)"}, Label{"386", " — Dokument (386 — Avans)"},
                           Label{"394", " — Dokument (394)"}, Label{"", ""}, Label{QVariant(), ""}})
        EXPECT_EQ(autoPostingDocumentLabel(l.code), QString::fromUtf8(l.label)) << l.code.toString().toStdString();
    EXPECT_EQ(autoPostingDocumentSummary({{"document", "123/25"}, {"document_type", "380"}}, {}), "Dokument: 123/25 • (380 — Račun)");
    // The proposal's document names the code first; the number comes from it when the row has none.
    EXPECT_EQ(autoPostingDocumentSummary({{"raw", QVariantMap{{"CODE", "380"}}}},
                                         {{"document", QVariantMap{{"code", "383"}, {"number", "Z-9"}}}}),
              "Dokument: Z-9 • (383 — Zaduženje)");
    // The code is read from the lower-case key as well. With no number anywhere the place for it
    // stays empty, which is why two spaces stand before the dot.
    EXPECT_EQ(autoPostingDocumentSummary({{"raw", QVariantMap{{"code", "386"}}}}, {}), "Dokument:  • (386 — Avans)");
    // Without a code the dot and the brackets are left out altogether.
    EXPECT_EQ(autoPostingDocumentSummary({{"document", "7"}}, {}), "Dokument: 7");
}

} // namespace

// Drives the list by keys and reads the effect in three places that must agree: the set of marks,
// the count in the title, and whether the posting button is enabled.
TEST_F(AutoPostingWindow, ListsTheReceiptsAndMarksThemByKeys)
{
    AutoPostingApp* app = open();
    ASSERT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
    EXPECT_EQ(app->source(), "FISK");
    // The order is the fixed order of the sources, with BANK before RIZUZ, and the text of the
    // source button further down follows the same order.
    EXPECT_EQ(app->sources(), (QStringList{"FISK", "BANK", "RIZUZ"}));
    ASSERT_FALSE(app->shownRows().isEmpty()) << "the demo firm has received receipts";
    // Rows of every chosen source, newest first: the demo's received receipts are among them.
    const auto rows = app->shownRows();
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const auto& row) { return row.value("origin").toString() == u"UR-FIS"; }));
    EXPECT_EQ(labelText(app, "autoPostingTitle"), "eKnjiženje  (Označeno: 0)");
    EXPECT_FALSE(button(app, "Pokreni knjiženje")->isEnabled()) << "nothing selected, nothing marked";
    // The button is looked up by the beginning of its text, since the rest lists the chosen
    // sources and changes with them.
    EXPECT_EQ(button(app, "Izvor: ")->text(), "Izvor: UR-FIS, Izvodi, RI-ZUZ");

    auto* table = app->findChild<ZuvTable*>();
    // The keys are handled by the table, so it takes the focus first. Down moves the selection and
    // Space toggles the mark of the selected row: Down, Space, Down, Space leaves two marks, and
    // the later Space falls on the second of these rows again.
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Down);
    QTest::keyClick(table, Qt::Key_Space);
    QTest::keyClick(table, Qt::Key_Down);
    QTest::keyClick(table, Qt::Key_Space);
    EXPECT_EQ(app->marks().size(), 2);
    EXPECT_EQ(labelText(app, "autoPostingTitle"), "eKnjiženje  (Označeno: 2)");
    EXPECT_TRUE(button(app, "Pokreni knjiženje")->isEnabled());
    test::saveScreenshot(m_window.get(), QStringLiteral("auto_posting_list"));
    QTest::keyClick(table, Qt::Key_Space);
    EXPECT_EQ(app->marks().size(), 1) << "Space again takes the mark off";
}

TEST_F(AutoPostingWindow, TheListShowsAmountsDatesAndPartnersAsTheOperatorReadsThem)
{
    AutoPostingApp* app = open();
    ASSERT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
    auto* table = app->findChild<ZuvTable*>();
    ASSERT_TRUE(shownList(app, table));
    // Columns are found by key and not by a fixed number, because the firm's settings can leave
    // columns out and shift the others.
    const QHash<QString, int> at = columnIndexes(table);
    const auto cell = [&](int row, const char* key) { return table->cellText(row, at.value(QLatin1String(key))); };

    // What the operator reads in the demo firm's list: amounts with two decimals and grouped
    // thousands, days as dd.mm.yyyy whatever form the source wrote, none for a statement.
    struct Expected
    {
        const char* document;
        const char* amount;
        const char* date;
    };
    // One row for each form that matters: a thousands group, a negative amount, a fiscal sale, and
    // a statement whose amount cell must be empty and not "0.00".
    const QList<Expected> expected{
        {"3105/3105PP", "6 000.00", "09.01.2026"},
        {"2231/2231PR", "-1 200.00", "11.02.2026"},
        {"RI-ZUZ 1", "1 380.00", "13.01.2026"},
        {"IZVOD 7", "", "10.03.2026"},
    };
    table->setFocus();
    for (const Expected& e : expected) {
        int found = -1;
        // The search goes over the displayed rows, so `found` is a position in the sorted list,
        // which is also what selectedIndex reports. It stays -1 when the document is missing, and
        // the assertion below then names it.
        for (int i = 0; i < table->displayedCount(); ++i)
            if (cell(i, "document") == QLatin1String(e.document))
                found = i;
        ASSERT_GE(found, 0) << e.document;
        // The operator walks to the row by keys; the selection follows.
        QTest::keyClick(table, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < found; ++i)
            QTest::keyClick(table, Qt::Key_Down);
        ASSERT_TRUE(waitUntil([&] { return app->selectedIndex() == found; }, 15000)) << e.document;
        // The thousands separator may be a no-break space (U+00A0). It is replaced by a plain one,
        // so the expected texts can be written as they read.
        EXPECT_EQ(cell(found, "amount").replace(QChar(0xA0), u' '), QString::fromUtf8(e.amount)) << e.document;
        EXPECT_EQ(cell(found, "date"), QString::fromUtf8(e.date)) << e.document;
        // The partner's tooltip is its name, address and place, else the shown partner.
        const QVariantMap row = table->displayedRow(found).toMap();
        const QString tooltip = row.value("partner_tooltip").toString();
        // The column's tooltip is a function that may return nothing; value_or turns that into an
        // empty string, so a missing tooltip fails the comparison instead of the access.
        EXPECT_EQ(table->config().columns[at.value("partner")].tooltip(table->displayedRow(found)).value_or(QString()),
                  tooltip.isEmpty() ? row.value("partner").toString() : tooltip)
            << e.document;
    }
    EXPECT_TRUE(table->config().columns[at.value("amount")].numeric) << "amounts stand to the right";

    // Newest first across the sources, whatever form each wrote its date in.
    std::optional<QDate> previous;
    for (int i = 0; i < table->displayedCount(); ++i) {
        const QDate day = QDate::fromString(cell(i, "date"), QStringLiteral("dd.MM.yyyy"));
        if (!day.isValid())
            continue;
        if (previous) {
            EXPECT_LE(day, *previous) << cell(i, "document").toStdString();
        }
        previous = day;
    }
    test::saveScreenshot(m_window.get(), QStringLiteral("auto_posting_list_amounts"));
}

// Takes one window through its sorting and marking in sequence. The later parts rest on the state
// left by the earlier ones: the marks are tested on the order that the last sorting step left,
// ascending by date.
TEST_F(AutoPostingWindow, HeadersSortTheListKeepingTheSelectionShiftClickAddsARangeAndTheHeaderBoxMarksAll)
{
    AutoPostingApp* app = open();
    ASSERT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
    auto* table = app->findChild<ZuvTable*>();
    ASSERT_TRUE(shownList(app, table));
    const QHash<QString, int> at = columnIndexes(table);
    // The column's texts from top to bottom as displayed, so the order is checked on what the
    // operator sees and not on the values behind it.
    const auto column = [&](const char* key) {
        QStringList texts;
        for (int i = 0; i < table->displayedCount(); ++i)
            texts.append(table->cellText(i, at.value(QLatin1String(key))));
        return texts;
    };
    const auto header = [&](const char* key) { return app->findChild<QWidget*>(QStringLiteral("autoPostingHeader_") + QLatin1String(key)); };
    // The arrow is published as the dynamic property "sortArrow": "down" for descending, "up" for
    // ascending and an empty text for a column that is not sorted.
    const auto arrow = [&](const char* key) { return header(key)->property("sortArrow").toString(); };
    ASSERT_TRUE(header("date") && header("partner") && header("amount"));
    EXPECT_EQ(arrow("date"), "down") << "newest first at the start";
    EXPECT_EQ(arrow("partner"), "");
    // The mark is the set's sort arrow, 16 px, after the bold title; other columns show none.
    const auto title = [&](const char* key) { return header(key)->findChild<QPushButton*>(QStringLiteral("autoPostingHeaderTitle")); };
    ASSERT_TRUE(title("date") && title("partner") && title("amount"));
    EXPECT_TRUE(test::showsIcon(title("date"), ZuvIcon::ArrowDown));
    EXPECT_EQ(title("date")->iconSize(), QSize(16, 16));
    EXPECT_TRUE(title("date")->font().bold());
    EXPECT_TRUE(title("partner")->icon().isNull());
    EXPECT_EQ(title("amount")->text(), "Iznos");
    EXPECT_TRUE(title("amount")->icon().isNull()) << "the amounts are not sorted";

    // The operator selects the third row by keys; sorting keeps it selected wherever it goes.
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Down);
    QTest::keyClick(table, Qt::Key_Down);
    ASSERT_TRUE(waitUntil([&] { return app->selectedIndex() == 2; }));
    // The row is remembered by its key, because its index changes as soon as the list is sorted
    // anew.
    const QString selected = AutoPostingApp::rowKey(app->shownRows().at(2));
    // The bounds are checked because the selection may be -1 or lie past the end while the rows
    // are replaced; an empty key then fails the comparison without an access outside the list.
    const auto selectedKey = [&] {
        const int index = app->selectedIndex();
        return index >= 0 && index < app->shownRows().size() ? AutoPostingApp::rowKey(app->shownRows().at(index)) : QString();
    };

    struct Step
    {
        const char* click;
        const char* key;
        bool descending;
    };
    // The first click on another column takes that column's own direction: partners start
    // ascending, dates start with the newest. A second click on the same column turns the order
    // round.
    const QList<Step> steps{{"partner", "partner", false}, {"partner", "partner", true}, {"date", "date", true}, {"date", "date", false}};
    for (const Step& step : steps) {
        // Every step leaves another order than the one before it: waiting for it is enough.
        QTest::mouseClick(header(step.click), Qt::LeftButton, {}, QPoint(6, 6));
        ASSERT_TRUE(waitUntil([&] { return app->sortKey() == QLatin1String(step.key) && app->sortDescending() == step.descending; }))
            << step.click;
        EXPECT_EQ(arrow(step.click), step.descending ? "down" : "up") << step.click;
        EXPECT_TRUE(test::showsIcon(title(step.click), step.descending ? ZuvIcon::ArrowDown : ZuvIcon::ArrowUp)) << step.click;
        // The title and its arrow whole, once the header is laid out: the button is as wide as they need.
        EXPECT_TRUE(waitUntil([&] { return title(step.click)->width() >= title(step.click)->sizeHint().width(); }))
            << step.click << " " << title(step.click)->width() << " < " << title(step.click)->sizeHint().width();
        // Measured from the font as well as from the size hint: the text's advance plus the 16 px
        // of the arrow. A hint that forgot the icon would pass the check above but not this one.
        EXPECT_GE(title(step.click)->width(), QFontMetrics(title(step.click)->font()).horizontalAdvance(title(step.click)->text()) + 16)
            << step.click;
        EXPECT_EQ(arrow(step.key == QLatin1String("date") ? "partner" : "date"), "") << "one arrow, on the sorted column";
        EXPECT_EQ(selectedKey(), selected) << step.click;
        const QStringList texts = column(step.key);
        // Compares neighbours, which is enough to prove the whole column. Equal neighbours pass in
        // both directions, since several documents may share a partner or a day.
        for (int i = 1; i < texts.size(); ++i) {
            // Dates have to be parsed first: as text, "09.01.2026" would sort before "11.02.2025".
            // Pairs with an unreadable date are passed over.
            if (step.key == QLatin1String("date")) {
                const QDate a = QDate::fromString(texts[i - 1], QStringLiteral("dd.MM.yyyy"));
                const QDate b = QDate::fromString(texts[i], QStringLiteral("dd.MM.yyyy"));
                if (a.isValid() && b.isValid()) {
                    EXPECT_TRUE(step.descending ? a >= b : a <= b) << texts[i - 1].toStdString() << " / " << texts[i].toStdString();
                }
            } else {
                // Compares the displayed texts by character code, without the rules of a locale,
                // so the list has to sort its partners in the same way for this to hold.
                const int c = QString::compare(texts[i - 1], texts[i]);
                EXPECT_TRUE(step.descending ? c >= 0 : c <= 0) << texts[i - 1].toStdString() << " / " << texts[i].toStdString();
            }
        }
        if (step.key == QLatin1String("partner") && !step.descending)
            test::saveScreenshot(m_window.get(), QStringLiteral("auto_posting_list_sorted"));
    }
    // "Iznos" is a title only.
    QTest::mouseClick(header("amount"), Qt::LeftButton, {}, QPoint(6, 6));
    QTest::qWait(50); // a fixed time on purpose: the order does not change within it
    EXPECT_EQ(app->sortKey(), "date");
    EXPECT_FALSE(app->sortDescending());

    // The header's box: none, some, every row marked.
    auto* markAll = app->findChild<QCheckBox*>(QStringLiteral("autoPostingMarkAll"));
    ASSERT_TRUE(markAll);
    EXPECT_EQ(markAll->checkState(), Qt::Unchecked);
    EXPECT_EQ(markAll->toolTip(), "Označi sve");
    table->setFocus();
    // Space marks the selected row, the one chosen by keys before the sorting, wherever it stands
    // now.
    QTest::keyClick(table, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return app->marks().size() == 1; }));
    EXPECT_EQ(markAll->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(markAll->toolTip(), "Označi sve");
    // A click on the second row, Shift+click on the fourth: those three join the mark already there.
    QSet<QString> expected = app->marks();
    for (int i = 1; i <= 3; ++i)
        expected.insert(AutoPostingApp::rowKey(app->shownRows().at(i)));
    // The plain click sets the start of the range and must add no mark. Its selection is awaited
    // before the Shift+click, or the range could start from the row selected earlier.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->cellRect(1, 1).center());
    ASSERT_TRUE(waitUntil([&] { return app->selectedIndex() == 1; }));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ShiftModifier, table->cellRect(3, 1).center());
    ASSERT_TRUE(waitUntil([&] { return app->marks() == expected; })) << app->marks().size();
    EXPECT_EQ(labelText(app, "autoPostingTitle"), QStringLiteral("eKnjiženje  (Označeno: %1)").arg(expected.size()));
    // The box is awaited as enabled, because a disabled widget would ignore the key and the next
    // wait would run out.
    ASSERT_TRUE(waitUntil([&] { return markAll->isEnabled(); }));
    markAll->setFocus();
    // From the partly marked state Space marks the rows that are missing and does not clear the
    // ones that are there; clearing comes with the second press, when the box is fully checked.
    QTest::keyClick(markAll, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return app->marks().size() == app->shownRows().size(); }));
    EXPECT_EQ(markAll->checkState(), Qt::Checked);
    EXPECT_EQ(markAll->toolTip(), "Odznači sve");
    EXPECT_EQ(labelText(app, "autoPostingTitle"), QStringLiteral("eKnjiženje  (Označeno: %1)").arg(app->shownRows().size()));
    QTest::keyClick(markAll, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return app->marks().isEmpty(); }));
    EXPECT_EQ(markAll->checkState(), Qt::Unchecked);

    // A row's own box: a click marks the row, a second one takes the mark off.
    const QString third = AutoPostingApp::rowKey(app->shownRows().at(2));
    // The middle of the mark column's cell in the third row. A click here toggles the mark
    // directly, unlike the clicks on column 1 above.
    const QPoint box = table->cellRect(2, at.value("_mark")).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, box);
    ASSERT_TRUE(waitUntil([&] { return app->marks() == QSet<QString>{third}; })) << app->marks().size();
    EXPECT_EQ(markAll->checkState(), Qt::PartiallyChecked);
    test::saveScreenshot(m_window.get(), QStringLiteral("auto_posting_list_mark_boxes"));
    QTest::qWait(QApplication::doubleClickInterval() + 50); // a fixed time on purpose: past it, a click is no double-click
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, box);
    ASSERT_TRUE(waitUntil([&] { return app->marks().isEmpty(); }));
}

// The layout is first tested on the bar alone at exact widths, then once in the real window, where
// the width comes from the window's own layout.
TEST_F(AutoPostingWindow, TheActionBarIsOneRowFromAThousandPixelsAndWrapsBelow)
{
    AutoPostingApp* app = open();
    auto* bar = app->findChild<QWidget*>(QStringLiteral("autoPostingActionBar"));
    ASSERT_TRUE(bar);
    QPushButton* post = button(app, "Pokreni knjiženje");
    QPushButton* source = button(app, "Izvor: ");
    QPushButton* undo = button(app, "Poništi knjiženje");
    // Sets the geometry directly, so the positions can be read at once, without waiting for layout
    // events. The height is asked for the given width, since it grows as the buttons wrap.
    const auto laidOut = [&](int width) {
        bar->resize(width, bar->layout()->heightForWidth(width));
        bar->layout()->setGeometry(QRect(0, 0, width, bar->layout()->heightForWidth(width)));
    };
    // 1000 px is the first width with the wide arrangement and 999 the last without it.
    // QRect::right() is x + width - 1, so a button that touches the edge of a 1000 px bar ends at
    // 999.
    laidOut(1000);
    EXPECT_EQ(post->x(), 0);
    // Two pixels of tolerance, because halving an odd width rounds.
    EXPECT_NEAR(source->geometry().center().x(), 500, 2) << "the source button in the middle";
    EXPECT_EQ(undo->geometry().right(), 999) << "the others at the right";
    EXPECT_EQ(post->y(), undo->y());
    laidOut(999);
    // right() + 1 is the first pixel past the button, and 4 more are the gap.
    EXPECT_EQ(source->x(), post->geometry().right() + 1 + 4) << "side by side, 4 px apart";
    EXPECT_EQ(source->y(), post->y());
    // Narrower than the buttons together: they go on further lines, 4 px apart.
    const int narrow = post->width() + source->width();
    laidOut(narrow);
    EXPECT_GT(undo->y(), post->y());
    EXPECT_GE(bar->layout()->heightForWidth(narrow), 2 * post->height() + 4);
    // In the window itself, at its 1300 px, the bar is one row.
    m_window->resize(1300, 800);
    ASSERT_TRUE(waitUntil([&] { return bar->width() >= 1000 && source->y() == post->y(); }));
    test::saveScreenshot(m_window.get(), QStringLiteral("auto_posting_action_bar"));
}

TEST(AutoPostingMessages, ALongMessageScrollsInItsBoxAndAShortOneTakesItsOwnHeight)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* text = new QLabel;
    QStringList lines;
    // Twenty lines are far more than 130 px can show, so the box must scroll.
    for (int i = 1; i <= 20; ++i)
        lines.append(QStringLiteral("Dokument %1: konto 4350 nije u kontnom planu.").arg(i));
    text->setText(lines.join(u'\n'));
    QScrollArea* box = autoPostingMessageBox(text, 130, &window);
    layout->addWidget(box);
    layout->addStretch(1);
    window.resize(640, 500);
    window.show();
    // The height and the scroll range are settled by the layout after show(), so both are awaited
    // together; the scroll bar's maximum stays 0 while everything fits.
    ASSERT_TRUE(waitUntil([&] { return box->height() == 130 && box->verticalScrollBar()->maximum() > 0; }))
        << "the long message keeps its box at 130 px and scrolls";
    box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
    // A point 2 px above the label's lower edge, which lies in the last line, translated into the
    // visible part of the box. If the label were laid out too low for its text, or the box did not
    // scroll to the end, the point would fall outside.
    const QPoint lastLine = text->mapTo(box->viewport(), QPoint(0, text->height() - 2));
    EXPECT_TRUE(box->viewport()->rect().contains(lastLine)) << "scrolled down, the last line is on screen";
    EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
    test::saveScreenshot(&window, QStringLiteral("auto_posting_long_message"));
    // Puts another text in the same box, so this shows that the height of 130 px is a limit that
    // is worked out anew and not a size that sticks.
    autoPostingShowMessage(box, QStringLiteral("Kratko."));
    ASSERT_TRUE(waitUntil([&] { return box->height() < 60; })) << "a short message takes only its own height";
}

// Whether the button as painted holds a pixel of the posting green.
bool paintsGreen(QWidget* widget)
{
    // grab() renders the widget as it is drawn now, so the state of the button and its style take
    // part, unlike a look at the icon it was given.
    const QImage face = widget->grab().toImage();
    for (int y = 0; y < face.height(); ++y)
        for (int x = 0; x < face.width(); ++x) {
            const QColor c = face.pixelColor(x, y);
            // Green must stand out from both other channels, so greys and white do not count. The
            // arrow's colour 0x2e, 0x7d, 0x32 is 46, 125, 50: green is above 100 and leads by 79
            // and 75. The margins leave room for blended edge pixels.
            if (c.green() > 100 && c.green() - c.red() > 50 && c.green() - c.blue() > 50)
                return true;
        }
    return false;
}

TEST_F(AutoPostingWindow, TheToolRowAndTheActionBarShowTheirIconsAndTheirTextsWhole)
{
    AutoPostingApp* app = open();
    // The tool row's buttons are their icons alone, their texts the tooltips.
    struct IconOnly
    {
        const char* name;
        const char* tooltip;
        ZuvIcon glyph;
    };
    for (const IconOnly& c : {IconOnly{"autoPostingRefresh", "Osveži", ZuvIcon::Refresh},
                              IconOnly{"autoPostingImport", "Uvezi izvode ili XML fiskalne prodaje", ZuvIcon::Upload},
                              IconOnly{"autoPostingSetupMenu", "Podešavanja knjiženja", ZuvIcon::Settings}}) {
        // These buttons carry no text, so they are found by object name. The names are thus part
        // of what the tests rely on, as the tooltips are.
        auto* b = app->findChild<QPushButton*>(QLatin1String(c.name));
        ASSERT_TRUE(b) << c.name;
        EXPECT_TRUE(b->isVisible()) << c.name;
        EXPECT_TRUE(b->text().isEmpty()) << c.name;
        EXPECT_EQ(b->toolTip(), QString::fromUtf8(c.tooltip)) << c.name;
        EXPECT_TRUE(test::showsIcon(b, c.glyph)) << c.name;
        EXPECT_TRUE(test::paintsItsIcon(b)) << c.name;
    }
    auto* read = app->findChild<ZuvToolbarAction*>(QStringLiteral("autoPostingReadReceipt"));
    ASSERT_TRUE(read);
    EXPECT_TRUE(test::showsIcon(read, ZuvIcon::QrCode)) << "the reader's mark on \"Očitaj\"";
    EXPECT_TRUE(test::paintsItsIcon(read));

    // The bar's buttons: the posting with its green arrow, the report and the undo with theirs.
    QPushButton* post = button(app, "Pokreni knjiženje");
    const QSize size = post->iconSize();
    // QIcon has no comparison, so both icons are rendered at the button's size and compared pixel
    // by pixel. The expected one is made with the exact green, so the right glyph in another
    // colour would fail too.
    EXPECT_EQ(post->icon().pixmap(size).toImage(), zuvIcon(ZuvIcon::Back, QColor(0x2e, 0x7d, 0x32)).pixmap(size).toImage());
    // Outlined: a frame in the primary colour around a bar that is not filled with it.
    const auto primaryShare = [](QPushButton* b) {
        const QImage image = b->grab().toImage();
        int frame = 0;
        for (int y = 0; y < image.height(); ++y)
            frame += image.pixelColor(1, y) == zuvButtonPrimaryColor();
        // Samples the inside of the button near its top, above the text. If that has the primary
        // colour, the button is filled and not outlined, and the share is given as 0 so that the
        // check fails. The max() guards against a division by a zero height.
        const bool filled = image.pixelColor(b->width() / 2, 4) == zuvButtonPrimaryColor();
        return filled ? 0 : 100 * frame / std::max(1, image.height());
    };
    // A marked row enables the posting button, so that it is painted in its enabled look before
    // its colours are read.
    app->toggleMark(0);
    ASSERT_TRUE(waitUntil([&] { return post->isEnabled(); }));
    EXPECT_GE(primaryShare(post), 40) << "outlined";
    EXPECT_TRUE(paintsGreen(post)) << "the arrow is green as painted";
    QPushButton* report = button(app, "Izveštaj");
    QPushButton* undo = button(app, "Poništi knjiženje");
    EXPECT_TRUE(test::showsIcon(report, ZuvIcon::Pdf));
    EXPECT_TRUE(test::showsIcon(undo, ZuvIcon::Undo));
    EXPECT_TRUE(test::paintsItsIcon(undo));

    // At 640 px the bar wraps and takes the height of its lines: each button keeps its whole text
    // and none is cut off under the bar.
    auto* bar = app->findChild<QWidget*>(QStringLiteral("autoPostingActionBar"));
    // The cast gives access to lineCount(), which the wait at 1300 px uses to tell that the bar is
    // back on one line.
    auto* flow = dynamic_cast<ZuvFlowLayout*>(bar->layout());
    ASSERT_TRUE(flow);
    m_window->resize(640, 700);
    // The resize is settled in steps: the window, then the bar's width, then its wrapped lines and
    // its height. Waiting for the bar's height to equal heightForWidth ensures the geometry read
    // below is the final one.
    ASSERT_TRUE(waitUntil([&] {
        return bar->width() < 640 && post->x() == 0 && bar->height() == bar->layout()->heightForWidth(bar->width());
    })) << bar->height() << " of " << bar->layout()->heightForWidth(bar->width());
    for (QPushButton* b : {post, button(app, "Izvor: "), report, undo}) {
        // Two different ways of being cut off: a button narrower than its hint loses text, and a
        // button outside the bar's rectangle is hidden by the bar's edge.
        EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString() << " is cut";
        EXPECT_TRUE(bar->rect().contains(b->geometry())) << b->text().toStdString();
    }
    auto* title = app->findChild<QLabel*>(QStringLiteral("autoPostingTitle"));
    EXPECT_GE(title->width(), title->sizeHint().width()) << "the title is whole at 640 px";
    test::saveScreenshot(m_window.get(), QStringLiteral("auto_posting_tool_row_640"));
    m_window->resize(1300, 800);
    ASSERT_TRUE(waitUntil([&] { return bar->width() >= 1000 && flow->lineCount() == 1; }));
    test::saveScreenshot(m_window.get(), QStringLiteral("auto_posting_tool_row_1300"));
}

// A server of its own: the firm's list settings change here.
class AutoPostingListSettings : public AutoPostingWindow
{
protected:
    // The firm's OTHER section with these values added, saved at its current revision.
    static void saveOther(const QVariantMap& added)
    {
        // Talks to the server beside the open window, so the window learns of the change through
        // its next refresh and not from the save.
        const AutoPostingRepository repo(session(), QStringLiteral("SEF"));
        const ZuvRecord read = ZUV_WAIT(repo.call(QStringLiteral("settings/read")));
        const QVariantMap record = apToJson(ZuvValue(read)).toObject().toVariantMap();
        // Starts from the values already stored and puts the new ones over them. What is sent is
        // the section's whole set of values; without the read, the settings not named in `added`
        // would be missing from it.
        QVariantMap values;
        for (const QVariant& section : record.value("firm").toMap().value("rules").toList())
            if (section.toMap().value("section").toString() == u"OTHER")
                values = section.toMap().value("values").toMap();
        for (auto it = added.cbegin(); it != added.cend(); ++it)
            values.insert(it.key(), it.value());
        // The revision comes from the same read as the values, so the two belong together. It must
        // be read anew before another save, which is why this helper keeps nothing between calls.
        const QVariantMap arguments{{"scope", "FIRM"}, {"section", "OTHER"},
                                    {"revision", record.value("firm").toMap().value("revision")}, {"values", values}};
        ZUV_WAIT(repo.call(QStringLiteral("settings/save"), apFromJson(QJsonValue::fromVariant(arguments)).record()));
    }
    static QStringList titles(const ZuvTable* table)
    {
        QStringList out;
        for (const ZuvTableColumn& c : table->config().columns)
            out.append(c.title);
        return out;
    }
};

TEST_F(AutoPostingListSettings, TheFirmsSettingLeavesOutTheNumberAndTheDateColumns)
{
    AutoPostingApp* app = open();
    auto* table = app->findChild<ZuvTable*>();
    ASSERT_TRUE(shownList(app, table));
    EXPECT_EQ(titles(table), (QStringList{"", "Dokument", "Partner", "Iznos", "PIB[:JBKJS]", "Datum", "Izvor"}))
        << "a setting not stored shows its column";

    saveOther({{"show_number", false}});
    // F5 is dropped while a load runs, so the window has to be idle before the key is sent, or the
    // new setting would not be read.
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy(); }, 15000));
    QTest::keyClick(app, Qt::Key_F5);
    // The refresh ended as the user sees it (busy bar gone): F5 while it runs would be dropped.
    ASSERT_TRUE(waitUntil([&] { return !titles(table).contains("Dokument") && !app->isBusy(); })) << app->errorText().toStdString();
    EXPECT_EQ(titles(table), (QStringList{"", "Partner", "Iznos", "PIB[:JBKJS]", "Datum", "Izvor"}));

    // Both settings change in one save, which shows that the number column comes back as well as
    // that the date column goes.
    saveOther({{"show_number", true}, {"show_date", false}});
    QTest::keyClick(app, Qt::Key_F5);
    ASSERT_TRUE(waitUntil([&] { return !titles(table).contains("Datum"); })) << app->errorText().toStdString();
    EXPECT_EQ(titles(table), (QStringList{"", "Dokument", "Partner", "Iznos", "PIB[:JBKJS]", "Izvor"}));
}

TEST_F(AutoPostingWindow, ASecondRefreshWhileOneRunsIsDropped)
{
    // The first refresh's answers are held back until the others have come: on a loaded machine
    // it could otherwise end before they do.
    test::ZuvReplyGate gate(s_server->port());
    AutoPostingApp* app = open(session(gate));
    // Counted after the window has opened, so its first load is not part of the difference.
    const int before = app->loadCount();
    gate.hold();
    app->load(true);
    ASSERT_TRUE(app->isBusy()) << "the first refresh is on its way when the others come";
    // Two more requests while the first one runs, one by the method and one by the key. Neither
    // may be queued: the count at the end is before + 1, not + 2 or + 3.
    app->load(true);
    QTest::keyClick(app, Qt::Key_F5);
    // Proves that an answer really is held at the gate. Without it the test could pass with calls
    // that bypass the gate and end early.
    ASSERT_TRUE(gate.waitForKeptAnswer()) << "the held call goes by the gate";
    gate.release();
    // What the user sees: the list shown again once, the busy bar gone, no message. A loaded
    // machine may take long for it; waiting only for "not busy" could end before the load counted.
    ASSERT_TRUE(waitUntil([&] { return app->loadCount() > before && !app->isBusy(); }, 30000)) << app->errorText().toStdString();
    EXPECT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
    EXPECT_EQ(app->loadCount(), before + 1);
}

TEST_F(AutoPostingWindow, TheSourceChoiceIsKeptPerOperator)
{
    AutoPostingApp* app = open();
    // The dialog opens without blocking the click, so the test goes on and waits for it to appear.
    button(app, "Izvor: ")->click();
    QDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        dialog = shownDialog("autoPostingSourcesDialog");
        return dialog != nullptr;
    }));
    QStringList offered;
    for (auto* box : dialog->findChildren<QCheckBox*>()) {
        offered.append(box->text());
        // Leaves the bank statements as the single choice and unticks the others in the same pass.
        box->setChecked(box->text().startsWith(u"Izvodi"));
    }
    // The dialog has its own order, with the fiscal sales before the statements, while sources()
    // lists BANK before RIZUZ.
    EXPECT_EQ(offered, (QStringList{"UR-FIS — Ulazni fiskalni računi", "RI-ZUZ — Fiskalna prodaja", "Izvodi - Izvodi banaka"}));
    button(dialog, "Primeni")->click();
    // Applying the choice starts a load, so the end of that load is awaited before the rows are
    // read.
    ASSERT_TRUE(waitUntil([&] { return app->sources() == QStringList{"BANK"} && !app->isBusy(); }, 15000));
    EXPECT_TRUE(std::all_of(app->shownRows().begin(), app->shownRows().end(),
                            [](const QVariantMap& row) { return row.value("source").toString() == u"BANK"; }));

    AutoPostingApp* again = open();
    EXPECT_EQ(again->sources(), QStringList{"BANK"}) << "the next window starts with the remembered choice";
    // Another window with the letter R, which gives RIZUZ alone. The remembered BANK is not
    // available to it and is taken out; the result is an empty choice, not a silent switch to
    // RIZUZ, and no error is shown for it.
    AutoPostingApp* other = open(QStringLiteral("R"));
    EXPECT_EQ(other->sources(), QStringList{}) << "a remembered source the operator lost is dropped";
    EXPECT_TRUE(other->errorText().isEmpty());
}

// The source dialog shows "Otkaži" before "Primeni"; Enter applies, Esc leaves the choice as it was.
TEST_F(AutoPostingWindow, TheSourceDialogKeepsItsButtonOrderAndKeys)
{
    AutoPostingApp* app = open();
    const QStringList before = app->sources();
    // Used twice, since the dialog is made anew for each opening. It returns null when the dialog
    // does not come, because an ASSERT needs a function without a return value; the callers assert
    // on the pointer.
    auto openSources = [&]() -> QDialog* {
        button(app, "Izvor: ")->click();
        QDialog* dialog = nullptr;
        if (!waitUntil([&] { return (dialog = shownDialog("autoPostingSourcesDialog")) != nullptr && dialog->isVisible(); }))
            return nullptr;
        return dialog;
    };
    QDialog* dialog = openSources();
    ASSERT_TRUE(dialog);
    QPushButton* cancel = button(dialog, "Otkaži");
    QPushButton* apply = button(dialog, "Primeni");
    ASSERT_TRUE(cancel && apply);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cancel->isVisible() && apply->isVisible(); }, 15000));
    // Both positions are translated to the dialog's coordinates, so the comparison holds even if
    // the buttons have different parents.
    EXPECT_LT(cancel->mapTo(dialog, QPoint(0, 0)).x(), apply->mapTo(dialog, QPoint(0, 0)).x());
    EXPECT_TRUE(apply->isDefault());
    EXPECT_FALSE(cancel->isDefault());
    // Changes the boxes before Esc, so there is something to discard; otherwise an unchanged
    // choice would prove nothing.
    for (auto* box : dialog->findChildren<QCheckBox*>())
        box->setChecked(box->text().startsWith(u"Izvodi"));
    // The dialog may be deleted when it closes. The guarded pointer then becomes null, and the
    // wait below accepts that as closed instead of reading a dead object.
    QPointer<QDialog> first(dialog);
    // The key goes to the widget that has the focus in the dialog, as a real key press would, and
    // to the dialog itself when there is none.
    QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !first || !first->isVisible(); }));
    EXPECT_EQ(app->sources(), before) << "Esc changes nothing";

    dialog = openSources();
    ASSERT_TRUE(dialog);
    // The boxes are set again, because the choice made in the first dialog was dropped with it.
    for (auto* box : dialog->findChildren<QCheckBox*>())
        box->setChecked(box->text().startsWith(u"Izvodi"));
    QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return app->sources() == QStringList{"BANK"} && !app->isBusy(); }, 15000)) << "Enter presses \"Primeni\"";
}

TEST_F(AutoPostingWindow, EscapeClosesTheWindow)
{
    AutoPostingApp* app = open();
    EXPECT_EQ(app->property("zuvHelpTopic").toString(), "eknjizenje.sources") << "the list's help topic";
    EXPECT_EQ(app->property("zuvHelpTitle").toString(), "eKnjiženje — izvori dokumenata i izuzeci");
    // The key is sent to the page itself; its parent window must stay open, since closing it would
    // end the whole program.
    QTest::keyClick(app, Qt::Key_Escape);
    EXPECT_FALSE(app->isVisible());
    EXPECT_TRUE(m_window->isVisible()) << "Esc closes the page, never the program's window";
}

// Opened in its inner window on the desktop, as its strip button opens it: the keyboard is on the
// list, so the arrows walk it and Esc leaves the window.
TEST_F(AutoPostingWindow, InItsInnerWindowTheKeyboardStartsOnTheListAndEscLeaves)
{
    ZuvDesktopWorkspace* desktop = showDesktop();
    AutoPostingApp* app = openInInnerWindow(desktop);
    ASSERT_TRUE(app);
    auto* table = app->findChild<ZuvTable*>();
    ASSERT_TRUE(table);
    // The focus may sit on the table or on a widget inside it, such as its viewport; both receive
    // the arrows, so both are accepted.
    ASSERT_TRUE(waitUntil([&] {
        QWidget* focus = QApplication::focusWidget();
        return focus && (focus == table || table->isAncestorOf(focus));
    }, 5000)) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    // The arrows walk the list from there.
    const int before = table->selectedIndex();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_NE(table->selectedIndex(), before);
    // Tab goes round the window's own controls, from the list (and its mark-all box) on to the
    // read and import buttons at its top, never to the program's bar behind the window; Shift+Tab
    // goes back the same way.
    QWidget* list = QApplication::focusWidget();
    int tabs = 0;
    // The limit of 4 ends the loop if the import button is not reached. The expected count is 3,
    // one step each to the mark-all box, the read button and the import button, so a further stop
    // in between is noticed by the check on `tabs`.
    while (tabs < 4 && QApplication::focusWidget()->objectName() != u"autoPostingImport") {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ++tabs;
        ASSERT_TRUE(QApplication::focusWidget());
        ASSERT_TRUE(app->isAncestorOf(QApplication::focusWidget())) << QApplication::focusWidget()->metaObject()->className();
    }
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("autoPostingImport"));
    EXPECT_EQ(tabs, 3) << "the list, its mark-all box, \"Očitaj\", the import";
    // Goes back by the number of steps counted on the way forward. Shift+Tab arrives in Qt as its
    // own key, Key_Backtab, with the Shift modifier.
    for (int i = 0; i < tabs; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), list);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !desktop->windowIds().contains(QStringLiteral("eknjizenje")); }, 5000))
        << "the inner window closes with its page, not left empty";
    EXPECT_TRUE(m_window->isVisible());
}

// The same while the program's window is not the active one (under a window manager it may stay
// so after the desktop took its title bar away, with the keys still reaching it): the keys go to
// the window's own focus widget, which must be the list; before, the inner window moved it to the
// first button, where Down did nothing.
TEST_F(AutoPostingWindow, InItsInnerWindowTheListKeepsTheKeyboardOfAWindowThatIsNotActive)
{
    ZuvDesktopWorkspace* desktop = showDesktop();
    // A second top-level window takes the activation, which leaves the program's window inactive
    // while the page is opened in it.
    QWidget other;
    other.setGeometry(0, 0, 200, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_NE(QApplication::activeWindow(), m_window.get());
    AutoPostingApp* app = openInInnerWindow(desktop);
    ASSERT_TRUE(app);
    auto* table = app->findChild<ZuvTable*>();
    ASSERT_TRUE(table);
    (void)waitUntil([&] {
        const QWidget* focused = m_window->focusWidget();
        return focused && (focused == table || table->isAncestorOf(focused));
    });
    // Asks the window for its own focus widget. QApplication::focusWidget() would not do here,
    // since it follows the active window, and that is the other one.
    QWidget* keys = m_window->focusWidget();
    ASSERT_TRUE(keys && (keys == table || table->isAncestorOf(keys))) << (keys ? keys->metaObject()->className() : "none")
                                                                      << " " << (keys ? keys->objectName().toStdString() : "");
    const int before = table->selectedIndex();
    QTest::keyClick(keys, Qt::Key_Down);
    EXPECT_NE(table->selectedIndex(), before);
}

// The review and result of a posting open over the eKnjiženje window, inside it: a window narrower
// than the review's wide table still shows its left edge and its buttons.
TEST_F(AutoPostingWindow, TheReviewAndResultLieInsideTheEknjizenjeWindow)
{
    m_window->resize(1000, 700);
    ZuvDesktopWorkspace* desktop = showDesktop();
    AutoPostingApp* app = openInInnerWindow(desktop);
    ASSERT_TRUE(app);
    // The same dialog is built in its two modes, first as the review before posting and then as
    // the result after it.
    for (const bool result : {false, true}) {
        AutoPostingBatchView view;
        view.rows = {{{"document", "IZVOD 31"}, {"partner", "Banka"}, {"status", "Spremno"}}};
        view.readyCount = 1;
        view.resultMode = result;
        QPointer<QDialog> dialog = autoPostingBatchDialog(app, view);
        // The dialog runs as a coroutine, so this call returns while it is still open. The task
        // must be kept until it is ready, which the wait after reject() ensures before the next
        // round makes another dialog.
        QCoro::Task<int> shown = zuvExecDialog(dialog, app);
        ASSERT_TRUE(waitUntil([&] { return dialog && dialog->isVisible(); }));
        // Lets pending layout and move events run, so that the geometry below is the final one and
        // not that of the first show.
        test::settle();
        // The dialog and the page have different parents, so both rectangles are translated to the
        // program window's coordinates before they are compared.
        const QRect inWindow(dialog->mapTo(m_window.get(), QPoint()), dialog->size());
        const QRect page(app->mapTo(m_window.get(), QPoint()), app->size());
        EXPECT_TRUE(page.contains(inWindow)) << result << ": " << inWindow.x() << "," << inWindow.y() << " " << inWindow.width() << "x"
                                             << inWindow.height() << " in " << page.x() << "," << page.y() << " " << page.width() << "x"
                                             << page.height();
        // Checks the buttons one by one as well, since they are what the operator needs to get out
        // of the dialog.
        for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
            const QRect button(b->mapTo(m_window.get(), QPoint()), b->size());
            EXPECT_TRUE(page.contains(button)) << b->text().toStdString();
        }
        dialog->reject();
        ASSERT_TRUE(waitUntil([&] { return shown.isReady(); }));
    }
}

TEST_F(AutoPostingWindow, UndoReturnsTheServersLastGroup)
{
    // The posting happens before the window is opened, so the undo it offers comes from the server
    // and not from a run the window made itself.
    ASSERT_EQ(postOneInvoice(), "true");
    AutoPostingApp* app = open();
    QPushButton* undo = button(app, "Poništi knjiženje");
    ASSERT_TRUE(undo);
    ASSERT_TRUE(waitUntil([&] { return undo->isEnabled(); }, 15000))
        << "a fresh window adopts the group the server can undo: " << undo->toolTip().toStdString();
    EXPECT_EQ(app->resultActions().results().size(), 1u);

    // The spies are attached before the click, as a signal sent earlier would not be counted. They
    // listen on the one shared instance, through which the other windows hear of changed orders.
    QSignalSpy committed(&ZuvPostingRefresh::instance(), &ZuvPostingRefresh::changes);
    QSignalSpy returned(&ZuvPostingRefresh::instance(), &ZuvPostingRefresh::returns);
    const int loads = app->loadCount();
    undo->click();
    QDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = shownDialog("autoPostingUndoDialog")) != nullptr; }));
    EXPECT_EQ(dialog->windowTitle(), "UNDO — poslednja grupa knjiženja");
    auto* rows = dialog->findChild<ZuvTable*>();
    ASSERT_EQ(rows->displayedCount(), 1);
    // The batch dialog's columns: the order's kind and number are those the undo reopens.
    QStringList titles;
    // The titles are taken from the dialog's table in their order; the cell checks below rely on
    // it, with 3 for the order's kind, 4 for its number and 7 for the status.
    for (const ZuvTableColumn& column : rows->config().columns)
        titles << column.title;
    EXPECT_EQ(titles, (QStringList{"Dokument", "Partner", "Poslovanje", "Vrsta naloga", "Nalog", "Datum naloga", "Novi/Dopuna",
                                   "Status i kontrola"}));
    EXPECT_EQ(rows->cellText(0, 2), "Finansijsko");
    EXPECT_FALSE(rows->cellText(0, 3).isEmpty()) << "the order kind of the group";
    EXPECT_FALSE(rows->cellText(0, 4).isEmpty()) << "the order number of the group";
    EXPECT_EQ(rows->cellText(0, 6), "Vraćanje");
    EXPECT_EQ(rows->cellText(0, 7), "Spremno za vraćanje");
    auto* summary = dialog->findChild<QLabel*>("autoPostingBatchSummary");
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->text(), "Dokumenata: 1 • Za vraćanje: 1 • Ostaje neobrađeno: 0");
    ASSERT_TRUE(button(dialog, "Izveštaj")) << "the group's report is offered before the undo";
    ASSERT_TRUE(button(dialog, "Otkaži"));
    EXPECT_LT(button(dialog, "Otkaži")->x(), button(dialog, "Vrati (")->x()) << "Otkaži first, the confirming button last";
    test::saveScreenshot(dialog, QStringLiteral("auto_posting_undo"));
    // Found by the beginning of its text, because the number of documents stands in the brackets.
    QPushButton* apply = button(dialog, "Vrati (");
    ASSERT_TRUE(apply);
    EXPECT_EQ(apply->text(), "Vrati (1)");
    apply->click();

    // Waits for a counted load as well as for the end of the busy state; right after the click the
    // window may not be busy yet.
    ASSERT_TRUE(waitUntil([&] { return app->loadCount() > loads && !app->isBusy(); }, 15000));
    EXPECT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
    EXPECT_EQ(app->loadCount(), loads + 1) << "one reload after the undo";
    EXPECT_TRUE(app->resultActions().results().empty());
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(committed.size(), 1) << "the finance order that changed is announced";
    EXPECT_EQ(returned.size(), 1);
    // Asks the server itself at the end: an empty result list in the window alone would not show
    // that the group was really undone.
    const AutoPostingRepository repo(session(), QStringLiteral("FISK"));
    EXPECT_EQ(test::textAt(ZUV_WAIT(repo.call(QStringLiteral("undo/preview"))), "available"), "false");
}

// The group the window shows was undone elsewhere meanwhile: pressing undo asks the service again,
// opens no dialog, and the greyed button's tooltip gives the service's own reason.
TEST_F(AutoPostingWindow, UndoOfAGroupUndoneElsewhereGivesTheServersReason)
{
    ASSERT_EQ(postOneInvoice(), "true");
    AutoPostingApp* app = open();
    QPushButton* undo = button(app, "Poništi knjiženje");
    ASSERT_TRUE(undo);
    ASSERT_TRUE(waitUntil([&] { return undo->isEnabled(); }, 15000)) << undo->toolTip().toStdString();
    // Plays the part of another client: it undoes the group by direct calls, without telling the
    // window.
    const AutoPostingRepository repo(session(), QStringLiteral("FISK"));
    const ZuvRecord group = ZUV_WAIT(repo.call(QStringLiteral("undo/preview")));
    // The undo names the group and the revision from the preview, so it applies to the state that
    // was read, and needs the explicit confirmation flag.
    ZuvRecord apply = apMap();
    apply->set(QStringLiteral("batch_id"), apGet(group, u"batch_id"));
    apply->set(QStringLiteral("revision"), apGet(group, u"revision"));
    apply->set(QStringLiteral("confirmed"), ZuvValue(true));
    ZUV_WAIT(repo.call(QStringLiteral("undo/apply"), apply));

    ASSERT_TRUE(undo->isEnabled()) << "the window has not heard of it";
    undo->click();
    // Enabled before the click and disabled after it: the change comes from the window's new
    // question to the server.
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy() && !undo->isEnabled(); }, 15000)) << undo->toolTip().toStdString();
    EXPECT_EQ(undo->toolTip(), QStringLiteral("Nema knjiženja koje se može vratiti."));
    EXPECT_EQ(shownDialog("autoPostingUndoDialog"), nullptr);
    // The reason belongs in the tooltip. Someone else's undo is not an error, so the error line
    // stays empty.
    EXPECT_EQ(app->errorText(), QString());
}

TEST_F(AutoPostingWindow, MoreThanTwoHundredMarkedAreRefused)
{
    {
        // Writes to the firm's database file directly. The block closes the connection before the
        // window asks the server for the rows, so the test holds no open handle meanwhile.
        sql::Database db(s_server->dataDir() + QStringLiteral("/firms/") + ZuvServerProcess::demoFirmId() + QStringLiteral("/2026.db"));
        // 205 receipts, ZZZZ-001 to ZZZZ-205, are enough to pass the limit of 200 whatever the
        // demo firm already has. The number is padded to three digits, so the keys have the same
        // length.
        for (int i = 1; i <= 205; ++i)
            db.execute(QStringLiteral("INSERT INTO fisk(firm_id, pfr, brojac, datum) VALUES('00123', ?, ?, '2026-05-01')"),
                       {QStringLiteral("ZZZZ-%1").arg(i, 3, 10, QChar(u'0')), QString::number(i)});
    }
    AutoPostingApp* app = open(QStringLiteral("x"));
    ASSERT_TRUE(app->hasMore()) << "receipts come a page at a time";
    QPushButton* more = button(app, "Učitaj još");
    // Loads page after page. The wait asks for more rows than before and not just for an idle
    // window, which could be true before the click has taken effect.
    while (app->hasMore()) {
        const qsizetype before = app->shownRows().size();
        more->click();
        ASSERT_TRUE(waitUntil([&] { return !app->isBusy() && app->shownRows().size() > before; }, 15000));
    }
    ASSERT_GT(app->shownRows().size(), AutoPostingApp::kBatchLimit);
    // The bound is inclusive: from 0 to 200 makes 201 marks, one more than the limit, so the
    // refusal is tested right at its edge.
    for (int i = 0; i <= AutoPostingApp::kBatchLimit; ++i)
        app->toggleMark(i);
    EXPECT_EQ(labelText(app, "autoPostingTitle"), "eKnjiženje  (Označeno: 201)");
    button(app, "Pokreni knjiženje")->click();
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy() && !app->errorText().isEmpty(); }));
    EXPECT_EQ(app->errorText(), "Jedna obrada prima najviše 200 dokumenata. Smanjite izbor.");
    EXPECT_EQ(labelText(app, "autoPostingError"), app->errorText());
    EXPECT_EQ(app->marks().size(), 201) << "the choice stays for the operator to reduce";
    // The message as shown: whole, on screen, in red, in its box of at most 130 px.
    auto* line = app->findChild<QLabel*>(QStringLiteral("autoPostingError"));
    auto* box = app->findChild<QScrollArea*>(QStringLiteral("autoPostingErrorBox"));
    ASSERT_TRUE(line && box);
    // The label's width is settled by the layout after the text is set; before that,
    // heightForWidth would be asked for a width that does not last.
    ASSERT_TRUE(waitUntil([&] { return line->isVisible() && line->width() >= line->sizeHint().width(); }));
    EXPECT_LE(box->height(), 130);
    // The box must take the height that the label needs at its actual width, so a one-line message
    // leaves no empty space up to the 130 px.
    EXPECT_TRUE(waitUntil([&] { return box->height() == line->heightForWidth(line->width()); }))
        << "the box is as high as its one line: " << box->height() << " for " << line->heightForWidth(line->width());
    const QImage painted = line->grab().toImage();
    bool red = false;
    for (int y = 0; y < painted.height() && !red; ++y)
        for (int x = 0; x < painted.width() && !red; ++x) {
            const QColor c = painted.pixelColor(x, y);
            // Strong red with weak green and blue. Dark text and a light background both fail the
            // test, and the loops stop at the first pixel that passes.
            red = c.red() > 150 && c.green() < 90 && c.blue() < 90;
        }
    EXPECT_TRUE(red) << "the message is painted red";
    test::saveScreenshot(m_window.get(), QStringLiteral("auto_posting_error_line"));
}

TEST_F(AutoPostingWindow, FiscalSalesPageOnThroughTheirOwnList)
{
    // The first page says more follow; the next one is the server's real list.
    test::call(s_server->url(), "POST", QStringLiteral("/__faults/set"),
               {{"method", "POST"}, {"path", "/auto-posting/fiscal-sales/documents"}, {"status", 200},
                {"body", R"({"ok":true,"documents":[{"id":"first","number":"P-1","gross":"5"}],"has_more":true,"next_offset":1})"},
                {"times", 1}});
    // The letter R gives the fiscal sales alone, so the first page consists of exactly the one
    // document in the prepared answer.
    AutoPostingApp* app = open(QStringLiteral("R"));
    ASSERT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
    ASSERT_EQ(app->shownRows().size(), 1);
    ASSERT_TRUE(app->hasMore());
    button(app, "Učitaj još")->click();
    // The end of paging is awaited together with the idle state. The rows of both pages must then
    // stand in one list, and the button for more goes away.
    ASSERT_TRUE(waitUntil([&] { return !app->isBusy() && !app->hasMore(); }, 15000));
    EXPECT_TRUE(app->errorText().isEmpty()) << app->errorText().toStdString();
    EXPECT_GT(app->shownRows().size(), 1) << "the demo firm's fiscal sales joined the first page";
    EXPECT_FALSE(button(app, "Učitaj još")->isVisible());
}

TEST_F(AutoPostingWindow, ReturnedDocumentsDuringARunReloadOnceAfterIt)
{
    // The run's answers are held back until the events have come: on a loaded machine it could
    // otherwise end before they do.
    test::ZuvReplyGate gate(s_server->port());
    // The same session opens the window and signs the events below, so the window takes them as
    // meant for itself.
    const AppSession s = session(gate);
    AutoPostingApp* app = open(s);
    const int loads = app->loadCount();
    gate.hold();
    app->load(true);
    ASSERT_TRUE(app->isBusy());
    // Two events come while the load is running. They may neither start a load at once nor be
    // lost, and together they ask for one.
    ZuvPostingRefresh::returned(zuvDesktopSession(s));
    ZuvPostingRefresh::returned(zuvDesktopSession(s));
    ASSERT_TRUE(gate.waitForKeptAnswer()) << "the held call goes by the gate";
    gate.release();
    // Two loads are expected: the one that was held and one for both events. The wait accepts more
    // than that, so that an extra load shows up in the exact check below and not as a timeout.
    ASSERT_TRUE(waitUntil([&] { return app->loadCount() >= loads + 2 && !app->isBusy(); }, 15000));
    QTest::qWait(100); // a fixed time on purpose: no third load starts within it
    EXPECT_EQ(app->loadCount(), loads + 2) << "the load that ran, then one for the events it held back";
}
