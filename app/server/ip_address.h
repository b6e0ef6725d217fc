#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <array>
#include <optional>

namespace zuv::server {

// An IP address in text, read the way the network library reads one (an IPv4 address may have fewer
// than four parts, each decimal, octal or hexadecimal; an IPv6 address may carry a "%scope"), without
// that library: checking an address of the server or of a LAN endpoint needs no sockets, and the
// first window is shown before any of them is opened.
class IpAddress
{
public:
    enum class Family { V4, V6 };

    // None for text that is no address (a host name, "[::1]" with its brackets).
    static std::optional<IpAddress> parse(const QString& text);
    static IpAddress fromIpv4(quint32 address);
    // The IPv4 addresses of this computer's interfaces that are up, in the system's order.
    static QStringList interfaceIpv4Addresses();

    Family family() const { return m_family; }
    // The IPv4 address, also of an IPv6 address that maps one (::ffff:a.b.c.d); 0 for other IPv6.
    quint32 ipv4() const { return m_ipv4; }
    // 127.0.0.0/8, ::1 and an IPv4 loopback mapped into IPv6.
    bool isLoopback() const;
    bool isLinkLocal() const;
    bool isMulticast() const;
    // For IPv4: inside network/prefixLength.
    bool isInIpv4Subnet(quint32 network, int prefixLength) const;
    // The canonical text: dotted decimal for IPv4, the short lower-case form for IPv6.
    QString text() const;

private:
    Family m_family = Family::V4;
    quint32 m_ipv4 = 0;
    std::array<quint8, 16> m_ipv6{};
    QString m_scope;
};

} // namespace zuv::server
