#pragma once

#include "app/session/app_session.h"
#include "code_lists/sifarnik_list_page.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QVariantMap>
#include <QWidget>

#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTabWidget;
class QToolButton;

namespace zuv {

class ZuvBusyIndicator;

class ZuvFocusNode;
class ZuvTable;
struct ZuvTableConfig;
struct ZuvTableParams;

// The definitions of one warehouse's documents: which documents are active here, each
// document's options (its effect on stock and prices, how items are entered, which header fields
// it uses), its posting positions and posting lines, and the warehouse's account statements. The
// page holds the server's last reply and the option changes not yet saved; every write is one
// request followed by a fresh read.
class WarehouseDocumentsPage : public QWidget
{
    Q_OBJECT
public:
    WarehouseDocumentsPage(AppSession session, QVariantMap warehouse, QWidget* parent = nullptr);
    ~WarehouseDocumentsPage() override;

    // Reads the definitions; a reply that a newer read overtook is dropped.
    QCoro::Task<void> load();
    // One write with the action's keys, then a fresh read and the code lists resynchronised; true
    // when the write reached the server. A write while another runs returns false at once.
    QCoro::Task<bool> save(QJsonObject body);

    // The document at `index` of the catalogue; with option changes pending, only after consent.
    QCoro::Task<void> choose(int index);
    // Records one pending option change (kind "fax", "tel" or "posta", position from 1).
    void change(const QString& kind, int position, const QString& value);
    QString currentValue(const QString& kind, int position) const;
    bool fieldEnabled(const QString& kind, int position) const;
    void discard();
    QCoro::Task<bool> saveSettings();
    QCoro::Task<bool> setActive(int index, bool active);
    bool dirty() const;
    bool right(const char* name) const;

    // Posting positions, lines and statements: one write each.
    QCoro::Task<bool> saveRule(QString type, QVariantMap row, QVariantMap edited);
    QCoro::Task<bool> deleteRule(QString type, QVariantMap row);
    QCoro::Task<bool> changeAmountSign(QList<QVariantMap> lines);
    // The commit check of a line's "Stav, Konto"; nothing when it passes.
    QCoro::Task<std::optional<QString>> validateReference(QVariantMap line, QVariant value);

    // The schema of a document ("document") or of a posting position ("position") to and from the
    // clipboard.
    void copySchema(const QString& scope, const QVariantMap& row);
    QCoro::Task<bool> pasteSchema(QString scope, QVariantMap row);

    // The warehouse's account statements; in pick mode the chosen statement's number.
    QCoro::Task<std::optional<int>> accountMap(bool pick = false, std::optional<int> initialStatement = std::nullopt);

    // Leaves the page; with changes pending, only after consent.
    QCoro::Task<void> exit();

    QString errorText() const { return m_error; }
    bool busy() const { return m_saving; }
    const QJsonObject& data() const { return m_data; }
    QJsonArray rows() const;
    QString documentCode() const;
    QString warehouseCode() const { return m_sifra; }
    std::optional<int> selectedPosition() const;
    int generation() const { return m_generation; }

    ZuvTable* documentsGrid() const { return m_documents; }
    ZuvTable* positionsGrid() const { return m_positionsGrid; }
    ZuvTable* linesGrid() const { return m_linesGrid; }
    QTabWidget* documentTabs() const { return m_documentTabs; }
    QComboBox* optionField(const QString& kind, int position) const;
    QCheckBox* headerSwitch(int n) const;
    QPushButton* saveSettingsButton() const { return m_saveSettings; }
    QPushButton* discardButton() const { return m_discard; }
    QPushButton* accountsButton() const { return m_accountsButton; }
    QToolButton* relationsButton() const { return m_relations; }
    QLabel* statusLabel() const { return m_status; }
    QLabel* panelTitle() const { return m_panelTitle; }

signals:
    // The page asks to be closed (back button, after consent).
    void closeRequested();
    // The page shows a fresh state of the definitions (after a read or a change).
    void definitionsChanged();

private:
    QCoro::Task<std::pair<QJsonObject, std::exception_ptr>> request(QByteArray method, QJsonObject body);
    void setError(const QString& text);
    void rebuild();
    void rebuildDocuments();
    void rebuildPanel();
    void rebuildOptions(const QString& kind);
    void rebuildHeaderSwitches();
    void rebuildPositions();
    void rebuildLines();
    QJsonArray catalog() const;
    QJsonObject definition() const;
    QString documentKey() const;
    QList<QVariantMap> positions() const;
    QList<QVariantMap> linesOf(int position, bool exactKey) const;
    QString storedValue(const QString& kind, int position) const;
public:
    // The relations menu: "load" and "save" of the relation files, "tax" the firm's tax formulas.
    QCoro::Task<void> relationsAction(QString value);

private:
    void bindRuleGrid(const QString& type, ZuvTableConfig& config, ZuvTableParams& params);

    AppSession m_session;
    QString m_sifra;
    QString m_naziv;
    QJsonObject m_data;
    bool m_loading = true;
    bool m_saving = false;
    QString m_error;
    int m_selectedDocument = 0;
    int m_selectedPositionIndex = -1;
    QHash<QString, QHash<QString, QString>> m_edits; // kind -> position text -> character
    std::optional<QSet<qint64>> m_serviceTaxReferences;
    int m_generation = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    QLabel* m_title = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_refresh = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    QLabel* m_errorLine = nullptr;
    QStackedWidget* m_documentsStack = nullptr;
    QLabel* m_documentsMessage = nullptr;
    QToolButton* m_relations = nullptr;
    ZuvTable* m_documents = nullptr;
    QStackedWidget* m_panelStack = nullptr;
    QLabel* m_panelTitle = nullptr;
    QPushButton* m_accountsButton = nullptr;
    QTabWidget* m_documentTabs = nullptr;
    QHash<QString, QScrollArea*> m_optionAreas;
    QHash<QString, QComboBox*> m_optionFields; // "kind:position"
    QScrollArea* m_headerArea = nullptr;
    QList<QCheckBox*> m_headerSwitches;
    QWidget* m_postingGrids = nullptr;
    ZuvTable* m_positionsGrid = nullptr;
    ZuvTable* m_linesGrid = nullptr;
    QPointer<ZuvFocusNode> m_positionsFocus;
    QPointer<ZuvFocusNode> m_linesFocus;
    QLabel* m_status = nullptr;
    QPushButton* m_discard = nullptr;
    QPushButton* m_saveSettings = nullptr;
};

// The page a warehouse row of the code list opens, as the program gives it to its windows.
SifarnikWarehousePageBuilder warehouseDocumentsPageBuilder();

} // namespace zuv
