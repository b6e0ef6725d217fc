#pragma once

#include "goods/rob_records.h"

#include <QFrame>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QVariantMap>

#include <functional>

class QCheckBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace zuv {

// The document's further header fields that have a label, in their order: the kind's own text,
// amount and mark fields ("text_", "nkp_", "lkp_") as the labels name them, then the fixed ones;
// fields the header does not hold are left out.
QList<QPair<QString, QString>> robDocumentOtherFields(const QVariantMap& header, const QMap<QString, QString>& labels);

// The memo of the two stored halves: the first padded to 255 characters when a second follows;
// the legacy fill characters become blanks and trailing blanks go.
QString robDocumentMemo(const QVariantMap& header);

// The memo split for storage: its first 255 code points, then the rest.
QPair<QString, QString> robSplitMemo(const QString& memo);

// A header value as the card shows it: truth values and the mark fields as "Da" / "Ne", ISO dates
// as dd.mm.yyyy, else the text with its name beside it when the header has one.
QString robHeaderValue(const QVariantMap& header, const QString& key);

// The header card of the document page: the main values in a grid of three, the action row
// (edit, other fields, advances, officialized, print, the items menu), and on demand the other
// fields and the memo. It only shows and calls back.
class RobDocumentHeaderCard : public QFrame
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void()> advances;
        std::function<void()> editHeader;
        std::function<void()> print;
        std::function<void(bool)> statusChanged;
    };

    explicit RobDocumentHeaderCard(QWidget* parent = nullptr);

    void setDocument(const RobDokument& document, const QVariantMap& header, const QMap<QString, QString>& fieldLabels,
              Actions actions, QWidget* menu);
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    // (label, value) of every cell of the main grid, in order, empty cells left out.
    QList<QPair<QString, QString>> mainCells() const { return m_mainCells; }
    QList<QPair<QString, QString>> otherCells() const { return m_otherCells; }
    QPushButton* editButton() const { return m_edit; }
    QPushButton* advancesButton() const { return m_advances; }
    QCheckBox* officialBox() const { return m_official; }
    QLabel* memoLabel() const { return m_memo; }

signals:
    // The card's height changed (its other fields shown or hidden).
    void resized();

private:
    void fillGrid(QGridLayout* grid, const QList<QPair<QString, QString>>& cells);
    void relayoutOther();

    RobDokument m_document;
    QVariantMap m_header;
    QMap<QString, QString> m_labels;
    Actions m_actions;
    bool m_expanded = false;
    QList<QPair<QString, QString>> m_mainCells;
    QList<QPair<QString, QString>> m_otherCells;
    QGridLayout* m_main = nullptr;
    QGridLayout* m_other = nullptr;
    QWidget* m_otherBox = nullptr;
    QWidget* m_menuSlot = nullptr;
    QPointer<QWidget> m_menu;
    // The branch cell beside the actions, a label and its value as in the grids.
    QWidget* m_branch = nullptr;
    QGridLayout* m_branchGrid = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_toggle = nullptr;
    QPushButton* m_advances = nullptr;
    QCheckBox* m_official = nullptr;
    QToolButton* m_print = nullptr;
    QWidget* m_memoBox = nullptr;
    QLabel* m_memo = nullptr;
};

} // namespace zuv
