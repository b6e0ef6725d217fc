#pragma once

#include "app/session/app_session.h"
#include "goods/rob_api.h"
#include "ui/desktop/zuv_navigation_registry.h"
#include "ui/table/zuv_table_row.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QToolButton;

namespace zuv {

class ZuvBusyIndicator;
class RobDocumentHeaderCard;
class RobDocumentInlineTable;
class ZuvFocusNode;
class ZuvTable;
class ZuvTableController;

// The item operations that run on the server (goods/operations; the page finds them in its
// window's RobnoServices). An entry pressed on a page whose window was not given them says so.
struct RobItemOperations
{
    // An item operation by its key under its title; true once applied.
    std::function<QCoro::Task<bool>(QWidget* context, AppSession session, QString action, int rbr, QVariantMap document, QString title)> run;
    // Whether a document kind's definition text lets the operator copy item fields at all.
    std::function<bool(const QString& definition)> canCopy;
    std::function<QCoro::Task<bool>(QWidget* context, AppSession session, QString definition, int rbr, QVariantMap document)> copyFields;
    // An item information action; the found item's number for the bar code search.
    std::function<QCoro::Task<std::optional<int>>(QWidget* context, AppSession session, QString action, int rbr, QVariantMap document,
                                                  QString title)>
        information;
};

// The page of one goods document: its header card, the items grid with a footer of totals, the
// tax footer and a line about the selected item. It keeps nothing of its own: the detail is what
// the server last sent, read again after every write; one write runs at a time.
class RobnoDocumentPage : public QWidget
{
    Q_OBJECT
public:
    RobnoDocumentPage(AppSession session, RobDokument document, QWidget* parent = nullptr);
    ~RobnoDocumentPage() override;

    // The document's print and report menu (the goods window's reports); without it printing is off.
    void setOnPrint(std::function<void()> onPrint) { m_onPrint = std::move(onPrint); }

    // ---- state as the page shows it ----
    const std::optional<RobDocumentDetail>& detail() const { return m_detail; }
    int selected() const { return m_selected; }
    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    bool savingHeader() const { return m_savingHeader; }
    QString errorText() const { return m_error; }
    QString title() const;
    QString descriptionText() const;
    QString taxFooterText() const;
    ZuvTable* table() const;
    RobDocumentHeaderCard* headerCard() const { return m_card; }
    QToolButton* itemsMenuButton() const { return m_menuButton; }
    QToolButton* backButton() const { return m_back; }
    QToolButton* narrowBackButton() const { return m_narrowBack; }
    // The items menu as it would open now: shown text and whether it is enabled, in order.
    QList<QPair<QString, bool>> itemsMenu() const;

    bool editable() const;
    bool canChangeStatus() const;

    // ---- operations ----
    QCoro::Task<void> load(std::optional<int> keepRbr = std::nullopt);
    QCoro::Task<void> saveItem(ZuvTableRow stored, ZuvTableRow edited, bool extrasOnly);
    QCoro::Task<void> deleteItem(ZuvTableRow row);
    QCoro::Task<void> changeStatus(bool officialized);
    // Opens the header editor for this document and stores what it confirms.
    QCoro::Task<void> editHeader();
    QCoro::Task<void> closeItems();
    QCoro::Task<void> searchItems();
    QCoro::Task<void> showItemTotal();
    QCoro::Task<void> showDocumentTotal();
    // Whether item operation `key` may run now, and running it (the copy of item fields included).
    bool canItemOperation(const QString& key) const;
    QCoro::Task<void> itemOperation(QString key, QString title);
    // An item information action ("barcode"); the found item becomes the selected one.
    QCoro::Task<void> itemInformation(QString action, QString title);
    // The goods card ("rob.kartica") or the partner card ("fin.partner") of the current item.
    void openContextReport(const QString& id);
    // Partner (when the document's partner is a business partner) and article of the current item.
    ZuvReportContext itemReportContext() const;

    // The texts of the footer row, one per column.
    static QStringList footerValues(const RobDocumentDetail& detail);
    // "PDV: 20% = 12.00   •   10% = 3.00", or nothing without tax rates.
    static QString taxFooter(const RobDocumentDetail& detail);
    // The rows of a totals dialog: (label, value), exact.
    static QList<QPair<QString, QString>> totalRows(const QVariantMap& sums, const QList<QVariantMap>& taxRows, bool includeUnitPrice);
    // The document's sums with the bases summed exactly over its items.
    static QVariantMap documentSums(const RobDocumentDetail& detail);

signals:
    // The page asks its dialog to close (after its open edit was saved).
    void closeRequested(bool rememberSize);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void redraw();
    void rebuildGrid();
    void fitHeaderArea();
    void fitDescriptionArea();
    std::optional<bool> keys(QKeyEvent* event);
    QVariantMap operationSource() const;
    int selectedRbr() const;
    // The item operations of the window's RobnoServices; nullptr when it was given none.
    const RobItemOperations* itemOperations() const;
    // The operations, or nothing after the missing service under `title` was shown.
    QCoro::Task<std::optional<RobItemOperations>> givenItemOperations(QString title);
    bool canInformation() const;
    QCoro::Task<void> showTotals(QString title, QList<QPair<QString, QString>> rows);
    QCoro::Task<void> info(QString text);
    QCoro::Task<void> saveHeader(JsonFields body, RobDocumentDetail remembered);
    QCoro::Task<void> openItemsMenu();

    AppSession m_session;
    RobDokument m_document;
    RobApi m_api;
    std::function<void()> m_onPrint;
    ZuvTableController* m_controller = nullptr;
    ZuvFocusNode* m_focus = nullptr;
    bool m_hasDraft = false;
    std::optional<ZuvTableRow> m_draftRow;
    std::optional<QString> m_modal;
    bool m_savingHeader = false;
    bool m_itemsMenuOpen = false;
    bool m_loading = true;
    bool m_busy = false;
    QString m_error;
    std::optional<RobDocumentDetail> m_detail;
    int m_selected = -1;

    QWidget* m_wide = nullptr;
    QWidget* m_narrow = nullptr;
    QToolButton* m_back = nullptr;
    QToolButton* m_narrowBack = nullptr;
    QLabel* m_title = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    QLabel* m_errorBanner = nullptr;
    QScrollArea* m_headerArea = nullptr;
    RobDocumentHeaderCard* m_card = nullptr;
    QLabel* m_strip = nullptr;
    RobDocumentInlineTable* m_grid = nullptr;
    QLabel* m_taxFooter = nullptr;
    QLabel* m_description = nullptr;
    QScrollArea* m_descriptionArea = nullptr;
    QToolButton* m_menuButton = nullptr;
};

// Opens a document's page in the movable, resizable items dialog ("rob.items.list"); the future
// ends when the dialog closes.
QCoro::Task<void> showRobnoItemsDialog(QWidget* context, AppSession session, RobDokument document,
                                       std::function<void()> onPrint = {});

} // namespace zuv
