// test-label: store
#include "core/local/registry.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/local/record_lock.h"
#include "core/local/repo.h"
#include "core/local/board_order.h"
#include "core/local/scan.h"
#include "core/local/session.h"
#include "core/local/store.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "tests/support/temp_dir.h"

namespace vl {
namespace {

// A file that cannot be read gives the text "<missing>", which none of the expected texts equals,
// so a comparison fails with a readable message instead of stopping on an empty result.
std::string text_of(const std::string& path) { return try_read_file(path).value_or("<missing>"); }

// gtest builds a new fixture object for each test, so each one starts with its own home folder and
// no state carries over. The put_ helpers write store files without going through the registry
// calls under test, so a starting state can also be one that those calls would not produce.
class Registry : public ::testing::Test {
 protected:
  const std::string& home() const { return tmp_.path(); }
  std::string repo_path(std::string_view root) const { return repo_file_path(home(), root); }
  std::string timeline_path(std::string_view root) const { return timeline_file_path(home(), root); }
  // The result is dereferenced without a check, so pass only ids for which session_file_path gives
  // a path.
  std::string session_path(std::string_view id) const { return *session_file_path(home(), id); }

  // The text goes to disk as given, so a test can store malformed JSON or unknown fields. A failed
  // ASSERT here returns from this helper only; the calling test goes on.
  void put_record_json(std::string_view root, std::string_view json) const {
    ASSERT_TRUE(ensure_dir(local_repos_dir(home())));
    ASSERT_TRUE(write_store_file(repo_path(root), std::string(json) + "\n"));
  }
  // The root is pasted into the JSON without escaping, so it must hold no quote, backslash or
  // control character. A false flag leaves its key out instead of writing false. The fixed 2024
  // times make it visible when a call refreshes a time it should have kept.
  void put_record(std::string_view root, bool registered, bool ignored = false) const {
    std::string json = R"({"root":")" + std::string(root) +
                       R"(","name":"n","firstSeenAt":"2024-01-01T00:00:00.000Z","lastSeenAt":"2024-01-01T00:00:00.000Z")";
    if (registered) json += R"(,"registered":true)";
    if (ignored) json += R"(,"ignored":true)";
    put_record_json(root, json + "}");
  }
  void put_timeline(std::string_view root) const {
    ASSERT_TRUE(ensure_dir(local_timeline_dir(home())));
    ASSERT_TRUE(write_store_file(timeline_path(root), "{}\n"));
  }
  // The working folder and the root are the same here. Tests look the session up by its file name,
  // built from the id, while forget_repo has to match it by the root stored inside.
  void put_session(std::string_view id, std::string_view root) const {
    ASSERT_TRUE(ensure_dir(local_sessions_dir(home())));
    LocalSession s;
    s.id = std::string(id);
    s.tool = "claude";
    s.cwd = std::string(root);
    s.root = std::string(root);
    s.status = "running";
    s.started_at = s.last_seen_at = "2024-01-01T00:00:00.000Z";
    ASSERT_TRUE(save_session(session_path(id), s));
  }
  // The marker's file name is the session id and its content is the root: put_marker("ignored",
  // "a", "/w/app") writes local/ignored/a holding /w/app.
  void put_marker(std::string_view folder, std::string_view name, std::string_view text) const {
    tmp_.write(std::string("local/") + std::string(folder) + "/" + std::string(name), text);
  }

  test::TempDir tmp_;
};

// A time text written between `before` and now.
void expect_recent(const std::string& iso, std::uint64_t before) {
  const auto at = parse_js_date(iso);
  ASSERT_TRUE(at) << iso;
  // The lower bound has 1 ms of slack: with before = 1000, a parsed time of 999 still passes. The
  // cast comes before the subtraction, so the comparison stays signed. The upper bound needs no
  // slack because the clock is read after the write.
  EXPECT_GE(*at, static_cast<std::int64_t>(before) - 1);
  EXPECT_LE(*at, static_cast<std::int64_t>(now_ms()));
}

// A record made from nothing a moment ago for `root`, in the given registry state.
void expect_new_record(const LocalRepo& r, std::string_view root, std::string_view name, std::uint64_t before,
                       bool registered, bool ignored) {
  EXPECT_EQ(r.root, root);
  EXPECT_EQ(r.name, name);
  expect_recent(r.first_seen_at, before);
  // The two texts must be identical, which separate clock readings for each field could break
  // whenever a millisecond passes between them.
  EXPECT_EQ(r.last_seen_at, r.first_seen_at);
  EXPECT_EQ(r.registered, registered);
  EXPECT_EQ(r.ignored, ignored);
}

// ---- record changes ---------------------------------------------------------------------

TEST_F(Registry, RegisterCreatesANewRecord) {
  // Taken before the call, so that the new record's times must fall between this moment and the
  // check.
  const std::uint64_t before = now_ms();
  const RepoUpdate update = register_repo("/w/app/", home(), "user");
  ASSERT_TRUE(update.ok()) << update.error->to_string();
  const LocalRepo& r = update.record;
  // The root keeps its trailing slash exactly as passed, while the name is the last non-empty part
  // of the path: "/w/app/" gives "app".
  expect_new_record(r, "/w/app/", "app", before, true, false);
  EXPECT_EQ(r.via, "user");
  EXPECT_FALSE(r.off_board || r.hidden || r.added || r.inner);
  // The record handed back must equal what a fresh load of the file gives, so a caller can use it
  // without reading the file again.
  EXPECT_EQ(load_repo(repo_path("/w/app/")), r);
  EXPECT_EQ(file_status(repo_path("/w/app/"))->mode, 0600u);
  EXPECT_EQ(file_status(local_repos_dir(home()))->mode, 0700u);
}

TEST_F(Registry, RegisterKeepsWhatItDoesNotSet) {
  // The stored record has its keys out of the usual order and an unknown key "x" in the middle.
  // After registering, the known keys come out in a fixed order and "x" follows them with its
  // value intact. Only registered, via and ignored change; lastSeenAt is not refreshed, and a
  // stored "hidden":false stays written.
  put_record_json("/w/app",
             R"({"root":"/w/app","x":[1,{"y":2}],"name":"Custom","firstSeenAt":"2024-01-01T00:00:00.000Z",)"
             R"("lastSeenAt":"2024-01-02T00:00:00.000Z","ignored":true,"hidden":false,)"
             R"("links":[{"name":"Docs","url":"https://d.example"}],"hideAuto":["repo"],"offBoard":true,"inner":2})");
  ASSERT_TRUE(register_repo("/w/app", home(), "server").ok());
  EXPECT_EQ(text_of(repo_path("/w/app")),
            R"({"root":"/w/app","name":"Custom","firstSeenAt":"2024-01-01T00:00:00.000Z",)"
            R"("lastSeenAt":"2024-01-02T00:00:00.000Z","registered":true,"via":"server","ignored":false,)"
            R"("hidden":false,"links":[{"name":"Docs","url":"https://d.example"}],"hideAuto":["repo"],)"
            R"("offBoard":true,"inner":2,"x":[1,{"y":2}]})"
            "\n");
}

TEST_F(Registry, EmptyIdentityFieldsAreFilledAndAMalformedRecordReplaced) {
  const std::uint64_t before = now_ms();
  // The root and name are present but empty and firstSeenAt is absent; these three are filled in,
  // while the one usable field, lastSeenAt, is kept.
  put_record_json("/w/a", R"({"root":"","name":"","lastSeenAt":"2024-01-02T00:00:00.000Z"})");
  const LocalRepo a = register_repo("/w/a", home(), "auto").record;
  EXPECT_EQ(a.root, "/w/a");
  EXPECT_EQ(a.name, "a");
  expect_recent(a.first_seen_at, before);
  EXPECT_EQ(a.last_seen_at, "2024-01-02T00:00:00.000Z");  // not refreshed

  // Text that does not parse counts as no record at all: registering succeeds and writes a new
  // record over it.
  put_record_json("/w/b", "not json");
  const RepoUpdate b = register_repo("/w/b", home(), "auto");
  ASSERT_TRUE(b.ok());
  EXPECT_EQ(b.record.name, "b");
  EXPECT_EQ(load_repo(repo_path("/w/b")), b.record);
}

TEST_F(Registry, RenameCleansTheName) {
  // The limit of 60 counts UTF-16 units. After 59 letters an emoji takes units 60 and 61, so a cut
  // at 60 would split the pair; the whole emoji is dropped and 59 letters remain. In the row
  // ending in two spaces and "bc", collapsing comes first and gives 62 units, and the cut then
  // keeps the 59 letters and one space, which stays because trimming was done before the cut.
  const std::string a59(59, 'a');
  struct Row {
    const char* what;
    std::string text;
    std::string name;
  } rows[] = {
      {"spaces collapse", "  my \t  app\n ", "my app"},
      {"Unicode spaces count", "my\u00a0\u3000app\u0085", "my app"},
      {"only white space gives the base name", " \t\u2028 ", "proj"},
      {"empty gives the base name", "", "proj"},
      {"61 characters are cut to 60", std::string(61, 'x'), std::string(60, 'x')},
      {"an emoji on units 60 and 61 goes whole", a59 + "\U0001F600", a59},
      {"nothing is trimmed after the cut", a59 + "  bc", a59 + " "},
      {"Korean stays", " 한글   이름 ", "한글 이름"},
  };
  // The rows rename the same record one after another, so a row starts with the name left by the
  // row before. That makes the white-space rows stronger: "proj" must come from the root's last
  // part, since the stored name is "my app" by then.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const RepoUpdate update = rename_repo("/w/proj", row.text, home());
    ASSERT_TRUE(update.ok());
    EXPECT_EQ(update.record.name, row.name);
    EXPECT_EQ(load_repo(repo_path("/w/proj"))->name, row.name);
  }
  EXPECT_FALSE(load_repo(repo_path("/w/proj"))->registered);  // renaming does not register
}

TEST_F(Registry, OffBoardIsSetAndRemovedNeverWrittenFalse) {
  put_record("/w/app", true);
  ASSERT_TRUE(set_repo_off_board("/w/app", true, home()));
  EXPECT_EQ(load_repo(repo_path("/w/app"))->off_board, true);
  ASSERT_TRUE(set_repo_off_board("/w/app", false, home()));
  // The raw text is searched because the rule is about the file: turning the flag off takes the
  // key out instead of storing false.
  const std::string text = text_of(repo_path("/w/app"));
  EXPECT_EQ(text.find("offBoard"), std::string::npos) << text;
  EXPECT_EQ(load_repo(repo_path("/w/app"))->registered, true);
}

TEST_F(Registry, ARecordChangeReadsTheRecordUnderItsLock) {
  // Another writer holds the record; the change must start from what that writer saved.
  const std::string path = repo_path("/w/app");
  // Filled in by the other thread and read only after the inner block ends. The jthread's
  // destructor joins there, so no further synchronisation is needed.
  std::optional<RepoUpdate> update;
  {
    // Declared before the thread, so it is destroyed after the thread has been joined. The
    // explicit unlock further down is therefore required: without it the join would wait for a
    // thread that is itself waiting for this lock.
    RecordLock held(path);
    // The loop after this line waits until the lock has two users, the holder and this thread.
    // From then on register_repo is queued for the lock, so the record saved next is in place
    // before it can read anything.
    std::jthread other([&] { update = register_repo("/w/app", home(), "user"); });
    while (record_lock_users(path) < 2) std::this_thread::yield();
    put_record_json("/w/app", R"({"root":"/w/app","name":"Saved meanwhile","links":[["a","https://a.example"]]})");
    held.unlock();
  }
  ASSERT_TRUE(update && update->ok());
  EXPECT_EQ(update->record.name, "Saved meanwhile");
  // The link was stored as a name and URL pair, not as an object with keys, and still counts as
  // one link after the change.
  EXPECT_EQ(update->record.links.size(), 1u);
}

// ---- failures -------------------------------------------------------------------------------

TEST_F(Registry, AFailedWriteIsReportedNotHidden) {
  // A directory where the file belongs makes the rename (or the deletion) fail even as root.
  struct Row {
    const char* what;
    // Both functions take the home folder because each row gets its own. The first names the path
    // to block with a directory; the second does the change and gives its error, or nullopt when
    // it succeeded, which fails the row.
    std::function<std::string(const std::string&)> blocked;
    std::function<std::optional<Error>(const std::string&)> run;
  } rows[] = {
      {"register", [](const std::string& h) { return repo_file_path(h, "/w/app"); },
       [](const std::string& h) { return register_repo("/w/app", h, "user").error; }},
      {"rename", [](const std::string& h) { return repo_file_path(h, "/w/app"); },
       [](const std::string& h) { return rename_repo("/w/app", "New", h).error; }},
      {"off board", [](const std::string& h) { return repo_file_path(h, "/w/app"); },
       [](const std::string& h) {
         auto s = set_repo_off_board("/w/app", true, h);
         return s ? std::nullopt : std::optional(s.error());
       }},
      {"forget keeping it ignored", [](const std::string& h) { return repo_file_path(h, "/w/app"); },
       [](const std::string& h) {
         auto s = forget_repo("/w/app", true, h);
         return s ? std::nullopt : std::optional(s.error());
       }},
      {"forget deleting the record", [](const std::string& h) { return repo_file_path(h, "/w/app"); },
       [](const std::string& h) {
         auto s = forget_repo("/w/app", false, h);
         return s ? std::nullopt : std::optional(s.error());
       }},
      {"board order", [](const std::string& h) { return board_order_path(h); },
       [](const std::string& h) {
         const std::vector<std::string> roots = {"/w/app"};
         auto s = write_board_order(roots, h);
         return s ? std::nullopt : std::optional(s.error());
       }},
      {"server-less flag on", [](const std::string& h) { return enabled_flag_path(h); },
       [](const std::string& h) {
         auto s = write_serverless_flag(true, h);
         return s ? std::nullopt : std::optional(s.error());
       }},
      {"server-less flag off", [](const std::string& h) { return enabled_flag_path(h); },
       [](const std::string& h) {
         auto s = write_serverless_flag(false, h);
         return s ? std::nullopt : std::optional(s.error());
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A new folder per row keeps one row's blocked path from affecting the next. The two forget
    // rows, for example, block the same path.
    test::TempDir data;
    const std::string blocked = row.blocked(data.path());
    ASSERT_TRUE(ensure_dir(blocked));
    const std::optional<Error> error = row.run(data.path());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, ErrorKind::Io);
    EXPECT_NE(error->code, 0);
    // The blocking directory is empty, so a deletion that also accepts folders would have removed
    // it and reported success. Its still being there shows that the delete rows refused it.
    EXPECT_TRUE(is_directory(blocked));
    // No temporary sibling is left next to the blocked file.
    const std::string folder = blocked.substr(0, blocked.rfind('/'));
    for (const std::string& name : list_file_names(folder)) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
  }
}

TEST_F(Registry, AFailedSaveStillReturnsTheRecordAsBuilt) {
  ASSERT_TRUE(ensure_dir(repo_path("/w/app")));
  // A failed save does not empty the record: the update carries the error together with the state
  // that was meant to be stored, so a caller has both.
  const RepoUpdate update = register_repo("/w/app", home(), "user");
  EXPECT_FALSE(update.ok());
  EXPECT_EQ(update.record.root, "/w/app");
  EXPECT_EQ(update.record.registered, true);
  EXPECT_EQ(update.record.via, "user");
}

// The blocked record makes the call fail as a whole, yet the session is deleted, its ignore marker
// is written and the board order is saved. One failing step is remembered and reported, and does
// not stop the others.
TEST_F(Registry, ForgetGoesOnPastAFailedStep) {
  put_session("s1", "/w/app");
  ASSERT_TRUE(ensure_dir(repo_path("/w/app")));
  EXPECT_FALSE(forget_repo("/w/app", true, home()));
  EXPECT_FALSE(path_exists(session_path("s1")));
  EXPECT_EQ(text_of(ignored_marker_path("s1", home())), "/w/app");
  EXPECT_EQ(text_of(board_order_path(home())), "[]\n");
}

TEST_F(Registry, AnIgnoreMarkerThatCannotBeWrittenIsReported) {
  put_session("s1", "/w/app");
  ASSERT_TRUE(ensure_dir(ignored_marker_path("s1", home())));
  const Status forgotten = forget_repo("/w/app", true, home());
  ASSERT_FALSE(forgotten);
  // The error's detail names the path that failed. Here that is the marker, not the record, which
  // is saved afterwards without trouble.
  EXPECT_EQ(forgotten.error().detail, ignored_marker_path("s1", home()));
  EXPECT_EQ(load_repo(repo_path("/w/app"))->ignored, true);  // the later steps still ran
}

// ---- forget, nested, un-ignore ----------------------------------------------------------

TEST_F(Registry, ForgetRemovesTheProjectAndTheUnclaimedOnesInsideIt) {
  put_record("/w/app", true);
  put_record("/w/app/lib", false);        // unregistered inside: goes
  put_record("/w/app/reg", true);         // registered inside: stays
  put_record("/w/app/ign", false, true);  // ignored inside: stays
  put_record("/w/app2", false);           // sibling that only shares a prefix: stays
  // Each root gets a timeline of its own, so the checks below can tell whether the timeline goes
  // and stays together with the record.
  for (const char* root : {"/w/app", "/w/app/lib", "/w/app/reg", "/w/app/ign", "/w/app2"}) put_timeline(root);
  put_session("s1", "/w/app");
  put_session("s2", "/w/app/lib");
  put_session("s3", "/w/app/reg");
  put_session("s4", "/w/app/ign");
  put_session("s5", "/w/app2");
  tmp_.write("local/sessions/broken.json", "{");  // unreadable: left alone
  // The forgotten root is listed twice and the nested one once, to show which entries leave the
  // order.
  const std::vector<std::string> order = {"/w/other", "/w/app", "/w/app/lib", "/w/app"};
  ASSERT_TRUE(write_board_order(order, home()));

  ASSERT_TRUE(forget_repo("/w/app", false, home()));

  for (const char* gone : {"/w/app", "/w/app/lib"}) {
    SCOPED_TRACE(gone);
    EXPECT_FALSE(path_exists(repo_path(gone)));
    EXPECT_FALSE(path_exists(timeline_path(gone)));
  }
  for (const char* kept : {"/w/app/reg", "/w/app/ign", "/w/app2"}) {
    SCOPED_TRACE(kept);
    EXPECT_TRUE(load_repo(repo_path(kept)));
    EXPECT_TRUE(path_exists(timeline_path(kept)));
  }
  EXPECT_FALSE(path_exists(session_path("s1")));
  EXPECT_FALSE(path_exists(session_path("s2")));
  for (const char* id : {"s3", "s4", "s5", "broken"}) EXPECT_TRUE(path_exists(session_path(id))) << id;
  // Both entries of /w/app are gone, but /w/app/lib keeps its place although its record was
  // deleted: only the root passed to the call is taken out of the order.
  EXPECT_EQ(read_board_order(home()), (std::vector<std::string>{"/w/other", "/w/app/lib"}));
  // With the keep-ignored argument false no markers are written, and not even their folder is
  // created.
  EXPECT_FALSE(path_exists(local_ignored_dir(home())));
}

TEST_F(Registry, ForgetKeepingIgnoredLeavesMarkersAndAnIgnoredRecord) {
  put_record_json("/w/app", R"({"root":"/w/app","name":"Custom","firstSeenAt":"2024-01-01T00:00:00.000Z",)"
                       R"("lastSeenAt":"2024-01-01T00:00:00.000Z","registered":true,"via":"user",)"
                       R"("links":[{"name":"Docs","url":"https://d.example"}]})");
  put_record("/w/app/lib", false);
  put_session("s1", "/w/app");
  put_session("s2", "/w/app/lib");

  ASSERT_TRUE(forget_repo("/w/app", true, home()));

  EXPECT_EQ(text_of(ignored_marker_path("s1", home())), "/w/app");
  EXPECT_EQ(text_of(ignored_marker_path("s2", home())), "/w/app");  // the forgotten root, also for nested
  EXPECT_FALSE(path_exists(session_path("s1")));
  EXPECT_FALSE(path_exists(session_path("s2")));
  const LocalRepo r = *load_repo(repo_path("/w/app"));
  // The existing record is changed, not built anew: registered and ignored swap their values,
  // while the custom name, via and the links survive. The nested record gets no such treatment and
  // is deleted.
  EXPECT_EQ(r.registered, false);
  EXPECT_EQ(r.ignored, true);
  EXPECT_EQ(r.name, "Custom");
  EXPECT_EQ(r.via, "user");
  EXPECT_EQ(r.links, (std::vector<ProjectLink>{{"Docs", "https://d.example"}}));
  EXPECT_FALSE(path_exists(repo_path("/w/app/lib")));
}

TEST_F(Registry, ForgetKeepingIgnoredWithoutARecordMakesOne) {
  const std::uint64_t before = now_ms();
  ASSERT_TRUE(forget_repo("/w/app", true, home()));
  // With no record to start from, one is built from the root alone, ignored and explicitly not
  // registered, so that the choice to ignore the folder has somewhere to live.
  expect_new_record(*load_repo(repo_path("/w/app")), "/w/app", "app", before, false, true);
}

TEST_F(Registry, ForgetOnAnEmptyStoreOnlyWritesAnEmptyBoardOrder) {
  ASSERT_TRUE(forget_repo("/w/none", false, home()));
  // The listing includes folders, so anything else the call created would show up as an extra
  // entry, here or in the store folder below, such as an empty repos folder or a leftover lock
  // file.
  EXPECT_EQ(list_file_names(home()), std::vector<std::string>{"local"});
  EXPECT_EQ(list_file_names(local_store_dir(home())), std::vector<std::string>{"order.json"});
  EXPECT_EQ(text_of(board_order_path(home())), "[]\n");
}

TEST_F(Registry, NestedReposAreOnlyStrictlyInsideAndUnclaimed) {
  // Unregistered like the nested ones, so only the rule "strictly inside" keeps it. In the same
  // way /w/apple starts with the text "/w/app" but not with "/w/app/".
  put_record("/w/app", false);
  put_record("/w/app/a", false);
  put_record("/w/app/b/c", false);
  put_record("/w/app/r", true);
  put_record("/w/apple", false);
  put_timeline("/w/app/a");
  // Despite its name this call also deletes: the records and timelines of the roots it returns are
  // gone afterwards, as the checks below show. Do not use it merely to look.
  const NestedRepos nested = list_nested_repos("/w/app", home());
  EXPECT_FALSE(nested.error);
  std::vector<std::string> roots = nested.roots;
  // Sorted because the test is about which roots are returned, not about their order.
  std::sort(roots.begin(), roots.end());
  EXPECT_EQ(roots, (std::vector<std::string>{"/w/app/a", "/w/app/b/c"}));
  EXPECT_FALSE(path_exists(timeline_path("/w/app/a")));
  EXPECT_FALSE(path_exists(repo_path("/w/app/b/c")));
  EXPECT_TRUE(path_exists(repo_path("/w/app")));
  EXPECT_TRUE(path_exists(repo_path("/w/app/r")));
  EXPECT_TRUE(path_exists(repo_path("/w/apple")));
}

TEST_F(Registry, UnignoreMovesTheMarkersOfTheFolderAndInsideIt) {
  put_record("/w/app", false, true);
  put_record("/w/app/lib", false);
  put_timeline("/w/app/lib");
  put_session("s9", "/w/app");
  const std::vector<std::string> order = {"/w/app"};
  ASSERT_TRUE(write_board_order(order, home()));
  put_marker("ignored", "a", "/w/app");
  put_marker("ignored", "b", "/w/app/sub");
  put_marker("ignored", "c", "/w/apple");  // sibling sharing the prefix
  put_marker("ignored", "d", "");          // written by the Codex watcher: no root
  put_marker("ignored", "e", "/w/other");

  // The record and the unclaimed one inside it are deleted, and markers whose text is the folder
  // or a path inside it move from the ignored to the rehome folder with their text unchanged.
  // Marker "c" shares only a text prefix and "d" has no root to match, so both stay.
  ASSERT_TRUE(unignore_folder("/w/app", home()));

  EXPECT_FALSE(path_exists(repo_path("/w/app")));
  EXPECT_FALSE(path_exists(repo_path("/w/app/lib")));
  EXPECT_FALSE(path_exists(timeline_path("/w/app/lib")));
  EXPECT_EQ(list_file_names(local_rehome_dir(home())), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(text_of(rehome_marker_path("a", home())), "/w/app");
  EXPECT_EQ(text_of(rehome_marker_path("b", home())), "/w/app/sub");
  EXPECT_EQ(list_file_names(local_ignored_dir(home())), (std::vector<std::string>{"c", "d", "e"}));
  // Unlike forget_repo, this call leaves sessions and the board order alone.
  EXPECT_TRUE(path_exists(session_path("s9")));
  EXPECT_EQ(read_board_order(home()), order);
}

TEST_F(Registry, UnignoreKeepsTheIgnoreMarkerWhenItCannotMoveIt) {
  put_marker("ignored", "a", "/w/app");
  ASSERT_TRUE(ensure_dir(rehome_marker_path("a", home())));  // a folder where the new marker goes
  // The old marker may go only once the new one is in place. Removing it first would, on a failure
  // like this one, lose the session's marker altogether.
  EXPECT_FALSE(unignore_folder("/w/app", home()));
  EXPECT_EQ(text_of(ignored_marker_path("a", home())), "/w/app");
}

// ---- listing, links ---------------------------------------------------------------------

TEST_F(Registry, ListReposSkipsWhatIsNotARecord) {
  tmp_.write("local/repos/b.json", R"({"root":"/w/b"})");
  tmp_.write("local/repos/a.json", R"({"root":"/w/a"})");
  tmp_.write("local/repos/.json", R"({"root":"/w/dot"})");  // 5 bytes: still a record name
  tmp_.write("local/repos/x.js", R"({"root":"/w/x"})");
  tmp_.write("local/repos/note.txt", R"({"root":"/w/t"})");
  tmp_.write("local/repos/bad.json", "{");
  tmp_.write("local/repos/empty.json", R"({"root":""})");
  std::vector<std::string> seen;
  for (const RepoFile& f : list_repos(home())) {
    EXPECT_EQ(f.path, join_path(local_repos_dir(home()), f.path.substr(f.path.rfind('/') + 1)));
    seen.push_back(f.record.root);
  }
  // The files were written b before a but come back by file name, and "." sorts before the
  // letters, so .json is first. x.js and note.txt drop out by their names, bad.json because it
  // does not parse and empty.json because its root is empty.
  EXPECT_EQ(seen, (std::vector<std::string>{"/w/dot", "/w/a", "/w/b"}));
}

TEST(RegistryLinks, HiddenAutoLinksAndAddedLinks) {
  LocalRepo r;
  // "repo" is hidden from the start, so the two calls below must not add it again: the list still
  // holds it once, now after "home".
  r.hide_auto = {"repo", "home"};
  set_auto_link_hidden("repo", true, r);
  set_auto_link_hidden("repo", true, r);
  EXPECT_EQ(r.hide_auto, (std::vector<std::string>{"home", "repo"}));
  set_auto_link_hidden("repo", false, r);
  EXPECT_EQ(r.hide_auto, std::vector<std::string>{"home"});

  // A link counts as already there when its URL is the same byte for byte, whatever its name. So
  // "Again" is refused, while a capital in the host or a slash at the end makes a different link.
  EXPECT_TRUE(add_project_link({"A", "https://a.example/x"}, r));
  EXPECT_FALSE(add_project_link({"Again", "https://a.example/x"}, r));
  EXPECT_TRUE(add_project_link({"Case", "https://A.example/x"}, r));
  EXPECT_TRUE(add_project_link({"Slash", "https://a.example/x/"}, r));
  EXPECT_EQ(r.links, (std::vector<ProjectLink>{
                         {"A", "https://a.example/x"}, {"Case", "https://A.example/x"}, {"Slash", "https://a.example/x/"}}));
}

// ---- board order, small files ----------------------------------------------------------

TEST_F(Registry, BoardOrderIsWrittenAndReadBack) {
  // The repeated /w/b must survive, since the order file stores the list as given without removing
  // duplicates. The quotes, the backslash and the Korean name check that escaping is undone on
  // reading.
  const std::vector<std::string> roots = {"/w/b", "/w/a", "/w/\"q\"", "/w/한글", "/w/back\\slash", "/w/b"};
  ASSERT_TRUE(write_board_order(roots, home()));
  EXPECT_EQ(read_board_order(home()), roots);
  EXPECT_EQ(file_status(board_order_path(home()))->mode, 0600u);

  const std::vector<std::string> two = {"/w/b", "/w/a"};
  ASSERT_TRUE(write_board_order(two, home()));
  EXPECT_EQ(text_of(board_order_path(home())), "[\"/w/b\",\"/w/a\"]\n");

  // An empty order is written as an empty array; the file is not deleted.
  ASSERT_TRUE(write_board_order({}, home()));
  EXPECT_EQ(text_of(board_order_path(home())), "[]\n");
  EXPECT_TRUE(read_board_order(home()).empty());

  // The text is the array's JSON text, whatever a root holds.
  const std::vector<std::string> odd = {"/w/tab\there", "/w/\x7f", "/w/\xFF", "/w/\"q\"", "/w/é"};
  // The expected text comes from the general JSON writer, so board_order_file_text has to agree
  // with it on control characters, DEL, an invalid UTF-8 byte, quotes and non-ASCII letters.
  Json array = Json::array();
  for (const std::string& root : odd) array.push_back(root);
  EXPECT_EQ(board_order_file_text(odd), stringify(array) + "\n");
}

// A pending order is read in place of the file until its write; of two, only the newer is
// written, and the older ticket's write changes nothing.
TEST_F(Registry, APendingBoardOrderIsReadUntilWritten) {
  const std::string file = board_order_path(home());
  const std::vector<std::string> on_disk = {"/w/a", "/w/b"};
  ASSERT_TRUE(write_board_order(on_disk, home()));
  const std::vector<std::string> first = {"/w/b", "/w/a"};
  const std::vector<std::string> second = {"/w/c", "/w/a", "/w/b"};
  // Setting a pending order returns a ticket that the later write must present. It changes what
  // readers see at once but leaves the file as it is.
  const std::uint64_t older = set_pending_board_order(home(), first);
  EXPECT_EQ(read_board_order(home()), first);
  const std::uint64_t newer = set_pending_board_order(home(), second);
  EXPECT_EQ(read_board_order(home()), second);
  EXPECT_EQ(text_of(file), board_order_file_text(on_disk)) << "nothing written yet";

  // The older ticket no longer matches the pending order, so the call succeeds without touching
  // the file, and the newer order stays pending. Late jobs can thus run in any sequence without
  // bringing back an old order.
  ASSERT_TRUE(write_pending_board_order(home(), older));
  EXPECT_EQ(text_of(file), board_order_file_text(on_disk));
  EXPECT_EQ(pending_board_order(home())->first, newer);
  ASSERT_TRUE(write_pending_board_order(home(), newer));
  EXPECT_EQ(text_of(file), board_order_file_text(second));
  EXPECT_FALSE(pending_board_order(home()).has_value());
  EXPECT_EQ(read_board_order(home()), second);
  ASSERT_TRUE(write_pending_board_order(home(), newer)) << "written already: nothing to do";

  // Another writer of the order in the meantime (a project removed, the server's order): its
  // order is the newer one, and the pending job must not put the older back.
  const std::uint64_t moved = set_pending_board_order(home(), first);
  // A direct write also drops the pending order. The ticket in "moved" then stands for nothing,
  // and presenting it leaves /w/a, /w/b in the file.
  ASSERT_TRUE(write_board_order(on_disk, home()));
  EXPECT_EQ(read_board_order(home()), on_disk);
  ASSERT_TRUE(write_pending_board_order(home(), moved));
  EXPECT_EQ(text_of(file), board_order_file_text(on_disk));

  // A root that had to be mended to be written reads back as the file will.
  const std::vector<std::string> mended = {"/w/\xFF", "/w/a"};
  // The byte 0xFF is not valid UTF-8 and becomes the replacement character, the bytes EF BF BD.
  // Readers get the mended root already while the order is pending, so the value does not change
  // under them when the file is written.
  const std::uint64_t odd = set_pending_board_order(home(), mended);
  EXPECT_EQ(read_board_order(home()), (std::vector<std::string>{"/w/\xEF\xBF\xBD", "/w/a"}));
  ASSERT_TRUE(write_pending_board_order(home(), odd));
  EXPECT_EQ(read_board_order(home()), (std::vector<std::string>{"/w/\xEF\xBF\xBD", "/w/a"}));
}

TEST_F(Registry, JsonMapFileIsOneObjectInFileOrder) {
  // White space around the object is accepted, and keys keep their order in the file at both
  // levels: b before a, and z before y.
  const auto map = read_json_map_file(tmp_.write("m1", "  {\"b\":1,\"a\":{\"z\":0,\"y\":1}}\n "));
  ASSERT_TRUE(map);
  EXPECT_EQ(stringify(*map), R"({"b":1,"a":{"z":0,"y":1}})");
  struct Row {
    const char* what;
    std::string text;
  } rows[] = {{"array", "[1]"}, {"trailing letter", "{\"a\":1} x"}, {"two objects", "{}{}"},
              {"not UTF-8", "{\"a\":\"\xff\"}"}, {"malformed", "{\"a\":"}, {"bare value", "3"}};
  for (const Row& row : rows) EXPECT_FALSE(read_json_map_file(tmp_.write("m2", row.text))) << row.what;
  EXPECT_FALSE(read_json_map_file(tmp_.at("missing.json")));
}

TEST_F(Registry, ServerlessFlagAndTimeStamps) {
  const std::uint64_t before = now_ms();
  ASSERT_TRUE(write_serverless_flag(true, home()));
  const std::string text = text_of(enabled_flag_path(home()));
  ASSERT_TRUE(text.ends_with("\n"));
  // The flag file holds the time it was switched on followed by a newline, which is cut off here
  // so that only the date text is parsed.
  expect_recent(text.substr(0, text.size() - 1), before);
  EXPECT_EQ(file_status(enabled_flag_path(home()))->mode, 0600u);
  EXPECT_EQ(file_status(local_store_dir(home()))->mode, 0700u);
  ASSERT_TRUE(write_serverless_flag(false, home()));
  EXPECT_FALSE(path_exists(enabled_flag_path(home())));
  EXPECT_TRUE(write_serverless_flag(false, home()));  // already off

  const std::string stamp = tmp_.at("local/migrated");
  ASSERT_TRUE(write_time_stamp(stamp));
  const std::string stamped = text_of(stamp);
  ASSERT_TRUE(stamped.ends_with("\n"));
  expect_recent(stamped.substr(0, stamped.size() - 1), before);
  // The parent folder must exist already: the stamp is not written and no folders are made for it.
  // The stamp above worked because writing the flag had created the store folder.
  EXPECT_FALSE(write_time_stamp(tmp_.at("no/such/folder/stamp")));
}

// ---- other processes ---------------------------------------------------------------------

TEST_F(Registry, ChangesSurviveTheTouchesOfOtherProcesses) {
  // Hooks in other processes touch the very record being registered and renamed; a touch
  // that read the record before the change and saved after it would undo the change.
  constexpr int kRoots = 60;
  constexpr int kToucher = 4;
  // Signals between the test and its child processes: current is the index of the root being
  // changed, ready counts the children that have started, and stop ends their loops.
  struct Shared {
    std::atomic<int> current{0};
    std::atomic<int> ready{0};
    std::atomic<bool> stop{false};
  };
  // Must be a shared mapping made before the forks. Ordinary memory is copied by fork, so the
  // children would not see later changes to current or stop.
  void* memory = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(memory, MAP_FAILED);
  Shared* shared = new (memory) Shared;
  struct StopOnExit {
    Shared* shared;
    ~StopOnExit() { shared->stop = true; }  // also when an assertion ends the test early
  } stop_on_exit{shared};
  auto root_of = [](int i) { return "/w/p" + std::to_string(i); };
  ASSERT_TRUE(ensure_dir(local_repos_dir(home())));

  std::vector<pid_t> children;
  for (int c = 0; c < kToucher; ++c) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child has to leave through _exit. If it left this block it would run the rest of the
    // test, and later the fixture's cleanup, on a store the parent is still using.
    if (child == 0) {
      ++shared->ready;
      // The round limit lets a child end by itself even if the parent dies before it can set stop.
      for (long round = 0; round < 2'000'000 && !shared->stop; ++round)
        (void)touch_repo(home(), root_of(shared->current), format_iso_ms(now_ms()));
      ::_exit(0);
    }
    children.push_back(child);
  }
  while (shared->ready < kToucher) std::this_thread::yield();
  for (int i = 0; i < kRoots; ++i) {
    // Set before the two changes, so that the children turn to this record just as it is being
    // registered and renamed.
    shared->current = i;
    EXPECT_TRUE(register_repo(root_of(i), home(), "user").ok());
    EXPECT_TRUE(rename_repo(root_of(i), "Name " + std::to_string(i), home()).ok());
  }
  // Must come before the waits; otherwise each waitpid would last until the child had used up its
  // rounds.
  stop_on_exit.shared->stop = true;
  for (pid_t child : children) {
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
  }

  int reverted = 0;
  for (int i = 0; i < kRoots; ++i) {
    const std::optional<LocalRepo> r = load_repo(repo_path(root_of(i)));
    ASSERT_TRUE(r) << root_of(i);
    // Losing any one of the three values means that a touch saved an older copy over a change. A
    // root counts once however many of them were lost.
    if (r->registered != true || r->via != "user" || r->name != "Name " + std::to_string(i)) ++reverted;
  }
  EXPECT_EQ(reverted, 0) << "of " << kRoots;
}

TEST_F(Registry, AServerProjectIsTakenOnlyWhenNeitherRegisteredNorIgnored) {
  put_record("/w/mine", true);
  put_record("/w/off", false, true);
  put_record("/w/seen", false);
  // An empty result means the project was left alone, which differs from a taken project whose
  // save failed: that one would carry an update that is not ok.
  EXPECT_FALSE(register_server_repo("/w/mine", "Server name", home()));
  EXPECT_FALSE(register_server_repo("/w/off", "Server name", home()));
  EXPECT_EQ(load_repo(repo_path("/w/mine"))->name, "n");
  EXPECT_EQ(load_repo(repo_path("/w/off"))->is_ignored(), true);

  // One root has an unclaimed record whose name "n" is replaced by the server's, the other has no
  // record yet. The name is cleaned in both cases: "  Server \t name " becomes "Server name".
  for (const char* root : {"/w/seen", "/w/new"}) {
    SCOPED_TRACE(root);
    const std::optional<RepoUpdate> taken = register_server_repo(root, "  Server \t name ", home());
    ASSERT_TRUE(taken && taken->ok());
    const std::optional<LocalRepo> r = load_repo(repo_path(root));
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, taken->record);
    EXPECT_EQ(r->registered, true);
    EXPECT_EQ(r->ignored, false);
    EXPECT_EQ(r->via, "server");
    EXPECT_EQ(r->name, "Server name");
  }
}

TEST_F(Registry, DeletingARecordTakesItsLockFile) {
  put_record("/w/app", false);
  put_record("/w/app/inner", false);
  put_record("/w/ign", false, true);
  ASSERT_TRUE(register_repo("/w/app", home(), "user").ok());
  // Registering clears the ignored flag, so unignore_folder below works on a record that is no
  // longer ignored, and still deletes it.
  ASSERT_TRUE(register_repo("/w/ign", home(), "user").ok());
  EXPECT_TRUE(path_exists(record_lock_file_path(repo_path("/w/app"))));
  ASSERT_TRUE(forget_repo("/w/app", false, home()));
  ASSERT_TRUE(unignore_folder("/w/ign", home()));
  // An empty listing covers the records and the lock files beside them, and also the unregistered
  // /w/app/inner, which went together with /w/app.
  EXPECT_EQ(list_file_names(local_repos_dir(home())), std::vector<std::string>{});
}

// ---- processes ----------------------------------------------------------------------------

TEST(RegistryPids, LiveAndGoneProcesses) {
  EXPECT_TRUE(is_pid_alive(static_cast<std::int32_t>(::getpid())));
  EXPECT_TRUE(is_pid_alive(1));  // another user's process also counts (EPERM)
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The waitpid above has collected the child, so its number no longer belongs to a process.
  EXPECT_FALSE(is_pid_alive(static_cast<std::int32_t>(child)));

  // A child that has exited but is not collected yet (a zombie) is gone as well.
  const pid_t zombie = ::fork();
  ASSERT_GE(zombie, 0);
  if (zombie == 0) ::_exit(0);
  siginfo_t info{};
  // Waits for the child to exit but, through WNOWAIT, leaves it uncollected, so it is certain to
  // be a zombie during the check. The plain waitpid afterwards collects it.
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(zombie), &info, WEXITED | WNOWAIT), 0);
  EXPECT_FALSE(is_pid_alive(static_cast<std::int32_t>(zombie)));
  ASSERT_EQ(::waitpid(zombie, &status, 0), zombie);
  // To kill(), 0 and negative numbers mean process groups or every process that may be signalled,
  // so a signal probe could succeed for them although they name no single process.
  for (std::int32_t pid : {0, -1, -static_cast<std::int32_t>(::getpid())}) EXPECT_FALSE(is_pid_alive(pid)) << pid;
}

}  // namespace
}  // namespace vl
