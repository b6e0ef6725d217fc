/*
 * Shows one code list in a grid with search, sorting, a row of actions and, in selection mode, a
 * picker that hands the chosen row to a callback. The first show starts load(), which takes rows
 * from the RAM copy of the list's table, or from the server when the list has no such table,
 * together with the operator's rights. The rows then pass through three stages: m_all holds them
 * in load order, m_order holds their sorted indices, and m_rows holds the filtered copies that the
 * grid and m_selected refer to. applyRows() runs the sort, the filter and the selection in that
 * order, and its callers redraw the grid and then call rebuildActions(). Slow work runs in
 * coroutines on the UI thread, which must check m_alive, and for loads also m_generation, after a
 * wait before they touch the page.
 */
#include "code_lists/sifarnik_list_page.h"

#include "ui/desktop/zuv_services.h"

#include "app/local_db/sifarnik_rights.h"
#include "app/server/sifarnici_api_client.h"
#include "platform/zuv_async.h"
#include "app/server/zuv_code_rules.h"
#include "app/desktop/zuv_native_preview.h"
#include "code_lists/common/goods_tariffs.h"
#include "code_lists/sifarnik_dialogs.h"
#include "code_lists/sifarnik_export.h"
#include "code_lists/sifarnik_async.h"
#include "goods/roba_details_dialog.h"
#include "platform/app_error.h"
#include "code_lists/common/sef_unit_picker.h"
#include "code_lists/common/zuv_dictionary_preferences.h"
#include "code_lists/common/zuv_search_text.h"
#include "code_lists/common/zuv_sifarnik_pickers.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_help_button.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_controller.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_icon.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace zuv {

using sifarnik_ui::awaited;
using sifarnik_ui::errorText;

using namespace SifarnikListRules;

namespace {

} // namespace

// One map shared by the whole program. showSelectedDetails() copies it into save() as soon as the
// edit dialog reports a confirmed edit; a wait placed between the two could let another edit
// replace the values.
QVariantMap& lastSifarnikEditValues()
{
    static QVariantMap values; // UI thread only
    return values;
}

namespace {

// Elements that are not JSON objects are skipped, and data that is missing or not an array gives
// an empty list, so the result can be shorter than the reply.
QList<QVariantMap> mapsOf(const QJsonValue& data)
{
    QList<QVariantMap> rows;
    for (const QJsonValue& v : data.toArray()) {
        if (v.isObject())
            rows.append(normalizedRow(v.toObject().toVariantMap()));
    }
    return rows;
}

QPushButton* barButton(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    // In a dialog an auto-default button would answer Enter, a key this page uses for searching
    // and picking.
    b->setAutoDefault(false);
    return b;
}

// A button of the search row keeps the style's width while the row has room, and gives way down to
// its text with the style's own padding (the program's style sheet gives its buttons 16 pixels a
// side) on the narrowest pages rather than push the sort choice out of sight.
class SearchRowButton : public QPushButton
{
public:
    SearchRowButton(const QString& text, QWidget* parent)
        : QPushButton(text, parent)
    {
        setAutoDefault(false);
        // A push button's own horizontal policy never lets it go below its size hint; Preferred
        // lets the layout shrink it as far as minimumSizeHint().
        setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
    }
    // Asked at layout time, when the style sheet's padding and font are the ones drawn.
    QSize minimumSizeHint() const override
    {
        QStyleOptionButton option;
        initStyleOption(&option);
        QSize text = fontMetrics().size(Qt::TextShowMnemonic, this->text());
        if (!icon().isNull()) // the icon and its gap stay beside the text, as in the style's own hint
            text.rwidth() += iconSize().width() + 4;
        const QSize whole = style()->sizeFromContents(QStyle::CT_PushButton, &option, text, this);
        const QSize hint = sizeHint();
        // The width is the text with the style's padding, never more than the normal hint and
        // never less than the height, so an icon-only button ends up square at worst. With a
        // needed width of 20 and a hint of 48 by 28 the result is 28 by 28.
        return {std::max(std::min(whole.width(), hint.width()), hint.height()), hint.height()};
    }
};

constexpr int kSortChoiceWidth = 210;

// The sort choice asks for its 210 pixels whatever its texts, and gives them up, down to a few
// letters, when the page is too narrow for the whole search row: its arrow stays in sight.
class SortChoice : public QComboBox
{
public:
    explicit SortChoice(QWidget* parent)
        : QComboBox(parent)
    {
        setMinimumContentsLength(4);
        setMaximumWidth(kSortChoiceWidth);
    }
    QSize sizeHint() const override { return {kSortChoiceWidth, QComboBox::sizeHint().height()}; }
};

} // namespace

// An empty m_table means that the list has no cached table and is fetched from the server at every
// load; load(), reloadAfterWrite() and refreshFromServer() all branch on it. The search mode and
// the sort field must be settled before buildUi(), which creates the sort choice from them.
SifarnikListPage::SifarnikListPage(AppSession session, QString entity, QString title, Options options, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_entity(std::move(entity))
    , m_title(std::move(title))
    , m_table(SifarnikListRules::cachedTable(m_entity))
    , m_options(std::move(options))
{
    // F1 in a list opens the list's own help, above every scope around it.
    setProperty("zuvHelpTopic", QStringLiteral("dictionary:") + m_entity);
    setProperty("zuvHelpTitle", m_title);
    setProperty("zuvHelpPriority", 100);
    // Decides the meaning of the search field. When true, typed text filters the rows in memory
    // over the grid's columns and a sort choice is offered; when false, the text is applied while
    // loading.
    m_visibleSearch = SifarnikListRules::visibleColumnSearch(m_table);
    // The operator's last sort of this list, checked against the options before the rights
    // arrive: a barcode sort is never restored and the goods list then opens sorted by code.
    try {
        const QString stored = ZuvDictionaryPreferences::load(m_session, m_entity);
        const ZuvOrderedTexts options = sortOptions();
        if (std::any_of(options.begin(), options.end(), [&stored](const auto& o) { return o.first == stored; }))
            m_sortField = stored;
    } catch (const std::exception&) {
        // Preferences that cannot be read leave the sort by code.
    }
    m_controller = new ZuvTableController(this);
    buildUi();
    connect(&SifarnikRefreshNotifier::instance(), &SifarnikRefreshNotifier::refreshed, this,
            [this](int, const QString& scope, const QString& table) { onTableRefreshed(scope, table); });
}

// Suspended coroutines hold their own reference to the m_alive flag, so it outlives the page and
// tells them on resuming that they must not use it any more.
SifarnikListPage::~SifarnikListPage()
{
    *m_alive = false;
    if (m_reportTask)
        m_reportTask->cancel();
}

// Only the first show loads. Later shows keep the rows, selection and search as they were, and
// m_started also lets onTableRefreshed() ignore changes that come before the first load.
void SifarnikListPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    // The load starts from the event loop, after the show event has been handled; with the page as
    // context the timer is dropped if the page is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // The lambda captures nothing and takes the page as a parameter, because a coroutine
        // copies its parameters into its frame while captures would die with the temporary lambda.
        // The QPointer turns null if the page goes away during the load.
        [](QPointer<SifarnikListPage> self) -> QCoro::Task<> {
            QCoro::Task<> first = self->load();
            co_await first;
            if (self && self->m_entity == u"partneri" && !self->m_options.selectionMode)
                co_await self->loadSalespeople();
        }(this);
    });
}

// A repository given in the options is used in place of one made from the session, so cached reads
// and syncs must both go through here to work on the same data.
SifarnikRepository SifarnikListPage::repository() const
{
    return m_options.repository ? *m_options.repository : SifarnikRepository(m_session);
}

// Counts the rows left after filtering, not the whole list: with 37 rows shown the title ends in
// "(37)".
QString SifarnikListPage::pageTitle() const
{
    return m_title + QStringLiteral(" (") + QString::number(m_rows.size()) + u')';
}

// The set depends on the rights, through the barcode column, and on the mode, so it can change
// when a load brings new permissions. The search texts are built from these same columns and have
// to be rebuilt with them.
QList<SifarnikGridColumn> SifarnikListPage::columns() const
{
    QString unit = QStringLiteral("tel");
    if (m_table == u"s_roba") {
        // The unit comes from the column tel unless the cached goods table lacks it and has jm
        // instead; a table with neither still asks for tel.
        const auto snapshot = repository().ramAlias(m_table);
        if (snapshot->column(QStringLiteral("tel")) < 0 && snapshot->column(QStringLiteral("jm")) >= 0)
            unit = QStringLiteral("jm");
    }
    // Prices appear only in a picker whose caller supplied a loader for them.
    const bool priceColumn = m_options.selectionMode && bool(m_options.priceLoader);
    return SifarnikListRules::columns(m_entity, m_options.parentCode, showsBarcode(m_permissions), priceColumn, unit);
}

// Until the first load has brought the rights, m_permissions is empty and the options are those of
// an operator without any.
ZuvOrderedTexts SifarnikListPage::sortOptions() const
{
    return SifarnikListRules::sortOptions(m_table, m_permissions);
}

bool SifarnikListPage::canAdd() const { return SifarnikListRules::canAdd(m_entity, m_permissions); }
bool SifarnikListPage::canEdit() const { return SifarnikListRules::canEdit(m_permissions); }
bool SifarnikListPage::canDelete() const { return SifarnikListRules::canDelete(m_entity, m_permissions); }

// m_selected is an index into m_rows and can be left behind when the rows shrink, so it is checked
// against the present size here. Callers get a copy, which stays valid when a reload replaces the
// rows.
std::optional<QVariantMap> SifarnikListPage::selectedRow() const
{
    if (m_selected && *m_selected >= 0 && *m_selected < m_rows.size())
        return m_rows[*m_selected];
    return std::nullopt;
}

// The identity, unlike an index, survives sorting, filtering and reloading; code that changes the
// rows takes it beforehand and looks the selection up again afterwards.
QString SifarnikListPage::identityOf(const QVariantMap& row) const
{
    return rowIdentity(m_entity, m_options.parentCode, row);
}

QString SifarnikListPage::identityOf(const ZuvTableRow& row) const
{
    return rowIdentity(m_entity, m_options.parentCode, row);
}

QJsonObject SifarnikListPage::keyOf(const QVariantMap& row) const
{
    return serverKey(m_entity, m_options.parentCode, row);
}

// Buttons are told apart by their visible text, here and in rebuildActions(), so a changed label
// must be changed in both. The result is null when the current mode or list has no such button.
QPushButton* SifarnikListPage::action(const QString& text) const
{
    for (QPushButton* b : m_actionButtons) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// ---- screen ----

void SifarnikListPage::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);

    m_appBar = new QWidget(this);
    auto* bar = new QHBoxLayout(m_appBar);
    bar->setContentsMargins(0, 0, 0, 0);
    auto* back = barButton(QString(), m_appBar);
    back->setToolTip(QStringLiteral("Nazad (Ctrl + klik: zapamti veličinu)"));
    zuvSetIconOnly(back, ZuvIcon::Back, QStringLiteral("Nazad"));
    back->setObjectName(QStringLiteral("back"));
    connect(back, &QPushButton::clicked, this, [this] { closePage(); });
    m_titleLabel = new QLabel(m_appBar);
    QFont tf = m_titleLabel->font();
    tf.setPointSizeF(tf.pointSizeF() * 1.3);
    tf.setBold(true);
    m_titleLabel->setFont(tf);
    bar->addWidget(back);
    bar->addWidget(m_titleLabel, 1);
    // The bar's own help: in a picker it stands where the dialog's automatic button would.
    auto* help = new ZuvHelpButton(QStringLiteral("dictionary:") + m_entity, m_title, zuvDesktopSession(m_session), m_appBar);
    help->setObjectName(QStringLiteral("sifarnikHelp"));
    bar->addWidget(help);
    // The bar is hidden only on an embedded page that is not a picker. The test further down uses
    // isHidden(), because isVisible() is false for every child until the page itself is shown.
    m_appBar->setVisible(m_options.selectionMode || !m_options.embedded);
    layout->addWidget(m_appBar);

    // Label and choice start hidden and are shown by loadSalespeople() only if there is someone to
    // choose.
    if (m_entity == u"partneri" && !m_options.selectionMode) {
        auto* row = new QHBoxLayout;
        m_komerLabel = new QLabel(QStringLiteral("Komercijalista"), this);
        m_komerLabel->setVisible(false);
        row->addWidget(m_komerLabel);
        m_komerChoice = new QComboBox(this);
        m_komerChoice->setVisible(false);
        row->addWidget(m_komerChoice);
        row->addStretch();
        layout->addLayout(row);
        // The activated signal comes only from the user's choice, so filling the box from code
        // does not start a filter.
        connect(m_komerChoice, &QComboBox::activated, this,
                [this](int index) { setSalespersonFilter(m_komerChoice->itemData(index).toString()); });
    }

    auto* searchRow = new QHBoxLayout;
    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(QStringLiteral("Pretraga / filter"));
    m_search->setObjectName(QStringLiteral("search"));
    connect(m_search, &QLineEdit::returnPressed, this, [this] { submitSearch(); });
    // The filter sees Esc and Ctrl+Enter before the line edit does; see eventFilter().
    m_search->installEventFilter(this);
    // Room for the start of a searched word at the narrowest.
    m_search->setMinimumWidth(m_search->fontMetrics().horizontalAdvance(QStringLiteral("Pretr")) + 8);
    searchRow->addWidget(m_search, 1);
    m_searchButton = new SearchRowButton(QString(), this);
    zuvSetIconOnly(m_searchButton, ZuvIcon::Search, QStringLiteral("Traži"));
    m_searchButton->setObjectName(QStringLiteral("sifarnikSearch"));
    // When the rows can be searched in memory the button only filters; otherwise it fetches the
    // list again, and the text in the field takes effect during that load.
    connect(m_searchButton, &QPushButton::clicked, this, [this] {
        if (m_visibleSearch)
            submitSearch();
        else
            refreshFromServer();
    });
    searchRow->addWidget(m_searchButton);
    if (m_entity == u"roba") {
        m_clearButton = new SearchRowButton(QString(), this);
        zuvSetIconOnly(m_clearButton, ZuvIcon::Clear, QStringLiteral("Obriši filter"));
        connect(m_clearButton, &QPushButton::clicked, this, [this] {
            [](QPointer<SifarnikListPage> self) -> QCoro::Task<> {
                // An open cell editor has to finish first. If it refuses, the search text stays,
                // so the field and the rows shown still agree.
                const bool free = co_await self->m_controller->finishEditing();
                if (!self || !free)
                    co_return;
                self->m_search->clear();
                co_await self->submitSearch();
            }(this);
        });
        searchRow->addWidget(m_clearButton);
    }
    if (m_visibleSearch) {
        searchRow->addWidget(new QLabel(QStringLiteral("Sortiranje"), this));
        m_sortChoice = new SortChoice(this);
        connect(m_sortChoice, &QComboBox::activated, this,
                [this](int index) { sortBy(m_sortChoice->itemData(index).toString()); });
        searchRow->addWidget(m_sortChoice);
    }
    // Without the app bar the search row is the page's top row, and a dialog with help wears its
    // button over that row's right end.
    if (m_appBar->isHidden())
        zuvLeaveRoomForHelp(searchRow, layout->contentsMargins().right());
    layout->addLayout(searchRow);

    m_messageLabel = new QLabel(this);
    m_messageLabel->setStyleSheet(QStringLiteral("color: #c62828;"));
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setVisible(false);
    layout->addWidget(m_messageLabel);

    // The order of the two pages matters: rebuildActions() switches by index, 0 for the progress
    // bar and 1 for the grid.
    m_body = new QStackedWidget(this);
    // The thin bar while the list loads; it ticks only while its page of the stack is shown.
    auto* progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, m_body);
    progress->setObjectName(QStringLiteral("sifarnikLoading"));
    progress->start();
    auto* progressHolder = new QWidget(m_body);
    auto* ph = new QVBoxLayout(progressHolder);
    ph->addStretch();
    ph->addWidget(progress);
    ph->addStretch();
    m_body->addWidget(progressHolder);
    m_grid = new ZuvTable(m_body);
    m_body->addWidget(m_grid);
    layout->addWidget(m_body, 1);

    m_noticeLabel = new QLabel(this);
    m_noticeLabel->setVisible(false);
    m_noticeLabel->setStyleSheet(QStringLiteral("background: #323232; color: white; padding: 6px; border-radius: 4px;"));
    layout->addWidget(m_noticeLabel);

    auto* scroller = new QScrollArea(this);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setFixedHeight(44);
    m_actions = new QWidget(scroller);
    // Narrower windows scroll the bar sideways instead of wrapping it; a page inside a dialog's tab
    // has fewer buttons and takes the tab's width, so its last button is never cut.
    if (!m_options.embedded)
        m_actions->setMinimumWidth(900);
    auto* actions = new QHBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    // The bar's two texts are small beside its buttons: the status in bold, the picker's keys plain.
    QFont small = m_actions->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_statusLabel = new QLabel(m_actions);
    m_statusLabel->setObjectName(QStringLiteral("sifarnikStatus"));
    QFont sf = small;
    sf.setBold(true);
    m_statusLabel->setFont(sf);
    // Puts the button in m_actionButtons as well as in the bar. That list is what rebuildActions()
    // walks, so a button added some other way would stay enabled while the page is busy.
    auto add = [this, actions](ZuvIcon icon, const QString& text, auto run) {
        QPushButton* b = barButton(text, m_actions);
        b->setIcon(zuvIcon(icon));
        connect(b, &QPushButton::clicked, this, run);
        m_actionButtons.append(b);
        actions->addWidget(b);
        return b;
    };
    if (m_options.selectionMode) {
        QPushButton* pick = add(ZuvIcon::Check, QStringLiteral("Izaberi"), [this] { pickSelected(); });
        // The picker's one main action, filled in the highlight colour.
        pick->setObjectName(QStringLiteral("sifarnikPick"));
        pick->setIcon(zuvIcon(ZuvIcon::Check, palette().color(QPalette::HighlightedText)));
        pick->setStyleSheet(QStringLiteral("QPushButton { background: palette(highlight); color: palette(highlighted-text);"
                                           " border: none; border-radius: 4px; padding: 5px 14px; }"
                                           "QPushButton:disabled { background: palette(midlight); color: palette(mid); }"));
        actions->addWidget(m_statusLabel);
        auto* keys = new QLabel(QStringLiteral("Enter: izbor   Shift+Enter: izmena   Ctrl+Enter: detalji"), m_actions);
        keys->setObjectName(QStringLiteral("sifarnikKeys"));
        keys->setFont(small);
        actions->addWidget(keys);
        actions->addStretch();
    } else {
        actions->addWidget(m_statusLabel);
        // Accounts have no details screen, which is also why opensDetails() refuses them. Both
        // labels used here are known to rebuildActions(), which enables them only with a row
        // selected.
        if (m_entity != u"konta")
            add(ZuvIcon::OpenInNew, m_entity == u"magacini" ? QStringLiteral("Otvori") : QStringLiteral("Detalji / izmena"),
                [this] { showSelectedDetails(); });
        if (m_entity == u"partneri")
            add(ZuvIcon::Bank, QStringLiteral("NBS"), [this] { nbsNewPartner(); });
        add(ZuvIcon::Print, QStringLiteral("Print"), [this] { printList(); });
        add(ZuvIcon::Download, QStringLiteral("Export"), [this] { exportList(); });
        actions->addStretch();
    }
    // The picker closes (close icon); the page is left (exit icon).
    add(m_options.selectionMode ? ZuvIcon::Close : ZuvIcon::Exit, QStringLiteral("Izlaz"), [this] { closePage(); });
    // The scroll area takes the widget only after its layout is filled; a layout added later would
    // not be sized with it.
    scroller->setWidget(m_actions);
    layout->addWidget(scroller);
    m_listGrid.rebuild();
    rebuildActions();
}

// Brings titles, messages and enabled states in line with the members, so it has to follow any
// change of m_busy, m_loading, m_rows, m_selected or the texts. It also emits changed(), which
// tells listeners outside the page of the same change.
void SifarnikListPage::rebuildActions()
{
    const bool valid = selectedRow().has_value();
    m_titleLabel->setText(pageTitle());
    m_statusLabel->setText(QStringLiteral("BP: ") + m_statusText);
    m_messageLabel->setText(m_message);
    m_messageLabel->setVisible(!m_message.isEmpty());
    // The list of accounts keeps its grid in view during a load; the other lists show the progress
    // bar.
    m_body->setCurrentIndex(m_loading && m_entity != u"konta" ? 0 : 1);
    m_searchButton->setEnabled(!m_busy);
    if (m_clearButton)
        m_clearButton->setEnabled(!m_busy && !m_loading);
    if (m_sortChoice) {
        const ZuvOrderedTexts options = sortOptions();
        // The options depend on rights that arrive with a load, so the box is refilled each time.
        // Signals are blocked so that listeners do not see the passing states of clearing and
        // filling.
        m_sortChoice->blockSignals(true);
        m_sortChoice->clear();
        for (const auto& [field, label] : options)
            m_sortChoice->addItem(label, field);
        // A sort field that is not among the options gives index -1, which leaves the box without
        // a choice.
        m_sortChoice->setCurrentIndex(m_sortChoice->findData(m_sortField));
        m_sortChoice->setEnabled(!m_busy && !m_loading);
        m_sortChoice->blockSignals(false);
    }
    for (QPushButton* b : m_actionButtons) {
        const QString t = b->text();
        bool on = !m_busy;
        // Actions on one row need a valid selection, printing and exporting need at least one row
        // shown, and the remaining buttons depend on m_busy alone.
        if (t == u"Izaberi" || t == u"Detalji / izmena" || t == u"Otvori")
            on = on && valid;
        else if (t == u"Print" || t == u"Export")
            on = on && !m_rows.isEmpty();
        b->setEnabled(on);
    }
    emit changed();
}

void SifarnikListPage::setBusy(bool busy)
{
    // The focus is read before rebuildActions() disables the buttons, since disabling the focused
    // one moves it. A repeated setBusy(true) does not read it again, so the first button
    // remembered is kept.
    QWidget* focused = busy && !m_busy ? QApplication::focusWidget() : nullptr;
    m_busy = busy;
    if (m_options.onBusyChanged)
        m_options.onBusyChanged(busy);
    rebuildActions();
    if (busy) {
        // A bar button greyed with the keys on it passes them on to the page's next control (the
        // back arrow, where an Enter would leave the list): where they were is kept for the end.
        if (focused && isAncestorOf(focused) && !focused->isEnabled()) {
            m_keysBeforeBusy = focused;
            m_keysDuringBusy = QApplication::focusWidget();
        }
        return;
    }
    // Both fields are emptied as they are read, so a second setBusy(false) cannot pull the focus
    // back once more.
    QWidget* before = std::exchange(m_keysBeforeBusy, nullptr);
    QWidget* passedTo = std::exchange(m_keysDuringBusy, nullptr);
    // Back on the button, unless the user has put the keys somewhere else meanwhile.
    QWidget* now = QApplication::focusWidget();
    // The button gets the keys back only if it can take them and they are either nowhere or still
    // where Qt put them when it was greyed.
    if (before && before->isVisible() && before->isEnabled() && (!now || now == passedTo))
        before->setFocus(Qt::OtherFocusReason);
}

void SifarnikListPage::setMessage(const QString& text)
{
    m_message = text;
    rebuildActions();
}

// An empty text hides the notice at once; any other text is hidden after four seconds.
void SifarnikListPage::showNotice(const QString& text)
{
    m_noticeLabel->setText(text);
    m_noticeLabel->setVisible(!text.isEmpty());
    // The timer compares texts before hiding, so the one started for an earlier notice leaves a
    // different, newer one alone. With the label as context it never fires on a destroyed label.
    QTimer::singleShot(4000, m_noticeLabel, [label = m_noticeLabel, text] {
        if (label->text() == text)
            label->setVisible(false);
    });
}

QString SifarnikListPage::notice() const
{
    return m_noticeLabel->isVisible() ? m_noticeLabel->text() : QString();
}

// Takes an index into m_rows, or nothing for no selection. The range is not checked here but in
// selectedRow().
void SifarnikListPage::setSelected(std::optional<int> index)
{
    m_selected = index;
    rebuildActions();
}

// ---- rows ----

namespace {

// The first eight code units of a text as two numbers whose order is the texts' code-unit order.
std::pair<quint64, quint64> prefixOf(const QString& text)
{
    // Each number holds four code units, the first in the highest 16 bits, and places past the end
    // stay zero so that a shorter text sorts before its extensions. For "ab" the result is
    // 0x0061006200000000 and 0.
    quint64 parts[2] = {0, 0};
    for (int i = 0; i < 8 && i < text.size(); ++i)
        parts[i / 4] |= quint64(text.at(i).unicode()) << (16 * (3 - i % 4));
    return {parts[0], parts[1]};
}

} // namespace

// Fills m_order with indices into m_all. The order is that of text, not of numbers, so the code
// "10" comes before "9".
void SifarnikListPage::rebuildOrder()
{
    const qsizetype n = m_all.size();
    // The lowercased keys are reused while the field and the number of rows are unchanged.
    // Replacing a row keeps the number the same, which is why such changes must also clear
    // m_sortKeysField.
    if (m_sortKeysField != m_sortField || m_sortKeys.size() != n) {
        m_sortKeys.resize(n);
        m_sortCodes.resize(n);
        for (qsizetype i = 0; i < n; ++i) {
            m_sortKeys[i] = zuvFieldText(m_all[i].value(m_sortField)).toLower();
            m_sortCodes[i] = zuvFieldText(m_all[i].value(QStringLiteral("sifra")));
        }
        m_sortKeysField = m_sortField;
    }
    // Sorting packed prefixes side by side in memory decides most comparisons without touching
    // the texts; equal prefixes fall back to the texts, then the code, then the load order.
    struct Entry
    {
        quint64 a;
        quint64 b;
        int index;
    };
    // Entries carry the row's index instead of the row, so the sort moves three small numbers and
    // leaves m_all in load order for the haystack, which is lined up with it.
    std::vector<Entry> entries(n);
    for (qsizetype i = 0; i < n; ++i) {
        const auto [a, b] = prefixOf(m_sortKeys[i]);
        entries[i] = {a, b, int(i)};
    }
    std::sort(entries.begin(), entries.end(), [this](const Entry& x, const Entry& y) {
        if (x.a != y.a)
            return x.a < y.a;
        if (x.b != y.b)
            return x.b < y.b;
        int c = QStringView(m_sortKeys[x.index]).compare(QStringView(m_sortKeys[y.index]), Qt::CaseSensitive);
        if (c == 0)
            c = QStringView(m_sortCodes[x.index]).compare(QStringView(m_sortCodes[y.index]), Qt::CaseSensitive);
        // The final comparison by index leaves no two entries equal, so std::sort, which is not
        // stable, still gives the same order every time.
        return c != 0 ? c < 0 : x.index < y.index;
    });
    m_order.resize(n);
    for (qsizetype i = 0; i < n; ++i)
        m_order[i] = entries[i].index;
    // m_filtered still follows the old order. Without a remembered query refilter() cannot narrow
    // from it and has to start from the new m_order.
    m_filterQuery.clear();
}

// Builds one search text per row, at the same index as the row. It works on displayed values, so a
// search finds what the grid shows, and it uses nothing but its arguments, which lets it run on
// worker threads.
QVector<QString> SifarnikListPage::haystackOf(const QList<ZuvTableRow>& rows, const QString& entity,
                                              const QList<SifarnikGridColumn>& columns)
{
    QVector<QString> haystack(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QString h;
        for (const SifarnikGridColumn& c : columns) {
            h += zuvSearchHaystack(displayValue(entity, rows[i], c.field));
            h += u'\x1f'; // never typed, so a search never matches across two columns
        }
        haystack[i] = std::move(h);
    }
    return haystack;
}

void SifarnikListPage::prepareHaystack()
{
    // The search texts are made on a worker right after a load, so the first key typed finds them
    // ready; the rows are shared read-only with it.
    if (!m_visibleSearch || m_all.isEmpty())
        return;
    const int generation = m_generation;
    // Qt containers share their data until one side writes, so this copy is cheap and the workers
    // keep reading the old rows even if the page replaces m_all meanwhile.
    const QList<ZuvTableRow> rows = m_all;
    const QString entity = m_entity;
    const QList<SifarnikGridColumn> cols = columns();
    // A long list is made in slices side by side, joined in order once all are done.
    constexpr qsizetype kSliceRows = 32768;
    QList<QFuture<QVector<QString>>> slices;
    // With 70000 rows there are three slices, starting at 0, 32768 and 65536; mid() cuts the last
    // one to the 4464 rows that remain.
    for (qsizetype from = 0; from < rows.size(); from += kSliceRows) {
        const QList<ZuvTableRow> slice = rows.mid(from, kSliceRows);
        slices.append(runAsync([slice, entity, cols] { return haystackOf(slice, entity, cols); }));
    }
    [](QPointer<SifarnikListPage> self, QList<QFuture<QVector<QString>>> slices, int generation, qsizetype count) -> QCoro::Task<> {
        for (QFuture<QVector<QString>>& part : slices)
            co_await part;
        // The result is dropped when the page is gone, a newer load has started, the row count
        // differs, or refilter() could not wait and has already built the texts itself.
        if (!self || self->m_generation != generation || self->m_all.size() != count || !self->m_haystack.isEmpty())
            co_return;
        QVector<QString> joined;
        joined.reserve(count);
        for (QFuture<QVector<QString>>& part : slices)
            joined.append(part.takeResult());
        self->m_haystack = std::move(joined);
    }(this, slices, generation, rows.size());
}

// Derives m_filtered and m_rows from m_order, the search text and the salesperson filter. It
// returns false when the rows shown have not changed, so the caller may skip redrawing and keep
// the selection; m_order must be current before the call.
bool SifarnikListPage::refilter()
{
    const QString q = zuvSearchQuery(m_search->text());
    const bool searching = m_visibleSearch && !q.isEmpty();
    // The worker may not be done when the user searches, so the texts are then built here at once.
    // Indexing below relies on one text for each row of m_all.
    if (searching && m_haystack.size() != m_all.size())
        m_haystack = haystackOf(m_all, m_entity, columns());
    const bool komer = m_entity == u"partneri" && !m_komerFilter.isEmpty();
    // A query that extends the last one can only keep rows that matched it: one more typed key
    // looks at the rows still shown, not at the whole list.
    const bool narrowing = searching && !m_filterQuery.isEmpty() && q.contains(m_filterQuery)
                           && m_filterKomer == m_komerFilter && m_filterOrder == m_order.size();
    // After "mle" a query "mlek" needs to look only at the rows kept for "mle", since a text
    // holding the longer one also holds the shorter. A changed salesperson or number of ordered
    // rows breaks that reasoning, and the pass then starts from the whole order.
    const QVector<int> candidates = narrowing ? m_filtered : m_order;
    auto keeps = [&](int i) {
        if (komer && zuvFieldText(m_all[i].value(QStringLiteral("komer"))) != m_komerFilter)
            return false;
        // m_haystack may be empty when there is no query, so it is read only while searching.
        return !searching || m_haystack[i].contains(q);
    };
    QVector<int> kept;
    constexpr qsizetype kChunk = 16384;
    // Slicing starts above 32768 candidates and is left out when a salesperson filter applies,
    // because the workers check only the search text. For 40000 candidates the rounding up gives
    // three slices: two of 16384 and one of 7232.
    if (searching && !komer && candidates.size() > 2 * kChunk) {
        // A long list is searched in slices side by side; the slices keep the page's order.
        const qsizetype slices = (candidates.size() + kChunk - 1) / kChunk;
        QList<QFuture<QVector<int>>> parts;
        const QVector<QString>* haystack = &m_haystack;
        for (qsizetype part = 0; part < slices; ++part) {
            const qsizetype from = part * kChunk;
            const qsizetype to = std::min(candidates.size(), from + kChunk);
            // The workers read the candidates, the query and the search texts through references
            // to this call's data. That holds only because the loop below waits for every part
            // before the function goes on.
            parts.append(runAsync([haystack, &candidates, &q, from, to] {
                QVector<int> found;
                for (qsizetype k = from; k < to; ++k) {
                    if ((*haystack)[candidates[k]].contains(q))
                        found.append(candidates[k]);
                }
                return found;
            }));
        }
        for (QFuture<QVector<int>>& part : parts)
            kept += part.result();
    } else {
        kept.reserve(candidates.size());
        for (int i : candidates) {
            if (keeps(i))
                kept.append(i);
        }
    }
    if (narrowing && kept.size() == m_filtered.size()) {
        // Nothing dropped out: the rows shown stay as they are.
        m_filterQuery = q;
        return false;
    }
    // What this pass was made for is remembered beside its result, for the narrowing test of the
    // next one. With no search the stored query is empty, which rules narrowing out.
    m_filtered = kept;
    m_filterQuery = searching ? q : QString();
    m_filterKomer = m_komerFilter;
    m_filterOrder = m_order.size();
    // m_rows follows m_filtered position by position, so the same index names the same row in
    // both.
    m_rows.clear();
    m_rows.reserve(kept.size());
    for (int i : kept)
        m_rows.append(m_all[i]);
    return true;
}

// Sorting comes before filtering, because the filter keeps the order it is given, and the
// selection comes last, because it is an index into the filtered rows. The grid is not redrawn
// here; the callers do that.
void SifarnikListPage::applyRows(std::optional<QString> keepIdentity)
{
    rebuildOrder();
    refilter();
    m_selected.reset();
    // The row selected before is looked for by identity. If it has been filtered out or deleted,
    // the first row is selected instead, and an empty list has no selection.
    if (keepIdentity) {
        for (int i = 0; i < m_rows.size(); ++i) {
            if (identityOf(m_rows[i]) == *keepIdentity) {
                m_selected = i;
                break;
            }
        }
    }
    if (!m_selected && !m_rows.isEmpty()) {
        m_selected = 0;
        const QString initial = m_options.initialCode;
        // A picker opened with a code starts on the row having exactly that code, or else on the
        // first row whose sort text contains it. For "10" among "010" and "10" the first is only
        // remembered, and the exact match after it wins.
        if (!keepIdentity && m_options.selectionMode && !initial.isEmpty()) {
            std::optional<int> contains;
            for (int i = 0; i < m_rows.size(); ++i) {
                if (zuvFieldText(m_rows[i].value(QStringLiteral("sifra"))) == initial) {
                    contains = i;
                    break;
                }
                if (!contains && zuvFieldText(m_rows[i].value(m_sortField)).toLower().contains(initial.toLower()))
                    contains = i;
            }
            if (contains)
                m_selected = *contains;
        }
    }
}

// The first caller starts the request and later callers share its future, so overlapping loads ask
// the server once and a finished answer serves the following loads too.
QCoro::Task<QJsonObject> SifarnikListPage::rights()
{
    if (!m_rightsRequest) {
        const server::SifarniciApiClient api(m_session.displayWorkServerUrl());
        m_rightsRequest = std::make_shared<QFuture<QJsonObject>>(
            api.sifarniciPermissions(m_session.firmId(), m_session.displayPosGod(), m_session.bearerToken()));
    }
    // The local copy keeps the future alive through the wait, even if the page is destroyed or the
    // member is replaced.
    const auto request = m_rightsRequest;
    const std::shared_ptr<bool> alive = m_alive;
    try {
        QCoro::Task<QJsonObject> waiting = awaited(*request);
        co_return co_await waiting;
    } catch (...) {
        // Only the request that failed is dropped; one started by another load in the meantime
        // stays.
        if (*alive && m_rightsRequest == request)
            m_rightsRequest.reset(); // asked again at the next load
        throw;
    }
}

// Replaces the list's rows and rights together, and selects the row with the given identity if it
// is still there. Failures end as a message on the page instead of an exception, and loaded() is
// emitted either way; a load overtaken by a newer one ends silently.
QCoro::Task<> SifarnikListPage::load(std::optional<QString> keepIdentity)
{
    // Loads are not serialised; the generation makes the newest started load the one that shows.
    const int generation = ++m_generation;
    const std::shared_ptr<bool> alive = m_alive;
    m_loading = true;
    m_message.clear();
    rebuildActions();
    try {
        QList<ZuvTableRow> rows;
        QVector<QString> sortKeys;
        QVector<QString> sortCodes;
        bool keysReady = false;
        QJsonObject permissions;
        // Without a cached table the server does the searching, so the text of the field goes
        // along with the request.
        if (m_table.isEmpty()) {
            const server::SifarniciApiClient api(m_session.displayWorkServerUrl());
            QCoro::Task<QJsonObject> listing =
                awaited(api.sifarniciList(m_entity, m_session.firmId(), m_session.displayPosGod(), m_session.bearerToken(),
                                          m_options.parentCode, m_search->text()));
            const QJsonObject reply = co_await listing;
            // Repeated after each wait: the page may be gone or a newer load may have begun, and
            // an older reply must not overwrite its rows.
            if (!*alive || generation != m_generation)
                co_return;
            const QList<QVariantMap> listed = mapsOf(reply.value(QStringLiteral("data")));
            rows = QList<ZuvTableRow>(listed.cbegin(), listed.cend());
            permissions = reply.value(QStringLiteral("permissions")).toObject();
            if (permissions.isEmpty() && reply.contains(QStringLiteral("table"))) {
                // The server's own lists take the operator's rights on the table it names.
                QCoro::Task<QJsonObject> asking = rights();
                const QJsonObject all = co_await asking;
                if (!*alive || generation != m_generation)
                    co_return;
                permissions = SifarnikRights::forTable(all, reply.value(QStringLiteral("table")).toString());
            }
        } else {
            const SifarnikRepository repo = repository();
            if (!repo.hasRamAlias(m_table))
                throw AppError(QStringLiteral("Šifarnik ") + m_table
                               + QStringLiteral(" nije učitan u RAM. Pokrenite sinhronizaciju šifarnika."));
            QCoro::Task<QJsonObject> asking = rights();
            const QJsonObject all = co_await asking;
            if (!*alive || generation != m_generation)
                co_return;
            // The right to open the list is checked before any cached row is copied to the page,
            // so a refusal shows the message and none of the new rows.
            if (!SifarnikRights::canOpen(all, m_entity))
                throw AppError(QStringLiteral("Nemate pravo pristupa šifarniku „") + m_title
                               + QStringLiteral("” za ovu firmu."));
            permissions = SifarnikRights::forTable(all, m_table);
            const auto snapshot = repo.ramAlias(m_table);
            const QStringList& cols = snapshot->columns();
            // Only lists without the in-memory filter are narrowed while loading, and then by the
            // sort column alone.
            const QString needle = m_visibleSearch ? QString() : zuvSearchQuery(m_search->text());
            const int sortColumn = snapshot->column(m_sortField);
            const int codeColumn = snapshot->column(QStringLiteral("sifra"));
            // Every row is a copy of one row of the columns in key order (the order a map of them
            // had), filled through its iterators: no key is looked up or compared per row, and the
            // grid takes the rows as they are.
            QVariantMap columnsInOrder;
            for (const QString& c : cols) {
                if (c != u"raw_json")
                    columnsInOrder.insert(c, QString());
            }
            // Inserting into the map has sorted the names, so columnOf translates from key order
            // back to column order. Columns sifra, naziv, jm give the keys jm, naziv, sifra and
            // the positions 2, 1, 0.
            const QStringList keys = columnsInOrder.keys();
            QVector<int> columnOf;
            for (const QString& key : keys)
                columnOf.append(snapshot->column(key));
            struct Slice
            {
                QList<ZuvTableRow> rows;
                QVector<QString> sortKeys;
                QVector<QString> sortCodes;
            };
            // The copy is read only, so slices of it are made side by side, each in load order. A
            // slice's rows share keys of their own: threads never count references to the same text.
            auto makeSlice = [snapshot, keys, columnOf, needle, sortColumn, codeColumn](qsizetype from, qsizetype to) {
                ZuvTableRow prototype;
                // Building the string from its characters makes a real copy, where copying the
                // QString would only add a reference to the text shared with other slices.
                for (const QString& key : keys)
                    prototype.insert(QString(key.constData(), key.size()), QString());
                Slice slice;
                slice.rows.reserve(to - from);
                slice.sortKeys.reserve(to - from);
                slice.sortCodes.reserve(to - from);
                for (qsizetype r = from; r < to; ++r) {
                    const QStringList& values = snapshot->rowValues(r);
                    // With a search text but no such sort column nothing can match, so the result
                    // is empty rather than unfiltered.
                    if (!needle.isEmpty() && (sortColumn < 0 || !zuvSearchHaystack(values[sortColumn]).contains(needle)))
                        continue;
                    ZuvTableRow row = prototype;
                    int c = 0;
                    for (auto it = row.begin(); it != row.end(); ++it)
                        it.value() = values[columnOf[c++]];
                    slice.rows.append(std::move(row));
                    // Row, key and code are appended together, after the filter, so the three
                    // lists stay aligned. The key is lowercased just as rebuildOrder() would do
                    // it, which allows that step to be skipped.
                    slice.sortKeys.append(sortColumn >= 0 ? values[sortColumn].toLower() : QString());
                    slice.sortCodes.append(codeColumn >= 0 ? values[codeColumn] : QString());
                }
                return slice;
            };
            constexpr qsizetype kSliceRows = 16384;
            const qsizetype total = snapshot->size();
            QList<QFuture<Slice>> slices;
            for (qsizetype from = 0; from < total; from += kSliceRows) {
                const qsizetype to = std::min(total, from + kSliceRows);
                slices.append(runAsync([makeSlice, from, to] { return makeSlice(from, to); }));
            }
            rows.reserve(total);
            sortKeys.reserve(total);
            sortCodes.reserve(total);
            // Taking the results in slice order restores the load order, the last tie-breaker of
            // the sort. takeResult() blocks until a slice is ready instead of suspending, so no
            // other event runs in between and no new check of the generation is needed.
            for (QFuture<Slice>& part : slices) {
                Slice slice = part.takeResult();
                rows.append(std::move(slice.rows));
                sortKeys.append(std::move(slice.sortKeys));
                sortCodes.append(std::move(slice.sortCodes));
            }
            keysReady = true;
        }
        // Dropping rows here leaves the prepared keys out of step with them, so they are marked
        // unusable and rebuildOrder() makes them again.
        if (m_options.allowedCodes) {
            rows.removeIf([this](const ZuvTableRow& row) {
                return !m_options.allowedCodes->contains(zuvFieldText(row.value(QStringLiteral("sifra"))));
            });
            keysReady = false;
        }
        // From here on there is no wait, so rows, keys and rights change as one step. A failure
        // before this point leaves the previous rows in place.
        m_all = std::move(rows);
        m_listGrid.clearPrices();
        m_sortKeys = std::move(sortKeys);
        m_sortCodes = std::move(sortCodes);
        // An empty field name matches no sort field and so forces the keys to be rebuilt.
        m_sortKeysField = keysReady ? m_sortField : QString();
        m_haystack.clear();
        m_permissions = permissions;
        // The new rights may no longer offer the sort in use, and the page then falls back to the
        // code. This has to happen before applyRows(); keys prepared for the old field are noticed
        // there by their field name.
        if (!sortOptions().contains({m_sortField, QString()})) {
            bool known = false;
            for (const auto& o : sortOptions())
                known = known || o.first == m_sortField;
            if (!known)
                m_sortField = QStringLiteral("sifra");
        }
        m_statusText.clear();
        applyRows(keepIdentity);
        m_loading = false;
        m_listGrid.rebuild();
        rebuildActions();
        // Comes after the permissions are set, since the columns that go into the search texts
        // depend on them.
        prepareHaystack();
        // A user who is typing in the search field while the list loads keeps the keys there.
        if (!m_search->hasFocus())
            m_grid->setFocus();
        emit loaded();
    } catch (const std::exception& e) {
        if (!*alive || generation != m_generation)
            co_return;
        m_message = cleanError(errorText(e));
        m_loading = false;
        rebuildActions();
        emit loaded();
    }
}

// For use after a change written to the server. A cached table must be synchronised first, because
// load() reads only the RAM copy and would show the old values. An error of the synchronisation
// goes to the caller.
QCoro::Task<> SifarnikListPage::reloadAfterWrite(std::optional<QString> keepIdentity)
{
    const std::shared_ptr<bool> alive = m_alive;
    if (!m_table.isEmpty()) {
        QCoro::Task<SifarnikSyncResult> syncing = awaited(repository().syncTable(m_table, true));
        co_await syncing;
    }
    if (*alive)
        co_await load(keepIdentity);
}

// Without an account code this is a plain refresh that keeps the selection. With one, it looks for
// an account the server has reported as existing and selects it, or says that the refreshed list
// does not contain it.
QCoro::Task<> SifarnikListPage::refreshFromServer(QString accountCode)
{
    if (m_busy)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const std::optional<QString> keep =
        accountCode.isEmpty() && selectedRow() ? std::optional(identityOf(*selectedRow())) : std::nullopt;
    // Set before the first wait, so a second click finds the page busy and returns.
    m_busy = true;
    rebuildActions();
    try {
        if (!m_table.isEmpty()) {
            QCoro::Task<SifarnikSyncResult> syncing = awaited(repository().syncTable(m_table, true));
            co_await syncing;
        }
        // A leftover search could hide the very account that is to be shown.
        if (*alive && !accountCode.isEmpty())
            m_search->clear();
        if (*alive)
            co_await load(keep);
        if (*alive && !accountCode.isEmpty()) {
            std::optional<int> found;
            for (int i = 0; i < m_rows.size() && !found; ++i) {
                if (zuvFieldText(m_rows[i].value(QStringLiteral("sifra"))) == accountCode)
                    found = i;
            }
            if (found) {
                // The selection is set directly on the freshly loaded rows; the rebuild below is
                // what makes the grid show it.
                m_selected = found;
                m_message = QStringLiteral("Konto ") + accountCode + QStringLiteral(" već postoji. Prikazan je postojeći red.");
            } else {
                m_message = QStringLiteral("Server prijavljuje konto ") + accountCode
                            + QStringLiteral(", ali ga osveženi kontni plan ne sadrži.");
            }
            m_listGrid.rebuild();
            m_grid->setFocus();
        }
    } catch (const std::exception& e) {
        if (*alive)
            m_message = QStringLiteral("Osvežavanje šifarnika nije uspelo: ") + errorText(e);
    }
    // Reached after success and after failure alike, because the errors are caught above;
    // otherwise the page would stay locked.
    if (*alive) {
        m_busy = false;
        rebuildActions();
    }
}

QCoro::Task<> SifarnikListPage::submitSearch()
{
    if (m_busy)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    // Waiting for the editor lets other events run, including the page's destruction, so the flag
    // is checked along with the answer.
    const bool free = co_await m_controller->finishEditing();
    if (!free || !*alive)
        co_return;
    // An empty or still loading list goes through load() instead, as do the lists whose search
    // happens at the server or during the load.
    if (m_visibleSearch && !m_all.isEmpty() && !m_loading) {
        // The rows are in memory already: only the filter changes.
        if (refilter()) {
            // After a changed filter the old index would point at some other row, so the selection
            // returns to the top.
            m_selected = m_rows.isEmpty() ? std::nullopt : std::optional(0);
            m_listGrid.rebuild();
            rebuildActions();
        }
    } else {
        co_await load();
    }
    if (*alive)
        m_grid->setFocus();
}

QCoro::Task<> SifarnikListPage::clearSearch()
{
    // A busy page would keep its filtered rows under an emptied field.
    if (m_busy)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    m_search->clear();
    QCoro::Task<> searching = submitSearch();
    co_await searching;
    // submitSearch() ends by giving the keys to the grid; after clearing, the user expects to type
    // again.
    if (*alive)
        m_search->setFocus(Qt::OtherFocusReason);
}

// Receives keys that the focused child left unhandled. Repeats of a held Ctrl+Enter are accepted
// but do nothing, so the details open once.
void SifarnikListPage::keyPressEvent(QKeyEvent* event)
{
    if (!opensDetails(event)) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (!event->isAutoRepeat())
        showSelectedDetails();
}

bool SifarnikListPage::opensDetails(const QKeyEvent* key) const
{
    // Qt reports the main key as Return and the one on the number pad as Enter.
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    return enter && (key->modifiers() & Qt::ControlModifier) && m_entity != u"konta";
}

// Qt offers a key first as ShortcutOverride and, if that is accepted, sends it on as KeyPress
// instead of firing a shortcut. Both arrive here: the first only claims the key, the second does
// the work.
bool SifarnikListPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_search || (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride))
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (opensDetails(key)) {
        // Ctrl+Enter opens the selected row from the search field too, instead of searching.
        event->accept();
        // Acting on the KeyPress alone keeps one stroke from opening the details twice.
        if (event->type() == QEvent::KeyPress && !key->isAutoRepeat())
            showSelectedDetails();
        return event->type() == QEvent::KeyPress;
    }
    if (key->key() != Qt::Key_Escape)
        return QWidget::eventFilter(watched, event);
    // The field takes its Esc before any shortcut of the window around it.
    event->accept();
    if (event->type() == QEvent::ShortcutOverride)
        return true;
    // A held Esc empties the search and stops there: its repeats do not close the page as well.
    if (key->isAutoRepeat())
        return true;
    if (m_search->text().isEmpty())
        closePage(); // as Esc in the grid
    else
        clearSearch();
    return true;
}

// A field that is not offered, for instance for lack of rights, is ignored, as is any call while
// the page is busy.
QCoro::Task<> SifarnikListPage::sortBy(QString field)
{
    bool known = false;
    for (const auto& o : sortOptions())
        known = known || o.first == field;
    if (!known || m_busy)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const bool free = co_await m_controller->finishEditing();
    if (!free || !*alive)
        co_return;
    // Taken after the wait, when the selection is the one the user sees now, and before the order
    // changes.
    const std::optional<QString> keep = selectedRow() ? std::optional(identityOf(*selectedRow())) : std::nullopt;
    m_sortField = field;
    try {
        ZuvDictionaryPreferences::save(m_session, m_entity, field);
    } catch (const std::exception&) {
        // The sort still applies now; only the next opening falls back to the code.
    }
    m_statusText.clear();
    applyRows(keep);
    m_listGrid.rebuild();
    rebuildActions();
    m_grid->setFocus();
}

// The sort order stays valid, so only the filter runs again. An empty code shows everyone. If the
// selected partner is filtered out, no row is selected, unlike after applyRows().
QCoro::Task<> SifarnikListPage::setSalespersonFilter(QString code)
{
    const std::optional<QString> keep = selectedRow() ? std::optional(identityOf(*selectedRow())) : std::nullopt;
    m_komerFilter = code;
    refilter();
    m_selected.reset();
    for (int i = 0; keep && i < m_rows.size(); ++i) {
        if (identityOf(m_rows[i]) == *keep)
            m_selected = i;
    }
    m_listGrid.rebuild();
    rebuildActions();
    co_return;
}

// The session is taken by value so that it lives in the coroutine's frame for the length of the
// request. People are ordered by code as text, and equal codes keep the server's order.
QCoro::Task<QList<QVariantMap>> listSalespeople(AppSession session)
{
    const server::SifarniciApiClient api(session.displayWorkServerUrl());
    QCoro::Task<QJsonObject> listing =
        awaited(api.sifarniciList(QStringLiteral("komercijalisti"), session.firmId(), session.displayPosGod(), session.bearerToken()));
    const QJsonObject reply = co_await listing;
    QList<QVariantMap> people = mapsOf(reply.value(QStringLiteral("data")));
    std::stable_sort(people.begin(), people.end(), [](const QVariantMap& a, const QVariantMap& b) {
        return zuvFieldText(a.value(QStringLiteral("sifra"))) < zuvFieldText(b.value(QStringLiteral("sifra")));
    });
    co_return people;
}

QCoro::Task<> SifarnikListPage::loadSalespeople()
{
    const std::shared_ptr<bool> alive = m_alive;
    try {
        QCoro::Task<QList<QVariantMap>> listing = listSalespeople(m_session);
        const QList<QVariantMap> people = co_await listing;
        if (!*alive)
            co_return;
        m_komercijalisti = people;
        if (m_komerChoice) {
            m_komerChoice->clear();
            // The entry for everyone carries an empty code, which setSalespersonFilter() treats as
            // no filter.
            m_komerChoice->addItem(QStringLiteral("Svi komercijalisti"), QString());
            for (const QVariantMap& p : people)
                m_komerChoice->addItem(zuvFieldText(p.value(QStringLiteral("sifra"))) + QStringLiteral(" - ")
                                           + zuvFieldText(p.value(QStringLiteral("naziv"))).trimmed(),
                                       zuvFieldText(p.value(QStringLiteral("sifra"))));
            m_komerChoice->setVisible(!people.isEmpty());
            m_komerLabel->setVisible(!people.isEmpty());
        }
        rebuildActions();
    } catch (const std::exception&) {
        // Without salespeople the page simply offers no salesperson filter.
    }
}

// Reacts only to this list's own cached table in this session's scope. Before the first show
// nothing needs doing, since the first load will read the refreshed copy anyway.
void SifarnikListPage::onTableRefreshed(const QString& scope, const QString& table)
{
    if (table != m_table || m_table.isEmpty() || scope != SifarnikRepository::refreshScope(m_session) || !m_started)
        return;
    const std::optional<QString> keep = selectedRow() ? std::optional(identityOf(*selectedRow())) : std::nullopt;
    // The task is not awaited: a QCoro coroutine starts at once and runs on without its caller,
    // and load() reports its own errors on the page.
    load(keep);
}

// Adds a row, or replaces one, without a full reload. Both the row's own identity and the one it
// had before the edit are removed first: when code 12 becomes 15, the old 12 and any existing 15
// go, and one row remains.
void SifarnikListPage::placeRow(const QVariantMap& row, const std::optional<QString>& replacedIdentity)
{
    const QString identity = identityOf(row);
    m_all.removeIf([&](const ZuvTableRow& r) {
        const QString id = identityOf(r);
        return id == identity || (replacedIdentity && id == *replacedIdentity);
    });
    m_all.append(row);
    // The search texts and sort keys are matched to m_all by position, and after a replacement the
    // row count can be the same as before, so they have to be discarded explicitly.
    m_haystack.clear();
    m_sortKeysField.clear();
    applyRows(identity);
    m_listGrid.rebuild();
    rebuildActions();
}

// The counterpart of placeRow() for a deleted row; an unknown identity removes nothing. The
// selection starts afresh, as there is no row to return to.
void SifarnikListPage::removeRow(const QString& identity)
{
    m_all.removeIf([&](const ZuvTableRow& r) { return identityOf(r) == identity; });
    m_haystack.clear();
    m_sortKeysField.clear();
    applyRows(std::nullopt);
    m_listGrid.rebuild();
    rebuildActions();
}

// In a picker activation makes the choice, and in the warehouse list it opens the warehouse. In
// the other lists it only records the row.
void SifarnikListPage::activateRow(int index)
{
    m_selected = index;
    if (m_options.selectionMode)
        pickSelected();
    else if (m_entity == u"magacini")
        showSelectedDetails();
}

QList<SifarnikGridColumn> SifarnikListPage::gridColumns() const
{
    return m_listGrid.columns();
}

QString SifarnikListPage::deletionQuestion(const QVariantMap& row) const
{
    const QString code = zuvFieldText(row.value(QStringLiteral("sifra"))).trimmed();
    const QString name = zuvFieldText(row.value(QStringLiteral("naziv"))).trimmed();
    QString named = code;
    // Code 12 with the name Mleko reads "12 - Mleko"; if either is missing the other stands alone,
    // without the dash.
    if (!name.isEmpty())
        named += (named.isEmpty() ? QString() : QStringLiteral(" - ")) + name;
    return QStringLiteral("Obrisati zapis ") + named + QStringLiteral(" iz šifarnika „") + m_title + QStringLiteral("”?");
}

QCoro::Task<> SifarnikListPage::save(std::optional<QVariantMap> loaded, QVariantMap values)
{
    return m_listGrid.save(std::move(loaded), std::move(values));
}

// ---- screen operations ----

QCoro::Task<> SifarnikListPage::pickSelected()
{
    const std::shared_ptr<bool> alive = m_alive;
    const bool free = co_await m_controller->finishEditing();
    // The selection is read after the wait, since finishing the edit may have changed or removed
    // the row.
    if (!free || !*alive || !selectedRow())
        co_return;
    if (m_options.onClose)
        m_options.onClose(*selectedRow());
}

// Leaves the page by onBack if there is one, otherwise by onClose without a row, which tells a
// picker's caller that nothing was chosen.
QCoro::Task<> SifarnikListPage::closePage()
{
    if (m_busy || m_closing)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const bool free = co_await m_controller->finishEditing();
    if (!free || !*alive)
        co_return;
    if (m_options.onBack) {
        m_options.onBack();
        co_return;
    }
    // Guards against a second close while the callback is still running. The callback may destroy
    // the page, so the flag is reset only if m_alive still says it exists.
    m_closing = true;
    if (m_options.onClose)
        m_options.onClose(std::nullopt);
    if (*alive)
        m_closing = false;
}

QCoro::Task<> SifarnikListPage::showSelectedDetails()
{
    const std::shared_ptr<bool> alive = m_alive;
    const bool free = co_await m_controller->finishEditing();
    // All conditions are tested after the wait, because a load or another details screen may have
    // started while the editor was finishing.
    if (!free || !*alive || m_loading || m_busy || m_detailsOpen || !selectedRow())
        co_return;
    m_detailsOpen = true;
    // A copy, as a reload during the dialog may replace m_rows.
    const QVariantMap row = *selectedRow();
    try {
        if (m_entity == u"partneri") {
            // Fixed before the dialog opens, so the reload can return to the same partner whatever
            // is selected by then.
            const QString identity = identityOf(row);
            QCoro::Task<bool> editing = showPartnerDetails(this, m_session, row, m_permissions);
            const bool saved = co_await editing;
            if (*alive && saved)
                co_await reloadAfterWrite(identity);
        } else if (m_entity == u"roba") {
            const QString identity = identityOf(row);
            QCoro::Task<bool> editing = showRobaDetailsDialog(this, m_session, row, m_permissions.toVariantMap());
            const bool saved = co_await editing;
            if (*alive && saved)
                co_await reloadAfterWrite(identity);
        } else if (m_entity == u"magacini" && !m_options.selectionMode) {
            // A picker keeps its details dialog: the full page belongs to the code list itself.
            openWarehousePage(row);
        } else {
            SifarnikEditRequest request;
            request.entity = m_entity;
            request.row = row;
            request.parentCode = m_options.parentCode;
            request.editable = canEdit();
            // Only a JSON true counts; a missing value, a number or a text does not make a
            // supervisor.
            request.supervisor = m_permissions.value(QStringLiteral("is_supervisor")) == QJsonValue(true);
            QCoro::Task<bool> editing = showSifarnikEditDialog(this, m_session, request);
            const bool confirmed = co_await editing;
            if (*alive && confirmed) {
                auto saveTask = save(row, lastSifarnikEditValues());
                co_await saveTask;
            }
        }
    } catch (const std::exception&) {
        // The details screen reports its own failures; the page stays usable.
    }
    // Runs after a caught error too; a flag left set would block every later opening.
    if (*alive) {
        m_detailsOpen = false;
        m_grid->setFocus();
    }
}

// The warehouse page takes the list's place in whatever holds it: a stack, a parent's layout or,
// failing both, a window of its own. The callback undoes this when the page closes.
void SifarnikListPage::openWarehousePage(const QVariantMap& row)
{
    const SifarnikServices* services = ZuvServices::find<SifarnikServices>(this);
    if (!services || !services->warehousePage) {
        setMessage(ZuvServices::missing(this, QStringLiteral("Dokumenti magacina")).message());
        return;
    }
    QPointer<SifarnikListPage> self(this);
    // The callback is needed to create the page and the page is needed by the callback, so it gets
    // an empty shared pointer that is filled once the page exists. The QPointer inside turns null
    // if the page is destroyed some other way.
    auto shown = std::make_shared<QPointer<QWidget>>();
    QWidget* page = services->warehousePage(m_session, row, [self, shown] {
        QWidget* p = *shown;
        if (!p)
            return;
        // The way back is chosen by where the page is now, not where it was put, and the list is
        // brought forward only if it still exists and belongs to the same stack or parent.
        if (auto* stack = qobject_cast<QStackedWidget*>(p->parentWidget())) {
            stack->removeWidget(p);
            if (self && stack->indexOf(self) >= 0)
                stack->setCurrentWidget(self);
        } else if (self && p->parentWidget() == self->parentWidget() && p->parentWidget() && p->parentWidget()->layout()) {
            p->parentWidget()->layout()->replaceWidget(p, self);
            self->show();
        }
        p->hide();
        // Deletion is left to the event loop because the callback may be running inside one of the
        // page's own handlers.
        p->deleteLater();
        if (self)
            self->m_grid->setFocus();
    });
    *shown = page;
    if (auto* stack = qobject_cast<QStackedWidget*>(parentWidget())) {
        stack->addWidget(page);
        stack->setCurrentWidget(page);
    } else if (parentWidget() && parentWidget()->layout()) {
        // The page needs the list's parent before it can take over its place in the layout. The
        // list is only hidden and keeps its rows for the return.
        page->setParent(parentWidget());
        parentWidget()->layout()->replaceWidget(this, page);
        hide();
        page->show();
    } else {
        // The list is a window of its own: the warehouse opens in one beside it.
        page->setParent(window(), Qt::Window);
        page->setWindowTitle(row.value(QStringLiteral("naziv")).toString().trimmed());
        page->show();
    }
    page->setFocus();
}

QCoro::Task<> SifarnikListPage::exportList()
{
    co_await exportSifarnik(*this);
}

QCoro::Task<> SifarnikListPage::printList()
{
    co_await printSifarnik(*this);
}

QCoro::Task<> SifarnikListPage::nbsNewPartner()
{
    // Shown as a button for partners only, but checked again here because the method can also be
    // called without the button.
    if (m_entity != u"partneri" || m_busy)
        co_return;
    co_await runNbsNewPartner(*this);
}

} // namespace zuv
