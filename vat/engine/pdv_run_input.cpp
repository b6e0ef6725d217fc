/*
 * Turns a downloaded snapshot and a run setup into the input of one VAT calculation. The firm's
 * row is checked first, and without a valid period code nothing else is built. Then the tables are
 * taken over, the snapshot's JSON values become interpreter values, and the fixed variables,
 * options and file texts are added. pdvLegacyText stands apart and decodes the bytes of a text
 * file.
 */
#include "vat/engine/pdv_run_input.h"

#include "legacy/interpreter/zuv_cp852.h"
#include "legacy/interpreter/zuv_error.h"
#include "vat/engine/pdv_json_text.h"

namespace zuv {

namespace {

ZuvValue legacyValue(const ZuvJsonValue& v)
{
    if (v.isText())
        return ZuvValue(v.text());
    if (v.isInteger())
        return ZuvValue(ZuvNumber::fromInt(v.toInteger()));
    if (v.isBool())
        return ZuvValue(v.toBool());
    if (v.isNull())
        return ZuvValue();
    // A list or a map has no interpreter value here and is handed on as its compact JSON text.
    return ZuvValue(QString::fromUtf8(zuvCompactJson(v)));
}

} // namespace

// The returned reference points into the snapshot, which must outlive it. Any number of rows other
// than one is refused like a wrong code.
const ZuvJsonMap& pdvSnapshotFirm(const PdvSnapshot& snapshot)
{
    const ZuvJsonValue* globals = snapshot.find(QStringLiteral("globals"));
    if (!globals || !globals->isList() || globals->list().size() != 1 || !globals->list()[0].isMap())
        throw ZuvError(QStringLiteral("U podacima firme nije određen mesečni ili kvartalni PDV period."));
    const ZuvJsonMap& firm = globals->list()[0].map();
    const QString code = pdvJsonText(firm, "GZ_BR_PPP").trimmed();
    if (code.isEmpty() || (code[0] != u'1' && code[0] != u'3'))
        throw ZuvError(QStringLiteral("U podacima firme nije određen mesečni ili kvartalni PDV period."));
    return firm;
}

PdvCalculationInput pdvSnapshotCalculationInput(const PdvSnapshot& snapshot, const PdvRunSetup& setup)
{
    const ZuvJsonMap& firm = pdvSnapshotFirm(snapshot);
    const PdvInput input(snapshot);
    PdvCalculationInput in;
    in.tables = input.tables;
    in.emptyRecords = input.emptyRecords;
    if (const ZuvJsonValue* variables = snapshot.find(QStringLiteral("legacy_variables")); variables && variables->isMap())
        for (const ZuvJsonMapEntry& e : variables->map().entries())
            in.variables.emplace_back(e.key, legacyValue(e.value));
    const ZuvJsonValue* rights = snapshot.find(QStringLiteral("application_rights"));
    const QString psnal = pdvJsonText(firm, "GSW_PSNAL");
    in.variables.emplace_back(QStringLiteral("POS_GOD"), ZuvValue(setup.posGod));
    in.variables.emplace_back(QStringLiteral("NVX_APPLICATION_RIGHTS"), rights ? legacyValue(*rights) : ZuvValue());
    in.variables.emplace_back(QStringLiteral("G_BRPPP"), ZuvValue(pdvJsonText(firm, "GZ_BR_PPP").trimmed().left(1)));
    // Only the test for blank trims: a filled value goes on with its blanks, a blank one becomes
    // PS.
    in.variables.emplace_back(QStringLiteral("GLK_PSNAL"), ZuvValue(psnal.trimmed().isEmpty() ? QStringLiteral("PS") : psnal));
    in.variables.emplace_back(QStringLiteral("I_DOD"), ZuvValue(setup.from));
    in.variables.emplace_back(QStringLiteral("I_DDO"), ZuvValue(setup.to));
    in.variables.emplace_back(QStringLiteral("A_FNAL"), ZuvValue(QStringLiteral("F_NALOG")));
    for (auto it = setup.options.begin(); it != setup.options.end(); ++it)
        in.options.insert(it.key(), it.value());
    in.configFile = setup.configFile;
    in.configText = setup.configText;
    in.popdvIni = setup.popdvIni;
    in.systemFiles.insert(QStringLiteral("PPPDV.INI"), setup.pppdvIni);
    in.sources = setup.sources;
    in.tempFolder = setup.tempFolder;
    return in;
}

QString pdvLegacyText(const QByteArray& bytes)
{
    // The UTF-8 check has to come first, since bytes of UTF-8 would also decode as code page 852,
    // only to wrong letters. Plain ASCII takes this branch.
    if (QUtf8StringView(bytes).isValidUtf8()) {
        QString t = QString::fromUtf8(bytes);
        if (t.startsWith(QChar(0xFEFF)))
            t.remove(0, 1);
        return t;
    }
    return decode852(bytes);
}

} // namespace zuv
