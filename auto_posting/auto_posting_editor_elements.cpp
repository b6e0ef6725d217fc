/*
 * Draws the building blocks of the posting editor: a button that opens a list of coded choices, a
 * titled frame, the stacked document sections and a header that folds into two rows. The choice
 * button takes a value from its menu or from a typed one-character code and hands the code to the
 * owner's callback without changing its own stored value. Colours and font size come from the
 * shared appearance controller; the choice button and the frame refresh on its change signal. The
 * header has no layout, so its size hints and its placing must follow the same rule.
 */
#include "auto_posting/auto_posting_editor_elements.h"

#include "app/desktop/app_appearance_controller.h"
#include "ui/widgets/zuv_icon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace zuv {

namespace {

constexpr int kArrowSize = 16;

// The form is #AARRGGBB with alpha first, so opaque white is #ffffffff. QColor reads it back, as
// the disabled colour of the menu style does.
QString cssColor(const QColor& color)
{
    return color.name(QColor::HexArgb);
}

AppAppearanceController& appearance()
{
    return AppAppearanceController::instance();
}

} // namespace

// Each text colour is derived from the background it stands on, so the items follow the operator's
// chosen menu colours. %1 and %2 are the plain pair, %3 and %4 the selected one, and %5 is the
// disabled text, a lighter shade of the plain text.
QString autoPostingMenuItemStyle()
{
    const QColor menu = appearance().menuColor();
    const QColor selected = appearance().selectedMenuColor();
    const QString plain = cssColor(AppAppearanceController::readableForeground(menu));
    const QString active = cssColor(AppAppearanceController::readableForeground(selected));
    return QStringLiteral("QMenu { background: %1; color: %2; }"
                          "QMenu::item { background: %1; color: %2; padding: 5px 14px 5px 6px; }"
                          "QMenu::item:selected, QMenu::item:pressed, QMenu::item:focus, QMenu::item:hover { background: %3; color: %4; }"
                          "QMenu::item:disabled { color: %5; }")
        .arg(cssColor(menu), plain, cssColor(selected), active, cssColor(QColor(plain).lighter(250)));
}

AutoPostingChoiceMenu::AutoPostingChoiceMenu(std::optional<QString> value, Choices choices, std::function<void(const QString&)> onChange,
                                             QWidget* parent)
    : QWidget(parent)
    , m_value(std::move(value))
    , m_choices(std::move(choices))
    , m_onChange(std::move(onChange))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("autoPostingChoiceButton"));
    m_button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Without a callback the control is read-only: the button still shows the value but cannot be
    // pressed.
    m_button->setEnabled(bool(m_onChange));
    // The caption may be cut short to fit, so the tooltip carries the full label.
    m_button->setToolTip(currentLabel());
    m_button->installEventFilter(this);
    m_arrow = new QLabel(m_button);
    m_arrow->setObjectName(QStringLiteral("autoPostingChoiceArrow"));
    // The arrow lies on top of the button as its child; without this attribute a click on it would
    // not reach the button.
    m_arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_arrow->setFixedSize(kArrowSize, kArrowSize);
    layout->addWidget(m_button);
    setFocusProxy(m_button);
    connect(m_button, &QPushButton::clicked, this, &AutoPostingChoiceMenu::toggleMenu);
    connect(&appearance(), &AppAppearanceController::changed, this, &AutoPostingChoiceMenu::restyle);
    // Comes last because it styles both the button and the arrow, which must exist by then.
    restyle();
}

// Empty both when no value is set and when the value's code is not among the choices. The first
// entry with the code wins.
QString AutoPostingChoiceMenu::currentLabel() const
{
    if (!m_value)
        return {};
    for (const auto& [code, label] : m_choices)
        if (code == *m_value)
            return label;
    return {};
}

// The menu object is kept after it closes, so a non-null m_menu does not mean that it is open.
// Visibility decides.
QMenu* AutoPostingChoiceMenu::openMenu() const
{
    return m_menu && m_menu->isVisible() ? m_menu.data() : nullptr;
}

void AutoPostingChoiceMenu::restyle()
{
    const QColor background = openMenu() ? appearance().effectiveSelectedButtonColor() : appearance().menuColor();
    const QColor foreground = AppAppearanceController::readableForeground(background);
    // The right padding of 16 + 8 = 24 pixels keeps the text clear of the arrow. The first arg
    // call fills %1 and %2 and the second fills %3.
    m_button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; text-align: left; padding: 3px %3px 3px 8px; }")
                                .arg(cssColor(background), cssColor(foreground))
                                .arg(kArrowSize + 8));
    m_arrow->setPixmap(zuvIcon(ZuvIcon::ArrowDropDown, foreground).pixmap(QSize(kArrowSize, kArrowSize), m_button->devicePixelRatioF()));
    if (m_menu)
        m_menu->setStyleSheet(autoPostingMenuItemStyle());
    // The style sheet changes the padding and the look of the button, so the caption is fitted
    // again.
    showElided();
}

void AutoPostingChoiceMenu::showElided()
{
    const QFontMetrics metrics(m_button->font());
    // The room is the width less 16 for margins, 16 for the arrow and 8 for the gap: a button 200
    // wide leaves 160 for the text and puts the arrow at x = 178. A very narrow button gives 0 and
    // not a negative width.
    const int room = std::max(0, m_button->width() - 16 - kArrowSize - 8);
    m_button->setText(metrics.elidedText(currentLabel(), Qt::ElideRight, room));
    m_arrow->move(m_button->width() - kArrowSize - 6, (m_button->height() - kArrowSize) / 2);
}

void AutoPostingChoiceMenu::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    showElided();
}

// Closes an open menu, otherwise opens it. The menu is built at the first opening and used again
// later, with the choices and the value given to the constructor.
void AutoPostingChoiceMenu::toggleMenu()
{
    if (openMenu()) {
        m_menu->close();
        return;
    }
    if (!m_onChange)
        return;
    if (!m_menu) {
        m_menu = new QMenu(this);
        m_menu->setObjectName(QStringLiteral("autoPostingChoiceList"));
        m_menu->installEventFilter(this);
        QStringList codes;
        for (const auto& [code, label] : m_choices) {
            codes << code;
            QAction* item = m_menu->addAction(label);
            item->setData(code);
            // Every item is checkable so the current one's mark and the others' space are as wide.
            item->setCheckable(true);
            item->setChecked(m_value && code == *m_value);
            item->setEnabled(bool(m_onChange));
        }
        // True when the codes joined in order read 1234, as with the four choices 1, 2, 3 and 4;
        // that list gets at least 400 pixels.
        if (codes.join(QString()) == u"1234")
            m_menu->setMinimumWidth(400);
        connect(m_menu, &QMenu::triggered, this, [this](QAction* item) {
            if (m_onChange)
                m_onChange(item->data().toString());
        });
        // Qt emits aboutToShow before the menu is visible and aboutToHide before it is gone.
        // Queued, restyle runs afterwards, when openMenu gives the new state; called directly it
        // would pick the colour of the old one.
        connect(m_menu, &QMenu::aboutToShow, this, &AutoPostingChoiceMenu::restyle, Qt::QueuedConnection);
        connect(m_menu, &QMenu::aboutToHide, this, &AutoPostingChoiceMenu::restyle, Qt::QueuedConnection);
        m_menu->setStyleSheet(autoPostingMenuItemStyle());
    }
    // popup returns at once, unlike exec, so the restyle below already sees the menu open and
    // colours the button as selected.
    m_menu->popup(m_button->mapToGlobal(QPoint(0, m_button->height())));
    restyle();
}

// Watches the button and the menu, since an open popup takes the keys itself. Typing 2 picks the
// choice with code 2 whether or not the list is open. Codes longer than one character cannot
// match, and keys with Ctrl or Alt are passed on.
bool AutoPostingChoiceMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && (watched == m_button || watched == m_menu)) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool modified = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
        if (!modified && m_onChange && key->text().size() == 1) {
            const QString typed = key->text();
            for (const auto& [code, label] : m_choices) {
                if (code == typed) {
                    if (openMenu())
                        m_menu->close();
                    // The owner may replace this view from the callback: nothing of it is read after.
                    const auto onChange = m_onChange;
                    onChange(typed);
                    // The key is used up here, so the button or the menu does not act on it a
                    // second time. Keys that match no code go on to the base class.
                    return true;
                }
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

AutoPostingSectionBox::AutoPostingSectionBox(const QString& title, QWidget* child, QWidget* parent)
    : QFrame(parent)
    , m_title(title)
{
    auto* layout = new QVBoxLayout(this);
    const int titleHeight = fontMetrics().height();
    // The top margin leaves the title's height plus 6 pixels, so the child starts below the title
    // that paintEvent draws on the border.
    layout->setContentsMargins(10, titleHeight + 6, 10, 10);
    if (child)
        layout->addWidget(child);
    connect(&appearance(), &AppAppearanceController::changed, this, qOverload<>(&QWidget::update));
}

void AutoPostingSectionBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics metrics = fontMetrics();
    const int top = metrics.height() / 2;
    // The border runs through the middle of the title: with a text height of 20 the top line lies
    // at y = 10.5. The half pixels put the one-pixel pen on pixel centres, so the antialiased
    // lines stay sharp.
    const QRectF frame = QRectF(rect()).adjusted(0.5, top + 0.5, -0.5, -0.5);
    painter.setPen(QPen(appearance().textColor().lighter(300), 1));
    painter.drawRoundedRect(frame, 6, 6);
    // The title sits on the border line, on the dialog's background, so the line stops behind it.
    const QRect titleRect(12, 0, metrics.horizontalAdvance(m_title) + 8, metrics.height());
    // Must follow the drawing of the frame, as it wipes the piece of border behind the title. The
    // title's box is 8 pixels wider than its text, 4 on each side.
    painter.fillRect(titleRect, palette().window());
    painter.setPen(appearance().textColor());
    painter.drawText(titleRect, Qt::AlignCenter, m_title);
}

AutoPostingDocumentLayout::AutoPostingDocumentLayout(QWidget* header, QWidget* financial, QWidget* goods, int financialHeight, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Keeps this widget from being made smaller than its sections need.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    if (header)
        layout->addWidget(header);
    auto* financialBox = new AutoPostingSectionBox(QStringLiteral("Kontiranje u finansijskom:"), financial, this);
    financialBox->setObjectName(QStringLiteral("autoPostingFinancialSection"));
    // The financial section has the height given by the caller whatever its content, while the
    // goods section takes its height from its child.
    financialBox->setFixedHeight(financialHeight);
    layout->addWidget(financialBox);
    auto* goodsBox = new AutoPostingSectionBox(QStringLiteral("Knjiženje u robnom:"), goods, this);
    goodsBox->setObjectName(QStringLiteral("autoPostingGoodsSection"));
    layout->addWidget(goodsBox);
    // Maximum makes the size hint the upper limit of the height, so spare room in the parent is
    // not spread over the sections.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

AutoPostingFinancialHeader::AutoPostingFinancialHeader(QWidget* orderChoice, QPushButton* checkButton, QWidget* parent)
    : QWidget(parent)
    , m_label(new QLabel(QStringLiteral("Vrsta naloga: "), this))
    , m_choice(orderChoice)
    , m_check(checkButton)
{
    // Taking the widgets as children puts them in this header's coordinates and makes it their
    // owner. Either may be null, and every later use checks for that.
    if (m_choice)
        m_choice->setParent(this);
    if (m_check)
        m_check->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tells a parent layout to ask heightForWidth, which is how the header gets its second row
    // when it is narrow.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

bool AutoPostingFinancialHeader::oneRowAt(int width) const
{
    // The operator's text scale applied to 14-point text.
    const double scaled = 14.0 * appearance().fontSize() / 14.0;
    // The scaled value equals the font size itself. A width of 700 at size 18 still gives one row;
    // 699, or size 19 at any width, gives two.
    return width >= 700 && scaled <= 18.0;
}

int AutoPostingFinancialHeader::lineHeight() const
{
    int height = m_label->sizeHint().height();
    if (m_choice)
        height = std::max(height, m_choice->sizeHint().height());
    if (m_check)
        height = std::max(height, m_check->sizeHint().height());
    return height;
}

int AutoPostingFinancialHeader::heightForWidth(int width) const
{
    // Two rows with a gap of 6: a line height of 30 gives 66. The gap must stay equal to the one
    // in place, or the button would be cut off.
    return oneRowAt(width) ? lineHeight() : 2 * lineHeight() + 6;
}

QSize AutoPostingFinancialHeader::sizeHint() const
{
    // 700 is the smallest width at which oneRowAt can give a single row.
    return {700, lineHeight()};
}

QSize AutoPostingFinancialHeader::minimumSizeHint() const
{
    const int button = m_check ? m_check->sizeHint().width() : 0;
    // Measured for the folded form: the label with at least 80 pixels for the choice on the first
    // row, or the button on the second, whichever is wider.
    return {std::max(m_label->sizeHint().width() + 80, button), lineHeight()};
}

void AutoPostingFinancialHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place(width());
}

void AutoPostingFinancialHeader::place(int width)
{
    const int line = lineHeight();
    const int labelWidth = m_label->sizeHint().width();
    const int buttonWidth = m_check ? m_check->sizeHint().width() : 0;
    m_label->setGeometry(0, 0, labelWidth, line);
    if (oneRowAt(width)) {
        // The choice takes half of what the label and button leave, and the other half stays empty
        // on the right. With a width of 800, a label of 100 and a button of 120, the choice is 290
        // wide and the button starts at 390.
        const int half = std::max(0, width - labelWidth - buttonWidth) / 2;
        if (m_choice)
            m_choice->setGeometry(labelWidth, 0, half, line);
        if (m_check)
            m_check->setGeometry(labelWidth + half, 0, buttonWidth, line);
        return;
    }
    if (m_choice)
        m_choice->setGeometry(labelWidth, 0, std::max(0, width - labelWidth), line);
    // On the second row the button is aligned to the right: at width 400 with a button of 120 and
    // a line of 30 it stands at (280, 36). In a narrower header than the button it starts at 0.
    if (m_check)
        m_check->setGeometry(std::max(0, width - buttonWidth), line + 6, buttonWidth, line);
}

} // namespace zuv
