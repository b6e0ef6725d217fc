/*
 * Builds the title bar of a goods card and resolves what its menu entries and buttons do, next to
 * three small widget factories. An entry's untranslated text is its key: menuEntries gathers the
 * keys, shownText turns a key into the visible label, and enabled and actionOf look the key up in
 * m_actions. The bar's buttons read the same m_actions, so setActions refreshes them through
 * updateButtons. showMenu and chooseEntry both run the menu-closed callback first and the entry's
 * action after it.
 */
#include "goods/rob_panel.h"
#include "ui/widgets/zuv_drop_down_button.h"
#include "ui/table/zuv_table_appearance.h"
#include "ui/table/zuv_table_menu_item.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zuv {

ZuvBusyIndicator* robBusyBar(QWidget* parent)
{
    auto* bar = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, parent);
    bar->setIndicatorSize(4);
    return bar;
}

// The caller supplies the text and shows the strip; here it gets its colours, its margins and an
// object name to find it by.
QLabel* robErrorStrip(QWidget* parent, const QString& objectName)
{
    auto* strip = new QLabel(parent);
    strip->setObjectName(objectName);
    strip->setWordWrap(true);
    // A label leaves its background unpainted by default, so without this the Window colour set
    // below would not appear.
    strip->setAutoFillBackground(true);
    QPalette p = strip->palette();
    p.setColor(QPalette::Window, QColor(0xf9, 0xde, 0xdc));
    p.setColor(QPalette::WindowText, QColor(0x41, 0x0e, 0x0b));
    strip->setPalette(p);
    strip->setContentsMargins(8, 4, 8, 4);
    strip->hide();
    return strip;
}

// No click is connected here, so the caller has to do that and also tell a Ctrl-click from a plain
// one.
QToolButton* robBackButton(QWidget* parent)
{
    auto* back = new QToolButton(parent);
    back->setIcon(zuvIcon(ZuvIcon::Back));
    back->setToolTip(QStringLiteral("Nazad (Ctrl + klik: zapamti veličinu)"));
    back->setFocusPolicy(Qt::NoFocus);
    return back;
}

namespace {

// Paired by position with kOperationCodes: index 2, "Kopiranje dokumenta", gives "document_copy".
// Adding, removing or reordering an entry in one list needs the same change in the other.
const QStringList kOperations{QStringLiteral("Promena broja naloga"), QStringLiteral("Promena dokumenta u drugi"),
                              QStringLiteral("Kopiranje dokumenta"), QStringLiteral("Premeštaj dokumenta u drugi nalog")};
const QStringList kOperationCodes{QStringLiteral("order_rename"), QStringLiteral("document_convert"),
                                  QStringLiteral("document_copy"), QStringLiteral("document_move")};

} // namespace

RobPanel::RobPanel(QWidget* content, QWidget* parent)
    : QFrame(parent)
{
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("robPanelBar"));
    zuvPaintTitleBar(bar);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 3, 4, 3);
    m_title = new QLabel(bar);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    // The stretch gives the title the spare width, which keeps the buttons at the right edge.
    row->addWidget(m_title, 1);
    m_print = new QPushButton(zuvIcon(ZuvIcon::Print), QString(), bar);
    m_print->setFocusPolicy(Qt::NoFocus);
    m_print->hide();
    // The action is looked up at click time, so setActions can replace it later without a new
    // connection.
    connect(m_print, &QPushButton::clicked, this, [this] {
        if (m_actions.print)
            m_actions.print();
    });
    row->addWidget(m_print);
    // Makes a hidden button bound to a field of RobPanelActions rather than to a function, since
    // m_actions is still empty during construction. The click handler captures the member pointer
    // by value because it outlives this call.
    const auto docButton = [&](const QString& text, std::function<void()> RobPanelActions::*member) {
        auto* b = new QPushButton(text, bar);
        b->setFocusPolicy(Qt::NoFocus);
        b->hide();
        connect(b, &QPushButton::clicked, this, [this, member] {
            if (m_actions.*member)
                (m_actions.*member)();
        });
        row->addWidget(b);
        return b;
    };
    // The three labels double as menu keys: buttonEntries returns the button texts and actionOf
    // looks them up. A label changed only here would leave its menu entry disabled.
    m_eInvoice = docButton(QStringLiteral("eRačun"), &RobPanelActions::eInvoice);
    m_fiscal = docButton(QStringLiteral("Fiskalni račun"), &RobPanelActions::fiscal);
    m_eDispatch = docButton(QStringLiteral("eOtpremnica"), &RobPanelActions::eDispatch);
    m_menuButton = new QToolButton(bar);
    m_menuButton->setText(QStringLiteral("Meni"));
    m_menuButton->setToolTip(QStringLiteral("Meni (Alt+M)"));
    m_menuButton->setFocusPolicy(Qt::NoFocus);
    zuvMakeDropDownButton(m_menuButton, nullptr);
    connect(m_menuButton, &QToolButton::clicked, this, &RobPanel::showMenu);
    row->addWidget(m_menuButton);
    m_progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Circle, bar);
    m_progress->setObjectName(QStringLiteral("robPanelBusy"));
    m_progress->setIndicatorSize(16);
    row->addWidget(m_progress);
    layout->addWidget(bar);
    // Adding the content to the layout makes it a child of the panel, which then owns it. With
    // null content the card is just the bar.
    if (content)
        layout->addWidget(content, 1);
}

void RobPanel::setTitle(const QString& title)
{
    m_title->setText(title);
}

QString RobPanel::title() const
{
    return m_title->text();
}

void RobPanel::setBusy(bool busy)
{
    m_progress->setRunning(busy);
}

bool RobPanel::busy() const
{
    return m_progress->isRunning();
}

void RobPanel::setEntries(const QStringList& entries)
{
    m_entries = entries;
}

// Replaces the whole set, so an action missing from the new one disables its button and entry even
// if it was given before.
void RobPanel::setActions(RobPanelActions actions)
{
    m_actions = std::move(actions);
    updateButtons();
}

void RobPanel::setPrintButton(bool shown, const QString& tooltip)
{
    m_print->setVisible(shown);
    m_print->setToolTip(tooltip);
    updateButtons();
}

// Visibility is chosen here, while enabling depends on the actions alone: a button can be shown
// yet greyed out. Showing one also adds it to the menu.
void RobPanel::setDocumentButtons(bool eInvoice, bool fiscal, bool eDispatch)
{
    m_eInvoice->setVisible(eInvoice);
    m_fiscal->setVisible(fiscal);
    m_eDispatch->setVisible(eDispatch);
    updateButtons();
}

void RobPanel::updateButtons()
{
    m_print->setEnabled(bool(m_actions.print));
    m_eInvoice->setEnabled(bool(m_actions.eInvoice));
    m_fiscal->setEnabled(bool(m_actions.fiscal));
    m_eDispatch->setEnabled(bool(m_actions.eDispatch));
}

// A replacement wins over a suffix, and an entry in neither map comes back unchanged because the
// missing suffix is an empty string. "Ozvaničenje dokumenta" becomes "Ozvaničenje dokumenta
// (Alt+O)".
QString RobPanel::shownText(const QString& entry)
{
    static const QMap<QString, QString> replaced{
        {QStringLiteral("Formiranje izveštaja"), QStringLiteral("Formiranje izveštaja — Printer (Alt+I)")},
        {QStringLiteral("Promena statusa dokumentu"), QStringLiteral("Razvaničenje dokumenta (Ctrl+O)")},
        {QStringLiteral("Promena statusa nalogu"), QStringLiteral("Razozvaničenje naloga (Alt+R)")}};
    static const QMap<QString, QString> suffixed{{QStringLiteral("Prikaz-štampa dokumenta"), QStringLiteral(" (Alt+I)")},
                                                 {QStringLiteral("Ozvaničenje dokumenta"), QStringLiteral(" (Alt+O)")},
                                                 {QStringLiteral("Privilegije pristupa"), QStringLiteral(" (Ctrl+U)")},
                                                 {QStringLiteral("Kontiranje naloga u GLK"), QStringLiteral(" (Alt+K)")},
                                                 {QStringLiteral("Automatsko formiranje trebovanja"), QStringLiteral(" (Alt+T)")},
                                                 {QStringLiteral("Formiraj storno dokument"), QStringLiteral(" (Alt+D)")}};
    if (replaced.contains(entry))
        return replaced.value(entry);
    return entry + suffixed.value(entry);
}

// Returns a copy of the action, or an empty function when the entry is unknown or its action is
// not set. Thanks to the copy, a running action may call setActions without destroying itself.
std::function<void()> RobPanel::actionOf(const QString& entry) const
{
    const RobPanelActions& a = m_actions;
    const qsizetype op = kOperations.indexOf(entry);
    if (op >= 0) {
        if (!a.operation)
            return {};
        const QString code = kOperationCodes[op];
        // The four operations share one callback, so the code is bound in here to give them the
        // same signature as the other entries.
        return [f = a.operation, code] { f(code); };
    }
    static const QMap<QString, std::function<void()> RobPanelActions::*> members{
        {QStringLiteral("Ozvaničenje dokumenta"), &RobPanelActions::officializeDocument},
        {QStringLiteral("Promena statusa dokumentu"), &RobPanelActions::unofficializeDocument},
        {QStringLiteral("Formiranje izveštaja"), &RobPanelActions::print},
        {QStringLiteral("Prikaz-štampa dokumenta"), &RobPanelActions::print},
        {QStringLiteral("Privilegije pristupa"), &RobPanelActions::privileges},
        {QStringLiteral("Obračun amortizacije"), &RobPanelActions::depreciation},
        {QStringLiteral("Kontiranje naloga u GLK"), &RobPanelActions::postOrder},
        {QStringLiteral("Promena statusa nalogu"), &RobPanelActions::unofficializeOrder},
        {QStringLiteral("Uvid u stanje poslovnog partnera"), &RobPanelActions::partnerBalance},
        {QStringLiteral("Ozvaničenje svih dokumenata u nalogu"), &RobPanelActions::officializeAll},
        {QStringLiteral("Automatsko formiranje trebovanja"), &RobPanelActions::requisition},
        {QStringLiteral("Formiraj storno dokument"), &RobPanelActions::storno},
        {QStringLiteral("Rekapitulacija RI-ZUZ"), &RobPanelActions::fiscalSalesRecap},
        {QStringLiteral("eRačun"), &RobPanelActions::eInvoice},
        {QStringLiteral("Fiskalni račun"), &RobPanelActions::fiscal},
        {QStringLiteral("eOtpremnica"), &RobPanelActions::eDispatch}};
    // An unknown key yields a null member pointer, which must be tested before it is dereferenced.
    const auto member = members.value(entry);
    return member ? a.*member : std::function<void()>();
}

bool RobPanel::enabled(const QString& entry) const
{
    const qsizetype op = kOperations.indexOf(entry);
    if (op >= 0) {
        if (!m_actions.operation)
            return false;
        // The operation stays enabled when there is no predicate or the predicate returns no
        // value; only an explicit false disables it.
        const std::optional<bool> allowed =
            m_actions.operationEnabled ? m_actions.operationEnabled(kOperationCodes[op]) : std::nullopt;
        return allowed.value_or(true);
    }
    return bool(actionOf(entry));
}

QStringList RobPanel::buttonEntries() const
{
    // The bar's document buttons take no focus; the menu offers them to the keyboard.
    QStringList entries;
    for (QPushButton* b : {m_eInvoice, m_fiscal, m_eDispatch}) {
        // isHidden reports the button's own setting, whereas isVisible would also be false while
        // the window itself is not shown.
        if (!b->isHidden())
            entries.append(b->text());
    }
    return entries;
}

QList<QPair<QString, bool>> RobPanel::menuItems() const
{
    QList<QPair<QString, bool>> items;
    for (const MenuEntry& entry : menuEntries())
        items.append({entry.shown, enabled(entry.entry)});
    return items;
}

QList<RobPanel::MenuEntry> RobPanel::menuEntries() const
{
    QList<MenuEntry> entries;
    for (const QString& entry : m_entries) {
        // Skipped at each build, not removed from m_entries, so the entry returns once its action
        // is set.
        if (entry == u"Promena statusa dokumentu" && !m_actions.unofficializeDocument)
            continue;
        entries.append({entry, shownText(entry), entry == u"Obračun amortizacije"});
    }
    const QStringList buttons = buttonEntries();
    // The divider goes before the first button shown: with eRačun hidden, that is "Fiskalni
    // račun". On an empty list the loop body never runs, so first() is not reached.
    for (const QString& entry : buttons)
        entries.append({entry, entry, entry == buttons.first()});
    return entries;
}

QCoro::Task<void> RobPanel::showMenu()
{
    // This local list stays as it was when the menu opened, so the chosen index still fits even if
    // setEntries runs during the wait.
    const QList<MenuEntry> entries = menuEntries();
    QList<ZuvTableMenu::DropDownEntry> shown;
    for (const MenuEntry& e : entries)
        shown.append({e.shown, enabled(e.entry), e.dividerBefore});
    QPointer<RobPanel> self(this);
    auto choosing = ZuvTableMenu::dropDown(m_menuButton, m_menuOpen, shown, {.minimumWidth = 280, .maximumWidth = 360, .maximumHeight = 420});
    const ZuvTableMenu::DropDownChoice choice = co_await std::move(choosing);
    // The panel may have been destroyed while the menu was open, so self is tested before any
    // member is touched.
    if (!self || !choice.closed)
        co_return;
    // The list has the focus back before the chosen entry runs.
    if (m_onMenuClosed)
        m_onMenuClosed();
    const int index = choice.index;
    // A negative index means nothing was chosen. The entry is checked again because the actions
    // may have changed during the wait or in the callback.
    if (index < 0 || !enabled(entries[index].entry))
        co_return;
    if (const auto run = actionOf(entries[index].entry))
        run();
}

// The entry need not be in m_entries: a key that enabled accepts will run, and a disabled one
// returns without calling the menu-closed callback.
void RobPanel::chooseEntry(const QString& entry)
{
    if (!enabled(entry))
        return;
    if (m_onMenuClosed)
        m_onMenuClosed();
    if (const auto run = actionOf(entry))
        run();
}

} // namespace zuv
