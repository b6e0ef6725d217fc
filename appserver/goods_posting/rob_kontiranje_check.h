#pragma once

// The server's own run of the goods posting over the tables of a preparation, and the comparison
// of what a workstation sends for acceptance with it: the ledger is written from the server's
// figures, never on the client's word.

#include <QJsonArray>
#include <QJsonObject>

namespace zuv {
struct TableDef;
namespace sql {
class Database;
}
} // namespace zuv

namespace zuv::appserver {

struct RobServerPosting
{
    QJsonArray lines;   // as the workstation sends them (PostingResult::payload)
    QJsonArray updates; // the POPDV positions the run chose for documents
};

// A code list as a workstation's own copy gives it to a run: the columns of its definition, the
// record key a number, every column the definition types as a date tagged when it is not blank.
QJsonArray robCachedCodeList(sql::Database& db, const TableDef& def);

// Runs the posting engine over the tables a preparation hands out (every code list the server's
// own), with the firm's global row and settings as a workstation completes them. HttpError 409
// with the run's failure or its first error.
RobServerPosting robServerPosting(QJsonObject tables, bool official);

// HttpError 409 "Stavke knjiženja se ne slažu sa obračunom servera: ..." naming the first line
// whose account, partner, organisational unit, amounts, POPDV position, document links or dates
// differ, or the first line one side has and the other has not.
void requireSamePostingLines(const QJsonArray& sent, const QJsonArray& own);

// HttpError 409 "Izmene dokumenata se ne slažu sa obračunom servera: ..." when the POPDV
// positions sent for documents are not those the server's run chose.
void requireSameDocumentUpdates(const QJsonArray& sent, const QJsonArray& own);

} // namespace zuv::appserver
