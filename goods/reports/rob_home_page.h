#pragma once

#include "app/session/app_session.h"

#include <QList>
#include <QPair>
#include <QRect>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QPushButton;

namespace zuv {

// "Robni izveštaji", the page of module "r": the firm, the business year and a card for each goods
// report (the stock list, the stock card, the inventory count). A report opens as an inner window
// inside the desktop, else over the home; when one opened over the home closes, the main window
// goes back to the home's first bounds.
class RobHomePage : public QWidget
{
    Q_OBJECT

public:
    RobHomePage(AppSession session, bool exitOnBack, QWidget* parent = nullptr);

    bool exitOnBack() const { return m_exitOnBack; }
    // The navigation ids of the cards, in order.
    QStringList cardIds() const;
    QPushButton* card(const QString& id) const;
    std::optional<QRect> homeBounds() const { return m_homeBounds; }

    QCoro::Task<void> openReport(QString id);
    // Back, the back arrow and "Vrati se unazad": the application ends when the home was opened
    // with exitOnBack, else the home closes and the module selector shows again.
    QCoro::Task<void> back();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void rememberHomeWindowBounds();
    void restoreHomeWindowBounds();

    AppSession m_session;
    bool m_exitOnBack = false;
    bool m_leaving = false;
    bool m_shown = false;
    std::optional<QRect> m_homeBounds;
    QList<QPair<QString, QPushButton*>> m_cards;
};

// Registers "r" with the module selector (done once when the library loads).
void registerRobHomePage();

} // namespace zuv
