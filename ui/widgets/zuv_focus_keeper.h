#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

namespace zuv {

// The keyboard's place inside a container, kept across a busy period. A screen that greys its
// controls while it reloads (a timer's refresh, a search) makes a focused control that goes grey
// hand the keys on to the next one, often a tab bar, and never get them back: the user's next
// Space or Enter goes nowhere they meant.
//
// Made before the controls go grey, the keeper remembers the widget inside `container` that has
// the application's keyboard; restore() (or the destructor) gives it the keys back once it is
// enabled and shown again, unless the user moved them meanwhile. Moves the toolkit forces because
// the focused widget went grey or hidden do not count as the user's, nor do keys taken to nothing,
// placed from nothing or put on a widget that takes no keys itself (a stack of pages showing its
// waiting page and back); any other move does.
class ZuvFocusKeeper
{
public:
    explicit ZuvFocusKeeper(QWidget* container);
    ~ZuvFocusKeeper();
    ZuvFocusKeeper(const ZuvFocusKeeper&) = delete;
    ZuvFocusKeeper& operator=(const ZuvFocusKeeper&) = delete;

    // The widget that had the keys inside the container when the keeper was made, if any.
    QWidget* kept() const { return m_kept; }
    // True once the keys went somewhere other than where a grey or hidden widget handed them.
    bool userMoved() const { return m_moved; }
    // Gives the keys back now, once; true when the kept widget has them afterwards. Nothing
    // happens when nothing was kept, the user moved the keys, or the widget is gone, grey or hidden.
    bool restore();

private:
    QPointer<QWidget> m_kept;
    bool m_moved = false;
    bool m_done = false;
    // Holds the watch on the application's focus changes; gone once restored.
    std::unique_ptr<QObject> m_watch;
};

} // namespace zuv
