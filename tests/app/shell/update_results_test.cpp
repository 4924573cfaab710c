// test-label: app
// test-links: vl-app
// The user-interface thread's answers to the background threads: an update check's result
// (notification, stored offer, the update button, the banner), a notices result (important
// notices notified once), and the installation of an offer up to its failure path.
#include "app/base/continuation.h"
#include "app/board/banner.h"
#include "app/shell/desktop_fake.h"
#include "app/shell/notices.h"
#include "app/shell/update_results.h"
#include "tests/app/board/board_fixture.h"
#include "tests/support/env_guard.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <thread>

namespace vl::app {
namespace {

using vl::test::BoardData;

class UpdateResultsTest : public vl::test::BoardWindowTest {
 protected:
  void SetUp() override {
    BoardWindowTest::SetUp();
    env_.unset("VORLANE_ACCOUNT_URL");
    context_.ui_thread = std::this_thread::get_id();
    context_.root_window = window_;
    context_.app_state = data_.state();
    ShellState shell;
    shell.log_path = std::make_shared<const std::string>(data_.data_home() + "/app.log");
    context_.shell_state = make_state(std::move(shell));
    set_ui_context(context_);
    set_post_target(&vl::test::quick_app());
  }
  void TearDown() override {
    set_post_target(nullptr);
    set_ui_context(std::nullopt);
    BoardWindowTest::TearDown();
  }
  // Runs the event loop until `done`, 30 s at most.
  static bool pump_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
  }
  std::string log_text() { return try_read_file(data_.data_home() + "/app.log").value_or(""); }
  std::vector<std::string> notification_bodies() {
    std::vector<std::string> out;
    for (const auto& n : desktop_.notifications) out.push_back(n.body);
    return out;
  }

  test::EnvGuard env_;
  BoardData data_;
  UiContext context_;
  RecordingDesktop desktop_;
  ScopedDesktop scoped_{desktop_};
};

TEST_F(UpdateResultsTest, OfferIsStoredShownAndClearedOnceEach) {
  const UpdateOffer offer{"1.2.0", std::nullopt, std::nullopt, false};
  apply_update_check({offer, offer});
  EXPECT_EQ(notification_bodies(),
            std::vector<std::string>{"Vorlane 1.2.0 is out — press Update on the quick board to install it."});
  EXPECT_EQ(context_.shell_state->borrow()->available_update, offer);
  EXPECT_EQ(context_.app_state->borrow()->available_update, offer);
  EXPECT_EQ(window_.get_update_label(), "Get 1.2.0");
  EXPECT_EQ(window_.get_banner_primary_label(), "Update");  // the refresh showed the offer
  EXPECT_NE(log_text().find("새 판 1.2.0 (지금 1.0.6)"), std::string::npos) << log_text();

  // The same offer again, without a notification: nothing changes, no second log line.
  const std::string log_before = log_text();
  apply_update_check({std::nullopt, offer});
  EXPECT_EQ(log_text(), log_before);
  EXPECT_EQ(desktop_.notifications.size(), 1u);

  // A forced notification has its own text; a withdrawn offer clears both records.
  UpdateOffer forced = offer;
  forced.forced = true;
  apply_update_check({forced, std::nullopt});
  EXPECT_EQ(notification_bodies().back(), "This version no longer works with the server. Please get 1.2.0.");
  EXPECT_EQ(context_.shell_state->borrow()->available_update, std::nullopt);
  EXPECT_EQ(context_.app_state->borrow()->available_update, std::nullopt);
  EXPECT_EQ(window_.get_update_label(), "");
  EXPECT_EQ(window_.get_banner_title(), "");
}

TEST_F(UpdateResultsTest, ImportantNoticesAreNotifiedOnceUnlessClosed) {
  auto make = [](std::string id, bool important) {
    Notice n;
    n.id = std::move(id);
    n.title = {{"en", "Title " + n.id}};
    n.body = {{"en", "Body"}};
    n.important = important;
    return n;
  };
  context_.app_state->borrow_mut()->closed_notices = {"closed"};
  Notice unreadable = make("ja", true);
  unreadable.title = {{"ja", "お知らせ"}};  // nothing the English interface can show
  const std::vector<Notice> feed = {make("plain", false), make("closed", true), unreadable, make("loud", true)};
  handle_notices_result(feed, data_.now());
  EXPECT_EQ(notification_bodies(), std::vector<std::string>{"Title loud — Body"});
  EXPECT_EQ(read_notice_ids(data_.data_home(), "notified"), std::vector<std::string>{"loud"});
  EXPECT_EQ(context_.app_state->borrow()->feed_notices, feed);
  EXPECT_EQ(window_.get_banner_title(), "Title plain");  // the board was rebuilt with the list

  handle_notices_result(feed, data_.now());
  EXPECT_EQ(desktop_.notifications.size(), 1u);
}

TEST_F(UpdateResultsTest, InstallOutsideAnInstalledCopyOpensTheDownloadPage) {
  // The test program is no installed copy of the application: the page opens at once and
  // nothing is marked as installing. Without a download address the page is the vendor's.
  install_update(context_);
  EXPECT_TRUE(desktop_.opened.empty());  // no offer: nothing at all
  context_.shell_state->borrow_mut()->available_update = UpdateOffer{"1.2.0", std::nullopt, std::nullopt, false};
  install_update(context_);
  EXPECT_EQ(desktop_.opened, std::vector<std::string>{resolve_vendor_url(built_in_vendor()) + "/download"});
  EXPECT_EQ(context_.app_state->borrow()->installing_update, std::nullopt);

  // While an installation runs a second one does not start.
  context_.app_state->borrow_mut()->installing_update = "Downloading";
  install_update(context_);
  EXPECT_EQ(desktop_.opened.size(), 1u);
}

TEST_F(UpdateResultsTest, FailedInstallEndsTheBusyBannerAndOpensThePage) {
  const UpdateOffer offer{"1.2.0", "https://vorlane.app/get/1.2.0", std::nullopt, false};
  context_.app_state->borrow_mut()->available_update = offer;
  context_.app_state->borrow_mut()->installing_update = "Opening the download page of Vorlane 1.2.0…";
  compose_banner(window_, context_.app_state, data_.now());
  EXPECT_TRUE(window_.get_banner_busy());

  download_and_swap_update(
      {offer.version, "/opt/vorlane", *offer.url, std::nullopt, context_.shell_state->borrow()->log_path});
  ASSERT_TRUE(pump_until([&] { return !desktop_.opened.empty(); }));
  EXPECT_EQ(desktop_.opened, std::vector<std::string>{"https://vorlane.app/get/1.2.0"});
  EXPECT_EQ(notification_bodies(),
            std::vector<std::string>{"Vorlane can't update itself here — get the new version from the page that opens."});
  EXPECT_EQ(context_.app_state->borrow()->installing_update, std::nullopt);
  EXPECT_NE(log_text().find("업데이트 실패: "), std::string::npos);
  EXPECT_FALSE(window_.get_banner_busy());
  EXPECT_EQ(window_.get_banner_primary_label(), "Update");  // the offer is back
}

}  // namespace
}  // namespace vl::app
