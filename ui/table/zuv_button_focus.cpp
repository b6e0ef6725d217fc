#include "ui/table/zuv_button_focus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QVBoxLayout>

namespace zuv {

namespace {

// The focused button's look without the style's press and hover highlight: the strong focus
// colour stays as it is while the button is pressed or hovered.
class FocusedButtonStyle : public QProxyStyle
{
public:
    explicit FocusedButtonStyle(QStyle* base)
        : QProxyStyle(base)
    {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        withoutHighlight(option, [&](const QStyleOption* plain) {
            QProxyStyle::drawPrimitive(element, plain, painter, widget);
        });
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        withoutHighlight(option, [&](const QStyleOption* plain) {
            QProxyStyle::drawControl(element, plain, painter, widget);
        });
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        if (const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(option)) {
            QStyleOptionToolButton plain(*tool);
            plain.state &= ~(State_Sunken | State_MouseOver);
            plain.activeSubControls = SC_None;
            QProxyStyle::drawComplexControl(control, &plain, painter, widget);
            return;
        }
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }

private:
    // Draws with a copy of a button's option that is neither pressed nor hovered. The copy keeps
    // its own type: a plain QStyleOption copy would still carry the derived type tag, and a style
    // casting it back would read past its end. Other options are drawn as they are.
    template <typename Draw>
    static void withoutHighlight(const QStyleOption* option, Draw draw)
    {
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            QStyleOptionButton plain(*button);
            plain.state &= ~(State_Sunken | State_MouseOver);
            draw(&plain);
        } else if (const auto* tool = qstyleoption_cast<const QStyleOptionToolButton*>(option)) {
            QStyleOptionToolButton plain(*tool);
            plain.state &= ~(State_Sunken | State_MouseOver);
            draw(&plain);
        } else {
            draw(option);
        }
    }
};

} // namespace

ZuvButtonFocus::ZuvButtonFocus(QWidget* content, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    connect(qApp, &QApplication::focusChanged, this, &ZuvButtonFocus::focusChanged);
}

ZuvButtonFocus::~ZuvButtonFocus()
{
    // The buttons go after this object's members; their focus changes must not reach it.
    disconnect(qApp, nullptr, this, nullptr);
    restore();
}

void ZuvButtonFocus::restore()
{
    if (m_styled) {
        m_styled->setPalette(m_inherited);
        m_styled->setAutoFillBackground(m_inheritedAutoFill);
        m_styled->setStyle(m_inheritedStyle);
    }
    m_styled = nullptr;
    delete m_focusedStyle;
    m_focusedStyle = nullptr;
}

void ZuvButtonFocus::focusChanged(QWidget*, QWidget* now)
{
    restore();
    auto* button = qobject_cast<QAbstractButton*>(now);
    // A disabled button keeps its own colours even while it holds the focus.
    if (!button || !isAncestorOf(button) || !button->isEnabled())
        return;
    m_styled = button;
    m_inherited = button->palette();
    m_inheritedAutoFill = button->autoFillBackground();
    m_inheritedStyle = button->testAttribute(Qt::WA_SetStyle) ? button->style() : nullptr;
    QPalette focused = m_inherited;
    focused.setColor(QPalette::Button, focusedBackground());
    focused.setColor(QPalette::ButtonText, focusedForeground());
    button->setPalette(focused);
    button->setAutoFillBackground(true);
    // No press or hover highlight over the focus colour.
    m_focusedStyle = new FocusedButtonStyle(QStyleFactory::create(button->style()->name()));
    m_focusedStyle->setParent(this);
    button->setStyle(m_focusedStyle);
}

} // namespace zuv
