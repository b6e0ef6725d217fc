#pragma once

#include "app/desktop/app_appearance_controller.h"

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QList>

class QGraphicsDropShadowEffect;
class QLabel;
class QPushButton;
class QVariantAnimation;

namespace zuv {

class ZuvFlowLayout;

// The sample window of the display settings: a title bar in the button colour, a card and the
// sample buttons, in the colours and the 3D look of the values given. It stays while the values
// change, and each change glides from the colours shown to the new ones over 140 ms.
class ZuvAppearanceDepthPreview : public QFrame
{
    Q_OBJECT

public:
    explicit ZuvAppearanceDepthPreview(QWidget* parent = nullptr);

    void setValues(const AppAppearanceValues& values);
    // Running while a change is still on its way to the new colours.
    bool isChanging() const;
    // The text of the sample and of the sample table rows: the chosen family (none: the program's
    // default one) at the chosen size in logical pixels.
    static QFont textFont(const AppAppearanceValues& values);

private:
    // The colours the sample is drawn in; two of them mixed give a step of a change.
    struct Look
    {
        QColor window, edge, text, barTop, bar, cardEdge, shadow, cardShadow;
        QList<QColor> buttons;
    };
    // Which sample buttons stand and whether they wear the 3D look.
    struct ButtonSet
    {
        bool coloured = false;
        bool depth = false;
        bool operator==(const ButtonSet&) const = default;
    };

    static Look lookOf(const AppAppearanceValues& values);
    static Look mixed(const Look& from, const Look& to, qreal share);
    void apply(const Look& look);
    void makeButtons(const ButtonSet& set);
    void applyFont(const QFont& font);

    QLabel* m_title = nullptr;
    QLabel* m_card = nullptr;
    ZuvFlowLayout* m_buttonRow = nullptr;
    QList<QPushButton*> m_buttons;
    QGraphicsDropShadowEffect* m_lift = nullptr;
    QGraphicsDropShadowEffect* m_cardLift = nullptr;
    QVariantAnimation* m_change = nullptr;
    Look m_from;
    Look m_to;
    Look m_shown;
    ButtonSet m_set;
    bool m_depth = false;
    bool m_hasValues = false;
};

} // namespace zuv
