#pragma once
// The simulator's control language, one line in, one reply line out:
//
//   plug TYPE SERIAL [cps=R] [counts=A,B,...] [memory=FILE] [vid=HHHH] [pid=HHHH]
//                                     -> ok plugged SERIAL
//   replay FILE [N]                   -> ok plugged replayN  (interface N of a report
//                                        recording, default 1, played back as a device)
//   unplug SERIAL                     -> ok unplugged SERIAL
//   rate SERIAL R | counts SERIAL A,B,...  -> ok
//   state SERIAL   -> state SERIAL feature=<128 hex> command=<16 hex> keepalives=<n>
//   commands SERIAL -> commands SERIAL <16 hex> ...  (non-keep-alive records since the last look)
//   quit           -> ok bye
//
// Anything it cannot do is answered "error <reason>"; nothing ends the simulator but quit.
// vid= and pid= plug an instrument with other USB IDs, as another maker's device would be.
// memory= names a regular file of whole 48-byte pages, no more than the model's memory holds.

#include <string>
#include <string_view>

#include "sim/simulator.h"

namespace sim {

struct ControlReply {
  std::string text;
  bool quit = false;
};

ControlReply runControlLine(Simulator& sim, std::string_view line);

}  // namespace sim
