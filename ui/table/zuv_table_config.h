#pragma once

#include "ui/widgets/zuv_icon.h"
#include "ui/table/zuv_edit_input.h"
#include "ui/table/zuv_focus_node.h"
#include "ui/table/zuv_table_balance.h"
#include "ui/table/zuv_table_row.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QFont>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;
class QMimeData;
class QPainter;
class QWidget;

namespace zuv {

class ZuvRowCopyMemory;
class ZuvTableController;

using ZuvAsyncOp = std::function<QCoro::Task<void>()>;

// The standard entries of the row menu: "Dodaj", "Izmeni", "Umetni", "Obriši".
enum class ZuvTableRowAction { Add, Edit, Insert, Delete };
// "ZuvTableRowAction.add" and so on.
QString zuvRowActionText(ZuvTableRowAction action);

// What a column lookup may return beside a plain value: the value for the cell and further field
// values of the same row, in order.
struct ZuvLookupSelection
{
    QVariant value;
    ZuvFieldUpdates updates;
};

// The answer of a lookup: nothing when cancelled, a plain value, or a selection.
struct ZuvLookupResult
{
    QVariant value;
    std::optional<ZuvFieldUpdates> updates; // set for a ZuvLookupSelection

    static ZuvLookupResult plain(QVariant v) { return {std::move(v), std::nullopt}; }
    static ZuvLookupResult selection(ZuvLookupSelection s) { return {std::move(s.value), std::move(s.updates)}; }
};
using ZuvLookupAnswer = std::optional<ZuvLookupResult>;

// A text style of row cells or of a part of a cell: what is not set keeps the grid's own.
struct ZuvTableTextStyle
{
    std::optional<QColor> color;
    std::optional<QColor> background; // behind the text only
    std::optional<int> weight;        // QFont::Weight, 100 … 900
    std::optional<bool> italic;
    std::optional<bool> underline;
    std::optional<bool> strikeOut;
    std::optional<double> pointSize;
    std::optional<QString> family;
};
// Applies the style's font settings to the font.
void zuvApplyTextStyle(QFont& font, const ZuvTableTextStyle& style);

// Styled content of a cell: spans shown one after the other on one line.
struct ZuvTextSpan
{
    QString text;
    ZuvTableTextStyle style;
    // Above 0 the span stands in a box this wide, its text cut with an ellipsis when longer, so
    // that what follows it starts at the same place in every row.
    int boxWidth = 0;
};
using ZuvTextSpans = QList<ZuvTextSpan>;

// What a row wrapper makes of a row. The grid is painted, so a row is wrapped as a drag source:
// a primary-button drag of the row beyond the start distance calls startDrag with the row and the
// grid as the drag's source; the owner makes and runs the drag (its payload, begin and finish).
struct ZuvTableRowWrap
{
    std::function<void(const ZuvTableRow& row, QWidget* source)> startDrag;
};

// Paints a whole cell in place of its text (see ZuvTableColumn::cellPainter).
using ZuvTableCellPainter = std::function<void(QPainter*, const QRect&, const ZuvTableRow&)>;

struct ZuvTableColumn
{
    QString key;
    QString title;
    double width = 100;
    std::optional<Qt::Alignment> align;
    // An element that replaces the header text (a check box, for instance), the same one at every
    // rebuild; the grid takes it as its child, places it centred in the header cell and hides it
    // when its column goes away.
    QPointer<QWidget> header;
    // A 15-pixel mark of the icon set after the header's title (a sort direction, for instance).
    std::optional<ZuvIcon> headerMark;
    bool numeric = false;
    bool date = false;
    bool allowEmptyDate = false;
    bool logical = false;
    bool editable = false;
    std::function<std::optional<bool>(const ZuvTableRow&)> canEdit;
    // The legacy picture of the cell; "." makes it read-only in that row.
    std::function<std::optional<QString>(const ZuvTableRow&)> picture;
    std::optional<QVariant> defaultValue;
    ZuvOrderedTexts choices;
    bool letterChoice = false;
    bool choiceKeyShortcuts = false;
    bool choiceConfirmOnDoubleTap = false;
    std::optional<int> choiceWidth;
    // The heading of the choice list; none when empty.
    QString choiceTitle;
    bool choiceOnEdit = false;
    // The owner's check of one cell, given a copy of the row with the new value that it may fill
    // further; an error text keeps the cell in edit.
    std::function<QCoro::Task<std::optional<QString>>(ZuvTableRow& row, QString key, QVariant value)> onCommit;
    bool showCommitError = true;
    // Typed text to stored value; an invalid QVariant means "none".
    std::function<QVariant(const QString&)> parse;
    std::function<std::optional<QString>(const QVariant&)> editText;
    std::function<std::optional<QString>(const QVariant&)> format;
    std::function<std::optional<QString>(const ZuvTableRow&)> display;
    // Styled content in place of the display text.
    std::function<std::optional<ZuvTextSpans>(const ZuvTableRow&)> richText;
    // A 16-pixel mark of the icon set in the row's text colour: after the cell's text (an attached
    // PDF after a number), or in the middle of a cell without text (a link); none for no mark.
    std::function<std::optional<ZuvIcon>(const ZuvTableRow&)> cellMark;
    // The mark stands at the cell's right end instead, the text keeping its alignment before it
    // (the drop-down mark of a cell that opens a choice).
    bool cellMarkAtEnd = false;
    // A whole custom cell (a check box, for instance); such cells do not mark rows on click and
    // stay out of the one-row form.
    ZuvTableCellPainter cellPainter;
    // Above 1 the cell shows its text's own lines one under the other, up to this many (a date
    // over its time), each cut with an ellipsis; else one line.
    int lines = 1;
    std::function<std::optional<QString>(const ZuvTableRow&)> tooltip;
    std::function<void(const ZuvTableRow&)> onTap;
    std::function<void(const ZuvTableRow&)> onDoubleTap;
    bool clickEdits = false;
    bool doubleClickEdits = false;
    QList<ZuvInputFormatter> inputFormatters;
    std::function<bool(const ZuvTableRow&)> bypass;
    std::function<QCoro::Task<ZuvLookupAnswer>(QWidget* anchor, ZuvTableRow& row, QString key, QString text)> lookup;
    bool lookupFromCell = false;
    bool advanceAfterLookup = true;
    bool saveAfterLookup = false;
    std::function<QCoro::Task<std::optional<QVariant>>(QWidget* anchor, ZuvTableRow row, QString key, QVariant value)>
        browseLookup;
    bool lookupOnDoubleClick = false;
    QString modeKey;
    ZuvOrderedTexts modes;
    std::optional<QString> formLabel;
    std::optional<int> formWidth;
    ZuvOrderedTexts specialMarks;
    std::function<QCoro::Task<std::optional<ZuvFieldUpdates>>(QWidget* anchor, ZuvTableRow row, QVariant value)>
        onFormAccept;

    bool hasChoices() const { return !choices.isEmpty(); }
    bool isDateLike() const { return date; }
};

// An owner's entry of the row menu.
struct ZuvTableOption
{
    QString label;
    std::function<std::optional<QString>(const ZuvTableRow&)> labelFor;
    QStringList columns;
    bool afterStandard = false;
    bool rowSpecific = false;
    std::function<std::optional<bool>(const ZuvTableRow&)> enabled;
    std::function<QCoro::Task<void>(ZuvTableRow)> action;
};

struct ZuvTableConfig
{
    QList<ZuvTableColumn> columns;
    QList<ZuvTableRowAction> rowActions = {ZuvTableRowAction::Add, ZuvTableRowAction::Edit, ZuvTableRowAction::Insert,
                                           ZuvTableRowAction::Delete};
    bool allowInsert = false;
    bool allowInsertBefore = true;
    bool allowDelete = false;
    std::function<std::optional<bool>(const ZuvTableRow&)> rowEditable;
    std::function<std::optional<bool>(const ZuvTableRow&)> rowDeletable;
    QString readOnlyMessage = QStringLiteral("Izmena stavke nije dozvoljena (proverite status naloga).");
    // What Delete on a row that may not be changed says; empty says readOnlyMessage. A grid whose
    // rows are whole documents names the document's own reason.
    QString deleteRefusedMessage;
    bool enterEditsRow = false;
    bool enterRequestsEdit = false;
    bool verticalEdit = false;
    bool verticalAllFields = false;
    bool verticalNewRows = false;
    std::optional<QStringList> verticalOrder;
    QMap<QString, QString> verticalLabels;
    std::function<ZuvFieldUpdates(const ZuvTableRow&, const QString& key, const QVariant& value)> onVerticalChange;
    QString lastGridKey;
    QString numberKey;
    QString searchKey;
    int searchWidth = 0;
    // Letters typed over the rows that begin no value of the search key find the first row whose
    // value of this column begins with them (a name typed over a list ordered by code).
    QString searchFallbackKey;
    QVariant memoryKey;
    std::shared_ptr<ZuvRowCopyMemory> rowCopyMemory;
    std::optional<ZuvTableBalanceShortcut> balanceShortcut;
    std::optional<QPair<QString, QString>> swapFields;
    QString minEditKey;
    std::function<ZuvTableRow()> newRowDefaults;
    std::function<QCoro::Task<ZuvTableRow>()> newRowFromOwner;
    QList<ZuvTableOption> options;
    std::function<bool(const QString& key, const QString& text)> onEnterInCell;
    std::function<void(const QString& text)> onCellTextChanged;
    bool liveWorkingRow = false;
    std::function<void(const ZuvTableRow& row, const QString& key)> onCellEntered;
    // Offered every key first, in browse mode and in cell edit; true ends the key there.
    std::function<bool(QKeyEvent*)> scanKeyHandler;
    // The text style of a row's cells; selected and marked rows keep their own text colour.
    std::function<std::optional<ZuvTableTextStyle>(const ZuvTableRow&)> rowTextStyle;
    std::function<std::optional<QColor>(const ZuvTableRow&, bool selected)> rowColor;
    std::optional<QColor> headerColor;
    std::optional<QColor> backgroundColor;
    std::optional<int> rowHeight;
    std::optional<int> headerHeight;
    // A list that needs no titles stands without the header band; the rows start at the top.
    bool showHeader = true;
    // The totals band's height (with params.showFooter); 32 when not set.
    std::optional<int> footerHeight;
    // The weight of the header titles (QFont::Weight, 100 … 900); bold when not set.
    std::optional<int> headerWeight;
    std::optional<int> numberWidth;
    // The room left and right of the text in the header, the rows and the totals; 6 when not set.
    std::optional<int> cellPadding;
    std::optional<int> scrollbarThickness;
    int gutterWidth = 18;
    bool gutterAlwaysShow = false;
    // The host stands its own vertical bar in the gutter (ZuvFixedScrollBar); the grid only keeps
    // the strip free and its own scroll bar hidden.
    bool hostScrollBar = false;
    // The sideways bar stands below the rows with its track also while the columns fit.
    bool horizontalBarAlwaysShown = false;
    // The columns keep their widths in a wider grid instead of stretching to fill it; the header
    // and totals bands end with the last column.
    bool keepColumnWidths = false;
    bool wholeRows = false;
    // A key that takes the selection out of view glides the rows to it (ZuvEasedScroll: 120 ms,
    // easing out) instead of jumping there.
    bool easedScroll = false;
    // The header scrolls away with the rows instead of standing fixed above them; the totals band
    // stays where it is. The rows then use the whole height (wholeRows does not apply: the header
    // above them keeps them off a grid of whole rows).
    bool headerScrolls = false;
};

// The parameters a screen gives its grid at every rebuild, beside the rows and the configuration.
struct ZuvTableParams
{
    ZuvTableController* controller = nullptr;
    // The owner's handle on the grid's keyboard focus; without one the grid uses its own.
    QPointer<ZuvFocusNode> focusNode;
    int selectedIndex = 0;
    std::function<QCoro::Task<void>(ZuvTableRow stored, ZuvTableRow edited)> onSaveRow;
    std::function<QCoro::Task<void>(ZuvTableRow stored, ZuvTableRow edited)> onSaveFormRow;
    std::function<QCoro::Task<void>(ZuvTableRow row)> onDeleteRow;
    ZuvAsyncOp onAdd;
    ZuvAsyncOp onAppend;
    ZuvAsyncOp onAddButton;
    ZuvAsyncOp onEdit;
    bool editable = true;
    ZuvAsyncOp onDelete;
    std::function<void(int)> onActivate;
    std::function<void(const ZuvTableRow&)> onRowTap;
    std::function<void(const ZuvTableRow&, const QString& key)> onCellDoubleTap;
    std::function<void(int)> onMark;
    std::function<void(const QList<ZuvTableRow>&)> onMarkRange;
    std::function<void(int)> onSelectionChanged;
    std::function<void(const std::optional<ZuvTableRow>&)> onWorkingRowChanged;
    // The owner's keys: nothing or false lets the grid go on, true takes the key.
    std::function<std::optional<bool>(QKeyEvent*)> onKey;
    ZuvAsyncOp onSearch;
    std::function<void(const QString&)> onOpenDocument;
    std::function<void(int)> onHorizontalArrow;
    bool arrowsNavigate = false;
    bool arrowsScroll = false;
    std::function<std::optional<bool>(const ZuvTableRow&)> isHighlighted;
    // A row that is on its way elsewhere (dragged) shows faded, at 45 % opacity, in its place.
    std::function<bool(const ZuvTableRow&)> isFaded;
    // Nothing keeps the plain row.
    std::function<std::optional<ZuvTableRowWrap>(const ZuvTableRow&)> rowWrapper;
    bool showActions = false;
    bool showFooter = false;
    std::optional<QStringList> footerTexts;
    bool balanceFooter = false;
    QString footerLabelKey;
    std::optional<QString> markedDocument;
    bool emptyGrid = false;
    bool gridLines = false;
    bool headerAlignedScrollbar = false;
};

} // namespace zuv
