/*
 * Keeps a list of notes as a JSON array in the data folder, converting between the file and Note
 * values. Loading either reads that array or, when there is no usable text, turns an older
 * Markdown file into a single first note and saves it. A damaged file is renamed on load, and
 * saving refuses to replace anything that does not parse as an array, so the load has to come
 * first for a damaged file to be written afresh.
 */
#include "app/base/notes.h"

#include <cerrno>
#include <cstdio>

#include <atomic>
#include <fmt/format.h>

#include "core/shared/fs.h"
#include "core/shared/js.h"
#include "core/shared/text.h"

namespace vl::app {

namespace {

std::atomic<std::uint32_t> note_counter{0};

// The stored array, when `text` is UTF-8 holding one.
std::optional<Json> stored_array(const std::string& text) {
  if (!is_valid_utf8(text)) return std::nullopt;
  auto parsed = parse_json(text, DuplicateKeys::LastWins);
  if (!parsed || !parsed->is_array()) return std::nullopt;
  return std::move(*parsed);
}

// Moves a damaged notes.json aside, so that nothing is lost and the next save can write afresh.
// A folder at the path is left where it is. Failures are ignored.
void set_aside(const std::string& path, std::int64_t now_ms) {
  auto status = link_status(path);
  if (!status || status->kind == FileKind::Directory) return;
  (void)std::rename(path.c_str(), fmt::format("{}.broken-{}", path, now_ms).c_str());
}

std::string serialise(const std::vector<Note>& notes) {
  Json list = Json::array();
  for (const Note& note : notes) {
    Json item = Json::object();
    item["id"] = note.id;
    item["text"] = note.text;
    item["created"] = note.created;
    item["updated"] = note.updated;
    append_unknown(item, note.extra);
    list.push_back(std::move(item));
  }
  return stringify_pretty(list) + "\n";
}

}  // namespace

std::string notes_path(const std::string& data_home) { return join_path(data_home, "notes.json"); }

std::optional<Note> parse_note(const Json& item) {
  if (!item.is_object()) return std::nullopt;
  auto id = json_opt_text(item, "id");
  auto text = json_opt_text(item, "text");
  if (!id || !text) return std::nullopt;
  Note note{*id, *text, json_text(item, "created"), json_text(item, "updated")};
  // Keys this code does not know are kept in `extra`, and serialise hands them back, so a load
  // followed by a save does not strip them.
  for (auto it = item.begin(); it != item.end(); ++it) {
    const std::string& key = it.key();
    if (key != "id" && key != "text" && key != "created" && key != "updated") note.extra[key] = it.value();
  }
  return note;
}

std::vector<Note> load_notes(const std::string& data_home, std::int64_t now_ms) {
  std::vector<Note> notes;
  const std::string path = notes_path(data_home);
  if (auto text = try_read_file(path)) {
    if (auto list = stored_array(*text)) {
      for (const Json& item : *list) {
        if (auto note = parse_note(item)) notes.push_back(std::move(*note));
      }
      return notes;
    }
    set_aside(path, now_ms);
    // Readable text that is not an array ends here with no notes; bytes that are not UTF-8 go on
    // to the import below, as a missing file does.
    if (is_valid_utf8(*text)) return notes;  // damaged JSON: start empty
  } else if (file_status(path)) {
    set_aside(path, now_ms);  // present but unreadable: as "not text" below
  }

  // No usable notes.json: import the earlier notes.md once.
  const std::string legacy = join_path(data_home, "notes.md");
  auto markdown = try_read_file(legacy);
  if (!markdown || !is_valid_utf8(*markdown)) return notes;
  auto note = new_note(*markdown, now_ms);
  if (!note) return notes;
  notes.push_back(std::move(*note));
  // The old file is renamed only after the save succeeded. If it fails, notes.md stays for the
  // next load to import again, and the caller still gets the note.
  if (save_notes(data_home, notes)) (void)std::rename(legacy.c_str(), (legacy + ".imported").c_str());
  return notes;
}

Status save_notes(const std::string& data_home, const std::vector<Note>& notes) {
  if (Status made = ensure_dir(data_home); !made) return made;
  const std::string path = notes_path(data_home);
  // A missing file passes straight to the write. One that is present must be readable and hold an
  // array, or its content would be lost to the replacement.
  if (file_status(path)) {
    auto present = try_read_file(path);
    if (!present || !stored_array(*present)) {
      return fail(ErrorKind::Io, fmt::format("{} is not a notes list; left as it is", path));
    }
  }
  return write_file_atomic(path, serialise(notes), 0600);
}

std::string clip_note_text(std::string_view text) {
  std::string clipped;
  std::size_t pos = 0;
  // The limit counts characters, not bytes: each turn appends one character and moves `pos` past
  // the bytes it took from the input.
  for (std::size_t count = 0; pos < text.size() && count < kNoteTextLimit; ++count) {
    pos += append_valid_utf8_char(clipped, text, pos);
  }
  // Line breaks are stripped after the cut, so one left at the end by the limit goes too. Spaces
  // stay: "\n  a\n" becomes "  a".
  std::string_view view = clipped;
  while (!view.empty() && (view.front() == '\n' || view.front() == '\r')) view.remove_prefix(1);
  while (!view.empty() && (view.back() == '\n' || view.back() == '\r')) view.remove_suffix(1);
  return std::string(view);
}

std::optional<Note> new_note(std::string_view text, std::int64_t now_ms) {
  std::string clipped = clip_note_text(text);
  // The trimmed copy only decides whether the note is blank; the stored text keeps its outer
  // spaces.
  if (unicode_trim(clipped).empty()) return std::nullopt;
  // The remainder, 0 to 4095, fits the three hex digits of the id and tells apart notes made in
  // the same millisecond. With now_ms 1000 and counter 5 the id is "3e8005".
  const std::uint32_t counter = note_counter.fetch_add(1) % 4096;
  const std::string at = format_iso_ms(now_ms);
  return Note{fmt::format("{:x}{:03x}", now_ms, counter), std::move(clipped), at, at};
}

}  // namespace vl::app
