#pragma once

#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QVariantMap>
#include <optional>

class QLabel;
class QTabBar;
class QTimer;

namespace zuv {

class ZuvDialogSurface;
class ZuvLocalControl;

// The window of a legacy CMD dialog drawn from a "cmd_dialog" question: every control at its place
// on the dialog, tab pages as tab bars, array tables as grids. Each user action becomes one answer:
// the values of every editable, available control, the control acted on, the event and the held
// modifier keys. A next question for the same window updates the widgets in place.
class ZuvCmdDialog : public QFrame
{
    Q_OBJECT

public:
    explicit ZuvCmdDialog(const QVariantMap& question, QWidget* parent = nullptr);

    void setQuestion(const QVariantMap& question);
    const QVariantMap& question() const { return m_question; }
    QString questionId() const;
    QString windowId() const;
    // The widget drawn for a control id (a tab page gives its tab bar), or none.
    QWidget* widgetFor(const QString& id) const;
    QString errorText() const;

    // The values part of an answer; none (with the reason shown) when a typed date is not a date.
    std::optional<QVariantMap> values();

signals:
    void answered(const QVariantMap& answer);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    QWidget* ensureWidget(const QVariantMap& control);
    void update(QWidget* widget, const QVariantMap& control);
    QPoint origin(const QVariantMap& control) const;
    bool available(const QString& id) const;
    bool editable(const QVariantMap& control) const;
    void send(const QString& action, const QString& event = {}, std::optional<int> row = std::nullopt);
    void showError(const QString& text);

    QVariantMap m_question;
    QHash<QString, QVariantMap> m_controls;
    QStringList m_order;
    QHash<QString, QPointer<QWidget>> m_widgets;
    QHash<QString, QPointer<QTabBar>> m_tabBars;
    QLabel* m_title = nullptr;
    QWidget* m_canvas = nullptr;
    QLabel* m_error = nullptr;
    bool m_updating = false;
};

// Shows a "cmd_dialog" question of a running job and answers it through the job's channel. After a
// change, tab or table event the dialog stays open and watches the job every 30 ms: the next
// question for the same window replaces its content; any other question, or the end of the job,
// closes it. A button answer closes it.
ZuvDialogSurface* showZuvLiveCmdDialog(QWidget* context, ZuvLocalControl& control, const QVariantMap& question);

// The live dialog shown on a surface, when there is one.
ZuvCmdDialog* zuvLiveCmdDialogOf(ZuvDialogSurface* surface);

} // namespace zuv
