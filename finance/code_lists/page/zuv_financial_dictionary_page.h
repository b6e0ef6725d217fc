#pragma once

// ZuvFinancialDictionaryPage: one financial code list with the chain of its child lists, one grid
// per list; the row selected in a panel is the parent of the rows in the next one. Rows come from
// and go to the work server through ZuvFinancialApi; a panel's load carries a generation, so that
// a load overtaken by a newer one (another parent row, a reload) never shows.
//
//   auto* page = new ZuvFinancialDictionaryPage(session, QStringLiteral("kurs"), {}, parent);
//   std::optional<QVariantMap> picked = co_await openFinancialDictionaryPicker(screen, "aop", "BS", session);

#include "app/session/app_session.h"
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

class ZuvTable;
class ZuvTableController;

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
        QHash<QString, QPointer<QPushButton>> headings;
        QList<QVariantMap> rows;
        QList<QVariantMap> loadedRows;
        QVariantMap parent;
        QVariantMap defaults;
        QJsonObject permissions;
        int selected = 0;
        int generation = 0;
        bool loading = false;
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

signals:
    void changed();

private:
    void buildUi();
    void rebuildGrid(int index);
    void setMessage(int index, const QString& text);
    // The position of the row that is the same record as `row`, or -1.
    int indexOfSame(const QList<QVariantMap>& rows, const std::optional<QVariantMap>& row) const;
    void showAfterWrite(int index, const QString& refreshText, const QString& prefix);
    QCoro::Task<bool> finishEdits(int from, int to);
    QCoro::Task<QString> refreshLocal(int index);
    QCoro::Task<bool> askCascade();

    AppSession m_session;
    QString m_entity;
    Options m_options;
    ZuvFinancialApi m_api;
    QList<Panel> m_panels;
    QLineEdit* m_search = nullptr;
    QComboBox* m_sortChoice = nullptr;
    QPushButton* m_pickButton = nullptr;
    int m_filterGeneration = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Opens the entity's page as a selection dialog over the screen; the picked row, or none when
// refused, cancelled or when the screen went away.
QCoro::Task<std::optional<QVariantMap>> openFinancialDictionaryPicker(QWidget* screen, QString entity, QString initialCode,
                                                                     AppSession session,
                                                                     std::optional<QSet<QString>> allowedCodes = std::nullopt,
                                                                     QVariantMap parent = {},
                                                                     std::optional<QString> title = std::nullopt);

} // namespace zuv
