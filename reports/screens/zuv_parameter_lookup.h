#pragma once

#include "ui/desktop/zuv_desktop_session.h"

#include <QAbstractTableModel>
#include <QJsonObject>
#include <QFrame>
#include <QPointer>
#include <QVariantMap>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;

namespace zuv {
class ZuvBusyIndicator;
class ZuvTable;

class ZuvDialogSurface;

// One row of a look-up list: the code that is chosen and its name (an order's date), and an
// order's status.
struct ZuvLookupRow
{
    QString code;
    QString name;
    QString status;
};

struct ZuvLookupPage
{
    QList<ZuvLookupRow> rows;
    bool more = false;
};

using ZuvLookupLoader = std::function<QCoro::Task<ZuvLookupPage>(QString search)>;

// The rows of a look-up grid: code and name.
class ZuvLookupRowsModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setRows(QList<ZuvLookupRow> rows);
    const QList<ZuvLookupRow>& rows() const { return m_rows; }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<ZuvLookupRow> m_rows;
};

// The picker of a look-up parameter: a search field, a grid of code and name, and the choice of one
// row. Typing in the search field loads the rows for the text a moment after the last key, the
// keyboard staying in the field; Enter in it (or the search button) loads them at once and moves to
// the rows; Enter or a double click on a row, or "Izaberi", closes the dialog with the row's code;
// Esc and "Odustani" close it with nothing.
class ZuvParameterLookup : public QFrame
{
    Q_OBJECT

public:
    ZuvParameterLookup(const QString& label, const QString& text, ZuvLookupLoader loader, ZuvDialogSurface* surface);

    QLineEdit* searchField() const { return m_search; }
    ZuvTable* grid() const { return m_grid; }
    QPushButton* chooseButton() const { return m_choose; }
    QString moreText() const;
    QString errorText() const;
    bool loading() const { return m_loading; }
    int selectedIndex() const;
    const ZuvLookupRowsModel& model() const { return m_model; }

    // Loads the rows for a search text (also at opening, with the empty text); the rows take the
    // keyboard unless the search field is to keep it.
    QCoro::Task<void> load(QString search, bool keepSearchFocus = false);
    // The pause after the last typed key before the rows are asked for.
    static constexpr int kTypingPauseMs = 250;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void choose(int index);
    void showState();
    // The grid shows the rows held, the row at `selected` marked.
    void showRows(int selected);
    bool takeTyped(const QKeyEvent* key);

    QPointer<ZuvDialogSurface> m_surface;
    QString m_text;
    // The search whose rows the grid shows.
    QString m_shownSearch;
    ZuvLookupLoader m_loader;
    ZuvLookupRowsModel m_model;
    QLineEdit* m_search = nullptr;
    QToolButton* m_searchButton = nullptr;
    QLabel* m_more = nullptr;
    ZuvBusyIndicator* m_busy = nullptr;
    QLabel* m_error = nullptr;
    ZuvTable* m_grid = nullptr;
    QPushButton* m_choose = nullptr;
    QTimer* m_typing = nullptr;
    bool m_loading = true;
    bool m_hasMore = false;
    int m_generation = 0;
};

// The picker over `loader`, opened over `context`: the chosen code, or none.
QCoro::Task<std::optional<QString>> showZuvParameterLookup(QWidget* context, QString label, QString text, ZuvLookupLoader loader);

// The rows whose code, a blank and name contain the search text in any letter case; every row for
// an empty search.
QList<ZuvLookupRow> zuvFilterLookupRows(const QList<ZuvLookupRow>& rows, const QString& search);

// The same filter over a list searched again and again (a key at a time): each row's text is
// lower-cased once, up front.
class ZuvLookupFilter
{
public:
    explicit ZuvLookupFilter(QList<ZuvLookupRow> rows);
    QList<ZuvLookupRow> filter(const QString& search) const;

private:
    QList<ZuvLookupRow> m_rows;
    QStringList m_lowered;
};

// The orders of one kind as the order picker lists them: number, date dd.mm.yyyy, status.
QCoro::Task<QList<ZuvLookupRow>> loadZuvOrderChoices(ZuvDesktopSession session, bool goods, QString vnal);

// Picks one goods or financial order of a kind; none for an empty kind (nothing is loaded then).
QCoro::Task<std::optional<QString>> showZuvOrderPicker(QWidget* context, QString text,
                                                       std::function<QCoro::Task<QList<ZuvLookupRow>>()> loadOrders,
                                                       bool goods, QString vnal);

// A JSON value of a look-up reply as text (numbers without trailing zeros); other values empty.
QString zuvLookupText(const QJsonValue& value);

// A request of the look-ups to the work server: the reply object of a 2xx status; a refusal
// raises AppError with the reply's `detail`, else `fallback`.
QCoro::Task<QJsonObject> zuvLookupRequest(ZuvDesktopSession session, QByteArray method, QString path,
                                          QList<std::pair<QString, QString>> query, QJsonObject body, int timeoutMs,
                                          QString fallback);

} // namespace zuv
