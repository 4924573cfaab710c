// The notes store: the board's short notes in notes.json in the data folder.
//
// notes.json is a JSON array of objects, one per note in display order (newest first):
// "id", "text", "created", "updated" (all strings), followed by any members this
// application does not know, kept in their order. It is written with two-space indentation
// and a final line feed, through a temporary sibling and a rename (mode 0600).
//
// A notes.json that is present but cannot be used (not UTF-8 text, not JSON, or not an
// array) is never replaced: loading sets it aside as "notes.json.broken-<ms>", and a save
// finds such a file still in place (the move failed) and refuses to write over it. A missing
// notes.json imports, once, the earlier single-file notes.md as one note (moved to
// notes.md.imported after the import was saved).
//
// User-interface thread, except where said; nothing keeps state but the id counter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/shared/error.h"
#include "core/shared/json.h"

namespace vl::app {

// One note.
struct Note {
  std::string id;       // creation ms in lower-case hex, then a 3-digit hex counter
  std::string text;     // at most kNoteTextLimit characters, no line break at either end
  std::string created;  // ISO time with milliseconds, or empty
  std::string updated;  // ISO time of the last edit, or empty
  Json extra = Json::object();  // members of the stored object that are not the four above

  bool operator==(const Note&) const = default;
};

// The most characters (Unicode scalar values) that a note keeps.
inline constexpr std::size_t kNoteTextLimit = 20'000;

// The path of notes.json in `data_home`.
std::string notes_path(const std::string& data_home);

// One item of the stored array as a note: an object with text members "id" and "text";
// "created" and "updated" are taken when they are texts (else empty). None for anything else.
std::optional<Note> parse_note(const Json& item);

// The notes of `data_home`, in file order, skipping items that are not notes. Never fails:
// see the header comment for damaged files and the notes.md import; `now_ms` names a set-aside
// file and dates an imported note.
std::vector<Note> load_notes(const std::string& data_home, std::int64_t now_ms);

// Writes `notes` as notes.json (creating the data folder). Fails, writing nothing, when the
// folder cannot be made, the present notes.json is not a readable array (see above), or a
// write step fails; the previous file is then left as it was.
Status save_notes(const std::string& data_home, const std::vector<Note>& notes);

// The first kNoteTextLimit characters of `text` (an ill-formed byte sequence counts as one
// character and comes out as U+FFFD), then line feeds and carriage returns removed from both
// ends. Any thread.
std::string clip_note_text(std::string_view text);

// A new note of the clipped `text`, created and updated at `now_ms`; none when the clipped text
// is blank (only Unicode white space), which leaves the counter alone. The counter is one
// atomic process-wide 12-bit value, so ids made in one millisecond differ. Any thread.
std::optional<Note> new_note(std::string_view text, std::int64_t now_ms);

}  // namespace vl::app
