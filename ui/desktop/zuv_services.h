#pragma once

#include "platform/app_error.h"

#include <QObject>
#include <QString>

#include <memory>
#include <typeindex>
#include <unordered_map>

class QWidget;

namespace zuv {

// A screen asked for a service its window was never given: a fault in how the program (or a test)
// put the window together, never in the operator's data.
class ZuvMissingService : public AppError
{
public:
    explicit ZuvMissingService(const QString& service);
    const QString& service() const { return m_service; }

private:
    QString m_service;
};

// The services a window's screens use from modules they do not link: another module's dialogs,
// the shell's window handling. The program gives one to each of its windows as it starts them; a
// screen finds them through its parents, so each test builds its own and none outlives its window.
// Services are plain values (a struct of functions), one per type.
class ZuvServices : public QObject
{
    Q_OBJECT
public:
    // Serves `window` and everything inside it for as long as the window lives.
    explicit ZuvServices(QObject* window);

    template<class T>
    void provide(T service)
    {
        m_services[std::type_index(typeid(T))] = std::make_shared<T>(std::move(service));
    }

    // The nearest service of type T on the way from `from` up through its parents; nullptr when no
    // window on that way was given one.
    template<class T>
    static const T* find(const QObject* from)
    {
        return static_cast<const T*>(findType(from, std::type_index(typeid(T))));
    }

    // The failure of a missing service, logged with the asking screen's name; the caller shows its
    // text (or throws it) as every failure.
    static ZuvMissingService missing(const QObject* from, const QString& service);

private:
    static const void* findType(const QObject* from, std::type_index type);

    std::unordered_map<std::type_index, std::shared_ptr<void>> m_services;
};

} // namespace zuv
