/*
 * Builds a module's menu row: the drop-downs of code lists and reports, and the operator's
 * shortcuts beside them. load() fetches the shortcut rows, the code-list rights and the firm's own
 * lists, and rebuild() then makes the controls anew from those members. menus() is the source of
 * the entries; actions() flattens it into the table by id that shortcuts, editing and opening
 * share. A choice ends in activate(), an edit in saveRows(), which keeps the new rows only once
 * the server has accepted them.
 */
#include "app/desktop/zuv_module_menu.h"

#include "app/desktop/app_appearance_controller.h"
#include "app/desktop/app_appearance_theme.h"
#include "app/desktop/zuv_dictionary_access.h"

#include "app/server/module_ui_client.h"
#include "platform/zuv_async.h"
#include "app/server/zuv_global_variables.h"
#include "platform/app_error.h"
#include "ui/widgets/zuv_drop_down_button.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_module_page.h"
#include "app/desktop/zuv_module_settings.h"
#include "ui/desktop/zuv_navigation_registry.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "app/desktop/zuv_user_dictionaries.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_icon.h"
#include "ui/widgets/zuv_icon_outline.h"
#include "ui/widgets/zuv_design_font.h"

#include <QFrame>
#include <QHash>
#include <QScrollArea>
#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include <qcoro/qcorofuture.h>

namespace zuv {

namespace {

// Failure texts never carry a runtime's own prefix.
QString withoutExceptionPrefix(QString text)
{
    // The prefix is 11 characters long with its colon and space, so "Exception: abc" becomes
    // "abc". It is cut once, and only at the start.
    if (text.startsWith(QLatin1String("Exception: ")))
        text.remove(0, 11);
    return text;
}

// A row of controls that scrolls sideways when they need more than its width; it takes no focus
// itself, so Tab goes from control to control.
QScrollArea* sidewaysRow(const QString& name, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(name);
    scroll->setFrameShape(QFrame::NoFrame);
    // The row fills the area while there is room; once its controls need more than that width it
    // keeps their size and the horizontal bar appears.
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    auto* row = new QWidget(scroll);
    row->setAutoFillBackground(false);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // The layout is set before setWidget(), as QScrollArea requires for the row to show. rebuild()
    // takes this layout back as a QHBoxLayout by static_cast, so its type must not change here
    // alone.
    scroll->setWidget(row);
    return scroll;
}

// An AppError gives its own message; any other exception gives what(), read as UTF-8. The pointer
// form of dynamic_cast yields null for those others instead of throwing.
QString failureText(const std::exception& error)
{
    const auto* app = dynamic_cast<const AppError*>(&error);
    return withoutExceptionPrefix(app ? app->message() : QString::fromUtf8(error.what()));
}

bool isEnterKey(const QKeyEvent* key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

// Makes an entry without children. With no builder the entry still appears, but rebuild() marks it
// as in preparation and disables it. The tooltip is the long text that the drop-down shows, the
// label the short one under a shortcut's icon.
ZuvMenuAction leaf(const char* id, const char* tooltip, const char* label, const char* icon,
                   std::function<QWidget*(QWidget*)> builder = {})
{
    return {QString::fromUtf8(id), QString::fromUtf8(tooltip), QString::fromUtf8(label), QString::fromUtf8(icon),
            std::move(builder), {}};
}

// Walks the entries depth first and keeps their order. An entry with children is only a heading:
// it is left out itself, so its id does not get into the table of actions() and a shortcut cannot
// open it.
void collectLeaves(const QList<ZuvMenuAction>& entries, QList<ZuvMenuAction>& out)
{
    for (const ZuvMenuAction& entry : entries) {
        if (entry.children.isEmpty())
            out.append(entry);
        else
            collectLeaves(entry.children, out);
    }
}

} // namespace

QJsonObject ZuvBarRow::toJson() const
{
    return {{"action", action}, {"label", label}, {"icon", icon}, {"tooltip", tooltip}};
}

ZuvBarRow ZuvBarRow::fromJson(const QJsonObject& object)
{
    // Each member is checked, also one this row does not use: {"action": "sif.roba", "place": 3}
    // throws because of the number. An absent member passes and becomes empty text. load() catches
    // the error and shows it.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            throw AppError(QStringLiteral("Neispravan odgovor servera: vrednost trake nije tekst."));
    }
    return {object.value(QLatin1String("action")).toString(), object.value(QLatin1String("label")).toString(),
            object.value(QLatin1String("icon")).toString(), object.value(QLatin1String("tooltip")).toString()};
}

// Anything but "rob" is treated as "fin", so the rest of the class has only two modules to tell
// apart. The abort flag is shared because it is also handed to the requests, which may still be
// running when the menu is gone. The constructor does not call load(): until that runs, the row
// has its drop-downs but no shortcuts.
ZuvModuleMenu::ZuvModuleMenu(ZuvDesktopSession session, QString module, ZuvModuleMenuOptions options, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_module(module == QLatin1String("rob") ? module : QStringLiteral("fin"))
    , m_options(std::move(options))
    , m_abort(std::make_shared<std::atomic_bool>(false))
{
    setObjectName(QStringLiteral("zuvModuleMenu"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 0, 4, 0);
    column->setSpacing(0);
    m_barRow = new QWidget(this);
    m_barRow->setObjectName(QStringLiteral("zuvModuleMenuRow"));
    m_barRow->setFixedHeight(barRowHeight());
    m_bar = new QHBoxLayout(m_barRow);
    m_bar->setContentsMargins(0, 0, 0, 0);
    m_bar->setSpacing(0);
    column->addWidget(m_barRow);
    m_messageLabel = new QLabel(this);
    m_messageLabel->setObjectName(QStringLiteral("zuvModuleMenuMessage"));
    m_messageLabel->setStyleSheet(QStringLiteral("color: #b3261e;"));
    m_messageLabel->setWordWrap(true);
    m_messageLabel->hide();
    column->addWidget(m_messageLabel);
    auto* divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("zuvModuleMenuDivider"));
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet(QStringLiteral("color: #dde1e8;"));
    column->addWidget(divider);
    rebuild();
    // Comes last and takes the present counters as its starting point, so only changes made after
    // this first build lead to another one.
    watchChanges();
}

int ZuvModuleMenu::barRowHeight()
{
    // 58, grown by what a 14-point text grows under the operator's text scale, by at most 60.
    const double scale = AppAppearanceTheme::textScale(AppAppearanceController::instance());
    // A scale of 1.5 gives 14 * 1.5 - 14 = 7 and so a height of 65. A scale below 1 gives a
    // negative growth, which the clamp lifts to 0, so the row is never lower than 58.
    return 58 + int(std::lround(std::clamp(14 * scale - 14, 0.0, 60.0)));
}

void ZuvModuleMenu::fitMenus()
{
    if (!m_menuScroll)
        return;
    const int wanted = m_menuScroll->widget()->sizeHint().width();
    // In a row 1000 wide, menus that want 800 get 650 and scroll, while menus that want 400 get
    // their 400. Without a width yet there is no share to work out, so the menus get what they
    // want.
    const int room = m_barRow->width() > 0 ? int(m_barRow->width() * 0.65) : wanted;
    m_menuScroll->setFixedWidth(std::max(0, std::min(wanted, room)));
}

void ZuvModuleMenu::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The share of the drop-downs is set as a fixed width, not as a stretch, so it has to be
    // worked out again whenever the width changes.
    fitMenus();
}

QIcon zuvMenuIcon(const QString& key, bool starForUnknown)
{
    // Known means listed in iconKeys(). With starForUnknown an unlisted key, such as one from a
    // stored row, becomes the star, so a shortcut still has a picture; without it a drop-down
    // entry simply has no icon.
    const bool known = ZuvModuleMenu::iconKeys().contains(key);
    if (!known && !starForUnknown)
        return {};
    // The stored keys name what the icon shows; each is a glyph of the program's set, outlined but
    // for the bar chart and the sliders.
    static const QHash<QString, ZuvIcon> glyphs = {
        {QStringLiteral("warehouse"), zuvOutlined(ZuvIcon::Warehouse)}, {QStringLiteral("people"), zuvOutlined(ZuvIcon::People)},
        {QStringLiteral("goods"), zuvOutlined(ZuvIcon::Box)},           {QStringLiteral("account"), zuvOutlined(ZuvIcon::Bank)},
        {QStringLiteral("card"), zuvOutlined(ZuvIcon::ReceiptLong)},    {QStringLiteral("chart"), ZuvIcon::Chart},
        {QStringLiteral("money"), zuvOutlined(ZuvIcon::Wallet)},        {QStringLiteral("groups"), zuvOutlined(ZuvIcon::Groups)},
        {QStringLiteral("settings"), zuvOutlined(ZuvIcon::Settings)},   {QStringLiteral("fields"), ZuvIcon::Tune},
        {QStringLiteral("header"), zuvOutlined(ZuvIcon::ViewAgenda)},   {QStringLiteral("switch"), zuvOutlined(ZuvIcon::ToggleOn)},
        {QStringLiteral("report"), zuvOutlined(ZuvIcon::Description)},  {QStringLiteral("star"), ZuvIcon::StarBorder},
    };
    // The second fallback serves a key that iconKeys() lists but the table above lacks. A new key
    // needs an entry in both places, or it shows as a star.
    return zuvIcon(glyphs.value(known ? key : QStringLiteral("star"), ZuvIcon::StarBorder));
}

void ZuvModuleMenu::watchChanges()
{
    // The firm's global settings and INI settings tell their changes by counters; the menu looks
    // at them while it exists. A new VAT status redraws it, new INI labels reload it.
    m_globalCounter = ZuvGlobalVariables::changeCounter();
    // Without a counter function the value stays 0 and the timer leaves the INI settings out.
    m_iniCounter = m_options.iniChangeCounter ? m_options.iniChangeCounter() : 0;
    // An open drop-down is not pulled away from under the pointer; the redraw waits for it.
    const auto followGlobals = [this] {
        const int global = ZuvGlobalVariables::changeCounter();
        // The stored counter is left as it is while a drop-down is open. The difference is then
        // still there at a later timer tick, so the redraw is put off and not lost.
        if (global != m_globalCounter && !menuShown()) {
            m_globalCounter = global;
            rebuild();
        }
    };
    // A change of the global settings redraws the menu as it is told; the timer catches one that
    // came while a drop-down was open.
    connect(&ZuvGlobalVariableChanges::instance(), &ZuvGlobalVariableChanges::changed, this, followGlobals);
    m_changes = new QTimer(this);
    m_changes->setInterval(250);
    connect(m_changes, &QTimer::timeout, this, [this, followGlobals] {
        if (m_options.iniChangeCounter) {
            const int ini = m_options.iniChangeCounter();
            // The counter is stored before load() starts, so one change leads to one load. load()
            // rebuilds the menu itself; a change of the global settings found at the same tick
            // waits for the next one, 250 ms later.
            if (ini != m_iniCounter) {
                m_iniCounter = ini;
                load();
                return;
            }
        }
        followGlobals();
    });
    m_changes->start();
}

bool ZuvModuleMenu::menuShown() const
{
    // m_menus holds the submenus too, since rebuild() appends each menu it makes, at whatever
    // depth.
    return std::any_of(m_menus.begin(), m_menus.end(), [](const QMenu* menu) { return menu && menu->isVisible(); });
}

std::optional<int> ZuvModuleMenu::pdvStatus() const
{
    const std::optional<QVariantMap> globals = ZuvGlobalVariables::read(zuvGlobalVariablesKey(m_session));
    if (!globals || !globals->contains(QStringLiteral("GZ_BR_PPP")))
        return std::nullopt;
    // toInt() gives 0 for text it cannot read, and 0 is the very status that closes the PDV entry;
    // ok keeps the two apart. The text " 0 " gives status 0, while an empty text gives no status.
    bool ok = false;
    const int status = globals->value(QStringLiteral("GZ_BR_PPP")).toString().trimmed().toInt(&ok);
    return ok ? std::optional<int>(status) : std::nullopt;
}

QString ZuvModuleMenu::pdvTip(std::optional<int> status)
{
    // An absent status is equal to no number, so it falls through to the last text, together with
    // 2 and the other values not named here.
    if (status == 0)
        return QStringLiteral("Nije učesnik PDV-a");
    if (status == 1)
        return QStringLiteral("Mesečni obveznik");
    if (status == 3)
        return QStringLiteral("Kvartalni obveznik");
    return QStringLiteral("PDV status će biti proveren pri otvaranju");
}

bool ZuvModuleMenu::pdvRefused(const QString& id) const
{
    // Only a status known to be 0 refuses; while no status can be read the entry stays open.
    return id == QLatin1String("fin.pdv") && pdvStatus() == 0;
}

QString ZuvModuleMenu::bubble(const QString& id, const QString& tooltip) const
{
    // The status goes into the text when the controls are built, which is one reason why a change
    // of the global settings has to rebuild them.
    if (id == QLatin1String("fin.pdv"))
        return tooltip + u'\n' + pdvTip(pdvStatus());
    return tooltip;
}

ZuvModuleMenu::~ZuvModuleMenu()
{
    // Requests still under way are abandoned; their coroutines see the menu gone and stop.
    m_abort->store(true);
}

server::ModuleUiClient ZuvModuleMenu::client() const
{
    return server::ModuleUiClient(zuvWithoutTrailingSlashes(m_session.workServerUrl), m_session.firmId, m_session.posGod,
                                  m_session.bearerToken());
}

// Waits for a reply and returns its JSON object, or throws an AppError with a text for the
// operator. It uses nothing but its parameters, so it can still finish after the menu has gone.
// barReply picks the error text: the server's own detail for requests about the bar, one fixed
// sentence for the rights.
QCoro::Task<QJsonObject> ZuvModuleMenu::request(QFuture<server::HttpResponse> sending, bool barReply)
{
    const server::HttpResponse reply = co_await sending;
    const int status = reply.status;
    const QByteArray bytes = reply.body;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (status != 200) {
        if (!barReply)
            throw AppError(QStringLiteral("Prava šifarnika nisu učitana."));
        const QJsonValue detail = document.object().value(QLatin1String("detail"));
        // A detail that is text is shown as it stands. Another value is wrapped in an array,
        // because a QJsonDocument holds only an object or an array at its top: {"a": 1} is shown
        // as a list with that object in it. With no detail the text is the bare status, such as
        // "HTTP 503".
        if (error.error == QJsonParseError::NoError && !detail.isUndefined() && !detail.isNull())
            throw AppError(detail.isString() ? detail.toString() : QString::fromUtf8(QJsonDocument(QJsonArray{detail}).toJson()));
        throw AppError(QStringLiteral("HTTP %1").arg(status));
    }
    // A 200 reply that does not parse, or whose top value is an array, counts as a failure too, so
    // callers can read members without checking the shape first.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw AppError(QStringLiteral("Neispravan odgovor servera."));
    co_return document.object();
}

// Reads the bar, then the rights, then the firm's own lists, and only then replaces the members.
// Each call takes a new generation number: when load 2 starts while load 1 is waiting, load 1
// finds 1 != 2 after its rights reply and leaves, so an older answer cannot overwrite a newer one.
// m_loading then stays true until load 2 ends.
QCoro::Task<void> ZuvModuleMenu::load()
{
    // The menu may be deleted during any of the waits, so self is tested after each co_await
    // before a member is used.
    QPointer<ZuvModuleMenu> self(this);
    const int generation = ++m_generation;
    m_loading = true;
    // A message left by an earlier failure makes refuseEdit() turn edits down; clearing it here
    // lets them through again once this load has succeeded.
    m_message.clear();
    rebuild();
    try {
        // Every request has its own limit, the rights too, so a stalled server cannot hold the menu.
        QCoro::Task<QJsonObject> reading = request(client().bar(m_module, m_options.requestTimeoutMs, m_abort), true);
        const QJsonObject bar = co_await reading;
        if (!self)
            co_return;
        // Told before the rights and the lists have arrived, and also by a load that a newer one
        // has overtaken, since up to here only the menu's existence is tested.
        emit barReceived();
        QCoro::Task<QJsonObject> asking = request(client().codeListRights(m_options.requestTimeoutMs, m_abort), false);
        const QJsonObject rights = co_await asking;
        if (!self || generation != m_generation)
            co_return; // a newer load took over; this result is stale
        QList<std::pair<QString, QString>> dictionaries;
        if (m_options.userDictionaries) {
            dictionaries = m_options.userDictionaries();
        } else {
            // The firm's own code lists are named in its ZUV.INI.
            const ZuvDesktopSession session = m_session;
            // The function below captures copies of the session and the module instead of the
            // menu, which may be deleted before the reading is done.
            const QString module = m_module;
            QFuture<QList<std::pair<QString, QString>>> labels =
                runAsync([session, module] { return ZuvUserDictionaries::load(session).labels(module); });
            dictionaries = co_await labels;
            if (!self || generation != m_generation)
                co_return;
        }
        QList<ZuvBarRow> rows;
        const QJsonValue replyRows = bar.value(QLatin1String("rows"));
        // Set ahead of defaultRows(), which reaches m_dictionaries through actions() and menus().
        m_dictionaries = dictionaries;
        // An empty array is kept as a bar without shortcuts; only a reply with no array gets the
        // default ones. A row that fromJson() refuses throws before the rights, the revision and
        // the rows are replaced, so these three stay as they were.
        if (replyRows.isArray()) {
            for (const QJsonValue& row : replyRows.toArray())
                rows.append(ZuvBarRow::fromJson(row.toObject()));
        } else {
            rows = defaultRows();
        }
        m_permissions = rights;
        const QJsonValue revision = bar.value(QLatin1String("revision"));
        // The revision may come as text or as a number and is kept as text: 12 becomes "12".
        // Seventeen significant digits carry a double without loss. An absent or null revision
        // gives empty text.
        m_revision = revision.isUndefined() || revision.isNull()
                         ? QString()
                         : (revision.isString() ? revision.toString() : QString::number(revision.toDouble(), 'g', 17));
        m_rows = rows;
    } catch (const std::exception& error) {
        if (!self || generation != m_generation)
            co_return;
        // The text shows under the row and, while it stands, makes refuseEdit() turn edits down.
        // The shortcuts that were there before the failed load stay on the bar.
        m_message = QStringLiteral("Traka nije učitana: ") + failureText(error);
    }
    if (self && generation == m_generation) {
        m_loading = false;
        rebuild();
    }
}

// Sends the whole bar and not just the one change, together with the revision read last. The
// caller hands over an edited copy, and m_rows takes it only after the server's reply, so a
// refused save leaves the bar as it was. False stands for a refusal and also for a menu deleted
// meanwhile.
QCoro::Task<bool> ZuvModuleMenu::saveRows(QList<ZuvBarRow> rows)
{
    QPointer<ZuvModuleMenu> self(this);
    m_saving = true;
    // Rebuilt at once, so that the shortcuts are disabled while the save is under way.
    rebuild();
    QJsonArray list;
    for (const ZuvBarRow& row : rows)
        list.append(row.toJson());
    bool saved = false;
    QString failure;
    try {
        const QByteArray body = QJsonDocument(QJsonObject{{"revision", m_revision}, {"rows", list}}).toJson(QJsonDocument::Compact);
        QCoro::Task<QJsonObject> saving
            = request(client().saveBar(m_module, body, m_options.requestTimeoutMs, m_abort), true);
        const QJsonObject reply = co_await saving;
        if (!self)
            co_return false;
        m_rows = rows;
        const QJsonValue revision = reply.value(QLatin1String("revision"));
        // The revision in the reply replaces the one just sent and goes out with the next save. A
        // reply that has neither text nor a number there leaves it empty.
        m_revision = revision.isString() ? revision.toString()
                                         : (revision.isDouble() ? QString::number(revision.toDouble(), 'g', 17) : QString());
        m_message.clear();
        saved = true;
    } catch (const AppError& error) {
        failure = QStringLiteral("Traka nije sačuvana: ") + withoutExceptionPrefix(error.message());
    }
    if (!self)
        co_return false;
    // Cleared before rebuild(), which enables shortcuts only while this is false, and before the
    // failure dialog, so the bar is usable again without waiting for the dialog to be closed.
    m_saving = false;
    rebuild();
    if (!saved) {
        m_notice = failure;
        co_await ZuvConfirmDialog::inform(this, failure);
    }
    co_return saved;
}

// Makes both drop-downs from scratch at each call, out of the module, the options, the firm's own
// lists and the navigation registry. Rights play no part here: rebuild() leaves out what they do
// not open, so actions() also knows the lists that are hidden. The order of the entries is the
// order on the screen.
QList<std::pair<QString, QList<ZuvMenuAction>>> ZuvModuleMenu::menus() const
{
    const bool rob = m_module == QLatin1String("rob");
    const auto dictionary = [this](const QString& name, const QString& title) -> std::function<QWidget*(QWidget*)> {
        if (!m_options.dictionaryPage)
            return {};
        // The page function is copied into the builder, so the builder does not reach back into
        // the menu when it runs later.
        const auto page = m_options.dictionaryPage;
        return [page, name, title](QWidget* parent) { return page(name, title, parent); };
    };
    const auto sif = [&](const char* id, const char* tooltip, const char* label, const char* icon, const char* title) {
        ZuvMenuAction action = leaf(id, tooltip, label, icon);
        // The list's name is the id without its "sif.": "sif.roba" gives "roba". The page gets its
        // title from the last argument, which can be fuller than the label, as "Kontni plan" is
        // beside "Konta".
        action.builder = dictionary(action.action.mid(4), QString::fromUtf8(title));
        return action;
    };
    QList<ZuvMenuAction> codeLists;
    if (!rob)
        codeLists.append(sif("sif.objekti", "Objekti", "Objekti", "warehouse", "Objekti"));
    // A blank label keeps one of the firm's own lists out of the menu. The others get "sif."
    // before their name, so the checks of rights and the opening treat them like the built-in
    // lists.
    for (const auto& [name, label] : m_dictionaries) {
        if (label.trimmed().isEmpty())
            continue;
        ZuvMenuAction action{QStringLiteral("sif.") + name, label, label, QStringLiteral("card"), dictionary(name, label), {}};
        codeLists.append(action);
    }
    codeLists.append(sif("sif.partneri", "Poslovni partneri", "Partneri", "people", "Poslovni partneri"));
    // With "rob" the warehouses are always listed, with "fin" only when the options ask for them.
    if (rob || m_options.showObjects)
        codeLists.append(sif("sif.magacini", "Magacini (OJ)", "Magacini", "warehouse", "Magacini"));
    if (rob) {
        codeLists.append(sif("sif.roba", "Roba / materijal", "Roba", "goods", "Roba / materijal"));
        codeLists.append(sif("sif.grupe", "Grupe robe / materijala", "Grupe", "groups", "Grupe robe / materijala"));
        codeLists.append(sif("sif.tarife", "Tarifni brojevi", "Tarife", "account", "Tarifni brojevi"));
        codeLists.append(sif("sif.amortizacione_grupe", "Amortizacione grupe", "Amortizacione grupe", "groups", "Amortizacione grupe"));
        codeLists.append(sif("sif.poreske_grupe", "Poreske grupe", "Poreske grupe", "groups", "Poreske grupe"));
        codeLists.append(sif("sif.radni_nalozi", "Radni nalozi", "Rad.nal.", "card", "Radni nalozi"));
        codeLists.append(sif("sif.cenovnik", "Cenovnik", "Cenovnik", "card", "Cenovnik"));
    } else {
        codeLists.append(sif("sif.konta", "Kontni plan", "Konta", "account", "Kontni plan"));
        codeLists.append(sif("sif.subanalitika", "Grupe subanalitike", "Subanal.", "groups", "Grupe subanalitike"));
        codeLists.append(sif("sif.standardna", "Standardna dokumenta", "Std.dok.", "card", "Standardna dokumenta"));
        codeLists.append(sif("sif.kurs", "Kursne liste", "Kurs", "money", "Kursne liste"));
        codeLists.append(sif("sif.kamata", "Kamatne liste", "Kamata", "money", "Kamatne liste"));
        codeLists.append(sif("sif.racuni", "Tekući računi", "Tek.rač.", "account", "Tekući računi"));
        codeLists.append(sif("sif.aop", "AOP izveštaji", "AOP", "chart", "AOP izveštaji"));
    }

    // A copy for the builders, which capture it by value because they run when this call's locals
    // are gone. The helper lambdas around them capture by reference and are used only within this
    // call.
    const ZuvDesktopSession session = m_session;
    const auto opens = [&](const QString& id) -> std::function<QWidget*(QWidget*)> {
        const ZuvReportDestination destination = ZuvNavigationRegistry::report(id);
        // A report without a page in the registry gets an empty builder, so its entry is shown
        // disabled instead of opening nothing.
        if (!destination.hasPage())
            return {};
        return [destination, session](QWidget* parent) { return destination.page(session, parent); };
    };
    // Takes the id, short title and icon from the registry. A tooltip passed in replaces the
    // registry's title, as "fin.partner" does to fit under its submenu's heading.
    const auto fromRegistry = [&](const QString& id, const QString& tooltip = {}) {
        const ZuvReportDestination d = ZuvNavigationRegistry::report(id);
        return ZuvMenuAction{d.id, tooltip.isEmpty() ? d.title : tooltip, d.shortTitle, d.icon, opens(id), {}};
    };
    const auto opening = [&](const char* id, const char* tooltip, const char* label, const char* icon) {
        ZuvMenuAction action = leaf(id, tooltip, label, icon);
        action.builder = opens(action.action);
        return action;
    };
    QList<ZuvMenuAction> reports;
    if (rob) {
        for (const ZuvReportDestination& d : ZuvNavigationRegistry::warehouse())
            reports.append(fromRegistry(d.id));
        reports.append(opening("rob.kepu", "KEP knjiga", "KEP", "report"));
        // A heading needs no builder, since its children open the pages. Should the registry give
        // it no children, it counts as a plain entry without a builder and is shown disabled.
        ZuvMenuAction commercial = leaf("rob.commercial", "Komercijalni izveštaji", "Komercijalni", "report");
        for (const ZuvReportDestination& d : ZuvNavigationRegistry::commercial())
            commercial.children.append(fromRegistry(d.id));
        reports.append(commercial);
        ZuvMenuAction production = leaf("rob.production", "Proizvodnja", "Proizvodnja", "report");
        for (const ZuvReportDestination& d : ZuvNavigationRegistry::operational()) {
            // Only part of the operational list belongs here: an id that begins with
            // "rob.production." comes in, any other is passed over.
            if (d.id.startsWith(QLatin1String("rob.production.")))
                production.children.append(fromRegistry(d.id));
        }
        reports.append(production);
        reports.append(opening("rob.search_documents", "Pretraga dokumenata", "Pretraga", "report"));
        reports.append(leaf("rob.other", "Ostali izveštaji", "Ostali", "report"));
    } else {
        reports.append(fromRegistry(QStringLiteral("fin.bilans")));
        reports.append(opening("fin.zlist", "Zaključni list", "Zak.list", "report"));
        reports.append(opening("fin.skart", "Sintetičke kartice", "Sint.kar", "card"));
        reports.append(fromRegistry(QStringLiteral("fin.analitika")));
        ZuvMenuAction partners = leaf("fin.partner_reports", "Kartice poslovnih partnera", "PP izveštaji", "people");
        partners.children = {fromRegistry(QStringLiteral("fin.partner"), QStringLiteral("Analitika na jednom kontu")),
                             opening("fin.pskart", "Stanje na svim kontima", "Stanje", "report"),
                             fromRegistry(QStringLiteral("fin.rekap"), QStringLiteral("Rekapitulacija poslovnih partnera")),
                             opening("fin.p2kn", "Uporedni pregled na dva konta", "Dva konta", "report"),
                             opening("fin.pkomp", "Predlog za kompenzaciju", "Kompenz.", "report"),
                             fromRegistry(QStringLiteral("fin.obaveze")),
                             opening("fin.pro_rocista", "Potraživanja i obaveze po ročištima", "Ročišta", "report"),
                             opening("fin.prnd", "Pregled neplaćenih računa preko n dana", "Neplaćeni", "report"),
                             opening("fin.pkurs", "Kursiranje", "Kursiranje", "money")};
        reports.append(partners);
        reports.append(opening("fin.akurs", "Kursiranje analitičkih konta", "Kursiranje konta", "money"));
        ZuvMenuAction pdv = leaf("fin.pdv", "Obračun PDV-a", "PDV", "report");
        // The PDV page comes from the options and not from the registry. Without that function the
        // entry is disabled whatever the status; with it, a status of 0 still closes it.
        if (m_options.pdvPage)
            pdv.builder = [page = m_options.pdvPage, session](QWidget* parent) { return page(session, parent); };
        reports.append(pdv);
        reports.append(opening("fin.kamate", "Obračun kamate", "Kamata", "money"));
        reports.append(opening("fin.ios", "Izvodi otvorenih stavki (IOS-i)", "IOS", "report"));
        reports.append(opening("fin.pvd", "Pretraga dokumenata", "Pretraga", "report"));
        reports.append(leaf("fin.ostali", "Ostali izveštaji", "Ostali", "report"));
    }
    return {{QStringLiteral("Šifarnici"), codeLists}, {QStringLiteral("Izveštaji"), reports}};
}

// Flattens the drop-downs into a table by id, in which headings of submenus have no place. A
// repeated id keeps the entry inserted last: a firm's own list named "partneri" comes before the
// built-in one in menus(), so the table holds the built-in one.
QMap<QString, ZuvMenuAction> ZuvModuleMenu::actions() const
{
    QList<ZuvMenuAction> all;
    for (const auto& group : menus())
        collectLeaves(group.second, all);
    // These four stand in no drop-down, so in this menu they are reached only through a shortcut
    // row that names them.
    all.append(leaf("tools.global", "Osnovni podaci", "Osn.pod.", "settings"));
    all.append(leaf("tools.fields", "Korisnička polja", "Kor.polja", "fields"));
    all.append(leaf("tools.header", "Zaglavlje dokumenta", "Zaglavlje", "header"));
    all.append(leaf("tools.switches", "Prekidači", "Prekidači", "switch"));
    QMap<QString, ZuvMenuAction> table;
    for (const ZuvMenuAction& action : all)
        table.insert(action.action, action);
    return table;
}

QList<ZuvBarRow> ZuvModuleMenu::defaultRows() const
{
    const QStringList ids = m_module == QLatin1String("rob")
                                ? QStringList{"rob.lager", "rob.kartica", "sif.roba", "sif.partneri"}
                                : QStringList{"fin.bilans", "fin.partner", "fin.analitika", "sif.konta"};
    const QMap<QString, ZuvMenuAction> table = actions();
    QList<ZuvBarRow> rows;
    for (const QString& id : ids) {
        // The texts and the icon are copied from the table, in the order of the row's fields:
        // action, label, icon, tooltip. An id that the table lacks would give empty texts here and
        // a disabled button in rebuild().
        const ZuvMenuAction action = table.value(id);
        rows.append({id, action.label, action.icon, action.tooltip});
    }
    return rows;
}

// Returns true when an edit has to wait and leaves the reason in m_notice for the caller to show.
// A message under the row counts as well as a load or a save under way: after a failed load the
// rows and the revision held here may not be the server's present ones.
bool ZuvModuleMenu::refuseEdit()
{
    if (!(m_loading || m_saving || !m_message.isEmpty()))
        return false;
    m_notice = QStringLiteral("Pre izmene učitajte traku pomoću dugmeta Osveži traku.");
    return true;
}

// The order is that of the buttons in the shortcut dialog. The keys are stored in the rows sent to
// the server, so renaming one here would turn saved shortcuts that use it into stars.
QStringList ZuvModuleMenu::iconKeys()
{
    return {"warehouse", "people", "goods", "account", "card", "chart", "money",
            "groups",    "settings", "fields", "header", "switch", "report", "star"};
}

// Opens the dialog for one shortcut and saves what was chosen. With an index it edits that row.
// Without one it looks for the first row of this action, so adding an action that is already on
// the bar edits its row instead of making a second one. at stays -1 when a row is to be appended.
// True comes back only when the server has taken the change.
QCoro::Task<bool> ZuvModuleMenu::editShortcut(QString id, std::optional<int> index)
{
    if (refuseEdit()) {
        co_await ZuvConfirmDialog::inform(this, m_notice);
        co_return false;
    }
    int at = -1;
    if (index) {
        at = *index >= 0 && *index < m_rows.size() ? *index : -1;
    } else {
        for (int i = 0; i < m_rows.size() && at < 0; ++i) {
            if (m_rows.at(i).action == id)
                at = i;
        }
    }
    const ZuvMenuAction action = actions().value(id);
    struct Choice
    {
        QString label;
        QString tooltip;
        QString icon;
    };
    // Filled by the editors as the user types; the dialog's widgets are gone when it has closed.
    auto choice = std::make_shared<Choice>();
    // An existing row starts from its own texts and icon, which may differ from the action's; a
    // new one starts from the action's.
    if (at >= 0) {
        const ZuvBarRow& row = m_rows.at(at);
        *choice = {row.label, row.tooltip, row.icon};
    } else {
        *choice = {action.label, action.tooltip, action.icon};
    }
    const bool editing = at >= 0;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [&](ZuvDialogSurface* parent) {
        auto* dialog = new ZuvConfirmDialog(parent);
        dialog->setObjectName(QStringLiteral("zuvShortcutDialog"));
        dialog->setTitle(editing ? QStringLiteral("Izmeni prečicu") : QStringLiteral("Dodaj prečicu"));
        auto* box = new QWidget;
        box->setFixedWidth(440);
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new QLabel(action.tooltip.isEmpty() ? id : action.tooltip, box));
        column->addSpacing(12);
        // The fourteen choices wrap to a second line rather than squeeze into the dialog's width.
        ZuvFlowLayout* icons = ZuvFlowLayout::inNewBox(box, 4);
        QWidget* iconBox = icons->parentWidget();
        iconBox->setObjectName(QStringLiteral("zuvShortcutIcons"));
        auto* group = new QButtonGroup(box);
        group->setExclusive(true);
        for (const QString& key : iconKeys()) {
            auto* button = new QToolButton(iconBox);
            button->setObjectName(QStringLiteral("icon:") + key);
            button->setIcon(zuvMenuIcon(key, true));
            button->setIconSize(QSize(22, 22));
            button->setToolTip(key);
            button->setCheckable(true);
            // A stored key outside the list checks no button. It stays in choice, and so in the
            // saved row, unless another icon is picked.
            button->setChecked(key == choice->icon);
            group->addButton(button);
            connect(button, &QToolButton::clicked, box, [choice, key] { choice->icon = key; });
            icons->addWidget(button);
        }
        column->addWidget(iconBox);
        // Each field's name stands above it, so a filled field still says what it holds.
        const auto editor = [&](const char* name, const QString& text, const QString& hint, int length, QString Choice::*into) {
            column->addSpacing(6);
            auto* caption = new QLabel(hint, box);
            caption->setObjectName(QString::fromLatin1(name) + QStringLiteral("Caption"));
            caption->setWordWrap(true);
            QFont small = caption->font();
            small.setPointSizeF(small.pointSizeF() * 0.9);
            caption->setFont(small);
            column->addWidget(caption);
            auto* edit = new QLineEdit(text, box);
            edit->setObjectName(QString::fromLatin1(name));
            edit->setAccessibleName(hint);
            edit->setMaxLength(length);
            caption->setBuddy(edit);
            // into points to a member of Choice, so this one lambda serves both fields. Each
            // change of the text lands in choice, which is read after the dialog has closed.
            connect(edit, &QLineEdit::textChanged, box, [choice, into](const QString& typed) { (*choice).*into = typed; });
            column->addWidget(edit);
            return edit;
        };
        QLineEdit* label = editor("zuvShortcutLabel", choice->label, QStringLiteral("Naziv ispod ikone"), 24, &Choice::label);
        editor("zuvShortcutTooltip", choice->tooltip, QStringLiteral("Tekst balončića (prazno = bez balončića)"), 200,
               &Choice::tooltip);
        dialog->setContent(box);
        dialog->setKeyboardActions(true);
        // Removal is offered only for a row that exists. The value given with each action is the
        // dialog's result: "delete", "save", or an invalid QVariant for cancelling.
        if (editing)
            dialog->addCloseAction(QStringLiteral("Ukloni sa trake"), QStringLiteral("delete"));
        dialog->addCloseAction(QStringLiteral("Odustani"), QVariant());
        dialog->addCloseAction(QStringLiteral("Sačuvaj"), QStringLiteral("save"), ZuvConfirmDialog::ActionStyle::Filled);
        label->setFocus();
        return dialog;
    });
    QPointer<ZuvModuleMenu> self(this);
    const QVariant result = co_await zuvDialogResult(surface);
    // The menu may have gone, or begun another save, while the dialog was open, and cancelling
    // gives an invalid result. In all three cases nothing is sent.
    if (!self || !result.isValid() || m_saving)
        co_return false;
    // Copied now and not before the dialog, because a load may have replaced the rows while it was
    // open. That is also why at is compared with the size again: if it is 3 and only two rows are
    // left, a removal is dropped and a saved shortcut is appended as the third.
    QList<ZuvBarRow> rows = m_rows;
    if (result.toString() == QLatin1String("delete")) {
        if (at >= rows.size())
            co_return false;
        rows.removeAt(at);
    } else {
        const ZuvBarRow row{id, choice->label.trimmed(), choice->icon, choice->tooltip.trimmed()};
        if (at >= 0 && at < rows.size())
            rows[at] = row;
        else
            rows.append(row);
    }
    co_return co_await saveRows(rows);
}

// rebuild() sets this filter on three kinds of control: the menus with their submenus, the
// drop-down buttons and the shortcuts. For menus it handles Ctrl, for drop-down buttons Enter, and
// for shortcuts it only notes whether Ctrl was down. It returns true just where the control must
// not act on the key itself.
bool ZuvModuleMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (auto* menu = qobject_cast<QMenu*>(watched)) {
        // Pressing an entry with Ctrl held makes choosing it add the entry to the bar.
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // Headings of submenus have no object name, so only entries that carry an action id
            // pass this test.
            if (QAction* entry = menu->actionAt(mouse->position().toPoint()); entry && !entry->objectName().isEmpty()) {
                // A press without Ctrl clears the mark as well. Otherwise an earlier press with
                // Ctrl that did not end in a choice would turn this click into adding a shortcut.
                if (mouse->modifiers().testFlag(Qt::ControlModifier))
                    m_ctrlClicked.insert(entry->objectName());
                else
                    m_ctrlClicked.remove(entry->objectName());
            }
        } else if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            QAction* entry = menu->activeAction();
            if (isEnterKey(key) && key->modifiers().testFlag(Qt::ControlModifier) && entry && !entry->menu()
                && !entry->objectName().isEmpty()) {
                if (entry->isEnabled()) {
                    const QString id = entry->objectName();
                    // The key is swallowed below, so the menu does not close by itself. The open
                    // menus, with the parent of a submenu among them, are hidden before the
                    // shortcut dialog comes up.
                    for (QMenu* open : std::as_const(m_menus)) {
                        if (open)
                            open->hide();
                    }
                    activate(id, true);
                }
                // Holds for a disabled entry too: with Ctrl held, Enter does nothing there and is
                // not passed on to the menu as an ordinary choice.
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }
    if (auto* button = qobject_cast<QToolButton*>(watched); button && button->menu() && event->type() == QEvent::KeyPress) {
        // Enter, also with Ctrl, opens a drop-down of the menu bar as the pointer does.
        if (isEnterKey(static_cast<QKeyEvent*>(event))) {
            button->showMenu();
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    // The click that follows tells whether Ctrl was held when the button was pressed.
    if (event->type() == QEvent::MouseButtonPress)
        m_ctrlPress = static_cast<QMouseEvent*>(event)->modifiers().testFlag(Qt::ControlModifier);
    else if (event->type() == QEvent::KeyPress)
        m_ctrlPress = static_cast<QKeyEvent*>(event)->modifiers().testFlag(Qt::ControlModifier);
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<bool> ZuvModuleMenu::moveRow(int index, int step)
{
    if (refuseEdit()) {
        co_await ZuvConfirmDialog::inform(this, m_notice);
        co_return false;
    }
    // With index 2 and step -1 the row goes to place 1. Index 0 with step -1 gives -1 and is
    // turned down without a request, and so is a step past the last row.
    const int to = index + step;
    if (index < 0 || index >= m_rows.size() || to < 0 || to >= m_rows.size())
        co_return false;
    QList<ZuvBarRow> rows = m_rows;
    rows.move(index, to);
    co_return co_await saveRows(rows);
}

// The row is named by its place in m_rows and not by its action, so one of two rows with the same
// action can be removed without touching the other.
QCoro::Task<bool> ZuvModuleMenu::removeRow(int index)
{
    if (refuseEdit()) {
        co_await ZuvConfirmDialog::inform(this, m_notice);
        co_return false;
    }
    if (index < 0 || index >= m_rows.size())
        co_return false;
    QList<ZuvBarRow> rows = m_rows;
    rows.removeAt(index);
    co_return co_await saveRows(rows);
}

// The controls get their enabled state only when they are made, so a change of it means building
// them again.
void ZuvModuleMenu::setEnabledActions(bool enabled)
{
    m_enabled = enabled;
    rebuild();
}

bool ZuvModuleMenu::openShortcut(Qt::Key key)
{
    if (!m_enabled || m_opening)
        return false;
    const QString group = key == Qt::Key_I ? QStringLiteral("Izveštaji") : key == Qt::Key_S ? QStringLiteral("Šifarnici") : QString();
    QToolButton* button = m_menuButtons.value(group);
    if (!button)
        return false;
    for (QToolButton* other : std::as_const(m_menuButtons))
        other->menu()->hide();
    // popup() returns at once, unlike exec(), so the caller gets its answer while the menu is
    // still open. The menu hangs from the button's lower left corner.
    button->menu()->popup(button->mapToGlobal(QPoint(0, button->height())));
    return true;
}

// The index counts the buttons shown and not the rows: when row 1 is hidden for lack of rights,
// barButton(1) is the button of row 2. An index out of range gives null.
QToolButton* ZuvModuleMenu::barButton(int index) const
{
    return m_buttons.value(index);
}

QToolButton* ZuvModuleMenu::menuButton(const QString& group) const
{
    return m_menuButtons.value(group);
}

// Leads from a choice in a drop-down or on the bar to a page. m_opening lets one opening run at a
// time across the waits, so each return after it is set has to clear it again, unless the menu
// itself is gone. The PDV status is asked here too, as it may have changed since the controls were
// built.
QCoro::Task<void> ZuvModuleMenu::activate(QString id, bool addShortcut)
{
    if (!m_enabled || m_opening || m_saving || pdvRefused(id))
        co_return;
    // Branches off before m_opening is set; editShortcut() has its own checks for a load or a save
    // under way.
    if (addShortcut) {
        QCoro::Task<bool> editing = editShortcut(id);
        co_await std::move(editing);
        co_return;
    }
    const ZuvMenuAction action = actions().value(id);
    // mid(6) drops the "tools." part, so "tools.header" asks for the settings named "header".
    // These actions have no builder and must be handled before the test below, which would end the
    // call.
    if (id.startsWith(QLatin1String("tools.")) && !action.builder) {
        if (m_options.openSettings)
            m_options.openSettings(id.mid(6), action.tooltip);
        else
            showZuvModuleSettings(this, m_session, id.mid(6), action.tooltip);
        co_return;
    }
    if (!action.builder)
        co_return;
    QPointer<ZuvModuleMenu> self(this);
    m_opening = true;
    if (id.startsWith(QLatin1String("sif."))) {
        // The menu's own copy of the rights only shapes it; opening asks the session's rights.
        QCoro::Task<bool> checking = zuvCheckDictionaryAccess(this, m_session, id.mid(4), action.tooltip);
        const bool allowed = co_await std::move(checking);
        if (!self)
            co_return;
        if (!allowed) {
            m_opening = false;
            co_return;
        }
    }
    // Stays as constructed when the report takes no context, when the options cannot supply one or
    // when nothing is selected; the page is then asked for with this default.
    ZuvReportContext context;
    if (ZuvNavigationRegistry::isContextReport(id) && m_options.reportContext) {
        QString failure;
        try {
            QCoro::Task<std::optional<ZuvReportContext>> asking = m_options.reportContext();
            const std::optional<ZuvReportContext> selected = co_await std::move(asking);
            if (selected)
                context = *selected;
        } catch (const std::exception& error) {
            failure = failureText(error);
            // Below, an empty failure means success, so an exception without a text is given one
            // here.
            if (failure.isEmpty())
                failure = QStringLiteral("nepoznata greška");
        }
        if (!self)
            co_return;
        if (!failure.isEmpty()) {
            m_opening = false;
            m_message = QStringLiteral("Izvestaj nije otvoren: ") + failure;
            rebuild();
            co_return;
        }
    }
    // A context report starts preset from the selected record when its screen offers that.
    const auto page = [builder = action.builder, id, session = m_session, context](QWidget* parent) {
        // Null means that there is no preset page for this report and context, and the entry's own
        // builder makes the page. The lambda holds copies of what it needs, so it does not depend
        // on this coroutine's frame.
        if (QWidget* preset = zuvContextReportPage(id, session, context, parent))
            return preset;
        return builder(parent);
    };
    ZuvModulePageOptions options;
    options.title = action.tooltip;
    options.workspaceId = ZuvNavigationRegistry::workspaceId(id);
    // The name passed on is the id with ".list" after it: "fin.bilans" becomes "fin.bilans.list".
    showZuvModulePage(this, page, id + QStringLiteral(".list"), m_session, options);
    m_opening = false;
}

// Replaces the controls of the row with new ones made from the present members; there is no
// partial update. A change to the rows, the rights, the firm's lists, the enabled state, the
// saving flag or the message is seen only after this has run. The message label is kept and just
// gets its new text.
void ZuvModuleMenu::rebuild()
{
    const QMap<QString, ZuvMenuAction> table = actions();
    // Rights are asked for code lists only, by the id without "sif."; an id of any other kind
    // passes.
    const auto allowed = [&](const QString& id) {
        return !id.startsWith(QLatin1String("sif.")) || zuvCanOpenDictionary(m_permissions, id.mid(4));
    };
    // Old controls go after the current event: one of them (an open menu) may be delivering it.
    while (QLayoutItem* item = m_bar->takeAt(0)) {
        // Deleting a layout item leaves its widget alone, so the widget is hidden now, to keep it
        // from standing beside the new ones, and deleted on its own. Spacings have no widget and
        // lose only the item.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // Emptied before the new controls are made, so that barButton(), menuButton() and
    // openShortcut() do not reach one that is waiting to be deleted.
    m_buttons.clear();
    m_menuButtons.clear();
    m_menus.clear();
    if (!ZuvWorkspaceScope::active(this)) {
        auto* settings = new QPushButton(m_barRow);
        zuvSetIconOnly(settings, ZuvIcon::Settings, QStringLiteral("Podešavanja"));
        settings->setIconSize(QSize(22, 22));
        settings->setObjectName(QStringLiteral("zuvModuleMenuSettings"));
        settings->setEnabled(m_enabled);
        connect(settings, &QPushButton::clicked, this, [this] {
            if (m_options.openUnifiedSettings) {
                m_options.openUnifiedSettings();
                return;
            }
            // The combined settings of the session, as the module selector opens them, with its
            // supervisor buttons.
            QCoro::Task<void> shown = showZuvUnifiedSettings(this, m_session, zuvUnifiedSettingsHooks(this));
            Q_UNUSED(shown);
        });
        m_bar->addWidget(settings);
        m_bar->addSpacing(4);
    }
    // The drop-downs take at most 65 % of the row and the shortcuts the rest, each scrolling
    // sideways when it needs more.
    m_menuScroll = sidewaysRow(QStringLiteral("zuvModuleMenuMenus"), m_barRow);
    auto* menuRow = static_cast<QHBoxLayout*>(m_menuScroll->widget()->layout());
    for (const auto& [title, entries] : menus()) {
        if (menuRow->count() > 0) {
            auto* between = new QFrame(m_menuScroll->widget());
            between->setFrameShape(QFrame::VLine);
            between->setFrameShadow(QFrame::Plain);
            between->setFixedHeight(24);
            between->setStyleSheet(QStringLiteral("color: #c4c9d2;"));
            menuRow->addWidget(between);
        }
        auto* button = new QToolButton(m_menuScroll->widget());
        button->setObjectName(QStringLiteral("zuvModuleMenu:") + title);
        button->setText(title);
        button->installEventFilter(this);
        // The button owns its menu and the menu its submenus, so deleting the button at the next
        // rebuild removes them all.
        auto* menu = new QMenu(button);
        // The drop-down arrow after the whole title, in place of the style's mark that stood over
        // its last letter.
        zuvMakeDropDownButton(button, menu);
        const auto watch = [this](QMenu* m) {
            // A QMenu does not show the tool tips of its entries unless it is told to, and the PDV
            // status is given in one.
            m->setToolTipsVisible(true);
            m->installEventFilter(this);
            m_menus.append(m);
            return m;
        };
        watch(menu);
        // A std::function, because the lambda calls itself for submenus. It captures by reference
        // and is used only during this pass; the slots it connects hold just the menu and the id.
        const std::function<void(QMenu*, const QList<ZuvMenuAction>&)> fill = [&](QMenu* into, const QList<ZuvMenuAction>& list) {
            for (const ZuvMenuAction& entry : list) {
                if (!entry.children.isEmpty()) {
                    QMenu* sub = watch(into->addMenu(zuvMenuIcon(entry.icon, false), entry.tooltip));
                    fill(sub, entry.children);
                    continue;
                }
                if (!allowed(entry.action))
                    continue;
                // An entry with no page to open stays visible, with "(u pripremi)" after its text,
                // but cannot be chosen. A code list that the rights do not open is left out
                // altogether, by the test above.
                const bool ready = entry.builder || entry.action.startsWith(QLatin1String("tools."));
                QAction* item = into->addAction(zuvMenuIcon(entry.icon, false),
                                                ready ? entry.tooltip : entry.tooltip + QStringLiteral(" (u pripremi)"));
                // The action's id travels as the object name, from which eventFilter() learns
                // which entry was pressed.
                item->setObjectName(entry.action);
                item->setEnabled(m_enabled && ready && !pdvRefused(entry.action));
                item->setToolTip(bubble(entry.action, entry.tooltip));
                const QString id = entry.action;
                connect(item, &QAction::triggered, this, [this, id] {
                    // remove() clears the mark and tells whether it was there, so one press with
                    // Ctrl counts for one choice only.
                    const bool addShortcut = m_ctrlClicked.remove(id);
                    activate(id, addShortcut);
                });
            }
        };
        fill(menu, entries);
        m_menuButtons.insert(title, button);
        menuRow->addWidget(button);
    }
    m_bar->addWidget(m_menuScroll);
    m_bar->addSpacing(8);
    auto* shortcuts = sidewaysRow(QStringLiteral("zuvModuleMenuShortcuts"), m_barRow);
    auto* shortcutRow = static_cast<QHBoxLayout*>(shortcuts->widget()->layout());
    // Type of size 11 where the program's text is 14: it follows the operator's text scale.
    const QFont labelFont = zuvDesignFont(font(), 11);
    for (int rowIndex = 0; rowIndex < m_rows.size(); ++rowIndex) {
        const ZuvBarRow& row = m_rows.at(rowIndex);
        // A row of a list the rights do not open is hidden; a row of no known action stays, disabled.
        if (table.contains(row.action) && !allowed(row.action))
            continue;
        // The icon with its label under it in 11-point type.
        auto* button = new QToolButton(shortcuts->widget());
        button->setIcon(zuvMenuIcon(row.icon, true));
        button->setText(row.label);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        button->setFont(labelFont);
        button->setIconSize(QSize(22, 22));
        // Whole above the row's scroll bar when the shortcuts need more than the width.
        button->setMaximumHeight(barRowHeight() - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, shortcuts));
        button->setObjectName(QStringLiteral("bar:") + row.action);
        const auto it = table.constFind(row.action);
        const bool known = it != table.constEnd();
        // For PDV the bubble carries the status on a second line, so an empty tooltip is filled
        // from the action to give that line a heading. On other shortcuts an empty tooltip means
        // no bubble.
        if (row.action == QLatin1String("fin.pdv"))
            button->setToolTip(bubble(row.action, row.tooltip.isEmpty() && known ? it->tooltip : row.tooltip));
        else
            button->setToolTip(row.tooltip);
        // known has to stand before it->builder: for an unknown action the iterator is the table's
        // end and must not be read.
        button->setEnabled(m_enabled && !m_saving && known && (it->builder || row.action.startsWith(QLatin1String("tools.")))
                           && !pdvRefused(row.action));
        const QString id = row.action;
        button->installEventFilter(this);
        connect(button, &QToolButton::clicked, this, [this, id] {
            // eventFilter() noted Ctrl at the press, which comes before this click. With Ctrl held
            // the click edits the shortcut instead of opening its page.
            if (m_ctrlPress && m_enabled && !m_saving && !m_opening)
                editShortcut(id);
            else
                activate(id);
        });
        // The row's own place: hidden code-list rows make it differ from the button's.
        const int index = rowIndex;
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        // The captured index stays right while this button is on the bar, because each change of
        // m_rows is followed by a rebuild that makes new buttons.
        connect(button, &QWidget::customContextMenuRequested, this, [this, button, index, id, known](const QPoint& at) {
            if (!m_enabled || m_saving)
                return;
            QMenu menu;
            QAction* edit = menu.addAction(QStringLiteral("Izmeni prečicu"));
            // An action this program does not know cannot be edited, only moved or removed.
            if (known)
                connect(edit, &QAction::triggered, this, [this, index, id] { editShortcut(id, index); });
            // The first button cannot move left nor the last right: their entries stay, disabled.
            QAction* left = menu.addAction(QStringLiteral("Pomeri ulevo"));
            left->setEnabled(index > 0);
            connect(left, &QAction::triggered, this, [this, index] { moveRow(index, -1); });
            QAction* right = menu.addAction(QStringLiteral("Pomeri udesno"));
            // The size is read when the menu opens: with four rows, index 3 gives 4 < 4, so the
            // last one cannot move right.
            right->setEnabled(index + 1 < m_rows.size());
            connect(right, &QAction::triggered, this, [this, index] { moveRow(index, 1); });
            connect(menu.addAction(QStringLiteral("Ukloni sa trake")), &QAction::triggered, this, [this, index] { removeRow(index); });
            // exec() runs the chosen slot before it returns, and that slot may already have
            // rebuilt the bar. Nothing after this uses the button.
            menu.exec(button->mapToGlobal(at));
        });
        m_buttons.append(button);
        shortcutRow->addWidget(button);
    }
    // The stretch takes the spare width at the end, so the shortcuts stand together at the left.
    shortcutRow->addStretch(1);
    m_bar->addWidget(shortcuts, 1);
    // Comes after the drop-downs are in place, since their wanted width is read from the size hint
    // of the filled row.
    fitMenus();
    // Laid out now, not at the next pass: the bar is not blank for a moment between its old
    // controls and the new.
    menuRow->activate();
    shortcutRow->activate();
    m_bar->activate();
    m_messageLabel->setText(m_message);
    // Hidden when there is no message, so that the label takes no height between the row and the
    // divider.
    m_messageLabel->setVisible(!m_message.isEmpty());
}

} // namespace zuv
