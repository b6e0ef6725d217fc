#include "bank/bank_companion_items.h"

#include "bank/bank_companion_checks.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace zuv {

namespace {

enum class Side { Debit, Credit, Unknown };

// One item row of the PDF: a line that prints an amount, with the partner's account when it names one.
struct PdfRow
{
    QString account; // normalised; empty when the line names none
    QStringList words; // as printed: an account of no known form is found among them
    qint64 amount = 0;
    Side side = Side::Unknown;
    bool used = false;
};

using Line = QList<const BankPdfWord*>;

// The page's lines as BankPdfPage::join makes them: by vertical centre, each by its left edges.
QList<Line> linesOf(const BankPdfPage& page)
{
    Line sorted;
    for (const BankPdfWord& word : page.words())
        sorted.append(&word);
    std::stable_sort(sorted.begin(), sorted.end(), [](const BankPdfWord* a, const BankPdfWord* b) { return a->centreY() < b->centreY(); });
    QList<Line> lines;
    for (const BankPdfWord* word : sorted) {
        if (!lines.isEmpty() && std::abs(word->centreY() - lines.last().first()->centreY()) <= 3)
            lines.last().append(word);
        else
            lines.append({word});
    }
    for (Line& line : lines)
        std::stable_sort(line.begin(), line.end(), [](const BankPdfWord* a, const BankPdfWord* b) { return a->left < b->left; });
    return lines;
}

std::optional<qint64> amountOf(const QString& word)
{
    static const QRegularExpression amount(QStringLiteral("^-?(?:\\d+[.,])*\\d+[.,]\\d{2}$"));
    if (!amount.match(word).hasMatch())
        return std::nullopt;
    try {
        return BankStatement::money(word);
    } catch (const BankFormatError&) {
        return std::nullopt; // a figure of another form is no amount
    }
}

std::optional<QString> accountOf(const QString& word)
{
    static const QRegularExpression account(QStringLiteral("^(?:\\d{3}-\\d{1,13}-\\d{2}|\\d{3}-\\d{15}|\\d{18})$"));
    if (!account.match(word).hasMatch())
        return std::nullopt;
    try {
        return BankStatement::normalizeAccount(word);
    } catch (const BankFormatError&) {
        return std::nullopt; // a number of another form is no account
    }
}

Side headingSide(QString word)
{
    word = word.toLower();
    while (!word.isEmpty() && !word.back().isLetter())
        word.chop(1);
    static const QStringList debit{QStringLiteral("duguje"), QStringLiteral("dugovna"), QStringLiteral("zaduženje"),
                                   QStringLiteral("zaduzenje"), QStringLiteral("isplata"), QStringLiteral("isplate")};
    static const QStringList credit{QStringLiteral("potražuje"), QStringLiteral("potrazuje"), QStringLiteral("potražna"),
                                    QStringLiteral("odobrenje"), QStringLiteral("uplata"), QStringLiteral("uplate")};
    if (debit.contains(word))
        return Side::Debit;
    if (credit.contains(word))
        return Side::Credit;
    return Side::Unknown;
}

// Where the columns of the two sides stand, from the last heading line above (one that names both
// sides and prints no amount).
struct Columns
{
    double debit = 0;
    double credit = 0;
};

std::optional<Columns> headingOf(const Line& line)
{
    std::optional<double> debit, credit;
    for (const BankPdfWord* word : line) {
        if (amountOf(word->text))
            return std::nullopt;
        const Side side = headingSide(word->text);
        if (side == Side::Debit && !debit)
            debit = word->centreX();
        else if (side == Side::Credit && !credit)
            credit = word->centreX();
    }
    if (!debit || !credit)
        return std::nullopt;
    return Columns{*debit, *credit};
}

// The row a line prints: its amount and side under the columns of a heading; without one, of two
// amounts the first is the debit and the second the credit (the one that is not zero counts), and
// a single amount is a debit when it carries a minus.
std::optional<PdfRow> rowOf(const Line& line, const std::optional<Columns>& columns, const QString& ownAccount)
{
    PdfRow row;
    QList<std::pair<qint64, const BankPdfWord*>> amounts;
    for (const BankPdfWord* word : line) {
        row.words.append(word->text);
        if (const std::optional<qint64> amount = amountOf(word->text))
            amounts.append({*amount, word});
        else if (const std::optional<QString> account = accountOf(word->text); account && *account != ownAccount && row.account.isEmpty())
            row.account = *account;
    }
    if (amounts.isEmpty())
        return std::nullopt;
    if (columns) {
        double nearest = -1;
        for (const auto& [amount, word] : amounts) {
            if (amount == 0)
                continue;
            const double toDebit = std::abs(word->centreX() - columns->debit);
            const double toCredit = std::abs(word->centreX() - columns->credit);
            if (nearest < 0 || std::min(toDebit, toCredit) < nearest) {
                nearest = std::min(toDebit, toCredit);
                row.amount = std::llabs(amount);
                row.side = toDebit <= toCredit ? Side::Debit : Side::Credit;
            }
        }
        return nearest < 0 ? std::nullopt : std::optional<PdfRow>(row);
    }
    if (amounts.size() >= 2) {
        const qint64 debit = amounts[0].first, credit = amounts[1].first;
        if ((debit == 0) == (credit == 0))
            return std::nullopt;
        row.amount = std::llabs(debit != 0 ? debit : credit);
        row.side = debit != 0 ? Side::Debit : Side::Credit;
        return row;
    }
    row.amount = std::llabs(amounts[0].first);
    row.side = amounts[0].first < 0 ? Side::Debit : Side::Unknown;
    return row;
}

QList<PdfRow> rowsOf(const QList<BankPdfPage>& pages, const QString& ownAccount)
{
    QList<PdfRow> rows;
    for (const BankPdfPage& page : pages) {
        std::optional<Columns> columns;
        for (const Line& line : linesOf(page)) {
            if (const std::optional<Columns> heading = headingOf(line)) {
                columns = heading;
                continue;
            }
            if (std::optional<PdfRow> row = rowOf(line, columns, ownAccount))
                rows.append(*row);
        }
    }
    return rows;
}

qint64 integerOf(const BankMap& item, const char* key)
{
    const BankValue* value = item.find(QString::fromLatin1(key));
    if (!value || !value->isInteger())
        throw BankTypeError(QStringLiteral("Prateći fajl nije moguće očitati."));
    return value->toInteger();
}

// The item's partner account as the rows hold it, and whether a row shows it.
struct PartnerAccount
{
    QString written;
    QString normalised; // empty for an account of no known form

    bool shownIn(const PdfRow& row) const
    {
        if (written.isEmpty())
            return row.account.isEmpty();
        return normalised.isEmpty() ? row.words.contains(written) : row.account == normalised;
    }
};

PartnerAccount partnerAccountOf(const BankMap& item)
{
    const BankValue* value = item.find(QStringLiteral("partner_account"));
    PartnerAccount account{value && value->isText() ? value->text().trimmed() : QString(), {}};
    if (account.written.isEmpty())
        return account;
    try {
        account.normalised = BankStatement::normalizeAccount(account.written);
    } catch (const BankFormatError&) {
        // an account of no known form is looked for as written
    }
    return account;
}

} // namespace

void BankCompanionItems::confirm(const QList<BankPdfPage>& pages, const BankStatement& companion)
{
    QList<PdfRow> rows = rowsOf(pages, companion.account());
    BankList items = companion.items();
    std::stable_sort(items.begin(), items.end(), [](const BankValue& a, const BankValue& b) {
        const BankValue* x = a.map().find(QStringLiteral("sequence"));
        const BankValue* y = b.map().find(QStringLiteral("sequence"));
        return (x && x->isInteger() ? x->toInteger() : 0) < (y && y->isInteger() ? y->toInteger() : 0);
    });
    for (size_t i = 0; i < items.size(); ++i) {
        const BankMap& item = items[i].map();
        const qint64 debit = integerOf(item, "debit_minor");
        const qint64 amount = std::llabs(debit != 0 ? debit : integerOf(item, "credit_minor"));
        const Side side = debit != 0 ? Side::Debit : Side::Credit;
        const PartnerAccount account = partnerAccountOf(item);
        // A row that shows the item's side first; one whose side the PDF does not show after it.
        PdfRow* found = nullptr;
        for (const Side wanted : {side, Side::Unknown}) {
            for (PdfRow& row : rows) {
                if (!found && !row.used && row.amount == amount && row.side == wanted && account.shownIn(row))
                    found = &row;
            }
        }
        if (!found) {
            const BankValue shown(amount);
            const QString what = (side == Side::Debit ? QStringLiteral("duguje ") : QStringLiteral("potražuje "))
                + BankCompanionChecks::companionAmount(&shown) + (account.written.isEmpty() ? QString() : QStringLiteral(", račun ") + account.written);
            throw BankFormatError(QStringLiteral("Stavka %1 pratećeg fajla (%2) nije potvrđena u PDF-u.").arg(i + 1).arg(what));
        }
        found->used = true;
    }
}

} // namespace zuv
