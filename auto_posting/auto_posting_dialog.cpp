/*
 * Runs the eKnjiženje window: it lists imported documents of several sources to mark, open, post,
 * delete and undo, or handles a single document through its own panel. A source's answer becomes
 * rows in m_s.loaded, and filterDocuments derives m_s.shown from them, the list that table indexes
 * refer to. The helper parts share m_s and reach the window as their host. Loading, posting,
 * paging and undo pass through run, which holds m_s.busy so that they do not overlap, and redraw
 * brings the widgets in line with the state. Rows are matched by rowKey, because indexes move with
 * sorting and filtering.
 */
#include "auto_posting/auto_posting_dialog.h"
#include "auto_posting/auto_posting_document_columns.h"
#include "auto_posting/auto_posting_batch.h"
#include "auto_posting/auto_posting_batch_dialog.h"
#include "auto_posting/auto_posting_single_document.h"
#include "auto_posting/auto_posting_single_panel.h"
#include "auto_posting/auto_posting_settings_tabs.h"

#include "app/desktop/zuv_module_registry.h"
#include "app/desktop/zuv_native_preview.h"
#include "auto_posting/auto_posting_exceptions_tab.h"
#include "auto_posting/auto_posting_schemas_tab.h"
#include "auto_posting/auto_posting_services.h"
#include "auto_posting/auto_posting_report.h"
#include "auto_posting/auto_posting_rows.h"
#include "auto_posting/auto_posting_source_preferences.h"
#include "auto_posting/auto_posting_tab_support.h"
#include "auto_posting/auto_posting_window_guard.h"
#include "auto_posting/engine/auto_posting_local_preparation.h"
#include "app/local_db/sifarnik_repository.h"
#include "auto_posting/gateway/auto_posting_repository.h"
#include "erac/register/erac_repository.h"
#include "erac/window/erac_detail_dialog.h"
#include "fiscal/receipts/fisk_receipt.h"
#include "goods/auto_posting_stock_navigation.h"
#include "fiscal/receipts_ui/fisk_receipt_view.h"
#include "ui/desktop/zuv_help_button.h"
#include "ui/desktop/zuv_posting_refresh.h"
#include "ui/table/zuv_table_check_cell.h"
#include "ui/table/zuv_table.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_window_navigator.h"
#include "ui/table/zuv_table_dialogs.h"
#include "ui/table/zuv_toolbar_action.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_icon.h"
#include "ui/widgets/zuv_sort_title.h"
#include "ui/widgets/zuv_button_style.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_closing_row.h"

#include <QCoro/QCoroFuture>
#include <QShowEvent>
#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDialog>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace zuv {

namespace {

// Register rows come with upper-case or lower-case names. The upper-case one wins by being
// present, even when its value is null: with VNAL null and vnal "10" the answer is null.
QVariant field(const QVariantMap& map, const char* upper, const char* lower)
{
    const QString u = QLatin1String(upper);
    if (map.contains(u))
        return map.value(u);
    return map.value(QLatin1String(lower));
}

// A null becomes an empty text, so that callers need to test only isEmpty.
QString text(const QVariant& value)
{
    return value.isNull() ? QString() : value.toString();
}

// A whole number when the text is one, else a decimal, else nothing.
QVariant amountOf(const QVariant& value)
{
    // "12" stays a whole number and "12.50" becomes 12.5. "12,50" fails both conversions, which
    // read the C locale, and gives an empty value, as an empty text does.
    const QString t = text(value).trimmed();
    bool ok = false;
    if (const qlonglong whole = t.toLongLong(&ok); ok)
        return whole;
    if (const double decimal = t.toDouble(&ok); ok)
        return decimal;
    return {};
}

// Goes through JSON, so nested records and lists arrive as plain maps and lists that the row code
// can read by key.
QVariantMap fromRecord(const ZuvRecord& record)
{
    return apToJson(ZuvValue(record)).toObject().toVariantMap();
}

// Entries that are not maps are dropped, and a missing value gives an empty list, so callers can
// read each entry by key without a type test.
QList<QVariantMap> mapsOf(const QVariant& value)
{
    QList<QVariantMap> maps;
    for (const QVariant& item : value.toList())
        if (item.typeId() == QMetaType::QVariantMap)
            maps.append(item.toMap());
    return maps;
}

// Both halves of the order must be there: a row with VNAL but a blank NALOG still counts as not
// posted.
bool hasOrder(const QVariantMap& map)
{
    return !text(field(map, "VNAL", "vnal")).trimmed().isEmpty() && !text(field(map, "NALOG", "nalog")).trimmed().isEmpty();
}

// A tool row button showing only its icon; its text is its tooltip.
QPushButton* iconButton(const char* name, const char* text, ZuvIcon icon, QWidget* parent)
{
    auto* button = new QPushButton(zuvIcon(icon), QString(), parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(QString::fromUtf8(text));
    // The button has no text of its own, so the tooltip also serves as the name that assistive
    // tools read.
    button->setAccessibleName(button->toolTip());
    return button;
}

// A column's header in the document list: its title in bold and, while the list is sorted by it,
// the set's sort arrow (16 px) after it, down for descending; a click (when enabled) sorts by it.
// Without a click it is only the bold title.
class ListHeader : public QWidget
{
public:
    // An empty clicked function makes a plain title: no hand cursor and no reaction to a press.
    // The function is moved into the member, so the body tests m_clicked and not the parameter.
    ListHeader(const QString& key, const QString& title, std::function<void()> clicked, QWidget* parent)
        : QWidget(parent)
        , m_clicked(std::move(clicked))
    {
        setObjectName(QStringLiteral("autoPostingHeader_") + key);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_title = new QPushButton(title, this);
        m_title->setObjectName(QStringLiteral("autoPostingHeaderTitle"));
        // A click on the title leaves the keyboard where it was, for instance on the list.
        m_title->setFocusPolicy(Qt::NoFocus);
        m_title->setFlat(true);
        // Bold through the font, so that the button is as wide as its bold title and the arrow.
        QFont bold = m_title->font();
        bold.setBold(true);
        m_title->setFont(bold);
        m_title->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; background: transparent; }"));
        layout->addWidget(m_title);
        layout->addStretch(1);
        if (m_clicked) {
            setCursor(Qt::PointingHandCursor);
            // The button takes presses on the title itself and mousePressEvent takes those beside
            // it; both end in the same m_clicked.
            connect(m_title, &QPushButton::clicked, this, [this] {
                if (isEnabled())
                    m_clicked();
            });
        }
        setSorted(false, false, true);
    }
    // Shows the sort state without sorting anything. Disabling the header is what stops clicks
    // while the window is busy.
    void setSorted(bool sorted, bool descending, bool enabled)
    {
        zuvShowSortMark(m_title, !sorted ? ZuvSortMark::Unsorted : descending ? ZuvSortMark::Descending : ZuvSortMark::Ascending,
                        {.size = QSize(16, 16)});
        // The state is also kept as a property: "down" for descending, "up" for ascending, empty
        // when the list is sorted by another column.
        setProperty("sortArrow", sorted ? (descending ? QStringLiteral("down") : QStringLiteral("up")) : QString());
        setEnabled(enabled);
    }
    // As wide as the header cell lets it (the table bounds the element by its cell), as high as
    // its title: the header keeps its own height.
    QSize sizeHint() const override { return {4000, std::max(16, m_title->sizeHint().height())}; }

protected:
    // Handles the stretch to the right of the title, so that the whole header cell sorts. Other
    // buttons, and headers without a click, go to the base class.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (m_clicked && isEnabled() && event->button() == Qt::LeftButton) {
            event->accept();
            m_clicked();
            return;
        }
        QWidget::mousePressEvent(event);
    }

private:
    std::function<void()> m_clicked;
    QPushButton* m_title = nullptr;
};

// The group the undo would return, as rows of the batch dialog: the operator confirms it with "Vrati (n)".
QList<QVariantMap> undoRows(const ZuvList& results, bool deleteGroup)
{
    // Each result keeps its own fields and gets the ones the batch dialog shows. A result without
    // a document number is named by its invoice_id.
    QList<QVariantMap> rows;
    for (const ZuvValue& result : results) {
        QVariantMap row = apToJson(result).toObject().toVariantMap();
        QString document = AutoPostingLocalEngine::s(apGet(result, u"document"));
        if (document.isEmpty())
            document = AutoPostingLocalEngine::s(apGet(result, u"invoice_id"));
        row.insert(QStringLiteral("document"), document);
        row.insert(QStringLiteral("partner"), AutoPostingLocalEngine::s(apGet(result, u"partner")));
        // Returned deletions go back to "Kontejner". For postings the destination code "R" reads
        // "Robno" and any other code "Finansijsko".
        row.insert(QStringLiteral("destination"), deleteGroup ? QStringLiteral("Kontejner")
                                                  : AutoPostingLocalEngine::s(apGet(result, u"destination")) == u"R" ? QStringLiteral("Robno")
                                                                                                                       : QStringLiteral("Finansijsko"));
        row.insert(QStringLiteral("operation"), deleteGroup ? QStringLiteral("Vraćanje obrisanog dokumenta") : QStringLiteral("Vraćanje"));
        row.insert(QStringLiteral("status"), QStringLiteral("Spremno za vraćanje"));
        rows.append(row);
    }
    return rows;
}

} // namespace

// Built outside the coroutine: braced lists in a coroutine body are not safe with this compiler.
QVariantMap AutoPostingApp::registerItems(const QList<EracRow>& invoices, bool includePosted)
{
    // Gives register invoices the same "items" shape that the server's lists have, so addDocuments
    // can treat both alike. Invoices that already have an order are left out unless includePosted
    // is set.
    QVariantList items;
    for (const EracRow& invoice : invoices) {
        if (!includePosted && hasOrder(invoice.raw))
            continue;
        // The raw register row is the base; the upper-case names that documentRow reads are then
        // filled from the parsed invoice fields.
        QVariantMap row = invoice.raw;
        row.insert(QStringLiteral("BRDOK"), invoice.invoiceNo);
        row.insert(QStringLiteral("NAZIV"), invoice.partnerName);
        QString pib = text(field(invoice.raw, "PIB", "pib"));
        // The register row's own PIB comes first and the invoice's parsed one only fills a gap.
        row.insert(QStringLiteral("PIB"), pib.isEmpty() ? invoice.pib : pib);
        // The parsed total is preferred; without one the raw IZNOS stays as it was.
        row.insert(QStringLiteral("IZNOS"), invoice.totalAmount ? QVariant(invoice.totalAmount->toString()) : invoice.raw.value(QStringLiteral("IZNOS")));
        // The partner's place, where the register row keeps it under another name.
        if (text(invoice.raw.value(QStringLiteral("MESTO"))).isEmpty())
            row.insert(QStringLiteral("MESTO"), invoice.partnerAddress);
        // A date already in the register row is kept as it is. Otherwise the first ten characters
        // of the issue date are read as an ISO day, which drops a time part; an unreadable date
        // ends as an empty text.
        QString date = text(field(invoice.raw, "DATIZD", "datizd"));
        if (date.isEmpty())
            date = QDate::fromString(invoice.issueDate.left(10), Qt::ISODate).toString(QStringLiteral("dd.MM.yyyy"));
        row.insert(QStringLiteral("DATIZD"), date);
        items.append(QVariantMap{{QStringLiteral("id"), invoice.invoiceId},
                                 {QStringLiteral("eserv"), field(invoice.raw, "ESERV", "eserv")},
                                 {QStringLiteral("row"), row}});
    }
    QVariantMap answer;
    answer.insert(QStringLiteral("items"), items);
    return answer;
}

// Builds the list window. The helpers get references to the host and to m_s while the window
// itself is still being constructed, and m_preview is given *m_batch, so m_batch has to be
// declared before it in the class.
AutoPostingApp::AutoPostingApp(AppSession session, QWidget* parent)
    : QWidget(parent)
    , m_s(std::move(session))
    , m_batch(std::make_unique<AutoPostingBatch>(static_cast<AutoPostingHost&>(*this), m_s))
    , m_singlePanel(std::make_unique<AutoPostingSinglePanel>(static_cast<AutoPostingHost&>(*this), m_s))
    , m_tabPart(std::make_unique<AutoPostingSettingsTabs>(static_cast<AutoPostingHost&>(*this), m_s))
    , m_documentDrag(std::make_unique<AutoPostingDocumentDrag>(static_cast<AutoPostingHost&>(*this), m_s))
    , m_deletion(std::make_unique<AutoPostingDeletion>(static_cast<AutoPostingHost&>(*this), m_s))
    , m_rowMenu(std::make_unique<AutoPostingDocumentMenu>(static_cast<AutoPostingHost&>(*this), m_s))
    , m_preview(std::make_unique<AutoPostingProposalPreview>(static_cast<AutoPostingHost&>(*this), m_s, *m_batch))
    , m_import(std::make_unique<AutoPostingImport>(static_cast<AutoPostingHost&>(*this), m_s))
{
    // m_s.source is the source of the window's own calls and stays as set here. m_s.sources, the
    // ones listed, is replaced by the saved choice at the end of the constructor.
    m_s.source = primarySource(m_s.session.operApl);
    m_s.sources = QStringList{m_s.source};
    auto* layout = new QVBoxLayout(this);
    auto* tools = new QHBoxLayout;
    m_tools = tools;
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("autoPostingTitle"));
    m_title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    zuvSetDesignFont(m_title, 18);
    tools->addWidget(m_title, 1);
    tools->addWidget(addHelpButton());
    // Reading a receipt needs the letter x and a firm open for writing. Without them m_readReceipt
    // is not created, which is why redraw tests it.
    if (m_s.session.operApl.contains(u'x') && !m_s.session.firmReadOnly) {
        m_readReceipt = new ZuvToolbarAction(QStringLiteral("Očitaj"), QStringLiteral("Očitaj fiskalni račun"),
                                             zuvIcon(ZuvIcon::QrCode), [this] { readFiscalReceipt(); }, this);
        m_readReceipt->setObjectName(QStringLiteral("autoPostingReadReceipt"));
        tools->addWidget(m_readReceipt);
    }
    // Created for the letters F or R even when the firm is read-only; redraw then keeps it
    // disabled.
    if (m_s.session.operApl.contains(u'F') || m_s.session.operApl.contains(u'R')) {
        m_importButton = iconButton("autoPostingImport", "Uvezi izvode ili XML fiskalne prodaje", ZuvIcon::Upload, this);
        tools->addWidget(m_importButton);
        connect(m_importButton, &QPushButton::clicked, this, [this] { chooseImportFiles(); });
    }
    m_setupMenu = iconButton("autoPostingSetupMenu", "Podešavanja knjiženja", ZuvIcon::Settings, this);
    auto* setupEntries = new QMenu(m_setupMenu);
    for (const auto& [text, section] : {std::pair{"Ulazni računi SEF", "SEF"}, {"Izlazni računi SEF", "OUT"},
                                        {"Fiskalni računi – ulazni", "FISK"}, {"Izvodi banaka", "BANK"}, {nullptr, nullptr},
                                        {"Ostala podešavanja", "OTHER"}}) {
        // The entry with null texts stands for the separator. The test has to come before its
        // section is turned into a string.
        if (!text) {
            setupEntries->addSeparator();
            continue;
        }
        const QString code = QLatin1String(section);
        setupEntries->addAction(QString::fromUtf8(text), this, [this, code] { setup(code); });
    }
    m_setupMenu->setMenu(setupEntries);
    tools->addWidget(m_setupMenu);
    m_refresh = iconButton("autoPostingRefresh", "Osveži", ZuvIcon::Refresh, this);
    tools->addWidget(m_refresh);
    layout->addLayout(tools);

    m_busyBar = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
    m_busyBar->setObjectName(QStringLiteral("autoPostingBusy"));
    m_busyBar->setIndicatorSize(6);
    layout->addWidget(m_busyBar);
    m_progressLine = new QLabel(this);
    m_progressLine->setObjectName(QStringLiteral("autoPostingProgress"));
    layout->addWidget(m_progressLine);
    m_errorLine = new QLabel(this);
    m_errorLine->setObjectName(QStringLiteral("autoPostingError"));
    m_errorBox = autoPostingMessageBox(m_errorLine, 130, this);
    m_errorBox->setObjectName(QStringLiteral("autoPostingErrorBox"));
    layout->addWidget(m_errorBox);
    m_errorRules = new QPushButton(QStringLiteral("Postavke knjiženja"), this);
    m_errorRules->setObjectName(QStringLiteral("autoPostingErrorRules"));
    m_errorRules->setFlat(true);
    layout->addWidget(m_errorRules, 0, Qt::AlignLeft);
    connect(m_errorRules, &QPushButton::clicked, this, [this] { openDocumentRules(); });

    m_tabs = new QTabWidget(this);
    auto* docs = new QWidget(m_tabs);
    auto* docsLayout = new QVBoxLayout(docs);
    docsLayout->setContentsMargins(0, 4, 0, 0);
    // One row from 1000 px up, wrapping below.
    auto* barBox = new QWidget(docs);
    barBox->setObjectName(QStringLiteral("autoPostingActionBar"));
    auto* bar = new ZuvFlowLayout(barBox, 4);
    bar->setOneLineFrom(1000, true);
    // Not fixed: a fixed height is the one-line hint, and the wrapped lines under it would be cut.
    QSizePolicy barPolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    barPolicy.setHeightForWidth(true);
    barBox->setSizePolicy(barPolicy);
    // Green: the one action that writes the marked documents into the books.
    m_post = new QPushButton(zuvIcon(ZuvIcon::Back, QColor(0x2e, 0x7d, 0x32)), QStringLiteral("Pokreni knjiženje"), docs);
    m_sourceButton = new QPushButton(docs);
    m_sourceButton->setToolTip(QStringLiteral("Odaberi izvor podataka"));
    m_report = new QPushButton(QStringLiteral("Izveštaj"), docs);
    m_report->setIcon(zuvIcon(ZuvIcon::Pdf));
    m_undo = new QPushButton(zuvIcon(ZuvIcon::Undo), QString(), docs);
    m_more = new QPushButton(QStringLiteral("Učitaj još"), docs);
    // The posting and the further documents are the bar's framed actions, the rest quiet ones of
    // the same height.
    zuvStyleButton(m_post, ZuvActionLook::Outlined);
    zuvStyleButton(m_more, ZuvActionLook::Outlined);
    for (QPushButton* quiet : {m_sourceButton, m_report, m_undo})
        zuvStyleButton(quiet, ZuvActionLook::Text);
    bar->addWidget(m_post);
    bar->addWidget(m_sourceButton);
    bar->addWidget(m_report);
    bar->addWidget(m_undo);
    bar->addWidget(m_more);
    docsLayout->addWidget(barBox);
    m_table = new ZuvTable(docs);
    docsLayout->addWidget(m_table, 1);
    m_tabs->addTab(docs, QStringLiteral("Dokumenta"));
    m_tabPart->build(m_tabs);
    // Needs the finished table. The import button is passed too, though it exists only for
    // operators with the letter F or R.
    m_import->installDrop(docs, m_table, m_importButton);
    layout->addWidget(m_tabs, 1);

    // A refresh asked for by the operator synchronises with the server first; the opening load at
    // the end of the constructor does not.
    connect(m_refresh, &QPushButton::clicked, this, [this] { load(true); });
    connect(m_post, &QPushButton::clicked, this, [this] { postDocuments(); });
    connect(m_sourceButton, &QPushButton::clicked, this, [this] { chooseSources(); });
    connect(m_undo, &QPushButton::clicked, this, [this] { undoLastPosting(); });
    // The report of the last batch, from the rows the result actions keep.
    connect(m_report, &QPushButton::clicked, this, [this] {
        // Without results there is nothing to report, and during a run the results may still be
        // changing.
        if (m_s.busy || m_s.results.results().empty())
            return;
        QList<QVariantMap> rows;
        for (const ZuvValue& result : m_s.results.results())
            rows.append(apToJson(result).toObject().toVariantMap());
        openAutoPostingReport(this, true, m_s.session.displayFirmName(), rows, m_s.session, m_s.session.displayPosGod());
    });
    connect(m_more, &QPushButton::clicked, this, [this] { moreDocuments(); });
    connect(&ZuvPostingRefresh::instance(), &ZuvPostingRefresh::returns, this,
            [this](std::shared_ptr<const ZuvPostingEvent> event) {
                // Events that do not match this window's session are ignored.
                if (m_s.sources.isEmpty() || !event || !event->matches(zuvDesktopSession(m_s.session)))
                    return;
                // A load started now would be turned away by run, since the window is busy. The
                // flag makes run do it once the current action has ended.
                if (m_s.busy)
                    m_s.reloadPending = true;
                else
                    load(true);
            });

    setWindowTitle(QStringLiteral("eKnjiženje"));
    // The saved choice is read against the sources this operator's letters allow. It must be in
    // place before load, which asks exactly m_s.sources.
    m_s.sources = AutoPostingSourcePreferences(m_s.session).read(availableSources(m_s.session.operApl));
    redraw();
    load(false);
}

// Builds the window for one document. The title, tool row, tabs and table of the list window are
// not created here, so code that uses them has to test for them or for m_s.single first.
AutoPostingApp::AutoPostingApp(AppSession session, AutoPostingSingleDocument single, QWidget* parent)
    : QWidget(parent)
    , m_s(std::move(session))
    , m_batch(std::make_unique<AutoPostingBatch>(static_cast<AutoPostingHost&>(*this), m_s))
    , m_singlePanel(std::make_unique<AutoPostingSinglePanel>(static_cast<AutoPostingHost&>(*this), m_s))
    , m_tabPart(std::make_unique<AutoPostingSettingsTabs>(static_cast<AutoPostingHost&>(*this), m_s))
    , m_documentDrag(std::make_unique<AutoPostingDocumentDrag>(static_cast<AutoPostingHost&>(*this), m_s))
    , m_deletion(std::make_unique<AutoPostingDeletion>(static_cast<AutoPostingHost&>(*this), m_s))
    , m_rowMenu(std::make_unique<AutoPostingDocumentMenu>(static_cast<AutoPostingHost&>(*this), m_s))
    , m_preview(std::make_unique<AutoPostingProposalPreview>(static_cast<AutoPostingHost&>(*this), m_s, *m_batch))
    , m_import(std::make_unique<AutoPostingImport>(static_cast<AutoPostingHost&>(*this), m_s))
{
    // The source is copied out twice before single is moved into the state; after the move its
    // fields can no longer be relied on.
    m_s.source = single.source;
    m_s.sources = QStringList{single.source};
    m_s.single = std::move(single);
    setObjectName(QStringLiteral("autoPostingSingleDocument"));
    setWindowTitle(QStringLiteral("eKnjiženje"));
    m_singlePanel->build();
    redraw();
    load(false);
}

AutoPostingApp::~AutoPostingApp()
{
    // A drag may still be under way when the window closes, so the drag part is told to finish
    // while the state it refers to still exists.
    m_documentDrag->finishOnClose();
}

QCoro::Task<void> AutoPostingApp::setShowPostingResult(bool value, QPointer<QDialog> dialog)
{
    QCoro::Task<void> saving = m_batch->setShowPostingResult(value, std::move(dialog));
    co_await saving;
}

QCoro::Task<void> AutoPostingApp::prepareProposal()
{
    QCoro::Task<void> preparing = m_batch->prepareProposal();
    co_await preparing;
}

bool AutoPostingApp::fiscalSalesPending(const QVariantMap& row)
{
    return AutoPostingBatch::fiscalSalesPending(row);
}

// Empty until the schemas tab has been built, so callers need no null test.
QVariantMap AutoPostingApp::rulesRecord() const
{
    return m_tabPart->schemas() ? m_tabPart->schemas()->rulesRecord() : QVariantMap();
}

AutoPostingSchemasTab* AutoPostingApp::buildSchemasTab(QWidget* parent)
{
    return m_tabPart->buildSchemasView(parent);
}

AutoPostingSchemasTab* AutoPostingApp::schemasTab() const
{
    return m_tabPart->schemas();
}

AutoPostingExceptionsTab* AutoPostingApp::exceptionsTab() const
{
    return m_tabPart->exceptions();
}

QCoro::Task<void> AutoPostingApp::setup(QString section)
{
    QCoro::Task<void> opening = m_tabPart->setup(std::move(section));
    co_await opening;
}

QString AutoPostingApp::orderPreferenceKey(const QString& section, const QString& destination, const QString& kind) const
{
    return m_tabPart->orderPreferenceKey(section, destination, kind);
}

void AutoPostingApp::leaveSchemasView()
{
    m_tabPart->leaveSchemasView();
}

QCoro::Task<void> AutoPostingApp::openDocumentRules()
{
    QCoro::Task<void> opening = m_tabPart->openDocumentRules();
    co_await opening;
}

// A row without a source of its own belongs to the window's source.
QString AutoPostingApp::rowSource(const QVariantMap& row) const
{
    const QString source = row.value(QStringLiteral("source")).toString();
    return source.isEmpty() ? m_s.source : source;
}

// Made with an empty topic, because refreshHelp sets the topic that fits the view on each redraw.
QWidget* AutoPostingApp::addHelpButton()
{
    m_helpButton = new ZuvHelpButton(QString(), QString(), zuvDesktopSession(m_s.session), this);
    return m_helpButton;
}

QString AutoPostingApp::singleApplication() const
{
    return m_singlePanel->application();
}

void AutoPostingApp::chooseApplication(const QString& application)
{
    m_singlePanel->chooseApplication(application);
}

void AutoPostingApp::setLocalProblem(const QString& text)
{
    m_singlePanel->setLocalProblem(text);
}

void AutoPostingApp::closeSingleDocument(bool posted)
{
    m_singlePanel->close(posted);
}

// Turns the operator's letters into source codes; case matters. "eF" gives SEF, OUT and BANK,
// while "f" gives none.
QStringList AutoPostingApp::availableSources(const QString& letters)
{
    QStringList sources;
    if (letters.contains(u'e'))
        sources << QStringLiteral("SEF") << QStringLiteral("OUT");
    if (letters.contains(u'x'))
        sources << QStringLiteral("FISK");
    if (letters.contains(u'F'))
        sources << QStringLiteral("BANK");
    if (letters.contains(u'R'))
        sources << QStringLiteral("RIZUZ");
    return sources;
}

// The order of the tests decides: "eF" gives SEF, "xR" gives FISK, "F" alone gives BANK and "FR"
// gives RIZUZ, which is also the answer when no letter fits.
QString AutoPostingApp::primarySource(const QString& letters)
{
    if (letters.contains(u'e'))
        return QStringLiteral("SEF");
    if (letters.contains(u'x'))
        return QStringLiteral("FISK");
    // The window's own calls (rules, settings, undo) go under this source, which the server refuses
    // without its letter: an operator of the finance books without goods calls under statements.
    if (letters.contains(u'F') && !letters.contains(u'R'))
        return QStringLiteral("BANK");
    return QStringLiteral("RIZUZ");
}

QString AutoPostingApp::sourceLabel(const QString& code)
{
    static const QHash<QString, QString> labels{{QStringLiteral("SEF"), QStringLiteral("UR-SEF")},
                                                {QStringLiteral("OUT"), QStringLiteral("IR-SEF")},
                                                {QStringLiteral("FISK"), QStringLiteral("UR-FIS")},
                                                {QStringLiteral("BANK"), QStringLiteral("Izvodi")},
                                                {QStringLiteral("RIZUZ"), QStringLiteral("RI-ZUZ")}};
    // A code without a label is shown as it is.
    return labels.value(code, code);
}

// Turns one item of a source's answer into the row that the list, the marks and the helpers work
// with. Shown texts sit at the top level and the register row stays under "raw" for later steps,
// such as deleting or opening the document.
QVariantMap AutoPostingApp::documentRow(const QVariantMap& item, const QString& source)
{
    QVariantMap row;
    row.insert(QStringLiteral("source"), source);
    row.insert(QStringLiteral("origin"), sourceLabel(source));
    row.insert(QStringLiteral("id"), item.value(QStringLiteral("id")));
    // Fiscal sales are flat, so the item itself becomes "raw". They return early and without "pib"
    // and "xml", which addDocuments adds because the firm's PIB comes from the session.
    if (source == u"RIZUZ") {
        row.insert(QStringLiteral("raw"), item);
        row.insert(QStringLiteral("eserv"), QStringLiteral("IF"));
        row.insert(QStringLiteral("document"), text(item.value(QStringLiteral("number"))));
        row.insert(QStringLiteral("partner"),
                   item.value(QStringLiteral("pending")).toBool()
                       ? QStringLiteral("Potrebno povezivanje kasa")
                       : text(item.value(QStringLiteral("warehouse"))) + QStringLiteral(" · ") + text(item.value(QStringLiteral("kind"))));
        row.insert(QStringLiteral("amount"), amountOf(item.value(QStringLiteral("gross"))));
        row.insert(QStringLiteral("date"), text(item.value(QStringLiteral("date"))));
        return row;
    }
    // The service lists receipts flat; register rows come under "row".
    QVariantMap raw = item.value(QStringLiteral("row")).toMap();
    // A flat receipt is given the register's column names here, so that the code below can read
    // both kinds of answer in one way.
    if (raw.isEmpty() && source == u"FISK") {
        raw.insert(QStringLiteral("BRDOK"), item.value(QStringLiteral("number")));
        raw.insert(QStringLiteral("NAZIV"), item.value(QStringLiteral("partner_name")));
        raw.insert(QStringLiteral("FPIB"), item.value(QStringLiteral("pib")));
        raw.insert(QStringLiteral("IZNOS"), item.value(QStringLiteral("gross")));
        raw.insert(QStringLiteral("DATIZD"), item.value(QStringLiteral("date")));
        // The receipt's own row (lower-case names), which its preparation checks the XML against.
        const QVariantMap receipt = item.value(QStringLiteral("receipt")).toMap();
        for (auto it = receipt.cbegin(); it != receipt.cend(); ++it)
            raw.insert(it.key(), it.value());
    }
    row.insert(QStringLiteral("raw"), raw);
    row.insert(QStringLiteral("eserv"), item.value(QStringLiteral("eserv")));
    const QVariant account = field(raw, "ID_PARENT", "id_parent");
    // Set only when the register row names an account. rowKey includes it, so two statements with
    // the same id in different accounts stay two rows.
    if (!account.isNull())
        row.insert(QStringLiteral("bank_account"), account);
    const QString number = text(raw.value(QStringLiteral("BRDOK")));
    // Statements get the prefix "IZVOD": number 15 reads "IZVOD 15", and one without a number
    // shows its id instead.
    row.insert(QStringLiteral("document"), source == u"BANK"
                                               ? QStringLiteral("IZVOD ") + (number.isEmpty() ? text(item.value(QStringLiteral("id"))) : number)
                                               : number);
    // Name, address and place: on one line in the list, one per line in the cell's tooltip.
    row.insert(QStringLiteral("partner"), postingPartnerDisplay(raw));
    row.insert(QStringLiteral("partner_tooltip"), postingPartnerTooltip(raw));
    // A receipt's refund ("PR") is posted as a credit note, any other receipt as an invoice.
    if (source == u"FISK")
        row.insert(QStringLiteral("document_type"), text(raw.value(QStringLiteral("tip"))) == u"PR" ? QStringLiteral("381")
                                                                                                 : QStringLiteral("380"));
    else if (const QVariant code = field(raw, "CODE", "code"); !code.isNull())
        row.insert(QStringLiteral("document_type"), code);
    // A statement is given no amount, so its cell stays empty.
    row.insert(QStringLiteral("amount"), source == u"BANK" ? QVariant() : amountOf(field(raw, "IZNOS", "iznos")));
    // A receipt takes its number from FPIB alone. For SEF and OUT rows a JBKJS is put after a
    // colon, so PIB 111 with JBKJS 222 shows as "111:222", the form the column's title announces.
    QString pib = text(field(raw, "PIB", "pib"));
    if (source == u"FISK")
        pib = text(field(raw, "FPIB", "fpib"));
    else if (const QString jbkjs = text(field(raw, "JBKJS", "jbkjs")); (source == u"SEF" || source == u"OUT") && !jbkjs.isEmpty())
        pib += u':' + jbkjs;
    row.insert(QStringLiteral("pib"), pib);
    row.insert(QStringLiteral("date"), text(raw.value(QStringLiteral("DATIZD"))));
    row.insert(QStringLiteral("xml"), item.value(QStringLiteral("available")).toBool() ? QStringLiteral("Da")
                                                                                       : QStringLiteral("Proveriti pri pripremi"));
    return row;
}

// The identity of a row: source, eserv, bank account and id, joined by bars. A SEF row with id 77
// and no eserv gives "SEF|null||77". Marks, answers, row problems and removals are looked up by
// this text, so each place that needs a key has to take it from here.
QString AutoPostingApp::rowKey(const QVariantMap& row)
{
    const auto part = [&](const char* key, const QString& absent) {
        const QVariant v = row.value(QLatin1String(key));
        return v.isNull() ? absent : v.toString();
    };
    return part("source", QString()) + u'|' + part("eserv", QStringLiteral("null")) + u'|' + part("bank_account", QString())
        + u'|' + part("id", QStringLiteral("null"));
}

QString AutoPostingApp::titleText() const
{
    return QStringLiteral("eKnjiženje  (Označeno: %1)").arg(m_s.marks.size());
}

// Makes a repository for the given source. An empty source means the window's own, under which
// undo calls go.
AutoPostingRepository AutoPostingApp::api(const QString& source) const
{
    return AutoPostingRepository(m_s.session, source.isEmpty() ? m_s.source : source);
}

// Runs one action with the window locked. A second action started meanwhile is dropped, not
// queued. A failure ends as m_s.error under the tools and is not thrown on, so callers cannot tell
// from run whether the action succeeded.
QCoro::Task<void> AutoPostingApp::run(Action action)
{
    if (m_s.busy)
        co_return;
    const QPointer<QObject> guard(this);
    // The keyboard goes back to where the action was started: the buttons a run disables would
    // otherwise hand it to the window around, in eRačuni to its "Vrati se unazad".
    const QPointer<QWidget> origin = QApplication::focusWidget();
    const bool startedHere = origin && isAncestorOf(origin);
    // Locked, cleared of the old error and redrawn before the action starts, so the buttons are
    // disabled by the first await.
    m_s.busy = true;
    m_s.error.clear();
    m_s.schemaSelection.reset();
    redraw();
    // A schema-selection failure also tells whether none or several schemas were found, for the
    // way on under the error line.
    auto selection = std::make_shared<std::optional<bool>>();
    // The action is captured by reference, which holds because this coroutine stays suspended,
    // with its parameter alive, until the awaited call has ended.
    const Action watched = [&action, selection]() -> QCoro::Task<void> {
        try {
            co_await action();
        } catch (const AutoPostingSchemaSelectionError& e) {
            *selection = e.noMatch();
            // Thrown on, so that autoPostingFailureText still makes the message; here only the
            // kind of failure is noted.
            throw;
        }
    };
    const QString failure = co_await autoPostingFailureText(watched);
    if (!guard)
        co_return;
    // schemaSelection stays unset for other failures, which hides the button to the rules. A set
    // value is true when no schema matched and false when several did.
    m_s.error = failure;
    m_s.schemaSelection = *selection;
    m_s.busy = false;
    m_s.progress.clear();
    // Redrawn before the focus is handed back: a button that is still disabled could not take it.
    redraw();
    giveFocusBack(startedHere, origin);
    // Done only after busy is cleared, because load goes through run again. The flag is reset
    // first, so one event leads to one reload.
    if (m_s.reloadPending) {
        m_s.reloadPending = false;
        const QStringList reloadable{QStringLiteral("SEF"), QStringLiteral("OUT"), QStringLiteral("FISK"), QStringLiteral("RIZUZ")};
        // A window that lists only statements is not reloaded by such an event.
        if (std::any_of(m_s.sources.begin(), m_s.sources.end(), [&](const QString& s) { return reloadable.contains(s); }))
            co_await load(true);
    }
}

// Gives the keyboard back after a run. If the starting widget is hidden or disabled by then, the
// list takes it.
void AutoPostingApp::giveFocusBack(bool startedHere, QWidget* origin)
{
    // Only a run started from here takes the keyboard back; a dialog still open keeps it.
    QWidget* now = QApplication::focusWidget();
    if (!startedHere || !isVisible() || now == origin)
        return;
    // Entered only when the focus lies outside this window. Climbing its parents finds a dialog
    // still open, which then keeps the keyboard.
    for (QWidget* w = now; w && !isAncestorOf(now); w = w->parentWidget()) {
        if (qobject_cast<QDialog*>(w))
            return;
    }
    if (origin && origin->isVisible() && origin->isEnabled())
        origin->setFocus(Qt::OtherFocusReason);
    else if (m_table && m_table->isVisible())
        m_table->setFocus(Qt::OtherFocusReason);
}

// With sync the sources are brought up to date with the server first; without it the stored lists
// are read as they are.
QCoro::Task<void> AutoPostingApp::load(bool sync)
{
    const Action loading = [this, sync]() { return loadNow(sync); };
    co_await run(loading);
}

// Collects the answers of all chosen sources before it touches the lists. If one source fails or
// the window closes, the rows shown so far stay.
QCoro::Task<void> AutoPostingApp::loadNow(bool sync)
{
    if (m_s.single) {
        QCoro::Task<void> loading = m_singlePanel->load();
        co_await loading;
        co_return;
    }
    const QPointer<QObject> guard(this);
    // The undo is withdrawn for the time of the load. refreshUndoAvailability at the end confirms
    // it again; a load that fails before that leaves it withdrawn.
    if (!m_s.results.results().empty())
        m_s.results.invalidate(QStringLiteral("Provera podataka nije završena."));
    if (sync)
        api().refreshMetadata();
    // The rules and exceptions are loaded first, because filterDocuments needs the exceptions. An
    // empty result from whileOpen means the window has been closed.
    if (!co_await whileOpen(guard, m_tabPart->load()))
        co_return;
    QList<std::pair<QString, QVariantMap>> answers;
    // Iterated from a copy, since m_s.sources can be changed while an answer is awaited.
    const QStringList sources = m_s.sources;
    for (const QString& source : sources) {
        const auto answer = co_await whileOpen(guard, sourceAnswer(source, sync));
        if (!answer)
            co_return;
        answers.append({source, *answer});
    }
    const auto partners = co_await whileOpen(guard, partnerRows());
    if (!partners)
        co_return;
    // Has to come before addDocuments, as documentRow builds the partner text from the addresses
    // in the items.
    completeAddresses(answers, *partners);
    // Everything is read by now and the old list can go. The marks go with it: a full load starts
    // unmarked.
    m_s.loaded.clear();
    m_s.shown.clear();
    m_s.nextOffsets.clear();
    m_s.marks.clear();
    for (const std::pair<QString, QVariantMap>& answer : answers)
        addDocuments(answer.second, answer.first);
    filterDocuments();
    m_s.selected = -1;
    ++m_s.loads;
    redraw();
    // Comes after the rows are drawn, so the list does not wait for the undo question.
    co_await refreshUndoAvailability();
}

// Answers one source as a map with "items". SEF and OUT come from the local register, where the
// offset has no part; the others come from the server, from the given offset or from the start.
QCoro::Task<QVariantMap> AutoPostingApp::sourceAnswer(QString source, bool sync, std::optional<qint64> offset)
{
    if (source == u"SEF" || source == u"OUT")
        co_return co_await localInvoices(source, sync);
    ZuvRecord arguments = apMap();
    if (offset)
        arguments->set(QStringLiteral("offset"), ZuvValue(ZuvNumber::fromInt(*offset)));
    // Fiscal sales are paged by their own list too: a plain "documents" there names no sales.
    if (source == u"RIZUZ") {
        QVariantMap answer = fromRecord(co_await api(source).call(QStringLiteral("fiscal-sales/documents"), arguments));
        // Fiscal sales arrive under "documents"; addDocuments reads "items", so the list is put
        // there as well.
        answer.insert(QStringLiteral("items"), answer.value(QStringLiteral("documents")));
        co_return answer;
    }
    co_return fromRecord(co_await api(source).call(QStringLiteral("documents"), arguments));
}

// With sync the changes are pulled before the list is read, so the list already contains them.
// registerItems then leaves out invoices that have an order.
QCoro::Task<QVariantMap> AutoPostingApp::localInvoices(QString source, bool sync)
{
    const QString direction = source == u"OUT" ? QStringLiteral("OUT") : QStringLiteral("IN");
    const EracRepository register_(m_s.session);
    // The server answers for the SEF environment the firm works in and refuses the other one.
    if (sync)
        const QList<EracRow> changed = co_await register_.pullChanges(direction);
    // Named, not iterated straight from the await: the list must outlive the loop.
    const QList<EracRow> invoices = co_await register_.list(direction, true);
    co_return registerItems(invoices);
}

// Appends the new rows of one answer to m_s.loaded. It serves both the full load and paging, and
// does not rebuild the shown list: filterDocuments has to follow.
void AutoPostingApp::addDocuments(const QVariantMap& answer, const QString& source)
{
    QSet<QString> keys;
    for (const QVariantMap& row : std::as_const(m_s.loaded))
        keys.insert(rowKey(row));
    for (const QVariantMap& item : mapsOf(answer.value(QStringLiteral("items")))) {
        QVariantMap row = documentRow(item, source);
        if (source == u"RIZUZ")
            row.insert(QVariantMap{{QStringLiteral("pib"), m_s.session.firmPib()}, {QStringLiteral("xml"), QStringLiteral("Da")}});
        const QString key = rowKey(row);
        // Pages can overlap when documents arrive in between: of 50 items with 2 already loaded,
        // 48 are added. The key is noted at once, so a repeat within the same answer is skipped
        // too.
        if (keys.contains(key))
            continue;
        keys.insert(key);
        m_s.loaded.append(row);
    }
    // The source's old offset is removed first and a new one is kept only while there is more. A
    // source without an entry is not asked again by moreDocuments.
    m_s.nextOffsets.removeIf([&](const auto& entry) { return entry.first == source; });
    if (answer.value(QStringLiteral("has_more")).toBool())
        m_s.nextOffsets.append({source, answer.value(QStringLiteral("next_offset")).toLongLong()});
}

// Rebuilds the shown list from the loaded one, after each change to the rows, the sources or the
// exceptions. Before the exceptions tab exists an empty list of exceptions is used.
void AutoPostingApp::filterDocuments()
{
    m_s.shown = postingShownRows(m_s.loaded, m_s.sources, m_tabPart->exceptions() ? m_tabPart->exceptions()->exceptions() : QList<QVariantMap>());
    // Newest first comes from the filter itself; any other order the operator chose is kept.
    if (m_sortKey != u"date" || !m_sortDescending)
        postingSortRows(m_s.shown, m_sortKey, m_sortDescending);
    QSet<QString> shownKeys;
    for (const QVariantMap& row : std::as_const(m_s.shown))
        shownKeys.insert(rowKey(row));
    // Marks on rows no longer shown are dropped, so that nothing hidden is posted or deleted with
    // the rest.
    m_s.marks.intersect(shownKeys);
    // The old index could now point at another document. Callers that want to keep the selection
    // find the row again by its key.
    m_s.selected = -1;
}

// Asks the server which group an undo would return and lets the result actions compare it with
// what this window holds. A failed request only withdraws the undo and does not reach the caller
// as an error, so a load still succeeds.
QCoro::Task<void> AutoPostingApp::refreshUndoAvailability()
{
    const QPointer<QObject> guard(this);
    try {
        const ZuvRecord preview = co_await api().call(QStringLiteral("undo/preview"));
        if (!guard)
            co_return;
        m_undoPreview = preview;
        // A missing or non-logical "available" counts as no.
        const bool available = apGet(preview, u"available").isLogical() && apGet(preview, u"available").logical();
        const QString action = AutoPostingLocalEngine::s(apGet(preview, u"action"));
        const QString group = AutoPostingLocalEngine::s(apGet(preview, u"batch_id"));
        // A document posted in its own window from here wrote the group this window now offers.
        const bool justPosted = !m_postedBatch.isEmpty() && m_postedBatch == group;
        m_postedBatch.clear();
        // The server's group is taken over when it is a deletion, when this window holds no
        // results, or when it was just posted from here. With results of group 7 on hand and
        // another operator's posting group 8 offered, the window keeps its own results.
        if (available && (action == u"delete" || m_s.results.results().empty() || justPosted)
            && m_s.results.batchId().value_or(QString()) != group)
            // The service numbers its groups; the result actions keep the id as text.
            m_s.results.record(AutoPostingLocalEngine::maps(apGet(preview, u"results")),
                             ZuvValue(AutoPostingLocalEngine::s(apGet(preview, u"batch_id"))));
        // Decides the undo button's label in redraw.
        m_lastAction = action == u"delete" ? action : QStringLiteral("posting");
        // Named: a temporary closure in the awaited expression is destroyed twice by this compiler.
        const AutoPostingResultActions::Ask answered = [preview]() -> QCoro::Task<ZuvRecord> { co_return preview; };
        // The check is handed the preview already read, so it compares the same answer and sends
        // no second request.
        co_await m_s.results.check(answered);
    } catch (const AppError& e) {
        if (!guard)
            co_return;
        m_s.results.invalidate(QStringLiteral("UNDO nije potvrđen: ") + e.message());
    }
    if (guard)
        redraw();
}

// Reads the next page of every source that still has one and redraws after each, so the first rows
// appear before the last source has answered.
QCoro::Task<void> AutoPostingApp::moreDocuments()
{
    const Action paging = [this]() -> QCoro::Task<void> {
        const QPointer<QObject> guard(this);
        // A copy, because addDocuments rewrites m_s.nextOffsets inside the loop.
        const auto offsets = m_s.nextOffsets;
        for (const std::pair<QString, qint64>& entry : offsets) {
            const QString source = entry.first;
            const auto answer = co_await whileOpen(guard, sourceAnswer(source, false, entry.second));
            if (!answer)
                co_return;
            addDocuments(*answer, source);
            filterDocuments();
            redraw();
        }
    };
    co_await run(paging);
}

// Opens the statement's own dialog and posts what the operator confirmed there. It does nothing
// while the window is busy, so callers have to wait for a run to end.
QCoro::Task<void> AutoPostingApp::openBankStatement(int index)
{
    if (m_s.busy || index < 0 || index >= m_s.shown.size())
        co_return;
    const QVariantMap row = m_s.shown.at(index);
    if (row.value(QStringLiteral("source")).toString() != u"BANK")
        co_return;
    // When the window was put together without the dialog, the reason is written to m_s.error, and
    // the redraw shows it.
    const AutoPostingServices::BankStatement dialog = autoPostingNeeded(this, &AutoPostingServices::bankStatement, "Izvod banke", m_s.error);
    if (!dialog) {
        redraw();
        co_return;
    }
    const QPointer<QObject> guard(this);
    const QString id = row.value(QStringLiteral("id")).toString();
    const std::optional<ZuvRecord> proposal = co_await dialog(this, m_s.session, id);
    // No proposal means the operator left the dialog without posting.
    if (!guard || !proposal)
        co_return;
    // Written as reviewed with its answers, not prepared again, under the listed row's kind code.
    AutoPostingBatch::Reviewed review;
    review.proposal = apToJson(ZuvValue(*proposal)).toObject().toVariantMap();
    review.proposal.insert(QStringLiteral("eserv"), row.value(QStringLiteral("eserv")));
    m_s.selected = index;
    QCoro::Task<void> posting = m_batch->postReviewed(std::move(review));
    co_await posting;
}

// The marked rows in the order they are shown, not the order they were marked. The selected row
// counts only when no shown row is marked.
QList<QVariantMap> AutoPostingApp::batchRows() const
{
    QList<QVariantMap> rows;
    for (const QVariantMap& row : m_s.shown)
        if (m_s.marks.contains(rowKey(row)))
            rows.append(row);
    if (rows.isEmpty() && m_s.selected >= 0 && m_s.selected < m_s.shown.size())
        rows.append(m_s.shown.at(m_s.selected));
    return rows;
}

QCoro::Task<void> AutoPostingApp::postDocuments()
{
    const Action posting = [this]() { return m_batch->postNow(); };
    const QPointer<QObject> guard(this);
    co_await run(posting);
    // Comes after run has released the window, because openBankStatement returns at once while it
    // is busy.
    if (guard)
        co_await openStatementFromReview();
}

QCoro::Task<void> AutoPostingApp::openStatementFromReview()
{
    // A statement opened from the review: its dialog answers its questions and posts it.
    const QString statement = std::exchange(m_s.reviewStatement, QString());
    for (int i = 0; !statement.isEmpty() && i < m_s.shown.size(); ++i) {
        if (rowKey(m_s.shown.at(i)) == statement) {
            m_s.selected = i;
            redraw();
            co_await openBankStatement(i);
            co_return;
        }
    }
}

// Runs the undo and, only if it went through, loads the list again. The load stands outside the
// first run, which would turn it away as busy.
QCoro::Task<void> AutoPostingApp::undoLastPosting()
{
    const QPointer<QObject> guard(this);
    m_undoApplied = false;
    const Action undo = [this]() { return undoNow(); };
    co_await run(undo);
    if (guard && m_undoApplied)
        co_await load(true);
}

// Checks the group with the server, shows it for confirmation and applies exactly what was shown.
// m_undoApplied is set only at the very end.
QCoro::Task<void> AutoPostingApp::undoNow()
{
    const QPointer<QObject> guard(this);
    if (!m_s.results.canUndo())
        co_return;
    // The group as the service has it now; a failed reading or another group ends the undo here,
    // and the greyed button's tooltip says why.
    QCoro::Task<void> refreshing = refreshUndoAvailability();
    co_await refreshing;
    if (!guard || !m_s.results.canUndo())
        co_return;
    // Kept as a copy: m_undoPreview can be replaced while the dialog is open, and the request has
    // to name the group the operator saw.
    const ZuvRecord preview = m_undoPreview;
    const ZuvList results = AutoPostingLocalEngine::maps(apGet(preview, u"results"));
    const bool deleteGroup = AutoPostingLocalEngine::s(apGet(preview, u"action")) == u"delete";

    AutoPostingBatchView view;
    view.session = m_s.session;
    view.rows = undoRows(results, deleteGroup);
    view.readyCount = int(view.rows.size());
    view.firmName = m_s.session.displayFirmName();
    view.year = m_s.session.displayPosGod();
    view.undoMode = true;
    view.deleteGroup = deleteGroup;
    QDialog* dialog = autoPostingBatchDialog(this, view);
    dialog->setObjectName(QStringLiteral("autoPostingUndoDialog"));
    const int answer = co_await zuvExecDialog(dialog, this);
    if (!guard || answer != QDialog::Accepted)
        co_return;

    ZuvRecord arguments = apMap();
    arguments->set(QStringLiteral("batch_id"), apGet(preview, u"batch_id"));
    // The revision belongs to the same preview as the batch id; the two are sent together.
    arguments->set(QStringLiteral("revision"), apGet(preview, u"revision"));
    arguments->set(QStringLiteral("confirmed"), ZuvValue(true));
    ZuvRecord reply;
    try {
        // A failure here leaves open whether the server carried out the undo. The result actions
        // are therefore invalidated, and the error goes on to run, which shows it.
        reply = co_await api().call(QStringLiteral("undo/apply"), arguments);
    } catch (const AppError&) {
        if (guard)
            m_s.results.invalidate(QStringLiteral("Vraćanje nije potvrđeno. Osvežite podatke."));
        throw;
    }
    if (!guard)
        co_return;
    const ZuvDesktopSession desktop = zuvDesktopSession(m_s.session);
    // A returned posting changed orders, so the windows showing them are told one by one. A
    // returned deletion only brings documents back and has no order to announce.
    if (AutoPostingLocalEngine::s(apGet(reply, u"action")) != u"delete")
        for (const ZuvValue& order : AutoPostingLocalEngine::maps(apGet(reply, u"results"))) {
            if (AutoPostingLocalEngine::s(apGet(order, u"destination")) == u"R") {
                // The goods window reloads the order the undo changed, without opening a document.
                QVariantMap refresh = apToJson(order).toObject().toVariantMap();
                refresh.insert(QStringLiteral("refresh_only"), true);
                AutoPostingStockNavigation::open(m_s.session, refresh);
            } else {
                ZuvPostingRefresh::committed(desktop, AutoPostingLocalEngine::s(apGet(order, u"vnal")),
                                             AutoPostingLocalEngine::s(apGet(order, u"nalog")));
            }
        }
    // This window listens to the same signal. It is still busy here, so its handler only sets
    // reloadPending.
    ZuvPostingRefresh::returned(desktop);
    // The window reloads once, after the run; the returned event must not add a second load.
    m_s.reloadPending = false;
    // The returned group can no longer be reported or undone, so its results are dropped before
    // the reload.
    m_s.results.clear();
    m_undoApplied = true;
}

// Lets the operator tick the listed sources. The dialog starts from the current choice, and
// cancelling it changes nothing.
QCoro::Task<void> AutoPostingApp::chooseSources()
{
    if (m_s.busy)
        co_return;
    const QPointer<QObject> guard(this);
    const QString letters = m_s.session.operApl;
    QList<std::pair<QString, QString>> offered;
    if (letters.contains(u'e')) {
        offered.append({QStringLiteral("SEF"), QStringLiteral("UR-SEF — Ulazni računi")});
        offered.append({QStringLiteral("OUT"), QStringLiteral("IR-SEF — Izlazni računi")});
    }
    if (letters.contains(u'x'))
        offered.append({QStringLiteral("FISK"), QStringLiteral("UR-FIS — Ulazni fiskalni računi")});
    if (letters.contains(u'R'))
        offered.append({QStringLiteral("RIZUZ"), QStringLiteral("RI-ZUZ — Fiskalna prodaja")});
    offered.append({QStringLiteral("BANK"), QStringLiteral("Izvodi - Izvodi banaka")});

    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("autoPostingSourcesDialog"));
    dialog->setWindowTitle(QStringLiteral("Izvori dokumenata"));
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(QStringLiteral("Izvori dokumenata"), dialog));
    QList<std::pair<QString, QCheckBox*>> boxes;
    for (const auto& [code, label] : offered) {
        auto* box = new QCheckBox(label, dialog);
        box->setChecked(m_s.sources.contains(code));
        layout->addWidget(box);
        boxes.append({code, box});
    }
    // The closing row as the program draws it: "Otkaži" before "Primeni".
    const ZuvClosingRow closing = zuvClosingRow(dialog, QStringLiteral("Otkaži"), QStringLiteral("Primeni"));
    QHBoxLayout* buttons = closing.row;
    QPushButton* cancel = closing.cancel;
    QPushButton* apply = closing.confirm;
    connect(apply, &QPushButton::clicked, dialog, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    layout->addLayout(buttons);
    QStringList chosen;
    // The boxes are read at the moment of accepting, because the dialog deletes itself on closing
    // and they may be gone when the await returns. chosen lives in this coroutine's frame, which
    // is suspended meanwhile, so the reference holds.
    connect(dialog, &QDialog::accepted, dialog, [&chosen, boxes] {
        for (const auto& [code, box] : boxes)
            if (box->isChecked())
                chosen.append(code);
    });
    const int answer = co_await zuvExecDialog(dialog, this);
    if (!guard || answer != QDialog::Accepted)
        co_return;
    co_await applySources(chosen);
}

// The new choice is shown first, then saved, then loaded without a synchronisation.
QCoro::Task<void> AutoPostingApp::applySources(QStringList sources)
{
    m_s.sources = sources;
    redraw();
    try {
        AutoPostingSourcePreferences(m_s.session).save(m_s.sources);
    } catch (const AppError&) {
        // The choice holds in this window; the lists stay as they are until the next load.
        co_return;
    }
    co_await load(false);
}

void AutoPostingApp::toggleMark(int index)
{
    if (m_s.busy || index < 0 || index >= m_s.shown.size())
        return;
    const QString key = rowKey(m_s.shown.at(index));
    // remove answers false when the key was not marked, and that is when the mark is set: one call
    // both tests and clears.
    if (!m_s.marks.remove(key))
        m_s.marks.insert(key);
    redraw();
}

// The e-mail intake's button joins the tool row, before the setup menu, once the window stands
// where its services are: the program builds the page before it places it in its window.
void AutoPostingApp::addEmailButton()
{
    // A window for one document has no tool row to put the button in, and the question is asked
    // once per window although showEvent comes again each time it is shown.
    if (m_s.single || m_emailAsked)
        return;
    m_emailAsked = true;
    const AutoPostingServices* given = autoPostingServices(this);
    if (!given) {
        // Nothing to press: the log names it, and the window's other services say so when used.
        (void)ZuvServices::missing(this, QStringLiteral("Email"));
        return;
    }
    // Services without an e-mail reader simply mean no button; this is not reported.
    if (!given->emailReading)
        return;
    // Mail may have brought statements or receipts: the lists are read again, marks kept.
    const QPointer<AutoPostingApp> self(this);
    m_emailButton = given->emailReading(this, m_s.session, [self] {
        if (self)
            self->m_rowMenu->reloadKeepingSelection();
    });
    if (!m_emailButton)
        return;
    m_tools->insertWidget(m_tools->indexOf(m_helpButton) + 1, m_emailButton);
    // Made after the row, it takes its place in the keyboard's order as well: right after the
    // help, as it stands in the row.
    QWidget::setTabOrder(m_helpButton, m_emailButton);
    // The button may appear in the middle of the opening load, so it takes over the current busy
    // state at once.
    m_emailButton->setEnabled(!m_s.busy);
}

void AutoPostingApp::showEvent(QShowEvent* event)
{
    addEmailButton();
    QWidget::showEvent(event);
    // The window opens with the keyboard on the list: the arrows walk it and Esc leaves from it.
    if (!m_listFocused) {
        // Only the first showing moves the keyboard; later ones leave it where the operator had
        // it.
        m_listFocused = true;
        if (!m_s.single && m_table && m_table->isVisibleTo(this))
            m_table->setFocus(Qt::OtherFocusReason);
    }
}

bool AutoPostingApp::focusNextPrevChild(bool next)
{
    // Tab goes round the window's own controls, from the list to its buttons, never out to the
    // program's bar behind the window.
    return zuvCycleFocusWithin(this, next);
}

// Esc goes back one level at a time: from the preview to the document, from the schemas to the
// list, and only then out of the window. F5 synchronises and reloads.
void AutoPostingApp::keyPressEvent(QKeyEvent* event)
{
    // The page closes itself: its inner window (or the test's host) follows; the program stays.
    if (event->key() == Qt::Key_Escape) {
        // Out of the preview first: back to the document, and only then out of the window.
        if (m_s.previewing) {
            backToDocument();
            return;
        }
        // In the schemas view Esc has to return to the documents; without this branch it would
        // close the window.
        if (m_s.showingSchemas) {
            leaveSchemasView();
            return;
        }
        if (m_s.single)
            closeSingleDocument(false);
        else if (ZuvWindowNavigator::of(this) || ZuvDialogSurface::of(this))
            zuvClosePage(this); // the inner window or the selector's page goes with it
        else
            close();
        return;
    }
    if (event->key() == Qt::Key_F5) {
        load(true);
        return;
    }
    QWidget::keyPressEvent(event);
}

// Header widgets are created once and handed to the table at every build. The pointers are guarded
// because the widgets are children of the table and can be deleted with it.
struct AutoPostingApp::ListHeaders
{
    QHash<QString, QPointer<ListHeader>> columns;
    QPointer<QCheckBox> markAll;
};

Qt::CheckState AutoPostingApp::allMarked() const
{
    // filterDocuments keeps marks only for shown rows, so marks that are not empty here mean a
    // partial or a full selection.
    if (m_s.shown.isEmpty() || m_s.marks.isEmpty())
        return Qt::Unchecked;
    for (const QVariantMap& row : std::as_const(m_s.shown))
        if (!m_s.marks.contains(rowKey(row)))
            return Qt::PartiallyChecked;
    return Qt::Checked;
}

void AutoPostingApp::toggleAll()
{
    if (m_s.busy)
        return;
    // A partial selection is completed first: with 2 of 5 rows marked, one click marks all 5 and
    // the next clears them.
    if (allMarked() == Qt::Checked) {
        m_s.marks.clear();
    } else {
        for (const QVariantMap& row : std::as_const(m_s.shown))
            m_s.marks.insert(rowKey(row));
    }
    redraw();
}

// A second click on the same column reverses the order. A new column starts ascending, except the
// date, which starts with the newest.
void AutoPostingApp::sortDocuments(const QString& key)
{
    if (m_s.busy || m_s.single)
        return;
    // The selection is remembered by key, since sorting moves the row to another index, and is
    // looked up again afterwards.
    const QString selected = m_s.selected >= 0 && m_s.selected < m_s.shown.size() ? rowKey(m_s.shown.at(m_s.selected)) : QString();
    if (key == m_sortKey) {
        m_sortDescending = !m_sortDescending;
    } else {
        m_sortKey = key;
        m_sortDescending = key == u"date";
    }
    postingSortRows(m_s.shown, m_sortKey, m_sortDescending);
    if (!selected.isEmpty())
        for (int i = 0; i < m_s.shown.size(); ++i)
            if (rowKey(m_s.shown.at(i)) == selected)
                m_s.selected = i;
    redraw();
}

// Builds the table anew from the state at each redraw. Table callbacks that change marks or the
// order hand the work to the next turn of the event loop, as each change ends in another build of
// this table.
void AutoPostingApp::buildTable()
{
    if (!m_listHeaders) {
        m_listHeaders = std::make_shared<ListHeaders>();
        const QPointer<AutoPostingApp> window(this);
        // The table is built again by the sort: after the click, not inside it.
        for (const auto& [key, title] : {std::pair{"document", "Dokument"}, {"partner", "Partner"}, {"pib", "PIB[:JBKJS]"},
                                         {"date", "Datum"}, {"origin", "Izvor"}}) {
            const QString name = QLatin1String(key);
            m_listHeaders->columns.insert(name, new ListHeader(name, QString::fromUtf8(title), [window, name] {
                QTimer::singleShot(0, window, [window, name] {
                    if (window)
                        window->sortDocuments(name);
                });
            }, m_table));
        }
        // The amount has no click function, so its header is a plain title and the list cannot be
        // sorted by it.
        m_listHeaders->columns.insert(QStringLiteral("amount"), new ListHeader(QStringLiteral("amount"), QStringLiteral("Iznos"), {}, m_table));
        auto* markAll = new QCheckBox(m_table);
        markAll->setObjectName(QStringLiteral("autoPostingMarkAll"));
        // A click moves the box to its own next state first; toggleAll then works from the marks,
        // and the redraw sets the box by them again.
        markAll->setTristate(true);
        connect(markAll, &QCheckBox::clicked, this, [window] {
            QTimer::singleShot(0, window, [window] {
                if (window)
                    window->toggleAll();
            });
        });
        m_listHeaders->markAll = markAll;
    }
    for (auto it = m_listHeaders->columns.cbegin(); it != m_listHeaders->columns.cend(); ++it)
        if (*it)
            (*it)->setSorted(it.key() == m_sortKey, m_sortDescending, !m_s.busy);
    if (QCheckBox* markAll = m_listHeaders->markAll) {
        const Qt::CheckState state = allMarked();
        markAll->setCheckState(state);
        markAll->setToolTip(state == Qt::Checked ? QStringLiteral("Odznači sve") : QStringLiteral("Označi sve"));
        // Also disabled for an empty list, where there is nothing to mark.
        markAll->setEnabled(!m_s.busy && !m_s.shown.isEmpty());
    }

    QList<ZuvTableRow> rows;
    for (const QVariantMap& row : std::as_const(m_s.shown)) {
        // The tick goes into a copy for the table only; the rows in m_s.shown stay without the
        // "_mark" field.
        QVariantMap shown = row;
        shown.insert(QStringLiteral("_mark"), m_s.marks.contains(rowKey(row)) ? QStringLiteral("✓") : QString());
        rows.append(ZuvTableRow(shown));
    }
    ZuvTableConfig config;
    // "Obriši" is the one standard entry of the row menu; the commands follow it.
    config.rowActions = {ZuvTableRowAction::Delete};
    config.columns = autoPostingDocumentColumns();
    // The firm's setting may leave out the number and the date; only a stored "false" does.
    const QVariantMap other = m_tabPart->exceptions() ? m_tabPart->exceptions()->settingsRecord().value(QStringLiteral("effective")).toMap()
                                                 .value(QStringLiteral("OTHER")).toMap()
                                           : QVariantMap();
    // A column without such a setting gives a value that is not a Bool and therefore stays.
    config.columns.removeIf([&](const ZuvTableColumn& c) {
        const QVariant shown = other.value(c.key == u"document" ? QStringLiteral("show_number")
                                           : c.key == u"date"   ? QStringLiteral("show_date")
                                                                : QString());
        return shown.typeId() == QMetaType::Bool && !shown.toBool();
    });
    // The header as high as its titles and check box need, not the taller one of element headers.
    config.headerHeight = 12;
    for (ZuvTableColumn& c : config.columns) {
        if (c.key == u"_mark") {
            c.header = m_listHeaders->markAll.data();
            // Each row's check box: ticked when marked, a click turns it (never while busy).
            c.cellPainter = zuvCheckBoxCell(
                this, [this](const ZuvTableRow& row) { return m_s.marks.contains(rowKey(row.toMap())); },
                [this](const ZuvTableRow&) { return !m_s.busy; });
            const QPointer<AutoPostingApp> window(this);
            c.onTap = [window](const ZuvTableRow& row) {
                // The key is taken now and the index only when the timer fires, because the list
                // may have changed in between. If the row is gone, nothing is toggled.
                const QString key = rowKey(row.toMap());
                QTimer::singleShot(0, window, [window, key] {
                    if (!window)
                        return;
                    for (int i = 0; i < window->m_s.shown.size(); ++i)
                        if (rowKey(window->m_s.shown.at(i)) == key)
                            window->toggleMark(i);
                });
            };
        }
        else if (const QPointer<ListHeader> header = m_listHeaders->columns.value(c.key))
            c.header = header.data();
    }
    ZuvTableParams params;
    params.editable = false;
    params.selectedIndex = m_s.selected;
    params.onSelectionChanged = [this](int index) {
        // The same index changes nothing. Without this test a repeated report of the current row
        // would clear an error or a proposal that still belongs to it.
        if (index == m_s.selected)
            return;
        m_s.selected = index;
        m_s.error.clear();
        m_s.schemaSelection.reset();
        // What was prepared or written belongs to the row left behind.
        m_s.proposal.clear();
        m_s.previewing = false;
        m_s.postedOrder.reset();
        redraw();
    };
    // Unlike the tap on a check box, which passes a key, this call brings an index, and toggleMark
    // checks its range.
    params.onMark = [this](int index) { toggleMark(index); };
    // Shift+click: the rows from the anchor to the clicked one join the marks; none leaves them.
    params.onMarkRange = [this](const QList<ZuvTableRow>& range) {
        if (m_s.busy)
            return;
        for (const ZuvTableRow& row : range)
            m_s.marks.insert(rowKey(row.toMap()));
        // Deferred, so that the table is not rebuilt inside its own call.
        QTimer::singleShot(0, this, [this] { redraw(); });
    };
    params.onActivate = [this](int index) { openDocument(index); };
    config.allowDelete = true;
    // Asked per row, but deletionOffered looks at the marks when there are some, so the entry then
    // depends on the marked rows and not on this one.
    config.rowDeletable = [this](const ZuvTableRow& row) -> std::optional<bool> {
        return !m_s.busy && !m_s.session.firmReadOnly && deletionOffered(row.toMap());
    };
    config.options.append(m_rowMenu->markingOptions());
    config.options.append(m_rowMenu->refreshOption());
    config.options.append(m_tabPart->exclusionOption());
    params.onDeleteRow = [this](ZuvTableRow row) { return deleteDocument(row.toMap()); };
    params.rowWrapper = [this](const ZuvTableRow&) -> std::optional<ZuvTableRowWrap> {
        // Without a wrapper the row cannot be dragged; this applies while the window is busy and
        // in a read-only firm.
        if (m_s.busy || m_s.session.firmReadOnly)
            return std::nullopt;
        return ZuvTableRowWrap{[this](const ZuvTableRow& row, QWidget* source) { startDocumentDrag(row.toMap(), source); }};
    };
    // Rows being dragged are drawn faded, found by key like the marks.
    params.isFaded = [this](const ZuvTableRow& row) { return m_s.dragging.contains(rowKey(row.toMap())); };
    params.isHighlighted = [this](const ZuvTableRow& row) -> std::optional<bool> {
        return m_s.marks.contains(rowKey(row.toMap()));
    };
    m_table->build(std::move(rows), std::move(config), std::move(params));
}

// The first matching view wins, so the order matters: the schemas view comes before a preview, and
// a preview before the single document, since several of these can be true at once.
std::pair<QString, QString> AutoPostingApp::helpTopic() const
{
    if (m_s.showingSchemas)
        return {QStringLiteral("eknjizenje.rules"), QStringLiteral("Šeme knjiženja — finansijsko i robno")};
    if (m_s.previewing && m_s.proposal.value(QStringLiteral("destination")).toString() == u"R")
        return {QStringLiteral("eknjizenje.goods_links"), QStringLiteral("eKnjiženje — povezivanje robe i JM")};
    if (m_s.previewing)
        return {QStringLiteral("eknjizenje.financial_preview"), QStringLiteral("eKnjiženje — finansijski predlog")};
    if (m_s.single)
        return {QStringLiteral("eknjizenje.document"), QStringLiteral("eKnjiženje — obrada jednog dokumenta")};
    return {QStringLiteral("eknjizenje.sources"), QStringLiteral("eKnjiženje — izvori dokumenata i izuzeci")};
}

// Called at the start of each redraw, so the help follows the view without a call of its own at
// every switch.
void AutoPostingApp::refreshHelp()
{
    // The window's scope (priority 5): the dialogs and panels inside name stronger ones.
    const auto [id, title] = helpTopic();
    setProperty("zuvHelpTopic", id);
    setProperty("zuvHelpTitle", title);
    setProperty("zuvHelpPriority", 5);
    if (m_helpButton) {
        m_helpButton->setTopic(id, title);
        // The button hides itself in a window given no help.
        m_helpButton->setVisible(m_s.single || m_s.previewing || m_s.showingSchemas);
    }
}

// Brings the widgets in line with m_s. Whatever changes the state has to call it afterwards,
// because the widgets do not watch the state themselves.
void AutoPostingApp::redraw()
{
    refreshHelp();
    // The widgets below exist only in the list window, so a single document is drawn by its own
    // panel and returns here.
    if (m_s.single) {
        m_singlePanel->redraw();
        return;
    }
    m_title->setText(titleText());
    m_busyBar->setRunning(m_s.busy);
    m_progressLine->setText(m_s.progress);
    m_progressLine->setVisible(!m_s.progress.isEmpty());
    autoPostingShowMessage(m_errorBox, m_s.error);
    // Shown only after a run that failed to choose a schema. It also needs a selected row, whose
    // rules it opens.
    m_errorRules->setVisible(m_s.schemaSelection.has_value());
    m_errorRules->setEnabled(!m_s.busy && m_s.selected >= 0);
    m_refresh->setEnabled(!m_s.busy);
    if (m_readReceipt)
        m_readReceipt->setEnabled(!m_s.busy);
    if (m_importButton)
        m_importButton->setEnabled(!m_s.busy && !m_s.session.firmReadOnly);
    if (m_emailButton)
        m_emailButton->setEnabled(!m_s.busy);
    // Open also while busy: the dialog itself waits for the window; in a window put together
    // without the setup dialog there is nothing to open.
    m_setupMenu->setEnabled(autoPostingOffers(this, &AutoPostingServices::setupDialog));
    // Needs a marked or selected document, the same two cases batchRows draws on.
    m_post->setEnabled(!m_s.busy && (m_s.selected >= 0 || !m_s.marks.isEmpty()));
    QStringList labels;
    for (const QString& code : std::as_const(m_s.sources))
        labels.append(sourceLabel(code));
    m_sourceButton->setText(QStringLiteral("Izvor: ") + labels.join(QStringLiteral(", ")));
    m_sourceButton->setEnabled(!m_s.busy);
    // The label follows the kind of group the last undo preview named.
    m_undo->setText(m_lastAction == u"delete" ? QStringLiteral("Poništi brisanje") : QStringLiteral("Poništi knjiženje"));
    m_undo->setToolTip(m_s.results.statusMessage());
    m_undo->setEnabled(!m_s.busy && m_s.results.canUndo());
    m_report->setEnabled(!m_s.busy && !m_s.results.results().empty());
    m_more->setVisible(hasMore());
    m_more->setEnabled(!m_s.busy);
    buildTable();
    m_tabPart->redraw();
}

namespace {

// The module joins the selector ("eknjizenje") as soon as the program's library is loaded.
const bool kRegistered = (ZuvModuleRegistry::registerPage(QStringLiteral("eknjizenje"),
                                                          [](const AppSession& session, bool) -> QWidget* {
                                                              return new AutoPostingApp(session);
                                                          }),
                          true);

} // namespace

// Opens a row in the way its source needs: a statement in its dialog, a fiscal sale in its detail
// or the import, an invoice or receipt in its own posting window. With duringReview it runs inside
// a batch that already holds the window busy, so it must not go through run.
QCoro::Task<void> AutoPostingApp::openDocument(int index, bool duringReview)
{
    if ((m_s.busy && !duringReview) || index < 0 || index >= m_s.shown.size())
        co_return;
    const QVariantMap row = m_s.shown.at(index);
    const QString source = rowSource(row);
    if (source == u"BANK") {
        // Posting a statement needs a free window, so during a review it is not opened here;
        // openStatementFromReview does that after the run.
        if (!duringReview)
            co_await openBankStatement(index);
        co_return;
    }
    if (source == u"RIZUZ") {
        if (duringReview)
            co_return;
        // An export still waiting in the container goes to the import; an imported document
        // opens its detail.
        const QString id = row.value(QStringLiteral("id")).toString();
        // A window put together without the detail opens the document in the import; one given no
        // services says so.
        const AutoPostingServices* given = autoPostingServices(this);
        // Copied out of the services, so that the action below holds its own function. It is empty
        // when there are no services or no detail.
        const AutoPostingServices::FiscalSalesDetail detail = given ? given->fiscalSalesDetail : AutoPostingServices::FiscalSalesDetail();
        const Action opening = fiscalSalesPending(row) || !detail
            ? Action([this, row]() { return m_batch->importStagedFiscalSales(row); })
            : Action([this, id, detail]() -> QCoro::Task<void> { co_await detail(this, m_s.session, id); });
        m_s.selected = index;
        co_await run(opening);
        co_return;
    }
    if (source != u"SEF" && source != u"OUT" && source != u"FISK")
        co_return;
    m_s.selected = index;
    redraw();
    const QPointer<AutoPostingApp> guard(this);
    const QVariantMap raw = row.value(QStringLiteral("raw")).toMap();
    bool posted = false;
    // The posting window reports the group it wrote. refreshUndoAvailability compares it with the
    // server's group to recognise the posting as this window's own.
    const auto postedBatchKeeper = [guard](const QString& batchId) {
        if (guard)
            guard->m_postedBatch = batchId;
    };
    try {
        if (source == u"FISK") {
            QJsonObject receipt = QJsonObject::fromVariantMap(raw);
            receipt.insert(QStringLiteral("pfr"), row.value(QStringLiteral("id")).toString());
            const AppSession session = m_s.session;
            // Captures copies only, because the other window calls it later and this window may be
            // closed by then.
            const std::function<QCoro::Task<void>(QWidget*)> preview = [session, receipt](QWidget* context) -> QCoro::Task<void> {
                co_await showStoredFiskReceipt(context, session, receipt);
            };
            posted = co_await showRecordedDocumentPosting(this, row, preview, m_s.session, source, std::nullopt, std::nullopt,
                                                          postedBatchKeeper);
        } else {
            QVariantMap record = raw;
            // The register row is completed with the direction, id and eserv that the list keeps
            // outside "raw", and the invoice is then read from the joined record.
            record.insert(QStringLiteral("DIRECTION"), source == u"OUT" ? QStringLiteral("OUT") : QStringLiteral("IN"));
            record.insert(QStringLiteral("INVOICE_ID"), row.value(QStringLiteral("id")));
            record.insert(QStringLiteral("ESERV"), row.value(QStringLiteral("eserv")));
            const EracRow invoice = EracRow::fromJson(record);
            const EracRepository repository(m_s.session);
            const std::function<QCoro::Task<void>(QWidget*)> preview = [repository, invoice](QWidget* context) -> QCoro::Task<void> {
                co_await showEracDetailDialog(context, repository, invoice);
            };
            posted = co_await showRecordedDocumentPosting(this, row, preview, m_s.session, source, invoice, repository,
                                                          postedBatchKeeper);
        }
    } catch (const AppError& e) {
        // This error did not pass through run, so it is put under the tools here, if the window
        // still stands.
        if (guard) {
            m_s.error = e.message();
            redraw();
        }
        co_return;
    }
    if (!guard)
        co_return;
    // A schema may have been edited in the window; a written document leaves the list and the
    // next one moves into the selection.
    const QString key = rowKey(row);
    const Action refreshing = [this, key, index, posted]() -> QCoro::Task<void> {
        const QPointer<QObject> guard(this);
        QCoro::Task<void> loading = m_tabPart->load();
        co_await loading;
        if (!guard)
            co_return;
        // Removed locally instead of reloading all sources, which would also clear the remaining
        // marks.
        if (posted) {
            m_s.loaded.removeIf([&](const QVariantMap& r) { return rowKey(r) == key; });
            m_s.marks.remove(key);
        }
        filterDocuments();
        m_s.selected = -1;
        // filterDocuments has cleared the selection, so the row is looked up again by its key.
        for (int i = 0; i < m_s.shown.size(); ++i) {
            if (rowKey(m_s.shown.at(i)) == key)
                m_s.selected = i;
        }
        // When the row at index 3 has gone, the one that moved up to 3 is selected. When it was
        // the last of 4, index 2 is taken; an empty list leaves -1.
        if (m_s.selected < 0 && !m_s.shown.isEmpty())
            m_s.selected = std::min(index, int(m_s.shown.size()) - 1);
        redraw();
        // The posting just made is the server's last group: its undo is offered here.
        if (posted)
            co_await refreshUndoAvailability();
    };
    // During a review the batch run keeps the window busy and waits for this refresh itself.
    if (duringReview)
        co_await refreshing();
    else
        co_await run(refreshing);
}

// Reads the local partner list for completing addresses. A failure gives an empty list, which
// completeAddresses takes as nothing to do, so the load goes on.
QCoro::Task<QList<QVariantMap>> AutoPostingApp::partnerRows() const
{
    try {
        const SifarnikRepository codeLists(m_s.session);
        co_return co_await codeLists.loadRows(QStringLiteral("s_pp"));
    } catch (const std::exception&) {
        // Without the local list the rows keep the addresses they came with.
        co_return QList<QVariantMap>();
    }
}

// Works on the raw items before they become rows. Statements and fiscal sales are passed over.
void AutoPostingApp::completeAddresses(QList<std::pair<QString, QVariantMap>>& answers, const QList<QVariantMap>& partners)
{
    if (partners.isEmpty())
        return;
    for (auto& [source, answer] : answers) {
        if (source != u"SEF" && source != u"OUT" && source != u"FISK")
            continue;
        QVariantList items = answer.value(QStringLiteral("items")).toList();
        postingCompleteAddresses(items, partners);
        // value() gave a copy of the list, so the completed items have to be written back into the
        // answer.
        answer.insert(QStringLiteral("items"), items);
    }
}

// The row's own "document_type" comes first, then CODE and then code from the register row. The
// result is empty when none of them is there.
QString AutoPostingApp::documentType(const QVariantMap& row)
{
    const QString type = row.value(QStringLiteral("document_type")).toString();
    if (!type.isEmpty())
        return type;
    // A row of the window's own list names its type only in its register row.
    const QVariantMap raw = row.value(QStringLiteral("raw")).toMap();
    return raw.value(QStringLiteral("CODE"), raw.value(QStringLiteral("code"))).toString();
}

} // namespace zuv
