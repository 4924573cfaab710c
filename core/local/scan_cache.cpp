#include "core/local/scan_cache.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/local/scan_image.h"
#include "core/local/store.h"
#include "core/shared/file_batch.h"
#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "core/shared/text.h"

namespace vl {

namespace scan_internal {

std::optional<ParsedRepo> parse_repo_text(std::string_view text) {
  auto repo = is_valid_utf8(text) ? parse_local_repo(text) : std::nullopt;
  if (!repo) return std::nullopt;
  ParsedRepo parsed{std::move(*repo), std::nullopt, {}};
  parsed.seen = parse_js_date(parsed.repo.last_seen_at);
  if (parsed.repo.is_registered() && !parsed.repo.is_ignored()) parsed.lower_root = to_lower_unicode(parsed.repo.root);
  return parsed;
}

std::optional<ParsedSession> parse_session_text(std::string_view text) {
  auto session = is_valid_utf8(text) ? parse_local_session(text) : std::nullopt;
  if (!session) return std::nullopt;
  ParsedSession parsed{std::move(*session), std::nullopt};
  parsed.seen = parse_js_date(parsed.session.last_seen_at);
  return parsed;
}

std::optional<ParsedRepo> parse_repo_file(const std::string& path) {
  auto text = try_read_file(path);
  return text ? parse_repo_text(*text) : std::nullopt;
}

std::optional<ParsedSession> parse_session_file(const std::string& path) {
  auto text = try_read_file(path);
  return text ? parse_session_text(*text) : std::nullopt;
}

}  // namespace scan_internal

namespace {

using namespace scan_internal;

// Settling time of files whose times have no sub-second part.
constexpr std::int64_t kCoarseSettleNs = 2'000'000'000;

// Folders and memos (data homes) remembered.
constexpr std::size_t kMaxCachedFolders = 8;

std::int64_t realtime_ns() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

std::optional<FolderId> folder_id(const std::string& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return FolderId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Whether a file read under `key` at `now_ns` may be trusted while its status stays.
bool settled(std::int64_t settle_ns, const FileStamp& key, std::int64_t now_ns) {
  if (settle_ns == 0) return true;
  const bool whole_seconds = key.mtime_ns % 1'000'000'000 == 0 && key.ctime_ns % 1'000'000'000 == 0;
  const std::int64_t margin = whole_seconds ? std::max<std::int64_t>(settle_ns, kCoarseSettleNs) : settle_ns;
  return key.ctime_ns < now_ns - margin && key.mtime_ns < now_ns - margin;
}

template <typename M>
auto& lru_slot(M& map, const std::string& key, std::uint64_t& clock) {
  auto [slot, added] = map.try_emplace(key);
  if (added && map.size() > kMaxCachedFolders) {
    auto oldest = map.end();
    for (auto it = map.begin(); it != map.end(); ++it)
      if (it != slot && (oldest == map.end() || it->second.last_used < oldest->second.last_used)) oldest = it;
    map.erase(oldest);
  }
  slot->second.last_used = ++clock;
  return slot->second;
}

template <typename T>
using Parse = std::optional<T> (*)(const std::string&);

// A file read anew: null when it is not a record, and the earlier value when the record is
// the same (so that an unchanged folder keeps its snapshot).
template <typename T>
std::shared_ptr<const T> read_value(ScanCache::State& state, Parse<T> parse, const std::string& path,
                                    const std::shared_ptr<const T>* before) {
  state.files_read.fetch_add(1, std::memory_order_relaxed);
  auto value = parse(path);
  if (!value) return nullptr;
  if (before != nullptr && *before) {
    const T& old = **before;
    if constexpr (std::is_same_v<T, ParsedRepo>) {
      if (old.repo == value->repo) return *before;
    } else {
      if (old.session == value->session) return *before;
    }
  }
  return std::make_shared<const T>(std::move(*value));
}

// A record's file form and its parse, by record type.
template <typename T>
struct RecordForm;
template <>
struct RecordForm<ParsedRepo> {
  static std::optional<ParsedRepo> parse(std::string_view text) { return parse_repo_text(text); }
  static std::string text(const ParsedRepo& value) { return local_repo_text(value.repo); }
};
template <>
struct RecordForm<ParsedSession> {
  static std::optional<ParsedSession> parse(std::string_view text) { return parse_session_text(text); }
  static std::string text(const ParsedSession& value) { return local_session_text(value.session); }
};

// The value of a file from the folder's picture (null when it is not a record); none when
// its text does not parse, and the file must be read.
template <typename T>
std::optional<std::shared_ptr<const T>> restore_value(const FolderImage::Entry& entry) {
  if (!entry.record) return std::shared_ptr<const T>();
  auto value = RecordForm<T>::parse(entry.text);
  if (!value) return std::nullopt;
  return std::make_shared<const T>(std::move(*value));
}

// The picture of a folder after a listing: the files whose value their status vouches for.
template <typename T>
void write_image(const std::string& folder, const Snapshot<T>& snapshot, const std::vector<FileState>& states) {
  FolderImageWriter writer(folder_image_path(folder));
  for (std::size_t i = 0; i < snapshot.size() && i < states.size(); ++i) {
    if (!states[i].known || !states[i].settled) continue;
    const std::shared_ptr<const T>& value = snapshot.value(i);
    if (value)
      writer.add(snapshot.name(i), states[i].key, RecordForm<T>::text(*value));
    else
      writer.add(snapshot.name(i), states[i].key, std::nullopt);
  }
  (void)writer.commit();
}

// A listing that read at least this many files, and at least a sixteenth of the folder,
// writes the folder's picture again; so does a first listing that found none.
constexpr std::size_t kImageRewriteReads = 64;

// What one scan of a folder found, to be put back into the cache.
template <typename T>
struct Found {
  SnapshotPtr<T> snapshot;
  std::vector<FileState> states;
  std::optional<std::vector<std::string>> listing;  // set by a listing
  std::optional<FolderId> listed_id;
  std::optional<std::uint64_t> listed_epoch;
  bool verified = true;  // false: taken from the folder's picture unchecked
};

// The first look at a large folder, from its picture as it stands (see the top of
// scan_cache.h): every pictured file with its pictured status and value, none listed, checked
// or opened but those whose pictured text does not parse. None when the picture is missing,
// small (a smaller folder is listed and checked in milliseconds, and the first board then
// shows what is on disk) or not of record files, or the folder is gone.
template <typename T>
std::optional<Found<T>> take_picture(ScanCache::State& state, const std::string& folder, Parse<T> parse) {
  const std::unique_ptr<FolderImage> image = FolderImage::load(folder_image_path(folder));
  if (!image || image->size() < state.unchecked_from) return std::nullopt;
  for (std::size_t i = 0; i < image->size(); ++i)
    if (!is_record_file_name(image->entry(i).name)) return std::nullopt;
  const std::optional<FolderId> id = folder_id(folder);
  if (!id) return std::nullopt;
  const std::size_t count = image->size();
  std::vector<std::shared_ptr<const T>> values(count);
  Found<T> found;
  found.states.resize(count);
  for_each_file(count, [&](std::size_t i) {
    const FolderImage::Entry& entry = image->entry(i);
    if (auto restored = restore_value<T>(entry)) {
      state.records_restored.fetch_add(1, std::memory_order_relaxed);
      values[i] = std::move(*restored);
      found.states[i] = FileState{entry.stamp, true, true};
    } else {
      // Read as it is now; its state unknown, so that the check reads it again.
      values[i] = read_value<T>(state, parse, join_path(folder, entry.name), nullptr);
    }
  });
  auto entries = std::make_shared<typename Snapshot<T>::Entries>();
  entries->reserve(count);
  for (std::size_t i = 0; i < count; ++i) entries->push_back({std::string(image->entry(i).name), std::move(values[i])});
  auto snapshot = std::make_shared<Snapshot<T>>();
  snapshot->entries = std::move(entries);
  found.snapshot = std::move(snapshot);
  found.listed_id = id;
  found.verified = false;
  return found;
}

// Lists the folder and checks every file (see the top of scan_cache.h). `force` names files
// to read whatever their status says.
template <typename T>
Found<T> list_folder(ScanCache::State& state, std::map<std::string, FolderCache<T>>& folders,
                     const std::string& folder, Parse<T> parse, const std::set<std::string>& force,
                     std::uint64_t& generation) {
  Found<T> found;
  std::vector<std::string> listing;
  std::vector<std::string> temporaries;
  for (const std::string& name : list_dir_names(folder)) {
    if (is_record_file_name(name))
      listing.push_back(name);
    else if (name.ends_with(".tmp"))
      temporaries.push_back(name);
  }
  // Left by writers that were killed before their rename; nothing else removes them.
  if (!temporaries.empty()) (void)remove_stale_temp_files(folder, temporaries);

  SnapshotPtr<T> old;
  std::vector<FileState> old_states;
  bool same_listing = false;
  {
    std::lock_guard lock(state.mutex);
    FolderCache<T>& cache = lru_slot(folders, folder, state.use_clock);
    old = cache.snapshot;
    old_states = cache.states;
    generation = cache.generation;
    same_listing = old && cache.listing && listing == *cache.listing;
  }

  // The sorted names, each with the position of the same name in the old snapshot.
  std::vector<std::string> sorted;
  if (!same_listing) {
    sorted = listing;
    std::sort(sorted.begin(), sorted.end());
  }
  const std::size_t count = same_listing ? old->size() : sorted.size();
  auto name_at = [&](std::size_t i) -> const std::string& { return same_listing ? old->name(i) : sorted[i]; };
  // A scan that took the states out to change them may not have put them back yet: a file
  // without its state is read again.
  const auto state_at = [&](std::size_t i) { return i < old_states.size() ? &old_states[i] : nullptr; };

  // Each name's place in the old snapshot, when it has one.
  constexpr std::size_t kNoPlace = static_cast<std::size_t>(-1);
  std::vector<std::size_t> places;
  if (!same_listing) {
    places.assign(count, kNoPlace);
    std::size_t o = 0;  // walks the old snapshot alongside
    for (std::size_t i = 0; old && i < count; ++i) {
      while (o < old->size() && old->name(o) < name_at(i)) ++o;
      if (o < old->size() && old->name(o) == name_at(i)) places[i] = o;
    }
  }

  // A process's first listing of a folder starts from the picture an earlier one left: a
  // file whose status is the one pictured is not opened.
  std::unique_ptr<FolderImage> image;
  if (!old) image = FolderImage::load(folder_image_path(folder));
  std::atomic<std::size_t> disk_reads{0};

  std::vector<std::shared_ptr<const T>> values(count);
  found.states.resize(count);
  const int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    struct stat st {};
    if (::fstat(dir_fd, &st) == 0)
      found.listed_id = FolderId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  }
  const std::int64_t now_ns = realtime_ns();
  // Whether the file at i has a value other than the old snapshot's at its place.
  std::vector<char> differs(count, 0);
  // Every file checked and, where its status does not vouch for the value it had, read.
  for_each_file(count, [&](std::size_t i) {
    const std::string& name = name_at(i);
    const std::size_t place = same_listing ? i : places[i];
    const std::shared_ptr<const T>* before = place != kNoPlace ? &old->value(place) : nullptr;
    const FileState* before_state = place != kNoPlace ? state_at(place) : nullptr;
    const std::string path = join_path(folder, name);
    struct stat st {};
    if (dir_fd < 0 || ::fstatat(dir_fd, name.c_str(), &st, 0) != 0) {
      // No status to key the file by: read it, trust nothing next time.
      disk_reads.fetch_add(1, std::memory_order_relaxed);
      values[i] = read_value(state, parse, path, before);
    } else {
      const FileStamp key = file_stamp_of(st);
      const bool trusted = before != nullptr && before_state != nullptr && before_state->known &&
                           before_state->settled && before_state->key == key && !force.contains(name);
      const FolderImage::Entry* pictured = image && !force.contains(name) ? image->find(name) : nullptr;
      std::optional<std::shared_ptr<const T>> restored;
      if (pictured != nullptr && pictured->stamp == key) restored = restore_value<T>(*pictured);
      if (trusted) {
        values[i] = *before;
        found.states[i] = *before_state;
      } else if (restored) {
        // Pictured only once settled: the status still vouches for the value.
        state.records_restored.fetch_add(1, std::memory_order_relaxed);
        values[i] = std::move(*restored);
        found.states[i] = FileState{key, true, true};
      } else {
        disk_reads.fetch_add(1, std::memory_order_relaxed);
        values[i] = read_value(state, parse, path, before);
        found.states[i] = FileState{key, true, settled(state.settle_ns, key, now_ns)};
      }
    }
    differs[i] = before == nullptr || values[i] != *before;
  });
  if (dir_fd >= 0) ::close(dir_fd);
  const bool changed = !same_listing || std::find(differs.begin(), differs.end(), 1) != differs.end();

  if (!changed) {
    found.snapshot = old;
  } else {
    auto entries = std::make_shared<typename Snapshot<T>::Entries>();
    entries->reserve(count);
    for (std::size_t i = 0; i < count; ++i) entries->push_back({name_at(i), std::move(values[i])});
    auto fresh = std::make_shared<Snapshot<T>>();
    fresh->entries = std::move(entries);
    found.snapshot = std::move(fresh);
  }
  found.listing = std::move(listing);
  const std::size_t reads = disk_reads.load();
  if (reads > 0 && ((!old && !image) || (reads >= kImageRewriteReads && reads * 16 >= count)))
    write_image(folder, *found.snapshot, found.states);
  return found;
}

// Reads the files named in `names` (see the top of scan_cache.h); the others keep their
// values.
template <typename T>
Found<T> read_reported(ScanCache::State& state, const std::string& folder, Parse<T> parse, const SnapshotPtr<T>& old,
                       std::vector<FileState> states, const std::set<std::string>& names) {
  Found<T> found;
  struct Change {
    const std::string* name = nullptr;
    std::size_t index = 0;  // of the entry of the same name
    bool replaces = false;  // there is one
    bool present = false;
    std::shared_ptr<const T> value;
    std::optional<FileState> state;
  };
  std::vector<Change> changes;
  const std::int64_t now_ns = realtime_ns();
  const std::vector<FolderEntry<T>>& files = *old->entries;
  // Taken out of the cache by another scan that has not put them back: every file of this
  // snapshot is read again by the next listing.
  if (states.size() != files.size()) states.assign(files.size(), FileState{});
  auto position = [&](const std::string& name) {
    return std::lower_bound(files.begin(), files.end(), name,
                            [](const FolderEntry<T>& e, const std::string& n) { return e.name < n; });
  };
  for (const std::string& name : names) {
    if (!is_record_file_name(name)) continue;
    const auto at = position(name);
    const bool found_name = at != files.end() && at->name == name;
    const std::size_t index = static_cast<std::size_t>(at - files.begin());
    const std::shared_ptr<const T>* before = found_name ? &old->value(index) : nullptr;
    const std::string path = join_path(folder, name);
    struct stat st {};
    Change change;
    change.name = &name;
    change.index = index;
    change.replaces = found_name;
    if (::stat(path.c_str(), &st) != 0) {
      if (errno != ENOENT && errno != ENOTDIR) {
        change.present = true;
        change.value = read_value(state, parse, path, before);
      }
    } else {
      const FileStamp key = file_stamp_of(st);
      change.present = true;
      change.value = read_value(state, parse, path, before);
      change.state = FileState{key, true, settled(state.settle_ns, key, now_ns)};
    }
    const bool same = change.present ? before != nullptr && change.value == *before : before == nullptr;
    if (same) {
      if (before != nullptr) states[index] = change.state.value_or(FileState{});
      continue;
    }
    changes.push_back(std::move(change));
  }
  if (changes.empty()) {
    found.snapshot = old;
    found.states = std::move(states);
    return found;
  }
  // Only values replaced: the same entries with the new values beside them, while they are few.
  const bool replaced_only = std::all_of(changes.begin(), changes.end(), [](const Change& c) { return c.replaces && c.present; });
  if (replaced_only && old->newer.size() + changes.size() <= Snapshot<T>::kMaxNewer) {
    auto fresh = std::make_shared<Snapshot<T>>();
    fresh->entries = old->entries;
    fresh->newer = old->newer;
    auto& newer = fresh->newer;
    for (const Change& change : changes) {
      const auto at = std::lower_bound(newer.begin(), newer.end(), change.index,
                                       [](const auto& entry, std::size_t index) { return entry.first < index; });
      if (at != newer.end() && at->first == change.index)
        at->second = change.value;
      else
        newer.insert(at, {change.index, change.value});
      states[change.index] = change.state.value_or(FileState{});
    }
    found.snapshot = std::move(fresh);
    found.states = std::move(states);
    return found;
  }
  // Both lists are sorted by name: merge them.
  auto entries = std::make_shared<typename Snapshot<T>::Entries>();
  entries->reserve(files.size() + changes.size());
  std::vector<FileState> fresh_states;
  fresh_states.reserve(files.size() + changes.size());
  std::size_t i = 0;
  std::size_t c = 0;
  while (i < files.size() || c < changes.size()) {
    const bool take_change = c < changes.size() && (i == files.size() || *changes[c].name <= files[i].name);
    if (!take_change) {
      entries->push_back({files[i].name, old->value(i)});
      fresh_states.push_back(states[i]);
      ++i;
      continue;
    }
    const Change& change = changes[c++];
    if (i < files.size() && *change.name == files[i].name) ++i;  // replaced or removed
    if (change.present) {
      entries->push_back({*change.name, change.value});
      fresh_states.push_back(change.state.value_or(FileState{}));
    }
  }
  auto fresh = std::make_shared<Snapshot<T>>();
  fresh->entries = std::move(entries);
  found.snapshot = std::move(fresh);
  found.states = std::move(fresh_states);
  return found;
}

template <typename T>
SnapshotPtr<T> read_folder(ScanCache::State& state, std::map<std::string, FolderCache<T>>& folders,
                           const std::string& folder, Parse<T> parse) {
  std::set<std::string> names;
  SnapshotPtr<T> old;
  std::vector<FileState> states;
  std::uint64_t generation = 0;
  bool reported = false;  // the reports stand in for a listing
  bool first_look = false;  // no scan of this process has looked at the folder yet
  std::optional<std::uint64_t> epoch;
  std::optional<FolderId> watched;
  // Set while this scan lists the folder: the next scan of it waits (see the top of
  // scan_cache.h). Cleared once the findings are back, also on the way out of an error.
  struct ListingMark {
    ScanCache::State& state;
    const std::string& folder;
    bool set = false;
    ~ListingMark() {
      if (!set) return;
      {
        std::lock_guard lock(state.mutex);
        state.listing.erase(folder);
      }
      state.listed.notify_all();
    }
  } mark{state, folder};
  {
    std::unique_lock lock(state.mutex);
    // While the check of a picture taken unchecked runs, the picture is the last known content:
    // a scan (the user-interface thread's, say) takes it instead of waiting seconds for a large
    // folder's check, and the reports stay for the scan after it.
    if (state.listing.contains(folder)) {
      const auto unchecked = folders.find(folder);
      if (unchecked != folders.end() && unchecked->second.snapshot && !unchecked->second.verified)
        return unchecked->second.snapshot;
    }
    state.listed.wait(lock, [&] { return !state.listing.contains(folder); });
    FolderCache<T>& cache = lru_slot(folders, folder, state.use_clock);
    auto w = state.watches.find(folder);
    if (w != state.watches.end() && w->second.watchers > 0 && !w->second.conflict) {
      names.swap(w->second.pending);
      epoch = w->second.epoch;
      watched = w->second.id;
      reported = cache.snapshot && cache.verified && cache.listed_epoch == w->second.epoch &&
                 cache.listed_id == w->second.id;
    }
    if (reported) {
      old = cache.snapshot;
      generation = cache.generation;
      // Taken, not copied (a large folder has hundreds of thousands); put back with the
      // findings.
      if (!names.empty()) states = std::move(cache.states);
    } else {
      generation = cache.generation;
      state.listing.insert(folder);
      mark.set = true;
    }
    // Only the process's first look: a picture may be older than what a later look found.
    first_look = state.looked.insert(folder).second;
  }

  Found<T> found;
  if (reported && folder_id(folder) == watched) {
    if (names.empty()) return old;
    found = read_reported(state, folder, parse, old, std::move(states), names);
  } else {
    // Files reported already are read at once by a listing.
    std::optional<Found<T>> pictured;
    if (first_look && names.empty()) pictured = take_picture(state, folder, parse);
    found = pictured ? std::move(*pictured) : list_folder(state, folders, folder, parse, names, generation);
    found.listed_epoch = epoch;
  }

  std::lock_guard lock(state.mutex);
  FolderCache<T>& cache = lru_slot(folders, folder, state.use_clock);
  if (cache.generation == generation) {
    ++cache.generation;
    cache.snapshot = found.snapshot;
    cache.states = std::move(found.states);
    cache.verified = found.verified;
    if (found.listing) {
      cache.listing = std::move(found.listing);
      cache.listed_epoch = found.listed_epoch;
      cache.listed_id = found.listed_id;
    } else if (found.snapshot != old) {
      cache.listing.reset();  // the names may differ from the last listing now
    }
  } else if (!names.empty()) {
    // Another scan put back its findings first; its reads may be older than these changes.
    if (auto w = state.watches.find(folder); w != state.watches.end()) w->second.pending.merge(names);
  }
  return found.snapshot;
}

}  // namespace

SnapshotPtr<ParsedSession> ScanCache::State::read_sessions(const std::string& folder) {
  return read_folder<ParsedSession>(*this, sessions, folder, &parse_session_file);
}

SnapshotPtr<ParsedRepo> ScanCache::State::read_repos(const std::string& folder) {
  return read_folder<ParsedRepo>(*this, repos, folder, &parse_repo_file);
}

HomeMemo& ScanCache::State::memo_slot(const std::string& key) { return lru_slot(memos, key, use_clock); }

ScanCache::ScanCache(std::int64_t settle_ms, std::size_t unchecked_from) : state_(std::make_unique<State>()) {
  state_->settle_ns = std::max<std::int64_t>(settle_ms, 0) * 1'000'000;
  state_->unchecked_from = unchecked_from;
}

ScanCache::~ScanCache() = default;

void ScanCache::wait_for_checks() const {
  State& state = *state_;
  const auto checking = [&state](const auto& folders) {
    return std::any_of(state.listing.begin(), state.listing.end(), [&folders](const std::string& folder) {
      const auto at = folders.find(folder);
      return at != folders.end() && at->second.snapshot && !at->second.verified;
    });
  };
  std::unique_lock lock(state.mutex);
  state.listed.wait(lock, [&] { return !checking(state.repos) && !checking(state.sessions); });
}

std::uint64_t ScanCache::files_read() const { return state_->files_read.load(); }

std::uint64_t ScanCache::records_restored() const { return state_->records_restored.load(); }

std::uint64_t ScanCache::results_built() const { return state_->results_built.load(); }

void ScanCache::watch_started(const std::string& folder, std::uint64_t device, std::uint64_t inode) {
  std::lock_guard lock(state_->mutex);
  FolderWatch& watch = state_->watches[folder];
  const FolderId id{device, inode};
  if (watch.watchers > 0 && !(watch.id == id)) watch.conflict = true;
  watch.id = id;
  ++watch.watchers;
  watch.epoch = ++state_->epoch_clock;
  watch.pending.clear();
}

void ScanCache::entry_changed(const std::string& folder, std::string_view name) {
  std::lock_guard lock(state_->mutex);
  auto w = state_->watches.find(folder);
  if (w != state_->watches.end()) w->second.pending.emplace(name);
}

void ScanCache::entries_lost(const std::string& folder) {
  std::lock_guard lock(state_->mutex);
  auto w = state_->watches.find(folder);
  if (w == state_->watches.end()) return;
  w->second.epoch = ++state_->epoch_clock;
  w->second.pending.clear();
}

void ScanCache::watch_ended(const std::string& folder) {
  std::lock_guard lock(state_->mutex);
  auto w = state_->watches.find(folder);
  if (w == state_->watches.end()) return;
  if (--w->second.watchers <= 0) state_->watches.erase(w);
}

ScanCache& process_scan_cache() {
  static ScanCache cache;
  return cache;
}

}  // namespace vl
