#pragma once

#include "bank/readers/bank_document.h"
#include "testing/bank/bank_pdf_samples.h"
#include "testing/bank/bank_text_samples.h"

namespace zuv::test {

// A synthetic statement PDF in one bank's layout and the document its reader must give.
struct BankSamplePdfStatement
{
    QList<BankSamplePdfPage> pages;
    BankMap expected;
};

// What a broken variant of the Raiffeisen layout gets wrong; each fails with its own message.
enum class BankRaiffeisenBreak {
    None,
    TwoAccounts,
    NoNumber,
    NoDate,
    TwoOpenings,
    TwoClosings,
    TwoDebitTurnovers,
    TwoCreditTurnovers,
    SkippedRow,
    TwoPartnerAccounts,
    TwoItemDebits,
    TwoItemCredits,
    NoClosing,
    WrongTurnover,
    ForeignCurrency,
};

// The Raiffeisen "CUSTOMER STATEMENT" layout: header, rows numbered across pages, turnover and
// balances on the last page. The first page takes `rowsFirst` rows, every further page `rowsOther`.
BankSamplePdfStatement bankSampleRaiffeisen(const BankSampleStatement& statement,
                                            BankRaiffeisenBreak broken = BankRaiffeisenBreak::None,
                                            int rowsFirst = 12, int rowsOther = 20);

// The banks that print the information statement, and their header markers.
enum class BankInformationBank { ProCredit, ProCreditStanje, Eurobank, Nlb, Adriatic };

enum class BankInformationBreak {
    None,
    TwoTotalsLines,
    TwoAccounts,
    NoNumber,
    NoControlCounts,
    SkippedRow,
    TwoPartnerAccounts,
    TwoPaymentCodes,
    WrongControlCount,
    WrongTotal,
};

// "INFORMACIJE O PLATNIM TRANSAKCIJAMA": totals and control counts near the top of the first
// page, then numbered rows; `rowsFirst` rows on the first page, `rowsOther` on the others.
BankSamplePdfStatement bankSampleInformation(const BankSampleStatement& statement, BankInformationBank bank,
                                             BankInformationBreak broken = BankInformationBreak::None,
                                             int rowsFirst = 14, int rowsOther = 22);

enum class BankPostaBreak { None, TwoAccounts, NoNumber, SkippedRow, TwoPartnerAccounts, NoPaymentCode, BlankCredit,
                            NoOpening, WrongTotal };

// Poštanska štedionica: totals on the first page's left, then numbered rows of two lines.
BankSamplePdfStatement bankSamplePosta(const BankSampleStatement& statement,
                                       BankPostaBreak broken = BankPostaBreak::None);

enum class BankMt940Break { None, TwoAccounts, NoNumber, WrongCount, TwoRowAmounts, WrongTotal };

// The UniCredit "Izvodi MT940" printout: rows found by their value date, three lines each, free to
// run over a page break.
BankSamplePdfStatement bankSampleMt940(const BankSampleStatement& statement,
                                       BankMt940Break broken = BankMt940Break::None);

enum class BankAddikoBreak { None, TwoAccounts, NoNumber, TwoClosingBlocks, UnknownKind, TwoPartnerAccounts, NoRef,
                             TwoValueDates, BothZero, BadNumbering, NoClosing, WrongCount, BlankCredit, WrongTotal,
                             NegativeClosing };

// The Addiko report on executed payment orders: debit and credit orders numbered apart, a "REF:"
// line closing each order, the order counts and a closing block of four amounts at the end.
BankSamplePdfStatement bankSampleAddiko(const BankSampleStatement& statement,
                                        BankAddikoBreak broken = BankAddikoBreak::None);

enum class BankErsteBreak { None, TwoAccounts, NoPib, NoNumber, SkippedRow, NoPartnerAccount, TwoPartnerAccounts,
                            NoCode, TwoPibs, FtReference, WrongTotal };

// Erste's "IZVOD TEKUĆEG RAČUNA" in its Halcom form (every row with a partner account, a code and
// two reference lines).
BankSamplePdfStatement bankSampleHalcomErste(const BankSampleStatement& statement,
                                             BankErsteBreak broken = BankErsteBreak::None);
// Erste's statement with the "KRATAK PREGLED PROMENA" summary.
BankSamplePdfStatement bankSampleErste(const BankSampleStatement& statement, BankErsteBreak broken = BankErsteBreak::None);

enum class BankUnicreditBreak { None, SplitNumbers, SplitCodes, TwoAccounts, NoNumber, SkippedRow, BadSplit,
                                TwoPartnerAccounts, TwoOpenings, TwoRowDebits, WrongTotal };

// The UniCredit landscape statement: six-digit row numbers, debits printed with a minus sign,
// references and descriptions over two lines; `SplitNumbers` and `SplitCodes` print the last digit
// of row numbers and payment codes at the start of the next column, as the bank's PDFs come out.
BankSamplePdfStatement bankSampleUnicredit(const BankSampleStatement& statement,
                                           BankUnicreditBreak broken = BankUnicreditBreak::None);

enum class BankOtpBreak { None, TwoAccountForms, NoNumber, NoOpening, SkippedRow, TwoPartnerAccounts, EmptyDebit,
                          TwoCodes, WrongTotal };

// The OTP statement: the classic variant ("Izvod banke za komitenta", portrait table) or the
// business one (totals at the right, items above 61 % of the page).
BankSamplePdfStatement bankSampleOtp(const BankSampleStatement& statement, bool classic,
                                     BankOtpBreak broken = BankOtpBreak::None);

enum class BankAikBreak { None, Letter, TwoAccountForms, NoPib, NoNumber, NoEquals, SkippedRow, TwoPartnerAccounts,
                          TwoRowCredits, TwoCodes, WrongTotal };

// The AIK current-account statement: every amount with a leading "=", the description after
// "/BNF/" in the partner column; `Letter` draws it on US Letter pages.
BankSamplePdfStatement bankSampleAik(const BankSampleStatement& statement, BankAikBreak broken = BankAikBreak::None);

enum class BankAssecoBreak { None, ContinuedClosing, BothReferences, NoAccount, NoNumber, TwoSummaries, SkippedRow,
                             TwoPartnerAccounts, NoNalog, TwoCreditReferences, NoDatum, TwoCodes, TwoValueDates,
                             NoSummary, ContinuationOtherAccount, WrongCount, WrongTotal };

// The AIK statement printed on the Asseco system: item blocks of six lines (partner, account,
// "Nalog:" with the code, description, "Poziv" reference, "Datum" value date) and a closing summary;
// `ContinuedClosing` prints the closing balance on one more page.
BankSamplePdfStatement bankSampleAikAsseco(const BankSampleStatement& statement,
                                           BankAssecoBreak broken = BankAssecoBreak::None);

enum class BankIntesaBreak { None, SplitAccounts, TwoAccounts, NoNumber, NoPib, SkippedRow, TwoPartnerAccounts, TwoCodes,
                             EmptyCredit, WrongTotal };

// The Intesa statement: the old portrait layout ("IZVOD BR.", row numbers without a point) or the
// landscape one (row numbers "1.", both amount cells printed). `SplitAccounts` prints partner
// accounts in two touching pieces.
BankSamplePdfStatement bankSampleIntesa(const BankSampleStatement& statement, bool old,
                                        BankIntesaBreak broken = BankIntesaBreak::None);

// The landscape Intesa statement as the OCR reader expects it: fields at fixed places, the item
// rows between horizontal rules. Texts are plain ASCII so that the OCR program's English model
// reads them back exactly. Draw it with bankSampleImagePdf for a scanned statement.
// Three items of a scanned statement (one debit, two credits) in texts the OCR program's English
// model reads exactly, for the firm of `pib` on `date`.
BankSampleStatement bankSampleScanStatement(const QString& pib = QStringLiteral("101234567"),
                                            const QString& date = QStringLiteral("2024-03-05"));

// What a broken variant of the scanned Intesa statement gets wrong; each fails with its own
// message once the OCR program has read it.
enum class BankIntesaScanBreak { None, NoDate, ShortPib, OneCount, TooManyItems, NoRules, NarrowRows, SkippedRow,
                                 TwoPartnerAccounts, ShortAccount, BadControlDigits, ShortCode, MissingItem, WrongClosing };
BankSamplePdfStatement bankSampleIntesaScan(const BankSampleStatement& statement,
                                            BankIntesaScanBreak broken = BankIntesaScanBreak::None);

} // namespace zuv::test
