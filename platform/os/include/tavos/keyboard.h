#pragma once

#include <QByteArray>

namespace tavos {

enum : unsigned {
    KeyDownMessage = 0x0100,
    KeyUpMessage = 0x0101,
    SysKeyDownMessage = 0x0104,
    SysKeyUpMessage = 0x0105,
};

enum : unsigned {
    VirtualKeyF4 = 0x73,
    VirtualKeyMenu = 0x12,
};

// A key message decoded from a native event that the toolkit hands to a native event filter.
struct KeyMessage
{
    unsigned message = 0;
    unsigned virtualKey = 0;
    // The state of the Alt key when the message was made, as GetKeyState reports it: the high
    // bits are set while the key is down.
    short menuKeyState = 0;
};

// The Alt key's state as GetKeyState(VK_MENU) reports it (high bits set while it is down): down
// when the input the toolkit handed out last left it down, or when it is held at this moment.
short menuKeyState();

// False when the native event is no key message.
bool decodeKeyMessage(const QByteArray &eventType, void *message, KeyMessage *out);

// The raw X11 key event layout the toolkit passes for "xcb_generic_event_t" key events.
struct XcbKeyEvent
{
    unsigned char responseType;
    unsigned char detail;
    unsigned short sequence;
    unsigned int time;
    unsigned int root;
    unsigned int event;
    unsigned int child;
    short rootX;
    short rootY;
    short eventX;
    short eventY;
    unsigned short state;
    unsigned char sameScreen;
    unsigned char pad0;
};

enum : unsigned char { XcbKeyPress = 2, XcbKeyRelease = 3 };
enum : unsigned short { XcbModMask1 = 0x0008 };
enum : unsigned char { XcbKeycodeF4 = 70, XcbKeycodeAltLeft = 64, XcbKeycodeAltRight = 108 };

} // namespace tavos
