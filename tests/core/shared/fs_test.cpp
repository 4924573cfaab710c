// test-label: foundation
#include "core/shared/fs.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include <re2/re2.h>

#include "tests/support/stale_temp.h"
#include "tests/support/temp_dir.h"

namespace vl {
namespace {

namespace stdfs = std::filesystem;

// A fresh folder per test, under umask 0 so that only explicit modes can make 0600/0700.
class FsTest : public ::testing::Test {
 protected:
  // mkdtemp writes the chosen name over the X characters in place, so it needs the string's own
  // writable buffer, and the folder's path is read from there afterwards.
  void SetUp() override {
    std::string tmpl = (stdfs::temp_directory_path() / "vl-fs-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    old_umask_ = ::umask(0);
  }
  // The mask belongs to the whole process; without this step the tests that run later would create
  // their files under mask 0.
  void TearDown() override {
    ::umask(old_umask_);
    stdfs::remove_all(dir_);
  }
  std::string path(std::string_view name) const { return join_path(dir_, name); }
  static void put(const std::string& p, std::string_view bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }
  // Uses lstat, so a link is judged by its own mode. The mask 07777 keeps the permission bits
  // together with set-user-ID, set-group-ID and sticky, and drops the file type.
  static mode_t mode_of(const std::string& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
  }
  // Lists bare names, temporary files included, so that comparing with an exact set also proves
  // that nothing was left behind.
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& e : stdfs::directory_iterator(dir_)) out.insert(e.path().filename().string());
    return out;
  }

  std::string dir_;
  mode_t old_umask_ = 0;
};

// An empty folder gives the bare name and not \"/b\", which would turn a relative path into an
// absolute one.
TEST(JoinPath, AddsOneSlash) {
  EXPECT_EQ(join_path("/a", "b"), "/a/b");
  EXPECT_EQ(join_path("/a/", "b"), "/a/b");
  EXPECT_EQ(join_path("", "b"), "b");
  EXPECT_EQ(join_path("/", "b"), "/b");
}

// Digits run 0-9 then a-z, so 35 is \"z\" and 36 = 1 * 36 + 0 is \"10\". Negative input is clamped
// to \"0\", and the largest 64-bit value still fits, with 13 digits.
TEST(ToBase36, Table) {
  struct Case {
    std::int64_t n;
    const char* text;
  } cases[] = {{0, "0"},           {35, "z"},         {36, "10"},
               {1'700'000'000'000, "loyw3v28"},       {-5, "0"},
               {INT64_MAX, "1y2p0ij32e8e7"}};
  for (const auto& c : cases) EXPECT_EQ(to_base36(c.n), c.text) << c.n;
}

// With the mask at 0, a folder made with a wider mode would show it, so 0700 here must come from
// the call itself. The folder that was already there keeps its 0755.
TEST_F(FsTest, EnsureDirMakesParentsWithMode0700AndKeepsExistingModes) {
  ASSERT_EQ(::mkdir(path("keep").c_str(), 0755), 0);
  std::string deep = path("keep/a/b/c");
  ASSERT_TRUE(ensure_dir(deep));
  EXPECT_EQ(mode_of(path("keep")), 0755u);
  for (const char* p : {"keep/a", "keep/a/b", "keep/a/b/c"}) EXPECT_EQ(mode_of(path(p)), 0700u) << p;
  EXPECT_TRUE(ensure_dir(deep)) << "an existing folder is fine";
  EXPECT_TRUE(ensure_dir(deep + "/"));
}

// A link to a folder counts as a folder on the way down, while a regular file there stops the call
// with ENOTDIR. An empty path is an error and does not stand for the working folder.
TEST_F(FsTest, EnsureDirFollowsALinkToAFolderAndRefusesAFileInTheWay) {
  ASSERT_EQ(::mkdir(path("real").c_str(), 0700), 0);
  ASSERT_EQ(::symlink("real", path("link").c_str()), 0);
  EXPECT_TRUE(ensure_dir(path("link/sub")));
  EXPECT_TRUE(stdfs::is_directory(path("real/sub")));

  put(path("file"), "x");
  auto r = ensure_dir(path("file/sub"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Io);
  EXPECT_EQ(r.error().code, ENOTDIR);
  EXPECT_FALSE(ensure_dir(""));
}

TEST_F(FsTest, ReadFileWholeOrTheReason) {
  std::string big(200'000, 'x');
  // The NUL in the middle shows that the content is carried by length: code that treated it as a C
  // string would stop after 123'456 bytes.
  big[123'456] = '\0';
  put(path("big"), big);
  EXPECT_EQ(read_file(path("big")).value(), big);
  EXPECT_EQ(read_file(path("big")).value().size(), big.size());

  auto missing = read_file(path("missing"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, ENOENT);
  EXPECT_NE(missing.error().message.find(path("missing")), std::string::npos);
  EXPECT_FALSE(read_file(dir_)) << "a folder is not a file";
  // The try_ variant turns a failure into nullopt and so loses the reason; callers that must tell
  // a missing file from an unreadable one need read_file.
  EXPECT_EQ(try_read_file(path("missing")), std::nullopt);
  EXPECT_EQ(try_read_file(path("big")), big);
}

// Files that others put in place: what is not a regular file is refused at once (a FIFO
// with no writer would hold the reader for ever, /dev/zero never ends), and a size limit
// is checked before a byte is read.
TEST_F(FsTest, OnlyRegularFilesWithinTheirLimitAreRead) {
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  put(path("ten"), "0123456789");
  put(path("empty"), "");
  // Opening the link leads to the FIFO, so the kind has to be judged on what the path resolves to,
  // not on the link.
  ASSERT_EQ(::symlink(path("fifo").c_str(), path("link-to-fifo").c_str()), 0);
  struct Case {
    const char* name;
    std::string path;
    // The limit is inclusive: ten bytes pass with a limit of 10 and fail with EFBIG at 9, and an
    // empty file passes even with a limit of 0.
    std::size_t limit;
    std::optional<std::string> text;
    int code;  // the error's when none
  };
  const std::vector<Case> cases = {
      {"fifo", path("fifo"), 1 << 20, std::nullopt, EINVAL},
      {"link to a fifo", path("link-to-fifo"), 1 << 20, std::nullopt, EINVAL},
      {"endless device", "/dev/zero", 1 << 20, std::nullopt, EINVAL},
      {"within the limit", path("ten"), 10, "0123456789", 0},
      {"over the limit", path("ten"), 9, std::nullopt, EFBIG},
      {"empty", path("empty"), 0, "", 0},
      {"a folder", dir_, 1 << 20, std::nullopt, EISDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = read_file_limited(c.path, c.limit);
    if (c.text) {
      ASSERT_TRUE(read) << read.error().to_string();
      EXPECT_EQ(*read, *c.text);
    } else {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().code, c.code) << read.error().to_string();
    }
    // The rows with the limit 1 << 20 are those refused for their kind, so the read without a
    // limit must refuse them as well. The other rows are regular files that it would read.
    if (c.limit == 1 << 20) {
      EXPECT_FALSE(read_file(c.path));  // the unlimited read refuses the same
    }
  }
  EXPECT_EQ(try_read_file_limited(path("ten"), 9), std::nullopt);
}

// The name is the target followed by process id, base-36 time, counter and \"tmp\", joined by
// dots. It stays in the target's folder, which the later rename needs, since a rename cannot cross
// file systems.
TEST_F(FsTest, TempSiblingNameCarriesPidTimeAndACounter) {
  std::string target = path("rec.json");
  std::string a = temp_sibling_path(target);
  std::string b = temp_sibling_path(target);
  EXPECT_NE(a, b) << "two names in the same millisecond differ";
  // The target holds characters that mean something in a pattern, such as the dot in \"rec.json\",
  // so it is quoted before the variable parts are added.
  std::string pattern = RE2::QuoteMeta(target) + "\\." + std::to_string(::getpid()) + "\\.[0-9a-z]+\\.[0-9]+\\.tmp";
  EXPECT_TRUE(RE2::FullMatch(a, pattern)) << a;
  EXPECT_TRUE(RE2::FullMatch(b, pattern)) << b;
}

TEST_F(FsTest, AtomicWriteSetsModeAndLeavesOnlyTheTarget) {
  std::string target = path("rec.json");
  put(target, "old");
  // The old file is 0644 and the result 0600: the mode comes from the call and is not taken over
  // from the file being replaced.
  ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
  ASSERT_TRUE(write_file_atomic(target, "new\n"));
  EXPECT_EQ(read_file(target).value(), "new\n");
  EXPECT_EQ(mode_of(target), 0600u);
  ASSERT_TRUE(write_file_atomic(path("other"), "", 0640));
  EXPECT_EQ(mode_of(path("other")), 0640u);
  EXPECT_EQ(read_file(path("other")).value(), "");
  // Both writes went through a temporary file; the exact set shows that neither of them remains.
  EXPECT_EQ(names(), (std::set<std::string>{"rec.json", "other"}));
}

TEST_F(FsTest, FailedRenameKeepsTheTargetAndRemovesTheTemporaryFile) {
  // A non-empty folder at the target path: rename refuses to replace it.
  std::string target = path("rec.json");
  ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
  put(join_path(target, "inside"), "kept");
  auto r = write_file_atomic(target, "new\n");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Io);
  // The error number depends on the platform, since rename may report a non-empty folder in more
  // than one way, so only its presence is checked.
  EXPECT_NE(r.error().code, 0);
  EXPECT_TRUE(stdfs::is_directory(target));
  EXPECT_EQ(read_file(join_path(target, "inside")).value(), "kept");
  EXPECT_EQ(names(), (std::set<std::string>{"rec.json"}));
}

// The write does not create a missing parent folder. The dot after \"rec.json\" in the expected
// detail shows that the temporary name is reported, because that is the path whose open failed.
TEST_F(FsTest, FailedOpenReportsTheTemporaryPath) {
  auto r = write_file_atomic(path("no-such-folder/rec.json"), "x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, ENOENT);
  EXPECT_NE(r.error().detail.find("no-such-folder/rec.json."), std::string::npos);
}

// rename acts on the link itself, so the path becomes a regular file while the file the link named
// keeps its content. Writing through the path would have changed that file instead.
TEST_F(FsTest, AtomicWriteReplacesALinkAtTheTargetNotTheFileItNames) {
  put(path("pointed"), "untouched");
  ASSERT_EQ(::symlink("pointed", path("rec.json").c_str()), 0);
  ASSERT_TRUE(write_file_atomic(path("rec.json"), "new"));
  EXPECT_EQ(link_status(path("rec.json")).value().kind, FileKind::Regular);
  EXPECT_EQ(read_file(path("rec.json")).value(), "new");
  EXPECT_EQ(read_file(path("pointed")).value(), "untouched");
}

// The ways to replace files flushed together: in one call, or with the first file's content
// decided while the others (and a guess of it, right or wrong) are on their way to the disk,
// and the last file learnt with the decision or not.
FilesWritten flushed_after(std::span<const FileWrite> files, const std::optional<std::string>& guess,
                           bool last_learnt = false) {
  // files[0] is decided late and the last file may be held back too. With three files and
  // last_learnt, others is 1: files[1] is passed up front and files[2] arrives with the decision.
  // The subtraction is unsigned, so files needs at least one entry, or two with last_learnt.
  const std::size_t others = files.size() - 1 - (last_learnt ? 1 : 0);
  return write_files_flushed_after(files[0].path, guess, files.subspan(1, others), [&] {
    DecidedWrite decided{files[0].bytes, {}};
    // Files in \"more\" come after those passed up front, which keeps the order of the input and
    // lets the callers expect the same results from each way.
    if (last_learnt) decided.more.push_back(files.back());
    return decided;
  });
}
// Longer than each first content in the tests that use it, so bytes of the guess that were not cut
// off would show at the end of the file.
constexpr const char* kWrongGuess = "a wrong guess, longer than the content";
// The entries share one signature, so a test can loop over them and demand the same outcome
// whichever way the files reach the disk. A new way of writing only needs a new entry here to be
// held to the same rules.
const std::vector<std::pair<const char*, std::function<FilesWritten(std::span<const FileWrite>)>>> kFlushedWrites = {
    {"in one call", [](std::span<const FileWrite> files) { return write_files_flushed(files); }},
    {"first decided, no guess", [](std::span<const FileWrite> files) { return flushed_after(files, std::nullopt); }},
    {"first decided, right guess", [](std::span<const FileWrite> files) { return flushed_after(files, files[0].bytes); }},
    {"first decided, wrong guess", [](std::span<const FileWrite> files) { return flushed_after(files, kWrongGuess); }},
    {"first decided, no guess, last learnt with it",
     [](std::span<const FileWrite> files) { return flushed_after(files, std::nullopt, true); }},
    {"first decided, right guess, last learnt with it",
     [](std::span<const FileWrite> files) { return flushed_after(files, files[0].bytes, true); }},
    {"first decided, wrong guess, last learnt with it",
     [](std::span<const FileWrite> files) { return flushed_after(files, kWrongGuess, true); }},
};

// Also a file written without its flush, wherever it stands, goes in place in its turn.
TEST_F(FsTest, FilesFlushedTogetherAreAllReplacedWithTheirMode) {
  for (const auto& [how, write] : kFlushedWrites) {
    // -1 leaves the flush on for each file; 0 to 2 name the one file written without it, so it
    // stands first, in the middle and last in turn.
    for (const int unflushed : {-1, 0, 1, 2}) {
      SCOPED_TRACE(std::string(how) + ", unflushed " + std::to_string(unflushed));
      put(path("a.json"), "old a");
      ASSERT_EQ(::chmod(path("a.json").c_str(), 0644), 0);
      std::vector<FileWrite> files = {{path("a.json"), "new a\n"}, {path("b.json"), "new b\n"}, {path("c"), ""}};
      if (unflushed >= 0) files[static_cast<std::size_t>(unflushed)].flush = false;
      const FilesWritten written = write(files);
      ASSERT_TRUE(written.status);
      // The count covers the files put in place, including the one that was not flushed.
      EXPECT_EQ(written.replaced, 3u);
      EXPECT_EQ(read_file(path("a.json")).value(), "new a\n");
      EXPECT_EQ(read_file(path("b.json")).value(), "new b\n");
      EXPECT_EQ(read_file(path("c")).value(), "");
      for (const char* name : {"a.json", "b.json", "c"}) EXPECT_EQ(mode_of(path(name)), 0600u) << name;
      EXPECT_EQ(names(), (std::set<std::string>{"a.json", "b.json", "c"}));
      // Removing the targets makes the next round start like the first, with b.json and c missing,
      // so creating and replacing are both tested each time.
      for (const char* name : {"a.json", "b.json", "c"}) ASSERT_EQ(::unlink(path(name).c_str()), 0);
    }
  }
}

// A file that cannot be written (its folder is missing) or moved (a folder stands at its
// path): the files before it are replaced, it and those after it keep what they had, and no
// temporary file is left.
TEST_F(FsTest, FilesFlushedTogetherStopAtTheFirstFailure) {
  for (const auto& [how, write] : kFlushedWrites) {
    // The two failures come at different stages: a missing folder already stops the writing of the
    // temporary file, while a folder at the target lets that succeed and stops the rename.
    for (const bool at_move : {false, true}) {
      SCOPED_TRACE(std::string(how) + (at_move ? ", move" : ", write"));
      put(path("a.json"), "old a");
      put(path("c.json"), "old c");
      std::string failing = path("missing/b.json");
      if (at_move) {
        failing = path("b.json");
        ASSERT_EQ(::mkdir(failing.c_str(), 0700), 0);
        put(join_path(failing, "inside"), "kept");
      }
      // The file after the failure needs no flush: it stays out all the same.
      const std::vector<FileWrite> files = {
          {path("a.json"), "new a"}, {failing, "new b"}, {path("c.json"), "new c", false}};
      const FilesWritten written = write(files);
      ASSERT_FALSE(written.status);
      EXPECT_NE(written.status.error().code, 0);
      // \"replaced\" is the length of the finished front part of the list. Here 1 means that
      // a.json is new and that b.json and c.json were not replaced, so a caller can tell from it
      // where to go on.
      EXPECT_EQ(written.replaced, 1u);
      EXPECT_EQ(read_file(path("a.json")).value(), "new a");
      EXPECT_EQ(read_file(path("c.json")).value(), "old c");
      if (at_move) {
        EXPECT_EQ(read_file(join_path(failing, "inside")).value(), "kept");
        EXPECT_EQ(names(), (std::set<std::string>{"a.json", "b.json", "c.json"}));
        // Cleared so that the mkdir of the next way succeeds and its listing does not contain
        // b.json from this round.
        stdfs::remove_all(failing);
      } else {
        EXPECT_EQ(names(), (std::set<std::string>{"a.json", "c.json"}));
      }
    }
  }
}

// A file written with a guessed content, or none, while its final content is decided: the
// guess when it was right, else the decided content, shorter or longer, with nothing of the
// guess left; while deciding, it and the files flushed after it still hold their old content;
// the decision is asked for once, also when the file cannot be written, and then no file is
// replaced.
TEST_F(FsTest, AFileDecidedLateEndsWithTheDecidedContent) {
  struct Case {
    std::optional<std::string> guess;
    const char* decided;
  };
  // The rows cover an equal guess, one that must be shortened, one that must grow, a decision for
  // empty content, and no guess. With \"a much longer guess\" and \"short\", overwriting without
  // truncation would leave \"short\" followed by the tail of the guess.
  for (const Case& c : {Case{"same content", "same content"}, Case{"a much longer guess", "short"},
                        Case{"short", "a much longer decided content"}, Case{"x", ""},
                        Case{std::nullopt, "decided"}}) {
    SCOPED_TRACE(c.decided);
    put(path("rec.json"), "old");
    put(path("other.json"), "old other");
    ASSERT_EQ(::chmod(path("rec.json").c_str(), 0644), 0);
    const std::vector<FileWrite> others = {{path("other.json"), "new other"}};
    int asked = 0;
    // The callback looks at the targets while it decides, so a file moved into place before the
    // decision would fail the test here, even though its final content might be right.
    const FilesWritten written = write_files_flushed_after(path("rec.json"), c.guess, others, [&] {
      ++asked;
      EXPECT_EQ(read_file(path("rec.json")).value(), "old");
      EXPECT_EQ(read_file(path("other.json")).value(), "old other");
      return DecidedWrite{c.decided, {}};
    });
    ASSERT_TRUE(written.status);
    EXPECT_EQ(written.replaced, 2u);
    // The callback may have side effects, so a wrong guess must not lead to a second call.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(read_file(path("rec.json")).value(), c.decided);
    EXPECT_EQ(read_file(path("other.json")).value(), "new other");
    EXPECT_EQ(mode_of(path("rec.json")), 0600u);
    EXPECT_EQ(names(), (std::set<std::string>{"other.json", "rec.json"}));
  }
  for (const std::optional<std::string>& guess : {std::optional<std::string>("guess"), std::optional<std::string>()}) {
    SCOPED_TRACE(guess ? "guessed" : "not guessed");
    int asked = 0;
    const std::vector<FileWrite> others = {{path("other.json"), "newer other"}};
    // The callback runs even though this write cannot succeed, so a caller may rely on its side
    // effects; its result is then dropped, and other.json keeps the \"new other\" left by the loop
    // above.
    const FilesWritten failed = write_files_flushed_after(path("missing/rec.json"), guess, others, [&] {
      ++asked;
      return DecidedWrite{"decided", {}};
    });
    EXPECT_FALSE(failed.status);
    EXPECT_EQ(failed.replaced, 0u);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(read_file(path("other.json")).value(), "new other");
    EXPECT_EQ(names(), (std::set<std::string>{"other.json", "rec.json"}));
  }
}

// With old files kept, a replaced or removed file's old content waits at a temporary name of
// this process for the caller; the target reads as after a plain move or deletion. A missing
// target keeps nothing, a folder in the way is refused as before, a link is swapped out as a
// whole.
TEST_F(FsTest, KeptOldFilesWaitAtTemporaryNamesUntilTaken) {
  // Ties the switch to the scope: a failed ASSERT returns early, and the destructor still turns
  // keeping off and empties the list, so that later tests do not start with either.
  struct Keep {
    Keep() { keep_replaced_files(true); }
    ~Keep() {
      keep_replaced_files(false);
      (void)take_replaced_files();
    }
  } keep;
  put(path("rec.json"), "old");
  put(path("pointed"), "untouched");
  ASSERT_EQ(::symlink("pointed", path("link.json").c_str()), 0);
  ASSERT_EQ(::mkdir(path("dir.json").c_str(), 0700), 0);
  put(path("dir.json/inside"), "kept");

  ASSERT_TRUE(write_file_atomic(path("rec.json"), "new"));
  ASSERT_TRUE(write_file_atomic(path("fresh.json"), "first"));
  EXPECT_FALSE(write_file_atomic(path("dir.json"), "no"));
  // Goes through the batch call and not the single write, to show that both add to the same list
  // of kept files.
  const std::vector<FileWrite> files = {{path("link.json"), "file now"}};
  ASSERT_TRUE(write_files_flushed(files).status);
  put(path("gone.json"), "removed");
  ASSERT_TRUE(remove_file(path("gone.json")));
  EXPECT_FALSE(path_exists(path("gone.json")));
  // A missing file is reported as ENOENT in this mode too, and nothing is added to the list for
  // it.
  EXPECT_EQ(remove_file(path("never.json")).error().code, ENOENT);
  EXPECT_FALSE(remove_file(path("dir.json")));

  EXPECT_EQ(read_file(path("rec.json")).value(), "new");
  EXPECT_EQ(mode_of(path("rec.json")), 0600u);
  EXPECT_EQ(read_file(path("fresh.json")).value(), "first");
  EXPECT_EQ(read_file(path("dir.json/inside")).value(), "kept");
  EXPECT_EQ(link_status(path("link.json")).value().kind, FileKind::Regular);
  EXPECT_EQ(read_file(path("link.json")).value(), "file now");
  EXPECT_EQ(read_file(path("pointed")).value(), "untouched");

  const std::vector<std::string> kept = take_replaced_files();
  // Three entries, in the order of the calls: the old rec.json, the link and gone.json. The first
  // write of fresh.json had nothing to keep, and the calls on dir.json were refused.
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(read_file(kept[0]).value(), "old");
  // Checked with link_status because a read would follow the link to \"pointed\" and could not
  // tell the kept link from a copy of that file.
  EXPECT_EQ(link_status(kept[1]).value().kind, FileKind::Symlink);
  EXPECT_EQ(read_file(kept[2]).value(), "removed");
  for (const std::string& name : kept) {
    // The kept files carry the names of ordinary temporary files, with this process as the writer,
    // so a sweep can recognise them if the process ends before deleting them.
    EXPECT_EQ(temp_sibling_writer(stdfs::path(name).filename().string()), std::optional<std::int32_t>(::getpid()));
    ASSERT_EQ(::unlink(name.c_str()), 0);  // remove_file would keep it again
  }
  // Taking the list also empties it: from then on the caller is responsible for deleting those
  // files.
  EXPECT_TRUE(take_replaced_files().empty());
  EXPECT_EQ(names(), (std::set<std::string>{"rec.json", "fresh.json", "dir.json", "link.json", "pointed"}));
}

// The mode matters only when the file is created: a new log gets 0600, while the shared file stays
// 0644 after an append. A missing parent folder is an error and is not created.
TEST_F(FsTest, AppendCreatesWithModeAndKeepsAnExistingFilesMode) {
  std::string log = path("log");
  ASSERT_TRUE(append_file(log, "a\n"));
  ASSERT_TRUE(append_file(log, "b\n"));
  EXPECT_EQ(read_file(log).value(), "a\nb\n");
  EXPECT_EQ(mode_of(log), 0600u);

  put(path("shared"), "x");
  ASSERT_EQ(::chmod(path("shared").c_str(), 0644), 0);
  ASSERT_TRUE(append_file(path("shared"), "y"));
  EXPECT_EQ(read_file(path("shared")).value(), "xy");
  EXPECT_EQ(mode_of(path("shared")), 0644u);

  EXPECT_FALSE(append_file(dir_, "x"));
  EXPECT_FALSE(append_file(path("no-such-folder/log"), "x"));
}

TEST_F(FsTest, RemoveFileDeletesFilesAndLinksButNotFolders) {
  put(path("f"), "x");
  ASSERT_EQ(::symlink("f", path("l").c_str()), 0);
  // The link goes first, while its target still exists, so the next line can show that only the
  // link was deleted.
  EXPECT_TRUE(remove_file(path("l")));
  EXPECT_TRUE(stdfs::exists(path("f")));
  EXPECT_TRUE(remove_file(path("f")));
  auto again = remove_file(path("f"));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().code, ENOENT);
  EXPECT_FALSE(remove_file(dir_));
  EXPECT_TRUE(stdfs::is_directory(dir_));
}

TEST_F(FsTest, StatusFollowsLinksOrNot) {
  put(path("f"), "12345");
  // The first entry is the access time and the second the modification time; fixed values make the
  // exact comparisons below possible.
  struct timespec times[2] = {{1'700'000'000, 123'456'789}, {1'700'000'000, 123'456'789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path("f").c_str(), times, 0), 0);
  ASSERT_EQ(::symlink("f", path("l").c_str()), 0);
  ASSERT_EQ(::symlink("gone", path("dangling").c_str()), 0);

  FileStatus f = file_status(path("f")).value();
  EXPECT_EQ(f.kind, FileKind::Regular);
  EXPECT_EQ(f.size, 5u);
  EXPECT_EQ(f.mtime_sec, 1'700'000'000);
  EXPECT_EQ(f.mtime_nsec, 123'456'789);
  // Seconds times 1'000'000'000 plus the nanoseconds: 1'700'000'000 and 123'456'789 join into one
  // 64-bit number without rounding.
  EXPECT_EQ(f.mtime_ns(), 1'700'000'000'123'456'789);

  FileStatus through = file_status(path("l")).value();
  EXPECT_EQ(through.inode, f.inode);
  EXPECT_EQ(through.device, f.device);
  FileStatus link = link_status(path("l")).value();
  EXPECT_EQ(link.kind, FileKind::Symlink);
  // A link has an inode of its own, so a different number proves that link_status did not follow
  // it.
  EXPECT_NE(link.inode, f.inode);
  EXPECT_EQ(file_status(dir_).value().kind, FileKind::Directory);

  // For a link whose target is gone, the following calls report a missing file and path_exists
  // says false, although the entry is there. Code that must notice such a link has to use
  // link_status.
  EXPECT_EQ(file_status(path("dangling")).error().code, ENOENT);
  EXPECT_TRUE(link_status(path("dangling")));
  EXPECT_FALSE(path_exists(path("dangling")));
  EXPECT_TRUE(path_exists(path("l")));
  EXPECT_FALSE(is_directory(path("f")));
  EXPECT_TRUE(is_directory(dir_));
}

// A rewrite in place that keeps the size and sets the modification time back leaves size,
// modification time and inode as they were; only the change time, which no caller can set,
// tells the two versions apart.
TEST_F(FsTest, StampSeesARewriteThatKeepsSizeAndModificationTime) {
  put(path("f"), "abcd");
  const FileStatus before = file_status(path("f")).value();
  const FileStamp stamp = file_stamp(path("f")).value();
  EXPECT_EQ(file_stamp_of(before), stamp);
  EXPECT_EQ(stamp.ctime_ns, before.ctime_ns());

  // File systems may stamp times in coarse ticks; a rewrite within the same tick could get the
  // same change time, and the two stamps would then be equal.
  test::wait_past_change_time(path("f"));
  // Opened without O_TRUNC and overwritten with just as many bytes, so size and inode stay the
  // same. An atomic write would bring a new inode and make the test too easy.
  const int fd = ::open(path("f").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, "wxyz", 4, 0), 4);
  ASSERT_EQ(::close(fd), 0);
  // UTIME_OMIT leaves the access time alone while the modification time goes back to its old
  // value. Setting times moves the change time forward, which is the trace the stamp relies on.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {before.mtime_sec, before.mtime_nsec}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path("f").c_str(), times, 0), 0);

  const FileStatus after = file_status(path("f")).value();
  // These three assertions check the premise: if one of the values had changed, a differing stamp
  // would prove nothing about the change time.
  ASSERT_EQ(after.size, before.size);
  ASSERT_EQ(after.mtime_ns(), before.mtime_ns());
  ASSERT_EQ(after.inode, before.inode);
  EXPECT_NE(file_stamp(path("f")), stamp);
  EXPECT_NE(file_stamp_of(after), stamp);
  EXPECT_EQ(file_stamp_of(after), file_stamp(path("f")));
  EXPECT_FALSE(file_stamp(path("gone")));
}

TEST(TempSiblingWriter, OnlyNamesOfTheAtomicWriteCarryAWriter) {
  const std::string own = temp_sibling_path("/d/rec.json");
  // substr(3) cuts off \"/d/\", since the function takes a bare file name and not a path.
  EXPECT_EQ(temp_sibling_writer(own.substr(3)), ::getpid());
  struct Row {
    // The name is understood from its end: in \"a.4242.0.17.tmp\" the counter is 17, the time 0,
    // the writer 4242 and the target \"a\". The target may hold dots itself, as \"rec.json\" does.
    // The process id must fit a signed 32-bit number, so 2147483647 is accepted and 2147483648 is
    // not.
    const char* name;
    std::optional<std::int32_t> pid;
  } rows[] = {
      {"rec.json.4242.loyw3v28.0.tmp", 4242},
      {"a.4242.0.17.tmp", 4242},
      {"rec.json.2147483647.loyw3v28.3.tmp", 2147483647},
      // Look-alikes that another program may leave: never ours.
      {"rec.json.4242.loyw3v28.tmp", std::nullopt},      // no counter
      {"rec.json.4242.tmp", std::nullopt},
      {"rec.json.tmp", std::nullopt},
      {".4242.loyw3v28.0.tmp", std::nullopt},           // no target name
      {"rec.json.4242.LOYW3V28.0.tmp", std::nullopt},    // upper-case time
      {"rec.json.4242.loyw3v28.00.tmp", std::nullopt},   // leading zero
      {"rec.json.04242.loyw3v28.0.tmp", std::nullopt},
      {"rec.json.+4242.loyw3v28.0.tmp", std::nullopt},
      {"rec.json.0.loyw3v28.0.tmp", std::nullopt},       // pid 0 is no process
      {"rec.json.2147483648.loyw3v28.0.tmp", std::nullopt},
      {"rec.json.4242.loyw3v28.0.tmp.bak", std::nullopt},
      {"rec.json.4242.loyw3v28.0.TMP", std::nullopt},
      {"rec.json.4242..0.tmp", std::nullopt},
      {"rec.json.4242.loyw3v28.0x.tmp", std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(temp_sibling_writer(row.name), row.pid) << row.name;
}

TEST_F(FsTest, OnlyStaleTemporaryFilesOfGoneWritersAreRemoved) {
  // A file may go only when its writer no longer runs and it is old enough; each file below breaks
  // one of the conditions, except the stale one.
  const std::int32_t gone = test::gone_pid();
  const std::int32_t self = static_cast<std::int32_t>(::getpid());
  const std::string stale = test::put_temp_file(dir_, "rec.json", gone);
  // The age 1'000 is below the default limit but above the 500 passed at the end, so this file
  // stays in the first call and goes in the second.
  const std::string young = test::put_temp_file(dir_, "young.json", gone, 1'000);
  const std::string live = test::put_temp_file(dir_, "live.json", self);
  const std::string init = test::put_temp_file(dir_, "init.json", 1);  // also for a pid of another user
  // Look-alikes of a gone pid, all old: not our names, or not a plain file.
  const std::string foreign = test::put_temp_file(dir_, "", gone);
  // Has the process id but neither time nor counter, so it does not count as a name of the atomic
  // write however old it is.
  put(path("rec.json." + std::to_string(gone) + ".tmp"), "x");
  test::age_file(path("rec.json." + std::to_string(gone) + ".tmp"), 3'600'000);
  put(path("target"), "kept");
  const std::string link = path(test::temp_name_of("link.json", gone));
  // The name fits in full, but the entry is a link; neither it nor the file it points to may be
  // touched.
  ASSERT_EQ(::symlink("target", link.c_str()), 0);
  test::age_file(link, 3'600'000);
  const std::string folder = path(test::temp_name_of("dir.json", gone));
  ASSERT_TRUE(ensure_dir(folder));
  test::age_file(folder, 3'600'000);

  // The function takes the names from its caller, so a folder that was listed already need not be
  // read again.
  std::vector<std::string> listing;
  for (const std::string& n : names()) listing.push_back(n);
  EXPECT_EQ(remove_stale_temp_files(dir_, listing), 1u);
  std::set<std::string> left = names();
  // The helper returns full paths and the listing holds bare names, so the folder and its slash
  // are cut off before comparing.
  EXPECT_FALSE(left.contains(stale.substr(dir_.size() + 1)));
  for (const std::string& kept : {young, live, init, foreign, link, folder})
    EXPECT_TRUE(left.contains(kept.substr(dir_.size() + 1))) << kept;
  EXPECT_EQ(read_file(path("target")).value(), "kept");
  EXPECT_EQ(left.size(), listing.size() - 1);

  // A younger limit takes the young one too; nothing else moves.
  EXPECT_EQ(remove_stale_temp_files(dir_, listing, 500), 1u);
  // The same listing was used again and still names the file that the first call removed; the
  // count of 1 shows that a name already gone is neither counted nor an error.
  EXPECT_FALSE(names().contains(young.substr(dir_.size() + 1)));
}

TEST_F(FsTest, SweepJudgesEveryFileOfOneWriterByItsOwnAge) {
  // A batch leaves many temporary files of one writer: each of a gone writer's old files
  // goes, its young one and all of a live writer's stay.
  const std::int32_t gone = test::gone_pid();
  const std::int32_t self = static_cast<std::int32_t>(::getpid());
  std::vector<std::string> stale, kept;
  for (const char* name : {"a.json", "b.json", "c.json"}) stale.push_back(test::put_temp_file(dir_, name, gone));
  // Same gone writer as the stale files, but young: knowing that the writer is gone must not be
  // enough to delete a file.
  kept.push_back(test::put_temp_file(dir_, "d.json", gone, 1'000));
  for (const char* name : {"e.json", "f.json"}) kept.push_back(test::put_temp_file(dir_, name, self));
  // Another old file of the gone writer, created after those of the live one, so that what is
  // found out about one writer is not applied to the next.
  stale.push_back(test::put_temp_file(dir_, "g.json", gone));
  // Four files go: a, b, c and g. The sweep reads the folder itself and needs no listing from the
  // caller.
  EXPECT_EQ(sweep_stale_temp_files(dir_), stale.size());
  for (const std::string& file : stale) EXPECT_FALSE(path_exists(file)) << file;
  for (const std::string& file : kept) EXPECT_TRUE(path_exists(file)) << file;
}

TEST_F(FsTest, SweepGoesDownAsDeepAsAskedAndNotThroughLinks) {
  const std::int32_t gone = test::gone_pid();
  const std::string top = test::put_temp_file(dir_, "a.json", gone);
  const std::string one = test::put_temp_file(path("x"), "b.json", gone);
  const std::string two = test::put_temp_file(path("x/y"), "c.json", gone);
  const std::string away = test::put_temp_file(path("elsewhere"), "d.json", gone);
  ASSERT_TRUE(ensure_dir(path("inside")));
  // The link text is relative to the folder that holds the link, so it leads from \"inside\" up to
  // \"elsewhere\".
  ASSERT_EQ(::symlink("../elsewhere", path("inside/link").c_str()), 0);
  // A depth of 3 would be more than enough to reach d.json if links were followed, so the count of
  // 0 is due to the link and not to the depth.
  EXPECT_EQ(sweep_stale_temp_files(path("inside"), 3), 0u);
  EXPECT_TRUE(path_exists(away));

  // Without a depth only the folder itself is swept: b.json in x goes, and c.json one level
  // further down stays.
  EXPECT_EQ(sweep_stale_temp_files(path("x")), 1u);
  EXPECT_FALSE(path_exists(one));
  EXPECT_TRUE(path_exists(two));
  // Depth counts the levels below the start: the folder itself is 0, x and elsewhere are 1, x/y is
  // 2, so 2 just reaches c.json.
  EXPECT_EQ(sweep_stale_temp_files(dir_, 2), 3u);  // top, x/y and elsewhere
  EXPECT_FALSE(path_exists(top));
  EXPECT_FALSE(path_exists(two));
  // A missing folder counts as nothing to sweep, so callers need not check for it first.
  EXPECT_EQ(sweep_stale_temp_files(path("missing"), 2), 0u);
}

}  // namespace
}  // namespace vl
