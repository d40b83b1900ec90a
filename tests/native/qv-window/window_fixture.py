#!/usr/bin/python3
"""A GTK 3 window whose accessible text the qv-window tests read.

    window_fixture.py <scene> [--select all|spaces|long] [--focus password|view] [--title T]
                      [--class C] [--app-name N] [text...]

Prints "ready" and a newline once the window is shown, then runs until its standard input ends.
Scenes:
  page   labels, a heading, a link inside a paragraph, a table, password entries (one nested
         deep), equal labels in a row, accented letters and emoji, a text view, 15 levels
  long   one label of 25000 characters and one after it
  labels one label for each further argument
  many   COUNT labels (--count, default 4000), for the benchmark
"""
import argparse
import os
import sys

import gi

parser = argparse.ArgumentParser()
parser.add_argument("scene")
parser.add_argument("--select")
parser.add_argument("--focus")
parser.add_argument("--title", default="Fixture / notes")
parser.add_argument("--count", type=int, default=4000)
parser.add_argument("--class", dest="wm_class")
parser.add_argument("--app-name")
parser.add_argument("texts", nargs="*")
args = parser.parse_intermixed_args()

from gi.repository import GLib  # noqa: E402

if args.wm_class:
    # GTK names its windows' class after the program's name as it is when GTK starts, with the
    # first letter in capitals.
    GLib.set_prgname(args.wm_class[0].lower() + args.wm_class[1:])

gi.require_version("Atk", "1.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Atk, Gtk  # noqa: E402

SECRET = "hunter2-secret"


def label(text, role=None):
    widget = Gtk.Label(label=text)
    widget.set_xalign(0)
    widget.set_max_width_chars(80)
    widget.set_ellipsize(3)  # end: a long text keeps its accessible text whole
    if role is not None:
        widget.get_accessible().set_role(role)
    return widget


def password(text):
    entry = Gtk.Entry()
    entry.set_visibility(False)
    entry.set_text(text)
    return entry


def page(box, view):
    box.add(label("Plan for Friday", Atk.Role.HEADING))
    box.add(label("First line"))
    paragraph = Gtk.Label()
    paragraph.set_markup('Read <a href="https://example.com/notes">the notes</a> before the call.')
    paragraph.get_accessible().set_role(Atk.Role.PARAGRAPH)
    box.add(paragraph)
    for text in ("Same", "Same", "Other", "Same"):
        box.add(label(text))
    box.add(label("café naïve 👩‍👩‍👧 ok"))
    store = Gtk.ListStore(str, str)
    store.append(["Apples", "3"])
    store.append(["Pears", "5"])
    table = Gtk.TreeView(model=store)
    for column, title in enumerate(("Fruit", "Count")):
        table.append_column(Gtk.TreeViewColumn(title, Gtk.CellRendererText(), text=column))
    box.add(table)
    box.add(password(SECRET))
    box.add(view)
    # 15 levels of boxes, with a password entry half-way down and a label at the bottom.
    outer = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
    box.add(outer)
    inner = outer
    for level in range(15):
        child = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
        inner.add(child)
        inner = child
        if level == 5:
            inner.add(password(SECRET + "-nested"))
    inner.add(label("Deep label"))


def main():
    if args.app_name:
        GLib.set_prgname(args.app_name)  # the application's name on the accessibility bus

    window = Gtk.Window(title=args.title)
    window.set_default_size(700, 700)
    scroll = Gtk.ScrolledWindow()
    window.add(scroll)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
    scroll.add(box)
    view = Gtk.TextView()
    view.get_buffer().set_text("Notes in the view")

    if args.scene == "page":
        page(box, view)
    elif args.scene == "long":
        box.add(label("x" * 25000))
        box.add(label("After the long one"))
    elif args.scene == "labels":
        for text in args.texts:
            box.add(label(text))
    elif args.scene == "many":
        for n in range(args.count):
            box.add(label(f"Line {n}"))
    else:
        sys.exit(f"unknown scene {args.scene}")

    if args.select:
        buffer = view.get_buffer()
        buffer.set_text({"all": "Chosen words", "spaces": "   \n  ", "long": "y" * 25000}[args.select])
        if args.scene != "page":
            box.add(view)
        buffer.select_range(buffer.get_start_iter(), buffer.get_end_iter())

    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    if args.focus == "password":
        focused = [w for w in box.get_children() if isinstance(w, Gtk.Entry)][0]
        focused.grab_focus()
        focused.select_region(0, -1)
    elif args.focus == "view" or args.select:
        view.grab_focus()

    def ready():
        print("ready", flush=True)
        return False

    def input_ended(*_):
        Gtk.main_quit()
        return False

    GLib.timeout_add(300, ready)
    GLib.io_add_watch(sys.stdin, GLib.IO_HUP | GLib.IO_IN, lambda *a: (input_ended() if not sys.stdin.readline() else True))
    Gtk.main()


if __name__ == "__main__":
    main()
