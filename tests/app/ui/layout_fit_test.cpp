// test-label: ui
// test-links: vl-app vl-ui vl-uiplugin Qt6::Quick Qt6::QuickTest Qt6::Test
// Every view fits: the real root window with the faces the application names, in each of the
// five languages and a matrix of board states (extras pill, update offer, server mode, pinned,
// notes hidden, 1, 7 and 20 cards, long names, the banner, the views and popovers that a
// developer can open by name). For each state the visible item tree is walked; a state fails
// when a visible control (a pointing-hand touch area or a text input) lies outside the window
// or overlaps another control of its layer, when a text is drawn outside the box or clip that
// holds it, under a control that is not its own or over another text, when a text that must
// read whole is elided, or when QML reports a binding loop while the state is laid out.
#include "app/board/banner.h"
#include "app/board/history_view.h"
#include "app/board/labels.h"
#include "app/board/language.h"
#include "app/board/link_actions.h"
#include "app/board/notes.h"
#include "app/board/settings_view.h"
#include "app/runtime/snapshot.h"
#include "app/ui/globals/ui_labels.h"
#include "tests/app/board/board_fixture.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using vl::Lang;
using vl::app::BoardWindowHandle;

// ---- the walk ----------------------------------------------------------------------------

struct Seen {
  QQuickItem* item = nullptr;
  QRectF rect;     // in window coordinates
  QRectF clip;     // the part not cut by a clipping ancestor
  int layer = 0;   // index into the popup layers met on the way down (0: the window's own)
  QQuickItem* layer_item = nullptr;
};

// Components that lie over the board on purpose: what they cover is out of reach while they
// are open, so their controls are only compared among themselves.
bool is_popup(const QQuickItem* item) {
  static const std::vector<std::string> kinds = {
      "CardMenu", "SessionsPopover", "TestPagesPopover", "MoreLinksPopover", "ExtrasPopover",
      "DropdownPopup", "SettingsView", "LinksEditor", "ComposeDialog", "DialogScrim",
      "TooltipBubble", "TimelineView", "HoverTipBubble"};
  const std::string name = item->metaObject()->className();
  for (const std::string& kind : kinds) {
    if (name.starts_with(kind + "_QML")) return true;
  }
  return false;
}

std::string type_of(const QQuickItem* item) {
  std::string name = item->metaObject()->className();
  if (const auto at = name.find("_QML"); at != std::string::npos) name.resize(at);
  return name;
}

// What a failure names: the object name, the text, the type and the first named ancestor.
std::string describe(const QQuickItem* item) {
  std::string out = type_of(item);
  if (!item->objectName().isEmpty()) out += " '" + item->objectName().toStdString() + "'";
  const QVariant text = item->property("text");
  if (text.isValid() && !text.toString().isEmpty()) out += " \"" + text.toString().left(60).toStdString() + "\"";
  for (const QQuickItem* up = item->parentItem(); up != nullptr; up = up->parentItem()) {
    if (!up->objectName().isEmpty()) {
      out += " in " + type_of(up) + " '" + up->objectName().toStdString() + "'";
      break;
    }
  }
  return out;
}

std::string rect_text(const QRectF& r) {
  return fmt::format("({:.1f},{:.1f} {:.1f}×{:.1f})", r.x(), r.y(), r.width(), r.height());
}

bool is_flickable(const QQuickItem* item) { return item->inherits("QQuickFlickable"); }

bool is_control(const QQuickItem* item) {
  if (!item->isEnabled()) return false;
  if (item->inherits("QQuickMouseArea")) return item->cursor().shape() == Qt::PointingHandCursor;
  if (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) return !item->property("readOnly").toBool();
  return false;
}

bool is_ancestor(const QQuickItem* up, const QQuickItem* item) {
  for (const QQuickItem* at = item; at != nullptr; at = at->parentItem()) {
    if (at == up) return true;
  }
  return false;
}

// A drawn box: a rectangle with a visible fill or border and rounded corners (a card, a
// button face, a pill, a banner).
bool is_box(const QQuickItem* item) {
  if (!item->inherits("QQuickRectangle")) return false;
  if (item->property("radius").toReal() <= 0) return false;
  const QColor fill = item->property("color").value<QColor>();
  QObject* border = item->property("border").value<QObject*>();
  const bool bordered = border != nullptr && border->property("width").toReal() > 0 &&
                        border->property("color").value<QColor>().alpha() > 0;
  return fill.alpha() > 0 || bordered;
}

// A scrolling area that holds more than it shows and says so: its scroll bar is shown, on the
// area or just beside it (a bar laid in the margin is its parent's child).
bool scrolls_with_cue(const QQuickItem* area) {
  const qreal content = area->property("contentHeight").toReal();
  if (content <= area->height() + 0.5) return false;
  const auto shown_cue = [area](const QQuickItem* child) {
    return type_of(child) == "ScrollCue" && child->isVisible() &&
           child->property("flickable").value<QObject*>() == area;
  };
  const auto children = area->childItems();
  if (std::any_of(children.begin(), children.end(), shown_cue)) return true;
  if (area->parentItem() == nullptr) return false;
  const auto siblings = area->parentItem()->childItems();
  return std::any_of(siblings.begin(), siblings.end(), shown_cue);
}

struct Walk {
  std::vector<Seen> controls;
  std::vector<Seen> texts;
  std::vector<const QQuickItem*> boxes_of_texts;  // per text: its nearest box, or none
  std::vector<QRectF> hard_clips;                 // per text: the clip of its non-scrolling clippers
  std::vector<QRectF> soft_clips;                 // per text: the clip of its scrolling clippers
  std::vector<const QQuickItem*> scrollers;       // per text: its nearest clipping scroll area, or none
  std::vector<QQuickItem*> layers{nullptr};
  std::vector<const QQuickItem*> flickables;

  void visit(QQuickItem* item, QRectF clip, QRectF hard, QRectF soft, const QQuickItem* scroller, int layer,
             const QQuickItem* box) {
    if (!item->isVisible() || item->opacity() <= 0.01) return;
    const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    if (is_popup(item)) {
      layers.push_back(item);
      layer = static_cast<int>(layers.size()) - 1;
    }
    if (item->clip()) {
      clip = clip.intersected(rect);
      if (is_flickable(item)) {
        soft = soft.intersected(rect);
        scroller = item;
      } else {
        hard = hard.intersected(rect);
      }
    }
    if (is_flickable(item)) flickables.push_back(item);
    if (is_control(item)) controls.push_back({item, rect, clip.intersected(rect), layer, layers[layer]});
    if (item->inherits("QQuickText") && !item->property("text").toString().isEmpty()) {
      const QRectF drawn = item->mapRectToScene(item->boundingRect());
      texts.push_back({item, drawn, clip.intersected(drawn), layer, layers[layer]});
      boxes_of_texts.push_back(box);
      hard_clips.push_back(hard);
      soft_clips.push_back(soft);
      scrollers.push_back(scroller);
    }
    if (is_box(item)) box = item;
    for (QQuickItem* child : item->childItems()) visit(child, clip, hard, soft, scroller, layer, box);
  }
};

// Texts that may give way: what the user wrote or the machine found, of any length (names,
// paths, tasks, addresses, notes), and the header texts that make room for the tool box.
// Every other text must read whole; the status pill and the more-sessions chip in English.
bool may_elide(const QQuickItem* text, Lang lang) {
  static const std::set<std::string> kinds = {
      "TestPageRow",   "ExtrasSessionRow",  "TestPagesChip",   "SuggestionCardTextSlot", "TestPageUrlText",
      "ShelfRow",      "MoreLinksRow",      "SessionPopoverRow", "TimelineEntryRow",     "TimelineStripItem",
      "NoteListRow",   "NoteEditor",        "ShortcutAppRow",  "AutoLinkRow",            "CustomLinkRow",
      "TextFieldPlaceholder", "CardTag",    "ExtrasButton",    "ListedFolderRow",        "DataRow"};
  static const std::set<std::string> names = {
      "title_row",  "task_line", "suggestion_name", "suggestion_path", "suggestion_detail", "TimelineTitle",
      "machine_text", "working_text", "common_heading", "agent", "shelf_scroll"};
  if (lang != Lang::En) {
    for (const QQuickItem* at = text; at != nullptr; at = at->parentItem()) {
      const std::string kind = type_of(at);
      if (kind == "StatusBadge" || kind == "MoreSessionsChip") return true;
    }
  }
  // Texts of a given name inside a given component: the links editor's title (the project's
  // name and "Links") gives way to the close button beside it.
  static const std::set<std::pair<std::string, std::string>> named_in = {{"LinksEditor", "title"}};
  for (const QQuickItem* at = text->parentItem(); at != nullptr; at = at->parentItem()) {
    if (named_in.contains({type_of(at), text->objectName().toStdString()})) return true;
  }
  for (const QQuickItem* at = text; at != nullptr; at = at->parentItem()) {
    if (kinds.contains(type_of(at)) || names.contains(at->objectName().toStdString())) return true;
  }
  return false;
}

std::vector<std::string> faults_of(QQuickWindow* window, Lang lang) {
  Walk walk;
  const QRectF whole(0, 0, window->width(), window->height());
  walk.visit(window->contentItem(), whole, whole, whole, nullptr, 0, nullptr);
  std::vector<std::string> faults;
  constexpr qreal kSlack = 1.0;
  const auto inside = [](const QRectF& inner, const QRectF& outer, qreal slack) {
    return inner.left() >= outer.left() - slack && inner.top() >= outer.top() - slack &&
           inner.right() <= outer.right() + slack && inner.bottom() <= outer.bottom() + slack;
  };
  const auto overlap = [](const QRectF& a, const QRectF& b) {
    const QRectF both = a.intersected(b);
    return both.width() > 1.5 && both.height() > 1.5;
  };
  // A control on a lower layer that a popup lies over is out of reach, not overlapped.
  const auto covered = [&](const Seen& s) {
    for (std::size_t l = static_cast<std::size_t>(s.layer) + 1; l < walk.layers.size(); ++l) {
      const QQuickItem* up = walk.layers[l];
      if (is_ancestor(up, s.item)) continue;
      if (up->mapRectToScene(QRectF(0, 0, up->width(), up->height())).intersects(s.clip)) return true;
    }
    return false;
  };

  // No state scrolls a list: a list that is not at its start has moved by itself (a header
  // that grew, content that changed under it), and its first lines are cut off unseen.
  for (const QQuickItem* f : walk.flickables) {
    if (!f->property("atYBeginning").toBool()) {
      faults.push_back(fmt::format("scrolled by itself: {} at {:.1f}, its start at {:.1f}", describe(f),
                                   f->property("contentY").toReal(), f->property("originY").toReal()));
    }
  }
  for (const Seen& c : walk.controls) {
    if (c.clip.isEmpty()) continue;  // scrolled out of sight
    if (!inside(c.clip, whole, kSlack)) {
      faults.push_back("control outside the window: " + describe(c.item) + " " + rect_text(c.rect));
    }
  }
  for (std::size_t i = 0; i < walk.controls.size(); ++i) {
    const Seen& a = walk.controls[i];
    if (a.clip.isEmpty() || covered(a)) continue;
    for (std::size_t j = i + 1; j < walk.controls.size(); ++j) {
      const Seen& b = walk.controls[j];
      if (b.clip.isEmpty() || b.layer != a.layer || covered(b)) continue;
      if (is_ancestor(a.item, b.item) || is_ancestor(b.item, a.item)) continue;
      if (is_ancestor(a.item->parentItem(), b.item) || is_ancestor(b.item->parentItem(), a.item)) continue;
      if (overlap(a.clip, b.clip)) {
        faults.push_back("controls overlap: " + describe(a.item) + " " + rect_text(a.clip) + " and " +
                         describe(b.item) + " " + rect_text(b.clip));
      }
    }
  }
  for (std::size_t i = 0; i < walk.texts.size(); ++i) {
    const Seen& t = walk.texts[i];
    if (t.clip.isEmpty()) continue;
    const QRectF hard = walk.hard_clips[i];
    // A text that only a scrolling area's own clip cuts is fine while that area can scroll and
    // shows its scroll bar, so the rest is in reach; what it shows must still be in the window.
    // Such an area scrolls up and down only: what it cuts at its sides is out of reach.
    const QQuickItem* scroller = walk.scrollers[i];
    const QRectF soft = walk.soft_clips[i];
    const bool scrolled_off = scroller != nullptr && scrolls_with_cue(scroller) &&
                              inside(t.rect.intersected(soft), hard, kSlack) &&
                              t.rect.left() >= soft.left() - kSlack && t.rect.right() <= soft.right() + kSlack;
    if (!inside(t.rect, hard.intersected(soft), kSlack) && !scrolled_off) {
      faults.push_back("text cut by its clip or the window: " + describe(t.item) + " " + rect_text(t.rect) +
                       " clip " + rect_text(hard.intersected(soft).intersected(whole)));
    } else if (const QQuickItem* box = walk.boxes_of_texts[i]; box != nullptr) {
      const QRectF frame = box->mapRectToScene(QRectF(0, 0, box->width(), box->height()));
      // What a scrolling list inside the box cuts off is not drawn.
      if (!inside(t.clip, frame, kSlack) && frame.intersects(t.rect)) {
        faults.push_back("text crosses its box: " + describe(t.item) + " " + rect_text(t.rect) + " box " +
                         describe(box) + " " + rect_text(frame));
      }
    }
    // A text under an open panel or its scrim is not read there; it is checked where it shows.
    if (covered(t)) continue;
    if (t.item->property("truncated").toBool() && !may_elide(t.item, lang)) {
      faults.push_back("text elided: " + describe(t.item) + " " + rect_text(t.rect));
    }
    for (const Seen& c : walk.controls) {
      if (c.clip.isEmpty() || c.layer != t.layer || covered(c)) continue;
      if (is_ancestor(c.item->parentItem(), t.item)) continue;
      if (overlap(t.clip, c.clip)) {
        faults.push_back("text under a control: " + describe(t.item) + " " + rect_text(t.clip) + " under " +
                         describe(c.item) + " " + rect_text(c.clip));
      }
    }
  }
  // Two texts of one layer drawn over each other (a title that runs into its row's value);
  // texts of one scrolling area are compared where they lie, in sight or not.
  for (std::size_t i = 0; i < walk.texts.size(); ++i) {
    const Seen& t = walk.texts[i];
    for (std::size_t j = i + 1; j < walk.texts.size(); ++j) {
      const Seen& u = walk.texts[j];
      if (u.layer != t.layer || is_ancestor(t.item, u.item) || is_ancestor(u.item, t.item)) continue;
      const bool scrolled_together = walk.scrollers[i] != nullptr && walk.scrollers[i] == walk.scrollers[j];
      const QRectF a = scrolled_together ? t.rect.intersected(walk.hard_clips[i]) : t.clip;
      const QRectF b = scrolled_together ? u.rect.intersected(walk.hard_clips[j]) : u.clip;
      if (a.isEmpty() || b.isEmpty() || (!scrolled_together && (covered(t) || covered(u)))) continue;
      if (overlap(a, b)) {
        faults.push_back("texts overprint: " + describe(t.item) + " " + rect_text(a) + " and " + describe(u.item) +
                         " " + rect_text(b));
      }
    }
  }
  return faults;
}

std::string lang_name(Lang lang) {
  switch (lang) {
    case Lang::Ko: return "ko";
    case Lang::En: return "en";
    case Lang::Ja: return "ja";
    case Lang::De: return "de";
    case Lang::Fr: return "fr";
    default: return "?";
  }
}

// ---- the states --------------------------------------------------------------------------

const std::string kLongName = "customer-onboarding-analytics-dashboard-v2";

struct LayoutCase;

// One state per test, so that ctest runs the states side by side; the five languages are
// walked in turn on one window.
class LayoutFitTest : public vl::test::BoardWindowTest, public ::testing::WithParamInterface<LayoutCase> {
 public:
  void SetUp() override {
    BoardWindowTest::SetUp();
    data_ = std::make_unique<vl::test::BoardData>();
    state_ = data_->state();
    // No shortcut row: the desktop's defaults would fill it from this machine's applications
    // on a job, at some moment of the walk, and the window is shortest without it.
    state_->borrow_mut()->app_settings.dock = std::vector<std::string>{};
  }

  // `count` registered projects, the first few with sessions in the states a card shows:
  // waiting (with a second waiting session for the more-sessions chip), running, open.
  void make_projects(int count, bool long_names) {
    vl::test::BoardData& data = *data_;
    std::vector<std::string> roots;
    for (int i = 0; i < count; ++i) {
      const std::string name = long_names && i % 2 == 0 ? fmt::format("{}-{}", kLongName, i) : fmt::format("shop-{}", i);
      roots.push_back(data.folder(name));
      data.repo({.root = roots.back()});
    }
    data.order(roots);
    const auto session = [&](int at, std::string id, std::string status, std::optional<std::string> activity,
                             std::string task, std::string tool) {
      if (at >= count) return;
      data.session({.id = std::move(id), .root = roots[static_cast<std::size_t>(at)], .status = std::move(status),
                    .seen_ago_ms = 5'000, .tool = std::move(tool), .task = std::move(task), .activity = activity});
    };
    session(0, "w1", "waiting", std::nullopt, "Fix the total in the cart when a coupon is applied", "claude_vscode");
    session(0, "w2", "waiting", std::nullopt, "Write the release notes", "claude_vscode");
    session(1, "r1", "running", "edit", "Rename the settings keys", "codex");
    session(2, "r2", "running", "test", "Run the checkout tests", "claude_vscode");
    session(3, "o1", "open", std::nullopt, "", "gemini");
    // Sessions in folders off the board: the "more live" pill.
    for (int i = 0; i < 6; ++i) {
      const std::string root = data.folder(fmt::format("side-project-{}", i));
      data.repo({.root = root, .registered = false});
      data.session({.id = fmt::format("x{}", i), .root = root, .status = i % 3 == 0 ? "waiting" : "running",
                    .seen_ago_ms = 3'000});
    }
    roots_ = roots;
  }

  void refresh() { (void)vl::app::refresh_board(window_, state_, env(*data_)); }

  void apply_language(Lang lang) {
    vl::set_current_lang(lang);
    window_.set_font_family(vl::app::installed_font_family(vl::app::font_family_for(lang)));
    vl::app::apply_ui_texts(window_);
  }

  vl::app::UiContext context() {
    vl::app::UiContext c;
    c.ui_thread = std::this_thread::get_id();
    c.root_window = window_;
    c.app_state = state_;
    return c;
  }

  // Shows the window and lets every layout settle.
  void settle() {
    QQuickWindow* w = window_.window();
    if (!w->isVisible()) {
      window_.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 30000));
    }
    QCoreApplication::processEvents();
    ASSERT_TRUE(QQuickTest::qWaitForPolish(w, 30000));
  }

  std::unique_ptr<vl::test::BoardData> data_;
  vl::app::AppStateHandle state_;
  std::vector<std::string> roots_;
};

struct LayoutCase {
  std::string name;
  int cards = 7;
  bool long_names = false;
  std::function<void(LayoutFitTest&, BoardWindowHandle&)> apply;
};

// Names the state in ctest's list and in a failure.
void PrintTo(const LayoutCase& lc, std::ostream* out) { *out << lc.name; }

using Self = LayoutFitTest;

std::function<void(Self&, BoardWindowHandle&)> dev(std::string view) {
  return [view](Self& t, BoardWindowHandle&) { (void)vl::app::prepare_dev_view(t.context(), view); };
}

std::vector<LayoutCase> layout_cases() {
  return {
      {"board, notes shown", 7, false, [](Self&, BoardWindowHandle&) {}},
      {"board, one card, notes hidden", 1, false, [](Self&, BoardWindowHandle& w) { w.set_notes_shown(false); }},
      {"header: update offer and extras, pinned, notes hidden", 7, false,
       [](Self& t, BoardWindowHandle& w) {
         (void)vl::app::prepare_dev_view(t.context(), "update");
         w.set_notes_shown(false);
         w.set_board_pinned(true);
       }},
      {"header: update offer, extras, pinned, notes shown", 7, true,
       [](Self& t, BoardWindowHandle& w) {
         (void)vl::app::prepare_dev_view(t.context(), "update");
         w.set_board_pinned(true);
       }},
      {"header: a toast beside the extras pill", 7, true,
       [](Self&, BoardWindowHandle& w) {
         w.set_notes_shown(false);
         w.set_toast(vl::localize(kLongName + " 을(를) 넣었습니다", "Added " + kLongName));
       }},
      {"arrange mode, 20 cards, pinned", 20, false,
       [](Self& t, BoardWindowHandle& w) {
         w.set_board_pinned(true);
         w.set_notes_shown(false);
         w.set_arrange_mode(true);
         t.refresh();
       }},
      {"banner: update notice, then a plain one", 7, false,
       [](Self& t, BoardWindowHandle& w) {
         (void)vl::app::prepare_dev_view(t.context(), "update-ask");
         t.settle();
         w.set_banner_secondary_label("");
         w.set_banner_never_label("");
       }},
      {"banner: update notice, notes hidden", 1, true, dev("update-ask")},
      {"shelf", 7, true,
       [](Self& t, BoardWindowHandle& w) {
         w.set_shelf_open(true);
         t.refresh();
       }},
      {"browser tabs question", 7, false, dev("browser-ask")},
      {"card menu", 7, false, dev("menu:0")},
      {"sessions popover", 7, true, dev("sessions:0")},
      {"extras popover", 7, true, dev("extras")},
      {"compose", 7, false, dev("compose")},
      {"compose, pinned", 7, false, dev("compose-pinned")},
      {"links editor", 7, true, dev("links:0")},
      {"rename field", 7, true,
       [](Self&, BoardWindowHandle& w) {
         w.set_card_rename_text(kLongName);
         w.set_card_renaming(true);
       }},
      {"settings: general", 7, false, dev("settings:general")},
      {"settings: a toast in front of the board", 7, false,
       [](Self& t, BoardWindowHandle& w) {
         (void)vl::app::prepare_dev_view(t.context(), "settings:projects");
         w.set_toast(vl::localize(kLongName + " 을(를) 넣었습니다", kLongName + " is back on the board"));
       }},
      {"settings: behavior", 7, false, dev("settings:behavior")},
      {"settings: projects", 7, true, dev("settings:projects")},
      {"settings: data", 7, false, dev("settings:data")},
      {"settings: data, usage stats and update check on, a server", 7, false,
       [](Self& t, BoardWindowHandle& w) {
         (void)vl::app::prepare_dev_view(t.context(), "settings:data");
         w.set_setting_usage_share(true);
         w.set_setting_update_check(true);
         w.set_setting_handoff(true);
       }},
      {"settings: general, a shortcut of one's own", 7, false,
       [](Self& t, BoardWindowHandle& w) {
         (void)vl::app::prepare_dev_view(t.context(), "settings:general");
         w.set_shortcut_custom(true);
         w.set_shortcut_key("Control+Alt+Shift+K");
         w.set_shortcut_label("Ctrl+Alt+Shift+K");
       }},
      {"settings: general, recording a shortcut of one's own", 7, false,
       [](Self& t, BoardWindowHandle& w) {
         (void)vl::app::prepare_dev_view(t.context(), "settings:general");
         w.set_shortcut_custom(true);
         w.set_shortcut_key("Control+Alt+Shift+K");
         w.set_shortcut_label("Ctrl+Alt+Shift+K");
         w.set_shortcut_recording(true);
       }},
      {"settings: legal", 7, false, dev("settings:legal")},
      {"work history, reopened for a long name", 7, true,
       [](Self& t, BoardWindowHandle& w) {
         vl::app::open_history_view(w, t.state_, t.roots_[1], "");
         t.settle();
         vl::app::open_history_view(w, t.state_, t.roots_[0], "");
       }},
  };
}

// The state's name as a test name: letters and digits, words joined by "_".
std::string case_name(const ::testing::TestParamInfo<LayoutCase>& info) {
  std::string out;
  bool gap = false;
  for (const char ch : info.param.name) {
    if (std::isalnum(static_cast<unsigned char>(ch)) != 0) {
      if (gap && !out.empty()) out += '_';
      out += ch;
      gap = false;
    } else {
      gap = true;
    }
  }
  return out;
}

// The binding loops QML reports while a state is laid out: a size that depends on itself
// settles wherever the loop was broken, differently from run to run.
std::vector<std::string>& binding_loops() {
  static std::vector<std::string> lines;
  return lines;
}

void watch_binding_loops() {
  static QtMessageHandler previous = nullptr;
  static const bool installed = [] {
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
      if (message.contains(QStringLiteral("Binding loop detected"))) binding_loops().push_back(message.toStdString());
      if (previous != nullptr) previous(type, context, message);
    });
    return true;
  }();
  (void)installed;
}

TEST_P(LayoutFitTest, FitsInEveryLanguage) {
  const LayoutCase& lc = GetParam();
  watch_binding_loops();
  const std::vector<Lang> langs = {Lang::En, Lang::De, Lang::Fr, Lang::Ja, Lang::Ko};
  const std::size_t c = lc.name.size();
  make_projects(lc.cards, lc.long_names);
  std::vector<std::string> report;
  for (std::size_t l = 0; l < langs.size(); ++l) {
    const Lang lang = langs[l];
    apply_language(lang);
    // Light and dark by turns, starting differently from state to state.
    window_.set_theme_dark((c + l) % 2 == 1);
    window_.set_view("board");
    refresh();
    binding_loops().clear();
    lc.apply(*this, window_);
    settle();
    for (const std::string& fault : faults_of(window_.window(), lang)) {
      report.push_back(fmt::format("[{} / {}] {}", lc.name, lang_name(lang), fault));
    }
    for (const std::string& loop : binding_loops()) {
      report.push_back(fmt::format("[{} / {}] {}", lc.name, lang_name(lang), loop));
    }
  }
  std::string failing;
  for (const std::string& line : report) failing += line + "\n";
  EXPECT_TRUE(report.empty()) << report.size() << " faults:\n" << failing;
}

// Where each of the work history's header controls lies, in window coordinates.
std::vector<std::pair<std::string, QRectF>> history_header(QQuickWindow* window) {
  static const std::vector<std::string> names = {"back_button",  "TimelineTitle", "TimelineBadge",           "toast",
                                                 "action_group", "state_button",  "TimelineOpenWindowButton"};
  std::vector<std::pair<std::string, QRectF>> out;
  std::function<void(QQuickItem*, bool)> walk = [&](QQuickItem* item, bool in_history) {
    if (!item->isVisible()) return;
    in_history = in_history || type_of(item) == "TimelineView";
    const std::string name = item->objectName().toStdString();
    if (in_history && std::find(names.begin(), names.end(), name) != names.end()) {
      out.emplace_back(name, item->mapRectToScene(QRectF(0, 0, item->width(), item->height())));
    }
    for (QQuickItem* child : item->childItems()) walk(child, in_history);
  };
  walk(window->contentItem(), false);
  return out;
}

// The work history made in steps, as it is when opened from the board, lays out exactly as
// one made at once, in a language whose header is full (German) and in one with other faces.
TEST_F(LayoutFitTest, HistoryMadeInStepsLaysOutAsOneMadeAtOnce) {
  make_projects(7, false);
  const std::vector<Lang> langs = {Lang::De, Lang::Ja};
  const auto open = [&](Lang lang) {
    apply_language(lang);
    window_.set_view("board");
    refresh();
    settle();
    QQuickWindow* w = window_.window();
    ASSERT_TRUE(QTest::qWaitFor([&] { return history_header(w).empty(); }, 30000));
    vl::app::open_history_view(window_, state_, roots_[0], "");
    // Not shown until complete.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !history_header(w).empty(); }, 30000));
    settle();
  };
  std::vector<std::vector<std::pair<std::string, QRectF>>> at_once;
  for (const Lang lang : langs) {
    open(lang);
    at_once.push_back(history_header(window_.window()));
  }
  window_.make_views_in_steps();
  for (std::size_t l = 0; l < langs.size(); ++l) {
    open(langs[l]);
    const auto in_steps = history_header(window_.window());
    ASSERT_EQ(in_steps.size(), at_once[l].size());
    for (std::size_t i = 0; i < in_steps.size(); ++i) {
      EXPECT_EQ(rect_text(in_steps[i].second), rect_text(at_once[l][i].second))
          << lang_name(langs[l]) << ": " << in_steps[i].first;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(States, LayoutFitTest, ::testing::ValuesIn(layout_cases()), case_name);

}  // namespace
