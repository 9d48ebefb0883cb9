/*
 * Tells whether Alt is down and turns native X key events into key messages. menuKeyState asks for
 * the present state, from the toolkit first and then from the X server, while decodeKeyMessage
 * takes it from the event itself. Both report Alt held as 0x8000, the sign bit of a short, so the
 * value tests as negative.
 */
#include "tavos/keyboard.h"

#include "x11display.h"

#include <QGuiApplication>

#include <cstdlib>

namespace tavos {

namespace {

// Key codes of the X server's standard keyboard map (evdev code + 8).
unsigned virtualKeyOf(unsigned char keycode)
{
    switch (keycode) {
    case XcbKeycodeF4:
        return VirtualKeyF4;
    case XcbKeycodeAltLeft:
    case XcbKeycodeAltRight:
        return VirtualKeyMenu;
    default:
        return 0;
    }
}

bool altHeldNow()
{
    tavx11::Display *d = tavx11::display();
    if (!d)
        return false;
    xcb_query_keymap_reply_t *reply = xcb_query_keymap_reply(d->connection, xcb_query_keymap(d->connection), nullptr);
    if (!reply)
        return false;
    auto down = [reply](unsigned keycode) {
        // The server sends one bit per key, lowest first: keycode 64 is bit 0 of keys[8].
        return (reply->keys[keycode / 8] >> (keycode % 8)) & 1;
    };
    const bool held = down(XcbKeycodeAltLeft) || down(XcbKeycodeAltRight);
    std::free(reply);
    return held;
}

} // namespace

short menuKeyState()
{
    const bool down = (qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                       && (QGuiApplication::keyboardModifiers() & Qt::AltModifier))
        || altHeldNow();
    return down ? short(0x8000) : short(0);
}

bool decodeKeyMessage(const QByteArray &eventType, void *message, KeyMessage *out)
{
    if (!message || !out || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const XcbKeyEvent *>(message);
    // The top bit only marks an event sent by another client, so it is masked off before the type
    // is compared.
    const unsigned type = event->responseType & 0x7f;
    if (type != XcbKeyPress && type != XcbKeyRelease)
        return false;
    const bool altDown = (event->state & XcbModMask1) != 0;
    out->message = type == XcbKeyPress ? (altDown ? SysKeyDownMessage : KeyDownMessage)
                                       : (altDown ? SysKeyUpMessage : KeyUpMessage);
    out->virtualKey = virtualKeyOf(event->detail);
    out->menuKeyState = altDown ? short(0x8000) : short(0);
    return true;
}

} // namespace tavos
