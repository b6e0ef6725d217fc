/*
 * Shows the register in four tabs, one per box, with the filters and actions around each grid. The
 * filter state lives in the page: a change sets it and calls loadLocalAllBoxes(), which reads the
 * boxes from the local data and ends in redraw(), the step that carries state into the widgets.
 * Synchronisation is the work of ZevaTabsPageSync, which reports back through the hooks set in
 * makeSync(). Handlers are mostly coroutines, so those that go on with the page after a wait first
 * check a QPointer to it. The last lines register the page with the program.
 */
#include "zeva/zeva_tabs_page.h"

#include "zeva/zeva_detail_dialog.h"

#include "app/session/app_session_lifecycle.h"
#include "app/desktop/zuv_module_registry.h"
#include "app/desktop/zuv_module_services.h"
#include "app/desktop/zuv_native_preview.h"
#include "app/local_db/sifarnik_repository.h"
#include "app/server/api_client.h"
#include "ui/desktop/table_window_preferences.h"
#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_keyboard_state.h"
#include "ui/desktop/zuv_tab_keys.h"
#include "ui/desktop/zuv_window_fit.h"
#include "ui/desktop/zuv_desktop_textures.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_dialog_size.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/table/zuv_date_picker_dialog.h"
#include "ui/table/zuv_fixed_scroll_bar.h"
#include "ui/table/zuv_table.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_elided_label.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_icon.h"
#include "zeva/zeva_async.h"
#include "zeva/zeva_drafts.h"
#include "zeva/zeva_edit_dialog.h"
#include "zeva/zeva_firm_settings.h"
#include "zeva/zeva_settings_form.h"
#include "zeva/zeva_tabs_page_date.h"
#include "ui/widgets/zuv_icon.h"

#include <QFile>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QCoro/QCoroFuture>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QDebug>

namespace zuv {

namespace {

using zeva::awaited;
using zeva::failureText;
using zeva::fmtDate;

QString rowValue(const QVariantMap& map, const QStringList& keys)
{
    return ZevaRow::first(map, keys);
}

// The label lookup, the pickers and the data for a new note take the code through this one
// function, so a warehouse is recognised by the same keys in all of them.
QString magacinSifra(const QVariantMap& row)
{
    return rowValue(row, {QStringLiteral("sifra"), QStringLiteral("id"), QStringLiteral("magacin"), QStringLiteral("sifmag")});
}

QString magacinNaziv(const QVariantMap& row)
{
    return rowValue(row, {QStringLiteral("naziv"), QStringLiteral("naziv1"), QStringLiteral("opis")});
}

// The state e-dispatch demo API, as the expanded header names it.
const QString kSefDemoUrl = QStringLiteral("https://demoeotpremnica.mfin.gov.rs/api");

// One header line: the label, one blank, the value.
QString infoLine(const QString& label, const QString& value)
{
    return label + u' ' + value;
}

// A type choice of the bottom panel: 150 wide where the window has the room, never narrower than
// its mark and label (the page at its smallest); a press anywhere on it takes it, not only on its
// mark and label.
class WholeRadio : public QRadioButton
{
public:
    using QRadioButton::QRadioButton;
    // The preferred width and the minimum differ on purpose, so that the layout can shrink the
    // choice: a natural width of 90 gives 150 preferred and 90 at least, while a natural 170 gives
    // 170 for both.
    QSize sizeHint() const override { return {std::max(150, QRadioButton::sizeHint().width()), QRadioButton::sizeHint().height()}; }
    QSize minimumSizeHint() const override { return QRadioButton::sizeHint(); }

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// Matched by position with the columns listed in redrawBox(), and by name with the values of each
// row there. A column added, moved or removed has to change in all three places.
const QStringList kColumnKeys{"broj", "partner", "pib", "datum_izdavanja", "datum_otpreme", "status", "tip", "magacin"};

} // namespace

namespace {

// The page's own name for the size of its window.
const QString kWindowName = QStringLiteral("_ZevaTabsPageState");

// Returned by reference so that setSizesMainWindow() can replace the value. It is one switch for
// the whole program, read when a page is first shown and when it is left.
bool& sizesMainWindow()
{
    static bool sizes = true;
    return sizes;
}

// The window the page opened in: as the user left it (its size, or maximised), else large and
// centred, never larger than its screen's free area. A page in a desktop inner window leaves the
// window alone; a failure leaves it as it is.
void expandMainWindow(QWidget* page, const AppSession& session)
{
    QWidget* main = page->window();
    if (!main || ZuvWorkspaceScope::active(page))
        return;
    // A remembered size wins, and none of the default sizes below is applied then.
    if (TableWindowPreferences::restore(main, kWindowName, zuvDesktopSession(session)))
        return;
    const QSizeF available = TableWindowPreferences::desktopAvailable();
    // The window leaves the maximised state first, since a size given to a maximised window would
    // not show.
    main->showNormal();
    // The old upper limit is lifted before the new minimum and size are set; a smaller maximum
    // left from before would hold the window back.
    main->setMaximumSize(10000, 10000);
    main->setMinimumSize(TableWindowPreferences::fit(QSizeF(1250, 720), available).toSize());
    ZuvWindowFit::fitToScreen(main, TableWindowPreferences::fit(QSizeF(1500, 860), available).toSize(), ZuvWindowFit::Placement::Centre);
    main->activateWindow();
}

} // namespace

// Keep the returned object for as long as the other setting is wanted, as the override is tied to
// it.
ZuvScopedOverride ZevaTabsPage::setSizesMainWindow(bool sizes)
{
    return ZuvScopedOverride::replace(sizesMainWindow(), sizes);
}

// What one tab needs: its definition, the rows it shows and pointers to the widgets that
// redrawBox() fills. The widgets belong to their Qt parents; the Box itself belongs to m_boxes and
// is freed in the page's destructor.
struct ZevaTabsPage::Box
{
    ZevaTabDef def;
    // In the order given to the grid, so that an index reported by the grid is an index into this
    // list.
    QList<ZevaRow> rows;
    // A copy of the row last chosen, not an index. It is found again by autoNo after a reload,
    // when the same document may stand on another line.
    std::optional<ZevaRow> selected;
    QLabel* title = nullptr;
    QLabel* readOnly = nullptr;
    QPushButton* syncButton = nullptr;
    ZuvBusyIndicator* busy = nullptr;
    QPushButton* settings = nullptr;
    QPushButton* back = nullptr;
    QComboBox* magacin = nullptr;
    QCheckBox* unassigned = nullptr;
    // Shows either the grid or the text for an empty box. Code that gives the keyboard to the grid
    // first asks which of the two is current.
    QStackedWidget* stack = nullptr;
    ZuvTable* grid = nullptr;
    QLabel* empty = nullptr;
    QLabel* filterInfo = nullptr;
    QPushButton* newNote = nullptr;
    QPushButton* prepared = nullptr;
    QPushButton* search = nullptr;
    QList<QRadioButton*> tip;
};

// The order matters: tabs are added in this order, and currentBox() uses the tab index to look up
// the definition here.
const QList<ZevaTabDef>& zevaTabDefs()
{
    static const QList<ZevaTabDef> defs{
        {"IO", "Izlazne otpremnice", "Broj otpremnice", "Primalac robe"},
        {"UO", "Ulazne otpremnice", "Broj otpremnice", "Dobavljač / pošiljalac"},
        {"IP", "Izlazne prijemnice", "Broj prijemnice", "Pošiljalac robe"},
        {"UP", "Ulazne prijemnice", "Broj prijemnice", "Primalac / kupac"},
    };
    return defs;
}

// Compares the whole text after trimming and lowering the case, with the spellings with and
// without diacritics both listed: " Odbijeno " counts as processed, while a text not in the list,
// such as "Poslato", does not.
bool zevaIsProcessedStatus(const QString& statusText)
{
    static const QStringList processed{"prihvaćeno",    "prihvaceno", "odbijeno",   "fizički prijem", "fizicki prijem",
                                       "realizovano",   "otkazano",   "isporučeno", "isporuceno",     "početak vožnje",
                                       "pocetak voznje", "usaglašeno", "usaglaseno"};
    return processed.contains(statusText.trimmed().toLower());
}

// The order is binding. build() ends in redraw(), which asks m_sync, so the sync object has to
// exist before it; the two loads come last because they redraw widgets that build() creates. Both
// run on as coroutines after the constructor has returned.
ZevaTabsPage::ZevaTabsPage(const AppSession& session, bool singleFirm, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_singleFirm(singleFirm)
    , m_repo(session)
{
    setObjectName(QStringLiteral("ZevaTabsPage"));
    makeSync();
    build();
    m_messageTimer.setSingleShot(true);
    connect(&m_messageTimer, &QTimer::timeout, this, [this] { m_messageLabel->clear(); });
    m_sync->startAutoTimer();
    initialLoad();
    loadHeaderData();
}

// Deletes only the Box records. Their widgets are children of the page and go with the QWidget
// part afterwards.
ZevaTabsPage::~ZevaTabsPage()
{
    *m_alive = false;
    qDeleteAll(m_boxes);
}

void ZevaTabsPage::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    auto* header = new QHBoxLayout;
    auto* logo = new QLabel;
    logo->setObjectName(QStringLiteral("zevaLogo"));
    logo->setAccessibleName(QStringLiteral("ZUV logo"));
    logo->setFixedSize(108, 48);
    logo->setPixmap(desktopProductLogoFitted(QSize(108, 48), devicePixelRatioF()));
    header->addWidget(logo);
    auto* title = new QLabel(QStringLiteral("eOtpremnice"));
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    title->setFont(big);
    header->addWidget(title);
    m_demoLabel = new QLabel(QStringLiteral("   (Demo)"));
    m_demoLabel->setStyleSheet(QStringLiteral("color: #c62828; font-weight: bold;"));
    m_demoLabel->hide();
    header->addWidget(m_demoLabel);
    // One line: a long firm name is cut with an ellipsis rather than widening the window.
    m_firmLine = new ZuvElidedLabel;
    m_firmLine->setObjectName(QStringLiteral("zevaFirmLine"));
    m_firmLine->setText(firmLine());
    header->addSpacing(16);
    header->addWidget(m_firmLine, 1);
    m_headerToggle = new QToolButton;
    m_headerToggle->setObjectName(QStringLiteral("zevaHeaderToggle"));
    m_headerToggle->setAutoRaise(true);
    connect(m_headerToggle, &QToolButton::clicked, this, [this] { setHeaderExpanded(!m_headerExpanded); });
    header->addWidget(m_headerToggle);
    layout->addLayout(header);
    // The operator's line, then the registration and the two addresses: two groups whose lines
    // wrap as the width runs out, each line one line, cut with an ellipsis where its room ends.
    m_headerInfo = new QWidget;
    m_headerInfo->setObjectName(QStringLiteral("zevaHeaderInfo"));
    auto* groups = new QVBoxLayout(m_headerInfo);
    groups->setContentsMargins(0, 0, 0, 0);
    groups->setSpacing(2);
    // One line in the first group and three in the second make the four that headerInfoLines()
    // returns, in the same order. A line added there needs a place here.
    for (const int size : {1, 3}) {
        ZuvFlowLayout* row = ZuvFlowLayout::inNewBox(m_headerInfo);
        row->setHorizontalSpacing(24);
        row->setVerticalSpacing(2);
        for (int i = 0; i < size; ++i) {
            auto* line = new ZuvElidedLabel;
            // Named by the count before it is appended, so the lines are zevaHeaderLine0 to
            // zevaHeaderLine3 across both groups.
            line->setObjectName(QStringLiteral("zevaHeaderLine%1").arg(m_headerLines.size()));
            line->setTextInteractionFlags(Qt::TextSelectableByMouse);
            // As wide as its text in the row, narrowed (and cut) only where the row is narrower.
            line->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
            row->addWidget(line);
            m_headerLines.append(line);
        }
        groups->addWidget(row->parentWidget());
    }
    m_headerInfo->hide();
    layout->addWidget(m_headerInfo);

    m_errorLabel = new QLabel;
    m_errorLabel->setObjectName(QStringLiteral("zevaError"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setStyleSheet(QStringLiteral("background: #fdecea; color: #b71c1c; border: 1px solid #e57373; padding: 6px;"));
    m_errorLabel->hide();
    layout->addWidget(m_errorLabel);

    m_tabs = new QTabWidget;
    for (const ZevaTabDef& def : zevaTabDefs())
        m_tabs->addTab(buildBox(def), def.title);
    // Connected after the tabs are added: adding the first tab already changes the current index,
    // and nothing should take the keyboard while the page is still being built.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] {
        if (Box* b = m_boxes.value(currentBox()); b && b->stack->currentWidget() == b->grid)
            giveKeyboard(b->grid);
    });
    layout->addWidget(m_tabs, 1);

    auto* footer = new QHBoxLayout;
    m_messageLabel = new QLabel;
    m_messageLabel->setObjectName(QStringLiteral("zevaMessage"));
    footer->addWidget(m_messageLabel, 1);
    layout->addLayout(footer);
    zuvInstallTabKeys(m_tabs, [this] { focusCurrentBox(); });
    // The first fill of the texts. It comes after the tab loop because redrawBox() expects a Box
    // for each definition.
    redraw();
}

// Moves by delta tabs and wraps at both ends. The remainder keeps its sign in C++, hence the added
// count: with four tabs, one step back from tab 0 gives (-1 + 4) % 4, which is 3.
void ZevaTabsPage::stepBox(int delta)
{
    const int count = m_tabs->count();
    if (count == 0)
        return;
    m_tabs->setCurrentIndex(((m_tabs->currentIndex() + delta) % count + count) % count);
    focusCurrentBox();
}

// Looks at the page's nearer dialog host and at the root one. A dialog that contains the page does
// not count, otherwise a page shown inside a dialog could never take the keyboard.
bool ZevaTabsPage::dialogOver() const
{
    // A dialog opened from the register (the editor, a question) holds the keyboard until it
    // closes: a load that ends meanwhile must not pull the keys back to the list behind it.
    for (const bool root : {false, true}) {
        const ZuvDialogTarget target = ZuvDialogTarget::capture(this, root);
        if (const ZuvDialogSurface* top = ZuvDialogSurface::topmost(target.navigator); top && !top->isAncestorOf(this))
            return true;
    }
    return false;
}

// The gate through which the page hands out the keyboard. With a dialog above the page, or with a
// null widget, it does nothing, so callers need not check either.
void ZevaTabsPage::giveKeyboard(QWidget* widget)
{
    if (widget && !dialogOver())
        widget->setFocus(Qt::OtherFocusReason);
}

// Gives the keyboard to the grid if it is on show. Otherwise the tab bar holds it for the time
// being, and m_focusWaitsForList tells redrawBox() to pass it on once rows arrive.
void ZevaTabsPage::focusCurrentBox()
{
    m_focusWaitsForList = false;
    if (Box* b = m_boxes.value(currentBox()); b && b->stack->currentWidget() == b->grid && b->grid->isVisible()) {
        giveKeyboard(b->grid);
    } else {
        giveKeyboard(m_tabs->tabBar());
        m_focusWaitsForList = true;
    }
}

void ZevaTabsPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The API key strip, under the error line, is built by the services of the window the page
    // has come into.
    if (!m_keyBanner) {
        m_keyBanner = zuvServiceKeyBanner(this, m_session, QStringLiteral("ZEVA"), this);
        // Placed by the position of the error line rather than a fixed index, so that it stays
        // right below it if the header changes.
        if (auto* box = qobject_cast<QBoxLayout*>(layout()))
            box->insertWidget(box->indexOf(m_errorLabel) + 1, m_keyBanner);
    }
    // The window's size and the keyboard are taken only at the first showing; a page hidden and
    // shown again leaves both as the operator has them.
    if (m_focusedOnce)
        return;
    m_focusedOnce = true;
    ZuvKeyboardState::ensureInstalled();
    // Opened, the window takes the page's size and the keyboard at once: the list of the first
    // box, or its tabs.
    QPointer<ZevaTabsPage> self(this);
    // Put off to the next turn of the event loop, so that the window is sized and activated after
    // this show event has been handled. The page may be gone by then, hence the guarded pointer.
    QTimer::singleShot(0, this, [self] {
        if (self && sizesMainWindow())
            expandMainWindow(self, self->m_session);
        // A dialog already open on the window keeps the keyboard; the window has its size by then,
        // but is not activated again.
        if (!self || ZuvDialogSurface::topmost(self->window()))
            return;
        self->window()->activateWindow();
        self->focusCurrentBox();
    });
}

// Both Escape and the back button end here.
QCoro::Task<void> ZevaTabsPage::exitPage()
{
    if (m_exiting)
        co_return;
    // A second press while the closing is still awaited returns at once instead of starting it
    // again.
    m_exiting = true;
    // Left with Ctrl held, the window keeps its size for the next opening (Ctrl and Shift forget
    // it); a desktop inner window is not the page's own.
    if (ZuvKeyboardState::ctrlHeld() && sizesMainWindow() && !ZuvWorkspaceScope::active(this)
        && !TableWindowPreferences::save(window(), kWindowName, zuvDesktopSession(m_session)))
        qWarning("eOtpremnice: veličina prozora nije zapamćena."); // the page closes at once: the log keeps it
    // Opened as the program's only window (one firm, or the e-dispatch program alone), leaving it
    // ends the program; otherwise the selector comes back.
    if (m_singleFirm) {
        QCoro::Task<> closing = AppSessionLifecycle::closeApplication();
        co_await closing;
        co_return;
    }
    close();
    // Cleared so that a page that is shown again can also be left again.
    m_exiting = false;
}

// Creates the Box for one definition and returns the tab's widget. It is called once per
// definition; the record stays in m_boxes until the page is destroyed.
QWidget* ZevaTabsPage::buildBox(const ZevaTabDef& def)
{
    auto* box = new Box;
    box->def = def;
    // Registered at once, so that the tab can be found by its code as soon as this method returns.
    m_boxes.insert(def.box, box);
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* titleRow = new QHBoxLayout;
    box->title = new QLabel;
    QFont bold = box->title->font();
    bold.setBold(true);
    box->title->setFont(bold);
    titleRow->addWidget(box->title, 1);
    box->readOnly = new QLabel(QStringLiteral("SAMO PREGLED"));
    box->readOnly->setStyleSheet(QStringLiteral("color: #e65100; font-weight: bold;"));
    box->readOnly->setVisible(m_session.firmReadOnly);
    titleRow->addWidget(box->readOnly);
    box->busy = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Circle);
    box->busy->setObjectName(QStringLiteral("zevaBusy") + def.box);
    box->busy->setIndicatorSize(18);
    titleRow->addWidget(box->busy);
    box->syncButton = new QPushButton(zuvIcon(ZuvIcon::Sync), QStringLiteral("Sinhronizacija"));
    box->syncButton->setObjectName(QStringLiteral("zevaSync") + def.box);
    connect(box->syncButton, &QPushButton::clicked, this, [this] { smartSyncAndReload(); });
    titleRow->addWidget(box->syncButton);
    v->addLayout(titleRow);
    box->filterInfo = new QLabel;
    box->filterInfo->setStyleSheet(QStringLiteral("color: #1565c0;"));
    box->filterInfo->hide();
    v->addWidget(box->filterInfo);

    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(new QLabel(QStringLiteral("Magacin")));
    box->magacin = new QComboBox;
    box->magacin->setFixedSize(320, 38);
    // Uses activated, which comes only from the operator. redrawBox() refills this list and sets
    // its index at each redraw; with a signal that also reports such changes, each redraw would
    // start another load and so another redraw.
    connect(box->magacin, &QComboBox::activated, this, [this, box](int index) {
        changeMainMagacin(box->magacin->itemData(index).toString());
    });
    filterRow->addWidget(box->magacin);
    box->unassigned = new QCheckBox(QStringLiteral("Prikaži samo nedodeljene"));
    // For the same reason clicked and not toggled: redrawBox() sets the mark itself.
    connect(box->unassigned, &QCheckBox::clicked, this, [this](bool on) { changeOnlyUnassigned(on); });
    filterRow->addWidget(box->unassigned);
    filterRow->addStretch(1);
    v->addLayout(filterRow);

    box->stack = new QStackedWidget;
    box->grid = new ZuvTable;
    box->grid->setObjectName(QStringLiteral("zevaGrid") + def.box);
    // Lets eventFilter() see the keys before the grid handles them.
    box->grid->installEventFilter(this);
    // The rows' own scrollbar, always shown, in the strip the grid keeps free at its right: from
    // under the header to above the sideways scrollbar.
    auto* rowsBar = new ZuvFixedScrollBar(ZuvFixedScrollBar::Style::List, box->grid->verticalScrollBar(), box->grid);
    rowsBar->setObjectName(QStringLiteral("zevaScrollBar") + def.box);
    rowsBar->placeIn(box->grid, 30, 14, 0);
    box->empty = new QLabel;
    box->empty->setAlignment(Qt::AlignCenter);
    box->stack->addWidget(box->grid);
    box->stack->addWidget(box->empty);
    v->addWidget(box->stack, 1);
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("zevaBottom") + def.box);
    panel->setFixedHeight(126);
    auto* bottom = new QHBoxLayout(panel);
    bottom->setContentsMargins(0, 0, 0, 0);
    auto* tipBox = new QGroupBox(QStringLiteral("Tip:"));
    tipBox->setObjectName(QStringLiteral("zevaTip") + def.box);
    auto* tipRow = new QHBoxLayout(tipBox);
    tipRow->setContentsMargins(6, 2, 6, 2);
    tipRow->setSpacing(0);
    for (int i = 0; i < zevaTipOptions().size(); ++i) {
        auto* radio = new WholeRadio(zevaTipOptions()[i]);
        radio->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // The page keeps the choice itself: redrawBox() marks the one at m_tipIndex. A press on
        // the choice already taken would unmark it, but the redraw in changeTip() marks it again.
        radio->setAutoExclusive(false);
        connect(radio, &QRadioButton::clicked, this, [this, i] { changeTip(i); });
        tipRow->addWidget(radio);
        box->tip.append(radio);
    }
    bottom->addWidget(tipBox);
    // Only the outgoing notes are made here, and never in a read-only session.
    const bool canCreate = def.box == u"IO" && !m_session.firmReadOnly;
    // The panel's actions are all of one size.
    const auto action = [](QPushButton* b, const QString& name) {
        b->setObjectName(name);
        b->setFixedSize(190, 34);
        return b;
    };
    box->newNote = action(new QPushButton(QStringLiteral("Nova otpremnica")), QStringLiteral("zevaNewNote") + def.box);
    // Hidden rather than left out in the other boxes, because redrawBox() enables and disables
    // this button in each box without asking whether it exists.
    box->newNote->setVisible(canCreate);
    connect(box->newNote, &QPushButton::clicked, this, [this] { newZevaDocument(); });
    box->prepared = action(new QPushButton(QStringLiteral("Pripremljene otpremnice")), QStringLiteral("zevaPrepared") + def.box);
    box->prepared->setVisible(canCreate);
    connect(box->prepared, &QPushButton::clicked, this, [this] { openPreparedDocuments(); });
    box->settings = action(new QPushButton(QStringLiteral("Podešavanja")), QStringLiteral("zevaSettings") + def.box);
    connect(box->settings, &QPushButton::clicked, this, [this] { openSettingsDialog(); });
    box->search = action(new QPushButton(zuvIcon(ZuvIcon::Search), QStringLiteral("Pretraga / Filter")), QStringLiteral("zevaSearch") + def.box);
    // The handler keeps its own copy of the code, so it names its own box whichever tab is
    // current.
    const QString code = def.box;
    connect(box->search, &QPushButton::clicked, this, [this, code] { openSearchDialog(code); });
    auto* details = action(new QPushButton(QStringLiteral("Uvid u dokument")), QStringLiteral("zevaDetails") + def.box);
    connect(details, &QPushButton::clicked, this, [this] { openSelectedDetails(); });
    box->back = action(new QPushButton(zuvIcon(ZuvIcon::Back), QStringLiteral("Vrati se unazad")), QStringLiteral("zevaBack") + def.box);
    connect(box->back, &QPushButton::clicked, this, [this] { exitPage(); });
    // Left the search and the detail; at the right a group of two lines: the notes of the IO box
    // over the settings and the way back.
    bottom->addWidget(box->search, 0, Qt::AlignBottom);
    bottom->addWidget(details, 0, Qt::AlignBottom);
    bottom->addStretch(1);
    auto* group = new QVBoxLayout;
    auto* notes = new QHBoxLayout;
    notes->addStretch(1);
    notes->addWidget(box->newNote);
    notes->addWidget(box->prepared);
    group->addLayout(notes);
    auto* leave = new QHBoxLayout;
    leave->addStretch(1);
    leave->addWidget(box->settings);
    leave->addWidget(box->back);
    group->addLayout(leave);
    bottom->addLayout(group);
    v->addWidget(panel);
    return page;
}

// Without a tab widget, or with no current tab (index -1), the first box is taken, so the code is
// never empty.
QString ZevaTabsPage::currentBox() const
{
    const int i = m_tabs ? m_tabs->currentIndex() : 0;
    return zevaTabDefs().value(std::max(0, i)).box;
}

// Like the other lookups by code below, answers an unknown code with nothing rather than failing:
// null here, an empty text or list there.
ZuvTable* ZevaTabsPage::grid(const QString& box) const
{
    const Box* b = m_boxes.value(box);
    return b ? b->grid : nullptr;
}

// Empty also when the box shows its grid, even though the label may still hold an older text.
QString ZevaTabsPage::emptyText(const QString& box) const
{
    const Box* b = m_boxes.value(box);
    return b && b->stack->currentWidget() == b->empty ? b->empty->text() : QString();
}

QString ZevaTabsPage::boxTitle(const QString& box) const
{
    const Box* b = m_boxes.value(box);
    return b ? b->title->text() : QString();
}

// The reference points into the Box, whose list is replaced by each load: do not hold it across a
// wait. The static empty list gives unknown codes something that outlives the call.
const QList<ZevaRow>& ZevaTabsPage::rows(const QString& box) const
{
    static const QList<ZevaRow> none;
    const Box* b = m_boxes.value(box);
    return b ? b->rows : none;
}

QComboBox* ZevaTabsPage::warehouseFilter(const QString& box) const
{
    const Box* b = m_boxes.value(box);
    return b ? b->magacin : nullptr;
}

QCheckBox* ZevaTabsPage::unassignedFilter(const QString& box) const
{
    const Box* b = m_boxes.value(box);
    return b ? b->unassigned : nullptr;
}

// Returns a copy, which stays valid in a coroutine while the lists are reloaded. The index is
// checked against rows because these can be replaced or cleared before the grid is rebuilt, so the
// grid may for a moment still report a line that is gone.
std::optional<ZevaRow> ZevaTabsPage::selectedRow(const QString& box) const
{
    const Box* b = m_boxes.value(box);
    if (!b || b->rows.isEmpty())
        return std::nullopt;
    const int i = b->grid->selectedIndex();
    if (i < 0 || i >= b->rows.size())
        return std::nullopt;
    return b->rows[i];
}

// An empty code reads "Nedodeljeno", a known code "3" with the name "Centralni" reads "3 -
// Centralni", and a code that is not in the list, or has no name, is shown as it is.
QString ZevaTabsPage::magacinLabel(const QString& code) const
{
    const QString c = code.trimmed();
    if (c.isEmpty())
        return QStringLiteral("Nedodeljeno");
    for (const QVariantMap& m : m_magacini) {
        if (magacinSifra(m) == c) {
            const QString name = magacinNaziv(m);
            return name.isEmpty() ? c : c + QStringLiteral(" - ") + name;
        }
    }
    return c;
}

QString ZevaTabsPage::firmLine() const
{
    // FGLOBAL names the firm as it is registered, in up to two lines; until it is read, the session does.
    const auto fg = [this](const QStringList& keys) { return ZevaRow::first(m_fglobal, keys); };
    // The filter keeps only parts with a visible character, so that a firm with one name line gets
    // no stray blank from the second.
    QString naziv = QStringList{fg({"gfname", "gnaziv", "naziv"}), fg({"gfname2", "gnaziv2", "naziv2"})}
                        .filter(QRegularExpression(QStringLiteral("\\S")))
                        .join(u' ')
                        .trimmed();
    if (naziv.isEmpty())
        naziv = m_session.displayFirmName();
    // Falls back on its own: the name may come from FGLOBAL while the PIB still comes from the
    // session.
    QString pib = fg({"gpib", "pib"});
    if (pib.isEmpty())
        pib = m_session.displayFirmPib();
    return QStringLiteral("Firma: ") + naziv + QStringLiteral(", PIB: ") + pib + QStringLiteral(", Godina: ") + m_session.displayPosGod();
}

// Two independent reads, each with its own catch: a failure of the first does not stop the second,
// and neither puts an error on the page.
QCoro::Task<void> ZevaTabsPage::loadHeaderData()
{
    QPointer<ZevaTabsPage> self(this);
    try {
        auto fglobal = awaited(SifarnikRepository(m_session).loadFglobal());
        const QVariantMap row = co_await fglobal;
        if (!self)
            co_return;
        m_fglobal = row;
        redraw();
    } catch (const std::exception&) {
        // Without FGLOBAL the header keeps the session's firm.
    }
    // The operator table is read only if the session brought no e-mail, and only if there are a
    // user and an operator to look for.
    if (!self || !m_session.operEmail.trimmed().isEmpty() || m_session.userId.trimmed().isEmpty() || m_session.operId.trimmed().isEmpty())
        co_return;
    try {
        const server::ApiClient api(m_session.displayWorkServerUrl());
        auto listing = awaited(api.adminTableList(QStringLiteral("nvx_oper"), m_session.bearerToken(), {}, m_session.userId));
        const QList<QJsonObject> rows = co_await listing;
        if (!self)
            co_return;
        for (const QJsonObject& o : rows) {
            const QVariantMap row = o.toVariantMap();
            if (ZevaRow::first(row, {"OPER_ID", "oper_id"}) != m_session.operId.trimmed())
                continue;
            const QString email = ZevaRow::first(row, {"email", "EMAIL"});
            if (!email.isEmpty()) {
                m_headerOperEmail = email;
                redraw();
            }
            // The operator's row was found, so the search ends here even if the row has no e-mail.
            break;
        }
    } catch (const std::exception&) {
        // The header keeps the session's e-mail.
    }
}

// Ties the sync object to the page without giving it the page's members. The hooks capture this
// directly, so they must not be called once the page is gone.
void ZevaTabsPage::makeSync()
{
    ZevaSyncPageHooks hooks;
    hooks.widget = this;
    hooks.redraw = [this] { redraw(); };
    // This hook and the next only store the text; it reaches the screen with the next redraw.
    hooks.setErrorText = [this](const QString& text) { m_error = text; };
    hooks.setStatusText = [this](const QString& text) { m_status = text; };
    hooks.showMessage = [this](const QString& text) { showMessage(text); };
    hooks.reloadBoxes = [this] { return loadLocalAllBoxes(); };
    // Drops the rows but leaves the grids as they are; a redraw has to follow before they show the
    // empty text.
    hooks.clearBoxes = [this] {
        for (Box* b : std::as_const(m_boxes))
            b->rows.clear();
    };
    hooks.setWarehouses = [this](const QList<QVariantMap>& magacini) { m_magacini = magacini; };
    hooks.ask = [this](QString title, QString text, QString no, QString yes, std::optional<ZuvIcon> yesIcon) {
        return ask(title, text, no, yes, yesIcon);
    };
    // With onlyWhenShown set, a box that shows its empty text does not get the keyboard. In both
    // cases giveKeyboard() still refuses while a dialog is open.
    hooks.keyboardToList = [this](bool onlyWhenShown) {
        Box* b = m_boxes.value(currentBox());
        if (b && (!onlyWhenShown || b->stack->currentWidget() == b->grid))
            giveKeyboard(b->grid);
    };
    m_sync = std::make_unique<ZevaTabsPageSync>(m_session, m_repo, std::move(hooks));
}

// This method and the five after it pass straight on to m_sync, which holds the state of the
// synchronisation; the page keeps them as the entry points for its own buttons and dialogs.
QCoro::Task<void> ZevaTabsPage::initialLoad()
{
    return m_sync->initialLoad();
}

QCoro::Task<bool> ZevaTabsPage::loadZevaDemoFlag()
{
    return m_sync->loadDemoFlag();
}

QCoro::Task<void> ZevaTabsPage::checkZevaChangesAndSync()
{
    return m_sync->checkChangesAndSync();
}

QCoro::Task<void> ZevaTabsPage::smartSyncAndReload()
{
    return m_sync->smartSyncAndReload();
}

QCoro::Task<void> ZevaTabsPage::fullReload(bool replaceLocal, QDate from, QDate to, QString dialogTitle)
{
    return m_sync->fullReload(replaceLocal, from, to, std::move(dialogTitle));
}

QCoro::Task<void> ZevaTabsPage::syncTodayAndReload()
{
    return m_sync->syncToday();
}

// The texts are taken by value, because a coroutine's reference parameters could point to dead
// strings after the first wait. The answer is returned even if the page has closed meanwhile, so
// callers must check their own pointer before using it.
QCoro::Task<bool> ZevaTabsPage::ask(QString title, QString text, QString no, QString yes, std::optional<ZuvIcon> yesIcon)
{
    QPointer<ZevaTabsPage> self(this);
    QCoro::Task<bool> asking = zevaAsk(this, title, text, no, yes, yesIcon);
    const bool answer = co_await asking;
    // The question gone, the keyboard is back in the list it left.
    if (self && !ZuvDialogSurface::topmost(window()))
        focusCurrentBox();
    co_return answer;
}

// Reads the four boxes with the present filters and swaps them in together. The rows are assigned
// only after all reads have ended, so if one of them throws, the boxes keep what they had.
QCoro::Task<void> ZevaTabsPage::loadLocalAllBoxes()
{
    // Without a ready environment nothing is read and the boxes stay as they are.
    if (!m_sync->envReady())
        co_return;
    QPointer<ZevaTabsPage> self(this);
    // Numbers the loads so that the last one asked for wins. If load 5 is still waiting when a new
    // filter starts load 6, load 5 finds the counter at 6 when it ends and drops its rows, which
    // were read with the old filter.
    const quint64 generation = ++m_loadGeneration;
    // The four boxes are read at once; each decodes its rows on a worker of its own.
    QList<std::pair<QString, QFuture<QList<ZevaRow>>>> pending;
    for (const ZevaTabDef& def : zevaTabDefs()) {
        ZevaListQuery q;
        q.box = def.box;
        q.eserv = m_repo.eserv();
        // Follows the order of zevaTipOptions(): index 1 is "E", 2 is "I", and 0 sets no
        // restriction.
        q.ei = m_tipIndex == 1 ? QStringLiteral("E") : m_tipIndex == 2 ? QStringLiteral("I") : QString();
        q.onlyUnassigned = m_onlyUnassigned;
        // The two warehouse filters exclude each other: while only unassigned notes are asked for,
        // the chosen warehouse is left out of the query but stays remembered.
        q.sifoj = m_onlyUnassigned ? QString() : m_mainMagacin;
        // Number, partner and PIB belong to one box; the statuses and the period below are the
        // same for all four queries.
        const ZevaTableFilter f = m_filters.value(def.box);
        q.broj = f.broj;
        q.partner = f.partner;
        q.pib = f.pib;
        q.statuses = m_selectedStatuses;
        // A period counts only with both ends; a single date does not filter.
        if (m_filterFrom && m_filterTo) {
            q.dateFrom = m_filterFrom;
            q.dateTo = m_filterTo;
        }
        pending.append({def.box, m_repo.loadLocalRows(q)});
    }
    QHash<QString, QList<ZevaRow>> loaded;
    for (auto& [box, future] : pending) {
        auto loading = awaited(future);
        loaded.insert(box, co_await loading);
        if (!self)
            co_return;
    }
    // A later load was asked for meanwhile: it decides what the boxes show.
    if (generation != m_loadGeneration)
        co_return;
    for (auto it = loaded.begin(); it != loaded.end(); ++it) {
        Box* b = m_boxes.value(it.key());
        b->rows = it.value();
        // The remembered row stays chosen if its autoNo is still in the new list; otherwise the
        // choice is dropped, and redrawBox() falls back to the first line.
        if (b->selected) {
            const auto same = std::find_if(b->rows.begin(), b->rows.end(), [&](const ZevaRow& r) { return r.autoNo == b->selected->autoNo; });
            if (same == b->rows.end())
                b->selected.reset();
        }
    }
    redraw();
}

// Carries the page's state into the widgets and changes nothing else of it but the waiting
// keyboard flag in redrawBox(). It can be called again at any time after build(), and needs
// m_sync.
void ZevaTabsPage::redraw()
{
    m_demoLabel->setVisible(m_sync->isDemo());
    m_firmLine->setText(firmLine());
    m_headerToggle->setText(QString());
    m_headerToggle->setIcon(zuvIcon(m_headerExpanded ? ZuvIcon::ExpandLess : ZuvIcon::ExpandMore));
    m_headerToggle->setToolTip(m_headerExpanded ? QStringLiteral("Sakrij podatke") : QStringLiteral("Prikaži podatke"));
    const QStringList info = headerInfoLines();
    for (int i = 0; i < m_headerLines.size(); ++i)
        m_headerLines[i]->setText(info.value(i));
    m_headerInfo->setVisible(m_headerExpanded);
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
    for (const ZevaTabDef& def : zevaTabDefs())
        redrawBox(def);
}

// Expects the box to exist, as it does for the codes of zevaTabDefs() once build() has made the
// tabs.
void ZevaTabsPage::redrawBox(const ZevaTabDef& def)
{
    Box* b = m_boxes.value(def.box);
    b->title->setText(def.title + QStringLiteral(" (") + QString::number(b->rows.size()) + u')');
    // While a sync runs, the controls that would change what is loaded or open an editor are
    // disabled; the detail and back buttons stay usable.
    const bool syncing = m_sync->syncing();
    b->syncButton->setEnabled(!syncing);
    b->busy->setRunning(syncing);
    b->busy->setVisible(syncing);
    b->settings->setEnabled(!syncing);
    b->search->setEnabled(!syncing);
    b->newNote->setEnabled(!syncing);
    b->prepared->setEnabled(!syncing);
    for (int i = 0; i < b->tip.size(); ++i)
        b->tip[i]->setChecked(i == m_tipIndex);
    b->magacin->setEnabled(!syncing);
    b->unassigned->setEnabled(!syncing);
    b->unassigned->setChecked(m_onlyUnassigned);
    // Refilled from scratch because the list of warehouses may have been replaced by a sync. The
    // chosen entry is then found again by its code, not by its position.
    b->magacin->clear();
    b->magacin->addItem(QStringLiteral("Svi magacini"), QString());
    for (const QVariantMap& m : m_magacini)
        b->magacin->addItem(magacinLabel(magacinSifra(m)), magacinSifra(m));
    const int at = b->magacin->findData(m_mainMagacin);
    b->magacin->setCurrentIndex(at < 0 ? 0 : at);
    const QStringList lines = filterLines(def.box);
    b->filterInfo->setText(lines.join(u'\n'));
    b->filterInfo->setVisible(!lines.isEmpty());
    b->search->setText(searchButtonText(def.box));
    b->search->setIcon(zuvIcon(hasActiveSearchFilter(def.box) ? ZuvIcon::FilterOff : ZuvIcon::Search));

    // An empty box shows one of three texts, and the first that applies wins: a running sync, then
    // the box's own text filter, then no local data.
    if (b->rows.isEmpty()) {
        b->empty->setText(syncing                            ? QStringLiteral("Sinhronizujem ZEVA preko /sifarnici...")
                          : m_filters.value(def.box).isActive() ? QStringLiteral("Nema redova za zadati filter u BOX=") + def.box
                                                                : QStringLiteral("Nema lokalnih podataka za BOX=") + def.box);
        b->stack->setCurrentWidget(b->empty);
        // The grid is not rebuilt here and keeps its old lines behind the text, which is why other
        // code looks at the stack before it uses the grid.
        return;
    }
    ZuvTableConfig config;
    // Titles and widths by position, paired with kColumnKeys in the loop: the eighth entry, 160
    // wide, gets the key "magacin". The first two titles differ from box to box.
    const QList<QPair<QString, double>> columns{{def.brojLabel, 120}, {def.partnerLabel, 250}, {"pib", 110},
                                                {"Datum izdavanja", 130}, {"Datum otpreme", 145}, {"Status", 100},
                                                {"Tip", 90}, {"Magacin", 160}};
    for (int i = 0; i < columns.size(); ++i) {
        ZuvTableColumn c;
        c.key = kColumnKeys[i];
        c.title = columns[i].first;
        c.width = columns[i].second;
        // The warehouse cell opens its picker: it carries the drop-down mark.
        if (c.key == u"magacin") {
            c.cellMark = [](const ZuvTableRow&) { return std::optional<ZuvIcon>(ZuvIcon::ArrowDropDown); };
            c.cellMarkAtEnd = true;
        }
        config.columns.append(c);
    }
    config.rowActions = {};
    config.rowHeight = 30;
    config.wholeRows = true;
    // A row chosen out of view is reached by a short glide (120 ms, easing out), not a jump.
    config.easedScroll = true;
    config.gutterWidth = 14;
    config.hostScrollBar = true;
    config.horizontalBarAlwaysShown = true;
    QList<ZuvTableRow> shown;
    // The first line is chosen when no row is remembered.
    int selected = 0;
    for (int i = 0; i < b->rows.size(); ++i) {
        const ZevaRow& r = b->rows[i];
        if (b->selected && b->selected->autoNo == r.autoNo)
            selected = i;
        shown.append(ZuvTableRow{{"broj", r.broj},
                                 {"partner", r.partner},
                                 {"pib", r.pib},
                                 {"datum_izdavanja", r.datumIzdavanja},
                                 {"datum_otpreme", r.datumOtpreme},
                                 {"status", r.statusLabel},
                                 {"tip", r.tipLabel},
                                 {"magacin", magacinLabel(r.sifoj)},
                                 {"_auto", r.autoNo}});
    }
    ZuvTableParams params;
    params.editable = false;
    params.selectedIndex = selected;
    // The grid's callbacks keep a guarded page and the box code, and look the Box up when they are
    // called, so they do not hold on to rows that a reload has replaced.
    QPointer<ZevaTabsPage> self(this);
    const QString code = def.box;
    params.onSelectionChanged = [self, code](int index) {
        if (!self)
            return;
        Box* box = self->m_boxes.value(code);
        // Copied so that the choice survives the next load, which replaces the list.
        if (index >= 0 && index < box->rows.size())
            box->selected = box->rows[index];
    };
    params.onCellDoubleTap = [self, code](const ZuvTableRow&, const QString& key) {
        if (!self)
            return;
        // The row is passed by value to the coroutines below, which go on working with it after
        // this callback has returned.
        if (const auto row = self->selectedRow(code)) {
            if (key == u"magacin")
                self->changeRowWarehouse(code, *row);
            else
                self->openXmlDetail(*row);
        }
    };
    params.onActivate = [self, code](int index) {
        if (!self)
            return;
        const Box* box = self->m_boxes.value(code);
        if (index >= 0 && index < box->rows.size())
            self->openXmlDetail(box->rows[index]);
    };
    b->grid->build(shown, config, params);
    b->stack->setCurrentWidget(b->grid);
    // The rows the opened page waited for take the keyboard from its tabs.
    if (m_focusWaitsForList && def.box == currentBox() && QApplication::focusWidget() == m_tabs->tabBar()) {
        // Reached only while the tab bar still has the focus: an operator who has meanwhile gone
        // to another field is not pulled away. The flag is cleared so that this happens once.
        m_focusWaitsForList = false;
        giveKeyboard(b->grid);
    }
}

void ZevaTabsPage::keyPressEvent(QKeyEvent* event)
{
    // Escape goes back, unless a dialog above the page has the keyboard.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Accepted in any case, so that Escape does not travel on to the window behind, even when
        // a dialog keeps the page open.
        event->accept();
        if (!ZuvDialogSurface::topmost(window()))
            exitPage();
        return;
    }
    // F4 reaches the warehouse cell of the selected row from the keyboard.
    if (event->key() == Qt::Key_F4 && event->modifiers() == Qt::NoModifier) {
        const QString box = currentBox();
        if (const auto row = selectedRow(box))
            changeRowWarehouse(box, *row);
        // F4 is used up also when no row is chosen.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Returning true swallows the key, returning false lets the grid handle it. Only the page keys
// without modifiers are carried out here; the arrows, Home, End and Return are merely checked for
// repetition and then left to the grid.
bool ZevaTabsPage::eventFilter(QObject* watched, QEvent* event)
{
    auto* grid = qobject_cast<ZuvTable*>(watched);
    if (!grid || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    // The list's own keys, ahead of the grid's: a held key moves nothing more (one press, one row),
    // Page Down and Page Up go ten rows whatever the list's height, and the keypad's Enter opens
    // nothing. With Ctrl held the page keys turn the boxes.
    const auto* key = static_cast<QKeyEvent*>(event);
    const int k = key->key();
    const bool listKey = k == Qt::Key_Down || k == Qt::Key_Up || k == Qt::Key_Home || k == Qt::Key_End || k == Qt::Key_PageDown
                         || k == Qt::Key_PageUp || k == Qt::Key_Return || k == Qt::Key_Enter;
    if (!listKey)
        return false;
    if (key->isAutoRepeat() || (k == Qt::Key_Enter && key->modifiers().testFlag(Qt::KeypadModifier)))
        return true;
    // The keypad modifier is left out of the mask, so Page Down on the keypad also counts as
    // plain.
    const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier));
    if ((k == Qt::Key_PageDown || k == Qt::Key_PageUp) && plain) {
        const int n = grid->displayedCount();
        const int i = grid->selectedIndex();
        // Clamped at both ends. With 25 rows, Page Down from 20 gives min(30, 24), so 24, and Page
        // Up from 7 gives max(-3, 0), so 0. With nothing chosen (-1) both go to the first row; an
        // empty list is left alone.
        if (n > 0)
            grid->selectShownRow(k == Qt::Key_PageDown ? (i < 0 ? 0 : std::min(i + 10, n - 1)) : (i < 1 ? 0 : std::max(i - 10, 0)));
        return true;
    }
    return false;
}

// Starting the timer again restarts it, so a second message gets its full four seconds. The label
// is then cleared, while m_lastMessage keeps the text.
void ZevaTabsPage::showMessage(const QString& text)
{
    m_lastMessage = text;
    m_messageLabel->setText(text);
    m_messageTimer.start(4000);
}

// Unlike a message, an error stays until another text replaces it; an empty text hides the line.
void ZevaTabsPage::setError(const QString& text)
{
    m_error = text;
    redraw();
}

// The position is the value kept in m_tipIndex, and loadLocalAllBoxes() translates 1 and 2 by
// number, so the order must not change on its own.
const QStringList& zevaTipOptions()
{
    static const QStringList options{QStringLiteral("Sve"), QStringLiteral("Eksterne"), QStringLiteral("Interne")};
    return options;
}

void ZevaTabsPage::setHeaderExpanded(bool on)
{
    m_headerExpanded = on;
    redraw();
}

// Returns four lines in the order of the header's labels, whether or not the header is open.
QStringList ZevaTabsPage::headerInfoLines() const
{
    const QString operId = m_session.operId.trimmed();
    QString oper = m_session.displayOperName() + QStringLiteral("  (") + (operId.isEmpty() ? QStringLiteral("-") : operId) + u')';
    // An e-mail found in the operator table goes ahead of the session's own. A lone "-" counts as
    // no e-mail and is not shown.
    const QString email = m_headerOperEmail.trimmed().isEmpty() ? m_session.displayOperEmail().trimmed() : m_headerOperEmail.trimmed();
    if (!email.isEmpty() && email != u"-")
        oper += QStringLiteral("  email: ") + email;
    return {infoLine(QStringLiteral("Operater:"), oper),
            infoLine(QStringLiteral("Registrovano na"),
                     m_session.displayUserName() + QStringLiteral(" (PIB: ") + m_session.displayUserPib() + u')'),
            infoLine(QStringLiteral("Server url:"), m_session.displayWorkServerUrl()), infoLine(QStringLiteral("SEF url:"), kSefDemoUrl)};
}

QCoro::Task<void> ZevaTabsPage::changeTip(int index)
{
    // Keeps the index inside the three options: -1 becomes 0 and 7 becomes 2.
    m_tipIndex = std::clamp(index, 0, int(zevaTipOptions().size()) - 1);
    // Redrawn before the load so that the mark moves at once; the rows follow when they have been
    // read.
    redraw();
    QPointer<ZevaTabsPage> self(this);
    co_await loadLocalAllBoxes();
    if (!self)
        co_return;
    // The press left the keyboard on the radio button; it goes back to the list if there is one to
    // show.
    if (Box* b = m_boxes.value(currentBox()); b && b->stack->currentWidget() == b->grid)
        giveKeyboard(b->grid);
}

// An exact comparison after trimming: "00" passes, "0" does not.
bool ZevaTabsPage::isMainOperator00() const
{
    return m_session.permissionOperId().trimmed() == u"00";
}

// Returns nothing when the operator gives up and an empty text when "- Nedodeljeno -" is chosen.
// Callers have to tell the two apart, because the second one takes the warehouse away from the
// document.
QCoro::Task<std::optional<QString>> ZevaTabsPage::pickWarehouseForRow(ZevaRow row)
{
    // Starts from the document's own warehouse, or from the main one if it has none.
    const QString current = row.sifoj.trimmed().isEmpty() ? m_mainMagacin.trimmed() : row.sifoj.trimmed();
    QList<QPair<QString, QString>> items{{QString(), QStringLiteral("- Nedodeljeno -")}};
    for (const QVariantMap& m : m_magacini)
        items.append({magacinSifra(m), magacinLabel(magacinSifra(m))});
    // A replacement set in questions() answers instead of the dialog, with the same list and the
    // same meaning of the result.
    if (questions().pickWarehouse)
        co_return co_await questions().pickWarehouse(this, current, items);
    // Shared between this coroutine and the combo box's handler, because the choice is read after
    // the dialog has closed and its widgets may be gone. Saved untouched, it gives back the
    // current code.
    auto choice = std::make_shared<QString>(current);
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        this,
        [items, choice](ZuvDialogSurface*) -> QWidget* {
            auto* dialog = new ZuvConfirmDialog();
            dialog->setTitle(QStringLiteral("Magacin dokumenta"));
            auto* content = new QWidget;
            auto* h = new QHBoxLayout(content);
            h->addWidget(new QLabel(QStringLiteral("Magacin")));
            auto* combo = new QComboBox;
            combo->setMinimumWidth(420);
            for (const auto& [code, label] : items)
                combo->addItem(label, code);
            const int at = combo->findData(*choice);
            combo->setCurrentIndex(at < 0 ? 0 : at);
            QObject::connect(combo, &QComboBox::activated, combo, [combo, choice](int i) { *choice = combo->itemData(i).toString().trimmed(); });
            h->addWidget(combo);
            dialog->setContent(content);
            dialog->addCloseAction(QStringLiteral("Odustani"), false);
            dialog->addCloseAction(QStringLiteral("Zapamti"), true, ZuvConfirmDialog::ActionStyle::Filled);
            // Opened from the keyboard (F4), the picker is answered by it: the field first, Enter
            // on a button, Esc to leave.
            dialog->setKeyboardActions(true);
            dialog->setInitialFocus(combo);
            return dialog;
        },
        ZuvDialogOptions{.barrierDismissible = false});
    const QVariant answer = co_await zuvDialogResult(surface);
    // An invalid answer means that the dialog went away without a button, and it is treated like
    // "Odustani".
    if (!answer.isValid() || !answer.toBool())
        co_return std::nullopt;
    co_return *choice;
}

// Assigns a warehouse to one document. The path depends on its state: an unprocessed or unassigned
// document is open to each operator, a processed one that already has a warehouse only to operator
// 00 and after an extra question. Each path asks at most what it needs, then writes, reloads and
// returns the keyboard to the list.
QCoro::Task<void> ZevaTabsPage::changeRowWarehouse(QString box, ZevaRow row)
{
    QPointer<ZevaTabsPage> self(this);
    // For example, a rejected document without a warehouse is still normal, while one with status
    // "Odbijeno" and warehouse "2" is not.
    const bool normal = row.sifoj.trimmed().isEmpty() || !zevaIsProcessedStatus(row.statusLabel);
    if (!normal && !isMainOperator00()) {
        showMessage(QStringLiteral("Magacin nije moguće promeniti jer je dokument već obrađen. Izmenu može uraditi samo operater 00."));
        co_return;
    }
    // Used at the exits that follow a dialog. It looks the box up again, since the box may have
    // become empty during the reload.
    const auto focusGrid = [self, box] {
        if (self)
            if (Box* b = self->m_boxes.value(box); b && b->stack->currentWidget() == b->grid)
                self->giveKeyboard(b->grid);
    };
    if (!normal) {
        const bool yes = co_await ask(QStringLiteral("Potvrda izmene magacina"),
                                      QStringLiteral("Dokument je već obrađen i magacin je već dodeljen.\n\nPromena magacina je ispravka greške "
                                                     "i može uticati na preglede i izveštaje.\n\nDa li želite da promenite magacin?"),
                                      QStringLiteral("Ne"), QStringLiteral("Da"));
        if (!self || !yes) {
            focusGrid();
            co_return;
        }
    }
    QString code;
    // The picker is skipped in one case: the document has no warehouse and a main one is chosen in
    // the filter. That one is then proposed directly, and the question below still lets the
    // operator refuse.
    if (!row.sifoj.trimmed().isEmpty() || m_mainMagacin.trimmed().isEmpty()) {
        const auto picked = co_await pickWarehouseForRow(row);
        if (!self || !picked) {
            focusGrid();
            co_return;
        }
        code = picked->trimmed();
    } else {
        code = m_mainMagacin.trimmed();
    }
    try {
        // A correction by operator 00 was already confirmed above, and an unchanged code needs no
        // question; both go straight to the write.
        if (normal && row.sifoj.trimmed() != code) {
            const QString text = QStringLiteral("Dokument: ") + (row.broj.isEmpty() ? row.autoNo : row.broj) + QStringLiteral("\n\nTrenutno: ")
                                 + magacinLabel(row.sifoj) + QStringLiteral("\nNovo: ") + magacinLabel(code)
                                 + QStringLiteral("\n\nDa li želite da upišete ovaj magacin?");
            const bool yes = co_await ask(QStringLiteral("Potvrda magacina"), text, QStringLiteral("Ne"), QStringLiteral("Da"));
            if (!self || !yes) {
                focusGrid();
                co_return;
            }
        }
        auto updateSifojReply = awaited(m_repo.updateSifoj(row, code));
        co_await updateSifojReply;
        if (!self)
            co_return;
        // The rows are read again rather than changed in place, as the document may no longer fit
        // the warehouse filter.
        co_await loadLocalAllBoxes();
        if (!self)
            co_return;
        showMessage(code.isEmpty() ? QStringLiteral("Magacin je vraćen na nedodeljeno.") : QStringLiteral("Magacin je dodeljen: ") + magacinLabel(code));
    } catch (const std::exception& e) {
        if (self)
            setError(QStringLiteral("Greška pri izmeni magacina: ") + failureText(e));
    }
    focusGrid();
}

// Forgets the chosen row in all four boxes, because the warehouse applies to all of them and the
// lists will be different ones.
QCoro::Task<void> ZevaTabsPage::changeMainMagacin(QString code)
{
    m_mainMagacin = code.trimmed();
    for (Box* b : std::as_const(m_boxes))
        b->selected.reset();
    redraw();
    co_await loadLocalAllBoxes();
}

// The main warehouse is kept while this is on, so it filters again once the mark is taken off.
QCoro::Task<void> ZevaTabsPage::changeOnlyUnassigned(bool value)
{
    m_onlyUnassigned = value;
    for (Box* b : std::as_const(m_boxes))
        b->selected.reset();
    redraw();
    co_await loadLocalAllBoxes();
}

// Prefills a new note with the place of dispatch of the main warehouse, nested under "odrediste"
// as the editor receives it. With no main warehouse, or one that is not in the list, the result is
// empty and nothing is prefilled.
QVariantMap ZevaTabsPage::initialDataForSelectedMainMagacin() const
{
    if (m_mainMagacin.trimmed().isEmpty())
        return {};
    for (const QVariantMap& m : m_magacini) {
        if (magacinSifra(m) != m_mainMagacin.trimmed())
            continue;
        return {{"odrediste",
                 QVariantMap{{"sifra_objekta_otpreme", magacinSifra(m)},
                             {"ulica_otpreme", rowValue(m, {QStringLiteral("adresa"), QStringLiteral("ulica"), QStringLiteral("address")})},
                             {"broj_otpreme", rowValue(m, {QStringLiteral("broj"), QStringLiteral("br"), QStringLiteral("number")})},
                             {"mesto_otpreme", rowValue(m, {QStringLiteral("mesto"), QStringLiteral("grad"), QStringLiteral("city")})},
                             {"postanski_broj_otpreme",
                              rowValue(m, {QStringLiteral("posta"), QStringLiteral("postanski_broj"), QStringLiteral("postal")})}}}};
    }
    return {};
}

QCoro::Task<void> ZevaTabsPage::openSelectedDetails()
{
    const auto row = selectedRow(currentBox());
    if (!row) {
        showMessage(QStringLiteral("Nije izabran dokument."));
        co_return;
    }
    co_await openXmlDetail(*row);
}

// Opens the detail and then brings the register up to date in a fixed order: keyboard, sync,
// reload, keyboard again. The last step is needed because the reload rebuilds the grid or may
// replace it by the empty text. A failed sync does not stop the reload.
QCoro::Task<void> ZevaTabsPage::openXmlDetail(ZevaRow row)
{
    if (row.sefId.trimmed().isEmpty()) {
        showMessage(QStringLiteral("Dokument nema ID za detaljni XML pregled."));
        co_return;
    }
    QPointer<ZevaTabsPage> self(this);
    // Filled by position, so the order has to follow the fields of ZevaDetailParams.
    ZevaDetailParams params{m_session.displayWorkServerUrl(), m_session.firmId(), m_session.displayPosGod(), row.autoNo.trimmed(),
                            row.sefId.trimmed(),               row.box,           m_repo.eserv(),            row.statusRaw,
                            row.statusLabel};
    co_await showZevaXmlDetailDialog(this, m_session, params);
    if (!self)
        co_return;
    // The keyboard is back in the list at once: the operator's next keys go on from there while
    // the register reads what the detail changed.
    if (ZuvTable* g = grid(currentBox()))
        giveKeyboard(g);
    // The register follows what the detail's steps changed on the server.
    try {
        auto syncFromServerReply = awaited(m_repo.syncFromServer());
        co_await syncFromServerReply;
    } catch (const std::exception& e) {
        // the register shows its local copy; why the sync failed goes to the log
        qCritical().noquote() << QStringLiteral("Dispatch register sync failed: ") << e.what();
    }
    if (!self)
        co_return;
    co_await loadLocalAllBoxes();
    if (!self)
        co_return;
    // Keys the operator has taken elsewhere meanwhile stay there; only keys the reload left
    // nowhere in the register go back to the list.
    const QWidget* focused = QApplication::focusWidget();
    if (ZuvTable* g = grid(currentBox()); g && !(focused && focused->isVisible() && isAncestorOf(focused)))
        giveKeyboard(g);
}

QCoro::Task<void> ZevaTabsPage::newZevaDocument()
{
    // Checked here as well as by hiding the button, so that other callers are also refused in a
    // read-only session.
    if (m_session.firmReadOnly) {
        setError(QStringLiteral("Operater ima samo pregled za ovu firmu. Kreiranje i izmena eOtpremnica nisu dozvoljeni."));
        co_return;
    }
    QPointer<ZevaTabsPage> self(this);
    const QVariantMap initial = initialDataForSelectedMainMagacin();
    const ZevaEditResult result = co_await showZevaEditDialog(this, m_session, initial);
    if (!self)
        co_return;
    // A sent note is fetched by syncing today's documents; a merely saved one is not in the
    // register yet, so only the status text changes.
    if (result == ZevaEditResult::Sent) {
        co_await syncTodayAndReload();
        co_return;
    }
    if (result == ZevaEditResult::Saved) {
        m_status = QStringLiteral("eOtpremnica je sačuvana u Pripremljene otpremnice.");
        redraw();
    }
    if (ZuvTable* g = grid(currentBox()))
        giveKeyboard(g);
}

QCoro::Task<void> ZevaTabsPage::openSettingsDialog()
{
    QPointer<ZevaTabsPage> self(this);
    // Both buttons close the dialog with the same result, so these flags tell which one was
    // pressed. They are shared because the coroutine reads them after the form is gone.
    auto full = std::make_shared<bool>(false);
    auto firm = std::make_shared<bool>(false);
    QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [this, full, firm](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setTitle(QStringLiteral("Podešavanja eOtpremnica"));
        auto* form = new ZevaSettingsForm(this);
        form->onFull = [dialog, full] {
            *full = true;
            dialog->closeWith(true);
        };
        form->onFirmSettings = [dialog, firm] {
            *firm = true;
            dialog->closeWith(true);
        };
        // 680 x 430, its bar always shown so that the operator sees at once whether more follows.
        const QSizeF size(responsiveDialogWidth(this, 680), responsiveDialogHeight(this, 430));
        dialog->setContent(zuvCappedScrollingContent(form, {}, size, true));
        dialog->addCloseAction(QStringLiteral("Zatvori"), false);
        dialog->setKeyboardActions(true);
        return dialog;
    });
    co_await zuvDialogResult(surface);
    // The work begins only after the dialog has closed. The period is read from m_sync at this
    // point, so it includes the dates just picked in the form.
    if (self && *full)
        co_await fullReload(false, m_sync->syncFrom(), m_sync->syncTo(), QStringLiteral("Puna sinhronizacija eOtpremnica"));
    else if (self && *firm)
        co_await openZevaFirmSettingsDialog();
    else if (self)
        setFocus();
}

// Loads the firm's settings, shows them, and stays with the dialog until it is closed. The save
// runs as a coroutine of its own inside the dialog and reports its success through the shared
// flag.
QCoro::Task<void> ZevaTabsPage::openZevaFirmSettingsDialog()
{
    if (!isMainOperator00()) {
        showMessage(QStringLiteral("Podešavanja firme su dostupna samo operateru 00."));
        co_return;
    }
    QPointer<ZevaTabsPage> self(this);
    // The dialog opens only after the read has ended, with the defaults when it failed.
    auto* form = new ZevaFirmSettingsForm(m_session);
    QPointer<ZevaFirmSettingsForm> guard(form);
    co_await form->load();
    if (!self || !guard) {
        // The form has no parent until the dialog takes it, so it is deleted by hand if the page
        // went away during the load. Deleting null is allowed if the form itself is gone.
        delete guard.data();
        co_return;
    }
    auto saved = std::make_shared<bool>(false);
    QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [self, form, saved](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setTitle(QStringLiteral("Podešavanja eOtpremnica"));
        // 720 x 500; the column lines take the area's whole width, and many of them scroll.
        const QSizeF size(responsiveDialogWidth(self, 720), responsiveDialogHeight(self, 500));
        dialog->setContent(zuvCappedScrollingContent(form, {}, size, true));
        QPushButton* close = dialog->addCloseAction(QStringLiteral("Izlaz"), false);
        QPushButton* save = dialog->addAction(QStringLiteral("Snimi"));
        form->setSaveButton(save);
        QObject::connect(save, &QPushButton::clicked, dialog, [form, dialog, saved, close] {
            // The exit button is off while the save runs, so that the dialog is not left by it
            // with the result still open.
            close->setEnabled(false);
            // The values are passed as parameters and not captured: a capture lives in the lambda
            // object, which is gone after this statement, while parameters are kept in the
            // coroutine's frame until the save has ended.
            [](ZevaFirmSettingsForm* f, QPointer<ZuvConfirmDialog> d, std::shared_ptr<bool> ok, QPointer<QPushButton> c) -> QCoro::Task<void> {
                const bool stored = co_await f->save();
                if (!d)
                    co_return;
                if (stored) {
                    *ok = true;
                    d->closeWith(true);
                } else if (c) {
                    // A refused or failed save leaves the dialog open with its entries, and the
                    // exit works again.
                    c->setEnabled(true);
                }
            }(form, dialog, saved, close);
        });
        dialog->setKeyboardActions(true);
        return dialog;
    });
    m_firmSettingsForm = form;
    co_await zuvDialogResult(surface);
    if (!self)
        co_return;
    if (*saved) {
        // The demo mark is read again after a save, before the message confirms it.
        co_await loadZevaDemoFlag();
        if (!self)
            co_return;
        showMessage(QStringLiteral("Podešavanja eOtpremnica su snimljena."));
    }
    setFocus();
}

QPushButton* ZevaTabsPage::backButton() const
{
    const Box* b = m_boxes.value(currentBox());
    return b ? b->back : nullptr;
}

// Statuses and period are shared, so either of them makes the filter active in all four boxes,
// while a text filter does so only in its own.
bool ZevaTabsPage::hasActiveSearchFilter(const QString& box) const
{
    return m_filters.value(box).isActive() || !m_selectedStatuses.isEmpty() || (m_filterFrom && m_filterTo);
}

QString ZevaTabsPage::searchButtonText(const QString& box) const
{
    return hasActiveSearchFilter(box) ? QStringLiteral("Poništi filter") : QStringLiteral("Pretraga / Filter");
}

// One line for each kind of filter in force, for example "Status: Uspešno, Odbijeno". The number
// and partner labels come from the definition of the box, so the same filter reads differently in
// notes and receipts.
QStringList ZevaTabsPage::filterLines(const QString& box) const
{
    QStringList lines;
    const Box* b = m_boxes.value(box);
    if (b && m_filters.value(box).isActive())
        lines.append(QStringLiteral("Aktivan filter: ") + m_filters.value(box).summary(b->def));
    if (!m_selectedStatuses.isEmpty())
        lines.append(QStringLiteral("Status: ") + m_selectedStatuses.join(QStringLiteral(", ")));
    if (m_filterFrom && m_filterTo)
        lines.append(QStringLiteral("Period - Datum izdavanja: ") + fmtDate(*m_filterFrom) + QStringLiteral(" - ") + fmtDate(*m_filterTo));
    return lines;
}

// The button has two roles: with a filter active a press only clears it, and a new search takes a
// second press.
QCoro::Task<void> ZevaTabsPage::openSearchDialog(QString box)
{
    if (hasActiveSearchFilter(box)) {
        co_await clearSearchFilters(box);
        co_return;
    }
    QPointer<ZevaTabsPage> self(this);
    const Box* b = m_boxes.value(box);
    const ZevaTableFilter filter = m_filters.value(box);
    const auto result = co_await showZevaSearchDialog(this, b->def, filter, m_selectedStatuses, m_filterFrom, m_filterTo);

    // No result means that the dialog was left without a search, and the present state stays.
    if (self && result)
        co_await applySearch(box, *result);
}

// Replaces the whole search state. Statuses and period change for all boxes, also when the new
// result leaves them empty; the text filter and the chosen row change only in the given box.
QCoro::Task<void> ZevaTabsPage::applySearch(QString box, ZevaSearchResult result)
{
    m_filters.insert(box, result.filter);
    m_selectedStatuses = result.statuses;
    m_filterFrom = result.from;
    m_filterTo = result.to;
    if (Box* b = m_boxes.value(box))
        b->selected.reset();
    co_await loadLocalAllBoxes();
}

// An empty result clears the box's text filter together with the shared statuses and period. Text
// filters of the other boxes stay.
QCoro::Task<void> ZevaTabsPage::clearSearchFilters(QString box)
{
    co_await applySearch(box, ZevaSearchResult{});
}

QCoro::Task<void> ZevaTabsPage::openPreparedDocuments()
{
    if (m_session.firmReadOnly) {
        setError(QStringLiteral("Operater ima samo pregled za ovu firmu. Slanje pripremljene eOtpremnice nije dozvoljeno."));
        co_return;
    }
    QPointer<ZevaTabsPage> self(this);
    // Gathered once, before the loop, so the list of drafts gets the same warehouses each time it
    // opens again.
    QList<std::pair<QString, QString>> warehouses;
    for (const QVariantMap& m : m_magacini)
        warehouses.append({magacinSifra(m), magacinLabel(magacinSifra(m))});
    // Back to the list after each draft, until the operator leaves it.
    while (self) {
        const std::optional<QString> path = co_await showPreparedZevaDialog(this, m_session, warehouses);
        // No path means that the operator has left the list, which ends the loop.
        if (!self || !path)
            co_return;
        // The editor is given the form the downloaded file carries.
        QFile file(*path);
        // A file that cannot be opened and one without the form's data are treated alike: an error
        // text, and the loop ends.
        const std::optional<QJsonObject> draft = file.open(QIODevice::ReadOnly) ? zevaDraftPayload(file.readAll()) : std::nullopt;
        if (!draft) {
            setError(QStringLiteral("XML nema podatke pripreme."));
            co_return;
        }
        const ZevaEditResult result = co_await showZevaEditDialog(this, m_session, {}, *draft);
        // After a sent draft the register is synced first, and only then does the list open again;
        // any other result goes straight back to the list.
        if (self && result == ZevaEditResult::Sent)
            co_await syncTodayAndReload();
    }
}

namespace {

// The module joins the selector ("o") as soon as the program's library is loaded.
const bool kRegistered = (ZuvModuleRegistry::registerPage(QStringLiteral("o"),
                                                          [](const AppSession& session, bool exitOnBack) -> QWidget* {
                                                              // The page is made without a parent. The second
                                                              // argument becomes m_singleFirm, so with it set,
                                                              // leaving the page ends the program instead of only
                                                              // closing the page.
                                                              return new ZevaTabsPage(session, exitOnBack);
                                                          }),
                          true);

} // namespace

} // namespace zuv
