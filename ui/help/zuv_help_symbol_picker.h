#pragma once

// The help editor's special symbols: one typed into the field being worked in (the body, a side
// text, a table cell), the recent ones kept in the owner's history, and the menus that offer them.

#include <QFuture>
#include <QObject>
#include <QStringList>

#include <QCoro/QCoroTask>

class QPlainTextEdit;
class QPoint;

namespace zuv {

class ZuvHelpEditor;
class ZuvHelpEditorHost;

class ZuvHelpSymbolPicker : public QObject
{
    Q_OBJECT
public:
    // The recent symbols start from the owner's history, when the settings name one.
    ZuvHelpSymbolPicker(ZuvHelpEditorHost& host, QObject* parent);

    QStringList recent() const { return m_recent; }
    void insertSymbol(const QString& symbol);
    void showFieldSymbolMenu(QPlainTextEdit* field, const QPoint& global);
    // The body's menu: cut, copy, paste, select all, delete and "Spec. simboli".
    void showSymbolMenu(const QPoint& global);

signals:
    void recentChanged(const QStringList& recent);

private:
    ZuvHelpEditor& editor() const;
    void rememberSymbol(const QString& symbol);
    // Writes one remembered symbol into the owner's history away from the screen's thread, after
    // the previous one; the stored list replaces the recent row unless another symbol came since.
    QCoro::Task<> persistSymbol(QString symbol);

    ZuvHelpEditorHost& m_host;
    QStringList m_recent;
    // The history write of the previous remember; the next one waits for it.
    QFuture<QStringList> m_lastWrite;
};

} // namespace zuv
