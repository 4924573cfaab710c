/*
 * Loads libdbus at run time and wraps one private bus connection in a DBusLink. dbus_library
 * resolves the entry points once and records in ok whether all were found; DBusLink::open checks
 * that flag first, so the other methods, which need an open link, can use the pointers unchecked.
 * Outgoing calls and answers are built by append, and incoming ones are turned back into DBusArgs
 * by read_args. Messages are held by own and libdbus errors by ErrorBox, which release them on
 * every return path.
 */
#include "core/os/linux/dbus.h"

#include <dbus/dbus.h>
#include <dlfcn.h>

#include <mutex>

#include "core/shared/env.h"
#include "core/shared/library_symbols.h"
#include "core/shared/text.h"

namespace vl::os {
namespace {

// The libdbus entry points used here, resolved once for the life of the process.
struct DBusLibrary {
  decltype(&dbus_threads_init_default) threads_init = nullptr;
  decltype(&dbus_error_init) error_init = nullptr;
  decltype(&dbus_error_free) error_free = nullptr;
  decltype(&dbus_error_is_set) error_is_set = nullptr;
  decltype(&dbus_connection_open_private) open_private = nullptr;
  decltype(&dbus_connection_close) close = nullptr;
  decltype(&dbus_connection_unref) conn_unref = nullptr;
  decltype(&dbus_bus_register) bus_register = nullptr;
  decltype(&dbus_bus_get_unique_name) unique_name = nullptr;
  decltype(&dbus_bus_request_name) request_name = nullptr;
  decltype(&dbus_bus_name_has_owner) name_has_owner = nullptr;
  decltype(&dbus_message_new_method_call) new_call = nullptr;
  decltype(&dbus_message_new_method_return) new_return = nullptr;
  decltype(&dbus_message_new_error) new_error = nullptr;
  decltype(&dbus_message_unref) msg_unref = nullptr;
  decltype(&dbus_message_set_no_reply) set_no_reply = nullptr;
  decltype(&dbus_message_iter_init) iter_init = nullptr;
  decltype(&dbus_message_iter_init_append) iter_init_append = nullptr;
  decltype(&dbus_message_iter_append_basic) iter_append = nullptr;
  decltype(&dbus_message_iter_get_arg_type) iter_type = nullptr;
  decltype(&dbus_message_iter_get_basic) iter_get = nullptr;
  decltype(&dbus_message_iter_next) iter_next = nullptr;
  decltype(&dbus_connection_send_with_reply_and_block) send_block = nullptr;
  decltype(&dbus_connection_send) send = nullptr;
  decltype(&dbus_connection_flush) flush = nullptr;
  decltype(&dbus_connection_read_write) read_write = nullptr;
  decltype(&dbus_connection_pop_message) pop = nullptr;
  decltype(&dbus_message_get_type) msg_type = nullptr;
  decltype(&dbus_message_get_path) msg_path = nullptr;
  decltype(&dbus_message_get_interface) msg_interface = nullptr;
  decltype(&dbus_message_get_member) msg_member = nullptr;
  decltype(&dbus_message_get_sender) msg_sender = nullptr;
  decltype(&dbus_message_get_error_name) msg_error_name = nullptr;
  bool ok = false;
};

// The first caller loads the library while other threads wait in call_once, and later callers get
// the same result. A failed load is remembered too, so installing libdbus takes effect only after
// a restart.
const DBusLibrary& dbus_library() {
  static DBusLibrary lib;
  static std::once_flag once;
  std::call_once(once, [] {
    void* h = ::dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!h) return;
    auto get = [h](auto& fn, const char* name) { return resolve_symbol(h, name, fn); };
    // The chain stops at the first missing symbol, leaving the later pointers null. That is why
    // nothing may be called through this table unless ok is true.
    lib.ok = get(lib.threads_init, "dbus_threads_init_default") && get(lib.error_init, "dbus_error_init") &&
             get(lib.error_free, "dbus_error_free") && get(lib.error_is_set, "dbus_error_is_set") &&
             get(lib.open_private, "dbus_connection_open_private") && get(lib.close, "dbus_connection_close") &&
             get(lib.conn_unref, "dbus_connection_unref") && get(lib.bus_register, "dbus_bus_register") &&
             get(lib.unique_name, "dbus_bus_get_unique_name") && get(lib.request_name, "dbus_bus_request_name") &&
             get(lib.name_has_owner, "dbus_bus_name_has_owner") &&
             get(lib.new_call, "dbus_message_new_method_call") &&
             get(lib.new_return, "dbus_message_new_method_return") && get(lib.new_error, "dbus_message_new_error") &&
             get(lib.msg_unref, "dbus_message_unref") && get(lib.set_no_reply, "dbus_message_set_no_reply") &&
             get(lib.iter_init, "dbus_message_iter_init") &&
             get(lib.iter_init_append, "dbus_message_iter_init_append") &&
             get(lib.iter_append, "dbus_message_iter_append_basic") &&
             get(lib.iter_type, "dbus_message_iter_get_arg_type") &&
             get(lib.iter_get, "dbus_message_iter_get_basic") && get(lib.iter_next, "dbus_message_iter_next") &&
             get(lib.send_block, "dbus_connection_send_with_reply_and_block") &&
             get(lib.send, "dbus_connection_send") && get(lib.flush, "dbus_connection_flush") &&
             get(lib.read_write, "dbus_connection_read_write") && get(lib.pop, "dbus_connection_pop_message") &&
             get(lib.msg_type, "dbus_message_get_type") && get(lib.msg_path, "dbus_message_get_path") &&
             get(lib.msg_interface, "dbus_message_get_interface") &&
             get(lib.msg_member, "dbus_message_get_member") && get(lib.msg_sender, "dbus_message_get_sender") &&
             get(lib.msg_error_name, "dbus_message_get_error_name");
    // Several threads may hold connections of their own at once.
    if (lib.ok) lib.ok = lib.threads_init();
    // The handle stays open for the life of the process: the pointers above live in it.
  });
  return lib;
}

// A libdbus error that is initialised before use and freed on scope exit. Create one only after
// checking that the library loaded, since the constructor already calls into it. Its texts belong
// to the error, so name() and text() hand out copies.
struct ErrorBox {
  DBusError e;
  ErrorBox() { dbus_library().error_init(&e); }
  ~ErrorBox() { dbus_library().error_free(&e); }
  bool set() { return dbus_library().error_is_set(&e); }
  std::string name() const { return e.name ? e.name : ""; }
  std::string text() const { return e.message ? e.message : ""; }
};

// Takes over the caller's reference to a message. The deleter must test for null, because a
// shared_ptr built from a null pointer and a deleter still runs that deleter.
std::shared_ptr<DBusMessage> own(DBusMessage* m) {
  return std::shared_ptr<DBusMessage>(m, [](DBusMessage* p) {
    if (p) dbus_library().msg_unref(p);
  });
}

std::string text_or_empty(const char* s) { return s ? s : ""; }

// Adds the arguments in order, each under the D-Bus type of its variant alternative, which is why
// object paths have a type apart from plain strings. On failure the message may be partly filled,
// so callers drop it unsent.
Status append(DBusMessage* m, const DBusArgs& args) {
  const DBusLibrary& d = dbus_library();
  DBusMessageIter it;
  d.iter_init_append(m, &it);
  for (const auto& a : args) {
    bool done = false;
    if (auto* s = std::get_if<std::string>(&a)) {
      // libdbus gives up on a text that is not UTF-8 or holds a NUL.
      if (!is_valid_utf8(*s) || s->find('\0') != std::string::npos)
        return fail(ErrorKind::Invalid, "a D-Bus text must be UTF-8 without NUL");
      // For texts libdbus wants the address of the char pointer, not the pointer itself.
      const char* c = s->c_str();
      done = d.iter_append(&it, DBUS_TYPE_STRING, &c);
    } else if (auto* p = std::get_if<DBusPath>(&a)) {
      const char* c = p->path.c_str();
      done = d.iter_append(&it, DBUS_TYPE_OBJECT_PATH, &c);
    } else if (auto* u = std::get_if<std::uint32_t>(&a)) {
      dbus_uint32_t v = *u;
      done = d.iter_append(&it, DBUS_TYPE_UINT32, &v);
    } else if (auto* i = std::get_if<std::int32_t>(&a)) {
      dbus_int32_t v = *i;
      done = d.iter_append(&it, DBUS_TYPE_INT32, &v);
    } else if (auto* b = std::get_if<bool>(&a)) {
      // A D-Bus boolean is read as a 32-bit dbus_bool_t, so passing the address of a one-byte bool
      // would make libdbus read past it.
      dbus_bool_t v = *b ? TRUE : FALSE;
      done = d.iter_append(&it, DBUS_TYPE_BOOLEAN, &v);
    }
    if (!done) return fail(ErrorKind::Invalid, "a D-Bus argument could not be added");
  }
  return {};
}

// Copies the texts out, because the pointers libdbus gives lead into the message and die with it.
// Arguments of other types are skipped without a placeholder, so positions can shift: a string, an
// array and a uint32 come back as two entries, with the uint32 at index 1.
DBusArgs read_args(DBusMessage* m) {
  const DBusLibrary& d = dbus_library();
  DBusArgs out;
  DBusMessageIter it;
  // False here means that the message carries no arguments, which is not an error.
  if (!d.iter_init(m, &it)) return out;
  do {
    switch (d.iter_type(&it)) {
      case DBUS_TYPE_STRING: {
        const char* s = nullptr;
        d.iter_get(&it, &s);
        out.emplace_back(std::string(text_or_empty(s)));
        break;
      }
      case DBUS_TYPE_OBJECT_PATH: {
        const char* s = nullptr;
        d.iter_get(&it, &s);
        out.emplace_back(DBusPath{text_or_empty(s)});
        break;
      }
      case DBUS_TYPE_UINT32: {
        dbus_uint32_t v = 0;
        d.iter_get(&it, &v);
        out.emplace_back(static_cast<std::uint32_t>(v));
        break;
      }
      case DBUS_TYPE_INT32: {
        dbus_int32_t v = 0;
        d.iter_get(&it, &v);
        out.emplace_back(static_cast<std::int32_t>(v));
        break;
      }
      case DBUS_TYPE_BOOLEAN: {
        dbus_bool_t v = FALSE;
        d.iter_get(&it, &v);
        out.emplace_back(v != FALSE);
        break;
      }
      default: break;
    }
  } while (d.iter_next(&it));
  return out;
}

// Keeps a limit between 0 and ten minutes: 900,000 ms becomes 600,000. The lower bound matters
// because libdbus takes -1 as its own default timeout, and the upper one keeps the value within an
// int.
int clamp_ms(std::chrono::milliseconds limit) {
  return static_cast<int>(std::clamp<long long>(limit.count(), 0, 600'000));
}

}  // namespace

struct DBusLink::Impl {
  DBusConnection* conn = nullptr;
  ~Impl() {
    if (conn) {
      // A private connection must be closed before its last reference is dropped; libdbus does not
      // close it on unref.
      dbus_library().close(conn);
      dbus_library().conn_unref(conn);
    }
  }
};

DBusLink::DBusLink(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// The moves and the destructor are defined here, where Impl is complete, because unique_ptr needs
// the full type to delete it. A moved-from link has no Impl and may only be assigned to or
// destroyed.
DBusLink::DBusLink(DBusLink&&) noexcept = default;
DBusLink& DBusLink::operator=(DBusLink&&) noexcept = default;
DBusLink::~DBusLink() = default;

Result<DBusLink> DBusLink::open(const std::string& address) {
  const DBusLibrary& d = dbus_library();
  if (!d.ok) return fail(ErrorKind::Unavailable, "the D-Bus library is not installed");
  // An explicit address wins over the environment. With neither, an XDG_RUNTIME_DIR of
  // /run/user/1000 leads to "unix:path=/run/user/1000/bus".
  std::string where = address.empty() ? env_or_empty("DBUS_SESSION_BUS_ADDRESS") : address;
  if (where.empty()) {
    // The systemd user bus, which sessions without the variable still have.
    std::string runtime = env_or_empty("XDG_RUNTIME_DIR");
    if (runtime.empty()) return fail(ErrorKind::Unavailable, "no session bus");
    where = "unix:path=" + runtime + "/bus";
  }
  // Impl exists before the connection does, so a failed registration below still closes what was
  // opened.
  auto impl = std::make_unique<Impl>();
  ErrorBox err;
  // A connection opened by address has to be registered before the bus gives it a unique name and
  // routes its messages. Unlike dbus_bus_get, this way does not turn on libdbus's
  // exit-on-disconnect, so losing the bus shows up as an error and does not end the process.
  impl->conn = d.open_private(where.c_str(), &err.e);
  if (!impl->conn) return fail(ErrorKind::Unavailable, "cannot reach the session bus", err.text());
  if (!d.bus_register(impl->conn, &err.e))
    return fail(ErrorKind::Unavailable, "the session bus refused us", err.text());
  return DBusLink(std::move(impl));
}

std::string DBusLink::unique_name() const { return text_or_empty(dbus_library().unique_name(impl_->conn)); }

// A failed query also gives false, so false does not prove that the name is free.
bool DBusLink::name_has_owner(const std::string& name) {
  ErrorBox err;
  return dbus_library().name_has_owner(impl_->conn, name.c_str(), &err.e) && !err.set();
}

Status DBusLink::request_name(const std::string& name) {
  ErrorBox err;
  // Without DO_NOT_QUEUE the bus would put us in line for a taken name and could hand it over
  // later. Asking again for a name this link already owns succeeds.
  int r = dbus_library().request_name(impl_->conn, name.c_str(), DBUS_NAME_FLAG_DO_NOT_QUEUE, &err.e);
  if (r != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER && r != DBUS_REQUEST_NAME_REPLY_ALREADY_OWNER)
    return fail(ErrorKind::Rejected, "the bus name is taken", name);
  return {};
}

Result<DBusArgs> DBusLink::call(const std::string& service, const std::string& path, const std::string& interface,
                                const std::string& method, const DBusArgs& args, std::chrono::milliseconds limit) {
  const DBusLibrary& d = dbus_library();
  auto msg = own(d.new_call(service.c_str(), path.c_str(), interface.c_str(), method.c_str()));
  if (!msg) return fail(ErrorKind::Internal, "cannot make a D-Bus call");
  if (auto ok = append(msg.get(), args); !ok) return std::unexpected(ok.error());
  ErrorBox err;
  // Blocks the calling thread until the answer, an error or the limit. Calls that reach us
  // meanwhile stay queued in libdbus, so a peer that calls back before it answers is still seen by
  // a later next_call.
  auto reply = own(d.send_block(impl_->conn, msg.get(), clamp_ms(limit), &err.e));
  if (!reply) {
    // An error answer from the peer also arrives as a null reply, with its name and text in err.
    // The timeout and disconnect names are sorted out first, and what remains counts as a refusal.
    const std::string name = err.name();
    if (name == DBUS_ERROR_NO_REPLY || name == DBUS_ERROR_TIMEOUT)
      return fail(ErrorKind::Timeout, "the D-Bus peer did not answer in time", service);
    if (name == DBUS_ERROR_DISCONNECTED) return fail(ErrorKind::Unavailable, "the session bus went away");
    return fail(ErrorKind::Rejected, err.text().empty() ? "the D-Bus peer refused the call" : err.text(), name);
  }
  return read_args(reply.get());
}

Status DBusLink::send_call(const std::string& service, const std::string& path, const std::string& interface,
                           const std::string& method, const DBusArgs& args) {
  const DBusLibrary& d = dbus_library();
  auto msg = own(d.new_call(service.c_str(), path.c_str(), interface.c_str(), method.c_str()));
  if (!msg) return fail(ErrorKind::Internal, "cannot make a D-Bus call");
  if (auto ok = append(msg.get(), args); !ok) return ok;
  // Tells the peer that no answer is wanted. One sent anyway would be dropped by next_call, which
  // passes on method calls only.
  d.set_no_reply(msg.get(), TRUE);
  if (!d.send(impl_->conn, msg.get(), nullptr)) return fail(ErrorKind::Io, "cannot send on the session bus");
  // Sending only queues the message, so the flush is what writes it out. Success does not mean
  // that the peer received or accepted the call.
  d.flush(impl_->conn);
  return {};
}

// Empties the local queue before looking at the clock, so even a limit of zero returns a call that
// has already been read. With nothing arriving, a limit of 500 ms is spent in waits of about 200,
// 200 and 100 ms. None can mean a lost connection as well as a passed limit.
std::optional<DBusIncoming> DBusLink::next_call(std::chrono::milliseconds limit) {
  const DBusLibrary& d = dbus_library();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    while (DBusMessage* raw = d.pop(impl_->conn)) {
      // Owned before the type check, so that skipped messages are released too.
      auto msg = own(raw);
      if (d.msg_type(raw) != DBUS_MESSAGE_TYPE_METHOD_CALL) continue;
      DBusIncoming in;
      in.sender = text_or_empty(d.msg_sender(raw));
      in.path = text_or_empty(d.msg_path(raw));
      in.interface = text_or_empty(d.msg_interface(raw));
      in.member = text_or_empty(d.msg_member(raw));
      in.args = read_args(raw);
      // Keeps the original message alive, since an answer is built from its sender and serial
      // number. The shared_ptr<void> retains the deleter made in own, so the message is still
      // released properly.
      in.message = msg;
      return in;
    }
    // Rounds down to whole milliseconds, so less than 1 ms left counts as passed.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    // Waits up to the time left for bytes to arrive; false once the connection is gone.
    if (!d.read_write(impl_->conn, static_cast<int>(std::min<long long>(left.count(), 200)))) return std::nullopt;
  }
}

// The call must come from next_call: its message is cast back from void to the DBusMessage stored
// there.
Status DBusLink::reply(const DBusIncoming& call, const DBusArgs& args) {
  const DBusLibrary& d = dbus_library();
  auto r = own(d.new_return(static_cast<DBusMessage*>(call.message.get())));
  if (!r) return fail(ErrorKind::Internal, "cannot make a D-Bus answer");
  if (auto ok = append(r.get(), args); !ok) return ok;
  if (!d.send(impl_->conn, r.get(), nullptr)) return fail(ErrorKind::Io, "cannot send on the session bus");
  d.flush(impl_->conn);
  return {};
}

// A caller using DBusLink::call sees an ordinary error name as Rejected, with `text` as the
// message and `name` as the detail.
Status DBusLink::reply_error(const DBusIncoming& call, const std::string& name, const std::string& text) {
  const DBusLibrary& d = dbus_library();
  auto r = own(d.new_error(static_cast<DBusMessage*>(call.message.get()), name.c_str(), text.c_str()));
  if (!r) return fail(ErrorKind::Internal, "cannot make a D-Bus answer");
  if (!d.send(impl_->conn, r.get(), nullptr)) return fail(ErrorKind::Io, "cannot send on the session bus");
  d.flush(impl_->conn);
  return {};
}

}  // namespace vl::os
