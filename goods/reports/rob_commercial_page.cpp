/*
 * Shows the article sales or purchases report: a parameter panel, a monthly graph, a table with
 * totals, and PDF and spreadsheet outputs. load() fetches the start lists, the controls are
 * gathered by parameterFields(), and showReport() posts them and stores the reply with the
 * parameters it was asked with. Each change of state ends in redraw(), which derives the columns,
 * cells, footer and enabled controls from that stored pair. m_busy keeps loading, lookups and
 * reports from overlapping. The free functions at the top turn parameters into columns and adjust
 * rows, so table keys and row keys must stay in step.
 */
#include "goods/reports/rob_commercial_page.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_icon.h"
#include "platform/zuv_json_number.h"

#include "app/server/http_client.h"
#include "goods/reports/rob_operational_page.h"
#include "goods/reports/rob_analysis_outputs.h"
#include "goods/reports/rob_report_format.h"
#include "goods/reports/rob_report_output_actions.h"
#include "goods/reports/rob_report_widgets.h"
#include "reports/screens/zuv_report_presentation.h"
#include "ui/desktop/zuv_window_navigator.h"
#include "code_lists/common/zuv_code_list_field.h"
#include "code_lists/common/zuv_sifarnik.h"
#include "platform/zuv_awaited.h"
#include "platform/zuv_date_display.h"
#include "ui/desktop/zuv_navigation_registry.h"
#include "ui/table/zuv_focus_node.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_thin_scroll_bar.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_tool_tips.h"

#include <QCheckBox>
#include <QScrollArea>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolButton>
#include <QHelpEvent>
#include <QPainter>
#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace zuv {

namespace {

// Time limit of the report request in milliseconds, two minutes; load() uses the default limit of
// HttpRequest instead.
constexpr int kReportMs = 120'000;

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "Maj", "Jun", "Jul", "Avg", "Sep", "Okt", "Nov", "Dec"};

// Pads to two digits, so March gives "03" and the row key "izn" + "03" becomes "izn03".
QString month(int m)
{
    return QStringLiteral("%1").arg(m, 2, 10, QChar(u'0'));
}

// Missing, null, boolean, empty and unreadable values all count as zero, so sums over incomplete
// rows go on without an exception.
ZuvNumber numberOf(const QJsonValue& v)
{
    // A JSON number is read by its shortest form: 0.1 is 0.1, not the double's 17 digits.
    const QString text = v.isString() ? v.toString().trimmed() : v.isDouble() ? zuvJsonNumberText(v.toDouble()) : QString();
    if (text.isEmpty())
        return ZuvNumber::fromInt(0);
    try {
        return ZuvNumber::parse(text);
    } catch (const std::exception&) {
        return ZuvNumber::fromInt(0);
    }
}

} // namespace

// Chooses the columns from the parameters alone. A recapitulation by partner overrules the monthly
// view, and a missing metric counts as "izn". The keys must be those of the reply's rows, since
// redraw() looks up each cell by column key and leaves an unknown one blank.
QList<RobCommercialColumn> robCommercialColumns(const QJsonObject& p)
{
    const bool recap = p.value(QStringLiteral("recap")).toBool();
    const bool monthly = p.value(QStringLiteral("monthly")).toBool() && !recap;
    const bool purchases = p.value(QStringLiteral("direction")).toString() == u"U";
    const QString metric = p.value(QStringLiteral("metric")).toString().isEmpty() ? QStringLiteral("izn") : p.value(QStringLiteral("metric")).toString();
    const bool showRuc = p.value(QStringLiteral("show_ruc")).toBool();
    const bool payments = !p.value(QStringLiteral("konto_uplata")).toString().isEmpty();
    QList<RobCommercialColumn> c;
    c.append({QStringLiteral("sifra"), recap ? QStringLiteral("Šifra partnera") : QStringLiteral("Šifra"), false});
    c.append({QStringLiteral("naziv"), recap ? QStringLiteral("Partner") : QStringLiteral("Artikal"), false});
    if (!recap)
        c.append({QStringLiteral("jm"), QStringLiteral("JM"), false});
    if (p.value(QStringLiteral("barcode")).toBool() && !recap)
        c.append({QStringLiteral("barkod"), QStringLiteral("Barkod"), false});
    if (payments)
        c.append({QStringLiteral("brdok"), QStringLiteral("Dokument"), false});
    if (monthly) {
        // Month columns join the metric and the month number: metric "kol" in March gives key
        // "kol03" under "Mar". The combined metric gives two columns a month, "izn03" and "ruc03".
        for (int m = 1; m <= 12; ++m) {
            const QString a = QString::fromLatin1(kMonths[m - 1]);
            if (metric == u"combined") {
                c.append({QStringLiteral("izn") + month(m), a + QStringLiteral("\nIznos"), true});
                c.append({QStringLiteral("ruc") + month(m), a + QStringLiteral("\nRUC"), true});
            } else {
                c.append({metric + month(m), a, true});
            }
        }
        // The yearly total does not share the prefix of the months for amounts: the months use
        // "izn01" to "izn12", but the total is "iznos". The combined metric takes "iznos" here and
        // adds "ruc" below.
        c.append({metric == u"kol" ? QStringLiteral("kol") : metric == u"ruc" ? QStringLiteral("ruc") : QStringLiteral("iznos"),
                  QStringLiteral("Ukupno"), true});
        if (metric == u"combined")
            c.append({QStringLiteral("ruc"), QStringLiteral("Ukupno RUC"), true});
    } else {
        c.append({QStringLiteral("kol"), QStringLiteral("Količina"), true});
        c.append({QStringLiteral("iznos"), purchases ? QStringLiteral("Nabavna vrednost") : QStringLiteral("Prihod"), true});
        if (!purchases && showRuc)
            c.append({QStringLiteral("ruc"), QStringLiteral("RUC"), true});
        c.append({QStringLiteral("rabat"), QStringLiteral("Rabat"), true});
        if (purchases)
            c.append({QStringLiteral("rabat_pct"), QStringLiteral("Rabat %"), true});
        // Sales with RUC show quantity, revenue, RUC, rebate and the two margin columns. Sales
        // without it show quantity, revenue, rebate and net revenue. Purchases show quantity,
        // purchase value, rebate and its percentage, whatever show_ruc says.
        if (!purchases && showRuc) {
            c.append({QStringLiteral("marza"), QStringLiteral("Bruto marža"), true});
            c.append({QStringLiteral("marza_pct"), QStringLiteral("Marža %"), true});
        }
        if (!purchases && !showRuc)
            c.append({QStringLiteral("neto"), QStringLiteral("Neto prihod"), true});
    }
    if (payments) {
        c.append({QStringLiteral("invoice"), QStringLiteral("Iznos računa"), true});
        c.append({QStringLiteral("paid"), QStringLiteral("Uplaćeno"), true});
    }
    return c;
}

// Takes the rebates off the RUC figures, but only in the monthly view and only when asked;
// otherwise the row passes through unchanged. With ruc03 at 100 and rab03 at 15.5, ruc03 becomes
// 84.5. The source row is left alone, so calling this on each redraw does not subtract twice.
// redraw() uses it for the totals too, which keeps the footer in line with the rows.
QJsonObject robCommercialDisplayRow(const QJsonObject& row, const QJsonObject& p)
{
    QJsonObject out = row;
    if (!p.value(QStringLiteral("rebate_ruc")).toBool() || !p.value(QStringLiteral("monthly")).toBool() ||
        p.value(QStringLiteral("recap")).toBool())
        return out;
    for (int m = 1; m <= 12; ++m) {
        const ZuvNumber v = numberOf(row.value(QStringLiteral("ruc") + month(m))) - numberOf(row.value(QStringLiteral("rab") + month(m)));
        out.insert(QStringLiteral("ruc") + month(m), v.fixed(2));
    }
    out.insert(QStringLiteral("ruc"), (numberOf(row.value(QStringLiteral("ruc"))) - numberOf(row.value(QStringLiteral("rabat")))).fixed(2));
    return out;
}

// Here `month` is an index from zero, unlike the month numbers in the row keys, and one outside
// the array gives zero. The rebate of a monthly entry is under "rebate", while rows carry it as
// "rab01" to "rab12".
ZuvNumber robCommercialGraphValue(const QJsonObject& result, const QJsonObject& parameters, int month, const QString& key)
{
    const QJsonArray months = result.value(QStringLiteral("monthly_totals")).toArray();
    if (month < 0 || month >= months.size())
        return ZuvNumber::fromInt(0);
    const QJsonObject entry = months[month].toObject();
    ZuvNumber v = numberOf(entry.value(key));
    if (key == u"ruc" && parameters.value(QStringLiteral("rebate_ruc")).toBool())
        v = v - numberOf(entry.value(QStringLiteral("rebate")));
    return v;
}

RobCommercialGraph::RobCommercialGraph(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("robCommercialGraph"));
    setFixedHeight(140);
    setMouseTracking(true);
}

// Replaces the amounts as a whole. An empty array leaves nothing to paint and no tip, which is how
// redraw() clears the graph before the first result.
void RobCommercialGraph::setMonthlyTotals(const QJsonArray& monthlyTotals)
{
    m_amounts.clear();
    for (const QJsonValue& v : monthlyTotals)
        m_amounts << numberOf(v.toObject().value(QStringLiteral("amount")));
    update();
}

QString RobCommercialGraph::tipAt(const QPoint& point) const
{
    if (m_amounts.isEmpty() || point.x() < 0 || point.x() >= width())
        return QString();
    // Splits the width evenly, as paintEvent() does, so the tip belongs to the bar under the
    // pointer. With 12 amounts on 600 pixels, x = 125 gives 1500 / 600, cut to index 2. The check
    // above keeps x below the width, so the index stays below the number of amounts.
    const int index = point.x() * int(m_amounts.size()) / std::max(1, width());
    return commercialValue(m_amounts[index].toString(), true, 2);
}

void RobCommercialGraph::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_amounts.isEmpty())
        return;
    // The amounts stay exact for the tip; only a bar's height is a drawing measure.
    ZuvNumber scale = ZuvNumber::fromInt(1);
    // Starting from 1 keeps the division below away from zero when all amounts are zero; the bars
    // then have no height.
    for (const ZuvNumber& a : std::as_const(m_amounts))
        scale = std::max(scale, a.abs());
    painter.setFont(zuvDesignFont(font(), 10));
    const double share = double(width()) / double(m_amounts.size());
    for (int i = 0; i < m_amounts.size(); ++i) {
        const int centre = int(share * i + share / 2);
        const bool negative = m_amounts[i].sign() < 0;
        // The largest amount gets 95 pixels. With a scale of 2000, an amount of -500 gets 95 *
        // 0.25, cut to 23. Negative bars grow upwards as well and are told apart by the colour and
        // the sign drawn under them. At the fixed height of 140 the base is at 126, so the tallest
        // bar's month label starts at 15 and still fits.
        const int bar = int(95 * (m_amounts[i].abs().toDouble() / scale.toDouble()));
        const int bottom = height() - 14;
        painter.drawText(QRect(centre - 20, bottom, 40, 14), Qt::AlignCenter, negative ? QStringLiteral("\u2212") : QStringLiteral("+"));
        painter.fillRect(QRect(centre - 11, bottom - bar, 22, bar), negative ? QColor(0xc6, 0x28, 0x28) : QColor(0x15, 0x65, 0xc0));
        // The remainder keeps the index inside kMonths if the reply has more than twelve entries;
        // the thirteenth is labelled "Jan" again.
        painter.drawText(QRect(centre - 20, bottom - bar - 16, 40, 14), Qt::AlignCenter, QString::fromLatin1(kMonths[i % 12]));
    }
}

bool RobCommercialGraph::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = tipAt(help->pos());
        if (tip.isEmpty())
            ZuvToolTips::hideText();
        else
            ZuvToolTips::showText(help->globalPos(), tip, this);
        // The event counts as handled even without a tip, so QWidget does not go on to show a tool
        // tip of its own.
        return true;
    }
    return QWidget::event(event);
}

namespace {

// The text parameters in the order of the panel and of the request, with their labels.
const char* const kTextParameters[][2] = {
    {"datum_od", "Datum od"},
    {"datum_do", "Datum do"},
    {"sifra_od", "Artikal od / obrazac"},
    {"sifra_do", "Artikal do"},
    {"grupa", "Grupa robe"},
    {"proizvodjac", "Proizvođač"},
    {"dobavljac", "Uvoznik / dobavljač"},
    {"vnal", "Vrsta naloga"},
    {"oznake", "Oznake dokumenata"},
    {"broj_dokumenta", "Broj dokumenta (LIKE)"},
    {"komer", "Komercijalista"},
    {"posta", "Mesto partnera"},
    {"vezni_partner", "Vezni partner"},
    {"konto_uplata", "Konto za pregled uplata"},
    {"excluded", ""},
};

// Labels are decoded as UTF-8 because they hold letters such as those in "Proizvođač", while the
// keys are plain ASCII. An unknown key gives an empty label.
QString labelOf(const char* key)
{
    for (const auto& p : kTextParameters)
        if (qstrcmp(p[0], key) == 0)
            return QString::fromUtf8(p[1]);
    return QString();
}

// The reply's object; a refusal (or, where asked, a reply without "ok") fails with its detail.
QJsonObject replyOf(const server::HttpResponse& reply, bool needsOk)
{
    const QJsonObject data = robOperationalReply(reply.status, reply.body);
    // Only the JSON value true passes as "ok": a missing field, the number 1 or the text "true" is
    // a refusal. An error without a detail is reported by its status, for example "HTTP 500".
    if (reply.status >= 400 || (needsOk && data.value(QStringLiteral("ok")) != QJsonValue(true))) {
        const QString detail = data.value(QStringLiteral("detail")).toString();
        throw AppError(detail.isEmpty() ? QStringLiteral("HTTP ") + QString::number(reply.status) : detail);
    }
    return data;
}

// A row of the panel that wraps where the page is narrow: 10 between controls, 12 between lines.
ZuvFlowLayout* panelRow(QVBoxLayout* column)
{
    ZuvFlowLayout* row = ZuvFlowLayout::inNewBox(column->parentWidget(), 10);
    row->setVerticalSpacing(12);
    column->addWidget(row->parentWidget());
    return row;
}

// A control level with the fields' boxes under their labels: at its line's bottom.
void addAtBottom(ZuvFlowLayout* row, QWidget* control)
{
    row->addWidget(control);
    row->setAlignment(control, Qt::AlignBottom);
}

} // namespace

// Decides for each key whether it is a code field or a plain one. inputField() builds the control
// from it, lookup() opens the list it names, and prepareInputs() gives the Enter key only to keys
// without a list, so a key added here changes all three.
std::optional<QString> RobCommercialPage::commercialDictionary(const QString& key)
{
    static const QHash<QString, QString> lists{{"sifra_od", "s_roba"}, {"sifra_do", "s_roba"}, {"grupa", "s_gr"},
                                               {"proizvodjac", "s_pp"}, {"dobavljac", "s_pp"}, {"komer", "s_kom"},
                                               {"vezni_partner", "s_pp"}, {"konto_uplata", "s_kp"}};
    const auto it = lists.constFind(key);
    if (it == lists.constEnd())
        return std::nullopt;
    return *it;
}

// Builds the control of one parameter and registers its editor in m_inputs under the request key.
// parameterFields() reads an editor for each entry of kTextParameters without checking for null,
// so each of those keys has to be registered before the first redraw().
QWidget* RobCommercialPage::inputField(const QString& key, const QString& label)
{
    if (const std::optional<QString> list = commercialDictionary(key)) {
        ZuvCodeListFieldOptions options;
        options.repository = SifarnikRepository(m_session);
        options.table = *list;
        QPointer<RobCommercialPage> self(this);
        ZuvCodeListField* field = ZuvSifarnik::field(
            label,
            [self, key] {
                if (self)
                    self->lookup(key);
            },
            options, this);
        field->setObjectName(QStringLiteral("robCommercialField_") + key);
        field->edit()->setObjectName(key);
        field->setFixedWidth(170);
        m_inputs.insert(key, field->edit());
        // redraw() casts the members of this list to ZuvCodeListField without a check, so nothing
        // else may be added to it.
        m_lookupFields << field;
        return field;
    }
    auto* edit = new QLineEdit(this);
    edit->setObjectName(key);
    m_inputs.insert(key, edit);
    return robLabelled(label, edit, 170, this);
}

// Used twice for each selector: while the page is built, with no codes allowed, and again in
// load() with the partners of the start data. The value comes from the page's own member, so
// updating the options keeps the chosen code.
ZuvDictionarySelectorOptions RobCommercialPage::partnerOptions(bool to, const QSet<QString>& allowed)
{
    ZuvDictionarySelectorOptions options;
    options.session = m_session;
    options.table = QStringLiteral("s_pp");
    options.label = to ? QStringLiteral("Partner do (prazno: svi)") : QStringLiteral("Partner od (prazno: svi)");
    options.value = to ? m_partnerToCode : m_partnerFromCode;
    // Only the partners of the start data; none while they are not in.
    options.allowedCodes = allowed;
    QPointer<RobCommercialPage> self(this);
    // Only stores the code. The shown result does not depend on it until the next request reads it
    // through parameterFields().
    options.onChanged = [self, to](const QString& code) {
        if (self)
            (to ? self->m_partnerToCode : self->m_partnerFromCode) = code;
    };
    return options;
}

ZuvDictionarySelector* RobCommercialPage::partnerChoice(bool to)
{
    auto* selector = new ZuvDictionarySelector(partnerOptions(to, {}), this);
    selector->setObjectName(to ? QStringLiteral("robCommercialPartnerTo") : QStringLiteral("robCommercialPartnerFrom"));
    selector->setFixedWidth(300);
    return selector;
}

// The action row: the panel's switch, "Prikaži", the stop, and "Prikaz".
void RobCommercialPage::buildActionRow(QVBoxLayout* column, bool sales)
{
    auto* actions = new QHBoxLayout();
    m_parametersButton = new QPushButton(QStringLiteral("Parametri"), this);
    m_parametersButton->setObjectName(QStringLiteral("robCommercialParameters"));
    // m_panel is made after this row, which is fine because the handler runs only on a click.
    // redraw() is needed here as it ends in fitPanel(), which measures the panel again.
    connect(m_parametersButton, &QPushButton::clicked, this, [this] {
        m_panel->setVisible(!m_panel->isVisible());
        redraw();
    });
    actions->addWidget(m_parametersButton);
    m_show = new QPushButton(QStringLiteral("Prikaži"), this);
    m_show->setObjectName(QStringLiteral("robCommercialShow"));
    connect(m_show, &QPushButton::clicked, this, [this] { showReport(); });
    actions->addWidget(m_show);
    // The button gets a function and not the flag itself, because load() and showReport() each put
    // a new flag in m_abort and the button has to reach the current one.
    m_cancel = robCancelButton(QStringLiteral("robCommercialCancel"), [this] { return m_abort; }, this);
    actions->addWidget(m_cancel);
    m_metric = new QComboBox(this);
    m_metric->setAccessibleName(QStringLiteral("Prikaz"));
    m_metric->addItem(QStringLiteral("Količinski"), QStringLiteral("kol"));
    m_metric->addItem(QStringLiteral("Iznos"), QStringLiteral("izn"));
    if (sales) {
        m_metric->addItem(QStringLiteral("RUC"), QStringLiteral("ruc"));
        m_metric->addItem(QStringLiteral("Iznos + RUC"), QStringLiteral("combined"));
    }
    // Chosen before the signal is connected; otherwise the change would call redraw() while the
    // panel, the table and the outputs do not exist yet.
    m_metric->setCurrentIndex(1);
    // "Prikaz" changes the shown result at once; the next request carries it too.
    connect(m_metric, &QComboBox::currentIndexChanged, this, [this] {
        // With no result yet the object must stay empty, since redraw() takes an empty one as the
        // sign to use the current controls. A single inserted key would hide all the other
        // parameters from it.
        if (!m_resultParameters.isEmpty())
            m_resultParameters.insert(QStringLiteral("metric"), m_metric->currentData().toString());
        redraw();
    });
    m_metricField = robLabelled(QStringLiteral("Prikaz"), m_metric, 230, this);
    actions->addWidget(m_metricField);
    actions->addStretch(1);
    column->addLayout(actions);
}

// A text parameter of the panel, by its request key.
QWidget* RobCommercialPage::parameterField(const char* key)
{
    return inputField(QString::fromLatin1(key), labelOf(key));
}

// A box of the panel; a tick changes the shown result at once.
QCheckBox* RobCommercialPage::redrawingCheck(const QString& label)
{
    auto* box = new QCheckBox(label, this);
    box->setFixedWidth(260);
    connect(box, &QCheckBox::toggled, this, [this] { redraw(); });
    return box;
}

// The caption may be shortened to 200 pixels, but the item's data keeps the full code, and that is
// what the request sends. The start value is looked up by data and set before the signal is
// connected, so building the page does not redraw it.
QComboBox* RobCommercialPage::redrawingChoice(const QString& label, const QList<std::pair<QString, QString>>& items, const QString& value,
                                              ZuvFlowLayout* row)
{
    auto* box = new QComboBox(this);
    box->setAccessibleName(label);
    for (const auto& [code, caption] : items)
        box->addItem(box->fontMetrics().elidedText(caption, Qt::ElideRight, 200), code);
    box->setCurrentIndex(box->findData(value));
    connect(box, &QComboBox::currentIndexChanged, this, [this] { redraw(); });
    row->addWidget(robLabelled(label, box, 230, this));
    return box;
}

// The period, warehouses and codes, then the views of the result.
void RobCommercialPage::buildMainParameters(QVBoxLayout* rows, bool sales)
{
    ZuvFlowLayout* row1 = panelRow(rows);
    addAtBottom(row1, parameterField("datum_od"));
    addAtBottom(row1, parameterField("datum_do"));
    m_warehouseButton = new QPushButton(this);
    m_warehouseButton->setObjectName(QStringLiteral("robCommercialWarehouses"));
    connect(m_warehouseButton, &QPushButton::clicked, this, [this] { pickWarehouses(); });
    addAtBottom(row1, m_warehouseButton);
    addAtBottom(row1, parameterField("sifra_od"));
    addAtBottom(row1, parameterField("sifra_do"));
    ZuvFlowLayout* row2 = panelRow(rows);
    m_monthly = redrawingCheck(QStringLiteral("Pregled po mesecima"));
    m_recap = redrawingCheck(QStringLiteral("Rekapitulacija po partnerima"));
    m_showRuc = redrawingCheck(QStringLiteral("Prikaži RUC"));
    row2->addWidget(m_monthly);
    row2->addWidget(m_recap);
    // Margins are a matter of sales only.
    m_showRuc->setVisible(sales);
    if (sales)
        row2->addWidget(m_showRuc);
    // The empty code stands for goods and services together and travels as an empty article_mode;
    // goods alone is the start value.
    m_articleMode = redrawingChoice(QStringLiteral("Vrsta artikla"),
                                    {{QStringLiteral("R"), QStringLiteral("Roba")}, {QStringLiteral("U"), QStringLiteral("Usluge")}, {QString(), QStringLiteral("Roba i usluge")}},
                                    QStringLiteral("R"), row2);
}

// The narrowing by groups, partners and documents, the order and the extra views.
void RobCommercialPage::buildMoreRows(QVBoxLayout* more, bool sales)
{
    ZuvFlowLayout* rowA = panelRow(more);
    // Each key must also be in kTextParameters: the label is looked up there, and a key missing
    // from it would get no label and never reach the request.
    for (const char* key : {"grupa", "proizvodjac", "dobavljac", "vnal", "oznake", "broj_dokumenta"})
        addAtBottom(rowA, parameterField(key));
    ZuvFlowLayout* rowB = panelRow(more);
    m_partnerFrom = partnerChoice(false);
    m_partnerTo = partnerChoice(true);
    addAtBottom(rowB, m_partnerFrom);
    addAtBottom(rowB, m_partnerTo);
    addAtBottom(rowB, parameterField("vezni_partner"));
    addAtBottom(rowB, parameterField("posta"));
    ZuvFlowLayout* rowC = panelRow(more);
    addAtBottom(rowC, parameterField("komer"));
    addAtBottom(rowC, parameterField("konto_uplata"));
    // The choice only travels with the request: redraw() adds the rows in the order of the reply
    // and does not sort them.
    m_sort = redrawingChoice(QStringLiteral("Sortiranje"),
                             {{QStringLiteral("S"), QStringLiteral("Šifra")}, {QStringLiteral("N"), QStringLiteral("Naziv")},
                              {QStringLiteral("K"), QStringLiteral("Količina")}, {QStringLiteral("I"), QStringLiteral("Iznos")},
                              {QStringLiteral("R"), QStringLiteral("RUC")}, {QStringLiteral("B"), QStringLiteral("Barkod")}},
                             QStringLiteral("S"), rowC);
    m_quantityTotal = redrawingCheck(QStringLiteral("Totali po količini"));
    rowC->addWidget(m_quantityTotal);
    ZuvFlowLayout* rowD = panelRow(more);
    m_linkedPartner = redrawingCheck(QStringLiteral("Subanalitika je vezni partner"));
    m_barcode = redrawingCheck(QStringLiteral("Barkod"));
    m_rebateRuc = redrawingCheck(QStringLiteral("Umanji RUC za rabate"));
    m_graphBox = redrawingCheck(QStringLiteral("Grafikon"));
    rowD->addWidget(m_linkedPartner);
    rowD->addWidget(m_barcode);
    m_rebateRuc->setVisible(sales);
    if (sales)
        rowD->addWidget(m_rebateRuc);
    rowD->addWidget(m_graphBox);
}

// "Dodatne opcije i filteri": hidden until its button opens them.
void RobCommercialPage::buildMoreOptions(QWidget* panelBody, QVBoxLayout* rows, bool sales)
{
    m_moreButton = new QToolButton(this);
    m_moreButton->setObjectName(QStringLiteral("robCommercialMore"));
    m_moreButton->setText(QStringLiteral("Dodatne opcije i filteri"));
    m_moreButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_moreButton->setIcon(zuvIcon(ZuvIcon::ExpandMore));
    m_moreButton->setFocusPolicy(Qt::StrongFocus);
    rows->addWidget(m_moreButton, 0, Qt::AlignLeft);
    m_more = new QWidget(panelBody);
    m_more->setObjectName(QStringLiteral("robCommercialMoreOptions"));
    auto* more = new QVBoxLayout(m_more);
    more->setContentsMargins(0, 0, 0, 0);
    more->setSpacing(12);
    // The controls are built at once although the box starts hidden. Their values go out with each
    // request even while the options are closed, so closing them does not clear a filter.
    buildMoreRows(more, sales);
    rows->addWidget(m_more);
    m_more->hide();
    connect(m_moreButton, &QToolButton::clicked, this, [this] {
        m_more->setVisible(!m_more->isVisible());
        // Read after the switch, so the arrow shows the new state. isVisible() is also false under
        // a hidden ancestor, but the button sits in the same panel and can be clicked only while
        // that is shown.
        m_moreButton->setIcon(zuvIcon(m_more->isVisible() ? ZuvIcon::ExpandLess : ZuvIcon::ExpandMore));
        redraw();
    });
}

void RobCommercialPage::buildParameterPanel(QVBoxLayout* column, bool sales)
{
    // The parameter panel: at most half the page, scrolling.
    m_panel = new QScrollArea(this);
    m_panel->setObjectName(QStringLiteral("robCommercialPanel"));
    // The body follows the width of the viewport, which lets its rows wrap instead of keeping
    // their full length.
    m_panel->setWidgetResizable(true);
    m_panel->setFrameShape(QFrame::NoFrame);
    // The framework's thin bar: the toolkit's own paints its handle paler than its groove, so a
    // panel scrolled to its end read as a short thumb at the top.
    m_panel->setVerticalScrollBar(new ZuvThinScrollBar(Qt::Vertical));
    auto* panelBody = new QWidget(m_panel);
    auto* rows = new QVBoxLayout(panelBody);
    rows->setSpacing(12);
    buildMainParameters(rows, sales);
    buildMoreOptions(panelBody, rows, sales);
    rows->addStretch(1);
    m_panel->setWidget(panelBody);
    column->addWidget(m_panel);
}

// The hidden "excluded", the default period and the keys of the fields.
void RobCommercialPage::prepareInputs(const QDate& from, const QDate& to)
{
    // "excluded" has no control: it travels unchanged.
    auto* excluded = new QLineEdit(QStringLiteral("567"), this);
    excluded->hide();
    // Registered like the visible fields, so parameterFields() finds it and sends its text in its
    // place in the order.
    m_inputs.insert(QStringLiteral("excluded"), excluded);
    m_inputs.value(QStringLiteral("datum_od"))->setText(from.toString(QStringLiteral("dd.MM.yyyy")));
    m_inputs.value(QStringLiteral("datum_do"))->setText(to.toString(QStringLiteral("dd.MM.yyyy")));
    for (const char* key : {"datum_od", "datum_do"}) {
        QLineEdit* date = m_inputs.value(QLatin1StringView(key));
        robDatePickerKey(date);
    }
    // Ends up with datum_od, datum_do, vnal, oznake, broj_dokumenta and posta: the visible text
    // parameters that have no code list.
    QList<QLineEdit*> plain;
    for (const auto& p : kTextParameters)
        if (!commercialDictionary(QString::fromLatin1(p[0])) && qstrcmp(p[0], "excluded") != 0)
            plain << m_inputs.value(QLatin1StringView(p[0]));
    // Enter in a plain field shows the report; a code field checks its code on Enter first.
    robEnterPresses(plain, m_show);
}

// The message, the graph, the table and the outputs below the panel.
void RobCommercialPage::buildResultArea(QVBoxLayout* column)
{
    m_progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
    m_progress->setObjectName(QStringLiteral("robCommercialProgress"));
    column->addWidget(m_progress);
    m_message = new QLabel(this);
    m_message->setStyleSheet(QStringLiteral("color: #b00020"));
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_message);
    m_graph = new RobCommercialGraph(this);
    column->addWidget(m_graph);
    m_focus = new ZuvFocusNode(QStringLiteral("rob-commercial-table"), this);
    m_table = new ZuvTable(this);
    m_table->setObjectName(QStringLiteral("robCommercialTable"));
    column->addWidget(m_table, 1);
    // The source is asked for when an output is wanted, and it copies the report into the two
    // builders. A later change of the page therefore does not alter a document already being
    // built.
    m_outputs = new RobOutputFooter(m_session, [this] {
        const RobCommercialOutput shown = output();
        return RobOutputSource{[shown] { return robCommercialPdf(shown); }, [shown] { return robCommercialXlsx(shown); }, title(),
                               title() + QStringLiteral(".pdf"), title(), title()};
    }, this);
    m_outputs->setLabels(QStringLiteral("Email"), QStringLiteral("Štampa"));
    // The report footer: "Izvezi" (mail and print give way to "PDF prikaz" on the desktop) and "Izlaz".
    m_footer = new FinReportFooter({m_outputs}, [this] { zuvClosePage(this); }, this);
    column->addWidget(m_footer);
}

// Pairs the result with the parameters it was requested with, not with the controls as they stand
// now, so a document matches the table even after the panel was edited.
RobCommercialOutput RobCommercialPage::output() const
{
    return RobCommercialOutput{m_session.displayFirmName(), title(), m_direction, m_result, m_resultParameters};
}

ZuvReportPresentationInputs RobCommercialPage::presentationInputs() const
{
    ZuvReportPresentationInputs inputs;
    inputs.reportSession = m_session;
    inputs.reportTitle = title();
    // The shown result's period; before the first one, the dates as typed.
    const auto date = [this](const char* key) {
        // Both forms reach zuvReportPeriod(): the typed text before the first report, and
        // afterwards the ISO date that showReport() stored.
        return m_resultParameters.isEmpty() ? QVariant(m_inputs.value(QLatin1StringView(key))->text())
                                            : m_resultParameters.value(QLatin1StringView(key)).toVariant();
    };
    inputs.period = zuvReportPeriod(date("datum_od"), date("datum_do"));
    inputs.result = m_resultToken.get();
    inputs.hasResult = !m_result.isEmpty();
    inputs.loading = m_busy;
    inputs.pdfInFooter = true;
    // Takes its copy of the report when the PDF is asked for, so it shows the metric chosen at
    // that moment.
    inputs.buildPdf = [this] {
        const RobCommercialOutput shown = output();
        return RobOutputFooter::build([shown] { return robCommercialPdf(shown); });
    };
    return inputs;
}

RobCommercialPage::RobCommercialPage(AppSession session, QString direction, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_api(m_session.displayWorkServerUrl())
    , m_direction(std::move(direction))
{
    setObjectName(QStringLiteral("robCommercialPage"));
    // "I" means sales; any other direction builds the purchases page, without the RUC metrics and
    // boxes.
    const bool sales = m_direction == u"I";
    const auto [from, to] = robDefaultPeriod(m_session.displayPosGod());
    // The page's body stands in the report frame, which shows it or its PDF.
    m_body = new QWidget(this);
    auto* column = new QVBoxLayout(m_body);
    column->addWidget(new QLabel(title(), this));
    // The order of these steps matters. The action row makes m_show, the panel fills m_inputs,
    // prepareInputs() uses both, and redraw() touches the controls of all four steps, so it may
    // run only after the last of them.
    buildActionRow(column, sales);
    buildParameterPanel(column, sales);
    prepareInputs(from, to);
    buildResultArea(column);
    // The panel's rows wrap by the body's width, which follows the page's only after the frame's layout.
    m_body->installEventFilter(this);
    m_presentation = new ZuvReportPresentation(presentationInputs(), m_body, nullptr, this);
    connect(m_presentation, &ZuvReportPresentation::closeRequested, this, [this] { close(); });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_presentation);
    redraw();
    // Runs up to its first wait before the constructor returns, so the page is first seen busy,
    // with its controls disabled until the start lists arrive.
    load();
}

QWidget* RobCommercialPage::parameterPanel() const
{
    return m_panel;
}

QString RobCommercialPage::title() const
{
    return m_direction == u"I" ? QStringLiteral("Prodaja artikala") : QStringLiteral("Nabavka artikala");
}

QString RobCommercialPage::message() const
{
    return m_message->text();
}

// Returns an ordered list because the request body keeps this order, while a QJsonObject would
// sort the keys by name. The text parameters come first, in the order of kTextParameters.
server::JsonFields RobCommercialPage::parameterFields() const
{
    const bool sales = m_direction == u"I";
    server::JsonFields p;
    for (const auto& t : kTextParameters)
        p.append({QString::fromLatin1(t[0]), m_inputs.value(QLatin1StringView(t[0]))->text()});
    p.append({QStringLiteral("direction"), m_direction});
    // The chosen codes are listed even when all warehouses are ticked; with none ticked an empty
    // array is sent.
    p.append({QStringLiteral("magacini"), QJsonArray::fromStringList(m_selectedWarehouses)});
    p.append({QStringLiteral("partner_od"), m_partnerFromCode});
    p.append({QStringLiteral("partner_do"), m_partnerToCode});
    p.append({QStringLiteral("sort"), m_sort->currentData().toString()});
    p.append({QStringLiteral("article_mode"), m_articleMode->currentData().toString()});
    p.append({QStringLiteral("monthly"), m_monthly->isChecked()});
    p.append({QStringLiteral("recap"), m_recap->isChecked()});
    p.append({QStringLiteral("metric"), m_metric->currentData().toString()});
    p.append({QStringLiteral("quantity_total"), m_quantityTotal->isChecked()});
    // Both RUC flags are forced to false for purchases, whatever state the hidden boxes are in.
    p.append({QStringLiteral("show_ruc"), sales && m_showRuc->isChecked()});
    p.append({QStringLiteral("rebate_ruc"), sales && m_rebateRuc->isChecked()});
    p.append({QStringLiteral("graph"), m_graphBox->isChecked()});
    p.append({QStringLiteral("linked_partner"), m_linkedPartner->isChecked()});
    p.append({QStringLiteral("barcode"), m_barcode->isChecked()});
    p.append({QStringLiteral("group_prefix"), false});
    return p;
}

// The same values for lookup by key, where order does not matter: redraw() uses it before the
// first result and showReport() keeps an edited copy with the result.
QJsonObject RobCommercialPage::parameters() const
{
    QJsonObject p;
    for (const auto& [key, value] : parameterFields())
        p.insert(key, value);
    return p;
}

QCoro::Task<void> RobCommercialPage::load()
{
    // The page can be closed while the request is under way. After each wait `self` has to be
    // checked before any member is touched, in the catch block too, since the exception may arrive
    // after the page is gone.
    QPointer<RobCommercialPage> self(this);
    m_busy = true;
    redraw();
    try {
        // A new flag for each request, so a stop pressed for an earlier one cannot end this one.
        m_abort = std::make_shared<std::atomic_bool>(false);
        QCoro::Task<server::HttpResponse> sending = zuvAwaited(
            m_api.reportGet(QStringLiteral("/rob/init"), m_session.firmId(), m_session.displayPosGod(), m_session.bearerToken(),
                            server::HttpRequest().timeoutMs, m_abort));
        const server::HttpResponse reply = co_await std::move(sending);
        if (!self)
            co_return;
        // The start data need not carry "ok"; only an HTTP error fails here, unlike the report
        // reply.
        const QJsonObject data = replyOf(reply, false);
        const RobInitInfo info = RobInitInfo::fromJson(data);
        m_warehouses = info.magacini;
        m_partners = info.partneri;
        // Every warehouse starts chosen.
        m_selectedWarehouses.clear();
        for (const RobMagacin& m : std::as_const(m_warehouses))
            if (!m_selectedWarehouses.contains(m.sifra))
                m_selectedWarehouses << m.sifra;
        // Until this point the two partner selectors allow no partner code. If loading fails they
        // stay that way, and the request goes out with the partner codes still empty.
        QSet<QString> codes;
        for (const RobPartner& partner : std::as_const(m_partners))
            codes.insert(partner.sifra);
        m_partnerFrom->update(partnerOptions(false, codes));
        m_partnerTo->update(partnerOptions(true, codes));
        // Going through QVariant accepts a number as well as a text. A missing field clears the
        // input, so the report is then not narrowed by it.
        m_inputs.value(QStringLiteral("komer"))->setText(data.value(QStringLiteral("operator_komer")).toVariant().toString());
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        m_message->setText(QStringLiteral("Exception: ") + robFailureMessage(e));
    }
    // Reached after success and failure alike; without it the controls would stay disabled and
    // each later action would return at its busy check.
    m_busy = false;
    redraw();
}

// The key is taken by value because the coroutine goes on after the caller's argument is gone.
QCoro::Task<void> RobCommercialPage::lookup(QString key)
{
    if (m_busy)
        co_return;
    QPointer<RobCommercialPage> self(this);
    // The editor is guarded apart from the page, as it is used again only after the list has
    // closed.
    QPointer<QLineEdit> edit = m_inputs.value(key);
    m_busy = true;
    m_message->clear();
    redraw();
    try {
        ZuvSifarnikOpenOptions options;
        options.initialCode = edit->text();
        QCoro::Task<std::optional<QVariantMap>> opening =
            ZuvSifarnik::open(this, SifarnikRepository(m_session), commercialDictionary(key).value_or(QString()), options);
        const std::optional<QVariantMap> row = co_await std::move(opening);
        if (!self)
            co_return;
        // With no row returned the typed code stays as it was. A chosen code is put in trimmed.
        if (row && edit) {
            edit->setText(ZuvSifarnik::rowCode(*row).trimmed());
            edit->setFocus();
        }
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        m_message->setText(QStringLiteral("Exception: ") + robFailureMessage(e));
    }
    m_busy = false;
    redraw();
}

void RobCommercialPage::pickWarehouses()
{
    if (m_busy)
        return;
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    auto* all = new QCheckBox(QStringLiteral("Svi magacini"), list);
    all->setObjectName(QStringLiteral("robCommercialAllWarehouses"));
    rows->addWidget(all);
    QList<std::pair<QString, QCheckBox*>> boxes;
    for (const RobMagacin& m : std::as_const(m_warehouses)) {
        auto* box = new QCheckBox(m.naziv.isEmpty() ? m.sifra : m.sifra + QStringLiteral(" — ") + m.naziv, list);
        boxes.append({m.sifra, box});
        rows->addWidget(box);
    }
    // Every tick counts at once, on the page's button too: the choice has no cancel.
    const auto sync = [this, all, boxes] {
        // Signals are blocked while the boxes are brought in line with m_selectedWarehouses.
        // Otherwise unticking one of three boxes would untick "Svi magacini", whose own handler
        // would then clear the whole selection.
        const QSignalBlocker blockAll(all);
        all->setChecked(m_selectedWarehouses.size() == m_warehouses.size());
        for (const auto& [code, box] : boxes) {
            const QSignalBlocker block(box);
            box->setChecked(m_selectedWarehouses.contains(code));
        }
        redraw();
    };
    // A tick selects each warehouse code once; taking the tick away leaves none selected. sync()
    // then carries the new selection to the single boxes.
    connect(all, &QCheckBox::toggled, this, [this, sync](bool on) {
        m_selectedWarehouses.clear();
        if (on)
            for (const RobMagacin& m : std::as_const(m_warehouses))
                if (!m_selectedWarehouses.contains(m.sifra))
                    m_selectedWarehouses << m.sifra;
        sync();
    });
    for (const auto& [code, box] : boxes)
        connect(box, &QCheckBox::toggled, this, [this, sync, code](bool on) {
            // Removing the code before adding it keeps it in the list only once. A code ticked
            // again moves to the end, so the request lists the codes in the order they were
            // ticked.
            m_selectedWarehouses.removeAll(code);
            if (on)
                m_selectedWarehouses << code;
            sync();
        });
    // Sets the boxes from the current selection before the list is shown, so opening it again
    // starts from the earlier choice.
    sync();
    rows->addStretch(1);
    robShowTickList(this, QStringLiteral("robCommercialWarehouseChoice"), QStringLiteral("Izbor magacina"), list, QSize(500, 400));
    all->setFocus();
}

QCoro::Task<void> RobCommercialPage::showReport()
{
    // The disabled button is not enough as a guard, because the method can be called in other ways
    // while a request or a lookup is running.
    if (m_busy)
        co_return;
    QPointer<RobCommercialPage> self(this);
    m_message->clear();
    // Two copies of the same parameters: `fields` keeps the order for the request body, and
    // `request` is later kept beside the result. The dates have to be changed in both, or the
    // documents would name the period in another form than the one requested.
    server::JsonFields fields = parameterFields();
    QJsonObject request = parameters();
    for (const char* key : {"datum_od", "datum_do"}) {
        const QString typed = request.value(QLatin1StringView(key)).toString();
        // A typed 05.03.2024, once parsed, is sent as 2024-03-05. An unreadable or empty date ends
        // the call here, before m_busy is set, so there is nothing to undo and no request goes
        // out.
        const std::optional<QDate> date = zuvParseDateOnly(typed);
        if (!date) {
            m_message->setText(QStringLiteral("FormatException: Neispravan datum: ") + typed);
            redraw();
            co_return;
        }
        request.insert(QLatin1StringView(key), date->toString(Qt::ISODate));
        for (auto& [name, value] : fields)
            if (name == QLatin1StringView(key))
                value = date->toString(Qt::ISODate);
    }
    m_busy = true;
    redraw();
    try {
        // The session's firm and year first, then every parameter in its order.
        server::JsonFields body{{QStringLiteral("firm_id"), m_session.firmId()}, {QStringLiteral("pos_god"), m_session.displayPosGod()}};
        body.append(fields);
        m_abort = std::make_shared<std::atomic_bool>(false);
        // Counts the requests that passed the date check, whether or not they succeed.
        ++m_requests;
        QCoro::Task<server::HttpResponse> sending = zuvAwaited(
            m_api.reportPost(QStringLiteral("/rob/komercijalni"), server::orderedJson(body), m_session.bearerToken(), kReportMs, m_abort));
        const server::HttpResponse reply = co_await std::move(sending);
        if (!self)
            co_return;
        const QJsonObject data = replyOf(reply, true);
        // Assigned only after replyOf() has accepted the reply, and all together, so the result,
        // its parameters and its token belong to the same report. An accepted reply holds at least
        // "ok", which lets an empty m_result mean that no report is shown.
        m_result = data;
        m_resultParameters = request;
        // The new token is allocated before the old one is released, so its address differs from
        // the previous one even when two replies are equal.
        m_resultToken = std::make_shared<int>(0);
        // Makes room for the table, and the focus moves there so the keyboard works on the rows at
        // once; "Parametri" opens the panel again.
        m_panel->hide();
        m_focus->requestFocus();
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        // A failure keeps the result that was shown.
        m_message->setText(QStringLiteral("Exception: ") + robFailureMessage(e));
    }
    m_busy = false;
    redraw();
}

// Rebuilds everything visible from the members and keeps no state of its own, so it can be called
// after any change. It reads nearly all controls without a null check and must not run before the
// constructor has made them.
void RobCommercialPage::redraw()
{
    m_show->setEnabled(!m_busy);
    m_warehouseButton->setEnabled(!m_busy);
    m_warehouseButton->setText(QStringLiteral("Magacini (") + QString::number(m_selectedWarehouses.size()) + u')');
    for (QWidget* f : std::as_const(m_lookupFields))
        static_cast<ZuvCodeListField*>(f)->setFieldEnabled(!m_busy);
    for (ZuvDictionarySelector* selector : {m_partnerFrom, m_partnerTo})
        selector->field()->setFieldEnabled(!m_busy);
    // The metric can be changed only once a result is shown, so the first request goes out with
    // the start value "izn".
    m_metricField->setVisible(!m_result.isEmpty());
    m_cancel->setVisible(m_busy);
    m_progress->setRunning(m_busy);
    m_message->setVisible(!m_message->text().isEmpty());
    // A shown result is laid out by the parameters it was requested with, so a box ticked
    // afterwards takes effect with the next request. The metric is the exception, because its
    // handler writes into m_resultParameters. The conditional gives a temporary object, which the
    // const reference keeps alive to the end of the method.
    const QJsonObject& p = m_resultParameters.isEmpty() ? parameters() : m_resultParameters;
    const QList<RobCommercialColumn> columns = robCommercialColumns(p);
    m_graph->setVisible(!m_result.isEmpty() && m_resultParameters.value(QStringLiteral("graph")).toBool());
    m_graph->setMonthlyTotals(m_result.value(QStringLiteral("monthly_totals")).toArray());
    ZuvTableConfig config;
    for (const RobCommercialColumn& c : columns) {
        ZuvTableColumn col;
        col.key = c.key;
        col.title = c.title;
        col.width = c.key == u"naziv" ? 260 : 125;
        // A figure's heading, cells and total all stand at the right.
        col.numeric = c.numeric;
        if (c.numeric)
            col.align = Qt::AlignRight | Qt::AlignVCenter;
        config.columns << col;
    }
    config.rowActions = {};
    config.wholeRows = true;
    // Letters typed over the rows look for the article's (or partner's) name.
    config.searchKey = QStringLiteral("naziv");
    const auto cell = [](const RobCommercialColumn& c, const QJsonValue& v) {
        // A missing or null value stays blank, so it can be told from a real zero. Quantities,
        // which include the monthly "kol01" to "kol12", are shown with 3 decimals and other
        // figures with 2.
        if (v.isNull() || v.isUndefined())
            return QString();
        return commercialValue(v.toVariant(), c.numeric, c.key.startsWith(u"kol") ? 3 : 2);
    };
    QList<ZuvTableRow> rows;
    for (const QJsonValue& v : m_result.value(QStringLiteral("rows")).toArray()) {
        // Rows are adjusted on every pass from the untouched reply, with the same parameters that
        // chose the columns.
        const QJsonObject r = robCommercialDisplayRow(v.toObject(), p);
        ZuvTableRow row;
        for (const RobCommercialColumn& c : columns)
            row.insert(c.key, cell(c, r.value(c.key)));
        rows << row;
    }
    ZuvTableParams params;
    params.editable = false;
    params.focusNode = m_focus;
    // A shown report always has its total line, also when nothing was sold in the period.
    if (!m_result.isEmpty()) {
        QJsonObject totals = robCommercialDisplayRow(m_result.value(QStringLiteral("totals")).toObject(), p);
        totals.insert(QStringLiteral("sifra"), QStringLiteral("UKUPNO"));
        // Only the overall quantity is taken out, which leaves its footer cell blank; the monthly
        // quantity totals stay.
        if (!p.value(QStringLiteral("quantity_total")).toBool())
            totals.remove(QStringLiteral("kol"));
        params.showFooter = true;
        QStringList footer;
        // The footer needs one text for each column, in column order, so a column without a total
        // still adds an empty one.
        for (const RobCommercialColumn& c : columns)
            footer << (c.key == u"sifra" ? QStringLiteral("UKUPNO") : cell(c, totals.value(c.key)));
        params.footerTexts = footer;
    }
    m_table->build(std::move(rows), std::move(config), std::move(params));
    // Outputs wait for the end of a running request, so a document is not started while the result
    // is about to be replaced.
    m_outputs->setAvailable(!m_busy && !m_result.isEmpty());
    if (m_presentation)
        m_presentation->setInputs(presentationInputs());
    // Comes last, since the changes above and the callers' showing or hiding of options can alter
    // the height the panel needs.
    fitPanel();
}

void RobCommercialPage::fitPanel()
{
    QWidget* body = m_panel->widget();
    if (!body || !body->layout())
        return;
    QLayout* rows = body->layout();
    rows->invalidate(); // the further options may just have been shown or hidden
    // The width the page's column gives the panel: on a resize its viewport has not followed yet,
    // and the wrapping rows are as high as that width makes them.
    int width = m_panel->viewport()->width();
    if (QLayout* column = m_body->layout()) {
        const QMargins margins = column->contentsMargins();
        // A body 1000 wide with margins of 11 on both sides gives 978; the panel has no frame, so
        // its frame width adds nothing.
        width = m_body->contentsRect().width() - margins.left() - margins.right() - 2 * m_panel->frameWidth();
    }
    // Wrapping rows get taller as the width shrinks, so their height is asked for at this width;
    // the size hint serves only a layout that does not depend on width.
    int content = rows->hasHeightForWidth() ? rows->totalHeightForWidth(width) : rows->totalSizeHint().height();
    // Rows wider than the page scroll sideways under a bar of their own.
    if (rows->totalMinimumSize().width() > width)
        content += m_panel->horizontalScrollBar()->sizeHint().height();
    // On a page 700 high, content of 200 gets 200, while content of 500 is held at 350 and
    // scrolls. The inner limit keeps the height from going below zero.
    m_panel->setFixedHeight(std::min(content + 2 * m_panel->frameWidth(), std::max(0, height() / 2)));
}

bool RobCommercialPage::eventFilter(QObject* watched, QEvent* event)
{
    // Only a resize of the body matters, and the event is passed on, so the body still handles it
    // itself.
    if (watched == m_body && event->type() == QEvent::Resize)
        fitPanel();
    return QWidget::eventFilter(watched, event);
}

namespace {

// Runs during static initialisation and only registers the two builders; a page is made when its
// screen is opened. The letters are the directions the constructor tests and the request sends,
// "I" for sales and "U" for purchases.
const bool kRegistered = [] {
    ZuvNavigationRegistry::setBuilder(QStringLiteral("rob.commercial.sales"), [](const ZuvDesktopSession& s, QWidget* parent) -> QWidget* {
        return new RobCommercialPage(robSessionOf(s), QStringLiteral("I"), parent);
    });
    ZuvNavigationRegistry::setBuilder(QStringLiteral("rob.commercial.purchases"), [](const ZuvDesktopSession& s, QWidget* parent) -> QWidget* {
        return new RobCommercialPage(robSessionOf(s), QStringLiteral("U"), parent);
    });
    return true;
}();

} // namespace

} // namespace zuv
