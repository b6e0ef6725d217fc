/*
 * Shows one warehouse's documents and lets the user edit their option characters, header switches
 * and posting rules. The last server answer sits in m_data, and everything on screen is derived
 * from it and from m_edits, the option changes not yet sent. Option changes wait in m_edits until
 * saveSettings(), while rows of the rule grids, pasted schemas, sign changes and document activity
 * go straight to save(), which writes, reads everything again, synchronises two local code lists
 * and calls rebuild(). rebuild() draws from that state and emits definitionsChanged, which also
 * refills an open accounts dialog. The coroutines test m_alive or a QPointer after waiting,
 * because the page can be destroyed meanwhile.
 */
#include "goods/posting_ui/warehouse_documents_page.h"

#include "app/local_db/sifarnik_repository.h"
#include "code_lists/sifarnici_home.h"
#include "goods/posting_ui/posting_ui_support.h"
#include "goods/posting_ui/warehouse_options.h"
#include "goods/posting_ui/warehouse_relations.h"
#include "goods/rob_api.h"
#include "platform/app_error.h"
#include "code_lists/common/zuv_sifarnik_pickers.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_drop_down_button.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/help/zuv_help_topic.h"
#include "ui/table/zuv_table_check_cell.h"
#include "ui/table/zuv_focus_node.h"
#include "ui/table/zuv_table.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_icon.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QPointer>
#include <QResizeEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zuv {

namespace {

// copySchema() writes this mark into the clipboard text and pasteSchema() refuses a text that
// carries another, so both must go on using the same constant.
const QString kSchemaFormat = QStringLiteral("zuv-warehouse-schema");
const QString kDirtyMessage = QStringLiteral("Prvo snimite ili odbacite podešavanja.");
const QString kDiscardQuestion = QStringLiteral("Odbaciti nesnimljene izmene podešavanja?");

ZuvTableColumn column(const char* key, const char* title, double width, bool editable = false)
{
    return warehouseColumn(key, title, width, editable);
}

// A column edited by choosing from a list. It is editable by itself, and who may edit a row is
// decided by the rowEditable callback that bindRuleGrid() sets.
ZuvTableColumn choiceColumn(const char* key, const char* title, double width, ZuvOrderedTexts choices)
{
    ZuvTableColumn c = column(key, title, width, true);
    c.choices = std::move(choices);
    c.choiceKeyShortcuts = true;
    return c;
}

ZuvTableColumn numberColumn(const char* key, const char* title, double width)
{
    return warehouseNumberColumn(key, title, width);
}

// Gives a widget the keyboard focus once its dialog is first shown (and laid out).
class FocusWhenShown : public QObject
{
public:
    // Works as an event filter on the dialog's box, which must also be its parent: the delayed
    // calls ask that parent whether it is still visible. The target is held weakly, since the
    // dialog can close before the timers fire.
    FocusWhenShown(QWidget* target, QObject* parent)
        : QObject(parent)
        , m_target(target)
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Later shows of the same dialog, for example after the window was minimised, must not
        // pull the focus away from where the user left it.
        if (event->type() == QEvent::Show && !m_done) {
            m_done = true;
            // After the dialog has given its first control the focus (the grid's row buttons),
            // and once more when the screen under it has settled.
            for (int delay : {0, 60}) {
                // The second call does nothing when the first has succeeded and the focus stayed;
                // it sets the focus again if something else took it within those 60 ms.
                QTimer::singleShot(delay, m_target, [target = m_target, box = QPointer<QWidget>(qobject_cast<QWidget*>(parent()))] {
                    if (target && box && box->isVisible() && !target->hasFocus())
                        target->setFocus(Qt::OtherFocusReason);
                });
            }
        }
        // The event is only watched. Returning true would swallow it and the box would not handle
        // its own show.
        return false;
    }

private:
    QPointer<QWidget> m_target;
    bool m_done = false;
};

// The posting tab: the positions grid on top, as high as its rows need (32 a row and 102 for its
// heading and buttons) but never under 110 and leaving the lines grid at least 202 of the tab;
// 4 below it the lines grid takes the rest.
class PostingGrids : public QWidget
{
public:
    PostingGrids(QWidget* parent)
        : QWidget(parent)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
    }
    // Call once, before the first row count arrives. The lines grid gets the stretch, so it takes
    // the height that the fixed height of the positions grid leaves.
    void setGrids(QWidget* positions, QWidget* lines)
    {
        m_positions = positions;
        layout()->addWidget(positions);
        static_cast<QVBoxLayout*>(layout())->addWidget(lines, 1);
    }
    // Called by rebuildPositions() with the number of stored rows. The count is kept because a
    // later resize has to work out the height again without being told it.
    void setPositionCount(int count)
    {
        m_count = count;
        fit();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        fit();
    }

private:
    void fit()
    {
        // In a tab 600 high, 3 rows give 32 * 3 + 102 = 198, while 20 rows would want 742 and are
        // cut to 600 - 202 = 398. In a tab 300 high the cut gives 98 and the lower limit raises it
        // to 110, so the minimum wins over the room kept for the lines.
        if (m_positions)
            m_positions->setFixedHeight(std::max(110, std::min(32 * m_count + 102, height() - 202)));
    }
    QPointer<QWidget> m_positions;
    int m_count = 0;
};

// Gives 0 for an empty grid, so the first new row is numbered 1. Gaps are not filled: rows 1, 2
// and 5 lead to 6 for the next one.
int highestNumber(const QList<ZuvTableRow>& rows)
{
    int highest = 0;
    for (const ZuvTableRow& r : rows)
        highest = std::max(highest, warehousePostingInteger(r.value(QStringLiteral("rbr"))).toInt());
    return highest;
}

// Reads a field that may come as text or as a number, so that 20 and "20" compare equal as codes.
// Null, a missing field and other JSON types give an empty string, which documentCode() passes on
// as "no document".
QString text(const QJsonValue& v)
{
    return v.isString() ? v.toString() : (v.isDouble() ? QString::number(v.toDouble()) : QString());
}

} // namespace

// Builds the widgets that live as long as the page. What depends on the data is filled in by the
// rebuild functions, which put new content into these containers on each call.
WarehouseDocumentsPage::WarehouseDocumentsPage(AppSession session, QVariantMap warehouse, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_sifra(warehouse.value(QStringLiteral("sifra")).toString())
    , m_naziv(warehouse.value(QStringLiteral("naziv")).toString())
{
    // The focus nodes belong to the page and are handed to the grids at every build, so the arrow
    // callbacks of one grid can reach the other however often either is rebuilt.
    m_positionsFocus = new ZuvFocusNode(QStringLiteral("Warehouse positions"), this);
    m_linesFocus = new ZuvFocusNode(QStringLiteral("Warehouse posting lines"), this);
    auto* layout = new QVBoxLayout(this);

    auto* header = new QHBoxLayout;
    m_back = new QPushButton(this);
    zuvSetIconOnly(m_back, ZuvIcon::Back, QStringLiteral("Nazad"));
    m_back->setToolTip(QStringLiteral("Nazad"));
    m_back->setFixedWidth(36);
    header->addWidget(m_back);
    m_title = new QLabel(QStringLiteral("Magacin: %1 — %2").arg(m_sifra.trimmed(), m_naziv), this);
    m_title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    zuvSetDesignFont(m_title, 18);
    header->addWidget(m_title, 1);
    m_refresh = new QPushButton(this);
    zuvSetIconOnly(m_refresh, ZuvIcon::Refresh, QStringLiteral("Osveži podešavanja"));
    m_refresh->setToolTip(QStringLiteral("Osveži podešavanja"));
    m_refresh->setFixedWidth(36);
    header->addWidget(m_refresh);
    const QString topic = QStringLiteral("warehouse.documents");
    header->addWidget(warehouseHelp(this, topic, QStringLiteral("Magacin — dokumenta, kontiranje i povezane šifre"), m_session, 10));
    layout->addLayout(header);

    m_progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
    m_progress->setObjectName(QStringLiteral("warehouseDocumentsBusy"));
    m_progress->setIndicatorSize(4);
    layout->addWidget(m_progress);
    m_errorLine = new QLabel(this);
    m_errorLine->setStyleSheet(QStringLiteral("color: #c62828;"));
    m_errorLine->setWordWrap(true);
    m_errorLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_errorLine->hide();
    layout->addWidget(m_errorLine);

    auto* outer = new QTabWidget(this);
    layout->addWidget(outer, 1);
    // The order of the pages counts, as rebuild() switches by index: 0 is the message shown
    // without data, 1 the documents view added further below.
    m_documentsStack = new QStackedWidget(outer);
    m_documentsMessage = new QLabel(QStringLiteral("Učitavanje…"), m_documentsStack);
    m_documentsMessage->setAlignment(Qt::AlignCenter);
    m_documentsStack->addWidget(m_documentsMessage);
    outer->addTab(m_documentsStack, QStringLiteral("Dokumenta"));

    // The documents view: the catalogue on the left, the chosen document's panel on the right.
    auto* view = new QSplitter(Qt::Horizontal, m_documentsStack);
    auto* left = new QWidget(view);
    left->setFixedWidth(320);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    m_relations = new QToolButton(left);
    m_relations->setText(QStringLiteral("Relacije magacina"));
    m_relations->setToolTip(QStringLiteral("Relacije magacina"));
    auto* menu = new QMenu(m_relations);
    QAction* loadFile = menu->addAction(QStringLiteral("Učitaj relacije magacina iz fajla"));
    QAction* saveFile = menu->addAction(QStringLiteral("Snimi relacije magacina u fajl"));
    menu->addSeparator();
    QAction* tax = menu->addAction(QStringLiteral("Poreske formule"));
    // The rights come with the data and are withdrawn during a save, so they are read each time
    // the menu opens and not when it is made. The tax formulas need no edit right, and their entry
    // stays enabled.
    connect(menu, &QMenu::aboutToShow, this, [this, loadFile, saveFile] {
        loadFile->setEnabled(right("edit"));
        saveFile->setEnabled(right("edit"));
    });
    connect(loadFile, &QAction::triggered, this, [this] { relationsAction(QStringLiteral("load")); });
    connect(saveFile, &QAction::triggered, this, [this] { relationsAction(QStringLiteral("save")); });
    connect(tax, &QAction::triggered, this, [this] { relationsAction(QStringLiteral("tax")); });
    zuvMakeDropDownButton(m_relations, menu);
    leftLayout->addWidget(m_relations);
    m_documents = new ZuvTable(left);
    leftLayout->addWidget(m_documents, 1);

    // As in the outer stack the order is used by index: rebuildPanel() shows 0, the text, when no
    // document is chosen and 1, the panel, otherwise.
    m_panelStack = new QStackedWidget(view);
    auto* none = new QLabel(QStringLiteral("Nema definisanih dokumenata u ZUV.INI."), m_panelStack);
    none->setAlignment(Qt::AlignCenter);
    m_panelStack->addWidget(none);
    auto* panel = new QWidget(m_panelStack);
    auto* panelLayout = new QVBoxLayout(panel);
    auto* titleLine = new QHBoxLayout;
    m_panelTitle = new QLabel(panel);
    m_panelTitle->setStyleSheet(QStringLiteral("font-weight: 600;"));
    titleLine->addWidget(m_panelTitle, 1);
    m_accountsButton = new QPushButton(QStringLiteral("Konta magacina"), panel);
    titleLine->addWidget(m_accountsButton);
    panelLayout->addLayout(titleLine);
    m_documentTabs = new QTabWidget(panel);
    // One scroll area for each option string. The keys "fax" and "tel" are also the field names in
    // the definition row and in m_edits, and rebuildOptions() finds its area by them.
    for (const QString& kind : {QStringLiteral("fax"), QStringLiteral("tel")}) {
        auto* area = new QScrollArea(m_documentTabs);
        area->setWidgetResizable(true);
        m_optionAreas.insert(kind, area);
    }
    m_documentTabs->addTab(m_optionAreas.value(QStringLiteral("fax")), QStringLiteral("Uticaj dokumenta"));
    m_documentTabs->addTab(m_optionAreas.value(QStringLiteral("tel")), QStringLiteral("Unos stavki"));
    m_headerArea = new QScrollArea(m_documentTabs);
    m_headerArea->setWidgetResizable(true);
    m_documentTabs->addTab(m_headerArea, QStringLiteral("Polja zaglavlja"));
    auto* posting = new PostingGrids(m_documentTabs);
    m_postingGrids = posting;
    m_positionsGrid = new ZuvTable(posting);
    m_linesGrid = new ZuvTable(posting);
    posting->setGrids(m_positionsGrid, m_linesGrid);
    m_documentTabs->addTab(posting, QStringLiteral("Kontiranje"));
    ZuvHelpScope::set(posting, ZuvHelpTopic{topic, QStringLiteral("Pozicije i stavovi kontiranja")}, 20);
    panelLayout->addWidget(m_documentTabs, 1);
    auto* bottom = new QHBoxLayout;
    m_status = new QLabel(panel);
    bottom->addWidget(m_status, 1);
    m_discard = new QPushButton(QStringLiteral("Odbaci"), panel);
    m_saveSettings = new QPushButton(QStringLiteral("Snimi podešavanja"), panel);
    bottom->addWidget(m_discard);
    bottom->addWidget(m_saveSettings);
    panelLayout->addLayout(bottom);
    m_panelStack->addWidget(panel);
    view->addWidget(left);
    view->addWidget(m_panelStack);
    view->setStretchFactor(1, 1);
    m_documentsStack->addWidget(view);

    // The links between the warehouse's goods codes and its cash-register codes: the code list
    // of linked codes under this warehouse, made when the tab is first opened.
    auto* linked = new QWidget(outer);
    // The layout stays empty until the tab is opened. Its emptiness is the sign that the page of
    // linked codes has not been made yet.
    new QVBoxLayout(linked);
    linked->layout()->setContentsMargins(0, 0, 0, 0);
    outer->addTab(linked, QStringLiteral("Povezane šifre"));
    // Making the code list page here and not in the constructor spares that work when the tab is
    // never opened. A second visit finds the layout filled and keeps the same page with its state.
    connect(outer, &QTabWidget::currentChanged, this, [this, outer, linked](int index) {
        if (outer->widget(index) != linked || !linked->layout()->isEmpty())
            return;
        SifarnikPageSetup setup;
        setup.parentCode = u':' + m_sifra;
        setup.embedded = true;
        linked->layout()->addWidget(zuvDictionaryPage(QStringLiteral("roba_pp"), m_session, QStringLiteral("Povezane šifre"), setup));
    });

    // The coroutines' tasks are dropped here. Dropping a QCoro task does not stop the coroutine,
    // which runs on by itself; that is why they test after a wait whether the page still exists.
    connect(m_back, &QPushButton::clicked, this, [this] { exit(); });
    connect(m_refresh, &QPushButton::clicked, this, [this] { load(); });
    connect(m_accountsButton, &QPushButton::clicked, this, [this] { accountMap(); });
    connect(m_discard, &QPushButton::clicked, this, &WarehouseDocumentsPage::discard);
    connect(m_saveSettings, &QPushButton::clicked, this, [this] { saveSettings(); });
    rebuild();
    // The first read starts in the next turn of the event loop, after the constructor has returned
    // and the caller has had the chance to place and connect the page. Until then the rebuild()
    // above shows the state without data.
    QTimer::singleShot(0, this, [this] { load(); });
}

WarehouseDocumentsPage::~WarehouseDocumentsPage() = default;

// ---- state

QJsonArray WarehouseDocumentsPage::rows() const
{
    // Rows of several types share this one array and are told apart by `tip`: D holds a document's
    // option strings, F its positions, G the posting lines of a position and K the numbered
    // account statements of the warehouse. Before the first successful read the array is empty.
    return m_data.value(QStringLiteral("rows")).toArray();
}

QJsonArray WarehouseDocumentsPage::catalog() const
{
    return m_data.value(QStringLiteral("catalog")).toArray();
}

QString WarehouseDocumentsPage::documentCode() const
{
    // An index outside the catalogue gives an empty code. That covers the time before the first
    // read and a catalogue that has become shorter after one, so callers test the code and not the
    // index.
    const QJsonArray c = catalog();
    return m_selectedDocument >= 0 && m_selectedDocument < c.size() ? text(c[m_selectedDocument].toObject().value(QStringLiteral("code")))
                                                                     : QString();
}

QString WarehouseDocumentsPage::documentKey() const
{
    // The prefix by which rows belong to a document: warehouse "12" and document "PRI" give
    // "12PRI". The warehouse code goes in as received, untrimmed, unlike in the title; trimming it
    // here would miss rows whose key contains the padding.
    return m_sifra + documentCode();
}

// The option strings of the chosen document, from the first D row under its key. A document
// without such a row yet gets the defaults, so its options can be shown and compared before
// anything was saved for it.
QJsonObject WarehouseDocumentsPage::definition() const
{
    for (const QJsonValue& r : rows()) {
        const QJsonObject o = r.toObject();
        if (o.value(QStringLiteral("tip")).toString() == u"D" && o.value(QStringLiteral("sifra")).toString().startsWith(documentKey()))
            return o;
    }
    return QJsonObject{{"tip", "D"}, {"fax", kWarehouseDefaultFax}, {"tel", ""}, {"posta", ""}};
}

QList<QVariantMap> WarehouseDocumentsPage::positions() const
{
    // Without a document the key would be the warehouse code alone, and the prefix test would
    // match the positions of all its documents.
    if (documentCode().isEmpty())
        return {};
    const QString key = documentKey();
    return warehouseRowsWhere(rows(), [&key](const QJsonObject& o) {
        return o.value(QStringLiteral("tip")).toString() == u"F" && o.value(QStringLiteral("sifra")).toString().startsWith(key);
    });
}

// Gives the `rbr` of the position, not its index in the grid. The index is -1 right after a
// document is chosen, and then the first position counts: with rows numbered 5 and 7, index -1 or
// 0 gives 5 and index 1 gives 7. Empty when the document has no positions.
std::optional<int> WarehouseDocumentsPage::selectedPosition() const
{
    const QList<QVariantMap> p = positions();
    if (p.isEmpty())
        return std::nullopt;
    const int index = m_selectedPositionIndex >= 0 && m_selectedPositionIndex < p.size() ? m_selectedPositionIndex : 0;
    return warehousePostingInteger(p[index].value(QStringLiteral("rbr"))).toInt();
}

// With exactKey the whole `sifra` must equal the key; without it, rows whose `sifra` goes on after
// the key count too. The grid shows the wider set, while the sign change of the whole column takes
// the exact one.
QList<QVariantMap> WarehouseDocumentsPage::linesOf(int position, bool exactKey) const
{
    const QString key = warehouseRuleKey(m_sifra, documentCode(), position);
    return warehouseRowsWhere(rows(), [&key, exactKey](const QJsonObject& o) {
        const QString sifra = o.value(QStringLiteral("sifra")).toString();
        return o.value(QStringLiteral("tip")).toString() == u"G" && (exactKey ? sifra == key : sifra.startsWith(key));
    });
}

// The character the server holds for an option, without pending edits. change() compares with it
// to see whether an edit is still needed.
QString WarehouseDocumentsPage::storedValue(const QString& kind, int position) const
{
    return warehouseSetupChar(definition().value(kind).toString(), position);
}

// A pending edit hides the stored character. Widgets and the enabling rules read through here, so
// the screen shows the options as they would be after saving.
QString WarehouseDocumentsPage::currentValue(const QString& kind, int position) const
{
    const auto edits = m_edits.constFind(kind);
    if (edits != m_edits.constEnd()) {
        const auto it = edits->constFind(QString::number(position));
        if (it != edits->constEnd())
            return *it;
    }
    return storedValue(kind, position);
}

// Whether an option may be set can depend on other options. The rule asks for them through
// currentValue(), so an unsaved change enables or disables its dependants at once.
bool WarehouseDocumentsPage::fieldEnabled(const QString& kind, int position) const
{
    return warehouseFieldEnabled(kind, position, [this, kind](int p) { return currentValue(kind, p); });
}

bool WarehouseDocumentsPage::dirty() const
{
    // The inner maps have to be looked at: change() creates the map for a kind on first use and
    // may leave it empty, so an m_edits with entries does not yet mean there are changes.
    for (const auto& edits : m_edits) {
        if (!edits.isEmpty())
            return true;
    }
    return false;
}

// Every right is refused while a save runs, so what is enabled through this function is locked for
// that time with no separate test. Before the first read the rights object is missing, and the
// answer is false as well.
bool WarehouseDocumentsPage::right(const char* name) const
{
    return !m_saving && m_data.value(QStringLiteral("rights")).toObject().value(QLatin1String(name)).toBool();
}

// Besides showing the text it keeps it in m_error, from which bindRuleGrid() builds the exception
// that tells a grid why its row was refused. An empty text hides the line.
void WarehouseDocumentsPage::setError(const QString& text)
{
    m_error = text;
    m_errorLine->setText(text);
    m_errorLine->setVisible(!text.isEmpty());
}

// ---- the server

QCoro::Task<std::pair<QJsonObject, std::exception_ptr>> WarehouseDocumentsPage::request(QByteArray method, QJsonObject body)
{
    // These are defaults that the caller's body overrides by key. pasteSchema() relies on it: it
    // sends its own `document`, because the target row need not be the chosen one. `revision` is
    // that of the last data read, so a write tells the server which state it was based on.
    QJsonObject sent{{"sifra", m_sifra}, {"document", documentCode()}, {"revision", m_data.value(QStringLiteral("revision"))}};
    for (auto it = body.begin(); it != body.end(); ++it)
        sent.insert(it.key(), it.value());
    QFuture<QJsonObject> reply = warehouseExchange(m_session, method, QStringLiteral("/sifarnici/warehouse-documents"),
                                                   {{QStringLiteral("firm_id"), m_session.firmId()},
                                                    {QStringLiteral("pos_god"), m_session.displayPosGod()},
                                                    {QStringLiteral("sifra"), m_sifra}},
                                                   sent);
    QCoro::Task<std::pair<QJsonObject, std::exception_ptr>> waiting = posting_ui::outcomeOf(reply);
    std::pair<QJsonObject, std::exception_ptr> outcome = co_await waiting;
    co_return outcome;
}

QCoro::Task<void> WarehouseDocumentsPage::load()
{
    // Each read takes a new number, and after the wait just the one still holding the latest
    // number may store its answer. A slow earlier read thus cannot overwrite a newer one.
    const int generation = ++m_generation;
    const std::weak_ptr<bool> alive = m_alive;
    QCoro::Task<std::pair<QJsonObject, std::exception_ptr>> reading = request("GET", {});
    const std::pair<QJsonObject, std::exception_ptr> outcome = co_await reading;
    // Only the newest read shows.
    if (alive.expired() || generation != m_generation)
        co_return;
    // A failed read leaves m_data as it was, so the page goes on showing the last good state under
    // the error. With no earlier data, rebuild() shows that the settings are not loaded.
    if (outcome.second) {
        setError(posting_ui::failureText(outcome.second));
    } else {
        m_data = outcome.first;
        setError({});
    }
    m_loading = false;
    rebuild();
}

// The single way by which the page writes its definitions. True means that the server has accepted
// the write, even if the reading or synchronising after it failed; false means nothing was
// accepted, or another save was under way. Callers turn false into an error, so the difference
// decides whether a user is led to repeat a write.
QCoro::Task<bool> WarehouseDocumentsPage::save(QJsonObject body)
{
    if (m_saving)
        co_return false;
    const std::weak_ptr<bool> alive = m_alive;
    // Set before rebuild(), which reads it through right() and so draws the controls locked and
    // the progress bar running. Every way out below on a living page has to clear it and rebuild
    // again, or the page would stay locked.
    m_saving = true;
    setError({});
    rebuild();
    QCoro::Task<std::pair<QJsonObject, std::exception_ptr>> writing = request("POST", body);
    const std::pair<QJsonObject, std::exception_ptr> written = co_await writing;
    if (alive.expired())
        co_return false;
    // The pending edits are kept when the server refuses, so the user can correct them and save
    // again.
    if (written.second) {
        setError(posting_ui::failureText(written.second));
        m_saving = false;
        rebuild();
        co_return false;
    }
    // Other writes leave m_edits alone. The edits go before the fresh data is drawn, otherwise the
    // options just saved would still count as unsaved changes.
    if (body.value(QStringLiteral("action")).toString() == u"definition")
        m_edits.clear();
    const int generation = ++m_generation; // a read still under way is older than this write
    QCoro::Task<std::pair<QJsonObject, std::exception_ptr>> reading = request("GET", {});
    const std::pair<QJsonObject, std::exception_ptr> read = co_await reading;
    if (alive.expired())
        co_return true;
    // The write has gone through but its result could not be read. The page keeps the older data,
    // tells the user not to repeat the entry and still returns true, so a grid does not treat its
    // row as refused.
    if (read.second) {
        setError(QStringLiteral("Snimljeno, ali osvežavanje nije uspelo. Koristite Osveži; ne ponavljajte upis. ")
                 + posting_ui::failureText(read.second));
        m_saving = false;
        rebuild();
        co_return true;
    }
    // If another read has started during this one, its data is newer and this answer is left out.
    if (generation == m_generation)
        m_data = read.first;
    // The goods calculation reads the definitions from the local code lists.
    QString resync;
    // The tables are synchronised one after the other, and a failure in the first does not stop
    // the second. The page stays locked until both are done.
    const QStringList tables = {QStringLiteral("s_mag"), QStringLiteral("s_mag_d")};
    for (const QString& table : tables) {
        QFuture<SifarnikSyncResult> syncing = SifarnikRepository(m_session).syncTable(table, true);
        // The lambda object is gone at the end of this statement while its coroutine may still be
        // waiting, so it captures nothing and gets the future as a parameter, which is stored in
        // the coroutine's own frame.
        QCoro::Task<std::pair<SifarnikSyncResult, std::exception_ptr>> waiting = [](QFuture<SifarnikSyncResult> f)
            -> QCoro::Task<std::pair<SifarnikSyncResult, std::exception_ptr>> {
            std::pair<SifarnikSyncResult, std::exception_ptr> outcome;
            try {
                QCoro::Task<SifarnikSyncResult> inner = robAwait(f);
                outcome.first = co_await inner;
            } catch (...) {
                // The exception is handed over as a value, so that a failed synchronisation
                // becomes a message and does not leave save() with m_saving still set.
                outcome.second = std::current_exception();
            }
            co_return outcome;
        }(syncing);
        const std::pair<SifarnikSyncResult, std::exception_ptr> synced = co_await waiting;
        if (alive.expired())
            co_return true;
        // The first failure is the one reported; a later one does not replace its text.
        if (synced.second && resync.isEmpty())
            resync = posting_ui::failureText(synced.second);
    }
    if (!resync.isEmpty())
        setError(QStringLiteral("Snimljeno. Lokalni pregled treba osvežiti: ") + resync);
    m_saving = false;
    rebuild();
    co_return true;
}

// ---- documents and options

QCoro::Task<void> WarehouseDocumentsPage::choose(int index)
{
    // The selection callback also reports a row that is already chosen, and a change of document
    // during a save would alter the code that the read after the write sends.
    if (m_saving || index == m_selectedDocument)
        co_return;
    const std::weak_ptr<bool> alive = m_alive;
    if (dirty()) {
        // The edits belong to the document being left and m_edits does not say which one that is,
        // so they have to be given up before the index changes.
        QCoro::Task<bool> asking = ZuvConfirmDialog::ask(this, kDiscardQuestion, false);
        const bool yes = co_await asking;
        if (alive.expired())
            co_return;
        if (!yes) {
            // The grid has already moved its selection to the new row. Building it again from
            // m_selectedDocument puts the selection back.
            rebuildDocuments();
            co_return;
        }
    }
    m_selectedDocument = index;
    // -1 stands for "none chosen yet", which selectedPosition() reads as the first position. The
    // old index would point at an unrelated row of the new document.
    m_selectedPositionIndex = -1;
    m_edits.clear();
    rebuild();
}

// Records one option choice as a pending edit. Choosing the stored value again removes the edit:
// with "D" stored, choosing "P" makes the page dirty and choosing "D" afterwards makes it clean,
// with nothing to save or discard.
void WarehouseDocumentsPage::change(const QString& kind, int position, const QString& value)
{
    // The reference stays valid through the loop below, because fieldEnabled() reads m_edits with
    // constFind and inserts nothing. The loop itself goes over keys(), a copy, so entries can be
    // removed on the way.
    QHash<QString, QString>& edits = m_edits[kind];
    if (value == storedValue(kind, position))
        edits.remove(QString::number(position));
    else
        edits.insert(QString::number(position), value);
    // A pending change of an option that has just become disabled goes.
    for (const QString& p : edits.keys()) {
        // A value the user can no longer see as changeable would otherwise still be sent with the
        // next save.
        if (!fieldEnabled(kind, p.toInt()))
            edits.remove(p);
    }
    rebuild();
}

void WarehouseDocumentsPage::discard()
{
    m_edits.clear();
    rebuild();
}

// Sends just the changed characters, grouped by kind and keyed by position. A change of option 3
// of "fax" to "P" gives {"action": "definition", "fax": {"3": "P"}}; the action name is also what
// makes save() clear the edits on success.
QCoro::Task<bool> WarehouseDocumentsPage::saveSettings()
{
    QJsonObject body{{"action", "definition"}};
    for (auto it = m_edits.constBegin(); it != m_edits.constEnd(); ++it) {
        QJsonObject changes;
        for (auto c = it->constBegin(); c != it->constEnd(); ++c)
            changes.insert(c.key(), c.value());
        body.insert(it.key(), changes);
    }
    QCoro::Task<bool> saving = save(body);
    const bool saved = co_await saving;
    co_return saved;
}

// Switches a document of the catalogue on or off for this warehouse. The index must be a valid
// one, which both callers check against the catalogue first.
QCoro::Task<bool> WarehouseDocumentsPage::setActive(int index, bool active)
{
    if (!right("edit"))
        co_return false;
    // The document is about to become the chosen one, and edits made for another document would
    // then be taken as its own.
    if (dirty()) {
        setError(QStringLiteral("Prvo snimite ili odbacite izmene podešavanja."));
        co_return false;
    }
    // The document is chosen before saving because request() names the target by documentCode().
    // Without this step the server would be told to change the document that was selected before.
    const QString code = text(catalog().at(index).toObject().value(QStringLiteral("code")));
    const QJsonArray c = catalog();
    for (int i = 0; i < c.size(); ++i) {
        if (text(c[i].toObject().value(QStringLiteral("code"))) == code)
            m_selectedDocument = i;
    }
    m_selectedPositionIndex = -1;
    QCoro::Task<bool> saving = save(QJsonObject{{"action", "active"}, {"active", active}});
    const bool saved = co_await saving;
    co_return saved;
}

// The key joins kind and position, as in "fax:3". Null for an option that is not drawn. The widget
// is replaced at the next rebuild, so a caller must not keep the pointer.
QComboBox* WarehouseDocumentsPage::optionField(const QString& kind, int position) const
{
    return m_optionFields.value(QStringLiteral("%1:%2").arg(kind).arg(position));
}

// Switches are counted from 1 as on the screen; a number outside the range gives null. The
// pointers last until the next rebuild.
QCheckBox* WarehouseDocumentsPage::headerSwitch(int n) const
{
    return n >= 1 && n <= m_headerSwitches.size() ? m_headerSwitches[n - 1] : nullptr;
}

QCoro::Task<void> WarehouseDocumentsPage::exit()
{
    // Leaving waits for the end of a save, which still has its result to show here.
    if (m_saving)
        co_return;
    const std::weak_ptr<bool> alive = m_alive;
    if (dirty()) {
        QCoro::Task<bool> asking = ZuvConfirmDialog::ask(this, kDiscardQuestion, false);
        const bool yes = co_await asking;
        if (alive.expired() || !yes)
            co_return;
    }
    m_edits.clear();
    rebuild();
    // Emitted last, since whoever listens may delete the page. The edits are cleared before it, so
    // the page is no longer dirty when it is asked to close.
    emit closeRequested();
}

// ---- the screen

void WarehouseDocumentsPage::rebuild()
{
    // Draws the whole page from its state and can be called at any time. Code that changes m_data,
    // m_edits, m_saving or the chosen document calls it afterwards; nothing else brings the
    // widgets in line.
    m_progress->setRunning(m_loading || m_saving);
    m_back->setEnabled(!m_saving);
    // No refresh while there are edits: it would replace the stored characters under them, and the
    // edits were made against the old ones.
    m_refresh->setEnabled(!m_saving && !dirty());
    if (m_data.isEmpty()) {
        m_documentsMessage->setText(m_loading ? QStringLiteral("Učitavanje…") : QStringLiteral("Podešavanja nisu učitana."));
        m_documentsStack->setCurrentIndex(0);
        return;
    }
    m_documentsStack->setCurrentIndex(1);
    rebuildDocuments();
    rebuildPanel();
    // An open accounts dialog is connected to this signal and fills its grid again, so a statement
    // saved there appears in it without reopening.
    emit definitionsChanged();
}

void WarehouseDocumentsPage::rebuildDocuments()
{
    // One string holds the activity of all documents: the character at a document's `position` is
    // a space when it is off, and any other character means on.
    const QString flags = m_data.value(QStringLiteral("warehouse")).toObject().value(QStringLiteral("zirorac")).toString();
    QList<ZuvTableRow> shown;
    for (const QJsonValue& c : catalog()) {
        QVariantMap row = c.toObject().toVariantMap();
        row.insert(QStringLiteral("active"), warehouseSetupChar(flags, c.toObject().value(QStringLiteral("position")).toInt()) != u" ");
        shown.append(row);
    }
    // The grid keeps the callbacks beyond this call, so they hold the page weakly and test it each
    // time they run.
    QPointer<WarehouseDocumentsPage> self(this);
    ZuvTableConfig config;
    ZuvTableColumn active = column("active", "Akt.", 44);
    active.display = [](const ZuvTableRow& row) {
        return std::optional<QString>(row.value(QStringLiteral("active")).toBool() ? QStringLiteral("Da") : QStringLiteral("Ne"));
    };
    active.cellPainter = zuvCheckBoxCell(this, [](const ZuvTableRow& row) { return row.value(QStringLiteral("active")).toBool(); });
    active.align = Qt::AlignCenter;
    // The row is looked up in the catalogue by its code, since setActive() wants the catalogue
    // index. The new state is the opposite of the one the tapped row shows.
    active.onTap = [self](const ZuvTableRow& row) {
        if (!self)
            return;
        const QJsonArray c = self->catalog();
        for (int i = 0; i < c.size(); ++i) {
            if (text(c[i].toObject().value(QStringLiteral("code"))) == row.value(QStringLiteral("code")).toString()) {
                self->setActive(i, !row.value(QStringLiteral("active")).toBool());
                return;
            }
        }
    };
    config.columns = {active, column("name", "Dokument", 175), column("code", "Oznaka", 72)};
    config.rowActions = {};
    // Copying reads without changing anything and is offered always. Pasting replaces existing
    // rows and may add others, so it needs both rights.
    config.options = {
        ZuvTableOption{QStringLiteral("Kopiraj"), {}, {}, true, true, [](const ZuvTableRow&) { return std::optional<bool>(true); },
                       [self](ZuvTableRow row) -> QCoro::Task<void> {
                           if (self)
                               self->copySchema(QStringLiteral("document"), row);
                           co_return;
                       }},
        ZuvTableOption{QStringLiteral("Nalepi"), {}, {}, true, true,
                       [self](const ZuvTableRow&) { return std::optional<bool>(self && self->right("add") && self->right("edit")); },
                       [self](ZuvTableRow row) -> QCoro::Task<void> {
                           if (self) {
                               QCoro::Task<bool> pasting = self->pasteSchema(QStringLiteral("document"), row);
                               co_await pasting;
                           }
                       }}};
    // Once the key is a plain Space on a row not being edited it counts as handled, even with no
    // row selected, so the grid does nothing else with it. While a row is edited the key is left
    // to the text field.
    config.scanKeyHandler = [self](QKeyEvent* e) {
        // Space toggles the activity of the selected document.
        if (!self || e->type() != QEvent::KeyPress || e->key() != Qt::Key_Space || e->modifiers() != Qt::NoModifier
            || self->m_documents->isRowEditing())
            return false;
        const int i = self->m_documents->selectedIndex();
        const QJsonArray c = self->catalog();
        if (i >= 0 && i < c.size()) {
            // The flags are read from m_data at the moment of the key press. The string read at
            // the top of rebuildDocuments() belongs to the state this grid was built from.
            const QString flags = self->m_data.value(QStringLiteral("warehouse")).toObject().value(QStringLiteral("zirorac")).toString();
            self->setActive(i, warehouseSetupChar(flags, c[i].toObject().value(QStringLiteral("position")).toInt()) == u" ");
        }
        return true;
    };
    ZuvTableParams params;
    params.editable = false;
    params.selectedIndex = m_selectedDocument;
    params.onSaveRow = [](ZuvTableRow, ZuvTableRow) -> QCoro::Task<void> { co_return; };
    // The choice is put off to the next turn of the event loop because choose() rebuilds this very
    // grid, which must not happen inside its own callback. The comparison ends the round when a
    // rebuild merely restores the known selection.
    params.onSelectionChanged = [self](int i) {
        if (self && i != self->m_selectedDocument)
            QTimer::singleShot(0, self, [self, i] {
                if (self)
                    self->choose(i);
            });
    };
    m_documents->build(std::move(shown), std::move(config), std::move(params));
}

void WarehouseDocumentsPage::rebuildPanel()
{
    // An empty code also protects the lookup below: the catalogue is indexed without a further
    // check, which holds as a non-empty code comes from a valid index.
    if (documentCode().isEmpty()) {
        m_panelStack->setCurrentIndex(0);
        return;
    }
    m_panelStack->setCurrentIndex(1);
    const QJsonObject doc = catalog().at(m_selectedDocument).toObject();
    m_panelTitle->setText(text(doc.value(QStringLiteral("name"))) + QStringLiteral(" — oznaka ") + documentCode());
    m_accountsButton->setEnabled(!m_saving);
    rebuildOptions(QStringLiteral("fax"));
    rebuildOptions(QStringLiteral("tel"));
    rebuildHeaderSwitches();
    rebuildPositions();
    rebuildLines();
    // This line replaces any passing notice, such as the one after copying a schema. The notices
    // use that: their timers call rebuildPanel() to bring the normal text back.
    m_status->setText(dirty() ? QStringLiteral("Postoje nesnimljene izmene") : QStringLiteral("Podešavanja izabranog magacina i dokumenta"));
    m_discard->setEnabled(!m_saving && dirty());
    m_saveSettings->setEnabled(right("edit") && dirty());
}

// Replaces all option fields of one kind. Widgets are made anew and not updated, because labels,
// choices and enabling can all change with the data and with other options.
void WarehouseDocumentsPage::rebuildOptions(const QString& kind)
{
    QScrollArea* area = m_optionAreas.value(kind);
    // The scroll position is carried over to the new content, as a rebuild follows every single
    // choice and the list would otherwise jump to its top under the user.
    const int scrolled = area->verticalScrollBar()->value();
    // The entries of this kind go out first, so optionField() cannot return a field of the old
    // content. Those of the other kind stay, as their widgets are not replaced here.
    for (auto it = m_optionFields.begin(); it != m_optionFields.end();) {
        if (it.key().startsWith(kind + u':'))
            it = m_optionFields.erase(it);
        else
            ++it;
    }
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    // The groups set the order and the descriptors from the server decide what exists: a position
    // of a group without a descriptor is skipped.
    QHash<int, QJsonObject> descriptors;
    for (const QJsonValue& d : m_data.value(kind == u"fax" ? QStringLiteral("mag_fields") : QStringLiteral("item_fields")).toArray())
        descriptors.insert(d.toObject().value(QStringLiteral("position")).toInt(), d.toObject());
    QPointer<WarehouseDocumentsPage> self(this);
    for (const WarehouseOptionGroup& group : warehouseOptionGroups(kind)) {
        auto* box = new QGroupBox(group.title, content);
        auto* boxLayout = new QVBoxLayout(box);
        for (int position : group.positions) {
            if (!descriptors.contains(position))
                continue;
            const QJsonObject d = descriptors.value(position);
            const bool enabled = right("edit") && fieldEnabled(kind, position);
            const QString current = currentValue(kind, position);
            auto* line = new QHBoxLayout;
            auto* label = new QLabel(warehouseFieldLabel(kind, position, d.value(QStringLiteral("label")).toString()), box);
            label->setMinimumWidth(150);
            label->setMaximumWidth(340);
            label->setEnabled(enabled);
            line->addWidget(label, 43);
            auto* field = new QComboBox(box);
            field->setObjectName(QStringLiteral("option-%1-%2").arg(kind).arg(position));
            bool foreign = false;
            // Each distinct character of `choices` becomes one entry, so a repeated character
            // appears once. With choices "DPS" and a stored "X", an entry for "X" is put in front
            // of the three. Its data is an invalid QVariant, which the handler below recognises as
            // no choice at all.
            if (d.contains(QStringLiteral("choices"))) {
                QString seen;
                for (const QChar c : d.value(QStringLiteral("choices")).toString()) {
                    if (!seen.contains(c)) {
                        seen += c;
                        field->addItem(warehouseSetupLabel(kind, position, QString(c)), QString(c));
                    }
                }
                if (!seen.contains(current)) {
                    foreign = true;
                    field->insertItem(0, (current == u" " ? QStringLiteral("Prazno") : current) + QStringLiteral(" — postojeća oznaka"),
                                      QVariant());
                }
            } else {
                // An option without choices holds a group mark. Here it can be kept or cleared
                // with a space, but not set to a new mark.
                field->addItem(QStringLiteral("Bez grupe"), QStringLiteral(" "));
                if (current != u" ")
                    field->addItem(current + QStringLiteral(" — postojeća grupa"), current);
            }
            // A foreign value always stands at index 0. For the others findData() looks for the
            // stored character, and its -1 for "not found" is turned into the first entry.
            field->setCurrentIndex(foreign ? 0 : std::max(0, field->findData(current)));
            field->setEnabled(enabled);
            field->setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
            // `activated` comes just from the user's choice and not from setCurrentIndex() above,
            // so filling the field records no edit. The change itself waits for the next turn of
            // the event loop, because it rebuilds this content and the field is still inside its
            // own signal.
            connect(field, &QComboBox::activated, this, [self, field, kind, position](int index) {
                const QVariant value = field->itemData(index);
                // The kept foreign value changes nothing.
                if (self && value.isValid() && value.toString() != self->currentValue(kind, position)) {
                    QTimer::singleShot(0, self, [self, kind, position, value] {
                        if (self)
                            self->change(kind, position, value.toString());
                    });
                }
            });
            line->addWidget(field, 57);
            auto* fieldBox = new QVBoxLayout;
            fieldBox->addLayout(line);
            if (foreign && enabled) {
                auto* note = new QLabel(QStringLiteral("Postojeća oznaka ostaje sačuvana do izričitog izbora."), box);
                note->setWordWrap(true);
                note->setStyleSheet(QStringLiteral("color: #757575;"));
                zuvSetDesignFont(note, 13);
                fieldBox->addWidget(note);
            }
            boxLayout->addLayout(fieldBox);
            m_optionFields.insert(QStringLiteral("%1:%2").arg(kind).arg(position), field);
        }
        layout->addWidget(box);
    }
    layout->addStretch(1);
    // setWidget() would delete the previous widget at once. Taking it out first and using
    // deleteLater() lets a field that is still handling an event finish before it goes.
    QWidget* old = area->takeWidget();
    area->setWidget(content);
    if (old)
        old->deleteLater();
    area->verticalScrollBar()->setValue(scrolled);
}

// Draws the 15 switches for the header fields from the characters of "posta", one character a
// switch. A space means off, and any other character is shown as on.
void WarehouseDocumentsPage::rebuildHeaderSwitches()
{
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* intro = new QLabel(QStringLiteral("Polja zaglavlja određena firmom. Uključena polja koriste se za izabrani magacin i dokument."),
                             content);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    const QJsonArray labels = m_data.value(QStringLiteral("header_labels")).toArray();
    m_headerSwitches.clear();
    QPointer<WarehouseDocumentsPage> self(this);
    for (int n = 1; n <= 15; ++n) {
        // A label longer than four characters loses its first four: "0123Kupac" is shown as
        // "Kupac". A shorter one is shown whole, and a missing or blank one gets the general name,
        // so the switch can still be used.
        QString name = n - 1 < labels.size() ? labels[n - 1].toString() : QString();
        if (name.size() > 4)
            name = name.mid(4);
        if (name.trimmed().isEmpty())
            name = QStringLiteral("Neimenovano polje");
        auto* box = new QCheckBox(QStringLiteral("%1. %2").arg(n).arg(name), content);
        box->setChecked(currentValue(QStringLiteral("posta"), n) != u" ");
        box->setEnabled(right("edit"));
        // Connected after setChecked(), so showing the stored state records nothing. The edit does
        // not go through change(): switching on and off again leaves an entry in m_edits, and the
        // page stays dirty until the settings are saved or discarded.
        connect(box, &QCheckBox::toggled, this, [self, n](bool on) {
            if (!self)
                return;
            // A switch records what it shows, even when it equals the stored character.
            self->m_edits[QStringLiteral("posta")].insert(QString::number(n), on ? QStringLiteral("*") : QStringLiteral(" "));
            // rebuild() replaces the check box that is sending this signal, so it has to wait
            // until the signal is over.
            QTimer::singleShot(0, self, [self] {
                if (self)
                    self->rebuild();
            });
        });
        layout->addWidget(box);
        m_headerSwitches.append(box);
    }
    layout->addStretch(1);
    QWidget* old = m_headerArea->takeWidget();
    const int scrolled = m_headerArea->verticalScrollBar()->value();
    m_headerArea->setWidget(content);
    if (old)
        old->deleteLater();
    m_headerArea->verticalScrollBar()->setValue(scrolled);
}

// Fills the upper grid with the F rows of the chosen document. The row count goes to PostingGrids
// first, as the height of the grid follows from it.
void WarehouseDocumentsPage::rebuildPositions()
{
    QPointer<WarehouseDocumentsPage> self(this);
    QList<ZuvTableRow> shown;
    for (const QVariantMap& p : positions())
        shown.append(p);
    static_cast<PostingGrids*>(m_postingGrids)->setPositionCount(int(shown.size()));

    ZuvTableConfig config;
    ZuvTableColumn from = column("datum", "Datum od", 115, true);
    from.date = true;
    from.allowEmptyDate = true;
    ZuvTableColumn to = column("datum2", "Datum do", 115, true);
    to.date = true;
    to.allowEmptyDate = true;
    config.columns = {numberColumn("rbr", "R.br.", 44), column("naziv", "Uslov", 370, true), from, to};
    config.numberKey = QStringLiteral("rbr");
    config.allowInsert = right("add");
    config.allowDelete = right("delete");
    config.enterEditsRow = true;
    // A new position starts with a number above the highest one in the grid as it stands, unsaved
    // rows included, and with a condition of .T., the value new lines get too.
    config.newRowDefaults = [self] {
        ZuvTableRow row{{"rbr", self ? highestNumber(self->m_positionsGrid->rows()) + 1 : 1}, {"naziv", ".T."}, {"tel", "1"},
                        {"fax", "D"}, {"porez", 0}, {"adresa", ""}, {"datum", ""}, {"datum2", ""}};
        return row;
    };
    // The key differs by document, and the one of the lines grid by position as well, so what the
    // grid remembers under it is not mixed between them.
    config.memoryKey = documentCode() + QStringLiteral(":F:0");
    config.options = {
        ZuvTableOption{QStringLiteral("Kopiraj"), {}, {}, true, true, [](const ZuvTableRow&) { return std::optional<bool>(true); },
                       [self](ZuvTableRow row) -> QCoro::Task<void> {
                           if (self)
                               self->copySchema(QStringLiteral("position"), row);
                           co_return;
                       }},
        ZuvTableOption{QStringLiteral("Nalepi"), {}, {}, true, true,
                       [self](const ZuvTableRow&) { return std::optional<bool>(self && self->right("add") && self->right("edit")); },
                       [self](ZuvTableRow row) -> QCoro::Task<void> {
                           if (self) {
                               QCoro::Task<bool> pasting = self->pasteSchema(QStringLiteral("position"), row);
                               co_await pasting;
                           }
                       }}};
    ZuvTableParams params;
    params.focusNode = m_positionsFocus;
    params.editable = right("edit") || right("add");
    params.showActions = true;
    // The stored index may be -1 after a change of document. Showing row 0 then agrees with
    // selectedPosition(), which takes the first position in the same case.
    params.selectedIndex = std::max(0, m_selectedPositionIndex);
    // The index is stored at once, so a save started right away already names the new position.
    // Only the lines depend on it and are rebuilt, after the callback has ended; the positions
    // grid keeps its state.
    params.onSelectionChanged = [self](int i) {
        if (self && i != self->m_selectedPositionIndex) {
            self->m_selectedPositionIndex = i;
            QTimer::singleShot(0, self, [self] {
                if (self)
                    self->rebuildLines();
            });
        }
    };
    // The callback itself stores nothing. A new row reaches the server through the onSaveRow that
    // bindRuleGrid() sets.
    if (right("add"))
        params.onAdd = []() -> QCoro::Task<void> { co_return; };
    // The two grids act as neighbours for the keyboard: right goes from the positions to the
    // lines, and left in the lines grid comes back.
    params.onHorizontalArrow = [self](int direction) {
        if (self && direction > 0)
            self->m_linesFocus->requestFocus();
    };
    // Must come before build(), which takes config and params by move.
    bindRuleGrid(QStringLiteral("F"), config, params);
    m_positionsGrid->build(std::move(shown), std::move(config), std::move(params));
}

// Fills the lower grid with the posting lines of the chosen position. Without a position it is
// empty and takes no new rows, as a line is stored under a position's number.
void WarehouseDocumentsPage::rebuildLines()
{
    QPointer<WarehouseDocumentsPage> self(this);
    const std::optional<int> position = selectedPosition();
    QList<ZuvTableRow> shown;
    if (position) {
        for (const QVariantMap& l : linesOf(*position, false))
            shown.append(warehouseLineForEdit(l));
    }
    ZuvTableConfig config;
    ZuvTableColumn kind = choiceColumn("__tel1", "Mag", 65, warehouseLineKinds());
    ZuvTableColumn reference = column("porez", "Stav, Konto", 170, true);
    // The cell holds a number but shows the account found for it in the definition rows. It is
    // looked up at each display, so a changed account statement appears without the line being
    // saved again.
    reference.display = [self](const ZuvTableRow& row) {
        return std::optional<QString>(self ? warehousePostingAccount(row, self->rows()) : QString());
    };
    reference.align = Qt::AlignLeft | Qt::AlignVCenter;
    // Editing starts from the plain number, because it is the number and not the displayed account
    // that is stored.
    reference.editText = [](const QVariant& v) { return std::optional<QString>(warehousePostingInteger(v)); };
    // A returned text is the reason for refusing the value, and an empty answer accepts it. The
    // row is passed on as a copy, since checking may have to wait for the server.
    reference.onCommit = [self](ZuvTableRow& row, QString, QVariant value) -> QCoro::Task<std::optional<QString>> {
        if (!self)
            co_return std::nullopt;
        QCoro::Task<std::optional<QString>> checking = self->validateReference(row, value);
        const std::optional<QString> error = co_await checking;
        co_return error;
    };
    // The lookup depends on the kind of the line. K and P have none; S chooses from the service
    // taxes; any other kind opens the warehouse's account statements at the typed number and gives
    // back the number of the chosen one.
    reference.lookup = [self](QWidget* anchor, ZuvTableRow& row, QString, QString typed) -> QCoro::Task<ZuvLookupAnswer> {
        if (!self)
            co_return std::nullopt;
        const QChar k = warehouseLineKind(row);
        if (k == u'K' || k == u'P')
            co_return std::nullopt;
        if (k == u'S') {
            QCoro::Task<std::optional<QVariantMap>> picking
                = openSifarnikPicker(anchor, QStringLiteral("porez_usluge"), self->m_session, QStringLiteral("Porez na usluge"));
            const std::optional<QVariantMap> chosen = co_await picking;
            if (!chosen)
                co_return std::nullopt;
            co_return ZuvLookupResult::plain(chosen->value(QStringLiteral("__reference")));
        }
        QCoro::Task<std::optional<int>> picking = self->accountMap(true, warehousePostingInteger(typed).toInt());
        const std::optional<int> statement = co_await picking;
        if (!statement)
            co_return std::nullopt;
        co_return ZuvLookupResult::plain(*statement);
    };
    ZuvTableColumn side = choiceColumn("__fax1", "D/P/S", 90, warehouseLineFlags(1));
    side.display = [](const ZuvTableRow& row) { return std::optional<QString>(warehousePostingSide(row)); };
    ZuvTableColumn amount = column("adresa", "Iznos", 350, true);
    config.columns = {numberColumn("rbr", "R.br.", 44),
                      kind,
                      reference,
                      side,
                      amount,
                      column("naziv", "Uslov", 340, true),
                      choiceColumn("__fax2", "Nivo / storno", 120, warehouseLineFlags(2)),
                      choiceColumn("__fax3", "Plus/minus", 100, warehouseLineFlags(3)),
                      choiceColumn("__fax4", "Suban mag.", 100, warehouseLineFlags(4)),
                      choiceColumn("__fax5", "Vezni dok.", 100, warehouseLineFlags(5))};
    config.numberKey = QStringLiteral("rbr");
    config.allowInsert = right("add") && position.has_value();
    config.allowDelete = right("delete");
    config.enterEditsRow = true;
    config.verticalAllFields = true;
    config.newRowDefaults = [self] {
        ZuvTableRow row{{"rbr", self ? highestNumber(self->m_linesGrid->rows()) + 1 : 1},
                        {"naziv", ".T."},
                        {"tel", "1"},
                        {"fax", "D"},
                        {"porez", 0},
                        {"adresa", ""},
                        {"datum", ""},
                        {"datum2", ""},
                        {"__tel1", "1"},
                        {"__fax1", "D"},
                        {"__fax2", " "},
                        {"__fax3", " "},
                        {"__fax4", " "},
                        {"__fax5", " "}};
        return row;
    };
    // 0 stands for "no position", so the key can be formed for the empty grid too.
    config.memoryKey = documentCode() + QStringLiteral(":G:") + QString::number(position.value_or(0));
    auto signEnabled = [self](const ZuvTableRow&) { return std::optional<bool>(self && self->right("edit")); };
    // Both options give the opposite amount expression, the first for the row it is called on, the
    // second for all lines of the position. They are bound to the `adresa` column, where the
    // amount is.
    config.options = {
        ZuvTableOption{QStringLiteral("Promeni znak u redu"), {}, {QStringLiteral("adresa")}, true, true, signEnabled,
                       [self](ZuvTableRow row) -> QCoro::Task<void> {
                           if (self) {
                               QCoro::Task<bool> changing = self->changeAmountSign({row});
                               co_await changing;
                           }
                       }},
        ZuvTableOption{QStringLiteral("Promeni znak u celoj koloni"), {}, {QStringLiteral("adresa")}, true, false, signEnabled,
                       [self](ZuvTableRow) -> QCoro::Task<void> {
                           if (!self)
                               co_return;
                           // Asked for again at the time of the call: the position can have
                           // changed since the grid was built, and this name hides the outer one
                           // on purpose of the current value.
                           const std::optional<int> position = self->selectedPosition();
                           if (!position)
                               co_return;
                           // The lines are collected before the question, so the number the user
                           // confirms is the number of lines that will be sent, even if the data
                           // changes while the dialog is open.
                           const QList<QVariantMap> lines = self->linesOf(*position, true);
                           QCoro::Task<bool> asking = ZuvConfirmDialog::ask(
                               self, QStringLiteral("Promena znaka\nPromeniti znak u svih %1 stavova izabrane pozicije?").arg(lines.size()),
                               false);
                           const bool yes = co_await asking;
                           if (self && yes) {
                               QCoro::Task<bool> changing = self->changeAmountSign(lines);
                               co_await changing;
                           }
                       }}};
    ZuvTableParams params;
    params.focusNode = m_linesFocus;
    params.editable = right("edit") || right("add");
    params.showActions = true;
    params.selectedIndex = 0;
    if (right("add") && position)
        params.onAdd = []() -> QCoro::Task<void> { co_return; };
    params.onHorizontalArrow = [self](int direction) {
        if (self && direction < 0)
            self->m_positionsFocus->requestFocus();
    };
    bindRuleGrid(QStringLiteral("G"), config, params);
    m_linesGrid->build(std::move(shown), std::move(config), std::move(params));
}

// ---- positions, lines and statements

// What the three grids of definition rows share: who may change which row, and that every save
// and delete is one write whose refusal the grid shows and keeps the row in edit.
void WarehouseDocumentsPage::bindRuleGrid(const QString& type, ZuvTableConfig& config, ZuvTableParams& params)
{
    QPointer<WarehouseDocumentsPage> self(this);
    config.rowEditable = [self](const ZuvTableRow& row) {
        // A row not yet stored carries the create mode key and needs the right to add; an existing
        // one needs the right to edit. A user with just one of them can therefore use the grid for
        // that part.
        const bool created = row.contains(kZuvCreateMode);
        return std::optional<bool>(self && (created ? self->right("add") : self->right("edit")));
    };
    config.rowDeletable = [self](const ZuvTableRow&) { return std::optional<bool>(self && self->right("delete")); };
    // The exception is how a refusal reaches the grid. save() has put the reason into m_error,
    // which is read here right after the wait; if the page is gone there is no text to give.
    params.onSaveRow = [self, type](ZuvTableRow stored, ZuvTableRow edited) -> QCoro::Task<void> {
        if (!self)
            co_return;
        QCoro::Task<bool> saving = self->saveRule(type, stored, edited);
        const bool saved = co_await saving;
        if (!saved)
            throw AppError(self ? self->m_error : QString());
    };
    params.onDeleteRow = [self, type](ZuvTableRow row) -> QCoro::Task<void> {
        if (!self)
            co_return;
        QCoro::Task<bool> deleting = self->deleteRule(type, row);
        const bool deleted = co_await deleting;
        if (!deleted)
            throw AppError(self ? self->m_error : QString());
    };
}

// The stored row gives the identity, `auto`, and tells whether the new row is to be inserted; the
// edited one gives the values. The number of the chosen position goes along and is null when there
// is none.
QCoro::Task<bool> WarehouseDocumentsPage::saveRule(QString type, QVariantMap row, QVariantMap edited)
{
    const QVariantMap copy = warehouseRuleToSave(type, row, edited);
    const std::optional<int> position = selectedPosition();
    QCoro::Task<bool> saving = save(QJsonObject{{"action", "rule_save"},
                                                {"type", type},
                                                {"auto", QJsonValue::fromVariant(row.value(QStringLiteral("auto")))},
                                                {"position", position ? QJsonValue(*position) : QJsonValue()},
                                                {"insert", row.value(kZuvCreateMode).toString() == u"insert"},
                                                {"row", QJsonObject::fromVariantMap(copy)}});
    const bool saved = co_await saving;
    co_return saved;
}

// Statements of type K belong to the warehouse as a whole, so no position is sent for them; for
// the other types the chosen one goes along.
QCoro::Task<bool> WarehouseDocumentsPage::deleteRule(QString type, QVariantMap row)
{
    QJsonObject body{{"action", "rule_delete"}, {"type", type}, {"auto", QJsonValue::fromVariant(row.value(QStringLiteral("auto")))}};
    if (type != u"K") {
        const std::optional<int> position = selectedPosition();
        body.insert(QStringLiteral("position"), position ? QJsonValue(*position) : QJsonValue());
    }
    QCoro::Task<bool> saving = save(body);
    const bool saved = co_await saving;
    co_return saved;
}

// All lines go out in a single write, each named by its `auto`, so there is one answer and one
// refresh for the whole column. An empty list writes nothing and gives false.
QCoro::Task<bool> WarehouseDocumentsPage::changeAmountSign(QList<QVariantMap> lines)
{
    if (lines.isEmpty())
        co_return false;
    QJsonArray changes;
    for (const QVariantMap& l : lines)
        changes.append(QJsonObject{{"auto", QJsonValue::fromVariant(l.value(QStringLiteral("auto")))},
                                   {"expression", warehouseOppositeAmount(l.value(QStringLiteral("adresa")).toString())}});
    QCoro::Task<bool> saving = save(QJsonObject{{"action", "amount_sign"}, {"changes", changes}});
    const bool saved = co_await saving;
    co_return saved;
}

// Checks the number typed into "Stav, Konto" and returns the reason for refusing it, or nothing
// when it is accepted. Lines of kind S need the list of service taxes, which is read at the first
// such line and kept in m_serviceTaxReferences.
QCoro::Task<std::optional<QString>> WarehouseDocumentsPage::validateReference(QVariantMap line, QVariant value)
{
    const std::weak_ptr<bool> alive = m_alive;
    if (warehouseLineKind(line) == u'S' && !m_serviceTaxReferences) {
        // Fetched once per page: the service taxes a line of kind S may name.
        const std::optional<QString> plain = warehouseReferenceError(line, value, rows(), nullptr);
        // What can be refused without the list is refused here, with no need to ask the server.
        if (plain)
            co_return plain;
        QFuture<QJsonObject> reply = warehouseExchange(m_session, "GET", QStringLiteral("/sifarnici"),
                                                       {{QStringLiteral("firm_id"), m_session.firmId()},
                                                        {QStringLiteral("pos_god"), m_session.displayPosGod()},
                                                        {QStringLiteral("table"), QStringLiteral("S_SS")}},
                                                       {});
        QCoro::Task<std::pair<QJsonObject, std::exception_ptr>> waiting = posting_ui::outcomeOf(reply);
        const std::pair<QJsonObject, std::exception_ptr> outcome = co_await waiting;
        if (alive.expired())
            co_return std::nullopt;
        // A check that could not be made counts as a refusal. The list stays unset, so the next
        // attempt asks the server again.
        if (outcome.second)
            co_return QStringLiteral("Nije moguće proveriti porez na usluge: ") + posting_ui::failureText(outcome.second);
        QSet<qint64> references;
        for (const QJsonValue& r : outcome.first.value(QStringLiteral("data")).toArray()) {
            const QJsonObject o = r.toObject();
            // `__reference` is used when the row has it, and `sifra` otherwise. Both a JSON number
            // 12 and a text " 12 " give 12; a text that is not a number is left out of the set.
            const QJsonValue ref = o.contains(QStringLiteral("__reference")) ? o.value(QStringLiteral("__reference"))
                                                                           : o.value(QStringLiteral("sifra"));
            bool ok = false;
            const double n = ref.isDouble() ? ref.toDouble() : ref.toString().trimmed().toDouble(&ok);
            if (ref.isDouble() || ok)
                references.insert(qint64(n));
        }
        m_serviceTaxReferences = references;
    }
    // Other kinds of line are checked with whatever is there, a null pointer if the list has not
    // been read, since they are compared with the definition rows.
    co_return warehouseReferenceError(line, value, rows(), m_serviceTaxReferences ? &*m_serviceTaxReferences : nullptr);
}

// Opens the account statements of the warehouse. Without `pick` it is for editing and returns
// nothing; with it, activating a row closes the dialog and returns that row's number.
// initialStatement selects the row to start on, and a number that is not found leaves the first
// row selected.
QCoro::Task<std::optional<int>> WarehouseDocumentsPage::accountMap(bool pick, std::optional<int> initialStatement)
{
    QPointer<WarehouseDocumentsPage> self(this);
    QPointer<ZuvTable> grid;
    std::function<void()> refill;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [&](ZuvDialogSurface* s) -> QWidget* {
        auto* box = new QFrame;
        box->setObjectName(QStringLiteral("warehouse-accounts"));
        box->setProperty("zuvDialogCard", true);
        box->setAutoFillBackground(true);
        box->setFrameShape(QFrame::StyledPanel);
        warehouseFitInWindow(box, QSize(850, 520));
        auto* layout = new QVBoxLayout(box);
        auto* title = new QLabel(QStringLiteral("Konta vezana za magacin"), box);
        title->setStyleSheet(QStringLiteral("font-weight: 600;"));
        zuvSetDesignFont(title, 17);
        auto* titleRow = new QHBoxLayout;
        titleRow->addWidget(title, 1);
        titleRow->addWidget(warehouseHelp(box, QStringLiteral("warehouse.documents"), QStringLiteral("Konta magacina i specijalne oznake"),
                                          m_session, 30));
        layout->addLayout(titleRow);
        grid = new ZuvTable(box);
        layout->addWidget(grid, 1);
        auto* close = new QPushButton(QStringLiteral("Zatvori"), box);
        layout->addWidget(close, 0, Qt::AlignRight);
        // Finishing without a value gives an invalid QVariant, which the end of this function
        // turns into "nothing chosen".
        connect(close, &QPushButton::clicked, s, [s] { s->finish(); });
        QPointer<ZuvDialogSurface> surfaceRef(s);
        QPointer<ZuvTable> gridRef(grid);
        // Shared by pointer because `refill` is copied into the signal connection below: the copy
        // has to know that the first filling has already happened.
        auto first = std::make_shared<bool>(true);
        refill = [self, gridRef, surfaceRef, pick, initialStatement, first] {
            if (!self || !gridRef)
                return;
            QList<ZuvTableRow> shown;
            int selected = 0;
            for (const QJsonValue& r : self->rows()) {
                const QJsonObject o = r.toObject();
                if (o.value(QStringLiteral("tip")).toString() != u"K")
                    continue;
                // The initial statement counts for the first filling alone. Later ones keep the
                // selection the grid has, so saving a row does not throw the user back to the
                // start.
                if (*first && initialStatement && warehousePostingInteger(o.value(QStringLiteral("rbr")).toVariant()).toInt() == *initialStatement)
                    selected = int(shown.size());
                shown.append(o.toVariantMap());
            }
            const int keep = *first ? selected : gridRef->selectedIndex();
            *first = false;
            ZuvTableConfig config;
            ZuvTableColumn konto = column("konto_k", "Konto / simbol", 160, true);
            konto.specialMarks = warehouseSpecialMarks();
            konto.lookup = [self](QWidget* anchor, ZuvTableRow&, QString, QString typed) -> QCoro::Task<ZuvLookupAnswer> {
                if (!self)
                    co_return std::nullopt;
                ZuvSifarnikPickerOptions options;
                options.initialCode = typed;
                QCoro::Task<std::optional<QVariantMap>> picking
                    = openSifarnikPicker(anchor, QStringLiteral("konta"), self->m_session, QStringLiteral("Kontni plan"), options);
                const std::optional<QVariantMap> chosen = co_await picking;
                if (!chosen)
                    co_return std::nullopt;
                // The chosen account may carry its code under a lower or an upper case key, so
                // both are tried.
                const QString code = chosen->contains(QStringLiteral("sifra")) ? chosen->value(QStringLiteral("sifra")).toString()
                                                                               : chosen->value(QStringLiteral("SIFRA")).toString();
                co_return ZuvLookupResult::plain(code);
            };
            config.columns = {numberColumn("rbr", "Stav", 50), konto, column("naziv", "Opis", 420, true)};
            config.numberKey = QStringLiteral("rbr");
            config.allowInsert = self->right("add");
            config.allowDelete = self->right("delete");
            // When picking, Enter must not start editing, because activating a row is what makes
            // the choice.
            config.enterEditsRow = !pick;
            config.verticalNewRows = true;
            config.newRowDefaults = [gridRef] {
                return ZuvTableRow{{"rbr", gridRef ? highestNumber(gridRef->rows()) + 1 : 1}, {"konto_k", ""}, {"naziv", ""}};
            };
            ZuvTableParams params;
            params.editable = self->right("edit") || self->right("add");
            params.showActions = true;
            params.selectedIndex = keep;
            if (self->right("add"))
                params.onAdd = []() -> QCoro::Task<void> { co_return; };
            if (pick) {
                // The number is read from the grid's rows at the moment of activation, with the
                // index checked, since the rows may have been filled again after this callback was
                // made.
                params.onActivate = [gridRef, surfaceRef](int index) {
                    if (gridRef && surfaceRef && index >= 0 && index < gridRef->rows().size())
                        surfaceRef->finish(warehousePostingInteger(gridRef->rows()[index].value(QStringLiteral("rbr"))).toInt());
                };
            }
            self->bindRuleGrid(QStringLiteral("K"), config, params);
            gridRef->build(std::move(shown), std::move(config), std::move(params));
        };
        refill();
        box->installEventFilter(new FocusWhenShown(grid, box));
        return box;
    });
    // Every reload of the definitions shows in the open dialog at once.
    const QMetaObject::Connection reloads = connect(this, &WarehouseDocumentsPage::definitionsChanged, grid, refill);
    QCoro::Task<QVariant> waiting = zuvDialogResult(surface);
    const QVariant result = co_await waiting;
    if (self)
        disconnect(reloads);
    if (!pick || !result.isValid())
        co_return std::nullopt;
    co_return result.toInt();
}

// ---- the schema clipboard

void WarehouseDocumentsPage::copySchema(const QString& scope, const QVariantMap& row)
{
    // The copy is made from the stored rows, so unsaved option changes would be missing from it
    // without notice.
    if (dirty()) {
        setError(kDirtyMessage);
        return;
    }
    const bool document = scope == u"document";
    const QString code = document ? row.value(QStringLiteral("code")).toString() : documentCode();
    const QString key = m_sifra + code;
    const int number = warehousePostingInteger(row.value(QStringLiteral("rbr"))).toInt();
    // The number is padded to three places: position 5 of "12PRI" has lines under "12PRI  5". The
    // comparison below is for equality, so the padding must match the stored key.
    const QString lineKey = key + QString::number(number).rightJustified(3, u' ');
    QJsonArray taken;
    QSet<int> statements;
    for (const QJsonValue& r : rows()) {
        const QJsonObject o = r.toObject();
        const QString tip = o.value(QStringLiteral("tip")).toString();
        const QString sifra = o.value(QStringLiteral("sifra")).toString();
        if (!sifra.startsWith(key))
            continue;
        // A document takes its options, all positions and all lines. A position takes its own F
        // row, found by number, and the G rows with exactly its key; the document's D row stays
        // out.
        const bool take = document ? (tip == u"D" || tip == u"F" || tip == u"G")
                                   : ((tip == u"F" && warehousePostingInteger(o.value(QStringLiteral("rbr")).toVariant()).toInt() == number)
                                      || (tip == u"G" && sifra == lineKey));
        if (!take)
            continue;
        QJsonObject copy = o;
        copy.insert(QStringLiteral("rbr"), warehousePostingInteger(o.value(QStringLiteral("rbr")).toVariant()).toInt());
        taken.append(copy);
        // A line whose kind is not K, P or S names an account statement by number in `porez`. The
        // numbers are gathered in a set, so a statement used by many lines is copied once for each
        // K row.
        if (tip == u"G" && !QStringLiteral("KPS").contains(warehouseSetupChar(o.value(QStringLiteral("tel")).toString(), 1)))
            statements.insert(warehousePostingInteger(o.value(QStringLiteral("porez")).toVariant()).toInt());
    }
    // Statements do not carry the document in their key, so the first loop cannot pick them up.
    // This second pass adds the ones that the taken lines name.
    for (const QJsonValue& r : rows()) {
        const QJsonObject o = r.toObject();
        if (o.value(QStringLiteral("tip")).toString() == u"K"
            && statements.contains(warehousePostingInteger(o.value(QStringLiteral("rbr")).toVariant()).toInt())) {
            QJsonObject copy = o;
            copy.insert(QStringLiteral("rbr"), warehousePostingInteger(o.value(QStringLiteral("rbr")).toVariant()).toInt());
            taken.append(copy);
        }
    }
    if (taken.isEmpty()) {
        setError(QStringLiteral("Izabrana šema je prazna."));
        return;
    }
    const QJsonObject schema{{"format", kSchemaFormat}, {"version", 1}, {"scope", scope}, {"key", key}, {"rows", taken}};
    QGuiApplication::clipboard()->setText(QString::fromUtf8(QJsonDocument(schema).toJson(QJsonDocument::Compact)));
    m_status->setText(QStringLiteral("Šema je kopirana u clipboard."));
    QPointer<WarehouseDocumentsPage> self(this);
    QTimer::singleShot(4000, this, [self] {
        if (self)
            self->rebuildPanel();
    });
}

// Replaces a document or a position by the schema on the clipboard, after asking. `row` is the
// target and is held by value, because the grid it came from is rebuilt while this waits.
QCoro::Task<bool> WarehouseDocumentsPage::pasteSchema(QString scope, QVariantMap row)
{
    const std::weak_ptr<bool> alive = m_alive;
    if (dirty()) {
        setError(kDirtyMessage);
        co_return false;
    }
    const QString clip = QGuiApplication::clipboard()->text();
    // Tested before parsing, so a huge text that has nothing to do with a schema costs no time.
    if (clip.isEmpty() || clip.size() > 1000000) {
        setError(QStringLiteral("Clipboard ne sadrži podržanu šemu."));
        co_return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(clip.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        setError(parseError.errorString());
        co_return false;
    }
    const QJsonObject schema = doc.object();
    // The scope must match too: a copied position cannot be pasted over a document, nor the other
    // way round.
    if (!doc.isObject() || schema.value(QStringLiteral("format")).toString() != kSchemaFormat
        || schema.value(QStringLiteral("version")).toInt() != 1 || schema.value(QStringLiteral("scope")).toString() != scope
        || !schema.value(QStringLiteral("rows")).isArray()) {
        setError(QStringLiteral("Clipboard sadrži drugu vrstu šeme."));
        co_return false;
    }
    const bool document = scope == u"document";
    const QString target = document ? QStringLiteral("dokument ") + row.value(QStringLiteral("name")).toString() + QStringLiteral(" — ")
                                          + row.value(QStringLiteral("code")).toString()
                                    : QStringLiteral("poziciju ") + warehousePostingInteger(row.value(QStringLiteral("rbr")))
                                          + QStringLiteral(" dokumenta ") + documentCode();
    // Counted just for the question, so the user sees how many positions and lines will come in.
    int f = 0, g = 0;
    for (const QJsonValue& r : schema.value(QStringLiteral("rows")).toArray()) {
        f += r.toObject().value(QStringLiteral("tip")).toString() == u"F" ? 1 : 0;
        g += r.toObject().value(QStringLiteral("tip")).toString() == u"G" ? 1 : 0;
    }
    QCoro::Task<bool> asking = ZuvConfirmDialog::ask(
        this,
        QStringLiteral("Nalepi šemu?\nZameniti %1 u magacinu %2?\nPrenosi se %3 pozicija i %4 stavova. Postojeća konta magacina ostaju sačuvana.")
            .arg(target, m_sifra.trimmed())
            .arg(f)
            .arg(g),
        false);
    const bool yes = co_await asking;
    if (alive.expired() || !yes)
        co_return false;
    // `document` is sent explicitly, as the paste may go to a row other than the chosen one. A
    // null position means the whole document, and the schema is passed on as it was read.
    QCoro::Task<bool> saving = save(QJsonObject{
        {"action", "paste_schema"},
        {"document", document ? row.value(QStringLiteral("code")).toString() : documentCode()},
        {"position", document ? QJsonValue() : QJsonValue(warehousePostingInteger(row.value(QStringLiteral("rbr"))).toInt())},
        {"payload", schema}});
    const bool saved = co_await saving;
    co_return saved;
}

// ---- relation files and tax formulas

QCoro::Task<void> WarehouseDocumentsPage::relationsAction(QString value)
{
    if (value != u"tax" && !right("edit"))
        co_return;
    // Loading relations rebuilds the grids from fresh data, which would drop a row still being
    // edited as well as pending option changes.
    if (dirty() || ZuvTable::anyEditing()) {
        setError(QStringLiteral("Prvo snimite/odbacite podešavanja i završite unos u tabeli."));
        co_return;
    }
    const std::weak_ptr<bool> alive = m_alive;
    QPointer<WarehouseDocumentsPage> self(this);
    const WarehouseRelationsApi api(m_session);
    std::exception_ptr failure;
    // A failure of any of the three actions ends up in one place: it is kept here and shown at the
    // end, once it is known that the page still exists.
    try {
        if (value == u"tax") {
            ZuvDialogOptions options;
            options.helpId = QStringLiteral("warehouse.tax_formulas");
            QPointer<ZuvDialogSurface> surface = showZuvDialog(
                this,
                [&](ZuvDialogSurface* s) -> QWidget* {
                    auto* dialog = new WarehouseTaxFormulasDialog(api, m_sifra);
                    connect(dialog, &WarehouseTaxFormulasDialog::closed, s, [s] { s->finish(); });
                    return dialog;
                },
                options);
            QCoro::Task<QVariant> waiting = zuvDialogResult(surface);
            co_await waiting;
        } else {
            // After a load the page shows the loaded relations and the local code lists follow.
            auto afterLoad = [self]() -> QCoro::Task<void> {
                if (!self)
                    co_return;
                QCoro::Task<void> reading = self->load();
                co_await reading;
                const QStringList tables = {QStringLiteral("s_mag"), QStringLiteral("s_mag_d")};
                for (const QString& table : tables) {
                    if (self)
                        SifarnikRepository(self->m_session).syncTable(table, true);
                }
            };
            // Shows a short message in the status line for four seconds; rebuildPanel() then
            // restores the usual text, and any other rebuild meanwhile does so sooner.
            auto notice = [self](const QString& text) {
                if (!self)
                    return;
                self->m_status->setText(text);
                QTimer::singleShot(4000, self, [self] {
                    if (self)
                        self->rebuildPanel();
                });
            };
            QCoro::Task<void> exchange
                = showWarehouseRelationsFiles(this, api, QStringLiteral("REL"), afterLoad, value == u"save", m_sifra, notice);
            co_await exchange;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive.expired() && failure)
        setError(posting_ui::failureText(failure));
}

} // namespace zuv

namespace zuv {

// The page is made without a parent, so the caller has to place it in a parent or delete it.
// `done` may be empty; it is called when the user leaves the page, after unsaved changes were
// dealt with.
SifarnikWarehousePageBuilder warehouseDocumentsPageBuilder()
{
    return [](const AppSession& session, const QVariantMap& warehouse, std::function<void()> done) -> QWidget* {
        auto* page = new WarehouseDocumentsPage(session, warehouse);
        QObject::connect(page, &WarehouseDocumentsPage::closeRequested, page, [done = std::move(done)] {
            if (done)
                done();
        });
        return page;
    };
}

} // namespace zuv
