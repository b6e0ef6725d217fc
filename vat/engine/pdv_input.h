#pragma once

// PdvInput: the VAT snapshot the VAT page downloads (schemas, ledger, headers, dictionaries) as
// typed legacy tables. The ledger is the server's one ledger (fin_glk) as table GLK, the order
// headers F_NALOG, the code lists under their own names; every value is converted by the SQL type
// the snapshot's schema gives its field, amounts exactly from their decimal text.
//
//   PdvInput input(zuvParseJson(bytes).map());          // fails with ZuvError, nothing half made
//   auto glk = input.tables.value(u"GLK"_s);            // rows, fields in the row's order
//   ZuvRecord empty = input.emptyRecords.value(u"GLK"_s);

#include "legacy/interpreter/zuv_value.h"
#include "platform/zuv_ordered_json.h"

#include <QHash>
#include <QStringList>

#include <exception>
#include <vector>

namespace zuv {

// The VAT snapshot as the page keeps it: the stream's closing data, each ledger and order header
// row as its compact JSON text, in order, and the rows' fingerprints as the text of their list. A
// month can bring hundreds of thousands of rows: held as text they take about what the stream
// took, where a parsed tree took many times that. `data` keeps "headers", "ledger" and
// "row_fingerprints" as empty lists at their places, so that json() gives the bytes the whole
// snapshot had as one map.
struct PdvSnapshot
{
    ZuvJsonMap data;
    std::vector<QByteArray> headers;
    std::vector<QByteArray> ledger;
    QByteArray fingerprintsText; // "[...]", or empty when the snapshot has none

    // The rows' fingerprints, read from their text.
    ZuvJsonList fingerprints() const;

    // Moves the two row lists out of a whole snapshot (a row that is no object stays as it is, for
    // the reader to refuse).
    static PdvSnapshot fromMap(ZuvJsonMap whole);
    // The whole snapshot as one map again (small snapshots: tests, checks).
    ZuvJsonMap toMap() const;
    // zuvCompactJson of toMap(), written without making it.
    QByteArray json() const;
    // A row's compact text, as json() and the rows of fromMap() hold it.
    static QByteArray rowText(const ZuvJsonValue& row);
    // Compact JSON of `map` with the values of the keys in `raw` written as the JSON texts given.
    static QByteArray spliced(const ZuvJsonMap& map, const QHash<QString, QByteArray>& raw);
    const ZuvJsonValue* find(const QString& key) const { return data.find(key); }
};

class PdvInput
{
public:
    explicit PdvInput(const ZuvJsonMap& snapshot);
    // The ledger and the headers typed straight from their rows' texts, one row parsed at a time.
    explicit PdvInput(const PdvSnapshot& snapshot);

    // The tables of the snapshot's schemas, in its order.
    QStringList tableNames;
    QHash<QString, std::vector<ZuvRecord>> tables;
    // Every field of a table's schema, in schema order, with its empty value.
    QHash<QString, ZuvRecord> emptyRecords;

    // One value of field `field` of table `table` described by `description` (its member Type):
    // numbers exact, bit as logical, dates as the day of their first ten characters (so that no
    // time zone moves the day), everything else text.
    static ZuvValue decode(const QString& table, const QString& field, const ZuvJsonMap& description,
                           const ZuvJsonValue& value);

private:
    void build(const ZuvJsonMap& snapshot, const PdvSnapshot* rows);
};

// The failed download of the SEF input invoices that a VAT review needs: the fixed message, and
// the step, the call and the cause's safe details as the details.
class PdvInputDownloadFailure : public std::exception
{
public:
    // `causeDetails`: the lines about the cause that are safe to show.
    explicit PdvInputDownloadFailure(const QString& causeDetails);
    const QString& message() const { return m_message; }
    const QString& details() const { return m_details; }
    const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    QString m_details;
    std::string m_utf8;
};

// The text with each Serbian Cyrillic letter in its Latin form without diacritics (Ђ Dj, Љ Lj,
// Њ Nj, Џ Dz, Ж Z, Ч C, Ћ C, Ш S ...); every other character unchanged.
QString pdvWorkflowAscii(const QString& text);

} // namespace zuv
