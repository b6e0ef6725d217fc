#pragma once

// ZuvFinancialDictionaryPage: one financial code list with the chain of its child lists, one grid
// per list; the row selected in a panel is the parent of the rows in the next one. Rows come from
// and go to the work server through ZuvFinancialApi; a panel's load carries a generation, so that
// a load overtaken by a newer one (another parent row, a reload) never shows.
//
//   auto* page = new ZuvFinancialDictionaryPage(session, QStringLiteral("kurs"), {}, parent);
//   std::optional<QVariantMap> picked = co_await openFinancialDictionaryPicker(screen, "aop", "BS", session);
//   (the picker is declared in code_lists/common/zuv_sifarnik_pickers.h)

#include "app/session/app_session.h"
#include "code_lists/common/zuv_sifarnik_pickers.h"
#include "finance/code_lists/page/zuv_aop_action_panel.h"
#include "finance/code_lists/page/zuv_financial_dictionary_output.h"
#include "finance/code_lists/zuv_financial_api.h"
#include "ui/table/zuv_table_row.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPushButton>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;

namespace zuv {

class ZuvBusyIndicator;

class ZuvTable;
class ZuvTableController;
struct ZuvTableColumn;
struct ZuvTableParams;

// What the page hands to an embedding page's bottom bar on every change: whether the page is busy,
// each panel's selected row, visible rows and rights, and the two calls around the host's own work.
struct ZuvDictionaryActions
{
    // A panel loads or edits, or an output runs; else whether an AOP action runs.
    bool busy = false;
    QList<std::optional<QVariantMap>> selectedRows;
    QList<QList<QVariantMap>> visibleRows;
    QList<QJsonObject> permissions;
    // Finishes the editing in every panel, last panel first; false when one refuses or the page went.
    std::function<QCoro::Task<bool>()> finishEdits;
    // Reloads the chain keeping every panel's selection.
    std::function<QCoro::Task<>()> reload;
};

struct ZuvFinancialDictionaryPageOptions
{
    // Replaces the first panel's title for the user lists ("sif_1" ...) only.
    std::optional<QString> title;
    QString initialCode;
    QVariantMap financialParent;
    bool selectionMode = false;
    int selectionLevel = 0;
    std::optional<QSet<QString>> allowedCodes;
    // The hosting page is busy: the page then refuses to close.
    std::function<bool()> hostBusy;
    // The page closes: with the picked row in selection mode, else with nothing.
    std::function<void(std::optional<QVariantMap>)> onClose;
    // Builds the host's bar under the panels, again after every change; the page then offers no
    // print and export of its own.
    std::function<QWidget*(QWidget* parent, const ZuvDictionaryActions& actions)> actionsBuilder;
};

class ZuvFinancialDictionaryPage : public QWidget
{
    Q_OBJECT
public:
    using Options = ZuvFinancialDictionaryPageOptions;
    // Rows of a panel are read in pages of this many.
    static constexpr int kPageSize = 500;

    struct Panel
    {
        QString entity;
        QJsonObject spec;
        ZuvTableController* controller = nullptr;
        ZuvTable* grid = nullptr;
        QLabel* titleLabel = nullptr;
        QLabel* messageLabel = nullptr;
        ZuvBusyIndicator* busy = nullptr;
        QHash<QString, QPointer<QPushButton>> headings;
        QList<QVariantMap> rows;
        QList<QVariantMap> loadedRows;
        QVariantMap parent;
        QVariantMap defaults;
        QJsonObject permissions;
        int selected = 0;
        int generation = 0;
        bool loading = false;
        // The server's display switch: inventory items without barcodes hide the column.
        bool showBarcode = true;
        QString message;
        QString sortField = QStringLiteral("sifra");
    };

    ZuvFinancialDictionaryPage(AppSession session, QString entity, Options options = {}, QWidget* parent = nullptr);
    ~ZuvFinancialDictionaryPage() override;

    int panelCount() const { return int(m_panels.size()); }
    const Panel& panel(int index) const { return m_panels[index]; }
    ZuvTable* grid(int index) const { return m_panels[index].grid; }
    QLineEdit* searchField() const { return m_search; }
    // The first panel's sort selector; none when the list sorts by one field only.
    QComboBox* sortChoice() const { return m_sortChoice; }
    std::optional<QVariantMap> selectedRow(int index) const;
    bool isLoading() const;
    const Options& options() const { return m_options; }
    void setCloseHandler(std::function<void(std::optional<QVariantMap>)> onClose) { m_options.onClose = std::move(onClose); }

    // A panel starts or ends asking for its rows: its flag and its running bar.
    void setPanelLoading(int index, bool loading);
    // Loads one panel and, through its selected row, the panels after it; failures become the
    // panel's message. `keep` is the row to select again; `selections` one such row per panel.
    QCoro::Task<> load(int index, bool initial = false, std::optional<QVariantMap> keep = std::nullopt,
                       std::optional<QList<std::optional<QVariantMap>>> selections = std::nullopt);
    // Sorted by the panel's sort field and, for the first panel, filtered by the search text.
    QList<QVariantMap> filtered(int index, const QList<QVariantMap>& rows) const;
    bool same(const QVariantMap& a, const QVariantMap& b) const;
    void clearAfter(int index);

    QCoro::Task<> select(int index, int selected);
    QCoro::Task<> save(int index, QVariantMap before, QVariantMap edited);
    QCoro::Task<> remove(int index, QVariantMap row);
    void pick(int index);
    QCoro::Task<> exit(bool rememberGeometry = false);
    QCoro::Task<> sortPanel(int index, QString field);
    QCoro::Task<> applyFilter();
    QCoro::Task<> reload();
    // The error a committed cell gets, or none; a looked-up code replaces the typed one in `row`.
    QCoro::Task<std::optional<QString>> checkCell(int index, QVariantMap& row, QString field, QVariant value);
    // Whether a cell may be edited in the row.
    bool cellEditable(int index, const QVariantMap& row, const QString& field) const;

    // Print (the PDF viewer) or export (Excel or PDF into a chosen file) of the first panel's list,
    // after asking how much of it; failures become the first panel's message.
    QCoro::Task<> output(bool print);
    bool outputBusy() const { return m_output.busy(); }
    QPushButton* printButton() const { return m_print; }
    QPushButton* exportButton() const { return m_export; }
    ZuvDictionaryActions actions();

    // The AOP actions beside the forms (page of "aop" only): "parameters", "calculate", "show",
    // "check", "notes", "xml", "load_forms", "save_forms". Never throws: a failure becomes the
    // first panel's message.
    QCoro::Task<> aopAction(QString key);
    bool aopBusy() const { return m_aop.busy(); }
    QPushButton* aopButton(const QString& key) const { return m_aop.button(key); }
    QLabel* aopNote() const { return m_aop.note(); }

    // Where the outputs go, replaceable by tests.
    using Outputs = ZuvFinancialDictionaryOutputs;
    static Outputs& outputs();

signals:
    void changed();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildUi();
    void rebuildGrid(int index);
    ZuvTableColumn gridColumn(int index, const QJsonObject& c, bool editable);
    void shapeColumn(const Panel& p, const QJsonObject& c, ZuvTableColumn& col) const;
    void addColumnLookup(const Panel& p, const QJsonObject& c, ZuvTableColumn& col) const;
    ZuvTableParams gridParams(int index, bool editable, bool allowInsert);
    void setMessage(int index, const QString& text);
    // The position of the row that is the same record as `row`, or -1.
    int indexOfSame(const QList<QVariantMap>& rows, const std::optional<QVariantMap>& row) const;
    void showAfterWrite(int index, const QString& refreshText, const QString& prefix);
    QCoro::Task<bool> finishEdits(int from, int to);
    QCoro::Task<QString> refreshLocal(int index);
    QCoro::Task<bool> askCascade();
    void updateEnabled();
    void rebuildHostBar();
    ZuvAopActionHost aopHost();
    ZuvFinancialListOutputHost outputHost();
    // The keys go back to the first panel unless something outside the page took them.
    void returnFocusToList();
    QCoro::Task<> onAopCommitted(std::optional<QVariantMap> kept);

    AppSession m_session;
    QString m_entity;
    Options m_options;
    ZuvFinancialApi m_api;
    QList<Panel> m_panels;
    QLineEdit* m_search = nullptr;
    QComboBox* m_sortChoice = nullptr;
    QPushButton* m_pickButton = nullptr;
    QWidget* m_titleBar = nullptr;
    QPushButton* m_print = nullptr;
    QPushButton* m_export = nullptr;
    QWidget* m_hostBarHolder = nullptr;
    QPointer<QWidget> m_hostBar;
    int m_filterGeneration = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    ZuvAopActionPanel m_aop;
    ZuvFinancialListOutput m_output;
};

// The page as the code-list factory builds it for a financial list (a menu, the code-list home, a
// restored inner window, the picker).
QWidget* zuvFinancialDictionaryPageFor(const AppSession& session, ZuvFinancialPageRequest request, QWidget* parent);

// This page as the code-list dialogs open it, as a page and as a picker: the shell gives it to every
// window (ZuvCodeListDialogs), so that zuvDictionaryPage and openFinancialDictionaryPicker open it.
ZuvFinancialDictionaryOpener financialDictionaryOpener();

} // namespace zuv
