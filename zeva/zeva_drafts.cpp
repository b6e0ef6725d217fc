/*
 * Lists the dispatch-note drafts waiting on the web server and lets the operator download one to a
 * temporary file or delete it. A load asks for the list, fetches the XML of each named draft and
 * reduces it to an entry in m_all; applyFilter copies the entries of the chosen warehouse to
 * m_visible, and buildTable turns those into rows. Row numbers index m_visible, so the two have to
 * be rebuilt together. The server work runs in coroutines: m_working is tested before one starts,
 * and a QPointer tells after a wait whether the dialog still exists. showPreparedZevaDialog wraps
 * the list in a dialog and returns the path of the file written, or nothing.
 */
#include "zeva/zeva_drafts.h"

#include "ui/desktop/zuv_preferences.h"

#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_dialog_size.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_navigation.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "zeva/zeva_async.h"
#include "zeva/zeva_dialogs.h"
#include "zeva/zeva_repository.h"

#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QApplication>
#include <QTimer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace zuv {

using zeva::awaited;
using zeva::failureText;

namespace {

// The key under which the warehouse choice is both written and read back; with another key the
// choices already stored are no longer found.
constexpr char kFilterPreference[] = "prepared_zeva_magacin";
// Number, warehouse, buyer or destination, PIB, date, kind, failure: 1,190 together, wider than
// the dialog, so the table scrolls sideways.
constexpr int kColumnWidths[] = {150, 170, 300, 130, 140, 210, 90};
constexpr int kHeaderHeight = 34;
constexpr int kRowHeight = 32;

// The text shown for a reply that failed. The first of the three keys with a value wins, so
// {"detail":"A","message":"B"} gives A; a body that is no JSON object is shown as it is, and an
// empty one with status 503 gives "HTTP 503".
QString errorOf(const ZevaHttpReply& r)
{
    const QJsonDocument doc = QJsonDocument::fromJson(r.body);
    if (doc.isObject()) {
        for (const char* key : {"detail", "message", "error"}) {
            const QJsonValue v = doc.object().value(QString::fromLatin1(key));
            // A nested object is answered from its own message, then its detail:
            // {"detail":{"message":"X"}} gives X. The later keys are not tried after that, even
            // when both are absent and the text is empty.
            if (v.isObject())
                return v.toObject().value(QStringLiteral("message")).toString(v.toObject().value(QStringLiteral("detail")).toString());
            // A number is turned into text here too, which toString on the JSON value itself would
            // give as empty.
            if (!v.isUndefined() && !v.isNull())
                return v.toVariant().toString();
        }
    }
    const QString body = QString::fromUtf8(r.body).trimmed();
    return body.isEmpty() ? QStringLiteral("HTTP %1").arg(r.status) : body;
}

// A trimmed string field. A missing key and a value that is not a JSON string, such as a number,
// both come out empty, so callers test for emptiness alone.
QString str(const QJsonObject& o, const char* key)
{
    return o.value(QString::fromLatin1(key)).toString().trimmed();
}

} // namespace

// The widgets are made before load is called at the end, because load runs at once up to its first
// wait and already touches the error label, the buttons, the combo box and the stacked pages.
ZevaDraftsDialog::ZevaDraftsDialog(const AppSession& session, QList<std::pair<QString, QString>> warehouses, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_warehouses(std::move(warehouses))
{
    setObjectName(QStringLiteral("ZevaDraftsDialog"));
    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Magacin")));
    m_magacin = new QComboBox;
    m_magacin->setFixedWidth(330);
    // Empty data stands for no filter; applyFilter and the lookup in load both rely on it.
    m_magacin->addItem(QStringLiteral("Svi magacini"), QString());
    // Walks the member, since the parameter has been moved from by now.
    for (const auto& [code, label] : m_warehouses)
        m_magacin->addItem(label, code);
    // activated comes only from the operator's own choice, not from setCurrentIndex, so load can
    // set the combo box without storing a preference or filtering a second time.
    connect(m_magacin, &QComboBox::activated, this, [this](int i) {
        const QString code = m_magacin->itemData(i).toString().trimmed();
        // The choice is kept for the next opening; a store that refuses only costs that.
        if (!ZuvPreferences::setValue(QString::fromLatin1(kFilterPreference), code))
            qDebug().noquote() << QStringLiteral("Izbor magacina nije sačuvan.");
        setFilter(code);
    });
    top->addWidget(m_magacin);
    top->addStretch(1);
    v->addLayout(top);
    // Under the warehouse the server the drafts come from, then "Osveži".
    m_server = new QLabel(QStringLiteral("WEB server nije dostupan."));
    m_server->setObjectName(QStringLiteral("zevaDraftsServer"));
    v->addWidget(m_server);
    m_refreshButton = new QPushButton(QStringLiteral("Osveži"));
    connect(m_refreshButton, &QPushButton::clicked, this, [this] { load(); });
    v->addWidget(m_refreshButton, 0, Qt::AlignLeft);
    m_error = new QLabel;
    m_error->setObjectName(QStringLiteral("zevaDraftsError"));
    m_error->setStyleSheet(QStringLiteral("color: #b71c1c; font-weight: bold; background: #ffebee; border: 1px solid #e57373; "
                                          "border-radius: 4px; padding: 6px;"));
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_error->hide();
    v->addWidget(m_error);
    // The drafts in the program's grid: its keys (Up, Down, the page keys, Home, End, Enter), its
    // click and double click; the rows are built in applyFilter.
    m_table = new ZuvTable;
    m_table->setObjectName(QStringLiteral("zevaDraftsTable"));
    // A wheel notch moves the selection one draft down or up.
    m_table->viewport()->installEventFilter(this);
    // While the list is read, a draft opened or deleted, the busy mark stands in the table's place.
    m_area = new QStackedWidget;
    m_area->addWidget(m_table);
    auto* busyPage = new QWidget;
    auto* busyLayout = new QVBoxLayout(busyPage);
    m_busy = new ZuvBusyIndicator;
    m_busy->setObjectName(QStringLiteral("zevaDraftsBusy"));
    busyLayout->addWidget(m_busy, 0, Qt::AlignCenter);
    m_area->addWidget(busyPage);
    v->addWidget(m_area, 1);
    // The table keeps the keyboard while it is empty, so its words stand over it instead of in its place.
    m_empty = new QLabel(m_table->viewport());
    m_empty->setObjectName(QStringLiteral("zevaDraftsEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->hide();
    auto* actions = new QHBoxLayout;
    m_delete = new QPushButton(QStringLiteral("Obriši"));
    m_open = new QPushButton(QStringLiteral("Otvori"));
    auto* exit = new QPushButton(QStringLiteral("Izlaz"));
    connect(m_delete, &QPushButton::clicked, this, [this] { deleteSelected(); });
    connect(m_open, &QPushButton::clicked, this, [this] { openSelected(); });
    // The callback is tested at the click, not here, because the owner sets it after the
    // constructor has returned.
    connect(exit, &QPushButton::clicked, this, [this] {
        if (onExit)
            onExit();
    });
    actions->addWidget(m_delete);
    m_message = new QLabel;
    m_message->setObjectName(QStringLiteral("zevaDraftsMessage"));
    actions->addWidget(m_message);
    actions->addStretch(1);
    actions->addWidget(m_open);
    actions->addStretch(1);
    actions->addWidget(exit);
    v->addLayout(actions);
    // The list follows the server while it stays open; a tick waits for whatever is under way.
    m_refresh.setInterval(refreshIntervalMs());
    connect(&m_refresh, &QTimer::timeout, this, [this] {
        if (isVisible() && !m_working)
            load();
    });
    m_refresh.start();
    load();
}

// Returns a reference to one shared value, in milliseconds, so a caller can assign to it:
// refreshIntervalMs() = 1000 makes later dialogs reload every second instead of every 15.
int& ZevaDraftsDialog::refreshIntervalMs()
{
    static int ms = 15000;
    return ms;
}

QString ZevaDraftsDialog::errorText() const
{
    return m_error->text();
}

QString ZevaDraftsDialog::messageText() const
{
    return m_message->text();
}

// Filters what has already been read, without asking the server. A blank code shows the drafts of
// every warehouse.
void ZevaDraftsDialog::setFilter(const QString& magacin)
{
    m_filter = magacin.trimmed();
    applyFilter();
}

// Rebuilds m_visible and the table in one go, then the empty text, the focus and the buttons. It
// reads m_working, so callers that finish a piece of work clear that flag first, or the buttons
// would stay disabled.
void ZevaDraftsDialog::applyFilter()
{
    m_visible.clear();
    for (const ZevaDraftEntry& e : std::as_const(m_all)) {
        // The codes must be equal as text. A draft that could not be read has no warehouse and
        // therefore shows only while no filter is set.
        if (m_filter.isEmpty() || e.magacin == m_filter)
            m_visible.append(e);
    }
    buildTable();
    // Three cases: no text when there are rows, one text when the server has no drafts at all,
    // another when the chosen warehouse has none.
    m_emptyText = !m_visible.isEmpty() ? QString()
                  : m_filter.isEmpty() ? QStringLiteral("Nema pripremljenih XML otpremnica na WEB serveru.")
                                       : QStringLiteral("Nema pripremljenih XML otpremnica za izabrani magacin.");
    m_empty->setText(m_emptyText);
    m_empty->setGeometry(m_table->viewport()->rect());
    m_empty->setVisible(!m_emptyText.isEmpty());
    takeKeyboard();
    m_delete->setEnabled(!m_working && !m_visible.isEmpty());
    m_open->setEnabled(!m_working && !m_visible.isEmpty());
}

// Reads the list and then the drafts one after another, one request each, so the time grows with
// their number. The result is gathered in a local list and replaces m_all only at the end; when a
// request throws, the rows of the previous load stay.
QCoro::Task<void> ZevaDraftsDialog::load()
{
    if (m_working)
        co_return;
    // The dialog can be destroyed while a reply is awaited. This pointer turns null then, and it
    // is tested before members are touched again after a wait.
    QPointer<ZevaDraftsDialog> self(this);
    setWorking(true);
    m_error->clear();
    m_error->hide();
    const ZevaRepository repo(m_session, m_session.masterServerUrl);
    std::optional<QString> failure;
    QList<ZevaDraftEntry> all;
    try {
        auto listDraftsReply = awaited(repo.listDrafts());
        const ZevaHttpReply list = co_await listDraftsReply;
        if (list.status < 200 || list.status > 299)
            throw AppError(errorOf(list));
        const QJsonObject o = QJsonDocument::fromJson(list.body).object();
        // A body that is not JSON becomes an empty object, has no "ok" and ends here with the
        // default message. The throw is caught below and shown like a failed request.
        if (!o.value(QStringLiteral("ok")).toBool())
            throw AppError(o.value(QStringLiteral("message")).toString(QStringLiteral("API nije vratio listu pripremljenih XML otpremnica.")));
        for (const QJsonValue& v : o.value(QStringLiteral("drafts")).toArray()) {
            ZevaDraftEntry e;
            e.filename = str(v.toObject(), "filename");
            // Without a file name a draft could be neither fetched, opened nor deleted, so it gets
            // no row.
            if (e.filename.isEmpty())
                continue;
            auto draftFileReply = awaited(repo.draftFile(e.filename));
            const ZevaHttpReply file = co_await draftFileReply;
            if (!self)
                co_return;
            // A draft that cannot be fetched or read does not end the load: it keeps its row with
            // the reason in error, and openSelected shows that reason instead of downloading.
            const auto payload = file.status == 200 ? zevaDraftPayload(file.body) : std::nullopt;
            if (!payload) {
                e.error = file.status == 200 ? QStringLiteral("XML nema podatke pripreme.") : errorOf(file);
            } else {
                e.payload = *payload;
                e.broj = str(*payload, "broj_otpremnice");
                // The marker's source document or the despatch address; a draft of this system's
                // own editor that says neither keeps the warehouse its form was entered with.
                e.magacin = zevaDraftWarehouse(file.body, m_session.firmId(), m_session.posGod);
                if (e.magacin.isEmpty())
                    e.magacin = str(*payload, "sifra_objekta_otpreme");
                e.kupacNaziv = str(payload->value(QStringLiteral("primalac")).toObject(), "naziv");
                e.kupacPib = str(payload->value(QStringLiteral("primalac")).toObject(), "pib");
                e.odredisteMagacin = str(payload->value(QStringLiteral("odrediste")).toObject(), "sifra_objekta");
                // The actual dispatch date goes first; the issue date stands in when it is blank.
                e.datum = str(*payload, "stvarni_datum_otpreme").isEmpty() ? str(*payload, "datum_izdavanja") : str(*payload, "stvarni_datum_otpreme");
                // Only the first letter counts, in either case: "Interna" and "i" are internal,
                // "Eksterna" and an empty value are not.
                e.internal = payload->value(QStringLiteral("tip_otpremnice")).toString().trimmed().toLower().startsWith(u'i');
            }
            // Without its own number (none written, or not readable) a draft goes by its file's name.
            if (e.broj.trimmed().isEmpty())
                e.broj = QFileInfo(e.filename).completeBaseName();
            all.append(e);
        }
    } catch (const std::exception& e) {
        // Only the text is kept here; it is shown after the test below that the dialog still
        // exists.
        failure = failureText(e);
    }
    if (!self)
        co_return;
    // Comes before applyFilter, which enables the buttons only when no work is under way. It also
    // brings the table page back when the load failed.
    setWorking(false);
    if (failure) {
        m_error->setText(*failure);
        m_error->show();
        co_return;
    }
    m_server->setText(QStringLiteral("WEB server: ") + repo.baseUrl());
    m_error->clear();
    m_error->hide();
    m_all = all;
    // The warehouse chosen last time, while it is still one of the operator's.
    const QString stored = ZuvPreferences::value(QString::fromLatin1(kFilterPreference)).toString().trimmed();
    // A warehouse no longer on the operator's list would leave the table empty with nothing in the
    // combo box to explain it, so an unknown code falls back to no filter.
    const bool known = std::any_of(m_warehouses.begin(), m_warehouses.end(), [&stored](const auto& w) { return w.first.trimmed() == stored; });
    m_filter = known ? stored : QString();
    // findData gives -1 when nothing matches; max turns that into 0, the entry for all warehouses.
    m_magacin->setCurrentIndex(std::max(0, m_magacin->findData(m_filter)));
    applyFilter();
}

// Downloads the selected draft to the path from zevaPreparedDraftPath and passes that path to
// onOpen. The selection is checked against m_visible first, since an empty table has the index -1.
QCoro::Task<void> ZevaDraftsDialog::openSelected()
{
    const int r = m_table->selectedIndex();
    if (m_working || r < 0 || r >= m_visible.size())
        co_return;
    if (!m_visible[r].error.isEmpty()) {
        m_error->setText(QStringLiteral("XML nije ispravan ili nije dostupan: ") + m_visible[r].error);
        m_error->show();
        co_return;
    }
    // The draft is read from the server again: the copy of the last listing may have been
    // replaced or deleted elsewhere since.
    QPointer<ZevaDraftsDialog> self(this);
    // Copied before the wait, so the request and the file path do not depend on m_visible staying
    // as it is.
    const QString name = m_visible[r].filename;
    setWorking(true);
    // Set only after the file has been committed; while it is empty, failure holds the reason.
    std::optional<QString> written;
    QString failure;
    try {
        auto draftFileReply = awaited(ZevaRepository(m_session, m_session.masterServerUrl).draftFile(name));
        const ZevaHttpReply file = co_await draftFileReply;
        if (file.status < 200 || file.status > 299) {
            failure = errorOf(file);
        } else {
            // The body is the draft's XML in UTF-8, written as it came; a file there is replaced.
            const QString path = zevaPreparedDraftPath(m_session.firmId(), name);
            QSaveFile out(path);
            // The order matters: QSaveFile does not create folders, so mkpath goes before open,
            // and the file under its final name is replaced only by commit. A write that falls
            // short skips the commit and leaves an earlier file untouched.
            if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !out.open(QIODevice::WriteOnly) || out.write(file.body) != file.body.size()
                || !out.commit())
                failure = QStringLiteral("Fajl nije upisan: ") + path + (out.errorString().isEmpty() ? QString() : QStringLiteral(" (") + out.errorString() + u')');
            else
                written = path;
        }
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    if (!self)
        co_return;
    if (!written) {
        setWorking(false);
        m_error->setText(QStringLiteral("Ne mogu da preuzmem XML sa WEB servera: ") + failure);
        m_error->show();
        co_return;
    }
    // The dialog stays busy until it is gone.
    if (onOpen)
        onOpen(*written);
}

// Builds the whole grid anew from m_visible, in the same order, so that row r of the table is
// m_visible[r] for opening and deleting.
void ZevaDraftsDialog::buildTable()
{
    // The label of a warehouse code, or the code itself when it is not among the operator's
    // warehouses.
    const auto label = [this](const QString& code) {
        for (const auto& [c, l] : m_warehouses)
            if (c == code)
                return l;
        return code;
    };
    // Keys, titles and kColumnWidths are matched by position. A new column needs an entry in each,
    // a value in the rows below and a look at the column numbers tested in the loop.
    const QStringList keys{QStringLiteral("broj"), QStringLiteral("magacin"), QStringLiteral("kupac"), QStringLiteral("pib"),
                           QStringLiteral("datum"), QStringLiteral("tip"), QStringLiteral("greska")};
    const QStringList titles{QStringLiteral("Broj otpremnice"), QStringLiteral("Magacin"), QStringLiteral("Kupac / Magacin - naziv"),
                             QStringLiteral("Kupac - PIB"), QStringLiteral("Datum isporuke"), QStringLiteral("Tip otpremnice"),
                             QStringLiteral("Greška")};
    ZuvTableConfig config;
    for (int c = 0; c < keys.size(); ++c) {
        ZuvTableColumn column;
        column.key = keys[c];
        column.title = titles[c];
        column.width = kColumnWidths[c];
        // The number and the warehouse are what a draft is picked by; a failure stands out in red.
        if (c <= 1 || c == 6) {
            const QString key = keys[c];
            const bool failure = c == 6;
            // Captures copies, because the table calls this when it draws, long after the loop
            // variables are gone.
            column.richText = [key, failure](const ZuvTableRow& row) -> std::optional<ZuvTextSpans> {
                ZuvTableTextStyle style;
                style.weight = QFont::Bold;
                if (failure)
                    style.color = QColor(0xc6, 0x28, 0x28);
                return ZuvTextSpans{ZuvTextSpan{zuvFieldText(row.value(key)), style}};
            };
        }
        config.columns.append(column);
    }
    config.rowActions = {};
    config.rowHeight = kRowHeight;
    config.headerHeight = kHeaderHeight;
    // Both bars always stand: the columns are wider than the dialog.
    config.horizontalBarAlwaysShown = true;
    config.gutterAlwaysShow = true;
    // White and light grey rows in turn; the selected one keeps the grid's own mark.
    config.rowColor = [](const ZuvTableRow& row, bool selected) -> std::optional<QColor> {
        if (selected)
            return std::nullopt;
        // "_index" is no column; it is put in the row only for this colouring. Rows 0, 2, 4 are
        // white, rows 1, 3, 5 grey.
        return row.value(QStringLiteral("_index")).toInt() % 2 == 0 ? QColor(Qt::white) : QColor(0xf5, 0xf5, 0xf5);
    };
    QList<ZuvTableRow> rows;
    for (int r = 0; r < m_visible.size(); ++r) {
        const ZevaDraftEntry& e = m_visible[r];
        // An internal note goes to one of the firm's warehouses: that one names it, when known.
        const QString party = e.internal && !e.odredisteMagacin.isEmpty() ? label(e.odredisteMagacin) : e.kupacNaziv;
        rows.append(ZuvTableRow{{"broj", e.broj},
                                {"magacin", label(e.magacin)},
                                {"kupac", party},
                                {"pib", e.internal ? QString() : e.kupacPib},
                                {"datum", e.datum},
                                {"tip", e.internal ? QStringLiteral("Interna") : QStringLiteral("Eksterna")},
                                {"greska", e.error.isEmpty() ? QString() : QStringLiteral("DA")},
                                {"_index", r}});
    }
    ZuvTableParams params;
    params.editable = false;
    // After every load, deletion or change of the filter the first draft is the chosen one.
    params.selectedIndex = m_visible.isEmpty() ? -1 : 0;
    // The row passed in is not used: openSelected asks the table for its selection, as the button
    // does.
    params.onActivate = [this](int) { openSelected(); };
    params.onCellDoubleTap = [this](const ZuvTableRow&, const QString&) { openSelected(); };
    // Needed besides keyPressEvent because the table usually has the focus and so gets the key
    // first.
    params.onKey = [this](QKeyEvent* e) -> std::optional<bool> {
        // Esc leaves as "Izlaz" does.
        if (e->type() == QEvent::KeyPress && e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier && onExit) {
            onExit();
            return true;
        }
        return std::nullopt;
    };
    m_table->build(std::move(rows), std::move(config), std::move(params));
}

// Switches between working and idle: buttons, combo box, busy mark and the page shown. Open and
// delete also need at least one visible row.
void ZevaDraftsDialog::setWorking(bool working)
{
    m_working = working;
    const bool rows = !m_visible.isEmpty();
    m_delete->setEnabled(!working && rows);
    m_open->setEnabled(!working && rows);
    m_magacin->setEnabled(!working);
    m_refreshButton->setEnabled(!working);
    m_busy->setRunning(working);
    // The pages count in the order they were added in the constructor: 0 is the table, 1 the busy
    // mark.
    m_area->setCurrentIndex(working ? 1 : 0);
    // Hiding the table and disabling the buttons can take the focus out of the dialog, so it is
    // fetched back once the table is visible again.
    if (!working)
        takeKeyboard();
}

// Asks, deletes on the server, and only after a 2xx reply removes the entry locally. The list is
// not read again for that.
QCoro::Task<void> ZevaDraftsDialog::deleteSelected()
{
    const int r = m_table->selectedIndex();
    if (m_working || r < 0 || r >= m_visible.size())
        co_return;
    QPointer<ZevaDraftsDialog> self(this);
    // Copied before the question: m_working is not set while it stands, so a refresh may replace
    // m_visible, and the row number could then mean another draft.
    const QString name = m_visible[r].filename;
    const QString question = QStringLiteral("Da li želite trajno da obrišete XML sa WEB servera?\n\n") + name;
    const bool yes = co_await zevaAsk(this, QStringLiteral("Brisanje pripremljene otpremnice"), question, QStringLiteral("Ne"), QStringLiteral("Da, obriši"));

    // The dialog may have gone while the question was open, so it is tested before the answer is
    // acted on.
    if (!self || !yes)
        co_return;
    setWorking(true);
    m_error->clear();
    m_error->hide();
    std::optional<QString> failure;
    try {
        auto deleteDraftReply = awaited(ZevaRepository(m_session, m_session.masterServerUrl).deleteDraft(name));
        const ZevaHttpReply reply = co_await deleteDraftReply;
        if (reply.status < 200 || reply.status > 299)
            failure = errorOf(reply);
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    if (!self)
        co_return;
    setWorking(false);
    if (failure) {
        m_error->setText(QStringLiteral("Greška pri brisanju XML-a sa WEB servera: ") + *failure);
        m_error->show();
        co_return;
    }
    // Removed from m_all, not just m_visible, or the next change of filter would bring the deleted
    // draft back.
    m_all.erase(std::remove_if(m_all.begin(), m_all.end(), [&](const ZevaDraftEntry& e) { return e.filename == name; }), m_all.end());
    applyFilter();
    m_message->setText(QStringLiteral("Obrisan XML sa WEB servera: ") + name);
}

void ZevaDraftsDialog::takeKeyboard()
{
    // The table has the keyboard whenever nothing else of the dialog has it: Enter opens, Esc leaves.
    const QWidget* focus = QApplication::focusWidget();
    // Focus on another widget of the dialog, such as the combo box, is left alone. While the
    // dialog is hidden nothing happens, which is why showEvent calls this again.
    if (isVisible() && !(focus && isAncestorOf(focus)))
        m_table->setFocus(Qt::OtherFocusReason);
}

void ZevaDraftsDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Put off to the next turn of the event loop, so that focus given during the showing is
    // settled first. With this as the context the call is dropped if the dialog is destroyed
    // before.
    QTimer::singleShot(0, this, [this] { takeKeyboard(); });
}

// Watches the table's viewport: a resize refits the empty text and is still passed on, a wheel
// event becomes steps of the selection.
bool ZevaDraftsDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_table->viewport() && event->type() == QEvent::Resize)
        m_empty->setGeometry(m_table->viewport()->rect());
    // A wheel notch moves the selection one draft down or up.
    if (watched == m_table->viewport() && event->type() == QEvent::Wheel && m_table->displayedCount() > 0) {
        const auto step = [this](int by) {
            // With 5 rows, a step down from row 4 stays at 4 and a step up from row 0 stays at 0.
            // With nothing selected either direction picks row 0.
            const int row = std::clamp(m_table->selectedIndex() < 0 ? 0 : m_table->selectedIndex() + by, 0, m_table->displayedCount() - 1);
            m_table->selectShownRow(row);
        };
        return zuvResolveTableWheel(static_cast<QWheelEvent*>(event), m_table, [step] { step(1); }, [step] { step(-1); });
    }
    return QWidget::eventFilter(watched, event);
}

// Takes Esc when the focus is on another child that leaves the key unhandled, such as a button. A
// modifier held with it makes it an ordinary key for the base class.
void ZevaDraftsDialog::keyPressEvent(QKeyEvent* event)
{
    // Esc leaves as "Izlaz" does.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (onExit)
            onExit();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Builds the path under the system's temporary folder, with one folder per firm, so equal file
// names of two firms do not overwrite each other unless their ids become the same after the
// replacement below.
QString zevaPreparedDraftPath(const QString& firmId, const QString& filename)
{
    QString firm = firmId;
    for (QChar& c : firm) {
        const char16_t u = c.unicode();
        const bool kept = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
        // Letters outside ASCII, dots, spaces and slashes each become an underscore: "12/3 A"
        // gives "12_3_A".
        if (!kept)
            c = u'_';
    }
    // fileName drops any folders in the name: "a/b.xml" is stored as "b.xml".
    return QDir(QDir::tempPath()).filePath(QStringLiteral("zeva_drafts/") + firm + u'/' + QFileInfo(filename).fileName());
}

// Shows the list and waits until it closes. The result is the path of the downloaded file, or none
// when the operator left without opening a draft.
QCoro::Task<std::optional<QString>> showPreparedZevaDialog(QWidget* context, AppSession session,
                                                           QList<std::pair<QString, QString>> warehouses)
{
    // Shared between this coroutine and the onOpen callback, so the value outlives the dialog's
    // widgets and can be read after they are gone.
    auto chosen = std::make_shared<std::optional<QString>>();
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [context, session, warehouses, chosen](ZuvDialogSurface*) -> QWidget* {
            auto* dialog = new ZuvConfirmDialog();
            dialog->setTitle(QStringLiteral("Pripremljene otpremnice"));
            auto* content = new ZevaDraftsDialog(session, warehouses);
            content->onOpen = [dialog, chosen](const QString& path) {
                *chosen = path;
                // Follows the assignment, so the path is already in place when closing lets the
                // waiting coroutine go on.
                dialog->closeWith(true);
            };
            content->onExit = [dialog] { dialog->closeWith(false); };
            // 1,100 x 620, less on a small screen.
            const QSize size = QSizeF(responsiveDialogWidth(context, 1100), responsiveDialogHeight(context, 620)).toSize();
            // A fixed size keeps the dialog from changing when the busy mark, the error text or
            // the rows come and go.
            content->setFixedSize(size);
            dialog->setContent(content);
            dialog->setMaximumDialogWidth(size.width());
            return dialog;
        },
        ZuvDialogOptions{.barrierDismissible = false});
    // Awaited only for the moment of closing; the outcome itself is read from chosen.
    co_await zuvDialogResult(surface);
    co_return *chosen;
}

} // namespace zuv
