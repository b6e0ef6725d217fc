/*
 * Keeps interest calculations and their changes in two grids, fills them from the ledger through a
 * dialog, and opens the computed report. A write starts in a grid callback or the dialog's result,
 * is posted through m_api as a JSON body, and is followed by a fresh read from the server. The
 * grids are views: rebuild() makes both anew from m_headers, m_entries and the flags m_busy,
 * m_loadingEntries and m_entryEditing, so state has to change before it is called. Coroutines take
 * m_alive, or a QPointer in the dialog, before waiting and test it before they touch the object
 * again.
 */
#include "finance/ios/fin_interest_page.h"

#include "finance/ios/fin_generic_report_page.h"
#include "finance/ios/fin_report_action_bar.h"

#include "code_lists/common/zuv_code_list_field.h"
#include "finance/reports/fin_report_pages.h"
#include "platform/app_error.h"
#include "platform/decimal/zuv_decimal.h"
#include "platform/zuv_date_display.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_dialog_size.h"
#include "ui/desktop/zuv_navigation_registry.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_window_navigator.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_check_cell.h"
#include "ui/widgets/zuv_focus_keeper.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_icon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace zuv {

// Answers an empty text when the rate fits the kind of interest, else the message to show. With
// `vrsta` "1" the value has to be the code of a loaded rate list; with any other kind it has to be
// a number above zero, so "8,5" passes while "0" and "-2" do not. With no rate lists loaded, each
// value of kind "1" is refused.
QString finInterestRateCheck(const QString& vrsta, const QString& value, const QList<QJsonObject>& rateLists)
{
    if (vrsta == u"1") {
        // Compared as text, so a list code that came as the number 3 matches the cell's "3".
        for (const QJsonObject& r : rateLists)
            if (finJsonText(r.value(QStringLiteral("SIFRA"))) == value)
                return {};
        return QStringLiteral("Izaberite kamatnu listu.");
    }
    try {
        // A comma is accepted as the decimal sign: "8,5" is parsed as "8.5". The replacement works
        // on a copy, the caller's text stays as typed.
        if (ZuvDecimal::parse(QString(value).replace(u',', u'.').trimmed()).sign() > 0)
            return {};
    } catch (const AppError&) {
        // no number: the message below
    }
    return QStringLiteral("Kamatna stopa mora biti pozitivna.");
}

// Strips the keys the grid and this page add for their own use before a row is sent. A row with
// BROJ, IZNOS and `__INTEREST_BROJ` leaves with BROJ and IZNOS; what the prefixes hide is read
// from the full row by saveHeader() and saveEntry().
QJsonObject finInterestValues(const QJsonObject& row)
{
    QJsonObject out;
    for (auto it = row.begin(); it != row.end(); ++it)
        if (!it.key().startsWith(QStringLiteral("__ZUV_")) && !it.key().startsWith(QStringLiteral("__INTEREST_")))
            out.insert(it.key(), it.value());
    return out;
}


namespace {

ZuvTableRow toRow(const QJsonObject& object)
{
    // A JSON null stays in the row as a null value under its key, so contains() alone does not
    // tell whether a field is filled.
    return ZuvTableRow(object.toVariantMap());
}

// Dates the grid writes are already dd.MM.yyyy text; a QDate is written the same way.
QJsonObject toJson(const ZuvTableRow& row)
{
    QJsonObject object;
    for (auto it = row.begin(); it != row.end(); ++it) {
        // QJsonValue::fromVariant would write a QDate in ISO form, so 5 March 2024 would go out as
        // "2024-03-05" beside other dates written "05.03.2024".
        if (it.value().typeId() == QMetaType::QDate)
            object.insert(it.key(), it.value().toDate().toString(QStringLiteral("dd.MM.yyyy")));
        else
            object.insert(it.key(), QJsonValue::fromVariant(it.value()));
    }
    return object;
}

QString today()
{
    return QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
}

// The base of the other column helpers, which change single properties of what it returns; a
// column is therefore editable unless its caller says otherwise. Keys are plain ASCII, while
// titles carry Serbian letters and need UTF-8.
ZuvTableColumn textColumn(const char* key, const char* title, double width)
{
    ZuvTableColumn c;
    c.key = QLatin1StringView(key);
    c.title = QString::fromUtf8(title);
    c.width = width;
    c.editable = true;
    return c;
}

ZuvTableColumn dateColumn(const char* key, const char* title)
{
    ZuvTableColumn c = textColumn(key, title, 120);
    c.date = true;
    // The key is copied for the display function, which outlives this local column.
    const QString k = c.key;
    c.display = [k](const ZuvTableRow& row) -> std::optional<QString> { return zuvDateOnly(row.value(k)); };
    return c;
}

// The row holds the short code and the grid offers the text: "P" is stored where "Proporcionalni"
// is shown. Code that tests VRSTA, METOD or DP has to compare the codes.
ZuvTableColumn choiceColumn(const char* key, const char* title, double width, ZuvOrderedTexts choices)
{
    ZuvTableColumn c = textColumn(key, title, width);
    c.choices = std::move(choices);
    return c;
}

ZuvTableColumn numberColumn(const char* key, const char* title)
{
    ZuvTableColumn c = textColumn(key, title, 120);
    c.numeric = true;
    c.align = Qt::AlignRight | Qt::AlignVCenter;
    const QString k = c.key;
    c.display = [k](const ZuvTableRow& row) -> std::optional<QString> {
        // The key handed over is fixed and not the column's own, because finGenericCell() picks
        // its format by key: one beginning "dat" would be shown as a date, and "dana" or "period"
        // without decimals.
        return finGenericCell(QJsonObject{{"key", "iznos"}, {"numeric", true}}, QJsonValue::fromVariant(row.value(k)));
    };
    return c;
}

ZuvTableColumn flagColumn(const char* key, const char* title)
{
    ZuvTableColumn c = textColumn(key, title, 120);
    c.logical = true;
    return c;
}

// What a dialog leaves of its window's width beside it: its own margins and the surface's.
constexpr double kWindowMargin = 96;
const ZuvDialogSizeRule kRateListRule{.widthMargin = kWindowMargin, .maxWidth = 700};

// The create mark has to hold a value: a row that merely has the key with null counts as stored.
bool isNew(const ZuvTableRow& row)
{
    return row.contains(kZuvCreateMode) && !row.value(kZuvCreateMode).isNull();
}

} // namespace

// ---- the page ----

FinInterestPage::FinInterestPage(AppSession session, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_api(m_session)
    , m_headerController(new ZuvTableController(this))
    , m_entryController(new ZuvTableController(this))
    , m_alive(std::make_shared<bool>(true))
{
    setObjectName(QStringLiteral("finInterestPage"));
    setWindowTitle(QStringLiteral("Obračun kamate"));
    auto* column = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Obračun kamate"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    m_calculate = new QPushButton(QStringLiteral("Izradi obračun"), this);
    m_calculate->setIcon(zuvIcon(ZuvIcon::Calculator));
    m_calculate->setObjectName(QStringLiteral("interestCalculate"));
    m_generate = new QPushButton(QStringLiteral("Dodaj finansijske promene"), this);
    m_generate->setObjectName(QStringLiteral("interestGenerate"));
    m_refresh = new QPushButton(QStringLiteral("Osveži"), this);
    m_decimalsBox = new QComboBox(this);
    m_decimalsBox->setObjectName(QStringLiteral("interestDecimals"));
    m_decimalsBox->setToolTip(QStringLiteral("Decimale obračuna"));
    m_decimalsBox->setFixedWidth(180);
    for (int d = 0; d <= 6; ++d)
        m_decimalsBox->addItem(QStringLiteral("Decimale obračuna: %1").arg(d), d);
    // The index can stand for the number of decimals because the items 0 to 6 were added in that
    // order.
    m_decimalsBox->setCurrentIndex(m_decimals);
    // `activated` is sent for the user's choices alone, so the setCurrentIndex() inside
    // setDecimals() does not come back here.
    connect(m_decimalsBox, &QComboBox::activated, this, [this](int i) { setDecimals(i); });
    // The page's way out beside Esc, as on the report it opens.
    auto* exit = new QPushButton(QStringLiteral("Izlaz"), this);
    exit->setObjectName(QStringLiteral("interestExit"));
    // A running operation holds the page open; the press is ignored until m_busy is off again.
    connect(exit, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            zuvClosePage(this);
    });
    m_actions = new FinReportActionBar(m_calculate, {m_generate, m_refresh, m_decimalsBox, exit}, this);
    column->addWidget(m_actions);
    // The returned task is dropped here. A QCoro task starts at once and runs on without being
    // awaited, so nobody would receive its exception: calculate(), fromLedger() and reload() turn
    // request errors into m_message themselves.
    connect(m_calculate, &QPushButton::clicked, this, [this] { calculate(); });
    connect(m_generate, &QPushButton::clicked, this, [this] { fromLedger(true); });
    connect(m_refresh, &QPushButton::clicked, this, [this] { refresh(); });
    m_progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
    m_progress->setObjectName(QStringLiteral("interestBusy"));
    column->addWidget(m_progress);
    m_messageLine = new QLabel(this);
    m_messageLine->setObjectName(QStringLiteral("interestMessage"));
    m_messageLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_messageLine->setWordWrap(true);
    column->addWidget(m_messageLine);
    column->addWidget(new QLabel(QStringLiteral("Kamatni obračuni — dvoklik / Shift+Enter izmena svih parametara"), this));
    m_headerGrid = new ZuvTable(this);
    m_headerGrid->setObjectName(QStringLiteral("interestHeaders"));
    column->addWidget(m_headerGrid);
    m_entriesBar = new QHBoxLayout;
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("interestCaption"));
    m_addEntries = new QPushButton(QStringLiteral("Dodaj analitičke promene"), this);
    m_addEntries->setObjectName(QStringLiteral("interestAddEntries"));
    connect(m_addEntries, &QPushButton::clicked, this, [this] { fromLedger(false); });
    m_entriesBar->addWidget(m_caption, 1);
    m_entriesBar->addWidget(m_addEntries);
    column->addLayout(m_entriesBar);
    m_entryGrid = new ZuvTable(this);
    m_entryGrid->setObjectName(QStringLiteral("interestEntries"));
    column->addWidget(m_entryGrid, 1);
    // What is less than a whole row of the changes stays empty below them.
    m_gridsRest = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
    column->addSpacerItem(m_gridsRest);
    for (ZuvTable* grid : {m_headerGrid, m_entryGrid}) {
        // With no minimum of their own the grids can shrink to whatever maximum fitGrids() gives
        // them; the event filter tells the page when the layout resizes one.
        grid->setMinimumHeight(0);
        grid->installEventFilter(this);
    }
    // Built once with empty lists, so that the grids and the button states exist before the first
    // reply.
    rebuild();
    // Reading starts after the constructor has returned and the event loop runs. With the page as
    // context, the call is dropped if the page is destroyed before that.
    QTimer::singleShot(0, this, [this] { reload(); });
}

// Coroutines hold their own reference to the flag, so they can still read it after the page is
// gone and leave without touching a member.
FinInterestPage::~FinInterestPage()
{
    *m_alive = false;
}

void FinInterestPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitGrids();
}

bool FinInterestPage::event(QEvent* event)
{
    // The base class's answer is returned unchanged; fitting the grids is an addition to the
    // normal handling and does not consume the event.
    const bool handled = QWidget::event(event);
    // The page's lines laid out anew (the message shown or gone): the grids take the room there is.
    if (event->type() == QEvent::LayoutRequest)
        fitGrids();
    return handled;
}

bool FinInterestPage::eventFilter(QObject* watched, QEvent* event)
{
    // A grid resized by the page's other lines (the message shown or gone) is fitted anew.
    if (event->type() == QEvent::Resize && (watched == m_headerGrid || watched == m_entryGrid))
        fitGrids();
    // The event goes on to the grid in either case, since the page merely watches.
    return QWidget::eventFilter(watched, event);
}

namespace {

// The height of a grid that shows `rows` whole rows under its column titles.
int wholeRowsHeight(const ZuvTable* grid, int rows)
{
    // isVisibleTo() asks whether the bar would show inside the grid, so the height comes out right
    // even while the page itself is hidden.
    const QScrollBar* sideways = grid->horizontalScrollBar();
    const int chrome = 2 * grid->frameWidth() + (sideways->isVisibleTo(grid) ? sideways->sizeHint().height() : 0);
    return chrome + grid->headerHeight() + rows * grid->rowHeight();
}

// The most whole rows a grid of `height` shows.
int rowsWithin(const ZuvTable* grid, int height)
{
    // Measured against the grid with no rows, which leaves frame, titles and scroll bar out of the
    // division. With 200 high, 32 of that fixed and rows of 30, the room is 168 and the answer 5.
    // Too little height gives 0 and not a negative count.
    const int room = height - wholeRowsHeight(grid, 0);
    return grid->rowHeight() > 0 ? std::max(0, room / grid->rowHeight()) : 0;
}

} // namespace

// Shares the height between the two grids so that neither ends in a cut row. The calculations get
// at least three rows and at most what fits in two fifths of the room; the changes get the whole
// rows that fit in the rest. Example with a total of 500, rows of 30, 32 fixed and eight
// calculations: five rows make 182, the remaining 318 hold nine rows or 302, and 16 stay for the
// spacer.
void FinInterestPage::fitGrids()
{
    // Setting a maximum height can resize a grid, which leads back here through eventFilter();
    // m_fitting stops that nested call. The spacer is created late in the constructor, so earlier
    // events find it null, and a row height of 0 would give no rows to count.
    if (m_fitting || !m_gridsRest || m_headerGrid->rowHeight() <= 0 || m_entryGrid->rowHeight() <= 0)
        return;
    m_fitting = true;
    // The room from the calculations' top to the page's foot, less the changes' caption line.
    const int spacing = std::max(0, layout()->spacing());
    // QRect::bottom() is the last row of pixels inside the grid, hence the extra 1: a grid at 100
    // with height 200 ends at 299, and with the changes at 340 the gap is 40.
    const int captionLine = m_entryGrid->y() - m_headerGrid->geometry().bottom() - 1;
    const int total = height() - layout()->contentsMargins().bottom() - m_headerGrid->y() - captionLine - spacing;
    // Before the layout has placed the grids the measures mean nothing. The flag has to be cleared
    // on this way out as well, or no later call would fit anything.
    if (!isVisible() || captionLine < 0 || total <= 0) {
        m_fitting = false;
        return;
    }
    // The upper bound is itself raised to 3, because std::clamp needs its low bound not above its
    // high one. In a low window where two fifths hold one row, both bounds are 3.
    const int headerRows = std::clamp(int(m_headerGrid->displayedCount()), 3, std::max(3, rowsWithin(m_headerGrid, total * 2 / 5)));
    // Half the room is the hard limit. With a total of 200 the three guaranteed rows would need
    // 122 in the example above, so the grid gets 100 and scrolls.
    const int headerHeight = std::min(wholeRowsHeight(m_headerGrid, headerRows), total / 2);
    const int entryHeight = wholeRowsHeight(m_entryGrid, rowsWithin(m_entryGrid, total - headerHeight));
    // Set on a real change alone, so that the layout requests this causes die out once the heights
    // have settled.
    if (m_headerGrid->maximumHeight() != headerHeight)
        m_headerGrid->setMaximumHeight(headerHeight);
    if (m_entryGrid->maximumHeight() != entryHeight)
        m_entryGrid->setMaximumHeight(entryHeight);
    m_fitting = false;
}

// The number of the selected calculation as text, empty when the index points at no row.
// loadEntries() takes the empty text as "nothing selected", and the requests send it as `broj`.
QString FinInterestPage::number() const
{
    if (m_headerIndex < 0 || m_headerIndex >= m_headers.size())
        return {};
    return finJsonText(m_headers[m_headerIndex].value(QStringLiteral("BROJ")));
}

// Both the server's read-only answer and the session's firm flag forbid changes, and so does a
// running operation or load. The result is frozen into the grids when they are built, so a change
// of any of these flags needs a rebuild().
bool FinInterestPage::writable() const
{
    return !m_readOnly && !m_session.firmReadOnly && !m_busy && !m_loadingEntries;
}

// Values outside 0 to 6 are pulled to the nearest end: 9 becomes 6 and -2 becomes 0. The box then
// shows what calculate() will send, whether the call came from it or from code.
void FinInterestPage::setDecimals(int d)
{
    m_decimals = std::clamp(d, 0, 6);
    m_decimalsBox->setCurrentIndex(m_decimals);
}

// Choosing the row already selected does nothing, which keeps its changes and their selection from
// being read again.
void FinInterestPage::selectHeader(int row)
{
    if (row == m_headerIndex)
        return;
    m_headerIndex = row;
    // The captions and buttons follow the new selection at once; loadEntries() then empties the
    // changes and builds again.
    rebuild();
    loadEntries();
}

// Makes both grids and the state of all buttons anew from the members. It reads state and requests
// nothing from the server, so any method may call it after changing a flag or a list.
void FinInterestPage::rebuild()
{
    // While the grids are built they may report a selection. Their handlers test this flag,
    // otherwise selectHeader() would start a load and another rebuild from within this one.
    m_rebuilding = true;
    buildHeaderGrid();
    buildEntryGrid();
    m_rebuilding = false;
    m_progress->setRunning(m_busy || m_loadingEntries);
    m_messageLine->setText(m_message);
    m_messageLine->setVisible(!m_message.isEmpty());
    m_caption->setText(QStringLiteral("Promene obračuna ") + number());
    // Calculating is not tied to writable(): a read-only firm can still have its report computed,
    // as long as a calculation is selected.
    m_calculate->setEnabled(!m_busy && m_headerIndex >= 0);
    m_generate->setEnabled(writable());
    m_refresh->setEnabled(!m_busy);
    m_decimalsBox->setEnabled(!m_busy);
    // Adding ledger changes needs a calculation to add to, while generating above creates
    // calculations and needs none.
    m_addEntries->setEnabled(writable() && m_headerIndex >= 0);
    // The headers take no pointer input while an operation runs or an entry is in edit.
    m_headerGrid->setAttribute(Qt::WA_TransparentForMouseEvents, m_busy || m_entryEditing);
    fitGrids();
}

// Connects a grid's save and delete to the page's coroutines, passed as member pointers so that
// both grids share this code. The callbacks may outlast the page, hence the QPointer. An exception
// from the method passes through the await to the grid that asked.
void FinInterestPage::wireRows(ZuvTableParams& params, RowSave save, RowDelete remove)
{
    QPointer<FinInterestPage> self(this);
    params.onSaveRow = [self, save](ZuvTableRow stored, ZuvTableRow edited) -> QCoro::Task<void> {
        if (!self)
            co_return;
        // The row is handed over as it was and as it is now: the first tells a new row from a
        // stored one and gives its AUTO, the second gives the values to write.
        QCoro::Task<void> saving = (self.data()->*save)(toJson(stored), toJson(edited));
        co_await std::move(saving);
    };
    params.onDeleteRow = [self, remove](ZuvTableRow row) -> QCoro::Task<void> {
        if (!self)
            co_return;
        QCoro::Task<void> deleting = (self.data()->*remove)(toJson(row));
        co_await std::move(deleting);
    };
}

void FinInterestPage::buildHeaderGrid()
{
    QPointer<FinInterestPage> self(this);
    // Taken once for this build, so that adding, deleting and editing agree with each other until
    // the next one.
    const bool may = writable();
    ZuvTableConfig config;
    ZuvTableColumn broj = textColumn("BROJ", "Broj", 120);
    // The number can be typed while the row is new and is fixed afterwards; saveHeader() looks the
    // calculation up by it after saving.
    broj.canEdit = [](const ZuvTableRow& row) { return std::optional<bool>(isNew(row)); };
    ZuvTableColumn rate = textColumn("BRDOK", "Kamatna lista / stopa (%)", 210);
    // Answers nothing to accept the value and a message to refuse it. The kind is read from the
    // row being edited, so a change of VRSTA made just before already counts.
    rate.onCommit = [self](ZuvTableRow& row, QString, QVariant value) -> QCoro::Task<std::optional<QString>> {
        if (!self)
            co_return std::nullopt;
        const QString error = finInterestRateCheck(zuvFieldText(row.value(QStringLiteral("VRSTA"))), zuvFieldText(value), self->m_rateLists);
        co_return error.isEmpty() ? std::nullopt : std::optional<QString>(error);
    };
    // The list of rates is offered for kind "1" alone. For a fixed or daily rate, and when the
    // dialog is cancelled, the answer is empty and the cell keeps its text.
    rate.lookup = [self](QWidget*, ZuvTableRow& row, QString, QString) -> QCoro::Task<ZuvLookupAnswer> {
        if (!self || zuvFieldText(row.value(QStringLiteral("VRSTA"))) != u"1")
            co_return std::nullopt;
        QCoro::Task<std::optional<QString>> picking = self->rateLookup();
        const std::optional<QString> code = co_await std::move(picking);
        if (!code)
            co_return std::nullopt;
        co_return ZuvLookupResult::plain(*code);
    };
    rate.advanceAfterLookup = false;
    config.columns = {broj,
                      textColumn("NAZIV", "Naziv partnera", 260),
                      dateColumn("DATDOK", "Datum od"),
                      dateColumn("DATVAL", "Datum do"),
                      choiceColumn("VRSTA", "Vrsta kamate", 170, {{"1", "Iz kamatnih listi"}, {"2", "Mesečna fiksna"}, {"3", "Dnevna"}}),
                      // The page's method keeps its label "Proporcionalni"; the ledger dialog calls the same "P" "Prost".
                      choiceColumn("METOD", "Metod", 120, {{"P", "Proporcionalni"}, {"K", "Konformni"}}),
                      rate,
                      choiceColumn("DP", "Obračun prema", 120, {{"D", "Datumu dokumenta"}, {"V", "Datumu valute"}}),
                      numberColumn("IZNOS", "Porez (%)"),
                      textColumn("ADRESA", "Adresa", 240),
                      textColumn("POSTA", "Pošta", 120),
                      textColumn("PIB", "PIB", 120),
                      flagColumn("L_NEGKAM", "Negativna kamata"),
                      flagColumn("L_KAMKAM", "Kamata na kamatu"),
                      flagColumn("L_PRESEK", "Presek pre početka"),
                      flagColumn("L_OBRVIEW", "Detaljan obračun")};
    config.allowInsert = may;
    config.allowDelete = may;
    config.rowEditable = [may](const ZuvTableRow&) { return std::optional<bool>(may); };
    config.enterEditsRow = true;
    config.lastGridKey = QStringLiteral("DATVAL");
    config.verticalEdit = true;
    config.verticalAllFields = true;
    config.verticalNewRows = true;
    config.searchKey = QStringLiteral("BROJ");
    // The defaults are computed when a row is added and not when the grid is built, so a page left
    // open past midnight gives the new day. With kind "1" and no rate set, saveHeader() refuses
    // the row until a rate list is chosen.
    config.newRowDefaults = [] {
        const QString day = today();
        return ZuvTableRow{{QStringLiteral("DATDOK"), day}, {QStringLiteral("DATVAL"), day}, {QStringLiteral("VRSTA"), QStringLiteral("1")},
                           {QStringLiteral("METOD"), QStringLiteral("P")}, {QStringLiteral("DP"), QStringLiteral("V")}, {QStringLiteral("IZNOS"), 0},
                           {QStringLiteral("L_NEGKAM"), false}, {QStringLiteral("L_KAMKAM"), false}, {QStringLiteral("L_PRESEK"), false},
                           {QStringLiteral("L_OBRVIEW"), false}};
    };
    ZuvTableParams params;
    params.controller = m_headerController;
    // The grid is given row 0 when nothing is selected, as m_headerIndex may be -1.
    params.selectedIndex = std::max(0, m_headerIndex);
    params.editable = may;
    // The callback creates nothing itself; a new row reaches the server when it is saved, through
    // saveHeader().
    if (may)
        params.onAdd = []() -> QCoro::Task<void> { co_return; };
    wireRows(params, &FinInterestPage::saveHeader, &FinInterestPage::deleteHeader);
    // A report that comes out of rebuild() itself, or an index beyond the list, is ignored.
    params.onSelectionChanged = [self](int index) {
        if (self && !self->m_rebuilding && index >= 0 && index < self->m_headers.size())
            self->selectHeader(index);
    };
    params.onKey = [self](QKeyEvent* e) -> std::optional<bool> {
        if (!self)
            return std::nullopt;
        // During an operation or an edit of a change, Esc and Ctrl or Alt combinations are
        // answered with true, so that Esc does not get as far as closing the page below.
        if (self->m_busy || self->m_entryEditing)
            return e->key() == Qt::Key_Escape || (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        if (e->key() == Qt::Key_Escape) {
            zuvClosePage(self);
            return true;
        }
        return std::nullopt;
    };
    QList<ZuvTableRow> rows;
    for (const QJsonObject& h : m_headers)
        rows.append(toRow(h));
    m_headerGrid->build(rows, config, params);
}

void FinInterestPage::buildEntryGrid()
{
    QPointer<FinInterestPage> self(this);
    // Without a selected calculation there is nothing a change could belong to, so the grid takes
    // no new rows even when the firm can be written.
    const bool may = writable() && m_headerIndex >= 0;
    ZuvTableConfig config;
    config.columns = {dateColumn("DATDOK", "Datum dokumenta"), dateColumn("DATVAL", "Datum valute"), textColumn("BRDOK", "Broj dokumenta", 220),
                      choiceColumn("DP", "Duguje / potražuje", 120, {{"D", "Duguje"}, {"P", "Potražuje"}}), numberColumn("IZNOS", "Iznos")};
    config.allowInsert = may;
    config.allowDelete = may;
    config.rowEditable = [may](const ZuvTableRow&) { return std::optional<bool>(may); };
    config.enterEditsRow = true;
    // An index outside the list gives an empty object instead of a read past its end.
    const QJsonObject header = m_headerIndex >= 0 && m_headerIndex < m_headers.size() ? m_headers[m_headerIndex] : QJsonObject();
    const QString n = number();
    // A new change starts with the dates of its calculation: one running from 01.01.2024 to
    // 31.12.2024 gives DATDOK 01.01.2024 and DATVAL 31.12.2024. The number travels in the row, so
    // saveEntry() need not ask which calculation is selected by then.
    config.newRowDefaults = [header, n] {
        return ZuvTableRow{{QStringLiteral("__INTEREST_BROJ"), n},
                           {QStringLiteral("DATDOK"), zuvDateOnly(header.value(QStringLiteral("DATDOK")).toVariant())},
                           {QStringLiteral("DATVAL"), zuvDateOnly(header.value(QStringLiteral("DATVAL")).toVariant())},
                           {QStringLiteral("DP"), QStringLiteral("D")},
                           {QStringLiteral("IZNOS"), 0}};
    };
    ZuvTableParams params;
    params.controller = m_entryController;
    params.selectedIndex = std::max(0, m_entryIndex);
    params.editable = may;
    if (may)
        params.onAdd = []() -> QCoro::Task<void> { co_return; };
    wireRows(params, &FinInterestPage::saveEntry, &FinInterestPage::deleteEntry);
    params.onSelectionChanged = [self](int index) {
        if (self && !self->m_rebuilding)
            self->m_entryIndex = index;
    };
    params.onWorkingRowChanged = [self](const std::optional<ZuvTableRow>& working) {
        // Acts when editing begins or ends and not on each keystroke. The rebuild() below builds
        // this very grid again, and the comparison ends the chain when the same state is reported
        // once more.
        if (!self || self->m_entryEditing == working.has_value())
            return;
        self->m_entryEditing = working.has_value();
        self->rebuild();
    };
    QList<ZuvTableRow> rows;
    for (const QJsonObject& e : m_entries)
        rows.append(toRow(e));
    m_entryGrid->build(rows, config, params);
    // The grid keeps a strip for its scroll thumb at its right: the caption's button ends where
    // the grid's frame does, not over that strip.
    m_entriesBar->setContentsMargins(0, 0, std::max(0, m_entryGrid->config().gutterWidth), 0);
}

QCoro::Task<void> FinInterestPage::refresh()
{
    // Copied before the first wait, because m_alive itself is a member and cannot be read once the
    // page is destroyed.
    const std::shared_ptr<bool> alive = m_alive;
    QCoro::Task<bool> finishing = finishEditing();
    co_await std::move(finishing);
    if (!*alive)
        co_return;
    QCoro::Task<void> reloading = reload(number());
    co_await std::move(reloading);
}

// Brings open edits in both grids to an end before an operation that reads the lists again. It
// answers false when a grid did not finish or the page has gone; the changes are not asked once
// the calculations have said no.
QCoro::Task<bool> FinInterestPage::finishEditing()
{
    const std::shared_ptr<bool> alive = m_alive;
    QCoro::Task<bool> headers = m_headerController->finishEditing();
    const bool headersDone = co_await std::move(headers);
    if (!*alive || !headersDone)
        co_return false;
    QCoro::Task<bool> entries = m_entryController->finishEditing();
    const bool entriesDone = co_await std::move(entries);
    co_return *alive && entriesDone;
}

// Reads the calculations and the rate lists again, selects `keep` if it is still there, and then
// loads that calculation's changes. m_busy is on throughout, so the buttons and both grids stay
// locked until all of it is in. A failure ends in the message line, not in an exception.
QCoro::Task<void> FinInterestPage::reload(std::optional<QString> keep)
{
    const std::shared_ptr<bool> alive = m_alive;
    // "Osveži" and the buttons beside it go grey while the lists are read; the keys come back.
    ZuvFocusKeeper keys(this);
    m_busy = true;
    rebuild();
    try {
        // Both requests are started before either is awaited, so they run side by side.
        QCoro::Task<QJsonObject> headersCall = m_api.request(QString());
        QCoro::Task<QJsonObject> listsCall = m_api.request(QStringLiteral("/liste"));
        const QJsonObject headers = co_await std::move(headersCall);
        const QJsonObject lists = co_await std::move(listsCall);
        if (!*alive)
            co_return;
        // The lists are replaced after both replies have arrived. If one request fails, the
        // previous calculations and rates stay on the page together with the error.
        m_headers.clear();
        for (const QJsonValue& v : headers.value(QStringLiteral("rows")).toArray())
            m_headers.append(v.toObject());
        m_rateLists.clear();
        for (const QJsonValue& v : lists.value(QStringLiteral("rows")).toArray())
            m_rateLists.append(v.toObject());
        m_readOnly = headers.value(QStringLiteral("readonly")).toBool();
        // -1 stands for no wish, which is what deleteHeader() leaves it at by passing no number;
        // so does a number that is no longer in the list.
        int preferred = -1;
        if (keep)
            for (int i = 0; i < m_headers.size(); ++i)
                if (finJsonText(m_headers[i].value(QStringLiteral("BROJ"))) == *keep) {
                    preferred = i;
                    break;
                }
        m_headerIndex = m_headerController->selectionAfterReload(int(m_headers.size()), preferred);
        // The reload runs on until the selected calculation's changes are in.
        QCoro::Task<void> entries = loadEntries();
        co_await std::move(entries);
        if (!*alive)
            co_return;
    } catch (const std::exception& e) {
        // The error may arrive after the page was closed; writing m_message would then touch a
        // destroyed object.
        if (!*alive)
            co_return;
        m_message = QString::fromUtf8(e.what()).trimmed();
    }
    // Cleared before the rebuild so that it enables the controls again; the focus can return
    // afterwards, since a disabled widget cannot take it.
    m_busy = false;
    ++m_reloads;
    rebuild();
    keys.restore();
}

// Empties the changes at once, then fills them for the calculation selected now. It may run
// several times at once when the user moves quickly through the list; the serial number decides
// whose reply counts. Errors become the message and are not thrown.
QCoro::Task<void> FinInterestPage::loadEntries()
{
    const std::shared_ptr<bool> alive = m_alive;
    // Example: choosing one calculation starts load 4 and the next one load 5. When reply 4
    // arrives it finds m_loadSerial at 5 and is dropped, so it cannot put its rows under the other
    // calculation.
    const int serial = ++m_loadSerial;
    const QString n = number();
    m_entries.clear();
    m_entryIndex = -1;
    m_sourcesChanged = false;
    // Without a selection there is nothing to wait for: the flag stays off, the empty grid is
    // shown and no request goes out.
    m_loadingEntries = !n.isEmpty();
    rebuild();
    if (n.isEmpty())
        co_return;
    try {
        QCoro::Task<QJsonObject> call = m_api.request(QStringLiteral("/stavke"), false, {{"broj", n}});
        const QJsonObject reply = co_await std::move(call);
        // An outdated reply leaves m_loadingEntries alone too, because the flag now belongs to the
        // newer load, which clears it itself.
        if (!*alive || serial != m_loadSerial || number() != n)
            co_return;
        for (const QJsonValue& v : reply.value(QStringLiteral("rows")).toArray()) {
            QJsonObject row = v.toObject();
            // Each row remembers its calculation, so a later save or delete names the one it was
            // read from whatever is selected then.
            row.insert(QStringLiteral("__INTEREST_BROJ"), n);
            m_entries.append(row);
        }
        m_entryIndex = m_entryController->selectionAfterReload(int(m_entries.size()));
        // Read as a count, where a missing field gives 0 and so no change. fromLedger() looks at
        // the result later and adds `ponovo` to its request.
        m_sourcesChanged = reply.value(QStringLiteral("sources_changed")).toInteger() > 0;
        if (m_sourcesChanged)
            m_message = finJsonText(reply.value(QStringLiteral("sources_notice")));
    } catch (const std::exception& e) {
        // The error of an outdated load is dropped like its reply, so it does not show under a
        // calculation it has nothing to do with.
        if (!*alive || serial != m_loadSerial || number() != n)
            co_return;
        m_message = QString::fromUtf8(e.what()).trimmed();
    }
    m_loadingEntries = false;
    rebuild();
}

// Lets the user pick one of the loaded rate lists and answers its code, or nothing when the dialog
// is left without a choice. The rows are copied into the dialog, so a reload in the meantime does
// not change what it shows.
QCoro::Task<std::optional<QString>> FinInterestPage::rateLookup()
{
    const std::shared_ptr<bool> alive = m_alive;
    QList<ZuvTableRow> rows;
    // The codes are made text by the same function that finInterestRateCheck() uses, so a picked
    // code passes that check.
    for (const QJsonObject& r : m_rateLists)
        rows.append(ZuvTableRow{{QStringLiteral("SIFRA"), finJsonText(r.value(QStringLiteral("SIFRA")))},
                                {QStringLiteral("NAZIV"), finJsonText(r.value(QStringLiteral("NAZIV")))}});
    QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [rows](ZuvDialogSurface*) {
        auto* box = new ZuvConfirmDialog();
        box->setObjectName(QStringLiteral("interestRateLists"));
        box->setTitle(QStringLiteral("Kamatna lista"));
        auto* grid = new ZuvTable();
        ZuvTableConfig config;
        ZuvTableColumn code;
        code.key = QStringLiteral("SIFRA");
        code.title = QStringLiteral("Šifra");
        code.width = 120;
        ZuvTableColumn name;
        name.key = QStringLiteral("NAZIV");
        name.title = QStringLiteral("Naziv");
        name.width = 430;
        config.columns = {code, name};
        config.rowEditable = [](const ZuvTableRow&) { return std::optional<bool>(false); };
        ZuvTableParams params;
        params.editable = false;
        QPointer<ZuvConfirmDialog> target(box);
        // The index is tested against the rows the grid holds now, and the box through a guarded
        // pointer, since it may already be closing.
        params.onActivate = [grid, target](int index) {
            if (target && index >= 0 && index < grid->rows().size())
                target->closeWith(grid->rows()[index].value(QStringLiteral("SIFRA")));
        };
        grid->build(rows, config, params);
        // The list 700 by 400 where the window has room, narrower in a narrow one.
        box->setContent(zuvCappedScrollingContent(grid, kRateListRule, QSizeF(700, 400)));
        box->addCloseAction(QStringLiteral("Otkaži"), QVariant());
        box->setInitialFocus(grid);
        return box;
    });
    m_dialog = surface;
    surface->setEscapeCloses(true);
    QCoro::Task<QVariant> waiting = zuvDialogResult(surface);
    const QVariant chosen = co_await std::move(waiting);
    // "Otkaži" closes with an empty QVariant, and invalid is what tells leaving the dialog apart
    // from choosing.
    if (!*alive || !chosen.isValid())
        co_return std::nullopt;
    co_return chosen.toString();
}

// Stores one calculation and reads all of them again with it selected. Errors, its own as well as
// the server's, are thrown on to the grid through wireRows(), in contrast to reload(), which shows
// them in the message line.
QCoro::Task<void> FinInterestPage::saveHeader(QJsonObject unedited, QJsonObject edited)
{
    // The mark is looked up in the row as it was before editing; it decides between "add" and
    // "edit" and whether `auto` is sent.
    const bool fresh = unedited.contains(QStringLiteral("__ZUV_CREATE_MODE"));
    // The rate is checked at the cell; a new row's form may leave it untouched.
    const QString check = finInterestRateCheck(finJsonText(edited.value(QStringLiteral("VRSTA"))), finJsonText(edited.value(QStringLiteral("BRDOK"))), m_rateLists);
    if (!check.isEmpty())
        throw AppError(check);
    // The values go without the internal keys. For a stored row `auto` is added from the unedited
    // copy, so the row is identified by what the server sent.
    QJsonObject body{{"mode", fresh ? "add" : "edit"}, {"values", finInterestValues(edited)}, {"potvrdjeno", true}};
    if (!fresh)
        body.insert(QStringLiteral("auto"), unedited.value(QStringLiteral("AUTO")));
    const std::shared_ptr<bool> alive = m_alive;
    QCoro::Task<QJsonObject> call = m_api.request(QStringLiteral("/save"), true, body);
    const QJsonObject reply = co_await std::move(call);
    if (!*alive)
        co_return;
    // The number to select comes from the reply's `broj`, else from its `header`, else from what
    // was typed. A new calculation that the server numbered 15 is found as "15" even if the field
    // was left empty.
    QString keep = finJsonText(reply.value(QStringLiteral("broj")));
    if (keep.isEmpty())
        keep = finJsonText(reply.value(QStringLiteral("header")).toObject().value(QStringLiteral("BROJ")));
    if (keep.isEmpty())
        keep = finJsonText(edited.value(QStringLiteral("BROJ")));
    QCoro::Task<void> reloading = reload(keep);
    co_await std::move(reloading);
}

// Stores one change and reads the changes of the selected calculation again; the calculations
// themselves are not reloaded. A failed request is thrown on to the grid, and the list then stays
// as it was.
QCoro::Task<void> FinInterestPage::saveEntry(QJsonObject unedited, QJsonObject edited)
{
    const bool fresh = unedited.contains(QStringLiteral("__ZUV_CREATE_MODE"));
    // The row's own remembered number is used and not number(), since the selection may have moved
    // on. The unedited row has priority; the edited one serves when the former lacks the key.
    const QString broj = finJsonText((unedited.contains(QStringLiteral("__INTEREST_BROJ")) ? unedited : edited).value(QStringLiteral("__INTEREST_BROJ")));
    QJsonObject body{{"mode", fresh ? "add" : "edit"}, {"broj", broj}, {"values", finInterestValues(edited)}, {"potvrdjeno", true}};
    if (!fresh)
        body.insert(QStringLiteral("auto"), unedited.value(QStringLiteral("AUTO")));
    const std::shared_ptr<bool> alive = m_alive;
    QCoro::Task<QJsonObject> call = m_api.request(QStringLiteral("/stavka/save"), true, body);
    co_await std::move(call);
    if (!*alive)
        co_return;
    QCoro::Task<void> loading = loadEntries();
    co_await std::move(loading);
}

// Deletes by number and reloads without a preferred row, because the number just removed could not
// be found again. The selection is then left to the grid's controller.
QCoro::Task<void> FinInterestPage::deleteHeader(QJsonObject row)
{
    const std::shared_ptr<bool> alive = m_alive;
    QCoro::Task<QJsonObject> call = m_api.request(QStringLiteral("/delete"), true, {{"broj", finJsonText(row.value(QStringLiteral("BROJ")))}, {"potvrdjeno", true}});
    co_await std::move(call);
    if (!*alive)
        co_return;
    QCoro::Task<void> reloading = reload();
    co_await std::move(reloading);
}

QCoro::Task<void> FinInterestPage::deleteEntry(QJsonObject row)
{
    const std::shared_ptr<bool> alive = m_alive;
    // Both keys come from the row itself: the number loadEntries() put there and the server's
    // AUTO. A row that has been read therefore names its own calculation.
    QCoro::Task<QJsonObject> call = m_api.request(QStringLiteral("/stavka/delete"), true,
                                                 {{"broj", row.value(QStringLiteral("__INTEREST_BROJ"))}, {"auto", row.value(QStringLiteral("AUTO"))},
                                                  {"potvrdjeno", true}});
    co_await std::move(call);
    if (!*alive)
        co_return;
    QCoro::Task<void> loading = loadEntries();
    co_await std::move(loading);
}

// Runs both ledger actions: with `generate` new calculations are created for several partners,
// without it changes are added to the selected calculation. The dialog collects and checks the
// input; nothing is sent before it has been accepted. Afterwards the page reads again what the
// action changed.
QCoro::Task<void> FinInterestPage::fromLedger(bool generate)
{
    const std::shared_ptr<bool> alive = m_alive;
    QCoro::Task<bool> finishing = finishEditing();
    // The await comes first and the alive test second, because m_headerIndex may be read only
    // while the page exists. An edit that could not be finished stops the action before the dialog
    // opens.
    if (!co_await std::move(finishing) || !*alive || (!generate && m_headerIndex < 0))
        co_return;
    // The program's own dialog over the page: a press beside it or Esc closes it without a result.
    QPointer<FinInterestLedgerDialog> dialog;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [&](ZuvDialogSurface* on) {
        dialog = new FinInterestLedgerDialog(m_session, generate, m_rateLists, on);
        return dialog.data();
    });
    m_dialog = dialog.data();
    // Carries the end of the QDialog over to the surface that is being awaited. confirm() has put
    // its object together before it calls accept(), and any other ending gives an empty QVariant.
    connect(dialog, &QDialog::finished, surface, [surface, dialog](int code) {
        if (!surface)
            return;
        surface->finish(code == QDialog::Accepted && dialog ? QVariant(dialog->result()) : QVariant());
    });
    QCoro::Task<QVariant> waiting = zuvDialogResult(surface);
    const QVariant chosen = co_await std::move(waiting);
    if (!*alive || !chosen.isValid())
        co_return;
    const std::optional<QJsonObject> result = chosen.toJsonObject();
    m_busy = true;
    rebuild();
    try {
        QJsonObject body;
        if (!generate)
            body.insert(QStringLiteral("broj"), number());
        // The dialog's fields are merged at the top level of the body, beside `broj`; a field of
        // the same name would replace it.
        for (auto it = result->begin(); it != result->end(); ++it)
            body.insert(it.key(), it.value());
        // Sent when the last load of the changes reported altered sources. It has to be read
        // before the loading below, which resets the flag.
        if (!generate && m_sourcesChanged)
            body.insert(QStringLiteral("ponovo"), true);
        body.insert(QStringLiteral("potvrdjeno"), true);
        QCoro::Task<QJsonObject> call = m_api.request(generate ? QStringLiteral("/generate-from-glk") : QStringLiteral("/from-glk"), true, body);
        const QJsonObject reply = co_await std::move(call);
        if (!*alive)
            co_return;
        const int count = reply.value(QStringLiteral("count")).toInt();
        if (generate) {
            // reload() turns m_busy on and off by itself. It gets the reply's number, so the
            // calculation named there is selected.
            m_busy = false;
            QCoro::Task<void> reloading = reload(finJsonText(reply.value(QStringLiteral("broj"))));
            co_await std::move(reloading);
            if (!*alive)
                co_return;
            // With `count` 3 and `stavke` 41 the line reads "Kreirano obračuna: 3; preuzeto
            // stavki: 41."; a missing field counts as 0.
            m_message = QStringLiteral("Kreirano obračuna: %1; preuzeto stavki: %2.").arg(count).arg(reply.value(QStringLiteral("stavke")).toInt());
        } else {
            // m_busy is still on here, so the page stays locked until the added changes are in the
            // list.
            QCoro::Task<void> loading = loadEntries();
            co_await std::move(loading);
            if (!*alive)
                co_return;
            // Zero is an answer and not an error: the ledger held nothing for that account and
            // partner.
            m_message = count == 0 ? QStringLiteral("Za izabrani konto i partnera nema finansijskih promena.")
                                   : QStringLiteral("Dodato finansijskih promena: %1.").arg(count);
        }
    } catch (const std::exception& e) {
        if (!*alive)
            co_return;
        m_message = QString::fromUtf8(e.what()).trimmed();
    }
    m_busy = false;
    rebuild();
}

// Has the server compute the selected calculation and shows the reply as a report over this page.
// It returns when that report is closed. Open edits are finished first, so that the server
// computes with what the user sees.
QCoro::Task<void> FinInterestPage::calculate()
{
    const std::shared_ptr<bool> alive = m_alive;
    QCoro::Task<bool> finishing = finishEditing();
    // m_busy and the selection are tested after the wait, since both can change while the edits
    // are being finished.
    if (!co_await std::move(finishing) || !*alive || m_busy || m_headerIndex < 0)
        co_return;
    m_busy = true;
    rebuild();
    try {
        const QString n = number();
        // The number is fixed in `n` for request and title alike. The decimals are the ones in the
        // box and travel with each computation; they are not part of the stored calculation.
        QCoro::Task<QJsonObject> call = m_api.request(QStringLiteral("/obracun"), true, {{"broj", n}, {"zameni_dp", false}, {"decimale", m_decimals}});
        const QJsonObject reply = co_await std::move(call);
        if (!*alive)
            co_return;
        // The reply is passed on whole as the report; errors have already been thrown by
        // request(), so no page opens for a refused computation.
        auto* page = new FinGenericReportPage(m_session, QStringLiteral("Obračun kamate ") + n, reply);
        m_report = page;
        // m_busy stays on while the report is open, which keeps the page underneath locked until
        // it returns.
        QCoro::Task<void> showing = finShowPageOver(this, page);
        co_await std::move(showing);
    } catch (const std::exception& e) {
        if (!*alive)
            co_return;
        m_message = QString::fromUtf8(e.what()).trimmed();
    }
    if (!*alive)
        co_return;
    m_busy = false;
    rebuild();
}

// ---- the ledger dialog ----

FinInterestLedgerDialog::FinInterestLedgerDialog(AppSession session, bool generate, QList<QJsonObject> rateLists, QWidget* parent)
    : QDialog(parent)
    , m_session(std::move(session))
    , m_generate(generate)
    , m_rateLists(std::move(rateLists))
    , m_finApi(m_session.workServerUrl)
    , m_api(m_session)
{
    setWindowTitle(generate ? QStringLiteral("Novi obračuni prema finansijskim promenama") : QStringLiteral("Dodavanje analitičkih promena"));
    // A card on the page's dialog surface, not a window of its own: its title is drawn on it.
    setWindowFlags(Qt::Widget);
    setProperty("zuvDialogCard", true);
    setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new ZuvConfirmDialog(this);
    card->setTitle(windowTitle());
    outer->addWidget(card);
    auto* content = new QWidget;
    content->setMaximumWidth(kFormWidth);
    auto* form = new QFormLayout(content);
    m_form = form;
    m_kind = new QComboBox(content);
    m_kind->setObjectName(QStringLiteral("ledgerKind"));
    m_kind->addItem(QStringLiteral("Iz kamatnih listi"), QStringLiteral("1"));
    m_kind->addItem(QStringLiteral("Mesečna fiksna"), QStringLiteral("2"));
    m_kind->addItem(QStringLiteral("Dnevna"), QStringLiteral("3"));
    m_rateList = new QComboBox(content);
    m_rateList->setObjectName(QStringLiteral("ledgerRateList"));
    // The empty first entry makes the user choose deliberately: confirm() refuses it, and no list
    // is taken by default.
    m_rateList->addItem(QString(), QString());
    for (const QJsonObject& r : m_rateLists)
        m_rateList->addItem(finJsonText(r.value(QStringLiteral("SIFRA"))) + QStringLiteral(" — ") + finJsonText(r.value(QStringLiteral("NAZIV"))),
                            finJsonText(r.value(QStringLiteral("SIFRA"))));
    m_rate = new QLineEdit(content);
    m_rate->setObjectName(QStringLiteral("ledgerRate"));
    m_method = new QComboBox(content);
    m_method->addItem(QStringLiteral("Prost"), QStringLiteral("P"));
    m_method->addItem(QStringLiteral("Konformni"), QStringLiteral("K"));
    m_loadingRow = new QWidget(content);
    auto* loadingLine = new QHBoxLayout(m_loadingRow);
    loadingLine->setContentsMargins(0, 0, 0, 0);
    m_busy = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, m_loadingRow);
    m_busy->setObjectName(QStringLiteral("ledgerBusy"));
    m_loading = new QLabel(m_loadingRow);
    m_loading->setObjectName(QStringLiteral("ledgerLoading"));
    loadingLine->addWidget(m_busy, 1);
    loadingLine->addWidget(m_loading);
    // The selectors are created with their options from the current state and get new ones on each
    // refresh().
    m_account = new ZuvDictionarySelector(selectorOptions(false), content);
    m_account->setObjectName(QStringLiteral("ledgerAccount"));
    m_pick = new QPushButton(content);
    m_pick->setObjectName(QStringLiteral("ledgerPick"));
    m_pick->setIcon(zuvIcon(ZuvIcon::Checklist));
    m_partner = new ZuvDictionarySelector(selectorOptions(true), content);
    m_partner->setObjectName(QStringLiteral("ledgerPartner"));
    const int year = m_session.posGod.toInt();
    // The period starts as the whole business year: posGod "2024" gives 01.01.2024 to 31.12.2024.
    m_from = finDateEdit(QStringLiteral("01.01.") + m_session.posGod, content);
    m_from->setObjectName(QStringLiteral("ledgerFrom"));
    m_to = finDateEdit(QStringLiteral("31.12.") + m_session.posGod, content);
    m_to->setObjectName(QStringLiteral("ledgerTo"));
    (void)year;
    m_dp = new QComboBox(content);
    m_dp->addItem(QStringLiteral("Dokumenta"), QStringLiteral("D"));
    m_dp->addItem(QStringLiteral("Valute"), QStringLiteral("V"));
    // "Valute" is preselected, the same "V" that a new calculation on the page starts with.
    m_dp->setCurrentIndex(1);
    m_kamkam = new QCheckBox(QStringLiteral("Kamata na kamatu"), content);
    m_negkam = new QCheckBox(QStringLiteral("Negativna kamata"), content);
    m_tax = new QLineEdit(QStringLiteral("0"), content);
    m_tax->setObjectName(QStringLiteral("ledgerTax"));
    m_presek = new QCheckBox(QStringLiteral("Uračunati presek do početka obračuna"), content);
    m_obrview = new QCheckBox(QStringLiteral("Kompletan prikaz obračuna"), content);
    m_ignoreXx = new QCheckBox(QStringLiteral("Ignoriši vrstu naloga XX"), content);
    m_swap = new QCheckBox(QStringLiteral("Zameni duguje / potražuje"), content);
    if (generate) {
        form->addRow(QStringLiteral("Vrsta kamate"), m_kind);
        form->addRow(QStringLiteral("Kamatna lista"), m_rateList);
        form->addRow(QStringLiteral("Kamatna stopa (%)"), m_rate);
        form->addRow(QStringLiteral("Metod obračuna"), m_method);
    }
    form->addRow(m_loadingRow);
    form->addRow(m_account);
    if (generate)
        form->addRow(m_pick);
    else
        form->addRow(m_partner);
    form->addRow(QStringLiteral("Datum od"), m_from);
    form->addRow(QStringLiteral("Datum do"), m_to);
    if (generate) {
        form->addRow(QStringLiteral("Obračun prema datumu"), m_dp);
        form->addRow(m_kamkam);
        form->addRow(m_negkam);
        form->addRow(QStringLiteral("Porez (%)"), m_tax);
        form->addRow(m_presek);
        form->addRow(m_obrview);
        form->addRow(m_ignoreXx);
        form->addRow(m_swap);
    }
    // All fields are created in both modes, and the ones without a row in the form are still
    // children of its widget. Unless hidden they would be drawn loose in its corner. Since they
    // exist, refresh() and confirm() can read them without asking for null.
    for (QWidget* w : std::initializer_list<QWidget*>{m_kind, m_rateList, m_rate, m_method, m_pick, m_partner, m_dp, m_kamkam, m_negkam, m_tax, m_presek,
                                                      m_obrview, m_ignoreXx, m_swap})
        if (!w->parentWidget() || form->indexOf(w) < 0)
            w->hide();
    auto* explanation = new QLabel(generate ? QStringLiteral("Za označene partnere kreiraju se novi obračuni. Preuzimaju se sva pojedinačna knjiženja po "
                                                             "datumu dokumenta u izabranom periodu, bez svođenja na saldo.")
                                            : QStringLiteral("Pojedinačna knjiženja u izabranom periodu dodaju se postojećim stavkama bez brisanja i bez "
                                                             "svođenja na saldo."),
                                   content);
    explanation->setWordWrap(true);
    form->addRow(explanation);
    m_message = new QLabel(content);
    m_message->setObjectName(QStringLiteral("ledgerMessage"));
    m_message->setWordWrap(true);
    m_message->setStyleSheet(QStringLiteral("color: #b00020"));
    form->addRow(m_message);
    // The form 560 wide where the window has room, narrower in a narrow one; it scrolls rather
    // than being cut in a short window.
    auto* scroll = zuvCappedScrollingContent(content, ZuvDialogSizeRule{.widthMargin = kWindowMargin, .maxWidth = double(kFormWidth + content->style()->pixelMetric(QStyle::PM_ScrollBarExtent))});
    scroll->setObjectName(QStringLiteral("ledgerScroll"));
    card->setContent(scroll);
    auto* cancel = new QPushButton(QStringLiteral("Otkaži"));
    card->addActionButton(cancel);
    m_confirm = new QPushButton(generate ? QStringLiteral("Kreiraj obračune") : QStringLiteral("Potvrdi dodavanje"));
    m_confirm->setObjectName(QStringLiteral("ledgerConfirm"));
    card->addActionButton(m_confirm, ZuvConfirmDialog::ActionStyle::Filled);
    // Enter presses the focused button; in a field it presses the confirm button.
    card->setKeyboardActions(true);
    m_confirm->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, [this] { confirm(); });
    connect(m_kind, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    connect(m_pick, &QPushButton::clicked, this, [this] { pickPartners(); });
    // Needs all the fields above to exist, as it touches most of them. Loading comes after it and
    // ends with a refresh() of its own.
    refresh();
    loadAccounts();
}

QString FinInterestLedgerDialog::message() const
{
    return m_message->text();
}

// Takes over a whole set of marks and not a difference. The refresh() puts their number on the
// button and decides whether the dialog can be confirmed.
void FinInterestLedgerDialog::setMarked(QSet<QString> codes)
{
    m_marked = std::move(codes);
    refresh();
}

// Brings all fields in line with the members: visible rate row, loading line, selector contents
// and button states. It is called after each change of that state and starts no request.
void FinInterestLedgerDialog::refresh()
{
    const bool list = m_kind->currentData().toString() == u"1";
    // The two rate rows are in the form in generating mode alone. Kind "1" shows the list, the
    // other kinds the typed rate, matching the one confirm() will read.
    if (m_generate) {
        // The row goes with its label: a hidden field alone would leave its label standing.
        m_form->setRowVisible(m_rateList, list);
        m_form->setRowVisible(m_rate, !list);
    }
    // Both loads can be named at once; the bar runs and the line shows as long as at least one
    // text is there.
    QStringList loading;
    if (m_accountsLoading)
        loading << QStringLiteral("Učitavanje konta…");
    if (m_partnersLoading)
        loading << QStringLiteral("Učitavanje partnera…");
    m_loading->setText(loading.join(u' '));
    m_busy->setRunning(!loading.isEmpty());
    m_loadingRow->setVisible(!loading.isEmpty());
    m_account->update(selectorOptions(false));
    m_partner->update(selectorOptions(true));
    m_pick->setText(QStringLiteral("Izaberi partnere (%1)").arg(m_marked.size()));
    m_pick->setEnabled(!m_konto.isEmpty() && !m_partnersLoading);
    // Confirming needs an account, a finished partner list and a choice: at least one marked
    // partner when generating, a single partner code when adding. Period and rate are checked
    // later, in confirm().
    m_confirm->setEnabled(!m_konto.isEmpty() && !m_partnersLoading && (m_generate ? !m_marked.isEmpty() : !m_partnerCode.isEmpty()));
}

QCoro::Task<void> FinInterestLedgerDialog::loadAccounts()
{
    // The dialog can be closed while the accounts are on their way, so the guarded pointer is
    // tested before any member is written.
    QPointer<FinInterestLedgerDialog> self(this);
    try {
        QCoro::Task<QList<FinCode>> call = m_finApi.kontniPlan(m_session.firmId(), m_session.posGod, m_session.token, {}, true);
        const QList<FinCode> accounts = co_await std::move(call);
        if (!self)
            co_return;
        m_accounts = accounts;
        if (accounts.isEmpty())
            m_message->setText(QStringLiteral("Nema dostupnih partnerskih konta."));
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        m_message->setText(QString::fromUtf8(e.what()).trimmed());
    }
    // Reached after a failure too, which unlocks the account selector and stops the bar, with the
    // error left standing below.
    m_accountsLoading = false;
    refresh();
}

// Codes are compared without surrounding blanks and kept that way. A code that is not among the
// loaded accounts counts as none: loadPartners() gets the empty text and clears partners and
// marks.
void FinInterestLedgerDialog::chooseAccount(const QString& code)
{
    // Before the accounts have arrived the list is empty, so each code would look unknown and wipe
    // the choice.
    if (m_accountsLoading)
        return;
    bool known = false;
    for (const FinCode& a : m_accounts)
        known = known || a.sifra.trimmed() == code.trimmed();
    loadPartners(known ? code.trimmed() : QString());
}

// Works like chooseAccount(), against the partners of the chosen account. An unknown code empties
// the choice, and the refresh() then disables the confirm button.
void FinInterestLedgerDialog::choosePartner(const QString& code)
{
    if (m_partnersLoading || m_konto.isEmpty())
        return;
    bool known = false;
    for (const FinCode& p : m_partners)
        known = known || p.sifra.trimmed() == code.trimmed();
    m_partnerCode = known ? code.trimmed() : QString();
    refresh();
}

ZuvDictionarySelectorOptions FinInterestLedgerDialog::selectorOptions(bool partner) const
{
    // The callback stored in the options calls methods that change the dialog, hence the cast in
    // this const method; the QPointer covers a selector that calls after the dialog has gone.
    QPointer<FinInterestLedgerDialog> self(const_cast<FinInterestLedgerDialog*>(this));
    // One function serves both selectors. The partner's is enabled once an account is chosen and
    // its partners are loaded, the account's as soon as the accounts are there.
    return finCodeSelectorOptions(m_session, partner, partner ? m_partnerCode : m_konto, partner ? !m_konto.isEmpty() && !m_partnersLoading : !m_accountsLoading,
                                  partner ? m_partners : m_accounts, m_konto, [self, partner](const QString& code) {
                                      if (!self)
                                          return;
                                      if (partner)
                                          self->choosePartner(code);
                                      else
                                          self->chooseAccount(code);
                                  });
}

// Makes `konto` the account and reads its partners, discarding all that belonged to the previous
// one. The parameter is taken by value because it is read after the wait, when a caller's
// temporary no longer exists.
QCoro::Task<void> FinInterestLedgerDialog::loadPartners(QString konto)
{
    QPointer<FinInterestLedgerDialog> self(this);
    m_konto = konto;
    // Cleared before the request, since a partner or mark of the old account must not be confirmed
    // together with the new one.
    m_partnerCode.clear();
    m_marked.clear();
    m_partners.clear();
    m_message->clear();
    m_partnersLoading = !konto.isEmpty();
    refresh();
    if (konto.isEmpty())
        co_return;
    try {
        QList<FinCode> partners;
        // Generating asks the interest service for the partners, adding asks the finance client;
        // both answers end up as the same kind of list.
        if (m_generate) {
            QCoro::Task<QJsonObject> call = m_api.request(QStringLiteral("/partneri"), false, {{"konto", konto}});
            const QJsonObject reply = co_await std::move(call);
            // A reply without the array is an error, while an empty array is valid and leads to
            // the message that the account has no partners with changes.
            if (!reply.value(QStringLiteral("rows")).isArray())
                throw AppError(QStringLiteral("Server nije vratio spisak partnera."));
            for (const QJsonValue& v : reply.value(QStringLiteral("rows")).toArray())
                partners.append(FinCode{finJsonText(v.toObject().value(QStringLiteral("SIFRA"))), finJsonText(v.toObject().value(QStringLiteral("NAZIV"))), {}});
        } else {
            QCoro::Task<QList<FinCode>> call = m_finApi.partneriZaKonto(m_session.firmId(), konto, m_session.posGod, m_session.token);
            partners = co_await std::move(call);
        }
        // If another account was chosen during the wait, this reply is dropped. The loading flag
        // is left on, because the later call still needs it and clears it at its own end.
        if (!self || m_konto != konto)
            co_return;
        m_partners = partners;
        if (partners.isEmpty())
            m_message->setText(QStringLiteral("Za izabrani konto nema partnera sa finansijskim promenama."));
    } catch (const std::exception& e) {
        if (!self || m_konto != konto)
            co_return;
        m_message->setText(QString::fromUtf8(e.what()).trimmed());
    }
    m_partnersLoading = false;
    refresh();
}

// Opens a list in which partners are marked one by one or all together. The marks are kept in a
// copy and reach the dialog through setMarked() when confirmed; leaving in any other way keeps the
// earlier ones.
QCoro::Task<void> FinInterestLedgerDialog::pickPartners()
{
    QPointer<FinInterestLedgerDialog> self(this);
    // The picker keeps its marks against a stray press beside it: only its buttons and Esc close it.
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    auto* picker = new QWidget;
    QPointer<ZuvConfirmDialog> built;
    // 720 wide where the window has room, and 60 % of the height of the window the calculations
    // stand in.
    const QSizeF size(720, std::max(240, int(window()->height() * 0.6)));
    // The function captures by reference and `built` is used right after the call, so it has to
    // run within showZuvDialog() and not later.
    QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [&](ZuvDialogSurface*) {
        built = new ZuvConfirmDialog();
        built->setObjectName(QStringLiteral("ledgerPicker"));
        built->setTitle(QStringLiteral("Izbor partnera"));
        built->setContent(zuvCappedScrollingContent(picker, ZuvDialogSizeRule{.widthMargin = kWindowMargin, .maxWidth = 720}, size));
        return built.data();
    }, options);
    surface->setEscapeCloses(true);
    auto* column = new QVBoxLayout(picker);
    column->setContentsMargins(0, 0, 0, 0);
    auto* search = new QLineEdit(picker);
    search->setObjectName(QStringLiteral("ledgerPickerSearch"));
    search->setPlaceholderText(QStringLiteral("Pretraga partnera"));
    column->addWidget(search);
    auto* row = new QHBoxLayout;
    auto* all = new QPushButton(QStringLiteral("Označi sve"), picker);
    auto* none = new QPushButton(QStringLiteral("Poništi sve"), picker);
    auto* count = new QLabel(picker);
    count->setObjectName(QStringLiteral("ledgerPickerCount"));
    row->addWidget(all);
    row->addWidget(none);
    row->addWidget(count, 1);
    column->addLayout(row);
    column->addWidget(new QLabel(QStringLiteral("Razmak ili Enter menja oznaku izabranog reda."), picker));
    auto* grid = new ZuvTable(picker);
    grid->setObjectName(QStringLiteral("ledgerPickerGrid"));
    column->addWidget(grid, 1);
    // Shared because the grid, the buttons and this coroutine all work on the same marks,
    // beginning with those set before.
    auto marks = std::make_shared<QSet<QString>>(m_marked);
    auto current = std::make_shared<int>(0);
    // A copy for the picker's lifetime, so that its callbacks do not reach into the dialog's own
    // list.
    const QList<FinCode> partners = m_partners;
    // The grid is built again after every change of the search or of the marks.
    auto fill = std::make_shared<std::function<void()>>();
    const QPointer<ZuvTable> guardedGrid(grid);
    // Weakly: the grid's callbacks hold this, and the grid's building holds them.
    const std::weak_ptr<std::function<void()>> refill = fill;
    // Turns one mark over and shows the result by filling the grid again. When the fill function
    // no longer exists the mark still changes, but nothing is drawn.
    const auto flip = [marks, refill](const QString& code) {
        if (marks->contains(code))
            marks->remove(code);
        else
            marks->insert(code);
        if (const auto again = refill.lock())
            (*again)();
    };
    *fill = [=] {
        if (!guardedGrid)
            return;
        const QString needle = search->text().toLower();
        QList<ZuvTableRow> rows;
        for (const FinCode& p : partners) {
            // Case does not matter, and an empty search matches each partner. A partner filtered
            // out here keeps its mark, since the marks live apart from the rows.
            if (!p.displayText().toLower().contains(needle))
                continue;
            const QString code = p.sifra.trimmed();
            rows.append(ZuvTableRow{{QStringLiteral("CHECK"), marks->contains(code)},
                                    {QStringLiteral("SIFRA"), code},
                                    {QStringLiteral("NAZIV"), p.naziv}});
        }
        ZuvTableConfig config;
        const auto columnOf = [](const char* key, const char* title, double width) {
            ZuvTableColumn c;
            c.key = QString::fromUtf8(key);
            c.title = QString::fromUtf8(title);
            c.width = width;
            return c;
        };
        ZuvTableColumn check = columnOf("CHECK", "Izbor", 65);
        check.align = Qt::AlignCenter;
        check.cellPainter = zuvCheckBoxCell(guardedGrid.data(), [](const ZuvTableRow& row) { return row.value(QStringLiteral("CHECK")).toBool(); });
        // A click on the mark flips it and gives the keys back to the grid.
        check.onTap = [=](const ZuvTableRow& row) {
            // The code is copied now: the rebuild replaces the rows, and `row` would no longer be
            // valid when the timer runs.
            const QString code = row.value(QStringLiteral("SIFRA")).toString();
            // Put off until the click has been handled, because flip() builds again the very grid
            // that is still reporting it.
            QTimer::singleShot(0, guardedGrid, [=] {
                flip(code);
                if (guardedGrid)
                    guardedGrid->setFocus();
            });
        };
        config.columns = {check, columnOf("SIFRA", "Šifra", 100), columnOf("NAZIV", "Naziv partnera", 450)};
        config.rowEditable = [](const ZuvTableRow&) { return std::optional<bool>(false); };
        config.rowDeletable = [](const ZuvTableRow&) { return std::optional<bool>(false); };
        config.rowActions = {};
        *current = rows.isEmpty() ? 0 : std::clamp(*current, 0, int(rows.size()) - 1);
        ZuvTableParams params;
        params.editable = false;
        // Building again would otherwise lose the cursor; it was limited to the rows left after
        // filtering, so a cursor at 9 moves to 2 when three rows remain.
        params.selectedIndex = *current;
        params.onSelectionChanged = [current](int index) { *current = index; };
        // Space and Enter flip the row under the cursor; Enter never closes the picker.
        const auto flipAt = [=](int index) {
            if (guardedGrid && index >= 0 && index < guardedGrid->rows().size())
                flip(guardedGrid->rows()[index].value(QStringLiteral("SIFRA")).toString());
        };
        params.onMark = flipAt;
        params.onActivate = flipAt;
        guardedGrid->build(rows, config, params);
        // Counts all marks, also those of partners the search hides at the moment.
        count->setText(QStringLiteral("Označeno: %1").arg(marks->size()));
    };
    (*fill)();
    // Each change of the search puts the cursor on the first row.
    connect(search, &QLineEdit::textChanged, picker, [fill, current] {
        *current = 0;
        (*fill)();
    });
    // Marks all partners of the account, not just the rows the search shows: with 3 of 40 visible,
    // 40 are marked. The set takes a code already marked without doubling it.
    connect(all, &QPushButton::clicked, picker, [=] {
        for (const FinCode& p : partners)
            marks->insert(p.sifra.trimmed());
        (*fill)();
    });
    connect(none, &QPushButton::clicked, picker, [=] {
        marks->clear();
        (*fill)();
        grid->setFocus();
    });
    // "Otkaži" at the left end of the row, "Potvrdi izbor" at the right end.
    QPushButton* cancel = built->addLeadingAction(QStringLiteral("Otkaži"));
    cancel->setObjectName(QStringLiteral("ledgerPickerCancel"));
    // Closes with an invalid QVariant, which the test at the end reads as "not confirmed".
    connect(cancel, &QPushButton::clicked, built.data(), [built] {
        if (built)
            built->closeWith(QVariant());
    });
    QPushButton* ok = built->addCloseAction(QStringLiteral("Potvrdi izbor"), true, ZuvConfirmDialog::ActionStyle::Filled);
    ok->setObjectName(QStringLiteral("ledgerPickerOk"));
    built->setKeyboardActions(true);
    grid->setFocus();
    QCoro::Task<QVariant> waiting = zuvDialogResult(surface);
    const QVariant accepted = co_await std::move(waiting);
    // A valid value comes from "Potvrdi izbor" alone. The dialog underneath may have gone during
    // the wait, so `self` is tested before setMarked().
    if (self && accepted.isValid())
        setMarked(*marks);
}

// Checks the input in the order period, rate, tax and stops at the first error with a message,
// leaving the dialog open. When all is well it builds the object that fromLedger() sends on, and
// accepts.
void FinInterestLedgerDialog::confirm()
{
    const std::optional<QDate> from = zuvParseDateOnly(m_from->text().trimmed());
    const std::optional<QDate> to = zuvParseDateOnly(m_to->text().trimmed());
    // Unreadable dates and a reversed period share one message; a period of a single day, with
    // both dates equal, is allowed.
    if (!from || !to || *from > *to) {
        m_message->setText(QStringLiteral("Proverite period."));
        return;
    }
    const QString kind = m_kind->currentData().toString();
    QString brdok;
    if (m_generate) {
        if (kind == u"1") {
            // The item's data is the code, while its text also carries the name. The empty first
            // item ends up in the message below.
            brdok = m_rateList->currentData().toString();
            if (brdok.isEmpty()) {
                m_message->setText(QStringLiteral("Izaberite kamatnu listu ili unesite pozitivnu stopu."));
                return;
            }
        } else {
            brdok = m_rate->text();
            bool ok = false;
            // The check works on a changed copy, so "8,5" is tested as 8.5 while `brdok` goes on
            // as typed.
            const double rate = QString(brdok).replace(u',', u'.').trimmed().toDouble(&ok);
            if (!ok || rate <= 0) {
                m_message->setText(QStringLiteral("Izaberite kamatnu listu ili unesite pozitivnu stopu."));
                return;
            }
        }
    }
    double tax = 0;
    if (m_generate) {
        bool ok = false;
        // Zero is allowed here, unlike for the rate, and is the value the field starts with. An
        // emptied field is no number and is refused.
        tax = m_tax->text().replace(u',', u'.').trimmed().toDouble(&ok);
        if (!ok || tax < 0) {
            m_message->setText(QStringLiteral("Proverite porez."));
            return;
        }
    }
    if (m_generate) {
        QJsonArray partners;
        // Goes through the loaded partners and not the set of marks: the codes then follow the
        // list's order, and a mark without a partner in the list is left out.
        for (const FinCode& p : m_partners)
            if (m_marked.contains(p.sifra.trimmed()))
                partners.append(p.sifra.trimmed());
        // The period is sent twice in two forms: inside `values` as the calculation's own fields,
        // like 05.03.2024, and beside them as `datum_od` and `datum_do` in ISO form, like
        // 2024-03-05.
        m_result = QJsonObject{{"konto", m_konto},
                               {"partneri", partners},
                               {"ignorisi_xx", m_ignoreXx->isChecked()},
                               {"values", QJsonObject{{"DATDOK", from->toString(QStringLiteral("dd.MM.yyyy"))},
                                                      {"DATVAL", to->toString(QStringLiteral("dd.MM.yyyy"))},
                                                      {"VRSTA", kind},
                                                      {"METOD", m_method->currentData().toString()},
                                                      {"BRDOK", brdok},
                                                      {"DP", m_dp->currentData().toString()},
                                                      {"IZNOS", tax},
                                                      {"L_KAMKAM", m_kamkam->isChecked()},
                                                      {"L_NEGKAM", m_negkam->isChecked()},
                                                      {"L_PRESEK", m_presek->isChecked()},
                                                      {"L_OBRVIEW", m_obrview->isChecked()}}},
                               {"datum_od", from->toString(Qt::ISODate)},
                               {"datum_do", to->toString(Qt::ISODate)},
                               {"zameni_dp", m_swap->isChecked()}};
    } else {
        // Adding sends the account, one partner and the period in ISO form. There are no
        // calculation values, since the calculation exists already; fromLedger() adds its number.
        m_result = QJsonObject{{"konto", m_konto},
                               {"subanal", m_partnerCode},
                               {"datum_od", from->toString(Qt::ISODate)},
                               {"datum_do", to->toString(Qt::ISODate)},
                               {"zameni_dp", false}};
    }
    accept();
}

namespace {

// The constant exists for its initialiser, which runs while the program's static objects are set
// up and makes the page known under its key. The builder itself runs later, when a page is asked
// for, and gives it the session of that moment.
const bool kRegistered = [] {
    ZuvNavigationRegistry::setBuilder(QStringLiteral("fin.kamate"), [](const ZuvDesktopSession& s, QWidget* parent) -> QWidget* {
        return new FinInterestPage(finAppSessionOf(s), parent);
    });
    return true;
}();

} // namespace

} // namespace zuv
