#pragma once

#include "app/desktop/zuv_module_registry.h"
#include "app/local_db/sifarnik_repository.h"
#include "app/session/app_session.h"
#include "code_lists/common/zuv_sifarnik_pickers.h"
#include "code_lists/sifarnik_list_page.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QSet>
#include <QStackedWidget>
#include <QVariantMap>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace zuv {

// The front door of the code lists: the firm, the year and one tile per list the operator may see.
class SifarniciHome : public QWidget
{
    Q_OBJECT
public:
    SifarniciHome(AppSession session, QWidget* parent = nullptr);
    bool isLoading() const { return m_loading; }
    QString errorText() const;
    QString footnote() const;
    QList<QPushButton*> tiles() const { return m_tiles; }
    QPushButton* tile(const QString& title) const;
    // The title with its help button; a desktop inner window has its own title instead.
    QWidget* titleBar() const { return m_titleBar; }
    QCoro::Task<> loadRights();

signals:
    void openRequested(const QString& entity, const QString& title);
    void closeRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuild();
    AppSession m_session;
    bool m_loading = true;
    bool m_started = false;
    QString m_error;
    QJsonObject m_rights;
    QWidget* m_titleBar = nullptr;
    QLabel* m_errorLabel = nullptr;
    QLabel* m_footnote = nullptr;
    QWidget* m_tileBox = nullptr;
    QList<QPushButton*> m_tiles;
};

// The module page "Šifarnici": the home, with the lists it opens stacked over it.
class SifarniciPage : public QStackedWidget
{
    Q_OBJECT
public:
    SifarniciPage(AppSession session, bool exitOnBack, QWidget* parent = nullptr);
    SifarniciHome* home() const { return m_home; }
    SifarnikListPage* currentList() const;
    // Stacks the list over the home; inside a desktop inner window the desktop opens (or brings
    // forward) the list's own inner window instead, and nothing is stacked.
    SifarnikListPage* open(const QString& entity, const QString& title);

signals:
    void closed();

private:
    AppSession m_session;
    SifarniciHome* m_home = nullptr;
};

struct SifarnikPageSetup
{
    // The parent of a child list: a partner's code, or ":" and a warehouse's code.
    QString parentCode;
    std::optional<QSet<QString>> allowedCodes;
    QString initialCode;
    bool pickerWindowPrepared = false;
    bool selectionMode = false;
    bool embedded = false;
    std::optional<SifarnikRepository> repository;
    // A goods picker's price column.
    ZuvPriceLoader priceLoader;
    std::function<void(std::optional<QVariantMap>)> onClose;
};

// The screen of one code list by its entity name; it checks no rights (the page refuses lists the
// operator may not open). The financial lists and the price lists get the pages of the code-list
// dialogs of the window holding `parent`, this module's list page without them.
QWidget* zuvDictionaryPage(const QString& entity, const AppSession& session, const QString& title,
                           SifarnikPageSetup setup = {}, QWidget* parent = nullptr);

// A list in picker mode over the caller: the chosen row, or nothing when access is refused or the
// user closes the picker without a choice.
QCoro::Task<std::optional<QVariantMap>> openSifarnikListPicker(QWidget* context, QString entity, AppSession session,
                                                              QString title, std::optional<QSet<QString>> allowedCodes = {},
                                                              QString initialCode = {},
                                                              std::optional<SifarnikRepository> repository = {},
                                                              ZuvPriceLoader priceLoader = {});

// Registers the module page with the module selector (done once by the library at start; tests
// call it again after clearing the registry).
void registerSifarniciModule();

// The code-list lookups' F2 on this module's list page in picker mode: the shell gives it to every
// window (ZuvCodeListDialogs).
ZuvSifarnikPickerOpener sifarniciPickerOpener();

// A "dictionary:" window on this module's list page, embedded; the shell gives it to every window
// (ZuvModuleServices).
ZuvModuleRegistry::DictionaryPageBuilder sifarniciDictionaryPageBuilder();

} // namespace zuv
