#pragma once

#include <QStackedWidget>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace zuv {

// The route stack of one inner window: an empty base page "/base", the content page
// "/application", and pages pushed above it. Popping the content page closes the window.
class ZuvWindowNavigator : public QStackedWidget
{
    Q_OBJECT

public:
    explicit ZuvWindowNavigator(QWidget* parent = nullptr);
    ~ZuvWindowNavigator() override;

    void setContentPage(QWidget* page);
    void push(QWidget* page, const QString& name = QString());
    // Removes the top page (never the base page); the page is deleted later.
    void pop();
    QString topName() const;
    int pageCount() const { return count(); }
    int popCount() const { return m_popCount; }

    // The navigator that holds a widget, or none.
    static ZuvWindowNavigator* of(const QWidget* widget);

    // Marks a page that closes by an Esc it leaves alone, as it would in a dialog.
    static void setEscapeCloses(QWidget* page);

signals:
    void popped(const QString& name);
    // Esc reached the window's content page, which closes by it: the window is asked to close.
    void escapeClosesContent();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Tab and Shift+Tab go round the window's own controls: the windows behind it and the
    // desktop's bars are not in its chain.
    bool focusNextPrevChild(bool next) override;

private:
    void pageRemoved(int index);

    // The route names by stack index; a page removed or hidden by its own code leaves the stack
    // as a pop does, so the window never stays behind empty.
    QStringList m_routes;
    bool m_popping = false;
    int m_popCount = 0;
};

// A page that must agree before it goes (unsaved changes): it may ask the user and answers false
// to stay.
class ZuvPageGuard
{
public:
    virtual ~ZuvPageGuard() = default;
    virtual QCoro::Task<bool> mayClose() = 0;
};

// Closes the page that holds the widget: pops it from its inner window (closing the window when it
// is the content page) or closes the dialog it was shown in.
void zuvClosePage(QWidget* context);

} // namespace zuv
