/*
 * Repeats a VAT calculation from the inputs a workstation used and compares the ledger changes of
 * the two runs. recalculate rebuilds the snapshot, sets up the engine, replays the workstation's
 * answers and returns the changes, the DBF bytes and the whole result. changesDifference then
 * takes that change list and the sent one and describes the first field on which they disagree. A
 * ZuvError from the engine becomes HTTP 409, a temporary folder that cannot be created HTTP 500.
 * Nothing is kept between calls.
 */
#include "appserver/vat/fin_pdv_recalculation.h"

#include "appserver/http/zuv_server_routes.h"
#include "legacy/interpreter/zuv_error.h"
#include "platform/decimal/zuv_decimal.h"
#include "reports/host/zuv_disk_sources.h"
#include "vat/engine/pdv_ledger_changes.h"
#include "vat/engine/pdv_run_input.h"
#include "vat/engine/pdv_sources.h"
#include "vat/generated/pdv_native_programs.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <optional>

namespace zuv::appserver::pdv {

namespace {

// Anything but an object is written as an array, so a scalar or null comes out as "[]".
QByteArray compact(const QJsonValue& v)
{
    return v.isObject() ? QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact) : QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
}

QString systemText(const QString& assets, const char* name)
{
    // A file that cannot be opened gives a null string rather than an error, and the run goes on
    // with that as the ini text.
    QFile file(QDir(assets).filePath(QStringLiteral("SYS/") + QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? pdvLegacyText(file.readAll()) : QString();
}

QString rowName(const QJsonObject& change)
{
    // The key that pairs a made change with a sent one. Trimming keeps padding from splitting a
    // row: VNAL " 10", NALOG "5 " and RBR 3 give "10/5/3".
    return change.value(QStringLiteral("VNAL")).toString().trimmed() + u'/' + change.value(QStringLiteral("NALOG")).toString().trimmed() + u'/'
           + QString::number(change.value(QStringLiteral("RBR")).toInteger());
}

// A field's value compared as the ledger keeps it: amounts as exact decimals, the rest as text.
bool sameValue(const QString& field, const QJsonValue& a, const QJsonValue& b)
{
    // An absent field means the change leaves it alone, which is not the same as setting it to an
    // empty text; absent matches only absent.
    if (a.isUndefined() || b.isUndefined())
        return a.isUndefined() && b.isUndefined();
    // Amounts are compared by value, so "12.5" and "12.50" agree. A text that does not parse
    // counts as a difference, even when both sides hold the same text.
    if (field.startsWith(u"OSN_")) {
        try {
            return ZuvDecimal::parse(a.toString().trimmed()).compareTo(ZuvDecimal::parse(b.toString().trimmed())) == 0;
        } catch (const std::exception&) {
            return false;
        }
    }
    return a.toString() == b.toString();
}

} // namespace

Recalculated recalculate(const Recalculation& run)
{
    // The snapshot as the workstation received it.
    QJsonObject whole = run.data;
    // Both lists are emptied before the map is parsed because their rows are put in below as
    // bytes. The ledger rows are taken over unchanged, without going through QJsonDocument here.
    whole.insert(QStringLiteral("headers"), QJsonArray());
    whole.insert(QStringLiteral("ledger"), QJsonArray());
    PdvSnapshot snapshot = PdvSnapshot::fromMap(zuvParseJson(QJsonDocument(whole).toJson(QJsonDocument::Compact)).map());
    for (const QJsonValue& h : run.headers)
        snapshot.headers.push_back(compact(h));
    snapshot.ledger = run.ledger;
    snapshot.fingerprintsText = compact(QJsonArray::fromStringList(run.fingerprints));

    // The folder and its contents are removed when this object goes out of scope. The setup holds
    // only its path, so the calculation has to finish inside this function.
    QTemporaryDir temp(QDir::temp().filePath(QStringLiteral("zuv-pdv-approve-XXXXXX")));
    if (!temp.isValid())
        throw HttpError(500, QStringLiteral("Privremeni folder obračuna nije napravljen."));
    const QJsonObject parameters = run.data.value(QStringLiteral("parameters")).toObject();
    PdvRunSetup setup;
    setup.from = QDate::fromString(parameters.value(QStringLiteral("date_from")).toString(), Qt::ISODate);
    setup.to = QDate::fromString(parameters.value(QStringLiteral("date_to")).toString(), Qt::ISODate);
    setup.posGod = run.posGod;
    // The page's defaults for what the workstation did not name.
    setup.options = {{QStringLiteral("lTestP"), false}, {QStringLiteral("lTestUP"), false}, {QStringLiteral("lSayNeuPDV"), true},
                     {QStringLiteral("lBrisiPOPDV"), false}};
    // The loop walks the defaults, not the sent options, so an unknown name is ignored. Only a
    // real JSON boolean replaces a default; the text "true" leaves it as it was.
    for (auto it = setup.options.begin(); it != setup.options.end(); ++it)
        if (run.options.value(it.key()).isBool())
            it.value() = run.options.value(it.key()).toBool();
    setup.configFile = run.configFile;
    setup.configText = run.configText;
    setup.popdvIni = systemText(run.assets, "POPDV.INI");
    setup.pppdvIni = systemText(run.assets, "PPPDV.INI");
    setup.tempFolder = temp.path();

    std::optional<PdvCalculationResult> result;
    try {
        setup.sources = std::make_shared<PdvSources>(std::make_shared<ZuvDiskSources>(QDir(run.assets).filePath(QStringLiteral("APL")), run.firmId, run.userId));
        PdvCalculationInput in = pdvSnapshotCalculationInput(snapshot, setup);
        // Has to come before the input is moved into the calculation below.
        pdvInstallNativePrograms(in.native);
        // Each question gets the answer the workstation gave it, in turn; one it never met its default.
        auto answers = std::make_shared<QJsonArray>(run.answers);
        // The callback shares the list through a pointer, so copies of it use up the same answers.
        in.onQuestion = [answers](const QString& question, bool defaultYes) {
            for (qsizetype i = 0; i < answers->size(); ++i) {
                const QJsonObject a = answers->at(i).toObject();
                if (a.value(QStringLiteral("question")).toString() == question) {
                    const bool yes = a.value(QStringLiteral("answer")).toBool(defaultYes);
                    // An answer is used once. If the list holds the same question with yes and
                    // then no, the first asking gets yes, the second no and a third the default.
                    // An answer that is not a boolean also gives the default, but is still used
                    // up.
                    answers->removeAt(i);
                    return yes;
                }
            }
            return defaultYes;
        };
        PdvCalculation calculation(std::move(in));
        result.emplace(calculation.run());
    } catch (const ZuvError& e) {
        throw HttpError(409, QStringLiteral("Server nije mogao da ponovi PDV obračun: ") + e.message());
    }
    ZuvJsonList made;
    try {
        made = pdvLedgerChanges(snapshot, *result);
    } catch (const ZuvError& e) {
        throw HttpError(409, QStringLiteral("Server nije mogao da ponovi PDV obračun: ") + e.message());
    }
    Recalculated out{QJsonDocument::fromJson(zuvCompactJson(ZuvJsonValue(made))).array(), {}, {}};
    try {
        // The DBF is taken first because the next line moves the result away.
        out.dbf = result->dbf();
        out.result = std::make_shared<const PdvCalculationResult>(std::move(*result));
    } catch (const ZuvError& e) {
        throw HttpError(409, QStringLiteral("Server nije mogao da ponovi PDV obračun: ") + e.message());
    }
    return out;
}

std::optional<QString> changesDifference(const QJsonArray& made, const QJsonArray& sent)
{
    // Both lists by row; the rows in the ledger's order.
    QHash<QString, QJsonObject> sentByRow;
    for (const QJsonValue& v : sent)
        sentByRow.insert(rowName(v.toObject()), v.toObject().value(QStringLiteral("values")).toObject());
    QHash<QString, QJsonObject> madeByRow;
    QStringList order;
    for (const QJsonValue& v : made) {
        const QJsonObject change = v.toObject();
        madeByRow.insert(rowName(change), change.value(QStringLiteral("values")).toObject());
        order.append(rowName(change));
    }
    // Rows that only the workstation sent come after the server's own. They follow the hash's
    // order, which is not fixed, so with several such rows the one named may vary.
    for (auto it = sentByRow.constBegin(); it != sentByRow.constEnd(); ++it)
        if (!madeByRow.contains(it.key()))
            order.append(it.key());
    for (const QString& row : order) {
        // A row missing on one side reads as an empty object there, so a field set on the other
        // side is reported against "bez izmene".
        const QJsonObject mine = madeByRow.value(row);
        const QJsonObject theirs = sentByRow.value(row);
        for (const char* name : {"POPDV_STAV", "OSN_POR", "OSN_PORP", "SEF"}) {
            const QString field = QLatin1String(name);
            if (!sameValue(field, mine.value(field), theirs.value(field))) {
                const auto shown = [](const QJsonValue& v) { return v.isUndefined() ? QStringLiteral("bez izmene") : v.toString(); };
                return QStringLiteral("GLK ") + row + u' ' + field + QStringLiteral(": poslato ") + shown(theirs.value(field))
                       + QStringLiteral(", obračun servera ") + shown(mine.value(field));
            }
        }
    }
    return std::nullopt;
}

} // namespace zuv::appserver::pdv
