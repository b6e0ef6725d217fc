#include "goods/reports/rob_commercial_page.h"

#include "app/server/http_client.h"
#include "goods/reports/rob_operational_page.h"
#include "goods/reports/rob_analysis_outputs.h"
#include "goods/reports/rob_report_format.h"
#include "goods/reports/rob_report_output_actions.h"
#include "goods/reports/rob_report_widgets.h"
#include "platform/zuv_awaited.h"
#include "platform/zuv_date_display.h"
#include "ui/desktop/zuv_navigation_registry.h"
#include "ui/table/zuv_focus_node.h"
#include "ui/table/zuv_table.h"

#include <QCheckBox>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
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

constexpr int kReportMs = 150'000;

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "Maj", "Jun", "Jul", "Avg", "Sep", "Okt", "Nov", "Dec"};

QString month(int m)
{
    return QStringLiteral("%1").arg(m, 2, 10, QChar(u'0'));
}

ZuvNumber numberOf(const QJsonValue& v)
{
    const QString text = v.isString() ? v.toString().trimmed() : v.isDouble() ? QString::number(v.toDouble(), 'g', 17) : QString();
    if (text.isEmpty())
        return ZuvNumber::fromInt(0);
    try {
        return ZuvNumber::parse(text);
    } catch (const std::exception&) {
        return ZuvNumber::fromInt(0);
    }
}

} // namespace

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
        for (int m = 1; m <= 12; ++m) {
            const QString a = QString::fromLatin1(kMonths[m - 1]);
            if (metric == u"combined") {
                c.append({QStringLiteral("izn") + month(m), a + QStringLiteral("\nIznos"), true});
                c.append({QStringLiteral("ruc") + month(m), a + QStringLiteral("\nRUC"), true});
            } else {
                c.append({metric + month(m), a, true});
            }
        }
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

double robCommercialGraphValue(const QJsonObject& result, const QJsonObject& parameters, int month, const QString& key)
{
    const QJsonArray months = result.value(QStringLiteral("monthly_totals")).toArray();
    if (month < 0 || month >= months.size())
        return 0;
    const QJsonObject entry = months[month].toObject();
    ZuvNumber v = numberOf(entry.value(key));
    if (key == u"ruc" && parameters.value(QStringLiteral("rebate_ruc")).toBool())
        v = v - numberOf(entry.value(QStringLiteral("rebate")));
    return v.toString().toDouble();
}

RobCommercialGraph::RobCommercialGraph(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("robCommercialGraph"));
    setFixedHeight(140);
    setMouseTracking(true);
}

void RobCommercialGraph::setMonthlyTotals(const QJsonArray& monthlyTotals)
{
    m_amounts.clear();
    for (const QJsonValue& v : monthlyTotals)
        m_amounts << numberOf(v.toObject().value(QStringLiteral("amount"))).toString().toDouble();
    update();
}

QString RobCommercialGraph::tipAt(const QPoint& point) const
{
    if (m_amounts.isEmpty() || point.x() < 0 || point.x() >= width())
        return QString();
    const int index = point.x() * int(m_amounts.size()) / std::max(1, width());
    return commercialValue(QString::number(m_amounts[index], 'f', 2), true, 2);
}

void RobCommercialGraph::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_amounts.isEmpty())
        return;
    double scale = 1;
    for (double a : std::as_const(m_amounts))
        scale = std::max(scale, std::abs(a));
    QFont small = font();
    small.setPixelSize(10);
    painter.setFont(small);
    const double share = double(width()) / double(m_amounts.size());
    for (int i = 0; i < m_amounts.size(); ++i) {
        const int centre = int(share * i + share / 2);
        const double a = m_amounts[i];
        const int bar = int(95 * std::abs(a) / scale);
        const int bottom = height() - 14;
        painter.drawText(QRect(centre - 20, bottom, 40, 14), Qt::AlignCenter, a < 0 ? QStringLiteral("\u2212") : QStringLiteral("+"));
        painter.fillRect(QRect(centre - 11, bottom - bar, 22, bar), a < 0 ? QColor(0xc6, 0x28, 0x28) : QColor(0x15, 0x65, 0xc0));
        painter.drawText(QRect(centre - 20, bottom - bar - 16, 40, 14), Qt::AlignCenter, QString::fromLatin1(kMonths[i % 12]));
    }
}

bool RobCommercialGraph::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = tipAt(help->pos());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(event);
}

RobCommercialPage::RobCommercialPage(AppSession session, QString direction, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_direction(std::move(direction))
{
    setObjectName(QStringLiteral("robCommercialPage"));
    const auto [from, to] = robDefaultPeriod(m_session.displayPosGod());
    auto* column = new QVBoxLayout(this);
    column->addWidget(new QLabel(title(), this));
    auto* panel = new QHBoxLayout();
    panel->setSpacing(10);
    const auto addInput = [&](const QString& key, const QString& label, const QString& start) {
        auto* edit = new QLineEdit(start, this);
        edit->setObjectName(key);
        m_inputs.insert(key, edit);
        panel->addWidget(robLabelled(label, edit, 170, this));
    };
    addInput(QStringLiteral("datum_od"), QStringLiteral("Datum od"), from.toString(QStringLiteral("dd.MM.yyyy")));
    addInput(QStringLiteral("datum_do"), QStringLiteral("Datum do"), to.toString(QStringLiteral("dd.MM.yyyy")));
    addInput(QStringLiteral("sifra_od"), QStringLiteral("Artikal od / obrazac"), QString());
    addInput(QStringLiteral("sifra_do"), QStringLiteral("Artikal do"), QString());
    robDatePickerKey(m_inputs.value(QStringLiteral("datum_od")));
    robDatePickerKey(m_inputs.value(QStringLiteral("datum_do")));
    panel->addStretch(1);
    column->addLayout(panel);
    auto* checks = new QHBoxLayout();
    m_monthly = new QCheckBox(QStringLiteral("Pregled po mesecima"), this);
    m_recap = new QCheckBox(QStringLiteral("Rekapitulacija po partnerima"), this);
    m_quantityTotal = new QCheckBox(QStringLiteral("Totali po količini"), this);
    m_showRuc = new QCheckBox(QStringLiteral("Prikaži RUC"), this);
    m_rebateRuc = new QCheckBox(QStringLiteral("Umanji RUC za rabate"), this);
    m_graphBox = new QCheckBox(QStringLiteral("Grafikon"), this);
    // Margins are a matter of sales only.
    m_showRuc->setVisible(m_direction == u"I");
    m_rebateRuc->setVisible(m_direction == u"I");
    for (QCheckBox* c : {m_monthly, m_recap, m_quantityTotal, m_showRuc, m_rebateRuc, m_graphBox})
        checks->addWidget(c);
    checks->addStretch(1);
    m_metric = new QComboBox(this);
    m_metric->setAccessibleName(QStringLiteral("Prikaz"));
    m_metric->addItem(QStringLiteral("Količinski"), QStringLiteral("kol"));
    m_metric->addItem(QStringLiteral("Iznos"), QStringLiteral("izn"));
    if (m_direction == u"I") {
        m_metric->addItem(QStringLiteral("RUC"), QStringLiteral("ruc"));
        m_metric->addItem(QStringLiteral("Iznos + RUC"), QStringLiteral("combined"));
    }
    m_metric->setCurrentIndex(1);
    // "Prikaz" changes the shown result at once; the next request carries it too.
    connect(m_metric, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_resultParameters.isEmpty())
            m_resultParameters.insert(QStringLiteral("metric"), m_metric->currentData().toString());
        redraw();
    });
    checks->addWidget(robLabelled(QStringLiteral("Prikaz"), m_metric, 230, this));
    m_show = new QPushButton(QStringLiteral("Prikaži"), this);
    m_show->setObjectName(QStringLiteral("robCommercialShow"));
    connect(m_show, &QPushButton::clicked, this, [this] { showReport(); });
    checks->addWidget(m_show);
    robEnterPresses(m_inputs.values(), m_show);
    m_cancel = robCancelButton(QStringLiteral("robCommercialCancel"), [this] { return m_abort; }, this);
    checks->addWidget(m_cancel);
    column->addLayout(checks);
    m_message = new QLabel(this);
    m_message->setStyleSheet(QStringLiteral("color: #b00020"));
    column->addWidget(m_message);
    m_graph = new RobCommercialGraph(this);
    column->addWidget(m_graph);
    m_focus = new ZuvFocusNode(QStringLiteral("rob-commercial-table"), this);
    m_table = new ZuvTable(this);
    m_table->setObjectName(QStringLiteral("robCommercialTable"));
    column->addWidget(m_table, 1);
    m_outputs = new RobOutputFooter(m_session, [this] {
        RobCommercialOutput output{m_session.displayFirmName(), title(), m_direction, m_result, m_resultParameters};
        return RobOutputSource{[output] { return robCommercialPdf(output); }, [output] { return robCommercialXlsx(output); }, title(),
                               title() + QStringLiteral(".pdf"), title(), title()};
    }, this);
    m_outputs->setLabels(QStringLiteral("Email"), QStringLiteral("Štampa"));
    column->addWidget(m_outputs);
    redraw();
}

QString RobCommercialPage::title() const
{
    return m_direction == u"I" ? QStringLiteral("Prodaja artikala") : QStringLiteral("Nabavka artikala");
}

QString RobCommercialPage::message() const
{
    return m_message->text();
}

QJsonObject RobCommercialPage::parameters() const
{
    QJsonObject p;
    for (auto it = m_inputs.cbegin(); it != m_inputs.cend(); ++it)
        p.insert(it.key(), it.value()->text());
    p.insert(QStringLiteral("excluded"), QStringLiteral("567"));
    p.insert(QStringLiteral("direction"), m_direction);
    p.insert(QStringLiteral("magacini"), QJsonArray());
    p.insert(QStringLiteral("partner_od"), QString());
    p.insert(QStringLiteral("partner_do"), QString());
    p.insert(QStringLiteral("sort"), QStringLiteral("S"));
    p.insert(QStringLiteral("article_mode"), QStringLiteral("R"));
    p.insert(QStringLiteral("monthly"), m_monthly->isChecked());
    p.insert(QStringLiteral("recap"), m_recap->isChecked());
    p.insert(QStringLiteral("metric"), m_metric->currentData().toString());
    p.insert(QStringLiteral("quantity_total"), m_quantityTotal->isChecked());
    p.insert(QStringLiteral("show_ruc"), m_direction == u"I" && m_showRuc->isChecked());
    p.insert(QStringLiteral("rebate_ruc"), m_direction == u"I" && m_rebateRuc->isChecked());
    p.insert(QStringLiteral("graph"), m_graphBox->isChecked());
    p.insert(QStringLiteral("linked_partner"), false);
    p.insert(QStringLiteral("barcode"), false);
    p.insert(QStringLiteral("group_prefix"), false);
    return p;
}

QCoro::Task<void> RobCommercialPage::showReport()
{
    if (m_busy)
        co_return;
    QPointer<RobCommercialPage> self(this);
    m_message->clear();
    QJsonObject request = parameters();
    for (const char* key : {"datum_od", "datum_do"}) {
        const QString typed = request.value(QLatin1StringView(key)).toString();
        const std::optional<QDate> date = zuvParseDateOnly(typed);
        if (!date) {
            m_message->setText(QStringLiteral("FormatException: Neispravan datum: ") + typed);
            redraw();
            co_return;
        }
        request.insert(QLatin1StringView(key), date->toString(Qt::ISODate));
    }
    m_busy = true;
    redraw();
    try {
        QJsonObject body{{"firm_id", m_session.firmId()}, {"pos_god", m_session.displayPosGod()}};
        for (auto it = request.begin(); it != request.end(); ++it)
            body.insert(it.key(), it.value());
        server::HttpRequest call;
        call.method = "POST";
        call.url = QUrl(m_session.displayWorkServerUrl() + QStringLiteral("/rob/komercijalni"));
        call.headers = {{"Authorization", m_session.bearerToken().toUtf8()}, {"Content-Type", "application/json"}};
        call.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        call.timeoutMs = kReportMs;
        m_abort = std::make_shared<std::atomic_bool>(false);
        call.abort = m_abort;
        ++m_requests;
        QCoro::Task<server::HttpResponse> sending = zuvAwaited(server::HttpClient::send(call));
        const server::HttpResponse reply = co_await std::move(sending);
        if (!self)
            co_return;
        const QJsonObject data = robOperationalReply(reply.status, reply.body);
        if (reply.status >= 400 || data.value(QStringLiteral("ok")) != QJsonValue(true)) {
            const QString detail = data.value(QStringLiteral("detail")).toString();
            throw AppError(detail.isEmpty() ? QStringLiteral("HTTP ") + QString::number(reply.status) : detail);
        }
        m_result = data;
        m_resultParameters = request;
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

void RobCommercialPage::redraw()
{
    m_show->setEnabled(!m_busy);
    m_cancel->setVisible(m_busy);
    m_message->setVisible(!m_message->text().isEmpty());
    const QJsonObject& p = m_resultParameters.isEmpty() ? parameters() : m_resultParameters;
    const QList<RobCommercialColumn> columns = robCommercialColumns(p);
    m_graph->setVisible(!m_result.isEmpty() && m_resultParameters.value(QStringLiteral("graph")).toBool());
    m_graph->setMonthlyTotals(m_result.value(QStringLiteral("monthly_totals")).toArray());
    ZuvTableConfig config;
    for (const RobCommercialColumn& c : columns) {
        ZuvTableColumn col;
        col.key = c.key;
        col.title = c.title;
        col.width = c.key == u"naziv" ? 300 : 110;
        if (c.numeric)
            col.align = Qt::AlignRight | Qt::AlignVCenter;
        config.columns << col;
    }
    config.rowActions = {};
    config.wholeRows = true;
    const auto cell = [](const RobCommercialColumn& c, const QJsonValue& v) {
        if (v.isNull() || v.isUndefined())
            return QString();
        return commercialValue(v.toVariant(), c.numeric, c.key.startsWith(u"kol") ? 3 : 2);
    };
    QList<ZuvTableRow> rows;
    for (const QJsonValue& v : m_result.value(QStringLiteral("rows")).toArray()) {
        const QJsonObject r = robCommercialDisplayRow(v.toObject(), p);
        ZuvTableRow row;
        for (const RobCommercialColumn& c : columns)
            row.insert(c.key, cell(c, r.value(c.key)));
        rows << row;
    }
    ZuvTableParams params;
    params.editable = false;
    params.focusNode = m_focus;
    if (!rows.isEmpty()) {
        QJsonObject totals = robCommercialDisplayRow(m_result.value(QStringLiteral("totals")).toObject(), p);
        totals.insert(QStringLiteral("sifra"), QStringLiteral("UKUPNO"));
        if (!p.value(QStringLiteral("quantity_total")).toBool())
            totals.remove(QStringLiteral("kol"));
        params.showFooter = true;
        QStringList footer;
        for (const RobCommercialColumn& c : columns)
            footer << (c.key == u"sifra" ? QStringLiteral("UKUPNO") : cell(c, totals.value(c.key)));
        params.footerTexts = footer;
    }
    m_table->build(std::move(rows), std::move(config), std::move(params));
    m_outputs->setAvailable(!m_busy && !m_result.isEmpty());
}

namespace {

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
