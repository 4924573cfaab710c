// test-label: app
// test-links: vl-app
// The links editor's actions on a real (offscreen) root window over a fixture data folder:
// adding (trimming, naming, refusals, duplicates, a project without a record), removing by
// stored position (stale and −1 positions remove nothing), hiding and showing an automatic
// link, the record's other keys kept, actions for a project whose editor is not open, and
// the opening of a card's links (what each target opens, the counts, the opener job).
#include <gtest/gtest.h>

#include "app/board/board_caches.h"
#include "app/board/board_usage.h"
#include "app/board/handlers.h"
#include "app/board/link_actions.h"
#include "app/board/refresh.h"
#include "core/local/repo.h"
#include "core/local/store.h"
#include "tests/app/board/board_fixture.h"
#include "tests/support/full_disk.h"

namespace vl::app {
namespace {

using test::BoardData;
using test::ProjectRecordSeed;

// Compared whole with the editor's error line, so a new wording in the handlers must be made here
// too. An address that is empty once trimmed gets this message as well, not the one about spaces.
const char* kBadAddress = "Enter an address that starts with http:// or https://";

// Each test starts with one project, `shop`, on card 0, whose record holds the links A, B and C at
// the stored positions 0, 1 and 2. Checks read both the record on disk and the window's rows, so a
// change that reaches just one of the two is noticed.
class LinkActionsTest : public test::BoardWindowTest {
 protected:
  void SetUp() override {
    BoardWindowTest::SetUp();
    // The skip returns from here, and gtest then leaves the test body out, so no test runs with
    // `state` and `shop` unset.
    if (test::board_parent().empty()) GTEST_SKIP() << "no folder outside the temporary folders";
    state = data.state();
    shop = data.folder("shop");
    Json links = Json::array();
    for (const char* n : {"A", "B", "C"}) links.push_back(Json{{"name", n}, {"url", std::string("https://") + n + ".example"}});
    // The record is written before the refresh below, which makes the card that `open_editor` acts
    // on.
    data.repo({.root = shop, .links = links});
    refresh_board(window_, state, env(data));
    // Jobs are gathered here in place of being started, so a test can read what would have been
    // opened and nothing outside the test is launched.
    board_caches(state).link_open_starter = [this](LinkOpenJob job) { started.push_back(std::move(job)); };
  }
  HandlerContext context() { return HandlerContext{data.data_home(), state, std::this_thread::get_id(), window_}; }
  void open_editor() { handlers.on_card_action(context(), 0, "links"); }
  // The whole text is compared in the tests, so even a rewrite with the same links but other
  // spacing or key order counts as a change. A record that can't be read gives an empty text.
  std::string record_text() { return try_read_file(repo_file_path(data.data_home(), shop)).value_or(""); }
  // Loaded anew from disk at each call, so it shows what was saved and not what the window holds.
  // Without a loadable record the list is empty.
  std::vector<ProjectLink> stored_links() {
    auto record = load_repo(repo_file_path(data.data_home(), shop));
    return record ? record->links : std::vector<ProjectLink>{};
  }
  // The addresses the open editor shows, in row order; set against `stored_links` they tell
  // whether the window followed the record.
  std::vector<std::string> editor_urls() {
    std::vector<std::string> urls;
    for (const LinkChip& chip : window_.get_project_links()->rows()) urls.push_back(chip.url);
    return urls;
  }

  BoardData data;
  AppStateHandle state;
  BoardActionHandlers handlers;
  std::string shop;
  // In the order the handler started them; a target that opens nothing adds no entry.
  std::vector<LinkOpenJob> started;
};

TEST_F(LinkActionsTest, AddingTrimsNamesAndRefreshesTheEditorAndTheCard) {
  open_editor();
  ASSERT_EQ(window_.get_links_project(), shop);
  // What is typed as name and address, and the link that must then stand last in the record.
  struct Case {
    std::string name;
    std::string url;
    ProjectLink stored;
  };
  const std::vector<Case> cases = {
      {"", "  https://www.shop.example/admin  ", {"shop.example", "https://www.shop.example/admin"}},
      {"  Docs  ", "https://docs.example", {"Docs", "https://docs.example"}},
      {" \t ", "http://www.www.status.example:8080/", {"status.example", "http://www.www.status.example:8080/"}},
      {std::string(41, 'n'), "https://long.example", {std::string(40, 'n'), "https://long.example"}},
      {"가나다라마바사아자차카타파하가나다라마바사아자차카타파하가나다라마바사아자차카타파하", "https://ko.example",
       {"가나다라마바사아자차카타파하가나다라마바사아자차카타파하가나다라마바사아자차카타", "https://ko.example"}},
  };
  // Grows from A, B and C by one link a case, so each add must append at the end and leave the
  // earlier links as they were.
  std::vector<ProjectLink> expected = stored_links();
  for (const Case& c : cases) {
    window_.set_link_name_input(c.name);
    window_.set_link_url_input(c.url);
    // An old error is put up first; otherwise the check that a successful add clears the line
    // would pass without any clearing.
    window_.set_link_error("old");
    handlers.on_link_add(context(), shop, c.name, c.url);
    expected.push_back(c.stored);
    EXPECT_EQ(stored_links(), expected) << c.url;
    EXPECT_EQ(window_.get_link_name_input(), "");
    EXPECT_EQ(window_.get_link_url_input(), "");
    EXPECT_EQ(window_.get_link_error(), "");
    EXPECT_EQ(editor_urls().back(), c.stored.url);
  }
  // The card follows: its shown links and the rest behind "+N" hold every stored link.
  const ProjectCard& card = window_.get_cards()->rows().at(0);
  // Three links from the set-up and five added make eight. How they are split between the two
  // lists is left open here.
  EXPECT_EQ(card.links.size() + card.more_links.size(), expected.size());
}

TEST_F(LinkActionsTest, RefusedAndDuplicateAddressesKeepTheFieldsAndTheRecord) {
  open_editor();
  const std::string before = record_text();
  // The long address has 18 + 2040 = 2058 characters. The one with a NUL needs its length of 21
  // given, since a string made from the bare literal would end at the NUL. The literal before
  // "exe.fdp" is split because the hex escape would otherwise take the "e" as another digit.
  const std::vector<std::string> refused = {"shop.example", "ftp://files.example", "",
                                            "   ", "javascript:alert(1)", "https://", "https://x.example/" + std::string(2040, 'a'),
                                            std::string("https://x.example/a\0b", 21), "https://x.example/\x01",
                                            "https://x.example/\x7F", "https://x.example/\xE2\x80\xAE" "exe.fdp",
                                            "\x1Bhttps://x.example/"};
  // An address with a space inside is told what is wrong with it, not where it must start.
  const std::vector<std::string> spaced = {"https://exa mple .com", "https://sh op.example", " https://a.example/\tb ",
                                           "https://a.example/\xE3\x80\x80x"};
  std::vector<std::pair<std::string, std::string>> cases;
  for (const std::string& url : refused) cases.emplace_back(url, kBadAddress);
  for (const std::string& url : spaced) cases.emplace_back(url, "An address can't contain spaces");
  for (const auto& [url, message] : cases) {
    window_.set_link_name_input("Shop");
    window_.set_link_url_input(url);
    handlers.on_link_add(context(), shop, "Shop", url);
    EXPECT_EQ(window_.get_link_error(), message) << url;
    // The field keeps the address just as typed, outer spaces included, so that the user can
    // correct it.
    EXPECT_EQ(window_.get_link_url_input(), url);
    EXPECT_EQ(window_.get_link_name_input(), "Shop");
    EXPECT_EQ(record_text(), before) << url;
  }
  window_.set_link_url_input("https://B.example");
  // The address is trimmed before it is compared, so this one equals the stored B; the different
  // name does not make it a new link.
  handlers.on_link_add(context(), shop, "Again", " https://B.example ");
  EXPECT_EQ(window_.get_link_error(), "That address is already linked");
  EXPECT_EQ(window_.get_link_url_input(), "https://B.example");
  EXPECT_EQ(record_text(), before);
}

TEST_F(LinkActionsTest, OnlyTheOpenEditorsProjectIsChanged) {
  const std::string before = record_text();
  handlers.on_link_add(context(), shop, "", "https://new.example");  // no editor open
  handlers.on_link_remove(context(), shop, 0);
  handlers.on_link_hide_auto(context(), shop, "repo");
  EXPECT_EQ(record_text(), before);
  open_editor();
  // Here an editor is open, but for `shop`: the project passed in must be the one the editor
  // shows. The refusal must not leave a new record behind for the other folder either.
  handlers.on_link_add(context(), data.folder("other"), "", "https://new.example");
  EXPECT_EQ(record_text(), before);
  EXPECT_FALSE(path_exists(repo_file_path(data.data_home(), data.folder("other"))));
}

TEST_F(LinkActionsTest, AFolderWithoutARecordGetsOneNamedAfterIt) {
  const std::string fresh = data.folder("fresh");
  // The board was refreshed before this folder was made, so the editor's project is set directly
  // instead of through card 0. Without it the add would be ignored, as in the test before.
  window_.set_links_project(fresh);
  handlers.on_link_add(context(), fresh, "", "https://fresh.example");
  auto record = load_repo(repo_file_path(data.data_home(), fresh));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->root, fresh);
  EXPECT_EQ(record->name, "fresh");
  EXPECT_FALSE(record->first_seen_at.empty());
  // A record made by the add has been seen just once, so both times must be the same.
  EXPECT_EQ(record->first_seen_at, record->last_seen_at);
  EXPECT_EQ(record->links, (std::vector<ProjectLink>{{"fresh.example", "https://fresh.example"}}));
}

TEST_F(LinkActionsTest, RemovingByStoredPosition) {
  open_editor();
  // Position 1 is B. C then moves up from 2 to 1, so positions read before a removal no longer fit
  // after it.
  handlers.on_link_remove(context(), shop, 1);
  EXPECT_EQ(stored_links(), (std::vector<ProjectLink>{{"A", "https://A.example"}, {"C", "https://C.example"}}));
  EXPECT_EQ(editor_urls(), (std::vector<std::string>{"https://A.example", "https://C.example"}));
  // A stale position past the end removes nothing.
  const std::string before = record_text();
  // Two links are left, at 0 and 1, so 2 is the first position past the end and 99 one far beyond
  // it.
  for (int index : {2, 99}) {
    handlers.on_link_remove(context(), shop, index);
    EXPECT_EQ(record_text(), before) << index;
  }
  EXPECT_EQ(editor_urls().size(), 2u);
  // A negative position counts as the first one.
  handlers.on_link_remove(context(), shop, -3);
  // The −3 was taken as 0, which held A, so C alone is left.
  EXPECT_EQ(stored_links(), (std::vector<ProjectLink>{{"C", "https://C.example"}}));
  EXPECT_EQ(editor_urls(), (std::vector<std::string>{"https://C.example"}));
}

TEST_F(LinkActionsTest, HidingAnAutomaticLinkTogglesAndKeepsUnknownKeys) {
  // A record with a key this system does not know, after the known ones.
  Json record = Json::parse(record_text());
  record["team"] = Json{{"id", 7}};
  ASSERT_TRUE(write_store_file(repo_file_path(data.data_home(), shop), stringify(record) + "\n"));
  open_editor();
  // Reads the record from disk at each call and needs it to be loadable, since the result is used
  // without a check.
  auto hidden = [&] { return load_repo(repo_file_path(data.data_home(), shop))->hide_auto; };
  handlers.on_link_hide_auto(context(), shop, "repo");
  EXPECT_EQ(hidden(), (std::vector<std::string>{"repo"}));
  handlers.on_link_hide_auto(context(), shop, "home");
  EXPECT_EQ(hidden(), (std::vector<std::string>{"repo", "home"}));
  // A second call for the same kind shows the link again: "repo" leaves the list and "home" stays.
  handlers.on_link_hide_auto(context(), shop, "repo");
  EXPECT_EQ(hidden(), (std::vector<std::string>{"home"}));
  const std::string before = record_text();
  // Kinds are matched exactly, so "Repo" is not "repo". An unknown kind must leave the file as it
  // is and not be stored as hidden.
  for (const char* kind : {"docs", "", "Repo"}) handlers.on_link_hide_auto(context(), shop, kind);
  EXPECT_EQ(record_text(), before);
  EXPECT_EQ(Json::parse(record_text())["team"], (Json{{"id", 7}}));
  handlers.on_link_add(context(), shop, "", "https://d.example");
  Json after = Json::parse(record_text());
  EXPECT_EQ(after["team"], (Json{{"id", 7}}));
  // Adding a link rewrites the record too; the unknown key must keep its place after the known
  // ones as well as its value.
  EXPECT_EQ(std::prev(after.end()).key(), "team");
}

// The choice of what to open is tested on plain values, without a window, a record or an opener.
TEST(PlanLinkOpen, WhatEachTargetOpens) {
  // The third link sits at a valid position but is no web address, so "link:2" must be refused for
  // its address and not for its position.
  const std::vector<ProjectLink> links = {{"A", "https://a.example"}, {"B", "https://b.example/x"}, {"Bad", "javascript:1"}};
  const ProjectRemote github{"github", "https://github.com/acme/shop", "https://shop.example", {}};
  const std::vector<TestPage> pages = {{"localhost:3000/", "", "http://localhost:3000/"},
                                       {"127.0.0.1:5173/a", "", "http://127.0.0.1:5173/a"}};
  const LinkSources sources{links, github, pages};
  // An empty `address` means that the target gives no job; `label` is then not looked at.
  struct Case {
    std::string target;
    std::optional<std::string> address;
    std::string label;
  };
  // After "link:" comes either a stored position, with or without a plus sign, or the full address
  // of a stored link. The number must be whole, so "1a" is refused and not read as 1, and one too
  // large for an integer must not wrap round to a valid position.
  const std::vector<Case> cases = {
      {"link:1", "https://b.example/x", "link"},
      {"link:+1", "https://b.example/x", "link"},
      {"link:https://a.example", "https://a.example", "link"},
      {"link:-1", std::nullopt, ""},
      {"link:1a", std::nullopt, ""},
      {"link:", std::nullopt, ""},
      {"link:+", std::nullopt, ""},
      {"link:3", std::nullopt, ""},
      {"link:2", std::nullopt, ""},  // not a web link
      {"link:99999999999999999999", std::nullopt, ""},
      {"link:https://elsewhere.example", std::nullopt, ""},
      {"test:http://127.0.0.1:5173/a", "http://127.0.0.1:5173/a", "test"},
      {"test:http://localhost:9999/", "http://localhost:3000/", "test"},  // unknown: the first page
      {"repo", "https://github.com/acme/shop", "repo"},
      {"home", "https://shop.example", "home"},
      {"Repo", std::nullopt, ""},
      {"", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    std::optional<LinkOpenJob> job = plan_link_open(c.target, sources);
    // Stops the test on a mismatch, so that neither the job nor the expected address is read below
    // when it is empty.
    ASSERT_EQ(job.has_value(), c.address.has_value()) << c.target;
    if (!job) continue;
    EXPECT_EQ(job->address, *c.address) << c.target;
    EXPECT_EQ(job->label, c.label) << c.target;
    EXPECT_EQ(job->repository, c.target == "repo") << c.target;
    // This follows from the project's remote and not from the target, so it holds for links and
    // test pages too; the last check of the test has the opposite case.
    EXPECT_TRUE(job->github) << c.target;
    if (c.label != "test") {
      EXPECT_EQ(job->patterns, (std::vector<std::string>{"^" + *c.address})) << c.target;
    }
  }
  // A test page gets four patterns: its own address with the path, then the root of the same port,
  // 5173, under each of the three loopback names.
  EXPECT_EQ(plan_link_open("test:http://127.0.0.1:5173/a", sources)->patterns,
            (std::vector<std::string>{"=http://127.0.0.1:5173/a", "^http://localhost:5173/", "^http://127.0.0.1:5173/",
                                      "^http://[::1]:5173/"}));
  // Nothing cached, no test pages: repo, home and test open nothing.
  const ProjectRemote none;
  const std::vector<TestPage> no_pages;
  // With no pages there is no first one to fall back on, so even a well-formed test target opens
  // nothing.
  for (const char* target : {"repo", "home", "test:http://localhost:3000/"}) {
    EXPECT_FALSE(plan_link_open(target, LinkSources{links, none, no_pages})) << target;
  }
  EXPECT_FALSE(plan_link_open("link:0", LinkSources{links, none, no_pages})->github);
}

// A full disk: no link change looks done; the editor shows the stored links and both its
// error line and the toast say why.
TEST_F(LinkActionsTest, AChangeTheDiskRefusesIsSaidAndNotShown) {
  open_editor();
  const std::vector<std::string> on_disk = editor_urls();
  const std::string record = record_text();
  // The editor is opened and the expected values are read before this line, while the disk still
  // takes writes.
  test::FullDisk full;
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"add", [&] { handlers.on_link_add(context(), shop, "", "https://new.example"); }},
      {"remove", [&] { handlers.on_link_remove(context(), shop, 0); }},
      {"hide", [&] { handlers.on_link_hide_auto(context(), shop, "repo"); }},
  };
  for (const auto& [name, change] : changes) {
    // Both texts are emptied before each change, so a message left by the one before can't pass
    // for this one's.
    window_.set_link_error("");
    window_.set_toast("");
    change();
    // `rfind` from position 0 can match only at the start, so this checks the prefix and leaves
    // the reason after it open.
    EXPECT_EQ(window_.get_link_error().rfind("Could not save the change: ", 0), 0u) << name << ": " << window_.get_link_error();
    EXPECT_EQ(window_.get_toast(), window_.get_link_error()) << name;
    EXPECT_EQ(editor_urls(), on_disk) << name;
  }
  EXPECT_EQ(record_text(), record);
}

TEST_F(LinkActionsTest, OpeningALinkCountsItAndStartsTheOpenerForACardsProject) {
  state->borrow_mut()->is_pinned = true;
  handlers.on_link_open(context(), "link:+2", 0, shop);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].address, "https://C.example");
  EXPECT_EQ(started[0].folder, shop);
  EXPECT_EQ(started[0].data_home, data.data_home());
  // Not a card's project, or a target that names nothing: counted, nothing opened.
  handlers.on_link_open(context(), "link:0", 0, data.folder("other"));
  // No remote is set up for `shop`, so "repo" names nothing to open, yet the attempt is still
  // counted.
  handlers.on_link_open(context(), "repo", 0, shop);
  EXPECT_EQ(started.size(), 1u);
  // The counts are written apart from the handler's call, so the file is read only once those
  // writes are done.
  ASSERT_TRUE(usage_writes_done(std::chrono::seconds(60)));
  Json usage = Json::parse(try_read_file(join_path(data.data_home(), "usage.json")).value_or("{}"));
  ASSERT_TRUE(usage.contains("days")) << usage.dump();
  const Json& day = usage["days"].begin().value();
  // Three opens were asked for and one started: the two "link:" targets count as `link.custom`,
  // also the one for a folder that is no card, and "repo" as `link.repo`.
  EXPECT_EQ(day["links"], 3) << day.dump();
  EXPECT_EQ(day["f"]["link.custom"], 2) << day.dump();
  EXPECT_EQ(day["f"]["link.repo"], 1) << day.dump();
}

}  // namespace
}  // namespace vl::app
