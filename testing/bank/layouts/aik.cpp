/*
 * Builds sample statements in two layouts, each as pages of positioned text with the document
 * expected from them. Both place text by page fractions and walk the items once, filling page and
 * map from the same strings while y moves down the page. When y passes a limit the page is stored
 * and a new one begun, and pageNumber records where each item landed. The first layout prints its
 * totals above the rows; the second prints them after the last row, on a new page if they would
 * not fit.
 */
#include "testing/bank/bank_pdf_layouts.h"

#include "testing/bank/layouts/layout_support.h"

#include <QDate>

#include <utility>

namespace zuv::test {

using namespace layouts;

BankSamplePdfStatement bankSampleAik(const BankSampleStatement& statement, BankAikBreak broken)
{
    using Break = BankAikBreak;
    BankSamplePdfStatement out;
    // On Letter pages the A4 positions are kept in points, so the reader's A4 fractions still fit.
    const bool letter = broken == Break::Letter;
    const QSizeF size = letter ? QSizeF(612, 792) : QSizeF(595.32, 841.92);
    // Turns A4 fractions into fractions of the real page. On Letter sx is 595.32 / 612 = 0.973, so
    // 0.5 becomes 0.486, which is again 297.66 points from the left. On A4 both factors are 1.
    const double sx = 595.32 / size.width();
    const double sy = 841.92 / size.height();
    BankSamplePdfPage page;
    page.size = size;
    const auto centred = [&](const QString& text, double cx, double cy, double width, double size = 6) {
        page.texts.append({text, (cx - width / 2) * sx, (cy - 0.006) * sy, (cx + width / 2) * sx, (cy + 0.006) * sy, size,
                           false});
    };
    centred(QStringLiteral("AIK Banka a.d. Niš"), 0.25, 0.02, 0.4, 9);
    centred(QStringLiteral("IZVOD TEKUĆEG RAČUNA"), 0.25, 0.05, 0.4, 10);
    centred(QStringLiteral("IB PDV: 100618836"), 0.75, 0.05, 0.3, 7);
    if (broken != Break::NoNumber)
        centred(QStringLiteral("Broj izvoda: ") + QString::number(statement.number.toInt()), 0.25, 0.08, 0.3, 8);
    // Printed with one hyphen after the first three digits, while the expected document holds the
    // form from bankSampleHyphenated. TwoAccountForms prints that second form as well, for the
    // same account.
    const QString account = statement.account.left(3) + u'-' + statement.account.mid(3);
    centred(QStringLiteral("Račun: ") + account, 0.25, 0.11, 0.35, 8);
    if (broken == Break::TwoAccountForms)
        centred(bankSampleHyphenated(statement.account), 0.25, 0.13, 0.35, 8);
    if (broken != Break::NoPib)
        centred(QStringLiteral("PIB ") + statement.pib, 0.285, 0.20, 0.2, 7);
    centred(statement.companyName, 0.76, 0.16, 0.3, 7);
    centred(QStringLiteral("Beograd"), 0.76, 0.185, 0.3, 7);
    // The year is printed with two digits, 2024-03-05 as 05.03.24, though the expected dates keep
    // the ISO form.
    const QDate date = QDate::fromString(statement.date, Qt::ISODate);
    centred(date.toString(QStringLiteral("dd.MM.yy")), 0.855, 0.255, 0.1, 7);
    // WrongTotal raises the printed debit total by one minor unit, and the closing balance follows
    // it. The expected totals come from the unchanged statement, so in this case they differ from
    // the print.
    const qint64 debitTotal = statement.debitMinor() + (broken == Break::WrongTotal ? 1 : 0);
    // Amounts carry a leading equals sign here; NoEquals drops it from the opening balance and
    // from no other amount.
    const auto printedAmount = [](qint64 minor) { return u'=' + bankSampleLocalAmount(minor); };
    centred(broken == Break::NoEquals ? bankSampleLocalAmount(statement.openingMinor) : printedAmount(statement.openingMinor),
            0.27, 0.255, 0.12, 7);
    centred(printedAmount(statement.openingMinor + statement.creditMinor() - debitTotal), 0.27, 0.2845, 0.12, 7);
    centred(printedAmount(debitTotal), 0.43, 0.269, 0.08, 6);
    centred(printedAmount(statement.creditMinor()), 0.555, 0.269, 0.08, 6);

    BankList items;
    int pageNumber = 1;
    double y = 0.40;
    const double line = 10.0 / 842;
    for (qsizetype i = 0; i < statement.items.size(); ++i) {
        // A row reaches two lines below y, so one starting at the limit ends near 0.89. On Letter
        // that is scaled to about 0.95, still on the page.
        if (y > 0.86) {
            out.pages.append(page);
            page = BankSamplePdfPage();
            // A new page object does not take over the size, and the scale factors hold for this
            // size alone.
            page.size = size;
            ++pageNumber;
            y = 0.03;
        }
        const BankSampleItem& item = statement.items[i];
        // SkippedRow prints 1, 3, 4 and so on: each row after the first is one too high, while
        // sequence stays 1, 2, 3.
        const int shown = int(i) + 1 + (broken == Break::SkippedRow && i > 0 ? 1 : 0);
        centred(QString::number(shown), 0.0675, y, 0.02);
        const QString name = fit(item.partnerName, 28);
        centred(name, 0.215, y, 0.22);
        const QString partnerAccount = item.partnerAccount.isEmpty() ? QString() : bankSampleHyphenated(item.partnerAccount);
        if (!partnerAccount.isEmpty())
            centred(partnerAccount, 0.215, y + line, 0.22, 5.5);
        // Half a line below the item's own account, so that both fall between the name and the
        // description.
        if (broken == Break::TwoPartnerAccounts && i == 0)
            centred(bankSampleHyphenated(bankSampleAccount(160, 4242)), 0.215, y + 1.5 * line, 0.22, 5.5);
        const QString description = fit(item.description, 26);
        centred(QStringLiteral("/BNF/") + description, 0.215, y + 2 * line, 0.22);
        // The side without an amount stays blank in this layout, with no zero printed.
        if (item.debitMinor > 0)
            centred(printedAmount(item.debitMinor), 0.40, y, 0.1);
        if (item.creditMinor > 0)
            centred(printedAmount(item.creditMinor), 0.535, y, 0.09);
        // Adds a credit amount one line lower in the second row, one minor unit above the item's
        // own. For a debit item this is one minor unit standing alone in the credit column.
        if (broken == Break::TwoRowCredits && i == 1)
            centred(printedAmount(item.creditMinor + 1), 0.535, y + line, 0.09);
        const QString reference = fit(item.reference, 16);
        centred(reference, 0.71, y, 0.2);
        const QString code = item.paymentCode;
        if (!code.isEmpty())
            centred(code, 0.89, y, 0.04);
        // Needs a first item that has a payment code; without one this break changes nothing. With
        // two codes in the row the expected code is empty, as neither is preferred.
        const bool twoCodes = broken == Break::TwoCodes && i == 0 && !code.isEmpty();
        if (twoCodes)
            centred(QStringLiteral("289"), 0.89, y + line, 0.04);

        // Without a partner account the whole column, description included, is the name.
        const QString expectedName = partnerAccount.isEmpty() ? name + QStringLiteral(" /BNF/") + description : name;
        BankMap map;
        map.set(QStringLiteral("sequence"), qint64(i + 1));
        map.set(QStringLiteral("partner_name"), expectedName);
        map.set(QStringLiteral("partner_account"), partnerAccount);
        map.set(QStringLiteral("description"), description);
        map.set(QStringLiteral("payment_code"), twoCodes ? QString() : code);
        // Drops the two-digit model and the space after it: 97 55-1 gives 55-1. The whole printed
        // text is kept in pdf_reference.
        map.set(QStringLiteral("reference"), reference.mid(3));
        // The rows print no date of their own, so each item takes the statement's.
        map.set(QStringLiteral("value_date"), statement.date);
        map.set(QStringLiteral("debit_minor"), item.debitMinor);
        map.set(QStringLiteral("credit_minor"), item.creditMinor);
        BankMap source;
        source.set(QStringLiteral("pdf_page"), pageNumber);
        source.set(QStringLiteral("pdf_reference"), reference);
        map.set(QStringLiteral("source_fields"), source);
        items.push_back(map);
        // The row's last line is 20 points below its first, which leaves 16 points before the next
        // row, wider than the 10 between lines of one row.
        y += 36.0 / 842;
    }
    // Marks the end of the rows. No page check is needed, as y is at most about 0.90 after the
    // last row.
    centred(QStringLiteral("UKUPNO"), 0.15, y, 0.1, 7);
    out.pages.append(page);

    BankMap document = pdfHead("pdf-aik-1", statement, bankSampleHyphenated(statement.account));
    document.set(QStringLiteral("currency"), "RSD");
    document.set(QStringLiteral("pib"), statement.pib);
    // The city is printed on its own line under the name, and both lines belong to the expected
    // field.
    document.set(QStringLiteral("company_name"), statement.companyName + QStringLiteral("\nBeograd"));
    pdfTotals(document, statement);
    document.set(QStringLiteral("items"), std::move(items));
    out.expected = std::move(document);
    return out;
}

// Each item is a block of labelled lines, and the totals form a summary after the last block. Rows
// are counted by kind on the way because the summary prints the counts. NoSummary returns early,
// before the expected document is built.
BankSamplePdfStatement bankSampleAikAsseco(const BankSampleStatement& statement, BankAssecoBreak broken)
{
    using Break = BankAssecoBreak;
    BankSamplePdfStatement out;
    BankSamplePdfPage page;
    const double H = 842;
    const auto centred = [&](const QString& text, double cx, double cy, double width, double size = 6) {
        page.texts.append({text, cx - width / 2, cy - 0.006, cx + width / 2, cy + 0.006, size, false});
    };
    const QString account = bankSampleHyphenated(statement.account);
    centred(QStringLiteral("AikBank a.d. Niš"), 0.2, 0.02, 0.3, 9);
    // NoNumber keeps the label and ends it with a colon, so the words are there with no number
    // after them.
    centred(QStringLiteral("IZVOD BROJ") + (broken == Break::NoNumber ? QStringLiteral(":")
                                                                       : u' ' + QString::number(statement.number.toInt())),
            0.2, 0.05, 0.3, 8);
    // Both places are the same marker, so one arg call fills in the start and end date alike.
    centred(QStringLiteral("Od: %1 Do: %1").arg(dotted(statement.date)), 0.2, 0.075, 0.3, 7);
    centred(QStringLiteral("PIB banke"), 0.45, 0.105, 0.1, 6);
    centred(QStringLiteral("100618836"), 0.62, 0.105, 0.1, 6);
    if (broken != Break::NoAccount)
        centred(QStringLiteral("Račun: ") + account, 0.25, 0.13, 0.3, 7);
    centred(statement.companyName, 0.695, 0.1445, 0.3, 7);

    const double line = 10.0 / H;
    BankList items;
    int pageNumber = 1;
    double y = 0.30;
    qint64 debitRows = 0;
    qint64 creditRows = 0;
    for (qsizetype i = 0; i < statement.items.size(); ++i) {
        // The date line is at most six lines below y, so a block starting at 0.85 ends near 0.93.
        if (y > 0.85) {
            out.pages.append(page);
            page = BankSamplePdfPage();
            ++pageNumber;
            y = 0.05;
        }
        const BankSampleItem& item = statement.items[i];
        const bool credit = item.creditMinor > 0;
        debitRows += credit ? 0 : 1;
        creditRows += credit ? 1 : 0;
        const int shown = int(i) + 1 + (broken == Break::SkippedRow && i > 0 ? 1 : 0);
        centred(QString::number(shown) + u'.', 0.0425, y, 0.02);
        const QString name = fit(item.partnerName, 30);
        centred(name, 0.30, y, 0.3);
        // One amount per item; its column alone tells the kind, 0.735 for a debit and 0.915 for a
        // credit.
        centred(bankSampleLocalAmount(credit ? item.creditMinor : item.debitMinor), credit ? 0.915 : 0.735, y, 0.08);
        const QString partnerAccount = item.partnerAccount.isEmpty() ? QString() : bankSampleHyphenated(item.partnerAccount);
        if (!partnerAccount.isEmpty())
            centred(partnerAccount, 0.30, y + line, 0.3, 5.5);
        if (broken == Break::TwoPartnerAccounts && i == 0)
            centred(bankSampleHyphenated(bankSampleAccount(160, 4242)), 0.50, y + line, 0.2, 5.5);
        if (broken != Break::NoNalog || i != 0)
            centred(QStringLiteral("Nalog:"), 0.12, y + 2 * line, 0.05);
        const QString code = item.paymentCode;
        if (!code.isEmpty())
            centred(code, 0.605, y + 2 * line, 0.03);
        // Printed smaller and less than half a line below the item's code, so the two nearly
        // touch. The map keeps the item's own code.
        if (broken == Break::TwoCodes && i == 0)
            centred(QStringLiteral("289"), 0.605, y + 2.4 * line, 0.03, 4);
        const QString description = fit(item.description, 30);
        centred(description, 0.35, y + 3 * line, 0.3);
        // Rewrites the reference with a dash after the model: 97 12-3 becomes 97 - 12-3. The
        // prefix is five characters long, which is what mid(5) takes off again below.
        const QString referenceValue = QStringLiteral("97 - ") + fit(item.reference, 16).mid(3);
        const QString kindLabel = credit ? QStringLiteral("Poziv odobrenja):") : QStringLiteral("Poziv zaduženja):");
        // The label's words stay left of 23.5 % of the width; the value starts after "):".
        centred(kindLabel, 0.14, y + 4 * line, 0.1);
        centred(referenceValue, 0.40, y + 4 * line, 0.2);
        // Both breaks add a second reference line to the first item, and this flag also moves the
        // date line and the next item down by one line.
        const bool both = (broken == Break::BothReferences || broken == Break::TwoCreditReferences) && i == 0;
        // TwoCreditReferences repeats the item's own label, so it gives two credit references when
        // the first item is a credit. BothReferences takes the label of the other kind.
        const QString otherLabel = broken == Break::TwoCreditReferences ? kindLabel
            : credit                                                     ? QStringLiteral("Poziv zaduženja):")
                                                                         : QStringLiteral("Poziv odobrenja):");
        if (both) {
            centred(otherLabel, 0.14, y + 5 * line, 0.1);
            centred(QStringLiteral("97 - 55-1"), 0.40, y + 5 * line, 0.2);
        }
        const double datumLine = y + (both ? 6 : 5) * line;
        if (broken != Break::NoDatum || i != 0) {
            centred(QStringLiteral("Datum"), 0.11, datumLine, 0.04);
            centred(dotted(item.valueDate), 0.285, datumLine, 0.08);
        }
        // A second date under the first, with no label of its own.
        if (broken == Break::TwoValueDates && i == 0)
            centred(dotted(item.valueDate), 0.285, datumLine + line, 0.08);

        BankMap map;
        map.set(QStringLiteral("sequence"), qint64(i + 1));
        map.set(QStringLiteral("partner_name"), name);
        map.set(QStringLiteral("partner_account"), partnerAccount);
        map.set(QStringLiteral("description"), description);
        map.set(QStringLiteral("payment_code"), code);
        // With both kinds the credit reference wins.
        const bool creditFirst = both && !credit;
        map.set(QStringLiteral("reference"), creditFirst ? QStringLiteral("55-1") : referenceValue.mid(5));
        map.set(QStringLiteral("value_date"), item.valueDate);
        map.set(QStringLiteral("debit_minor"), item.debitMinor);
        map.set(QStringLiteral("credit_minor"), item.creditMinor);
        BankMap source;
        source.set(QStringLiteral("pdf_page"), pageNumber);
        source.set(QStringLiteral("pdf_row"), qint64(i + 1));
        // The raw texts keep the model and dash. An ordinary debit has no credit text and an
        // ordinary credit no debit text; the empty one is left out of the map.
        const QString creditRaw = credit ? referenceValue : (both ? QStringLiteral("97 - 55-1") : QString());
        const QString debitRaw = !credit ? referenceValue : (both ? QStringLiteral("97 - 55-1") : QString());
        if (!creditRaw.isEmpty())
            source.set(QStringLiteral("reference_credit"), creditRaw);
        if (!debitRaw.isEmpty())
            source.set(QStringLiteral("reference_debit"), debitRaw);
        map.set(QStringLiteral("source_fields"), source);
        items.push_back(map);
        y += (both ? 8 : 7) * line;
    }
    // The summary reaches 0.1 below y at most, so starting it no lower than 0.82 keeps it on one
    // page.
    if (y > 0.82) {
        out.pages.append(page);
        page = BankSamplePdfPage();
        ++pageNumber;
        y = 0.05;
    }
    const double b = y + 0.01;
    if (broken == Break::NoSummary) {
        // The marker text, but no summary line at the left margin and no summary amounts.
        centred(QStringLiteral("UKUPNO ZA IZVOD"), 0.6, b + 0.006, 0.2, 7);
        out.pages.append(page);
        // Without a summary no document is expected, so the map stays empty.
        out.expected = BankMap();
        return out;
    }
    centred(QStringLiteral("UKUPNO ZA IZVOD"), 0.10, b + 0.006, 0.15, 7);
    if (broken == Break::TwoSummaries)
        centred(QStringLiteral("UKUPNO"), 0.10, b + 0.09, 0.1, 7);
    const qint64 debitTotal = statement.debitMinor() + (broken == Break::WrongTotal ? 1 : 0);
    const qint64 closing = statement.openingMinor + statement.creditMinor() - debitTotal;
    centred(bankSampleLocalAmount(statement.openingMinor), 0.505, b + 0.02, 0.1);
    // The debit count is printed twice, inside this label and alone beside it. WrongCount raises
    // the lone number, so the two then contradict each other.
    centred(QStringLiteral("Ukupno stavki duguje: %1").arg(debitRows), 0.15, b + 0.03, 0.2);
    centred(QString::number(debitRows + (broken == Break::WrongCount ? 1 : 0)), 0.37, b + 0.03, 0.02);
    centred(bankSampleLocalAmount(debitTotal), 0.735, b + 0.035, 0.08);
    centred(QString::number(creditRows), 0.37, b + 0.05, 0.02);
    centred(bankSampleLocalAmount(statement.creditMinor()), 0.915, b + 0.05, 0.08);
    // In both cases the closing balance is left out of the summary and printed on one more page,
    // in the same column, under an account number. ContinuationOtherAccount puts a different
    // account there, so that page does not match the statement.
    const bool continued = broken == Break::ContinuedClosing || broken == Break::ContinuationOtherAccount;
    if (!continued)
        centred(bankSampleLocalAmount(closing), 0.505, b + 0.06, 0.1);
    out.pages.append(page);
    if (continued) {
        page = BankSamplePdfPage();
        centred(broken == Break::ContinuationOtherAccount ? bankSampleHyphenated(bankSampleAccount(105, 77)) : account, 0.5,
                0.03, 0.3, 7);
        centred(QStringLiteral("Novo stanje"), 0.3, 0.08, 0.15, 7);
        centred(bankSampleLocalAmount(closing), 0.505, 0.08, 0.1);
        out.pages.append(page);
    }

    BankMap document = pdfHead("pdf-aik-asseco-1", statement, account);
    document.set(QStringLiteral("currency"), "RSD");
    // This layout prints the bank's own PIB and not the company's. The company's is therefore
    // expected empty, with pib_source saying so, and the printed one goes to bank_pib.
    document.set(QStringLiteral("pib"), QString());
    document.set(QStringLiteral("pib_source"), "NBS_REQUIRED");
    document.set(QStringLiteral("bank_pib"), "100618836");
    document.set(QStringLiteral("company_name"), statement.companyName);
    pdfTotals(document, statement);
    document.set(QStringLiteral("items"), std::move(items));
    out.expected = std::move(document);
    return out;
}

} // namespace zuv::test
