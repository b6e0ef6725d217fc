#include "vat/pdv_prescribed_form.h"

#include "app/export/zuv_pdf_table_writer.h"
#include "fiscal/sales_money/fiscal_sales_money.h"
#include "platform/app_error.h"
#include "platform/zuv_date_display.h"
#include "vat/pdv_sef_records.h"

#include <QFile>

namespace zuv {

namespace {

struct RowData
{
    const char* position;
    const char* printed;
    const char* label;
    bool bold;
    std::vector<const char*> disabled;
};

struct BlockData
{
    bool heading;
    const char* title;
    bool rates;
    const char* amountTitle;
    std::vector<RowData> rows;
};

// clang-format off
const std::vector<BlockData>& returnBlocks()
{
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

PdvFormSchema appendixOneSchema()
{
    const PdvFormSchema full = returnSchema();
    PdvFormSchema s;
    s.name = QString::fromUtf8("Образац Прилог 1");
    s.title = QString::fromUtf8("ПОДАЦИ О ОСНОВИЦИ, ОДНОСНО НАКНАДИ И ПДВ\nИЗ СИСТЕМА ЕЛЕКТРОНСКИХ ФАКТУРА");
    static const QStringList totals{"1.7", "1.10", "2.6", "2.9", "6a.5", "6a.8", "6b.6", "6b.9", "7.3", "10.9"};
    const QHash<QString, QString> labels{
        {"4.2", QString::fromUtf8("Накнада или део накнаде наплаћен пре извршеног промета (аванс) укључујући и смањење аванса")},
        {"5.2", QString::fromUtf8("Накнада или део накнаде наплаћен пре извршеног промета (аванс), укључујући и смањење аванса, за промет из поља 5.1")},
        {"5.3", QString::fromUtf8("Пренос целокупне, односно дела имовине у складу са чланом 6. став 1. тачка 1) Закона и промет добара и услуга у "
                                  "складу са чланом 6а Закона, укључујући повећање, односно смањење")},
        {"6b.7", QString::fromUtf8("Накнада или део накнаде који је плаћен пре извршеног промета и ПДВ обрачунат по том основу (аванс)")}};
    for (const PdvFormBlock& b : full.blocks) {
        if (b.heading) {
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
    b.rows = {{"1", "1.", QString::fromUtf8("Опрема"), false, {}},
              {"2", "2.", QString::fromUtf8("Објекти"), false, {}},
              {"3", "3.", QString::fromUtf8("Улагања у објекте"), false, {}},
              {"4", "4.", QString::fromUtf8("Укупно (1+2+3)"), true, {}}};
    s.blocks.append(b);
    return s;
}

const char* const kFootnote = "¹) Код промета уз накнаду за који постоји обавеза обрачунавања ПДВ, износ накнаде исказује се без ПДВ.";

} // namespace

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

PdvPrescribedForm::PdvPrescribedForm(QString kind, const QList<ZuvJsonMap>& rows, QHash<QString, QString> identity)
    : m_kind(std::move(kind))
    , m_identity(std::move(identity))
{
    for (const ZuvJsonMap& r : rows)
        m_values.insert(pdvValueText(r.find(QStringLiteral("POS"))), r);
}

QList<PdvFormRow> PdvPrescribedForm::positions() const
{
    QList<PdvFormRow> out;
    for (const PdvFormBlock& b : schema().blocks)
        out += b.rows;
    return out;
}

const ZuvJsonValue* PdvPrescribedForm::value(const PdvFormRow& row, const QString& column) const
{
    const auto it = m_values.constFind(row.position);
    if (it == m_values.constEnd())
        return nullptr;
    const ZuvJsonValue* v = it->find(column);
    return v && !v->isNull() ? v : nullptr;
}

QString PdvPrescribedForm::display(const PdvFormRow& row, const QString& column) const
{
    const ZuvJsonValue* v = value(row, column);
    return v ? salesDisplayMoney(pdvValueText(v)) : QString();
}

QStringList PdvPrescribedForm::identityLines() const
{
    if (m_kind == u"PPP")
        return {QString::fromUtf8("I. ПОДАЦИ О ПРЕЛИМИНАРНОЈ ПОРЕСКОЈ ПРИЈАВИ"),
                QString::fromUtf8("1.1 Порески период: ") + identity(QStringLiteral("period")),
                QString::fromUtf8("1.2 Идентификациони број прелиминарне пореске пријаве: ") + identity(QStringLiteral("id")),
                QString::fromUtf8("1.3 Датум сачињавања: ") + identity(QStringLiteral("created")),
                QString::fromUtf8("II. ПОДАЦИ О ОБВЕЗНИКУ ПДВ ЗА КОЈЕГ СЕ САЧИЊАВА ПРЕЛИМИНАРНА ПОРЕСКА ПРИЈАВА"),
                QString::fromUtf8("2.1 ПИБ/ЈМБГ/ЕБС: ") + identity(QStringLiteral("taxId")),
                QString::fromUtf8("2.2 Назив/име и презиме и адреса: ") + identity(QStringLiteral("company"))};
    if (m_kind == u"P1")
        return {QString::fromUtf8("Датум података: ") + identity(QStringLiteral("dataDate"))};
    return {};
}

QHash<QString, QString> pdvReturnIdentity(const ZuvJsonMap& record, const QString& id)
{
    const auto date = [&](const char* key) { return zuvD2c(QVariant(pdvValueText(pdvField(record, QLatin1String(key))))); };
    QString data = date("DataDate");
    if (data.isEmpty())
        if (const std::optional<ZuvJsonValue> a1 = pdvSavedValue(record, {QStringLiteral("Appendix1")}); a1 && a1->isMap())
            data = zuvD2c(QVariant(pdvValueText(pdvField(a1->map(), QStringLiteral("DataDate")))));
    return {{QStringLiteral("id"), id},
            {QStringLiteral("taxId"), pdvValueText(pdvField(record, QStringLiteral("TaxId")))},
            {QStringLiteral("company"), pdvValueText(pdvField(record, QStringLiteral("CompanyDetails")))},
            {QStringLiteral("period"), date("VatPeriodStart") + QString::fromUtf8(" — ") + date("VatPeriodEnd")},
            {QStringLiteral("created"), date("CreationDate")},
            {QStringLiteral("dataDate"), data}};
}

QByteArray pdvPrescribedPdf(const PdvPrescribedForm& form)
{
    const PdvFormSchema& schema = form.schema();
    const auto font = [](const char* name) {
        QFile f(QStringLiteral(":/zuv/fonts/") + QLatin1String(name));
        if (!f.open(QIODevice::ReadOnly))
            throw AppError(QStringLiteral("Font ") + QLatin1String(name) + QStringLiteral(" nije dostupan."));
        return f.readAll();
    };
    const ZuvPdfFace regular = ZuvPdfFace::fromBytes(font("DejaVuSerif.ttf"), false, false);
    const ZuvPdfFace bold = ZuvPdfFace::fromBytes(font("DejaVuSerif-Bold.ttf"), true, false);
    const QSizeF page(595.2756, 841.8898);
    constexpr qreal margin = 26;
    const QColor shade(224, 224, 224);
    const QString id = form.identity(QStringLiteral("id"));
    const bool p2 = form.kind() == u"P2";
    const auto make = [&] {
        auto writer = std::make_unique<ZuvPdfTableWriter>(regular, page, margin, 7);
        writer->setBoldFace(bold);
        writer->setDocumentTitle(schema.name);
        return writer;
    };
    const auto write = [&](ZuvPdfTableWriter& w) {
        const qreal width = w.contentWidth();
        const auto scaled = [&](QList<qreal> weights) { return zuvPdfScaledWidths(weights, width); };
        w.startSection({});
        // The ministry line and the form's name.
        w.addText((p2 ? QString() : QString::fromUtf8("МИНИСТАРСТВО ФИНАНСИЈА")) + QStringLiteral("  ·  ") + schema.name, 10, 0, 0, true);
        for (const QString& line : schema.title.split(u'\n'))
            w.addText(line, 13, line == schema.title.section(u'\n', 0, 0) ? 18 : 0, 0, true);
        w.addText(QString(), 2, 0, 18);
        ZuvPdfRowStyle cell;
        cell.size = 8;
        cell.inset = 3;
        cell.shrinkRight = true;
        if (form.kind() == u"PPP") {
            const QStringList lines = form.identityLines();
            w.addText(lines[0], 9, 0, 6, true);
            ZuvPdfRowStyle head = cell;
            head.widths = scaled({44, 29, 27});
            head.bold = true;
            ZuvPdfRowStyle body = cell;
            body.widths = head.widths;
            w.startTable({{head,
                           {QString::fromUtf8("1.1 Порески период"), QString::fromUtf8("1.2 Идентификациони број прелиминарне пореске пријаве"),
                            QString::fromUtf8("1.3 Датум сачињавања")}}},
                         body);
            w.addRow({form.identity(QStringLiteral("period")), id, form.identity(QStringLiteral("created"))});
            w.endTable();
            w.addText(lines[4], 9, 10, 6, true);
            ZuvPdfRowStyle pair = cell;
            pair.widths = scaled({36, 64});
            pair.cellFills = {shade, std::nullopt};
            w.startTable({}, pair);
            w.addRow({QString::fromUtf8("2.1 ПИБ/ЈМБГ/ЕБС"), form.identity(QStringLiteral("taxId"))});
            w.addRow({QString::fromUtf8("2.2 Назив/име и презиме и адреса"), form.identity(QStringLiteral("company"))});
            w.endTable();
        } else {
            for (const QString& line : form.identityLines())
                w.addText(line, 9);
        }
        for (const PdvFormBlock& b : schema.blocks) {
            if (b.heading) {
                w.addText(b.title, 9, 10, 10, true);
                continue;
            }
            w.addText(QString(), 1, 7, 0);
            ZuvPdfRowStyle head = cell;
            head.bold = true;
            ZuvPdfRowStyle body = cell;
            QList<std::pair<ZuvPdfRowStyle, QStringList>> header;
            const bool inHeader = b.rows.size() == 1 && b.rows.first().printed.isEmpty();
            if (b.rates) {
                body.widths = scaled({6, 52, 10, 11, 10, 11});
                body.alignments = {ZuvAlign::Left, ZuvAlign::Left, ZuvAlign::Right, ZuvAlign::Right, ZuvAlign::Right, ZuvAlign::Right};
                head.widths = body.widths;
                header = zuvPdfTwoLevelHeader(head, {{b.title, 2}, {QString::fromUtf8("Општа стопа"), 2}, {QString::fromUtf8("Посебна стопа"), 2}},
                                              {QString(), QString(), QString::fromUtf8("Основица"), QString::fromUtf8("ПДВ"),
                                               QString::fromUtf8("Основица"), QString::fromUtf8("ПДВ")});
            } else {
                body.widths = p2 ? scaled({6, 68, 26}) : scaled({6, 73, 21});
                body.alignments = {ZuvAlign::Left, ZuvAlign::Left, ZuvAlign::Right};
                head.widths = p2 ? scaled({74, 26}) : scaled({79, 21});
                if (p2) {
                    head.widths = body.widths;
                    header = {{head, {QString::fromUtf8("Ред. број"), QString::fromUtf8("Врста добра, односно услуге"), b.amountTitle}}};
                } else {
                    header = {{head, {b.title, b.amountTitle}}};
                    if (inHeader) {
                        ZuvPdfRowStyle amount = head;
                        amount.bold = false;
                        amount.alignments = {ZuvAlign::Left, ZuvAlign::Right};
                        header.append({amount, {QString(), form.display(b.rows.first(), QStringLiteral("AMOUNT"))}});
                    }
                }
            }
            w.startTable(header, body);
            if (!inHeader)
                for (const PdvFormRow& r : b.rows) {
                    ZuvPdfRowStyle style = body;
                    style.bold = r.bold;
                    QStringList cells{r.printed, r.label};
                    const QStringList columns = b.rates ? QStringList{"O20", "P20", "O10", "P10"} : QStringList{"AMOUNT"};
                    style.cellFills = {std::nullopt, std::nullopt};
                    for (const QString& c : columns) {
                        cells.append(form.display(r, c));
                        style.cellFills.append(r.disabled.contains(c) ? std::optional<QColor>(shade) : std::nullopt);
                    }
                    w.addRow(cells, style);
                }
            w.endTable();
        }
        if (p2)
            w.addText(QString::fromUtf8(kFootnote), 8, 5, 0);
    };
    return ZuvPdfTableWriter::withPageTotal(make, write, [id](int pageNumber, int total) {
        return id + QStringLiteral(" · ") + QString::number(pageNumber) + QStringLiteral(" / ") + QString::number(total);
    });
}

} // namespace zuv
