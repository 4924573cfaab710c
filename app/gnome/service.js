// The part of Vorlane's GNOME Shell extension that both of its entry files share (the shell
// loads extensions through init() up to GNOME 44 and as ES modules from GNOME 45 on, so each
// entry file brings the shell's modules into scope under the names used here: Gio, GLib,
// Meta, Shell, Main).
//
// It exports one object on the session bus for the Vorlane application, which runs outside
// the shell and therefore may neither raise another program's window nor hold a global key on
// Wayland. Every argument comes from another program: each is checked, and nothing a caller
// sends (window titles, words) is ever logged.

const VORLANE_BUS_NAME = 'app.vorlane.Shell';
const VORLANE_OBJECT_PATH = '/app/vorlane/Shell';
const VORLANE_INTERFACE = `
<node>
  <interface name="app.vorlane.Shell">
    <method name="ActivateWindow">
      <arg type="u" name="pid" direction="in"/>
      <arg type="s" name="word" direction="in"/>
      <arg type="b" name="activated" direction="out"/>
    </method>
    <method name="GrabAccelerator">
      <arg type="s" name="accelerator" direction="in"/>
      <arg type="b" name="grabbed" direction="out"/>
    </method>
    <method name="UngrabAccelerator"/>
    <method name="Outputs">
      <arg type="s" name="outputs" direction="out"/>
    </method>
    <signal name="AcceleratorActivated"/>
  </interface>
</node>`;

// How far up the process tree a window owner is looked for (an agent runs a few shells and
// helpers below its terminal), and the longest word and accelerator a caller may send.
const VORLANE_MAX_PARENTS = 32;
const VORLANE_MAX_WORD = 256;
const VORLANE_MAX_ACCELERATOR = 64;
// Callers whose refusals are logged (once each) before the service falls silent.
const VORLANE_MAX_WARNED = 1024;
// GTK's accelerator form, as the application writes it: modifiers in angle brackets, then one
// key name. A grab takes the key from every program, so a caller gets only a combination with
// Control, Alt or Super: never a bare key (a letter, space, Return, Tab, a function key) nor
// one with Shift alone, which programs read as typing.
const VORLANE_ACCELERATOR = /^(<(Control|Shift|Alt|Super)>)+[A-Za-z0-9_]{1,32}$/;
const VORLANE_COMMAND_MODIFIER = /<(Control|Alt|Super)>/;

// The parent of process `pid` from /proc/<pid>/stat, or 0. The process name (field 2) is in
// parentheses and may itself hold spaces and parentheses, so the fields are read after the
// last ')'.
function vorlaneParentOf(pid) {
    let text;
    try {
        const [ok, bytes] = GLib.file_get_contents(`/proc/${pid}/stat`);
        if (!ok)
            return 0;
        text = new TextDecoder().decode(bytes);
    } catch (e) {
        return 0;
    }
    const close = text.lastIndexOf(')');
    if (close < 0)
        return 0;
    const fields = text.slice(close + 1).trim().split(/\s+/);
    const parent = Number.parseInt(fields[1] ?? '', 10);
    return Number.isInteger(parent) && parent > 0 ? parent : 0;
}

// The window to bring forward for a process: of the windows owned by the process itself or
// by its nearest ancestor that owns any, the one whose title holds `word` (ignoring case),
// else the one used last. `windows` is a list of Meta.Window, most recently used first.
function vorlaneChooseWindow(windows, pid, word, parentOf = vorlaneParentOf) {
    const needle = word.toLowerCase();
    const seen = new Set();
    for (let p = pid, step = 0; p > 1 && step <= VORLANE_MAX_PARENTS && !seen.has(p); step++) {
        seen.add(p);
        const owned = windows.filter(w => w.get_pid() === p);
        if (owned.length > 0) {
            if (needle.length > 0) {
                const titled = owned.find(w => (w.get_title() ?? '').toLowerCase().includes(needle));
                if (titled)
                    return titled;
            }
            return owned[0];
        }
        p = parentOf(p);
    }
    return null;
}

var VorlaneShellService = class VorlaneShellService {
    constructor() {
        this._ownerId = 0;
        this._dbus = null;
        // Each caller's own key, by its unique bus name: {action, watch}.
        this._grabs = new Map();
        // Callers already told off once, so that a program that keeps asking fills no journal.
        this._warned = new Set();
        this._activatedId = 0;
    }

    enable() {
        this._dbus = Gio.DBusExportedObject.wrapJSObject(VORLANE_INTERFACE, this);
        this._activatedId = global.display.connect('accelerator-activated', (display, action) => {
            // The press goes to the program that holds the key, not to every listener.
            for (const [holder, grab] of this._grabs) {
                if (grab.action === action) {
                    // The overview (which GNOME opens at login) covers every window: the
                    // holder's would come up under it, unseen.
                    if (Main.overview?.visible)
                        Main.overview.hide();
                    this._dbus?.get_connection()?.emit_signal(holder, VORLANE_OBJECT_PATH, 'app.vorlane.Shell',
                        'AcceleratorActivated', null);
                }
            }
        });
        this._ownerId = Gio.bus_own_name(Gio.BusType.SESSION, VORLANE_BUS_NAME, Gio.BusNameOwnerFlags.NONE,
            connection => this._dbus.export(connection, VORLANE_OBJECT_PATH), null, null);
    }

    disable() {
        for (const holder of [...this._grabs.keys()])
            this._release(holder);
        this._warned.clear();
        if (this._activatedId !== 0)
            global.display.disconnect(this._activatedId);
        this._activatedId = 0;
        if (this._ownerId !== 0)
            Gio.bus_unown_name(this._ownerId);
        this._ownerId = 0;
        this._dbus?.unexport();
        this._dbus = null;
    }

    ActivateWindow(pid, word) {
        if (!Number.isInteger(pid) || pid <= 1 || typeof word !== 'string' || word.length > VORLANE_MAX_WORD)
            return false;
        const windows = global.display.sort_windows_by_stacking(
            global.get_window_actors().map(actor => actor.get_meta_window()).filter(w => w !== null)).reverse();
        const chosen = vorlaneChooseWindow(windows, pid, word);
        if (!chosen)
            return false;
        Main.activateWindow(chosen);
        return true;
    }

    // The monitors in the shell's logical coordinates, each with its work area (less the top
    // bar and docks), the pointer and the monitor under it, as one JSON text.
    Outputs() {
        const display = global.display;
        const rect = r => ({x: r.x, y: r.y, width: r.width, height: r.height});
        const outputs = [];
        for (let i = 0; i < display.get_n_monitors(); i++) {
            outputs.push({
                name: Main.layoutManager.monitors[i]?.connector ?? '',
                frame: rect(display.get_monitor_geometry(i)),
                free: rect(Main.layoutManager.getWorkAreaForMonitor(i)),
            });
        }
        const [x, y] = global.get_pointer();
        return JSON.stringify({outputs, active: display.get_current_monitor(), pointer: {x, y}});
    }

    GrabAcceleratorAsync([accelerator], invocation) {
        invocation.return_value(new GLib.Variant('(b)', [this._grab(accelerator, invocation.get_sender())]));
    }

    UngrabAcceleratorAsync(parameters, invocation) {
        this._release(invocation.get_sender());
        invocation.return_value(null);
    }

    _grab(accelerator, sender) {
        // A call always has a sender on a bus; without one nobody could be told of presses.
        if (!sender)
            return false;
        if (typeof accelerator !== 'string' || accelerator.length > VORLANE_MAX_ACCELERATOR ||
            !VORLANE_ACCELERATOR.test(accelerator) || !VORLANE_COMMAND_MODIFIER.test(accelerator)) {
            this._refused(sender, 'refused a shortcut without Control, Alt or Super, or not in accelerator form');
            return false;
        }
        // One key per caller: its new key replaces its own old one, and only once the new one
        // is held; another caller's key is never touched.
        const action = global.display.grab_accelerator(accelerator, Meta.KeyBindingFlags.NONE);
        if (action === Meta.KeyBindingAction.NONE) {
            this._refused(sender, 'refused a shortcut that is already taken');
            return false;
        }
        const watch = this._grabs.get(sender)?.watch ?? 0;
        this._release(sender, true);
        // On the desktop and in the overview; never over the lock screen or a modal dialog.
        Main.wm.allowKeybinding(Meta.external_binding_name_for_action(action),
            Shell.ActionMode.NORMAL | Shell.ActionMode.OVERVIEW);
        // The key goes with the program that took it, should it end without letting go.
        this._grabs.set(sender, {
            action,
            watch: watch !== 0 ? watch : Gio.bus_watch_name(Gio.BusType.SESSION, sender, Gio.BusNameWatcherFlags.NONE,
                null, () => this._release(sender)),
        });
        return true;
    }

    _refused(sender, why) {
        if (this._warned.has(sender) || this._warned.size >= VORLANE_MAX_WARNED)
            return;
        this._warned.add(sender);
        console.warn(`Vorlane: ${why} (further refusals for this caller are not logged)`);
    }

    // Lets go of the key of `holder`; with `keepWatch` its name stays watched (for a key that
    // replaces it at once).
    _release(holder, keepWatch = false) {
        const grab = this._grabs.get(holder);
        if (!grab)
            return;
        this._grabs.delete(holder);
        if (!keepWatch && grab.watch !== 0)
            Gio.bus_unwatch_name(grab.watch);
        Main.wm.allowKeybinding(Meta.external_binding_name_for_action(grab.action), Shell.ActionMode.NONE);
        global.display.ungrab_accelerator(grab.action);
    }
};
