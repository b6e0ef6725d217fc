/*
 * Shows the start page of the code lists and opens the lists, either stacked over that page, in an
 * inner window of the workspace, or as a picker dialog. The home asks the server for the
 * operator's rights on its first show and builds its tiles from the answer; a clicked tile emits a
 * signal that the module page turns into an opened list. The ways of opening a list meet in
 * zuvDictionaryPage(), which chooses the page by entity and wires up what closing does. The two
 * opener functions at the end wrap the same code for other windows, and the module registers
 * itself through a namespace-level constant.
 */
#include "code_lists/sifarnici_home.h"

#include "app/local_db/sifarnik_rights.h"
#include "app/server/sifarnici_api_client.h"
#include "app/desktop/zuv_module_registry.h"
#include "app/desktop/zuv_native_preview.h"
#include "code_lists/sifarnik_list_rules.h"
#include "code_lists/common/zuv_sifarnik_pickers.h"
#include "platform/app_error.h"
#include "ui/desktop/table_window_preferences.h"
#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_dictionary_layout.h"
#include "ui/desktop/zuv_help_button.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_window_navigator.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/widgets/zuv_busy_page.h"
#include "ui/widgets/zuv_card_button.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_icon.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>

namespace zuv {

namespace {

// One entry of the fixed tile table. The texts are UTF-8 literals and go through fromUtf8() when
// the tile is built; `entity` is the name openRequested carries to the module page.
struct Tile
{
    const char* title;
    const char* subtitle;
    const char* entity;
    bool supervisorOnly;
    ZuvIcon icon;
};
// The tiles stand in this order, and the first one built gets the keyboard in rebuild().
const Tile kTiles[] = {
    {"Magacini", "Pregled magacina i uporedni šifarnik oznaka robe", "magacini", false, ZuvIcon::Warehouse},
    {"Poslovni partneri", "Partneri, poslovnice, NBS provera i uporedni šifarnik robe", "partneri", false, ZuvIcon::People},
    {"Roba", "Šifarnik robe i osnovni podaci artikala", "roba", false, ZuvIcon::Box},
    {"Komercijalisti", "Šifarnik komercijalista", "komercijalisti", true, ZuvIcon::PersonPin},
};

} // namespace

// ---- home ----

SifarniciHome::SifarniciHome(AppSession session, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    auto* title = new QLabel(QStringLiteral("Šifarnici"), this);
    QFont tf = title->font();
    tf.setPointSizeF(tf.pointSizeF() * 1.4);
    tf.setBold(true);
    title->setFont(tf);
    // The home's help: F1 anywhere on it, and the button beside its title.
    setProperty("zuvHelpTopic", QStringLiteral("dictionary:index"));
    setProperty("zuvHelpTitle", QStringLiteral("Šifarnici"));
    m_titleBar = new QWidget(this);
    auto* heading = new QHBoxLayout(m_titleBar);
    heading->setContentsMargins(0, 0, 0, 0);
    // The label was created as a child of the page. Moving it under the bar makes it vanish with
    // the bar when showEvent() hides that.
    title->setParent(m_titleBar);
    heading->addWidget(title, 1);
    heading->addWidget(new ZuvHelpButton(QStringLiteral("dictionary:index"), QStringLiteral("Šifarnici"),
                                         zuvDesktopSession(m_session), m_titleBar));
    layout->addWidget(m_titleBar);
    auto* firm = new QLabel(m_session.displayFirmName(), this);
    QFont ff = firm->font();
    ff.setPointSizeF(ff.pointSizeF() * 1.25);
    firm->setFont(ff);
    firm->setAlignment(Qt::AlignCenter);
    layout->addWidget(firm);
    auto* year = new QLabel(QStringLiteral("Firma: ") + m_session.firmId() + QStringLiteral("   Godina: ")
                                + m_session.displayPosGod(),
                            this);
    year->setAlignment(Qt::AlignCenter);
    layout->addWidget(year);
    m_errorLabel = new QLabel(this);
    m_errorLabel->setStyleSheet(QStringLiteral("color: #c62828;"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setVisible(false);
    layout->addWidget(m_errorLabel);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_tileBox = new QWidget(scroll);
    new QVBoxLayout(m_tileBox);
    scroll->setWidget(m_tileBox);
    layout->addWidget(scroll, 1);
    m_footnote = new QLabel(this);
    QFont nf = zuvDesignFont(m_footnote->font(), 12);
    nf.setItalic(true);
    m_footnote->setFont(nf);
    m_footnote->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_footnote);
    // m_loading starts as true, so this first build shows the busy page, before a request has been
    // sent.
    rebuild();
}

// The workspace is looked up at every show rather than in the constructor, because a widget can
// get another parent after it is built. m_started keeps a second show from asking for the rights
// again.
void SifarniciHome::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_titleBar->setVisible(!ZuvWorkspaceScope::active(this));
    if (!m_started) {
        m_started = true;
        loadRights();
    }
}

void SifarniciHome::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        emit closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Asks for the operator's rights and rebuilds the tiles from the reply. The home can be deleted
// while the request runs, so after the wait its members are reached only when `self` is still set.
// A failure leaves m_rights as it was: on a first load that is an empty object, so the error
// appears above the tiles, the supervisor's tile is left out and the footnote is the read-only
// one.
QCoro::Task<> SifarniciHome::loadRights()
{
    QPointer<SifarniciHome> self(this);
    m_loading = true;
    m_error.clear();
    rebuild();
    try {
        const server::SifarniciApiClient api(m_session.displayWorkServerUrl());
        QFuture<QJsonObject> asking =
            api.sifarniciPermissions(m_session.firmId(), m_session.displayPosGod(), m_session.bearerToken());
        co_await asking;
        const QJsonObject rights = asking.result();
        if (self)
            m_rights = rights;
    } catch (const std::exception& e) {
        if (self) {
            const auto* app = dynamic_cast<const AppError*>(&e);
            m_error = SifarnikListRules::cleanError(app ? app->message() : QString::fromUtf8(e.what()));
        }
    }
    if (self) {
        m_loading = false;
        rebuild();
    }
}

QString SifarniciHome::errorText() const
{
    return m_error;
}

QString SifarniciHome::footnote() const
{
    return m_footnote->text();
}

// Gives null for a title that has no tile at the moment: while the rights load there are none, and
// "Komercijalisti" is missing for an operator who is not a supervisor.
QPushButton* SifarniciHome::tile(const QString& title) const
{
    for (QPushButton* t : m_tiles) {
        if (t->property("zuvTileTitle").toString() == title)
            return t;
    }
    return nullptr;
}

// Throws the page's body away and builds it anew from m_loading, m_error and m_rights. The
// constructor calls it once and loadRights() twice, first for the busy page and then for the
// tiles, so it must leave nothing behind from the previous state.
void SifarniciHome::rebuild()
{
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
    // Compared with a JSON true, so a missing key, the number 1 or the text "true" all give the
    // read-only footnote.
    m_footnote->setText(m_rights.value(QStringLiteral("direct_zuv")) == QJsonValue(true)
                            ? QStringLiteral("Izmene su dozvoljene prema privilegijama operatera.")
                            : QStringLiteral("Pregled je dostupan. Izmene su dozvoljene samo u NUVEX firma-godina bazi."));
    // The proxy may be one of the tiles deleted on the next line, so it is cleared first.
    setFocusProxy(nullptr);
    qDeleteAll(m_tiles);
    m_tiles.clear();
    auto* layout = static_cast<QVBoxLayout*>(m_tileBox->layout());
    // takeAt() hands over the layout item, not the widget in it. The items are freed here; the
    // tiles were deleted above and a busy page is deleted below.
    while (QLayoutItem* item = layout->takeAt(0))
        delete item;
    if (m_loading) {
        // The body while the rights load: the busy circle, centred.
        for (ZuvBusyPage* old : m_tileBox->findChildren<ZuvBusyPage*>())
            delete old;
        auto* busy = new ZuvBusyPage(m_tileBox);
        busy->indicator()->setObjectName(QStringLiteral("loading"));
        layout->addWidget(busy, 1);
        busy->start();
        return;
    }
    for (ZuvBusyPage* old : m_tileBox->findChildren<ZuvBusyPage*>())
        delete old;
    // Without a reply m_rights has no such key, which counts as not being a supervisor.
    const bool supervisor = m_rights.value(QStringLiteral("is_supervisor")) == QJsonValue(true);
    for (const Tile& t : kTiles) {
        if (t.supervisorOnly && !supervisor)
            continue;
        const QString title = QString::fromUtf8(t.title);
        auto* button = new ZuvCardButton(zuvIcon(t.icon), title, QString::fromUtf8(t.subtitle), m_tileBox);
        button->setProperty("zuvTileTitle", title);
        button->setMinimumHeight(64);
        const QString entity = QString::fromUtf8(t.entity);
        connect(button, &QPushButton::clicked, this, [this, button, entity, title] {
            // The list that opens gives the keyboard back to its tile when it closes.
            setFocusProxy(button);
            emit openRequested(entity, title);
        });
        layout->addWidget(button);
        m_tiles.append(button);
    }
    layout->addStretch();
    // Giving the focus to the home passes it to the first tile until a click makes the clicked
    // tile the proxy.
    setFocusProxy(m_tiles.isEmpty() ? nullptr : m_tiles.first());
    if (m_tiles.isEmpty())
        return;
    // Shown at once: a tile the layout would show later only notes the focus for then, and any
    // focus change before that moment (the window's own first control) drops the note, leaving
    // the keyboard nowhere.
    for (QPushButton* t : std::as_const(m_tiles))
        t->show();
    m_tiles.first()->setFocus(Qt::OtherFocusReason);
}

// ---- module page ----

SifarniciPage::SifarniciPage(AppSession session, bool exitOnBack, QWidget* parent)
    : QStackedWidget(parent)
    , m_session(std::move(session))
{
    m_home = new SifarniciHome(m_session, this);
    addWidget(m_home);
    connect(m_home, &SifarniciHome::openRequested, this, [this](const QString& entity, const QString& title) { open(entity, title); });
    // Esc on the home goes back: the selector opened this page over itself (or as a window of its
    // own) and comes back when it closes.
    Q_UNUSED(exitOnBack);
    // The signal goes out before close(), so a listener hears of it while the page is still open.
    connect(m_home, &SifarniciHome::closeRequested, this, [this] {
        emit closed();
        close();
    });
}

// Null while the home is on top, and also when the page on top is of another type, such as one
// supplied for a financial list.
SifarnikListPage* SifarniciPage::currentList() const
{
    return qobject_cast<SifarnikListPage*>(currentWidget());
}

// Inside a workspace that can open pages the request is passed on and null comes back, as nothing
// was stacked here. Otherwise the new page is stacked and shown; the result is null here too when
// that page is not a SifarnikListPage, so null does not mean that nothing opened.
SifarnikListPage* SifarniciPage::open(const QString& entity, const QString& title)
{
    if (ZuvWorkspaceScope* scope = ZuvWorkspaceScope::maybeOf(this); scope && scope->openPage) {
        // The builder gets copies of the session and texts instead of `this`, so it does not
        // depend on this page still existing when it runs.
        const AppSession session = m_session;
        const ZuvModuleRegistry::DictionaryPageBuilder build = sifarniciDictionaryPageBuilder();
        scope->openPage(QStringLiteral("dictionary:") + entity, title,
                        [build, entity, session, title](QWidget* parent) { return build(entity, session, title, parent); });
        return nullptr;
    }
    QWidget* page = zuvDictionaryPage(entity, m_session, title, {}, this);
    auto* list = qobject_cast<SifarnikListPage*>(page);
    addWidget(page);
    setCurrentWidget(page);
    return list;
}

// ---- factory and picker ----

namespace {

// A page stacked in the module (or an inner window): closing removes it and shows what was under
// it; a page of its own (a module's menu, a restored inner window) closes its window.
void closeDictionaryPage(QPointer<QWidget> page)
{
    if (!page)
        return;
    // A QStackedWidget becomes the parent of the pages added to it, so the parent tells a stacked
    // page from one with a window of its own.
    if (auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget())) {
        stack->removeWidget(page);
        if (stack->currentWidget())
            stack->currentWidget()->setFocus();
        // removeWidget() takes the page off the stack without deleting it. The deletion is
        // deferred because the close handler that leads here may be running inside the page's own
        // code.
        page->deleteLater();
        return;
    }
    zuvClosePage(page);
}

} // namespace

// Chooses among three pages: the financial one, the price list one and this module's own list. The
// first two need an opener from the dialogs of the window holding `parent`; when that is missing
// the call falls through to the list page. A parent code marks a child list, which is not treated
// as financial. A caller's onClose replaces the default closing, which removes the page or closes
// its window.
QWidget* zuvDictionaryPage(const QString& entity, const AppSession& session, const QString& title, SifarnikPageSetup setup,
                           QWidget* parent)
{
    // The financial lists and the price lists have pages of their own, from the modules above this
    // one that the window holding the page was given.
    const bool financialList = zuvIsFinancialDictionary(entity) && setup.parentCode.isEmpty();
    const ZuvCodeListDialogs* dialogs = financialList || entity == u"cenovnik" ? zuvWindowCodeListDialogs(parent) : nullptr;
    // The financial lists' page is built from their table of entities.
    const ZuvFinancialDictionaryOpener financial = financialList && dialogs ? dialogs->financial : ZuvFinancialDictionaryOpener{};
    if (financial.page) {
        ZuvFinancialPageRequest request;
        request.entity = entity;
        request.title = title;
        request.selectionMode = setup.selectionMode;
        request.initialCode = setup.initialCode;
        request.allowedCodes = setup.allowedCodes;
        request.onClose = setup.onClose;
        return financial.page(session, std::move(request), parent);
    }
    // The price lists' screen is the tools module's.
    const ZuvCenovnikOpener priceList = entity == u"cenovnik" && dialogs ? dialogs->priceList : ZuvCenovnikOpener{};
    if (priceList.page) {
        const ZuvCenovnikPage built = priceList.page(session, setup.selectionMode, setup.initialCode, parent);
        if (setup.onClose) {
            built.setCloseHandler(setup.onClose);
        } else {
            // The handler is stored by the page it closes, so it holds a guarded pointer and not a
            // reference that could outlive the page.
            QPointer<QWidget> guard(built.widget);
            built.setCloseHandler([guard](std::optional<QVariantMap>) { closeDictionaryPage(guard); });
        }
        return built.widget;
    }
    SifarnikListPage::Options options;
    options.parentCode = setup.parentCode;
    options.allowedCodes = setup.allowedCodes;
    options.selectionMode = setup.selectionMode;
    options.initialCode = setup.initialCode;
    options.pickerWindowPrepared = setup.pickerWindowPrepared;
    options.embedded = setup.embedded;
    options.repository = setup.repository;
    options.priceLoader = setup.priceLoader;
    auto* page = new SifarnikListPage(session, entity, title, options, parent);
    if (setup.onClose) {
        page->setCloseHandler(setup.onClose);
    } else {
        QPointer<QWidget> guard(page);
        page->setCloseHandler([guard](std::optional<QVariantMap>) { closeDictionaryPage(guard); });
    }
    return page;
}

// Checks the right to the list before showing anything, then waits for the dialog. The arguments
// are taken by value because a coroutine goes on after the caller's own expressions are gone.
QCoro::Task<std::optional<QVariantMap>> openSifarnikListPicker(QWidget* context, QString entity, AppSession session,
                                                              QString title, std::optional<QSet<QString>> allowedCodes,
                                                              QString initialCode, std::optional<SifarnikRepository> repository,
                                                              ZuvPriceLoader priceLoader)
{
    QPointer<QWidget> caller(context);
    bool allowed = false;
    try {
        QFuture<bool> access = SifarnikRights::checkAccess(session, entity);
        co_await access;
        allowed = access.result();
    } catch (const std::exception&) {
        // A rights check that fails counts as a refusal, so the picker stays closed and the caller
        // gets nothing.
        allowed = false;
    }
    if (!allowed || !caller)
        co_return std::nullopt;
    ZuvResizableDialogConfig config;
    config.session = zuvDesktopSession(session);
    const QString plainPicker = QStringLiteral("sifarnik.") + entity + QStringLiteral(".picker");
    // A picker with prices remembers its own size: it is wider by the price column.
    config.geometryId = plainPicker + (priceLoader ? QStringLiteral(".price") : QString());
    const QString legacyWidth = QStringLiteral("sifarnici.picker.size.") + entity + QStringLiteral(".w");
    const QString legacyHeight = QStringLiteral("sifarnici.picker.size.") + entity + QStringLiteral(".h");
    // The legacy keys hold the plain picker's size, so only the plain picker is given them.
    if (!priceLoader) {
        config.legacyWidthKey = legacyWidth;
        config.legacyHeightKey = legacyHeight;
    }
    // The first size is the plain picker's as the user left it, else the list's own; a picker with
    // prices starts wider by the price column until it has a size of its own.
    config.initialSize = TableWindowPreferences::loadSize(config.session, plainPicker, legacyWidth, legacyHeight)
                             .value_or(QSizeF(zuvDictionaryInitialSize(entity)));
    // For example, a plain picker left at 700 by 500 makes the first price picker 840 by 500.
    if (priceLoader)
        config.initialSize.setWidth(config.initialSize.width() + 140);
    config.minimumSize = QSizeF(320, 240);
    ZuvDialogSurface* surface = showZuvDialog(
        caller,
        [=](ZuvDialogSurface* s) {
            QPointer<ZuvDialogSurface> guard(s);
            return new ZuvResizableDialog(s, config, [=](QWidget* parent) {
                SifarnikPageSetup setup;
                setup.selectionMode = true;
                setup.pickerWindowPrepared = true;
                setup.initialCode = initialCode;
                setup.allowedCodes = allowedCodes;
                setup.repository = repository;
                setup.priceLoader = priceLoader;
                // A choice travels as a map in a QVariant and no choice as an invalid QVariant,
                // which the isValid() test below turns back into nullopt. The guard covers a page
                // that closes after its surface has gone.
                setup.onClose = [guard](std::optional<QVariantMap> row) {
                    if (guard)
                        guard->finish(row ? QVariant(*row) : QVariant());
                };
                return zuvDictionaryPage(entity, session, title, setup, parent);
            });
        },
        ZuvDialogOptions{false});
    const QVariant result = co_await zuvDialogResult(surface);
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toMap();
}

// The page is built without an onClose, so closing it takes the default path of
// zuvDictionaryPage().
ZuvModuleRegistry::DictionaryPageBuilder sifarniciDictionaryPageBuilder()
{
    return [](const QString& name, const AppSession& session, const QString& title, QWidget* parent) -> QWidget* {
        SifarnikPageSetup setup;
        setup.embedded = true;
        return zuvDictionaryPage(name, session, title, setup, parent);
    };
}

ZuvSifarnikPickerOpener sifarniciPickerOpener()
{
    // The lookups' F2 opens this module's list page for the lists kept locally; the others keep
    // the plain row picker.
    ZuvSifarnikPickerOpener opener;
    // A list counts as kept locally when the rules name a cached table for it.
    opener.serves = [](const QString& entity) { return !SifarnikListRules::cachedTable(entity).isEmpty(); };
    opener.open = [](QWidget* context, QString entity, AppSession session, QString title,
                     ZuvSifarnikPickerOptions options) -> QCoro::Task<std::optional<QVariantMap>> {
        // The nullopt is the repository argument: this way of opening brings none of its own.
        co_return co_await openSifarnikListPicker(context, std::move(entity), std::move(session), std::move(title),
                                                  std::move(options.allowedCodes), std::move(options.initialCode), std::nullopt,
                                                  std::move(options.priceLoader));
    };
    return opener;
}

void registerSifarniciModule()
{
    ZuvModuleRegistry::registerPage(QStringLiteral("sifarnici"), [](const AppSession& session, bool exitOnBack) -> QWidget* {
        return new SifarniciPage(session, exitOnBack);
    });
}

namespace {
// The module joins the selector as soon as the program's library is loaded.
const bool kRegistered = (registerSifarniciModule(), true);
} // namespace

} // namespace zuv
