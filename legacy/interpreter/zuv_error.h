#pragma once

#include <QString>
#include <exception>
#include <string>

namespace zuv {

// The failure of the legacy runtime. Its message is the Serbian text the user sees; the statement
// interpreter puts "program:line: " in front of it once, at the innermost failing statement.
// Callers act on its kind, never on its text.
class ZuvError : public std::exception
{
public:
    enum class Kind {
        Failure,     // the program failed
        Cancelled,   // a stop by the user, the owner of the run or a STOP statement
        Budget,      // a step, depth or nesting limit ended the work, not just the expression
        UnknownName, // a variable the program reads does not exist
        Argument,    // a function was given an argument it cannot take
    };

    explicit ZuvError(QString message, Kind kind = Kind::Failure);
    ~ZuvError() override;

    static ZuvError budget(QString message) { return ZuvError(std::move(message), Kind::Budget); }
    static ZuvError unknownName(QString message) { return ZuvError(std::move(message), Kind::UnknownName); }
    static ZuvError argument(QString message) { return ZuvError(std::move(message), Kind::Argument); }

    Kind kind() const { return m_kind; }
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.c_str(); }

    // A failure whose text already names its program and line ("PROG:12: ...").
    static ZuvError placed(QString message, Kind kind = Kind::Failure) { return ZuvError(std::move(message), kind, true); }

    // The same failure told with another text: its kind and place go with it.
    ZuvError retold(QString message) const { return ZuvError(std::move(message), m_kind, m_placed); }
    ZuvError retold(QString message, Kind kind) const { return ZuvError(std::move(message), kind, m_placed); }
    // The same failure with its place ("program:line: ") in front.
    ZuvError withPlace(const QString& place) const { return ZuvError(place + m_message, m_kind, true); }
    // A place is put in front of a failure once, at the innermost statement that failed.
    bool hasPlace() const { return m_placed; }

private:
    ZuvError(QString message, Kind kind, bool placed);

    QString m_message;
    std::string m_utf8;
    Kind m_kind;
    bool m_placed = false;
};

// A stop asked for by the user, the owner of the run or a STOP statement. It passes every handler
// unchanged: nothing may wrap, prefix or swallow it.
class ZuvCancelled : public ZuvError
{
public:
    ZuvCancelled();
    ~ZuvCancelled() override;
};

// Errors of the decimal type itself (bad number text, out-of-range decimals, a non-number where a
// number was needed). They are not runtime errors, so no program location is put in front of them.
class ZuvNumberError : public std::exception
{
public:
    enum class Kind { Argument, Format, Range };
    ZuvNumberError(Kind kind, QString message);
    ~ZuvNumberError() override;

    Kind kind() const { return m_kind; }
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    Kind m_kind;
    QString m_message;
    std::string m_utf8;
};

// A function argument of the wrong kind (a number where text was needed). The function dispatch
// turns it into a message that names the function.
class ZuvTypeFailure : public std::exception
{
public:
    explicit ZuvTypeFailure(QString detail = {});
    ~ZuvTypeFailure() override;
    const QString& detail() const { return m_detail; }
    const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_detail;
    std::string m_utf8;
};

// A function read an argument position the call does not have, or an element outside an array.
class ZuvRangeFailure : public std::exception
{
public:
    explicit ZuvRangeFailure(QString detail = {});
    ~ZuvRangeFailure() override;
    const QString& detail() const { return m_detail; }
    const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_detail;
    std::string m_utf8;
};

inline constexpr const char16_t kZuvCancelledText[] = u"Obrada je prekinuta";

} // namespace zuv
