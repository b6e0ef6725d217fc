#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QLayout;
class QListWidget;
class QWidget;

namespace zuv {

class ZevaWindowsDropTarget;

// The note's attachments in the editor's "Prilozi": the files chosen or dropped, each read at
// once with its type taken from its content, shown in their box and sent with the note.
class ZevaEditorAttachments : public QObject
{
public:
    // say: a file that cannot be attached is said through it; parent: the file chooser's window.
    ZevaEditorAttachments(QWidget* parent, std::function<void(QString)> say);

    // The box, its drop target and "Dodaj prilog" / "Ukloni prilog", for the tab's form.
    QLayout* build();
    // Read now; fails with AppError for a missing file or one above kMaxBytes.
    void add(const QString& path);
    // Files chosen or dropped, in their order; one that cannot be attached is said and skipped.
    void addPaths(const QStringList& paths);
    QStringList names() const;
    // The attachments as a note's "prilozi" carries them, and back from a draft's.
    QJsonArray json() const;
    void setFromJson(const QJsonArray& prilozi);
    ZevaWindowsDropTarget* dropTarget() const { return m_drop; }
    QLabel* noneLabel() const { return m_none; }
    static constexpr qint64 kMaxBytes = 10 * 1024 * 1024;

private:
    struct Attachment
    {
        QString name;
        QString mime;
        QByteArray data;
    };
    void redraw();

    QWidget* m_parent;
    std::function<void(QString)> m_say;
    QList<Attachment> m_attachments;
    QListWidget* m_list = nullptr;
    QLabel* m_none = nullptr;
    ZevaWindowsDropTarget* m_drop = nullptr;
};

} // namespace zuv
