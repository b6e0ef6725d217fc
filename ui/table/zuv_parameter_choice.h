#pragma once

#include "ui/table/zuv_incremental_search.h"
#include "ui/table/zuv_table_popup.h"
#include "ui/table/zuv_table_row.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QSpacerItem;

namespace zuv {

// The scrollable choice list of a parameter field: rows of 40 pixels, typed search over the codes
// (then the labels), and Enter that takes the row highlighted at its key-down when it is released.
class ZuvParameterChoiceList : public ZuvTablePopup
{
    Q_OBJECT
public:
    ZuvParameterChoiceList(ZuvOrderedTexts choices, const QString& current, QWidget* parent);

    QCoro::Task<std::optional<QString>> exec(QRect globalField);
    int selected() const { return m_selected; }
    int firstVisible() const { return m_offset / kRowHeight; }
    static ZuvParameterChoiceList* active();
    static constexpr int kRowHeight = 40;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void moveTo(int index);
    void reveal();
    int page() const;

    ZuvOrderedTexts m_choices;
    int m_selected = 0;
    int m_offset = 0;
    std::optional<int> m_pending;
    ZuvIncrementalSearch m_search;
};

// The choice field of report-parameter forms: shows the label of its code and opens the choice
// list with Enter, Space, Down or Up.
class ZuvParameterChoiceField : public QWidget
{
    Q_OBJECT
public:
    ZuvParameterChoiceField(ZuvOrderedTexts choices, std::optional<QString> initialValue = std::nullopt,
                            QWidget* parent = nullptr);

    // The field is enabled exactly when it has this callback.
    bool isFieldEnabled() const { return bool(m_onChanged); }
    void setOnChanged(std::function<void(const QString&)> onChanged);
    void setAfterChoice(std::function<void()> afterChoice) { m_afterChoice = std::move(afterChoice); }
    void setDense(bool dense);
    // A message for the value, or nothing; shown under the field by validate().
    void setValidator(std::function<std::optional<QString>(const std::optional<QString>&)> validator);
    bool validate();

    std::optional<QString> value() const { return m_value; }
    QString shownLabel() const;
    // Where the drop-down arrow stands, at the right of the frame.
    QRect arrowRect() const;
    bool isOpen() const { return m_open; }
    QCoro::Task<void> open();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    ZuvOrderedTexts m_choices;
    std::optional<QString> m_value;
    std::function<void(const QString&)> m_onChanged;
    std::function<void()> m_afterChoice;
    std::function<std::optional<QString>(const std::optional<QString>&)> m_validator;
    // The frame's height: the label's line with 8 above and below, 4 in a dense form.
    int frameHeight() const { return m_dense ? 28 : 36; }

    QLabel* m_error = nullptr;
    QSpacerItem* m_frameSpace = nullptr;
    bool m_dense = false;
    bool m_open = false;
};

} // namespace zuv
