// test-label: foundation
#include "core/shared/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace vl {
namespace {

// Exercises JSON reading, writing and the getters that tolerate a wrong kind, mostly by comparing
// the text that stringify gives back or the kind of error returned. Good input goes through
// parse_ok, which records a failure but does not stop the test: it hands back a null Json, so
// later lines still run on that null. Reading is checked against nlohmann's own parser, with
// same_kinds as the judge, while refusals are checked by error kind and, in places, by key, path
// or byte offset. The number and string tables pin the output to what JavaScript would write.
Json parse_ok(std::string_view text) {
  auto v = parse_json(text);
  EXPECT_TRUE(v.has_value()) << text << ": " << (v ? "" : v.error().message);
  return v ? *v : Json();
}

TEST(JsonTest, KeepsKeyOrderAndValueKinds) {
  // 18446744073709551615 is 2^64 - 1, too large for a signed integer, so it must be held as
  // unsigned, while -2 has to be signed. The keys are out of alphabetical order on purpose: a
  // sorting map would put "a" before "z".
  const Json v = parse_ok(R"( {"z":1,"a":[true,null,-2,3.5,"x"],"m":{"b":0,"a":18446744073709551615}} )");
  EXPECT_EQ(stringify(v), R"({"z":1,"a":[true,null,-2,3.5,"x"],"m":{"b":0,"a":18446744073709551615}})");
  EXPECT_EQ(v["a"][2].type(), Json::value_t::number_integer);
  EXPECT_EQ(v["m"]["a"].type(), Json::value_t::number_unsigned);
  EXPECT_EQ(v["a"][3].type(), Json::value_t::number_float);
}

// Equal values of equal kinds all the way down (nlohmann's == calls 1 and 1u equal).
bool same_kinds(const Json& a, const Json& b) {
  // Equality also settles that both containers have the same size. The loops below rely on it,
  // since they step through b and a together and check the end of just one of them.
  if (a.type() != b.type() || a != b) return false;
  if (a.is_object()) {
    auto x = a.begin();
    for (auto y = b.begin(); y != b.end(); ++x, ++y)
      if (x.key() != y.key() || !same_kinds(x.value(), y.value())) return false;
  }
  if (a.is_array())
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!same_kinds(a[i], b[i])) return false;
  return true;
}

TEST(JsonTest, ReadsAsNlohmannReads) {
  // Texts that the quick common path reads and texts it leaves to nlohmann's reader, which
  // must come out alike: strings with every escape, integers at the edges of the quick path
  // and of the integer kinds, fractions, white space, nesting, a NUL after the value.
  const std::vector<std::string> texts = {
      R"({"a":"plain","b":"\"\\\/\b\f\n\r\t","c":"\u0041\u00e9\u20AC\ud83d\ude00\uD83D\uDE00","d":"\u0000x"})",
      "{\"raw\":\"h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80\x7F\"}",
      R"([0,-0,7,-7,123456789012345678,-123456789012345678,1234567890123456789,-1234567890123456789])",
      R"([18446744073709551615,18446744073709551616,-9223372036854775808,-9223372036854775809])",
      R"([1.5,-0.0,1e3,1E-3,2.5e+10,0.1])",
      " \t\r\n{ \"a\" : [ 1 , { } , [ ] , \"\" ] , \"b\" : { \"c\" : null } , \"t\":true,\"f\":false } \n",
      R"({"outer":{"inner":{"deep":[[[["x"]]]]}},"k0":0,"k1":1,"k2":2,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7,
          "k8":8,"k9":9,"k10":10,"k11":11,"k12":12,"k13":13,"k14":14,"k15":15,"k16":16,"k17":17})",
      R"("a string alone")",
      "42",
      "null",
      std::string("{\"a\":1}\0trailing", 16),
  };
  // The last text gives its length as 16 (7 for the object, 1 for the NUL, 8 for the word after
  // it), because a string made from the literal alone would stop at the NUL.
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    auto v = parse_json(text);
    ASSERT_TRUE(v.has_value()) << v.error().message;
    // nlohmann's result is the yardstick, so the expected kinds need not be spelled out. For
    // example, 18446744073709551616 is one past the unsigned range and becomes a double, and
    // same_kinds fails if parse_json chooses otherwise.
    const Json expected = Json::parse(text);
    EXPECT_TRUE(same_kinds(*v, expected)) << stringify(*v) << " vs " << stringify(expected);
    // The arrays and scalars stop here, because read_object_members takes objects alone and
    // answers NotObject for them.
    if (!expected.is_object()) continue;
    auto members = read_object_members(text);
    ASSERT_TRUE(members.has_value());
    // This has to end the test on a mismatch: the loop below advances e once per member and would
    // run past the end of expected if there were more members.
    ASSERT_EQ(members->size(), expected.size());
    auto e = expected.begin();
    for (const JsonMember& m : *members) {
      EXPECT_EQ(m.key, e.key());
      EXPECT_TRUE(same_kinds(m.value, e.value()));
      EXPECT_TRUE(m.duplicates.empty());
      ++e;
    }
  }
  // Texts refused however they are read.
  for (std::string_view bad : {R"({"a":"\x"})", R"({"a":"\u12"})", R"({"a":"\udc00"})", R"({"a":"\ud800\u0041"})",
                               "{\"a\":\"tab\there\"}", R"({"a":01})", R"({"a":-})", R"({"a":1.})", R"({"a":tru})",
                               R"({"a":truex})", R"({"a" 1})", R"({"a":1 "b":2})", R"([1,])", R"([1 2])", R"({"a":1)",
                               R"("cut)", R"({"a":"\)", "{\"a\":1}x", "-12x"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_json(bad).has_value());
  }
}

TEST(JsonTest, RefusesWhatAPlainParseLetsThrough) {
  struct Case {
    std::string text;
    JsonErrorKind kind;
  };
  const std::vector<Case> cases = {
      {"\xEF\xBB\xBF{}", JsonErrorKind::ByteOrderMark},
      {"{\"a\":\"\xFF\"}", JsonErrorKind::InvalidUtf8},
      {"{\"a\":\"\xED\xA0\x80\"}", JsonErrorKind::InvalidUtf8},  // encoded surrogate
      {"{\"a\":1,\"a\":2}", JsonErrorKind::DuplicateKey},
      {"", JsonErrorKind::Syntax},
      {"{\"a\":1} {}", JsonErrorKind::Syntax},
      {"{\"a\":1,}", JsonErrorKind::Syntax},
      {"// c\n{}", JsonErrorKind::Syntax},
      {"[1e400]", JsonErrorKind::Syntax},
      {"\"\\ud800\"", JsonErrorKind::Syntax},  // lone surrogate escape
      {"{'a':1}", JsonErrorKind::Syntax},
      {"NaN", JsonErrorKind::Syntax},
      {" \xEF\xBB\xBF{}", JsonErrorKind::Syntax},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto v = parse_json(c.text);
    ASSERT_FALSE(v.has_value());
    EXPECT_EQ(v.error().kind, c.kind) << v.error().message;
    EXPECT_FALSE(v.error().message.empty());
    // Whatever the finer kind, the conversion to the general error type yields Parse.
    EXPECT_EQ(v.error().to_error().kind, ErrorKind::Parse);
  }
}

TEST(JsonTest, InvalidUtf8SaysWhere) {
  auto v = parse_json("[\"ok\",\"b\xC3\"]");
  ASSERT_FALSE(v.has_value());
  // Offsets count bytes from 0: the bracket is 0, "ok" with its quotes is 1 to 4, the comma 5, the
  // quote 6, b 7. So 8 is the cut-off lead byte itself, not the quote after it that breaks the
  // sequence.
  EXPECT_EQ(v.error().offset, 8u);
}

TEST(JsonTest, NamesTheRepeatedKeyAndWhereItIs) {
  auto v = parse_json(R"({"a":{"list":[{},{"x/y":{"k":1,"k":2}}]}})");
  ASSERT_FALSE(v.has_value());
  EXPECT_EQ(v.error().kind, JsonErrorKind::DuplicateKey);
  EXPECT_EQ(v.error().key, "k");
  // The path leads to the object that holds the repeat, and the key is reported apart from it. It
  // is written as a JSON Pointer: 1 is the second list element, and the slash in "x/y" becomes ~1
  // so that it does not read as a separator.
  EXPECT_EQ(v.error().path, "/a/list/1/x~1y");

  // Also in a large object, which is searched through an index.
  std::string big = "{";
  for (int i = 0; i < 100; ++i) big += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  auto ok = parse_json(big + "\"last\":0}");
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->size(), 101u);
  EXPECT_EQ(ok->begin().key(), "k0");
  auto dup = parse_json(big + "\"k42\":0}");
  ASSERT_FALSE(dup.has_value());
  EXPECT_EQ(dup.error().key, "k42");
}

TEST(JsonTest, LastWinsKeepsTheFirstPosition) {
  auto v = parse_json(R"({"a":1,"b":2,"a":{"c":3}})", DuplicateKeys::LastWins);
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(stringify(*v), R"({"a":{"c":3},"b":2})");

  // Also in a large object, whose keys are found through an index that grows as it fills.
  std::string big = "{";
  // Keys repeat after 2000 steps, so k0 to k999 are written twice and k1000 to k1999 once. k999 is
  // set to 999 and then to 2999, while k1000 keeps 1000. With "end" that leaves 2001 members.
  for (int i = 0; i < 3000; ++i) big += "\"k" + std::to_string(i % 2000) + "\":" + std::to_string(i) + ",";
  auto large = parse_json(big + "\"end\":0}", DuplicateKeys::LastWins);
  ASSERT_TRUE(large.has_value());
  ASSERT_EQ(large->size(), 2001u);
  EXPECT_EQ(large->begin().key(), "k0");
  EXPECT_EQ(large->begin().value(), 2000);
  // Overwriting the first thousand keys must not shift the rest, so k1500 still sits at index
  // 1500.
  EXPECT_EQ(std::next(large->begin(), 1500).key(), "k1500");
  EXPECT_EQ((*large)["k999"], 2999);
  EXPECT_EQ((*large)["k1000"], 1000);
}

TEST(JsonTest, NestingDepthIsBounded) {
  // The bound is inclusive: exactly kMaxJsonDepth open arrays are accepted, and one more is
  // refused.
  const std::string ok = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  EXPECT_TRUE(parse_json(ok).has_value());
  const std::string deep = "[" + ok + "]";
  auto v = parse_json(deep);
  ASSERT_FALSE(v.has_value());
  EXPECT_EQ(v.error().kind, JsonErrorKind::TooDeep);
  // None of these brackets is closed, yet the answer is TooDeep and not Syntax, so the depth must
  // be checked on the way down, before the end of the text is reached.
  auto huge = parse_json(std::string(100000, '['));
  ASSERT_FALSE(huge.has_value());
  EXPECT_EQ(huge.error().kind, JsonErrorKind::TooDeep);
}

TEST(JsonTest, ObjectMembersShowEveryRepeat) {
  // Repeats at the top level stay as separate entries in text order, giving links, x, links, x.
  // Inside a member's value the last one wins, and the repeat is noted in that member's
  // duplicates.
  auto m = read_object_members(R"({"links":5,"x":1,"links":[{"name":"a","name":"b"}],"x":2})");
  ASSERT_TRUE(m.has_value());
  ASSERT_EQ(m->size(), 4u);
  EXPECT_EQ((*m)[0].key, "links");
  EXPECT_EQ((*m)[0].value, Json(5));
  EXPECT_EQ((*m)[2].key, "links");
  EXPECT_EQ(stringify((*m)[2].value), R"([{"name":"b"}])");
  ASSERT_EQ((*m)[2].duplicates.size(), 1u);
  // The path starts at the member's value, not at the whole text: "/0" is the first element of the
  // list, with no "/links" in front.
  EXPECT_EQ((*m)[2].duplicates[0].path, "/0");
  EXPECT_EQ((*m)[2].duplicates[0].key, "name");
  EXPECT_TRUE((*m)[0].duplicates.empty());

  for (const char* text : {"[]", "1", "\"{}\"", "null"}) {
    auto bad = read_object_members(text);
    ASSERT_FALSE(bad.has_value()) << text;
    EXPECT_EQ(bad.error().kind, JsonErrorKind::NotObject) << text;
  }
  EXPECT_EQ(read_object_members("{} x").error().kind, JsonErrorKind::Syntax);
  EXPECT_TRUE(read_object_members(" {}\n")->empty());
}

TEST(JsonTest, RecordSplitsKnownFromUnknownInOrder) {
  auto r = read_record(R"({"x":1,"id":"a","y":[2],"x":3,"status":5})", {"id", "status", "pid"});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(stringify(r->known), R"({"id":"a","status":5})");
  // A repeated unknown key is tolerated: x takes its later value 3 but keeps its first place,
  // ahead of y. A repeated known key, as tested further down, refuses the record.
  EXPECT_EQ(stringify(r->unknown), R"({"x":3,"y":[2]})");
  EXPECT_EQ(json_text(r->find("id")), "a");
  EXPECT_EQ(r->find("pid"), nullptr);

  // Written back: known keys first, then the unknown ones in their order.
  Json out = Json::object();
  out["id"] = "a";
  out["pid"] = nullptr;
  append_unknown(out, r->unknown);
  EXPECT_EQ(stringify(out), R"({"id":"a","pid":null,"x":3,"y":[2]})");

  auto dup = read_record(R"({"id":"a","id":"b"})", {"id"});
  ASSERT_FALSE(dup.has_value());
  EXPECT_EQ(dup.error().kind, JsonErrorKind::DuplicateKey);
  EXPECT_EQ(dup.error().key, "id");
  // A repeat inside an unknown value is no reason to refuse the record.
  EXPECT_TRUE(read_record(R"({"id":"a","x":{"k":1,"k":2}})", {"id"}).has_value());
}

TEST(JsonTest, JavaScriptNumberText) {
  struct Case {
    double v;
    const char* text;
  };
  // Plain digits run up to but not including 1e21 and down to 1e-6; outside that an exponent is
  // used. 9007199254740993 is 2^53 + 1, which a double cannot hold, so it is already ...992 before
  // formatting. NaN and infinity have no JSON form and become null. js_string has other rules,
  // writing 1.0 as "1.0" and 1e16 as "1e+16".
  const std::vector<Case> cases = {
      {1.0, "1"},
      {-1.0, "-1"},
      {0.0, "0"},
      {-0.0, "0"},
      {100.0, "100"},
      {0.5, "0.5"},
      {123.456, "123.456"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e21, "1e+21"},
      {1e20, "100000000000000000000"},
      {123456789012345680000.0, "123456789012345680000"},
      {1.5e21, "1.5e+21"},
      {1e-6, "0.000001"},
      {1.5e-6, "0.0000015"},
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {-2.5e-10, "-2.5e-10"},
      {9007199254740993.0, "9007199254740992"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(js_number_text(c.v), c.text);
    EXPECT_EQ(stringify(Json(c.v)), c.text);
  }
}

TEST(JsonTest, StringEscapesMatchJavaScript) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"plain", R"("plain")"},
      {"q\"b\\s/", R"("q\"b\\s/")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\0\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"한국어 é 😀 \u2028", "\"한국어 é 😀 \u2028\""},
      {"bad\xFFtext", "\"bad\uFFFDtext\""},
  };
  for (const auto& c : cases) EXPECT_EQ(json_quote(c.in), c.out) << c.in;
  Json v = Json::object();
  // Keys must go through the same escaping and repair as values.
  v["k\n\xFF"] = "v";
  EXPECT_EQ(stringify(v), "{\"k\\n\uFFFD\":\"v\"}");
}

TEST(JsonTest, PrettyFormMatchesTwoSpaceStringify) {
  const Json v = parse_ok(R"({"a":1,"b":[1,[],{}],"c":{},"d":[],"e":{"f":null,"g":[{"h":"x"}]}})");
  EXPECT_EQ(stringify_pretty(v),
            "{\n"
            "  \"a\": 1,\n"
            "  \"b\": [\n"
            "    1,\n"
            "    [],\n"
            "    {}\n"
            "  ],\n"
            "  \"c\": {},\n"
            "  \"d\": [],\n"
            "  \"e\": {\n"
            "    \"f\": null,\n"
            "    \"g\": [\n"
            "      {\n"
            "        \"h\": \"x\"\n"
            "      }\n"
            "    ]\n"
            "  }\n"
            "}");
  // Empty containers stay on one line at the top level too, with no line break between the
  // brackets.
  EXPECT_EQ(stringify_pretty(Json::object()), "{}");
  EXPECT_EQ(stringify_pretty(Json::array()), "[]");
  EXPECT_EQ(stringify_pretty(Json("s")), "\"s\"");
  EXPECT_EQ(stringify_pretty(Json(2.0)), "2");
}

TEST(JsonTest, LenientGetters) {
  const Json v = parse_ok(
      R"({"s":"x","n":5,"neg":-1,"f":3.0,"e":3e0,"big":4294967296,"b":false,"nul":null,
          "arr":["a","b"],"mixed":["a",1],"o":{}})");
  EXPECT_EQ(json_text(v, "s"), "x");
  EXPECT_EQ(json_text(v, "n"), "");
  EXPECT_EQ(json_text(v, "missing"), "");
  EXPECT_EQ(json_opt_text(v, "s"), "x");
  EXPECT_EQ(json_opt_text(v, "nul"), std::nullopt);
  EXPECT_EQ(json_bool(v, "b"), false);
  EXPECT_EQ(json_bool(v, "nul"), std::nullopt);
  EXPECT_EQ(json_uint(json_find(v, "n")), 5u);
  EXPECT_EQ(json_uint(json_find(v, "neg")), std::nullopt);
  EXPECT_EQ(json_uint(json_find(v, "f")), std::nullopt);  // written with a fraction
  EXPECT_EQ(json_uint(json_find(v, "e")), std::nullopt);  // written with an exponent
  // The second argument is the largest value accepted. 4294967296 is one above it, so the result
  // is empty rather than cut down to fit.
  EXPECT_EQ(json_uint(json_find(v, "big"), 4294967295u), std::nullopt);
  EXPECT_EQ(json_uint(json_find(v, "big")), 4294967296u);
  EXPECT_EQ(json_int(json_find(v, "neg")), -1);
  EXPECT_EQ(json_int(json_find(v, "s")), std::nullopt);
  EXPECT_EQ(json_string_list(json_find(v, "arr")), (std::vector<std::string>{"a", "b"}));
  // A single element that is not a string spoils the whole list; it is not skipped.
  EXPECT_EQ(json_string_list(json_find(v, "mixed")), std::nullopt);
  EXPECT_NE(json_array(json_find(v, "arr")), nullptr);
  EXPECT_EQ(json_array(json_find(v, "o")), nullptr);
  EXPECT_NE(json_object(json_find(v, "o")), nullptr);
  EXPECT_EQ(json_find(Json::array(), "s"), nullptr);
}

}  // namespace
}  // namespace vl
