// "Sporni računi": the receipt types read from each excluded receipt's own XML, its source view,
// and the printed list.

#include "fiscal/sales_import/fiscal_sales_issues.h"

#include "fiscal/receipts_ui/fisk_receipt_view.h"
#include "fiscal/sales_import/fiscal_sales_pdf_test_support.h"
#include "goods/rob_test_support.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/desktop_test_support.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/table/zuv_table.h"
#include "ui/help/zuv_help.h"
#include "ui/widgets/zuv_icon_test_support.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace zuv {
namespace {

using test::waitUntil;

// Wraps an XML fragment in an "Invoice" root and fills the rest with fixed values. The tests quote
// those values in their expected text (the time, "120,00" and the reason), so changing one here
// breaks the journal comparison. The number can be changed per receipt, so that a test can tell
// several receipts apart.
FiscalExcludedReceipt issueOf(const QString& inner, const QString& pfr = QStringLiteral("AB12CD34-EF56GH78-7"))
{
    FiscalExcludedReceipt issue;
    issue.pfr = pfr;
    issue.time = QStringLiteral("05.03.2024. 7:05:09");
    issue.gross = QStringLiteral("120,00");
    issue.reason = QStringLiteral("Zbir plaćanja se ne slaže sa iznosom računa.");
    // The fragment goes in unescaped and unchecked, so a test can also build a source that does
    // not parse, as "<nije xml" does.
    issue.sourceXml = QStringLiteral("<Invoice>") + inner + QStringLiteral("</Invoice>");
    return issue;
}

// The name has two halves joined by a hyphen, and each is found on its own. Latin and Cyrillic
// spellings lead to the same Serbian word, an unknown value such as "Other" passes through
// unchanged, and a missing or empty element reads "Nije navedeno".
TEST(FiscalSalesIssues, ReceiptTypesAreNamedFromTheReceiptsOwnXml)
{
    const struct
    {
        const char* inner;
        const char* type;
    } cases[] = {
        {"<TransactionType>Рефундација</TransactionType>", "Nije navedeno-REFUNDACIJA"},
        {"<InvoiceType>Predracun</InvoiceType><TransactionType>Sale</TransactionType>", "PREDRAČUN-PRODAJA"},
        {"<InvoiceType>Other</InvoiceType><TransactionType>Prodaja</TransactionType>", "Other-PRODAJA"},
        {"<InvoiceType>Промет</InvoiceType><TransactionType>Refund</TransactionType>", "PROMET-REFUNDACIJA"},
        {"<InvoiceType>Copy</InvoiceType><TransactionType></TransactionType>", "KOPIJA-Nije navedeno"},
        // Only the root's own elements count, and the first of each.
        {"<Items><Item><InvoiceType>Avans</InvoiceType></Item></Items><InvoiceType>Training</InvoiceType><InvoiceType>Normal</InvoiceType>",
         "OBUKA-Nije navedeno"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fiscalIssueReceiptType(issueOf(QString::fromUtf8(c.inner))), QString::fromUtf8(c.type)) << c.inner;
    // XML that cannot be parsed still has to give a name, with both halves on the fallback text.
    EXPECT_EQ(fiscalIssueReceiptType(issueOf(QStringLiteral("<nije xml"))), "Nije navedeno-Nije navedeno");
}

TEST(FiscalSalesIssues, TheSourceViewListsTheItemsAndAlwaysTheTotal)
{
    // One item with every figure the view prints. Its figures are written with a point, while the
    // receipt's gross from issueOf() has a comma, which shows below which source each printed
    // number comes from.
    const QJsonObject withItems = fiscalIssueSourceData(issueOf(QStringLiteral(
        "<InvoiceType>Normal</InvoiceType><TransactionType>Sale</TransactionType><Items><Item><Name>Hleb</Name><Quantity>2</Quantity>"
        "<UnitPrice>60.00</UnitPrice><TotalAmount>120.00</TotalAmount></Item></Items>")));
    // The journal is compared as a whole, so the order of the lines and the breaks between them
    // count too. The item line keeps the XML's own "60.00" and "120.00", while the closing total
    // is the excluded receipt's gross, "120,00".
    EXPECT_EQ(withItems["journal"].toString(), "Ovi računi izuzeti su iz uvoza. Obrada ispravnih računa se nastavlja.\n"
                                               "Razlog: Zbir plaćanja se ne slaže sa iznosom računa.\n"
                                               "PFR: AB12CD34-EF56GH78-7\nVrsta: PROMET\nTransakcija: PRODAJA\nVreme: 05.03.2024. 7:05:09\n"
                                               "Hleb\n  2 × 60.00 = 120.00\nUkupno iz XML-a: 120,00");
    EXPECT_EQ(withItems["receipt_type"].toString(), "PROMET-PRODAJA");
    EXPECT_EQ(withItems["source_kind"].toString(), "RI-ZUZ");
    EXPECT_TRUE(withItems["is_excluded_receipt"].toBool());
    EXPECT_TRUE(withItems["raw"].toString().startsWith(u"<Invoice>"));
    // Without items the total must follow the time line directly, with no blank line or empty item
    // block between them.
    const QString without = fiscalIssueSourceData(issueOf(QStringLiteral("<InvoiceType>Normal</InvoiceType>")))["journal"].toString();
    EXPECT_TRUE(without.endsWith(u"Vreme: 05.03.2024. 7:05:09\nUkupno iz XML-a: 120,00")) << without.toStdString();
}

TEST(FiscalSalesIssues, TheReportListsEveryExcludedReceipt)
{
    // Two receipts with different numbers and types, so a report that printed just the first one,
    // or the first one twice, would fail.
    const QByteArray pdf = buildFiscalIssuesReport({issueOf(QStringLiteral("<InvoiceType>Normal</InvoiceType>")),
                                                    issueOf(QStringLiteral("<InvoiceType>Avans</InvoiceType>"), QStringLiteral("XX11XX11-EF56GH78-2"))});
    // Besides giving the text, this fails the test when the PDF is damaged, is not A4 landscape or
    // has a font that is not embedded. It runs qpdf, pdfinfo, pdffonts and pdftotext, so these
    // must be installed where the test runs.
    const QString out = test::checkedPdfText(pdf);
    for (const char* expected : {"RI-ZUZ — Sporni računi", "Ovi računi izuzeti su iz uvoza.", "PFR broj", "Razlog izuzimanja",
                                 "AB12CD34-EF56GH78-7", "XX11XX11-EF56GH78-2", "AVANS-Nije navedeno"})
        EXPECT_TRUE(out.contains(QString::fromUtf8(expected))) << expected << "\n" << out.toStdString();
}

TEST(FiscalSalesIssues, EnterOnAReceiptOpensItsSourceView)
{
    test::TempFolders folders;
    QWidget window;
    window.resize(1300, 900);
    window.show();
    // Three receipts let the test tell the chosen row from its neighbours: the middle one alone
    // has the number XX11XX11-EF56GH78-2 and the advance type.
    auto* dialog = new FiscalSalesIssuesDialog(AppSession(),
                                               {issueOf(QStringLiteral("<InvoiceType>Normal</InvoiceType>")),
                                                issueOf(QStringLiteral("<InvoiceType>Avans</InvoiceType>"), QStringLiteral("XX11XX11-EF56GH78-2")),
                                                issueOf(QString(), QStringLiteral("YY11YY11-EF56GH78-3"))},
                                               &window);
    dialog->show();
    EXPECT_EQ(dialog->windowTitle(), "Sporni računi (3)");
    ZuvTable* table = dialog->table();
    // F1 there opens the fiscal sales help.
    ASSERT_TRUE(ZuvHelpScope::at(table).has_value());
    EXPECT_EQ(ZuvHelpScope::at(table)->id(), "eknjizenje.fiscal_sales");
    ASSERT_EQ(table->rows().size(), 3);
    EXPECT_EQ(table->rows()[1].value("receipt_type").toString(), "AVANS-Nije navedeno");
    // "Izveštaj / Štampa" with the printer, then "Nastavi", at the foot's right.
    QPushButton* print = nullptr;
    QPushButton* goOn = nullptr;
    // The buttons are found by their exact visible text, so a changed caption stops the test at
    // the assertion after this loop.
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
        if (b->text() == u"Izveštaj / Štampa")
            print = b;
        if (b->text() == u"Nastavi")
            goOn = b;
    }
    ASSERT_TRUE(print && goOn);
    // Positions are compared next, and a Qt layout places its widgets only when it is activated,
    // so the window has to settle first.
    test::settle();
    EXPECT_TRUE(test::showsIcon(print, ZuvIcon::Print));
    // All positions are mapped to the dialog, because widgets with different parents have
    // coordinates that cannot be compared directly. The print button must end before the other
    // begins, both must share one top edge, and that edge must not lie above the table's bottom.
    EXPECT_LT(print->mapTo(dialog, QPoint()).x() + print->width(), goOn->mapTo(dialog, QPoint()).x());
    EXPECT_EQ(print->mapTo(dialog, QPoint()).y(), goOn->mapTo(dialog, QPoint()).y());
    EXPECT_GE(print->mapTo(dialog, QPoint()).y(), table->mapTo(dialog, QPoint()).y() + table->height());
    test::saveScreenshot(dialog, QStringLiteral("fiscal_sales_issues"));

    table->setFocus();
    // One step down and then Return has to open the second receipt, which the label check below
    // confirms by its number.
    QTest::keyClick(table, Qt::Key_Down);
    QTest::keyClick(table, Qt::Key_Return);
    FiskReceiptSourceDialog* source = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The source view is looked for among all the application's widgets, so the test does not
        // depend on which parent it was given.
        for (QWidget* w : QApplication::allWidgets())
            if (auto* d = qobject_cast<FiskReceiptSourceDialog*>(w); d && d->isVisible())
                source = d;
        return source != nullptr;
    }));
    QStringList texts;
    // The texts are joined so that a failure prints every label of the view.
    for (QLabel* l : source->findChildren<QLabel*>())
        texts << l->text();
    EXPECT_TRUE(texts.join(u'|').contains("Sporni račun XX11XX11-EF56GH78-2")) << texts.join(u'|').toStdString();
    QTest::keyClick(source, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !source || !source->isVisible(); }));
    delete dialog;
}

// "Izveštaj / Štampa" shows the list for the import's own session: the firm's archive on its
// server keeps the document under its file name, as every document shown in a session is kept.
TEST(FiscalSalesIssues, TheReportIsShownForTheImportsSession)
{
    test::TempFolders folders;
    QWidget window;
    window.resize(1300, 900);
    QList<QPair<QString, QString>> archived; // firm, file name
    (new ZuvServices(&window))->provide(ZuvPdfServices{.archive = [&](const ZuvDesktopSession& s, const QByteArray& bytes, const QString& name) {
        // The archive function given here records the call instead of sending anything, which lets
        // the test see the firm and file name that the report was stored under.
        EXPECT_FALSE(bytes.isEmpty());
        archived.append({s.firmId, name});
    }});
    window.show();
    AppSession session;
    // The firm set on the import's session must come back as the firm of the desktop session that
    // the archive receives.
    session.storedFirmId = QStringLiteral("F-77");
    session.posGod = QStringLiteral("2026");
    auto* dialog = new FiscalSalesIssuesDialog(session, {issueOf(QStringLiteral("<InvoiceType>Normal</InvoiceType>"))}, &window);
    dialog->show();
    QPushButton* print = nullptr;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == u"Izveštaj / Štampa")
            print = b;
    ASSERT_NE(print, nullptr);
    test::settle();
    QTest::mouseClick(print, Qt::LeftButton);
    // A report that fails puts its reason in the dialog's error text, so that text is printed when
    // the wait runs out.
    ASSERT_TRUE(waitUntil([&] { return !archived.isEmpty(); })) << dialog->errorText().toStdString();
    // Comparing the whole list also proves that the report was archived exactly once.
    EXPECT_EQ(archived, (QList<QPair<QString, QString>>{{QStringLiteral("F-77"), QStringLiteral("rizuz_sporni_racuni.pdf")}}));
    EXPECT_TRUE(dialog->errorText().isEmpty()) << dialog->errorText().toStdString();
    QWidget* viewer = nullptr;
    // The viewer is recognised by its class name as text, namespace included, so renaming either
    // one breaks this search.
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* w : QApplication::allWidgets())
            if (QByteArray(w->metaObject()->className()) == "zuv::ZuvPdfPage" && w->isVisible())
                viewer = w;
        return viewer != nullptr;
    }));
    QTest::keyClick(viewer, Qt::Key_Escape);
    // The print button becomes enabled again when the report action has ended, and the dialog is
    // deleted only after this wait.
    EXPECT_TRUE(waitUntil([&] { return print->isEnabled(); }));
    delete dialog;
}

} // namespace
} // namespace zuv
