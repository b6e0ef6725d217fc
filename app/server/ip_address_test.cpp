/*
 * Compares IpAddress with Qt's own network classes, which serve as the reference, so no expected
 * values are written down. One test feeds the same texts to IpAddress::parse() and QHostAddress
 * and compares the verdict, the classification and the canonical text. The other compares the
 * interface addresses with those of QNetworkInterface and depends on the machine it runs on.
 */
#include "app/server/ip_address.h"

#include <QHostAddress>
#include <QNetworkInterface>

#include <gtest/gtest.h>

namespace zuv::server {
namespace {

// The program reads addresses without the network library; it must read each one as that library
// does (octal and hexadecimal parts too), since the same text was checked with it before.
TEST(IpAddress, ReadsEveryFormAsTheNetworkLibraryDoes)
{
    const char* texts[] = {
        "127.0.0.1", "127.1", "127.255.255.254", "128.0.0.1", "10.1.2.3", "10.1", "10.65536", "10.16777215",
        "10.16777216", "172.16.0.1", "172.31.255.254", "172.32.0.1", "192.168.001.010", "192.168.1.1 ",
        " 192.168.1.1", "192.169.1.1", "169.254.1.1", "224.0.0.1", "239.255.255.255", "0.1.2.3", "0.0.0.0",
        "255.255.255.255", "256.1.1.1", "1.2.3.4.5", "1..2.3", "1.2.3.", ".1.2.3", "4294967295", "4294967296",
        "1.2.3.-4", "+1.2.3.4", "0x7f.0.0.1", "a.b.c.d", "localhost", "example.com", "", " ", "::1", "::",
        "0:0:0:0:0:0:0:1", "::ffff:127.0.0.1", "::ffff:10.0.0.1", "::ffff:0.0.0.0", "fe80::1", "fe80::1%eth0",
        "FE80::ABCD", "febf::1", "fec0::1", "ff02::1", "fd00::1", "2001:db8::8:800:200c:417a", "[::1]",
        "::1:", "1:2:3:4:5:6:7:8:9", "12345::1", "::127.0.0.1", "08.1.1.1", "010.1.1.1", "0177.1", "1.2.3.08",
        "0X7f.1", "1.2.3.0x4", "0x", "0x.1", "0xg", "0xffffffff", "0x100000000", "1.0xffffff", "1.0x1000000",
        "1.2.0xffff", "1.2.65536", "017777777777", "012345678901.1", "1. 2.3.4", "1 .2.3.4", "1.+2.3.4", "++1",
        "+-1", "-1.2.3.4", "1.2.3.4x", "0", "00", "09", "1.2.3",
    };
    for (const char* raw : texts) {
        const QString text = QString::fromLatin1(raw);
        SCOPED_TRACE(raw);
        QHostAddress theirs;
        const bool theyRead = theirs.setAddress(text);
        const std::optional<IpAddress> ours = IpAddress::parse(text);
        // Refusing a text is a result to compare as well; texts that both sides refuse have
        // nothing further to check.
        ASSERT_EQ(ours.has_value(), theyRead);
        if (!ours)
            continue;
        EXPECT_EQ(ours->family() == IpAddress::Family::V4, theirs.protocol() == QAbstractSocket::IPv4Protocol);
        EXPECT_EQ(ours->isLoopback(), theirs.isLoopback());
        EXPECT_EQ(ours->isLinkLocal(), theirs.isLinkLocal());
        EXPECT_EQ(ours->isMulticast(), theirs.isMulticast());
        EXPECT_EQ(ours->text(), theirs.toString());
        for (const auto& [network, length] : {std::pair{"10.0.0.0", 8}, {"172.16.0.0", 12}, {"192.168.0.0", 16}}) {
            const QHostAddress subnet(QString::fromLatin1(network));
            EXPECT_EQ(ours->isInIpv4Subnet(subnet.toIPv4Address(), length), theirs.isInSubnet(subnet, length)) << network;
        }
        if (ours->family() == IpAddress::Family::V4)
            EXPECT_EQ(ours->ipv4(), theirs.toIPv4Address());
    }
}

TEST(IpAddress, ListsTheInterfacesIpv4AddressesAsTheNetworkLibraryDoes)
{
    QStringList theirs;
    for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            theirs.append(a.toString());
    }
    QStringList ours = IpAddress::interfaceIpv4Addresses();
    // Guards the comparison below, since two empty lists would be equal and prove nothing.
    ASSERT_TRUE(ours.contains(QStringLiteral("127.0.0.1"))) << ours.join(u' ').toStdString();
    // The two sources may list the addresses in different orders; sorting removes that difference
    // but still shows a missing or doubled address.
    ours.sort();
    theirs.sort();
    EXPECT_EQ(ours, theirs);
}

} // namespace
} // namespace zuv::server
