#pragma once

// "RI-ZUZ — zbirna priprema robnog knjiženja": imported fiscal-sales documents posted as goods
// documents. Each line's article and each document's partner are proposed from the code lists and
// may be typed over; "Pripremi i proveri" builds the goods items, checks their rates against the
// server's articles, runs a trial calculation and asks the server where each document lands;
// "Proknjiži u Robno" posts the batch. Unattended, it loads, prepares and posts on its own when
// everything is recognised.
//
//   std::optional<ZuvJsonMap> posted = co_await showFiscalSalesPosting(this, session, ids, false, true, {});

#include "app/session/app_session.h"
#include "fiscal/sales/fiscal_sales_plan.h"
#include "fiscal/sales_import/fiscal_sales_dialog_support.h"
#include "fiscal/sales_import/fiscal_sales_repository.h"
#include "ui/table/zuv_table_row.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QVariantMap>

class QLabel;
class QPushButton;

namespace zuv {

class ZuvTable;
class ZuvTableController;

struct FiscalSalesPostingTarget
{
    QString vnal;
    QString nalog;
};

class FiscalSalesPostingDialog : public FiscalSalesWorkDialog
{
    Q_OBJECT

public:
    enum Tab { Goods = 0, Recap = 1, Buyers = 2 };

    FiscalSalesPostingDialog(AppSession session, QStringList documentIds, bool autoPost, bool showResult,
                             std::optional<FiscalSalesPostingTarget> target, QWidget* parent = nullptr);
    ~FiscalSalesPostingDialog() override;

    Tab tab() const { return m_tab; }
    ZuvTable* table() const { return m_table; }
    QPushButton* prepareButton() const { return m_prepare; }
    QPushButton* postButton() const { return m_post; }
    const QList<QVariantMap>& rows() const { return m_rows; }
    int preparedCount() const { return int(m_prepared.size()); }
    // The server's answer of the post, once posted.
    const std::optional<ZuvJsonMap>& answer() const { return m_answer; }

    void go(Tab tab);
    QCoro::Task<void> prepare();
    QCoro::Task<void> post();
    // "Zapamti veze robe po magacinu": each chosen article linked to its source under the warehouse.
    QCoro::Task<void> rememberLinks();
    QPushButton* rememberButton() const { return m_remember; }
    // Closing with Ctrl held remembers the size shown; with Ctrl and Shift forgets it.
    void done(int result) override;

protected:
    void started() override { loadAndMaybePost(); }
    void redraw() override;
    void failed(const QString& text) override;
    // F2 on a row of "Roba i partneri" opens the choice of its code at once, without editing first.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<void> loadAndMaybePost();
    QCoro::Task<void> load();
    // One code list from the local copy into the tables, upper-case keys; false when the dialog closed.
    QCoro::Task<bool> loadTable(QString table);
    // The code cell's F2: a partner or an article from the central list, the local copy caught up.
    QCoro::Task<std::optional<QString>> pick(QWidget* anchor, ZuvTableRow row, QString text);
    // The code of the row at the index chosen through pick; the preparation is made again.
    QCoro::Task<void> chooseCode(int index);
    QCoro::Task<void> prepareNow();
    QCoro::Task<void> postNow();
    QString partnerFor(const FiscalSalesDocument& document) const;
    void showResults(const ZuvJsonMap& answer);

    AppSession m_session;
    QStringList m_ids;
    bool m_autoPost = false;
    bool m_showResult = true;
    std::optional<FiscalSalesPostingTarget> m_target;
    FiscalSalesRepository m_repository;
    Tab m_tab = Goods;
    QJsonObject m_tables;
    QList<FiscalSalesDocument> m_documents;
    QHash<QString, ZuvJsonMap> m_destinations;
    QList<QVariantMap> m_rows;
    ZuvJsonList m_prepared;
    std::optional<ZuvJsonMap> m_answer;

    QLabel* m_line = nullptr;
    QPushButton* m_tabGoods = nullptr;
    QPushButton* m_tabRecap = nullptr;
    QPushButton* m_tabBuyers = nullptr;
    ZuvTable* m_table = nullptr;
    ZuvTableController* m_controller = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_prepare = nullptr;
    QPushButton* m_remember = nullptr;
    QPushButton* m_post = nullptr;
};

QCoro::Task<std::optional<ZuvJsonMap>> showFiscalSalesPosting(QWidget* context, AppSession session, QStringList documentIds,
                                                              bool autoPost, bool showResult,
                                                              std::optional<FiscalSalesPostingTarget> target);

} // namespace zuv
