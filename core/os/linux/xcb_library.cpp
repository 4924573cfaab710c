/*
 * Opens libxcb at run time and fills one process-wide table of function pointers from it. The
 * first call of xcb_library() does the work, threads arriving meanwhile wait for it, and later
 * calls get the same table. Callers test `ok` before using a pointer, since a failed load still
 * returns the table.
 */
#include "core/os/linux/xcb_library.h"

#include <dlfcn.h>

#include <mutex>

#include "core/shared/library_symbols.h"

namespace vl::os {

const XcbLibrary& xcb_library() {
  static XcbLibrary lib;
  static std::once_flag once;
  // The lambda returns normally on failure too, which uses up the once flag: a library that failed
  // to load is not tried again in this process.
  std::call_once(once, [] {
    void* h = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!h) return;
    auto get = [h](auto& fn, const char* name) { return resolve_symbol(h, name, fn); };
    // The chain stops at the first missing name, leaving `ok` false and the later pointers null.
    // The compiler cannot compare a name string with its field's declared type, so a new entry
    // must name the same function here and in the header. Fields bound to `_checked` functions
    // report errors through request_check; ungrab_key is the plain form, so its errors arrive
    // among the events.
    lib.ok = get(lib.connect, "xcb_connect") && get(lib.has_error, "xcb_connection_has_error") &&
             get(lib.disconnect, "xcb_disconnect") && get(lib.get_setup, "xcb_get_setup") &&
             get(lib.roots, "xcb_setup_roots_iterator") && get(lib.screen_next, "xcb_screen_next") &&
             get(lib.intern_atom, "xcb_intern_atom") && get(lib.intern_atom_reply, "xcb_intern_atom_reply") &&
             get(lib.selection_owner, "xcb_get_selection_owner") &&
             get(lib.selection_owner_reply, "xcb_get_selection_owner_reply") &&
             get(lib.get_property, "xcb_get_property") &&
             get(lib.get_property_reply, "xcb_get_property_reply") &&
             get(lib.property_value, "xcb_get_property_value") &&
             get(lib.property_length, "xcb_get_property_value_length") &&
             get(lib.list_properties, "xcb_list_properties") &&
             get(lib.list_properties_reply, "xcb_list_properties_reply") &&
             get(lib.list_properties_atoms, "xcb_list_properties_atoms") &&
             get(lib.list_properties_atoms_length, "xcb_list_properties_atoms_length") &&
             get(lib.change_property, "xcb_change_property_checked") &&
             get(lib.change_window_attributes, "xcb_change_window_attributes_checked") &&
             get(lib.delete_property, "xcb_delete_property_checked") &&
             get(lib.send_event, "xcb_send_event_checked") && get(lib.request_check, "xcb_request_check") &&
             get(lib.flush, "xcb_flush") && get(lib.file_descriptor, "xcb_get_file_descriptor") &&
             get(lib.poll_for_event, "xcb_poll_for_event") && get(lib.grab_key, "xcb_grab_key_checked") &&
             get(lib.ungrab_key, "xcb_ungrab_key") && get(lib.modifier_mapping, "xcb_get_modifier_mapping") &&
             get(lib.modifier_mapping_reply, "xcb_get_modifier_mapping_reply") &&
             get(lib.modifier_keycodes, "xcb_get_modifier_mapping_keycodes");
    // The handle stays open for the life of the process: the pointers above live in it.
  });
  return lib;
}

}  // namespace vl::os
