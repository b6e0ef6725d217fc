#pragma once

#include <QString>
#include <exception>
#include <string>

namespace zuv {

// The failure of the legacy runtime. Its message is the Serbian text the user sees; the statement
// interpreter puts "program:line: " in front of it once, at the innermost failing statement.
class ZuvError : public std::exception
{
public:
    explicit ZuvError(QString message);
    ~ZuvError() override;

    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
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
