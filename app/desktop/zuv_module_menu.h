#pragma once

#include "app/server/module_ui_client.h"
#include "ui/desktop/zuv_desktop_session.h"
#include "ui/desktop/zuv_navigation_registry.h"

#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QHBoxLayout;
class QIcon;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;
class QToolButton;
class QScrollArea;

namespace zuv {

// One button of the shortcut bar, exactly as it travels to and from the work server.
struct ZuvBarRow
{
    QString action;
    QString label;
    QString icon;
    QString tooltip;

    QJsonObject toJson() const;
    // Throws AppError when a value is not text.
    static ZuvBarRow fromJson(const QJsonObject& object);
    bool operator==(const ZuvBarRow&) const = default;
};

struct ZuvMenuAction
{
    QString action;
    QString tooltip;
    QString label;
    QString icon;
    std::function<QWidget*(QWidget* parent)> builder;
    QList<ZuvMenuAction> children;
};

struct ZuvModuleMenuOptions
{
    bool showObjects = false;
    // The user code lists ("sif_1" .. "sif_3") with their labels from the firm's INI settings.
    std::function<QList<std::pair<QString, QString>>()> userDictionaries;
    // The page of a code list (the dictionary screens register it).
    std::function<QWidget*(const QString& name, const QString& title, QWidget* parent)> dictionaryPage;
    // Opens the module settings of a group ("tools." actions) and the combined settings.
    std::function<void(const QString& group, const QString& title)> openSettings;
    std::function<void()> openUnifiedSettings;
    // The context of the record selected in the module window (account, partner, article) for the
    // five context reports; none gives the empty context. A failure is shown under the bar.
    std::function<QCoro::Task<std::optional<ZuvReportContext>>()> reportContext;
    // The page of "fin.pdv" (the VAT screen registers it).
    std::function<QWidget*(const ZuvDesktopSession&, QWidget* parent)> pdvPage;
    // The change counter of the firm's INI settings: a new value reloads the bar, since the labels
    // of the user code lists may have changed. Unset: no INI settings are watched.
    std::function<int()> iniChangeCounter;
    int requestTimeoutMs = 20000;
};

// The picture of an icon key: the bar's buttons show the star for a key of no picture, menu entries
// none (a null icon).
QIcon zuvMenuIcon(const QString& key, bool starForUnknown);

// The command strip of the goods ("rob") and finance ("fin") windows: the operator's shortcut bar
// kept on the work server, the "Šifarnici" and "Izveštaji" menus and the settings button.
class ZuvModuleMenu : public QWidget
{
    Q_OBJECT

public:
    ZuvModuleMenu(ZuvDesktopSession session, QString module, ZuvModuleMenuOptions options = {}, QWidget* parent = nullptr);
    ~ZuvModuleMenu() override;

    // Reloads bar and rights; a load that finishes after a newer one started changes nothing.
    QCoro::Task<void> load();
    // Sends the rows; true when the server kept them.
    QCoro::Task<bool> saveRows(QList<ZuvBarRow> rows);

    const QList<ZuvBarRow>& rows() const { return m_rows; }
    const ZuvDesktopSession& session() const { return m_session; }
    QString revision() const { return m_revision; }
    QString message() const { return m_message; }
    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    const QJsonObject& permissions() const { return m_permissions; }
    void setEnabledActions(bool enabled);

    // "Šifarnici" then "Izveštaji".
    QList<std::pair<QString, QList<ZuvMenuAction>>> menus() const;
    QMap<QString, ZuvMenuAction> actions() const;
    QList<ZuvBarRow> defaultRows() const;
    // Ctrl+I and Ctrl+S of the module windows: opens that drop-down; false when it cannot.
    bool openShortcut(Qt::Key key);
    QToolButton* barButton(int index) const;
    // The bar button's context menu: "Pomeri ulevo", "Pomeri udesno", "Ukloni sa trake"; each saves
    // the bar. Refused with "Pre izmene učitajte traku pomoću dugmeta Osveži traku." while the bar
    // is loading, saving or failed to load.
    QCoro::Task<bool> moveRow(int index, int step);
    QCoro::Task<bool> removeRow(int index);
    // The shortcut dialog ("Dodaj prečicu" / "Izmeni prečicu") for an action; without an index the
    // first row with that action is edited, or a new one added. Ctrl+click on a bar button opens it.
    // True when the changed bar was saved.
    QCoro::Task<bool> editShortcut(QString action, std::optional<int> index = std::nullopt);
    // The icon keys in the order the shortcut dialog offers them.
    static QStringList iconKeys();
    // 58 px, plus the growth of a 14-point text under the operator's text scale (0 to 60).
    static int barRowHeight();
    QToolButton* menuButton(const QString& group) const;
    QString lastNotice() const { return m_notice; }

    // Runs an entry or bar button: opens its page, or the settings of a "tools." group. With
    // addShortcut the shortcut dialog for it opens instead.
    QCoro::Task<void> activate(QString action, bool addShortcut = false);

    // The firm's VAT status from its global settings ("GZ_BR_PPP"), none when they are not loaded
    // or hold no number; "fin.pdv" cannot run with status 0.
    std::optional<int> pdvStatus() const;
    static QString pdvTip(std::optional<int> status);

signals:
    // The bar of a load has arrived; its rights are asked next.
    void barReceived();

private:
    server::ModuleUiClient client() const;
    // The reply of one call as a JSON object; a bar call fails with the server's reason, a rights
    // call with the menu's own text.
    QCoro::Task<QJsonObject> request(QFuture<server::HttpResponse> sending, bool barReply);
    void rebuild();
    // The drop-downs' row: its content's width, at most 65 % of the bar.
    void fitMenus();
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool refuseEdit();
    bool pdvRefused(const QString& id) const;
    QString bubble(const QString& id, const QString& tooltip) const;
    void watchChanges();
    bool menuShown() const;

    ZuvDesktopSession m_session;
    QString m_module;
    ZuvModuleMenuOptions m_options;
    std::shared_ptr<std::atomic_bool> m_abort;
    QList<ZuvBarRow> m_rows;
    QString m_revision;
    QJsonObject m_permissions;
    QList<std::pair<QString, QString>> m_dictionaries;
    QString m_message;
    QString m_notice;
    bool m_loading = true;
    bool m_saving = false;
    bool m_opening = false;
    bool m_enabled = true;
    int m_generation = 0;

    QWidget* m_barRow = nullptr;
    QHBoxLayout* m_bar = nullptr;
    QScrollArea* m_menuScroll = nullptr;
    QLabel* m_messageLabel = nullptr;
    QList<QToolButton*> m_buttons;
    bool m_ctrlPress = false; // the last press on a bar button had Ctrl held
    QMap<QString, QToolButton*> m_menuButtons;
    QList<QMenu*> m_menus;
    // Entries pressed with Ctrl held: choosing them edits the bar instead of opening the page.
    QSet<QString> m_ctrlClicked;
    QTimer* m_changes = nullptr;
    int m_globalCounter = 0;
    int m_iniCounter = 0;
};

} // namespace zuv
