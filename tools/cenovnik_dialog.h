#pragma once

// "Cenovnik": the firm's price lists, one at a time, read and written on the work server. The
// dialog keeps no prices of its own: the rows are shown in the grid, edited there or in the price
// editor, and after every write the local copy that went stale is refreshed. "Podešavanja
// cenovnika" keeps the definitions (code, name, kind, date, price names and formulas).

#include "app/session/app_session.h"
#include "code_lists/common/zuv_sifarnik_pickers.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace zuv {
class ZuvBusyIndicator;
enum class ZuvSortMark;

class ZuvCodeListField;
class ZuvTable;
class ZuvTableController;
class ZuvTableRow;
class CenovnikDefinitionsView;
class CenovnikDialog;
QCoro::Task<void> showCenovnikDefinitions(CenovnikDialog* dialog);

// The names of the kinds, "1" to "4".
QString cenovnikKindName(const QString& kind);

// Where the exports are saved without the platform's save dialog: a window whose ZuvServices hold
// one (a test's) answers with the chosen path, or an empty text for a cancel. Without it, or with
// the member empty, the platform's dialog asks.
struct CenovnikDesktop
{
    std::function<QString(QWidget* context, const QString& suggestedName, const QString& extension)> saveLocation;
};

class CenovnikDialog : public QWidget
{
    Q_OBJECT
public:
    CenovnikDialog(AppSession session, bool selectionMode, QString initialCode, QWidget* parent = nullptr);
    ~CenovnikDialog() override;

    // Called once when the dialog closes: the chosen price list in selection mode, else nothing.
    void setCloseHandler(std::function<void(std::optional<QVariantMap>)> handler) { m_onClose = std::move(handler); }

    // What the screen shows, for the tests and the definitions view.
    bool loading() const { return m_loading; }
    QString errorText() const { return m_error; }
    const QList<QVariantMap>& definitions() const { return m_definitions; }
    std::optional<QVariantMap> selectedDefinition() const { return m_selected; }
    QString kind() const;
    const QList<QVariantMap>& rows() const { return m_rows; }
    int selectedRow() const { return m_selectedRow; }
    QString sortField() const { return m_sortField; }
    bool sortAscending() const { return m_sortAscending; }
    bool editorOpen() const { return m_draft.has_value() || m_definitionEdit; }
    bool definitionsOpen() const;
    bool permitted(const QString& action, bool price = true) const;
    bool supervisor() const { return m_supervisor; }
    ZuvTable* grid() const { return m_grid; }
    QLineEdit* editorField(const QString& key) const;


    // Operations the buttons and keys run; awaited by the tests.
    QCoro::Task<void> load(bool initial = false);
    QCoro::Task<void> editPrice(bool create = false);
    QCoro::Task<void> propose();
    QCoro::Task<void> save();
    QCoro::Task<void> remove(bool definition = false);
    QCoro::Task<void> cancel();
    QCoro::Task<void> manageDefinitions();
    QCoro::Task<void> definition(bool create = false);
    QCoro::Task<void> exportPrices(QString format);
    QCoro::Task<void> printPrices();
    QCoro::Task<void> sortBy(QString field);
    QCoro::Task<void> requestClose();
    void selectDefinitionCode(const QString& code);
    void choose();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The arrow after the sort column's title, from the icon set; none on the other columns.
    ZuvSortMark sortMark(const QString& field) const;
    void fitBrowseWidths();
    friend class CenovnikDefinitionsView;
    friend QCoro::Task<void> showCenovnikDefinitions(CenovnikDialog* dialog);

    QCoro::Task<QJsonObject> request(QString action, QJsonObject body);
    QCoro::Task<void> guard(std::function<QCoro::Task<void>()> action);
    QCoro::Task<void> loadOnce(bool initial);
    QCoro::Task<void> initialize();
    QCoro::Task<void> saveInlinePrice(ZuvTableRow before, ZuvTableRow edited);
    QCoro::Task<QString> refreshLocal(QString table);
    // A write under guard, the local copy refreshed, then the initial load; with a code the editor
    // closes and that list is selected again. The refresh's warning is shown after the load.
    QCoro::Task<void> writeAndReload(QString action, QJsonObject body, QString table, std::optional<QString> code);
    QCoro::Task<bool> confirm(QString question);
    QCoro::Task<void> withPrices(std::function<QCoro::Task<void>()> action);
    QCoro::Task<void> pickPartner();

    QString sortKey() const;
    void sortItems();
    void refresh();
    void rebuildGrid();
    void redrawDefinitionsCombo();
    void redrawControls();
    void buildFields(const QVariantMap& values);
    QWidget* buildEditor();
    void closeEditor();
    void dropEditorWidgets();
    void closeWith(std::optional<QVariantMap> result);
    bool checkFields();
    QString fieldText(const QString& key) const;
    void addPartner(QJsonObject& body) const;

    AppSession m_session;
    bool m_selectionMode = false;
    QString m_initialCode;
    std::function<void(std::optional<QVariantMap>)> m_onClose;
    bool m_closed = false;

    QList<QVariantMap> m_definitions;
    std::optional<QVariantMap> m_selected;
    QList<QVariantMap> m_rows;
    int m_selectedRow = 0;
    QVariantMap m_permissions;
    QVariantMap m_pricePermissions;
    bool m_supervisor = false;
    QString m_sortField = QStringLiteral("SIFRA");
    bool m_sortAscending = true;
    bool m_loading = false;
    QString m_error;
    quint64 m_generation = 0;

    // The open editor: the price draft (price mode) or the definition-edit flag, and its fields.
    std::optional<QVariantMap> m_draft;
    bool m_newPrice = false;
    bool m_definitionEdit = false;
    bool m_createDefinition = false;
    QVariantMap m_editorValues;
    std::map<QString, QPointer<QLineEdit>> m_fields;
    std::map<QString, QPointer<QLabel>> m_fieldErrors;
    QPointer<QComboBox> m_kindChoice;
    QPointer<ZuvCodeListField> m_articleField;
    QPointer<QWidget> m_editor;
    QList<QPointer<QPushButton>> m_editorButtons;

    QPointer<CenovnikDefinitionsView> m_definitionsView;

    QLabel* m_title = nullptr;
    QPushButton* m_choose = nullptr;
    QToolButton* m_close = nullptr;
    QLabel* m_errorLabel = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    QWidget* m_browseBar = nullptr;
    QComboBox* m_listChoice = nullptr;
    QToolButton* m_settings = nullptr;
    QToolButton* m_sortCode = nullptr;
    QToolButton* m_sortName = nullptr;
    ZuvCodeListField* m_partner = nullptr;
    QLineEdit* m_date = nullptr;
    QLineEdit* m_search = nullptr;
    QPushButton* m_show = nullptr;
    QLabel* m_partnerHint = nullptr;
    QStackedWidget* m_stack = nullptr;
    ZuvTable* m_grid = nullptr;
    ZuvTableController* m_controller = nullptr;
    QWidget* m_editorHolder = nullptr;
    QWidget* m_buttonsBar = nullptr;
    QPushButton* m_editButton = nullptr;
    QPushButton* m_printButton = nullptr;
    QPushButton* m_exportButton = nullptr;
    bool m_redrawing = false;
};

// The price list in selection mode in the resizable frame: the chosen list (every key also
// lower-cased) or nothing.
QCoro::Task<std::optional<QVariantMap>> openCenovnikDialog(QWidget* context, AppSession session, QString initialCode);

// The price list as the code-list dialogs open it, as a picker and as a page: the shell gives it to
// every window (ZuvCodeListDialogs).
ZuvCenovnikOpener cenovnikOpener();

} // namespace zuv
