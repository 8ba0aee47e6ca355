#!/usr/bin/env python3
"""A GTK text view for the desktop tests, typed into by the test through
XTest and the desktop's IBus (GTK's IBus input module).

  textview.py --gtk 3|4 [--title T] [--width W --height H]

It reports on standard output, one line each, flushed:
  window XID SCALE       its top-level X window and GDK's scale, once shown
  caret X Y W H          the insertion caret, in device pixels from the top
                         left corner of window XID, after every change
  text JSON              the whole text after every change
  preedit JSON           the marked text the input method shows
  click X Y              a mouse button went down in the view (view pixels)
and quits on end of input on standard input.
"""
import argparse
import json
import sys

import gi

parser = argparse.ArgumentParser()
parser.add_argument("--gtk", choices=["3", "4"], required=True)
parser.add_argument("--title", default="kqtextview")
parser.add_argument("--width", type=int, default=640)
parser.add_argument("--height", type=int, default=320)
args = parser.parse_args()

gi.require_version("Gtk", args.gtk + ".0")
gi.require_version("GdkX11", args.gtk + ".0")
from gi.repository import GLib, Gtk, GdkX11  # noqa: E402

GTK4 = args.gtk == "4"
if GTK4:
    gi.require_version("Graphene", "1.0")
    from gi.repository import Graphene  # noqa: E402

CSS = b"textview { font-family: 'DejaVu Sans'; font-size: 20px; }"


def say(*words):
    print(*words, flush=True)


class View:
    def __init__(self):
        self.last = {}
        self.window = Gtk.Window(title=args.title)
        self.window.set_default_size(args.width, args.height)
        self.view = Gtk.TextView()
        provider = Gtk.CssProvider()
        provider.load_from_data(CSS)
        self.view.get_style_context().add_provider(provider, Gtk.STYLE_PROVIDER_PRIORITY_APPLICATION)
        buf = self.view.get_buffer()
        buf.connect("changed", lambda *_: self.report())
        buf.connect("mark-set", lambda *_: self.report())
        self.view.connect("preedit-changed", self.preedit)
        if GTK4:
            click = Gtk.GestureClick()
            click.set_propagation_phase(Gtk.PropagationPhase.CAPTURE)
            click.connect("pressed", lambda _g, _n, x, y: say("click", round(x), round(y)))
            self.view.add_controller(click)
            self.window.set_child(self.view)
            self.window.connect("map", lambda *_: GLib.timeout_add(50, self.shown))
            self.window.present()
        else:
            self.view.connect("button-press-event",
                              lambda _v, e: say("click", round(e.x), round(e.y)) and False)
            self.window.add(self.view)
            self.window.connect("destroy", lambda *_: Gtk.main_quit())
            self.window.connect("map", lambda *_: GLib.timeout_add(50, self.shown))
            self.window.connect("configure-event", lambda *_: self.report() and False)
            self.window.show_all()
        self.view.grab_focus()
        GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                          GLib.IO_IN | GLib.IO_HUP, self.stdin)

    def xid(self):
        if GTK4:
            return GdkX11.X11Surface.get_xid(self.window.get_surface())
        return GdkX11.X11Window.get_xid(self.window.get_window())

    def shown(self):
        say("window", self.xid(), self.window.get_scale_factor())
        self.report()
        return False

    def caret(self):
        buf = self.view.get_buffer()
        r = self.view.get_iter_location(buf.get_iter_at_mark(buf.get_insert()))
        wx, wy = self.view.buffer_to_window_coords(Gtk.TextWindowType.WIDGET, r.x, r.y)
        scale = self.window.get_scale_factor()
        if GTK4:
            native = self.view.get_native()
            ok, p = self.view.compute_point(native, Graphene.Point().init(wx, wy))
            if not ok:
                return None
            sx, sy = native.get_surface_transform()
            x, y = p.x + sx, p.y + sy
        else:
            if not self.window.get_window():
                return None
            x, y = self.view.translate_coordinates(self.window, wx, wy)
        return [round(x * scale), round(y * scale), max(1, r.width) * scale, r.height * scale]

    def report(self):
        caret = self.caret()
        if caret and caret != self.last.get("caret"):
            self.last["caret"] = caret
            say("caret", *caret)
        buf = self.view.get_buffer()
        text = buf.get_text(buf.get_start_iter(), buf.get_end_iter(), True)
        if text != self.last.get("text"):
            self.last["text"] = text
            say("text", json.dumps(text, ensure_ascii=False))
        return True

    def preedit(self, _view, text):
        say("preedit", json.dumps(text, ensure_ascii=False))

    def stdin(self, channel, condition):
        line = sys.stdin.readline()
        if not line:
            self.quit()
            return False
        return True

    def quit(self):
        if GTK4:
            self.loop.quit()
        else:
            Gtk.main_quit()


view = View()
if GTK4:
    view.loop = GLib.MainLoop()
    view.loop.run()
else:
    Gtk.main()
