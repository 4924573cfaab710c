// A stand-in for KDE's kglobalaccel on a test's private session bus, run by gjs:
//   gjs fake_kglobalaccel.js <log file>
// It owns org.kde.kglobalaccel with the calls the application makes (doRegister, setShortcut,
// getComponent on /kglobalaccel) and each registered component's object, which sends
// globalShortcutPressed. A key code listed in VL_KDE_TAKEN (separated by ",") belongs to
// another action and is left out of setShortcut's answer, as kglobalaccel does. One log line
// per call: "register <component>/<action>", "keys <component>/<action> <codes joined by ,>".
// The method Press(s action) of org.kde.kglobalaccel.Test on /test plays a press of an action
// that holds a key; the name org.kde.kglobalaccel.Test is owned once the service is. With
// VL_KDE_HOLD=1 the service answers no call until Release() of the test object (a
// kglobalaccel that hangs); Held() says how many calls wait.
'use strict';

const {Gio, GLib} = imports.gi;

const [logPath] = ARGV;
function note(line) {
    const stream = Gio.File.new_for_path(logPath).append_to(Gio.FileCreateFlags.NONE, null);
    stream.write_all(new TextEncoder().encode(`${line}\n`), null);
    stream.close(null);
}

const taken = (GLib.getenv('VL_KDE_TAKEN') ?? '').split(',').filter(t => t.length > 0).map(Number);
const actions = new Map();  // "component/action" → keys
const components = new Map();  // component → exported object
let connection = null;

const componentXml = `
<node><interface name="org.kde.kglobalaccel.Component">
  <signal name="globalShortcutPressed">
    <arg type="s"/><arg type="s"/><arg type="x"/>
  </signal>
</interface></node>`;

let hold = GLib.getenv('VL_KDE_HOLD') === '1';
const waiting = [];  // answers held back
// Answers `invocation` with what `body` returns (a D-Bus error for what it throws), now or,
// while held, at Release().
function answer(invocation, body, signature) {
    const run = () => {
        try {
            const value = body();
            invocation.return_value(signature ? new GLib.Variant(signature, [value]) : null);
        } catch (e) {
            invocation.return_dbus_error('org.kde.kglobalaccel.NoSuchComponent', e.message);
        }
    };
    if (hold)
        waiting.push(run);
    else
        run();
}

// The calls, as kglobalaccel answers them.
const methods = {
    doRegister(id) {
        const [component, action] = id;
        note(`register ${component}/${action}`);
        if (!actions.has(`${component}/${action}`))
            actions.set(`${component}/${action}`, []);
        if (!components.has(component)) {
            const object = Gio.DBusExportedObject.wrapJSObject(componentXml, {});
            object.export(connection, `/component/${component}`);
            components.set(component, object);
        }
    },
    setShortcut(id, keys, flags) {
        const [component, action] = id;
        const held = keys.filter(k => k !== 0 && !taken.includes(k));
        actions.set(`${component}/${action}`, held);
        note(`keys ${component}/${action} ${held.join(',')}`);
        return held;
    },
    getComponent(component) {
        if (!components.has(component))
            throw new Error('no such component');
        return `/component/${component}`;
    },
};

const accel = Gio.DBusExportedObject.wrapJSObject(`
<node><interface name="org.kde.KGlobalAccel">
  <method name="doRegister"><arg type="as" direction="in"/></method>
  <method name="setShortcut">
    <arg type="as" direction="in"/><arg type="ai" direction="in"/><arg type="u" direction="in"/>
    <arg type="ai" direction="out"/>
  </method>
  <method name="getComponent"><arg type="s" direction="in"/><arg type="o" direction="out"/></method>
</interface></node>`, {
    doRegisterAsync([id], invocation) {
        answer(invocation, () => methods.doRegister(id), null);
    },
    setShortcutAsync([id, keys, flags], invocation) {
        answer(invocation, () => methods.setShortcut(id, keys, flags), '(ai)');
    },
    getComponentAsync([component], invocation) {
        answer(invocation, () => methods.getComponent(component), '(o)');
    },
});

const test = Gio.DBusExportedObject.wrapJSObject(`
<node><interface name="org.kde.kglobalaccel.Test">
  <method name="Press"><arg type="s" direction="in"/><arg type="b" direction="out"/></method>
  <method name="Held"><arg type="u" direction="out"/></method>
  <method name="Release"/>
</interface></node>`, {
    Held() {
        return waiting.length;
    },
    Release() {
        hold = false;
        for (const run of waiting.splice(0))
            run();
    },
    Press(action) {
        for (const [name, keys] of actions) {
            const [component, shortcut] = name.split('/');
            if (shortcut !== action || keys.length === 0)
                continue;
            components.get(component).emit_signal('globalShortcutPressed',
                new GLib.Variant('(ssx)', [component, shortcut, 1]));
            return true;
        }
        return false;
    },
});

Gio.bus_own_name(Gio.BusType.SESSION, 'org.kde.kglobalaccel', Gio.BusNameOwnerFlags.NONE, c => {
    connection = c;
    accel.export(c, '/kglobalaccel');
}, null, null);
Gio.bus_own_name(Gio.BusType.SESSION, 'org.kde.kglobalaccel.Test', Gio.BusNameOwnerFlags.NONE,
    c => test.export(c, '/test'), null, null);

new GLib.MainLoop(null, false).run();
