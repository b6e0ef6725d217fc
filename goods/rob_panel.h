#pragma once

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace zuv {

class ZuvBusyIndicator;

// What the entries of a goods panel's menu do; an entry whose action is not given is disabled.
struct RobPanelActions
{
    std::function<void()> officializeDocument;   // "Ozvaničenje dokumenta"
    std::function<void()> unofficializeDocument; // "Promena statusa dokumentu" (left out without it)
    std::function<void()> print;                 // "Formiranje izveštaja", "Prikaz-štampa dokumenta", the print button
    std::function<void()> privileges;            // "Privilegije pristupa"
    std::function<void()> depreciation;          // "Obračun amortizacije"
    std::function<void()> postOrder;             // "Kontiranje naloga u GLK"
    std::function<void()> unofficializeOrder;    // "Promena statusa nalogu"
    std::function<void()> partnerBalance;        // "Uvid u stanje poslovnog partnera"
    std::function<void()> officializeAll;        // "Ozvaničenje svih dokumenata u nalogu"
    std::function<void()> requisition;           // "Automatsko formiranje trebovanja"
    std::function<void()> storno;                // "Formiraj storno dokument"
    std::function<void()> fiscalSalesRecap;      // "Rekapitulacija RI-ZUZ"
    std::function<void(const QString& code)> operation;                  // the four business operations
    std::function<std::optional<bool>(const QString& code)> operationEnabled;
    std::function<void()> eInvoice, eDispatch, fiscal;
};

// The error strip of a goods screen: wrapped text on the error container colour, hidden at first.
QLabel* robErrorStrip(QWidget* parent, const QString& objectName);
// The back button of a goods page's title bar: the arrow, no keyboard focus, and the tooltip that
// tells a Ctrl-click also remembers the size.
QToolButton* robBackButton(QWidget* parent);

// The thin running bar a goods screen shows while it waits for the server.
ZuvBusyIndicator* robBusyBar(QWidget* parent);

// One titled card of the goods window: a bar with the title, optional print and e-document
// buttons, the drop-down "Meni" (found by the grids' Alt+M) and a small progress mark while its
// list loads; the list fills the rest.
class RobPanel : public QFrame
{
    Q_OBJECT
public:
    explicit RobPanel(QWidget* content, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setBusy(bool busy);
    void setEntries(const QStringList& entries);
    void setActions(RobPanelActions actions);
    void setPrintButton(bool shown, const QString& tooltip = {});
    void setDocumentButtons(bool eInvoice, bool fiscal, bool eDispatch);
    // Runs whenever the menu closes, chosen or dismissed, before the chosen entry's action.
    void setOnMenuClosed(std::function<void()> onClosed) { m_onMenuClosed = std::move(onClosed); }

    QString title() const;
    bool busy() const;
    QToolButton* menuButton() const { return m_menuButton; }
    QPushButton* printButton() const { return m_print; }
    QPushButton* eInvoiceButton() const { return m_eInvoice; }
    QPushButton* fiscalButton() const { return m_fiscal; }
    QPushButton* eDispatchButton() const { return m_eDispatch; }
    // The menu as it would open now: shown text and whether it is enabled, in order.
    QList<QPair<QString, bool>> menuItems() const;
    // The text an entry shows with its shortcut.
    static QString shownText(const QString& entry);
    // Runs an entry as choosing it in the menu does.
    void chooseEntry(const QString& entry);

    // Drops the menu down under its button (also what Alt+M in the list does).
    QCoro::Task<void> showMenu();

private:
    struct MenuEntry
    {
        QString entry;
        QString shown;
        bool dividerBefore = false;
    };
    QList<MenuEntry> menuEntries() const;
    QStringList buttonEntries() const;
    std::function<void()> actionOf(const QString& entry) const;
    bool enabled(const QString& entry) const;
    void updateButtons();

    QLabel* m_title = nullptr;
    QPushButton* m_print = nullptr;
    QPushButton* m_eInvoice = nullptr;
    QPushButton* m_fiscal = nullptr;
    QPushButton* m_eDispatch = nullptr;
    QToolButton* m_menuButton = nullptr;
    bool m_menuOpen = false;
    ZuvBusyIndicator* m_progress = nullptr;
    QStringList m_entries;
    RobPanelActions m_actions;
    std::function<void()> m_onMenuClosed;
};

} // namespace zuv
