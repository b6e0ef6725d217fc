/*
 * Converts the firm row between its JSON values and the form's texts and switches, and works out
 * the smallest set of members a save has to send. A save takes two steps: firmBasicChanges lays
 * the form out as pairs of name and text, then firmChangedFields compares the pairs with the row
 * as loaded. Both sides of that comparison are first brought to plain text or to a truth value.
 * The functions share no state besides constant tables built on first use.
 */
#include "admin/company/company_settings_data.h"
#include "platform/zuv_json_number.h"

#include <QRegularExpression>

namespace zuv::admin {

const QList<FirmBasicField>& firmBasicFields()
{
    static const QList<FirmBasicField> fields{
        {"mb", "MB - Matični broj", false, {}},
        {"jbkjs", "JBKJS", false, {}},
        {"naziv", "NAZIV - Naziv", false, {}},
        {"adresa", "ADRESA - Adresa", false, {}},
        {"mesto", "MESTO - Mesto", false, {}},
        {"tel", "TEL - Telefon", false, {}},
        {"kontakt", "KONTAKT - Kontakt osoba", false, {}},
        {"email", "EMAIL", false, {}},
        {"web", "WEB adresa", false, {}},
        {"api_erac", "API ključ - produkcija", true, "eRačuni"},
        {"api_erac_demo", "API ključ - demo", true, "eRačuni"},
        {"api_zeva", "API ključ - produkcija", true, "eOtpremnice"},
        {"api_zeva_demo", "API ključ - demo", true, "eOtpremnice"},
    };
    return fields;
}

const QStringList& firmFlagNames()
{
    // firmChangedFields looks names up here to choose the comparison. A switch left out of this
    // list would be compared as text, and a stored "da" would then differ from the form's "D".
    static const QStringList names{"erac_demo", "zeva_demo", "erac_auto_povezivanje", "erac_prema_barkodu"};
    return names;
}

QString firmRawText(const QJsonValue& value)
{
    return zuvJsonScalarText(value);
}

bool firmAsBool(const QJsonValue& value)
{
    static const QStringList yes{"1", "true", "t", "y", "yes", "d", "da"};
    return yes.contains(firmRawText(value).trimmed().toLower());
}

bool firmAsBoolDefaultTrue(const QJsonValue& value)
{
    return firmRawText(value).trimmed().isEmpty() || firmAsBool(value);
}

QString firmNormalizeApl(const QString& letters, const QString& allowed)
{
    QString out;
    // Walking the fixed sequence instead of the input gives the order and drops repeats: "xeRRk?"
    // becomes "Rex", the "k" being lost because the match is case-sensitive.
    for (const QChar letter : QStringLiteral("RFKZrfeox")) {
        if (letters.contains(letter) && allowed.contains(letter))
            out.append(letter);
    }
    return out;
}

QString firmCleanError(QString text)
{
    for (const QString& prefix : {QStringLiteral("Exception: "), QStringLiteral("Error: ")}) {
        const qsizetype at = text.indexOf(prefix);
        if (at >= 0)
            text.remove(at, prefix.size());
    }
    return text;
}

QString firmSuggestedEracFolder(const QString& zuvEracDir, const QString& firmId, const QString& year, bool demo)
{
    QString folder = zuvEracDir;
    while (folder.endsWith(u'/') || folder.endsWith(u'\\'))
        folder.chop(1);
    if (zuvEracDir.isEmpty())
        return {};
    QString digits;
    for (const QChar c : firmId) {
        if (c.isDigit())
            digits.append(c);
    }
    // "12" is padded to "012", while "F1234" keeps its last three digits, "234". An id without
    // digits gives "000".
    digits = digits.size() < 3 ? digits.rightJustified(3, u'0') : digits.right(3);
    return QStringList{folder, QStringLiteral("F_") + digits, year, QStringLiteral("Inbox"),
                       demo ? QStringLiteral("SEFD") : QStringLiteral("SEF"), QStringLiteral("XML")}
        .join(u'\\');
}

QList<QPair<QString, QString>> firmBasicChanges(const QMap<QString, QString>& texts, const QMap<QString, bool>& flags)
{
    QList<QPair<QString, QString>> out;
    for (const FirmBasicField& f : firmBasicFields())
        out.append({f.name, texts.value(f.name)});
    // A switch missing from the map reads as false and is written as "0" here or "N" below.
    out.append({QStringLiteral("erac_demo"), flags.value(QStringLiteral("erac_demo")) ? QStringLiteral("1") : QStringLiteral("0")});
    out.append({QStringLiteral("zeva_demo"), flags.value(QStringLiteral("zeva_demo")) ? QStringLiteral("1") : QStringLiteral("0")});
    out.append({QStringLiteral("erac_auto_povezivanje"),
                flags.value(QStringLiteral("erac_auto_povezivanje")) ? QStringLiteral("D") : QStringLiteral("N")});
    out.append({QStringLiteral("erac_prema_barkodu"),
                flags.value(QStringLiteral("erac_prema_barkodu")) ? QStringLiteral("D") : QStringLiteral("N")});
    return out;
}

QJsonObject firmChangedFields(const QJsonObject& loaded, const QList<QPair<QString, QString>>& changes)
{
    QJsonObject out;
    for (const auto& [name, value] : changes) {
        const QJsonValue before = loaded.value(name);
        // A member missing from the loaded row has empty text and is false as a switch, so it
        // equals an empty box or a switch that is off.
        const bool same = firmFlagNames().contains(name) ? firmAsBool(before) == firmAsBool(QJsonValue(value))
                                                          : firmRawText(before) == value;
        if (!same)
            out.insert(name, value);
    }
    if (!out.isEmpty())
        out.insert(QStringLiteral("_rev"), loaded.value(QStringLiteral("_rev")));
    return out;
}

} // namespace zuv::admin
