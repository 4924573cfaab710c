// The board's notes: the rows of the notes panel, leaving the note editor, and the save of a
// changed list.
//
// The list itself is AppState::note_list (newest first); `notes_dirty` says that it changed
// since notes.json was last written (the store: app/base/notes.h).
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/notes.h"
#include "app/base/state.h"
#include "app/bridge/rows.h"

namespace vl::app {

class BoardWindowHandle;

// The most characters (Unicode scalar values) of a row's preview.
inline constexpr std::size_t kNotePreviewLimit = 120;

// The first line of `text` that is not blank, without its surrounding white space and cut to
// kNotePreviewLimit characters (no ellipsis); empty when every line is blank. Lines end at
// line feeds; a carriage return before one is not part of the line.
std::string note_preview(std::string_view text);

// One row per note, in list order: its id, its preview, and how long ago it was last edited
// (its creation when it has no edit time), in the cards' wording.
std::vector<NoteRow> note_rows(const std::vector<Note>& notes, std::int64_t now_ms);

// The note editor's line under the text: "written 7m ago", or "edited 7m ago" once the note
// changed after it was written, in the current language.
std::string note_meta(const Note& note, std::int64_t now_ms);

// Sets the window's note_rows from the state's list, at the current time.
void build_note_rows(const BoardWindowHandle& window, const AppStateHandle& state);

// When the list changed since the last write: clears the flag, then writes notes.json. A
// failed write is logged to app.log, not retried until the list changes again, and handed
// back; the list is then read again from notes.json, so that the board never shows a note
// that is not on disk.
Status save_notes_if_dirty(const AppStateHandle& state);

// Leaves the note editor: drops the open note when its text is blank, clears open_note_id,
// saves when the list changed and rebuilds the rows. Hands back the save's failure.
Status close_note_editor(const BoardWindowHandle& window, const AppStateHandle& state);

// Makes every time text of the notes again, in the current language and at the current time:
// the rows and the open note's line (after a language switch).
void remake_note_times(const BoardWindowHandle& window, const AppStateHandle& state);

}  // namespace vl::app
