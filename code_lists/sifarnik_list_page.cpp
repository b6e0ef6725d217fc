#include "code_lists/sifarnik_list_page.h"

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

#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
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
#include <vector>

namespace zuv {

using sifarnik_ui::awaited;
using sifarnik_ui::errorText;

using namespace SifarnikListRules;

namespace {

// The price column of a goods picker; its cells come from the caller's price loader.
const QString kPosPriceField = QStringLiteral("__ZUV_POS_PRICE");

SifarnikWarehousePageBuilder& warehousePageBuilder()
{
    static SifarnikWarehousePageBuilder builder;
    return builder;
}

} // namespace

void setSifarnikWarehousePageBuilder(SifarnikWarehousePageBuilder builder)
{
    warehousePageBuilder() = std::move(builder);
}

QVariantMap& lastSifarnikEditValues()
{
    static QVariantMap values; // UI thread only
    return values;
}

namespace {

// The goods article of a linked-code row, chosen in the goods list; its code as stored.
QCoro::Task<ZuvLookupAnswer> linkedGoodsLookup(QWidget* anchor, QString text, AppSession session)
{
    ZuvSifarnikPickerOptions options;
    options.initialCode = text;
    QCoro::Task<std::optional<QVariantMap>> picking =
        openSifarnikPicker(anchor, QStringLiteral("roba"), session, QStringLiteral("Šifarnik robe"), options);
    const std::optional<QVariantMap> chosen = co_await picking;
    if (!chosen)
        co_return std::nullopt;
    co_return ZuvLookupResult::plain(zuvFieldText(chosen->value(QStringLiteral("sifra"))));
}

// A coroutine of its own, so that nothing it needs lives in the column's lambda while it waits.
QCoro::Task<ZuvLookupAnswer> goodsUnitLookup(QWidget* anchor, QString text, AppSession session)
{
    ZuvDesktopSession desktop = zuvDesktopSession(session);
    SefUnitPickerOptions options{false, [session] { return zuvGoodsUnitLabels(session); }};
    QCoro::Task<std::optional<QString>> picking =
        openSefUnitPicker(anchor, std::move(text), true, std::move(desktop), std::move(options));
    const std::optional<QString> chosen = co_await picking;
    if (!chosen)
        co_return std::nullopt;
    co_return ZuvLookupResult::plain(*chosen);
}



QList<QVariantMap> mapsOf(const QJsonValue& data)
{
    QList<QVariantMap> rows;
    for (const QJsonValue& v : data.toArray()) {
        if (v.isObject())
            rows.append(normalizedRow(v.toObject().toVariantMap()));
    }
    return rows;
}

bool sameText(const QVariant& a, const QVariant& b)
{
    return zuvFieldText(a) == zuvFieldText(b);
}

QVariant numberOrText(const QString& typed)
{
    QString t = typed.trimmed();
    t.replace(u',', u'.');
    bool ok = false;
    const double d = t.toDouble(&ok);
    return ok ? QVariant(d) : QVariant(typed);
}

QPushButton* barButton(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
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
        setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
    }
    // Asked at layout time, when the style sheet's padding and font are the ones drawn.
    QSize minimumSizeHint() const override
    {
        QStyleOptionButton option;
        initStyleOption(&option);
        const QSize text = fontMetrics().size(Qt::TextShowMnemonic, this->text());
        const QSize whole = style()->sizeFromContents(QStyle::CT_PushButton, &option, text, this);
        const QSize hint = sizeHint();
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

const ZuvOrderedTexts& accountAnalytics()
{
    static const ZuvOrderedTexts analytics{{"1", "1 - Konto bez subanalitike (moguće OJ)"},
                                           {"2", "2 - Konto sa subanalitikom (moguće OJ)"},
                                           {"3", "3 - Konto bez subanalitike (isključene OJ)"},
                                           {"4", "4 - Konto sa subanalitikom (isključene OJ)"}};
    return analytics;
}

const ZuvOrderedTexts& warehouseTypes()
{
    static const ZuvOrderedTexts types{{"V", "V — Velikoprodaja"}, {"M", "M — Maloprodaja"},   {"K", "K — Konsignacija"},
                                       {"N", "N — Komision"},      {"S", "S — Sirovine"},       {"P", "P — Gotovi proizvodi"},
                                       {"O", "O — Osnovna sredstva"}, {"I", "I — Sitan inventar"}};
    return types;
}

} // namespace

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

SifarnikListPage::~SifarnikListPage()
{
    *m_alive = false;
    if (m_reportTask)
        m_reportTask->cancel();
}

void SifarnikListPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    QTimer::singleShot(0, this, [this] {
        [](QPointer<SifarnikListPage> self) -> QCoro::Task<> {
            QCoro::Task<> first = self->load();
            co_await first;
            if (self && self->m_entity == u"partneri" && !self->m_options.selectionMode)
                co_await self->loadSalespeople();
        }(this);
    });
}

SifarnikRepository SifarnikListPage::repository() const
{
    return m_options.repository ? *m_options.repository : SifarnikRepository(m_session);
}

QString SifarnikListPage::pageTitle() const
{
    return m_title + QStringLiteral(" (") + QString::number(m_rows.size()) + u')';
}

QList<SifarnikGridColumn> SifarnikListPage::columns() const
{
    QString unit = QStringLiteral("tel");
    if (m_table == u"s_roba") {
        const auto snapshot = repository().ramAlias(m_table);
        if (snapshot->column(QStringLiteral("tel")) < 0 && snapshot->column(QStringLiteral("jm")) >= 0)
            unit = QStringLiteral("jm");
    }
    const bool priceColumn = m_options.selectionMode && bool(m_options.priceLoader);
    return SifarnikListRules::columns(m_entity, m_options.parentCode, showsBarcode(m_permissions), priceColumn, unit);
}

ZuvOrderedTexts SifarnikListPage::sortOptions() const
{
    return SifarnikListRules::sortOptions(m_table, m_permissions);
}

bool SifarnikListPage::canAdd() const { return SifarnikListRules::canAdd(m_entity, m_permissions); }
bool SifarnikListPage::canEdit() const { return SifarnikListRules::canEdit(m_permissions); }
bool SifarnikListPage::canDelete() const { return SifarnikListRules::canDelete(m_entity, m_permissions); }

std::optional<QVariantMap> SifarnikListPage::selectedRow() const
{
    if (m_selected && *m_selected >= 0 && *m_selected < m_rows.size())
        return m_rows[*m_selected];
    return std::nullopt;
}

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
    auto* back = barButton(QStringLiteral("←"), m_appBar);
    back->setToolTip(QStringLiteral("Nazad (Ctrl + klik: zapamti veličinu)"));
    back->setObjectName(QStringLiteral("back"));
    connect(back, &QPushButton::clicked, this, [this] { closePage(); });
    m_titleLabel = new QLabel(m_appBar);
    QFont tf = m_titleLabel->font();
    tf.setPointSizeF(tf.pointSizeF() * 1.3);
    tf.setBold(true);
    m_titleLabel->setFont(tf);
    bar->addWidget(back);
    bar->addWidget(m_titleLabel, 1);
    m_appBar->setVisible(m_options.selectionMode || !m_options.embedded);
    layout->addWidget(m_appBar);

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
        connect(m_komerChoice, &QComboBox::activated, this,
                [this](int index) { setSalespersonFilter(m_komerChoice->itemData(index).toString()); });
    }

    auto* searchRow = new QHBoxLayout;
    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(QStringLiteral("Pretraga / filter"));
    m_search->setObjectName(QStringLiteral("search"));
    connect(m_search, &QLineEdit::returnPressed, this, [this] { submitSearch(); });
    m_search->installEventFilter(this);
    // Room for the start of a searched word at the narrowest.
    m_search->setMinimumWidth(m_search->fontMetrics().horizontalAdvance(QStringLiteral("Pretr")) + 8);
    searchRow->addWidget(m_search, 1);
    m_searchButton = new SearchRowButton(QStringLiteral("Traži"), this);
    connect(m_searchButton, &QPushButton::clicked, this, [this] {
        if (m_visibleSearch)
            submitSearch();
        else
            refreshFromServer();
    });
    searchRow->addWidget(m_searchButton);
    if (m_entity == u"roba") {
        m_clearButton = new SearchRowButton(QStringLiteral("×"), this);
        m_clearButton->setToolTip(QStringLiteral("Obriši filter"));
        connect(m_clearButton, &QPushButton::clicked, this, [this] {
            [](QPointer<SifarnikListPage> self) -> QCoro::Task<> {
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

    m_body = new QStackedWidget(this);
    auto* progress = new QProgressBar(m_body);
    progress->setRange(0, 0);
    progress->setMaximumHeight(6);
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
    m_statusLabel = new QLabel(m_actions);
    QFont sf = m_statusLabel->font();
    sf.setBold(true);
    m_statusLabel->setFont(sf);
    auto add = [this, actions](const QString& text, auto run) {
        QPushButton* b = barButton(text, m_actions);
        connect(b, &QPushButton::clicked, this, run);
        m_actionButtons.append(b);
        actions->addWidget(b);
        return b;
    };
    if (m_options.selectionMode) {
        add(QStringLiteral("Izaberi"), [this] { pickSelected(); });
        actions->addWidget(m_statusLabel);
        actions->addWidget(new QLabel(QStringLiteral("Enter: izbor   Shift+Enter: izmena   Ctrl+Enter: detalji"), m_actions));
        actions->addStretch();
    } else {
        actions->addWidget(m_statusLabel);
        if (m_entity != u"konta")
            add(m_entity == u"magacini" ? QStringLiteral("Otvori") : QStringLiteral("Detalji / izmena"),
                [this] { showSelectedDetails(); });
        if (m_entity == u"partneri")
            add(QStringLiteral("NBS"), [this] { nbsNewPartner(); });
        add(QStringLiteral("Print"), [this] { printList(); });
        add(QStringLiteral("Export"), [this] { exportList(); });
        actions->addStretch();
    }
    add(QStringLiteral("Izlaz"), [this] { closePage(); });
    scroller->setWidget(m_actions);
    layout->addWidget(scroller);
    rebuildGrid();
    rebuildActions();
}

void SifarnikListPage::rebuildActions()
{
    const bool valid = selectedRow().has_value();
    m_titleLabel->setText(pageTitle());
    m_statusLabel->setText(QStringLiteral("BP: ") + m_statusText);
    m_messageLabel->setText(m_message);
    m_messageLabel->setVisible(!m_message.isEmpty());
    m_body->setCurrentIndex(m_loading && m_entity != u"konta" ? 0 : 1);
    m_searchButton->setEnabled(!m_busy);
    if (m_clearButton)
        m_clearButton->setEnabled(!m_busy && !m_loading);
    if (m_sortChoice) {
        const ZuvOrderedTexts options = sortOptions();
        m_sortChoice->blockSignals(true);
        m_sortChoice->clear();
        for (const auto& [field, label] : options)
            m_sortChoice->addItem(label, field);
        m_sortChoice->setCurrentIndex(m_sortChoice->findData(m_sortField));
        m_sortChoice->setEnabled(!m_busy && !m_loading);
        m_sortChoice->blockSignals(false);
    }
    for (QPushButton* b : m_actionButtons) {
        const QString t = b->text();
        bool on = !m_busy;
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
    m_busy = busy;
    if (m_options.onBusyChanged)
        m_options.onBusyChanged(busy);
    rebuildActions();
}

void SifarnikListPage::setMessage(const QString& text)
{
    m_message = text;
    rebuildActions();
}

void SifarnikListPage::showNotice(const QString& text)
{
    m_noticeLabel->setText(text);
    m_noticeLabel->setVisible(!text.isEmpty());
    QTimer::singleShot(4000, m_noticeLabel, [label = m_noticeLabel, text] {
        if (label->text() == text)
            label->setVisible(false);
    });
}

QString SifarnikListPage::notice() const
{
    return m_noticeLabel->isVisible() ? m_noticeLabel->text() : QString();
}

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
    quint64 parts[2] = {0, 0};
    for (int i = 0; i < 8 && i < text.size(); ++i)
        parts[i / 4] |= quint64(text.at(i).unicode()) << (16 * (3 - i % 4));
    return {parts[0], parts[1]};
}

} // namespace

void SifarnikListPage::rebuildOrder()
{
    const qsizetype n = m_all.size();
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
        return c != 0 ? c < 0 : x.index < y.index;
    });
    m_order.resize(n);
    for (qsizetype i = 0; i < n; ++i)
        m_order[i] = entries[i].index;
    m_filterQuery.clear();
}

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
    const QList<ZuvTableRow> rows = m_all;
    const QString entity = m_entity;
    const QList<SifarnikGridColumn> cols = columns();
    // A long list is made in slices side by side, joined in order once all are done.
    constexpr qsizetype kSliceRows = 32768;
    QList<QFuture<QVector<QString>>> slices;
    for (qsizetype from = 0; from < rows.size(); from += kSliceRows) {
        const QList<ZuvTableRow> slice = rows.mid(from, kSliceRows);
        slices.append(runAsync([slice, entity, cols] { return haystackOf(slice, entity, cols); }));
    }
    [](QPointer<SifarnikListPage> self, QList<QFuture<QVector<QString>>> slices, int generation, qsizetype count) -> QCoro::Task<> {
        for (QFuture<QVector<QString>>& part : slices)
            co_await part;
        if (!self || self->m_generation != generation || self->m_all.size() != count || !self->m_haystack.isEmpty())
            co_return;
        QVector<QString> joined;
        joined.reserve(count);
        for (QFuture<QVector<QString>>& part : slices)
            joined.append(part.takeResult());
        self->m_haystack = std::move(joined);
    }(this, slices, generation, rows.size());
}

bool SifarnikListPage::refilter()
{
    const QString q = zuvSearchQuery(m_search->text());
    const bool searching = m_visibleSearch && !q.isEmpty();
    if (searching && m_haystack.size() != m_all.size())
        m_haystack = haystackOf(m_all, m_entity, columns());
    const bool komer = m_entity == u"partneri" && !m_komerFilter.isEmpty();
    // A query that extends the last one can only keep rows that matched it: one more typed key
    // looks at the rows still shown, not at the whole list.
    const bool narrowing = searching && !m_filterQuery.isEmpty() && q.contains(m_filterQuery)
                           && m_filterKomer == m_komerFilter && m_filterOrder == m_order.size();
    const QVector<int> candidates = narrowing ? m_filtered : m_order;
    auto keeps = [&](int i) {
        if (komer && zuvFieldText(m_all[i].value(QStringLiteral("komer"))) != m_komerFilter)
            return false;
        return !searching || m_haystack[i].contains(q);
    };
    QVector<int> kept;
    constexpr qsizetype kChunk = 16384;
    if (searching && !komer && candidates.size() > 2 * kChunk) {
        // A long list is searched in slices side by side; the slices keep the page's order.
        const qsizetype slices = (candidates.size() + kChunk - 1) / kChunk;
        QList<QFuture<QVector<int>>> parts;
        const QVector<QString>* haystack = &m_haystack;
        for (qsizetype part = 0; part < slices; ++part) {
            const qsizetype from = part * kChunk;
            const qsizetype to = std::min(candidates.size(), from + kChunk);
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
    m_filtered = kept;
    m_filterQuery = searching ? q : QString();
    m_filterKomer = m_komerFilter;
    m_filterOrder = m_order.size();
    m_rows.clear();
    m_rows.reserve(kept.size());
    for (int i : kept)
        m_rows.append(m_all[i]);
    return true;
}

void SifarnikListPage::applyRows(std::optional<QString> keepIdentity)
{
    rebuildOrder();
    refilter();
    m_selected.reset();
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

const SifarnikListPage::Price& SifarnikListPage::priceOf(const QVariantMap& row)
{
    const QString code = zuvFieldText(row.value(QStringLiteral("sifra")));
    auto it = m_prices.find(code);
    if (it == m_prices.end()) {
        // One request per article until the next load: a redraw never asks again.
        Price price;
        try {
            price.text = m_options.priceLoader ? m_options.priceLoader(row) : QString();
        } catch (const std::exception& e) {
            price.failed = true;
            price.text = errorText(e);
        }
        it = m_prices.insert(code, price);
    }
    return it.value();
}

QCoro::Task<QJsonObject> SifarnikListPage::rights()
{
    if (!m_rightsRequest) {
        const server::SifarniciApiClient api(m_session.displayWorkServerUrl());
        m_rightsRequest = std::make_shared<QFuture<QJsonObject>>(
            api.sifarniciPermissions(m_session.firmId(), m_session.displayPosGod(), m_session.bearerToken()));
    }
    const auto request = m_rightsRequest;
    const std::shared_ptr<bool> alive = m_alive;
    try {
        QCoro::Task<QJsonObject> waiting = awaited(*request);
        co_return co_await waiting;
    } catch (...) {
        if (*alive && m_rightsRequest == request)
            m_rightsRequest.reset(); // asked again at the next load
        throw;
    }
}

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
        if (m_table.isEmpty()) {
            const server::SifarniciApiClient api(m_session.displayWorkServerUrl());
            QCoro::Task<QJsonObject> listing =
                awaited(api.sifarniciList(m_entity, m_session.firmId(), m_session.displayPosGod(), m_session.bearerToken(),
                                          m_options.parentCode, m_search->text()));
            const QJsonObject reply = co_await listing;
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
            if (!SifarnikRights::canOpen(all, m_entity))
                throw AppError(QStringLiteral("Nemate pravo pristupa šifarniku „") + m_title
                               + QStringLiteral("” za ovu firmu."));
            permissions = SifarnikRights::forTable(all, m_table);
            const auto snapshot = repo.ramAlias(m_table);
            const QStringList& cols = snapshot->columns();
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
                for (const QString& key : keys)
                    prototype.insert(QString(key.constData(), key.size()), QString());
                Slice slice;
                slice.rows.reserve(to - from);
                slice.sortKeys.reserve(to - from);
                slice.sortCodes.reserve(to - from);
                for (qsizetype r = from; r < to; ++r) {
                    const QStringList& values = snapshot->rowValues(r);
                    if (!needle.isEmpty() && (sortColumn < 0 || !zuvSearchHaystack(values[sortColumn]).contains(needle)))
                        continue;
                    ZuvTableRow row = prototype;
                    int c = 0;
                    for (auto it = row.begin(); it != row.end(); ++it)
                        it.value() = values[columnOf[c++]];
                    slice.rows.append(std::move(row));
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
            for (QFuture<Slice>& part : slices) {
                Slice slice = part.takeResult();
                rows.append(std::move(slice.rows));
                sortKeys.append(std::move(slice.sortKeys));
                sortCodes.append(std::move(slice.sortCodes));
            }
            keysReady = true;
        }
        if (m_options.allowedCodes) {
            rows.removeIf([this](const ZuvTableRow& row) {
                return !m_options.allowedCodes->contains(zuvFieldText(row.value(QStringLiteral("sifra"))));
            });
            keysReady = false;
        }
        m_all = std::move(rows);
        m_prices.clear();
        m_sortKeys = std::move(sortKeys);
        m_sortCodes = std::move(sortCodes);
        m_sortKeysField = keysReady ? m_sortField : QString();
        m_haystack.clear();
        m_permissions = permissions;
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
        rebuildGrid();
        rebuildActions();
        prepareHaystack();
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

QCoro::Task<> SifarnikListPage::refreshFromServer(QString accountCode)
{
    if (m_busy)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const std::optional<QString> keep =
        accountCode.isEmpty() && selectedRow() ? std::optional(identityOf(*selectedRow())) : std::nullopt;
    m_busy = true;
    rebuildActions();
    try {
        if (!m_table.isEmpty()) {
            QCoro::Task<SifarnikSyncResult> syncing = awaited(repository().syncTable(m_table, true));
            co_await syncing;
        }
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
                m_selected = found;
                m_message = QStringLiteral("Konto ") + accountCode + QStringLiteral(" već postoji. Prikazan je postojeći red.");
            } else {
                m_message = QStringLiteral("Server prijavljuje konto ") + accountCode
                            + QStringLiteral(", ali ga osveženi kontni plan ne sadrži.");
            }
            rebuildGrid();
            m_grid->setFocus();
        }
    } catch (const std::exception& e) {
        if (*alive)
            m_message = QStringLiteral("Osvežavanje šifarnika nije uspelo: ") + errorText(e);
    }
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
    const bool free = co_await m_controller->finishEditing();
    if (!free || !*alive)
        co_return;
    if (m_visibleSearch && !m_all.isEmpty() && !m_loading) {
        // The rows are in memory already: only the filter changes.
        if (refilter()) {
            m_selected = m_rows.isEmpty() ? std::nullopt : std::optional(0);
            rebuildGrid();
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
    if (*alive)
        m_search->setFocus(Qt::OtherFocusReason);
}

bool SifarnikListPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_search || (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride))
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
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
    const std::optional<QString> keep = selectedRow() ? std::optional(identityOf(*selectedRow())) : std::nullopt;
    m_sortField = field;
    try {
        ZuvDictionaryPreferences::save(m_session, m_entity, field);
    } catch (const std::exception&) {
        // The sort still applies now; only the next opening falls back to the code.
    }
    m_statusText.clear();
    applyRows(keep);
    rebuildGrid();
    rebuildActions();
    m_grid->setFocus();
}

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
    rebuildGrid();
    rebuildActions();
    co_return;
}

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

void SifarnikListPage::onTableRefreshed(const QString& scope, const QString& table)
{
    if (table != m_table || m_table.isEmpty() || scope != SifarnikRepository::refreshScope(m_session) || !m_started)
        return;
    const std::optional<QString> keep = selectedRow() ? std::optional(identityOf(*selectedRow())) : std::nullopt;
    load(keep);
}

void SifarnikListPage::placeAllRow(const QVariantMap& row, const std::optional<QString>& replacedIdentity)
{
    const QString identity = identityOf(row);
    m_all.removeIf([&](const ZuvTableRow& r) {
        const QString id = identityOf(r);
        return id == identity || (replacedIdentity && id == *replacedIdentity);
    });
    m_all.append(row);
    m_haystack.clear();
    m_sortKeysField.clear();
    applyRows(identity);
}

// ---- grid ----

QList<SifarnikGridColumn> SifarnikListPage::gridColumns() const
{
    if (m_entity != u"konta")
        return columns();
    // The chart of accounts draws its own columns, those the firm's local chart keeps.
    const QList<SifarnikGridColumn> all{{"Konto", "sifra", 140}, {"Naziv konta", "naziv", 440}, {"Analitika", "fax", 110},
                                        {"Grupa subanalitike", "amg", 165}, {"Valuta", "rvg", 100}};
    const auto snapshot = repository().ramAlias(m_table);
    QList<SifarnikGridColumn> kept;
    for (const SifarnikGridColumn& c : all) {
        if (snapshot->columns().isEmpty() || snapshot->column(c.field) >= 0)
            kept.append(c);
    }
    return kept;
}

void SifarnikListPage::rebuildGrid()
{
    ZuvTableConfig config;
    const QList<SifarnikGridColumn> cols = gridColumns();
    const bool editable = !m_options.selectionMode;
    for (const SifarnikGridColumn& c : cols) {
        ZuvTableColumn col;
        col.key = c.field;
        col.title = c.label + (m_sortField == c.field ? QStringLiteral(" ▲") : QString());
        col.width = c.width;
        if (c.numeric)
            col.align = Qt::AlignRight | Qt::AlignVCenter;
        col.editable = editable && !c.field.startsWith(kZuvMarkerPrefix);
        const QString field = c.field;
        const QString entity = m_entity;
        if (field == u"sifra")
            col.canEdit = [](const ZuvTableRow& row) { return std::optional<bool>(row.contains(kZuvCreateMode)); };
        col.display = [entity, field](const ZuvTableRow& row) { return std::optional(displayValue(entity, row, field)); };
        if (field == kPosPriceField) {
            QPointer<SifarnikListPage> owner(this);
            col.display = [owner](const ZuvTableRow& row) {
                if (!owner)
                    return std::optional<QString>();
                const Price& price = owner->priceOf(row);
                if (price.failed)
                    return std::optional<QString>(QStringLiteral("—"));
                return std::optional<QString>(price.text.isEmpty() ? QStringLiteral("…") : price.text);
            };
            col.tooltip = [owner](const ZuvTableRow& row) {
                if (!owner || !owner->priceOf(row).failed)
                    return std::optional<QString>(QString());
                return std::optional<QString>(QStringLiteral("Cena nije učitana: ") + owner->priceOf(row).text);
            };
        }
        const std::optional<int> limit = (entity == u"magacini" && field == u"konto_k")
                                             ? std::optional(1)
                                             : SifarnikRights::fieldLimit(entity, field);
        if (limit)
            col.inputFormatters.append([max = *limit](const ZuvEditValue& previous, const ZuvEditValue& proposed) {
                return proposed.text.size() > max ? previous : proposed;
            });
        if (c.numeric && entity != u"roba")
            col.parse = [](const QString& t) { return numberOrText(t); };
        if (entity == u"konta" && field == u"fax") {
            col.choices = accountAnalytics();
            col.choiceWidth = 400;
        }
        if (entity == u"roba_pp" && field == u"sifra") {
            // The goods code of a new linked row is picked from the goods list, which opens as
            // soon as the cell is entered.
            const AppSession session = m_session;
            col.lookup = [session](QWidget* anchor, ZuvTableRow&, QString, QString text) {
                return linkedGoodsLookup(anchor, std::move(text), session);
            };
            col.choiceOnEdit = true;
        }
        if (entity == u"konta" && field == u"rvg")
            col.parse = [](const QString& t) { return QVariant(t.toUpper()); };
        if (entity == u"magacini" && field == u"konto_k") {
            col.parse = [](const QString& t) { return QVariant(t.trimmed().toUpper()); };
            col.choices = warehouseTypes();
            col.choiceWidth = 280;
            col.letterChoice = true;
            col.choiceKeyShortcuts = true;
        }
        QPointer<SifarnikListPage> self(this);
        col.onCommit = [self](ZuvTableRow& row, QString key, QVariant value) -> QCoro::Task<std::optional<QString>> {
            if (!self)
                co_return std::nullopt;
            co_return co_await self->checkCell(row, key, value);
        };
        config.columns.append(col);
    }
    if (m_entity == u"roba")
        addGoodsColumns(config);
    config.allowInsert = editable && canAdd();
    config.allowInsertBefore = false;
    config.allowDelete = editable && canDelete();
    QPointer<SifarnikListPage> page(this);
    // A key typed over an editable list while no cell is in edit starts a new search: it never
    // lands in a cell of the selected record.
    config.scanKeyHandler = [page](QKeyEvent* e) {
        if (!page || e->type() != QEvent::KeyPress)
            return false;
        ZuvTable* grid = page->m_grid;
        if (grid->editColumn() >= 0 && grid->cellEditor() && e->key() == Qt::Key_Down
            && (e->modifiers() & Qt::AltModifier) && grid->config().columns.value(grid->editColumn()).hasChoices()) {
            // Alt+Down opens a cell's drop-down, as F2 does.
            QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
            QCoreApplication::sendEvent(grid->cellEditor(), &f2);
            return true;
        }
        if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        // A picker edits nothing: there the grid's own jump to a typed code stays.
        if (page->m_options.selectionMode || grid->editColumn() >= 0 || grid->isRowEditing() || grid->hasNewRow()
            || grid->isBusy())
            return false;
        const QString typed = e->text();
        if (typed.isEmpty() || !typed.at(0).isPrint() || typed.at(0).isSpace())
            return false;
        page->m_search->setFocus(Qt::ShortcutFocusReason);
        page->m_search->setText(typed);
        return true;
    };
    const bool add = canAdd();
    const bool edit = canEdit();
    config.rowEditable = [add, edit](const ZuvTableRow& row) {
        return std::optional<bool>(row.contains(kZuvCreateMode) ? add : edit);
    };
    config.readOnlyMessage = QStringLiteral("Izmena ovog šifarnika nije dozvoljena (prava operatera ili zaključana polja).");
    config.searchKey = m_sortField;
    // Over a list ordered by code a typed name still finds its record.
    if (m_sortField != u"naziv")
        config.searchFallbackKey = QStringLiteral("naziv");
    config.minEditKey = QStringLiteral("naziv");
    config.enterEditsRow = editable;
    config.gutterWidth = 18;
    QPointer<SifarnikListPage> self(this);
    if (m_entity == u"konta") {
        config.newRowDefaults = [] {
            return ZuvTableRow{{"sifra", QString()}, {"naziv", QString()}, {"fax", QStringLiteral("1")},
                               {"amg", QString()}, {"rvg", QString()}};
        };
    } else if (m_entity == u"roba") {
        config.newRowDefaults = [] {
            ZuvTableRow r;
            for (const char* k : {"sifra", "naziv", "tel", "fax", "zirorac", "matbr"})
                r.insert(QLatin1StringView(k), QString());
            return r;
        };
    } else {
        config.newRowFromOwner = [self]() -> QCoro::Task<ZuvTableRow> {
            if (!self)
                co_return ZuvTableRow();
            co_return co_await self->newRowValues();
        };
    }

    ZuvTableParams params;
    params.controller = m_controller;
    params.selectedIndex = m_selected.value_or(0);
    params.editable = editable;
    params.onSaveRow = [self](ZuvTableRow stored, ZuvTableRow edited) -> QCoro::Task<void> {
        if (self)
            co_await self->saveRow(stored, edited);
    };
    // The page asks itself, naming the record, with "Ne" first: Delete pressed by mistake loses nothing.
    params.onDelete = [self]() -> QCoro::Task<void> {
        if (self)
            co_await self->confirmAndDeleteSelected();
    };
    if (config.allowInsert)
        params.onAdd = []() -> QCoro::Task<void> { co_return; }; // the grid appends its inline row itself
    params.onSelectionChanged = [self](int index) {
        if (self)
            self->m_selected = index < 0 ? std::nullopt : std::optional(index);
        if (self)
            self->rebuildActions();
    };
    params.onActivate = [self](int index) {
        if (!self)
            return;
        self->m_selected = index;
        if (self->m_options.selectionMode)
            self->pickSelected();
        else if (self->m_entity == u"magacini")
            self->showSelectedDetails();
    };
    params.onKey = [self](QKeyEvent* e) -> std::optional<bool> {
        if (!self || e->type() != QEvent::KeyPress)
            return std::nullopt;
        const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        if (e->key() == Qt::Key_Escape) {
            self->closePage();
            return true;
        }
        if (enter && (e->modifiers() & Qt::ControlModifier) && self->m_entity != u"konta") {
            self->showSelectedDetails();
            return true;
        }
        // Alt+I prints the list from the grid, as the "Print" action does.
        if (e->key() == Qt::Key_I && (e->modifiers() & Qt::AltModifier) && !(e->modifiers() & Qt::ControlModifier)) {
            if (!e->isAutoRepeat() && !self->m_busy && !self->m_rows.isEmpty())
                self->printList();
            return true;
        }
        return std::nullopt;
    };
    params.onSearch = [self]() -> QCoro::Task<void> {
        if (self)
            self->m_search->setFocus();
        co_return;
    };
    m_grid->build(m_rows, std::move(config), std::move(params));
}

void SifarnikListPage::addGoodsColumns(ZuvTableConfig& config)
{
    const auto tariffs = repository().ramAlias(QStringLiteral("s_tbr"));
    const ZuvOrderedTexts tariffChoices = zuvGoodsTariffChoices(*tariffs);
    (void)zuvGoodsUnitLabels(m_session); // the units arrive while the user reads the list
    for (ZuvTableColumn& col : config.columns) {
        if (col.key == u"fax") {
            col.align = Qt::AlignRight | Qt::AlignVCenter;
            col.choices = tariffChoices;
            col.choiceWidth = 320;
            if (tariffChoices.empty())
                col.lookup = [](QWidget*, ZuvTableRow&, QString, QString) -> QCoro::Task<ZuvLookupAnswer> {
                    throw AppError(QStringLiteral("Prva tabela tarifnih brojeva je prazna."));
                    co_return std::nullopt;
                };
        } else if (col.key == u"tel" || col.key == u"jm") {
            // F2 in the unit column: the SEF units with the goods' labels, from the units the page holds.
            const AppSession session = m_session;
            col.lookup = [session](QWidget* anchor, ZuvTableRow&, QString, QString text) {
                return goodsUnitLookup(anchor, std::move(text), session);
            };
        } else if (col.key == u"zirorac") {
            col.parse = [](const QString& t) { return QVariant(zuvGoodsGpValue(t)); };
            col.choices = {{QStringLiteral("D"), QStringLiteral("Da")}, {QString(), QStringLiteral("Ne")}};
            col.choiceWidth = 120;
            col.letterChoice = true;
            col.choiceKeyShortcuts = true;
        }
        if (!m_options.selectionMode && (col.key == u"sifra" || col.key == u"naziv")) {
            QPointer<SifarnikListPage> self(this);
            col.onDoubleTap = [self](const ZuvTableRow&) {
                if (self)
                    self->showSelectedDetails();
            };
        }
    }
}

QCoro::Task<std::optional<QString>> SifarnikListPage::checkCell(QVariantMap row, QString key, QVariant value)
{
    const QString text = zuvFieldText(value);
    const QString title = [&] {
        for (const SifarnikGridColumn& c : columns()) {
            if (c.field == key)
                return c.label;
        }
        return key;
    }();
    if (m_entity == u"roba") {
        if (key == u"zirorac" && !text.isEmpty() && text != u"D")
            co_return QStringLiteral("Izaberite Da ili Ne.");
        if ((key == u"tel" || key == u"jm") && !text.trimmed().isEmpty()) {
            QCoro::Task<QMap<QString, QString>> loading = awaited(zuvGoodsUnitLabels(m_session));
            const QMap<QString, QString> units = co_await loading;
            if (!zuvGoodsUnitListed(text, units))
                co_return QStringLiteral("Izaberite postojeću jedinicu mere.");
        }
        if (key == u"fax" && !text.trimmed().isEmpty()) {
            const SifarnikRepository repo = repository();
            QCoro::Task<void> preparing = awaited(repo.prepareLookup(QStringLiteral("s_tbr")));
            co_await preparing;
            const std::optional<QString> stored = zuvResolveTariff(zuvGoodsTariffChoices(*repo.ramAlias(QStringLiteral("s_tbr"))), text);
            if (!stored)
                co_return QStringLiteral("Izaberite postojeći tarifni broj.");
            row.insert(key, *stored);
        }
        if ((key == u"sifra" || key == u"naziv") && text.trimmed().isEmpty())
            co_return QStringLiteral("Unesite ") + title.toLower() + u'.';
        if (key == u"sifra" && row.contains(kZuvCreateMode)) {
            const server::SifarniciApiClient api(m_session.displayWorkServerUrl());
            QCoro::Task<QJsonObject> checking = awaited(api.sifarniciCheckCode(
                QStringLiteral("roba"), m_session.firmId(), m_session.displayPosGod(), text, m_session.bearerToken()));
            const QJsonObject reply = co_await checking;
            if (reply.value(QStringLiteral("exists")) == QJsonValue(true))
                co_return QStringLiteral("Roba sa ovom šifrom već postoji.");
        }
        co_return std::nullopt;
    }
    if (m_entity == u"konta") {
        if (key == u"sifra") {
            if (text.trimmed().isEmpty() || text.size() > 8)
                co_return QStringLiteral("Unesite konto do 8 znakova.");
            if (row.contains(kZuvCreateMode)) {
                const server::SifarniciApiClient api(m_session.displayWorkServerUrl());
                QCoro::Task<QJsonObject> checking = awaited(api.sifarniciCheckCode(
                    QStringLiteral("konta"), m_session.firmId(), m_session.displayPosGod(), text, m_session.bearerToken()));
                const QJsonObject reply = co_await checking;
                if (reply.value(QStringLiteral("exists")) == QJsonValue(true)) {
                    // The local chart is behind the server: refresh it and show the existing account.
                    QTimer::singleShot(0, this, [this, text] { refreshFromServer(text); });
                    co_return QStringLiteral("Konto ") + text + QStringLiteral(" već postoji. Osvežavam kontni plan...");
                }
            }
        } else if (key == u"naziv" && (text.trimmed().isEmpty() || text.trimmed().size() > 60)) {
            co_return QStringLiteral("Unesite naziv do 60 znakova.");
        } else if (key == u"fax" && !QStringList{"1", "2", "3", "4"}.contains(text)) {
            co_return QStringLiteral("Analitika mora biti 1, 2, 3 ili 4.");
        } else if (key == u"amg" && text.size() > 1) {
            co_return QStringLiteral("Grupa subanalitike: jedna oznaka ili prazno.");
        } else if (key == u"rvg" && !QRegularExpression(QStringLiteral("^[A-Z]{0,4}$")).match(text).hasMatch()) {
            co_return QStringLiteral("Valuta: do četiri velika slova.");
        }
        co_return std::nullopt;
    }
    if (m_entity == u"magacini" && key == u"konto_k") {
        bool known = false;
        for (const auto& t : warehouseTypes())
            known = known || t.first == text;
        if (!known)
            co_return QStringLiteral("Izaberite postojeći tip magacina.");
    }
    if (key == u"sifra" && text.trimmed().isEmpty())
        co_return QStringLiteral("Unesite šifru.");
    if (m_entity == u"roba_pp" && key == u"sifra") {
        const server::SifarniciApiClient api(m_session.displayWorkServerUrl());
        QCoro::Task<QJsonObject> checking = awaited(api.sifarniciCheckCode(
            QStringLiteral("roba"), m_session.firmId(), m_session.displayPosGod(), text, m_session.bearerToken()));
        const QJsonObject reply = co_await checking;
        if (reply.value(QStringLiteral("exists")) != QJsonValue(true))
            co_return QStringLiteral("Šifra robe mora postojati u ZUV šifarniku robe.");
    }
    for (const SifarnikGridColumn& c : columns()) {
        if (c.field == key && c.numeric && m_entity != u"roba") {
            QString t = text.trimmed();
            t.replace(u',', u'.');
            bool ok = false;
            t.toDouble(&ok);
            if (!ok)
                co_return QStringLiteral("Unesite broj.");
        }
    }
    co_return std::nullopt;
}

QCoro::Task<QVariantMap> SifarnikListPage::newRowValues()
{
    QVariantMap row;
    for (const SifarnikGridColumn& c : columns())
        row.insert(c.field, c.numeric ? QVariant(0) : QVariant(QString()));
    if (m_entity == u"partneri" || m_entity == u"poslovnice" || m_entity == u"komercijalisti") {
        const server::SifarniciApiClient api(m_session.displayWorkServerUrl());
        QCoro::Task<QJsonObject> asking = awaited(api.sifarniciNextCode(
            m_entity, m_session.firmId(), m_session.displayPosGod(), m_session.bearerToken(), m_options.parentCode));
        const QJsonObject reply = co_await asking;
        row.insert(QStringLiteral("sifra"), reply.value(QStringLiteral("sifra")).toVariant());
    }
    if (m_entity == u"poslovnice" || m_entity == u"roba_pp")
        row.insert(QStringLiteral("sifpp"), m_options.parentCode);
    co_return row;
}

QCoro::Task<> SifarnikListPage::saveRow(QVariantMap stored, QVariantMap edited)
{
    const std::shared_ptr<bool> alive = m_alive;
    const bool creating = stored.contains(kZuvCreateMode);
    const bool goods = m_entity == u"roba";
    if (creating ? !canAdd() : !canEdit())
        throw AppError(goods ? QStringLiteral("Nemate pravo izmene robe.") : QStringLiteral("Izmena nije dozvoljena."));
    if (!creating && !sameText(stored.value(QStringLiteral("sifra")), edited.value(QStringLiteral("sifra"))))
        throw AppError(QStringLiteral("Šifra postojećeg zapisa ne može da se menja."));
    QStringList fields;
    for (const SifarnikGridColumn& c : gridColumns()) {
        if (!c.field.startsWith(kZuvMarkerPrefix))
            fields.append(c.field);
    }
    QJsonObject body;
    for (const QString& f : fields) {
        if (!creating && sameText(stored.value(f), edited.value(f)))
            continue;
        body.insert(f, QJsonValue::fromVariant(edited.value(f)));
    }
    if (creating && (m_entity == u"poslovnice" || m_entity == u"roba_pp"))
        body.insert(QStringLiteral("sifpp"), m_options.parentCode);
    const SifarnikRepository repo = repository();
    if (creating && body.value(QStringLiteral("sifra")).isString()) {
        if (const auto kind = ZuvCodeRules::entityKind(m_entity))
            body.insert(QStringLiteral("sifra"), repo.codeRules().format(*kind, body.value(QStringLiteral("sifra")).toString()));
    }
    server::SifarnikSaveOptions options;
    options.key = creating ? QJsonObject() : keyOf(stored);
    options.preserveSourceCode = goods;
    const server::SifarniciApiClient api(m_session.displayWorkServerUrl());
    QCoro::Task<void> saving =
        awaited(api.sifarniciSave(m_entity, m_session.firmId(), m_session.displayPosGod(), body, m_session.bearerToken(), options));
    co_await saving;
    if (!*alive)
        co_return;
    QVariantMap merged = normalizedRow(edited);
    for (auto it = body.begin(); it != body.end(); ++it)
        merged.insert(it.key(), it.value().toVariant());
    if (creating && goods)
        m_search->clear();
    placeAllRow(merged, creating ? std::nullopt : std::optional(identityOf(stored)));
    rebuildGrid();
    rebuildActions();
    try {
        if (goods && !creating) {
            QVariantMap values = merged;
            const QJsonObject key = keyOf(stored);
            for (auto it = key.begin(); it != key.end(); ++it)
                values.remove(it.key());
            QCoro::Task<void> writing = awaited(repo.acceptConfirmedEdit(key.toVariantMap(), values));
            co_await writing;
        } else {
            auto reloadAfterWriteTask = reloadAfterWrite(identityOf(merged));
            co_await reloadAfterWriteTask;
        }
    } catch (const std::exception& e) {
        if (*alive)
            setMessage(goods ? QStringLiteral("Roba je sačuvana. Osvežavanje nije uspelo: ") + cleanError(errorText(e))
                       : m_entity == u"konta"
                           ? QStringLiteral("Konto je sačuvan. Osvežavanje šifarnika nije uspelo: ") + cleanError(errorText(e))
                           : QStringLiteral("Podatak je sačuvan. Osvežavanje nije uspelo: ") + errorText(e));
    }
}

QCoro::Task<> SifarnikListPage::deleteRow(QVariantMap row)
{
    if (!canDelete())
        throw AppError(QStringLiteral("Brisanje nije dozvoljeno."));
    const std::shared_ptr<bool> alive = m_alive;
    const server::SifarniciApiClient api(m_session.displayWorkServerUrl());
    QCoro::Task<void> deleting =
        awaited(api.sifarniciDelete(m_entity, m_session.firmId(), keyOf(row), m_session.displayPosGod(), m_session.bearerToken()));
    co_await deleting;
    if (!*alive)
        co_return;
    const QString identity = identityOf(row);
    m_all.removeIf([&](const ZuvTableRow& r) { return identityOf(r) == identity; });
    m_haystack.clear();
    m_sortKeysField.clear();
    applyRows(std::nullopt);
    rebuildGrid();
    rebuildActions();
    try {
        co_await reloadAfterWrite();
    } catch (const std::exception& e) {
        if (!*alive)
            co_return;
        if (m_entity == u"roba")
            setMessage(QStringLiteral("Roba je obrisana. Osvežavanje nije uspelo: ") + cleanError(errorText(e)));
        else
            throw;
    }
}

QString SifarnikListPage::deletionQuestion(const QVariantMap& row) const
{
    const QString code = zuvFieldText(row.value(QStringLiteral("sifra"))).trimmed();
    const QString name = zuvFieldText(row.value(QStringLiteral("naziv"))).trimmed();
    QString named = code;
    if (!name.isEmpty())
        named += (named.isEmpty() ? QString() : QStringLiteral(" - ")) + name;
    return QStringLiteral("Obrisati zapis ") + named + QStringLiteral(" iz šifarnika „") + m_title + QStringLiteral("”?");
}

QCoro::Task<> SifarnikListPage::confirmAndDeleteSelected()
{
    const std::optional<QVariantMap> row = selectedRow();
    if (!row)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const QString question = deletionQuestion(*row);
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        this,
        [question](ZuvDialogSurface* parent) {
            auto* dialog = new ZuvConfirmDialog(parent);
            dialog->setObjectName(QStringLiteral("sifarnik-delete-confirm"));
            dialog->setKeyboardActions(true);
            dialog->setTitle(QStringLiteral("Brisanje?"));
            dialog->setText(question);
            dialog->addCloseAction(QStringLiteral("Da"), true, ZuvConfirmDialog::ActionStyle::Text);
            dialog->addCloseAction(QStringLiteral("Ne"), false, ZuvConfirmDialog::ActionStyle::Filled, true);
            return dialog;
        },
        options);
    const QVariant answer = co_await zuvDialogResult(surface);
    if (!*alive || answer != QVariant(true))
        co_return;
    co_await deleteRow(*row);
}

QCoro::Task<> SifarnikListPage::save(std::optional<QVariantMap> loaded, QVariantMap values)
{
    if (values.isEmpty())
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    setBusy(true);
    try {
        if (loaded && !sameText(loaded->value(QStringLiteral("sifra")), values.value(QStringLiteral("sifra"))))
            throw AppError(QStringLiteral("Šifra postojećeg zapisa ne može da se menja."));
        QJsonObject body = QJsonObject::fromVariantMap(normalizedRow(values));
        if (!loaded && body.value(QStringLiteral("sifra")).isString()) {
            if (const auto kind = ZuvCodeRules::entityKind(m_entity))
                body.insert(QStringLiteral("sifra"),
                            repository().codeRules().format(*kind, body.value(QStringLiteral("sifra")).toString()));
        }
        server::SifarnikSaveOptions options;
        options.key = loaded ? keyOf(*loaded) : QJsonObject();
        const server::SifarniciApiClient api(m_session.displayWorkServerUrl());
        QCoro::Task<void> saving =
            awaited(api.sifarniciSave(m_entity, m_session.firmId(), m_session.displayPosGod(), body, m_session.bearerToken(), options));
        co_await saving;
        QVariantMap saved = loaded ? *loaded : QVariantMap();
        for (auto it = body.begin(); it != body.end(); ++it)
            saved.insert(it.key(), it.value().toVariant());
        if (*alive) {
            auto reloadAfterWriteTask = reloadAfterWrite(identityOf(saved));
            co_await reloadAfterWriteTask;
        }
    } catch (const std::exception& e) {
        if (*alive)
            showNotice(cleanError(errorText(e)));
    }
    if (*alive)
        setBusy(false);
}

// ---- screen operations ----

QCoro::Task<> SifarnikListPage::pickSelected()
{
    const std::shared_ptr<bool> alive = m_alive;
    const bool free = co_await m_controller->finishEditing();
    if (!free || !*alive || !selectedRow())
        co_return;
    if (m_options.onClose)
        m_options.onClose(*selectedRow());
}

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
    if (!free || !*alive || m_loading || m_busy || m_detailsOpen || !selectedRow())
        co_return;
    m_detailsOpen = true;
    const QVariantMap row = *selectedRow();
    try {
        if (m_entity == u"partneri") {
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
        } else if (m_entity == u"magacini" && !m_options.selectionMode && warehousePageBuilder()) {
            // A picker keeps its details dialog: the full page belongs to the code list itself.
            openWarehousePage(row);
        } else {
            SifarnikEditRequest request;
            request.entity = m_entity;
            request.row = row;
            request.parentCode = m_options.parentCode;
            request.editable = canEdit();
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
    if (*alive) {
        m_detailsOpen = false;
        m_grid->setFocus();
    }
}

void SifarnikListPage::openWarehousePage(const QVariantMap& row)
{
    QPointer<SifarnikListPage> self(this);
    auto shown = std::make_shared<QPointer<QWidget>>();
    QWidget* page = warehousePageBuilder()(m_session, row, [self, shown] {
        QWidget* p = *shown;
        if (!p)
            return;
        if (auto* stack = qobject_cast<QStackedWidget*>(p->parentWidget())) {
            stack->removeWidget(p);
            if (self && stack->indexOf(self) >= 0)
                stack->setCurrentWidget(self);
        } else if (self && p->parentWidget() == self->parentWidget() && p->parentWidget() && p->parentWidget()->layout()) {
            p->parentWidget()->layout()->replaceWidget(p, self);
            self->show();
        }
        p->hide();
        p->deleteLater();
        if (self)
            self->m_grid->setFocus();
    });
    *shown = page;
    if (auto* stack = qobject_cast<QStackedWidget*>(parentWidget())) {
        stack->addWidget(page);
        stack->setCurrentWidget(page);
    } else if (parentWidget() && parentWidget()->layout()) {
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
    if (m_entity != u"partneri" || m_busy)
        co_return;
    co_await runNbsNewPartner(*this);
}

} // namespace zuv
