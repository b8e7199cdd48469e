// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace telvaro {

// Whether the user's locale writes times with a 24-hour clock: the traffic log's time field then
// shows hours 00-23, else 01-12 without a marker. Read by the window and the command line alike.
bool LocaleUsesTwentyFourHourClock();

} // namespace telvaro
