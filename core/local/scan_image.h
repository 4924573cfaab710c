// The scan cache's picture of a store folder on disk, so that a new process starts from what
// the last one parsed instead of opening every record file: per record file its name, the
// status it was read under and its record in file form. Only scan_cache.cpp includes this.
//
// The picture lives beside the store's folders, in local/scan-cache/<folder name>, outside
// the folders the store's watchers and other readers list. It is a cache and nothing more: a
// record is taken from it only while its file's status (size, times, inode, device) is the
// one written there, a record that does not parse is read from its file, and a picture that
// is damaged, cut short or of another layout counts as missing. It is written without a
// flush, through a temporary sibling and a rename.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/shared/fs.h"

namespace vl::scan_internal {

// Where the picture of `folder` (a store folder such as <data home>/local/sessions) lives.
std::string folder_image_path(const std::string& folder);

// A picture read back: its file mapped into memory, its entries sorted by name.
class FolderImage {
 public:
  struct Entry {
    std::string_view name;
    FileStamp stamp;
    bool record = false;    // the file was a record; otherwise it was not one
    std::string_view text;  // the record's file form
  };

  // None when the file is missing, unreadable or not a whole picture of this layout.
  static std::unique_ptr<FolderImage> load(const std::string& path);
  ~FolderImage();
  FolderImage(const FolderImage&) = delete;
  FolderImage& operator=(const FolderImage&) = delete;

  // The entry of `name`, or null.
  const Entry* find(std::string_view name) const;
  std::size_t size() const { return entries_.size(); }
  const Entry& entry(std::size_t i) const { return entries_[i]; }

 private:
  FolderImage() = default;
  void* map_ = nullptr;
  std::size_t length_ = 0;
  std::vector<Entry> entries_;
};

// Writes a picture entry by entry (in name order, names distinct) to a temporary sibling of
// its path, and puts it in place on commit(); one dropped uncommitted leaves the old picture.
class FolderImageWriter {
 public:
  explicit FolderImageWriter(std::string path);
  ~FolderImageWriter();
  FolderImageWriter(const FolderImageWriter&) = delete;
  FolderImageWriter& operator=(const FolderImageWriter&) = delete;

  // `text` is the record's file form; none when the file is not a record.
  void add(std::string_view name, const FileStamp& stamp, std::optional<std::string_view> text);
  // False when the picture could not be written whole.
  bool commit();

 private:
  std::string path_;
  std::string temp_;
  std::FILE* file_ = nullptr;
  std::uint64_t count_ = 0;
  bool failed_ = false;
};

}  // namespace vl::scan_internal
