#pragma once

#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QPushButton;
class QTableWidget;
class QToolButton;

namespace zuv {

class ZuvDialogSurface;
class ZuvHelpButton;
class ZuvLocalControl;

// The window of a legacy CMD dialog drawn from its description (a "cmd_dialog" question): every
// control at its legacy place in logical pixels, the tab pages as one strip along the top, array
// tables as grids. Typing and ticking stay local; a radio choice, a tab, a table row or a button
// makes one answer with the values of every editable, available control. While an event is out the
// dialog is busy and takes nothing; the next description of the same window updates it in place.
class ZuvCmdDialog : public QFrame
{
    Q_OBJECT

public:
    explicit ZuvCmdDialog(const QVariantMap& question, QWidget* parent = nullptr);

    // Loads a description (also the next one of the same window); clears the busy flag.
    void setQuestion(const QVariantMap& question);
    const QVariantMap& question() const { return m_question; }
    QString questionId() const;
    QString windowId() const;
    // The widget drawn for a control id (a tab gives its button), or none.
    QWidget* widgetFor(const QString& id) const;
    QToolButton* closeButton() const { return m_close; }
    ZuvHelpButton* helpButton() const { return m_help; }
    QString errorText() const;
    void setBusy(bool busy) { m_busy = busy; }
    bool busy() const { return m_busy; }

    // The tree rules of a description: every control of the chain visible (and tab pages active);
    // available also needs every one enabled.
    bool shown(const QString& id) const;
    bool available(const QString& id) const;

    // The values part of an answer; none (with the reason shown) when a text does not read as its
    // control's value.
    std::optional<QVariantMap> values();

signals:
    void answered(const QVariantMap& answer);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The texts of a table control; its cells are made for the rows in view (all of a small table).
    struct TableCells
    {
        QVariantList rows;
        int columns = 0;
        std::vector<bool> filled;
    };
    static constexpr qsizetype kEagerCells = 20000;
    static constexpr int kTablePrefetch = 40;
    void fillRow(QTableWidget* table, TableCells& cells, int row);
    void fillVisibleRows(QTableWidget* table, const QString& id);

    void rebuild();
    // The body's size and the viewport it scrolls in, which leaves room on the application window.
    void fitBody(const QSize& body);
    // A memo without coordinates: as tall as its lines, at most kFlowMemoLines of them.
    static constexpr int kFlowMemoLines = 5;
    static int flowMemoHeight(const QPlainTextEdit* memo);
    void growFlowMemo(QPlainTextEdit* memo);
    QWidget* ensureWidget(const QVariantMap& control);
    void update(QWidget* widget, const QVariantMap& control);
    QStringList chain(const QString& id) const;
    void pickDate(const QString& id);
    void submit(const QString& action, const QString& event = {}, std::optional<int> row = std::nullopt);
    void showError(const QString& text);

    QVariantMap m_question;
    QHash<QString, QVariantMap> m_controls;
    QStringList m_order;
    QHash<QString, QPointer<QWidget>> m_widgets;
    QHash<QString, QPointer<QToolButton>> m_tabs;
    QHash<QString, QVariant> m_choices;
    QHash<QString, TableCells> m_tableCells;
    QLabel* m_title = nullptr;
    QToolButton* m_close = nullptr;
    ZuvHelpButton* m_help = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_canvas = nullptr;
    QWidget* m_strip = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_abort = nullptr;
    // Without coordinates the controls stand one below the other and the buttons form a row.
    bool m_flow = false;
    bool m_updating = false;
    bool m_busy = false;
    // A double click on a row whose first click is still out as a mark: sent after the reload.
    std::optional<std::pair<QString, int>> m_pendingSelect;
};

// Shows a "cmd_dialog" question of a running job and answers it through the job's channel. After a
// radio, tab or table event the dialog stays open, busy, and watches the job every 30 ms: the next
// question for the same window replaces its content; any other question, or the end of the job,
// closes it. A button answer closes it; so does a cancel, which the job gets as {"cancel": true}.
ZuvDialogSurface* showZuvLiveCmdDialog(QWidget* context, ZuvLocalControl& control, const QVariantMap& question);

// The live dialog shown on a surface, when there is one.
ZuvCmdDialog* zuvLiveCmdDialogOf(ZuvDialogSurface* surface);

} // namespace zuv
