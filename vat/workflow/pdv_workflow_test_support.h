#pragma once

// A small firm for the recapitulation run's tests: a calculation result of four book rows, a
// report snapshot of March, the firm's programs in memory and its rules file.

#include "legacy/data/dbf.h"
#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_sources.h"
#include "vat/engine/pdv_calculation_result.h"
#include "vat/engine/pdv_sources.h"
#include "vat/workflow/pdv_report_snapshot.h"
#include "vat/workflow/pdv_saved_arrays.h"
#include "vat/workflow/pdv_workflow_runtime.h"

#include <QHash>

#include <memory>
#include <string>

namespace zuv::pdv_workflow_test {

inline QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// A value as compact text: {a, b}, "text", numbers as written, .T./.F., NIL.
inline std::string legacyText(const ZuvValue& v)
{
    // The kinds are tested in turn and a kind not tested here ends as "?". Quotes inside a text
    // are not escaped, so the output is for comparing, not for parsing back.
    if (v.isNil())
        return "NIL";
    if (v.isLogical())
        return v.logical() ? ".T." : ".F.";
    if (v.isNumber())
        return v.number().toString().toStdString();
    if (v.isText())
        return '"' + v.text().toStdString() + '"';
    if (v.isArray()) {
        // Elements recurse through this same function, so nesting shows as it stands: the two
        // rules of rulesFile() print as {{"IR", 1}, {"UR", 2}}. An empty array prints as {}.
        std::string out = "{";
        const ZuvList& items = v.array()->items;
        for (size_t i = 0; i < items.size(); ++i)
            out += (i ? ", " : "") + legacyText(items[i]);
        return out + "}";
    }
    return "?";
}

// Program texts keyed by bare upper-case file name. Lookups pass through clean(), but direct
// inserts into files do not, so a test has to insert keys already in that form.
class MemorySources : public ZuvSources
{
public:
    QString read(const QString& name) override
    {
        const auto it = files.constFind(clean(name));
        if (it == files.constEnd())
            throw ZuvError(QStringLiteral("Nije pronađen izveštaj: ") + name);
        // Counted after the missing check, so a failed read leaves no entry and the count equals
        // the texts handed out under that name.
        ++reads[clean(name)];
        return *it;
    }
    // Finds a name without counting a read. The cleaned name it returns can go straight to read(),
    // since cleaning it again changes nothing.
    std::optional<QString> resolve(const QString& name) override
    {
        if (!files.contains(clean(name)))
            return std::nullopt;
        return clean(name);
    }
    // Drops the folders and the letter case: "\pdv\pdv_rkup.cmd" becomes "PDV_RKUP.CMD". Two
    // programs of one file name in different folders therefore share an entry.
    static QString clean(QString name)
    {
        // Backslashes are turned first because the split below knows just the forward slash.
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        return name.section(QLatin1Char('/'), -1).toUpper();
    }
    QHash<QString, QString> files;
    // Successful reads by cleaned name, for tests that check how often a program was loaded.
    QHash<QString, int> reads;
};

// The ledger and the headers join on VNAL and NALOG: the two rows of 10/1 share one header and the
// PS/1 row has its own. A new ledger row with another pair needs its header too.
inline QByteArray snapshotReply()
{
    return R"j({"source_sha256": ")j" + QByteArray(64, 'b') + R"j(", "service": "D", "pib": "123456789",
      "parameters": {"date_from": "2026-03-01", "date_to": "2026-03-31"},
      "input": {"schemas": {
          "GLK": {"VNAL": {"Type": "varchar(2)"}, "NALOG": {"Type": "varchar(8)"}, "RBR": {"Type": "int(11)"},
                  "KONTO": {"Type": "varchar(10)"}, "DUG": {"Type": "decimal(15,2)"}, "POT": {"Type": "decimal(15,2)"}},
          "F_NALOG": {"VNAL": {"Type": "varchar(2)"}, "NALOG": {"Type": "varchar(8)"}, "DATUM": {"Type": "date"},
                      "STATUS": {"Type": "varchar(1)"}}},
        "ledger": [
          {"VNAL": "10", "NALOG": "1", "RBR": 1, "KONTO": "2040", "DUG": "1200.00", "POT": "0"},
          {"VNAL": "10", "NALOG": "1", "RBR": 2, "KONTO": "4700", "DUG": "0", "POT": "200.00"},
          {"VNAL": "PS", "NALOG": "1", "RBR": 1, "KONTO": "4700", "DUG": "0", "POT": "50.00"}],
        "headers": [{"VNAL": "10", "NALOG": "1", "DATUM": "2026-03-10", "STATUS": "K"},
                    {"VNAL": "PS", "NALOG": "1", "DATUM": "2026-03-01", "STATUS": "K"}],
        "dictionaries": {},
        "report_variables": {"G_PIB": "123456789"},
        "legacy_variables": {"G_FNAME": "Demo d.o.o."}},
      "documents": {"UBL:7": {"path": "\\dok\\ubl7.xml", "xml": "<Invoice><ID>7</ID></Invoice>"},
                    "PE:1": {"path": "/dok/pe1.json", "document": {"IndividualVatId": 1, "Status": "Recorded"}}}})j";
}

// Rows alternate IR and UR and are numbered from 1, so the third row is IR with RBR 3 and BRDOK
// F-3. SEF_VEZE starts empty in each row.
inline std::shared_ptr<const PdvCalculationResult> bookRows()
{
    // The names here and in the records below must agree, as the result receives the field list
    // and the values separately.
    QList<ZuvField> fields{ZuvField::from(s("TIP"), s("C"), 2, 0), ZuvField::from(s("RBR"), s("N"), 5, 0),
                           ZuvField::from(s("BRDOK"), s("C"), 20, 0), ZuvField::from(s("SEF_VEZE"), s("C"), 40, 0),
                           ZuvField::from(s("OSN18"), s("N"), 15, 2)};
    std::vector<ZuvRecord> rows;
    const char* tips[] = {"IR", "UR", "IR", "UR"};
    for (int i = 0; i < 4; ++i)
        rows.push_back(zuvNewRecord({{s("TIP"), ZuvValue(s(tips[i]))},
                                     {s("RBR"), ZuvValue(i + 1)},
                                     {s("BRDOK"), ZuvValue(QStringLiteral("F-%1").arg(i + 1))},
                                     {s("SEF_VEZE"), ZuvValue(QString())},
                                     {s("OSN18"), ZuvValue(ZuvNumber::fromInt(10000 * (i + 1), 2))}}));
    return std::make_shared<const PdvCalculationResult>(fields, rows, std::vector<ZuvRecord>{}, QStringList{},
                                                        QMap<QString, QString>{});
}

// The rules file as the firm keeps it: the legacy binary array of two rules.
inline QByteArray rulesFile()
{
    // Encoded with the program's own PdvSavedArrays, so the bytes follow that format if it
    // changes. The array is {{"IR", 1}, {"UR", 2}}.
    return PdvSavedArrays::encode(ZuvValue(zuvNewArray({ZuvValue(zuvNewArray({ZuvValue(s("IR")), ZuvValue(1)})),
                                                        ZuvValue(zuvNewArray({ZuvValue(s("UR")), ZuvValue(2)}))})));
}

// The callbacks made by setup() capture this object's address. A copied or moved Firm does not
// take them along: they still read the Firm that made them.
struct Firm
{
    std::shared_ptr<MemorySources> programs = std::make_shared<MemorySources>();
    // readBinary looks names up exactly as given, without changing case or cutting folders, so a
    // key must match the requested name letter for letter.
    QHash<QString, QByteArray> binaries{{s("PDV_REKS.VAR"), rulesFile()}};
    // readSystem upper-cases the requested name before the lookup, so keys here have to be upper
    // case.
    QHash<QString, QString> system{{s("PDV.TXT"), s("prva\r\ndruga")}};
    QStringList statuses;
    // Read anew at each isCancelled call, so a test can set it in the middle of a run, for
    // instance from another callback.
    bool abandoned = false;
    // Both dates enter the variables when setup() runs; later changes do not reach a setup already
    // made. They do not move the snapshot, whose period is fixed to March 2026.
    QDate from{2026, 3, 1};
    QDate to{2026, 3, 31};
    PdvNativeTables native;

    Firm()
    {
        // A minimal program that loads the rules and saves their number: with the two rules of
        // rulesFile() it saves the array {2}, which shows that both the load and the save took
        // place.
        programs->files.insert(s("PDV_RKUP.CMD"), s("PARAM cFile\n"
                                                    "aRules := LOAD_FARR(cFile, 'FIX')\n"
                                                    "SAVE_FARR('/pdv/rkup.var', '', {Len(aRules)})\n"
                                                    "RETURN .T.\n"));
        // Evaluates an expression inside a command, where the run's functions are in place.
        programs->files.insert(s("T_EVAL.CMD"), s("PARAM cExpr\nRETURN &cExpr\n"));
    }

    PdvWorkflowSetup setup()
    {
        PdvWorkflowSetup setup;
        // A new result for each call, so setups do not share book rows.
        setup.result = bookRows();
        setup.snapshot = std::make_shared<PdvReportSnapshot>(zuvParseJson(snapshotReply()).map(), s("2026-03-01"),
                                                             s("2026-03-31"));
        // The pointer is shared rather than the texts copied, so reads are counted in this Firm's
        // own programs object.
        setup.sources = std::make_shared<PdvProgramSources>(programs, false);
        // A missing file gives nullopt, which keeps it apart from a file that exists and is empty.
        setup.readBinary = [this](const QString& name) -> std::optional<QByteArray> {
            const auto it = binaries.constFind(name);
            if (it == binaries.constEnd())
                return std::nullopt;
            return *it;
        };
        // Unlike readBinary, a missing system text throws, and the message carries the name as it
        // was asked for.
        setup.readSystem = [this](const QString& name) -> QString {
            const auto it = system.constFind(name.toUpper());
            if (it == system.constEnd())
                throw ZuvError(s("Nedostaje SYS/") + name);
            return *it;
        };
        // POS_GOD is the year of the start date as text, "2026" by default. G_PIB and G_FNAME
        // repeat the values in snapshotReply(), so a change to one belongs in both.
        setup.variables = {{s("I_DOD"), ZuvValue(from)},
                           {s("I_DDO"), ZuvValue(to)},
                           {s("G_PIB"), ZuvValue(s("123456789"))},
                           {s("POS_GOD"), ZuvValue(QString::number(from.year()))},
                           {s("G_FNAME"), ZuvValue(s("Demo d.o.o."))}};
        setup.isCancelled = [this] { return abandoned; };
        setup.onStatus = [this](const QString& text) { statuses.append(text); };
        setup.native = native;
        return setup;
    }
};

// A book row of a calculation result as the recapitulation pass reads it (PDV_RKPA.CMD): its
// identity, one analytic position slot of nine, the state of its amounts.
struct BookRow
{
    const char* tip;
    const char* nalog;
    int rbr;
    const char* brdok;
    const char* sefBox;
    const char* sefId;
    // Fills two columns, POPDV_STAV and PDV_STP_1.
    const char* stp1;
    int sti1;
    // Ignored when passBooks is called with withUstat false.
    const char* ustat;
};

// Turns each BookRow into a full record; columns it does not carry, such as PIB, DAT_DOK and VK,
// get the same constants in every row. With withUstat false both the field and its value are left
// out, giving a book that lacks the column altogether. No rows gives a result with fields and no
// records.
inline std::shared_ptr<const PdvCalculationResult> passBooks(const std::vector<BookRow>& rows, bool withUstat = true)
{
    QList<ZuvField> fields{ZuvField::from(s("TIP"), s("C"), 2, 0),        ZuvField::from(s("NALOG"), s("C"), 8, 0),
                           ZuvField::from(s("RBR_U_NAL"), s("N"), 5, 0),  ZuvField::from(s("BRDOK"), s("C"), 20, 0),
                           ZuvField::from(s("PIB"), s("C"), 13, 0),       ZuvField::from(s("SEF_BOX"), s("C"), 2, 0),
                           ZuvField::from(s("SEF_ID"), s("C"), 40, 0),    ZuvField::from(s("DAT_DOK"), s("D"), 8, 0),
                           ZuvField::from(s("POPDV_STAV"), s("C"), 10, 0), ZuvField::from(s("OZNDOK"), s("C"), 5, 0),
                           ZuvField::from(s("VK"), s("C"), 5, 0),         ZuvField::from(s("SEF_VEZE"), s("C"), 40, 0)};
    // Text and amount alternate per slot, PDV_STP_1, PDV_STI_1, PDV_STP_2 and so on, and the value
    // loop below keeps that order.
    for (int i = 1; i <= 9; ++i) {
        fields.append(ZuvField::from(QStringLiteral("PDV_STP_%1").arg(i), s("C"), 10, 0));
        fields.append(ZuvField::from(QStringLiteral("PDV_STI_%1").arg(i), s("N"), 15, 2));
    }
    for (const char* amount : {"UOSN_O", "UPOR_O", "UOSN_P", "UPOR_P", "UIZNOS", "OSN18", "OSN8"})
        fields.append(ZuvField::from(s(amount), s("N"), 15, 2));
    if (withUstat)
        fields.append(ZuvField::from(s("USTAT"), s("C"), 1, 0));
    std::vector<ZuvRecord> records;
    for (const BookRow& row : rows) {
        std::vector<ZuvRecordData::Field> values{
            {s("TIP"), ZuvValue(s(row.tip))},         {s("NALOG"), ZuvValue(s(row.nalog))},
            {s("RBR_U_NAL"), ZuvValue(row.rbr)},      {s("BRDOK"), ZuvValue(s(row.brdok))},
            {s("PIB"), ZuvValue(s("101134702"))},     {s("SEF_BOX"), ZuvValue(s(row.sefBox))},
            {s("SEF_ID"), ZuvValue(s(row.sefId))},    {s("DAT_DOK"), ZuvValue(QDate(2026, 3, 10))},
            {s("POPDV_STAV"), ZuvValue(s(row.stp1))}, {s("OZNDOK"), ZuvValue(s("R"))},
            {s("VK"), ZuvValue(s("01"))},             {s("SEF_VEZE"), ZuvValue(QString())}};
        // Slot 1 takes the row's own values; slots 2 to 9 exist but hold empty text and zero.
        for (int i = 1; i <= 9; ++i) {
            values.emplace_back(QStringLiteral("PDV_STP_%1").arg(i), ZuvValue(i == 1 ? s(row.stp1) : QString()));
            values.emplace_back(QStringLiteral("PDV_STI_%1").arg(i), ZuvValue(ZuvNumber::fromInt(i == 1 ? row.sti1 : 0, 2)));
        }
        // Restarts for each row, so amounts differ by column and not by row: UOSN_O is 100, UPOR_O
        // 200, up to OSN8 with 700. A mixed-up column then shows in a test.
        int k = 0;
        for (const char* amount : {"UOSN_O", "UPOR_O", "UOSN_P", "UPOR_P", "UIZNOS", "OSN18", "OSN8"})
            values.emplace_back(s(amount), ZuvValue(ZuvNumber::fromInt(100 * ++k, 0)));
        if (withUstat)
            values.emplace_back(s("USTAT"), ZuvValue(s(row.ustat)));
        records.push_back(zuvNewRecord(std::move(values)));
    }
    return std::make_shared<const PdvCalculationResult>(fields, records, std::vector<ZuvRecord>{}, QStringList{},
                                                        QMap<QString, QString>{});
}

} // namespace zuv::pdv_workflow_test
