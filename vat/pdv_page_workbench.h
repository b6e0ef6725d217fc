#pragma once

// The VAT page's workbench, its tab "PDV obračun": the books that have rows, the current book with
// its heading, totals, filter and exports, the report list, and a book row's details and SEF
// actions. Enter or a double click on the book list previews the book; on a row it opens the
// row's document data.

#include "legacy/interpreter/zuv_value.h"

#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zuv {

class PdvPageHost;
class ZuvTable;
struct ZuvTableOption;
class PdvPagePrints;
class PdvCalculationResult;
struct PdvExportColumn;
struct PdvPageState;

class PdvPageWorkbench : public QWidget
{
public:
    PdvPageWorkbench(PdvPageState& state, PdvPageHost& host, PdvPagePrints& prints, QWidget* parent);

    // A result other than the one listed: its books made and listed (the chosen one kept where it
    // still has rows), the filter cleared and the book shown.
    void followResult();
    void showBook();
    // The heading, the exports, the filter line and the report list as the page's state allows.
    void refreshWorkbench();
    bool hasShownRows() const { return !m_shown.empty(); }

    ZuvTable* bookSelector() const { return m_book; }
    ZuvTable* bookTable() const { return m_table; }
    QLabel* bookHeading() const { return m_heading; }
    QPushButton* pdfButton() const { return m_pdf; }
    QPushButton* excelButton() const { return m_excel; }
    QLabel* filterLine() const { return m_filterLine; }
    QPushButton* clearFilterButton() const { return m_clearFilter; }
    ZuvTable* reportList() const { return m_reportList; }
    QString currentBook() const;
    int bookRow(const QString& code) const;
    QString bookFilter() const { return m_filter; }
    const std::vector<ZuvRecord>& shownRows() const { return m_shown; }
    const QStringList& shownFooter() const { return m_footer; }
    QStringList reportActions() const;
    void filterRows(const QString& filter, int row);
    QCoro::Task<void> bookRowAction(QString action, int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildChoice(QVBoxLayout* bench);
    void buildRows(QVBoxLayout* bench);
    QCoro::Task<void> exportBook(bool pdf);
    // The current book in the viewer ("PDV_pregled.pdf"), as its PDF export would write it.
    QCoro::Task<void> preview();
    // The firm, the period and the book: the heading of a book's preview and exports.
    QString workbenchHeading(const QString& code) const;
    // A whole book in the firm's layout; a filtered one and the book "XX" as a table of the rows.
    QCoro::Task<QByteArray> bookPdf(QString code, QString heading, std::vector<PdvExportColumn> columns, std::vector<ZuvRecord> rows,
                                    QStringList footer);
    QCoro::Task<void> openReport(int index);
    QCoro::Task<void> showRowDetails(int row, bool positions);
    // The book list's and the report list's rows, their titles as wide as the half allows.
    void fillBookList();
    void fillReportList();
    // The current book's rows, columns and footer on the rows grid; a new book starts at its top.
    void fillRows(bool newBook);
    // The eight entries of a book row's menu.
    QList<ZuvTableOption> rowMenu();
    QString bookHeadingText() const;

    PdvPageState& m_state;
    PdvPageHost& m_host;
    PdvPagePrints& m_prints;
    // The result whose books are listed.
    std::shared_ptr<const PdvCalculationResult> m_booksResult;

    ZuvTable* m_book = nullptr;
    ZuvTable* m_table = nullptr;
    QLabel* m_heading = nullptr;
    QPushButton* m_pdf = nullptr;
    QPushButton* m_excel = nullptr;
    QLabel* m_filterLine = nullptr;
    QPushButton* m_clearFilter = nullptr;
    ZuvTable* m_reportList = nullptr;
    // The listed books' codes, in the list's order, and the chosen one's index.
    QStringList m_bookCodes;
    int m_bookIndex = 0;
    int m_reportIndex = 0;
    // The book whose rows the rows grid shows: another one starts the grid afresh.
    QString m_rowsBook;

    QString m_filter;
    QString m_filterPosition;
    bool m_rowDetailsOpen = false;
    std::vector<ZuvRecord> m_shown;
    QStringList m_footer;
};

} // namespace zuv
