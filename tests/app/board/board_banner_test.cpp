// test-label: app
// test-links: vl-app
// The board's banner: which banner shows (installing, offer, notice), which notices apply,
// what each button does to AppState and notices.json, and the usage keys and day keys.
#include "app/base/notices.h"
#include "app/board/banner.h"
#include "app/board/board_usage.h"
#include "app/shell/desktop_fake.h"
#include "app/shell/notices.h"
#include "app/shell/usage.h"
#include "app/shell/usage_keys.h"
#include "tests/app/board/board_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace vl::app {
namespace {

using vl::test::BoardData;

// It has no slash at the end, so the link cases can go on from it with a slash, a dot or a letter
// and tell a path on this host from a host that only begins alike.
constexpr std::string_view kBase = "https://vorlane.app";

// Sets no dates, versions or audience; the banner tests rely on such a notice applying whatever
// the day. An empty title still leaves an "en" entry with empty text, so a test that wants no
// title at all has to clear the map.
Notice notice(std::string id, std::string title = "Title") {
  Notice n;
  n.id = std::move(id);
  n.title = {{"en", std::move(title)}};
  n.body = {{"en", "Body"}};
  return n;
}

Json parsed(const char* text) { return *parse_json(text, DuplicateKeys::LastWins); }

TEST(Notices, ParseKeepsOnlyWhatQualifies) {
  // Seven items give five notices: the one whose id is a number and the plain string are dropped.
  // The indexes below are therefore two behind the positions here, and list[0] is "a".
  const Json items = parsed(R"([
    {"id": 7, "title": {"en": "number id"}},
    "plain",
    {"id": "a", "title": {"ko": "안녕", "fr": "Salut", "en": "", "xx": "other"}, "body": "not an object",
     "url": "https://vorlane.app/news", "audience": 3, "important": "true"},
    {"id": "b", "url": "https://vorlane.app.evil.example/x", "important": true, "from": 20260501},
    {"id": "c", "url": "http://vorlane.app/x"},
    {"id": "d", "url": "https://vorlane.app"},
    {"id": "e", "url": "https://vorlane.appx/"}
  ])");
  const std::vector<Notice> list = collect_notices(items, kBase);
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0].id, "a");
  EXPECT_EQ(list[0].title, (std::map<std::string, std::string>{{"fr", "Salut"}, {"ko", "안녕"}}));
  EXPECT_TRUE(list[0].body.empty());
  EXPECT_EQ(list[0].url, "https://vorlane.app/news");
  // A member of the wrong type falls back instead of costing the notice its place: the number 3
  // becomes "all", and the string "true" does not make it important.
  EXPECT_EQ(list[0].audience, "all");
  EXPECT_FALSE(list[0].important);
  EXPECT_EQ(list[1].url, std::nullopt);
  EXPECT_TRUE(list[1].important);
  EXPECT_EQ(list[1].from, std::nullopt);
  EXPECT_EQ(list[2].url, std::nullopt);  // not https
  EXPECT_EQ(list[3].url, "https://vorlane.app");
  EXPECT_EQ(list[4].url, std::nullopt);  // another host that begins alike
  // Shown in English with only "ko" and "fr": the Korean text; with only "ja": nothing.
  EXPECT_EQ(pick_notice_text(list[0].title, "en"), "안녕");
  EXPECT_EQ(pick_notice_text(list[0].title, "fr"), "Salut");
  EXPECT_EQ(pick_notice_text({{"ja", "日本"}}, "en"), "");
}

TEST(Notices, ApplyByDayVersionAndAudience) {
  struct Case {
    const char* name;
    const char* json;
    const char* today;
    bool applies;
  };
  // Both ends of a range belong to it, for days and for versions. A "from" with a time after the
  // day does not apply on that day yet, as happens when the two are compared as text and the
  // longer one sorts later. A "v" in front and a label behind do not keep 1.0.6 from meeting the
  // minimum.
  const Case cases[] = {
      {"from today", R"({"id":"x","from":"2026-05-01"})", "2026-05-01", true},
      {"from tomorrow", R"({"id":"x","from":"2026-05-02"})", "2026-05-01", false},
      {"until today", R"({"id":"x","until":"2026-05-01"})", "2026-05-01", true},
      {"until yesterday", R"({"id":"x","until":"2026-05-01"})", "2026-05-02", false},
      {"from with a time", R"({"id":"x","from":"2026-05-01T09:00"})", "2026-05-01", false},
      {"min equal", R"({"id":"x","minVersion":"1.0.6"})", "2026-05-01", true},
      {"min newer", R"({"id":"x","minVersion":"1.0.7"})", "2026-05-01", false},
      {"min with v and label", R"({"id":"x","minVersion":"v1.0.6-beta"})", "2026-05-01", true},
      {"max older", R"({"id":"x","maxVersion":"1.0.5"})", "2026-05-01", false},
      {"max equal", R"({"id":"x","maxVersion":"1.0.6"})", "2026-05-01", true},
      {"audience missing", R"({"id":"x"})", "2026-05-01", true},
      {"audience ours", R"({"id":"x","audience":"desktop"})", "2026-05-01", true},
      {"audience other", R"({"id":"x","audience":"All"})", "2026-05-01", false},
  };
  for (const Case& c : cases) {
    auto n = parse_notice(parsed(c.json), kBase);
    ASSERT_TRUE(n) << c.name;
    EXPECT_EQ(notice_applies(*n, "desktop", c.today, "1.0.6"), c.applies) << c.name;
  }
}

TEST(UsageKeys, TableAndDayKeys) {
  struct Case {
    const char* kind;
    const char* action;
    const char* key;
  };
  // Words are matched exactly, so "Hide" is counted as "other" where "hide" has its own key.
  // "link:3" and "test:" with an address each map to one fixed key, which holds neither the number
  // nor the address.
  const Case cases[] = {
      {"card", "timeline", "card.history"}, {"card", "Hide", "other"},        {"card", "hide", "card.hide"},
      {"link", "link:", "link.custom"},     {"link", "link:3", "link.custom"}, {"link", "test:http://x", "link.test"},
      {"link", "test", "other"},            {"link", "repo", "link.repo"},     {"shelf", "ignore", "shelf.ignore"},
      {"setting", "retentionDays", "setting.retention"}, {"setting", "autoAdd", "setting.auto_add"},
      {"setting", "", "other"},             {"card", "", "other"},             {"other", "hide", "other"},
  };
  for (const Case& c : cases) EXPECT_EQ(usage_event_key(c.kind, c.action), c.key) << c.kind << " " << c.action;

  const Json days = parsed(R"({"2026-03-01":1,"2026-03-02":1,"2026-03-05":1})");
  // Both ends are excluded and only days present in the object are returned: the 2nd lies between
  // them, while the 3rd and 4th have no entry.
  EXPECT_EQ(next_day_key_between(days, "2026-03-01", "2026-03-05"), std::vector<std::string>{"2026-03-02"});
  const std::int64_t now = 1'900'000'000'000;
  // The two numbers are a half-open range of days back from now: 0 to 3 gives today and the two
  // days before it, and 3 to 3 gives nothing.
  const auto recent = recent_day_keys(now, 0, 3);
  ASSERT_EQ(recent.size(), 3u);
  EXPECT_EQ(recent[0], local_day_key(now));
  EXPECT_EQ(recent[2], local_day_key(now - 2 * 86'400'000));
  EXPECT_TRUE(recent_day_keys(now, 3, 3).empty());
}

class BannerTest : public vl::test::BoardWindowTest {
 protected:
  void SetUp() override {
    BoardWindowTest::SetUp();
    state_ = data_.state();
    today_ = utc_day(data_.now());
    auto app = state_->borrow_mut();
    app->notice_day = today_;
  }
  HandlerContext context() { return HandlerContext{data_.data_home(), state_, std::this_thread::get_id(), window_}; }
  void compose() { compose_banner(window_, state_, data_.now()); }
  std::string key() { return state_->borrow()->banner_key; }
  // Acts on the banner chosen by the last compose, not on what the state would give now, so call
  // compose() after changing the state. On a notice the handler refreshes the banner by itself.
  void press(const char* action) { on_banner_action(context(), action, data_.now()); }
  Json usage_features() {
    // Counts are written in the background, so the file is complete only once the writer is done;
    // reading it sooner could miss a press.
    EXPECT_TRUE(usage_writes_done(std::chrono::seconds(60)));
    Json log = read_usage_since(data_.data_home() + "/usage.json", data_.now());
    return log["days"][local_day_key(data_.now())]["f"];
  }

  BoardData data_;
  AppStateHandle state_;
  std::string today_;
  // Declared before scoped_, which refers to it: members are destroyed in reverse order, so the
  // recorder outlives the scope that uses it.
  RecordingDesktop desktop_;
  ScopedDesktop scoped_{desktop_};
};

TEST_F(BannerTest, PrecedenceInstallingThenOfferThenNotice) {
  {
    // All three sources are set at once, so the first compose has to choose among them. The inner
    // braces end this borrow before compose_banner() gets at the same state.
    auto app = state_->borrow_mut();
    app->feed_notices = {notice("n1", "First notice")};
    app->available_update = UpdateOffer{"1.2.0", std::nullopt, std::nullopt, false};
    app->installing_update = "Opening the download page of Vorlane 1.2.0…";
  }
  compose();
  EXPECT_EQ(key(), "updating");
  EXPECT_EQ(window_.get_banner_title(), "Opening the download page of Vorlane 1.2.0…");
  EXPECT_TRUE(window_.get_banner_busy());
  EXPECT_EQ(window_.get_banner_primary_label(), "");

  state_->borrow_mut()->installing_update.reset();
  compose();
  EXPECT_EQ(key(), "update");
  EXPECT_EQ(window_.get_banner_title(), "Vorlane 1.2.0 is available — update now?");
  EXPECT_EQ(window_.get_banner_primary_label(), "Update");
  EXPECT_EQ(window_.get_banner_secondary_label(), "Later");
  EXPECT_FALSE(window_.get_banner_busy());

  // "Later" puts the offer off for today: the notice shows instead.
  press("secondary");
  // The key joins the version and the UTC day with an "@", so it matches neither another version
  // nor another day.
  EXPECT_EQ(state_->borrow()->update_later_key, "1.2.0@" + today_);
  compose();
  EXPECT_EQ(key(), "notice:n1");
  EXPECT_EQ(window_.get_banner_title(), "First notice");
  EXPECT_EQ(window_.get_banner_primary_label(), "");  // no link
  EXPECT_EQ(window_.get_banner_secondary_label(), "Close");
  EXPECT_EQ(window_.get_banner_never_label(), "Don't show again");

  // A forced offer ignores "Later" and has no "Later" button.
  state_->borrow_mut()->available_update->forced = true;
  // update_later_key still holds this version and day, so it is the forced flag alone that brings
  // the offer back ahead of the notice.
  compose();
  EXPECT_EQ(key(), "update");
  EXPECT_EQ(window_.get_banner_secondary_label(), "");
  EXPECT_EQ(window_.get_banner_body(),
            "This version can no longer be used. Update opens the download page of the new version.");

  state_->borrow_mut()->available_update.reset();
  state_->borrow_mut()->feed_notices.clear();
  compose();
  EXPECT_EQ(key(), "");
  EXPECT_EQ(window_.get_banner_title(), "");
  EXPECT_EQ(window_.get_banner_secondary_label(), "");
  EXPECT_EQ(usage_features()["banner.update.later"], 1);
}

TEST_F(BannerTest, ANoticeWithoutATitleInTheUsersLanguageIsSkipped) {
  Notice japanese_only = notice("ja", "");
  japanese_only.title = {{"ja", "お知らせ"}};
  Notice untitled = notice("none", "");
  untitled.title.clear();
  state_->borrow_mut()->feed_notices = {japanese_only, untitled, notice("later", "Later notice")};
  compose();
  EXPECT_EQ(key(), "notice:later");
  EXPECT_EQ(window_.get_banner_title(), "Later notice");
  state_->borrow_mut()->feed_notices = {japanese_only, untitled};
  compose();
  EXPECT_EQ(key(), "");
  // Both notices do have an English body, so an empty one here shows that nothing of a skipped
  // notice reaches the window.
  EXPECT_EQ(window_.get_banner_body(), "");
}

TEST_F(BannerTest, NoticeButtonsChangeStateAndNoticesFile) {
  Notice linked = notice("n1", "Linked");
  linked.url = "https://vorlane.app/news/1";
  // One notice for each button, in the order they are pressed: a handled notice drops out and the
  // refresh moves on to the next without another compose().
  state_->borrow_mut()->feed_notices = {linked, notice("n2", "Second"), notice("n3", "Third")};
  compose();
  ASSERT_EQ(key(), "notice:n1");
  EXPECT_EQ(window_.get_banner_primary_label(), "Learn more");

  press("primary");  // opens the link and closes it for good
  EXPECT_EQ(desktop_.opened, std::vector<std::string>{"https://vorlane.app/news/1"});
  EXPECT_EQ(read_notice_ids(data_.data_home(), "closed"), std::vector<std::string>{"n1"});
  EXPECT_EQ(key(), "notice:n2");  // the refresh chose the next banner

  press("secondary");  // off until the next UTC day
  EXPECT_EQ(state_->borrow()->snoozed_today, std::vector<std::string>{"n2"});
  EXPECT_EQ(read_notices_state(data_.data_home())["snoozed"], parsed(("{\"n2\":\"" + today_ + "\"}").c_str()));
  EXPECT_EQ(key(), "notice:n3");

  press("never");
  EXPECT_EQ(read_notice_ids(data_.data_home(), "closed"), (std::vector<std::string>{"n1", "n3"}));
  EXPECT_EQ(state_->borrow()->closed_notices, (std::vector<std::string>{"n1", "n3"}));
  EXPECT_EQ(key(), "");
  EXPECT_EQ(desktop_.opened.size(), 1u);

  // The put-off notice returns on another day.
  state_->borrow_mut()->notice_day = "2000-01-01";
  // The stored day no longer matches now, so snoozed_today is not applied, even though
  // notices.json has n2 put off for today. n1 and n3 stay closed whatever the day.
  compose();
  EXPECT_EQ(key(), "notice:n2");

  // Opening n1 also closed it, yet that press counts only as open; the one close is the press on
  // n2.
  const Json f = usage_features();
  EXPECT_EQ(f["banner.notice.open"], 1);
  EXPECT_EQ(f["banner.notice.close"], 1);
  EXPECT_EQ(f["banner.notice.never"], 1);
}

TEST_F(BannerTest, SnoozesOfOneDayAddUpAndANewDayStartsOver) {
  // Leaves a stale entry in the file, and the state below gets the same one, so the first press
  // has an old day to clear in both places.
  snooze_notice(data_.data_home(), "old", "2000-01-01");
  {
    auto app = state_->borrow_mut();
    app->feed_notices = {notice("a"), notice("b")};
    app->notice_day = "2000-01-01";
    app->snoozed_today = {"old"};
  }
  compose();
  press("secondary");
  EXPECT_EQ(state_->borrow()->notice_day, today_);
  // "old" is gone rather than joined by "a", since the list belongs to the day in notice_day.
  EXPECT_EQ(state_->borrow()->snoozed_today, std::vector<std::string>{"a"});
  press("secondary");
  EXPECT_EQ(state_->borrow()->snoozed_today, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(read_notices_state(data_.data_home())["snoozed"],
            parsed(("{\"a\":\"" + today_ + "\",\"b\":\"" + today_ + "\"}").c_str()));
}

TEST_F(BannerTest, BusyBannerAndUnknownWordsDoNothing) {
  state_->borrow_mut()->installing_update = "Installing";
  state_->borrow_mut()->available_update = UpdateOffer{"1.2.0", std::nullopt, std::nullopt, false};
  compose();
  for (const char* word : {"primary", "secondary", "never", "bogus"}) press(word);
  EXPECT_EQ(key(), "updating");
  EXPECT_EQ(state_->borrow()->update_later_key, std::nullopt);
  EXPECT_TRUE(desktop_.opened.empty());
  EXPECT_EQ(usage_features()["banner.other"], 3);  // the unknown word is not even counted

  // An unknown word on a notice neither closes it nor puts it off.
  state_->borrow_mut()->installing_update.reset();
  state_->borrow_mut()->available_update.reset();
  state_->borrow_mut()->feed_notices = {notice("n1")};
  compose();
  press("Never");
  EXPECT_EQ(key(), "notice:n1");
  EXPECT_TRUE(state_->borrow()->closed_notices.empty());
  EXPECT_TRUE(read_notice_ids(data_.data_home(), "closed").empty());
  state_->borrow_mut()->available_update = UpdateOffer{"1.2.0", std::nullopt, std::nullopt, false};

  // Later without an offer on the update banner still stamps the day.
  state_->borrow_mut()->installing_update.reset();
  compose();
  // Taken away after compose(), so the banner is still "update" when the button is pressed. With
  // no offer there is no version to write, and the key is just "@" and the day.
  state_->borrow_mut()->available_update.reset();
  press("secondary");
  EXPECT_EQ(state_->borrow()->update_later_key, "@" + today_);
}

// A board opening counts the projects with AI running or waiting (registered ones, each
// once) and the live sessions by agent and by host application.
TEST(BoardOpening, CountsLiveProjectsAgentsAndHosts) {
  BoardData data;
  const std::string web = data.folder("web");
  const std::string api = data.folder("api");
  const std::string loose = data.folder("loose");
  data.repo({.root = web});
  data.repo({.root = api});
  data.repo({.root = loose, .registered = false});
  data.session({.id = "s1", .root = web, .tool = "claude_vscode", .origin = "vscode_ext"});
  data.session({.id = "s2", .root = web, .status = "waiting", .tool = "codex", .origin = "cli"});
  data.session({.id = "s3", .root = loose, .tool = "claude_cli", .origin = "cli"});
  // Neither running nor waiting, so "gemini" and this project appear in none of the counts.
  data.session({.id = "s4", .root = api, .status = "open", .tool = "gemini"});

  // Two openings tell sums from states: shown adds up to 2, while projects stays at 1 and the
  // claude sessions at 2 instead of 4.
  count_board_opening(data.data_home());
  count_board_opening(data.data_home());
  const Json day = read_usage_since(data.data_home() + "/usage.json", data.now())["days"][local_day_key(data.now())];
  EXPECT_EQ(day["shown"], 2);
  EXPECT_EQ(day["projects"], 1);  // web; the loose folder is no project and api is only open
  std::map<std::string, int> tools;
  for (const auto& [kind, n] : day["tools"].items()) tools[kind] = n.get<int>();
  EXPECT_EQ(tools, (std::map<std::string, int>{{"claude", 2}, {"codex", 1}}));
  std::map<std::string, int> hosts;
  for (const auto& [kind, n] : day["surfaces"].items()) hosts[kind] = n.get<int>();
  // The host follows from the origin: "cli" of s2 and s3 gives terminal 2, and "vscode_ext" of s1
  // gives vscode 1. s3 counts here although its folder is not registered.
  EXPECT_EQ(hosts, (std::map<std::string, int>{{"terminal", 2}, {"vscode", 1}}));
}

// Actions counted in a quick burst, from two threads and for two data folders, all reach
// their own usage.json once the writer is done.
TEST(UsageLater, BurstsOfCountsAllReachTheirFiles) {
  BoardData first;
  BoardData second;
  constexpr int kEach = 40;
  std::thread other([&] {
    for (int i = 0; i < kEach; ++i) count_usage_later(second.data_home(), UsageEvent::feature("pin.toggle"));
  });
  for (int i = 0; i < kEach; ++i) {
    count_usage_later(first.data_home(), UsageEvent::feature("pin.toggle"));
    count_usage_later(first.data_home(), UsageEvent::link());
  }
  // The other thread must have handed in all its counts before the wait below, which could
  // otherwise end with some still to come.
  other.join();
  ASSERT_TRUE(usage_writes_done(std::chrono::seconds(60)));
  const Json one = read_usage_since(first.data_home() + "/usage.json", first.now())["days"][local_day_key(first.now())];
  EXPECT_EQ(one["f"]["pin.toggle"], kEach);
  EXPECT_EQ(one["links"], kEach);
  const Json two =
      read_usage_since(second.data_home() + "/usage.json", second.now())["days"][local_day_key(second.now())];
  EXPECT_EQ(two["f"]["pin.toggle"], kEach);
  EXPECT_EQ(two["links"], 0);
}

TEST(NoticesFile, ListsKeepTheNewest200) {
  vl::test::TempDir dir;
  // "id0" to "id200" is one more than the list holds, so the oldest, "id0", drops out.
  for (int i = 0; i < 201; ++i) mark_notice(dir.path(), "closed", "id" + std::to_string(i));
  auto ids = read_notice_ids(dir.path(), "closed");
  ASSERT_EQ(ids.size(), 200u);
  EXPECT_EQ(ids.front(), "id1");
  // Marking an id that is already listed changes nothing: it is neither added again nor moved to
  // the newest end.
  mark_notice(dir.path(), "closed", "id5");
  EXPECT_EQ(read_notice_ids(dir.path(), "closed"), ids);
  mark_notice(dir.path(), "notified", "x");
  const Json state = read_notices_state(dir.path());
  EXPECT_EQ(state["closed"].size(), 200u);  // other members are kept
  const std::string text = *try_read_file(dir.path() + "/notices.json");
  EXPECT_TRUE(text.ends_with("\n"));
  EXPECT_NE(text.find("\n  \"closed\": [\n    \"id1\""), std::string::npos);
}

}  // namespace
}  // namespace vl::app
