// Vorlane's GNOME Shell extension for GNOME 43 and 44, which load extensions through init().
// Written by the Vorlane application; the shared part follows the imports.
'use strict';

const {Gio, GLib, Meta, Shell} = imports.gi;
const Main = imports.ui.main;

/* service.js */

class VorlaneExtension {
    enable() {
        this._service = new VorlaneShellService();
        this._service.enable();
    }

    disable() {
        this._service?.disable();
        this._service = null;
    }
}

function init() {
    return new VorlaneExtension();
}
