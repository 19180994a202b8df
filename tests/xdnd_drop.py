#!/usr/bin/python3
# Drops files on an X window as a file manager would (the XDND protocol), so a Windows program under
# Wine receives them as a real drop (WM_DROPFILES). For tests only.
#   xdnd_drop.py WINDOW_ID X Y FILE...   (X, Y: the drop point in root coordinates; $DISPLAY)
# Exit code 0 when the target accepted and finished the drop, 1 otherwise.
import sys
import time
import urllib.parse

from Xlib import X, Xatom, display, protocol

TIMEOUT_SECONDS = 10


def main():
    target_id, x, y = int(sys.argv[1], 0), int(sys.argv[2]), int(sys.argv[3])
    uris = "".join("file://" + urllib.parse.quote(path) + "\r\n" for path in sys.argv[4:]).encode()
    d = display.Display()
    atom = lambda name: d.intern_atom(name)
    aware, selection = atom("XdndAware"), atom("XdndSelection")
    uri_list, copy = atom("text/uri-list"), atom("XdndActionCopy")
    target = d.create_resource_object("window", target_id)
    version = target.get_full_property(aware, Xatom.ATOM)
    if version is None:
        print("xdnd_drop: the window takes no drops", file=sys.stderr)
        return 1
    version = min(5, version.value[0])
    source = d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
    source.set_selection_owner(selection, X.CurrentTime)

    def send(name, data):
        event = protocol.event.ClientMessage(window=target, client_type=atom(name), data=(32, data))
        target.send_event(event, X.NoEventMask)
        d.flush()

    send("XdndEnter", [source.id, version << 24, uri_list, 0, 0])
    send("XdndPosition", [source.id, 0, (x << 16) | y, X.CurrentTime, copy])
    dropped = accepted = False
    served = 0
    deadline = time.time() + TIMEOUT_SECONDS
    while time.time() < deadline:
        if not d.pending_events():
            time.sleep(0.01)
            continue
        event = d.next_event()
        if event.type == X.SelectionRequest:
            # The target reads the file list from our selection.
            if event.target == uri_list:
                event.requestor.change_property(event.property, uri_list, 8, uris)
                reply_property = event.property
                served += 1
            else:
                reply_property = X.NONE
            reply = protocol.event.SelectionNotify(time=event.time, requestor=event.requestor,
                                                   selection=event.selection, target=event.target,
                                                   property=reply_property)
            event.requestor.send_event(reply)
            d.flush()
        elif event.type == X.ClientMessage and event.client_type == atom("XdndStatus"):
            accepted = bool(event.data[1][1] & 1)
            if accepted and not dropped:
                send("XdndDrop", [source.id, 0, X.CurrentTime, 0, 0])
                dropped = True
        elif event.type == X.ClientMessage and event.client_type == atom("XdndFinished"):
            if not served:
                print("xdnd_drop: the target finished without reading the files", file=sys.stderr)
                return 1
            return 0
    print("xdnd_drop: the drop was %s" % ("not finished" if accepted else "refused"), file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
