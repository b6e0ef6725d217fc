/*
 * Builds the form schemas from constant text tables and derives the forms' arithmetic from the
 * wording of their labels. Appendix 1 is cut out of the return's table, while Appendix 2 is
 * written out on its own. The rule builder walks a finished schema, parses the parentheses that
 * end a bold label and resolves each term back to a cell, so editing a label's formula changes the
 * checks. Schemas and rules are made on first use and cached for the life of the program. Separate
 * lookups translate between cells and the keys of a saved return without consulting the schemas.
 */
#include "vat/workflow/pdv_form_schema.h"

#include "platform/app_error.h"

#include <QHash>
#include <QRegularExpression>

#include <vector>

namespace zuv {

namespace {

// The raw form of a row: UTF-8 literals that blockOf turns into a PdvFormRow. The initializers
// below are positional, so a field moved or inserted here shifts the values in the whole table.
struct RowData
{
    // Stays in Latin letters (6a.1) where the form prints a Cyrillic one, because it becomes part
    // of keys such as _6a_1_Vat20.
    const char* position;
    const char* printed;
    const char* label;
    // Marks a total, and drives logic as well as print: a bold row gets no rate rule, and its
    // label is searched for a formula.
    bool bold;
    // Names columns as the rules do: O20, P20, O10, P10 or AMOUNT. rulesOf makes no rate or
    // formula rule for a listed column, though another total may still name the cell as a term.
    std::vector<const char*> disabled;
};

struct BlockData
{
    bool heading;
    const char* title;
    // True where a row has a base and a VAT at both rates, hence four columns; false where it has
    // the single AMOUNT column.
    bool rates;
    const char* amountTitle;
    std::vector<RowData> rows;
};

// clang-format off
const std::vector<BlockData>& returnBlocks()
{
    // The labels are input to formulaOf as well as text. When a bold label ends in parentheses,
    // they must hold position numbers joined by plus or minus, or the phrase for Appendix 2's
    // total; anything else makes building the rules throw.
    static const std::vector<BlockData> blocks{
    {true, "III. ПОДАЦИ О ПРОМЕТУ ДОБАРА И УСЛУГА СА И БЕЗ НАКНАДЕ И ОБРАЧУНАТОМ ПДВ", false, "", {}},
    {false, "1. ПРОМЕТ ДОБАРА И УСЛУГА ЗА КОЈИ ПОСТОЈИ ОБАВЕЗА ОБРАЧУНАВАЊА ПДВ И ОБРАЧУНАТИ ПДВ, ОСИМ ПДВ ЗА ПРОМЕТ ЗА КОЈИ ЈЕ ПРИМАЛАЦ ПОРЕСКИ ДУЖНИК", true, "", {{"1.1", "1.1", "Први пренос права располагања на новоизграђеним грађевинским објектима", false, {}}, {"1.2", "1.2", "Промет добара и услуга, осим из поља 1.1", false, {}}, {"1.3", "1.3", "Пренос права располагања на грађевинским објектима за који обвезник ПДВ који врши тај промет није порески дужник", false, {"P20", "P10"}}, {"1.4", "1.4", "Промет добара и услуга за који обвезник ПДВ који врши тај промет није порески дужник, осим из поља 1.3", false, {"P20", "P10"}}, {"1.5", "1.5", "Повећање основице, односно ПДВ", false, {}}, {"1.6", "1.6", "Смањење основице, односно ПДВ", false, {}}, {"1.7", "1.7", "Укупна основица и обрачунати ПДВ (1.1+1.2+1.3+1.4+1.5-1.6)", true, {}}, {"1.8", "1.8", "Накнада или део накнаде који је наплаћен пре извршеног промета и ПДВ обрачунат по том основу (аванс)", false, {}}, {"1.9", "1.9", "Смањење аванса – основица и ПДВ", false, {}}, {"1.10", "1.10", "Укупно обрачунати ПДВ (1.7+1.8-1.9)", true, {"O20", "O10"}}}},
    {false, "2. ПРОМЕТ ДОБАРА И УСЛУГА ЗА КОЈИ ЈЕ ПРИМАЛАЦ ПОРЕСКИ ДУЖНИК", true, "", {{"2.1", "2.1", "Пренос права располагања на грађевинским објектима", false, {}}, {"2.2", "2.2", "Промет добара и услуга који у Републици врши страно лице које није обвезник ПДВ, осим из поља 2.1", false, {}}, {"2.3", "2.3", "Промет добара и услуга, осим из поља 2.1 и 2.2", false, {}}, {"2.4", "2.4", "Повећање основице, односно ПДВ", false, {}}, {"2.5", "2.5", "Смањење основице, односно ПДВ", false, {}}, {"2.6", "2.6", "Укупна основица и обрачунати ПДВ (2.1+2.2+2.3+2.4-2.5)", true, {}}, {"2.7", "2.7", "Накнада или део накнаде који је плаћен пре извршеног промета и ПДВ обрачунат по том основу (аванс)", false, {}}, {"2.8", "2.8", "Смањење аванса – основица и ПДВ", false, {}}, {"2.9", "2.9", "Укупно обрачунати ПДВ (2.6+2.7-2.8)", true, {"O20", "O10"}}}},
    {false, "3. ПРОМЕТ ДОБАРА И УСЛУГА ЗА КОЈИ ЈЕ ПРОПИСАНО ПОРЕСКО ОСЛОБОЂЕЊЕ СА ПРАВОМ НА ОДБИТАК ПРЕТХОДНОГ ПОРЕЗА", false, "Накнада/вредност", {{"3.1", "3.1", "Промет добара и услуга, укључујући и повећање, односно смањење", false, {}}, {"3.2", "3.2", "Накнада или део накнаде наплаћен пре извршеног промета (аванс), укључујући и смањење аванса", false, {}}}},
    {false, "4. ПРОМЕТ ДОБАРА И УСЛУГА ЗА КОЈИ ЈЕ ПРОПИСАНО ПОРЕСКО ОСЛОБОЂЕЊЕ БЕЗ ПРАВА НА ОДБИТАК ПРЕТХОДНОГ ПОРЕЗА", false, "Накнада/вредност", {{"4.1", "4.1", "Промет добара и услуга, укључујући и повећање, односно смањење", false, {}}, {"4.2", "4.2", "Накнада или део накнаде наплаћен пре извршеног промета (аванс), укључујући и смањење аванса", false, {}}}},
    {false, "5. ПРОМЕТ ДОБАРА И УСЛУГА КОЈИ НЕ ПОДЛЕЖЕ ПДВ", false, "Накнада/вредност", {{"5.1", "5.1", "Промет добара и услуга извршен ван Републике, укључујући и повећање, односно смањење", false, {}}, {"5.2", "5.2", "Накнада или део накнаде наплаћен пре извршеног промета (аванс), укључујући и смањење аванса за промет из поља 5.1", false, {}}, {"5.3", "5.3", "Пренос целокупне, односно дела имовине у складу са чланом 6. став 1. тачка 1) Закона и промет добара и услуга у складу са чланом 6а Закона, укључујући и повећање, односно смањење", false, {}}, {"5.4", "5.4", "Накнада или део накнаде наплаћен пре извршеног преноса, односно промета (аванс), укључујући и смањење аванса, за пренос, односно промет из поља 5.3", false, {}}, {"5.5", "5.5", "Промет добара и услуга из члана 6. Закона, осим из поља 5.3", false, {}}}},
    {true, "IV. ПОДАЦИ О НАБАВЦИ ДОБАРА И УСЛУГА И ПДВ", false, "", {}},
    {true, "6. НАБАВКА ДОБАРА И УСЛУГА, ОСИМ УВОЗА, ОДНОСНО ДОПРЕМАЊА ДОБАРА И НАБАВКЕ ОД ПОЉОПРИВРЕДНИКА", false, "", {}},
    {false, "6а Набавка добара и услуга у Републици од обвезника ПДВ – промет за који је порески дужник испоручилац добара, односно пружалац услуга", true, "", {{"6a.1", "6а.1", "Први пренос права располагања на новоизграђеним грађевинским објектима", false, {}}, {"6a.2", "6а.2", "Добра и услуге, осим добара из поља 6а.1", false, {}}, {"6a.3", "6а.3", "Повећање основице, односно ПДВ", false, {}}, {"6a.4", "6а.4", "Смањење основице, односно ПДВ", false, {}}, {"6a.5", "6а.5", "Укупна основица и обрачунати ПДВ (6а.1+6а.2+6а.3-6а.4)", true, {}}, {"6a.6", "6а.6", "Накнада или део накнаде који је плаћен пре извршеног промета и ПДВ обрачунат по том основу (аванс)", false, {}}, {"6a.7", "6а.7", "Смањење аванса – основица и ПДВ", false, {}}, {"6a.8", "6а.8", "Укупно обрачунати ПДВ (6а.5+6а.6-6а.7)", true, {"O20", "O10"}}}},
    {false, "6б Набавка добара и услуга у Републици – промет за који је порески дужник прималац добара, односно услуга", true, "", {{"6b.1", "6б.1", "Пренос права располагања на грађевинским објектима", false, {}}, {"6b.2", "6б.2", "Промет добара и услуга који у Републици врши страно лице које није обвезник ПДВ, осим из поља 6б.1", false, {}}, {"6b.3", "6б.3", "Промет добара и услуга, осим из поља 6б.1 и 6б.2", false, {}}, {"6b.4", "6б.4", "Повећање основице, односно ПДВ", false, {}}, {"6b.5", "6б.5", "Смањење основице, односно ПДВ", false, {}}, {"6b.6", "6б.6", "Укупна основица и ПДВ (6б.1+6б.2+6б.3+6б.4-6б.5)", true, {}}, {"6b.7", "6б.7", "Накнада или део накнаде који је плаћен пре извршеног прометаи ПДВ обрачунат по том основу (аванс)", false, {}}, {"6b.8", "6б.8", "Смањење аванса – основица и ПДВ", false, {}}, {"6b.9", "6б.9", "Укупно обрачунати ПДВ (6б.6+6б.7-6б.8)", true, {"O20", "O10"}}}},
    {false, "6в Стицање целокупне, односно дела имовине у складу са чланом 6. став 1. тачка 1) Закона и набавка добара и услуга у складу са чланом 6а Закона, укључујући и повећање, односно смањење", false, "Накнада/вредност", {{"6v", "", "", false, {}}}},
    {false, "7. ПДВ ЗА УВОЗ, ОДНОСНО ДОПРЕМАЊЕ ДОБАРА СТАВЉЕНИХ У СЛОБОДАН ПРОМЕТ У СКЛАДУ СА ЦАРИНСКИМ ПРОПИСИМА", false, "Износ", {{"7.1", "7.1", "Плаћени ПДВ по општој стопи, укључујући и по основу повећања", false, {}}, {"7.2", "7.2", "Плаћени ПДВ по посебној стопи, укључујући и по основу повећања", false, {}}, {"7.3", "7.3", "Укупно плаћени ПДВ (7.1+7.2)", true, {}}}},
    {false, "8. ПДВ НАДОКНАДА ПЛАЋЕНА ПОЉОПРИВРЕДНИКУ, УКЉУЧУЈУЋИ И ПОВЕЋАЊЕ", false, "Износ", {{"8", "", "", false, {}}}},
    {true, "V. УТВРЂИВАЊЕ ПОРЕСКЕ ОБАВЕЗЕ ЗА ПОРЕСКИ ПЕРИОД", false, "", {}},
    {false, "9. УКУПАН ПРОМЕТ ДОБАРА И УСЛУГА И УКУПНО ОБРАЧУНАТИ ПДВ", false, "Износ", {{"9.1", "9.1", "Укупан промет добара и услуга по општој стопи (1.7)", true, {}}, {"9.2", "9.2", "Укупно обрачунати ПДВ по општој стопи (1.10+2.9)", true, {}}, {"9.3", "9.3", "Укупан промет добара и услуга по посебној стопи (1.7)", true, {}}, {"9.4", "9.4", "Укупно обрачунати ПДВ по посебној стопи (1.10+2.9)", true, {}}, {"9.5", "9.5", "Укупан промет добара и услуга из члана 33. став 6. Закона (3.1+9.1+9.3-укупан износ из Обрасца Прилог 2)", true, {}}, {"9.6", "9.6", "Укупан промет добара и услуга (3.1+4.1+9.1+9.3)", true, {}}, {"9.7", "9.7", "Укупно обрачунати ПДВ (9.2+9.4)", true, {}}}},
    {false, "10. ПДВ КОЈИ СЕ МОЖЕ ОДБИТИ КАО ПРЕТХОДНИ ПОРЕЗ И ИСПРАВКЕ ОДБИТКА ПРЕТХОДНОГ ПОРЕЗА", false, "Износ", {{"10.1", "10.1", "ПДВ исказан у рачуну обвезника ПДВ – претходног учесника у промету", false, {}}, {"10.2", "10.2", "ПДВ обрачунат за промет за који је порески дужник обвезник ПДВ – прималац", false, {}}, {"10.3", "10.3", "Исправка одбитка – повећање претходног пореза, осим по основу измене основице", false, {}}, {"10.4", "10.4", "Исправка одбитка – смањење претходног пореза, осим по основу измене основице", false, {}}, {"10.5", "10.5", "ПДВ плаћен при увозу, односно допремању добара", false, {}}, {"10.6", "10.6", "Исправка одбитка – смањење ПДВ по основу увоза, односно допремања добара", false, {}}, {"10.7", "10.7", "ПДВ надокнада плаћена пољопривреднику", false, {}}, {"10.8", "10.8", "Исправка одбитка – смањење ПДВ надокнаде плаћене пољопривреднику", false, {}}, {"10.9", "10.9", "Укупан износ ПДВ који се може одбити као претходни порез (10.1+10.2 +10.3-10.4 +10.5-10.6 +10.7-10.8)", true, {}}}},
    {false, "11. ПОРЕСКА ОБАВЕЗА ЗА ПОРЕСКИ ПЕРИОД", false, "Износ", {{"11.1", "11.1", "Износ пореске обавезе (9.7 – 10.9)", true, {}}, {"11.2", "11.2", "Порески кредит", true, {}}, {"11.3", "11.3", "Износ за повраћај", true, {"AMOUNT"}}}},
    };
    return blocks;
}
// clang-format on

PdvFormBlock blockOf(const BlockData& b)
{
    PdvFormBlock out;
    out.heading = b.heading;
    out.title = QString::fromUtf8(b.title);
    out.rates = b.rates;
    out.amountTitle = QString::fromUtf8(b.amountTitle);
    // Rows keep the order of the table, which rulesOf relies on to find 11.1 directly before 11.2.
    for (const RowData& r : b.rows) {
        PdvFormRow row{QString::fromUtf8(r.position), QString::fromUtf8(r.printed), QString::fromUtf8(r.label), r.bold, {}};
        for (const char* d : r.disabled)
            row.disabled.append(QLatin1String(d));
        out.rows.append(row);
    }
    return out;
}

PdvFormSchema returnSchema()
{
    PdvFormSchema s;
    s.name = QString::fromUtf8("Образац ППП ПДВ");
    s.title = QString::fromUtf8("ПРЕЛИМИНАРНА ПОРЕСКА ПРИЈАВА\nПОРЕЗА НА ДОДАТУ ВРЕДНОСТ");
    for (const BlockData& b : returnBlocks())
        s.blocks.append(blockOf(b));
    return s;
}

// Derives Appendix 1 from the return by dropping rows: of 69 positions it loses the ten totals
// listed below, the seven of section 9 and the three of section 11, which leaves 49. An edit to
// the return's table therefore reaches this form too, unless the label is replaced here.
PdvFormSchema appendixOneSchema()
{
    // Calls returnSchema and not pdvFormSchema, because this function runs while a static of
    // pdvFormSchema is being initialized. Entering that function again from here would reach the
    // same static half built, which is undefined behaviour.
    const PdvFormSchema full = returnSchema();
    PdvFormSchema s;
    s.name = QString::fromUtf8("Образац Прилог 1");
    s.title = QString::fromUtf8("ПОДАЦИ О ОСНОВИЦИ, ОДНОСНО НАКНАДИ И ПДВ\nИЗ СИСТЕМА ЕЛЕКТРОНСКИХ ФАКТУРА");
    // Matched by position and not by the bold flag, so a total added to a section that stays must
    // be listed here as well, or it turns up in Appendix 1 as an ordinary row.
    static const QStringList totals{"1.7", "1.10", "2.6", "2.9", "6a.5", "6a.8", "6b.6", "6b.9", "7.3", "10.9"};
    // Positions whose wording on this form differs from the return's. The rest keep their label
    // through the default given to value() below.
    const QHash<QString, QString> labels{
        {"4.2", QString::fromUtf8("Накнада или део накнаде наплаћен пре извршеног промета (аванс) укључујући и смањење аванса")},
        {"5.2", QString::fromUtf8("Накнада или део накнаде наплаћен пре извршеног промета (аванс), укључујући и смањење аванса, за промет из поља 5.1")},
        {"5.3", QString::fromUtf8("Пренос целокупне, односно дела имовине у складу са чланом 6. став 1. тачка 1) Закона и промет добара и услуга у "
                                  "складу са чланом 6а Закона, укључујући повећање, односно смањење")},
        {"6b.7", QString::fromUtf8("Накнада или део накнаде који је плаћен пре извршеног промета и ПДВ обрачунат по том основу (аванс)")}};
    for (const PdvFormBlock& b : full.blocks) {
        if (b.heading) {
            // Keeps the heading that opens section 6; those numbered III, IV and V do not start
            // with that digit and fall away.
            if (b.title.startsWith(u'6'))
                s.blocks.append(b);
            continue;
        }
        if (b.title.startsWith(QLatin1String("9.")) || b.title.startsWith(QLatin1String("11.")))
            continue;
        PdvFormBlock kept = b;
        kept.rows.clear();
        for (PdvFormRow r : b.rows) {
            if (totals.contains(r.position))
                continue;
            r.bold = false;
            r.label = labels.value(r.position, r.label);
            kept.rows.append(r);
        }
        s.blocks.append(kept);
    }
    return s;
}

PdvFormSchema appendixTwoSchema()
{
    PdvFormSchema s;
    s.name = QString::fromUtf8("Образац Прилог 2");
    s.title = QString::fromUtf8("ПРОМЕТ ОПРЕМЕ И ОБЈЕКАТА ЗА ВРШЕЊЕ ДЕЛАТНОСТИ\nИ УЛАГАЊА У ОБЈЕКТЕ");
    PdvFormBlock b;
    b.amountTitle = QString::fromUtf8("Износ накнаде¹), односно вредност");
    // The dot belongs to the printed number only. The formula in row 4 names 1, 2 and 3, which
    // match the positions.
    b.rows = {{"1", "1.", QString::fromUtf8("Опрема"), false, {}},
              {"2", "2.", QString::fromUtf8("Објекти"), false, {}},
              {"3", "3.", QString::fromUtf8("Улагања у објекте"), false, {}},
              {"4", "4.", QString::fromUtf8("Укупно (1+2+3)"), true, {}}};
    s.blocks.append(b);
    return s;
}

// A bold position's formula: the terms of the "(...)" that ends its label, each with its sign.
std::optional<QList<std::pair<int, QString>>> formulaOf(const QString& label)
{
    // Anchored at the end and without nested brackets, so just the closing pair is taken: 1.7
    // gives "1.1+1.2+1.3+1.4+1.5-1.6".
    static const QRegularExpression last(QStringLiteral("\\(([^()]*)\\)\\s*$"));
    const QRegularExpressionMatch m = last.match(label);
    if (!m.hasMatch())
        return std::nullopt;
    QString inside = m.captured(1);
    // Labels use typographic dashes too: 11.1 reads "9.7 – 10.9". Left as it is, the en dash would
    // not separate the terms, and the whole text would be taken for one name.
    inside.replace(QChar(0x2013), u'-').replace(QChar(0x2212), u'-');
    // The sign is optional because the first term has none, and a name runs to the next plus or
    // minus, blanks included. So 9.5 gives +3.1, +9.1, +9.3 and, with -1, the whole phrase about
    // Appendix 2. A name cannot contain a hyphen.
    static const QRegularExpression term(QStringLiteral("([+-]?)\\s*([^+-]+)"));
    QList<std::pair<int, QString>> terms;
    for (auto it = term.globalMatch(inside); it.hasNext();) {
        const QRegularExpressionMatch t = it.next();
        // 10.9's label has blanks before some of its signs; trimming turns "10.2 " into the
        // position 10.2, which would not be found otherwise.
        terms.append({t.captured(1) == u"-" ? -1 : 1, t.captured(2).trimmed()});
    }
    return terms;
}

// The column a total of one amount reads in the positions by rate it names: the rate its label
// names, the VAT where it speaks of VAT, else the base.
QString columnNamed(const QString& label)
{
    // The formula is cut off so that the words are looked for in the description alone. 9.2 speaks
    // of "ПДВ" and "општој" and gives P20; 9.3 has just "посебној" and gives O10.
    const QString text = label.left(label.lastIndexOf(u'('));
    const QString rate = text.contains(QString::fromUtf8("општој")) ? QStringLiteral("20")
                         : text.contains(QString::fromUtf8("посебној")) ? QStringLiteral("10")
                                                                         : QString();
    // A guessed rate would make a wrong check, so a total of one amount that names a position by
    // rate must say which rate it means.
    if (rate.isEmpty())
        throw AppError(QStringLiteral("Zbir obrasca ne navodi stopu: ") + label);
    return (text.contains(QString::fromUtf8("ПДВ")) ? u'P' : u'O') + rate;
}

// The cell a formula's term names for a total in `column` of a section by rate (`rates`) or of one
// amount: a position of the form by its number as written or printed, or another form's total.
PdvFormCell termCell(const QString& kind, const QString& name, bool rates, const QString& totalLabel, const QString& column)
{
    const PdvFormSchema& schema = pdvFormSchema(kind);
    for (const PdvFormBlock& block : schema.blocks)
        for (const PdvFormRow& row : block.rows) {
            // Section 6's formulas write 6а.1 with a Cyrillic letter and match the printed number;
            // names in digits match the position. 6v and 8 print no number, so they can be found
            // by position only.
            if (row.position != name && row.printed != name)
                continue;
            // The section that holds the term decides first: 9.5 reads 3.1 as AMOUNT, and its
            // label does not have to name a rate.
            if (!block.rates)
                return {kind, row.position, QStringLiteral("AMOUNT")};
            // A total by rate sums down its own column, while a single amount picks one, so 9.1
            // reads 1.7:O20. Shading is not looked at here: the terms of 1.7:P20 include 1.3:P20,
            // a cell the form shades.
            return {kind, row.position, rates ? column : columnNamed(totalLabel)};
        }
    // "укупан износ из Обрасца Прилог 2": that form's bold total.
    const PdvFormSchema& appendix = pdvFormSchema(QStringLiteral("P2"));
    // section() drops the first word of the form's name and leaves "Прилог 2", with which the
    // phrase in 9.5 ends. The test of the kind keeps Appendix 2 from resolving a term to its own
    // total.
    if (kind != u"P2" && name.endsWith(appendix.name.section(u' ', 1)))
        for (const PdvFormBlock& block : appendix.blocks)
            for (const PdvFormRow& row : block.rows)
                if (row.bold)
                    return {QStringLiteral("P2"), row.position, QStringLiteral("AMOUNT")};
    // Reached when a label names a number no row has. The exception leaves pdvFormRules while its
    // lists are being built, so it shows at the first call for any kind; dropping the term instead
    // would leave a wrong sum unnoticed.
    throw AppError(QStringLiteral("Zbir obrasca navodi nepoznato polje: ") + name);
}

// Walks the rows once, making rate rules for plain rows of a section by rate and formula rules for
// bold ones. For PPP that comes to 52 rates (26 positions at two rates) and 35 totals.
QList<PdvFormRule> rulesOf(const QString& kind)
{
    // Also the order in which a total's rules are listed: base before VAT, 20 % before 10 %.
    static const QStringList byRate{QStringLiteral("O20"), QStringLiteral("P20"), QStringLiteral("O10"), QStringLiteral("P10")};
    QList<PdvFormRule> rules;
    for (const PdvFormBlock& block : pdvFormSchema(kind).blocks) {
        for (const PdvFormRow& row : block.rows) {
            // A VAT beside its base: not in a total (its parts are checked, and 1.7 holds bases
            // without VAT), not where the form shades either cell (1.3, 1.4 have no VAT).
            for (const int percent : {20, 10}) {
                const QString base = u'O' + QString::number(percent), vat = u'P' + QString::number(percent);
                if (block.rates && !row.bold && !row.disabled.contains(base) && !row.disabled.contains(vat))
                    rules.append({PdvFormRule::Kind::Rate, {kind, row.position, vat}, {{1, {kind, row.position, base}}}, percent, false});
            }
            // 11.2, the tax credit, has no formula of its own: it is 11.1's difference the other way
            // round (10.9 less 9.7), never below zero either.
            if (row.position == u"11.2" && kind == u"PPP" && !rules.isEmpty() && rules.last().cell.position == u"11.1") {
                // Relies on 11.1's rule being the last one added. A rule made in between would
                // fail the condition, and 11.2, whose label has no formula, would be left without
                // any. The copy carries notBelowZero along.
                PdvFormRule credit = rules.last();
                credit.cell.position = row.position;
                // With 9.7 at 100 and 10.9 at 130 the terms give 30 here and -30 for 11.1, which
                // then counts as 0. Writing to the copy detaches its list, so 11.1's own signs
                // stay as they were.
                for (auto& term : credit.terms)
                    term.first = -term.first;
                rules.append(credit);
                continue;
            }
            // Bold is asked first because plain labels may end in parentheses that are no formula:
            // 1.8 ends in "(аванс)", and termCell would throw on that name.
            const std::optional<QList<std::pair<int, QString>>> formula = row.bold ? formulaOf(row.label) : std::nullopt;
            if (!formula)
                continue;
            for (const QString& column : block.rates ? byRate : QStringList{QStringLiteral("AMOUNT")}) {
                // 1.10 shades its bases and so gets rules for P20 and P10 alone; 11.3 has no
                // formula and never comes this far.
                if (row.disabled.contains(column))
                    continue;
                PdvFormRule rule{PdvFormRule::Kind::Total, {kind, row.position, column}, {}, 0, row.position == u"11.1" && kind == u"PPP"};
                for (const auto& [sign, name] : *formula)
                    rule.terms.append({sign, termCell(kind, name, block.rates, row.label, column)});
                rules.append(rule);
            }
        }
    }
    return rules;
}

// Pairs a position of Appendix 2 with the name it is saved under. pdvReturnCell and pdvReturnKey
// both search the one array of these, so an entry serves reading and writing alike.
struct AppendixTwoKey
{
    const char* position;
    const char* key;
};

// Appendix 2's positions as a return keeps them (under "Appendix2").
const AppendixTwoKey kAppendixTwo[] = {
    {"1", "EquipmentAmount"}, {"2", "BuildingsAmount"}, {"3", "InvestmentInBuildingsAmount"}, {"4", "TotalAmount"}};

} // namespace

// The first call builds all three schemas, whatever kind it asks for, and later calls return
// references to the same objects. Kinds are compared with exact letter case.
const PdvFormSchema& pdvFormSchema(const QString& kind)
{
    static const PdvFormSchema ppp = returnSchema();
    static const PdvFormSchema p1 = appendixOneSchema();
    static const PdvFormSchema p2 = appendixTwoSchema();
    if (kind == u"PPP")
        return ppp;
    if (kind == u"P1")
        return p1;
    if (kind == u"P2")
        return p2;
    throw AppError(QStringLiteral("Nepoznat obrazac ") + kind + u'.');
}


// Any kind but PPP and P2, even an unknown one, gets the empty list and no exception, unlike in
// pdvFormSchema. Both lists are built on the first call.
const QList<PdvFormRule>& pdvFormRules(const QString& kind)
{
    static const QList<PdvFormRule> ppp = rulesOf(QStringLiteral("PPP"));
    static const QList<PdvFormRule> p2 = rulesOf(QStringLiteral("P2"));
    static const QList<PdvFormRule> none;
    return kind == u"PPP" ? ppp : kind == u"P2" ? p2 : none;
}

std::optional<PdvFormCell> pdvReturnCell(const QString& key)
{
    static const QString appendix = QStringLiteral("Appendix2.");
    // Tried first and final: a name after the prefix that is not in the array, such as
    // Appendix2.Note, is no cell, and the patterns below are not tried.
    if (key.startsWith(appendix, Qt::CaseInsensitive)) {
        for (const AppendixTwoKey& k : kAppendixTwo)
            if (key.mid(appendix.size()).compare(QLatin1String(k.key), Qt::CaseInsensitive) == 0)
                return PdvFormCell{QStringLiteral("P2"), QLatin1String(k.position), QStringLiteral("AMOUNT")};
        return std::nullopt;
    }
    // As the saved form reads a return's keys (pdvSavedPositionRows).
    static const QRegularExpression underscore(QStringLiteral("^_(\\d+[a-z]?)(?:_(\\d+))?_"), QRegularExpression::CaseInsensitiveOption);
    // A bare number after the word, with nothing behind it: Amount8 is position 8 and Amount5_4
    // would be 5.4. The pattern above leaves its end open instead, because the column is read from
    // there.
    static const QRegularExpression amount(QStringLiteral("^Amount(\\d+)(?:_(\\d+))?$"), QRegularExpression::CaseInsensitiveOption);
    QRegularExpressionMatch m = underscore.match(key);
    const bool byUnderscore = m.hasMatch();
    if (!byUnderscore)
        m = amount.match(key);
    if (!m.hasMatch())
        return std::nullopt;
    // The second number is optional, as in _6v_Amount; _1_10_Vat20 gives 1 and 10, joined to 1.10.
    // The shape of the key alone decides: the position is not looked up in the schema.
    const QString position = m.captured(1) + (m.captured(2).isEmpty() ? QString() : u'.' + m.captured(2));
    const QString lower = key.toLower();
    static const std::pair<const char*, const char*> columns[] = {
        {"taxableamount20", "O20"}, {"vat20", "P20"}, {"taxableamount10", "O10"}, {"vat10", "P10"}};
    // No ending in this list is the tail of another, so their order does not matter.
    for (const auto& [end, column] : columns)
        if (lower.endsWith(QLatin1String(end)))
            return PdvFormCell{QStringLiteral("PPP"), position, QLatin1String(column)};
    // A key of the second pattern has already matched to its end. One of the first must still
    // close with _amount or _fee, which turns _1_2_Note away.
    if (!byUnderscore || lower.endsWith(QLatin1String("_amount")) || lower.endsWith(QLatin1String("_fee")))
        return PdvFormCell{QStringLiteral("PPP"), position, QStringLiteral("AMOUNT")};
    return std::nullopt;
}

// Reverses pdvReturnCell for the cell but not for the spelling: Amount8 and _5_4_Fee are read, yet
// come back as _8_Amount and _5_4_Amount.
QString pdvReturnKey(const PdvFormCell& cell)
{
    if (cell.kind == u"P2") {
        for (const AppendixTwoKey& k : kAppendixTwo)
            if (cell.position == QLatin1String(k.position))
                return QStringLiteral("Appendix2.") + QLatin1String(k.key);
        // A position outside 1 to 4 has no key, and the caller gets an empty string.
        return {};
    }
    static const QHash<QString, QString> names{{QStringLiteral("O20"), QStringLiteral("TaxableAmount20")},
                                               {QStringLiteral("P20"), QStringLiteral("Vat20")},
                                               {QStringLiteral("O10"), QStringLiteral("TaxableAmount10")},
                                               {QStringLiteral("P10"), QStringLiteral("Vat10")},
                                               {QStringLiteral("AMOUNT"), QStringLiteral("Amount")}};
    // The position is copied because replace() changes its string in place: 1.10 becomes 1_10 and,
    // with P20, the key _1_10_Vat20. A column missing from the table adds nothing after the last
    // underscore.
    return u'_' + QString(cell.position).replace(u'.', u'_') + u'_' + names.value(cell.column);
}

} // namespace zuv
