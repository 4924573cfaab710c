// test-label: server
#include <gtest/gtest.h>

#include <thread>

#include "core/shared/paths.h"
#include "core/server/git.h"
#include "core/server/repo_state.h"
#include "core/shared/fs.h"
#include "core/shared/i18n.h"
#include "tests/support/env_guard.h"
#include "tests/support/fake_team_server.h"
#include "tests/support/git_repo.h"
#include "tests/support/temp_dir.h"

namespace vl {
namespace {

using namespace std::chrono_literals;
using test::FakeReply;
using test::FakeTeamServer;

// Drives send_git_record against a fake team server, with repositories made in temporary folders,
// and compares the two requests a commit makes, the activity and then the commit, with what the
// repository holds. The fixture turns a sha and a root into a Job, sends it at a chosen time and
// reads back the last body for a path. Group state stays in the data home between sends, so tests
// that send more than once depend on their order. Other tests replace the git program or check the
// text parsing by itself.
constexpr std::int64_t kNow = 1'700'000'000'000;

class RelayGitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_current_lang(Lang::En);
    // The commit request needs the id from this answer: act1 comes back there as activity_id, and
    // as append_to on a later send within the window.
    server.on("POST", "/api/v1/activities", FakeReply::json(R"({"activity_id":"act1"})"));
    server.on("POST", "/api/v1/commits", FakeReply::empty(204));
  }
  void TearDown() override { set_current_lang(Lang::Ko); }

  Job git_job(const std::string& sha, std::optional<std::string> root, std::optional<std::string> hash = {}) {
    Job job;
    job.kind = "git";
    job.projectId = "p1";
    job.relatedProjectIds = {"p2"};
    job.action = sha;
    job.repoRoot = std::move(root);
    job.repoHash = std::move(hash);
    return job;
  }
  SendResult send(const Job& job, std::int64_t now = kNow) {
    auto api = record_api_for(new_api_client(server.base_url(), "tok"));
    return send_git_record(SendContext{home.path(), "host", now, {}}, *api, job);
  }
  Json last(const std::string& path) { return server.requests_to(path).back().json(); }

  FakeTeamServer server;
  test::TempDir home;
  test::GitRepo repo;
};

TEST_F(RelayGitTest, SendsTheActivityAndTheCommit) {
  repo.write("docs/a b.txt", "one\ntwo\nthree\nfour\nfive\n");
  // The length is given because the text holds NUL bytes, at which a plain literal would end. They
  // also make git treat the file as binary, so it counts as a changed file but adds no lines.
  repo.write("logo.bin", std::string("\x89PNG\0\0\x01\x02", 8));
  const std::string first = repo.commit("Start");
  // Against the first version, two becomes 2 (one line out, one in) and six and seven are added,
  // which gives the +3 -1 expected below.
  repo.write("docs/a b.txt", "one\n2\nthree\nfour\nfive\nsix\nseven\n");
  repo.write("logo.bin", std::string("\x89PNG\0\0\x03\x04", 8));
  const std::string sha = repo.commit("Change the notes\n\nWith a body");
  ASSERT_NE(first, sha);

  ASSERT_TRUE(send(git_job(sha, repo.root())));
  Json activity = last("/api/v1/activities")["payload"];
  EXPECT_EQ(activity["project_id"], "p1");
  EXPECT_EQ(activity["related_project_ids"], Json::parse(R"(["p2"])"));
  EXPECT_EQ(activity["title"], "Change the notes");
  EXPECT_EQ(activity["summary"], "1 commits, 2 files (+3 -1)\n- " + sha.substr(0, 7) + " Change the notes");
  EXPECT_EQ(activity["detail"], Json::parse(R"({"stats":{"files":2,"insertions":3,"deletions":1},"branch":"main"})"));
  EXPECT_EQ(activity["files_changed"], Json::parse(R"(["docs/a b.txt","logo.bin"])"));
  EXPECT_EQ(activity["commit_shas"], Json::array({sha}));
  EXPECT_EQ(activity["append_to"], nullptr);
  EXPECT_EQ(activity["is_backfill"], false);
  std::vector<std::string> keys;
  for (const auto& [k, v] : activity.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"project_id", "related_project_ids", "kind", "source", "title", "summary",
                                            "phase_key", "detail", "files_changed", "commit_shas", "decisions",
                                            "next_steps", "blockers", "completed_task_ids", "session_id",
                                            "occurred_at", "duration_min", "is_backfill", "append_to"}));

  Json commit = last("/api/v1/commits");
  EXPECT_EQ(commit["project_id"], "p1");
  EXPECT_EQ(commit["activity_id"], "act1");
  EXPECT_EQ(commit["commit"]["sha"], sha);
  EXPECT_EQ(commit["commit"]["message"], "Change the notes");
  EXPECT_EQ(commit["commit"]["author_email"], "dev@example.com");
  EXPECT_EQ(commit["commit"]["stats"], Json::parse(R"({"files":2,"insertions":3,"deletions":1})"));
  const std::string at = commit["commit"]["committed_at"];
  EXPECT_EQ(at.size(), 24u);
  EXPECT_EQ(at.back(), 'Z');
  EXPECT_EQ(activity["occurred_at"], at);

  RepoState state = read_repo_state(home.path(), repo.root());
  EXPECT_EQ(state.lastCommitSha, sha);
  EXPECT_EQ(state.lastGroupActivityId, "act1");
  // kNow written as a date: the group time is the moment of sending, not the commit's own time.
  EXPECT_EQ(state.lastGroupAt, "2023-11-14T22:13:20.000Z");
  EXPECT_TRUE(path_exists(join_path(home.path(), "state/repos/" + sanitize_file_key(repo.root()) + ".json")));
}

TEST_F(RelayGitTest, CommitsWithinHalfAnHourShareOneActivity) {
  const std::string a = repo.commit("a");
  ASSERT_TRUE(send(git_job(a, repo.root(), "hash/1")));
  EXPECT_TRUE(path_exists(join_path(home.path(), "state/repos/hash_1.json")));
  // One millisecond short of the window, so the group started at kNow still takes the commit.
  ASSERT_TRUE(send(git_job(a, repo.root(), "hash/1"), kNow + GROUP_WINDOW_MS - 1));
  EXPECT_EQ(last("/api/v1/activities")["payload"]["append_to"], "act1");
  // A full window has now passed since the second send, and more since the first, so a new
  // activity starts.
  ASSERT_TRUE(send(git_job(a, repo.root(), "hash/1"), kNow + 2 * GROUP_WINDOW_MS - 1));
  EXPECT_EQ(last("/api/v1/activities")["payload"]["append_to"], nullptr);

  // An answer without an activity id keeps no group, so the next commit starts one.
  server.on("POST", "/api/v1/activities", FakeReply::json(R"({"ok":true})"));
  ASSERT_TRUE(send(git_job(a, repo.root(), "hash/1"), kNow + 2 * GROUP_WINDOW_MS));
  EXPECT_EQ(last("/api/v1/commits")["activity_id"], nullptr);
  EXPECT_FALSE(read_repo_state(home.path(), "hash/1").lastGroupActivityId);
  // Only a millisecond later, yet nothing is appended, because the answer without an id cleared
  // the stored group.
  ASSERT_TRUE(send(git_job(a, repo.root(), "hash/1"), kNow + 2 * GROUP_WINDOW_MS + 1));
  EXPECT_EQ(last("/api/v1/activities")["payload"]["append_to"], nullptr);
}

TEST_F(RelayGitTest, DetachedHeadAndEmptyEmail) {
  test::GitRepo anonymous("");
  anonymous.write("x.txt", "x\n");
  const std::string sha = anonymous.commit("Anonymous");
  anonymous.commit("Next");
  anonymous.detach(sha);
  ASSERT_TRUE(send(git_job(sha, anonymous.root())));
  EXPECT_EQ(last("/api/v1/commits")["commit"]["author_email"], nullptr);
  EXPECT_EQ(last("/api/v1/commits")["commit"]["branch"], "HEAD");
}

TEST_F(RelayGitTest, RecordsGitCannotAnswerAreRefusedWithoutARequest) {
  const std::string sha = repo.commit("a");
  // A record with no root or no commit counts as done, unlike the wrong values below, which are
  // errors.
  EXPECT_TRUE(send(git_job(sha, std::nullopt)));
  Job no_action = git_job(sha, repo.root());
  no_action.action.reset();
  EXPECT_TRUE(send(no_action));

  const std::string planted = join_path(home.path(), "planted");
  // In order: a git option in place of a sha, one too short, one longer than 64 digits, a root
  // that is not absolute, a root that does not exist, a well-formed sha the repository does not
  // have, and a folder that is no repository.
  for (const auto& [commit, root] : std::vector<std::pair<std::string, std::string>>{
           {"--output=" + planted, repo.root()},
           {"abc", repo.root()},
           {std::string(65, 'a'), repo.root()},
           {sha, "relative/root"},
           {sha, join_path(home.path(), "missing")},
           {"deadbeef", repo.root()},
           {sha, home.path()}}) {
    auto r = send(git_job(commit, root));
    ASSERT_FALSE(r) << commit << " " << root;
    EXPECT_EQ(r.error().kind, SendError::Kind::Malformed) << commit << " " << root;
  }
  // Git would have created this file had the first commit text reached it as an option.
  EXPECT_FALSE(path_exists(planted));
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(RelayGitTest, GitThatCannotStartRefusesTheRecord) {
  const std::string sha = repo.commit("a");
  test::EnvGuard env;
  env.set("PATH", "/nonexistent-folder");
  auto r = send(git_job(sha, repo.root()));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, SendError::Kind::Malformed);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(RelayGitTest, AStopOrTheTimeLimitEndsAGitChild) {
  test::TempDir bin;
  // exec puts sleep in the place of the shell, so ending the one child ends the sleep too. The
  // full path is needed because PATH will hold only this folder.
  ASSERT_TRUE(write_file_atomic(bin.at("git"), "#!/bin/sh\nexec /bin/sleep 30\n", 0700));
  test::EnvGuard env;
  env.set("PATH", bin.path());

  std::stop_source stop;
  std::jthread stopper([&] {
    std::this_thread::sleep_for(100ms);
    stop.request_stop();
  });
  auto before = std::chrono::steady_clock::now();
  GitRun stopped = run_git_checked(repo.root(), std::vector<std::string>{"status"}, stop.get_token());
  EXPECT_EQ(stopped.status, GitRun::Status::Stopped);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 30s);

  before = std::chrono::steady_clock::now();
  // The empty stop token can never ask for a stop, so only the 200 ms limit can end this run.
  GitRun late = run_git_checked(repo.root(), std::vector<std::string>{"status"}, {}, 200ms);
  EXPECT_EQ(late.status, GitRun::Status::TimedOut);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 30s);
}

TEST(GitTextTest, ParsesShowOutputAndWritesTheActivityText) {
  // Four fields, each ended by NUL: 16+1, 5+1, 25+1 and 7+1 bytes make 57, the last being the
  // literal's own closing NUL. The literal is split before 2024 so that \0 does not run on into
  // the digits as one octal escape.
  auto facts = parse_commit_show(std::string("0123456789abcdef\0a@b.c\0" "2024-01-15T10:30:00+09:00\0Subject", 57) +
                                 "\n\n5\t1\tsrc/a.cpp\n-\t-\timg.png\n 2\t0\tsrc/a.cpp \n99999999999999999999\t1\tbig\nnot a line\n");
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->files, (std::vector<std::string>{"src/a.cpp", "img.png", "src/a.cpp", "big"}));
  // 5 + 2, since the dashes of the binary file and the number too large for 64 bits count as 0;
  // deletions are 1 + 0 + 1. A path listed twice stays twice in files, and the line without tabs
  // is skipped.
  EXPECT_EQ(facts->insertions, 7u);
  EXPECT_EQ(facts->deletions, 2u);
  EXPECT_EQ(facts->author_email, "a@b.c");
  EXPECT_FALSE(parse_commit_show(std::string("a\0b\0c", 5)));
  EXPECT_FALSE(parse_commit_show(""));

  set_current_lang(Lang::En);
  CommitFacts f;
  f.sha = "0123456789abcdef";
  f.subject = std::string(100, 's');
  f.files = {"a", "b"};
  f.insertions = 5;
  f.deletions = 1;
  auto [title, summary] = commit_activity_text(f);
  EXPECT_EQ(title, std::string(80, 's'));
  EXPECT_EQ(summary, "1 commits, 2 files (+5 -1)\n- 0123456 " + std::string(100, 's'));
  set_current_lang(Lang::Ko);
  EXPECT_TRUE(commit_activity_text(f).second.starts_with("커밋 1개, 파일 2개 (+5 -1)\n- 0123456 "));
}

}  // namespace
}  // namespace vl
