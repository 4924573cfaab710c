// The libxcb entry points that the X11 code of this layer uses, loaded at run time and resolved
// once, so that a machine without X11 libraries still runs (every X11 facility then reports
// itself unavailable). Safe to call from any thread.
#pragma once

#include <xcb/xcb.h>

namespace vl::os {

struct XcbLibrary {
  decltype(&xcb_connect) connect = nullptr;
  decltype(&xcb_connection_has_error) has_error = nullptr;
  decltype(&xcb_disconnect) disconnect = nullptr;
  decltype(&xcb_get_setup) get_setup = nullptr;
  decltype(&xcb_setup_roots_iterator) roots = nullptr;
  decltype(&xcb_screen_next) screen_next = nullptr;
  decltype(&xcb_intern_atom) intern_atom = nullptr;
  decltype(&xcb_intern_atom_reply) intern_atom_reply = nullptr;
  decltype(&xcb_get_selection_owner) selection_owner = nullptr;
  decltype(&xcb_get_selection_owner_reply) selection_owner_reply = nullptr;
  decltype(&xcb_get_property) get_property = nullptr;
  decltype(&xcb_get_property_reply) get_property_reply = nullptr;
  decltype(&xcb_get_property_value) property_value = nullptr;
  decltype(&xcb_get_property_value_length) property_length = nullptr;
  decltype(&xcb_list_properties) list_properties = nullptr;
  decltype(&xcb_list_properties_reply) list_properties_reply = nullptr;
  decltype(&xcb_list_properties_atoms) list_properties_atoms = nullptr;
  decltype(&xcb_list_properties_atoms_length) list_properties_atoms_length = nullptr;
  decltype(&xcb_change_property_checked) change_property = nullptr;
  decltype(&xcb_change_window_attributes_checked) change_window_attributes = nullptr;
  decltype(&xcb_delete_property_checked) delete_property = nullptr;
  decltype(&xcb_send_event_checked) send_event = nullptr;
  decltype(&xcb_request_check) request_check = nullptr;
  decltype(&xcb_flush) flush = nullptr;
  decltype(&xcb_get_file_descriptor) file_descriptor = nullptr;
  decltype(&xcb_poll_for_event) poll_for_event = nullptr;
  decltype(&xcb_grab_key_checked) grab_key = nullptr;
  decltype(&xcb_ungrab_key) ungrab_key = nullptr;
  decltype(&xcb_get_modifier_mapping) modifier_mapping = nullptr;
  decltype(&xcb_get_modifier_mapping_reply) modifier_mapping_reply = nullptr;
  decltype(&xcb_get_modifier_mapping_keycodes) modifier_keycodes = nullptr;
  // False when libxcb or one of the entry points is missing; the pointers are then unusable.
  bool ok = false;
};

// The process's one copy; loaded on first use and kept for the life of the process.
const XcbLibrary& xcb_library();

}  // namespace vl::os
