#include "erac/window/erac_home_page.h"

#include <algorithm>
#include <array>

#include "reports/screens/zuv_report_question_dialogs.h"

#include "app/local_db/sifarnik_repository.h"
#include "app/session/app_session_lifecycle.h"
#include "app/desktop/zuv_module_registry.h"
#include "erac/register/erac_background_sync.h"
#include "erac/window/erac_detail_dialog.h"
#include "erac/window/erac_document_posting.h"
#include "erac/window/service_key_status_banner.h"
#include "app/login/login_screen.h"
#include "app/server/api_client.h"
#include "ui/desktop/zuv_posting_refresh.h"
#include "app/desktop/zuv_native_preview.h"
#include "ui/desktop/table_window_preferences.h"
#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_keyboard_state.h"

#include <QScreen>
#include "platform/app_error.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_config.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace zuv {

namespace {

const QList<QPair<QString, QString>> kStatusLabels{{QStringLiteral("30"), QStringLiteral("Poslat")},
    {QStringLiteral("40"), QStringLiteral("Slanje u toku")}, {QStringLiteral("45"), QStringLiteral("Opozvan / otkazan")},
    {QStringLiteral("50"), QStringLiteral("Odobren")}, {QStringLiteral("60"), QStringLiteral("Storniran")},
    {QStringLiteral("70"), QStringLiteral("Greška")}, {QStringLiteral("90"), QStringLiteral("Odbijen")}};

std::function<void()>& applicationCloser()
{
    static std::function<void()> closer;
    return closer;
}

QString formatDate(const QDate& d)
{
    return QStringLiteral("%1.%2.%3").arg(d.day(), 2, 10, QChar(u'0')).arg(d.month(), 2, 10, QChar(u'0')).arg(d.year());
}

QCoro::Task<void> pause(int milliseconds)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(milliseconds);
    co_await timer;
}

ZuvTableColumn gridColumn(const char* key, const QString& title, double width, bool right = false)
{
    ZuvTableColumn c;
    c.key = QString::fromLatin1(key);
    c.title = title;
    c.width = width;
    if (right)
        c.align = Qt::AlignRight | Qt::AlignVCenter;
    return c;
}

int intOf(const QJsonValue& v)
{
    return v.isDouble() ? v.toInt() : v.toString().toInt();
}

} // namespace

// ---- search criteria ----

std::optional<QDate> EracSearchCriteria::parseDisplayDate(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{2})\\.([0-9]{2})\\.([0-9]{4})"));
    const auto m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    // An impossible day is no date: 31.02.2024 does not pass as 2 March.
    const QDate d(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

bool EracSearchCriteria::filters() const
{
    if (!id.trimmed().isEmpty() || !number.trimmed().isEmpty() || !pib.trimmed().isEmpty() || !partner.trimmed().isEmpty()
        || !statuses.isEmpty())
        return true;
    return !allDates && (from || to);
}

bool EracSearchCriteria::matches(const EracRow& row) const
{
    if (!statuses.isEmpty() && !statuses.contains(row.status))
        return false;
    const auto contains = [](const QString& field, const QString& wanted) {
        const QString w = wanted.trimmed().toLower();
        return w.isEmpty() || field.toLower().contains(w);
    };
    if (!contains(row.invoiceId, id) || !contains(row.invoiceNo, number) || !contains(row.pib, pib) || !contains(row.partnerName, partner))
        return false;
    if (allDates)
        return true;
    const auto date = parseDisplayDate(row.issueDate);
    if (!date)
        return false;
    if (from && *date < *from)
        return false;
    if (to && *date > *to)
        return false;
    return true;
}

// ---- the page ----

void EracHomePage::setApplicationCloser(std::function<void()> closer)
{
    applicationCloser() = std::move(closer);
}

namespace {

const QString kWindowName = QStringLiteral("_EracHomePageState");

bool& sizesMainWindow()
{
    static bool sizes = true;
    return sizes;
}

bool& offersMissingSync()
{
    static bool offers = true;
    return offers;
}

// The main window as the user left it when leaving with Ctrl held, else large and centred; a page
// in a desktop inner window or in a legacy program's prompt leaves the window alone.
void expandMainWindow(QWidget* page, const AppSession& session)
{
    QWidget* main = page->window();
    if (!main || main == page || ZuvWorkspaceScope::active(page))
        return;
    if (TableWindowPreferences::restore(main, kWindowName, zuvDesktopSession(session)))
        return;
    const QSizeF available = TableWindowPreferences::desktopAvailable();
    main->showNormal();
    main->setMaximumSize(10000, 10000);
    main->setMinimumSize(TableWindowPreferences::fit(QSizeF(1250, 720), available).toSize());
    const QSize size = TableWindowPreferences::fit(QSizeF(1500, 860), available).toSize();
    main->resize(size);
    if (const QScreen* screen = main->screen())
        main->move(screen->availableGeometry().center() - QPoint(size.width() / 2, size.height() / 2));
    main->activateWindow();
}

} // namespace

void EracHomePage::setSizesMainWindow(bool sizes)
{
    sizesMainWindow() = sizes;
}

void EracHomePage::setOffersMissingSync(bool offers)
{
    offersMissingSync() = offers;
}

EracHomePage::EracHomePage(AppSession session, bool singleFirm, bool fromLegacyPrompt, QString focusPreparedXml, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_repository(m_session)
    , m_singleFirm(singleFirm)
    , m_fromLegacyPrompt(fromLegacyPrompt)
    , m_focusPreparedXml(std::move(focusPreparedXml))
{
    setObjectName(QStringLiteral("eracHomePage"));
    m_syncTo = QDate::currentDate().addDays(-1);
    m_syncFrom = m_syncTo.addDays(-30);
    buildUi();
    // The session's replication runs on after the page closes; the page shows what it reports
    // and reloads the list when a pass has brought changes.
    EracBackgroundSync& replica = EracBackgroundSync::instance();
    connect(&replica, &EracBackgroundSync::statusChanged, this, [this](const EracReplicaStatus& status) {
        if (status.contextKey != EracBackgroundSync::contextKey(m_session))
            return;
        m_replicaLine->setText(status.message);
        m_replicaLine->setVisible(!status.message.isEmpty());
        if (status.completed && status.changedRows > 0 && !m_busy && tab() != Prepared)
            load();
    });
    // Documents taken out of or returned to a posting order, or an invoice's posting links
    // changed: the lists show those links.
    connect(&ZuvPostingRefresh::instance(), &ZuvPostingRefresh::returns, this, [this](std::shared_ptr<const ZuvPostingEvent> event) {
        if (event && event->matches(zuvDesktopSession(m_session)))
            postingLinksChanged();
    });
    if (m_fromLegacyPrompt && !m_session.firmReadOnly)
        m_tabs->setCurrentIndex(Prepared);
    loadEracDemoFlag();
    QPointer<EracHomePage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        if (self->tab() == Prepared)
            self->loadPrepared();
        else
            self->initialLoad();
        EracBackgroundSync::instance().start(self->m_session);
        ZuvKeyboardState::ensureInstalled();
        if (sizesMainWindow() && !self->m_fromLegacyPrompt)
            expandMainWindow(self, self->m_session);
    });
}

EracHomePage::~EracHomePage() = default;

void EracHomePage::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("eracHeader"));
    header->setStyleSheet(QStringLiteral("#eracHeader{background:#f2f2f2;border-bottom:1px solid #c8c8c8;}"));
    auto* headerRow = new QHBoxLayout(header);
    auto* title = new QLabel(QStringLiteral("eRačuni"), header);
    title->setStyleSheet(QStringLiteral("font-weight:bold;color:#1565C0;font-size:19pt;"));
    headerRow->addWidget(title);
    m_demoMark = new QLabel(QStringLiteral("   (Demo)"), header);
    m_demoMark->setObjectName(QStringLiteral("eracDemoMark"));
    m_demoMark->setStyleSheet(QStringLiteral("font-weight:bold;color:#C62828;font-size:19pt;"));
    m_demoMark->hide();
    headerRow->addWidget(m_demoMark);
    auto* firm = new QLabel(QStringLiteral("Firma: %1, PIB: %2, Godina: %3")
                                .arg(m_session.displayFirmName(), m_session.displayFirmPib(), m_session.posGod),
                            header);
    firm->setObjectName(QStringLiteral("eracFirmLine"));
    firm->setStyleSheet(QStringLiteral("font-weight:600;"));
    headerRow->addWidget(firm, 1);
    layout->addWidget(header);
    m_keyBanner = new ServiceKeyStatusBanner(m_session, QStringLiteral("ERAC"), this);
    layout->addWidget(m_keyBanner);

    m_replicaLine = new QLabel(this);
    m_replicaLine->setObjectName(QStringLiteral("eracReplicaStatus"));
    m_replicaLine->setStyleSheet(QStringLiteral("font-size:9pt;color:#555555;"));
    m_replicaLine->hide();
    layout->addWidget(m_replicaLine);

    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("eracTabs"));
    m_tabs->addTab(QStringLiteral("Poslata dokumenta"));
    m_tabs->addTab(QStringLiteral("Primljena dokumenta"));
    if (!m_session.firmReadOnly)
        m_tabs->addTab(QStringLiteral("Slanje dokumenata"));
    layout->addWidget(m_tabs);
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        m_selected.reset();
        redraw();
        if (index == Prepared)
            loadPrepared();
        else
            load();
    });

    m_documentsPanel = new QWidget(this);
    auto* documents = new QVBoxLayout(m_documentsPanel);
    documents->setContentsMargins(0, 0, 0, 0);
    auto* titleRow = new QHBoxLayout();
    m_title = new QLabel(m_documentsPanel);
    m_title->setObjectName(QStringLiteral("eracTabTitle"));
    m_title->setStyleSheet(QStringLiteral("font-weight:bold;font-size:13pt;"));
    titleRow->addWidget(m_title, 1);
    m_syncButton = new QPushButton(QStringLiteral("Sinhronizacija"), m_documentsPanel);
    m_syncButton->setObjectName(QStringLiteral("eracSync"));
    connect(m_syncButton, &QPushButton::clicked, this, [this] { smartSync(); });
    titleRow->addWidget(m_syncButton);
    documents->addLayout(titleRow);
    m_statusLine = new QLabel(this);
    m_statusLine->setObjectName(QStringLiteral("eracStatus"));
    m_statusLine->setWordWrap(true);
    layout->addWidget(m_statusLine);
    m_grid = new ZuvTable(m_documentsPanel);
    m_grid->setObjectName(QStringLiteral("eracGrid"));
    documents->addWidget(m_grid, 1);
    auto* bottom = new QHBoxLayout();
    const auto makeButton = [&](const QString& text, const QString& name) {
        auto* b = new QPushButton(text, m_documentsPanel);
        b->setObjectName(name);
        b->setAutoDefault(true);
        return b;
    };
    m_settingsButton = makeButton(QStringLiteral("Podešavanja"), QStringLiteral("eracSettings"));
    m_searchButton = makeButton(QStringLiteral("Pretraga / Filter"), QStringLiteral("eracSearch"));
    m_openButton = makeButton(QStringLiteral("Uvid u dokument"), QStringLiteral("eracOpen"));
    m_postingButton = makeButton(QStringLiteral("eKnjiženje"), QStringLiteral("eracPosting"));
    m_backButton = makeButton(QStringLiteral("Vrati se unazad"), QStringLiteral("eracBack"));
    connect(m_postingButton, &QPushButton::clicked, this, [this] { openSelectedPosting(); });
    connect(m_settingsButton, &QPushButton::clicked, this, [this] { openSettings(); });
    connect(m_searchButton, &QPushButton::clicked, this, [this] {
        if (criteria().filters()) {
            criteria() = {};
            redraw();
        } else {
            openSearch();
        }
    });
    connect(m_openButton, &QPushButton::clicked, this, [this] { openSelected(); });
    connect(m_backButton, &QPushButton::clicked, this, [this] { exitPage(); });
    bottom->addWidget(m_settingsButton);
    bottom->addWidget(m_searchButton);
    bottom->addStretch(1);
    bottom->addWidget(m_openButton);
    bottom->addStretch(1);
    bottom->addWidget(m_postingButton);
    bottom->addWidget(m_backButton);
    documents->addLayout(bottom);
    layout->addWidget(m_documentsPanel, 1);

    m_preparedPanel = new QWidget(this);
    auto* prepared = new QVBoxLayout(m_preparedPanel);
    prepared->setContentsMargins(0, 0, 0, 0);
    auto* preparedTitle = new QLabel(QStringLiteral("Slanje dokumenata"), m_preparedPanel);
    preparedTitle->setStyleSheet(QStringLiteral("font-weight:bold;font-size:13pt;"));
    prepared->addWidget(preparedTitle);
    m_preparedGrid = new ZuvTable(m_preparedPanel);
    m_preparedGrid->setObjectName(QStringLiteral("eracPreparedGrid"));
    prepared->addWidget(m_preparedGrid, 1);
    auto* preparedBottom = new QHBoxLayout();
    auto* refresh = new QPushButton(QStringLiteral("Osveži"), m_preparedPanel);
    refresh->setObjectName(QStringLiteral("eracPreparedRefresh"));
    connect(refresh, &QPushButton::clicked, this, [this] { loadPrepared(); });
    auto* send = new QPushButton(QStringLiteral("Pošalji na SEF"), m_preparedPanel);
    send->setObjectName(QStringLiteral("eracPreparedSend"));
    connect(send, &QPushButton::clicked, this, [this] { sendCheckedPrepared(); });
    auto* remove = new QPushButton(QStringLiteral("Obriši"), m_preparedPanel);
    remove->setObjectName(QStringLiteral("eracPreparedDelete"));
    connect(remove, &QPushButton::clicked, this, [this] { deleteCheckedPrepared(); });
    auto* leave = new QPushButton(QStringLiteral("Izlaz"), m_preparedPanel);
    leave->setObjectName(QStringLiteral("eracPreparedExit"));
    connect(leave, &QPushButton::clicked, this, [this] { exitPage(); });
    preparedBottom->addWidget(refresh);
    preparedBottom->addWidget(send);
    preparedBottom->addWidget(remove);
    preparedBottom->addStretch(1);
    auto* hint = new QLabel(QStringLiteral("Razmak: označi   Ctrl+D / Ctrl+N: CRF Da / Ne"), m_preparedPanel);
    preparedBottom->addWidget(hint);
    preparedBottom->addWidget(leave);
    prepared->addLayout(preparedBottom);
    layout->addWidget(m_preparedPanel, 1);
    redraw();
}

int EracHomePage::tab() const
{
    return m_tabs->currentIndex();
}

void EracHomePage::setTab(int index)
{
    m_tabs->setCurrentIndex(index);
}

QString EracHomePage::direction() const
{
    return tab() == Received ? QStringLiteral("IN") : QStringLiteral("OUT");
}

const QList<EracRow>& EracHomePage::allRows() const
{
    return tab() == Received ? m_receivedRows : m_sentRows;
}

EracSearchCriteria& EracHomePage::criteria()
{
    return tab() == Received ? m_receivedSearch : m_sentSearch;
}

QList<EracRow> EracHomePage::shownRows() const
{
    const EracSearchCriteria& c = tab() == Received ? m_receivedSearch : m_sentSearch;
    QList<EracRow> out;
    for (const EracRow& r : allRows())
        if (c.matches(r))
            out.append(r);
    if (!m_sortColumn)
        return out;
    const SortColumn column = *m_sortColumn;
    const auto compare = [column](const EracRow& a, const EracRow& b) {
        switch (column) {
        case SortColumn::Id:
            return compareIds(a.invoiceId, b.invoiceId);
        case SortColumn::Document:
            return naturalCompare(a.invoiceNo, b.invoiceNo);
        case SortColumn::LastStatusChange:
            return a.statusTimestamp.compare(b.statusTimestamp);
        }
        return 0;
    };
    const bool ascending = m_sortAscending;
    std::stable_sort(out.begin(), out.end(), [&](const EracRow& a, const EracRow& b) {
        const int c = compare(a, b);
        return ascending ? c < 0 : c > 0;
    });
    return out;
}

int EracHomePage::naturalCompare(const QString& a, const QString& b)
{
    const auto runs = [](const QString& t) {
        QStringList out;
        for (qsizetype i = 0; i < t.size();) {
            const bool digit = t[i] >= u'0' && t[i] <= u'9';
            qsizetype j = i + 1;
            while (j < t.size() && ((t[j] >= u'0' && t[j] <= u'9') == digit))
                ++j;
            out.append(t.mid(i, j - i));
            i = j;
        }
        return out;
    };
    const QStringList x = runs(a);
    const QStringList y = runs(b);
    for (qsizetype i = 0; i < std::min(x.size(), y.size()); ++i) {
        bool okX = false;
        bool okY = false;
        const qint64 nx = x[i].toLongLong(&okX);
        const qint64 ny = y[i].toLongLong(&okY);
        const bool numbers = okX && okY && x[i][0].isDigit() && y[i][0].isDigit();
        const int c = numbers ? (nx < ny ? -1 : nx > ny ? 1 : 0) : x[i].toLower().compare(y[i].toLower());
        if (c != 0)
            return c;
    }
    return x.size() < y.size() ? -1 : x.size() > y.size() ? 1 : 0;
}

int EracHomePage::compareIds(const QString& a, const QString& b)
{
    bool okA = false;
    bool okB = false;
    const qint64 x = a.trimmed().toLongLong(&okA);
    const qint64 y = b.trimmed().toLongLong(&okB);
    if (okA && okB)
        return x < y ? -1 : x > y ? 1 : 0;
    return a.toLower().compare(b.toLower());
}

void EracHomePage::changeSort(SortColumn column)
{
    if (m_sortColumn == column) {
        m_sortAscending = !m_sortAscending;
    } else {
        m_sortColumn = column;
        m_sortAscending = column != SortColumn::LastStatusChange;
    }
    redraw();
    m_grid->setFocus();
}

QPushButton* EracHomePage::button(const QString& objectName) const
{
    return findChild<QPushButton*>(objectName);
}

void EracHomePage::setBusy(bool busy)
{
    m_busy = busy;
    redraw();
}

void EracHomePage::setStatus(const QString& text)
{
    m_status = text;
    redraw();
}

void EracHomePage::selectRow(int index)
{
    // The rows the grid was built from: a key in the grid must not filter and sort the list again.
    const QList<EracRow>& rows = m_gridRows;
    if (index < 0 || index >= rows.size())
        return;
    m_selected = rows[index];
    m_openButton->setEnabled(true);
    updatePostingButton();
}

void EracHomePage::updatePostingButton()
{
    // Only a received invoice is posted, and only by an operator of the finance or goods application.
    const bool postable = m_selected && m_selected->direction == u"IN" && canOpenEracDocumentPosting(m_session);
    m_postingButton->setVisible(tab() != Prepared && postable);
    m_postingButton->setEnabled(!m_busy && postable);
}

void EracHomePage::redraw()
{
    const bool prepared = tab() == Prepared;
    m_documentsPanel->setVisible(!prepared);
    m_preparedPanel->setVisible(prepared);
    m_statusLine->setText(m_status);
    m_statusLine->setVisible(!m_status.isEmpty());
    const QList<EracRow> rows = shownRows();
    m_title->setText((tab() == Received ? QStringLiteral("Primljena dokumenta") : QStringLiteral("Poslata dokumenta"))
                     + QStringLiteral(" (%1)").arg(rows.size()));
    m_syncButton->setEnabled(!m_busy);
    m_settingsButton->setEnabled(!m_busy);
    m_searchButton->setEnabled(!m_busy);
    m_searchButton->setText(criteria().filters() ? QStringLiteral("Poništi filter") : QStringLiteral("Pretraga / Filter"));
    m_openButton->setEnabled(m_selected.has_value());
    for (const char* name : {"eracPreparedRefresh", "eracPreparedSend", "eracPreparedDelete"})
        if (QPushButton* b = button(QString::fromLatin1(name)))
            b->setEnabled(!m_busy && (QLatin1String(name) != QLatin1String("eracPreparedSend") || m_preparedSendingEnabled));
    if (prepared)
        fillPreparedGrid();
    else
        fillGrid(rows);
}

void EracHomePage::fillGrid(const QList<EracRow>& rows)
{
    const bool inbound = tab() == Received;
    ZuvTableConfig config;
    // The three sortable headers are buttons that show the order: an arrow up or down on the
    // sort column, a grey two-way arrow on the others.
    const std::array<std::pair<SortColumn, QString>, 3> sortable{{{SortColumn::Id, QStringLiteral("ID")},
        {SortColumn::Document, QStringLiteral("Broj dokumenta")}, {SortColumn::LastStatusChange, QStringLiteral("Poslednja promena")}}};
    if (m_sortHeaders.isEmpty()) {
        QPointer<EracHomePage> self(this);
        for (const auto& [column, title] : sortable) {
            auto* header = new QPushButton(m_grid);
            header->setObjectName(QStringLiteral("eracSort%1").arg(int(column)));
            header->setFlat(true);
            header->setFocusPolicy(Qt::NoFocus);
            header->setCursor(Qt::PointingHandCursor);
            connect(header, &QPushButton::clicked, this, [self, column = column] {
                if (self)
                    self->changeSort(column);
            });
            m_sortHeaders.append(header);
        }
    }
    for (int i = 0; i < int(sortable.size()); ++i) {
        const bool current = m_sortColumn == sortable[size_t(i)].first;
        const QString arrow = current ? (m_sortAscending ? QStringLiteral(" ↑") : QStringLiteral(" ↓")) : QStringLiteral(" ⇅");
        m_sortHeaders[i]->setText(sortable[size_t(i)].second + arrow);
        m_sortHeaders[i]->setStyleSheet(current ? QStringLiteral("QPushButton { font-weight: bold; border: none; }")
                                                : QStringLiteral("QPushButton { font-weight: bold; border: none; color: #333; }"));
    }
    const auto sortableColumn = [this](const char* key, int index, double width) {
        ZuvTableColumn c = gridColumn(key, m_sortHeaders[index]->text(), width);
        c.header = m_sortHeaders[index];
        return c;
    };
    config.columns = {sortableColumn("id", 0, 100), sortableColumn("broj", 1, 155),
        gridColumn("predmet", QStringLiteral("(Ozn) Predmet"), 165), gridColumn("status", QStringLiteral("Status"), 120),
        sortableColumn("promena", 2, 125),
        gridColumn("partner", inbound ? QStringLiteral("PIB, dobavljač") : QStringLiteral("PIB, kupac"), 210),
        gridColumn("iznos", QStringLiteral("Iznos"), 105, true), gridColumn("poziv", QStringLiteral("Poziv na broj"), 170)};
    config.rowActions = {};
    config.rowHeight = 34;
    config.wholeRows = true;
    QList<ZuvTableRow> tableRows;
    tableRows.reserve(rows.size());
    int selectedIndex = 0;
    for (int i = 0; i < rows.size(); ++i) {
        const EracRow& r = rows[i];
        if (m_selected && m_selected->invoiceId == r.invoiceId && m_selected->direction == r.direction)
            selectedIndex = i;
        tableRows.append(ZuvTableRow{{QStringLiteral("id"), r.invoiceId}, {QStringLiteral("broj"), r.invoiceNo},
            {QStringLiteral("predmet"), r.subjectDisplay()}, {QStringLiteral("status"), r.statusText.isEmpty() ? r.status : r.statusText},
            {QStringLiteral("promena"), r.statusTimestampText}, {QStringLiteral("partner"), r.partnerPibText()},
            {QStringLiteral("iznos"), r.amountText()}, {QStringLiteral("poziv"), r.paymentReference()}});
    }
    ZuvTableParams params;
    params.editable = false;
    params.selectedIndex = selectedIndex;
    QPointer<EracHomePage> self(this);
    params.onSelectionChanged = [self](int index) {
        if (self)
            self->selectRow(index);
    };
    params.onActivate = [self](int index) {
        if (!self)
            return;
        self->selectRow(index);
        self->openSelected();
    };
    m_gridRows = rows;
    m_grid->build(std::move(tableRows), config, std::move(params));
    if (!rows.isEmpty() && !m_selected)
        m_selected = rows[selectedIndex];
    m_openButton->setEnabled(m_selected.has_value());
    updatePostingButton();
}

QCoro::Task<void> EracHomePage::load()
{
    QPointer<EracHomePage> self(this);
    const QString dir = direction();
    m_busy = true;
    m_status.clear();
    redraw();
    try {
        QList<EracRow> rows = co_await m_repository.list(dir);
        if (!self)
            co_return;
        (dir == u"IN" ? m_receivedRows : m_sentRows) = std::move(rows);
        if (m_selected) {
            std::optional<EracRow> found;
            for (const EracRow& r : allRows())
                if (r.invoiceId == m_selected->invoiceId && r.direction == m_selected->direction)
                    found = r;
            m_selected = found;
        }
    } catch (const AppError& e) {
        if (!self)
            co_return;
        m_status = QStringLiteral("Greška pri učitavanju: ") + e.message();
    }
    m_busy = false;
    redraw();
    if (m_postingLinksPending && !m_postingLinksRefreshing)
        refreshPostingLinks();
}

QCoro::Task<void> EracHomePage::reloadBothLists()
{
    QPointer<EracHomePage> self(this);
    QList<EracRow> sent = co_await m_repository.list(QStringLiteral("OUT"));
    QList<EracRow> received = co_await m_repository.list(QStringLiteral("IN"));
    if (!self)
        co_return;
    m_sentRows = std::move(sent);
    m_receivedRows = std::move(received);
    if (m_selected) {
        std::optional<EracRow> found;
        for (const EracRow& r : allRows())
            if (r.invoiceId == m_selected->invoiceId)
                found = r;
        m_selected = found;
    }
    redraw();
}

QCoro::Task<void> EracHomePage::initialLoad()
{
    QPointer<EracHomePage> self(this);
    co_await load();
    if (!self)
        co_return;
    // The commercialist filter reads the local partner list; a failure leaves it as it is.
    try {
        QFuture<SifarnikSyncResult> partners = SifarnikRepository(m_session).syncPartneriForEracKomer();
        co_await partners;
        partners.waitForFinished();
    } catch (const AppError&) {
    }
    if (!self)
        co_return;
    try {
        const QList<EracRow> out = co_await m_repository.pullChanges(QStringLiteral("OUT"));
        const QList<EracRow> in = co_await m_repository.pullChanges(QStringLiteral("IN"));
        if (!self)
            co_return;
        // The session's replication may have written the changes first: the list is read again
        // either way.
        co_await load();
        if (!self)
            co_return;
        if (!out.isEmpty() || !in.isEmpty()) {
            setStatus(QStringLiteral("Lokalna ERAC baza osvežena sa WEB-a: poslata %1, primljena %2.").arg(out.size()).arg(in.size()));
        }
    } catch (const AppError& e) {
        if (!self)
            co_return;
        setStatus(QStringLiteral("Greška pri WEB/SQLite DT_LAST osvežavanju: ") + e.message());
    }
    if (!self)
        co_return;
    m_firstLoadDone = true;
    if (offersMissingSync())
        co_await offerMissingSync();
}

QCoro::Task<void> EracHomePage::loadPrepared()
{
    QPointer<EracHomePage> self(this);
    m_busy = true;
    m_status.clear();
    redraw();
    try {
        QList<EracPreparedRow> rows = co_await m_repository.preparedRows();
        if (!self)
            co_return;
        m_prepared = std::move(rows);
        QSet<QString> still;
        for (const EracPreparedRow& r : m_prepared)
            if (m_checkedPrepared.contains(r.fileName))
                still.insert(r.fileName);
        m_checkedPrepared = still;
        m_currentPrepared = std::clamp(m_currentPrepared, 0, std::max(0, int(m_prepared.size()) - 1));
        if (!m_focusPreparedXml.isEmpty())
            for (int i = 0; i < m_prepared.size(); ++i)
                if (m_prepared[i].fileName == m_focusPreparedXml) {
                    m_currentPrepared = i;
                    m_focusPreparedXml.clear();
                }
    } catch (const AppError& e) {
        if (!self)
            co_return;
        m_status = QStringLiteral("Greška pri učitavanju pripremljenih dokumenata: ") + e.message();
    }
    try {
        const bool enabled = co_await m_repository.preparedSendingEnabled();
        if (!self)
            co_return;
        m_preparedSendingEnabled = enabled;
        if (!enabled && m_status.isEmpty())
            m_status = QStringLiteral("Pregled je dostupan; API nije potvrdio mogućnost slanja.");
    } catch (const AppError& e) {
        if (!self)
            co_return;
        m_status = QStringLiteral("Provera slanja nije uspela: ") + e.message();
    }
    m_busy = false;
    redraw();
}

void EracHomePage::setPreparedChecked(const QString& fileName, bool checked)
{
    if (checked)
        m_checkedPrepared.insert(fileName);
    else
        m_checkedPrepared.remove(fileName);
    redraw();
}

void EracHomePage::setCurrentPrepared(int index)
{
    if (index < 0 || index >= m_prepared.size())
        return;
    m_currentPrepared = index;
    redraw();
}

void EracHomePage::fillPreparedGrid()
{
    ZuvTableConfig config;
    config.columns = {gridColumn("izbor", QStringLiteral("Izbor"), 60), gridColumn("file", QStringLiteral("XML fajl"), 190),
        gridColumn("broj", QStringLiteral("Broj dokumenta"), 140), gridColumn("kupac", QStringLiteral("Kupac"), 260),
        gridColumn("pib", QStringLiteral("PIB"), 110), gridColumn("jbkjs", QStringLiteral("JBKJS"), 80), gridColumn("crf", QStringLiteral("CRF"), 120),
        gridColumn("datum", QStringLiteral("Datum"), 100), gridColumn("iznos", QStringLiteral("Za uplatu"), 120, true)};
    config.rowActions = {};
    config.rowHeight = 34;
    config.wholeRows = true;
    QList<ZuvTableRow> rows;
    for (const EracPreparedRow& r : m_prepared) {
        if (!r.readable) {
            rows.append(ZuvTableRow{{QStringLiteral("izbor"), QString()}, {QStringLiteral("file"), r.fileName},
                {QStringLiteral("broj"), QStringLiteral("Neispravan XML")}, {QStringLiteral("kupac"), r.error}});
            continue;
        }
        rows.append(ZuvTableRow{{QStringLiteral("izbor"), m_checkedPrepared.contains(r.fileName) ? QStringLiteral("[x]") : QStringLiteral("[ ]")},
            {QStringLiteral("file"), r.fileName}, {QStringLiteral("broj"), r.number}, {QStringLiteral("kupac"), r.partnerName},
            {QStringLiteral("pib"), r.pib}, {QStringLiteral("jbkjs"), r.jbkjs},
            {QStringLiteral("crf"), r.jbkjs.isEmpty() ? QString() : crfLabel(r.crf)}, {QStringLiteral("datum"), r.issueDate},
            {QStringLiteral("iznos"), ubl::money(r.payableAmount, r.currency)}});
    }
    ZuvTableParams params;
    params.editable = false;
    params.selectedIndex = m_currentPrepared;
    QPointer<EracHomePage> self(this);
    params.onSelectionChanged = [self](int index) {
        if (self)
            self->m_currentPrepared = index;
    };
    // Space checks or unchecks the current draft; Ctrl+D and Ctrl+N choose its CRF.
    params.onMark = [self](int index) {
        if (!self || self->m_busy)
            return;
        self->m_currentPrepared = index;
        const EracPreparedRow row = self->m_prepared.value(index);
        if (row.readable)
            self->setPreparedChecked(row.fileName, !self->m_checkedPrepared.contains(row.fileName));
    };
    params.onKey = [self](QKeyEvent* event) -> std::optional<bool> {
        if (!self || self->m_busy || event->modifiers() != Qt::ControlModifier)
            return std::nullopt;
        if (event->key() == Qt::Key_D || event->key() == Qt::Key_N) {
            self->setPreparedCrf(event->key() == Qt::Key_D ? QStringLiteral("D") : QStringLiteral("N"));
            return true;
        }
        return std::nullopt;
    };
    m_preparedGrid->build(std::move(rows), config, std::move(params));
}

QCoro::Task<void> EracHomePage::setPreparedCrf(QString crf)
{
    if (m_busy || m_currentPrepared >= m_prepared.size())
        co_return;
    QPointer<EracHomePage> self(this);
    const EracPreparedRow row = m_prepared.value(m_currentPrepared);
    try {
        const EracPreparedRow changed = co_await m_repository.updatePreparedCrf(row, crf);
        if (!self)
            co_return;
        for (EracPreparedRow& r : m_prepared)
            if (r.fileName == changed.fileName)
                r = changed;
    } catch (const AppError& e) {
        if (!self)
            co_return;
        m_status = QStringLiteral("CRF nije sačuvan: ") + e.message();
    }
    redraw();
}

namespace {

QString preparedLabel(const EracPreparedRow& row)
{
    return row.number.isEmpty() ? row.fileName : row.number;
}

} // namespace

QCoro::Task<void> EracHomePage::sendCheckedPrepared()
{
    if (!m_preparedSendingEnabled || m_session.firmReadOnly || m_busy)
        co_return;
    QList<EracPreparedRow> checked;
    for (const EracPreparedRow& r : m_prepared)
        if (m_checkedPrepared.contains(r.fileName))
            checked.append(r);
    if (checked.isEmpty())
        co_return;
    QPointer<EracHomePage> self(this);
    m_busy = true;
    redraw();
    QPointer<QLabel> progressText;
    QPointer<ZuvDialogSurface> progress = zuvParentDialogRoute(this, [&](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setObjectName(QStringLiteral("eracSendProgress"));
        dialog->setTitle(QStringLiteral("Slanje na SEF"));
        auto* label = new QLabel(QStringLiteral("Priprema slanja..."));
        label->setMinimumWidth(410);
        dialog->setContent(label);
        progressText = label;
        return dialog;
    }, false);
    QStringList results;
    QStringList warnings;
    int accepted = 0;
    int done = 0;
    for (const EracPreparedRow& row : checked) {
        const QString label = preparedLabel(row);
        if (progressText)
            progressText->setText(QStringLiteral("Slanje: %1   (%2 / %3)").arg(label).arg(done).arg(checked.size()));
        try {
            const QString id = co_await m_repository.sendPrepared(row);
            ++accepted;
            results.append(label + QStringLiteral(" — prihvaćen na SEF-u, ID: ") + id);
            if (self) {
                m_checkedPrepared.remove(row.fileName);
                m_prepared.removeIf([&](const EracPreparedRow& r) { return r.fileName == row.fileName; });
                redraw();
            }
        } catch (const AppError& e) {
            results.append(label + QStringLiteral(" — slanje nije potvrđeno: ") + e.message());
        }
        ++done;
        if (!self)
            co_return;
    }
    co_await loadPrepared();
    if (!self)
        co_return;
    if (accepted > 0) {
        try {
            co_await m_repository.pullChanges(QStringLiteral("OUT"));
            co_await reloadBothLists();
        } catch (const AppError& e) {
            warnings.append(QStringLiteral("Računi su prihvaćeni, ali osvežavanje poslatih dokumenata nije uspelo: ") + e.message());
        }
    }
    if (progress)
        progress->finish();
    if (!self)
        co_return;
    m_busy = false;
    const QString summary = QStringLiteral("SEF je prihvatio %1 od %2 dokumenata.").arg(accepted).arg(checked.size());
    setStatus(summary);
    QString report = summary + QStringLiteral("\n\n") + results.join(u'\n');
    if (!warnings.isEmpty())
        report += QStringLiteral("\n\nNaknadne operacije:\n") + warnings.join(u'\n');
    QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [report](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setObjectName(QStringLiteral("eracSendReport"));
        dialog->setTitle(QStringLiteral("Rezultat slanja na SEF"));
        auto* text = new QLabel(report);
        text->setObjectName(QStringLiteral("eracSendReportText"));
        text->setWordWrap(true);
        text->setMinimumWidth(520);
        text->setMaximumWidth(600);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        dialog->setContent(text);
        dialog->addCloseAction(QStringLiteral("U redu"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        dialog->setKeyboardActions(true);
        return dialog;
    }, ZuvDialogOptions{.barrierDismissible = false});
    co_await zuvDialogResult(surface);
}

QCoro::Task<void> EracHomePage::deleteCheckedPrepared()
{
    if (m_busy || m_session.firmReadOnly)
        co_return;
    QList<EracPreparedRow> checked;
    for (const EracPreparedRow& r : m_prepared)
        if (m_checkedPrepared.contains(r.fileName))
            checked.append(r);
    if (checked.isEmpty())
        co_return;
    QPointer<EracHomePage> self(this);
    m_busy = true;
    redraw();
    const int count = int(checked.size());
    QPointer<ZuvDialogSurface> ask = showZuvDialog(this, [count](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setObjectName(QStringLiteral("eracDeleteQuestion"));
        dialog->setTitle(QStringLiteral("Brisanje pripremljenih dokumenata"));
        dialog->setText(QStringLiteral("Obrisati %1 označenih dokumenata i njihove XML fajlove?").arg(count));
        dialog->addCloseAction(QStringLiteral("Ne"), false);
        dialog->addCloseAction(QStringLiteral("Da, obriši"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        dialog->setKeyboardActions(true);
        return dialog;
    }, ZuvDialogOptions{.barrierDismissible = false});
    const QVariant answer = co_await zuvDialogResult(ask);
    if (!self)
        co_return;
    if (!answer.toBool()) {
        m_busy = false;
        redraw();
        co_return;
    }
    setStatus(QStringLiteral("Brisanje XML fajlova je u toku…"));
    int deleted = 0;
    QString failure;
    for (const EracPreparedRow& row : checked) {
        try {
            co_await m_repository.deletePrepared(row);
        } catch (const AppError& e) {
            failure = e.message();
            break;
        }
        ++deleted;
        if (!self)
            co_return;
        m_checkedPrepared.remove(row.fileName);
        m_prepared.removeIf([&](const EracPreparedRow& r) { return r.fileName == row.fileName; });
        redraw();
    }
    if (!self)
        co_return;
    if (failure.isEmpty()) {
        setStatus(QStringLiteral("Obrisano dokumenata i XML fajlova: %1.").arg(deleted));
    } else {
        const QString message = QStringLiteral("Brisanje je prekinuto nakon %1 dokumenata: ").arg(deleted) + failure;
        setStatus(message);
        const QString title = QStringLiteral("Brisanje nije završeno");
        co_await ZuvConfirmDialog::inform(this, message, title);
        if (!self)
            co_return;
    }
    m_busy = false;
    redraw();
}

QCoro::Task<void> EracHomePage::openSelected()
{
    if (!m_selected)
        co_return;
    QPointer<EracHomePage> self(this);
    co_await showEracDetailDialog(this, m_repository, *m_selected);
    if (self)
        co_await load();
}

// ---- posting a received invoice ----

QCoro::Task<void> EracHomePage::openSelectedPosting()
{
    if (!m_selected || m_selected->direction != u"IN" || !canOpenEracDocumentPosting(m_session))
        co_return;
    QPointer<EracHomePage> self(this);
    const EracRow row = *m_selected;
    const EracRepository repository = m_repository;
    // The posting window's "Pregled eRačuna" opens the invoice's detail over that window.
    const EracDocumentPosting::Preview preview = [repository, row](QWidget* context) {
        return [](QWidget* over, EracRepository repo, EracRow invoice) -> QCoro::Task<void> {
            co_await showEracDetailDialog(over, repo, invoice);
        }(context, repository, row);
    };
    const EracDocumentPosting posting = eracDocumentPosting();
    co_await posting.show(this, eracPostingDocument(row), preview, m_session, QStringLiteral("SEF"), row, repository);
    if (self)
        co_await load();
}

void EracHomePage::postingLinksChanged()
{
    m_postingLinksPending = true;
    refreshPostingLinks();
}

QCoro::Task<void> EracHomePage::refreshPostingLinks()
{
    if (m_busy || m_postingLinksRefreshing || !m_postingLinksPending)
        co_return;
    QPointer<EracHomePage> self(this);
    m_postingLinksRefreshing = true;
    m_postingLinksPending = false;
    const EracRepository repository = m_repository;
    try {
        co_await repository.pullChanges(QStringLiteral("IN"));
        co_await repository.pullChanges(QStringLiteral("OUT"));
        if (self && tab() != Prepared)
            co_await load();
    } catch (const AppError& e) {
        if (self)
            setStatus(QStringLiteral("Veze sa ZUV-om nisu osvežene: ") + e.message());
    }
    if (!self)
        co_return;
    m_postingLinksRefreshing = false;
    if (m_postingLinksPending)
        refreshPostingLinks();
}

// ---- the demo mark ----

bool EracHomePage::eracDemoOf(const QList<QJsonObject>& firms, const QString& firmId)
{
    const auto text = [](const QJsonValue& v) {
        if (v.isString())
            return v.toString();
        if (v.isDouble())
            return QString::number(v.toDouble());
        if (v.isBool())
            return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        return QString();
    };
    if (firms.isEmpty())
        return false;
    const QJsonObject* row = &firms.first();
    for (const QJsonObject& firm : firms)
        if (text(firm.value(QStringLiteral("firm_id"))).trimmed() == firmId.trimmed()) {
            row = &firm;
            break;
        }
    static const QStringList yes{QStringLiteral("1"), QStringLiteral("true"), QStringLiteral("t"), QStringLiteral("y"),
                                 QStringLiteral("yes"), QStringLiteral("d"), QStringLiteral("da")};
    return yes.contains(text(row->value(QStringLiteral("erac_demo"))).trimmed().toLower());
}

QCoro::Task<void> EracHomePage::loadEracDemoFlag()
{
    QPointer<EracHomePage> self(this);
    const AppSession session = m_session;
    bool demo = false;
    try {
        const server::ApiClient api(session.displayWorkServerUrl());
        QFuture<QList<QJsonObject>> reading = api.adminTableList(QStringLiteral("nvx_firme"), session.token, session.firmId());
        co_await reading;
        demo = eracDemoOf(reading.result(), session.firmId());
    } catch (const std::exception&) {
        co_return; // the mark stays off
    }
    if (!self || demo == m_eracDemo)
        co_return;
    m_eracDemo = demo;
    m_demoMark->setVisible(demo);
}

// ---- the offer at open ----

namespace {

// A date of the server's suggestion: an ISO date or date-time, its local calendar day.
std::optional<QDate> apiDate(const QJsonValue& value)
{
    const QString text = value.isString() ? value.toString().trimmed() : QString();
    if (text.isEmpty())
        return std::nullopt;
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (date.isValid())
        return date;
    const QDateTime stamp = QDateTime::fromString(text, Qt::ISODate);
    if (stamp.isValid())
        return stamp.toLocalTime().date();
    return std::nullopt;
}

QString formatApiDate(const QString& value)
{
    const std::optional<QDate> date = apiDate(QJsonValue(value));
    return date ? formatDate(*date) : value.trimmed();
}

} // namespace

QStringList EracHomePage::missingPeriodQuestion(QDate from, const QString& lastCompletedDay, QDate to)
{
    const QString period = formatDate(from) + QStringLiteral(" - ") + formatDate(to);
    if (lastCompletedDay.trimmed().isEmpty())
        return {QStringLiteral("Za ovu firmu ne postoji evidentirana uspešna SEF provera eRačuna."),
                QStringLiteral("Radi kontrole podataka prenetih iz ZUV-a"),
                QStringLiteral("predlaže se provera perioda ") + period + u'.', QStringLiteral("Pokrenuti sinhronizaciju?")};
    return {QStringLiteral("SEF eRačuni nisu potvrđeno provereni posle ") + formatApiDate(lastCompletedDay) + u'.',
            QStringLiteral("Nedostaje period ") + period + u'.', QStringLiteral("Podaci će biti provereni i usklađeni sa SEF-om."),
            QStringLiteral("Pokrenuti sinhronizaciju sada?")};
}

QCoro::Task<bool> EracHomePage::confirmMissingPeriod(QDate from, QString lastCompletedDay, QDate to)
{
    const QString text = missingPeriodQuestion(from, lastCompletedDay, to).join(u'\n');
    QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [text](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setObjectName(QStringLiteral("eracMissingPeriod"));
        dialog->setTitle(QStringLiteral("Provera ažurnosti eRačuna"));
        dialog->setText(text);
        dialog->addCloseAction(QStringLiteral("Ne sada"), false);
        dialog->addCloseAction(QStringLiteral("Pokreni"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        dialog->setKeyboardActions(true);
        return dialog;
    });
    const QVariant answer = co_await zuvDialogResult(surface);
    co_return answer.isValid() && answer.toBool();
}

QCoro::Task<void> EracHomePage::offerMissingSync()
{
    if (m_busy)
        co_return;
    QPointer<EracHomePage> self(this);
    const EracRepository repository = m_repository;
    try {
        const QJsonObject suggestion = co_await repository.syncPeriodSuggestion();
        if (!self || suggestion.value(QStringLiteral("up_to_date")) == QJsonValue(true))
            co_return;
        const std::optional<QDate> from = apiDate(suggestion.value(QStringLiteral("date_from")));
        const std::optional<QDate> to = apiDate(suggestion.value(QStringLiteral("date_to")));
        if (!from || !to || *from > *to)
            co_return;
        const QJsonValue lastValue = suggestion.value(QStringLiteral("last_completed_day"));
        // A named value: a coroutine's by-value parameter made from a conditional's temporary is
        // destroyed twice by this compiler.
        const QString last = lastValue.isString() ? lastValue.toString() : QString();
        const bool start = co_await confirmMissingPeriod(*from, last, *to);
        if (!start || !self)
            co_return;
        co_await syncPeriod(*from, *to);
    } catch (const AppError& e) {
        if (self)
            setStatus(QStringLiteral("Provera poslednjeg SEF ažuriranja nije uspela: ") + e.message());
    }
}

QCoro::Task<void> EracHomePage::smartSync()
{
    if (m_busy)
        co_return;
    QPointer<EracHomePage> self(this);
    try {
        const QJsonObject suggestion = co_await m_repository.syncPeriodSuggestion();
        if (!self)
            co_return;
        if (suggestion.value(QStringLiteral("up_to_date")) != QJsonValue(true)) {
            const QDate from = QDate::fromString(suggestion.value(QStringLiteral("date_from")).toString().left(10), Qt::ISODate);
            const QDate to = QDate::fromString(suggestion.value(QStringLiteral("date_to")).toString().left(10), Qt::ISODate);
            if (from.isValid() && to.isValid() && from <= to)
                co_await syncPeriod(from, to);
            co_return;
        }
        m_busy = true;
        setStatus(QStringLiteral("Proveravam WEB promene preko DT_LAST..."));
        const QList<EracRow> out = co_await m_repository.pullChanges(QStringLiteral("OUT"));
        const QList<EracRow> in = co_await m_repository.pullChanges(QStringLiteral("IN"));
        co_await reloadBothLists();
        if (!self)
            co_return;
        m_busy = false;
        setStatus(QStringLiteral("SEF je proveren zaključno sa jučerašnjim danom. WEB→lokalno osveženo %1 slogova.").arg(out.size() + in.size()));
    } catch (const AppError& e) {
        if (!self)
            co_return;
        m_busy = false;
        setStatus(QStringLiteral("Sinhronizacija nije pokrenuta: ") + e.message());
    }
}

namespace {

// The progress of one synchronisation job: two bars, three lines and "Stop".
class EracSyncProgress : public ZuvConfirmDialog
{
public:
    EracSyncProgress()
    {
        setObjectName(QStringLiteral("eracSyncProgress"));
        setTitle(QStringLiteral("Sinhronizacija eRačuna"));
        auto* content = new QWidget();
        content->setMinimumWidth(500);
        auto* layout = new QVBoxLayout(content);
        period = new QLabel(QStringLiteral("Priprema perioda..."), content);
        period->setObjectName(QStringLiteral("eracSyncPeriod"));
        days = new QProgressBar(content);
        days->setRange(0, 100);
        message = new QLabel(QStringLiteral("Čekanje na obradu..."), content);
        message->setObjectName(QStringLiteral("eracSyncMessage"));
        items = new QProgressBar(content);
        items->setRange(0, 100);
        detail = new QLabel(content);
        auto* note = new QLabel(QStringLiteral("STOP završava samo tekući SEF zahtev ili preuzimanje jednog XML-a, a zatim prekida pre sledećeg dokumenta."), content);
        note->setWordWrap(true);
        QFont small = note->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        note->setFont(small);
        detail->setFont(small);
        for (QWidget* w : {static_cast<QWidget*>(period), static_cast<QWidget*>(days), static_cast<QWidget*>(message),
                 static_cast<QWidget*>(items), static_cast<QWidget*>(detail), static_cast<QWidget*>(note)})
            layout->addWidget(w);
        setContent(content);
        stop = addAction(QStringLiteral("Stop"), ActionStyle::Filled, true);
        setKeyboardActions(true);
    }
    QLabel* period = nullptr;
    QLabel* message = nullptr;
    QLabel* detail = nullptr;
    QProgressBar* days = nullptr;
    QProgressBar* items = nullptr;
    QPushButton* stop = nullptr;
};

} // namespace

QCoro::Task<void> EracHomePage::syncPeriod(QDate from, QDate to)
{
    if (m_busy)
        co_return;
    QPointer<EracHomePage> self(this);
    m_busy = true;
    setStatus(QStringLiteral("Provera podešavanja za sinhronizaciju..."));
    QString refused;
    try {
        co_await m_repository.checkSyncAccess();
    } catch (const AppError& e) {
        refused = e.message();
    }
    if (!self)
        co_return;
    if (!refused.isEmpty()) {
        m_busy = false;
        setStatus(QStringLiteral("Sinhronizacija nije pokrenuta: ") + refused);
        co_await ZuvConfirmDialog::inform(this, refused, QStringLiteral("Sinhronizacija nije pokrenuta"));
        co_return;
    }
    m_syncStopRequested = false;
    setStatus(QStringLiteral("Sinhronizacija sa SEF-om je pokrenuta..."));
    const QDate yesterday = QDate::currentDate().addDays(-1);
    if (to > yesterday)
        to = yesterday;
    if (from > to)
        from = to;
    m_syncFrom = from;
    m_syncTo = to;
    QPointer<EracSyncProgress> progress;
    QPointer<ZuvDialogSurface> surface = zuvParentDialogRoute(this, [&](ZuvDialogSurface*) -> QWidget* {
        progress = new EracSyncProgress();
        return progress;
    }, false);
    QString jobId;
    bool ended = false;
    const auto requestStop = [this, self, &jobId, progress]() -> QCoro::Task<void> {
        if (!self || m_syncStopRequested)
            co_return;
        m_syncStopRequested = true;
        if (progress) {
            progress->message->setText(QStringLiteral("Zaustavljanje posle tekućeg SEF zahteva..."));
            progress->stop->setEnabled(false);
        }
        if (jobId.isEmpty())
            co_return;
        try {
            co_await m_repository.stopSyncJob(jobId);
        } catch (const AppError& e) {
            if (!self)
                co_return;
            m_syncStopRequested = false;
            if (progress) {
                progress->message->setText(QStringLiteral("Server nije potvrdio zaustavljanje. Pokušajte ponovo."));
                progress->detail->setText(e.message());
                progress->stop->setEnabled(true);
            }
        }
    };
    if (progress)
        connect(progress->stop, &QPushButton::clicked, this, [requestStop] { requestStop(); });
    try {
        const QJsonObject started = co_await m_repository.startSyncJob(from, to);
        jobId = started.value(QStringLiteral("job_id")).toVariant().toString();
        if (jobId.isEmpty())
            throw AppError(QStringLiteral("Server nije vratio identifikator sinhronizacije."));
        if (m_syncStopRequested) {
            m_syncStopRequested = false;
            co_await requestStop();
        }
        QString state;
        QString lastMessage;
        QString previous;
        QDateTime lastChange = QDateTime::currentDateTime();
        for (;;) {
            const QJsonObject s = co_await m_repository.syncJobStatus(jobId);
            if (!self)
                co_return;
            state = s.value(QStringLiteral("state")).toString();
            lastMessage = s.value(QStringLiteral("message")).toString();
            QStringList signatureParts;
            for (const char* k : {"state", "day_index", "direction", "phase", "item_index", "item_total", "current_invoice_id", "message"})
                signatureParts.append(s.value(QLatin1String(k)).toVariant().toString());
            const QString signature = signatureParts.join(u'|');
            if (signature == previous && lastChange.secsTo(QDateTime::currentDateTime()) > 180) {
                co_await requestStop();
                throw AppError(QStringLiteral("Server tri minuta ne prijavljuje napredak. Zatraženo je zaustavljanje."));
            }
            if (signature != previous)
                lastChange = QDateTime::currentDateTime();
            previous = signature;
            const int dayIndex = intOf(s.value(QStringLiteral("day_index")));
            const int dayTotal = intOf(s.value(QStringLiteral("day_total")));
            const int itemIndex = intOf(s.value(QStringLiteral("item_index")));
            const int itemTotal = intOf(s.value(QStringLiteral("item_total")));
            if (progress) {
                const double dayFraction = dayTotal >= 1 ? std::clamp(double(dayIndex) / dayTotal, 0.0, 1.0) : 0.0;
                const double itemFraction = itemTotal >= 1 ? std::clamp(double(itemIndex) / itemTotal, 0.0, 1.0) : 0.0;
                progress->days->setValue(qRound(dayFraction * 100));
                progress->items->setValue(qRound(itemFraction * 100));
                QString period = QStringLiteral("Priprema perioda...");
                if (dayTotal >= 1) {
                    period = QStringLiteral("Period: dan %1 od %2").arg(dayIndex).arg(dayTotal);
                    const QString day = s.value(QStringLiteral("current_day")).toString();
                    const QDate d = QDate::fromString(day, Qt::ISODate);
                    if (!day.isEmpty())
                        period += QStringLiteral(" – ") + (d.isValid() ? formatDate(d) : day);
                }
                progress->period->setText(period);
                const QString message = s.value(QStringLiteral("message")).toString();
                if (!m_syncStopRequested)
                    progress->message->setText(itemTotal < 1 ? (message.isEmpty() ? QStringLiteral("Čekanje na obradu...") : message)
                                                             : QStringLiteral("%1 – %2 od %3").arg(message.isEmpty() ? QStringLiteral("Obrada") : message).arg(itemIndex).arg(itemTotal));
                QString detail = QStringLiteral("Smer: ") + (s.value(QStringLiteral("direction")).toString() == u"IN" ? QStringLiteral("primljeni") : QStringLiteral("poslati"));
                const QString current = s.value(QStringLiteral("current_invoice_id")).toString();
                if (!current.isEmpty())
                    detail += QStringLiteral("   SEF ID: ") + current;
                progress->detail->setText(detail);
            }
            if (state == u"completed" || state == u"stopped" || state == u"error")
                break;
            co_await pause(500);
            if (!self)
                co_return;
        }
        ended = true;
        if (state == u"error")
            throw AppError(lastMessage.isEmpty() ? QStringLiteral("Sinhronizacija nije uspela.") : lastMessage);
        m_syncStopRequested = state == u"stopped";
        if (progress) {
            progress->period->setText(m_syncStopRequested ? QStringLiteral("Sinhronizacija je zaustavljena.") : QStringLiteral("Period je obrađen."));
            progress->message->setText(QStringLiteral("Prenos promena u lokalnu bazu..."));
        }
        const QList<EracRow> out = co_await m_repository.pullChanges(QStringLiteral("OUT"));
        const QList<EracRow> in = co_await m_repository.pullChanges(QStringLiteral("IN"));
        co_await reloadBothLists();
        if (!self)
            co_return;
        const qsizetype count = out.size() + in.size();
        m_status = m_syncStopRequested
                       ? QStringLiteral("Sinhronizacija je zaustavljena. Završeni dokumenti su sačuvani; lokalno je osveženo %1 slogova.").arg(count)
                       : QStringLiteral("Sinhronizacija je završena. Lokalno je osveženo %1 slogova.").arg(count);
    } catch (const AppError& e) {
        if (!self)
            co_return;
        QString warning;
        if (!jobId.isEmpty() && !ended)
            warning = QStringLiteral(" Završetak serverskog posla %1 nije potvrđen; nemojte pokretati novu sinhronizaciju dok se stanje ne proveri.").arg(jobId);
        m_status = QStringLiteral("Sinhronizacija nije uspela: ") + e.message() + warning;
    }
    if (surface)
        surface->finish();
    if (!self)
        co_return;
    m_busy = false;
    redraw();
}

QCoro::Task<void> EracHomePage::rebuildPeriod(QDate from, QDate to)
{
    if (m_busy)
        co_return;
    QPointer<EracHomePage> self(this);
    m_busy = true;
    setStatus(QStringLiteral("Priprema rekonstrukcije statusa..."));
    int reset = 0;
    int rebuilt = 0;
    try {
        for (QDate day = from; day <= to; day = day.addDays(1)) {
            const QJsonObject reply = co_await m_repository.rebuildDay(day);
            if (!self)
                co_return;
            reset += intOf(reply.value(QStringLiteral("reset_fields")));
            rebuilt += intOf(reply.value(QStringLiteral("rebuilt_changes")));
            setStatus(QStringLiteral("Rekonstrukcija statusa: %1").arg(formatDate(day)));
        }
        co_await m_repository.replaceLocalFromServer(QStringLiteral("OUT"));
        co_await m_repository.replaceLocalFromServer(QStringLiteral("IN"));
        co_await reloadBothLists();
        if (!self)
            co_return;
        m_status = QStringLiteral("Rekonstrukcija statusa je završena: poništeno %1, ponovo upisano %2 promena.").arg(reset).arg(rebuilt);
    } catch (const AppError& e) {
        if (!self)
            co_return;
        m_status = QStringLiteral("Rekonstrukcija statusa nije uspela: ") + e.message();
    }
    m_busy = false;
    redraw();
}

QCoro::Task<void> EracHomePage::openSettings()
{
    if (m_busy)
        co_return;
    QPointer<EracHomePage> self(this);
    const bool mainOperator = m_session.permissionOperId() == u"00";
    const QDate from = m_syncFrom;
    const QDate to = m_syncTo;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [from, to, mainOperator](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setObjectName(QStringLiteral("eracSyncSettings"));
        dialog->setTitle(QStringLiteral("Podešavanja sinhronizacije"));
        auto* content = new QWidget();
        auto* grid = new QGridLayout(content);
        auto* fromEdit = new QDateEdit(from, content);
        fromEdit->setObjectName(QStringLiteral("eracSyncFrom"));
        fromEdit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        auto* toEdit = new QDateEdit(to, content);
        toEdit->setObjectName(QStringLiteral("eracSyncTo"));
        toEdit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        grid->addWidget(new QLabel(QStringLiteral("Od datuma"), content), 0, 0);
        grid->addWidget(fromEdit, 0, 1);
        grid->addWidget(new QLabel(QStringLiteral("Do datuma"), content), 1, 0);
        grid->addWidget(toEdit, 1, 1);
        dialog->setContent(content);
        dialog->addCloseAction(QStringLiteral("Odustani"), QVariant());
        if (mainOperator) {
            QPushButton* rebuild = dialog->addAction(QStringLiteral("Rekonstrukcija statusa"));
            QObject::connect(rebuild, &QPushButton::clicked, dialog, [dialog, fromEdit, toEdit] {
                dialog->closeWith(QVariantList{QStringLiteral("rebuild"), fromEdit->date(), toEdit->date()});
            });
        }
        QPushButton* sync = dialog->addAction(QStringLiteral("Sinhronizuj"), ZuvConfirmDialog::ActionStyle::Filled, true);
        QObject::connect(sync, &QPushButton::clicked, dialog, [dialog, fromEdit, toEdit] {
            dialog->closeWith(QVariantList{QStringLiteral("sync"), fromEdit->date(), toEdit->date()});
        });
        dialog->setKeyboardActions(true);
        return dialog;
    });
    const QVariant answer = co_await zuvDialogResult(surface);
    if (!self || !answer.isValid())
        co_return;
    const QVariantList chosen = answer.toList();
    if (chosen.value(0).toString() == u"rebuild")
        co_await rebuildPeriod(chosen.value(1).toDate(), chosen.value(2).toDate());
    else
        co_await syncPeriod(chosen.value(1).toDate(), chosen.value(2).toDate());
}

QCoro::Task<void> EracHomePage::openSearch()
{
    if (m_busy)
        co_return;
    QPointer<EracHomePage> self(this);
    const EracSearchCriteria current = criteria();
    const int year = m_session.posGod.toInt() > 0 ? m_session.posGod.toInt() : QDate::currentDate().year();
    QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [current, year](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setObjectName(QStringLiteral("eracSearchDialog"));
        dialog->setTitle(QStringLiteral("Pretraga dokumenata"));
        auto* content = new QWidget();
        auto* grid = new QGridLayout(content);
        const auto field = [&](int row, const QString& label, const QString& name, const QString& value) {
            auto* edit = new QLineEdit(value, content);
            edit->setObjectName(name);
            grid->addWidget(new QLabel(label, content), row, 0);
            grid->addWidget(edit, row, 1, 1, 3);
            return edit;
        };
        QLineEdit* id = field(0, QStringLiteral("SEF ID"), QStringLiteral("eracSearchId"), current.id);
        QLineEdit* number = field(1, QStringLiteral("Broj dokumenta"), QStringLiteral("eracSearchNumber"), current.number);
        QLineEdit* pib = field(2, QStringLiteral("PIB"), QStringLiteral("eracSearchPib"), current.pib);
        QLineEdit* partner = field(3, QStringLiteral("Naziv partnera"), QStringLiteral("eracSearchPartner"), current.partner);
        grid->addWidget(new QLabel(QStringLiteral("Statusi"), content), 4, 0);
        QList<QCheckBox*> boxes;
        for (int i = 0; i < kStatusLabels.size(); ++i) {
            auto* box = new QCheckBox(kStatusLabels[i].second, content);
            box->setObjectName(QStringLiteral("eracSearchStatus") + kStatusLabels[i].first);
            box->setProperty("code", kStatusLabels[i].first);
            box->setChecked(current.statuses.contains(kStatusLabels[i].first));
            grid->addWidget(box, 5 + i / 4, i % 4);
            boxes.append(box);
        }
        grid->addWidget(new QLabel(QStringLiteral("Mesec"), content), 7, 0);
        auto* month = new QComboBox(content);
        month->setObjectName(QStringLiteral("eracSearchMonth"));
        month->addItem(QStringLiteral("Svi datumi"));
        for (int m = 1; m <= 12; ++m)
            month->addItem(QStringLiteral("%1.%2").arg(m, 2, 10, QChar(u'0')).arg(year), QDate(year, m, 1));
        if (!current.allDates && current.from)
            month->setCurrentIndex(std::max(0, month->findData(QDate(current.from->year(), current.from->month(), 1))));
        grid->addWidget(month, 7, 1, 1, 3);
        dialog->setContent(content);
        dialog->addCloseAction(QStringLiteral("Odustani"), QVariant());
        QPushButton* search = dialog->addAction(QStringLiteral("Traži"), ZuvConfirmDialog::ActionStyle::Filled, true);
        QObject::connect(search, &QPushButton::clicked, dialog, [=] {
            QVariantMap c{{QStringLiteral("id"), id->text()}, {QStringLiteral("number"), number->text()},
                {QStringLiteral("pib"), pib->text()}, {QStringLiteral("partner"), partner->text()}};
            QStringList codes;
            for (QCheckBox* b : boxes)
                if (b->isChecked())
                    codes.append(b->property("code").toString());
            c.insert(QStringLiteral("statuses"), codes);
            c.insert(QStringLiteral("month"), month->currentData());
            dialog->closeWith(c);
        });
        dialog->setKeyboardActions(true);
        return dialog;
    });
    const QVariant answer = co_await zuvDialogResult(surface);
    if (!self || !answer.isValid())
        co_return;
    const QVariantMap c = answer.toMap();
    EracSearchCriteria next;
    next.id = c.value(QStringLiteral("id")).toString();
    next.number = c.value(QStringLiteral("number")).toString();
    next.pib = c.value(QStringLiteral("pib")).toString();
    next.partner = c.value(QStringLiteral("partner")).toString();
    for (const QString& code : c.value(QStringLiteral("statuses")).toStringList())
        next.statuses.insert(code);
    const QDate month = c.value(QStringLiteral("month")).toDate();
    if (month.isValid()) {
        next.allDates = false;
        next.from = month;
        next.to = month.addMonths(1).addDays(-1);
    }
    criteria() = next;
    m_selected.reset();
    redraw();
}

QCoro::Task<void> EracHomePage::exitPage()
{
    if (m_exiting)
        co_return;
    m_exiting = true;
    // Leaving with Ctrl held remembers the main window's size (Ctrl and Shift forget it).
    if (ZuvKeyboardState::ctrlHeld() && !m_fromLegacyPrompt
        && !TableWindowPreferences::save(window(), kWindowName, zuvDesktopSession(m_session)))
        qWarning("eRačuni: veličina prozora nije zapamćena.");
    const QString letters = m_session.operApl;
    int documentApps = 0;
    for (QChar c : {u'o', u'e', u'x'})
        documentApps += letters.contains(c) ? 1 : 0;
    const bool onlyAllowed = documentApps == 1 && letters.contains(u'e');
    // A user with one firm, or with e-invoices as the only e-document application, leaves the
    // program from here; everyone else goes back to the module selector.
    if (!m_fromLegacyPrompt && (m_singleFirm || onlyAllowed)) {
        if (applicationCloser()) {
            applicationCloser()();
        } else {
            QCoro::Task<> closing = AppSessionLifecycle::closeApplication();
            co_await closing;
        }
        co_return;
    }
    emit closed();
    close();
    m_exiting = false;
}

QCoro::Task<void> showEracPreparedWindow(QWidget* topLevel, const AppSession& session, const QString& focusXml)
{
    QPointer<EracHomePage> page;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(topLevel, [&](ZuvDialogSurface* s) -> QWidget* {
        auto* p = new EracHomePage(session, false, true, focusXml);
        p->setProperty("zuvFillsArea", true);
        QObject::connect(p, &EracHomePage::closed, s, [s] { s->finish(true); });
        page = p;
        return p;
    }, ZuvDialogOptions{.barrierDismissible = false, .constrainToParent = false});
    co_await zuvDialogResult(surface);
}

namespace {

// The module joins the selector ("e") as soon as the program's library is loaded.
const bool kRegistered = (ZuvModuleRegistry::registerPage(QStringLiteral("e"),
                                                          [](const AppSession& session, bool exitOnBack) -> QWidget* {
                                                              return new EracHomePage(session, exitOnBack);
                                                          }),
                          true);

// Once a firm is open the login asks for the operator's e-invoice rights (a failure changes
// nothing) and starts the session's replication; it stops it before it clears the device's
// registration. An operator without e-invoices has nothing to replicate.
QCoro::Task<void> startSessionReplication(AppSession session)
{
    if (!session.canUseEracuni())
        co_return;
    const EracRepository repository(session);
    try {
        co_await repository.permissionSnapshot();
    } catch (const AppError&) {
    }
    EracBackgroundSync::instance().start(session);
}

const bool kLoginRegistered = (LoginScreen::setSessionServices(
                                   {[](const AppSession& session) { startSessionReplication(session); },
                                    [] { EracBackgroundSync::instance().stop(); }}),
                               true);
// A logout or an automatic logout releases the session without the login screen's clearing.
const bool kReleaseRegistered = (AppSessionLifecycle::setSessionServicesStopper([] { EracBackgroundSync::instance().stop(); }), true);

// A legacy run's "erac_prepared" and "erac_ready" prompts open this window through the report
// screens, which cannot link the module.
const bool kPromptOpenerRegistered =
    (setZuvEracPreparedOpener([](QWidget* topLevel, const AppSession& session, const QString& focusXml) {
         return showEracPreparedWindow(topLevel, session, focusXml);
     }),
     true);

} // namespace

} // namespace zuv
