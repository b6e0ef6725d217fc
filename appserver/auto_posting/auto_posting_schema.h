#pragma once

// The automatic posting tables of one firm year, shared by the endpoint family and the demo firm.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantList>

namespace zuv::sql {
class Database;
}

namespace zuv::appserver {

class RequestContext;
struct Reply;

// ap_batches, ap_batch_orders, ap_posted, ap_results (the written groups), ap_rules,
// ap_settings, ap_revisions and ap_numbering (what the workstation prepares with); the headers'
// nalog, status and has_items where an older database lacks them.
void ensureAutoPostingTables(sql::Database& firmYearDb);
// ap_deleted_docs, ap_deleted_rows and the deletion groups' columns of ap_batches.
void ensureAutoPostingDeletionTables(sql::Database& firmYearDb);

// The digits of a text, in order (PIBs and account numbers as they are compared).
QString autoPostingDigits(const QString& text);

// The stored revision of "rules:FIRM", "rules:USER" or "settings" ("0" before the first save),
// and the next one, made current.
QString autoPostingRevision(sql::Database& firmYearDb, const QString& name);
QString bumpAutoPostingRevision(sql::Database& firmYearDb, const QString& name);

// The firm's settings document as settings/read gives it to every source but BANK: each section
// under its name, the sections as `rules` [{section, values}] and the `revision` a save must present.
QJsonObject autoPostingFirmSettings(const QJsonObject& firmDocument);
// POST /auto-posting/settings/save for every source but BANK.
Reply autoPostingSettingsSave(RequestContext& ctx);
// Refuses (400, with the setting's label) a section's value that the setup schema does not allow:
// a check box that is not true or false, a text over its limit or outside its choices, a table
// that is not a list of rows or a cell over its column's limit. Keys the schema does not name are
// kept as they are.
void checkAutoPostingSetupValues(const QString& section, const QJsonObject& values);
// ap_templates(owner, revision, templates_json) in the central database: each user's library.
void ensureAutoPostingTemplateTable(sql::Database& central);
// The application letter a source needs: e-invoices "e", received receipts "x", bank statements
// "F" (financial application), fiscal sales "R" (goods application); 400 for any other code.
QString autoPostingSourceLetter(const QString& source);
// The body's `source` is one the operator posts (its application letter), else 400 or 403.
void requireAutoPostingSourceLetter(RequestContext& ctx);

// A posting group: opened for the operator and the source, it records every financial order it
// wrote into (`created` when the group opened it) and every document it posted, which
// undo/preview lists and undo/apply takes back.
qint64 openAutoPostingBatch(sql::Database& firmYearDb, const QString& operId, const QString& source);
void recordAutoPostingBatchOrder(sql::Database& firmYearDb, qint64 batch, const QString& vnal, const QString& nalog, bool created);
struct PostedDocument
{
    QString source;
    QString id;
    QString vnal;
    QString nalog;
    QString document;
    QString partner;
    QString destination;
};
void recordAutoPostingPosted(sql::Database& firmYearDb, qint64 batch, const PostedDocument& posted);
// The ledger postings a group wrote into one financial order: the group's own ("ap:" and its
// number), and each bank statement's, whose lines carry the statement as their posting.
QStringList autoPostingBatchPostings(sql::Database& firmYearDb, qint64 batch, const QString& vnal, const QString& nalog);

// A document that a deletion group removed, and the rows of one table (a fixed condition with its
// parameters) kept with it for the undo.
struct DeletedDocument
{
    QString source;
    QString id;
    QString document;
    QString partner;
};
struct DeletedRows
{
    QString table;
    QString where;
    QVariantList args;
};
void keepDeletedForUndo(sql::Database& firmYearDb, qint64 group, const DeletedDocument& document,
                        const QList<DeletedRows>& rows);
// The open deletion group named by the request's `delete_batch`, 0 when it names none; a group
// that is not open is refused with 409.
qint64 autoPostingOpenDeletionGroup(RequestContext& ctx, sql::Database& firmYearDb);
// Whether the group already removed that document (a repeated delete changes nothing).
bool autoPostingDeletedInGroup(sql::Database& firmYearDb, qint64 group, const QString& source, const QString& id);
// undo/preview and undo/apply of a deletion group.
QJsonObject deletionUndoPreview(sql::Database& firmYearDb, qint64 group);
QJsonObject deletionUndoApply(sql::Database& firmYearDb, qint64 group);

// A document posted into that order goes back to the container: its source (SEF, OUT, FISK) is
// marked unposted and forgets its posting record, so it is offered for posting again. The caller
// removes its ledger lines. False when the source was not posted into that order.
bool autoPostingReturnSource(sql::Database& firmYearDb, const QString& firmId, const QString& source, const QString& id,
                             const QString& vnal, const QString& nalog);

} // namespace zuv::appserver
