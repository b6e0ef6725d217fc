#pragma once

// The panel beside the AOP forms: the buttons of the actions in their boxes, which of them the
// selected form and the operator's rights allow, and one action at a time carried out over it.
//
//   ZuvAopActionPanel panel(page, session, api, selectionMode, alive, host);
//   layout->addWidget(panel.build(page));

#include "app/session/app_session.h"
#include "finance/code_lists/zuv_financial_api.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QWidget;

namespace zuv {

class ZuvBusyIndicator;

// What the panel asks of the forms page it stands beside.
struct ZuvAopActionHost
{
    // The form selected in the first panel, if any, and whether that panel loads.
    std::function<std::optional<QVariantMap>()> selectedForm;
    std::function<bool()> formsLoading;
    // The operator's rights on the forms ("add", "edit").
    std::function<QJsonObject()> permissions;
    // Finishes the editing in every panel; false when one refuses.
    std::function<QCoro::Task<bool>()> finishEdits;
    // The server's data of the page changed: read again, keeping that form.
    std::function<QCoro::Task<>(std::optional<QVariantMap> kept)> committed;
    // A failure, shown in the first panel's message line.
    std::function<void(QString text)> message;
    // The panel became busy or free.
    std::function<void()> changed;
    // The keys go back to the forms unless something else took them meanwhile.
    std::function<void()> returnFocus;
};

// A member of the page (a QObject only as the context of its buttons).
class ZuvAopActionPanel : public QObject
{
public:
    ZuvAopActionPanel(QWidget* page, AppSession session, ZuvFinancialApi api, bool selectionMode, std::shared_ptr<bool> alive,
                      ZuvAopActionHost host);

    // The panel's widget; until it is built the page has no AOP actions.
    QWidget* build(QWidget* parent);
    bool built() const { return !m_buttons.isEmpty(); }
    // The buttons, the invalid form's reason, the hint and the progress as the page stands now.
    void update();
    // One action ("parameters", "calculate", "show", "check", "notes", "xml", "load_forms",
    // "save_forms"); never throws: a failure becomes the page's message.
    QCoro::Task<> run(QString key);
    bool busy() const { return m_busy; }
    QPushButton* button(const QString& key) const { return m_buttons.value(key); }
    QLabel* note() const { return m_note; }

private:
    QWidget* m_page;
    AppSession m_session;
    ZuvFinancialApi m_api;
    bool m_selectionMode = false;
    std::shared_ptr<bool> m_alive;
    ZuvAopActionHost m_host;
    QHash<QString, QPushButton*> m_buttons;
    QLabel* m_invalid = nullptr;
    QLabel* m_note = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    bool m_busy = false;
};

} // namespace zuv
