#pragma once

// The firm year's one ledger, fin_glk. Every module that posts (goods, automatic posting, bank
// statements, and the demo firm) writes its lines through writeLedgerPosting and takes them back
// through deleteLedgerPosting, so that each line knows the posting that wrote it (`priprema`), its
// partner (`subanal`) and its source document (`izvor`), and no order is written out of balance.

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zuv::sql {
class Database;
}

namespace zuv::appserver {

// One line as a posting hands it over. Amounts are decimal texts; an empty one is zero. A line
// without its number (rbr 0) is numbered after the order's last line.
struct LedgerLine
{
    QString vnal;
    QString nalog;
    qint64 rbr = 0;
    QString konto;
    QString sifoj;
    QString subanal;
    QString brdok;
    QString vk;
    QString datum;
    QString datval;
    QString datprij;
    QString vdRob;
    QString dug;
    QString pot;
    QString vdug;
    QString vpot;
    QString popdvStav;
    QString izvor;
    // The item's further fields the finance window enters (kLedgerDetailColumns), as text.
    QHash<QString, QString> details;
};

// The item fields beyond the posting's own that the ledger keeps, by their column names.
const QStringList& ledgerDetailColumns();

struct LedgerPosting
{
    QString id;       // the posting that writes: a goods preparation, "ap:<batch>", a statement
    QString status;   // "*" for lines of an officialised order
    std::vector<LedgerLine> lines;
    // An order entered by hand is out of balance between its items; it is checked when it is
    // officialised instead.
    bool requireBalance = true;
};

// The most lines one posting may write: a larger goods range is posted in parts. A caller that
// holds the lines still unparsed refuses more with requireLedgerLineCount before reading them.
inline constexpr qsizetype kLedgerMaxLines = 50000;
void requireLedgerLineCount(qsizetype lines);

// fin_glk with its posting, partner and source columns; an older ledger gains them, and the
// automatic posting's former order lines (ap_order_rows) move into it once.
void ensureLedgerTables(sql::Database& firmYearDb);

// Checks every line, then writes them all, inside the caller's transaction: an account must be in
// the firm's chart, and each order's debit must equal its credit exactly as the ledger keeps the
// amounts. Every order written into has its header (f_nalog) after it: one is opened with the
// posting's status, and the lines follow the status of an order that already had lines. Fails with HttpError (400, 409, 413) and writes nothing. Returns the lines written.
qsizetype writeLedgerPosting(sql::Database& firmYearDb, const LedgerPosting& posting);

// Deletes the lines that posting wrote, only those of one order when nalog is given; returns how
// many went.
int deleteLedgerPosting(sql::Database& firmYearDb, const QString& posting, const QString& vnal = {},
                        const QString& nalog = {});

// Deletes an order's header once no line is left in it (the order a posting opened goes back with
// the posting), recording the removal for the clients' synchronisation under `rev`; returns whether
// a header went. An order that still holds lines keeps its header.
bool deleteEmptyLedgerOrder(sql::Database& firmYearDb, const QString& vnal, const QString& nalog, qint64 rev);

// Removes one line of an order; returns the posting that wrote it, or nothing when there was no
// such line.
std::optional<QString> deleteLedgerLine(sql::Database& firmYearDb, const QString& vnal, const QString& nalog, qint64 rbr);

// Moves the numbers of an order's lines from `fromRbr` on by `delta` (room for an inserted line,
// or the gap of a removed one closed).
void shiftLedgerLines(sql::Database& firmYearDb, const QString& vnal, const QString& nalog, qint64 fromRbr, qint64 delta);

// Every line of an order follows its header's status.
void setLedgerOrderStatus(sql::Database& firmYearDb, const QString& vnal, const QString& nalog, const QString& status);

// What became of an order since a posting wrote into it, as keepLedgerPostingPrint recorded it.
enum class LedgerOrderState { AsPosted, Official, Changed };

// Records what every order the posting wrote into holds now, for a later ledgerOrderSincePosting;
// a posting that can be taken back calls it once it has written everything.
void keepLedgerPostingPrint(sql::Database& firmYearDb, const QString& posting);

// Whether the order is officialised, or its lines differ from what the posting left (an item
// edited, added or removed in finance since); a posting without a record counts as unchanged.
LedgerOrderState ledgerOrderSincePosting(sql::Database& firmYearDb, const QString& posting, const QString& vnal, const QString& nalog);

// Writes the same descriptive values (brdok, vk, datum, datval only) into every line of an order.
void setLedgerOrderFields(sql::Database& firmYearDb, const QString& vnal, const QString& nalog, const QHash<QString, QString>& values);

// An order's lines as stored, by their numbers, in the form a posting hands them over.
std::vector<LedgerLine> readLedgerOrder(sql::Database& firmYearDb, const QString& vnal, const QString& nalog);

// Every line of an order moves to another order's key (a renumbered order), keeping its posting.
void moveLedgerOrder(sql::Database& firmYearDb, const QString& vnal, const QString& nalog, const QString& toVnal, const QString& toNalog);

// Removes an order's lines booked from one source document (`izvor`) and numbers the rest again
// from 1; returns how many went.
int deleteLedgerSource(sql::Database& firmYearDb, const QString& vnal, const QString& nalog, const QString& izvor);

} // namespace zuv::appserver
