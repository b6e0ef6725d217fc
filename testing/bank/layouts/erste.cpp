/*
 * Builds sample statements in two layouts that share one set of breaks, each with the document
 * expected from its pages. Account data and balances are printed first, then one loop draws the
 * rows and fills the expected items from the same strings, starting a new page when y passes the
 * limit. A break that a builder does not test leaves its statement unchanged: NoCode and
 * NoPartnerAccount act in the first layout, TwoPibs and FtReference in the second, and the others
 * in both.
 */
#include "testing/bank/bank_pdf_layouts.h"

#include "testing/bank/layouts/layout_support.h"

#include <utility>

namespace zuv::test {

using namespace layouts;

BankSamplePdfStatement bankSampleHalcomErste(const BankSampleStatement& statement, BankErsteBreak broken)
{
    using Break = BankErsteBreak;
    BankSamplePdfStatement out;
    BankSamplePdfPage page;
    const auto centred = [&](const QString& text, double cx, double cy, double width, double size = 6) {
        page.texts.append({text, cx - width / 2, cy - 0.006, cx + width / 2, cy + 0.006, size, false});
    };
    centred(QStringLiteral("Erste Bank a.d. Novi Sad"), 0.25, 0.02, 0.4, 9);
    centred(QStringLiteral("IZVOD TEKUĆEG RAČUNA"), 0.25, 0.05, 0.4, 10);
    if (broken != Break::NoNumber)
        centred(QStringLiteral("Broj izvoda: ") + QString::number(statement.number.toInt()), 0.2, 0.08, 0.3, 7);
    centred(QStringLiteral("Datum izvoda: ") + dotted(statement.date), 0.2, 0.10, 0.3, 7);
    centred(QStringLiteral("Račun: ") + bankSampleHyphenated(statement.account), 0.2, 0.12, 0.3, 7);
    // A different account placed below the header lines, apart from the labelled one.
    if (broken == Break::TwoAccounts)
        centred(bankSampleHyphenated(bankSampleAccount(340, 8)), 0.2, 0.20, 0.3, 7);
    if (broken != Break::NoPib)
        centred(QStringLiteral("IB PDV: ") + statement.pib, 0.2, 0.14, 0.3, 7);
    centred(statement.companyName, 0.765, 0.14, 0.35, 7);
    // The raised total also goes into the closing balance, so the printed balances agree with each
    // other and not with the rows. formatsDocument is given the unchanged statement.
    const qint64 debitTotal = statement.debitMinor() + (broken == Break::WrongTotal ? 1 : 0);
    centred(QStringLiteral("Početno stanje"), 0.1, 0.24, 0.15, 6);
    centred(bankSampleLocalAmount(statement.openingMinor), 0.28, 0.24, 0.1);
    centred(bankSampleLocalAmount(debitTotal), 0.425, 0.255, 0.1);
    centred(bankSampleLocalAmount(statement.creditMinor()), 0.56, 0.255, 0.1);
    centred(QStringLiteral("Novo stanje"), 0.1, 0.2725, 0.15, 6);
    centred(bankSampleLocalAmount(statement.openingMinor + statement.creditMinor() - debitTotal), 0.28, 0.2725, 0.1);

    BankList items;
    int pageNumber = 1;
    double y = 0.43;
    const double line = 10.0 / 842;
    for (qsizetype i = 0; i < statement.items.size(); ++i) {
        // Checked before drawing, so the three lines of a row stay on one page; the last is about
        // 0.024 below y.
        if (y > 0.83) {
            out.pages.append(page);
            page = BankSamplePdfPage();
            ++pageNumber;
            y = 0.05;
        }
        const BankSampleItem& item = statement.items[i];
        // From the second row on SkippedRow prints one more than the place in the list, 1, 3, 4,
        // while the expected sequence has no gap.
        const int shown = int(i) + 1 + (broken == Break::SkippedRow && i > 0 ? 1 : 0);
        centred(QString::number(shown), 0.04, y, 0.02);
        const QString name = fit(item.partnerName, 30);
        centred(name, 0.215, y, 0.28);
        // The fallback is chosen before printing and reused in the map. NoPartnerAccount takes the
        // first row's account off the page, but the map still holds it.
        const QString account = bankSampleHyphenated(item.partnerAccount.isEmpty() ? bankSampleAccount(160, 1)
                                                                                   : item.partnerAccount);
        if (broken != Break::NoPartnerAccount || i != 0)
            centred(account, 0.215, y + line, 0.28);
        // Sits between the account line and the description line, so the first row has two
        // accounts under one name.
        if (broken == Break::TwoPartnerAccounts && i == 0)
            centred(bankSampleHyphenated(bankSampleAccount(160, 4242)), 0.215, y + line * 1.5, 0.28);
        const QString description = fit(item.description, 30);
        centred(description, 0.215, y + 2 * line, 0.28);
        if (item.debitMinor > 0)
            centred(bankSampleLocalAmount(item.debitMinor), 0.425, y, 0.1);
        if (item.creditMinor > 0)
            centred(bankSampleLocalAmount(item.creditMinor), 0.56, y, 0.1);
        // Clipped once and used three times: in print, in the reference without its model, and in
        // pdf_reference.
        const QString referenceLine = fit(item.reference, 18);
        centred(QStringLiteral("Poziv na broj"), 0.73, y, 0.18);
        centred(referenceLine, 0.73, y + line, 0.18);
        // The same rule as for the account: an item without a code is printed and expected with
        // 289. NoCode leaves it off the first row's print alone.
        const QString code = item.paymentCode.isEmpty() ? QStringLiteral("289") : item.paymentCode;
        if (broken != Break::NoCode || i != 0)
            centred(code, 0.94, y, 0.05);

        BankMap map;
        map.set(QStringLiteral("sequence"), qint64(i + 1));
        map.set(QStringLiteral("partner_name"), name);
        map.set(QStringLiteral("partner_account"), account);
        map.set(QStringLiteral("description"), description);
        // The model number before the reference is left out.
        map.set(QStringLiteral("reference"), referenceLine.mid(3));
        map.set(QStringLiteral("payment_code"), code);
        // No date is printed in the rows, so the statement's date stands for each item.
        map.set(QStringLiteral("value_date"), statement.date);
        map.set(QStringLiteral("debit_minor"), item.debitMinor);
        map.set(QStringLiteral("credit_minor"), item.creditMinor);
        BankMap source;
        source.set(QStringLiteral("pdf_page"), pageNumber);
        // Label and value are two texts, one line apart on the page, and are expected joined by a
        // line break.
        source.set(QStringLiteral("pdf_reference"), QStringLiteral("Poziv na broj\n") + referenceLine);
        map.set(QStringLiteral("source_fields"), source);
        items.push_back(map);
        y += 36.0 / 842;
    }
    // Ends the table at the left margin. After the last row y is at most about 0.87, so this still
    // fits on the page.
    centred(QStringLiteral("Ukupno"), 0.05, y + 0.01, 0.06);
    out.pages.append(page);
    BankMap document = formatsDocument("pdf-erste-halcom-1", statement, statement.pib, statement.companyName);
    document.set(QStringLiteral("items"), std::move(items));
    out.expected = std::move(document);
    return out;
}

// The overview of balances takes the upper half of the first page, so its rows begin at 0.60,
// against 0.06 on later pages. Missing partner accounts and codes stay empty here instead of being
// filled in.
BankSamplePdfStatement bankSampleErste(const BankSampleStatement& statement, BankErsteBreak broken)
{
    using Break = BankErsteBreak;
    BankSamplePdfStatement out;
    BankSamplePdfPage page;
    const auto centred = [&](const QString& text, double cx, double cy, double width, double size = 6) {
        page.texts.append({text, cx - width / 2, cy - 0.006, cx + width / 2, cy + 0.006, size, false});
    };
    centred(QStringLiteral("Erste Bank a.d. Novi Sad"), 0.25, 0.03, 0.4, 9);
    centred(bankSampleHyphenated(statement.account), 0.2, 0.095, 0.2, 6);
    // Only 0.01 below the first account and in the same column, so the two stand as neighbouring
    // lines.
    if (broken == Break::TwoAccounts)
        centred(bankSampleHyphenated(bankSampleAccount(340, 8)), 0.2, 0.105, 0.2, 6);
    centred(statement.companyName, 0.16, 0.125, 0.28, 7);
    // Number and date share one text, and this is the one place where the statement's date is
    // printed. NoNumber therefore takes the date away as well.
    if (broken != Break::NoNumber)
        centred(QStringLiteral("Izvod broj i datum: %1/%2").arg(statement.number.toInt()).arg(dotted(statement.date)), 0.25,
                0.15, 0.4, 7);
    if (broken != Break::NoPib)
        centred(QStringLiteral("PIB: ") + statement.pib, 0.25, 0.17, 0.3, 7);
    if (broken == Break::TwoPibs)
        centred(QStringLiteral("PIB: 109999999"), 0.25, 0.185, 0.3, 7);
    centred(QStringLiteral("KRATAK PREGLED PROMENA"), 0.5, 0.27, 0.5, 8);
    // One minor unit too much under WrongTotal, carried on into the closing balance printed below.
    const qint64 debitTotal = statement.debitMinor() + (broken == Break::WrongTotal ? 1 : 0);
    centred(QStringLiteral("Prethodno stanje"), 0.15, 0.305, 0.2);
    centred(bankSampleLocalAmount(statement.openingMinor), 0.32, 0.305, 0.09);
    centred(QStringLiteral("Novo stanje"), 0.15, 0.335, 0.2);
    centred(bankSampleLocalAmount(statement.openingMinor + statement.creditMinor() - debitTotal), 0.32, 0.335, 0.09);
    centred(QStringLiteral("Dugovni promet"), 0.7, 0.31, 0.2);
    centred(bankSampleLocalAmount(debitTotal), 0.86, 0.31, 0.07);
    centred(QStringLiteral("Potražni promet"), 0.7, 0.365, 0.2);
    centred(bankSampleLocalAmount(statement.creditMinor()), 0.86, 0.365, 0.07);

    BankList items;
    int pageNumber = 1;
    double y = 0.60;
    const double line = 10.0 / 842;
    for (qsizetype i = 0; i < statement.items.size(); ++i) {
        if (y > 0.86) {
            out.pages.append(page);
            page = BankSamplePdfPage();
            ++pageNumber;
            y = 0.06;
        }
        const BankSampleItem& item = statement.items[i];
        const int shown = int(i) + 1 + (broken == Break::SkippedRow && i > 0 ? 1 : 0);
        centred(QString::number(shown), 0.0425, y, 0.02);
        const QString description = fit(item.description, 30);
        const QString code = item.paymentCode;
        // An item without a code prints its description alone, with no space before it. The map
        // holds the two parts apart.
        centred(code.isEmpty() ? description : code + u' ' + description, 0.35, y, 0.24);
        const QString name = fit(item.partnerName, 22);
        centred(name, 0.56, y, 0.15);
        const QString account = item.partnerAccount.isEmpty() ? QString() : bankSampleHyphenated(item.partnerAccount);
        if (!account.isEmpty())
            centred(account, 0.56, y + line, 0.15, 5.5);
        if (broken == Break::TwoPartnerAccounts && i == 0)
            centred(bankSampleHyphenated(bankSampleAccount(160, 4242)), 0.56, y + line * 1.5, 0.15, 5.5);
        // The first row gets a text starting with FT in place of the item's reference, and the
        // expected reference is then empty.
        const bool ft = broken == Break::FtReference && i == 0;
        const QString reference = ft ? QStringLiteral("FT2406512345") : fit(item.reference, 14);
        // The label PBO is print alone. The reference after it is expected whole, model included,
        // unlike in the layout above, where the first three characters are cut.
        centred(QStringLiteral("PBO: ") + reference, 0.71, y, 0.13);
        // A zero side prints nothing, so the filled column shows whether the item is a debit or a
        // credit.
        if (item.debitMinor > 0)
            centred(bankSampleLocalAmount(item.debitMinor), 0.82, y, 0.07);
        if (item.creditMinor > 0)
            centred(bankSampleLocalAmount(item.creditMinor), 0.925, y, 0.08);

        BankMap map;
        map.set(QStringLiteral("sequence"), qint64(i + 1));
        map.set(QStringLiteral("partner_name"), name);
        map.set(QStringLiteral("partner_account"), account);
        map.set(QStringLiteral("description"), description);
        map.set(QStringLiteral("reference"), ft ? QString() : reference);
        map.set(QStringLiteral("payment_code"), code);
        // Taken from the statement, as the row prints no date.
        map.set(QStringLiteral("value_date"), statement.date);
        map.set(QStringLiteral("debit_minor"), item.debitMinor);
        map.set(QStringLiteral("credit_minor"), item.creditMinor);
        BankMap source;
        source.set(QStringLiteral("pdf_page"), pageNumber);
        map.set(QStringLiteral("source_fields"), source);
        items.push_back(map);
        // Rows use two lines here, not three, so 30 points are enough where the layout above needs
        // 36.
        y += 30.0 / 842;
    }
    out.pages.append(page);
    BankMap document = formatsDocument("pdf-erste-1", statement, statement.pib, statement.companyName);
    document.set(QStringLiteral("items"), std::move(items));
    out.expected = std::move(document);
    return out;
}

} // namespace zuv::test
