/*
 * Turns warehouse posting settings into labels, enabling rules and editor groups, and converts
 * posting lines between their stored and edited forms. Settings are packed one character per
 * position into texts, with positions counted from 1 and a blank meaning "no mark". For setup
 * options, the character found at a position is looked up in constant tables, and another
 * position's character may decide whether the field is enabled. For posting lines,
 * warehouseLineForEdit spreads the packed "tel" and "fax" texts into "__" keys, and
 * warehouseRuleToSave folds those keys back. The tables are built once and not changed afterwards,
 * so the functions share no mutable state.
 */
#include "goods/posting_ui/warehouse_options.h"

#include <QDate>
#include <QHash>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

namespace zuv {

namespace {

using Table = QList<QPair<QChar, const char*>>;

// Scans in list order, so the first entry for a repeated character would win. The result points at
// a string literal, which lives as long as the program, and nullptr lets the caller try another
// table.
const char* find(const Table& table, QChar c)
{
    for (const auto& [key, label] : table) {
        if (key == c)
            return label;
    }
    return nullptr;
}

// Some labels occur under two characters, such as U and 1, so a label alone cannot be turned back
// into its code. warehouseSetupLabel puts the character in front of the text, which keeps the two
// apart.
const Table kPriceSource = {{u'P', "Prosečna cena"},  {u'U', "Poslednja ulazna"}, {u'I', "Poslednja izlazna"},
                            {u'N', "Nabavna cena"},   {u'L', "Planska cena"},     {u'C', "Cenovnik"},
                            {u'1', "Poslednja ulazna"}, {u'2', "Poslednja izlazna"}, {u'K', "ZUV oznaka K"}};
const Table kProposal = {{u'C', "Cena"}, {u'T', "Iznos iz totala"}, {u'%', "Procenat"}};
// Consulted for tel positions 6, 17 and 21 before kGeneral, because characters overlap: D means
// "Duguje" here but "Da" in the general table.
const Table kColumnName = {{u'1', "Cena"},          {u'2', "Iznos"},           {u'3', "Cena I"},
                           {u'4', "Cena II"},       {u'5', "Nabavna cena"},    {u'6', "VP cena"},
                           {u'7', "MP cena"},       {u'8', "Cena bez poreza"}, {u'9', "Cena sa porezom"},
                           {u'A', "Nabavna vrednost"}, {u'O', "Otpremna vrednost"}, {u'D', "Duguje"},
                           {u'P', "Potražuje"},     {u'L', "Planska cena"},    {u'N', "Ne unosi se"}};
const Table kProposalSource = {{u'D', "Dozvoljeni predlog D"}, {u'P', "Prosečna cena"},     {u'C', "Cenovnik"},
                               {u'U', "Poslednja ulazna"},     {u'I', "Poslednja izlazna"}, {u'N', "Nabavna"},
                               {u'R', "Rezervisana oznaka R"}, {u'B', "Rezervisana oznaka B"},
                               {u'Z', "Rezervisana oznaka Z"}, {u'=', "Jednaka cena"}};
// Last resort for positions without a more specific meaning. Several labels join two readings with
// a slash because the same character serves different positions.
const Table kGeneral = {{u'D', "Da"},
                        {u'N', "Ne"},
                        {u'U', "Ulaz / ulazna cena"},
                        {u'I', "Izlaz / izlazna cena"},
                        {u'F', "Finansijski uticaj"},
                        {u'O', "Bez količinskog uticaja / oznaka O"},
                        {u'+', "Pozitivno"},
                        {u'-', "Negativno"},
                        {u'0', "Nula dozvoljena"},
                        {u'P', "Prosečna cena / oznaka P"},
                        {u'M', "Magacin"},
                        {u'S', "Stara cena"},
                        {u'L', "Planska cena"},
                        {u'C', "Cenovnik / unos cene"},
                        {u'T', "Predlog iz totala"},
                        {u'R', "Radni nalog / oznaka R"},
                        {u'%', "Procenat"}};

// The per-position tables, by "kind:position".
const QHash<QString, Table>& positionTables()
{
    // Kept as a separate table because fax positions 3 and 7 offer the same choices, one for each
    // warehouse.
    static const Table levelling = {
        {u'N', "Nivelacija na novu cenu"}, {u'S', "Nivelacija na staru cenu"}, {u'P', "Prosečne cene, bez nivelacije"}};
    // A position listed here need not cover each possible character: warehouseSetupLabel goes on
    // to the broader tables when the character is absent.
    static const QHash<QString, Table> tables = {
        {"fax:1", {{u'U', "Ulaz"}, {u'I', "Izlaz"}, {u'F', "Finansijski"}, {u'O', "Bez uticaja"}}},
        {"fax:3", levelling},
        {"fax:7", levelling},
        {"fax:4", {{u'P', "Poslovni partner"}, {u'M', "Drugi magacin"}}},
        {"fax:8", {{u'1', "Cena 1"}, {u'2', "Cena 2"}, {u'O', "Oznaka O"}, {u'N', "Bez uticaja"}}},
        {"fax:9", {{u'D', "Dokument"}, {u'R', "Radni nalog"}}},
        {"fax:18",
         {{u'1', "Bez upozorenja"},
          {u'2', "Zabrani unos pri nedovoljnom stanju"},
          {u'3', "Upozorenje uz porudžbinu/revers/predračun"},
          {u'4', "Zabrana uz porudžbinu/revers/predračun"},
          {u'5', "Upozori i zabrani ozvaničenje"}}},
        {"fax:19", {{u'D', "Ručni unos serije"}, {u'A', "Automatski predlog serije"}}},
        {"tel:2", {{u'D', "Nula dozvoljena"}, {u'N', "Nula nije dozvoljena"}, {u'-', "Oznaka minus"}}},
        {"tel:4", {{u'+', "Cena > 0"}, {u'0', "Cena >= 0"}, {u'-', "Cena bilo kog znaka"}}},
        {"tel:8", {{u'1', "Cena iz totala"}, {u'2', "Razlika unete cene i totala"}, {u'3', "Cenovnik"}, {u'P', "Preračun pakovanja"}}},
        {"tel:13",
         {{u'1', "Cena2=Cena1+PDV; osnovica bez PDV"},
          {u'2', "Cena2=Cena1+PDV; iznos sa PDV"},
          {u'3', "Cena2=Cena1; osnovica bez PDV"},
          {u'4', "Cena2=Cena1; iznos sa PDV"},
          {u'5', "Cena2=Cena1−PDV; osnovica bez PDV"},
          {u'6', "Cena2=Cena1−PDV; iznos sa PDV"},
          {u'N', "Bez unosa poreza"}}},
        {"tel:15",
         {{u'N', "Bez prethodne marže"},
          {u'1', "Samo evidencija"},
          {u'2', "Ulazi u maržu magacina 2"},
          {u'3', "Ne ulazi u maržu magacina 2; Cena1=NCena−prethodna marža"}}},
        {"tel:27", {{u'1', "Cena 1"}, {u'2', "Cena 2"}}},
        {"tel:28", {{u'N', "Bez rabata II"}, {u'1', "Ekstra rabat"}, {u'2', "Rabat II"}}},
        {"tel:30", {{u'1', "Cena 1"}, {u'2', "Cena 2"}, {u'3', "Cena 1 umanjena za rabat"}, {u'4', "Cena 2 umanjena za rabat"}}},
    };
    return tables;
}

// Fixed labels by "kind:position".
const QHash<QString, const char*>& fixedLabels()
{
    // The lambda runs once, on first use. Grouping positions by label lets several share one text;
    // a position put twice would keep the later label, since QHash::insert replaces the value.
    static const QHash<QString, const char*> labels = [] {
        QHash<QString, const char*> l;
        auto put = [&l](const char* kind, std::initializer_list<int> positions, const char* label) {
            for (int p : positions)
                l.insert(QStringLiteral("%1:%2").arg(QLatin1String(kind)).arg(p), label);
        };
        put("fax", {1}, "Količina (U/I/F/O ili prazno)");
        put("fax", {2, 6}, "Predznak (+/−)");
        put("fax", {3, 7}, "Nivelacija (N/S/P)");
        put("fax", {4}, "Unosi se (P, M ili prazno)");
        put("fax", {5}, "Količina (U/I ili prazno)");
        put("fax", {13, 14}, "Poređenje nove cene");
        put("fax", {15, 16}, "Ažuriranje poslednje cene");
        put("tel", {1}, "Količina se unosi");
        put("tel", {2}, "Može biti jednaka nuli");
        put("tel", {3}, "Predlog (C/T)");
        put("tel", {4}, "Dozvoljeni znak cene");
        put("tel", {5, 24}, "Izvor predloga cene");
        put("tel", {6}, "Naziv kolone");
        put("tel", {7}, "Negativna cena uz nultu količinu");
        put("tel", {8, 25}, "Izbor F2");
        put("tel", {9}, "Unos zavisnih troškova");
        put("tel", {10, 12, 16, 20, 22, 29}, "Predlog (C/T/%)");
        put("tel", {11}, "Unos rabata");
        put("tel", {13}, "Način obračuna poreza");
        put("tel", {14}, "Automatski predlog poreza");
        put("tel", {15}, "Unos prethodne marže");
        put("tel", {17, 21}, "Unos i naziv kolone");
        put("tel", {18}, "Predlog (C/T)");
        put("tel", {19}, "Unos marže");
        put("tel", {23}, "Veza poreza za magacin 2");
        put("tel", {26}, "Predlog vezan za magacin 2");
        put("tel", {27}, "Rabat se odnosi na cenu");
        put("tel", {28}, "Naziv i unos rabata II");
        put("tel", {30}, "Osnovica rabata II");
        return l;
    }();
    return labels;
}

// IsNot and NeitherBlankNorN differ on a blank: IsNot N accepts it, NeitherBlankNorN rejects it.
// With tel 15 blank, tel 16 is enabled; with tel 13 blank, tel 14 is disabled.
enum class Needs { Is, IsNot, NeitherBlankNorN };
struct Rule
{
    // Position of the controlling character, within the same kind as the field being tested.
    int on;
    Needs needs;
    // Compared for Is and IsNot. NeitherBlankNorN has both of its characters built into the check
    // and ignores this value.
    QChar value;
};

// Gives the single condition that controls a position, or nullopt when the position is always
// enabled. Each controlling position is also the first one in its group in warehouseOptionGroups,
// so keep the two in step when adding a rule.
std::optional<Rule> enablingRule(const QString& kind, int position)
{
    if (kind == u"fax") {
        // Fax 4 set to M selects a second warehouse, and these are the other positions of the
        // "Magacin 2" group.
        if (QList<int>{5, 6, 7, 14, 16}.contains(position))
            return Rule{4, Needs::Is, u'M'};
        return std::nullopt;
    }
    if (kind != u"tel")
        return std::nullopt;
    switch (position) {
    case 2: return Rule{1, Needs::Is, u'D'};
    case 10: return Rule{9, Needs::Is, u'D'};
    case 12:
    case 27: return Rule{11, Needs::Is, u'D'};
    case 20: return Rule{19, Needs::Is, u'D'};
    case 14:
    case 23: return Rule{13, Needs::NeitherBlankNorN, u'N'};
    case 29:
    case 30: return Rule{28, Needs::NeitherBlankNorN, u'N'};
    case 16: return Rule{15, Needs::IsNot, u'N'};
    case 18: return Rule{17, Needs::IsNot, u'N'};
    case 22:
    case 24:
    case 25:
    case 26: return Rule{21, Needs::IsNot, u'N'};
    default: return std::nullopt;
    }
}

// Cuts the fraction toward zero instead of rounding: 12.9 gives "12" and -3.7 gives "-3". Going
// through qint64 also avoids an exponent in the text.
QString integerText(double d)
{
    return QString::number(static_cast<qint64>(std::trunc(d)));
}

} // namespace

// Positions start at 1. A position outside the text gives a blank, so a short text reads as if
// padded with spaces: position 3 of "D" is " ".
QString warehouseSetupChar(const QString& text, int position)
{
    if (position < 1 || position > text.size())
        return QStringLiteral(" ");
    return text.mid(position - 1, 1);
}

// Builds "character — meaning", trying the most specific table first. For tel position 6, D
// becomes "D — Duguje"; for tel position 9, which has no table of its own, it becomes "D — Da".
QString warehouseSetupLabel(const QString& kind, int position, const QString& character)
{
    if (character.isEmpty() || character == u" ")
        return QStringLiteral("Prazno — bez oznake");
    const QChar c = character.at(0);
    const char* label = nullptr;
    // Price sources and proposals answer alone, without the general table.
    if (kind == u"fax" && QList<int>{13, 14, 15, 16, 21}.contains(position)) {
        // A character missing from this table goes straight to the "ZUV oznaka" text, since a
        // general meaning such as "Da" would mislead for a price source.
        label = find(kPriceSource, c);
    } else if (kind == u"tel" && QList<int>{3, 10, 12, 16, 18, 20, 22, 29}.contains(position)) {
        label = find(kProposal, c);
    } else {
        // Uses the same "kind:position" key format as the table definitions, for example "fax:18".
        const auto table = positionTables().constFind(QStringLiteral("%1:%2").arg(kind).arg(position));
        if (table != positionTables().constEnd())
            label = find(*table, c);
        if (!label && kind == u"tel" && QList<int>{6, 17, 21}.contains(position))
            label = find(kColumnName, c);
        else if (!label && kind == u"tel" && (position == 5 || position == 24))
            label = find(kProposalSource, c);
        // Reached only when the narrower tables gave nothing, so a general meaning cannot override
        // a specific one.
        if (!label)
            label = find(kGeneral, c);
    }
    // An unknown character still gets a readable text: 9 at fax position 18 shows as "9 — ZUV
    // oznaka 9". The table labels hold non-ASCII letters and therefore need UTF-8 decoding.
    const QString text = label ? QString::fromUtf8(label) : QStringLiteral("ZUV oznaka ") + c;
    return QString(c) + QStringLiteral(" — ") + text;
}

// Tel positions 1 to 30 all have a fixed label, so serverLabel shows through mainly for fax
// positions 8 to 12 and 17 to 25.
QString warehouseFieldLabel(const QString& kind, int position, const QString& serverLabel)
{
    const auto it = fixedLabels().constFind(QStringLiteral("%1:%2").arg(kind).arg(position));
    return it != fixedLabels().constEnd() ? QString::fromUtf8(*it) : serverLabel;
}

// The callback receives a position and returns its present text, so the answer can follow unsaved
// edits if the caller supplies them. Only the direct controlling position is checked; conditions
// are not chained.
bool warehouseFieldEnabled(const QString& kind, int position, const std::function<QString(int)>& current)
{
    const std::optional<Rule> rule = enablingRule(kind, position);
    if (!rule)
        return true;
    const QString value = current(rule->on);
    // An empty text counts as blank, which keeps at(0) valid and gives both forms the same answer.
    const QChar v = value.isEmpty() ? QChar(u' ') : value.at(0);
    switch (rule->needs) {
    case Needs::Is: return v == rule->value;
    case Needs::IsNot: return v != rule->value;
    case Needs::NeitherBlankNorN: return v != u' ' && v != u'N';
    }
    return true;
}

// Together the groups hold fax positions 1 to 25 and tel positions 1 to 30, each once. List order
// matters: tel 26 stands before 25. An unknown kind gives an empty list, and the returned
// references stay valid because the lists are static.
const QList<WarehouseOptionGroup>& warehouseOptionGroups(const QString& kind)
{
    static const QList<WarehouseOptionGroup> fax = {
        {QStringLiteral("Magacin 1 (OJ)"), {1, 2, 3, 13, 15}},
        {QStringLiteral("Magacin 2 (Pos. par.)"), {4, 5, 6, 7, 14, 16}},
        {QStringLiteral("Ostala podešavanja dokumenta"), {8, 9, 10, 11, 12, 17, 18, 19, 20, 21, 22, 23, 24, 25}}};
    static const QList<WarehouseOptionGroup> tel = {
        {QStringLiteral("Količina"), {1, 2}},          {QStringLiteral("Cena"), {3, 4, 5, 6, 7, 8}},
        {QStringLiteral("Zavisni troškovi"), {9, 10}}, {QStringLiteral("Rabat"), {11, 12, 27}},
        {QStringLiteral("Rabat II"), {28, 29, 30}},    {QStringLiteral("Porez"), {13, 14, 23}},
        {QStringLiteral("Prethodna marža"), {15, 16}}, {QStringLiteral("Cena I"), {17, 18}},
        {QStringLiteral("Marža"), {19, 20}},           {QStringLiteral("Cena II"), {21, 22, 24, 26, 25}}};
    static const QList<WarehouseOptionGroup> none;
    return kind == u"fax" ? fax : (kind == u"tel" ? tel : none);
}

// The position is right-aligned in three characters, so 7 becomes "  7" and 12 becomes " 12". Any
// key compared with this one needs the same padding.
QString warehouseRuleKey(const QString& warehouse, const QString& document, int position)
{
    return warehouse + document + QString::number(position).rightJustified(3, u' ');
}

// Brings numbers and numeric text to one form, so that 12, 12.0 and " 12 " all give "12". Other
// code here relies on this to compare row numbers whose types may differ. Null gives an empty
// string, and text that is not a finite number comes back unchanged, with its spaces.
QString warehousePostingInteger(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    const int type = value.typeId();
    if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::Double || type == QMetaType::UInt
        || type == QMetaType::ULongLong)
        return integerText(value.toDouble());
    const QString text = value.toString();
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(d) ? integerText(d) : text;
}

ZuvTableColumn warehouseColumn(const char* key, const char* title, double width, bool editable)
{
    ZuvTableColumn c;
    c.key = QLatin1String(key);
    c.title = QString::fromUtf8(title);
    c.width = width;
    c.editable = editable;
    return c;
}

// Builds on warehouseColumn and changes only how the value is shown; the row keeps its original
// value, fraction included.
ZuvTableColumn warehouseNumberColumn(const char* key, const char* title, double width)
{
    ZuvTableColumn c = warehouseColumn(key, title, width);
    c.numeric = true;
    // The key is captured as an owned QString because the callback outlives this call, while the
    // char pointer might not.
    c.display = [k = QString::fromLatin1(key)](const ZuvTableRow& row) {
        return std::optional<QString>(warehousePostingInteger(row.value(k)));
    };
    return c;
}

// Keeps the order of the input and returns copies, so changing a result does not touch the array.
// An element that is not an object reaches the test as an empty object, so the test must cope with
// absent keys.
QList<QVariantMap> warehouseRowsWhere(const QJsonArray& rows, const std::function<bool(const QJsonObject&)>& test)
{
    QList<QVariantMap> out;
    for (const QJsonValue& r : rows) {
        const QJsonObject o = r.toObject();
        if (test(o))
            out.append(o.toVariantMap());
    }
    return out;
}

// An unsaved choice in "__tel1" wins over the stored "tel". A blank choice is a non-empty text and
// wins too; only a missing or empty one falls back to the stored value.
QChar warehouseLineKind(const QVariantMap& line)
{
    const QString edited = line.value(QStringLiteral("__tel1")).toString();
    const QString stored = line.value(QStringLiteral("tel")).toString();
    const QString kind = !edited.isEmpty() ? edited : stored;
    return kind.isEmpty() ? QChar(u' ') : kind.at(0);
}

// Shows the account reference of a line. Some kinds form a variable name from the number, such as
// "Kn_S3" for K with 3; X, T and W show nothing; kinds without a case look the number up among the
// account rows. The kind comes from the stored "tel", not from "__tel1".
QString warehousePostingAccount(const QVariantMap& line, const QJsonArray& rows)
{
    const QString n = warehousePostingInteger(line.value(QStringLiteral("porez")));
    const QString tel = line.value(QStringLiteral("tel")).toString();
    const QChar kind = tel.isEmpty() ? QChar(u' ') : tel.at(0);
    switch (kind.unicode()) {
    case 'K': return QStringLiteral("Kn_S") + n;
    case 'M': return QStringLiteral("mm_S") + n;
    case 'O': return QStringLiteral("KP_S") + n;
    case 'A': return QStringLiteral("pp_S") + n;
    case 'P': return QStringLiteral("PP") + n;
    // The number is padded to three characters, so 7 gives "SS-  7".
    case 'S': return QStringLiteral("SS-") + n.rightJustified(3, u' ');
    case 'X':
    case 'T':
    case 'W': return {};
    case '2': return n + QStringLiteral(". ?");
    default: break;
    }
    // Stays empty when no row matches, and the result is then just the number with its dot, such
    // as "12. ".
    QString account;
    for (const QJsonValue& r : rows) {
        const QJsonObject o = r.toObject();
        // Both numbers pass through warehousePostingInteger, so a JSON number and a text can
        // match. The first matching row of type K is used.
        if (o.value(QStringLiteral("tip")).toString() == u"K"
            && warehousePostingInteger(o.value(QStringLiteral("rbr")).toVariant()) == n) {
            account = o.value(QStringLiteral("konto_k")).toString();
            break;
        }
    }
    return n + QStringLiteral(". ") + account;
}

// Shows the stored flags with the edited side in front: "DV" with "__fax1" set to P gives "PV".
// The test is for the key's presence, so even an empty edited value replaces the stored side.
QString warehousePostingSide(const QVariantMap& line)
{
    const QString fax = line.value(QStringLiteral("fax")).toString();
    const QString side = line.contains(QStringLiteral("__fax1")) ? line.value(QStringLiteral("__fax1")).toString()
                                                                  : fax.left(1);
    return side + fax.mid(1);
}

// Works on the text of an amount expression and removes a leading minus where it finds one, so
// that repeated switching does not pile up signs. For example, "iznos" becomes "- iznos" and then
// "iznos" again, while "a+b" becomes "- ( a+b )" and then "a+b".
QString warehouseOppositeAmount(const QString& e)
{
    static const QRegularExpression negatedName(QStringLiteral("^-[A-Za-z_][A-Za-z_0-9]*$"));
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z_0-9]*$|^[0-9]+(?:[.][0-9]+)?$"));
    // The prefix and suffix take six characters. In the five-character "- ( )" they share a space,
    // and without the size check the length passed to mid would be -1, which means "to the end".
    if (e.startsWith(QStringLiteral("- ( ")) && e.endsWith(QStringLiteral(" )")) && e.size() >= 6)
        return e.mid(4, e.size() - 6);
    if (e.startsWith(QStringLiteral("- ")))
        return e.mid(2);
    if (negatedName.match(e).hasMatch())
        return e.mid(1);
    // Drops the explicit plus and starts again, so "+ iznos" gives "- iznos".
    if (e.startsWith(QStringLiteral("+ ")))
        return warehouseOppositeAmount(e.mid(2));
    // A single name or unsigned number needs no parentheses; whatever is left gets them so that
    // the minus covers the whole expression.
    if (plain.match(e).hasMatch())
        return QStringLiteral("- ") + e;
    return QStringLiteral("- ( ") + e + QStringLiteral(" )");
}

// A blank and 1 are separate codes with the same meaning, so both are listed and a stored value of
// either form finds its entry.
const ZuvOrderedTexts& warehouseLineKinds()
{
    static const ZuvOrderedTexts kinds = [] {
        const std::pair<const char*, const char*> list[] = {
            {" ", "Prvi magacin"},   {"1", "Prvi magacin"},    {"2", "Drugi magacin"},  {"P", "PP promenljiva"},
            {"S", "Porez na usluge"}, {"V", "Vezni PosPar"},   {"K", "Konto Kn_s1..5"}, {"A", "Suban pp_s1..5"},
            {"O", "Konto i suban"},  {"X", "Bez uticaja"},     {"M", "Mag/Konto/Sub"},  {"D", "Devizni konto"},
            {"T", "Promena opisa"},  {"W", "Promena veznog dokumenta"}};
        ZuvOrderedTexts out;
        for (const auto& [code, label] : list)
            out.append({QString::fromLatin1(code), QString::fromLatin1(code) + QStringLiteral(" — ") + QString::fromUtf8(label)});
        return out;
    }();
    return kinds;
}

// The flag number is the position in the "fax" text, counted from 1. The first list has no blank
// choice, while the others start with one. A number outside 1 to 5 gives an empty list.
const ZuvOrderedTexts& warehouseLineFlags(int flag)
{
    static const QList<ZuvOrderedTexts> flags = {
        {{"D", "D — Duguje"}, {"P", "P — Potražuje"}, {"S", "S — Storno"}},
        {{" ", "Jedan stav"}, {"V", "Odloženo plaćanje"}, {"D", "Storno duguje"}, {"P", "Storno potražuje"}, {"N", "Zbirno po nalogu"}},
        {{" ", "Jedan stav"}, {"2", "Dva stava +/-"}},
        {{" ", "Bez oznake"}, {"P", "Pomoćna subanalitika"}},
        {{" ", "Bez oznake"}, {"V", "Vezni dokument"}, {"1", "mm_S1"}, {"2", "mm_S2"}, {"3", "mm_S3"}, {"4", "mm_S4"}, {"5", "mm_S5"}}};
    static const ZuvOrderedTexts none;
    return flag >= 1 && flag <= 5 ? flags[flag - 1] : none;
}

// Unlike the one-character line codes, these marks are whole words, and each label repeats its
// mark before the explanation.
const ZuvOrderedTexts& warehouseSpecialMarks()
{
    static const ZuvOrderedTexts marks = {
        {"", "Prazno — ručni unos konta / F2"},
        {"POR_U", "POR_U — Ulazni porez iz dokumenta"},
        {"POR_I", "POR_I — Izlazni porez iz dokumenta"},
        {"POR_U2", "POR_U2 — Ulazni porez iz dokumenta (2)"},
        {"POR_I2", "POR_I2 — Izlazni porez iz dokumenta (2)"},
        {"POR_U3", "POR_U3 — Ulazni porez iz dokumenta (3)"},
        {"POR_I3", "POR_I3 — Izlazni porez iz dokumenta (3)"},
        {"POR_TU", "POR_TU — Ulazni porez po tarifnom broju"},
        {"POR_TI", "POR_TI — Izlazni porez po tarifnom broju"},
        {"Z_TROS", "Z_TROS — Zavisni troškovi"},
        {"O_TROS", "O_TROS — Ostali troškovi"},
        {"KN_T1", "KN_T1 — Konto po tarifnom broju (1)"},
        {"KN_T2", "KN_T2 — Konto po tarifnom broju (2)"},
        {"RN_T", "RN_T — Radni nalog — trebovanje"},
        {"RN_P", "RN_P — Radni nalog — prijemnica"},
        {"AMG", "AMG — Amortizaciona grupa"},
        {"RVG", "RVG — Poreska grupa"}};
    return marks;
}

// Adds one key per editable character and leaves "tel" and "fax" as they were. A "fax" of "D"
// gives "__fax1" as "D" and "__fax2" to "__fax5" as blanks. warehouseRuleToSave does the reverse.
QVariantMap warehouseLineForEdit(QVariantMap line)
{
    line.insert(QStringLiteral("__tel1"), warehouseSetupChar(line.value(QStringLiteral("tel")).toString(), 1));
    const QString fax = line.value(QStringLiteral("fax")).toString();
    for (int n = 1; n <= 5; ++n)
        line.insert(QStringLiteral("__fax%1").arg(n), warehouseSetupChar(fax, n));
    return line;
}

// Starts from the edited values and normalises them for storage; row is the line before editing.
// Dates and "rbr" are handled for each type, while the packed texts and "porez" are handled only
// for type G.
QVariantMap warehouseRuleToSave(const QString& type, const QVariantMap& row, const QVariantMap& edited)
{
    QVariantMap copy = edited;
    // Only real date values are rewritten as yyyy-MM-dd; a date already held as text passes
    // through unchanged.
    for (const char* key : {"datum", "datum2"}) {
        const QVariant v = copy.value(QLatin1String(key));
        if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime)
            copy.insert(QLatin1String(key), v.toDate().toString(QStringLiteral("yyyy-MM-dd")));
    }
    const QVariant rbr = copy.value(QStringLiteral("rbr"));
    bool ok = false;
    const int parsed = rbr.toString().trimmed().toInt(&ok);
    // Whole numbers are taken directly. Otherwise the fraction is cut, so "3.7" gives 3, and text
    // that is not a number gives 0.
    copy.insert(QStringLiteral("rbr"), ok ? parsed : static_cast<int>(std::trunc(rbr.toDouble())));
    if (type != u"G")
        return copy;

    auto textOf = [](const QVariantMap& m, const char* key) { return m.value(QLatin1String(key)).toString(); };
    // The stored text comes first because its characters after the first are not editable here and
    // must survive. The edited text and then "1" serve a line that has no stored one.
    QString tel = !textOf(row, "tel").isEmpty() ? textOf(row, "tel") : (!textOf(edited, "tel").isEmpty() ? textOf(edited, "tel") : QStringLiteral("1"));
    const QString kind = textOf(edited, "__tel1");
    // Replaces just the first character: "1AB" with K chosen becomes "KAB". An empty choice leaves
    // the text alone.
    if (edited.contains(QStringLiteral("__tel1")) && !kind.isEmpty())
        tel = kind.left(1) + tel.mid(1);
    copy.insert(QStringLiteral("tel"), tel);

    bool numberOk = false;
    const double porez = edited.value(QStringLiteral("porez")).toString().trimmed().toDouble(&numberOk);
    copy.insert(QStringLiteral("porez"), numberOk && std::isfinite(porez) ? static_cast<qint64>(std::trunc(porez)) : 0);

    QString fax = !textOf(row, "fax").isEmpty() ? textOf(row, "fax") : (!textOf(edited, "fax").isEmpty() ? textOf(edited, "fax") : QStringLiteral("D"));
    for (int n = 1; n <= 5; ++n) {
        const QString key = QStringLiteral("__fax%1").arg(n);
        if (!edited.contains(key))
            continue;
        // An empty choice becomes a blank, which guarantees a character for at(0) below.
        const QString flag = edited.value(key).toString().left(1).leftJustified(1, u' ');
        // Unchanged flags are skipped. As positions past the end read as blank, a blank there does
        // not lengthen the stored text.
        if (flag == warehouseSetupChar(fax, n))
            continue;
        // Pads up to the position before writing, because the index must exist: "D" with flag 3
        // set to 2 becomes "D  " and then "D 2". Longer texts are not cut.
        fax = fax.leftJustified(n, u' ');
        fax[n - 1] = flag.at(0);
    }
    copy.insert(QStringLiteral("fax"), fax);
    return copy;
}

// Returns nullopt when the number is acceptable, otherwise a message for the user. The allowed
// range depends on the line kind, including a kind chosen but not yet saved. Kinds without their
// own case need a matching account row.
std::optional<QString> warehouseReferenceError(const QVariantMap& line, const QVariant& value, const QJsonArray& rows,
                                               const QSet<qint64>* serviceTaxes)
{
    bool ok = false;
    const double number = value.typeId() == QMetaType::QString ? value.toString().trimmed().toDouble(&ok) : value.toDouble(&ok);
    // Checked before the cast to qint64, so that 2.5 is refused instead of being silently cut to
    // 2.
    if (!ok || !std::isfinite(number) || std::trunc(number) != number)
        return QStringLiteral("Stav / konto mora biti ceo broj.");
    const qint64 n = static_cast<qint64>(number);
    switch (warehouseLineKind(line).unicode()) {
    case 'K':
        if (n < 1 || n > 5)
            return QStringLiteral("Kn_S promenljiva mora biti 1–5.");
        return std::nullopt;
    case 'P':
        if (n < 1 || n > 9)
            return QStringLiteral("PP promenljiva mora biti 1–9.");
        return std::nullopt;
    case 'S':
        if (n <= 0 || n > 999)
            return QStringLiteral("Izaberite postojeći porez na usluge (F2).");
        // A null set means the list of taxes is not at hand; then only the range 1 to 999 is
        // checked.
        if (serviceTaxes && !serviceTaxes->contains(n))
            return QStringLiteral("Porez na usluge ne postoji (F2).");
        return std::nullopt;
    default: break;
    }
    // Zero and negative numbers skip the search and get the error message below.
    if (n > 0) {
        for (const QJsonValue& r : rows) {
            const QJsonObject o = r.toObject();
            if (o.value(QStringLiteral("tip")).toString() == u"K"
                && warehousePostingInteger(o.value(QStringLiteral("rbr")).toVariant()) == QString::number(n))
                return std::nullopt;
        }
    }
    return QStringLiteral("Stav konta %1 ne postoji u Kontima magacina. Izaberite postojeći stav (F2).").arg(n);
}

} // namespace zuv
