// Vorlane's GNOME Shell extension for GNOME 45 and later, which load extensions as ES modules.
// Written by the Vorlane application; the shared part follows the imports.
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import Meta from 'gi://Meta';
import Shell from 'gi://Shell';
import * as Main from 'resource:///org/gnome/shell/ui/main.js';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

/* service.js */

export default class VorlaneExtension extends Extension {
    enable() {
        this._service = new VorlaneShellService();
        this._service.enable();
    }

    disable() {
        this._service?.disable();
        this._service = null;
    }
}
