#pragma once

#include <QSizeF>

class QScrollArea;
class QWidget;

namespace zuv {

// Dialog size caps of phone and tablet platforms; on the desktop the value is unchanged.
bool zuvIsMobileDialogPlatform();
double responsiveDialogWidth(const QWidget* context, double width);
double responsiveDialogHeight(const QWidget* context, double height);
double responsiveDialogWidthFor(bool mobile, double screenWidth, double width);
double responsiveDialogHeightFor(bool mobile, double screenHeight, double height);

// A dialog's size by the window it opens over and its screen: the width the window's less a margin
// (or the wanted one), at most and at least a number; the height the wanted one capped at a share
// of the screen's height and at a number. Zero leaves that rule out.
struct ZuvDialogSizeRule
{
    double widthMargin = 0; // width = window width − widthMargin
    double maxWidth = 0;
    double minWidth = 0;
    double heightShare = 0; // e.g. 0.85: at most 85 % of the screen's height
    double maxHeight = 0;
    double minHeight = 0;
};
QSizeF zuvDialogSizeFor(const ZuvDialogSizeRule& rule, const QSizeF& wanted, const QSizeF& window, const QSizeF& screen);
// The same with the window and screen of `context` (its window, the screen it is on).
QSizeF zuvDialogSize(const QWidget* context, const ZuvDialogSizeRule& rule, const QSizeF& wanted);
// A dialog of its own (a QDialog) resized by the rule over its parent's window, its minimum the rule's.
void zuvApplyDialogSize(QWidget* dialog, const ZuvDialogSizeRule& rule, const QSizeF& wanted);
// The content in a frameless scroll area that scrolls it vertically once the dialog's height cap
// is reached, its bar shown whenever there is more to see; the area takes the content's width.
QScrollArea* zuvScrollingContent(QWidget* content, QWidget* parent = nullptr);
// Such an area made as tall as its content at the area's present width, at most `maximumHeight`;
// beyond it the content scrolls. Called again after the content or the area's width changed.
void zuvFitScrollingHeight(QScrollArea* area, int maximumHeight);
// The content of an alert dialog in such an area, sized by the rule over the window and screen it is
// shown on (asked anew when that window is resized):
// for `wanted` when it is given (a dialog of a set size), else for the size the content asks for
// (the area grows and shrinks with it up to the caps). Beyond the caps it scrolls; with
// `barAlwaysShown` its bar stands even while everything fits.
QScrollArea* zuvCappedScrollingContent(QWidget* content, const ZuvDialogSizeRule& rule, const QSizeF& wanted = {},
                                       bool barAlwaysShown = false, QWidget* parent = nullptr);

// Which rows of a dialog's column stay in sight while the rest scroll (zuvFitDialogColumn).
struct ZuvDialogColumnFit
{
    int keptFirst = 1; // the rows at the top that stay (a title)
    int keptLast = 1; // the rows at the bottom that stay (the actions)
    // The size given is that of the scrolling rows, not of the whole dialog.
    bool sizeIsRows = false;
    // Rows that cannot be narrower than their controls scroll sideways rather than being cut.
    bool sideways = false;
};
// A dialog built as one column at its own `size` where the window has room; in a smaller window as
// wide as the window less the surface's margins and as high as its surface gives, the rows between
// the kept ones moved into a capped scrolling area (zuvCappedScrollingContent), so that its title and
// actions stay in sight. Called once the column is built, the dialog already on its surface (a
// widget without a parent is measured with a window's margins).
void zuvFitDialogColumn(QWidget* dialog, const QSizeF& size, const ZuvDialogColumnFit& fit = {});

} // namespace zuv
