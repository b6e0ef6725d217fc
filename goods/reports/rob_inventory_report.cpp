/*
 * Turns a list of stored inventory items into a report, both as a read-only table on screen and as
 * a PDF. Both outputs derive their rows through reportRows, take their columns from the list kind
 * and format cells with inventoryCellText, so a figure reads the same in each. The widget keeps
 * copies of the title, items and kind, and hands copies of them to each PDF build. The constructor
 * prepares the table and the PDF hooks, and openPdf later runs as a coroutine that builds the
 * document, shows it and reports a failure in the message line.
 */
#include "goods/reports/rob_inventory_report.h"

#include "app/export/zuv_export_font.h"
#include "code_lists/common/zuv_dictionary_report.h"
#include "fiscal/sales_money/fiscal_sales_money.h"
#include "goods/reports/rob_report_output_actions.h"
#include "goods/reports/rob_report_widgets.h"
#include "platform/decimal/zuv_decimal.h"
#include "reports/screens/zuv_document_pdf_page.h"
#include "reports/screens/zuv_report_presentation.h"
#include "ui/table/zuv_focus_node.h"
#include "ui/table/zuv_table.h"
#include "ui/widgets/zuv_icon.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zuv {

namespace {

// Strings pass unchanged, and a number such as 12.5 becomes "12.5". Null, a missing key, an array
// or an object gives an empty string, which inventoryCellText then shows as a blank cell.
QString plainText(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return value.toVariant().toString();
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString();
}

// The report rows of the items; a value that is no decimal fails the whole list.
QList<QJsonObject> reportRows(const QList<QJsonObject>& items)
{
    QList<QJsonObject> rows;
    rows.reserve(items.size());
    for (const QJsonObject& item : items)
        rows.append(inventoryReportRow(item));
    return rows;
}

// In the full list naziv gets 2.5, five times the 0.5 of rbr; in other kinds it gets 4, eight
// times as much. A key not named here counts as 1.
qreal weightOf(const QString& key, const QString& listKind)
{
    if (key == u"naziv")
        return listKind == u"full" ? 2.5 : 4;
    if (key == u"rbr" || key == u"tip_cen")
        return 0.5;
    return 1;
}

} // namespace

QString inventoryCellText(const QJsonObject& reportRow, const RobInventoryColumn& column)
{
    const QString text = plainText(reportRow.value(column.key));
    // A Text column returns its value untouched, surrounding spaces included. A blank value in a
    // number column ends here as an empty cell and never reaches the number formatting below.
    if (text.trimmed().isEmpty() || column.format == RobInventoryFormat::Text)
        return column.format == RobInventoryFormat::Text ? text : QString();
    try {
        return column.format == RobInventoryFormat::Money ? salesDisplayMoney(text.trimmed()) : salesDisplayNumber(text.trimmed());
    } catch (const std::exception&) {
        // A value the number cannot read is shown as it is stored.
        return text;
    }
}

// Throws when an item holds a value that is no decimal, because reportRows converts the whole list
// before any section is filled. Callers must be ready to catch this.
QByteArray buildInventoryPdf(const QString& title, const QList<QJsonObject>& items, const QString& listKind)
{
    const QList<RobInventoryColumn> columns = inventoryReportColumns(listKind);
    const QList<QJsonObject> rows = reportRows(items);

    DictionaryReportSection section;
    QMap<int, qreal> widths;
    QMap<int, ZuvAlign> alignments;
    // Stays -1 when the list kind has no naziv column; the total line then carries its sums
    // without a label.
    int nameColumn = -1;
    for (int c = 0; c < columns.size(); ++c) {
        section.headers.append(columns[c].title);
        widths.insert(c, weightOf(columns[c].key, listKind));
        if (columns[c].rightAligned)
            alignments.insert(c, ZuvAlign::Right);
        if (columns[c].key == u"naziv")
            nameColumn = c;
    }
    section.columnWidths = widths;
    section.alignments = alignments;

    const QStringList totalled{QStringLiteral("value"), QStringLiteral("book_value"), QStringLiteral("surplus_value"),
                               QStringLiteral("shortage_value")};
    QMap<QString, ZuvDecimal> totals;
    for (const QString& key : totalled)
        totals.insert(key, ZuvDecimal());
    for (const QJsonObject& row : rows) {
        QStringList cells;
        for (const RobInventoryColumn& column : columns)
            cells.append(inventoryCellText(row, column));
        section.rows.append(cells);
        // The totals add the row values as the list shows them, rounded.
        for (const QString& key : totalled)
            totals[key] = totals[key] + inventoryNumber(row.value(key));
    }
    // Sums are gathered for each kind, but only the full list prints them. Row values 10.50 and
    // 2.25 add up to 12.75, and toFixed(2) passes that on as text to be formatted like the other
    // money cells.
    if (listKind == u"full") {
        // One cell per column, empty by default, keeps the total line in step with the headers.
        QStringList line(columns.size(), QString());
        if (nameColumn >= 0)
            line[nameColumn] = QStringLiteral("UKUPNO");
        for (int c = 0; c < columns.size(); ++c) {
            if (totalled.contains(columns[c].key))
                line[c] = salesDisplayMoney(totals[columns[c].key].toFixed(2));
        }
        section.rows.append(line);
    }
    DictionaryReportGroup group;
    group.title = title;
    group.sections = {section};
    return buildDictionaryReportPdf(title, {group}, zuvExportFace());
}

RobInventoryReport::RobInventoryReport(AppSession session, QString reportTitle, QList<QJsonObject> itemRows, QString listKind, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_title(std::move(reportTitle))
    , m_items(std::move(itemRows))
    , m_kind(std::move(listKind))
{
    setObjectName(QStringLiteral("robInventoryReport"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    auto* titleBar = new QHBoxLayout();
    auto* caption = new QLabel(m_title, this);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    titleBar->addWidget(caption, 1);
    m_pdfButton = new QPushButton(zuvIcon(ZuvIcon::Pdf),
                                  QString(), this);
    m_pdfButton->setObjectName(QStringLiteral("robInventoryReportPdf"));
    m_pdfButton->setToolTip(QStringLiteral("Otvori PDF"));
    m_pdfButton->setAccessibleName(QStringLiteral("Otvori PDF"));
    connect(m_pdfButton, &QPushButton::clicked, this, [this] { openPdf(); });
    titleBar->addWidget(m_pdfButton);
    column->addLayout(titleBar);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("robInventoryReportMessage"));
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_message->setStyleSheet(QStringLiteral("color: #b3261e;"));
    m_message->hide();
    column->addWidget(m_message);

    const QList<RobInventoryColumn> columns = inventoryReportColumns(m_kind);
    QList<ZuvTableRow> shown;
    try {
        for (const QJsonObject& row : reportRows(m_items))
            shown.append(row.toVariantMap());
    } catch (const std::exception& e) {
        // The items stay visible as they are stored; the line says which value is wrong.
        shown.clear();
        // Stored items go through the same columns as report rows, so a column whose key an item
        // lacks shows an empty cell.
        for (const QJsonObject& item : std::as_const(m_items))
            shown.append(item.toVariantMap());
        m_message->setText(robFailureMessage(e));
        m_message->show();
    }
    ZuvTableConfig config;
    for (const RobInventoryColumn& c : columns) {
        ZuvTableColumn t;
        t.key = c.key;
        t.title = c.title;
        t.width = c.key == u"naziv" ? 280 : 130;
        if (c.rightAligned)
            t.align = Qt::AlignRight | Qt::AlignVCenter;
        // The column is captured by value because the closure outlives this loop. The row is
        // turned back into JSON so that the table uses the same formatting as the PDF.
        t.display = [c](const ZuvTableRow& row) -> std::optional<QString> {
            return inventoryCellText(QJsonObject::fromVariantMap(row), c);
        };
        config.columns.append(t);
    }
    config.rowActions = {};
    config.wholeRows = true;
    m_table = new ZuvTable(this);
    m_table->setObjectName(QStringLiteral("robInventoryReportTable"));
    ZuvTableParams params;
    params.editable = false;
    params.selectedIndex = 0;
    params.focusNode = new ZuvFocusNode(QStringLiteral("rob-inventory-report"), this);
    m_table->build(std::move(shown), std::move(config), std::move(params));

    ZuvReportPresentationInputs inputs;
    inputs.reportSession = m_session;
    inputs.reportTitle = m_title;
    inputs.result = this;
    inputs.hasResult = true;
    inputs.loading = false;
    inputs.pdfInFooter = false;
    // The closure owns copies of its inputs and does not refer to the widget, so a build does not
    // depend on the widget's members.
    inputs.buildPdf = [title = m_title, items = m_items, kind = m_kind] {
        return RobOutputFooter::build([title, items, kind] { return buildInventoryPdf(title, items, kind); });
    };
    m_presentation = new ZuvReportPresentation(inputs, m_table, nullptr, this);
    connect(m_presentation, &ZuvReportPresentation::closeRequested, this, [this] {
        if (onClose)
            onClose();
    });
    column->addWidget(m_presentation, 1);

    // openPdf tests this hook before calling it; with an empty hook the PDF is built but not
    // shown.
    showPdf = [this](QWidget* context, QByteArray pdf, QString title) -> QCoro::Task<void> {
        QCoro::Task<void> showing = showZuvDocumentPdf(context, m_session, std::move(pdf), std::move(title));
        co_await std::move(showing);
    };
}

// Hiding the label keeps its text, so this still returns the last message after openPdf has hidden
// it.
QString RobInventoryReport::message() const
{
    return m_message->text();
}

QCoro::Task<void> RobInventoryReport::openPdf()
{
    // A second call while one is still running returns at once, so two builds cannot overlap from
    // this button.
    if (m_opening)
        co_return;
    // The widget can be deleted while the coroutine is suspended. After each co_await, self must
    // be tested before any member is touched, and it becomes null once the widget is gone.
    QPointer<RobInventoryReport> self(this);
    m_opening = true;
    m_pdfButton->setEnabled(false);
    m_message->hide();
    try {
        QCoro::Task<QByteArray> building =
            RobOutputFooter::build([title = m_title, items = m_items, kind = m_kind] { return buildInventoryPdf(title, items, kind); });
        QByteArray pdf = co_await std::move(building);
        if (self && showPdf) {
            QCoro::Task<void> showing = showPdf(this, std::move(pdf), m_title);
            co_await std::move(showing);
        }
    } catch (const std::exception& e) {
        // A failure in building or in showing ends up here; if the widget no longer exists, the
        // error is dropped.
        if (self) {
            m_message->setText(QStringLiteral("PDF se ne može otvoriti: ") + robFailureMessage(e));
            m_message->show();
        }
    }
    if (!self)
        co_return;
    // Success and a caught failure both reach this point, so the button works again and the user
    // can retry.
    m_opening = false;
    m_pdfButton->setEnabled(true);
}

} // namespace zuv
