#include "testing/bank/bank_pdf_layouts.h"

#include <QDate>
#include <algorithm>

namespace zuv::test {

namespace {

QString printed(qint64 minor)
{
    return bankSampleLocalAmount(minor);
}

QString dotted(const QString& isoDate)
{
    return QDate::fromString(isoDate, Qt::ISODate).toString(QStringLiteral("dd.MM.yyyy"));
}

// The first keys of a PDF layout's expected document: schema, parser id, account, the number as
// printed (without leading zeros) and the date.
BankMap pdfHead(const QString& parserId, const BankSampleStatement& statement, const QString& account)
{
    BankMap document;
    document.set(QStringLiteral("schema_version"), 1);
    document.set(QStringLiteral("parser_id"), parserId);
    document.set(QStringLiteral("account"), account);
    document.set(QStringLiteral("number"), QString::number(statement.number.toInt()));
    document.set(QStringLiteral("date"), statement.date);
    return document;
}

// opening, closing, debit, credit: the order of most PDF layouts.
void pdfTotals(BankMap& document, const BankSampleStatement& statement)
{
    document.set(QStringLiteral("opening_minor"), statement.openingMinor);
    document.set(QStringLiteral("closing_minor"), statement.closingMinor());
    document.set(QStringLiteral("debit_minor"), statement.debitMinor());
    document.set(QStringLiteral("credit_minor"), statement.creditMinor());
}

// Texts short enough for their column at the row's type size.
QString fit(const QString& text, int length)
{
    return text.left(length).trimmed();
}

constexpr double kRowHeight = 0.034;
constexpr double kSize = 6.5;

} // namespace

BankSamplePdfStatement bankSampleRaiffeisen(const BankSampleStatement& statement, BankRaiffeisenBreak broken,
                                            int rowsFirst, int rowsOther)
{
    using Break = BankRaiffeisenBreak;
    // Rows stay above 90 % of the page, where the layout's rows end.
    rowsFirst = std::clamp(rowsFirst, 1, 15);
    rowsOther = std::clamp(rowsOther, 1, 24);
    BankSamplePdfStatement out;
    BankSamplePdfPage page;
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
    if (broken == Break::TwoOpenings)
        add(printed(statement.openingMinor + 1), 0.7, 0.2545, 0.95, 0.2665, 8);

    BankMap document = pdfHead("pdf-raiffeisen-1", statement, bankSampleHyphenated(statement.account));
    document.set(QStringLiteral("pib"), QString());
    document.set(QStringLiteral("pib_source"), "NBS_REQUIRED");
    document.set(QStringLiteral("currency"), "RSD");
    document.set(QStringLiteral("company_name"), statement.companyName + QStringLiteral("\nBeograd"));
    pdfTotals(document, statement);

    BankList items;
    int pageNumber = 1;
    double y = 0.36;
    int onPage = 0;
    for (qsizetype i = 0; i < statement.items.size(); ++i) {
        if (onPage == (pageNumber == 1 ? rowsFirst : rowsOther)) {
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
        const int shown = int(i) + 1 + (broken == Break::SkippedRow && i > 0 ? 1 : 0);
        add(QString::number(shown), 0.025, line1, 0.065, line1 + 0.012);
        const QString name = fit(item.partnerName, 24);
        add(name, 0.25, line1, 0.435, line1 + 0.012);
        if (!item.partnerAccount.isEmpty())
            add(bankSampleHyphenated(item.partnerAccount), 0.25, line2, 0.435, line2 + 0.012);
        if (broken == Break::TwoPartnerAccounts && i == 0)
            add(bankSampleAccount(160, 4242), 0.25, line2 + 0.006, 0.435, line2 + 0.012);
        if (!item.paymentCode.isEmpty())
            add(item.paymentCode, 0.435, line1, 0.6, line1 + 0.012);
        const QString description = fit(item.description, 22);
        add(description, 0.435, item.paymentCode.isEmpty() ? line1 : line2, 0.6,
            (item.paymentCode.isEmpty() ? line1 : line2) + 0.012);
        const QString reference = fit(item.reference, 14);
        add(reference, 0.6, line1, 0.72, line1 + 0.012);
        if (item.debitMinor > 0)
            add(printed(item.debitMinor), 0.72, line1, 0.83, line1 + 0.012);
        if (item.creditMinor > 0)
            add(printed(item.creditMinor), 0.83, line1, 0.95, line1 + 0.012);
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
    if (broken == Break::TwoClosings)
        add(printed(statement.closingMinor() + 1), 0.7, closing - 0.0085, 0.95, closing + 0.0035, 8);
    add(QStringLiteral("Novo stanje / New balance"), 0.05, closing + 0.04, 0.4, closing + 0.054, 8);
    add(QStringLiteral("Strana %1").arg(pageNumber), 0.4, 0.95, 0.6, 0.97, 7);
    out.pages.append(page);

    document.set(QStringLiteral("items"), std::move(items));
    out.expected = std::move(document);
    return out;
}

BankSamplePdfStatement bankSampleInformation(const BankSampleStatement& statement, BankInformationBank bank,
                                             BankInformationBreak broken, int rowsFirst, int rowsOther)
{
    using Break = BankInformationBreak;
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
    const auto add = [&](const QString& text, double x0, double y0, double x1, double y1, double size = 6) {
        page.texts.append({text, x0, y0, x1, y1, size, false});
    };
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
    const qint64 debitTotal = statement.debitMinor() + (broken == Break::WrongTotal ? 100 : 0);
    const QList<qint64> totals = {statement.openingMinor, debitTotal, statement.creditMinor(),
                                  statement.openingMinor + statement.creditMinor() - debitTotal};
    for (int i = 0; i < 4; ++i)
        centred(bankSampleLocalAmount(totals[i]), 0.06 + 0.11 * i, totalsY, 0.1, 7);
    if (broken == Break::TwoTotalsLines) {
        for (int i = 0; i < 4; ++i)
            centred(bankSampleLocalAmount(totals[i]), 0.06 + 0.11 * i, totalsY + 0.03, 0.1, 7);
    }
    qint64 debitRows = 0;
    qint64 creditRows = 0;
    for (const BankSampleItem& item : statement.items) {
        debitRows += item.debitMinor > 0 ? 1 : 0;
        creditRows += item.creditMinor > 0 ? 1 : 0;
    }
    if (broken != Break::NoControlCounts) {
        centred(QString::number(debitRows + (broken == Break::WrongControlCount ? 1 : 0)), 0.53, totalsY, 0.04, 7);
        centred(QString::number(creditRows), 0.63, totalsY, 0.04, 7);
    }

    BankMap document = pdfHead(procredit ? "pdf-procredit-information-1"
                                              : eurobank ? "pdf-eurobank-information-1"
                                              : bank == BankInformationBank::Adriatic ? "pdf-adriatic-information-1"
                                                                                       : "pdf-nlb-information-1", statement, bankSampleHyphenated(statement.account));
    document.set(QStringLiteral("pib"), statement.pib);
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
        if (onPage == (pageNumber == 1 ? rowsFirst : rowsOther)) {
            out.pages.append(page);
            page = BankSamplePdfPage();
            ++pageNumber;
            y = 0.04;
            onPage = 0;
        }
        const BankSampleItem& item = statement.items[i];
        const double line2 = y + 10.0 / 842;
        const int shown = int(i) + 1 + (broken == Break::SkippedRow && i > 0 ? 1 : 0);
        centred(QString::number(shown), 0.04, y, 0.03);
        const QString name = fit(item.partnerName, 28);
        centred(name, 0.16, y, 0.18);
        if (!item.partnerAccount.isEmpty())
            centred(bankSampleHyphenated(item.partnerAccount), 0.16, line2, 0.18);
        if (broken == Break::TwoPartnerAccounts && i == 0)
            centred(bankSampleAccount(160, 4242), 0.16, line2 + 4.6 / 842, 0.18);
        const QString code = item.paymentCode.isEmpty() ? QStringLiteral("289") : item.paymentCode;
        centred(code, codeX, y, 0.025);
        if (broken == Break::TwoPaymentCodes && i == 0)
            centred(code, codeX, line2, 0.025);
        if (item.debitMinor > 0)
            centred(bankSampleLocalAmount(item.debitMinor), debitX, y, 0.07);
        if (item.creditMinor > 0)
            centred(bankSampleLocalAmount(item.creditMinor), creditX, y, 0.05, 5);
        const QString description = fit(item.description, 24);
        centred(description, descriptionX, y, descriptionWidth);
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
    out.pages.append(page);

    document.set(QStringLiteral("items"), std::move(items));
    out.expected = std::move(document);
    return out;
}

namespace {

// The document head and totals of the second layout group, in its key order.
BankMap formatsDocument(const char* parserId, const BankSampleStatement& statement, const QString& pib,
                        const QString& name)
{
    BankMap document = pdfHead(parserId, statement, bankSampleHyphenated(statement.account));
    document.set(QStringLiteral("pib"), pib);
    document.set(QStringLiteral("company_name"), name);
    document.set(QStringLiteral("currency"), "RSD");
    document.set(QStringLiteral("opening_minor"), statement.openingMinor);
    document.set(QStringLiteral("debit_minor"), statement.debitMinor());
    document.set(QStringLiteral("credit_minor"), statement.creditMinor());
    document.set(QStringLiteral("closing_minor"), statement.closingMinor());
    return document;
}

BankMap formatsItem(qint64 sequence, const QString& name, const QString& account, const QString& description,
                    const QString& reference, const QString& code, const QString& valueDate, qint64 debit,
                    qint64 credit, int page)
{
    BankMap map;
    map.set(QStringLiteral("sequence"), sequence);
    map.set(QStringLiteral("partner_name"), name);
    map.set(QStringLiteral("partner_account"), account);
    map.set(QStringLiteral("description"), description);
    map.set(QStringLiteral("reference"), reference);
    map.set(QStringLiteral("payment_code"), code);
    map.set(QStringLiteral("value_date"), valueDate);
    map.set(QStringLiteral("debit_minor"), debit);
    map.set(QStringLiteral("credit_minor"), credit);
    BankMap source;
    source.set(QStringLiteral("pdf_page"), page);
    map.set(QStringLiteral("source_fields"), source);
    return map;
}

} // namespace

BankSamplePdfStatement bankSamplePosta(const BankSampleStatement& statement, BankPostaBreak broken)
{
    using Break = BankPostaBreak;
    BankSamplePdfStatement out;
    BankSamplePdfPage page;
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
    const QList<std::pair<QString, double>> totals = {
        {QStringLiteral("Prethodno stanje"), 0.1775}, {QStringLiteral("Dugovni promet"), 0.2075},
        {QStringLiteral("Potražni promet"), 0.235}, {QStringLiteral("Novo stanje"), 0.265}};
    const qint64 debitTotal = statement.debitMinor() + (broken == Break::WrongTotal ? 1 : 0);
    // The debit turnover is printed with a minus sign; it is read as its absolute value.
    const QList<qint64> amounts = {statement.openingMinor, -debitTotal, statement.creditMinor(),
                                   statement.openingMinor + statement.creditMinor() - debitTotal};
    for (int i = 0; i < 4; ++i) {
        centred(totals[i].first, 0.15, totals[i].second, 0.2, 7);
        if (i != 0 || broken != Break::NoOpening)
            centred(bankSampleLocalAmount(amounts[i]), 0.30, totals[i].second, 0.07, 7);
    }

    BankList items;
    int pageNumber = 1;
    double y = 0.40;
    const double rowHeight = 36.0 / 842;
    for (qsizetype i = 0; i < statement.items.size(); ++i) {
        if (y > 0.80) {
            out.pages.append(page);
            page = BankSamplePdfPage();
            ++pageNumber;
            y = 0.04;
        }
        const BankSampleItem& item = statement.items[i];
        const double line2 = y + 10.0 / 842;
        const int shown = int(i) + 1 + (broken == Break::SkippedRow && i > 0 ? 1 : 0);
        centred(QString::number(shown), 0.055, y, 0.02);
        const QString name = fit(item.partnerName, 30);
        const QString description = fit(item.description, 30);
        centred(name, 0.23, y, 0.3);
        centred(description, 0.23, line2, 0.3);
        const QString account = item.partnerAccount.isEmpty() ? QString() : bankSampleHyphenated(item.partnerAccount);
        if (!account.isEmpty())
            centred(account, 0.45, y, 0.11, 5.5);
        if (broken == Break::TwoPartnerAccounts && i == 0)
            centred(bankSampleHyphenated(bankSampleAccount(160, 4242)), 0.45, line2, 0.11, 5.5);
        const QString code = item.paymentCode.isEmpty() ? QStringLiteral("289") : item.paymentCode;
        if (broken != Break::NoPaymentCode || i != 0)
            centred(code, 0.60, y, 0.04);
        centred(bankSampleLocalAmount(item.debitMinor), 0.665, y, 0.06);
        if (broken != Break::BlankCredit || i != 0)
            centred(bankSampleLocalAmount(item.creditMinor), 0.745, y, 0.07);
        const QString reference = fit(item.reference, 20);
        centred(reference, 0.875, y, 0.15);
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
    const QString account = statement.account.left(3) + u'-' + statement.account.mid(3);
    centred(QStringLiteral("Račun ") + account, 0.2, 0.13, 0.3, 7);
    if (broken == Break::TwoAccounts)
        centred(QStringLiteral("170-") + bankSampleAccount(170, 55).mid(3), 0.75, 0.13, 0.3, 7);
    if (broken != Break::NoNumber)
        centred(QStringLiteral("Broj izvoda ") + QString::number(statement.number.toInt()), 0.6, 0.145, 0.2, 7);
    centred(QStringLiteral("Datum izvoda ") + dotted(statement.date), 0.85, 0.145, 0.2, 7);
    centred(statement.companyName, 0.6, 0.1725, 0.3, 7);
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
        const int datePage = pageNumber;
        const QString valueDate = dotted(item.valueDate);
        centred(valueDate, 0.13, y, 0.1);
        const QString description = fit(item.description, 30);
        const QString name = fit(item.partnerName, 28);
        centred(description, 0.36, y, 0.3);
        centred(name, 0.635, y, 0.22);
        const qint64 amount = item.creditMinor > 0 ? item.creditMinor : -item.debitMinor;
        centred(bankSampleLocalAmount(amount), 0.80, y, 0.09);
        if (broken == Break::TwoRowAmounts && i == 0)
            centred(bankSampleLocalAmount(amount + 1), 0.80, y + line, 0.09);
        QStringList lines;
        if (!item.partnerAccount.isEmpty())
            lines.append(QStringLiteral("ACC-") + bankSampleHyphenated(item.partnerAccount));
        const QString reference = QString(fit(item.reference, 16)).replace(u' ', u'-');
        const QString code = item.paymentCode;
        lines.append(QStringLiteral("PBO-") + reference + (code.isEmpty() ? QString() : QStringLiteral(" SIF-") + code));
        for (const QString& text : lines) {
            y = advance(y + line);
            centred(text, 0.36, y, 0.3);
        }
        const QString rowText = description + u' ' + name + u' ' + lines.join(u' ');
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

namespace {

// 1,234,567.89 with a trailing sign when negative: Addiko's print.
QString addikoAmount(qint64 minor)
{
    const qint64 value = minor < 0 ? -minor : minor;
    QString whole = QString::number(value / 100);
    for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
        whole.insert(at, u',');
    return whole + u'.' + QString::number(value % 100).rightJustified(2, u'0') + (minor < 0 ? QStringLiteral("-") : QString());
}

QString slashed(const QString& isoDate)
{
    return QDate::fromString(isoDate, Qt::ISODate).toString(QStringLiteral("dd/MM/yyyy"));
}

} // namespace

BankSamplePdfStatement bankSampleAddiko(const BankSampleStatement& original, BankAddikoBreak broken)
{
    using Break = BankAddikoBreak;
    BankSampleStatement statement = original;
    // A statement that closes below zero (and opens there too).
    if (broken == Break::NegativeClosing)
        statement.openingMinor = statement.debitMinor() - statement.creditMinor() - 12345;
    BankSamplePdfStatement out;
    BankSamplePdfPage page;
    const double W = 595;
    const double H = 842;
    // Centred on a point, as the layout is read by positions in points.
    const auto at = [&](const QString& text, double cx, double cy, double width, double size = 6) {
        page.texts.append({text, (cx - width / 2) / W, (cy - 5) / H, (cx + width / 2) / W, (cy + 5) / H, size, false});
    };
    at(QStringLiteral("ADDIKO BANK A.D. BEOGRAD"), 150, 20, 250, 9);
    at(QStringLiteral("IZVESTAJ O IZVRSENOM PLATNOM PROMETU"), 200, 40, 350, 9);
    if (broken != Break::NoNumber)
        at(QStringLiteral("IZVOD BROJ: ") + QString::number(statement.number.toInt()), 100, 60, 150, 8);
    at(QStringLiteral("Datum: ") + slashed(statement.date), 400, 60, 150, 8);
    at(QStringLiteral("Račun: ") + bankSampleHyphenated(statement.account), 120, 80, 200, 8);
    if (broken == Break::TwoAccounts)
        at(bankSampleHyphenated(bankSampleAccount(165, 99)), 420, 80, 150, 8);
    at(statement.companyName, 0.505 * W, 0.165 * H, 200, 8);

    BankList items;
    int pageNumber = 1;
    double y = 200;
    int debitOrders = 0;
    int creditOrders = 0;
    for (qsizetype i = 0; i < statement.items.size(); ++i) {
        if (y > 760) {
            out.pages.append(page);
            page = BankSamplePdfPage();
            ++pageNumber;
            y = 40;
        }
        const BankSampleItem& item = statement.items[i];
        const bool credit = item.creditMinor > 0;
        const int order = credit ? ++creditOrders : ++debitOrders;
        const int shown = order + (broken == Break::BadNumbering && i == 1 ? 1 : 0);
        at(QString::number(shown), 26, y, 8);
        const QString name = fit(item.partnerName, 24);
        at(name, 110, y, 120);
        const QString account = item.partnerAccount.isEmpty() ? QString() : bankSampleHyphenated(item.partnerAccount);
        if (!account.isEmpty())
            at(account, 235, y, 70, 5.5);
        if (broken == Break::TwoPartnerAccounts && i == 0)
            at(bankSampleHyphenated(bankSampleAccount(160, 4242)), 235, y + 2, 70, 5.5);
        const QString valueDate = slashed(item.valueDate);
        at(valueDate, 332, y, 40);
        if (broken == Break::TwoValueDates && i == 0)
            at(QStringLiteral("09/09/2024"), 332, y + 10, 40);
        const QString reference = fit(item.reference, 14);
        at(reference, 412, y, 50);
        const bool bothZero = broken == Break::BothZero && i == 0;
        at(addikoAmount(bothZero ? 0 : item.debitMinor), 485, y, 50);
        if (broken != Break::BlankCredit || i != 0)
            at(addikoAmount(bothZero ? 0 : item.creditMinor), 555, y, 50);
        const QString code = item.paymentCode;
        const QString description = fit(item.description, 30);
        at(code.isEmpty() ? description : code + u' ' + description, 150, y + 11, 200);
        if (broken != Break::NoRef || i != 0) {
            at(QStringLiteral("REF:"), 52, y + 22, 12);
            at(QStringLiteral("ADK%1").arg(i + 1, 7, 10, QChar(u'0')), 100, y + 22, 38);
        }

        BankMap map;
        map.set(QStringLiteral("sequence"), qint64(i + 1));
        map.set(QStringLiteral("partner_name"), name);
        map.set(QStringLiteral("partner_account"), account);
        map.set(QStringLiteral("description"), description);
        map.set(QStringLiteral("payment_code"), code);
        map.set(QStringLiteral("reference"), reference);
        map.set(QStringLiteral("value_date"), item.valueDate);
        map.set(QStringLiteral("debit_minor"), item.debitMinor);
        map.set(QStringLiteral("credit_minor"), item.creditMinor);
        BankMap source;
        source.set(QStringLiteral("pdf_page"), pageNumber);
        source.set(QStringLiteral("bank_sequence"), QString::number(order));
        source.set(QStringLiteral("bank_reference"), QStringLiteral("ADK%1").arg(i + 1, 7, 10, QChar(u'0')));
        map.set(QStringLiteral("source_fields"), source);
        items.push_back(map);
        y += 36;
    }
    if (y > 650) {
        out.pages.append(page);
        page = BankSamplePdfPage();
        y = 40;
    }
    const QList<std::pair<QString, int>> counts = {
        {broken == Break::UnknownKind ? QStringLiteral("OSTALI NALOZI") : QStringLiteral("DUGOVNI NALOZI"),
         debitOrders + (broken == Break::WrongCount ? 1 : 0)},
        {QStringLiteral("POTRAZNI NALOZI"), creditOrders}};
    for (const auto& [kind, count] : counts) {
        at(QStringLiteral("BROJ NALOGA:"), 80, y, 60);
        at(QString::number(count), 142, y, 10);
        at(kind, 330, y, 80);
        y += 14;
    }
    const qint64 debitTotal = statement.debitMinor() + (broken == Break::WrongTotal ? 1 : 0);
    const qint64 closing = statement.openingMinor + statement.creditMinor() - debitTotal;
    if (broken != Break::NoClosing) {
        const double block = y + 20;
        at(QStringLiteral("PRETHODNI SALDO"), 270, block, 80);
        at(addikoAmount(statement.openingMinor), 500, block, 60);
        at(QStringLiteral("UKUPNO POTRAZUJE"), 270, block + 13, 80);
        at(addikoAmount(statement.creditMinor()), 500, block + 13, 60);
        at(QStringLiteral("UKUPNO DUGUJE"), 270, block + 26, 80);
        at(addikoAmount(debitTotal), 500, block + 26, 60);
        at(QStringLiteral("NOVI SALDO"), 270, block + 49, 80);
        // A negative closing balance: a plain amount with a separate minus beside it.
        at(addikoAmount(closing < 0 ? -closing : closing), 480, block + 49, 50);
        if (closing < 0)
            at(QStringLiteral("-"), 530, block + 49, 4);
        if (broken == Break::TwoClosingBlocks)
            at(QStringLiteral("PRETHODNI"), 260, block + 70, 40);
    }
    out.pages.append(page);

    BankMap document = formatsDocument("pdf-addiko-1", statement, QString(), statement.companyName);
    document.set(QStringLiteral("closing_minor"), closing);
    document.set(QStringLiteral("items"), std::move(items));
    out.expected = std::move(document);
    return out;
}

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
    if (broken == Break::TwoAccounts)
        centred(bankSampleHyphenated(bankSampleAccount(340, 8)), 0.2, 0.20, 0.3, 7);
    if (broken != Break::NoPib)
        centred(QStringLiteral("IB PDV: ") + statement.pib, 0.2, 0.14, 0.3, 7);
    centred(statement.companyName, 0.765, 0.14, 0.35, 7);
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
        if (y > 0.83) {
            out.pages.append(page);
            page = BankSamplePdfPage();
            ++pageNumber;
            y = 0.05;
        }
        const BankSampleItem& item = statement.items[i];
        const int shown = int(i) + 1 + (broken == Break::SkippedRow && i > 0 ? 1 : 0);
        centred(QString::number(shown), 0.04, y, 0.02);
        const QString name = fit(item.partnerName, 30);
        centred(name, 0.215, y, 0.28);
        const QString account = bankSampleHyphenated(item.partnerAccount.isEmpty() ? bankSampleAccount(160, 1)
                                                                                   : item.partnerAccount);
        if (broken != Break::NoPartnerAccount || i != 0)
            centred(account, 0.215, y + line, 0.28);
        if (broken == Break::TwoPartnerAccounts && i == 0)
            centred(bankSampleHyphenated(bankSampleAccount(160, 4242)), 0.215, y + line * 1.5, 0.28);
        const QString description = fit(item.description, 30);
        centred(description, 0.215, y + 2 * line, 0.28);
        if (item.debitMinor > 0)
            centred(bankSampleLocalAmount(item.debitMinor), 0.425, y, 0.1);
        if (item.creditMinor > 0)
            centred(bankSampleLocalAmount(item.creditMinor), 0.56, y, 0.1);
        const QString referenceLine = fit(item.reference, 18);
        centred(QStringLiteral("Poziv na broj"), 0.73, y, 0.18);
        centred(referenceLine, 0.73, y + line, 0.18);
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
        map.set(QStringLiteral("value_date"), statement.date);
        map.set(QStringLiteral("debit_minor"), item.debitMinor);
        map.set(QStringLiteral("credit_minor"), item.creditMinor);
        BankMap source;
        source.set(QStringLiteral("pdf_page"), pageNumber);
        source.set(QStringLiteral("pdf_reference"), QStringLiteral("Poziv na broj\n") + referenceLine);
        map.set(QStringLiteral("source_fields"), source);
        items.push_back(map);
        y += 36.0 / 842;
    }
    centred(QStringLiteral("Ukupno"), 0.05, y + 0.01, 0.06);
    out.pages.append(page);
    BankMap document = formatsDocument("pdf-erste-halcom-1", statement, statement.pib, statement.companyName);
    document.set(QStringLiteral("items"), std::move(items));
    out.expected = std::move(document);
    return out;
}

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
    if (broken == Break::TwoAccounts)
        centred(bankSampleHyphenated(bankSampleAccount(340, 8)), 0.2, 0.105, 0.2, 6);
    centred(statement.companyName, 0.16, 0.125, 0.28, 7);
    if (broken != Break::NoNumber)
        centred(QStringLiteral("Izvod broj i datum: %1/%2").arg(statement.number.toInt()).arg(dotted(statement.date)), 0.25,
                0.15, 0.4, 7);
    if (broken != Break::NoPib)
        centred(QStringLiteral("PIB: ") + statement.pib, 0.25, 0.17, 0.3, 7);
    if (broken == Break::TwoPibs)
        centred(QStringLiteral("PIB: 109999999"), 0.25, 0.185, 0.3, 7);
    centred(QStringLiteral("KRATAK PREGLED PROMENA"), 0.5, 0.27, 0.5, 8);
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
        centred(code.isEmpty() ? description : code + u' ' + description, 0.35, y, 0.24);
        const QString name = fit(item.partnerName, 22);
        centred(name, 0.56, y, 0.15);
        const QString account = item.partnerAccount.isEmpty() ? QString() : bankSampleHyphenated(item.partnerAccount);
        if (!account.isEmpty())
            centred(account, 0.56, y + line, 0.15, 5.5);
        if (broken == Break::TwoPartnerAccounts && i == 0)
            centred(bankSampleHyphenated(bankSampleAccount(160, 4242)), 0.56, y + line * 1.5, 0.15, 5.5);
        const bool ft = broken == Break::FtReference && i == 0;
        const QString reference = ft ? QStringLiteral("FT2406512345") : fit(item.reference, 14);
        centred(QStringLiteral("PBO: ") + reference, 0.71, y, 0.13);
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
        map.set(QStringLiteral("value_date"), statement.date);
        map.set(QStringLiteral("debit_minor"), item.debitMinor);
        map.set(QStringLiteral("credit_minor"), item.creditMinor);
        BankMap source;
        source.set(QStringLiteral("pdf_page"), pageNumber);
        map.set(QStringLiteral("source_fields"), source);
        items.push_back(map);
        y += 30.0 / 842;
    }
    out.pages.append(page);
    BankMap document = formatsDocument("pdf-erste-1", statement, statement.pib, statement.companyName);
    document.set(QStringLiteral("items"), std::move(items));
    out.expected = std::move(document);
    return out;
}

BankSamplePdfStatement bankSampleUnicredit(const BankSampleStatement& statement, BankUnicreditBreak broken)
{
    using Break = BankUnicreditBreak;
    BankSamplePdfStatement out;
    BankSamplePdfPage page;
    const QSizeF landscape(842, 595);
    page.size = landscape;
    const auto centred = [&](const QString& text, double cx, double cy, double width, double size = 6) {
        page.texts.append({text, cx - width / 2, cy - 0.008, cx + width / 2, cy + 0.008, size, false});
    };
    centred(QStringLiteral("UniCredit Bank Srbija a.d."), 0.2, 0.03, 0.3, 9);
    centred(QStringLiteral("STANJE I PROMENE SREDSTAVA NA DAN ") + dotted(statement.date), 0.3, 0.07, 0.5, 9);
    if (broken != Break::NoNumber)
        centred(QStringLiteral("IZVOD ") + QString::number(statement.number.toInt()), 0.15, 0.10, 0.2, 8);
    centred(QStringLiteral("Račun: ") + bankSampleHyphenated(statement.account), 0.2, 0.13, 0.3, 8);
    // The firm's account at another bank stands in the header too.
    centred(QStringLiteral("Račun kod druge banke: ") + bankSampleHyphenated(bankSampleAccount(160, 3)), 0.6, 0.13, 0.4, 8);
    if (broken == Break::TwoAccounts)
        centred(bankSampleHyphenated(bankSampleAccount(170, 3)), 0.6, 0.16, 0.3, 8);
    centred(QStringLiteral("Poreski broj ") + statement.pib, 0.2, 0.16, 0.3, 8);
    const qint64 debitTotal = statement.debitMinor() + (broken == Break::WrongTotal ? 1 : 0);
    const QList<std::pair<double, qint64>> totals = {
        {0.115, statement.openingMinor}, {0.265, -debitTotal}, {0.41, statement.creditMinor()},
        {0.56, statement.openingMinor + statement.creditMinor() - debitTotal}};
    for (const auto& [x, amount] : totals)
        centred(bankSampleLocalAmount(amount), x, 0.25, 0.12, 7);
    if (broken == Break::TwoOpenings)
        centred(bankSampleLocalAmount(statement.openingMinor + 1), 0.115, 0.235, 0.12, 5);

    BankList items;
    int pageNumber = 1;
    double y = 0.42;
    const double line = 10.0 / 595;
    for (qsizetype i = 0; i < statement.items.size(); ++i) {
        if (y > 0.86) {
            out.pages.append(page);
            page = BankSamplePdfPage();
            page.size = landscape;
            ++pageNumber;
            y = 0.05;
        }
        const BankSampleItem& item = statement.items[i];
        const QString number = QString::number(i + 1 + (broken == Break::SkippedRow && i > 0 ? 1 : 0)).rightJustified(6, u'0');
        const bool splitNumber = broken == Break::SplitNumbers || (broken == Break::BadSplit && i == 0);
        centred(splitNumber ? number.left(5) : number, 0.045, y, 0.04);
        const QString name = fit(item.partnerName, 30);
        const QString drawnName = broken == Break::SplitNumbers ? number.right(1) + name : name;
        centred(drawnName, 0.17, y, 0.2);
        const QString account = item.partnerAccount.isEmpty() ? QString() : bankSampleHyphenated(item.partnerAccount);
        if (!account.isEmpty())
            centred(account, 0.17, y + line, 0.2);
        if (broken == Break::TwoPartnerAccounts && i == 0)
            centred(bankSampleHyphenated(bankSampleAccount(160, 4242)), 0.17, y + 2 * line, 0.2);
        if (item.debitMinor > 0)
            centred(bankSampleLocalAmount(-item.debitMinor), 0.415, y, 0.1);
        if (broken == Break::TwoRowDebits && i == 0)
            centred(bankSampleLocalAmount(-item.debitMinor - 1), 0.415, y + line, 0.1);
        if (item.creditMinor > 0)
            centred(bankSampleLocalAmount(item.creditMinor), 0.515, y, 0.06);
        const QString code = item.paymentCode;
        const QString description = fit(item.description, 30);
        const bool splitCode = broken == Break::SplitCodes && code.size() == 3;
        if (!code.isEmpty())
            centred(splitCode ? code.left(2) : code, 0.565, y, 0.025);
        centred(splitCode ? code.right(1) + description : description, 0.665, y, 0.16);
        const bool twoLines = i % 2 == 1;
        if (twoLines)
            centred(QStringLiteral("dodatni opis"), 0.665, y + line, 0.16);
        const QString reference = fit(item.reference, 16);
        if (twoLines) {
            centred(reference.section(u' ', 0, 0), 0.81, y, 0.1);
            centred(reference.section(u' ', 1), 0.81, y + line, 0.1);
        } else {
            centred(reference, 0.81, y, 0.1);
        }

        BankMap map;
        map.set(QStringLiteral("sequence"), qint64(i + 1));
        map.set(QStringLiteral("partner_name"), name);
        map.set(QStringLiteral("partner_account"), account);
        map.set(QStringLiteral("description"), twoLines ? description + QStringLiteral("\ndodatni opis") : description);
        map.set(QStringLiteral("reference"), twoLines ? QString(reference).remove(u' ') : reference);
        map.set(QStringLiteral("payment_code"), code);
        map.set(QStringLiteral("value_date"), statement.date);
        map.set(QStringLiteral("debit_minor"), item.debitMinor);
        map.set(QStringLiteral("credit_minor"), item.creditMinor);
        BankMap source;
        source.set(QStringLiteral("pdf_page"), pageNumber);
        map.set(QStringLiteral("source_fields"), source);
        items.push_back(map);
        y += 34.0 / 595;
    }
    // The totals line right below the last row: it must not join the row's cells.
    centred(QStringLiteral("Ukupno"), 0.12, y - 0.01, 0.06);
    centred(bankSampleLocalAmount(-debitTotal), 0.415, y - 0.01, 0.1);
    out.pages.append(page);

    BankMap document = pdfHead("pdf-unicredit-landscape-1", statement, bankSampleHyphenated(statement.account));
    document.set(QStringLiteral("pib"), statement.pib);
    document.set(QStringLiteral("currency"), "RSD");
    pdfTotals(document, statement);
    document.set(QStringLiteral("items"), std::move(items));
    out.expected = std::move(document);
    return out;
}

BankSamplePdfStatement bankSampleOtp(const BankSampleStatement& statement, bool classic, BankOtpBreak broken)
{
    using Break = BankOtpBreak;
    BankSamplePdfStatement out;
    BankSamplePdfPage page;
    const auto centred = [&](const QString& text, double cx, double cy, double width, double size = 6) {
        page.texts.append({text, cx - width / 2, cy - 0.006, cx + width / 2, cy + 0.006, size, false});
    };
    centred(QStringLiteral("OTP banka Srbija a.d. Novi Sad"), 0.25, 0.02, 0.4, 9);
    if (classic)
        centred(QStringLiteral("Izvod banke za komitenta"), 0.25, 0.05, 0.4, 10);
    if (broken != Break::NoNumber) {
        const QString number = QString::number(statement.number.toInt());
        centred(classic ? QStringLiteral("IZVOD BROJ: ") + number
                        : QStringLiteral("BROJ IZVODA ") + number + QStringLiteral(" / Statement No. ") + number,
                0.25, 0.08, 0.45, 8);
    } else if (!classic) {
        centred(QStringLiteral("BROJ IZVODA / Statement No."), 0.25, 0.08, 0.45, 8);
    }
    centred(QStringLiteral("Datum: ") + dotted(statement.date), 0.25, 0.10, 0.3, 8);
    centred(QStringLiteral("Račun: ") + bankSampleHyphenated(statement.account), 0.25, 0.12, 0.35, 8);
    if (broken == Break::TwoAccountForms)
        centred(statement.account, 0.25, 0.14, 0.35, 8);
    if (classic)
        centred(QStringLiteral("Poreski broj: ") + statement.pib, 0.25, 0.16, 0.35, 8);
    const qint64 debitTotal = statement.debitMinor() + (broken == Break::WrongTotal ? 1 : 0);
    const QList<qint64> totals = {statement.openingMinor, debitTotal, statement.creditMinor(),
                                  statement.openingMinor + statement.creditMinor() - debitTotal};
    for (int i = 0; i < 4; ++i) {
        if (i == 0 && broken == Break::NoOpening)
            continue;
        const QString amount = bankSampleLocalAmount(totals[i]);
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
    const double referenceX = classic ? 0.785 : 0.695;
    const double zoneBottom = classic ? 0.86 : 0.58;
    const double line = 10.0 / 842;

    BankList items;
    int pageNumber = 1;
    double y = classic ? 0.38 : 0.45;
    for (qsizetype i = 0; i < statement.items.size(); ++i) {
        if (y > zoneBottom) {
            out.pages.append(page);
            page = BankSamplePdfPage();
            ++pageNumber;
            y = 0.04;
        }
        const BankSampleItem& item = statement.items[i];
        const int shown = int(i) + 1 + (broken == Break::SkippedRow && i > 0 ? 1 : 0);
        centred(QString::number(shown), numberX, y, 0.02);
        const QString name = fit(item.partnerName, 28);
        centred(name, partnerX, y, partnerWidth);
        const QString account = item.partnerAccount.isEmpty() ? QString() : bankSampleHyphenated(item.partnerAccount);
        if (!account.isEmpty())
            centred(account, partnerX, y + line, partnerWidth, 5.5);
        if (broken == Break::TwoPartnerAccounts && i == 0)
            centred(bankSampleAccount(160, 4242), partnerX, y + 2 * line, partnerWidth, 5.5);
        if (broken != Break::EmptyDebit || i != 1)
            centred(bankSampleLocalAmount(item.debitMinor), debitX, y, 0.07);
        centred(bankSampleLocalAmount(item.creditMinor), creditX, y, 0.05);
        const QString code = item.paymentCode;
        if (!code.isEmpty())
            centred(code, codeX, y, 0.04);
        const bool twoCodes = broken == Break::TwoCodes && i == 0 && !code.isEmpty();
        if (twoCodes)
            centred(QStringLiteral("289"), codeX, y + 2 * line, 0.04);
        const QString description = fit(item.description, classic ? 22 : 30);
        centred(description, descriptionX, y, descriptionWidth);
        const QString reference = fit(item.reference, 14);
        centred(reference, referenceX, y + (classic ? 0 : line), 0.08);

        QString expectedReference = reference;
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
    out.pages.append(page);

    BankMap document = pdfHead(classic ? "pdf-otp-classic-1" : "pdf-otp-biznis-1", statement, bankSampleHyphenated(statement.account));
    document.set(QStringLiteral("currency"), "RSD");
    document.set(QStringLiteral("pib"), classic ? statement.pib : QString());
    pdfTotals(document, statement);
    document.set(QStringLiteral("items"), std::move(items));
    out.expected = std::move(document);
    return out;
}

BankSamplePdfStatement bankSampleAik(const BankSampleStatement& statement, BankAikBreak broken)
{
    using Break = BankAikBreak;
    BankSamplePdfStatement out;
    // On Letter pages the A4 positions are kept in points, so the reader's A4 fractions still fit.
    const bool letter = broken == Break::Letter;
    const QSizeF size = letter ? QSizeF(612, 792) : QSizeF(595.32, 841.92);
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
    const QString account = statement.account.left(3) + u'-' + statement.account.mid(3);
    centred(QStringLiteral("Račun: ") + account, 0.25, 0.11, 0.35, 8);
    if (broken == Break::TwoAccountForms)
        centred(bankSampleHyphenated(statement.account), 0.25, 0.13, 0.35, 8);
    if (broken != Break::NoPib)
        centred(QStringLiteral("PIB ") + statement.pib, 0.285, 0.20, 0.2, 7);
    centred(statement.companyName, 0.76, 0.16, 0.3, 7);
    centred(QStringLiteral("Beograd"), 0.76, 0.185, 0.3, 7);
    const QDate date = QDate::fromString(statement.date, Qt::ISODate);
    centred(date.toString(QStringLiteral("dd.MM.yy")), 0.855, 0.255, 0.1, 7);
    const qint64 debitTotal = statement.debitMinor() + (broken == Break::WrongTotal ? 1 : 0);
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
        if (y > 0.86) {
            out.pages.append(page);
            page = BankSamplePdfPage();
            page.size = size;
            ++pageNumber;
            y = 0.03;
        }
        const BankSampleItem& item = statement.items[i];
        const int shown = int(i) + 1 + (broken == Break::SkippedRow && i > 0 ? 1 : 0);
        centred(QString::number(shown), 0.0675, y, 0.02);
        const QString name = fit(item.partnerName, 28);
        centred(name, 0.215, y, 0.22);
        const QString partnerAccount = item.partnerAccount.isEmpty() ? QString() : bankSampleHyphenated(item.partnerAccount);
        if (!partnerAccount.isEmpty())
            centred(partnerAccount, 0.215, y + line, 0.22, 5.5);
        if (broken == Break::TwoPartnerAccounts && i == 0)
            centred(bankSampleHyphenated(bankSampleAccount(160, 4242)), 0.215, y + 1.5 * line, 0.22, 5.5);
        const QString description = fit(item.description, 26);
        centred(QStringLiteral("/BNF/") + description, 0.215, y + 2 * line, 0.22);
        if (item.debitMinor > 0)
            centred(printedAmount(item.debitMinor), 0.40, y, 0.1);
        if (item.creditMinor > 0)
            centred(printedAmount(item.creditMinor), 0.535, y, 0.09);
        if (broken == Break::TwoRowCredits && i == 1)
            centred(printedAmount(item.creditMinor + 1), 0.535, y + line, 0.09);
        const QString reference = fit(item.reference, 16);
        centred(reference, 0.71, y, 0.2);
        const QString code = item.paymentCode;
        if (!code.isEmpty())
            centred(code, 0.89, y, 0.04);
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
        map.set(QStringLiteral("reference"), reference.mid(3));
        map.set(QStringLiteral("value_date"), statement.date);
        map.set(QStringLiteral("debit_minor"), item.debitMinor);
        map.set(QStringLiteral("credit_minor"), item.creditMinor);
        BankMap source;
        source.set(QStringLiteral("pdf_page"), pageNumber);
        source.set(QStringLiteral("pdf_reference"), reference);
        map.set(QStringLiteral("source_fields"), source);
        items.push_back(map);
        y += 36.0 / 842;
    }
    centred(QStringLiteral("UKUPNO"), 0.15, y, 0.1, 7);
    out.pages.append(page);

    BankMap document = pdfHead("pdf-aik-1", statement, bankSampleHyphenated(statement.account));
    document.set(QStringLiteral("currency"), "RSD");
    document.set(QStringLiteral("pib"), statement.pib);
    document.set(QStringLiteral("company_name"), statement.companyName + QStringLiteral("\nBeograd"));
    pdfTotals(document, statement);
    document.set(QStringLiteral("items"), std::move(items));
    out.expected = std::move(document);
    return out;
}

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
    centred(QStringLiteral("IZVOD BROJ") + (broken == Break::NoNumber ? QStringLiteral(":")
                                                                       : u' ' + QString::number(statement.number.toInt())),
            0.2, 0.05, 0.3, 8);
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
        if (broken == Break::TwoCodes && i == 0)
            centred(QStringLiteral("289"), 0.605, y + 2.4 * line, 0.03, 4);
        const QString description = fit(item.description, 30);
        centred(description, 0.35, y + 3 * line, 0.3);
        const QString referenceValue = QStringLiteral("97 - ") + fit(item.reference, 16).mid(3);
        const QString kindLabel = credit ? QStringLiteral("Poziv odobrenja):") : QStringLiteral("Poziv zaduženja):");
        // The label's words stay left of 23.5 % of the width; the value starts after "):".
        centred(kindLabel, 0.14, y + 4 * line, 0.1);
        centred(referenceValue, 0.40, y + 4 * line, 0.2);
        const bool both = (broken == Break::BothReferences || broken == Break::TwoCreditReferences) && i == 0;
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
        out.expected = BankMap();
        return out;
    }
    centred(QStringLiteral("UKUPNO ZA IZVOD"), 0.10, b + 0.006, 0.15, 7);
    if (broken == Break::TwoSummaries)
        centred(QStringLiteral("UKUPNO"), 0.10, b + 0.09, 0.1, 7);
    const qint64 debitTotal = statement.debitMinor() + (broken == Break::WrongTotal ? 1 : 0);
    const qint64 closing = statement.openingMinor + statement.creditMinor() - debitTotal;
    centred(bankSampleLocalAmount(statement.openingMinor), 0.505, b + 0.02, 0.1);
    centred(QStringLiteral("Ukupno stavki duguje: %1").arg(debitRows), 0.15, b + 0.03, 0.2);
    centred(QString::number(debitRows + (broken == Break::WrongCount ? 1 : 0)), 0.37, b + 0.03, 0.02);
    centred(bankSampleLocalAmount(debitTotal), 0.735, b + 0.035, 0.08);
    centred(QString::number(creditRows), 0.37, b + 0.05, 0.02);
    centred(bankSampleLocalAmount(statement.creditMinor()), 0.915, b + 0.05, 0.08);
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
    document.set(QStringLiteral("pib"), QString());
    document.set(QStringLiteral("pib_source"), "NBS_REQUIRED");
    document.set(QStringLiteral("bank_pib"), "100618836");
    document.set(QStringLiteral("company_name"), statement.companyName);
    pdfTotals(document, statement);
    document.set(QStringLiteral("items"), std::move(items));
    out.expected = std::move(document);
    return out;
}

BankSamplePdfStatement bankSampleIntesa(const BankSampleStatement& statement, bool old, BankIntesaBreak broken)
{
    using Break = BankIntesaBreak;
    BankSamplePdfStatement out;
    const QSizeF size = old ? QSizeF(595, 842) : QSizeF(842, 595);
    BankSamplePdfPage page;
    page.size = size;
    const auto centred = [&](const QString& text, double cx, double cy, double width, double size = 6) {
        page.texts.append({text, cx - width / 2, cy - 0.007, cx + width / 2, cy + 0.007, size, false});
    };
    const QString account = bankSampleHyphenated(statement.account);
    centred(QStringLiteral("Banca Intesa a.d. Beograd"), 0.2, 0.02, 0.3, 9);
    centred(QStringLiteral("STANJE I PROMENE SREDSTAVA NA DAN ") + dotted(statement.date), 0.35, 0.05, 0.5, 9);
    if (broken != Break::NoNumber)
        centred((old ? QStringLiteral("IZVOD BR. ") : QStringLiteral("IZVOD ")) + QString::number(statement.number.toInt()),
                0.2, 0.08, 0.2, 8);
    else if (old)
        centred(QStringLiteral("IZVOD BR."), 0.2, 0.08, 0.2, 8);
    centred(QStringLiteral("Račun: ") + account, 0.25, 0.11, 0.3, 8);
    if (broken == Break::TwoAccounts)
        centred(bankSampleHyphenated(bankSampleAccount(160, 71)), 0.25, 0.14, 0.3, 8);
    if (broken != Break::NoPib)
        centred(statement.pib, old ? 0.83 : 0.84, old ? 0.155 : 0.30, 0.12, 7);
    centred(statement.companyName, 0.3, 0.225, 0.4, 8);
    const qint64 debitTotal = statement.debitMinor() + (broken == Break::WrongTotal ? 1 : 0);
    const double amountY = old ? 0.275 : 0.36;
    const QList<std::pair<double, qint64>> totals = {
        {0.085, statement.openingMinor}, {0.19, debitTotal}, {old ? 0.30 : 0.295, statement.creditMinor()},
        {old ? 0.415 : 0.395, statement.openingMinor + statement.creditMinor() - debitTotal}};
    for (const auto& [x, amount] : totals)
        centred(bankSampleLocalAmount(amount), x, amountY, 0.09, 7);

    const double line = 8.0 / size.height();
    const double rowHeight = 30.0 / size.height();
    const double partnerX = old ? 0.17 : 0.16;
    const double partnerWidth = old ? 0.18 : 0.16;
    const double debitX = old ? 0.44 : 0.41;
    const double creditX = old ? 0.53 : 0.515;
    const double codeX = old ? 0.59 : 0.583;
    const double descriptionX = old ? 0.678 : 0.67;
    const double referenceX = old ? 0.7965 : 0.7825;
    BankList items;
    int pageNumber = 1;
    double y = old ? 0.48 : 0.46;
    for (qsizetype i = 0; i < statement.items.size(); ++i) {
        if (y > 0.90) {
            out.pages.append(page);
            page = BankSamplePdfPage();
            page.size = size;
            ++pageNumber;
            y = 0.06;
        }
        const BankSampleItem& item = statement.items[i];
        const int shown = int(i) + 1 + (broken == Break::SkippedRow && i > 0 ? 1 : 0);
        centred(QString::number(shown) + (old ? QString() : QStringLiteral(".")), 0.0525, y, 0.03);
        const QString name = fit(item.partnerName, 28);
        centred(name, partnerX, y - line / 2, partnerWidth);
        const QString partnerAccount = item.partnerAccount.isEmpty() ? QString() : bankSampleHyphenated(item.partnerAccount);
        if (!partnerAccount.isEmpty()) {
            if (broken == Break::SplitAccounts) {
                // Two pieces 1.5 points apart ("160-0000000" and "001000-83"): two words that
                // together are one account.
                const QString left = partnerAccount.left(11);
                const QString right = partnerAccount.mid(11);
                const double leftWidth = bankSamplePdfTextWidth(left, 5.5) / size.width();
                const double rightWidth = bankSamplePdfTextWidth(right, 5.5) / size.width();
                const double gap = 1.5 / size.width();
                const double x0 = partnerX - (leftWidth + gap + rightWidth) / 2;
                page.texts.append({left, x0, y + line / 2 - 0.007, x0 + leftWidth, y + line / 2 + 0.007, 5.5, false});
                page.texts.append({right, x0 + leftWidth + gap, y + line / 2 - 0.007, x0 + leftWidth + gap + rightWidth,
                                   y + line / 2 + 0.007, 5.5, false});
            } else {
                centred(partnerAccount, partnerX, y + line / 2, partnerWidth, 5.5);
            }
        }
        if (broken == Break::TwoPartnerAccounts && i == 0)
            centred(bankSampleHyphenated(bankSampleAccount(160, 4242)), partnerX, y + 1.5 * line, partnerWidth, 5.5);
        const bool credit = item.creditMinor > 0;
        if (!old || !credit)
            centred(bankSampleLocalAmount(item.debitMinor), debitX, y, 0.08);
        if ((!old || credit) && (broken != Break::EmptyCredit || i != 0))
            centred(bankSampleLocalAmount(item.creditMinor), creditX, y, 0.08);
        const QString code = item.paymentCode.isEmpty() ? QStringLiteral("289") : item.paymentCode;
        centred(code, codeX, y, 0.03);
        if (broken == Break::TwoCodes && i == 0)
            centred(QStringLiteral("290"), codeX, y + line, 0.03);
        const QString description = fit(item.description, 24);
        centred(description, descriptionX, y, 0.13);
        const QString reference = fit(item.reference, 16);
        centred(reference, referenceX, y, 0.09);

        BankMap map;
        map.set(QStringLiteral("sequence"), qint64(i + 1));
        map.set(QStringLiteral("partner_name"), name);
        map.set(QStringLiteral("partner_account"), partnerAccount);
        map.set(QStringLiteral("description"), description);
        map.set(QStringLiteral("payment_code"), code);
        map.set(QStringLiteral("reference"), reference);
        map.set(QStringLiteral("value_date"), statement.date);
        map.set(QStringLiteral("debit_minor"), item.debitMinor);
        map.set(QStringLiteral("credit_minor"), item.creditMinor);
        BankMap source;
        source.set(QStringLiteral("pdf_page"), pageNumber);
        source.set(QStringLiteral("pdf_row"), qint64(i + 1));
        map.set(QStringLiteral("source_fields"), source);
        items.push_back(map);
        y += rowHeight;
    }
    out.pages.append(page);

    BankMap document = pdfHead(old ? "pdf-intesa-old-1" : "pdf-intesa-landscape-1", statement, account);
    document.set(QStringLiteral("currency"), "RSD");
    document.set(QStringLiteral("pib"), statement.pib);
    document.set(QStringLiteral("company_name"), statement.companyName);
    pdfTotals(document, statement);
    document.set(QStringLiteral("items"), std::move(items));
    out.expected = std::move(document);
    return out;
}

BankSamplePdfStatement bankSampleIntesaScan(const BankSampleStatement& statement)
{
    BankSamplePdfStatement out;
    BankSamplePdfPage page;
    page.size = QSizeF(842, 595);
    const auto in = [&](const QString& text, double x0, double y0, double x1, double y1, double size = 9) {
        page.texts.append({text, x0, y0, x1, y1, size, false});
    };
    const QString account = bankSampleHyphenated(statement.account);
    in(QStringLiteral("BANCA INTESA"), 0.03, 0.09, 0.32, 0.16, 12);
    in(QStringLiteral("IZVOD %1 NA DAN %2").arg(statement.number.toInt()).arg(dotted(statement.date)), 0.33, 0.09, 0.80,
       0.17, 12);
    in(statement.companyName, 0.035, 0.20, 0.65, 0.235);
    in(account, 0.72, 0.20, 0.93, 0.235);
    in(statement.pib, 0.77, 0.285, 0.84, 0.307);
    const QList<std::pair<double, double>> bands = {{0.035, 0.139}, {0.142, 0.24}, {0.246, 0.342}, {0.347, 0.442}};
    const QList<qint64> totals = {statement.openingMinor, statement.debitMinor(), statement.creditMinor(),
                                  statement.closingMinor()};
    for (int i = 0; i < 4; ++i)
        in(bankSampleLocalAmount(totals[i]), bands[i].first, 0.345, bands[i].second, 0.377);
    qint64 debits = 0;
    for (const BankSampleItem& item : statement.items)
        debits += item.debitMinor > 0 ? 1 : 0;
    // Far apart, so that the two counts stay two numbers.
    in(QStringLiteral("%1          %2").arg(debits).arg(statement.items.size() - debits), 0.447, 0.345, 0.674, 0.377);

    BankList items;
    const double rowHeight = 50.0 / 595;
    double y = 0.60;
    int pageNumber = 1;
    page.rules.append({0.03, 0.93, y});
    for (qsizetype i = 0; i < statement.items.size(); ++i) {
        // Rows continue on further pages, whose table starts near the top.
        if (y + rowHeight > 0.89) {
            out.pages.append(page);
            page = BankSamplePdfPage();
            page.size = QSizeF(842, 595);
            ++pageNumber;
            y = 0.06;
            page.rules.append({0.03, 0.93, y});
        }
        const BankSampleItem& item = statement.items[i];
        // Texts keep clear of the rules, so the OCR program sees no stray marks beside them.
        const double top = y + 0.012;
        const double bottom = y + rowHeight - 0.012;
        const double middle = (top + bottom) / 2;
        // Large: a lone short number in a tall cell is where the OCR program errs first.
        in(QString::number(i + 1) + u'.', 0.037, top, 0.073, bottom, 14);
        in(item.partnerName, 0.076, top, 0.244, middle, 8);
        const QString partnerAccount = bankSampleHyphenated(item.partnerAccount);
        in(partnerAccount, 0.076, middle, 0.244, bottom, 8);
        if (item.debitMinor > 0)
            in(bankSampleLocalAmount(item.debitMinor), 0.36, top, 0.459, bottom);
        if (item.creditMinor > 0)
            in(bankSampleLocalAmount(item.creditMinor), 0.463, top, 0.559, bottom);
        in(item.paymentCode, 0.563, top, 0.601, bottom);
        in(item.description, 0.605, top, 0.734, bottom, 8);
        in(item.reference, 0.737, top, 0.829, bottom, 8);
        y += rowHeight;
        page.rules.append({0.03, 0.93, y});

        BankMap map;
        map.set(QStringLiteral("sequence"), qint64(i + 1));
        // The partner cell without its account, its line break a blank.
        map.set(QStringLiteral("partner_name"), item.partnerName + u' ');
        map.set(QStringLiteral("partner_account"), partnerAccount);
        map.set(QStringLiteral("description"), item.description);
        map.set(QStringLiteral("reference"), item.reference);
        map.set(QStringLiteral("payment_code"), item.paymentCode);
        map.set(QStringLiteral("value_date"), statement.date);
        map.set(QStringLiteral("debit_minor"), item.debitMinor);
        map.set(QStringLiteral("credit_minor"), item.creditMinor);
        BankMap source;
        source.set(QStringLiteral("pdf_page"), pageNumber);
        source.set(QStringLiteral("ocr"), true);
        source.set(QStringLiteral("ocr_account_text"), partnerAccount);
        map.set(QStringLiteral("source_fields"), source);
        items.push_back(map);
    }
    out.pages.append(page);

    BankMap document;
    document.set(QStringLiteral("schema_version"), 1);
    document.set(QStringLiteral("parser_id"), "pdf-intesa-image-ocr-1");
    document.set(QStringLiteral("ocr_engine"), "Tesseract");
    document.set(QStringLiteral("account"), account);
    document.set(QStringLiteral("number"), QString::number(statement.number.toInt()));
    document.set(QStringLiteral("date"), statement.date);
    document.set(QStringLiteral("pib"), statement.pib);
    document.set(QStringLiteral("company_name"), statement.companyName);
    document.set(QStringLiteral("currency"), "RSD");
    pdfTotals(document, statement);
    document.set(QStringLiteral("items"), std::move(items));
    out.expected = std::move(document);
    return out;
}

} // namespace zuv::test
