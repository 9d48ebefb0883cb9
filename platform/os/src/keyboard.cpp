#include "tavos/keyboard.h"

namespace tavos {

namespace {

// Key codes of the X server's standard keyboard map (evdev code + 8).
unsigned virtualKeyOf(unsigned char keycode)
{
    switch (keycode) {
    case XcbKeycodeF4:
        return VirtualKeyF4;
    case XcbKeycodeAltLeft:
    case 108: // right Alt
        return VirtualKeyMenu;
    default:
        return 0;
    }
}

} // namespace

bool decodeKeyMessage(const QByteArray &eventType, void *message, KeyMessage *out)
{
    if (!message || !out || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const XcbKeyEvent *>(message);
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
