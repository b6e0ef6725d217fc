/*
 * Shows a single document in the posting window, with its actions, the preview of its proposal and
 * the schemas taking turns in the same place. The widgets are built once, the load then reads the
 * rules and settings into the state shared with the host, and from there each change is written to
 * that state and followed by a redraw that derives the whole look from it. Posting, proposals and
 * rule editing are the host's work; the panel starts them. Closing hands the result to the dialog
 * around the window. Keyboard focus is followed across runs and previews, so that Enter does not
 * land on another button.
 */
#include "auto_posting/auto_posting_single_panel.h"
#include "auto_posting/auto_posting_rows.h"

#include "auto_posting/auto_posting_dialog.h"
#include "auto_posting/auto_posting_schemas_tab.h"
#include "auto_posting/auto_posting_tab_support.h"
#include "auto_posting/engine/auto_posting_numbering.h"
#include "auto_posting/gateway/auto_posting_repository.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_icon.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zuv {

// Plain pointers to widgets that belong to the window's widget tree, which deletes them; the
// struct does not own them. It is filled by build(), and the other methods that use it rely on
// that having run.
struct AutoPostingSinglePanel::View
{
    QLabel* title = nullptr;
    ZuvBusyIndicator* busy = nullptr;
    QLabel* progress = nullptr;
    QLabel* error = nullptr;
    QScrollArea* errorBox = nullptr; // scrolls the error past its height
    QLabel* problem = nullptr;
    QLabel* document = nullptr;
    QLabel* partner = nullptr;
    QLabel* order = nullptr;
    QRadioButton* financial = nullptr;
    QRadioButton* goods = nullptr;
    QPushButton* post = nullptr;
    QPushButton* propose = nullptr;
    QPushButton* rules = nullptr;
    QPushButton* exit = nullptr;
    QPushButton* errorRules = nullptr; // under a schema-selection error
    QWidget* schemasView = nullptr;    // the schemas in place of the document
    QPushButton* back = nullptr; // "Nazad na dokument", before the title
    QWidget* panel = nullptr; // the document's panel; the proposal preview takes its place
    bool focusGiven = false;  // the keys went to the first action once the document was in
    // The panel's control that had the keys as a run greyed it or the preview covered it.
    QPointer<QWidget> keysOnPanel;
};

namespace {

// For labels that carry bold markup: without it a "<" or "&" in a document number would be read as
// markup.
QString escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

// The panel's actions stand in two columns of equal buttons, each with its 16 px icon.
QPushButton* actionButton(const QString& text, const QIcon& icon, QWidget* parent)
{
    auto* button = new QPushButton(icon, text, parent);
    button->setFixedWidth(230);
    button->setIconSize(QSize(16, 16));
    return button;
}

} // namespace

AutoPostingSinglePanel::AutoPostingSinglePanel(AutoPostingHost& host, AutoPostingState& state)
    : m_host(host)
    , m_s(state)
{
}

// Defined here, where View is a complete type, because destroying the pointer that holds it needs
// the full definition.
AutoPostingSinglePanel::~AutoPostingSinglePanel() = default;

namespace {

// An e-invoice names its SEF id in the title, so the operator sees which one is being posted.
QString sefIdSuffix(const QString& source, const QVariantMap& document)
{
    if (source != u"SEF" && source != u"OUT")
        return {};
    // The document's own id goes first, then the raw record's keys in the order listed. With no id
    // on the document and raw "ID" 123, the first two keys give nothing, the third gives 123, and
    // the title ends with " (SEF ID: 123)". An id that is present but blank also ends the search
    // and adds no suffix.
    QVariant id = document.value(QStringLiteral("id"));
    const QVariantMap raw = document.value(QStringLiteral("raw")).toMap();
    for (const char* key : {"INVOICE_ID", "invoice_id", "ID", "id"}) {
        if (id.isValid() && !id.isNull())
            break;
        id = raw.value(QLatin1String(key));
    }
    const QString text = id.isValid() && !id.isNull() ? id.toString().trimmed() : QString();
    return text.isEmpty() ? QString() : QStringLiteral(" (SEF ID: ") + text + u')';
}

} // namespace

// Needs the single document already in the state, since the title and the header button come from
// it. Call it once, before load() or redraw().
void AutoPostingSinglePanel::build()
{
    m_view = std::make_unique<View>();
    View& v = *m_view;
    QWidget* window = m_host.hostWidget();
    auto* layout = new QVBoxLayout(window);
    v.title = new QLabel(QStringLiteral("eKnjizenje") + sefIdSuffix(m_s.source, m_s.single->document), window);
    v.title->setObjectName(QStringLiteral("autoPostingTitle"));
    v.title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    zuvSetDesignFont(v.title, 18);
    auto* heading = new QHBoxLayout;
    v.back = new QPushButton(window);
    zuvSetIconOnly(v.back, ZuvIcon::Back, QStringLiteral("Nazad na dokument"));
    v.back->setObjectName(QStringLiteral("autoPostingBackToDocument"));
    v.back->setToolTip(QStringLiteral("Nazad na dokument"));
    v.back->setFixedWidth(40);
    // Hidden until a redraw finds the preview or the schemas on show.
    v.back->hide();
    heading->addWidget(v.back);
    heading->addWidget(v.title, 1);
    heading->addWidget(m_host.addHelpButton());
    layout->addLayout(heading);
    v.busy = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, window);
    v.busy->setIndicatorSize(6);
    layout->addWidget(v.busy);
    // The step a long run is at ("Provera šifarnika 1/1: …"), as the list window shows it.
    v.progress = new QLabel(window);
    v.progress->setObjectName(QStringLiteral("autoPostingProgress"));
    v.progress->hide();
    layout->addWidget(v.progress);
    v.error = new QLabel(window);
    v.error->setObjectName(QStringLiteral("autoPostingError"));
    v.errorBox = autoPostingMessageBox(v.error, 130, window);
    v.errorBox->setObjectName(QStringLiteral("autoPostingErrorBox"));
    layout->addWidget(v.errorBox);
    v.errorRules = new QPushButton(QStringLiteral("Postavke knjiženja"), window);
    v.errorRules->setObjectName(QStringLiteral("autoPostingErrorRules"));
    v.errorRules->setFlat(true);
    layout->addWidget(v.errorRules, 0, Qt::AlignLeft);
    v.problem = new QLabel(window);
    v.problem->setObjectName(QStringLiteral("autoPostingLocalProblem"));
    v.problem->setStyleSheet(QStringLiteral("color: #c62828;"));
    v.problem->setWordWrap(true);
    layout->addWidget(v.problem);
    v.panel = new QWidget(window);
    auto* outer = layout;
    // From here until it is set back to the outer layout, `layout` means the document panel's own.
    // What is added in between becomes a child of the panel, so it hides with the panel and is
    // found by the focus check that looks for the panel's descendants.
    layout = new QVBoxLayout(v.panel);
    layout->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(v.panel, 1);
    // The preview, the schemas and the panel are siblings with equal stretch; the redraw shows one
    // of them, which then fills the space.
    outer->addWidget(m_host.buildPreview(), 1);
    v.schemasView = new QWidget(window);
    v.schemasView->setObjectName(QStringLiteral("autoPostingSchemasView"));
    auto* schemasLayout = new QVBoxLayout(v.schemasView);
    schemasLayout->setContentsMargins(0, 0, 0, 0);
    m_schemas = m_host.buildSchemasTab(v.schemasView);
    schemasLayout->addWidget(m_schemas, 1);
    outer->addWidget(v.schemasView, 1);
    v.document = new QLabel(window);
    v.document->setObjectName(QStringLiteral("autoPostingDocumentLine"));
    v.partner = new QLabel(window);
    v.order = new QLabel(window);
    v.order->setObjectName(QStringLiteral("autoPostingOrderLine"));
    for (QLabel* line : {v.document, v.partner, v.order}) {
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(line);
    }
    auto* application = new QHBoxLayout;
    application->addWidget(new QLabel(QStringLiteral("Proknjiži u aplikaciji: "), window));
    v.financial = new QRadioButton(QStringLiteral("Finansijsko"), window);
    v.goods = new QRadioButton(QStringLiteral("Robno"), window);
    auto* group = new QButtonGroup(window);
    group->addButton(v.financial);
    group->addButton(v.goods);
    application->addWidget(v.financial);
    application->addWidget(v.goods);
    application->addStretch(1);
    layout->addLayout(application);
    auto* actions = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    v.post = actionButton(QStringLiteral("Proknjiži dokument"), zuvIcon(ZuvIcon::Back, QColor(0x2e, 0x7d, 0x32)), window);
    v.propose = actionButton(QStringLiteral("Predloži knjiženje"), zuvIcon(ZuvIcon::Visibility), window);
    left->addWidget(v.post);
    left->addWidget(v.propose);
    auto* right = new QVBoxLayout;
    v.rules = actionButton(QStringLiteral("Postavke knjiženja"), zuvIcon(ZuvIcon::Settings), window);
    right->addWidget(v.rules, 0, Qt::AlignRight);
    // The opener may supply a widget of its own, such as its preview button. Adding it to the
    // layout makes it a child of the panel.
    if (m_s.single->header)
        right->addWidget(m_s.single->header, 0, Qt::AlignRight);
    actions->addLayout(left);
    actions->addStretch(1);
    actions->addLayout(right);
    layout->addLayout(actions);
    layout->addStretch(1);
    // Back to the outer layout: the exit button stays visible under the preview and the schemas
    // too.
    layout = outer;
    auto* bottom = new QHBoxLayout;
    v.exit = new QPushButton(QStringLiteral("Izlaz"), window);
    v.exit->setObjectName(QStringLiteral("autoPostingExit"));
    v.exit->setFlat(true);
    bottom->addWidget(v.exit);
    bottom->addStretch(1);
    layout->addLayout(bottom);

    // Bound to clicked, not toggled: the redraw sets these buttons with setChecked(), which does
    // not emit clicked, so it cannot come back here as the operator's choice.
    connect(v.financial, &QRadioButton::clicked, this, [this] { chooseApplication(QStringLiteral("F")); });
    connect(v.goods, &QRadioButton::clicked, this, [this] { chooseApplication(QStringLiteral("R")); });
    connect(v.post, &QPushButton::clicked, this, [this] { m_host.postDocuments(); });
    connect(v.propose, &QPushButton::clicked, this, [this] { m_host.prepareProposal(); });
    connect(v.exit, &QPushButton::clicked, this, [this] { close(false); });
    connect(v.rules, &QPushButton::clicked, this, [this] { m_host.openDocumentRules(); });
    connect(v.errorRules, &QPushButton::clicked, this, [this] { m_host.openDocumentRules(); });
    // Out of the preview or the schemas, back to the document: both flags go, never while busy.
    connect(v.back, &QPushButton::clicked, this, [this] { m_host.leaveSchemasView(); });
    // Enter presses the button that has the keys, as in every dialog of the program.
    for (QPushButton* b : {v.post, v.propose, v.rules, v.exit, v.errorRules, v.back})
        b->setAutoDefault(true);
    // The supplied widget need not be a button, and may be null; the cast covers both.
    if (auto* header = qobject_cast<QPushButton*>(m_s.single->header))
        header->setAutoDefault(true);
    // Gives the window a fitting minimum size before the first redraw, while the rules are still
    // being read.
    fitToRoom();
}

// Reads the rules, then the settings, and touches the state only after both have arrived, so a
// failure of either leaves the earlier state as it was. The exception goes to whoever awaits the
// task.
QCoro::Task<void> AutoPostingSinglePanel::load()
{
    // The panel may be destroyed during either wait, so the guard is checked after each one,
    // before any member is used.
    const QPointer<QObject> guard(this);
    const AutoPostingRepository repo = m_host.api();
    const QString rulesRead = QStringLiteral("rules/read");
    QCoro::Task<ZuvRecord> reading = repo.call(rulesRead);
    const ZuvRecord rules = co_await reading;
    if (!guard)
        co_return;
    const QString settingsRead = QStringLiteral("settings/read");
    QCoro::Task<ZuvRecord> readingSettings = repo.call(settingsRead);
    const ZuvRecord settings = co_await readingSettings;
    if (!guard)
        co_return;
    m_s.singleSettings = autoPostingMap(settings);
    m_s.singleRules = autoPostingMap(rules);
    m_schemas->setRules(m_s.singleRules);
    // The one document is set up as a list of one with its first row selected, in the same state
    // fields a list of documents would use.
    m_s.loaded = {m_s.single->document};
    m_s.shown = m_s.loaded;
    m_s.selected = 0;
    // Counted before the redraw, which takes a count above zero as the sign that the rules are in
    // and the first action may get the focus.
    ++m_s.loads;
    m_host.redraw();
}

// The first candidate whose partner key and document type both match wins, so the order of the
// candidates decides between duplicates. An empty map means no rule was found.
QVariantMap AutoPostingSinglePanel::documentRule() const
{
    const QVariantMap& document = m_s.single->document;
    const QString key = autoPostingPartnerKey(document.value(QStringLiteral("pib")));
    const QString type = AutoPostingApp::documentType(document);
    QList<QVariantMap> candidates = autoPostingRows(m_s.singleRules.value(QStringLiteral("effective")));
    if (m_host.rowSource(document) == u"OUT") {
        // A sent invoice without a schema of its customer goes by the outgoing setup of its type.
        ZuvList rules;
        for (const QVariantMap& rule : candidates)
            rules.emplace_back(autoPostingRecord(rule));
        const QVariantMap setup = m_s.singleSettings.value(QStringLiteral("effective")).toMap().value(QStringLiteral("OUT")).toMap();
        candidates.clear();
        // The customer's number goes along with the rules and the setup, and the list that comes
        // back replaces the candidates. It then passes the same partner and type test below as any
        // other rule.
        for (const ZuvValue& rule : outgoingSetupRules(rules, autoPostingRecord(setup), ZuvValue(document.value(QStringLiteral("pib")).toString())))
            if (rule.isRecord())
                candidates.append(autoPostingMap(rule.record()));
    }
    for (const QVariantMap& rule : candidates) {
        if (autoPostingPartnerKey(rule.value(QStringLiteral("partner"))) == key && rule.value(QStringLiteral("document_type")).toString() == type)
            return rule;
    }
    return {};
}

// The operator's click outweighs the rule, and the rule outweighs the default. With a rule
// destination of "R" and no click the answer is "R"; after a click on "Finansijsko" it is "F",
// whatever the rule says. With neither, it is "F".
QString AutoPostingSinglePanel::application() const
{
    if (!m_chosenApplication.isEmpty())
        return m_chosenApplication;
    const QString destination = documentRule().value(QStringLiteral("destination")).toString();
    return destination.isEmpty() ? QStringLiteral("F") : destination;
}

void AutoPostingSinglePanel::chooseApplication(const QString& application)
{
    // The buttons are greyed under the same conditions, but the test here also holds for a call
    // made in another way.
    if (!m_s.single || m_s.busy || !m_s.single->localProblem.isEmpty())
        return;
    m_chosenApplication = application;
    // A schema choice, proposal, posted order or error belongs to the application chosen before.
    // Left in place, they would be shown as if they applied to the new one.
    m_s.schemaSelection.reset();
    m_s.proposal.clear();
    m_s.postedOrder.reset();
    m_s.error.clear();
    m_host.redraw();
}

// An empty text lifts the block and the redraw enables the actions again. The opener's preview
// button calls this after repeating its check.
void AutoPostingSinglePanel::setLocalProblem(const QString& text)
{
    if (!m_s.single)
        return;
    m_s.single->localProblem = text;
    m_host.redraw();
}

// Climbs the parents to the nearest dialog surface and finishes it with the flag, which is the
// value the opener is waiting for. Outside a dialog the host widget is simply closed and the flag
// goes nowhere.
void AutoPostingSinglePanel::close(bool posted)
{
    for (QObject* p = m_host.hostWidget()->parent(); p; p = p->parent()) {
        if (auto* surface = qobject_cast<ZuvDialogSurface*>(p)) {
            surface->finish(QVariant(posted));
            return;
        }
    }
    m_host.hostWidget()->close();
}

// Safe to call repeatedly: it reads the state and sets the widgets from it. The order matters
// around the focus, which is noted before anything is greyed or hidden and given back once the
// widgets are in their new state.
void AutoPostingSinglePanel::redraw()
{
    View& v = *m_view;
    const QVariantMap& document = m_s.single->document;
    // Two different reasons to hold back the actions: a run in progress, or a local problem. Exit
    // and back look at the run alone, so a document with a problem can still be left.
    const bool blocked = m_s.busy || !m_s.single->localProblem.isEmpty();
    v.busy->setRunning(m_s.busy);
    v.progress->setText(m_s.progress);
    v.progress->setVisible(!m_s.progress.isEmpty());
    autoPostingShowMessage(v.errorBox, m_s.error);
    // Offered when the error asks for a schema to be picked, and withheld while a local problem is
    // the first thing to mend.
    v.errorRules->setVisible(m_s.schemaSelection.has_value() && m_s.single->localProblem.isEmpty());
    v.errorRules->setEnabled(!m_s.busy);
    v.problem->setText(m_s.single->localProblem);
    v.problem->setVisible(!m_s.single->localProblem.isEmpty());
    // The number in bold, then the document's type as the summary names it.
    const QString summary = autoPostingDocumentSummary(document, m_s.proposal);
    const QVariant proposed = m_s.proposal.value(QStringLiteral("document"));
    // The document's own number is preferred; the proposal's is used when that one is null and the
    // proposal carries a document map. Otherwise the number stays empty.
    const QString number = !document.value(QStringLiteral("document")).isNull() ? document.value(QStringLiteral("document")).toString()
                         : proposed.typeId() == QMetaType::QVariantMap   ? proposed.toMap().value(QStringLiteral("number")).toString()
                                                                         : QString();
    const QString lead = QStringLiteral("Dokument: ") + number;
    // The number is cut off the front of the summary so that it does not appear twice. For number
    // 12 and the summary "Dokument: 12 (A)", the label shows a bold 12 followed by " (A)". A
    // summary that starts otherwise adds nothing after the number.
    v.document->setText(QStringLiteral("Dokument: <b>") + escaped(number) + QStringLiteral("</b>")
                        + escaped(summary.startsWith(lead) ? summary.mid(lead.size()) : QString()));
    v.partner->setText(document.value(QStringLiteral("partner")).toString() + QStringLiteral("  •  PIB: ")
                       + document.value(QStringLiteral("pib")).toString());
    const QVariantMap rule = documentRule();
    // The order type comes from the rule until a proposal exists, whose own value then replaces
    // it. Once the document is posted, the line shows the order itself: type "10" and number " 25"
    // give "10/25", as the number is trimmed.
    QString vnal = autoPostingDocumentVnal(rule, application());
    if (!m_s.proposal.isEmpty())
        vnal = m_s.proposal.value(QStringLiteral("vnal")).toString();
    if (m_s.postedOrder)
        v.order->setText(QStringLiteral("Nalog: <b>") + escaped(m_s.postedOrder->value(QStringLiteral("vnal")).toString()) + u'/'
                         + escaped(m_s.postedOrder->value(QStringLiteral("nalog")).toString().trimmed()) + QStringLiteral("</b>"));
    else
        v.order->setText(QStringLiteral("Vrsta naloga: <b>") + escaped(vnal) + QStringLiteral("</b>"));
    // Has to come before the setEnabled() and setVisible() calls below: Qt moves the focus off a
    // widget that is disabled or hidden, and the button that had it would no longer be known.
    keepOrGiveBackPanelKeys(blocked || m_s.previewing || m_s.showingSchemas);
    v.financial->setChecked(application() == u"F");
    v.goods->setChecked(application() == u"R");
    v.financial->setEnabled(!blocked);
    v.goods->setEnabled(!blocked);
    v.post->setEnabled(!blocked);
    v.propose->setEnabled(!blocked);
    v.exit->setEnabled(!m_s.busy);
    // The preview goes before the schemas: with both flags set, the schemas stay hidden until the
    // preview is left.
    v.panel->setVisible(!m_s.previewing && !m_s.showingSchemas);
    v.schemasView->setVisible(!m_s.previewing && m_s.showingSchemas);
    v.back->setVisible(m_s.previewing || m_s.showingSchemas);
    v.back->setEnabled(!m_s.busy);
    fitToRoom();
    m_host.redrawPreview();
    v.rules->setEnabled(!blocked);
    m_schemas->redraw();
    // Placed after the last of the panel's buttons has been enabled, because the focus goes back
    // only to a control that is visible and enabled by now.
    if (!blocked && !m_s.previewing && !m_s.showingSchemas)
        giveBackPanelKeys();
    // Once the document's rules are in, the keys go to "Proknjiži dokument", so that Enter posts;
    // while a local problem holds the posting back, to the document's preview that mends it.
    if (!m_s.busy && (m_s.loads > 0 || !m_s.error.isEmpty()) && !v.focusGiven) {
        v.focusGiven = true;
        // Put off to the next turn of the event loop, so the target is judged after this redraw
        // and its caller are done. With the panel as context, the call is dropped if the panel is
        // destroyed first.
        QTimer::singleShot(0, this, [this] {
            View& view = *m_view;
            QWidget* header = m_s.single->header;
            // Post if it can be pressed, else the opener's widget if there is one and it is
            // enabled, else exit.
            QWidget* target = view.post->isEnabled() ? view.post : header && header->isEnabled() ? header : view.exit;
            if (target->isVisible())
                target->setFocus(Qt::OtherFocusReason);
        });
    }
}

void AutoPostingSinglePanel::fitToRoom()
{
    QWidget* window = m_host.hostWidget();
    // The preview needs the room of its table, 1100 × 650; the panel 560 × 370, more with an error
    // under it; never more than 92 % of the screen's width and 88 % of its height, nor more than
    // the dialog it stands in has (a desktop's inner window may be lower than the screen).
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect screenRoom = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    // On a screen with 1024 × 768 available this gives 942 × 675. The preview's 1100 × 650 then
    // becomes a minimum of 942 × 650, and the panel's 560 × 370 fits unchanged.
    QSize room(int(screenRoom.width() * 0.92), int(screenRoom.height() * 0.88));
    if (ZuvDialogSurface* surface = ZuvDialogSurface::of(window)) {
        // Watching the surface brings a later resize back to this method through eventFilter().
        // The pointer is remembered so that the filter is installed once per surface, though this
        // runs on each redraw.
        if (m_watchedSurface != surface) {
            m_watchedSurface = surface;
            surface->installEventFilter(this);
        }
        // The margins of the box that holds the page come off that box's room.
        const QWidget* box = window->parentWidget();
        // Margins count when a separate box with a layout stands between the window and the
        // surface. With 8 on each side, a content room of 800 × 500 leaves 784 × 484.
        const QMargins margins = box && box != surface && box->layout() ? box->layout()->contentsMargins() : QMargins();
        room = room.boundedTo(surface->contentRoom() - QSize(margins.left() + margins.right(), margins.top() + margins.bottom()));
    }
    const bool wide = m_s.previewing || m_s.showingSchemas;
    const int width = wide ? 1100 : 560;
    const int height = wide ? 650 : m_s.error.isEmpty() ? 370 : 430;
    // Sets the minimum, not the size, so the window may still grow. The lower bound of 1 keeps the
    // values positive when the margins use up the whole room.
    window->setMinimumSize(std::max(1, std::min(width, room.width())), std::max(1, std::min(height, room.height())));
}

// Listens without consuming: the event is passed to the base class, so the surface still handles
// its own resize.
bool AutoPostingSinglePanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watchedSurface && event->type() == QEvent::Resize && m_view)
        fitToRoom();
    return QObject::eventFilter(watched, event);
}

void AutoPostingSinglePanel::keepOrGiveBackPanelKeys(bool panelAway)
{
    // Greyed by a run or hidden by the preview, the button that had the keys would pass them on
    // to the next one ("Pregled eRačuna"), where the next Enter opens something else.
    // The first look of the period counts: by the next redraw the keys may have moved on already.
    if (!panelAway || m_view->keysOnPanel)
        return;
    QWidget* focused = QApplication::focusWidget();
    // Just a control inside the panel that can still take keys is remembered. Focus in the
    // preview, the schemas or another window leaves the note empty.
    if (focused && m_view->panel->isAncestorOf(focused) && focused->isEnabled() && focused->isVisible())
        m_view->keysOnPanel = focused;
}

void AutoPostingSinglePanel::giveBackPanelKeys()
{
    QWidget* before = m_view->keysOnPanel;
    // Cleared before the tests, so each note is used at most once and the next run or preview
    // starts afresh. The note is a guarded pointer, which reads as null if the control was deleted
    // meanwhile.
    m_view->keysOnPanel = nullptr;
    if (!before || !before->isVisible() || !before->isEnabled() || before->hasFocus())
        return;
    // Only where the keys are still in this window: a dialog over it or another window keeps them.
    QWidget* focused = QApplication::focusWidget();
    const QWidget* window = m_host.hostWidget();
    // No focused widget at all also lets the focus return. A dialog standing over this window can
    // be its descendant, which is why the surfaces are compared as well as the ancestry.
    if (focused && (!window->isAncestorOf(focused) || ZuvDialogSurface::of(focused) != ZuvDialogSurface::of(window)))
        return;
    before->setFocus(Qt::OtherFocusReason);
}

} // namespace zuv
