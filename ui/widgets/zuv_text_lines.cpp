/*
 * Sets a plain text edit's fixed height from the heights of its wrapped lines, their count held
 * between a minimum and a maximum. A helper object owned by the edit measures once at the start
 * and again on each text change or viewport resize.
 */
#include "ui/widgets/zuv_text_lines.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPlainTextEdit>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace zuv {

namespace {

class TextLinesFit : public QObject
{
public:
    TextLinesFit(QPlainTextEdit* edit, int minLines, int maxLines)
        : QObject(edit)
        , m_edit(edit)
        , m_min(minLines)
        , m_max(maxLines)
    {
        edit->viewport()->installEventFilter(this);
        connect(edit, &QPlainTextEdit::textChanged, this, &TextLinesFit::fit);
        fit();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Setting the height resizes the viewport and so can lead back here; it settles once a
        // pass gives the same height.
        if (event->type() == QEvent::Resize)
            fit();
        return QObject::eventFilter(watched, event);
    }

private:
    void fit()
    {
        // The text is laid out as the field lays it out, so the lines and their heights agree.
        const qreal margin = m_edit->document()->documentMargin();
        const qreal width = std::max<qreal>(1, m_edit->viewport()->width() - 2 * margin);
        QTextOption option;
        option.setWrapMode(m_edit->wordWrapMode());
        QList<qreal> heights;
        for (const QString& paragraph : m_edit->toPlainText().split(u'\n')) {
            QTextLayout layout(paragraph, m_edit->font());
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                // The width must be set before the height is read, as this is what breaks and
                // measures the line.
                line.setLineWidth(width);
                heights.append(line.height());
            }
            layout.endLayout();
        }
        while (heights.size() < m_min)
            heights.append(heights.isEmpty() ? QFontMetricsF(m_edit->font()).height() : heights.last());
        qreal shown = 0;
        for (qsizetype i = 0; i < std::min<qsizetype>(heights.size(), m_max); ++i)
            shown += heights[i];
        // The field counts a line as shown only when it stands clear of the bottom margin by a pixel.
        m_edit->setFixedHeight(int(std::ceil(shown + 2 * margin)) + 1 + 2 * m_edit->frameWidth());
    }

    QPlainTextEdit* m_edit;
    int m_min;
    int m_max;
};

} // namespace

void zuvFitTextLines(QPlainTextEdit* edit, int minLines, int maxLines)
{
    new TextLinesFit(edit, minLines, maxLines);
}

} // namespace zuv
