// test-label: hooks
// test-links: vl-cli
// Reading and parsing the hook payload: bounded reading, whole parses, salvage of a cut input.
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "vl/hook_input.h"

namespace vl::cli {
namespace {

// The second argument says whether the text was cut off. With false, a parse that fails stays a
// failure and nothing is salvaged from it. The repeated session_id keeps its first place but takes
// the later value, so "b" is printed before tool_response.
TEST(VlHookInputTest, ParsesAWholeObject) {
  auto p = parse_hook_input(R"( {"session_id": "a", "tool_response": {"x": [1, 2]}, "session_id": "b"} )", false);
  EXPECT_TRUE(p.complete);
  EXPECT_FALSE(p.salvaged);
  EXPECT_EQ(stringify(p.object), R"({"session_id":"b","tool_response":{"x":[1,2]}})");
  // An empty text, a top-level array, text after the object, an object that stops early, and a
  // byte that is not UTF-8. Only the fourth looks like a cut input, and it still must not be
  // salvaged here.
  for (std::string bad : {"", "[]", "{\"a\": 1} x", "{\"a\": ", "{\"a\": \"\xff\"}"}) {
    auto r = parse_hook_input(bad, false);
    EXPECT_FALSE(r.complete) << bad;
    EXPECT_FALSE(r.salvaged) << bad;
  }
}

TEST(VlHookInputTest, SalvagesACutInputWithoutTheToolResponse) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  } cases[] = {
      {"cut inside the response",
       R"({"session_id":"s","tool_name":"Read","tool_input":{"file_path":"/a"},"tool_response":{"content":"aaaa)",
       R"({"session_id":"s","tool_name":"Read","tool_input":{"file_path":"/a"}})"},
      {"members after a complete response are kept",
       R"({"session_id":"s","tool_response":[{"a":[1,{"b":2}]},"x"],"cwd":"/w","extra":{"k":"v)",
       R"({"session_id":"s","cwd":"/w","extra":{}})"},
      {"cut inside the input keeps its complete members",
       R"({"session_id":"s","tool_input":{"file_path":"/w/a","content":"xxxx)",
       R"({"session_id":"s","tool_input":{"file_path":"/w/a"}})"},
      {"a scalar response", R"({"tool_response":"short","session_id":"s","prompt":"p)", R"({"session_id":"s"})"},
      {"nested response key is kept", R"({"tool_input":{"tool_response":1},"session_id":"s)",
       R"({"tool_input":{"tool_response":1}})"},
      {"a repeated key keeps its first place and its last value", R"({"a":1,"b":2,"a":{"c":3},"d":"x)",
       R"({"a":{"c":3},"b":2})"},
      {"cut inside a key", R"({"a":1,"ke)", R"({"a":1})"},
      {"cut after the colon", R"({"a":1,"k":)", R"({"a":1})"},
      {"escaped quotes do not end a string", R"({"a":"x\"y","b":"p\"q)", R"({"a":"x\"y"})"},
      {"an escaped backslash does end one", R"({"a":"x\\","b":"q\\\"r)", R"({"a":"x\\"})"},
      {"cut inside an array of strings", R"({"a":["x","y)", R"({"a":["x"]})"},
      {"cut inside a character", "{\"a\":\"\u00e9\",\"b\":\"z\xc3", "{\"a\":\"\u00e9\"}"},
      {"open containers are closed", R"({"a":{"b":{"c":[1,{"d":"e)", R"({"a":{"b":{"c":[1,{}]}}})"},
      {"a response of strings with quotes and brackets",
       R"({"session_id":"s","tool_response":{"t":"}\"]{","u":["\\\""]},"cwd":"/w","x":"{)",
       R"({"session_id":"s","cwd":"/w"})"},
  };
  // The flag is true here, so a failed parse falls back to salvage. Salvaged and complete exclude
  // each other in these cases, and comparing the printed text also checks the order of the
  // members.
  for (const auto& c : cases) {
    auto p = parse_hook_input(c.text, true);
    EXPECT_TRUE(p.salvaged) << c.name;
    EXPECT_FALSE(p.complete) << c.name;
    EXPECT_EQ(stringify(p.object), c.expected) << c.name;
  }
  // Being cut is not enough: a top-level array and an empty text hold no object whose members
  // could be kept.
  EXPECT_FALSE(parse_hook_input("[1, 2", true).salvaged);
  EXPECT_FALSE(parse_hook_input("", true).salvaged);
}

// A large object with repeated keys, cut anywhere in its last member, salvages to what a
// whole parse of the object without that member gives.
TEST(VlHookInputTest, ASalvagedLargeObjectMatchesTheWholeParse) {
  std::string members;
  // i = 40 writes k0 again. Its first value was the object holding 0 and its last is the string
  // "v40", so a repeat can change the kind of value as well as its content.
  for (int i = 0; i < 60; ++i) {
    members += "\"k" + std::to_string(i % 40) + "\":";  // the last 20 repeat earlier keys
    members += i % 3 == 0 ? "{\"n\":[" + std::to_string(i) + ",\"a\\\"b\"]}," : "\"v" + std::to_string(i) + "\",";
  }
  const std::string head = "{\"session_id\":\"s\"," + members;
  // The head ends with a comma, so it needs one more member to parse as a whole. That member is
  // erased again before comparing.
  auto whole = parse_json(head + "\"end\":0}", DuplicateKeys::LastWins);
  ASSERT_TRUE(whole);
  whole->erase("end");
  const std::string last = R"("tail":{"list":["a\"b",{"c":"d"}],"e":"f"}})";
  // Stopping short of the last three characters keeps the string "f" open even in the longest cut,
  // so the text never becomes a finished object. At cut 0 the text ends right after the comma of
  // the head.
  for (std::size_t cut = 0; cut < last.size() - 2; ++cut) {
    auto p = parse_hook_input(head + last.substr(0, cut), true);
    ASSERT_TRUE(p.salvaged) << cut;
    Json got = p.object;
    got.erase("tail");  // a container cut in the middle keeps its complete members
    EXPECT_EQ(stringify(got), stringify(*whole)) << cut;
  }
}

TEST(VlHookInputTest, ReadsEverythingButKeepsOnlyTheLimit) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string chunk(100'000, 'y');
  // The writer offers 1,000,000 bytes, far more than a pipe holds by default. A reader that
  // stopped at its limit of 250,000 would leave the writer blocked and the join below waiting for
  // ever.
  std::jthread writer([fd = fds[1], &chunk] {
    pthread_setname_np(pthread_self(), "test-writer");
    for (int i = 0; i < 10; ++i) {
      // A write to a pipe may take part of the data, so the loop goes on with what is left.
      std::string_view left = chunk;
      while (!left.empty()) {
        ssize_t n = ::write(fd, left.data(), left.size());
        if (n <= 0) break;
        left.remove_prefix(static_cast<std::size_t>(n));
      }
    }
    ::close(fd);  // the writer could only finish because the reader kept reading
  });
  HookInput in = read_hook_input(fds[0], 250'000);
  // Joining first means the writer has closed its end before the read end goes away and before the
  // array is filled with new descriptors.
  writer.join();
  ::close(fds[0]);
  EXPECT_EQ(in.text.size(), 250'000u);
  EXPECT_TRUE(in.truncated);
  EXPECT_FALSE(in.error);

  ASSERT_EQ(::pipe(fds), 0);
  // Two bytes fit into the pipe's buffer, so this write needs no second thread.
  ASSERT_EQ(::write(fds[1], "{}", 2), 2);
  ::close(fds[1]);
  in = read_hook_input(fds[0], 250'000);
  ::close(fds[0]);
  EXPECT_EQ(in.text, "{}");
  EXPECT_FALSE(in.truncated);

  // A closed descriptor reads as no input; a writer that never closes is given up on.
  in = read_hook_input(9999, 10);
  EXPECT_EQ(in.text, "");
  EXPECT_FALSE(in.error);
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "{", 1), 1);
  in = read_hook_input(fds[0], 10, 50);
  // The write end is still open, so the end of the input never comes. The third argument bounds
  // the wait, and the byte that did arrive is kept.
  EXPECT_EQ(in.text, "{");
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
}  // namespace vl::cli
