/*
 * Shows what the partners of one account owe or are owed, split at a chosen value date into
 * overdue and not yet due, and opens a partner's items in a dialog. The parameter fields become a
 * request; its reply goes into m_display, which filters, sorts and totals, and applyView rebuilds
 * the table, headings and totals from it. m_shownRequest keeps the fields behind the rows on
 * screen, and the drill-down, print and workbook read it instead of the live fields, which may
 * have changed since. After each wait for a reply or dialog the page checks that it still exists.
 */
#include "finance/partner_reports/fin_potrazivanja_obaveze_page.h"

#include "finance/report_output/fin_simple_xlsx.h"

#include "finance/partner_reports/fin_partner_page_parts.h"
#include "finance/reports/fin_table_model.h"
#include "platform/app_error.h"
#include "platform/zuv_date_display.h"
#include "app/desktop/zuv_app_desktop_session.h"
#include "reports/screens/zuv_report_presentation.h"
#include "ui/desktop/zuv_navigation_registry.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/desktop/zuv_preferences.h"
#include "ui/table/zuv_date_picker_dialog.h"
#include "ui/table/zuv_parameter_scroll_pane.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_busy_page.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_menu_size.h"
#include "ui/widgets/zuv_icon.h"

#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableView>
#include <QStyledItemDelegate>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

namespace zuv {

namespace {

// The key is more than a label: it ends the checkbox's object name and is part of the preference
// key, so renaming one loses the stored choice. The texts are UTF-8 bytes and need
// QString::fromUtf8.
struct OptionDef
{
    const char* key;
    const char* label;
    const char* tip;
};

// The page's own options, then the one it shares with the partner recapitulation.
const OptionDef kOptions[] = {
    {"skracen", "Skraćen prikaz", "Prikazaće se samo kolone:\nduguje / potražuje i saldo duguje /potražuje\nU protivnom sve kolone"},
    {"povezi_brojeve_racuna", "Poveži račune",
     "Ako je označeno ovo polje\nnajpre se povezuju uplate prema\npozivima na broj, pa tek onda\npo datumu starosti\n\nU protivnom se uplate "
     "uvek\nvezuju najpre na najstarije račune"},
    {"datum_naloga", "Pregled po\ndatumu naloga", "Obuhvati promene prema\ndatumu naloga ili prema\ndatumu dokumenta iz naloga."},
    {"ignorisi_partnere_na_nuli", "Ignorisati partnere na nuli", "Ne prikazuj partnere\nkojima je saldo nula"},
};

QString dateOf(const QString& iso)
{
    return zuvD2c(QVariant(iso));
}

// An amount of nothing becomes an empty text, so a fully paid item has a blank remainder instead
// of 0,00.
QString amountOf(const ZuvDecimal& d)
{
    return finPartnerMoney(d);
}

// The open items of one partner as the dialog, its PDF and its workbook show them.
// The open items as the text workbook: the column titles, every row's texts, the firm and the
// dialog's title.
QByteArray openItemsXlsx(const FinLedgerReport& report, const QString& firm, const QString& partner)
{
    // The workbook takes the formatted texts, not the decimals, and neither the bold nor the total
    // mark of a row goes with them. Totals are ordinary rows here, since they already stand among
    // the report's rows.
    QStringList headers;
    for (const FinLedgerColumn& c : report.columns)
        headers << c.title;
    QList<QStringList> rows;
    for (const FinLedgerRow& r : report.rows)
        rows << r.cells;
    return finSimpleXlsx(headers, rows, firm, QStringLiteral("OTVORENE STAVKE — ") + partner);
}

// The base name of the open items' files: every run of characters other than letters, digits,
// "_" and "-" made one "_".
QString openItemsFileName(const QString& partner)
{
    // Compiled once and kept for later calls. The hyphen stands last in the class, so it means
    // itself and not a range. "12  Alfa d.o.o." gives "Otvorene_stavke_12_Alfa_d_o_o_": the two
    // spaces become one underscore, and so does the final dot.
    static const QRegularExpression other(QStringLiteral("[^0-9A-Za-zČĆŽŠĐčćžšđ_-]+"));
    // replace changes the string it is called on, so it works on a copy of the caller's text.
    return QStringLiteral("Otvorene_stavke_") + QString(partner).replace(other, QStringLiteral("_"));
}

// Builds the one report that the dialog's table, the PDF and the workbook all read, so a change
// here reaches all three. The caller passes the account's side from the server's reply; the rows
// themselves do not decide it.
FinLedgerReport openItemsReport(const AppSession& session, const QString& partner, const QList<FinPotrazivanjaObavezeRow>& rows, bool receivable)
{
    FinLedgerReport report;
    report.title = QStringLiteral("OTVORENE STAVKE");
    report.headerLines = {session.displayFirmName(), QStringLiteral("Partner: ") + partner};
    FinLedgerLayout layout = finLedgerLayoutOf(session);
    layout.parameterLines = {QStringLiteral("Partner: ") + partner};
    layout.parameterSpace = 10;
    layout.tableSize = 7;
    // The report takes a copy of the layout, so every setting has to be made above this line.
    report.ledger = layout;
    // Five text columns, then three amounts. The cells and the amounts of each row below are
    // filled by position and must keep this order and this count.
    report.columns = {{QStringLiteral("Datum"), 100, false},        {QStringLiteral("Valuta"), 100, false},
                      {QStringLiteral("Nalog"), 140, false},        {QStringLiteral("Broj računa"), 150, false},
                      {QStringLiteral("Opis knjiženja"), 280, false}, {QStringLiteral("Zaduženje"), 120, true},
                      {QStringLiteral("Uplate"), 120, true},        {QStringLiteral("Ostatak"), 120, true}};
    for (const FinPotrazivanjaObavezeRow& r : rows) {
        // The row's kind decides what it shows. Headers and totals are bold and carry their own
        // description; any other row shows vk in that column. Dates, order and invoice number
        // appear on invoice rows alone, so a payment beneath an invoice leaves those four cells
        // empty.
        const bool strong = r.kind == u"header" || r.kind == u"total" || r.kind == u"grand_total";
        const bool document = r.kind == u"invoice";
        // The charge is the debit on a receivables account and the credit on a payables one, the
        // same rule finPoAmounts follows for the partner rows. With a debit of 100 and a credit of
        // 250, a payables item shows 250, 100 and 150 open.
        const ZuvDecimal charge = receivable ? r.dug : r.pot;
        const ZuvDecimal paid = receivable ? r.pot : r.dug;
        const ZuvDecimal open = charge - paid;
        FinLedgerRow line;
        line.cells = {document ? dateOf(r.datum) : QString(), document ? dateOf(r.datval) : QString(), document ? r.nalogText() : QString(),
                      document ? r.brdok : QString(), strong ? r.opis : r.vk, amountOf(charge), amountOf(paid), amountOf(open)};
        // The exact decimals stand beside the texts at the same positions; the five text columns
        // have no amount and hold an empty value to keep the places.
        line.amounts = {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, charge, paid, open};
        line.bold = strong;
        // Subtotals are bold but are not marked as the total; only the grand total is.
        line.total = r.kind == u"grand_total";
        report.rows.append(line);
    }
    return report;
}

// A cell of the open items: its text 8 in from both sides, one line cut with an ellipsis, and a
// thin line in #CED3DA along the row's bottom (no lines between the columns).
class OpenItemsCell : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Painting goes through a copy of the option narrowed by 8 on each side and by 1 at the
        // bottom, so the cell's own painting leaves the last pixel row free. The line then runs
        // along the full, unnarrowed rectangle, which lets the lines of neighbouring cells meet as
        // one.
        QStyleOptionViewItem inner = option;
        inner.rect.adjust(8, 0, -8, -1);
        QStyledItemDelegate::paint(painter, inner, index);
        // The painter is shared by all cells of the view, so the pen is put back before the next
        // one is drawn.
        painter->save();
        painter->setPen(QColor(0xCE, 0xD3, 0xDA));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
    }
};

// The view belongs to the parent, and its model and delegate belong to the view, so the caller has
// nothing to delete.
QTableView* reportView(QWidget* parent, const FinLedgerReport& report)
{
    auto* view = new QTableView(parent);
    view->setObjectName(QStringLiteral("finOpenItemsTable"));
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A list to read: no selection, rows and titles 48 high, the titles bold; both bars always in
    // sight, the columns kept at their widths (the list scrolls sideways in a narrow dialog).
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(48);
    view->horizontalHeader()->setFixedHeight(48);
    view->horizontalHeader()->setHighlightSections(false);
    QFont bold = view->horizontalHeader()->font();
    bold.setBold(true);
    view->horizontalHeader()->setFont(bold);
    // The titles stand 8 in from their edges, as the cells' texts do.
    view->horizontalHeader()->setStyleSheet(QStringLiteral("QHeaderView::section { padding-left: 8px; padding-right: 8px; }"));
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setWordWrap(false);
    view->setTextElideMode(Qt::ElideRight);
    view->setShowGrid(false);
    view->setItemDelegate(new OpenItemsCell(view));
    auto* model = new FinTableModel(view);
    QList<FinTableModel::Column> columns;
    for (const FinLedgerColumn& c : report.columns)
        columns.append({c.title, int(c.width), c.amount});
    // The model's functions keep this list by value, not a reference to the report, whose lifetime
    // they do not control. QList shares its data until one side changes, so the copies cost
    // little.
    const QList<FinLedgerRow> rows = report.rows;
    model->reset(
        columns, int(rows.size()), [rows](int r, int c) { return rows.at(r).cells.value(c); },
        [rows, view](int r, int role) -> QVariant {
            // The one role answered here is the font, and only for bold rows; an empty value
            // leaves the view's default in place for everything else.
            if (role != Qt::FontRole || !rows.at(r).bold)
                return {};
            QFont f = view->font();
            f.setBold(true);
            return f;
        });
    // The model has to be set before the widths: a header without a model has no sections, and
    // setting a width on it would do nothing.
    view->setModel(model);
    for (int i = 0; i < columns.size(); ++i)
        view->setColumnWidth(i, columns[i].width);
    return view;
}

} // namespace

// The steps build on each other. The checkboxes exist before they are placed by key, the shared
// page parts are finished before the scroll bar and the indicator are inserted around the table,
// and the stored options are read before the first applyView, which needs the short view's box.
FinPotrazivanjaObavezePage::FinPotrazivanjaObavezePage(AppSession session, QString konto, QWidget* parent)
    : FinPartnerAccountPage(std::move(session), QStringLiteral("Potraživanja i obaveze"), std::move(konto), Preset::Once, parent)
    , m_datumValute(QDate::currentDate())
{
    // The main window takes the report's size when the page is first shown.
    m_windowSizingDelay = 0;

    setObjectName(QStringLiteral("finPotrazivanjaObavezePage"));
    auto* parameters = new QWidget(this);
    auto* column = new QVBoxLayout(parameters);
    column->setContentsMargins(0, 0, 0, 0);
    // The fields wrap as the window narrows instead of being cut at its edge.
    ZuvFlowLayout* fields = wrappingLine(parameters, QStringLiteral("finPoFields"));
    QWidget* fieldsBox = fields->parentWidget();
    fields->addWidget(kontoField(fieldsBox, QStringLiteral("finPoKonto")));
    // The latest day the value date picker offers; pickDatumValute passes it on.
    m_pickerLast = QDate(2100, 1, 1);
    fields->addWidget(periodField(true));
    fields->addWidget(periodField(false));
    m_valuteButton = new QPushButton(dateText(m_datumValute), parameters);
    m_valuteButton->setObjectName(QStringLiteral("finPoDatumValute"));
    m_valuteButton->setIcon(zuvIcon(ZuvIcon::Calendar));
    m_valuteButton->setToolTip(QStringLiteral("Datum valute se uzima kao graničnik\nza posmatranje iznosa sa\nistekom valute i u valuti."));
    connect(m_valuteButton, &QPushButton::clicked, this, [this] { pickDatumValute(); });
    fields->addWidget(dateField(QStringLiteral("Datum valute"), m_valuteButton));
    fields->addWidget(komerField(fieldsBox, QStringLiteral("finPoKomer")));
    // All boxes are made here and placed further down by their key, because two stand in the main
    // line and two among the folded options.
    for (const OptionDef& o : kOptions) {
        auto* box = new QCheckBox(QString::fromUtf8(o.label), parameters);
        box->setObjectName(QStringLiteral("finPoOption_") + QLatin1StringView(o.key));
        box->setToolTip(QString::fromUtf8(o.tip));
        // Every toggle stores the options, but only "skracen" changes the screen at once. The
        // others are fields of the request, so the rows shown keep to their old values until the
        // report is run again.
        connect(box, &QCheckBox::toggled, this, [this, key = QString::fromLatin1(o.key)] {
            saveOptions();
            if (key == u"skracen")
                applyView();
        });
        m_options.append({QString::fromLatin1(o.key), box});
    }
    fields->addWidget(option(QStringLiteral("skracen")));
    fields->addWidget(option(QStringLiteral("povezi_brojeve_racuna")));
    column->addWidget(fieldsBox);
    // "Dodatne opcije", folded at first: the order-kind filter and the two rarer options.
    ZuvFlowLayout* extra = extraOptions(parameters, column, QStringLiteral("finPo"), QStringLiteral("fin.vnal.filter"));
    extra->addWidget(option(QStringLiteral("ignorisi_partnere_na_nuli")));
    extra->addWidget(option(QStringLiteral("datum_naloga")));
    setExtraOptionsOpen(false);
    // The section's caption follows the account's side; the find button follows it and the count
    // of the rows stands at its right.
    auto* caption = new QWidget(this);
    auto* captionRow = new QHBoxLayout(caption);
    captionRow->setContentsMargins(0, 0, 0, 0);
    m_caption = new QLabel(caption);
    m_caption->setObjectName(QStringLiteral("finPoCaption"));
    QFont semi = m_caption->font();
    semi.setWeight(QFont::DemiBold);
    m_caption->setFont(semi);
    m_count = new QLabel(caption);
    m_count->setObjectName(QStringLiteral("finPoCount"));
    captionRow->addWidget(m_caption);
    m_find->setParent(caption);
    m_find->setText(QString());
    captionRow->addWidget(m_find);
    m_findPlaced = true;
    captionRow->addStretch(1);
    captionRow->addWidget(m_count);
    m_table->verticalHeader()->setDefaultSectionSize(rowHeight());
    // Replaces the table's own header, so the sort mark and the click handler must be set on this
    // one. A click goes to sortByColumn, which reorders m_display; the table itself does not sort.
    m_header = new FinGroupedHeader(m_table);
    m_table->setHorizontalHeader(m_header);
    m_header->setSortIndicatorShown(true);
    // The short view's one row of headings.
    m_header->setUngroupedHeight(53);
    connect(m_header, &QHeaderView::sectionClicked, this, [this](int section) { sortByColumn(section); });
    // A low window (the desktop's default inner window) lets the parameters scroll and keeps the
    // table a few rows high, rather than squeezing both until the buttons and rows are cut.
    auto* pane = new ZuvParameterScrollPane(parameters, 14, 8, false, this);
    pane->setObjectName(QStringLiteral("finPoParameters"));
    // The caption stands over the message line; a PDF view in place of the table keeps it.
    m_captionLine = caption;
    finishPartnerPage(parameters, column, QStringLiteral("finPoTotal"), nullptr, nullptr, pane);
    // By Tab the folded options follow their header, then the show button, before the table and the footer.
    QWidget* previous = findChild<QToolButton*>(QStringLiteral("finPoExtraToggle"));
    // setTabOrder places one widget directly behind another, so the chain is built pair by pair
    // from the front.
    for (QWidget* next : {static_cast<QWidget*>(findChild<QPushButton*>(QStringLiteral("finPoVnal"))),
                          static_cast<QWidget*>(option(QStringLiteral("ignorisi_partnere_na_nuli"))),
                          static_cast<QWidget*>(option(QStringLiteral("datum_naloga"))), static_cast<QWidget*>(showButton())}) {
        // A widget that is not found comes back as null and drops the link on both sides of it;
        // the rest of the chain is still made.
        if (previous && next)
            QWidget::setTabOrder(previous, next);
        previous = next;
    }
    // Header, rows and totals scroll sideways as one table, by one bar under the totals that stands
    // always; the rows' own bar stays hidden and follows it.
    QScrollBar* rowsSideways = m_table->horizontalScrollBar();
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sideways = new QScrollBar(Qt::Horizontal, m_table->parentWidget());
    m_sideways->setObjectName(QStringLiteral("finPoSideways"));
    // Copies the hidden bar's whole state to the visible one, so the visible bar holds no position
    // of its own.
    const auto follow = [this, rowsSideways] {
        // Without the blocker, setRange could cut the old value to the new range and emit it, and
        // the connection below would push that value back into the table in the middle of the
        // update.
        const QSignalBlocker quiet(m_sideways);
        // The range comes before the value, since a value outside the current range would be cut
        // to it.
        m_sideways->setRange(rowsSideways->minimum(), rowsSideways->maximum());
        m_sideways->setPageStep(rowsSideways->pageStep());
        m_sideways->setSingleStep(rowsSideways->singleStep());
        m_sideways->setValue(rowsSideways->value());
    };
    connect(rowsSideways, &QScrollBar::rangeChanged, m_sideways, follow);
    connect(rowsSideways, &QScrollBar::valueChanged, m_sideways, follow);
    // The way back, for a user dragging the visible bar. It ends after one round: the table's bar
    // calls follow with the value the visible bar already has, and follow is silent.
    connect(m_sideways, &QScrollBar::valueChanged, rowsSideways, &QScrollBar::setValue);
    // The position is taken from the totals view, so the bar stands directly under it in the
    // layout.
    if (auto* area = qobject_cast<QVBoxLayout*>(m_table->parentWidget()->layout()))
        area->insertWidget(area->indexOf(m_totalView) + 1, m_sideways);
    // While a request runs (and while its open items are shown) the indicator stands in for the table.
    auto* busy = new ZuvBusyPage(m_table->parentWidget());
    busy->setShownWhileRunning(true);
    m_busy = busy->indicator();
    m_busy->setObjectName(QStringLiteral("finPoBusy"));
    // Placed right behind the table with a stretch of its own, so the indicator fills the room the
    // table leaves when busyChanged hides it.
    if (auto* area = qobject_cast<QVBoxLayout*>(m_table->parentWidget()->layout()))
        area->insertWidget(area->indexOf(m_table) + 1, busy, 1);
    // The viewport is watched, not the table, because its width is the room the columns really
    // have; see eventFilter.
    m_table->viewport()->installEventFilter(this);
    // Restoring comes first because applyView reads the "skracen" box to choose between four and
    // eight columns.
    restoreOptions();
    applyView();
    loadScope();
}

// Options are kept per firm, for example "fin_po_12_skracen" for a firm with the id 12. The one
// option shared with the recapitulation uses the key common to the reports, so a choice made there
// holds here too.
QString FinPotrazivanjaObavezePage::optionKey(const QString& firmId, const QString& key)
{
    if (key == u"ignorisi_partnere_na_nuli")
        return FinReportPreferences::key(firmId, key);
    return QStringLiteral("fin_po_") + firmId + u'_' + key;
}

// Returns null for a key that is not in kOptions, so callers that read the box check it first.
QCheckBox* FinPotrazivanjaObavezePage::option(const QString& key) const
{
    for (const auto& [k, box] : m_options)
        if (k == key)
            return box;
    return nullptr;
}

void FinPotrazivanjaObavezePage::restoreOptions()
{
    for (const auto& [key, box] : std::as_const(m_options)) {
        // setChecked would otherwise fire toggled, and saveOptions writes all boxes at once.
        // Restoring the first box to checked would then store the later ones as unchecked before
        // they had been read.
        const QSignalBlocker block(box);
        box->setChecked(key == u"ignorisi_partnere_na_nuli" ? FinReportPreferences::getBool(m_session.firmId(), key, false)
                                                            : ZuvPreferences::value(optionKey(m_session.firmId(), key), false).toBool());
    }
}

void FinPotrazivanjaObavezePage::saveOptions()
{
    bool stored = true;
    for (const auto& [key, box] : std::as_const(m_options)) {
        // The call stands before "&& stored", so a failed write does not keep the remaining
        // options from being written. With the operands swapped, the first failure would skip all
        // later ones.
        if (key == u"ignorisi_partnere_na_nuli")
            stored = FinReportPreferences::setBool(m_session.firmId(), key, box->isChecked()) && stored;
        else
            stored = ZuvPreferences::setValue(optionKey(m_session.firmId(), key), box->isChecked()) && stored;
    }
    if (!stored)
        setMessage(QStringLiteral("Opcije nisu sačuvane."), false);
}

void FinPotrazivanjaObavezePage::started()
{
    // With its account chosen the page waits on the show button.
    if (m_konto->hasChoice())
        m_show->setFocus();
    else
        m_konto->setFocus();
}

// The account of the rows on screen is no longer on offer: its rows go with it.
void FinPotrazivanjaObavezePage::accountsReloaded()
{
    // The check is against the account the rows were asked with, not the one now in the field,
    // which the user may have changed without running the report.
    if (m_hasResult && !m_konto->offers(shownKonto())) {
        m_display.setResult({}, true);
        // With the request gone, openSelectedItems refuses to start and the printed fields read as
        // empty, so nothing refers to rows that have been removed.
        m_shownRequest.clear();
        m_hasResult = false;
        applyView();
    }
}

// The account sent with the request of the rows on screen, or an empty text when there is no such
// request.
QString FinPotrazivanjaObavezePage::shownKonto() const
{
    for (const auto& [key, value] : m_shownRequest)
        if (key == u"konto")
            return value.toString();
    return {};
}

QCoro::Task<void> FinPotrazivanjaObavezePage::pickDatumValute()
{
    // The page can be destroyed while the picker is open. The pointer then turns null and the
    // resumed function leaves the members alone.
    QPointer<FinPotrazivanjaObavezePage> self(this);
    ZuvDatePickerDialog::Options options;
    options.initialDate = m_datumValute;
    options.lastDate = m_pickerLast;
    options.helpText = QStringLiteral("Datum valute");
    QCoro::Task<std::optional<QDate>> picking = showZuvDatePicker(this, options);
    const std::optional<QDate> chosen = co_await std::move(picking);
    // No date comes back when the picker is left without a choice, and the old one stays.
    if (self && chosen)
        setDatumValute(*chosen);
}

// Changes the field alone. The rows on screen keep the split of the date they were asked with
// until the report runs again.
void FinPotrazivanjaObavezePage::setDatumValute(QDate d)
{
    m_datumValute = d;
    m_valuteButton->setText(dateText(d));
}

QString FinPotrazivanjaObavezePage::refusal() const
{
    if (!m_konto->hasChoice())
        return QStringLiteral("Izaberite konto partnera.");
    return {};
}

// The account first, then the period, in this page's own words.
QString FinPotrazivanjaObavezePage::validation() const
{
    if (const QString refused = refusal(); !refused.isEmpty())
        return refused;
    // Equal dates pass, so a period of a single day is allowed.
    if (m_from > m_to)
        return QStringLiteral("Period od ne može biti posle perioda do.");
    return {};
}

// The dates go out in the same text form the fields show, and ledgerReport and excelMaker print
// them from here as they are. "skracen" is not sent because it affects the view alone. The option
// "ignorisi_partnere_na_nuli" goes under another name, "ignorisi_konta_na_nuli".
server::JsonFields FinPotrazivanjaObavezePage::request() const
{
    // A key without a box reads as switched off.
    const auto on = [this](const char* key) {
        QCheckBox* box = option(QLatin1StringView(key));
        return box && box->isChecked();
    };
    return {{"izvestaj", "POTRAZIVANJA_OBAVEZE"},
            {"firm_id", m_session.firmId()},
            {"pos_god", m_session.posGod},
            {"konto", m_konto->code()},
            {"datum_od", dateText(m_from)},
            {"datum_do", dateText(m_to)},
            {"datum_valute", dateText(m_datumValute)},
            {"pregled_po_datumu_naloga", on("datum_naloga")},
            {"povezi_brojeve_racuna", on("povezi_brojeve_racuna")},
            {"vnal", m_vnal},
            {"ignorisi_konta_na_nuli", on("ignorisi_partnere_na_nuli")},
            {"komer", m_komer->code()}};
}

// Nothing on the page changes until the reply is here, so a failed call leaves the old rows with
// their old request. The exception is not caught here and goes on to whoever awaits this task.
QCoro::Task<void> FinPotrazivanjaObavezePage::runReport()
{
    QPointer<FinPotrazivanjaObavezePage> self(this);
    // The request and the account's text are taken before the wait, since the user may change the
    // fields while the server works.
    const server::JsonFields sent = request();
    const QString kontoText = m_konto->chosenText();
    QCoro::Task<FinPotrazivanjaObavezeResult> call = m_api.potrazivanjaObaveze(sent, m_session.token);
    FinPotrazivanjaObavezeResult result = co_await std::move(call);
    if (!self)
        co_return;
    // Request, account text and rows are replaced with no wait in between, so the headings printed
    // later describe exactly these rows.
    m_shownRequest = sent;
    m_shownKontoText = kontoText;
    m_display.setResult(std::move(result.rows), result.receivable);
    applyView();
    showResultRows(m_display.size() > 0);
    if (m_display.size() > 0)
        selectRow(0);
}

// A click on the column already sorted turns its order round; any other sortable column starts
// ascending. The column is translated with the current view, because the same number can mean
// different things: 3 is a sortable remainder in the short view and the unsortable overdue
// payments in the full one.
void FinPotrazivanjaObavezePage::sortByColumn(int column)
{
    const std::optional<FinPoSortField> field = FinPoDisplay::sortFieldOfColumn(column, m_display.shortView());
    if (!field)
        return;
    const bool ascending = m_display.sortField() == *field ? !m_display.ascending() : true;
    m_display.setSort(*field, ascending);
    m_table->horizontalHeader()->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    applyView();
}

// Rebuilds everything visible from m_display and is called after each change to it: a new or
// dropped result, a new order, the short view switched. It asks the server for nothing.
void FinPotrazivanjaObavezePage::applyView()
{
    QCheckBox* shortBox = option(QStringLiteral("skracen"));
    const bool shortView = shortBox && shortBox->isChecked();
    if (shortView != m_display.shortView())
        m_display.setShort(shortView);
    QList<FinTableModel::Column> columns;
    const QStringList headers = m_display.headers();
    // These are the least widths. They add up to 90 + 300 + 2 x 160 = 710 in the short view and 90
    // + 300 + 6 x 150 = 1290 in the full one, and fitColumns stretches them from there.
    for (int i = 0; i < headers.size(); ++i)
        columns.append({headers.at(i), i == 0 ? 90 : i == 1 ? 300 : shortView ? 160 : 150, i >= 2, {}, i >= 2});
    // The part each amount belongs to, in a cell over its three columns.
    m_header->setGroups(shortView ? QList<std::pair<QString, int>>{}
                                  : QList<std::pair<QString, int>>{{QString(), 1}, {QString(), 1}, {m_display.overdueTitle(), 3}, {m_display.dueTitle(), 3}});
    // The table keeps its headings and three rows however low the window is.
    m_table->setMinimumHeight(m_header->sizeHint().height() + 3 * rowHeight() + m_table->horizontalScrollBar()->sizeHint().height()
                              + 2 * m_table->frameWidth());
    m_caption->setText(m_display.receivable() ? QStringLiteral("Nenaplaćena potraživanja") : QStringLiteral("Neplaćene obaveze"));
    // A sortable heading names the order a click gives and carries its order mark.
    QSet<int> sortable;
    for (int i = 0; i < columns.size(); ++i) {
        const std::optional<FinPoSortField> field = FinPoDisplay::sortFieldOfColumn(i, shortView);
        if (!field)
            continue;
        // Columns left out of this set, the charges and payments, have no sort field, and
        // sortByColumn ignores them.
        sortable.insert(i);
        // The mark is placed by field, not by the old column number, because switching the view
        // moves the field: the remainder not yet due is column 3 in the short view and column 7 in
        // the full one.
        if (*field == m_display.sortField())
            m_header->setSortIndicator(i, m_display.ascending() ? Qt::AscendingOrder : Qt::DescendingOrder);
        // The last text serves the one field left, the remainder not yet due. A further sort field
        // would get this wording too unless it has its own case.
        const char* word = *field == FinPoSortField::Sifra            ? "šifri"
                           : *field == FinPoSortField::Naziv          ? "nazivu"
                           : *field == FinPoSortField::IsteklaOstatak ? "ostatku sa istekom valute"
                                                                      : "ostatku u valuti";
        // The tip names what the next click will do, so a column now ascending says descending, in
        // line with sortByColumn.
        const bool ascendingNow = m_display.sortField() == *field && m_display.ascending();
        columns[i].tip = QStringLiteral("Sortiraj po ") + QString::fromUtf8(word) + QStringLiteral(" — ")
                         + (ascendingNow ? QStringLiteral("opadajuće") : QStringLiteral("rastuće"));
    }
    m_header->setSortable(sortable);
    // The model does not copy the rows; its function reads m_display each time a cell is drawn,
    // while the row count is fixed here. A change to m_display must therefore be followed by this
    // method before the table paints again, or the model would ask for rows that are gone.
    m_model->reset(
        columns, m_display.size(), [this](int row, int column) { return m_display.cells(row).value(column); }, {});
    m_count->setText(QStringLiteral("Broj stavki: ") + QString::number(m_display.size()));
    const QStringList totals = m_display.totalCells();
    finShowFooter(m_totalView, m_totalModel, columns, totals, m_display.size() > 0, QFont::DemiBold);
    // Kept apart from the widths on screen, so that repeated resizing starts from the same numbers
    // and rounding does not add up.
    m_baseWidths.clear();
    for (const FinTableModel::Column& c : columns)
        m_baseWidths.append(c.width);
    fitColumns();
    // Goes up for a new order or view as well as for new rows, and before resultChanged is called.
    ++m_resultGeneration;
    resultChanged();
}

void FinPotrazivanjaObavezePage::fitColumns()
{
    int sum = 0;
    for (int w : std::as_const(m_baseWidths))
        sum += w;
    // Wider than its columns, the table stretches them in their ratio; narrower, it scrolls sideways.
    const int room = m_table->viewport()->width();
    // In the short view with 1065 of room the factor is 1065 / 710 = 1.5, which gives 135, 450,
    // 240 and 240. The zero check keeps the division from running before any widths are set.
    const double factor = sum > 0 && room > sum ? double(room) / sum : 1.0;
    for (int i = 0; i < m_baseWidths.size(); ++i) {
        // The cut to whole pixels goes downwards, so the columns together stay within the room and
        // stretching alone does not bring up sideways scrolling.
        const int w = int(m_baseWidths[i] * factor);
        m_table->setColumnWidth(i, w);
        // The totals are a separate view and stay under their columns only if they get the same
        // widths.
        m_totalView->setColumnWidth(i, w);
    }
}

bool FinPotrazivanjaObavezePage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched == m_table->viewport())
        fitColumns();
    // The event is passed on in every case; the width is adjusted on the side and nothing is held
    // back from the base class.
    return FinPartnerAccountPage::eventFilter(watched, event);
}

void FinPotrazivanjaObavezePage::busyChanged()
{
    // The indicator is made late in the constructor, and a call before that has nothing to show or
    // hide.
    if (!m_busy)
        return;
    m_busy->setRunning(m_loading);
    // Header, rows and totals are one table: all of it gives way to the indicator.
    if (m_loading) {
        m_table->hide();
        m_empty->hide();
        m_totalView->hide();
        m_sideways->hide();
    } else {
        // Before the first result the table stands with its headings alone; the empty message is
        // for a report that ran and found no partner.
        showResultRows(!m_hasResult || m_display.size() > 0);
        m_totalView->setVisible(m_display.size() > 0);
        m_sideways->show();
    }
}

// The search looks at the code and the name as they are stored, not at the amounts.
QStringList FinPotrazivanjaObavezePage::searchedTexts(int row) const
{
    const FinPotrazivanjaObavezeRow& r = m_display.row(row);
    return {r.sifra, r.naziv};
}

void FinPotrazivanjaObavezePage::activateRow(int)
{
    openSelectedItems();
}

// Asks the server again with the shown request narrowed to the selected partner, shows the items
// in a dialog and waits until it closes. The page counts as loading for the whole time, which also
// keeps a second dialog from being opened.
QCoro::Task<void> FinPotrazivanjaObavezePage::openSelectedItems()
{
    const std::optional<int> selected = selectedRow();
    if (m_loading || !selected || *selected >= m_display.size() || m_shownRequest.isEmpty())
        co_return;
    QPointer<FinPotrazivanjaObavezePage> self(this);
    // A copy, since m_display may be replaced or reordered during the wait and a reference into it
    // would no longer hold.
    const FinPotrazivanjaObavezeRow partner = m_display.row(*selected);
    // Built on the request of the rows on screen, so the items follow the same period, value date
    // and options as the row they explain, even if the fields now say otherwise.
    server::JsonFields ask = m_shownRequest;
    ask.append({QStringLiteral("subanal"), partner.subanal});
    setMessage(QString());
    setLoading(true);
    FinPotrazivanjaObavezeResult items;
    try {
        QCoro::Task<FinPotrazivanjaObavezeResult> call = m_api.potrazivanjaObaveze(ask, m_session.token);
        items = co_await std::move(call);
    } catch (const std::exception& e) {
        // The page may have gone while the call failed, too, so the check comes before the first
        // member is touched.
        if (!self)
            co_return;
        setLoading(false);
        setMessage(errorText(e));
        co_return;
    }
    if (!self)
        co_return;
    const QString partnerText = partner.sifra + QStringLiteral("  ") + partner.naziv;
    // The report lives in this coroutine's frame, which stays until the dialog is closed, so the
    // builder functions below may take it by reference.
    const FinLedgerReport report = openItemsReport(m_session, partnerText, items.rows, items.receivable);

    // The list in the movable, resizable frame, remembered under "fin.openItems.list": at first the
    // window less 48 each way, at least 1200 x 650 (the frame fits it to the screen), down to 320 x 240.
    ZuvResizableDialogConfig config;
    config.session = zuvReportDesktopSession(m_session);
    config.geometryId = QStringLiteral("fin.openItems.list");
    // A window of 1920 x 1080 gives 1872 x 1032; one of 1000 x 600 gives 952 x 552, which is
    // raised to 1200 x 650.
    config.initialSize = QSizeF(std::clamp(window()->width() - 48, 1200, 10000), std::clamp(window()->height() - 48, 650, 10000));
    config.minimumSize = QSizeF(320, 240);
    const QString firm = m_session.displayFirmName();
    // Filled by openItemsContent while the dialog is built and read again after it is shown; it
    // turns null by itself if the view is destroyed.
    QPointer<QTableView> view;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [&](ZuvDialogSurface* s) -> QWidget* {
        auto* frame = new ZuvResizableDialog(s, config, [&](QWidget* parent) {
            return openItemsContent(parent, s, report, partnerText, firm, view);
        });
        frame->setObjectName(QStringLiteral("finOpenItemsDialog"));
        m_itemsDialog = frame;
        return frame;
    });
    if (view) {
        view->setFocus();
        // The focus takes no cell: the list has no cursor to show.
        view->selectionModel()->clearCurrentIndex();
    }
    co_await zuvDialogResult(surface);
    if (!self)
        co_return;
    // The page stays busy while its drill-down is open.
    setLoading(false);
    // This follows setLoading(false) because busyChanged keeps the table hidden while the page is
    // loading, and a hidden table cannot take the focus.
    m_table->setFocus();
}

// Builds the dialog's inside under the given parent, which owns it, and hands the list back
// through view so that the caller can focus it. The surface is needed only for closing.
QWidget* FinPotrazivanjaObavezePage::openItemsContent(QWidget* parent, ZuvDialogSurface* surface, const FinLedgerReport& report,
                                                      const QString& partnerText, const QString& firm, QPointer<QTableView>& view)
{
    auto* content = new QWidget(parent);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 18);
    auto* heading = new QLabel(QStringLiteral("Otvorene stavke — ") + partnerText, content);
    heading->setObjectName(QStringLiteral("finOpenItemsHeading"));
    // The heading is the list's title: the small headline of the design, in its regular weight.
    zuvSetDesignFont(heading, 24, QFont::Normal);
    column->addWidget(heading);
    column->addSpacing(16);
    view = reportView(content, report);
    column->addWidget(view, 1);
    column->addSpacing(12);
    auto* exportButton = new QToolButton(content);
    exportButton->setObjectName(QStringLiteral("finOpenItemsExport"));
    exportButton->setText(QStringLiteral("Izvezi"));
    exportButton->setIcon(zuvIcon(ZuvIcon::Download));
    exportButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    exportButton->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(exportButton);
    const QString base = openItemsFileName(partnerText);
    auto* message = new QLabel(content);
    message->setObjectName(QStringLiteral("finOpenItemsMessage"));
    QPointer<QWidget> owner(content);
    const auto exportAs = [owner, report, base, message, firm, partnerText](FinReportFileFormat format) {
        // A coroutine that takes everything as parameters and captures nothing: parameters are
        // copied into its frame and last until it ends, while captures would die with the lambda
        // object as soon as the first wait returns to the caller.
        [](QPointer<QWidget> d, FinLedgerReport r, QString name, QPointer<QLabel> line, FinReportFileFormat fmt, QString firmName,
           QString partnerName) -> QCoro::Task<void> {
            try {
                QCoro::Task<std::optional<QString>> saving = saveFinReportFile(
                    d,
                    [r, fmt, firmName, partnerName] {
                        // Both formats come from the same report; the workbook needs the firm and
                        // the partner separately, while the PDF finds them in the report's header
                        // lines.
                        return fmt == FinReportFileFormat::Excel ? openItemsXlsx(r, firmName, partnerName) : finLedgerPdf(r);
                    },
                    fmt, name);
                const std::optional<QString> path = co_await std::move(saving);
                // The dialog may have been closed during the wait, taking the message line with
                // it. Without a path no file was written, and nothing is said.
                if (line && path) {
                    line->setText(QStringLiteral("Fajl je sačuvan: ") + *path);
                    line->show();
                }
            } catch (const std::exception& e) {
                // The application's own errors carry a message meant for the user; any other
                // exception falls back on what(), read as UTF-8.
                const AppError* app = dynamic_cast<const AppError*>(&e);
                if (line) {
                    line->setText(QStringLiteral("Izvoz nije uspeo: ") + (app ? app->message() : QString::fromUtf8(e.what())).trimmed());
                    line->show();
                }
            }
        }(owner, report, base, message, format, firm, partnerText);
    };
    connect(menu->addAction(QStringLiteral("Excel")), &QAction::triggered, content, [exportAs] { exportAs(FinReportFileFormat::Excel); });
    connect(menu->addAction(QStringLiteral("PDF")), &QAction::triggered, content, [exportAs] { exportAs(FinReportFileFormat::Pdf); });
    zuvSizeMenu(menu, 2 * 48 + 16, 48);
    exportButton->setMenu(menu);
    // An empty list is exported too: its title, firm and column titles. The line under the list
    // stands only once an export has said something.
    message->hide();
    column->addWidget(message);
    // The close button works through a guarded pointer, so a click after the surface has gone does
    // nothing.
    QPointer<ZuvDialogSurface> guard(surface);
    auto* footer = new FinReportFooter({exportButton}, [guard] {
        if (guard)
            guard->finish();
    }, content);
    footer->setObjectName(QStringLiteral("finOpenItemsFooter"));
    footer->exitButton()->setObjectName(QStringLiteral("finOpenItemsClose"));
    column->addWidget(footer);
    return content;
}

// The printable form of what is on screen: the same rows, order and view from m_display, with the
// period and dates from m_shownRequest. It is built anew on each call and changes nothing on the
// page.
FinLedgerReport FinPotrazivanjaObavezePage::ledgerReport() const
{
    FinLedgerReport report;
    report.title = emailTitle();
    // A name missing from the request gives an empty text, as it does for every field when no
    // result is shown.
    const auto field = [this](const char* key) {
        for (const auto& [k, v] : m_shownRequest)
            if (k == QLatin1StringView(key))
                return v.toString();
        return QString();
    };
    report.headerLines = {m_session.displayFirmName(),
                          QStringLiteral("Konto: ") + m_shownKontoText + QStringLiteral("   Period: ") + field("datum_od") + QStringLiteral(" - ")
                              + field("datum_do") + QStringLiteral("   Datum valute: ") + field("datum_valute")};
    FinLedgerLayout layout = finLedgerLayoutOf(m_session);
    layout.parameterLines = {QStringLiteral("Period: ") + field("datum_od") + QStringLiteral(" - ") + field("datum_do") + QStringLiteral("    Datum valute: ")
                             + field("datum_valute")};
    if (const QString komer = shownKomerText(); !komer.isEmpty()) {
        report.headerLines << QStringLiteral("Komercijalista: ") + komer;
        layout.parameterLines << QStringLiteral("Komercijalista: ") + komer;
    }
    layout.tableSize = 7;
    layout.boldTotals = true;
    // Fixed widths in points, grey lines, the amounts' headings centred.
    layout.fixedWidths = m_display.shortView() ? QList<qreal>{50, 240, 110, 110} : QList<qreal>{45, 150, 611.0 / 6, 611.0 / 6, 611.0 / 6, 611.0 / 6, 611.0 / 6, 611.0 / 6};
    layout.lineColor = QColor(0x61, 0x61, 0x61);
    layout.lineWidth = 0.7;
    layout.centredAmountHeadings = true;
    layout.bodyInset = 5;
    // The short view's one header row in the style of the full view's group row.
    layout.headerRowLooks = {{6.2, 25}, {6.7, 20}};
    report.ledger = layout;
    QStringList headers = m_display.headers();
    // Printed, the short view's two remainders are headed by their part alone.
    if (m_display.shortView() && headers.size() == 4) {
        // Changes the local copy of the headings; those of the table on screen stay.
        headers[2] = QStringLiteral("Istekla valuta");
        headers[3] = QStringLiteral("U valuti");
    }
    // The widths add up to 45 + 150 + 611 = 806 points in the full view and 50 + 240 + 2 x 110 =
    // 510 in the short one. The fallback of 110 applies only if there are more headings than
    // widths.
    for (int i = 0; i < headers.size(); ++i)
        report.columns.append({headers.at(i), layout.fixedWidths.value(i, 110), i >= 2});
    // The full view's amounts under the part they belong to; code and name head the group row,
    // over empty cells.
    if (!m_display.shortView()) {
        // The group row copies the first two titles before they are cleared below; the other way
        // round it would get empty ones. Its spans 1 + 1 + 3 + 3 cover the eight columns.
        report.columnGroups = {{report.columns.at(0).title, 1}, {report.columns.at(1).title, 1}, {m_display.overdueTitle(), 3}, {m_display.dueTitle(), 3}};
        report.columns[0].title.clear();
        report.columns[1].title.clear();
    }
    for (int r = 0; r < m_display.size(); ++r) {
        FinLedgerRow line;
        line.cells = m_display.cells(r);
        // Code and name have no amount; the two empty places keep the decimals in line with the
        // cells. viewAmounts gives two amounts in the short view and six in the full one.
        line.amounts = {std::nullopt, std::nullopt};
        for (const ZuvDecimal& d : m_display.viewAmounts(r))
            line.amounts.append(d);
        report.rows.append(line);
    }
    // An empty report gets no totals row.
    if (m_display.size() > 0) {
        FinLedgerRow total;
        total.cells = m_display.totalCells();
        total.amounts = {std::nullopt, std::nullopt};
        for (const ZuvDecimal& d : m_display.totals())
            total.amounts.append(d);
        total.total = true;
        report.rows.append(total);
    }
    return report;
}

QString FinPotrazivanjaObavezePage::shownKomerText() const
{
    QString komer;
    for (const auto& [k, v] : m_shownRequest)
        if (k == u"komer")
            komer = v.toString().trimmed();
    if (komer.isEmpty())
        return {};
    // Both codes are compared without surrounding spaces. If the list no longer holds the code,
    // the bare code is printed, so the filter behind the rows is still named.
    for (const FinCode& k : m_komer->codes())
        if (k.sifra.trimmed() == komer)
            return finKomercijalistaText(k);
    return komer;
}

// Collects headings, rows and texts now and returns a function that holds copies of them and no
// pointer to the page, so it can run later and still write what was on screen at this moment.
std::function<QByteArray()> FinPotrazivanjaObavezePage::excelMaker() const
{
    const bool shortView = m_display.shortView();
    // The sheet has a single heading row, so in the full view each heading names its part as well
    // as its amount.
    const QStringList headers = shortView ? QStringList{QStringLiteral("Šifra"), QStringLiteral("Naziv partnera"), QStringLiteral("Istekla valuta"),
                                                        QStringLiteral("U valuti")}
                                          : QStringList{QStringLiteral("Šifra"), QStringLiteral("Naziv partnera"),
                                                        QStringLiteral("Istekla valuta - zaduženje"), QStringLiteral("Istekla valuta - uplate"),
                                                        QStringLiteral("Istekla valuta - ostatak"), QStringLiteral("U valuti - zaduženje"),
                                                        QStringLiteral("U valuti - uplate"), QStringLiteral("U valuti - ostatak")};
    QList<QStringList> rows;
    // Only the partner rows go in; unlike ledgerReport, this adds no totals row.
    for (int r = 0; r < m_display.size(); ++r)
        rows << m_display.cells(r);
    const auto field = [this](const char* key) {
        for (const auto& [k, v] : m_shownRequest)
            if (k == QLatin1StringView(key))
                return v.toString();
        return QString();
    };
    QString subtitle = m_session.displayFirmName() + QStringLiteral(" | Period: ") + field("datum_od") + QStringLiteral(" - ") + field("datum_do")
                       + QStringLiteral(" | Datum valute: ") + field("datum_valute");
    if (const QString komer = shownKomerText(); !komer.isEmpty())
        subtitle += QStringLiteral(" | Komercijalista: ") + komer;
    return [headers, rows, subtitle, title = emailTitle()] { return finSimpleXlsx(headers, rows, subtitle, title); };
}

// Also the title of the printed report and of the workbook. It follows the side of the result in
// m_display, not the account now chosen in the field.
QString FinPotrazivanjaObavezePage::emailTitle() const
{
    return m_display.receivable() ? QStringLiteral("NENAPLAĆENA POTRAŽIVANJA") : QStringLiteral("NEPLAĆENE OBAVEZE");
}

QString FinPotrazivanjaObavezePage::baseFileName() const
{
    // One name for both kinds: receivables and payables of a year are the same report.
    return QStringLiteral("Potrazivanja_i_obaveze_") + m_session.posGod;
}

namespace {

// The constant exists for its initializer, which runs at program start-up and registers the page,
// so no other code has to name the class. The stored value itself carries no meaning.
const bool kRegistered = [] {
    ZuvNavigationRegistry::setBuilder(QStringLiteral("fin.obaveze"), [](const ZuvDesktopSession& s, QWidget* parent) -> QWidget* {
        return new FinPotrazivanjaObavezePage(finAppSessionOf(s), {}, parent);
    });
    // The second way in, from another report: it brings that context's account along, where the
    // builder above starts the page with none given.
    ZuvNavigationRegistry::setContextPage(QStringLiteral("fin.obaveze"),
                                          [](const ZuvDesktopSession& s, const ZuvReportContext& c, QWidget* parent) -> QWidget* {
                                              return new FinPotrazivanjaObavezePage(finAppSessionOf(s), c.account, parent);
                                          });
    return true;
}();

} // namespace

} // namespace zuv
