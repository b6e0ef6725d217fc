#pragma once

#include "ui/desktop/zuv_desktop_session.h"
#include "ui/table/zuv_incremental_search.h"
#include "ui/table/zuv_table_config.h"

#include <QList>
#include <QPointer>
#include <QSizeF>
#include <QVariantMap>
#include <QVector>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zuv {

class ZuvTable;

// What the row picker is opened with. The rows belong to the caller and are never changed.
struct ZuvSifarnikRowsOptions
{
    QString title;
    // Used only to remember the dialog's geometry.
    ZuvDesktopSession session;
    QString geometryId;
    QList<QVariantMap> rows;
    QString initialCode;
    // Unset: the size that follows from the 720 x 460 content (760 x 624).
    std::optional<QSizeF> size;
    // A further text shown after the name (a price), when given.
    std::function<QString(const QVariantMap& row)> extraText;
};

// The plain keyboard picker over rows the caller holds: filtered by the search text, sorted by code
// or name, searched incrementally by typed letters in lists of up to 500 rows, and closed with the
// chosen row (or nothing on "Odustani" or Esc).
class ZuvSifarnikRowsDialog : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 48;
    static constexpr int kIncrementalLimit = 500;

    explicit ZuvSifarnikRowsDialog(ZuvSifarnikRowsOptions options, QWidget* parent = nullptr);
    ~ZuvSifarnikRowsDialog() override;

    // Shows the picker over the caller's window or dialog and waits for the chosen row. A press
    // beside the dialog closes it without a result when barrierDismissible is set.
    static QCoro::Task<std::optional<QVariantMap>> pick(QWidget* context, ZuvSifarnikRowsOptions options,
                                                        bool barrierDismissible = true);

    // The code of a row: the first non-empty of sifra, konto, sifkp, sifpp, code, id (any case).
    static QString codeOf(const QVariantMap& row);
    // The value of a field matched without regard to case, as text.
    static QString valueOf(const QVariantMap& row, const QString& field);

    // What a user sees and works on.
    int visibleCount() const { return int(m_visible.size()); }
    int selectedIndex() const { return m_selected; }
    QVariantMap visibleRow(int index) const;
    QString sortField() const { return m_sortField; }
    void setSortField(const QString& field);
    QLineEdit* searchField() const { return m_search; }
    QComboBox* sortChoice() const { return m_sort; }
    QLabel* countLabel() const { return m_count; }
    ZuvTable* list() const { return m_table; }
    QPushButton* chooseButton() const { return m_choose; }
    QPushButton* cancelButton() const { return m_cancel; }
    // The line a row shows: code, two spaces, name (both trimmed).
    QString lineOf(int visibleIndex) const;
    const ZuvIncrementalSearch& incrementalSearch() const { return m_incremental; }

    // Filtering and sorting, also used by the benchmark without a dialog on screen.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Entry
    {
        QString code;
        QString haystack; // every value lower-cased, one per line
        QVariantMap shown;
    };
    const QVector<int>& orderFor(const QString& field);
    bool listHasFocus() const;
    bool searchHasFocus() const;
    bool handleKey(QKeyEvent* event);
    void moveBy(int delta);
    void select(int index);
    int pageRows() const;
    void choose();
    void pushRows();
    ZuvTableConfig tableConfig() const;

    ZuvSifarnikRowsOptions m_options;
    QVector<Entry> m_entries;
    QHash<QString, QVector<int>> m_orders;
    QVector<int> m_visible;
    QString m_sortField = QStringLiteral("sifra");
    int m_selected = 0;
    bool m_firstRefreshDone = false;
    ZuvIncrementalSearch m_incremental;

    QLineEdit* m_search = nullptr;
    QComboBox* m_sort = nullptr;
    QLabel* m_count = nullptr;
    ZuvTable* m_table = nullptr;
    QPushButton* m_choose = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace zuv
