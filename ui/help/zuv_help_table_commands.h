#pragma once

// The help editor's table commands: "Nova tabela" and a table put in at the caret, the table
// menu's rows and columns, and a table dragged by its handle to another place or sheet.

#include "ui/help/document/zuv_help_table.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

class QPoint;

namespace zuv {

class ZuvHelpEditor;
class ZuvHelpEditorHost;

class ZuvHelpTableCommands : public QObject
{
    Q_OBJECT
public:
    ZuvHelpTableCommands(ZuvHelpEditorHost& host, QObject* parent);

    void tableStructure(const QString& command);
    void moveTable(qsizetype offset, const QPoint& origin, const QPoint& drop);
    qsizetype pagedDropPosition(const QString& text, const QPoint& drop) const;
    void insertTable(const ZuvHelpTable& table);
    QCoro::Task<void> newTable();

private:
    ZuvHelpEditor& editor() const;

    ZuvHelpEditorHost& m_host;
};

} // namespace zuv
