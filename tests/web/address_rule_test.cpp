// The address rule as tables: the class of each address, what each rule lets a fetch connect to, and the
// host names a request through a proxy may carry. Nothing here sends a packet.
#include "web/address_rule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/address_class.h"

namespace tollenby {
namespace {

IpAddress Ip(const std::string& text) {
    std::optional<IpAddress> address = ParseIpAddress(text);
    EXPECT_TRUE(address) << text;
    return address.value_or(IpAddress{});
}

TEST(AddressClass, ClassOfEachKindOfAddress) {
    struct Case {
        std::string address;
        AddressClass kind;
    };
    const Case cases[] = {
        {"127.0.0.1", AddressClass::Loopback},
        {"127.255.255.254", AddressClass::Loopback},
        {"10.0.0.1", AddressClass::Private},
        {"10.255.255.255", AddressClass::Private},
        {"172.16.0.1", AddressClass::Private},
        {"172.31.255.255", AddressClass::Private},
        {"172.15.255.255", AddressClass::Public},
        {"172.32.0.0", AddressClass::Public},
        {"192.168.1.1", AddressClass::Private},
        {"192.169.0.1", AddressClass::Public},
        {"169.254.169.254", AddressClass::LinkLocal},
        {"169.253.0.1", AddressClass::Public},
        {"0.0.0.0", AddressClass::Unspecified},
        {"0.1.2.3", AddressClass::Unspecified},
        {"8.8.8.8", AddressClass::Public},
        {"203.0.113.7", AddressClass::Public},
        {"::1", AddressClass::Loopback},
        {"[::1]", AddressClass::Loopback},
        {"::", AddressClass::Unspecified},
        {"fc00::1", AddressClass::Private},
        {"fdff:ffff::1", AddressClass::Private},
        {"fe00::1", AddressClass::Public},
        {"fe80::1", AddressClass::LinkLocal},
        {"febf:ffff::1", AddressClass::LinkLocal},
        {"fec0::1", AddressClass::Public},
        {"::ffff:127.0.0.1", AddressClass::Loopback},
        {"::ffff:10.1.2.3", AddressClass::Private},
        {"::ffff:169.254.169.254", AddressClass::LinkLocal},
        {"::ffff:8.8.8.8", AddressClass::Public},
        {"2001:db8::1", AddressClass::Public},
        {"::2", AddressClass::Public},
    };
    for (const Case& c : cases) EXPECT_EQ(ClassOf(Ip(c.address)), c.kind) << c.address;
}

TEST(AddressClass, OnlyLiteralAddressesParse) {
    for (const char* text :
         {"", "localhost", "1.2.3", "256.0.0.1", "1.2.3.4.5", "::g", "[::1", "127.0.0.1:80"})
        EXPECT_FALSE(ParseIpAddress(text)) << text;
    // A mapped address is the IPv4 address it carries, so the two spellings name one host.
    EXPECT_EQ(Ip("::ffff:192.168.0.9"), Ip("192.168.0.9"));
    EXPECT_EQ(ToString(Ip("::ffff:192.168.0.9")), "192.168.0.9");
    EXPECT_EQ(ToString(Ip("FE80::0001")), "fe80::1");
}

TEST(AddressRule, WhatEachRuleLetsAFetchConnectTo) {
    struct Target {
        std::string address;
        int port;
    };
    const std::vector<Target> targets = {
        {"203.0.113.7", 80}, {"127.0.0.1", 8737}, {"127.0.0.1", 9000}, {"127.0.0.2", 8737},
        {"::1", 8737},       {"10.1.2.3", 80},    {"192.168.1.5", 80}, {"169.254.169.254", 80},
        {"fe80::1", 80},     {"0.0.0.0", 8737},
    };
    struct Case {
        std::string rule;
        AddressRule made;
        std::string allowed;  // one letter per target: y allowed, n refused
    };
    const Case cases[] = {
        {"nothing set", AddressRule::Everything(), "yyyyyyyyyy"},
        {"public only", AddressRule::PublicOnly(), "ynnnnnnnnn"},
        // The demo site's host: every loopback address, nothing else of another class.
        {"search host 127.0.0.1:8737", AddressRule::ForSearchHost("127.0.0.1:8737"), "yyyyynnnnn"},
        {"search host [::1]:8737", AddressRule::ForSearchHost("[::1]:8737"), "yyyyynnnnn"},
        {"search host on the LAN", AddressRule::ForSearchHost("192.168.1.5"), "ynnnnyynnn"},
        {"search host on 10/8", AddressRule::ForSearchHost("10.9.9.9:8080"), "ynnnnyynnn"},
        // Treated as public: its own address at its own port, and no other loopback endpoint.
        {"search host treated as public", AddressRule::ForSearchHostTreatedAsPublic("127.0.0.1:8737"),
         "yynnnnnnnn"},
        // No name at all, so nothing is asked of the resolver.
        {"search host without a name", AddressRule::ForSearchHost(":8080"), "ynnnnnnnnn"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.allowed.size(), targets.size()) << c.rule;
        for (std::size_t i = 0; i < targets.size(); ++i) {
            EXPECT_EQ(c.made.AllowsConnection(Ip(targets[i].address), targets[i].port), c.allowed[i] == 'y')
                << c.rule << ": " << targets[i].address << ":" << targets[i].port;
        }
    }
    EXPECT_TRUE(AddressRule::ForSearchHost("127.0.0.1:8737").Complete());
    EXPECT_FALSE(AddressRule::ForSearchHost(":8080").Complete());
    EXPECT_FALSE(AddressRule::Everything().Restricts());
}

TEST(AddressRule, TrustsTheProxiesTheUserChose) {
    AddressRule rule = AddressRule::PublicOnly();
    rule.TrustProxy("socks5h://user:secret@127.0.0.1:1080");
    rule.TrustProxy("http://[fd00::8]:3128/");
    rule.TrustProxy("10.0.0.3");  // no port named: any port of that host
    struct Case {
        std::string address;
        int port;
        bool proxy;
    };
    const Case cases[] = {
        {"127.0.0.1", 1080, true}, {"127.0.0.1", 1081, false}, {"fd00::8", 3128, true},
        {"fd00::8", 80, false},    {"10.0.0.3", 8080, true},   {"10.0.0.4", 8080, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rule.IsProxy(Ip(c.address), c.port), c.proxy) << c.address << ":" << c.port;
        EXPECT_EQ(rule.AllowsConnection(Ip(c.address), c.port), c.proxy) << c.address << ":" << c.port;
    }
}

TEST(AddressRule, RequestsThroughAProxyAreJudgedByTheHostTheyName) {
    struct Case {
        std::string host;
        int port;
        bool publicOnly;      // under AddressRule::PublicOnly()
        bool demoSearchHost;  // under the rule for the search host 127.0.0.1:8737
    };
    const Case cases[] = {
        {"directory.example", 80, true, true},
        {"203.0.113.7", 80, true, true},
        {"127.0.0.1", 8737, false, true},
        {"[::1]", 80, false, true},
        {"localhost", 80, false, true},
        {"LOCALHOST.", 80, false, true},
        {"api.localhost", 80, false, true},
        {"10.0.0.1", 80, false, false},
        {"169.254.169.254", 80, false, false},
        {"[fe80::1]", 80, false, false},
        {"[::ffff:192.168.0.1]", 80, false, false},
        {"0.0.0.0", 80, false, false},
    };
    const AddressRule publicOnly = AddressRule::PublicOnly();
    const AddressRule demo = AddressRule::ForSearchHost("127.0.0.1:8737");
    for (const Case& c : cases) {
        EXPECT_EQ(publicOnly.AllowsProxiedHost(c.host, c.port), c.publicOnly) << c.host;
        EXPECT_EQ(demo.AllowsProxiedHost(c.host, c.port), c.demoSearchHost) << c.host;
    }
}

TEST(AddressRule, SplitsHostTextsAsTheSearchHostAndProxiesAreGiven) {
    struct Case {
        std::string text;
        std::string host;
        int port;
    };
    const Case cases[] = {
        {"directory.example", "directory.example", 0},
        {"directory.example:8080", "directory.example", 8080},
        {"127.0.0.1:8737", "127.0.0.1", 8737},
        {"[::1]:8080", "::1", 8080},
        {"[::1]", "::1", 0},
        {"fe80::1", "fe80::1", 0},
        {"http://user:pa:ss@proxy.example:3128/", "proxy.example", 3128},
        {"socks5h://127.0.0.1:1080", "127.0.0.1", 1080},
        {"http://h.example/path?q=1", "h.example", 0},
        {"h.example:notaport", "h.example", 0},
    };
    for (const Case& c : cases) {
        const HostAndPort split = SplitHostAndPort(c.text);
        EXPECT_EQ(split.host, c.host) << c.text;
        EXPECT_EQ(split.port, c.port) << c.text;
    }
}

}  // namespace
}  // namespace tollenby
