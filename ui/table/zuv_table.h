#pragma once

#include "platform/zuv_scoped_override.h"
#include "ui/table/zuv_incremental_search.h"
#include "ui/table/zuv_table_config.h"
#include "ui/table/zuv_table_controller.h"
#include "ui/table/zuv_table_decimal.h"
#include "ui/table/zuv_table_host.h"
#include "ui/table/zuv_table_state.h"

#include <QAbstractScrollArea>
#include <QFontMetrics>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <memory>

class QLabel;
class QToolButton;

namespace zuv {

class ZuvBusyIndicator;
class ZuvEditInput;
class ZuvRowCopyMemory;
class ZuvScrollGutter;
class ZuvTableCellEdit;
class ZuvTableFooter;
class ZuvTableKeys;
class ZuvTableLookups;
class ZuvTableMenus;
class ZuvTablePainter;
class ZuvTablePointer;
class ZuvTableRowEdit;
class ZuvTableVerticalForm;

// How one displayed row is painted: its background, the text colour and font of its cells, and
// the colour behind their text when the row's style gives one.
struct ZuvTableRowLook
{
    QColor background;
    QColor text;
    QFont font;
    std::optional<QColor> textBackground;
};

// Opens the screen's menu button (tooltip "Meni (Alt+M)" or "Meni") nearest to the grid; true when
// one was found.
bool zuvOpenTableMenu(QWidget* grid);

// The keyboard-driven grid of every screen: one selected row, cell editing in place through one
// cell editor, new rows appended or inserted inline, a one-row form, lookups, a totals footer,
// typed search and a row menu. Rows belong to the owner; every check, save, delete and lookup is
// an owner callback. It paints only the rows in view, so long lists cost nothing to scroll.
class ZuvTable : public QAbstractScrollArea, private ZuvTableHost
{
    Q_OBJECT
public:
    explicit ZuvTable(QWidget* parent = nullptr);
    ~ZuvTable() override;

    // The owner's rebuild: new rows, configuration and parameters; the grid keeps its state.
    // Throws AppError "VEDIT polje nije definisano: " when lastGridKey names no column.
    void build(QList<ZuvTableRow> rows, ZuvTableConfig config, ZuvTableParams params);
    void setRows(QList<ZuvTableRow> rows);

    const QList<ZuvTableRow>& rows() const { return m_s.rows; }
    const ZuvTableConfig& config() const { return m_s.config; }
    const ZuvTableParams& params() const { return m_s.params; }

    // What the operator sees and works on.
    int selectedIndex() const { return m_s.selected; }
    // Selects the shown row at `index` and brings it into view, as the grid's own keys do; for an
    // owner whose keys move the selection by their own rule.
    void selectShownRow(int index) { selectRowAndScroll(index); }
    // Opens the selected row for editing at its first editable cell, as Enter does on a grid that
    // edits rows by Enter; nothing while a row is in edit.
    void editSelectedRow();
    int displayedCount() const;
    ZuvTableRow displayedRow(int index) const;
    int gridColumnCount() const { return m_s.gridColumns; }
    QString cellText(int row, int column) const;
    QString footerText(int column) const;
    ZuvTableRowLook rowLookAt(int row) const;
    QString errorText() const { return m_s.errorText; }
    QString transientMessage() const { return m_transientText; }
    bool isBusy() const { return m_s.busy; }
    bool isRowEditing() const { return m_s.rowEdit; }
    int editRow() const { return m_s.editRow; }
    int editColumn() const { return m_s.editCol; }
    const std::optional<ZuvTableRow>& workingRow() const { return m_s.working; }
    bool isRowInvalid() const { return m_s.rowInvalid; }
    bool hasNewRow() const { return m_s.newRow.has_value(); }
    ZuvEditInput* cellEditor() const { return m_s.editor; }
    QString editorText() const;
    int rowHeight() const { return m_s.rowHeight; }
    int headerHeight() const { return m_s.headerHeight; }
    QList<double> columnWidths() const { return m_s.colWidths; }
    QRect cellRect(int row, int column) const override; // in viewport coordinates
    ZuvIncrementalSearch& search();
    // How often the footer sums were computed: once per change of the rows, never per paint.
    int footerComputations() const;
    ZuvRowCopyMemory& memory() const override;
    ZuvTableController& effectiveController() const override;
    QWidget* verticalForm() const;

    // Inside a report result shown as a PDF the grid shows only "Izabran je PDF prikaz izveštaja.".
    bool isReportShownAsPdf() const override;

    // The report windows' modal focus (from the app shell): while it is held every key given to a
    // grid only returns the focus to it; a focused grid reports itself as the work target.
    struct ReportFocus
    {
        std::function<bool(const QWidget*)> tableBlocked;
        std::function<void()> restoreModal;
        std::function<void(QWidget*)> tableFocused;
    };
    static ReportFocus& reportFocus();

    // A cell's tooltip shows after the pointer rested this long on it (1500 ms), for 15 s; tests
    // change it until the returned override goes.
    static ZuvScopedOverride setTooltipDelay(int milliseconds);

    // True when any shown grid has a row in edit.
    static bool anyEditing();
    // After a click on empty background of a screen stack: focus the grid that should have it.
    static bool focusFirstAfterBackgroundClick(QWidget* stack, const QPoint& globalPosition, QWidget* root = nullptr,
                                               bool checkOnly = false);

signals:
    void stateChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;

private:
    friend class ZuvTableVerticalForm;

    // What the parts see of the grid (ZuvTableHost): its widget and geometry.
    QAbstractScrollArea& area() override { return *this; }
    const QAbstractScrollArea& area() const override { return *this; }
    int bodyTop() const override { return m_s.headerHeight - headerShift(); }
    int bodyHeight() const override;
    // How far the header has gone up out of view with the rows (0 while it stands fixed).
    int headerShift() const;
    // The height the vertical scroll shows at once: the rows' area, with the header when it
    // scrolls with them.
    int scrolledHeight() const;
    int footerHeight() const override { return m_s.params.showFooter ? m_s.config.footerHeight.value_or(32) : 0; }
    bool hasFocusNow() const override;

    // The menu key's row menu; true when the event was it.
    bool keyboardRowMenu(QEvent* event);

    // layout
    void relayout() override;
    void updateScrollRanges();
    void placeEditor() override;
    void hideEditor() override;
    int rowAt(int viewportY) const override;
    int columnAt(int viewportX) const override;
    int pageRows() const override;
    void placeHeaderWidgets();
    // The sideways bar as wide as the rows, never under the gutter beside them.
    void fitSidewaysBar();
    void invalidateDerived() override;

    // selection
    void selectRowAndScroll(int index) override;
    void ensureRowVisible(int index) override;
    void selectFromPointer(int index, bool mark) override;
    void setSelected(int index, bool notify) override;

    // the grid's status, the owner's side and the parts
    void setErrorText(const QString& text) override;
    void setBusy(bool busy) override;
    void showTransientMessage(const QString& text) override;
    void requestGridFocus() override;
    void notifyStateChanged() override;
    void resetSearch() override;
    void markTotalsDirty() override;
    void publishWorkingRow() override;
    void setEditingKey(const QString& key) override;
    std::shared_ptr<ZuvRowCopyMemory> sharedMemory() const override;
    ZuvTableCellEdit& cells() override;
    ZuvTableRowEdit& rowEditing() override;
    ZuvTableLookups& lookups() override;
    ZuvTableMenus& menus() override;

    QCoro::Task<void> openVerticalEdit(bool creating = false) override;

    void bindController(ZuvTableController* previous);
    void unbindController(ZuvTableController* controller);

    ZuvTableState m_s;
    // The parts, each over the shared records and this grid; they go with it.
    std::unique_ptr<ZuvTableFooter> m_footer;
    std::unique_ptr<ZuvTablePainter> m_painter;
    std::unique_ptr<ZuvTableCellEdit> m_cells;
    std::unique_ptr<ZuvTableRowEdit> m_rowEditing;
    std::unique_ptr<ZuvTableLookups> m_lookups;
    std::unique_ptr<ZuvTableMenus> m_menus;
    std::unique_ptr<ZuvTableKeys> m_keys;
    std::unique_ptr<ZuvTablePointer> m_pointer;

    std::shared_ptr<ZuvRowCopyMemory> m_ownMemory;
    std::unique_ptr<ZuvTableController> m_ownController;
    QPointer<ZuvTableController> m_boundController;
    QPointer<ZuvTableController> m_ownerController;

    QList<QPointer<QWidget>> m_headerWidgets;

    QWidget* m_topBar = nullptr;
    QToolButton* m_addButton = nullptr;
    QToolButton* m_deleteButton = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    QLabel* m_errorLabel = nullptr;
    ZuvScrollGutter* m_gutter = nullptr;
    QWidget* m_gutterHeader = nullptr;
    QPointer<QLabel> m_transient;
    QString m_transientText;
    QPointer<ZuvTableVerticalForm> m_form;
};

} // namespace zuv
