#pragma once

#include <QStackedWidget>

#include <qcoro/qcorotask.h>

namespace zuv {

// The route stack of one inner window: an empty base page "/base", the content page
// "/application", and pages pushed above it. Popping the content page closes the window.
class ZuvWindowNavigator : public QStackedWidget
{
    Q_OBJECT

public:
    explicit ZuvWindowNavigator(QWidget* parent = nullptr);

    void setContentPage(QWidget* page);
    void push(QWidget* page, const QString& name = QString());
    // Removes the top page (never the base page); the page is deleted later.
    void pop();
    QString topName() const;
    int pageCount() const { return count(); }
    int popCount() const { return m_popCount; }

    // The navigator that holds a widget, or none.
    static ZuvWindowNavigator* of(const QWidget* widget);

signals:
    void popped(const QString& name);

private:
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
