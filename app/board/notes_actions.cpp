/*
 * Handles what the user does with notes on the board: adding, opening, editing, deleting, and
 * showing or hiding the panel. Each change goes into the shared list first and marks it dirty.
 * Adding, deleting and leaving the editor save at once, while typing goes through NoteSaveTimer,
 * which groups edits into one delayed write. A failed save is reported with a toast.
 */
#include "app/board/notes_actions.h"

#include <QTimer>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "app/base/continuation.h"
#include "app/board/banner.h"
#include "app/board/cards.h"
#include "app/board/handlers.h"
#include "app/board/notes.h"
#include "app/shell/usage.h"
#include "app/shell/usage_keys.h"
#include "core/agent/quick.h"
#include "core/shared/i18n.h"
#include "core/shared/js.h"

namespace vl::app {

namespace {

bool on_ui_thread(const HandlerContext& context) { return std::this_thread::get_id() == context.ui_thread; }

}  // namespace

std::string note_failure_text(const Error& error) {
  // The error code is compared with errno values only for Io errors; a full disk and an exhausted
  // quota get the same plain message.
  if (error.kind == ErrorKind::Io && (error.code == ENOSPC || error.code == EDQUOT))
    return localize("메모를 저장하지 못했습니다: 디스크가 가득 찼습니다", "Couldn't save the note: the disk is full");
  return localize(fmt::format("메모를 저장하지 못했습니다: {}", error.message),
                  fmt::format("Couldn't save the note: {}", error.message));
}

NoteSaveTimer::NoteSaveTimer(std::chrono::milliseconds delay, std::chrono::milliseconds max_wait)
    : delay_(delay), max_wait_(max_wait) {}
NoteSaveTimer::~NoteSaveTimer() = default;

void NoteSaveTimer::restart(const HandlerContext& context) {
  // The timeout handler is connected once and reads this member, so storing the latest context
  // here is what keeps it current.
  context_ = context;
  if (!timer_) {
    timer_ = std::make_unique<QTimer>();
    timer_->setSingleShot(true);
    // The handler captures `this`, so the object must stay at the same address while its timer
    // exists. It saves first and checks can_act afterwards, so the notes are written even when the
    // board can no longer be updated.
    QObject::connect(timer_.get(), &QTimer::timeout, [this] {
      Status saved = save_notes_if_dirty(context_.state);
      if (!can_act(context_)) return;
      build_note_rows(context_.window, context_.state);
      if (!saved) show_failure_toast(context_, note_failure_text(saved.error()));
    });
  }
  const auto now = std::chrono::steady_clock::now();
  // An idle timer means the earlier edits have had their save, so this edit opens a new waiting
  // period. Later edits keep the original start.
  if (!timer_->isActive()) first_unsaved_ = now;
  // The editor sends an edit per key: without the bound, steady typing would keep every
  // word of it in memory only.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(first_unsaved_ + max_wait_ - now);
  // With a delay of 500 ms and a bound of 3,000 ms, an edit 1,000 ms after the first waits 500 ms,
  // one at 2,800 ms waits 200 ms, and a passed bound gives 0.
  timer_->start(std::clamp(left, std::chrono::milliseconds(0), delay_));
}

bool NoteSaveTimer::pending() const { return timer_ && timer_->isActive(); }

void toggle_notes_panel(const HandlerContext& context, bool open) {
  count_usage(context, open ? "notes.show" : "notes.hide");
  Json quick_board;
  {
    auto s = context.state->borrow_mut();
    s->quick_board["notes"] = open;
    // A copy is taken so that the file is written after the borrow has ended.
    quick_board = s->quick_board;
  }
  (void)write_quick_board_state(quick_board, context.data_home);
}

void add_note(const HandlerContext& context, const std::string& text) {
  if (!can_act(context)) return;
  auto note = new_note(text, static_cast<std::int64_t>(now_ms()));
  if (!note) return;
  count_usage(context, "notes.add");
  {
    auto s = context.state->borrow_mut();
    // The list is kept newest first, so a new note goes to the front.
    s->note_list.insert(s->note_list.begin(), std::move(*note));
    s->notes_dirty = true;
  }
  Status saved = save_notes_if_dirty(context.state);
  build_note_rows(context.window, context.state);
  if (!saved) {
    show_failure_toast(context, note_failure_text(saved.error()));
    // The dialog empties its field once it has handed the text over: the text comes back as
    // the draft after that, so that nothing typed is lost with the failed save.
    defer(std::chrono::milliseconds(0), [window = context.window, text] {
      if (!window.alive()) return;
      BoardWindowHandle board(window);
      // The draft is put back only into an empty field, so text typed since then is not
      // overwritten.
      if (board.get_compose_text().empty()) board.set_compose_text(text);
    });
  } else if (!BoardWindowHandle(context.window).get_notes_shown()) {
    show_toast(context, localize("메모를 저장했습니다", "Note saved"));
  }
}

void open_note(const HandlerContext& context, const std::string& id) {
  if (!can_act(context)) return;
  std::optional<Note> note;
  {
    auto s = context.state->borrow();
    auto it = std::find_if(s->note_list.begin(), s->note_list.end(), [&id](const Note& n) { return n.id == id; });
    if (it == s->note_list.end()) return;
    // Copied so that the borrow ends before the window's setters run.
    note = *it;
  }
  count_usage(context, "notes.open");
  const std::string meta = note_meta(*note, static_cast<std::int64_t>(now_ms()));
  BoardWindowHandle window(context.window);
  window.set_open_note_meta(meta);
  window.set_open_note_text(note->text);
  // Set last, so the line and the text are already in place when the identifier names the note.
  window.set_open_note_id(id);
}

void edit_note(const HandlerContext& context, NoteSaveTimer& save, const std::string& id,
               const std::string& text) {
  if (!on_ui_thread(context)) return;
  {
    auto s = context.state->borrow_mut();
    auto it = std::find_if(s->note_list.begin(), s->note_list.end(), [&id](const Note& n) { return n.id == id; });
    // An edit for a note that has been deleted is dropped and does not start the timer.
    if (it == s->note_list.end()) return;
    it->text = clip_note_text(text);
    it->updated = format_iso_ms(static_cast<std::int64_t>(now_ms()));
    s->notes_dirty = true;
  }
  save.restart(context);
}

void leave_note_editor(const HandlerContext& context) {
  if (!can_act(context)) return;
  if (Status saved = close_note_editor(context.window, context.state); !saved) {
    show_failure_toast(context, note_failure_text(saved.error()));
  }
}

void delete_note(const HandlerContext& context, const std::string& id) {
  count_usage(context, "notes.delete");
  if (!can_act(context)) return;
  {
    auto s = context.state->borrow_mut();
    std::erase_if(s->note_list, [&id](const Note& n) { return n.id == id; });
    // Marking the list dirty makes close_note_editor write it. If that write fails, the list is
    // read again from disk, so the deleted note can reappear beside the failure toast.
    s->notes_dirty = true;
  }
  Status saved = close_note_editor(context.window, context.state);
  if (saved)
    show_toast(context, localize("메모를 지웠습니다", "Note deleted"));
  else
    show_failure_toast(context, note_failure_text(saved.error()));
}

}  // namespace vl::app
