// test-label: app
// test-links: vl-app
// Opening a card's links: what each target opens (a table over the project's links, its
// repository facts and its test pages, with the targets and addresses that open nothing),
// and the handler on a real (offscreen) root window: the card's index must name the project,
// the board hides unless pinned, and the address reaches the opener as it is.
#include <gtest/gtest.h>

#include "app/board/handlers.h"
#include "app/board/link_open.h"
#include "app/board/refresh.h"
#include "app/shell/desktop_fake.h"
#include "core/shared/json.h"
#include "tests/app/board/board_fixture.h"

namespace vl::app {
namespace {

TEST(PlanLinkOpen, EachTargetOpensWhatItNamesOrNothing) {
  const std::vector<ProjectLink> links = {
      {"Docs", "https://docs.example.com/start"},
      {"Shop", "http://shop.example.com/"},
      {"File", "file:///etc/passwd"},
      {"Script", "javascript:alert(1)"},
  };
  const std::vector<TestPage> pages = {
      {"localhost:5173/", "Home", "http://localhost:5173/"},
      {"127.0.0.1:8080/cart", "", "http://127.0.0.1:8080/cart"},
      {"example.com:3000/", "", "http://example.com:3000/"},
  };
  ProjectRemote github;
  github.kind = "github";
  github.repo_url = "https://github.com/o/shop";
  github.homepage = "https://shop.example.com";
  const ProjectLinkSources sources{.links = &links, .remote = github, .test_pages = &pages};
  const std::string project = "/work/shop";

  struct Case {
    std::string target;
    std::string address;  // empty: nothing opens
    std::vector<std::string> patterns{};
    std::string label{};
    bool repository = false;
  };
  const Case cases[] = {
      {"repo", "https://github.com/o/shop", {"^https://github.com/o/shop"}, "repo", true},
      {"home", "https://shop.example.com", {"^https://shop.example.com"}, "home"},
      {"link:0", "https://docs.example.com/start", {"^https://docs.example.com/start"}, "link"},
      {"link:+1", "http://shop.example.com/", {"^http://shop.example.com/"}, "link"},
      {"link:001", "http://shop.example.com/", {"^http://shop.example.com/"}, "link"},
      {"test:http://127.0.0.1:8080/cart", "http://127.0.0.1:8080/cart",
       {"=http://127.0.0.1:8080/cart", "^http://localhost:8080/", "^http://127.0.0.1:8080/", "^http://[::1]:8080/"},
       "test"},
      // An address the project does not serve opens its first page.
      {"test:http://localhost:9999/", "http://localhost:5173/",
       {"=http://localhost:5173/", "^http://localhost:5173/", "^http://127.0.0.1:5173/", "^http://[::1]:5173/"}, "test"},
      // Only web addresses open, and test pages only from this machine.
      {"link:2", ""},
      {"link:3", ""},
      {"test:http://example.com:3000/", ""},
      // Positions that are no position, or past the links.
      {"link:4", ""},
      {"link:-1", ""},
      {"link:1a", ""},
      {"link:", ""},
      {"link:+", ""},
      {"link:++1", ""},
      {"link: 1", ""},
      {"link:https://docs.example.com/start", ""},
      {"link:99999999999999999999999", ""},
      {"Repo", ""},
      {"explode", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const std::optional<LinkOpenJob> job = plan_link_open(c.target, project, sources, "/data");
    if (c.address.empty()) {
      EXPECT_FALSE(job) << job->address;
      continue;
    }
    ASSERT_TRUE(job);
    EXPECT_EQ(*job, (LinkOpenJob{.folder = project,
                                 .tab_patterns = c.patterns,
                                 .address = c.address,
                                 .data_home = "/data",
                                 .label = c.label,
                                 .repository = c.repository,
                                 .github = true}));
  }
}

TEST(PlanLinkOpen, MissingFactsOpenNothing) {
  const std::vector<TestPage> no_pages;
  const std::vector<TestPage> remote_page = {{"example.com/", "", "https://example.com/"}};
  ProjectRemote unsafe;
  unsafe.kind = "git";
  unsafe.homepage = "javascript:alert(1)";
  for (const ProjectLinkSources& sources :
       {ProjectLinkSources{}, ProjectLinkSources{.links = nullptr, .remote = unsafe, .test_pages = &no_pages},
        ProjectLinkSources{.links = nullptr, .remote = {}, .test_pages = &remote_page}}) {
    for (const char* target : {"repo", "home", "link:0", "test:http://localhost:5173/", "test:https://example.com/"}) {
      EXPECT_FALSE(plan_link_open(target, "/work/shop", sources, "/data")) << target;
    }
  }
}

class LinkOpenTest : public test::BoardWindowTest {
 protected:
  void SetUp() override {
    BoardWindowTest::SetUp();
    if (test::board_parent().empty()) GTEST_SKIP() << "no folder outside the temporary folders";
    state = data.state();
    for (const char* name : {"shop", "blog"}) {
      roots.push_back(data.folder(name));
      Json links = Json::array();
      Json link = Json::object();
      link["name"] = std::string("Docs of ") + name;
      link["url"] = std::string("https://") + name + ".example.com/docs";
      links.push_back(link);
      data.repo({.root = roots.back(), .links = links});
    }
    data.order(roots);
    state->borrow_mut()->test_pages_by_folder[roots[1]] = {{"localhost:4000/", "Blog", "http://localhost:4000/"}};
    refresh_board(window_, state);
    ASSERT_EQ(state->borrow()->card_keys, roots);
  }
  HandlerContext context() { return HandlerContext{data.data_home(), state, std::this_thread::get_id(), window_}; }

  test::BoardData data;
  AppStateHandle state;
  std::vector<std::string> roots;
  BoardActionHandlers handlers;
  RecordingDesktop desktop;
  ScopedDesktop scoped{desktop};
};

TEST_F(LinkOpenTest, TheCardsOwnLinkOpensAndTheBoardHides) {
  window_.show();
  handlers.on_link_open(context(), "link:0", 1, roots[1]);
  ASSERT_EQ(desktop.opened, (std::vector<std::string>{"https://blog.example.com/docs"}));
  EXPECT_FALSE(window_.is_visible());

  state->borrow_mut()->is_pinned = true;
  window_.show();
  handlers.on_link_open(context(), "test:http://localhost:4000/", 1, roots[1]);
  ASSERT_EQ(desktop.opened.size(), 2u);
  EXPECT_EQ(desktop.opened[1], "http://localhost:4000/");
  EXPECT_TRUE(window_.is_visible()) << "a pinned board stays";
}

TEST_F(LinkOpenTest, AnIndexThatIsNotTheProjectsCardOpensNothing) {
  window_.show();
  const std::pair<int, std::string> stale[] = {
      {0, roots[1]}, {1, roots[0]}, {2, roots[1]}, {-1, roots[1]}, {1, roots[1] + "/"}, {1, ""},
  };
  for (const auto& [index, project] : stale) handlers.on_link_open(context(), "link:0", index, project);
  // A target with nothing behind it on the right card does not hide the board either.
  handlers.on_link_open(context(), "test:http://localhost:4000/", 0, roots[0]);
  handlers.on_link_open(context(), "link:1", 0, roots[0]);
  EXPECT_TRUE(desktop.opened.empty());
  EXPECT_TRUE(window_.is_visible());
}

}  // namespace
}  // namespace vl::app
