#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QBoxLayout;
class QWidget;

namespace zuv {

// How the import options stand at the width they have: the two frames of the goods codes side by
// side from 1100 px (the second one 340 wide, 16 px between), else one under the other; the two
// ways of finding codes side by side in a frame of 700 px and more, else stacked; and the fields
// of a row each a third of it less the 20 px gaps. It follows every resize of the parts it watches.
class FiscalOptionsArrangement : public QObject
{
public:
    static constexpr int kSideBySide = 1100;
    static constexpr int kSecondFrame = 340;
    static constexpr int kFrameGap = 16;
    static constexpr int kRadiosSideBySide = 700;
    static constexpr int kFieldGap = 20;

    struct Parts
    {
        QWidget* section = nullptr;
        QBoxLayout* sectionLayout = nullptr;
        QWidget* codes = nullptr;
        QBoxLayout* codesLayout = nullptr;
        QWidget* adding = nullptr;
        QWidget* fieldRow = nullptr;
        QList<QWidget*> fields;
    };

    FiscalOptionsArrangement(const Parts& parts, QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void arrangeSection();
    void arrangeCodes();
    void arrangeFields();

    QPointer<QWidget> m_section;
    QBoxLayout* m_sectionLayout;
    QPointer<QWidget> m_codes;
    QBoxLayout* m_codesLayout;
    QPointer<QWidget> m_adding;
    QPointer<QWidget> m_fieldRow;
    QList<QPointer<QWidget>> m_fields;
};

} // namespace zuv
