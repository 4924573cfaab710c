// test-label: foundation
#include "core/shared/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vl {
namespace {

struct HrefCase {
  const char* why;
  std::string input;
  std::optional<std::string> href;  // none: the text must not parse
};

// Cases where a check by hand (a regular expression, a split at "://") gets it wrong.
TEST(ParseUrl, SerialisesLikeBrowsers) {
  const HrefCase cases[] = {
      {"special scheme without slashes", "http:example.com", "http://example.com/"},
      {"any number of slashes or backslashes", "https:///\\\\x", "https://x/"},
      {"backslash is a path slash", "http://a\\b", "http://a/b"},
      {"backslashes and dot segments", "http:\\\\a\\b\\..\\c", "http://a/c"},
      {"port above range", "https://host:99999", std::nullopt},
      {"highest port", "https://host:65535", "https://host:65535/"},
      {"port with letters", "http://host:80a/", std::nullopt},
      {"empty port", "http://host:/x", "http://host/x"},
      {"default http port dropped", "http://host:80/", "http://host/"},
      {"default https port dropped", "HTTPS://Example.COM:443", "https://example.com/"},
      {"default ws and ftp ports dropped", "ws://h:80/", "ws://h/"},
      {"ftp default port", "ftp://h:021/", "ftp://h/"},
      {"other port kept", "wss://h:80/", "wss://h:80/"},
      {"host lower-cased, path kept", "http://EXAMPLE.com/A", "http://example.com/A"},
      {"international host", "http://münchen.de", "http://xn--mnchen-3ya.de/"},
      {"full-width letters map", "http://ＥＸＡＭＰＬＥ.com", "http://example.com/"},
      {"percent-encoded host decoded", "http://a%2Eb/", "http://a.b/"},
      {"bad punycode", "http://xn--a/", std::nullopt},
      {"hyphens are not checked", "http://a-.b--c.-d/", "http://a-.b--c.-d/"},
      {"empty labels allowed", "http://a..b/", "http://a..b/"},
      {"joiner outside context", "http://a\u200Db/", std::nullopt},
      {"space in host", "http://exa mple.com", std::nullopt},
      {"forbidden host code point", "http://a<b/", std::nullopt},
      {"percent left in host", "http://%zz/", std::nullopt},
      {"NUL in host", std::string("http://ex%00ample/"), std::nullopt},
      {"empty host", "http://", std::nullopt},
      {"empty host before path", "https:///", std::nullopt},
      {"user info without host", "http://user@/", std::nullopt},
      {"IPv6 loopback with port", "http://[::1]:8080/", "http://[::1]:8080/"},
      {"IPv6 written out", "http://[0:0:0:0:0:0:0:1]/", "http://[::1]/"},
      {"IPv6 first longest zero run", "http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/"},
      {"IPv6 single zero not compressed", "http://[1:0:2:3:4:5:6:7]/", "http://[1:0:2:3:4:5:6:7]/"},
      {"IPv6 upper-case and leading zeros", "http://[ABCD:00EF::]/", "http://[abcd:ef::]/"},
      {"IPv6 with IPv4 tail", "http://[::ffff:192.168.0.1]/", "http://[::ffff:c0a8:1]/"},
      {"IPv6 two compressions", "http://[1::2::3]/", std::nullopt},
      {"IPv6 unclosed", "http://[::1/", std::nullopt},
      {"IPv6 text after bracket", "http://[::1]x/", std::nullopt},
      {"IPv6 too many pieces", "http://[1:2:3:4:5:6:7:8:9]/", std::nullopt},
      {"IPv4 with three parts", "http://1.2.3", "http://1.2.0.3/"},
      {"IPv4 hex and short form", "http://0x7f.1/", "http://127.0.0.1/"},
      {"IPv4 octal", "http://0177.0.0.1/", "http://127.0.0.1/"},
      {"IPv4 one number", "http://2130706433/", "http://127.0.0.1/"},
      {"IPv4 highest number", "http://4294967295/", "http://255.255.255.255/"},
      {"IPv4 number too large", "http://4294967296/", std::nullopt},
      {"IPv4 part too large", "http://256.256.256.256", std::nullopt},
      {"IPv4 five parts", "http://1.2.3.4.5/", std::nullopt},
      {"IPv4 trailing dot", "http://1.2.3.4./", "http://1.2.3.4/"},
      {"last label a number but not IPv4", "http://foo.09/", std::nullopt},
      {"number inside a name is fine", "http://09.foo/", "http://09.foo/"},
      {"dot segments", "http://a/b/./c/../d", "http://a/b/d"},
      {"encoded dot segments", "http://a/b/%2e%2E/x/.%2e", "http://a/"},
      {"dot segments stop at root", "http://a/../../x", "http://a/x"},
      {"path characters encoded", "http://a/ü {}", "http://a/%C3%BC%20%7B%7D"},
      {"ill-formed UTF-8 becomes U+FFFD", "http://a/\xff", "http://a/%EF%BF%BD"},
      {"user info encoded", "http://us er:p@ss:w@host", "http://us%20er:p%40ss%3Aw@host/"},
      {"special query encodes apostrophe", "http://a/?q=\"'", "http://a/?q=%22%27"},
      {"non-special query keeps apostrophe", "foo://a/?q='", "foo://a/?q='"},
      {"fragment encoding", "http://a/#x y`", "http://a/#x%20y%60"},
      {"outer spaces and controls trimmed", " \x01http://a/\x1f ", "http://a/"},
      {"tabs and line breaks removed", "ht\ttp://ex\nam\rple.com/", "http://example.com/"},
      {"file path", "file:///tmp/a%20b", "file:///tmp/a%20b"},
      {"file path encoded", "file:///tmp/a b", "file:///tmp/a%20b"},
      {"file localhost is no host", "file://localhost/etc", "file:///etc"},
      {"file with host", "file://Server/share", "file://server/share"},
      {"file without slashes", "file:tmp/x", "file:///tmp/x"},
      {"file drive letter stays", "file:///C|/x/../..", "file:///C:/"},
      {"file drive letter as host", "file://c:/x", "file:///c:/x"},
      {"non-special with host", "vorlane://connect?project=abc", "vorlane://connect?project=abc"},
      {"non-special empty host", "foo:///x", "foo:///x"},
      {"non-special dot segments", "foo://h/a/../b", "foo://h/b"},
      {"non-special path only", "foo:/a/../b", "foo:/b"},
      {"non-special path looking like authority", "foo:/.//x", "foo:/.//x"},
      {"opaque host encoded", "foo://ü/", "foo://%C3%BC/"},
      {"opaque host with space", "foo://a b/", std::nullopt},
      {"opaque path", "javascript:alert(1)", "javascript:alert(1)"},
      {"mail address", "mailto:Someone@Example.com", "mailto:Someone@Example.com"},
      {"scheme lower-cased", "VSCode://file/home/a", "vscode://file/home/a"},
      {"no scheme", "example.com", std::nullopt},
      {"scheme-relative needs a base", "//example.com/", std::nullopt},
      {"scheme must start with a letter", "1http://x/", std::nullopt},
      {"empty text", "", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto url = parse_url(c.input);
    if (!c.href) {
      EXPECT_FALSE(url.has_value()) << c.why << ": " << c.input << " gave " << url->href();
      continue;
    }
    ASSERT_TRUE(url.has_value()) << c.why << ": " << c.input;
    EXPECT_EQ(url->href(), *c.href) << c.why;
    // What comes out must read back as itself.
    const auto again = parse_url(url->href());
    ASSERT_TRUE(again.has_value()) << c.why;
    EXPECT_EQ(again->href(), url->href()) << c.why;
  }
}

TEST(ParseUrl, AccessorsOfAFullAddress) {
  const auto url = parse_url("https://user:pw@Example.com:8443/p/q?x=1#frag");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_EQ(url->protocol(), "https:");
  EXPECT_EQ(url->username(), "user");
  EXPECT_EQ(url->password(), "pw");
  EXPECT_EQ(url->host(), "example.com:8443");
  EXPECT_EQ(url->hostname(), "example.com");
  EXPECT_EQ(url->host_kind(), UrlHostKind::Domain);
  EXPECT_EQ(url->port(), "8443");
  EXPECT_EQ(url->port_number(), 8443);
  EXPECT_EQ(url->pathname(), "/p/q");
  EXPECT_EQ(url->search(), "?x=1");
  EXPECT_EQ(url->hash(), "#frag");
  EXPECT_EQ(url->origin(), "https://example.com:8443");
  EXPECT_TRUE(url->is_special());
}

TEST(ParseUrl, PortsAndHostKinds) {
  auto url = parse_url("http://localhost:80/");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->port(), "");
  EXPECT_EQ(url->port_number(), std::nullopt);
  EXPECT_EQ(url->port_or_default(), 80);
  EXPECT_EQ(url->pathname(), "/");

  url = parse_url("https://[::1]:3000");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->host_kind(), UrlHostKind::Ipv6);
  EXPECT_EQ(url->hostname(), "[::1]");
  EXPECT_EQ(url->port_or_default(), 3000);

  url = parse_url("http://127.1/");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->host_kind(), UrlHostKind::Ipv4);
  EXPECT_EQ(url->hostname(), "127.0.0.1");

  url = parse_url("vorlane://h:1234/x");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->host_kind(), UrlHostKind::Opaque);
  EXPECT_EQ(url->port_number(), 1234);
  EXPECT_EQ(url->port_or_default(), 1234);

  url = parse_url("vorlane://h/x");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->port_or_default(), std::nullopt);
}

TEST(ParseUrl, HostsThatCallersCheck) {
  // A folder-connect link: the host and the raw query are what the caller reads.
  auto url = parse_url("vorlane://connect?project=a%20b&x");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme(), "vorlane");
  EXPECT_EQ(url->hostname(), "connect");
  EXPECT_EQ(url->pathname(), "");
  EXPECT_EQ(url->query(), "project=a%20b&x");
  EXPECT_EQ(url->origin(), "null");

  // Opaque paths have no host at all, which differs from an empty one.
  url = parse_url("javascript:alert(1)");
  ASSERT_TRUE(url);
  EXPECT_FALSE(url->has_host());
  EXPECT_TRUE(url->has_opaque_path());
  EXPECT_EQ(url->pathname(), "alert(1)");

  url = parse_url("file:///tmp/a%20b");
  ASSERT_TRUE(url);
  EXPECT_TRUE(url->has_host());
  EXPECT_EQ(url->hostname(), "");
  EXPECT_EQ(url->host_kind(), UrlHostKind::Empty);
  EXPECT_EQ(url->pathname(), "/tmp/a%20b");
  EXPECT_EQ(url->origin(), "null");

  url = parse_url("file://localhost/x");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->hostname(), "");

  url = parse_url("file://nas/x");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->hostname(), "nas");
}

TEST(ParseUrl, EmptyQueryAndFragmentDifferFromAbsent) {
  auto url = parse_url("http://a/?#");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->href(), "http://a/?#");
  EXPECT_EQ(url->search(), "");
  EXPECT_EQ(url->hash(), "");
  EXPECT_EQ(url->query(), "");
  EXPECT_EQ(url->fragment(), "");

  url = parse_url("http://a/");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->query(), std::nullopt);
  EXPECT_EQ(url->fragment(), std::nullopt);
}

TEST(ParseUrl, Origins) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://a.com:8080/x?y#z", "http://a.com:8080"},
      {"https://user@a.com:443/", "https://a.com"},
      {"ws://a/", "ws://a"},
      {"ftp://a:2121/", "ftp://a:2121"},
      {"blob:https://a.com/uuid", "https://a.com"},
      {"blob:ftp://a.com/uuid", "null"},
      {"file:///x", "null"},
      {"mailto:a@b", "null"},
  };
  for (const auto& [input, origin] : cases) {
    const auto url = parse_url(input);
    ASSERT_TRUE(url) << input;
    EXPECT_EQ(url->origin(), origin) << input;
  }
}

TEST(PercentDecode, LenientAndStrict) {
  EXPECT_EQ(percent_decode("a%20b%zz%4%"), "a b%zz%4%");
  EXPECT_EQ(percent_decode("%C3%bc"), "ü");
  EXPECT_EQ(percent_decode_strict("a%20b%2F"), "a b/");
  EXPECT_EQ(percent_decode_strict("a%zz"), std::nullopt);
  EXPECT_EQ(percent_decode_strict("a%4"), std::nullopt);
  EXPECT_EQ(percent_decode_strict("a%"), std::nullopt);
  EXPECT_EQ(percent_decode_strict(""), "");
}

TEST(DefaultPort, SpecialSchemesOnly) {
  EXPECT_EQ(default_port("http"), 80);
  EXPECT_EQ(default_port("https"), 443);
  EXPECT_EQ(default_port("wss"), 443);
  EXPECT_EQ(default_port("ftp"), 21);
  EXPECT_EQ(default_port("file"), std::nullopt);
  EXPECT_EQ(default_port("vorlane"), std::nullopt);
}

TEST(UrlWithoutCredentials, DropsTheUserNameAndPasswordOnly) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"https://team.example.com", "https://team.example.com"},
      {"http://ann:secret@team.example.com", "http://team.example.com"},
      {"https://ann:secret@team.example.com", "https://team.example.com"},
      {"https://ann@team.example.com:8443/base/", "https://team.example.com:8443/base/"},
      {"https://:secret@team.example.com/x?q=1#f", "https://team.example.com/x?q=1#f"},
      {"http:ann:secret@team.example.com/", "http://team.example.com/"},        // no slashes, as browsers read it
      {"http://ann:se cret@bad host/x", "http://bad host/x"},                    // not a URL, still no password
      {"vorlane://x:secret@connect?project=p", "vorlane://connect?project=p"},
      {"http://a@b@team.example.com/", "http://team.example.com/"},
      {"https://team.example.com/@user", "https://team.example.com/@user"},      // an "@" in the path stays
      {"mailto:ann@example.com", "mailto:ann@example.com"},
      {"not a url", "not a url"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(url_without_credentials(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace vl
