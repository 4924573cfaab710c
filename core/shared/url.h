// Absolute URLs, parsed and serialised the way browsers do (the WHATWG URL rules), so that a
// check made here agrees with what a browser or a web server makes of the same text.
//
// Covered: special schemes (http, https, ws, wss, ftp, file) with their authority rules
// (backslashes count as slashes, "http:example.com" needs no slashes, default ports are
// dropped, ports above 65535 fail), non-special schemes with or without a host
// ("vorlane://connect?…", "mailto:…", "javascript:…"), user names and passwords, domain
// hosts mapped to ASCII with UTS #46 (ICU), IPv4 hosts in every number form browsers accept
// ("0x7f.1", "1.2.3"), IPv6 hosts, dot segments, and percent-encoding of each part.
// Relative references are not resolved: there is no base URL, so "//host/x" and "/x" fail.
//
// All functions are pure and may be called from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

enum class UrlHostKind {
  Domain,  // a name in ASCII lower case ("xn--…" for international names)
  Ipv4,    // dotted decimal, "127.0.0.1"
  Ipv6,    // compressed, in square brackets, "[::1]"
  Opaque,  // the host of a non-special scheme, percent-encoded as written
  Empty,   // "file:///x", "foo:///x"
};

class Url {
 public:
  // The whole serialised URL, "https://example.com/".
  const std::string& href() const { return href_; }
  // The scheme in lower case, without ":".
  const std::string& scheme() const { return scheme_; }
  // The scheme followed by ":".
  std::string protocol() const { return scheme_ + ":"; }
  // Percent-encoded; empty when absent.
  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }

  // False for URLs without an authority ("mailto:a@b", "javascript:…").
  bool has_host() const { return host_.has_value(); }
  // The kind of host, or none without one.
  std::optional<UrlHostKind> host_kind() const;
  // The serialised host (IPv6 keeps its brackets); empty without one.
  const std::string& hostname() const;
  // hostname, then ":" and the port when one is kept.
  std::string host() const;
  // The port as decimal text; empty when none was given or it is the scheme's default.
  std::string port() const;
  // The port kept in the URL: none when none was given or it is the scheme's default.
  std::optional<std::uint16_t> port_number() const { return port_; }
  // The port a connection would use: the kept one, else the scheme's default, else none.
  std::optional<std::uint16_t> port_or_default() const;

  // The serialised path: "/a/b" for hierarchical URLs, the text after the scheme for
  // "mailto:…"-like ones, "" for "vorlane://connect".
  std::string pathname() const;
  // "?" and the query, or "" when the query is absent or empty (as browsers show it).
  std::string search() const;
  // "#" and the fragment, or "" when absent or empty.
  std::string hash() const;
  // The percent-encoded query / fragment without "?" / "#"; none when absent.
  std::optional<std::string_view> query() const;
  std::optional<std::string_view> fragment() const;

  // "scheme://host[:port]" for http, https, ws, wss and ftp (and for a blob: URL over one
  // of http or https); "null" for every other URL.
  std::string origin() const;

  bool is_special() const;
  // True for URLs whose path is one opaque text ("mailto:a@b", "javascript:…").
  bool has_opaque_path() const { return opaque_path_; }

 private:
  friend class UrlParser;
  void serialise();

  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<std::string> host_;
  UrlHostKind host_kind_ = UrlHostKind::Empty;
  std::optional<std::uint16_t> port_;
  bool opaque_path_ = false;
  std::string opaque_;               // the path when opaque_path_
  std::vector<std::string> path_;    // the segments otherwise
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
  std::string href_;
};

// Parses `input` (UTF-8; ill-formed sequences read as U+FFFD) as an absolute URL. Leading
// and trailing C0 controls and spaces are trimmed and every tab, line feed and carriage
// return is removed first. Returns none when the text is not a valid absolute URL.
std::optional<Url> parse_url(std::string_view input);

// The default port of a special scheme ("http" 80, "https" 443, "ws" 80, "wss" 443,
// "ftp" 21); none for every other scheme, "file" included.
std::optional<std::uint16_t> default_port(std::string_view scheme);

// `text` without the user name and password that an address may carry, for a log line or a
// display: a URL with either is written again without them (path, query and fragment kept;
// no "/" added where the text had none); a text that does not parse but has an "@" in what
// follows "://" loses everything of that part up to its last "@"; anything else stays.
std::string url_without_credentials(std::string_view text);

// Replaces each "%" followed by two hexadecimal digits with that byte; any other "%" stays
// as it is. The result may not be UTF-8.
std::string percent_decode(std::string_view text);

// Like percent_decode, but none when a "%" is not followed by two hexadecimal digits.
std::optional<std::string> percent_decode_strict(std::string_view text);

}  // namespace vl
