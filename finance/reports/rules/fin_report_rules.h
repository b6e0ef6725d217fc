#pragma once

// The rules the finance ledger reports share between the workstation and the server, without
// widgets: amounts read from loose text, the trial balance's special accounts (their rows, their
// file, the grammar of their formulas and conditions, the "$" references kept right when rows move)
// and the evaluation of such a list over account sums. The dialog checks a row with the same parser
// the server evaluates it with; nothing of a formula ever reaches SQL.

#include "platform/decimal/zuv_decimal.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

namespace zuv::finance {

// An amount as a report reply or a user sends it: a JSON number by its shortest text, a text with
// "," as the decimal mark once a comma is in it (points then group thousands: "1.234,56" is
// 1234.56), otherwise "." as the mark. Nothing, or what is no number, is none.
std::optional<ZuvDecimal> finReadAmount(const QString& text);
ZuvDecimal finAmountOf(const QJsonValue& value);

// One row of the special accounts list.
struct FinPosebnoKonto
{
    int rbr = 0;
    QString konto;
    QString opis;
    QString uslov;
    bool showPs = true;
    bool showPromet = true;
    bool showUkupno = true;
    QString textColor;
    bool bold = false;
    bool italic = false;

    // The stored form: the ten keys in their order.
    QJsonObject toJson() const;
    // One array element (a text is the oldest form: the account alone); position is 1-based.
    static FinPosebnoKonto fromJson(const QJsonValue& element, int position);
    bool operator==(const FinPosebnoKonto&) const = default;
};

using FinPosebnaKonta = QList<FinPosebnoKonto>;

struct FinPosebnaKontaFile
{
    FinPosebnaKonta rows;      // sorted by number, numbered 1..n
    bool needsWriteBack = false; // strings or rows without "rbr" were read: store the object form
};

// The file's content read; none when it is not a JSON array (the caller then keeps what it has).
std::optional<FinPosebnaKontaFile> finReadPosebnaKonta(const QByteArray& json);
QByteArray finWritePosebnaKonta(const FinPosebnaKonta& rows);
// "bruto_bilans_posebna_konta_" + firm (+ "_" + year) + ".json", every character that is not a
// digit, an ASCII letter, "_" or "-" made "_".
QString finPosebnaKontaFileName(const QString& firmId, const QString& year = {});

// The account formula as stored (upper case, no spaces, a leading "+" dropped), none when invalid.
std::optional<QString> finNormalizeKonto(const QString& text);
// The display condition as stored ("!=" becomes "<>"), none when invalid.
std::optional<QString> finNormalizeCondition(const QString& text);
QString finKontoExplanation(const QString& konto);

inline const QString& finKontoErrorText()
{
    static const QString t = QStringLiteral("Konto može biti prazan ili formula sa + / -. Dozvoljeni primeri: 2040, 6#, 2040%, 6#-5#, 4$-5$.");
    return t;
}
inline const QString& finConditionErrorText()
{
    static const QString t = QStringLiteral("Uslov nije ispravan. Primer: 6$-7$ >= 0. Dozvoljeni operatori: =, <>, >, <, >=, <=.");
    return t;
}

// Every "n$" in the text whose n is at least threshold moves by delta (kept within 1..999999).
QString finShiftDollar(const QString& text, int threshold, int delta);
// The row numbers ("$") an account or condition names.
QList<int> finDollarReferences(const QString& text);
void finRenumber(FinPosebnaKonta& rows);
// A new empty row at position p (0-based); references to p+1 and later follow.
void finInsertRow(FinPosebnaKonta& rows, int position);
// Removes row i; references to it and later rows move up by one (kept at least 1). False when i
// lies outside the list.
bool finDeleteRow(FinPosebnaKonta& rows, int position);
// Moves row i by d (-1 up, +1 down) when both lie in the list; only the numbering changes, the
// references stay as typed. False when nothing moved.
bool finMoveRow(FinPosebnaKonta& rows, int position, int delta);
// The fourteen rows offered for an empty list.
FinPosebnaKonta finPosebnaKontaSuggestion();

// One term of a formula.
struct FinFormulaTerm
{
    enum class Kind { Exact, Prefix, Level, Row };
    int sign = 1;
    Kind kind = Kind::Exact;
    QString code; // the account without "%" / "#"
    int row = 0;  // Kind::Row
};
// The terms of a normalised account formula; none when invalid, no terms for an empty one.
std::optional<QList<FinFormulaTerm>> finParseFormula(const QString& konto);

struct FinCondition
{
    QList<FinFormulaTerm> left; // row references only
    QString op;                 // ">=", "<=", "<>", "=", ">", "<"
    ZuvDecimal number;
};
std::optional<FinCondition> finParseCondition(const QString& uslov);

// The four column groups of a trial balance line, each debit and credit.
struct FinBalance
{
    ZuvDecimal psDug, psPot, prDug, prPot;
    FinBalance& operator+=(const FinBalance& o);
    ZuvDecimal tDug() const { return psDug + prDug; }
    ZuvDecimal tPot() const { return psPot + prPot; }
    // Debit minus credit of the total.
    ZuvDecimal saldo() const { return tDug() - tPot(); }
};

// One evaluated special row.
struct FinPosebniRed
{
    const FinPosebnoKonto* item = nullptr;
    bool shown = true;
    bool blank = false; // an empty account: a blank or comment row
    // Net (debit minus credit) of each group, the formula's signs applied; shown on the side it falls.
    ZuvDecimal psNet, prNet, tNet;
    qint64 brojac = 0;
};

// The list evaluated: accountSum gives the balance of the accounts a term names (exact, beginning
// with, at a level) and their count of items. A "$" to a missing row or a cycle of "$" fails with
// AppError naming the rows.
struct FinAccountSum
{
    FinBalance balance;
    qint64 brojac = 0;
};
QList<FinPosebniRed> finEvaluatePosebnaKonta(const FinPosebnaKonta& rows,
                                             const std::function<FinAccountSum(const FinFormulaTerm&)>& accountSum);

} // namespace zuv::finance
