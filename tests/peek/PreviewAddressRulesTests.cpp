#include "peek/PreviewAddressRules.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

using quarn::Url;

namespace {

Url url(std::string_view text) {
    auto parsed = Url::parse(text);
    if (!parsed) throw std::runtime_error("bad test address " + std::string(text));
    return *parsed;
}

TEST(PrivateHost, NamesAndLiteralsOfThisDeviceAndLocalNetworks) {
    const char* privateHosts[] = {
        // local names and single labels
        "localhost", "printer.local", "intranet", "", "dev.localhost", "db.internal", "nas.lan", "tv.home.arpa",
        "localhost.", "printer.local.",
        // dotted decimal, numbers past 255 included
        "10.1.2.3", "172.20.0.5", "192.168.0.1", "100.100.1.1", "169.254.10.10", "0.1.2.3", "239.1.1.1",
        "127.0.0.1", "300.1.2.3", "10.0.0.1.",
        // other IPv4 forms the resolver and the URL parser accept
        "127.1", "0x7f.0.0.1", "0177.0.0.1", "2130706433", "0x7f000001", "10.1", "192.168.257",
        // IPv6, bracketed or not
        "::1", "[::1]", "::", "fd12::1", "fc00::5", "fe80::1", "[fe90::1]", "febf::1", "fec0::1", "ff02::1",
        "::ffff:1.2.3.4", "[::ffff:8.8.8.8]", "[0:0:0:0:0:0:0:1]", "0:0:0:0:0:0:0:0", "[::127.0.0.1]",
        "[::10.0.0.1]", "[64:ff9b::7f00:1]", "64:ff9b::c0a8:101", "2002:7f00:1::1", "[2002:c0a8:101::5]",
    };
    for (const char* host : privateHosts) EXPECT_TRUE(quarn::isPrivateHost(host)) << host;

    const char* publicHosts[] = {
        "example.com", "172.32.0.1", "100.128.0.1", "169.253.1.1", "10.example.com", "1.2.3.4.5", "8.8.8.8",
        "2606:4700::1111", "[2001:db8::1]", "64:ff9b::808:808", "2002:808:808::1", "[::8.8.8.8]", "example.com.",
        "223.255.255.255",
    };
    for (const char* host : publicHosts) EXPECT_FALSE(quarn::isPrivateHost(host)) << host;
}

TEST(PrivateHost, SocketAddressesAreJudgedByTheirBytes) {
    struct Case {
        int family;
        const char* address;
        bool isPrivate;
    };
    const Case cases[] = {
        {AF_INET, "127.0.0.1", true},     {AF_INET, "10.9.8.7", true},       {AF_INET, "192.168.1.1", true},
        {AF_INET, "100.64.0.1", true},    {AF_INET, "224.0.0.1", true},      {AF_INET, "93.184.216.34", false},
        {AF_INET6, "::1", true},          {AF_INET6, "::ffff:8.8.8.8", true}, {AF_INET6, "fe80::1", true},
        {AF_INET6, "::127.0.0.1", true},  {AF_INET6, "2606:4700::1111", false},
    };
    for (const auto& c : cases) {
        sockaddr_storage storage{};
        size_t length = 0;
        if (c.family == AF_INET) {
            auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
            v4->sin_family = AF_INET;
            ASSERT_EQ(inet_pton(AF_INET, c.address, &v4->sin_addr), 1);
            length = sizeof(sockaddr_in);
        } else {
            auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
            v6->sin6_family = AF_INET6;
            ASSERT_EQ(inet_pton(AF_INET6, c.address, &v6->sin6_addr), 1);
            length = sizeof(sockaddr_in6);
        }
        EXPECT_EQ(quarn::isPrivateSocketAddress(reinterpret_cast<sockaddr*>(&storage), length), c.isPrivate)
            << c.address;
    }
    sockaddr unix{};
    unix.sa_family = AF_UNIX;
    EXPECT_TRUE(quarn::isPrivateSocketAddress(&unix, sizeof unix));
}

TEST(PreviewAllowed, SchemesCredentialsAndPrivateHosts) {
    struct Case {
        const char* address;
        bool withoutLocal;
        bool withLocal;
    };
    const Case cases[] = {
        {"https://example.com/a", true, true},
        {"HTTP://EXAMPLE.COM/", true, true},
        {"ftp://example.com/file", false, false},
        {"file:///etc/passwd", false, false},
        {"data:text/html,hi", false, false},
        {"http://user@example.com/", false, false},
        {"http://user:secret@example.com/", false, false},
        {"http://:secret@example.com/", false, false},
        {"http://localhost:8080/", false, true},
        {"http://printer.local/", false, true},
        {"http://intranet/", false, true},
        {"http://10.1.2.3/", false, true},
        {"http://172.20.0.5/", false, true},
        {"http://192.168.0.1/", false, true},
        {"http://100.100.1.1/", false, true},
        {"http://169.254.10.10/", false, true},
        {"http://0.1.2.3/", false, true},
        {"http://239.1.1.1/", false, true},
        {"http://[::1]/", false, true},
        {"http://[fd12::1]/", false, true},
        {"http://[fe80::1]/", false, true},
        {"http://[::ffff:1.2.3.4]/", false, true},
        {"http://172.32.0.1/", true, true},
        {"http://100.128.0.1/", true, true},
        {"http://169.253.1.1/", true, true},
        {"http://10.example.com/", true, true},
        // literal forms that once passed
        {"http://[0:0:0:0:0:0:0:1]/", false, true},
        {"http://[::127.0.0.1]/", false, true},
        {"http://[64:ff9b::7f00:1]/", false, true},
        {"http://[fe90::1]/", false, true},
        {"http://127.1/", false, true},
        {"http://0x7f.0.0.1/", false, true},
        {"http://0177.0.0.1/", false, true},
        {"http://2130706433/", false, true},
        {"http://localhost./", false, true},
        {"http://LOCALHOST/", false, true},
    };
    for (const auto& c : cases) {
        const Url address = url(c.address);
        EXPECT_EQ(quarn::isPreviewAllowed(address, false), c.withoutLocal) << c.address;
        EXPECT_EQ(quarn::isPreviewAllowed(address, true), c.withLocal) << c.address << " (allowing local)";
    }
}

TEST(PreviewAllowed, LocalPreviewsOnlyFromFilePagesAndPagesOnPrivateHosts) {
    struct Case {
        const char* page;
        bool allows;
    };
    const Case cases[] = {
        {"file:///home/me/page.html", true},
        {"http://192.168.1.1/", true},
        {"http://localhost:3000/app", true},
        {"http://[::1]:8080/", true},
        {"https://example.com/", false},
        {"about:blank", false},
        {"data:text/html,hello", false},
        {"blob:https://example.com/0f6d7c4e-2f5a-4a53-9d1d-0d7b1c2a6b11", false},
        {"zododezozod://results?q=black%20holes", false},
    };
    for (const auto& c : cases) EXPECT_EQ(quarn::allowsLocalPreviews(url(c.page)), c.allows) << c.page;
    EXPECT_FALSE(quarn::allowsLocalPreviews(std::nullopt));
}

}  // namespace
