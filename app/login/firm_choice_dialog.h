#pragma once

#include "app/session/user_firm.h"

#include <QFrame>
#include <QTimer>
#include <functional>

class QLineEdit;
class QListWidget;
class QStackedWidget;
class QPushButton;
class QLabel;
class QToolButton;

namespace zuv {

class ZuvDialogSurface;

// "Izbor firme": the user's firms as tiles, a search, the tools, settings, about and logout
// entries. It closes with the chosen firm's choice key, or with nothing.
class FirmChoiceDialog : public QFrame
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void()> tools;
        std::function<void()> settings;
        std::function<void()> about;
        std::function<void()> logout;
    };

    FirmChoiceDialog(const QList<UserFirm>* firms, QString centralUrl, QString userId, Actions actions,
                     ZuvDialogSurface* surface, QWidget* parent = nullptr);

    void setQuery(const QString& query);
    void setSearchVisible(bool visible);
    bool searchVisible() const;
    // Rebuilds the tiles from the list as it stands (after a reload).
    void rebuild();
    void setLogoutRunning(bool running);
    // A short note under the list that goes by itself after 4 s.
    void showNotice(const QString& text);
    QString notice() const;
    QListWidget* list() const { return m_list; }

    static QString tileSubtitle(const UserFirm& firm);
    static QString ownerLine(const UserFirm& firm);

protected:
    // Esc is the dialog's way back: it closes without a choice.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void choose(int row);

    const QList<UserFirm>* m_firms;
    QString m_centralUrl;
    QString m_userId;
    Actions m_actions;
    ZuvDialogSurface* m_surface;
    QString m_query;
    QLabel* m_searchLabel = nullptr;
    QLineEdit* m_search = nullptr;
    QStackedWidget* m_pane = nullptr; // the tiles, or the text that none matches
    QListWidget* m_list = nullptr;
    QLabel* m_empty = nullptr;
    QToolButton* m_searchToggle = nullptr;
    QPushButton* m_logout = nullptr;
    QLabel* m_notice = nullptr;
    QTimer m_noticeTimer;
    QStringList m_keys;
};

} // namespace zuv
