#pragma once

// The firm-year register of e-invoices and the SEF side that the stand-in server plays: every
// document SEF holds for the firm with its status events per SEF day. A synchronisation moves a
// day's documents and events into the register `erac`; the workflow actions change both.

#include <QByteArray>
#include <QDate>
#include <QString>

namespace zuv::sql {
class Database;
}

namespace zuv::appserver {

class ServerState;

// A firm setting of an application ("erac", "zeva") as the settings keep it, in the firm's newest
// business year; the text of a JSON string without its quotes, empty when none is kept.
QString firmApplicationSetting(ServerState& server, const QString& firmId, const QString& apl, const QString& key);

// The next change stamp of the register (dt_last), greater than every one it holds.
QString eracNextChangeStamp(sql::Database& db);

// Creates the SEF-side tables, the jobs and the article links when missing.
void ensureEracTables(sql::Database& db);

// One document as SEF holds it: box "I" or "O", its UBL bytes and the day it reached SEF.
struct EracSefDocument
{
    QString eserv;
    QString box;
    QString id;
    QDate day;
    QByteArray xml;
    QString crf;
};

// Stores a document on the SEF side (replacing one with the same identity).
void putEracSefDocument(sql::Database& db, const EracSefDocument& document);
// Adds a status event of a document: status code and the 14-digit stamp yyyymmddhhmmss.
void addEracSefEvent(sql::Database& db, const QString& eserv, const QString& box, const QString& id,
                     const QString& status, const QString& stamp);
// Moves one SEF day's events (and the documents they name) into the register; the number of
// status changes written.
int applyEracSefDay(sql::Database& db, const QString& eserv, const QDate& day);
// Records that the synchronisation confirmed every day up to `day`.
void setEracLastCompletedDay(sql::Database& db, const QDate& day);

// The buyer's budget-user number of an outgoing document (its party identification "JBKJS:..."),
// empty for any other buyer.
QString eracBuyerJbkjs(const QByteArray& xml);

// The document as the register hands it out (XML2): embedded attachments replaced by references.
QByteArray eracReducedDocument(const QByteArray& xml, const QString& direction, const QString& id);

// A partner of a fixture document: PIB and name.
struct EracParty
{
    QString pib;
    QString name;
    QString jbkjs; // a budget user's number, written as its party identification "JBKJS:..."
};

// The fixture invoice of resources/sef/ with its number and issue date, the firm as the supplier
// (sent) or, with the parties turned round, as the buyer (received) and the partner on the other side.
QByteArray eracFixtureDocument(const QString& fixture, const QString& number, const QDate& issueDate, bool received,
                               const EracParty& firm, const EracParty& partner);

} // namespace zuv::appserver
