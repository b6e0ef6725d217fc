#pragma once

#include "ui/desktop/zuv_desktop_session.h"

#include <QToolButton>
#include <functional>

namespace zuv {

// The 28 × 28 help button of a topic (id and title): in the desktop's caption bar, in every inner
// window's title controls and, added by ZuvHelpAutoSurface, in every dialog that offers help. The
// help system registers how a topic opens; until it does, the buttons are not shown.
class ZuvHelpButton : public QToolButton
{
    Q_OBJECT

public:
    using Opener = std::function<void(QWidget* context, const QString& topicId, const QString& topicTitle,
                                      const ZuvDesktopSession& session)>;

    ZuvHelpButton(QString topicId, QString topicTitle, ZuvDesktopSession session, QWidget* parent = nullptr);

    const QString& topicId() const { return m_topicId; }
    const QString& topicTitle() const { return m_topicTitle; }
    void setTopic(QString topicId, QString topicTitle);

    static void setOpener(Opener opener);
    static bool available();

private:
    QString m_topicId;
    QString m_topicTitle;
    ZuvDesktopSession m_session;
};

// A dialog's content with the automatic help button of its help id over its top-right corner; the
// content itself is shown unchanged. Installed as the dialogs' help decorator by
// installZuvHelpAutoSurface().
class ZuvHelpAutoSurface : public QWidget
{
    Q_OBJECT

public:
    ZuvHelpAutoSurface(QWidget* content, const QString& helpId, QWidget* parent = nullptr);
    QWidget* content() const { return m_content; }
    ZuvHelpButton* button() const { return m_button; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_content;
    ZuvHelpButton* m_button;
};

// Makes every parent-anchored dialog that offers help wear the automatic help button.
void installZuvHelpAutoSurface();

} // namespace zuv
