/*
 * Lets the user pick one row of a searched list and returns its code. showZuvParameterLookup opens
 * the picker and starts the first load; a load stores the loader's rows in m_model and rebuilds
 * the grid in the same order, so a grid index is also a model index. Keys, buttons and double
 * clicks lead to load or to choose, and choose finishes the surface with the code the coroutine
 * returns. Loads may overlap, and m_generation lets the newest one alone set the rows. The order
 * picker runs the same dialog over a list loaded once and filtered in memory.
 */
#include "reports/screens/zuv_parameter_lookup.h"

#include "app/server/lookup_client.h"
#include "platform/app_error.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/table/zuv_table.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_button_style.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_icon.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>

namespace zuv {

void ZuvLookupRowsModel::setRows(QList<ZuvLookupRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

QVariant ZuvLookupRowsModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_rows.size())
        return {};
    const ZuvLookupRow& row = m_rows.at(index.row());
    return index.column() == 0 ? row.code : row.name;
}

QVariant ZuvLookupRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == 0 ? QStringLiteral("Oznaka / broj") : QStringLiteral("Naziv / datum");
}

ZuvParameterLookup::ZuvParameterLookup(const QString& label, const QString& text, ZuvLookupLoader loader, ZuvDialogSurface* surface)
    : QFrame(surface)
    , m_surface(surface)
    , m_text(text)
    , m_loader(std::move(loader))
{
    setObjectName(QStringLiteral("zuvParameterLookup"));
    setProperty("zuvDialogCard", true);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    // The height is 70 % of the room the surface reports, but at least 240: a room of 1000 gives
    // 700, one of 300 would give 210 and gets 240. Without a surface or a valid room, 1280 x 800
    // is used, which gives 560.
    const QSize room = surface && surface->contentRoom().isValid() ? surface->contentRoom() : QSize(1280, 800);
    setFixedWidth(720);
    setFixedHeight(qMax(240, int(room.height() * 0.7)));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    auto* title = new QLabel(label, this);
    zuvSetDesignFont(title, 20);
    layout->addWidget(title);

    auto* searchRow = new QHBoxLayout;
    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(QStringLiteral("Pretraga po šifri ili nazivu"));
    m_search->setAccessibleName(QStringLiteral("Pretraga po šifri ili nazivu"));
    m_searchButton = new QToolButton(this);
    m_searchButton->setIcon(zuvIcon(ZuvIcon::Search));
    m_searchButton->setToolTip(QStringLiteral("Pretraga"));
    m_searchButton->setFocusPolicy(Qt::NoFocus);
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(m_searchButton);
    layout->addLayout(searchRow);
    m_more = new QLabel(QStringLiteral("Prvih 100 stavki — suzite pretragu za ostale."), this);
    layout->addWidget(m_more);
    m_busy = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
    m_busy->setIndicatorSize(4);
    layout->addWidget(m_busy);
    m_error = new QLabel(this);
    m_error->setStyleSheet(QStringLiteral("color: #B3261E;"));
    m_error->setWordWrap(true);
    layout->addWidget(m_error);

    m_grid = new ZuvTable(this);
    m_grid->setObjectName(QStringLiteral("zuvParameterLookupRows"));
    m_grid->installEventFilter(this);
    showRows(0);
    layout->addWidget(m_grid, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Odustani"), this);
    m_choose = new QPushButton(QStringLiteral("Izaberi"), this);
    zuvStyleButton(m_choose, ZuvActionLook::Filled);
    buttons->addWidget(cancel);
    buttons->addWidget(m_choose);
    layout->addLayout(buttons);

    // Enter in the search field searches; it must not reach the dialog, which would take a row.
    m_search->installEventFilter(this);
    // Stopping the timer drops a typed search still waiting, which would ask for the same text a
    // second time.
    connect(m_searchButton, &QToolButton::clicked, this, [this] {
        m_typing->stop();
        load(m_search->text());
    });
    // A search as the user types: the server answers for the whole list, not only the rows shown.
    m_typing = new QTimer(this);
    // A new key restarts the running timer, so only the pause after the last one loads: keys at 0,
    // 100 and 200 ms give one load at about 450 ms.
    m_typing->setSingleShot(true);
    m_typing->setInterval(kTypingPauseMs);
    connect(m_typing, &QTimer::timeout, this, [this] { load(m_search->text(), true); });
    // textEdited comes from the user's edits alone, not from setText, so the text load puts into
    // the field starts no second search.
    connect(m_search, &QLineEdit::textEdited, m_typing, qOverload<>(&QTimer::start));
    connect(m_choose, &QPushButton::clicked, this, [this] { choose(selectedIndex()); });
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (m_surface)
            m_surface->finish();
    });
    showState();
    // The picker holds the keyboard from its first frame, also while its first load runs: Esc must
    // close it, never the form behind it.
    setFocusPolicy(Qt::StrongFocus);
    QTimer::singleShot(0, this, [this] {
        if (!isAncestorOf(QApplication::focusWidget()))
            setFocus(Qt::OtherFocusReason);
    });
}

// isHidden tells whether the label itself was hidden; isVisible would also be false while the
// dialog is not on screen.
QString ZuvParameterLookup::moreText() const { return m_more->isHidden() ? QString() : m_more->text(); }
QString ZuvParameterLookup::errorText() const { return m_error->text(); }

int ZuvParameterLookup::selectedIndex() const
{
    return m_model.rowCount() > 0 ? m_grid->selectedIndex() : -1;
}

// Rebuilds the whole table from m_model. The rows go in unsorted and unfiltered because choose
// uses the index the table reports back on m_model directly.
void ZuvParameterLookup::showRows(int selected)
{
    ZuvTableConfig config;
    ZuvTableColumn code;
    code.key = QStringLiteral("code");
    code.title = QStringLiteral("Oznaka / broj");
    code.width = 160;
    ZuvTableColumn name;
    name.key = QStringLiteral("name");
    name.title = QStringLiteral("Naziv / datum");
    name.width = 480;
    config.columns = {code, name};
    config.searchKey = QStringLiteral("code");
    QList<ZuvTableRow> rows;
    rows.reserve(m_model.rows().size());
    for (const ZuvLookupRow& row : m_model.rows()) {
        ZuvTableRow r;
        r.insert(QStringLiteral("code"), row.code);
        r.insert(QStringLiteral("name"), row.name);
        rows.append(r);
    }
    ZuvTableParams params;
    params.editable = false;
    params.selectedIndex = selected;
    // A double click takes the row; Enter is read by the picker first (see eventFilter).
    params.onActivate = [this](int index) { choose(index); };
    m_grid->build(std::move(rows), std::move(config), std::move(params));
}

// Fetches one page and shows it. The text comes by value because the frame outlives the caller's
// string; the picker may be gone after the wait, so members are touched only once self and the
// generation have been checked.
QCoro::Task<void> ZuvParameterLookup::load(QString search, bool keepSearchFocus)
{
    QPointer<ZuvParameterLookup> self(this);
    // Each call takes the next number: with a load for "a" as 4 and one for "ab" as 5, the reply
    // to 4 finds m_generation at 5 and returns without touching the rows or m_loading, which the
    // newer load still needs.
    const int generation = ++m_generation;
    m_loading = true;
    m_error->clear();
    showState();
    try {
        // The loader stays alive in this frame even when the dialog closes during the load.
        const ZuvLookupLoader loader = m_loader;
        ZuvLookupPage page = co_await loader(search);
        // The newest search supplies the rows; an older reply that comes later is dropped.
        if (!self || generation != m_generation)
            co_return;
        m_hasMore = page.more;
        m_model.setRows(std::move(page.rows));
        m_shownSearch = search;
        int selected = 0;
        bool known = false;
        for (int i = 0; i < m_model.rows().size(); ++i)
            if (m_model.rows().at(i).code == m_text) {
                selected = i;
                known = true;
                break;
            }
        // Text typed in the field before the picker opened that names no code is what to look
        // for: it goes into the search, once, instead of being dropped.
        if (!known && search.isEmpty() && !m_text.trimmed().isEmpty() && m_search->text().isEmpty()) {
            const QString typed = m_text.trimmed();
            // Clearing m_text makes this happen once, also when the user empties the search later.
            // With "ab" in the parameter and no code "ab" in the first page, the field gets "ab"
            // and the second load asks for it.
            m_text.clear();
            m_search->setText(typed);
            m_loading = false;
            co_await load(typed);
            co_return;
        }
        showRows(selected);
    } catch (const std::exception& e) {
        // A failure of an outdated load is dropped just as its rows would be, so its message does
        // not cover a newer search.
        if (!self || generation != m_generation)
            co_return;
        const auto* app = dynamic_cast<const AppError*>(&e);
        m_error->setText(app ? app->message() : QString::fromUtf8(e.what()));
        m_shownSearch = search;
    }
    m_loading = false;
    showState();
    // The rows take the keyboard after Enter, the button or the first load. A search started by
    // the typing pause leaves it in the field, unless the user has moved out of the field
    // meanwhile. The timer is bound to the picker, so nothing runs once it is gone.
    if (!keepSearchFocus || !m_search->hasFocus())
        QTimer::singleShot(0, this, [this] { m_grid->setFocus(Qt::OtherFocusReason); });
}

// Derives what is visible and enabled from m_hasMore, m_loading, the error text and the row count;
// call it after changing one of them.
void ZuvParameterLookup::showState()
{
    m_more->setVisible(m_hasMore);
    m_busy->setRunning(m_loading);
    m_error->setVisible(!m_error->text().isEmpty());
    m_searchButton->setEnabled(!m_loading);
    // The button stays enabled during a reload while older rows are held; choose itself refuses as
    // long as m_loading is set.
    m_choose->setEnabled(m_model.rowCount() > 0);
}

// Every way of taking a row ends here, so one check covers them: a load in progress, no selection
// (-1), an index past the rows or a closed surface all do nothing.
void ZuvParameterLookup::choose(int index)
{
    if (m_loading || index < 0 || index >= m_model.rows().size() || !m_surface)
        return;
    m_surface->finish(m_model.rows().at(index).code);
}

bool ZuvParameterLookup::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            m_typing->stop();
            load(m_search->text());
            return true;
        }
        // Down goes from the search to the rows found.
        if (key->key() == Qt::Key_Down && m_model.rowCount() > 0) {
            m_grid->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Rows of an older search than the one typed are not what the user asked for: Enter
            // searches first, the next Enter takes the match.
            if (m_search->text() != m_shownSearch) {
                m_typing->stop();
                load(m_search->text());
            } else {
                choose(selectedIndex());
            }
            return true;
        }
        if (takeTyped(key))
            return true;
    }
    return QFrame::eventFilter(watched, event);
}

bool ZuvParameterLookup::takeTyped(const QKeyEvent* key)
{
    // Ctrl, Alt and Meta combinations are not text. Shift is not in the mask, so capitals still
    // count as typed.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    // Arrows and function keys carry no text, and Enter or Backspace carry a control character,
    // which is not printable: none of them starts a search.
    const QString typed = key->text();
    if (typed.isEmpty() || !typed.at(0).isPrint())
        return false;
    // Letters typed over the rows (or before they arrive) are a search, never a jump to a row.
    m_search->setFocus(Qt::OtherFocusReason);
    m_search->setText(m_search->text() + typed);
    m_search->setCursorPosition(int(m_search->text().size()));
    // setText does not emit textEdited, so the typing pause has to be started by hand.
    m_typing->start();
    return true;
}

// Gets the keys while the picker itself has the focus, as at opening, and those a child widget
// left unhandled. Both Esc and typed text are accepted here, so they do not travel on to the
// parent widgets.
void ZuvParameterLookup::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        if (m_surface)
            m_surface->finish();
        event->accept();
        return;
    }
    if (takeTyped(event)) {
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

QCoro::Task<std::optional<QString>> showZuvParameterLookup(QWidget* context, QString label, QString text, ZuvLookupLoader loader)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    ZuvParameterLookup* picker = nullptr;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface* parent) {
            picker = new ZuvParameterLookup(label, text, loader, parent);
            return picker;
        },
        options);
    // The task is not awaited: a QCoro task starts at once and runs on by itself, while this
    // coroutine waits for the dialog below.
    if (picker)
        picker->load(QString());
    // Closing without a choice gives an invalid variant and so no value; a chosen row with an
    // empty code is still a valid, empty string.
    const QVariant result = co_await zuvDialogResult(surface);
    co_return result.isValid() ? std::optional<QString>(result.toString()) : std::nullopt;
}

QList<ZuvLookupRow> zuvFilterLookupRows(const QList<ZuvLookupRow>& rows, const QString& search)
{
    return search.isEmpty() ? rows : ZuvLookupFilter(rows).filter(search);
}

// m_lowered runs parallel to m_rows, entry i for row i. Code "12" and name "Alfa" become "12
// alfa", so the search "2 A" matches across the blank.
ZuvLookupFilter::ZuvLookupFilter(QList<ZuvLookupRow> rows)
    : m_rows(std::move(rows))
{
    m_lowered.reserve(m_rows.size());
    for (const ZuvLookupRow& row : m_rows)
        m_lowered.append((row.code + QLatin1Char(' ') + row.name).toLower());
}

QList<ZuvLookupRow> ZuvLookupFilter::filter(const QString& search) const
{
    if (search.isEmpty())
        return m_rows;
    const QString needle = search.toLower();
    QList<ZuvLookupRow> kept;
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (m_lowered.at(i).contains(needle))
            kept.append(m_rows.at(i));
    return kept;
}

// Sends one request and turns the reply into an object or an AppError. For a body that is no JSON
// object, a 2xx status gets its own message with the number and other statuses get fallback; a 404
// with {"detail": "X"} raises "X", and with an empty detail again fallback.
QCoro::Task<QJsonObject> zuvLookupRequest(ZuvDesktopSession session, QByteArray method, QString path,
                                          QList<std::pair<QString, QString>> query, QJsonObject body, int timeoutMs,
                                          QString fallback)
{
    QFuture<server::HttpResponse> sending
        = server::LookupClient(session.workServerUrl, session.bearerToken()).call(method, path, query, body, timeoutMs);
    const server::HttpResponse reply = co_await sending;
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
    if (!doc.isObject()) {
        if (reply.status >= 200 && reply.status < 300)
            throw AppError(QStringLiteral("Server nije vratio ispravan odgovor (HTTP ") + QString::number(reply.status) + QStringLiteral(")."));
        throw AppError(fallback);
    }
    if (reply.status < 200 || reply.status >= 300) {
        const QString detail = doc.object().value(QStringLiteral("detail")).toString();
        throw AppError(detail.isEmpty() ? fallback : detail);
    }
    co_return doc.object();
}

namespace {

// Turns eight digits into dd.mm.yyyy: "20240131" has 31 at position 6, 01 at 4 and 2024 at the
// front, giving "31.01.2024". Other text comes back trimmed and otherwise unchanged.
QString displayDate(const QString& stored)
{
    const QString d = stored.trimmed();
    if (d.size() == 8 && std::all_of(d.begin(), d.end(), [](QChar c) { return c.isDigit(); }))
        return d.mid(6, 2) + QLatin1Char('.') + d.mid(4, 2) + QLatin1Char('.') + d.left(4);
    return d;
}

// The orders the picker keeps for a search, read without a request.
QCoro::Task<ZuvLookupPage> filteredPage(std::shared_ptr<const ZuvLookupFilter> orders, QString search)
{
    co_return ZuvLookupPage{orders->filter(search), false};
}

} // namespace

QString zuvLookupText(const QJsonValue& v)
{
    return v.isString() ? v.toString() : v.isDouble() ? QString::number(v.toDouble(), 'f', -1) : QString();
}

// An empty vnal gives an empty list without a request. The two services name their fields
// differently, lower case for goods and upper case for financial orders, and only the financial
// date goes through displayDate. A reply without "rows" reads as an empty array and gives no
// choices.
QCoro::Task<QList<ZuvLookupRow>> loadZuvOrderChoices(ZuvDesktopSession session, bool goods, QString vnal)
{
    QList<ZuvLookupRow> choices;
    if (vnal.isEmpty())
        co_return choices;
    // The arguments are made before the wait: the compiler cannot keep literal temporaries across it.
    const QString path = goods ? QStringLiteral("/rob/nalozi") : QStringLiteral("/fin/nalozi");
    const QList<std::pair<QString, QString>> query{
        {QStringLiteral("firm_id"), session.firmId}, {QStringLiteral("pos_god"), session.posGod}, {QStringLiteral("vnal"), vnal}};
    const QString fallback = QStringLiteral("Greška pri čitanju naloga");
    const QByteArray method("GET");
    const QJsonObject noBody;
    const int timeoutMs = goods ? 30000 : 45000;
    const QJsonObject reply = co_await zuvLookupRequest(session, method, path, query, noBody, timeoutMs, fallback);
    for (const QJsonValue& v : reply.value(QStringLiteral("rows")).toArray()) {
        const QJsonObject r = v.toObject();
        if (goods)
            choices.append({zuvLookupText(r.value(QStringLiteral("nalog"))), zuvLookupText(r.value(QStringLiteral("datum"))).trimmed(),
                            zuvLookupText(r.value(QStringLiteral("status")))});
        else
            choices.append({zuvLookupText(r.value(QStringLiteral("NALOG"))), displayDate(zuvLookupText(r.value(QStringLiteral("DATUM")))),
                            zuvLookupText(r.value(QStringLiteral("STATUS")))});
    }
    co_return choices;
}

QCoro::Task<std::optional<QString>> showZuvOrderPicker(QWidget* context, QString text,
                                                       std::function<QCoro::Task<QList<ZuvLookupRow>>()> loadOrders,
                                                       bool goods, QString vnal)
{
    if (vnal.isEmpty())
        co_return std::nullopt;
    // The orders may take long to arrive; if the widget has gone by then, no dialog is opened over
    // it.
    QPointer<QWidget> caller(context);
    const QList<ZuvLookupRow> orders = co_await loadOrders();
    if (!caller)
        co_return std::nullopt;
    const QString label = (goods ? QStringLiteral("Robni") : QStringLiteral("Finansijski")) + QStringLiteral(" nalozi — ") + vnal;
    // Shared, because the loader is copied and each filteredPage call holds the list for its own
    // lifetime; a search sends no request.
    auto filter = std::make_shared<const ZuvLookupFilter>(orders);
    ZuvLookupLoader loader = [filter](QString search) { return filteredPage(filter, std::move(search)); };
    co_return co_await showZuvParameterLookup(caller, label, text, std::move(loader));
}

} // namespace zuv
