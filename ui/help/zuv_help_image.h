#pragma once

// The live picture of the help editor: laid over a selected picture's box, it frames the
// picture and offers the corner handle, the alignment, the side texts and the move by mouse.
// Every change is written into the embed's "style" as one undo step.

#include "ui/help/document/zuv_help_layout.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class QComboBox;
class QLabel;
class QPlainTextEdit;

namespace zuv {

class ZuvHelpEditor;

class ZuvHelpImageView : public QWidget
{
    Q_OBJECT
public:
    ZuvHelpImageView(ZuvHelpEditor* editor, qsizetype offset, QWidget* parent);
    ~ZuvHelpImageView() override;

    qsizetype offset() const { return m_offset; }
    ZuvHelpImageLayout layout() const;
    // Follows the picture's box after a relayout or a scroll; false when the picture is gone.
    bool place();
    // The width written, and x cleared only when the alignment changes.
    void format(const QString& align, double width);
    // Writes a layout into the picture's character; `join` adds it to the last undo step.
    void updateLayout(const ZuvHelpImageLayout& layout, bool focusBody = true, bool join = false);
    // Moves the picture so its top-left lands at `dropTopLeft` (global), from where it stood
    // (`origin`, global) and grabbed at `grab` inside it; one change, one undo step.
    void move(QPoint dropTopLeft, QPoint origin, QPoint grab);
    bool updating() const { return m_updating; }
    bool resizing() const { return m_resizeWidth.has_value(); }

    // The corner handle's drag, in global pixels.
    void resizeStart();
    void resizeBy(QPoint delta);
    void resizeEnd();
    void resizeCancel();
    // A press on the picture (global): the start of a move.
    void press(QPoint global);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    double available() const;
    // The tools row's height at this width: one line, or more where it wraps.
    int toolsHeight(int width) const;
    double aspect() const;
    QRectF pictureRect() const; // in this widget
    void sideEdited(bool left);
    void arrange();

    ZuvHelpEditor* m_editor;
    qsizetype m_offset;
    QImage m_image;
    QWidget* m_tools = nullptr;
    QComboBox* m_mode = nullptr;
    QLabel* m_width = nullptr;
    QWidget* m_handle = nullptr;
    QPlainTextEdit* m_left = nullptr;
    QPlainTextEdit* m_right = nullptr;
    QPointer<QLabel> m_feedback; // the picture following the pointer while it is dragged
    std::optional<double> m_resizeWidth;
    std::optional<QPoint> m_pressed; // global, while the button is down on the picture
    QPoint m_grab;
    QPoint m_origin;
    bool m_dragging = false;
    bool m_updating = false;
    bool m_sideJoin = false;
};

} // namespace zuv
