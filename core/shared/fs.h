// File-system helpers shared by the whole project: folders, whole-file reads, atomic
// writes and the removal of the temporary files that killed writes leave, appends,
// removal and file status.
//
// Paths are UTF-8 text (any bytes but NUL reach the system unchanged). Failures come back
// as vl::Error of kind Io carrying the errno in `code` and the path in `detail`; nothing
// here throws or logs. Every function may be called from any thread; none keeps state
// except the counter that makes temporary names unique and the old files a process asked to
// keep (keep_replaced_files).
//
// Modes are set explicitly with fchmod/chmod, so the process's file-creation mask never
// widens or narrows them: files 0600, folders 0700 unless a caller asks otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "core/shared/error.h"

struct stat;

namespace vl {

// io_error(what, path, errno): the error of the system call that just failed.
Error last_io_error(std::string_view what, std::string_view path);

// `base` and `name` joined by one "/" (none is added when `base` is empty or already ends
// with "/"). Pure text: nothing is resolved or normalised.
std::string join_path(std::string_view base, std::string_view name);

// Creates `path` and every missing parent, each folder it creates with mode 0700. Folders
// that already exist keep their mode. Fails when a component exists and is not a folder
// (a link to a folder counts as a folder) or a folder cannot be made.
Status ensure_dir(const std::string& path);

// The whole content of a file, following links. Fails (code ENOENT) when the file is
// missing, and when the path is a folder or cannot be read. Only a regular file is read: a
// FIFO, socket or device (EINVAL) is refused without waiting, since opening or reading one
// could block for ever.
Result<std::string> read_file(const std::string& path);
// read_file without the reason: none on any failure.
std::optional<std::string> try_read_file(const std::string& path);
// read_file of a file of at most `max_bytes`, for files that others write: one larger (or
// one that grows past the limit while it is read) fails with EFBIG, its size checked before
// anything is read.
Result<std::string> read_file_limited(const std::string& path, std::size_t max_bytes);
// read_file_limited without the reason: none on any failure.
std::optional<std::string> try_read_file_limited(const std::string& path, std::size_t max_bytes);

// `n` in base 36 with the digits 0-9a-z, most significant first, without leading zeros;
// 0 and negative numbers give "0".
std::string to_base36(std::int64_t n);

// A temporary sibling name for `target`: "<target>.<pid>.<base36 ms>.<n>.tmp", where n
// counts every name the process hands out. The counter keeps two threads of one process
// that write the same file in the same millisecond apart; the pid keeps processes apart.
// A clock before the epoch writes the time as "0".
std::string temp_sibling_path(std::string_view target);

// Replaces `path` with `bytes` so that a reader sees the old or the new file, never a part:
// writes a temporary sibling (temp_sibling_path, opened without following links, created
// or truncated, mode set to `mode`), fsyncs and closes it, then renames it over `path`.
// The first failing step is reported; on any failure the temporary file is deleted and the
// target keeps its old content. A symbolic link at `path` is itself replaced by the new
// file (rename does not follow links); the file it pointed to is left alone.
Status write_file_atomic(const std::string& path, std::string_view bytes, mode_t mode = 0600);

// One file of write_files_flushed: its path and its new content. A file whose content means
// nothing once the machine has restarted (vl's host records, which name processes, and its
// turn states, which live as long as the agent's turn) can go without its flush: a reader
// still sees it old or new while the machine runs, and after a crash it may be empty.
struct FileWrite {
  std::string path;
  std::string bytes;
  bool flush = true;
};

// What write_files_flushed did: how many of the files, from the first, were replaced, and
// the failure that stopped it.
struct FilesWritten {
  std::size_t replaced = 0;
  Status status;
};

// Replaces each of a few `files` as write_file_atomic does, with their flushes overlapping:
// every temporary sibling is written first, then the first is flushed by the caller while the
// kernel flushes the others beside it, and each is closed and moved over its target in order.
// Every file (but one whose FileWrite::flush is off) is still flushed before its move, so a
// crash leaves each target old or new, never a part; a journalled file system commits flushes
// that run together in one.
// Stops at the first failure: the files before it are replaced, it and those after it keep
// their old content and their temporary files are deleted. The paths must differ.
FilesWritten write_files_flushed(std::span<const FileWrite> files, mode_t mode = 0600);

// What the decision of write_files_flushed_after gives: the content of its file, and files
// learnt with it, which go to the disk beside it and in place after the others.
struct DecidedWrite {
  std::string bytes;
  std::vector<FileWrite> more;
};

// write_files_flushed of `path` followed by `others`, where the content of `path` is learnt
// only while the disk could already be writing: the others' temporary files are written and
// their flushes started (and, with a `guess`, the temporary file of `path` written with the
// guessed content and flushed along with them), then `decide` runs and gives the content of
// `path` and the files that follow the others; a wrong guess is written over and flushed
// again. Then moved in order, `path` first, as write_files_flushed does. `decide` runs
// whatever happens; when `path` cannot be written, no file is replaced.
FilesWritten write_files_flushed_after(const std::string& path, const std::optional<std::string>& guess,
                                       std::span<const FileWrite> others,
                                       const std::function<DecidedWrite()>& decide, mode_t mode = 0600);

// ---- old files deleted later ----------------------------------------------------------
//
// A move over a file deletes the old one on the spot, and so does unlink; some file systems
// make that wait for the disk: ext4 without a journal and with online discard discards the
// freed blocks before the call returns, milliseconds on a busy disk. A short-lived program
// that someone waits for (vl, run by an agent's hook) can have the old files kept for later
// instead. With keep_replaced_files(true), write_file_atomic and write_files_flushed swap the
// new file with a regular file or link at the target (renameat2's exchange), so that the
// temporary name holds the old file, and remove_file moves a regular file or link to a
// temporary name; either notes that name for take_replaced_files. Readers of the target see
// the same as without. A kept name is a temporary file of this process, which the store's
// sweeps delete once the process has ended. Off by default; where the file system cannot
// swap, the file is moved over or deleted as before.
void keep_replaced_files(bool keep);
// The names of the old files kept since the last call, for the caller to delete.
std::vector<std::string> take_replaced_files();

// Whether this process has set up the kernel's contexts for flushes beside each other
// (write_files_flushed and write_files_flushed_after, with more than one file). They are
// kept for reuse until the process's memory is freed, and freeing them then waits for the
// kernel's deferred frees, tens of milliseconds even on an idle machine, which the parent
// of a short-lived program would wait through at its exit.
bool holds_flush_contexts();

// ---- temporary files of killed writes --------------------------------------------------
//
// A writer killed between creating its temporary sibling and the rename leaves the
// temporary file behind for good. A sweep removes such a file only when all of these hold:
// its name has exactly the form temp_sibling_path gives (base36 in lower case, numbers
// without leading zeros), no process with the name's pid exists (signal 0 finds none), it
// is a regular file itself (a link is never followed or removed), and it was last modified
// at least `min_age_ms` ago. The age keeps the files of a live writer whose pid means
// nothing here (another pid namespace sharing the folder) safe: a write takes far less.
// Failures to read a status or to delete are skipped; nothing is reported.

// How old a stale temporary file must be before a sweep removes it: ten minutes.
inline constexpr std::int64_t kStaleTempAgeMs = 600'000;

// The writer's process id when `name` (a file name, no folder) has the form of
// temp_sibling_path's names with a non-empty target name: "<target>.<pid>.<base36 ms>.<n>.tmp";
// none for any other name.
std::optional<std::int32_t> temp_sibling_writer(std::string_view name);

// Removes the stale temporary files among the entries `names` of `folder` (a listing the
// caller already has) and returns how many it removed.
std::size_t remove_stale_temp_files(const std::string& folder, std::span<const std::string> names,
                                    std::int64_t min_age_ms = kStaleTempAgeMs);
// remove_stale_temp_files over the folder's own listing, and with `depth` > 0 also in its
// subfolders down to that many levels (links to folders are not entered). A folder that
// cannot be listed counts as empty.
std::size_t sweep_stale_temp_files(const std::string& folder, int depth = 0,
                                   std::int64_t min_age_ms = kStaleTempAgeMs);

// Appends `bytes` at the end of `path` (O_APPEND, one write call for small texts). A file
// this call creates gets mode `mode`; an existing file keeps its mode.
Status append_file(const std::string& path, std::string_view bytes, mode_t mode = 0600);

// Deletes a file or a symbolic link (never a folder). A missing file fails with ENOENT.
// While old files are kept (keep_replaced_files), the file is moved to a temporary name
// and kept like a replaced one.
Status remove_file(const std::string& path);

enum class FileKind { Regular, Directory, Symlink, Other };

struct FileStatus {
  FileKind kind = FileKind::Other;
  std::uint64_t size = 0;
  std::int64_t mtime_sec = 0;   // modification time, seconds since the epoch
  std::int64_t mtime_nsec = 0;  // and the nanoseconds within that second
  std::int64_t ctime_sec = 0;   // status change time, seconds since the epoch
  std::int64_t ctime_nsec = 0;  // and the nanoseconds within that second
  std::uint64_t inode = 0;
  std::uint64_t device = 0;
  mode_t mode = 0;  // permission bits only (07777)

  // The modification time in nanoseconds since the epoch.
  std::int64_t mtime_ns() const { return mtime_sec * 1'000'000'000 + mtime_nsec; }
  // The status change time in nanoseconds since the epoch.
  std::int64_t ctime_ns() const { return ctime_sec * 1'000'000'000 + ctime_nsec; }
};

// What one version of a file looks like from outside: writing it changes the size or the
// times, replacing it the inode or the device. Two equal stamps taken at different times
// mean the file was not changed in between (as far as the file system's clock can tell).
// The change time is what catches a rewrite in place that keeps the size and sets the
// modification time back: nothing but the kernel can set it.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::int64_t ctime_ns = 0;
  std::uint64_t inode = 0;
  std::uint64_t device = 0;
  bool operator==(const FileStamp&) const = default;
};

FileStamp file_stamp_of(const struct stat& st);
FileStamp file_stamp_of(const FileStatus& status);
// The stamp of `path` (following symbolic links); none when it cannot be read.
std::optional<FileStamp> file_stamp(const std::string& path);

// The status of `path`, following symbolic links (stat).
Result<FileStatus> file_status(const std::string& path);
// The status of `path` itself: a symbolic link reports FileKind::Symlink (lstat).
Result<FileStatus> link_status(const std::string& path);

// True when something (following links) exists at `path`.
bool path_exists(const std::string& path);
// True when `path` is a folder or a link to one.
bool is_directory(const std::string& path);

}  // namespace vl
