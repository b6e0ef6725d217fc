/*
 * Builds sample bank statement PDFs in the payment-information layouts, together with the document
 * a reader should extract from them. One pass over the items prints each row and records its
 * expected values, so page and expectation share the same cut texts. The chosen break alters only
 * what is printed; the expected document keeps describing the sound statement. Positions and box
 * sizes are fractions of the page, and vertical steps given in points are divided by 842.
 */
#include "testing/bank/bank_pdf_layouts.h"

#include "testing/bank/layouts/layout_support.h"

#include <algorithm>
#include <utility>

namespace zuv::test {

using namespace layouts;

// Prints the heading, totals and control counts once, then the rows, starting a new page whenever
// the current one holds its quota. A statement without items still yields one page, with the
// heading and the sum line, and an empty item list.
BankSamplePdfStatement bankSampleInformation(const BankSampleStatement& statement, BankInformationBank bank,
                                             BankInformationBreak broken, int rowsFirst, int rowsOther)
{
    using Break = BankInformationBreak;
    // The upper limits keep the rows and the sum line on the page. Sixteen rows from about 0.321,
    // each 30/842 high, end near 0.891; 25 rows from 0.04 end near 0.931.
    rowsFirst = std::clamp(rowsFirst, 1, 16);
    rowsOther = std::clamp(rowsOther, 1, 25);
    const bool procredit = bank == BankInformationBank::ProCredit || bank == BankInformationBank::ProCreditStanje;
    const bool eurobank = bank == BankInformationBank::Eurobank;
    // Column centres (fractions of the width) inside the bank's bounds.
    const double debitX = procredit ? 0.42 : 0.40;
    const double creditX = procredit ? 0.495 : 0.48;
    // The code column overlaps the credit column (and, in the plain variant, the description).
    const double codeX = procredit || eurobank ? 0.555 : 0.525;
    const double descriptionX = procredit ? 0.67 : eurobank ? 0.68 : 0.635;
    const double referenceX = procredit ? 0.84 : eurobank ? 0.85 : 0.80;
    const double descriptionWidth = procredit ? 0.17 : eurobank ? 0.21 : 0.18;

    BankSamplePdfStatement out;
    BankSamplePdfPage page;
    // Captures page by reference, so after a page break the same lambda writes to the fresh page.
    const auto add = [&](const QString& text, double x0, double y0, double x1, double y1, double size = 6) {
        page.texts.append({text, x0, y0, x1, y1, size, false});
    };
    // Turns a centre and a width into box corners: centre 0.16 with width 0.18 spans 0.07 to 0.25.
    // The box is 0.012 of the page high.
    const auto centred = [&](const QString& text, double cx, double cy, double width, double size = 6) {
        add(text, cx - width / 2, cy - 0.006, cx + width / 2, cy + 0.006, size);
    };

    const QString bankName = procredit ? QStringLiteral("ProCredit Bank a.d. Beograd Head Office")
        : eurobank                     ? QStringLiteral("Eurobank Direktna a.d. Beograd")
        : bank == BankInformationBank::Adriatic ? QStringLiteral("Adriatic Bank a.d. Beograd")
                                                : QStringLiteral("NLB Komercijalna banka a.d. Beograd");
    add(bankName, 0.05, 0.02, 0.6, 0.045, 9);
    if (bank == BankInformationBank::ProCreditStanje)
        add(QStringLiteral("STANJE I PROMENE SREDSTAVA NA DAN ") + dotted(statement.date), 0.05, 0.05, 0.7, 0.075, 10);
    else
        add(QStringLiteral("INFORMACIJE O PLATNIM TRANSAKCIJAMA"), 0.05, 0.05, 0.7, 0.075, 10);
    // The number passes through toInt, so "015" prints as 15, and pdfHead converts it the same way
    // for the expected document. The Stanje variant leaves the date out here because its heading
    // already carries it.
    if (broken != Break::NoNumber) {
        const QString numberLine = QStringLiteral("IZVOD BR. ") + QString::number(statement.number.toInt());
        add(bank == BankInformationBank::ProCreditStanje ? numberLine
                                                         : numberLine + QStringLiteral(" NA DAN ") + dotted(statement.date),
            0.05, 0.08, 0.6, 0.10, 8);
    }
    add(QStringLiteral("Račun: ") + bankSampleHyphenated(statement.account), 0.05, 0.11, 0.5, 0.13, 8);
    if (broken == Break::TwoAccounts)
        add(bankSampleHyphenated(bankSampleAccount(160, 77)), 0.55, 0.11, 0.9, 0.13, 8);
    add(QStringLiteral("Poreski broj ") + statement.pib, 0.05, 0.14, 0.5, 0.16, 8);
    add(statement.companyName, 0.55, 0.14, 0.95, 0.16, 8);

    // Totals and control counts on one line.
    const double totalsY = 0.25;
    // WrongTotal adds 100 minor units to the debit total, and the closing balance below is derived
    // from that figure. The four printed totals therefore still balance among themselves and
    // disagree only with the rows.
    const qint64 debitTotal = statement.debitMinor() + (broken == Break::WrongTotal ? 100 : 0);
    const QList<qint64> totals = {statement.openingMinor, debitTotal, statement.creditMinor(),
                                  statement.openingMinor + statement.creditMinor() - debitTotal};
    // Boxes 0.1 wide at steps of 0.11 leave a gap of 0.01 between neighbours; the last one ends at
    // 0.44, clear of the control counts that start at 0.51.
    for (int i = 0; i < 4; ++i)
        centred(bankSampleLocalAmount(totals[i]), 0.06 + 0.11 * i, totalsY, 0.1, 7);
    if (broken == Break::TwoTotalsLines) {
        for (int i = 0; i < 4; ++i)
            centred(bankSampleLocalAmount(totals[i]), 0.06 + 0.11 * i, totalsY + 0.03, 0.1, 7);
    }
    qint64 debitRows = 0;
    qint64 creditRows = 0;
    // Rows are counted by which amount is positive, so an item with neither amount enters neither
    // count.
    for (const BankSampleItem& item : statement.items) {
        debitRows += item.debitMinor > 0 ? 1 : 0;
        creditRows += item.creditMinor > 0 ? 1 : 0;
    }
    if (broken != Break::NoControlCounts) {
        // Only the debit count is falsified: two debit rows would print as 3, while the credit
        // count stays right.
        centred(QString::number(debitRows + (broken == Break::WrongControlCount ? 1 : 0)), 0.53, totalsY, 0.04, 7);
        centred(QString::number(creditRows), 0.63, totalsY, 0.04, 7);
    }

    // Both ProCredit variants share one parser id, although their headings differ.
    BankMap document = pdfHead(procredit ? "pdf-procredit-information-1"
                                              : eurobank ? "pdf-eurobank-information-1"
                                              : bank == BankInformationBank::Adriatic ? "pdf-adriatic-information-1"
                                                                                       : "pdf-nlb-information-1", statement, bankSampleHyphenated(statement.account));
    document.set(QStringLiteral("pib"), statement.pib);
    // The expected company name is left empty even though the page prints the name.
    document.set(QStringLiteral("company_name"), QString());
    document.set(QStringLiteral("currency"), "RSD");
    document.set(QStringLiteral("opening_minor"), statement.openingMinor);
    document.set(QStringLiteral("debit_minor"), statement.debitMinor());
    document.set(QStringLiteral("credit_minor"), statement.creditMinor());
    document.set(QStringLiteral("closing_minor"), statement.closingMinor());

    BankList items;
    int pageNumber = 1;
    double y = totalsY + 60.0 / 842;
    int onPage = 0;
    const double rowHeight = 30.0 / 842;
    for (qsizetype i = 0; i < statement.items.size(); ++i) {
        // The check runs before a row is placed, so a quota that is filled exactly by the last
        // item does not open an empty page.
        if (onPage == (pageNumber == 1 ? rowsFirst : rowsOther)) {
            out.pages.append(page);
            page = BankSamplePdfPage();
            ++pageNumber;
            y = 0.04;
            onPage = 0;
        }
        const BankSampleItem& item = statement.items[i];
        const double line2 = y + 10.0 / 842;
        // SkippedRow leaves the first number alone and raises the later ones, giving 1, 3, 4. It
        // needs at least two items to show; the expected sequence stays 1, 2, 3.
        const int shown = int(i) + 1 + (broken == Break::SkippedRow && i > 0 ? 1 : 0);
        centred(QString::number(shown), 0.04, y, 0.03);
        // The cut text is kept in a variable because the expected item must hold what was printed,
        // not the full name.
        const QString name = fit(item.partnerName, 28);
        centred(name, 0.16, y, 0.18);
        if (!item.partnerAccount.isEmpty())
            centred(bankSampleHyphenated(item.partnerAccount), 0.16, line2, 0.18);
        // Adds another account 4.6 points under the partner account line of the first row, within
        // the same column.
        if (broken == Break::TwoPartnerAccounts && i == 0)
            centred(bankSampleAccount(160, 4242), 0.16, line2 + 4.6 / 842, 0.18);
        // An item without a payment code gets 289 both on the page and in the expected item.
        const QString code = item.paymentCode.isEmpty() ? QStringLiteral("289") : item.paymentCode;
        centred(code, codeX, y, 0.025);
        if (broken == Break::TwoPaymentCodes && i == 0)
            centred(code, codeX, line2, 0.025);
        if (item.debitMinor > 0)
            centred(bankSampleLocalAmount(item.debitMinor), debitX, y, 0.07);
        // The credit box is narrower and its type smaller than the debit's. In the plain variant
        // it ends at 0.505, before the code box starts at 0.5125; a width of 0.07 would overlap
        // it.
        if (item.creditMinor > 0)
            centred(bankSampleLocalAmount(item.creditMinor), creditX, y, 0.05, 5);
        const QString description = fit(item.description, 24);
        centred(description, descriptionX, y, descriptionWidth);
        // The bracketed prefix always has two digits: row index 0 gives [10], 89 gives [99] and 90
        // starts again at [10]. It belongs to the expected pdf_reference, but not to the expected
        // reference.
        const QString referenceLine = QStringLiteral("[%1] ").arg(i % 90 + 10) + fit(item.reference, 12);
        centred(QStringLiteral("Poziv:"), referenceX, y, 0.1);
        centred(referenceLine, referenceX, line2, 0.1);

        BankMap source;
        source.set(QStringLiteral("pdf_page"), pageNumber);
        source.set(QStringLiteral("pdf_reference"), QStringLiteral("Poziv:\n") + referenceLine);
        BankMap map;
        map.set(QStringLiteral("sequence"), qint64(i + 1));
        map.set(QStringLiteral("partner_name"), name);
        map.set(QStringLiteral("partner_account"),
                item.partnerAccount.isEmpty() ? QString() : bankSampleHyphenated(item.partnerAccount));
        map.set(QStringLiteral("description"), description);
        map.set(QStringLiteral("reference"), fit(item.reference, 12));
        map.set(QStringLiteral("payment_code"), code);
        // The rows print no date of their own, so the statement date is the expected value date.
        map.set(QStringLiteral("value_date"), statement.date);
        map.set(QStringLiteral("debit_minor"), item.debitMinor);
        map.set(QStringLiteral("credit_minor"), item.creditMinor);
        map.set(QStringLiteral("source_fields"), source);
        items.push_back(map);
        y += rowHeight;
        ++onPage;
    }
    // The last page ends its rows with the sum line.
    add(QStringLiteral("Ukupno"), 0.02, y, 0.08, y + 0.015, 7);
    // The loop appends a page only when another row needs a new one, so the last page must be
    // added here.
    out.pages.append(page);

    document.set(QStringLiteral("items"), std::move(items));
    out.expected = std::move(document);
    return out;
}

} // namespace zuv::test
