// A stand-in for GNOME Shell around the shared part of Vorlane's extension (app/gnome/
// service.js), run by gjs on a test's private session bus:
//   gjs gnome_shell_stand_in.js <service.js> <windows.json> <log file>
// windows.json lists the shell's windows bottom to top as {"pid": N, "title": "..."}. Its
// monitors: a 1280 × 800 laptop with the 32-point top bar, and a 1920 × 1080 monitor to its
// right with the pointer on it. The
// stand-in gives the service fakes of the shell's objects, enables it, and writes one line per
// effect to the log file: "activated <title>", "grab <accelerator>", "ungrab", "warn <text>"
// (what the service logs). An accelerator named in VL_GNOME_TAKEN (separated by "|") is held
// by the shell itself and refused, as is one grabbed already (as the shell refuses it).
// The bus name app.vorlane.ShellTest, object /test, method Press() plays a press of every
// grabbed key and PressKey(accelerator) of one, ShowOverview() opens the overview (whose
// hiding the log shows as "overview hidden"); it is asked for once the service is enabled
// (gjs may be given it before the service's own name).
'use strict';

const {Gio, GLib} = imports.gi;

const [servicePath, windowsPath, logPath] = ARGV;
const decode = bytes => new TextDecoder().decode(bytes);

function note(line) {
    const stream = Gio.File.new_for_path(logPath).append_to(Gio.FileCreateFlags.NONE, null);
    stream.write_all(new TextEncoder().encode(`${line}\n`), null);
    stream.close(null);
}

const windows = JSON.parse(decode(GLib.file_get_contents(windowsPath)[1])).map(w => ({
    get_pid: () => w.pid,
    get_title: () => w.title,
}));
const taken = (GLib.getenv('VL_GNOME_TAKEN') ?? '').split('|').filter(t => t.length > 0);

const monitors = [{x: 0, y: 0, width: 1280, height: 800}, {x: 1280, y: 0, width: 1920, height: 1080}];
const handlers = new Map();
let nextHandler = 1;
let nextAction = 1;
const grabbed = new Map();  // action -> accelerator
const display = {
    connect(name, callback) {
        handlers.set(nextHandler, {name, callback});
        return nextHandler++;
    },
    disconnect(id) {
        handlers.delete(id);
    },
    emit(name, ...args) {
        for (const h of handlers.values()) {
            if (h.name === name)
                h.callback(display, ...args);
        }
    },
    sort_windows_by_stacking: list => list.slice(),
    get_n_monitors: () => monitors.length,
    get_monitor_geometry: i => monitors[i],
    get_current_monitor: () => 1,
    grab_accelerator(accelerator) {
        if (taken.includes(accelerator) || [...grabbed.values()].includes(accelerator))
            return 0;
        note(`grab ${accelerator}`);
        grabbed.set(nextAction, accelerator);
        return nextAction++;
    },
    ungrab_accelerator(action) {
        note('ungrab');
        return grabbed.delete(action);
    },
};
globalThis.global = {
    display,
    get_window_actors: () => windows.map(w => ({get_meta_window: () => w})),
    get_pointer: () => [1500, 300, 0],
};
const Meta = {
    KeyBindingFlags: {NONE: 0},
    KeyBindingAction: {NONE: 0},
    external_binding_name_for_action: action => `external-grab-${action}`,
};
// What the service logs goes to the log file too (the shell's console would be its journal).
const serviceConsole = {...console, warn: (...args) => note(`warn ${args.join(' ')}`)};
const Shell = {ActionMode: {NONE: 0, NORMAL: 1, OVERVIEW: 2, ALL: ~0}};
const Main = {
    activateWindow: w => note(`activated ${w.get_title()}`),
    wm: {allowKeybinding() {}},
    layoutManager: {
        monitors: monitors.map((m, index) => ({index, ...m})),
        getWorkAreaForMonitor: i => (i === 0 ? {x: 0, y: 32, width: 1280, height: 768} : monitors[i]),
    },
    overview: {
        visible: false,
        hide() {
            note('overview hidden');
            this.visible = false;
        },
    },
};

const body = decode(GLib.file_get_contents(servicePath)[1]);
// eslint-disable-next-line no-new-func
const ServiceClass = new Function('Gio', 'GLib', 'Meta', 'Shell', 'Main', 'console',
    `${body}\nreturn VorlaneShellService;`)(Gio, GLib, Meta, Shell, Main, serviceConsole);
const service = new ServiceClass();
service.enable();

const test = Gio.DBusExportedObject.wrapJSObject(`
<node><interface name="app.vorlane.ShellTest"><method name="Press"><arg type="b" direction="out"/></method>
<method name="PressKey"><arg type="s" direction="in"/><arg type="b" direction="out"/></method>
<method name="ShowOverview"><arg type="b" direction="out"/></method></interface></node>`, {
    Press() {
        if (grabbed.size === 0)
            return false;
        for (const action of grabbed.keys())
            display.emit('accelerator-activated', action, 0, 0);
        return true;
    },
    ShowOverview() {
        Main.overview.visible = true;
        return true;
    },
    PressKey(accelerator) {
        for (const [action, held] of grabbed) {
            if (held === accelerator) {
                display.emit('accelerator-activated', action, 0, 0);
                return true;
            }
        }
        return false;
    },
});
Gio.bus_own_name(Gio.BusType.SESSION, 'app.vorlane.ShellTest', Gio.BusNameOwnerFlags.NONE,
    connection => test.export(connection, '/test'), null, null);

new GLib.MainLoop(null, false).run();
