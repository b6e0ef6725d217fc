#pragma once

// The small pieces the finance report pages build with: F2 on a code field, a button, a check box
// with its tip, a result table and its column widths, and a stored option of a page. Defined in
// fin_report_pages.cpp; the trial balance and the cards use them too.

#include "app/session/app_session.h"
#include "finance/reports/fin_table_model.h"

#include <QList>
#include <QString>

class QCheckBox;
class QPushButton;
class QTableView;
class QToolButton;
class QWidget;

namespace zuv::fin_report_parts {

// An option of a page: its stored key, the request field it sends (nullptr: display only), its
// text and tip.
struct OptionDef
{
    const char* key;
    const char* request;
    const char* text;
    const char* tip;
};

// F2 on a code field opens its code list, as does the search icon at a line edit's end; the
// filter goes with the field.
void pickOnF2(QWidget* field, const AppSession& session, const QString& entity, const QString& title);
QPushButton* button(const QString& text, QWidget* parent, const QString& name = {});
QCheckBox* check(const QString& text, const QString& tip, QWidget* parent);
// The header of a page's "Dodatne opcije": semi-bold, an arrow down while folded, up while open
// (showFold turns it); the page flips its section on a click.
QToolButton* foldHeader(QWidget* parent, const QString& name);
void showFold(QToolButton* header, bool open);
void sizeColumns(QTableView* view, const QList<FinTableModel::Column>& columns);
// A read-only result table, one selected row at a time, of fixed row height.
QTableView* makeView(QWidget* parent, int rowHeight);
// Every cell semi-bold in the view's font (a totals row).
FinTableModel::Style semiBoldCells(const QWidget* fontOf);
// A totals row keeps the room of the rows' vertical bar, empty, so that its cells stand under
// theirs without a bar of its own to show.
void keepBarRoom(QTableView* totals);
// The one totals row under a result table, sharing its columns and following its sideways scroll.
QTableView* makeTotalView(QWidget* parent, QTableView* rows, FinTableModel* model, int rowHeight);

} // namespace zuv::fin_report_parts
