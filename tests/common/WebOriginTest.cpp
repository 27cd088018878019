// Origins of page addresses and of the configured origin list.
#include <gtest/gtest.h>

#include "common/WebOrigin.h"

namespace {

WebOrigin Origin(const wchar_t* scheme, const wchar_t* host, int port) { return WebOrigin{scheme, host, port}; }

}  // namespace

TEST(WebOrigin, WebAddressesGiveSchemeHostAndPortNormalised) {
    const struct {
        const wchar_t* address;
        WebOrigin origin;
    } cases[] = {
        {L"http://game.example/play?id=1#top", Origin(L"http", L"game.example", 80)},
        {L"HTTPS://Game.EXAMPLE", Origin(L"https", L"game.example", 443)},
        {L"http://game.example:80/", Origin(L"http", L"game.example", 80)},
        {L"https://game.example:0443/", Origin(L"https", L"game.example", 443)},
        {L"http://game.example:/x", Origin(L"http", L"game.example", 80)},
        {L"https://game.example:80", Origin(L"https", L"game.example", 80)},
        {L"http://127.0.0.1:18480/login.html", Origin(L"http", L"127.0.0.1", 18480)},
        {L"http://[::1]:8080/", Origin(L"http", L"[::1]", 8080)},
        {L"http://[FE80::1]/", Origin(L"http", L"[fe80::1]", 80)},
        {L"http://xn--bcher-kva.example/", Origin(L"http", L"xn--bcher-kva.example", 80)},
        {L"http://a_b.example?q", Origin(L"http", L"a_b.example", 80)},
        // A backslash ends the host, as a browser reads it: the host is not "evil.test".
        {L"http://good.example\\@evil.test/", Origin(L"http", L"good.example", 80)},
    };
    for (const auto& c : cases) {
        const std::optional<WebOrigin> origin = OriginOf(c.address);
        ASSERT_TRUE(origin.has_value()) << c.address;
        EXPECT_EQ(*origin, c.origin) << c.address;
    }
    EXPECT_EQ(OriginOf(L"http://good.example.com/"), OriginOf(L"HTTP://GOOD.example.COM:80/other"));
    EXPECT_NE(OriginOf(L"http://good.example.com/"), OriginOf(L"http://good.example.com.evil.test/"));
    EXPECT_NE(OriginOf(L"http://good.example.com/"), OriginOf(L"https://good.example.com/"));
    EXPECT_NE(OriginOf(L"http://good.example.com/"), OriginOf(L"http://good.example.com:8080/"));
    EXPECT_NE(OriginOf(L"http://good.example.com/"), OriginOf(L"http://evil.good.example.com/"));
}

TEST(WebOrigin, AnythingUnusualHasNoOrigin) {
    const std::wstring longHost(254, L'a');
    const std::wstring longAddress = L"http://game.example/" + std::wstring(kMaxWebAddressLength, L'x');
    const wchar_t* const none[] = {
        L"", L"game.example", L"//game.example/", L"about:blank", L"data:text/html,x",
        L"file:///C:/game.html", L"javascript:alert(1)", L"ftp://game.example/", L"ws://game.example/",
        L"http:game.example", L"http:/game.example", L" http://game.example/", L"http://",
        L"http:///path",
        // user information, in every spelling
        L"http://good.example.com@evil.test/", L"http://user:pass@good.example.com/", L"http://@good.example.com/",
        // ports
        L"http://game.example:65536/", L"http://game.example:123456/", L"http://game.example:-1/",
        L"http://game.example:8o/", L"http://game.example:80:80/", L"http://game.example: 80/",
        // hosts that a browser would have encoded, or that are junk
        L"http://g%61me.example/", L"http://b\u00fccher.example/", L"http://game .example/",
        L"http://game.example\u3002com/", L"http://.game.example/", L"http://game..example/",
        L"http://game.example./", L"http://ga\tme.example/", L"http://[::1/", L"http://[::1]x/",
        L"http://[]/", L"http://[::g]/", L"http://game.example%2F@evil.test/",
    };
    for (const wchar_t* address : none) EXPECT_FALSE(OriginOf(address).has_value()) << address;
    EXPECT_FALSE(OriginOf(L"http://" + longHost + L"/").has_value());
    EXPECT_TRUE(OriginOf(L"http://" + longHost.substr(0, 253) + L"/").has_value());
    EXPECT_FALSE(OriginOf(longAddress).has_value());
    EXPECT_TRUE(OriginOf(longAddress.substr(0, kMaxWebAddressLength)).has_value());
}

TEST(WebOrigin, ListEntriesAreOriginsAloneAndTheListIsBounded) {
    EXPECT_EQ(ParseOriginEntry(L"https://Accounts.Example.com"), Origin(L"https", L"accounts.example.com", 443));
    EXPECT_EQ(ParseOriginEntry(L"http://127.0.0.1:18480/"), Origin(L"http", L"127.0.0.1", 18480));
    for (const wchar_t* entry : {L"https://accounts.example.com/login", L"https://accounts.example.com?x",
                                 L"https://accounts.example.com/#", L"accounts.example.com", L"*.example.com",
                                 L"https://*.example.com", L"https://user@accounts.example.com"})
        EXPECT_FALSE(ParseOriginEntry(entry).has_value()) << entry;

    std::vector<std::wstring> refused;
    const std::vector<WebOrigin> origins =
        ParseOriginList(L" https://a.example\thttp://b.example:81/\r\nhttp://b.example:81 junk https://c.example/x ", &refused);
    ASSERT_EQ(origins.size(), 3u);
    EXPECT_EQ(origins[0], Origin(L"https", L"a.example", 443));
    EXPECT_EQ(origins[1], Origin(L"http", L"b.example", 81));
    EXPECT_EQ(origins[2], origins[1]);
    EXPECT_EQ(refused, (std::vector<std::wstring>{L"junk", L"https://c.example/x"}));
    EXPECT_TRUE(ParseOriginList(L"", nullptr).empty());
    EXPECT_TRUE(ParseOriginList(nullptr, nullptr).empty());

    // Past the limit reading stops; one over-long entry is refused, cut short in the report.
    std::wstring many;
    for (size_t i = 0; i < kMaxListedOrigins + 5; ++i) many += L"http://h" + std::to_wstring(i) + L".example ";
    refused.clear();
    EXPECT_EQ(ParseOriginList(many.c_str(), &refused).size(), kMaxListedOrigins);
    EXPECT_EQ(refused, (std::vector<std::wstring>{L"http://h" + std::to_wstring(kMaxListedOrigins) + L".example"}));
    const std::wstring huge = L"http://" + std::wstring(3 * kMaxWebAddressLength, L'h') + L".example";
    refused.clear();
    EXPECT_TRUE(ParseOriginList(huge.c_str(), &refused).empty());
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].size(), kMaxWebAddressLength + 1);
}
