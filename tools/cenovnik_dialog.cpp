/*
 * Runs the price list window: it reads price lists and their rows from the server, shows them in a
 * grid, lets the user edit, delete, export or print prices, and can also serve as a picker that
 * returns one list. A load fills the definitions, permissions and rows, picks the selected list,
 * then rebuilds the grid and refreshes the controls from that state. Writes go to the server
 * first, then the local copy of the table is refreshed and the list is read again. m_loading marks
 * work in progress and m_generation marks which load is current. Most methods are coroutines, so
 * after an await they test a QPointer to the dialog before touching members again.
 */
#include "tools/cenovnik_dialog.h"

#include "app/desktop/zuv_native_preview.h"
#include "app/local_db/sifarnik_repository.h"
#include "app/server/api_client.h"
#include "code_lists/common/zuv_code_list_field.h"
#include "code_lists/common/zuv_sifarnik.h"
#include "code_lists/common/zuv_sifarnik_pickers.h"
#include "fiscal/sales_money/fiscal_sales_money.h"
#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_number.h"
#include "platform/app_error.h"
#include "reports/screens/zuv_document_pdf_page.h"
#include "tools/cenovnik_definitions_view.h"
#include "tools/cenovnik_export.h"
#include "tools/engine/cenovnik_state.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_preferences.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/desktop/zuv_separate_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_controller.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_icon.h"
#include "ui/widgets/zuv_sort_title.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace zuv {

namespace {

// The tenth price has the suffix "0" and comes last, so fields built from this list run CENA1 to
// CENA9 and then CENA0.
const char* const kSuffixes[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};

// Turns a value from the server or a row into editable text. Missing and null values give an empty
// string, and a double gets the shortest text that reads back as the same number, so 12.5 becomes
// "12.5" with no padding zeros.
QString text(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    return v.toString();
}

// The number a person sees for a price suffix: "3" stays "3", while "0" stands for the tenth price
// and gives "10".
QString priceNumber(const QString& suffix)
{
    return suffix == u"0" ? QStringLiteral("10") : suffix;
}

// Tolerant on purpose of form: a value that is not an array gives an empty list, because toArray()
// returns an empty array then, and elements that are not objects are skipped.
QList<QVariantMap> mapsOf(const QJsonValue& v)
{
    QList<QVariantMap> out;
    for (const QJsonValue& item : v.toArray()) {
        if (item.isObject())
            out.append(item.toObject().toVariantMap());
    }
    return out;
}

QString failure(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

// Local calendar date in the same year-month-day form that the date fields ask for, used to
// prefill new prices and new lists.
QString today()
{
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

// The kind is the VRSTA value of a definition. An unknown kind gives an empty name rather than an
// error, so a combo entry with such a kind just ends after its dash.
QString cenovnikKindName(const QString& kind)
{
    if (kind == u"1")
        return QStringLiteral("Standardni");
    if (kind == u"2")
        return QStringLiteral("Datumski");
    if (kind == u"3")
        return QStringLiteral("Po poslovnim partnerima");
    if (kind == u"4")
        return QStringLiteral("Standardni II");
    return {};
}

bool CenovnikDialog::definitionsOpen() const
{
    return bool(m_definitionsView);
}

// Creates the fixed widgets once; later methods only show, hide, enable or fill them. No data is
// read here: the first load is queued at the end, so the dialog starts empty.
CenovnikDialog::CenovnikDialog(AppSession session, bool selectionMode, QString initialCode, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_selectionMode(selectionMode)
    , m_initialCode(std::move(initialCode))
{
    setObjectName(QStringLiteral("cenovnikDialog"));
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);

    auto* titleRow = new QHBoxLayout;
    m_title = new QLabel(QStringLiteral("<b>Cenovnik</b>"), this);
    zuvSetDesignFont(m_title, 20);
    titleRow->addWidget(m_title, 1);
    m_choose = new QPushButton(QStringLiteral("Izaberi (Enter)"), this);
    m_choose->setObjectName(QStringLiteral("cenovnikIzaberi"));
    m_choose->setVisible(m_selectionMode);
    connect(m_choose, &QPushButton::clicked, this, [this] { choose(); });
    titleRow->addWidget(m_choose);
    m_close = cenovnikCloseButton(this, QStringLiteral("cenovnikZatvori"));
    connect(m_close, &QToolButton::clicked, this, [this] { requestClose(); });
    titleRow->addWidget(m_close);
    column->addLayout(titleRow);

    m_errorLabel = cenovnikErrorLabel(this, QStringLiteral("cenovnikGreska"));
    column->addWidget(m_errorLabel);
    m_progress = cenovnikProgress(this);
    column->addWidget(m_progress);

    m_browseBar = new QWidget(this);
    auto* browse = new QVBoxLayout(m_browseBar);
    browse->setContentsMargins(0, 0, 0, 0);
    // The rows of the list and of the filters wrap in a narrow window rather than cut a field.
    ZuvFlowLayout* listRow = ZuvFlowLayout::inNewBox(m_browseBar);
    m_listChoice = new QComboBox(m_browseBar);
    m_listChoice->setObjectName(QStringLiteral("cenovnikIzbor"));
    m_listChoice->setFixedWidth(460);
    // QComboBox::activated fires for a choice by the user, not for the clear() and
    // setCurrentIndex() calls in redrawDefinitionsCombo, so redrawing the list cannot start a
    // load. The index can be used on m_definitions directly because the combo is filled in that
    // same order.
    connect(m_listChoice, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < m_definitions.size())
            selectDefinitionCode(m_definitions[index].value(QStringLiteral("SIFRA")).toString());
        load();
    });
    listRow->addWidget(m_listChoice);
    m_settings = new QToolButton(m_browseBar);
    m_settings->setObjectName(QStringLiteral("cenovnikPodesavanja"));
    zuvSetIconOnly(m_settings, ZuvIcon::Settings, QStringLiteral("Podešavanja cenovnika"));
    connect(m_settings, &QToolButton::clicked, this, [this] { manageDefinitions(); });
    listRow->addWidget(m_settings);
    browse->addWidget(listRow->parentWidget());

    ZuvFlowLayout* filters = ZuvFlowLayout::inNewBox(m_browseBar);
    ZuvCodeListFieldOptions partnerOptions;
    // The check of a typed partner is a load with that partner. loadOnce does not throw a server
    // failure onward but leaves it in m_error, so an empty m_error is what counts as success. The
    // pointer is tested first because the dialog may be gone once the load ends.
    partnerOptions.onCheck = [this](QString) -> QCoro::Task<bool> {
        QPointer<CenovnikDialog> self(this);
        QCoro::Task<void> loading = load();
        co_await std::move(loading);
        co_return self && m_error.isEmpty();
    };
    m_partner = ZuvSifarnik::field(QStringLiteral("Poslovni partner"), [this] { pickPartner(); }, partnerOptions, m_browseBar);
    m_partner->setFixedWidth(240);
    m_partner->edit()->setObjectName(QStringLiteral("cenovnikPartner"));
    filters->addWidget(m_partner);
    m_date = new QLineEdit(m_browseBar);
    m_date->setObjectName(QStringLiteral("cenovnikDatum"));
    m_date->setPlaceholderText(QStringLiteral("Do datuma (GGGG-MM-DD)"));
    m_date->setFixedWidth(230);
    connect(m_date, &QLineEdit::returnPressed, this, [this] { load(); });
    filters->addWidget(m_date);
    m_search = new QLineEdit(m_browseBar);
    m_search->setObjectName(QStringLiteral("cenovnikPretraga"));
    m_search->setPlaceholderText(QStringLiteral("Pretraga šifre / naziva ili opisa"));
    m_search->setFixedWidth(280);
    connect(m_search, &QLineEdit::returnPressed, this, [this] { load(); });
    filters->addWidget(m_search);
    m_show = new QPushButton(QStringLiteral("Prikaži / osveži"), m_browseBar);
    m_show->setObjectName(QStringLiteral("cenovnikPrikazi"));
    connect(m_show, &QPushButton::clicked, this, [this] { load(); });
    filters->addWidget(m_show);
    browse->addWidget(filters->parentWidget());
    m_partnerHint = new QLabel(QStringLiteral("Izaberite poslovnog partnera za pregled njegovih cena."), m_browseBar);
    m_partnerHint->setObjectName(QStringLiteral("cenovnikPartnerNapomena"));
    browse->addWidget(m_partnerHint);
    column->addWidget(m_browseBar);

    m_stack = cenovnikGridStack(this, QStringLiteral("cenovnikGrid"), &m_grid, &m_editorHolder);
    // The filter lets the dialog see key presses before the grid does, which eventFilter needs in
    // selection mode.
    m_grid->installEventFilter(this);
    // One controller serves the grid through each rebuild, so finishEditing() can be called on it
    // whatever configuration the grid has at the time.
    m_controller = new ZuvTableController(this);
    column->addWidget(m_stack, 1);

    // The code's and the name's titles sort by a press, and by Space or Enter when Tab reaches them.
    const auto sortTitle = [this](const char* name, const QString& title, const QString& field) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setAutoRaise(true);
        button->setText(title);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // Bold, as the grid's other titles are.
        QFont bold = button->font();
        bold.setBold(true);
        button->setFont(bold);
        // The field is captured by value, since the parameter is a reference that may end with
        // this call while the button lives on.
        connect(button, &QToolButton::clicked, this, [this, field] { sortBy(field); });
        return button;
    };
    m_sortCode = sortTitle("cenovnikSortSifra", QStringLiteral("Šifra robe"), QStringLiteral("SIFRA"));
    m_sortName = sortTitle("cenovnikSortNaziv", QStringLiteral("Naziv robe"), QStringLiteral("NAZIV"));

    m_buttonsBar = new QWidget(this);
    auto* buttons = new QHBoxLayout(m_buttonsBar);
    buttons->setContentsMargins(0, 0, 0, 0);
    m_editButton = new QPushButton(QStringLiteral("Izmeni cenu"), m_buttonsBar);
    m_editButton->setObjectName(QStringLiteral("cenovnikIzmeniCenu"));
    connect(m_editButton, &QPushButton::clicked, this, [this] { editPrice(false); });
    buttons->addWidget(m_editButton);
    m_printButton = new QPushButton(QStringLiteral("Print"), m_buttonsBar);
    m_printButton->setObjectName(QStringLiteral("cenovnikPrint"));
    connect(m_printButton, &QPushButton::clicked, this, [this] { printPrices(); });
    buttons->addWidget(m_printButton);
    m_exportButton = new QPushButton(QStringLiteral("Export"), m_buttonsBar);
    m_exportButton->setObjectName(QStringLiteral("cenovnikExport"));
    auto* menu = new QMenu(m_exportButton);
    menu->addAction(QStringLiteral("Excel (.xlsx)"), this, [this] { exportPrices(QStringLiteral("xlsx")); });
    menu->addAction(QStringLiteral("CSV"), this, [this] { exportPrices(QStringLiteral("csv")); });
    m_exportButton->setMenu(menu);
    buttons->addWidget(m_exportButton);
    buttons->addStretch(1);
    column->addWidget(m_buttonsBar);

    // Puts the controls into a consistent state for a dialog with no list and no rows, before the
    // first reply arrives.
    refresh();
    // A zero timer runs once control is back in the event loop, so the constructor has finished
    // and its caller can set the close handler first. With the dialog as context, the timer does
    // nothing if the dialog is destroyed before that.
    QTimer::singleShot(0, this, [this] { initialize(); });
}

void CenovnikDialog::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitBrowseWidths();
}

// With a dialog 400 wide and side margins of 12, the room is 376: partner, date and search keep
// 240, 230 and 280, while the list shrinks to 376 less the settings button and its gap of 6. At
// 1100 the list is back at its full 460.
void CenovnikDialog::fitBrowseWidths()
{
    // Each field keeps its width while the dialog has room for it, else the room there is; the
    // settings button stays beside the list.
    const QMargins margins = layout()->contentsMargins();
    // At least 1, so a very narrow window never yields a zero or negative fixed width.
    const int room = std::max(1, width() - margins.left() - margins.right());
    const int settings = m_settings->sizeHint().width() + 6;
    m_listChoice->setFixedWidth(std::clamp(room - settings, 1, 460));
    m_partner->setFixedWidth(std::min(room, 240));
    m_date->setFixedWidth(std::min(room, 230));
    m_search->setFixedWidth(std::min(room, 280));
}

CenovnikDialog::~CenovnikDialog()
{
    // Late replies find a newer generation and change nothing.
    ++m_generation;
    // The definitions view may still exist at this point, so it is told to let go while the
    // dialog's members are still there.
    if (m_definitionsView)
        m_definitionsView->detach();
}

// Empty when no list is selected. A test such as kind() != "1" is therefore also true with no
// list, which is why rebuildGrid checks for the empty string as well.
QString CenovnikDialog::kind() const
{
    return m_selected ? m_selected->value(QStringLiteral("VRSTA")).toString() : QString();
}

// Only a real boolean true from the server grants an action. A missing entry, a number or the text
// "true" all count as refused. The flag picks between the permissions for prices and those for the
// definitions.
bool CenovnikDialog::permitted(const QString& action, bool price) const
{
    const QVariant v = (price ? m_pricePermissions : m_permissions).value(action);
    return v.typeId() == QMetaType::Bool && v.toBool();
}

// In the price editor the article code lives in its own lookup field and not in m_fields, so it is
// looked for there first. The result may be null, either because the current editor has no such
// field or because the widget is gone.
QLineEdit* CenovnikDialog::editorField(const QString& key) const
{
    if (key == u"SIFRA" && m_articleField)
        return m_articleField->edit();
    const auto it = m_fields.find(key);
    return it == m_fields.end() ? nullptr : it->second.data();
}

// ---- server calls ----

QCoro::Task<QJsonObject> CenovnikDialog::request(QString action, QJsonObject body)
{
    // Nothing is caught here: a failed call reaches whoever awaits this task. loadOnce and guard
    // turn it into m_error, while saveInlinePrice lets it pass on to its own caller. The body is
    // taken by value so that it stays in the coroutine's frame.
    server::JsonFields fields;
    for (auto it = body.begin(); it != body.end(); ++it)
        fields.append(qMakePair(it.key(), it.value()));
    const server::ApiClient api(m_session.displayWorkServerUrl());
    QFuture<QJsonObject> call = api.cenovnikRequest(action, m_session.firmId(), m_session.displayPosGod(),
                                                    m_session.bearerToken(), fields);
    const QJsonObject reply = co_await call;
    co_return reply;
}

QCoro::Task<void> CenovnikDialog::guard(std::function<QCoro::Task<void>()> action)
{
    // Common frame for a longer operation: it switches the dialog to loading, runs the action, and
    // turns an exception into the error line. After an await the dialog may no longer exist, so
    // the message waits in a local until the pointer has been tested.
    QPointer<CenovnikDialog> self(this);
    m_loading = true;
    m_error.clear();
    refresh();
    QString error;
    try {
        // The action may be a lambda that is itself a coroutine, and such a coroutine reads its
        // captures from the lambda object, not from its own frame. Keeping `action` as a parameter
        // of guard holds that object alive until the awaited task has ended.
        QCoro::Task<void> running = action();
        co_await std::move(running);
    } catch (const std::exception& e) {
        error = failure(e);
    }
    if (!self)
        co_return;
    if (!error.isEmpty())
        m_error = error;
    m_loading = false;
    refresh();
}

QCoro::Task<QString> CenovnikDialog::refreshLocal(QString table)
{
    // Runs after the server has accepted a write, so a failure here must not look like a failed
    // save. It comes back as a warning that says the data is saved and the local copy is waiting,
    // and the caller goes on with its reload.
    QString warning;
    try {
        QFuture<QString> refreshing = SifarnikRepository(m_session).refreshPriceListAfterWrite(table);
        warning = co_await refreshing;
    } catch (const std::exception& e) {
        warning = QStringLiteral("Sačuvano; lokalna kopija čeka osvežavanje: ") + failure(e);
    }
    co_return warning;
}

// ---- loading ----

QCoro::Task<void> CenovnikDialog::initialize()
{
    // Starts the first load before reading the saved sort choice, as the task runs on its own up
    // to its first wait. The rows are sorted again after the load, so the saved order holds even
    // if the reply was handled before the choice was read.
    QPointer<CenovnikDialog> self(this);
    QCoro::Task<void> first = load(true);
    const QString key = sortKey();
    // Any stored value other than NAZIV, including none at all, falls back to sorting by code, so
    // a bad preference cannot name a column the sort does not offer. With no stored direction the
    // order is ascending.
    m_sortField = ZuvPreferences::value(key + QStringLiteral(".field")).toString() == u"NAZIV" ? QStringLiteral("NAZIV")
                                                                                               : QStringLiteral("SIFRA");
    const QVariant asc = ZuvPreferences::value(key + QStringLiteral(".asc"));
    m_sortAscending = asc.isValid() ? asc.toBool() : true;
    co_await std::move(first);
    if (!self)
        co_return;
    sortItems();
    refresh();
}

QCoro::Task<void> CenovnikDialog::load(bool initial)
{
    QCoro::Task<void> once = loadOnce(initial);
    co_await std::move(once);
}

// An initial load takes two passes. The first sends no list code and brings the definitions, from
// which a list is picked; the second sends that list's code to get its rows. Other loads make one
// pass with the current code.
QCoro::Task<void> CenovnikDialog::loadOnce(bool initial)
{
    QPointer<CenovnikDialog> self(this);
    // Each pass takes a new number, and a reply is used only if its number is still the latest. If
    // the user asks twice and the passes are 5 and 6, the reply to 5 finds 6 and returns. It
    // leaves m_loading alone, as pass 6 is still running and will clear it.
    const quint64 generation = ++m_generation;
    m_loading = true;
    m_error.clear();
    refresh();
    QJsonObject body{{"lookup", m_selectionMode}};
    if (!initial && m_selected) {
        // The partner list has no rows to show until a partner is given, so the code is left out
        // of the request; the hint under the filters is shown in the same case.
        if (!(kind() == u"3" && m_partner->text().trimmed().isEmpty()))
            body.insert(QStringLiteral("code"), m_selected->value(QStringLiteral("SIFRA")).toString());
    }
    body.insert(QStringLiteral("partner"), m_partner->text());
    body.insert(QStringLiteral("search"), m_search->text());
    body.insert(QStringLiteral("all"), true);
    if (!m_date->text().isEmpty())
        body.insert(QStringLiteral("date"), m_date->text());
    QString error;
    bool again = false;
    try {
        QCoro::Task<QJsonObject> call = request(QStringLiteral("read"), body);
        const QJsonObject reply = co_await std::move(call);
        // Tested before any member is written: the dialog may have been destroyed during the wait,
        // or a newer load may own the state by now.
        if (!self || generation != m_generation)
            co_return;
        m_definitions = mapsOf(reply.value(QStringLiteral("definitions")));
        m_permissions = reply.value(QStringLiteral("permissions")).toObject().toVariantMap();
        m_supervisor = reply.value(QStringLiteral("supervisor")).isBool() && reply.value(QStringLiteral("supervisor")).toBool();
        m_pricePermissions = reply.value(QStringLiteral("price_permissions")).toObject().toVariantMap();
        m_rows = mapsOf(reply.value(QStringLiteral("rows")));
        // The old selection is matched by code alone and then replaced by the fresh definition, so
        // its names and revision are current. writeAndReload relies on this when it leaves a
        // selection holding nothing but SIFRA. On the first load the code given at opening is used
        // instead.
        const QString wanted = m_selected ? m_selected->value(QStringLiteral("SIFRA")).toString() : m_initialCode;
        m_selected.reset();
        for (const QVariantMap& d : m_definitions) {
            if (d.value(QStringLiteral("SIFRA")).toString() == wanted) {
                m_selected = d;
                break;
            }
        }
        // Reached when the wanted code is empty, unknown or just deleted: the first definition
        // takes its place, and with no definitions the selection stays empty.
        if (!m_selected && !m_definitions.isEmpty())
            m_selected = m_definitions.first();
        // A load moves the selection back to the start. saveInlinePrice looks its row up again
        // afterwards for this reason.
        m_selectedRow = 0;
        sortItems();
        rebuildGrid();
        // Only the first pass can ask for another one, so the nested call below ends after one
        // more read. With no definitions there is nothing to read rows for.
        again = initial && m_selected.has_value();
    } catch (const std::exception& e) {
        error = failure(e);
    }
    if (!self || generation != m_generation)
        co_return;
    // After a failure the old rows and price permissions are dropped, so the grid offers no
    // changes on data that may not match the filters. The definitions stay, which lets the user
    // pick another list and try again.
    if (!error.isEmpty()) {
        m_error = error;
        m_rows.clear();
        m_pricePermissions.clear();
        rebuildGrid();
    }
    if (again) {
        m_loading = false;
        QCoro::Task<void> second = loadOnce(false);
        co_await std::move(second);
        co_return;
    }
    m_loading = false;
    refresh();
    // Opened from a menu, the list is what the keys are for: nothing else holds them then.
    const QWidget* focus = QApplication::focusWidget();
    if (isVisible() && (!focus || !focus->isVisible()))
        m_grid->setFocus(Qt::OtherFocusReason);
}

// Switches to a known list without reading it; the caller starts the load. The rows are cleared at
// once because the grid takes its columns from the new list, and old rows would otherwise appear
// under the wrong prices. An unknown code changes nothing.
void CenovnikDialog::selectDefinitionCode(const QString& code)
{
    for (const QVariantMap& d : m_definitions) {
        if (d.value(QStringLiteral("SIFRA")).toString() == code) {
            m_selected = d;
            m_rows.clear();
            m_selectedRow = 0;
            rebuildGrid();
            refresh();
            return;
        }
    }
}

// ---- sorting ----

QString CenovnikDialog::sortKey() const
{
    // The choice is stored per operator and shared by all price lists, as the key holds the
    // operator's id and no list code. ".field" and ".asc" are added to it for the two parts.
    return QStringLiteral("cenovnik.sort.") + m_session.effectiveOperId();
}

// Sorts the rows in place and takes over the selected index that comes back. A negative index
// becomes 0, also when there are no rows, so code that uses m_selectedRow must check for an empty
// list itself.
void CenovnikDialog::sortItems()
{
    m_selectedRow = cenovnikSortRows(m_rows, m_sortField, m_sortAscending, m_selectedRow);
    if (m_selectedRow < 0)
        m_selectedRow = 0;
}

QCoro::Task<void> CenovnikDialog::sortBy(QString field)
{
    // An open row edit is finished first, since sorting moves the rows under it; if it cannot be
    // finished, the sort is dropped and the order stays as it was.
    QPointer<CenovnikDialog> self(this);
    if (m_loading)
        co_return;
    QCoro::Task<bool> finishing = m_controller->finishEditing();
    const bool finished = co_await std::move(finishing);
    if (!self || !finished)
        co_return;
    // Sorted by SIFRA ascending, a press on SIFRA turns it to descending, and a press on NAZIV
    // then starts ascending again.
    if (field == m_sortField) {
        m_sortAscending = !m_sortAscending;
    } else {
        m_sortField = field;
        m_sortAscending = true;
    }
    // The grid's index refers to the order now on screen, so it must be read before sorting. The
    // bounds turn -1, or any index on an empty list, into 0.
    m_selectedRow = qBound(0, m_grid->selectedIndex(), std::max<int>(0, int(m_rows.size()) - 1));
    sortItems();
    rebuildGrid();
    refresh();
    // A store that refuses the choice changes nothing on screen.
    (void)ZuvPreferences::setValue(sortKey() + QStringLiteral(".field"), m_sortField);
    (void)ZuvPreferences::setValue(sortKey() + QStringLiteral(".asc"), m_sortAscending);
}

// ---- the grid ----

void CenovnikDialog::rebuildGrid()
{
    // Rebuilds columns, rules and rows from the current state. The columns follow the kind: "1"
    // has code, name and prices; "3" and "4" add the description; "2" adds the description and the
    // date. Insert and delete rights are fixed at this moment, so the grid has to be built again
    // whenever permissions or the selected list change.
    const QString k = kind();
    const QStringList prices = m_selected ? cenovnikColumns(*m_selected) : QStringList();
    // Evaluated when the grid asks, not when it is built, so a load that starts later blocks
    // changes without a rebuild.
    auto mayChange = [this](const ZuvTableRow&) -> std::optional<bool> {
        return !m_loading && !m_selectionMode && permitted(QStringLiteral("edit"));
    };
    // For the code, name, description and date columns a double tap opens the full editor. Price
    // columns do not use it, as a double click there edits the cell in place.
    auto openEditor = [this](const ZuvTableRow&) {
        if (!m_selectionMode && permitted(QStringLiteral("edit")))
            editPrice(false);
    };
    ZuvTableConfig config;
    ZuvTableColumn code;
    code.key = QStringLiteral("SIFRA");
    code.title = QStringLiteral("Šifra robe");
    code.width = 150;
    code.header = m_sortCode;
    code.onDoubleTap = openEditor;
    config.columns.append(code);
    ZuvTableColumn name;
    name.key = QStringLiteral("NAZIV");
    name.title = QStringLiteral("Naziv robe");
    name.width = 280;
    name.header = m_sortName;
    name.onDoubleTap = openEditor;
    config.columns.append(name);
    if (!k.isEmpty() && k != u"1") {
        ZuvTableColumn opis;
        opis.key = QStringLiteral("OPIS");
        opis.title = QStringLiteral("Opis");
        opis.width = 200;
        opis.onDoubleTap = openEditor;
        config.columns.append(opis);
    }
    if (k == u"2") {
        ZuvTableColumn datum;
        datum.key = QStringLiteral("DATUM");
        datum.title = QStringLiteral("Datum");
        datum.width = 120;
        // Shown as the grid shows every date; the row keeps the server's yyyy-MM-dd text.
        datum.date = true;
        datum.onDoubleTap = openEditor;
        config.columns.append(datum);
    }
    // The suffix ties the pieces together: "0" reads its values from CENA0 and its title from
    // NAZ_CEN0.
    for (const QString& s : prices) {
        ZuvTableColumn price;
        price.key = QStringLiteral("CENA") + s;
        price.title = m_selected->value(QStringLiteral("NAZ_CEN") + s).toString();
        price.width = 120;
        price.align = Qt::AlignRight | Qt::AlignVCenter;
        price.editable = true;
        price.doubleClickEdits = true;
        // A copy for the display function, which lives on in the grid after this loop variable is
        // gone.
        const QString key = price.key;
        price.display = [key](const ZuvTableRow& row) -> std::optional<QString> { return salesDisplayMoney(text(row.value(key))); };
        // Editing starts from the plain value, not from the money format shown in the cell, so
        // what the user edits is the stored number.
        price.editText = [](const QVariant& v) -> std::optional<QString> { return text(v); };
        price.parse = [](const QString& typed) -> QVariant { return typed.trimmed(); };
        // Leaving a cell only checks the text: a message refuses it and no value accepts it.
        // Nothing is sent until the whole row is saved through onSaveRow.
        price.onCommit = [](ZuvTableRow&, QString, QVariant value) -> QCoro::Task<std::optional<QString>> {
            const QString error = cenovnikPriceError(text(value));
            co_return error.isEmpty() ? std::nullopt : std::optional<QString>(error);
        };
        config.columns.append(price);
    }
    config.rowActions = {ZuvTableRowAction::Add, ZuvTableRowAction::Edit, ZuvTableRowAction::Delete};
    config.allowInsert = !m_selectionMode && permitted(QStringLiteral("add"));
    config.allowInsertBefore = false;
    config.allowDelete = !m_selectionMode && permitted(QStringLiteral("delete"));
    config.rowEditable = mayChange;
    config.rowDeletable = mayChange;
    // Off in a picker, where Enter chooses the list.
    config.enterEditsRow = !m_selectionMode;
    config.searchKey = m_sortField;

    QList<ZuvTableRow> rows;
    rows.reserve(m_rows.size());
    for (const QVariantMap& r : m_rows)
        rows.append(ZuvTableRow(r));
    ZuvTableParams params;
    params.controller = m_controller;
    params.selectedIndex = m_selectedRow;
    params.editable = true;
    // The row as loaded and the row as edited are both passed, because the key and revision must
    // come from the first while the changes come from comparing the two.
    params.onSaveRow = [this](ZuvTableRow stored, ZuvTableRow edited) { return saveInlinePrice(std::move(stored), std::move(edited)); };
    // The grid of a picker opens no editor; only "Izmeni cenu" does.
    params.onAppend = [this]() -> QCoro::Task<void> {
        if (m_selectionMode)
            co_return;
        QCoro::Task<void> opening = editPrice(true);
        co_await std::move(opening);
    };
    params.onAdd = params.onAppend;
    params.onEdit = [this]() -> QCoro::Task<void> {
        if (m_selectionMode)
            co_return;
        QCoro::Task<void> opening = editPrice(false);
        co_await std::move(opening);
    };
    params.onDelete = [this]() -> QCoro::Task<void> {
        QCoro::Task<void> removing = remove(false);
        co_await std::move(removing);
    };
    // Keeps m_selectedRow in step with the grid; editPrice and remove use it to find the row they
    // work on.
    params.onSelectionChanged = [this](int index) { m_selectedRow = index; };
    m_grid->build(std::move(rows), std::move(config), std::move(params));
}

ZuvSortMark CenovnikDialog::sortMark(const QString& field) const
{
    if (field != m_sortField)
        return ZuvSortMark::Unsorted;
    return m_sortAscending ? ZuvSortMark::Ascending : ZuvSortMark::Descending;
}

// Enter is left to the grid while a row is being edited, where it belongs to the edit, and
// Shift+Enter is never taken.
bool CenovnikDialog::eventFilter(QObject* watched, QEvent* event)
{
    // In selection mode Enter chooses the price list; the grid never sees it.
    if (watched == m_grid && event->type() == QEvent::KeyPress && m_selectionMode) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)
            && !m_grid->isRowEditing()) {
            // Repeats from a held key are swallowed without choosing, so holding Enter down cannot
            // pick a list by itself.
            if (!key->isAutoRepeat())
                choose();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CenovnikDialog::keyPressEvent(QKeyEvent* event)
{
    // Returning without the base call keeps the event accepted, so a parent widget does not also
    // react to Esc. A held key asks to close just once.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (!event->isAutoRepeat())
            requestClose();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- redrawing ----

void CenovnikDialog::redrawDefinitionsCombo()
{
    // Fills the combo again from scratch, keeping entry i equal to definition i, which the combo's
    // handler depends on. An entry reads like "(1) - Naziv — Standardni". With no match the index
    // stays -1 and the combo shows no choice.
    m_listChoice->clear();
    int current = -1;
    for (int i = 0; i < m_definitions.size(); ++i) {
        const QVariantMap& d = m_definitions[i];
        m_listChoice->addItem(QStringLiteral("(") + d.value(QStringLiteral("SIFRA")).toString().trimmed() + QStringLiteral(") - ")
                              + text(d.value(QStringLiteral("NAZIV"))) + QStringLiteral(" — ")
                              + cenovnikKindName(d.value(QStringLiteral("VRSTA")).toString()));
        if (current < 0 && m_selected && d.value(QStringLiteral("SIFRA")) == m_selected->value(QStringLiteral("SIFRA")))
            current = i;
    }
    m_listChoice->setCurrentIndex(current);
}

// Derives what is visible and enabled from the state flags, so a method changes the flags and then
// calls refresh() instead of setting single widgets.
void CenovnikDialog::redrawControls()
{
    const bool editing = editorOpen();
    const QString k = kind();
    m_choose->setEnabled(!m_loading && !editing);
    m_close->setEnabled(!m_loading && !editing);
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
    m_progress->setRunning(m_loading);
    // Only the price editor takes the place of the grid and its bars. While a definition is edited
    // m_draft is empty, so this page stays as it is with its main buttons disabled.
    const bool priceEditor = m_draft.has_value();
    m_browseBar->setVisible(!priceEditor);
    m_listChoice->setEnabled(!m_loading);
    m_settings->setEnabled(!m_loading && !editing);
    m_partner->setVisible(k == u"3");
    m_partner->setFieldEnabled(!m_loading);
    m_date->setVisible(k == u"2");
    m_date->setEnabled(!m_loading);
    m_search->setEnabled(!m_loading);
    m_show->setEnabled(!m_loading);
    m_partnerHint->setVisible(k == u"3" && m_partner->text().trimmed().isEmpty());
    m_stack->setCurrentWidget(priceEditor ? m_editorHolder : static_cast<QWidget*>(m_grid));
    m_buttonsBar->setVisible(!priceEditor);
    const bool rows = !m_rows.isEmpty();
    m_editButton->setEnabled(!m_loading && rows && permitted(QStringLiteral("edit")));
    m_printButton->setEnabled(!m_loading && rows);
    m_exportButton->setEnabled(!m_loading && rows);
    for (auto [button, field] : {std::pair{m_sortCode, QStringLiteral("SIFRA")}, std::pair{m_sortName, QStringLiteral("NAZIV")}}) {
        // The arrow after the title on the sort column only.
        zuvShowSortMark(button, sortMark(field), {.size = QSize(15, 15)});
        button->setEnabled(!m_loading);
    }
    for (const auto& [key, field] : m_fields) {
        if (!field)
            continue;
        bool enabled = !m_loading;
        // The fields that identify a record are open only while it is being created: the code of a
        // definition, and the code and date of a price. save() sends them as the key, so changing
        // them on an existing record would point the write at another one.
        if (m_definitionEdit && (key == u"SIFRA"))
            enabled = enabled && m_createDefinition;
        if (m_draft && (key == u"SIFRA" || key == u"DATUM"))
            enabled = enabled && m_newPrice;
        field->setEnabled(enabled);
    }
    // The lookup field for the article is not part of m_fields and therefore needs its own rule.
    if (m_articleField)
        m_articleField->setFieldEnabled(m_newPrice && !m_loading);
    if (m_kindChoice)
        m_kindChoice->setEnabled(m_createDefinition && !m_loading);
    for (const auto& b : m_editorButtons) {
        if (b)
            b->setEnabled(!m_loading);
    }
}

void CenovnikDialog::refresh()
{
    // Changing widgets can set off handlers that end in refresh() again; the flag cuts such a
    // nested call short. It is cleared before the definitions view redraws, as that view is not
    // covered by it.
    if (m_redrawing)
        return;
    m_redrawing = true;
    redrawDefinitionsCombo();
    redrawControls();
    m_redrawing = false;
    if (m_definitionsView)
        m_definitionsView->redraw();
}

// ---- choosing and closing ----

void CenovnikDialog::choose()
{
    // Refused during a load because the selection may then be incomplete: after a save it holds
    // just the code until the reply brings the full definition.
    if (!m_selected || editorOpen() || m_loading)
        return;
    closeWith(cenovnikChoice(*m_selected));
}

// Reports the outcome once; later calls do nothing. No value means the dialog was closed without a
// choice.
void CenovnikDialog::closeWith(std::optional<QVariantMap> result)
{
    if (m_closed)
        return;
    m_closed = true;
    // Makes the reply to a load still under way stale, so it changes nothing after closing.
    ++m_generation;
    // The handler is called through a local copy, which stays valid even if the call destroys the
    // dialog that owns the original.
    if (auto handler = m_onClose)
        handler(std::move(result));
}

QCoro::Task<void> CenovnikDialog::requestClose()
{
    if (m_loading)
        co_return;
    // With an editor open, closing means leaving the editor: the user is asked, and the dialog
    // itself stays. A second request is needed to close it.
    if (editorOpen()) {
        QCoro::Task<void> asking = cancel();
        co_await std::move(asking);
        co_return;
    }
    closeWith(std::nullopt);
}

QCoro::Task<bool> CenovnikDialog::confirm(QString question)
{
    // The question belongs on top of the definitions view when that is open, since it was asked
    // from there. Callers must test their own pointer to the dialog after awaiting the answer.
    QPointer<QWidget> anchor = m_definitionsView ? static_cast<QWidget*>(m_definitionsView) : static_cast<QWidget*>(this);
    QCoro::Task<bool> asking = ZuvConfirmDialog::askTitled(anchor, QStringLiteral("cenovnikPotvrda"), QStringLiteral("Potvrda"), question);
    const bool yes = co_await std::move(asking);
    co_return yes;
}

// ---- the editor ----

void CenovnikDialog::addPartner(QJsonObject& body) const
{
    // Only the partners' list is keyed by the partner; a filter left typed from it stays home.
    if (kind() == u"3")
        body.insert(QStringLiteral("partner"), m_partner->text());
}

// Looks for the value in the special widgets first, then in the plain fields, and last in the
// values the editor was opened with. That last step lets save() send back fields of a definition
// that have no widget, unchanged. For the kind it returns the bare key, such as "2", and not the
// label.
QString CenovnikDialog::fieldText(const QString& key) const
{
    if (key == u"SIFRA" && m_articleField)
        return m_articleField->text();
    if (key == u"VRSTA" && m_kindChoice)
        return m_kindChoice->currentData().toString();
    QLineEdit* f = editorField(key);
    return f ? f->text() : text(m_editorValues.value(key));
}

void CenovnikDialog::dropEditorWidgets()
{
    // deleteLater is used because a click on a button inside this editor can lead here, and that
    // button may still be handling it. The pointers and maps are emptied right away, so nothing
    // reaches the old widgets while they wait for deletion.
    if (m_editor)
        m_editor->deleteLater();
    m_editor = nullptr;
    m_fields.clear();
    m_fieldErrors.clear();
    m_editorButtons.clear();
    m_kindChoice = nullptr;
    m_articleField = nullptr;
}

// Creates no widgets: it stores the starting values and removes the previous editor. It must run
// before buildEditor, which reads these values and registers the new fields that this call would
// otherwise drop.
void CenovnikDialog::buildFields(const QVariantMap& values)
{
    m_editorValues = values;
    dropEditorWidgets();
}

// Resets the state but does not redraw; the caller follows with refresh() or a load to bring the
// grid back.
void CenovnikDialog::closeEditor()
{
    m_draft.reset();
    m_definitionEdit = false;
    m_createDefinition = false;
    dropEditorWidgets();
}

// Builds either the price editor or the definition editor, depending on whether m_draft is set.
// m_draft, the "new" flags and m_editorValues must be in place first. The returned widget has no
// parent yet, so the caller has to put it into a layout.
QWidget* CenovnikDialog::buildEditor()
{
    auto* editor = new QWidget;
    editor->setObjectName(QStringLiteral("cenovnikEditor"));
    auto* column = new QVBoxLayout(editor);
    const bool priceMode = m_draft.has_value();
    QString title;
    if (priceMode)
        title = m_newPrice ? QStringLiteral("Nova cena") : QStringLiteral("Izmena cene");
    else
        title = m_createDefinition ? QStringLiteral("Novi cenovnik") : QStringLiteral("Podešavanje cenovnika");
    auto* heading = new QLabel(QStringLiteral("<b>") + title + QStringLiteral("</b>"), editor);
    heading->setObjectName(QStringLiteral("cenovnikEditorNaslov"));
    column->addWidget(heading);
    auto* scroll = new QScrollArea(editor);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* area = new QWidget(scroll);
    // The fields flow left to right and wrap onto further lines as the editor narrows.
    auto* flow = new ZuvFlowLayout(area, 12);
    flow->setVerticalSpacing(8);
    scroll->setWidget(area);
    column->addWidget(scroll, 1);

    auto place = [&](QWidget* w) { flow->addWidget(w); };
    // One text field with its label and check; the check's text shows under it.
    auto addField = [&](const QString& key, const QString& label, int max, bool numeric) {
        auto* box = new QWidget(area);
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(2);
        v->addWidget(new QLabel(label, box));
        auto* edit = new QLineEdit(text(m_editorValues.value(key)), box);
        edit->setObjectName(QStringLiteral("cenovnikPolje_") + key);
        edit->setAccessibleName(label);
        edit->setFixedWidth(numeric ? 160 : 280);
        if (max > 0)
            edit->setMaxLength(max);
        // checkFields reads this property to decide between the price check and the required-text
        // check.
        edit->setProperty("cenovnikNumeric", numeric);
        v->addWidget(edit);
        auto* error = new QLabel(box);
        error->setObjectName(QStringLiteral("cenovnikGreskaPolja_") + key);
        error->setStyleSheet(QStringLiteral("color: #c62828;"));
        error->hide();
        v->addWidget(error);
        QPointer<QLabel> shownError(error);
        // The message goes away as soon as the user types; the next save checks the field again.
        connect(edit, &QLineEdit::textEdited, error, [shownError] {
            if (shownError)
                shownError->hide();
        });
        m_fields[key] = edit;
        m_fieldErrors[key] = error;
        place(box);
    };

    const QStringList prices = m_selected ? cenovnikColumns(*m_selected) : QStringList();
    const QString k = kind();
    if (priceMode) {
        ZuvCodeListFieldOptions options;
        options.repository = SifarnikRepository(m_session);
        options.table = QStringLiteral("s_roba");
        QPointer<CenovnikDialog> self(this);
        auto* article = ZuvSifarnik::field(
            QStringLiteral("Šifra robe"),
            [self] {
                if (!self || !self->m_articleField)
                    return;
                // The lambda object is a temporary that is gone when this statement ends, while
                // the picker is still open. The dialog is therefore passed as a parameter, which
                // is kept in the coroutine's frame, and not captured.
                [](QPointer<CenovnikDialog> dialog) -> QCoro::Task<void> {
                    ZuvSifarnikOpenOptions open;
                    open.initialCode = dialog->m_articleField->text();
                    QCoro::Task<std::optional<QVariantMap>> picking =
                        ZuvSifarnik::open(dialog, SifarnikRepository(dialog->m_session), QStringLiteral("s_roba"), open);
                    const std::optional<QVariantMap> row = co_await std::move(picking);
                    // While the picker was open the editor may have been closed or the dialog
                    // destroyed; an empty result means nothing was picked.
                    if (!dialog || !dialog->m_articleField || !row)
                        co_return;
                    // The row may name its code column in lower or upper case, so both are tried,
                    // lower case first.
                    const QString code = row->contains(QStringLiteral("sifra")) ? text(row->value(QStringLiteral("sifra")))
                                                                                 : text(row->value(QStringLiteral("SIFRA")));
                    dialog->m_articleField->setText(code);
                }(self);
            },
            options, area);
        article->setFixedWidth(280);
        article->edit()->setObjectName(QStringLiteral("cenovnikPolje_SIFRA"));
        article->setText(text(m_editorValues.value(QStringLiteral("SIFRA"))));
        m_articleField = article;
        place(article);
        if (k == u"2")
            addField(QStringLiteral("DATUM"), QStringLiteral("Datum cene (GGGG-MM-DD)"), 0, false);
        if (k != u"1")
            addField(QStringLiteral("OPIS"), QStringLiteral("Opis"), 30, false);
        for (const QString& s : prices) {
            // The label joins the list's own name for the price with its number, so a price named
            // "Cena" under suffix "0" reads "Cena (10)".
            addField(QStringLiteral("CENA") + s,
                     m_selected->value(QStringLiteral("NAZ_CEN") + s).toString() + QStringLiteral(" (") + priceNumber(s) + u')', 0,
                     true);
        }
    } else {
        // A new list gets a code of one character. For an existing list the field is disabled, and
        // the wider limit keeps a longer stored code from being cut when it is shown.
        addField(QStringLiteral("SIFRA"), QStringLiteral("Oznaka"), m_createDefinition ? 1 : 5, false);
        addField(QStringLiteral("NAZIV"), QStringLiteral("Naziv"), 40, false);
        auto* box = new QWidget(area);
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(new QLabel(QStringLiteral("Tip"), box));
        auto* kinds = new QComboBox(box);
        kinds->setObjectName(QStringLiteral("cenovnikPolje_VRSTA"));
        kinds->setFixedWidth(280);
        for (const char* kk : {"1", "2", "3", "4"}) {
            const QString kindKey = QString::fromLatin1(kk);
            kinds->addItem(kindKey + QStringLiteral(" — ") + cenovnikKindName(kindKey), kindKey);
        }
        // findData gives -1 for a missing or unknown kind; the lower bound turns that into the
        // first entry, kind "1".
        kinds->setCurrentIndex(std::max(0, kinds->findData(text(m_editorValues.value(QStringLiteral("VRSTA"))))));
        m_kindChoice = kinds;
        v->addWidget(kinds);
        place(box);
        addField(QStringLiteral("DATUM"), QStringLiteral("Datum važenja (GGGG-MM-DD)"), 0, false);
        // All ten names are offered, including empty ones, as filling in a name is how a hidden
        // column is brought into the list.
        for (const char* s : kSuffixes) {
            const QString suffix = QString::fromLatin1(s);
            addField(QStringLiteral("NAZ_CEN") + suffix, QStringLiteral("Naziv cene ") + priceNumber(suffix), 10, false);
        }
        // Only prices 2 to 4 have a relation, matching the button in the price editor that
        // proposes those prices.
        for (const char* s : {"2", "3", "4"})
            addField(QStringLiteral("REL_CEN") + QLatin1String(s), QStringLiteral("Relacija za cenu ") + QLatin1String(s), 40, false);
        auto* note = new QLabel(QStringLiteral("Tip 1 može postojati samo jednom. Prazan naziv skriva kolonu. Relacije predlažu cene; "
                                               "ne izvršavaju programski kod."),
                                editor);
        note->setWordWrap(true);
        column->addWidget(note);
    }


    auto* buttons = new QHBoxLayout;
    auto* saveButton = new QPushButton(QStringLiteral("Sačuvaj izmene"), editor);
    saveButton->setObjectName(QStringLiteral("cenovnikSacuvaj"));
    connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
    buttons->addWidget(saveButton);
    // Registered so that redrawControls can disable the editor's buttons during a load or save.
    m_editorButtons.append(saveButton);
    if (priceMode) {
        auto* proposeButton = new QPushButton(QStringLiteral("Predloži cene 2–4"), editor);
        proposeButton->setObjectName(QStringLiteral("cenovnikPredlozi"));
        connect(proposeButton, &QPushButton::clicked, this, [this] { propose(); });
        buttons->addWidget(proposeButton);
        m_editorButtons.append(proposeButton);
    }
    auto* cancelButton = new QPushButton(QStringLiteral("Odustani"), editor);
    cancelButton->setObjectName(QStringLiteral("cenovnikOdustani"));
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    buttons->addWidget(cancelButton);
    m_editorButtons.append(cancelButton);
    buttons->addStretch(1);
    column->addLayout(buttons);
    m_editor = editor;
    return editor;
}

// Goes through the whole set without stopping, so each wrong field shows its message at once, and
// the focus moves to the first one found. Disabled fields pass, since the user could not correct
// them.
bool CenovnikDialog::checkFields()
{
    bool ok = true;
    for (const auto& [key, field] : m_fields) {
        if (!field)
            continue;
        QString error;
        if (field->isEnabled()) {
            if (field->property("cenovnikNumeric").toBool())
                error = cenovnikPriceError(field->text());
            else if ((key == u"SIFRA" || key == u"NAZIV" || key == u"DATUM") && field->text().trimmed().isEmpty())
                error = QStringLiteral("Obavezan unos");
        }
        if (QLabel* label = m_fieldErrors[key]) {
            label->setText(error);
            label->setVisible(!error.isEmpty());
        }
        if (!error.isEmpty() && ok) {
            ok = false;
            field->setFocus();
        }
    }
    return ok;
}

QCoro::Task<void> CenovnikDialog::editPrice(bool create)
{
    // In selection mode the grid edits nothing, but "Izmeni cenu" still opens the editor.
    if (m_loading || editorOpen() || !m_selected)
        co_return;
    if (!permitted(create ? QStringLiteral("add") : QStringLiteral("edit")))
        co_return;
    if (!create && m_rows.isEmpty())
        co_return;
    QVariantMap draft;
    // A new price starts with today's date and "0" for each price the list shows. The date is set
    // for each kind, but save() sends it only for kind "2". No _revision is present, which save()
    // later turns into a null revision.
    if (create) {
        draft.insert(QStringLiteral("SIFRA"), QString());
        draft.insert(QStringLiteral("OPIS"), QString());
        draft.insert(QStringLiteral("DATUM"), today());
        for (const QString& s : cenovnikColumns(*m_selected))
            draft.insert(QStringLiteral("CENA") + s, QStringLiteral("0"));
    } else {
        // A copy of the row, with its _revision, so a reload or a cancelled edit does not mix with
        // what is being typed.
        draft = m_rows.value(qBound(0, m_selectedRow, int(m_rows.size()) - 1));
    }
    // Both flags decide which widgets buildEditor makes and which fields refresh() leaves enabled,
    // so they are set before either runs.
    m_newPrice = create;
    m_draft = draft;
    buildFields(draft);
    m_editorHolder->layout()->addWidget(buildEditor());
    refresh();
    // Comes after refresh(), because a field that is disabled or on a hidden page cannot take the
    // focus. A new price starts at the article code; an existing one starts at its first price,
    // selected so that typing replaces it.
    if (m_articleField && m_newPrice)
        m_articleField->setFocus();
    else if (!m_fields.empty())
        for (const QString& s : cenovnikColumns(*m_selected)) {
            if (QLineEdit* f = editorField(QStringLiteral("CENA") + s)) {
                f->setFocus();
                f->selectAll();
                break;
            }
        }
}

QCoro::Task<void> CenovnikDialog::propose()
{
    // Works on the texts now in the fields, not on the stored row, so prices typed a moment ago
    // are taken into account. The results are only written into the fields; nothing is stored
    // until the user saves.
    if (!m_draft || !m_selected)
        co_return;
    QHash<QString, QString> fields;
    for (const auto& [key, field] : m_fields) {
        if (field && key.startsWith(u"CENA"))
            fields.insert(key, field->text());
    }
    const CenovnikProposal proposal = cenovnikPropose(*m_selected, fields);
    // On an error the fields keep their texts and only the error line changes.
    if (!proposal.error.isEmpty()) {
        m_error = proposal.error;
        refresh();
        co_return;
    }
    for (auto it = proposal.texts.begin(); it != proposal.texts.end(); ++it) {
        if (QLineEdit* f = editorField(it.key()))
            f->setText(it.value());
    }
    m_error.clear();
    refresh();
}

// Shared path for saves from the editor and for deletions: write to the server, refresh the local
// table, then read the list again. A given code marks a save and names the list to show
// afterwards; a deletion passes none.
QCoro::Task<void> CenovnikDialog::writeAndReload(QString action, QJsonObject body, QString table, std::optional<QString> code)
{
    QPointer<CenovnikDialog> self(this);
    // Tells a failed write from a finished one, as guard reports both by simply returning. After a
    // failure the editor stays open with the typed values and the message.
    bool written = false;
    QString warning;
    // The two locals can be captured by reference because this coroutine awaits the task below and
    // so keeps them alive until it ends.
    QCoro::Task<void> writing = guard([this, action, body, table, &written, &warning, self]() -> QCoro::Task<void> {
        QCoro::Task<QJsonObject> call = request(action, body);
        co_await std::move(call);
        written = true;
        // The write is done, but refreshLocal uses members of the dialog and cannot run without
        // it.
        if (!self)
            co_return;
        QCoro::Task<QString> refreshing = refreshLocal(table);
        warning = co_await std::move(refreshing);
    });
    co_await std::move(writing);
    if (!self || !written)
        co_return;
    // A save leaves its editor and finds its list again by the code alone.
    if (code) {
        closeEditor();
        m_selected = QVariantMap{{QStringLiteral("SIFRA"), *code}};
    }
    // A full load, so the definitions and their revisions are read again before the rows. After a
    // deleted definition the lookup finds nothing and falls back to the first list.
    QCoro::Task<void> reloading = load(true);
    co_await std::move(reloading);
    if (!self)
        co_return;
    // Set after the load because each load clears m_error when it starts.
    if (!warning.isEmpty()) {
        m_error = warning;
        refresh();
    }
}

QCoro::Task<void> CenovnikDialog::save()
{
    QPointer<CenovnikDialog> self(this);
    // The field check comes last since it has visible effects: it shows messages and moves the
    // focus.
    if (m_loading || !m_selected || !checkFields())
        co_return;
    // Copied because the write below replaces m_selected.
    const QVariantMap selected = *m_selected;
    const QString code = selected.value(QStringLiteral("SIFRA")).toString();
    if (m_definitionEdit) {
        const bool creating = m_createDefinition;
        const QString typedCode = fieldText(QStringLiteral("SIFRA"));
        QJsonObject data;
        // Starts from the fields the definition was loaded with, so those without a widget are
        // sent back too, and adds the three the editor always offers in case they were absent.
        QStringList keys = m_editorValues.keys();
        for (const char* extra : {"NAZIV", "VRSTA", "DATUM"})
            if (!keys.contains(QLatin1String(extra)))
                keys.append(QLatin1String(extra));
        for (const QString& key : keys) {
            // The code travels beside the data, and names that begin with an underscore, such as
            // _revision, are not fields of the record.
            if (key == u"SIFRA" || key.startsWith(u'_'))
                continue;
            data.insert(key, fieldText(key));
        }
        QJsonObject body{{"code", typedCode}, {"data", data}};
        // A new list has no revision yet and sends null; an existing one sends back the revision
        // it was loaded with.
        body.insert(QStringLiteral("revision"), creating ? QJsonValue(QJsonValue::Null)
                                                         : QJsonValue::fromVariant(m_editorValues.value(QStringLiteral("_revision"))));
        // The typed code is passed on so that a newly created list is the one selected after the
        // reload.
        QCoro::Task<void> writing = writeAndReload(QStringLiteral("definition"), body, QStringLiteral("s_cen"), typedCode);
        co_await std::move(writing);
        co_return;
    }
    if (!m_draft)
        co_return;
    const QString k = kind();
    // The article alone identifies a price, except in a list of kind "2", where the same article
    // can have one price per date.
    QJsonObject key{{"SIFRA", fieldText(QStringLiteral("SIFRA"))}};
    if (k == u"2")
        key.insert(QStringLiteral("DATUM"), fieldText(QStringLiteral("DATUM")));
    QJsonObject data;
    for (const QString& s : cenovnikColumns(selected)) {
        const QString field = QStringLiteral("CENA") + s;
        // checkFields has already refused texts that cenovnikPriceError rejects, so parsing starts
        // from an accepted price.
        data.insert(field, ZuvNumber::parse(fieldText(field).trimmed()).fixed(2));
    }
    if (k != u"1")
        data.insert(QStringLiteral("OPIS"), fieldText(QStringLiteral("OPIS")));
    // Two revisions go along: that of the list, which decides what the columns mean, and below it
    // that of the row itself.
    QJsonObject body{{"code", code},
                     {"definition_revision", QJsonValue::fromVariant(selected.value(QStringLiteral("_revision")))},
                     {"new", m_newPrice},
                     {"key", key},
                     {"data", data}};
    addPartner(body);
    body.insert(QStringLiteral("revision"), m_draft->contains(QStringLiteral("_revision"))
                                                ? QJsonValue::fromVariant(m_draft->value(QStringLiteral("_revision")))
                                                : QJsonValue(QJsonValue::Null));
    // Prices of kind "1" are kept with the article, the others in their own table; this decides
    // which local copy is refreshed.
    const QString table = k == u"1" ? QStringLiteral("s_roba") : QStringLiteral("pcen");
    QCoro::Task<void> writing = writeAndReload(QStringLiteral("price"), body, table, code);
    co_await std::move(writing);
}

QCoro::Task<void> CenovnikDialog::saveInlinePrice(ZuvTableRow before, ZuvTableRow edited)
{
    // Saves a row edited in the grid. Unlike the editor's save it does not go through guard: a
    // refusal or a failed request is thrown to the grid's save call, and a normal return means the
    // row was accepted.
    QPointer<CenovnikDialog> self(this);
    if (m_loading || editorOpen() || !m_selected || !permitted(QStringLiteral("edit")) || m_selectionMode)
        throw AppError(QStringLiteral("Izmena cene nije dozvoljena."));
    const QVariantMap selected = *m_selected;
    const QString k = kind();
    QString error;
    // No result means a price was refused and `error` says why; an empty result means nothing
    // differs, in which case no request is sent.
    const std::optional<QVariantMap> changes = cenovnikInlineChanges(cenovnikColumns(selected), before.toMap(), edited.toMap(), &error);
    if (!changes)
        throw AppError(error);
    if (changes->isEmpty())
        co_return;
    // Key and revision come from the row as it was loaded, so the write addresses the stored
    // record whatever was edited.
    QJsonObject key{{"SIFRA", text(before.value(QStringLiteral("SIFRA")))}};
    if (k == u"2")
        key.insert(QStringLiteral("DATUM"), text(before.value(QStringLiteral("DATUM"))));
    QJsonObject body{{"code", selected.value(QStringLiteral("SIFRA")).toString()},
                     {"definition_revision", QJsonValue::fromVariant(selected.value(QStringLiteral("_revision")))},
                     {"revision", QJsonValue::fromVariant(before.value(QStringLiteral("_revision")))},
                     {"new", false},
                     {"key", key},
                     {"data", QJsonObject::fromVariantMap(*changes)}};
    addPartner(body);
    QCoro::Task<QJsonObject> call = request(QStringLiteral("price"), body);
    co_await std::move(call);
    if (!self)
        co_return;
    QCoro::Task<QString> refreshing = refreshLocal(k == u"1" ? QStringLiteral("s_roba") : QStringLiteral("pcen"));
    const QString warning = co_await std::move(refreshing);
    if (!self)
        co_return;
    // The reload after the grid has finished with this row.
    const QString article = text(before.value(QStringLiteral("SIFRA")));
    const QString date = text(before.value(QStringLiteral("DATUM")));
    // With the dialog as context the queued call is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, this, [this, article, date, k, warning] {
        // The values are passed as parameters, not captured, because they must outlast this
        // short-lived lambda while the load is awaited.
        [](QPointer<CenovnikDialog> dialog, QString article, QString date, QString k, QString warning) -> QCoro::Task<void> {
            QCoro::Task<void> reloading = dialog->load(false);
            co_await std::move(reloading);
            if (!dialog)
                co_return;
            for (int i = 0; i < dialog->m_rows.size(); ++i) {
                const QVariantMap& r = dialog->m_rows[i];
                // For kind "2" the date must match as well: an article priced on two dates has two
                // rows with the same code. If the filters hide the row, the selection stays where
                // the load put it.
                if (text(r.value(QStringLiteral("SIFRA"))) == article && (k != u"2" || text(r.value(QStringLiteral("DATUM"))) == date)) {
                    dialog->m_selectedRow = i;
                    dialog->rebuildGrid();
                    break;
                }
            }
            // Written after the load, which had cleared the error line.
            if (!warning.isEmpty())
                dialog->m_error = warning;
            dialog->refresh();
        }(this, article, date, k, warning);
    });
}

// Deletes either the selected definition or the selected price. A definition needs a supervisor
// and the delete right for definitions; a price needs a row, the delete right for prices and a
// dialog that is not a picker.
QCoro::Task<void> CenovnikDialog::remove(bool definition)
{
    QPointer<CenovnikDialog> self(this);
    if (!m_selected || m_loading || editorOpen())
        co_return;
    const QVariantMap selected = *m_selected;
    if (definition) {
        if (!m_supervisor || !permitted(QStringLiteral("delete"), false))
            co_return;
    } else {
        if (m_rows.isEmpty() || m_selectionMode || !permitted(QStringLiteral("delete")))
            co_return;
    }
    QCoro::Task<bool> asking = confirm(definition ? QStringLiteral("Obrisati definiciju cenovnika? Cene robe ostaju sačuvane.")
                                                  : QStringLiteral("Obrisati izabranu cenu?"));
    const bool yes = co_await std::move(asking);
    if (!self || !yes)
        co_return;
    const QJsonValue definitionRevision = QJsonValue::fromVariant(selected.value(QStringLiteral("_revision")));
    QJsonObject body{{"code", selected.value(QStringLiteral("SIFRA")).toString()},
                     {"action", "delete"},
                     {"confirmed", true},
                     {"definition_revision", definitionRevision}};
    QString action;
    QString table;
    if (definition) {
        action = QStringLiteral("definition");
        table = QStringLiteral("s_cen");
        // For a definition the record being deleted is the list itself, so both revisions are the
        // same.
        body.insert(QStringLiteral("revision"), definitionRevision);
    } else {
        const QVariantMap row = m_rows.value(qBound(0, m_selectedRow, int(m_rows.size()) - 1));
        action = QStringLiteral("price");
        // The standard list's first price is the article's own, so its removal leaves s_roba stale.
        table = kind() == u"1" ? QStringLiteral("s_roba") : QStringLiteral("pcen");
        body.insert(QStringLiteral("revision"), QJsonValue::fromVariant(row.value(QStringLiteral("_revision"))));
        QJsonObject key{{"SIFRA", text(row.value(QStringLiteral("SIFRA")))}};
        if (kind() == u"2")
            key.insert(QStringLiteral("DATUM"), text(row.value(QStringLiteral("DATUM"))));
        body.insert(QStringLiteral("key"), key);
        addPartner(body);
    }
    // Without a code the selection is left alone: after a deleted price the same list is shown
    // again.
    QCoro::Task<void> removing = writeAndReload(action, body, table, std::nullopt);
    co_await std::move(removing);
}

QCoro::Task<void> CenovnikDialog::cancel()
{
    QPointer<CenovnikDialog> self(this);
    if (!editorOpen() || m_loading)
        co_return;
    // Asked whether or not something was changed, since the editor keeps no record of that.
    QCoro::Task<bool> asking = confirm(QStringLiteral("Odbaciti nesnimljene izmene?"));
    const bool yes = co_await std::move(asking);
    if (!self || !yes)
        co_return;
    closeEditor();
    m_error.clear();
    refresh();
    // The focused field went away with the editor, so the keys are given back to the grid.
    m_grid->setFocus();
}

// ---- definitions ----

QCoro::Task<void> CenovnikDialog::definition(bool create)
{
    // Prepares the values and flags for a new or existing definition, but builds no widgets. The
    // refresh at the end has the definitions view redraw itself from this state.
    if (m_loading || editorOpen())
        co_return;
    if (!create && !m_selected)
        co_return;
    QVariantMap values;
    if (create) {
        // Kind "1" may exist only once, so a new list starts as "1" if there is none yet and as
        // "2" otherwise.
        const bool standardExists = std::any_of(m_definitions.begin(), m_definitions.end(), [](const QVariantMap& d) {
            return d.value(QStringLiteral("VRSTA")).toString() == u"1";
        });
        values.insert(QStringLiteral("SIFRA"), QString());
        values.insert(QStringLiteral("NAZIV"), QString());
        values.insert(QStringLiteral("VRSTA"), standardExists ? QStringLiteral("2") : QStringLiteral("1"));
        values.insert(QStringLiteral("DATUM"), today());
        for (const char* s : kSuffixes)
            values.insert(QStringLiteral("NAZ_CEN") + QLatin1String(s), QString());
        // Must follow the loop, which sets each name to empty. The new list thus starts with one
        // named price and the other nine hidden.
        values.insert(QStringLiteral("NAZ_CEN1"), QStringLiteral("Cena"));
        // Gives the relations the starting texts "Cena2", "Cena3" and "Cena4".
        for (const char* s : {"2", "3", "4"})
            values.insert(QStringLiteral("REL_CEN") + QLatin1String(s), QStringLiteral("Cena") + QLatin1String(s));
    } else {
        values = *m_selected;
    }
    m_createDefinition = create;
    buildFields(values);
    m_definitionEdit = true;
    refresh();
}

QCoro::Task<void> CenovnikDialog::manageDefinitions()
{
    QPointer<CenovnikDialog> self(this);
    // The test of m_definitionsView keeps a second definitions view from being opened over the
    // first.
    if (m_loading || editorOpen() || m_definitionsView)
        co_return;
    QCoro::Task<bool> finishing = m_controller->finishEditing();
    const bool finished = co_await std::move(finishing);
    if (!self || !finished)
        co_return;
    QCoro::Task<void> showing = showCenovnikDefinitions(this);
    co_await std::move(showing);
    if (!self)
        co_return;
    // The definitions may have changed while that view was open, so the current list is read again
    // once it is closed.
    QCoro::Task<void> reloading = load(false);
    co_await std::move(reloading);
}

// ---- export and print ----

QCoro::Task<void> CenovnikDialog::withPrices(std::function<QCoro::Task<void>()> action)
{
    // Used by export and print: an open row edit is finished first, and the action is not run if
    // that fails. The action then runs under guard, so it may report a problem simply by throwing.
    QPointer<CenovnikDialog> self(this);
    QCoro::Task<bool> finishing = m_controller->finishEditing();
    const bool finished = co_await std::move(finishing);
    if (!self || !finished)
        co_return;
    QCoro::Task<void> running = guard(std::move(action));
    co_await std::move(running);
}

QCoro::Task<void> CenovnikDialog::exportPrices(QString format)
{
    if (!m_selected || m_rows.isEmpty() || m_loading)
        co_return;
    QPointer<CenovnikDialog> self(this);
    const bool xlsx = format == u"xlsx";
    const QString extension = xlsx ? QStringLiteral("xlsx") : QStringLiteral("csv");
    const QString suggested = xlsx ? QStringLiteral("Cenovnik.xlsx") : QStringLiteral("Cenovnik.csv");
    // The definition and rows are copied because the work is done on another thread, which must
    // not read the dialog's members.
    const QVariantMap definition = *m_selected;
    const QList<QVariantMap> rows = m_rows;
    QCoro::Task<void> exporting = withPrices([self, xlsx, extension, suggested, definition, rows]() -> QCoro::Task<void> {
        QString chosen;
        // A save-location function supplied through the services takes precedence over the usual
        // file dialog.
        if (const auto* desktop = ZuvServices::find<CenovnikDesktop>(self.data()); desktop && desktop->saveLocation)
            chosen = desktop->saveLocation(self, suggested, extension);
        else
            chosen = zuvAskSaveFileName(self, QString(), suggested,
                                        xlsx ? QStringLiteral("Excel (*.xlsx)") : QStringLiteral("CSV (*.csv)"));
        // An empty name means the user backed out, which ends the export without an error.
        if (chosen.isEmpty())
            co_return;
        const QString path = cenovnikExportPath(chosen, extension);
        // Built and written on the pool: a long list keeps the screen live, with its progress bar.
        QFuture<QString> writing = QtConcurrent::run([xlsx, definition, rows, path] {
            const QStringList fields = cenovnikOutputFields(definition);
            const QStringList headers = cenovnikOutputHeaders(definition);
            const QByteArray bytes = xlsx ? buildCenovnikXlsx(headers, fields, rows) : buildCenovnikCsv(headers, fields, rows);
            return writeCenovnikExport(path, bytes);
        });
        const QString error = co_await writing;
        // Writing reports its problem as text; throwing it here is what makes guard show it in the
        // error line.
        if (!error.isEmpty())
            throw AppError(error);
    });
    co_await std::move(exporting);
}

QCoro::Task<void> CenovnikDialog::printPrices()
{
    if (!m_selected || m_rows.isEmpty() || m_loading)
        co_return;
    QPointer<CenovnikDialog> self(this);
    const QVariantMap definition = *m_selected;
    const QList<QVariantMap> rows = m_rows;
    const AppSession session = m_session;
    QCoro::Task<void> printing = withPrices([self, definition, rows, session]() -> QCoro::Task<void> {
        const QString title = cenovnikOutputTitle(definition);
        QFuture<QByteArray> building = QtConcurrent::run([definition, rows, title] {
            const QStringList fields = cenovnikOutputFields(definition);
            return buildCenovnikPdf(title, fields, cenovnikOutputHeaders(definition), cenovnikOutputRows(fields, rows));
        });
        const QByteArray pdf = co_await building;
        // The pages were built on another thread while the dialog could be closed, and the preview
        // needs it as its parent.
        if (!self)
            co_return;
        // Awaited inside guard, so the dialog counts as loading until this task ends.
        QCoro::Task<void> showing = showZuvDocumentPdf(self, session, pdf, title);
        co_await std::move(showing);
    });
    co_await std::move(printing);
}

// ---- the partner filter ----

QCoro::Task<void> CenovnikDialog::pickPartner()
{
    // Opens the partner list at the code now in the field. If nothing is picked, the field and the
    // rows stay as they are.
    QPointer<CenovnikDialog> self(this);
    if (m_loading)
        co_return;
    ZuvSifarnikOpenOptions options;
    options.initialCode = m_partner->text();
    QCoro::Task<std::optional<QVariantMap>> picking = ZuvSifarnik::open(this, SifarnikRepository(m_session), QStringLiteral("s_pp"), options);
    const std::optional<QVariantMap> row = co_await std::move(picking);
    if (!self || !row)
        co_return;
    m_partner->setText(row->contains(QStringLiteral("sifra")) ? text(row->value(QStringLiteral("sifra")))
                                                              : text(row->value(QStringLiteral("SIFRA"))));
    // With a partner in the field the read now includes the list's code, so a list of kind "3"
    // gets its rows.
    QCoro::Task<void> loading = load(false);
    co_await std::move(loading);
}

// ---- the picker ----

QCoro::Task<std::optional<QVariantMap>> openCenovnikDialog(QWidget* context, AppSession session, QString initialCode)
{
    // Shows the dialog as a picker and waits for it to close. The result is the chosen list, or no
    // value if it was closed without a choice.
    ZuvDialogOptions options;
    // Esc and the close button go through the dialog, which refuses while it loads or edits.
    options.barrierDismissible = false;
    const ZuvDialogBuilder build = [session, initialCode](ZuvDialogSurface* surface) -> QWidget* {
        ZuvResizableDialogConfig config;
        config.session = zuvDesktopSession(session);
        config.geometryId = QStringLiteral("sifarnik.s_cen.picker");
        config.initialSize = QSizeF(1100, 750);
        config.minimumSize = QSizeF(320, 240);
        config.showGeometryHint = true;
        config.edgeResize = false;
        // The close handler holds a guarded pointer, as the surface may already be gone when it is
        // called.
        QPointer<ZuvDialogSurface> target(surface);
        auto* frame = new ZuvResizableDialog(surface, config, [session, initialCode, target](QWidget* parent) -> QWidget* {
            auto* dialog = new CenovnikDialog(session, true, initialCode, parent);
            dialog->setCloseHandler([target](std::optional<QVariantMap> chosen) {
                // An invalid QVariant stands for "nothing chosen"; the test after the wait turns
                // it back into no value.
                if (target)
                    target->finish(chosen ? QVariant(*chosen) : QVariant());
            });
            return dialog;
        });
        return frame;
    };
    QPointer<ZuvDialogSurface> surface = showZuvDialog(context, build, options);
    QCoro::Task<QVariant> waiting = zuvDialogResult(surface);
    const QVariant result = co_await std::move(waiting);
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toMap();
}

// Gives other code two ways to open the price list without naming the dialog class: as a modal
// picker, or as a page placed in a given parent, where the caller sets the mode.
ZuvCenovnikOpener cenovnikOpener()
{
    return ZuvCenovnikOpener{
        [](QWidget* context, AppSession session, QString initialCode) {
            return openCenovnikDialog(context, std::move(session), std::move(initialCode));
        },
        [](const AppSession& session, bool selectionMode, const QString& initialCode, QWidget* parent) -> ZuvCenovnikPage {
            auto* dialog = new CenovnikDialog(session, selectionMode, initialCode, parent);
            // The returned function holds a plain pointer, so it must be called while the page
            // still exists.
            return ZuvCenovnikPage{dialog, [dialog](std::function<void(std::optional<QVariantMap>)> onClose) {
                                       dialog->setCloseHandler(std::move(onClose));
                                   }};
        }};
}

} // namespace zuv
