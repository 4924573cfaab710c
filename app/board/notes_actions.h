// What the notes panel, the note editor and the new-note dialog ask of the application:
// showing or hiding the panel, adding a note, opening, editing, leaving and deleting one.
//
// The handlers follow the board's frame (handlers.h): the usage key is counted first where
// one is named, and nothing changes off the user-interface thread or, except for an edit,
// without the window. Every action but an edit writes notes.json before it returns; an edit
// changes the list in memory and saves it kNoteSaveDelay after the last edit in a row, but
// never later than kNoteSaveMaxWait after the first edit not yet saved, so that typing
// without a pause still reaches the disk every second.
// A write that fails (a full disk) shows "Could not save the change: …" as the toast, and
// the rows show the notes of notes.json again (save_notes_if_dirty, notes.h).
//
// User-interface thread only.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "app/bridge/callbacks.h"
#include "core/shared/error.h"

class QTimer;

namespace vl::app {

inline constexpr std::chrono::milliseconds kNoteSaveDelay{600};
inline constexpr std::chrono::milliseconds kNoteSaveMaxWait{1000};

// The single-shot timer that saves the notes after a burst of edits: each restart pushes the
// save back to `delay` after it, but not past `max_wait` after the restart that found no save
// pending; when it fires it saves a changed list and, while the window lives, rebuilds the
// rows. Made on first use, so that a handler set made before the
// application object has no timer yet.
class NoteSaveTimer {
 public:
  explicit NoteSaveTimer(std::chrono::milliseconds delay = kNoteSaveDelay,
                         std::chrono::milliseconds max_wait = kNoteSaveMaxWait);
  ~NoteSaveTimer();
  NoteSaveTimer(const NoteSaveTimer&) = delete;
  NoteSaveTimer& operator=(const NoteSaveTimer&) = delete;

  void restart(const HandlerContext& context);
  bool pending() const;

 private:
  std::chrono::milliseconds delay_;
  std::chrono::milliseconds max_wait_;
  std::chrono::steady_clock::time_point first_unsaved_;  // of the burst the timer waits for
  std::unique_ptr<QTimer> timer_;
  HandlerContext context_;
};

// notes_toggle: counts "notes.show" or "notes.hide" and keeps the choice as the member
// "notes" of quick-board.json (a failed write is ignored).
void toggle_notes_panel(const HandlerContext& context, bool open);

// The toast of a notes file that could not be written, shown as a failure: "Couldn't save the
// note: <message>", or "…: the disk is full" for a write that found no space.
std::string note_failure_text(const Error& error);

// notes_add: a note of `text` goes first in the list and is saved; a blank text adds and
// counts nothing. While the panel is hidden the toast says "Note saved". When the save fails,
// `text` becomes the new-note draft again (compose_text, unless a new one was begun).
void add_note(const HandlerContext& context, const std::string& text);

// notes_open: fills open_note_meta ("written …" or "edited …"), open_note_text and, last,
// open_note_id. An unknown id does nothing.
void open_note(const HandlerContext& context, const std::string& id);

// note_edited: the note takes the clipped text and the time of the edit; `save` restarts.
// An unknown id does nothing. The editor's text is never written back.
void edit_note(const HandlerContext& context, NoteSaveTimer& save, const std::string& id,
               const std::string& text);

// note_close: close_note_editor (notes.h).
void leave_note_editor(const HandlerContext& context);

// notes_delete: every note with `id` goes, the editor is left (which saves) and the toast says
// "Note deleted", also for an id that no note has, once the save went through.
void delete_note(const HandlerContext& context, const std::string& id);

}  // namespace vl::app
