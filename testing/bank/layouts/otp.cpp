/*
 * Builds one sample statement in two forms at once: pages of positioned texts, and the document a
 * reader is expected to get from them. The header and totals are drawn first, then the rows, each
 * of which adds its texts to the current page and its map to the item list. Most values of the
 * break enum change just the drawn page, so page and expected document then disagree on purpose;
 * TwoCodes changes both. Page, page number and y move together, and a full page must be appended
 * before it is replaced.
 */
#include "testing/bank/bank_pdf_layouts.h"

#include "testing/bank/layouts/layout_support.h"

#include <utility>

namespace zuv::test {

using namespace layouts;

// The classic flag picks one of two page designs. It moves the columns and also changes the
// expected result: pib is filled just for classic, and the other design reads code and reference
// from one shared column.
BankSamplePdfStatement bankSampleOtp(const BankSampleStatement& statement, bool classic, BankOtpBreak broken)
{
    using Break = BankOtpBreak;
    BankSamplePdfStatement out;
    BankSamplePdfPage page;
    // Coordinates are fractions of the page, with the text box reaching 0.006 above and below cy.
    // The page is captured by reference, so after a page break the same lambda draws on the new
    // page.
    const auto centred = [&](const QString& text, double cx, double cy, double width, double size = 6) {
        page.texts.append({text, cx - width / 2, cy - 0.006, cx + width / 2, cy + 0.006, size, false});
    };
    centred(QStringLiteral("OTP banka Srbija a.d. Novi Sad"), 0.25, 0.02, 0.4, 9);
    if (classic)
        centred(QStringLiteral("Izvod banke za komitenta"), 0.25, 0.05, 0.4, 10);
    if (broken != Break::NoNumber) {
        // The number goes through toInt, so leading zeros vanish: "007" is printed as 7.
        const QString number = QString::number(statement.number.toInt());
        centred(classic ? QStringLiteral("IZVOD BROJ: ") + number
                        : QStringLiteral("BROJ IZVODA ") + number + QStringLiteral(" / Statement No. ") + number,
                0.25, 0.08, 0.45, 8);
    } else if (!classic) {
        centred(QStringLiteral("BROJ IZVODA / Statement No."), 0.25, 0.08, 0.45, 8);
    }
    centred(QStringLiteral("Datum: ") + dotted(statement.date), 0.25, 0.10, 0.3, 8);
    centred(QStringLiteral("Račun: ") + bankSampleHyphenated(statement.account), 0.25, 0.12, 0.35, 8);
    // Prints the same account a second time, without the hyphens.
    if (broken == Break::TwoAccountForms)
        centred(statement.account, 0.25, 0.14, 0.35, 8);
    if (classic)
        centred(QStringLiteral("Poreski broj: ") + statement.pib, 0.25, 0.16, 0.35, 8);
    // WrongTotal adds one minor unit to the debit total, and the closing balance below is computed
    // from that total. With opening 1000, credit 500 and debit 300 the page shows 301 and 1199:
    // the four totals still agree with each other, but the rows add up to 300.
    const qint64 debitTotal = statement.debitMinor() + (broken == Break::WrongTotal ? 1 : 0);
    const QList<qint64> totals = {statement.openingMinor, debitTotal, statement.creditMinor(),
                                  statement.openingMinor + statement.creditMinor() - debitTotal};
    for (int i = 0; i < 4; ++i) {
        // Skipping the slot, not removing it, keeps the other three totals in their own places.
        if (i == 0 && broken == Break::NoOpening)
            continue;
        const QString amount = bankSampleLocalAmount(totals[i]);
        // Classic sets the totals side by side at one height; the other design stacks them in one
        // column.
        if (classic)
            centred(amount, QList<double>{0.12, 0.26, 0.39, 0.505}[i], 0.29, 0.1);
        else
            centred(amount, 0.895, QList<double>{0.1325, 0.165, 0.2025, 0.2375}[i], 0.15, 7);
    }

    // Column centres of the variant.
    const double numberX = classic ? 0.0475 : 0.10;
    const double partnerX = classic ? 0.18 : 0.50;
    const double partnerWidth = classic ? 0.22 : 0.2;
    const double debitX = classic ? 0.345 : 0.815;
    const double creditX = classic ? 0.42 : 0.925;
    const double codeX = classic ? 0.475 : 0.695;
    const double descriptionX = classic ? 0.575 : 0.285;
    const double descriptionWidth = classic ? 0.14 : 0.2;
    // In the non-classic design this equals codeX, so code and reference share a column and are
    // told apart by their line alone.
    const double referenceX = classic ? 0.785 : 0.695;
    const double zoneBottom = classic ? 0.86 : 0.58;
    const double line = 10.0 / 842;

    BankList items;
    int pageNumber = 1;
    double y = classic ? 0.38 : 0.45;
    for (qsizetype i = 0; i < statement.items.size(); ++i) {
        // Tested before a row is drawn, so a page is opened only when a row needs it. Non-classic
        // rows start at 0.45 and step by about 0.038, so the first page holds four and the fifth,
        // at 0.602, goes over.
        if (y > zoneBottom) {
            out.pages.append(page);
            page = BankSamplePdfPage();
            ++pageNumber;
            y = 0.04;
        }
        const BankSampleItem& item = statement.items[i];
        // SkippedRow prints 1, 3, 4 and so on, while the expected sequence stays 1, 2, 3.
        const int shown = int(i) + 1 + (broken == Break::SkippedRow && i > 0 ? 1 : 0);
        centred(QString::number(shown), numberX, y, 0.02);
        const QString name = fit(item.partnerName, 28);
        centred(name, partnerX, y, partnerWidth);
        const QString account = item.partnerAccount.isEmpty() ? QString() : bankSampleHyphenated(item.partnerAccount);
        if (!account.isEmpty())
            centred(account, partnerX, y + line, partnerWidth, 5.5);
        if (broken == Break::TwoPartnerAccounts && i == 0)
            centred(bankSampleAccount(160, 4242), partnerX, y + 2 * line, partnerWidth, 5.5);
        // EmptyDebit blanks the debit of the second row, so it needs at least two items to have an
        // effect.
        if (broken != Break::EmptyDebit || i != 1)
            centred(bankSampleLocalAmount(item.debitMinor), debitX, y, 0.07);
        centred(bankSampleLocalAmount(item.creditMinor), creditX, y, 0.05);
        const QString code = item.paymentCode;
        if (!code.isEmpty())
            centred(code, codeX, y, 0.04);
        // The first item must have a payment code, or TwoCodes changes nothing.
        const bool twoCodes = broken == Break::TwoCodes && i == 0 && !code.isEmpty();
        if (twoCodes)
            centred(QStringLiteral("289"), codeX, y + 2 * line, 0.04);
        const QString description = fit(item.description, classic ? 22 : 30);
        centred(description, descriptionX, y, descriptionWidth);
        const QString reference = fit(item.reference, 14);
        centred(reference, referenceX, y + (classic ? 0 : line), 0.08);

        QString expectedReference = reference;
        // The expected reference holds the shared column from top to bottom. Code 221, reference
        // 97-5 and the extra code give "221\n97-5\n289".
        if (!classic) {
            QStringList lines;
            if (!code.isEmpty())
                lines.append(code);
            lines.append(reference);
            if (twoCodes)
                lines.append(QStringLiteral("289"));
            expectedReference = lines.join(u'\n');
        }
        BankMap map;
        map.set(QStringLiteral("sequence"), qint64(i + 1));
        map.set(QStringLiteral("partner_name"), name);
        map.set(QStringLiteral("partner_account"), account);
        map.set(QStringLiteral("description"), description);
        map.set(QStringLiteral("reference"), expectedReference);
        // With two codes in the column neither is expected to be chosen, so the field is empty.
        map.set(QStringLiteral("payment_code"), twoCodes ? QString() : code);
        map.set(QStringLiteral("value_date"), statement.date);
        map.set(QStringLiteral("debit_minor"), item.debitMinor);
        map.set(QStringLiteral("credit_minor"), item.creditMinor);
        BankMap source;
        source.set(QStringLiteral("pdf_page"), pageNumber);
        map.set(QStringLiteral("source_fields"), source);
        items.push_back(map);
        y += 32.0 / 842;
    }
    // The page in progress is not yet in the list; this also gives a statement without items its
    // one page.
    out.pages.append(page);

    BankMap document = pdfHead(classic ? "pdf-otp-classic-1" : "pdf-otp-biznis-1", statement, bankSampleHyphenated(statement.account));
    document.set(QStringLiteral("currency"), "RSD");
    document.set(QStringLiteral("pib"), classic ? statement.pib : QString());
    // Takes the totals from the statement, not from debitTotal, so WrongTotal does not reach the
    // expected document.
    pdfTotals(document, statement);
    document.set(QStringLiteral("items"), std::move(items));
    out.expected = std::move(document);
    return out;
}

} // namespace zuv::test
