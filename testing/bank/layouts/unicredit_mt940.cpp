/*
 * Draws a sample statement whose rows vary in height and may run over a page end, and builds the
 * expected document along with it. Each row has one line of cells, followed by one or two tagged
 * lines with account, reference and code; the expected description joins all of these texts.
 * Moving down goes through one lambda that also changes the page, so y, the page and its number
 * stay in step. The break enum affects the drawing alone.
 */
#include "testing/bank/bank_pdf_layouts.h"

#include "testing/bank/layouts/layout_support.h"

#include <utility>

namespace zuv::test {

using namespace layouts;

BankSamplePdfStatement bankSampleMt940(const BankSampleStatement& statement, BankMt940Break broken)
{
    using Break = BankMt940Break;
    BankSamplePdfStatement out;
    BankSamplePdfPage page;
    const auto centred = [&](const QString& text, double cx, double cy, double width, double size = 6) {
        page.texts.append({text, cx - width / 2, cy - 0.006, cx + width / 2, cy + 0.006, size, false});
    };
    centred(QStringLiteral("Izvodi MT940"), 0.2, 0.03, 0.3, 10);
    centred(QStringLiteral("UniCredit Bank Srbija a.d."), 0.2, 0.06, 0.3, 8);
    // The account is printed with one hyphen, after the first three digits: 1700012 would become
    // 170-0012.
    const QString account = statement.account.left(3) + u'-' + statement.account.mid(3);
    centred(QStringLiteral("Račun ") + account, 0.2, 0.13, 0.3, 7);
    if (broken == Break::TwoAccounts)
        centred(QStringLiteral("170-") + bankSampleAccount(170, 55).mid(3), 0.75, 0.13, 0.3, 7);
    if (broken != Break::NoNumber)
        centred(QStringLiteral("Broj izvoda ") + QString::number(statement.number.toInt()), 0.6, 0.145, 0.2, 7);
    centred(QStringLiteral("Datum izvoda ") + dotted(statement.date), 0.85, 0.145, 0.2, 7);
    centred(statement.companyName, 0.6, 0.1725, 0.3, 7);
    // The page states how many debits and credits it has, so the rows are counted before the
    // totals are drawn. An item with neither amount counts in neither.
    qint64 debitRows = 0;
    qint64 creditRows = 0;
    for (const BankSampleItem& item : statement.items) {
        debitRows += item.debitMinor > 0 ? 1 : 0;
        creditRows += item.creditMinor > 0 ? 1 : 0;
    }
    const qint64 debitTotal = statement.debitMinor() + (broken == Break::WrongTotal ? 1 : 0);
    centred(QStringLiteral("Prethodno stanje"), 0.3, 0.2225, 0.25, 7);
    centred(bankSampleLocalAmount(statement.openingMinor), 0.595, 0.2225, 0.1, 7);
    centred(QStringLiteral("Ukupno odobrenje (%1)").arg(creditRows), 0.3, 0.2425, 0.25, 7);
    centred(bankSampleLocalAmount(statement.creditMinor()), 0.595, 0.2425, 0.1, 7);
    // WrongCount raises the debit count by one and leaves the credit count and both sums alone.
    centred(QStringLiteral("Ukupno zaduženje (%1)").arg(debitRows + (broken == Break::WrongCount ? 1 : 0)), 0.3, 0.26,
            0.25, 7);
    centred(bankSampleLocalAmount(-debitTotal), 0.595, 0.26, 0.1, 7);
    centred(QStringLiteral("Novo stanje"), 0.3, 0.28, 0.25, 7);
    centred(bankSampleLocalAmount(statement.openingMinor + statement.creditMinor() - debitTotal), 0.595, 0.28, 0.1, 7);

    BankList items;
    int pageNumber = 1;
    double y = 0.40;
    const double line = 10.0 / 842;
    // Lines of a row below 88 % of the page continue on the next page.
    const auto advance = [&](double next) {
        if (next <= 0.88)
            return next;
        out.pages.append(page);
        page = BankSamplePdfPage();
        ++pageNumber;
        return 0.12;
    };
    for (qsizetype i = 0; i < statement.items.size(); ++i) {
        const BankSampleItem& item = statement.items[i];
        // Kept before the tagged lines are drawn, since they may move to the next page. The item
        // is expected on the page where its date stands.
        const int datePage = pageNumber;
        const QString valueDate = dotted(item.valueDate);
        centred(valueDate, 0.13, y, 0.1);
        const QString description = fit(item.description, 30);
        const QString name = fit(item.partnerName, 28);
        centred(description, 0.36, y, 0.3);
        centred(name, 0.635, y, 0.22);
        // One column serves both directions: a credit is printed as it is, a debit with a minus
        // sign.
        const qint64 amount = item.creditMinor > 0 ? item.creditMinor : -item.debitMinor;
        centred(bankSampleLocalAmount(amount), 0.80, y, 0.09);
        // Drawn below the real amount before y moves on. For a debit of 500 the two values are
        // -500 and -499.
        if (broken == Break::TwoRowAmounts && i == 0)
            centred(bankSampleLocalAmount(amount + 1), 0.80, y + line, 0.09);
        QStringList lines;
        if (!item.partnerAccount.isEmpty())
            lines.append(QStringLiteral("ACC-") + bankSampleHyphenated(item.partnerAccount));
        // Spaces become hyphens so that the reference stays one word within the tagged line: "97
        // 123" with code 221 gives "PBO-97-123 SIF-221". The expected reference keeps the hyphens.
        const QString reference = QString(fit(item.reference, 16)).replace(u' ', u'-');
        const QString code = item.paymentCode;
        lines.append(QStringLiteral("PBO-") + reference + (code.isEmpty() ? QString() : QStringLiteral(" SIF-") + code));
        for (const QString& text : lines) {
            // Each line asks for its own place, so a row can split between its account line and
            // its reference line.
            y = advance(y + line);
            centred(text, 0.36, y, 0.3);
        }
        // Must follow the drawing order, from left to right and then down. The tags stay in the
        // expected text, also when the lines stand on two pages.
        const QString rowText = description + u' ' + name + u' ' + lines.join(u' ');
        // Uses the item's own value date, which is the one printed in the row, not the statement
        // date.
        items.push_back(formatsItem(i + 1, name, item.partnerAccount.isEmpty() ? QString() : bankSampleHyphenated(item.partnerAccount),
                                    rowText, reference, code, item.valueDate,
                                    item.debitMinor, item.creditMinor, datePage));
        y = advance(y + 2 * line);
    }
    out.pages.append(page);
    BankMap document = formatsDocument("pdf-unicredit-mt940-1", statement, QString(), statement.companyName);
    document.set(QStringLiteral("items"), std::move(items));
    out.expected = std::move(document);
    return out;
}

} // namespace zuv::test
