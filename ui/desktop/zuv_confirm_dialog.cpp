#include "ui/desktop/zuv_confirm_dialog.h"

#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_preferences.h"
#include "ui/widgets/zuv_button_style.h"
#include "ui/widgets/zuv_flow_layout.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace zuv {

namespace {

std::function<QColor()>& colorProvider()
{
    static std::function<QColor()> provider;
    return provider;
}

bool isTextEditor(const QWidget* widget)
{
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget)
        || qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
        return true;
    const auto* combo = qobject_cast<const QComboBox*>(widget);
    return combo && combo->isEditable();
}

bool isReadOnlyEditor(const QWidget* widget)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        return text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return plain->isReadOnly();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget))
        return spin->isReadOnly();
    return false;
}

// A scroll area as large as its content wants to be, so the dialog sizes itself to the content and
// scrolls only when the surface gives it less.
class ContentScroll : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

    QSize sizeHint() const override
    {
        if (!widget())
            return QScrollArea::sizeHint();
        return contentHint() + QSize(verticalScrollBar()->sizeHint().width(), 0);
    }
    QSize minimumSizeHint() const override { return QSize(80, 24); }
    bool hasHeightForWidth() const override { return widget() && widget()->hasHeightForWidth(); }
    int heightForWidth(int width) const override
    {
        return widget() ? widget()->heightForWidth(width - verticalScrollBar()->sizeHint().width()) : -1;
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A line the content shows or hides later changes what the area wants: the dialog sizes
        // itself again instead of scrolling within its first height.
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }

private:
    // A layout's hint knows nothing of the fixed or least size set on the content itself.
    QSize contentHint() const
    {
        return widget()->sizeHint().expandedTo(widget()->minimumSize()).boundedTo(widget()->maximumSize());
    }
};

const char kAutofocus[] = "zuvAutofocus";
const char kActionStyle[] = "zuvActionStyle";
const char kLeading[] = "zuvLeadingAction";

} // namespace

ZuvConfirmDialog::ZuvConfirmDialog(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("zuvConfirmDialog"));
    setProperty("zuvDialogCard", true);
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    // The dialog holds the focus itself while no action has it, so its keys still reach it.
    setFocusPolicy(Qt::ClickFocus);
    setStyleSheet(QStringLiteral("#zuvConfirmDialog { background: #fdfcff; border-radius: 12px; }"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(24, 20, 24, 16);
    m_layout->setSpacing(16);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("zuvDialogTitle"));
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.35);
    m_title->setFont(titleFont);
    m_title->setWordWrap(true);
    m_title->hide();
    m_layout->addWidget(m_title);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_actionsRow = row;
    arrangeActionsRow();
    m_layout->addLayout(row);
}

void ZuvConfirmDialog::setTitle(const QString& title)
{
    m_title->setText(title);
    m_title->setVisible(!title.isEmpty());
}

void ZuvConfirmDialog::setTitleWidget(QWidget* title)
{
    m_title->hide();
    if (m_titleWidget)
        m_titleWidget->deleteLater();
    m_titleWidget = title;
    m_layout->insertWidget(1, title);
}

void ZuvConfirmDialog::setText(const QString& text)
{
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("zuvDialogText"));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setMinimumWidth(std::min(280, m_maximumWidth - 48));
    setContent(label);
}

void ZuvConfirmDialog::setContent(QWidget* content)
{
    if (m_content == content)
        return;
    if (QWidget* old = m_content) {
        // The old content leaves the column at once, so the new one takes its place without the
        // old one's height left as a gap; its deletion waits, as a press inside it may be what
        // replaced it.
        if (m_scroll && m_scroll->widget() == old)
            m_scroll->takeWidget();
        m_layout->removeWidget(old);
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    m_content = content;
    if (!content)
        return;
    const int at = m_layout->indexOf(m_actionsRow);
    if (m_scroll) {
        m_scroll->setWidget(content);
        content->setAutoFillBackground(false);
    } else {
        m_layout->insertWidget(at, content, 1);
    }
}

void ZuvConfirmDialog::setContentMargins(const QMargins& margins)
{
    m_layout->setContentsMargins(margins);
}

void ZuvConfirmDialog::setScrollable(bool scrollable)
{
    if (scrollable == (m_scroll != nullptr))
        return;
    QWidget* content = m_content;
    if (scrollable) {
        m_scroll = new ContentScroll(this);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(m_scrollsSideways ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        m_scroll->setFocusPolicy(Qt::NoFocus);
        // The area fills itself and what it holds with the window's grey; the dialog's white shows through.
        m_scroll->viewport()->setAutoFillBackground(false);
        m_layout->insertWidget(m_layout->indexOf(m_actionsRow), m_scroll, 1);
        if (content) {
            m_scroll->setWidget(content);
            content->setAutoFillBackground(false);
        }
    } else {
        if (content) {
            m_scroll->takeWidget();
            m_layout->insertWidget(m_layout->indexOf(m_actionsRow), content, 1);
        }
        m_scroll->deleteLater();
        m_scroll = nullptr;
    }
}

void ZuvConfirmDialog::setScrollsSideways(bool on)
{
    m_scrollsSideways = on;
    if (m_scroll)
        m_scroll->setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void ZuvConfirmDialog::setMaximumDialogWidth(int width)
{
    m_maximumWidth = width;
    setMaximumWidth(width);
}

void ZuvConfirmDialog::setActionsAlignment(Qt::Alignment alignment)
{
    const Qt::Alignment horizontal = alignment & (Qt::AlignLeft | Qt::AlignHCenter | Qt::AlignJustify);
    m_actionsAlignment = horizontal ? horizontal : Qt::AlignRight;
    if (m_actionsFlow) {
        m_actionsFlow->setLineAlignment(m_actionsAlignment);
        return;
    }
    arrangeActionsRow();
}

void ZuvConfirmDialog::arrangeActionsRow()
{
    // The row is laid out anew from the actions in their order: stretches where the alignment puts
    // the free room, the leading actions before the room of a right-aligned row.
    while (QLayoutItem* item = m_actionsRow->takeAt(0))
        delete item; // the buttons themselves stay the dialog's children
    const bool justify = m_actionsAlignment & Qt::AlignJustify;
    const bool left = m_actionsAlignment & Qt::AlignLeft;
    const bool centre = m_actionsAlignment & Qt::AlignHCenter;
    if (centre)
        m_actionsRow->addStretch(1);
    bool roomPlaced = left || centre || justify;
    int shown = 0;
    for (QAbstractButton* button : std::as_const(m_actions)) {
        if (!roomPlaced && !button->property(kLeading).toBool()) {
            m_actionsRow->addStretch(1);
            roomPlaced = true;
        }
        // Justified: the first at the start, the last at the end, the room shared between them;
        // an action hidden for now takes no share.
        if (justify && shown > 0 && !button->isHidden())
            m_actionsRow->addStretch(1);
        shown += button->isHidden() ? 0 : 1;
        m_actionsRow->addWidget(button);
    }
    if (!roomPlaced || left || centre || (justify && shown < 2))
        m_actionsRow->addStretch(1);
}

void ZuvConfirmDialog::setActionsWrap(bool wrap)
{
    if (wrap == actionsWrap())
        return;
    if (wrap) {
        // The row's stretches go: the wrapping row takes the whole width and aligns its lines itself.
        while (QLayoutItem* item = m_actionsRow->takeAt(0))
            delete item;
        m_actionsFlow = ZuvFlowLayout::inNewBox(this, 8);
        m_actionsFlow->setLineAlignment(m_actionsAlignment);
        m_actionsFlow->parentWidget()->setObjectName(QStringLiteral("zuvDialogActions"));
        m_actionsRow->addWidget(m_actionsFlow->parentWidget(), 1);
        refillActionsFlow();
        return;
    }
    QWidget* box = m_actionsFlow->parentWidget();
    m_actionsRow->removeWidget(box);
    m_actionsFlow = nullptr;
    arrangeActionsRow(); // the buttons come back into the dialog itself before the box goes
    box->deleteLater();
}

void ZuvConfirmDialog::refillActionsFlow()
{
    while (QLayoutItem* item = m_actionsFlow->takeAt(0))
        delete item;
    // The layout moves each into its box, a button hidden on purpose staying hidden.
    for (QAbstractButton* button : std::as_const(m_actions))
        m_actionsFlow->addWidget(button);
}

QPushButton* ZuvConfirmDialog::addAction(const QString& text, ActionStyle style, bool autofocus)
{
    auto* button = new QPushButton(text, this);
    button->setProperty(kActionStyle, int(style));
    addActionButton(button, autofocus);
    return button;
}

QPushButton* ZuvConfirmDialog::addCloseAction(const QString& text, const QVariant& result, ActionStyle style,
                                              bool autofocus)
{
    QPushButton* button = addAction(text, style, autofocus);
    connect(button, &QPushButton::clicked, this, [this, result] { closeWith(result); });
    return button;
}

QPushButton* ZuvConfirmDialog::addLeadingAction(const QString& text, ActionStyle style)
{
    QPushButton* button = addAction(text, style);
    // Before the room that pushes the other actions to the right; keyboard order stays the row's.
    button->setProperty(kLeading, true);
    m_actions.removeOne(button);
    m_actions.prepend(button);
    if (m_actionsFlow)
        refillActionsFlow();
    else
        arrangeActionsRow();
    return button;
}

void ZuvConfirmDialog::addActionButton(QAbstractButton* button, ActionStyle style, bool autofocus)
{
    button->setProperty(kActionStyle, int(style));
    addActionButton(button, autofocus);
}

void ZuvConfirmDialog::addActionButton(QAbstractButton* button, bool autofocus)
{
    button->setParent(this);
    button->setProperty(kAutofocus, autofocus);
    if (auto* push = qobject_cast<QPushButton*>(button)) {
        // Enter is the dialog's, never a hidden default button's.
        push->setAutoDefault(false);
        push->setDefault(false);
    }
    button->installEventFilter(this);
    applyActionStyle(button, ActionStyle(button->property(kActionStyle).toInt()));
    m_actions.append(button);
    if (m_actionsFlow) {
        m_actionsFlow->addWidget(button);
        return;
    }
    arrangeActionsRow();
}

void ZuvConfirmDialog::setInitialFocus(QWidget* widget)
{
    zuvSetInitialFocus(widget);
}

void ZuvConfirmDialog::setKeyboardActions(bool on)
{
    m_keyboardActions = on;
    for (QAbstractButton* button : std::as_const(m_actions))
        applyActionStyle(button, ActionStyle(button->property(kActionStyle).toInt()));
}

namespace {

ZuvActionLook lookOf(ZuvConfirmDialog::ActionStyle style)
{
    switch (style) {
    case ZuvConfirmDialog::ActionStyle::Filled:
        return ZuvActionLook::Filled;
    case ZuvConfirmDialog::ActionStyle::Outlined:
        return ZuvActionLook::Outlined;
    case ZuvConfirmDialog::ActionStyle::Text:
        break;
    }
    return ZuvActionLook::Text;
}

} // namespace

void ZuvConfirmDialog::applyActionStyle(QAbstractButton* button, ActionStyle style)
{
    std::optional<ZuvButtonFocusMark> mark;
    if (m_keyboardActions) {
        const QColor selected = selectedButtonColor();
        mark = ZuvButtonFocusMark{selected, readableForeground(selected)};
    }
    zuvStyleButton(button, lookOf(style), mark, 56);
}

void ZuvConfirmDialog::styleButton(QAbstractButton* button, ActionStyle style)
{
    zuvStyleButton(button, lookOf(style), std::nullopt, 56);
}

void ZuvConfirmDialog::closeWith(const QVariant& result)
{
    if (ZuvDialogSurface* surface = ZuvDialogSurface::of(this))
        surface->finish(result);
}

QList<int> ZuvConfirmDialog::enabledActions() const
{
    QList<int> enabled;
    for (int i = 0; i < m_actions.size(); ++i) {
        if (m_actions[i]->isEnabled() && m_actions[i]->isVisibleTo(this))
            enabled.append(i);
    }
    return enabled;
}

int ZuvConfirmDialog::focusedAction() const
{
    const QWidget* focus = QApplication::focusWidget();
    for (int i = 0; i < m_actions.size(); ++i) {
        if (focus && (focus == m_actions[i] || m_actions[i]->isAncestorOf(focus)))
            return i;
    }
    return -1;
}

bool ZuvConfirmDialog::focusInTextEditor() const
{
    for (const QWidget* w = QApplication::focusWidget(); w && w != this; w = w->parentWidget()) {
        if (isTextEditor(w))
            return true;
    }
    return false;
}

bool ZuvConfirmDialog::hasTextEditor() const
{
    // A read-only field takes no typing, so it does not keep the first focus from the actions; nor does
    // one that is not shown, such as a grid's in-place editor between edits.
    const auto widgets = findChildren<QWidget*>();
    return std::any_of(widgets.begin(), widgets.end(),
                       [this](const QWidget* w) { return isTextEditor(w) && !isReadOnlyEditor(w) && w->isVisibleTo(this); });
}

QString ZuvConfirmDialog::label(int index) const
{
    const QAbstractButton* button = m_actions.value(index);
    if (!button)
        return {};
    QStringList texts{button->text().remove(QLatin1Char('&'))};
    for (const QLabel* child : button->findChildren<QLabel*>())
        texts.append(child->text());
    return texts.join(QLatin1Char(' ')).trimmed().toLower();
}

void ZuvConfirmDialog::focusAction(int index)
{
    if (QAbstractButton* button = m_actions.value(index))
        button->setFocus(Qt::OtherFocusReason);
}

bool ZuvConfirmDialog::handleKey(QKeyEvent* event)
{
    const ZuvDialogSurface* surface = ZuvDialogSurface::of(this);
    if (surface && !surface->isCurrent())
        return false;
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const int key = event->key();
    const bool down = !event->isAutoRepeat();
    if (key == Qt::Key_Escape && m_onEscape) {
        if (down)
            m_onEscape();
        return true;
    }
    if (!m_keyboardActions || focusInTextEditor())
        return false;
    const QList<int> enabled = enabledActions();
    if (enabled.isEmpty())
        return false;
    switch (key) {
    case Qt::Key_Escape:
        if (down)
            closeWith(QVariant());
        return true;
    case Qt::Key_Home:
        focusAction(enabled.first());
        return true;
    case Qt::Key_End:
        focusAction(enabled.last());
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const qsizetype at = enabled.indexOf(focusedAction());
        if (at < 0) {
            focusAction(enabled.first());
        } else {
            const qsizetype step = key == Qt::Key_Right ? 1 : enabled.size() - 1;
            focusAction(enabled[(at + step) % enabled.size()]);
        }
        return true;
    }
    default:
        break;
    }
    int focused = focusedAction();
    // The first focus waits for the turn after the show; an Enter typed before it must press the
    // action about to be marked, not be lost while the dialog itself holds the focus.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && focused < 0 && !m_firstFocusPlaced) {
        placeFirstFocus();
        focused = focusedAction();
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && enabled.contains(focused)) {
        if (down)
            m_actions[focused]->click();
        return true;
    }
    int yes = -1;
    int no = -1;
    for (int index : enabled) {
        const QString text = label(index);
        if (text == QLatin1String("da") || text.startsWith(QLatin1String("da,")) || text.startsWith(QLatin1String("da (")))
            yes = index;
        if (text == QLatin1String("ne") || text.startsWith(QLatin1String("ne (")) || text == QLatin1String("odustani"))
            no = index;
    }
    if (yes < 0 || no < 0)
        return false;
    int chosen = -1;
    if (key == Qt::Key_D)
        chosen = yes;
    else if (key == Qt::Key_N)
        chosen = no;
    if (chosen < 0)
        return false;
    if (down)
        m_actions[chosen]->click();
    return true;
}

bool ZuvConfirmDialog::eventFilter(QObject* watched, QEvent* event)
{
    // An action button sees its keys first; the dialog's rules go before the button's own arrow
    // and Space handling.
    if (event->type() == QEvent::KeyPress && m_actions.contains(watched)) {
        if (handleKey(static_cast<QKeyEvent*>(event)))
            return true;
    }
    // A justified row shares its room among the actions shown.
    if ((event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) && !m_actionsFlow
        && (m_actionsAlignment & Qt::AlignJustify) && m_actions.contains(watched))
        arrangeActionsRow();
    return QFrame::eventFilter(watched, event);
}

void ZuvConfirmDialog::keyPressEvent(QKeyEvent* event)
{
    // Keys that the focused widget inside the dialog left alone.
    if (handleKey(event))
        event->accept();
    else
        QFrame::keyPressEvent(event);
}

void ZuvConfirmDialog::widenTextToItsLines()
{
    auto* label = findChild<QLabel*>(QStringLiteral("zuvDialogText"));
    if (!label)
        return;
    label->ensurePolished(); // the font the window's style gives it, not the default
    int longest = 0;
    for (const QString& line : label->text().split(u'\n'))
        longest = std::max(longest, label->fontMetrics().horizontalAdvance(line) + 2 * label->margin() + 8); // the wrap's own slack
    const QMargins margins = m_layout->contentsMargins();
    const int room = m_maximumWidth - margins.left() - margins.right() - style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int wanted = std::max(label->minimumWidth(), std::min(longest, room));
    if (wanted != label->minimumWidth()) {
        label->setMinimumWidth(wanted);
        label->updateGeometry();
    }
}

void ZuvConfirmDialog::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    if (!m_firstFocusDone) {
        m_firstFocusDone = true;
        QTimer::singleShot(0, this, [this] { placeFirstFocus(); });
    }
}

void ZuvConfirmDialog::placeFirstFocus()
{
    const ZuvDialogSurface* surface = ZuvDialogSurface::of(this);
    if (!m_keyboardActions || !isVisible() || (surface && !surface->isCurrent()))
        return;
    m_firstFocusPlaced = true;
    // A widget the content named takes the keys whatever it is.
    if (QWidget* named = zuvInitialFocusIn(this)) {
        if (!named->hasFocus())
            named->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (hasTextEditor())
        return;
    // A focus the content put on a widget of its own (a text to read by keys) stays there.
    if (const QWidget* focus = QApplication::focusWidget(); focus && focus != this && isAncestorOf(focus) && focusedAction() < 0)
        return;
    const QList<int> enabled = enabledActions();
    if (enabled.isEmpty())
        return;
    for (int index : enabled) {
        if (m_actions[index]->property(kAutofocus).toBool()) {
            focusAction(index);
            return;
        }
    }
    if (focusedAction() < 0)
        focusAction(enabled.first());
}

void ZuvConfirmDialog::setSelectedButtonColorProvider(std::function<QColor()> provider)
{
    colorProvider() = std::move(provider);
}

QColor ZuvConfirmDialog::selectedButtonColor()
{
    if (colorProvider())
        return colorProvider()();
    bool ok = false;
    const uint argb = ZuvPreferences::value(QStringLiteral("app_appearance_selected_button_color")).toString().toUInt(&ok);
    return ok ? QColor::fromRgba(argb) : QColor::fromRgba(0xFF1976D2);
}

QColor ZuvConfirmDialog::readableForeground(const QColor& color)
{
    // The toolkit's brightness estimate, shared by every screen: WCAG 2 relative luminance; a light
    // colour once its contrast term against black is large enough.
    auto lin = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const double l = 0.2126 * lin(color.redF()) + 0.7152 * lin(color.greenF()) + 0.0722 * lin(color.blueF());
    return (l + 0.05) * (l + 0.05) > 0.15 ? QColor::fromRgba(0xFF20242C) : QColor(Qt::white);
}

namespace {

// A dialog that only its actions or Escape close, configured by the caller.
QPointer<ZuvDialogSurface> showQuestion(QWidget* context, const std::function<void(ZuvConfirmDialog*)>& configure)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    return showZuvDialog(
        context,
        [&](ZuvDialogSurface* parent) {
            auto* dialog = new ZuvConfirmDialog(parent);
            dialog->setKeyboardActions(true);
            configure(dialog);
            return dialog;
        },
        options);
}

} // namespace

QCoro::Task<bool> ZuvConfirmDialog::ask(QWidget* context, QString text, bool defaultYes)
{
    QPointer<ZuvDialogSurface> surface = showQuestion(context, [&](ZuvConfirmDialog* dialog) {
        dialog->setMaximumDialogWidth(640);
        dialog->setScrollable(true);
        dialog->setText(text);
        dialog->addCloseAction(QStringLiteral("Da"), true, ActionStyle::Text, defaultYes);
        dialog->addCloseAction(QStringLiteral("Ne"), false, ActionStyle::Text, !defaultYes);
    });
    const QVariant result = co_await zuvDialogResult(surface);
    co_return result.isValid() && result.toBool();
}

QCoro::Task<bool> ZuvConfirmDialog::askTitled(QWidget* context, QString objectName, QString title, QString text, bool yesFocused)
{
    ZuvDialogSurface* question = showZuvDialog(context, [=](ZuvDialogSurface*) {
        auto* dialog = new ZuvConfirmDialog;
        dialog->setObjectName(objectName);
        dialog->setTitle(title);
        if (!text.isEmpty())
            dialog->setText(text);
        dialog->setScrollable(false);
        dialog->setKeyboardActions(true);
        dialog->addCloseAction(QStringLiteral("Ne"), false, ActionStyle::Text, !yesFocused);
        dialog->addCloseAction(QStringLiteral("Da"), true, ActionStyle::Filled, yesFocused);
        return dialog;
    });
    QCoro::Task<QVariant> answering = zuvDialogResult(question);
    const QVariant answer = co_await answering;
    co_return answer.toBool();
}

QCoro::Task<int> ZuvConfirmDialog::choose(QWidget* context, QString objectName, QString title, QStringList entries)
{
    QPointer<ZuvDialogSurface> surface = showZuvDialog(context, [&](ZuvDialogSurface*) {
        auto* dialog = new ZuvConfirmDialog;
        dialog->setObjectName(objectName);
        dialog->setTitle(title);
        auto* list = new QListWidget;
        list->setObjectName(objectName + QStringLiteral("List"));
        list->addItems(entries);
        list->setCurrentRow(0);
        // Every entry shows whole: the list is as tall and as wide as its entries (up to a screen).
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        const int rows = std::max(1, int(entries.size()));
        const int frame = 2 * list->frameWidth();
        list->setFixedHeight(std::min(rows, 12) * std::max(list->sizeHintForRow(0), 1) + frame);
        list->setMinimumWidth(std::min(list->sizeHintForColumn(0) + frame + 24, 640));
        QObject::connect(list, &QListWidget::itemActivated, dialog, [dialog, list](QListWidgetItem*) { dialog->closeWith(list->currentRow()); });
        dialog->setContent(list);
        return dialog;
    });
    if (surface)
        if (auto* list = surface->findChild<QListWidget*>(objectName + QStringLiteral("List")))
            list->setFocus();
    const QVariant chosen = co_await zuvDialogResult(surface);
    if (!chosen.isValid() || chosen.typeId() != QMetaType::Int || chosen.toInt() < 0 || chosen.toInt() >= entries.size())
        co_return -1;
    co_return chosen.toInt();
}

QCoro::Task<void> ZuvConfirmDialog::inform(QWidget* context, QString text, QString title, QString button, int maximumWidth)
{
    QPointer<ZuvDialogSurface> surface = showQuestion(context, [&](ZuvConfirmDialog* dialog) {
        dialog->setMaximumDialogWidth(maximumWidth);
        dialog->setScrollable(true);
        dialog->setTitle(title);
        dialog->setText(text);
        // A long message takes the width it is given before it wraps, as the reader expects.
        dialog->widenTextToItsLines();
        dialog->addCloseAction(button.isEmpty() ? QStringLiteral("U redu") : button, true, ActionStyle::Text, true);
    });
    co_await zuvDialogResult(surface);
}

QCoro::Task<bool> showZuvYearChangeConfirmation(QWidget* context, QString year)
{
    QPointer<ZuvDialogSurface> surface = showQuestion(context, [&](ZuvConfirmDialog* dialog) {
        dialog->setTitle(QStringLiteral("Promena poslovne godine"));
        dialog->setText(QStringLiteral("Potvrdite promenu poslovne godine ") + year + QStringLiteral(" ?"));
        dialog->addCloseAction(QStringLiteral("Ne"), false, ZuvConfirmDialog::ActionStyle::Text);
        dialog->addCloseAction(QStringLiteral("Da"), true, ZuvConfirmDialog::ActionStyle::Filled);
    });
    const QVariant result = co_await zuvDialogResult(surface);
    co_return result.isValid() && result.toBool();
}

} // namespace zuv
