/*
 * Turns the note list into display text and writes changed notes to disk. Code that edits the list
 * marks it dirty; save_notes_if_dirty then takes a snapshot, writes it without holding the state,
 * and falls back to the stored notes when the write fails. Leaving the editor runs in a fixed
 * order: prune a blank note, clear the open identifier, save, rebuild the rows.
 */
#include "app/board/notes.h"

#include <fmt/format.h>

#include "app/base/log.h"
#include "app/base/ui_thread.h"
#include "app/board/cards.h"
#include "app/bridge/board_window_handle.h"
#include "core/shared/i18n.h"
#include "core/shared/js.h"
#include "core/shared/text.h"

#include <algorithm>

namespace vl::app {

namespace {

// The first `limit` characters of `text`.
std::string_view first_chars(std::string_view text, std::size_t limit) {
  std::size_t pos = 0;
  // Advances by whole encoded characters, so the cut does not split one: a limit of 2 on "가나다"
  // stops at byte 6, after two three-byte characters.
  for (std::size_t count = 0; pos < text.size() && count < limit; ++count) pos += decode_utf8(text, pos).length;
  return text.substr(0, pos);
}

}  // namespace

std::string note_preview(std::string_view text) {
  std::size_t start = 0;
  // The last line sets `end` to the text's size, so `start` passes it and the loop ends. For "\n
  // \r\nhi " the first two lines are blank and the third gives "hi".
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view trimmed = unicode_trim(line);
    if (!trimmed.empty()) return to_valid_utf8(first_chars(trimmed, kNotePreviewLimit));
    start = end + 1;
  }
  return {};
}

std::vector<NoteRow> note_rows(const std::vector<Note>& notes, std::int64_t now_ms) {
  std::vector<NoteRow> rows;
  rows.reserve(notes.size());
  for (const Note& note : notes) {
    const std::string& edited = note.updated.empty() ? note.created : note.updated;
    rows.push_back(NoteRow{note.id, note_preview(note.text), relative_time(now_ms, edited)});
  }
  return rows;
}

std::string note_meta(const Note& note, std::int64_t now_ms) {
  if (note.updated.empty() || note.updated == note.created) {
    const std::string ago = relative_time(now_ms, note.created);
    return localize(fmt::format("{} 씀", ago), fmt::format("written {}", ago));
  }
  const std::string ago = relative_time(now_ms, note.updated);
  return localize(fmt::format("{} 고침", ago), fmt::format("edited {}", ago));
}

void build_note_rows(const BoardWindowHandle& window, const AppStateHandle& state) {
  VL_ASSERT_UI_THREAD();
  if (!window.alive()) return;
  std::vector<NoteRow> rows = note_rows(state->borrow()->note_list, static_cast<std::int64_t>(now_ms()));
  // The rows are computed in the statement above, whose borrow has ended by now, so the setter
  // runs without the state held.
  BoardWindowHandle(window).set_note_rows(std::move(rows));
}

Status save_notes_if_dirty(const AppStateHandle& state) {
  VL_ASSERT_UI_THREAD();
  std::string data_home;
  std::vector<Note> notes;
  {
    auto s = state->borrow_mut();
    if (!s->notes_dirty) return {};
    // Cleared before the write, together with the snapshot: a change made after this point sets
    // the flag again and gets its own save.
    s->notes_dirty = false;
    data_home = s->data_home;
    notes = s->note_list;
  }
  Status saved = save_notes(data_home, notes);
  if (!saved) {
    append_app_log(resolve_app_log_path(data_home), "메모를 못 썼다: " + saved.error().message);
    // A note kept only in memory would look saved and be gone after a restart.
    std::vector<Note> on_disk = load_notes(data_home, static_cast<std::int64_t>(now_ms()));
    auto s = state->borrow_mut();
    // A list marked dirty again in the meantime holds newer edits, so it is not overwritten with
    // what was on disk.
    if (!s->notes_dirty) s->note_list = std::move(on_disk);
  }
  return saved;
}

Status close_note_editor(const BoardWindowHandle& window, const AppStateHandle& state) {
  VL_ASSERT_UI_THREAD();
  BoardWindowHandle board(window);
  const std::string id = board.get_open_note_id();
  if (!id.empty()) {
    auto s = state->borrow_mut();
    // Only the open note is a candidate; other blank notes stay. The block ends the borrow before
    // save_notes_if_dirty takes its own.
    const auto blank = [&id](const Note& note) { return note.id == id && unicode_trim(note.text).empty(); };
    const auto removed = std::erase_if(s->note_list, blank);
    if (removed > 0) s->notes_dirty = true;
  }
  board.set_open_note_id("");
  Status saved = save_notes_if_dirty(state);
  build_note_rows(window, state);
  return saved;
}

void remake_note_times(const BoardWindowHandle& window, const AppStateHandle& state) {
  VL_ASSERT_UI_THREAD();
  if (!window.alive()) return;
  build_note_rows(window, state);
  BoardWindowHandle handle(window);
  const std::string open = handle.get_open_note_id();
  if (open.empty()) return;
  std::string meta;
  {
    auto s = state->borrow();
    auto it = std::find_if(s->note_list.begin(), s->note_list.end(), [&open](const Note& n) { return n.id == open; });
    // If the open note is no longer in the list, the editor's line is left unchanged.
    if (it == s->note_list.end()) return;
    meta = note_meta(*it, static_cast<std::int64_t>(now_ms()));
  }
  handle.set_open_note_meta(meta);
}

}  // namespace vl::app
