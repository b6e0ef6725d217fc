#pragma once

#include <QVariant>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QTextEdit;
class QPushButton;
class QStackedWidget;

namespace zuv {

// The body of the reports menu while a job runs: the busy line, the run's message window (its
// lines in a monospaced box that scrolls both ways and never wraps) or "Priprema izveštaja…" while
// there is none, and "Prekini (Esc)". Another handle of the message window starts its scrolling
// from the top left; new lines under the same handle keep the place the user scrolled to.
class ZuvReportProgress : public QWidget
{
    Q_OBJECT

public:
    explicit ZuvReportProgress(QWidget* parent = nullptr);

    // The job status's progress object, or none.
    void setProgress(const std::optional<QVariantMap>& progress);
    void setBreaking(bool breaking);
    // Without an action the button stays disabled.
    void setBreakAction(std::function<void()> action);

    QString statusText() const;
    QString placeholderText() const;
    bool boxShown() const;
    QString progressText() const;
    QTextEdit* textArea() const { return m_text; }
    QPushButton* breakButton() const { return m_break; }
    // The width the text area is given so that a line of the window's columns fits.
    int textWidth() const { return m_textWidth; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyWidth();

    QLabel* m_status = nullptr;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_placeholder = nullptr;
    QFrame* m_box = nullptr;
    QTextEdit* m_text = nullptr;
    QPushButton* m_break = nullptr;
    std::function<void()> m_action;
    QVariant m_handle;
    bool m_hasHandle = false;
    int m_columns = 60;
    int m_textWidth = 0;
};

// The header of the reports menu that, in a debug run (Ctrl held), shows the program file behind
// the menu in a bubble over the header while the pointer rests on it.
class ZuvReportFileHint : public QWidget
{
    Q_OBJECT

public:
    explicit ZuvReportFileHint(QWidget* content, QWidget* parent = nullptr);

    void setShow(bool show);
    void setFileName(const QString& file);
    bool hovered() const { return m_hover; }
    bool bubbleShown() const;
    QLabel* bubble() const { return m_bubble; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    QLabel* m_bubble = nullptr;
    bool m_show = false;
    bool m_hover = false;
    QString m_file;
};

} // namespace zuv
