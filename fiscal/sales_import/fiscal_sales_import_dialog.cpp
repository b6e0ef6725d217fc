/*
 * Turns a fiscal sales export into warehouse documents: the XML is read once, m_state keeps what
 * came out of it together with the options and the plan, and the tabs are views that redraw()
 * builds from that state. Control runs from load() through optional corrections and propose(),
 * which builds the plan, to importDocuments(), which sends the plan's documents. Changing an
 * option drops the plan, so a new proposal is needed before an import. Long work goes through
 * run(), inside which an AppError becomes the red error line. The coroutines hold a QPointer to
 * the dialog and test it after a suspension before they touch members.
 */
#include "fiscal/sales_import/fiscal_sales_import_dialog.h"

#include "fiscal/sales_import/fiscal_options_arrangement.h"
#include "fiscal/sales_import/fiscal_payment_settings.h"
#include "fiscal/sales_import/fiscal_sales_detail_dialog.h"
#include "fiscal/sales_import/fiscal_sales_report.h"
#include "fiscal/sales_import/fiscal_sales_issues.h"
#include "fiscal/sales_import/fiscal_sales_overlap_review.h"
#include "fiscal/sales_import/fiscal_sales_transfer.h"
#include "code_lists/common/zuv_row_picker.h"
#include "code_lists/common/zuv_sifarnik_pickers.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"

#include "app/local_db/sifarnik_repository.h"
#include "fiscal/sales/fiscal_sales_json.h"
#include "fiscal/sales/fiscal_sales_projection.h"
#include "fiscal/sales_money/fiscal_sales_money.h"
#include "platform/app_error.h"
#include "platform/zuv_awaited.h"
#include "platform/zuv_date_display.h"
#include "ui/table/zuv_table_check_cell.h"
#include "ui/table/zuv_date_picker_dialog.h"
#include "ui/table/zuv_edit_input.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_choice_field.h"
#include "ui/table/zuv_table_controller.h"
#include "ui/table/zuv_table_dialogs.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/desktop/zuv_window_fit.h"
#include "ui/table/zuv_parameter_scroll_pane.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_icon.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QShortcut>
#include <QToolButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace zuv {
namespace {

using fiscal_json::listOf;
using fiscal_json::textOf;

// One on/off option as the panel shows it. The texts are UTF-8 literals with Serbian letters, so
// they are converted with QString::fromUtf8 when the boxes are built.
struct OptionBox
{
    // The same string names the option in FiscalSalesOptions and the box in m_boxes, so renaming
    // it here alone would cut the box off from its stored value.
    const char* key;
    const char* label;
    const char* tooltip;
};

// The ten on/off options in the order the panel shows them.
const OptionBox kOptionBoxes[] = {
    {"by_receipt", "Poseban dokument za svaki paragon",
     "Priprema poseban robni dokument za svaki fiskalni račun umesto zbirnog dokumenta."},
    {"orders_by_date", "Nalog za svaki datum",
     "Formira zaseban robni nalog za svaki datum. Kada je isključeno, dokumenti iste vrste mogu u zajednički nalog perioda."},
    {"separate_cash", "Razdvoji kase istog magacina",
     "Odvojeno grupiše račune različitih kasa i kada su vezane za isti magacin."},
    {"separate_buyers", "Izdvoji račune sa ID kupca", "Račune sa prepoznatim ID kupca izdvaja u posebne dokumente za kupca."},
    {"buyers_transfer_only", "Izdvoji kupca samo za prenos na račun",
     "Ograničava izdvajanje kupca na račune plaćene prenosom na račun. Primenjuje se kada je uključeno izdvajanje računa sa ID "
     "kupca."},
    {"use_line_total", "Cena iz iznosa stavke",
     "Prenosi ukupan iznos stavke kao cenu uz odgovarajući tip cene, umesto obračuna jedinične cene."},
    {"copy_card_cheque", "Prenesi opcije plaćanja",
     "Prenosi iznose po opcijama plaćanja u odabrana NKP polja zaglavlja ili isključivo prve stavke dokumenta. Više opcija u "
     "istom polju se sabira. Odredište i mapiranje biraju se u Podešavanjima."},
    {"ignore_proforma", "Izostavi predračune",
     "Isključuje predračune iz pripreme dokumenata. Ostale vrste obrađuju se prema oznakama dokumenata."},
    {"public_buyers", "Pregled kupaca javnog sektora",
     "Prikazuje pregled kupaca sa ID-om / javnog sektora u pripremi knjiženja. Ne znači automatsko izdvajanje računa."},
    {"show_recap", "Rekapitulacija pre knjiženja", "Otvara rekapitulaciju u pripremi pre konačnog knjiženja."},
};

// Turns an ISO day into the form of the screen: "2024-03-05" becomes "05.03.2024". A text that is
// no ISO date gives an empty string, because an invalid QDate formats to nothing.
QString dayText(const QString& iso)
{
    return QDate::fromString(iso, Qt::ISODate).toString(QStringLiteral("dd.MM.yyyy"));
}

// Minutes after midnight as a clock text with both parts padded to two digits: 390 gives 390 / 60
// = 6 and 390 % 60 = 30, so "06:30". It is the reverse of the parsing in readFields() and
// settingsSnapshot().
QString minutesText(int minutes)
{
    return QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QChar(u'0')).arg(minutes % 60, 2, 10, QChar(u'0'));
}

// The JSON form of the plan's documents, in the plan's order. The overlap question and the import
// both send it, so the two calls describe documents in the same shape.
ZuvJsonList groupsOf(const FiscalSalesPlan& plan)
{
    ZuvJsonList groups;
    groups.reserve(size_t(plan.groups.size()));
    for (const FiscalSalesDocument& d : plan.groups)
        groups.push_back(d.toJson());
    return groups;
}

} // namespace

// Builds the widgets and connects them; nothing is read from the path here, load() does that. The
// base starts with m_busy set, so the dialog opens locked. m_repository is made from the member
// m_session because the parameter has been moved from, which needs m_session to be declared before
// m_repository in the class.
FiscalSalesImportDialog::FiscalSalesImportDialog(AppSession session, QString path, QWidget* parent)
    : FiscalSalesWorkDialog(parent)
    , m_session(std::move(session))
    , m_path(std::move(path))
    , m_repository(m_session)
{
    setObjectName(QStringLiteral("fiscalSalesImportDialog"));
    setWindowTitle(QStringLiteral("RI-ZUZ — uvoz fiskalne prodaje"));
    setMinimumSize(1300, 500);
    // Inside the screen it opens on, at the size the user left it.
    ZuvWindowFit::keep(this, QStringLiteral("fiscal-sales.import"), QSize(1400, 950));
    QVBoxLayout* layout = startLayout([this](QVBoxLayout* top) {
        m_settingsLine = new QLabel(this);
        zuvSetDesignFont(m_settingsLine, 17);
        top->addWidget(m_settingsLine);
    });

    auto* summaryRow = new QHBoxLayout;
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("fiscalSalesSummary"));
    summaryRow->addWidget(m_summary, 1);
    // Builds one end of the period and hands the created widgets back through the two reference
    // parameters. The lambda captures by reference and runs only inside the constructor; the
    // handlers connected in it run later and therefore capture by value.
    const auto periodField = [&](const QString& label, QLineEdit*& field, QPushButton*& pick) {
        summaryRow->addWidget(new QLabel(label, this));
        // The day is typed over the date mask; the calendar at the field's end picks it.
        auto* input = new ZuvEditInput(this);
        input->setDateField(true);
        field = input;
        field->setFixedWidth(165);
        field->setPlaceholderText(QStringLiteral("dd.mm.gggg"));
        summaryRow->addWidget(field);
        pick = new QPushButton(this);
        zuvSetIconOnly(pick, ZuvIcon::Calendar, QStringLiteral("Izaberi datum"));
        summaryRow->addWidget(pick);
        connect(input, &ZuvEditInput::edited, this, [this] { periodChanged(); });
        connect(field, &QLineEdit::returnPressed, this, [this] { periodChanged(); });
        // A plain copy of the pointer for the click handler: the reference parameter field is gone
        // by the time the button is clicked.
        QLineEdit* target = field;
        // The handler suspends while the calendar is open. The local self lives in the coroutine's
        // own frame, so it can still be tested when the dialog, and with it the connection that
        // holds this and target, has been destroyed; target is read only after that test.
        connect(pick, &QPushButton::clicked, this, [this, target]() -> QCoro::Task<void> {
            QPointer<FiscalSalesImportDialog> self(this);
            ZuvDatePickerDialog::Options options;
            options.firstDate = QDate::fromString(m_state.periodStart(), Qt::ISODate);
            options.lastDate = QDate::fromString(m_state.periodEnd(), Qt::ISODate);
            options.initialEntryMode = ZuvDatePickerDialog::EntryMode::CalendarOnly;
            options.confirmText = QStringLiteral("Izaberi");
            // The calendar opens on the typed day, moved into the allowed range. With a range of
            // 01.03. to 31.03. a typed 15.04. opens on 31.03., and a text that cannot be read
            // opens on the first day. std::clamp requires that firstDate is not after lastDate.
            const QDate shown = zuvParseDateOnly(target->text()).value_or(options.firstDate);
            options.initialDate = std::clamp(shown, options.firstDate, options.lastDate);
            const std::optional<QDate> chosen = co_await showZuvDatePicker(this, options);
            if (!self || !chosen)
                co_return;
            target->setText(chosen->toString(QStringLiteral("dd.MM.yyyy")));
            periodChanged();
        });
    };
    periodField(QStringLiteral("Od:"), m_from, m_fromPick);
    periodField(QStringLiteral("Do:"), m_to, m_toPick);
    layout->addLayout(summaryRow);

    auto* issuesRow = new QHBoxLayout;
    m_issuesLine = new QLabel(this);
    m_issuesLine->setStyleSheet(QStringLiteral("color: #e65100;"));
    issuesRow->addWidget(m_issuesLine);
    m_issuesButton = new QPushButton(QStringLiteral("Sporni računi / Izveštaj"), this);
    issuesRow->addWidget(m_issuesButton);
    issuesRow->addStretch(1);
    layout->addLayout(issuesRow);
    connect(m_issuesButton, &QPushButton::clicked, this, [this] { showIssues(); });

    // The export's lines above, the tabs of the work below.
    auto* divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("fiscalSalesTabsDivider"));
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);
    auto* tabs = new QHBoxLayout;
    // The order of this list is the order on screen. The number goes into the button's "tab"
    // property, which redraw() compares with m_tab, so the buttons can be reordered without
    // touching the enum.
    const std::pair<Tab, const char*> tabTitles[] = {{Cashes, "Kase i magacini"},
                                                     {Options, "Postavke knjiženja"},
                                                     {Receipts, "Izvorni računi"},
                                                     {Articles, "Artikli"},
                                                     {Proposal, "Predlog dokumenata"}};
    for (const auto& [number, title] : tabTitles) {
        QPushButton* button = fiscalSalesTabButton(QString::fromUtf8(title), this);
        button->setProperty("tab", int(number));
        // A copy for each button, so the handler keeps its own tab after the loop has moved on.
        const Tab target = number;
        connect(button, &QPushButton::clicked, this, [this, target] { go(target); });
        tabs->addWidget(button);
        m_tabButtons.append(button);
    }
    tabs->addStretch(1);
    layout->addLayout(tabs);

    m_articlesLine = new QLabel(this);
    m_articlesLine->setObjectName(QStringLiteral("fiscalSalesArticlesMessage"));
    layout->addWidget(m_articlesLine);
    m_pages = new QStackedWidget(this);
    // One controller for each editable table. Actions that read the state ask both through
    // readyAfterEditing(), so a row still open in either table is finished before its values are
    // used.
    m_controller = new ZuvTableController(this);
    m_kindsController = new ZuvTableController(this);
    // One grid serves four of the tabs; rebuildTable() gives it other columns and rows for each.
    // The options page is the second widget of the stack and holds its own grid of document kinds.
    m_table = new ZuvTable(m_pages);
    m_table->setObjectName(QStringLiteral("fiscalSalesTable"));
    // eventFilter() catches F2 here for the registers tab while no row is being edited.
    m_table->installEventFilter(this);
    m_pages->addWidget(m_table);
    // Fills m_boxes, m_fields and m_pickers. redraw() and settingsSnapshot() dereference entries
    // of these maps, so the panel has to exist before the first redraw() at the end of the
    // constructor.
    m_optionsPage = buildOptionsPanel(m_pages);
    m_pages->addWidget(m_optionsPage);
    layout->addWidget(m_pages, 1);

    m_counters = new QLabel(this);
    m_counters->setObjectName(QStringLiteral("fiscalSalesCounters"));
    layout->addWidget(m_counters);
    auto* buttons = new QHBoxLayout;
    m_close = new QPushButton(QStringLiteral("Zatvori"), this);
    m_save = new QPushButton(QStringLiteral("Sačuvaj postavke"), this);
    m_save->setFlat(true);
    QFont italic = m_save->font();
    italic.setItalic(true);
    italic.setPointSizeF(italic.pointSizeF() * 0.85);
    m_save->setFont(italic);
    m_propose = new QPushButton(QStringLiteral("Predloži dokumenta"), this);
    m_import = new QPushButton(QStringLiteral("Dodaj u kontejner"), this);
    ZuvConfirmDialog::styleButton(m_propose, ZuvConfirmDialog::ActionStyle::Outlined);
    ZuvConfirmDialog::styleButton(m_import, ZuvConfirmDialog::ActionStyle::Filled);
    buttons->addWidget(m_close);
    buttons->addSpacing(16);
    buttons->addWidget(m_save);
    buttons->addStretch(1);
    m_transfer = new QPushButton(QStringLiteral("Prenos artikala u šifarnik robe"), this);
    ZuvConfirmDialog::styleButton(m_transfer, ZuvConfirmDialog::ActionStyle::Filled);
    buttons->addWidget(m_transfer);
    m_report = new QPushButton(zuvIcon(ZuvIcon::Print), QStringLiteral("Izveštaj"), this);
    buttons->addWidget(m_report);
    buttons->addStretch(1);
    buttons->addWidget(m_propose);
    buttons->addWidget(m_import);
    layout->addLayout(buttons);
    // Closing is refused while work runs. The rejected answer makes showFiscalSalesImport() return
    // false.
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            done(QDialog::Rejected);
    });
    connect(m_propose, &QPushButton::clicked, this, [this] { propose(); });
    connect(m_save, &QPushButton::clicked, this, [this] { saveSettings(); });
    connect(m_report, &QPushButton::clicked, this, [this] { report(); });
    connect(m_transfer, &QPushButton::clicked, this, [this] { transferArticles(); });
    connect(m_import, &QPushButton::clicked, this, [this] { importDocuments(); });
    // Comes last because it touches nearly every widget created above. No export is loaded yet, so
    // it hides the period and the summary and leaves the proposal and import buttons disabled.
    redraw();
}

FiscalSalesImportDialog::~FiscalSalesImportDialog() = default;

QString FiscalSalesImportDialog::summaryText() const
{
    return m_summary->text();
}

// Empty while the counters are hidden, which is the case without a plan. isVisible() is also false
// while the dialog itself is not shown.
QString FiscalSalesImportDialog::countersText() const
{
    return m_counters->isVisible() ? m_counters->text() : QString();
}

// Null when no box has this key.
QCheckBox* FiscalSalesImportDialog::optionBox(const QString& key) const
{
    return m_boxes.value(key);
}

// Reads and parses the file, fetches what the options and the registers need, and hands it all to
// m_state in one step at the end. A failure before that step leaves m_state without an export, so
// the proposal and import buttons stay disabled and the error line tells why.
QCoro::Task<void> FiscalSalesImportDialog::load()
{
    QPointer<FiscalSalesImportDialog> self(this);
    // A capturing lambda that is a coroutine reads its captures from the closure after every
    // suspension, so the closure is kept in a named std::function that lives until run() has
    // finished. The other methods here that pass work to run() do the same.
    const std::function<QCoro::Task<void>()> work = [this, self]() -> QCoro::Task<void> {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            throw AppError(QStringLiteral("Datoteka se ne može otvoriti: ") + m_path);
        // The whole text is handed to m_state.load() next to the parsed result, because the
        // overlap, article and import calls later send the XML from m_state.xml() along with their
        // own arguments.
        const QString xml = QString::fromUtf8(file.readAll());
        const QFuture<FiscalSalesRead> reading = FiscalSalesExport::readAsync(xml);
        const FiscalSalesRead read = co_await zuvAwaited(reading);
        if (!self)
            co_return;
        // The reader reports a bad file as a missing result with a text. Throwing it here sends it
        // down the same way as other failures, through run() to the error line.
        if (!read.result)
            throw AppError(read.error);
        // The repository's options are the starting point. When the reply carries a settings map,
        // an options object made from that map takes their place.
        FiscalSalesOptions options = m_repository.options();
        QList<QVariantMap> warehouses;
        QList<QVariantMap> kinds;
        // An export without invoices skips the calls below; the state is then loaded with empty
        // lists of warehouses and order kinds.
        if (!read.result->invoices.isEmpty()) {
            const QString name = QStringLiteral("options");
            const ZuvJsonMap none;
            const ZuvJsonMap reply = co_await m_repository.call(name, none);
            if (!self)
                co_return;
            if (const ZuvJsonValue* settings = reply.find(QStringLiteral("settings")); settings && settings->isMap())
                options = FiscalSalesOptions(settings->map());
            // Pairs of a code and the text shown for it: code "RN" with name "Račun" becomes
            // {"RN", "RN — Račun"}. The grid of document kinds uses the list to show, to check and
            // to pick a code.
            m_documentTypes.clear();
            for (const ZuvJsonValue& t : listOf(reply, "document_types"))
                if (t.isMap())
                    m_documentTypes.append({textOf(t.map(), "code"), textOf(t.map(), "code") + QStringLiteral(" — ") + textOf(t.map(), "name")});
            co_await m_repository.refreshWarehouses();
            if (!self)
                co_return;
            for (const ZuvJsonValue& w : listOf(reply, "warehouses")) {
                QVariantMap row;
                // Each value is stored as text, so a warehouse row holds strings whatever types
                // the reply used.
                for (const ZuvJsonMapEntry& e : w.map().entries())
                    row.insert(e.key, e.value.text());
                warehouses.append(row);
            }
            const QString table = QStringLiteral("r_vnal");
            const QFuture<QList<QVariantMap>> loading = SifarnikRepository(m_session).loadRows(table);
            kinds = co_await zuvAwaited(loading);
            if (!self)
                co_return;
            const QString goodsTable = QStringLiteral("s_roba");
            const QFuture<QList<QVariantMap>> goodsLoading = SifarnikRepository(m_session).loadRows(goodsTable);
            const QList<QVariantMap> goods = co_await zuvAwaited(goodsLoading);
            if (!self)
                co_return;
            // The codes that checkGoods() accepts without asking. The column name may come in
            // lower or upper case; the lower-case one is taken when it is present.
            for (const QVariantMap& g : goods)
                m_goodsCodes.insert((g.contains(QStringLiteral("sifra")) ? g.value(QStringLiteral("sifra")) : g.value(QStringLiteral("SIFRA"))).toString());
        }
        m_state.load(xml, *read.result, options, warehouses, kinds);
        m_from->setText(dayText(m_state.periodStart()));
        m_to->setText(dayText(m_state.periodEnd()));
        // The controls are filled before the snapshot is taken, because settingsSnapshot() reads
        // the start of the day, the prefix and the digit count from their fields and not from the
        // options.
        syncOptionControls();
        m_savedSnapshot = settingsSnapshot();
    };
    co_await run(work, true);
    // run() does not rethrow, so a failed load also gets here; it has no export and opens nothing.
    // With an export that has disputed receipts their list opens by itself, after the progress
    // window is gone.
    if (self && m_state.exported() && !m_state.exported()->issues.isEmpty())
        showIssues();
}

// Changes the tab once open edits in both grids are finished; if either cannot be finished, the
// tab stays as it is.
void FiscalSalesImportDialog::go(Tab tab)
{
    QPointer<FiscalSalesImportDialog> self(this);
    // The lambda captures nothing and takes self and tab as parameters. Parameters are copied into
    // the coroutine's frame, while captures would die with this temporary closure at the end of
    // the statement, before the coroutine resumes.
    [](QPointer<FiscalSalesImportDialog> self, Tab tab) -> QCoro::Task<void> {
        if (!co_await self->readyAfterEditing(self->m_controller) || !co_await self->readyAfterEditing(self->m_kindsController))
            co_return;
        self->m_tab = tab;
        self->redraw();
    }(self, tab);
}

QString FiscalSalesImportDialog::settingsMessage() const
{
    return m_settingsLine->isVisible() ? m_settingsLine->text() : QString();
}

// A comparable text of the settings as they stand on screen. Three values are taken from what is
// typed, because those fields reach the options only in readFields(). Both the saved snapshot and
// a later one come from here, so equal settings give equal text.
QString FiscalSalesImportDialog::settingsSnapshot() const
{
    static const QRegularExpression clock(QStringLiteral("^(\\d{1,2}):(\\d{2})$"));
    ZuvJsonMap snapshot;
    for (const ZuvJsonMapEntry& e : m_state.options().values().entries()) {
        // The period belongs to the export at hand, so changing it does not count as a changed
        // setting.
        if (e.key == u"from" || e.key == u"to")
            continue;
        if (e.key == u"day_offset_minutes") {
            const QString typed = m_fields.value(e.key)->text();
            const QRegularExpressionMatch m = clock.match(typed);
            // A readable time is compared as minutes, so "6:30" and "06:30" both give 390 and do
            // not look like a change. Anything else is kept as typed and so differs from a number.
            // Ranges are not checked here; readFields() does that.
            if (m.hasMatch())
                snapshot.set(e.key, m.captured(1).toInt() * 60 + m.captured(2).toInt());
            else
                snapshot.set(e.key, typed);
            continue;
        }
        if (e.key == u"goods_prefix" || e.key == u"goods_digits") {
            const QString typed = m_fields.value(e.key)->text();
            // Compared as a number, so blanks around it do not count: " 6 " and "6" both give 6. A
            // text that is no number gives 0.
            if (e.key == u"goods_digits")
                snapshot.set(e.key, typed.trimmed().toInt());
            else
                snapshot.set(e.key, typed);
            continue;
        }
        snapshot.set(e.key, e.value);
    }
    return QString::fromUtf8(zuvCompactJson(snapshot));
}

// Moves the typed fields into the state and throws AppError at the first one that does not hold,
// so it has to run inside run(). Fields are taken in order: when the digit count is refused, the
// period and the start of the day have already been stored. saveSettings(), propose() and
// transferArticlesWork() call it before they use the options.
QCoro::Task<void> FiscalSalesImportDialog::readFields(bool validateReplacementGoods)
{
    QPointer<FiscalSalesImportDialog> self(this);
    if (const std::optional<QString> problem = m_state.setPeriod(m_from->text(), m_to->text()))
        throw AppError(*problem);
    static const QRegularExpression clock(QStringLiteral("^(\\d{1,2}):(\\d{2})$"));
    const QRegularExpressionMatch m = clock.match(m_fields.value(QStringLiteral("day_offset_minutes"))->text());
    // "06:30" passes and is stored as 6 * 60 + 30 = 390. "24:00" matches the pattern but fails the
    // hour limit, and "6:3" does not match because the minutes need two digits.
    if (!m.hasMatch() || m.captured(1).toInt() > 23 || m.captured(2).toInt() > 59)
        throw AppError(QStringLiteral("Početak dana unesite kao HH:mm."));
    m_state.options().set(QStringLiteral("day_offset_minutes"), m.captured(1).toInt() * 60 + m.captured(2).toInt());
    m_state.options().set(QStringLiteral("goods_prefix"), m_fields.value(QStringLiteral("goods_prefix"))->text());
    m_state.options().set(QStringLiteral("goods_digits"), m_fields.value(QStringLiteral("goods_digits"))->text().trimmed().toInt());
    const FiscalSalesOptions& o = m_state.options();
    const int digits = o.text(QStringLiteral("goods_digits")).toInt();
    // A new code is the prefix followed by the digits, at most 13 places together. Prefix "27"
    // with 6 digits takes 8 places and passes; a prefix of 8 characters with 6 digits needs 14 and
    // is refused. A digit count that is no number reads as 0 and fails the lower limit.
    if (digits < 1 || digits > 13 || o.text(QStringLiteral("goods_prefix")).size() + digits > 13)
        throw AppError(QStringLiteral("Prefiks i nastavak moraju stati u najviše 13 mesta."));
    // The three replacement codes matter only when articles are summed by tax rate.
    // transferArticlesWork() passes false and skips them.
    if (validateReplacementGoods && o.flag(QStringLiteral("by_tax_rate"))) {
        for (const char* rate : {"20", "10", "0"}) {
            const QString key = QStringLiteral("goods_") + QLatin1String(rate);
            const QString label = QStringLiteral("Roba za stopu %1%").arg(QLatin1String(rate));
            QCoro::Task<void> checking = checkGoods(key, label);
            co_await std::move(checking);
            if (!self)
                co_return;
        }
    }
}

// Checks the fields, sends the options with the "options" call and then keeps them in the
// repository. The same call without arguments, in load(), is what fetches them.
QCoro::Task<void> FiscalSalesImportDialog::saveSettings()
{
    if (!co_await readyAfterEditing(m_controller) || !co_await readyAfterEditing(m_kindsController))
        co_return;
    QPointer<FiscalSalesImportDialog> self(this);
    // Set before run() so that a redraw during the work shows "Čuvanje…" on the button.
    m_saving = true;
    m_settingsMessage.clear();
    const std::function<QCoro::Task<void>()> work = [this, self]() -> QCoro::Task<void> {
        QCoro::Task<void> reading = readFields(true);
        co_await std::move(reading);
        if (!self)
            co_return;
        ZuvJsonMap arguments;
        arguments.set(QStringLiteral("settings"), m_state.options().values());
        const QString name = QStringLiteral("options");
        co_await m_repository.call(name, arguments);
        if (!self)
            co_return;
        // Reached only after the call succeeded. If it fails, neither the repository's options nor
        // m_savedSnapshot change, so the edits still count as unsaved and can be saved again.
        m_repository.saveOptions(m_state.options());
        m_savedSnapshot = settingsSnapshot();
        m_settingsMessage = QStringLiteral("Postavke su sačuvane.");
    };
    co_await run(work);
    if (!self)
        co_return;
    // Cleared after success and failure alike, since run() keeps the failure to itself. The
    // redraw() that follows puts the button's usual text back.
    m_saving = false;
    redraw();
}

// Prints the receipts or the articles of the current selection as a PDF. Any tab but Articles
// gives the receipts report; redraw() shows the button only on those two tabs.
QCoro::Task<void> FiscalSalesImportDialog::report()
{
    QPointer<FiscalSalesImportDialog> self(this);
    // Fixed before the work starts, so the content, the file name and the title all follow the
    // same tab.
    const bool articles = m_tab == Articles;
    const std::function<QCoro::Task<void>()> work = [this, self, articles]() -> QCoro::Task<void> {
        const QByteArray pdf = buildFiscalSalesTablesReport(articles, m_session.displayFirmName(),
                                                            m_from->text() + QStringLiteral(" — ") + m_to->text(), m_state.selectedReceipts());
        m_lastReport = pdf;
        const QString fileName = articles ? QStringLiteral("rizuz_artikli.pdf") : QStringLiteral("rizuz_izvorni_racuni.pdf");
        const QString title = articles ? QStringLiteral("RI-ZUZ — Artikli") : QStringLiteral("RI-ZUZ — Izvorni računi");
        // Awaited inside the work, so the dialog stays busy until the preview's open() has
        // completed.
        co_await ZuvPdfDialog::open(pdf, this, fileName, title);
    };
    co_await run(work);
}

// Turns a register on or off. The register is looked up by its code and not by a row number,
// because the grid's handlers call this a moment later, when the rows may have been rebuilt. An
// unknown code changes nothing.
QCoro::Task<void> FiscalSalesImportDialog::toggleCash(QString cash)
{
    if (!co_await readyAfterEditing(m_controller))
        co_return;
    QPointer<FiscalSalesImportDialog> self(this);
    const std::function<QCoro::Task<void>()> work = [this, self, cash]() -> QCoro::Task<void> {
        std::optional<FiscalCashRow> found;
        for (const FiscalCashRow& c : m_state.cashRows())
            if (c.cash == cash)
                found = c;
        if (!found)
            co_return;
        // A register switched on needs its warehouse first; without one it stays off.
        if (!found->enabled && found->warehouse.isEmpty()) {
            const QString none;
            const std::optional<QString> picked = co_await pickWarehouse(cash, none);
            if (!self || !picked || picked->isEmpty())
                co_return;
            m_state.setWarehouse(cash, *picked);
        }
        // found is a copy taken before setWarehouse(), so the switch turns the value the operator
        // saw, whatever setting the warehouse did to the row meanwhile.
        m_state.setEnabled(cash, !found->enabled);
    };
    co_await run(work);
}

// Gives a code field a button and an F2 key that do the same thing, and enters the button in
// m_pickers under the option's key so that redraw() can enable and disable it.
QToolButton* FiscalSalesImportDialog::pickerButton(QLineEdit* field, const QString& key, const QString& entity, const QString& label)
{
    auto* button = new QToolButton(field->parentWidget());
    button->setText(QStringLiteral("…"));
    button->setIcon(zuvIcon(entity == u"roba" ? ZuvIcon::List : ZuvIcon::Search));
    button->setToolTip(QStringLiteral("Izbor iz šifarnika (F2)"));
    // The button does not take the focus, so a click on it leaves the cursor in the field.
    button->setFocusPolicy(Qt::NoFocus);
    const auto pick = [this, key, entity, label, field] {
        if (!m_busy && field->isEnabled())
            pickOptionCode(key, entity, label);
    };
    connect(button, &QToolButton::clicked, this, pick);
    // The shortcut belongs to the field and works only while that field has the focus, which lets
    // several fields of the panel use F2 without clashing.
    auto* f2 = new QShortcut(QKeySequence(Qt::Key_F2), field, nullptr, nullptr, Qt::WidgetShortcut);
    connect(f2, &QShortcut::activated, this, pick);
    m_pickers.insert(key, button);
    return button;
}

// Opens the code list for one option and stores the choice. No value comes back when the key has
// no field, when the list was dismissed or when the dialog is gone; the option is then left as it
// was.
QCoro::Task<std::optional<QString>> FiscalSalesImportDialog::pickOptionCode(QString key, QString entity, QString label)
{
    QLineEdit* field = m_fields.value(key);
    if (!field)
        co_return std::nullopt;
    QPointer<FiscalSalesImportDialog> self(this);
    ZuvSifarnikPickerOptions options;
    options.initialCode = field->text().trimmed();
    QWidget* const over = this;
    const std::optional<QVariantMap> picked = co_await openSifarnikPicker(over, entity, m_session, label, options);
    if (!self || !picked)
        co_return std::nullopt;
    QString code = picked->value(QStringLiteral("sifra")).toString();
    if (!picked->contains(QStringLiteral("sifra")))
        code = picked->value(QStringLiteral("SIFRA")).toString();
    // A code picked from the goods list is an existing one, so it joins the known codes and
    // checkGoods() will not ask about it again.
    if (entity == u"roba")
        m_goodsCodes.insert(code);
    // setText() does not emit textEdited, so the field's own handler stays silent and the option
    // has to be set explicitly.
    field->setText(code);
    setOption(key, code);
    co_return code;
}

// The check for Enter in a goods field, wrapped in run() so that a refusal reaches the error line.
// readFields() is already inside run() and calls checkGoods() directly.
QCoro::Task<void> FiscalSalesImportDialog::validateGoods(QString key, QString label)
{
    const std::function<QCoro::Task<void>()> work = [this, key, label]() -> QCoro::Task<void> {
        QCoro::Task<void> checking = checkGoods(key, label);
        co_await std::move(checking);
    };
    co_await run(work);
}

// Lets an empty or a known goods code pass and opens the goods list for any other. A choice from
// the list replaces the code and settles the matter; dismissing the list throws, which stops the
// save or the proposal that asked.
QCoro::Task<void> FiscalSalesImportDialog::checkGoods(QString key, QString label)
{
    QPointer<FiscalSalesImportDialog> self(this);
    const QLineEdit* field = m_fields.value(key);
    const QString code = field ? field->text() : m_state.options().text(key);
    if (code.isEmpty() || m_goodsCodes.contains(code))
        co_return;
    const QString entity = QStringLiteral("roba");
    QCoro::Task<std::optional<QString>> picking = pickOptionCode(key, entity, label);
    const std::optional<QString> chosen = co_await std::move(picking);
    // When the dialog is gone the method ends quietly, since there is no error line left to show
    // the text on.
    if (self && !chosen)
        throw AppError(QStringLiteral("Izaberite postojeću šifru robe za ") + label + u'.');
}

// Asks for a register's warehouse. No value means that nothing was chosen; a warehouse the
// operator may not use throws AppError, so callers either run inside run() or catch it, as
// chooseWarehouse() does.
QCoro::Task<std::optional<QString>> FiscalSalesImportDialog::pickWarehouse(QString cash, QString current)
{
    QPointer<FiscalSalesImportDialog> self(this);
    ZuvSifarnikPickerOptions options;
    options.initialCode = current.trimmed();
    const QString entity = QStringLiteral("magacini");
    const QString title = QStringLiteral("Magacin za kasu ") + cash;
    QWidget* const over = this;
    const std::optional<QVariantMap> picked = co_await openSifarnikPicker(over, entity, m_session, title, options);
    if (!self || !picked)
        co_return std::nullopt;
    QString code = picked->value(QStringLiteral("sifra")).toString();
    if (!picked->contains(QStringLiteral("sifra")))
        code = picked->value(QStringLiteral("SIFRA")).toString();
    if (!picked->contains(QStringLiteral("sifra")) && !picked->contains(QStringLiteral("SIFRA")))
        co_return std::nullopt;
    // The picked code is exchanged for the form the state stores, so the caller can hand it to
    // setWarehouse() as it is.
    const std::optional<QString> allowed = m_state.warehouseCode(code);
    if (!allowed)
        throw AppError(QStringLiteral("Magacin nije dozvoljen operateru."));
    co_return *allowed;
}

// F2 on the registers grid outside a row edit: it opens the warehouse list for a register that has
// none and the order kinds otherwise. While a row is being edited, or the dialog or grid is busy,
// the key goes on unhandled. The selected index is used directly on cashRows(), which holds
// because the grid's rows are built in that order.
bool FiscalSalesImportDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_table && event->type() == QEvent::KeyPress && m_tab == Cashes && !m_busy && !m_table->isRowEditing()
        && !m_table->isBusy()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QList<FiscalCashRow> rows = m_state.cashRows();
        const int at = m_table->selectedIndex();
        if (key->key() == Qt::Key_F2 && key->modifiers() == Qt::NoModifier && at >= 0 && at < rows.size()) {
            // A register of several warehouses, or of none, needs its warehouse before anything else.
            if (rows[at].warehouse.isEmpty())
                chooseWarehouse(rows[at].cash, rows[at].warehouse);
            else
                chooseOrderKind(rows[at].cash, rows[at].vnal);
            return true;
        }
    }
    return FiscalSalesWorkDialog::eventFilter(watched, event);
}

// Picks the order kind of one register without opening a row edit. This runs outside run() and
// eventFilter() does not await it, so a refused kind is caught here and put on the error line by
// hand.
QCoro::Task<void> FiscalSalesImportDialog::chooseOrderKind(QString cash, QString current)
{
    QPointer<FiscalSalesImportDialog> self(this);
    std::optional<QString> code;
    try {
        code = co_await pickOrderKind(m_table, current);
    } catch (const AppError& e) {
        if (self) {
            m_error = e.message();
            redraw();
        }
        co_return;
    }
    if (!self || !code)
        co_return;
    m_state.setOrderKind(cash, code->trimmed());
    redraw();
    // Returns the focus to the grid, so the keyboard keeps working on the rows after the list
    // closes.
    m_table->setFocus();
}

// The warehouse counterpart of chooseOrderKind(), with the same handling of a refusal. It finishes
// an open edit first, because setWarehouse() and the redraw() after it would change the rows
// beneath that edit.
QCoro::Task<void> FiscalSalesImportDialog::chooseWarehouse(QString cash, QString current)
{
    if (!co_await readyAfterEditing(m_controller))
        co_return;
    QPointer<FiscalSalesImportDialog> self(this);
    std::optional<QString> code;
    try {
        code = co_await pickWarehouse(cash, current);
    } catch (const AppError& e) {
        if (self) {
            m_error = e.message();
            redraw();
        }
        co_return;
    }
    // An empty code counts as no choice here; a warehouse is cleared by emptying the cell in the
    // row edit.
    if (!self || !code || code->isEmpty())
        co_return;
    m_state.setWarehouse(cash, *code);
    redraw();
    m_table->setFocus();
}

// Shows the order kinds held in the state, so nothing is fetched. Each row is rewritten to the
// keys "sifra" and "naziv", whichever case the source columns had. Throws AppError for a kind the
// operator may not use; no value means that nothing was chosen.
QCoro::Task<std::optional<QString>> FiscalSalesImportDialog::pickOrderKind(QWidget* context, QString current)
{
    QPointer<FiscalSalesImportDialog> self(this);
    ZuvSifarnikRowsOptions options;
    options.title = QStringLiteral("Robne vrste naloga");
    options.geometryId = QStringLiteral("sifarnik.r_vnal.picker");
    options.initialCode = current;
    for (const QVariantMap& kind : m_state.orderKinds()) {
        const QString code = kind.contains(QStringLiteral("vnal")) ? kind.value(QStringLiteral("vnal")).toString() : kind.value(QStringLiteral("VNAL")).toString();
        const QString name = kind.contains(QStringLiteral("naziv")) ? kind.value(QStringLiteral("naziv")).toString() : kind.value(QStringLiteral("NAZIV")).toString();
        options.rows.append(QVariantMap{{QStringLiteral("sifra"), code}, {QStringLiteral("naziv"), name}});
    }
    const std::optional<QVariantMap> picked = co_await ZuvSifarnikRowsDialog::pick(context, options);
    if (!self || !picked)
        co_return std::nullopt;
    QString code;
    // The first key with a non-empty value wins: a row with an empty "sifra" and "VNAL" set to
    // "20" gives "20".
    for (const char* key : {"sifra", "VNAL", "vnal"})
        if (code.isEmpty())
            code = picked->value(QLatin1String(key)).toString();
    if (code.isEmpty())
        co_return std::nullopt;
    if (!m_state.orderKindAllowed(code))
        throw AppError(QStringLiteral("Robna vrsta naloga nije dozvoljena operateru."));
    co_return code;
}

// Tries the typed period and shows its problem at once. A valid period also clears whatever error
// was shown before, since the dialog has a single error text.
void FiscalSalesImportDialog::periodChanged()
{
    const std::optional<QString> problem = m_state.setPeriod(m_from->text(), m_to->text());
    m_error = problem.value_or(QString());
    redraw();
}

// The usual way of an option from its control into the state. The plan is dropped because it was
// built with the old value; without that the import button would stay enabled for documents that
// no longer match the options.
void FiscalSalesImportDialog::setOption(const QString& key, ZuvJsonValue value)
{
    m_state.options().set(key, std::move(value));
    m_state.invalidatePlan();
    redraw();
}

// Builds the options page and enters its controls in m_boxes, m_fields and m_pickers under the
// options' keys. It sets no values; syncOptionControls() fills them in from the state. The
// returned widget is the scroll pane around the page.
QWidget* FiscalSalesImportDialog::buildOptionsPanel(QWidget* parent)
{
    // The options scroll in their own pane, so the document-kind table below them is never cut off.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("fiscalSalesOptions"));
    auto* layout = new QVBoxLayout(page);

    auto* section = new QWidget(page);
    section->setObjectName(QStringLiteral("fiscalGoodsCodeSection"));
    auto* sectionLayout = new QBoxLayout(QBoxLayout::LeftToRight, section);
    sectionLayout->setContentsMargins(0, 0, 0, 0);
    auto* codes = new QGroupBox(QStringLiteral("Način određivanja šifara:"), section);
    codes->setObjectName(QStringLiteral("fiscalCodesFrame"));
    auto* codesLayout = new QBoxLayout(QBoxLayout::LeftToRight, codes);
    auto* rateColumn = new QVBoxLayout;
    m_byRate = new QRadioButton(QStringLiteral("Zbirno po poreskoj stopi"), codes);
    m_byRate->setToolTip(QStringLiteral("Sabira artikle po poreskoj stopi i koristi pripadajuće zamenske šifre robe."));
    rateColumn->addWidget(m_byRate);
    auto* goods = new QGroupBox(QStringLiteral("Šifre robe:"), codes);
    auto* goodsLayout = new QGridLayout(goods);
    int line = 0;
    // The keys built here, goods_20, goods_10 and goods_0, are spelled out again in readFields()
    // and redraw(); a new rate has to be added in all three places.
    for (const char* rate : {"20", "10", "0"}) {
        const QString key = QStringLiteral("goods_") + QLatin1String(rate);
        goodsLayout->addWidget(new QLabel(QStringLiteral("Roba za stopu %1%").arg(QLatin1String(rate)), goods), line, 0);
        auto* field = new QLineEdit(goods);
        field->setToolTip(QStringLiteral("Zamenska šifra robe za stopu %1%. Koristi se samo pri zbirnom knjiženju po poreskoj stopi.")
                              .arg(QLatin1String(rate)));
        goodsLayout->addWidget(field, line, 1);
        const QString label = QStringLiteral("Roba za stopu %1%").arg(QLatin1String(rate));
        goodsLayout->addWidget(pickerButton(field, key, QStringLiteral("roba"), label), line++, 2);
        m_fields.insert(key, field);
        // textEdited reports typing but not setText(), so filling the field from the state does
        // not come back here and drop the plan.
        connect(field, &QLineEdit::textEdited, this, [this, key](const QString& text) { setOption(key, text); });
        connect(field, &QLineEdit::returnPressed, this, [this, key, label] { validateGoods(key, label); });
    }
    rateColumn->addWidget(goods);
    codesLayout->addLayout(rateColumn, 1);
    auto* nameColumn = new QVBoxLayout;
    m_byName = new QRadioButton(QStringLiteral("Prepoznavanje artikala po nazivu"), codes);
    m_byName->setToolTip(QStringLiteral("Prepoznaje artikle po nazivu. Ako je uključena EAN provera, prvo traži EAN. Nejednoznačna "
                                        "poklapanja zahtevaju proveru."));
    nameColumn->addWidget(m_byName);
    auto* checks = new QGroupBox(QStringLiteral("Provera artikala:"), codes);
    auto* checksLayout = new QVBoxLayout(checks);
    // These two concern recognition by name only, and redraw() disables them while articles are
    // summed by rate. They go into m_boxes like the rest, so the common loops fill and connect
    // them.
    const OptionBox nameBoxes[] = {
        {"check_ean", "Provera po EAN ako postoji",
         "Prvo traži artikal po EAN-u; ako nema poklapanja, nastavlja po nazivu. Duplikat EAN-a se ne bira proizvoljno."},
        {"use_warehouse_goods_links", "Koristi uporedni šifarnik magacina",
         "Koristi uporedne šifre i nazive za izabrani magacin. Uz EAN proveru prvo traži EAN, zatim naziv u uporednom šifarniku."}};
    for (const OptionBox& o : nameBoxes) {
        auto* box = new QCheckBox(QString::fromUtf8(o.label), checks);
        box->setToolTip(QString::fromUtf8(o.tooltip));
        checksLayout->addWidget(box);
        m_boxes.insert(QLatin1String(o.key), box);
        if (QLatin1String(o.key) == u"check_ean") {
            auto* subtitle = new QLabel(QStringLiteral("Prvo EAN, zatim naziv ako nema poklapanja."), checks);
            subtitle->setObjectName(QStringLiteral("fiscalCheckEanSubtitle"));
            subtitle->setStyleSheet(QStringLiteral("color: palette(mid); margin-left: 22px;"));
            zuvSetDesignFont(subtitle, 11);
            checksLayout->addWidget(subtitle);
            m_checkEanSubtitle = subtitle;
        }
    }
    nameColumn->addWidget(checks);
    codesLayout->addLayout(nameColumn, 1);
    auto* group = new QButtonGroup(codes);
    group->addButton(m_byRate);
    group->addButton(m_byName);
    // One connection covers both buttons: the group is exclusive, so choosing the other one turns
    // this one off and toggled fires with false. The mode is stored as two opposite flags that
    // must change together.
    connect(m_byRate, &QRadioButton::toggled, this, [this](bool byRate) {
        m_state.options().set(QStringLiteral("by_tax_rate"), byRate);
        m_state.options().set(QStringLiteral("always_by_name"), !byRate);
        m_state.invalidatePlan();
        // With false the texts of the fields stay as they are. A prefix or a start of day that was
        // typed but not yet read by readFields() would otherwise be replaced by its stored value.
        syncOptionControls(false);
        redraw();
    });

    auto* adding = new QGroupBox(QStringLiteral("Dodavanje novih artikala:"), section);
    adding->setObjectName(QStringLiteral("fiscalAddingFrame"));
    auto* addingLayout = new QGridLayout(adding);
    // The two parts of a new article code. Their sum is limited in readFields(), not here, since
    // either field may be half typed.
    const struct
    {
        const char* key;
        const char* label;
        const char* tooltip;
    } addingFields[] = {{"goods_prefix", "Prefiks (može biti prazan)", "Prefiks novih šifara artikala. Može biti prazan; ne menja postojeće šifre."},
                        {"goods_digits", "Broj cifara nastavka uz prefiks", "Broj cifara numeričkog nastavka novih šifara uz prefiks."}};
    line = 0;
    for (const auto& f : addingFields) {
        addingLayout->addWidget(new QLabel(QString::fromUtf8(f.label), adding), line, 0);
        auto* field = new QLineEdit(adding);
        field->setObjectName(QStringLiteral("fiscalOption_") + QLatin1String(f.key));
        field->setToolTip(QString::fromUtf8(f.tooltip));
        addingLayout->addWidget(field, line++, 1);
        m_fields.insert(QLatin1String(f.key), field);
        // The typed text stays in the field until the options are read before a proposal or a save.
        connect(field, &QLineEdit::textEdited, this, [this](const QString&) {
            m_state.invalidatePlan();
            redraw();
        });
    }
    auto* autoAdd = new QCheckBox(QStringLiteral("Automatski dodaj novi artikal"), adding);
    autoAdd->setToolTip(QStringLiteral("Automatski dodaje nedostajuće artikle pri prepoznavanju po nazivu, uz postojeća prava i "
                                       "provere. Ne primenjuje se pri zbirnom knjiženju po stopi."));
    addingLayout->addWidget(autoAdd, line, 0, 1, 2);
    m_boxes.insert(QStringLiteral("auto_add_goods"), autoAdd);
    sectionLayout->addWidget(codes, 1);
    sectionLayout->addWidget(adding);
    layout->addWidget(section);

    ZuvFlowLayout* boxes = ZuvFlowLayout::inNewBox(page, 8);
    boxes->parentWidget()->setObjectName(QStringLiteral("fiscalOptionBoxes"));
    // Filled by the copy_card_cheque entry in the loop below. The connection further down needs
    // the button, so that entry has to stay in kOptionBoxes.
    QPushButton* payments = nullptr;
    for (const OptionBox& o : kOptionBoxes) {
        auto* box = new QCheckBox(QString::fromUtf8(o.label), page);
        box->setObjectName(QStringLiteral("fiscalOption_") + QLatin1String(o.key));
        box->setToolTip(QString::fromUtf8(o.tooltip));
        box->setFixedWidth(320);
        m_boxes.insert(QLatin1String(o.key), box);
        if (QLatin1String(o.key) != u"copy_card_cheque") {
            boxes->addWidget(box);
            continue;
        }
        // The payment settings stand under the box that carries the payments over.
        auto* column = new QWidget(boxes->parentWidget());
        // As wide as a plain option box, so the cell with the extra button lines up with the
        // others when the row wraps.
        column->setFixedWidth(320);
        auto* columnLayout = new QVBoxLayout(column);
        columnLayout->setContentsMargins(0, 0, 0, 0);
        columnLayout->setSpacing(4);
        box->setParent(column);
        columnLayout->addWidget(box);
        payments = new QPushButton(zuvIcon(ZuvIcon::Settings), QStringLiteral("Podešavanja plaćanja"), column);
        payments->setObjectName(QStringLiteral("fiscalPaymentSettings"));
        columnLayout->addWidget(payments, 0, Qt::AlignLeft);
        boxes->addWidget(column);
    }
    layout->addWidget(boxes->parentWidget());
    auto* divider = new QFrame(page);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);
    // Connects the boxes registered so far, including the two name checks and the automatic
    // adding; a box entered in m_boxes after this loop would not be connected. clicked comes from
    // the user and not from setChecked(), so syncOptionControls() does not trigger it.
    for (auto it = m_boxes.begin(); it != m_boxes.end(); ++it) {
        const QString key = it.key();
        connect(it.value(), &QCheckBox::clicked, this, [this, key](bool on) { setOption(key, on); });
    }

    ZuvFlowLayout* fields = ZuvFlowLayout::inNewBox(page, FiscalOptionsArrangement::kFieldGap);
    QWidget* fieldRow = fields->parentWidget();
    fieldRow->setObjectName(QStringLiteral("fiscalOptionFields"));
    // A field of the row: its label over the control.
    const auto labelled = [fieldRow](const QString& label, QWidget* control, QWidget* picker) {
        auto* cell = new QWidget(fieldRow);
        auto* cellLayout = new QGridLayout(cell);
        cellLayout->setContentsMargins(0, 0, 0, 0);
        cellLayout->setHorizontalSpacing(4);
        auto* caption = new QLabel(label, cell);
        caption->setBuddy(control);
        cellLayout->addWidget(caption, 0, 0, 1, 2);
        control->setParent(cell);
        cellLayout->addWidget(control, 1, 0);
        if (picker) {
            picker->setParent(cell);
            cellLayout->addWidget(picker, 1, 1);
        }
        cellLayout->setColumnStretch(0, 1);
        return cell;
    };
    auto* start = new QLineEdit(page);
    start->setObjectName(QStringLiteral("fiscalOption_day_offset_minutes"));
    start->setToolTip(QStringLiteral("Početak poslovnog dana. Računi pre ovog vremena pripadaju prethodnom poslovnom datumu."));
    m_fields.insert(QStringLiteral("day_offset_minutes"), start);
    // Typing only drops the plan. A half-typed time such as "06:" has no value in minutes yet, so
    // the text waits for readFields().
    connect(start, &QLineEdit::textEdited, this, [this](const QString&) {
        m_state.invalidatePlan();
        redraw();
    });
    m_vnal = new QComboBox(page);
    m_vnal->setObjectName(QStringLiteral("fiscalOption_vnal"));
    m_vnal->setToolTip(QStringLiteral("Podrazumevana vrsta robnog naloga; posebno podešavanje kase ima prednost."));
    m_vnal->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_vnal->setMinimumContentsLength(8);
    // activated comes only from the user's choice, so refilling the list in syncOptionControls()
    // does not write the option.
    connect(m_vnal, &QComboBox::activated, this, [this](int index) { setOption(QStringLiteral("vnal"), m_vnal->itemData(index).toString()); });
    auto* consumer = new QLineEdit(page);
    consumer->setObjectName(QStringLiteral("fiscalOption_consumer_partner"));
    consumer->setToolTip(QStringLiteral("Šifra poslovnog partnera za dokumente bez izdvojenog kupca, namenjena fizičkim licima."));
    m_fields.insert(QStringLiteral("consumer_partner"), consumer);
    QToolButton* consumerPicker = pickerButton(consumer, QStringLiteral("consumer_partner"), QStringLiteral("partneri"),
                                               QStringLiteral("Šifra partnera - fizičko lice"));
    connect(consumer, &QLineEdit::textEdited, this, [this](const QString& text) { setOption(QStringLiteral("consumer_partner"), text); });
    // The cells are kept in a list because the flow row and the arrangement object below both work
    // with them.
    const QList<QWidget*> cells{labelled(QStringLiteral("Početak radnog dana HH:mm"), start, nullptr),
                                labelled(QStringLiteral("Vrsta robnog naloga"), m_vnal, nullptr),
                                labelled(QStringLiteral("Šifra partnera - fizičko lice"), consumer, consumerPicker)};
    for (QWidget* cell : cells)
        fields->addWidget(cell);
    layout->addWidget(fieldRow);
    connect(payments, &QPushButton::clicked, this, [this]() -> QCoro::Task<void> {
        QPointer<FiscalSalesImportDialog> self(this);
        // The payment dialog gets a copy of the options. Dismissing it changes nothing; its answer
        // is written entry by entry, so options it does not return keep their values, and the plan
        // is dropped once at the end.
        const ZuvJsonMap values = m_state.options().values();
        const std::optional<ZuvJsonMap> chosen = co_await showFiscalPaymentSettings(this, values);
        if (!self || !chosen)
            co_return;
        for (const ZuvJsonMapEntry& e : chosen->entries())
            m_state.options().set(e.key, e.value);
        m_state.invalidatePlan();
        redraw();
    });
    auto* kindsFrame = new QGroupBox(QStringLiteral("Oznake dokumenata:"), page);
    auto* kindsLayout = new QVBoxLayout(kindsFrame);
    m_kinds = new ZuvTable(kindsFrame);
    m_kinds->setObjectName(QStringLiteral("fiscalSalesDocumentKinds"));
    m_kinds->setMinimumHeight(230);
    kindsLayout->addWidget(m_kinds);
    layout->addWidget(kindsFrame);
    layout->addStretch(1);
    new FiscalOptionsArrangement({section, sectionLayout, codes, codesLayout, adding, fieldRow, cells}, page);
    auto* pane = new ZuvParameterScrollPane(page, 24, 12, false, parent);
    pane->setObjectName(QStringLiteral("fiscalSalesOptionsPane"));
    return pane;
}

// Fills the grid of document kinds from two maps in the options: document_kinds gives the rows and
// their codes, document_storno the check box. Without a document_kinds map the grid is empty.
void FiscalSalesImportDialog::rebuildKinds()
{
    QPointer<FiscalSalesImportDialog> self(this);
    const FiscalSalesOptions& o = m_state.options();
    const ZuvJsonValue* kinds = o.value(QStringLiteral("document_kinds"));
    const ZuvJsonValue* storno = o.value(QStringLiteral("document_storno"));
    QList<ZuvTableRow> rows;
    if (kinds && kinds->isMap()) {
        for (const ZuvJsonMapEntry& e : kinds->map().entries()) {
            const ZuvJsonValue* s = storno && storno->isMap() ? storno->map().find(e.key) : nullptr;
            // A kind without an entry in document_storno gets a default: true for
            // AVANS-REFUNDACIJA, false for the rest. An entry that exists wins, so the operator
            // can turn the box off for that kind too.
            const bool cancels = s ? s->toBool() : e.key == u"AVANS-REFUNDACIJA";
            rows.append(ZuvTableRow{{QStringLiteral("kind"), e.key},
                                    {QStringLiteral("code"), e.value.text()},
                                    {QStringLiteral("storno"), cancels}});
        }
    }
    ZuvTableColumn code = fiscalSalesColumn("code", "Oznaka u ZUV-u", 160);
    code.editable = true;
    // The cell holds only the code; the longer text with the name is looked up for display. A code
    // missing from the list is shown as it is.
    code.display = [self](const ZuvTableRow& row) -> std::optional<QString> {
        const QString value = row.value(QStringLiteral("code")).toString();
        if (self)
            for (const auto& t : self->m_documentTypes)
                if (t.first == value)
                    return t.second;
        return value;
    };
    // No value accepts the edit, a text refuses it. The code has to equal one of the list exactly.
    code.onCommit = [self](ZuvTableRow&, QString, QVariant value) -> QCoro::Task<std::optional<QString>> {
        if (self)
            for (const auto& t : self->m_documentTypes)
                if (t.first == value.toString())
                    co_return std::nullopt;
        co_return QStringLiteral("Izaberite dozvoljenu oznaku dokumenta.");
    };
    code.lookupFromCell = true;
    code.lookup = [self](QWidget* anchor, ZuvTableRow&, QString, QString text) -> QCoro::Task<ZuvLookupAnswer> {
        if (!self)
            co_return std::nullopt;
        // A copy, so the list stays valid in this coroutine's frame while the picker is open even
        // if the dialog goes away.
        const ZuvOrderedTexts choices = self->m_documentTypes;
        const std::optional<int> width = 420;
        const QString current = text.trimmed();
        const std::optional<QString> chosen = co_await ZuvTableChoiceField::pick(anchor, choices, width, current, false);
        if (!chosen)
            co_return std::nullopt;
        co_return ZuvLookupResult::plain(*chosen);
    };
    ZuvTableColumn cancel = fiscalSalesColumn("storno", "Storno", 100);
    cancel.align = Qt::AlignCenter;
    cancel.display = [](const ZuvTableRow& row) {
        return std::optional<QString>(row.value(QStringLiteral("storno")).toBool() ? QStringLiteral("Da") : QStringLiteral("Ne"));
    };
    cancel.cellPainter = zuvCheckBoxCell(this, [](const ZuvTableRow& row) { return row.value(QStringLiteral("storno")).toBool(); });
    ZuvTableConfig config;
    config.columns = {fiscalSalesColumn("kind", "Dokument", 300), code, cancel};
    config.rowActions = {};
    config.enterEditsRow = true;
    config.rowEditable = [](const ZuvTableRow&) { return std::optional<bool>(true); };
    // Changes one kind in one of the two maps: the current map is copied, or started empty if
    // there is none, and written back whole, which keeps the other kinds. It uses self without a
    // test, so callers have to test it first.
    const auto setKind = [self](const QString& mapKey, const QString& kind, ZuvJsonValue value) {
        FiscalSalesOptions& options = self->m_state.options();
        const ZuvJsonValue* current = options.value(mapKey);
        ZuvJsonMap map = current && current->isMap() ? current->map() : ZuvJsonMap();
        map.set(kind, std::move(value));
        options.set(mapKey, map);
        self->m_state.invalidatePlan();
    };
    // Space and a click on the box turn a kind's storno. The table is rebuilt after the grid's
    // handler returns: rebuilding it now would destroy the handler.
    const auto toggleStorno = [self, setKind](const ZuvTableRow& row) {
        // Writes the opposite of what the row shows. For a kind that was on its default this
        // creates an explicit entry, which from then on overrides the default.
        setKind(QStringLiteral("document_storno"), row.value(QStringLiteral("kind")).toString(), !row.value(QStringLiteral("storno")).toBool());
        FiscalSalesImportDialog* dialog = self.data();
        // The dialog is the timer's context object, so the pending redraw is dropped if the dialog
        // is destroyed first.
        QTimer::singleShot(0, dialog, [dialog] { dialog->redraw(); });
    };
    // Index 2 is the storno column because of the order in which config.columns was filled above;
    // moving a column means changing this index.
    config.columns[2].onTap = [self, toggleStorno](const ZuvTableRow& row) {
        if (self && !self->m_busy && !self->m_kinds->isRowEditing())
            toggleStorno(row);
    };
    config.scanKeyHandler = [self, toggleStorno](QKeyEvent* e) {
        // Returning false leaves the key to the grid, so a space can still be typed in a cell
        // under edit. Past this test Space counts as handled even when no row is selected.
        if (!self || e->type() != QEvent::KeyPress || e->key() != Qt::Key_Space || e->modifiers() != Qt::NoModifier
            || self->m_kinds->isRowEditing() || self->m_busy)
            return false;
        const int at = self->m_kinds->selectedIndex();
        if (at >= 0 && at < self->m_kinds->rows().size())
            toggleStorno(self->m_kinds->rows()[at]);
        return true;
    };
    ZuvTableParams params;
    params.editable = !m_busy;
    params.controller = m_kindsController;
    // Keeps the selected row across a rebuild. With 5 rows an old index of 7 becomes 4 and -1
    // becomes 0; with no rows the upper limit is max(0, -1) = 0, which keeps the limits valid for
    // std::clamp.
    params.selectedIndex = std::clamp(m_kinds->selectedIndex(), 0, std::max(0, int(rows.size()) - 1));
    params.onSaveRow = [self, setKind](ZuvTableRow, ZuvTableRow edited) -> QCoro::Task<void> {
        if (!self)
            co_return;
        setKind(QStringLiteral("document_kinds"), edited.value(QStringLiteral("kind")).toString(), edited.value(QStringLiteral("code")).toString());
        // Called explicitly because redraw() leaves this grid alone while a row still counts as
        // edited, and the saved code has to appear.
        self->rebuildKinds();
        self->redraw();
    };
    m_kinds->build(std::move(rows), std::move(config), std::move(params));
}

// Brings the controls in line with the options held in the state, without setting off their
// handlers. With fieldTexts false the text fields are skipped.
void FiscalSalesImportDialog::syncOptionControls(bool fieldTexts)
{
    const FiscalSalesOptions& o = m_state.options();
    const bool byRate = o.flag(QStringLiteral("by_tax_rate"));
    {
        // Without the blocker setChecked() would emit toggled, whose handler writes the options,
        // drops the plan and calls this method again.
        const QSignalBlocker block(m_byRate);
        m_byRate->setChecked(byRate);
        m_byName->setChecked(!byRate);
    }
    for (auto it = m_boxes.begin(); it != m_boxes.end(); ++it)
        it.value()->setChecked(o.flag(it.key()));
    // fieldTexts stands in the loop's condition, so false means no pass at all. A field with the
    // focus is skipped, so text is not replaced under the cursor. The start of the day is stored
    // in minutes and shown as a clock time.
    for (auto it = m_fields.begin(); fieldTexts && it != m_fields.end(); ++it) {
        if (it.value()->hasFocus())
            continue;
        it.value()->setText(it.key() == u"day_offset_minutes" ? minutesText(o.text(it.key()).toInt()) : o.text(it.key()));
    }
    m_vnal->clear();
    for (const QVariantMap& k : m_state.orderKinds()) {
        const QString code = (k.contains(QStringLiteral("vnal")) ? k.value(QStringLiteral("vnal")) : k.value(QStringLiteral("VNAL"))).toString();
        m_vnal->addItem(code + QStringLiteral(" — ") + m_state.orderKindName(code), code);
    }
    // findData() gives -1 for a kind that is not in the list, which leaves the box without a
    // selection and does not show a wrong kind.
    m_vnal->setCurrentIndex(m_vnal->findData(o.text(QStringLiteral("vnal"))));
}

// The one place where the state decides what is visible, enabled and checked. It also works before
// an export is loaded. Code that changes the state calls it afterwards; it ends by rebuilding the
// grid of the current tab, so a grid's handler that is still running must not call it directly.
void FiscalSalesImportDialog::redraw()
{
    const bool loaded = m_state.exported().has_value();
    m_busyBar->setRunning(m_busy);
    m_errorLine->setText(m_error);
    m_errorLine->setVisible(!m_error.isEmpty());
    m_summary->setText(m_state.summary());
    // The list's type is written out because a label, inputs and buttons have no common type the
    // compiler could deduce.
    for (QWidget* w : std::initializer_list<QWidget*>{m_summary, m_from, m_to, m_fromPick, m_toPick})
        w->setVisible(loaded);
    for (QWidget* w : std::initializer_list<QWidget*>{m_from, m_to, m_fromPick, m_toPick})
        w->setEnabled(!m_busy);
    const int issues = loaded ? int(m_state.exported()->issues.size()) : 0;
    m_issuesLine->setText(QStringLiteral("Sporni računi: %1 — izuzeti su iz uvoza.").arg(issues));
    m_issuesLine->setVisible(issues > 0);
    m_issuesButton->setVisible(issues > 0);
    m_issuesButton->setEnabled(!m_busy);
    for (QPushButton* b : m_tabButtons) {
        b->setEnabled(!m_busy);
        b->setChecked(b->property("tab").toInt() == int(m_tab));
    }
    m_optionsPage->setEnabled(!m_busy);
    if (m_boxes.contains(QStringLiteral("check_ean"))) {
        // The two ways of finding codes enable opposite controls: by rate the three replacement
        // codes with their pickers, by name the EAN and warehouse checks.
        const bool byRate = m_state.options().flag(QStringLiteral("by_tax_rate"));
        m_boxes.value(QStringLiteral("check_ean"))->setEnabled(!byRate);
        m_checkEanSubtitle->setEnabled(!byRate);
        m_boxes.value(QStringLiteral("use_warehouse_goods_links"))->setEnabled(!byRate);
        for (const char* key : {"goods_20", "goods_10", "goods_0"}) {
            m_fields.value(QLatin1String(key))->setEnabled(byRate);
            m_pickers.value(QLatin1String(key))->setEnabled(byRate && !m_busy);
        }
        m_pickers.value(QStringLiteral("consumer_partner"))->setEnabled(!m_busy);
    }
    const std::optional<FiscalSalesPlan>& plan = m_state.plan();
    m_counters->setVisible(plan.has_value());
    if (plan)
        m_counters->setText(QStringLiteral("Dokumenata: %1 · Izostavljeno računa: %2 · Već evidentirano: %3")
                                .arg(plan->groups.size())
                                .arg(plan->excluded.size())
                                .arg(m_state.seenPfr().size()));
    m_close->setEnabled(!m_busy);
    const bool changed = settingsChanged();
    m_save->setText(m_saving ? QStringLiteral("Čuvanje…") : QStringLiteral("Sačuvaj postavke"));
    m_save->setEnabled(!m_busy && changed);
    m_settingsLine->setText(m_settingsMessage);
    // The confirmation shows only while the settings still match what was saved; the next change
    // hides it again.
    m_settingsLine->setVisible(!m_settingsMessage.isEmpty() && !changed);
    m_propose->setEnabled(!m_busy && loaded);
    m_report->setVisible(m_tab == Receipts || m_tab == Articles);
    m_transfer->setVisible(m_tab == Articles);
    // Needs at least one selected receipt, since the articles are collected from the receipts.
    m_transfer->setEnabled(!m_busy && loaded && !m_state.selectedReceipts().isEmpty());
    m_articlesLine->setText(m_articlesMessage);
    m_articlesLine->setVisible(m_tab == Articles && !m_articlesMessage.isEmpty());
    m_report->setEnabled(!m_busy);
    // Needs a plan with at least one document. Dropping the plan therefore locks the import until
    // the next successful proposal.
    m_import->setEnabled(!m_busy && plan && !plan->groups.isEmpty());
    if (m_tab == Options) {
        m_pages->setCurrentWidget(m_optionsPage);
        // An open row edit is left in peace; rebuilding would replace the rows under it.
        if (!m_kinds->isRowEditing())
            rebuildKinds();
    } else {
        m_pages->setCurrentWidget(m_table);
        rebuildTable();
    }
}

// Gives the shared grid the columns, rows and handlers of the current tab. The handlers outlive
// this call, so they capture a QPointer and test it. The grid starts as read-only and the
// registers branch alone makes it editable.
void FiscalSalesImportDialog::rebuildTable()
{
    QPointer<FiscalSalesImportDialog> self(this);
    ZuvTableConfig config;
    config.rowActions = {};
    ZuvTableParams params;
    params.editable = false;
    QList<ZuvTableRow> rows;
    if (m_tab == Cashes) {
        // The inclusion is toggled by Space or a click, outside the row edit of the two codes.
        ZuvTableColumn enabled = fiscalSalesColumn("enabled", "", 44);
        enabled.align = Qt::AlignCenter;
        enabled.display = [](const ZuvTableRow& row) {
            return std::optional<QString>(row.value(QStringLiteral("enabled")).toBool() ? QStringLiteral("Da") : QStringLiteral("Ne"));
        };
        enabled.cellPainter = zuvCheckBoxCell(
            this, [](const ZuvTableRow& row) { return row.value(QStringLiteral("enabled")).toBool(); },
            [self](const ZuvTableRow&) { return self && !self->m_busy; });
        // A click on the box. The register's code is copied out first, because the row reference
        // is not valid once the handler has returned.
        enabled.onTap = [self](const ZuvTableRow& row) {
            // The switch rebuilds this table: not from inside its own handler.
            const QString cash = row.value(QStringLiteral("cash")).toString();
            if (self && !self->m_busy)
                QTimer::singleShot(0, self, [self, cash] {
                    if (self)
                        self->toggleCash(cash);
                });
        };
        ZuvTableColumn cash = fiscalSalesColumn("cash", "Oznaka kase", 160);
        // A register without a warehouse is written in red, as it still needs one; no value leaves
        // the usual drawing.
        cash.richText = [](const ZuvTableRow& row) -> std::optional<ZuvTextSpans> {
            if (!row.value(QStringLiteral("warehouse")).toString().isEmpty())
                return std::nullopt;
            ZuvTextSpan span;
            span.text = row.value(QStringLiteral("cash")).toString();
            span.style.color = QColor(0xc6, 0x28, 0x28);
            return ZuvTextSpans{span};
        };
        ZuvTableColumn count = fiscalSalesColumn("count", "Ukupno računa", 150, true);
        count.format = [](const QVariant& v) { return std::optional<QString>(salesDisplayNumber(v.toString())); };
        ZuvTableColumn warehouse = fiscalSalesColumn("warehouse", "Magacin (F2)", 320);
        warehouse.editable = true;
        warehouse.display = [self](const ZuvTableRow& row) -> std::optional<QString> {
            const QString code = row.value(QStringLiteral("warehouse")).toString();
            return code + QStringLiteral(" — ") + (self ? self->m_state.warehouseName(code) : QString());
        };
        // A blank code passes and clears the warehouse. Any other is looked up, and its stored
        // form is written back into the row, so onSaveRow compares and saves that form and not the
        // typed one.
        warehouse.onCommit = [self](ZuvTableRow& row, QString key, QVariant value) -> QCoro::Task<std::optional<QString>> {
            const QString code = value.toString();
            if (!self || code.trimmed().isEmpty())
                co_return std::nullopt;
            // Codes are stored padded; the operator types them without the blanks.
            const std::optional<QString> stored = self->m_state.warehouseCode(code);
            if (!stored)
                co_return QStringLiteral("Izaberite dozvoljeni magacin.");
            row[key] = *stored;
            co_return std::nullopt;
        };
        warehouse.onDoubleTap = [self](const ZuvTableRow& row) {
            if (self && !self->m_busy)
                self->chooseWarehouse(row.value(QStringLiteral("cash")).toString(), row.value(QStringLiteral("warehouse")).toString());
        };
        warehouse.lookupFromCell = true;
        warehouse.lookup = [self](QWidget*, ZuvTableRow& row, QString, QString text) -> QCoro::Task<ZuvLookupAnswer> {
            if (!self)
                co_return std::nullopt;
            const QString cash = row.value(QStringLiteral("cash")).toString();
            const std::optional<QString> code = co_await self->pickWarehouse(cash, text);
            if (!code)
                co_return std::nullopt;
            co_return ZuvLookupResult::plain(*code);
        };
        ZuvTableColumn vnal = fiscalSalesColumn("vnal", "Robna vrsta naloga (F2)", 240);
        vnal.editable = true;
        // The name only for a kind of the list: an unknown code stands alone, no code leaves it empty.
        vnal.display = [self](const ZuvTableRow& row) -> std::optional<QString> {
            const QString code = row.value(QStringLiteral("vnal")).toString();
            if (!self || !self->m_state.orderKindAllowed(code))
                return code;
            return code + QStringLiteral(" — ") + self->m_state.orderKindName(code);
        };
        // A blank passes and leaves the register without a kind of its own. Any other code has to
        // be one the operator may use.
        vnal.onCommit = [self](ZuvTableRow&, QString, QVariant value) -> QCoro::Task<std::optional<QString>> {
            const QString code = value.toString();
            if (self && !code.trimmed().isEmpty() && !self->m_state.orderKindAllowed(code))
                co_return QStringLiteral("Izaberite dozvoljenu robnu vrstu naloga.");
            co_return std::nullopt;
        };
        vnal.lookupFromCell = true;
        vnal.lookup = [self](QWidget* anchor, ZuvTableRow&, QString, QString text) -> QCoro::Task<ZuvLookupAnswer> {
            if (!self)
                co_return std::nullopt;
            const std::optional<QString> code = co_await self->pickOrderKind(anchor, text);
            if (!code)
                co_return std::nullopt;
            co_return ZuvLookupResult::plain(*code);
        };
        config.columns = {enabled, cash, count, warehouse, vnal, fiscalSalesColumn("reason", "Napomena", 200)};
        config.enterEditsRow = true;
        config.rowEditable = [](const ZuvTableRow&) { return std::optional<bool>(true); };
        // The rows keep the order of cashRows(). eventFilter() and the Space handler below use the
        // selected index directly on that list, so sorting or filtering here would make them act
        // on another register.
        for (const FiscalCashRow& c : m_state.cashRows())
            rows.append(ZuvTableRow{{QStringLiteral("cash"), c.cash},
                                    {QStringLiteral("enabled"), c.enabled},
                                    {QStringLiteral("count"), QString::number(c.count)},
                                    {QStringLiteral("warehouse"), c.warehouse},
                                    {QStringLiteral("vnal"), c.vnal},
                                    {QStringLiteral("reason"), c.reason}});
        params.editable = !m_busy;
        params.controller = m_controller;
        params.selectedIndex = std::clamp(m_table->selectedIndex(), 0, std::max(0, int(m_state.cashRows().size()) - 1));
        // Saves both codes of an edited register and redraws.
        params.onSaveRow = [self](ZuvTableRow stored, ZuvTableRow edited) -> QCoro::Task<void> {
            if (!self)
                co_return;
            const QString cash = edited.value(QStringLiteral("cash")).toString();
            // A code of blanks only becomes an empty string before the comparison, so blanks typed
            // over an empty warehouse are no change and setWarehouse() is not called. Other codes
            // are not trimmed, because stored codes carry padding.
            const QString warehouse = edited.value(QStringLiteral("warehouse")).toString().trimmed().isEmpty()
                ? QString()
                : edited.value(QStringLiteral("warehouse")).toString();
            if (warehouse != stored.value(QStringLiteral("warehouse")).toString())
                self->m_state.setWarehouse(cash, warehouse);
            self->m_state.setOrderKind(cash, edited.value(QStringLiteral("vnal")).toString().trimmed());
            self->redraw();
        };
        config.scanKeyHandler = [self](QKeyEvent* e) {
            // A space stays a typed character while a row is edited. Otherwise the key is handled
            // here even if the dialog is busy or no row is selected; it then does nothing.
            if (!self || e->type() != QEvent::KeyPress || e->key() != Qt::Key_Space || e->modifiers() != Qt::NoModifier
                || self->m_table->isRowEditing())
                return false;
            const int at = self->m_table->selectedIndex();
            const QList<FiscalCashRow> rows = self->m_state.cashRows();
            if (!self->m_busy && at >= 0 && at < rows.size()) {
                // Toggled after this handler returns: the table it belongs to is rebuilt.
                FiscalSalesImportDialog* dialog = self.data();
                const QString cash = rows[at].cash;
                QTimer::singleShot(0, dialog, [dialog, cash] { dialog->toggleCash(cash); });
            }
            return true;
        };
    } else if (m_tab == Receipts) {
        config.columns = {fiscalSalesColumn("pfr", "PFR broj", 260),          fiscalSalesColumn("time", "Vreme", 180),
                          fiscalSalesColumn("invoice_type", "Vrsta", 120),    fiscalSalesColumn("transaction_type", "Transakcija", 120),
                          fiscalSalesColumn("buyer_id", "ID kupca", 180),     fiscalSalesMoneyColumn("base", "Osnovica", 120),
                          fiscalSalesMoneyColumn("tax", "PDV", 120),          fiscalSalesMoneyColumn("gross", "Ukupno", 120)};
        const QList<FiscalReceipt> shown = m_state.selectedReceipts();
        // The handler keeps the list the rows were made from, so the index fits it even if the
        // selection in the state has changed since.
        params.onActivate = [self, shown](int index) {
            if (self && index >= 0 && index < shown.size())
                showFiscalSalesReceipt(self, shown[index]);
        };
        for (const FiscalReceiptRow& r : fiscalSalesReceiptRows(shown))
            rows.append(ZuvTableRow{{QStringLiteral("pfr"), r.receipt.pfr},
                                    {QStringLiteral("time"), r.receipt.time},
                                    {QStringLiteral("invoice_type"), r.receipt.invoiceType},
                                    {QStringLiteral("transaction_type"), r.receipt.transactionType},
                                    {QStringLiteral("buyer_id"), r.receipt.buyerId},
                                    {QStringLiteral("base"), r.base},
                                    {QStringLiteral("tax"), r.tax},
                                    {QStringLiteral("gross"), r.gross}});
    } else if (m_tab == Articles) {
        config.columns = {fiscalSalesColumn("name", "Naziv", 340),        fiscalSalesColumn("ean", "EAN", 150),
                          fiscalSalesColumn("unit", "JM", 65),            fiscalSalesColumn("rate", "Stopa %", 70, true),
                          fiscalSalesColumn("quantity", "Količina", 95, true), fiscalSalesMoneyColumn("base", "Osnovica", 115),
                          fiscalSalesMoneyColumn("tax", "PDV", 110),      fiscalSalesMoneyColumn("gross", "Ukupno", 115)};
        // The articles are worked out again from the selected receipts at each rebuild, so a
        // changed period or register shows without anything to invalidate.
        for (const FiscalArticleRow& a : fiscalSalesArticles(m_state.selectedReceipts()))
            rows.append(ZuvTableRow{{QStringLiteral("name"), a.name},
                                    {QStringLiteral("ean"), a.ean},
                                    {QStringLiteral("unit"), a.unit},
                                    {QStringLiteral("rate"), a.rate},
                                    {QStringLiteral("quantity"), a.quantity},
                                    {QStringLiteral("base"), a.base},
                                    {QStringLiteral("tax"), a.tax},
                                    {QStringLiteral("gross"), a.gross}});
    } else {
        ZuvTableColumn date = fiscalSalesColumn("date", "Datum", 120);
        date.format = [](const QVariant& v) { return std::optional<QString>(dayText(v.toString())); };
        ZuvTableColumn count = fiscalSalesColumn("count", "Ukupno računa", 120, true);
        count.format = [](const QVariant& v) { return std::optional<QString>(salesDisplayNumber(v.toString())); };
        config.columns = {date, fiscalSalesColumn("warehouse", "Magacin", 120), fiscalSalesColumn("kind", "Vrsta", 230), count,
                          fiscalSalesMoneyColumn("gross", "Ukupno", 120)};
        params.onActivate = [self](int index) {
            // Tested against the plan as it is now: it may have been dropped or replaced since
            // these rows were built.
            if (!self || !self->m_state.plan() || index < 0 || index >= self->m_state.plan()->groups.size())
                return;
            // The detail dialog is a child of this one and is shown without waiting for an answer.
            auto* detail = new FiscalSalesDetailDialog(self->m_session, self->m_state.plan()->groups[index], self);
            self->present(detail);
        };
        if (m_state.plan())
            for (const FiscalSalesDocument& d : m_state.plan()->groups)
                rows.append(ZuvTableRow{{QStringLiteral("date"), d.date},
                                        {QStringLiteral("warehouse"), d.warehouse},
                                        {QStringLiteral("kind"), d.kind},
                                        {QStringLiteral("count"), QString::number(d.receipts.size())},
                                        {QStringLiteral("gross"), d.gross}});
    }
    m_table->build(std::move(rows), std::move(config), std::move(params));
}

// Lists the disputed receipts over this dialog. load() calls it by itself when there are some, and
// the button opens it again; without an export it does nothing.
void FiscalSalesImportDialog::showIssues()
{
    if (!m_state.exported())
        return;
    present(new FiscalSalesIssuesDialog(m_session, m_state.exported()->issues, this));
}

// Builds the proposal: reads the fields, adds missing articles if asked to, checks for earlier
// imports of the same sales, and builds the plan with what that check returned.
QCoro::Task<void> FiscalSalesImportDialog::propose()
{
    if (!co_await readyAfterEditing(m_controller) || !co_await readyAfterEditing(m_kindsController))
        co_return;
    QPointer<FiscalSalesImportDialog> self(this);
    // Dropped before the work begins, so a failure or a refusal at any later step leaves no plan
    // and the import stays locked.
    m_state.invalidatePlan();
    const std::function<QCoro::Task<void>()> work = [this, self]() -> QCoro::Task<void> {
        QCoro::Task<void> reading = readFields(true);
        co_await std::move(reading);
        if (!self)
            co_return;
        const FiscalSalesOptions& o = m_state.options();
        // Automatic adding belongs to recognition by name; with sums by rate the replacement codes
        // are used instead. A false answer means the transfer was given up, and the proposal ends
        // there.
        if (o.flag(QStringLiteral("auto_add_goods")) && !o.flag(QStringLiteral("by_tax_rate"))) {
            const bool goOn = co_await transferArticlesWork(true);
            if (!self || !goOn)
                co_return;
        }
        const QString pib = m_session.firmPib();
        const QString year = m_session.posGod;
        // This first plan serves only the overlap question. The receipts already on record are
        // known after the reply, so the plan that is kept is built again below. If the first plan
        // is empty there is nothing to ask about and the call is skipped.
        const FiscalSalesPlan first = m_state.buildPlan(pib, year);
        if (!first.groups.isEmpty()) {
            ZuvJsonMap arguments;
            arguments.set(QStringLiteral("xml"), m_state.xml());
            arguments.set(QStringLiteral("groups"), groupsOf(first));
            const QString name = QStringLiteral("overlap");
            const ZuvJsonMap reply = co_await m_repository.call(name, arguments);
            if (!self)
                co_return;
            const FiscalSalesOverlapReview review(listOf(reply, "coverage"), listOf(reply, "locations"));
            if (review.hasEarlier()) {
                QWidget* const context = this;
                // Asked only when earlier imports were found. A refusal is no error: the work ends
                // quietly without a plan.
                const bool goOn = co_await review.ask(context);
                if (!self)
                    co_return;
                if (!goOn) {
                    m_state.invalidatePlan();
                    co_return;
                }
            }
            // A receipt number may arrive as an integer or as text and is brought to text either
            // way. If the reply lists two, both are in the state before buildPlan() runs again,
            // and the counters line shows 2 as already recorded when they are new and distinct.
            for (const ZuvJsonValue& pfr : listOf(reply, "seen_pfr"))
                m_state.addSeen(pfr.isInteger() ? QString::number(pfr.toInteger()) : pfr.text());
            // Kept with the plan because importDocuments() sends it back as overlap_revision.
            m_state.setOverlapRevision(textOf(reply, "revision"));
        }
        m_state.setPlan(m_state.buildPlan(pib, year));
        // Switched only after the plan is set, so a failed proposal leaves the operator on the tab
        // where the cause can be corrected.
        m_tab = Proposal;
    };
    co_await run(work);
}

// Sends the selected receipts' articles to the goods list and notes the result in
// m_articlesMessage. True means the caller may go on, which includes having no receipts to send;
// false means the transfer gave no reply or the dialog is gone. It starts no run() of its own, so
// the caller must provide one for the errors thrown here.
QCoro::Task<bool> FiscalSalesImportDialog::transferArticlesWork(bool automatic)
{
    QPointer<FiscalSalesImportDialog> self(this);
    QCoro::Task<void> reading = readFields(false);
    co_await std::move(reading);
    if (!self)
        co_return false;
    const QList<FiscalReceipt> selected = m_state.selectedReceipts();
    if (selected.isEmpty())
        co_return true;
    ZuvJsonList pfrs;
    for (const FiscalReceipt& r : selected)
        pfrs.push_back(r.pfr);
    ZuvJsonMap warehouses;
    // Maps each register that is switched on to its warehouse; registers that are off are left
    // out.
    for (const FiscalCashRow& row : m_state.cashRows())
        if (row.enabled)
            warehouses.set(row.cash, row.warehouse);
    ZuvJsonMap arguments;
    arguments.set(QStringLiteral("xml"), m_state.xml());
    arguments.set(QStringLiteral("pfrs"), pfrs);
    arguments.set(QStringLiteral("options"), m_state.options().values());
    arguments.set(QStringLiteral("automatic"), automatic);
    arguments.set(QStringLiteral("warehouses"), warehouses);
    QWidget* const context = this;
    const std::optional<ZuvJsonMap> reply = co_await transferFiscalArticles(context, m_session, m_repository, arguments);
    if (!self || !reply)
        co_return false;
    const ZuvJsonValue* linked = reply->find(QStringLiteral("linked"));
    // Counts the created articles and takes the number of links from the reply as an integer or
    // text, with "0" when it is absent. Three created and linked = 2 give "Dodato artikala: 3;
    // uporednih veza: 2."
    m_articlesMessage = QStringLiteral("Dodato artikala: ") + QString::number(listOf(*reply, "created").size())
                        + QStringLiteral("; uporednih veza: ")
                        + (linked ? (linked->isInteger() ? QString::number(linked->toInteger()) : linked->text()) : QStringLiteral("0"))
                        + u'.';
    co_return true;
}

// The transfer started by the button. Its answer is not needed, since no step follows; false tells
// transferArticlesWork() that this is not the automatic run of propose().
QCoro::Task<void> FiscalSalesImportDialog::transferArticles()
{
    QPointer<FiscalSalesImportDialog> self(this);
    const std::function<QCoro::Task<void>()> work = [this, self]() -> QCoro::Task<void> { co_await transferArticlesWork(false); };
    co_await run(work);
}

// Records the registers at their warehouses where needed, then sends the plan's documents, and
// closes the dialog as accepted only if that succeeded.
QCoro::Task<void> FiscalSalesImportDialog::importDocuments()
{
    if (!co_await readyAfterEditing(m_controller) || !co_await readyAfterEditing(m_kindsController))
        co_return;
    QPointer<FiscalSalesImportDialog> self(this);
    // run() swallows failures, so this flag is how success is told apart. It lives in this
    // coroutine's frame, which waits for the work, so capturing it by reference holds.
    bool imported = false;
    const std::function<QCoro::Task<void>()> work = [this, self, &imported]() -> QCoro::Task<void> {
        // Tested again although the button is disabled without a plan: finishing an open edit of a
        // document kind just above saves the row, and that drops the plan.
        if (!m_state.plan() || m_state.plan()->groups.isEmpty())
            throw AppError(QStringLiteral("Nema dokumenata za uvoz."));
        const QStringList cashes = m_state.registersToMap();
        for (const QString& cash : cashes) {
            QString warehouse;
            for (const FiscalCashRow& c : m_state.cashRows())
                if (c.cash == cash)
                    warehouse = c.warehouse;
            // A register its warehouse already lists needs no call, so a repeated import does not
            // record it twice.
            if (m_state.warehouseListsRegister(warehouse, cash))
                continue;
            QVariantMap* row = m_state.warehouseRow(warehouse);
            ZuvJsonMap arguments;
            arguments.set(QStringLiteral("warehouse"), warehouse);
            arguments.set(QStringLiteral("cash_prefix"), cash);
            // The value as it is known here goes along as previous_tel; a warehouse without a row
            // in the state sends an empty text.
            arguments.set(QStringLiteral("previous_tel"), row ? row->value(QStringLiteral("TEL")).toString() : QString());
            const QString name = QStringLiteral("mapping");
            const ZuvJsonMap reply = co_await m_repository.call(name, arguments);
            if (!self)
                co_return;
            // The row is looked up again after the suspension and the earlier pointer is not
            // reused. Storing the new value matters when two registers share a warehouse: the
            // second then sends what the first call returned as its previous_tel.
            if (QVariantMap* fresh = m_state.warehouseRow(warehouse))
                fresh->insert(QStringLiteral("TEL"), textOf(reply, "tel"));
        }
        // After the mappings, so that the refresh picks up what they changed.
        co_await m_repository.refreshWarehouses();
        if (!self)
            co_return;
        ZuvJsonMap arguments;
        arguments.set(QStringLiteral("xml"), m_state.xml());
        arguments.set(QStringLiteral("groups"), groupsOf(*m_state.plan()));
        arguments.set(QStringLiteral("overlap_revision"), m_state.overlapRevision());
        const QString name = QStringLiteral("import");
        co_await m_repository.call(name, arguments);
        if (!self)
            co_return;
        // The options are kept only after the import went through, so a failed one does not
        // replace the previously stored set.
        m_repository.saveOptions(m_state.options());
        imported = true;
    };
    co_await run(work, true);
    // Closing waits until run() has returned, when the progress window has been removed.
    if (self && imported)
        done(QDialog::Accepted);
}

// Opens the import dialog and waits for it. The result is true only when the dialog was accepted,
// which importDocuments() does after a successful import; closing it with the button gives false.
QCoro::Task<std::optional<bool>> showFiscalSalesImport(QWidget* context, AppSession session, QString path)
{
    auto* dialog = new FiscalSalesImportDialog(std::move(session), std::move(path), context);
    // The dialog deletes itself when it closes, so the pointer must not be used after the wait;
    // only the returned answer is.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const int answer = co_await zuvExecDialog(dialog, context);
    co_return answer == QDialog::Accepted;
}

} // namespace zuv
