/*
 * Shows and edits one section of the posting settings, from the first read to the write that ends
 * the dialog. The constructor builds the fixed parts and queues load(), which fills the shared
 * state; resetDraft() then starts a draft from it and rebuildBody() makes the section's widgets
 * over that draft. The fields, tables, section and OUT helpers all work on this one state, so a
 * replaced draft needs the tables synced and the body rebuilt, in that order. Saving writes the
 * user scope, the firm scope or both, and finishes the surrounding surface with the scope's name,
 * which showAutoPostingSetupDialog() returns to its caller. Since the dialog can be destroyed
 * during an await, the coroutines hold a QPointer to it and test it before touching members again.
 */
#include "auto_posting/auto_posting_setup_dialog.h"
#include "ui/table/zuv_table_menu_item.h"

#include "auto_posting/auto_posting_setup_fields.h"
#include "auto_posting/auto_posting_setup_out.h"
#include "auto_posting/auto_posting_setup_sections.h"
#include "auto_posting/auto_posting_setup_template_actions.h"
#include "auto_posting/auto_posting_tab_support.h"
#include "auto_posting/engine/auto_posting_setup_schema.h"
#include "platform/zuv_awaited.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_dialog_size.h"
#include "app/desktop/zuv_native_preview.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/help/zuv_help.h"
#include "ui/widgets/zuv_drop_down_button.h"
#include "ui/widgets/zuv_icon.h"
#include "ui/widgets/zuv_busy_indicator.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

namespace zuv {

namespace {

QString failureText(const std::exception& e)
{
    return zuvErrorText(e);
}

} // namespace

// Later helpers take references to earlier ones, so the state must exist first, then the tables
// and fields, then the sections, then the OUT pages. C++ initialises members in the order the
// class declares them, not in the order written here, so the declarations must keep this order
// too.
AutoPostingSetupDialog::AutoPostingSetupDialog(AppSession session, QString section, QVariantMap localValues, QWidget* parent,
                                               QString bankAccount)
    : QFrame(parent)
    , m_state(new AutoPostingSetupState(std::move(session), std::move(section), std::move(localValues), std::move(bankAccount), this))
    , m_tables(new AutoPostingSetupTables(*m_state, this))
    , m_fields(new AutoPostingSetupFields(*m_state, this))
    , m_sections(new AutoPostingSetupSections(*m_state, *m_fields, *m_tables, this))
    , m_out(new AutoPostingSetupOutPages(*m_state, *m_fields, *m_tables, *m_sections, this))
    , m_templates(new AutoPostingSetupTemplates(*m_state, *m_tables, this))
{
    // Errors that the helpers raise through the state end up in the same red label as the dialog's
    // own.
    connect(m_state, &AutoPostingSetupState::errorReported, this, &AutoPostingSetupDialog::setError);
    setObjectName(QStringLiteral("autoPostingSetupContent"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // OUT names the firm in its window title instead, see showAutoPostingSetupDialog().
    if (m_state->section != u"OUT") {
        auto* firm = new QLabel(QStringLiteral("Postavke firme: ") + m_state->session.displayFirmName(), this);
        firm->setObjectName(QStringLiteral("setupFirm"));
        layout->addWidget(firm);
    }
    if (m_state->section == u"BANK") {
        auto* hint = new QLabel(QStringLiteral("Račun određuje konto banke i vrstu naloga. Pravila stavki primenjuju se redom; poslednje "
                                               "podudarno pravilo ima prednost. Prijem pošte podesite u Email očitavanju."),
                                this);
        hint->setWordWrap(true);
        layout->addWidget(hint);
    }
    auto* progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
    progress->setIndicatorSize(6);
    m_progress = progress;
    layout->addWidget(progress);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("setupError"));
    m_error->setStyleSheet(QStringLiteral("color: #c62828;"));
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_error->hide();
    layout->addWidget(m_error);
    m_info = new QLabel(this);
    m_info->setObjectName(QStringLiteral("setupInfo"));
    m_info->setWordWrap(true);
    m_info->hide();
    layout->addWidget(m_info);
    // The body's place is an empty layout with all of the stretch, because rebuildBody() replaces
    // the body while the labels above it stay.
    m_bodyHolder = new QVBoxLayout;
    layout->addLayout(m_bodyHolder, 1);
    // BANK fills its resizable frame.
    // BANK fills its resizable frame; OTHER takes 70 % of the screen's height.
    if (m_state->section != u"BANK") {
        const bool other = m_state->section == u"OTHER";
        // Only OTHER's height depends on the screen; OUT starts from 874 x 580, SEF and FISK from
        // 920 x 580. These are wishes that fitToRoom() may cut down.
        const double height = other ? zuvDialogSize(this, ZuvDialogSizeRule{.heightShare = 0.7}, QSizeF(920, 1e6)).height() : 580;
        m_wanted = QSize(m_state->section == u"OUT" ? 874 : 920, int(height));
        fitToRoom();
    }

    // These buttons are not put into the layout: showAutoPostingSetupDialog() collects the
    // dialog's direct QPushButton children and hands them to the frame as its actions. Their order
    // of creation is therefore their order there, and another button made directly on the dialog
    // would become an action as well.
    m_close = new QPushButton(QStringLiteral("Zatvori"), this);
    m_close->setObjectName(QStringLiteral("setupClose"));
    m_save = new QPushButton(QStringLiteral("Sačuvaj"), this);
    m_save->setObjectName(QStringLiteral("setupSave"));
    m_infoIcon = new QPushButton(zuvIcon(ZuvIcon::Info), QString(), this);
    m_infoIcon->setObjectName(QStringLiteral("setupInfoIcon"));
    m_infoIcon->setFlat(true);
    m_infoIcon->setFocusPolicy(Qt::NoFocus);
    m_infoIcon->hide();
    m_menuButton = new QPushButton(QStringLiteral("Postavke"), this);
    m_menuButton->setObjectName(QStringLiteral("setupMenu"));
    m_menuButton->setToolTip(QStringLiteral("Postavke"));
    // No menu is attached to the button; a click runs showSettingsMenu(), which puts the entries
    // together anew each time so that their enabled state is current.
    zuvMakeDropDownButton(m_menuButton, nullptr);
    connect(m_menuButton, &QPushButton::clicked, this, [this] { showSettingsMenu(); });
    connect(m_close, &QPushButton::clicked, this, [this] { close(); });
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    updateActions();
    // Reading starts from the event loop, after the constructor has returned and the caller has
    // been able to put the dialog into its frame.
    QTimer::singleShot(0, this, [this] { load(); });
}

// Sets the minimum size to the wanted size, cut to what the surface can give. With 920 x 580
// wanted, a room of 800 x 600 and 40 x 100 taken by the frame, the minimum becomes 760 x 500. BANK
// never sets a wanted size and returns at once.
void AutoPostingSetupDialog::fitToRoom()
{
    if (m_wanted.isEmpty())
        return;
    // The section's size where the window has it; in a smaller window the room its dialog gets
    // there (less the frame's title and buttons), so that the pages re-flow instead of being cut.
    QSize size = m_wanted;
    if (const ZuvDialogSurface* surface = ZuvDialogSurface::of(this)) {
        // The surface is only known once the dialog sits in it, so the filter is installed on the
        // first call that finds one, and only once.
        if (!m_watchedSurface) {
            m_watchedSurface = surface;
            const_cast<ZuvDialogSurface*>(surface)->installEventFilter(this);
        }
        const QWidget* outer = surface->content();
        // What the frame adds is its own hint less this widget's share of it. The share counts at
        // least the current minimum, which an earlier call may have set. Without a separate outer
        // widget the size is (-1, -1), which expandedTo() below turns into no deduction.
        const QSize chrome = outer && outer != this ? outer->sizeHint() - sizeHint().expandedTo(minimumSize()) : QSize();
        const QSize room = surface->contentRoom();
        // A room of one pixel or less is taken as not known yet, and the full wanted size stays
        // until a later resize or show.
        if (room.width() > 1 && room.height() > 1)
            size = size.boundedTo(room - chrome.expandedTo(QSize(0, 0)));
    }
    setMinimumSize(std::max(1, size.width()), std::max(1, size.height()));
}

// Keeps asking for the full wanted size even after fitToRoom() has lowered the minimum, so the
// dialog can grow again when the window does. An unset size leaves the layout's hint as it is.
QSize AutoPostingSetupDialog::sizeHint() const
{
    return QFrame::sizeHint().expandedTo(m_wanted);
}

bool AutoPostingSetupDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The resize is only observed; the event goes on to the surface as usual.
    if (watched == m_watchedSurface && event->type() == QEvent::Resize)
        fitToRoom();
    return QFrame::eventFilter(watched, event);
}

void AutoPostingSetupDialog::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    // Measured again here, since a call from the constructor may have come before the surface or
    // its room was there.
    fitToRoom();
}

QVariantMap AutoPostingSetupDialog::values() const
{
    return m_state->values();
}

QString AutoPostingSetupDialog::errorText() const
{
    return m_error->text();
}

QString AutoPostingSetupDialog::infoText() const
{
    return m_state->infoText;
}

bool AutoPostingSetupDialog::canSave() const
{
    return m_state->canSave();
}

bool AutoPostingSetupDialog::canSaveUser() const
{
    return m_state->canSaveUser();
}

// "Sačuvaj" is enabled by either right, the firm's or the user's; save() then decides which scopes
// it really writes.
bool AutoPostingSetupDialog::canSaveAny() const
{
    return canSave() || canSaveUser();
}

QList<QVariantMap> AutoPostingSetupDialog::tableRows(const QString& key) const
{
    return m_tables->rows(key);
}

ZuvTable* AutoPostingSetupDialog::grid(const QString& key) const
{
    return m_tables->grid(key);
}

QTabBar* AutoPostingSetupDialog::tabBar() const
{
    return m_sections->tabBar();
}

QCoro::Task<bool> AutoPostingSetupDialog::finishEdits()
{
    return m_tables->finishEdits();
}

QString AutoPostingSetupDialog::balanceMessage(const QString& type) const
{
    return m_out->balanceMessage(type);
}

bool AutoPostingSetupDialog::isBalanceRunning(const QString& type) const
{
    return m_out->isBalanceRunning(type);
}

QCoro::Task<void> AutoPostingSetupDialog::checkOutBalance(QString type)
{
    return m_out->checkBalance(std::move(type));
}

void AutoPostingSetupDialog::setLoading(bool loading)
{
    // The flag is set first, because updateActions() derives the buttons' state from it.
    m_state->loading = loading;
    m_progress->setRunning(loading);
    updateActions();
    m_out->showBalances();
}

void AutoPostingSetupDialog::setError(const QString& text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

// Replaces the info text at once and, unlike showInfo(), leaves it until the next change. An empty
// text hides it. Outside OUT a text of six lines shows its first four, and the tooltip holds all
// six.
void AutoPostingSetupDialog::setInfo(const QString& text)
{
    // Counted on every change, clearing included, so that a pending timer of showInfo() can tell
    // that its text has been replaced.
    ++m_infoGeneration;
    m_state->infoText = text;
    // OUT shows it behind an icon beside the menu; the others as a line of at most four lines.
    if (m_state->section == u"OUT") {
        m_infoIcon->setToolTip(text);
        m_infoIcon->setVisible(!text.isEmpty());
        m_out->showInfo();
        return;
    }
    const QStringList lines = text.split(u'\n');
    m_info->setText(lines.mid(0, 4).join(u'\n'));
    m_info->setToolTip(text);
    m_info->setVisible(!text.isEmpty());
}

// Shows a text for four seconds. If it was set as generation 5 and another text made it 6 in the
// meantime, the timer finds the numbers unequal and leaves the newer text alone.
void AutoPostingSetupDialog::showInfo(const QString& text)
{
    setInfo(text);
    const int generation = m_infoGeneration;
    QTimer::singleShot(4000, this, [this, generation] {
        if (generation == m_infoGeneration)
            setInfo({});
    });
}

void AutoPostingSetupDialog::updateActions()
{
    m_close->setEnabled(!m_state->loading);
    m_save->setEnabled(canSaveAny());
}

// The action names carry meaning: those with a hyphen go to outTemplateAction(), which also looks
// at the "save" ending, and the plain ones go to standardAction(). Entries that load into the
// draft need the right to change it, those that store a standard or a web template need the user
// right, and saving to a file only needs the dialog to be idle.
QList<AutoPostingSetupDialog::MenuEntry> AutoPostingSetupDialog::settingsMenu() const
{
    QList<MenuEntry> entries;
    if (m_state->section == u"OUT") {
        entries = {{QStringLiteral("Učitaj iz fajla"), QStringLiteral("file-load"), canSave()},
                   {QStringLiteral("Sačuvaj u fajl"), QStringLiteral("file-save"), !m_state->loading},
                   {QStringLiteral("Učitaj šablon"), QStringLiteral("web-load"), canSave()},
                   {QStringLiteral("Sačuvaj kao šablon"), QStringLiteral("web-save"), canSaveUser()},
                   {}};
    }
    entries.append({QStringLiteral("Sačuvaj u standardne"), QStringLiteral("save"), canSaveUser()});
    entries.append({QStringLiteral("Učitaj iz standardnih"), QStringLiteral("load"), canSave()});
    return entries;
}

QCoro::Task<void> AutoPostingSetupDialog::showSettingsMenu()
{
    const QList<MenuEntry> entries = settingsMenu();
    // An entry without an action is a divider above the next entry.
    QList<ZuvTableMenu::DropDownEntry> shown;
    // Filled in step with the shown entries, so that the chosen index finds its action. Dividers
    // count in neither list: in OUT, index 4 is "save", although the divider stands before it in
    // the entries.
    QStringList actions;
    bool divider = false;
    for (const MenuEntry& entry : entries) {
        if (entry.action.isEmpty()) {
            divider = true;
            continue;
        }
        // The divider belongs to the entry that follows it; exchange() hands the flag over and
        // clears it, so that only that one entry gets a line.
        shown.append({entry.text, entry.enabled, std::exchange(divider, false), entry.action});
        actions.append(entry.action);
    }
    const QPointer<AutoPostingSetupDialog> self(this);
    const QPointer<QWidget> before = QApplication::focusWidget();
    auto choosing = ZuvTableMenu::dropDown(m_menuButton, m_menuOpen, shown,
                                           {.minimumWidth = m_menuButton->width(), .maximumWidth = 480, .dividerAfter = divider});
    const ZuvTableMenu::DropDownChoice choice = co_await std::move(choosing);
    if (!self || !choice.closed)
        co_return;
    // The focus goes back to where it was before the action starts, since the menu had taken it.
    // The pointer is guarded because that widget may have gone while the menu was open.
    if (before)
        before->setFocus(Qt::PopupFocusReason);
    // An index outside the list, as when nothing was chosen, gives an empty action, which the
    // check below never allows.
    const QString action = actions.value(choice.index);
    bool allowed = false;
    for (const MenuEntry& entry : entries)
        allowed = allowed || (entry.enabled && !entry.action.isEmpty() && entry.action == action);
    // What the entry offered when the menu opened is asked again now: the dialog may have moved on.
    if (!allowed)
        co_return;
    if (action.contains(u'-'))
        outTemplateAction(action);
    else
        standardAction(action);
}

// The first read. If it fails, the settings stay empty and no body is built; the error is shown
// and loading ends, so that the dialog can still be closed.
QCoro::Task<void> AutoPostingSetupDialog::load()
{
    const QPointer<AutoPostingSetupDialog> self(this);
    try {
        // The call's operation and repository outlive the dialog: both live in this frame.
        const AutoPostingRepository api = m_state->api;
        const QString operation = QStringLiteral("settings/read");
        auto reading = api.call(operation);
        const ZuvRecord reply = co_await reading;
        if (!self)
            co_return;
        m_state->settings = autoPostingMap(reply);
        setLoading(false);
        resetDraft();
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        setLoading(false);
        setError(failureText(e));
    }
}

// Starts over from the settings last read. The tables are synced after the new draft exists, and
// the row for a given bank account is added only after that sync, to tables that already match the
// draft.
void AutoPostingSetupDialog::resetDraft()
{
    m_out->dropBalanceMessages();
    m_state->startDraft();
    m_tables->sync();
    if (m_state->section == u"BANK" && !m_state->bankAccount.isEmpty())
        m_tables->addBankAccountRow();
    rebuildBody();
}

void AutoPostingSetupDialog::rebuildBody()
{
    // At once, not later: a grid unbinds its controller as it goes, and the controllers are shared
    // with the grids of the new body.
    delete m_body.data();
    // The helpers still point at widgets of the deleted body; they must drop those pointers before
    // the new body is built and registers its own.
    m_fields->forgetEdits();
    m_tables->forgetGrids();
    m_out->forgetWidgets();
    const QString& section = m_state->section;
    // Sections without a layout of their own, such as OTHER, fall through to the plain body.
    QWidget* body = section == u"BANK"                        ? m_sections->bankBody()
                    : section == u"OUT"                       ? m_out->body()
                    : section == u"SEF" || section == u"FISK" ? m_sections->incomingBody()
                                                              : m_sections->plainBody();
    m_body = body;
    m_bodyHolder->addWidget(body);
    body->show();
    updateActions();
    // The first control that takes a change has the focus, else "Sačuvaj".
    for (QWidget* w : body->findChildren<QWidget*>()) {
        // isVisibleTo() passes over controls on hidden tab pages. Scroll areas and tab bars can
        // take the focus but change no value, and a widget with a focus proxy would only pass the
        // focus on.
        if (w->isEnabled() && w->isVisibleTo(body) && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()
            && !qobject_cast<QScrollArea*>(w) && !qobject_cast<QTabBar*>(w)) {
            w->setFocus();
            return;
        }
    }
    m_save->setFocus();
}

// Writes the user's rules first if they changed, then the firm's draft, and finishes the dialog
// with the scope written. A failure at either step keeps the dialog open with the draft intact.
QCoro::Task<void> AutoPostingSetupDialog::save()
{
    if (!canSaveAny())
        co_return;
    const QPointer<AutoPostingSetupDialog> self(this);
    auto finishing = finishEdits();
    // An open cell editor has to deliver its value before anything is written. The rights are
    // asked again because the state may have changed during the wait.
    if (!co_await finishing || !self || !canSaveAny())
        co_return;
    setLoading(true);
    setError({});
    try {
        auto checking = m_fields->replacementGoodsProblem();
        const QString problem = co_await checking;
        if (!self)
            co_return;
        // A problem stops the save before anything is written. The focus is set after loading has
        // ended, since a disabled button cannot take it.
        if (!problem.isEmpty()) {
            setError(problem);
            setLoading(false);
            m_save->setFocus();
            co_return;
        }
        QVariant result;
        if (m_state->userRulesDirty) {
            auto saving = m_state->saveScope(QStringLiteral("USER"), QVariantMap{{QStringLiteral("recognition"), m_tables->userRules()}});
            co_await saving;
            if (!self)
                co_return;
            // Cleared right after its own write: if the firm's write below fails, the next attempt
            // does not send the rules a second time.
            m_state->userRulesDirty = false;
            result = QStringLiteral("USER");
        }
        // In BANK the firm's scope is written only when its draft changed. With only the rules
        // changed the result is "USER"; with nothing changed it is "FIRM", though no write took
        // place. The other sections write their draft even when it is unchanged.
        if (m_state->section == u"BANK" && !m_state->dirty) {
            setLoading(false);
            finishWith(result.isValid() ? result : QVariant(QStringLiteral("FIRM")));
            co_return;
        }
        if (!m_state->settings.value(QStringLiteral("can_save_firm")).toBool()) {
            // Without the firm right the fields cannot change: nothing of the firm's is written.
            setLoading(false);
            // If no user rules were written either, the result is invalid and the opener returns
            // nullopt, as for a cancelled dialog.
            finishWith(result);
            co_return;
        }
        auto saving = m_state->saveScope(QStringLiteral("FIRM"), m_state->draft);
        co_await saving;
        if (!self)
            co_return;
        // Both flags are cleared before finishing, because the surface's close guard refuses while
        // the dialog is loading or has unsaved changes.
        m_state->dirty = false;
        setLoading(false);
        finishWith(QStringLiteral("FIRM"));
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        setError(failureText(e));
        setLoading(false);
        m_save->setFocus(); // the disabled button had lost it
    }
}

// Ends open cell edits before either action, so that a save includes them and a load asks about
// them in confirmDiscard(). Every action other than "load" saves.
QCoro::Task<void> AutoPostingSetupDialog::standardAction(QString action)
{
    const QPointer<AutoPostingSetupDialog> self(this);
    auto finishing = finishEdits();
    if (!co_await finishing || !self)
        co_return;
    if (action == u"load") {
        QCoro::Task<void> loading = loadStandard();
        co_await loading;
        co_return;
    }
    QCoro::Task<void> saving = saveStandard();
    co_await saving;
}

// Brings the user's standard settings into the draft. Nothing is written to the firm here; that
// takes a later save().
QCoro::Task<void> AutoPostingSetupDialog::loadStandard()
{
    if (!canSave())
        co_return;
    const QPointer<AutoPostingSetupDialog> self(this);
    auto asking = confirmDiscard();
    if (!co_await asking || !self)
        co_return;
    setLoading(true);
    setError({});
    try {
        const AutoPostingRepository api = m_state->api;
        const QString operation = QStringLiteral("settings/read");
        auto reading = api.call(operation, autoPostingRecord({{QStringLiteral("refresh"), true}}));
        const QVariantMap reply = autoPostingMap(co_await reading);
        if (!self)
            co_return;
        // Same order as in resetDraft(): first the draft, then the tables, then a new body over
        // both.
        m_state->takeUserStandard(reply);
        m_tables->sync();
        setLoading(false);
        rebuildBody();
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        setError(failureText(e));
        setLoading(false);
    }
}

// Stores the current values as the user's standard. The draft's dirty flag stays as it was,
// because the firm's settings have not been written and closing must still ask about them.
QCoro::Task<void> AutoPostingSetupDialog::saveStandard()
{
    if (!canSaveUser())
        co_return;
    const QPointer<AutoPostingSetupDialog> self(this);
    setLoading(true);
    setError({});
    try {
        QVariantMap standard = values();
        // BANK keeps the user's rules in the tables, so they are added here; insert() replaces a
        // "recognition" entry that the values may already hold.
        if (m_state->section == u"BANK")
            standard.insert(QStringLiteral("recognition"), m_tables->userRules());
        auto saving = m_state->saveScope(QStringLiteral("USER"), standard);
        co_await saving;
        if (!self)
            co_return;
        m_state->userRulesDirty = false;
        setLoading(false);
        showInfo(QStringLiteral("Standardne postavke su sačuvane. Postavke firme nisu snimljene."));
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        setError(failureText(e));
        setLoading(false);
    }
}

// Runs the four file and web actions of OUT. Both loads replace parts of the draft, so they need
// the right to change it and the user's consent to lose changes; of the two saves only "web-save"
// needs the user right.
QCoro::Task<void> AutoPostingSetupDialog::outTemplateAction(QString action)
{
    if (m_state->loading)
        co_return;
    const QPointer<AutoPostingSetupDialog> self(this);
    auto finishing = finishEdits();
    if (!co_await finishing || !self)
        co_return;
    const bool saving = action.endsWith(u"save");
    if (!saving) {
        if (!canSave())
            co_return;
        auto asking = confirmDiscard();
        if (!co_await asking || !self)
            co_return;
    } else if (action == u"web-save" && !canSaveUser()) {
        co_return;
    }
    setLoading(true);
    setError({});
    setInfo({});
    try {
        QCoro::Task<AutoPostingSetupTemplates::Outcome> running = m_templates->run(action);
        const AutoPostingSetupTemplates::Outcome outcome = co_await running;
        if (!self)
            co_return;
        if (outcome.imported) {
            // takeTemplate() ends the loading state itself, before it rebuilds the body, hence the
            // return here.
            takeTemplate(*outcome.imported, outcome.warnings);
            co_return;
        }
        if (!outcome.info.isEmpty())
            setInfo(outcome.info);
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        setError(zuvErrorText(e));
    }
    if (self)
        setLoading(false);
}

// Merges by key: with a draft of {a: 1, b: 2} and an import of {b: 3} the result is {a: 1, b: 3}.
// Values that the template does not name therefore stay as they were.
void AutoPostingSetupDialog::takeTemplate(const QVariantMap& imported, const QString& warnings)
{
    for (auto it = imported.cbegin(); it != imported.cend(); ++it)
        m_state->draft.insert(it.key(), it.value());
    // The import exists only in the draft, so it counts as an unsaved change. Balance messages are
    // dropped because they were worked out for the former draft.
    m_state->dirty = true;
    ++m_state->draftRevision;
    m_out->dropBalanceMessages();
    m_tables->sync();
    QString info = QStringLiteral("Šema je učitana u radni prikaz. Sačuvaj upisuje postavke ove firme.");
    if (!warnings.isEmpty())
        info += QStringLiteral("\n") + warnings;
    setLoading(false);
    setInfo(info);
    rebuildBody();
}

// Returns true when the draft may be dropped, at once if neither the draft nor the user's rules
// changed. A dialog that ends without an answer counts as "Ne", so the changes stay.
QCoro::Task<bool> AutoPostingSetupDialog::confirmDiscard()
{
    if (!m_state->dirty && !m_state->userRulesDirty)
        co_return true;
    const ZuvDialogBuilder build = [](ZuvDialogSurface* surface) {
        auto* dialog = new ZuvConfirmDialog(surface);
        dialog->setObjectName(QStringLiteral("setupDiscard"));
        dialog->setKeyboardActions(true);
        dialog->setTitle(QStringLiteral("Postavke nisu sačuvane"));
        dialog->setText(QStringLiteral("Odbaciti nesnimljene izmene?"));
        dialog->addCloseAction(QStringLiteral("Ne"), false);
        dialog->addCloseAction(QStringLiteral("Da — odbaci"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        return dialog;
    };
    const QPointer<ZuvDialogSurface> surface(showZuvDialog(this, build));
    auto answering = zuvDialogResult(surface);
    const QVariant answer = co_await answering;
    co_return answer.isValid() && answer.toBool();
}

QCoro::Task<void> AutoPostingSetupDialog::close()
{
    // Blocks closing during a save or a later load, but not during the first read: the settings
    // are still empty then, and there is nothing to lose.
    if (m_state->loading && !m_state->settings.isEmpty())
        co_return;
    const QPointer<AutoPostingSetupDialog> self(this);
    auto finishing = finishEdits();
    if (!co_await finishing || !self)
        co_return;
    auto asking = confirmDiscard();
    const bool discard = co_await asking;
    if (!self || !discard)
        co_return;
    // The user has agreed to drop the changes; with the flags left set, the close guard would
    // still report unsaved ones.
    m_state->dirty = false;
    m_state->userRulesDirty = false;
    finishWith({});
}

// An invalid result means that nothing was saved. Outside a dialog surface the call does nothing.
void AutoPostingSetupDialog::finishWith(const QVariant& result)
{
    if (ZuvDialogSurface* surface = ZuvDialogSurface::of(this))
        surface->finish(result);
}

// Opens the dialog for a section and waits for its end. Returns "USER" or "FIRM" as passed to
// finishWith(), or nullopt when the dialog ended without a result. The account matters only to
// BANK, where resetDraft() adds a row for it.
QCoro::Task<std::optional<QString>> showAutoPostingSetupDialog(QWidget* context, AppSession session, QString section,
                                                               QVariantMap localValues, QString bankAccount)
{
    const AutoPostingSetupSection& schema = autoPostingSetupSection(section);
    const QString title = section == u"OUT" ? QStringLiteral("Knjiženje izlaznih faktura: (") + session.firmPib() + QStringLiteral(") ")
                                                  + session.displayFirmName()
                                            : schema.title;
    const ZuvHelpTopic topic{QStringLiteral("eknjizenje.setup.") + section.toLower(), schema.title};
    const ZuvDialogBuilder build = [session, section, localValues, title, topic, bankAccount](ZuvDialogSurface* surface) -> QWidget* {
        // Builds the titled frame with the dialog in it. It serves both cases: directly on the
        // surface, or as the content of BANK's resizable window. Everything is captured by value,
        // so it does not depend on this function's locals when it runs.
        const auto makeFrame = [=](QWidget* parent) -> QWidget* {
            auto* frame = new ZuvConfirmDialog(parent);
            frame->setObjectName(QStringLiteral("autoPostingSetupDialog"));
            frame->setTitle(title);
            auto* content = new AutoPostingSetupDialog(session, section, localValues, frame, bankAccount);
            frame->setContent(content);
            // The arrows and letters belong to the fields here; Enter presses the focused action.
            for (QPushButton* button : content->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
                // Only direct children become actions; buttons inside the body stay where they
                // are. All four exist by now, since the constructor makes them.
                frame->addActionButton(button);
                button->setAutoDefault(true);
                QString sheet = button->styleSheet() + QStringLiteral("QPushButton:focus { border: 2px solid #1f5fa8; }");
                // The action style is set anew here; a menu button keeps the set's arrow alone.
                if (button->menu())
                    sheet += QStringLiteral("QPushButton::menu-indicator { image: none; width: 0px; }");
                button->setStyleSheet(sheet);
            }
            frame->setActionsAlignment(Qt::AlignJustify);
            // Escape takes the same way as "Zatvori", with open edits finished and unsaved changes
            // asked about.
            frame->setOnEscape([content] { content->close(); });
            ZuvHelpScope::set(frame, topic, 8);
            // The guard itself asks no question, it only refuses. The question belongs to close(),
            // which clears the flags once the user agrees.
            surface->setCloseGuard([content]() -> QCoro::Task<bool> {
                co_return !content->isLoading() && !content->isDirty() && !content->isUserRulesDirty();
            });
            return frame;
        };
        if (section != u"BANK")
            return makeFrame(surface);
        // BANK's tables want room: a movable, resizable frame that remembers its size.
        ZuvResizableDialogConfig config;
        config.session = zuvDesktopSession(session);
        config.geometryId = QStringLiteral("eknjizenje.setup.bank");
        config.initialSize = QSizeF(1400, 780);
        config.minimumSize = QSizeF(320, 240);
        return new ZuvResizableDialog(surface, config, makeFrame);
    };
    ZuvDialogOptions options;
    options.barrierDismissible = false; // a stray click must not drop a changed draft
    options.helpId = topic.id();
    // All sections but OTHER open above the whole window, not bound to the area of the widget that
    // asked for them.
    if (section != u"OTHER") {
        options.useRootNavigator = true;
        options.constrainToParent = false;
    }
    const QPointer<ZuvDialogSurface> surface(showZuvDialog(context, build, options));
    auto answering = zuvDialogResult(surface);
    const QVariant result = co_await answering;
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toString();
}

// Adapts the dialog to the services' signature, which passes the local values before the section
// and the session last. No bank account is given, so BANK opens without an added row.
AutoPostingServices::SetupDialog autoPostingSetupDialogOpener()
{
    return [](QWidget* context, QVariantMap initial, QString section, AppSession session) -> QCoro::Task<std::optional<QString>> {
        auto showing = showAutoPostingSetupDialog(context, session, section, initial);
        co_return co_await showing;
    };
}

// Opens BANK for one account, with no local values; the draft then starts with a row added for
// that account.
AutoPostingServices::BankAccountSetup autoPostingBankAccountSetupOpener()
{
    return [](QWidget* context, AppSession session, QString account) -> QCoro::Task<std::optional<QString>> {
        auto showing = showAutoPostingSetupDialog(context, session, QStringLiteral("BANK"), {}, account);
        co_return co_await showing;
    };
}

} // namespace zuv
