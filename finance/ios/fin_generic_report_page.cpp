/*
 * Turns a report held as JSON (columns, rows, totals, summary, header) into a read-only page, a
 * PDF and an Excel file. All three start from a FinGenericView, which is either the plain or the
 * detailed side of the report. The table and the PDF share finGenericCell for their texts, while
 * Excel is handed the JSON values themselves. On the page, rebuild() redraws from m_detailed,
 * m_busy and m_error, so a change to one of these needs a rebuild() after it. Preview, export and
 * sending run inside guard(), which keeps the page busy meanwhile and shows a failure in the error
 * line. finShowPageOver puts a page over its caller and waits until it is closed.
 */
#include "finance/ios/fin_generic_report_page.h"

#include "finance/ios/fin_report_action_bar.h"

#include "app/export/zuv_export_font.h"
#include "app/export/zuv_pdf_table_writer.h"
#include "finance/report_output/fin_partner_report_excel.h"
#include "reports/screens/zuv_report_presentation.h"
#include "platform/app_error.h"
#include "platform/decimal/zuv_decimal.h"
#include "platform/zuv_date_display.h"
#include "ui/widgets/zuv_drop_down_button.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/table/zuv_edit_input.h"
#include "ui/table/zuv_table.h"
#include "ui/desktop/zuv_window_navigator.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_icon.h"

#include <QCheckBox>
#include <qcoro/qcorosignal.h>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace zuv {

namespace {

// Gives nullopt for whatever can't be read as a number: empty text, a boolean, an infinite double,
// or text that ZuvDecimal::parse rejects with an AppError. Callers can then fall back to the raw
// text instead of failing the whole report.
std::optional<ZuvDecimal> numberOf(const QJsonValue& v)
{
    QString t = finJsonText(v).trimmed();
    if (t.isEmpty() || v.isBool())
        return std::nullopt;
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (!std::isfinite(d))
            return std::nullopt;
        // Fixed notation keeps an exponent out of the text to be parsed: 1e-7 becomes
        // "0.000000100000". Twelve places also drop binary noise, so 0.30000000000000004 is read
        // as 0.3.
        t = QString::number(d, 'f', 12);
    }
    try {
        return ZuvDecimal::parse(t);
    } catch (const AppError&) {
        return std::nullopt;
    }
}

// The setting may come as a number or as text. A missing or non-integer value such as "2.5" counts
// as 2, and the result is held within 0 to 9: 12 gives 9, -1 gives 0.
int decimalsOf(const QJsonObject& column)
{
    bool ok = false;
    const int d = finJsonText(column.value(QStringLiteral("decimals"))).trimmed().toInt(&ok);
    return std::clamp(ok ? d : 2, 0, 9);
}

// Anything but an array becomes an empty one, so the loops over columns, rows and summary need no
// checks of their own.
QJsonArray copied(const QJsonValue& v)
{
    return v.isArray() ? v.toArray() : QJsonArray();
}

} // namespace

// Null, undefined, arrays and objects give an empty string. Keys, titles and settings are read
// through this, so a report may send them as text or as numbers.
QString finJsonText(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return v.toVariant().toString();
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

// The order of the cases matters: an empty value first, then dates by key, then numbers, then
// plain text. The table, the PDF and the summary items rely on this one method to show the same
// value alike.
QString finGenericCell(const QJsonObject& column, const QJsonValue& value)
{
    if (value.isUndefined() || value.isNull())
        return {};
    // Keys are compared in lower case, so "DATDOK" and "datdok" are both dates. This test comes
    // before the numeric flag, and a date column marked numeric is still shown as a date.
    const QString key = finJsonText(column.value(QStringLiteral("key"))).toLower();
    if (key.startsWith(u"dat") || key.startsWith(u"valuta"))
        return zuvDateOnly(value.toVariant());
    if (column.value(QStringLiteral("numeric")).toBool()) {
        if (const std::optional<ZuvDecimal> n = numberOf(value)) {
            // Day counts and periods are shown without decimals, whatever the column's own setting
            // says.
            if (key == u"dana" || key == u"period" || key == u"broj_dana")
                return n->toFixed(0);
            const int d = decimalsOf(column);
            // The sign of the value itself: -0.001 stays "-0,00".
            const bool negative = n->sign() < 0;
            const ZuvDecimal magnitude = negative ? -*n : *n;
            // Only the magnitude is rounded and grouped, and the minus is put back in front. With
            // 2 decimals, -1234.5 is formatted as 1234.5 and then gets its sign.
            const QString shown = zuvGroupedAmountText(magnitude.toFixed(d));
            return negative ? u'-' + shown : shown;
        }
    }
    // Also reached by a numeric column whose value is no number: its text is shown as it came
    // rather than dropped.
    return finJsonText(value);
}

// The parent owns the edit; with a null parent the caller has to delete it.
QLineEdit* finDateEdit(const QString& text, QWidget* parent)
{
    auto* edit = new ZuvEditInput(parent);
    edit->setDateField(true);
    edit->setText(text);
    return edit;
}

// Text made up of nothing but dots and blanks, such as "  .  .    ", counts as no date and gives
// an empty string. Otherwise the text comes back exactly as typed, dots and spaces included, with
// no check that it is a real date.
QString finDateText(const QLineEdit* edit)
{
    const QString t = edit->text();
    return QString(t).remove(u'.').trimmed().isEmpty() ? QString() : t;
}

// L_OBRVIEW may be true, 1 or "1"; other values, and a missing header, mean the plain view.
// Whether the report has details at all isn't looked at here: finGenericView falls back by itself.
bool finGenericStartsDetailed(const QJsonObject& report)
{
    const QJsonValue v = report.value(QStringLiteral("header")).toObject().value(QStringLiteral("L_OBRVIEW"));
    return (v.isBool() && v.toBool()) || (v.isDouble() && v.toDouble() == 1) || (v.isString() && v.toString() == u"1");
}

// Asking for the detailed view of a report without a "details" array gives the plain one, title
// included. An empty array still counts as details and gives a view without rows.
FinGenericView finGenericView(const QString& title, const QJsonObject& report, bool detailed)
{
    FinGenericView v;
    const bool useDetails = detailed && report.value(QStringLiteral("details")).isArray();
    v.title = useDetails ? title + QStringLiteral(" — Detaljan obračun") : title;
    v.columns = copied(report.value(useDetails ? QStringLiteral("detail_columns") : QStringLiteral("columns")));
    v.rows = copied(report.value(useDetails ? QStringLiteral("details") : QStringLiteral("rows")));
    // Totals belong to the plain rows. In the detailed view they stay empty, which leaves the
    // totals row out of the PDF; the summary is taken for both views.
    if (!useDetails)
        v.totals = report.value(QStringLiteral("totals")).toObject();
    v.summary = copied(report.value(QStringLiteral("summary")));
    const QJsonObject h = report.value(QStringLiteral("header")).toObject();
    QStringList parts;
    // Empty name and address parts are skipped so that the joined line has no gaps. PIB below goes
    // by the presence of its key instead, so an empty one still shows its label.
    for (const char* key : {"NAZIV", "ADRESA", "POSTA"}) {
        const QString t = finJsonText(h.value(QLatin1StringView(key)));
        if (!t.isEmpty())
            parts << t;
    }
    if (h.contains(QStringLiteral("PIB")))
        parts << QStringLiteral("PIB: ") + finJsonText(h.value(QStringLiteral("PIB")));
    parts << QStringLiteral("Period: ") + zuvDateOnly(h.value(QStringLiteral("DATDOK")).toVariant()) + QStringLiteral(" — ") +
                 zuvDateOnly(h.value(QStringLiteral("DATVAL")).toVariant());
    v.subtitle = parts.join(QStringLiteral("   "));
    return v;
}

namespace {

// A summary item has no column, so a small numeric one is made up to send its value through
// finGenericCell. Without "decimals" in the item, decimalsOf falls back to 2; a key starting with
// "dat" or "valuta" still gives a date.
QString summaryText(const QJsonObject& item)
{
    QJsonObject column{{"key", finJsonText(item.value(QStringLiteral("key")))}, {"numeric", true}};
    if (item.contains(QStringLiteral("decimals")))
        column.insert(QStringLiteral("decimals"), item.value(QStringLiteral("decimals")));
    return finJsonText(item.value(QStringLiteral("title"))) + QStringLiteral(": ") + finGenericCell(column, item.value(QStringLiteral("value")));
}

} // namespace

QByteArray finGenericPdf(const FinGenericView& view, const QString& firmName)
{
    const auto [regular, bold] = zuvNotoSansFaces();
    ZuvPdfTableWriter w(regular, zuvA4Landscape(), 24);
    w.setBoldFace(bold);
    w.setDocumentTitle(view.title);
    w.startSection({{firmName, 10, false, false, 0}, {view.title, 12, true, false, 2}, {view.subtitle, 9, false, false, 2}});
    QStringList titles;
    QList<qreal> weights;
    QList<ZuvAlign> aligns;
    for (const QJsonValue& c : view.columns) {
        const QJsonObject col = c.toObject();
        titles << finJsonText(col.value(QStringLiteral("title")));
        const bool numeric = col.value(QStringLiteral("numeric")).toBool();
        // Relative weights, not final widths: zuvPdfScaledWidths fits them to the page's content
        // width. The table on the page uses the same 140 and 180 as its column widths.
        weights << (numeric ? 140 : 180);
        aligns << (numeric ? ZuvAlign::Right : ZuvAlign::Left);
    }
    // A report without columns gets no table, but its heading and summary are still written.
    if (!view.columns.isEmpty()) {
        ZuvPdfRowStyle header;
        header.widths = zuvPdfScaledWidths(weights, w.contentWidth());
        header.alignments = aligns;
        header.size = 8;
        header.bold = true;
        header.fill = QColor(0xEE, 0xEE, 0xEE);
        // The body style is copied from the header so that widths, alignments and size stay the
        // same, and then loses the bold face and the fill. The totals style is made from the body
        // in the same way.
        ZuvPdfRowStyle body = header;
        body.bold = false;
        body.fill.reset();
        w.startTable({{header, titles}}, body);
        for (const QJsonValue& r : view.rows) {
            QStringList cells;
            // One cell per column, also when the row lacks the key: the missing value gives an
            // empty text and the cells after it keep their places.
            for (const QJsonValue& c : view.columns)
                cells << finGenericCell(c.toObject(), r.toObject().value(finJsonText(c.toObject().value(QStringLiteral("key")))));
            w.addRow(cells);
        }
        if (!view.totals.isEmpty()) {
            QStringList cells;
            for (qsizetype i = 0; i < view.columns.size(); ++i) {
                const QJsonObject col = view.columns[i].toObject();
                // The first column gives way to the label, so a total sent for that column isn't
                // printed.
                cells << (i == 0 ? QStringLiteral("UKUPNO") : finGenericCell(col, view.totals.value(finJsonText(col.value(QStringLiteral("key"))))));
            }
            ZuvPdfRowStyle total = body;
            total.bold = true;
            w.addRow(cells, total);
        }
        w.endTable();
    }
    if (!view.summary.isEmpty()) {
        w.addText(QString(), 2, 12);
        for (const QJsonValue& s : view.summary)
            w.addText(summaryText(s.toObject()), 10);
    }
    return w.finish();
}

// Columns, rows and totals go over as JSON, not as the texts of finGenericCell, so the formatting
// of cells there is up to finPartnerExcel. The firm's name and the subtitle make two lines of one
// heading.
QByteArray finGenericXlsx(const FinGenericView& view, const QString& firmName)
{
    return finPartnerExcel(view.title, firmName + u'\n' + view.subtitle, view.columns, view.rows, view.totals, view.summary);
}

// ---- the page ----

FinGenericReportPage::FinGenericReportPage(AppSession session, QString title, QJsonObject report, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_title(std::move(title))
    , m_report(std::move(report))
    , m_detailed(finGenericStartsDetailed(m_report))
{
    // Members are initialised in the order the class declares them, and m_detailed is worked out
    // from m_report, so m_report has to be declared before it.
    setObjectName(QStringLiteral("finGenericReportPage"));
    // The page's body; the report presentation around it gives the table or PDF choice, the
    // title and period line and the footer.
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("finGenericContent"));
    auto* column = new QVBoxLayout(content);
    auto* bar = new QHBoxLayout;
    auto* back = new QToolButton(this);
    back->setObjectName(QStringLiteral("finGenericBack"));
    zuvSetIconOnly(back, ZuvIcon::Back, QStringLiteral("Nazad"));
    connect(back, &QToolButton::clicked, this, [this] { zuvClosePage(this); });
    m_heading = new QLabel(this);
    QFont bold = m_heading->font();
    bold.setBold(true);
    m_heading->setFont(bold);
    bar->addWidget(back);
    bar->addWidget(m_heading, 1);
    column->addLayout(bar);
    m_preview = new QPushButton(zuvIcon(ZuvIcon::Print), QStringLiteral("Pregled / štampa"), this);
    m_preview->setObjectName(QStringLiteral("finGenericPreview"));
    m_email = new QPushButton(QStringLiteral("Email"), this);
    m_email->setObjectName(QStringLiteral("finGenericEmail"));
    m_detail = new QCheckBox(QStringLiteral("Detaljan obračun"), this);
    m_detail->setVisible(m_report.value(QStringLiteral("details")).isArray());
    // Set before toggled is connected below, so the starting state doesn't call setDetailed()
    // while the table and the labels do not exist yet.
    m_detail->setChecked(m_detailed);
    // In the desktop's report frame its PDF view and the viewer's own e-mail take their place.
    m_actions = new FinReportActionBar(new ZuvReportDirectOutputAction(m_preview, this), {new ZuvReportDirectOutputAction(m_email, this), m_detail}, this);
    column->addWidget(m_actions);
    // The slot drops the task it gets. A QCoro task starts at once and runs on without an owner,
    // and guard() catches the action's exceptions, so a failed preview ends up in the error line.
    connect(m_preview, &QPushButton::clicked, this, [this] { guard([this] { return preview(); }); });
    // Not wrapped in guard() here: email() first asks the user for the draft and enters guard()
    // itself for the sending.
    connect(m_email, &QPushButton::clicked, this, [this] { email(); });
    connect(m_detail, &QCheckBox::toggled, this, [this](bool on) { setDetailed(on); });
    m_subtitle = new QLabel(this);
    m_subtitle->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_subtitle);
    m_busyBar = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
    m_busyBar->setObjectName(QStringLiteral("finGenericBusy"));
    column->addWidget(m_busyBar);
    m_errorLine = new QLabel(this);
    m_errorLine->setObjectName(QStringLiteral("finGenericError"));
    m_errorLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_errorLine->setStyleSheet(QStringLiteral("color: #b00020"));
    m_errorLine->hide();
    column->addWidget(m_errorLine);
    m_table = new ZuvTable(this);
    m_table->setObjectName(QStringLiteral("finGenericTable"));
    column->addWidget(m_table, 1);
    // The summary's items in a wrapping line, 24 apart and 8 between lines.
    m_summaryRow = ZuvFlowLayout::inNewBox(this, 24);
    m_summaryRow->setVerticalSpacing(8);
    // The box made for the flow layout is kept as well, so that showSummary() can hide the whole
    // line and use it as the labels' parent.
    m_summary = m_summaryRow->parentWidget();
    m_summary->setObjectName(QStringLiteral("finGenericSummary"));
    column->addWidget(m_summary);
    m_count = new QLabel(this);
    column->addWidget(m_count);
    m_export = new QToolButton(this);
    m_export->setText(QStringLiteral("Izvezi"));
    auto* menu = new QMenu(m_export);
    connect(menu->addAction(QStringLiteral("Excel")), &QAction::triggered, this, [this] { exportReport(FinReportFileFormat::Excel); });
    connect(menu->addAction(QStringLiteral("PDF")), &QAction::triggered, this, [this] { exportReport(FinReportFileFormat::Pdf); });
    zuvMakeDropDownButton(m_export, menu);
    m_presentation = new ZuvReportPresentation(presentationInputs(), content, m_export, this);
    // A request to close is ignored while an action runs, as Escape is.
    connect(m_presentation, &ZuvReportPresentation::closeRequested, this, [this] {
        if (!m_busy)
            zuvClosePage(this);
    });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_presentation);
    // Has to come after every widget is made: rebuild() uses the labels, buttons, table and
    // summary without null checks.
    rebuild();
    m_table->setFocus();
}

// m_detailed is set before rebuild(), because buildTable() compares it with m_tableView to see
// that the view has changed. The blocker keeps setChecked() from calling back into this method
// through toggled.
void FinGenericReportPage::setDetailed(bool on)
{
    if (on == m_detailed)
        return;
    m_detailed = on;
    const QSignalBlocker block(m_detail);
    m_detail->setChecked(on);
    rebuild();
}

// The footer text for one column, by its position. Column 0 is the label; a column past the last,
// or one without a total, gives an empty text, so in the detailed view just the label is left.
QString FinGenericReportPage::totalsText(int column) const
{
    const FinGenericView v = view();
    if (column == 0)
        return QStringLiteral("UKUPNO");
    if (column >= v.columns.size())
        return {};
    const QJsonObject col = v.columns[column].toObject();
    return finGenericCell(col, v.totals.value(finJsonText(col.value(QStringLiteral("key")))));
}

// Brings the whole page in line with its state. guard() calls it when an action starts and again
// when it ends, so it must be harmless to repeat: the table keeps its selected row as long as the
// view is the same.
void FinGenericReportPage::rebuild()
{
    const FinGenericView v = view();
    m_heading->setText(v.title);
    m_subtitle->setText(v.subtitle);
    buildTable(v);
    const int rows = int(v.rows.size());
    showSummary(v.summary);
    m_count->setText(QStringLiteral("Broj stavki: ") + QString::number(rows));
    for (QWidget* w : std::initializer_list<QWidget*>{m_preview, m_email, m_detail, m_export})
        w->setEnabled(!m_busy);
    m_busyBar->setRunning(m_busy);
    m_errorLine->setText(m_error);
    m_errorLine->setVisible(!m_error.isEmpty());
    if (m_presentation) {
        // The inputs are handed over anew each time because the title follows the detailed choice
        // and the loading flag follows m_busy.
        m_presentation->setInputs(presentationInputs());
        if (m_presentation->footer())
            m_presentation->footer()->exitButton()->setEnabled(!m_busy);
    }
}

// The result is lent by address and buildPdf captures the page, so neither may be used once the
// page is gone. The PDF is built when asked for, and therefore shows the view chosen at that
// moment.
ZuvReportPresentationInputs FinGenericReportPage::presentationInputs()
{
    const QJsonObject header = m_report.value(QStringLiteral("header")).toObject();
    ZuvReportPresentationInputs inputs;
    inputs.reportSession = m_session;
    inputs.reportTitle = view().title;
    inputs.period = zuvReportPeriod(header.value(QStringLiteral("DATDOK")).toVariant(), header.value(QStringLiteral("DATVAL")).toVariant());
    // The report is fixed for the page's life: one result, always present.
    inputs.result = &m_report;
    inputs.hasResult = true;
    inputs.loading = m_busy;
    inputs.pdfInFooter = true;
    inputs.buildPdf = [this]() -> QCoro::Task<QByteArray> { co_return bytes(FinReportFileFormat::Pdf); };
    return inputs;
}

void FinGenericReportPage::showSummary(const QJsonArray& items)
{
    // takeAt() gives up the layout item but leaves its widget alive, and deleting the item doesn't
    // delete the label. Both need their own delete, or old labels would stay on the page after
    // each rebuild.
    while (QLayoutItem* item = m_summaryRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QJsonValue& s : items) {
        auto* label = new QLabel(summaryText(s.toObject()), m_summary);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        m_summaryRow->addWidget(label);
    }
    m_summary->setVisible(!items.isEmpty());
}

// Read back from the labels themselves, so the list is what the page shows now, in the same order.
QStringList FinGenericReportPage::summaryTexts() const
{
    QStringList texts;
    for (int i = 0; i < m_summaryRow->count(); ++i)
        if (auto* label = qobject_cast<QLabel*>(m_summaryRow->itemAt(i)->widget()))
            texts << label->text();
    return texts;
}

// Built afresh from the current view at each call; a format other than Pdf gives the Excel file.
QByteArray FinGenericReportPage::bytes(FinReportFileFormat format) const
{
    const FinGenericView v = view();
    return format == FinReportFileFormat::Pdf ? finGenericPdf(v, m_session.firmName()) : finGenericXlsx(v, m_session.firmName());
}

// Runs one action with the page marked busy. The action is taken by value, so the callable and its
// captures stay in this coroutine's frame until the awaited task ends; a reference could dangle at
// the first suspension.
QCoro::Task<void> FinGenericReportPage::guard(std::function<QCoro::Task<void>()> action)
{
    // The page may be destroyed while the action waits. After the co_await no member may be
    // touched before self is checked, in the catch as well as after it.
    QPointer<FinGenericReportPage> self(this);
    m_busy = true;
    rebuild();
    try {
        QCoro::Task<void> running = action();
        co_await std::move(running);
    } catch (const std::exception& e) {
        if (self)
            m_error = QString::fromUtf8(e.what()).trimmed();
    }
    if (!self)
        co_return;
    m_busy = false;
    rebuild();
}

// An exception from building the PDF or opening the dialog travels through the returned task to
// the co_await in guard(), so this has to be run through guard() to have it shown.
QCoro::Task<void> FinGenericReportPage::preview()
{
    const QByteArray pdf = bytes(FinReportFileFormat::Pdf);
    const QString title = view().title;
    QCoro::Task<void> opening = ZuvPdfDialog::open(pdf, this, title + QStringLiteral(".pdf"), title);
    co_await std::move(opening);
}

QCoro::Task<void> FinGenericReportPage::exportReport(FinReportFileFormat format)
{
    const QString title = view().title;
    QCoro::Task<void> run = guard([this, format, title]() -> QCoro::Task<void> {
        // The bytes are passed as a function rather than ready made, so saveFinReportFile decides
        // when the file is built. The saved path that comes back isn't used.
        QCoro::Task<std::optional<QString>> saving = saveFinReportFile(this, [this, format] { return bytes(format); }, format, title);
        co_await std::move(saving);
    });
    co_await std::move(run);
}

QCoro::Task<void> FinGenericReportPage::email()
{
    const QString title = view().title;
    QPointer<FinGenericReportPage> self(this);
    // Asked outside guard(), so the page isn't busy while the user fills in the draft. Afterwards
    // the page may be gone or the user may have given up, and either one ends the method without a
    // message.
    QCoro::Task<std::optional<FinEmailDraft>> asking = showFinEmailDialog(this, finReportDefaultBody(m_session, title), title, QString(), title);
    const std::optional<FinEmailDraft> draft = co_await std::move(asking);
    if (!self || !draft)
        co_return;
    // The file is kept in the tools' private folder for the user to attach.
    QCoro::Task<void> run = guard([this, draft, title]() -> QCoro::Task<void> {
        // The draft's format picks PDF or Excel, and the file is built from the view shown at the
        // moment of sending.
        QCoro::Task<QString> sending = sendFinReportByEmail(title, bytes(draft->format), *draft);
        co_await std::move(sending);
    });
    co_await std::move(run);
}

// Makes the columns, footer texts and rows from one view. Cells are stored as finished text,
// formatted with their own column, so two columns with the same key can still show different
// decimals.
void FinGenericReportPage::buildTable(const FinGenericView& v)
{
    ZuvTableConfig config;
    QStringList totals;
    for (qsizetype i = 0; i < v.columns.size(); ++i) {
        const QJsonObject col = v.columns[i].toObject();
        const bool numeric = col.value(QStringLiteral("numeric")).toBool();
        ZuvTableColumn c;
        // The column's place names its cells: a report may repeat a key, or leave it out.
        c.key = QStringLiteral("c%1").arg(i);
        c.title = finJsonText(col.value(QStringLiteral("title")));
        c.width = numeric ? 140 : 180;
        if (numeric)
            c.align = Qt::AlignRight | Qt::AlignVCenter;
        config.columns.append(c);
        totals << totalsText(int(i));
    }
    // A report to read: nothing is added, changed, inserted or deleted here.
    config.rowActions = {};
    config.rowEditable = [](const ZuvTableRow&) { return std::optional<bool>(false); };
    config.rowDeletable = [](const ZuvTableRow&) { return std::optional<bool>(false); };
    QList<ZuvTableRow> rows;
    rows.reserve(v.rows.size());
    for (const QJsonValue& r : v.rows) {
        const QJsonObject o = r.toObject();
        ZuvTableRow row;
        for (qsizetype i = 0; i < v.columns.size(); ++i) {
            const QJsonObject col = v.columns[i].toObject();
            row.insert(QStringLiteral("c%1").arg(i), finGenericCell(col, o.value(finJsonText(col.value(QStringLiteral("key"))))));
        }
        rows.append(row);
    }
    QPointer<FinGenericReportPage> self(this);
    ZuvTableParams params;
    params.editable = false;
    // A view shown afresh starts at its first row, scrolled to the top and the left.
    const bool fresh = m_tableView != int(m_detailed);
    // m_tableView remembers which view was built last, as 0 or 1. If it holds 0 and m_detailed is
    // now true, the table starts at row 0; a rebuild for m_busy alone finds them equal and keeps
    // the selected row, with -1 (none) raised to 0.
    params.selectedIndex = fresh ? 0 : std::max(m_table->selectedIndex(), 0);
    params.showFooter = true;
    params.footerTexts = totals;
    // Escape is answered with true even while busy, when it closes nothing; other keys give
    // nullopt. The weak pointer is there because the table keeps this function and the page may
    // already be gone.
    params.onKey = [self](QKeyEvent* key) -> std::optional<bool> {
        if (!self || key->key() != Qt::Key_Escape)
            return std::nullopt;
        if (!self->m_busy)
            zuvClosePage(self);
        return true;
    };
    m_table->build(rows, config, params);
    if (fresh) {
        // Recorded after the build, so that later rebuilds of the same view leave the scroll
        // position and selection alone.
        m_tableView = int(m_detailed);
        m_table->verticalScrollBar()->setValue(0);
        m_table->horizontalScrollBar()->setValue(0);
        if (!rows.isEmpty())
            m_table->selectShownRow(0);
    }
}

// Catches Escape when the focus is on a part of the page that leaves the key unhandled; the table
// has its own handler in buildTable().
void FinGenericReportPage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && !m_busy) {
        zuvClosePage(this);
        return;
    }
    QWidget::keyPressEvent(event);
}

// Returns once the page is closed. In a desktop window that means the page was destroyed, so the
// caller must not use the pointer afterwards.
QCoro::Task<void> finShowPageOver(QWidget* context, QWidget* page)
{
    QPointer<QWidget> watched(page);
    if (ZuvWindowNavigator* navigator = ZuvWindowNavigator::of(context)) {
        navigator->push(page, page->objectName());
        // A queued resume never reaches a destroyed page: a timer beside it carries the news.
        auto* relay = new QTimer;
        relay->setSingleShot(true);
        QObject::connect(page, &QObject::destroyed, relay, [relay] { relay->start(0); });
        if (watched)
            co_await qCoro(relay, &QTimer::timeout);
        // With no parent to free it, the timer has to be released here.
        relay->deleteLater();
        co_return;
    }
    // Outside a desktop window: a dialog over the caller, which Esc and "Izlaz" close.
    QPointer<ZuvDialogSurface> surface = showZuvDialog(context, [page](ZuvDialogSurface* parent) {
        // The dialog's surface becomes the parent, so it owns the page and destroys it along with
        // itself.
        page->setParent(parent);
        page->setMinimumSize(1000, 640);
        // A card of its own over the caller: the page beneath must not show through.
        page->setProperty("zuvDialogCard", true);
        page->setAutoFillBackground(true);
        return page;
    });
    co_await zuvDialogResult(surface);
}

} // namespace zuv
