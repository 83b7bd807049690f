#pragma once

namespace kqtest
{
// Hands the framework the X events its display connection has already read off
// the socket but not yet handled, through the framework's own handler for that
// socket. The message loop wakes for X only when the socket has data; events
// that arrive while the message thread waits on a reply of its own (an open
// menu asks for the pointer and the focus 20 times a second, a tooltip window
// for the pointer 8 times) are read with that reply and then wait for the next
// event. A user always sends a next one; a test that sends its clicks or keys
// in one burst may not, so loops that wait for a window to react call this on
// every turn.
void handleXEventsAlreadyRead();
} // namespace kqtest
