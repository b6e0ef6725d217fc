/*
 * Draws a sample statement as positioned texts and records beside it the document expected from
 * reading them. Header and totals come first, then each item is drawn and added to the expected
 * list in the same pass, so both use the same fitted texts and page number. The break enum alters
 * just what is drawn; the expected document is the same for each of its values.
 */
#include "testing/bank/bank_pdf_layouts.h"

#include "testing/bank/layouts/layout_support.h"

#include <utility>

namespace zuv::test {

using namespace layouts;

BankSamplePdfStatement bankSamplePosta(const BankSampleStatement& statement, BankPostaBreak broken)
{
    using Break = BankPostaBreak;
    BankSamplePdfStatement out;
    BankSamplePdfPage page;
    // Takes the centre of a text, not its corner. It draws on whatever page currently holds, so a
    // page must be appended before it is reset.
    const auto centred = [&](const QString& text, double cx, double cy, double width, double size = 6) {
        page.texts.append({text, cx - width / 2, cy - 0.006, cx + width / 2, cy + 0.006, size, false});
    };
    centred(QStringLiteral("Poštanska štedionica a.d. Beograd"), 0.3, 0.03, 0.5, 9);
    centred(QStringLiteral("IZVEŠTAJ O PROMENAMA I STANJU SREDSTAVA NA DAN ") + dotted(statement.date), 0.45, 0.06, 0.8, 9);
    if (broken != Break::NoNumber)
        centred(QStringLiteral("IZVOD BR.: ") + QString::number(statement.number.toInt()), 0.2, 0.09, 0.3, 8);
    centred(QStringLiteral("Račun: ") + bankSampleHyphenated(statement.account), 0.25, 0.12, 0.4, 8);
    if (broken == Break::TwoAccounts)
        centred(bankSampleHyphenated(bankSampleAccount(200, 31)), 0.7, 0.12, 0.3, 8);
    centred(statement.companyName, 0.645, 0.225, 0.3, 8);
    // Each label carries its height on the page. The amounts list below is matched by index, so
    // both lists must keep the same order.
    const QList<std::pair<QString, double>> totals = {
        {QStringLiteral("Prethodno stanje"), 0.1775}, {QStringLiteral("Dugovni promet"), 0.2075},
        {QStringLiteral("Potražni promet"), 0.235}, {QStringLiteral("Novo stanje"), 0.265}};
    // The extra minor unit also lowers the printed closing balance, so the totals agree among
    // themselves but not with the sum of the rows.
    const qint64 debitTotal = statement.debitMinor() + (broken == Break::WrongTotal ? 1 : 0);
    // The debit turnover is printed with a minus sign; it is read as its absolute value.
    const QList<qint64> amounts = {statement.openingMinor, -debitTotal, statement.creditMinor(),
                                   statement.openingMinor + statement.creditMinor() - debitTotal};
    for (int i = 0; i < 4; ++i) {
        centred(totals[i].first, 0.15, totals[i].second, 0.2, 7);
        // NoOpening leaves the label in place and drops just its amount.
        if (i != 0 || broken != Break::NoOpening)
            centred(bankSampleLocalAmount(amounts[i]), 0.30, totals[i].second, 0.07, 7);
    }

    BankList items;
    int pageNumber = 1;
    double y = 0.40;
    const double rowHeight = 36.0 / 842;
    for (qsizetype i = 0; i < statement.items.size(); ++i) {
        // Rows step by about 0.043 from 0.40, so ten fit on the first page; the eleventh would
        // stand at about 0.83 and starts a new one at 0.04.
        if (y > 0.80) {
            out.pages.append(page);
            page = BankSamplePdfPage();
            ++pageNumber;
            y = 0.04;
        }
        const BankSampleItem& item = statement.items[i];
        const double line2 = y + 10.0 / 842;
        // The gap falls after the first row: 1, 3, 4. The expected item still gets i + 1.
        const int shown = int(i) + 1 + (broken == Break::SkippedRow && i > 0 ? 1 : 0);
        centred(QString::number(shown), 0.055, y, 0.02);
        const QString name = fit(item.partnerName, 30);
        const QString description = fit(item.description, 30);
        centred(name, 0.23, y, 0.3);
        centred(description, 0.23, line2, 0.3);
        const QString account = item.partnerAccount.isEmpty() ? QString() : bankSampleHyphenated(item.partnerAccount);
        if (!account.isEmpty())
            centred(account, 0.45, y, 0.11, 5.5);
        // The second account stands one line below the first, in the same column. An item without
        // an account of its own shows just this one.
        if (broken == Break::TwoPartnerAccounts && i == 0)
            centred(bankSampleHyphenated(bankSampleAccount(160, 4242)), 0.45, line2, 0.11, 5.5);
        // An item without a payment code gets 289 on the page and in the expected item alike, so a
        // blank code cell comes from NoPaymentCode alone.
        const QString code = item.paymentCode.isEmpty() ? QStringLiteral("289") : item.paymentCode;
        if (broken != Break::NoPaymentCode || i != 0)
            centred(code, 0.60, y, 0.04);
        centred(bankSampleLocalAmount(item.debitMinor), 0.665, y, 0.06);
        // BlankCredit leaves the first row's credit cell empty, while its expected credit is still
        // the item's amount.
        if (broken != Break::BlankCredit || i != 0)
            centred(bankSampleLocalAmount(item.creditMinor), 0.745, y, 0.07);
        const QString reference = fit(item.reference, 20);
        centred(reference, 0.875, y, 0.15);
        // pageNumber is the page this row was just drawn on, so the item must be recorded before
        // the next page break.
        items.push_back(formatsItem(i + 1, name, account, description, reference, code, statement.date, item.debitMinor,
                                    item.creditMinor, pageNumber));
        y += rowHeight;
    }
    out.pages.append(page);
    BankMap document = formatsDocument("pdf-posta-1", statement, QString(), statement.companyName);
    document.set(QStringLiteral("items"), std::move(items));
    out.expected = std::move(document);
    return out;
}

} // namespace zuv::test
