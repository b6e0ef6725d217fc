#pragma once

// The operational page of the goods reports: the trade record book "KEP knjiga", the ledger
// summaries "Zaključni list" and "Sintetička kartica" and the goods and financial document searches.
// The start lists come from the server, the panel offers the parameters of the code's family, and
// the grid shows the server's lines and totals with the message line. The server numbers the KEP lines and cuts them into pages.

#include "app/server/http_client.h"
#include "app/session/app_session.h"
#include "goods/rob_api.h"

#include <QFuture>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <memory>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace zuv {

class RobOutputFooter;
class ZuvBusyIndicator;
class ZuvCodeListField;
class ZuvDictionarySelector;
struct ZuvDictionarySelectorOptions;
class ZuvFocusNode;
class ZuvTable;

// The body of a reply as an object, or a failure with the page's texts for a body that is no JSON
// (by status) or no object.
QJsonObject robOperationalReply(int status, const QByteArray& body);
// Whether a column's key names a quantity (three decimals).
bool robOperationalQuantityKey(const QString& key);
// The text of one cell under a column ("key", "numeric") of a report of `report`.
// The text of one cell under a column ("key", "numeric") of a report of `report`; a work order shows
// with its name from the reply's names.
QString robOperationalCell(const QString& report, const QJsonObject& column, const QJsonValue& value, const QJsonObject& workOrderNames = {});
// The heading of a material group of the product view: "Radni nalog: ", the number without its
// trailing blanks (leading ones belong to it), the name when there is one, and the shared mark.
QString robMaterialGroupLine(const QJsonObject& group);
// PRO1 to PRO7 and SERIES.
bool robProductionReport(const QString& report);
// The widths of the result grid's columns, by their keys in order: PRO3 widens "naziv" with the
// columns after it, ZLIST has its own, every other report 300 for the texts and 140 for the rest.
QList<int> robOperationalColumnWidths(const QString& report, const QStringList& keys);

// What a page that shows one searched document's contents starts with.
struct RobOperationalDetail
{
    QJsonObject data;       // the contents reply
    QJsonObject parameters; // of the search that listed the document
    QString title;
};

class RobOperationalPage : public QWidget
{
    Q_OBJECT

public:
    RobOperationalPage(AppSession session, QString report, QWidget* parent = nullptr);
    // The contents of one document found by a search: shown at once, nothing asked again.
    RobOperationalPage(AppSession session, QString report, RobOperationalDetail detail, QWidget* parent = nullptr);

    QString title() const;
    bool busy() const { return m_busy; }
    QString message() const;
    // The request the parameters make now (dates as typed).
    QJsonObject parameters() const;
    const QJsonObject& result() const { return m_result; }
    const QJsonObject& resultParameters() const { return m_resultParameters; }
    // The KEP heading above the grid, one line per label; empty before the first result.
    QStringList heading() const;

    QLineEdit* input(const QString& key) const { return m_inputs.value(key); }
    QComboBox* goodsWarehouseBox() const { return m_warehouse1; }
    QComboBox* productsWarehouseBox() const { return m_warehouse2; }
    QComboBox* goodsAccountBox() const { return m_account1; }
    QComboBox* productsAccountBox() const { return m_account2; }
    QCheckBox* returnsDebitBox() const { return m_returnsDebit; }
    QCheckBox* monthlyBox() const { return m_monthly; }
    // KEP's and the ledger's order-date option; the goods search's own one of its other filters.
    QCheckBox* byOrderBox() const { return m_byOrder; }
    QCheckBox* byOrderDateBox() const { return m_byOrderDate; }
    QPushButton* showButton() const { return m_show; }
    QPushButton* openButton() const { return m_open; }
    // Shown while a request waits; it gives the wait up.
    QPushButton* cancelButton() const { return m_cancel; }
    // The code-list selectors: "Partner" of the searches, "Magacin" of the goods search or
    // "Organizaciona jedinica" of the ledger, "Konto" of the financial search.
    ZuvDictionarySelector* partnerSelector() const { return m_partner; }
    ZuvDictionarySelector* warehouseSelector() const { return m_warehouseCodes; }
    ZuvDictionarySelector* accountSelector() const { return m_accountCodes; }
    // The start lists' partners, whose codes the partner selector accepts.
    const QJsonArray& partners() const { return m_partners; }
    QComboBox* documentKindBox() const { return m_kind; }
    bool detailPage() const;
    // The goods or the financial document search: a row opens its document.
    bool searchPage() const;
    QComboBox* orderKindBox() const { return m_orderKind; }
    // "Organizaciona celina" of the closing sheet, offered with the organisational units.
    QComboBox* centerBox() const { return m_center; }
    // "Parametri" and the panel it opens and closes.
    QPushButton* parametersButton() const { return m_paramsButton; }
    QWidget* parametersPanel() const { return m_panel; }
    // The panel's scrolling frame, capped at 45 % of the page's height.
    QScrollArea* parametersArea() const { return m_panelArea; }
    // The thin bar that runs while a request waits.
    ZuvBusyIndicator* progress() const { return m_progress; }
    QLabel* messageLine() const { return m_message; }
    // The toggle of the further filters: the financial search's account, partner and order kind,
    // the ledger's "Dodatni filteri", the goods search's "Ostalo".
    QPushButton* filtersButton() const { return m_filters; }
    // The main section and the reply's further sections; the one shown.
    QJsonArray sections() const;
    QJsonObject currentSection() const;
    QComboBox* sectionChooser() const { return m_sectionChooser; }
    // The material use shown by finished products, and the groups of the selected product.
    bool productView() const;
    QJsonArray selectedMaterialGroups() const;
    QScrollArea* materialsView() const { return m_materials; }
    QPushButton* rawWarehousesButton() const { return m_rawButton; }
    QPushButton* productWarehousesButton() const { return m_productButton; }
    QCheckBox* byProductBox() const { return m_byProduct; }
    QCheckBox* byDocumentsBox() const { return m_byDocuments; }
    QCheckBox* draftsBox() const { return m_drafts; }
    QComboBox* priceModeBox() const { return m_priceMode; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

public:
    ZuvTable* table() const { return m_table; }
    RobOutputFooter* outputs() const { return m_outputs; }

private:
    // Which family of reports the page shows: each has its own inputs and choices.
    struct Family
    {
        bool kep = false;
        bool ledger = false;
        bool search = false;
        bool financial = false;
        bool production = false;
    };
    Family family() const;
    // The page's parts, made in the order the keyboard passes through them.
    void buildPanel();
    void addInputs(QLayout* panel);
    void addInput(QLayout* panel, const QString& key, const QString& label, const QString& start, int width, bool shown);
    void addChoices(QLayout* panel);
    // Runs the report as "Prikaži" does, while it may.
    void askForReport();
    void askOnEnter(QWidget* control);
    QComboBox* addChoice(QLayout* panel, const QString& label);
    void arrangeSearchForm(QLayout* panel, QVBoxLayout* panelColumn);
    // The family's panel controls in the order they read (and Tab passes them).
    QList<QWidget*> panelOrder() const;
    void chainFocus(const QList<QWidget*>& boxes);
    void addActions(QLayout* actions);
    void addResultArea(QVBoxLayout* column);
    void showDetailAsItCame();

    QCoro::Task<void> load();
    QCoro::Task<void> showReport();
    void fillChoice(QComboBox* box, const QJsonArray& rows);
    // A selector over the start list `rows`, accepting only their codes; a choice lands in `code`.
    ZuvDictionarySelector* addSelector(const QString& label, QString RobOperationalPage::*code, int width);
    ZuvDictionarySelectorOptions selectorOptions(const QString& label, QString RobOperationalPage::*code, const QJsonArray& rows) const;
    void refreshSelectors();
    // The goods warehouse and account: KEP's drop-downs, else the selectors' codes.
    QString warehouse1() const;
    QString account1() const;
    // The raw-material or finished-product warehouse set, ticked in a list; no cancel.
    void selectWarehouses(bool products);
    QCoro::Task<void> pick(QString key);
    void redrawMaterials();
    void openSelected();
    QCoro::Task<void> openDocument(QJsonObject row);
    // A report or contents request to the code's area ("" or "/sadrzaj" after its path), 150 s.
    QFuture<server::HttpResponse> post(const QString& path, const QJsonObject& body);
    // A new abort flag for the request about to start, set by "Prekini čekanje".
    std::shared_ptr<std::atomic_bool> startWait();
    void redraw();
    // The goods search's form laid out by the panel's width.
    void sizeSearchForm(int width);
    // The panel as high as its lines, at most 45 % of the page; beyond that it scrolls.
    void fitPanel();

    AppSession m_session;
    RobApi m_api;
    QString m_report;
    RobOperationalDetail m_detail;
    std::shared_ptr<std::atomic_bool> m_abort;
    QMap<QString, QLineEdit*> m_inputs;
    // What the panel shows of each input: its labelled box, or the code field of a work order or an article.
    QMap<QString, QWidget*> m_inputBoxes;
    QMap<QString, ZuvCodeListField*> m_codeFields;
    // The drop-downs and check boxes of the parameters, where Enter asks for the report.
    QSet<QObject*> m_asksOnEnter;
    QJsonObject m_defaultAccounts;
    QComboBox* m_warehouse1 = nullptr;
    QComboBox* m_warehouse2 = nullptr;
    QComboBox* m_account1 = nullptr;
    QComboBox* m_account2 = nullptr;
    QCheckBox* m_monthly = nullptr;
    QCheckBox* m_byOrder = nullptr;
    QCheckBox* m_byOrderDate = nullptr;
    QCheckBox* m_returnsDebit = nullptr;
    QCheckBox* m_blankRows = nullptr;
    QPushButton* m_show = nullptr;
    QPushButton* m_open = nullptr;
    QPushButton* m_cancel = nullptr;
    ZuvDictionarySelector* m_partner = nullptr;
    ZuvDictionarySelector* m_warehouseCodes = nullptr;
    ZuvDictionarySelector* m_accountCodes = nullptr;
    QString m_partnerCode;
    QString m_warehouseCode;
    QString m_accountCode;
    QJsonArray m_partners;
    QJsonArray m_accounts;
    QComboBox* m_kind = nullptr;
    QComboBox* m_orderKind = nullptr;
    QPushButton* m_filters = nullptr;
    bool m_showFilters = false;
    QComboBox* m_center = nullptr;
    // The ledger books by organisational unit (the start lists' "glk_oj").
    bool m_orgUnits = false;
    QPushButton* m_paramsButton = nullptr;
    QWidget* m_panel = nullptr;
    QScrollArea* m_panelArea = nullptr;
    bool m_showParameters = true;
    QList<QWidget*> m_searchWide;
    QList<QWidget*> m_searchNarrow;
    QJsonArray m_warehouses;
    QStringList m_rawMags;
    QStringList m_productMags;
    QPushButton* m_rawButton = nullptr;
    QPushButton* m_productButton = nullptr;
    QCheckBox* m_byProduct = nullptr;
    QCheckBox* m_byDocuments = nullptr;
    QCheckBox* m_drafts = nullptr;
    QComboBox* m_priceMode = nullptr;
    QComboBox* m_sectionChooser = nullptr;
    QScrollArea* m_materials = nullptr;
    int m_sectionIndex = 0;
    QLabel* m_heading = nullptr;
    QLabel* m_message = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    ZuvFocusNode* m_focus = nullptr;
    ZuvTable* m_table = nullptr;
    RobOutputFooter* m_outputs = nullptr;
    QJsonObject m_result;
    QJsonObject m_resultParameters;
    int m_rowIndex = 0;
    bool m_busy = true;
};

} // namespace zuv
