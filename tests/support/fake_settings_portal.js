// A stand-in for the XDG desktop portal's settings on a test's private session bus, run by gjs:
//   gjs fake_settings_portal.js <color-scheme>
// It owns org.freedesktop.portal.Desktop with org.freedesktop.portal.Settings on
// /org/freedesktop/portal/desktop: Read answers org.freedesktop.appearance color-scheme (a
// uint32 in a variant in a variant, as the portal's Read does), and a change sends
// SettingChanged as the portal does when the desktop's style is switched. The method Set(u)
// of org.freedesktop.portal.Test on /test makes such a change; that name is owned once the
// portal's is.
'use strict';

const {Gio, GLib} = imports.gi;

let scheme = Number(ARGV[0] ?? 0);

const settings = Gio.DBusExportedObject.wrapJSObject(`
<node><interface name="org.freedesktop.portal.Settings">
  <method name="Read">
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/>
  </method>
  <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
  <property name="version" type="u" access="read"/>
</interface></node>`, {
    get version() { return 1; },
    Read(namespace, key) {
        if (namespace !== 'org.freedesktop.appearance' || key !== 'color-scheme')
            throw new Error('Requested setting not found');
        return new GLib.Variant('v', new GLib.Variant('u', scheme));
    },
});

const test = Gio.DBusExportedObject.wrapJSObject(`
<node><interface name="org.freedesktop.portal.Test">
  <method name="Set"><arg type="u" direction="in"/></method>
</interface></node>`, {
    Set(value) {
        scheme = value;
        settings.emit_signal('SettingChanged', new GLib.Variant('(ssv)',
            ['org.freedesktop.appearance', 'color-scheme', new GLib.Variant('u', value)]));
    },
});

Gio.bus_own_name(Gio.BusType.SESSION, 'org.freedesktop.portal.Desktop', Gio.BusNameOwnerFlags.NONE, c => {
    settings.export(c, '/org/freedesktop/portal/desktop');
    Gio.bus_own_name(Gio.BusType.SESSION, 'org.freedesktop.portal.Test', Gio.BusNameOwnerFlags.NONE,
        c2 => test.export(c2, '/test'), null, null);
}, null, null);

new GLib.MainLoop(null, false).run();
