// Atomic replacement of many files with one flush of the disk: what the first start's
// migration of the project registry needs to rewrite thousands of records in a moment
// (a flush costs milliseconds, and one per file made that start take minutes).
#pragma once

#include <functional>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

#include "core/shared/error.h"

namespace vl {

// Runs `step(i)` for every i below `count`, on up to four threads when there are hundreds:
// the reads, creations and moves of a large batch of files mostly wait for the file system,
// and several of them wait together. Each index is run once; every thread has ended when
// this returns. `step` must be safe to run for different indices at once.
void for_each_file(std::size_t count, const std::function<void(std::size_t)>& step);

// One file for write_files_atomic: its path and its new content.
struct FileReplacement {
  std::string path;
  std::string bytes;
};

// Replaces every file of `files` as write_file_atomic does, with one flush for all of them
// instead of one per file: every temporary sibling (temp_sibling_path, opened without
// following links, mode set to `mode`) is written and closed first, then the file systems
// that hold them are flushed (syncfs), and only then is each moved over its target. A
// reader, or a start after a crash, finds each file old or new, never a part, and a new file
// only once its content is on disk. When a flush fails, each file is flushed on its own
// before its move, and a file that cannot be flushed keeps its old content; so does a file
// whose own step fails, and its temporary file is deleted. A large batch is written and
// moved by a few threads, all ended on return, so the paths must differ from each other and
// the order in which the files change is not kept. One status per file, in the order of
// `files`.
//
// With `replaced`, a file (or link) that exists is swapped with its temporary sibling in one step
// (renameat2's exchange) instead of being moved over, and the temporary name, which then
// holds the old file, is added to `replaced` for the caller to delete (remove_files) when it
// suits: on ext4 the deletion of the old file is what a move over it costs (its blocks are
// freed in the journal, a fraction of a millisecond each), and thousands of them need not
// hold up the caller. Where the file system cannot swap, or the file is missing, it is moved
// as without `replaced`. Old files left behind by a process that dies are temporary files
// of a gone writer, which the start-up sweep removes.
std::vector<Status> write_files_atomic(std::span<const FileReplacement> files, mode_t mode = 0600,
                                       std::vector<std::string>* replaced = nullptr);

// Deletes each of `paths` (files or links, never folders); one that is gone already, or
// cannot be deleted, is skipped.
void remove_files(std::span<const std::string> paths);

// For tests of a process that dies part-way through a batch: when set, `hook` is called just
// before each move of write_files_atomic, on the thread that makes it. Null by default.
void set_file_batch_move_hook(void (*hook)());

// Calls that hook, if set: for a move outside write_files_atomic that belongs to the same
// sequence of steps (a migration's), so that a test can end the process just before it too.
void file_batch_move_point();

}  // namespace vl
