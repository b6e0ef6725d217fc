#pragma once

// The goods proposal of one received invoice or receipt, as the operator fixes it before the
// goods document is written: an article picked for an item (remembered at once as the partner's
// comparative link on the server), the proposed new articles added, the check run again, the
// document written and opened in the goods window. In the batch it sits in "Provera robnog
// dokumenta", whose main button hands the corrected proposal back ("Nastavi").
//
//   AutoPostingStockPreview preview(session, proposal, preparation, onPost, /*batchReview=*/true);
//
// `preparation` is what the document was prepared with (its identity and its list row): every
// later "prepare" sends it again, so the document's input can always be rebuilt.

#include "app/session/app_session.h"
#include "legacy/interpreter/zuv_value.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace zuv {

class ZuvBusyIndicator;
class ZuvTable;
class ZuvTableController;

class AutoPostingStockPreview : public QWidget
{
    Q_OBJECT
public:
    // Writes the document; the written document (vrsta, sifoj, broj, vnal, nalog) or nothing.
    using Post = std::function<QCoro::Task<std::optional<QVariantMap>>(QVariantMap proposal, QVariantMap choices)>;

    AutoPostingStockPreview(AppSession session, QVariantMap proposal, QVariantMap preparation, Post onPost, bool batchReview,
                            QWidget* parent = nullptr);

    const QVariantMap& proposal() const { return m_proposal; }
    // The operator's choices by item index: sifra, factor (text), confirmed.
    const QVariantMap& choices() const { return m_choices; }
    const std::optional<QVariantMap>& written() const { return m_written; }
    QString errorText() const { return m_error; }
    bool isBusy() const { return m_busy; }
    bool choicesChanged() const { return m_choicesChanged; }
    ZuvTable* grid() const { return m_grid; }

    // "Proveri izbor i obračun", "Dodaj predložene artikle", the main button and "Otvori dokument
    // u Robnom".
    QCoro::Task<void> recalculate();
    QCoro::Task<void> createGoods();
    QCoro::Task<void> post();
    void openWritten();
    // Remembers the article for the item of a displayed row; asks before replacing another link.
    QCoro::Task<void> remember(QVariantMap row, QString code, bool replace = false);

    // The rows shown for a proposal (undefined_only leaves out the settled ones).
    static QList<QVariantMap> displayedRows(const QVariantMap& proposal, const QVariantMap& choices);
    // "PDV 20% (S): osnovica 1.000,00 • PDV 200,00", one line per group.
    static QStringList taxSummary(const QVariantMap& proposal);
    // A number with two decimals and Serbian grouping; 0 when it cannot be read.
    static QString amount(const QVariant& value);

private:
    using Action = std::function<QCoro::Task<void>()>;
    QCoro::Task<void> run(Action action);
    QCoro::Task<QVariantMap> call(QString operation, QVariantMap arguments) const;
    QCoro::Task<QVariantMap> prepareAgain() const;
    QVariantMap identity() const;
    void takeProposal(QVariantMap proposal);
    void rememberChoice(const QVariantMap& row, const QString& code);
    void rebuildGrid();
    void redraw();

    AppSession m_session;
    QVariantMap m_proposal;
    QVariantMap m_preparation;
    Post m_onPost;
    bool m_batchReview = false;

    QVariantMap m_choices;
    std::optional<QVariantMap> m_written;
    bool m_busy = false;
    bool m_choicesChanged = false;
    QString m_error;
    QMap<QString, QString> m_unitLabels;

    QLabel* m_title = nullptr;
    QPushButton* m_recalculate = nullptr;
    QPushButton* m_createGoods = nullptr;
    QPushButton* m_main = nullptr;
    QPushButton* m_open = nullptr;
    QLabel* m_pfr = nullptr;
    QLabel* m_writtenLine = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    QLabel* m_changed = nullptr;
    QLabel* m_messages = nullptr;
    QWidget* m_messagesBox = nullptr;
    ZuvTable* m_grid = nullptr;
    ZuvTableController* m_controller = nullptr;
    QLabel* m_taxes = nullptr;
};

// "stock/link" or "stock/create-goods" through the source's gateway, then the local article links
// (and after new articles the articles too) synchronised in full and the prepared inputs dropped.
QCoro::Task<ZuvRecord> autoPostingStockCall(AppSession session, QString source, QString operation, ZuvRecord arguments);

// Whether a goods proposal must be shown to the operator before it is posted: only SEF and FISK
// proposals to goods, and with onlyWhenUnresolved only those that cannot post or miss an article.
bool shouldReviewIncomingStock(const QVariantMap& proposal, bool onlyWhenUnresolved);

// "Provera robnog dokumenta": the preview in batch mode; {proposal, choices} on "Nastavi", nothing
// when cancelled.
QCoro::Task<std::optional<QVariantMap>> reviewIncomingStock(QWidget* context, AppSession session, QVariantMap proposal,
                                                            QVariantMap preparation);

} // namespace zuv
