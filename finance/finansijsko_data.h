#pragma once

// What the finance window has read and where it stands: the kinds, orders and items, the selection
// of each grid, and whether a load, an action or a dialog holds the window. The window owns it; its
// grids and its writes read it, and the window alone changes what was loaded.

#include "ui/table/zuv_table_row.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <array>
#include <optional>

namespace zuv {

struct FinansijskoData
{
    enum Grid { Types = 0, Orders = 1, Items = 2 };

    QList<QJsonObject> types;
    QList<QJsonObject> headers;
    QList<QJsonObject> items;
    // What the order held when its items were read; every change names it, so that a change made
    // on another workstation since is refused instead of landing on another line.
    QString itemsRevision;
    QList<QJsonObject> fields;
    std::array<int, 3> selected{-1, -1, -1};
    std::array<bool, 3> loading{true, false, false};
    bool busy = false;
    bool modal = false;
    bool supervisor = false;
    bool readonly = true;
    bool canUnpost = false;
    QString notice;
    // The kind whose orders are shown, once they came.
    std::optional<QString> headersVnal;
    std::optional<QString> markedDocument;
    std::array<bool, 3> editorOpen{false, false, false};
    int itemIndex = -1;
    std::optional<ZuvTableRow> editingItem;
    // ZUV.INI's labels of the optional codes and whether items carry an object.
    QMap<QString, QString> financialDetails;
    bool financialObject = false;

    // The selected row of a grid, if any.
    std::optional<QJsonObject> row(int grid) const;
    QString selectedVnal() const;
    QString selectedNalog() const;
    bool official() const;
    bool anyLoading() const { return loading[0] || loading[1] || loading[2]; }
    bool anyEditorOpen() const { return editorOpen[0] || editorOpen[1] || editorOpen[2]; }
    // The selected order's items may be changed.
    bool editable() const;
    // The selected kind's orders are shown and there are none.
    bool typeDeletable() const;
};

} // namespace zuv
