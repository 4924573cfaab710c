#include "core/local/scan_image.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vl::scan_internal {

namespace {

// The layout: the header, then per entry the name's length (4 bytes) and bytes, the stamp
// (size, modification and change time in ns, inode, device: 8 bytes each), 1 byte that says
// whether it is a record, the text's length (4 bytes) and bytes; last the trailer's mark and
// the number of entries (8 bytes each). Numbers in the machine's own byte order: a picture is
// read on the machine that wrote it, and one from elsewhere fails its trailer or its stamps.
constexpr std::string_view kHeader = "vorlane scan image 1\n";
constexpr std::uint64_t kTrailer = 0x564c'5343'414e'3031ULL;  // a fixed mark
constexpr std::size_t kMaxName = 4096;

template <typename T>
bool take(std::string_view& rest, T& out) {
  if (rest.size() < sizeof(T)) return false;
  std::memcpy(&out, rest.data(), sizeof(T));
  rest.remove_prefix(sizeof(T));
  return true;
}

bool take_bytes(std::string_view& rest, std::size_t count, std::string_view& out) {
  if (rest.size() < count) return false;
  out = rest.substr(0, count);
  rest.remove_prefix(count);
  return true;
}

template <typename T>
void put(std::FILE* file, T value) {
  (void)std::fwrite(&value, sizeof(T), 1, file);
}

}  // namespace

std::string folder_image_path(const std::string& folder) {
  std::string_view path = folder;
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  const std::string_view parent = slash == std::string_view::npos ? std::string_view(".") : path.substr(0, slash);
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return join_path(join_path(parent, "scan-cache"), name);
}

std::unique_ptr<FolderImage> FolderImage::load(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < static_cast<off_t>(kHeader.size() + 16)) {
    ::close(fd);
    return nullptr;
  }
  const auto length = static_cast<std::size_t>(st.st_size);
  void* map = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) return nullptr;
  std::unique_ptr<FolderImage> image(new FolderImage);
  image->map_ = map;
  image->length_ = length;
  (void)::madvise(map, length, MADV_SEQUENTIAL);

  std::string_view rest(static_cast<const char*>(map), length);
  if (!rest.starts_with(kHeader)) return nullptr;
  rest.remove_prefix(kHeader.size());
  std::string_view trailer = rest.substr(rest.size() - 16);
  rest.remove_suffix(16);
  std::uint64_t mark = 0;
  std::uint64_t count = 0;
  if (!take(trailer, mark) || !take(trailer, count) || mark != kTrailer) return nullptr;
  // Every entry takes at least 54 bytes: a count beyond that is not this layout.
  if (count > rest.size() / 54) return nullptr;
  image->entries_.reserve(count);
  while (!rest.empty()) {
    Entry entry;
    std::uint32_t name_size = 0;
    std::uint8_t record = 0;
    std::uint32_t text_size = 0;
    if (!take(rest, name_size) || name_size < 5 || name_size > kMaxName || !take_bytes(rest, name_size, entry.name) ||
        entry.name.find('/') != std::string_view::npos || !take(rest, entry.stamp.size) ||
        !take(rest, entry.stamp.mtime_ns) || !take(rest, entry.stamp.ctime_ns) || !take(rest, entry.stamp.inode) ||
        !take(rest, entry.stamp.device) || !take(rest, record) || record > 1 || !take(rest, text_size) ||
        !take_bytes(rest, text_size, entry.text))
      return nullptr;
    if (!image->entries_.empty() && !(image->entries_.back().name < entry.name)) return nullptr;
    entry.record = record == 1;
    image->entries_.push_back(entry);
  }
  if (image->entries_.size() != count) return nullptr;
  return image;
}

FolderImage::~FolderImage() {
  if (map_ != nullptr) ::munmap(map_, length_);
}

const FolderImage::Entry* FolderImage::find(std::string_view name) const {
  const auto at = std::lower_bound(entries_.begin(), entries_.end(), name,
                                   [](const Entry& e, std::string_view n) { return e.name < n; });
  return at != entries_.end() && at->name == name ? &*at : nullptr;
}

FolderImageWriter::FolderImageWriter(std::string path) : path_(std::move(path)) {
  const std::string_view folder = std::string_view(path_).substr(0, path_.rfind('/'));
  if (!ensure_dir(std::string(folder))) {
    failed_ = true;
    return;
  }
  // Left by writers that were killed before their rename; nothing else removes them.
  (void)sweep_stale_temp_files(std::string(folder));
  temp_ = temp_sibling_path(path_);
  // O_NOFOLLOW and O_EXCL: a link planted at the temporary name must not redirect the write.
  const int fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0 || (file_ = ::fdopen(fd, "wb")) == nullptr) {
    if (fd >= 0) ::close(fd);
    failed_ = true;
    return;
  }
  (void)std::fwrite(kHeader.data(), 1, kHeader.size(), file_);
}

FolderImageWriter::~FolderImageWriter() {
  if (file_ != nullptr) {
    std::fclose(file_);
    ::unlink(temp_.c_str());
  }
}

void FolderImageWriter::add(std::string_view name, const FileStamp& stamp, std::optional<std::string_view> text) {
  if (file_ == nullptr || name.size() < 5 || name.size() > kMaxName) return;
  const std::string_view body = text.value_or(std::string_view());
  if (body.size() > UINT32_MAX) return;
  put(file_, static_cast<std::uint32_t>(name.size()));
  (void)std::fwrite(name.data(), 1, name.size(), file_);
  put(file_, stamp.size);
  put(file_, stamp.mtime_ns);
  put(file_, stamp.ctime_ns);
  put(file_, stamp.inode);
  put(file_, stamp.device);
  put(file_, static_cast<std::uint8_t>(text ? 1 : 0));
  put(file_, static_cast<std::uint32_t>(body.size()));
  (void)std::fwrite(body.data(), 1, body.size(), file_);
  ++count_;
}

bool FolderImageWriter::commit() {
  if (file_ == nullptr || failed_) return false;
  put(file_, kTrailer);
  put(file_, count_);
  const bool written = std::ferror(file_) == 0;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!written || !closed || ::rename(temp_.c_str(), path_.c_str()) != 0) {
    ::unlink(temp_.c_str());
    return false;
  }
  return true;
}

}  // namespace vl::scan_internal
