/*
 * Draws a sample statement page by page and builds the document expected from reading it. Page
 * breaks follow a row count given by the caller, not the height reached, and the turnover and
 * closing balance come after the last row, on a page of their own when too little room is left.
 * The break enum changes drawn texts only, while the expected document is built from the plain
 * statement. Each page gets its footer just before it is appended, since later drawing goes to the
 * next page.
 */
#include "testing/bank/bank_pdf_layouts.h"

#include "testing/bank/layouts/layout_support.h"

#include <algorithm>
#include <utility>

namespace zuv::test {

using namespace layouts;

namespace {

constexpr double kRowHeight = 0.034;
constexpr double kSize = 6.5;

} // namespace

// rowsFirst and rowsOther set how many items go on the first and on each later page, so a caller
// can place a page break at a chosen item. Values out of range are clamped, not refused.
BankSamplePdfStatement bankSampleRaiffeisen(const BankSampleStatement& statement, BankRaiffeisenBreak broken,
                                            int rowsFirst, int rowsOther)
{
    using Break = BankRaiffeisenBreak;
    // Rows stay above 90 % of the page, where the layout's rows end.
    rowsFirst = std::clamp(rowsFirst, 1, 15);
    // With row height 0.034 the 15th row of the first page starts at 0.836 and the 24th row of a
    // later page at 0.822, so their second lines end at 0.866 and 0.852. The lower limit of 1
    // keeps a page from being closed before it has a row.
    rowsOther = std::clamp(rowsOther, 1, 24);
    BankSamplePdfStatement out;
    BankSamplePdfPage page;
    // Takes the corners of the box, as fractions of the page, so texts of one column share their
    // left and right edges.
    const auto add = [&](const QString& text, double x0, double y0, double x1, double y1, double size = kSize) {
        page.texts.append({text, x0, y0, x1, y1, size, false});
    };

    add(QStringLiteral("Raiffeisen banka a.d. Beograd"), 0.05, 0.02, 0.45, 0.05, 9);
    add(QStringLiteral("CUSTOMER STATEMENT"), 0.05, 0.05, 0.45, 0.08, 12);
    add(QStringLiteral("Račun / Account:"), 0.05, 0.10, 0.2, 0.12, 8);
    add(statement.account, 0.2, 0.10, 0.45, 0.12, 8);
    if (broken == Break::TwoAccounts)
        add(bankSampleAccount(265, 1), 0.2, 0.26, 0.45, 0.28, 8);
    if (broken == Break::ForeignCurrency)
        add(QStringLiteral("Valuta: EUR"), 0.2, 0.28, 0.45, 0.30, 8);
    if (broken != Break::NoDate)
        add(QStringLiteral("Datum: ") + dotted(statement.date), 0.6, 0.06, 0.95, 0.09, 8);
    add(statement.companyName, 0.49, 0.14, 0.92, 0.16, 8);
    add(QStringLiteral("Beograd"), 0.49, 0.17, 0.92, 0.19, 8);
    add(QStringLiteral("Izvod broj:"), 0.05, 0.215, 0.2, 0.24, 8);
    if (broken != Break::NoNumber)
        add(QString::number(statement.number.toInt()), 0.2, 0.215, 0.39, 0.24, 8);
    add(QStringLiteral("Opening balance"), 0.45, 0.26, 0.7, 0.28, 8);
    add(printed(statement.openingMinor), 0.7, 0.26, 0.95, 0.28, 8);
    // The second opening balance is one minor unit higher, in the same column, and its box
    // overlaps the upper part of the first one.
    if (broken == Break::TwoOpenings)
        add(printed(statement.openingMinor + 1), 0.7, 0.2545, 0.95, 0.2665, 8);

    BankMap document = pdfHead("pdf-raiffeisen-1", statement, bankSampleHyphenated(statement.account));
    // No pib is drawn on these pages, so the expected one is empty.
    document.set(QStringLiteral("pib"), QString());
    document.set(QStringLiteral("pib_source"), "NBS_REQUIRED");
    document.set(QStringLiteral("currency"), "RSD");
    // Name and city are drawn as two texts in one column and are expected as one value with a line
    // break between them.
    document.set(QStringLiteral("company_name"), statement.companyName + QStringLiteral("\nBeograd"));
    pdfTotals(document, statement);

    BankList items;
    int pageNumber = 1;
    double y = 0.36;
    int onPage = 0;
    for (qsizetype i = 0; i < statement.items.size(); ++i) {
        // With rowsFirst at 2, the third item closes page 1 and starts page 2. The test runs only
        // when another item follows, so a page that is exactly full stays open for the totals.
        if (onPage == (pageNumber == 1 ? rowsFirst : rowsOther)) {
            // The footer must use the old page number, so it comes before the increment.
            add(QStringLiteral("Strana %1").arg(pageNumber), 0.4, 0.95, 0.6, 0.97, 7);
            out.pages.append(page);
            page = BankSamplePdfPage();
            ++pageNumber;
            y = 0.04;
            onPage = 0;
        }
        const BankSampleItem& item = statement.items[i];
        const double line1 = y + 0.004;
        const double line2 = y + 0.018;
        // SkippedRow leaves out number 2 in print; the expected sequence has no gap.
        const int shown = int(i) + 1 + (broken == Break::SkippedRow && i > 0 ? 1 : 0);
        add(QString::number(shown), 0.025, line1, 0.065, line1 + 0.012);
        const QString name = fit(item.partnerName, 24);
        add(name, 0.25, line1, 0.435, line1 + 0.012);
        if (!item.partnerAccount.isEmpty())
            add(bankSampleHyphenated(item.partnerAccount), 0.25, line2, 0.435, line2 + 0.012);
        // Placed half a line lower than the item's own account, so the two boxes overlap.
        if (broken == Break::TwoPartnerAccounts && i == 0)
            add(bankSampleAccount(160, 4242), 0.25, line2 + 0.006, 0.435, line2 + 0.012);
        if (!item.paymentCode.isEmpty())
            add(item.paymentCode, 0.435, line1, 0.6, line1 + 0.012);
        const QString description = fit(item.description, 22);
        // Code and description share a column. The description stands under the code, or moves up
        // to the first line when there is no code.
        add(description, 0.435, item.paymentCode.isEmpty() ? line1 : line2, 0.6,
            (item.paymentCode.isEmpty() ? line1 : line2) + 0.012);
        const QString reference = fit(item.reference, 14);
        add(reference, 0.6, line1, 0.72, line1 + 0.012);
        // A zero amount is left blank, so a row normally shows either a debit or a credit.
        if (item.debitMinor > 0)
            add(printed(item.debitMinor), 0.72, line1, 0.83, line1 + 0.012);
        if (item.creditMinor > 0)
            add(printed(item.creditMinor), 0.83, line1, 0.95, line1 + 0.012);
        // This pair of breaks uses the first item for debit and the second for credit. The cell
        // holds two amounts only if that item has an amount on that side; otherwise the added one,
        // 100 minor units, stands alone.
        if (broken == Break::TwoItemDebits && i == 0)
            add(printed(item.debitMinor + 100), 0.72, line2, 0.83, line2 + 0.012);
        if (broken == Break::TwoItemCredits && i == 1)
            add(printed(item.creditMinor + 100), 0.83, line2, 0.95, line2 + 0.012);

        BankMap map;
        map.set(QStringLiteral("sequence"), qint64(i + 1));
        map.set(QStringLiteral("partner_name"), name);
        map.set(QStringLiteral("partner_account"),
                item.partnerAccount.isEmpty() ? QString() : bankSampleHyphenated(item.partnerAccount));
        map.set(QStringLiteral("description"), description);
        map.set(QStringLiteral("payment_code"), item.paymentCode);
        map.set(QStringLiteral("reference"), reference);
        map.set(QStringLiteral("value_date"), statement.date);
        map.set(QStringLiteral("debit_minor"), item.debitMinor);
        map.set(QStringLiteral("credit_minor"), item.creditMinor);
        BankMap source;
        source.set(QStringLiteral("pdf_page"), pageNumber);
        map.set(QStringLiteral("source_fields"), source);
        items.push_back(map);
        y += kRowHeight;
        ++onPage;
    }
    // The totals below the last row, on the last page.
    if (y > 0.78) {
        add(QStringLiteral("Strana %1").arg(pageNumber), 0.4, 0.95, 0.6, 0.97, 7);
        out.pages.append(page);
        page = BankSamplePdfPage();
        ++pageNumber;
        y = 0.04;
    }
    const double promet = y + 0.01;
    add(QStringLiteral("Promet:"), 0.45, promet, 0.7, promet + 0.014, 8);
    // WrongTurnover changes this printed figure alone. The closing balance below comes from
    // closingMinor(), so it does not move with it.
    const qint64 debitTotal = statement.debitMinor() + (broken == Break::WrongTurnover ? 1 : 0);
    add(printed(debitTotal), 0.72, promet, 0.83, promet + 0.014, 7);
    add(printed(statement.creditMinor()), 0.83, promet, 0.95, promet + 0.014, 7);
    if (broken == Break::TwoDebitTurnovers)
        add(printed(debitTotal + 5), 0.72, promet + 0.014, 0.83, promet + 0.026, 7);
    if (broken == Break::TwoCreditTurnovers)
        add(printed(statement.creditMinor() + 5), 0.83, promet + 0.014, 0.95, promet + 0.026, 7);
    const double closing = promet + 0.05;
    if (broken != Break::NoClosing) {
        add(QStringLiteral("Closing balance"), 0.45, closing, 0.7, closing + 0.014, 8);
        add(printed(statement.closingMinor()), 0.7, closing, 0.95, closing + 0.014, 8);
    }
    // One minor unit more than the real closing balance, set slightly higher so that the boxes
    // overlap.
    if (broken == Break::TwoClosings)
        add(printed(statement.closingMinor() + 1), 0.7, closing - 0.0085, 0.95, closing + 0.0035, 8);
    add(QStringLiteral("Novo stanje / New balance"), 0.05, closing + 0.04, 0.4, closing + 0.054, 8);
    add(QStringLiteral("Strana %1").arg(pageNumber), 0.4, 0.95, 0.6, 0.97, 7);
    out.pages.append(page);

    // The items go in last because the document was started before the rows were drawn.
    document.set(QStringLiteral("items"), std::move(items));
    out.expected = std::move(document);
    return out;
}

} // namespace zuv::test
