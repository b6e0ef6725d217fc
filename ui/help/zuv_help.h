#pragma once

// Help topics and where a screen names them. A topic is an id and a title; a help scope marks a
// widget (a dialog, a panel) with a topic and a priority, and F1 in a window that takes the help
// key opens the topic of the strongest scope around the focused widget. A module gives a topic's
// text once (ZuvHelp::setText); a topic without one opens a window that says so. Everything here
// runs on the UI thread.

#include <QList>
#include <QString>
#include <optional>

class QDialog;
class QWidget;

namespace zuv {

struct ZuvHelpTopic
{
    QString id;
    QString title;

    bool operator==(const ZuvHelpTopic& other) const { return id == other.id && title == other.title; }

    // Every topic a screen has named, in the order they were first named; a topic named again
    // with a title keeps the newest title.
    static const QList<ZuvHelpTopic>& registry();
    static void registerTopic(const ZuvHelpTopic& topic);
};

class ZuvHelpScope
{
public:
    // Marks the widget and everything in it with the topic. The id is also the help id the
    // dialog framework reads ("zuvHelpTopic").
    static void set(QWidget* widget, const ZuvHelpTopic& topic, int priority);
    // The topic for F1 at this widget: of the scopes on it and its parents up to its window, the
    // one of the highest priority; of two with the same priority, the inner one.
    static std::optional<ZuvHelpTopic> at(const QWidget* widget);
};

class ZuvHelp
{
public:
    // The text a topic's help window shows; an empty text takes it back.
    static void setText(const QString& topicId, const QString& text);
    static QString text(const QString& topicId);

    // Shows the topic's help over the context's window, or raises the one already shown there
    // for the same topic; nothing waits for it. Esc and Enter ("Zatvori") close it.
    static QDialog* open(QWidget* context, const ZuvHelpTopic& topic);

    // F1 that no widget of the window took opens the topic of the focused widget's scopes
    // (ZuvHelpScope::at); a widget or window that handles F1 itself keeps it.
    static void installKey(QWidget* window);

    // What the window says of a topic without a text.
    static QString missingText(const ZuvHelpTopic& topic);
};

} // namespace zuv
