/*
 * Offers help for a screen or dialog through a button that opens a topic with the services found
 * from its place in the window. ZuvHelpButton resolves its topic, hides where no help is available
 * and runs the opening as a coroutine. ZuvHelpAutoSurface wraps a dialog's content, passes its
 * size rules outward and, after layout changes, probes the content for a topic, a title and a card
 * to anchor an automatic button to. The probe runs from a queued timer, or at once when F1 comes
 * first. Content that shows a help button of its own gets no automatic one.
 */
#include "ui/desktop/zuv_help_button.h"

#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/widgets/zuv_icon.h"

#include <QEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

namespace zuv {

namespace {

// Gives the id under which the help services register the topic, or the given id unchanged when
// there are no services or they cannot register.
QString canonicalId(const QObject* from, const QString& topicId, const QString& topicTitle)
{
    const ZuvHelpButtonServices* help = ZuvHelpButton::services(from);
    return help && help->registered ? help->registered(topicId, topicTitle) : topicId;
}

QString shownTitle(const QObject* from, const QString& topicId, const QString& topicTitle)
{
    const ZuvHelpButtonServices* help = ZuvHelpButton::services(from);
    return help && help->shownTitle ? help->shownTitle(topicId, topicTitle) : topicTitle;
}

// The room a top row leaves for the automatic help button: measured at each layout, as the row's
// page may be built before it is placed in its window.
class HelpRoom : public QSpacerItem
{
public:
    // Height 0 with the Minimum policy: the item takes part in the row's width without forcing its
    // height.
    HelpRoom(QBoxLayout* row, int width)
        : QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum)
        , m_row(row)
        , m_width(width)
    {}
    // Hint, minimum and maximum share one width, so the row can neither squeeze nor stretch the
    // gap.
    QSize sizeHint() const override { return {room(), 0}; }
    QSize minimumSize() const override { return {room(), 0}; }
    QSize maximumSize() const override { return {room(), QLAYOUTSIZE_MAX}; }

private:
    int room() const
    {
        // The row may not belong to a widget yet, or may be gone already; either way no room is
        // taken.
        const QWidget* page = m_row ? m_row->parentWidget() : nullptr;
        return page && ZuvHelpButton::available(page) ? m_width : 0;
    }

    QPointer<QBoxLayout> m_row;
    int m_width;
};

// Plain pointers to literals, so that the table can be constexpr; typeTopic() makes the strings on
// a match.
struct TypeRow
{
    const char* className;
    const char16_t* rawId;
    const char16_t* title;
};

// Dialogs and pages that carry no help scope of their own, known by their class names.
constexpr TypeRow kTypes[] = {
    {"AlatiKalkulator", u"tool:calculator", u"Kalkulator"},
    {"AlatiKalendar", u"tool:calendar", u"Kalendar"},
    {"ExternalLinksDialog", u"table.external_links", u"Eksterni operateri"},
    {"StorageUsageDialog", u"table.storage_usage", u"Zauzeće prostora"},
    {"AllFirmsUsageDialog", u"table.storage_all_firms", u"Zauzeće prostora svih firmi"},
    {"StorageBrowserDialog", u"table.storage_browser", u"Folderi i fajlovi - zauzeće prostora"},
    {"_TransferParameters", u"table.transfer_parameters", u"Izdvajanje i dodavanje naloga / AOP obrazaca"},
    {"_TransferPreview", u"table.transfer_preview", u"Pregled pre dodavanja"},
    {"_ArticleInformationDialog", u"table.article_information", u"Prikaz generalija artikla"},
    {"_BusinessRowsDialog", u"table.business_rows", u"Poslovni podaci i izbor artikala za porudžbinu"},
    {"ZuvParameterLookup", u"table.parameter_lookup", u"Izbor parametra izveštaja"},
    {"ZuvAreaBrowser", u"table.debug_area", u"Radna oblast - samo pregled"},
    {"_PodesavanjaFirmeDialog", u"table.firm_settings", u"Podešavanja firme i prava operatera"},
    {"SupervisorAppsDialog", u"table.supervisor_apps", u"Operateri, firme i baze podataka"},
    {"SupervisorOperatorDetailsDialog", u"table.operator_details", u"Podaci operatera"},
    {"SupervisorOperatorDevicesDialog", u"table.operator_devices", u"Uređaji operatera"},
    {"_FirmOperatorsDialog", u"table.firm_operators", u"Firma — Operateri, Baza podataka i API"},
    {"_SelectOperDialog", u"table.select_operator", u"Izbor operatera"},
    {"ZevaXmlDetailDialog", u"table.zeva_detail", u"eOtpremnica / ePrijemnica - detalji i stavke"},
    {"AlatiNbsPage", u"table.nbs", u"Provera kod NBS"},
    {"_ZuvReportMenu", u"table.report_menu", u"Izbor izveštaja i ponuđenih vrednosti"},
    {"_ZuvReportChoices", u"table.report_choices", u"Izbor izveštaja i ponuđenih vrednosti"},
    {"EracDetailDialog", u"table.erac_detail", u"eRačun - detalji i artikli"},
    {"ZevaEditDialog", u"table.zeva_edit", u"Priprema eOtpremnice - zaglavlje i stavke"},
    {"_ZevaFiskReceiptSelectDialog", u"table.zeva_fiscal_select", u"Priprema eOtpremnice - zaglavlje i stavke"},
    {"PreparedZevaDialog", u"table.prepared_zeva", u"Pripremljene otpremnice"},
};

constexpr int kButtonDrop = 5;
// A card smaller than 120 x 80 gets no button, and one already made is left as it is.
constexpr int kSmallestWidth = 120;
constexpr int kSmallestHeight = 80;

// What one walk of a dialog's content finds.
struct Found
{
    std::optional<std::pair<QString, QString>> typeTopic;
    bool ownButton = false;
    std::optional<std::pair<QString, QString>> scope; // raw id, title
    int scopePriority = 0;
    QString title;
    QWidget* panel = nullptr;
};

// Visits the widget before its children, so for the class topic, the title and the card the
// outermost match wins. A hidden widget ends its branch: a stack's pages out of sight add neither
// a topic nor a button.
void walk(QWidget* widget, Found& found)
{
    if (!widget || widget->isHidden())
        return;
    if (!found.typeTopic) {
        QString name = QString::fromLatin1(widget->metaObject()->className());
        // Drops the namespace: "zuv::AlatiKalendar" becomes "AlatiKalendar". Without a colon
        // lastIndexOf() gives -1 and the whole name stays.
        name = name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
        found.typeTopic = ZuvHelpAutoSurface::typeTopic(name);
    }
    if (qobject_cast<ZuvHelpButton*>(widget))
        found.ownButton = true;
    if (const QString id = widget->property("zuvHelpTopic").toString(); !id.isEmpty()) {
        // Among equal priorities the last one met wins.
        const int priority = widget->property("zuvHelpPriority").toInt();
        // With priorities 0, 5, 0, 5 in the order of the walk, the second 5 wins. A priority that
        // is not set counts as 0.
        if (!found.scope || priority >= found.scopePriority) {
            found.scope = std::pair{id, widget->property("zuvHelpTitle").toString()};
            found.scopePriority = priority;
        }
    }
    // A blank title leaves the search open for a later label.
    if (found.title.isEmpty() && widget->objectName() == u"zuvDialogTitle") {
        if (auto* label = qobject_cast<QLabel*>(widget))
            found.title = label->text().trimmed();
    }
    // The card the button is anchored to; one without a size has not been laid out yet and is
    // passed over.
    if (!found.panel && widget->property("zuvDialogCard").toBool() && !widget->size().isEmpty())
        found.panel = widget;
    for (QObject* child : widget->children()) {
        // A window of its own (the report editor opened from a reports menu) has its own help:
        // its scope, met while it is open, would otherwise stay the dialog's after it closed.
        auto* inner = qobject_cast<QWidget*>(child);
        if (inner && !inner->isWindow())
            walk(inner, found);
    }
}

} // namespace

ZuvHelpButton::ZuvHelpButton(QString topicId, QString topicTitle, ZuvDesktopSession session, QWidget* parent)
    : QToolButton(parent)
    , m_topicId(std::move(topicId))
    , m_topicTitle(std::move(topicTitle))
    , m_session(std::move(session))
{
    setObjectName(QStringLiteral("zuvHelpButton"));
    setFixedSize(28, 28);
    setIcon(zuvIcon(ZuvIcon::HelpOutline));
    setIconSize(QSize(17, 17));
    setAutoRaise(true);
    // A click leaves the focus in the field the user was in, and Tab skips the button.
    setFocusPolicy(Qt::NoFocus);
    // A button made before its screen is placed in a window looks again when it is shown.
    registerTopic();
    // The task is dropped at once, but QCoro lets the coroutine run on without it, so press() has
    // to cope with the button's deletion itself.
    connect(this, &QToolButton::clicked, this, [this] {
        if (!m_busy)
            auto pressing = press();
    });
}

// A topic "tool:calendar" without a registered id gives "help:tool:calendar".
QString ZuvHelpButton::key() const
{
    return QStringLiteral("help:") + (m_canonicalId.isEmpty() ? m_topicId : m_canonicalId);
}

// Looks the services up from the button's present place, so it runs again whenever the topic or
// that place changes.
void ZuvHelpButton::registerTopic()
{
    setToolTip(QStringLiteral("Pomoć — ") + shownTitle(this, m_topicId, m_topicTitle));
    m_canonicalId = canonicalId(this, m_topicId, m_topicTitle);
    setProperty("zuvHelpKey", key());
}

void ZuvHelpButton::setTopic(QString topicId, QString topicTitle)
{
    m_topicId = std::move(topicId);
    m_topicTitle = std::move(topicTitle);
    registerTopic();
}

bool ZuvHelpButton::event(QEvent* event)
{
    // Only a window that was given help shows the button: it is hidden as it is shown elsewhere,
    // and shown again when it moves into a window with help.
    if (event->type() == QEvent::Show && !available(this)) {
        const bool handled = QToolButton::event(event);
        hide();
        // Set after hide(), which sends HideToParent back through this method and would clear the
        // flag again.
        m_hiddenForNoHelp = true;
        return handled;
    }
    // Hidden by its screen: it stays so wherever it moves.
    if (event->type() == QEvent::HideToParent)
        m_hiddenForNoHelp = false;
    // Brings back just a button hidden here for want of help; its topic is registered with the new
    // window's services before it shows.
    if (event->type() == QEvent::ParentChange && m_hiddenForNoHelp && available(this)) {
        m_hiddenForNoHelp = false;
        registerTopic();
        show();
    }
    // Equal ids mean that registration has not changed the id so far, so it is tried again on
    // showing.
    if (event->type() == QEvent::Show && m_canonicalId == m_topicId)
        registerTopic();
    return QToolButton::event(event);
}

QCoro::Task<> ZuvHelpButton::press()
{
    const ZuvHelpButtonServices* help = services(this);
    if (!help || !help->open) {
        (void)ZuvServices::missing(this, QStringLiteral("Pomoć"));
        co_return;
    }
    // A second press while help opens does nothing.
    m_busy = true;
    setEnabled(false);
    // Copies held by the coroutine: the button may be deleted while help opens, and members may be
    // touched after the wait only once these say it still exists.
    std::shared_ptr<bool> alive = m_alive;
    QPointer<ZuvHelpButton> self(this);
    try {
        QCoro::Task<> opening = help->open(this, m_topicId, m_topicTitle, m_session);
        co_await std::move(opening);
    } catch (const std::exception& error) {
        // The failure ends here, so the button becomes usable again below.
        qWarning("Help did not open: %s", error.what());
    }
    if (*alive && self) {
        m_busy = false;
        setEnabled(true);
    }
}

const ZuvHelpButtonServices* ZuvHelpButton::services(const QObject* from)
{
    return ZuvServices::find<ZuvHelpButtonServices>(from);
}

// The button's reach counts from the card's right edge, and the row already ends `rightMargin`
// short of it, so the gap covers the rest. The layout takes ownership of the item.
void zuvLeaveRoomForHelp(QBoxLayout* topRow, int rightMargin)
{
    topRow->addItem(new HelpRoom(topRow, kZuvHelpAutoButtonReach - rightMargin));
}

ZuvHelpAutoSurface::ZuvHelpAutoSurface(QWidget* content, const QString& helpId, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
    , m_helpId(helpId)
{
    setObjectName(QStringLiteral("zuvHelpAutoSurface"));
    // The dialog surface lays the wrapper out as it would the content.
    setProperty("zuvFillsArea", content->property("zuvFillsArea"));
    setProperty("zuvDialogInset", content->property("zuvDialogInset"));
    // No layout of its own: the content keeps its own size rules, which the surface reads here.
    content->setParent(this);
    // Without a layout nothing passes these limits on by itself; eventFilter() copies them again
    // whenever the content asks for a new layout.
    setMinimumSize(content->minimumSize());
    setMaximumSize(content->maximumSize());
    content->installEventFilter(this);
}

// Compares the bare class name exactly, letter case included, and returns the table's raw id, not
// a registered one.
std::optional<std::pair<QString, QString>> ZuvHelpAutoSurface::typeTopic(const QString& className)
{
    for (const TypeRow& row : kTypes) {
        if (className == QLatin1String(row.className))
            return std::pair{QString::fromUtf16(row.rawId), QString::fromUtf16(row.title)};
    }
    return std::nullopt;
}

// This and the next three methods answer with the content's own values, so the wrapper is sized as
// the content would be; once the content is gone, QWidget's apply.
QSize ZuvHelpAutoSurface::sizeHint() const
{
    return m_content ? m_content->sizeHint() : QWidget::sizeHint();
}

QSize ZuvHelpAutoSurface::minimumSizeHint() const
{
    return m_content ? m_content->minimumSizeHint() : QWidget::minimumSizeHint();
}

bool ZuvHelpAutoSurface::hasHeightForWidth() const
{
    return m_content && m_content->hasHeightForWidth();
}

int ZuvHelpAutoSurface::heightForWidth(int width) const
{
    return m_content ? m_content->heightForWidth(width) : QWidget::heightForWidth(width);
}

bool ZuvHelpAutoSurface::event(QEvent* event)
{
    // The content fills the whole wrapper; the button lies over it and takes no space.
    if (event->type() == QEvent::Resize && m_content)
        m_content->setGeometry(rect());
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Show || event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)
        scheduleProbe();
    return handled;
}

bool ZuvHelpAutoSurface::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_content
        && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)) {
        // The content's new size rules reach the surface that places the dialog.
        if (event->type() == QEvent::LayoutRequest) {
            setMinimumSize(m_content->minimumSize());
            setMaximumSize(m_content->maximumSize());
            updateGeometry();
        }
        scheduleProbe();
    }
    // The button is placed by the card's rectangle, so it has to follow when the card moves or
    // grows within the content.
    if (watched == m_watchedPanel && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        scheduleProbe();
    return QWidget::eventFilter(watched, event);
}

void ZuvHelpAutoSurface::keyPressEvent(QKeyEvent* event)
{
    // The dialog's page takes every key its content leaves, so F1 for the dialog's help ends here.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~(Qt::KeypadModifier | Qt::ControlModifier);
    if (event->key() == Qt::Key_F1 && !m_button)
        probe(); // pressed before the first probe ran
    // Auto-repeat is left out, so holding the key down does not press the button again and again.
    if (event->key() == Qt::Key_F1 && modifiers == Qt::NoModifier && !event->isAutoRepeat() && m_button && m_button->isVisible()
        && m_button->isEnabled()) {
        event->accept();
        m_button->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ZuvHelpAutoSurface::scheduleProbe()
{
    // Once per frame: the content has its final geometry by then.
    if (m_probeQueued)
        return;
    // A show, a resize and a layout request in one pass lead to one probe. The flag falls before
    // probe() runs, so changes the probe causes can queue another.
    m_probeQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_probeQueued = false;
        probe();
    });
}

// Finds topic and card anew each time and creates, moves, renames or hides the one automatic
// button accordingly.
void ZuvHelpAutoSurface::probe()
{
    // Content moved to another parent is no longer beneath this surface, which mapTo() below
    // requires.
    if (!m_content || m_content->parentWidget() != this || size().isEmpty())
        return;
    Found found;
    // Starts at the content; the automatic button is its sibling and so is not mistaken for the
    // content's own.
    walk(m_content, found);
    if (found.ownButton) {
        if (m_button)
            m_button->hide();
        return;
    }
    if (!found.panel)
        return;
    if (m_watchedPanel != found.panel) {
        // The content's filter, installed in the constructor, stays in place whichever card is
        // watched: it also carries the size rules.
        if (m_watchedPanel && m_watchedPanel != m_content)
            m_watchedPanel->removeEventFilter(this);
        m_watchedPanel = found.panel;
        if (found.panel != m_content)
            found.panel->installEventFilter(this);
    }
    const QRect panel(found.panel->mapTo(this, QPoint(0, 0)), found.panel->size());
    if (panel.width() < kSmallestWidth || panel.height() < kSmallestHeight)
        return;
    std::pair<QString, QString> topic;
    // A scope set on a widget outranks the class table, and both outrank a topic made from the
    // title.
    if (found.scope) {
        const QString id = canonicalId(this, found.scope->first, found.scope->second);
        QString title = found.scope->second;
        if (title.isEmpty())
            title = found.title.isEmpty() ? QStringLiteral("Pomoć za dijalog") : found.title;
        topic = {id, title};
    } else if (found.typeTopic) {
        // The raw id is enough, as the button registers it itself.
        topic = *found.typeTopic;
    } else {
        const QString title = found.title.isEmpty() ? QStringLiteral("Pomoć za dijalog") : found.title;
        QString context = m_helpId;
        // Takes the nearest non-empty topic of the enclosing widgets, up to and including the
        // window; a given m_helpId skips the search.
        for (const QWidget* w = parentWidget(); context.isEmpty() && w; w = w->isWindow() ? nullptr : w->parentWidget())
            context = w->property("zuvHelpTopic").toString();
        const ZuvHelpButtonServices* help = ZuvHelpButton::services(this);
        // Without a dialogTopic service the surroundings' topic, possibly empty, stands in under
        // the dialog's title.
        topic = help && help->dialogTopic ? help->dialogTopic(title, context) : std::pair{context, title};
    }
    if (!m_button) {
        m_button = new ZuvHelpButton(topic.first, topic.second, ZuvDesktopSession(), this);
        m_button->setObjectName(QStringLiteral("zuvHelpAutoButton"));
    } else if (m_panel == panel && m_button->topicId() == topic.first && m_button->topicTitle() == topic.second
               && m_button->isVisible()) {
        // Nothing changed and the button is in sight, so repeated layout events cost no more than
        // the walk.
        return;
    } else if (m_button->topicId() != topic.first || m_button->topicTitle() != topic.second) {
        m_button->setTopic(topic.first, topic.second);
    }
    m_panel = panel;
    // For a card at (100, 40) that is 600 wide, x is 700 - kZuvHelpAutoButtonReach and y is 45.
    m_button->move(panel.x() + panel.width() - kZuvHelpAutoButtonReach, panel.y() + kButtonDrop);
    // Shown after the move, so it does not appear at its old place first; raise() then keeps it
    // above the content.
    m_button->setVisible(ZuvHelpButton::available(this));
    m_button->raise();
}

} // namespace zuv
