#pragma once

#include "ui/desktop/zuv_desktop_session.h"

#include <QBoxLayout>
#include <QPointer>
#include <QRect>
#include <QToolButton>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

namespace zuv {

// What the help system does for the desktop's help buttons. A window is given it with its services
// (ZuvServices); the buttons and the dialogs' automatic buttons of that window find it there.
struct ZuvHelpButtonServices
{
    // Opens help; the button stays disabled until this completes.
    std::function<QCoro::Task<>(QWidget* context, QString topicId, QString topicTitle, ZuvDesktopSession session)> open;
    // Stores the topic among the known ones and gives its canonical id; unset: the raw id.
    std::function<QString(const QString& topicId, const QString& topicTitle)> registered;
    // The title the topic goes by (every PDF viewer's is the viewer's own); unset: the given one.
    std::function<QString(const QString& topicId, const QString& topicTitle)> shownTitle;
    // The topic (raw id, title) of a dialog that names none, from its title and help id; unset: the
    // help id and the title.
    std::function<std::pair<QString, QString>(const QString& title, const QString& context)> dialogTopic;
};

// The 28 × 28 help button of a topic (raw id and title): in the desktop's caption bar, in every
// inner window's title controls, beside a screen's title and, added by ZuvHelpAutoSurface, in every
// dialog that offers help. Only a window that was given help shows its buttons. The button never
// takes the keyboard focus.
class ZuvHelpButton : public QToolButton
{
    Q_OBJECT

public:
    ZuvHelpButton(QString topicId, QString topicTitle, ZuvDesktopSession session, QWidget* parent = nullptr);

    const QString& topicId() const { return m_topicId; }
    const QString& topicTitle() const { return m_topicTitle; }
    // "help:" and the topic's canonical id.
    QString key() const;
    bool busy() const { return m_busy; }
    void setTopic(QString topicId, QString topicTitle);

    // The help of the window `from` lives in, or none.
    static const ZuvHelpButtonServices* services(const QObject* from);
    static bool available(const QObject* from) { return services(from) != nullptr; }

protected:
    bool event(QEvent* event) override;

private:
    void registerTopic();
    QCoro::Task<> press();

    QString m_topicId;
    QString m_topicTitle;
    QString m_canonicalId;
    ZuvDesktopSession m_session;
    bool m_busy = false;
    // Hidden here for want of help, not by its screen.
    bool m_hiddenForNoHelp = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// How far in from a dialog panel's right edge its automatic help button reaches: a panel's own
// controls along its top edge end short of it.
inline constexpr int kZuvHelpAutoButtonReach = 33;
// Ends a panel's top row (a close mark, a toolbar) short of that button where its window has help;
// `rightMargin` is the room the panel already keeps at the row's right end. The room is measured
// whenever the row is laid out, so a row built before its page is placed in a window gets it too.
void zuvLeaveRoomForHelp(QBoxLayout* topRow, int rightMargin);

// A dialog's content with the automatic help button, wherever the dialog's window has help over its panel's top-right corner, 33 px in
// from the right edge and 5 down; the content itself is shown unchanged. After it is shown and at
// every resize or layout of the content it looks for the dialog's topic: the strongest help scope
// inside, else a dialog type it knows by class name, else a topic derived from the dialog's title
// and help id. A panel under 120 × 80 gets no button, and content with its own help button keeps
// only that one.
class ZuvHelpAutoSurface : public QWidget
{
    Q_OBJECT

public:
    ZuvHelpAutoSurface(QWidget* content, const QString& helpId, QWidget* parent = nullptr);
    QWidget* content() const { return m_content; }
    // None until a probe placed one.
    ZuvHelpButton* button() const { return m_button; }
    std::optional<QRect> panel() const { return m_panel; }

    // The topic (raw id, title) of a dialog type by its class name, without a namespace.
    static std::optional<std::pair<QString, QString>> typeTopic(const QString& className);

    // Looks at the content now (it also runs after show, resize and layout).
    void probe();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // F1 (Ctrl may be held) that the content left alone presses the automatic button.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void scheduleProbe();

    QPointer<QWidget> m_content;
    QString m_helpId;
    ZuvHelpButton* m_button = nullptr;
    std::optional<QRect> m_panel;
    // The card the button was placed on: a dialog's grip resizes it inside this surface, which
    // then hears of it only through this card.
    QPointer<QWidget> m_watchedPanel;
    bool m_probeQueued = false;
};

} // namespace zuv
